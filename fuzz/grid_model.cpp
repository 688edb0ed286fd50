// Two grids against their reference models (tests/support/GridModel.h): the input's bytes choose the
// operations, drags and copies between the two among them, and every cell must agree with the
// model after each one.
#include "fuzz/QtFuzzApp.h"
#include "tests/support/GridModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// The operations made, told at the end of a run with GRID_MODEL_STEPS set (for operations a second).
uint64_t gSteps = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    if (std::getenv("GRID_MODEL_STEPS")) std::atexit([] { std::fprintf(stderr, "grid_model steps: %llu\n", (unsigned long long)gSteps); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Shown side by side with room for every cell, so that the pointer can press and drop anywhere.
    static QWidget* window = [] {
        auto* w = new QWidget;
        w->resize(2040, 640);
        w->show();
        return w;
    }();
    static TExStringGrid* a = [] {
        auto* g = new TExStringGrid(window);
        g->setGeometry(0, 0, 1010, 630);
        g->show();
        return g;
    }();
    static TExStringGrid* b = [] {
        auto* g = new TExStringGrid(window);
        g->setGeometry(1020, 0, 1010, 630);
        g->show();
        return g;
    }();
    static gridmodel::Runner* run = new gridmodel::Runner(*a, *b, true);
    size_t pos = 0;
    // Past the input's end every choice is 0: the last operation still completes.
    const gridmodel::Pick pick = [&](int N) { return pos < size ? int(data[pos++] % uint32_t(N)) : 0; };
    run->Reset(pick, 1 + pick(6), 1 + pick(7));
    std::string done;
    for (int steps = 0; pos < size && steps < 64; ++steps) {
        const std::string op = run->Step(pick);
        if (!op.empty()) ++gSteps;
        done += op + "; ";
        if (const std::string diff = run->Compare(); !diff.empty()) {
            std::fprintf(stderr, "after %s\n%s\n%s", done.c_str(), diff.c_str(), run->Dump().c_str());
            __builtin_trap();
        }
    }
    return 0;
}
