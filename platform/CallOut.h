#pragma once
// The one road out of the control library into application code. A handler is the program's code:
// it may free the control that calls it, the window holding it, a component the control borrows, or
// the row or node the calling routine holds in hand. Every call out goes through `callOut` (a
// handler member) or `runOut` (anything else that reaches application code: a signal, a notice, a
// loop that lets pending events run), and both say whether everything the caller named survived.
// After a `false` the caller touches none of it again: it returns, or goes on only with what it can
// name as still there (`TWatch::has`).
#include "platform/Guard.h"
#include "platform/Watch.h"

#include <QObject>

#include <utility>

#if CONF_CALLOUT_INJECTION
#include "platform/CallOutInjection.h"
#endif

namespace plat {

#if CONF_CALLOUT_INJECTION

// The test build's road: the same calls, each also a place where the injecting road may do what a
// handler may do (platform/CallOutInjection.h). The watch is taken through TWatchAt, which keeps
// the place of the call.
template <typename Body>
[[nodiscard]] bool runOut(TWatchAt watch, Body&& body) {
    injection::TReach reach(watch);
    std::forward<Body>(body)();
    reach.Act();
    return watch.alive();
}

template <typename Handler, typename... Args>
[[nodiscard]] bool callOut(TWatchAt watch, const Handler& handler, Args&&... args) {
    injection::TReach reach(watch);
    if (reach.Wanted()) (reach.Hold(args), ...);
    if (handler) {
        Handler call = handler;
        call(std::forward<Args>(args)...);
    }
    reach.Act();
    return watch.alive();
}

template <typename Handler, typename... Args>
[[nodiscard]] bool callOutGuarded(TWatchAt watch, const Handler& handler, Args&&... args) {
    injection::TReach reach(watch);
    if (reach.Wanted()) (reach.Hold(args), ...);
    guarded([&] {
        if (handler) {
            Handler call = handler;
            call(std::forward<Args>(args)...);
        }
        reach.Act();
    });
    return watch.alive();
}
#else
// Runs `body`, code that may reach the application, and tells whether what `watch` names survived.
template <typename Body>
[[nodiscard]] bool runOut(const TWatch& watch, Body&& body) {
    std::forward<Body>(body)();
    return watch.alive();
}

// Calls the handler member `handler(args...)` when it is set and tells whether what `watch` names
// survived (an unset handler changes nothing: true). The handler is called through a copy: it may
// free the object that holds the member while it runs.
template <typename Handler, typename... Args>
[[nodiscard]] bool callOut(const TWatch& watch, const Handler& handler, Args&&... args) {
    if (!handler) return true;
    Handler call = handler;
    call(std::forward<Args>(args)...);
    return watch.alive();
}

// The same from inside a Qt event handler: an exception out of the handler goes to the general
// error handler instead of crossing the event dispatch.
template <typename Handler, typename... Args>
[[nodiscard]] bool callOutGuarded(const TWatch& watch, const Handler& handler, Args&&... args) {
    if (!handler) return true;
    Handler call = handler;
    guarded([&] { call(std::forward<Args>(args)...); });
    return watch.alive();
}

#endif

// Puts back what a routine changed on the watched objects when its scope ends, unless one of them
// went meanwhile (a handler called inside the scope freed it): a flag, a nesting count, an update
// bracket. `auto done = plat::onExitAlive(this, [&] { FInClick = false; });`
template <typename Body>
class TOnExitAlive {
public:
    TOnExitAlive(TWatch watch, Body body) : watch_(std::move(watch)), body_(std::move(body)) {}
    TOnExitAlive(const TOnExitAlive&) = delete;
    TOnExitAlive& operator=(const TOnExitAlive&) = delete;
    ~TOnExitAlive() {
        if (watch_.alive()) body_();
    }

private:
    TWatch watch_;
    Body body_;
};

template <typename Body>
[[nodiscard]] TOnExitAlive<Body> onExitAlive(TWatch watch, Body body) {
    return TOnExitAlive<Body>(std::move(watch), std::move(body));
}

}  // namespace plat
