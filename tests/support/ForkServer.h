#pragma once
// The injection driver's fork server (test build with the injecting road only). A test program
// started with CALLOUT_FORK_SERVER set reads one request a line from its standard input once its
// application object stands:
//     <seconds>\t<CALLOUT_INJECT value>\t<gtest filter>\t<output file>
// and forks a child for it, which writes its output to the file and runs the test; the server
// answers one line: the child's exit code, minus the signal that ended it, or "timeout" (the child
// was sent SIGABRT, so the sanitizer says where it was, and killed a minute later). A process
// started afresh for each case spends most of its time starting: loading, mapping and the
// application object.
namespace testing_support {

// Whether this process was started as a fork server.
bool forkServerWanted();
// Whether this process is a case forked from the server.
bool forkedCase();
// Serves requests until standard input closes, then ends the process. Returns only in a child,
// with its road and test filter set and its output redirected.
void serveForks();

}  // namespace testing_support
