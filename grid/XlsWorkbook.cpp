/*
 * Reads legacy binary workbooks into the grid's texts. Reader::open takes the workbook stream out
 * of the compound file, gives it to biff::Book and lists the tabs that are worksheets. readSheet
 * turns a place in that list into the book's own sheet number through tabs_ and has the book
 * report its values to a Cells sink, which stores them as texts in a SheetData. Cells cannot
 * return a failure, so it raises flags that readSheet checks afterwards. A failed open leaves the
 * reader empty.
 */
#include "grid/XlsWorkbook.h"

#include "grid/CompoundFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cctype>
#include <map>
#include <memory>
#include <string>

namespace xls {

namespace {

// The most characters a sheet's texts may hold together: a cell may name one long shared text
// thousands of times, so a small file could otherwise ask for gigabytes.
constexpr qsizetype kMaxSheetChars = qsizetype(1) << 28;

// A reader's reason ("a stream is cut short") as the start of a message.
QString sentence(std::string why) {
    // The cast matters: toupper is undefined for a negative char.
    if (!why.empty()) why[0] = char(std::toupper(uint8_t(why[0])));
    return QString::fromStdString(why);
}

QString fromUtf16(std::u16string_view s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); }

// The name a workbook's code page number goes by.
QString codecName(uint16_t cp) {
    switch (cp) {
    case 367: return QStringLiteral("US-ASCII");
    case 932: return QStringLiteral("Shift_JIS");
    case 936: return QStringLiteral("GBK");
    case 949: return QStringLiteral("windows-949");
    case 950: return QStringLiteral("Big5");
    case 1361: return QStringLiteral("Johab");
    case 10000:
    case 32768: return QStringLiteral("macintosh");
    case 32769: return QStringLiteral("windows-1252");
    default: break;
    }
    if (cp == 874 || (cp >= 1250 && cp <= 1258)) return QStringLiteral("windows-%1").arg(cp);
    // Numbers without a name of their own are taken as IBM pages: 437 becomes "IBM437", while 1251
    // became "windows-1251" above.
    return QStringLiteral("IBM%1").arg(cp);
}

// The older format's texts by their code page; one the platform does not know reads as Windows
// Latin-1 (the format's default), or as plain Latin-1 at last.
biff::Book::Decoder codePageDecoder() {
    // Decoders are made once per code page and kept. The shared_ptr lets the closure be copied,
    // which a map of unique_ptr alone would prevent; its copies share one map and its decoders, so
    // they must not run on two threads at once.
    auto decoders = std::make_shared<std::map<uint16_t, std::unique_ptr<QStringDecoder>>>();
    return [decoders](std::string_view bytes, uint16_t cp) {
        std::unique_ptr<QStringDecoder>& d = (*decoders)[cp];
        if (!d) {
            d = std::make_unique<QStringDecoder>(codecName(cp).toLatin1().constData());
            if (!d->isValid()) d = std::make_unique<QStringDecoder>("windows-1252");
            if (!d->isValid()) d = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
        }
        const QString text = d->decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        // A text may end in the middle of a multibyte character; without the reset its leftover
        // byte would run into the next text.
        d->resetState();
        return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    };
}

// A sheet's values as the grid's texts.
class Cells : public biff::CellSink {
public:
    Cells(workbook::SheetData& out, bool date1904) : out_(out), date1904_(date1904) {}
    bool tooLarge = false, tooMuchText = false;

    void number(uint32_t row, uint32_t col, double value, bool date) override {
        workbook::CellText* c = cell(row, col);
        if (!c) return;
        QChar text[64];
        // A date skips the short way, which would write its serial as a plain number.
        const int n = date ? -1 : numbers_.shortText(value, text);
        if (n >= 0) out_.setText(*c, QStringView(text, n));
        else out_.setText(*c, date ? workbook::serialDateText(value, date1904_) : numbers_.text(value));
    }
    void text(uint32_t row, uint32_t col, std::u16string_view text) override {
        // Each use of a text counts in full, shared or not: 8192 cells with 32768 characters each
        // just reach the limit. Once it is passed, further texts are dropped and the flag fails
        // the sheet.
        chars_ += qsizetype(text.size());
        if (chars_ > kMaxSheetChars) {
            tooMuchText = true;
            return;
        }
        if (workbook::CellText* c = cell(row, col))
            out_.setText(*c, QStringView(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())));
    }
    void boolean(uint32_t row, uint32_t col, bool value) override {
        if (workbook::CellText* c = cell(row, col)) out_.setText(*c, value ? u"1" : u"0");
    }
    void error(uint32_t row, uint32_t col) override {
        // The cell stays in the list without a text, so it still counts towards the used range.
        if (workbook::CellText* c = cell(row, col)) c->skip = true;
    }

private:
    // Adds a cell for a 0-based place, stored 1-based: row 0, column 0 is A1. The pointer holds
    // only until the next cell is added, as the vector may then move. Outside the sheet nothing is
    // added and the result is null.
    workbook::CellText* cell(uint32_t row, uint32_t col) {
        if (row >= uint32_t(workbook::kMaxRows) || col >= uint32_t(workbook::kMaxCols)) {
            tooLarge = true;
            return nullptr;
        }
        workbook::CellText& c = out_.cells.emplace_back();
        c.row = int(row) + 1;
        c.col = int(col) + 1;
        return &c;
    }

    workbook::SheetData& out_;
    const bool date1904_;
    qsizetype chars_ = 0;
    const workbook::NumberText numbers_;
};

}  // namespace

bool Reader::open(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // The other overload, which clears the state first, is not reached on this path, so an
        // earlier workbook is dropped here.
        info_ = {};
        book_ = {};
        tabs_.clear();
        if (error) *error = QString::fromLatin1(kNotAWorkbook);
        return false;
    }
    return open(f.readAll(), error);
}

bool Reader::open(const QByteArray& bytes, QString* error) {
    info_ = {};
    book_ = {};
    tabs_.clear();
    auto refuse = [&](const std::string& why) {
        info_ = {};
        book_ = {};
        tabs_.clear();
        if (error) *error = sentence(why);
        return false;
    };
    const std::string_view file(bytes.constData(), size_t(bytes.size()));
    if (!cfb::Container::hasSignature(file)) return refuse(kNotAWorkbook);
    cfb::Container box;
    std::string why;
    if (!box.open(file, &why)) return refuse("The workbook's container is damaged: " + why);
    // The format of 1995 names its stream "Book".
    const char* name = box.hasStream("Workbook") ? "Workbook" : box.hasStream("Book") ? "Book" : nullptr;
    if (!name) return refuse("The file holds no workbook");
    std::string stream;
    if (!box.readStream(name, stream, &why)) return refuse("The workbook's container is damaged: " + why);
    if (!book_.open(std::move(stream), &why, codePageDecoder())) return refuse(why);
    // Chart sheets and macro modules count as tabs but are no worksheets.
    for (size_t i = 0; i < book_.sheets().size(); ++i) {
        if (book_.sheets()[i].kind != 0) continue;
        // Translates the active tab into a place among worksheets: with a chart first and two
        // worksheets after it, active tab 2 becomes 1. When the active tab is no worksheet,
        // `active` stays 0, the first one.
        if (int(i) == book_.activeSheet()) info_.active = int(tabs_.size());
        info_.sheets.append(fromUtf16(book_.sheets()[i].name));
        tabs_.push_back(int(i));
    }
    if (tabs_.empty()) return refuse("The workbook holds no worksheet");
    return true;
}

int Reader::findSheet(const QString& name) const {
    for (qsizetype i = 0; i < info_.sheets.size(); ++i)
        if (info_.sheets[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    // readSheet refuses -1 as it does any index out of range, so the result can be passed on
    // unchecked.
    return -1;
}

bool Reader::readSheet(int index, workbook::SheetData& out, QString* error) {
    out = {};
    if (index < 0 || size_t(index) >= tabs_.size()) {
        if (error) *error = QStringLiteral("No such sheet");
        return false;
    }
    Cells cells(out, book_.date1904());
    std::string why;
    // The flags count even when the book reports success, since the sink has dropped cells by
    // then; a partly read sheet is not handed out.
    if (!book_.readSheet(tabs_[size_t(index)], cells, &why) || cells.tooLarge || cells.tooMuchText) {
        out = {};
        if (why.empty())
            why = cells.tooLarge ? "a cell lies outside the sheet" : "the sheet's texts are too large to load";
        if (error) *error = sentence(why);
        return false;
    }
    // No range was taken from the file, so the used range comes from the cells themselves.
    return workbook::settleUsedRange(out, false);
}

}  // namespace xls
