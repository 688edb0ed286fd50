/*
 * Supplies two monotonic clocks that differ in whether sleeping also runs pending Qt events, and a
 * replaceable source of local time. Each clock is created on first use and counts from that
 * moment, so readings of one cannot be compared with readings of the other.
 */
#include "platform/Clock.h"
#include "platform/CallOut.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <utility>

namespace plat {
namespace {

class RealClock final : public Clock {
public:
    RealClock() { timer_.start(); }
    int64_t nowMs() override { return timer_.elapsed(); }
    void sleepMs(int ms) override {
        // Events run only after the full sleep, so their handlers add to the wait: with ms 50 and
        // handlers taking 30, nowMs() moves on by about 80.
        QThread::msleep(static_cast<unsigned long>(ms));
        // The caller that sleeps watches what it holds: pending events run here.
        (void)plat::runOut({}, [] { QCoreApplication::processEvents(); });
    }

private:
    QElapsedTimer timer_;
};

class BlockingClock final : public Clock {
public:
    BlockingClock() { timer_.start(); }
    int64_t nowMs() override { return timer_.elapsed(); }
    void sleepMs(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }

private:
    QElapsedTimer timer_;
};

std::function<QDateTime()>& localNowSource() {
    static std::function<QDateTime()> source;
    return source;
}

}  // namespace

QDateTime localNow() {
    const std::function<QDateTime()>& source = localNowSource();
    return source ? source() : QDateTime::currentDateTime();
}

void setLocalNowSource(std::function<QDateTime()> source) { localNowSource() = std::move(source); }

Clock& realClock() {
    static RealClock clock;
    return clock;
}

Clock& blockingClock() {
    static BlockingClock clock;
    return clock;
}

}  // namespace plat
