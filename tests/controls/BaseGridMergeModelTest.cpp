// Merged blocks against a plain model written from the base grid's description: a list of blocks
// (base cell, width, height), each cell in one block at most (a new block dissolves the blocks it
// overlaps), the store texts per cell. Random merges, splits through any member, frees of a cell's
// properties (a base's frees its block), writes through any cell and key moves, with a fixed seed;
// after each step every cell's text, base, spans, extent and merge flags are compared, and the
// cursor must rest on a base cell after a key.
#include "controls/BaseGrid.h"
#include "platform/Keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <random>
#include <vector>

using namespace plat;

namespace {

class Probe : public TBaseGrid {
public:
    void Key(uint16_t key) { KeyDown(key, {}); }
};

struct Block {
    int c, r, w, h;
    // Members whose own properties were freed: plain cells now, the rest of the block stays.
    std::vector<std::pair<int, int>> lost = {};
    bool inRect(int x, int y) const { return x >= c && x < c + w && y >= r && y < r + h; }
    bool holds(int x, int y) const {
        return inRect(x, y) && std::find(lost.begin(), lost.end(), std::make_pair(x, y)) == lost.end();
    }
};

struct Model {
    int cols, rows;
    std::vector<QString> text;
    std::vector<Block> blocks;
    QString& at(int c, int r) { return text[size_t(r * cols + c)]; }
    Block* blockOf(int c, int r) {
        for (Block& b : blocks)
            if (b.holds(c, r)) return &b;
        return nullptr;
    }
    template <class Pred>
    void dropIf(Pred pred) {
        std::erase_if(blocks, pred);
    }
    // Whether a block has a cell in the rectangle that still belongs to it.
    static bool liveIn(const Block& b, const Block& rect) {
        for (int y = rect.r; y < rect.r + rect.h; ++y)
            for (int x = rect.c; x < rect.c + rect.w; ++x)
                if (b.holds(x, y)) return true;
        return false;
    }
};

}  // namespace

TEST(BaseGridMergeModel, RandomStepsAgreeWithThePlainModel) {
    const unsigned seed = 3101;
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; ++round) {
        Probe g;
        Model m;
        m.cols = 3 + int(rng() % 6);
        m.rows = 3 + int(rng() % 8);
        g.SetColCount(m.cols);
        g.SetRowCount(m.rows);
        g.SetFixedCols(0);
        g.SetFixedRows(0);
        g.resize(600, 400);
        m.text.assign(size_t(m.cols * m.rows), QString());
        for (int step = 0; step < 200; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round << " step " << step);
            const int c = int(rng() % m.cols), r = int(rng() % m.rows);
            const unsigned op = rng() % 5;
            switch (op) {
                case 0: {  // merge
                    const int w = 1 + int(rng() % (m.cols - c)), h = 1 + int(rng() % (m.rows - r));
                    g.MergeCells(c, r, w, h);
                    // The blocks the new one overlaps by cells still theirs are dissolved; a 1 x 1
                    // block is no block.
                    const Block nb{c, r, w, h};
                    m.dropIf([&](const Block& b) { return Model::liveIn(b, nb); });
                    if (w > 1 || h > 1) m.blocks.push_back(nb);
                    break;
                }
                case 1:  // split through any cell of a block
                    g.SplitCells(c, r);
                    if (const Block* b = m.blockOf(c, r)) {
                        const Block gone = *b;
                        m.dropIf([&](const Block& x) { return x.c == gone.c && x.r == gone.r; });
                    }
                    break;
                case 2: {  // write through any cell: the block's base takes it
                    const QString t = QStringLiteral("t%1").arg(step);
                    g.SetCells(c, r, t);
                    const Block* b = m.blockOf(c, r);
                    m.at(b ? b->c : c, b ? b->r : r) = t;
                    break;
                }
                case 3: {  // free a cell's properties: a base's take its block with them
                    g.FreeCellProperties(c, r);
                    if (Block* b = m.blockOf(c, r)) {
                        if (b->c == c && b->r == r) {
                            const Block gone = *b;
                            m.dropIf([&](const Block& x) { return x.c == gone.c && x.r == gone.r; });
                        } else {
                            // A member that loses its properties is a plain cell; the rest of the
                            // block stays.
                            b->lost.emplace_back(c, r);
                        }
                    }
                    break;
                }
                default: {  // a key from the current cell
                    static const uint16_t keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
                    g.FocusCell(c, r, true);
                    g.Key(keys[rng() % 4]);
                    const Block* b = m.blockOf(g.Col(), g.Row());
                    if (b) {
                        EXPECT_EQ(g.Col(), b->c) << "the cursor rests on the base";
                        EXPECT_EQ(g.Row(), b->r) << "the cursor rests on the base";
                    }
                    break;
                }
            }
            for (int y = 0; y < m.rows; ++y)
                for (int x = 0; x < m.cols; ++x) {
                    const Block* b = m.blockOf(x, y);
                    // A block keeps its spans when members leave it.
                    const int bc = b ? b->c : x, br = b ? b->r : y;
                    ASSERT_EQ(g.Cells(x, y).toStdString(), m.at(bc, br).toStdString()) << "text " << x << "," << y;
                    ASSERT_EQ(g.BaseCell(x, y).X, bc) << "base " << x << "," << y;
                    ASSERT_EQ(g.BaseCell(x, y).Y, br) << "base " << x << "," << y;
                    ASSERT_EQ(g.IsMergedCell(x, y), b != nullptr) << "merged " << x << "," << y;
                    ASSERT_EQ(g.IsBaseCell(x, y), !b || (x == bc && y == br)) << "base flag " << x << "," << y;
                    ASSERT_EQ(g.CellSpan(x, y).X, b ? b->w - 1 : 0) << "span " << x << "," << y;
                    ASSERT_EQ(g.CellSpan(x, y).Y, b ? b->h - 1 : 0) << "span " << x << "," << y;
                    ASSERT_EQ(g.CellExt(x, y).X, b ? b->c + b->w - 1 - x : 0) << "ext " << x << "," << y;
                    ASSERT_EQ(g.CellExt(x, y).Y, b ? b->r + b->h - 1 - y : 0) << "ext " << x << "," << y;
                    const TGridRect f = g.FullCell(x, y);
                    ASSERT_EQ(f.Left, bc) << "full " << x << "," << y;
                    ASSERT_EQ(f.Bottom, b ? b->r + b->h - 1 : y) << "full " << x << "," << y;
                }
        }
    }
}
