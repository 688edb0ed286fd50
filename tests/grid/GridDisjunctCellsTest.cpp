// Cells picked one by one (disjunct cell selection) through column and row changes.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <functional>

// A picked cell stays picked on its own cell whatever columns or rows are hidden, inserted,
// removed, moved or exchanged before it.
TEST(GridDisjunctCells, PickedCellsStayOnTheirCellsThroughColumnAndRowChanges) {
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
    };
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
        ASSERT_EQ(g.Cells(g.RealColIndex(c.col), c.row), "x");
        EXPECT_TRUE(g.IsSelected(c.col, c.row));
        EXPECT_EQ(g.SelectedCellsCount(), 1);
        for (int col = 1; col < g.ColCount(); ++col)
            for (int row = 1; row < g.RowCount(); ++row)
                if (col != c.col || row != c.row) EXPECT_FALSE(g.IsSelected(col, row)) << col << "," << row;
    }
}

// Grouping puts a header (and a summary) row among the rows and takes the grouped column out;
// ungrouping takes those rows out again. The picks go along with the cells they were made on.
TEST(GridDisjunctCells, PickedCellsFollowTheirCellsThroughGroupAndUnGroup) {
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
        const char* groups[] = {"A", "A", "B", "B"};
        for (int r = 1; r <= 4; ++r) {
            g.SetCells(1, r, QString("k%1").arg(r));
            g.SetCells(2, r, groups[r - 1]);
            g.SetCells(3, r, QString::number(r));
            g.SetCells(4, r, QString::number(10 * r));
        }
        g.MouseActions().SetDisjunctCellSelect(true);
        g.SetCells(3, 4, "x");  // in the second group, right of the grouped column
        g.SetCells(1, 2, "y");  // in the first group, left of it
        g.SetSelectedCells(3, 4, true);
        g.SetSelectedCells(1, 2, true);
        onlyMarkedArePicked(g, "before");
        g.Group(2);
        ASSERT_EQ(g.GroupColumn(), 2);
        onlyMarkedArePicked(g, "grouped");
        g.UnGroup();
        ASSERT_EQ(g.RowCount(), 5);
        EXPECT_TRUE(g.IsSelected(3, 4));
        EXPECT_TRUE(g.IsSelected(1, 2));
        onlyMarkedArePicked(g, "ungrouped");
    }
}
