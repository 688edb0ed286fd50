#include "platform/DeferredReports.h"

#include "platform/FocusNotices.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace plat {

namespace {

// The controls that defer their reports, by their object and the windows they cover: one object may
// be the owner of one and covered by another (a pop-up whose edit has reports of its own). Widgets
// live in the GUI thread only; the events of other threads never look here, so no lock.
using Registry = std::unordered_map<const QObject*, std::vector<TDeferredReports*>>;
Registry& registry() {
    static Registry controls;
    return controls;
}

void unregister(const QObject* object, const TDeferredReports* reports) {
    const auto it = registry().find(object);
    if (it == registry().end()) return;
    std::erase(it->second, reports);
    if (it->second.empty()) registry().erase(it);
}

}  // namespace

TDeferredReports::TDeferredReports(QObject* owner) : owner_(owner) { registry()[owner].push_back(this); }

// Gone before the control's base parts: an event delivered while they are destroyed no longer
// finds it, and one around the deletion finds its owner null. The windows it covers no longer
// lead to it either.
TDeferredReports::~TDeferredReports() {
    for (auto it = registry().begin(); it != registry().end();) {
        std::erase(it->second, this);
        it = it->second.empty() ? registry().erase(it) : std::next(it);
    }
}

void TDeferredReports::Cover(QObject* window) {
    if (!window || window == owner_) return;
    std::vector<TDeferredReports*>& covering = registry()[window];
    if (std::find(covering.begin(), covering.end(), this) != covering.end()) return;
    covering.push_back(this);
    // A window freed before the owner takes its entry along, before its address can be reused.
    QObject::connect(window, &QObject::destroyed, window, [window, this] { unregister(window, this); });
}

bool TDeferredReports::Busy(const QObject* current) const {
    int own = 0;
    for (const QObject* o = current; o && own == 0; o = o->parent())
        if (const auto it = registry().find(o); it != registry().end())
            own = std::find(it->second.begin(), it->second.end(), this) != it->second.end() ? 1 : 0;
    return depth_ > own;
}

TDeferredReports* TDeferredReports::of(const QObject* owner) {
    const auto it = registry().find(owner);
    if (it == registry().end()) return nullptr;
    for (TDeferredReports* r : it->second)
        if (r->owner_ == owner) return r;
    return nullptr;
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
    std::vector<const TDeferredReports*> counted;
    for (QObject* o = receiver; o; o = o->parent()) {
        const auto it = registry().find(o);
        if (it == registry().end()) continue;
        for (TDeferredReports* r : it->second) {
            // once a delivery, though it lies inside two windows the reports cover
            if (std::find(counted.begin(), counted.end(), r) != counted.end()) continue;
            counted.push_back(r);
            ++r->depth_;
            owners_.emplace_back(r->owner_);
        }
    }
}

// The innermost control first: its reports may be what the outer one tells of in turn.
TDeferredReports::Delivery::~Delivery() {
    for (const QPointer<QObject>& owner : owners_)
        if (TDeferredReports* r = owner ? of(owner) : nullptr) r->leave();
}

}  // namespace plat
