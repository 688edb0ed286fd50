#pragma once
// The one road out of the control library into application code. A handler is the program's code:
// it may free the control that calls it, the window holding it, a component the control borrows, or
// the row or node the calling routine holds in hand. Every call out goes through `callOut` (a
// handler member) or `runOut` (anything else that reaches application code: a signal, a notice, a
// loop that lets pending events run), and both say whether everything the caller named survived.
// After a `false` the caller touches none of it again: it returns, or goes on only with what it can
// name as still there (`TWatch::has`).
#include "platform/Guard.h"

#include <QObject>
#include <QPointer>

#ifndef CONF_CALLOUT_INJECTION
#define CONF_CALLOUT_INJECTION 0
#endif

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

// What a routine holds across a call out: QObjects (the control, its window, borrowed components)
// and life tokens of plain objects (rows, nodes, records) that expire when the object goes.
class TWatch {
public:
    TWatch() = default;
    TWatch(const QObject* object) { add(object); }  // NOLINT: a bare control is the common watch
    TWatch(std::initializer_list<const QObject*> objects) {
        for (const QObject* o : objects) add(o);
    }
    // A plain object that keeps a life token (`std::weak_ptr<const void> LifeToken() const`).
    template <typename T>
        requires(!std::is_convertible_v<const T*, const QObject*>) &&
                requires(const T& t) { std::weak_ptr<const void>(t.LifeToken()); }
    TWatch(const T* object) {  // NOLINT: as a bare control
        if (object) add(object->LifeToken());
    }
    // Several of either kind: `{this, FHeader}`.
    template <typename A, typename B, typename... R>
    TWatch(const A* a, const B* b, const R*... more) {
        addAny(a);
        addAny(b);
        (addAny(more), ...);
    }


    // A null object is not watched: a component that is not set cannot be freed.
    TWatch& add(const QObject* object) {
        if (!object) return *this;
        QObject* o = const_cast<QObject*>(object);
        if (count_ < inline_.size()) inline_[count_++] = o;
        else more_.emplace_back(o);
        return *this;
    }
    TWatch& add(std::weak_ptr<const void> token) {
        tokens_.push_back(std::move(token));
        return *this;
    }

    // Whether every watched object and token is still there.
    bool alive() const {
        for (std::size_t i = 0; i < count_; ++i)
            if (inline_[i].isNull()) return false;
        for (const auto& o : more_)
            if (o.isNull()) return false;
        for (const auto& t : tokens_)
            if (t.expired()) return false;
        return true;
    }

    // Whether this one object is still there (it need not be watched: an object never watched reads
    // as gone, so a caller cannot mistake it for a survivor).
    bool has(const QObject* object) const {
        if (!object) return false;
        for (std::size_t i = 0; i < count_; ++i)
            if (inline_[i].data() == object) return true;
        for (const auto& o : more_)
            if (o.data() == object) return true;
        return false;
    }

#if CONF_CALLOUT_INJECTION
    // The injecting road acts on the first watched object, else on the control a token belongs to.
    QObject* first() const { return count_ ? inline_[0].data() : nullptr; }
    const std::vector<std::weak_ptr<const void>>& tokens() const { return tokens_; }
#endif

private:
    template <typename T>
    void addAny(const T* object) {
        if constexpr (std::is_convertible_v<const T*, const QObject*>)
            add(static_cast<const QObject*>(object));
        else if (object)
            add(object->LifeToken());
    }
    std::array<QPointer<QObject>, 4> inline_{};

    std::size_t count_ = 0;
    std::vector<QPointer<QObject>> more_;
    std::vector<std::weak_ptr<const void>> tokens_;
};

#if CONF_CALLOUT_INJECTION
}  // namespace plat
#include "platform/CallOutInjection.h"
namespace plat {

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
