// The end of a thumb drag: the tree ends its thumb tracking also when its bar never sees the
// release, and tells of the end only once the bar's own event is over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include "treeview/LazyTrees.h"

namespace {

QRect PartRect(QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.orientation = bar.orientation();
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = bar.sliderPosition();
    opt.sliderValue = bar.value();
    opt.singleStep = bar.singleStep();
    opt.pageStep = bar.pageStep();
    opt.upsideDown = bar.invertedAppearance();
    if (bar.orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, &bar);
}

QRect ThumbRect(QScrollBar& bar) { return PartRect(bar, QStyle::SC_ScrollBarSlider); }

void SendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

// The application reloads its rows while the user holds the vertical thumb: the bar goes away
// under the mouse and never sees the release; the tree must still end the thumb tracking, so that
// its vertical bar follows later scrolls (keys, wheel, code).
TEST(TreeThumbDragEnd, ABarHiddenDuringAThumbDragFollowsLaterScrolls) {
    TLazyStringTree tree;
    tree.SetRootNodeCount(200);
    tree.show();
    tree.resize(200, 150);
    QApplication::processEvents();
    QScrollBar& bar = *tree.verticalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    const QPoint grip = ThumbRect(bar).center();
    SendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, grip + QPoint(0, 20), Qt::LeftButton);
    ASSERT_LT(tree.OffsetY(), 0) << "the drag scrolled";
    // A refresh empties the tree while the thumb is held: nothing to scroll, the bar is hidden.
    tree.Clear();
    QApplication::processEvents();
    ASSERT_FALSE(bar.isVisible());
    // The button comes up over the rows; the hidden bar is not told.
    SendMouse(*tree.viewport(), QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);
    tree.SetRootNodeCount(200);
    QApplication::processEvents();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_FALSE(tree.TreeStates().Contains(TLazyTreeState::tsThumbTracking));
    tree.SetOffsetY(-1000);
    QApplication::processEvents();
    ASSERT_EQ(tree.OffsetY(), -1000);
    EXPECT_EQ(bar.value(), 1000) << "the thumb stays where the old drag left it";
}


// The user lets go of the vertical thumb: the state handler hears the thumb tracking end and frees
// the tree; the release went on to update the freed tree's scroll bars (use after free), and the
// bar's own code goes on after its released signal, so the tree tells of the end once the bar's
// event is over.
TEST(TreeThumbDragEnd, AStateHandlerMayFreeTheTreeWhenTheThumbIsLetGo) {
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    tree->SetRootNodeCount(200);
    tree->resize(200, 150);
    tree->show();
    QApplication::processEvents();
    QScrollBar& bar = *tree->verticalScrollBar();
    const QPoint grip = ThumbRect(bar).center();
    SendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, grip + QPoint(0, 20), Qt::LeftButton);
    ASSERT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsThumbTracking));
    tree->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates leave) {
        if (leave.Contains(TLazyTreeState::tsThumbTracking)) delete tree.data();
    };
    SendMouse(bar, QEvent::MouseButtonRelease, grip + QPoint(0, 20), Qt::NoButton);
    EXPECT_TRUE(tree.isNull());
}

// The user scrolls with the bar (drags the thumb, clicks an arrow or the groove, presses a key on it)
// and the scroll's or the state's handler frees the tree: the bar's own code goes on with the bar
// after telling of the action, so the tree takes the offset, and calls the handlers, once the bar's
// event is over, and nothing of the freed tree or its bars is touched again.
TEST(TreeThumbDragEnd, AScrollHandlerMayFreeTheTreeWhileTheBarIsUsed) {
    enum class Gesture { Drag, Arrow, Groove, Key };
    struct Case {
        const char* name;
        Gesture gesture;
        bool stateHandler;  // else the scroll's handler
    };
    const Case cases[] = {
        {"thumb dragged, OnScroll", Gesture::Drag, false},
        {"thumb dragged, OnStateChange", Gesture::Drag, true},
        {"arrow clicked, OnScroll", Gesture::Arrow, false},
        {"groove clicked, OnScroll", Gesture::Groove, false},
        {"key on the bar, OnScroll", Gesture::Key, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TLazyStringTree> tree = new TLazyStringTree;
        tree->SetRootNodeCount(200);
        tree->resize(200, 150);
        tree->show();
        QApplication::processEvents();
        QPointer<QScrollBar> bar = tree->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        int calls = 0;
        if (c.stateHandler)
            tree->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
                if (enter.Contains(TLazyTreeState::tsThumbTracking) && ++calls == 1) delete tree.data();
            };
        else
            tree->OnScroll = [&](TBaseLazyTree*, int64_t, int64_t) {
                if (++calls == 1) delete tree.data();
            };
        const QPoint grip = ThumbRect(*bar).center();
        switch (c.gesture) {
            case Gesture::Drag:
                SendMouse(*bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
                if (bar) SendMouse(*bar, QEvent::MouseMove, grip + QPoint(0, 20), Qt::LeftButton);
                if (bar) SendMouse(*bar, QEvent::MouseButtonRelease, grip + QPoint(0, 20), Qt::NoButton);
                break;
            case Gesture::Arrow:
            case Gesture::Groove: {
                const QPoint at = c.gesture == Gesture::Arrow
                                      ? PartRect(*bar, QStyle::SC_ScrollBarAddLine).center()
                                      : QPoint(grip.x(), PartRect(*bar, QStyle::SC_ScrollBarAddPage).center().y());
                SendMouse(*bar, QEvent::MouseButtonPress, at, Qt::LeftButton);
                if (bar) SendMouse(*bar, QEvent::MouseButtonRelease, at, Qt::NoButton);
                break;
            }
            case Gesture::Key: {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
                QApplication::sendEvent(bar, &press);
                break;
            }
        }
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(tree.isNull());
        EXPECT_TRUE(bar.isNull());
        delete tree.data();
    }
}
