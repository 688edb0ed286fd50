/*
 * Keeps a QTimer in step with interval, switch and handler: each setter ends in update(), which
 * stops the countdown and begins a full new one if Running() holds. Expiry and manual firing meet
 * in Fire(), which tests Running() again before it calls the handler.
 */
#include "platform/Timer.h"

#include "platform/CallOut.h"
#include "platform/Guard.h"

#include <QTimer>

namespace plat {
namespace {
bool manualTimers = false;
}

TTimer::TTimer(QObject* owner) : QObject(owner), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, [this] { Fire(); });
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int ms) {
    // An equal value leaves the countdown alone: 900 ms into an interval of 1000,
    // SetInterval(1000) still expires 100 ms later.
    if (ms == interval_) return;
    interval_ = ms;
    update();
}

void TTimer::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    update();
}

void TTimer::SetOnTimer(std::function<void(QObject*)> handler) {
    onTimer_ = std::move(handler);
    update();
}

bool TTimer::Running() const { return enabled_ && interval_ > 0 && onTimer_; }

bool TTimer::Fire() {
    if (!Running()) return false;
    // untouched after: the handler may free or reconfigure the timer; only the answer is returned
    (void)plat::callOutGuarded(this, onTimer_, this);
    return true;
}

void TTimer::update() {
    timer_->stop();
    if (!Running()) return;
    ++starts_;
    if (!manualTimers) timer_->start(interval_);
}

void TTimer::SetManual(bool manual) { manualTimers = manual; }
bool TTimer::Manual() { return manualTimers; }

}  // namespace plat
