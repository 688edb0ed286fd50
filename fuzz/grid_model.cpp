// Two grids against their reference models: drags and copies between the two are among the
// operations the input's bytes choose.
#include "fuzz/GridModelHarness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gridmodelfuzz::Initialize(argc, argv, "grid_model");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gridmodelfuzz::Run(data, size, true);
    return 0;
}
