// Two columns or rows exchanged with everything attached to them, the row exchange of sorting, the
// selection test, the column order by initial index, the automatic range of cell scroll bars and
// the look's gradient colours.
#include "grid/ExGrid.h"
#include "grid/ExGridSortRun.h"
#include "grid/ExGridListedCells.h"
#include "controls/ExGridLists.h"

#include <algorithm>

// ---------------------------------------------------------------- swaps

namespace {

// The entries of List (every Stride-th from First) naming row A come to name B and those naming B
// name A, found through Index, which is built anew only when the list changed since. The list's
// notice is held until both rows are renamed: its listener meets the exchange whole, once, and a
// change it makes leaves the index behind, to be built again at the next swap.
void renameRows(TIntList& List, listedcells::TRowEntries& Index, int First, int Stride, int A, int B,
                uint64_t& Steps) {
    if (Index.Stamp != List.Stamp()) {
        Index.At.clear();
        for (int i = First; i < List.Count(); i += Stride) Index.At[List.Items(i)].push_back(i);
        Steps += uint64_t(List.Count() / Stride);
        Index.Stamp = List.Stamp();
    }
    auto take = [&Index](int Row) {
        std::vector<int> at;
        if (const auto it = Index.At.find(Row); it != Index.At.end()) {
            at = std::move(it->second);
            Index.At.erase(it);
        }
        return at;
    };
    std::vector<int> toB = take(A), toA = take(B);
    if (toB.empty() && toA.empty()) return;
    List.HoldNotice();
    for (const int i : toB) List.SetInteger(i, B);  // untouched after: its notice is held
    for (const int i : toA) List.SetInteger(i, A);  // untouched after: its notice is held
    Steps += uint64_t(toA.size() + toB.size());
    if (!toB.empty()) Index.At[B] = std::move(toB);
    if (!toA.empty()) Index.At[A] = std::move(toA);
    Index.Stamp = List.Stamp();
    List.ReleaseNotice();
}

// Two rows' marks change places with their records: the disjunct row flag and the list of flagged
// rows, the disabled and the modified mark, the listed cells. The flags go with their rows as a
// move or a sort takes them, without asking the selection's handlers: nobody selected anything,
// and a handler refusing or freeing the grid halfway would leave one row's flag on the other.
// The lists and the modified marks tell their changes to whoever listens: false once a listener
// freed the grid or changed its rows, and nothing more is swapped.
[[nodiscard]] bool swapRowMarks(TExStringGrid& g, std::vector<bool>& RowFlags, TIntList& Flagged, TIntList& Enabled,
                                TIntList& Cells, listedcells::TRowMarkIndexes& Indexes, bool Flags, bool Modified, int A, int B) {
    const plat::TWatch alive(&g);
    const int rows = g.RowCount();
    const auto stands = [&] { return alive.alive() && g.RowCount() == rows; };
    if (Flags) {
        // A persistent selection keeps its flags by stored row, any other by shown row.
        const bool byRecord = g.MouseActions().RowSelectPersistent() && g.NumHiddenRows() > 0;
        const size_t a = size_t(byRecord ? g.RealRowIndex(A) : A);
        const size_t b = size_t(byRecord ? g.RealRowIndex(B) : B);
        const bool sa = a < RowFlags.size() && RowFlags[a], sb = b < RowFlags.size() && RowFlags[b];
        if (sa != sb) {
            if (RowFlags.size() <= std::max(a, b)) RowFlags.resize(std::max(a, b) + 1, false);
            RowFlags[a] = sb;
            RowFlags[b] = sa;
            if (!plat::runOut(&g, [&] { renameRows(Flagged, Indexes.Flagged, 0, 1, int(a), int(b), Indexes.Steps); }) ||
                !stands())
                return false;
            g.RepaintRow(A);
            g.RepaintRow(B);
        }
    }
    if (Enabled.Count() > std::min(A, B)) {
        const bool ea = g.GetRowEnabled(A), eb = g.GetRowEnabled(B);
        if (ea != eb) {
            while (Enabled.Count() <= std::max(A, B)) {
                Enabled.Add(0);
                if (!stands()) return false;
            }
            Enabled.SetInteger(A, eb ? 0 : 1);
            if (!stands()) return false;
            Enabled.SetInteger(B, ea ? 0 : 1);
            if (!stands()) return false;
        }
    }
    if (Cells.Count() > 1 &&
        (!plat::runOut(&g, [&] { renameRows(Cells, Indexes.PickedRows, 1, 2, A, B, Indexes.Steps); }) || !stands()))
        return false;
    if (Modified) {
        const bool ma = g.GetRowModified(A), mb = g.GetRowModified(B);
        if (ma != mb) {
            g.SetRowModified(A, mb);
            if (!stands()) return false;
            g.SetRowModified(B, ma);
            if (!stands()) return false;
        }
    }
    return true;
}

}  // namespace

void TExStringGrid::swapControls(bool Cols, int A, int B) {
    for (int i = 0; i < FControlList->Count(); ++i) {
        TControlItem* item = FControlList->Control(i);
        const int v = Cols ? item->X() : item->Y();
        const int to = v == A ? B : v == B ? A : v;
        if (to == v) continue;
        if (Cols)
            item->SetX(to);
        else
            item->SetY(to);
    }
}

void TExStringGrid::SwapColumns(int ACol1, int ACol2) {
    if (ACol1 == ACol2 || ACol1 < 0 || ACol2 < 0 || ACol1 >= ColCount() || ACol2 >= ColCount()) return;
    // The open edit's end reaches the program's handlers: the swap stops where one freed the grid.
    // One may move, hide or remove columns: the two are followed, and nothing is swapped once one
    // of them went or was hidden.
    std::vector<int> cols{RealColIndex(ACol1), RealColIndex(ACol2)};
    {
        WatchCols(&cols);
        const auto unwatch = plat::onExitAlive(this, [this, &cols] { UnwatchCols(&cols); });
        if (!StructureChanging()) return;
        if (EditorMode() && !plat::runOut(this, [&] { HideEditor(); })) return;
    }
    if (cols[0] < 0 || cols[1] < 0 || IsHiddenColumn(cols[0]) || IsHiddenColumn(cols[1])) return;
    ACol1 = DisplColIndex(cols[0]);
    ACol2 = DisplColIndex(cols[1]);
    if (ACol1 == ACol2 || ACol1 < 0 || ACol2 < 0 || ACol1 >= ColCount() || ACol2 >= ColCount()) return;
    plat::TBracket held = holdScrollNotice();
    const int a = RealColIndex(ACol1), b = RealColIndex(ACol2);
    THeldRowStructure structure = holdRowStructure();
    remapGroupColumn([a, b](int c) { return c == a ? b : c == b ? a : c; });
    remapSubGroupMarks(structure.get(), [a, b](int c) { return c == a ? b : c == b ? a : c; });
    if (FResumeCol == a || FResumeCol == b) FResumeCol = FResumeCol == a ? b : a;
    if (FOldRealCol == a || FOldRealCol == b) FOldRealCol = FOldRealCol == a ? b : a;
    remapCols([a, b](int c) { return c == a ? b : c == b ? a : c; });
    if (UndoRedo()) UndoRedo()->RemapColumns([a, b](int c) { return c == a ? b : c == b ? a : c; });
    // Each row's two cells exchange their texts and properties; rows kept aside too, so they
    // come back in the same order of columns.
    for (int r = 0; r < RowCount(); ++r) SwapCells({a, r}, {b, r});
    for (int i = 0; i < FGridItems.Count(); ++i) FGridItems.Items(i).Record().SwapColumns(a, b);
    if (!putRowStructure(std::move(structure))) return;
    // The disjunct column flags (by display column) change places with their columns.
    if (size_t(std::min(ACol1, ACol2)) < FColSelect.size()) {
        if (FColSelect.size() <= size_t(std::max(ACol1, ACol2))) FColSelect.resize(size_t(std::max(ACol1, ACol2)) + 1, false);
        const bool flag = FColSelect[size_t(ACol1)];
        FColSelect[size_t(ACol1)] = FColSelect[size_t(ACol2)];
        FColSelect[size_t(ACol2)] = flag;
    }
    // The picked cells' list tells its change to whoever listens, which may free the grid.
    if (!plat::runOut(this, [&] {
            listedcells::move(*FSelectedCells, true,
                              [ACol1, ACol2](int v) { return v == ACol1 ? ACol2 : v == ACol2 ? ACol1 : v; });
        }))
        return;
    remapSortColumns([a, b](int c) { return c == a ? b : c == b ? a : c; });
    // The widths change places last, once the columns' marks stand where they go: each write may
    // scroll a grid at its right edge, whose handler may free the grid.
    const int w = ColWidths(ACol1);
    if (!setColWidths(ACol1, ColWidths(ACol2)) || !setColWidths(ACol2, w)) return;
    swapControls(true, a, b);
    if (!followResumedCell() || !held.End()) return;
    CellControlsUpdate(false);
    RepaintGrid();
}

void TExStringGrid::SwapRows(int ARow1, int ARow2) {
    if (ARow1 == ARow2 || ARow1 < 0 || ARow2 < 0 || ARow1 >= RowCount() || ARow2 >= RowCount()) return;
    // An open edit ends first, while its cell holds its own record; its end reaches the program's
    // handlers, and the swap stops where one freed the grid. One may move or remove rows: the two
    // rows are followed, and nothing is swapped once one of them went.
    std::vector<int> rows{ARow1, ARow2};
    {
        WatchRows(&rows);
        const auto unwatch = plat::onExitAlive(this, [this, &rows] { UnwatchRows(&rows); });
        if (!StructureChanging()) return;
        if (EditorMode() && !plat::runOut(this, [&] { HideEditor(); })) return;
    }
    ARow1 = rows[0];
    ARow2 = rows[1];
    if (ARow1 < 0 || ARow2 < 0 || ARow1 >= RowCount() || ARow2 >= RowCount() || ARow1 == ARow2) return;
    // The swap may scroll a grid at its bottom (the rows' heights go with them): its handler may
    // free the grid, or change the rows, and so waits until the marks below went with their rows.
    plat::TBracket held = holdScrollNotice();
    if (!swapRowRecords(ARow1, ARow2)) return;
    groupRowsChangedAround(ARow1, ARow2);
    if (!swapRowMarks(*this, FRowSelect, *FSelectedRows, *FEnabledRows, *FSelectedCells, FRowMarkIndexes,
                      FMouseActions->DisjunctRowSelect(), FShowModified->Enabled(), ARow1, ARow2))
        return;
    swapControls(false, RealRowIndex(ARow1), RealRowIndex(ARow2));
    if (!held.End()) return;
    CellControlsUpdate(false);
}

void TExStringGrid::SortSwapRows(int ARow1, int ARow2) {
    ++FSortSwaps;
    if (ARow1 == ARow2 || ARow1 < 0 || ARow2 < 0 || ARow1 >= RowCount() || ARow2 >= RowCount()) return;
    // The lists tell their changes to whoever listens: the swap stops once a listener freed the grid
    // or changed its rows, and the sort running it with it.
    const plat::TWatch alive(this);
    const int rows = RowCount();
    TIntList& xref = *FSortRowXRef;
    if (ARow1 < xref.Count() && ARow2 < xref.Count()) {
        const int v = xref.Items(ARow1);
        xref.SetInteger(ARow1, xref.Items(ARow2));
        if (!alive.alive() || RowCount() != rows) return;
        xref.SetInteger(ARow2, v);
        if (!alive.alive() || RowCount() != rows) return;
    }
    if (FSortSettings->SingleColumn()) {
        const int running = sortrun::singleColumn(this);
        const int col = running >= 0 ? running : FSortSettings->Column();
        // The stored texts change places; the display hook's text is only shown, never stored.
        QString t = GridCells(col, ARow1);
        SetGridCells(col, ARow1, GridCells(col, ARow2));
        SetGridCells(col, ARow2, std::move(t));
        const uintptr_t o = GetObjectEx(col, ARow1);
        SetObjectEx(col, ARow1, GetObjectEx(col, ARow2));
        if (!alive.alive() || RowCount() != rows) return;
        SetObjectEx(col, ARow2, o);
        return;
    }
    // As in SwapRows: the scroll handler waits until the marks went with their rows.
    plat::TBracket held = holdScrollNotice();
    if (!swapRowRecords(ARow1, ARow2)) return;
    if (!swapRowMarks(*this, FRowSelect, *FSelectedRows, *FEnabledRows, *FSelectedCells, FRowMarkIndexes,
                      FMouseActions->DisjunctRowSelect(), FShowModified->Enabled(), ARow1, ARow2))
        return;
    if (FLastSortRow == ARow1)
        FLastSortRow = ARow2;
    else if (FLastSortRow == ARow2)
        FLastSortRow = ARow1;
    if (FControlList->Count() > 0) swapControls(false, RealRowIndex(ARow1), RealRowIndex(ARow2));
    if (!held.End()) return;
    if (FControlList->Count() > 0) CellControlsUpdate(false);
}

// ---------------------------------------------------------------- selection test

bool TExStringGrid::IsSelected(int ACol, int ARow) {
    if (ARow < FixedRows() || ACol < FixedCols()) return false;
    if (FMouseActions->DisjunctCellSelect()) return IsSelectedCell(ACol, ARow);
    if (FMouseActions->DisjunctRowSelect()) return rowSelected(ARow);
    if (FMouseActions->DisjunctColSelect()) return ACol < ColCount() && GetColSelect(ACol);
    const plat::TGridRect s = Selection();
    return ACol >= std::min(s.Left, s.Right) && ACol <= std::max(s.Left, s.Right) &&
           ARow >= std::min(s.Top, s.Bottom) && ARow <= std::max(s.Top, s.Bottom);
}

// ---------------------------------------------------------------- column order

int TExStringGrid::ColumnByHeader(const QString& AValue) const {
    if (RowCount() == 0) return -1;
    for (int c = 0; c < TotalColCount(); ++c)
        if (GridCells(c, 0) == AValue) return c;
    return -1;
}

int TExStringGrid::ColumnAtPosition(int APos) {
    if (FColumnOrder.empty()) SetColumnOrder();
    if (FColumnOrder.empty() || APos < 0 || APos >= int(FColumnOrder.size())) return APos;
    const int c = FColumnOrder[size_t(APos)];
    // The grouped column left the grid: the columns from it on stand one place to the left.
    return FGroupColumn != -1 && c >= FGroupColumn ? c + 1 : c;
}

int TExStringGrid::ColumnPosition(int ACol) const {
    if (FColumnOrder.empty()) return ACol;
    const size_t n = std::min(FColumnOrder.size(), size_t(ColCount() + FNumHidden));
    int pos = ACol;
    for (size_t i = 0; i < n; ++i)
        if (FColumnOrder[i] == ACol) {
            pos = int(i);
            break;
        }
    return FGroupColumn != -1 && ACol >= FGroupColumn ? pos - 1 : pos;
}

// ---------------------------------------------------------------- hooks

void TExStringGrid::CellTextChanged(int ACol, int ARow) {
    if (!HasAutoRangeScrollBar(ACol, ARow)) return;
    // The bar scrolls the text as drawn: one page is the row, the range the text's height.
    const plat::TWatch alive(this);  // the cell's text and colour handlers may free the grid
    const QSize size = GetCellTextSize(ACol, ARow, true, true);
    if (!alive.alive()) return;
    SetScrollProp(ACol, ARow, TScrollProp{RowHeights(ARow), size.height()});
}

#define EX_VEZ_WRITE(Suffix)                                       \
    void TExStringGrid::SetVEZGradient##Suffix(TColor Value) {    \
        FVEZGradient##Suffix = plat::ColorToRGB(Value);          \
        RepaintGrid();                                             \
    }
EX_VEZ_WRITE(From)
EX_VEZ_WRITE(To)
EX_VEZ_WRITE(MirrorFrom)
EX_VEZ_WRITE(MirrorTo)
#undef EX_VEZ_WRITE
#define EX_VEZ_STORE(Suffix) \
    void TExStringGrid::SetVEZGradient##Suffix(TColor Value) { FVEZGradient##Suffix = Value; }
EX_VEZ_STORE(HoverFrom)
EX_VEZ_STORE(HoverTo)
EX_VEZ_STORE(HoverMirrorFrom)
EX_VEZ_STORE(HoverMirrorTo)
EX_VEZ_STORE(HoverBorder)
EX_VEZ_STORE(DownFrom)
EX_VEZ_STORE(DownTo)
EX_VEZ_STORE(DownMirrorFrom)
EX_VEZ_STORE(DownMirrorTo)
EX_VEZ_STORE(DownBorder)
#undef EX_VEZ_STORE
