#include "grid/ExCGrid.h"
#include "platform/CallOut.h"

#include "grid/ExGridEditors.h"

#include "controls/ExUtil.h"
#include "platform/Format.h"
#include "platform/IniFile.h"

#include <QDataStream>
#include <QMenu>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Sets a flag for the length of a scope, also when it is left by an exception.
class FlagScope {
public:
    FlagScope(bool& Flag, bool Value) : FFlag(Flag), FOld(Flag) { FFlag = Value; }
    ~FlagScope() { FFlag = FOld; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

class NoRecursive {
public:
    explicit NoRecursive(TGridColumnCollection& C) : FC(C), FOld(C.NoRecursiveUpdate()) { FC.SetNoRecursiveUpdate(true); }
    // Over a step whose handlers may free the grid, and the collection with it: nothing is put back then.
    NoRecursive(TGridColumnCollection& C, const QObject* Grid) : NoRecursive(C) { FGrid = Grid; }
    ~NoRecursive() {
        if (FGrid.alive()) FC.SetNoRecursiveUpdate(FOld);
    }
    NoRecursive(const NoRecursive&) = delete;
    NoRecursive& operator=(const NoRecursive&) = delete;

private:
    TGridColumnCollection& FC;
    bool FOld;
    plat::TWatch FGrid;
};

int mulDiv(int Value, int M, int D) {
    if (D == 0) return -1;
    return int(std::lround(double(Value) * M / D));
}

// e before its first "=" (the name shown) and after it (the condition).
QString displayPart(const QString& e) {
    const qsizetype eq = e.indexOf(u'=');
    return eq < 0 ? e : e.left(eq);
}
QString conditionPart(const QString& e) {
    const qsizetype eq = e.indexOf(u'=');
    return eq < 0 ? e : e.mid(eq + 1);
}

}  // namespace

// ---------------------------------------------------------------- TGridColumnItem

TGridColumnItem::TGridColumnItem(TGridColumnCollection* Collection) : FOwner(Collection) {
    FBorderPen.SetColor(0xC0C0C0);
    FBorderPen.SetWidth(1);
    PrintBorderPen.SetColor(0);
    PrintBorderPen.SetWidth(1);
    if (TExColumnGrid* g = grid()) {
        FFont.Assign(g->Font());
        FPrintFont.Assign(g->Font());
        FHeaderFont.Assign(g->Font());
        FColor = g->Color();
        // Wired after the copies, so making the item reports nothing.
        FFont.OnChange = [this] { changed(); };
        FHeaderFont.OnChange = [this] { changed(); };
    }
}

TGridColumnItem::~TGridColumnItem() {
    FFont.OnChange = nullptr;
    FHeaderFont.OnChange = nullptr;
}

TExColumnGrid* TGridColumnItem::grid() const { return FOwner ? FOwner->GetOwner() : nullptr; }

void TGridColumnItem::changed() {
    if (FOwner) FOwner->Update(this);
}

void TGridColumnItem::repaint() const {
    if (TExColumnGrid* g = grid()) g->RepaintGrid();
}

void TGridColumnItem::Assign(const TGridColumnItem& Source) {
    if (&Source == this) return;
    FAlignment = Source.FAlignment;
    FHeaderAlignment = Source.FHeaderAlignment;
    FBorderPen.Assign(Source.FBorderPen);
    FBorders = Source.FBorders;
    CheckFalse = Source.CheckFalse;
    CheckTrue = Source.CheckTrue;
    FColor = Source.FColor;
    FComboItems = Source.FComboItems;
    DropDownCount = Source.DropDownCount;
    EditLength = Source.EditLength;
    EditMask = Source.EditMask;
    FEditorType = Source.FEditorType;
    FFixed = Source.FFixed;
    // Direct copies: the item's own change reports stay quiet. The fonts' notices are set aside
    // meanwhile and put back only on an item whose grid still stands.
    const plat::TWatch alive(grid());
    {
        auto fontNotice = std::exchange(FFont.OnChange, nullptr);
        auto headerNotice = std::exchange(FHeaderFont.OnChange, nullptr);
        const auto restore = plat::onExitAlive(alive, [&] {
            FFont.OnChange = std::move(fontNotice);
            FHeaderFont.OnChange = std::move(headerNotice);
        });
        FFont.Assign(Source.FFont);
        if (!alive.alive()) return;
        FHeaderFont.Assign(Source.FHeaderFont);
        if (!alive.alive()) return;
    }
    FColumnHeader = Source.FColumnHeader;
    Name = Source.Name;
    FPassword = Source.FPassword;
    PrintBorderPen.Assign(Source.PrintBorderPen);
    PrintBorders = Source.PrintBorders;
    PrintColor = Source.PrintColor;
    FPrintFont.Assign(Source.FPrintFont);
    if (!alive.alive()) return;
    ReadOnly = Source.ReadOnly;
    SortPrefix = Source.SortPrefix;
    SortStyle = Source.SortStyle;
    SortSuffix = Source.SortSuffix;
    SpinMax = Source.SpinMax;
    SpinMin = Source.SpinMin;
    SpinStep = Source.SpinStep;
    ColumnPopup = Source.ColumnPopup;
    EditLink = Source.EditLink;
    Tag = Source.Tag;
    FWidth = Source.Width();
    FShowBands = Source.FShowBands;
    MinSize = Source.MinSize;
    MaxSize = Source.MaxSize;
    AutoMinSize = Source.AutoMinSize;
    AutoMaxSize = Source.AutoMaxSize;
    FFilter = Source.FFilter;
    FilterCaseSensitive = Source.FilterCaseSensitive;
    DefIdx = Source.DefIdx;
    FFloatFormat = Source.FFloatFormat;
}

void TGridColumnItem::AssignVisuals(const TGridColumnItem& Source) {
    if (&Source == this) return;
    // Everything Assign copies but the header, drop-down items and count, header font, name and
    // tag; colour and font are the grid's.
    const QString header = FColumnHeader, name = Name;
    const QStringList combo = FComboItems;
    const int count = DropDownCount, tag = Tag;
    plat::TFont headerFont(FHeaderFont);
    const plat::TWatch alive(grid());
    Assign(Source);
    if (!alive.alive()) return;
    FColumnHeader = header;
    Name = name;
    FComboItems = combo;
    DropDownCount = count;
    Tag = tag;
    // Quietly, as Assign copies: the notices are set aside and put back on an item still there.
    auto fontNotice = std::exchange(FFont.OnChange, nullptr);
    auto headerNotice = std::exchange(FHeaderFont.OnChange, nullptr);
    const auto restore = plat::onExitAlive(alive, [&] {
        FFont.OnChange = std::move(fontNotice);
        FHeaderFont.OnChange = std::move(headerNotice);
    });
    FHeaderFont.Assign(headerFont);
    if (!alive.alive()) return;
    if (TExColumnGrid* g = grid()) {
        FColor = g->Color();
        FFont.Assign(g->Font());
    }
}

QString TGridColumnItem::GetDisplayName() const {
    if (!Name.isEmpty()) return QStringLiteral("Col %1: %2").arg(Index()).arg(Name);
    return QStringLiteral("Column %1").arg(Index());
}

int TGridColumnItem::Width() const {
    const TExColumnGrid* g = grid();
    if (!g) return 0;
    return Index() >= 0 && Index() < g->AllColCount() ? g->AllColWidths(Index()) : FWidth;
}

void TGridColumnItem::SetWidth(int Value) {
    FWidth = Value;
    TExColumnGrid* g = grid();
    if (g && Index() >= 0 && Index() < g->AllColCount()) g->SetAllColWidths(Index(), Value);
}

void TGridColumnItem::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    repaint();
}

void TGridColumnItem::SetHeader(const QString& Value) {
    FColumnHeader = Value;
    TExColumnGrid* g = grid();
    if (!g) return;
    if (g->FixedRows() > 0 && !g->FColMoving) {
        // The header cell's handlers may free the grid, or remove this item's column: it is found
        // again at its place before it reports its change.
        const plat::TWatch alive(g);
        TGridColumnCollection* const owner = FOwner;
        const int at = Index();
        if (at < g->TotalColCount() && g->RowCount() > 0) {
            g->SetCellEx(at, 0, Value);
            if (!alive.alive()) return;
        }
        if (at >= owner->Count() || &owner->Items(at) != this) return;
        changed();
        if (!alive.alive()) return;
    }
    g->headersFromItems();
}

void TGridColumnItem::SetColor(TColor Value) {
    FColor = Value;
    changed();
}

void TGridColumnItem::SetEditor(TEditorType Value) {
    const TEditorType old = FEditorType;
    FEditorType = Value;
    // The cell graphics of the column change.
    if (old == edDataCheckBox || Value == edDataCheckBox) repaint();
}

void TGridColumnItem::SetFixed(bool Value) {
    FFixed = Value;
    changed();
}

void TGridColumnItem::SetPassword(bool Value) {
    FPassword = Value;
    changed();
}

void TGridColumnItem::SetBorders(TCellBorders Value) {
    FBorders = Value;
    changed();
}

void TGridColumnItem::SetBorderPen(const plat::TPen& Value) {
    FBorderPen.Assign(Value);
    changed();
}

void TGridColumnItem::SetShowBands(bool Value) {
    FShowBands = Value;
    changed();
}

void TGridColumnItem::SetFilter(const QStringList& Value) {
    FFilter = Value;
    repaint();
}

void TGridColumnItem::SetFloatFormat(const QString& Value) {
    FFloatFormat = Value;
    repaint();
}

void TGridColumnItem::SetHeaderAlignment(TAlignment Value) {
    FHeaderAlignment = Value;
    repaint();
}

QString TGridColumnItem::GetRows(int idx) const {
    QString text;
    // untouched after: only the text read is handed back
    if (grid()) (void)grid()->readCell(Index(), idx, text);
    return text;
}
void TGridColumnItem::SetRows(int idx, const QString& Value) {
    if (grid()) grid()->SetCells(Index(), idx, Value);
}
int TGridColumnItem::GetInts(int idx) const {
    // untouched after: only the number read is handed back
    return grid() ? grid()->GetInts(Index(), idx) : 0;
}
void TGridColumnItem::SetInts(int idx, int Value) {
    if (grid()) grid()->SetInts(Index(), idx, Value);
}
double TGridColumnItem::GetFloats(int idx) const {
    // untouched after: only the number read is handed back
    return grid() ? grid()->GetFloats(Index(), idx) : 0;
}
void TGridColumnItem::SetFloats(int idx, double Value) {
    if (grid()) grid()->SetFloats(Index(), idx, Value);
}
double TGridColumnItem::GetDates(int idx) const {
    // untouched after: only the date read is handed back
    return grid() ? grid()->GetDates(Index(), idx) : 0;
}
void TGridColumnItem::SetDates(int idx, double Value) {
    if (grid()) grid()->SetDates(Index(), idx, Value);
}
double TGridColumnItem::GetTimes(int idx) const {
    // untouched after: only the time read is handed back
    return grid() ? grid()->GetTimes(Index(), idx) : 0;
}
void TGridColumnItem::SetTimes(int idx, double Value) {
    if (grid()) grid()->SetTimes(Index(), idx, Value);
}

// ---------------------------------------------------------------- TGridColumnCollection

TGridColumnCollection::TGridColumnCollection(TExColumnGrid* AOwner) : FOwner(AOwner) {}

TGridColumnItem& TGridColumnCollection::Add() {
    auto& item = static_cast<TGridColumnItem&>(*insertAt(Count(), std::make_unique<TGridColumnItem>(this)));
    if (Count() > 1) {
        const plat::TWatch owner(FOwner);
        item.AssignVisuals(Items(Count() - 2));
        if (!owner.alive()) return item;  // handed back untouched, as below
    }
    // untouched after: the item is handed back as it is; the library's callers run Add inside a watch
    Update(&item);
    return item;
}

TGridColumnItem& TGridColumnCollection::Insert(int Index) {
    auto& item = static_cast<TGridColumnItem&>(*insertAt(Index, std::make_unique<TGridColumnItem>(this)));
    // untouched after: the item is handed back as it is; the library's callers run Insert inside a watch
    Update(&item);
    return item;
}

void TGridColumnCollection::Delete(int Index) {
    TCollectionBase::Delete(Index);
    Update(nullptr);
}

void TGridColumnCollection::Assign(const TGridColumnCollection& Source) {
    if (&Source == this) return;
    // The items' steps may reach the grid's handlers, which may free the grid and this collection
    // with it: the bracket then closes with them.
    const plat::TWatch owner(FOwner);
    BeginUpdate();
    try {
        Clear();
        for (int i = 0; i < Source.Count(); ++i) {
            TGridColumnItem& added = Add();
            if (!owner.alive()) return;
            added.Assign(Source.Items(i));
            if (!owner.alive()) return;
        }
    } catch (...) {
        if (owner.alive()) EndUpdate();
        throw;
    }
    if (owner.alive()) EndUpdate();
}

void TGridColumnCollection::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) Update(nullptr);
}

void TGridColumnCollection::Update(TGridColumnItem*) {
    if (FUpdateCount > 0 || FNoRecursiveUpdate || !FOwner || FOwner->IsDestroying()) return;
    TExColumnGrid& g = *FOwner;
    const int visible = Count() - g.NumHiddenColumns();
    // The new count's handlers may free the grid.
    if (visible != g.ColCount() && g.FixedCols() < visible && !plat::runOut(&g, [&] { g.SetColCount(visible); }))
        return;
    // The headers read the cells through the display handlers, which may free the grid.
    const plat::TWatch alive(&g);
    g.itemsToHeaders();
    if (!alive.alive()) return;
    g.RepaintGrid();
}

void TGridColumnCollection::SetOrganization() {
    if (FOwner) {
        // The grid's handlers reached on the way may free it, and this collection with it.
        const plat::TWatch owner(FOwner);
        NoRecursive guard(*this, FOwner);
        FOwner->syncColumns();
        if (!owner.alive()) return;
    }
    for (int i = 0; i < Count(); ++i) Items(i).DefIdx = i;
}

void TGridColumnCollection::ResetOrganization() {
    if (!FOwner) return;
    // Only a permutation of the positions can be sorted into place; anything else would move
    // columns for ever.
    std::vector<bool> seen(size_t(Count()), false);
    for (int i = 0; i < Count(); ++i) {
        const int d = Items(i).DefIdx;
        if (d < 0 || d >= Count() || seen[size_t(d)]) return;
        seen[size_t(d)] = true;
    }
    if (FOwner->NumHiddenColumns() > 0) {
        // Moves go by shown positions while the items sit at real ones, which differ once columns
        // are hidden: the shown columns are put in their designed order among themselves, hidden
        // ones staying where they are. Each position is settled once, so the moves end.
        TExColumnGrid& g = *FOwner;
        for (int p = 0; p < g.ColCount(); ++p) {
            int best = -1, bestIdx = INT_MAX;
            for (int q = p; q < g.ColCount(); ++q) {
                const int real = g.RealColIndex(q);
                if (real >= 0 && real < Count() && Items(real).DefIdx < bestIdx) {
                    bestIdx = Items(real).DefIdx;
                    best = q;
                }
            }
            if (best > p) {
                // The move's handlers may free the grid, and this collection with it.
                const plat::TWatch alive(&g);
                const bool moved = g.MoveColumn(best, p);
                if (!alive.alive()) return;
                if (!moved) return;
            }
        }
        return;
    }
    for (bool moved = true; moved;) {
        moved = false;
        for (int i = 0; i < Count() && i < FOwner->ColCount(); ++i) {
            const int d = Items(i).DefIdx;
            if (d < i) {
                const plat::TWatch alive(FOwner);
                const bool done = FOwner->MoveColumn(i, d);
                if (!alive.alive()) return;
                if (!done) return;
                moved = true;
            }
        }
    }
}

// ---------------------------------------------------------------- TExColumnGrid

TExColumnGrid::TExColumnGrid(QWidget* AOwner) : TExStringGrid(AOwner) {
    FColumnCollection = CreateColumns();
    syncColumnsQuiet();
    FColMoving = false;
    FCellGraphic = std::make_unique<TCellGraphic>();
    FCellGraphic->CellType = ctVirtCheckBox;
    FSaveCol = std::make_unique<TGridColumnItem>(nullptr);
}

TExColumnGrid::~TExColumnGrid() {
    FDestroying = true;
    Destroying();
    FColumnCollection.reset();
    FCellGraphic.reset();
    FSaveCol.reset();
}

std::unique_ptr<TGridColumnCollection> TExColumnGrid::CreateColumns() {
    return std::make_unique<TGridColumnCollection>(this);
}

TGridColumnItem* TExColumnGrid::item(int ACol) const {
    if (!FColumnCollection || ACol < 0 || ACol >= FColumnCollection->Count()) return nullptr;
    return &FColumnCollection->Items(ACol);
}

bool TExColumnGrid::inDataArea(int ACol, int ARow) const {
    return isNormal(ACol, ARow) && ACol < ColCount() + NumHiddenColumns() - FixedRightCols() &&
           ARow < RowCount() - FixedFooters();
}

bool TExColumnGrid::hiddenDataCell(int ACol, int ARealRow) const {
    return isNormal(ACol, ARealRow) && ACol < ColCount() + NumHiddenColumns() - FixedRightCols() &&
           IsHiddenRow(ARealRow);
}

void TExColumnGrid::syncColumns() {
    TGridColumnCollection& c = *FColumnCollection;
    const int want = ColCount() + NumHiddenColumns();
    // Each new or dropped item reports its change to the grid, whose handlers may free it.
    const plat::TWatch alive(this);
    while (c.Count() < want) {
        c.Add();
        if (!alive.alive()) return;
    }
    while (c.Count() > want) {
        c.Delete(c.Count() - 1);
        if (!alive.alive()) return;
    }
}

void TExColumnGrid::syncColumnsQuiet() {
    NoRecursive guard(*FColumnCollection, this);
    syncColumns();
}

void TExColumnGrid::itemsToHeaders() {
    if (FixedRows() <= 0) return;
    // The display handler each read asks may free the grid or remove columns and their items: an
    // item is taken by its place after each read, and the list is made once the reads are done.
    for (int i = 0; i < FColumnCollection->Count(); ++i) {
        if (!FColumnCollection->Items(i).FColumnHeader.isEmpty() || i >= TotalColCount() || RowCount() <= 0) continue;
        QString t;
        if (!ReadCellEx(i, 0, t)) return;  // a display handler freed the grid
        if (i >= FColumnCollection->Count()) break;
        TGridColumnItem& it = FColumnCollection->Items(i);
        if (!t.isEmpty() && it.FColumnHeader.isEmpty()) it.FColumnHeader = t;
    }
    FColumnHeaders.clear();
    for (int i = 0; i < FColumnCollection->Count(); ++i) FColumnHeaders.append(FColumnCollection->Items(i).FColumnHeader);
}

void TExColumnGrid::headersFromItems() {
    FColumnHeaders.clear();
    for (int i = 0; i < FColumnCollection->Count(); ++i) FColumnHeaders.append(FColumnCollection->Items(i).Header());
}

void TExColumnGrid::ColumnHeadersChanged() {
    if (!FColumnCollection) return;
    const QStringList& h = ColumnHeaders();
    for (int i = 0; i < FColumnCollection->Count() && i < h.size(); ++i) FColumnCollection->Items(i).FColumnHeader = h[i];
}

TGridColumnItem* TExColumnGrid::GetColumnByName(const QString& AValue) const {
    for (int i = 0; i < FColumnCollection->Count(); ++i)
        if (FColumnCollection->Items(i).Name == AValue) return &FColumnCollection->Items(i);
    return nullptr;
}

void TExColumnGrid::Loaded() {
    // The grid's steps reach handlers that may free it.
    if (!loadedGridStep()) return;
    // Quietly: an item appended while the grid still has more columns must not shrink the grid to
    // the items counted so far.
    // The items' steps and the headers' reads reach handlers that may free the grid.
    const plat::TWatch alive(this);
    syncColumnsQuiet();
    if (!alive.alive()) return;
    itemsToHeaders();
    if (!alive.alive()) return;
    RepaintGrid();
    FColumnCollection->SetOrganization();
}

void TExColumnGrid::SetColCount(int Value) {
    // The count's handlers may free the grid.
    if (!plat::runOut(this, [&] { TExStringGrid::SetColCount(Value); })) return;
    if (FColumnCollection) syncColumnsQuiet();
}

void TExColumnGrid::InsertCols(int ColIndex, int CCount) {
    const int before = TotalColCount();
    // The insertion's handlers may free the grid.
    if (!plat::runOut(this, [&] { TExStringGrid::InsertCols(ColIndex, CCount); })) return;
    const int added = TotalColCount() - before;
    // Each new item's report may reach the grid's handlers, which may free it.
    const plat::TWatch alive(this);
    NoRecursive guard(*FColumnCollection, this);
    const int at = std::clamp(ColIndex, 0, FColumnCollection->Count());
    for (int i = 0; i < added; ++i)
        if (!plat::runOut(alive, [&] { FColumnCollection->Insert(at); })) return;
}

void TExColumnGrid::RemoveCols(int ColIndex, int CCount) {
    const int before = TotalColCount();
    // The removal's handlers may free the grid.
    if (!plat::runOut(this, [&] { TExStringGrid::RemoveCols(ColIndex, CCount); })) return;
    const int removed = before - TotalColCount();
    // The items' reports and the headers' reads reach handlers that may free the grid.
    const plat::TWatch alive(this);
    {
        // The grid already has its new count: each deletion must not make it grow back.
        NoRecursive guard(*FColumnCollection, this);
        for (int i = 0; i < removed && ColIndex >= 0 && ColIndex < FColumnCollection->Count(); ++i) {
            FColumnCollection->Delete(ColIndex);
            if (!alive.alive()) return;
        }
        syncColumns();
        if (!alive.alive()) return;
    }
    itemsToHeaders();
    if (!alive.alive()) return;
    RepaintGrid();
}

void TExColumnGrid::Group(int ColIndex) {
    if (TGridColumnItem* it = item(ColIndex)) {
        const plat::TWatch alive(this);
        FSaveCol->Assign(*it);
        if (!alive.alive()) return;
    }
    TExStringGrid::Group(ColIndex);
}

void TExColumnGrid::UnGroup() {
    const int gc = GroupColumn();
    // The column's return reaches the insertion's handlers, which may free the grid.
    if (!plat::runOut(this, [this] { TExStringGrid::UnGroup(); })) return;
    if (gc != -1)
        if (TGridColumnItem* it = item(gc)) it->Assign(*FSaveCol);
}

// ---- moving and sizing

void TExColumnGrid::ColumnMoved(int FromIndex, int ToIndex) {
    // The move's handlers may free the grid.
    NoRecursive guard(*FColumnCollection, this);
    const plat::TWatch alive(this);
    const int top = TopRow();
    const int f = FMovedRealFrom >= 0 ? FMovedRealFrom : RealColIndex(FromIndex);
    const int t = FMovedRealTo >= 0 ? FMovedRealTo : RealColIndex(ToIndex);
    TExStringGrid::ColumnMoved(FromIndex, ToIndex);
    if (!alive.alive()) return;
    if (f >= 0 && t >= 0 && f < FColumnCollection->Count() && t < FColumnCollection->Count() && f != t) {
        FlagScope moving(FColMoving, true);
        BeginUpdate();
        // The item itself moves, so nothing it carries is lost on the way.
        FColumnCollection->Move(f, t);
        EndUpdate();
    }
    if (top >= FixedRows() && top < RowCount() && !goTopRow(top)) return;
    if (!plat::callOut(this, OnAfterColumnMoved, this, f, t)) return;
}

void TExColumnGrid::ColWidthsChanged() {
    // The sizing's handlers may free the grid.
    if (!plat::runOut(this, [&] { TExStringGrid::ColWidthsChanged(); })) return;
    if (FDestroying || IsDestroying() || !FColumnCollection) return;
    for (int c = 0; c < ColCount(); ++c)
        if (TGridColumnItem* it = item(RealColIndex(c))) it->FWidth = ColWidths(c);
}

void TExColumnGrid::UpdateColumnSize(int ACol, int& AWidth) {
    // The user sized a shown column: its item sits at the real column under it.
    if (const TGridColumnItem* it = item(RealColIndex(ACol))) {
        if (it->MinSize > 0 && AWidth < it->MinSize) AWidth = it->MinSize;
        if (it->MaxSize > 0 && AWidth > it->MaxSize) AWidth = it->MaxSize;
    }
    TExStringGrid::UpdateColumnSize(ACol, AWidth);
}

void TExColumnGrid::UpdateAutoColumnSize(int ACol, int& AWidth) {
    if (const TGridColumnItem* it = item(ACol)) {
        if (it->AutoMinSize > 0 && AWidth < it->AutoMinSize) AWidth = it->AutoMinSize;
        if (it->AutoMaxSize > 0 && AWidth > it->AutoMaxSize) AWidth = it->AutoMaxSize;
    }
    TExStringGrid::UpdateAutoColumnSize(ACol, AWidth);
}

void TExColumnGrid::MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
    // The press's handlers may free the grid: the press goes no further then.
    if (!plat::runOut(this, [&] { HandleMouseDown(Button, Shift, X, Y); })) return;
    int c = -1, r = -1;
    MouseToCell(X, Y, c, r);
    if (c < 0 || r < 0 || c >= ColCount() || r >= RowCount()) return;
    const TGridColumnItem* it = item(RealColIndex(c));
    if (!it || !it->ColumnPopup) return;
    const TColumnPopupType t = it->ColumnPopupType;
    const bool left = Button == plat::mbLeft, right = Button == plat::mbRight;
    const bool leftType = t == cpFixedCellsLClick || t == cpNormalCellsLClick || t == cpAllCellsLClick;
    if (!(left && leftType) && !(right && !leftType)) return;
    QPointer<QMenu> menu = it->ColumnPopup;
    if (!plat::callOut(this, OnColumnPopup, this, c, r, menu)) return;
    const bool fixedRow = r < FixedRows();
    const bool fixedType = t == cpFixedCellsLClick || t == cpFixedCellsRClick;
    const bool normalType = t == cpNormalCellsLClick || t == cpNormalCellsRClick;
    const bool allType = t == cpAllCellsLClick || t == cpAllCellsRClick;
    if (!menu || !((fixedRow && (fixedType || allType)) || (!fixedRow && (normalType || allType)))) return;
    const plat::TRect cell = CellRect(c, r);
    menu->popup(viewport()->mapToGlobal(QPoint(cell.Left, cell.Bottom)));
}

void TExColumnGrid::ChangeScale(int M, int D) {
    // The new sizes may scroll the grid, whose handler may free it.
    if (!plat::runOut(this, [&] { HandleChangeScale(M, D); })) return;
    if (M == D || IsDesignTime()) return;
    // Items are kept by real column: with columns hidden, the first ColCount items would miss the
    // last shown columns. Every item scales, so a hidden column comes back at the new scale.
    // Each font reports its change to the grid, whose handlers (the headers read again) may free
    // it or remove columns: the item is taken again by its place for its second font.
    const plat::TWatch alive(this);
    for (int i = 0; i < FColumnCollection->Count(); ++i) {
        plat::TFont& font = FColumnCollection->Items(i).Font();
        font.SetSize(mulDiv(font.Size(), M, D));
        if (!alive.alive()) return;
        if (i >= FColumnCollection->Count()) return;
        plat::TFont& header = FColumnCollection->Items(i).HeaderFont();
        header.SetSize(mulDiv(header.Size(), M, D));
        if (!alive.alive()) return;
    }
}

void TExColumnGrid::CellsLoaded() {
    // The footer's sums reach handlers that may free the grid.
    const plat::TWatch alive(this);
    TExStringGrid::CellsLoaded();
    if (!alive.alive()) return;
    syncColumnsQuiet();
}

// ---- version

int32_t TExColumnGrid::GetVersionNr() const { return 0x03010301; }

QString TExColumnGrid::GetVersionString() const {
    const auto v = uint32_t(GetVersionNr());
    return QStringLiteral("%1.%2.%3.%4 Aug, 2012").arg(v >> 24).arg((v >> 16) & 0xFF).arg((v >> 8) & 0xFF).arg(v & 0xFF);
}

// ---- queries answered from the items

void TExColumnGrid::GetCellColor(int ACol, int ARow, plat::TGridDrawState AState, plat::TBrush& ABrush,
                                 plat::TFont& AFont) {
    const TGridColumnItem* it = item(ACol);
    if (it && ACol >= FixedCols() && ACol < ColCount() + NumHiddenColumns() - FixedRightCols() &&
        ARow < RowCount() - FixedFooters()) {
        if (it->Fixed())
            ABrush.SetColor(FixedColor());
        else if (ARow >= FixedRows() && (!it->ShowBands() || !Bands().Active()))
            ABrush.SetColor(it->Color());
        // Made up in a scratch font and handed over once: the caller's font may report its change
        // to a handler, which may free the grid.
        plat::TQuietFont font(ARow < FixedRows() ? it->HeaderFont() : it->Font());
        if (CellHasProperties(ACol, ARow)) {
            const TCellProperties* p = GridObjects(ACol, ARow);
            if (p->BrushColor() != plat::clNone) ABrush.SetColor(p->BrushColor());
            if (p->FontColor() != plat::clNone) font.SetColor(p->FontColor());
        }
        const plat::TWatch alive(this);
        AFont.Assign(font);
        if (!alive.alive()) return;
    }
    TExStringGrid::GetCellColor(ACol, ARow, AState, ABrush, AFont);
}

void TExColumnGrid::GetCellPrintColor(int ACol, int ARow, plat::TGridDrawState AState, plat::TBrush& ABrush,
                                      plat::TFont& AFont) {
    if (const TGridColumnItem* it = item(ACol)) {
        const bool fixedPart = ACol < FixedCols() || ARow < FixedRows() ||
                               ACol >= ColCount() + NumHiddenColumns() - FixedRightCols() ||
                               ARow >= RowCount() - FixedFooters();
        // Made up in a scratch font and handed over once: the caller's font may report its change
        // to a handler, which may free the grid.
        plat::TQuietFont font;
        if (fixedPart) {
            font.Assign(PrintSettings().FixedFont());
        } else {
            if (it->Fixed()) {
                ABrush.SetColor(FixedColor());
            } else if (it->ShowBands() && Bands().Active() && Bands().Print()) {
                if (CellHasProperties(ACol, ARow) && GridObjects(ACol, ARow)->BrushColor() != plat::clNone)
                    ABrush.SetColor(GridObjects(ACol, ARow)->BrushColor());
            } else {
                ABrush.SetColor(it->PrintColor);
            }
            if (it->PrintFontCustom) {
                font.Assign(it->PrintFont());
                if (CellHasProperties(ACol, ARow)) {
                    const TCellProperties* p = GridObjects(ACol, ARow);
                    if (p->FontColor() != plat::clNone) font.SetColor(p->FontColor());
                    if (!p->FontStyle().empty()) font.SetStyle(p->FontStyle());
                    if (p->FontSize() != 0) font.SetSize(p->FontSize());
                    if (!p->FontName().isEmpty()) font.SetName(p->FontName());
                }
            } else {
                font.Assign(PrintSettings().Font());
            }
        }
        const plat::TWatch alive(this);
        AFont.Assign(font);
        if (!alive.alive()) return;
    }
    TExStringGrid::GetCellPrintColor(ACol, ARow, AState, ABrush, AFont);
}

void TExColumnGrid::GetCellBorder(int ACol, int ARow, plat::TPen& APen, TCellBorders& Borders) {
    if (const TGridColumnItem* it = item(ACol); it && isNormal(ACol, ARow)) {
        Borders = it->Borders();
        APen.Assign(it->BorderPen());
    }
    TExStringGrid::GetCellBorder(ACol, ARow, APen, Borders);
}

void TExColumnGrid::GetCellPrintBorder(int ACol, int ARow, plat::TPen& APen, TCellBorders& Borders) {
    if (const TGridColumnItem* it = item(ACol); it && isNormal(ACol, ARow) && it->PrintBorderCustom) {
        Borders = it->PrintBorders;
        APen.Assign(it->PrintBorderPen);
    }
    TExStringGrid::GetCellPrintBorder(ACol, ARow, APen, Borders);
}

void TExColumnGrid::GetCellAlign(int ACol, int ARow, TAlignment& HAlign, TVAlignment& VAlign) {
    if (const TGridColumnItem* it = item(ACol)) {
        HAlign = ARow < FixedRows() ? it->HeaderAlignment() : it->Alignment();
        if (CellHasProperties(ACol, ARow)) HAlign = GridObjects(ACol, ARow)->Alignment();
    }
    TExStringGrid::GetCellAlign(ACol, ARow, HAlign, VAlign);
}

bool TExColumnGrid::GetCellFormat(int ACol, TSortStyle& AStyle, QString& APrefix, QString& ASuffix) {
    if (const TGridColumnItem* it = item(ACol)) {
        AStyle = it->SortStyle;
        APrefix = it->SortPrefix;
        ASuffix = it->SortSuffix;
    }
    return TExStringGrid::GetCellFormat(ACol, AStyle, APrefix, ASuffix);
}

void TExColumnGrid::GetCellEditor(int ACol, int ARow, TEditorType& AEditor) {
    // Made before the item is read: making the spin editor may reach handlers that free the grid
    // or remove the column.
    TGridSpin* spin = nullptr;
    if (item(ACol) && isNormal(ACol, ARow)) {
        const plat::TWatch alive(this);
        spin = SpinEdit();
        if (!alive.alive()) return;
    }
    if (const TGridColumnItem* it = item(ACol)) {
        if (isNormal(ACol, ARow)) {
            AEditor = it->Editor();
            FComboList = it->ComboItems();
            if (spin) {
                spin->MinValue = it->SpinMin;
                spin->MaxValue = it->SpinMax;
                spin->Increment = it->SpinStep;
            }
            ControlLook().SetDropDownCount(it->DropDownCount);
            SetEditLink(it->EditLink);
        }
        if (!it->FloatFormat().isEmpty()) SetFloatFormat(it->FloatFormat());
    }
    TExStringGrid::GetCellEditor(ACol, ARow, AEditor);
}

void TExColumnGrid::IsFixedCell(int ACol, int ARow, bool& IsFixed) {
    // ACol is already a real column: no second mapping.
    if (const TGridColumnItem* it = item(ACol); it && isNormal(ACol, ARow)) IsFixed = it->Fixed();
    TExStringGrid::IsFixedCell(ACol, ARow, IsFixed);
}

void TExColumnGrid::IsPasswordCell(int ACol, int ARow, bool& IsPassword) {
    if (const TGridColumnItem* it = item(ACol)) IsPassword = it->Password();
    TExStringGrid::IsPasswordCell(ACol, ARow, IsPassword);
}

// The check texts' handlers may free the grid: false then.
bool TExColumnGrid::GetCheckTrue(int ACol, int ARow, QString& Value) {
    const plat::TWatch alive(this);
    TExStringGrid::GetCheckTrue(ACol, ARow, Value);
    if (!alive.alive()) return false;
    if (const TGridColumnItem* it = item(ACol); it && inDataArea(ACol, ARow)) Value = it->CheckTrue;
    return true;
}

bool TExColumnGrid::GetCheckFalse(int ACol, int ARow, QString& Value) {
    const plat::TWatch alive(this);
    TExStringGrid::GetCheckFalse(ACol, ARow, Value);
    if (!alive.alive()) return false;
    if (const TGridColumnItem* it = item(ACol); it && inDataArea(ACol, ARow)) Value = it->CheckFalse;
    return true;
}

bool TExColumnGrid::GetHiddenRowCheckText(int ACol, int ARealRow, bool State, QString& Value) {
    const plat::TWatch alive(this);
    TExStringGrid::GetHiddenRowCheckText(ACol, ARealRow, State, Value);
    if (!alive.alive()) return false;
    if (const TGridColumnItem* it = item(ACol); it && hiddenDataCell(ACol, ARealRow))
        Value = State ? it->CheckTrue : it->CheckFalse;
    return true;
}

TCellGraphic* TExColumnGrid::GetHiddenRowGraphic(int ACol, int ARealRow) {
    if (FDestroying || !FCellGraphic) return nullptr;
    const TGridColumnItem* it = item(ACol);
    if (!it || it->Editor() != edDataCheckBox || !hiddenDataCell(ACol, ARealRow)) return nullptr;
    FCellGraphic->CellType = ctVirtCheckBox;
    FCellGraphic->CellTransparent = ControlLook().ControlStyle() == csFlat;
    FCellGraphic->CellHAlign = haBeforeText;
    return FCellGraphic.get();
}

QString TExColumnGrid::GetFloatFormat(int ACol, int ARow) const {
    if (const TGridColumnItem* it = item(ACol); it && !it->FloatFormat().isEmpty()) return it->FloatFormat();
    return TExStringGrid::GetFloatFormat(ACol, ARow);
}

bool TExColumnGrid::GetCellDefaults(int ACol, int ARow, plat::TQuietFont& AFont, plat::TBrush& ABrush, TColor& ColorTo,
                                    TColor& MirrorColor, TColor& MirrorColorTo, TAlignment& HA, TVAlignment& VA,
                                    bool& WW, TCellGradientDirection& GD) {
    const TGridColumnItem* it = item(ACol);
    if (!it)
        return TExStringGrid::GetCellDefaults(ACol, ARow, AFont, ABrush, ColorTo, MirrorColor, MirrorColorTo, HA, VA,
                                              WW, GD);
    AFont.Assign(it->Font());
    ABrush.SetColor(it->Color());
    ColorTo = plat::clNone;
    HA = ARow < FixedRows() ? it->HeaderAlignment() : it->Alignment();
    VA = VAlignment();
    WW = WordWrap();
    GD = GradientVertical;
    // ACol is a real column, fixed or not by where it is shown (as the string grid asks).
    const int place = IsHiddenColumn(ACol) ? ACol : DisplColIndex(ACol);
    const bool bands = it->ShowBands() && Bands().Active();
    // The fixed question reaches the program's handler, which may free the grid.
    bool fixed = false;
    if (!plat::runOut(this, [&] {
            // untouched after: the answer is read once the road has said the grid stands
            fixed = IsFixed(place, ARow);
        }))
        return false;
    if (fixed || bands) ABrush.SetColor(plat::clNone);
    return true;
}

void TExColumnGrid::CanEditCell(int ACol, int ARow, bool& CanEdit) {
    CanEdit = false;
    if (const TGridColumnItem* it = item(ACol); it && isNormal(ACol, ARow)) CanEdit = !(it->ReadOnly || it->Fixed());
    if (CellHasProperties(ACol, ARow) && CanEdit) CanEdit = !GetReadOnly(ACol, ARow);
    const plat::TGridCoord bc = BaseCell(ACol, ARow);
    DoCanEditCell(bc.X, bc.Y, CanEdit);
}

bool TExColumnGrid::HasComboBox(int ACol, int ARow) {
    bool has = false;
    if (const TGridColumnItem* it = item(ACol); it && isNormal(ACol, ARow))
        has = it->Editor() == edComboEdit || it->Editor() == edComboList;
    if (!plat::callOut(this, OnHasComboBox, this, ACol, ARow, has)) return false;
    return has;
}

bool TExColumnGrid::GetColumnFilter(int Column, bool& HasValues) {
    if (!TExStringGrid::GetColumnFilter(Column, HasValues)) return false;
    HasValues = false;
    const TGridColumnItem* it = item(Column);
    if (!it || it->Filter().isEmpty()) return true;
    FFilterList.clear();
    for (const QString& e : it->Filter()) FFilterList.append(displayPart(e));
    HasValues = true;
    return true;
}

void TExColumnGrid::FilterSelect(int ItemIndex) {
    const int col = FilterCol();
    TGridColumnItem* it = item(col);
    if (it && ItemIndex >= 0 && ItemIndex < it->Filter().size()) {
        const QString e = it->Filter()[ItemIndex];
        const QString d = displayPart(e);
        if (FAutoFilterDisplay) {
            // The header cell's handlers may free the grid; the item is not used again below.
            const plat::TWatch alive(this);
            it->SetHeader(d);
            if (!alive.alive()) return;
        }
        // The filter's handlers may free the grid: the choice ends there.
        if (AutoFilterUpdate() && !switchFilter(false)) return;
        QString c = conditionPart(e);
        if (!plat::callOut(this, OnFilterSelect, this, col, ItemIndex, d, c)) return;
        // The handler may have removed the column and its item: read them again.
        if (TGridColumnItem* now = item(col); now && col < TotalColCount()) {
            TFilterData& f = Filter().GetColFilter(col);
            f.Condition = c;
            f.CaseSensitive = now->FilterCaseSensitive;
        }
        if (AutoFilterUpdate()) {
            if (!switchFilter(true)) return;
            if (!(RowCount() <= FixedRows() || (RowCount() == 1 && FixedRowAlways())) && !goRow(FixedRows())) return;
            if (!FilterDone()) return;
        }
    }
    SetFilterCol(-1);
}

QString TExColumnGrid::GetFormattedCell(int ACol, int ARow) {
    const TGridColumnItem* it = item(ACol);
    if (!it) return TExStringGrid::GetFormattedCell(ACol, ARow);
    QString f = it->FloatFormat();
    QString text;
    if (!ReadCellEx(ACol, ARow, text)) return {};
    const int kind = ClassifyNumberText(text);
    bool isFloat = kind == 0 || kind == 1;
    if (!plat::callOut(this, OnGetFloatFormat, this, ACol, ARow, isFloat, f)) return {};
    if (f.isEmpty() || !isFloat) return text;
    try {
        // untouched after: only the number read is formatted
        return plat::Format(f, {GetFloats(ACol, ARow)});
    } catch (const std::exception&) {
        return text;
    }
}

TCellType TExColumnGrid::GetCellType(int ACol, int ARow) {
    // The string grid's query already sees the shared box through GetCellGraphic.
    const TCellType t = TExStringGrid::GetCellType(ACol, ARow);
    if (t == ctVirtCheckBox && !FDestroying && GetCellGraphic(ACol, ARow) == FCellGraphic.get()) return ctDataCheckBox;
    return t;
}

TCellGraphic* TExColumnGrid::GetCellGraphic(int ACol, int ARow) {
    TCellGraphic* g = TExStringGrid::GetCellGraphic(ACol, ARow);
    if (g || FDestroying || !FCellGraphic) return g;
    if (const TGridColumnItem* it = item(ACol); it && it->Editor() == edDataCheckBox && inDataArea(ACol, ARow)) {
        FCellGraphic->CellType = ctVirtCheckBox;
        FCellGraphic->CellTransparent = ControlLook().ControlStyle() == csFlat;
        FCellGraphic->CellHAlign = haBeforeText;
        return FCellGraphic.get();
    }
    return nullptr;
}

QString TExColumnGrid::GetEditMask(int ACol, int ARow) {
    QString mask;
    const int real = RealColIndex(ACol);
    if (const TGridColumnItem* it = item(real); it && ACol >= FixedCols()) mask = it->EditMask;
    // untouched after: only the masks in hand are compared
    const QString grid = TExStringGrid::GetEditMask(ACol, ARow);
    return grid.isEmpty() ? mask : grid;
}

int TExColumnGrid::GetEditLength(int ACol, int ARow) {
    if (const TGridColumnItem* it = item(ACol); it && inDataArea(ACol, ARow)) return it->EditLength;
    return TExStringGrid::GetEditLength(ACol, ARow);
}

int TExColumnGrid::GetEditLimit() {
    if (const TGridColumnItem* it = item(RealColIndex(Col())); it && Col() >= FixedCols()) return it->EditLength;
    return TExStringGrid::GetEditLimit();
}

// ---- column positions

void TExColumnGrid::SaveColPositions() {
    if (ColumnSize().Location() == clIniFile)
        SaveColumnPositions(ColumnSize().Key(), ColumnSize().Section());
    else
        TExStringGrid::SaveColPositions();
}

void TExColumnGrid::LoadColPositions() {
    if (ColumnSize().Location() == clIniFile)
        LoadColumnPositions(ColumnSize().Key(), ColumnSize().Section());
    else
        TExStringGrid::LoadColPositions();
}

void TExColumnGrid::SaveColumnPositions(const QString& Key, const QString& Section) {
    plat::TIniFile ini(Key);
    for (int i = 0; i < FColumnCollection->Count(); ++i)
        ini.WriteInteger(Section, QStringLiteral("CP%1").arg(i), FColumnCollection->Items(i).DefIdx);
    ini.UpdateFile();
}

void TExColumnGrid::LoadColumnPositions(const QString& Key, const QString& Section) {
    const plat::TIniFile ini(Key);
    const int n = FColumnCollection->Count();
    std::vector<int> order(static_cast<size_t>(n));
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (int j = 0; j < n; ++j) {
        const int v = ini.ReadInteger(Section, QStringLiteral("CP%1").arg(j), -1);
        // A missing entry or anything but a permutation of the columns changes nothing.
        if (v < 0 || v >= n || seen[size_t(v)]) return;
        seen[size_t(v)] = true;
        order[size_t(j)] = v;
    }
    if (!ResetColumnOrder()) return;  // a move handler freed the grid
    for (int j = 0; j < n; ++j) FColumnCollection->Items(order[size_t(j)]).DefIdx = j;
    // The moves' handlers may free the grid or change its columns.
    const plat::TWatch alive(this);
    FColumnCollection->ResetOrganization();
    if (!alive.alive()) return;
    for (int i = 0; i < n && i < FColumnCollection->Count(); ++i) FColumnCollection->Items(i).DefIdx = order[size_t(i)];
}

// ---------------------------------------------------------------- columns in a stream

namespace {

constexpr quint32 kColumnsMagic = 0x58434743;  // "XCGC"
constexpr quint16 kColumnsVersion = 1;
// More items than any grid holds columns: a stream saying otherwise is not one of ours.
constexpr quint32 kMaxStreamItems = 100000;

bool readString(QDataStream& s, QString& v);

void writeFont(QDataStream& s, const plat::TFont& f) {
    s << f.Name() << qint32(f.Height()) << quint8(f.Style().bits()) << quint32(f.Color());
}
// Into a scratch font nobody listens to: reading reaches nothing.
bool readFont(QDataStream& s, plat::TQuietFont& f) {
    QString name;
    qint32 height = 0;
    quint8 style = 0;
    quint32 color = 0;
    if (!readString(s, name)) return false;
    s >> height >> style >> color;
    if (s.status() != QDataStream::Ok || height < -1000 || height > 1000 || style > 0x0F) return false;
    f.SetName(name);
    f.SetHeight(height);
    f.SetStyle(plat::TFontStyles::fromBits(style));
    f.SetColor(color);
    return true;
}
void writePen(QDataStream& s, const plat::TPen& p) { s << quint32(p.Color()) << qint32(p.Width()) << quint8(p.Style()); }
bool readPen(QDataStream& s, plat::TPen& p) {
    quint32 color = 0;
    qint32 width = 0;
    quint8 style = 0;
    s >> color >> width >> style;
    if (s.status() != QDataStream::Ok || width < 0 || width > 1000 || style > plat::psClear) return false;
    p.SetColor(color);
    p.SetWidth(width);
    p.SetStyle(plat::TPenStyle(style));
    return true;
}

// Strings and lists are read only as far as the stream holds bytes for them, so a length that
// lies allocates nothing.
bool readString(QDataStream& s, QString& v) {
    quint32 bytes = 0;
    s >> bytes;
    if (s.status() != QDataStream::Ok) return false;
    if (bytes == 0xFFFFFFFFu) {
        v = QString();
        return true;
    }
    if ((bytes & 1) || qint64(bytes) > s.device()->bytesAvailable()) return false;
    QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
    if (s.readRawData(raw.data(), int(bytes)) != int(bytes)) return false;
    v.resize(qsizetype(bytes / 2));
    for (qsizetype i = 0; i < v.size(); ++i)
        v[i] = QChar(char16_t((uchar(raw[2 * i]) << 8) | uchar(raw[2 * i + 1])));
    return true;
}
bool readList(QDataStream& s, QStringList& v) {
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok || qint64(n) * 4 > s.device()->bytesAvailable()) return false;
    v.clear();
    for (quint32 i = 0; i < n; ++i) {
        QString e;
        if (!readString(s, e)) return false;
        v.append(e);
    }
    return true;
}

// Reads the items' fields in their written order: values into numbers, flags and texts alike.
struct FieldReader {
    QDataStream& s;
    bool ok = true;
    template <class T>
    FieldReader& operator>>(T& v) {
        if (!ok) return *this;
        if constexpr (std::is_same_v<T, QString>)
            ok = readString(s, v);
        else if constexpr (std::is_same_v<T, QStringList>)
            ok = readList(s, v);
        else {
            s >> v;
            ok = s.status() == QDataStream::Ok;
        }
        return *this;
    }
};

}  // namespace

TExColumnGridIO::TExColumnGridIO(TExColumnGrid* AOwner) : FItems(AOwner) { FItems.SetNoRecursiveUpdate(true); }

void TExColumnGrid::SaveColumnsToStream(QIODevice& st) {
    // The copy's items report to the grid, whose handlers may free it.
    const plat::TWatch alive(this);
    TExColumnGridIO io(this);
    io.SetItems(*FColumnCollection);
    if (!alive.alive()) return;
    QDataStream s(&st);
    s.setVersion(QDataStream::Qt_6_0);
    s << kColumnsMagic << kColumnsVersion << quint32(io.Items().Count());
    for (int i = 0; i < io.Items().Count(); ++i) {
        const TGridColumnItem& it = io.Items().Items(i);
        s << qint32(it.Width()) << quint8(it.Alignment()) << it.Header() << quint8(it.SortStyle) << it.SortPrefix
          << it.SortSuffix << it.EditMask << qint32(it.EditLength);
        writeFont(s, it.Font());
        s << quint32(it.Color()) << quint8(it.Editor()) << it.Fixed() << it.ReadOnly << it.ComboItems()
          << qint32(it.DropDownCount) << qint32(it.SpinMin) << qint32(it.SpinMax) << qint32(it.SpinStep)
          << it.Password();
        writeFont(s, it.PrintFont());
        s << quint32(it.PrintColor) << quint8(it.Borders().bits());
        writePen(s, it.BorderPen());
        s << quint8(it.PrintBorders.bits());
        writePen(s, it.PrintBorderPen);
        s << qint32(it.Tag) << qint32(it.DefIdx) << it.Name << it.CheckFalse << it.CheckTrue << it.ShowBands()
          << it.Filter() << qint32(it.MaxSize) << qint32(it.MinSize) << qint32(it.AutoMinSize)
          << qint32(it.AutoMaxSize) << quint8(it.ColumnPopupType) << it.FilterCaseSensitive << it.FloatFormat()
          << quint8(it.HeaderAlignment());
        writeFont(s, it.HeaderFont());
        s << it.PrintBorderCustom << it.PrintFontCustom;
    }
}

bool TExColumnGrid::LoadColumnsFromStream(QIODevice& st) {
    QDataStream s(&st);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    quint16 version = 0;
    s >> magic >> version >> count;
    if (s.status() != QDataStream::Ok || magic != kColumnsMagic || version != kColumnsVersion ||
        count > kMaxStreamItems)
        return false;
    // Read whole into a component of its own first: a stream that breaks off changes nothing.
    const plat::TWatch alive(this);
    TExColumnGridIO io(this);
    for (quint32 i = 0; i < count; ++i) {
        TGridColumnItem& it = io.Items().Insert(io.Items().Count());
        if (!alive.alive()) return false;
        qint32 width, editLength, dropDown, spinMin, spinMax, spinStep, tag, defIdx, maxSize, minSize, autoMin,
            autoMax;
        quint8 align, sortStyle, editor, borders, printBorders, popupType, headerAlign;
        quint32 color, printColor;
        QString header, prefix, suffix, mask, name, checkFalse, checkTrue, floatFormat;
        QStringList combo, filter;
        bool fixed, readOnly, password, showBands, caseSensitive, borderCustom, fontCustom;
        plat::TQuietFont font, printFont, headerFont;
        plat::TPen pen, printPen;
        FieldReader r{s};
        r >> width >> align >> header >> sortStyle >> prefix >> suffix >> mask >> editLength;
        if (!r.ok || !readFont(s, font)) return false;
        r >> color >> editor >> fixed >> readOnly >> combo >> dropDown >> spinMin >> spinMax >> spinStep >> password;
        if (!r.ok || !readFont(s, printFont)) return false;
        r >> printColor >> borders;
        if (!r.ok || !readPen(s, pen)) return false;
        r >> printBorders;
        if (!r.ok || !readPen(s, printPen)) return false;
        r >> tag >> defIdx >> name >> checkFalse >> checkTrue >> showBands >> filter >> maxSize >> minSize >> autoMin >>
            autoMax >> popupType >> caseSensitive >> floatFormat >> headerAlign;
        if (!r.ok || !readFont(s, headerFont)) return false;
        r >> borderCustom >> fontCustom;
        if (!r.ok || s.status() != QDataStream::Ok || align > taCenter || headerAlign > taCenter ||
            sortStyle > ssAlphaNumericNoCase || editor > edMaskEditBtn || borders > 0x0F || printBorders > 0x0F ||
            popupType > cpAllCellsLClick || width < 0 || width > 32767)
            return false;
        it.FWidth = width;
        it.FAlignment = TAlignment(align);
        it.FColumnHeader = header;
        it.SortStyle = TSortStyle(sortStyle);
        it.SortPrefix = prefix;
        it.SortSuffix = suffix;
        it.EditMask = mask;
        it.EditLength = editLength;
        // The item's fonts tell their change to the grid, whose handlers may free it.
        it.SetFont(font);
        if (!alive.alive()) return false;
        it.FColor = color;
        it.FEditorType = TEditorType(editor);
        it.FFixed = fixed;
        it.ReadOnly = readOnly;
        it.FComboItems = combo;
        it.DropDownCount = dropDown;
        it.SpinMin = spinMin;
        it.SpinMax = spinMax;
        it.SpinStep = spinStep;
        it.FPassword = password;
        it.SetPrintFont(printFont);
        if (!alive.alive()) return false;
        it.PrintColor = printColor;
        it.FBorders = TCellBorders::fromBits(borders);
        it.FBorderPen.Assign(pen);
        it.PrintBorders = TCellBorders::fromBits(printBorders);
        it.PrintBorderPen.Assign(printPen);
        it.Tag = tag;
        it.DefIdx = defIdx;
        it.Name = name;
        it.CheckFalse = checkFalse;
        it.CheckTrue = checkTrue;
        it.FShowBands = showBands;
        it.FFilter = filter;
        it.MaxSize = maxSize;
        it.MinSize = minSize;
        it.AutoMinSize = autoMin;
        it.AutoMaxSize = autoMax;
        it.ColumnPopupType = TColumnPopupType(popupType);
        it.FilterCaseSensitive = caseSensitive;
        it.FFloatFormat = floatFormat;
        it.FHeaderAlignment = TAlignment(headerAlign);
        it.SetHeaderFont(headerFont);
        if (!alive.alive()) return false;
        it.PrintBorderCustom = borderCustom;
        it.PrintFontCustom = fontCustom;
    }
    {
        // The items' steps may reach the grid's handlers, which may free it.
        NoRecursive guard(*FColumnCollection, this);
        FColumnCollection->Assign(io.Items());
        if (!alive.alive()) return false;
        // One item per real column still: the stream's count does not change the grid's.
        syncColumns();
        if (!alive.alive()) return false;
    }
    RepaintGrid();
    return true;
}
