// A column or row dragged to a new place asks the program whether it may move and where: a handler
// that closes the window holding the grid ends the drag there, touching nothing of the freed grid.
// Each road runs in a process of its own, so a sanitizer report is that road's.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/DeathTestStyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

struct Road {
    const char* name;
    plat::TGridOption option;
    bool rows;
    // Sets the handler that closes the window on its first call; `calls` counts the calls.
    std::function<void(TExStringGrid&, QPointer<QWidget>, int& calls)> arm;
};

void dragWhileAHandlerClosesTheWindow(const Road& road) {
    QPointer<QWidget> form = new QWidget;
    auto* g = new TExStringGrid;
    g->setParent(form);
    form->resize(640, 360);
    g->setGeometry(0, 0, 620, 340);
    g->SetColCount(8);
    g->SetRowCount(10);
    plat::TGridOptions opts = g->Options();
    opts.include(road.option);
    g->SetOptions(opts);
    form->show();
    if (!testing_support::waitForWindowExposed(form)) std::_Exit(4);
    int calls = 0;
    road.arm(*g, form, calls);
    const QPoint from = road.rows ? g->CellRect(0, 2).toQRect().center() : g->CellRect(2, 0).toQRect().center();
    const QPoint to = road.rows ? g->CellRect(0, 6).toQRect().center() : g->CellRect(5, 0).toQRect().center();
    QPointer<QWidget> cells = g->viewport();
    QTest::mousePress(cells, Qt::LeftButton, {}, from);
    for (const QPoint at : {from + QPoint(road.rows ? 0 : 10, road.rows ? 10 : 0), to}) {
        if (!cells) break;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), cells->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &move);
    }
    if (cells) QTest::mouseRelease(cells, Qt::LeftButton, {}, to);
    std::_Exit(calls == 1 && form.isNull() ? 0 : 3);
}

const Road kRoads[] = {
    {"a column's move asked for", plat::goColMoving, false,
     [](TExStringGrid& g, QPointer<QWidget> form, int& calls) {
         g.OnColumnMove = [form, &calls](QObject*, int, bool&) {
             if (calls++ == 0) delete form.data();
         };
     }},
    {"a column's new place asked for", plat::goColMoving, false,
     [](TExStringGrid& g, QPointer<QWidget> form, int& calls) {
         g.OnColumnMoving = [form, &calls](QObject*, int, bool&) {
             if (calls++ == 0) delete form.data();
         };
     }},
    {"a row's move asked for", plat::goRowMoving, true,
     [](TExStringGrid& g, QPointer<QWidget> form, int& calls) {
         g.OnRowMove = [form, &calls](QObject*, int, bool&) {
             if (calls++ == 0) delete form.data();
         };
     }},
};

TEST(ExGridMoveFreed, AHandlerThatClosesTheWindowEndsTheDrag) {
    testing_support::forkDeathTestsWhenAlone();
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        EXPECT_EXIT(dragWhileAHandlerClosesTheWindow(road), testing::ExitedWithCode(0), "");
    }
}

}  // namespace
