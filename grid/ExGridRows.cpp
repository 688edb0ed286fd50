// Rectangles of cells cleared, trimmed and coloured; rows removed or hidden by their content, check
// box or selection; columns joined and removed by the selection; runs of equal cells merged and
// split; the cell that holds a text.
#include "grid/ExGrid.h"
#include "grid/ExGridScopes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace {

// Characters up to the blank, control characters included, go from both ends.
QString trimControls(const QString& S) {
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 0x20) ++b;
    while (e > b && S[e - 1].unicode() <= 0x20) --e;
    return b == 0 && e == S.size() ? S : S.mid(b, e - b);
}

// Rows whose key texts are equal but for case, found without a folded copy of each text. An
// open-addressed table of slots holds each kept row's number and its text's hash: a look-up touches
// one slot and reads a kept row's text only when the hashes agree. Slots are fetched ahead a batch
// at a time, so a large key column waits on memory once per batch rather than once per row.
class FoldedRowSet {
public:
    // Room for Rows rows: the table never grows.
    explicit FoldedRowSet(size_t Rows) {
        size_t cap = 16;
        while (cap < Rows * 2) cap <<= 1;
        FSlots.assign(cap, Slot{});
        FMask = cap - 1;
        FShift = 64 - std::countr_zero(cap);
    }

    // The hash of S, its slot fetched ahead.
    uint32_t prepare(const QString& S) const {
        const uint32_t h = hash(S);
        __builtin_prefetch(&FSlots[home(h)]);
        return h;
    }

    // True when no kept row's text equals S (of hash h) but for case; Row is then kept.
    // TextOf gives a kept row's text.
    template <class TextOf>
    bool insert(int Row, const QString& S, uint32_t h, TextOf&& textOf) {
        for (size_t i = home(h);; i = (i + 1) & FMask) {
            Slot& slot = FSlots[i];
            if (slot.Row == 0) {
                slot = {h, uint32_t(Row) + 1};
                return true;
            }
            if (slot.Hash == h && textOf(int(slot.Row - 1)).compare(S, Qt::CaseInsensitive) == 0) return false;
        }
    }

private:
    struct Slot {
        uint32_t Hash = 0;
        uint32_t Row = 0;  // row number plus one; 0 marks a free slot
    };

    static uint32_t hash(const QString& S) {
        uint32_t h = 2166136261u;
        const QChar* p = S.constData();
        for (qsizetype i = 0, n = S.size(); i < n; ++i) {
            // ASCII folds to lower case; the rest asks the Unicode tables, a surrogate pair as the
            // one letter the comparison folds it as.
            char32_t u = p[i].unicode();
            if (p[i].isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate()) {
                u = QChar::surrogateToUcs4(p[i], p[i + 1]);
                ++i;
            }
            const char32_t f = u < 0x80 ? (u >= 'A' && u <= 'Z' ? u + 32 : u) : QChar::toCaseFolded(u);
            h = (h ^ uint32_t(f)) * 16777619u;
        }
        return h;
    }

    // The hash's bits spread over the whole slot number: texts that differ only in their last
    // characters would otherwise crowd into runs of neighbouring slots.
    size_t home(uint32_t h) const { return size_t((uint64_t(h) * 0x9E3779B97F4A7C15ull) >> FShift); }

    std::vector<Slot> FSlots;
    size_t FMask = 0;
    int FShift = 64;
};

}  // namespace

// ---------------------------------------------------------------- clearing

void TExStringGrid::ClearRect(int ACol1, int ARow1, int ACol2, int ARow2) {
    const bool destroying = IsDestroying();
    const int r1 = std::max(ARow1, 0), r2 = std::min(ARow2, RowCount() - 1);
    const int total = TotalColCount();
    // Column 0's properties carry the nodes: those cleared leave the node count.
    const bool nodeColumn = !FClearTextOnly && FNodeCount > 0 && std::max(ACol1, 0) <= 0 && ACol2 >= 0;
    const int nodesBefore = nodeColumn ? nodesIn(r1, r2 + 1) : 0;
    if (!FClearTextOnly && !destroying) {
        // A merged block cleared only in part is split first: what stays of it are plain cells,
        // none of them painted over by a block whose base or members lost their properties.
        const int left = std::max(ACol1, 0);
        const auto clearedCol = [&](int c) {
            if (!FSaveHiddenCells) return c >= left && c <= ACol2;
            if (IsHiddenColumn(c)) return false;
            const int d = DisplColIndex(c);
            return d >= left && d <= ACol2;
        };
        for (int r = r1; r <= r2; ++r)
            for (int i = left; i <= ACol2; ++i) {
                const int c = FSaveHiddenCells ? RealColIndex(i) : i;
                if (c >= total || !CellHasProperties(c, r) || !IsMergedCell(c, r)) continue;
                const plat::TGridRect f = FullCell(c, r);
                bool whole = f.Top >= r1 && f.Bottom <= r2;
                for (int x = f.Left; whole && x <= f.Right; ++x) whole = clearedCol(x);
                if (!whole) SplitCells(c, r);
            }
    }
    // The cleared cells' change notices and look handlers may free the grid: the clearing stops.
    // One that takes rows or columns away leaves fewer to clear: the clearing ends at the last.
    const plat::TWatch alive(this);
    for (int r = r1; r <= r2 && r < RowCount(); ++r)
        for (int i = std::max(ACol1, 0); i <= ACol2; ++i) {
            const int c = FSaveHiddenCells ? RealColIndex(i) : i;
            if (c < 0 || c >= TotalColCount() || r >= RowCount()) continue;
            // The sort moves records whole and clears no scratch rows: a cleared cell's properties
            // always go with it.
            if (!FClearTextOnly && CellHasProperties(c, r)) {
                // A control over the cell leaves the list with the properties that held it.
                if (QPointer<QWidget> w = GridObjects(c, r)->Control()) {
                    if (!plat::runOut(alive, [&] { SetCellControls(c, r, nullptr); })) return;
                    if (w) w->hide();
                }
                if (CellHasProperties(c, r)) FreeCellProperties(c, r);
            }
            if (destroying) continue;
            if (!GridCells(c, r).isEmpty() && !plat::runOut(alive, [&] { SetCellEx(c, r, QString()); })) return;
            if (i != c && r < RowCount()) RepaintCell(DisplColIndex(c), r);
        }
    if (nodeColumn) {
        dropNodes(nodesBefore - nodesIn(r1, std::min(r2, RowCount() - 1) + 1));
        // A header or summary row cleared leaves its rows to the group above.
        groupRowsChangedAround(r1, std::min(r2, RowCount() - 1));
    }
    // A clear of every cell leaves no properties in the store: lookups may skip them again. Rows
    // kept aside may still hold some.
    if (!FClearTextOnly && ACol1 <= 0 && ARow1 <= 0 && ACol2 >= std::max(ColCount(), total) - 1 &&
        ARow2 >= RowCount() - 1 && NumHiddenRows() == 0)
        ForgetCellProps();
    if (destroying) return;
    // The notice takes real columns, and only columns that exist: the range's columns are real
    // already unless they were mapped above.
    const int left = std::max(ACol1, 0);
    const int right = FSaveHiddenCells ? std::min(ACol2, ColCount() - 1) : std::min(ACol2, total - 1);
    if (FSaveHiddenCells)
        CellsChanged({RealColIndex(left), ARow1, RealColIndex(std::max(left, right)), ARow2});
    else
        CellsChanged({left, ARow1, std::max(left, right), ARow2});
}

void TExStringGrid::ClearRows(int ARow, int ACount) {
    if (RowCount() == 0 || ColCount() == 0 || ACount <= 0) return;
    ClearRect(0, ARow, ColCount() + FNumHidden - 1, ARow + ACount - 1);
}

void TExStringGrid::ClearCols(int ColIndex, int CCount) {
    if (RowCount() == 0 || ColCount() == 0 || CCount <= 0) return;
    ClearRect(ColIndex, 0, ColIndex + CCount - 1, RowCount() - 1);
}

void TExStringGrid::ClearNormalRows(int RowIndex, int RCount) {
    if (RowCount() == 0 || ColCount() == 0 || RCount <= 0) return;
    ClearRect(FixedCols(), RowIndex, ColCount() + FNumHidden - FFixedRightCols - 1, RowIndex + RCount - 1);
}

void TExStringGrid::ClearNormalCols(int ColIndex, int CCount) {
    if (RowCount() == 0 || ColCount() == 0 || CCount <= 0) return;
    ClearRect(ColIndex, FixedRows(), ColIndex + CCount - 1, RowCount() - FFixedFooters - 1);
}

void TExStringGrid::ClearNormalCells() {
    if (FixedCols() == 0 && HasNodes() && !goRemoveAllNodes()) return;
    ClearRect(FixedCols(), FixedRows(), ColCount() + FNumHidden - FFixedRightCols - 1,
              RowCount() - FFixedFooters - 1);
}

void TExStringGrid::Clear() {
    if (!IsDestroying() && HasNodes() && !goRemoveAllNodes()) return;
    // The change notice reaches the program, which may free the grid.
    const plat::TWatch alive(this);
    ClearRect(0, 0, ColCount() + FNumHidden - 1, RowCount() - 1);
    if (!alive.alive()) return;
    FSearchInc.clear();
    if (FNumHidden > 0) RepaintGrid();
}

void TExStringGrid::ClearAll() {
    const plat::TWatch alive(this);
    Clear();
    if (!alive.alive()) return;
    for (int i = 0; i < FGridItems.Count(); ++i) {
        plat::TGridStore::TRowRecord& rec = FGridItems.Items(i).Record();
        for (int c = rec.TextCount() - 1; c >= 0; --c)
            if (!rec.Cell(c).isEmpty()) rec.SetCell(c, QString());
    }
}

void TExStringGrid::ClearSelection() {
    // Each clearing's change notices may free the grid: the clearing stops.
    const plat::TWatch alive(this);
    if (FMouseActions->DisjunctRowSelect()) {
        for (int r = FixedRows(); r < RowCount(); ++r)
            if (rowSelected(r) && !plat::runOut(alive, [&] { ClearRows(r, 1); })) return;
    } else if (FMouseActions->DisjunctColSelect()) {
        // ClearRect maps shown columns itself when hidden cells are kept.
        for (int c = FixedCols(); c < ColCount(); ++c)
            if (GetColSelect(c) && !plat::runOut(alive, [&] { ClearCols(FSaveHiddenCells ? c : RealColIndex(c), 1); })) return;
    } else {
        const plat::TGridRect s = Selection();
        if (FSaveHiddenCells) {
            ClearRect(s.Left, s.Top, s.Right, s.Bottom);
            return;
        }
        // Stored columns hidden between the shown ones keep their texts: the shown columns are
        // cleared in runs that are adjacent in the store.
        for (int c = s.Left; c <= s.Right;) {
            const int first = RealColIndex(c);
            int last = first;
            while (c + 1 <= s.Right && RealColIndex(c + 1) == last + 1) {
                ++c;
                ++last;
            }
            if (!plat::runOut(alive, [&] { ClearRect(first, s.Top, last, s.Bottom); })) return;
            ++c;
        }
    }
}

void TExStringGrid::TrimRect(int ACol1, int ARow1, int ACol2, int ARow2) {
    const int r1 = std::max(ARow1, 0), r2 = std::min(ARow2, RowCount() - 1);
    bool changed = false;
    // The changed cells' notices may free the grid, or take rows or columns away: the trimming
    // stops, or ends at the last row and column left.
    const plat::TWatch alive(this);
    for (int r = r1; r <= r2 && r < RowCount(); ++r)
        for (int i = std::max(ACol1, 0); i <= ACol2; ++i) {
            const int c = FSaveHiddenCells ? RealColIndex(i) : i;
            if (c < 0 || c >= TotalColCount() || r >= RowCount()) continue;
            const QString& text = GridCells(c, r);
            const QString trimmed = trimControls(text);
            if (trimmed.size() == text.size()) continue;
            if (!plat::runOut(alive, [&] { SetCellEx(c, r, trimmed); })) return;
            changed = true;
        }
    // The notice takes real columns: the range's columns are real already unless mapped above.
    if (changed && FSaveHiddenCells)
        CellsChanged({RealColIndex(ACol1), ARow1, RealColIndex(ACol2), ARow2});
    else if (changed)
        CellsChanged({ACol1, ARow1, ACol2, ARow2});
}

void TExStringGrid::ColorRect(int ACol1, int ARow1, int ACol2, int ARow2, TColor AColor) {
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    for (int r = ARow1; r <= ARow2; ++r)
        for (int c = ACol1; c <= ACol2; ++c)
            if (!plat::runOut(this, [&] { SetColors(c, r, AColor); })) return;  // a look handler freed the grid
    (void)update.End();  // the last step
}

// ---------------------------------------------------------------- rows by content, check and selection

bool TExStringGrid::rowSelected(int ARow) {
    return GetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(ARow) : ARow);
}

void TExStringGrid::hideRowList(const std::vector<int>& Rows) {
    std::vector<int> rows = Rows;
    while (!rows.empty() && int(rows.size()) >= RowCount()) rows.pop_back();
    if (rows.empty()) return;
    const int old = RowCount();
    // A validation run as the edited row goes may move rows: the list follows them.
    changeTakesEditedCell(std::binary_search(rows.begin(), rows.end(), Row()));
    {
        WatchRows(&rows);
        const auto unwatch = plat::onExitAlive(this, [this, &rows] { UnwatchRows(&rows); });
        // The edit's end reaches the program's handlers, which may free the grid, or move and
        // remove rows: the list follows them.
        if (!StructureChanging()) return;
        if (EditorMode() && !plat::runOut(this, [&] { HideEditor(); })) return;
    }
    std::erase_if(rows, [this](int r) { return r < 0 || r >= RowCount(); });
    std::ranges::sort(rows);
    if (rows.empty() || int(rows.size()) >= RowCount()) return;
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    if (!hideDisplayRows(rows)) return;
    if (!update.End()) return;
    CellsChanged({0, rows.front(), ColCount() - 1, old - 1});
}

void TExStringGrid::RemoveDuplicates(int ACol, bool DoCase) {
    (void)DoCase;  // the look-up ignores case either way
    const int col = RealColIndex(ACol);
    std::vector<int> gone;
    const int end = RowCount() - FFixedFooters;
    FoldedRowSet kept(size_t(std::max(0, end - FixedRows())));
    // The display handler asked for each text may free the grid: the removal then stops.
    const plat::TWatch alive(this);
    const auto textOf = [&](int r) {
        QString t;
        (void)ReadCellEx(col, r, t);  // untouched after: the watch is read once the look-up returns
        return t;
    };
    constexpr int kBatch = 64;
    std::array<QString, kBatch> texts;
    std::array<uint32_t, kBatch> hashes;
    for (int r0 = FixedRows(); r0 < end; r0 += kBatch) {
        const int n = std::min(kBatch, end - r0);
        for (int i = 0; i < n; ++i) {
            if (!ReadCellEx(col, r0 + i, texts[size_t(i)])) return;
            hashes[size_t(i)] = kept.prepare(texts[size_t(i)]);
        }
        for (int i = 0; i < n; ++i) {
            const bool first = kept.insert(r0 + i, texts[size_t(i)], hashes[size_t(i)], textOf);
            if (!alive.alive()) return;
            if (!first) gone.push_back(r0 + i);
        }
    }
    if (gone.empty()) return;
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    const int old = removeRowList(gone);
    if (!alive.alive()) return;
    if (!update.End()) return;
    CellsChanged({0, gone.front(), ColCount() - 1, old - 1});
}

void TExStringGrid::RemoveCheckedRows(int CheckBoxColumn, bool RemoveChecked) {
    std::vector<int> gone;
    // The check state's handlers may free the grid, or take rows away or put some in: the rows
    // picked are followed, and only those still there go.
    const plat::TWatch alive(this);
    WatchRows(&gone);
    auto unwatch = plat::onExitAlive(alive, [this, &gone] { UnwatchRows(&gone); });
    // A record that moved while its state was asked is asked again where it stands: the answer
    // was read from the row that took its place. (A handler that moves rows at every ask is asked
    // no more than once a row.)
    int asksAgain = RowCount();
    for (int r = FixedRows(); r < RowCount(); ++r) {
        if (!HasCheckBox(CheckBoxColumn, r)) continue;
        std::vector<int> at{r};
        WatchRows(&at);
        const auto unwatchAt = plat::onExitAlive(alive, [this, &at] { UnwatchRows(&at); });
        const bool checked = IsChecked(CheckBoxColumn, RealRowIndex(r));
        if (!alive.alive()) return;
        if (at.front() < 0) continue;  // its row went
        if (at.front() != r && asksAgain-- > 0) {
            r = at.front() - 1;
            continue;
        }
        r = at.front();
        if (checked == RemoveChecked) gone.push_back(r);
    }
    UnwatchRows(&gone);
    std::erase(gone, -1);
    std::ranges::sort(gone);
    if (gone.empty()) return;
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    const int old = removeRowList(gone);
    if (!alive.alive()) return;
    if (!update.End()) return;
    CellsChanged({0, gone.front(), ColCount() - 1, old - 1});
}

void TExStringGrid::RemoveSelectedRows() {
    std::vector<int> gone;
    if (FMouseActions->DisjunctRowSelect()) {
        for (int r = FixedRows(); r < RowCount() - FFixedFooters; ++r)
            if (rowSelected(r)) gone.push_back(r);
    } else {
        const plat::TGridRect s = Selection();
        for (int r = std::max(std::min(s.Top, s.Bottom), 0); r <= std::max(s.Top, s.Bottom) && r < RowCount(); ++r)
            gone.push_back(r);
    }
    const plat::TWatch alive(this);
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    const int old = gone.empty() ? RowCount() : removeRowList(gone);
    if (!alive.alive()) return;
    if (FMouseActions->DisjunctRowSelect()) ClearRowSelect();
    if (!update.End()) return;
    if (!gone.empty()) CellsChanged({0, gone.front(), ColCount() - 1, old - 1});
}

void TExStringGrid::RemoveUnSelectedRows() {
    std::vector<int> gone;
    for (int r = FixedRows(); r < RowCount() - FFixedFooters; ++r)
        if (!rowSelected(r)) gone.push_back(r);
    const plat::TWatch alive(this);
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    const int old = gone.empty() ? RowCount() : removeRowList(gone);
    if (!alive.alive()) return;
    if (FMouseActions->RowSelectPersistent()) {
        if (!plat::runOut(alive, [&] { SelectRows(FixedRows(), RowCount() - FixedRows()); })) return;
    } else {
        ClearRowSelect();
    }
    if (!update.End()) return;
    if (!gone.empty()) CellsChanged({0, gone.front(), ColCount() - 1, old - 1});
}

void TExStringGrid::HideSelectedRows() {
    std::vector<int> rows;
    for (int r = FixedRows(); r < RowCount(); ++r)
        if (rowSelected(r)) rows.push_back(r);
    hideRowList(rows);
}

void TExStringGrid::HideUnSelectedRows() {
    std::vector<int> rows;
    for (int r = FixedRows(); r < RowCount(); ++r)
        if (!rowSelected(r)) rows.push_back(r);
    hideRowList(rows);
}

void TExStringGrid::RemoveSelectedCols() {
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    // Each removal reaches the program's handlers, which may free the grid: the removal stops.
    const plat::TWatch alive(this);
    if (FMouseActions->DisjunctColSelect()) {
        for (int c = ColCount() - 1; c >= FixedCols(); --c)
            if (c < ColCount() && GetColSelect(c) && !plat::runOut(alive, [&] { RemoveCols(RealColIndex(c), 1); }))
                return;  // its flag goes with it
    } else {
        const plat::TGridRect s = Selection();
        for (int c = std::max(s.Left, s.Right); c >= std::min(s.Left, s.Right); --c)
            if (c < ColCount() && !plat::runOut(alive, [&] { RemoveCols(RealColIndex(c), 1); })) return;
    }
    (void)update.End();  // the last step
}

void TExStringGrid::RemoveUnSelectedCols() {
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    const plat::TGridRect s = Selection();
    const bool disjunct = FMouseActions->DisjunctColSelect();
    for (int c = ColCount() - 1; c >= FixedCols(); --c) {
        const bool selected = disjunct ? GetColSelect(c) : c >= std::min(s.Left, s.Right) && c <= std::max(s.Left, s.Right);
        if (selected || c >= ColCount()) continue;
        // The removal reaches the program's handlers, which may free the grid: the removal stops.
        if (!plat::runOut(this, [&] { RemoveCols(RealColIndex(c), 1); })) return;
    }
    ClearColSelect();
    (void)update.End();  // the last step
}

// ---------------------------------------------------------------- merging and splitting

void TExStringGrid::MergeCols(int ColIndex1, int ColIndex2, const QString& Separator) {
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    QString left, right;
    for (int r = FixedRows(); r < RowCount(); ++r) {
        // The display handlers asked for the texts may free the grid: the merge then stops.
        if (!ReadCellEx(ColIndex1, r, left) || !ReadCellEx(ColIndex2, r, right)) return;
        if (!plat::runOut(this, [&] { SetCellEx(ColIndex1, r, trimControls(left + Separator + right)); })) return;
    }
    // Hidden rows join the same columns of their records, so they come back merged.
    for (int i = 0; i < FGridItems.Count(); ++i) {
        TGridItem& item = FGridItems.Items(i);
        if (item.RealIdx < FixedRows()) continue;
        plat::TGridStore::TRowRecord& rec = item.Record();
        rec.SetCell(ColIndex1, trimControls(rec.Cell(ColIndex1) + Separator + rec.Cell(ColIndex2)));
    }
    if (!plat::runOut(this, [&] { RemoveCols(ColIndex2, 1); })) return;
    (void)update.End();  // the last step
}

void TExStringGrid::MergeColumnCells(int ColIndex, bool MainMerge) {
    const int end = RowCount() - FFixedFooters;
    if (FixedRows() >= end) return;
    int start = FixedRows(), len = 1;
    for (int r = FixedRows() + 1; r < end; ++r) {
        if (GridCells(ColIndex, r) == GridCells(ColIndex, r - 1) && (MainMerge || RowSpanIdentical(r, r - 1))) {
            ++len;
            continue;
        }
        // The merge's look handlers may free the grid: the merging stops.
        if (len > 1 && !plat::runOut(this, [&] { MergeCells(ColIndex, start, 1, len); })) return;
        start = r;
        len = 1;
    }
    if (len > 1) MergeCells(ColIndex, start, 1, len);
}

void TExStringGrid::MergeRowCells(int RowIndex, bool MainMerge) {
    const int end = ColCount() - FFixedRightCols;
    if (FixedCols() >= end) return;
    int start = FixedCols(), len = 1;
    for (int c = FixedCols() + 1; c < end; ++c) {
        if (GridCells(c, RowIndex) == GridCells(c - 1, RowIndex) && (MainMerge || ColSpanIdentical(c, c - 1))) {
            ++len;
            continue;
        }
        // A run that ends before the last column is merged whatever its length. The merge's look
        // handlers may free the grid: the merging stops.
        if (!plat::runOut(this, [&] { MergeCells(start, RowIndex, len, 1); })) return;
        start = c;
        len = 1;
    }
    if (len > 1) MergeCells(start, RowIndex, len, 1);
}

void TExStringGrid::MergeCells(int c, int r, int spanx, int spany) {
    // The block's look handlers may free the grid, or take its rows away.
    const int rows = RowCount();
    if (!plat::runOut(this, [&] { TBaseGrid::MergeCells(c, r, spanx, spany); })) return;
    if (RowCount() != rows) return;
    if (spanx < 1 || spany < 2 || FGridItems.Count() == 0) return;
    const int first = RealRowIndex(r), last = RealRowIndex(r + spany - 1);
    const auto& hidden = hiddenItems();
    auto it = std::lower_bound(hidden.begin(), hidden.end(), first + 1,
                               [](const auto& e, int row) { return e.first < row; });
    for (; it != hidden.end() && it->first < last; ++it) {
        plat::TGridStore::TRowRecord& rec = const_cast<TGridItem*>(it->second)->Record();
        for (int i = c; i < c + spanx; ++i) {
            auto* p = dynamic_cast<TCellProperties*>(rec.Object(i));
            if (!p) {
                // Made without the colour and default handlers: they could show the hidden rows
                // and free the record written here. A member is painted by its base anyway.
                auto made = std::make_unique<TCellProperties>(this, i, r);
                p = made.get();
                rec.SetObject(i, std::move(made));
            }
            p->SetIsBaseCell(false);
            p->SetCellSpanX(i - c);
            p->SetCellSpanY(it->first - first);
        }
    }
}

void TExStringGrid::SplitColumnCells(int ColIndex) {
    int r = 0;
    while (r < RowCount() - FFixedFooters - 1) {
        if (IsYMergedCell(ColIndex, r)) {
            // The block's shown rows: its stored span also counts its hidden ones.
            const int ext = CellExt(ColIndex, r).Y;
            SplitCells(ColIndex, r);
            r += ext + 1;
        } else {
            ++r;
        }
    }
}

void TExStringGrid::SplitRowCells(int RowIndex) {
    // Real columns up to the last normal display column's, hidden ones among them.
    const int end = ColCount() - FFixedRightCols - 1;
    if (end <= 0) return;
    const int last = RealColIndex(end);
    int c = 0;
    while (c < last) {
        if (IsMergedCell(c, RowIndex) && CellSpan(c, RowIndex).X >= 0) {
            const int span = CellSpan(c, RowIndex).X;
            SplitCells(c, RowIndex);
            c += span + 1;
        } else {
            ++c;
        }
    }
}

void TExStringGrid::SplitAllCells() {
    // Blocks are stored by real column, hidden ones included.
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < TotalColCount(); ++c)
            if (IsMergedCell(c, r)) SplitCells(c, r);
}

bool TExStringGrid::IsCell(const QString& SubStr, int& ACol, int& ARow) const {
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c)
            if (GridCells(RealColIndex(c), r) == SubStr) {
                ACol = c;
                ARow = r;
                return true;
            }
    return false;
}
