// The grid's own files with real files in a temporary folder: the text format in both dialects
// (against golden bytes and an independent reader), the binary cell stream and its refusals, the
// column-aligned export, progress and export notices, and copying one grid's cells into another.
#include "controls/ExGridPictures.h"
#include "controls/ExUtil.h"
#include "controls/sgdd.h"
#include "grid/ExGrid.h"
#include "grid/GridAsciiExport.h"
#include "grid/GridCellStream.h"
#include "grid/GridLoadLimits.h"
#include "platform/Files.h"
#include "tests/support/AllocationProbe.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString S(const char* Utf8) { return QString::fromUtf8(Utf8); }

// A file that cannot be opened is recorded as a failure without ending the test; the caller then
// goes on with an empty array, so expect a second mismatch after the first message.
QByteArray readAll(const QString& Path) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}

// The assertion makes this a void function, and a failure returns from here alone: the calling
// test carries on. The file is closed when f goes out of scope, so the bytes are on disk before
// the grid opens the same path.
void writeFile(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// GRID_FIXTURES has to be a string literal supplied by the build, because it is joined to the
// slash at compile time.
QString fixture(const char* Name) { return QStringLiteral(GRID_FIXTURES "/") + QString::fromLatin1(Name); }

// Every text of the grid with its counts, to compare a grid before and after a refused load.
QStringList snapshot(TExStringGrid& g) {
    QStringList out{QString("%1x%2").arg(g.ColCount()).arg(g.RowCount())};
    // The cells run to TotalColCount while the entry above records ColCount, so texts in hidden
    // columns are compared as well.
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.TotalColCount(); ++c) out << g.Cells(c, r);
    return out;
}

// The small grid of the golden files: 3 x 2, widths 64, 50, 70, four cells, two empty.
void fillSmall(TExStringGrid& g) {
    g.SetColCount(3);
    g.SetRowCount(2);
    g.SetColWidths(0, 64);
    g.SetColWidths(1, 50);
    g.SetColWidths(2, 70);
    g.SetCells(0, 0, "a");
    g.SetCells(1, 0, "b,c");
    // A character outside ASCII, so that the encoding matters and plain ASCII output cannot pass
    // for both dialects.
    g.SetCells(0, 1, S("\u00e9"));
    // A line break inside a cell, in a format where a line is a record: it has to be escaped on
    // saving and restored on loading.
    g.SetCells(2, 1, "x\r\ny");
}

// GoogleTest builds a new fixture object for each test, so each one gets its own empty folder,
// removed with the object. Fixed file names such as "t.grid" therefore cannot clash between tests.
class ExGridFiles : public testing::Test {
protected:
    QString path(const char* Name) const { return dir.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir dir;
};

}  // namespace

// ---------------------------------------------------------------- text format

TEST_F(ExGridFiles, TextFormatMatchesGoldenBytesAndAnIndependentReader) {
    TExStringGrid g;
    fillSmall(g);
    g.SaveToFile(path("u.grid"), true);
    g.SaveToFile(path("a.grid"), false);
    // The stream form has a golden file of its own, since its bytes are not compared with either
    // file dialect.
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    g.SaveToStream(&stream);
    EXPECT_EQ(readAll(path("u.grid")), readAll(fixture("small-unicode.grid")));
    EXPECT_EQ(readAll(path("a.grid")), readAll(fixture("small-ansi.grid")));
    EXPECT_EQ(stream.data(), readAll(fixture("small.gridstream")));

    for (const char* name : {"u.grid", "a.grid"}) {
        SCOPED_TRACE(name);
        QProcess python;
        python.start(QStringLiteral("python3"), {fixture("read_grid_text.py"), path(name)});
        // This also fails when python3 cannot be started, so a machine without it reports a
        // failure here rather than skipping the check.
        ASSERT_TRUE(python.waitForFinished(120000)) << "python3 runs the reader";
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QJsonObject got = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        EXPECT_EQ(got["cols"].toInt(), 3);
        EXPECT_EQ(got["rows"].toInt(), 2);
        EXPECT_EQ(got["widths"].toObject()["1"].toInt(), 50);
        const QJsonObject cells = got["cells"].toObject();
        EXPECT_EQ(cells.size(), 4) << "empty cells are not written";
        // A key missing from the JSON object reads as an empty string, so the loop covers the two
        // empty cells too. The count of four above is what proves they are absent from the file
        // and not written as empty texts.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(cells[QString("%1,%2").arg(c).arg(r)].toString(), g.Cells(c, r)) << c << "," << r;
    }

    // Each golden loads back into another grid, with the change notices after the cells.
    for (const char* name : {"small-unicode.grid", "small-ansi.grid"}) {
        TExStringGrid back;
        // Without this the loaded cell (2, 1) would keep just its first line, "x", and the
        // snapshots would differ.
        back.SetMultilinecells(true);
        std::vector<plat::TGridRect> changed;
        QString seenAtNotice;
        back.OnCellsChanged = [&](QObject*, const plat::TGridRect& R) {
            changed.push_back(R);
            // The text is read inside the callback: had the notice come before the cells were
            // filled, this would hold an empty string.
            seenAtNotice = back.Cells(2, 1);
        };
        back.LoadFromFile(fixture(name));
        EXPECT_EQ(snapshot(back), snapshot(g)) << name;
        EXPECT_EQ(back.ColWidths(2), 70);
        ASSERT_EQ(changed.size(), 1u);
        // The last two numbers equal the counts, 3 and 2, one past the last column and row. The
        // rectangles given to SaveRectToBinStream are inclusive instead, so the two conventions
        // must not be mixed.
        EXPECT_EQ(changed[0], (plat::TGridRect{0, 0, 3, 2}));
        EXPECT_EQ(seenAtNotice, "x\r\ny");
    }
    TExStringGrid fromStream;
    fromStream.SetMultilinecells(true);
    QBuffer in;
    in.setData(readAll(fixture("small.gridstream")));
    in.open(QIODevice::ReadOnly);
    fromStream.LoadFromStream(&in);
    EXPECT_EQ(snapshot(fromStream), snapshot(g));
    EXPECT_EQ(fromStream.ColWidths(1), 50);
}

TEST_F(ExGridFiles, CellTextsTravelOnOneLineAndComeBack) {
    struct Case {
        const char* name;
        QString text;
        bool multiLine;
        // CR is written as TAB and LF as backspace, so "x\r\ny" becomes x, TAB, backspace, y. A
        // text with CRs but no LF gets a closing backspace and NUL, which tells its TABs from real
        // ones.
        QByteArray line;  // as written, Windows-1252
        QString back;
    };
    // On loading, a one-line grid cuts the text at the first CR, not at an LF: "x\r\ny" and
    // "x\ry\r" both come back as "x", while "x\ny" stays whole. The byte arrays that end in NUL
    // are given their lengths, 9 and 10, because a plain C string would lose that last byte.
    const Case cases[] = {
        {"commas stay in the text", "a,b", false, "3,4,a,b", "a,b"},
        {"CR LF with Multilinecells", "x\r\ny", true, "3,4,x\t\by", "x\r\ny"},
        {"CR LF without: the first line", "x\r\ny", false, "3,4,x\t\by", "x"},
        {"a lone LF cannot split the line", "x\ny", true, "3,4,x\by", "x\ny"},
        {"a lone LF, one-line grid", "x\ny", false, "3,4,x\by", "x\ny"},
        {"a lone CR comes back a CR", "x\ry", true, QByteArray("3,4,x\ty\b\0", 9), "x\ry"},
        {"CRs alone, one-line grid", "x\ry\r", false, QByteArray("3,4,x\ty\t\b\0", 10), "x"},
        {"an older file's TAB stays", "x\ty", true, "3,4,x\ty", "x\ty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(5);
        g.SetRowCount(6);
        g.SetCells(3, 4, c.text);
        g.SaveToFile(path("t.grid"), false);
        // Splitting at LF leaves the CR on each piece, hence the '\r' added below. Finding the
        // whole piece also shows that no raw LF from the cell broke its line in two.
        const QList<QByteArray> lines = readAll(path("t.grid")).split('\n');
        EXPECT_TRUE(lines.contains(c.line + '\r'));
        TExStringGrid back;
        back.SetMultilinecells(c.multiLine);
        back.SetCells(1, 1, "untouched");
        back.LoadFromFile(path("t.grid"));
        EXPECT_EQ(back.Cells(3, 4), c.back);
        EXPECT_EQ(back.Cells(1, 1), "untouched") << "an empty cell is not written, a load leaves it";
    }
}

// A rich-text cell saved and loaded back: every format that writes texts keeps the words it shows,
// the binary formats its markup, so nothing but the formatting goes.
TEST_F(ExGridFiles, ARichTextCellComesBackAsItsWordsOrWhole) {
    // The words this markup shows are "r13", which is what the text formats are expected to
    // return.
    const QString rtf = QStringLiteral("{\\rtf1 r13}");
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&, const QString&)> save, load;
        // True where the markup itself comes back, false where the shown words do.
        bool whole;
    };
    const Case cases[] = {
        {"text file", [](TExStringGrid& g, const QString& f) { g.SaveToFile(f, true); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromFile(f); }, false},
        {"CSV", [](TExStringGrid& g, const QString& f) { g.SaveToCSV(f, true); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromCSV(f, 0); }, false},
        {"XML", [](TExStringGrid& g, const QString& f) { g.SaveToXML(f, "list", "rec", nullptr, true); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromXML(f, false, false); }, false},
        {"workbook", [](TExStringGrid& g, const QString& f) { g.SaveToXLS(f + ".xlsx"); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromXLS(f + ".xlsx"); }, false},
        {"binary file", [](TExStringGrid& g, const QString& f) { g.SaveToBinFile(f); },
         [](TExStringGrid& g, const QString& f) { g.LoadFromBinFile(f); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(4);
        g.SetRowCount(4);
        // The first and last cells hold texts, so that every format's range is the whole grid.
        g.SetCells(0, 0, "first");
        g.SetCells(3, 3, "last");
        g.SetCells(2, 1, rtf);
        // The case name doubles as the file name, so the names in the table must stay distinct and
        // valid in a path.
        const QString file = path(c.name);
        c.save(g, file);
        // Loading goes into the same grid, so the cell is changed first; a load that did nothing
        // would otherwise pass.
        g.SetCells(2, 1, "overwritten");
        c.load(g, file);
        EXPECT_EQ(g.Cells(2, 1), c.whole ? rtf : QStringLiteral("r13"));
        EXPECT_EQ(g.Cells(0, 0), "first");
        EXPECT_EQ(g.Cells(3, 3), "last");
    }
}

TEST_F(ExGridFiles, FileLoadIgnoresWhatLiesOutsideItsCounts) {
    // With 5 columns and 3 rows, "cw 7" and "9,1" name columns past the end and "1,7" a row past
    // the end. The valid width and the valid cell come after bad lines, so a reader that gave up
    // at the first of those would miss them.
    writeFile(path("w.grid"), "5,3\r\ncw 7,99\r\ncw 1,33\r\n9,1,far\r\n1,7,low\r\n1,2,near\r\nno commas here\r\n");
    TExStringGrid g;
    g.LoadFromFile(path("w.grid"));
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.ColWidths(1), 33);
    EXPECT_EQ(g.Cells(1, 2), "near");
    // The whole grid is searched, so a stray text that was moved to some other cell would be found
    // too.
    EXPECT_EQ(snapshot(g).join("").count("far") + snapshot(g).join("").count("low"), 0);
}

TEST_F(ExGridFiles, RefusedFilesLeaveTheGridAsItWas) {
    // Zero, negative and oversized counts, then an empty file. The count 16777217 is one more than
    // the row limit that the end of this test accepts.
    const char* firstLines[] = {"0,5", "-3,4", "2147483647,1", "3,16777217", "65537,2", ""};
    for (const char* first : firstLines) {
        SCOPED_TRACE(first);
        // Apart from the empty file, a valid cell line follows the bad counts, so a load that
        // noticed them too late would leave "new" in the grid.
        writeFile(path("bad.grid"), QByteArray(first) + (*first ? "\r\n1,1,new\r\n" : ""));
        TExStringGrid g;
        g.SetColCount(4);
        g.SetRowCount(3);
        g.SetCells(2, 2, "kept");
        const QStringList before = snapshot(g);
        // A try block in place of EXPECT_THROW, because the message is checked as well. An
        // exception of another type is not caught here and fails the test.
        try {
            g.LoadFromFile(path("bad.grid"));
            ADD_FAILURE() << "loaded";
        } catch (const EExGridError& e) {
            EXPECT_EQ(e.message(), "File contains no data or corrupt file " + path("bad.grid"));
        }
        EXPECT_EQ(snapshot(g), before);
    }
    // At the limits themselves the counts are taken.
    writeFile(path("max.grid"), "1,16777216\r\n0,16777215,last\r\n");
    TExStringGrid g;
    g.LoadFromFile(path("max.grid"));
    EXPECT_EQ(g.RowCount(), gridlimits::kMaxRows);
    EXPECT_EQ(g.Cells(0, gridlimits::kMaxRows - 1), "last");
}

TEST_F(ExGridFiles, StreamReaderStopsBeforeOtherDataAndRefusesBadNumbers) {
    TExStringGrid src;
    fillSmall(src);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // Four bytes ahead of the grid make its start differ from position 0, so a reader that rewinds
    // to the beginning of the device is found out.
    buffer.write(QByteArray("head"));
    src.SaveToStream(&buffer);
    const qint64 gridEnd = buffer.pos();
    const QString other = "other data\r\nmore";
    // The stream holds text as two-byte units, so the foreign data is written the same way. Its
    // first line has no commas, which is how it differs from a cell line; the reader has to read
    // it to find that out and then step back.
    buffer.write(reinterpret_cast<const char*>(other.utf16()), other.size() * 2);
    buffer.seek(4);
    TExStringGrid g;
    g.SetMultilinecells(true);
    g.LoadFromStream(&buffer);
    EXPECT_EQ(snapshot(g), snapshot(src));
    EXPECT_EQ(buffer.pos(), gridEnd) << "the stream stays at the first line that is not grid text";
    const QByteArray rest = buffer.readAll();
    EXPECT_EQ(QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2), other);

    // The second cell line has "x" for its row. The good line before it must not be applied
    // either: the grid stays as it was and the stream returns to where the load began.
    const QString bad = "3,2\r\n1,1,fine\r\n1,x,text\r\n";
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(bad.utf16()), bad.size() * 2);
    in.open(QIODevice::ReadOnly);
    TExStringGrid h;
    const QStringList before = snapshot(h);
    EXPECT_THROW(h.LoadFromStream(&in), EConvertError);
    EXPECT_EQ(snapshot(h), before);
    EXPECT_EQ(in.pos(), 0);
}

// ---------------------------------------------------------------- binary cell stream

TEST_F(ExGridFiles, BinaryRectangleLandsAtThePointWithItsLook) {
    TExStringGrid src;
    src.SetColCount(8);
    src.SetRowCount(8);
    for (int r = 3; r <= 5; ++r)
        for (int c = 2; c <= 4; ++c) {
            src.SetCells(c, r, QString("%1/%2").arg(c).arg(r));
            TCellProperties* p = src.GetCellProperties(c, r);
            // The colour is built from the position, so the nine cells have nine different
            // colours: cell (2, 3) gets 0x200003. A swapped row and column, or a look put on the
            // wrong cell, shows up in the comparison.
            p->SetBrushColor(0x100000u * uint32_t(c) + uint32_t(r));
            p->SetFontName("Serif" + QString::number(c));
            p->SetFontStyle({plat::fsBold});
        }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // Left, top, right and bottom, both ends included: columns 2 to 4 and rows 3 to 5.
    ASSERT_TRUE(src.SaveRectToBinStream({2, 3, 4, 5}, &buffer));
    buffer.seek(0);
    TExStringGrid g;
    g.SetFixedCols(0);
    g.SetColCount(15);
    g.SetRowCount(15);
    g.Clear();
    ASSERT_TRUE(g.LoadAtPointFromBinStream(QPoint(10, 10), &buffer));
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 15; ++c) {
            // The corner (2, 3) moves to (10, 10), so a target cell (c, r) comes from (c - 8, r -
            // 7). Cells outside the 3 x 3 area must have neither text nor properties, which shows
            // that the load touches nothing around it.
            const bool inside = c >= 10 && c <= 12 && r >= 10 && r <= 12;
            EXPECT_EQ(g.Cells(c, r), inside ? QString("%1/%2").arg(c - 8).arg(r - 7) : QString()) << c << "," << r;
            ASSERT_EQ(g.CellHasProperties(c, r), inside) << c << "," << r;
            if (!inside) continue;
            EXPECT_EQ(g.GridObjects(c, r)->BrushColor(), 0x100000u * uint32_t(c - 8) + uint32_t(r - 7));
            EXPECT_EQ(g.GridObjects(c, r)->FontName(), "Serif" + QString::number(c - 8));
            EXPECT_TRUE(g.GridObjects(c, r)->FontStyle().contains(plat::fsBold));
        }
}

TEST_F(ExGridFiles, FullGridBlockKeepsItsPlacesShiftedAndItsSizes) {
    TExStringGrid src;
    src.SetColCount(6);
    src.SetRowCount(5);
    src.SetColWidths(3, 91);
    src.SetRowHeights(2, 44);
    src.SetCells(0, 0, "origin");
    src.SetCells(2, 1, "inner");
    src.SetCells(5, 4, "corner");
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(src.SaveToBinStream(&buffer));
    buffer.seek(0);
    TExStringGrid g;
    g.SetColCount(9);
    g.SetRowCount(9);
    // This cell lies outside the area the block lands on, yet it has to be empty afterwards:
    // loading a full block replaces the grid's contents, unlike loading a rectangle.
    g.SetCells(1, 1, "cleared");
    ASSERT_TRUE(g.LoadAtPointFromBinStream(QPoint(1, 2), &buffer));
    // The grid is sized for the block where it lands: no shifted cell is dropped.
    EXPECT_EQ(g.ColCount(), 7);
    EXPECT_EQ(g.RowCount(), 7);
    EXPECT_EQ(g.ColWidths(4), 91);
    EXPECT_EQ(g.RowHeights(4), 44);
    EXPECT_EQ(g.Cells(1, 2), "origin");
    EXPECT_EQ(g.Cells(3, 3), "inner");
    EXPECT_EQ(g.Cells(6, 6), "corner");
    EXPECT_EQ(g.Cells(1, 1), "");
}

// A whole grid's block loaded away from (0, 0) keeps every cell, shifted by the point.
TEST_F(ExGridFiles, FullGridBlockAtAnyPointKeepsEveryCell) {
    TExStringGrid src;
    src.SetColCount(3);
    src.SetRowCount(3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) src.SetCells(c, r, QString("%1/%2").arg(c).arg(r));
    // The points cover no shift, a shift both ways, one well away from the origin, and one along
    // the columns alone.
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(10, 10), QPoint(2, 0)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        ASSERT_TRUE(src.SaveToBinStream(&buffer));
        buffer.seek(0);
        TExStringGrid g;
        ASSERT_TRUE(g.LoadAtPointFromBinStream(at, &buffer));
        ASSERT_EQ(g.ColCount(), at.x() + 3);
        ASSERT_EQ(g.RowCount(), at.y() + 3);
        // Matches are added up as 0 or 1, so a failure tells how many of the nine cells survived.
        int kept = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) kept += g.Cells(at.x() + c, at.y() + r) == QString("%1/%2").arg(c).arg(r);
        EXPECT_EQ(kept, 9);
    }
}

// The binary file holds the columns the user sees: a hidden column is neither written in place of
// the last shown one nor loaded over.
TEST_F(ExGridFiles, BinaryFileWithAHiddenColumnHoldsTheShownColumns) {
    TExStringGrid src;
    src.SetFixedCols(0);
    src.SetColCount(4);
    src.SetRowCount(2);
    const char* texts[] = {"a", "H", "b", "c"};
    for (int c = 0; c < 4; ++c) src.SetCells(c, 1, texts[c]);
    src.HideColumn(1);
    src.SaveToBinFile(path("hidden.cells"));
    TExStringGrid g;
    g.LoadFromBinFile(path("hidden.cells"));
    // The receiving grid has no hidden column: the file carried three columns, and "H" is not
    // among them.
    ASSERT_EQ(g.TotalColCount(), 3);
    EXPECT_EQ((QStringList{g.Cells(0, 1), g.Cells(1, 1), g.Cells(2, 1)}), (QStringList{"a", "b", "c"}));
    // Loaded back into the grid it came from, the hidden column keeps its cells.
    src.SetCells(3, 1, "changed");
    src.LoadFromBinFile(path("hidden.cells"));
    // Column 1 is still hidden after the load. The file's third column goes back to column 3, past
    // the hidden one, which turns "changed" into "c" and leaves "H" alone.
    EXPECT_EQ(src.ColCount(), 3);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(src.Cells(c, 1), texts[c]) << c;
}

TEST_F(ExGridFiles, BinaryFileReachesRowsBeyondSixteenBits) {
    TExStringGrid src;
    src.SetColCount(2);
    src.SetRowCount(70'001);
    src.SetCells(1, 70'000, "deep");
    src.SetCells(0, 4'464, "not here");  // 70,000 wrapped at 16 bits
    src.SaveToBinFile(path("deep.cells"));
    TExStringGrid g;
    g.LoadFromBinFile(path("deep.cells"));
    EXPECT_EQ(g.RowCount(), 70'001);
    EXPECT_EQ(g.Cells(1, 70'000), "deep");
    // Column 1 is the one "deep" was saved in, so a wrapped row number would show here: 70,000 -
    // 65,536 = 4,464. The other text sits in column 0 and does not disturb the check.
    EXPECT_EQ(g.Cells(1, 4'464), "");
}

TEST_F(ExGridFiles, OnlyGraphicsTheGridMadeTravel) {
    TExStringGrid src;
    src.SetColCount(4);
    src.SetRowCount(2);
    plat::TBitmap appBitmap(4, 4);
    // AddBitmap takes a bitmap that belongs to the caller, whereas CreateBitmap below makes one
    // that belongs to the grid. That ownership decides whether the graphic is written.
    src.AddBitmap(0, 0, &appBitmap, false, 0, 0);
    // A colour on the same cell shows that leaving out the graphic does not drop the cell's other
    // properties.
    src.GetCellProperties(0, 0)->SetBrushColor(0x123456);
    plat::TBitmap* made = src.CreateBitmap(1, 0, false, 0, 0);
    QImage red(5, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    made->SetImage(red);
    src.AddCheckBox(3, 0, true, false);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(src.SaveToBinStream(&buffer));
    buffer.seek(0);
    TExStringGrid g;
    ASSERT_TRUE(g.LoadFromBinStream(&buffer));
    EXPECT_EQ(g.GetCellType(0, 0), ctEmpty) << "the application's bitmap stays home";
    ASSERT_TRUE(g.CellHasProperties(0, 0));
    EXPECT_EQ(g.GridObjects(0, 0)->BrushColor(), 0x123456u);
    ASSERT_EQ(g.GetCellType(1, 0), ctBitmap);
    ASSERT_NE(g.GetBitmap(1, 0), nullptr);
    // Both images are brought to one format before comparing, because QImage equality takes the
    // format into account as well as the pixels.
    EXPECT_EQ(g.GetBitmap(1, 0)->Image().convertToFormat(QImage::Format_RGB32), red);
    EXPECT_EQ(g.GetCellType(3, 0), src.GetCellType(3, 0));
}

namespace {

// A block of 2 x 2 cells at (1, 1) written by the grid, and a grid to load it into.
QByteArray smallBlock() {
    TExStringGrid src;
    src.SetColCount(4);
    src.SetRowCount(4);
    src.SetCells(1, 1, "p");
    src.SetCells(2, 2, "q");
    // This cell has a colour but no text, so the block holds property data besides its two texts,
    // and the truncation test cuts through both.
    src.GetCellProperties(2, 1)->SetBrushColor(0x00FF00);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(src.SaveRectToBinStream({1, 1, 2, 2}, &b));
    return b.data();
}

void expectRefused(const QByteArray& Bytes, const char* Why) {
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(6);
    // Loaded at (2, 2), the block's "q" would land exactly here: (2, 2) in the source is one cell
    // in from the block's corner, which makes (3, 3) in the target. A partly applied load would
    // overwrite "kept".
    g.SetCells(3, 3, "kept");
    g.GetCellProperties(4, 4)->SetBrushColor(0x0000FF);
    const QStringList before = snapshot(g);
    QBuffer in;
    in.setData(Bytes);
    in.open(QIODevice::ReadOnly);
    EXPECT_THROW((void)g.LoadAtPointFromBinStream(QPoint(2, 2), &in), EExGridError) << Why;
    EXPECT_EQ(snapshot(g), before) << Why;
    EXPECT_FALSE(g.CellHasProperties(3, 3)) << Why;
    // A refused load puts the stream back where it started, so the caller can try to read the same
    // bytes as something else.
    EXPECT_EQ(in.pos(), 0) << Why;
}

}  // namespace

TEST_F(ExGridFiles, DamagedBlocksAreRefusedWhole) {
    const QByteArray block = smallBlock();
    // Tries each shorter length, from no bytes up to all but the last one, so cuts inside the
    // header, inside a length field and between records are covered alike.
    for (qsizetype n = 0; n < block.size(); ++n) expectRefused(block.first(n), "cut short");

    // A record length that runs past the end: the second record's length field.
    QByteArray longRecord = block;
    // Ten bytes come before the first record, and a record starts with its length as four
    // little-endian bytes. Skipping 10, then 4, then the first record's own length arrives at the
    // second length field.
    const qsizetype second = 10 + 4 + qsizetype(qFromLittleEndian<uint32_t>(block.constData() + 10));
    // Close to the largest signed 32-bit number but still positive, so a check for negative
    // lengths alone would let it through.
    const uint32_t huge = qToLittleEndian<uint32_t>(0x7FFFFFF0u);
    std::memcpy(longRecord.data() + second, &huge, 4);
    expectRefused(longRecord, "record length past the end");

    TGridPropIO head;
    head.ColCount = 3;
    head.RowCount = 1;
    head.FullGrid = true;
    // Two widths for three columns; the rest of the block is written consistently, so this
    // mismatch is the reason for the refusal.
    head.ColWidths = {64, 64};
    head.RowHeights = {20};
    gridcells::TCellStreamWriter w(head);
    for (int c = 0; c < 3; ++c) w.Cell({c, 0, "x", false});
    expectRefused(w.Bytes(), "width list short of the count");

    // A full block keeps its places: shifted by the point, its last row would pass the row limit.
    TGridPropIO far;
    far.ColCount = 1;
    far.RowCount = 1;
    far.FullGrid = true;
    far.ColWidths = {64};
    far.RowHeights = {20};
    gridcells::TCellStreamWriter beyond(far);
    // The last valid row, which is fine at (0, 0). Loaded at (0, 1) it becomes row kMaxRows, one
    // beyond the last index, so the check has to be made on the shifted position.
    beyond.Cell({0, gridlimits::kMaxRows - 1, "x", false});
    QBuffer in;
    in.setData(beyond.Bytes());
    in.open(QIODevice::ReadOnly);
    TExStringGrid g;
    EXPECT_THROW((void)g.LoadAtPointFromBinStream(QPoint(0, 1), &in), EExGridError) << "lands beyond the row limit";
    // Still the row count of a newly made grid: the refusal came before any resizing.
    EXPECT_EQ(g.RowCount(), 10);
}

TEST_F(ExGridFiles, CellsNamingOnePictureFileShareItsDecodedPicture) {
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    ASSERT_TRUE(big.save(path("status.png")));
    TExStringGrid src;
    src.SetColCount(7);
    src.SetRowCount(7);
    // Columns 1 to 5 and rows 1 to 6 make the thirty cells counted below, all naming the same
    // file.
    for (int r = 1; r < 7; ++r)
        for (int c = 1; c < 6; ++c) src.CreateFilePicture(c, r, false, noStretch, 0, 0, 0)->SetFilename(path("status.png"));
    src.SaveToBinFile(path("status.cells"));

    // The shared pictures are emptied after saving, so the load cannot use one left over from
    // building the source. Decodes() is a running total, hence the difference taken further down.
    filepictures::Clear();
    const int64_t decodes = filepictures::Decodes();
    TExStringGrid g;
    g.LoadFromBinFile(path("status.cells"));
    ASSERT_NE(g.GetFilePicture(5, 6), nullptr);
    EXPECT_EQ(g.GetFilePicture(5, 6)->Width(), 400);
    EXPECT_EQ(filepictures::Decodes() - decodes, 1) << "thirty cells, one decode";
    // The kept picture counts once, at four bytes a pixel: 400 x 300 x 4 = 480,000.
    EXPECT_EQ(filepictures::KeptBytes(), 400 * 300 * 4);
    // The store is shared across grids, so it is emptied again for the tests that follow.
    filepictures::Clear();
}

TEST_F(ExGridFiles, FilePictureFromAnotherProcessIsDropped) {
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::blue);
    ASSERT_TRUE(dot.save(path("dot.png")));
    TExStringGrid src;
    src.SetColCount(3);
    src.SetRowCount(3);
    src.SetCells(1, 1, "pic");
    src.CreateFilePicture(1, 1, false, noStretch, 0, 0, 0)->SetFilename(path("dot.png"));
    src.GetCellProperties(1, 1)->SetBrushColor(0x445566);
    const QByteArray own = src.SaveRectToCellsBlock({1, 1, 1, 1});

    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.LoadAtPointFromCellsBlock(QPoint(0, 0), own);
    ASSERT_NE(g.GetFilePicture(0, 0), nullptr) << "this process's own block keeps it";
    EXPECT_EQ(g.GetFilePicture(0, 0)->Filename(), path("dot.png"));

    // The same records as another process would write them.
    const std::optional<QByteArrayView> stream = sgdd::ReadGridCellsBlock(own);
    ASSERT_TRUE(stream);
    gridcells::TCellReadResult read = gridcells::ReadCellStream(*stream, 0, 0);
    ASSERT_TRUE(read.Ok) << read.Error.toStdString();
    TGridPropIO head = read.Block.Grid;
    // Flipping one bit of the ID is enough to make the block count as foreign. The rest of the
    // header and the records are taken over, so the ID alone explains the different outcome.
    head.ID ^= int64_t(1) << 40;
    gridcells::TCellStreamWriter foreign(head);
    // The cell keeps its source position (1, 1); loading at (2, 2) moves it.
    TGridCellIO cell{1, 1, "pic", true};
    foreign.Cell(cell);
    TGridCellPropIO prop = read.Block.Props[0].Prop;
    foreign.Prop(prop);
    const gridcells::TBlockGraphic& graphic = read.Block.Graphics[0];
    foreign.Graphic(graphic.Graphic, graphic.Payload);
    TExStringGrid h;
    h.SetColCount(3);
    h.SetRowCount(3);
    h.LoadAtPointFromCellsBlock(QPoint(2, 2), sgdd::WriteGridCellsBlock(foreign.Bytes()));
    // Text and colour arrive and just the picture is missing: a foreign block is accepted, but its
    // file picture is not.
    EXPECT_EQ(h.Cells(2, 2), "pic");
    ASSERT_TRUE(h.CellHasProperties(2, 2));
    EXPECT_EQ(h.GridObjects(2, 2)->BrushColor(), 0x445566u);
    EXPECT_EQ(h.GetFilePicture(2, 2), nullptr);
    EXPECT_EQ(h.GetCellType(2, 2), ctEmpty);
}

// ---------------------------------------------------------------- column-aligned text

namespace {

QStringList asciiLines(const QString& Path) {
    QString text = plat::decodeText(readAll(Path));
    QStringList lines = text.split("\r\n");
    // The line break after the last line leaves an empty piece when splitting; without it the size
    // is the number of lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Records the export notices and the cursor the user sees meanwhile.
class NoticeGrid : public TExStringGrid {
public:
    void ExportNotification(TGridExportState AState, int ARow) override {
        notices.push_back({AState, ARow});
        const QCursor* c = QGuiApplication::overrideCursor();
        // Once a notice arrives without the wait cursor this stays false. It starts out true, so
        // it means something only together with the check that notices did arrive.
        waitShown = waitShown && c && c->shape() == Qt::WaitCursor;
    }
    std::vector<std::pair<TGridExportState, int>> notices;
    bool waitShown = true;
};

}  // namespace

TEST_F(ExGridFiles, AsciiColumnsTakeTheirLongestLine) {
    NoticeGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetFixedRows(0);
    g.SetFixedCols(0);
    g.Clear();
    g.SetMultilinecells(true);
    g.SetCells(0, 0, "abc");
    g.SetCells(0, 1, "7");
    g.GetCellProperties(0, 1)->SetAlignment(taRightJustify);
    const QString wide(300, u'w');
    g.SetCells(1, 0, wide);
    g.SetCells(2, 0, "end");
    g.SetCells(1, 2, "top\r\nsecond");
    g.SetCells(2, 2, "z");
    g.SaveToASCII(path("a.txt"), true);
    const QStringList lines = asciiLines(path("a.txt"));
    ASSERT_EQ(lines.size(), 4);
    // A column is as wide as its longest line, here 3, 300 and 3, and one space follows it. The
    // right-aligned "7" below therefore gets two spaces in front and one behind.
    EXPECT_EQ(lines[0], "abc " + wide + " end ");
    EXPECT_TRUE(lines[1].startsWith("  7 ")) << lines[1].toStdString();
    // Four spaces stand for the empty first column and its gap. "top" is then filled with 297
    // spaces to reach 300, plus one for the gap, and "z" with two plus one.
    EXPECT_EQ(lines[2], "    top" + QString(297 + 1, u' ') + "z   ");
    EXPECT_EQ(lines[3], "    second") << "the second line starts at its column";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(g.waitShown);
    // One notice per grid row and not per line of text: row 2 takes two lines but is announced
    // once. The end is reported with row -1.
    const std::vector<std::pair<TGridExportState, int>> expected = {
        {esExportStart, 0}, {esExportNewRow, 0}, {esExportNewRow, 1}, {esExportNewRow, 2}, {esExportDone, -1}};
    EXPECT_EQ(g.notices, expected);

    g.AppendToASCII(path("a.txt"), false);
    const QStringList both = asciiLines(path("a.txt"));
    ASSERT_EQ(both.size(), 8);
    EXPECT_EQ(both.mid(0, 4), lines) << "the lines already there stay first";
    EXPECT_EQ(both.mid(4), lines);

    // A failed export raises and gives the cursor back.
    EXPECT_THROW(g.SaveToASCII(dir.path(), true), EExGridError);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(GridAsciiExport, CentringPadsOnceWhateverTheWidth) {
    // Half the room each side, rounded up: an odd room makes the piece one wider than its column.
    struct Case {
        const char* text;
        int width;
        const char* line;
    };
    // A short piece fills its column plus one space: "ab" in 6 has room 4, so two spaces go each
    // side and one follows, 7 in all. "abc" has room 3, rounded up to two each side, which is also
    // 7 and leaves no extra space. "wide" in 2 is neither cut nor given a gap.
    const Case cases[] = {{"ab", 6, "  ab   "}, {"abc", 6, "  abc  "}, {"", 3, "    "}, {"wide", 2, "wide"}, {"ab", 2, "ab "}};
    for (const Case& c : cases) {
        QString out;
        gridascii::AppendRow(out, {c.width}, {{c.text, taCenter}}, false);
        EXPECT_EQ(out, QString::fromLatin1(c.line) + "\r\n") << c.text << " in " << c.width;
    }
    // Under a wide column the bytes made grow with the width, not with its square.
    if (!testing_support::AllocationProbe::Available()) GTEST_SKIP() << "no allocation hooks in this build";
    const int width = 20000;
    QString out;
    // Space is reserved before the probe is made, so the growth of the output string does not
    // count towards the total.
    out.reserve(4 * width);
    const testing_support::AllocationProbe probe;
    gridascii::AppendRow(out, {width}, {{"x", taCenter}}, false);
    // The column, one space after it and the CR LF: 20,003 characters.
    EXPECT_EQ(out.size(), width + 1 + 2);
    // The bound is 16 x 20,000 x 2 = 640,000 bytes. Padding that built a new string for each added
    // space would need hundreds of millions.
    EXPECT_LT(probe.Total(), size_t(16) * width * sizeof(char16_t));
}

// ---------------------------------------------------------------- progress, notices, copying

TEST_F(ExGridFiles, ProgressRisesToOneHundredOnce) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(14);
    g.SetFixedRows(1);
    // The fixed row is left out of the saved files, so the block has fewer rows than the grid. The
    // last checks of this test depend on that.
    g.SetSaveFixedCells(false);
    for (int r = 1; r < 14; ++r) g.SetCells(1, r, QString::number(r));
    std::vector<int> told;
    g.OnFileProgress = [&](QObject* Sender, int16_t P) {
        EXPECT_EQ(Sender, &g);
        told.push_back(P);
    };
    auto check = [&](const char* What, const std::function<void()>& Act) {
        told.clear();
        Act();
        ASSERT_FALSE(told.empty()) << What;
        EXPECT_EQ(told.back(), 100) << What;
        // Strictly rising values that end at 100 mean that 100 is told once and last, and with a
        // first value of at least 0 the whole run stays within 0 to 100.
        for (size_t i = 1; i < told.size(); ++i) EXPECT_LT(told[i - 1], told[i]) << What;
        EXPECT_GE(told.front(), 0) << What;
    };
    // The order matters: each load reads the file that the save before it wrote.
    check("text save", [&] { g.SaveToFile(path("p.grid"), true); });
    check("text load", [&] { g.LoadFromFile(path("p.grid")); });
    check("binary save", [&] { g.SaveToBinFile(path("p.cells")); });
    check("binary load", [&] { g.LoadFromBinFile(path("p.cells")); });
    // The full block without its fixed row keeps its last row.
    EXPECT_EQ(g.RowCount(), 14);
    EXPECT_EQ(g.Cells(1, 13), "13");
}

TEST_F(ExGridFiles, AssignCellsCopiesTextsColoursAndGridMadeGraphics) {
    TExStringGrid src;
    src.SetColCount(4);
    src.SetRowCount(3);
    src.SetCells(1, 1, "copied");
    src.SetCells(3, 2, "last");
    src.GetCellProperties(2, 1)->SetBrushColor(0xABCDEF);
    src.GetCellProperties(2, 1)->SetFontColor(0x010203);
    src.AddCheckBox(0, 2, true, false);
    TExStringGrid g;
    // The source's cell (0, 0) is empty, so this text has to disappear: the copy replaces the
    // contents and does not merge into them.
    g.SetCells(0, 0, "replaced");
    g.GetCellProperties(4, 4)->SetBrushColor(0x111111);
    g.AssignCells(&src);
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.Cells(0, 0), "");
    EXPECT_EQ(g.Cells(1, 1), "copied");
    EXPECT_EQ(g.Cells(3, 2), "last");
    ASSERT_TRUE(g.CellHasProperties(2, 1));
    EXPECT_EQ(g.GridObjects(2, 1)->BrushColor(), 0xABCDEFu);
    EXPECT_EQ(g.GridObjects(2, 1)->FontColor(), 0x010203u);
    EXPECT_EQ(g.GetCellType(0, 2), ctCheckBox);
    // Changing the source afterwards must not reach the copy, so the grids share no cell texts.
    src.SetCells(1, 1, "changed");
    EXPECT_EQ(g.Cells(1, 1), "copied");
}
