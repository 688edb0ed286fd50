#pragma once
// The death-test style for a test whose child needs nothing of a fresh process.
#include "tests/support/ThreadsAtExit.h"

#include <gtest/gtest.h>

namespace testing_support {

// "fast" forks the child as the process stands, which skips starting the program and its application
// object anew: half of such a test's time. Only while no other thread runs, since a lock another
// thread held at the fork stays held in the child for good; else "threadsafe", a child started afresh
// that runs only its test. A child so started runs the test's body again and must take the style its
// parent took, or it would fork a child of its own and go on past the death test.
inline void forkDeathTestsWhenAlone() {
    const bool startedAfresh = !GTEST_FLAG_GET(internal_run_death_test).empty();
    GTEST_FLAG_SET(death_test_style, startedAfresh || !otherThreads().empty() ? "threadsafe" : "fast");
}

}  // namespace testing_support
