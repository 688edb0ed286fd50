// Merged blocks over hidden columns and rows: a block keeps its base cell and spans by real index,
// and every road that shows or walks it (painting, the cell rectangle, the focus and selection
// frames, hit tests, keys, the editor, the clipboard, the HTML export) sees the block's shown part
// as one cell placed by display index, with its text from the base cell.
#include "grid/ExGrid.h"
#include "platform/InplaceEdit.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <functional>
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
    // The shown rectangle of a block in display indexes, whatever of it is hidden, its base too.
    std::optional<TGridRect> shown(const Block& b) const {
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

// The text every cell of a random grid is given: its real column and row.
QString cellText(int c, int r) { return QString("%1.%2").arg(c).arg(r); }

// Random blocks over a grid of real cells (fixed row and column kept free), merged while
// everything shows (then given their look), then random columns and rows hidden.
Model randomModel(std::mt19937& rng, TExStringGrid& g, const std::function<void(const Model&)>& look = {}) {
    Model m;
    m.cols = 4 + int(rng() % 6);
    m.rows = 4 + int(rng() % 6);
    m.hiddenCol.assign(size_t(m.cols), false);
    m.hiddenRow.assign(size_t(m.rows), false);
    g.SetColCount(m.cols);
    g.SetRowCount(m.rows);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) g.SetCells(c, r, cellText(c, r));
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
    if (look) look(m);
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
                    base = {b->c0, s->Top};  // a hidden base row's place: the block's first shown row
                }
                SCOPED_TRACE(testing::Message() << "round " << round << " display cell " << dc << "," << dr);
                EXPECT_EQ(str(g.CellRect(dc, dr)), str(want));
                EXPECT_EQ(g.BaseCell(rc, dr).X, base.X);
                EXPECT_EQ(g.BaseCell(rc, dr).Y, base.Y);
                if (s) EXPECT_EQ(g.Cells(rc, dr), cellText(b->c0, b->r0));
                // The store's forms: real columns, shown rows.
                const TGridRect full = g.FullCell(rc, dr);
                const TGridRect wantFull =
                    s ? TGridRect{b->c0, s->Top, b->c0 + b->w - 1, s->Bottom} : TGridRect{rc, dr, rc, dr};
                EXPECT_EQ(full, wantFull);
                EXPECT_EQ(g.CellExt(rc, dr).Y, s ? s->Bottom - dr : 0);
            }
    }
}

namespace {

// A grid on a shown form of its own, with the look every case shares.
struct Shown {
    QWidget form;
    TExStringGrid* g;
    Shown(int cols, int rows) : g(new TExStringGrid(&form)) {
        form.resize(420, 260);
        g->setGeometry(0, 0, 400, 240);
        g->SetColCount(cols);
        g->SetRowCount(rows);
        g->SetDefaultColWidth(50);
        g->SetDefaultRowHeight(22);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        o.exclude(plat::goRangeSelect);  // a click on a block's cell makes the block current
        g->SetOptions(o);
        g->Loaded();
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    }
    void activate() {
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
        QApplication::processEvents();
    }
    QImage shot() {
        g->viewport()->repaint();
        return g->viewport()->grab().toImage();
    }
    void key(int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); }
    void click(int col, int row) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col, row).toQRect().center());
    }
    std::pair<int, int> cell() const { return {g->Col(), g->Row()}; }
};

constexpr TColor kBlockColour = 0x00C000;

// The block of real columns 2..4 and real rows 2..4 on a grid of 7 x 7, with a text in every
// cell and the block's colour, alignment and text on its base.
void fillBlockGrid(TExStringGrid& g) {
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) g.SetCells(c, r, QString("%1.%2").arg(c).arg(r));
    g.SetCells(2, 2, "block");
    g.MergeCells(2, 2, 3, 3);
    g.SetColors(2, 2, kBlockColour);
    g.SetAlignments(2, 2, taCenter);
}

}  // namespace

// A grid with hidden columns and rows shows, paints, walks and exports its block as a grid that
// never had them: the same shown cells, the block merged over its shown part, coloured and
// written as its base cell. Every road is compared with that plain grid.
TEST(ExGridMergedHidden, EveryRoadSeesTheShownPartAsAGridWithoutHiddenCellsWould) {
    struct Case {
        const char* name;
        std::vector<int> cols, rows;  // real, hidden
    } cases[] = {
        {"column before the block", {1}, {}},
        {"column inside the block", {3}, {}},
        {"the base's column", {2}, {}},
        {"the block's last column", {4}, {}},
        {"row before the block", {}, {1}},
        {"row inside the block", {}, {3}},
        {"the block's last row", {}, {4}},
        {"the base's row", {}, {2}},
        {"the base's row and the next", {}, {2, 3}},
        {"the base's row and column", {2}, {2}},
        {"a column and a row inside", {3}, {3}},
        {"the base's column and the last row", {2}, {4}},
        {"a column and a row before", {1}, {1}},
        {"every column but the base's", {3, 4}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Shown a(7, 7);
        fillBlockGrid(*a.g);
        Model m;
        m.cols = m.rows = 7;
        m.hiddenCol.assign(7, false);
        m.hiddenRow.assign(7, false);
        m.blocks.push_back({2, 2, 3, 3});
        for (int c : k.cols) {
            a.g->HideColumn(c);
            m.hiddenCol[size_t(c)] = true;
        }
        for (auto it = k.rows.rbegin(); it != k.rows.rend(); ++it) {
            a.g->HideRow(*it);
            m.hiddenRow[size_t(*it)] = true;
        }
        const std::optional<TGridRect> s = m.shown(m.blocks[0]);
        // The plain grid: the shown cells' texts (the block's from its base), the block merged
        // over its shown part.
        Shown b(a.g->ColCount(), a.g->RowCount());
        for (int r = 0; r < a.g->RowCount(); ++r)
            for (int c = 0; c < a.g->ColCount(); ++c) b.g->SetCells(c, r, a.g->GridCells(m.realCol(c), r));
        if (s) {
            b.g->SetCells(s->Left, s->Top, "block");
            if (s->Right > s->Left || s->Bottom > s->Top)
                b.g->MergeCells(s->Left, s->Top, s->Right - s->Left + 1, s->Bottom - s->Top + 1);
            b.g->SetColors(s->Left, s->Top, kBlockColour);
            b.g->SetAlignments(s->Left, s->Top, taCenter);
        }
        ASSERT_EQ(a.g->ColCount(), b.g->ColCount());
        ASSERT_EQ(a.g->RowCount(), b.g->RowCount());

        a.activate();
        const QImage painted = a.shot();
        b.activate();
        EXPECT_TRUE(painted == b.shot()) << "painted";
        EXPECT_EQ(a.g->SaveToHTMLString(QString()).toStdString(), b.g->SaveToHTMLString(QString()).toStdString());
        for (const TGridRect sel : {TGridRect{1, 1, 1, 1}, TGridRect{2, 2, 2, 2}, TGridRect{1, 1, 5, 5}}) {
            const TGridRect clipped{sel.Left, sel.Top, std::min(sel.Right, a.g->ColCount() - 1),
                                    std::min(sel.Bottom, a.g->RowCount() - 1)};
            a.g->SetSelection(clipped);
            b.g->SetSelection(clipped);
            EXPECT_EQ(a.g->GetSelectionAsText().toStdString(), b.g->GetSelectionAsText().toStdString())
                << "copy of " << clipped.Left << "," << clipped.Top << ".." << clipped.Right << "," << clipped.Bottom;
            EXPECT_EQ(a.g->SelectedRowCount(), b.g->SelectedRowCount());
            EXPECT_EQ(a.g->SelectedColCount(), b.g->SelectedColCount());
        }
        // The balloon over each cell of the block speaks for the block.
        for (Shown* x : {&a, &b}) x->g->Balloon().SetEnable(true);
        for (int r = 1; r < 5; ++r)
            for (int c = 1; c < 5; ++c) {
                QString ta, xa, tb, xb;
                int ia = 0, ib = 0;
                const QPoint at = b.g->CellRect(c, r).toQRect().topLeft() + QPoint(3, 3);
                EXPECT_TRUE(a.g->GetBalloonText(at, ta, xa, ia));
                EXPECT_TRUE(b.g->GetBalloonText(at, tb, xb, ib));
                EXPECT_EQ(xa.toStdString(), xb.toStdString()) << "balloon over " << c << "," << r;
            }
        // Hit tests and clicks on every shown cell of the block's neighbourhood.
        for (Shown* x : {&a, &b}) x->activate(), x->g->FocusCell(1, 1);
        for (int r = 1; r < a.g->RowCount(); ++r)
            for (int c = 1; c < a.g->ColCount(); ++c) {
                EXPECT_EQ(str(a.g->CellRect(c, r)), str(b.g->CellRect(c, r))) << c << "," << r;
                if (c > 4 || r > 4) continue;
                a.activate();
                a.click(c, r);
                b.activate();
                b.click(c, r);
                EXPECT_EQ(a.cell(), b.cell()) << "click on " << c << "," << r;
                const bool inBlock = s && c >= s->Left && c <= s->Right && r >= s->Top && r <= s->Bottom;
                EXPECT_EQ(a.cell(), inBlock ? std::make_pair(s->Left, s->Top) : std::make_pair(c, r))
                    << "click on " << c << "," << r;
            }
        // Keys into, through and out of the block, and the frames painted on it.
        for (const int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
            for (Shown* x : {&a, &b}) {
                x->activate();
                x->g->FocusCell(1, 1);
            }
            for (int i = 0; i < 4; ++i) {
                for (Shown* x : {&a, &b}) {
                    x->activate();
                    x->key(i == 0 ? Qt::Key_Right : i == 1 ? Qt::Key_Down : key);
                }
                EXPECT_EQ(a.cell(), b.cell()) << "key " << key << " step " << i;
            }
        }
        // The focus frame of the block made current through its last shown cell.
        for (Shown* x : {&a, &b}) {
            x->activate();
            x->g->FocusCell(s ? s->Right : 3, s ? s->Bottom : 3);
        }
        EXPECT_EQ(a.cell(), b.cell());
        a.activate();
        const QImage framed = a.shot();
        b.activate();
        EXPECT_TRUE(framed == b.shot()) << "focus frame";
        for (Shown* x : {&a, &b}) {
            x->g->SetSelectionRectangle(true);
            x->g->SetSelection({2, 2, 3, 3});
        }
        a.activate();
        const QImage rectA = a.shot();
        b.activate();
        EXPECT_TRUE(rectA == b.shot()) << "selection rectangle";
        // The editor over the block.
        for (Shown* x : {&a, &b}) {
            x->activate();
            x->g->FocusCell(s ? s->Left : 2, s ? s->Top : 2);
            x->g->ShowInplaceEdit();
        }
        ASSERT_TRUE(a.g->InplaceEditor() && b.g->InplaceEditor());
        EXPECT_EQ(a.g->InplaceEditor()->geometry(), b.g->InplaceEditor()->geometry());
        EXPECT_EQ(a.g->InplaceEditor()->Text(), b.g->InplaceEditor()->Text());
    }
}

// Random blocks over random hidden columns and rows paint as a plain grid with the blocks merged
// over their shown parts: each block once, in its base's colour and text, nothing else covered.
TEST(ExGridMergedHidden, RandomBlocksPaintAsThePlainGridOfTheirShownParts) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Shown a(1, 1);
        const Model m = randomModel(rng, *a.g, [&](const Model& all) {
            for (size_t i = 0; i < all.blocks.size(); ++i)
                a.g->SetColors(all.blocks[i].c0, all.blocks[i].r0, TColor(0x202080 + 0x301000 * int(i)));
        });
        a.g->SetFixedCols(1);
        a.g->SetFixedRows(1);
        Shown b(a.g->ColCount(), a.g->RowCount());
        for (int r = 0; r < a.g->RowCount(); ++r)
            for (int c = 0; c < a.g->ColCount(); ++c) b.g->SetCells(c, r, a.g->GridCells(m.realCol(c), r));
        for (size_t i = 0; i < m.blocks.size(); ++i) {
            const Block& k = m.blocks[i];
            const std::optional<TGridRect> s = m.shown(k);
            if (!s) continue;
            b.g->SetCells(s->Left, s->Top, cellText(k.c0, k.r0));
            if (s->Right > s->Left || s->Bottom > s->Top)
                b.g->MergeCells(s->Left, s->Top, s->Right - s->Left + 1, s->Bottom - s->Top + 1);
            b.g->SetColors(s->Left, s->Top, TColor(0x202080 + 0x301000 * int(i)));
        }
        for (Shown* x : {&a, &b}) x->g->FocusCell(1, 1);
        a.activate();
        const QImage painted = a.shot();
        b.activate();
        const QImage plain = b.shot();
        EXPECT_TRUE(painted == plain);
        if (painted != plain && qEnvironmentVariableIsSet("SHOTS")) {
            painted.save(QString("/tmp/133j/r%1-a.png").arg(round));
            plain.save(QString("/tmp/133j/r%1-b.png").arg(round));
        }
    }
}

// Splitting walks every block: one in a real column past the shown count, one below a block whose
// hidden rows make its stored span longer than its shown one.
TEST(ExGridMergedHidden, SplittingReachesEveryBlockPastHiddenColumnsAndRows) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> split;
    } cases[] = {
        {"every cell", [](TExStringGrid& g) { g.SplitAllCells(); }},
        {"column 1", [](TExStringGrid& g) { g.SplitColumnCells(1); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(9);
        g.MergeCells(1, 1, 1, 4);  // real rows 1..4
        g.MergeCells(1, 5, 1, 2);  // real rows 5..6
        g.MergeCells(5, 1, 1, 2);  // the last real column
        g.HideColumn(2);
        g.HideRows(2, 3);
        ASSERT_TRUE(g.IsMergedCell(1, 3)) << "the second block, shown from row 3";
        k.split(g);
        EXPECT_FALSE(g.IsMergedCell(1, 1));
        EXPECT_FALSE(g.IsMergedCell(1, 3));
        if (std::string(k.name) == "every cell") EXPECT_FALSE(g.IsMergedCell(5, 1));
        EXPECT_EQ(g.MergeCount(), std::string(k.name) == "every cell" ? 0 : 1);
    }
}

// A block merged over shown rows with a hidden row between them takes the hidden row in: shown
// again, it is one of the block's cells, as if it had never been hidden.
TEST(ExGridMergedHidden, ARowHiddenInsideABlockWhenItWasMergedIsPartOfItWhenShownAgain) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> hide, merge, show;
    } cases[] = {
        {"one row, merged by cell", [](TExStringGrid& g) { g.HideRow(2); },
         [](TExStringGrid& g) { g.MergeCells(1, 1, 1, 3); }, [](TExStringGrid& g) { g.UnHideRow(2); }},
        {"a filter level, merged by cell", [](TExStringGrid& g) { g.HideRowList({2}); },
         [](TExStringGrid& g) { g.MergeCells(1, 1, 1, 3); }, [](TExStringGrid& g) { g.UnHideRowList(); }},
        {"one row, equal texts merged", [](TExStringGrid& g) { g.HideRow(2); },
         [](TExStringGrid& g) { g.MergeColumnCells(1, true); }, [](TExStringGrid& g) { g.UnHideRowsAll(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid a, b;
        for (TExStringGrid* g : {&a, &b}) {
            g->SetColCount(4);
            g->SetRowCount(7);
            for (int r = 1; r <= 4; ++r) g->SetCells(1, r, "same");
            g->SetCells(1, 5, "other");
        }
        k.hide(a);
        k.merge(a);
        k.show(a);
        b.MergeCells(1, 1, 1, 4);
        ASSERT_EQ(a.RowCount(), 7);
        for (int r = 0; r < 7; ++r) {
            EXPECT_EQ(a.IsMergedCell(1, r), b.IsMergedCell(1, r)) << r;
            EXPECT_EQ(a.BaseCell(1, r), b.BaseCell(1, r)) << r;
            EXPECT_EQ(str(a.CellRect(1, r)), str(b.CellRect(1, r))) << r;
        }
        EXPECT_EQ(a.SaveToHTMLString(QString()).toStdString(), b.SaveToHTMLString(QString()).toStdString());
    }
}

// The colour handler is asked for new cells' defaults while a block is merged; one that shows the
// hidden rows meanwhile leaves the merge nothing freed to write into.
TEST(ExGridMergedHidden, AColourHandlerThatShowsHiddenRowsWhileABlockIsMerged) {
    for (int at = 1; at <= 10; ++at) {
        SCOPED_TRACE(testing::Message() << "rows shown at call " << at);
        TExStringGrid g;
        g.SetColCount(4);
        g.SetRowCount(7);
        g.HideRow(2);
        g.HideRow(3);
        int calls = 0;
        g.OnGetCellColor = [&](QObject*, int, int, TGridDrawState, QBrush&, QFont&) {
            if (++calls == at) g.UnHideRowsAll();
        };
        g.MergeCells(1, 1, 2, 3);
        g.OnGetCellColor = nullptr;
        EXPECT_EQ(g.RowCount(), calls >= at ? 7 : 5);
        EXPECT_TRUE(g.IsMergedCell(1, 1));
    }
}

// A block whose base row is hidden is written through any of its shown cells into the base in the
// hidden row's record: shown again, the block holds what was typed, and no member took the text.
// Clearing a shown row's cells leaves the hidden base's text alone, and the cell standing in for the
// base in the block.
TEST(ExGridMergedHidden, WritingABlockWhoseBaseRowIsHiddenKeepsTheTextWithTheBase) {
    struct Case {
        const char* name;
        std::function<void(Shown&)> write;
        QString want;  // the base's text, shown again
    } cases[] = {
        {"a member's text set", [](Shown& x) { x.g->SetCells(3, 3, "typed"); }, "typed"},
        {"the first shown cell's text set", [](Shown& x) { x.g->SetCells(2, 2, "typed"); }, "typed"},
        {"the editor over the block",
         [](Shown& x) {
             x.activate();
             x.g->FocusCell(3, 3);
             x.g->ShowInplaceEdit();
             ASSERT_TRUE(x.g->InplaceEditor());
             EXPECT_EQ(x.g->InplaceEditor()->Text(), "block");
             (void)x.g->HideInplaceEdit();
             x.activate();
             x.g->FocusCell(3, 3);
             QTest::keyClick(QApplication::focusWidget(), 't');  // the first key opens the editor
             QTest::keyClicks(QApplication::focusWidget(), "yped");
             x.key(Qt::Key_Return);
         },
         "typed"},
        {"the first shown row cleared", [](Shown& x) { x.g->ClearRowData(2); }, "block"},
        {"the block's column cleared", [](Shown& x) { x.g->ClearColumnData(2); }, "block"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Shown x(7, 7);
        fillBlockGrid(*x.g);
        x.g->HideRow(2);
        ASSERT_EQ(x.g->Cells(3, 3), "block") << "the block shows its base's text";
        k.write(x);
        x.g->UnHideRowsAll();
        EXPECT_EQ(x.g->GridCells(2, 2).toStdString(), k.want.toStdString());
        // The cell that stood in for the base is still the block's.
        EXPECT_EQ(x.g->BaseCell(2, 3), (TGridCoord{2, 2}));
        if (k.want == "typed") {
            // The members' own texts are as they were.
            for (int r = 3; r <= 4; ++r)
                for (int c = 2; c <= 4; ++c)
                    EXPECT_EQ(x.g->GridCells(c, r), QString("%1.%2").arg(c).arg(r)) << c << "," << r;
            EXPECT_TRUE(x.g->IsMergedCell(4, 4));
            EXPECT_EQ(x.g->Cells(4, 4), "typed");
        }
    }
}

// The row-span queries, the sort-indicator row and splitting a row walk the real columns, hidden
// ones and those past the shown count included, and take a block's last row among the shown ones.
TEST(ExGridMergedHidden, RowQueriesReachBlocksPastHiddenColumnsAndRows) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> setup;
        std::function<void(TExStringGrid&)> check;
    } cases[] = {
        {"spans of a block in the last real column, a column hidden before it",
         [](TExStringGrid& g) {
             g.MergeCells(5, 2, 1, 3);
             g.HideColumn(2);
         },
         [](TExStringGrid& g) {
             EXPECT_EQ(g.MaxRowSpan(2), 2);
             EXPECT_EQ(g.MinRowSpan(3), 2);
             EXPECT_TRUE(g.RowSpanIdentical(2, 4));
             EXPECT_FALSE(g.RowSpanIdentical(1, 2));
         }},
        {"spans of a block over a hidden row",
         [](TExStringGrid& g) {
             g.MergeCells(5, 2, 1, 3);
             g.HideColumn(2);
             g.HideRow(3);
         },
         [](TExStringGrid& g) {
             EXPECT_EQ(g.MaxRowSpan(3), 2) << "the stored span";
             EXPECT_TRUE(g.RowSpanIdentical(2, 3));
         }},
        {"the sort row at the block's last shown row",
         [](TExStringGrid& g) {
             g.SetFixedRows(5);  // a header block over hidden header rows
             g.SortSettings().SetShow(true);
             g.SortSettings().SetRow(2);
             g.MergeCells(1, 1, 1, 3);  // real rows 1..3
             g.HideRow(2);              // shown: display rows 1 and 2
         },
         [](TExStringGrid& g) {
             EXPECT_TRUE(g.IsSortIndicatorRow(1, 1));
             EXPECT_TRUE(g.IsSortIndicatorRow(1, 2));
             EXPECT_FALSE(g.IsSortIndicatorRow(2, 1));
             g.SortSettings().SetRow(3);
             EXPECT_FALSE(g.IsSortIndicatorRow(1, 1)) << "the block's stored last row is hidden";
         }},
        {"the sort row of a block whose base row is hidden",
         [](TExStringGrid& g) {
             g.SetFixedRows(5);  // a header block over hidden header rows
             g.SortSettings().SetShow(true);
             g.SortSettings().SetRow(2);
             g.MergeCells(1, 1, 1, 3);
             g.HideRow(1);  // shown: display rows 1 and 2 (real 2, 3)
         },
         [](TExStringGrid& g) {
             EXPECT_TRUE(g.IsSortIndicatorRow(1, 1));
             EXPECT_TRUE(g.IsSortIndicatorRow(1, 2));
         }},
        {"a row split past a hidden column",
         [](TExStringGrid& g) {
             g.MergeCells(4, 1, 2, 1);  // the last two real columns
             g.MergeCells(2, 1, 2, 1);
             g.HideColumn(1);
         },
         [](TExStringGrid& g) {
             g.SplitRowCells(1);
             EXPECT_FALSE(g.IsMergedCell(2, 1));
             EXPECT_FALSE(g.IsMergedCell(4, 1));
             EXPECT_FALSE(g.IsMergedCell(5, 1));
             EXPECT_EQ(g.MergeCount(), 0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(8);
        k.setup(g);
        k.check(g);
    }
}

// Splitting a block whose base row is hidden, or merging over it, splits the base in the hidden
// row's record too: shown again, the old block does not come back over cells that left it.
TEST(ExGridMergedHidden, SplittingABlockWhoseBaseRowIsHiddenSplitsItsBase) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> split;
        int merges;  // blocks left
    } cases[] = {
        {"split through a member", [](TExStringGrid& g) { g.SplitCells(3, 3); }, 0},
        {"split through the first shown cell", [](TExStringGrid& g) { g.SplitCells(2, 2); }, 0},
        {"every cell split", [](TExStringGrid& g) { g.SplitAllCells(); }, 0},
        {"the column split", [](TExStringGrid& g) { g.SplitColumnCells(2); }, 0},
        {"a block merged over it", [](TExStringGrid& g) { g.MergeCells(4, 3, 2, 1); }, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g;
        g.SetColCount(7);
        g.SetRowCount(7);
        g.MergeCells(2, 2, 3, 3);
        g.HideRow(2);
        ASSERT_TRUE(g.IsMergedCell(3, 3));
        k.split(g);
        EXPECT_FALSE(g.IsMergedCell(3, 2)) << "while hidden";
        g.UnHideRowsAll();
        EXPECT_EQ(g.MergeCount(), k.merges);
        for (int r = 2; r <= 4; ++r)
            for (int c = 2; c <= 3; ++c) EXPECT_FALSE(g.IsMergedCell(c, r)) << c << "," << r;
        EXPECT_EQ(str(g.CellRect(2, 2)), str(g.ComputeCellRect(2, 2)));
    }
}
