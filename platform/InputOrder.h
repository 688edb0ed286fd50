#pragma once
// A step a control defers until its key handler is over (the Tab that Enter stands for, the focus
// moved on after an edit) comes before any key typed after the one that asked for it, as a
// window system's posted message comes before its queued input. Posted at the back of the event
// queue, it would come after keys typed quickly, and those would land in the control being left.
#include <QEvent>
#include <QObject>

#include <functional>

namespace plat {

// Delivers `event` (taken over) to `receiver` once the running handler returns. Until then, keys
// that reach any widget wait, in the order typed; after it they go to the widget that has the
// focus then. A receiver freed meanwhile gets nothing; the waiting keys go on all the same.
void postAheadOfInput(QObject* receiver, QEvent* event);

// The same for a step written as code: `step` runs once the running handler returns, unless
// `context` was freed by then.
void runAheadOfInput(QObject* context, std::function<void()> step);

// Whether keys are waiting for such a step (tests and diagnostics).
bool inputHeld();

}  // namespace plat
