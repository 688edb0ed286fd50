// A sort that moves rows swap by swap carries the flagged rows and the picked cells with their
// rows without walking those lists at every swap: the lists' work grows with the lists and the
// swaps, not with their product. The marks still name the rows they named.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

TEST(SortRowMarksCost, SwapsRenameOnlyTheTwoRowsEntries) {
    struct Case {
        const char* name;
        bool flagged;  // every other row flagged, the flags following the sort
        bool picked;   // the cells of every third row picked, a raw compare sorting swap by swap
    } cases[] = {
        {"flagged rows follow the sort", true, false},
        {"picked cells under a raw compare", false, true},
    };
    for (const Case& c : cases) {
        for (const int rows : {400, 4000}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << rows << " rows");
            TExStringGrid g;
            g.SetColCount(3);
            g.SetRowCount(rows + 1);
            std::mt19937 rnd(7);
            for (int r = 1; r <= rows; ++r) {
                const QString v = QString::number(rnd() % 1000000).rightJustified(6, u'0');
                g.SetCells(1, r, v);
                g.SetCells(2, r, "b" + v);
            }
            std::multiset<QString> marked;
            if (c.flagged) {
                g.MouseActions().SetDisjunctRowSelect(true);
                g.Navigation().SetMoveRowOnSort(true);
                for (int r = 1; r <= rows; r += 2) {
                    g.SetRowSelect(r, true);
                    marked.insert(g.Cells(1, r));
                }
            }
            if (c.picked) {
                g.MouseActions().SetDisjunctCellSelect(true);
                for (int r = 1; r <= rows; r += 3)
                    for (int col = 1; col <= 2; ++col) {
                        g.SetSelectedCells(col, r, true);
                        marked.insert(g.Cells(col, r));
                    }
                g.OnRawCompare = [&g](QObject*, int col, int a, int b, int& res) {
                    res = QString::compare(g.Cells(col, a), g.Cells(col, b));
                };
            }
            const int64_t swaps = g.SortSwapCount();
            const uint64_t steps = g.RowMarkSwapSteps();
            g.SortByColumn(1);
            const uint64_t swapped = uint64_t(g.SortSwapCount() - swaps);
            ASSERT_GT(swapped, uint64_t(rows) / 4) << "the sort did not run swap by swap";
            EXPECT_LE(g.RowMarkSwapSteps() - steps, 2 * uint64_t(rows) + 4 * swapped);
            for (int r = 2; r <= rows; ++r) ASSERT_LE(g.Cells(1, r - 1), g.Cells(1, r)) << r;
            std::multiset<QString> after;
            if (c.flagged)
                for (int i = 0; i < g.SelectedRowCount(); ++i) after.insert(g.Cells(1, g.SelectedRow(i)));
            if (c.picked)
                for (int i = 0; i < g.SelectedCellsCount(); ++i)
                    after.insert(g.Cells(g.SelectedCell(i).X, g.SelectedCell(i).Y));
            EXPECT_EQ(after, marked) << "the marks did not follow their rows";
        }
    }
}
