// The start-and-wait of an outside program (the updater): its exit code is the only word of success
// the caller gets, also when the configurator was started with the child-end signal ignored.
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A program started with the child-end signal ignored (the disposition is inherited from the
// launcher that started the configurator) has its children reaped by the system: waiting for one
// fails with "no child". The wait collects the real exit code, and a failure to collect it is never
// told as a finish with exit code 0.
TEST(ExitCodeWithChildSignalIgnored, AFailedProgramIsNotToldAsSuccess) {
    const auto old = std::signal(SIGCHLD, SIG_IGN);
    const plat::StartResult r = plat::startAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, 60000);
    std::signal(SIGCHLD, old);
    const bool toldSuccess = r.outcome == plat::StartOutcome::Finished && r.exitCode == 0;
    EXPECT_FALSE(toldSuccess) << "a program that exited with 3 was reported as finished with 0";
    if (r.outcome == plat::StartOutcome::Finished) EXPECT_EQ(r.exitCode, 3);
}

}  // namespace
