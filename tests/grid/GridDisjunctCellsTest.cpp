// Cells picked one by one (disjunct cell selection) through column and row changes.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <set>
#include <string>

// A picked cell stays picked on its own cell whatever columns or rows are hidden, inserted,
// removed, moved or exchanged before it.
TEST(GridDisjunctCells, PickedCellsStayOnTheirCellsThroughColumnAndRowChanges) {
    // The changes start from a grid of 6 columns and 8 rows with the pick at 3,3, and `col` and
    // `row` are positions among the shown columns and rows. For MoveRows(2, 7, 2) the expected row
    // is 6: rows 2 and 3 go in before row 7, and once their old places close up they stand at 5
    // and 6, with the picked row second.
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        int col, row;  // where the picked cell (text "x") stands afterwards
    } cases[] = {
        {"column left of it hidden", [](TExStringGrid& g) { g.HideColumn(1); }, 2, 3},
        {"column inserted left of it", [](TExStringGrid& g) { g.InsertCols(1, 1); }, 4, 3},
        {"column left of it removed", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, 2, 3},
        {"its column moved", [](TExStringGrid& g) { (void)g.MoveColumn(3, 1); }, 1, 3},
        {"its column swapped", [](TExStringGrid& g) { g.SwapColumns(3, 1); }, 1, 3},
        {"row above it hidden", [](TExStringGrid& g) { g.HideRow(1); }, 3, 2},
        {"row inserted above it", [](TExStringGrid& g) { g.InsertRows(1, 1); }, 3, 4},
        {"row above it removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, 3, 2},
        {"its row moved up", [](TExStringGrid& g) { (void)g.MoveRow(3, 1); }, 3, 1},
        {"its row moved down", [](TExStringGrid& g) { (void)g.MoveRow(3, 6); }, 3, 6},
        {"a row above moved below it", [](TExStringGrid& g) { (void)g.MoveRow(1, 5); }, 3, 2},
        {"a block with it moved down", [](TExStringGrid& g) { g.MoveRows(2, 7, 2); }, 3, 6},
        {"a block below moved above it", [](TExStringGrid& g) { g.MoveRows(5, 1, 2); }, 3, 5},
        {"its row moved down past a hidden row",
         [](TExStringGrid& g) {
             // Hiding comes first, so the 5 given to MoveRow counts shown rows, where it now names
             // the row that was 6.
             g.HideRow(5);
             (void)g.MoveRow(3, 5);
         },
         3, 5},
    };
    // A new grid for each case keeps one change from shifting the start of the next. A failed
    // ASSERT leaves the whole test, so the cases after it do not run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(8);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        g.MouseActions().SetDisjunctCellSelect(true);
        g.SetCells(3, 3, "x");
        g.SetSelectedCells(3, 3, true);
        ASSERT_TRUE(g.IsSelected(3, 3));
        c.change(g);
        // Checks the table's own position before the selection: if "x" is not here, the change
        // moved the cell elsewhere and the checks below would mean nothing. Cells takes a real
        // column but a shown row, while IsSelected takes both as shown; with column 1 hidden,
        // shown column 2 is real column 3.
        ASSERT_EQ(g.Cells(g.RealColIndex(c.col), c.row), "x");
        EXPECT_TRUE(g.IsSelected(c.col, c.row));
        // The count also catches a stale pick in a place the loop below does not visit, such as
        // the fixed row and column.
        EXPECT_EQ(g.SelectedCellsCount(), 1);
        for (int col = 1; col < g.ColCount(); ++col)
            for (int row = 1; row < g.RowCount(); ++row)
                if (col != c.col || row != c.row) EXPECT_FALSE(g.IsSelected(col, row)) << col << "," << row;
    }
}

// Grouping puts a header (and a summary) row among the rows and takes the grouped column out;
// ungrouping takes those rows out again. The picks go along with the cells they were made on.
TEST(GridDisjunctCells, PickedCellsFollowTheirCellsThroughGroupAndUnGroup) {
    // Finds the picked cells by their texts, so the test need not say where the header and summary
    // rows push them. Each cell is checked both ways: a marked one must be picked and an unmarked
    // one must not.
    const auto onlyMarkedArePicked = [](TExStringGrid& g, const char* when) {
        SCOPED_TRACE(when);
        int marked = 0;
        for (int col = 1; col < g.ColCount(); ++col)
            for (int row = 1; row < g.RowCount(); ++row) {
                const QString text = g.Cells(g.RealColIndex(col), row);
                const bool mark = text == "x" || text == "y";
                marked += mark;
                EXPECT_EQ(g.IsSelected(col, row), mark) << col << "," << row << " holds '" << text.toStdString() << "'";
            }
        // Without this count the loop would pass on a grid that had lost both the marked texts and
        // the picks.
        EXPECT_EQ(marked, 2);
        EXPECT_EQ(g.SelectedCellsCount(), 2);
    };
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary ? "with summary rows" : "without summary rows");
        TExStringGrid g;
        g.Grouping().SetSummary(summary);
        g.SetColCount(5);
        g.SetRowCount(5);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        // Rows of one group already stand together, so after ungrouping the picks can be looked
        // for at the positions they were made on.
        const char* groups[] = {"A", "A", "B", "B"};
        for (int r = 1; r <= 4; ++r) {
            g.SetCells(1, r, QString("k%1").arg(r));
            g.SetCells(2, r, groups[r - 1]);
            g.SetCells(3, r, QString::number(r));
            g.SetCells(4, r, QString::number(10 * r));
        }
        g.MouseActions().SetDisjunctCellSelect(true);
        // The marks replace "4" and "k2"; no other cell holds "x" or "y", which the lookup by text
        // relies on.
        g.SetCells(3, 4, "x");  // in the second group, right of the grouped column
        g.SetCells(1, 2, "y");  // in the first group, left of it
        g.SetSelectedCells(3, 4, true);
        g.SetSelectedCells(1, 2, true);
        onlyMarkedArePicked(g, "before");
        g.Group(2);
        // Proves that the grouping took place; otherwise the next check would pass on an unchanged
        // grid.
        ASSERT_EQ(g.GroupColumn(), 2);
        onlyMarkedArePicked(g, "grouped");
        g.UnGroup();
        ASSERT_EQ(g.RowCount(), 5);
        EXPECT_TRUE(g.IsSelected(3, 4));
        EXPECT_TRUE(g.IsSelected(1, 2));
        onlyMarkedArePicked(g, "ungrouped");
    }
}

namespace {

// The texts of the cells the picked-cell list names; a pick naming no shown cell reads "<outside>".
std::multiset<QString> pickedTexts(TExStringGrid& g) {
    // A multiset keeps repeats, so a cell listed twice by the grid shows up as a difference from
    // the model.
    std::multiset<QString> out;
    for (int i = 0; i < g.SelectedCellsCount(); ++i) {
        const plat::TGridCoord c = g.SelectedCell(i);
        // The bounds are tested before the cell is read, so a stale coordinate becomes a readable
        // mismatch instead of a read outside the grid.
        if (c.X < 0 || c.Y < 0 || c.X >= g.ColCount() || c.Y >= g.RowCount())
            out.insert(QStringLiteral("<outside>"));
        else
            out.insert(g.Cells(g.RealColIndex(c.X), c.Y));
    }
    return out;
}

// Collects the texts of the shown cells, fixed ones included. A picked text absent from this set
// belongs to a cell that was hidden or removed, which is how the model learns to drop it.
std::set<QString> shownTexts(TExStringGrid& g) {
    std::set<QString> out;
    for (int d = 0; d < g.ColCount(); ++d)
        for (int r = 0; r < g.RowCount(); ++r) out.insert(g.Cells(g.RealColIndex(d), r));
    return out;
}

std::string join(const std::multiset<QString>& s) {
    std::string out;
    for (const QString& t : s) out += t.toStdString() + " ";
    return out;
}

}  // namespace

// Cells picked one by one stay on their cells through every change of rows and columns: each
// cell's text is its own, so the picks read the same texts afterwards; a pick whose cell was hidden
// or removed goes. The model is the set of picked texts.
TEST(GridPickedCellsModel, PicksFollowTheirCellsThroughRandomRowAndColumnChanges) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Both bounds are inclusive, and lo must not exceed hi. Each seed repeats its run on the
        // same standard library, but another library's distribution may draw different numbers
        // from the same generator.
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        TExStringGrid g;
        g.SetColCount(7);
        g.SetRowCount(10);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        g.MouseActions().SetDisjunctCellSelect(true);
        // Only counts up, so the text of a removed cell is not given to a new one and cannot be
        // mistaken for it.
        int fresh = 0;
        const auto label = [&] { return QStringLiteral("t%1").arg(fresh++); };
        // Columns are the outer loop, so with 10 rows the cell at column 2, row 4 gets "t24".
        for (int c = 0; c < g.TotalColCount(); ++c)
            for (int r = 0; r < g.RowCount(); ++r) g.SetCells(c, r, label());
        // New cells get texts of their own too, so a pick landing on one shows.
        const auto labelEmpty = [&] {
            for (int c = 0; c < g.TotalColCount(); ++c)
                for (int r = 0; r < g.RowCount(); ++r)
                    if (g.Cells(c, r).isEmpty()) g.SetCells(c, r, label());
        };
        std::set<QString> model;
        // Records the operations carried out, for the failure message, so that a failing sequence
        // can be followed by hand. In its entries "d" marks a shown index and "r" a real one.
        std::string log;
        for (int step = 0; step < 120; ++step) {
            const int lastCol = g.ColCount() - 1, lastRow = g.RowCount() - 1;
            const int op = pick(0, 15);
            // Stands outside the switch, so it ends this seed's run. The draws below start at 1,
            // to spare the fixed row and column, and need a valid upper bound.
            if (lastCol < 2 || lastRow < 2) break;
            switch (op) {
                // Two of the sixteen numbers pick a cell, to make up for the picks that hiding and
                // removing take away.
                case 0:
                case 1: {
                    const int c = pick(1, lastCol), r = pick(1, lastRow);
                    // A hidden row's cells in a column put in since are empty: named before the pick.
                    if (g.Cells(g.RealColIndex(c), r).isEmpty()) g.SetCells(g.RealColIndex(c), r, label());
                    g.SetSelectedCells(c, r, true);
                    // Picking a cell again leaves the set as it was, so the grid must not list
                    // that cell a second time either.
                    model.insert(g.Cells(g.RealColIndex(c), r));
                    log += "pick(" + std::to_string(c) + "," + std::to_string(r) + ") ";
                    break;
                }
                case 2: {
                    const int d = pick(1, lastCol);
                    // This break leaves only the switch; the comparison after it still runs. The
                    // guard keeps at least three columns shown.
                    if (g.ColCount() <= 3) break;
                    g.HideColumn(g.RealColIndex(d));
                    log += "hideCol(d" + std::to_string(d) + ") ";
                    break;
                }
                case 3:
                    // A pick dropped when its column was hidden must not return here. If "t24" was
                    // picked and then hidden, the model has already lost it, so its reappearing
                    // text must be unpicked.
                    g.UnHideColumnsAll();
                    log += "unhideCols ";
                    break;
                case 4: {
                    const int a = pick(1, lastCol), b = pick(1, lastCol);
                    (void)g.MoveColumn(a, b);
                    log += "moveCol(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                    break;
                }
                case 5: {
                    const int a = pick(1, lastCol), b = pick(1, lastCol);
                    g.SwapColumns(a, b);
                    log += "swapCol(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                    break;
                }
                case 6: {
                    // Hidden columns count towards this limit, so repeated hiding and inserting
                    // cannot grow the grid past 11 columns.
                    if (g.TotalColCount() > 10) break;
                    const int c = pick(1, g.TotalColCount() - 1);
                    g.InsertCols(c, 1);
                    labelEmpty();
                    log += "insCol(r" + std::to_string(c) + ") ";
                    break;
                }
                case 7: {
                    if (g.ColCount() <= 3) break;
                    // The draw is among shown columns and RemoveCols takes the real index, so it
                    // is translated first.
                    const int c = g.RealColIndex(pick(1, lastCol));
                    g.RemoveCols(c, 1);
                    log += "remCol(r" + std::to_string(c) + ") ";
                    break;
                }
                case 8: {
                    if (g.RowCount() <= 4) break;
                    const int r = pick(1, lastRow);
                    // HideRow takes a real row index, unlike InsertRows, RemoveRows and MoveRow,
                    // which get the shown one.
                    g.HideRow(g.RealRowIndex(r));
                    log += "hideRow(d" + std::to_string(r) + ") ";
                    break;
                }
                case 9:
                    g.UnHideRowsAll();
                    log += "unhideRows ";
                    break;
                case 10: {
                    if (g.RowCount() > 14) break;
                    const int r = pick(1, lastRow);
                    g.InsertRows(r, 1);
                    labelEmpty();
                    log += "insRow(" + std::to_string(r) + ") ";
                    break;
                }
                case 11: {
                    if (g.RowCount() <= 4) break;
                    const int r = pick(1, lastRow);
                    g.RemoveRows(r, 1);
                    log += "remRow(" + std::to_string(r) + ") ";
                    break;
                }
                case 12: {
                    const int a = pick(1, lastRow), b = pick(1, lastRow);
                    (void)g.MoveRow(a, b);
                    log += "moveRow(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                    break;
                }
                case 13: {
                    const int a = pick(1, lastRow), b = pick(1, lastRow);
                    g.SwapRows(a, b);
                    log += "swapRow(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                    break;
                }
                case 14: {
                    const int c = pick(1, lastCol);
                    // Each row's texts sort it by its own value in the column.
                    g.SortByColumn(c);
                    log += "sort(" + std::to_string(c) + ") ";
                    break;
                }
                case 15: {
                    // `to` is the row the block goes in before, so lastRow + 1 means behind the
                    // last row. The draws also allow a target inside the block and a block
                    // reaching past the end; the picks must hold there too.
                    const int a = pick(1, lastRow), n = pick(1, 3), to = pick(1, lastRow + 1);
                    g.MoveRows(a, to, n);
                    log += "moveRows(" + std::to_string(a) + "," + std::to_string(to) + "," + std::to_string(n) + ") ";
                    break;
                }
            }
            // Picks whose cells were hidden or removed go; the others read the same texts.
            const std::set<QString> shown = shownTexts(g);
            std::set<QString> kept;
            for (const QString& t : model)
                if (shown.count(t)) kept.insert(t);
            // The trimmed set is carried into the next step, which makes the loss of a pick final.
            model = kept;
            const std::multiset<QString> got = pickedTexts(g);
            // Compared after each step, so the last entry in the log is normally the operation
            // that broke the picks.
            ASSERT_EQ(got, std::multiset<QString>(model.begin(), model.end()))
                << log << "\n got: " << join(got) << "\n want: " << join({model.begin(), model.end()});
        }
    }
}
