// The precompiled set of the tests of the grid and of what is built on it: the tests' set and the
// grid's header, which most of them include and which costs more to parse than many of them take to
// compile.
#pragma once

#include "tests.h"

#include "grid/ExGrid.h"
