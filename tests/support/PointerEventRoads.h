#pragma once
// The roads the pointer enters and leaves a widget by (a real mouse move onto it and off it, the
// widget hidden under the pointer), each with the call outs counted that are reached inside the
// enter and leave events of the widgets given. Qt sends those events down a list of widgets it does
// not look at again and goes on with them after (the move goes on to the widget entered, the hide
// goes on hiding), so a call out there, whose handler may free the widget or its window, is a fault.
// The counts are kept in the test build only.
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

struct PointerRoad {
    const char* name;
    bool startsOver;  // the pointer starts over the widget (else beside it)
    std::function<void(QWidget* widget, QPoint beside, QPoint over)> go;
};

inline const PointerRoad kPointerRoads[] = {
    {"MoveOnto", false, [](QWidget*, QPoint, QPoint over) { QCursor::setPos(over); }},
    {"MoveOff", true, [](QWidget*, QPoint beside, QPoint) { QCursor::setPos(beside); }},
    {"HideUnderThePointer", true, [](QWidget* w, QPoint, QPoint) { w->hide(); }},
};

// `make` builds the widget on the window it is given, placed and shown with it, and answers the
// widgets whose enter and leave events are counted (the widget itself first). `over` is the point
// on the widget the pointer goes to. Every road: no call out inside those events; `told` (the
// widget's own notices of the pointer, counted by the test) still come once Qt is done.
inline void expectEnterAndLeaveCallNothingOut(const std::function<std::vector<QWidget*>(QWidget* window)>& make,
                                              QPoint over, const std::function<int()>& told = {}) {
#if !CONF_CALLOUT_INJECTION
    (void)make;
    (void)over;
    (void)told;
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    for (const PointerRoad& road : kPointerRoads) {
        SCOPED_TRACE(road.name);
        // A handler may free the window.
        QPointer<QWidget> window = new QWidget;
        window->resize(300, 200);
        const std::vector<QWidget*> counted = make(window);
        ASSERT_FALSE(counted.empty());
        QWidget* widget = counted.front();
        // The pointer a test before left where the window comes would enter it as it shows.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
        QApplication::processEvents();
        window->show();
        ASSERT_TRUE(waitForWindowExposed(window));
        const QPoint overAt = widget->mapToGlobal(over);
        const QPoint beside = window->mapToGlobal(QPoint(2, 2));
        ASSERT_FALSE(widget->geometry().contains(QPoint(2, 2)));
        QCursor::setPos(road.startsOver ? overAt : beside);
        QApplication::processEvents();
        ASSERT_EQ(widget->underMouse(), road.startsOver) << "the pointer is not where the road needs it";
        const int before = told ? told() : 0;
        std::vector<std::unique_ptr<plat::injection::TCallOutsInside>> inside;
        for (QWidget* w : counted) {
            inside.push_back(std::make_unique<plat::injection::TCallOutsInside>(w, QEvent::Enter));
            inside.push_back(std::make_unique<plat::injection::TCallOutsInside>(w, QEvent::Leave));
        }
        road.go(widget, beside, overAt);
        QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_EQ(widget->underMouse(), !road.startsOver) << "the pointer did not move as the road needs";
        if (told) EXPECT_GT(told(), before) << "the widget's notice of the pointer did not come";
        for (size_t i = 0; i < inside.size(); ++i)
            EXPECT_EQ(inside[i]->Count(), 0) << "called out in the " << (i % 2 ? "leave" : "enter") << " of widget "
                                             << i / 2 << " at " << inside[i]->First();
        inside.clear();
        delete window.data();
        // The next road starts with the pointer outside every window.
        QCursor::setPos(QPoint(-100, -100));
        QApplication::processEvents();
    }
#endif
}

}  // namespace testing_support
