#include "grid/XlsxWorkbook.h"

#include "grid/NumberFormats.h"
#include "grid/OfficePackage.h"
#include "platform/LibXml.h"

#include <QDateTime>
#include <libxml/parser.h>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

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

double parseDouble(std::string_view text, bool& ok) {
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')) ++s;
    double v = 0;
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
    for (pugi::xml_node f = opc::childNamed(root, "numFmts").first_child(); f; f = f.next_sibling()) {
        if (!opc::isNamed(f, "numFmt")) continue;
        const QString code = QString::fromUtf8(f.attribute("formatCode").value());
        const std::u16string_view view(reinterpret_cast<const char16_t*>(code.utf16()), size_t(code.size()));
        custom.insert(f.attribute("numFmtId").as_int(-1), numfmt::dateCode(view));
    }
    for (pugi::xml_node xf = opc::childNamed(root, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
        if (!opc::isNamed(xf, "xf")) continue;
        const int id = xf.attribute("numFmtId").as_int(0);
        const auto it = custom.constFind(id);
        dateStyle_.push_back(it != custom.constEnd() ? *it : numfmt::builtInDate(id));
    }
    return true;
}

namespace {

// A worksheet part read as it inflates: libxml2's push parser decides well-formedness and hands
// each element and text to the handlers below, which keep only the cell being read. No tree and no
// whole part is ever held, so a sheet of any size the grid takes reads in the memory of its cells.
// Elements are told apart by their local name, whatever prefix a producer chose.
// Where a worksheet part's bytes come from, in pieces: 0 at its end, -1 on a fault (why()).
class SheetSource {
public:
    virtual ~SheetSource() = default;
    virtual qsizetype read(char* Buffer, qsizetype Max) = 0;
    virtual QString why() const = 0;
    // The part's inflated size as its archive states it.
    virtual int64_t size() const = 0;
};

class FastSheet;

class SheetStream {
    friend class FastSheet;

public:
    SheetStream(workbook::SheetData& Out, const std::vector<QString>& Shared, const std::vector<bool>& DateStyle,
                bool Date1904, int64_t PartBytes)
        : out_(Out), shared_(Shared), dateStyle_(DateStyle), date1904_(Date1904), partBytes_(PartBytes) {}

    // False, with `error`, when the part is not well-formed or a cell lies outside the sheet.
    bool run(SheetSource& In, const QString& Part, QString* Error) {
        QString unavailable;
        if (!plat::libXml(&unavailable)) return fail(Error, Part, unavailable);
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
            SheetSource& in;
            QString why;
            static int read(void* Context, char* Buffer, int Length) {
                Pull& p = *static_cast<Pull*>(Context);
                const qsizetype n = p.in.read(Buffer, std::max(Length, 0));
                if (n < 0) p.why = p.in.why();
                return int(n);
            }
        } pull{In, {}};
        xmlParserCtxtPtr ctxt =
            plat::lx().xmlCreateIOParserCtxt(&sax, this, &Pull::read, nullptr, &pull, XML_CHAR_ENCODING_NONE);
        if (!ctxt) return fail(Error, Part, QStringLiteral("out of memory"));
        ctxt_ = ctxt;
        plat::lx().xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        plat::lx().xmlParseDocument(ctxt);
        bool ok = true;
        if (!pull.why.isEmpty()) {
            why_ = pull.why;
            ok = false;
        }
        if (ok && !stopped_ && !ctxt->wellFormed) {
            const xmlError* e = plat::lx().xmlCtxtGetLastError(ctxt);
            why_ = e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("not well-formed");
            ok = false;
        }
        if (ok && !stopped_ && !rootSeen_) {
            why_ = QStringLiteral("no document");
            ok = false;
        }
        if (ctxt->myDoc) plat::lx().xmlFreeDoc(ctxt->myDoc);
        plat::lx().xmlFreeParserCtxt(ctxt);
        ctxt_ = nullptr;
        if (stopped_ || !ok) {
            if (Error) *Error = stopped_ ? why_ : Part + QStringLiteral(": ") + why_;
            return false;
        }
        return true;
    }

    bool rangeKnown() const { return rangeKnown_; }
    bool stopped() const { return stopped_; }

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
        if (ctxt_) plat::lx().xmlStopParser(ctxt_);
    }

    static SheetStream& self(void* Ctx) { return *static_cast<SheetStream*>(Ctx); }
    static bool is(const xmlChar* Name, const char* Local) {
        // The names are short: compared in place rather than through a library call.
        while (*Local && *Name == xmlChar(*Local)) ++Name, ++Local;
        return *Name == xmlChar(*Local);
    }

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
            const int n = rowNumber(attribute(Attributes, Count, "r"));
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
        else if (depth == 4 && s.inCell_) s.endCell(s.v_, s.isText_);
        else if (depth == 5) s.inIs_ = false;
        else if (depth == 6) s.inRun_ = false;
    }

    static void onText(void* Ctx, const xmlChar* Chars, int Length) {
        SheetStream& s = self(Ctx);
        if (s.capture_ == 0 || s.capture_ != s.depth_ || s.stopped_) return;
        (s.hasIs_ && s.inIs_ ? s.isText_ : s.v_).append(reinterpret_cast<const char*>(Chars), size_t(Length));
    }

    static void onError(void*, xmlErrorPtr) {}

    // A row's number as atoi reads it; plain digits, the common case, without a copy.
    static int rowNumber(std::string_view R) {
        if (!R.empty() && R.size() <= 7 &&
            std::all_of(R.begin(), R.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int n = 0;
            for (const char c : R) n = n * 10 + (c - '0');
            return n;
        }
        return std::atoi(std::string(R).c_str());
    }

    // Room for the cells the range claims, within what the part's bytes can hold (a cell takes at
    // least 15 of them), so the list does not grow by copying.
    void reserve() {
        if (!rangeKnown_) return;
        const long long area = (long long)(out_.lastCol - out_.firstCol + 1) * (long long)(out_.lastRow - out_.firstRow + 1);
        out_.cells.reserve(size_t(std::min({area, (long long)(partBytes_ / 15), workbook::kMaxRangeCells})));
    }

    void beginCell(const xmlChar** Attributes, int Count) {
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
        beginCell(ref, type, style);
    }

    // The reference most cells have ("B12": capital letters, then digits without a leading zero)
    // read in place; false for any other, which workbook::parseCellRef then reads.
    static bool quickRef(std::string_view Ref, int& Col, int& Row) {
        const size_t n = Ref.size();
        size_t i = 0;
        int c = 0;
        while (i < n && i < 3 && Ref[i] >= 'A' && Ref[i] <= 'Z') c = c * 26 + (Ref[i++] - 'A' + 1);
        const size_t letters = i;
        if (letters == 0 || i >= n || Ref[i] < '1' || Ref[i] > '9') return false;
        int r = 0;
        while (i < n && i - letters < 7 && Ref[i] >= '0' && Ref[i] <= '9') r = r * 10 + (Ref[i++] - '0');
        if (i != n || c > workbook::kMaxCols || r > workbook::kMaxRows) return false;
        Col = c;
        Row = r;
        return true;
    }

    // A cell element opens with these attribute values ("" for one it lacks).
    void beginCell(std::string_view ref, std::string_view type, std::string_view style) {
        inCell_ = true;
        hasV_ = hasIs_ = inIs_ = inRun_ = false;
        v_.clear();
        isText_.clear();
        int col = 0, row = 0;
        cellRow_ = rowNo_;
        if (!ref.empty() && (quickRef(ref, col, row) || workbook::parseCellRef(ref, col, row))) {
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

    // The cell ends with this value's and inline string's text (as they stand in the part).
    void endCell(std::string_view V, std::string_view IsText) {
        inCell_ = inIs_ = inRun_ = false;
        workbook::CellText cell;
        cell.col = colNo_;
        cell.row = cellRow_;
        bool ok = true;
        switch (kind_) {
        case Shared: {
            const double idx = parseDouble(V, ok);
            if (!ok || idx < 0 || idx >= double(shared_.size())) return stop(QStringLiteral("Shared string out of range"));
            // Each shared string the sheet uses goes into the buffers once; its cells point at it.
            if (sharedAt_.empty()) sharedAt_.resize(shared_.size());
            SharedAt& at = sharedAt_[size_t(idx)];
            if (at.block < 0) {
                workbook::CellText kept;
                out_.setText(kept, shared_[size_t(idx)]);
                at = {kept.block, kept.at, kept.size};
            }
            cell.block = at.block;
            cell.at = at.at;
            cell.size = at.size;
            break;
        }
        case Inline: putXString(cell, IsText); break;
        case FormulaText:
            if (!hasV_) return;
            putXString(cell, V);
            break;
        case Boolean: {
            if (!hasV_) return;
            const double b = parseDouble(V, ok);
            put(cell, ok && b != 0 ? u"True" : u"False");
            break;
        }
        case ErrorValue: cell.skip = true; break;
        case Date: {
            if (!hasV_) return;
            double serial;
            if (isoDateSerial(QString::fromUtf8(V.data(), qsizetype(V.size())).trimmed(), serial))
                put(cell, workbook::serialDateText(serial, false));
            else
                cell.skip = true;
            break;
        }
        case Number: {
            if (!hasV_) return;  // a formatted cell without a value
            const bool isDate = style_ >= 0 && size_t(style_) < dateStyle_.size() && dateStyle_[size_t(style_)];
            if (!isDate) {
                QChar text[64];
                const int n = numbers_.plainText(V, text);
                if (n >= 0) {
                    put(cell, QStringView(text, n));
                    break;
                }
            }
            const double num = parseDouble(V, ok);
            if (!ok) {
                cell.skip = true;
            } else {
                QChar text[64];
                const int n = isDate ? -1 : numbers_.shortText(num, text);
                if (n >= 0) put(cell, QStringView(text, n));
                else put(cell, isDate ? workbook::serialDateText(num, date1904_) : numbers_.text(num));
            }
            break;
        }
        }
        out_.cells.push_back(std::move(cell));
    }

public:
    enum Content { NoContent, Value, InlineText };
    // A whole cell at once, as the handlers above take <c ...></c> or <c .../> (NoContent),
    // <c ...><v>Text</v></c> (Value) or <c ...><is><t>Text</t></is></c> (InlineText), Text
    // holding no reference: the scanner's short way for the shapes most cells come in. Inside a
    // row only.
    void wholeCell(std::string_view Ref, std::string_view Type, std::string_view Style, Content What,
                   std::string_view Text) {
        beginCell(Ref, Type, Style);
        if (stopped_) return;
        hasV_ = What == Value;
        hasIs_ = What == InlineText;
        endCell(hasV_ ? Text : std::string_view(), hasIs_ ? Text : std::string_view());
    }
    // Whether a cell element opening now would be read as one (depth: the elements open).
    bool inRow() const { return inRow_ && depth_ == 3 && !stopped_; }

private:
    // The cell's text goes after the others in the sheet's buffers.
    void put(workbook::CellText& Cell, QStringView Text) {
        out_.setText(Cell, Text);
    }

    // A string's UTF-8 with its "_xHHHH_" escapes decoded; plain ASCII, the common case, is widened
    // straight into the buffer.
    void putXString(workbook::CellText& Cell, std::string_view Utf8) {
        const bool ascii = std::all_of(Utf8.begin(), Utf8.end(), [](char c) { return (unsigned char)c < 0x80; });
        if (!ascii || Utf8.find("_x") != std::string_view::npos)
            return put(Cell, opc::decodeXString(QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size()))));
        QChar* to = out_.appendText(Cell, qsizetype(Utf8.size()));
        for (const char c : Utf8) *to++ = QChar(char16_t(c));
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
    struct SharedAt {
        int block = -1, at = 0, size = 0;  // block -1: not put yet
    };
    std::vector<SharedAt> sharedAt_;  // per shared string
};

// A strict scanner for the plain XML worksheets are written in: elements, attributes, character
// data, the five predefined entities and character references, in UTF-8, with one root. It hands
// the same elements, attributes and texts to SheetStream's handlers as libxml2 would. It decides
// only what it is sure of: a part it takes is well-formed and reads as libxml2 reads it; anything
// else (a declaration or name it does not know, comments, processing instructions, CDATA, a
// document type, a carriage return, a fault of any kind, the end of the bytes too early) makes it
// give up, and libxml2 reads the part again from its start and decides.
class FastSheet {
public:
    FastSheet(SheetStream& Handlers, SheetSource& In) : h_(Handlers), in_(In) {}

    // True when the whole part was read and taken.
    bool run() {
        buf_.resize(size_t(1) << 16);
        Result r = More;
        while ((r = declaration()) == More)
            if (!fill()) return false;
        if (r == Out) return false;
        for (;;) {
            if (p_ == n_) {
                if (eof_) break;
                if (!fill()) return false;
                continue;
            }
            r = buf_[p_] == '<' ? tag() : text();
            if (r == Out || h_.stopped_) return false;
            if (r == More && !fill()) return false;
        }
        return rootDone_ && depth_ == 0;
    }

private:
    enum Result { Done, More, Out };
    static constexpr size_t kMaxToken = size_t(4) << 20;  // a token outgrowing this is left to libxml2
    static constexpr size_t kMaxName = 200;
    static constexpr size_t kMaxDepth = 200;  // libxml2 refuses at 256

    // Keeps the unread bytes, moved to the front, and reads more after them. False at the end of
    // the bytes (a token left unfinished), on a fault, or for a token larger than the scanner takes.
    bool fill() {
        if (eof_) return false;
        std::memmove(buf_.data(), buf_.data() + p_, n_ - p_);
        n_ -= p_;
        p_ = 0;
        if (n_ == buf_.size()) {
            if (buf_.size() >= kMaxToken) return false;
            buf_.resize(buf_.size() * 2);
        }
        const qsizetype got = in_.read(buf_.data() + n_, qsizetype(buf_.size() - n_));
        if (got < 0) return false;
        if (got == 0) eof_ = true;
        n_ += size_t(got);
        return true;
    }

    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
    // The first c in [b, e), or nullptr: most runs are short, so the first bytes are looked at in
    // place before the library's search takes over.
    static const char* find(const char* b, const char* e, char c) {
        for (const char* stop = std::min(e, b + 32); b < stop; ++b)
            if (*b == c) return b;
        return b < e ? static_cast<const char*>(std::memchr(b, c, size_t(e - b))) : nullptr;
    }
    static bool nameStart(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? true : c == '_'; }
    static bool nameChar(unsigned char c) {
        return nameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    }

    // The length of a valid UTF-8 sequence of an XML character at s (within e), 0 for none.
    static int utf8Char(const unsigned char* s, const unsigned char* e) {
        const unsigned char c = s[0];
        auto cont = [&](int i) { return s + i < e && (s[i] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(1) || !cont(2)) return 0;
            const unsigned v = (unsigned(c & 0x0F) << 12) | (unsigned(s[1] & 0x3F) << 6) | unsigned(s[2] & 0x3F);
            if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) return 0;
            return 3;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return 0;
            const unsigned v = (unsigned(c & 0x07) << 18) | (unsigned(s[1] & 0x3F) << 12) |
                               (unsigned(s[2] & 0x3F) << 6) | unsigned(s[3] & 0x3F);
            return v >= 0x10000 && v <= 0x10FFFF ? 4 : 0;
        }
        return 0;
    }

    static void appendUtf8(std::string& out, unsigned v) {
        if (v < 0x80) {
            out += char(v);
        } else if (v < 0x800) {
            out += char(0xC0 | (v >> 6));
            out += char(0x80 | (v & 0x3F));
        } else if (v < 0x10000) {
            out += char(0xE0 | (v >> 12));
            out += char(0x80 | ((v >> 6) & 0x3F));
            out += char(0x80 | (v & 0x3F));
        } else {
            out += char(0xF0 | (v >> 18));
            out += char(0x80 | ((v >> 12) & 0x3F));
            out += char(0x80 | ((v >> 6) & 0x3F));
            out += char(0x80 | (v & 0x3F));
        }
    }

    // The declaration, when the part has one: version 1.0, UTF-8, standalone or not.
    Result declaration() {
        const char* b = buf_.data();
        if (n_ < 6 && !eof_) return More;
        if (n_ < 6 || std::memcmp(b, "<?xml", 5) != 0) {
            // None: the root or white space comes first; a byte-order mark is left to libxml2.
            return n_ > 0 && (unsigned char)b[0] >= 0x80 ? Out : Done;
        }
        if (!space(b[5])) return Out;
        const char* end = static_cast<const char*>(std::memchr(b, '>', n_));
        if (!end) return eof_ || n_ > 512 ? Out : More;
        std::string_view d(b + 5, size_t(end + 1 - (b + 5)));
        auto skip = [&] {
            size_t k = 0;
            while (k < d.size() && space(d[k])) ++k;
            d.remove_prefix(k);
            return k > 0;
        };
        // S name S? = S? quoted value, the value one of `values`.
        auto pseudo = [&](std::string_view name, std::initializer_list<std::string_view> values) {
            const std::string_view before = d;
            if (!skip() || d.substr(0, name.size()) != name) {
                d = before;
                return false;
            }
            d.remove_prefix(name.size());
            skip();
            if (d.empty() || d[0] != '=') return d = before, false;
            d.remove_prefix(1);
            skip();
            if (d.empty() || (d[0] != '"' && d[0] != '\'')) return d = before, false;
            const char q = d[0];
            const size_t close = d.find(q, 1);
            if (close == std::string_view::npos) return d = before, false;
            std::string value(d.substr(1, close - 1));
            if (name == "encoding")
                for (char& c : value) c = char(std::toupper((unsigned char)c));
            if (std::find(values.begin(), values.end(), value) == values.end()) return d = before, false;
            d.remove_prefix(close + 1);
            return true;
        };
        if (!pseudo("version", {"1.0"})) return Out;
        pseudo("encoding", {"UTF-8"});
        pseudo("standalone", {"yes", "no"});
        skip();
        if (d != "?>") return Out;
        p_ = size_t(end + 1 - b);
        return Done;
    }

    // Character data up to the next tag, checked and decoded, handed over in one piece.
    Result text() {
        const char* b = buf_.data() + p_;
        const char* lt = find(b, buf_.data() + n_, '<');
        if (!lt && !eof_) return More;
        const char* e = lt ? lt : buf_.data() + n_;
        if (depth_ == 0) {
            // Outside the root only white space.
            for (const char* q = b; q < e; ++q)
                if (!space(*q)) return Out;
            p_ = size_t(e - buf_.data());
            return Done;
        }
        text_.clear();
        bool referenced = false;
        const char* run = b;  // bytes taken as they are, from run to q
        for (const char* q = b; q < e;) {
            const unsigned char c = (unsigned char)*q;
            if (c >= 0x20 && c < 0x80) {
                if (c == '&') {
                    referenced = true;
                    text_.append(run, size_t(q - run));
                    const char* semi = static_cast<const char*>(std::memchr(q, ';', size_t(std::min<ptrdiff_t>(e - q, 12))));
                    if (!semi) return Out;
                    if (!reference(std::string_view(q + 1, size_t(semi - q - 1)))) return Out;
                    q = run = semi + 1;
                    continue;
                }
                if (c == '>' && q - b >= 2 && q[-1] == ']' && q[-2] == ']') return Out;
                ++q;
            } else if (c == '\t' || c == '\n') {
                ++q;
            } else if (c >= 0x80) {
                const int k = utf8Char(reinterpret_cast<const unsigned char*>(q), reinterpret_cast<const unsigned char*>(e));
                if (!k) return Out;
                q += k;
            } else {
                return Out;  // a control character, or a carriage return that libxml2 normalizes
            }
        }
        if (referenced) {
            text_.append(run, size_t(e - run));
            SheetStream::onText(&h_, reinterpret_cast<const xmlChar*>(text_.data()), int(text_.size()));
        } else if (e > b) {
            SheetStream::onText(&h_, reinterpret_cast<const xmlChar*>(b), int(e - b));
        }
        p_ = size_t(e - buf_.data());
        return Done;
    }

    // An entity or character reference's name (between & and ;), its character appended.
    bool reference(std::string_view r) {
        if (r == "lt") text_ += '<';
        else if (r == "gt") text_ += '>';
        else if (r == "amp") text_ += '&';
        else if (r == "quot") text_ += '"';
        else if (r == "apos") text_ += '\'';
        else {
            if (r.size() < 2 || r[0] != '#') return false;
            const bool hex = r[1] == 'x';
            const std::string_view digits = r.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 7) return false;
            unsigned v = 0;
            for (const char c : digits) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
                else return false;
                v = v * (hex ? 16 : 10) + unsigned(d);
            }
            const bool ok = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
                            (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
            if (!ok) return false;
            appendUtf8(text_, v);
        }
        return true;
    }

    // A name from q: ASCII name characters, the first a letter or "_". Its end, or nullptr when the
    // bytes end first (more is needed) or it is longer than the scanner takes; `bad` for no name.
    const char* name(const char* q, bool& bad, bool* colon = nullptr) const {
        const char* e = buf_.data() + n_;
        bad = q < e && !nameStart((unsigned char)*q);
        if (bad) return nullptr;
        const char* s = q;
        bool sawColon = false;
        while (q < e && nameChar((unsigned char)*q)) sawColon |= *q++ == ':';
        if (colon) *colon = sawColon;
        if (size_t(q - s) > kMaxName) {
            bad = true;
            return nullptr;
        }
        return q < e ? q : nullptr;
    }

    Result tag() {
        const char* b = buf_.data() + p_;
        const char* e = buf_.data() + n_;
        if (e - b < 2) return eof_ ? Out : More;
        if (b[1] == '/') return endTag(b, e);
        if (b[1] == '!' || b[1] == '?' || rootDone_) return Out;
        if (b[1] == 'c' && depth_ == 3 && h_.inRow()) {
            const Result r = wholeCell(b, e);
            if (r != Out) return r;  // else read tag by tag, which decides
        }
        bool bad = false;
        const char* q = b + 1;
        bool colon = false;
        const char* nameEnd = name(q, bad, &colon);
        if (bad) return Out;
        if (!nameEnd) return More;
        const std::string_view element(q, size_t(nameEnd - q));
        if (colon) return Out;
        q = nameEnd;
        // The attributes: names and values as they stand in the buffer.
        size_t attrCount = 0;
        bool empty = false;
        for (;;) {
            const char* s = q;
            while (q < e && space(*q)) ++q;
            if (q >= e) return More;
            if (*q == '>') break;
            if (*q == '/') {
                if (q + 1 >= e) return More;
                if (q[1] != '>') return Out;
                empty = true;
                ++q;
                break;
            }
            if (q == s) return Out;  // attributes are set apart by white space
            const char* an = q;
            const char* anEnd = name(q, bad, &colon);
            if (bad) return Out;
            if (!anEnd) return More;
            q = anEnd;
            while (q < e && space(*q)) ++q;
            if (q >= e) return More;
            if (*q != '=') return Out;
            ++q;
            while (q < e && space(*q)) ++q;
            if (q >= e) return More;
            if (*q != '"' && *q != '\'') return Out;
            const char* v = q + 1;
            const char* close = find(v, e, *q);
            if (!close) return More;
            for (const char* c = v; c < close;) {
                const unsigned char ch = (unsigned char)*c;
                if (ch >= 0x80) {
                    const int k = utf8Char(reinterpret_cast<const unsigned char*>(c), reinterpret_cast<const unsigned char*>(close));
                    if (!k) return Out;
                    c += k;
                } else if (ch < 0x20 || ch == '<' || ch == '&') {
                    return Out;  // white space libxml2 normalizes, references, or a fault
                } else {
                    ++c;
                }
            }
            const std::string_view an2(an, size_t(anEnd - an));
            for (size_t i = 0; i < attrCount; ++i)
                if (same(attrs_[i].name, an2)) return Out;
            if (attrCount == kMaxAttrs) return Out;
            attrs_[attrCount++] = {an2, std::string_view(v, size_t(close - v)), colon};
            q = close + 1;
        }
        // What the names declare: namespaces and xml:space are no attributes for the handlers;
        // any other prefix is left to libxml2.
        const std::span<const Attr> attrs(attrs_, attrCount);
        for (const Attr& a : attrs) {
            if (!a.colon) {
                if (a.name.size() == 5 && a.name == "xmlns" && (a.value == kXmlNs || a.value == kXmlnsNs)) return Out;
                continue;
            }
            const size_t colonAt = a.name.find(':');
            if (a.name.substr(0, colonAt) == "xmlns") {
                const std::string_view prefix = a.name.substr(colonAt + 1);
                if (prefix.empty() || prefix.find(':') != std::string_view::npos || prefix == "xml" || prefix == "xmlns" ||
                    a.value.empty() || a.value == kXmlNs || a.value == kXmlnsNs)
                    return Out;
            } else if (a.name == "xml:space") {
                if (a.value != "preserve" && a.value != "default") return Out;
            } else {
                return Out;
            }
        }
        if (depth_ >= kMaxDepth) return Out;
        // The handlers' arguments as libxml2 gives them: terminated names, values by start and end.
        // The tag is read: the byte after each attribute's name (white space or "=") becomes its end.
        size_t argc = 0;
        for (const Attr& a : attrs) {
            if (a.colon || (a.name.size() == 5 && a.name == "xmlns")) continue;
            const xmlChar** arg = argv_ + 5 * argc++;
            const_cast<char&>(a.name.data()[a.name.size()]) = '\0';
            arg[0] = reinterpret_cast<const xmlChar*>(a.name.data());
            arg[1] = arg[2] = nullptr;
            arg[3] = reinterpret_cast<const xmlChar*>(a.value.data());
            arg[4] = reinterpret_cast<const xmlChar*>(a.value.data() + a.value.size());
        }
        if (names_.size() == depth_) names_.emplace_back();
        std::string& open = names_[depth_++];
        open.assign(element);
        const xmlChar* local = reinterpret_cast<const xmlChar*>(open.c_str());
        p_ = size_t(q + 1 - buf_.data());
        SheetStream::onStart(&h_, local, nullptr, nullptr, 0, nullptr, int(argc), 0, argv_);
        if (empty) {
            SheetStream::onEnd(&h_, local, nullptr, nullptr);
            if (--depth_ == 0) rootDone_ = true;
        }
        return Done;
    }

    // A cell in one of the shapes most cells come in, from its "<c" to its "</c>", handed over
    // whole: attributes r, s and t only, their values printable ASCII without references; a value
    // or an inline string's one text, no references, no carriage return. Out for anything else
    // (the cell is then read tag by tag, which takes or gives up the same bytes), More when the
    // cell may go on beyond the bytes read so far.
    Result wholeCell(const char* b, const char* e) {
        // A cell longer than this is read tag by tag rather than waited for.
        constexpr ptrdiff_t kLongest = ptrdiff_t(1) << 16;
        const Result more = !eof_ && e - b < kLongest ? More : Out;
        // 1 when the bytes at q start with `lit`, 0 when not, -1 when they end before telling.
        auto starts = [&]<size_t N>(const char* q, const char(&lit)[N]) {
            constexpr size_t n = N - 1;
            if (size_t(e - q) >= n) return std::memcmp(q, lit, n) == 0 ? 1 : 0;
            return std::memcmp(q, lit, size_t(e - q)) == 0 ? -1 : 0;
        };
        std::string_view values[3];  // r, s, t
        bool seen[3] = {};
        const char* q = b + 2;
        for (;;) {
            const char* s = q;
            while (q < e && space(*q)) ++q;
            if (q >= e) return more;
            if (*q == '>' || *q == '/') break;
            if (q == s) return Out;
            if (e - q < 3) return more;
            const int k = *q == 'r' ? 0 : *q == 's' ? 1 : *q == 't' ? 2 : -1;
            if (k < 0 || seen[k] || q[1] != '=' || (q[2] != '"' && q[2] != '\'')) return Out;
            seen[k] = true;
            const char quote = q[2];
            const char* v = q + 3;
            const char* c = v;
            for (; c < e && *c != quote; ++c)
                if ((unsigned char)*c < 0x20 || (unsigned char)*c >= 0x80 || *c == '<' || *c == '&') return Out;
            if (c >= e) return more;
            values[k] = std::string_view(v, size_t(c - v));
            q = c + 1;
        }
        SheetStream::Content what = SheetStream::NoContent;
        const char* text = nullptr;
        const char* textEnd = nullptr;
        if (*q == '/') {
            if (q + 1 >= e) return more;
            if (q[1] != '>') return Out;
            q += 2;
        } else {
            ++q;
            int m;
            if ((m = starts(q, "</c>")) != 0) {
                if (m < 0) return more;
                q += 4;
            } else if ((m = starts(q, "<v>")) != 0) {
                if (m < 0) return more;
                what = SheetStream::Value;
                q += 3;
            } else if ((m = starts(q, "<is><t")) != 0) {
                if (m < 0) return more;
                q += 6;
                constexpr char preserve[] = " xml:space=\"preserve\">";
                if ((m = starts(q, ">")) == 0 && (m = starts(q, preserve)) == 0) return Out;
                if (m < 0) return more;
                q += *q == '>' ? 1 : sizeof preserve - 1;
                what = SheetStream::InlineText;
            } else {
                return Out;
            }
            if (what != SheetStream::NoContent) {
                text = q;
                while (q < e && *q != '<') {
                    const unsigned char c = (unsigned char)*q;
                    if (c >= 0x20 && c < 0x80) {
                        if (c == '&' || (c == '>' && q - text >= 2 && q[-1] == ']' && q[-2] == ']')) return Out;
                        ++q;
                    } else if (c == '\t' || c == '\n') {
                        ++q;
                    } else if (c >= 0x80) {
                        const int k = utf8Char(reinterpret_cast<const unsigned char*>(q),
                                               reinterpret_cast<const unsigned char*>(e));
                        if (!k) return e - q < 4 ? more : Out;
                        q += k;
                    } else {
                        return Out;
                    }
                }
                if (q >= e) return more;
                textEnd = q;
                constexpr char closeValue[] = "</v></c>", closeText[] = "</t></is></c>";
                const bool value = what == SheetStream::Value;
                if ((m = value ? starts(q, closeValue) : starts(q, closeText)) == 0) return Out;
                if (m < 0) return more;
                q += value ? sizeof closeValue - 1 : sizeof closeText - 1;
            }
        }
        p_ = size_t(q - buf_.data());
        h_.wholeCell(values[0], values[2], values[1], what,
                     text ? std::string_view(text, size_t(textEnd - text)) : std::string_view());
        return Done;
    }

    Result endTag(const char* b, const char* e) {
        if (depth_ == 0) return Out;
        bool bad = false;
        const char* q = b + 2;
        const char* nameEnd = name(q, bad);
        if (bad) return Out;
        if (!nameEnd) return More;
        const std::string& open = names_[depth_ - 1];
        if (!same(std::string_view(q, size_t(nameEnd - q)), open)) return Out;
        q = nameEnd;
        while (q < e && space(*q)) ++q;
        if (q >= e) return More;
        if (*q != '>') return Out;
        p_ = size_t(q + 1 - buf_.data());
        SheetStream::onEnd(&h_, reinterpret_cast<const xmlChar*>(open.c_str()), nullptr, nullptr);
        if (--depth_ == 0) rootDone_ = true;
        return Done;
    }

    static constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
    static constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";

    struct Attr {
        std::string_view name, value;
        bool colon;  // in the name
    };

    // Short names compared in place.
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    SheetStream& h_;
    SheetSource& in_;
    std::vector<char> buf_;
    size_t n_ = 0, p_ = 0;  // bytes in the buffer, the first one not read
    bool eof_ = false, rootDone_ = false;
    std::vector<std::string> names_;  // the open elements' names, the first depth_ of them
    size_t depth_ = 0;
    static constexpr size_t kMaxAttrs = 16;
    Attr attrs_[kMaxAttrs];
    std::string text_;
    const xmlChar* argv_[5 * kMaxAttrs];
};

class ZipSource : public SheetSource {
public:
    explicit ZipSource(plat::ZipEntryStream& In) : in_(In) {}
    qsizetype read(char* Buffer, qsizetype Max) override { return in_.read(Buffer, Max); }
    QString why() const override { return in_.error(); }
    int64_t size() const override { return in_.size(); }

private:
    plat::ZipEntryStream& in_;
};

// A large part inflates on a second thread while the scanner reads the pieces already inflated: a
// bounded queue, so memory stays a few pieces whatever the part's size. The stream's own checks
// (sizes, CRC) stay where they are; a fault or an exception there reaches the reader after the
// pieces before it. The thread is joined on every way out: the end, a fault, an exception, a scan
// given up.
class AheadSource : public SheetSource {
public:
    explicit AheadSource(std::unique_ptr<SheetSource> In) : in_(std::move(In)), size_(in_->size()) {
        thread_ = std::thread([this] { produce(); });
    }
    ~AheadSource() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    AheadSource(const AheadSource&) = delete;
    AheadSource& operator=(const AheadSource&) = delete;

    // As the stream reads: `Max` bytes, fewer only at the end (libxml2 takes a short read for a
    // sign that the end is near).
    qsizetype read(char* Buffer, qsizetype Max) override {
        qsizetype done = 0;
        while (done < Max) {
            if (at_ == current_.n) {
                std::unique_lock<std::mutex> lock(mutex_);
                if (current_.data) free_.push_back(std::move(current_));
                current_ = {};
                at_ = 0;
                changed_.notify_all();
                changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
                if (ready_.empty()) {
                    if (exception_) std::rethrow_exception(exception_);
                    if (failed_) return -1;
                    break;
                }
                current_ = std::move(ready_.front());
                ready_.pop_front();
            }
            const qsizetype n = std::min(Max - done, current_.n - at_);
            std::memcpy(Buffer + done, current_.data.get() + at_, size_t(n));
            at_ += n;
            done += n;
        }
        return done;
    }
    QString why() const override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return why_;
    }
    int64_t size() const override { return size_; }

private:
    static constexpr qsizetype kPiece = qsizetype(1) << 17;
    static constexpr int kPieces = 4;  // in the queue, being read and being filled, at most
    struct Piece {
        std::unique_ptr<char[]> data;
        qsizetype n = 0;
    };

    void produce() {
        try {
            for (;;) {
                Piece p;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [&] { return quit_ || !free_.empty() || made_ < kPieces; });
                    if (quit_) return;
                    if (!free_.empty()) {
                        p = std::move(free_.back());
                        free_.pop_back();
                    } else {
                        ++made_;
                    }
                }
                if (!p.data) p.data.reset(new char[size_t(kPiece)]);
                const qsizetype n = in_->read(p.data.get(), kPiece);
                const std::lock_guard<std::mutex> lock(mutex_);
                if (n <= 0) {
                    if (n < 0) why_ = in_->why();
                    failed_ = n < 0;
                    finished_ = true;
                    changed_.notify_all();
                    return;
                }
                p.n = n;
                ready_.push_back(std::move(p));
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            exception_ = std::current_exception();
            finished_ = true;
            changed_.notify_all();
        }
    }

    const std::unique_ptr<SheetSource> in_;
    const int64_t size_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;
    std::vector<Piece> free_;
    int made_ = 0;
    bool quit_ = false, finished_ = false, failed_ = false;
    QString why_;
    std::exception_ptr exception_;
    // The reader's side alone.
    Piece current_;
    qsizetype at_ = 0;
    std::thread thread_;  // started in the constructor's body, every other member made
};

class BytesSource : public SheetSource {
public:
    BytesSource(const QByteArray& Bytes, qsizetype Piece) : bytes_(Bytes), piece_(Piece > 0 ? Piece : bytes_.size()) {}
    qsizetype read(char* Buffer, qsizetype Max) override {
        const qsizetype n = std::min({Max, piece_, bytes_.size() - at_});
        std::memcpy(Buffer, bytes_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    QString why() const override { return {}; }
    int64_t size() const override { return bytes_.size(); }

private:
    const QByteArray& bytes_;
    const qsizetype piece_;
    qsizetype at_ = 0;
};

// A worksheet part from the sources `open` gives (each from the part's start): the scanner first
// when `fast`, libxml2 when the scanner gives it up. `scanned` tells which read it.
bool readPart(const std::function<std::unique_ptr<SheetSource>(QString*)>& open, const QString& part,
              const std::vector<QString>& shared, const std::vector<bool>& dateStyle, bool date1904, bool fast,
              workbook::SheetData& out, bool* scanned, QString* error) {
    QString why;
    bool rangeKnown = false, taken = false;
    auto opened = [&]() {
        std::unique_ptr<SheetSource> in = open(&why);
        if (!in && error) *error = part + QStringLiteral(": ") + why;
        return in;
    };
    if (fast) {
        const std::unique_ptr<SheetSource> in = opened();
        if (!in) return false;
        SheetStream sheet(out, shared, dateStyle, date1904, in->size());
        taken = FastSheet(sheet, *in).run() && !sheet.stopped();
        rangeKnown = sheet.rangeKnown();
        if (!taken) out = {};
    }
    if (scanned) *scanned = taken;
    if (!taken) {
        const std::unique_ptr<SheetSource> in = opened();
        if (!in) return false;
        SheetStream sheet(out, shared, dateStyle, date1904, in->size());
        if (!sheet.run(*in, part, error)) {
            out = {};
            return false;
        }
        rangeKnown = sheet.rangeKnown();
    }
    if (!workbook::settleUsedRange(out, rangeKnown)) {
        if (error) *error = QStringLiteral("The used range is too large");
        return false;
    }
    return true;
}

}  // namespace

// Parts from this size on inflate on a thread of their own.
constexpr int64_t kAheadBytes = int64_t(1) << 20;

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
    // Each read inflates the entry afresh from its start; a large one beside the scan.
    std::unique_ptr<plat::ZipEntryStream> stream;
    auto open = [&](QString* why) -> std::unique_ptr<SheetSource> {
        stream = std::make_unique<plat::ZipEntryStream>();
        if (!stream->open(zip_, entry, why)) return nullptr;
        if (stream->size() >= kAheadBytes) {
            try {
                return std::make_unique<AheadSource>(std::make_unique<ZipSource>(*stream));
            } catch (const std::system_error&) {
                // No thread to be had: the part inflates as it is read, nothing of it read yet.
            }
        }
        return std::make_unique<ZipSource>(*stream);
    };
    return readPart(open, part, shared_, dateStyle_, date1904_, true, out, nullptr, error);
}

bool readSheetXml(const QByteArray& xml, const std::vector<QString>& shared, workbook::SheetData& out, bool fast,
                  bool* scanned, QString* error, qsizetype piece) {
    out = {};
    // Pieces for the scanner alone: libxml2 is always given as much as it asks for, as an archive
    // entry's stream gives it.
    bool first = true;
    auto open = [&](QString*) -> std::unique_ptr<SheetSource> {
        const qsizetype p = fast && first ? piece : 0;
        first = false;
        return std::make_unique<BytesSource>(xml, p);
    };
    return readPart(open, QStringLiteral("sheet"), shared, {}, false, fast, out, scanned, error);
}

}  // namespace xlsx
