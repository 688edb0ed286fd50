// A serial line is opened without sharing: a line another program holds locked, or that another
// port component of this program holds, is refused rather than shared (two readers of one line
// take each other's bytes).
#include "mbus/CommInt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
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

TEST(SerialNoSharing, ALineAnotherProgramHoldsLockedIsRefused) {
    Pty pty;
    // Another program holds the line and has locked it (a second configurator, a terminal program
    // that locks its line).
    const int other = ::open(pty.slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    TComm comm;
    comm.SetDeviceName(pty.slave);
    try {
        comm.Open();
        ADD_FAILURE() << "the port opened a line another program holds";
    } catch (const ECommError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("in use by another program"))) << e.message().toStdString();
    }
    comm.Close();
    // Once the other program lets go, the line opens.
    ::close(other);
    EXPECT_TRUE(opens(comm));
    comm.Close();
}

TEST(SerialNoSharing, TwoPortComponentsDoNotHoldOneLine) {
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
