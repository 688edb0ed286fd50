// The wheel's and the pan's handlers free the grid with a plain delete: the notch or the pan tick
// ends there and touches nothing of the grid again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One way the grid can be freed from inside its own handler. Each entry of kCases becomes a test
// of its own, with a fresh form and grid.
struct Case {
    const char* name;
    // Sets the handler that runs `free` on the grid and drives what fires it.
    std::function<void(TExStringGrid* g, std::function<void()> free)> run;
};

// Sends one notch down (-120, in eighths of a degree) to the middle of the cells. sendEvent
// delivers before it returns, so the grid and this viewport may be gone by then; the event lives
// on the stack and outlasts them.
void notch(QPointer<QWidget> vp) {
    if (!vp) return;
    const QPointF at(50, 50);
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
}

const Case kCases[] = {
    {"WheelDownEvent",
     [](TExStringGrid* g, auto free) {
         g->MouseActions().SetWheelIncrement(1);
         g->OnMouseWheelDown = [free](QObject*, plat::TShiftState, QPoint, bool&) { free(); };
         notch(g->viewport());
     }},
    {"WheelMovesTheRow",
     [](TExStringGrid* g, auto free) {
         g->OnRowChanged = [free](QObject*, int32_t, int32_t) { free(); };
         notch(g->viewport());
     }},
    {"WheelSelectionChanged",
     [](TExStringGrid* g, auto free) {
         g->OnSelectionChanged = [free](QObject*, int32_t, int32_t, int32_t, int32_t) { free(); };
         notch(g->viewport());
     }},
    // Scrolling reaches OnTopLeftChanged, which frees the grid.
    {"WheelScrollTopLeftChanged",
     [](TExStringGrid* g, auto free) {
         g->MouseActions().SetWheelAction(waScroll);
         g->OnTopLeftChanged = [free](QObject*) { free(); };
         notch(g->viewport());
     }},
    {"PanTickScrollTopLeftChanged",
     [](TExStringGrid* g, auto free) {
         // The middle press and release at one point leave the grid panning. The handler is set
         // only after that, so nothing the click fires can free the grid before the tick under
         // test.
         g->MouseActions().SetWheelAction(waScroll);
         const QPoint press(60, 70);
         QTest::mousePress(g->viewport(), Qt::MiddleButton, Qt::NoModifier, press);
         QTest::mouseRelease(g->viewport(), Qt::MiddleButton, Qt::NoModifier, press);
         // A failed assertion leaves only this lambda; the test body goes on and then also reports
         // that the handler was not called.
         ASSERT_TRUE(g->IntelliPanning());
         g->OnTopLeftChanged = [free](QObject*) { free(); };
         g->IntelliPanTick(press + QPoint(0, 10));
     }},
    {"PanTickMovesTheRow",
     [](TExStringGrid* g, auto free) {
         const QPoint press(60, 70);
         QTest::mousePress(g->viewport(), Qt::MiddleButton, Qt::NoModifier, press);
         QTest::mouseRelease(g->viewport(), Qt::MiddleButton, Qt::NoModifier, press);
         ASSERT_TRUE(g->IntelliPanning());
         g->OnRowChanged = [free](QObject*, int32_t, int32_t) { free(); };
         g->IntelliPanTick(press + QPoint(0, 10));
     }},
};

class WheelPanFreed : public testing::TestWithParam<Case> {};

TEST_P(WheelPanFreed, TheStepStopsQuietly) {
    QWidget form;
    form.resize(420, 300);
    // The form owns the grid. A delete in the handler takes it out of the form's children, so the
    // form does not free it again; if no handler runs, the form frees it.
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 280);
    g->SetColCount(4);
    g->SetRowCount(30);
    for (int r = 1; r < 30; ++r) g->SetCells(1, r, QString::number(r));
    g->SetRow(3);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QPointer<TExStringGrid> keep(g);
    int calls = 0;
    // Only the first call deletes, but later ones are still counted, so a handler fired again
    // shows up as a wrong count.
    GetParam().run(g, [&] {
        if (calls++ == 0) delete keep.data();
    });
    EXPECT_EQ(calls, 1) << "the handler was not called, or called again after the grid went";
    EXPECT_TRUE(keep.isNull());
    // Runs what the grid may have left in the event queue while the test can still catch a late
    // touch.
    QCoreApplication::processEvents();
}

// The entry's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Handlers, WheelPanFreed, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
