#include "grid/XlsxWorkbook.h"

#include "grid/OfficePackage.h"

#include <QDateTime>
#include <libxml/parser.h>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace xlsx {

namespace {

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWorksheetRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kWorksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
// Sheets are deflated at the fastest level: they are most of a workbook's bytes and compress well
// even so.
constexpr int kSheetLevel = 1;

void appendNumber(QByteArray& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, qsizetype(r.ptr - buf));
}

QByteArray escapedAttr(const QString& s) {
    QByteArray out;
    opc::appendEscaped(out, s, true);
    return out;
}

}  // namespace

QByteArray sheetXml(const workbook::SheetTexts& t) {
    QByteArray out;
    out.reserve(qsizetype(t.cells.size()) * 24 + 512);
    out += kDecl;
    out += "<worksheet xmlns=\"";
    out += kMainNs;
    out += "\" xmlns:r=\"";
    out += kRelNs;
    out += "\">";
    if (t.rows > 0 && t.cols > 0) {
        out += "<dimension ref=\"A1:";
        out += workbook::columnName(t.cols).toLatin1();
        out += QByteArray::number(t.rows);
        out += "\"/>";
    }
    out += "<sheetData>";
    std::vector<QByteArray> letters(size_t(std::max(t.cols, 0)));
    for (int c = 0; c < t.cols; ++c) letters[size_t(c)] = workbook::columnName(c + 1).toLatin1();
    const workbook::NumberText numbers;
    for (int r = 0; r < t.rows; ++r) {
        const QByteArray rowNo = QByteArray::number(r + 1);
        out += "<row r=\"";
        out += rowNo;
        out += "\">";
        for (int c = 0; c < t.cols; ++c) {
            const QString& text = t.at(r, c);
            if (text.isEmpty()) continue;
            out += "<c r=\"";
            out += letters[size_t(c)];
            out += rowNo;
            double v;
            if (numbers.isNumber(text, v)) {
                out += "\"><v>";
                appendNumber(out, v);
                out += "</v></c>";
            } else {
                out += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
                opc::appendXString(out, text);
                out += "</t></is></c>";
            }
        }
        out += "</row>";
    }
    out += "</sheetData></worksheet>";
    return out;
}

std::optional<QByteArray> newWorkbook(const QString& sheetName, const workbook::SheetTexts& texts, bool macroEnabled,
                                      QString* error) {
    plat::ZipWriter w;
    QByteArray types = kDecl;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"";
    types += macroEnabled ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
                          : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    types += "\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"";
    types += kWorksheetType;
    types += "\"/><Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";
    w.add(QStringLiteral("[Content_Types].xml"), types);
    w.add(QStringLiteral("_rels/.rels"),
          QByteArray(kDecl) +
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\"/></Relationships>");
    QByteArray book = kDecl;
    book += "<workbook xmlns=\"";
    book += kMainNs;
    book += "\" xmlns:r=\"";
    book += kRelNs;
    book += "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"";
    book += escapedAttr(sheetName);
    book += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    w.add(QStringLiteral("xl/workbook.xml"), book);
    QByteArray rels = kDecl;
    rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"";
    rels += kWorksheetRel;
    rels += "\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>";
    w.add(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    QByteArray styles = kDecl;
    styles += "<styleSheet xmlns=\"";
    styles += kMainNs;
    styles += "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
              "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
              "</styleSheet>";
    w.add(QStringLiteral("xl/styles.xml"), styles);
    w.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml(texts), kSheetLevel);
    return w.finish(error);
}

namespace {

// A part rewritten through pugixml keeps its declaration and every node it had; only the nodes we
// add are new.
bool parseForEdit(const QByteArray& bytes, pugi::xml_document& doc) {
    return doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_declaration |
                                                                        pugi::parse_ws_pcdata_single | pugi::parse_comments,
                           pugi::encoding_utf8);
}

QByteArray savedEdit(const pugi::xml_document& doc) {
    struct Sink : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
    } sink;
    doc.save(sink, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return sink.out;
}

// The prefix of an element's name with its colon ("x:" for "x:sheets"), "" for none.
std::string prefixOf(pugi::xml_node n) {
    const char* name = n.name();
    const char* l = opc::localName(name);
    return std::string(name, size_t(l - name));
}

QString workbookPart(plat::ZipReader& zip, QString* error) {
    std::vector<opc::Relationship> rels;
    if (!opc::readRelationships(zip, QString(), rels, error)) return {};
    QString part = opc::targetOfType(rels, "/officeDocument");
    if (part.isEmpty()) part = QStringLiteral("xl/workbook.xml");
    if (zip.find(part) < 0) {
        if (error) *error = QStringLiteral("The archive holds no workbook");
        return {};
    }
    return part;
}

}  // namespace

std::optional<QByteArray> putSheet(const QByteArray& bytes, const QString& sheetName, const workbook::SheetTexts& texts,
                                   QString* error) {
    plat::ZipReader zip;
    if (!zip.open(bytes, error)) return std::nullopt;
    const QString bookPart = workbookPart(zip, error);
    if (bookPart.isEmpty()) return std::nullopt;
    std::vector<opc::Relationship> rels;
    if (!opc::readRelationships(zip, bookPart, rels, error)) return std::nullopt;
    const QString relsPart = opc::relsPartOf(bookPart);

    std::optional<QByteArray> bookBytes = zip.read(bookPart, error);
    if (!bookBytes) return std::nullopt;
    pugi::xml_document book;
    if (!parseForEdit(*bookBytes, book)) {
        if (error) *error = QStringLiteral("The workbook part does not read");
        return std::nullopt;
    }
    pugi::xml_node bookRoot = book.document_element();
    pugi::xml_node sheets = opc::childNamed(bookRoot, "sheets");
    if (!sheets) {
        if (error) *error = QStringLiteral("The workbook lists no sheets");
        return std::nullopt;
    }

    // The part of the sheet of that name, when there is one.
    QString target;
    for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
        if (!opc::isNamed(s, "sheet")) continue;
        if (QString::fromUtf8(s.attribute("name").value()).compare(sheetName, Qt::CaseInsensitive) != 0) continue;
        const QString id = QString::fromUtf8(opc::attrNamed(s, "id", true).value());
        for (const opc::Relationship& r : rels)
            if (r.id == id && r.type.endsWith(QLatin1String("/worksheet"))) target = r.target;
        if (target.isEmpty()) {
            if (error) *error = QStringLiteral("Sheet %1 is no worksheet").arg(sheetName);
            return std::nullopt;
        }
        break;
    }

    QHash<QString, QByteArray> replaced;
    QSet<QString> removed;
    std::vector<std::pair<QString, QByteArray>> added;
    const QByteArray sheet = sheetXml(texts);

    // The calculation chain names formula cells by place; a spreadsheet program rebuilds it when it
    // is missing.
    QString calcChain = opc::targetOfType(rels, "/calcChain");
    std::optional<QByteArray> relsBytes = zip.read(relsPart, error);
    if (!relsBytes) return std::nullopt;
    pugi::xml_document relsDoc;
    if (!parseForEdit(*relsBytes, relsDoc)) {
        if (error) *error = QStringLiteral("The workbook relationships do not read");
        return std::nullopt;
    }
    std::optional<QByteArray> typesBytes = zip.read(QStringLiteral("[Content_Types].xml"), error);
    if (!typesBytes) return std::nullopt;
    pugi::xml_document types;
    if (!parseForEdit(*typesBytes, types)) {
        if (error) *error = QStringLiteral("The content types do not read");
        return std::nullopt;
    }
    pugi::xml_node relsRoot = relsDoc.document_element();
    pugi::xml_node typesRoot = types.document_element();
    bool relsChanged = false, typesChanged = false, bookChanged = false;

    if (!calcChain.isEmpty()) {
        for (pugi::xml_node r = relsRoot.first_child(); r;) {
            const pugi::xml_node next = r.next_sibling();
            if (opc::isNamed(r, "Relationship") && QString::fromUtf8(r.attribute("Type").value()).endsWith(u"/calcChain")) {
                relsRoot.remove_child(r);
                relsChanged = true;
            }
            r = next;
        }
        for (pugi::xml_node o = typesRoot.first_child(); o;) {
            const pugi::xml_node next = o.next_sibling();
            if (opc::isNamed(o, "Override") && QString::fromUtf8(o.attribute("PartName").value()) == u'/' + calcChain) {
                typesRoot.remove_child(o);
                typesChanged = true;
            }
            o = next;
        }
        removed.insert(calcChain);
    }

    if (!target.isEmpty()) {
        replaced.insert(target, sheet);
        // The old sheet's drawings, comments and tables belonged to cells that are gone.
        removed.insert(opc::relsPartOf(target));
    } else {
        QSet<QString> ids;
        for (const opc::Relationship& r : rels) ids.insert(r.id);
        int n = 1;
        while (ids.contains(QStringLiteral("rId%1").arg(n))) ++n;
        const QString id = QStringLiteral("rId%1").arg(n);
        const QString folder = bookPart.contains(u'/') ? bookPart.left(bookPart.lastIndexOf(u'/') + 1) : QString();
        int k = 1;
        while (zip.find(folder + QStringLiteral("worksheets/sheet%1.xml").arg(k)) >= 0) ++k;
        const QString part = folder + QStringLiteral("worksheets/sheet%1.xml").arg(k);
        unsigned sheetId = 0;
        for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling())
            if (opc::isNamed(s, "sheet")) sheetId = std::max(sheetId, s.attribute("sheetId").as_uint());
        pugi::xml_node s = sheets.append_child((prefixOf(sheets) + "sheet").c_str());
        s.append_attribute("name").set_value(sheetName.toUtf8().constData());
        s.append_attribute("sheetId").set_value(sheetId + 1);
        // The relationship namespace's prefix as the workbook declares it.
        std::string relPrefix = "r";
        for (pugi::xml_attribute a = bookRoot.first_attribute(); a; a = a.next_attribute())
            if (std::strncmp(a.name(), "xmlns:", 6) == 0 && std::strcmp(a.value(), kRelNs) == 0) relPrefix = a.name() + 6;
        if (relPrefix == "r" && !bookRoot.attribute("xmlns:r")) bookRoot.append_attribute("xmlns:r").set_value(kRelNs);
        s.append_attribute((relPrefix + ":id").c_str()).set_value(id.toUtf8().constData());
        bookChanged = true;

        pugi::xml_node rel = relsRoot.append_child((prefixOf(relsRoot) + "Relationship").c_str());
        rel.append_attribute("Id").set_value(id.toUtf8().constData());
        rel.append_attribute("Type").set_value(kWorksheetRel);
        rel.append_attribute("Target").set_value(part.mid(folder.size()).toUtf8().constData());
        relsChanged = true;

        pugi::xml_node o = typesRoot.append_child((prefixOf(typesRoot) + "Override").c_str());
        o.append_attribute("PartName").set_value(('/' + part).toUtf8().constData());
        o.append_attribute("ContentType").set_value(kWorksheetType);
        typesChanged = true;
        added.emplace_back(part, sheet);
    }
    if (bookChanged) replaced.insert(bookPart, savedEdit(book));
    if (relsChanged) replaced.insert(relsPart, savedEdit(relsDoc));
    if (typesChanged) replaced.insert(QStringLiteral("[Content_Types].xml"), savedEdit(types));

    plat::ZipWriter w;
    for (int i = 0; i < zip.count(); ++i) {
        const QString name = zip.name(i);
        if (removed.contains(name)) continue;
        const auto it = replaced.constFind(name);
        if (it != replaced.constEnd()) {
            w.add(name, *it, kSheetLevel);
            continue;
        }
        std::optional<QByteArray> data = zip.read(i, error);
        if (!data) return std::nullopt;
        w.add(name, std::move(*data));
    }
    for (auto& [name, data] : added) w.add(name, std::move(data), kSheetLevel);
    return w.finish(error);
}

// ---------------------------------------------------------------- reading

bool Reader::open(const QByteArray& bytes, QString* error, plat::ZipLimits limits) {
    info_ = {};
    sheetParts_.clear();
    shared_.clear();
    dateStyle_.clear();
    sharedLoaded_ = stylesLoaded_ = false;
    date1904_ = false;
    if (!zip_.open(bytes, error, limits)) return false;
    const QString bookPart = workbookPart(zip_, error);
    if (bookPart.isEmpty()) return false;
    std::vector<opc::Relationship> rels;
    if (!opc::readRelationships(zip_, bookPart, rels, error)) return false;
    plat::XmlDocument doc;
    if (!opc::readXml(zip_, bookPart, doc, error)) return false;
    const pugi::xml_node root = doc.root().node();
    if (!opc::isNamed(root, "workbook")) {
        if (error) *error = QStringLiteral("The workbook part holds no workbook");
        return false;
    }
    const pugi::xml_node pr = opc::childNamed(root, "workbookPr");
    const char* d1904 = pr.attribute("date1904").value();
    date1904_ = std::strcmp(d1904, "1") == 0 || std::strcmp(d1904, "true") == 0;
    int activeTab = 0;
    if (const pugi::xml_node view = opc::childNamed(opc::childNamed(root, "bookViews"), "workbookView"))
        activeTab = view.attribute("activeTab").as_int(0);
    int tab = 0;
    for (pugi::xml_node s = opc::childNamed(root, "sheets").first_child(); s; s = s.next_sibling()) {
        if (!opc::isNamed(s, "sheet")) continue;
        const QString id = QString::fromUtf8(opc::attrNamed(s, "id", true).value());
        QString part;
        for (const opc::Relationship& r : rels)
            if (r.id == id && !r.external && r.type.endsWith(QLatin1String("/worksheet"))) part = r.target;
        // Chart and dialog sheets count as tabs but are no worksheets.
        if (!part.isEmpty()) {
            if (tab == activeTab) info_.active = int(sheetParts_.size());
            info_.sheets.append(QString::fromUtf8(s.attribute("name").value()));
            sheetParts_.push_back(part);
        }
        ++tab;
    }
    sharedStringsPart_ = opc::targetOfType(rels, "/sharedStrings");
    stylesPart_ = opc::targetOfType(rels, "/styles");
    return true;
}

int Reader::findSheet(const QString& name) const {
    for (qsizetype i = 0; i < info_.sheets.size(); ++i)
        if (info_.sheets[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

namespace {

// opc::isNamed with the unprefixed name tried first: a sheet's walk asks it for every cell.
bool named(pugi::xml_node n, const char* local) {
    if (std::strcmp(n.name(), local) == 0) return n.type() == pugi::node_element;
    return opc::isNamed(n, local);
}

// The text of a string item: its own text or its runs' texts, phonetic hints left out.
QString stringItem(pugi::xml_node si) {
    // Most items are one text without escapes: read straight from the tree.
    if (const pugi::xml_node t = si.first_child(); t && !t.next_sibling() && !t.first_child() && named(t, "t")) {
        const char* v = t.value();
        if (!*v) return QString();
        if (!std::strstr(v, "_x")) return QString::fromUtf8(v);
    }
    QString out;
    for (pugi::xml_node n = si.first_child(); n; n = n.next_sibling()) {
        if (opc::isNamed(n, "t")) {
            out += opc::textOf(n);
        } else if (opc::isNamed(n, "r")) {
            out += opc::textOf(opc::childNamed(n, "t"));
        }
    }
    return opc::decodeXString(out);
}

// Whether a number format shows a date or a time: any of its date and time letters outside quoted
// text, escaped characters and bracketed colours or conditions.
bool dateFormatCode(const QString& code) {
    if (code.compare(u"General", Qt::CaseInsensitive) == 0) return false;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            if (c == u'"') quoted = false;
            continue;
        }
        if (c == u'"') quoted = true;
        else if (c == u'\\' || c == u'_' || c == u'*') ++i;
        else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            if (end < 0) return false;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (inner == u"h" || inner == u"hh" || inner == u"m" || inner == u"mm" || inner == u"s" || inner == u"ss")
                return true;
            i = end;
        } else if (QStringLiteral("dDmMyYhHsS").contains(c)) {
            return true;
        }
    }
    return false;
}

bool builtInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

double parseDouble(const char* s, bool& ok) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    double v = 0;
    const char* end = s + std::strlen(s);
    while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
    const auto r = std::from_chars(s, end, v);
    ok = r.ec == std::errc() && r.ptr == end && end > s;
    return v;
}

// "2024-05-17", "2024-05-17T13:45:00" (a trailing zone or fraction read as far as it goes) as a
// serial of the 1900 system.
bool isoDateSerial(const QString& text, double& serial) {
    const QDateTime dt = QDateTime::fromString(text.left(19), Qt::ISODate);
    QDate d;
    QTime t(0, 0);
    if (dt.isValid()) {
        d = dt.date();
        t = dt.time();
    } else {
        d = QDate::fromString(text.left(10), Qt::ISODate);
        if (!d.isValid()) return false;
    }
    serial = double(QDate(1899, 12, 30).daysTo(d)) + t.msecsSinceStartOfDay() / 86400000.0;
    return true;
}

}  // namespace

bool Reader::loadSharedStrings(QString* error) {
    if (sharedLoaded_) return true;
    sharedLoaded_ = true;
    if (sharedStringsPart_.isEmpty() || zip_.find(sharedStringsPart_) < 0) return true;
    pugi::xml_document doc;
    QByteArray storage;
    if (!opc::readLargeXml(zip_, sharedStringsPart_, doc, storage, error)) return false;
    for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling())
        if (opc::isNamed(si, "si")) shared_.push_back(stringItem(si));
    return true;
}

bool Reader::loadStyles(QString* error) {
    if (stylesLoaded_) return true;
    stylesLoaded_ = true;
    if (stylesPart_.isEmpty() || zip_.find(stylesPart_) < 0) return true;
    plat::XmlDocument doc;
    if (!opc::readXml(zip_, stylesPart_, doc, error)) return false;
    const pugi::xml_node root = doc.root().node();
    QHash<int, bool> custom;
    for (pugi::xml_node f = opc::childNamed(root, "numFmts").first_child(); f; f = f.next_sibling())
        if (opc::isNamed(f, "numFmt"))
            custom.insert(f.attribute("numFmtId").as_int(-1), dateFormatCode(QString::fromUtf8(f.attribute("formatCode").value())));
    for (pugi::xml_node xf = opc::childNamed(root, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
        if (!opc::isNamed(xf, "xf")) continue;
        const int id = xf.attribute("numFmtId").as_int(0);
        const auto it = custom.constFind(id);
        dateStyle_.push_back(it != custom.constEnd() ? *it : builtInDateFormat(id));
    }
    return true;
}

namespace {

// A worksheet part read as it inflates: libxml2's push parser decides well-formedness and hands
// each element and text to the handlers below, which keep only the cell being read. No tree and no
// whole part is ever held, so a sheet of any size the grid takes reads in the memory of its cells.
// Elements are told apart by their local name, whatever prefix a producer chose.
class SheetStream {
public:
    SheetStream(workbook::SheetData& Out, const std::vector<QString>& Shared, const std::vector<bool>& DateStyle,
                bool Date1904, int64_t PartBytes)
        : out_(Out), shared_(Shared), dateStyle_(DateStyle), date1904_(Date1904), partBytes_(PartBytes) {}

    // False, with `error`, when the part is not well-formed or a cell lies outside the sheet.
    bool run(plat::ZipEntryStream& In, const QString& Part, QString* Error) {
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &SheetStream::onStart;
        sax.endElementNs = &SheetStream::onEnd;
        sax.characters = &SheetStream::onText;
        sax.cdataBlock = &SheetStream::onText;
        sax.ignorableWhitespace = &SheetStream::onText;
        sax.serror = &SheetStream::onError;
        // The parser pulls the inflated bytes as it goes.
        struct Pull {
            plat::ZipEntryStream& in;
            QString why;
            static int read(void* Context, char* Buffer, int Length) {
                Pull& p = *static_cast<Pull*>(Context);
                const qsizetype n = p.in.read(Buffer, std::max(Length, 0));
                if (n < 0) p.why = p.in.error();
                return int(n);
            }
        } pull{In, {}};
        xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&sax, this, &Pull::read, nullptr, &pull, XML_CHAR_ENCODING_NONE);
        if (!ctxt) return fail(Error, Part, QStringLiteral("out of memory"));
        ctxt_ = ctxt;
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlParseDocument(ctxt);
        bool ok = true;
        if (!pull.why.isEmpty()) {
            why_ = pull.why;
            ok = false;
        }
        if (ok && !stopped_ && !ctxt->wellFormed) {
            const xmlError* e = xmlCtxtGetLastError(ctxt);
            why_ = e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("not well-formed");
            ok = false;
        }
        if (ok && !stopped_ && !rootSeen_) {
            why_ = QStringLiteral("no document");
            ok = false;
        }
        if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
        xmlFreeParserCtxt(ctxt);
        ctxt_ = nullptr;
        if (stopped_ || !ok) {
            if (Error) *Error = stopped_ ? why_ : Part + QStringLiteral(": ") + why_;
            return false;
        }
        return true;
    }

    bool rangeKnown() const { return rangeKnown_; }

private:
    enum Kind { Number, Shared, Inline, FormulaText, Boolean, ErrorValue, Date };

    static bool fail(QString* Error, const QString& Part, const QString& Why) {
        if (Error) *Error = Part + QStringLiteral(": ") + Why;
        return false;
    }

    // A fault of the sheet's content: the parse ends and the load fails with this text.
    void stop(const QString& Why) {
        why_ = Why;
        stopped_ = true;
        xmlStopParser(ctxt_);
    }

    static SheetStream& self(void* Ctx) { return *static_cast<SheetStream*>(Ctx); }
    static bool is(const xmlChar* Name, const char* Local) { return std::strcmp(reinterpret_cast<const char*>(Name), Local) == 0; }

    // The value of an attribute without a prefix, as libxml2 hands it (not terminated).
    static std::string_view attribute(const xmlChar** Attributes, int Count, const char* Local) {
        for (int i = 0; i < Count; ++i) {
            const xmlChar** a = Attributes + 5 * i;
            if (!a[1] && is(a[0], Local))
                return std::string_view(reinterpret_cast<const char*>(a[3]), size_t(a[4] - a[3]));
        }
        return {};
    }

    static void onStart(void* Ctx, const xmlChar* Local, const xmlChar*, const xmlChar*, int, const xmlChar**, int Count,
                        int, const xmlChar** Attributes) {
        SheetStream& s = self(Ctx);
        if (s.stopped_) return;
        const int depth = ++s.depth_;
        s.rootSeen_ = true;
        if (depth == 2) {
            if (is(Local, "sheetData")) {
                s.inData_ = true;
            } else if (is(Local, "dimension") && !s.dimensionSeen_) {
                s.dimensionSeen_ = true;
                const std::string_view ref = attribute(Attributes, Count, "ref");
                s.rangeKnown_ = workbook::parseRange(QString::fromUtf8(ref.data(), qsizetype(ref.size())), s.out_.firstCol,
                                                     s.out_.firstRow, s.out_.lastCol, s.out_.lastRow);
                s.reserve();
            }
        } else if (depth == 3 && s.inData_ && is(Local, "row")) {
            s.inRow_ = true;
            const std::string r(attribute(Attributes, Count, "r"));
            const int n = std::atoi(r.c_str());
            s.rowNo_ = n >= 1 && n <= workbook::kMaxRows ? n : s.rowNo_ + 1;
            if (s.rowNo_ > workbook::kMaxRows) return s.stop(QStringLiteral("Row beyond the sheet"));
            s.colNo_ = 0;
        } else if (depth == 4 && s.inRow_ && is(Local, "c")) {
            s.beginCell(Attributes, Count);
        } else if (depth == 5 && s.inCell_) {
            if (is(Local, "v") && !s.hasV_) {
                s.hasV_ = true;
                s.capture_ = depth;
            } else if (is(Local, "is") && !s.hasIs_) {
                s.hasIs_ = true;
                s.inIs_ = true;
            }
        } else if (s.inIs_) {
            // A string item's own text, or the first text of each of its runs; phonetic hints are
            // left out.
            if (depth == 6 && is(Local, "r")) {
                s.runText_ = false;
                s.inRun_ = true;
            } else if (is(Local, "t") && (depth == 6 || (depth == 7 && s.inRun_ && !s.runText_))) {
                if (depth == 7) s.runText_ = true;
                s.capture_ = depth;
            }
        }
    }

    static void onEnd(void* Ctx, const xmlChar* Local, const xmlChar*, const xmlChar*) {
        SheetStream& s = self(Ctx);
        if (s.stopped_) return;
        const int depth = s.depth_--;
        if (depth == s.capture_) s.capture_ = 0;
        if (depth == 2 && s.inData_ && is(Local, "sheetData")) s.inData_ = false;
        else if (depth == 3) s.inRow_ = false;
        else if (depth == 4 && s.inCell_) s.endCell();
        else if (depth == 5) s.inIs_ = false;
        else if (depth == 6) s.inRun_ = false;
    }

    static void onText(void* Ctx, const xmlChar* Chars, int Length) {
        SheetStream& s = self(Ctx);
        if (s.capture_ == 0 || s.capture_ != s.depth_ || s.stopped_) return;
        (s.hasIs_ && s.inIs_ ? s.isText_ : s.v_).append(reinterpret_cast<const char*>(Chars), size_t(Length));
    }

    static void onError(void*, xmlErrorPtr) {}

    // Room for the cells the range claims, within what the part's bytes can hold (a cell takes at
    // least 15 of them), so the list does not grow by copying.
    void reserve() {
        if (!rangeKnown_) return;
        const long long area = (long long)(out_.lastCol - out_.firstCol + 1) * (long long)(out_.lastRow - out_.firstRow + 1);
        out_.cells.reserve(size_t(std::min({area, (long long)(partBytes_ / 15), workbook::kMaxRangeCells})));
    }

    void beginCell(const xmlChar** Attributes, int Count) {
        inCell_ = true;
        hasV_ = hasIs_ = inIs_ = inRun_ = false;
        v_.clear();
        isText_.clear();
        std::string_view ref, type, style;
        for (int i = 0; i < Count; ++i) {
            const xmlChar** a = Attributes + 5 * i;
            const char* n = reinterpret_cast<const char*>(a[0]);
            if (a[1] || !n[0] || n[1]) continue;
            const std::string_view value(reinterpret_cast<const char*>(a[3]), size_t(a[4] - a[3]));
            if (n[0] == 'r') ref = value;
            else if (n[0] == 't') type = value;
            else if (n[0] == 's') style = value;
        }
        int col = 0, row = 0;
        cellRow_ = rowNo_;
        char refText[32];
        const bool refOk = !ref.empty() && ref.size() < sizeof refText;
        if (refOk) {
            std::memcpy(refText, ref.data(), ref.size());
            refText[ref.size()] = 0;
        }
        if (refOk && workbook::parseCellRef(refText, col, row)) {
            colNo_ = col;
            cellRow_ = row;
        } else if (++colNo_ > workbook::kMaxCols) {
            return stop(QStringLiteral("Column beyond the sheet"));
        }
        kind_ = Number;
        if (type.size() == 1) {
            switch (type[0]) {
            case 's': kind_ = Shared; break;
            case 'b': kind_ = Boolean; break;
            case 'e': kind_ = ErrorValue; break;
            case 'd': kind_ = Date; break;
            default: break;
            }
        } else if (type == "inlineStr") {
            kind_ = Inline;
        } else if (type == "str") {
            kind_ = FormulaText;
        }
        style_ = 0;
        if (!style.empty()) std::from_chars(style.data(), style.data() + style.size(), style_);
    }

    void endCell() {
        inCell_ = inIs_ = inRun_ = false;
        workbook::CellText cell;
        cell.col = colNo_;
        cell.row = cellRow_;
        bool ok = true;
        switch (kind_) {
        case Shared: {
            const double idx = number(ok);
            if (!ok || idx < 0 || idx >= double(shared_.size())) return stop(QStringLiteral("Shared string out of range"));
            cell.text = shared_[size_t(idx)];
            break;
        }
        case Inline: putXString(cell, isText_); break;
        case FormulaText:
            if (!hasV_) return;
            putXString(cell, v_);
            break;
        case Boolean: {
            if (!hasV_) return;
            const double b = number(ok);
            cell.text = ok && b != 0 ? QStringLiteral("True") : QStringLiteral("False");
            break;
        }
        case ErrorValue: cell.skip = true; break;
        case Date: {
            if (!hasV_) return;
            double serial;
            if (isoDateSerial(QString::fromUtf8(v_.data(), qsizetype(v_.size())).trimmed(), serial))
                cell.text = workbook::serialDateText(serial, false);
            else
                cell.skip = true;
            break;
        }
        case Number: {
            if (!hasV_) return;  // a formatted cell without a value
            const double num = number(ok);
            if (!ok) {
                cell.skip = true;
            } else {
                const bool isDate = style_ >= 0 && size_t(style_) < dateStyle_.size() && dateStyle_[size_t(style_)];
                put(cell, isDate ? workbook::serialDateText(num, date1904_) : numbers_.text(num));
            }
            break;
        }
        }
        out_.cells.push_back(std::move(cell));
    }

    // The cell's text goes after the others in the sheet's buffers.
    void put(workbook::CellText& Cell, QStringView Text) {
        std::copy_n(Text.data(), Text.size(), out_.appendText(Cell, Text.size()));
    }

    // A string's UTF-8 with its "_xHHHH_" escapes decoded; plain ASCII, the common case, is widened
    // straight into the buffer.
    void putXString(workbook::CellText& Cell, const std::string& Utf8) {
        const bool ascii = std::all_of(Utf8.begin(), Utf8.end(), [](char c) { return (unsigned char)c < 0x80; });
        if (!ascii || Utf8.find("_x") != std::string::npos)
            return put(Cell, opc::decodeXString(QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size()))));
        QChar* to = out_.appendText(Cell, qsizetype(Utf8.size()));
        for (const char c : Utf8) *to++ = QChar(char16_t(c));
    }

    double number(bool& ok) {
        v_.push_back(0);
        const double v = parseDouble(v_.data(), ok);
        v_.pop_back();
        return v;
    }

    workbook::SheetData& out_;
    const std::vector<QString>& shared_;
    const std::vector<bool>& dateStyle_;
    const bool date1904_;
    const int64_t partBytes_;
    const workbook::NumberText numbers_;
    xmlParserCtxtPtr ctxt_ = nullptr;
    QString why_;
    bool stopped_ = false, rootSeen_ = false, rangeKnown_ = false, dimensionSeen_ = false;
    int depth_ = 0, capture_ = 0;  // capture_: the depth of the element whose text is kept
    bool inData_ = false, inRow_ = false, inCell_ = false, inIs_ = false, inRun_ = false, runText_ = false;
    bool hasV_ = false, hasIs_ = false;
    int rowNo_ = 0, colNo_ = 0, cellRow_ = 0, style_ = 0;
    Kind kind_ = Number;
    std::string v_, isText_;
};

}  // namespace

bool Reader::readSheet(int index, workbook::SheetData& out, QString* error) {
    out = {};
    if (index < 0 || index >= int(sheetParts_.size())) {
        if (error) *error = QStringLiteral("No such sheet");
        return false;
    }
    if (!loadSharedStrings(error) || !loadStyles(error)) return false;
    const QString& part = sheetParts_[size_t(index)];
    const int entry = zip_.find(part);
    if (entry < 0) {
        if (error) *error = QStringLiteral("Entry %1 not found in the archive").arg(part);
        return false;
    }
    plat::ZipEntryStream in;
    QString why;
    if (!in.open(zip_, entry, &why)) {
        if (error) *error = part + QStringLiteral(": ") + why;
        return false;
    }
    SheetStream sheet(out, shared_, dateStyle_, date1904_, in.size());
    if (!sheet.run(in, part, error)) {
        out = {};
        return false;
    }
    if (!workbook::settleUsedRange(out, sheet.rangeKnown())) {
        if (error) *error = QStringLiteral("The used range is too large");
        return false;
    }
    return true;
}

}  // namespace xlsx
