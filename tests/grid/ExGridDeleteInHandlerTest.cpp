// A handler that frees its grid with a plain delete, from inside the mouse, key and selection events:
// the grid reads nothing of itself afterwards (AddressSanitizer watches the run) and no exception
// leaves the event.
#include "grid/ExGrid.h"
#include "platform/CallOut.h"

#include "tests/support/EventWait.h"
#include "tests/support/SendWhileThere.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

using testing_support::keyWhileThere;
using testing_support::mouseWhileThere;

// One row of the parameter table: arm installs a single handler and drive sends the events that
// should reach it. Both are std::function members with concrete signatures, which is what lets the
// table fill them with lambdas taking auto parameters.
struct Case {
    const char* name;
    // Sets the handler that runs `kill` on the grid.
    std::function<void(TExStringGrid&, std::function<void()> kill)> arm;
    // Drives the events that fire it on the cell at `at` (column 2, row 2), the current cell (1, 1).
    std::function<void(QPointer<TExStringGrid> g, QPoint at)> drive;
};

// The press may already free the grid and its viewport with it, so the viewport is held by a
// QPointer: the release then receives null, not a dangling pointer.
void click(QPointer<TExStringGrid> g, QPoint at) {
    QPointer<QWidget> vp = g ? g->viewport() : nullptr;
    mouseWhileThere(vp, QEvent::MouseButtonPress, at);
    mouseWhileThere(vp, QEvent::MouseButtonRelease, at);
}

const Case kCases[] = {
    {"OnMouseDown", [](TExStringGrid& g, auto kill) { g.OnMouseDown = [kill](auto&&...) { kill(); }; },
     [](auto g, QPoint at) { click(g, at); }},
    {"OnMouseUp", [](TExStringGrid& g, auto kill) { g.OnMouseUp = [kill](auto&&...) { kill(); }; },
     [](auto g, QPoint at) { click(g, at); }},
    {"OnClickCell", [](TExStringGrid& g, auto kill) { g.OnClickCell = [kill](auto&&...) { kill(); }; },
     [](auto g, QPoint at) { click(g, at); }},
    {"OnSelectCell by mouse", [](TExStringGrid& g, auto kill) { g.OnSelectCell = [kill](auto&&...) { kill(); }; },
     [](auto g, QPoint at) { click(g, at); }},
    {"OnSelectCell by key", [](TExStringGrid& g, auto kill) { g.OnSelectCell = [kill](auto&&...) { kill(); }; },
     [](auto g, QPoint) { keyWhileThere(QPointer<QWidget>(g.data()), Qt::Key_Down); }},
    {"OnDblClickCell",
     [](TExStringGrid& g, auto kill) { g.OnDblClickCell = [kill](auto&&...) { kill(); }; },
     [](auto g, QPoint at) {
         // The sequence is press, release, double click, release, as a real double click delivers
         // it.
         click(g, at);
         QPointer<QWidget> vp = g ? g->viewport() : nullptr;
         mouseWhileThere(vp, QEvent::MouseButtonDblClick, at);
         mouseWhileThere(vp, QEvent::MouseButtonRelease, at);
     }},
    {"OnKeyDown", [](TExStringGrid& g, auto kill) { g.OnKeyDown = [kill](auto&&...) { kill(); }; },
     [](auto g, QPoint) { keyWhileThere(QPointer<QWidget>(g.data()), Qt::Key_Right); }},
    {"OnKeyPress", [](TExStringGrid& g, auto kill) { g.OnKeyPress = [kill](auto&&...) { kill(); }; },
     [](auto g, QPoint) {
         // sendEvent needs a live receiver. The event is built by hand to carry the text "a" as
         // well as the key code.
         if (!g) return;
         QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
         QApplication::sendEvent(g, &press);
     }},
};

class ExGridDeleteInHandler : public testing::TestWithParam<Case> {};

// Builds a shown, focused, editable grid, lets the case free it from its handler, then checks that
// the handler ran and the grid is gone.
TEST_P(ExGridDeleteInHandler, PlainDeleteOfTheGridEndsTheEventQuietly) {
    const Case& c = GetParam();
    QWidget form;
    form.resize(420, 300);
    // The form owns the grid. Deleting the grid early takes it off the form's children, so the
    // form does not free it twice.
    auto* raw = new TExStringGrid(&form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 400, 280);
    raw->SetColCount(5);
    raw->SetRowCount(6);
    plat::TGridOptions o = raw->Options();
    o.include(plat::goEditing);
    raw->SetOptions(o);
    // Starting at (1, 1) leaves the click on (2, 2) and the arrow keys a real move to make.
    raw->FocusCell(1, 1);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    raw->setFocus();
    QCoreApplication::processEvents();
    int runs = 0;
    // The counter is raised before the delete, so nothing captured is read once the grid is gone.
    // A second call would be counted without deleting again.
    c.arm(*raw, [&] {
        // Once: the delete is the handler's last act, as a component user writes it.
        if (runs++ == 0) delete raw;
    });
    // Taken before the events run, since raw may dangle afterwards.
    const QPoint at = raw->CellRect(2, 2).toQRect().center();
    c.drive(g, at);
    // Zero means the event never arrived; two would mean the handler was called again after the
    // delete.
    EXPECT_EQ(runs, 1) << c.name << ": the handler did not run";
    EXPECT_TRUE(g.isNull()) << c.name;
    // Delivers events still queued, so that late work touching the freed grid shows up within the
    // test.
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Events, ExGridDeleteInHandler, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) {
                             // GoogleTest does not accept spaces in parameter names: "OnSelectCell
                             // by key" becomes "OnSelectCellbykey". Names must stay distinct after
                             // this stripping.
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

}  // namespace
