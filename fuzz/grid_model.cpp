// The grid against its reference model (tests/support/GridModel.h): the input's bytes choose the
// operations, and every cell must agree with the model after each one.
#include "fuzz/QtFuzzApp.h"
#include "tests/support/GridModel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TExStringGrid* g = new TExStringGrid;
    static gridmodel::Runner* run = new gridmodel::Runner(*g, true);
    size_t pos = 0;
    // Past the input's end every choice is 0: the last operation still completes.
    const gridmodel::Pick pick = [&](int N) { return pos < size ? int(data[pos++] % uint32_t(N)) : 0; };
    run->Reset(pick, 1 + pick(6), 1 + pick(7));
    for (int steps = 0; pos < size && steps < 64; ++steps) {
        run->Step(pick);
        if (!run->Compare().empty()) __builtin_trap();
    }
    return 0;
}
