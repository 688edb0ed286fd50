// A serial line is opened without sharing: a line another holder already has open, or that
// another port component of this program holds, is refused rather than shared (two readers of
// one line take each other's bytes).
#include "mbus/CommInt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace mbus;

namespace {

struct Pty {
    int master = -1;
    QString slave;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) ADD_FAILURE() << "no pseudo-terminal";
        slave = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Pty() { ::close(master); }
};

bool opens(TComm& comm) {
    try {
        comm.Open();
        return true;
    } catch (const ECommError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error accessing specified device"))) << e.message().toStdString();
        return false;
    }
}

TEST(HuntSerialShare, ALineAnotherHolderHasOpenIsNotOpenedShared) {
    Pty pty;
    // Another program holds the line (a terminal program, a second configurator).
    const int other = ::open(pty.slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    TComm comm;
    comm.SetDeviceName(pty.slave);
    EXPECT_FALSE(opens(comm)) << "the port opened a line that was already in use";
    comm.Close();
    ::close(other);
}

TEST(HuntSerialShare, TwoPortComponentsDoNotHoldOneLine) {
    Pty pty;
    TComm first;
    first.SetDeviceName(pty.slave);
    first.Open();
    TComm second;
    second.SetDeviceName(pty.slave);
    EXPECT_FALSE(opens(second)) << "a second component opened the line the first holds (running as uid "
                                << ::getuid() << ")";
    second.Close();
    first.Close();
}

}  // namespace
