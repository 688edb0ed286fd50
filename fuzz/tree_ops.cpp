// Structural operations on the lazy tree, decoded from bytes, applied to two tree widgets and to a
// naive reference tree; the two must agree after every operation and the trees' counts, heights,
// links and visible counts must hold. Besides the node core's operations: drags between the two
// widgets and their clipboard.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/QtFuzzApp.h"
#include "tests/support/TreeOps.h"

namespace {
// The operations made, told at the end of a run with TREE_OPS_STEPS set (for operations a second).
uint64_t gSteps = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    if (std::getenv("TREE_OPS_STEPS")) std::atexit([] { std::fprintf(stderr, "tree_ops steps: %llu\n", (unsigned long long)gSteps); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    testing_support::TreeOpsDriverOf<testing_support::TreeOpsTree> driver;
    const std::string error = driver.Run(data, size);
    gSteps += driver.Steps();
    if (!error.empty()) {
        std::fprintf(stderr, "after %zu steps: %s\n", driver.Steps(), error.c_str());
        __builtin_trap();
    }
    return 0;
}
