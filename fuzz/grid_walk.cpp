// A walk over a shown string grid from the input's bytes: keys, typed words, clicks, double clicks,
// wheel notches and focus changes while the grid's handlers change it; traps at the first broken
// invariant (cursor or selection outside, an exception out of an event, an accepted edit outside
// its record).
#include "tests/support/GridWalk.h"

#include <algorithm>
#include <cstdio>
#include "fuzz/QtFuzzApp.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gridwalk::Bytes in(data, std::min<size_t>(size, 4096));
    gridwalk::Walk walk;
    if (!walk.Run(in, 300)) {
        std::fprintf(stderr, "%s\n", walk.Fault().c_str());
        __builtin_trap();
    }
    return 0;
}
