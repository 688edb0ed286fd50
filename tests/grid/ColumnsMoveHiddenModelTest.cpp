// Columns moved while others are hidden: every column keeps its cells (of every row), its width
// and its hidden state, and showing all again gives back each column once. Random and seeded.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <string>

namespace {
// kCols counts hidden columns too. The walk only hides, shows and moves, so real indexes stay 0 to
// 6 throughout.
const int kCols = 7, kRows = 5;
// Reads a column's identity from its texts, not its index: a header "C3" over "C3/1" to "C3/4"
// gives 3, wherever the column now stands. One cell from another column gives -1, with the
// mismatch in `why`.
int originOf(const TExStringGrid& g, int realCol, std::string& why) {
    // Every cell of a real column names the same original column.
    const QString head = g.Cells(realCol, 0);
    for (int r = 1; r < kRows; ++r) {
        const QString c = g.Cells(realCol, r);
        if (c != head + QString("/%1").arg(r)) {
            why = "real column " + std::to_string(realCol) + " row " + std::to_string(r) + " holds " + c.toStdString() +
                  " under " + head.toStdString();
            return -1;
        }
    }
    return head.mid(1).toInt();
}
}  // namespace

TEST(ColumnsMoveHiddenModel, MovesAmongHiddenColumnsKeepEveryColumnWhole) {
    for (uint32_t seed : {1u, 7u, 19u, 29u, 43u, 61u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TExStringGrid g;
        g.SetColCount(kCols);
        g.SetRowCount(kRows);
        g.SetFixedCols(1);
        for (int c = 0; c < kCols; ++c) {
            // Each width differs and follows from the original index (C4 is 50 wide), so a width
            // left behind by a move shows up.
            g.SetColWidths(c, 30 + 5 * c);
            g.SetCells(c, 0, QString("C%1").arg(c));
            for (int r = 1; r < kRows; ++r) g.SetCells(c, r, QString("C%1/%2").arg(c).arg(r));
        }
        std::set<int> hiddenOrigins;
        std::string log;
        for (int step = 0; step < 40; ++step) {
            const int op = int(rng() % 3);
            // At least three columns stay shown, which keeps the modulus in the move branch above
            // zero. A hide drawn at that limit falls through to the move branch.
            if (op == 0 && g.ColCount() > 3) {
                const int real = 1 + int(rng() % (kCols - 1));
                if (g.IsHiddenColumn(real)) continue;
                std::string why;
                // Taken before the hide and stored instead of `real`, because later moves can put
                // the same column at another real index.
                const int origin = originOf(g, real, why);
                g.HideColumn(real);
                hiddenOrigins.insert(origin);
                log += "hide real " + std::to_string(real) + "; ";
            } else if (op == 1) {
                const int real = 1 + int(rng() % (kCols - 1));
                if (!g.IsHiddenColumn(real)) continue;
                std::string why;
                const int origin = originOf(g, real, why);
                g.UnHideColumn(real);
                hiddenOrigins.erase(origin);
                log += "unhide real " + std::to_string(real) + "; ";
            } else {
                // These are positions among the shown columns, unlike the real indexes drawn
                // above. Starting at 1 leaves fixed column 0 in place.
                const int from = 1 + int(rng() % (g.ColCount() - 1)), to = 1 + int(rng() % (g.ColCount() - 1));
                if (from == to) continue;
                g.MoveColumn(from, to);
                log += "move " + std::to_string(from) + " to " + std::to_string(to) + "; ";
            }
            // Each real column whole; the shown ones with their own width; the hidden ones those hidden.
            std::set<int> seen, hiddenNow;
            for (int real = 0; real < kCols; ++real) {
                std::string why;
                const int origin = originOf(g, real, why);
                ASSERT_GE(origin, 0) << log << "\n" << why;
                ASSERT_TRUE(seen.insert(origin).second) << log << "\ncolumn C" << origin << " twice";
                // A hidden column has no shown position to ask a width for; its width is checked
                // after the walk, once it is shown again.
                if (g.IsHiddenColumn(real))
                    hiddenNow.insert(origin);
                else
                    ASSERT_EQ(g.ColWidths(g.DisplColIndex(real)), 30 + 5 * origin) << log << "\nwidth of C" << origin;
            }
            ASSERT_EQ(hiddenNow, hiddenOrigins) << log;
            ASSERT_EQ(g.ColCount(), kCols - int(hiddenOrigins.size())) << log;
        }
        g.UnHideColumnsAll();
        for (int c = 0; c < kCols; ++c) {
            std::string why;
            const int origin = originOf(g, c, why);
            ASSERT_GE(origin, 0) << log << "\n" << why;
            // With nothing hidden, shown positions and real indexes coincide, so `c` serves for
            // both the texts and the width.
            EXPECT_EQ(g.ColWidths(c), 30 + 5 * origin) << log;
        }
    }
}
