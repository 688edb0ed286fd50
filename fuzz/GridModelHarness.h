#pragma once
// The grid model targets' one harness: one grid, or two side by side (drags and copies between
// them among the operations), against their reference models (tests/support/GridModel.h). The
// input's bytes choose the operations, and every cell must agree with the model after each one.
// Compiled once for both targets (fuzz/harness/GridModelHarness.cpp).
#include <cstddef>
#include <cstdint>

namespace gridmodelfuzz {

// Starts the offscreen application; with GRID_MODEL_STEPS set, tells the operations made at exit
// under <name> (for operations a second).
void Initialize(int* argc, char*** argv, const char* name);

// Runs the operations the input chooses on one grid, or on two, and traps at the first cell that
// differs from the model.
void Run(const uint8_t* data, size_t size, bool twoGrids);

}  // namespace gridmodelfuzz
