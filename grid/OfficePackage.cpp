/*
 * Finds, reads and writes the XML parts of an office package held in a zip archive. Reading
 * usually starts with a part's relationships: the name of its relationship part is derived, that
 * part is parsed, and each internal target is resolved to an entry name the archive can be asked
 * for. Small parts go through plat::XmlDocument, while large ones are checked by libxml2 first and
 * then parsed in place by pugixml. The node helpers work on both kinds of tree and compare local
 * names, so a producer's namespace prefixes do not matter. The escaping functions append UTF-8 to
 * a buffer the caller owns.
 */
#include "grid/OfficePackage.h"
#include "platform/LibXml.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <limits>

namespace opc {

QString relsPartOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : part.left(slash + 1);
    const QString file = slash < 0 ? part : part.mid(slash + 1);
    return folder + QStringLiteral("_rels/") + file + QStringLiteral(".rels");
}

// For source "xl/worksheets/sheet1.xml" and target "../media/a.png" the joined path is
// "xl/worksheets/../media/a.png"; the ".." removes "worksheets", leaving "xl/media/a.png".
QString resolveTarget(const QString& sourcePart, const QString& target) {
    QString path = target;
    if (path.startsWith(u'/')) {
        path = path.mid(1);
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(u'/');
        path = (slash < 0 ? QString() : sourcePart.left(slash + 1)) + path;
    }
    QStringList out;
    for (const QString& step : path.split(u'/')) {
        if (step.isEmpty() || step == u'.') continue;
        if (step == u"..") {
            // A ".." with no folder left to remove would climb above the package root, so the
            // whole target is refused with an empty name.
            if (out.isEmpty()) return {};
            out.removeLast();
        } else {
            out.append(step);
        }
    }
    return out.join(u'/');
}

bool readXml(plat::ZipReader& zip, const QString& part, plat::XmlDocument& doc, QString* error) {
    QString why;
    const std::optional<QByteArray> bytes = zip.read(part, &why);
    if (!bytes) {
        if (error) *error = why;
        return false;
    }
    if (!doc.loadBytes(*bytes, &why) || doc.root().isNull()) {
        if (error) *error = part + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

namespace {

// Keeps libxml2 from reporting errors elsewhere; wellFormed takes the message from the parser
// context instead.
void ignoreError(void*, xmlErrorPtr) {}

struct Feed {
    const char* at;
    size_t left;
};

// Copies the next piece, at most len bytes, and moves the feed on. Once nothing is left it returns
// 0, which libxml2 takes as the end of input. A negative len is raised to 0 before the cast, which
// would otherwise make it a huge size.
int readFeed(void* context, char* buffer, int len) {
    Feed& f = *static_cast<Feed*>(context);
    const size_t n = std::min(f.left, size_t(std::max(len, 0)));
    std::memcpy(buffer, f.at, n);
    f.at += n;
    f.left -= n;
    return int(n);
}

// Well-formed XML 1.0 by libxml2's parser with no handler: nothing is built, entities are not
// expanded, nothing outside is fetched.
bool wellFormed(const QByteArray& bytes, QString* error) {
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<int>::max()) {
        if (error) *error = QStringLiteral("no document");
        return false;
    }
    QString unavailable;
    // This has to succeed before the first call through plat::lx() below.
    if (!plat::libXml(&unavailable)) {
        if (error) *error = unavailable;
        return false;
    }
    // The parser pulls the inflated bytes in small pieces as it goes, rather than copying the whole
    // part into a buffer of its own first.
    Feed feed{bytes.constData(), size_t(bytes.size())};
    xmlParserCtxtPtr ctxt =
        plat::lx().xmlCreateIOParserCtxt(nullptr, nullptr, readFeed, nullptr, &feed, XML_CHAR_ENCODING_NONE);
    if (!ctxt) {
        if (error) *error = QStringLiteral("out of memory");
        return false;
    }
    // With every callback cleared the parser only checks the syntax. The SAX2 mark is set again
    // afterwards because libxml2 uses serror only on a handler that carries it.
    std::memset(ctxt->sax, 0, sizeof(xmlSAXHandler));
    ctxt->sax->initialized = XML_SAX2_MAGIC;
    ctxt->sax->serror = ignoreError;
    plat::lx().xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    plat::lx().xmlParseDocument(ctxt);
    const bool ok = ctxt->wellFormed != 0;
    if (!ok && error) {
        // The error belongs to the context, so its message is copied before the context is freed.
        const xmlError* e = plat::lx().xmlCtxtGetLastError(ctxt);
        *error = e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("not well-formed");
    }
    // Freeing a parser context does not free its document, so one that was made is released
    // separately.
    if (ctxt->myDoc) plat::lx().xmlFreeDoc(ctxt->myDoc);
    plat::lx().xmlFreeParserCtxt(ctxt);
    return ok;
}

}  // namespace

namespace {
// An element's leading text is kept as its value rather than a node of its own: a sheet's cells each
// hold one, and a node less per cell is a good part of the tree's memory.
constexpr unsigned kLargeXmlFlags = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
}  // namespace

// pugixml accepts some malformed input, so strictness rests on wellFormed, which must run on the
// bytes before they are parsed: parsing in place overwrites them. Afterwards the names and values
// in doc may point into storage, so the caller must keep storage alive and unchanged for as long
// as doc is used.
bool readLargeXml(plat::ZipReader& zip, const QString& part, pugi::xml_document& doc, QByteArray& storage,
                  QString* error) {
    QString why;
    std::optional<QByteArray> bytes = zip.read(part, &why);
    if (!bytes || !wellFormed(*bytes, &why)) {
        if (error) *error = part + QStringLiteral(": ") + why;
        return false;
    }
    storage = std::move(*bytes);
    const pugi::xml_parse_result r = doc.load_buffer_inplace(storage.data(), size_t(storage.size()),
                                                             kLargeXmlFlags, pugi::encoding_auto);
    if (!r || !doc.document_element()) {
        if (error) *error = part + QStringLiteral(": ") + QString::fromUtf8(r.description());
        return false;
    }
    return true;
}

bool readRelationships(plat::ZipReader& zip, const QString& part, std::vector<Relationship>& out,
                       QString* error) {
    out.clear();
    const QString rels = relsPartOf(part);
    // Having no relationship part is normal and succeeds with an empty list; only a part that is
    // present but unreadable fails.
    if (zip.find(rels) < 0) return true;
    plat::XmlDocument doc;
    if (!readXml(zip, rels, doc, error)) return false;
    for (pugi::xml_node n = doc.root().node().first_child(); n; n = n.next_sibling()) {
        if (!isNamed(n, "Relationship")) continue;
        Relationship r;
        r.id = QString::fromUtf8(n.attribute("Id").value());
        r.type = QString::fromUtf8(n.attribute("Type").value());
        r.external = std::strcmp(n.attribute("TargetMode").value(), "External") == 0;
        const QString target = QString::fromUtf8(n.attribute("Target").value());
        // An external target is an address outside the archive and stays as written. An internal
        // one is resolved against the source part, not against the relationship part it was read
        // from.
        r.target = r.external ? target : resolveTarget(part, target);
        out.push_back(std::move(r));
    }
    return true;
}

// Comparing only the end of the type lets the same relationship match under different namespace
// addresses. External ones are passed over, since their target names no archive entry.
QString targetOfType(const std::vector<Relationship>& rels, const char* typeSuffix) {
    for (const Relationship& r : rels)
        if (!r.external && r.type.endsWith(QLatin1String(typeSuffix))) return r.target;
    return {};
}

// The result points into name itself, with no copy; attrNamed relies on this to tell whether a
// prefix was there.
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(pugi::xml_node n, const char* local) {
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}

// Looks at direct children only and gives a null node when none matches, which pugixml lets
// callers query like an empty one.
pugi::xml_node childNamed(pugi::xml_node parent, const char* local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (isNamed(n, local)) return n;
    return {};
}

pugi::xml_attribute attrNamed(pugi::xml_node n, const char* local, bool prefixed) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* l = localName(name);
        if (std::strcmp(l, local) != 0) continue;
        // An equal pointer means localName found no colon, so the attribute has no prefix.
        if (prefixed && l == name) continue;
        // Namespace declarations are not data: "xmlns:r" has the local name "r" and would
        // otherwise answer a search for "r".
        if (std::strncmp(name, "xmlns", 5) == 0) continue;
        return a;
    }
    return {};
}

QString textOf(pugi::xml_node n) {
    // A tree read by readLargeXml holds an element's leading text as its value, before any child.
    const char* own = n.type() == pugi::node_element ? n.value() : "";
    const pugi::xml_node first = n.first_child();
    if (!first) return *own ? QString::fromUtf8(own) : QString();
    // The usual case of a single text node is decoded directly, without the joining buffer.
    if (!*own && !first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return QString::fromUtf8(first.value());
    // Pieces are joined as bytes and decoded once, so a<![CDATA[b]]>c gives "abc". Text inside
    // child elements is not included.
    QByteArray all;
    if (*own) all = own;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) all += c.value();
    return QString::fromUtf8(all);
}

namespace {

bool xmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes one code point as UTF-8 in one to four bytes. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void appendCodePoint(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Walks a text by code point; a lone surrogate comes out as itself, which XML cannot hold.
template <typename F>
void forEachCodePoint(QStringView text, F&& f) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        f(c, i);
    }
}

void appendEscapedPoint(QByteArray& out, char32_t c, bool attribute) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"':
        if (attribute) out += "&quot;";
        else out += '"';
        break;
    case '\t':
    case '\n':
    case '\r':
        // A parser turns a literal tab or line break in an attribute value into a space, so there
        // all three become references. In element content only CR needs one, since line-end
        // handling would make it LF.
        if (attribute) {
            out += "&#";
            out += QByteArray::number(int(c));
            out += ';';
        } else if (c == '\r') {
            out += "&#13;";
        } else {
            out += char(c);
        }
        break;
    default: appendCodePoint(out, c);
    }
}

bool isHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// "_xHHHH_" at i.
bool escapeAt(QStringView text, qsizetype i) {
    // The pattern is seven units long and the length is tested first, so the indexing below stays
    // inside the text. The x must be lower case; the hex digits may be either case.
    if (i + 7 > text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_') return false;
    for (int k = 2; k < 6; ++k)
        if (!isHex(text[i + k])) return false;
    return true;
}

}  // namespace

void appendEscaped(QByteArray& out, QStringView text, bool attribute) {
    forEachCodePoint(text, [&](char32_t c, qsizetype) {
        if (xmlChar(c)) appendEscapedPoint(out, c, attribute);
    });
}

// Writes element content, so double quotes stay as they are. Surrogate pairs are written before
// the other tests, which leaves only lone surrogates to reach the xmlChar check.
void appendXString(QByteArray& out, QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            appendCodePoint(out, QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
            continue;
        }
        // Only the underscore is escaped: the text "_x0041_" is written as "_x005F_x0041_", which
        // decodeXString turns back into "_x0041_" rather than "A".
        if (c == u'_' && escapeAt(text, i)) {
            out += "_x005F_";
            continue;
        }
        if (!xmlChar(c)) {
            out += "_x";
            // Here c is a single UTF-16 unit, so four digits always suffice: U+0001 becomes
            // "_x0001_".
            out += QByteArray::number(int(c), 16).toUpper().rightJustified(4, '0');
            out += '_';
            continue;
        }
        appendEscapedPoint(out, c, false);
    }
}

QString decodeXString(const QString& text) {
    if (!text.contains(u"_x")) return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (escapeAt(text, i)) {
            out += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            // Steps over the whole escape, so a decoded underscore is never read again as the
            // start of another one.
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace opc
