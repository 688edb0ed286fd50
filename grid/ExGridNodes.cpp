// Nodes: rows that own the span below them, contracted into the hidden-row store and expanded
// back; and the row insertions and removals that keep hidden rows' indexes in step.
#include "grid/ExGrid.h"
#include "grid/ExGridListedCells.h"
#include "grid/ExGridScopes.h"

#include <QStyle>
#include <algorithm>
#include <climits>
#include <numeric>
#include <optional>

// ---------------------------------------------------------------- rows

void TExStringGrid::shiftHidden(int FromReal, int Delta) {
    if (FGridItems.Count() == 0) return;
    for (int i = 0; i < FGridItems.Count(); ++i) {
        TGridItem& item = FGridItems.Items(i);
        if (item.RealIdx >= FromReal) {
            item.RealIdx += Delta;
            item.Idx += Delta;
        }
    }
    // The index stays sorted: every entry from the first shifted one moves by the same amount.
    for (int& h : FHiddenIdx)
        if (h >= FromReal) h += Delta;
    FHiddenUniqueValid = false;
    FHiddenItemIndexValid = false;
}

bool TExStringGrid::InsertDisplayRows(int ARow, int ACount, bool ShiftControls) {
    if (ACount <= 0) return false;
    ARow = std::clamp(ARow, 0, RowCount());
    // A shown footer row stays the last row.
    if (FFloatingFooter->Visible() && ARow == RowCount() && RowCount() > 1) --ARow;
    if (FSelHidden || Col() >= ColCount() || Row() >= RowCount()) UnHideSelection();
    const int realAt = ARow < RowCount() ? RealRowIndex(ARow) : TotalRowCount();
    std::vector<plat::TGridStore::TRowRecord> records(static_cast<size_t>(ACount));
    // An open edit's end as the rows come reaches the program's handlers, which may free the grid.
    if (!insertRowRecords(ARow, std::move(records), std::vector<int>(size_t(ACount), DefaultRowHeight()))) return false;
    groupRowsChangedAround(ARow, ARow + ACount - 1);
    if (FFixedRowsKept > 0 && !plat::runOut(this, [&] { giveBackFixedRows(); })) return false;
    // The marks' lists and the change notice tell whoever listens, which may free the grid.
    const plat::TWatch alive(this);
    for (TIntList* marks : {FModifiedRows.get(), FEnabledRows.get()})
        if (ARow < marks->Count())
            for (int i = 0; i < ACount; ++i)
                if (!plat::runOut(alive, [&] { marks->Insert(ARow, 0); })) return false;
    if (ShiftControls && FControlList->Count() > 0) {
        shiftControls(realAt, ACount);
        CellControlsUpdate(false);
    }
    SetNormalRowCount(RowCount());
    RepaintGrid();
    if (!IsDestroying() && !plat::runOut(alive, [&] { CellsChanged({0, ARow, ColCount() - 1, ARow + ACount}); }))
        return false;
    return true;
}

void TExStringGrid::shiftHiddenUp(const std::vector<int>& Gone) {
    auto below = [&](int real) { return int(std::lower_bound(Gone.begin(), Gone.end(), real) - Gone.begin()); };
    for (int i = 0; i < FGridItems.Count(); ++i) {
        TGridItem& item = FGridItems.Items(i);
        const int d = below(item.RealIdx);
        item.RealIdx -= d;
        item.Idx -= d;
    }
    for (int& h : FHiddenIdx) h -= below(h);
    FHiddenUniqueValid = false;
    FHiddenItemIndexValid = false;
}

void TExStringGrid::shiftHiddenByPlace(const std::function<int(int ADisplRow)>& Delta) {
    if (FGridItems.Count() == 0) return;
    std::vector<int> deltas(static_cast<size_t>(FGridItems.Count()));
    for (int i = 0; i < FGridItems.Count(); ++i) deltas[size_t(i)] = Delta(DisplRowIndex(FGridItems.Items(i).RealIdx));
    FHiddenIdx.clear();
    for (int i = 0; i < FGridItems.Count(); ++i) {
        TGridItem& item = FGridItems.Items(i);
        item.RealIdx += deltas[size_t(i)];
        item.Idx += deltas[size_t(i)];
        FHiddenIdx.push_back(item.RealIdx);
    }
    std::sort(FHiddenIdx.begin(), FHiddenIdx.end());
    FHiddenUniqueValid = false;
    FHiddenItemIndexValid = false;
}

void TExStringGrid::shiftControls(int FromReal, int Delta) {
    for (int i = 0; i < FControlList->Count(); ++i) {
        TControlItem* item = FControlList->Control(i);
        if (item->Y() >= FromReal) item->SetY(item->Y() + Delta);
    }
}

void TExStringGrid::dropControlRows(const std::vector<int>& GoneReal) {
    for (int i = FControlList->Count() - 1; i >= 0; --i) {
        TControlItem* item = FControlList->Control(i);
        const auto at = std::lower_bound(GoneReal.begin(), GoneReal.end(), item->Y());
        if (at != GoneReal.end() && *at == item->Y()) {
            if (auto* w = qobject_cast<QWidget*>(item->Control())) w->hide();
            FControlList->RemoveControl(i);
        } else {
            item->SetY(item->Y() - int(at - GoneReal.begin()));
        }
    }
}

// Entries of a per-row list at the removed indexes go, the values of the others (row numbers)
// move up by the removed ones before them.
void TExStringGrid::dropRowNumbers(TIntList& List, const std::vector<int>& Gone) {
    std::vector<int32_t> kept;
    kept.reserve(size_t(List.Count()));
    for (int i = 0; i < List.Count(); ++i) {
        const int v = List.Items(i);
        const auto at = std::lower_bound(Gone.begin(), Gone.end(), v);
        if (at == Gone.end() || *at != v) kept.push_back(v - int(at - Gone.begin()));
    }
    List.SetValues(std::move(kept));
}

void TExStringGrid::dropSelectedCells(bool Cols, const std::vector<int>& Gone) {
    if (dropSelectedCellsUntold(Cols, Gone)) FSelectedCells->TellChange();
}

bool TExStringGrid::dropSelectedCellsUntold(bool Cols, const std::vector<int>& Gone) {
    TIntList& cells = *FSelectedCells;
    if (cells.Count() == 0 || Gone.empty()) return false;
    std::vector<int32_t> kept;
    kept.reserve(size_t(cells.Count()));
    for (int i = 0; i + 1 < cells.Count(); i += 2) {
        int c = cells.Items(i), r = cells.Items(i + 1);
        int& v = Cols ? c : r;
        const auto at = std::lower_bound(Gone.begin(), Gone.end(), v);
        if (at != Gone.end() && *at == v) continue;
        v -= int(at - Gone.begin());
        kept.push_back(c);
        kept.push_back(r);
    }
    return cells.SetValuesUntold(std::move(kept));
}

void listedcells::move(TIntList& cells, bool Cols, const std::function<int(int)>& Map) {
    if (moveUntold(cells, Cols, Map)) cells.TellChange();
}

bool listedcells::moveUntold(TIntList& cells, bool Cols, const std::function<int(int)>& Map) {
    if (cells.Count() == 0) return false;
    std::vector<int32_t> kept;
    kept.reserve(size_t(cells.Count()));
    bool changed = false;
    for (int i = 0; i + 1 < cells.Count(); i += 2) {
        int c = cells.Items(i), r = cells.Items(i + 1);
        int& v = Cols ? c : r;
        const int to = Map(v);
        changed = changed || to != v;
        if (to < 0) continue;
        v = to;
        kept.push_back(c);
        kept.push_back(r);
    }
    return changed && cells.SetValuesUntold(std::move(kept));
}

void TExStringGrid::dropFlags(std::vector<bool>& Flags, const std::vector<int>& Gone) {
    size_t out = 0, k = 0;
    for (size_t i = 0; i < Flags.size(); ++i) {
        if (k < Gone.size() && size_t(Gone[k]) == i) {
            ++k;
            continue;
        }
        Flags[out++] = Flags[i];
    }
    Flags.resize(out);
}

int TExStringGrid::removeRowList(std::vector<int> Rows) {
    const int old = RowCount();
    while (!Rows.empty() && Rows.back() >= old) Rows.pop_back();
    if (Rows.empty()) return old;
    // The grid keeps one row: the last one asked for stays, emptied.
    std::vector<int> keep;
    if (int(Rows.size()) >= old) {
        keep.push_back(Rows.back());
        Rows.pop_back();
    }
    const bool saveEntered = FEntered;
    std::optional<gridscope::UpdateBlock> update;
    const plat::TWatch alive(this);
    // One change: the edit ends here, and the records' take below ends none again.
    const TOneChange change(*this);
    {
        // The edit's end and the emptying of the row that stays run the program's handlers, which
        // may move rows: the lists follow them (a row gone is -1). A validation run as the edited
        // row goes may move rows: the list follows them.
        changeTakesEditedCell(std::binary_search(Rows.begin(), Rows.end(), Row()));
        WatchRows(&Rows);
        WatchRows(&keep);
        const auto unwatch = plat::onExitAlive(this, [this, &Rows, &keep] {
            UnwatchRows(&Rows);
            UnwatchRows(&keep);
        });
        // The edit's end reaches the program's handlers, which may free the grid.
        if (!changeBegins()) return 0;
        if (EditorMode() && !plat::runOut(this, [&] { HideEditor(); })) return 0;
        // One that removed or added rows leaves the rows asked for no longer there to remove.
        if (RowCount() != old) return RowCount();
        FEntered = false;
        update.emplace(*this);  // a handler inside may free the grid
        if (!keep.empty()) {
            // The cleared cells' change notices may take rows away or put some in: the rows asked
            // for are then no longer the ones to remove. One that moved rows moved the lists too.
            if (!plat::runOut(alive, [&] { ClearRows(keep.front(), 1); })) return 0;
            if (RowCount() != old || keep.front() < 0) {
                FEntered = saveEntered;
                return RowCount();
            }
        }
        std::erase_if(Rows, [this](int r) { return r < 0 || r >= RowCount(); });
        std::ranges::sort(Rows);  // one that moved rows may have changed their order
    }
    const int n = int(Rows.size());
    std::vector<int> reals(Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i) reals[i] = RealRowIndex(Rows[i]);
    const int savedRow = Row(), savedTop = TopRow(), savedFixed = FixedRows();
    // From here no handler runs until the rows went with their marks: the marks' lists and the
    // scroll notice of a grid at its bottom wait, and tell their changes once the rows are gone.
    // A notice told between would meet rows no longer where the list names them.
    plat::TBracket held = holdScrollNotice();
    plat::TBracket marksHeld = holdMarkNotices();
    dropGoneRowMarks(Rows, reals, FMouseActions->DisjunctRowSelect());  // untouched after: the notices wait
    dropControlRows(reals);
    shiftHiddenUp(reals);
    std::vector<int> heights;
    dropNodes(nodesIn(Rows));
    // The records go with their texts, cell properties and graphics.
    // A grid of one row only empties it: no record goes.
    // The open edit's end as they go may free the grid.
    std::vector<plat::TGridStore::TRowRecord> records;
    if (n > 0 && Rows.back() - Rows.front() + 1 == n) {
        if (!takeRowRecords(Rows.front(), n, records, heights)) return 0;
    } else if (n > 0 && !takeRowRecordList(Rows, records, heights)) {
        return 0;
    }
    records.clear();
    if (n > 0) groupRowsChangedAround(Rows.front(), Rows.back());
    // The notices' and the scroll's handlers may free the grid.
    if (!held.End() || !marksHeld.End()) return 0;
    FMaxRowCount = std::max(0, FMaxRowCount - n);
    SetNormalRowCount(RowCount());
    const int limit = RowCount() - FFixedFooters;
    // The moves reach the row handlers, which may free the grid: nothing is touched then.
    if (savedRow < limit) {
        if (!FMouseActions->DisjunctRowSelect() && !goRow(savedRow)) return 0;
        if (!goTopRow(savedTop)) return 0;
        FSelHidden = false;
    } else if (savedFixed < limit) {
        if (!goRow(limit - 1)) return 0;
        FSelHidden = false;
    } else {
        // No normal row is left (the platform lowered the fixed rows to what stayed).
        HideSelection();
    }
    if (!update->End()) return 0;
    FEntered = saveEntered;
    const int k = RowCount() + FixedRows() - VisibleRowCount() - 2;
    // The scroll's handler may free the grid.
    if (TopRow() >= k && RowCount() - VisibleRowCount() - 1 > 0 && !goTopRow(k)) return 0;
    if (FControlList->Count() > 0) CellControlsUpdate(false);
    if (FSearchFooter->Visible() && FSearchPanel) FSearchPanel->update();
    return old;
}

void TExStringGrid::RemoveDisplayRows(int ARow, int ACount, bool Shift) {
    if (ARow < 0 || ARow >= RowCount() || ACount <= 0) return;
    int n = std::min(ACount, RowCount() - ARow);
    if (Shift) {
        std::vector<int> rows(static_cast<size_t>(n));
        std::iota(rows.begin(), rows.end(), ARow);
        const plat::TWatch alive(this);  // a handler of the removal may free the grid
        removeRowList(std::move(rows));
        if (!alive.alive()) return;
        CellsChanged({0, ARow, ColCount() - 1, ARow + n});
        return;
    }
    if (n == RowCount()) --n;  // the grid keeps one row
    if (n <= 0) return;
    // One change: the open edit ends here, before anything goes; its handlers may free the grid or
    // reshape it, and the rows asked for are then no longer there to take.
    const TOneChange change(*this);
    if (!changeBeginsOnShape()) return;
    std::vector<int> heights;
    dropNodes(nodesIn(ARow, ARow + n));
    std::vector<plat::TGridStore::TRowRecord> records;  // the records and their cell properties go here
    // The rows going may scroll a grid at its bottom, whose handler may free it: the scroll notice
    // and the marks' lists wait until the marks went with their rows, as the removal's above.
    plat::TBracket held = holdScrollNotice();
    plat::TBracket marksHeld = holdMarkNotices();
    std::vector<int> gone(static_cast<size_t>(n));
    std::iota(gone.begin(), gone.end(), ARow);
    FModifiedRows->DeleteIndexes(gone);  // untouched after: its notice is held
    FEnabledRows->DeleteIndexes(gone);   // untouched after: its notice is held
    if (!takeRowRecords(ARow, n, records, heights)) return;
    records.clear();
    groupRowsChangedAround(ARow, ARow);
    if (!held.End() || !marksHeld.End()) return;
    SetNormalRowCount(RowCount());
    if (FControlList->Count() > 0) CellControlsUpdate(false);
    RepaintGrid();
    CellsChanged({0, ARow, ColCount() - 1, ARow + n});
}

void TExStringGrid::InsertRows(int ARow, int ACount, bool UpdateCellControls) {
    // untouched after: the answer only tells the callers that go on with the rows put in
    (void)insertRows(ARow, ACount, UpdateCellControls);
}

bool TExStringGrid::insertRows(int ARow, int ACount, bool UpdateCellControls) {
    if (ACount <= 0) return false;
    // One change: the open edit ends before the place is read, since its handlers may move rows,
    // and the rows' own step ends none again.
    const TOneChange change(*this);
    if (!changeBegins()) return false;
    ARow = std::clamp(ARow, 0, RowCount());
    const int realAt = ARow < RowCount() ? RealRowIndex(ARow) : TotalRowCount();
    // The disjunct row flags stay on their records: those after the new rows move down with them.
    const size_t flagAt = size_t(FMouseActions->RowSelectPersistent() ? realAt : ARow);
    if (flagAt < FRowSelect.size()) FRowSelect.insert(FRowSelect.begin() + ptrdiff_t(flagAt), size_t(ACount), false);
    // The list of flagged rows names them where they now stand. The marks' lists tell their
    // changes once the rows are in, so that no handler runs between the place read above and the
    // insertion.
    plat::TBracket marksHeld = holdMarkNotices();
    std::vector<int32_t> flagged(size_t(FSelectedRows->Count()));
    for (int i = 0; i < FSelectedRows->Count(); ++i) {
        const int32_t v = FSelectedRows->Items(i);
        flagged[size_t(i)] = size_t(v) >= flagAt ? v + ACount : v;
    }
    FSelectedRows->SetValues(std::move(flagged));  // untouched after: its notice is held
    // untouched after: its notice is held
    listedcells::move(*FSelectedCells, false, [ARow, ACount](int v) { return v >= ARow ? v + ACount : v; });
    shiftHidden(realAt, ACount);
    if (!InsertDisplayRows(ARow, ACount, UpdateCellControls)) return false;
    return marksHeld.End();
}

void TExStringGrid::RemoveRows(int ARow, int ACount) {
    if (ARow < 0 || ARow >= RowCount() || ACount <= 0) return;
    const int n = std::min(ACount, RowCount() - ARow);
    std::vector<int> rows(static_cast<size_t>(n));
    std::iota(rows.begin(), rows.end(), ARow);
    const plat::TWatch alive(this);  // a handler of the removal may free the grid
    removeRowList(std::move(rows));
    if (!alive.alive()) return;
    CellsChanged({0, ARow, ColCount() - 1, ARow + n});
}

void TExStringGrid::RemoveRowsEx(int ARow, int ACount) {
    if (ARow < 0 || ARow >= RowCount() || ACount <= 0) return;
    const int n = std::min(ACount, RowCount() - ARow - (ARow == 0 ? 1 : 0));
    if (n <= 0) return;
    // One change: the edit ends here, and the records' take below ends none again. Its handlers,
    // and the editor's hiding, may free the grid or reshape it: the range asked for is then no
    // longer there to remove.
    const TOneChange change(*this);
    {
        const int rows = RowCount();
        changeTakesEditedCell(Row() >= ARow && Row() < ARow + n);
        if (!changeBeginsOnShape()) return;
        if (EditorMode() && !plat::runOut(this, [&] { HideEditor(); })) return;
        if (RowCount() != rows) return;
    }
    const int savedRow = Row(), savedTop = TopRow();
    // Heights stay with their places, not with the rows.
    std::vector<int> kept;
    for (int r = ARow; r < RowCount() - n; ++r) kept.push_back(RowHeights(r));
    std::vector<int> reals(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) reals[size_t(i)] = RealRowIndex(ARow + i);
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    std::vector<int> goneRows(static_cast<size_t>(n));
    std::iota(goneRows.begin(), goneRows.end(), ARow);
    std::vector<int> heights;
    // From here no handler runs until the rows went with their marks: the marks' lists and the
    // scroll notice of a grid at its bottom wait, so that a handler that takes rows away or puts
    // some in meets the marks where their rows stand. A handler reached may free the grid.
    plat::TBracket held = holdScrollNotice();
    plat::TBracket marksHeld = holdMarkNotices();
    dropGoneRowMarks(goneRows, reals, FMouseActions->DisjunctRowSelect());  // untouched after: the notices wait
    {
        std::vector<plat::TGridStore::TRowRecord> records;
        if (!takeRowRecords(ARow, n, records, heights)) return;
    }
    if (!held.End() || !marksHeld.End()) return;
    // The heights put back may scroll the grid too, whose handler may free it.
    for (size_t i = 0; i < kept.size() && ARow + int(i) < RowCount(); ++i)
        if (RowHeights(ARow + int(i)) != kept[i] && !plat::runOut(this, [&] { SetRowHeights(ARow + int(i), kept[i]); }))
            return;
    FMaxRowCount = std::max(0, FMaxRowCount - n);
    SetNormalRowCount(RowCount());
    // The moves reach the row handlers, which may free the grid: nothing is touched then.
    if (savedRow < RowCount()) {
        if (!goRow(savedRow) || !goTopRow(savedTop)) return;
    } else if (FixedRows() < RowCount()) {
        if (!goRow(FixedRows()) || !goTopRow(FixedRows())) return;
    }
    if (!update.End()) return;
    dropControlRows(reals);
    shiftHiddenUp(reals);
    groupRowsChangedAround(ARow, ARow);
    if (FControlList->Count() > 0) CellControlsUpdate(false);
    CellsChanged({0, ARow, ColCount() - 1, ARow + n});
}

void TExStringGrid::RemoveRowsInternal(int ARow, int ACount) { RemoveDisplayRows(ARow, ACount, true); }

void TExStringGrid::AddRow() {
    // The open edit ends before the new row's place is read: its handlers may move rows, or free
    // the grid. The row is cleared only once it stands where it was read.
    if (!changeBegins()) return;
    if (FFloatingFooter->Visible()) {
        if (!insertRows(RowCount() - 1, 1, true)) return;
        if (FFloatingFooter->FooterStyle() == fsFixedLastRow) ClearRows(RowCount() - 2, 1);
    } else {
        // The new row is the last normal one: footer rows stay the last rows, with their texts.
        const int at = std::clamp(RowCount() - FFixedFooters, 0, RowCount());
        if (!insertRows(at, 1, true)) return;
        ClearRows(at, 1);
    }
}

bool TExStringGrid::hideDisplayRows(const std::vector<int>& Rows) {
    if (Rows.empty()) return true;
    std::vector<int> reals(Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i) reals[i] = RealRowIndex(Rows[i]);
    // The display-row marks go with their rows; the controls keep their real rows and hide.
    return hideShownRows(Rows, reals, reals, false);
}

// ---------------------------------------------------------------- node records

TCellGraphic* TExStringGrid::nodeAt(int ADisplRow) {
    if (ADisplRow < 0 || ADisplRow >= RowCount()) return nullptr;
    return graphicOfType(0, ADisplRow, ctNode);
}

int TExStringGrid::nodesIn(const std::vector<int>& Rows) {
    if (FNodeCount == 0) return 0;
    int n = 0;
    for (int r : Rows) n += nodeAt(r) != nullptr;
    return n;
}

int TExStringGrid::nodesIn(int First, int End) {
    if (FNodeCount == 0) return 0;
    int n = 0;
    for (int r = std::max(First, 0); r < std::min(End, RowCount()); ++r) n += nodeAt(r) != nullptr;
    return n;
}

int TExStringGrid::spanEnd(int ADisplRow, int Span) {
    // A span from a grid file may be any number: counted wide, it ends at the last row at most.
    if (Span > 0) return int(std::min<int64_t>(int64_t(ADisplRow) + Span, RowCount()));
    int e = ADisplRow + 1;
    while (e < RowCount() && !nodeAt(e)) ++e;
    return e;
}

bool TExStringGrid::changeLevels(int From, int Count, int Delta) {
    const int last = int(std::min<int64_t>(int64_t(From) + Count, RowCount()));
    const plat::TGridStore& store = Store();
    for (int r = std::max(From, 0); r < last; ++r) {
        // The rows' cell properties lie wherever they were made, not in row order: asking for
        // them ahead lets their misses overlap.
        store.PrefetchObjects(r + 16);
        store.PrefetchObject(0, r + 8);
        if (Delta < 0 && !CellHasProperties(0, r)) continue;
        TCellProperties* p = GetCellProperties(0, r);
        if (!p) return false;  // a look handler asked for the defaults freed the grid
        p->SetNodeLevel(std::max(0, p->NodeLevel() + Delta));
    }
    return true;
}

bool TExStringGrid::GetNodeState(int ARow) {
    const TCellGraphic* g = nodeAt(ARow);
    return g && g->CellBoolean;
}

bool TExStringGrid::SetNodeState(int ARow, bool Value) {
    if (!nodeAt(ARow) || GetNodeState(ARow) == Value) return true;
    if (Value) return ContractNode(RealRowIndex(ARow));
    return ExpandNode(RealRowIndex(ARow));
}

int TExStringGrid::GetNodeLevel(int ARow) { return nodeAt(ARow) ? GridObjects(0, ARow)->NodeLevel() : -1; }

int TExStringGrid::GetNodeSpan(int ARow) {
    const TCellGraphic* g = nodeAt(ARow);
    return g ? g->CellIndex : -1;
}

void TExStringGrid::SetNodeSpan(int ARow, int Span) {
    if (TCellGraphic* g = nodeAt(ARow)) g->CellIndex = Span;
}

void TExStringGrid::UpdateNodeSpan(int ARow, int Delta) {
    if (TCellGraphic* g = nodeAt(ARow)) g->CellIndex += Delta;
}

int TExStringGrid::GetSubNodeCount(int ARow) {
    const TCellGraphic* g = nodeAt(ARow);
    return g ? g->CellErrFrom : 0;
}

void TExStringGrid::UpdateSubNodeCount(int ARow, int Delta) {
    if (TCellGraphic* g = nodeAt(ARow)) g->CellErrFrom += Delta;
}

// ---------------------------------------------------------------- adding and removing

void TExStringGrid::AddNode(int ARow, int Span) {
    const int d = DisplRowIndex(ARow);
    TCellGraphic* g = CreateCellGraphic(0, d);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctNode;
    g->CellAngle = d;
    g->CellBoolean = false;
    g->CellIndex = Span;
    g->CellHAlign = haBeforeText;
    g->CellVAlign = vaCenter;
    g->CellErrFrom = 0;
    g->CellVar = -1;
    // The node counts from here: its rows' levels ask look handlers, which may free the grid.
    const bool first = FNodeCount == 0;
    ++FNodeCount;
    if (!changeLevels(d, Span, +1)) return;
    if (first) RepaintCol(0);
    if (Col() == 0) FocusCell(1, Row());
}

bool TExStringGrid::RemoveNode(int ARow) {
    // A hidden row has no display row of its own: the one at its place is another row's.
    if (IsHiddenRow(ARow)) return true;
    if (!expandCore(ARow)) return false;
    const int d = DisplRowIndex(ARow);
    if (!nodeAt(d)) return true;  // no node: nothing to lower, the count stays
    if (!changeLevels(d, GetNodeSpan(d), -1)) return false;
    // The levels' look handlers may have taken the node's row away: only a node still there goes.
    if (!nodeAt(d)) return true;
    if (!plat::runOut(this, [&] { RemoveCellGraphicOfType(0, d, ctNode); })) return false;
    FNodeCount = std::max(0, FNodeCount - 1);
    return true;
}

bool TExStringGrid::RemoveAllNodes() {
    for (int r = 0; r < RowCount(); ++r) {
        if (!nodeAt(r)) continue;
        // Only this node opens: a one-open-node setting must not close the ones still to come.
        if (!expandCore(RealRowIndex(r))) return false;
        if (!changeLevels(r, GetNodeSpan(r), -1)) return false;
        // The levels' look handlers may have taken the node's row away: only a node still there goes.
        if (!nodeAt(r)) continue;
        if (!plat::runOut(this, [&] { RemoveCellGraphicOfType(0, r, ctNode); })) return false;
        FNodeCount = std::max(0, FNodeCount - 1);
    }
    RepaintGrid();
    return true;
}

void TExStringGrid::AddSummary(int ARow) {
    if (TCellGraphic* g = CreateCellGraphic(0, DisplRowIndex(ARow))) g->CellType = ctSummary;
}

// ---------------------------------------------------------------- expanding and contracting

bool TExStringGrid::expandCore(int ARealRow) {
    if (IsHiddenRow(ARealRow)) return true;  // the display row at its place is another row's
    const int d = DisplRowIndex(ARealRow);
    TCellGraphic* g = nodeAt(d);
    if (!g || !g->CellBoolean) return true;
    g->CellBoolean = false;
    const int end = g->CellIndex == 0 ? spanEnd(d, 0) : d + 1;
    const int from = RealRowIndex(d) + 1;
    const int to = (end < RowCount() ? RealRowIndex(end) : TotalRowCount()) - 1;
    const int top = TopRow(), row = Row();
    const bool disjunct = MouseActions().DisjunctRowSelect();
    MouseActions().SetDisjunctRowSelectDirect(false);
    plat::TGridOptions opts = Options();
    const bool rowSelect = opts.contains(plat::goRowSelect);
    // The options may scroll the grid, whose handler may free it.
    if (rowSelect) {
        opts.exclude(plat::goRowSelect);
        if (!setOptions(opts)) return false;
    }
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    if (from <= to && !plat::runOut(this, [&] { UnHideRows(from, to); })) return false;
    if (!update.End()) return false;
    MouseActions().SetDisjunctRowSelectDirect(disjunct);
    if (rowSelect) {
        opts.include(plat::goRowSelect);
        if (!setOptions(opts)) return false;
        if (row < RowCount() && !goRow(row)) return false;
        if (!goTopRow(std::min(top, RowCount() - 1))) return false;
    }
    return CalcFooter(-1);
}

bool TExStringGrid::ExpandNode(int ARow) {
    if (FCellNode->ExpandOne()) {
        // The nodes that hold this one stay open: closing them would take it out of sight.
        std::vector<int> keep{ARow};
        if (!IsHiddenRow(ARow)) {
            int cur = DisplRowIndex(ARow);
            for (int up = GetParentRow(cur); up != -1 && up != cur; up = GetParentRow(cur)) {
                keep.push_back(RealRowIndex(up));
                cur = up;
            }
        }
        const int n = RowCount();
        for (int r = FixedRows(); r < n && r < RowCount(); ++r) {
            const TCellGraphic* g = nodeAt(r);
            const int real = RealRowIndex(r);
            if (g && !g->CellBoolean && std::find(keep.begin(), keep.end(), real) == keep.end() &&
                !goContractNode(real))
                return false;
        }
    }
    return expandCore(ARow);
}

bool TExStringGrid::ContractNode(int ARow) {
    // An open edit ends first, while its cell holds its own record; its end reaches the handlers.
    if (!StructureChanging() || (EditorMode() && !plat::runOut(this, [&] { HideEditor(); }))) return false;
    if (IsHiddenRow(ARow)) return true;  // the display row at its place is another row's
    const int d = DisplRowIndex(ARow);
    TCellGraphic* g = nodeAt(d);
    if (!g || g->CellBoolean) return true;
    g->CellBoolean = true;
    // The span counts stored rows: rows of it hidden already (a nested node's, or hidden by other
    // means) are counted in, so that the rows past its end stay in sight.
    const int64_t realNode = RealRowIndex(d);
    int64_t realEnd;  // exclusive
    if (g->CellIndex > 0) {
        realEnd = std::min<int64_t>(realNode + g->CellIndex, TotalRowCount());
    } else {
        const int e = spanEnd(d, 0);
        realEnd = e < RowCount() ? RealRowIndex(e) : TotalRowCount();
    }
    for (int r = d + 1; r < RowCount() && RealRowIndex(r) < realEnd; ++r) {
        TCellGraphic* nested = nodeAt(r);
        if (!nested || !nested->CellBoolean) continue;
        // The nested node comes out expanded, hidden with its parent, so that expanding the
        // parent shows all its rows.
        nested->CellBoolean = false;
        if (r + 1 < RowCount() && CellHasProperties(1, r + 1))
            if (QWidget* c = GridObjects(1, r + 1)->Control()) c->setVisible(false);
    }
    if (realNode + 1 < realEnd && !plat::runOut(this, [&] { HideRows(int(realNode + 1), int(realEnd - 1)); }))
        return false;
    return CalcFooter(-1);
}

bool TExStringGrid::ExpandAll() {
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    // Each pass opens every contracted node on show in one restore; nodes that came back
    // contracted with their rows open in the next pass.
    for (;;) {
        std::vector<std::pair<int, int>> ranges;  // real rows to show, ascending
        for (int d = FixedRows(); d < RowCount(); ++d) {
            TCellGraphic* g = nodeAt(d);
            if (!g || !g->CellBoolean) continue;
            g->CellBoolean = false;
            const int end = g->CellIndex == 0 ? spanEnd(d, 0) : d + 1;
            const int from = RealRowIndex(d) + 1;
            const int to = (end < RowCount() ? RealRowIndex(end) : TotalRowCount()) - 1;
            if (from <= to) ranges.emplace_back(from, to);
        }
        if (ranges.empty()) break;
        if (!restoreItems([&](const TGridItem& item) {
            auto it = std::upper_bound(ranges.begin(), ranges.end(), item.RealIdx,
                                       [](int v, const std::pair<int, int>& rg) { return v < rg.first; });
            return it != ranges.begin() && item.RealIdx <= std::prev(it)->second;
            }))
            return false;  // a handler the rows' coming back reached freed the grid
    }
    if (!update.End()) return false;
    return CalcFooter(-1);
}

bool TExStringGrid::ContractAll() {
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    if (!goExpandAll()) return false;
    std::vector<int> rows;
    int d = FixedRows();
    while (d < RowCount()) {
        TCellGraphic* g = nodeAt(d);
        if (!g) {
            ++d;
            continue;
        }
        g->CellBoolean = true;
        // Nested nodes inside stay expanded and go hidden with their parent. The span counts
        // stored rows: rows hidden by other means inside it are counted in.
        int end = spanEnd(d, 0);
        if (g->CellIndex > 0) {
            const int64_t realEnd = int64_t(RealRowIndex(d)) + g->CellIndex;
            end = realEnd >= TotalRowCount() ? RowCount() : DisplRowIndex(int(realEnd));
        }
        end = std::max(end, d + 1);
        for (int r = d + 1; r < end; ++r) rows.push_back(r);
        d = end;
    }
    if (!hideDisplayRows(rows)) return false;
    if (!update.End()) return false;
    return CalcFooter(-1);
}

// ---------------------------------------------------------------- structure queries

int TExStringGrid::GetParentRow(int ARow) {
    if (!HasNodes()) return -1;
    int limit = 65535, fallback = -1;
    if (IsNode(ARow)) {
        limit = GetNodeLevel(ARow);
        fallback = ARow;
    }
    int64_t hidden = 0;  // spans may be any number: counted wide
    for (int r = ARow; r >= FixedRows(); --r) {
        const TCellGraphic* g = nodeAt(r);
        if (!g || GetNodeLevel(r) >= limit) continue;
        if (g->CellBoolean) hidden += int64_t(g->CellIndex) - 1;
        if (ARow < int64_t(r) + g->CellIndex - hidden) return r;
    }
    return fallback;
}

TCellGraphic* TExStringGrid::storedNodeAt(int ARealRow, int* Level) {
    if (Level) *Level = 0;
    if (ARealRow < 0 || ARealRow >= TotalRowCount()) return nullptr;
    TCellProperties* p = nullptr;
    if (IsHiddenRow(ARealRow)) {
        p = HiddenRowObject(0, ARealRow);
    } else {
        const int d = DisplRowIndex(ARealRow);
        if (nodeAt(d)) p = GridObjects(0, d);
    }
    auto* g = p ? dynamic_cast<TCellGraphic*>(p->GraphicObject()) : nullptr;
    if (!g || g->CellType != ctNode) return nullptr;
    if (Level) *Level = p->NodeLevel();
    return g;
}

bool TExStringGrid::storedSummaryAt(int ARealRow) {
    if (ARealRow < 0 || ARealRow >= TotalRowCount()) return false;
    if (!IsHiddenRow(ARealRow)) return graphicOfType(0, DisplRowIndex(ARealRow), ctSummary) != nullptr;
    const TCellProperties* p = HiddenRowObject(0, ARealRow);
    const auto* g = p ? dynamic_cast<const TCellGraphic*>(p->GraphicObject()) : nullptr;
    return g && g->CellType == ctSummary;
}

int TExStringGrid::storedParentRow(int ARealRow, int Limit) {
    if (!HasNodes()) return -1;
    for (int r = ARealRow; r >= FixedRows(); --r) {
        int level = 0;
        const TCellGraphic* g = storedNodeAt(r, &level);
        if (g && level < Limit && int64_t(ARealRow) < int64_t(r) + g->CellIndex) return r;
    }
    return -1;
}

int TExStringGrid::GetNodeSpanType(int ARow) {
    if (IsNode(ARow)) return 0;
    if (ARow >= RowCount() - FixedFooters() - 1 || !CellHasProperties(0, ARow + 1)) return 1;
    const int level = CellHasProperties(0, ARow) ? GridObjects(0, ARow)->NodeLevel() : 0;
    return GridObjects(0, ARow + 1)->NodeLevel() < level ? 1 : 2;
}

bool TExStringGrid::IsInNodeGlyph(int ARow, int X) {
    if (!MouseActions().PreciseNodeClick()) return true;
    const int l = GetNodeLevel(ARow), i = FCellNode->NodeIndent();
    int w = 4, gap = 4;
    switch (FCellNode->NodeType()) {
    case cnFlat:
    case cnXP: w = 4; gap = 4; break;
    case cn3D: w = 6; gap = 0; break;
    case cnLeaf: w = 8; gap = 2; break;
    case cnGlyph: {
        const bool empty = FCellNode->ExpandGlyph().Empty();
        w = empty ? 0 : FCellNode->ExpandGlyph().Width() / 2;
        gap = empty ? 0 : 2;
        break;
    }
    }
    if (layoutDirection() == Qt::RightToLeft) {
        const int v = VisibleRowCount() < RowCount() - FixedRows() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
        return width() - l * i - w - 2 <= X + v && X + v < width() - (l - 1) * i;
    }
    return gap + (l - 1) * i < X && X < w + l * i;
}

int TExStringGrid::RowIndent(int ARow) const {
    if (!HasNodes() || ARow < 0 || !CellHasProperties(0, ARow)) return 0;
    return GridObjects(0, ARow)->NodeLevel() * FCellNode->NodeIndent();
}

// ---------------------------------------------------------------- rows in and out of nodes

bool TExStringGrid::InsertNormalRow(int ARow) {
    return plat::runOut(this, [&] { InsertRows(DisplRowIndex(ARow), 1); });
}

bool TExStringGrid::RemoveNormalRow(int ARow) {
    if (!plat::runOut(this, [&] { RemoveRows(DisplRowIndex(ARow), 1); })) return false;
    FMaxRowCount = std::max(0, FMaxRowCount - 1);
    return true;
}

bool TExStringGrid::InsertChildRow(int ARow, int InsertAt) {
    // The parents' spans grow here: a grouped grid's spanning by place waits.
    ++FGroupSpansKept;
    const auto kept = plat::onExitAlive(this, [this] { --FGroupSpansKept; });
    int d = DisplRowIndex(ARow);
    // The parent and the nodes that hold it by stored rows, hidden ones too: a node out of sight
    // (behind a closed one, or hidden by the user) holds the rows of its span as a shown one, and
    // grows with them; only shown ones open. A node row with no parent is its own.
    int level = 0;
    const bool node = storedNodeAt(ARow, &level) != nullptr;
    int parent = storedParentRow(ARow, node ? level : INT_MAX);
    if (parent == -1 && node) parent = ARow;
    int parentLevel = 0;
    if (parent != -1) {
        // Opening a node may close others above it (one open node): the nodes are held by their
        // stored rows, which no opening or closing moves.
        TCellGraphic* g = storedNodeAt(parent, &parentLevel);
        ++g->CellIndex;
        ++g->CellErrFrom;
        if (!IsHiddenRow(parent) && !goExpandNode(parent)) return false;
        for (int look = parent, lookLevel = parentLevel; lookLevel > 1;) {
            const int up = storedParentRow(look, lookLevel);
            if (up == -1) break;
            TCellGraphic* u = storedNodeAt(up, &lookLevel);
            ++u->CellIndex;
            ++u->CellErrFrom;
            // An outer node already open stays as it is: opening it again would close the ones inside.
            if (!IsHiddenRow(up) && u->CellBoolean && !goExpandNode(up)) return false;
            look = up;
        }
        d = DisplRowIndex(ARow);
    }
    // The insertion and the cell writes report the changed cells, whose handler may free the grid.
    const plat::TWatch alive(this);
    int pos;
    if (IsNode(d) && InsertAt == 0) {
        // The node row's content moves into the new first child; the node keeps its graphic.
        pos = d + 1;
        InsertRows(pos, 1);
        if (!alive.alive()) return false;
        // The stored texts: a display hook's text is shown, never a value.
        for (int c = 0; c < TotalColCount() && pos < RowCount(); ++c) {
            SetCells(c, pos, GridCells(c, d));
            if (!alive.alive()) return false;
            SetCells(c, d, QString());
            if (!alive.alive()) return false;
        }
        for (int c = 1; c < TotalColCount(); ++c)
            if (GridObjects(c, d)) SetGridObject(c, pos, SetGridObject(c, d, nullptr));
    } else {
        pos = d + InsertAt;
        InsertRows(pos, 1);
        if (!alive.alive()) return false;
    }
    if (parent != -1) {
        TCellProperties* p = GetCellProperties(0, pos);
        if (!p) return false;  // a look handler asked for the defaults freed the grid
        p->SetNodeLevel(parentLevel);
    }
    return true;
}

bool TExStringGrid::RemoveChildRow(int ARow) {
    ++FGroupSpansKept;
    const auto kept = plat::onExitAlive(this, [this] { --FGroupSpansKept; });
    // The parent and the nodes that hold it by stored rows, hidden ones too, as the insertion
    // found them: each span gives the row back; only shown ones open.
    int level = 0;
    const bool node = storedNodeAt(ARow, &level) != nullptr;
    int parent = storedParentRow(ARow, node ? level : INT_MAX);
    if (parent == -1 && node) parent = ARow;
    for (bool first = true; parent != -1; first = false) {
        int parentLevel = 0;
        TCellGraphic* g = storedNodeAt(parent, &parentLevel);
        if (g->CellIndex > 1) {
            --g->CellIndex;
            --g->CellErrFrom;
        }
        // Opening may close nodes above (one open node): the stored rows stay. An outer node
        // already open stays as it is: opening it again would close the ones inside.
        if (!IsHiddenRow(parent) && (first || g->CellBoolean) && !goExpandNode(parent)) return false;
        if (parentLevel <= 1) break;
        parent = storedParentRow(parent, parentLevel);
    }
    if (!plat::runOut(this, [&] { RemoveRowsInternal(DisplRowIndex(ARow), 1); })) return false;
    FMaxRowCount = std::max(0, FMaxRowCount - 1);
    return true;
}
