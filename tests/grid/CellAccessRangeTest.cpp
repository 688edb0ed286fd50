// The real-index cell accessors at indexes outside the grid (negative, past the rows, past the
// columns), with and without hidden rows: a negative index reads the empty text, and a write
// changes nothing and never reaches outside the grid's cells.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

namespace {

QStringList allTexts(TExStringGrid& g) {
    QStringList out;
    for (int r = 0; r < g.AllRowCount(); ++r)
        for (int c = 0; c < g.AllColCount(); ++c) out << g.AllGridCells(c, r);
    return out;
}

TEST(ExGridAccessors, RealIndexWritesOutsideTheGridChangeNothing) {
    const struct {
        int col, row;
    } places[] = {{-1, 1}, {1, -1}, {1, 1000}, {1000, 1}, {1, 7}, {6, 1}};
    for (const bool hidden : {false, true}) {
        for (const auto& at : places) {
            SCOPED_TRACE(testing::Message() << "at " << at.col << "," << at.row << (hidden ? " hidden row" : ""));
            TExStringGrid g;
            g.SetColCount(6);
            g.SetRowCount(7);
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 6; ++c) g.SetCells(c, r, QStringLiteral("%1.%2").arg(c).arg(r));
            if (hidden) g.HideRow(3);
            const QStringList before = allTexts(g);
            const int cols = g.ColCount(), rows = g.RowCount();
            // A negative index reads the empty text; a write may refuse with the grid's range
            // error, and then too leaves every cell as it was.
            if (at.col < 0 || at.row < 0) {
                EXPECT_NO_THROW(EXPECT_EQ(g.AllCells(at.col, at.row), ""));
                EXPECT_NO_THROW(EXPECT_EQ(g.AllGridCells(at.col, at.row), ""));
            }
            try { g.SetAllCells(at.col, at.row, "x"); } catch (const std::exception&) {}
            try { g.SetAllGridCells(at.col, at.row, "y"); } catch (const std::exception&) {}
            try { g.SetAllObjects(at.col, at.row, 77); } catch (const std::exception&) {}
            EXPECT_EQ(g.ColCount(), cols);
            EXPECT_EQ(g.RowCount(), rows);
            EXPECT_EQ(allTexts(g), before);
        }
    }
}

}  // namespace
