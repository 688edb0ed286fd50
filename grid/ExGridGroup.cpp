// Moving columns and rows, inserting and removing columns, the column order, bringing a cell into
// view and hiding the selection; grouping a table on a column into node rows with summary rows, and
// the group and column statistics; row and cell colours.
#include "grid/ExGrid.h"
#include "grid/ExGridEditedRow.h"
#include "grid/ExGridListedCells.h"
#include "platform/CallOut.h"
#include "grid/ExGridLook.h"
#include "grid/ExGridParts.h"
#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"

#include <QSet>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <numeric>
#include <set>
#include <string_view>
#include <unordered_set>

namespace {

// Runs its step when the scope ends, also on an exception.
template <class F>
struct Finally {
    F f;
    ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

// Rows sorted by a column sit in memory in their old order: a pass in row order asks for the texts
// a few rows ahead, so that their cache misses overlap instead of following one another.
constexpr size_t kAhead = 8;
inline void prefetchText(const QString& s) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(s.constData());
#else
    (void)s;
#endif
}

// Where index i stands after the item at From moved to To.
int movedIndex(int i, int From, int To) {
    if (i == From) return To;
    if (From < To && i > From && i <= To) return i - 1;
    if (From > To && i >= To && i < From) return i + 1;
    return i;
}

// A text compared and hashed without regard to case, one character upper-cased at a time: no
// upper-cased copy of every text is made.
inline char16_t upperOf(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    return char16_t(QChar::toUpper(c));
}

struct CaseFreeText {
    QString text;
    size_t hash = 0;
    explicit CaseFreeText(QString t) : text(std::move(t)) {
        size_t h = 1469598103934665603ull;
        for (const QChar ch : text) h = (h ^ upperOf(ch.unicode())) * 1099511628211ull;
        hash = h;
    }
    bool operator==(const CaseFreeText& o) const {
        if (hash != o.hash || text.size() != o.text.size()) return false;
        const char16_t* a = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* b = reinterpret_cast<const char16_t*>(o.text.constData());
        for (qsizetype i = 0; i < text.size(); ++i)
            if (a[i] != b[i] && upperOf(a[i]) != upperOf(b[i])) return false;
        return true;
    }
};
inline size_t qHash(const CaseFreeText& t, size_t seed = 0) { return t.hash ^ seed; }

}  // namespace

// ---------------------------------------------------------------- columns

bool TExStringGrid::HandleColumnMoved(int FromIndex, int ToIndex) {
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= ColCount() || ToIndex >= ColCount() || FromIndex == ToIndex)
        return true;
    const int rf = RealColIndex(FromIndex), rt = RealColIndex(ToIndex);
    // Only real columns below 512 can be hidden: one pushed past it would lose its flag while the
    // grid still counted it hidden.
    if (rt < kMaxHideCol && rf >= kMaxHideCol && !FVisibleCol[size_t(kMaxHideCol - 1)])
        throw EExGridError(QStringLiteral("Cannot move column %1 to %2: hidden column %3 would move past it")
                               .arg(FromIndex)
                               .arg(ToIndex)
                               .arg(kMaxHideCol - 1));
    if (!StructureChanging()) return false;
    plat::TBracket held = holdScrollNotice();
    THeldRowStructure structure = holdRowStructure();
    remapCols([rf, rt](int c) { return movedIndex(c, rf, rt); });
    remapGroupColumn([rf, rt](int c) { return movedIndex(c, rf, rt); });
    remapSubGroupMarks(structure.get(), [rf, rt](int c) { return movedIndex(c, rf, rt); });
    if (FResumeCol >= 0) FResumeCol = movedIndex(FResumeCol, rf, rt);
    if (FOldRealCol >= 0) FOldRealCol = movedIndex(FOldRealCol, rf, rt);
    if (UndoRedo()) UndoRedo()->RemapColumns([rf, rt](int c) { return movedIndex(c, rf, rt); });
    // The platform's steps below reach the program's handlers (the scroll of a grid at its right
    // edge, an open edit's end): the move stops where one freed the grid.
    if (FNumHidden == 0) {
        if (!moveColumn(FromIndex, ToIndex)) return false;
    } else {
        // Hidden columns sit between the display columns: the cells move by real column, the
        // widths by display column.
        const int step = rf < rt ? 1 : -1;
        for (int r = 0; r < RowCount(); ++r) {
            QString text = GridCells(rf, r);
            std::unique_ptr<TCellProperties> props = SetGridObject(rf, r, nullptr);
            for (int c = rf; c != rt; c += step) {
                SetGridCells(c, r, GridCells(c + step, r));
                SetGridObject(c, r, SetGridObject(c + step, r, nullptr));
            }
            SetGridCells(rt, r, text);
            SetGridObject(rt, r, std::move(props));
        }
        std::vector<int> widths(static_cast<size_t>(ColCount()));
        for (int c = 0; c < ColCount(); ++c) widths[size_t(c)] = ColWidths(c);
        const int w = widths[size_t(FromIndex)];
        widths.erase(widths.begin() + FromIndex);
        widths.insert(widths.begin() + ToIndex, w);
        // Each width may scroll a grid at its right edge, whose handler may free the grid: the move
        // stops at the first write that did.
        for (int c = 0; c < ColCount() && c < int(widths.size()); ++c)
            if (!setColWidths(c, widths[size_t(c)])) return false;
        if (std::min(rf, rt) < kMaxHideCol) {
            // The flags are kept below 512 only; a column past it is shown, with no width kept.
            // Across the limit one column leaves the kept range and another comes in.
            const int end = std::min(std::max(rf, rt), kMaxHideCol - 1);
            auto rotate = [&](auto& arr, auto beyond) {
                if (rf < rt) {
                    std::rotate(arr.begin() + rf, arr.begin() + rf + 1, arr.begin() + end + 1);
                    if (rt >= kMaxHideCol) arr[size_t(end)] = beyond;
                } else {
                    std::rotate(arr.begin() + rt, arr.begin() + end, arr.begin() + end + 1);
                    if (rf >= kMaxHideCol) arr[size_t(rt)] = beyond;
                }
            };
            rotate(FVisibleCol, true);
            rotate(FAllColWidths, int16_t(DefaultColWidth()));
            rotate(FHiddenColSelect, false);
            rebuildColumnMaps();
        }
    }
    // The disjunct column flags (by display column) move with their columns.
    if (size_t(std::min(FromIndex, ToIndex)) < FColSelect.size()) {
        if (FColSelect.size() <= size_t(std::max(FromIndex, ToIndex)))
            FColSelect.resize(size_t(std::max(FromIndex, ToIndex)) + 1, false);
        const bool flag = FColSelect[size_t(FromIndex)];
        FColSelect.erase(FColSelect.begin() + FromIndex);
        FColSelect.insert(FColSelect.begin() + ToIndex, flag);
    }
    if (!plat::runOut(this, [&] {
            listedcells::move(*FSelectedCells, true, [FromIndex, ToIndex](int v) { return movedIndex(v, FromIndex, ToIndex); });
        }))
        return false;
    if (rf < int(FColumnOrder.size()) && rt < int(FColumnOrder.size())) {
        const int entry = FColumnOrder[size_t(rf)];
        FColumnOrder.erase(FColumnOrder.begin() + rf);
        FColumnOrder.insert(FColumnOrder.begin() + rt, entry);
    }
    // Hidden rows keep their texts in step with the shown ones.
    const int step = rf < rt ? 1 : -1;
    for (int i = 0; i < FGridItems.Count(); ++i) {
        plat::TGridStore::TRowRecord& rec = FGridItems.Items(i).Record();
        // A row whose texts end left of the move moves only its cell properties, if it has any there.
        if (rec.TextCount() <= std::min(rf, rt)) {
            bool objects = false;
            for (int c = std::min(rf, rt); c <= std::max(rf, rt) && !objects; ++c) objects = rec.Object(c) != nullptr;
            if (!objects) continue;
        }
        for (int c = rf; c != rt; c += step) rec.SwapColumns(c, c + step);
    }
    if (!putRowStructure(std::move(structure))) return false;
    remapSortColumns([rf, rt](int c) { return movedIndex(c, rf, rt); });
    // The current column follows its column (display indexes); the platform's move did it already.
    if (FNumHidden > 0 && Col() >= FixedCols()) {
        const int col = movedIndex(Col(), FromIndex, ToIndex);
        if (col != Col() && !moveCurrent(col, Row(), true, false)) return false;
    }
    if (!followResumedCell() || !held.End()) return false;
    FMovedRealFrom = rf;
    FMovedRealTo = rt;
    // The move's handlers may free the grid.
    const plat::TWatch alive(this);
    ColumnMoved(FromIndex, ToIndex);
    if (!alive.alive()) return false;
    FMovedRealFrom = FMovedRealTo = -1;
    if (FFloatingFooter->Visible()) FFooterPanel->Invalidate();
    if (!plat::runOut(alive, [&] { moveSyncGrid(true, FromIndex, ToIndex); })) return false;
    RepaintGrid();
    return true;
}

bool TExStringGrid::MoveColumn(int FromIndex, int ToIndex) {
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= ColCount() || ToIndex >= ColCount()) return true;
    if (FColumnOrder.empty()) SetColumnOrder();
    if (!HandleColumnMoved(FromIndex, ToIndex)) return false;
    if (FControlList->Count() > 0) CellControlsUpdate(true);
    return true;
}

bool TExStringGrid::ResetColumnOrder() {
    if (!plat::runOut(this, [&] { UnHideColumnsAll(); })) return false;
    if (FColumnOrder.empty()) {
        SetColumnOrder();
        return true;
    }
    // Each place from the left takes the column the order names for it, among every column (the
    // order and the moves go by real column): one move a place, so the walk ends whatever the move
    // handlers do. One that hides a column leaves display places apart from real ones: the move goes
    // between the two columns' display places, and a column it needs hidden is shown again first.
    const auto placeOf = [this](int Place) {
        const auto from = std::find(FColumnOrder.begin() + std::min(size_t(Place), FColumnOrder.size()),
                                    FColumnOrder.end(), Place);
        return from == FColumnOrder.end() ? -1 : int(from - FColumnOrder.begin());
    };
    const auto movable = [this](int From, int Place) {
        return From > Place && From < AllColCount() && !IsHiddenColumn(From) && !IsHiddenColumn(Place);
    };
    for (int place = 0; place < int(FColumnOrder.size()); ++place) {
        int from = placeOf(place);
        if (from <= place) continue;
        if (!movable(from, place)) {
            if (!plat::runOut(this, [&] { UnHideColumnsAll(); })) return false;
            // The showing's handlers may have moved, cut or hidden columns again.
            from = placeOf(place);
            if (!movable(from, place)) continue;
        }
        if (!goMoveColumn(DisplColIndex(from), DisplColIndex(place))) return false;
    }
    return true;
}

void TExStringGrid::wholeColumnOrder(int Total) {
    if (FColumnOrder.empty() || Total < 0) return;
    std::vector<bool> seen(size_t(Total), false);
    std::vector<int> whole;
    whole.reserve(size_t(Total));
    for (int v : FColumnOrder)
        if (v >= 0 && v < Total && !seen[size_t(v)] && int(whole.size()) < Total) {
            seen[size_t(v)] = true;
            whole.push_back(v);
        }
    for (int v = 0; v < Total && int(whole.size()) < Total; ++v)
        if (!seen[size_t(v)]) whole.push_back(v);
    FColumnOrder = std::move(whole);
}

void TExStringGrid::columnOrderInserted(int At, int Count) {
    if (FColumnOrder.empty() || Count <= 0) return;
    const int size = int(FColumnOrder.size());
    At = std::clamp(At, 0, size);
    const int base = At == 0 ? 0 : At == size ? size : FColumnOrder[size_t(At - 1)] + 1;
    for (int& v : FColumnOrder)
        if (v >= base) v += Count;
    std::vector<int> fresh(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i) fresh[size_t(i)] = base + i;
    FColumnOrder.insert(FColumnOrder.begin() + At, fresh.begin(), fresh.end());
}

void TExStringGrid::columnOrderRemoved(int At, int Count) {
    if (FColumnOrder.empty() || Count <= 0 || At < 0 || At >= int(FColumnOrder.size())) return;
    Count = std::min(Count, int(FColumnOrder.size()) - At);
    std::vector<int> gone(FColumnOrder.begin() + At, FColumnOrder.begin() + At + Count);
    std::sort(gone.begin(), gone.end());
    FColumnOrder.erase(FColumnOrder.begin() + At, FColumnOrder.begin() + At + Count);
    for (int& v : FColumnOrder) v -= int(std::lower_bound(gone.begin(), gone.end(), v) - gone.begin());
}

struct TExStringGrid::TRowStructure {
    struct Row {
        std::unique_ptr<TCellGraphic> mark;  // a node's or summary's
        int level = 0;
        bool header = false;  // a node (a loaded one too): its value stays in the value column
        QString value;
    };
    int first = 0;            // the display row of shown's first
    std::vector<Row> shown;   // by display row
    std::vector<Row> hidden;  // by item
    bool values = false;
    int valueCol = -1;  // where the headers' values stay, when they do
};

void TExStringGrid::TRowStructureFree::operator()(TRowStructure* Held) const { delete Held; }

TExStringGrid::THeldRowStructure TExStringGrid::holdRowStructure(bool Values, int FromRow, int ToRow, bool Hidden) {
    // Only grids with nodes or a grouping carry structure in their cells.
    if (FNodeCount == 0 && FGroupColumn == -1) return nullptr;
    THeldRowStructure held(new TRowStructure);
    // The headers' values stay put while grouped; during the grouping's own steps they move with
    // the columns that it takes out and puts back.
    held->values = Values && FGroupColumn != -1 && !FIsGrouping && FGroupValueCol >= 0 && FGroupValueCol < TotalColCount();
    if (held->values) held->valueCol = FGroupValueCol;
    const auto take = [&](TCellProperties* p, QString& Text, auto&& SetText) {
        TRowStructure::Row row;
        if (!p) return row;
        if (auto* g = dynamic_cast<TCellGraphic*>(p->GraphicObject()); g && (g->CellType == ctNode || g->CellType == ctSummary)) {
            row.header = g->CellType == ctNode;
            row.mark.reset(g);
            p->SetGraphicObject(nullptr);
        }
        row.level = p->NodeLevel();
        p->SetNodeLevel(0);
        if (held->values && row.header) {
            row.value = Text;
            SetText();
        }
        return row;
    };
    held->first = std::max(FromRow, 0);
    const int last = std::min(ToRow, RowCount() - 1);
    if (last >= held->first) held->shown.reserve(size_t(last - held->first + 1));
    for (int r = held->first; r <= last; ++r) {
        QString text = held->values ? GridCells(FGroupValueCol, r) : QString();
        held->shown.push_back(take(CellHasProperties(0, r) ? GridObjects(0, r) : nullptr, text,
                                   [&] { SetGridCells(FGroupValueCol, r, QString()); }));
    }
    for (int i = 0; i < FGridItems.Count() && Hidden; ++i) {
        plat::TGridStore::TRowRecord& rec = FGridItems.Items(i).Record();
        QString text = held->values ? rec.Cell(FGroupValueCol) : QString();
        held->hidden.push_back(take(dynamic_cast<TCellProperties*>(rec.Object(0)), text,
                                    [&] { rec.SetCell(FGroupValueCol, QString()); }));
    }
    return held;
}

bool TExStringGrid::freeCutProperties(int RealCol1, int Row1, int RealCol2, int Row2) {
    THeldRowStructure held = RealCol1 <= 0 && RealCol2 >= 0 ? holdRowStructure(false, Row1, Row2, false) : nullptr;
    FreeCellPropertiesRect(RealCol1, Row1, RealCol2, Row2);
    return putRowStructure(std::move(held));
}

bool TExStringGrid::putRowStructure(THeldRowStructure Held) {
    if (!Held) return true;
    // A removal may leave fewer columns than the values stood in: they go to the last one.
    if (Held->values) FGroupValueCol = std::min(FGroupValueCol, TotalColCount() - 1);
    const auto put = [&](TCellProperties* p, TRowStructure::Row& Row) {
        if (Row.mark) {
            // The cell that came into column 0 gives its own graphic up to the mark.
            QObject* was = p->GraphicObject();
            p->SetGraphicObject(Row.mark.release());
            if (dynamic_cast<TOwnedCellGraphic*>(was)) delete was;
        }
        p->SetNodeLevel(Row.level);
    };
    const plat::TWatch alive(this);
    for (size_t i = 0; i < Held->shown.size() && Held->first + int(i) < RowCount(); ++i) {
        const int r = Held->first + int(i);
        TRowStructure::Row& row = Held->shown[i];
        if (Held->values && row.header) SetGridCells(FGroupValueCol, r, row.value);
        if (!row.mark && row.level == 0) continue;
        TCellProperties* p = GetCellProperties(0, r);
        if (!alive.alive()) return false;  // a look handler asked for the defaults freed the grid
        if (p) put(p, row);
    }
    for (int i = 0; i < FGridItems.Count() && size_t(i) < Held->hidden.size(); ++i) {
        TRowStructure::Row& row = Held->hidden[size_t(i)];
        TGridItem& item = FGridItems.Items(i);
        if (Held->values && row.header) item.Record().SetCell(FGroupValueCol, row.value);
        if (!row.mark && row.level == 0) continue;
        auto* p = dynamic_cast<TCellProperties*>(item.Record().Object(0));
        if (!p) {
            const int at = std::min(DisplRowIndex(item.RealIdx), RowCount() - 1);
            std::unique_ptr<TCellProperties> made =
                at >= 0 ? NewCellProperties(0, at) : std::make_unique<TCellProperties>(this, 0, item.RealIdx);
            if (!alive.alive()) return false;
            if (!made) continue;
            p = made.get();
            item.Record().SetObject(0, std::move(made));
        }
        put(p, row);
    }
    return true;
}

void TExStringGrid::remapSubGroupMarks(TRowStructure* Held, const std::function<int(int)>& Where) {
    if (!Held) return;
    const auto remap = [&](TRowStructure::Row& Row) {
        int col = -1, valueCol = -1;
        if (!subGroupMark(Row.mark.get(), col, valueCol)) return;
        const auto where = [&](int c) { return c < 0 ? -1 : std::max(Where(c), -1); };
        // A header's text in the groups' value column stays there with the groups' own values.
        const bool stays = Held->values && valueCol == Held->valueCol;
        Row.mark->CellVar = QPoint(where(col), stays ? valueCol : where(valueCol));
    };
    for (TRowStructure::Row& row : Held->shown) remap(row);
    for (TRowStructure::Row& row : Held->hidden) remap(row);
}

void TExStringGrid::InsertCols(int ColIndex, int CCount) {
    if (CCount <= 0 || ColIndex < 0) return;
    // Only real columns below 512 can be hidden: a hidden one pushed there would lose its flag
    // while the grid still counted it hidden.
    const auto refuse = [&] {
        for (int c = ColIndex; c < kMaxHideCol; ++c)
            if (!FVisibleCol[size_t(c)] && int64_t(c) + CCount >= kMaxHideCol)
                throw EExGridError(QStringLiteral("Cannot insert %1 columns at %2: hidden column %3 would move beyond column %4")
                                       .arg(CCount)
                                       .arg(ColIndex)
                                       .arg(c)
                                       .arg(kMaxHideCol - 1));
    };
    // Past the last column the new columns go at the end.
    ColIndex = std::min(ColIndex, TotalColCount());
    refuse();
    // The open edit's end reaches the program's handlers: the insertion stops where one freed the grid.
    if (!StructureChanging()) return;
    if (EditorMode() && !plat::runOut(this, [&] { HideEditor(); })) return;
    // Those handlers may have hidden, removed or put in columns: the place and the limit are read
    // again, and from here on nothing reaches a handler until every part of the grid that keeps
    // columns has the new ones.
    ColIndex = std::min(ColIndex, TotalColCount());
    refuse();
    plat::TBracket held = holdScrollNotice();
    THeldRowStructure structure = holdRowStructure();
    const auto moved = [ColIndex, CCount](int c) { return c >= ColIndex ? c + CCount : c; };
    remapCols(moved);
    remapGroupColumn(moved);
    remapSubGroupMarks(structure.get(), moved);
    remapSortColumns(moved);
    if (FResumeCol >= ColIndex) FResumeCol += CCount;
    if (FOldRealCol >= ColIndex) FOldRealCol += CCount;
    if (UndoRedo()) UndoRedo()->RemapColumns(moved);
    const int total = TotalColCount();
    const int d = ColIndex >= total ? ColCount() : DisplColIndex(ColIndex);
    // The disjunct column flags and picked cells (by display column) after the new columns move
    // right with theirs; the list's change is told below.
    if (size_t(d) < FColSelect.size()) FColSelect.insert(FColSelect.begin() + d, size_t(CCount), false);
    const bool picksMoved =
        listedcells::moveUntold(*FSelectedCells, true, [d, CCount](int v) { return v >= d ? v + CCount : v; });
    insertAxisColumns(d, CCount);
    // The store keeps what an earlier shrink left past the last column: it goes, and the emptied
    // columns move in at their place, hidden columns or not (the store counts real columns).
    for (int r = 0; r < RowCount(); ++r)
        for (int c = total; c < total + CCount; ++c) {
            SetGridCells(c, r, QString());
            SetGridObject(c, r, nullptr);
        }
    if (ColIndex < total)
        for (int i = 0; i < CCount; ++i) storeMoveColumn(total + i, ColIndex + i);
    // Hidden rows' records open the same columns.
    for (int i = 0; i < FGridItems.Count(); ++i) FGridItems.Items(i).Record().InsertColumns(ColIndex, CCount);
    // Flags and kept widths of the real columns move right with their columns.
    for (int c = kMaxHideCol - 1; c >= ColIndex && c < kMaxHideCol; --c) {
        const int to = c + CCount;
        if (to < kMaxHideCol) {
            FVisibleCol[size_t(to)] = FVisibleCol[size_t(c)];
            FAllColWidths[size_t(to)] = FAllColWidths[size_t(c)];
            FHiddenColSelect[size_t(to)] = FHiddenColSelect[size_t(c)];
        }
    }
    for (int c = ColIndex; c < ColIndex + CCount && c < kMaxHideCol; ++c) {
        FVisibleCol[size_t(c)] = true;
        FAllColWidths[size_t(c)] = int16_t(DefaultColWidth());
        FHiddenColSelect[size_t(c)] = false;
    }
    // The grouped column coming back keeps the entry it never lost.
    if (!(FIsGrouping && FGroupColumn != -1 && ColIndex == FGroupColumn && CCount == 1)) {
        wholeColumnOrder(TotalColCount() - CCount);
        columnOrderInserted(ColIndex, CCount);
    }
    rebuildColumnMaps();
    // The grid is whole again: the tells below may reach handlers, and each meets it so. What a
    // handler changes stands; nothing after reads a place from before it.
    const plat::TWatch alive(this);
    if (!putRowStructure(std::move(structure))) return;
    if (picksMoved && !plat::runOut(alive, [&] { FSelectedCells->TellChange(); })) return;
    if (!columnsChanged()) return;
    if (FFixedColsKept > 0 && !giveBackFixedCols()) return;
    if (!followResumedCell() || !held.End()) return;
    if (FControlList->Count() > 0) CellControlsUpdate(true);
    RepaintGrid();
}

void TExStringGrid::RemoveCols(int ColIndex, int CCount) {
    if (ColIndex < 0 || CCount <= 0 || ColIndex >= TotalColCount()) return;
    CCount = std::min(CCount, TotalColCount() - ColIndex);
    changeTakesEditedCell(RealCol() >= ColIndex && RealCol() < ColIndex + CCount);
    // The open edit's end reaches the program's handlers: the removal stops where one freed the grid.
    if (!StructureChanging()) return;
    if (EditorMode() && !plat::runOut(this, [&] { HideEditor(); })) return;
    // Those handlers may have hidden, removed or put in columns: the columns are read again, and
    // from here on nothing reaches a handler until every part of the grid that keeps columns has
    // lost them.
    if (ColIndex >= TotalColCount()) return;
    CCount = std::min(CCount, TotalColCount() - ColIndex);
    plat::TBracket held = holdScrollNotice();
    // The display columns that go, for the axis and the lists kept by display column. The grid
    // keeps one shown column: with every shown one named, the last of them stays, and so do the
    // columns after it.
    std::vector<int> goneShown;
    int lastShown = -1;
    for (int c = ColIndex; c < ColIndex + CCount; ++c)
        if (!IsHiddenColumn(c)) {
            goneShown.push_back(DisplColIndex(c));
            lastShown = c;
        }
    if (!goneShown.empty() && int(goneShown.size()) >= ColCount()) {
        goneShown.pop_back();
        CCount = lastShown - ColIndex;
    }
    THeldRowStructure structure = holdRowStructure();
    // The cells go by real column from every shown row (the store counts real columns), their
    // objects through the grid, which counts the merged blocks among them.
    for (int r = 0; r < RowCount(); ++r)
        for (int c = ColIndex; c < ColIndex + CCount; ++c) SetGridObject(c, r, nullptr);
    for (int i = 0; i < CCount; ++i) storeDeleteColumn(ColIndex);
    eraseAxisColumns(goneShown);
    // Flags and kept widths of the real columns move left with their columns.
    for (int c = ColIndex; c < kMaxHideCol; ++c) {
        const int from = c + CCount;
        FVisibleCol[size_t(c)] = from < kMaxHideCol ? FVisibleCol[size_t(from)] : true;
        FAllColWidths[size_t(c)] = from < kMaxHideCol ? FAllColWidths[size_t(from)] : int16_t(DefaultColWidth());
        FHiddenColSelect[size_t(c)] = from < kMaxHideCol && FHiddenColSelect[size_t(from)];
    }
    FNumHidden -= CCount - int(goneShown.size());
    rebuildColumnMaps();
    const auto removed = [ColIndex, CCount](int c) { return c >= ColIndex + CCount ? c - CCount : c >= ColIndex ? -1 : c; };
    remapSubGroupMarks(structure.get(), removed);
    remapCols(removed);
    remapSortColumns(removed);
    FResumeCol = removed(FResumeCol);
    if (FOldRealCol >= 0) FOldRealCol = removed(FOldRealCol) < 0 ? -2 : removed(FOldRealCol);
    if (UndoRedo()) UndoRedo()->RemapColumns(removed);
    // Hidden rows' records lose the same columns.
    for (int i = 0; i < FGridItems.Count(); ++i) FGridItems.Items(i).Record().RemoveColumns(ColIndex, CCount);
    remapGroupColumn([ColIndex, CCount](int c) { return c >= ColIndex + CCount ? c - CCount : c >= ColIndex ? ColIndex - 1 : c; });
    // The grouped column leaving keeps its entry: the order answers for it while it is out.
    if (!(FGroupColumn != -1 && ColIndex == FGroupColumn && CCount == 1 && FIsGrouping)) {
        wholeColumnOrder(TotalColCount() + CCount);
        columnOrderRemoved(ColIndex, CCount);
    }
    dropFlags(FColSelect, goneShown);
    const bool picksDropped = dropSelectedCellsUntold(true, goneShown);
    // The grid is whole again: the tells below may reach handlers, and each meets it so. What a
    // handler changes stands; nothing after reads a place from before it.
    const plat::TWatch alive(this);
    if (!putRowStructure(std::move(structure))) return;
    if (picksDropped && !plat::runOut(alive, [&] { FSelectedCells->TellChange(); })) return;
    if (!columnsChanged()) return;
    if (!followResumedCell() || !held.End()) return;
    if (FControlList->Count() > 0) CellControlsUpdate(true);
    RepaintGrid();
    CellsChanged({ColIndex, 0, ColIndex + CCount, RowCount() - 1});
}

// ---------------------------------------------------------------- rows

namespace {
// How far a hidden row moves among the real rows when the shown rows [From, From + Count) go to
// the shown place Target (counted without them): it stays among the rows that did not move, after
// as many of them as before, so it comes back between the records it stood between. At the
// block's new place it goes behind the block when HiddenBehind, else before it. ADisplRow is the
// number of shown rows before the hidden row.
std::function<int(int)> hiddenRowShift(int From, int Count, int Target, bool HiddenBehind) {
    return [=](int ADisplRow) {
        const int staying = ADisplRow - std::clamp(ADisplRow - From, 0, Count);
        const bool blockBefore = staying > Target || (staying == Target && HiddenBehind);
        return staying + (blockBefore ? Count : 0) - ADisplRow;
    };
}
}  // namespace

namespace {
// The disjunct row flags and the list of flagged rows follow a move of Count shown rows from From
// now standing from To (the records already moved); ShiftHidden moves the hidden rows. Flags kept
// by shown row go with the shown rows (hidden rows carry theirs in their items). Flags kept by
// stored row (a persistent selection) go with the stored rows, and while rows are hidden a move
// changes the stored rows of the shown rows it passes and of the hidden rows among them: their
// places are read before the hidden rows move and written after.
void moveRowFlags(TExStringGrid& G, std::vector<bool>& Flags, TIntList& Flagged, int From, int Count, int To,
                  const std::function<void()>& ShiftHidden) {
    const bool any = !Flags.empty() || Flagged.Count() > 0;
    const bool byStored = G.MouseActions().RowSelectPersistent() && G.NumHiddenRows() > 0;
    // A block that stays in place still changes stored rows when a hidden row among its rows goes
    // ahead of it: only flags kept by shown row are left alone then.
    if (!any || Count <= 0 || (From == To && !byStored) || From < 0 || To < 0) {
        ShiftHidden();
        return;
    }
    const int lo = std::min(From, To), hi = std::max(From, To) + Count;
    const auto moved = [=](int d) {
        if (d >= From && d < From + Count) return d - From + To;
        return From < To ? d - Count : d + Count;
    };
    std::vector<std::pair<int, int>> moves;  // (old place, new place)
    moves.reserve(size_t(hi - lo));
    std::vector<int> hiddenWas;
    const TGridItems& items = G.GridItems();
    if (byStored) {
        for (int d = lo; d < hi; ++d) moves.emplace_back(G.RealRowIndex(d), moved(d));
        hiddenWas.reserve(size_t(items.Count()));
        for (int i = 0; i < items.Count(); ++i) hiddenWas.push_back(items.Items(i).RealIdx);
    }
    ShiftHidden();
    if (byStored) {
        for (auto& m : moves) m.second = G.RealRowIndex(m.second);
        for (int i = 0; i < items.Count() && size_t(i) < hiddenWas.size(); ++i)
            if (items.Items(i).RealIdx != hiddenWas[size_t(i)])
                moves.emplace_back(hiddenWas[size_t(i)], items.Items(i).RealIdx);
    } else {
        for (int d = lo; d < hi; ++d) moves.emplace_back(d, moved(d));
    }
    // The places moved from are the places moved to: every flag is read before any is written.
    std::vector<char> was(moves.size(), 0);
    for (size_t i = 0; i < moves.size(); ++i) {
        const size_t at = size_t(moves[i].first);
        was[i] = at < Flags.size() && Flags[at];
    }
    for (const auto& m : moves)
        if (size_t(m.first) < Flags.size()) Flags[size_t(m.first)] = false;
    for (size_t i = 0; i < moves.size(); ++i)
        if (was[i]) {
            const size_t at = size_t(moves[i].second);
            if (at >= Flags.size()) Flags.resize(at + 1, false);
            Flags[at] = true;
        }
    if (Flagged.Count() == 0) return;
    std::sort(moves.begin(), moves.end());
    std::vector<int32_t> list;
    list.reserve(size_t(Flagged.Count()));
    for (int i = 0; i < Flagged.Count(); ++i) {
        const int v = Flagged.Items(i);
        const auto at = std::lower_bound(moves.begin(), moves.end(), std::pair<int, int>(v, INT_MIN));
        list.push_back(at != moves.end() && at->first == v ? at->second : v);
    }
    Flagged.SetValues(std::move(list));
}
}  // namespace

bool TExStringGrid::HandleRowMoved(int FromIndex, int ToIndex) {
    // The floating footer's row stays last.
    if (FFloatingFooter->Visible() && FFloatingFooter->FooterStyle() == fsFixedLastRow &&
        (ToIndex == RowCount() - 1 || FromIndex == RowCount() - 1))
        return true;
    // One change: an open edit ends before anything moves. Its handlers may free the grid, or
    // reshape it under the places given: nothing moves then.
    const TOneChange change(*this);
    {
        const plat::TWatch alive(this);
        if (!changeBeginsOnShape()) return alive.alive();
    }
    // The marks move before the row, whose own move reaches no handler until it stands (the
    // layout's then meets the marks with their rows); the picked rows, the hidden rows and the
    // groups' spans as it stands, before the layout. The lists and the scroll notice of a grid at
    // its bottom tell their changes once the row moved whole.
    plat::TBracket held = holdScrollNotice();
    plat::TBracket marksHeld = holdMarkNotices();
    moveRowMarks(FromIndex, 1, ToIndex);  // untouched after: the notices wait
    // Moved down, the row lands right after the row shown at ToIndex, moved up right before it.
    if (!moveRow(FromIndex, ToIndex, [&] {
            moveRowFlags(*this, FRowSelect, *FSelectedRows, FromIndex, 1, ToIndex, [&] {
                if (NumHiddenRows() > 0) shiftHiddenByPlace(hiddenRowShift(FromIndex, 1, ToIndex, ToIndex > FromIndex));
                groupRowsChangedAround(FromIndex, ToIndex);
            });
        }))
        return false;
    // The flags' and marks' lists tell their changes to whoever listens, which may free the grid.
    const plat::TWatch alive(this);
    if (!held.End() || !marksHeld.End()) return false;
    // The move's handler may free the grid.
    RowMoved(FromIndex, ToIndex);
    if (!alive.alive()) return false;
    return plat::runOut(alive, [&] { moveSyncGrid(false, FromIndex, ToIndex); });
}

bool TExStringGrid::MoveRow(int FromIndex, int ToIndex) {
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= RowCount() || ToIndex >= RowCount() || FromIndex == ToIndex)
        return true;
    if (!HandleRowMoved(FromIndex, ToIndex)) return false;
    if (FControlList->Count() > 0) CellControlsUpdate(true);
    RepaintGrid();
    return true;
}

void TExStringGrid::MoveRows(int FromIndex, int ToIndex, int Count) {
    if (FromIndex == ToIndex || Count <= 0 || FromIndex < 0 || ToIndex < 0 || ToIndex > RowCount() ||
        int64_t(FromIndex) + Count > RowCount() || Count >= RowCount())
        return;
    int target = ToIndex > FromIndex + Count ? ToIndex - Count : ToIndex;
    target = std::min(target, RowCount() - Count);
    // The floating footer's row stays last, as MoveRow keeps it.
    if (FFloatingFooter->Visible() && FFloatingFooter->FooterStyle() == fsFixedLastRow &&
        std::max(FromIndex, target) + Count >= RowCount())
        return;
    // One change: an open edit ends before anything moves. Its handlers may free the grid, or
    // reshape it under the places given: nothing moves then.
    const TOneChange change(*this);
    if (!changeBeginsOnShape()) return;
    // The marks move before the rows, whose move reaches no handler until every row stands (the
    // layout's then meets the marks with their rows); the picked rows, the hidden rows and the
    // groups' spans as the block stands, before the layout. The lists and the scroll notice of a
    // grid at its bottom tell their changes once the block moved whole.
    plat::TBracket held = holdScrollNotice();
    plat::TBracket marksHeld = holdMarkNotices();
    moveRowMarks(FromIndex, Count, target);  // untouched after: the notices wait
    // The block goes right before the row shown at ToIndex.
    if (!moveRowBlock(FromIndex, Count, target, [&] {
            moveRowFlags(*this, FRowSelect, *FSelectedRows, FromIndex, Count, target, [&] {
                if (NumHiddenRows() > 0) shiftHiddenByPlace(hiddenRowShift(FromIndex, Count, target, false));
                groupRowsChangedAround(std::min(FromIndex, target), std::max(FromIndex, target) + Count - 1);
            });
        }))
        return;
    if (!held.End() || !marksHeld.End()) return;
    if (FControlList->Count() > 0) CellControlsUpdate(true);
    RepaintGrid();
}

// ---------------------------------------------------------------- view and selection

void TExStringGrid::ScrollInView(int ACol, int ARow) {
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return;
    int left = LeftCol(), top = TopRow();
    const int visCols = VisibleColCount(), visRows = VisibleRowCount();
    // The moves reach the program's handlers, which may free the grid: nothing is touched then.
    if (ACol < LeftCol() || ACol >= LeftCol() + visCols) {
        if (!goCol(ACol)) return;
        left = std::max(ACol - visCols / 2, FixedCols());
    }
    if (ARow < TopRow() || ARow >= TopRow() + visRows) {
        if (!goRow(ARow)) return;
        top = std::max(ARow - visRows / 2, FixedRows());
    }
    left = std::min(left, ColCount() - visCols + 1);
    if (FixedCols() + visCols < ColCount() && !setLeftCol(std::clamp(left, FixedCols(), MaxLeftCol()))) return;
    top = std::min(top, RowCount() - visRows + 1);
    if (FixedRows() + visRows >= RowCount()) return;
    if (!setTopRow(std::clamp(top, FixedRows(), MaxTopRow()))) return;
    if (FSearchFooter->Visible() && FSearchPanel) {
        int limit = height() - FSearchPanel->height();
        if (visCols < ColCount()) limit -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        while (TStringGrid::CellRect(ACol, ARow).Bottom > limit && TopRow() < MaxTopRow())
            if (!setTopRow(TopRow() + 1)) return;
    }
}

void TExStringGrid::HideSelection() {
    FOldSelection = Selection();
    // The base grid keeps its selection inside the cells: the nearest it comes to "outside" is the
    // last cell.
    SetSelection({ColCount(), RowCount(), ColCount(), RowCount()});
    FSelHidden = true;
}

void TExStringGrid::UnHideSelection() {
    FSelHidden = false;
    if (FOldSelection.Top < RowCount() && FOldSelection.Left < ColCount()) {
        SetSelection(FOldSelection);
        return;
    }
    const int top = FFixedRowAlways && FixedRows() == RowCount() ? 0 : FixedRows();
    const int left = FFixedColAlways && FixedCols() == ColCount() ? 0 : FixedCols();
    SetSelection({left, top, left, top});
}

// ---------------------------------------------------------------- colours

void TExStringGrid::colourCells(int ACol, int ARow, int Which, TColor AColor) {
    if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= TotalColCount()) return;
    // Clearing never creates properties.
    if (AColor == plat::clNone && !CellHasProperties(ACol, ARow)) return;
    TCellProperties* p = GetCellProperties(ACol, ARow);
    if (!p) return;  // a look handler asked for the defaults freed the grid
    switch (Which) {
    case 0: p->SetBrushColor(AColor); break;
    case 1: p->SetBrushColorTo(AColor); break;
    default: p->SetFontColor(AColor); break;
    }
    RepaintCell(DisplColIndex(ACol), ARow);
}

void TExStringGrid::SetColors(int ACol, int ARow, TColor AColor) { colourCells(ACol, ARow, 0, AColor); }
void TExStringGrid::SetColorsTo(int ACol, int ARow, TColor AColor) { colourCells(ACol, ARow, 1, AColor); }
void TExStringGrid::SetFontColors(int ACol, int ARow, TColor AColor) { colourCells(ACol, ARow, 2, AColor); }
// A header or summary row in its grouping colours; clNone leaves a colour alone. The colours' look
// handlers may take rows away or put some in: each colour goes to the row where it stands then, and
// none once it went.
bool TExStringGrid::colourGroupRow(int ARow, bool Header) {
    const TGrouping& g = *FGrouping;
    const TColor colours[3] = {Header ? g.HeaderColor() : g.SummaryColor(), Header ? g.HeaderColorTo() : g.SummaryColorTo(),
                               Header ? g.HeaderTextColor() : g.SummaryTextColor()};
    const plat::TWatch alive(this);
    const TEditedRow row(*this, ARow);
    for (int which = 0; which < 3; ++which) {
        const int r = row.Row();
        if (r < 0) return true;
        const TColor c = colours[which];
        if (c == plat::clNone) continue;
        if (!plat::runOut(alive, [&] {
                if (which == 0)
                    SetRowColor(r, c);
                else if (which == 1)
                    SetRowColorTo(r, c);
                else
                    SetRowFontColor(r, c);
            }))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- grouping

// Which group a row of a grouped grid is in: the group whose header stands above it. The
// ungrouping gives a row the value of the header above it, and the sort keeps every record under
// its header; so rows put in, taken out, moved or swapped by the user (a header among them or not)
// leave every row in the group it now stands in, and a header moved into another group takes the
// rows below it from that group. No row falls out of every group or into two, and none loses a
// cell: only the headers' spans follow. A header spans the stored rows (hidden ones too) down to
// the next header of its level or above, or to the footers, less the summary rows that close that
// stretch; a sub-group's header ends at the next header of either level, a group's at the next
// group's. Kept by counts alone, a span would go on counting the rows a change took away or moved
// off (and then another group's header and rows), or fall short of the rows put in: a
// sub-grouping's rows would grow one header and shrink another, and closing a group would hide
// another's rows. Rows that stand above the first header are in no group. A closed group keeps its
// state; the rows a change put in under it stay shown until it is closed again.
void TExStringGrid::spanGroupsByPlace(int FromReal, int ToReal) {
    if (FNodeCount == 0) return;
    const int first = FixedRows(), normalEnd = RowCount() - FFixedFooters;
    const int end = normalEnd >= first && normalEnd < RowCount() ? RealRowIndex(normalEnd) : TotalRowCount();
    if (end <= first) return;
    if (ToReal < FromReal) std::swap(FromReal, ToReal);
    int lo = std::clamp(FromReal, first, end - 1);
    const int hi = std::clamp(ToReal, lo, end - 1);
    // From the group holding the first changed row: a group's header is of level 1 (0 for a node
    // that holds no other).
    for (int level = 0; lo > first && !(storedNodeAt(lo, &level) && level <= 1);) --lo;
    for (int r = lo; r < end; ++r) {
        int level = 0;
        TCellGraphic* g = storedNodeAt(r, &level);
        if (!g) continue;
        // Past the changed rows, the next group's header and those below it keep their spans.
        if (r > hi && level <= 1) break;
        int e = r + 1;
        for (int next = 0; e < end && !(storedNodeAt(e, &next) && next <= level);) ++e;
        while (e - 1 > r && storedSummaryAt(e - 1)) --e;
        g->CellIndex = e - r;
    }
}

void TExStringGrid::groupRowsChangedAround(int FromDispl, int ToDispl) {
    if (FGroupColumn < 0 || FGroupSpansKept > 0 || FIsGrouping || FNodeCount == 0) return;
    if (ToDispl < FromDispl) std::swap(FromDispl, ToDispl);
    // The rows shown on either side: hidden rows moved with the change stand between them.
    const int from = FromDispl > 0 ? RealRowIndex(std::min(FromDispl - 1, RowCount() - 1)) : 0;
    const int to = ToDispl + 1 < RowCount() ? RealRowIndex(ToDispl + 1) : TotalRowCount() - 1;
    spanGroupsByPlace(from, to);
}

void TExStringGrid::SetGroupColumn(int32_t Value) {
    if (Value == -1)
        UnGroup();
    else if (Value > 0)
        Group(Value);
}

namespace {
// Unflagged rows put in at Places (ascending, each where it stands once all are in) of the row
// flags and among the numbers of the flagged rows: the flags and numbers after each place move
// down by the rows put in before them.
void insertUnflaggedRows(std::vector<bool>& Flags, TIntList& Flagged, const std::vector<int>& Places) {
    if (Places.empty()) return;
    if (Flags.size() > size_t(Places.front())) {
        std::vector<bool> out;
        out.reserve(Flags.size() + Places.size());
        size_t src = 0, k = 0;
        for (size_t pos = 0; src < Flags.size(); ++pos) {
            if (k < Places.size() && size_t(Places[k]) == pos) {
                out.push_back(false);
                ++k;
            } else {
                out.push_back(Flags[src++]);
            }
        }
        Flags.swap(out);
    }
    if (Flagged.Count() == 0) return;
    std::vector<int32_t> list;
    list.reserve(size_t(Flagged.Count()));
    for (int i = 0; i < Flagged.Count(); ++i) list.push_back(listedcells::rowAfterInserts(Places, Flagged.Items(i)));
    Flagged.SetValues(std::move(list));
}
}  // namespace

void TExStringGrid::Group(int ACol) {

    if (ACol < FixedCols() || ACol >= TotalColCount()) return;
    // The steps below (the ungrouping, the sort, the rows and columns coming and going, the current
    // cell's move) reach the program's handlers: the grouping stops where one freed the grid, and
    // nothing of it is put back then.
    if (FGroupColumn != -1 && !plat::runOut(this, [&] { UnGroup(); })) return;
    // Fixed rows lent to a grid whose normal rows are all hidden stay headers: nothing to group.
    if (RowCount() <= heldFixedRows()) return;
    BeginUpdate();
    FIsGrouping = true;
    const auto done = plat::onExitAlive(this, [this] {
        FIsGrouping = false;
        EndUpdate();
        if (FSearchFooter->Visible() && FSearchPanel) {
            FSearchPanel->resize(FSearchPanel->width() + 1, FSearchPanel->height());
            FSearchPanel->resize(FSearchPanel->width() - 1, FSearchPanel->height());
        }
    });
    FGroupColumn = ACol;
    FGroupWidth = AllColWidths(ACol);
    if (FixedRows() > 0) FGroupCaption = GridCells(ACol, 0);
    if (FFixedFooters > 0) FGroupFooter = GridCells(ACol, RowCount() - 1);
    if (FSortSettings->AutoSortForGrouping()) {
        FSortSettings->SetColumn(ACol);
        if (!plat::runOut(this, [&] { QSort(); })) return;
    }
    const int T = ACol == 1 ? 2 : 1;
    const int first = FixedRows(), end = RowCount() - FFixedFooters;
    const bool summary = FGrouping->Summary();
    // The runs of equal values, then the header and summary rows in between, in one pass over the
    // row records.
    struct Run {
        int start, count;
        QString value;
    };
    std::vector<Run> runs;
    for (int r = first; r < end; ++r) {
        if (r + int(kAhead) < end) prefetchText(GridCells(ACol, r + int(kAhead)));
        const QString& v = GridCells(ACol, r);
        if (runs.empty() || v != runs.back().value)
            runs.push_back({r, 1, v});
        else
            ++runs.back().count;
    }
    if (!runs.empty()) {
        // The header and summary rows go in among the others in one pass over the rows.
        const size_t extra = runs.size() * (summary ? 2 : 1);
        std::vector<int> places;
        std::vector<plat::TGridStore::TRowRecord> added(extra);
        places.reserve(extra);
        int at = first;
        for (const Run& run : runs) {
            added[places.size()].SetCell(T, run.value);
            places.push_back(at);
            at += run.count + 1;
            if (summary) places.push_back(at++);
        }
        // A hidden row stays before the shown row it stood before, after the new rows put in
        // ahead of that row's place.
        // places[k] - k does not fall: the count is a binary search.
        shiftHiddenByPlace([&places](int d) {
            size_t lo = 0, hi = places.size();
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (places[mid] - int(mid) < d)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return int(lo);
        });
        if (!insertRowRecordList(places, std::move(added), std::vector<int>(extra, DefaultRowHeight()))) return;
        // The lists below tell their changes to whoever listens, which may free the grid.
        const plat::TWatch alive(this);
        if (!putRowMarks(places, {})) return;
        // The picked cells move down by the new rows put in before them.
        if (!plat::runOut(alive, [&] {
                listedcells::move(*FSelectedCells, false, [&places](int v) { return listedcells::rowAfterInserts(places, v); });
            }))
            return;
        // The disjunct row flags stay on their records (kept by stored row or by shown row): the
        // header and summary rows come in unflagged.
        std::vector<int> flagPlaces = places;
        if (FMouseActions->RowSelectPersistent())
            for (int& p : flagPlaces) p = RealRowIndex(p);
        if (!plat::runOut(alive, [&] { insertUnflaggedRows(FRowSelect, *FSelectedRows, flagPlaces); })) return;
        // The header and summary rows are followed while the nodes' and colours' look handlers run:
        // a row such a handler takes away or puts in moves them, and each node spans the rows down
        // to the next of them that still stands below it (the last header: the footers), so that
        // no record falls out of its group or into two.
        std::vector<int> marks = places;
        WatchRows(&marks);
        const auto unwatch = plat::onExitAlive(alive, [this, &marks] { UnwatchRows(&marks); });
        const size_t stride = summary ? 2 : 1;
        for (size_t k = 0; k < marks.size(); k += stride) {
            if (const int h = marks[k]; h >= 0) {
                int below = RowCount() - FFixedFooters;
                for (size_t n = k + 1; n < marks.size(); ++n)
                    if (marks[n] > h) {
                        below = marks[n];
                        break;
                    }
                if (below > h && !plat::runOut(alive, [&] { AddNode(RealRowIndex(h), below - h); })) return;
                if (!FGrouping->MergeHeader() && marks[k] >= 0 && !colourGroupRow(marks[k], true)) return;
            }
            if (!summary || marks[k + 1] < 0) continue;
            if (!plat::runOut(alive, [&] { AddSummary(RealRowIndex(marks[k + 1])); })) return;
            if (!FGrouping->MergeSummary() && marks[k + 1] >= 0 && !colourGroupRow(marks[k + 1], false)) return;
        }
        // The spans count stored rows: a row hidden among a run's rows stands in its group, and
        // closing the group hides the rows after it too.
        spanGroupsByPlace(FixedRows(), TotalRowCount() - 1);
    }
    // The hidden rows take no group's value: their own texts of the column come back with UnGroup.
    FGroupKept.clear();
    FGroupKeptShown.clear();
    for (int i = 0; i < FGridItems.Count(); ++i) {
        const TGridItem& item = FGridItems.Items(i);
        FGroupKept.emplace(&item, item.Record().Cell(ACol));
    }
    if (!plat::runOut(this, [&] { RemoveCols(ACol, 1); })) return;
    FGroupValueCol = T > ACol ? T - 1 : T;
    const bool mergeSummary = FGrouping->MergeSummary() && summary;
    if (FGrouping->MergeHeader() || mergeSummary) {
        const TGrouping& g = *FGrouping;
        for (int b = FixedRows(); b < RowCount() && ColCount() > 2; ++b) {
            bool header = false;
            if (IsNode(b) && g.MergeHeader())
                header = true;
            else if (!(mergeSummary && (b == RowCount() - 1 || IsNode(b + 1))))
                continue;
            // The merge's and the colours' look handlers may free the grid, or move the row: its
            // colours go where it stands then.
            const TEditedRow row(*this, b);
            if (!plat::runOut(this, [&] { MergeCells(1, b, ColCount() - 1, 1); })) return;
            const TColor colours[3] = {header ? g.HeaderColor() : g.SummaryColor(), header ? g.HeaderColorTo() : g.SummaryColorTo(),
                                       header ? g.HeaderTextColor() : g.SummaryTextColor()};
            for (int which = 0; which < 3 && row.Row() >= 0; ++which)
                if (!plat::runOut(this, [&] { colourCells(1, row.Row(), which, colours[which]); })) return;
            if (row.Row() >= 0) b = row.Row();
        }
    }
    if (FixedRows() < RowCount()) (void)SetRow(FixedRows());
}

void TExStringGrid::UnGroup() {
    if (FGroupColumn < 0) return;
    const bool expandOne = FCellNode->ExpandOne();
    FCellNode->SetExpandOne(false);
    BeginUpdate();
    // The steps below reach the program's handlers: the ungrouping stops where one freed the grid,
    // and nothing of it is put back then.
    ++FGroupSpansKept;
    const auto done = plat::onExitAlive(this, [this, expandOne] {
        FIsGrouping = false;
        --FGroupSpansKept;
        FCellNode->SetExpandOne(expandOne);
        EndUpdate();
    });
    const int C = FGroupColumn;
    // Header and summary rows hidden since the grouping (by a filter, or one by one) come back
    // first, to go with the others; a contracted one opens with the rest, and the rows that stay
    // hidden take their group's text below. Before any node opens: a node opened while the next
    // header is hidden would show every row down to the next shown row, rows the user hid too.
    const auto kindOf = [](const TGridItem& item) {
        const auto* p = dynamic_cast<const TCellProperties*>(item.Record().Object(0));
        const auto* g = p ? dynamic_cast<const TCellGraphic*>(p->GraphicObject()) : nullptr;
        return g ? g->CellType : ctEmpty;
    };
    if (!restoreItems([&](const TGridItem& item) { return kindOf(item) == ctNode || kindOf(item) == ctSummary; }))
        return;  // a handler the rows' coming back reached freed the grid
    // Sub-groupings made since give their values back to their rows first, the innermost (the
    // deepest header) first: their header rows would go with the groups' below, and the values with
    // them. SubUnGroup opens every node.
    // A sub-grouping whose column went (-1) still takes its headers away.
    for (std::set<int> done;;) {
        int sub = -1, level = -1;
        bool found = false;
        const auto consider = [&](const TCellGraphic* g, int Level) {
            int c = -1, valueCol = -1;
            if (subGroupMark(g, c, valueCol) && !done.count(c) && Level > level) {
                sub = c;
                level = Level;
                found = true;
            }
        };
        for (int r = FixedRows(); r < RowCount(); ++r)
            if (const TCellGraphic* g = nodeAt(r)) consider(g, GetNodeLevel(r));
        for (int i = 0; i < FGridItems.Count(); ++i)
            if (const auto* p = dynamic_cast<const TCellProperties*>(FGridItems.Items(i).Record().Object(0)))
                consider(dynamic_cast<const TCellGraphic*>(p->GraphicObject()), p->NodeLevel());
        if (!found) break;
        done.insert(sub);
        if (!plat::runOut(this, [&] { subUnGroup(sub); })) return;
    }
    // A sub-grouping that left no header (or whose headers went) has nothing to undo.
    FSubGroupApart.clear();
    // The column coming back is the grouping's own step: the headers' values move with the columns.
    FIsGrouping = true;
    if (!plat::runOut(this, [&] { InsertCols(C, 1); })) return;
    // Rows hidden since before the grouping take their own texts back, before the groups open
    // (which may show them); an empty own text is marked so that no group's value fills it.
    const QString ownEmpty(QChar(0xFDD0));  // a noncharacter: no text holds it
    for (int i = 0; i < FGridItems.Count() && !FGroupKept.empty(); ++i) {
        TGridItem& item = FGridItems.Items(i);
        if (const auto it = FGroupKept.find(&item); it != FGroupKept.end())
            item.Record().SetCell(C, it->second.isEmpty() ? ownEmpty : it->second);
    }
    FGroupKept.clear();
    // And those shown since, wherever their records went, hidden again or not.
    for (const auto& [pin, text] : std::exchange(FGroupKeptShown, {})) {
        const QString own = text.isEmpty() ? ownEmpty : text;
        if (const int d = PinnedRow(pin); d >= 0) {
            SetGridCells(C, d, own);
            continue;
        }
        for (int i = 0; i < FGridItems.Count(); ++i)
            if (FGridItems.Items(i).Record().Holds(pin)) FGridItems.Items(i).Record().SetCell(C, own);
    }
    if (!goExpandAll()) return;  // the footer's handler freed the grid
    if (!plat::runOut(this, [&] { SetAllColWidths(C, FGroupWidth); })) return;
    if (FixedRows() > 0) SetGridCells(C, 0, FGroupCaption);
    if (FFixedFooters > 0) SetGridCells(C, RowCount() - 1, FGroupFooter);
    const int T = FGroupValueCol >= C ? FGroupValueCol + 1 : FGroupValueCol;
    const bool summary = FGrouping->Summary();
    // Rows hidden since the grouping are in their group still: each takes the text of the header
    // above it among the stored rows, as the shown rows do below (every header is shown now).
    if (FGridItems.Count() > 0) {
        std::vector<TGridItem*> hiddenAt(size_t(TotalRowCount()), nullptr);
        for (int i = 0; i < FGridItems.Count(); ++i)
            if (const int real = FGridItems.Items(i).RealIdx; real >= 0 && real < TotalRowCount())
                hiddenAt[size_t(real)] = &FGridItems.Items(i);
        QString group;
        for (int real = 0; real < TotalRowCount(); ++real) {
            if (TGridItem* item = hiddenAt[size_t(real)]) {
                if (item->Record().Cell(C).isEmpty() && real >= FixedRows()) item->Record().SetCell(C, group);
                continue;
            }
            const int d = DisplRowIndex(real);
            if (d >= FixedRows() && d < RowCount() - FFixedFooters && IsNode(d)) group = GridCells(T, d);
        }
    }
    // The header and summary rows, followed while the nodes' removal reaches the program's handlers:
    // a row such a handler takes away or puts in moves them, so that only they go below.
    std::vector<int> gone;
    WatchRows(&gone);
    const auto unwatch = plat::onExitAlive(this, [this, &gone] { UnwatchRows(&gone); });
    QString value;
    for (int r = FixedRows(); r < RowCount() - FFixedFooters;) {
        // A summary row goes wherever it stands: a group opened over a row hidden before the
        // grouping shows that row too, and the summary then stands past the group's span.
        if (summary && IsSummary(r)) {
            gone.push_back(r);
            ++r;
            continue;
        }
        if (!IsNode(r)) {
            // A row that was hidden before the grouping keeps its own text.
            if (const QString& own = GridCells(C, r); own == ownEmpty)
                SetGridCells(C, r, QString());
            else if (own.isEmpty())
                SetGridCells(C, r, value);
            ++r;
            continue;
        }
        value = GridCells(T, r);
        gone.push_back(r);
        if (!goRemoveNode(RealRowIndex(r))) return;
        if (gone.back() >= 0) r = gone.back();
        ++r;
    }
    UnwatchRows(&gone);
    std::erase(gone, -1);
    std::sort(gone.begin(), gone.end());
    // A grid keeps a row: when the header and summary rows are every row it shows (the others
    // hidden), an empty row takes their place rather than they staying behind.
    if (!gone.empty() && int(gone.size()) == RowCount() &&
        !plat::runOut(this, [&] { InsertRows(RowCount(), 1); }))
        return;
    if (!gone.empty() && int(gone.size()) < RowCount()) {
        // One change: an open edit ends before anything goes; its handlers may free the grid or
        // reshape it, and the rows listed are then no longer the header and summary rows.
        const TOneChange change(*this);
        if (!changeBeginsOnShape()) return;
        // Hidden rows move up by the rows gone before the places they stand at.
        shiftHiddenByPlace([&gone](int d) {
            return -int(std::lower_bound(gone.begin(), gone.end(), d) - gone.begin());
        });
        // The marks and flags of the rows below move up with them; the header and summary rows take
        // theirs along. No handler runs until the rows went: the marks' lists and the scroll notice
        // of a grid at its bottom tell their changes afterwards, and may free the grid.
        std::vector<int> reals(gone.size());
        for (size_t i = 0; i < gone.size(); ++i) reals[i] = RealRowIndex(gone[i]);
        plat::TBracket held = holdScrollNotice();
        plat::TBracket marksHeld = holdMarkNotices();
        dropGoneRowMarks(gone, reals, true);  // untouched after: the notices wait
        std::vector<int> heights;
        std::vector<plat::TGridStore::TRowRecord> records;
        if (!takeRowRecordList(gone, records, heights)) return;
        if (!held.End() || !marksHeld.End()) return;
    }
    for (int i = 0; i < FGridItems.Count(); ++i)
        if (FGridItems.Items(i).Record().Cell(C) == ownEmpty) FGridItems.Items(i).Record().SetCell(C, QString());
    FGroupColumn = -1;
    if (Row() >= RowCount() && !goRow(std::max(FixedRows(), RowCount() - 1))) return;
    RepaintGrid();
}

void TExStringGrid::SubGroup(int ACol) {
    if (ACol < FixedCols() || ACol + 1 >= TotalColCount()) return;
    // The rows hidden now keep their texts of the column: its undoing gives them nothing. (Rows a
    // closed group's opening shows below stand above the scan, which passes them by.)
    if (FGridItems.Count() > 0) {
        TSubGroupApart apart{++FSubGroupApartNext, ACol, {}, {}};
        for (int i = 0; i < FGridItems.Count(); ++i) apart.hidden.insert(&FGridItems.Items(i));
        FSubGroupApart.push_back(std::move(apart));
    }
    BeginUpdate();
    // The rows put in reach the program's handlers: nothing is put back on a grid one freed. The
    // sub-grouping keeps the spans itself as its rows come in.
    ++FGroupSpansKept;
    const auto done = plat::onExitAlive(this, [this] {
        --FGroupSpansKept;
        EndUpdate();
    });
    // The stored texts move: a display hook's text, or a link the grid shows, would become the value.
    const auto text = [this](int c, int r) { return BaseGridCells(c, r); };
    // The grouped column's place, width, caption and footer stay the grouping's: the sub-grouping
    // takes no column out, and UnGroup puts that column back where it stood.
    const TGrouping& g = *FGrouping;
    const plat::TWatch alive(this);
    // The scan's rows, the last header's (P) and the one it is at (r), are followed while the
    // cells' change notices and the look handlers run: a row such a handler takes away or puts in
    // moves them. The scan stops once its own row went; a header that went marks no node.
    std::vector<int> at{-1, FixedRows() + 1};
    WatchRows(&at);
    const auto unwatch = plat::onExitAlive(alive, [this, &at] { UnwatchRows(&at); });
    int& P = at[0];
    int& r = at[1];
    bool headed = false;  // a header was met (P may have gone since)
    auto plain = [&](int row) { return row >= 0 && row < RowCount() && !IsNode(row) && !IsSummary(row); };
    // Each step below answers false when a handler freed the grid or took the scan's row away.
    const auto stands = [&] { return alive.alive() && r >= 0; };
    auto setCells = [&](int c, int row, const QString& v) { return plat::runOut(alive, [&] { SetCells(c, row, v); }) && r >= 0; };
    auto dressHeader = [&](int row) {
        const TEditedRow header(*this, row);
        if (g.MergeHeader() && ColCount() - ACol - 1 > 0) {
            if (!plat::runOut(alive, [&] { MergeCells(ACol + 1, row, ColCount() - ACol - 1, 1); })) return false;
            const TColor colours[3] = {g.HeaderColor(), g.HeaderColorTo(), g.HeaderTextColor()};
            for (int which = 0; which < 3 && header.Row() >= 0; ++which)
                if (!plat::runOut(alive, [&] { colourCells(ACol + 1, header.Row(), which, colours[which]); })) return false;
        } else if (!g.MergeHeader()) {
            if (!colourGroupRow(row, true)) return false;
        }
        return stands();
    };
    auto markNode = [&](int row, int span) {
        const TEditedRow node(*this, row);
        if (!plat::runOut(alive, [&] { AddNode(RealRowIndex(row), span); })) return false;
        if (node.Row() >= 0)
            if (TCellGraphic* gr = GetCellGraphic(0, node.Row()))
                gr->CellVar = QPoint(ACol, ACol + 1);
        return stands();
    };
    // The sentinel matches no cell: no text of a cell holds a NUL.
    const QString sentinel(QChar(0));
    QString last = sentinel;
    // A run of equal texts ends at a group's header hidden between two shown rows as at a shown
    // one: a sub-group stands inside one group, so that the group's header shown again spans its own
    // rows and the undo gives each sub-group's value back to its own rows. The hidden headers'
    // stored rows in order; each header the scan puts in (above its row, so above every header not
    // yet passed) moves those below by one.
    std::vector<int> hiddenHeaders;
    for (int i = 0; i < FGridItems.Count(); ++i) {
        const TGridItem& item = FGridItems.Items(i);
        const auto* p = dynamic_cast<const TCellProperties*>(item.Record().Object(0));
        const auto* gr = p ? dynamic_cast<const TCellGraphic*>(p->GraphicObject()) : nullptr;
        if (gr && gr->CellType == ctNode) hiddenHeaders.push_back(item.RealIdx);
    }
    std::sort(hiddenHeaders.begin(), hiddenHeaders.end());
    size_t nextHidden = 0;
    int headersIn = 0;
    const auto hiddenHeaderAbove = [&](int row) {
        if (row - 1 < 0 || row >= RowCount() || nextHidden >= hiddenHeaders.size()) return false;
        const int above = RealRowIndex(row - 1), here = RealRowIndex(row);
        while (nextHidden < hiddenHeaders.size() && hiddenHeaders[nextHidden] + headersIn <= above) ++nextHidden;
        return nextHidden < hiddenHeaders.size() && hiddenHeaders[nextHidden] + headersIn < here;
    };
    // After a row of the scan's own, its first child's value starts the run; after a group's
    // header the row below it is scanned as it stands. The fixed footers are no run's rows.
    auto tail = [&]() {
        if (r < RowCount() - FFixedFooters && plain(r - 1)) {
            last = text(ACol, r);
            if (!setCells(ACol, r, QString())) return false;
            ++r;
        } else {
            last = sentinel;
        }
        return true;
    };
    while (r < RowCount() - FFixedFooters) {
        if (text(ACol, r) == last && plain(r) && !hiddenHeaderAbove(r)) {
            if (!tail()) return;
            continue;
        }
        if (headed && plain(P) && !markNode(P, r - P)) return;
        if (plain(r)) {
            const QString v = text(ACol, r);
            // The header goes in right above the row, which the scan follows down.
            if (!goInsertChildRow(RealRowIndex(r), 0) || !stands()) return;
            ++headersIn;
            --r;
            if (!setCells(ACol + 1, r, v) || !dressHeader(r)) return;
        }
        P = r;
        headed = true;
        ++r;
        if (!tail()) return;
    }
    // The scan ends at the fixed footers: they stay out of the last sub-group, and the summary row
    // goes above them.
    if (!(headed && P >= 0 && IsSummary(P))) {
        // Only a row of its own becomes a sub-group header: making a group's header one would
        // let SubUnGroup remove it with its value.
        if (headed && plain(P) && (!markNode(P, r - P) || (P >= 0 && !dressHeader(P)))) return;
        if (g.Summary()) {
            const int place = std::clamp(RowCount() - FFixedFooters, FixedRows(), RowCount());
            if (!plat::runOut(alive, [&] { InsertRows(place, 1); })) return;
            const TEditedRow summaryRow(*this, std::min(place, RowCount() - 1));
            if (!plat::runOut(alive, [&] { AddSummary(RealRowIndex(summaryRow.Row())); })) return;
            if (summaryRow.Row() >= 0 && !colourGroupRow(summaryRow.Row(), false)) return;
        }
    }
    if (FixedRows() < RowCount()) SetRow(FixedRows());
}

void TExStringGrid::SubUnGroup(int ACol) {
    if (ACol < 0 || ACol + 1 >= TotalColCount()) return;
    subUnGroup(ACol);
}

bool TExStringGrid::subGroupMark(const TCellGraphic* Graphic, int& RealCol, int& RealValueCol) {
    if (!Graphic || Graphic->CellType != ctNode || Graphic->CellVar.typeId() != QMetaType::QPoint) return false;
    const QPoint columns = Graphic->CellVar.toPoint();
    RealCol = columns.x();
    RealValueCol = columns.y();
    return true;
}

void TExStringGrid::subUnGroup(int RealCol) {
    if (!goExpandAll()) return;  // the footer's handler freed the grid
    const plat::TWatch alive(this);
    // The headers going give their rows back to the spans themselves.
    ++FGroupSpansKept;
    const auto kept = plat::onExitAlive(alive, [this] { --FGroupSpansKept; });
    // The scan's row (and, while a header row goes, the row below it, where the scan goes on) is
    // followed while the nodes' removal, the colours' look handlers and the cells' change notices
    // run: a row such a handler takes away or puts in moves it. The scan stops once its row went.
    std::vector<int> at{FixedRows(), -1};
    WatchRows(&at);
    const auto unwatch = plat::onExitAlive(alive, [this, &at] { UnwatchRows(&at); });
    int& r = at[0];
    int& below = at[1];
    // The headers of this column's sub-groups (a negative column: of those whose column went),
    // and the value each holds (the stored text, not a shown one).
    int valueCol = -1;
    const auto header = [&](int d, QString* Value) {
        int col = -1;
        if (!IsNode(d) || !subGroupMark(GetCellGraphic(0, d), col, valueCol)) return false;
        if (col != RealCol && !(col < 0 && RealCol < 0)) return false;
        if (Value) *Value = valueCol >= 0 && valueCol < TotalColCount() ? BaseGridCells(valueCol, d) : QString();
        return true;
    };
    // A sub-group's value goes back into its own children only: rows under no sub-group header
    // keep their texts. Its span counts its children hidden since the sub-grouping too, which
    // stand among the stored rows: they take the value in their records (the sub-grouping left
    // their text empty; a row hidden before it kept its own), and the shown rows the rest. Each
    // header's count of shown children is taken first, by stored row, so that no value runs on
    // past its sub-group into a summary row or a row under no sub-group header. A column that
    // went takes nothing back.
    const bool gives = RealCol >= 0 && RealCol < TotalColCount();
    // The rows that stood hidden at the sub-grouping took no part in it: they neither take its
    // value nor count among its children, hidden still (by item, or by pin when shown and hidden
    // again) or shown again.
    std::unordered_set<const TGridItem*> apartHidden;
    std::vector<bool> apartShown(size_t(RowCount()), false);
    {
        std::vector<plat::TGridStore::TRowPin> rehidden;
        for (const TSubGroupApart& a : FSubGroupApart) {
            if (a.col != RealCol && !(a.col < 0 && RealCol < 0)) continue;
            apartHidden.insert(a.hidden.begin(), a.hidden.end());
            for (const plat::TGridStore::TRowPin& pin : a.shown) {
                if (const int d = PinnedRow(pin); d >= 0 && d < RowCount())
                    apartShown[size_t(d)] = true;
                else if (!plat::TGridStore::PinGone(pin))
                    rehidden.push_back(pin);
            }
        }
        for (int i = 0; i < FGridItems.Count() && !rehidden.empty(); ++i) {
            const TGridItem& item = FGridItems.Items(i);
            if (std::any_of(rehidden.begin(), rehidden.end(), [&](const auto& pin) { return item.Record().Holds(pin); }))
                apartHidden.insert(&item);
        }
    }
    // For each header, its shown children in order: whether each takes the value.
    std::deque<std::vector<bool>> shownChildren;
    {
        std::vector<TGridItem*> hiddenAt(size_t(TotalRowCount()), nullptr);
        for (int i = 0; i < FGridItems.Count(); ++i)
            if (const int real = FGridItems.Items(i).RealIdx; real >= 0 && real < TotalRowCount())
                hiddenAt[size_t(real)] = &FGridItems.Items(i);
        QString value;
        int left = 0;
        for (int real = FixedRows(); real < TotalRowCount(); ++real) {
            if (TGridItem* item = hiddenAt[size_t(real)]) {
                if (apartHidden.count(item)) continue;
                if (left > 0 && gives && item->Record().Cell(RealCol).isEmpty()) {
                    item->Record().SetCell(RealCol, value);
                    --left;
                }
                continue;
            }
            const int d = DisplRowIndex(real);
            if (d < FixedRows() || d >= RowCount() - FFixedFooters) {
                left = 0;
            } else if (header(d, &value)) {
                left = std::max(0, GetNodeSpan(d) - 1);
                shownChildren.emplace_back();
            } else if (IsNode(d) || IsSummary(d)) {
                left = 0;
            } else if (left > 0) {
                const bool takes = !apartShown[size_t(d)];
                shownChildren.back().push_back(takes);
                if (takes) --left;
            }
        }
    }
    QString value;
    std::vector<bool> takes;
    size_t next = 0;
    while (r >= 0 && r <= RowCount() - FFixedFooters - 1) {
        if (header(r, &value)) {
            // A header a handler put in since has no children counted: it fills nothing.
            takes.clear();
            next = 0;
            if (!shownChildren.empty()) {
                takes = std::move(shownChildren.front());
                shownChildren.pop_front();
            }
            // The levels its removal lowers are those of its shown rows: down to the next header
            // of its level or above, less the summary rows closing them. Its span counts rows
            // hidden since among the stored rows, and would lower the next group's header too.
            {
                const int level = GetNodeLevel(r);
                int e = r + 1;
                while (e < RowCount() - FFixedFooters && !(IsNode(e) && GetNodeLevel(e) <= level)) ++e;
                while (e - 1 > r && IsSummary(e - 1)) --e;
                SetNodeSpan(r, e - r);
            }
            if (!goRemoveNode(RealRowIndex(r)) || r < 0) return;
            if (FGrouping->MergeHeader()) {
                // The header's cells were merged from its value's column on.
                if (valueCol >= 0 && valueCol < TotalColCount()) SplitCells(valueCol, r);
            } else {
                for (int which = 0; which < 3; ++which)
                    if (!plat::runOut(alive, [&] {
                            if (which == 0)
                                SetRowColor(r, plat::clNone);
                            else if (which == 1)
                                SetRowColorTo(r, plat::clNone);
                            else
                                SetRowFontColor(r, plat::clNone);
                        }) ||
                        r < 0)
                        return;
            }
            // A grid keeps a row: when the header is the last row it shows (the rows hidden meanwhile
            // were all the others), an empty row takes its place at the end, as after UnGroup,
            // rather than the header staying behind emptied.
            if (RowCount() == 1 && (!plat::runOut(alive, [&] { InsertRows(RowCount(), 1); }) || r < 0)) return;
            below = r + 1 < RowCount() ? r + 1 : -1;
            if (!goRemoveChildRow(RealRowIndex(r))) return;
            r = std::exchange(below, -1);
            continue;
        }
        if (IsNode(r)) {
            takes.clear();
            ++r;
            continue;
        }
        if (next < takes.size() && takes[next] && gives && !plat::runOut(alive, [&] { SetCells(RealCol, r, value); })) return;
        if (next < takes.size()) ++next;
        ++r;
    }
    // Undone: its rows apart are of no further concern.
    std::erase_if(FSubGroupApart, [RealCol](const TSubGroupApart& a) { return a.col == RealCol || (a.col < 0 && RealCol < 0); });
}

void TExStringGrid::GroupCalc(int ACol, int Method) {
    if (Method < 1 || Method > 8 || ACol < 0 || ACol >= TotalColCount()) return;
    // The cells' display handlers and the custom aggregate's handler may free the grid: the
    // calculation then stops.
    const plat::TWatch alive(this);
    for (int r = FixedRows(); r < RowCount();) {
        TCellGraphic* g = IsNode(r) ? GetCellGraphic(0, r) : nullptr;
        if (!g || g->CellBoolean) {
            ++r;
            continue;
        }
        // The span counts stored rows: children a filter hides are in it but not on screen, so the
        // group's shown rows end at the first shown row past its stored end.
        const int s = std::max(1, g->CellIndex);
        const int64_t realEnd = int64_t(RealRowIndex(r)) + s;  // exclusive: the summary row's place
        int next = r + 1;
        while (next < RowCount() && RealRowIndex(next) < realEnd) ++next;
        int target = r;
        if (FGrouping->Summary()) {
            target = realEnd < TotalRowCount() && !IsHiddenRow(int(realEnd)) ? DisplRowIndex(int(realEnd)) : -1;
        } else if (FGroupColumn != -1 && ACol == FGroupValueCol) {
            // The header's own text is the group's value, which the ungrouping gives back to its
            // rows: no aggregate takes its place.
            target = -1;
        }
        const int from = r + 1, to = next - 1;
        if (target >= 0 && target < RowCount()) {
            // The value goes into the row it was taken for, where the handlers that read the
            // values left it, and nowhere once they took it away; the scan goes on below it.
            std::vector<int> at{target, next};
            WatchRows(&at);
            const auto unwatch = plat::onExitAlive(alive, [this, &at] { UnwatchRows(&at); });
            const auto aggregate = [&]() -> double {
                switch (Method) {
                case 1: return ColumnSum(ACol, from, to);
                case 2: return ColumnAvg(ACol, from, to);
                case 3: return ColumnMin(ACol, from, to);
                case 4: return ColumnMax(ACol, from, to);
                case 6: return GroupCustomValue(ACol, from, to);
                case 7: return ColumnDistinct(ACol, from, to);
                case 8: return ColumnStdDev(ACol, from, to);
                }
                return 0;
            };
            const double value = Method == 5 ? double(to - from + 1) : aggregate();
            if (!alive.alive()) return;
            if (at[0] >= 0 && !plat::runOut(alive, [&] {
                    if (Method == 5)
                        SetInts(ACol, at[0], to - from + 1);
                    else
                        SetFloats(ACol, at[0], value);
                }))
                return;
            // A row of the group that went leaves the scan where the next group's header stands
            // (the end: once that went too).
            next = at[1] >= 0 ? at[1] : (next < RowCount() ? RowCount() : next);
        }
        r = next;
    }
    static constexpr TColumnCalcType kFooter[9] = {acNONE, acSUM, acAVG, acMIN, acMAX, acCOUNT, acNONE, acNONE, acNONE};
    if (FFloatingFooter->Visible() && kFooter[Method] != acNONE) FFloatingFooter->SetColumnCalc(ACol, kFooter[Method]);
}

double TExStringGrid::GroupCustomValue(int ACol, int FromRow, int ToRow) {
    double res = 0;
    if (!plat::callOut(this, OnGroupCalc, this, ACol, FromRow, ToRow, res)) return {};
    return res;
}

// ---------------------------------------------------------------- column statistics

void TExStringGrid::statRange(int& FromRow, int& ToRow, bool& Real) const {
    if (FromRow == -1 || ToRow == -1) {
        FromRow = FixedRows();
        ToRow = RowCount() - FFixedFooters - 1;
        Real = false;  // the shown normal rows
        return;
    }
    // A range that reaches past the last shown normal row (the floating footer's row is none)
    // names real rows, hidden ones included; one hidden row puts its end on the footer's display row.
    Real = ToRow > (FFloatingFooter->Visible() ? RowCount() - 2 : RowCount() - 1);
}

bool TExStringGrid::statRowCounts(int ACol, int Row, bool Real) {
    const int d = Real ? DisplRowIndex(Row) : Row;
    if (Real && IsHiddenRow(Row)) return true;
    if (d < 0 || d >= RowCount()) return false;
    if (!IsBaseCell(ACol, d)) return false;
    return FGroupColumn == -1 || (!IsNode(d) && !IsSummary(d));
}

double TExStringGrid::statValue(int ACol, int Row, bool Real) {
    if (Real) return GetAllFloats(ACol, Row);
    return GetFloats(ACol, Row);
}

// The same reading as GetFloats and GetAllFloats, answering false for a text that is no number
// instead of raising: the loops skip such cells, often a whole column of them.
bool TExStringGrid::statTryValue(int ACol, int Row, bool Real, double& Value) {
    const plat::TWatch alive(this);  // the text's display handler may free the grid: no value then
    const QString read = Real ? GetCellsEx(ACol, Row) : Cells(ACol, Row);
    if (!alive.alive()) {
        Value = 0;
        return false;
    }
    const QString t = (Real ? read : StripHTMLTags(read)).trimmed();
    if (t.isEmpty() || t == u"-") {
        Value = 0;
        return true;
    }
    bool ok = false;
    Value = NormalizeNumberText(t).toDouble(&ok);
    return ok;
}

double TExStringGrid::ColumnSum(int ACol, int FromRow, int ToRow) {
    bool real = false;
    statRange(FromRow, ToRow, real);
    // A display handler or the progress hook may free the grid: the sum then stops.
    const plat::TWatch alive(this);
    double sum = 0;
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, FromRow); })) return sum;
    for (int r = FromRow; r <= ToRow; ++r) {
        if (!statRowCounts(ACol, r, real)) continue;
        if (!plat::runOut(alive, [&] { ExportNotification(esExportNewRow, r); })) return sum;
        double v = 0;
        const bool number = statTryValue(ACol, r, real, v);
        if (!alive.alive()) return sum;
        if (number) sum += v;  // not a number: skipped
    }
    // untouched after: the sum is a value of its own
    (void)plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); });
    return sum;
}

double TExStringGrid::ColumnAvg(int ACol, int FromRow, int ToRow) {
    bool real = false;
    int f = FromRow, t = ToRow;
    statRange(f, t, real);
    if (t < f) return 0;
    // A display handler that freed the grid leaves the sum unfinished: it is handed back as it is.
    const plat::TWatch alive(this);
    const double sum = ColumnSum(ACol, FromRow, ToRow);
    if (!alive.alive()) return sum;
    return sum / double(t - f + 1);
}

// The start of a minimum or maximum: the first row the statistics count (a group's header or
// summary row above the values would put its own empty value in), else the range's first row.
int TExStringGrid::firstCountedRow(int ACol, int FromRow, int ToRow, bool Real) {
    for (int r = FromRow; r <= ToRow; ++r)
        if (statRowCounts(ACol, r, Real)) return r;
    return FromRow;
}

double TExStringGrid::ColumnMin(int ACol, int FromRow, int ToRow) {
    bool real = false;
    statRange(FromRow, ToRow, real);
    const plat::TWatch alive(this);  // a display handler may free the grid: the search then stops
    double m = statValue(ACol, firstCountedRow(ACol, FromRow, ToRow, real), real);  // raises for a first cell that is no number
    if (!alive.alive()) return m;
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, FromRow); })) return m;
    for (int r = FromRow; r <= ToRow; ++r) {
        if (!statRowCounts(ACol, r, real)) continue;
        if (!plat::runOut(alive, [&] { ExportNotification(esExportNewRow, r); })) return m;
        double v = 0;
        const bool number = statTryValue(ACol, r, real, v);
        if (!alive.alive()) return m;
        if (number) m = std::min(m, v);
    }
    // untouched after: the answer is a value of its own
    (void)plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); });
    return m;
}

double TExStringGrid::ColumnMax(int ACol, int FromRow, int ToRow) {
    bool real = false;
    statRange(FromRow, ToRow, real);
    const plat::TWatch alive(this);  // a display handler may free the grid: the search then stops
    double m = statValue(ACol, firstCountedRow(ACol, FromRow, ToRow, real), real);
    if (!alive.alive()) return m;
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, FromRow); })) return m;
    for (int r = FromRow; r <= ToRow; ++r) {
        if (!statRowCounts(ACol, r, real)) continue;
        if (!plat::runOut(alive, [&] { ExportNotification(esExportNewRow, r); })) return m;
        double v = 0;
        const bool number = statTryValue(ACol, r, real, v);
        if (!alive.alive()) return m;
        if (number) m = std::max(m, v);
    }
    // untouched after: the answer is a value of its own
    (void)plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); });
    return m;
}

double TExStringGrid::ColumnStdDev(int ACol, int FromRow, int ToRow) {
    bool real = false;
    statRange(FromRow, ToRow, real);
    if (ToRow < FromRow) return 0;
    const plat::TWatch alive(this);  // a display handler or the progress hook may free the grid
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, FromRow); })) return 0;
    // Every row of the range, read as the range names it (real rows reach hidden ones); the mean
    // is taken over the same values, so the deviation is the population one of what was read.
    std::vector<double> values;
    values.reserve(size_t(ToRow - FromRow + 1));
    double sum = 0;
    for (int r = FromRow; r <= ToRow; ++r) {
        values.push_back(statValue(ACol, r, real));
        if (!alive.alive()) return 0;
        sum += values.back();
    }
    const double avg = sum / double(values.size());
    double sq = 0;
    for (const double v : values) sq += (v - avg) * (v - avg);
    // untouched after: the answer is a value of its own
    (void)plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); });
    return std::sqrt(sq / double(values.size()));
}

int TExStringGrid::ColumnDistinct(int ACol, int FromRow, int ToRow) {
    bool real = false;
    statRange(FromRow, ToRow, real);
    QSet<CaseFreeText> seen;
    const plat::TWatch alive(this);
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, FromRow); })) return 0;
    const int end = std::min(ToRow, (real ? TotalRowCount() : RowCount()) - 1);
    if (end >= FromRow) seen.reserve(std::min(end - FromRow + 1, 1 << 16));
    for (int r = FromRow; r <= end; ++r) {
        if (!plat::runOut(alive, [&] { ExportNotification(esExportNewRow, r); })) return int(seen.size());
        const QString text = real ? GetCellsEx(ACol, r) : TBaseGrid::GetCellEx(ACol, r);
        if (!alive.alive()) return int(seen.size());  // a display handler freed the grid: the count stops
        seen.insert(CaseFreeText(text));
    }
    // untouched after: the count is a value of its own
    (void)plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); });
    return int(seen.size());
}
