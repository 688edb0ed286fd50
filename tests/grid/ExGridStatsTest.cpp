// Row statistics, the custom aggregate, numbering, strict cell numbers, and sizing columns, rows
// and cells to their content or to the grid's width.
#include "grid/ExGrid.h"
#include "platform/Bitmap.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Turns a throw into a comparable value: the exception's text, or an empty string when f returns
// normally, so a missing throw fails against any expected message. Exceptions not derived from
// std::exception pass through.
QString errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

}  // namespace

TEST(ExGridStats, RowStatisticsAndTheCustomAggregate) {
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(3);
    // Text c - 1 goes to column c of row 1, so column 1 is empty, 3 holds the text x and 5 holds
    // 1,000.5. The sum is 999.5, and the average divides it by all five columns, giving 199.9.
    const QStringList v = {"", "2", "x", "-3", "1,000.5"};
    for (int c = 1; c < 6; ++c) g.SetCells(c, 1, v[c - 1]);
    EXPECT_DOUBLE_EQ(g.RowSum(1, 1, 5), 2 - 3 + 1000.5) << "texts skipped, empty is 0, thousands read";
    EXPECT_DOUBLE_EQ(g.RowAvg(1, 1, 5), (2 - 3 + 1000.5) / 5) << "the text cell counts in the divisor";
    // The range begins on a number here. The x in column 3 is passed over and -3 in column 4 wins.
    EXPECT_DOUBLE_EQ(g.RowMin(1, 2, 5), -3);
    EXPECT_DOUBLE_EQ(g.RowMax(1, 1, 4), 2);
    EXPECT_DOUBLE_EQ(g.RowAvg(1, 3, 2), 0) << "an empty range has no division";
    EXPECT_DOUBLE_EQ(g.RowSum(1, 3, 2), 0);
    // With the end before the start, the result is still the first cell's own number, the 2 in
    // column 2, and not 0 as for sum and average.
    EXPECT_DOUBLE_EQ(g.RowMin(1, 2, 1), 2) << "an empty range gives the start value";
    // The first cell supplies the start value, so a text there is an error, while the same x
    // further along the range is merely skipped.
    EXPECT_EQ(errorText([&] { g.RowMin(1, 3, 5); }), "Cell does not contain a float value");
    EXPECT_EQ(errorText([&] { g.RowMax(1, 3, 5); }), "Cell does not contain a float value");

    // A cell covered by a merged block takes no part.
    g.SetCells(4, 2, "5");
    g.SetCells(5, 2, "7");
    // The block starts at column 4 and is two columns wide and one row high. It covers column 5,
    // so the sum is 5 and not 12.
    g.MergeCells(4, 2, 2, 1);
    EXPECT_DOUBLE_EQ(g.RowSum(2, 1, 5), 5);

    EXPECT_DOUBLE_EQ(g.ColumnCustomCalc(1, 1, 2), 0) << "no handler";
    std::vector<int> seen;
    // The handler gets the grid as sender and the column and range unchanged, and hands its result
    // back through the reference.
    g.OnColumnCalc = [&](QObject* s, int c, int f, int t, double& res) {
        EXPECT_EQ(s, &g);
        seen = {c, f, t};
        res = 42.5;
    };
    EXPECT_DOUBLE_EQ(g.ColumnCustomCalc(3, 1, 2), 42.5);
    EXPECT_EQ(seen, (std::vector<int>{3, 1, 2}));
}

TEST(ExGridStats, DistinctTextsIgnoreCaseCharacterByCharacter) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(9);
    // Abc and aBC fold together, as do the two umlaut texts, which shows that folding goes beyond
    // ASCII. A shorter text such as ab stays a value of its own beside abd.
    const QStringList v = {"Abc", "aBC", "abd", "", "", QStringLiteral("\u00C4x"), QStringLiteral("\u00E4X"), "ab"};
    for (int i = 0; i < v.size(); ++i) g.SetCells(1, i + 1, v[i]);
    // With -1 for both ends the count takes in the filled rows from 1 to 8; leaving out row 8
    // would lose ab and give 4.
    EXPECT_EQ(g.ColumnDistinct(1, -1, -1), 5) << "Abc, abd, the empty text, \u00C4x and ab";
    EXPECT_EQ(g.ColumnDistinct(1, 1, 3), 2);
    EXPECT_EQ(g.ColumnDistinct(1, 4, 5), 1) << "the empty text is one value";
}

TEST(ExGridStats, CellToRealReadsTheWholeTextOrSaysWhereItFails) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(5);
    // A null error means that value is expected; otherwise the call must throw exactly that
    // message and value is not looked at.
    struct Case {
        const char* text;
        double value;
        const char* error;
    };
    // Positions count from 1 and the cell is given as column, then row. In "12a" the a is
    // reported, and in "1 2" it is the digit after the blank, not the blank. Outer blanks,
    // thousands separators and parentheses for a negative are all accepted.
    const Case cases[] = {
        {"", 0, nullptr},
        {"12", 12, nullptr},
        {" 1,234.5 ", 1234.5, nullptr},
        {"(7)", -7, nullptr},
        {"-2.5", -2.5, nullptr},
        {"12a", 0, "Error at position: 3 in Cell [2, 3]."},
        {"abc", 0, "Error at position: 1 in Cell [2, 3]."},
        {"1 2", 0, "Error at position: 3 in Cell [2, 3]."},
    };
    for (const Case& c : cases) {
        g.SetCells(2, 3, QString::fromUtf8(c.text));
        if (c.error) {
            // The call is made twice because errorText catches every std::exception: the first
            // checks the words, the second the exception type.
            EXPECT_EQ(errorText([&] { g.CellToReal(2, 3); }), QString::fromUtf8(c.error)) << c.text;
            EXPECT_THROW(g.CellToReal(2, 3), EExGridError) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(g.CellToReal(2, 3), c.value) << c.text;
        }
    }
}

TEST(ExGridStats, AutoNumbering) {
    struct Case {
        const char* name;
        int start, offset;
        TSortDirection dir;
        QStringList column;  // rows 1 .. 5
    };
    // Descending mirrors the ascending numbers over the rows. With offset 10 and five rows it runs
    // from 15 to 11. A start of 2 drops the numbers 1 and 2: ascending leaves rows 1 and 2 empty,
    // descending writes 5, 4, 3 from the top and leaves rows 4 and 5 empty.
    const Case cases[] = {
        {"ascending", 0, 0, sdAscending, {"1", "2", "3", "4", "5"}},
        {"descending with offset 10", 0, 10, sdDescending, {"15", "14", "13", "12", "11"}},
        {"starting two rows down", 2, 0, sdAscending, {"", "", "3", "4", "5"}},
        {"descending from two rows down", 2, 0, sdDescending, {"5", "4", "3", "", ""}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh grid, since rows left out by the numbering must be seen to be
        // empty and not hold the previous case's numbers.
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(6);
        g.SetAutoNumberStart(c.start);
        g.SetAutoNumberOffset(c.offset);
        g.SetAutoNumberDirection(c.dir);
        g.AutoNumberCol(1);
        QStringList col;
        for (int r = 1; r < 6; ++r) col << g.Cells(1, r);
        EXPECT_EQ(col, c.column) << c.name;
        EXPECT_EQ(g.Cells(1, 0), "") << c.name << ": the fixed row stays";
    }
    // A shown footer's row is no normal row; the row form numbers the normal columns.
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(5);
    // The footer takes the last of the five rows, row 4, so the numbering ends with 3 in row 3.
    g.FloatingFooter().SetVisible(true);
    g.AutoNumberCol(1);
    EXPECT_EQ(g.Cells(1, 3), "3");
    EXPECT_EQ(g.Cells(1, 4), "");
    g.SetFixedRightCols(1);
    // Column 1 held 2 in this row from the column numbering above, so the expected 1 shows that
    // the row form overwrites it.
    g.AutoNumberRow(2);
    EXPECT_EQ((QStringList{g.Cells(1, 2), g.Cells(2, 2), g.Cells(3, 2), g.Cells(4, 2)}),
              (QStringList{"1", "2", "3", ""}))
        << "the fixed column keeps its row number, the right fixed column stays empty";
}

TEST(ExGridStats, AutoFitColumnsFillsTheWidthInProportion) {
    // Builds a grid whose whole 400 pixels belong to its columns: borders, scroll bars and
    // vertical lines would each take some of the width and spoil the exact sums below.
    auto grid = [](std::vector<int> widths) {
        auto g = std::make_unique<TExStringGrid>();
        g->SetColCount(int(widths.size()));
        g->SetRowCount(3);
        g->SetFixedCols(0);
        g->SetBorderStyle(plat::bsNone);
        g->SetScrollBars(plat::ssNone);
        plat::TGridOptions o = g->Options();
        o.exclude(plat::goVertLine);
        o.exclude(plat::goFixedVertLine);
        g->SetOptions(o);
        g->resize(400, 200);
        for (size_t c = 0; c < widths.size(); ++c) g->SetColWidths(int(c), widths[c]);
        return g;
    };
    auto widths = [](TExStringGrid& g) {
        std::vector<int> w;
        for (int c = 0; c < g.ColCount(); ++c) w.push_back(g.ColWidths(c));
        return w;
    };
    {
        auto g = grid({50, 150});
        // The widths add up to 200, so filling 400 doubles each one.
        g->AutoFitColumns(true);
        EXPECT_EQ(widths(*g), (std::vector<int>{100, 300}));
    }
    {
        // The exact shares are 66.67, 133.33 and 200. Whole pixels cannot hold them, so the first
        // two may round either way, but the total must still be 400.
        auto g = grid({10, 20, 30});
        g->AutoFitColumns(true);
        const std::vector<int> w = widths(*g);
        EXPECT_EQ(w[0] + w[1] + w[2], 400) << "the rest goes to the widest column";
        EXPECT_NEAR(w[0], 67, 1);
        EXPECT_NEAR(w[1], 133, 1);
    }
    {
        // The widths sum to 0, which cannot serve as a divisor, so the columns must stay as they
        // are.
        auto g = grid({0, 0});
        g->AutoFitColumns(true);
        EXPECT_EQ(widths(*g), (std::vector<int>{0, 0})) << "no proportion to keep";
    }
    {
        // Without the fixed columns the space is what they leave.
        auto g = grid({100, 50, 150});
        // Column 0 keeps its 100 and leaves 300 for columns that sum to 200. The factor is 1.5,
        // hence 75 and 225.
        g->SetFixedCols(1);
        g->AutoFitColumns(false);
        EXPECT_EQ(widths(*g), (std::vector<int>{100, 75, 225}));
    }
}

TEST(ExGridStats, AutoSizeColumnsCellsAndRows) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.SetCells(1, 1, "short");
    g.SetCells(2, 2, "a much longer text in here");
    g.SetCells(3, 1, "mid text");
    // Each normal column as AutoSizeCol leaves it, then 4 more.
    std::vector<int> single;
    for (int c = 1; c < 4; ++c) {
        g.AutoSizeCol(c, 0);
        single.push_back(g.ColWidths(c));
        // Narrowed again after measuring, so that the right width later can only come from
        // AutoSizeColumns.
        g.SetColWidths(c, 5);
    }
    g.SetColWidths(0, 33);
    g.AutoSizeColumns(false, 4);
    EXPECT_EQ(g.ColWidths(0), 33) << "the fixed column is left";
    for (int c = 1; c < 4; ++c) EXPECT_EQ(g.ColWidths(c), single[size_t(c - 1)] + 4) << c;
    EXPECT_GT(single[1], single[0]);

    // A combo cell shown with its button needs room for it.
    g.SetDefaultEditor(edComboList);
    // The same cell is sized without and with the button, so the difference of 16 is the button's
    // share alone.
    g.ControlLook().SetDropDownAlwaysVisible(false);
    g.AutoSizeCol(1, 0);
    const int plain = g.ColWidths(1);
    g.ControlLook().SetDropDownAlwaysVisible(true);
    g.AutoSizeCol(1, 0);
    EXPECT_EQ(g.ColWidths(1), plain + 16);

    // Cells: columns follow their widest cell, rows only grow.
    g.SetRowHeights(1, 60);
    g.SetRowHeights(2, 3);
    g.AutoSizeCells(true, 4, 4);
    EXPECT_EQ(g.RowHeights(1), 60) << "a row is never lowered";
    const int textH = QFontMetrics(g.Font().ToQFont()).height();
    EXPECT_GE(g.RowHeights(2), textH + 4) << "a low row grows to its text";
    const int longW = QFontMetrics(g.Font().ToQFont()).horizontalAdvance("a much longer text in here");
    EXPECT_GE(g.ColWidths(2), longW + 4);

    // Rows without word wrap: lines of the tallest cell.
    g.SetWordWrap(false);
    g.SetMultilinecells(true);
    g.SetCells(1, 3, "one\rtwo\rthree");
    // The padding has to be 0 for this comparison: a padding p would give 3h + p against 3(h + p).
    g.AutoSizeRows(false, 0);
    EXPECT_EQ(g.RowHeights(3), 3 * g.RowHeights(1)) << "three lines against one";
}

// A cell's graphic takes room beside its text (before or after it, or in an empty cell) and above
// or under it: sizing the cells adds that room to the text's, measured against a twin grid whose
// cell holds the text alone.
TEST(ExGridStats, AutoSizeCellsMakesRoomForTheCellsGraphic) {
    // wider and taller tell along which side the graphic must add its size; with both false it
    // lies over the text and adds nothing.
    struct Case {
        const char* name;
        const char* text;
        TCellHAlign hal;
        TCellVAlign val;
        bool wider, taller;
    };
    const Case cases[] = {
        {"before the text", "some text", haBeforeText, vaTop, true, false},
        {"after the text", "some text", haAfterText, vaCenter, true, false},
        {"under the text", "some text", haLeft, vaUnderText, false, true},
        {"above the text", "some text", haCenter, vaAboveText, false, true},
        {"over the text", "some text", haLeft, vaTop, false, false},
        {"in an empty cell", "", haLeft, vaTop, true, true},
    };
    // The sides differ, so width and height mixed up would show. The bitmap is declared outside
    // the loop and outlives the grids that are given its address.
    plat::TBitmap bmp(30, 40);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g, twin;
        for (TExStringGrid* x : {&g, &twin}) {
            x->SetColCount(3);
            x->SetRowCount(3);
            // Sizing cells never lowers a row, so the rows start at 2 pixels; at a taller start
            // the graphic's share could disappear in spare height.
            for (int r = 0; r < 3; ++r) x->SetRowHeights(r, 2);
            x->SetCells(1, 1, k.text);
        }
        g.AddBitmap(1, 1, &bmp, false, k.hal, k.val);
        for (TExStringGrid* x : {&g, &twin}) x->AutoSizeCells(false, 4, 4);
        EXPECT_EQ(g.ColWidths(1), twin.ColWidths(1) + (k.wider ? 30 : 0));
        EXPECT_EQ(g.RowHeights(1), twin.RowHeights(1) + (k.taller ? 40 : 0));
        EXPECT_EQ(g.ColWidths(2), twin.ColWidths(2)) << "a column without a graphic";
        EXPECT_EQ(g.RowHeights(2), twin.RowHeights(2)) << "a row without a graphic";
    }
}

TEST(ExGridStats, SizeToColsAndRowsMakesTheClientTheSumOfTheCells) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(4);
    g.resize(500, 400);
    // What the frame takes is measured before sizing, then subtracted from the new outer size to
    // compare the client area with the cells.
    const int frameW = g.width() - g.ClientWidth(), frameH = g.height() - g.ClientHeight();
    g.SizeToCols();
    EXPECT_EQ(g.width() - frameW, g.ColWidths(0) + g.ColWidths(1) + g.ColWidths(2));
    g.SizeToRows();
    int rows = 0;
    for (int r = 0; r < 4; ++r) rows += g.RowHeights(r);
    EXPECT_EQ(g.height() - frameH, rows);
    const plat::TScrollStyle bars = g.ScrollBars();
    g.SizeToCells();
    EXPECT_EQ(g.ScrollBars(), bars) << "the bars come back";
}

TEST(ExGridStats, AutoSizeRowMeasuresTheCellsItShould) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetWordWrap(true);
    // The fixed part of a row's height on top of its text; the expectations below build on row =
    // text + offsets.
    const int offsets = g.GetTotalYOffset() + 2 * g.BaseGridLineWidth();
    g.SetCells(1, 1, "one");
    g.AutoSizeRow(1);
    const int oneLine = g.RowHeights(1);
    EXPECT_EQ(oneLine, g.GetCellTextSize(1, 1, true, false).height() + offsets);
    g.SetCells(2, 1, "one\ntwo\nthree");
    g.AutoSizeRow(1);
    // With one line of height t, 2 * oneLine - offsets is 2t + offsets, the height of a two-line
    // row, so the row must exceed that.
    EXPECT_GT(g.RowHeights(1), 2 * oneLine - offsets) << "three lines";
    g.SetIgnoreColumns({2});
    g.AutoSizeRow(1);
    EXPECT_EQ(g.RowHeights(1), oneLine) << "an ignored column is no measure";

    // Column 2 is still ignored, so the row needs only oneLine; 80 survives through the grow-only
    // setting alone.
    g.SetRowHeights(1, 80);
    g.SetSizeGrowOnly(true);
    g.AutoSizeRow(1);
    EXPECT_EQ(g.RowHeights(1), 80) << "grow only";
    g.SetSizeGrowOnly(false);
    g.AutoSizeRow(1, 5);
    EXPECT_EQ(g.RowHeights(1), oneLine + 5) << "shrinks, then the padding";
    // Text and padding ask for oneLine + 5, which the maximum cuts to oneLine + 2.
    g.SetMaxRowHeight(oneLine + 2);
    g.SetMinRowHeight(1);
    g.AutoSizeRow(1, 5);
    EXPECT_EQ(g.RowHeights(1), oneLine + 2) << "within the limits";
    g.SetMaxRowHeight(0);
    g.SetMinRowHeight(0);

    // A check box stands the default row height whatever its text.
    g.AddCheckBox(1, 2, true, false);
    g.AutoSizeRow(2);
    EXPECT_EQ(g.RowHeights(2), g.DefaultRowHeight() + offsets);
    // A block spanning rows is no measure of one of them.
    g.SetCells(1, 1, "a\nb\nc\nd");
    // The block covers rows 1 and 2 of column 1, so its four lines must not count. Clearing the
    // ignore list next lets the x in column 2 give the height of one line.
    g.MergeCells(1, 1, 1, 2);
    g.SetIgnoreColumns({});
    g.SetCells(2, 1, "x");
    g.AutoSizeRow(1);
    EXPECT_EQ(g.RowHeights(1), oneLine);
}
