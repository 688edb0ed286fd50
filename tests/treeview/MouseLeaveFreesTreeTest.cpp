// The mouse leaving the tree: a hot-change handler that frees the tree ends the leave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include "treeview/LazyTrees.h"

namespace {

void SendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

// The mouse leaves the tree: the hot-change handler hears that the hot row is left and frees the
// tree (its window is closed): the leave touches the tree no more (no mouse-leave handler read
// from the freed tree).
TEST(MouseLeaveFreesTree, AHotChangeHandlerMayFreeTheTreeWhenTheMouseLeaves) {
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    tree->SetRootNodeCount(5);
    auto paint = tree->TreeOptions().PaintOptions();
    paint += TLTPaintOption::toHotTrack;
    tree->TreeOptions().SetPaintOptions(paint);
    tree->resize(200, 150);
    tree->show();
    QApplication::processEvents();
    const plat::TRect row = tree->GetDisplayRect(tree->GetFirst(), NoColumn, true);
    const QPoint over(row.Left + 3, row.Top + 3);
    SendMouse(*tree->viewport(), QEvent::MouseMove, over, Qt::NoButton);
    ASSERT_NE(tree->HotNode(), nullptr);
    int heard = 0;
    tree->OnHotChange = [&](TBaseLazyTree*, PLazyNode, PLazyNode to) {
        ++heard;
        if (!to) delete tree.data();
    };
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tree.data(), &leave);
    EXPECT_TRUE(tree.isNull());
    EXPECT_EQ(heard, 1);
}

