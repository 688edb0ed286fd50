/*
 * Builds word-processing documents in memory, either from nothing or by putting a paragraph of
 * text and a bordered table into an existing one. Both routes take their body content from one
 * generator, which writes markup under whatever namespace prefix it is given. A new package is
 * assembled from fixed parts around that content. An existing package is opened, its main part
 * found through the package relationships and parsed into a tree, and the generated blocks are
 * copied in at the chosen place. The package is then written again with the other parts carried
 * over, and a failure on the way returns nothing.
 */
#include "grid/DocxDocument.h"

#include "grid/OfficePackage.h"
#include "platform/XmlDoc.h"
#include "platform/Zip.h"

#include <algorithm>
#include <cstring>

namespace docx {

namespace {

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Serves both for writing markup and for recognising which prefix an existing document binds to
// this namespace.
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The text width of an A4 page with the margins below, in twentieths of a point, shared by the
// columns as a new table's are.
constexpr int kTextWidth = 9072;

// One paragraph of a cell or of the text before the table: line ends (CR LF, CR or LF) start
// further paragraphs, as typed line breaks do in the word processor; tabs stay tabs.
void appendParagraphs(QByteArray& out, const QString& p, QStringView text, Align align) {
    QString plain = text.toString();
    // CR LF has to be folded before the lone CR, or each Windows line end would count as two
    // breaks. "a\r\nb\rc" becomes three paragraphs.
    plain.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n")).replace(u'\r', u'\n');
    // Splitting an empty text still yields one empty line, so at least one paragraph is always
    // written. Table cells and the insertion in appendTable rely on that.
    for (const QString& line : plain.split(u'\n')) {
        out += '<' + p.toUtf8() + "p>";
        // Left writes no property, which leaves such a paragraph to the alignment its style gives.
        if (align != Align::Left) {
            out += '<' + p.toUtf8() + "pPr><" + p.toUtf8() + "jc " + p.toUtf8() + "val=\"";
            out += align == Align::Right ? "right" : "center";
            out += "\"/></" + p.toUtf8() + "pPr>";
        }
        if (!line.isEmpty()) {
            out += '<' + p.toUtf8() + "r>";
            const QStringList pieces = line.split(u'\t');
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                // A tab stands between pieces, so "a\t\tb" gives text, tab, tab, text: the empty
                // middle piece adds no text element but its tab is kept.
                if (i > 0) out += '<' + p.toUtf8() + "tab/>";
                if (pieces[i].isEmpty()) continue;
                // Without the preserve mark a word processor may drop spaces at the start or end
                // of the piece.
                out += '<' + p.toUtf8() + "t xml:space=\"preserve\">";
                opc::appendEscaped(out, pieces[i], false);
                out += "</" + p.toUtf8() + "t>";
            }
            out += "</" + p.toUtf8() + "r>";
        }
        out += "</" + p.toUtf8() + "p>";
    }
}

// "w" becomes "w:", ready to stand before a local name; a null or empty prefix gives unprefixed
// names.
QString prefixString(const char* prefix) { return prefix && *prefix ? QString::fromUtf8(prefix) + u':' : QString(); }

}  // namespace

// The text always comes out, as one paragraph or more; without rows or columns the table is left
// out. Otherwise cells and align must each hold at least rows * cols entries, as both are indexed
// by position.
QByteArray tableXml(const Table& t, const char* prefix) {
    const QString p = prefixString(prefix);
    const QByteArray b = p.toUtf8();
    QByteArray out;
    appendParagraphs(out, p, t.text, Align::Left);
    if (t.rows <= 0 || t.cols <= 0) return out;
    // Integer division drops the remainder: 5 columns get 1814 each, 9070 of the 9072. The lower
    // bound keeps the width above zero when there are more columns than units.
    const int w = std::max(1, kTextWidth / t.cols);
    const QByteArray wText = QByteArray::number(w);
    out += "<" + b + "tbl><" + b + "tblPr><" + b + "tblW " + b + "w=\"0\" " + b + "type=\"auto\"/><" + b + "tblBorders>";
    // The sides follow the order the format's schema prescribes. Line sizes are in eighths of a
    // point, so 4 is half a point.
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += "<" + b + side + " " + b + "val=\"single\" " + b + "sz=\"4\" " + b + "space=\"0\" " + b + "color=\"auto\"/>";
    out += "</" + b + "tblBorders></" + b + "tblPr><" + b + "tblGrid>";
    for (int c = 0; c < t.cols; ++c) out += "<" + b + "gridCol " + b + "w=\"" + wText + "\"/>";
    out += "</" + b + "tblGrid>";
    for (int r = 0; r < t.rows; ++r) {
        out += "<" + b + "tr>";
        for (int c = 0; c < t.cols; ++c) {
            // Row-major: with 3 columns, row 2 and column 1 give 2 * 3 + 1 = 7. Widening before
            // the multiplication keeps large tables from overflowing int.
            const size_t i = size_t(r) * size_t(t.cols) + size_t(c);
            out += "<" + b + "tc><" + b + "tcPr><" + b + "tcW " + b + "w=\"" + wText + "\" " + b + "type=\"dxa\"/></" + b +
                   "tcPr>";
            // A cell must contain a paragraph, which even an empty text supplies.
            appendParagraphs(out, p, t.cells[i], t.align[i]);
            out += "</" + b + "tc>";
        }
        out += "</" + b + "tr>";
    }
    out += "</" + b + "tbl>";
    return out;
}

// The parts refer to each other by name: the content types list the document and settings parts,
// the package relationships lead to the document, and the document's own relationships lead to the
// settings. Renaming a part means changing each of these places.
std::optional<QByteArray> newDocument(const Table& table, QString* error) {
    plat::ZipWriter w;
    w.add(QStringLiteral("[Content_Types].xml"),
          QByteArray(kDecl) +
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/word/document.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
              "<Override PartName=\"/word/settings.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/></Types>");
    w.add(QStringLiteral("_rels/.rels"),
          QByteArray(kDecl) +
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"word/document.xml\"/></Relationships>");
    // A target is resolved against the folder of the part that owns the relationships, so
    // "settings.xml" here means word/settings.xml.
    w.add(QStringLiteral("word/_rels/document.xml.rels"),
          QByteArray(kDecl) +
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
              "Target=\"settings.xml\"/></Relationships>");
    w.add(QStringLiteral("word/settings.xml"), QByteArray(kDecl) + "<w:settings xmlns:w=\"" + kMainNs +
                                                   "\"><w:hideSpellingErrors/><w:hideGrammaticalErrors/></w:settings>");
    QByteArray doc = kDecl;
    doc += "<w:document xmlns:w=\"";
    doc += kMainNs;
    doc += "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
    doc += tableXml(table, "w");
    // The body's last block before the section properties must be a paragraph.
    if (table.rows > 0 && table.cols > 0) doc += "<w:p/>";
    // The side margins leave 11906 - 1417 - 1417 = 9072 for text, which is kTextWidth; change them
    // together.
    doc += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
           "w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
           "</w:body></w:document>";
    w.add(QStringLiteral("word/document.xml"), doc);
    return w.finish(error);
}

namespace {

// Gathers the serialised tree in memory. The writer may be called several times for one save, so
// each piece is appended.
struct Sink : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
};

// Gives the nearest enclosing element of that name, or a null node when the search reaches stop,
// which is itself not tested.
pugi::xml_node ancestorNamed(pugi::xml_node n, const char* local, pugi::xml_node stop) {
    for (pugi::xml_node a = n.parent(); a && a != stop; a = a.parent())
        if (opc::isNamed(a, local)) return a;
    return {};
}

// Returns the first matching bookmark start in document order, comparing names without case. An
// empty name or no match gives a null node, which sends the content to the end of the body.
pugi::xml_node findBookmark(pugi::xml_node body, const QString& name) {
    if (name.isEmpty()) return {};
    const QByteArray want = name.toUtf8();
    for (pugi::xml_node n = body.first_child(); n;) {
        if (opc::isNamed(n, "bookmarkStart") &&
            QString::fromUtf8(opc::attrNamed(n, "name").value()).compare(name, Qt::CaseInsensitive) == 0)
            return n;
        // Depth first, without recursion.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != body && !n.next_sibling()) n = n.parent();
        // Back at the body, or out of nodes, means the whole tree has been visited; otherwise the
        // climb ended at a node with a sibling still to visit.
        if (!n || n == body) break;
        n = n.next_sibling();
    }
    return {};
}

}  // namespace

std::optional<QByteArray> appendTable(const QByteArray& bytes, const QString& bookmark, const Table& table,
                                      QString* error) {
    plat::ZipReader zip;
    if (!zip.open(bytes, error)) return std::nullopt;
    std::vector<opc::Relationship> rels;
    if (!opc::readRelationships(zip, QString(), rels, error)) return std::nullopt;
    QString part = opc::targetOfType(rels, "/officeDocument");
    if (part.isEmpty()) part = QStringLiteral("word/document.xml");
    // Strict reading first: the edit below uses a second, lenient parse only to keep the part's
    // declaration and layout.
    plat::XmlDocument strict;
    if (!opc::readXml(zip, part, strict, error)) return std::nullopt;
    std::optional<QByteArray> docBytes = zip.read(part, error);
    if (!docBytes) return std::nullopt;
    pugi::xml_document doc;
    // By default the parser drops the declaration, comments, processing instructions and
    // whitespace-only text; these flags keep them in the tree so that saving writes them back.
    if (!doc.load_buffer(docBytes->constData(), size_t(docBytes->size()),
                         pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata | pugi::parse_comments |
                             pugi::parse_pi,
                         pugi::encoding_utf8)) {
        if (error) *error = QStringLiteral("The document part does not read");
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    pugi::xml_node body = opc::childNamed(root, "body");
    if (!opc::isNamed(root, "document") || !body) {
        if (error) *error = QStringLiteral("The document part holds no document body");
        return std::nullopt;
    }
    // The prefix the document gives the main namespace; one of our own when it has none.
    std::string prefix;
    // Only prefixed declarations on the root count. A document using the main namespace as its
    // default one leaves the prefix empty and gets an extra declaration below.
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute())
        if (std::strncmp(a.name(), "xmlns:", 6) == 0 && std::strcmp(a.value(), kMainNs) == 0) prefix = a.name() + 6;
    if (prefix.empty()) {
        // Lengthened until unused: if "w" is already bound to another namespace, "ww" is tried,
        // then "www".
        prefix = "w";
        while (root.attribute(("xmlns:" + prefix).c_str())) prefix += "w";
        root.append_attribute(("xmlns:" + prefix).c_str()).set_value(kMainNs);
    }

    // Where the content goes: after the paragraph holding the bookmark's start, else at the end.
    pugi::xml_node parent = body, after;
    if (const pugi::xml_node mark = findBookmark(body, bookmark)) {
        pugi::xml_node p = opc::isNamed(mark, "p") ? mark : ancestorNamed(mark, "p", body);
        if (!p) {
            // A start between paragraphs belongs to the paragraph that follows it.
            for (pugi::xml_node s = mark.next_sibling(); s; s = s.next_sibling())
                if (opc::isNamed(s, "p")) {
                    p = s;
                    break;
                }
        }
        if (p) {
            // The paragraph's own parent, not always the body: for a bookmark inside a table cell
            // the new blocks go into that cell.
            parent = p.parent();
            after = p;
        }
    }
    if (!after) {
        pugi::xml_node last = body.last_child();
        while (last && last.type() != pugi::node_element) last = last.previous_sibling();
        after = last;
        // Section properties must remain the body's last element, so the content goes in front of
        // them.
        if (last && opc::isNamed(last, "sectPr")) {
            after = last.previous_sibling();
            if (!after) {
                // Only the section properties: the content goes first.
                after = {};
            }
        }
    }

    // The new blocks, parsed once inside a wrapper that declares the prefix.
    const std::string p = prefix;
    // The generated blocks are several siblings, while a parsed document needs a single root. Only
    // the wrapper's children are copied, never the wrapper.
    QByteArray fragment = "<x xmlns:" + QByteArray::fromStdString(p) + "=\"" + kMainNs + "\">";
    fragment += tableXml(table, p.c_str());
    fragment += "</x>";
    pugi::xml_document blocks;
    // Whitespace that is an element's only content is kept, so a cell holding just spaces does not
    // lose them.
    if (!blocks.load_buffer(fragment.constData(), size_t(fragment.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                            pugi::encoding_utf8)) {
        if (error) *error = QStringLiteral("The table does not make a document part");
        return std::nullopt;
    }
    pugi::xml_node last;
    pugi::xml_node where = after;
    for (pugi::xml_node b = blocks.document_element().first_child(); b; b = b.next_sibling()) {
        // Each block goes after the one just placed, which keeps their order. Prepending can
        // happen only for the first block, when there is no node to follow.
        last = where ? parent.insert_copy_after(b, where) : parent.prepend_copy(b);
        where = last;
    }
    // A table must be followed by a paragraph (cells and the body end with one).
    if (table.rows > 0 && table.cols > 0) {
        pugi::xml_node next = last.next_sibling();
        while (next && next.type() != pugi::node_element) next = next.next_sibling();
        // An empty paragraph is added when the table would otherwise be followed by section
        // properties, another table or nothing at all.
        if (!next || !opc::isNamed(next, "p")) parent.insert_child_after((p + ":p").c_str(), last);
    }

    Sink sink;
    // Raw output adds no indentation to the text. The flag only stops a default declaration from
    // being generated; one parsed from the part is a node of the tree and is still written.
    doc.save(sink, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    plat::ZipWriter w;
    for (int i = 0; i < zip.count(); ++i) {
        const QString name = zip.name(i);
        if (name == part) {
            w.add(name, sink.out);
            continue;
        }
        std::optional<QByteArray> data = zip.read(i, error);
        // One part that cannot be read fails the whole call, so no package comes back with a part
        // missing.
        if (!data) return std::nullopt;
        w.add(name, std::move(*data));
    }
    return w.finish(error);
}

}  // namespace docx
