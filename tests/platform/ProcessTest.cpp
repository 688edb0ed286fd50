#include "platform/Process.h"
#include "platform/Clock.h"
#include "tests/support/TestClocks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadsAtExit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

class StartAndWait : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString previousCwd = QDir::currentPath();

    void TearDown() override { QDir::setCurrent(previousCwd); }

    // A shell script in `folder` (relative to the temporary folder) that notes the folder it runs in.
    QString script(const QString& folder, const QString& name, const QByteArray& body) {
        const QString where = dir.path() + u'/' + folder;
        EXPECT_TRUE(QDir().mkpath(where));
        const QString file = where + u'/' + name;
        writeAll(file, "#!/bin/sh\npwd -P > \"$0.cwd\"\n" + body);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    // Runs until the test lets it go (or its folder goes), so it is certainly still running when the
    // wait gives up; it lets go of the test's output at once, so nothing waits on it after the test.
    QString heldScript() {
        return script(QStringLiteral("."), QStringLiteral("held.sh"),
                      "exec >/dev/null 2>&1\nwhile [ -d '" + QFile::encodeName(dir.path()) + "' ] && [ ! -e '" +
                          releaseFile() + "' ]; do sleep 0.05; done\n");
    }
    QByteArray releaseFile() const { return QFile::encodeName(dir.path() + QStringLiteral("/release")); }
};

// This process's children named `name` (a script is named by its file).
std::set<pid_t> childrenNamed(const std::string& name) {
    std::set<pid_t> found;
    QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid) continue;
        // "pid (name) state ppid ..."
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == getpid() && line.substr(open + 1, close - open - 1) == name) found.insert(pid);
    }
    return found;
}

// The program runs in its own folder and is found however its name was given.
TEST_F(StartAndWait, RunsTheProgramInItsOwnFolder) {
    const QString file = script(QStringLiteral("tools"), QStringLiteral("run.sh"), "exit 4\n");
    const QString canonicalFolder = QDir(dir.path() + QStringLiteral("/tools")).canonicalPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const struct {
        const char* what;
        QString name;
    } cases[] = {{"absolute", file},
                 {"relative to the current folder", QStringLiteral("tools/run.sh")},
                 {"relative with a dot", QStringLiteral("./tools/run.sh")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file + QStringLiteral(".cwd"));
        // A real program sets the time here; the cap is far beyond what even a loaded machine needs.
        const plat::StartResult r = plat::startAndWait(c.name, {}, 120000);
        EXPECT_EQ(r.outcome, plat::StartOutcome::Finished) << r.error.toStdString();
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(readAll(file + QStringLiteral(".cwd")).trimmed(), canonicalFolder.toLocal8Bit());
    }
}

TEST_F(StartAndWait, ReportsWhatCouldNotStartAndWhatStillRuns) {
    const QString plain = dir.path() + QStringLiteral("/plain.txt");
    writeAll(plain, "not a program");
    const struct {
        const char* what;
        QString name;
    } refused[] = {{"missing", dir.path() + QStringLiteral("/none.sh")},
                   {"not executable", plain},
                   {"a folder", dir.path()}};
    for (const auto& c : refused) {
        const plat::StartResult r = plat::startAndWait(c.name, {}, 1000);
        EXPECT_EQ(r.outcome, plat::StartOutcome::NotStarted) << c.what;
        EXPECT_FALSE(r.error.isEmpty()) << c.what;
    }

    const QString held = heldScript();
    testing_support::PollClock clock{100};  // every poll's pause moves it on at once
    const plat::StartResult r = plat::startAndWait(held, {}, 200, clock);
    writeAll(QFile::decodeName(releaseFile()), "");
    EXPECT_EQ(r.outcome, plat::StartOutcome::StillRunning);
    EXPECT_EQ(r.waitedMs, 200);
    EXPECT_EQ(clock.sleeps, std::vector<int>(20, 10)) << "polls every 10 ms up to the cap";
}

// A program left running keeps no thread waiting for it (a thread still alive at the program's exit
// can crash the leak check); once it has ended, the next start reaps it.
TEST_F(StartAndWait, AProgramLeftRunningIsReapedByALaterStartWithoutAThread) {
    std::set<int> threadsBefore;
    for (const auto& t : testing_support::otherThreads()) threadsBefore.insert(t.tid);
    const std::set<pid_t> earlier = childrenNamed("held.sh");  // an earlier test's, not yet reaped
    testing_support::PollClock clock;
    ASSERT_EQ(plat::startAndWait(heldScript(), {}, 200, clock).outcome, plat::StartOutcome::StillRunning);
    for (const auto& t : testing_support::otherThreads())
        EXPECT_TRUE(threadsBefore.count(t.tid)) << "a thread was left behind: " << t.name;

    std::vector<pid_t> started;
    for (pid_t pid : childrenNamed("held.sh"))
        if (!earlier.count(pid)) started.push_back(pid);
    ASSERT_EQ(started.size(), 1u);
    const pid_t held = started.front();
    writeAll(QFile::decodeName(releaseFile()), "");
    // Waits for its end without reaping it: it is a zombie until someone does.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, id_t(held), &info, WEXITED | WNOWAIT), 0) << std::strerror(errno);

    const QString quick = script(QStringLiteral("."), QStringLiteral("quick.sh"), "exit 0\n");
    EXPECT_EQ(plat::startAndWait(quick, {}, 120000).outcome, plat::StartOutcome::Finished);
    errno = 0;
    EXPECT_EQ(waitpid(held, nullptr, WNOHANG), -1) << "the later start did not reap the program left running";
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
