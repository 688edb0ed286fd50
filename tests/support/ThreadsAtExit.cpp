#include "tests/support/ThreadsAtExit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// The leak check at exit also reads each thread's blocks of thread-local storage of the modules
// loaded at run time. To find a block's bounds the sanitizer runtime tracks the C library's lookups
// and, for a block that starts 16 bytes into a page, takes the 16 bytes before it for a header of
// an old C library: on the heap that is the allocator's own header, the bounds are nonsense and
// the check crashes ("Tracer caught signal 11") after every case passed. The blocks are the loader's
// allocations, which the check counts as reachable and reads anyway: it loses nothing without the
// tracking.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace testing_support {

std::vector<ThreadEntry> otherThreads() {
    std::vector<ThreadEntry> found;
    const int self = int(::syscall(SYS_gettid));
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return found;
    while (const dirent* e = ::readdir(tasks)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const int tid = std::atoi(e->d_name);
        if (tid == self) continue;
        std::string name;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::getline(comm, name);
        found.push_back({tid, name});
    }
    ::closedir(tasks);
    return found;
}

std::vector<ThreadEntry> threadsLeftAtExit(int boundMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        std::vector<ThreadEntry> left = otherThreads();
        if (left.empty() || std::chrono::steady_clock::now() >= until) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {
// ThreadSanitizer keeps a thread of its own and reports a thread left unjoined by itself.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif
}  // namespace

int checkNoThreadLeft(int result) {
    if (kThreadSanitizer) return result;
    const std::vector<ThreadEntry> left = threadsLeftAtExit();
    if (left.empty()) return result;
    std::fprintf(stderr, "FAILED: %zu thread(s) still alive when the test program ends; every thread a test starts "
                         "must have ended:\n", left.size());
    for (const ThreadEntry& t : left) std::fprintf(stderr, "  thread %d \"%s\"\n", t.tid, t.name.c_str());
    return 1;
}

}  // namespace testing_support
