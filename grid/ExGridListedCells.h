// The picked cells of the disjunct cell selection, listed as (display column, shown row) pairs,
// moved along with their columns and rows.
#pragma once

#include "controls/ExGridLists.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace listedcells {

// Where each row's entries stand in a list that names rows, built at the list's stamp (0: never)
// and kept in step by the row exchange of sorting, so that a swap renames the two rows' entries
// without walking the list.
struct TRowEntries {
    uint64_t Stamp = 0;
    std::unordered_map<int32_t, std::vector<int>> At;
};
// The flagged rows' list and the picked cells' rows; Steps counts the entries looked at or renamed.
struct TRowMarkIndexes {
    TRowEntries Flagged, PickedRows;
    uint64_t Steps = 0;
};

// Each pick's column (Cols) or row to where Map puts it; a pick mapped to -1 goes.
void move(TIntList& Cells, bool Cols, const std::function<int(int)>& Map);
// The same with the list's change left to the caller's TellChange; true when the list changed.
[[nodiscard]] bool moveUntold(TIntList& Cells, bool Cols, const std::function<int(int)>& Map);

// Where a row stands once new rows went in at Places (final places, ascending): it goes down by the
// places k with Places[k] - k <= Row, a difference that never falls, so the count is a binary search.
inline int rowAfterInserts(const std::vector<int>& Places, int Row) {
    size_t lo = 0, hi = Places.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (Places[mid] - int(mid) <= Row)
            lo = mid + 1;
        else
            hi = mid;
    }
    return Row + int(lo);
}

}  // namespace listedcells
