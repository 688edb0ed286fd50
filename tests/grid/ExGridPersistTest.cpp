// Layout persistence: the column-states string, widths and order in an INI file or the per-user
// store, the visual-properties file and the print-settings section, against real files.
#include "controls/ExUtil.h"
#include "grid/ExGrid.h"
#include "grid/GridLoadLimits.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <limits>
#include <random>
#include <string>

namespace {

// Brings one grid into a known state, writes that state out, reads it into another grid and
// compares the two, mostly by their shown headers, their states string or their saved text. The
// routes treat bad input differently: a column string or a set of stored widths or positions is
// refused whole, a look file throws at the bad key and keeps what it applied before, and print
// settings decide value by value. Another group of tests installs change handlers that hide
// columns, alter the column count or free the grid while a layout is being read. Random tests draw
// from fixed seeds, so a failing seed can be run again. Files live in a temporary folder made by
// the test that uses them.
QStringList headers(TExStringGrid& g) {
    QStringList out;
    // The loop counts shown columns, and RealColIndex turns a display place into the real column
    // before the cell is read. A hidden column therefore leaves no entry: with b hidden, a, b, c
    // reads as a, c.
    for (int c = 0; c < g.ColCount(); ++c) out << g.Cells(g.RealColIndex(c), 0);
    return out;
}

// Three columns a, b, c of 64, 80, 80 (the default width 80), loaded.
void threeColumns(TExStringGrid& g) {
    g.SetColCount(3);
    g.SetFixedCols(0);
    g.SetFixedRows(1);
    g.SetDefaultColWidth(80);
    for (int c = 0; c < 3; ++c) g.SetColWidths(c, 80);
    // The first column differs from the default width, so widths that were reset or shifted by one
    // place show up in the states string.
    g.SetColWidths(0, 64);
    g.SetColumnHeaders({"a", "b", "c"});
    g.Loaded();
}

// Line ends are kept as they stand in the file, and the tests below rely on it when they search
// for "\r\n" around a key.
QString readText(const QString& path) { return plat::decodeText(testing_support::readAll(path)); }

// toUtf8 puts no byte order mark in front, so files written here also exercise the reading of
// unmarked UTF-8.
void writeText(const QString& path, const QString& text) { testing_support::writeAll(path, text.toUtf8()); }

}  // namespace

// The string has four parts parted by '#': the count, the widths, the order and the visibility
// flags. The order names columns by the place they had before any move, while the flags follow the
// present places.
TEST(ExGridColumnStates, WrittenAndRestored) {
    TExStringGrid g;
    threeColumns(g);
    EXPECT_EQ(g.ColumnStatesToString(), "3#64,80,80#0,1,2#1,1,1");
    // After the move the columns stand a, c, b, so HideColumn(2) hides b, not c. That gives the
    // order 0,2,1 and the flags 1,1,0: place 2 holds original column 1 and is hidden.
    g.MoveColumn(1, 2);
    g.HideColumn(2);
    ASSERT_EQ(headers(g), (QStringList{"a", "c"}));
    const QString s = g.ColumnStatesToString();
    EXPECT_EQ(s, "3#64,80,80#0,2,1#1,1,0");

    TExStringGrid h;
    threeColumns(h);
    h.StringToColumnStates(s);
    EXPECT_EQ(headers(h), (QStringList{"a", "c"}));
    EXPECT_EQ(h.ColumnStatesToString(), s);
    // Showing the columns again proves that the order of a hidden column was restored too: b comes
    // back last, where the move had put it, and not in the middle.
    h.UnHideColumnsAll();
    EXPECT_EQ(headers(h), (QStringList{"a", "c", "b"}));
}

TEST(ExGridColumnStates, VisibilityHidesAndTheFirstWidthsSizeTheShownColumns) {
    TExStringGrid g;
    threeColumns(g);
    // The flag at place 1 hides b. Widths are dealt out to the columns left on display, so 30 goes
    // to a and 40 to c, and the 50 sizes neither of them.
    g.StringToColumnStates("3#30,40,50#0,1,2#1,0,1");
    EXPECT_TRUE(g.IsHiddenColumn(1));
    EXPECT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.ColWidths(0), 30);
    EXPECT_EQ(g.ColWidths(1), 40);
    EXPECT_EQ(headers(g), (QStringList{"a", "c"}));
}

TEST(ExGridColumnStates, AnythingThatDoesNotFitChangesNothing) {
    // Between them the strings break these rules: the count is a positive number and equals the
    // length of the lists, widths are neither negative nor as large as 40000, the order holds 0 to
    // count-1 once each, flags are 0 or 1, at least one column stays shown, and nothing follows
    // the fourth part.
    const char* bad[] = {
        "abc",
        "2147483647#64,80,80#0,1,2#1,1,1",
        "3#64,80,80#0,0,1#1,1,1",
        "3#-5,80,80#0,1,2#1,1,1",
        "3#64,80,40000#0,1,2#1,1,1",
        "4#64,80,80#0,1,2#1,1,1",
        "3#64,80,80#0,1,3#1,1,1",
        "3#64,80,80#0,1,2#1,2,1",
        "3#64,80,80#0,1,2#1,1",
        "0##",
        "3#64,x,80#0,1,2#1,1,1",
        "3#64,80,80#0,1,2#1,1,1#more",
        "3#64,80,80#0,1,2#0,0,0",
    };
    for (const char* s : bad) {
        TExStringGrid g;
        threeColumns(g);
        // The grid starts from b, c, a and not from its default order, so a refused string that
        // still reset the order would be noticed as well as one that was half applied.
        g.MoveColumn(0, 2);
        const QString before = g.ColumnStatesToString();
        g.StringToColumnStates(s);
        EXPECT_EQ(g.ColumnStatesToString(), before) << s;
        EXPECT_EQ(headers(g), (QStringList{"b", "c", "a"})) << s;
    }
    // Real columns from 512 on are never hidden: a string hiding one is none the grid wrote.
    QStringList widths, flags;
    // The count in a string need not match the grid: one of three columns takes on 600 here. The
    // order part is left empty, which is accepted and moves nothing.
    for (int i = 0; i < 600; ++i) {
        widths << "10";
        flags << (i == 550 ? "0" : "1");
    }
    TExStringGrid g;
    threeColumns(g);
    // The flag at 550 is 0, beyond the last column that can be hidden, so the whole string is
    // refused and the grid keeps its three columns.
    g.StringToColumnStates("600#" + widths.join(',') + "##" + flags.join(','));
    EXPECT_EQ(g.ColCount(), 3);
    // With 550 shown and 7 hidden instead, the same string is accepted: 600 columns less the
    // hidden one leaves 599 on display.
    flags[550] = "1";
    flags[7] = "0";
    g.StringToColumnStates("600#" + widths.join(',') + "##" + flags.join(','));
    EXPECT_EQ(g.ColCount(), 599);
    EXPECT_TRUE(g.IsHiddenColumn(7));

    // More columns than a layout file may bring: refused before anything changes, not half applied.
    TExStringGrid k;
    threeColumns(k);
    k.MoveColumn(0, 2);
    k.HideColumn(1);
    const QString before = k.ColumnStatesToString();
    const int tooMany = gridlimits::kMaxCols + 1;
    QString huge = QString::number(tooMany) + u'#';
    // The widths list has exactly tooMany entries, tooMany - 1 times "0," and a last "0", so it
    // agrees with the count and the string is not refused for a mismatch between the two.
    huge += QString("0,").repeated(tooMany - 1) + "0##";
    EXPECT_NO_THROW(k.StringToColumnStates(huge));
    EXPECT_EQ(k.ColumnStatesToString(), before);
}

TEST(ExGridColumnSizes, WidthsAndOrderInAnIniFileAndThePerUserStore) {
    QTemporaryDir dir;
    // QSettings objects of this format and scope that are created afterwards keep their files
    // under the temporary folder. The setting holds for the whole process and does not reach
    // objects that already exist, so it comes before the first grid.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    for (TColumnSizeLocation where : {clIniFile, clRegistry}) {
        SCOPED_TRACE(where);
        auto setUp = [&](TExStringGrid& g) {
            threeColumns(g);
            g.ColumnSize().SetLocation(where);
            // The key means two things: the path of a file for clIniFile, and a key path inside
            // the per-user store for clRegistry.
            g.ColumnSize().SetKey(where == clIniFile ? dir.filePath("grid.ini") : QStringLiteral("Software\\Test"));
            g.ColumnSize().SetSection("Table");
        };
        {
            TExStringGrid g;
            setUp(g);
            // The move makes the order b, c, a, and the width 123 is then given to place 1, which
            // is c by now. Both are saved by explicit calls, since the automatic saving is not
            // switched on here.
            g.MoveColumn(0, 2);
            g.SetColWidths(1, 123);
            g.SaveColSizes();
            g.SaveColPositions();
        }
        TExStringGrid h;
        setUp(h);
        // Positions are read before widths because the widths were stored by the places the
        // columns have after the move: Col1=123 belongs to c only once the order b, c, a is back.
        h.LoadColPositions();
        EXPECT_EQ(headers(h), (QStringList{"b", "c", "a"}));
        h.LoadColSizes();
        EXPECT_EQ(h.ColWidths(1), 123);
    }
    plat::TIniFile ini(dir.filePath("grid.ini"));
    // The keys carry the display place and the positions hold original columns: Pos2=0 says that
    // the last place shows the column that was first.
    EXPECT_EQ(ini.ReadInteger("Table", "Col1", -1), 123);
    EXPECT_EQ(ini.ReadInteger("Table", "Pos2", -1), 0);
}

TEST(ExGridColumnSizes, SavedAtDestructionLoadedAtLoaded) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("auto.ini");
    auto setUp = [&](TExStringGrid& g) {
        // With Save on, the grid writes its widths when it is destroyed and reads them in Loaded.
        // Location, key and section must therefore be set before Loaded runs, or there is nothing
        // to read from.
        g.ColumnSize().SetSave(true);
        g.ColumnSize().SetLocation(clIniFile);
        g.ColumnSize().SetKey(ini);
        g.ColumnSize().SetSection("S");
    };
    {
        // Nothing in this block saves explicitly: the closing brace destroys the grid, and that is
        // what writes the file the second grid reads.
        TExStringGrid g;
        setUp(g);
        g.SetColWidths(2, 77);
    }
    TExStringGrid h;
    setUp(h);
    h.Loaded();
    EXPECT_EQ(h.ColWidths(2), 77);
}

TEST(ExGridColumnSizes, ValuesOutOfRangeChangeNothing) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("bad.ini");
    // The width cases pair a good Col0=10 with a bad Col1. Column 0 must still be 64 afterwards,
    // so one bad value refuses the good one beside it. The position cases name a column twice or
    // name column 7 of three.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"negative width", "[S]\nCol0=10\nCol1=-5\n"},
        {"huge width", "[S]\nCol0=10\nCol1=99999\n"},
        {"positions not a permutation", "[S]\nPos0=0\nPos1=0\nPos2=1\n"},
        {"a position past the columns", "[S]\nPos0=0\nPos1=1\nPos2=7\n"},
    };
    for (const Case& c : cases) {
        writeText(ini, c.text);
        TExStringGrid g;
        threeColumns(g);
        g.ColumnSize().SetLocation(clIniFile);
        g.ColumnSize().SetKey(ini);
        g.ColumnSize().SetSection("S");
        // Both loads run for every case. The width cases hold no position keys and the position
        // cases no width keys, so the load without keys must leave the grid alone too.
        g.LoadColSizes();
        g.LoadColPositions();
        EXPECT_EQ(g.ColWidths(0), 64) << c.name;
        EXPECT_EQ(headers(g), (QStringList{"a", "b", "c"})) << c.name;
    }
}

// The bytes fc and df are ü and ß in Windows-1252 and do not form valid UTF-8 here, so the reader
// has to fall back to that code page. The "e" after them is a literal of its own because a hex
// escape takes in every hex digit that follows, and "e" is one.
TEST(ExGridIniFile, PlainSectionsCaseInsensitiveAndEncodings) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    // Windows-1252 without a mark; blanks around names and values; comments.
    testing_support::writeAll(path, QByteArray("; note\r\n[Sect]\r\n Name = Gr\xfc\xdf" "e \r\nnoequals\r\n"));
    plat::TIniFile ini(path);
    // Section and key are asked for in another case than the file uses, and the blanks around the
    // name and the value are gone.
    EXPECT_EQ(ini.ReadString("sect", "NAME", "-"), QString::fromUtf8("Grüße"));
    EXPECT_EQ(ini.ReadInteger("Sect", "Name", 7), 7) << "no integer";
    // The quotes enclose only a part of this value, so they must not be stripped, the '=' must not
    // split it again, and the ';' must not start a comment.
    ini.WriteString("Sect", "Quote", "\"a=b\"; c");
    ini.WriteInteger("Other", "N", -3);
    ASSERT_TRUE(ini.UpdateFile());
    // A second reader on the same path sees what UpdateFile put on the disk and not what the first
    // object holds in memory.
    plat::TIniFile back(path);
    EXPECT_EQ(back.ReadString("Sect", "Name", "-"), QString::fromUtf8("Grüße")) << "written as UTF-8 with a mark";
    EXPECT_EQ(back.ReadString("Sect", "Quote", "-"), "\"a=b\"; c");
    EXPECT_EQ(back.ReadInteger("other", "n", 0), -3);
    EXPECT_TRUE(testing_support::readAll(path).startsWith("\xEF\xBB\xBF"));
}

TEST(ExGridVisualProps, RoundTripAndTheFileForm) {
    QTemporaryDir dir;
    const QString file = dir.filePath("look.txt");
    TExStringGrid g;
    // A look sets colours of its own; the custom one leaves them.
    g.SetLook(glCustom);
    // A colour without a name is written as '$' and eight hex digits, so 0x123456 becomes
    // $00123456. A colour with a name, such as clBtnFace below, is written as its identifier.
    g.SetSelectionColor(0x123456);
    g.SetURLShow(true);
    g.SetScrollColor(plat::clBtnFace);
    g.Font().SetStyle({plat::fsBold, plat::fsItalic});
    g.Font().SetSize(11);
    g.Font().SetName("Courier New");
    g.ControlLook().SetControlStyle(csFlat);
    g.Grouping().SetHeaderLineWidth(5);
    g.BackGround().SetDisplay(bdGradientVert);
    g.SaveVisualProps(file);

    const QString text = readText(file);
    // The line end is part of each search, so a value must end where expected. "Look=" followed at
    // once by the line end is how glCustom is stored: as an empty value.
    for (const char* line : {"SelectionColor=$00123456", "URLShow=true", "ScrollColor=clBtnFace",
                             "Font.Style=fsBold,fsItalic", "Font.Size=11", "Font.Name=Courier New",
                             "ControlLook.ControlStyle=csFlat", "Look=", "BackGround.Display=bdGradientVert",
                             "Balloon.BackgroundColor=clNone"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line) + "\r\n")) << line;
    // The order of the keys is part of the format: they are applied as they are read, and a look
    // sets colours of its own, so a colour has to follow the look to survive it.
    EXPECT_LT(text.indexOf("Grouping.SummaryLineWidth"), text.indexOf("GridLineColor")) << "writing order";

    TExStringGrid h;
    h.LoadVisualProps(file);
    EXPECT_EQ(h.SelectionColor(), 0x123456u);
    EXPECT_TRUE(h.URLShow());
    EXPECT_EQ(h.ScrollColor(), plat::clBtnFace);
    EXPECT_EQ(h.Font().Style(), (plat::TFontStyles{plat::fsBold, plat::fsItalic}));
    EXPECT_EQ(h.Font().Size(), 11);
    EXPECT_EQ(h.Font().Name(), "Courier New");
    EXPECT_EQ(h.ControlLook().ControlStyle(), csFlat);
    EXPECT_EQ(h.Look(), glCustom);
    EXPECT_EQ(h.Grouping().HeaderLineWidth(), 5);
    EXPECT_EQ(h.BackGround().Display(), bdGradientVert);
    EXPECT_EQ(h.GridLineColor(), g.GridLineColor()) << "read after the look, so it stands";
}

// A font key's parts (colour, style, size, face) are applied one at a time, and each reaches the
// font's change notice: a handler there that frees the grid ends the reading at once, whichever
// part it came from.
TEST(ExGridVisualProps, AFontNoticeThatFreesTheGridEndsTheReading) {
    QTemporaryDir dir;
    const QString file = dir.filePath("look.txt");
    TExStringGrid src;
    src.SaveVisualProps(file);
    // One round for each of the four parts of a font key: freeAt says at which change notice the
    // grid is deleted.
    for (int freeAt = 1; freeAt <= 4; ++freeAt) {
        // QPointer turns null when the object it points to is destroyed, so the test can ask
        // whether the grid is gone without touching freed memory.
        QPointer<TExStringGrid> g(new TExStringGrid);
        // A face and size other than the file's, so that every part is a change.
        g->ActiveCellFont().SetName("Courier New");
        // Three more than the size in the file, whatever that is, so that reading the size is a
        // real change and raises a notice.
        g->ActiveCellFont().SetSize(src.ActiveCellFont().Size() + 3);
        g->ActiveCellFont().SetStyle({plat::fsItalic});
        g->ActiveCellFont().SetColor(0x010203);
        int notices = 0;
        // The handler is installed after the four setters above, so their own changes are not
        // counted. It counts before it deletes and touches nothing afterwards. The counter is a
        // local of the test and outlives the grid, so a notice after the deletion would still
        // raise it above freeAt.
        g->ActiveCellFont().OnChange = [&] {
            if (++notices == freeAt) delete g.data();
        };
        g->LoadVisualProps(file);
        EXPECT_TRUE(g.isNull()) << freeAt;
        EXPECT_EQ(notices, freeAt) << "the reading went on after the grid was freed";
        // Deleting a null pointer does nothing, so this frees the grid only if the handler did
        // not.
        delete g.data();
    }
}

TEST(ExGridVisualProps, MissingKeysBadNumbersAndLooks) {
    QTemporaryDir dir;
    const QString file = dir.filePath("look.txt");
    TExStringGrid src;
    src.SaveVisualProps(file);
    QString text = readText(file);

    // Cuts one line out of the text, from the line break before the key up to the break after it,
    // which stays. In "A=1\r\nB=2\r\nC=3" the key B is found at 3 and the next break at 8, so five
    // characters go and "A=1\r\nC=3" is left. Looking for the break in front keeps Font.Size from
    // matching inside a key such as ActiveCellFont.Size.
    auto without = [](QString t, const QString& key) {
        const qsizetype at = t.indexOf("\r\n" + key + "=");
        return at < 0 ? t : t.remove(at, t.indexOf("\r\n", at + 2) - at);
    };
    {
        TExStringGrid g;
        // The grid is red before the load, so clNone afterwards shows that a missing colour key
        // gives a default and does not keep the colour the grid had.
        g.SetScrollColor(plat::clRed);
        writeText(file, without(text, "ScrollColor"));
        g.LoadVisualProps(file);
        EXPECT_EQ(g.ScrollColor(), plat::clNone);
    }
    {
        TExStringGrid g;
        // A missing number is treated like an unreadable one: without Font.Size the load throws.
        QString t = without(text, "Font.Size");
        // Renames the key to lower case with a new value and moves the old value to an unknown key
        // X, which the reader must pass over. The colour can then only have come from the
        // lower-case line.
        t.replace("\r\nSelectionColor=", "\r\nselectioncolor=$00ABCDEF\r\nX=");
        writeText(file, t);
        g.SetActiveCellColor(0x111111);
        // Unlike the column-states string, a look file is not taken whole or not at all: the
        // exception leaves the grid with the keys applied up to that point.
        EXPECT_THROW(g.LoadVisualProps(file), EConvertError);
        EXPECT_EQ(g.SelectionColor(), 0xABCDEFu) << "keys before the bad one stay applied; names ignore case";
        EXPECT_EQ(g.ActiveCellColor(), 0x111111u) << "keys after it are not read";
    }
    struct Case {
        const char* look;
        // Names are matched without regard to case and an empty value means glCustom. An unknown
        // name ends in glOffice2007, which is also the look the grid is given before the load.
        TGridLook expected;
    } cases[] = {{"glvista", glVista}, {"GLWIN7", glWin7}, {"glNothing", glOffice2007}, {"", glCustom}};
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetLook(glOffice2007);
        QString t = text;
        // The line break in front ties the pattern to the key named just "Look", so the
        // ControlLook keys are left as they are.
        t.replace(QRegularExpression("\r\nLook=[^\r]*\r\n"), QString("\r\nLook=%1\r\n").arg(c.look));
        writeText(file, t);
        g.LoadVisualProps(file);
        EXPECT_EQ(g.Look(), c.expected) << c.look;
    }

    TExStringGrid g;
    const QString missing = dir.filePath("none.txt");
    // A look file that is not there is an error, whereas print settings read from a missing file
    // give defaults. FAIL returns from the test, so it must stand inside the try after the call
    // that should throw.
    try {
        g.LoadVisualProps(missing);
        FAIL();
    } catch (const EExGridError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot open file " + missing);
    }
    const QString nowhere = dir.filePath("no/such/dir/look.txt");
    try {
        g.SaveVisualProps(nowhere);
        FAIL();
    } catch (const EExGridError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot Create " + nowhere);
    }
}

TEST(ExGridVisualProps, FontSizesAtTheIntegerLimitsGiveAFont) {
    // Any integer the file holds as a font size is a size: the ones whose pixel height is the
    // most negative integer, or beyond it, give the largest or the smallest font, never an overflow.
    QTemporaryDir dir;
    const QString file = dir.filePath("look.txt");
    TExStringGrid src;
    src.SaveVisualProps(file);
    const QString text = readText(file);
    // At 96 pixels and 72 points to the inch a size is multiplied by 4/3, and a positive size
    // gives a negative height. 1610612736 * 4 / 3 is 2147483648, so that size gives exactly the
    // most negative 32-bit integer, and its negative gives a height one past the largest. The
    // other two are the limits of the size itself.
    for (const char* size : {"-1610612736", "1610612736", "-2147483648", "2147483647"}) {
        SCOPED_TRACE(size);
        QString t = text;
        t.replace(QRegularExpression("\r\nFont.Size=[^\r]*"), QStringLiteral("\r\nFont.Size=%1").arg(size));
        writeText(file, t);
        TExStringGrid g;
        g.LoadVisualProps(file);
        // QFont::pixelSize returns -1 for a font that was not given a pixel size, so a value above
        // 0 shows that a usable height came out of the conversion.
        EXPECT_GT(g.Font().ToQFont().pixelSize(), 0);
    }
}

TEST(ExGridVisualProps, GroupLineWidthsAreBoundedWhereTheyArePainted) {
    // A layout file refuses such widths (SizesOutsideWhatAScreenShowsRefuseTheFile); set by the
    // program, a width is the pen of a row's border: the largest integers paint a line no wider
    // than a row, not an overflow or a band over the whole grid.
    QWidget form;
    // The form owns the grid as its parent and deletes it at the end of the test, so there is no
    // delete here.
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 300, 200);
    g->SetColCount(3);
    g->SetRowCount(6);
    g->SetDefaultRowHeight(20);
    for (int r = 1; r < 6; ++r) g->SetCells(1, r, QStringLiteral("r%1").arg(r));
    g->AddNode(1, 3);
    // The two line widths take opposite extremes, so both a huge and a negative pen width go
    // through the painting code in one pass.
    g->Grouping().SetHeaderLineWidth(std::numeric_limits<int32_t>::max());
    g->Grouping().SetHeaderUnderline(true);
    g->Grouping().SetSummaryLineWidth(std::numeric_limits<int32_t>::min());
    form.show();
    // The window has to be on screen before the viewport is repainted and grabbed. The ASSERT ends
    // the test if it does not appear, since the pixel check would then mean nothing.
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    g->viewport()->repaint();
    const QImage img = g->viewport()->grab().toImage();
    // The probe is 30 pixels in and 8 down in row 4, about the middle of a row 20 pixels high. A
    // line of unbounded width drawn at the node in row 1 would cover that point.
    const plat::TRect below = g->CellRect(1, 4);
    const QRgb line = plat::ColorToRGB(g->Grouping().HeaderLineColor());
    EXPECT_NE(img.pixel(below.Left + 30, below.Top + 8), line) << "the node row's line stays in its row";
}

TEST(ExGridPrintSettings, DefaultsRulesAndTitleLines) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("print.ini");
    TExStringGrid g;
    // The file does not exist yet: loading from it is no error and leaves the settings at the
    // defaults checked below.
    g.LoadPrintSettings(ini, "Print");
    const TPrintSettings& ps = g.PrintSettings();
    EXPECT_EQ(ps.ColumnSpacing(), 20);
    EXPECT_EQ(ps.RowSpacing(), 20);
    EXPECT_EQ(ps.TitleSpacing(), 20);
    EXPECT_EQ(ps.LeftSize(), 100);
    EXPECT_EQ(ps.FooterSize(), 100);
    EXPECT_EQ(ps.Font().Name(), "Arial");
    EXPECT_EQ(ps.HeaderFont().Size(), 10);
    EXPECT_TRUE(ps.Centered());
    EXPECT_FALSE(ps.UseDisplayFont());
    EXPECT_EQ(ps.Borders(), pbNoborder);

    // The font is copied, changed and handed back through SetFont, because the const reference
    // gives no way to change it in place.
    plat::TFont italic = ps.Font();
    italic.SetStyle({plat::fsItalic});
    g.PrintSettings().SetFont(italic);
    g.PrintSettings().SetTitleLines({"First line", "Second"});
    g.PrintSettings().SetBorders(pbAround);
    g.PrintSettings().SetOrientation(poLandscape);
    g.SavePrintSettings(ini, "Print");
    const QString text = readText(ini);
    // In the file each title line, the last one included, is followed by the two characters
    // backslash and n, so two lines need two such pairs. A real line break would end the INI
    // value.
    EXPECT_TRUE(text.contains("TitleLines=First line\\nSecond\\n\r\n"));
    EXPECT_TRUE(text.contains("Centered=Y\r\n"));

    QString t = text;
    // The values are stored as ordinals and bit sets. FontStyle 2 is italic and 1 is bold, so the
    // file now asks for bold. Borders 9, Date 7 and Orientation 2 each lie just past the end of
    // their ranges, 0 to 8, 0 to 6 and 0 to 1.
    t.replace("FontStyle=2", "FontStyle=1").replace("Borders=5", "Borders=9").replace("Date=0", "Date=7");
    t.replace("Orientation=1", "Orientation=2");
    writeText(ini, t);
    TExStringGrid h;
    // The second grid starts with settings unlike both the file and the defaults, which tells a
    // kept value from a replaced one. Its italic joins the bold from the file, its pbDouble stays,
    // and its ppTopLeft gives way to ppNone.
    h.PrintSettings().SetFont(italic);
    h.PrintSettings().SetBorders(pbDouble);
    h.PrintSettings().SetDate(ppTopLeft);
    h.LoadPrintSettings(ini, "Print");
    EXPECT_EQ(h.PrintSettings().Font().Style(), (plat::TFontStyles{plat::fsBold, plat::fsItalic}))
        << "styles are only added";
    EXPECT_EQ(h.PrintSettings().TitleLines(), (QStringList{"First line", "Second"}));
    EXPECT_EQ(h.PrintSettings().Borders(), pbDouble) << "out of range leaves the setting";
    EXPECT_EQ(h.PrintSettings().Date(), ppNone) << "out of range gives none";
    EXPECT_EQ(h.PrintSettings().Orientation(), poPortrait) << "out of range leaves the setting";
}

TEST(ExGridPrintSettings, AFileThatCannotBeWrittenIsReportedAndAnOldOneStays) {
    QTemporaryDir dir;
    TExStringGrid g;
    g.PrintSettings().SetTitleText("Report");
    const QString nowhere = dir.filePath("no/such/dir/print.ini");
    try {
        g.SavePrintSettings(nowhere, "Print");
        // ADD_FAILURE records the failure and goes on, so the checks further down still run.
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const EExGridError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot Create " + nowhere);
    }
    EXPECT_FALSE(QFileInfo::exists(nowhere));

    // A write that fails half-way (the file-size limit stands in for a full disk; it binds root too).
    const QString ini = dir.filePath("print.ini");
    // The old section alone is longer than the 4096 bytes allowed below, so a rewrite that keeps
    // it must run into the limit part of the way through.
    const QString old = "[Other]\r\nKeep=" + QString(6000, 'k') + "\r\n";
    writeText(ini, old);
    const QByteArray before = testing_support::readAll(ini);
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the code under test can report.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = limit;
    // Only the soft limit is lowered. The hard one stays as it was, so a process without
    // privileges may raise the soft limit again afterwards.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    QString message;
    // The error is caught here and its text kept, so that the limit and the signal handler, which
    // hold for the whole process, are put back before any check is made.
    try {
        g.SavePrintSettings(ini, "Print");
    } catch (const EExGridError& e) {
        message = QString::fromUtf8(e.what());
    }
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Cannot Create " + ini);
    // The old content must be there byte for byte: a failed save may not leave a shortened or
    // mixed file behind.
    EXPECT_EQ(testing_support::readAll(ini), before);
}

// Sizes and offsets from a layout file size the paint: a value no screen can show refuses the
// file as a bad number does, before it reaches a glyph, a pen or a picture's place.
TEST(ExGridVisualProps, SizesOutsideWhatAScreenShowsRefuseTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("look.txt");
    TExStringGrid src;
    src.SaveVisualProps(file);
    const QString text = readText(file);
    // The third field says whether the file must be refused. Offsets may be negative (-20 is
    // taken), glyph sizes and line widths may not, and Balloon.Transparency is tried on both sides
    // of the range of one byte, at -1 and 256.
    struct Case {
        const char* key;
        const char* value;
        bool refused;
    } cases[] = {
        {"ControlLook.CheckSize", "100000", true},     {"ControlLook.CheckSize", "2147483647", true},
        {"ControlLook.CheckSize", "-1", true},         {"ControlLook.CheckSize", "24", false},
        {"ControlLook.RadioSize", "30000", true},      {"ControlLook.RadioSize", "2147483647", true},
        {"ControlLook.RadioSize", "12", false},        {"BackGround.Top", "2147483647", true},
        {"BackGround.Left", "-2147483648", true},      {"BackGround.Left", "-20", false},
        {"Grouping.HeaderLineWidth", "1000000", true}, {"Grouping.SummaryLineWidth", "-5", true},
        {"Grouping.SummaryLineWidth", "3", false},
        {"Balloon.Transparency", "256", true},         {"Balloon.Transparency", "-1", true},
        {"Balloon.Transparency", "200", false},
    };
    for (const Case& c : cases) {
        QString t = text;
        // The key is escaped because it contains dots, which a pattern would otherwise match
        // against any character. The breaks on both sides are matched and written back, so exactly
        // one whole line is replaced.
        t.replace(QRegularExpression(QString("\r\n%1=[^\r]*\r\n").arg(QRegularExpression::escape(c.key))),
                  QString("\r\n%1=%2\r\n").arg(c.key, c.value));
        writeText(file, t);
        TExStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(2);
        // A check box, a radio button and a background picture are put in so that the grab at the
        // end really paints with the sizes and offsets the file may have changed.
        g.AddCheckBox(1, 1, true, false);
        g.AddRadioButton(0, 1, true);
        g.BackGround().SetBitmap(plat::TBitmap(4, 4));
        g.resize(200, 100);
        if (c.refused) {
            EXPECT_THROW(g.LoadVisualProps(file), EConvertError) << c.key << "=" << c.value;
        } else {
            g.LoadVisualProps(file);
            // The lambda is called on the spot: it saves the grid and reads the file back, so an
            // accepted value is checked in its stored form and with its own key.
            const QString back = [&] {
                g.SaveVisualProps(dir.filePath("back.txt"));
                return readText(dir.filePath("back.txt"));
            }();
            EXPECT_TRUE(back.contains(QString("\r\n%1=%2\r\n").arg(c.key, c.value))) << c.key;
        }
        // These checks and the grab run after a refusal as well: the exception must leave a grid
        // whose sizes are still within bounds and which can paint.
        EXPECT_LE(g.ControlLook().CheckSize(), 512);
        EXPECT_LE(g.ControlLook().RadioSize(), 512);
        EXPECT_FALSE(g.grab().isNull());
    }
}

// Code that sets a size past what a screen shows gets the largest one: the paint and the layout
// never do arithmetic that overflows or ask for a picture of gigabytes.
TEST(ExGridVisualProps, SizesSetInCodeAreBounded) {
    // The glyphs are tried in three control styles, so that the bounded sizes go through the
    // painting of each of them.
    for (int style : {csClassic, csWinXP, csTheme}) {
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(3);
        g.AddCheckBox(1, 1, true, false);
        g.AddRadioButton(2, 1, true);
        g.ControlLook().SetControlStyle(TControlStyle(style));
        g.ControlLook().SetCheckSize(std::numeric_limits<int>::max());
        g.ControlLook().SetRadioSize(std::numeric_limits<int>::max());
        g.BackGround().SetLeft(std::numeric_limits<int>::max());
        g.BackGround().SetTop(std::numeric_limits<int>::min());
        g.BackGround().SetBitmap(plat::TBitmap(4, 4));
        g.resize(200, 100);
        // A size that is too large is held at the upper end. A result of 15 or less would mean
        // that it had been replaced by a small one instead.
        EXPECT_GT(g.ControlLook().CheckSize(), 15);
        EXPECT_LE(g.ControlLook().CheckSize(), 512);
        EXPECT_LE(g.ControlLook().RadioSize(), 512);
        EXPECT_LE(g.BackGround().Left(), 32767);
        // The lower bound is -32767, so the offset can be negated or added to a cell position
        // without leaving the range of an int.
        EXPECT_GE(g.BackGround().Top(), -32767);
        EXPECT_FALSE(g.grab().isNull());
        g.MouseActions().SetPreciseCheckBoxCheck(true);
        (void)g.IsInCheckBox(1, 1, 5, 5);
    }
}

// The progress margins are sizes a program sets like the glyph sides: the largest and the smallest
// it can set are held to what a screen shows, and every cell that insets its bar by them paints (a
// margin wider than the cell leaves no bar).
TEST(ExGridVisualProps, ProgressMarginsSetInCodeAreBounded) {
    for (const int margin : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(margin);
        QWidget form;
        form.resize(320, 220);
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 300, 200);
        g->SetColCount(4);
        g->SetRowCount(4);
        g->SetCells(1, 1, "40");
        g->AddProgress(1, 1, 0x00FF00, 0xFFFFFF);
        g->SetCells(2, 1, "40");
        g->AddExProgress(2, 1, 0, 100);
        g->SetCells(3, 1, "-5");
        g->AddRangeIndicator(3, 1, 10, 0x0000FF, 0x00FF00, true);
        g->ControlLook().SetProgressMarginX(margin);
        g->ControlLook().SetProgressMarginY(margin);
        // The largest integer must come down to kMaxGlyphSize or less and the most negative one
        // must come up to at least 0, since a negative margin would make the bar larger than its
        // cell instead of smaller.
        EXPECT_GE(g->ControlLook().ProgressMarginX(), 0);
        EXPECT_LE(g->ControlLook().ProgressMarginX(), kMaxGlyphSize);
        EXPECT_GE(g->ControlLook().ProgressMarginY(), 0);
        EXPECT_LE(g->ControlLook().ProgressMarginY(), kMaxGlyphSize);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        EXPECT_FALSE(g->grab().toImage().isNull());
    }
}

TEST(ExGridColumnStates, RandomMovesHidesAndWidthsComeBackInAFreshGrid) {
    // Moves, hides, shows and widths at random on a grid of n headed columns; the states string
    // read into a fresh grid of the same columns shows the same columns in the same order and
    // widths, and showing every column gives both the same order.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // The sequence of mt19937 is fixed by the standard, so a seed gives the same steps on
        // every platform. That is also why pick uses a plain remainder: the results of the
        // library's distributions differ between implementations.
        std::mt19937 rng(seed);
        // Gives 0 to n-1. The n must be above 0, because a remainder by zero is undefined, so the
        // steps below need a grid that keeps at least one column on display.
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        const int n = 2 + pick(7);
        QStringList names;
        for (int c = 0; c < n; ++c) names << QStringLiteral("h%1").arg(c);
        auto setUp = [&](TExStringGrid& g) {
            g.SetColCount(n);
            g.SetFixedCols(0);
            g.SetFixedRows(1);
            g.SetColumnHeaders(names);
            g.Loaded();
        };
        TExStringGrid g;
        setUp(g);
        // Collects the steps in words for the trace, so that a failing seed shows what led to the
        // state without a debugger.
        std::string done;
        for (int step = 0; step < 8; ++step) {
            switch (pick(4)) {
            case 0: {
                // Moves and widths take display places and draw from ColCount, while hiding and
                // showing take a column among all of them, hidden ones included, and draw from
                // TotalColCount.
                const int a = pick(g.ColCount()), b = pick(g.ColCount());
                g.MoveColumn(a, b);
                done += "move " + std::to_string(a) + ">" + std::to_string(b) + "; ";
                break;
            }
            case 1: {
                const int c = pick(g.TotalColCount());
                g.HideColumn(c);
                done += "hide " + std::to_string(c) + "; ";
                break;
            }
            case 2: {
                const int c = pick(g.TotalColCount());
                g.UnHideColumn(c);
                done += "show " + std::to_string(c) + "; ";
                break;
            }
            default: {
                const int c = pick(g.ColCount()), w = 10 + pick(90);
                g.SetColWidths(c, w);
                done += "width " + std::to_string(c) + "=" + std::to_string(w) + "; ";
            }
            }
        }
        // The string is taken while columns are still hidden. The INI part further down runs after
        // they have been shown again, because positions and widths alone do not say which columns
        // are hidden.
        const QString s = g.ColumnStatesToString();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + done + s.toStdString());
        TExStringGrid h;
        setUp(h);
        h.StringToColumnStates(s);
        ASSERT_EQ(headers(h), headers(g));
        for (int c = 0; c < g.ColCount(); ++c) EXPECT_EQ(h.ColWidths(c), g.ColWidths(c)) << c;
        EXPECT_EQ(h.ColumnStatesToString(), s);
        // Equal shown headers do not prove equal order, since a hidden column could stand in the
        // wrong place unseen. Showing the columns in both grids brings such a difference out.
        g.UnHideColumnsAll();
        h.UnHideColumnsAll();
        EXPECT_EQ(headers(h), headers(g));

        // The same through the column order and widths of an INI file.
        QTemporaryDir dir;
        for (TExStringGrid* x : {&g, &h}) {
            x->ColumnSize().SetLocation(clIniFile);
            x->ColumnSize().SetKey(dir.filePath("cols.ini"));
            x->ColumnSize().SetSection("S");
        }
        g.SaveColPositions();
        g.SaveColSizes();
        TExStringGrid k;
        setUp(k);
        k.ColumnSize().SetLocation(clIniFile);
        k.ColumnSize().SetKey(dir.filePath("cols.ini"));
        k.ColumnSize().SetSection("S");
        // The order goes first, as the widths were saved by place after the moves and would
        // otherwise be given to the wrong columns.
        k.LoadColPositions();
        k.LoadColSizes();
        EXPECT_EQ(headers(k), headers(g));
        for (int c = 0; c < g.ColCount(); ++c) EXPECT_EQ(k.ColWidths(c), g.ColWidths(c)) << c;
    }
}

TEST(ExGridColumnStates, ALayoutReadIntoAMovedGridWithHiddenColumnsShowsItsOwnOrder) {
    // The states string and the stored positions name columns by the place they had before any
    // move; a grid the user has already rearranged (moved, hidden) shows the stored order all the
    // same, and the columns it had hidden by hand stay hidden when only positions are read.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        const int n = 2 + pick(7);
        QStringList names;
        for (int c = 0; c < n; ++c) names << QStringLiteral("h%1").arg(c);
        std::string done;
        auto setUp = [&](TExStringGrid& g) {
            g.SetColCount(n);
            g.SetFixedCols(0);
            g.SetFixedRows(1);
            g.SetColumnHeaders(names);
            g.Loaded();
        };
        // Six steps, of which about one in three hides a column and the others move one. The name
        // goes into the log so that the steps of the grids g, k and m can be told apart.
        auto shuffle = [&](TExStringGrid& g, const char* who) {
            for (int step = 0; step < 6; ++step) {
                if (pick(3) == 0) {
                    const int c = pick(g.TotalColCount());
                    g.HideColumn(c);
                    done += std::string(who) + " hide " + std::to_string(c) + "; ";
                } else {
                    const int a = pick(g.ColCount()), b = pick(g.ColCount());
                    g.MoveColumn(a, b);
                    done += std::string(who) + " move " + std::to_string(a) + ">" + std::to_string(b) + "; ";
                }
            }
        };
        QTemporaryDir dir;
        auto store = [&](TExStringGrid& g) {
            g.ColumnSize().SetLocation(clIniFile);
            g.ColumnSize().SetKey(dir.filePath("cols.ini"));
            g.ColumnSize().SetSection("S");
        };
        TExStringGrid g;
        setUp(g);
        store(g);
        shuffle(g, "g");
        // The string and the positions are taken before the columns are shown again. After that
        // the grid serves only to give the full order, which the string and the file are measured
        // against.
        const QString s = g.ColumnStatesToString();
        g.SaveColPositions();
        const QStringList shown = headers(g);
        g.UnHideColumnsAll();
        const QStringList whole = headers(g);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + done + s.toStdString());

        TExStringGrid k;
        setUp(k);
        shuffle(k, "k");
        // k has been rearranged in its own way. The string carries both order and visibility, so k
        // must end up showing exactly what g showed, whatever it had hidden or moved itself.
        k.StringToColumnStates(s);
        EXPECT_EQ(headers(k).join(','), shown.join(',')) << "states string";
        EXPECT_EQ(k.ColumnStatesToString(), s);

        TExStringGrid m;
        setUp(m);
        store(m);
        shuffle(m, "m");
        const QStringList before = headers(m);
        m.LoadColPositions();
        if (g.ColumnOrder().empty()) continue;  // nothing was moved, so nothing was stored
        QStringList expected;
        // Positions carry the order but no visibility: the expected result is the full stored
        // order, less the columns m had hidden before. With c, a, b stored and b, a on display in
        // m, the result is a, b.
        for (const QString& h : whole)
            if (before.contains(h)) expected << h;
        EXPECT_EQ(headers(m).join(','), expected.join(',')) << "positions";
    }
}

TEST(ExGridPrintSettings, TextsReadBackAsWrittenWithBlanksAndQuotes) {
    // The INI reader trims blanks around values: a separator " of " must not print "1of5".
    QTemporaryDir dir;
    const QString ini = dir.filePath("print.ini");
    // The texts cover blanks at either end, a quoted text, a single quote character, quotes inside
    // and blanks around quotes. The empty text must come back empty and not as the default that a
    // missing key gives.
    const QString texts[] = {" of ", "Page ", "  two", "\"quoted\"", "\"", "a \"b\" c", "", "plain", " \"x\" "};
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        TExStringGrid g;
        TPrintSettings& ps = g.PrintSettings();
        ps.SetPageNumSep(t);
        ps.SetPagePrefix(t);
        ps.SetPageSuffix(t);
        ps.SetDateFormat(t);
        ps.SetTitleText(t);
        plat::TFont f = ps.HeaderFont();
        f.SetName(t);
        ps.SetHeaderFont(f);
        // The text stands first and last in the list, so blanks or quotes at both ends of the
        // stored value are tried, and for the empty text an empty first and last line.
        ps.SetTitleLines({t, "middle", t});
        g.SavePrintSettings(ini, "P");
        TExStringGrid h;
        h.LoadPrintSettings(ini, "P");
        const TPrintSettings& back = h.PrintSettings();
        EXPECT_EQ(back.PageNumSep(), t);
        EXPECT_EQ(back.PagePrefix(), t);
        EXPECT_EQ(back.PageSuffix(), t);
        EXPECT_EQ(back.DateFormat(), t);
        EXPECT_EQ(back.TitleText(), t);
        EXPECT_EQ(back.HeaderFont().Name(), t);
        EXPECT_EQ(back.TitleLines(), (QStringList{t, "middle", t}));
    }
}

TEST(ExGridVisualProps, EveryControlStyleIsWrittenByItsIdentifier) {
    QTemporaryDir dir;
    const QString file = dir.filePath("look.txt");
    // Indexed by the ordinal of the style, so the names must stand in the order of the
    // enumeration, from csClassic to csTheme.
    const char* names[] = {"csClassic", "csFlat", "csWinXP", "csBevel3D", "csVEZ", "csGlyph", "csTheme"};
    for (int style = csClassic; style <= csTheme; ++style) {
        SCOPED_TRACE(names[style]);
        TExStringGrid g;
        g.ControlLook().SetControlStyle(TControlStyle(style));
        g.SaveVisualProps(file);
        EXPECT_TRUE(readText(file).contains(QString("\r\nControlLook.ControlStyle=%1\r\n").arg(names[style])));
        TExStringGrid h;
        // The reading grid starts with a style other than the one in the file, so a match can only
        // come from the file.
        h.ControlLook().SetControlStyle(style == csTheme ? csClassic : csTheme);
        h.LoadVisualProps(file);
        EXPECT_EQ(h.ControlLook().ControlStyle(), style);
    }
    // Files written before the fourth style had its identifier still read.
    QString t = readText(file);
    t.replace("ControlLook.ControlStyle=csTheme", "ControlLook.ControlStyle=csUnused");
    writeText(file, t);
    TExStringGrid h;
    h.LoadVisualProps(file);
    EXPECT_EQ(h.ControlLook().ControlStyle(), csBevel3D);
}

TEST(ExGridColumnStates, AMoveHandlerThatChangesTheColumnsWhileALayoutIsRead) {
    // The move handler runs at every move the layout makes; one that cuts or adds columns leaves a
    // grid whose order list, states and stored positions still name only columns it has.
    QTemporaryDir dir;
    // The handler brings six columns down to 1 or 2, or up to 9, so the layout being read names
    // either columns that are gone or fewer than there are.
    for (int cut : {1, 2, 9}) {
        SCOPED_TRACE(cut);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(3);
        g.SetFixedCols(0);
        g.ColumnSize().SetLocation(clIniFile);
        g.ColumnSize().SetKey(dir.filePath("h.ini"));
        g.ColumnSize().SetSection("S");
        for (int c = 0; c < 6; ++c) g.SetCells(c, 1, QString::number(c));
        // The stored order is 1,2,3,4,5,0, and the column is then moved back. The grid differs
        // from the stored order again, so reading it later has moves to make.
        g.MoveColumn(0, 5);
        g.SaveColPositions();
        g.MoveColumn(5, 0);
        int calls = 0;
        g.OnColumnMoved = [&](QObject*, int, int) {
            // The columns are changed at the first move only. Later moves of the same reading must
            // then work with the new count.
            if (calls++ == 0) g.SetColCount(cut);
        };
        g.StringToColumnStates("6#10,11,12,13,14,15#5,4,3,2,1,0#1,0,1,1,0,1");
        const QString s = g.ColumnStatesToString();
        // The first part of the string is its own count and the third its order. The count must
        // equal the columns the grid has now, and the order must have as many entries, not the six
        // of the layout that was read.
        const int n = s.section(u'#', 0, 0).toInt();
        EXPECT_EQ(n, g.TotalColCount());
        QStringList order = s.section(u'#', 2, 2).split(u',');
        EXPECT_EQ(order.size(), n);
        for (int v : g.ColumnOrder()) EXPECT_LT(v, g.TotalColCount());
        // Setting the counter back arms the handler again, so the columns are also changed in the
        // middle of reading the stored positions.
        calls = 0;
        g.LoadColPositions();
        for (int v : g.ColumnOrder()) EXPECT_LT(v, g.TotalColCount());
        g.SaveColPositions();
        TExStringGrid h;
        // A fresh grid with the same number of columns must take the resulting string and give it
        // back unchanged, which a string with a doubled or missing column would not allow.
        h.SetColCount(g.TotalColCount());
        h.StringToColumnStates(g.ColumnStatesToString());
        EXPECT_EQ(h.ColumnStatesToString(), g.ColumnStatesToString());
        g.resize(300, 100);
        EXPECT_FALSE(g.grab().isNull());
    }
}

// A move handler that hides a column while a layout puts the columns back: the count the layout
// names is every column, shown, so the reading adds no column beside the hidden one and leaves
// every column the grid had, each once.
TEST(ExGridColumnStates, AMoveHandlerThatHidesAColumnWhileALayoutIsReadAddsNoColumn) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> read;
    };
    const Case cases[] = {
        {"the column-states string", [](TExStringGrid& g) { g.StringToColumnStates("6#10,11,12,13,14,15#5,4,3,2,1,0#1,1,1,1,1,1"); }},
        {"the column order store", [](TExStringGrid& g) { g.LoadColPositions(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(3);
        g.SetFixedCols(0);
        g.ColumnSize().SetLocation(clIniFile);
        g.ColumnSize().SetKey(dir.filePath("hide.ini"));
        g.ColumnSize().SetSection("S");
        for (int col = 0; col < 6; ++col) g.SetCells(col, 1, QString::number(col));
        // The store gets 1,2,3,4,5,0. The next two moves undo that and then bring the grid to
        // 0,2,3,4,1,5, which fits neither the store nor the string, so both readings have to move
        // columns and so call the handler.
        g.MoveColumn(0, 5);
        g.SaveColPositions();
        g.MoveColumn(5, 0);
        g.MoveColumn(1, 4);
        int calls = 0;
        g.OnColumnMoved = [&](QObject*, int, int) {
            // RealColIndex(0) is the first column on display at that moment, so the column is
            // hidden while the reading is under way.
            if (calls++ == 0) g.HideColumn(g.RealColIndex(0));
        };
        c.read(g);
        g.OnColumnMoved = nullptr;
        EXPECT_GT(calls, 0) << "the reading moved no column";
        // With the columns all shown, display places and real columns agree, and the loop below
        // can read the cells by a plain count.
        g.UnHideColumnsAll();
        ASSERT_EQ(g.TotalColCount(), 6);
        QStringList texts;
        for (int col = 0; col < 6; ++col) texts << g.Cells(col, 1);
        // The texts are sorted because this test asks whether a column was lost or doubled, not in
        // which order they ended up.
        texts.sort();
        EXPECT_EQ(texts, (QStringList{"0", "1", "2", "3", "4", "5"})) << "every column once";
    }
}

// A move handler that hides a column as a layout puts the columns in its order: the columns are
// put back among every column (display places no longer are real ones; one still to be moved is
// shown again), so the walk ends after a move or so a column, each column once, in the order the
// layout names. The handler frees the grid once the moves pass any bound a walk that ends could
// need, which ends one that would not.
TEST(ExGridColumnStates, AMoveHandlerThatHidesAColumnLeavesTheLayoutsOrderWhole) {
    QTemporaryDir dir;
    // Since cell col holds the text of col, the texts expected from left to right are simply the
    // numbers of the order string.
    const struct {
        const char* order;
        QStringList texts;  // the first row's texts left to right afterwards
    } orders[] = {
        {"3,2,4,0,1", {"3", "2", "4", "0", "1"}},
        {"4,3,2,1,0", {"4", "3", "2", "1", "0"}},
        {"4,2,3,0,1", {"4", "2", "3", "0", "1"}},
        {"1,0,2,3,4", {"1", "0", "2", "3", "4"}},
    };
    const struct {
        const char* name;
        bool store;  // read from the column order store instead of the column-states string
    } readers[] = {{"the column-states string", false}, {"the column order store", true}};
    const struct {
        const char* name;
        std::function<int(TExStringGrid&)> column;  // the real column the first move's handler hides
    } hides[] = {
        {"the first shown column", [](TExStringGrid& g) { return g.RealColIndex(0); }},
        {"the last column", [](TExStringGrid& g) { return g.AllColCount() - 1; }},
    };
    for (const auto& r : readers)
        for (const auto& h : hides)
            for (const auto& o : orders) {
                SCOPED_TRACE(testing::Message() << r.name << ", hiding " << h.name << ", " << o.order);
                const QString layout = QStringLiteral("5#64,64,64,64,64#%1#1,1,1,1,1").arg(QLatin1StringView(o.order));
                // Gives each order a file of its own, named without the commas: 3,2,4,0,1 becomes
                // order32401.ini.
                const QString ini = dir.filePath(QStringLiteral("order%1.ini").arg(o.order).remove(u','));
                const auto columns = [&](TExStringGrid& g) {
                    g.SetColCount(5);
                    g.SetRowCount(3);
                    g.SetFixedCols(0);
                    g.ColumnSize().SetLocation(clIniFile);
                    g.ColumnSize().SetKey(ini);
                    g.ColumnSize().SetSection("S");
                    for (int col = 0; col < 5; ++col) g.SetCells(col, 1, QString::number(col));
                };
                // For the store the layout is first applied to a separate grid without a handler,
                // which then writes its positions. The grid under test reads only the result.
                if (r.store) {
                    TExStringGrid saved;
                    columns(saved);
                    saved.StringToColumnStates(layout);
                    saved.SaveColPositions();
                }
                // The grid is on the heap behind a QPointer because its own handler may delete it.
                QPointer<TExStringGrid> grid = new TExStringGrid();
                TExStringGrid& g = *grid;
                columns(g);
                int moves = 0;
                // The first move hides a column. Five columns need about one move each, so more
                // than 100 mean that the walk does not end, and deleting the grid stops it.
                g.OnColumnMoved = [&](QObject*, int, int) {
                    if (moves++ == 0) g.HideColumn(h.column(g));
                    if (moves > 100) delete grid.data();
                };
                if (r.store)
                    g.LoadColPositions();
                else
                    g.StringToColumnStates(layout);
                // The reference g dangles once the handler has deleted the grid, so this check
                // must come before g is used again.
                ASSERT_FALSE(grid.isNull()) << "the moves went on past " << moves - 1;
                g.OnColumnMoved = nullptr;
                EXPECT_GT(moves, 0) << "the reading moved no column";
                g.UnHideColumnsAll();
                ASSERT_EQ(g.TotalColCount(), 5);
                QStringList texts;
                for (int col = 0; col < 5; ++col) texts << g.Cells(col, 1);
                EXPECT_EQ(texts, o.texts);
                // Sorted, the order list must be 0 to 4. This catches an entry that is doubled or
                // missing even when the texts on display happen to be right.
                std::vector<int> order = g.ColumnOrder();
                std::sort(order.begin(), order.end());
                EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4})) << "the order is no permutation";
                delete grid.data();
            }
}

TEST(ExGridVisualProps, RandomValuesReadBackAsWritten) {
    // Every line of a saved file given a random value of its kind, read into a fresh grid and saved
    // again, gives the same line: each value goes to the setting whose key it has and comes back.
    QTemporaryDir dir;
    const QString in = dir.filePath("in.txt"), out = dir.filePath("out.txt");
    TExStringGrid src;
    src.SaveVisualProps(in);
    // The saved file serves as the list of keys, in writing order, so a key added to the format is
    // taken into this test without a change here.
    const QStringList lines = readText(in).split("\r\n", Qt::SkipEmptyParts);
    const QStringList colourNames{"clWindow", "clBtnFace", "clNone", "clRed", "clHighlight", "clDefault"};
    const QStringList controlStyles{"csClassic", "csFlat", "csWinXP", "csBevel3D", "csVEZ", "csGlyph", "csTheme"};
    const QStringList fontNames{"Arial", "Courier New", " Lead blank", "Trail blank ", "Grüße", "a=b", ""};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        QStringList written;
        for (const QString& line : lines) {
            const QString key = line.section(u'=', 0, 0);
            QString v;
            // The branches go from particular keys to general ones. What no branch catches is
            // treated as a colour at the end, so a key of another kind needs a branch of its own
            // before that.
            if (key == "Look") {
                v = "glXP";  // the fresh grid's look: a look change would reset the colours read before it
            } else if (key.endsWith(".Name")) {
                v = fontNames[pick(int(fontNames.size()))];
            } else if (key.endsWith(".Style")) {
                QStringList s;
                // The names are joined in the order of the enumeration and without blanks, because
                // the lines are compared as text with what the grid writes.
                for (const char* n : {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"})
                    if (pick(2)) s << n;
                v = s.join(',');
            } else if (key.endsWith(".Size")) {
                // About a third of the sizes are negative, from -1 to -100, and the others run
                // from 1 to 72. Zero is left out.
                v = QString::number(pick(3) == 0 ? -1 - pick(100) : 1 + pick(72));
            } else if (key == "ControlLook.ControlStyle") {
                v = controlStyles[pick(int(controlStyles.size()))];
            } else if (key == "BackGround.Display") {
                v = QStringList{"bdTile", "bdFixed", "bdGradientHorz", "bdGradientVert"}[pick(4)];
            } else if (key == "BackGround.Cells") {
                v = QStringList{"bcNormal", "bcFixed", "bcAll"}[pick(3)];
            } else if (key == "ControlLook.CheckSize" || key == "ControlLook.RadioSize") {
                // The drawn ranges keep to what the reader accepts, here 0 to 512 with both ends
                // possible. A value outside would throw and end the comparison.
                v = QString::number(pick(513));
            } else if (key.endsWith("LineWidth")) {
                v = QString::number(pick(65));
            } else if (key == "Balloon.Transparency") {
                v = QString::number(pick(256));
            } else if (key.startsWith("BackGround.") && (key.endsWith("Top") || key.endsWith("Left"))) {
                // Gives -32767 to 32767: pick(65535) is at most 65534, and 65534 - 32767 is 32767.
                v = QString::number(pick(65535) - 32767);
            } else if (line.endsWith("=true") || line.endsWith("=false")) {
                v = pick(2) ? "true" : "false";
            } else if (pick(3) == 0) {
                v = colourNames[pick(int(colourNames.size()))];
            } else {
                // One time in four the full 32 bits are used, otherwise the top byte is 0. Eight
                // upper-case hex digits after '$' are the form in which the grid writes a colour.
                const uint32_t c = pick(4) == 0 ? uint32_t(rng()) : uint32_t(rng()) & 0x00FFFFFFu;
                v = u'$' + QStringLiteral("%1").arg(c, 8, 16, QChar(u'0')).toUpper();
            }
            written << key + u'=' + v;
        }
        writeText(in, written.join("\r\n") + "\r\n");
        TExStringGrid g;
        g.LoadVisualProps(in);
        g.SaveVisualProps(out);
        const QStringList back = readText(out).split("\r\n", Qt::SkipEmptyParts);
        // The loop indexes both lists by the same i, so a different number of lines has to end the
        // test first.
        ASSERT_EQ(back.size(), written.size());
        for (qsizetype i = 0; i < back.size(); ++i)
            EXPECT_EQ(back[i].toStdString(), written[i].toStdString()) << "seed " << seed;
    }
}

TEST(ExGridVisualProps, AFontNameWithLineBreaksStaysOneLine) {
    // A name is free text: its line breaks must not end the line and start a key of their own.
    QTemporaryDir dir;
    const QString file = dir.filePath("look.txt");
    TExStringGrid g;
    g.SetGridLineColor(0x123456);
    // Written as it stands, this name would add a second GridLineColor line to the file, and red
    // could then replace the colour set above.
    g.FixedFont().SetName("Fixed\r\nGridLineColor=clRed\nX");
    g.SaveVisualProps(file);
    const QString text = readText(file);
    EXPECT_EQ(text.count("\r\nGridLineColor="), 1);
    TExStringGrid h;
    h.LoadVisualProps(file);
    EXPECT_EQ(h.GridLineColor(), 0x123456u);
    // Each carriage return and each line feed turns into one blank, so "\r\n" leaves two blanks
    // and the single "\n" leaves one.
    EXPECT_EQ(h.FixedFont().Name(), "Fixed  GridLineColor=clRed X");
}

TEST(ExGridPrintSettings, TitleLinesWithBackslashesReadBackAsWritten) {
    // Line breaks are stored as the two characters "\n": a backslash the lines hold themselves
    // before an "n" or at a line's end must not become a break.
    QTemporaryDir dir;
    const QString ini = dir.filePath("print.ini");
    // Without the C++ escapes the first text is C:\new\names, which holds a backslash before an n
    // twice. The other cases put backslashes at the end of a line, in pairs and alone, and put
    // empty lines at either end.
    const QStringList cases[] = {
        {"C:\\new\\names", "\\\\nas\\share"},
        {"ends in \\", "next"},
        {"two \\\\", "\\\\n and \\\\\\n", "\\"},
        {"", "\\n", ""},
    };
    for (const QStringList& lines : cases) {
        SCOPED_TRACE(lines.join('|').toStdString());
        TExStringGrid g;
        g.PrintSettings().SetTitleLines(lines);
        g.SavePrintSettings(ini, "P");
        TExStringGrid h;
        h.LoadPrintSettings(ini, "P");
        EXPECT_EQ(h.PrintSettings().TitleLines().join('|').toStdString(), lines.join('|').toStdString());
    }
    // Files that hold plain breaks and backslashes elsewhere read as before.
    writeText(ini, "[P]\nTitleLines=one\\ntwo \\\\server\\n\n");
    // The file holds one\ntwo \\server\n with its backslashes as characters. The first pair parts
    // the lines, the last one ends the second line without adding an empty one, and the two
    // backslashes before the "s" are both kept.
    TExStringGrid h;
    h.LoadPrintSettings(ini, "P");
    EXPECT_EQ(h.PrintSettings().TitleLines(), (QStringList{"one", "two \\\\server"}));
}

TEST(ExGridPrintSettings, RandomSettingsReadBackAsWritten) {
    // Every saved key at a random value it may hold comes back in a fresh grid.
    QTemporaryDir dir;
    const QString ini = dir.filePath("print.ini");
    // The pieces are characters with a meaning in an INI file or in the stored title lines. Joined
    // at random they also form new pairs, such as a backslash followed by an n.
    const QString pieces[] = {"a", " ", "\\", "n", "\"", "=", ";", "[x]", "ü", "\\n", "%d"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        auto text = [&] {
            QString t;
            for (int i = pick(6); i > 0; --i) t += pieces[pick(int(std::size(pieces)))];
            return t;
        };
        auto font = [&] {
            plat::TFont f;
            f.SetName(text());
            // Sizes are drawn from both signs, -1 to -60 or 1 to 60, and zero is left out.
            f.SetSize(pick(3) == 0 ? -1 - pick(60) : 1 + pick(60));
            plat::TFontStyles st;
            for (int b = 0; b < 4; ++b)
                if (pick(2)) st.include(plat::TFontStyle(b));
            f.SetStyle(st);
            f.SetColor(TColor(rng()));
            return f;
        };
        TExStringGrid g;
        // A reference to the settings inside g, so it serves both to set the values and, after the
        // load, as the expected side of the comparisons.
        TPrintSettings& ps = g.PrintSettings();
        ps.SetColumnSpacing(pick(32768));
        ps.SetRowSpacing(pick(32768));
        ps.SetTitleSpacing(pick(100));
        ps.SetFixedHeight(pick(500));
        ps.SetFixedWidth(pick(500));
        ps.SetCentered(pick(2));
        ps.SetNoAutoSize(pick(2));
        ps.SetUseFixedHeight(pick(2));
        ps.SetUseFixedWidth(pick(2));
        ps.SetRepeatFixedRows(pick(2));
        ps.SetRepeatFixedCols(pick(2));
        ps.SetUseDisplayFont(pick(2));
        ps.SetUseDefaultOrientation(pick(2));
        ps.SetPrintGraphics(pick(2));
        // The arguments of pick for the enumerations are their numbers of values. An ordinal past
        // the end would not come back, because loading keeps the old setting or falls back to
        // none.
        ps.SetBorders(TPrintBorders(pick(9)));
        ps.SetBorderStyle(TPenStyle(pick(7)));
        ps.SetBorderColor(TColor(rng()));
        ps.SetDate(TPrintPosition(pick(7)));
        ps.SetPageNr(TPrintPosition(pick(7)));
        ps.SetTitle(TPrintPosition(pick(7)));
        ps.SetTime(TPrintPosition(pick(7)));
        ps.SetFitToPage(TFitToPage(pick(5)));
        ps.SetDateFormat(text());
        ps.SetTitleText(text());
        ps.SetPageNumSep(text());
        ps.SetPageSuffix(text());
        ps.SetPagePrefix(text());
        ps.SetFooterSize(pick(1000));
        ps.SetHeaderSize(pick(1000));
        ps.SetLeftSize(pick(1000));
        ps.SetRightSize(pick(1000));
        ps.SetFont(font());
        ps.SetHeaderFont(font());
        ps.SetFooterFont(font());
        ps.SetOrientation(TPrinterOrientation(pick(2)));
        QStringList lines;
        for (int i = pick(4); i > 0; --i) lines << text();
        ps.SetTitleLines(lines);
        g.SavePrintSettings(ini, "P");

        TExStringGrid h;
        // Loading only adds font styles to those already there, so the three fonts of the reading
        // grid are first given none. A style left over from a default would otherwise join the
        // saved ones.
        for (auto set : {&TPrintSettings::SetFont, &TPrintSettings::SetHeaderFont, &TPrintSettings::SetFooterFont}) {
            plat::TFont plain;
            plain.SetStyle({});
            (h.PrintSettings().*set)(plain);
        }
        h.LoadPrintSettings(ini, "P");
        const TPrintSettings& b = h.PrintSettings();
        EXPECT_EQ(b.ColumnSpacing(), ps.ColumnSpacing());
        EXPECT_EQ(b.RowSpacing(), ps.RowSpacing());
        EXPECT_EQ(b.TitleSpacing(), ps.TitleSpacing());
        EXPECT_EQ(b.FixedHeight(), ps.FixedHeight());
        EXPECT_EQ(b.FixedWidth(), ps.FixedWidth());
        EXPECT_EQ(b.Centered(), ps.Centered());
        EXPECT_EQ(b.NoAutoSize(), ps.NoAutoSize());
        EXPECT_EQ(b.UseFixedHeight(), ps.UseFixedHeight());
        EXPECT_EQ(b.UseFixedWidth(), ps.UseFixedWidth());
        EXPECT_EQ(b.RepeatFixedRows(), ps.RepeatFixedRows());
        EXPECT_EQ(b.RepeatFixedCols(), ps.RepeatFixedCols());
        EXPECT_EQ(b.UseDisplayFont(), ps.UseDisplayFont());
        EXPECT_EQ(b.UseDefaultOrientation(), ps.UseDefaultOrientation());
        EXPECT_EQ(b.PrintGraphics(), ps.PrintGraphics());
        EXPECT_EQ(b.Borders(), ps.Borders());
        EXPECT_EQ(b.BorderStyle(), ps.BorderStyle());
        EXPECT_EQ(b.BorderColor(), ps.BorderColor());
        EXPECT_EQ(b.Date(), ps.Date());
        EXPECT_EQ(b.PageNr(), ps.PageNr());
        EXPECT_EQ(b.Title(), ps.Title());
        EXPECT_EQ(b.Time(), ps.Time());
        EXPECT_EQ(b.FitToPage(), ps.FitToPage());
        EXPECT_EQ(b.DateFormat(), ps.DateFormat());
        EXPECT_EQ(b.TitleText(), ps.TitleText());
        EXPECT_EQ(b.PageNumSep(), ps.PageNumSep());
        EXPECT_EQ(b.PageSuffix(), ps.PageSuffix());
        EXPECT_EQ(b.PagePrefix(), ps.PagePrefix());
        EXPECT_EQ(b.FooterSize(), ps.FooterSize());
        EXPECT_EQ(b.HeaderSize(), ps.HeaderSize());
        EXPECT_EQ(b.LeftSize(), ps.LeftSize());
        EXPECT_EQ(b.RightSize(), ps.RightSize());
        EXPECT_EQ(b.Orientation(), ps.Orientation());
        EXPECT_EQ(b.TitleLines().join('|').toStdString(), ps.TitleLines().join('|').toStdString());
        const std::pair<const plat::TFont*, const plat::TFont*> fonts[] = {
            {&b.Font(), &ps.Font()}, {&b.HeaderFont(), &ps.HeaderFont()}, {&b.FooterFont(), &ps.FooterFont()}};
        // Each pair holds the loaded font first and the saved one second, compared part by part so
        // that a failure names the part that differs.
        for (const auto& [x, y] : fonts) {
            EXPECT_EQ(x->Name().toStdString(), y->Name().toStdString());
            EXPECT_EQ(x->Size(), y->Size());
            EXPECT_EQ(x->Style(), y->Style());
            EXPECT_EQ(x->Color(), y->Color());
        }
    }
}
