// One grid against its reference model. Alone, a grid runs more of its own operations a second
// than the pair of grid_model does.
#include "fuzz/GridModelHarness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gridmodelfuzz::Initialize(argc, argv, "grid_model_one");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gridmodelfuzz::Run(data, size, false);
    return 0;
}
