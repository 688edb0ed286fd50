#include "platform/DeferredReports.h"

#include "platform/FocusNotices.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QThread>
#include <unordered_map>

namespace plat {

namespace {

// The controls that defer their reports, by their object. Widgets live in the GUI thread only; the
// events of other threads never look here, so no lock.
std::unordered_map<const QObject*, TDeferredReports*>& registry() {
    static std::unordered_map<const QObject*, TDeferredReports*> controls;
    return controls;
}

}  // namespace

TDeferredReports::TDeferredReports(QObject* owner) : owner_(owner) { registry()[owner] = this; }

// Gone before the control's base parts: an event delivered while they are destroyed no longer
// finds it, and one around the deletion finds its owner null. The windows it covers no longer
// lead to it either.
TDeferredReports::~TDeferredReports() {
    std::erase_if(registry(), [this](const auto& entry) { return entry.second == this; });
}

void TDeferredReports::Cover(QObject* window) {
    if (!window || window == owner_) return;
    auto& controls = registry();
    if (const auto it = controls.find(window); it != controls.end() && it->second == this) return;
    controls[window] = this;
    // A window freed before the owner takes its entry along, before its address can be reused.
    QObject::connect(window, &QObject::destroyed, window, [window, this] {
        const auto it = registry().find(window);
        if (it != registry().end() && it->second == this) registry().erase(it);
    });
}

TDeferredReports* TDeferredReports::of(const QObject* owner) {
    const auto it = registry().find(owner);
    return it == registry().end() ? nullptr : it->second;
}

void TDeferredReports::Tell(std::function<void()> report) {
    // Behind reports that still wait, in the order they came.
    if (depth_ > 0 || !waiting_.empty()) {
        waiting_.push_back(std::move(report));
        return;
    }
    guarded(report);
}

bool TDeferredReports::TellWaiting() {
    const QPointer<QObject> alive(owner_);
    const bool outer = telling_;
    telling_ = true;
    while (!waiting_.empty()) {
        const std::function<void()> report = std::move(waiting_.front());
        waiting_.pop_front();
        guarded(report);
        if (!alive) return false;
    }
    telling_ = outer;
    return true;
}

void TDeferredReports::leave() {
    // Events a handler causes end inside its report (freeing the control delivers some, while its
    // derived parts are gone already): what waits then is for the loop that runs the handlers.
    if (--depth_ != 0 || telling_ || waiting_.empty()) return;
    // The event may be one Qt sends from inside its focus change, resize or hide (a value committed
    // as the focus leaves), which goes on with the control afterwards: then the reports wait until
    // that is over too.
    focusNotices::Tell(owner_, [owner = QPointer<QObject>(owner_)] {
        if (TDeferredReports* r = owner ? of(owner) : nullptr) r->TellWaiting();
    });
}

TDeferredReports::QtCall::QtCall(TDeferredReports& reports) : owner_(reports.owner_) { ++reports.depth_; }

TDeferredReports::QtCall::~QtCall() {
    if (TDeferredReports* r = owner_ ? of(owner_) : nullptr) r->leave();
}

TDeferredReports::Delivery::Delivery(QObject* receiver) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread() || registry().empty()) return;
    for (QObject* o = receiver; o; o = o->parent())
        if (TDeferredReports* r = of(o)) {
            ++r->depth_;
            owners_.emplace_back(o);
        }
}

// The innermost control first: its reports may be what the outer one tells of in turn.
TDeferredReports::Delivery::~Delivery() {
    for (const QPointer<QObject>& owner : owners_)
        if (TDeferredReports* r = owner ? of(owner) : nullptr) r->leave();
}

}  // namespace plat
