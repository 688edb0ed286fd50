#include "grid/GridXmlFormat.h"

#include "grid/GridLoadLimits.h"
#include "platform/Files.h"
#include "platform/XmlDoc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gridxml {

namespace {

bool inRanges(char32_t C, std::initializer_list<std::pair<char32_t, char32_t>> Ranges) {
    for (const auto& [lo, hi] : Ranges)
        if (C >= lo && C <= hi) return true;
    return false;
}

bool nameStart(char32_t C) {
    return inRanges(C, {{':', ':'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x2FF},
                        {0x370, 0x37D}, {0x37F, 0x1FFF}, {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
                        {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}});
}

bool nameChar(char32_t C) {
    return nameStart(C) || inRanges(C, {{'-', '-'}, {'.', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}});
}

bool xmlChar(char32_t C) {
    return C == 0x9 || C == 0xA || C == 0xD || (C >= 0x20 && C <= 0xD7FF) || (C >= 0xE000 && C <= 0xFFFD) ||
           (C >= 0x10000 && C <= 0x10FFFF);
}

// Windows-1252 holds 0x80..0x9F as these characters (0 where the code page has none).
bool inWindows1252(char32_t C) {
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return true;
    static const std::vector<char32_t> high = [] {
        QByteArray bytes;
        for (int b = 0x80; b < 0xA0; ++b) bytes.append(char(b));
        const QString s = plat::fromWindows1252(bytes);
        std::vector<char32_t> out;
        for (QChar c : s)
            if (c.unicode() >= 0x100) out.push_back(c.unicode());
        return out;
    }();
    return std::find(high.begin(), high.end(), C) != high.end();
}

bool encodable(char32_t C, TXmlEncoding E) {
    switch (E) {
    case TXmlEncoding::Utf8: return true;
    case TXmlEncoding::Latin1: return C <= 0xFF;
    case TXmlEncoding::Windows1252: return inWindows1252(C);
    }
    return false;
}

// The two trees a record walk reads: the general document and the compact one of a plain document.
struct PugiTree {
    struct Node {
        pugi::xml_node n;
        explicit operator bool() const { return bool(n); }
        bool operator==(const Node&) const = default;
    };
    Node first(Node N) const { return {N.n.first_child()}; }
    Node next(Node N) const { return {N.n.next_sibling()}; }
    Node parent(Node N) const { return {N.n.parent()}; }
    bool element(Node N) const { return N.n.type() == pugi::node_element; }
    bool text(Node N) const { return N.n.type() == pugi::node_pcdata || N.n.type() == pugi::node_cdata; }
    std::string_view chars(Node N) const { return N.n.value(); }
    std::string_view name(Node N) const { return N.n.name(); }
    bool hasAttributes(Node N) const { return bool(N.n.first_attribute()); }
    // Each attribute's name and value in order, while F agrees.
    template <class F>
    bool eachAttribute(Node N, F&& Fn) const {
        for (pugi::xml_attribute a = N.n.first_attribute(); a; a = a.next_attribute())
            if (!Fn(std::string_view(a.name()), std::string_view(a.value()))) return false;
        return true;
    }
};

struct CompactTree {
    const plat::XmlCompactDocument& d;
    struct Node {
        plat::XmlCompactDocument::Node n = 0;
        explicit operator bool() const { return n != 0; }
        bool operator==(const Node&) const = default;
    };
    using Kind = plat::XmlCompactDocument::Kind;
    Node first(Node N) const { return {d.firstChild(N.n)}; }
    Node next(Node N) const { return {d.nextSibling(N.n)}; }
    Node parent(Node N) const { return {d.parent(N.n)}; }
    bool element(Node N) const { return d.kind(N.n) == Kind::Element; }
    bool text(Node N) const { return d.kind(N.n) == Kind::Text; }
    std::string_view chars(Node N) const { return d.chars(N.n); }
    std::string_view name(Node N) const { return d.chars(N.n); }
    bool hasAttributes(Node N) const { return d.attributeCount(N.n) > 0; }
    template <class F>
    bool eachAttribute(Node N, F&& Fn) const {
        const uint32_t n = d.attributeCount(N.n);
        for (uint32_t i = 0; i < n; ++i)
            if (!Fn(d.attributeName(N.n, i), d.attributeValue(N.n, i))) return false;
        return true;
    }
};

QString fromUtf8(std::string_view S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }

// The element and text children: what a record or a cell is made of (comments are no data).
template <class T>
bool dataNode(const T& Tree, typename T::Node N) {
    return Tree.element(N) || Tree.text(N);
}

// The text of a node and everything below it, walked without recursion.
template <class T>
QString textOf(const T& Tree, typename T::Node N) {
    if (Tree.text(N)) return fromUtf8(Tree.chars(N));
    // The usual cell: one text and nothing else, read without a copy on the way.
    const typename T::Node only = Tree.first(N);
    if (only && !Tree.next(only) && Tree.text(only)) return fromUtf8(Tree.chars(only));
    std::string out;
    typename T::Node c = Tree.first(N);
    while (c) {
        if (Tree.text(c)) out += Tree.chars(c);
        if (Tree.element(c) && Tree.first(c)) {
            c = Tree.first(c);
            continue;
        }
        while (c && !Tree.next(c) && !(c == N)) c = Tree.parent(c);
        if (!c || c == N) break;
        c = Tree.next(c);
    }
    return QString::fromStdString(out);
}

}  // namespace

std::optional<TXmlEncoding> EncodingOf(const QString& Name) {
    if (Name.compare(QLatin1StringView("ISO-8859-1"), Qt::CaseInsensitive) == 0) return TXmlEncoding::Latin1;
    if (Name.compare(QLatin1StringView("windows-1252"), Qt::CaseInsensitive) == 0) return TXmlEncoding::Windows1252;
    if (Name.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) == 0) return TXmlEncoding::Utf8;
    return std::nullopt;
}

bool IsXmlName(const QString& Name) {
    const std::u32string u = Name.toStdU32String();
    if (u.empty() || !nameStart(u[0])) return false;
    return std::all_of(u.begin(), u.end(), nameChar) && !Name.contains(QChar::ReplacementCharacter);
}

bool InEncoding(const QString& Text, TXmlEncoding Encoding) {
    const std::u32string u = Text.toStdU32String();
    return std::all_of(u.begin(), u.end(), [Encoding](char32_t C) { return encodable(C, Encoding); });
}

qsizetype AppendEscaped(QString& Out, QStringView Text, TXmlEncoding Encoding) {
    qsizetype lost = -1;
    const qsizetype n = Text.size();
    const char16_t* s = Text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        // Runs of printable ASCII that needs no escape go in at once.
        qsizetype run = i;
        while (run < n && ((s[run] >= 0x20 && s[run] < 0x7F && s[run] != u'&' && s[run] != u'<' && s[run] != u'>' &&
                            s[run] != u'"') || s[run] == u'\t' || s[run] == u'\n'))
            ++run;
        if (run > i) {
            Out += Text.sliced(i, run - i);
            i = run - 1;
            continue;
        }
        const QChar c = Text[i];
        switch (c.unicode()) {
        case u'&': Out += QLatin1StringView("&amp;"); continue;
        case u'<': Out += QLatin1StringView("&lt;"); continue;
        case u'>': Out += QLatin1StringView("&gt;"); continue;
        case u'"': Out += QLatin1StringView("&quot;"); continue;
        case u'\r': Out += QLatin1StringView("&#13;"); continue;
        default: break;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && Text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, Text[i + 1]);
            ++i;
        } else if (c.isSurrogate()) {
            if (lost < 0) lost = i;
            continue;  // half a pair: no character at all
        }
        if (!xmlChar(code)) {
            if (lost < 0) lost = i;
            continue;
        }
        if (encodable(code, Encoding)) {
            if (code >= 0x10000) {
                Out += Text[i - 1];
                Out += Text[i];
            } else {
                Out += c;
            }
        } else {
            Out += QStringLiteral("&#%1;").arg(uint32_t(code));
        }
    }
    return lost;
}

TXmlWriter::TXmlWriter(const QString& EncodingName, TXmlEncoding Encoding, const QString& ListDescr,
                       const QStringList& FieldNames, int64_t Records, TSink Sink)
    : FEncoding(Encoding), FList(ListDescr), FRecords(Records), FSink(std::move(Sink)) {
    FText = QStringLiteral("<?xml version=\"1.0\" encoding=\"") + EncodingName + QStringLiteral("\" ?>\r\n<") +
            ListDescr + QStringLiteral(">\r\n");
    for (const QString& n : FieldNames) {
        FOpen << u'<' + n + u'>';
        FClose << QStringLiteral("</") + n + QStringLiteral(">\r\n");
    }
}

void TXmlWriter::BeginRecord(const QString& RecordDescr) { FText += u'<' + RecordDescr + QStringLiteral(">\r\n"); }

qsizetype TXmlWriter::Cell(qsizetype Field, const QString& Text, bool Raw) {
    FText += FOpen[Field];
    qsizetype lost = -1;
    if (Raw)
        FText += Text;
    else
        lost = AppendEscaped(FText, Text, FEncoding);
    FText += FClose[Field];
    return lost;
}

void TXmlWriter::EndRecord(const QString& RecordDescr) {
    FText += QLatin1StringView("</") + RecordDescr + QStringLiteral(">\r\n");
    ++FDone;
    // The text is encoded in pieces: the piece being built stays small and in the cache.
    if (FText.size() >= kPiece) flush();
}

void TXmlWriter::flush() {
    // After the first piece the document's size is foreseen from the records written.
    const qsizetype need = FBytes.size() + FText.size() * (FEncoding == TXmlEncoding::Utf8 ? 3 : 1);
    if (need > FBytes.capacity() && !FSink) {
        const qsizetype foreseen = FDone > 0 && FRecords > FDone ? qsizetype(double(need) / FDone * FRecords * 1.05) : 0;
        FBytes.reserve(std::max({need, 2 * FBytes.capacity(), foreseen}));
    }
    if (FEncoding == TXmlEncoding::Utf8) {
        FBytes += FText.toUtf8();
    } else {
        // Only characters of the encoding are left after escaping (CSV and grid files share the
        // Windows-1252 table), so each becomes one byte.
        const qsizetype at = FBytes.size(), n = FText.size();
        FBytes.resize(at + n);
        char* o = FBytes.data() + at;
        const char16_t* t = QStringView(FText).utf16();
        // Plain loops the compiler vectorises: one for what the piece holds, one for the bytes.
        uint16_t any = 0, control = 0;
        for (qsizetype i = 0; i < n; ++i) {
            any |= t[i];
            control |= uint16_t(t[i] >= 0x80 && t[i] <= 0x9F);
        }
        for (qsizetype i = 0; i < n; ++i) o[i] = char(t[i]);
        if (any > 0xFF || (FEncoding == TXmlEncoding::Windows1252 && control)) {
            FBytes.resize(at);
            FBytes += FEncoding == TXmlEncoding::Latin1 ? FText.toLatin1() : plat::toWindows1252(FText);
        }
    }
    FText.resize(0);
    if (FSink) {
        FSink(FBytes.constData(), FBytes.size());
        FBytes.resize(0);
    }
}

QByteArray TXmlWriter::Finish() {
    FText += QLatin1StringView("</") + FList + QStringLiteral(">\r\n");
    flush();
    return std::move(FBytes);
}

namespace {

template <class T>
TXmlRead readRecords(const T& Tree, typename T::Node Root, const TXmlReadOptions& O) {
    using Node = typename T::Node;
    TXmlRead r;
    int64_t maxCol = O.ColBase, maxRow = O.RowBase;
    // Row 0 as this load leaves it, over the grid's own.
    std::unordered_map<int32_t, bool> headerFilled;
    auto headerEmpty = [&](int32_t Col) {
        const auto it = headerFilled.find(Col);
        if (it != headerFilled.end()) return !it->second;
        return !O.HeaderEmpty || O.HeaderEmpty(Col);
    };
    int64_t row = 0, col = 0, level = 1;
    // False when the cell lies beyond the load limits: the whole document is refused.
    // Counted: the cell widens the column and row counts the load ends with.
    auto store = [&](QString Text, bool Counted = true, const char* Utf8 = nullptr, qsizetype Utf8Size = 0) {
        if (row < 0) row = 0;  // a first record that opens no row of its own starts at row 0
        const int64_t c = O.ColBase + col, rr = O.RowBase + row;
        if (!gridlimits::colOk(c) || !gridlimits::rowOk(rr)) return false;
        if (rr == 0) headerFilled[int32_t(c)] = Utf8 ? Utf8Size > 0 : !Text.isEmpty();
        r.Cells.push_back({int32_t(c), int32_t(rr), std::move(Text), Utf8, Utf8Size});
        if (Counted) {
            maxCol = std::max(maxCol, c);
            maxRow = std::max(maxRow, rr);
        }
        ++col;
        return true;
    };
    auto name = [&](const QString& Name) {
        if (row < 0) row = 0;
        const int64_t c = O.ColBase + col;
        if (!gridlimits::colOk(c) || !headerEmpty(int32_t(c))) return;
        r.Cells.push_back({int32_t(c), 0, Name});
        headerFilled[int32_t(c)] = !Name.isEmpty();
    };
    // Per open level, the node whose next data sibling is visited once its subtree is done.
    std::vector<Node> resume;
    int64_t records = 0;
    for (Node record = Tree.first(Root); record; record = Tree.next(record)) records += dataNode(Tree, record);
    int i = 0;
    for (Node record = Tree.first(Root); record; record = Tree.next(record)) {
        // Room for all cells once the first record shows how many a record holds: growing a large
        // list step by step moves every cell again and again. A cell takes at least four bytes of
        // the document, which bounds the guess.
        if (i == 1)
            r.Cells.reserve(size_t(std::min<int64_t>(records * int64_t(r.Cells.size()), O.DocumentBytes / 4)));
        if (!dataNode(Tree, record)) continue;
        col = 0;
        level = 1;
        if (O.LevelToRow && i == 0 && !Tree.hasAttributes(record)) row = -1;
        resume.clear();
        // Depth first in document order, into the nodes of more than one data child only.
        for (Node node = record; node;) {
            int attributes = 0;
            const bool within = Tree.eachAttribute(node, [&](std::string_view Name, std::string_view Value) {
                ++attributes;
                if (O.HeaderNames) name(fromUtf8(Name));
                return store(fromUtf8(Value));
            });
            if (!within) {
                r.OverLimits = true;
                return r;
            }
            bool attributeRow = false;
            if (O.LevelToRow && attributes > 0) {
                ++row;
                col = level;
                attributeRow = true;
            }
            // The first data child and whether there is a second: the count is needed no further.
            Node first = Tree.first(node);
            while (first && !dataNode(Tree, first)) first = Tree.next(first);
            Node second = first ? Tree.next(first) : Node();
            while (second && !dataNode(Tree, second)) second = Tree.next(second);
            bool ok = true;
            if (second) {
                if (O.LevelToRow && !attributeRow) {
                    ++row;
                    col = 0;
                }
                ++level;
                resume.push_back(node);
                node = first;
                continue;
            }
            // A record of one field opens its row as a record of several does: read as a lone text
            // cell it would go into the row before it and overwrite that row's first cell.
            if (node == record && O.LevelToRow && !attributeRow) {
                ++row;
                col = 0;
            }
            if (!first) {
                // Also text beside other elements. An empty element, such as a record that holds only
                // attributes, does not widen the counts: the cut at the end drops it again.
                ok = store(QString(), false);
            } else {
                if (O.HeaderNames && O.LoadFieldDescr && Tree.element(node)) name(fromUtf8(Tree.name(node)));
                // A lone text child is the text; anything else is gathered from the subtree.
                if (Tree.text(first)) {
                    // Kept as the document's bytes; the two quotes of an empty cell are no text.
                    const std::string_view chars = Tree.chars(first);
                    const char* v = chars.data();
                    const qsizetype size = qsizetype(chars.size());
                    const bool quotes = O.QuoteEmptyCells && size == 2 && v[0] == '"' && v[1] == '"';
                    ok = store(QString(), true, quotes ? nullptr : v, quotes ? 0 : size);
                } else {
                    QString text = textOf(Tree, node);
                    if (O.QuoteEmptyCells && text == QLatin1StringView("\"\"")) text.clear();
                    ok = store(std::move(text));
                }
            }
            if (!ok) {
                r.OverLimits = true;
                return r;
            }
            // On to the next data sibling, climbing out of finished levels; the record's own
            // siblings are the loop's.
            for (;;) {
                if (resume.empty()) {
                    node = Node();
                    break;
                }
                Node next = Tree.next(node);
                while (next && !dataNode(Tree, next)) next = Tree.next(next);
                if (next) {
                    node = next;
                    break;
                }
                node = resume.back();
                resume.pop_back();
            }
        }
        if (!O.LevelToRow) ++row;
        ++i;
    }
    r.ColCount = int32_t(maxCol + 1);
    r.RowCount = int32_t(maxRow + 1);
    return r;
}

}  // namespace

TXmlRead ReadRecords(pugi::xml_node Root, const TXmlReadOptions& Options) {
    return readRecords(PugiTree(), PugiTree::Node{Root}, Options);
}

TXmlRead ReadRecords(const plat::XmlCompactDocument& Document, const TXmlReadOptions& Options) {
    return readRecords(CompactTree{Document}, CompactTree::Node{Document.root()}, Options);
}

}  // namespace gridxml
