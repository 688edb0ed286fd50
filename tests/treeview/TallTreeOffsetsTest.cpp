// Trees taller than 2^31 pixels: the paint and the hit test take the vertical offset in 64 bits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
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

