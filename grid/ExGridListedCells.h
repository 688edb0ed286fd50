// The picked cells of the disjunct cell selection, listed as (display column, shown row) pairs,
// moved along with their columns and rows.
#pragma once

#include "controls/ExGridLists.h"

#include <functional>

namespace listedcells {

// Each pick's column (Cols) or row to where Map puts it; a pick mapped to -1 goes.
void move(TIntList& Cells, bool Cols, const std::function<int(int)>& Map);

}  // namespace listedcells
