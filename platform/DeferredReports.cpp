#include "platform/DeferredReports.h"

#include "platform/FocusNotices.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <unordered_map>

namespace plat {

namespace {

// The reports counted at each object: its own (a control's), first, then those of the controls that
// cover it as a window of theirs. Widgets live in the GUI thread only; the events of other threads
// never look here, so no lock.
std::unordered_map<const QObject*, std::vector<TDeferredReports*>>& registry() {
    static std::unordered_map<const QObject*, std::vector<TDeferredReports*>> controls;
    return controls;
}

// Tells one instance from a later one at a freed one's address.
quint64 nextSerial() {
    static quint64 serial = 0;
    return ++serial;
}

}  // namespace

TDeferredReports::TDeferredReports(QObject* owner) : owner_(owner), serial_(nextSerial()) {
    auto& at = registry()[owner];
    at.insert(at.begin(), this);
}

// Gone before the control's base parts: an event delivered while they are destroyed no longer
// finds it, and one around the deletion finds its owner null. The windows it covers no longer
// lead to it either; it costs what it registered, not the whole registry.
TDeferredReports::~TDeferredReports() {
    unlink(owner_);
    for (const auto& [window, connection] : covered_) {
        QObject::disconnect(connection);
        unlink(window);
    }
}

void TDeferredReports::unlink(const QObject* at) {
    auto& controls = registry();
    const auto it = controls.find(at);
    if (it == controls.end()) return;
    std::erase(it->second, this);
    if (it->second.empty()) controls.erase(it);
}

void TDeferredReports::Cover(QObject* window) {
    if (!window || window == owner_) return;
    for (const auto& c : covered_)
        if (c.first == window) return;
    registry()[window].push_back(this);
    // A window freed before the owner takes its entry along, before its address can be reused.
    covered_.emplace_back(window, QObject::connect(window, &QObject::destroyed, window, [window, this] {
                              unlink(window);
                              std::erase_if(covered_, [window](const auto& c) { return c.first == window; });
                          }));
}

TDeferredReports* TDeferredReports::found(const QObject* at, TDeferredReports* reports, quint64 serial) {
    const auto it = registry().find(at);
    if (it == registry().end()) return nullptr;
    for (TDeferredReports* r : it->second)
        if (r == reports) return r->serial_ == serial ? r : nullptr;
    return nullptr;
}

bool TDeferredReports::Busy(const QObject* current) const {
    // The delivery of `current` counted this once when its way up passes an object this is listed at.
    int own = 0;
    for (const QObject* o = current; o && own == 0; o = o->parent())
        if (const auto it = registry().find(o); it != registry().end())
            own = std::find(it->second.begin(), it->second.end(), this) != it->second.end() ? 1 : 0;
    return depth_ > own;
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
    // Every count comes from a QtCall or a Delivery that found this very instance; a count below
    // nought would let reports run inside Qt's code.
    Q_ASSERT(depth_ > 0);
    if (depth_ <= 0 || --depth_ != 0 || telling_ || waiting_.empty()) return;
    // The event may be one Qt sends from inside its focus change, resize or hide (a value committed
    // as the focus leaves), which goes on with the control afterwards: then the reports wait until
    // that is over too.
    focusNotices::Tell(owner_, [owner = QPointer<QObject>(owner_), self = this, serial = serial_] {
        if (TDeferredReports* r = owner ? found(owner, self, serial) : nullptr) r->TellWaiting();
    });
}

TDeferredReports::QtCall::QtCall(TDeferredReports& reports)
    : owner_(reports.owner_), reports_(&reports), serial_(reports.serial_) {
    ++reports.depth_;
}

TDeferredReports::QtCall::~QtCall() {
    if (TDeferredReports* r = owner_ ? found(owner_, reports_, serial_) : nullptr) r->leave();
}

TDeferredReports::Delivery::Delivery(QObject* receiver) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread() || registry().empty()) return;
    for (QObject* o = receiver; o; o = o->parent()) {
        const auto it = registry().find(o);
        if (it == registry().end()) continue;
        for (TDeferredReports* r : it->second) {
            // once a delivery, though its way up passes two objects the reports are listed at
            if (std::any_of(held_.begin(), held_.end(), [r](const Held& h) { return h.reports == r; })) continue;
            ++r->depth_;
            held_.push_back({o, r, r->serial_});
        }
    }
}

// The innermost control first: its reports may be what the outer one tells of in turn. A report
// told here may free any of the others: each is looked up again.
TDeferredReports::Delivery::~Delivery() {
    for (const Held& h : held_)
        if (TDeferredReports* r = h.at ? found(h.at, h.reports, h.serial) : nullptr) r->leave();
}

}  // namespace plat
