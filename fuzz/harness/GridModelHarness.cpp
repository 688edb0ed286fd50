// The grid model targets' one harness, compiled once for both: the reference model it includes
// (tests/support/GridModel.h) costs more to compile than all the other fuzz targets together.
#include "fuzz/GridModelHarness.h"

#include "fuzz/QtFuzzApp.h"
#include "tests/support/GridModel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace gridmodelfuzz {

// The operations made, told at the end of a run with GRID_MODEL_STEPS set (for operations a second).
uint64_t gSteps = 0;

void Initialize(int* argc, char*** argv, const char* name) {
    fuzzqt::StartApplication(argc, argv);
    static const char* told = name;
    if (std::getenv("GRID_MODEL_STEPS"))
        std::atexit([] { std::fprintf(stderr, "%s steps: %llu\n", told, (unsigned long long)gSteps); });
}

void Run(const uint8_t* data, size_t size, bool twoGrids) {
    // Shown with room for every cell, so that the pointer can press and drop anywhere.
    static QWidget* window = [&] {
        auto* w = new QWidget;
        w->resize(twoGrids ? 2040 : 1020, 640);
        w->show();
        return w;
    }();
    const auto grid = [](int left) {
        auto* g = new TExStringGrid(window);
        g->setGeometry(left, 0, 1010, 630);
        g->show();
        return g;
    };
    static gridmodel::Runner* run = twoGrids ? new gridmodel::Runner(*grid(0), *grid(1020), true)
                                             : new gridmodel::Runner(*grid(0), true);
    size_t pos = 0;
    // Past the input's end every choice is 0: the last operation still completes.
    const gridmodel::Pick pick = [&](int N) { return pos < size ? int(data[pos++] % uint32_t(N)) : 0; };
    // The first byte's part above the column count it chooses says how often the grouping steps
    // come (every step chosen alike, every second, every third): grouped and sub-grouped grids,
    // with rows hidden among them, are then met far more often than by the operations' own odds.
    static constexpr int kGroupEvery[] = {0, 2, 3};
    const int groupEvery = size > 0 ? kGroupEvery[data[0] / 6 % 3] : 0;
    run->Reset(pick, 1 + pick(6), 1 + pick(7));
    run->GroupEvery(groupEvery);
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
    // Each run's operations, told with GRID_MODEL_TRACE set: a run must not hang on the ones before it.
    if (std::getenv("GRID_MODEL_TRACE")) std::fprintf(stderr, "ran %s\n", done.c_str());
}

}  // namespace gridmodelfuzz
