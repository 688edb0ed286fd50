// Clearing rows or columns that hold only part of a merged block (the block's lower rows, its right
// column) frees those cells' properties. What is left must still be one consistent block or none:
// a cell inside a block's rectangle (the rectangle the block is painted and hit over) belongs to
// that block, so the block's painting does not cover a cell the user then edits as a plain one.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

struct Case {
    const char* name;
    std::function<void(TExStringGrid&)> clear;
};

const Case kCases[] = {
    {"ClearRowsBelowTheBase", [](TExStringGrid& g) { g.ClearRows(3, 1); }},
    {"ClearColsRightOfTheBase", [](TExStringGrid& g) { g.ClearCols(2, 1); }},
    {"ClearRectOverAMember", [](TExStringGrid& g) { g.ClearRect(2, 2, 3, 3); }},
};

class ClearPartOfABlock : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ClearPartOfABlock, EveryCellInABlocksRectangleBelongsToIt) {
    const Case& c = GetParam();
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(6);
    g.SetCells(1, 1, QStringLiteral("block"));
    g.MergeCells(1, 1, 2, 3);  // columns 1..2, rows 1..3
    c.clear(g);
    for (int y = 0; y < g.RowCount(); ++y)
        for (int x = 0; x < g.ColCount(); ++x) {
            const plat::TGridRect f = g.FullCell(x, y);
            if (f.Left != x || f.Top != y) continue;  // each block once, from its base
            for (int yy = f.Top; yy <= f.Bottom; ++yy)
                for (int xx = f.Left; xx <= f.Right; ++xx) {
                    const plat::TGridCoord b = g.BaseCell(xx, yy);
                    EXPECT_TRUE(b.X == f.Left && b.Y == f.Top)
                        << c.name << ": cell " << xx << "," << yy << " lies in the block of " << f.Left << "," << f.Top
                        << " (to " << f.Right << "," << f.Bottom << ") but reads as based at " << b.X << "," << b.Y;
                }
        }
}

INSTANTIATE_TEST_SUITE_P(Clears, ClearPartOfABlock, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
