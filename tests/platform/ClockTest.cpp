// The clocks code waits with: the real clock's sleep lets the window's pending events run, the
// blocking clock's does not.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include "platform/Clock.h"

TEST(Clocks, TheRealClocksSleepRunsPendingEventsTheBlockingClocksDoesNot) {
    QObject receiver;
    int ran = 0;
    QMetaObject::invokeMethod(&receiver, [&] { ++ran; }, Qt::QueuedConnection);
    plat::blockingClock().sleepMs(1);
    EXPECT_EQ(ran, 0) << "the blocking clock ran the window's events";
    const int64_t before = plat::realClock().nowMs();
    plat::realClock().sleepMs(1);
    EXPECT_EQ(ran, 1) << "the real clock's sleep left the pending event waiting";
    EXPECT_GE(plat::realClock().nowMs(), before + 1);
}
