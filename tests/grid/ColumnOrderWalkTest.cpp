// The initial column order survives any sequence of column moves, hidden columns and a grown
// grid: ResetColumnOrder gives every column back its first place, and ColumnAtPosition and
// ColumnPosition name the columns where the header texts show them. A random walk with a fixed
// seed against a plain list of the header texts.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QStringList headers(TExStringGrid& g) {
    QStringList out;
    for (int c = 0; c < g.ColCount(); ++c) out << g.Cells(g.RealColIndex(c), 0);
    return out;
}

TEST(ColumnOrderWalk, ResetColumnOrderRestoresTheFirstOrderAfterRandomMoves) {
    std::mt19937 rng(146);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        TExStringGrid g;
        const int n = 4 + int(rng() % 5);
        g.SetColCount(n);
        g.SetRowCount(3);
        for (int c = 0; c < n; ++c) g.SetCells(c, 0, QStringLiteral("H%1").arg(c));
        g.SetColumnOrder();
        // The plain model: the initial index of the column at each position.
        std::vector<int> model(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) model[size_t(c)] = c;
        const int steps = 1 + int(rng() % 6);
        for (int s = 0; s < steps; ++s) {
            const int from = int(rng() % uint32_t(n)), to = int(rng() % uint32_t(n));
            g.MoveColumn(from, to);
            const int v = model[size_t(from)];
            model.erase(model.begin() + from);
            model.insert(model.begin() + to, v);
            QStringList expect;
            for (int c : model) expect << QStringLiteral("H%1").arg(c);
            ASSERT_EQ(headers(g), expect) << "move " << from << " -> " << to;
            for (int p = 0; p < n; ++p) {
                EXPECT_EQ(g.ColumnAtPosition(p), model[size_t(p)]) << "position " << p;
                EXPECT_EQ(g.ColumnPosition(model[size_t(p)]), p) << "column " << model[size_t(p)];
            }
        }
        // Some rounds hide a column or grow the grid before the reset: the reset shows every
        // column again, and a column added after the order was taken stays after the first ones.
        const int extra = round % 3 == 2 ? 2 : 0;
        if (extra) {
            g.SetColCount(n + extra);
            for (int c = n; c < n + extra; ++c) g.SetCells(g.RealColIndex(c), 0, QStringLiteral("H%1").arg(c));
        }
        if (round % 2 == 1) g.HideColumn(1 + int(rng() % uint32_t(n - 1)));
        ASSERT_TRUE(g.ResetColumnOrder());
        QStringList first;
        for (int c = 0; c < n + extra; ++c) first << QStringLiteral("H%1").arg(c);
        EXPECT_EQ(headers(g), first);
    }
}

}  // namespace
