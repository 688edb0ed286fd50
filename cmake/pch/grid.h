// The precompiled set of the grid, of the libraries built on it whose sources mostly include the
// grid's header, and of the grid's fuzz targets: the common set and that header, which costs more to
// parse than many of those sources take to compile.
#pragma once

#include "common.h"

#include "grid/ExGrid.h"
