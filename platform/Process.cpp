#include "platform/Process.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace plat {

namespace {
// The programs still running when their wait gave up. Each later start reaps those that have
// ended, so none stays a zombie for long and no thread is kept waiting for one.
struct LeftRunning {
    std::mutex lock;
    std::vector<pid_t> pids;
};

LeftRunning& leftRunning() {
    static LeftRunning left;
    return left;
}

// A child-end signal set to be ignored (inherited from the launcher) makes the system reap the
// children itself, and their exit codes are lost to the wait: the default is put back, which
// differs from ignoring only in that ended children wait to be collected.
void collectChildren() {
    struct sigaction current {};
    if (sigaction(SIGCHLD, nullptr, &current) != 0) return;
    if (current.sa_handler != SIG_IGN && !(current.sa_flags & SA_NOCLDWAIT)) return;
    struct sigaction def {};
    def.sa_handler = SIG_DFL;
    sigemptyset(&def.sa_mask);
    sigaction(SIGCHLD, &def, nullptr);
}

void reapEnded() {
    LeftRunning& left = leftRunning();
    std::lock_guard lock(left.lock);
    std::erase_if(left.pids, [](pid_t pid) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
    });
}
}  // namespace

StartResult startAndWait(const QString& program, const QStringList& arguments, qint64 capMs, Clock& clock) {
    collectChildren();
    reapEnded();
    StartResult r;
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        r.error = info.exists() ? QStringLiteral("not an executable file") : QStringLiteral("file not found");
        return r;
    }
    std::vector<QByteArray> args;
    // The name is resolved before the change of folder below, so a relative one still finds it.
    args.push_back(QFile::encodeName(info.absoluteFilePath()));
    for (const QString& a : arguments) args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The program runs in its own folder, as the updater expects to find its parameter file there.
    const QByteArray cwd = QFile::encodeName(info.absolutePath());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        r.error = QString::fromLocal8Bit(std::strerror(rc));
        return r;
    }
    const int64_t start = clock.nowMs();
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            r.outcome = StartOutcome::Finished;
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (done < 0 && errno != EINTR) {
            const int why = errno;
            // The program ended but its exit code cannot be had: never told as a success.
            r.outcome = StartOutcome::Finished;
            r.exitCode = -1;
            r.error = QStringLiteral("the exit code could not be collected: ") +
                      QString::fromLocal8Bit(std::strerror(why));
            break;
        }
        if (clock.nowMs() - start >= capMs) {
            r.outcome = StartOutcome::StillRunning;
            LeftRunning& left = leftRunning();
            std::lock_guard lock(left.lock);
            left.pids.push_back(pid);
            break;
        }
        // Pending events run here; the wait holds only the child's number and the caller's clock.
        clock.sleepMs(10);  // untouched after: nothing a handler could free is read again
    }
    r.waitedMs = clock.nowMs() - start;
    return r;
}

namespace {
std::function<void(const QString&)>& urlOpener() {
    static std::function<void(const QString&)> opener;
    return opener;
}
}  // namespace

void openUrl(const QString& url) {
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(QUrl(url));
}

void setUrlOpener(std::function<void(const QString&)> opener) { urlOpener() = std::move(opener); }

}  // namespace plat
