#include "platform/FocusNotices.h"

#include "platform/Guard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <climits>
#include <deque>
#include <utility>
#include <vector>

namespace plat::focusNotices {

namespace {

struct Notice {
    QPointer<const QObject> control;
    std::function<void()> run;
};

// The GUI thread's deliveries only: widgets and their focus live there.
struct State {
    int depth = 0;                // events being delivered, one inside another
    int focusDepth = 0;           // the outermost focus event being delivered (0: none)
    int waitingDepth = INT_MAX;   // the shallowest focus event a waiting notice came from
    bool posted = false;          // a telling from the event loop is on its way
    bool telling = false;         // a notice is running
    std::deque<Notice> waiting;
    std::vector<const QEvent*> delivered;  // the events being delivered, innermost last
    struct PressWatch {
        QPointer<const QObject> control;
        std::function<void(const QMouseEvent&)> note;
    };
    std::vector<PressWatch> pressWatches;
};

State& state() {
    static State s;
    return s;
}

bool guiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool isFocusEvent(QEvent::Type type) {
    return type == QEvent::FocusIn || type == QEvent::FocusOut || type == QEvent::FocusAboutToChange;
}

// Events Qt sends from inside its own code and goes on after with the widget (a show goes on to the
// widget's children and its window): a notice made while one is delivered waits as one made in a
// focus change does. The enter and leave events come down a
// list of widgets Qt does not look at again, from a mouse move's delivery or from the show, hide,
// move or destruction of a widget under the pointer. A font, palette, style, enabled state or
// layout direction set on a window reaches each of its widgets from inside a walk over their
// parents' children; the activation change goes down the window's widgets; a paint is followed by
// the paint of the widget's children and the window's flush.
bool isQtStep(QEvent::Type type) {
    switch (type) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Paint:
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
        case QEvent::ActivationChange:
        case QEvent::LayoutDirectionChange: return true;
        default: return isFocusEvent(type);
    }
}

// Events Qt never sends from inside a focus change: seen at the depth of the focus event that made
// a notice, they are the next input, and the code that moved the focus is over. Not a close: Qt
// sends one to a window it is destroying, whose controls are half gone.
bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Timer:
        case QEvent::MetaCall:
        case QEvent::Quit: return true;
        default: return false;
    }
}

// Between Qt's focus change (sent from the event of depth waitingDepth - 1) and the delivery of the
// event that caused it: an application filter sees the event after the focus moved and before any
// widget does.
void drain();

// A press about to have the waiting notices told ahead of it: the controls watching presses take
// down what lies under the pointer first.
void notePress(const QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return;
    const auto& press = static_cast<const QMouseEvent&>(*event);
    // a note reaches nothing of the program's: the list stands while it runs
    for (const auto& w : state().pressWatches)
        if (w.control) guarded([&] { w.note(press); });
}

class TBeforeDelivery : public QObject {
public:
    static void install() {
        static TBeforeDelivery* filter = [] {
            auto* f = new TBeforeDelivery(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(f);
            return f;
        }();
        (void)filter;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        State& s = state();
        if (s.waiting.empty() || s.depth >= s.waitingDepth || isFocusEvent(event->type()) || !guiThread())
            return false;
        // An event Qt hands a widget past the application's delivery comes from inside Qt's own
        // code (the hover events it sends down the enter and leave lists): Qt is not done.
        if (s.delivered.empty() || s.delivered.back() != event) return false;
        // A handler that freed the receiver (the control clicked, or its window) ends its event here.
        if (s.telling) return false;
        const QPointer<QObject> alive(receiver);
        notePress(event);
        drain();
        return alive.isNull();
    }

private:
    using QObject::QObject;
};

}  // namespace

void Tell(const QObject* control, std::function<void()> notice) {
    State& s = state();
    if (s.focusDepth == 0 || !guiThread()) {
        guarded(notice);
        return;
    }
    TBeforeDelivery::install();
    s.waiting.push_back({control, std::move(notice)});
    s.waitingDepth = std::min(s.waitingDepth, s.focusDepth);
    // A focus moved outside any event: the event loop tells, unless input comes first.
    if (s.focusDepth == 1 && !s.posted) {
        s.posted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                // the delivery of this call told them
                state().posted = false;
            },
            Qt::QueuedConnection);
    }
}

namespace {

// Only where no focus change a waiting notice came from can still be running. One at a time from
// the front: a handler may move the focus again; its notices come after these, once its call has
// returned.
void drain() {
    State& s = state();
    const bool outer = !s.telling;
    s.telling = true;
    while (!s.waiting.empty()) {
        Notice n = std::move(s.waiting.front());
        s.waiting.pop_front();
        if (s.waiting.empty()) s.waitingDepth = INT_MAX;
        if (n.control) guarded(n.run);
    }
    if (outer) s.telling = false;
}

// The roads of event delivery wait while a notice runs: it may be inside a Qt step of its own (the
// hide of the editor it ends), whose inner events end before Qt is done with the widget. The
// running telling takes the rest once the notice has returned.
void drainFromDelivery() {
    if (!state().telling) drain();
}

}  // namespace

void Forget(const QObject* control) {
    State& s = state();
    std::erase_if(s.waiting, [control](const Notice& n) { return n.control == control; });
    if (s.waiting.empty()) s.waitingDepth = INT_MAX;
}

void WatchPresses(const QObject* control, std::function<void(const QMouseEvent&)> note) {
    auto& watches = state().pressWatches;
    std::erase_if(watches, [](const State::PressWatch& w) { return w.control.isNull(); });
    watches.push_back({control, std::move(note)});
}

void UnwatchPresses(const QObject* control) {
    std::erase_if(state().pressWatches,
                  [control](const State::PressWatch& w) { return w.control.isNull() || w.control == control; });
}

void OwnCall(const std::function<void()>& call) {
    if (!guiThread()) {
        call();
        return;
    }
    State& s = state();
    const int depth = s.depth;
    const bool inStep = s.focusDepth != 0;
    call();
    // Only what came from events the call sent (deeper than the caller) and only when no Qt step
    // around the caller is still running.
    if (!inStep && s.focusDepth == 0 && s.depth == depth && !s.waiting.empty() && s.waitingDepth > depth) drain();
}

void OwnStep(const std::function<void()>& call) {
    State& s = state();
    if (!guiThread() || s.focusDepth != 0) {
        call();
        return;
    }
    const int depth = s.depth;
    // The call's events come one deeper: they count as inside a Qt step, and their own ends tell
    // nothing (only a depth above the step's does).
    s.focusDepth = depth + 1;
    struct Restore {
        State& s;
        ~Restore() { s.focusDepth = 0; }
    } restore{s};
    call();
    s.focusDepth = 0;
    if (s.depth == depth && !s.waiting.empty() && s.waitingDepth > depth) drain();
}

bool TellWaiting() {
    State& s = state();
    if (s.waiting.empty()) return true;
    // Outside every event no focus change is running; inside one, only an event shallower than the
    // one the focus change was sent from is past it.
    if (s.depth != 0 && s.depth >= s.waitingDepth - 1) return false;
    drain();
    return true;
}

Delivery::Delivery(QObject* receiver, QEvent* event) {
    if (!guiThread()) return;
    State& s = state();
    const QEvent::Type type = event->type();
    if (!s.waiting.empty() && isInput(type) && s.depth < s.waitingDepth && !s.telling) {
        // A handler told here may free the receiver (the key's widget, or its window): the input
        // then goes nowhere.
        const QPointer<QObject> alive(receiver);
        notePress(event);
        drain();
        if (!alive) {
            receiverGone_ = true;
            return;
        }
    }
    counted_ = true;
    ++s.depth;
    s.delivered.push_back(event);
    if (isQtStep(type) && s.focusDepth == 0) {
        focus_ = true;
        s.focusDepth = s.depth;
    }
}

Delivery::~Delivery() {
    if (!counted_) return;
    State& s = state();
    const int depth = s.depth--;
    s.delivered.pop_back();
    if (focus_) s.focusDepth = 0;
    // The event that moved the focus has been delivered.
    if (!s.waiting.empty() && depth < s.waitingDepth) drainFromDelivery();
}

}  // namespace plat::focusNotices
