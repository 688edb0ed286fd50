// The grid timer's tick meeting handlers that free the grid: the row a hovering pointer selects and
// the blinking cells' display texts both reach the program's code in the middle of a tick.
#include "grid/ExGrid.h"
#include "platform/Timer.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct ManualTimers {
    ManualTimers() { plat::TTimer::SetManual(true); }
    ~ManualTimers() { plat::TTimer::SetManual(false); }
};

// A shown, loaded grid of 6 columns and 60 rows on a form.
struct TimerGrid {
    QWidget form;
    QPointer<TExStringGrid> g;
    TimerGrid() : g(new TExStringGrid(&form)) {
        form.setGeometry(0, 0, 520, 340);
        g->setGeometry(10, 10, 480, 300);
        g->SetColCount(6);
        g->SetRowCount(60);
        g->Loaded();
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
        QCoreApplication::processEvents();
    }
    void tick() { g->GridTimerObject()->Fire(); }
};

}  // namespace

// A handler that closes the grid when the hovering pointer picks another row: the tick stops with
// the grid, it does not go on to set the column of a grid that is gone.
TEST(GridTimerFreed, HoveringOverARowWhoseHandlerFreesTheGridEndsTheTick) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&, QPointer<TExStringGrid>&)> arm;
    } cases[] = {
        {"OnRowChanged",
         [](TExStringGrid& g, QPointer<TExStringGrid>& p) {
             g.OnRowChanged = [&p](QObject*, int, int) { delete p.data(); };
         }},
        {"OnSelectCell",
         [](TExStringGrid& g, QPointer<TExStringGrid>& p) {
             g.OnSelectCell = [&p](QObject*, int, int, bool&) { delete p.data(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualTimers manual;
        TimerGrid f;
        f.g->SetHovering(true);
        f.g->FocusCell(1, 1);
        const QPoint at = f.g->viewport()->mapToGlobal(f.g->CellRect(3, 4).toQRect().center());
        QCursor::setPos(at);
        ASSERT_EQ(QCursor::pos(), at);
        c.arm(*f.g, f.g);
        f.tick();
        EXPECT_TRUE(f.g.isNull());
    }
}

// A display-text handler that frees the grid while the blink sweep reads the cells on screen: the
// sweep stops there.
TEST(GridTimerFreed, BlinkingCellWhoseDisplayHandlerFreesTheGridEndsTheSweep) {
    ManualTimers manual;
    TimerGrid f;
    f.g->SetEnableBlink(true);
    for (int c = 1; c < 4; ++c) f.g->SetCells(c, 2, QStringLiteral("<BLINK>x</BLINK>"));
    QCoreApplication::processEvents();
    int reads = 0;
    f.g->OnGetDisplText = [&](QObject*, int, int, QString&) {
        if (++reads == 1) delete f.g.data();
    };
    f.tick();
    EXPECT_TRUE(f.g.isNull());
    EXPECT_EQ(reads, 1) << "no cell of the freed grid is read";
}
