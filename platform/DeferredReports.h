#pragma once
// What a control tells its handlers of from inside Qt's own code (a signal of a pick, a typed text, a
// new value; the hiding of its pop-up) waits until that code has returned: Qt goes on with the
// control after the signal, and a handler is the program's code and may free the control. The wait
// is short: the event Qt is delivering to the control, or to a widget inside it (its list, its
// calendar, its edit field), ends, or the control's own call into Qt returns; then the reports run
// in the order they came, before anything else happens. A report made with no Qt code of the
// control on the stack (a Qt setter the program calls) runs at once, as before. A freed control's
// waiting reports go with it.
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <vector>

namespace plat {

class TDeferredReports {
public:
    explicit TDeferredReports(QObject* owner);
    ~TDeferredReports();
    TDeferredReports(const TDeferredReports&) = delete;
    TDeferredReports& operator=(const TDeferredReports&) = delete;

    // Runs `report` now, or once Qt's code of the owner has returned.
    void Tell(std::function<void()> report);
    // Events delivered to `window` or inside it count as Qt's code of the owner too: for a window of
    // the owner's own that has no parent (its pop-up), whose widgets report through the owner. A
    // window that holds reports of its own keeps them: its events count for both, its own first.
    void Cover(QObject* window);
    // Whether Qt's code of the owner, or of a window it covers, is on the stack (a call out of the
    // control may be running) besides the delivery of the event to `current` the caller handles.
    bool Busy(const QObject* current = nullptr) const;
    // Runs what waits now, for the control's own code that knows no Qt code of it lies beneath;
    // false when a report freed the owner (and this with it).
    bool TellWaiting();

    // A call of the control's own into Qt code that may report (showing or hiding its pop-up):
    // what it reports waits until the call returns, or until the event around it ends.
    class QtCall {
    public:
        explicit QtCall(TDeferredReports& reports);
        ~QtCall();
        QtCall(const QtCall&) = delete;
        QtCall& operator=(const QtCall&) = delete;

    private:
        QPointer<QObject> owner_;
        TDeferredReports* reports_;
        quint64 serial_;
    };

    // For the application's event delivery: the controls the receiver is, or lies inside, are in
    // Qt's code until the event has been delivered.
    class Delivery {
    public:
        explicit Delivery(QObject* receiver);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        struct Held {
            QPointer<QObject> at;  // the receiver or the parent the reports were found at
            TDeferredReports* reports;
            quint64 serial;
        };
        std::vector<Held> held_;
    };

private:
    // `reports` if it is still registered at `at` and is the one counted (not another at its address).
    static TDeferredReports* found(const QObject* at, TDeferredReports* reports, quint64 serial);
    void unlink(const QObject* at);
    void leave();

    QObject* owner_;
    quint64 serial_;
    // The windows covered, each with the connection that drops its entry when it goes first.
    std::vector<std::pair<const QObject*, QMetaObject::Connection>> covered_;
    int depth_ = 0;         // Qt's code of the owner on the stack, one inside another
    bool telling_ = false;  // a handler of a waiting report is running
    std::deque<std::function<void()>> waiting_;
};

}  // namespace plat
