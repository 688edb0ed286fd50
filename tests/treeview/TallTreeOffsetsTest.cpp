// Trees taller than 2^31 pixels: the paint and the hit test take the vertical offset in 64 bits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <vector>

#include "treeview/LazyTrees.h"

// A tree taller than 2^31 pixels scrolled to its end: the window paints the rows it shows (the
// last one); a scroll offset taken as a 32-bit number would wrap round and paint rows from far up.
TEST(TallTreeOffsets, ATreeScrolledPastTwoGigapixelsPaintsTheRowsItShows) {
    constexpr uint32_t kTall = 65535;
    for (uint32_t rows : {50u, 40000u, 70000u}) {  // about 2.6 and 4.6 gigapixels
        SCOPED_TRACE(rows);
        struct Tree : TLazyStringTree {
            using TBaseLazyTree::PaintClientRect;
        } tree;
        tree.SetDefaultNodeHeight(kTall);
        tree.SetRootNodeCount(rows);
        tree.show();
        tree.resize(200, 300);
        QApplication::processEvents();
        tree.SetOffsetY(int64_t(tree.viewport()->height()) - tree.RangeY());
        QApplication::processEvents();
        PLazyNode last = tree.GetLastVisible();
        ASSERT_EQ(tree.GetNodeAt(5, 5), last);
        std::vector<uint32_t> painted;
        tree.OnBeforeItemPaint = [&](TBaseLazyTree*, plat::TCanvas*, PLazyNode node, const plat::TRect&, bool&) {
            painted.push_back(node->Index);
        };
        // What the window paints of its client area.
        QImage picture(tree.viewport()->size(), QImage::Format_RGB32);
        plat::TCanvas canvas(&picture);
        tree.PaintClientRect(canvas, tree.viewport()->rect(), QPoint(0, 0),
                             {TLTInternalPaintOption::poBackground, TLTInternalPaintOption::poDrawSelection});
        canvas.Release();
        EXPECT_FALSE(painted.empty());
        for (uint32_t index : painted) EXPECT_EQ(index, last->Index) << "painted a row far from the one shown";
    }
}

// The same tree: a click at the top of the window hits the row shown there (the last); a row
// position taken as a 32-bit number would hit nothing, or a row from far up the tree, which the
// click would then focus and select.
TEST(TallTreeOffsets, AClickInATreeScrolledPastTwoGigapixelsHitsTheRowShown) {
    constexpr uint32_t kTall = 65535;
    for (uint32_t rows : {50u, 40000u, 70000u}) {
        SCOPED_TRACE(rows);
        TLazyStringTree tree;
        tree.SetDefaultNodeHeight(kTall);
        tree.SetRootNodeCount(rows);
        tree.show();
        tree.resize(200, 300);
        QApplication::processEvents();
        tree.SetOffsetY(int64_t(tree.viewport()->height()) - tree.RangeY());
        QApplication::processEvents();
        PLazyNode last = tree.GetLastVisible();
        THitInfo hit;
        ASSERT_TRUE(tree.GetHitTestInfoAt(5, 5, true, hit));
        EXPECT_EQ(hit.HitNode, last) << "hit row " << (hit.HitNode ? int64_t(hit.HitNode->Index) : -1);
        // A real click there.
        const QPoint at(40, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &release);
        EXPECT_EQ(tree.FocusedNode(), last) << "focused row "
                                            << (tree.FocusedNode() ? int64_t(tree.FocusedNode()->Index) : -1);
    }
}


namespace {

// A tree of rows 65535 pixels high, shown 200 x 300 and scrolled to its end.
struct TallTree : TLazyStringTree {
    explicit TallTree(uint32_t rows) {
        SetDefaultNodeHeight(65535);
        SetRootNodeCount(rows);
        show();
        resize(200, 300);
        QApplication::processEvents();
        SetOffsetY(int64_t(viewport()->height()) - RangeY());
        QApplication::processEvents();
    }
};

}  // namespace

// A rubber band drawn in the row shown at the end of a tree taller than 2^31 pixels selects that
// row: a band whose rows were counted in 32 bits started far up the tree, or nowhere, and selected
// another row or none.
TEST(TallTreeOffsets, ARubberBandAtTheEndOfATallTreeSelectsTheRowItIsDrawnOver) {
    for (uint32_t rows : {50u, 40000u, 70000u}) {
        SCOPED_TRACE(rows);
        TallTree tree(rows);
        tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
        PLazyNode last = tree.GetLastVisible();
        ASSERT_EQ(tree.GetNodeAt(5, 5), last);
        QWidget* area = tree.viewport();
        const QPoint from(190, 50), to(5, 250);
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        ASSERT_TRUE(tree.TreeStates().Contains(TLazyTreeState::tsDrawSelecting));
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_TRUE(tree.Selected(last));
        EXPECT_EQ(tree.SelectedCount(), 1u);
    }
}

// The background picture, tiled or static, is placed by the tree position of what is painted: at
// the end of a tree taller than 2^31 pixels a position cut to 32 bits put the tiles out of step and
// brought the static picture, which belongs at the top of the tree, down to the end.
TEST(TallTreeOffsets, TheBackgroundAtTheEndOfATallTreeStandsWhereItsTreePositionPutsIt) {
    // Seven stripes one pixel high: 2^32 is no multiple of 7, so a wrapped position shows.
    const QColor stripes[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::darkRed};
    QImage picture(256, 7, QImage::Format_RGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 256; ++x) picture.setPixelColor(x, y, stripes[y]);
    struct Case {
        const char* name;
        bool isStatic;
        uint32_t rows;
        int pictureTop;  // the picture's offset down the tree
    } cases[] = {
        {"tiled", false, 40000, 3},
        // The rows end 1 pixel short of 2^32: cut, the area below them starts at -1, and the
        // picture would show from 4 pixels below the rows.
        {"static, below the rows", true, 65537, 3},
        // The last row starts 65536 pixels short of 2^32: cut, the picture would show 50 pixels
        // above the row's end.
        {"static, in the last row", true, 65537, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TallTree tree(c.rows);
        tree.SetBackground(picture);
        tree.SetBackgroundOffsetY(c.pictureTop);
        auto paint = tree.TreeOptions().PaintOptions() + TLTPaintOption::toShowBackground;
        if (c.isStatic) paint += TLTPaintOption::toStaticBackground;
        tree.TreeOptions().SetPaintOptions(paint);
        // The last 100 pixels of the rows and 200 below them.
        const int64_t shift = tree.RangeY() - 100;
        QImage shot(200, 300, QImage::Format_RGB32);
        shot.fill(Qt::white);
        plat::TCanvas canvas(&shot);
        tree.PaintTreeAt(canvas, plat::TRect{0, 0, 200, 300}, shift, QPoint(0, 0),
                         {TLTInternalPaintOption::poBackground});
        canvas.Release();
        const QColor plain = plat::ToQColor(tree.Color());
        int wrong = -1;  // the first line painted otherwise
        for (int y = 0; y < 300 && wrong < 0; ++y)
            if (shot.pixelColor(190, y) != (c.isStatic ? plain : stripes[(shift + y + c.pictureTop) % 7])) wrong = y;
        EXPECT_EQ(wrong, -1) << (wrong < 100 ? "in the row" : "below the rows");
    }
}

// The scroll notice of a jump down or up a tree taller than 2^31 pixels tells the distance moved, its
// sign the direction: a delta cut to 32 bits told a jump of 2^31 down as one up, and one of 2^32 as
// no move at all.
TEST(TallTreeOffsets, TheScrollNoticeOfAJumpPastTwoGigapixelsTellsItsDistance) {
    TLazyStringTree tree;
    tree.SetDefaultNodeHeight(65535);
    tree.SetRootNodeCount(70000);  // about 4.6 gigapixels
    tree.show();
    tree.resize(200, 300);
    QApplication::processEvents();
    std::vector<int64_t> told;
    tree.OnScroll = [&](TBaseLazyTree*, int64_t dx, int64_t dy) {
        EXPECT_EQ(dx, 0);
        told.push_back(dy);
    };
    const int64_t bottom = int64_t(tree.viewport()->height()) - tree.RangeY();
    ASSERT_LT(bottom, -(int64_t(1) << 32) - 1);
    constexpr int64_t k31 = int64_t(1) << 31, k32 = int64_t(1) << 32;
    // Each jump from the top and back.
    for (int64_t to : {-(k31 - 1), -k31, -(k31 + 1), -k32, -(k32 + 1), bottom}) {
        SCOPED_TRACE(to);
        told.clear();
        tree.SetOffsetY(to);
        tree.SetOffsetY(0);
        EXPECT_EQ(told, (std::vector<int64_t>{to, -to}));
    }
}
