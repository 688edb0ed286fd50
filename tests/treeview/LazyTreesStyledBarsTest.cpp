// The tree's scroll bars as the user drags them: the thumb pulled past the end of its track, and the
// horizontal bar of a right-to-left tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include "treeview/LazyTrees.h"

namespace {

// What the user sees of a bar: where its thumb is drawn.
QRect ThumbRect(QScrollBar& bar) {
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = bar.orientation();
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = bar.sliderPosition();
    opt.sliderValue = bar.value();
    opt.singleStep = bar.singleStep();
    opt.pageStep = bar.pageStep();
    opt.upsideDown = bar.invertedAppearance();
    if (bar.orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar);
}

// The user holds the thumb and pulls it to `position` (the bar stops it at its ends), then lets go.
void DragThumb(QScrollBar& bar, int position) {
    bar.setSliderDown(true);
    bar.setSliderPosition(position);
    bar.setSliderDown(false);
}

}  // namespace

// Pulled past the end of its track, the thumb stops where the last page is shown: the last row's
// bottom at the window's bottom, also on a tree taller than the bar's own numbers hold.
TEST(TreeStyledBars, ThumbPulledPastTheEndShowsTheLastPageExactly) {
    struct Case {
        const char* name;
        uint32_t rows, height;
    };
    const Case cases[] = {
        {"short tree", 200, 18},
        {"tree taller than a billion pixels", 20001, 60001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyStringTree tree;
        tree.SetDefaultNodeHeight(c.height);
        tree.SetRootNodeCount(c.rows);
        tree.show();
        tree.resize(200 + tree.width() - tree.viewport()->width(), 100 + tree.height() - tree.viewport()->height());
        QApplication::processEvents();
        const int client = tree.viewport()->height();
        const int64_t range = int64_t(c.rows) * c.height;
        QScrollBar& bar = *tree.verticalScrollBar();
        DragThumb(bar, bar.maximum());
        EXPECT_EQ(tree.OffsetY(), client - range);
        // The last row is the one at the window's bottom.
        EXPECT_EQ(tree.GetNodeAt(5, client - 1), tree.GetLastVisible());
    }
}

// A right-to-left tree starts at the right edge of its rows: the horizontal thumb is drawn at the
// end the rows are shown from, and pulling the thumb to the other end brings that side into view.
TEST(TreeStyledBars, RightToLeftThumbSitsOnTheSideShownAndDragsThatWay) {
    TLazyStringTree tree;
    tree.setLayoutDirection(Qt::RightToLeft);
    tree.Header().Columns().Add()->SetWidth(1000);
    tree.Header().SetOptions(tree.Header().Options() + TLTHeaderOption::hoVisible);
    tree.SetRootNodeCount(3);
    tree.show();
    tree.resize(300, 200);
    QApplication::processEvents();
    QScrollBar& bar = *tree.horizontalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    const int client = tree.viewport()->width();
    ASSERT_EQ(tree.OffsetX(), 0);  // the rows' right edge is shown
    const QRect thumb = ThumbRect(bar);
    EXPECT_GT(thumb.center().x(), bar.width() / 2) << "thumb drawn at " << thumb.left() << ".." << thumb.right();
    // The user pulls the thumb to the far left of the bar: the rows' left edge comes into view.
    const QPoint grip = thumb.center();
    QMouseEvent press(QEvent::MouseButtonPress, grip, bar.mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    const QPoint far(-bar.width(), grip.y());
    QMouseEvent move(QEvent::MouseMove, far, bar.mapToGlobal(far), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, far, bar.mapToGlobal(far), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);
    EXPECT_EQ(tree.OffsetX(), client - tree.RangeX());
    EXPECT_EQ(tree.EffectiveOffsetX(), 0);
}

// With the header shown, the vertical bar runs beside the rows only: it starts below the header,
// follows the header's height, and runs up to the top again once the header is hidden.
TEST(TreeStyledBars, TheVerticalBarStartsBelowTheHeader) {
    TLazyStringTree tree;
    tree.Header().Columns().Add()->SetWidth(150);
    tree.Header().SetOptions(tree.Header().Options() + TLTHeaderOption::hoVisible);
    tree.SetRootNodeCount(100);
    tree.show();
    tree.resize(300, 200);
    QApplication::processEvents();
    QScrollBar& bar = *tree.verticalScrollBar();
    const auto expectBesideTheRows = [&](const char* step) {
        SCOPED_TRACE(step);
        QApplication::processEvents();
        ASSERT_TRUE(bar.isVisible());
        const QRect barRect(bar.mapTo(&tree, QPoint(0, 0)), bar.size());
        const QRect rows(tree.viewport()->mapTo(&tree, QPoint(0, 0)), tree.viewport()->size());
        EXPECT_EQ(barRect.top(), rows.top());
        EXPECT_LE(barRect.bottom(), rows.bottom());
        EXPECT_GE(barRect.bottom(), rows.bottom() - 1);
    };
    expectBesideTheRows("header shown");
    tree.Header().SetHeight(45);
    expectBesideTheRows("header taller");
    tree.resize(260, 240);
    expectBesideTheRows("tree resized");
    tree.Header().SetOptions(tree.Header().Options() - TLTHeaderOption::hoVisible);
    expectBesideTheRows("header hidden");
    tree.Header().SetOptions(tree.Header().Options() + TLTHeaderOption::hoVisible);
    expectBesideTheRows("header shown again");
}
