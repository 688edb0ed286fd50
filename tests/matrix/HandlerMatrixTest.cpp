// The handler matrix: for every class of the generated table, every handler it exposes and every
// action a handler may take, a case builds the control on a window, sets the one handler to take the
// action the first time it runs, and drives the events that fire handlers (mouse, keys, wheel, focus,
// paint, timers, hints, drag and drop, scrolling, editing, pop-ups). Under AddressSanitizer a freed
// object used again ends the program with its report; an exception that reached an event's guard is
// shown to the user and fails the case. A handler no event of the harness fires is skipped with that
// said, never dropped silently.
//
// By default a sample runs: every class's first case and a fixed 64th of the rest, chosen by a hash
// of the case's name. HANDLER_MATRIX_FULL=1 (scripts/run-handler-matrix) runs every case.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cstdint>
#include <exception>
#include <iostream>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/Timer.h"
#include "tests/matrix/HandlerMatrix.h"
#include "tests/support/TestSupport.h"

namespace matrix {

std::vector<Class>& classes() {
    static std::vector<Class> all;
    return all;
}

// The cases whose fault is known and not yet mended, with the fault (OpenFaults.cpp).
const char* openFault(const std::string& name);

namespace {

struct Case {
    const Class* cls;
    const Handler* handler;
    Action action;
    std::string name;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

uint32_t fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char ch : s) h = (h ^ ch) * 16777619u;
    return h;
}

std::string identifier(const QString& s) {
    std::string out;
    for (QChar ch : s) out += ch.isLetterOrNumber() ? char(ch.unicode()) : '_';
    return out;
}

std::vector<Case> allCases() {
    std::vector<Case> out;
    const Action actions[] = {Action::FreeControl, Action::FreeWindow,  Action::FreeBorrowed,
                              Action::FreeInHand,  Action::HideControl, Action::HideWindow};
    for (const Class& c : classes()) {
        if (!c.make) continue;
        for (const Handler& h : c.handlers)
            for (Action a : actions)
                out.push_back({&c, &h, a, identifier(c.name) + "_" + identifier(h.name) + "_" + actionName(a)});
    }
    return out;
}

std::vector<Case> chosenCases() {
    const std::vector<Case> all = allCases();
    if (qEnvironmentVariableIntValue("HANDLER_MATRIX_FULL") != 0) return all;
    std::vector<Case> out;
    const Class* last = nullptr;
    for (const Case& c : all) {
        const bool first = c.cls != last;
        last = c.cls;
        if (first || fnv1a(c.name) % 64 == 0) out.push_back(c);
    }
    return out;
}

// The events of one drive, sent to the control (and its viewport), each followed by the posted
// events; the drive stops once the control is gone.
class Driver {
public:
    Driver(QPointer<QWidget> window, QPointer<QObject> control, QPointer<QWidget> next, const std::vector<Road>& roads)
        : window_(window), control_(control), next_(next), roads_(roads) {}

    void run() {
        QWidget* w = widget();
        if (!w) {
            // A component without a window of its own: its timers and the application's calls fire it.
            fireTimers();
            runRoads();
            return;
        }
        const QSize size = w->size();
        const QPoint points[] = {{5, 5}, {size.width() / 2, size.height() / 2}, {size.width() - 4, 5},
                                 {15, size.height() / 3}, {size.width() - 8, size.height() - 8}};
        step([&] { w->repaint(); });
        step([&] { w->setFocus(Qt::MouseFocusReason); });
        for (QPoint p : points) {
            step([&] { mouse(QEvent::Enter, p, Qt::NoButton); });
            step([&] { mouse(QEvent::MouseMove, p, Qt::NoButton); });
            step([&] { mouse(QEvent::MouseButtonPress, p, Qt::LeftButton); });
            step([&] { mouse(QEvent::MouseMove, p + QPoint(3, 2), Qt::LeftButton); });
            step([&] { mouse(QEvent::MouseButtonRelease, p + QPoint(3, 2), Qt::LeftButton); });
            step([&] { mouse(QEvent::MouseButtonPress, p, Qt::LeftButton); });
            step([&] { mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton); });
            step([&] { mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton); });
            step([&] { mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton); });
            step([&] { mouse(QEvent::MouseButtonPress, p, Qt::RightButton); });
            step([&] { mouse(QEvent::MouseButtonRelease, p, Qt::RightButton); });
            step([&] { wheel(p, -120); });
            step([&] { wheel(p, 120); });
            step([&] { hint(p); });
            step([&] { mouse(QEvent::Leave, p, Qt::NoButton); });
        }
        const int keys[] = {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Left,     Qt::Key_Home,
                            Qt::Key_End,  Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_F2,   Qt::Key_A,
                            Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_F4,    Qt::Key_Plus,
                            Qt::Key_Minus, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Tab};
        for (int k : keys) {
            step([&] { key(QEvent::KeyPress, k, Qt::NoModifier); });
            step([&] { key(QEvent::KeyRelease, k, Qt::NoModifier); });
        }
        step([&] { key(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier); });
        step([&] { key(QEvent::KeyRelease, Qt::Key_Down, Qt::AltModifier); });
        // The clipboard keys a user presses: copy, paste (the clipboard holds a text: an empty one
        // pastes nothing and asks nobody), cut, then the same by Shift+Insert and Shift+Delete.
        step([&] { key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier); });
        step([&] { key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier); });
        step([&] { key(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier); });
        step([&] { key(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier); });
        step([&] { key(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier); });
        step([&] { key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier); });
        step([&] { scroll(); });
        step([&] { drag(points[1]); });
        step([&] { fireTimers(); });
        step([&] {
            if (QWidget* c = widget()) c->resize(c->width() + 20, c->height() + 10);
        });
        step([&] { closePopups(); });
        step([&] { fireTimers(); });
        // The focus leaves as a user takes it away: a click on the next control of the window. OnExit
        // has run by the clearFocus() after it: Qt's clearFocus goes on with the control after its
        // focus-out, a road where a handler may not free the control (tests/platform/ControlsTest.cpp).
        step([&] {
            if (QWidget* c = widget(); c && next_ && HoldsFocusIn(c)) next_->setFocus(Qt::MouseFocusReason);
        });
        // And comes back by a click on the control (a control the window gave the focus when it was
        // shown entered before its handler was set), or by Tab to one that takes the focus only by
        // Tab, then leaves again the same way.
        step([&] {
            if (QWidget* c = widget(); c && !HoldsFocusIn(c) && c->isVisible() && c->isEnabled()) {
                if (c->focusPolicy() & Qt::ClickFocus)
                    c->setFocus(Qt::MouseFocusReason);
                else if (c->focusPolicy() & Qt::TabFocus)
                    c->setFocus(Qt::TabFocusReason);
            }
        });
        step([&] {
            if (QWidget* c = widget(); c && next_ && HoldsFocusIn(c)) next_->setFocus(Qt::MouseFocusReason);
        });
        step([&] {
            if (QWidget* c = widget()) c->clearFocus();
        });
        step([&] {
            if (QWidget* c = widget()) c->setEnabled(false);
        });
        step([&] {
            if (QWidget* c = widget()) c->setEnabled(true);
        });
        runRoads();
    }

private:
    QWidget* widget() const { return qobject_cast<QWidget*>(control_.data()); }

    // Where input goes: the viewport of a scroll area, else the control.
    QWidget* target() const {
        QWidget* w = widget();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
        return w;
    }

    template <typename F>
    void step(F&& f) {
        if (!control_) return;
        f();
        if (!control_) return;
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button) {
        QWidget* t = target();
        if (!t) return;
        if (type == QEvent::Enter) {
            QEnterEvent ev(p, p, t->mapToGlobal(p));
            QApplication::sendEvent(t, &ev);
            return;
        }
        if (type == QEvent::Leave) {
            QEvent ev(QEvent::Leave);
            QApplication::sendEvent(t, &ev);
            return;
        }
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent ev(type, p, t->mapToGlobal(p), button, held, Qt::NoModifier);
        QApplication::sendEvent(t, &ev);
    }

    void wheel(QPoint p, int delta) {
        QWidget* t = target();
        if (!t) return;
        QWheelEvent ev(p, t->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(t, &ev);
    }

    void hint(QPoint p) {
        QWidget* t = target();
        if (!t) return;
        QHelpEvent ev(QEvent::ToolTip, p, t->mapToGlobal(p));
        QApplication::sendEvent(t, &ev);
    }

    void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods) {
        QWidget* w = widget();
        if (!w) return;
        // The key goes where the focus went (an editor the control opened), else to the control.
        QWidget* t = QApplication::focusWidget();
        if (!t || (t != w && !w->isAncestorOf(t))) t = w;
        QString text;
        if (k == Qt::Key_A) text = QStringLiteral("a");
        if (k == Qt::Key_Space) text = QStringLiteral(" ");
        if (k == Qt::Key_Plus) text = QStringLiteral("+");
        if (k == Qt::Key_Minus) text = QStringLiteral("-");
        QKeyEvent ev(type, k, mods, text);
        QApplication::sendEvent(t, &ev);
    }

    void scroll() {
        auto* area = qobject_cast<QAbstractScrollArea*>(widget());
        if (!area) return;
        QPointer<QAbstractScrollArea> keep(area);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        if (keep) area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        if (keep) area->verticalScrollBar()->setValue(0);
    }

    void drag(QPoint p) {
        QWidget* t = target();
        if (!t) return;
        QPointer<QWidget> keep(t);
        QMimeData data;
        data.setText(QStringLiteral("dropped"));
        QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t, &enter);
        if (!keep) return;
        QDragMoveEvent move(p + QPoint(2, 2), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(t, &move);
        if (!keep) return;
        QDropEvent drop(QPointF(p + QPoint(2, 2)), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(t, &drop);
    }

    // Every timer of the window that runs is fired once, as its expiry would.
    void fireTimers() {
        if (!window_) return;
        // Watched as plain objects: a timer freed by an earlier one's handler is skipped.
        QList<QPointer<QObject>> timers;
        // The platform's timer declares no meta-object of its own: it is told apart by its type.
        for (QObject* o : window_->findChildren<QObject*>())
            if (dynamic_cast<plat::TTimer*>(o)) timers << o;
        for (auto& t : timers)
            if (auto* timer = dynamic_cast<plat::TTimer*>(t.data()); timer && timer->Running()) timer->Fire();
        if (!window_) return;
        QList<QPointer<QObject>> qtimers;
        for (QTimer* t : window_->findChildren<QTimer*>()) qtimers << t;
        for (auto& t : qtimers) {
            if (!t || !static_cast<QTimer*>(t.data())->isActive()) continue;
            QTimerEvent ev(static_cast<QTimer*>(t.data())->timerId());
            QApplication::sendEvent(t, &ev);
        }
    }

    // An open pop-up closes as a click elsewhere closes it.
    void closePopups() {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            QPointer<QWidget> keep(popup);
            popup->close();
            if (keep && keep->isVisible()) keep->hide();
            QApplication::sendPostedEvents();
            if (QApplication::activePopupWidget() == popup) break;
        }
    }

    static bool HoldsFocusIn(const QWidget* c) {
        const QWidget* f = QApplication::focusWidget();
        return f && (f == c || c->isAncestorOf(f));
    }

    // The application's calls, each a step of its own; an error the control answers a call with is
    // its answer (a file it refuses), not a fault, and the drive goes on with the next call.
    void runRoads() {
        for (const Road& r : roads_) {
            step([&] {
                try {
                    r.run(control_.data());
                } catch (const std::exception& e) {
                    std::cout << "[ refused  ] " << r.name << ": " << e.what() << "\n";
                }
            });
            step([&] { closePopups(); });
        }
    }

    QPointer<QWidget> window_;
    QPointer<QObject> control_;
    QPointer<QWidget> next_;
    std::vector<Road> roads_;
};

class HandlerMatrix : public testing::TestWithParam<Case> {};

enum Outcome { Passed = 0, Failed = 1, NotFired = 77, NotBuilt = 78 };

// One case, run in a child process of its own: a sanitizer report ends the child, not the run, so
// every faulty case of a run is reported.
Outcome runCase(const Case& c) {
    testing_support::RecordingDialogs dialogs;
    plat::TTimer::SetManual(true);
    // Something to paste: the paste steps ask their handlers only for a text they would insert.
    QGuiApplication::clipboard()->setText(QStringLiteral("12"));
    auto* window = new QWidget;
    window->resize(420, 320);
    QPointer<QWidget> watchWindow(window);
    Built built;
    try {
        built = c.cls->make(window);
    } catch (const std::exception& e) {
        // A class that needs an owner of its kind (a cell editor needs its grid) refuses to stand alone.
        std::cout << "[ not built ] " << c.cls->name.toStdString() << ": " << e.what() << "\n";
        delete window;
        return NotBuilt;
    }
    QPointer<QObject> control(built.object);
    if (auto* w = qobject_cast<QWidget*>(built.object); w && !built.placed) w->setGeometry(10, 10, 320, 220);
    // The control the focus leaves for.
    QPointer<QWidget> next = new QLineEdit(window);
    next->setGeometry(10, 240, 120, 24);
    window->show();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();

    bool fired = false, acting = true, refused = false;
    std::string refusal;
    const Action action = c.action;
    const Act act = [&](const HandlerArgs& args) {
        if (fired || !acting) return;
        fired = true;
        try {
            switch (action) {
                case Action::FreeControl:
                    if (built.freeControl)
                        built.freeControl();
                    else
                        delete control.data();
                    break;
                case Action::FreeWindow: delete watchWindow.data(); break;
                case Action::FreeBorrowed:
                    for (auto& b : built.borrowed) delete b.data();
                    break;
                case Action::FreeInHand:
                    if (built.freeInHand && control) built.freeInHand(control, args);
                    break;
                case Action::HideControl:
                    if (auto* w = qobject_cast<QWidget*>(control.data())) w->hide();
                    break;
                case Action::HideWindow:
                    if (watchWindow) watchWindow->hide();
                    break;
            }
        } catch (const std::exception& e) {
            // The control refused the change with an error of its own: an answer, not a fault.
            refused = true;
            refusal = e.what();
        }
    };
    if (!c.handler->set(built.object, act)) {
        std::cout << "the member is not reachable\n";
        return Failed;
    }
    // A menu or dialog run modally by the control is closed from inside its own loop, as a user
    // would close it.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget(); popup && !(awaitingMenu() && qobject_cast<QMenu*>(popup)))
            popup->close();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start();
    Driver(watchWindow, control, next, built.roads).run();
    closer.stop();

    // What is left goes; its teardown runs no action.
    acting = false;
    for (auto& b : built.borrowed) delete b.data();
    delete watchWindow.data();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    plat::TTimer::SetManual(false);

    if (!dialogs.errors().isEmpty()) {
        std::cout << "an exception reached an event's guard: " << dialogs.errors().join(u'|').toStdString() << "\n";
        return Failed;
    }
    if (!fired) return NotFired;
    if (refused) std::cout << "[ refused  ] " << c.name << ": " << refusal << "\n";
    if ((action == Action::FreeBorrowed && built.borrowed.empty()) ||
        (action == Action::FreeInHand && !built.freeInHand))
        std::cout << "[ no-op    ] " << c.name << ": the class holds nothing of that kind\n";
    return Passed;
}

TEST_P(HandlerMatrix, HandlerTakesTheAction) {
    const Case& c = GetParam();
    if (const char* fault = openFault(c.name); fault && qEnvironmentVariableIntValue("HANDLER_MATRIX_OPEN") == 0)
        GTEST_SKIP() << "open fault (tests/matrix/OpenFaults.cpp): " << fault;
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        Outcome o = Failed;
        try {
            o = runCase(c);
        } catch (const std::exception& e) {
            std::cout << "an exception left the case: " << e.what() << "\n";
        }
        std::cout.flush();
        _exit(o);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) FAIL() << "the case ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == NotFired) GTEST_SKIP() << "not fired by any event of the harness";
    if (code == NotBuilt) GTEST_SKIP() << "the class does not stand alone: built only by its owner";
    EXPECT_EQ(code, int(Passed)) << "a sanitizer report or a failed expectation above";
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerMatrix, testing::ValuesIn(chosenCases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The classes the table lists that the harness cannot build are named, with why.
TEST(HandlerMatrixTable, ClassesNotBuiltAreListed) {
    int built = 0, handlers = 0;
    for (const Class& c : classes()) {
        if (c.make) {
            ++built;
            handlers += int(c.handlers.size());
        } else {
            std::cout << "[ not built ] " << c.name.toStdString() << " (" << c.handlers.size()
                      << " handlers): " << c.whyNotBuilt.toStdString() << "\n";
        }
    }
    std::cout << "[ matrix   ] " << classes().size() << " classes listed, " << built << " built, " << handlers
              << " class handlers x 6 actions = " << allCases().size() << " cases, " << chosenCases().size()
              << " run now\n";
    // The table is read from the headers: it cannot be empty, and the controls every window uses are in it.
    EXPECT_GT(built, 0);
    bool button = false, tree = false, grid = false;
    for (const Class& c : classes()) {
        button |= c.name == "TExGridButton" && c.make;
        grid |= c.name == "TExStringGrid" && c.make;
        tree |= c.name == "TLazyStringTree" && c.make;
    }
    EXPECT_TRUE(button);
    EXPECT_TRUE(grid);
    EXPECT_TRUE(tree);
}

}  // namespace
}  // namespace matrix
