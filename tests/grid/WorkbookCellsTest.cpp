// The workbook helpers without a grid: column letters, cell and range references, the used range
// settled against the cells, and the workbook reader on archives that break its limits.
#include "grid/WorkbookCells.h"
#include "grid/XlsxWorkbook.h"
#include "platform/Numbers.h"
#include "platform/Zip.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

// Column letters count in base 26 without a zero digit, so the risky places are where a letter is
// added: Z is 26 and AA 27, ZZ is 26 * 26 + 26 = 702 and AAA 703. XFD, 24 * 676 + 6 * 26 + 4 =
// 16384, is the last column. Each name is checked in both directions.
TEST(WorkbookCells, ColumnLettersAndReferences) {
    const struct {
        int col;
        const char* name;
    } letters[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {30, "AD"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& l : letters) {
        EXPECT_EQ(workbook::columnName(l.col), l.name);
        int c = 0, r = 0;
        ASSERT_TRUE(workbook::parseCellRef(QString::fromLatin1(l.name) + "7", c, r)) << l.name;
        EXPECT_EQ(c, l.col);
        EXPECT_EQ(r, 7);
    }
    // Corners come back in order whichever way they were written, dollar signs are ignored, and a
    // single cell is a range of itself. XFE is column 16385 and row 1048577 is one past the last,
    // so both are refused, as are row 0, whole rows and anything left over after the reference.
    // The four numbers count only where ok is true.
    const struct {
        const char* ref;
        bool ok;
        int c1, r1, c2, r2;
    } ranges[] = {
        {"B2:C3", true, 2, 2, 3, 3},
        {"$B$2:$C$3", true, 2, 2, 3, 3},
        {"C3:B2", true, 2, 2, 3, 3},
        {"D10", true, 4, 10, 4, 10},
        {"A1:XFD1048576", true, 1, 1, 16384, 1048576},
        {"A0", false, 0, 0, 0, 0},
        {"XFE1", false, 0, 0, 0, 0},
        {"A1048577", false, 0, 0, 0, 0},
        {"1:10", false, 0, 0, 0, 0},
        {"A1:", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"A1B", false, 0, 0, 0, 0},
    };
    for (const auto& r : ranges) {
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        EXPECT_EQ(workbook::parseRange(QString::fromLatin1(r.ref), c1, r1, c2, r2), r.ok) << r.ref;
        if (r.ok) EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{r.c1, r.r1, r.c2, r.r2})) << r.ref;
    }
}

// A range that is known and covers the cells stays as given, even when it is larger. Otherwise the
// smallest box around the cells replaces it: the cells at column 3, row 2 and column 5, row 4 give
// 3, 2, 5, 4. In the last case the given range ends at column 4 and would leave out the second
// cell.
TEST(WorkbookCells, TheUsedRangeFallsBackToTheCellsWhenItIsMissingOrWrong) {
    const auto cells = [] {
        return std::vector<workbook::CellText>{{3, 2}, {5, 4}};
    };
    const struct {
        const char* name;
        bool known;
        int c1, r1, c2, r2;
        std::array<int, 4> want;
    } cases[] = {
        {"kept, larger than the cells", true, 1, 1, 9, 9, {1, 1, 9, 9}},
        {"missing", false, 1, 1, 1, 1, {3, 2, 5, 4}},
        {"too small for the cells", true, 3, 2, 4, 4, {3, 2, 5, 4}},
    };
    for (const auto& c : cases) {
        workbook::SheetData d;
        d.cells = cells();
        d.firstCol = c.c1, d.firstRow = c.r1, d.lastCol = c.c2, d.lastRow = c.r2;
        EXPECT_TRUE(workbook::settleUsedRange(d, c.known)) << c.name;
        EXPECT_EQ((std::array{d.firstCol, d.firstRow, d.lastCol, d.lastRow}), c.want) << c.name;
    }
    // A sheet without cells that claims every place there is, 16384 * 1048576 or about 17 thousand
    // million. Being known does not save such a range: settling it fails, so the caller must check
    // the result before using it.
    workbook::SheetData huge;
    huge.lastCol = 16384;
    huge.lastRow = 1048576;
    EXPECT_FALSE(workbook::settleUsedRange(huge, true));
}

// The limits stand in the order entries, name length, size of one entry, total size. The archive
// holds two entries, a name of 40 characters and 1000 bytes in a.xml, so 1, 39, 999 and 999 each
// miss by one or two. The first two limits already stop open; the size limits let it succeed and
// stop the read instead.
TEST(ZipContainer, LimitsAreCheckedBeforeAnythingIsInflated) {
    plat::ZipWriter w;
    w.add("a.xml", QByteArray(1000, 'a'));
    w.add(QString(40, u'n'), "x");
    const std::optional<QByteArray> bytes = w.finish();
    ASSERT_TRUE(bytes);
    const struct {
        const char* name;
        plat::ZipLimits limits;
        bool opens, reads;
    } cases[] = {
        {"within the limits", {}, true, true},
        {"too many entries", {1, 1024, 1 << 20, 1 << 30}, false, false},
        {"a name too long", {10, 39, 1 << 20, 1 << 30}, false, false},
        {"an entry too large", {10, 1024, 999, 1 << 30}, true, false},
        {"more than the total", {10, 1024, 1 << 20, 999}, true, false},
    };
    for (const auto& c : cases) {
        plat::ZipReader r;
        QString error;
        EXPECT_EQ(r.open(*bytes, &error, c.limits), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
            continue;
        }
        const std::optional<QByteArray> a = r.read("a.xml", &error);
        EXPECT_EQ(a.has_value(), c.reads) << c.name;
        if (a) EXPECT_EQ(*a, QByteArray(1000, 'a'));
        else EXPECT_TRUE(error.contains("too large")) << error.toStdString();
    }
    // A local header's signature with nothing usable behind it: the archive must be refused with a
    // message, not taken for an empty one.
    plat::ZipReader r;
    QString error;
    EXPECT_FALSE(r.open("PK\x03\x04 not really", &error));
    EXPECT_FALSE(error.isEmpty());
}

// Places are counted on when a reference is missing: the first row's cells land in columns 1 to 3,
// and after B3 the next two are columns 3 and 4. Row 2 is absent, yet the used range runs from 1,
// 1 to 4, 3.
TEST(XlsxReader, CellsWithoutPlacesStringsAndFormatsReadAsTheyShow) {
    // A sheet written by hand: rows and cells without references, a shared string with runs and a
    // phonetic hint, a formula's cached value, an escaped character, a time-only format.
    const QByteArray sheet =
        "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>"
        "<row><c t='s'><v>0</v></c><c t='str'><f>A1</f><v>ab</v></c><c s='1'><v>0.5</v></c></row>"
        "<row r='3'><c r='B3' t='inlineStr'><is><t>x_x0009_y</t></is></c><c t='e'><v>#N/A</v></c>"
        "<c t='n'><v>2.5</v></c></row></sheetData></worksheet>";
    plat::ZipWriter w;
    w.add("[Content_Types].xml", "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'/>");
    // The prefixes here are x and rel instead of the usual ones, so the sheet is found only if
    // names are matched by namespace and not by their spelling.
    w.add("xl/workbook.xml",
          "<x:workbook xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
          "xmlns:rel='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
          "<x:sheets><x:sheet name='Only' sheetId='1' rel:id='s1'/></x:sheets></x:workbook>");
    // Targets come in both forms: one with a leading slash starts at the archive's root, the
    // others are relative to the folder of the workbook part, so strings.xml means xl/strings.xml.
    w.add("xl/_rels/workbook.xml.rels",
          "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
          "<Relationship Id='s1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
          "Target='/xl/sheets/one.xml'/>"
          "<Relationship Id='s2' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings' "
          "Target='strings.xml'/>"
          "<Relationship Id='s3' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles' "
          "Target='styles.xml'/></Relationships>");
    w.add("xl/strings.xml",
          "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><si><r><t>he</t></r><r><t "
          "xml:space='preserve'>llo </t></r><rPh><t>no</t></rPh></si></sst>");
    w.add("xl/styles.xml",
          "<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><numFmts>"
          "<numFmt numFmtId='170' formatCode='[Red]\"h\"0.0'/></numFmts><cellXfs><xf numFmtId='0'/><xf numFmtId='21'/>"
          "<xf numFmtId='170'/></cellXfs></styleSheet>");
    w.add("xl/sheets/one.xml", sheet);
    const std::optional<QByteArray> bytes = w.finish();
    ASSERT_TRUE(bytes);
    const testing_support::LocaleScope locale;
    xlsx::Reader r;
    QString error;
    ASSERT_TRUE(r.open(*bytes, &error)) << error.toStdString();
    EXPECT_EQ(r.info().sheets, QStringList{"Only"});
    workbook::SheetData d;
    ASSERT_TRUE(r.readSheet(0, d, &error)) << error.toStdString();
    EXPECT_EQ((std::array{d.firstCol, d.firstRow, d.lastCol, d.lastRow}), (std::array{1, 1, 4, 3}));
    QStringList got;
    for (const auto& c : d.cells)
        got << QStringLiteral("%1,%2:%3%4").arg(c.col).arg(c.row).arg(d.textOf(c), c.skip ? "(skipped)" : "");
    // The runs "he" and "llo " join with the trailing space kept, and the phonetic "no" is left
    // out. Style 1 uses the built-in format 21, a time, so 0.5 of a day shows as 12:00:00. The
    // escape _x0009_ becomes a tab. The error cell keeps its place but is marked as skipped and
    // has no text.
    EXPECT_EQ(got, (QStringList{"1,1:hello ", "2,1:ab", "3,1:12:00:00", "2,3:x\ty", "3,3:(skipped)", "4,3:2.5"}));
}

namespace {

// A workbook of one sheet whose part holds `sheet` as it stands.
QByteArray oneSheetBook(const QByteArray& sheet) {
    plat::ZipWriter w;
    w.add("xl/workbook.xml",
          "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
          "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
          "<sheets><sheet name='S' sheetId='1' r:id='s1'/></sheets></workbook>");
    w.add("xl/_rels/workbook.xml.rels",
          "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
          "<Relationship Id='s1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
          "Target='sheet.xml'/></Relationships>");
    w.add("xl/sheet.xml", sheet);
    return *w.finish();
}

}  // namespace

TEST(XlsxReader, TextSplitByMarkupReadsWholeAndOnlyWellFormedSheetsRead) {
    const testing_support::LocaleScope locale;
    struct Case {
        const char* what;
        QByteArray sheet;
        QStringList cells;  // empty: the sheet does not read
    };
    const QByteArray head = "<x:worksheet xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                            "<x:sheetData><x:row r='1'>";
    const QByteArray tail = "</x:row></x:sheetData></x:worksheet>";
    // The byte order mark for little endian. The text's units are then copied as they lie in
    // memory, two bytes each, so the mark holds for a little-endian machine.
    QByteArray utf16 = "\xFF\xFE";
    const QString wide = QStringLiteral("<?xml version='1.0' encoding='UTF-16'?><worksheet "
                                        "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>"
                                        "<row><c t='inlineStr'><is><t>\u00FCber</t></is></c><c><v>4</v></c></row>"
                                        "</sheetData></worksheet>");
    utf16.append(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    // In the first sheet the pieces around character data and a comment must be joined, a lone
    // space must survive, and an empty string still makes a cell. In F1 the x stands between the
    // text elements, not inside one, so only "rs" is read. The last two sheets break XML's own
    // rules and must fail as a whole, not give the cells read so far.
    const Case cases[] = {
        {"text around character data, a comment and an escape, names with a prefix",
         head + "<x:c r='A1' t='str'><x:f>1</x:f><x:v>a<![CDATA[<b>]]>c</x:v></x:c>"
                "<x:c r='B1' t='inlineStr'><x:is><x:t>on<!-- note -->e</x:t></x:is></x:c>"
                "<x:c r='C1' t='str'><x:v> </x:v></x:c>"
                "<x:c r='D1' t='inlineStr'><x:is><x:t></x:t></x:is></x:c>"
                "<x:c r='E1' t='inlineStr'><x:is><x:t>a_x0041_</x:t></x:is></x:c>"
                "<x:c r='F1' t='inlineStr'><x:is><x:r><x:t>r</x:t></x:r>x<x:t>s</x:t></x:is></x:c>" + tail,
         {"1,1:a<b>c", "2,1:one", "3,1: ", "4,1:", "5,1:aA", "6,1:rs"}},
        {"a sheet in UTF-16", utf16, {"1,1:\u00FCber", "2,1:4"}},
        {"an attribute given twice", head + "<x:c r='A1' r='B1'><x:v>1</x:v></x:c>" + tail, {}},
        {"an element left open", head + "<x:c r='A1'><x:v>1</x:c>" + tail, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xlsx::Reader r;
        QString error;
        ASSERT_TRUE(r.open(oneSheetBook(c.sheet), &error)) << error.toStdString();
        workbook::SheetData d;
        const bool read = r.readSheet(0, d, &error);
        // The message has to begin with the part's name, so that a user can tell which part of the
        // archive is broken.
        if (c.cells.isEmpty()) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(error.startsWith(u"xl/sheet.xml: ")) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << error.toStdString();
        QStringList got;
        for (const auto& cell : d.cells)
            got << QStringLiteral("%1,%2:%3").arg(cell.col).arg(cell.row).arg(d.textOf(cell));
        EXPECT_EQ(got, c.cells);
    }
}

TEST(XlsxReader, ASheetOverTheEntryLimitReadsAsItInflatesAndIsNeverHeldWhole) {
    // The grid's own sheet of 2,000 rows, each two cells of 1,000 characters: about 4 MB inflated,
    // read with a limit of 64 KiB an entry held whole.
    const testing_support::LocaleScope locale;
    workbook::SheetTexts texts;
    texts.rows = 2000;
    texts.cols = 2;
    for (int r = 0; r < texts.rows; ++r) {
        texts.cells.push_back(QString(1000, QChar(u'a' + r % 26)));
        // The row number makes each second cell different, so a cell given another row's text is
        // noticed. The ampersands have to be escaped in XML, which puts long stretches of
        // references in the stream, where a piece may end inside one.
        texts.cells.push_back(QString::number(r) + QString(995, u'&'));
    }
    const QByteArray sheet = xlsx::sheetXml(texts);
    ASSERT_GT(sheet.size(), 4'000'000);
    const std::optional<QByteArray> book = xlsx::newWorkbook("S", texts, false);
    ASSERT_TRUE(book);
    plat::ZipLimits limits;
    limits.maxEntrySize = 64 << 10;
    plat::ZipReader zip;
    ASSERT_TRUE(zip.open(*book, nullptr, limits));
    QString error;
    // Shows that the limit really bites: the same archive with the same limits refuses to hand the
    // part over whole. When readSheet succeeds below, it must therefore have taken the part piece
    // by piece.
    EXPECT_FALSE(zip.read("xl/worksheets/sheet1.xml", &error)) << "held whole, the entry is over the limit";

    xlsx::Reader r;
    ASSERT_TRUE(r.open(*book, &error, limits)) << error.toStdString();
    workbook::SheetData d;
    // The probe starts just before the read and is dropped right after it, so that neither
    // building the workbook nor the comparisons below count. It is not available everywhere;
    // without it the rest of the test still runs. The part is over 4,000,000 bytes, so an eighth
    // of it is still above 500,000, far more than the limit of 65,536 for an entry held whole.
    std::optional<testing_support::AllocationProbe> probe;
    if (testing_support::AllocationProbe::Available()) probe.emplace();
    ASSERT_TRUE(r.readSheet(0, d, &error)) << error.toStdString();
    if (probe) EXPECT_LT(probe->Largest(), size_t(sheet.size() / 8)) << "no block near the part's size";
    probe.reset();
    ASSERT_EQ(d.cells.size(), 4000u);
    EXPECT_EQ((std::array{d.firstCol, d.firstRow, d.lastCol, d.lastRow}), (std::array{1, 1, 2, 2000}));
    for (size_t i = 0; i < d.cells.size(); ++i) {
        ASSERT_EQ(d.textOf(d.cells[i]), texts.cells[i]) << i;
        // Two cells to a row: indexes 0 and 1 belong to row 1, indexes 3998 and 3999 to row 2000.
        ASSERT_EQ(d.cells[i].row, int(i / 2) + 1);
    }
}

// A text may be stored as a number only if reading that number back gives the very same text.
// "0012" or "1.50" would come back as 12 or 1.5, so they have to stay texts. The values include
// the smallest double, 5e-324, and pairs on both sides of the places where the form of the text
// may change, such as 0.0001 and 0.00009999.
TEST(WorkbookCells, NumbersReadAsTheGridsNumberTextAndOnlyThoseTextsAreWrittenAsNumbers) {
    const double values[] = {0.0, -0.0, 1, -3, 12, 1.5, -0.25, 0.1 + 0.2, 1.0 / 3, 3.14159, 1e20, 2.5e-5, 0.0001,
                             0.00009999, 123456789012345.0, 1234567890123456.0, 999999999999999.9, 1e15 - 1,
                             12345678.123456789, 4503599627370497.0, 1e-300, 5e-324};
    for (const auto& locale : {testing_support::kDotDecimal, testing_support::kCommaDecimal}) {
        const testing_support::LocaleScope scope(locale);
        // Built inside the scope, so that it works with the locale under test and not with the one
        // before it.
        const workbook::NumberText numbers;
        for (const double v : values) {
            const QString want = plat::FloatToStr(v);
            EXPECT_EQ(numbers.text(v), want) << v << " " << locale.name;
            double back = 0;
            // A number's own text is written as that number.
            EXPECT_TRUE(numbers.isNumber(want, back)) << want.toStdString();
        }
        // The largest number's text rounds beyond it: that text stays a text.
        const char* strings[] = {"0012", "1e", "+1", "1.50", "1,50", " 1", "1 ", "-0", "", "x", "1E+20", "INF", "NAN",
                                 "1.79769313486232E308", "1,79769313486232E308"};
        for (const char* t : strings) {
            double v = 0;
            EXPECT_FALSE(numbers.isNumber(QString::fromLatin1(t), v)) << t << " " << locale.name;
        }
    }
}

// plainText returns the number of characters written, or a negative number when it refuses.
// Refusing is harmless, as the value can still be parsed; accepting and writing a different text
// is the error to catch. Up to 15 significant digits are taken, not counting leading zeros:
// 0.000123456789012345 has 15 and passes, 999999999999999.9 has 16 and does not.
TEST(WorkbookCells, AValueInItsShortestFormReadsAsTheGridsNumberTextWithoutBeingParsed) {
    // Taken: the text of the parsed value; refused: anything that may read otherwise.
    const struct {
        const char* text;
        bool plain;
    } cases[] = {
        {"0", true}, {"12", true}, {"-3", true}, {"1.25", true}, {"-0.5", true}, {"0.0001", true},
        {"123456789012345", true}, {"12345678.1234567", true}, {"0.000123456789012345", true},
        {"999999999999999.9", false}, {"1234567890123456", false}, {"0.00001", false}, {"-0", false},
        {"007", false}, {"1.50", false}, {"1.", false}, {".5", false}, {"1e5", false}, {" 1", false},
        {"+1", false}, {"", false}, {"-", false}, {"0.30000000000000004", false}, {"1,5", false},
    };
    for (const auto& locale : {testing_support::kDotDecimal, testing_support::kCommaDecimal}) {
        const testing_support::LocaleScope scope(locale);
        const workbook::NumberText numbers;
        for (const auto& c : cases) {
            QChar out[64];
            const int n = numbers.plainText(c.text, out);
            EXPECT_EQ(n >= 0, c.plain) << c.text;
            // The input has a dot in either locale, which is why "1,5" is refused in both, but the
            // output must match the locale's own number text.
            if (n >= 0) EXPECT_EQ(QString(out, n), numbers.text(std::strtod(c.text, nullptr))) << c.text;
        }
        // Every shortest decimal of up to 15 digits, over a spread of magnitudes.
        std::mt19937_64 random(7);
        for (int i = 0; i < 20000; ++i) {
            // The shift leaves 53 random bits, which a double holds exactly, and the scale runs
            // from 2^-80 to 2^19. The generator's fixed seed makes a failure repeatable.
            const double v = std::ldexp(double(random() >> 11), int(random() % 100) - 80) * (i % 2 ? -1 : 1);
            char buf[64];
            const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
            ASSERT_EQ(r.ec, std::errc());
            QChar out[64];
            const int n = numbers.plainText(std::string_view(buf, size_t(r.ptr - buf)), out);
            // Only an accepted text is compared; which values are refused is settled by the table
            // above.
            if (n >= 0) ASSERT_EQ(QString(out, n), numbers.text(v)) << buf;
            char buf15[64];
            // A random double mostly needs 16 or 17 digits and would be refused, so the loop above
            // would rarely test an accepted text. Rounding to 1 to 15 digits gives values that can
            // be accepted. %g may write an exponent, so the result is parsed and written again in
            // plain decimal form.
            const int m = std::snprintf(buf15, sizeof buf15, "%.*g", int(random() % 15) + 1, v);
            const double v15 = std::strtod(buf15, nullptr);
            const auto r15 = std::to_chars(buf15, buf15 + sizeof buf15, v15, std::chars_format::fixed);
            (void)m;
            if (r15.ec != std::errc()) continue;
            const int n15 = numbers.plainText(std::string_view(buf15, size_t(r15.ptr - buf15)), out);
            if (n15 >= 0) ASSERT_EQ(QString(out, n15), numbers.text(v15)) << buf15;
        }
    }
}

// The scanner may give up on a sheet but may not decide it differently: whatever it does not take
// goes to libxml2, which then supplies the cells or the error. In the table a sheet that fails is
// therefore never marked as scanned, and one marked as not scanned may still read well.
TEST(XlsxReader, TheStrictScannerTakesOnlyWhatItDecidesAndReadsItAsLibxml2Does) {
    const testing_support::LocaleScope locale;
    const std::vector<QString> shared{QStringLiteral("s0"), QStringLiteral("s1")};
    const QByteArray open = "<worksheet xmlns=\"urn:m\" xmlns:r=\"urn:r\"><sheetData><row r=\"1\">";
    const QByteArray close = "</row></sheetData></worksheet>";
    // A reference outside the sheet is treated as missing and the count goes on. In "references",
    // AA1 is column 27, so XFE2 and A1048577 become columns 28 and 29, still in row 1, while the
    // valid XFD2 moves to row 2. Row numbers work the same way: after " 7" and "+9" a row without
    // a number is 10, and 1048577 is too large and becomes 11. Counting past XFD, however, fails
    // the whole sheet.
    const struct {
        const char* name;
        QByteArray xml;
        bool scanned, ok;
        QStringList cells;
    } cases[] = {
        {"references and UTF-8", open + "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">&lt;a&gt; &amp; &quot;&apos; "
                                        "&#233;&#x1F600; \xc3\xa4</t></is></c>" + close,
         true, true, {QString::fromUtf8("1,1:<a> & \"' é😀 ä")}},
        {"declaration, white space, shared and number", "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n" + open +
                                                           "\n <c r=\"B1\" t=\"s\" ><v>1</v></c>\t<c r=\"C1\"><v>2.5</v></c>" + close + "\n",
         true, true, {"2,1:s1", "3,1:2.5"}},
        {"runs of a string item", open + "<c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r><r><rPr/><t>b</t></r></is></c>" + close,
         true, true, {"1,1:ab"}},
        {"a comment", open + "<!-- x --><c r=\"A1\"><v>1</v></c>" + close, false, true, {"1,1:1"}},
        {"CDATA", open + "<c r=\"A1\" t=\"str\"><v><![CDATA[<x>]]></v></c>" + close, false, true, {"1,1:<x>"}},
        {"a carriage return", open + "<c r=\"A1\" t=\"str\"><v>a\r\nb</v></c>" + close, false, true, {"1,1:a\nb"}},
        {"a prefixed element", "<x:worksheet xmlns:x=\"urn:m\"><x:sheetData><x:row><x:c><x:v>7</x:v></x:c></x:row>"
                               "</x:sheetData></x:worksheet>",
         false, true, {"1,1:7"}},
        {"]]> in text", open + "<c r=\"A1\" t=\"str\"><v>]]></v></c>" + close, false, false, {}},
        {"an unknown entity", open + "<c r=\"A1\" t=\"str\"><v>&nbsp;</v></c>" + close, false, false, {}},
        {"a reference to no character", open + "<c r=\"A1\" t=\"str\"><v>&#0;</v></c>" + close, false, false, {}},
        {"invalid UTF-8", open + "<c r=\"A1\" t=\"str\"><v>\xc3(</v></c>" + close, false, false, {}},
        {"mismatched tags", open + "<c r=\"A1\"><v>1</c></v>" + close, false, false, {}},
        {"a repeated attribute", open + "<c r=\"A1\" r=\"B1\"><v>1</v></c>" + close, false, false, {}},
        {"attributes not apart", open + "<c r=\"A1\"t=\"n\"><v>1</v></c>" + close, false, false, {}},
        {"two roots", open + close + "<worksheet/>", false, false, {}},
        {"cut short", open + "<c r=\"A1\"><v>1</v></c>", false, false, {}},
        {"nothing", "", false, false, {}},
        // The shapes most cells come in, and their near misses, which are read tag by tag.
        {"cell shapes", open + "<c r=\"A1\" t=\"s\"><v>1</v></c><c r='B1' s=\"0\"/><c r=\"C1\"></c>"
                               "<c r=\"D1\" s=\"2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x\ty </t></is></c>"
                               "<c r=\"E1\" t=\"inlineStr\"><is><t>\xc3\xa4&amp;</t></is></c><c t=\"b\"><v>1</v></c>"
                               "<c r=\"H1\" t=\"e\"><v>#N/A</v></c><c><v>-0.5</v></c><c r=\"J1\" t=\"inlineStr\"><is><t></t></is></c>" + close,
         true, true, {"1,1:s1", "4,1: x\ty ", "5,1:\u00e4&", "6,1:True", "8,1:", "9,1:-0.5", "10,1:"}},
        {"near misses", open + "<c r=\"A1\" cm=\"1\"><v>2</v></c><c r=\"B1\">\n<v>3</v>\n</c><c r=\"C1\" ><v >4</v ></c>"
                               "<c r = \"D1\"><v>5</v></c><c r=\"E1\" t=\"str\"><f>1</f><v>6</v></c>"
                               "<c r=\"F1\" t=\"inlineStr\"><is><t xml:space=\"default\">7</t></is></c>"
                               "<c r=\"G1\" t=\"inlineStr\"><is><r><t>8</t></r></is></c><c r=\"\xc3\xa4\"><v>9</v></c>" + close,
         true, true, {"1,1:2", "2,1:3", "3,1:4", "4,1:5", "5,1:6", "6,1:7", "7,1:8", "8,1:9"}},
        {"references", open + "<c r=\"b1\"><v>1</v></c><c r=\"$D$1\"><v>2</v></c><c r=\"E01\"><v>3</v></c>"
                              "<c r=\"AA1\"><v>4</v></c><c r=\"XFE2\"><v>5</v></c><c r=\"A1048577\"><v>6</v></c>"
                              "<c r=\"XFD2\"><v>7</v></c>" + close,
         true, true, {"2,1:1", "4,1:2", "5,1:3", "27,1:4", "28,1:5", "29,1:6", "16384,2:7"}},
        {"row numbers", "<worksheet xmlns=\"urn:m\"><sheetData><row r=\"0\"><c><v>1</v></c></row><row r=\" 7\"><c><v>2</v></c>"
                        "</row><row r=\"+9\"><c><v>3</v></c></row><row><c><v>4</v></c></row><row r=\"1048577\"><c><v>5</v></c>"
                        "</row><row r=\"12x\"><c><v>6</v></c></row></sheetData></worksheet>",
         true, true, {"1,1:1", "1,7:2", "1,9:3", "1,10:4", "1,11:5", "1,12:6"}},
        {"the last row", open + "<c r=\"C1048576\"><v>8</v></c>" + close, true, true, {"3,1048576:8"}},
        {"a shared string out of range", open + "<c r=\"A1\" t=\"s\"><v>2</v></c>" + close, false, false, {}},
        {"a column beyond the sheet", open + "<c r=\"XFD1\"><v>1</v></c><c><v>2</v></c>" + close, false, false, {}},
        {"a cell left open", open + "<c r=\"A1\"><v>1</v>" + close, false, false, {}},
        {"a control character in a value", open + "<c r=\"A1\"><v>1\x01</v></c>" + close, false, false, {}},
    };
    const auto texts = [](const workbook::SheetData& d) {
        QStringList got;
        for (const auto& cell : d.cells) got << QStringLiteral("%1,%2:%3").arg(cell.col).arg(cell.row).arg(d.textOf(cell));
        return got;
    };
    for (const auto& c : cases) {
        // The reference run with the scanner switched off. The cells are compared for failing
        // sheets too, so a failed read must leave none behind.
        workbook::SheetData plain;
        QString plainError;
        const bool plainOk = xlsx::readSheetXml(c.xml, shared, plain, false, nullptr, &plainError);
        EXPECT_EQ(plainOk, c.ok) << c.name;
        EXPECT_EQ(texts(plain), c.cells) << c.name;
        // The bytes at once, and in pieces that end anywhere in a token, as an entry inflates.
        for (const qsizetype piece : {0, 1, 2, 3, 7, 64}) {
            workbook::SheetData fast;
            bool scanned = false;
            QString fastError;
            const bool fastOk = xlsx::readSheetXml(c.xml, shared, fast, true, &scanned, &fastError, piece);
            EXPECT_EQ(scanned, c.scanned) << c.name << " piece " << piece;
            EXPECT_EQ(fastOk, c.ok) << c.name << " piece " << piece;
            // Holds for good sheets as well: a sheet the scanner gives up on must not leave a
            // message behind when libxml2 then reads it.
            EXPECT_EQ(fastError, plainError) << c.name << " piece " << piece;
            EXPECT_EQ(texts(fast), c.cells) << c.name << " piece " << piece;
        }
    }
}

TEST(XlsxReader, ASharedStringIsKeptOnceHoweverManyCellsUseIt) {
    // 20,000 cells over two shared strings of 1,000 characters: 40 million bytes if each cell kept
    // its own copy, one buffer when they share it. Both readers.
    const std::vector<QString> shared{QString(1000, u'a'), QString(1000, u'\u00e9'), QStringLiteral("unused")};
    QByteArray xml = "<worksheet xmlns=\"urn:m\"><sheetData>";
    for (int r = 1; r <= 200; ++r) {
        xml += "<row r=\"" + QByteArray::number(r) + "\">";
        // Neighbouring cells alternate between the two strings, so remembering only the last one
        // used would not be enough to keep each once.
        for (int c = 0; c < 100; ++c) xml += (c + r) % 2 ? "<c t=\"s\"><v>1</v></c>" : "<c t=\"s\"><v>0</v></c>";
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "scanner" : "libxml2");
        workbook::SheetData d;
        QString error;
        ASSERT_TRUE(xlsx::readSheetXml(xml, shared, d, fast, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(d.cells.size(), 20000u);
        // The same parity as in the builder, with the column counted from 1: A1 gives (1 - 1 + 1)
        // % 2 = 1, the second string.
        for (const workbook::CellText& cell : d.cells)
            ASSERT_EQ(d.textOf(cell), shared[size_t((cell.col - 1 + cell.row) % 2)]) << cell.col << "," << cell.row;
        // One buffer holds both texts, 2 * 1000 characters. The third string adds nothing, because
        // no cell refers to it.
        EXPECT_EQ(d.chars.size(), 1u);
        EXPECT_EQ(d.charsUsed, 2000);
    }
}
