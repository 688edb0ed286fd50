// The grid's dimensions with their rules, the typed cell accessors, headers, and the disjunct,
// modified and enabled row marks.
#include "controls/ExUtil.h"
#include "platform/CallOut.h"
#include "controls/ExHTMLUtil.h"
#include "grid/ExGrid.h"
#include "grid/ExGridListedCells.h"
#include "grid/ExGridEditors.h"
#include "grid/GridLoadLimits.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"

#include <QDate>
#include <QTime>
#include <cmath>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {
[[noreturn]] void gridError(const char* text) { throw EExGridError(QString::fromLatin1(text)); }
}  // namespace

// ---------------------------------------------------------------- dimensions

int TExStringGrid::FixedRows() const {
    const int n = TBaseGrid::FixedRows();
    return n == 0 && FFixedRowAlways ? 1 : n;
}

void TExStringGrid::SetFixedRows(int Value) { (void)changeFixedRows(Value); }

bool TExStringGrid::changeFixedRows(int Value) {
    int v = Value;
    if (FFixedRowAlways && v >= RowCount()) v = RowCount() - 1;
    if (!setFixedRows(v)) return false;
    FFixedRowsMin = Value;
    FFixedRowsKept = 0;
    return true;
}

int TExStringGrid::FixedCols() const {
    const int n = TBaseGrid::FixedCols();
    return n == 0 && FFixedColAlways ? 1 : n;
}

void TExStringGrid::SetFixedCols(int Value) { (void)changeFixedCols(Value); }

bool TExStringGrid::changeFixedCols(int Value) {
    int v = Value;
    if (FFixedColAlways && v >= ColCount()) v = ColCount() - 1;
    if (!setFixedCols(v)) return false;
    FFixedColsMin = Value;
    FFixedColsKept = 0;
    return true;
}

void TExStringGrid::SetRowCount(int Value) { (void)changeRowCount(Value); }

bool TExStringGrid::changeRowCount(int Value) {
    // Every row costs memory up front: a count no grid file or paste may bring is refused whole.
    if (Value > gridlimits::kMaxRows) gridError("Row count is out of range");
    const int old = RowCount();
    // A grid of fixed rows only had its selection put away; it comes back once there are rows to
    // hold it.
    const bool onlyFixed = old == FixedRows() && FFixedRowAlways;
    const bool selectionAway = onlyFixed && FSelHidden;
    const bool footerMoves = FFloatingFooter && FFloatingFooter->Visible() && Value != old && old >= 2 && Value >= 2;
    // The shown rows a lower count cuts (a moving footer row stays), by stored row for the marks
    // kept that way.
    const int cutFrom = footerMoves ? Value - 1 : std::max(Value, 1), cutEnd = footerMoves ? old - 1 : old;
    std::vector<int> cutStored;
    if (FMouseActions->RowSelectPersistent() && !FRowSelect.empty())
        for (int r = cutFrom; r < cutEnd; ++r) cutStored.push_back(RealRowIndex(r));
    // Nodes in the rows the count cuts go with them.
    if (Value < old) dropNodes(footerMoves ? nodesIn(Value - 1, old - 1) : nodesIn(std::max(Value, 0), old));
    if (footerMoves) {
        // The footer row goes with the end.
        std::vector<int> h;
        std::vector<plat::TGridStore::TRowRecord> footer;
        // The open edit's end and the scroll, as the row goes and comes back, may free the grid.
        // One change: the edit ends as the row goes, and no handler ends another as it comes back.
        const TOneChange change(*this);
        if (!takeRowRecords(old - 1, 1, footer, h)) return false;
        // A lower count ends the edit of a row it cuts, whose handlers may free the grid.
        if (!plat::runOut(this, [&] { TBaseGrid::SetRowCount(Value - 1); })) return false;
        // The scroll's handler may have removed or added rows meanwhile: the footer row goes back
        // at the end as it now stands.
        if (!insertRowRecords(RowCount(), std::move(footer), h)) return false;
    } else if (!plat::runOut(this, [&] { TBaseGrid::SetRowCount(Value); })) {
        return false;
    }
    // Rows put in at the end join the last group; rows cut take their headers with them.
    if (RowCount() != old) groupRowsChangedAround(std::min(old, RowCount()) - 1, RowCount() - 1);
    // A control whose row was cut went with the row's cells: it is put away, not left floating
    // over the row that takes its place.
    if (RowCount() < old && FControlList->Count() > 0) CellControlsUpdate(true);
    // The marks' lists tell their changes to whoever listens, which may free the grid.
    if (cutFrom < cutEnd && RowCount() < old && !dropCutRowMarks(cutFrom, std::move(cutStored))) return false;
    // More fixed rows may scroll the grid, whose handler may free it.
    if (FFixedRowAlways && RowCount() > FFixedRowsMin && FFixedRowsMin != TBaseGrid::FixedRows() &&
        !setFixedRows(FFixedRowsMin))
        return false;
    if (FFixedRowsKept > 0 && !plat::runOut(this, [&] { giveBackFixedRows(); })) return false;
    if (onlyFixed && RowCount() > FixedRows()) {
        if (selectionAway) UnHideSelection();
        // The cursor kept in a fixed row while there was no other goes to the first normal row.
        if (Row() < FixedRows() &&
            !plat::runOut(this, [&] { moveCurrentTo(std::max(Col(), FixedCols()), FixedRows()); }))
            return false;
    }
    FMaxRowCount = std::max(FMaxRowCount, Value);
    SetNormalRowCount(Value);
    if (FFloatingFooter) FFloatingFooter->Invalidate();
    UpdateProportionalVScroll();
    UpdateProportionalHScroll();
    ApplyScrollBarAlways(false);
    if (FScrollType != ssNormal) ApplyFlatScrollStyle();
    if (FFloatingFooter && FFloatingFooter->Visible() && RowCount() != old && !CalcFooter(-1)) return false;
    return numberNewRows(old);
}

bool TExStringGrid::changeColCount(int Value) { return plat::runOut(this, [&] { SetColCount(Value); }); }

void TExStringGrid::SetColCount(int Value) {
    if (Value > gridlimits::kMaxColCount) gridError("Column count is out of range");
    const int oldTotal = TotalColCount(), oldShown = ColCount();
    // A lower count ends the edit of a column it cuts, whose handlers may free the grid.
    if (!plat::runOut(this, [&] { TBaseGrid::SetColCount(Value); })) return;
    // Only a lower count cuts columns: the same count (a load sizing the grid) keeps hidden ones
    // after the last shown column.
    if (ColCount() < oldShown) dropHiddenBeyondEnd();
    remapCols([total = TotalColCount()](int c) { return c >= total ? -1 : c; });
    if (FResumeCol >= TotalColCount()) FResumeCol = -1;
    if (FOldRealCol >= TotalColCount()) FOldRealCol = -2;
    if (UndoRedo()) UndoRedo()->RemapColumns([total = TotalColCount()](int c) { return c >= total ? -1 : c; });
    clearColumnsFrom(oldTotal, TotalColCount());
    // A control whose column was cut goes with it: put away, and off the cell the store keeps past
    // the count, so that the column comes back without it.
    if (TotalColCount() < oldTotal)
        for (int i = FControlList->Count() - 1; i >= 0; --i) {
            const TControlItem* item = FControlList->Control(i);
            if (item->X() < TotalColCount()) continue;
            if (auto* w = qobject_cast<QWidget*>(item->Control())) w->hide();
            TCellProperties* p = IsHiddenRow(item->Y()) ? HiddenRowObject(item->X(), item->Y())
                                                       : GridObjects(item->X(), DisplRowIndex(item->Y()));
            if (p) p->SetControl(nullptr);
            FControlList->RemoveControl(i);
        }
    // The order list keeps one entry per real column: new ones at the end, cut ones gone.
    if (!FColumnOrder.empty() && TotalColCount() != oldTotal) {
        wholeColumnOrder(oldTotal);
        if (TotalColCount() > oldTotal)
            columnOrderInserted(oldTotal, TotalColCount() - oldTotal);
        else
            columnOrderRemoved(TotalColCount(), oldTotal - TotalColCount());
    }
    // More fixed columns may scroll the grid, whose handler may free it.
    if (FFixedColAlways && ColCount() > FFixedColsMin && FFixedColsMin != TBaseGrid::FixedCols() &&
        !setFixedCols(FFixedColsMin))
        return;
    if (FFixedColsKept > 0 && !giveBackFixedCols()) return;
    FMaxColCount = std::max(FMaxColCount, Value);
    if (FFloatingFooter) FFloatingFooter->Invalidate();
    UpdateProportionalHScroll();
    UpdateProportionalVScroll();
    ApplyScrollBarAlways(false);
}

void TExStringGrid::moveRowMarks(int From, int Count, int To) {
    if (Count <= 0 || From == To || From < 0 || To < 0) return;
    const int lo = std::min(From, To), hi = std::max(From, To) + Count;
    // Every list changed below is held by the caller: its notice waits until the rows stand.
    for (TIntList* marks : {FModifiedRows.get(), FEnabledRows.get()}) {
        if (marks->Count() <= lo) continue;
        std::vector<int32_t> v(size_t(hi - lo), 0);
        for (int i = lo; i < hi && i < marks->Count(); ++i) v[size_t(i - lo)] = marks->Items(i);
        std::rotate(v.begin(), v.begin() + (From < To ? Count : From - To), v.end());
        if (marks->Count() < hi) {
            // Grown by zeros in one change, not a notice an entry.
            std::vector<int32_t> all;
            all.reserve(size_t(hi));
            for (int i = 0; i < marks->Count(); ++i) all.push_back(marks->Items(i));
            all.resize(size_t(hi), 0);
            marks->SetValues(std::move(all));  // untouched after: its notice is held
        }
        for (int i = lo; i < hi; ++i)
            if (marks->Items(i) != v[size_t(i - lo)]) marks->SetInteger(i, v[size_t(i - lo)]);  // untouched after: held
    }
    // The picked cells are listed by shown row: each goes where its row now stands.
    // untouched after: its notice is held
    listedcells::move(*FSelectedCells, false, [=](int d) {
        if (d < lo || d >= hi) return d;
        if (d >= From && d < From + Count) return d - From + To;
        return From < To ? d - Count : d + Count;
    });
}

std::vector<uint8_t> TExStringGrid::rowMarks(const std::vector<int>& Rows) const {
    std::vector<uint8_t> out(Rows.size(), 0);
    const auto mod = FModifiedRows.get(), dis = FEnabledRows.get();
    for (size_t i = 0; i < Rows.size(); ++i) {
        const int r = Rows[i];
        if (r >= 0 && r < mod->Count() && mod->Items(r) == 1) out[i] |= 1;
        if (r >= 0 && r < dis->Count() && dis->Items(r) != 0) out[i] |= 2;
    }
    return out;
}

void TExStringGrid::dropGoneRowMarks(const std::vector<int>& Rows, const std::vector<int>& Reals, bool Flags) {
    // Every list changed below is held by the caller: its notice waits until the rows went.
    FModifiedRows->DeleteIndexes(Rows);  // untouched after: its notice is held
    FEnabledRows->DeleteIndexes(Rows);   // untouched after: its notice is held
    dropSelectedCells(false, Rows);      // untouched after: its notice is held
    if (!Flags) return;
    const std::vector<int>& byIndex = FMouseActions->RowSelectPersistent() ? Reals : Rows;
    dropFlags(FRowSelect, byIndex);
    dropRowNumbers(*FSelectedRows, byIndex);  // untouched after: its notice is held
}

bool TExStringGrid::putRowMarks(const std::vector<int>& Places, const std::vector<uint8_t>& Marks) {
    if (Places.empty()) return true;
    // The lists tell their changes to whoever listens, which may free the grid.
    const plat::TWatch alive(this);
    for (int bit = 0; bit < 2; ++bit) {
        TIntList* marks = bit == 0 ? FModifiedRows.get() : FEnabledRows.get();
        bool any = false;
        for (size_t k = 0; k < Places.size() && !any; ++k) any = k < Marks.size() && (Marks[k] >> bit & 1);
        // Nothing marked comes in and nothing stands after the first place: the list stays.
        if (!any && marks->Count() <= Places.front()) continue;
        std::vector<int32_t> out;
        out.reserve(size_t(marks->Count()) + Places.size());
        int src = 0;
        size_t k = 0;
        for (int pos = 0; k < Places.size() || src < marks->Count(); ++pos) {
            if (k < Places.size() && Places[k] == pos) {
                out.push_back(k < Marks.size() && (Marks[k] >> bit & 1) ? 1 : 0);
                ++k;
            } else if (src < marks->Count()) {
                out.push_back(marks->Items(src++));
            } else {
                out.push_back(0);
            }
        }
        if (!plat::runOut(alive, [&] { marks->SetValues(std::move(out)); })) return false;
    }
    return true;
}

std::vector<uint8_t> TExStringGrid::takeHiddenRowMarks(const std::vector<int>& Rows) {
    std::vector<uint8_t> out = rowMarks(Rows);
    // The rows in order, copied and sorted only when they are not (the hiding steps list them in
    // order) and only for a list of marks to follow: a hiding that moves no mark sorts nothing.
    std::vector<int> sorted;
    const std::vector<int>* inOrder = nullptr;
    const auto gone = [&]() -> const std::vector<int>& {
        if (!inOrder && std::is_sorted(Rows.begin(), Rows.end())) inOrder = &Rows;
        if (!inOrder) {
            sorted = Rows;
            std::sort(sorted.begin(), sorted.end());
            inOrder = &sorted;
        }
        return *inOrder;
    };
    // Every list changed below is held by the caller: its notice waits until the rows are kept.
    FModifiedRows->DeleteIndexes(gone());  // untouched after: its notice is held
    FEnabledRows->DeleteIndexes(gone());   // untouched after: its notice is held
    // The picked cells below move up with their rows; those in the hidden rows go.
    if (FSelectedCells->Count() > 0) dropSelectedCells(false, gone());  // untouched after: its notice is held
    // Flags kept by stored row stay where they are: hiding changes no stored row.
    if (FMouseActions->RowSelectPersistent() || FRowSelect.empty()) return out;
    bool any = false;
    for (size_t i = 0; i < Rows.size(); ++i) {
        const int r = Rows[i];
        if (r >= 0 && size_t(r) < FRowSelect.size() && FRowSelect[size_t(r)]) {
            out[i] |= 4;
            any = true;
        }
    }
    // The rows below move up: their flags and list entries with them.
    dropFlags(FRowSelect, gone());
    if (any || FSelectedRows->Count() > 0) dropRowNumbers(*FSelectedRows, gone());  // untouched after: held
    return out;
}

bool TExStringGrid::putHiddenRowMarks(const std::vector<int>& Places, const std::vector<uint8_t>& Marks) {
    if (!putRowMarks(Places, Marks)) return false;
    // The picked cells move down by the rows put back before them (the places ascend). The list
    // tells its change to whoever listens, which may free the grid.
    if (!Places.empty() && !plat::runOut(this, [&] {
            listedcells::move(*FSelectedCells, false,
                              [&Places](int v) { return listedcells::rowAfterInserts(Places, v); });
        }))
        return false;
    if (Places.empty() || FMouseActions->RowSelectPersistent()) return true;
    bool any = false;
    for (size_t k = 0; k < Places.size() && !any; ++k) any = k < Marks.size() && (Marks[k] & 4);
    if (!any && FRowSelect.size() <= size_t(Places.front()) && FSelectedRows->Count() == 0) return true;
    // The flags of the rows after each place move down by the rows put in before them.
    std::vector<bool> flags;
    flags.reserve(FRowSelect.size() + Places.size());
    size_t src = 0, k = 0;
    for (size_t pos = 0; k < Places.size() || src < FRowSelect.size(); ++pos) {
        if (k < Places.size() && size_t(Places[k]) == pos) {
            flags.push_back(k < Marks.size() && (Marks[k] & 4));
            ++k;
        } else {
            flags.push_back(src < FRowSelect.size() && FRowSelect[src]);
            ++src;
        }
    }
    FRowSelect.swap(flags);
    // The list of flagged rows: entries after a place move down; the rows coming back flagged
    // join it at its end, in their order.
    std::vector<int32_t> list;
    list.reserve(size_t(FSelectedRows->Count()) + Places.size());
    for (int i = 0; i < FSelectedRows->Count(); ++i)
        list.push_back(listedcells::rowAfterInserts(Places, FSelectedRows->Items(i)));
    for (size_t i = 0; i < Places.size(); ++i)
        if (i < Marks.size() && (Marks[i] & 4) && Places[i] >= FixedRows()) list.push_back(Places[i]);
    return plat::runOut(this, [&] { FSelectedRows->SetValues(std::move(list)); });
}

bool TExStringGrid::dropCutRowMarks(int First, std::vector<int> CutStored) {
    // The lists tell their changes to whoever listens, which may free the grid.
    const plat::TWatch alive(this);
    // Marks by shown row: everything from the first cut row on goes.
    for (TIntList* marks : {FModifiedRows.get(), FEnabledRows.get()})
        if (marks->Count() > First) {
            std::vector<int32_t> kept;
            for (int i = 0; i < First; ++i) kept.push_back(marks->Items(i));
            if (!plat::runOut(alive, [&] { marks->SetValues(std::move(kept)); })) return false;
        }
    // Row selection flags: by stored row when the selection persists, else by shown row.
    const bool stored = FMouseActions->RowSelectPersistent();
    std::sort(CutStored.begin(), CutStored.end());
    const auto cut = [&](int r) { return stored ? std::binary_search(CutStored.begin(), CutStored.end(), r) : r >= First; };
    for (size_t r = 0; r < FRowSelect.size(); ++r)
        if (FRowSelect[r] && cut(int(r))) FRowSelect[r] = false;
    std::vector<int32_t> kept;
    for (int i = 0; i < FSelectedRows->Count(); ++i)
        if (!cut(FSelectedRows->Items(i))) kept.push_back(FSelectedRows->Items(i));
    if (int(kept.size()) == FSelectedRows->Count()) return true;
    return plat::runOut(alive, [&] { FSelectedRows->SetValues(std::move(kept)); });
}

bool TExStringGrid::numberNewRows(int OldCount) {
    // Only a fixed column numbers its rows, and only the rows the count added (a floating footer
    // stays the last row).
    if (TBaseGrid::FixedCols() < 1 || RowCount() <= OldCount) return true;
    const int shift = FFloatingFooter && FFloatingFooter->Visible() && OldCount >= 2 ? 1 : 0;
    // The counts are read again after each write: its handlers may change them.
    for (int r = std::max(OldCount - shift, 1); r < RowCount() - shift && TBaseGrid::FixedCols() >= 1; ++r) {
        if (HasCellProps() && CellHasProperties(0, r)) {
            if (!plat::runOut(this, [&] { TBaseGrid::SetCells(0, r, QString::number(r)); })) return false;
            continue;
        }
        // Kept without a record until the row is written or its number is read.
        SetRowNumber(r, r);
        if (HideLastRow() && r == RowCount() - 1 && !plat::runOut(this, [&] { HiddenLastRowChanged(); })) return false;
    }
    return true;
}

void TExStringGrid::dropHiddenBeyondEnd() {
    // A lower count cuts the columns after the last shown one, hidden ones among them.
    if (FNumHidden == 0 || ColCount() == 0) return;
    const int last = RealColIndex(ColCount() - 1);
    bool dropped = false;
    for (int c = last + 1; c < kMaxHideCol; ++c)
        if (!FVisibleCol[size_t(c)]) {
            FVisibleCol[size_t(c)] = true;
            FHiddenColSelect[size_t(c)] = false;
            --FNumHidden;
            dropped = true;
        }
    if (dropped) rebuildColumnMaps();
}

void TExStringGrid::clearColumnsFrom(int First, int End) {
    // The store keeps the cells beyond the last column while the count is low (a sort moves them with
    // their rows); columns that come back when the count grows again come back empty. What is left
    // there is the store's, not a cell's yet: it goes from the store directly, and no display-text
    // or change handler is asked about it.
    bool lastRow = false;
    for (int r = 0; r < RowCount(); ++r)
        for (int c = First; c < End; ++c) {
            if (!GridCells(c, r).isEmpty()) {
                SetGridCells(c, r, QString());
                lastRow = lastRow || r == RowCount() - 1;
            }
            if (Objects(c, r)) TakeObjects(c, r);
        }
    if (lastRow && HideLastRow()) HiddenLastRowChanged();
    // Hidden rows' records come back with their rows: they lose the same columns.
    for (int i = 0; i < FGridItems.Count(); ++i) {
        plat::TGridStore::TRowRecord& rec = FGridItems.Items(i).Record();
        for (int c = First; c < End; ++c) {
            if (c < rec.TextCount() && !rec.Cell(c).isEmpty()) rec.SetCell(c, QString());
            if (rec.Object(c)) rec.SetObject(c, nullptr);
        }
    }
}

void TExStringGrid::SetFixedRowHeight(int Value) {
    FFixedRowHeight = Value;
    if (Value == DefaultRowHeight()) {
        SetDefaultRowHeight(Value);
        return;
    }
    // Each height may scroll the grid, whose handler may free it.
    for (int r = 0; r < TBaseGrid::FixedRows(); ++r)
        if (!setRowHeights(r, Value)) return;
}

void TExStringGrid::SetFixedColWidth(int Value) {
    if (Value == DefaultColWidth()) return;
    // Each width may scroll the grid, whose handler may free it.
    for (int c = 0; c < TBaseGrid::FixedCols(); ++c)
        if (!setColWidths(c, Value)) return;
}

void TExStringGrid::SetWordWrap(bool Value) {
    TBaseGrid::SetWordWrap(Value);
    FWordWrapEx = Value;
    if (FInplaceEdit) FInplaceEdit->SetWordWrap(Value);
    RepaintGrid();
}

// ---------------------------------------------------------------- headers

void TExStringGrid::SetColumnHeaders(const QStringList& Value) {
    FColumnHeaders = Value;
    if (FixedRows() > 0 && !ClearColumnHeaders()) return;
    ColumnHeadersChanged();
    (void)ShowColumnHeaders();
}

void TExStringGrid::SetRowHeaders(const QStringList& Value) {
    FRowHeaders = Value;
    (void)ShowRowHeaders();
}

bool TExStringGrid::ClearColumnHeaders() {
    // Every real column, as ShowColumnHeaders fills them: with a column hidden, the first ColCount
    // real columns would leave the last shown column its old header.
    for (int c = 0; RowCount() > 0 && c < TotalColCount(); ++c)
        if (!plat::runOut(this, [&] { SetCellEx(c, 0, QString()); })) return false;
    return true;
}

bool TExStringGrid::ClearRowHeaders() {
    for (int r = 0; r < RowCount() && TotalColCount() > 0; ++r)
        if (!plat::runOut(this, [&] { SetCellEx(0, r, QString()); })) return false;
    return true;
}

bool TExStringGrid::ShowColumnHeaders() {
    for (int c = 0; FixedRows() > 0 && RowCount() > 0 && c < std::min<int>(int(FColumnHeaders.size()), TotalColCount());
         ++c)
        if (!plat::runOut(this, [&] { SetCellEx(c, 0, UnescapeLineBreaks(FColumnHeaders[c])); })) return false;
    return true;
}

bool TExStringGrid::ShowRowHeaders() {
    for (int r = 0; FixedCols() > 0 && TotalColCount() > 0 && r < std::min<int>(int(FRowHeaders.size()), RowCount());
         ++r)
        if (!plat::runOut(this, [&] { SetCellEx(0, r, UnescapeLineBreaks(FRowHeaders[r])); })) return false;
    return true;
}

// ---------------------------------------------------------------- typed accessors

namespace {
int intOf(QString text) {
    text = text.trimmed();
    if (text.isEmpty() || text == u"-") return 0;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok) gridError("Cell does not contain integer value");
    return v;
}
double floatOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t == u"-") return 0;
    bool ok = false;
    const double v = NormalizeNumberText(t).toDouble(&ok);
    if (!ok) gridError("Cell does not contain a float value");
    return v;
}
}  // namespace

void TExStringGrid::SetInts(int ACol, int ARow, int Value) {
    if (!writeCell(ACol, ARow, QString::number(Value))) return;
    if (FNumHidden > 0) RepaintCell(DisplColIndex(ACol), ARow);
}
int TExStringGrid::GetInts(int ACol, int ARow) const {
    QString text;
    if (!readCell(ACol, ARow, text)) return 0;  // a display handler freed the grid
    return intOf(StripHTMLTags(text));
}
void TExStringGrid::SetAllInts(int ACol, int ARow, int Value) { SetCellsEx(ACol, ARow, QString::number(Value)); }
int TExStringGrid::GetAllInts(int ACol, int ARow) const {
    // untouched after: only the text read is converted
    return intOf(GetCellsEx(ACol, ARow));
}
void TExStringGrid::SetFloats(int ACol, int ARow, double Value) {
    SetCells(ACol, ARow, plat::Format(GetFloatFormat(ACol, ARow), {Value}));
}
void TExStringGrid::SetAllFloats(int ACol, int ARow, double Value) {
    SetCellsEx(ACol, ARow, plat::Format(FFloatFormat, {Value}));
}
double TExStringGrid::GetFloats(int ACol, int ARow) const {
    QString text;
    if (!readCell(ACol, ARow, text)) return 0;  // a display handler freed the grid
    return floatOf(StripHTMLTags(text));
}
bool TExStringGrid::readFloats(int ACol, int ARow, double& Value) const {
    QString text;
    if (!readCell(ACol, ARow, text)) return false;
    Value = floatOf(StripHTMLTags(text));
    return true;
}
double TExStringGrid::GetAllFloats(int ACol, int ARow) const {
    // untouched after: only the text read is converted
    return floatOf(GetCellsEx(ACol, ARow));
}

namespace {
const QDate kDayZero(1899, 12, 30);
// Day numbers of 1 January 0001 and 31 December 9999: the dates the locale forms can write and read.
constexpr double kFirstDay = -693593, kLastDay = 2958465;
}  // namespace

void TExStringGrid::SetDates(int ACol, int ARow, double Value) {
    // Not a number, or a day outside the calendar, has no date text; the cell keeps its own.
    // Before day zero the whole part still names the day (-1.25 is the day before, at six).
    const double day = std::trunc(Value);
    if (!(day >= kFirstDay && day <= kLastDay)) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    if (Value > 0 || FShowNullDates)
        SetCells(ACol, ARow, kDayZero.addDays(qint64(day)).toString(plat::formatSettings().shortDateFormat));
    else
        SetCells(ACol, ARow, QString());
}

double TExStringGrid::GetDates(int ACol, int ARow) const {
    QString text;
    if (!readCell(ACol, ARow, text)) return 0;  // a display handler freed the grid
    TDateTime v = 0;
    if (ParseLocaleDateTime(text.trimmed(), v)) return v;
    // The form SetDates writes, also where it spells the month, which the numeric reader refuses.
    const QDate d = QDate::fromString(text.trimmed(), plat::formatSettings().shortDateFormat);
    if (d.isValid() && d.year() >= 1 && d.year() <= 9999) return double(kDayZero.daysTo(d));
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
}

void TExStringGrid::SetTimes(int ACol, int ARow, double Value) {
    if (!std::isfinite(Value)) throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    // The time of day is the fraction's size, before day zero as after it.
    const double frac = std::fabs(Value - std::trunc(Value));
    const QTime t = QTime(0, 0).addMSecs(int(std::llround(frac * 86400000.0)) % 86400000);
    SetCells(ACol, ARow, t.toString(plat::formatSettings().longTimeFormat));
}

double TExStringGrid::GetTimes(int ACol, int ARow) const {
    QString text;
    if (!readCell(ACol, ARow, text)) return 0;  // a display handler freed the grid
    text = text.trimmed();
    const plat::FormatSettings fs = plat::formatSettings();
    QTime t = QTime::fromString(text, fs.longTimeFormat);
    if (!t.isValid()) t = QTime::fromString(text, fs.shortTimeFormat);
    if (!t.isValid()) throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return t.msecsSinceStartOfDay() / 86400000.0;
}

uintptr_t TExStringGrid::GetCellObjectReal(int ACol, int ARealRow) const {
    if (IsHiddenRow(ARealRow)) {
        // Through the hidden rows' index: a loop over many hidden rows walks none of them per cell.
        const TCellProperties* p = HiddenRowObject(ACol, ARealRow);
        return p ? p->CellObject() : 0;
    }
    return GetObjectEx(ACol, DisplRowIndex(ARealRow));
}

QString TExStringGrid::GetStrippedCell(int ACol, int ARow) const {
    QString text;
    if (!readCell(ACol, ARow, text)) return {};  // a display handler freed the grid
    return StripHTMLTags(text);
}

void TExStringGrid::SetCellsEx(int ACol, int ARealRow, const QString& Value) {
    if (IsHiddenRow(ARealRow)) {
        // Through the hidden rows' index: a loop over many hidden rows walks none of them per cell.
        SetHiddenRowCell(ACol, ARealRow, Value);
        return;
    }
    SetCells(ACol, DisplRowIndex(ARealRow), Value);
}

QString TExStringGrid::GetCtrlVal(int ACol, int ARow, const QString& ID) const {
    QString text, value;
    if (!readCell(ACol, ARow, text)) return {};  // a display handler freed the grid
    if (!GetControlValue(text, ID, value)) return QString();
    return value;
}

void TExStringGrid::SetCtrlVal(int ACol, int ARow, const QString& ID, const QString& Value) {
    QString text;
    if (!readCell(ACol, ARow, text)) return;  // a display handler freed the grid
    if (SetControlValue(text, ID, Value)) SetCells(ACol, ARow, text);
}

// The tables are as long as the last printed rectangle is wide; columns below 512 always answer.
int TExStringGrid::GetPrintColWidth(int ACol) const {
    if (ACol < 0 || (ACol >= 512 && size_t(ACol) >= FMaxWidths.size())) gridError("Columns is not in valid range");
    return size_t(ACol) < FMaxWidths.size() ? FMaxWidths[size_t(ACol)] : 0;
}
int TExStringGrid::GetPrintColOffset(int ACol) const {
    if (ACol < 0 || (ACol >= 512 && size_t(ACol) >= FIndents.size())) gridError("Columns is not in valid range");
    return size_t(ACol) < FIndents.size() ? FIndents[size_t(ACol)] : 0;
}

// ---------------------------------------------------------------- navigation and selection

bool TExStringGrid::SetRow(int Value) {
    // Moving the current cell reaches the row and cell handlers, which may free the grid.
    if (!plat::runOut(this, [&] { TBaseGrid::SetRow(Value); })) return false;
    if (Row() != FOldRowSel && OnRowChanged) {
        const int old = FOldRowSel;
        FOldRowSel = Row();
        if (!plat::callOut(this, OnRowChanged, this, old, Row())) return false;
    }
    // A partner already on the row is left alone: two grids that follow each other come to rest.
    if (auto* other = dynamic_cast<TExStringGrid*>(FSyncGrid->Grid()); other && FSyncGrid->SelectionRow())
        if (Row() < other->RowCount() && other->Row() != Row()) {
            const int row = Row();
            return plat::runOut(this, [&] { other->SetRow(row); });
        }
    return true;
}

bool TExStringGrid::SetCol(int Value) {
    if (!plat::runOut(this, [&] { TBaseGrid::SetCol(Value); })) return false;
    if (TStringGrid* other = FSyncGrid->Grid(); other && FSyncGrid->SelectionColumn() && Col() < other->ColCount()) {
        const int col = Col();
        return plat::runOut(this, [&] { other->SetCol(col); });
    }
    return true;
}

bool TExStringGrid::SetTopRow(int Value) {
    if (Value < FixedRows() || Value > RowCount() - 1) return true;
    return plat::runOut(this, [&] { TBaseGrid::SetTopRow(Value); });
}

bool TExStringGrid::GotoCell(int ACol, int ARow) { return goRow(ARow) && goCol(ACol); }

void TExStringGrid::EditCell(int ACol, int ARow) {
    setFocus();
    // A row or column handler may have freed the grid, or moved the cursor elsewhere: only the cell
    // asked for edits.
    if (!goCell(ACol, ARow)) return;
    if (Col() == ACol && Row() == ARow) ShowInplaceEdit();
}

void TExStringGrid::SplitAllColumnCells() {
    // The splits' look handlers may free the grid: the walk stops.
    const plat::TWatch alive(this);
    for (int c = 0; c < ColCount(); ++c)
        if (!plat::runOut(alive, [&] { SplitColumnCells(c); })) return;
}

void TExStringGrid::RemergeColumnCells() {
    // The merges' look handlers may free the grid: the walk stops.
    const plat::TWatch alive(this);
    for (int i = 0; i < FMergedColumns->Count(); ++i) {
        const int c = FMergedColumns->Items(i);
        if (c >= 0 && c < ColCount() && !plat::runOut(alive, [&] { MergeColumnCells(c, i == 0); })) return;
    }
}

bool TExStringGrid::FocusCell(int ACol, int ARow) {
    // An open edit ends on its own cell before the cursor leaves it, as the grid's own moves end
    // it: left open, it would stay over the old cell and write its value into the new current one.
    // A value its validation refuses keeps the cursor and the editor where they are.
    if ((FEditMode || FSpecialEditor || defaultEditorOpen()) && !FValidating) {
        const int col = std::clamp(ACol, 0, ColCount() - 1), row = std::clamp(ARow, 0, RowCount() - 1);
        if (col != Col() || row != Row()) {
            if (!plat::runOut(this, [&] { plat::TStringGrid::FocusCell(col, row, true); })) return false;
            if (Col() != col || Row() != row) return true;
        }
    }
    return plat::runOut(this, [&] { SetSelection({ACol, ARow, ACol, ARow}); });
}

void TExStringGrid::SwapCells(plat::TGridCoord FromCell, plat::TGridCoord ToCell) {
    // Both cells are checked before either is touched: a refused swap must not drop the look the
    // first cell's properties carried.
    for (const plat::TGridCoord& c : {FromCell, ToCell})
        if (c.X < 0 || c.Y < 0 || c.X >= TotalColCount() || c.Y >= RowCount())
            throw plat::EInvalidGridOperation(QStringLiteral("Grid index out of range"));
    const QString a = GridCells(FromCell.X, FromCell.Y), b = GridCells(ToCell.X, ToCell.Y);
    std::unique_ptr<TCellProperties> pa = SetGridObject(FromCell.X, FromCell.Y, nullptr);
    std::unique_ptr<TCellProperties> pb = SetGridObject(ToCell.X, ToCell.Y, nullptr);
    SetGridCells(FromCell.X, FromCell.Y, b);
    SetGridCells(ToCell.X, ToCell.Y, a);
    SetGridObject(FromCell.X, FromCell.Y, std::move(pb));
    SetGridObject(ToCell.X, ToCell.Y, std::move(pa));
}

void TExStringGrid::SelectRange(int FromCol, int ToCol, int FromRow, int ToRow) {
    if (!goCell(ToCol, ToRow)) return;
    SetSelection({FromCol, FromRow, ToCol, ToRow});
}

bool TExStringGrid::GetRowSelect(int ARow) {
    if ((ARow < 0 || ARow >= RowCount() + NumHiddenRows()) && !FMouseActions->RowSelectPersistent())
        throw EExGridError(QStringLiteral("Invalid row %1 accessed").arg(ARow));
    // A row past the stored flags is not selected; reading it grows nothing.
    if (FMouseActions->DisjunctRowSelect()) return ARow >= 0 && size_t(ARow) < FRowSelect.size() && FRowSelect[size_t(ARow)];
    const plat::TGridRect s = Selection();
    return ARow >= std::min(s.Top, s.Bottom) && ARow <= std::max(s.Top, s.Bottom);
}

void TExStringGrid::SetRowSelect(int ARow, bool Value) {
    // Flags may wait ahead of the rows while the grid has none but fixed ones, though not past
    // any row a grid can hold.
    if ((ARow >= RowCount() + NumHiddenRows() && (RowCount() > FixedRows() || ARow >= markedRowsEnd())) || ARow < 0)
        gridError("Invalid row accessed");
    bool allow = true;
    if ((size_t(ARow) >= FRowSelect.size() || FRowSelect[size_t(ARow)] != Value) &&
        !plat::callOut(this, OnRowDisjunctSelect, this, ARow, Value, allow))
        return;
    if (!allow) return;
    if (size_t(ARow) >= FRowSelect.size()) FRowSelect.resize(size_t(ARow) + 1, false);
    const bool was = FRowSelect[size_t(ARow)];
    FRowSelect[size_t(ARow)] = Value;
    if (was != Value) repaintMarkedRow(ARow);
    // The list holds the flagged rows from the fixed rows on, each once: only a change of the
    // flag changes it (a look-up on every set would make selecting many rows quadratic).
    // The list tells its change to whoever listens, which may free the grid.
    if (Value && !was) {
        if (ARow >= FixedRows() && !plat::runOut(this, [&] { FSelectedRows->Add(ARow); })) return;
    } else if (!Value && was) {
        FRowUnselectListSteps += uint64_t(FSelectedRows->Count());  // found, and the rest moved up
        if (!plat::runOut(this, [&] { FSelectedRows->DeleteValue(ARow); })) return;
    }
    if (!plat::callOut(this, OnRowDisjunctSelected, this, ARow)) return;
}

// The end of an index range, computed wide: a count up to the integer limit must not wrap.
static int64_t rangeEnd(int Index, int Count) { return int64_t(Index) + Count; }

void TExStringGrid::repaintMarkedRow(int ARow) {
    // A persistent selection keeps its flags by stored row: the row painted is the one it stands on.
    if (!FMouseActions->RowSelectPersistent()) {
        RepaintRow(ARow);
    } else if (!IsHiddenRow(ARow)) {
        RepaintRow(DisplRowIndex(ARow));
    }
}

void TExStringGrid::SelectRows(int RowIndex, int RCount) {
    const int64_t end = std::min<int64_t>(rangeEnd(RowIndex, RCount), RowCount());
    if (end > RowIndex) {
        if (!FMouseActions->DisjunctRowSelect()) {
            SetSelection({FixedCols(), RowIndex, ColCount() - 1, int(end - 1)});
        } else {
            // A selection handler may remove rows: the count is read again for every row; one that
            // frees the grid ends the pass.
            const plat::TWatch watch(this);
            for (int r = RowIndex; r < end && r < RowCount(); ++r)
                if (!plat::runOut(watch, [&] {
                        SetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(r) : r, true);
                    }))
                    return;
        }
    }
    if (!FRowIndicator.Empty()) InvalidateCol(0);
    FSelChange = false;
}

void TExStringGrid::UnSelectRows(int RowIndex, int RCount) {
    if (FMouseActions->DisjunctRowSelect()) {
        const bool stored = FMouseActions->RowSelectPersistent();
        const int64_t end = rangeEnd(RowIndex, RCount);
        if (OnRowDisjunctSelect || OnRowDisjunctSelected) {
            // Each row's handlers see the list as it is after that row; one that frees the grid
            // ends the pass.
            const plat::TWatch watch(this);
            for (int r = std::max(RowIndex, 0); r < end && r < RowCount(); ++r)
                if (!plat::runOut(watch, [&] { SetRowSelect(stored ? RealRowIndex(r) : r, false); })) return;
        } else {
            // Nobody hears of a row: the flags go first and the list loses their rows in one pass,
            // not a removal (and the rest of the list moved up) per row.
            std::vector<int> gone;  // ascending: shown rows map to ascending stored rows
            for (int r = std::max(RowIndex, 0); r < end && r < RowCount(); ++r) {
                const int row = stored ? RealRowIndex(r) : r;
                if (size_t(row) >= FRowSelect.size()) FRowSelect.resize(size_t(row) + 1, false);
                if (!FRowSelect[size_t(row)]) continue;
                FRowSelect[size_t(row)] = false;
                repaintMarkedRow(row);
                gone.push_back(row);
            }
            if (!gone.empty()) {
                std::vector<int32_t> kept;
                kept.reserve(size_t(FSelectedRows->Count()));
                for (int i = 0; i < FSelectedRows->Count(); ++i)
                    if (!std::binary_search(gone.begin(), gone.end(), FSelectedRows->Items(i)))
                        kept.push_back(FSelectedRows->Items(i));
                FRowUnselectListSteps += uint64_t(FSelectedRows->Count());
                // The list tells its change to whoever listens, which may free the grid.
                if (!plat::runOut(this, [&] { FSelectedRows->SetValues(std::move(kept)); })) return;
            }
        }
    }
    FSelChange = false;
}

void TExStringGrid::ClearRowSelect() {
    for (size_t r = 0; r < FRowSelect.size(); ++r)
        if (FRowSelect[r]) {
            FRowSelect[r] = false;
            repaintMarkedRow(int(r));
        }
    // Hidden rows keep their flags by shown row in their items: those go as well.
    for (int i = 0; i < FGridItems.Count(); ++i) FGridItems.Items(i).Marks &= uint8_t(~4u);
    FSelectedRows->Clear();
}

int TExStringGrid::RowSelectCount() const {
    if (FMouseActions->DisjunctRowSelect()) {
        const size_t n = std::min(size_t(RowCount() + NumHiddenRows()), FRowSelect.size());
        return int(std::count(FRowSelect.begin(), FRowSelect.begin() + ptrdiff_t(n), true));
    }
    const plat::TGridRect s = Selection();
    return std::abs(s.Bottom - s.Top) + 1;
}

void TExStringGrid::SyncRowSelectWithSelection(bool All) {
    plat::TGridRect sel = Selection();
    sel.Bottom = std::min(sel.Bottom, RowCount() - 1 - FFixedFooters);
    // Each row's handlers may free the grid: the pass ends there (the caller watches the grid too).
    const plat::TWatch watch(this);
    for (int r = FixedRows(); r < RowCount(); ++r) {
        const bool inside = r >= sel.Top && r <= sel.Bottom;
        if ((inside || All) &&
            !plat::runOut(watch, [&] {
                SetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(r) : r, inside);
            }))
            return;
    }
    if (NumHiddenRows() > 0) RepaintGrid();
}

void TExStringGrid::SyncColSelectWithSelection(bool All) {
    const plat::TGridRect sel = Selection();
    for (int c = FixedCols(); c < ColCount(); ++c) {
        const bool inside = c >= sel.Left && c <= sel.Right;
        if (inside || All) SetColSelect(c, inside);
    }
}

void TExStringGrid::RepaintRect(const plat::TGridRect& R) {
    if (R.Left < 0 || R.Top < 0 || R.Right < 0 || R.Bottom < 0 || FUpdateCount > 0) return;
    const plat::TRect a = CellRect(R.Left, R.Top);
    const plat::TRect b = CellRect(std::min(VisibleColCount() + FixedCols(), R.Right), R.Bottom);
    if (a.Right <= a.Left || b.Right <= b.Left) {
        InvalidateGrid();
        return;
    }
    InvalidateRect({std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                    std::max(a.Bottom, b.Bottom)});
}

bool TExStringGrid::GetColSelect(int ACol) {
    if (ACol < 0 || ACol >= ColCount()) gridError("Invalid column accessed");
    if (size_t(ACol) >= FColSelect.size()) FColSelect.resize(size_t(ACol) + 1, false);
    return FColSelect[size_t(ACol)];
}

void TExStringGrid::SetColSelect(int ACol, bool Value) {
    if (ACol < 0 || ACol >= ColCount()) gridError("Invalid column accessed");
    if (size_t(ACol) >= FColSelect.size()) FColSelect.resize(size_t(ACol) + 1, false);
    if (FColSelect[size_t(ACol)] == Value) return;
    FColSelect[size_t(ACol)] = Value;
    RepaintCol(ACol);
}

void TExStringGrid::SelectCols(int ColIndex, int CCount) {
    if (!FMouseActions->DisjunctColSelect()) {
        SetSelection({ColIndex, FixedRows(), int(std::min<int64_t>(rangeEnd(ColIndex, CCount) - 1, INT_MAX)), RowCount() - 1});
        return;
    }
    for (int c = std::max(ColIndex, 0); c < rangeEnd(ColIndex, CCount) && c < ColCount(); ++c) SetColSelect(c, true);
}

void TExStringGrid::UnSelectCols(int ColIndex, int CCount) {
    if (!FMouseActions->DisjunctColSelect()) return;
    for (int c = std::max(ColIndex, 0); c < rangeEnd(ColIndex, CCount) && c < ColCount(); ++c) SetColSelect(c, false);
}

void TExStringGrid::ClearColSelect() {
    for (size_t c = 0; c < FColSelect.size(); ++c)
        if (FColSelect[c]) {
            FColSelect[c] = false;
            if (int(c) < ColCount()) RepaintCol(int(c));
        }
    FHiddenColSelect.fill(false);
}

int TExStringGrid::ColSelectCount() const {
    if (FMouseActions->DisjunctColSelect()) return int(std::count(FColSelect.begin(), FColSelect.end(), true));
    const plat::TGridRect s = Selection();
    return s.Right - s.Left + 1;
}

bool TExStringGrid::GetRowModified(int ARow) const {
    return ARow >= 0 && ARow < FModifiedRows->Count() && FModifiedRows->Items(ARow) == 1;
}

int TExStringGrid::markedRowsEnd() const {
    return std::max(gridlimits::kMaxRows, RowCount() + NumHiddenRows());
}

void TExStringGrid::SetRowModified(int ARow, bool Value) {
    // The list grows ahead of the rows, but no row a grid cannot hold sizes it.
    if (ARow < 0 || ARow >= markedRowsEnd()) return;
    if (!setRowMark(*FModifiedRows, ARow, Value ? 1 : 0)) return;
    if (ARow < RowCount() && FUpdateCount == 0) RepaintCell(0, ARow);
}

int TExStringGrid::ModifiedRowCount() const {
    int n = 0;
    for (int i = 0; i < FModifiedRows->Count(); ++i) n += FModifiedRows->Items(i) == 1;
    return n;
}

bool TExStringGrid::GetRowEnabled(int ARow) const {
    return ARow < 0 || ARow >= FEnabledRows->Count() || FEnabledRows->Items(ARow) == 0;
}

void TExStringGrid::SetRowEnabled(int ARow, bool Value) {
    if (ARow < 0 || ARow >= markedRowsEnd()) return;
    if (ARow == Row()) {
        // The cursor leaves the row first, enabling or not.
        for (int r = FixedRows(); r < RowCount(); ++r)
            if (r != ARow && GetRowEnabled(r)) {
                if (!goRow(r)) return;
                break;
            }
        // The row handler may have taken rows away.
        if (ARow >= markedRowsEnd()) return;
    }
    FUseEnabledRows = true;
    if (!setRowMark(*FEnabledRows, ARow, Value ? 0 : 1)) return;
    if (ARow < RowCount()) RepaintRow(ARow);
}

bool TExStringGrid::growMarks(const plat::TWatch& Alive, TIntList& Marks, int Count) {
    // One change for all the entries added, not a notice per row.
    std::vector<int32_t> v;
    v.reserve(size_t(Count));
    for (int i = 0; i < Marks.Count(); ++i) v.push_back(Marks.Items(i));
    v.resize(size_t(Count), 0);
    return plat::runOut(Alive, [&] { Marks.SetValues(std::move(v)); });
}

bool TExStringGrid::setRowMark(TIntList& Marks, int ARow, int32_t Value) {
    // The list tells its changes to whoever listens, which may free the grid; one that shortened
    // the list leaves the row without a mark to set.
    const plat::TWatch alive(this);
    if (Marks.Count() <= ARow && !growMarks(alive, Marks, ARow + 1)) return false;
    return ARow >= Marks.Count() || plat::runOut(alive, [&] { Marks.SetInteger(ARow, Value); });
}

void TExStringGrid::RepaintCol(int ACol) {
    if (FUpdateCount == 0 && ACol >= 0 && ACol < ColCount()) InvalidateCol(ACol);
}
