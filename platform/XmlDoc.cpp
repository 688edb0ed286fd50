#include "platform/XmlDoc.h"

#include "platform/Files.h"
#include "platform/LibXml.h"

#include <QFile>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace plat {
namespace {

// ---- reading: libxml2 decides well-formedness, decodes the declared encoding, normalises line ends
// and expands internal entities; the result is copied into the pugixml tree the facade hands out.

struct ParseState {
    std::string firstError;  // the first fatal message with its position
    std::string refusal;     // set by our own checks while parsing
    std::string undeclared;  // where a reference to an undeclared entity was met (only a warning to the parser)
    size_t expanded = 0;     // characters of entity text copied so far
    int errorCode = 0;       // the parser's code and line of the first fatal error
    int errorLine = 0;
    // Text and CDATA pieces that follow one another (entity text too) are joined here and become one
    // text node when something else comes or the element ends: joining them node by node would copy
    // the text so far at every piece.
    pugi::xml_node textOwner;
    std::string text;
};

void flushText(ParseState& state) {
    if (!state.textOwner) return;
    // An empty CDATA section alone is no text, as "<e></e>" holds none.
    if (!state.text.empty()) state.textOwner.append_child(pugi::node_pcdata).set_value(state.text.c_str());
    state.textOwner = pugi::xml_node();
    state.text.clear();
}

// Internal entities are expanded; one that refers to outside content is never loaded.
void entityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                xmlChar* content) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
        lx().xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
        return;
    }
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (state && state->refusal.empty())
        state->refusal = "external entity '" + std::string(reinterpret_cast<const char*>(name)) +
                         "' is not supported at offset " + std::to_string(lx().xmlByteConsumed(ctxt));
    lx().xmlStopParser(ctxt);
}

xmlParserInputPtr noExternalInput(void*, const xmlChar*, const xmlChar*) { return nullptr; }

void recordError(void* ctx, xmlErrorPtr e) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (!state || !e) return;
    const bool undeclared = e->code == XML_WAR_UNDECLARED_ENTITY || e->code == XML_ERR_UNDECLARED_ENTITY;
    if (e->level < XML_ERR_FATAL && !undeclared) return;
    std::string& slot = e->level < XML_ERR_FATAL ? state->undeclared : state->firstError;
    if (!slot.empty()) return;
    std::string msg = e->message ? e->message : "unknown error";
    // libxml2 appends a byte dump on a second line; the first line is the message.
    if (const size_t nl = msg.find('\n'); nl != std::string::npos) msg.resize(nl);
    // The parser gives entities that multiply one another the message of a loop.
    if (e->code == XML_ERR_ENTITY_LOOP) msg = "Entity references loop or expand beyond the reader's limit";
    if (e->level >= XML_ERR_FATAL) {
        state->errorCode = e->code;
        state->errorLine = e->line;
    }
    slot = msg + " at offset " + std::to_string(lx().xmlByteConsumed(ctxt)) + " (line " + std::to_string(e->line) +
           ", column " + std::to_string(e->int2) + ")";
}

std::string latin(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A byte order mark fixes the encoding; a declaration naming another one contradicts the bytes.
std::string bomMismatch(const QByteArray& bytes, const xmlChar* declared) {
    if (!declared) return {};
    const std::string enc = upper(latin(declared));
    if (bytes.startsWith("\xEF\xBB\xBF") && enc != "UTF-8" && enc != "UTF8")
        return "encoding declaration '" + latin(declared) + "' does not match the UTF-8 byte order mark at offset 3";
    const bool utf16 = enc.rfind("UTF-16", 0) == 0 || enc.rfind("UTF16", 0) == 0;
    if ((bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) && !utf16)
        return "encoding declaration '" + latin(declared) + "' does not match the UTF-16 byte order mark at offset 2";
    return {};
}

// An expansion this large is an attack on memory, not a project file.
constexpr size_t kMaxExpansion = 16u * 1024 * 1024;

bool copyChildren(xmlNodePtr from, pugi::xml_node to, ParseState& state, bool inEntity);

bool blankOnly(const char* s) {
    for (; *s; ++s)
        if (!std::strchr(" \t\r\n", *s)) return false;
    return true;
}

// A blank value is kept when it is the element's only content; blanks beside other content are
// only the layout of a hand-indented file.
void dropLayoutBlanks(pugi::xml_node e) {
    if (e.first_child() == e.last_child()) return;
    for (pugi::xml_node c = e.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_pcdata && blankOnly(c.value())) e.remove_child(c);
        c = next;
    }
}

bool expansionTooLarge(ParseState& state) {
    if (state.expanded <= kMaxExpansion) return false;
    state.refusal = "entity expansion exceeds " + std::to_string(kMaxExpansion) + " characters";
    return true;
}

// An attribute's value from its parts, the references to internal entities expanded here, in one
// pass (the parser leaves them as references: expanding them inside the parser appends each to
// the text so far, work that grows with the square of the references).
bool attributeValue(xmlNodePtr part, std::string& value, ParseState& state, bool inEntity) {
    for (; part; part = part->next) {
        if (part->type == XML_TEXT_NODE) {
            const char* v = part->content ? reinterpret_cast<const char*>(part->content) : "";
            const size_t size = std::strlen(v);
            if (inEntity) state.expanded += size;
            value.append(v, size);
        } else if (part->type == XML_ENTITY_REF_NODE) {
            auto* ent = reinterpret_cast<xmlEntityPtr>(part->children);
            if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY) {
                state.refusal = !state.undeclared.empty()
                                    ? state.undeclared
                                    : "entity '" + latin(part->name) + "' cannot be expanded at line " +
                                          std::to_string(part->line);
                return false;
            }
            if (!attributeValue(ent->children, value, state, true)) return false;
        }
        if (expansionTooLarge(state)) return false;
    }
    return true;
}

bool copyNode(xmlNodePtr n, pugi::xml_node to, ParseState& state, bool inEntity) {
    switch (n->type) {
    case XML_ELEMENT_NODE: {
        flushText(state);
        std::string name = latin(n->name);
        // Elements an entity stands for count as their markup: a tree of empty elements multiplied
        // by nested entities is bounded as text is.
        if (inEntity) state.expanded += name.size() + 3;
        if (n->ns && n->ns->prefix) name = latin(n->ns->prefix) + ':' + name;
        pugi::xml_node e = to.append_child(name.c_str());
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            e.append_attribute(ns->prefix ? ("xmlns:" + latin(ns->prefix)).c_str() : "xmlns")
                .set_value(latin(ns->href).c_str());
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
            std::string an = latin(a->name);
            if (a->ns && a->ns->prefix) an = latin(a->ns->prefix) + ':' + an;
            std::string v;
            if (!attributeValue(a->children, v, state, inEntity)) return false;
            e.append_attribute(an.c_str()).set_value(v.c_str());
        }
        if (!copyChildren(n->children, e, state, inEntity)) return false;
        flushText(state);
        dropLayoutBlanks(e);
        return true;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: {
        // CDATA is only a way of writing text: it is kept as text so the writer escapes it alike.
        const char* v = n->content ? reinterpret_cast<const char*>(n->content) : "";
        const size_t size = std::strlen(v);
        if (inEntity) state.expanded += size;
        if (state.textOwner != to) {
            flushText(state);
            state.textOwner = to;
        }
        state.text.append(v, size);
        return true;
    }
    case XML_COMMENT_NODE:
        flushText(state);
        if (inEntity) state.expanded += latin(n->content).size() + 7;
        to.append_child(pugi::node_comment).set_value(latin(n->content).c_str());
        return true;
    case XML_PI_NODE: {
        flushText(state);
        if (inEntity) state.expanded += latin(n->name).size() + latin(n->content).size() + 5;
        pugi::xml_node pi = to.append_child(pugi::node_pi);
        pi.set_name(latin(n->name).c_str());
        pi.set_value(latin(n->content).c_str());
        return true;
    }
    case XML_ENTITY_REF_NODE: {
        // The parser leaves references to internal entities in the tree (expanding them there costs
        // the square of their number); they are expanded here, within kMaxExpansion. Any other is
        // refused, never kept as "&e;".
        auto* ent = reinterpret_cast<xmlEntityPtr>(n->children);
        if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY) {
            state.refusal = !state.undeclared.empty()
                                ? state.undeclared
                                : "entity '" + latin(n->name) + "' cannot be expanded at line " +
                                      std::to_string(n->line);
            return false;
        }
        return copyChildren(ent->children, to, state, true);
    }
    default:  // DTD, entity declarations: read, not part of the document's content
        return true;
    }
}

bool copyChildren(xmlNodePtr from, pugi::xml_node to, ParseState& state, bool inEntity) {
    for (xmlNodePtr n = from; n; n = n->next) {
        if (!copyNode(n, to, state, inEntity)) return false;
        if (expansionTooLarge(state)) return false;
    }
    return true;
}

// Some libxml2 errors (a byte the declared encoding cannot decode) bypass the parser's own error
// handler and go to the thread's generic one, which prints: they are kept for the message instead.
thread_local std::string genericText;

void keepGeneric(void*, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (genericText.size() < 4096) genericText += buffer;
}

class QuietGenericErrors {
public:
    QuietGenericErrors() : handler_(*lx().__xmlGenericError()), context_(*lx().__xmlGenericErrorContext()) {
        genericText.clear();
        lx().xmlSetGenericErrorFunc(nullptr, keepGeneric);
    }
    ~QuietGenericErrors() { lx().xmlSetGenericErrorFunc(context_, handler_); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    xmlGenericErrorFunc handler_;
    void* context_;
};

// ---- the quick reading: most documents are plain element trees in UTF-8 or a single-byte code page
// (every grid export, every project file). For them one pass over the bytes checks what pugixml does
// not (characters, names, references, duplicate attributes, "--" in comments, "]]>" in text, one
// root), and pugixml builds the tree in place of libxml2's document and its copy. A document the pass
// does not vouch for, for whatever reason, goes the full way above, which gives the refusal its
// message; so the pass may decline much but must never vouch for a document libxml2 refuses or whose
// tree would come out otherwise (namespaces, instructions, a DTD and blanks written as references
// are left to the full way; CDATA is read as the text it stands for).
namespace quick {

// libxml2 refuses deeper nesting and longer texts and names; the pass declines well before.
constexpr size_t kMaxDepth = 128;
constexpr size_t kMaxText = 1u << 20;
constexpr size_t kMaxName = 1000;
constexpr size_t kMaxAttributes = 64;

bool xmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool nameStart(char32_t c) {
    // ':' is left to the full way: it makes a namespace prefix.
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {'A', 'Z'},       {'_', '_'},       {'a', 'z'},       {0xC0, 0xD6},     {0xD8, 0xF6},       {0xF8, 0x2FF},
        {0x370, 0x37D},   {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},   {0x3001, 0xD7FF},
        {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}};
    for (const auto& [lo, hi] : ranges)
        if (c >= lo && c <= hi) return true;
    return false;
}

bool nameChar(char32_t c) {
    return nameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Byte classes of character data: 1 for a byte that stands for itself.
struct Classes {
    bool text[256] = {};       // in content: not '<', '&', ']', a control or a high byte
    bool attribute[256] = {};  // in a value: not '<', '&', a quote, a control or a high byte
    bool name[256] = {};       // ASCII name characters without ':'
    constexpr Classes() {
        for (int c = 0x20; c < 0x80; ++c) {
            text[c] = c != '<' && c != '&' && c != ']';
            attribute[c] = c != '<' && c != '&' && c != '"' && c != '\'';
            name[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
        }
        for (const int c : {'\t', '\n', '\r'}) text[c] = attribute[c] = true;
    }
};
constexpr Classes kClasses;

bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

enum Encoding { kUtf8, kLatin1, kWindows1252 };

// What the pass tells about the content of the root as it goes: nothing, when it only checks.
struct NoSink {
    void start(const unsigned char*, size_t) {}
    void attribute(const unsigned char*, size_t, const unsigned char*, const unsigned char*) {}
    void end() {}
    void text(const unsigned char*, const unsigned char*, bool, bool) {}
    void comment() {}
    bool cdata() { return true; }
};

template <class Sink = NoSink>
class Checker {
public:
    Checker(const unsigned char* data, size_t size, Sink sink = {})
        : begin_(data), p_(data), end_(data + size), sink_(sink) {}
    // The CDATA sections of the body: where each "<![CDATA[" and its "]]>" begin.
    const std::vector<std::pair<size_t, size_t>>& cdataSections() const { return cdata_; }

private:
    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    Sink sink_;
    std::vector<std::pair<const unsigned char*, size_t>> open_;  // names of the open elements
    std::vector<std::pair<const unsigned char*, size_t>> attributes_;
    std::vector<std::pair<size_t, size_t>> cdata_;

    bool starts(const char* s) const {
        const size_t n = std::strlen(s);
        return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    bool spaces() {
        const unsigned char* from = p_;
        while (p_ < end_ && space(*p_)) ++p_;
        return p_ != from;
    }

    // One character of two to four bytes, strictly: no overlong form, no surrogate, an XML character.
    bool wide(char32_t& c) {
        const unsigned char b = *p_;
        int more;
        char32_t least;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1, least = 0x80, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2, least = 0x800, c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3, least = 0x10000, c = b & 0x07;
        } else {
            return false;
        }
        if (end_ - p_ <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p_[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p_[i] & 0x3F);
        }
        if (c < least || (c >= 0xD800 && c <= 0xDFFF) || !xmlChar(c)) return false;
        p_ += more + 1;
        return true;
    }

    bool name(std::pair<const unsigned char*, size_t>& out) {
        const unsigned char* from = p_;
        bool first = true;
        while (p_ < end_) {
            const unsigned char b = *p_;
            if (b < 0x80) {
                if (!kClasses.name[b] || (first && !((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_')))
                    break;
                ++p_;
            } else {
                const unsigned char* at = p_;
                char32_t c;
                if (!wide(c) || !(first ? nameStart(c) : nameChar(c))) {
                    p_ = at;
                    break;
                }
            }
            first = false;
        }
        out = {from, size_t(p_ - from)};
        return !first && out.second <= kMaxName;
    }

    // After '&': one of the five named references or a character reference. Blank tells whether it
    // stands for a blank.
    bool reference(bool& blank) {
        ++p_;
        blank = false;
        if (p_ < end_ && *p_ == '#') {
            ++p_;
            const bool hex = p_ < end_ && *p_ == 'x';
            if (hex) ++p_;
            char32_t v = 0;
            int digits = 0;
            for (; p_ < end_ && *p_ != ';'; ++p_, ++digits) {
                const unsigned char d = *p_;
                int value;
                if (d >= '0' && d <= '9') value = d - '0';
                else if (hex && d >= 'a' && d <= 'f') value = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F') value = d - 'A' + 10;
                else return false;
                if (digits >= 7) return false;
                v = v * (hex ? 16 : 10) + char32_t(value);
            }
            if (p_ == end_ || digits == 0 || !xmlChar(v)) return false;
            ++p_;
            blank = v == 0x20 || v == 0x9 || v == 0xA || v == 0xD;
            return true;
        }
        for (const char* n : {"amp;", "lt;", "gt;", "quot;", "apos;"})
            if (starts(n)) {
                p_ += std::strlen(n);
                return true;
            }
        return false;
    }

    // Character data up to the next '<'. A text of blanks written partly as references would be kept
    // by one reader and dropped beside markup by the other: it goes the full way.
    bool text() {
        const unsigned char* from = p_;
        bool solid = false, blankReference = false;
        while (p_ < end_) {
            const unsigned char* run = p_;
            while (p_ < end_ && kClasses.text[*p_]) ++p_;
            for (const unsigned char* q = run; !solid && q < p_; ++q) solid = !space(*q);
            if (p_ == end_) break;
            const unsigned char b = *p_;
            if (b == '<') break;
            if (b == '&') {
                bool blank;
                if (!reference(blank)) return false;
                (blank ? blankReference : solid) = true;
            } else if (b == ']') {
                if (end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') return false;
                ++p_;
                solid = true;
            } else {
                char32_t c;
                if (b < 0x80 || !wide(c)) return false;
                solid = true;
            }
        }
        if (size_t(p_ - from) > kMaxText || (!solid && blankReference)) return false;
        // Blanks alone count only before an end tag (they are then dropped unless the element has nothing else).
        sink_.text(from, p_, solid, end_ - p_ >= 2 && p_[1] == '/');
        return true;
    }

    bool comment() {
        p_ += 4;  // "<!--"
        const unsigned char* from = p_;
        while (p_ < end_) {
            const unsigned char b = *p_;
            if (b == '-') {
                if (end_ - p_ >= 2 && p_[1] == '-') {
                    if (end_ - p_ < 3 || p_[2] != '>') return false;
                    p_ += 3;
                    return size_t(p_ - from) <= kMaxText;
                }
                ++p_;
            } else if (!textChar()) {
                return false;
            }
        }
        return false;
    }

    // After "<![CDATA[": characters up to the first "]]>".
    bool cdata() {
        const unsigned char* start = p_;
        p_ += 9;
        const unsigned char* from = p_;
        while (p_ < end_) {
            const unsigned char b = *p_;
            if (b == ']' && end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') {
                if (size_t(p_ - from) > kMaxText || !sink_.cdata()) return false;
                cdata_.emplace_back(size_t(start - begin_), size_t(p_ - begin_));
                p_ += 3;
                return true;
            }
            if (!textChar()) return false;
        }
        return false;
    }

    // One character of a comment or a CDATA section: a whole UTF-8 sequence, or a byte that is
    // no control character other than the blanks.
    bool textChar() {
        const unsigned char b = *p_;
        if (b >= 0x80) {
            char32_t c;
            return wide(c);
        }
        if (b < 0x20 && !space(b)) return false;
        ++p_;
        return true;
    }

    // Blanks and comments outside the root; an instruction or a DTD goes the full way.
    bool misc() {
        for (;;) {
            spaces();
            if (!starts("<!--")) return true;
            if (!comment()) return false;
        }
    }

    // One of the literals in quotes (compared without case when Fold); its index, or -1.
    int quotedLiteral(std::initializer_list<const char*> literals, bool fold) {
        if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return -1;
        const unsigned char q = *p_;
        int i = 0;
        for (const char* s : literals) {
            const size_t n = std::strlen(s);
            const char* at = reinterpret_cast<const char*>(p_ + 1);
            if (size_t(end_ - p_) > n + 1 && p_[n + 1] == q &&
                (fold ? strncasecmp(at, s, n) : std::strncmp(at, s, n)) == 0) {
                p_ += n + 2;
                return i;
            }
            ++i;
        }
        return -1;
    }

    bool equals() {
        spaces();
        if (p_ == end_ || *p_ != '=') return false;
        ++p_;
        spaces();
        return true;
    }

public:
    // The byte order mark and the declaration: false when the document is not one for this pass.
    bool prologue(Encoding& encoding, bool& mark) {
        encoding = kUtf8;
        mark = end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF;
        if (mark) p_ += 3;
        if (!starts("<?xml")) return true;
        // <?xml version="1.0" [encoding="..."] [standalone="yes|no"] ?>
        p_ += 5;
        if (!spaces() || !starts("version")) return false;
        p_ += 7;
        if (!equals() || quotedLiteral({"1.0"}, false) < 0) return false;
        bool blank = spaces();
        if (blank && starts("encoding")) {
            p_ += 8;
            if (!equals()) return false;
            const int e = quotedLiteral({"UTF-8", "ISO-8859-1", "windows-1252"}, true);
            if (e < 0) return false;
            encoding = Encoding(e);
            blank = spaces();
        }
        if (blank && starts("standalone")) {
            p_ += 10;
            if (!equals() || quotedLiteral({"yes", "no"}, false) < 0) return false;
            spaces();
        }
        if (!starts("?>")) return false;
        p_ += 2;
        return true;
    }

    // Everything after the prologue.
    bool body() {
        if (!misc()) return false;
        if (p_ == end_ || *p_ != '<' || !element()) return false;
        return misc() && p_ == end_;
    }

private:
    bool attributeValue(const std::pair<const unsigned char*, size_t>& name) {
        if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return false;
        const unsigned char q = *p_++;
        const unsigned char* from = p_;
        for (;;) {
            while (p_ < end_ && kClasses.attribute[*p_]) ++p_;
            if (p_ == end_) return false;
            const unsigned char b = *p_;
            if (b == q) break;
            if (b == '&') {
                bool blank;
                if (!reference(blank)) return false;
            } else if (b == '"' || b == '\'') {
                ++p_;
            } else {
                char32_t c;
                if (b < 0x80 || !wide(c)) return false;
            }
        }
        if (size_t(p_ - from) > kMaxText) return false;
        sink_.attribute(name.first, name.second, from, p_);
        ++p_;
        return true;
    }

    // A start tag; false when it is not well formed. Empty tells "<x/>".
    bool startTag(bool& empty) {
        ++p_;
        std::pair<const unsigned char*, size_t> tag;
        if (!name(tag)) return false;
        sink_.start(tag.first, tag.second);
        attributes_.clear();
        for (;;) {
            const bool blank = spaces();
            if (p_ == end_) return false;
            if (*p_ == '>') {
                ++p_;
                empty = false;
                break;
            }
            if (*p_ == '/') {
                if (end_ - p_ < 2 || p_[1] != '>') return false;
                p_ += 2;
                empty = true;
                break;
            }
            std::pair<const unsigned char*, size_t> a;
            if (!blank || !name(a)) return false;
            // Namespace declarations become attributes of their own order the full way.
            if (a.second >= 5 && std::memcmp(a.first, "xmlns", 5) == 0) return false;
            for (const auto& b : attributes_)
                if (b.second == a.second && std::memcmp(b.first, a.first, a.second) == 0) return false;
            if (attributes_.size() >= kMaxAttributes) return false;
            attributes_.push_back(a);
            if (!equals() || !attributeValue(a)) return false;
        }
        if (!empty) {
            if (open_.size() >= kMaxDepth) return false;
            open_.push_back(tag);
        } else {
            sink_.end();
        }
        return true;
    }

    bool endTag() {
        p_ += 2;
        const auto& [n, size] = open_.back();
        if (size_t(end_ - p_) < size) return false;
        // Names are short: compared in place rather than through a call.
        for (size_t i = 0; i < size; ++i)
            if (p_[i] != n[i]) return false;
        p_ += size;
        spaces();
        if (p_ == end_ || *p_ != '>') return false;
        ++p_;
        open_.pop_back();
        sink_.end();
        return true;
    }

    // The root element and everything in it, without recursion.
    bool element() {
        bool empty;
        if (!startTag(empty)) return false;
        while (!open_.empty()) {
            if (!text()) return false;
            if (p_ == end_) return false;
            // At '<'.
            if (end_ - p_ < 2) return false;
            if (p_[1] == '/') {
                if (!endTag()) return false;
            } else if (p_[1] == '!' && starts("<![CDATA[")) {
                if (!cdata()) return false;
            } else if (p_[1] == '!' || p_[1] == '?') {
                if (!starts("<!--") || !comment()) return false;
                sink_.comment();
            } else if (!startTag(empty)) {
                return false;
            }
        }
        return true;
    }
};

// The characters of the code page's bytes 0x80..0x9F; 0 where libxml2's converter has none.
const std::array<char16_t, 32>& windows1252High() {
    static const std::array<char16_t, 32> table = [] {
        std::array<char16_t, 32> t{};
        QByteArray bytes;
        for (int b = 0x80; b < 0xA0; ++b) bytes.append(char(b));
        const QString s = fromWindows1252(bytes);
        for (int i = 0; i < 32; ++i) t[size_t(i)] = s[i].unicode();
        for (const int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) t[size_t(b - 0x80)] = 0;
        return t;
    }();
    return table;
}

void appendUtf8(std::string& out, char16_t c) {
    if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
    }
    out += char(0x80 | (c & 0x3F));
}

bool anyHighByte(const char* s, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ull) return true;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return true;
    return false;
}

}  // namespace quick

// The bytes with each CDATA section written as the text it stands for ('<', '&' and '>' as
// references): text is text however it was written, and pugixml then joins it to the text beside
// it and keeps or drops its blanks as the general reading does.
std::string cdataAsText(const char* data, size_t size, const std::vector<std::pair<size_t, size_t>>& sections) {
    std::string out;
    out.reserve(size + size / 8);
    size_t at = 0;
    for (const auto& [open, close] : sections) {
        out.append(data + at, open - at);
        size_t run = open + 9;
        for (size_t i = run; i < close; ++i) {
            const char c = data[i];
            if (c != '<' && c != '&' && c != '>') continue;
            out.append(data + run, i - run);
            out += c == '<' ? "&lt;" : c == '&' ? "&amp;" : "&gt;";
            run = i + 1;
        }
        out.append(data + run, close - run);
        at = close + 3;
    }
    out.append(data + at, size - at);
    return out;
}

// The UTF-8 bytes the quick pass reads: the document's own, or in `converted` when it declares a
// code page and holds bytes above ASCII. False when the prologue already declines the document.
bool quickBytes(const QByteArray& bytes, std::string& converted, const char*& data, size_t& size) {
    data = bytes.constData();
    size = size_t(bytes.size());
    quick::Encoding encoding;
    bool mark;
    if (!quick::Checker<>(reinterpret_cast<const unsigned char*>(data), size).prologue(encoding, mark)) return false;
    if (encoding != quick::kUtf8 && quick::anyHighByte(data, size)) {
        if (mark) return false;  // a mark that contradicts the declaration: the full way refuses it
        converted.reserve(size + size / 2);
        const auto& high = quick::windows1252High();
        for (size_t i = 0; i < size; ++i) {
            const auto b = static_cast<unsigned char>(data[i]);
            if (b < 0x80) {
                converted += char(b);
                continue;
            }
            char16_t c = b;
            if (encoding == quick::kWindows1252 && b < 0xA0 && (c = high[b - 0x80]) == 0) return false;
            quick::appendUtf8(converted, c);
        }
        data = converted.data();
        size = converted.size();
    } else if (encoding != quick::kUtf8 && mark) {
        return false;
    }
    return true;
}

// The tree of a document the quick pass vouches for; false (and the document empty) otherwise.
bool quickParse(const QByteArray& bytes, pugi::xml_document& out) {
    std::string converted;
    const char* data;
    size_t size;
    if (!quickBytes(bytes, converted, data, size)) return false;
    quick::Encoding encoding;
    bool mark;
    quick::Checker<> check(reinterpret_cast<const unsigned char*>(data), size);
    if (!check.prologue(encoding, mark) || !check.body()) return false;
    constexpr unsigned options = pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute |
                                 pugi::parse_comments | pugi::parse_ws_pcdata_single;
    std::string text;
    if (!check.cdataSections().empty()) {
        text = cdataAsText(data, size, check.cdataSections());
        data = text.data();
        size = text.size();
    }
    if (out.load_buffer(data, size, options, pugi::encoding_utf8)) return true;
    out.reset();
    return false;
}

// ---- the compact document: the quick pass builds it as it checks, making the tree pugixml makes of
// the same bytes with the options above: a text of blanks only is kept when it is all its element
// holds, references are decoded, line ends in text become LF, and blanks in a value become spaces
// (CR LF as one).
namespace quick {

void appendCode(char*& w, char32_t c) {
    if (c < 0x80) {
        *w++ = char(c);
    } else if (c < 0x800) {
        *w++ = char(0xC0 | (c >> 6));
        *w++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *w++ = char(0xE0 | (c >> 12));
        *w++ = char(0x80 | ((c >> 6) & 0x3F));
        *w++ = char(0x80 | (c & 0x3F));
    } else {
        *w++ = char(0xF0 | (c >> 18));
        *w++ = char(0x80 | ((c >> 12) & 0x3F));
        *w++ = char(0x80 | ((c >> 6) & 0x3F));
        *w++ = char(0x80 | (c & 0x3F));
    }
}

// At '&' of a reference the pass has accepted: its character written at w; r is left after the ';'.
void decodeReference(const unsigned char*& r, char*& w) {
    ++r;
    if (*r == '#') {
        ++r;
        const bool hex = *r == 'x';
        if (hex) ++r;
        char32_t v = 0;
        for (; *r != ';'; ++r) {
            const unsigned char d = *r;
            v = v * (hex ? 16 : 10) + char32_t(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        ++r;
        appendCode(w, v);
        return;
    }
    static constexpr std::pair<const char*, char> named[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'},
                                                             {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& [n, c] : named) {
        const size_t size = std::strlen(n);
        if (std::memcmp(r, n, size) == 0) {
            r += size;
            *w++ = c;
            return;
        }
    }
}

class CompactBuilder {
public:
    using Node = XmlCompactDocument::Node;
    CompactBuilder(const unsigned char* base, QByteArray& buffer, std::vector<XmlCompactDocument::NodeData>& nodes,
                   std::vector<XmlCompactDocument::Attribute>& attributes, std::vector<std::pair<Node, Node>>& open)
        : base_(base), buffer_(&buffer), nodes_(&nodes), attributes_(&attributes), open_(&open) {}

    void start(const unsigned char* name, size_t size) {
        const Node n = append(XmlCompactDocument::Kind::Element, name, uint32_t(size));
        (*nodes_)[n].firstAttribute = uint32_t(attributes_->size());
        open_->push_back({n, 0});
    }

    void attribute(const unsigned char* name, size_t size, const unsigned char* from, const unsigned char* to) {
        const unsigned char* q = from;
        while (q < to && *q != '&' && *q != '\t' && *q != '\n' && *q != '\r') ++q;
        uint32_t valueSize = uint32_t(to - from);
        if (q < to) valueSize = decodeOver<true>(from, to);
        attributes_->push_back({uint32_t(name - base_), uint32_t(size), uint32_t(from - base_), valueSize});
        ++(*nodes_)[open_->back().first].attributes;
    }

    void end() { open_->pop_back(); }

    void text(const unsigned char* from, const unsigned char* to, bool solid, bool beforeEndTag) {
        if (from == to) return;
        if (!solid && (!beforeEndTag || (*nodes_)[open_->back().first].firstChild)) return;
        const unsigned char* q = from;
        while (q < to && *q != '&' && *q != '\r') ++q;
        if (q == to) {
            append(XmlCompactDocument::Kind::Text, from, uint32_t(to - from));
            return;
        }
        append(XmlCompactDocument::Kind::Text, from, decodeOver<false>(from, to));
    }

    void comment() { append(XmlCompactDocument::Kind::Comment, base_, 0); }
    // CDATA is left to the general reading, which joins it to the text beside it.
    bool cdata() { return false; }

private:
    const unsigned char* base_;
    QByteArray* buffer_;
    char* writable_ = nullptr;
    std::vector<XmlCompactDocument::NodeData>* nodes_;
    std::vector<XmlCompactDocument::Attribute>* attributes_;
    std::vector<std::pair<Node, Node>>* open_;  // the open elements (the document first) and their last child

    // Decodes the characters from..to over their own bytes (the result is never longer) and gives its
    // length: references, CR LF as one line end; in a value every line end and tab becomes a space,
    // in a text a line end becomes LF.
    template <bool InValue>
    uint32_t decodeOver(const unsigned char* from, const unsigned char* to) {
        const unsigned char* r = from;
        char* const at = writable() + (from - base_);
        char* w = at;
        while (r < to) {
            const unsigned char c = *r;
            if (c == '&') {
                decodeReference(r, w);
            } else if (c == '\r') {
                *w++ = InValue ? ' ' : '\n';
                ++r;
                if (r < to && *r == '\n') ++r;
            } else {
                *w++ = InValue && (c == '\t' || c == '\n') ? ' ' : char(c);
                ++r;
            }
        }
        return uint32_t(w - at);
    }

    // The bytes, made the document's own on the first decoding (the pass reads on in the bytes it was given).
    char* writable() {
        if (!writable_) writable_ = buffer_->data();
        return writable_;
    }

    Node append(XmlCompactDocument::Kind kind, const unsigned char* at, uint32_t size) {
        auto& [parent, last] = open_->back();
        const Node n = Node(nodes_->size());
        XmlCompactDocument::NodeData d;
        d.parent = parent;
        d.at = uint32_t(at - base_);
        d.size = size;
        d.kind = kind;
        nodes_->push_back(d);
        if (last)
            (*nodes_)[last].nextSibling = n;
        else
            (*nodes_)[parent].firstChild = n;
        last = n;
        return n;
    }
};

}  // namespace quick

bool strictParse(const QByteArray& bytes, pugi::xml_document& out, std::string& reason, int& code, int& line) {
    code = 0;
    line = 0;
    QString unavailable;
    if (!libXml(&unavailable)) {
        reason = unavailable.toStdString();
        code = XML_ERR_INTERNAL_ERROR;
        return false;
    }
    static std::once_flag init;
    std::call_once(init, [] { lx().xmlInitParser(); });
    const QuietGenericErrors quietScope;
    if (bytes.isEmpty()) {
        reason = "no root element at offset 0";
        code = XML_ERR_DOCUMENT_EMPTY;
        line = 1;
        return false;
    }
    if (bytes.size() > std::numeric_limits<int>::max()) {
        reason = "document too large at offset 0";
        code = XML_ERR_INTERNAL_ERROR;
        return false;
    }
    xmlParserCtxtPtr ctxt = lx().xmlNewParserCtxt();
    if (!ctxt) {
        reason = "out of memory";
        code = XML_ERR_NO_MEMORY;
        return false;
    }
    ParseState state;
    ctxt->_private = &state;
    ctxt->sax->serror = recordError;
    ctxt->sax->entityDecl = entityDecl;
    ctxt->sax->resolveEntity = noExternalInput;
    ctxt->sax->externalSubset = nullptr;
    // Internal entities are expanded by the copy below, not by the parser (NOENT appends each
    // reference to the whole text before it); external ones are refused above, nothing is fetched.
    constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc =
        lx().xmlCtxtReadMemory(ctxt, bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
    const bool wellFormed = doc && ctxt->wellFormed && state.refusal.empty();
    if (!wellFormed) {
        if (!state.refusal.empty())
            reason = state.refusal;
        else if (!state.firstError.empty())
            reason = state.firstError;
        else
            reason = "document rejected at offset " + std::to_string(lx().xmlByteConsumed(ctxt));
        if (!genericText.empty()) reason = genericText.substr(0, genericText.find('\n')) + " (" + reason + ")";
    } else {
        reason = bomMismatch(bytes, doc->encoding);
    }
    bool ok = wellFormed && reason.empty();
    if (!ok) {
        // Refusals of our own carry no parser code: the parser's last one, else a general one.
        code = state.errorCode ? state.errorCode : ctxt->errNo ? ctxt->errNo : XML_ERR_INTERNAL_ERROR;
        line = state.errorLine ? state.errorLine : lx().xmlSAX2GetLineNumber(ctxt);
    }
    if (ok) {
        ok = copyChildren(doc->children, out, state, false);
        if (ok) flushText(state);
        if (!ok) {
            reason = state.refusal;
            code = XML_ERR_INTERNAL_ERROR;
        }
    }
    if (doc) lx().xmlFreeDoc(doc);
    lx().xmlFreeParserCtxt(ctxt);
    return ok;
}

// ---- writing: raw, no declaration; a CR in text is written as a reference so that the reader's
// line-end normalisation gives it back unchanged. A character XML 1.0 cannot hold (a control
// character other than TAB, LF and CR, U+FFFE, U+FFFF, a lone surrogate), even as a reference, refuses the whole
// document: a file the reader would refuse is never written.

struct Writer {
    std::string out;
    std::string refusal;  // the first value that cannot be written, with where it stands

    // Where a refused value stands, for the message.
    static std::string place(pugi::xml_node n, const char* attribute) {
        std::string where;
        if (attribute) where = "attribute \"" + std::string(attribute) + "\" of ";
        if (n.type() == pugi::node_element) return where + "element \"" + n.name() + "\"";
        if (n.type() == pugi::node_comment) return where + "a comment";
        pugi::xml_node e = n.parent();
        return where + (e.type() == pugi::node_element ? "the text of element \"" + std::string(e.name()) + "\""
                                                       : std::string("the document"));
    }

    // False (and the refusal kept) when the UTF-8 value holds a character XML cannot hold.
    bool check(const char* s, pugi::xml_node n, const char* attribute) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
            unsigned code = 0;
            if (*p < 32 && *p != '\t' && *p != '\n' && *p != '\r')
                code = *p;
            else if (p[0] == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
                code = 0xFFFE + (p[2] - 0xBE);
            else if (p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && p[2] >= 0x80 && p[2] <= 0xBF)
                code = 0xD000 | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);  // a lone surrogate
            else
                continue;
            if (refusal.empty()) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", code);
                refusal = place(n, attribute) + " holds the character U+" + hex + ", which an XML file cannot hold";
            }
            return false;
        }
        return true;
    }

    void escape(const char* s, bool attribute) {
        for (; *s; ++s) {
            const unsigned char c = static_cast<unsigned char>(*s);
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>':
                if (attribute) out += '>';
                else out += "&gt;";
                break;
            case '"':
                if (attribute) out += "&quot;";
                else out += '"';
                break;
            default:
                // Only TAB, LF and CR reach here below 32 (check() refused the others).
                if (c < 32 && (attribute || c == '\r')) {
                    out += "&#";
                    out += static_cast<char>('0' + c / 10);
                    out += static_cast<char>('0' + c % 10);
                    out += ';';
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
    }

    // False once a value is refused; nothing more is written then.
    bool node(pugi::xml_node n) {
        switch (n.type()) {
        case pugi::node_element: {
            if (!check(n.name(), n, nullptr)) return false;
            out += '<';
            out += n.name();
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                if (!check(a.name(), n, a.name()) || !check(a.value(), n, a.name())) return false;
                out += ' ';
                out += a.name();
                out += "=\"";
                escape(a.value(), true);
                out += '"';
            }
            if (!n.first_child()) {
                out += "/>";
                return true;
            }
            out += '>';
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                if (!node(c)) return false;
            out += "</";
            out += n.name();
            out += '>';
            return true;
        }
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (!check(n.value(), n, nullptr)) return false;
            escape(n.value(), false);
            return true;
        case pugi::node_comment: {
            if (!check(n.value(), n, nullptr)) return false;
            // "--" cannot stand in a comment, nor a '-' before its end.
            out += "<!--";
            for (const char* c = n.value(); *c; ++c) {
                out += *c;
                if (*c == '-' && (c[1] == '-' || c[1] == 0)) out += ' ';
            }
            out += "-->";
            return true;
        }
        case pugi::node_pi:
            if (!check(n.name(), n, nullptr) || !check(n.value(), n, nullptr)) return false;
            out += "<?";
            out += n.name();
            if (*n.value()) {
                out += ' ';
                out += n.value();
            }
            out += "?>";
            return true;
        default:
            return true;
        }
    }
};

QString fromUtf8(const char* s) { return QString::fromUtf8(s); }

// A lone surrogate (half of a character pair, as a cut text can hold) is kept as its own three
// bytes, which no UTF-8 text holds, rather than turned into "?": the writer then refuses the value
// with a message instead of saving another one.
std::string utf8(const QString& s) {
    std::string out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (!QChar::isSurrogate(c)) continue;
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            ++i;
            continue;
        }
        out += QStringView(s).sliced(from, i - from).toUtf8().toStdString();
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
        from = i + 1;
    }
    if (from == 0) return s.toStdString();
    out += QStringView(s).sliced(from).toUtf8().toStdString();
    return out;
}

bool isElement(pugi::xml_node n) { return n.type() == pugi::node_element; }

// Where the first byte stands that no document can begin with, -1 when the bytes may begin one:
// after a UTF-8 byte order mark and blanks, a document begins with '<'. Bytes of another encoding
// family (a UTF-16 or UTF-32 mark, a NUL among the first four bytes, EBCDIC's "<?xm") are left to the
// parser, which knows them. A file of any other bytes is refused there, not after it was read whole.
qsizetype cannotBeginDocument(const char* data, qsizetype size) {
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < std::min<qsizetype>(size, 4); ++i)
        if (b[i] == 0) return -1;
    if (size >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) return -1;
    if (size >= 4 && b[0] == 0x4C && b[1] == 0x6F && b[2] == 0xA7 && b[3] == 0x94) return -1;
    qsizetype i = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    while (i < size && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
    return i == size || b[i] == '<' ? -1 : i;
}

QString notAProjectFile(const QString& cause) {
    return QStringLiteral("XML not well-formed: the file is not a valid project file, %1").arg(cause);
}

QString cannotBeginMessage(const char* data, qsizetype at) {
    return notAProjectFile(QStringLiteral("it does not begin as an XML document (byte 0x%1 at offset %2)")
                               .arg(uint(static_cast<unsigned char>(data[at])), 2, 16, QLatin1Char('0'))
                               .arg(at));
}

}  // namespace

qsizetype xmlUnholdableAt(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)) continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

QString XmlElement::name() const { return fromUtf8(node_.name()); }

namespace {
// The first element named `name` from `n` on: a processing instruction of that name is no element.
pugi::xml_node elementFrom(pugi::xml_node n, const char* name) {
    for (; n; n = n.next_sibling())
        if (isElement(n) && std::strcmp(n.name(), name) == 0) return n;
    return {};
}
}  // namespace

XmlElement XmlElement::child(const QString& name) const {
    if (!node_) return {};
    return XmlElement(elementFrom(node_.first_child(), utf8(name).c_str()));
}

XmlElement XmlElement::firstChildElement() const {
    if (!node_) return {};
    for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling())
        if (isElement(n)) return XmlElement(n);
    return {};
}

XmlElement XmlElement::nextSiblingElement() const {
    if (!node_) return {};
    for (pugi::xml_node n = node_.next_sibling(); n; n = n.next_sibling())
        if (isElement(n)) return XmlElement(n);
    return {};
}

XmlElement XmlElement::nextSiblingElement(const QString& name) const {
    if (!node_) return {};
    return XmlElement(elementFrom(node_.next_sibling(), utf8(name).c_str()));
}

std::vector<XmlElement> XmlElement::childElements() const {
    std::vector<XmlElement> out;
    for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling())
        if (isElement(n)) out.emplace_back(n);
    return out;
}

std::vector<XmlElement> XmlElement::childElements(const QString& name) const {
    std::vector<XmlElement> out;
    const std::string n8 = utf8(name);
    for (pugi::xml_node n = elementFrom(node_.first_child(), n8.c_str()); n; n = elementFrom(n.next_sibling(), n8.c_str()))
        out.emplace_back(n);
    return out;
}

QString XmlElement::text() const {
    if (!node_) return {};
    std::string all;
    for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) all += n.value();
    return QString::fromStdString(all);
}

void XmlElement::setText(const QString& text) {
    if (!node_) return;
    while (node_.first_child()) node_.remove_child(node_.first_child());
    if (!text.isEmpty()) node_.append_child(pugi::node_pcdata).set_value(utf8(text).c_str());
}

bool XmlElement::hasAttribute(const QString& name) const {
    return node_ && static_cast<bool>(node_.attribute(utf8(name).c_str()));
}

QString XmlElement::attribute(const QString& name, const QString& fallback) const {
    if (!node_) return fallback;
    const pugi::xml_attribute a = node_.attribute(utf8(name).c_str());
    return a ? fromUtf8(a.value()) : fallback;
}

void XmlElement::setAttribute(const QString& name, const QString& value) {
    if (!node_) return;
    const std::string n8 = utf8(name);
    pugi::xml_attribute a = node_.attribute(n8.c_str());
    if (!a) a = node_.append_attribute(n8.c_str());
    a.set_value(utf8(value).c_str());
}

XmlElement XmlElement::appendChild(const QString& name) {
    if (!node_) return {};
    return XmlElement(node_.append_child(utf8(name).c_str()));
}

XmlElement XmlElement::appendTextChild(const QString& name, const QString& text) {
    XmlElement e = appendChild(name);
    e.setText(text);
    return e;
}

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::~XmlDocument() = default;

bool XmlDocument::load(const QString& path, QString* error) {
    clear();
    errorCode_ = errorLine_ = 0;
    // The first bytes tell a file that is no document at all before the whole of it is read.
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray head = f.read(64);
            const qsizetype at = head.size() == 64 ? cannotBeginDocument(head.constData(), head.size()) : -1;
            if (at >= 0) {
                errorCode_ = XML_ERR_DOCUMENT_START;
                errorLine_ = 1;
                if (error) *error = QStringLiteral("%1: %2").arg(path, cannotBeginMessage(head.constData(), at));
                return false;
            }
        }
    }
    QString readError;
    const auto bytes = readFile(path, &readError);
    if (!bytes) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, readError);
        return false;
    }
    QString parseError;
    if (!loadBytes(*bytes, &parseError)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, parseError);
        return false;
    }
    return true;
}

bool XmlDocument::loadBytes(const QByteArray& bytes, QString* error) {
    clear();
    errorCode_ = errorLine_ = 0;
    if (const qsizetype at = cannotBeginDocument(bytes.constData(), bytes.size()); at >= 0) {
        errorCode_ = XML_ERR_DOCUMENT_START;
        errorLine_ = 1;
        if (error) *error = cannotBeginMessage(bytes.constData(), at);
        return false;
    }
    if (quickParse(bytes, *doc_)) return true;
    clear();
    std::string reason;
    if (!strictParse(bytes, *doc_, reason, errorCode_, errorLine_)) {
        const QString cause = QString::fromStdString(reason);
        if (error) {
            // The parser's own words for a nesting no project file has name an option of its own.
            if (cause.startsWith(QLatin1String("Excessive depth")))
                *error = notAProjectFile(QStringLiteral("its elements are nested too deeply (%1)").arg(cause));
            else
                *error = QStringLiteral("XML not well-formed: %1").arg(cause);
        }
        clear();
        return false;
    }
    return true;
}

void XmlDocument::clear() { doc_->reset(); }

XmlElement XmlDocument::root() const { return XmlElement(doc_->document_element()); }

XmlElement XmlDocument::createRoot(const QString& name) {
    clear();
    return XmlElement(doc_->append_child(utf8(name).c_str()));
}

void XmlDocument::appendComment(const QString& text) {
    doc_->append_child(pugi::node_comment).set_value(utf8(text).c_str());
}

QByteArray XmlDocument::toBytes(QString* error) const {
    Writer w;
    for (pugi::xml_node n = doc_->first_child(); n; n = n.next_sibling())
        if (!w.node(n)) {
            if (error) *error = QString::fromStdString(w.refusal);
            return {};
        }
    if (error) error->clear();
    return QByteArray(w.out.data(), static_cast<qsizetype>(w.out.size()));
}

bool XmlDocument::save(const QString& path, QString* error) const {
    QString writeError;
    const QByteArray bytes = toBytes(&writeError);
    if (!writeError.isEmpty()) {
        if (error) *error = QStringLiteral("%1 was not saved: %2").arg(path, writeError);
        return false;
    }
    if (!atomicWrite(path, bytes, &writeError)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, writeError);
        return false;
    }
    return true;
}

bool XmlCompactDocument::load(const QByteArray& bytes) {
    // The document node; an element, text or comment is never at 0, which stands for none.
    nodes_.assign(1, NodeData{});
    attributes_.clear();
    buffer_.clear();
    std::string converted;
    const char* data;
    size_t size;
    // Offsets are 32 bits; a document this large goes the general way.
    if (bytes.size() >= qsizetype(1) << 31 || !quickBytes(bytes, converted, data, size)) return false;
    buffer_ = converted.empty() ? bytes : QByteArray(data, qsizetype(size));
    // Room made once for files of records (a node to ten or more bytes); denser documents grow it.
    nodes_.reserve(size / 8 + 16);
    std::vector<std::pair<Node, Node>> open{{0, 0}};
    const auto* base = reinterpret_cast<const unsigned char*>(data);
    quick::Checker<quick::CompactBuilder> check(base, size,
                                                quick::CompactBuilder(base, buffer_, nodes_, attributes_, open));
    quick::Encoding encoding;
    bool mark;
    if (!check.prologue(encoding, mark) || !check.body() || !nodes_[0].firstChild) {
        nodes_.assign(1, NodeData{});
        attributes_.clear();
        buffer_.clear();
        return false;
    }
    return true;
}

XmlCompactDocument::Node XmlCompactDocument::root() const {
    Node n = nodes_[0].firstChild;
    while (n && nodes_[n].kind != Kind::Element) n = nodes_[n].nextSibling;
    return n;
}

}  // namespace plat
