// A press on the header whose handlers move its borders or hide it begins no drag where nothing
// lies under the mouse any more.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>

#include <functional>
#include <vector>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using enum THeaderState;

namespace {

struct HeaderTree {
    TLazyStringTree tree;
    explicit HeaderTree(int count) {
        tree.show();
        tree.resize(300 + tree.width() - tree.viewport()->width(), 200 + tree.height() - tree.viewport()->height());
        for (int i = 0; i < count; ++i) Columns().Add()->SetWidth(100);
        tree.Header().SetOptions(tree.Header().Options() + hoVisible);
        QApplication::processEvents();
    }
    TLazyTreeColumns& Columns() { return tree.Header().Columns(); }
    QWidget* Bar() { return tree.HeaderBar(); }
    void Mouse(QEvent::Type type, QPoint atBar) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, atBar, Bar()->mapToGlobal(atBar), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(Bar(), &e);
    }
};

}  // namespace

// The border question ends once its handler moved any border; the handler told just after it that a
// border drag begins (OnBeforeColumnWidthTracking) may move them as much. The drag then keeps the
// grabbed column's border under the mouse, or does not begin: a width measured from the left edge
// found before the handler would leave the border, with the column left of it deleted, hidden or
// narrowed, at 130 or 180 after a move to 230.
TEST(LazyTreeHeader, ABorderDragFollowsTheGrabbedColumnAfterTheBeforeTrackingHandler) {
    const struct {
        const char* name;
        std::function<void(TLazyTreeColumns&)> change;
    } cases[] = {
        {"the column left of it deleted", [](TLazyTreeColumns& c) { c.Delete(0); }},
        {"the column left of it hidden", [](TLazyTreeColumns& c) { c[0].SetOptions(c[0].Options() - coVisible); }},
        {"the column left of it narrowed", [](TLazyTreeColumns& c) { c[0].SetWidth(50); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderTree t(3);
        TLazyTreeColumn* grabbed = &t.Columns()[1];
        TLazyTreeColumn* after = &t.Columns()[2];
        bool called = false;
        t.tree.Header().OnBeforeColumnWidthTracking = [&](TLTHeader*, TColumnIndex, Qt::KeyboardModifiers) {
            if (called) return;
            called = true;
            c.change(t.Columns());
        };
        // The border between the second and the third column, dragged 30 pixels to the right.
        t.Mouse(QEvent::MouseButtonPress, QPoint(200, 5));
        t.Mouse(QEvent::MouseMove, QPoint(215, 5));
        t.Mouse(QEvent::MouseMove, QPoint(230, 5));
        t.Mouse(QEvent::MouseButtonRelease, QPoint(230, 5));
        ASSERT_TRUE(called) << "no border drag began";
        EXPECT_EQ(after->Width(), 100) << "the column after the grabbed one was resized";
        int left = 0, right = 0;
        grabbed->GetColumnEdges(left, right);
        EXPECT_TRUE(grabbed->Width() == 100 || right == 230)
            << "the grabbed column is " << grabbed->Width() << " wide, its border at " << right
            << " and the mouse at 230";
    }
}

// A press whose splitter question's handler hid the header begins no drag on it: no border drag
// (the height question's answer is dropped then), and no column drag either, although the press was
// in the header when the question was asked.
TEST(LazyTreeHeader, APressWhoseSplitterHandlerHidTheHeaderDragsNoColumn) {
    const struct {
        const char* name;
        // Where the press is, in the header's own coordinates, from its height.
        std::function<QPoint(int)> at;
        std::function<void(TLTHeader&, std::function<void()>)> arm;
    } cases[] = {
        {"the height question", [](int h) { return QPoint(150, h - 1); },
         [](TLTHeader& hd, std::function<void()> f) {
             hd.OnCanSplitterResizeHeader = [f](TLTHeader*, QPoint, bool&) { f(); };
         }},
        {"a border question", [](int) { return QPoint(100, 5); },
         [](TLTHeader& hd, std::function<void()> f) {
             hd.OnCanSplitterResizeColumn = [f](TLTHeader*, QPoint, TColumnIndex, bool&) { f(); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderTree t(3);
        TLTHeader& header = t.tree.Header();
        header.SetOptions(header.Options() + hoDrag + hoHeightResize);
        for (int i = 0; i < 3; ++i) t.Columns()[i].SetOptions(t.Columns()[i].Options() + coDraggable);
        const int h = header.Height();
        bool hid = false;
        c.arm(header, [&] {
            if (hid) return;
            hid = true;
            header.SetOptions(header.Options() - hoVisible);
        });
        const QPoint p = c.at(h) - QPoint(0, h);
        header.HandleMouseDown(p, t.tree.viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoModifier);
        ASSERT_TRUE(hid) << "the handler was not asked";
        const QPoint moved = p + QPoint(40, 0);
        header.HandleMouseMove(moved, t.tree.viewport()->mapToGlobal(moved), Qt::NoModifier);
        EXPECT_FALSE(header.States().Contains(hsDragPending)) << "a column press waits on the hidden header";
        EXPECT_FALSE(header.States().Contains(hsDragging)) << "a column of the hidden header is dragged";
        header.CancelTracking();
    }
}

