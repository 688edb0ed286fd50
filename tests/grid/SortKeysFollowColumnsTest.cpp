// The sort column and the sort keys name real columns: every insertion, removal, move and swap of
// columns carries them to where their columns went, so the saved sort settings and the next indexed
// sort still name the columns the user chose.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// Five columns of one fixed row; column 1 holds b, a, b, a and column 3 holds 1, 2, 3, 4 in the four
// normal rows, the other columns texts of their own that no sort key names.
void fill(TExStringGrid& g) {
    g.SetColCount(5);
    g.SetRowCount(5);
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    const char* first[] = {"b", "a", "b", "a"};
    for (int r = 1; r < 5; ++r) {
        g.SetCells(0, r, QStringLiteral("z%1").arg(5 - r));
        g.SetCells(1, r, first[r - 1]);
        g.SetCells(2, r, QStringLiteral("y%1").arg(r));
        g.SetCells(3, r, QString::number(r));
        g.SetCells(4, r, QStringLiteral("x%1").arg(r % 2));
    }
}

// The rows by their keys: column "b"/"a" then the number, wherever the two columns now stand.
QStringList rowsByKeys(TExStringGrid& g, int letters, int numbers) {
    QStringList out;
    for (int r = 1; r < g.RowCount(); ++r) out << g.Cells(letters, r) + g.Cells(numbers, r);
    return out;
}

TEST(SortKeysFollowColumns, ColumnChangesCarryTheKeysAndTheSortColumn) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        QString saved;          // the sort settings saved after the change
        int column;             // the sort column after it
        int letters, numbers;   // where the two key columns stand after it (-1: gone)
    } cases[] = {
        {"a column inserted left of both", [](TExStringGrid& g) { g.InsertCols(0, 1); }, "i;u2;d4", 2, 2, 4},
        {"two inserted between them", [](TExStringGrid& g) { g.InsertCols(2, 2); }, "i;u1;d5", 1, 1, 5},
        {"a column inserted right of both", [](TExStringGrid& g) { g.InsertCols(4, 1); }, "i;u1;d3", 1, 1, 3},
        {"a column removed left of both", [](TExStringGrid& g) { g.RemoveCols(0, 1); }, "i;u0;d2", 0, 0, 2},
        {"the first key's column removed", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, "i;d2", -1, -1, 2},
        {"the key columns swapped", [](TExStringGrid& g) { g.SwapColumns(1, 3); }, "i;u3;d1", 3, 3, 1},
        {"a key column swapped with another", [](TExStringGrid& g) { g.SwapColumns(4, 1); }, "i;u4;d3", 4, 4, 3},
        {"a key column moved", [](TExStringGrid& g) { g.MoveColumn(3, 0); }, "i;u2;d0", 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g);
        g.SortSettings().LoadFromString("i;u1;d3");
        g.SortSettings().SetColumn(1);
        ASSERT_EQ(rowsByKeys(g, 1, 3), (QStringList{"a4", "a2", "b3", "b1"}));
        c.change(g);
        EXPECT_EQ(g.SortSettings().SaveToString(), c.saved);
        EXPECT_EQ(g.SortSettings().Column(), c.column);
        // The rows scrambled, the next indexed sort orders them by the same keys again.
        g.SwapRows(1, 4);
        g.SwapRows(2, 3);
        g.QSortIndexed();
        if (c.letters >= 0)
            EXPECT_EQ(rowsByKeys(g, c.letters, c.numbers), (QStringList{"a4", "a2", "b3", "b1"}));
        else
            EXPECT_EQ(rowsByKeys(g, c.numbers, c.numbers), (QStringList{"44", "33", "22", "11"}));
    }
}

}  // namespace
