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
