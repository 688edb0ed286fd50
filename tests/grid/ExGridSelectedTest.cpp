// The selected cells, rows and columns: the disjunct cell list kept by clicks, and the queries over
// the selection rectangle.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Coord = std::pair<int, int>;  // (column, row)

// In disjunct mode these are the listed cells in the order they were picked, otherwise the cells
// of the selection rectangle. The order is kept, so the tests below compare that too.
std::vector<Coord> listed(TExStringGrid& g) {
    std::vector<Coord> out;
    const int n = g.SelectedCellsCount();
    for (int i = 0; i < n; ++i) out.emplace_back(g.SelectedCell(i).X, g.SelectedCell(i).Y);
    return out;
}

struct Shown {
    // The form owns the grid and frees it, so there is no delete here. It must stay declared
    // before g, whose initializer already needs it.
    QWidget form;
    TExStringGrid* g;
    Shown() : g(new TExStringGrid(&form)) {
        form.resize(520, 320);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(5);
        g->SetRowCount(8);
        form.show();
        // The clicks need a window that is on screen. ASSERT can't be used in a constructor, so a
        // timeout is recorded and the test goes on.
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    }
    void click(int col, int row, Qt::KeyboardModifiers mods = {}) {
        // Mouse events of a scroll area go to its viewport, and the cell's rectangle is taken in
        // the same coordinates. One call is a press and a release.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, g->CellRect(col, row).toQRect().center());
    }
};

}  // namespace

TEST(ExGridSelectedCells, ClicksKeepTheDisjunctList) {
    Shown s;
    s.g->MouseActions().SetDisjunctCellSelect(true);
    // The steps share one grid, so each starts from the list the one before left, and their order
    // can't be changed.
    struct Step {
        const char* name;
        int col, row;
        Qt::KeyboardModifiers mods;
        std::vector<Coord> after;
    } steps[] = {
        {"ctrl adds", 2, 2, Qt::ControlModifier, {{2, 2}}},
        {"ctrl adds another", 3, 4, Qt::ControlModifier, {{2, 2}, {3, 4}}},
        {"ctrl on a listed cell removes it", 2, 2, Qt::ControlModifier, {{3, 4}}},
        {"ctrl again adds it at the end", 2, 2, Qt::ControlModifier, {{3, 4}, {2, 2}}},
        {"plain click leaves that cell alone", 1, 5, {}, {{1, 5}}},
        {"ctrl twice leaves it unselected", 4, 1, Qt::ControlModifier, {{1, 5}, {4, 1}}},
        {"", 4, 1, Qt::ControlModifier, {{1, 5}}},
    };
    for (const Step& st : steps) {
        s.click(st.col, st.row, st.mods);
        EXPECT_EQ(listed(*s.g), st.after) << st.name;
        for (const Coord& c : st.after) EXPECT_TRUE(s.g->SelectedCells(c.first, c.second)) << st.name;
    }
    EXPECT_FALSE(s.g->SelectedCells(2, 2));

    // A refused cell leaves the list as it was.
    s.g->OnSelectCell = [](QObject*, int c, int, bool& can) { can = c != 3; };
    // The handler refuses column 3 only, so the click after this one, in column 2, is listed at
    // the end again.
    s.click(3, 3, Qt::ControlModifier);
    EXPECT_EQ(listed(*s.g), (std::vector<Coord>{{1, 5}}));
    s.click(2, 3, Qt::ControlModifier);
    EXPECT_EQ(listed(*s.g), (std::vector<Coord>{{1, 5}, {2, 3}}));
}

// The release asks the select handler again for the cell it lists; a handler that frees the grid
// there (a click that closes the form) ends the release.
TEST(ExGridSelectedCells, ASelectHandlerThatFreesTheGridOnTheReleaseEndsTheClick) {
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers()}) {
        Shown s;
        s.g->MouseActions().SetDisjunctCellSelect(true);
        // Turns null when the grid is destroyed, so it can be asked afterwards without touching
        // freed memory.
        QPointer<TExStringGrid> grid(s.g);
        bool releasing = false;
        int asked = 0;
        s.g->OnSelectCell = [&](QObject*, int, int, bool&) {
            // The press may ask as well. Only calls during the release count, and they free the
            // grid, so the code that goes on after the handler must not use it again.
            if (!releasing) return;
            ++asked;
            delete grid.data();
        };
        QWidget* cells = s.g->viewport();
        const QPoint at = s.g->CellRect(2, 2).toQRect().center();
        QTest::mousePress(cells, Qt::LeftButton, mods, at);
        releasing = true;
        QTest::mouseRelease(cells, Qt::LeftButton, mods, at);
        // A second call would mean that the release went on working with the freed grid.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(grid.isNull());
    }
}

TEST(ExGridSelectedCells, WrittenEntriesAreKeptApartPastSixteenBits) {
    TExStringGrid g;
    g.MouseActions().SetDisjunctCellSelect(true);
    // 70000 and 4464 share their low 16 bits; the list tells them apart.
    g.SetSelectedCells(70000, 1, true);
    g.SetSelectedCells(4464, 1, true);
    g.SetSelectedCells(4464, 1, true);  // already listed
    EXPECT_EQ(listed(g), (std::vector<Coord>{{70000, 1}, {4464, 1}}));
    EXPECT_FALSE(g.SelectedCells(4464, 2));
    // Removing must compare the full column number too: if only the low 16 bits counted, 4464
    // would go as well or instead.
    g.SetSelectedCells(70000, 1, false);
    EXPECT_EQ(listed(g), (std::vector<Coord>{{4464, 1}}));
    EXPECT_FALSE(g.SelectedCells(70000, 1));
}

TEST(ExGridSelectedCells, RectangleQueries) {
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(10);
    struct Case {
        const char* name;
        // Left, top, right, bottom. {1, 1, 3, 2} covers three columns and two rows, and
        // SelectedCell runs down each column first: index 1 is (1,2), index 2 is (2,1).
        plat::TGridRect sel;
        std::vector<Coord> cells;
        int rows, cols;
        std::vector<int> selectedRows;  // SelectedRow(0), (1), ... and the first index past them
    } cases[] = {
        {"one cell: the current cell", {2, 3, 2, 3}, {{2, 3}}, 1, 1, {3, -1}},
        {"3 x 2, column by column",
         {1, 1, 3, 2},
         {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}},
         2,
         3,
         {1, 2, -1}},
        {"rows 2..4", {1, 2, 1, 4}, {{1, 2}, {1, 3}, {1, 4}}, 3, 1, {2, 3, 4, -1}},
    };
    for (const Case& c : cases) {
        g.SetSelection(c.sel);
        EXPECT_EQ(listed(g), c.cells) << c.name;
        EXPECT_EQ(g.SelectedRowCount(), c.rows) << c.name;
        EXPECT_EQ(g.SelectedColCount(), c.cols) << c.name;
        for (size_t i = 0; i < c.selectedRows.size(); ++i)
            EXPECT_EQ(g.SelectedRow(int(i)), c.selectedRows[i]) << c.name << " index " << i;
        EXPECT_TRUE(g.SelectedCells(c.sel.Right, c.sel.Bottom)) << c.name;
        EXPECT_FALSE(g.SelectedCells(c.sel.Right + 1, c.sel.Bottom)) << c.name;
    }
    g.SetSelection({1, 2, 1, 4});
    EXPECT_EQ(g.SelectedRow(5), -1);

    // The flag list with disjunct rows, the rectangle without.
    g.MouseActions().SetDisjunctRowSelect(true);
    // The rectangle still covers rows 2 to 4, but now the flags decide. They come back in the
    // order they were set, 7 before 5, not sorted by row.
    g.SetRowSelect(7, true);
    g.SetRowSelect(5, true);
    EXPECT_EQ(g.SelectedRowCount(), 2);
    EXPECT_EQ(g.SelectedRow(0), 7);
    EXPECT_EQ(g.SelectedRow(1), 5);
    EXPECT_EQ(g.SelectedRow(2), -1);

    // Clearing does not leave an empty selection: the rectangle and the current cell are both at
    // the first normal cell afterwards.
    g.ClearSelectedCells();
    EXPECT_EQ(g.Selection(), (plat::TGridRect{1, 1, 1, 1}));
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 1);
}

TEST(ExGridSelectedCells, MergedCornersCountTheirBlocks) {
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(10);
    g.MergeCells(1, 2, 1, 3);  // rows 2..4 of column 1
    g.SetSelection({1, 2, 2, 3});
    // The count goes on to the bottom of a block that sticks out: rows 2 to 4 give 3 though the
    // selection stops at row 3.
    EXPECT_EQ(g.SelectedRowCount(), 3) << "the block's bottom lies below the selection";
    g.SetSelection({1, 2, 2, 6});
    EXPECT_EQ(g.SelectedRowCount(), 5);
    g.SplitCells(1, 2);
    g.MergeCells(1, 6, 1, 2);
    // Rows 4 to 6 are selected, and the block at (1,6) goes on to row 7: four rows.
    g.SetSelection({1, 4, 2, 6});
    EXPECT_EQ(g.SelectedRowCount(), 4) << "a block at the bottom adds its rows";
    g.MergeCells(2, 1, 3, 1);  // columns 2..4 of row 1
    g.SetSelection({2, 1, 3, 2});
    // The same holds sideways: the block reaches column 4, so columns 2 to 4 are counted.
    EXPECT_EQ(g.SelectedColCount(), 3);
}

TEST(ExGridModifiedRows, ClearModifiedRowsDropsEveryMark) {
    TExStringGrid g;
    g.SetRowCount(6);
    g.SetRowModified(2, true);
    g.SetRowModified(4, true);
    // Without this check the zero below could also mean that no row was ever marked.
    ASSERT_EQ(g.ModifiedRowCount(), 2);
    g.ClearModifiedRows();
    EXPECT_EQ(g.ModifiedRowCount(), 0);
    EXPECT_FALSE(g.GetRowModified(2));
}

namespace {

std::vector<int> flaggedRows(TExStringGrid& g) {
    std::vector<int> out;
    for (int i = 0; i < g.SelectedRowCount(); ++i) out.push_back(g.SelectedRow(i));
    // SelectedRow gives the rows in the order they were flagged; once sorted, the tests need not
    // know that order.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> flaggedCols(TExStringGrid& g) {
    std::vector<int> out;
    for (int c = 0; c < g.ColCount(); ++c)
        if (g.GetColSelect(c)) out.push_back(c);
    return out;
}

}  // namespace

// The steps build on one another: the shift click on row 4 spans from row 6, the anchor set by the
// plain click before it, and gives rows 4 to 6.
TEST(ExGridSelectedRows, ClicksFlagDisjunctRows) {
    Shown s;
    s.g->MouseActions().SetDisjunctRowSelect(true);
    struct Step {
        const char* name;
        int row;
        Qt::KeyboardModifiers mods;
        std::vector<int> after;
    } steps[] = {
        {"plain click flags its row", 2, {}, {2}},
        {"ctrl adds a row", 5, Qt::ControlModifier, {2, 5}},
        {"ctrl adds another", 3, Qt::ControlModifier, {2, 3, 5}},
        {"ctrl on a flagged row unflags it", 5, Qt::ControlModifier, {2, 3}},
        {"plain click leaves only its row", 6, {}, {6}},
        {"shift spans from the anchor", 4, Qt::ShiftModifier, {4, 5, 6}},
        {"ctrl unflags inside a span", 5, Qt::ControlModifier, {4, 6}},
    };
    for (const Step& st : steps) {
        s.click(2, st.row, st.mods);
        EXPECT_EQ(flaggedRows(*s.g), st.after) << st.name;
    }
}

TEST(ExGridSelectedRows, NoCtrlOptionTogglesOnPlainClicks) {
    Shown s;
    s.g->MouseActions().SetDisjunctRowSelect(true);
    // With this option a plain click toggles its own row and leaves the others, so the second
    // click on row 2 takes only that flag away.
    s.g->MouseActions().SetDisjunctRowSelectNoCtrl(true);
    s.click(1, 2);
    s.click(1, 4);
    EXPECT_EQ(flaggedRows(*s.g), (std::vector<int>{2, 4}));
    s.click(1, 2);
    EXPECT_EQ(flaggedRows(*s.g), (std::vector<int>{4}));
}

TEST(ExGridSelectedCols, ClicksFlagDisjunctColumns) {
    Shown s;
    s.g->MouseActions().SetDisjunctColSelect(true);
    // The clicks fall on different rows, as only the column counts for a flag.
    s.click(2, 3);
    EXPECT_EQ(flaggedCols(*s.g), (std::vector<int>{2}));
    s.click(4, 1, Qt::ControlModifier);
    EXPECT_EQ(flaggedCols(*s.g), (std::vector<int>{2, 4}));
    s.click(2, 5, Qt::ControlModifier);
    EXPECT_EQ(flaggedCols(*s.g), (std::vector<int>{4}));
    s.click(3, 3);
    EXPECT_EQ(flaggedCols(*s.g), (std::vector<int>{3}));
    EXPECT_EQ(s.g->SelectedColCount(), 1);
}

// The pointer over a fixed cell picks the mode (the grid's hover does that); the press then selects.
TEST(ExGridSelectedCells, FixedCellClicksSelectAllRowsOrColumns) {
    Shown s;
    plat::TGridOptions o = s.g->Options();
    o.include(plat::goRangeSelect);
    s.g->SetOptions(o);
    s.g->MouseActions().SetAllSelect(true);
    s.g->MouseActions().SetRowSelect(true);
    s.g->MouseActions().SetColSelect(true);
    const int lastCol = s.g->ColCount() - 1, lastRow = s.g->RowCount() - 1;
    // The shift cases extend the selection of the case before: row 6 after row 3 gives rows 3 to
    // 6, column 4 after column 2 gives columns 2 to 4. The order of the cases is thus part of the
    // test.
    struct Case {
        const char* name;
        TMouseSelectMode mode;
        int col, row;
        Qt::KeyboardModifiers mods;
        plat::TGridRect after;  // left, top, right, bottom
    } cases[] = {
        {"corner selects every normal cell", msAll, 0, 0, {}, {1, 1, lastCol, lastRow}},
        {"row header selects the row", msRow, 0, 3, {}, {1, 3, lastCol, 3}},
        {"shift extends rows from the top", msRow, 0, 6, Qt::ShiftModifier, {1, 3, lastCol, 6}},
        {"column header selects the column", msColumn, 2, 0, {}, {2, 1, 2, lastRow}},
        {"shift extends columns from the edge", msColumn, 4, 0, Qt::ShiftModifier, {2, 1, 4, lastRow}},
    };
    for (const Case& c : cases) {
        s.g->SetMouseSelectMode(c.mode);
        s.click(c.col, c.row, c.mods);
        const plat::TGridRect sel = s.g->Selection();
        EXPECT_EQ((std::vector<int>{sel.Left, sel.Top, sel.Right, sel.Bottom}),
                  (std::vector<int>{c.after.Left, c.after.Top, c.after.Right, c.after.Bottom}))
            << c.name;
    }
    // Without the mode, or without the option, a fixed-cell press leaves the selection alone.
    s.g->SetSelection({2, 2, 2, 2});
    s.g->SetMouseSelectMode(msNormal);
    s.click(0, 0);
    // Here the mode is right but the option is off, which must have the same effect as the missing
    // mode above.
    s.g->MouseActions().SetRowSelect(false);
    s.g->SetMouseSelectMode(msRow);
    s.click(0, 4);
    const plat::TGridRect sel = s.g->Selection();
    EXPECT_EQ((std::vector<int>{sel.Left, sel.Top, sel.Right, sel.Bottom}), (std::vector<int>{2, 2, 2, 2}));
}

// Removed and hidden rows and columns take their entries of the disjunct cell list and their column
// flags with them; the entries beyond move up or left with their cells.
TEST(ExGridSelectedCells, RemovedRowsAndColumnsLeaveTheListAndTheFlags) {
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(8);
    g.MouseActions().SetDisjunctCellSelect(true);
    for (const Coord& c : {Coord{1, 2}, Coord{4, 3}, Coord{2, 6}, Coord{5, 5}}) g.SetSelectedCells(c.first, c.second, true);
    // Removing rows 3 and 4 drops (4,3) and moves the entries below up by two: (2,6) to (2,4) and
    // (5,5) to (5,3). The list order stays.
    g.RemoveRows(3, 2);  // rows 3 and 4 go
    EXPECT_EQ(listed(g), (std::vector<Coord>{{1, 2}, {2, 4}, {5, 3}}));
    // Now (2,4) goes with column 2, and (5,3) moves to (4,3); (1,2) lies to the left and stays.
    g.RemoveCols(2, 1);
    EXPECT_EQ(listed(g), (std::vector<Coord>{{1, 2}, {4, 3}}));
    g.HideColumn(1);
    EXPECT_EQ(listed(g), (std::vector<Coord>{{3, 3}})) << "the hidden column's pick goes, those beyond move left";
    // The list holds display columns while RemoveCols takes real ones. With column 1 hidden, real
    // 3 is shown as 2, so the entry at display column 3 lies beyond it and becomes 2.
    g.RemoveCols(3, 1);  // real 3 is display 2
    EXPECT_EQ(listed(g), (std::vector<Coord>{{2, 3}})) << "display columns beyond move left";

    TExStringGrid h;
    h.SetColCount(6);
    h.MouseActions().SetDisjunctColSelect(true);
    h.SetColSelect(2, true);
    h.SetColSelect(4, true);
    h.RemoveCols(2, 1);
    std::vector<int> flagged;
    for (int c = 0; c < h.ColCount(); ++c)
        if (h.GetColSelect(c)) flagged.push_back(c);
    EXPECT_EQ(flagged, (std::vector<int>{3})) << "the removed column's flag goes, column 4's moves to 3";
    // Takes the one flagged column, so 6 columns less the two removed leave 4, and the flag goes
    // with its column.
    h.RemoveSelectedCols();
    EXPECT_EQ(h.ColCount(), 4);
    EXPECT_EQ(h.SelectedColCount(), 0);
}

// Shift key-ups over disjunct cells against a plain model of the list: each replaces the
// selection rectangle's pairs by its cells other than the current one, the other pairs keep their
// order and no pair is listed twice.
TEST(ExGridSelectedCells, ShiftKeyUpsKeepTheListAsAPlainModelDoes) {
    // The seed goes into the trace, so a failing run of moves can be repeated.
    const unsigned seed = testing::UnitTest::GetInstance()->random_seed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    Shown s;
    s.g->SetColCount(9);
    s.g->SetRowCount(12);
    s.g->MouseActions().SetDisjunctCellSelect(true);
    plat::TGridOptions o = s.g->Options();
    o.include(plat::goRangeSelect);
    s.g->SetOptions(o);
    s.g->setFocus();
    std::vector<Coord> model;
    const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    for (int step = 0; step < 300; ++step) {
        const Qt::Key k = keys[rng() % 4];
        const Qt::KeyboardModifiers m = rng() % 3 ? Qt::ShiftModifier : Qt::NoModifier;
        // Now and then a written entry, so pairs outside the rectangle are there to keep.
        if (rng() % 10 == 0) {
            const int c = 1 + int(rng() % 8), r = 1 + int(rng() % 11);
            s.g->SetSelectedCells(c, r, true);
            // Writing a listed pair again changes nothing, so the model too adds it only when it
            // is missing.
            if (std::find(model.begin(), model.end(), Coord{c, r}) == model.end()) model.emplace_back(c, r);
        }
        QTest::keyPress(s.g, k, m);
        // Read between press and release: the key-down moves the selection and the key-up only
        // updates the list, so the rectangle must be the same afterwards.
        const plat::TGridRect sel = s.g->Selection();
        QTest::keyRelease(s.g, k, m);
        ASSERT_EQ(s.g->Selection(), sel) << "step " << step;
        if (!(m & Qt::ShiftModifier)) {
            // A plain move is the key-down's business, which may order the list anew.
            model = listed(*s.g);
            continue;
        }
        {
            std::erase_if(model, [&](const Coord& p) {
                return p.first >= sel.Left && p.first <= sel.Right && p.second >= sel.Top && p.second <= sel.Bottom;
            });
            // Row by row, unlike the column order of the rectangle queries. For columns 2 to 3 and
            // rows 3 to 4 with the current cell at (3,4), the pairs added are (2,3), (3,3) and
            // (2,4).
            for (int r = sel.Top; r <= sel.Bottom; ++r)
                for (int c = sel.Left; c <= sel.Right; ++c)
                    if ((c != s.g->Col() || r != s.g->Row()) &&
                        std::find(model.begin(), model.end(), Coord{c, r}) == model.end())
                        model.emplace_back(c, r);
        }
        ASSERT_EQ(listed(*s.g), model) << "step " << step << " key " << k << " mods " << int(m);
    }
}

// "Listed?" is asked of every painted cell, so a long list answers it from a set of its pairs: the
// set must follow every change of the list, with or without a change event (a clear), against a
// plain set of the pairs.
TEST(ExGridSelectedCells, ListedCellsFollowEveryChangeAgainstAPlainSet) {
    TExStringGrid g;
    g.SetColCount(24);
    g.SetRowCount(24);
    g.MouseActions().SetDisjunctCellSelect(true);
    std::mt19937 rng(7);
    std::set<Coord> model;
    for (int step = 0; step < 3000; ++step) {
        const int c = 1 + int(rng() % 23), r = 1 + int(rng() % 23);
        const unsigned op = rng() % 100;
        // Of 100 draws about 60 write a pair, 38 remove one and 2 clear the list. Cells are drawn
        // at random, so writes of listed pairs and removals of unlisted ones can come up as well.
        if (op < 60) {
            g.SetSelectedCells(c, r, true);
            model.insert({c, r});
        } else if (op < 98) {
            g.SetSelectedCells(c, r, false);
            model.erase({c, r});
        } else {
            g.ClearSelectedCells();
            model.clear();
        }
        // All 576 cells are compared after each clear and at each fiftieth step; the other steps
        // check just the cell they touched. A set left over from before a clear would show at
        // once.
        if (step % 50 == 0 || op >= 98)
            for (int cc = 0; cc < 24; ++cc)
                for (int rr = 0; rr < 24; ++rr)
                    ASSERT_EQ(g.SelectedCells(cc, rr), model.count({cc, rr}) > 0)
                        << "step " << step << " cell " << cc << "," << rr;
        else
            ASSERT_EQ(g.SelectedCells(c, r), model.count({c, r}) > 0) << "step " << step;
    }
}
