#pragma once
// The repaint a cell's image list gives its cell, shared by the grid's own maker of the list and the
// reader of its cell streams.
#include <cstdint>

class TExStringGrid;
class TIntList;

namespace gridimages {

// Sets List's change handler: every change repaints the cell of Grid that holds List (made at the
// real column ACol, row ARow), wherever rows and columns have taken it since.
void RepaintOnChange(TExStringGrid& Grid, TIntList* List, int ACol, int ARow);
// Cells looked at so far, on this thread, to find the cell of a changed list: tests bound it.
uint64_t CellLookups();

}  // namespace gridimages
