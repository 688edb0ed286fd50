// Entry point of the test programs that make no application object.
#include "tests/support/ThreadsAtExit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return testing_support::checkNoThreadLeft(RUN_ALL_TESTS());
}
