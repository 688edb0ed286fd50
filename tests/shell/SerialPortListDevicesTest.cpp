// The serial-port list shows ports: a plain file left where an adapter's device would be (written
// by "echo ... > /dev/ttyUSB0" while no adapter was plugged in) or a device that is no terminal is
// not offered as a port. The test gives a child process its own /dev (a private mount namespace,
// so the machine's /dev is never touched); without the rights for that it is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <string>

#include "shell/UComon.h"

namespace {

// Runs in the child: builds the /dev the list is taken from, mounts it and writes the list, one
// path a line, to `out`. Exit code 2: no private /dev could be made.
[[noreturn]] void listInOwnDev(const std::string& dev, int out) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
    int master = -1, slave = -1;
    char slaveName[256] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) _exit(2);
    const std::string pts = dev + "/pts";
    mkdir(pts.c_str(), 0755);
    if (mount("/dev/pts", pts.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) _exit(2);
    for (const auto& [name, major, minor] : {std::tuple{"null", 1, 3}, {"zero", 1, 5}, {"urandom", 1, 9}})
        mknod((dev + "/" + name).c_str(), S_IFCHR | 0666, makedev(major, minor));
    // A real terminal, so the test shows that ports are listed at all.
    if (symlink(std::string(slaveName).substr(5).c_str(), (dev + "/ttyUSB3").c_str()) != 0) _exit(2);
    // A plain file where an adapter's device would be.
    const int f = open((dev + "/ttyUSB0").c_str(), O_CREAT | O_WRONLY, 0644);
    if (f < 0 || write(f, "AT\n", 3) != 3) _exit(2);
    close(f);
    // A character device that is no terminal.
    mknod((dev + "/ttyS7").c_str(), S_IFCHR | 0660, makedev(1, 3));
    // The pseudo-terminal multiplexer: opening it makes a new terminal pair, it is no port.
    mknod((dev + "/ttyACM0").c_str(), S_IFCHR | 0666, makedev(5, 2));
    if (mount(dev.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0) _exit(2);
    std::string text;
    for (const QString& p : Get_COM_Port_List()) text += p.toStdString() + "\n";
    if (write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    _exit(0);
}

TEST(SerialPortList, OffersTerminalsOnlyNotPlainFilesOrOtherDevices) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        listInOwnDev(tmp.path().toStdString(), fds[1]);
    }
    close(fds[1]);
    std::string listed;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) listed.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no private /dev can be made here (needs root)";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(listed.find("/dev/ttyUSB3\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("/dev/ttyUSB0\n"), std::string::npos) << "a plain file is offered as a port:\n" << listed;
    EXPECT_EQ(listed.find("/dev/ttyS7\n"), std::string::npos) << "a device that is no terminal is offered:\n" << listed;
    EXPECT_EQ(listed.find("/dev/ttyACM0\n"), std::string::npos) << "the terminal multiplexer is offered:\n" << listed;
}

// Which terminal driver owns a device number, read from the kernel's table of terminal drivers.
TEST(SerialPortList, TerminalDriverOfADeviceNumber) {
    const QString drivers = QStringLiteral(
        "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
        "/dev/ptmx            /dev/ptmx       5       2 system\n"
        "usbserial            /dev/ttyUSB   188 0-511 serial\n"
        "acm                  /dev/ttyACM   166 0-255 serial\n"
        "serial               /dev/ttyS       4      64 serial\n"
        "serial2              /dev/ttyS       4 66-111 serial\n"
        "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
        "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
        "unknown              /dev/tty        4 1-63 console\n"
        "broken               /dev/ttyX     200 9-x serial\n"
        "short                /dev/ttyY     201\n");
    const struct {
        unsigned major, minor;
        const char* kind;
    } cases[] = {
        {4, 64, "serial"},      {4, 65, ""},       {4, 66, "serial"},  {4, 111, "serial"},
        {4, 112, ""},           {4, 1, "console"}, {4, 0, ""},         {188, 0, "serial"},
        {188, 511, "serial"},   {188, 512, ""},    {166, 3, "serial"}, {136, 7, "pty:slave"},
        {128, 7, "pty:master"}, {5, 2, "system"},  {5, 1, ""},         {1, 3, ""},
        {200, 9, ""},           {201, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tty_Driver_Kind(drivers, c.major, c.minor).toStdString(), c.kind) << c.major << ":" << c.minor;
}

}  // namespace
