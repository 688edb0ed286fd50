// Office and database exchange against real files in a temporary folder: workbooks and documents
// are read back, or made, by independent readers and writers (openpyxl, python-docx, xlwt) run as
// child processes, and database files are made with Python's sqlite3.
#include "grid/ExGrid.h"
#include "grid/ExGridUnit.h"
#include "grid/SqlQueryImport.h"
#include "grid/XlsWorkbook.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

// Readable failures: Qt's values as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// googletest finds a PrintTo through the namespace of the type it prints. Qt's types live in the
// global namespace, so these overloads stand outside the unnamed one. The entries are joined with
// "; ", so a list holding one empty text prints as [], just as an empty list does.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("; ")).toStdString() << ']'; }
inline void PrintTo(const QJsonArray& a, std::ostream* os) { *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(); }

using testing_support::readAll;
using testing_support::writeAll;

namespace {

// Runs a Python script with arguments; its standard output, read as one JSON document. The system's
// interpreter, which the Debian packages of the three libraries serve, whatever else is on the path.
QJsonDocument python(const char* script, const QStringList& args = {}) {
    QProcess p;
    // With -c the interpreter puts "-c" itself in sys.argv[0], so the first of `args` is
    // sys.argv[1], which is how the scripts below count them.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    // Waits up to 300,000 ms, five minutes. The result is false when the time runs out and also
    // when the interpreter never started. QProcess buffers both output channels while it waits, so
    // a child that prints much isn't blocked on a full pipe.
    const bool finished = p.waitForFinished(300000);
    const QByteArray err = p.readAllStandardError();
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failure the function goes on: output that isn't JSON gives a null document, whose
    // object() and array() are empty, so a caller that checks the result fails there too. Scripts
    // that only make a file print "{}", and their callers ignore it.
    EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) << err.toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// openpyxl's view of a workbook: sheet names, the active sheet, and per sheet its dimension and the
// cells with a value as [coordinate, Python type, value].
const char* kReadWorkbook = R"py(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "active": wb.active.title, "data": {}}
for ws in wb.worksheets:
    cells = []
    for row in ws.iter_rows():
        for c in row:
            if c.value is None: continue
            v = c.value
            cells.append([c.coordinate, type(v).__name__, v if isinstance(v, (int, float, str, bool)) else str(v)])
    out["data"][ws.title] = {"dims": ws.dimensions, "max_col": ws.max_column, "cells": cells}
print(json.dumps(out))
)py";

// python-docx's view of a document body: paragraphs by text, tables by cell texts and alignments.
const char* kReadDocument = R"py(
import sys, json, docx
from docx.table import Table
from docx.text.paragraph import Paragraph
d = docx.Document(sys.argv[1])
blocks = []
for el in d.element.body.iterchildren():
    tag = el.tag.split('}')[1]
    if tag == 'p':
        blocks.append(["p", Paragraph(el, d).text])
    elif tag == 'tbl':
        t = Table(el, d)
        blocks.append(["tbl", [[c.text for c in r.cells] for r in t.rows],
                       [[int(c.paragraphs[0].alignment or 0) for c in r.cells] for r in t.rows]])
print(json.dumps({"blocks": blocks, "tables": len(d.tables)}))
)py";

QJsonArray row(std::initializer_list<QJsonValue> v) { return QJsonArray(v); }
// An array of rows (a braced list of one array would copy that array instead).
QJsonArray rows(std::initializer_list<QJsonArray> v) {
    QJsonArray out;
    for (const QJsonArray& r : v) out.append(r);
    return out;
}

// A sheet the book doesn't hold gives an empty object and no error: its "cells" then read as an
// empty array and its "dims" as an empty text, so the comparison in the test is what fails.
QJsonObject sheetOf(const QJsonObject& book, const char* name) {
    return book["data"].toObject()[QLatin1String(name)].toObject();
}

// googletest builds a new fixture for each TEST_F, so each test has a folder of its own, removed
// with its content when the fixture goes. files() lists folders as well as files: a test that
// expects an empty list also proves that no folder was made on the way.
class OfficeTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    QTemporaryDir dir;
};

// Fills every cell with "old" so that what a load leaves and what it clears shows.
void fillOld(TExStringGrid& g, int cols, int rows) {
    g.SetColCount(cols);
    g.SetRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) g.SetCells(c, r, QStringLiteral("old"));
}

// One text per row with the cells parted by "|", so a single comparison checks the texts and both
// counts: "|7" is an empty cell followed by 7. The loops run over the counts the grid has now, so
// a load that changed them shows up here. `fromCol` leaves out leading columns, such as a fixed
// column that numbers its rows.
QStringList gridRows(TExStringGrid& g, int fromCol = 0) {
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r) {
        QStringList cells;
        for (int c = fromCol; c < g.ColCount(); ++c) cells << g.Cells(c, r);
        out << cells.join(u'|');
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- workbooks written

TEST_F(OfficeTest, WorkbookValuesReadAsNumbersOnlyWhenTheirTextComesBackAndEveryTextReadsBack) {
    // Each text probes one side of the rule. "12", "1.5", "-3" and "1E20" come back unchanged from
    // a number, so they're stored as numbers. "0012" would come back as "12" and "1e" is no
    // number, so both stay text. The others carry line ends, a leading blank and a sequence that
    // looks like an escape.
    const QStringList texts{"12", "1.5", "0012", "1e", "two\nlines", "cr\r\nlf", " lead", "-3", "1E20", "x_x0041_y"};
    TExStringGrid g;
    g.SetColCount(30);
    g.SetRowCount(2);
    for (int c = 0; c < 30; ++c) g.SetCells(c, 0, QStringLiteral("h%1").arg(c + 1));
    for (int c = 0; c < texts.size(); ++c) g.SetCells(c, 1, texts[c]);
    const QString file = path("values.xlsx");
    g.SaveToXLS(file, true);

    const QJsonObject book = python(kReadWorkbook, {file}).object();
    EXPECT_EQ(book["sheets"].toArray(), row({"Sheet1"}));
    const QJsonObject sheet = sheetOf(book, "Sheet1");
    // Column 30 is AD: one full alphabet of 26 and four more letters. Only the ten first cells of
    // the second row have texts, yet the range spans the 30 headers.
    EXPECT_EQ(sheet["dims"].toString(), "A1:AD2");
    EXPECT_EQ(sheet["max_col"].toInt(), 30);
    QJsonArray cells = sheet["cells"].toArray();
    // The reader walks row by row and leaves out cells without a value, so the 30 headers come
    // first, at indexes 0 to 29, and the ten texts follow from index 30. The 20 cells of row 2
    // that were never set aren't listed.
    ASSERT_EQ(cells.size(), 30 + texts.size());
    EXPECT_EQ(cells[29], row({"AD1", "str", "h30"}));
    // The second entry is Python's name for the value's type. It's what proves that 12 was stored
    // as a number and "0012" as a text, which the value alone could leave open.
    const QJsonArray expected[] = {
        row({"A2", "int", 12}),          row({"B2", "float", 1.5}),         row({"C2", "str", "0012"}),
        row({"D2", "str", "1e"}),        row({"E2", "str", "two\nlines"}),  row({"F2", "str", "cr\nlf"}),
        row({"G2", "str", " lead"}),     row({"H2", "int", -3}),            row({"I2", "float", 1e20}),
        // A text that reads like the format's character escape is escaped itself; openpyxl shows
        // escapes as written, the format's readers (ours below) decode them.
        row({"J2", "str", "x_x005F_x0041_y"}),
    };
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(cells[30 + int(i)], expected[i]) << i;

    TExStringGrid back;
    back.LoadFromXLS(file);
    ASSERT_EQ(back.ColCount(), 30);
    ASSERT_EQ(back.RowCount(), 2);
    for (int c = 0; c < 30; ++c) {
        // Columns 10 to 29 had no text in this row and must read back empty. The carriage return
        // is taken out of the expected text because a line end is stored as a lone line feed:
        // "cr\r\nlf" comes back as "cr\nlf".
        QString want = c < texts.size() ? texts[c] : QString();
        want.remove(u'\r');
        EXPECT_EQ(back.Cells(c, 1), want) << c;
        EXPECT_EQ(back.Cells(c, 0), QStringLiteral("h%1").arg(c + 1));
    }
}

// The workbook holds the columns the user sees, each read from its real column: a hidden column is
// not written in place of the last shown one. The reader, another program's, sees a, b, c.
TEST_F(OfficeTest, WorkbookWithAHiddenColumnHoldsTheShownColumns) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(1);
    const char* texts[] = {"a", "H", "b", "c"};
    for (int c = 0; c < 4; ++c) g.SetCells(c, 0, texts[c]);
    g.HideColumn(1);
    const QString file = path("hidden.xlsx");
    g.SaveToXLS(file, true);
    const QJsonObject sheet = sheetOf(python(kReadWorkbook, {file}).object(), "Sheet1");
    EXPECT_EQ(sheet["dims"].toString(), "A1:C1");
    TExStringGrid back;
    back.LoadFromXLS(file);
    // The dimension alone isn't enough: writing the first three stored columns would also give
    // A1:C1, but with a, H, b in them. Only the texts show which columns were taken.
    EXPECT_EQ(gridRows(back), QStringList{"a|b|c"});
}

TEST_F(OfficeTest, TheLastColumnIsNamedByAsManyLettersAsItNeeds) {
    // Column letters count in 26s without a zero, so the cases stand on both sides of each step:
    // 26 is Z and 27 is AA, 52 is 26 + 26 and so AZ, 702 is 26 * 26 + 26 and so ZZ, and 703, one
    // more, needs a third letter.
    const struct {
        int cols;
        const char* last;
    } cases[] = {{26, "Z"}, {27, "AA"}, {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& c : cases) {
        TExStringGrid g;
        g.SetColCount(c.cols);
        g.SetRowCount(1);
        g.SetCells(c.cols - 1, 0, QStringLiteral("last"));
        const QString file = path(QStringLiteral("cols%1.xlsx").arg(c.cols));
        g.SaveToXLS(file, false);
        const QJsonObject sheet = sheetOf(python(kReadWorkbook, {file}).object(), "Sheet1");
        EXPECT_EQ(sheet["dims"].toString(), QStringLiteral("A1:%1").arg(c.last) + "1") << c.cols;
        EXPECT_EQ(sheet["max_col"].toInt(), c.cols);
        // Only the last cell has a text and the reader lists only cells with values, so this one
        // entry proves that the text stands under the expected letters and that the columns before
        // it hold nothing.
        EXPECT_EQ(sheet["cells"].toArray(), rows({row({QString(c.last) + "1", "str", "last"})}));
    }
}

TEST_F(OfficeTest, WorkbookSaveRangeFollowsTheSaveSettingsAndAnnouncesItsRows) {
    struct Recording : TExStringGrid {
        QStringList events;
        // Keeps each announcement as "state:row", so the order of the calls can be compared as
        // well as their content.
        void ExportNotification(TGridExportState s, int r) override { events << QStringLiteral("%1:%2").arg(int(s)).arg(r); }
    } g;
    g.SetColCount(3);
    g.SetRowCount(3);
    // Takes the fixed column and the fixed row out of the range that is saved. The grid's default
    // is one of each, so of a0 to c2 only b1, c1, b2 and c2 are written.
    g.SetSaveFixedCells(false);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g.SetCells(c, r, QStringLiteral("%1%2").arg(QChar(u'a' + c)).arg(r));
    const QString file = path("range.xlsx");
    g.SaveToXLS(file, true);
    // The first announcement carries the first saved row, which is 1 because row 0 is fixed. Then
    // one comes for each row written, and the last carries -1 instead of a row. The rows are the
    // grid's own numbers, while in the sheet the range starts at A1.
    EXPECT_EQ(g.events, (QStringList{"0:1", "1:1", "1:2", "2:-1"}));
    const QJsonObject sheet = sheetOf(python(kReadWorkbook, {file}).object(), "Sheet1");
    EXPECT_EQ(sheet["cells"].toArray(),
              (rows({row({"A1", "str", "b1"}), row({"B1", "str", "c1"}), row({"A2", "str", "b2"}),
                          row({"B2", "str", "c2"})})));
}

TEST_F(OfficeTest, SheetPutIntoAWorkbookReplacesOrAddsItAndKeepsTheOthers) {
    const QString file = path("two.xlsx");
    // Sheet B gets a cell far out at D9. If the grid's cells were merged into the old sheet rather
    // than put in its place, "gone" would still be listed below.
    python(R"py(
import sys, json, openpyxl
wb = openpyxl.Workbook()
a = wb.active; a.title = "A"; a["A1"] = "keep"; a["B2"] = 2
b = wb.create_sheet("B"); b["A1"] = "old"; b["D9"] = "gone"
wb.save(sys.argv[1]); print("{}")
)py", {file});
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetCells(0, 0, "n");
    g.SetCells(0, 1, "");  // the fixed column's row number
    g.SetCells(1, 1, "2.5");
    g.SaveToXLSSheet(file, "B");
    QJsonObject book = python(kReadWorkbook, {file}).object();
    EXPECT_EQ(book["sheets"].toArray(), row({"A", "B"}));
    EXPECT_EQ(sheetOf(book, "A")["cells"].toArray(), rows({row({"A1", "str", "keep"}), row({"B2", "int", 2})}));
    // A2 is missing from the list because the grid's cell was set to an empty text above. Without
    // that, the fixed column would have put the row's number there.
    EXPECT_EQ(sheetOf(book, "B")["cells"].toArray(), rows({row({"A1", "str", "n"}), row({"B2", "float", 2.5})}));

    g.SaveToXLSSheet(file, "C");
    book = python(kReadWorkbook, {file}).object();
    EXPECT_EQ(book["sheets"].toArray(), row({"A", "B", "C"}));
    EXPECT_EQ(sheetOf(book, "A")["cells"].toArray(), rows({row({"A1", "str", "keep"}), row({"B2", "int", 2})}));
    // A sheet name the workbook doesn't hold yet is added at the end. Its cells are compared with
    // those of B, since the same grid was saved to both.
    EXPECT_EQ(sheetOf(book, "C")["cells"].toArray(), sheetOf(book, "B")["cells"].toArray());

    const QString fresh = path("fresh.xlsx");
    // The file doesn't exist yet, so a workbook is made for it. It holds only the named sheet,
    // with no default "Sheet1" beside it.
    g.SaveToXLSSheet(fresh, "Mine");
    EXPECT_EQ(python(kReadWorkbook, {fresh}).object()["sheets"].toArray(), row({"Mine"}));
}

TEST_F(OfficeTest, SheetNamesSpreadsheetProgramsRefuseAreRefusedAndNothingIsWritten) {
    TExStringGrid g;
    g.SetCells(1, 1, "x");
    const QString existing = path("kept.xlsx");
    g.SaveToXLSSheet(existing, "Kept");
    const QByteArray kept = readAll(existing);
    // Besides the characters that may not stand in a name, the list tries one character more than
    // the limit of 31, an apostrophe at either end and the reserved name "History", in two
    // spellings because case doesn't count.
    const QString refused[] = {"a/b", "x[1]", "a]", "a\\b", "a?b", "a*b", "a:b", QString(32, u'n'),
                               "'quoted", "quoted'", "History", "HISTORY"};
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        // Each name is tried on a file that doesn't exist and on one that does. The name has to be
        // checked before either is touched: the first must not appear, and the second must keep
        // every byte.
        for (const QString& file : {path("new.xlsx"), existing}) {
            try {
                g.SaveToXLSSheet(file, name);
                ADD_FAILURE() << "no exception";
            } catch (const EExGridError& e) {
                EXPECT_TRUE(e.message().startsWith("Invalid sheet name \"" + name + "\": ")) << e.message().toStdString();
            }
        }
        EXPECT_FALSE(QFile::exists(path("new.xlsx")));
        EXPECT_EQ(readAll(existing), kept);
    }
    // At the edges of the rules: taken, and openpyxl opens the workbook with every sheet.
    const QStringList taken{QString(31, u'n'), "it's", QString::fromUtf8("\u03a3heet (1)"), "Historyx"};
    for (const QString& name : taken) g.SaveToXLSSheet(existing, name);
    EXPECT_EQ(python(kReadWorkbook, {existing}).object()["sheets"].toArray(),
              QJsonArray::fromStringList(QStringList{"Kept"} + taken));
}

TEST_F(OfficeTest, AWorkbookThatCannotBeWrittenRaisesAndLeavesNoFile) {
    TExStringGrid g;
    g.SetCells(1, 1, "x");
    // The file's extension decides the first three cases, before the disk matters. In the last two
    // the format is right but the folder "missing" doesn't exist, so the error comes from opening
    // the file and its message starts with the path.
    const struct {
        const char* name;
        bool sheet;
        const char* message;  // empty: the file error, naming the file
    } cases[] = {
        {"x.xls", false, "Excel OLE server not found"},
        {"x.xls", true, "Excel OLE server not found"},
        {"x.csv", false, "Excel OLE server not found"},
        {"missing/x.xlsx", false, ""},
        {"missing/x.xlsx", true, ""},
    };
    for (const auto& c : cases) {
        const QString file = path(c.name);
        try {
            if (c.sheet) g.SaveToXLSSheet(file, "S");
            else g.SaveToXLS(file, true);
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const EExGridError& e) {
            if (*c.message) EXPECT_EQ(e.message(), c.message) << c.name;
            else EXPECT_TRUE(e.message().startsWith(file + ": ")) << e.message().toStdString();
        }
        // The list must stay empty after each case, which also shows that the folder "missing"
        // wasn't created to make room for the file.
        EXPECT_EQ(files(), QStringList()) << c.name;
    }
}

// ---------------------------------------------------------------- workbooks read

namespace {

// wb.active counts from 0, so Data is the active sheet. Its first row and first column are empty:
// the used range is B2:C3, and a load gives 2 x 2 cells, with an empty one for B3. In Kinds, D1
// holds an error value between readable ones.
const char* kMakeWorkbook = R"py(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active; ws.title = "First"; ws["A1"] = "first"
d = wb.create_sheet("Data")
d["B2"] = 1.5; d["C2"] = "x"; d["C3"] = 7
k = wb.create_sheet("Kinds")
k["A1"] = True; k["B1"] = datetime.date(2024, 5, 17); k["C1"] = datetime.datetime(2024, 5, 17, 13, 45, 10)
k["D1"] = "#DIV/0!"; k["E1"] = False
wb.active = 1
wb.save(sys.argv[1]); print("{}")
)py";

// xlwt's write takes the row first and then the column, both from 0: write(1, 2, ...) is C2. The
// cells match those of the new format's sheets, apart from the error value and the False that end
// Kinds there. A date is stored as a plain number here, so the number format given with it is what
// marks it as a date.
const char* kMakeLegacyWorkbook = R"py(
import sys, datetime, xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet("First"); ws.write(0, 0, "first")
d = wb.add_sheet("Data"); d.write(1, 1, 1.5); d.write(1, 2, "x"); d.write(2, 2, 7)
k = wb.add_sheet("Kinds")
k.write(0, 0, True)
k.write(0, 1, datetime.date(2024, 5, 17), xlwt.easyxf(num_format_str="DD/MM/YYYY"))
k.write(0, 2, datetime.datetime(2024, 5, 17, 13, 45, 10), xlwt.easyxf(num_format_str="DD/MM/YYYY HH:MM:SS"))
wb.save(sys.argv[1]); print("{}")
)py";

}  // namespace

TEST_F(OfficeTest, TheUsedRangeOfTheActiveOrNamedSheetLoadsIntoTheGrid) {
    for (const bool legacy : {false, true}) {
        const QString file = path(legacy ? "made.xls" : "made.xlsx");
        python(legacy ? kMakeLegacyWorkbook : kMakeWorkbook, {file});
        TExStringGrid g;
        EXPECT_EQ(*g.GetXLSSheets(file), (QStringList{"First", "Data", "Kinds"}));

        // The active sheet: "Data" in the new format; the first in the legacy one, as xlwt writes it.
        fillOld(g, 5, 5);
        g.LoadFromXLS(file);
        if (legacy) EXPECT_EQ(gridRows(g), QStringList{"first"});
        else EXPECT_EQ(gridRows(g), (QStringList{"1.5|x", "|7"}));

        // The sheet's 1.5 is stored as a number and becomes text during the load, so the decimal
        // sign has to be that of the locale in force at that moment. The grid is filled again on
        // each pass because the load before has cut it to 2 x 2.
        for (const auto& locale : {testing_support::kDotDecimal, testing_support::kCommaDecimal}) {
            const testing_support::LocaleScope scope(locale);
            fillOld(g, 5, 5);
            // The sheet is called "Data" and is asked for as "data": sheet names are found without
            // regard to case.
            g.LoadFromXLSSheet(file, "data");
            EXPECT_EQ(gridRows(g), (QStringList{testing_support::inLocale("1D5", locale) + "|x", "|7"})) << legacy;
        }

        // Without the fixed cells in the save range, the range lands after them.
        fillOld(g, 5, 5);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        g.SetSaveFixedCells(false);
        // The 2 x 2 range lands at column 1, row 1, so the grid shrinks from 5 x 5 to 1 + 2 in
        // each direction. The fixed cells keep "old", which shows that the load didn't touch them.
        g.LoadFromXLSSheet(file, "Data");
        EXPECT_EQ(gridRows(g), (QStringList{"old|old|old", "old|1.5|x", "old||7"}));
        EXPECT_EQ(g.FixedCols(), 1);
        EXPECT_EQ(g.FixedRows(), 1);

        const testing_support::LocaleScope scope;
        TExStringGrid k;
        fillOld(k, 6, 2);
        // In the new format the sheet is five cells wide and one row high. The error value in D1
        // isn't loaded, so that cell keeps the "old" it had, while E1 after it is filled. The
        // legacy sheet has three cells, and the grid becomes three columns wide.
        k.LoadFromXLSSheet(file, "Kinds");
        // The legacy reader gives booleans as numbers.
        if (legacy) EXPECT_EQ(gridRows(k), QStringList{"1|17/05/2024|17/05/2024 13:45:10"});
        else EXPECT_EQ(gridRows(k), QStringList{"True|17/05/2024|17/05/2024 13:45:10|old|False"});
    }
}

// With the Always rules, the counts the load sets bring back the fixed counts asked for earlier;
// the load puts the ones the grid had back, so the range lands after the same fixed cells.
TEST_F(OfficeTest, ALoadKeepsTheFixedCountsTheGridHadUnderTheAlwaysRules) {
    const QString file = path("made.xlsx");
    python(kMakeWorkbook, {file});
    TExStringGrid g;
    g.SetFixedColAlways(true);
    g.SetFixedRowAlways(true);
    fillOld(g, 3, 3);
    // Three asked for, two given: a fixed count stays below the grid's.
    g.SetFixedCols(3);
    g.SetFixedRows(3);
    ASSERT_EQ(g.FixedCols(), 2);
    ASSERT_EQ(g.FixedRows(), 2);
    g.SetSaveFixedCells(false);
    // The range is 2 x 2 and lands after two fixed columns and rows, so both counts grow from 3 to
    // 4. At 4 the grid has room for the three fixed ones asked for earlier; if they stayed in
    // force, 1.5 would land at column 3 instead of 2.
    g.LoadFromXLSSheet(file, "Data");
    EXPECT_EQ(g.FixedCols(), 2);
    EXPECT_EQ(g.FixedRows(), 2);
    // The row the count added is numbered in the first fixed column.
    EXPECT_EQ(gridRows(g), (QStringList{"old|old|old|", "old|old|old|", "old|old|1.5|x", "3|||7"}));
}

TEST_F(OfficeTest, AMissingSheetOrAWorkbookThatDoesNotReadRaisesAndChangesNothing) {
    const QString file = path("made.xlsx");
    python(kMakeWorkbook, {file});
    const QString junk = path("junk.xlsx");
    writeAll(junk, "not a workbook");
    TExStringGrid g;
    fillOld(g, 3, 3);
    try {
        // A workbook that reads but lacks the sheet gives the grid's own error. A file that
        // doesn't read at all gives a plat::Error instead, checked below. Callers can tell the two
        // cases apart by type.
        g.LoadFromXLSSheet(file, "Foo");
        ADD_FAILURE() << "no error";
    } catch (const EExGridError& e) {
        EXPECT_EQ(e.message(), "Excel worksheet Foo not found");
    }
    // The same bytes under both extensions: the two readers must give the same message. In the
    // handlers below EExGridError comes first, because handlers are tried in order and a more
    // general one in front would hide it.
    for (const QString& f : {junk, path("junk.xls")}) {
        writeAll(f, "not a workbook");
        try {
            g.LoadFromXLS(f);
            ADD_FAILURE() << "no error";
        } catch (const EExGridError&) {
            ADD_FAILURE() << "a grid error";
        } catch (const plat::Error& e) {
            EXPECT_EQ(e.message(), "Incorrect XLS file");
        }
        EXPECT_THROW(g.GetXLSSheets(f), plat::Error);
    }
    EXPECT_EQ(gridRows(g), (QStringList{"old|old|old", "old|old|old", "old|old|old"}));
}

TEST_F(OfficeTest, ALegacyWorkbookOfLongSharedTextsLoadsEveryCellExactly) {
    // 1,000 x 20 cells of 2,017 distinct texts, Latin-1 and not, up to 10,800 characters: a text
    // runs over many 8,224-byte records, its characters' width restarting at each.
    const char* make = R"py(
import sys, json, random, xlwt
random.seed(7)
latin, wide = "abcdefghijklmnopqrstuvwxyz \xe9\xfc\xdf", "\u03b1\u03b2\u20ac\u6f22\u0100\u0141"
pool = []
for i in range(2017):
    n = 10800 if i == 1000 else random.choice([1, 5, 30, 200, 1500, 4200, 8300])
    pool.append("%d:" % i + "".join(random.choice(latin if i % 3 else latin + wide) for _ in range(n)))
wb = xlwt.Workbook(); ws = wb.add_sheet("Mixed")
for k in range(20000): ws.write(k // 20, k % 20, pool[k % 2017])
wb.save(sys.argv[1])
print(json.dumps([pool[k % 2017] for k in range(20000)]))
)py";
    // The seed is fixed, so each run writes the same workbook. Texts whose number divides by 3 mix
    // in letters beyond Latin-1; the others stay within it. The 20,000 cells go through the 2,017
    // texts again and again, so each one is shared by nine or ten cells.
    const QString file = path("mixed.xls");
    const QJsonArray expected = python(make, {file}).array();
    ASSERT_EQ(expected.size(), 20000);
    TExStringGrid g;
    g.LoadFromXLS(file);
    ASSERT_EQ(g.ColCount(), 20);
    ASSERT_EQ(g.RowCount(), 1000);
    int wrong = 0, longest = 0;
    for (int k = 0; k < 20000; ++k) {
        const QString want = expected[k].toString();
        longest = std::max(longest, int(want.size()));
        // The script writes cell k at row k // 20 and column k % 20, which is mirrored here.
        // `wrong` counts each cell that differs, but only the first three are reported one by one,
        // so a broken reader doesn't print thousands of failures.
        if (g.Cells(k % 20, k / 20) != want && ++wrong <= 3) ADD_FAILURE() << "cell " << k;
    }
    EXPECT_EQ(wrong, 0);
    // Text 1000 is the longest: its prefix "1000:" adds 5 characters to the 10,800 drawn. This
    // makes sure the long text really was among the cells compared.
    EXPECT_EQ(longest, 10805);

    // The texts the former reader refused: over three records, first in the shared texts or after
    // others.
    const char* single = R"py(
import sys, xlwt
wb = xlwt.Workbook(); ws = wb.add_sheet("Long")
ws.write(0, 0, "p" * int(sys.argv[3])); ws.write(1, 1, sys.argv[4] * int(sys.argv[2]))
wb.save(sys.argv[1]); print("{}")
)py";
    // The lengths are chosen by records of 8,224 bytes. 17,000 characters of one byte need three.
    // 16,000 would fit in two, but with 1,000 characters before them they reach the third. 32,767
    // euro signs take two bytes each, 65,534 in all, and so run over eight.
    const struct {
        const char* length;
        const char* before;
        QString ch;
    } cases[] = {{"17000", "1", "x"}, {"16000", "1000", "x"}, {"32767", "7", QStringLiteral("\u20ac")}};
    for (const auto& c : cases) {
        const QString f = path(QStringLiteral("long%1.xls").arg(c.length));
        python(single, {f, c.length, c.before, c.ch});
        fillOld(g, 3, 3);
        g.LoadFromXLS(f);
        // Compared inside EXPECT_TRUE, so a failure names the length and doesn't print two texts
        // of many thousand characters.
        EXPECT_TRUE(g.Cells(1, 1) == c.ch.repeated(QString::fromLatin1(c.length).toInt())) << c.length;
        EXPECT_TRUE(g.Cells(0, 0) == QString(QString::fromLatin1(c.before).toInt(), u'p')) << c.length;
    }
}

TEST_F(OfficeTest, ALegacyWorkbookGivesItsActiveSheetAndReadsDatesOfEitherSystem) {
    // The two systems count days from different starts, 1,462 days apart, so 17 May 2024 is stored
    // as 45429 in one and as 43967 in the other. Both must load as the same date. The last cell
    // holds 45429 with an ordinary number format and must stay a number: the format decides, not
    // the value.
    const char* make = R"py(
import sys, datetime, xlwt
wb = xlwt.Workbook()
wb.set_dates_1904(sys.argv[2] == "1904")
for name in ("One", "Two"):
    ws = wb.add_sheet(name)
    ws.write(0, 0, name)
    ws.write(0, 1, datetime.date(2024, 5, 17), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
    ws.write(0, 2, datetime.datetime(1999, 12, 31, 23, 59, 58), xlwt.easyxf(num_format_str="DD/MM/YYYY HH:MM:SS"))
    ws.write(0, 3, 45429, xlwt.easyxf(num_format_str="0.00"))
wb.set_active_sheet(1)
wb.save(sys.argv[1]); print("{}")
)py";
    const testing_support::LocaleScope scope;
    for (const char* system : {"1900", "1904"}) {
        const QString file = path(QStringLiteral("dates%1.xls").arg(system));
        python(make, {file, system});
        TExStringGrid g;
        g.LoadFromXLS(file);
        EXPECT_EQ(gridRows(g), QStringList{"Two|17/05/2024|31/12/1999 23:59:58|45429"}) << system;
    }
}

TEST_F(OfficeTest, ADamagedLegacyWorkbookRaisesWithItsReasonAndChangesNothing) {
    const QString file = path("made.xls");
    python(kMakeLegacyWorkbook, {file});
    const QByteArray whole = readAll(file);
    // The first file still begins like a compound file, but its last 1,024 bytes are gone, so the
    // reader gets far enough to name what is wrong. The second is no compound file at all and
    // gives the bare message. The grid is filled again for each case, so the check after it speaks
    // for that case alone.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"cut short", whole.left(whole.size() - 1024),
         "Incorrect XLS file: The workbook's container is damaged: the compound file's table lies outside the file"},
        {"not a compound file", "just text", "Incorrect XLS file"},
    };
    TExStringGrid g;
    for (const auto& c : cases) {
        const QString f = path("damaged.xls");
        writeAll(f, c.bytes);
        fillOld(g, 2, 2);
        try {
            g.LoadFromXLS(f);
            ADD_FAILURE() << c.name;
        } catch (const plat::Error& e) {
            EXPECT_EQ(e.message().toStdString(), c.message) << c.name;
        }
        EXPECT_EQ(gridRows(g), (QStringList{"old|old", "old|old"})) << c.name;
    }
}

namespace {

// Sets a field of an archive entry in both of its headers to `value`: the CRC, or the inflated
// size; or (Data) flips the bits of `value` in the byte at the middle of its compressed data.
enum class ZipField { Crc, Size, Data };
void patchEntry(QByteArray& zip, const QByteArray& name, ZipField field, uint32_t value) {
    // The archive is read from its end: the end record gives the place of the central directory at
    // offset 16. The search runs backwards because the signature's four bytes could also turn up
    // in packed data.
    const int central = zip.lastIndexOf("PK\x05\x06");
    ASSERT_GE(central, 0);
    int at = int(qFromLittleEndian<uint32_t>(zip.constData() + central + 16));
    while (at + 46 <= zip.size() && zip.mid(at, 4) == "PK\x01\x02") {
        const int nameLen = qFromLittleEndian<uint16_t>(zip.constData() + at + 28);
        const int extra = qFromLittleEndian<uint16_t>(zip.constData() + at + 30);
        const int comment = qFromLittleEndian<uint16_t>(zip.constData() + at + 32);
        if (zip.mid(at + 46, nameLen) == name) {
            const int local = int(qFromLittleEndian<uint32_t>(zip.constData() + at + 42));
            if (field == ZipField::Data) {
                const int packed = int(qFromLittleEndian<uint32_t>(zip.constData() + at + 20));
                // The packed data starts after the local header's 30 bytes, its name and its extra
                // field. The lengths are read from the local header itself, because its extra
                // field may differ in length from the one in the central directory.
                const int data = local + 30 + qFromLittleEndian<uint16_t>(zip.constData() + local + 26) +
                                 qFromLittleEndian<uint16_t>(zip.constData() + local + 28);
                // The value 0xFF flips all eight bits, so the byte is sure to change. The sizes
                // and the CRC in the headers stay as they were: the fault can only be met while
                // the data is being unpacked.
                zip[data + packed / 2] = char(zip[data + packed / 2] ^ char(value));
                return;
            }
            // The same field stands at different offsets in the two headers: the CRC at 16 in the
            // central one and 14 in the local one, the inflated size at 24 and 22. Both are
            // changed, so it makes no difference which of them a reader goes by.
            const int c = field == ZipField::Crc ? 16 : 24, l = field == ZipField::Crc ? 14 : 22;
            qToLittleEndian<uint32_t>(value, zip.data() + at + c);
            qToLittleEndian<uint32_t>(value, zip.data() + local + l);
            return;
        }
        // Each entry of the central directory is 46 bytes plus its name, extra field and comment.
        // Leaving one of the three out would put `at` in the middle of an entry, and the signature
        // test would end the walk early.
        at += 46 + nameLen + extra + comment;
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
}

}  // namespace

TEST_F(OfficeTest, AnEntryClaimingTooMuchOrFailingItsCrcRaisesAndChangesNothing) {
    TExStringGrid src;
    src.SetCells(1, 1, QStringLiteral("value"));
    const QString good = path("good.xlsx");
    src.SaveToXLS(good, true);
    const QString doc = path("good.docx");
    src.SaveToDOC(doc, true);
    // A sheet of some MiB inflates beside the scan: its faults come up while cells are being read.
    TExStringGrid large;
    large.SetColCount(3);
    large.SetRowCount(20000);
    for (int r = 0; r < large.RowCount(); ++r)
        for (int c = 0; c < large.ColCount(); ++c) large.SetCells(c, r, QStringLiteral("value %1").arg(r));
    const QString big = path("big.xlsx");
    large.SaveToXLS(big, true);
    const QByteArray sheet = "xl/worksheets/sheet1.xml";
    uint32_t bigSize = 0;
    {
        plat::ZipReader zip;
        ASSERT_TRUE(zip.open(readAll(big)));
        // The true inflated size is needed for the cases that are off by one byte in either
        // direction. The check that it's above 2 MiB keeps the sheet large enough for the faults
        // to come up in the middle of the scan.
        bigSize = uint32_t(zip.size(zip.find(QString::fromLatin1(sheet))));
        ASSERT_GT(bigSize, 2u << 20);
    }
    const struct {
        const char* name;
        QString book;
        ZipField field;
        uint32_t value;
    } cases[] = {{"inflated4GiB", good, ZipField::Size, 0xFFFFFFF0u},
                 {"badCrc", good, ZipField::Crc, 0x12345678u},
                 {"bigBadCrc", big, ZipField::Crc, 0x12345678u},
                 {"bigLongerThanDeclared", big, ZipField::Size, bigSize - 1},
                 {"bigShorterThanDeclared", big, ZipField::Size, bigSize + 1},
                 {"bigDamagedMidway", big, ZipField::Data, 0xFFu}};
    for (const auto& c : cases) {
        // Read again for each case, so every patched file has exactly one fault and the changes
        // don't pile up.
        QByteArray bytes = readAll(c.book);
        patchEntry(bytes, sheet, c.field, c.value);
        const QString file = path(QString::fromLatin1(c.name) + ".xlsx");
        writeAll(file, bytes);
        TExStringGrid g;
        fillOld(g, 2, 2);
        try {
            g.LoadFromXLS(file);
            ADD_FAILURE() << c.name;
        } catch (const plat::Error& e) {
            EXPECT_EQ(e.message(), "Incorrect XLS file") << c.name;
        }
        EXPECT_EQ(gridRows(g), (QStringList{"old|old", "old|old"})) << c.name;
        // The two faults of the small workbook are also put into a document's body. There the
        // append must raise the grid's error, and the file must be the same afterwards, byte for
        // byte.
        if (c.book != good) continue;

        QByteArray docBytes = readAll(doc);
        patchEntry(docBytes, "word/document.xml", c.field, c.value);
        const QString broken = path(QString::fromLatin1(c.name) + ".docx");
        writeAll(broken, docBytes);
        EXPECT_THROW(g.AppendToDoc(broken, QString()), EExGridError) << c.name;
        EXPECT_EQ(readAll(broken), docBytes) << c.name;
    }
}

TEST_F(OfficeTest, TheWaitCursorShowsWhileAnOperationRunsAndGoesOnEveryPath) {
    const QString file = path("made.xlsx");
    python(kMakeWorkbook, {file});
    TExStringGrid g;
    QList<int> shapes;
    // The handler runs while cells are being loaded, so it's a way to look at the cursor from
    // inside the operation. -1 records that no override cursor was set at that moment.
    g.OnLoadCell = [&](QObject*, int, int, QString&) {
        shapes << (QGuiApplication::overrideCursor() ? int(QGuiApplication::overrideCursor()->shape()) : -1);
    };
    g.LoadFromXLS(file);
    ASSERT_FALSE(shapes.isEmpty());
    EXPECT_EQ(shapes, QList<int>(shapes.size(), int(Qt::WaitCursor)));
    // A null override cursor means that Qt's stack of them is empty, so what the load set was also
    // taken back. The same is checked after two operations that raise: a sheet that isn't there,
    // and a document format that is refused.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_THROW(g.LoadFromXLSSheet(file, "Foo"), EExGridError);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_THROW(g.SaveToDOC(path("x.doc"), true), EExGridError);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---------------------------------------------------------------- documents

namespace {

// Three by three with a right-aligned and a centred cell and a two-line cell.
void documentGrid(TExStringGrid& g) {
    g.SetColCount(3);
    g.SetRowCount(3);
    // The window title becomes the paragraph in front of the table, which is where the expected
    // "Heading" comes from.
    g.setWindowTitle(QStringLiteral("Heading"));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g.SetCells(c, r, QStringLiteral("%1%2").arg(QChar(u'a' + c)).arg(r));
    g.SetCells(2, 2, QStringLiteral("two\nlines"));
    g.SetCells(0, 2, QStringLiteral("a2\rcr"));  // every line end starts a paragraph, a lone CR too
    g.SetCells(1, 2, QStringLiteral("b2\r\ncr lf"));
    g.SetAlignments(1, 1, taRightJustify);
    g.SetAlignments(2, 1, taCenter);
}

// python-docx gives 0 for left, 1 for centred and 2 for right, so {0, 2, 1} is the row where b1
// was set to the right and c1 to the centre. It joins a cell's paragraphs with line feeds, which
// is why "a2\rcr" and "b2\r\ncr lf" both read back with "\n".
const QJsonArray kTableBlock = row({"tbl",
                                    rows({row({"a0", "b0", "c0"}), row({"a1", "b1", "c1"}), row({"a2\ncr", "b2\ncr lf", "two\nlines"})}),
                                    rows({row({0, 0, 0}), row({0, 2, 1}), row({0, 0, 0})})});

// The bookmark starts before the text of the second paragraph and ends after it, within the same
// paragraph. A table put after the bookmark therefore belongs between "two" and "three".
const char* kMakeDocument = R"py(
import sys, docx
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
d = docx.Document()
d.add_paragraph("one")
p = d.add_paragraph("two")
d.add_paragraph("three")
s = OxmlElement("w:bookmarkStart"); s.set(qn("w:id"), "0"); s.set(qn("w:name"), "here")
e = OxmlElement("w:bookmarkEnd"); e.set(qn("w:id"), "0")
p._p.insert(0, s); p._p.append(e)
d.save(sys.argv[1]); print("{}")
)py";

}  // namespace

TEST_F(OfficeTest, ADocumentHoldsTheTextAndOneTableOfEveryCellWithItsAlignment) {
    TExStringGrid g;
    documentGrid(g);
    const QString file = path("grid.docx");
    g.SaveToDOC(file, false);
    const QJsonObject doc = python(kReadDocument, {file}).object();
    EXPECT_EQ(doc["tables"].toInt(), 1);
    EXPECT_EQ(doc["blocks"].toArray(), rows({row({"p", "Heading"}), kTableBlock, row({"p", ""})}));
}

TEST_F(OfficeTest, AppendingPutsTheTableAfterTheBookmarkOrAtTheEndAndKeepsTheRest) {
    TExStringGrid g;
    documentGrid(g);
    // A bookmark is found whatever its case. One that doesn't exist is no error: the table goes to
    // the end, just as with an empty name. `after` is 2 when it goes behind "two" and 3 when it
    // goes behind the last paragraph.
    const struct {
        const char* bookmark;
        int after;  // blocks of the original before the new ones
    } cases[] = {{"here", 2}, {"HERE", 2}, {"elsewhere", 3}, {"", 3}};
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("doc-%1.docx").arg(c.bookmark));
        python(kMakeDocument, {file});
        const QJsonArray before = python(kReadDocument, {file}).object()["blocks"].toArray();
        ASSERT_EQ(before, rows({row({"p", "one"}), row({"p", "two"}), row({"p", "three"})}));
        const QByteArray oldBytes = readAll(file);
        g.AppendToDoc(file, QString::fromLatin1(c.bookmark));

        // Builds the expected body from the blocks read before the append. With "here" it's one,
        // two, Heading, table, three. With "elsewhere" it's one, two, three, Heading, table and
        // the closing empty paragraph.
        QJsonArray want;
        for (int i = 0; i < c.after; ++i) want.append(before[i]);
        want.append(row({"p", "Heading"}));
        want.append(kTableBlock);
        for (int i = c.after; i < before.size(); ++i) want.append(before[i]);
        // A table last in the body is closed by an empty paragraph.
        if (c.after == before.size()) want.append(row({"p", ""}));
        EXPECT_EQ(python(kReadDocument, {file}).object()["blocks"].toArray(), want) << c.bookmark;

        // Every part but the document body is as it was.
        plat::ZipReader oldZip, newZip;
        ASSERT_TRUE(oldZip.open(oldBytes));
        ASSERT_TRUE(newZip.open(readAll(file)));
        // The parts are compared by position, so this also holds the append to the same number of
        // parts in the same order.
        ASSERT_EQ(newZip.count(), oldZip.count());
        for (int i = 0; i < oldZip.count(); ++i) {
            EXPECT_EQ(newZip.name(i), oldZip.name(i));
            if (oldZip.name(i) != u"word/document.xml") EXPECT_EQ(newZip.read(i), oldZip.read(i)) << oldZip.name(i).toStdString();
        }
    }
}

TEST_F(OfficeTest, ADocumentOtherThanTheOpenFormatRaisesBeforeWriting) {
    TExStringGrid g;
    for (const char* name : {"x.doc", "x.rtf"}) {
        try {
            g.SaveToDOC(path(name), true);
            ADD_FAILURE() << name;
        } catch (const EExGridError& e) {
            EXPECT_EQ(e.message(), "Word OLE server not found");
        }
        try {
            // The file doesn't exist, and still the message is about the format: the extension is
            // checked before the file is looked for.
            g.AppendToDoc(path(name), "here");
            ADD_FAILURE() << name;
        } catch (const EExGridError& e) {
            EXPECT_EQ(e.message(), "Word OLE server not found");
        }
    }
    EXPECT_EQ(files(), QStringList());
}

// ---------------------------------------------------------------- database queries

namespace {

// The rows carry the values that are easily lost on the way to text: a null, an empty text, a zero
// and a number large enough for an exponent. Python's sqlite3 opens a transaction for the inserts,
// so without commit() the table would be empty.
const char* kMakeDatabase = R"py(
import sys, sqlite3
c = sqlite3.connect(sys.argv[1])
c.execute("create table t(a integer, b text, c real)")
c.executemany("insert into t values (?, ?, ?)",
              [(1, "one", 1.5), (2, "two", None), (3, "three", -2.25), (4, "", 0.0), (5, "five", 1e20)])
c.commit(); print("{}")
)py";

}  // namespace

TEST_F(OfficeTest, AQueryFillsTheGridBelowTheFixedCellsWithTheFieldNamesAbove) {
    const QString file = path("t.db");
    python(kMakeDatabase, {file});
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(3);
    g.SetFixedCols(1);
    g.SetFixedRows(1);
    g.LoadFromMDBTable(file, "t");
    // The counts follow the result: one fixed column and three fields give 4, one fixed row and
    // five records give 6. The field names stand in the fixed row. Below, the null reads as an
    // empty cell, 0.0 as "0" and 1e20 as "1E20".
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.RowCount(), 6);
    // Column 0 is the fixed column (it shows the row numbers).
    EXPECT_EQ(gridRows(g, 1), (QStringList{"a|b|c", "1|one|1.5", "2|two|", "3|three|-2.25", "4||0", "5|five|1E20"}));

    // A second query into the same grid must also shrink it: one field and two records leave 2
    // columns and 3 rows. The empty cell is the empty text stored with a = 4.
    g.LoadFromMDBSQL(file, "SELECT b FROM t WHERE a > 3");
    EXPECT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(gridRows(g, 1), (QStringList{"b", "", "five"}));
}

TEST_F(OfficeTest, ATableNameIsQuotedAndADriverErrorRaisesWithItsTextLeavingTheGrid) {
    const QString file = path("t.db");
    python(kMakeDatabase, {file});
    const QString notDb = path("plain.mdb");
    writeAll(notDb, "Standard Jet DB? no, just text");
    TExStringGrid g;
    fillOld(g, 2, 2);
    // The first name tries to end the quoted name early. Its quote is doubled inside the quotes,
    // so the whole text stays one table name, and the driver's message repeats all of it.
    const struct {
        const char* name;
        QString file, table;
        const char* text;
    } cases[] = {
        {"quote in the name", file, "t\"; DROP TABLE t; --", "no such table: t\"; DROP TABLE t; --"},
        {"bracket in the name", file, "t]", "no such table: t]"},
        {"no such table", file, "u", "no such table: u"},
        // No Access ODBC driver exists here: the driver manager says so.
        {"not an SQLite file", notDb, "t", "[Driver Manager]"},
    };
    for (const auto& c : cases) {
        try {
            g.LoadFromMDBTable(c.file, c.table);
            ADD_FAILURE() << c.name;
        } catch (const EExGridError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.text))) << c.name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(gridRows(g), (QStringList{"old|old", "old|old"})) << c.name;
    }
    // The table is still there: nothing after the quoted name ran.
    g.LoadFromMDBSQL(file, "SELECT count(*) FROM t");
    // The count comes back as the only value of the only record. With the default fixed column and
    // row it lands at column 1, row 1.
    EXPECT_EQ(g.Cells(1, 1), "5");
}

TEST(SqlQueryImport, AMissingQtDriverAndTheConnectionStringQuoting) {
    sqlimport::RecordSet rs;
    QString error;
    EXPECT_FALSE(sqlimport::run({QStringLiteral("QNOSUCHDRIVER"), QStringLiteral("x")}, QStringLiteral("SELECT 1"), false,
                                rs, &error));
    EXPECT_TRUE(error.startsWith("Driver not loaded")) << error.toStdString();

    // Inside a braced value a closing brace is doubled and an opening one stays as it is. So
    // ";PWD=x" remains part of the file's name and doesn't become a setting of its own.
    EXPECT_EQ(sqlimport::accessConnectionString("C:/a};PWD=x{b.mdb"),
              "Driver={Microsoft Access Driver (*.mdb)};DBQ={C:/a}};PWD=x{b.mdb}");
    // Only the closing sign of the quoting matters within a name: "]" is doubled between square
    // brackets, and the quote between quotes, where the opening and the closing sign are the same.
    EXPECT_EQ(sqlimport::tableQuery("a]b", u'[', u']'), "SELECT * FROM [a]]b]");
    EXPECT_EQ(sqlimport::tableQuery("a\"b", u'"', u'"'), "SELECT * FROM \"a\"\"b\"");
}

// A load-cell handler is the program's code: it may narrow the grid while a file is being written
// into it, past the very cell it was called for. What is left of the grid takes its cells; the rest
// is dropped, not written past the grid's end. The workbook and the grid's own text file alike.
TEST_F(OfficeTest, ALoadCellHandlerThatNarrowsTheGridLeavesTheRestOfTheFileOut) {
    const QString workbook = path("wide.xlsx"), text = path("wide.txt");
    {
        TExStringGrid w;
        w.SetColCount(4);
        w.SetRowCount(4);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) w.SetCells(c, r, QStringLiteral("%1%2").arg(QChar(u'a' + c)).arg(r));
        w.SaveToXLS(workbook);
        w.SaveToFile(text, true);
    }
    struct Case {
        const char* name;
        int cols, rows;  // what the handler narrows the grid to at its third call, in the first row
    };
    for (const bool asWorkbook : {true, false}) {
        for (const Case& k : {Case{"fewer columns", 2, 4}, Case{"fewer rows", 4, 2}, Case{"one cell", 1, 1}}) {
            TExStringGrid g;
            int calls = 0;
            // A hidden first column: the file fills the shown columns, each at its real column. A
            // hidden second row: the file fills the shown rows, and the hidden one comes back whole.
            g.SetColCount(5);
            g.SetRowCount(5);
            g.SetCells(0, 0, QStringLiteral("hidden"));
            g.SetCells(1, 1, QStringLiteral("hidden row"));
            g.HideColumn(0);
            g.HideRow(1);
            g.OnLoadCell = [&](QObject*, int, int, QString& s) {
                // The count goes up on every call but equals 2 only on the third, so the grid is
                // narrowed once, while c0 is being loaded. With two columns left, that very cell
                // no longer has a place.
                if (calls++ == 2) {
                    g.SetColCount(k.cols);
                    g.SetRowCount(k.rows);
                }
                // The mark shows that a cell came from the file and went through the handler. A
                // cell that was skipped, or filled some other way, would lack it.
                s += QLatin1Char('!');
            };
            if (asWorkbook)
                g.LoadFromXLS(workbook);
            else
                g.LoadFromFile(text);
            EXPECT_EQ(g.ColCount(), k.cols) << k.name << asWorkbook;
            EXPECT_EQ(g.RowCount(), k.rows) << k.name << asWorkbook;
            // RealColIndex turns a shown column into its stored one: with the first column hidden,
            // shown column 0 is stored column 1. Rows are given as shown, so a row hidden among
            // them doesn't shift the expected texts.
            for (int c = 0; c < k.cols; ++c)
                for (int r = 0; r < k.rows; ++r)
                    EXPECT_EQ(g.Cells(g.RealColIndex(c), r), QStringLiteral("%1%2!").arg(QChar(u'a' + c)).arg(r))
                        << k.name << asWorkbook << c << r;
            EXPECT_EQ(g.Cells(0, 0), QStringLiteral("hidden")) << k.name << asWorkbook;
            ASSERT_EQ(g.NumHiddenRows(), 1) << k.name << asWorkbook;
            g.UnHideRowsAll();
            // The hidden row isn't part of the counts the handler set, so it comes on top of them:
            // narrowed to one row, the grid has two again. It returns to its old place as row 1
            // with its text, even though the rows around it were cut during the load.
            EXPECT_EQ(g.RowCount(), k.rows + 1) << k.name << asWorkbook;
            EXPECT_EQ(g.Cells(1, 1), QStringLiteral("hidden row")) << k.name << asWorkbook;
        }
    }
}
