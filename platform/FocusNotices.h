#pragma once
// A control's enter and exit notices to the program wait until Qt's focus change is over. Qt sends
// the focus-out and focus-in from inside its own setFocus, clearFocus, Tab walk and click-focus, and
// goes on with both widgets after the events; a handler is the program's code and may free the
// control or its window. So a notice made while a focus event is delivered waits, in the order the
// focus moved (exit of the old, then enter of the new), until the code that moved the focus has
// returned: the event around it ends, or another event is about to reach a widget (the mouse press
// whose click moved the focus, a key, a timer); a move made outside any event (a start-up step)
// tells its notices from the event loop, or before the next input. A freed control's notice goes
// with it. A notice made outside a focus event runs at once.
//
// A resize, a show, a hide, and the mouse's enter and leave are Qt's own steps of the same kind: Qt
// sends the resize event from inside its resizing and layout code, the show and hide events from
// inside QWidget::show and hide (going on to the widget's children), and the enter and leave events
// down a list of widgets, from a mouse move's delivery or a widget shown, hidden or moved under the
// pointer; it goes on with the widgets after each. A notice made while one is delivered waits by the
// same rule. So do a paint (Qt paints the children and flushes the window after it) and the change
// of a font, palette, style, enabled state, activation or layout direction (Qt sends it from a walk
// over the window's widgets and goes on with their siblings and parents).
#include <QEvent>
#include <QMouseEvent>
#include <QObject>

#include <functional>

namespace plat::focusNotices {

// Runs `notice` now, or once Qt's focus change has returned (dropped if `control` is freed first).
void Tell(const QObject* control, std::function<void()> notice);

// Drops what waits for `control`: it is being destroyed, and a handler must not meet it half gone.
void Forget(const QObject* control);

// Runs `call`, a control's own call into Qt that sends such events (hiding its editor), and then
// what they told, once the call has returned and before the caller goes on; what a focus change
// around the call told still waits for it.
void OwnCall(const std::function<void()>& call);

// Runs `call`, a control's own call into Qt that sends events from inside Qt's code and goes on with
// their widgets after them (a page shown under the pointer: Qt sends the enter events down a list it
// does not look at again): what is told meanwhile waits as in Qt's own steps, and is told once the
// call has returned, before the caller goes on; a Qt step around the caller still holds it.
void OwnStep(const std::function<void()>& call);

// Runs `note` with a pointer press (or double click) just before what waits is told ahead of it:
// the handlers told may move what lies under the pointer, and `control` takes down here what the
// user pressed, as it was shown. `note` reaches nothing of the program's. It goes with `control`,
// or at UnwatchPresses.
void WatchPresses(const QObject* control, std::function<void(const QMouseEvent&)> note);
void UnwatchPresses(const QObject* control);

// Runs what waits, for code outside Qt's focus change (outside every event, or in an event
// shallower than the one that moved the focus); false when a focus change may still be running.
bool TellWaiting();

// For the application's event delivery: one event delivered to `receiver`.
class Delivery {
public:
    Delivery(QObject* receiver, QEvent* event);
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    // The notices told before the event freed its receiver: the event is not delivered.
    bool ReceiverGone() const { return receiverGone_; }

private:
    bool receiverGone_ = false;
    bool counted_ = false;
    bool focus_ = false;
};

}  // namespace plat::focusNotices
