#pragma once
// The roads the focus enters and leaves a control by (the program's setFocus, a Tab, a click, a
// clearFocus, a hide), each with the call outs counted that are reached inside the control's own
// focus-in, focus-out and hide events. Qt goes on with the widget after each of those events (the
// focus-in's style, the clearing's accessibility notice, the hide's repaint manager), so a call out
// there, whose handler may free the control or its window, is a fault: the enter and exit steps
// must wait until Qt is done, and still run once it is. The counts are kept in the test build only.
#include "platform/CallOut.h"
#include "platform/Controls.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace testing_support {

// A window with a plain edit before the control in the tab order. A handler may free the window.
struct FocusRoadWindow {
    QPointer<QWidget> window = new QWidget;
    QPointer<QLineEdit> other = new QLineEdit(window);
    QPointer<plat::TControl> control;
    int entered = 0, exited = 0;

    FocusRoadWindow(const std::function<plat::TControl*(QWidget*)>& make,
                    const std::function<void(plat::TControl&)>& prepare) {
        window->resize(300, 120);
        other->setGeometry(10, 10, 100, 22);
        control = make(window);
        control->setGeometry(10, 50, 120, 24);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(waitForWindowActive(window));
        if (prepare) {
            prepare(*control);
            settle();
        }
        other->setFocus();
        settle();
        control->OnEnter = [this](QObject*) { ++entered; };
        control->OnExit = [this](QObject*) { ++exited; };
    }
    ~FocusRoadWindow() { delete window.data(); }
    FocusRoadWindow(const FocusRoadWindow&) = delete;
    FocusRoadWindow& operator=(const FocusRoadWindow&) = delete;
    static void settle() {
        QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
    }
};

struct FocusRoad {
    const char* name;
    std::function<void(FocusRoadWindow&)> in, out;
    bool hides = false;
};

inline const FocusRoad kFocusRoads[] = {
    {"SetFocusAndBack", [](FocusRoadWindow& w) { w.control->setFocus(); },
     [](FocusRoadWindow& w) { w.other->setFocus(); }},
    {"TabAndAClickAway", [](FocusRoadWindow& w) { QTest::keyClick(w.other, Qt::Key_Tab); },
     [](FocusRoadWindow& w) { QTest::mouseClick(w.other, Qt::LeftButton, {}, QPoint(5, 5)); }},
    {"AClickAndClearFocus", [](FocusRoadWindow& w) { QTest::mouseClick(w.control, Qt::LeftButton, {}, QPoint(5, 5)); },
     [](FocusRoadWindow& w) { w.control->clearFocus(); }},
    {"SetFocusAndHide", [](FocusRoadWindow& w) { w.control->setFocus(); },
     [](FocusRoadWindow& w) { w.control->hide(); }, true},
};

// Every road for the control `make` builds: no call out inside its focus-in, focus-out or hide,
// and the enter and exit steps told once each, after Qt is done. `prepare` runs on the shown control
// before the focus goes elsewhere first; `entered` checks the control once the focus entered.
inline void expectFocusEventsCallNothingOut(const std::function<plat::TControl*(QWidget*)>& make,
                                            const std::function<void(plat::TControl&)>& prepare = {},
                                            const std::function<void(plat::TControl&)>& entered = {}) {
#if !CONF_CALLOUT_INJECTION
    (void)make;
    (void)prepare;
    (void)entered;
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    for (const FocusRoad& road : kFocusRoads) {
        SCOPED_TRACE(road.name);
        FocusRoadWindow w(make, prepare);
        ASSERT_TRUE(w.control);
        const plat::injection::TCallOutsInside inFocusIn(w.control, QEvent::FocusIn);
        const plat::injection::TCallOutsInside inFocusOut(w.control, QEvent::FocusOut);
        const plat::injection::TCallOutsInside inHide(w.control, QEvent::Hide);
        road.in(w);
        w.settle();
        ASSERT_TRUE(w.control);
        EXPECT_TRUE(w.control->hasFocus()) << "the focus did not enter";
        EXPECT_EQ(w.entered, 1) << "the enter step did not run once";
        if (entered) entered(*w.control);
        road.out(w);
        w.settle();
        ASSERT_TRUE(w.control);
        EXPECT_FALSE(w.control->hasFocus()) << "the focus did not leave";
        EXPECT_EQ(w.exited, 1) << "the exit step did not run once";
        EXPECT_EQ(w.control->isVisible(), !road.hides);
        EXPECT_EQ(inFocusIn.Count(), 0) << "called out in the focus-in at " << inFocusIn.First();
        EXPECT_EQ(inFocusOut.Count(), 0) << "called out in the focus-out at " << inFocusOut.First();
        EXPECT_EQ(inHide.Count(), 0) << "called out in the hide at " << inHide.First();
    }
#endif
}

}  // namespace testing_support
