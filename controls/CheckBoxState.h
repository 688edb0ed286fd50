#pragma once
// The three states of a check box, shared by the grid's check cells and its check-box control.
#include <cstdint>

enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };
