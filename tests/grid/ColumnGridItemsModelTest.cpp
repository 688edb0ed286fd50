// The column grid's items against a plain model of which item belongs to which column.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "grid/ExCGrid.h"

// A column grid's items describe the columns they stand at (real index), whatever is done to the
// columns: random moves, hides, unhides, insertions, removals and count changes against a plain
// record of which item belongs to which column (the item's name is written into the column's row 1).
TEST(ColumnGridItemsModel, EachItemStaysWithItsColumnThroughRandomColumnChanges) {
    const unsigned seed = 4103;
    std::mt19937 rng(seed);
    TExColumnGrid g;
    g.SetRowCount(3);
    g.SetColCount(8);
    int next = 0;
    const auto tag = [&](int c) {
        const QString id = QStringLiteral("k%1").arg(next++);
        g.Columns().Items(c).Name = id;
        g.SetCells(c, 1, id);
    };
    for (int c = 0; c < g.TotalColCount(); ++c) tag(c);
    for (int step = 0; step < 300; ++step) {
        const int total = g.TotalColCount(), shown = g.ColCount();
        const int op = int(rng() % 6);
        std::string what;
        switch (op) {
            case 0: {
                const int f = 1 + int(rng() % unsigned(std::max(1, shown - 1)));
                const int t = 1 + int(rng() % unsigned(std::max(1, shown - 1)));
                what = "MoveColumn " + std::to_string(f) + " " + std::to_string(t);
                if (f < shown && t < shown) g.MoveColumn(f, t);
                break;
            }
            case 1: {
                const int c = 1 + int(rng() % unsigned(std::max(1, total - 1)));
                what = "HideColumn " + std::to_string(c);
                if (shown > 3 && c < total) g.HideColumn(c);
                break;
            }
            case 2: {
                const int c = int(rng() % unsigned(total));
                what = "UnHideColumn " + std::to_string(c);
                g.UnHideColumn(c);
                break;
            }
            case 3: {
                const int c = 1 + int(rng() % unsigned(total));
                what = "InsertCols " + std::to_string(c);
                if (total < 14) {
                    g.InsertCols(c, 1);
                    if (g.TotalColCount() == total + 1) tag(std::min(c, g.TotalColCount() - 1));
                }
                break;
            }
            case 4: {
                const int c = 1 + int(rng() % unsigned(std::max(1, total - 1)));
                what = "RemoveCols " + std::to_string(c);
                if (shown > 3 && c < total) g.RemoveCols(c, 1);
                break;
            }
            case 5: {
                const int n = 4 + int(rng() % 8);
                what = "SetColCount " + std::to_string(n);
                if (n >= 4 + g.NumHiddenColumns()) {
                    const int before = g.TotalColCount();
                    g.SetColCount(n);
                    for (int c = before; c < g.TotalColCount(); ++c) tag(c);
                }
                break;
            }
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << ": " << what);
        ASSERT_EQ(g.Columns().Count(), g.TotalColCount());
        for (int c = 0; c < g.TotalColCount(); ++c)
            ASSERT_EQ(g.Columns().Items(c).Name, g.Cells(c, 1)) << "real column " << c;
    }
}
