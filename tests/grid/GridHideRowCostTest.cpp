// Hiding or showing one row among many hidden ones: the bookkeeping of hidden rows grows with the
// rows that move, not with every row hidden before. The rows come back where they were.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

TEST(GridHideRowCost, OneRowHiddenAmongManyWorksOnlyItsNeighbourhood) {
    for (int hiddenBefore : {1000, 10000}) {
        SCOPED_TRACE(hiddenBefore);
        TExStringGrid g;
        g.SetColCount(2);
        const int rows = hiddenBefore + 40;
        g.SetRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r) g.SetCells(1, r, QString::number(r));
        // Every second row of the first part goes, one call at a time from the bottom up.
        for (int r = 2 * (hiddenBefore / 2); r >= 2; r -= 2) g.HideRow(r);
        g.HideRows(2 * (hiddenBefore / 2) + 1, hiddenBefore);
        const int hidden = g.NumHiddenRows();
        ASSERT_GE(hidden, hiddenBefore / 2);

        // One row near the end: twenty rows below it move up, then down again.
        const int row = rows - 20;
        const uint64_t before = g.HiddenIndexSteps();
        g.HideRow(row);
        EXPECT_EQ(g.NumHiddenRows(), hidden + 1);
        EXPECT_LE(g.HiddenIndexSteps() - before, 64u);
        EXPECT_TRUE(g.IsHiddenRow(row));
        g.UnHideRow(row);
        EXPECT_FALSE(g.IsHiddenRow(row));
        EXPECT_EQ(g.NumHiddenRows(), hidden);
        EXPECT_EQ(g.Cells(1, g.DisplRowIndex(row)), QString::number(row));
        // The rows around it are the ones that were there.
        EXPECT_EQ(g.Cells(1, g.DisplRowIndex(row) - 1), QString::number(row - 1));
        EXPECT_EQ(g.Cells(1, g.DisplRowIndex(row) + 1), QString::number(row + 1));
        g.UnHideRowsAll();
        ASSERT_EQ(g.RowCount(), rows + 1);
        for (int r = 1; r <= rows; ++r) ASSERT_EQ(g.Cells(1, r), QString::number(r)) << r;
    }
}

TEST(GridHideRowCost, RowsHiddenAndShownOneAtATimeMoveAConstantEach) {
    // Every second row goes one call at a time and comes back one call at a time, each way round;
    // the rows moved in the store and the entries of the hidden-row index grow with the rows, not
    // with their square.
    struct Case {
        const char* name;
        bool hideFromBottom, showFromTop;
    };
    for (const Case c : {Case{"hidden from the bottom, shown from the top", true, true},
                         Case{"hidden from the top, shown from the bottom", false, false},
                         Case{"hidden from the bottom, shown from the bottom", true, false},
                         Case{"hidden from the top, shown from the top", false, true}}) {
        SCOPED_TRACE(c.name);
        const int rows = 6000;
        TExStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r) g.SetCells(1, r, QString::number(r));
        std::vector<int> odd;
        for (int r = 1; r < rows; r += 2) odd.push_back(r);
        const auto work = [&] { return g.Store().RowMoves() + g.HiddenIndexSteps(); };

        uint64_t before = work();
        g.BeginUpdate();
        if (c.hideFromBottom)
            for (auto it = odd.rbegin(); it != odd.rend(); ++it) g.HideRow(*it);
        else
            for (const int r : odd) g.HideRow(r);
        g.EndUpdate();
        EXPECT_LE(work() - before, uint64_t(8 * rows));
        ASSERT_EQ(g.NumHiddenRows(), int(odd.size()));
        ASSERT_EQ(g.RowCount(), rows + 1 - int(odd.size()));
        for (int d = 1; d < g.RowCount(); ++d) ASSERT_EQ(g.Cells(1, d), QString::number(2 * d)) << d;
        for (const int r : odd) {
            ASSERT_TRUE(g.IsHiddenRow(r)) << r;
            ASSERT_EQ(g.GetCellsEx(1, r), QString::number(r)) << r;
        }

        before = work();
        g.BeginUpdate();
        if (c.showFromTop)
            for (const int r : odd) g.UnHideRow(r);
        else
            for (auto it = odd.rbegin(); it != odd.rend(); ++it) g.UnHideRow(*it);
        g.EndUpdate();
        EXPECT_LE(work() - before, uint64_t(8 * rows));
        ASSERT_EQ(g.NumHiddenRows(), 0);
        ASSERT_EQ(g.RowCount(), rows + 1);
        for (int r = 1; r <= rows; ++r) ASSERT_EQ(g.Cells(1, r), QString::number(r)) << r;
    }
}

// Rows hidden as one list or one range and shown again, step after step (a filter level applied and
// taken off): the store moves each row of the step's span about once, not a pass more to bring its
// gap of free places over first; and the places of the rows among those hidden before are found by
// walks along the hidden rows, not by a search a row.
TEST(GridHideRowCost, RowsHiddenAndShownAgainInOneStepMoveEachRowOnce) {
    const int rows = 6000, from = rows / 4, to = rows / 4 + rows / 2;
    const auto everyEighthOneByOne = [](TExStringGrid& g) {
        for (int r = from + 3; r <= to; r += 8) g.HideRow(r);
    };
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> before, hide, show;
    } cases[] = {
        {"every second row as a list", nullptr,
         [](TExStringGrid& g) {
             std::vector<int> odd;
             for (int r = 1; r < g.RowCount(); r += 2) odd.push_back(r);
             g.HideRowList(odd);
         },
         [](TExStringGrid& g) { g.UnHideRowList(); }},
        {"half the rows as a range", nullptr, [](TExStringGrid& g) { g.HideRows(from, to); },
         [](TExStringGrid& g) { g.UnHideRowsAll(); }},
        {"half the rows as a range over every eighth row hidden one by one", everyEighthOneByOne,
         [](TExStringGrid& g) { g.HideRows(from, to); }, [](TExStringGrid& g) { g.UnHideRows(from, to); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r) g.SetCells(1, r, QString::number(r));
        for (int round = 0; round < 3; ++round) {
            if (c.before) c.before(g);
            const int shown = g.RowCount();
            const uint64_t moves = g.Store().RowMoves(), searched = g.HiddenSearchSteps();
            c.hide(g);
            ASSERT_LT(g.RowCount(), shown);
            c.show(g);
            ASSERT_EQ(g.RowCount(), rows + 1);
            EXPECT_LE(g.Store().RowMoves() - moves, uint64_t(rows + rows / 8)) << "round " << round;
            EXPECT_LE(g.HiddenSearchSteps() - searched, uint64_t(rows)) << "round " << round;
        }
        for (int r = 1; r <= rows; ++r) ASSERT_EQ(g.Cells(1, r), QString::number(r)) << r;
    }
}

// A pass over the cells of many hidden rows by stored row (Replace with the hidden rows searched,
// and each accessor by real row in a loop) looks each row up, not through all the hidden rows
// again for every cell: the hidden items read grow with the rows, not with their square.
TEST(GridHideRowCost, PassesOverHiddenRowsByStoredRowReadEachItemAConstantTimes) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&, int rows)> pass;
    } cases[] = {
        {"Replace", [](TExStringGrid& g, int) { EXPECT_GT(g.Replace("xa", "yb", {fnIncludeHiddenRows}), 0); }},
        {"AllGridCells", [](TExStringGrid& g, int rows) {
             for (int r = 1; r < rows; ++r) EXPECT_EQ(g.AllGridCells(1, r), "xa");
         }},
        {"SetAllCells", [](TExStringGrid& g, int rows) {
             for (int r = 1; r < rows; ++r) g.SetAllCells(1, r, "z");
         }},
        {"AllObjects", [](TExStringGrid& g, int rows) {
             for (int r = 1; r < rows; ++r) EXPECT_EQ(g.AllObjects(1, r), 0u);
         }},
        {"SetAllObjects", [](TExStringGrid& g, int rows) {
             for (int r = 1; r < rows; ++r) g.SetAllObjects(1, r, uintptr_t(r));
         }},
    };
    for (const Case& c : cases)
        for (int rows : {1500, 6000}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << rows << " rows");
            TExStringGrid g;
            g.SetColCount(3);
            g.SetRowCount(rows);
            for (int r = 1; r < rows; ++r) g.SetCells(1, r, "xa");
            for (int r = 3; r < rows; r += 3) g.HideRow(r);
            const int hidden = g.NumHiddenRows();
            const uint64_t before = g.GridItems().Reads();
            c.pass(g, rows);
            EXPECT_LE(g.GridItems().Reads() - before, uint64_t(4 * hidden));
            EXPECT_EQ(g.NumHiddenRows(), hidden);
        }
}
