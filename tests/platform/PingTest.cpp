#include "platform/Ping.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

// The system as a script: which ICMP sockets it grants (0) or refuses (an errno), whether it has a
// ping program, what its group range says. A granted socket is a real socket of the kind asked when
// `real` is set, else a stand-in the caller closes.
class ScriptedIcmp final : public plat::IcmpSystem {
public:
    int datagramErrno = 0;
    int rawErrno = 0;
    bool real = false;
    QString program;
    QString range = QStringLiteral("1 0");
    std::vector<int> asked;
    int openIcmpSocket(int type) override {
        asked.push_back(type);
        const int e = type == SOCK_DGRAM ? datagramErrno : rawErrno;
        if (e != 0) {
            errno = e;
            return -1;
        }
        if (real) return plat::IcmpSystem::openIcmpSocket(type);
        return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    QString pingProgram() override { return program; }
    QString pingGroupRange() override { return range; }
};

TEST(EchoRoad, EachRoadIsTakenOnlyWhenTheOnesBeforeItAreClosed) {
    using R = plat::EchoRoad;
    struct Case {
        const char* name;
        int datagramErrno, rawErrno;
        const char* program;
        R road;
        std::vector<int> asked;
    } cases[] = {
        {"datagram socket allowed to the group", 0, 0, "/bin/ping", R::Datagram, {SOCK_DGRAM}},
        {"group outside the range, raw socket allowed", EACCES, 0, "/bin/ping", R::Raw, {SOCK_DGRAM, SOCK_RAW}},
        {"kernel without datagram echo, raw allowed", EPROTONOSUPPORT, 0, "", R::Raw, {SOCK_DGRAM, SOCK_RAW}},
        {"both sockets refused, ping program present", EACCES, EPERM, "/bin/ping", R::Program,
         {SOCK_DGRAM, SOCK_RAW}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedIcmp sys;
        sys.datagramErrno = c.datagramErrno;
        sys.rawErrno = c.rawErrno;
        sys.program = QString::fromLatin1(c.program);
        const plat::OpenedRoad road = plat::openEchoRoad(sys);
        EXPECT_EQ(road.road, c.road);
        EXPECT_EQ(sys.asked, c.asked);
        if (c.road == R::Program) {
            EXPECT_EQ(road.fd, -1);
            EXPECT_EQ(road.program, sys.program);
        } else {
            EXPECT_GE(road.fd, 0);
            ::close(road.fd);
        }
    }
}

// No road at all is the system's refusal, told with its setting; a system out of sockets is not.
TEST(EchoRoad, NoRoadIsARefusalWithTheSystemSetting) {
    ScriptedIcmp sys;
    sys.datagramErrno = EACCES;
    sys.rawErrno = EPERM;
    sys.range = QStringLiteral("1 0");
    try {
        plat::openEchoRoad(sys);
        ADD_FAILURE() << "no road, yet no refusal";
    } catch (const plat::EchoNotPermitted& e) {
        EXPECT_EQ(e.groupRange, QStringLiteral("1 0"));
        EXPECT_EQ(e.group, static_cast<unsigned>(::getegid()));
        EXPECT_NE(std::string(e.what()).find("net.ipv4.ping_group_range"), std::string::npos) << e.what();
    }

    ScriptedIcmp full;
    full.datagramErrno = EMFILE;
    try {
        plat::openEchoRoad(full);
        ADD_FAILURE() << "no socket, yet no error";
    } catch (const plat::EchoNotPermitted&) {
        ADD_FAILURE() << "a process out of files is not forbidden to ping";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("ICMP socket"), std::string::npos) << e.what();
    }
    EXPECT_EQ(full.asked, std::vector<int>{SOCK_DGRAM});
}

// Through the pinger: a wrong address stays a wrong address even where pings are forbidden, and a
// good one meets the refusal before anything is sent.
TEST(EchoRoad, PingerTellsAWrongAddressFromARefusal) {
    ScriptedIcmp sys;
    sys.datagramErrno = EACCES;
    sys.rawErrno = EPERM;
    auto pinger = plat::makeSystemPinger(sys);
    try {
        pinger->echo(QStringLiteral("300.1.1.1"), 400, 1024);
        ADD_FAILURE() << "a wrong address was sent";
    } catch (const plat::EchoNotPermitted&) {
        ADD_FAILURE() << "a wrong address was taken for a refusal";
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(sys.asked.empty()) << "the address is checked before any socket is asked for";
    EXPECT_THROW(pinger->echo(QStringLiteral("192.168.2.205"), 400, 1024), plat::EchoNotPermitted);
}

// The program road: its exit code is the answer; a program the system refuses its socket is a
// refusal, not a device that does not answer.
TEST(EchoRoad, PingProgramRoad) {
    // The program is killed only well after its own wait: a loaded machine starting the scripts slowly
    // must not turn an answer into a kill.
    constexpr int kWaitMs = 10000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* body;
        int outcome;  // 1 answered, 0 not answered, -1 refused, -2 no network leads there
    } cases[] = {
        {"answered", "exit 0", 1},
        {"no answer", "exit 1", 0},
        {"socket refused to the program", "echo 'ping: socket: Operation not permitted' >&2; exit 2", -1},
        {"no route at all", "echo 'ping: sendmsg: Network is unreachable' >&2; exit 2", -2},
        {"other failure", "echo 'ping: sendmsg: No buffer space available' >&2; exit 2", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = dir.path() + QStringLiteral("/ping%1").arg(++n);
        writeAll(script, QByteArray("#!/bin/sh\necho \"$@\" > \"$0.args\"\n") + c.body + "\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ScriptedIcmp sys;
        sys.datagramErrno = EACCES;
        sys.rawErrno = EPERM;
        sys.program = script;
        auto pinger = plat::makeSystemPinger(sys);
        if (c.outcome == -1) {
            EXPECT_THROW(pinger->echo(QStringLiteral("192.168.2.205"), kWaitMs, 1024), plat::EchoNotPermitted);
        } else if (c.outcome == -2) {
            EXPECT_THROW(pinger->echo(QStringLiteral("192.168.2.205"), kWaitMs, 1024), plat::NetworkUnreachable);
        } else {
            const plat::EchoReply r = pinger->echo(QStringLiteral("192.168.2.205"), kWaitMs, 1024);
            EXPECT_EQ(r.answered, c.outcome == 1);
            EXPECT_EQ(r.bytes > 0, c.outcome == 1);
        }
        const QByteArray args = readAll(script + QStringLiteral(".args"));
        EXPECT_TRUE(args.trimmed().endsWith("192.168.2.205")) << args.constData();
        EXPECT_TRUE(args.contains("-s 1016")) << args.constData();
    }
}

// The pinger lets pending events run while it waits for the program; when the program ends during
// that time, the event loop reaps it, and its answer still counts. A posted event holds the event
// loop until the script has ended and lets the loop run once more, as application code may, so the
// loop sees the end first (on a loaded machine the pinger's own pass does it now and then).
TEST(EchoRoad, ProgramEndingWhileEventsRunStillAnswers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.path() + QStringLiteral("/ping");
    const QString done = script + QStringLiteral(".done");
    // The pause makes the pinger's first short wait run out before the program ends.
    writeAll(script, "#!/bin/sh\nsleep 0.2\n: > \"$0.done\"\nexit 0\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Holder final : QObject {
        QString done;
        bool held = false;
        void customEvent(QEvent*) override {
            QElapsedTimer clock;
            clock.start();
            while (!QFile::exists(done) && clock.elapsed() < 5000) QThread::msleep(5);
            QThread::msleep(150);  // the script's exit, right after its last step
            QCoreApplication::processEvents();
            held = true;
        }
    } holder;
    holder.done = done;
    QCoreApplication::postEvent(&holder, new QEvent(QEvent::User));

    ScriptedIcmp sys;
    sys.datagramErrno = EACCES;
    sys.rawErrno = EPERM;
    sys.program = script;
    auto pinger = plat::makeSystemPinger(sys);
    const plat::EchoReply r = pinger->echo(QStringLiteral("192.168.2.205"), 3000, 1024);
    EXPECT_TRUE(holder.held) << "the event loop never ran while the program was waited for";
    EXPECT_TRUE(r.answered);
}

// Each socket road carries a real echo to the loopback device and reads its answer (a raw socket
// sees the IP header first, a datagram socket does not). A road this machine does not open to the
// tests is skipped.
TEST(EchoRoad, SocketRoadsAnswerOnLoopback) {
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        SCOPED_TRACE(type == SOCK_DGRAM ? "datagram" : "raw");
        const int probe = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (probe < 0) {
            std::cout << "[ SKIPPED ] this machine refuses ICMP sockets of that kind here\n";
            continue;
        }
        ::close(probe);
        ScriptedIcmp sys;
        sys.real = true;
        if (type == SOCK_RAW) sys.datagramErrno = EACCES;
        auto pinger = plat::makeSystemPinger(sys);
        const plat::EchoReply r = pinger->echo(QStringLiteral("127.0.0.1"), 400, 1024);
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(r.bytes, 1016);
        EXPECT_EQ(sys.asked.back(), type);
    }
}

}  // namespace
