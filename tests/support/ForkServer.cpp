/*
 * Runs test cases one at a time in forked children of a single started process. The server keeps a
 * private copy of its original stdout for answers, warms Qt up, then reads a request, forks, waits
 * and answers before it reads the next. In the child serveForks returns to its caller, which goes
 * on to run the tests under the settings becomeChild made; in the server it ends the process
 * instead. The forked flag, set only in the child's memory, tells the two apart.
 */
#include "tests/support/ForkServer.h"

// Only the build with the injecting road serves forks.
#if CONF_CALLOUT_INJECTION

#include "platform/CallOut.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {
namespace {

bool forked = false;

struct Request {
    double seconds = 0;
    std::string road, filter, output;
};

bool readRequest(Request& r) {
    std::string line;
    for (int c; (c = std::getchar()) != '\n';) {
        // End of input in the middle of a line drops that partial request and ends the serving.
        if (c == EOF) return false;
        line += char(c);
    }
    std::vector<std::string> fields;
    size_t from = 0;
    // Empty fields are kept, so a request needs exactly three tabs even when its road is empty:
    // "5\t\tA.B\tout" gives "5", "", "A.B" and "out".
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    if (fields.size() != 4) {
        std::fprintf(stderr, "[fork-server] bad request: %s\n", line.c_str());
        std::exit(2);
    }
    r.seconds = std::atof(fields[0].c_str());
    r.road = fields[1];
    r.filter = fields[2];
    r.output = fields[3];
    return true;
}

// Waits for the child until the deadline; true when it ended, with its status.
bool waitUntil(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
    // The pause doubles up to a cap: 200, 400, 800, 1600, then 2000 microseconds, so a short case
    // is noticed quickly and a long one costs few wakeups.
    for (auto pause = std::chrono::microseconds(200);; pause = std::min(pause * 2, std::chrono::microseconds(2000))) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return true;
        if (done < 0 && errno != EINTR) {
            std::perror("[fork-server] waitpid");
            std::exit(2);
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
}

void becomeChild(const Request& r) {
    forked = true;
    // A group of its own, so a time-out reaches whatever it started too.
    ::setpgid(0, 0);
    const int fd = ::open(r.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("[fork-server] output");
        // Ends without the exit handlers and static destructors inherited from the server.
        std::_Exit(2);
    }
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    ::close(STDIN_FILENO);
    ::setenv("CALLOUT_INJECT", r.road.c_str(), 1);
    plat::injection::ReadRoadFromEnvironment();
    GTEST_FLAG_SET(filter, r.filter);
}

// What Qt loads on first use, loaded once here rather than in every child: the font configuration
// and the glyphs of the application font.
void warmUp() {
    (void)QFontDatabase::families();
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(QApplication::font());
    painter.drawText(2, 20, QStringLiteral("Warm 0123 \u00e4"));
}

}  // namespace

bool forkedCase() { return forked; }

bool forkServerWanted() {
    const char* v = std::getenv("CALLOUT_FORK_SERVER");
    return v && *v;
}

void serveForks() {
    // The answers go to the driver alone.
    const int answers = ::dup(STDOUT_FILENO);
    std::FILE* out = ::fdopen(answers, "w");
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    ::unsetenv("CALLOUT_FORK_SERVER");
    warmUp();
    for (Request r; readRequest(r);) {
        // Text still buffered at the fork would be copied into the child and written a second time
        // there.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("[fork-server] fork");
            std::exit(2);
        }
        if (child == 0) {
            std::fclose(out);
            becomeChild(r);
            return;
        }
        ::setpgid(child, child);
        int status = 0;
        const auto start = std::chrono::steady_clock::now();
        bool ended = waitUntil(child, start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(r.seconds)),
                               status);
        // The negative pid signals the child's whole group; both sides call setpgid, so the group
        // exists whichever runs first.
        if (!ended) {
            ::kill(-child, SIGABRT);
            if (!waitUntil(child, std::chrono::steady_clock::now() + std::chrono::seconds(60), status)) {
                ::kill(-child, SIGKILL);
                ::waitpid(child, &status, 0);
            }
            // Answered even when the child ends by itself within the 60 seconds of grace.
            std::fprintf(out, "timeout\n");
        } else {
            // An exit code of 1 is answered as "1", an end by SIGABRT (6) as "-6".
            std::fprintf(out, "%d\n", WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status));
        }
        std::fflush(out);
    }
    // No teardown: the application object lives on main's stack.
    std::_Exit(0);
}

}  // namespace testing_support
#endif
