#include "platform/InputOrder.h"

#include "platform/Guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <vector>

namespace plat {
namespace {

int deferredStepType() {
    static const int type = QEvent::registerEventType();
    return type;
}

// Carries the deferred step to the gate, which hands it on and then lets the held keys go.
class TDeferredStep final : public QEvent {
public:
    TDeferredStep(QObject* receiver, QEvent* event)
        : QEvent(QEvent::Type(deferredStepType())), receiver_(receiver), event_(event) {}
    TDeferredStep(QObject* context, std::function<void()> step)
        : QEvent(QEvent::Type(deferredStepType())), receiver_(context), step_(std::move(step)) {}
    QPointer<QObject> receiver_;
    std::unique_ptr<QEvent> event_;
    std::function<void()> step_;
};

class TInputGate final : public QObject {
public:
    TInputGate() : QObject(QCoreApplication::instance()) { QCoreApplication::instance()->installEventFilter(this); }

    void post(TDeferredStep* step) {
        ++pending_;
        waiting_.emplace_back(step->receiver_);
        // Ahead of other posted events; window-system keys already read are held by the filter.
        QCoreApplication::postEvent(this, step, Qt::HighEventPriority);
    }
    bool held() const { return pending_ > 0 || !keys_.empty(); }

protected:
    bool event(QEvent* e) override {
        if (e->type() != deferredStepType()) return QObject::event(e);
        auto* step = static_cast<TDeferredStep*>(e);
        QPointer<TInputGate> self(this);
        passing_ = true;
        guarded([&] {
            if (!step->receiver_) return;
            if (step->event_)
                QCoreApplication::sendEvent(step->receiver_, step->event_.get());
            else if (step->step_)
                step->step_();
        });
        if (!self) return true;
        passing_ = false;
        --pending_;
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
            if (*it == step->receiver_) {
                waiting_.erase(it);
                break;
            }
        release();
        return true;
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (passing_ || !held() || !watched->isWidgetType()) return false;
        // Only keys for the window the waiting step belongs to wait: another window's keys were
        // never typed after it.
        if (keys_.empty() && !waitsFor(static_cast<QWidget*>(watched)->window())) return false;
        switch (e->type()) {
            case QEvent::ShortcutOverride:
                // The widget claims the key, so no shortcut fires ahead of the keys before it.
                e->accept();
                return true;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                keys_.emplace_back(static_cast<QKeyEvent*>(e->clone()));
                e->accept();
                return true;
            default: return false;
        }
    }

private:
    // The held keys go to the focus widget of their time, one by one, until a key asks for another
    // deferred step: the keys after it wait for that one.
    void release() {
        QPointer<TInputGate> self(this);
        while (self && pending_ == 0 && !keys_.empty()) {
            std::unique_ptr<QKeyEvent> key(keys_.front().release());
            keys_.pop_front();
            QWidget* target = QApplication::focusWidget();
            if (!target) target = QApplication::activeWindow();
            if (!target) continue;
            passing_ = true;
            guarded([&] { QApplication::sendEvent(target, key.get()); });
            if (self) passing_ = false;
        }
    }

    bool waitsFor(const QWidget* window) const {
        for (const QPointer<QObject>& r : waiting_)
            if (r && r->isWidgetType() && static_cast<QWidget*>(r.data())->window() == window) return true;
        return false;
    }

    int pending_ = 0;
    std::vector<QPointer<QObject>> waiting_;  // the receivers of the steps on their way
    bool passing_ = false;
    std::deque<std::unique_ptr<QKeyEvent>> keys_;
};

QPointer<TInputGate>& gateRef() {
    static QPointer<TInputGate> gate;
    return gate;
}

TInputGate& gate() {
    QPointer<TInputGate>& g = gateRef();
    if (!g) g = new TInputGate;
    return *g;
}

}  // namespace

void postAheadOfInput(QObject* receiver, QEvent* event) { gate().post(new TDeferredStep(receiver, event)); }

void runAheadOfInput(QObject* context, std::function<void()> step) {
    gate().post(new TDeferredStep(context, std::move(step)));
}

bool inputHeld() {
    const QPointer<TInputGate>& g = gateRef();
    return g && g->held();
}

}  // namespace plat
