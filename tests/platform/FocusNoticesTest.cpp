// The enter and exit notices of the controls reach the program after Qt's focus change is over, in
// the order the focus moved and before the next input: a handler may free the control or its window
// with a plain delete on every road the focus moves by.
#include "platform/Controls.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

using namespace plat;

namespace {

// Runs `body` inside an event, as the program's own code runs.
void inEvent(const std::function<void()>& body) {
    QMetaObject::invokeMethod(qApp, body, Qt::QueuedConnection);
    QApplication::sendPostedEvents(qApp, QEvent::MetaCall);
}

struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPointer<TCustomControl> a = new TCustomControl(window.get());
    QPointer<TCustomControl> b = new TCustomControl(window.get());
    QPointer<QWidget> alive = window.get();

    Window() {
        for (TCustomControl* c : {a.data(), b.data()}) c->setFocusPolicy(Qt::StrongFocus);
        a->setGeometry(0, 0, 40, 20);
        b->setGeometry(0, 30, 40, 20);
        window->show();
    }
    // A handler freed it: nothing is left to free.
    ~Window() {
        if (!alive) (void)window.release();
    }
};

enum class Frees { Control, Window };

struct Road {
    const char* name;
    std::function<void(Window&)> move;  // moves the focus from a to b, or away from a
};

const Road kRoads[] = {
    // The release goes only where the press left a widget.
    {"Click",
     [](Window& w) {
         QTest::mousePress(w.b, Qt::LeftButton, {}, QPoint(5, 5));
         if (w.b) QTest::mouseRelease(w.b, Qt::LeftButton, {}, QPoint(5, 5));
     }},
    {"Tab",
     [](Window& w) {
         QTest::keyPress(w.a, Qt::Key_Tab);
         if (QWidget* f = QApplication::focusWidget()) QTest::keyRelease(f, Qt::Key_Tab);
     }},
    {"SetFocusInEvent", [](Window& w) { inEvent([&] { w.b->setFocus(Qt::OtherFocusReason); }); }},
    {"ClearFocusInEvent", [](Window& w) { inEvent([&] { w.a->clearFocus(); }); }},
    {"HideInEvent", [](Window& w) { inEvent([&] { w.a->hide(); }); }},
    {"DisableInEvent", [](Window& w) { inEvent([&] { w.a->setEnabled(false); }); }},
    {"SetFocusOutsideEvents", [](Window& w) { w.b->setFocus(Qt::OtherFocusReason); }},
};

}  // namespace

// Qt goes on with both widgets after it sends the focus events (the accessibility update, the menu
// bar test, the input method): a handler that frees the control, or the window holding it, no longer
// leaves Qt with a freed widget, on any road.
TEST(FocusNotices, AHandlerMayFreeTheControlOrItsWindowOnEveryRoad) {
    for (const Road& road : kRoads)
        for (Frees frees : {Frees::Control, Frees::Window})
            for (bool onExit : {true, false}) {
                SCOPED_TRACE(testing::Message() << road.name << (frees == Frees::Window ? " window" : " control")
                                                << (onExit ? " exit" : " enter"));
                // Focus taken from a without giving it to b tells b nothing.
                const std::string name = road.name;
                const bool reachesB = name != "ClearFocusInEvent" && name != "HideInEvent" && name != "DisableInEvent";
                if (!onExit && !reachesB) continue;
                Window w;
                ASSERT_TRUE(testing_support::waitForWindowActive(w.window.get()));
                w.a->setFocus(Qt::OtherFocusReason);
                ASSERT_TRUE(focusNotices::TellWaiting());
                int told = 0;
                auto free = [&](TCustomControl* self) {
                    ++told;
                    if (frees == Frees::Window)
                        delete w.window.get();
                    else
                        delete self;
                };
                if (onExit)
                    w.a->OnExit = [&, self = w.a.data()](QObject*) { free(self); };
                else
                    w.b->OnEnter = [&, self = w.b.data()](QObject*) { free(self); };
                road.move(w);
                QApplication::sendPostedEvents();
                EXPECT_EQ(told, 1);
                EXPECT_EQ(w.alive.isNull(), frees == Frees::Window);
                EXPECT_TRUE(onExit ? w.a.isNull() : w.b.isNull());
            }
}

// The notices come as the focus moved, exit of the old then enter of the new, before the input that
// follows: the click that moved the focus reaches the control after its enter, and so does the key
// typed right after a Tab.
TEST(FocusNotices, NoticesComeInOrderBeforeTheNextInput) {
    QStringList log;  // outlives the window, whose closing tells the last exit
    Window w;
    ASSERT_TRUE(testing_support::waitForWindowActive(w.window.get()));
    w.a->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(focusNotices::TellWaiting());
    for (TCustomControl* c : {w.a.data(), w.b.data()}) {
        const QString name = c == w.a ? u"a"_qs : u"b"_qs;
        c->OnEnter = [&log, name](QObject*) { log << u"enter "_qs + name; };
        c->OnExit = [&log, name](QObject*) { log << u"exit "_qs + name; };
        c->OnMouseDown = [&log, name](QObject*, TMouseButton, TShiftState, int, int) { log << u"down "_qs + name; };
        c->OnKeyDown = [&log, name](QObject*, uint16_t&, TShiftState) { log << u"key "_qs + name; };
    }
    QTest::mouseClick(w.b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(log, QStringList({"exit a", "enter b", "down b"}));
    log.clear();
    QTest::keyClick(w.b, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_EQ(log, QStringList({"exit b", "enter a", "key a"}));
}

// A focus moved by code outside any event (a start-up step) is told by the event loop, or at once
// by the code that asks for it.
TEST(FocusNotices, AMoveOutsideEventsIsToldByTheLoopOrOnRequest) {
    QStringList log;
    Window w;
    ASSERT_TRUE(testing_support::waitForWindowActive(w.window.get()));
    w.b->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(focusNotices::TellWaiting());
    for (TCustomControl* c : {w.a.data(), w.b.data()}) {
        const QString name = c == w.a ? u"a"_qs : u"b"_qs;
        c->OnEnter = [&log, name](QObject*) { log << u"enter "_qs + name; };
        c->OnExit = [&log, name](QObject*) { log << u"exit "_qs + name; };
    }
    w.a->setFocus(Qt::OtherFocusReason);
    QApplication::sendPostedEvents();
    EXPECT_EQ(log, QStringList({"exit b", "enter a"}));
    w.b->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(focusNotices::TellWaiting());
    EXPECT_EQ(log, QStringList({"exit b", "enter a", "exit a", "enter b"}));
}

// A class's own enter and exit steps and the program's handler keep the order the class puts them in
// (its step before and after the base's, which tells the handler), on a click as on a Tab.
TEST(FocusNotices, AClassesOwnStepsKeepTheirPlaceAroundTheHandler) {
    struct Stepping : TCustomControl {
        QStringList* log = nullptr;
        using TCustomControl::TCustomControl;
        void DoEnter() override {
            *log << u"own enter before"_qs;
            TCustomControl::DoEnter();
            *log << u"own enter after"_qs;
        }
        void DoExit() override {
            *log << u"own exit before"_qs;
            TCustomControl::DoExit();
            *log << u"own exit after"_qs;
        }
    };
    QStringList log;
    QWidget window;
    auto* a = new Stepping(&window);
    auto* b = new Stepping(&window);
    for (Stepping* c : {a, b}) {
        c->log = &log;
        c->setFocusPolicy(Qt::StrongFocus);
        c->OnEnter = [&log](QObject*) { log << u"handler enter"_qs; };
        c->OnExit = [&log](QObject*) { log << u"handler exit"_qs; };
    }
    a->setGeometry(0, 0, 40, 20);
    b->setGeometry(0, 30, 40, 20);
    window.show();
    ASSERT_TRUE(testing_support::waitForWindowActive(&window));
    a->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(focusNotices::TellWaiting());
    log.clear();
    const QStringList moved{"own exit before",  "handler exit",  "own exit after",
                            "own enter before", "handler enter", "own enter after"};
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(log, moved) << "click";
    log.clear();
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_EQ(log, moved) << "Tab";
}

// A focus moved outside any event is told before the next input at the latest; a handler told then
// that frees the input's widget, or its window, leaves the input going nowhere.
TEST(FocusNotices, AnInputWhoseWidgetATellingFreedGoesNowhere) {
    for (Frees frees : {Frees::Control, Frees::Window}) {
        SCOPED_TRACE(frees == Frees::Window ? "window" : "control");
        Window w;
        ASSERT_TRUE(testing_support::waitForWindowActive(w.window.get()));
        w.a->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(focusNotices::TellWaiting());
        int keys = 0;
        w.b->OnKeyDown = [&keys](QObject*, uint16_t&, TShiftState) { ++keys; };
        w.b->OnEnter = [&, self = w.b.data()](QObject*) {
            if (frees == Frees::Window)
                delete w.window.get();
            else
                delete self;
        };
        w.b->setFocus(Qt::OtherFocusReason);
        // The key reaches b's delivery before the event loop has told the enter.
        QCoreApplication::postEvent(w.b, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, u"x"_qs));
        QCoreApplication::sendPostedEvents(w.b, QEvent::KeyPress);
        EXPECT_TRUE(w.b.isNull());
        EXPECT_EQ(w.alive.isNull(), frees == Frees::Window);
        EXPECT_EQ(keys, 0);
    }
}

namespace {

// A widget whose hiding sends an event of its own (a timer it stops, a call it makes), as editors do
// when they are put away.
class SendsWhileHiding : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void hideEvent(QHideEvent* e) override {
        QTimerEvent tick(1);
        QCoreApplication::sendEvent(this, &tick);
        QWidget::hideEvent(e);
    }
    void timerEvent(QTimerEvent*) override {}
};

}  // namespace

// A notice that hides a widget runs a Qt step of its own; the next notice waits until it has
// returned, not only until an event inside the hiding ends, so a handler that frees the window
// never runs while Qt is still hiding a widget of it.
TEST(FocusNotices, TheNextNoticeWaitsForTheHideANoticeMakes) {
    Window w;
    ASSERT_TRUE(testing_support::waitForWindowActive(w.window.get()));
    QPointer<QWidget> editor = new SendsWhileHiding(w.window.get());
    editor->setGeometry(0, 60, 40, 20);
    editor->show();
    w.a->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(focusNotices::TellWaiting());
    QStringList log;
    w.a->OnExit = [&](QObject*) {
        log << u"exit a"_qs;
        editor->hide();
        log << u"hidden"_qs;
    };
    w.b->OnEnter = [&](QObject*) {
        log << u"enter b"_qs;
        delete w.window.get();
    };
    inEvent([&] { w.b->setFocus(Qt::OtherFocusReason); });
    QApplication::sendPostedEvents();
    EXPECT_EQ(log, QStringList({"exit a", "hidden", "enter b"}));
    EXPECT_TRUE(w.alive.isNull());
    EXPECT_TRUE(editor.isNull());
}
