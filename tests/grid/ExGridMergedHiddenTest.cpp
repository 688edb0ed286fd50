// Merged blocks over hidden columns and rows: a block keeps its base cell and spans by real index,
// and every road that shows or walks it (painting, the cell rectangle, the focus and selection
// frames, hit tests, keys, the editor, the clipboard, the HTML export) sees the block's shown part
// as one cell placed by display index, with its text from the base cell.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

namespace {

using plat::TColor;
using plat::TGridCoord;
using plat::TGridRect;
using plat::TRect;

// A merged block by real column and real row.
struct Block {
    int c0, r0, w, h;
    bool holds(int c, int r) const { return c >= c0 && c < c0 + w && r >= r0 && r < r0 + h; }
};

// The plain model: which real columns and rows are hidden, and what a user sees of each block.
struct Model {
    int cols = 0, rows = 0;
    std::vector<bool> hiddenCol, hiddenRow;
    std::vector<Block> blocks;

    int displCol(int rc) const { return int(std::count(hiddenCol.begin(), hiddenCol.begin() + rc, false)); }
    int displRow(int rr) const { return int(std::count(hiddenRow.begin(), hiddenRow.begin() + rr, false)); }
    int realCol(int dc) const {
        for (int c = 0; c < cols; ++c)
            if (!hiddenCol[size_t(c)] && dc-- == 0) return c;
        return -1;
    }
    int realRow(int dr) const {
        for (int r = 0; r < rows; ++r)
            if (!hiddenRow[size_t(r)] && dr-- == 0) return r;
        return -1;
    }
    const Block* blockAt(int rc, int rr) const {
        for (const Block& b : blocks)
            if (b.holds(rc, rr)) return &b;
        return nullptr;
    }
    // The shown rectangle of a block in display indexes; a block whose base row is hidden has its
    // base cell (and with it the block) in the hidden row's record: its shown cells stand alone.
    std::optional<TGridRect> shown(const Block& b) const {
        if (hiddenRow[size_t(b.r0)]) return std::nullopt;
        int l = -1, r = -1, t = -1, btm = -1;
        for (int c = b.c0; c < b.c0 + b.w; ++c)
            if (!hiddenCol[size_t(c)]) {
                if (l < 0) l = displCol(c);
                r = displCol(c);
            }
        for (int rr = b.r0; rr < b.r0 + b.h; ++rr)
            if (!hiddenRow[size_t(rr)]) {
                if (t < 0) t = displRow(rr);
                btm = displRow(rr);
            }
        if (l < 0 || t < 0) return std::nullopt;
        return TGridRect{l, t, r, btm};
    }
};

// Random blocks over a grid of real cells (fixed row and column kept free), merged while
// everything shows, then random columns and rows hidden.
Model randomModel(std::mt19937& rng, TExStringGrid& g) {
    Model m;
    m.cols = 4 + int(rng() % 6);
    m.rows = 4 + int(rng() % 6);
    m.hiddenCol.assign(size_t(m.cols), false);
    m.hiddenRow.assign(size_t(m.rows), false);
    g.SetColCount(m.cols);
    g.SetRowCount(m.rows);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) g.SetCells(c, r, QString("%1.%2").arg(c).arg(r));
    const int tries = 2 + int(rng() % 6);
    for (int i = 0; i < tries; ++i) {
        Block b{1 + int(rng() % unsigned(m.cols - 1)), 1 + int(rng() % unsigned(m.rows - 1)), 1 + int(rng() % 3),
                1 + int(rng() % 3)};
        b.w = std::min(b.w, m.cols - b.c0);
        b.h = std::min(b.h, m.rows - b.r0);
        if (b.w * b.h < 2) continue;
        bool overlaps = false;
        for (const Block& o : m.blocks)
            overlaps = overlaps || (b.c0 < o.c0 + o.w && o.c0 < b.c0 + b.w && b.r0 < o.r0 + o.h && o.r0 < b.r0 + b.h);
        if (overlaps) continue;
        g.MergeCells(b.c0, b.r0, b.w, b.h);
        m.blocks.push_back(b);
    }
    for (int c = 1; c < m.cols; ++c)
        if (rng() % 3 == 0 && g.ColCount() > 2) {
            g.HideColumn(c);
            m.hiddenCol[size_t(c)] = true;
        }
    // Rows hidden from the bottom up keep the real indexes of the rows not yet hidden.
    for (int r = m.rows - 1; r >= 1; --r)
        if (rng() % 3 == 0 && g.RowCount() > 2) {
            g.HideRow(r);
            m.hiddenRow[size_t(r)] = true;
        }
    return m;
}

TRect unite(const TRect& a, const TRect& b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

std::string str(const TRect& r) {
    char s[80];
    std::snprintf(s, sizeof s, "(%d,%d,%d,%d)", r.Left, r.Top, r.Right, r.Bottom);
    return s;
}

}  // namespace

// Every shown cell of every random grid: the rectangle the grid gives it is its block's shown part
// (or the cell itself), and a shown member's base is the block's base.
TEST(ExGridMergedHidden, EveryShownCellsRectangleAndBaseAgainstAPlainModel) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 60; ++round) {
        TExStringGrid g;
        g.SetDefaultColWidth(40);
        g.SetDefaultRowHeight(20);
        g.SetBounds(0, 0, 500, 300);
        const Model m = randomModel(rng, g);
        ASSERT_EQ(g.ColCount(), int(std::count(m.hiddenCol.begin(), m.hiddenCol.end(), false)));
        ASSERT_EQ(g.RowCount(), int(std::count(m.hiddenRow.begin(), m.hiddenRow.end(), false)));
        for (int dr = 0; dr < g.RowCount(); ++dr)
            for (int dc = 0; dc < g.ColCount(); ++dc) {
                const int rc = m.realCol(dc), rr = m.realRow(dr);
                const Block* b = m.blockAt(rc, rr);
                const std::optional<TGridRect> s = b ? m.shown(*b) : std::nullopt;
                TRect want = g.ComputeCellRect(dc, dr);
                TGridCoord base{rc, dr};
                if (s) {
                    want = unite(g.ComputeCellRect(s->Left, s->Top), g.ComputeCellRect(s->Right, s->Bottom));
                    base = {b->c0, m.displRow(b->r0)};
                }
                SCOPED_TRACE(testing::Message() << "round " << round << " display cell " << dc << "," << dr);
                EXPECT_EQ(str(g.CellRect(dc, dr)), str(want));
                EXPECT_EQ(g.BaseCell(rc, dr).X, base.X);
                EXPECT_EQ(g.BaseCell(rc, dr).Y, base.Y);
                if (s) EXPECT_EQ(g.Cells(rc, dr), g.Cells(b->c0, m.displRow(b->r0)));
            }
    }
}
