// The mouse leaving the tree: a hot-change handler that frees the tree ends the leave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "tests/support/PointerEventRoads.h"
#include "tests/support/SendPointer.h"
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
    // The leave's steps are told once Qt's step is over.
    testing_support::sendLeave(tree.data());
    EXPECT_TRUE(tree.isNull());
    EXPECT_EQ(heard, 1);
}


// The mouse comes onto the tree's rows from the window around it: Qt tells the tree, then the
// viewport under the pointer. An enter handler that frees the tree (and its viewport with it) is
// heard once that delivery is over, so Qt's delivery meets no freed viewport.
TEST(MouseLeaveFreesTree, AnEnterHandlerMayFreeTheTreeWhenTheMouseComesOntoItsRows) {
    QWidget window;
    window.resize(300, 200);
    QPointer<TLazyStringTree> tree = new TLazyStringTree(&window);
    tree->SetRootNodeCount(5);
    tree->setGeometry(100, 20, 180, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(&window, QPoint(20, 20));
    int heard = 0;
    tree->OnMouseEnter = [&](TBaseLazyTree*) {
        ++heard;
        delete tree.data();
    };
    const QPoint overRows = tree->viewport()->mapTo(&window, QPoint(10, 10));
    QTest::mouseMove(&window, overRows);
    QApplication::processEvents();
    EXPECT_TRUE(tree.isNull());
    EXPECT_EQ(heard, 1);
}

// A shown hot-tracking tree of rows of their own heights, the pointer over its first row (hot), whose
// next rectangle measures it again.
QPointer<TLazyStringTree> hotOverFirstRow() {
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    tree->SetRootNodeCount(5);
    tree->TreeOptions().SetPaintOptions(tree->TreeOptions().PaintOptions() + TLTPaintOption::toHotTrack);
    tree->TreeOptions().SetMiscOptions(tree->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
    tree->resize(200, 150);
    tree->show();
    QApplication::processEvents();
    const plat::TRect row = tree->GetDisplayRect(tree->GetFirst(), NoColumn, true);
    SendMouse(*tree->viewport(), QEvent::MouseMove, QPoint(row.Left + 3, row.Top + 3), Qt::NoButton);
    EXPECT_EQ(tree->HotNode(), tree->GetFirst());
    (void)tree->InvalidateNode(tree->GetFirst());
    return tree;
}

// The leave repaints the hot row it leaves; with variable heights the row's rectangle measures it,
// and the measure handler may free the tree: the leave went on to read the mouse-leave handler
// from the freed tree.
TEST(MouseLeaveFreesTree, AMeasureHandlerMayFreeTheTreeAsTheRowLeftIsRepainted) {
    QPointer<TLazyStringTree> tree = hotOverFirstRow();
    PLazyNode first = tree->GetFirst();
    int measured = 0, left = 0;
    tree->OnMeasureItem = [&](TLazyTreeCore*, plat::TCanvas*, PLazyNode n, int&) {
        if (n == first && !measured++) delete tree.data();
    };
    tree->OnMouseLeave = [&](TBaseLazyTree*) { ++left; };
    // The leave's steps are told once Qt's step is over.
    testing_support::sendLeave(tree.data());
    EXPECT_TRUE(tree.isNull());
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(left, 0);
}

// The pointer moves on to the next row: the hot row it leaves is repainted, its rectangle measures
// it, and the measure handler frees the tree. The move ends there: no new hot row is kept.
TEST(MouseLeaveFreesTree, AMeasureHandlerMayFreeTheTreeAsTheHotRowMovesOn) {
    QPointer<TLazyStringTree> tree = hotOverFirstRow();
    PLazyNode first = tree->GetFirst();
    // Where the second row stands, read before the first row's measure is armed.
    const plat::TRect next = tree->GetDisplayRect(tree->GetNext(first), NoColumn, true);
    (void)tree->InvalidateNode(first);
    int measured = 0;
    tree->OnMeasureItem = [&](TLazyTreeCore*, plat::TCanvas*, PLazyNode n, int&) {
        if (n == first && !measured++) delete tree.data();
    };
    SendMouse(*tree->viewport(), QEvent::MouseMove, QPoint(next.Left + 3, next.Top + 3), Qt::NoButton);
    EXPECT_TRUE(tree.isNull());
    EXPECT_EQ(measured, 1);
}

// Qt sends the enter and leave down a list of widgets it does not look at again and goes on with
// them after (the move goes on to the widget entered, the hide goes on hiding): on a real mouse move
// onto the rows and off them, and on the tree hidden under the pointer, nothing calls out inside the
// enter and leave of the tree or its viewport; the hot row's change and the mouse handlers are still
// heard once Qt is done.
TEST(MouseLeaveFreesTree, TheEnterAndLeaveEventsCallNothingOut) {
    // The tests before moved a pointer of their own (QTest's): the real one moves off every window.
    for (const QPoint at : {QPoint(-50, -50), QPoint(-100, -100)}) {
        QCursor::setPos(at);
        QApplication::processEvents();
    }
    int heard = 0;
    testing_support::expectEnterAndLeaveCallNothingOut(
        [&](QWidget* window) -> std::vector<QWidget*> {
            auto* tree = new TLazyStringTree(window);
            tree->SetRootNodeCount(5);
            tree->TreeOptions().SetPaintOptions(tree->TreeOptions().PaintOptions() + TLTPaintOption::toHotTrack);
            tree->setGeometry(100, 20, 180, 160);
            tree->OnMouseEnter = [&](TBaseLazyTree*) { ++heard; };
            tree->OnMouseLeave = [&](TBaseLazyTree*) { ++heard; };
            tree->OnHotChange = [&](TBaseLazyTree*, PLazyNode, PLazyNode) { ++heard; };
            return {tree, tree->viewport()};
        },
        QPoint(20, 8), [&] { return heard; });
}
