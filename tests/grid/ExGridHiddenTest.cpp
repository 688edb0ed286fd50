// Hidden columns and the small queries on the two index spaces.
#include "grid/ExGrid.h"
#include "tests/support/EditorGrid.h"
#include "tests/support/EventWait.h"

#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

TEST(ExGridHiddenColumns, TwoOfSixHiddenMapBothWays) {
    TExStringGrid g;
    g.SetColCount(6);
    for (int c = 0; c < 6; ++c) g.SetCells(c, 1, QString("c%1").arg(c));
    g.HideColumn(2);
    g.HideColumn(4);
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.NumHiddenColumns(), 2);
    EXPECT_EQ(g.TotalColCount(), 6);
    struct Case {
        const char* name;
        int got, expected;
    } cases[] = {
        {"RealColIndex(2)", g.RealColIndex(2), 3},
        {"RealColIndex(3)", g.RealColIndex(3), 5},
        {"RealColIndex(1)", g.RealColIndex(1), 1},
        {"DisplColIndex(5)", g.DisplColIndex(5), 3},
        {"DisplColIndex(2): a hidden column's would-be place", g.DisplColIndex(2), 2},
        {"DisplColIndex(3)", g.DisplColIndex(3), 2},
        {"RealColIndex past the shown columns below 512", g.RealColIndex(510), 512},
        {"RealColIndex at 512 and above: past the hidden ones", g.RealColIndex(600), 602},
        {"DisplColIndex at 512 and above", g.DisplColIndex(602), 600},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    EXPECT_TRUE(g.IsHiddenColumn(2));
    EXPECT_FALSE(g.IsHiddenColumn(3));
    // Cells stay at their real columns, hidden ones included.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(g.Cells(c, 1), QString("c%1").arg(c));
    g.SetCol(2);
    EXPECT_EQ(g.RealCol(), 3);
}

TEST(ExGridHiddenColumns, HideAndShowRestoresWidthAndPlace) {
    TExStringGrid g;
    g.SetColCount(6);
    for (int c = 0; c < 6; ++c) g.SetColWidths(c, 40 + c * 10);
    g.SetCells(3, 2, "three");
    g.HideColumn(3);
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.ColWidths(3), 80) << "column 4's width moved left";
    EXPECT_EQ(g.AllColWidths(3), 70);
    EXPECT_EQ(g.AllColWidths(4), 80);
    EXPECT_EQ(g.Cells(3, 2), "three");
    g.HideColumn(3);  // already hidden: nothing
    EXPECT_EQ(g.ColCount(), 5);

    g.SetAllColWidths(3, 75);  // stored while hidden
    EXPECT_EQ(g.ColWidths(3), 80);
    g.UnHideColumn(3);
    EXPECT_EQ(g.ColCount(), 6);
    EXPECT_EQ(g.NumHiddenColumns(), 0);
    const int widths[] = {40, 50, 60, 75, 80, 90};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(g.ColWidths(c), widths[c]) << c;
    EXPECT_EQ(g.DisplColIndex(3), 3);
    EXPECT_EQ(g.Cells(3, 2), "three");
}

TEST(ExGridHiddenColumns, TheWidestColumnComesBackWholeAndReadsBack) {
    // A width beyond what the hidden columns' store and the layout string hold is the widest
    // column: hiding and showing keep it, and the states string the grid writes reads back.
    TExStringGrid g;
    g.SetColCount(5);
    g.SetColWidths(3, 40000);
    const int widest = g.ColWidths(3);
    EXPECT_GE(widest, 32767);
    g.HideColumn(3);
    g.UnHideColumn(3);
    EXPECT_EQ(g.ColWidths(3), widest);
    const QString states = g.ColumnStatesToString();
    TExStringGrid h;
    h.SetColCount(5);
    h.StringToColumnStates(states);
    EXPECT_EQ(h.ColWidths(3), widest) << states.toStdString();

    // A width set while the column is hidden is kept as a shown column keeps it: the widest, and
    // a negative one none.
    for (const auto& [set, shown] : {std::pair{40000, widest}, {-5, 0}, {120, 120}}) {
        g.HideColumn(3);
        g.SetAllColWidths(3, set);
        EXPECT_EQ(g.AllColWidths(3), shown) << set;
        g.UnHideColumn(3);
        EXPECT_EQ(g.ColWidths(3), shown) << set;
    }
}

TEST(ExGridHiddenColumns, AWideGridMapsEveryColumnPastTheHiddenOnes) {
    // Columns from 512 on are never hidden themselves but stand behind the hidden ones: both maps
    // agree with a plain list of the shown columns, and a cell written through a display column
    // lands in its own real column.
    TExStringGrid g;
    g.SetColCount(600);
    for (int c : {3, 200, 511}) g.HideColumn(c);
    ASSERT_EQ(g.NumHiddenColumns(), 3);
    std::vector<int> shown;
    for (int c = 0; c < g.TotalColCount(); ++c)
        if (!g.IsHiddenColumn(c)) shown.push_back(c);
    ASSERT_EQ(int(shown.size()), g.ColCount());
    for (int d = 0; d < g.ColCount(); ++d) {
        ASSERT_EQ(g.RealColIndex(d), shown[size_t(d)]) << d;
        ASSERT_EQ(g.DisplColIndex(shown[size_t(d)]), d) << shown[size_t(d)];
    }
    g.SetCells(g.RealColIndex(560), 1, "x");
    EXPECT_EQ(g.Cells(563, 1), "x");
    EXPECT_EQ(g.Cells(560, 1), "");
}

TEST(ExGridHiddenColumns, LimitsAndTheLastDisplayColumn) {
    TExStringGrid g;
    g.SetColCount(513);
    g.HideColumn(512);
    EXPECT_EQ(g.ColCount(), 513);
    EXPECT_FALSE(g.IsHiddenColumn(512));
    EXPECT_EQ(g.DisplColIndex(512), 512);

    TExStringGrid two;
    two.SetColCount(2);
    two.SetFixedCols(0);
    two.HideColumns(0, 5);
    EXPECT_EQ(two.ColCount(), 1) << "the last display column stays";
    EXPECT_EQ(two.NumHiddenColumns(), 1);
    two.HideColumn(7);  // beyond the real columns
    EXPECT_EQ(two.NumHiddenColumns(), 1);
    two.UnHideColumnsAll();
    EXPECT_EQ(two.ColCount(), 2);
    EXPECT_EQ(two.NumHiddenColumns(), 0);
}

// Hidden flags are kept for real columns below 512 only: a column moved across that limit takes
// the columns between along, their flags and cells alike, against a plain list of the columns.
TEST(ExGridHiddenColumns, AColumnMovedAcrossColumn512KeepsEveryColumnsHiddenState) {
    struct Case {
        const char* name;
        std::vector<int> hidden;  // real columns
        int from, to;             // display columns
    } cases[] = {
        {"right, from below 512 to above", {200}, 100, 598},
        {"left, from above 512 to below", {200}, 598, 100},
        {"right, a hidden column at 511", {200, 511}, 100, 598},
        {"left, a hidden column at 510", {200, 510}, 598, 300},
        {"right, both below 512", {200}, 100, 400},
        {"left, both above 512", {200}, 650, 520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kCols = 700;
        TExStringGrid g;
        g.SetColCount(kCols);
        g.SetRowCount(2);
        std::vector<std::pair<QString, bool>> model;
        for (int col = 0; col < kCols; ++col) {
            g.SetCells(col, 1, QString("c%1").arg(col));
            model.emplace_back(QString("c%1").arg(col), false);
        }
        for (int h : c.hidden) {
            g.HideColumn(h);
            model[size_t(h)].second = true;
        }
        const int rf = g.RealColIndex(c.from), rt = g.RealColIndex(c.to);
        const auto moved = model[size_t(rf)];
        model.erase(model.begin() + rf);
        model.insert(model.begin() + rt, moved);
        EXPECT_TRUE(g.MoveColumn(c.from, c.to));
        EXPECT_EQ(g.NumHiddenColumns(), int(c.hidden.size()));
        for (int col = 0; col < kCols; ++col) {
            EXPECT_EQ(g.Cells(col, 1), model[size_t(col)].first) << "real column " << col;
            EXPECT_EQ(g.IsHiddenColumn(col), model[size_t(col)].second) << model[size_t(col)].first.toStdString();
        }
        g.UnHideColumnsAll();
        ASSERT_EQ(g.ColCount(), kCols);
        for (int d = 0; d < kCols; ++d) EXPECT_EQ(g.Cells(g.RealColIndex(d), 1), model[size_t(d)].first) << d;
    }

    // A hidden column at 511 would be pushed past the limit by a column coming from above it: the
    // move is refused and nothing changes.
    TExStringGrid g;
    g.SetColCount(600);
    g.SetRowCount(2);
    for (int col = 0; col < 600; ++col) g.SetCells(col, 1, QString("c%1").arg(col));
    g.HideColumn(511);
    EXPECT_THROW(g.MoveColumn(550, 100), EExGridError);
    EXPECT_TRUE(g.IsHiddenColumn(511));
    EXPECT_EQ(g.NumHiddenColumns(), 1);
    for (int col = 0; col < 600; ++col) EXPECT_EQ(g.Cells(col, 1), QString("c%1").arg(col)) << col;
    EXPECT_TRUE(g.MoveColumn(100, 550));  // the other way nothing is pushed past it
    EXPECT_TRUE(g.IsHiddenColumn(510));
    EXPECT_EQ(g.Cells(510, 1), "c511");
}

// Hiding the last normal column leaves no column after the fixed ones, and the base grid gives
// fixed columns up: they come back as soon as there are columns after them again, as the fixed
// rows do, unless the count was set meanwhile.
TEST(ExGridHiddenColumns, KeptFixedColumnsComeBackWhenColumnsDo) {
    struct Case {
        const char* name;
        int fixed;
        bool always;
        std::function<void(TExStringGrid&)> back;
    } cases[] = {
        {"one, shown again", 1, false, [](TExStringGrid& g) { g.UnHideColumn(1); }},
        {"two, shown again", 2, false, [](TExStringGrid& g) { g.UnHideColumn(2); }},
        {"two with FixedColAlways, shown again", 2, true, [](TExStringGrid& g) { g.UnHideColumnsAll(); }},
        {"two, a column more", 2, false, [](TExStringGrid& g) { g.SetColCount(g.ColCount() + 1); }},
        {"two, a column put in", 2, false, [](TExStringGrid& g) { g.InsertCols(1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(c.fixed + 1);
        g.SetRowCount(3);
        g.SetFixedCols(c.fixed);
        g.SetFixedColAlways(c.always);
        plat::TGridOptions o = g.Options();
        o.include(plat::goEditing);
        g.SetOptions(o);
        g.HideColumn(c.fixed);
        ASSERT_EQ(g.ColCount(), c.fixed);
        c.back(g);
        EXPECT_EQ(g.FixedCols(), c.fixed);
        EXPECT_FALSE(g.CanEditCell(0, 1)) << "the row headers are not edited";
        EXPECT_TRUE(g.CanEditCell(g.ColCount() - 1, 1));
    }
    // A count set while the column is hidden is the one that stays.
    TExStringGrid g;
    g.SetColCount(3);
    g.SetFixedCols(2);
    g.HideColumn(2);
    g.SetFixedCols(0);
    g.UnHideColumn(2);
    EXPECT_EQ(g.FixedCols(), 0);
}

TEST(ExGridHiddenColumns, CellAccessorsBoundByAllRealColumns) {
    TExStringGrid g;
    g.SetColCount(4);
    g.HideColumn(1);
    g.SetCells(3, 1, "last real");
    EXPECT_EQ(g.Cells(3, 1), "last real");
    EXPECT_THROW(g.SetCells(4, 1, "x"), std::out_of_range);
    g.GetCellProperties(3, 1)->SetBrushColor(0x010203);
    EXPECT_TRUE(g.CellHasProperties(3, 1));
}

TEST(ExGridRanges, UsedCellsAndExportRanges) {
    TExStringGrid g;
    EXPECT_EQ(g.UsedCells(), (plat::TGridRect{0, 1, 0, 9})) << "a new grid numbers its rows";
    g.ClearRows(0, g.RowCount());
    EXPECT_EQ(g.UsedCells(), (plat::TGridRect{0, 0, 0, 0}));
    g.SetCells(3, 2, "x");
    EXPECT_EQ(g.UsedCells(), (plat::TGridRect{3, 2, 3, 2}));
    g.SetCells(1, 7, "y");
    EXPECT_EQ(g.UsedCells(), (plat::TGridRect{1, 2, 3, 7}));

    // SaveFixedCells is on by default: the whole grid.
    EXPECT_EQ(g.SaveStartCol(), 0);
    EXPECT_EQ(g.SaveColCount(), 5);
    EXPECT_EQ(g.SaveEndRow(), 9);
    g.SetSaveFixedCells(false);
    g.SetFixedRightCols(1);
    g.SetFixedFooters(1);
    EXPECT_EQ(g.SaveStartCol(), 1);
    EXPECT_EQ(g.SaveEndCol(), 3);
    EXPECT_EQ(g.SaveColCount(), 3);
    EXPECT_EQ(g.SaveStartRow(), 1);
    EXPECT_EQ(g.SaveEndRow(), 8);
    EXPECT_EQ(g.SaveRowCount(), 8);
    g.SetSaveFixedRows(true);
    EXPECT_EQ(g.SaveStartRow(), 0);
    EXPECT_EQ(g.SaveRowCount(), 10);
    EXPECT_EQ(g.SaveStartCol(), 1);
}

TEST(ExGridRanges, SizingBorderWithinFourPixels) {
    TExStringGrid g;
    g.resize(400, 250);
    plat::TGridOptions o = g.Options();
    o.include(plat::goColSizing);
    g.SetOptions(o);
    const plat::TRect header = g.CellRect(2, 0);
    const int y = (header.Top + header.Bottom) / 2;
    EXPECT_TRUE(g.IsOnSizingBorder(header.Right - 3, y));
    EXPECT_FALSE(g.IsOnSizingBorder(header.Right - 4, y));
    EXPECT_TRUE(g.IsOnSizingBorder(header.Left + 3, y));
    const plat::TRect body = g.CellRect(2, 4);
    EXPECT_FALSE(g.IsOnSizingBorder(body.Right - 1, (body.Top + body.Bottom) / 2)) << "below the first normal row";
    o.exclude(plat::goColSizing);
    g.SetOptions(o);
    EXPECT_FALSE(g.IsOnSizingBorder(header.Right - 1, y));
}

TEST(ExGridRanges, ScreenPointToCell) {
    TExStringGrid g;
    g.resize(400, 250);
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    const plat::TRect r = g.CellRect(2, 3);
    int c = -2, row = -2;
    g.ScreenToCell(g.viewport()->mapToGlobal(QPoint(r.Left + 2, r.Top + 2)), c, row);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(row, 3);
}

namespace {

// A grid whose row r holds "r<r>" in column 1 and has height 20 + r.
void numberRows(TExStringGrid& g, int rows) {
    g.SetRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        g.SetCells(1, r, QString("r%1").arg(r));
        g.SetRowHeights(r, 20 + r);
    }
}

}  // namespace

TEST(ExGridHiddenRows, TwoHiddenRowsMapBothWays) {
    TExStringGrid g;
    numberRows(g, 12);
    g.HideRows(5, 6);
    EXPECT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.TotalRowCount(), 12);
    EXPECT_EQ(g.NumHiddenRows(), 2);
    struct Case {
        const char* name;
        int got, expected;
    } cases[] = {
        {"RealRowIndex(4)", g.RealRowIndex(4), 4},
        {"RealRowIndex(5)", g.RealRowIndex(5), 7},
        {"RealRowIndex(9)", g.RealRowIndex(9), 11},
        {"DisplRowIndex(7)", g.DisplRowIndex(7), 5},
        {"DisplRowIndex(5): a hidden row's would-be place", g.DisplRowIndex(5), 5},
        {"DisplRowIndex(3)", g.DisplRowIndex(3), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    EXPECT_TRUE(g.IsHiddenRow(6));
    EXPECT_FALSE(g.IsHiddenRow(7));
    EXPECT_EQ(g.Cells(1, 5), "r7");
    EXPECT_EQ(g.GetCellsEx(1, 6), "r6");
    EXPECT_EQ(g.GetCellsEx(1, 7), "r7");
    g.SetRow(5);
    EXPECT_EQ(g.RealRow(), 7);
}

TEST(ExGridHiddenRows, HidingARangeAroundAHiddenRowStoresEachRowWhole) {
    TExStringGrid g;
    numberRows(g, 10);
    g.GetCellProperties(2, 7)->SetBrushColor(0x00AA00);
    g.HideRow(6);
    g.HideRows(5, 7);
    EXPECT_EQ(g.RowCount(), 7);
    ASSERT_EQ(g.NumHiddenRows(), 3);
    for (int i = 0; i < 3; ++i) {
        const TGridItem& item = g.GridItems().Items(i);
        EXPECT_EQ(item.Idx, 5 + i);
        EXPECT_EQ(item.Height, 25 + i);
        EXPECT_EQ(item.Items().value(1), QString("r%1").arg(5 + i));
    }
    auto* props = dynamic_cast<TCellProperties*>(g.GridItems().Items(2).Record().Object(2));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->BrushColor(), 0x00AA00u);
    EXPECT_EQ(g.Cells(1, 5), "r8");
    EXPECT_EQ(g.RowHeights(5), 28);

    g.HideRows(5, 7);  // all hidden already
    EXPECT_EQ(g.RowCount(), 7);
    g.UnHideRow(8);  // visible: nothing
    EXPECT_EQ(g.RowCount(), 7);
    g.UnHideRows(4, 9);  // its first row is not hidden: nothing
    EXPECT_EQ(g.RowCount(), 7);

    g.UnHideRows(5, 7);
    EXPECT_EQ(g.RowCount(), 10);
    for (int r = 0; r < 10; ++r) {
        EXPECT_EQ(g.Cells(1, r), QString("r%1").arg(r)) << r;
        EXPECT_EQ(g.RowHeights(r), 20 + r) << r;
    }
    ASSERT_TRUE(g.CellHasProperties(2, 7));
    EXPECT_EQ(g.GetCellProperties(2, 7)->BrushColor(), 0x00AA00u);
}

TEST(ExGridHiddenRows, UnHideAllRestoresRunsAtTheirPlacesAndHeights) {
    TExStringGrid g;
    numberRows(g, 10);
    g.HideRow(7);
    g.HideRows(2, 3);
    EXPECT_EQ(g.RowCount(), 7);
    EXPECT_EQ(g.Cells(1, 2), "r4");
    EXPECT_EQ(g.Cells(1, 4), "r6");
    EXPECT_EQ(g.Cells(1, 5), "r8");
    g.UnHideRowsAll();
    EXPECT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.NumHiddenRows(), 0);
    for (int r = 0; r < 10; ++r) {
        EXPECT_EQ(g.Cells(1, r), QString("r%1").arg(r)) << r;
        EXPECT_EQ(g.RowHeights(r), 20 + r) << r;
    }
}

// Thousands of hidden rows, shown again in pieces and hidden again in another order, so the items'
// storage is reused out of order across many blocks: every row comes back whole, once.
TEST(ExGridHiddenRows, ManyRowsHiddenAndShownInPiecesComeBackWhole) {
    TExStringGrid g;
    constexpr int kRows = 2500;
    g.SetRowCount(kRows);
    for (int r = 0; r < kRows; ++r) {
        g.SetCells(1, r, QString("r%1").arg(r));
        if (r % 7 == 0) g.SetRowHeights(r, 30 + r % 5);
    }
    for (int round = 0; round < 3; ++round) {
        g.HideRows(1, kRows - 2);
        ASSERT_EQ(g.NumHiddenRows(), kRows - 2) << round;
        // Every fifth real row back, then the rest: the items freed first are the first reused.
        for (int r = 1 + round; r < kRows - 1; r += 5) g.UnHideRow(r);
        std::vector<int> list;
        for (int d = 1; d < g.RowCount() - 1; d += 2) list.push_back(d);
        g.HideRowList(list);
        g.UnHideRowList();
        g.SetFilterLevel(0);
        g.UnHideRowsAll();
        ASSERT_EQ(g.NumHiddenRows(), 0) << round;
        ASSERT_EQ(g.RowCount(), kRows) << round;
        for (int r = 0; r < kRows; ++r) {
            ASSERT_EQ(g.Cells(1, r), QString("r%1").arg(r)) << round << " row " << r;
            ASSERT_EQ(g.RowHeights(r), r % 7 == 0 ? 30 + r % 5 : g.DefaultRowHeight()) << round << " row " << r;
        }
    }
}

TEST(ExGridHiddenRows, UnHideRowComesBackBetweenItsNeighbours) {
    TExStringGrid g;
    numberRows(g, 8);
    g.HideRow(3);
    g.HideRow(5);
    g.UnHideRow(5);
    EXPECT_EQ(g.Cells(1, 3), "r4");
    EXPECT_EQ(g.Cells(1, 4), "r5");
    EXPECT_EQ(g.RowHeights(4), 25);
    EXPECT_EQ(g.RealRowIndex(4), 5);
    g.UnHideRow(3);
    EXPECT_EQ(g.Cells(1, 3), "r3");
    EXPECT_EQ(g.RowCount(), 8);
}

TEST(ExGridHiddenRows, RowsHiddenThroughTheRowRemovalComeBackAtTheirHeights) {
    TExStringGrid g;
    numberRows(g, 10);
    g.HideRowsEx(3, 4);
    EXPECT_EQ(g.RowCount(), 8);
    EXPECT_EQ(g.Cells(1, 3), "r5");
    g.HideRowsEx(3, 4);  // its first row is hidden already: nothing
    EXPECT_EQ(g.RowCount(), 8);
    g.UnHideRows(3, 4);
    for (int r = 2; r <= 5; ++r) {
        EXPECT_EQ(g.Cells(1, r), QString("r%1").arg(r));
        EXPECT_EQ(g.RowHeights(r), 20 + r) << "row " << r << " must not come back 0 px high";
    }
}

TEST(ExGridHiddenRows, FilterLevelComesOffAloneAndRowsHiddenOtherwiseStay) {
    TExStringGrid g;
    numberRows(g, 12);
    g.HideRows(4, 4);
    // Display rows 2, 6 and 9 are reals 2, 7 and 10.
    g.HideRowList({2, 6, 9});
    EXPECT_EQ(g.FilterLevel(), 1);
    EXPECT_EQ(g.RowCount(), 8);
    EXPECT_TRUE(g.IsHiddenRow(7));
    EXPECT_TRUE(g.IsHiddenRow(10));
    EXPECT_EQ(g.RealRowIndex(5), 8);
    // A second level on top.
    g.HideRowList({1});
    EXPECT_EQ(g.RowCount(), 7);

    g.UnHideRowList();  // the second level
    EXPECT_EQ(g.RowCount(), 8);
    EXPECT_EQ(g.Cells(1, 1), "r1");
    g.SetFilterLevel(1);
    g.UnHideRowList();  // the first level
    EXPECT_EQ(g.RowCount(), 11);
    EXPECT_TRUE(g.IsHiddenRow(4)) << "a row hidden on its own stays hidden";
    EXPECT_EQ(g.NumHiddenRows(), 1);
    for (int d = 0; d < 11; ++d) {
        const int r = g.RealRowIndex(d);
        EXPECT_EQ(g.Cells(1, d), QString("r%1").arg(r)) << d;
        EXPECT_EQ(g.RowHeights(d), 20 + r) << d;
    }
    g.UnHideRow(4);
    EXPECT_EQ(g.RowCount(), 12);
    EXPECT_EQ(g.Cells(1, 4), "r4");
}

TEST(ExGridHiddenRows, FooterRowStaysLastWhenAFilterLevelComesOff) {
    TExStringGrid g;
    numberRows(g, 10);
    g.SetCells(1, 9, "footer");
    g.FloatingFooter().SetVisible(true);
    g.HideRowList({2, 3, 5});
    EXPECT_EQ(g.Cells(1, g.RowCount() - 1), "footer");
    g.UnHideRowList();
    EXPECT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.Cells(1, 9), "footer");
    EXPECT_EQ(g.Cells(1, 5), "r5");
}

TEST(ExGridHiddenRows, CurrentRowFollowsItsRow) {
    TExStringGrid g;
    numberRows(g, 10);
    g.SetRow(6);
    g.HideRows(2, 3);
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(g.RealRow(), 6);
    g.UnHideRowsAll();
    EXPECT_EQ(g.Row(), 6);
}

namespace {

// A grid with Fixed header rows ("h<r>" in column 1) over Data rows ("r<r>").
void headedRows(TExStringGrid& g, int Fixed, int Data) {
    g.SetRowCount(Fixed + Data);
    g.SetFixedRows(Fixed);
    for (int r = 0; r < Fixed + Data; ++r) g.SetCells(1, r, QString(r < Fixed ? "h%1" : "r%1").arg(r));
}

void expectBackWhole(TExStringGrid& g, int Fixed, int Rows, const char* Road) {
    EXPECT_EQ(g.FixedRows(), Fixed) << Road;
    ASSERT_EQ(g.RowCount(), Rows) << Road;
    EXPECT_EQ(g.NumHiddenRows(), 0) << Road;
    for (int r = 0; r < Rows; ++r) EXPECT_EQ(g.Cells(1, r), QString(r < Fixed ? "h%1" : "r%1").arg(r)) << Road;
    for (int r = 0; r < Fixed; ++r) EXPECT_FALSE(g.CanEditCell(1, r)) << Road << ": header row " << r;
    EXPECT_TRUE(g.CanEditCell(1, Fixed)) << Road;
    EXPECT_GE(g.Row(), Fixed) << Road << ": the current row stays out of the header";
}

}  // namespace

// Hiding every row after the headers leaves the base grid no room for its fixed rows; they come
// back fixed with the rows, whichever road hid and showed them.
TEST(ExGridHiddenRows, HeadersStayFixedThroughHidingEveryDataRow) {
    struct Road {
        const char* name;
        std::function<void(TExStringGrid&, int fixed, int rows)> hide, show;
    } roads[] = {
        {"HideRows / UnHideRowsAll", [](TExStringGrid& g, int f, int n) { g.HideRows(f, n - 1); },
         [](TExStringGrid& g, int, int) { g.UnHideRowsAll(); }},
        {"HideRowsEx / UnHideRows", [](TExStringGrid& g, int f, int n) { g.HideRowsEx(f, n - 1); },
         [](TExStringGrid& g, int f, int n) { g.UnHideRows(f, n - 1); }},
        {"one by one / UnHideRow one by one",
         [](TExStringGrid& g, int f, int n) {
             for (int r = n - 1; r >= f; --r) g.HideRow(r);
         },
         [](TExStringGrid& g, int f, int n) {
             for (int r = f; r < n; ++r) g.UnHideRow(r);
         }},
        {"HideRowList / UnHideRowList",
         [](TExStringGrid& g, int f, int n) {
             std::vector<int> list;
             for (int r = f; r < n; ++r) list.push_back(r);
             g.HideRowList(list);
         },
         [](TExStringGrid& g, int, int) { g.UnHideRowList(); }},
        {"HideSelectedRows over every data row / UnHideRowsAll",
         [](TExStringGrid& g, int f, int n) {
             g.SetSelection({1, f, 1, n - 1});
             g.HideSelectedRows();
         },
         [](TExStringGrid& g, int, int) { g.UnHideRowsAll(); }},
    };
    for (const int fixed : {1, 2}) {
        for (const Road& road : roads) {
            SCOPED_TRACE(testing::Message() << road.name << ", " << fixed << " fixed");
            TExStringGrid g;
            headedRows(g, fixed, 4);
            const int rows = fixed + 4;
            road.hide(g, fixed, rows);
            ASSERT_EQ(g.RowCount(), fixed);
            EXPECT_EQ(g.NumHiddenRows(), 4);
            road.show(g, fixed, rows);
            expectBackWhole(g, fixed, rows, road.name);
        }
    }
}

TEST(ExGridHiddenRows, KeptHeadersComeBackAsSoonAsThereIsRoomAndAnExplicitCountWins) {
    TExStringGrid g;
    headedRows(g, 2, 4);
    g.HideRows(2, 5);
    EXPECT_EQ(g.FixedRows(), 1) << "the base grid keeps one row that is not fixed";
    g.UnHideRow(4);
    EXPECT_EQ(g.FixedRows(), 2) << "one data row back is room for both headers";
    EXPECT_EQ(g.Cells(1, 2), "r4");
    EXPECT_FALSE(g.CanEditCell(1, 1));
    g.UnHideRowsAll();
    expectBackWhole(g, 2, 6, "in pieces");

    // More rows while the data rows are hidden give the headers back too.
    g.HideRows(2, 5);
    g.SetRowCount(g.RowCount() + 1);
    EXPECT_EQ(g.FixedRows(), 2);
    g.UnHideRowsAll();
    EXPECT_EQ(g.FixedRows(), 2);
    EXPECT_EQ(g.RowCount(), 7);
    for (int r = 2; r < 6; ++r) EXPECT_EQ(g.Cells(1, r), QString("r%1").arg(r));

    TExStringGrid added;
    headedRows(added, 1, 3);
    added.HideRows(1, 3);
    added.AddRow();
    EXPECT_EQ(added.FixedRows(), 1);
    EXPECT_EQ(added.RowCount(), 2);
    added.UnHideRowsAll();
    EXPECT_EQ(added.FixedRows(), 1);
    EXPECT_EQ(added.Cells(1, 0), "h0");
    for (int r = 1; r < 4; ++r) EXPECT_EQ(added.Cells(1, r), QString("r%1").arg(r));

    // A count set while the rows are hidden is the one that stays.
    TExStringGrid set;
    headedRows(set, 2, 3);
    set.HideRows(2, 4);
    set.SetFixedRows(0);
    set.UnHideRowsAll();
    EXPECT_EQ(set.FixedRows(), 0);
    EXPECT_TRUE(set.CanEditCell(1, 0));
}

TEST(ExGridHiddenRows, FixedFootersAndHeadersSurviveHidingEveryRowBetweenThem) {
    TExStringGrid g;
    headedRows(g, 1, 5);
    g.SetCells(1, 5, "foot");
    g.SetFixedFooters(1);
    g.HideRows(1, 4);  // every data row: the footer row stays after the header
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.RowCount(), 2);
    g.UnHideRowsAll();
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.FixedFooters(), 1);
    EXPECT_EQ(g.Cells(1, 5), "foot");

    g.HideRows(1, 5);  // the footer row too: the header alone is left
    EXPECT_EQ(g.RowCount(), 1);
    g.UnHideRowsAll();
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.FixedFooters(), 1);
    ASSERT_EQ(g.RowCount(), 6);
    EXPECT_EQ(g.Cells(1, 0), "h0");
    for (int r = 1; r < 5; ++r) EXPECT_EQ(g.Cells(1, r), QString("r%1").arg(r));
    EXPECT_EQ(g.Cells(1, 5), "foot");
    EXPECT_FALSE(g.CanEditCell(1, 0));
}

// Searching and sorting a grid that shows only its headers: nothing of the headers is found as data,
// hidden data rows are found at their real rows, and a sort moves nothing.
TEST(ExGridHiddenRows, SearchAndSortWhileOnlyTheHeadersShow) {
    for (const int fixed : {1, 2}) {
        SCOPED_TRACE(testing::Message() << fixed << " fixed");
        TExStringGrid g;
        headedRows(g, fixed, 3);
        g.HideRows(fixed, fixed + 2);
        EXPECT_EQ(g.FindFirst("h", {}), QPoint(-1, -1)) << "a header is no data";
        EXPECT_EQ(g.FindFirst("h0", {fnIncludeHiddenRows}), QPoint(-1, -1));
        EXPECT_EQ(g.FindFirst(QString("r%1").arg(fixed + 1), {fnIncludeHiddenRows, fnMatchFull}),
                  QPoint(1, fixed + 1));
        EXPECT_EQ(g.FindFirst("h0", {fnIncludeFixed}), QPoint(1, 0));
        g.SortSettings().SetDirection(sdDescending);
        g.SortByColumn(1);
        g.UnHideRowsAll();
        expectBackWhole(g, fixed, fixed + 3, "after a search and a sort");
    }
}

// ---------------------------------------------------------------- column operations over hidden rows

namespace {

// Five real columns a..e over rows 0..3 ("a0" .. "e3"); row 2 hidden.
void lettersWithRowTwoHidden(TExStringGrid& g) {
    g.SetColCount(5);
    g.SetRowCount(4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) g.SetCells(c, r, QString("%1%2").arg(QChar(u'a' + c)).arg(r));
    g.HideRow(2);
}

QStringList realRow(const TExStringGrid& g, int Row) {
    QStringList out;
    for (int c = 0; c < g.TotalColCount(); ++c) out << g.Cells(c, Row);
    return out;
}

}  // namespace

// A column operation reaches every row's record: a row hidden while it runs comes back with its
// cells in the same columns as its shown neighbours.
TEST(ExGridHiddenRows, ColumnInsertRemoveAndMergeMoveHiddenRowsRecordsToo) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> op;
        QStringList row;  // "%1" is the row number
    } cases[] = {
        {"InsertCols", [](TExStringGrid& g) { g.InsertCols(1, 1); }, {"a%1", "", "b%1", "c%1", "d%1", "e%1"}},
        {"InsertCols of two at the end", [](TExStringGrid& g) { g.InsertCols(5, 2); },
         {"a%1", "b%1", "c%1", "d%1", "e%1", "", ""}},
        {"RemoveCols", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, {"a%1", "c%1", "d%1", "e%1"}},
        {"RemoveCols of two", [](TExStringGrid& g) { g.RemoveCols(2, 2); }, {"a%1", "b%1", "e%1"}},
        {"MergeCols", [](TExStringGrid& g) { g.MergeCols(1, 2, "+"); }, {"a%1", "b%1+c%1", "d%1", "e%1"}},
        {"RemoveSelectedCols",
         [](TExStringGrid& g) {
             g.SetSelection({3, 1, 3, 1});
             g.RemoveSelectedCols();
         },
         {"a%1", "b%1", "c%1", "e%1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        lettersWithRowTwoHidden(g);
        c.op(g);
        g.UnHideRowsAll();
        ASSERT_EQ(g.RowCount(), 4);
        for (const int r : {1, 2, 3}) {
            QStringList expected;
            for (const QString& t : c.row) expected << (t.isEmpty() ? t : t.arg(r));
            EXPECT_EQ(realRow(g, r), expected) << "row " << r;
        }
    }
}

// With a hidden column as well the cells still move by real column in every row.
TEST(ExGridHiddenRows, ColumnRemovalWithAHiddenColumnKeepsHiddenRowsInStep) {
    TExStringGrid g;
    lettersWithRowTwoHidden(g);
    g.HideColumn(3);
    g.RemoveCols(1, 1);
    g.InsertCols(0, 1);
    g.UnHideRowsAll();
    g.UnHideColumnsAll();
    EXPECT_EQ(realRow(g, 1), (QStringList{"", "a1", "c1", "d1", "e1"}));
    EXPECT_EQ(realRow(g, 2), (QStringList{"", "a2", "c2", "d2", "e2"}));
}

// ---------------------------------------------------------------- columns changed under a column step

namespace {

// A grid whose scroll-bar and width notices (the program's code, as a descendant's steps) run a
// handler once while it is armed.
class NoticeGrid : public TExStringGrid {
public:
    std::function<void(TExStringGrid&)> handler;
    bool armed = false;

protected:
    void UpdateScrollPos() override {
        TExStringGrid::UpdateScrollPos();
        notice();
    }
    void ColWidthsChanged() override {
        TExStringGrid::ColWidthsChanged();
        notice();
    }

private:
    void notice() {
        if (std::exchange(armed, false)) handler(*this);
    }
};

// Real columns of every stored row, with their hidden flags and widths.
struct ColumnModel {
    std::vector<std::vector<QString>> rows;
    std::vector<bool> hidden;
    std::vector<int> width;

    int Cols() const { return int(hidden.size()); }
    int FirstShown() const { return int(std::find(hidden.begin(), hidden.end(), false) - hidden.begin()); }
    int ShownCount() const { return int(std::count(hidden.begin(), hidden.end(), false)); }
    void Remove(int At, int N) {
        N = std::min(N, Cols() - At);
        for (auto& row : rows) row.erase(row.begin() + At, row.begin() + At + N);
        hidden.erase(hidden.begin() + At, hidden.begin() + At + N);
        width.erase(width.begin() + At, width.begin() + At + N);
    }
    void Insert(int At, int N) {
        At = std::min(At, Cols());
        for (auto& row : rows) row.insert(row.begin() + At, size_t(N), QString());
        hidden.insert(hidden.begin() + At, size_t(N), false);
        width.insert(width.begin() + At, size_t(N), TExStringGrid::kDefaultColWidth);
    }
};

}  // namespace

// A handler reached while columns are removed or put in (the bars' or the widths' notice) hides,
// shows, removes or puts in a column: the step still takes or opens the columns it was asked for
// by their places at the call, the handler's change stands as well, and every cell of every row
// (hidden rows and columns too) stays in its own column with its width.
TEST(ExGridHiddenColumns, ColumnsRemovedOrPutInWhileAHandlerChangesTheColumns) {
    struct Setup {
        const char* name;
        std::vector<int> hidden;  // real columns
    } setups[] = {{"nothing hidden", {}}, {"column 1 hidden", {1}}, {"columns 2 and 5 hidden", {2, 5}}};
    struct Step {
        const char* name;
        bool insert;
        int at, count;
    } steps[] = {
        {"RemoveCols(1, 1)", false, 1, 1}, {"RemoveCols(2, 3)", false, 2, 3}, {"RemoveCols(5, 2)", false, 5, 2},
        {"InsertCols(0, 1)", true, 0, 1},  {"InsertCols(3, 2)", true, 3, 2},  {"InsertCols at the end", true, 7, 1},
    };
    struct Change {
        const char* name;
        std::function<void(TExStringGrid&)> grid;
        std::function<void(ColumnModel&)> model;
    } changes[] = {
        {"hides the first shown column", [](TExStringGrid& g) { g.HideColumn(g.RealColIndex(0)); },
         [](ColumnModel& m) {
             if (m.ShownCount() > 1) m.hidden[size_t(m.FirstShown())] = true;
         }},
        {"shows every column", [](TExStringGrid& g) { g.UnHideColumnsAll(); },
         [](ColumnModel& m) { m.hidden.assign(m.hidden.size(), false); }},
        {"removes column 0", [](TExStringGrid& g) { g.RemoveCols(0, 1); }, [](ColumnModel& m) { m.Remove(0, 1); }},
        {"puts a column in at 1", [](TExStringGrid& g) { g.InsertCols(1, 1); }, [](ColumnModel& m) { m.Insert(1, 1); }},
    };
    constexpr int kCols = 7, kRows = 4;
    for (const Setup& setup : setups)
        for (const Step& step : steps)
            for (const Change& change : changes) {
                SCOPED_TRACE(std::string(setup.name) + ", " + step.name + ", the handler " + change.name);
                NoticeGrid g;
                g.SetColCount(kCols);
                g.SetRowCount(kRows);
                ColumnModel m;
                m.rows.assign(kRows, std::vector<QString>(kCols));
                m.hidden.assign(kCols, false);
                for (int c = 0; c < kCols; ++c) {
                    g.SetColWidths(c, 30 + 5 * c);
                    m.width.push_back(30 + 5 * c);
                    for (int r = 0; r < kRows; ++r) {
                        const QString text = QString("%1%2").arg(QChar(u'a' + c)).arg(r);
                        g.SetCells(c, r, text);
                        m.rows[size_t(r)][size_t(c)] = text;
                    }
                }
                g.HideRow(2);
                for (const int c : setup.hidden) {
                    g.HideColumn(c);
                    m.hidden[size_t(c)] = true;
                }
                g.handler = change.grid;
                g.armed = true;
                step.insert ? g.InsertCols(step.at, step.count) : g.RemoveCols(step.at, step.count);
                ASSERT_FALSE(g.armed) << "the handler was never reached: the case shows nothing";
                step.insert ? m.Insert(step.at, step.count) : m.Remove(step.at, step.count);
                change.model(m);
                EXPECT_EQ(testing_support::consistency(g), "");
                ASSERT_EQ(g.TotalColCount(), m.Cols());
                EXPECT_EQ(g.ColCount(), m.ShownCount());
                for (int c = 0; c < m.Cols(); ++c) {
                    EXPECT_EQ(g.IsHiddenColumn(c), m.hidden[size_t(c)]) << "column " << c;
                    EXPECT_EQ(g.AllColWidths(c), m.width[size_t(c)]) << "column " << c;
                }
                g.UnHideRowsAll();
                ASSERT_EQ(g.RowCount(), kRows);
                for (int r = 0; r < kRows; ++r) {
                    QStringList got, expected;
                    for (int c = 0; c < m.Cols(); ++c) {
                        got << g.Cells(c, r);
                        expected << m.rows[size_t(r)][size_t(c)];
                    }
                    EXPECT_EQ(got, expected) << "row " << r;
                }
            }
}

// ---------------------------------------------------------------- typing to find

TEST(ExGridHiddenColumns, TypingToFindReadsTheFirstColumnTheUserSees) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.SetFixedCols(1);
    const char* hidden[] = {"", "zeta", "alpha", "beta"};
    const char* shown[] = {"", "beta", "zeta", "alpha"};
    for (int r = 1; r < 4; ++r) {
        g.SetCells(1, r, hidden[r]);
        g.SetCells(2, r, shown[r]);
    }
    g.HideColumn(1);  // display column 1 (the first normal one) is real column 2
    EXPECT_EQ(g.Search("ALPHA"), 3);
    EXPECT_EQ(g.Search("ZE"), 2);
    EXPECT_EQ(g.Search("BETA"), 1);
}

// ---------------------------------------------------------------- small faults of the two spaces

TEST(ExGridHiddenColumns, ClearingWrappersTellRealColumnsThatExist) {
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(4);
    g.HideColumn(2);
    g.HideColumn(4);
    std::vector<plat::TGridRect> told;
    g.OnCellsChanged = [&](QObject*, const plat::TGridRect& R) { told.push_back(R); };
    g.ClearRows(1, 2);
    g.ClearNormalCells();
    g.ClearCols(3, 2);
    ASSERT_EQ(told.size(), 3u);
    for (const plat::TGridRect& R : told) {
        EXPECT_GE(R.Left, 0);
        EXPECT_LE(R.Left, R.Right);
        EXPECT_LT(R.Right, g.TotalColCount()) << "a column the handler can read";
    }
    EXPECT_EQ(told[0].Left, 0);
    EXPECT_EQ(told[0].Right, 5);
    EXPECT_EQ(told[2].Left, 3);
    EXPECT_EQ(told[2].Right, 4);
}

TEST(ExGridHiddenColumns, InsertColsPastTheLastColumnAddsThemAtTheEnd) {
    TExStringGrid g;
    g.SetColCount(3);
    g.HideColumn(1);
    g.InsertCols(10, 2);
    EXPECT_EQ(g.TotalColCount(), 5);
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_TRUE(g.IsHiddenColumn(1));
}

TEST(ExGridHiddenColumns, FilterConditionOfAWideColumnIsFoundAgainOrRefused) {
    TExStringGrid g;
    TFilterData& first = g.Filter().GetColFilter(300);
    EXPECT_EQ(&g.Filter().GetColFilter(300), &first);
    EXPECT_EQ(g.Filter().Count(), 1);
    EXPECT_THROW(g.Filter().GetColFilter(40000), EExGridError);
    EXPECT_THROW(g.Filter().GetColFilter(40000), EExGridError);
    EXPECT_EQ(g.Filter().Count(), 1) << "no condition added for a column it cannot hold";
}

TEST(ExGridHiddenRows, UnSortAfterRowsChangedRaisesInsteadOfDoingNothing) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(5);
    const char* texts[] = {"", "c", "a", "d", "b"};
    for (int r = 1; r < 5; ++r) g.SetCells(1, r, texts[r]);
    g.SortByColumn(1);
    g.HideRow(2);
    EXPECT_THROW(g.QUnSort(), EExGridError);
    g.UnHideRowsAll();
    g.QUnSort();
    for (int r = 1; r < 5; ++r) EXPECT_EQ(g.Cells(1, r), texts[r]) << r;
}

// A user object written into a hidden row's cell is kept, whether the cell has properties or not,
// and comes back with the row; what the cell showed stays as it was.
TEST(ExGridHiddenRows, AllObjectsWrittenIntoAHiddenRowAreKept) {
    TExStringGrid g;
    numberRows(g, 8);
    g.SetColCount(4);
    g.SetAllObjects(2, 4, 0x11);  // properties made while shown
    g.HideRow(3);
    g.HideRow(4);
    g.HideRow(7);
    struct Case {
        const char* name;
        int col, row;
        uintptr_t value;
    } cases[] = {
        {"a cell with properties", 2, 4, 0x22},
        {"a cell without", 1, 4, 0x33},
        {"a column past the row's texts", 3, 3, 0x44},
        {"the last row", 0, 7, 0x55},
    };
    for (const Case& c : cases) {
        g.SetAllObjects(c.col, c.row, c.value);
        EXPECT_EQ(g.AllObjects(c.col, c.row), c.value) << c.name;
    }
    g.UnHideRowsAll();
    ASSERT_EQ(g.RowCount(), 8);
    for (const Case& c : cases) {
        EXPECT_EQ(g.AllObjects(c.col, c.row), c.value) << c.name;
        EXPECT_EQ(g.Objects(c.col, c.row), c.value) << c.name;
    }
    EXPECT_EQ(g.Cells(1, 4), "r4");
    EXPECT_EQ(g.GetCellFont(1, 4).Name(), g.Font().Name());
}
