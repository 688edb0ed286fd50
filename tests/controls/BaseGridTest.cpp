// The base grid: cell properties, merged blocks and their geometry, navigation, the cell painter,
// and undo/redo.
#include "controls/BaseGrid.h"
#include "controls/ExUtil.h"
#include "platform/Keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <random>
#include <set>
#include <vector>

using namespace plat;

namespace {

class Probe : public TBaseGrid {
public:
    int hiddenLastRowChanges = 0;
    void Key(uint16_t key) { KeyDown(key, {}); }
    void HiddenLastRowChanged() override { ++hiddenLastRowChanges; }
    int blockContents = 0;  // content paints of the cell (2, 2)
    void DrawCellContent(TCanvas& c, int col, int row, const TRect& r, plat::TGridDrawState s) override {
        if (col == 2 && row == 2) ++blockContents;
        TBaseGrid::DrawCellContent(c, col, row, r, s);
    }
    // The descendant's part: the cell's own background colour.
    void GetVisualProperties(int c, int r, plat::TGridDrawState&, bool, bool, bool, TBrush& brush, TColor&, TColor&,
                             TColor&, TFont&, ::TAlignment&, TVAlignment&, bool&, TCellGradientDirection&) override {
        if (const TCellProperties* p = CellHasProperties(c, r) ? GridObjects(c, r) : nullptr)
            if (p->BrushColor() != Color()) brush.SetColor(p->BrushColor());
    }
    using TBaseGrid::Paint;
};

// Number of cells holding a properties object.
int propsCount(const TBaseGrid& g) {
    int n = 0;
    g.Store().ForEachRowWithObjects([&](int r) {
        for (int c = 0; c < g.TotalColCount(); ++c) n += g.GridObjects(c, r) != nullptr;
    });
    return n;
}

void fill(TBaseGrid& g) {
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c) g.SetCells(c, r, QStringLiteral("%1:%2").arg(c).arg(r));
}

void plain(TBaseGrid& g, int w, int h) {
    g.SetBorderStyle(bsNone);
    g.SetScrollBars(ssNone);
    g.resize(w, h);
    g.show();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(BaseGrid, CreationDefaults) {
    TBaseGrid g;
    EXPECT_EQ(g.BaseGridLineWidth(), 1);
    EXPECT_EQ(g.GridLineWidth(), 0);  // the platform draws no line of its own
    EXPECT_FALSE(g.DefaultDrawing());
    EXPECT_EQ(g.GridLineColor(), 0xC0C0C0u);
    EXPECT_EQ(g.GridFixedLineColor(), 0x808080u);
    EXPECT_EQ(g.ActiveRowColor(), clInfoBk);
    EXPECT_EQ(g.HoverRowColorTo(), clNone);
    EXPECT_EQ(g.HoverRowCells(), (THoverRowCells{hcNormal, hcSelected}));
    EXPECT_EQ(g.SelectionStyle(), ssDefault);
    EXPECT_TRUE(g.WordWrap());
    EXPECT_EQ(g.PaintID(), 1);
    EXPECT_EQ(g.HoverRowIdx(), -1);
    EXPECT_EQ(g.MergeCount(), 0);
    EXPECT_EQ(g.UndoRedo(), nullptr);
}

TEST(BaseGrid, PropertiesCreatedWithTheCellDefaults) {
    TBaseGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.SetWordWrap(false);
    g.SetColor(0x123456);
    EXPECT_FALSE(g.HasCellProps());
    TCellProperties* p = g.CellProperties(2, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(g.HasCellProps());
    EXPECT_EQ(g.CellProperties(2, 3), p);  // created once
    EXPECT_EQ(p->OwnerCol(), 2);
    EXPECT_EQ(p->OwnerRow(), 3);
    EXPECT_EQ(p->BrushColor(), 0x123456u);
    EXPECT_EQ(p->BrushColorTo(), clNone);
    EXPECT_FALSE(p->WordWrap());
    EXPECT_EQ(p->FontName(), g.Font().Name());
    EXPECT_EQ(p->CellSpanX(), -1);
    EXPECT_EQ(p->CellSpanY(), -1);
    EXPECT_TRUE(p->IsBaseCell());
    EXPECT_EQ(p->Alignment(), ::taLeftJustify);
    EXPECT_EQ(p->VAlignment(), vtaTop);
    EXPECT_EQ(p->Editor(), edNormal);
    EXPECT_EQ(p->CalcType(), acNONE);

    // Assign copies the cell settings and leaves colour-to alone.
    TCellProperties other(&g, 0, 0);
    other.SetBrushColorTo(0x111111);
    p->SetReadOnly(true);
    p->SetBrushColorTo(0x222222);
    other.Assign(*p);
    EXPECT_TRUE(other.ReadOnly());
    EXPECT_EQ(other.OwnerCol(), 2);
    EXPECT_EQ(other.BrushColorTo(), 0x111111u);

    // Replacing the properties frees the old ones; handing them out does not.
    g.SetCellProperties(2, 3, std::make_unique<TCellProperties>(&g, 2, 3));
    EXPECT_NE(g.GridObjects(2, 3), nullptr);
    std::unique_ptr<TCellProperties> taken = g.SetGridObject(2, 3, nullptr);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(g.GridObjects(2, 3), nullptr);
}

TEST(BaseGrid, MergeTable) {
    TBaseGrid g;
    g.SetColCount(6);
    g.SetRowCount(5);
    fill(g);
    g.MergeCells(1, 1, 3, 2);
    EXPECT_EQ(g.MergeCount(), 1);
    EXPECT_EQ(g.Cells(3, 2), "1:1");
    g.SetCells(2, 2, QStringLiteral("X"));
    EXPECT_EQ(g.GridCells(1, 1), "X");
    EXPECT_EQ(g.GridCells(2, 2), "2:2");  // the member's own text stays in the store
    EXPECT_EQ(g.CellSpan(3, 2), (TGridCoord{2, 1}));
    EXPECT_EQ(g.CellExt(2, 1), (TGridCoord{1, 1}));
    EXPECT_EQ(g.FullCell(3, 2), (TGridRect{1, 1, 3, 2}));
    EXPECT_EQ(g.BaseCell(3, 2), (TGridCoord{1, 1}));
    EXPECT_TRUE(g.IsBaseCell(1, 1));
    EXPECT_FALSE(g.IsBaseCell(2, 1));
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 2; ++r) {
            EXPECT_TRUE(g.IsMergedCell(c, r)) << c << "," << r;
            EXPECT_EQ(g.IsMergedNonBaseCell(c, r), c != 1 || r != 1);
            EXPECT_TRUE(g.IsXMergedCell(c, r));
            EXPECT_TRUE(g.IsYMergedCell(c, r));
        }
    EXPECT_FALSE(g.IsMergedCell(4, 1));
    EXPECT_FALSE(g.IsMergedCell(1, 3));

    // Splitting from a member frees the whole block; the members' texts come back.
    g.SplitCells(3, 2);
    EXPECT_EQ(g.MergeCount(), 0);
    EXPECT_EQ(g.Cells(3, 2), "3:2");
    EXPECT_EQ(g.Cells(1, 1), "X");
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 2; ++r) {
            EXPECT_FALSE(g.IsMergedCell(c, r));
            EXPECT_EQ(g.CellProperties(c, r)->CellSpanX(), -1);
        }

    // A 1 x 1 block: spans 0 and 0, not merged, not counted.
    g.MergeCells(4, 3, 1, 1);
    EXPECT_EQ(g.GridObjects(4, 3)->CellSpanX(), 0);
    EXPECT_EQ(g.GridObjects(4, 3)->CellSpanY(), 0);
    EXPECT_FALSE(g.IsMergedCell(4, 3));
    EXPECT_EQ(g.CellSpan(4, 3), (TGridCoord{0, 0}));
    EXPECT_EQ(g.MergeCount(), 0);
    g.SplitCells(4, 3);
    g.SplitCells(0, 0);  // never merged
    EXPECT_EQ(g.MergeCount(), 0);
    g.MergeCells(0, 0, 0, 3);  // no span
    EXPECT_EQ(g.MergeCount(), 0);
    EXPECT_FALSE(g.IsMergedCell(0, 0));
}

TEST(BaseGrid, ACellWithoutPropertiesCreatesNoneOnRead) {
    TBaseGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.SetCells(2, 2, QStringLiteral("t"));
    EXPECT_EQ(g.Objects(2, 2), 0u);
    EXPECT_EQ(g.GraphicObjects(2, 2), nullptr);
    EXPECT_TRUE(g.IsBaseCell(2, 2));
    EXPECT_FALSE(g.IsMergedCell(2, 2));
    EXPECT_FALSE(g.IsMergedNonBaseCell(2, 2));
    EXPECT_EQ(g.BaseCell(2, 2), (TGridCoord{2, 2}));
    EXPECT_EQ(g.CellSpan(2, 2), (TGridCoord{0, 0}));
    EXPECT_EQ(g.CellExt(2, 2), (TGridCoord{0, 0}));
    EXPECT_EQ(g.FullCell(2, 2), (TGridRect{2, 2, 2, 2}));
    EXPECT_EQ(g.Cells(2, 2), "t");
    EXPECT_EQ(g.MinRowSpan(2), 4);
    EXPECT_EQ(g.MaxRowSpan(2), 0);
    EXPECT_EQ(propsCount(g), 0);
    EXPECT_FALSE(g.HasCellProps());

    // An object on an empty cell leaves its text empty.
    g.SetObjects(1, 1, 42);
    EXPECT_EQ(g.Objects(1, 1), 42u);
    EXPECT_EQ(g.GridCells(1, 1), "");
    EXPECT_EQ(propsCount(g), 1);

    // The display hook reaches only rows below the normal row count.
    int calls = 0;
    g.OnGetDisplText = [&](QObject*, int, int, QString& v) {
        ++calls;
        v = v.toUpper();
    };
    EXPECT_EQ(g.Cells(2, 2), "t");
    EXPECT_EQ(calls, 0);
    g.SetNormalRowCount(3);
    EXPECT_EQ(g.Cells(2, 2), "T");
    EXPECT_EQ(g.GridCells(2, 2), "t");
    g.SetNormalRowCount(2);
    EXPECT_EQ(g.Cells(2, 2), "t");
    EXPECT_EQ(calls, 1);
}

TEST(BaseGrid, SpanComparisons) {
    TBaseGrid g;
    g.SetColCount(5);
    g.SetRowCount(8);
    g.MergeCells(0, 0, 1, 3);  // column 0: rows 0..2
    g.MergeCells(1, 0, 1, 3);  // column 1: rows 0..2
    g.MergeCells(2, 4, 1, 2);  // column 2: rows 4..5
    g.MergeCells(3, 4, 1, 3);  // column 3: rows 4..6
    g.MergeCells(3, 0, 1, 2);  // column 3: rows 0..1
    struct Case {
        int a, b;
        bool identical;
    };
    for (const Case& k : {Case{0, 1, true}, Case{0, 2, true}, Case{1, 3, false}, Case{4, 5, true},
                          Case{4, 6, true}, Case{0, 4, false}, Case{1, 5, false}, Case{3, 7, false}, Case{0, 4, false}})
        EXPECT_EQ(g.RowSpanIdentical(k.a, k.b), k.identical) << k.a << " " << k.b;
    EXPECT_EQ(g.MinRowSpan(4), 1);
    EXPECT_EQ(g.MaxRowSpan(4), 2);
    EXPECT_EQ(g.MinRowSpan(3), 8);
    EXPECT_EQ(g.MaxRowSpan(3), 0);

    TBaseGrid h;
    h.SetColCount(6);
    h.SetRowCount(5);
    h.MergeCells(0, 1, 3, 1);  // columns 0..2 in row 1
    h.MergeCells(0, 3, 2, 1);  // columns 0..1 in row 3
    for (const Case& k : {Case{0, 1, true}, Case{1, 2, false}, Case{0, 2, false}, Case{3, 4, false}})
        EXPECT_EQ(h.ColSpanIdentical(k.a, k.b), k.identical) << k.a << " " << k.b;
}

TEST(BaseGrid, BrokenMergesAndBadCoordinates) {
    TBaseGrid g;
    g.SetColCount(6);
    g.SetRowCount(6);
    fill(g);

    // Overlap: the older block is split before the new one is laid.
    g.MergeCells(0, 0, 3, 3);
    g.MergeCells(2, 2, 2, 2);
    EXPECT_EQ(g.MergeCount(), 1);
    EXPECT_FALSE(g.IsMergedCell(1, 1));
    EXPECT_EQ(g.Cells(1, 1), "1:1");
    EXPECT_EQ(g.FullCell(3, 3), (TGridRect{2, 2, 3, 3}));
    g.SplitCells(3, 3);
    EXPECT_EQ(g.MergeCount(), 0);

    // A member whose base lost its properties is a plain cell everywhere.
    g.MergeCells(1, 1, 2, 2);
    g.FreeCellProperties(1, 1);
    EXPECT_FALSE(g.IsMergedCell(2, 2));
    EXPECT_TRUE(g.IsBaseCell(2, 2));
    EXPECT_EQ(g.Cells(2, 2), "2:2");
    EXPECT_EQ(g.CellSpan(2, 2), (TGridCoord{0, 0}));
    EXPECT_EQ(g.BaseCell(2, 2), (TGridCoord{2, 2}));
    // A base that no longer covers the member (its block shrank) is not followed either.
    g.MergeCells(3, 3, 2, 2);
    g.GridObjects(3, 3)->SetCellSpanX(0);
    EXPECT_FALSE(g.IsMergedCell(4, 3));
    EXPECT_EQ(g.Cells(4, 3), "4:3");
    // A new merge over the broken cells leaves a consistent encoding.
    g.MergeCells(1, 1, 4, 4);
    EXPECT_EQ(g.FullCell(4, 4), (TGridRect{1, 1, 4, 4}));
    EXPECT_EQ(g.MergeCount(), 1);

    // Out of range: the grid's index error, nothing changed; queries answer as for a plain cell.
    const int props = propsCount(g);
    EXPECT_THROW(g.MergeCells(4, 4, 3, 1), EInvalidGridOperation);
    EXPECT_THROW(g.MergeCells(-1, 0, 2, 2), EInvalidGridOperation);
    EXPECT_THROW(g.SplitCells(6, 0), EInvalidGridOperation);
    EXPECT_THROW((void)g.CellProperties(0, 6), EInvalidGridOperation);
    EXPECT_THROW(g.SetObjects(7, 0, 1), EInvalidGridOperation);
    EXPECT_THROW(g.SetGraphicObjects(0, -1, nullptr), EInvalidGridOperation);
    EXPECT_EQ(propsCount(g), props);
    EXPECT_EQ(g.MergeCount(), 1);
    EXPECT_TRUE(g.IsBaseCell(9, 9));
    EXPECT_EQ(g.CellSpan(-1, 2), (TGridCoord{0, 0}));
    EXPECT_EQ(g.FullCell(6, 0), (TGridRect{6, 0, 6, 0}));
}

TEST(BaseGrid, CellRects) {
    TBaseGrid g;
    g.SetColCount(10);
    g.SetRowCount(100);
    g.SetDefaultColWidth(50);
    g.SetDefaultRowHeight(20);
    plain(g, 300, 200);
    // A plain cell off screen has an empty rectangle: no editor lands at the top left.
    EXPECT_EQ(g.CellRect(2, 80), TRect{});
    EXPECT_EQ(g.CellRect(2, 3), (TRect{100, 60, 150, 80}));
    g.SetColWidths(2, 70);
    g.MergeCells(2, 3, 2, 3);
    EXPECT_EQ(g.CellRect(3, 4), (TRect{100, 60, 220, 120}));
    EXPECT_EQ(g.CellSize(2, 3), QSize(120, 60));
    // Scrolled: a scrolling cell moves, a fixed one stays.
    g.SetTopRow(3);
    EXPECT_EQ(g.ComputeCellRect(2, 3), (TRect{100, 20, 170, 40}));
    EXPECT_EQ(g.ComputeCellRect(0, 0), (TRect{0, 0, 50, 20}));
    EXPECT_EQ(g.ComputeCellRect(2, 90), (TRect{100, 20 + 87 * 20, 170, 40 + 87 * 20}));
    // A merged block whose base is scrolled away still reaches from above the screen.
    g.SetTopRow(4);
    EXPECT_EQ(g.CellRect(2, 5), (TRect{100, 0, 220, 60}));
}

TEST(BaseGrid, KeysRestOnBaseCells) {
    Probe g;
    g.SetColCount(8);
    g.SetRowCount(10);
    plain(g, 600, 300);
    g.MergeCells(2, 2, 3, 2);  // columns 2..4, rows 2..3
    g.SetCol(2);
    g.SetRow(2);
    g.Key(VK_RIGHT);
    EXPECT_EQ(g.Col(), 5);
    EXPECT_EQ(g.Row(), 2);

    // Left and Up from a member land just left of and above the block.
    g.FocusCell(4, 3, true);
    g.Key(VK_LEFT);
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 3);
    g.FocusCell(3, 3, true);
    g.Key(VK_UP);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), 3);

    // Entering a block from outside snaps to its base.
    g.FocusCell(3, 4, true);
    g.Key(VK_UP);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.Row(), 2);
    g.Key(VK_DOWN);
    EXPECT_EQ(g.Row(), 4);
}

// The selection handler is the program's veto on the cell the cursor goes to. Right (Down) on a
// block leaves it as one cell: only the cell past the block is asked, so a handler that refuses a
// member (a column or row the cursor never rests on) does not keep the cursor in the block.
TEST(BaseGrid, ARefusedMemberDoesNotKeepTheCursorInTheBlock) {
    struct Case {
        const char* name;
        uint16_t key;
        int spanx, spany;
        TGridCoord refused;  // the member the handler refuses
        TGridCoord after;    // the first cell after the block
    } cases[] = {
        {"Right", VK_RIGHT, 3, 1, {3, 1}, {4, 1}},
        {"Down", VK_DOWN, 1, 3, {1, 3}, {1, 4}},
    };
    for (const Case& c : cases) {
        Probe g;
        g.SetColCount(7);
        g.SetRowCount(8);
        plain(g, 600, 300);
        g.MergeCells(1, 1, c.spanx, c.spany);
        g.FocusCell(1, 1, true);
        std::vector<TGridCoord> asked;
        g.OnSelectCell = [&](QObject*, int col, int row, bool& can) {
            asked.push_back({col, row});
            if (col == c.refused.X && row == c.refused.Y) can = false;
        };
        g.Key(c.key);
        EXPECT_EQ(g.Col(), c.after.X) << c.name;
        EXPECT_EQ(g.Row(), c.after.Y) << c.name;
        EXPECT_EQ(asked, std::vector<TGridCoord>{c.after}) << c.name << ": only the cell past the block is asked";
    }
}

// An arrow on a block's base whose step is refused, by the selection handler or by the grid's edge
// or fixed cells, leaves the cursor on the base; the handler hears only of the cell the step was
// for, never of a block edge the cursor merely passes.
TEST(BaseGrid, ARefusedStepOffABlockLeavesTheCursorWhereItWas) {
    struct Case {
        const char* name;
        uint16_t key;
        TGridCoord base;  // a 3 x 3 block
        std::vector<TGridCoord> asked;  // empty: the step goes nowhere
    } cases[] = {
        {"Right refused", VK_RIGHT, {2, 2}, {{5, 2}}},
        {"Down refused", VK_DOWN, {2, 2}, {{2, 5}}},
        {"Left refused", VK_LEFT, {2, 2}, {{1, 2}}},
        {"Up refused", VK_UP, {2, 2}, {{2, 1}}},
        {"Right at the last column", VK_RIGHT, {4, 2}, {}},
        {"Down at the last row", VK_DOWN, {2, 4}, {}},
        {"Left at the fixed column", VK_LEFT, {1, 2}, {}},
        {"Up at the fixed row", VK_UP, {2, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe g;
        g.SetColCount(7);
        g.SetRowCount(7);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        plain(g, 600, 300);
        g.MergeCells(c.base.X, c.base.Y, 3, 3);
        g.FocusCell(c.base.X, c.base.Y, true);
        std::vector<TGridCoord> asked;
        g.OnSelectCell = [&](QObject*, int col, int row, bool& can) {
            asked.push_back({col, row});
            can = false;
        };
        g.Key(c.key);
        EXPECT_EQ(g.Col(), c.base.X);
        EXPECT_EQ(g.Row(), c.base.Y);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(BaseGrid, HiddenLastRow) {
    Probe g;
    g.SetColCount(3);
    g.SetRowCount(6);
    g.SetDefaultRowHeight(20);
    plain(g, 300, 20 * 6 + 5);
    g.SetHideLastRow(true);
    g.SetCells(0, 4, QStringLiteral("a"));
    EXPECT_EQ(g.hiddenLastRowChanges, 0);
    g.SetCells(1, 5, QStringLiteral("sum"));
    EXPECT_EQ(g.hiddenLastRowChanges, 1);
    ASSERT_EQ(g.VisibleRowCount() + g.TopRow() - g.FixedRows(), g.RowCount() - 1);
    g.SetRow(2);
    g.Key(VK_NEXT);
    EXPECT_EQ(g.Row(), 4);
}

namespace {
QImage grabGrid(TBaseGrid& g) {
    g.viewport()->repaint();
    return g.viewport()->grab().toImage();
}
TColor px(const QImage& img, int x, int y) { return FromQRgb(img.pixel(x, y)); }
}  // namespace

TEST(BaseGrid, MergedBlockPaintsOnce) {
    Probe g;
    g.SetColCount(8);
    g.SetRowCount(8);
    g.SetDefaultColWidth(40);
    g.SetDefaultRowHeight(20);
    g.SetColor(RGB(255, 255, 255));
    plain(g, 320, 160);
    g.MergeCells(2, 2, 3, 2);  // x 80..200, y 40..80
    const int before = g.PaintID();
    const QImage img = grabGrid(g);
    EXPECT_GT(g.PaintID(), before);
    const TColor line = ColorToRGB(g.GridLineColor());
    // Inner boundaries of the block carry no line; the block's own right and bottom lines do.
    EXPECT_NE(px(img, 119, 50), line);
    EXPECT_NE(px(img, 159, 50), line);
    EXPECT_NE(px(img, 100, 59), line);
    EXPECT_EQ(px(img, 199, 50), line);
    EXPECT_EQ(px(img, 100, 79), line);
    EXPECT_EQ(px(img, 100, 50), ColorToRGB(RGB(255, 255, 255)));
    // Cells outside it keep their lines.
    EXPECT_EQ(px(img, 239, 110), line);

    // One paint event is one pass, and paints the block's content once, from its base; a cell
    // painted onto another canvas between passes does not mark the block as painted.
    const int id = g.PaintID();
    g.blockContents = 0;
    g.viewport()->repaint();
    EXPECT_EQ(g.PaintID(), id + 1);
    EXPECT_EQ(g.blockContents, 1);
    QImage other(40, 20, QImage::Format_RGB32);
    TCanvas oc(&other);
    g.PaintCell(oc, 2, 2, TRect{0, 0, 40, 20}, {});
    oc.Release();
    // Only a member in the update region: the block is painted through it, once.
    g.blockContents = 0;
    g.viewport()->repaint(QRect(160, 60, 40, 20));
    EXPECT_EQ(g.blockContents, 1);
}

// The display-text handler, asked for each cell's text as it is painted, may free the grid and the
// canvas it paints on: the paint stops there and asks nothing more.
TEST(BaseGrid, ADisplayTextHandlerThatFreesTheGridEndsThePaint) {
    QWidget form;
    form.resize(320, 160);
    auto* g = new TBaseGrid(&form);
    g->setGeometry(0, 0, 300, 140);
    g->SetColCount(4);
    g->SetRowCount(4);
    g->SetNormalRowCount(4);  // the display hook reaches these rows
    fill(*g);
    form.show();
    QCoreApplication::processEvents();
    QPointer<TBaseGrid> keep(g);
    int calls = 0;
    g->OnGetDisplText = [&](QObject*, int, int, QString&) {
        if (calls++ == 0) delete keep.data();
    };
    g->viewport()->repaint();
    EXPECT_TRUE(keep.isNull());
    EXPECT_EQ(calls, 1) << "the paint asked again after the grid went";
}

TEST(BaseGrid, SelectionStylesAndCanvasMode) {
    Probe g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.SetColor(RGB(255, 255, 255));
    g.SetSelectionStyle(ssWin7);
    auto paintSelected = [&] {
        QImage img(60, 30, QImage::Format_RGB32);
        img.fill(Qt::black);
        TCanvas c(&img);
        g.PaintCellExt(c, 1, 1, TRect{0, 0, 60, 30}, plat::TGridDrawState{plat::gdSelected});
        c.Release();
        return img;
    };
    ASSERT_FALSE(g.Focused());
    // Unfocused: the grey table; the border of the unfocused style is drawn around the cell.
    const QImage unfocused = paintSelected();
    EXPECT_EQ(px(unfocused, 30, 0), 0xD9D9D9u);
    TGridOptions o = g.Options();
    g.SetOptions(o.include(goDrawFocusSelected));
    const QImage focused = paintSelected();
    EXPECT_EQ(px(focused, 30, 0), 0xCEA27Du);

    // Canvas mode paints a selected cell of the default style in the active-row colours.
    g.SetSelectionStyle(ssDefault);
    g.SetActiveRowColor(RGB(10, 200, 30));
    const QImage active = paintSelected();
    EXPECT_EQ(px(active, 30, 10), ColorToRGB(RGB(10, 200, 30)));
}

TEST(BaseGrid, BlockUnderFixedColumnsStaysOut) {
    Probe g;
    g.SetColCount(10);
    g.SetRowCount(6);
    g.SetDefaultColWidth(40);
    g.SetDefaultRowHeight(20);
    g.SetFixedColor(RGB(200, 200, 200));
    g.SetColor(RGB(255, 255, 255));
    plain(g, 300, 120);
    g.MergeCells(1, 2, 4, 1);
    g.CellProperties(1, 2)->SetBrushColor(RGB(255, 0, 0));
    g.SetLeftCol(3);  // the block's base is scrolled under the fixed column
    const QImage img = grabGrid(g);
    // The fixed column shows no red; the visible part of the block does.
    for (int x = 0; x < 40; ++x) EXPECT_NE(px(img, x, 50), ColorToRGB(RGB(255, 0, 0))) << x;
    EXPECT_EQ(px(img, 50, 50), ColorToRGB(RGB(255, 0, 0)));
}

// ---- undo and redo ----

TEST(BaseGridUndoRedo, Table) {
    TBaseGrid g;
    g.SetColCount(5);
    g.SetRowCount(5);
    TExGridUndoRedo u;
    g.SetUndoRedo(&u);
    EXPECT_EQ(u.Grid(), &g);
    auto change = [&](int c, int r, const QString& v) {
        u.RegisterChange(c, r, g.Cells(c, r), v);
        g.SetCells(c, r, v);
    };

    // MaxLevel 3 keeps the last three of four.
    u.SetMaxLevel(3);
    for (int i = 1; i <= 4; ++i) change(i, 1, QString::number(i));
    ASSERT_EQ(u.Items().Count(), 3);
    EXPECT_EQ(u.Items().Items(0).Value, "2");
    EXPECT_EQ(u.Level(), 3);
    u.SetMaxLevel(0);
    u.Reset();
    EXPECT_FALSE(u.CanUndo());
    EXPECT_FALSE(u.CanRedo());

    // a, b, two undos, c: the undone tail stays; the next undos undo c, then b again.
    change(1, 2, "a");
    change(2, 2, "b");
    u.Undo();
    u.Undo();
    EXPECT_EQ(g.Cells(1, 2), "");
    EXPECT_EQ(g.Cells(2, 2), "");
    change(3, 2, "c");
    ASSERT_EQ(u.Items().Count(), 3);
    EXPECT_EQ(u.Level(), 3);
    u.Undo();
    EXPECT_EQ(g.Cells(3, 2), "");
    g.SetCells(2, 2, "b");
    u.Undo();
    EXPECT_EQ(g.Cells(2, 2), "");
    EXPECT_EQ(u.Level(), 1);
    u.Reset();

    // A sequence undoes in reverse with one call and redoes in order.
    change(4, 4, "base");
    const int level = u.Level();
    std::vector<QString> log;
    u.OnUndo = [&](QObject*, TBaseGrid*, int c, int r, const QString& cur, const QString& to) {
        log.push_back(QStringLiteral("u%1%2:%3>%4").arg(c).arg(r).arg(cur, to));
    };
    u.OnRedo = [&](QObject*, TBaseGrid*, int c, int r, const QString& cur, const QString& to) {
        log.push_back(QStringLiteral("r%1%2:%3>%4").arg(c).arg(r).arg(cur, to));
    };
    u.StartSequence();
    change(1, 3, "x");
    change(2, 3, "y");
    u.StopSequence();
    u.Undo();
    EXPECT_EQ(u.Level(), level);
    EXPECT_EQ(g.Cells(1, 3), "");
    EXPECT_EQ(g.Cells(2, 3), "");
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 3);
    u.Redo();
    EXPECT_EQ(u.Level(), u.Items().Count());
    EXPECT_EQ(g.Cells(1, 3), "x");
    EXPECT_EQ(g.Cells(2, 3), "y");
    EXPECT_EQ(log, (std::vector<QString>{"u23:y>", "u13:x>", "r13:>x", "r23:>y"}));

    // An empty sequence: one call each, no cell touched.
    log.clear();
    u.StartSequence();
    u.StopSequence();
    const int full = u.Level();
    u.Undo();
    EXPECT_EQ(u.Level(), full - 2);
    u.Redo();
    EXPECT_EQ(u.Level(), full);
    EXPECT_TRUE(log.empty());

    // No grid linked: nothing changes, Level included.
    TExGridUndoRedo lone;
    lone.RegisterChange(1, 1, "", "z");
    lone.Undo();
    EXPECT_EQ(lone.Level(), 1);
    lone.Redo();
    EXPECT_EQ(lone.Level(), 1);
}

TEST(BaseGridUndoRedo, EachForgetsTheOther) {
    auto g = std::make_unique<TBaseGrid>();
    {
        TExGridUndoRedo u;
        g->SetUndoRedo(&u);
    }
    EXPECT_EQ(g->UndoRedo(), nullptr);
    TExGridUndoRedo u;
    g->SetUndoRedo(&u);
    u.RegisterChange(1, 1, "", "a");
    g.reset();
    EXPECT_EQ(u.Grid(), nullptr);
    u.Undo();
    EXPECT_EQ(u.Level(), 1);
}

namespace {
struct Graphic : QObject, TOwnedCellGraphic {
    int* deaths;
    explicit Graphic(int* d) : deaths(d) {}
    ~Graphic() override { ++*deaths; }
};
}  // namespace

TEST(BaseGrid, GraphicsAndObjectsOnTheirCells) {
    int deaths = 0;
    QObject foreign;
    {
        TBaseGrid g;
        g.SetColCount(4);
        g.SetRowCount(4);
        // Owned cell graphics die with their properties, once; other graphics are the caller's.
        g.SetGraphicObjects(1, 1, new Graphic(&deaths));
        g.SetGraphicObjects(2, 1, &foreign);
        g.SetGraphicObjects(3, 3, new Graphic(&deaths));
        g.FreeCellProperties(1, 1);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(g.GraphicObjects(1, 1), nullptr);
        g.FreeCellPropertiesRect(0, 0, 3, 2);
        EXPECT_EQ(g.GraphicObjects(2, 1), nullptr);
        EXPECT_EQ(deaths, 1);
        // Handed out, the properties keep their graphic until the caller frees them.
        std::unique_ptr<TCellProperties> taken = g.SetGridObject(3, 3, nullptr);
        EXPECT_EQ(deaths, 1);
        taken.reset();
        EXPECT_EQ(deaths, 2);
        g.SetGraphicObjects(0, 3, new Graphic(&deaths));
    }
    EXPECT_EQ(deaths, 3);  // freed with the grid

    // The wide display hook sees the decoded text; the cell reads its encoded wide form.
    TBaseGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetCells(1, 1, QStringLiteral("abc"));
    g.SetNormalRowCount(3);
    g.OnGetDisplWideText = [](QObject*, int c, int r, QString& v) { v += QStringLiteral("@%1%2").arg(c).arg(r); };
    EXPECT_EQ(g.Cells(1, 1), EncodeWideText(QStringLiteral("abc@11")));
    EXPECT_EQ(DecodeWideText(g.Cells(1, 1)), "abc@11");
    // A merged member reads its base through the hook with the base's coordinates.
    g.MergeCells(1, 1, 2, 1);
    EXPECT_EQ(DecodeWideText(g.Cells(2, 1)), "abc@11");
}

// The undo and redo events are the program's code: they may clear the history, record a change,
// destroy the grid or free the undo component itself (a plain delete) while a change or a sequence
// is being undone or redone; so may the grid's OnSelectCell, which the undo's move to the cell runs.
TEST(BaseGridUndoRedo, HandlersThatChangeTheHistoryOrTheGrid) {
    enum class Act { Reset, Register, DestroyGrid, FreeUndo };
    struct Case {
        const char* name;
        Act act;
        bool sequence;
        bool redo;
        // Where the act runs instead of the undo or redo event (which is set all the same): the
        // grid's OnSelectCell, or its display-text handler, asked for the cell's present text.
        enum { InEvent, InSelectCell, InDisplText } where = InEvent;
    };
    const Case cases[] = {
        {"reset during a single undo", Act::Reset, false, false},
        {"reset during a sequence undo", Act::Reset, true, false},
        {"reset during a sequence redo", Act::Reset, true, true},
        {"a change recorded during a sequence undo", Act::Register, true, false},
        {"a change recorded during a sequence redo", Act::Register, true, true},
        {"grid destroyed during a sequence undo", Act::DestroyGrid, true, false},
        {"grid destroyed during a single redo", Act::DestroyGrid, false, true},
        {"undo freed by OnUndo, single", Act::FreeUndo, false, false},
        {"undo freed by OnUndo, sequence", Act::FreeUndo, true, false},
        {"undo freed by OnRedo, single", Act::FreeUndo, false, true},
        {"undo freed by OnRedo, sequence", Act::FreeUndo, true, true},
        {"undo freed by OnSelectCell during a single undo", Act::FreeUndo, false, false, Case::InSelectCell},
        {"undo freed by OnSelectCell during a sequence undo", Act::FreeUndo, true, false, Case::InSelectCell},
        {"undo freed by OnSelectCell during a sequence redo", Act::FreeUndo, true, true, Case::InSelectCell},
        {"undo freed by OnGetDisplText during a single undo", Act::FreeUndo, false, false, Case::InDisplText},
        {"undo freed by OnGetDisplText during a sequence redo", Act::FreeUndo, true, true, Case::InDisplText},
        {"grid destroyed by OnGetDisplText during a single undo", Act::DestroyGrid, false, false, Case::InDisplText},
        {"grid destroyed by OnGetDisplText during a sequence undo", Act::DestroyGrid, true, false,
         Case::InDisplText},
        {"history reset by OnGetDisplText during a sequence redo", Act::Reset, true, true, Case::InDisplText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_unique<TBaseGrid>();
        g->SetColCount(4);
        g->SetRowCount(4);
        g->SetNormalRowCount(4);  // the display hook reaches these rows
        QPointer<TExGridUndoRedo> u = new TExGridUndoRedo;
        g->SetUndoRedo(u);
        if (c.sequence) u->StartSequence();
        for (int i = 1; i <= 3; ++i) {
            u->RegisterChange(i, 1, QString(), QString::number(i));
            g->SetCells(i, 1, QString::number(i));
        }
        if (c.sequence) u->StopSequence();
        if (c.redo) {
            u->Undo();
            ASSERT_EQ(u->Level(), c.sequence ? 0 : 2);
        }
        int events = 0, told = 0;
        auto act = [&] {
            if (++events != 1) return;
            switch (c.act) {
            case Act::Reset: u->Reset(); break;
            case Act::Register: u->RegisterChange(0, 0, QString(), QStringLiteral("new")); break;
            case Act::DestroyGrid: g.reset(); break;
            case Act::FreeUndo: delete u.data(); break;
            }
        };
        (c.redo ? u->OnRedo : u->OnUndo) = [&](QObject*, TBaseGrid*, int, int, const QString&, const QString&) {
            ++told;
            if (c.where == Case::InEvent) act();
        };
        if (c.where == Case::InSelectCell) g->OnSelectCell = [&](QObject*, int, int, bool&) { act(); };
        if (c.where == Case::InDisplText) g->OnGetDisplText = [&](QObject*, int, int, QString&) { act(); };
        c.redo ? u->Redo() : u->Undo();
        // The walk stops where the handler changed the history or took the grid or the undo away.
        EXPECT_EQ(events, 1);
        // Asked for the present text before the event, a handler that took the grid or the undo
        // away leaves the event untold.
        if (c.where == Case::InDisplText && c.act != Act::Reset) EXPECT_EQ(told, 0);
        if (c.act == Act::FreeUndo) {
            EXPECT_TRUE(u.isNull());
            if (g) EXPECT_EQ(g->UndoRedo(), nullptr);
            continue;
        }
        EXPECT_GE(u->Level(), 0);
        EXPECT_LE(u->Level(), u->Items().Count());
        // What stands afterwards is the handler's history, and it can be walked again.
        u->OnUndo = nullptr;
        u->OnRedo = nullptr;
        u->Undo();
        u->Redo();
        EXPECT_GE(u->Level(), 0);
        EXPECT_LE(u->Level(), u->Items().Count());
        delete u.data();
    }
}
// Fewer rows or columns cut a block short: its rectangle ends with the grid, not at the top left.
TEST(BaseGrid, BlockCutByFewerRowsOrColumns) {
    TBaseGrid g;
    g.SetColCount(10);
    g.SetRowCount(10);
    g.SetDefaultColWidth(50);
    g.SetDefaultRowHeight(20);
    plain(g, 500, 200);
    g.MergeCells(2, 3, 3, 4);  // columns 2..4, rows 3..6
    g.SetRowCount(5);
    g.SetColCount(4);
    EXPECT_EQ(g.CellRect(2, 3), (TRect{100, 60, 200, 100}));
    EXPECT_EQ(g.CellRect(3, 4), (TRect{100, 60, 200, 100}));
    EXPECT_EQ(g.CellSize(2, 3), QSize(100, 40));
    EXPECT_EQ(g.FullCell(3, 4), (TGridRect{2, 3, 3, 4}));
    EXPECT_EQ(g.CellExt(2, 3), (TGridCoord{1, 1}));
    EXPECT_EQ(g.CellSpan(3, 4), (TGridCoord{1, 1}));
    // Cut down to its base alone, the block is a plain cell.
    g.SetRowCount(4);
    g.SetColCount(3);
    EXPECT_FALSE(g.IsMergedCell(2, 3));
    EXPECT_EQ(g.CellRect(2, 3), (TRect{100, 60, 150, 80}));
}

// Clearing the data of some cells never reaches the text of a block's base elsewhere: a member's
// own text goes, the base keeps its text.
TEST(BaseGrid, ClearingMembersLeavesTheBaseText) {
    struct Case {
        const char* name;
        std::function<void(TBaseGrid&)> clear;
        std::vector<TGridCoord> emptied;
    };
    const std::vector<Case> cases{
        {"column", [](TBaseGrid& g) { g.ClearColumnData(2); }, {{2, 1}, {2, 2}, {2, 0}, {2, 3}}},
        {"row", [](TBaseGrid& g) { g.ClearRowData(2); }, {{1, 2}, {2, 2}, {0, 2}, {3, 2}}},
        {"cell", [](TBaseGrid& g) { g.ClearCellData(2, 2); }, {{2, 2}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TBaseGrid g;
        g.SetColCount(4);
        g.SetRowCount(4);
        fill(g);
        g.MergeCells(1, 1, 2, 2);  // columns 1..2, rows 1..2
        k.clear(g);
        EXPECT_EQ(g.GridCells(1, 1), "1:1");
        for (const TGridCoord& e : k.emptied) EXPECT_EQ(g.GridCells(e.X, e.Y), "") << e.X << ":" << e.Y;
        EXPECT_EQ(g.GridCells(3, 3), "3:3");
    }
}

// A base cell whose spans (from a damaged file) reach far past the grid: splitting it, or merging
// over it, walks the cells the grid has, not the ones the spans name.
TEST(BaseGrid, SpansPastTheGridSplitInGridSteps) {
    TBaseGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    fill(g);
    auto farBase = [&g] {
        g.MergeCells(1, 1, 2, 2);
        g.GridObjects(1, 1)->SetCellSpanX(1000000);
        g.GridObjects(1, 1)->SetCellSpanY(1000000);
    };
    farBase();
    EXPECT_EQ(g.FullCell(2, 2), (TGridRect{1, 1, 3, 3}));
    g.SplitCells(2, 2);
    EXPECT_FALSE(g.IsMergedCell(1, 1));
    EXPECT_EQ(g.Cells(2, 2), "2:2");
    EXPECT_EQ(g.MergeCount(), 0);

    farBase();
    g.MergeCells(2, 2, 2, 2);
    EXPECT_EQ(g.FullCell(3, 3), (TGridRect{2, 2, 3, 3}));
    EXPECT_FALSE(g.IsMergedCell(1, 1));
    EXPECT_EQ(g.MergeCount(), 1);
}

// Freeing rectangles of properties, narrow (row by row, as a cut frees) and wide, against a plain
// set of the cells that hold properties.
TEST(BaseGrid, FreeingRectsMatchesAModel) {
    std::mt19937 rng(132);
    for (int round = 0; round < 20; ++round) {
        TBaseGrid g;
        g.SetColCount(6);
        g.SetRowCount(40);
        std::set<std::pair<int, int>> model;
        for (int step = 0; step < 60; ++step) {
            if (rng() % 2) {
                const int c = int(rng() % 6), r = int(rng() % 40);
                g.SetObjects(c, r, 1);
                model.insert({c, r});
                continue;
            }
            const int c1 = int(rng() % 8) - 1, r1 = int(rng() % 44) - 2;
            const int c2 = c1 + int(rng() % 4) - 1, r2 = r1 + int(rng() % (rng() % 2 ? 2 : 40));
            g.FreeCellPropertiesRect(c1, r1, c2, r2);
            std::erase_if(model, [&](const auto& k) {
                return k.first >= c1 && k.first <= c2 && k.second >= r1 && k.second <= r2;
            });
            std::set<std::pair<int, int>> held;
            for (int r = 0; r < 40; ++r)
                for (int c = 0; c < 6; ++c)
                    if (g.GridObjects(c, r)) held.insert({c, r});
            ASSERT_EQ(held, model) << "round " << round << " step " << step << ": " << c1 << "," << r1 << " .. "
                                   << c2 << "," << r2;
        }
    }
}

// Rows far above the visible ones, tall enough that their offset passes 32 bits, stay above.
TEST(BaseGrid, FarCellsStayOffTheScreen) {
    TBaseGrid g;
    g.SetColCount(3);
    g.SetRowCount(200000);
    g.SetDefaultRowHeight(20000);
    plain(g, 300, 200);
    g.SetTopRow(199990);
    ASSERT_EQ(g.TopRow(), 199990);
    EXPECT_LE(g.ComputeCellRect(1, 5).Bottom, 0);
    g.MergeCells(1, 5, 1, 2);
    const TRect block = g.CellRect(1, 6);
    EXPECT_LE(block.Bottom, 0);
    // Far below, the same the other way.
    g.SetTopRow(1);
    EXPECT_GE(g.ComputeCellRect(1, 199000).Top, g.ClientHeight());
}
