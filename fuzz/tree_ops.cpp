// Structural operations on the lazy tree's node core, decoded from bytes, applied to the tree and to
// a naive reference tree; the two must agree after every operation and the tree's counts, heights,
// links and visible count must hold.
#include <QFont>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/TreeOps.h"

namespace {
// The operations made, told at the end of a run with TREE_OPS_STEPS set (for operations a second).
uint64_t gSteps = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("TREE_OPS_STEPS")) std::atexit([] { std::fprintf(stderr, "tree_ops steps: %llu\n", (unsigned long long)gSteps); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The tree's font starts as the application font; there is no application here.
    static const bool fontSet = (QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9)), true);
    (void)fontSet;
    if (size > 4096) return 0;
    testing_support::TreeOpsDriver driver;
    const std::string error = driver.Run(data, size);
    gSteps += driver.Steps();
    if (!error.empty()) {
        std::fprintf(stderr, "after %zu steps: %s\n", driver.Steps(), error.c_str());
        __builtin_trap();
    }
    return 0;
}
