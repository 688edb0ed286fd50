#pragma once
// The check every test program makes before it returns: no thread but the main one may be left,
// because the leak check that runs at exit stops and reads every thread of the process, and a
// thread still running, or still tearing itself down, can crash it.
#include <string>
#include <vector>

namespace testing_support {

struct ThreadEntry {
    int tid;
    std::string name;
};

// The threads of this process other than the calling one, with their names.
std::vector<ThreadEntry> otherThreads();

// Waits until the calling thread is the process's only one and returns the threads still there
// after `boundMs`: a library's thread whose owner has stopped waiting for it (Qt's pool threads once
// the application object is gone) may still be tearing down for a moment, while a thread that
// nothing ended stays for good.
std::vector<ThreadEntry> threadsLeftAtExit(int boundMs = 30000);

// The check at the end of a test program's main: `result` when no other thread is left, else a
// failure with the threads named on standard error.
int checkNoThreadLeft(int result);

}  // namespace testing_support
