#include "controls/BaseGrid.h"
#include "platform/CallOut.h"

#include "controls/ExUtil.h"
#include "controls/ExUtilDraw.h"
#include "platform/CallOut.h"
#include "platform/Keys.h"

#include <algorithm>

#include <typeinfo>

using namespace plat;

namespace {
const QString kIndexError = QStringLiteral("Grid index out of range");

// The class is final, so comparing the exact type answers what a dynamic cast would, without the
// cast's walk of the class hierarchy, which every cell-property read pays.
TCellProperties* propsOf(TGridObject* o) {
    return o && typeid(*o) == typeid(TCellProperties) ? static_cast<TCellProperties*>(o) : nullptr;
}

TRect unionRect(const TRect& a, const TRect& b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}
bool emptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
}  // namespace

// ---------------------------------------------------------------- TCellProperties

TCellProperties::TCellProperties(TBaseGrid* AOwner, int ACol, int ARow)
    : FOwnerGrid(AOwner), FOwnerCol(ACol), FOwnerRow(ARow), FWordWrap(AOwner ? AOwner->WordWrap() : true) {
    if (AOwner) AOwner->FHasCellProps = true;
}

void TCellProperties::repaint() {
    if (!FOwnerGrid) return;
    TBaseGrid& g = *FOwnerGrid;
    // Rows and columns may have moved since the properties were made (a sort, a row or column
    // move): the cell that holds them now is repainted. Looked up along their last row and column
    // only, so a change costs no walk over the whole grid; found nowhere there, nothing shows them.
    if (g.GridObjects(FOwnerCol, FOwnerRow) != this) {
        bool found = false;
        for (int r = 0, n = g.RowCount(); r < n && !found; ++r)
            if (g.GridObjects(FOwnerCol, r) == this) {
                FOwnerRow = r;
                found = true;
            }
        for (int c = 0, n = g.TotalColCount(); c < n && !found; ++c)
            if (g.GridObjects(c, FOwnerRow) == this) {
                FOwnerCol = c;
                found = true;
            }
        if (!found) return;
    }
    // The column is a stored one; the grid repaints by shown columns.
    if (g.IsHiddenColumn(FOwnerCol)) return;
    g.RepaintCell(g.DisplColIndex(FOwnerCol), FOwnerRow);
}
void TCellProperties::SetBrushColor(TColor v) {
    FBrushColor = v;
    repaint();
}
void TCellProperties::SetBrushColorTo(TColor v) {
    FBrushColorTo = v;
    repaint();
}
void TCellProperties::SetVAlignment(TVAlignment v) {
    FVAlignment = v;
    repaint();
}
void TCellProperties::SetWordWrap(bool v) {
    FWordWrap = v;
    repaint();
}

TGridCoord TCellProperties::BaseCell(int c, int r) const {
    if (!FIsBaseCell && FCellSpanX != -1 && FCellSpanY != -1) return {c - FCellSpanX, r - FCellSpanY};
    return {c, r};
}

void TCellProperties::Assign(const TCellProperties& s) {
    FIsBaseCell = s.FIsBaseCell;
    FCellSpanX = s.FCellSpanX;
    FCellSpanY = s.FCellSpanY;
    FOwnerRow = s.FOwnerRow;
    FOwnerCol = s.FOwnerCol;
    FObject = s.FObject;
    FAlignment = s.FAlignment;
    FBorderColor = s.FBorderColor;
    FBorderWidth = s.FBorderWidth;
    FBrushColor = s.FBrushColor;
    FBrushStyle = s.FBrushStyle;
    FFontColor = s.FFontColor;
    FFontStyle = s.FFontStyle;
    FFontName = s.FFontName;
    FFontSize = s.FFontSize;
    FReadOnly = s.FReadOnly;
    FEditor = s.FEditor;
    FVAlignment = s.FVAlignment;
    FWordWrap = s.FWordWrap;
    FNodeLevel = s.FNodeLevel;
    FControl = s.FControl;
}

TCellProperties::~TCellProperties() {
    if (dynamic_cast<TOwnedCellGraphic*>(FGraphicObject)) delete FGraphicObject;
}

// ---------------------------------------------------------------- TBaseGrid: lifecycle

TBaseGrid::TBaseGrid(QWidget* parent) : TObjStringGrid(parent) {
    SetBaseGridLineWidth(1);
    SetBaseDefaultDrawing(false);
}

TBaseGrid::~TBaseGrid() {
    Destroying();
    if (FUndoRedo && FUndoRedo->FGrid == this) FUndoRedo->FGrid = nullptr;
    FreeAllCellProperties();
}

// ---------------------------------------------------------------- cell API

void TBaseGrid::checkRealCell(int c, int r) const {
    if (c < 0 || r < 0 || c >= TotalColCount() || r >= RowCount()) throw EInvalidGridOperation(kIndexError);
}

bool TBaseGrid::CellHasProperties(int c, int r) const {
    return c >= 0 && r >= 0 && c < TotalColCount() && r < RowCount() && TStringGrid::Objects(c, r) != nullptr;
}

TCellProperties* TBaseGrid::GridObjects(int c, int r) const {
    if (c < 0 || r < 0 || r >= RowCount()) return nullptr;
    return propsOf(TStringGrid::Objects(c, r));
}

void TBaseGrid::countBlock(const TGridObject* o, int delta) {
    const TCellProperties* p = propsOf(const_cast<TGridObject*>(o));
    if (p && p->FIsBaseCell && (p->FCellSpanX > 0 || p->FCellSpanY > 0)) FMergeCount += delta;
}

std::unique_ptr<TCellProperties> TBaseGrid::SetGridObject(int c, int r, std::unique_ptr<TCellProperties> Value) {
    checkRealCell(c, r);
    std::unique_ptr<TGridObject> old = TakeObjects(c, r);
    countBlock(old.get(), -1);
    countBlock(Value.get(), +1);
    if (Value) TStringGrid::SetObjects(c, r, std::move(Value));
    TCellProperties* p = propsOf(old.get());
    if (!p) return nullptr;  // something else in the slot is freed here
    old.release();
    return std::unique_ptr<TCellProperties>(p);
}

TCellProperties* TBaseGrid::GetCellProperties(int c, int r) {
    checkRealCell(c, r);
    if (TCellProperties* p = GridObjects(c, r)) return p;
    std::unique_ptr<TCellProperties> props = NewCellProperties(c, r);
    if (!props) return nullptr;  // a look handler freed the grid
    // A handler asked while the defaults were made may have given the cell properties already: what
    // it set there stays.
    checkRealCell(c, r);
    if (TCellProperties* p = GridObjects(c, r)) return p;
    TCellProperties* p = props.get();
    TStringGrid::SetObjects(c, r, std::move(props));
    return p;
}

std::unique_ptr<TCellProperties> TBaseGrid::NewCellProperties(int c, int r) {
    auto props = std::make_unique<TCellProperties>(this, c, r);
    TQuietFont font(Font());
    TBrush brush;
    brush.SetColor(Color());
    TColor colorTo = clNone, mirror = clNone, mirrorTo = clNone;
    ::TAlignment ha = ::taLeftJustify;
    TVAlignment va = vtaTop;
    bool ww = FWordWrap;
    TCellGradientDirection gd = GradientVertical;
    if (!GetCellDefaults(c, r, font, brush, colorTo, mirror, mirrorTo, ha, va, ww, gd)) return nullptr;
    TCellProperties* p = props.get();
    p->FCalcType = acNONE;
    p->FAlignment = ha;
    p->FVAlignment = va;
    p->FWordWrap = ww;
    p->FFontName = font.Name();
    p->FFontSize = font.Size();
    p->FFontStyle = font.Style();
    p->FFontColor = font.Color();
    p->FBrushColor = brush.Color();
    p->FBrushColorTo = colorTo;
    p->FGradientDirection = gd;
    return props;
}

void TBaseGrid::SetCellProperties(int c, int r, std::unique_ptr<TCellProperties> Value) {
    checkRealCell(c, r);
    if (Value && Value.get() == GridObjects(c, r)) {
        Value.release();  // already in the slot, which owns it
        return;
    }
    countBlock(TStringGrid::Objects(c, r), -1);
    countBlock(Value.get(), +1);
    TStringGrid::SetObjects(c, r, std::move(Value));
}

QString TBaseGrid::GetCellEx(int c, int r) const {
    QString result;
    (void)ReadCellEx(c, r, result);  // untouched after: the text is all that is handed back
    return result;
}

bool TBaseGrid::ReadCellEx(int c, int r, QString& result) const {
    TGridCoord b{c, r};
    result.clear();
    BlockRef k;
    if (FHasCellProps && mergeProps(c, r, k)) {
        b = {k.bc, k.br};
        // A block whose base row is hidden shows the base's text from the hidden row's record.
        result = k.hiddenBase ? HiddenRowCell(k.bc, k.baseReal) : TStringGrid::Cells(b.X, b.Y);
    } else {
        result = TStringGrid::Cells(c, r);
    }
    if (b.Y < FNormalRowCount) {
        if (!DoGetDisplText(b.X, b.Y, result)) return false;
        if (OnGetDisplWideText) {
            QString wide = DecodeWideText(result);
            if (!DoGetDisplWideText(b.X, b.Y, wide)) return false;
            result = EncodeWideText(wide);
        }
    }
    return true;
}

void TBaseGrid::SetCellEx(int c, int r, QString Value) {
    (void)WriteCellEx(c, r, std::move(Value));  // untouched after: the write is the whole step
}

bool TBaseGrid::WriteCellEx(int c, int r, QString Value) {
    if (FHasCellProps && CellHasProperties(c, r)) {
        BlockRef k;
        if (!mergeProps(c, r, k)) k = {c, r, r, false};
        // Through a block whose base row is hidden the text goes to the base in its record: the
        // block shows it now and keeps it when the row is shown again.
        if (k.hiddenBase) SetHiddenRowCell(k.bc, k.baseReal, Value);
        else TStringGrid::SetCells(k.bc, k.br, std::move(Value));
        // The change's handlers (a cell control's colour, its range) may free the grid.
        if (!plat::runOut(this, [&] { CellTextChanged(k.bc, k.br); })) return false;
        RepaintCell(DisplColIndex(c), r);  // the whole block
    } else {
        TStringGrid::SetCells(c, r, std::move(Value));
    }
    if (FHideLastRow && r == RowCount() - 1) return plat::runOut(this, [&] { HiddenLastRowChanged(); });
    return true;
}

uintptr_t TBaseGrid::GetObjectEx(int c, int r) const {
    const TCellProperties* p = CellHasProperties(c, r) ? GridObjects(c, r) : nullptr;
    return p ? p->FObject : 0;
}

void TBaseGrid::SetObjectEx(int c, int r, uintptr_t Value) {
    checkRealCell(c, r);
    if (TCellProperties* p = GetCellProperties(c, r)) p->FObject = Value;
}

QObject* TBaseGrid::GetGraphicObjectEx(int c, int r) const {
    const TCellProperties* p = CellHasProperties(c, r) ? GridObjects(c, r) : nullptr;
    return p ? p->FGraphicObject : nullptr;
}

void TBaseGrid::SetGraphicObjectEx(int c, int r, QObject* Value) {
    if (IsDestroying()) return;
    checkRealCell(c, r);
    if (TCellProperties* p = GetCellProperties(c, r)) p->FGraphicObject = Value;
}

// ---------------------------------------------------------------- merges

const TCellProperties* TBaseGrid::mergeProps(int c, int r, BlockRef& k) const {
    const TCellProperties* p = CellHasProperties(c, r) ? GridObjects(c, r) : nullptr;
    if (!p || p->FCellSpanX < 0 || p->FCellSpanY < 0) return nullptr;
    k.hiddenBase = false;
    if (p->FIsBaseCell) {
        k.bc = c;
        k.br = r;
        k.baseReal = p->FCellSpanY > 0 ? RealRowIndex(r) : r;
        return p;
    }
    k.bc = c - p->FCellSpanX;
    // A member's row offset counts real rows: rows hidden inside the block took their records away.
    if (p->FCellSpanY > 0) {
        k.baseReal = RealRowIndex(r) - p->FCellSpanY;
        if (k.baseReal < 0) return nullptr;
        // A base whose row is hidden is in that row's record: the block's first shown row (the
        // place the hidden row would take) stands in for it, with the base's text and look.
        k.br = DisplRowIndex(k.baseReal);
        k.hiddenBase = IsHiddenRow(k.baseReal);
    } else {
        k.br = r;
    }
    const TCellProperties* b = k.hiddenBase                     ? HiddenRowObject(k.bc, k.baseReal)
                               : CellHasProperties(k.bc, k.br) ? GridObjects(k.bc, k.br)
                                                               : nullptr;
    // A member is only followed to a base that still covers it.
    if (!b || !b->FIsBaseCell || b->FCellSpanX < p->FCellSpanX || b->FCellSpanY < p->FCellSpanY) return nullptr;
    // A member in the base's row of a block over several rows: the base's real row counts them.
    if (p->FCellSpanY == 0) k.baseReal = b->FCellSpanY > 0 ? RealRowIndex(r) : r;
    return b;
}

const TCellProperties* TBaseGrid::mergeProps(int c, int r, int& bc, int& br) const {
    BlockRef k;
    const TCellProperties* b = mergeProps(c, r, k);
    bc = k.bc;
    br = k.br;
    return b;
}

TGridCoord TBaseGrid::blockSpan(const BlockRef& k, const TCellProperties* b) const {
    return {std::min(b->FCellSpanX, TotalColCount() - 1 - k.bc),
            std::min(b->FCellSpanY, TotalRowCount() - 1 - (b->FCellSpanY > 0 ? k.baseReal : k.br))};
}

TCellProperties* TBaseGrid::HiddenRowObject(int, int) const { return nullptr; }
QString TBaseGrid::HiddenRowCell(int, int) const { return QString(); }
void TBaseGrid::SetHiddenRowCell(int, int, const QString&) {}

bool TBaseGrid::ShownBlock(int ACol, int ARow, TGridRect& Shown, TGridCoord& Base) const {
    if (!FHasCellProps || ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return false;
    BlockRef k;
    const TCellProperties* b = mergeProps(RealColIndex(ACol), ARow, k);
    if (!b) return false;
    const TGridCoord s = blockSpan(k, b);
    if (s.X <= 0 && s.Y <= 0) return false;
    // A hidden column's display index is the place it would take: the next shown column's.
    const int lastCol = k.bc + s.X;
    Shown.Left = DisplColIndex(k.bc);
    Shown.Right = DisplColIndex(lastCol) - (IsHiddenColumn(lastCol) ? 1 : 0);
    Shown.Top = k.br;
    Shown.Bottom = lastShownRow(k, s.Y);
    Shown.Right = std::min(Shown.Right, ColCount() - 1);
    Shown.Bottom = std::min(Shown.Bottom, RowCount() - 1);
    Base = {k.bc, k.br};
    return true;
}

TGridCoord TBaseGrid::ShownBaseCell(int ACol, int ARow) const {
    TGridRect s;
    TGridCoord b;
    return ShownBlock(ACol, ARow, s, b) ? TGridCoord{s.Left, s.Top} : TGridCoord{ACol, ARow};
}

TGridCoord TBaseGrid::ShownSpan(int ACol, int ARow) const {
    TGridRect s;
    TGridCoord b;
    return ShownBlock(ACol, ARow, s, b) ? TGridCoord{std::max(0, s.Right - ACol), std::max(0, s.Bottom - ARow)}
                                        : TGridCoord{0, 0};
}

bool TBaseGrid::ResolveBaseCell(int c, int r, int& BaseCol, int& BaseRow) const {
    int bc, br;
    if (!mergeProps(c, r, bc, br) || (bc == c && br == r)) {
        BaseCol = c;
        BaseRow = r;
        return true;
    }
    BaseCol = bc;
    BaseRow = br;
    return false;
}

bool TBaseGrid::IsBaseCell(int c, int r) const {
    int bc, br;
    return ResolveBaseCell(c, r, bc, br);
}

bool TBaseGrid::IsMergedCell(int c, int r) const {
    BlockRef k;
    const TCellProperties* b = mergeProps(c, r, k);
    if (!b) return false;
    const TGridCoord s = blockSpan(k, b);
    return s.X > 0 || s.Y > 0;
}

bool TBaseGrid::IsMergedNonBaseCell(int c, int r) const { return IsMergedCell(c, r) && !IsBaseCell(c, r); }

bool TBaseGrid::IsXMergedCell(int c, int r) const {
    BlockRef k;
    const TCellProperties* b = mergeProps(c, r, k);
    return b && blockSpan(k, b).X > 0;
}

bool TBaseGrid::IsYMergedCell(int c, int r) const {
    BlockRef k;
    const TCellProperties* b = mergeProps(c, r, k);
    return b && blockSpan(k, b).Y > 0;
}

TGridCoord TBaseGrid::BaseCell(int c, int r) const {
    TGridCoord b;
    ResolveBaseCell(c, r, b.X, b.Y);
    return b;
}

bool TBaseGrid::StandsInForHiddenBase(int c, int r) const {
    BlockRef k;
    return FHasCellProps && mergeProps(c, r, k) && k.hiddenBase && k.bc == c && k.br == r;
}

const TCellProperties* TBaseGrid::ShownProps(int c, int r) const {
    if (!CellHasProperties(c, r)) return nullptr;
    BlockRef k;
    const TCellProperties* b = mergeProps(c, r, k);
    return b && k.hiddenBase && k.bc == c && k.br == r ? b : GridObjects(c, r);
}

QString TBaseGrid::BaseGridCells(int c, int r) const {
    BlockRef k;
    if (FHasCellProps && mergeProps(c, r, k)) {
        if (k.hiddenBase) return HiddenRowCell(k.bc, k.baseReal);
        return GridCells(k.bc, k.br);
    }
    return GridCells(c, r);
}

int TBaseGrid::lastShownRow(const BlockRef& k, int Span) const {
    if (Span <= 0) return k.br;
    const int last = k.baseReal + Span;
    return DisplRowIndex(last) - (IsHiddenRow(last) ? 1 : 0);
}

TGridRect TBaseGrid::FullCell(int c, int r) const {
    BlockRef k;
    if (const TCellProperties* b = mergeProps(c, r, k)) {
        const TGridCoord s = blockSpan(k, b);
        return {k.bc, k.br, k.bc + s.X, lastShownRow(k, s.Y)};
    }
    return {c, r, c, r};
}

TGridCoord TBaseGrid::CellSpan(int c, int r) const {
    BlockRef k;
    if (const TCellProperties* b = mergeProps(c, r, k)) return blockSpan(k, b);
    return {0, 0};
}

TGridCoord TBaseGrid::CellExt(int c, int r) const {
    BlockRef k;
    if (const TCellProperties* b = mergeProps(c, r, k)) {
        const TGridCoord s = blockSpan(k, b);
        return {k.bc + s.X - c, lastShownRow(k, s.Y) - r};
    }
    return {0, 0};
}

// The row-span queries walk every real column: a block may stand in a column past the shown count.
int TBaseGrid::MinRowSpan(int ARow) const {
    int result = RowCount();
    for (int c = 0; c < TotalColCount(); ++c) {
        int s = CellSpan(c, ARow).Y;
        if (s > 0 && s < result) result = s;
    }
    return result;
}

int TBaseGrid::MaxRowSpan(int ARow) const {
    int result = 0;
    for (int c = 0; c < TotalColCount(); ++c) result = std::max(result, CellSpan(c, ARow).Y);
    return result;
}

bool TBaseGrid::RowSpanIdentical(int ARow1, int ARow2) const {
    bool found = false;
    for (int c = 0; c < TotalColCount(); ++c) {
        if (CellSpan(c, ARow1).Y > 0 && CellSpan(c, ARow2).Y > 0) {
            found = true;
            if (BaseCell(c, ARow1).Y != BaseCell(c, ARow2).Y) return false;
        }
    }
    return found;
}

bool TBaseGrid::ColSpanIdentical(int ACol1, int ACol2) const {
    // Rows without objects have span 0 in both columns, so only rows holding objects can decide.
    bool found = false, differs = false;
    Store().ForEachRowWithObjects([&](int r) {
        if (differs || r >= RowCount()) return;
        int s1 = CellSpan(ACol1, r).X, s2 = CellSpan(ACol2, r).X;
        if (s1 > 0 && s2 > 0) {
            found = true;
            if (BaseCell(ACol1, r).X != BaseCell(ACol2, r).X) differs = true;
        } else if (s1 != s2) {
            differs = true;
        }
    });
    return found && !differs;
}

void TBaseGrid::splitBlock(const BlockRef& k, int sx, int sy) {
    // Only the cells the grid has: spans from a file may name far more.
    // Rows count real rows: a hidden row's record keeps its cells, which read as plain cells
    // once their base is gone. A base in a hidden row's record is split there.
    const int bc = k.bc, br = k.br, baseReal = sy > 0 ? k.baseReal : br;
    if (sy > 0 && k.hiddenBase) {
        if (TCellProperties* h = HiddenRowObject(bc, baseReal)) {
            h->FIsBaseCell = true;
            h->FCellSpanX = -1;
            h->FCellSpanY = -1;
        }
    }
    const int lastCol = int(std::min<int64_t>(int64_t(bc) + sx, TotalColCount() - 1));
    const int lastRow = int(std::min<int64_t>(int64_t(baseReal) + sy, TotalRowCount() - 1));
    for (int rr = baseReal; rr <= lastRow; ++rr) {
        if ((rr != baseReal || k.hiddenBase) && IsHiddenRow(rr)) continue;
        const int j = rr == baseReal ? br : DisplRowIndex(rr);
        for (int i = bc; i <= lastCol; ++i) {
            TCellProperties* p = CellHasProperties(i, j) ? GridObjects(i, j) : nullptr;
            if (!p) continue;
            // Only cells that still belong to this block; a cell of another block stays.
            if (i != bc || rr != baseReal) {
                if (p->FIsBaseCell || p->FCellSpanX != i - bc || p->FCellSpanY != rr - baseReal) continue;
            }
            p->FIsBaseCell = true;
            p->FCellSpanX = -1;
            p->FCellSpanY = -1;
        }
    }
    if (sx > 0 || sy > 0) --FMergeCount;
}

void TBaseGrid::MergeCells(int c, int r, int spanx, int spany) {
    checkRealCell(c, r);
    if (spanx < 1 || spany < 1) return;
    if (int64_t(c) + spanx - 1 >= TotalColCount() || int64_t(r) + spany - 1 >= RowCount())
        throw EInvalidGridOperation(kIndexError);
    // Blocks the new one overlaps are dissolved first, so every cell belongs to one block at most.
    for (int i = c; i < c + spanx; ++i)
        for (int j = r; j < r + spany; ++j) {
            BlockRef k;
            if (const TCellProperties* b = mergeProps(i, j, k))
                splitBlock(k, b->FCellSpanX, b->FCellSpanY);
            else if (TCellProperties* p = CellHasProperties(i, j) ? GridObjects(i, j) : nullptr) {
                p->FIsBaseCell = true;  // an orphaned member becomes a plain cell
                p->FCellSpanX = p->FCellSpanY = -1;
            }
        }
    // Spans and offsets count real rows, so that rows hidden later leave the block whole.
    const int baseReal = RealRowIndex(r);
    for (int i = c; i < c + spanx; ++i)
        for (int j = r; j < r + spany; ++j) {
            TCellProperties* p = GetCellProperties(i, j);
            if (!p) return;  // a look handler asked for a member's defaults freed the grid
            if (i == c && j == r) {
                p->FIsBaseCell = true;
                p->FCellSpanX = spanx - 1;
                p->FCellSpanY = RealRowIndex(r + spany - 1) - baseReal;
            } else {
                p->FIsBaseCell = false;
                p->FCellSpanX = i - c;
                p->FCellSpanY = RealRowIndex(j) - baseReal;
            }
        }
    if (spanx > 1 || spany > 1) ++FMergeCount;
    if (IsHiddenColumn(c) && isVisible()) InvalidateGrid();
    else RepaintCell(DisplColIndex(c), r);  // the block's rectangle
}

void TBaseGrid::SplitCells(int c, int r) {
    checkRealCell(c, r);
    BlockRef k;
    if (const TCellProperties* b = mergeProps(c, r, k)) {
        // A base in a hidden column has no shown cell to name its rectangle by.
        const bool hiddenBase = IsHiddenColumn(k.bc);
        TRect before = hiddenBase ? TRect{} : CellRect(DisplColIndex(k.bc), k.br);
        splitBlock(k, b->FCellSpanX, b->FCellSpanY);
        if (isVisible() && hiddenBase) InvalidateGrid();
        else if (isVisible() && !emptyRect(before)) InvalidateRect(before);
        return;
    }
    if (TCellProperties* p = CellHasProperties(c, r) ? GridObjects(c, r) : nullptr) {
        p->FIsBaseCell = true;
        p->FCellSpanX = p->FCellSpanY = -1;
    }
}

// ---------------------------------------------------------------- geometry

TRect TBaseGrid::ComputeCellRect(int c, int r) const {
    if (c < 0 || r < 0 || c >= ColCount() || r >= RowCount()) return {};
    const TGridAxis& cols = ColAxis();
    const TGridAxis& rows = RowAxis();
    int64_t x = cols.Start(c), y = rows.Start(r);
    if (c >= FixedCols()) x += cols.Start(FixedCols()) - cols.Start(LeftCol());
    if (r >= FixedRows()) y += rows.Start(FixedRows()) - rows.Start(TopRow());
    // Far from the visible cells the offsets outgrow 32 bits (a million tall rows): held at half a
    // billion pixels away, a cell stays on its side of the screen instead of wrapping onto it, and a
    // merged block from one end to the other still has a width and height an int holds, with room
    // for the insets its painters add.
    auto pixels = [](int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 29), int64_t(1) << 29)); };
    TRect rc{pixels(x), pixels(y), pixels(x + cols.Size(c)), pixels(y + rows.Size(r))};
    if (UseRightToLeftAlignment()) {
        int w = ClientWidth();
        rc = {w - rc.Right, rc.Top, w - rc.Left, rc.Bottom};
    }
    return rc;
}

TRect TBaseGrid::CellRect(int c, int r) const {
    TGridRect s;
    TGridCoord base;
    if (ShownBlock(c, r, s, base)) {
        TRect a = ComputeCellRect(s.Left, s.Top);
        if (emptyRect(a)) a.Right += 1;
        TRect e = ComputeCellRect(s.Right, s.Bottom);
        if (emptyRect(e)) e.Left -= 1;
        return unionRect(a, e);
    }
    const int rc = RealColIndex(c);
    const TCellProperties* p = CellHasProperties(rc, r) ? GridObjects(rc, r) : nullptr;
    if (p && p->FControl) return ComputeCellRect(c, r);
    // Off screen the platform's rectangle is empty: nothing (an editor above all) lands at (0, 0).
    return TStringGrid::CellRect(c, r);
}

QSize TBaseGrid::CellSize(int c, int r) const {
    TGridRect s;
    TGridCoord base;
    if (ShownBlock(c, r, s, base)) {
        TRect u = unionRect(ComputeCellRect(s.Left, s.Top), ComputeCellRect(s.Right, s.Bottom));
        return {u.Right - u.Left, u.Bottom - u.Top};
    }
    TRect rc = ComputeCellRect(c, r);
    return {rc.Right - rc.Left, rc.Bottom - rc.Top};
}

void TBaseGrid::RepaintCell(int c, int r) {
    if (!isVisible()) return;
    TRect rc = CellRect(c, r);
    if (!emptyRect(rc)) InvalidateRect(rc);
}

// ---------------------------------------------------------------- freeing

QObject* TBaseGrid::GetPropsGraphic(const TCellProperties* Props) { return Props ? Props->FGraphicObject : nullptr; }

void TBaseGrid::FreeCellProperties(int c, int r) {
    if (c < 0 || r < 0 || r >= RowCount()) return;
    if (TStringGrid::Objects(c, r)) {
        countBlock(TStringGrid::Objects(c, r), -1);
        TStringGrid::SetObjects(c, r, nullptr);
    }
}

void TBaseGrid::FreeCellPropertiesRect(int Col1, int Row1, int Col2, int Row2) {
    if (!FHasCellProps) return;
    Row1 = std::max(Row1, 0);
    Row2 = std::min(Row2, RowCount() - 1);
    if (Row1 > Row2 || Col1 > Col2) return;
    // A few rows (a cut frees row by row) are walked themselves; the pass over every row holding
    // objects is kept for wide ranges, so freeing row by row costs what the rows hold, not the grid.
    std::vector<int> rows;
    const int64_t cells = (int64_t(Row2) - Row1 + 1) * (int64_t(Col2) - std::max(Col1, 0) + 1);
    if (cells <= RowCount()) {
        for (int r = Row1; r <= Row2; ++r) rows.push_back(r);
    } else {
        Store().ForEachRowWithObjects([&](int r) {
            if (r >= Row1 && r <= Row2) rows.push_back(r);
        });
    }
    for (int r : rows)
        for (int c = std::max(Col1, 0); c <= Col2; ++c) {
            std::unique_ptr<TGridObject> o = TakeObjects(c, r);
            countBlock(o.get(), -1);  // freed here, an owned cell graphic with it
        }
}

void TBaseGrid::FreeAllCellProperties() { FreeCellPropertiesRect(0, 0, ColCount() - 1, RowCount() - 1); }

void TBaseGrid::ClearCellData(int c, int r) {
    (void)EmptyCellData(c, r);  // untouched after: the clearing is the whole step
}

bool TBaseGrid::EmptyCellData(int c, int r) {
    // The cell standing in for a base whose row is hidden clears its own text: the base's stays in
    // the hidden record, and the cell stays in the block, which it shows.
    if (StandsInForHiddenBase(c, r)) {
        TStringGrid::SetCells(c, r, QString());
        return true;
    }
    // A member loses its properties first, so that its own text goes and not its base's.
    if (!IsBaseCell(c, r)) FreeCellProperties(c, r);
    // The change's handlers may free the grid, or move or take away the cell's row: the reference
    // is dropped where the row stands then, and not at all once it went.
    const plat::TGridStore::TRowPin pin = r >= 0 && r < RowCount() ? PinRow(r) : nullptr;
    if (!WriteCellEx(c, r, QString())) return false;
    const int row = pin ? PinnedRow(pin) : r;
    if (row >= 0 && c < TotalColCount()) FreeCellProperties(c, row);
    return true;
}

void TBaseGrid::ClearColumnData(int ACol) {
    // Each cell's change may free the grid, or take rows and the column away: the walk reads the
    // counts again after each.
    for (int r = 0; r < RowCount() && ACol < TotalColCount(); ++r)
        if (!EmptyCellData(ACol, r)) return;
}

void TBaseGrid::ClearRowData(int ARow) {
    for (int c = 0; c < ColCount() && ARow < RowCount(); ++c)
        if (!EmptyCellData(c, ARow)) return;
}

// ---------------------------------------------------------------- hooks

bool TBaseGrid::IsFixed(int, int) const { return false; }
int TBaseGrid::RowIndent(int) const { return 0; }
bool TBaseGrid::HasNodes() const { return false; }
void TBaseGrid::DrawCellContent(TCanvas& Canvas, int ACol, int ARow, const TRect& ARect, plat::TGridDrawState) {
    TRect r = ARect;
    Canvas.Brush().SetStyle(bsClear);
    // The display-text handlers may free the grid, and with it the canvas it paints on.
    QString text;
    if (!ReadCellEx(ACol, ARow, text)) return;
    Canvas.DrawText(text, r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
}
void TBaseGrid::HiddenLastRowChanged() {}
bool TBaseGrid::DoGetDisplText(int ACol, int ARow, QString& Value) const {
    return plat::callOut(this, OnGetDisplText, const_cast<TBaseGrid*>(this), ACol, ARow, Value);
}
bool TBaseGrid::DoGetDisplWideText(int ACol, int ARow, QString& Value) const {
    return plat::callOut(this, OnGetDisplWideText, const_cast<TBaseGrid*>(this), ACol, ARow, Value);
}
bool TBaseGrid::GetCellDefaults(int, int, TQuietFont& AFont, TBrush& ABrush, TColor& ColorTo, TColor& MirrorColor,
                                TColor& MirrorColorTo, ::TAlignment& HA, TVAlignment& VA, bool& WW,
                                TCellGradientDirection& GD) {
    AFont.Assign(Font());
    ABrush.SetColor(Color());
    ColorTo = MirrorColor = MirrorColorTo = clNone;
    HA = ::taLeftJustify;
    VA = vtaTop;
    WW = FWordWrap;
    GD = GradientVertical;
    return true;
}
void TBaseGrid::CellTextChanged(int, int) {}
bool TBaseGrid::HasCellBorderEvent() const { return false; }
bool TBaseGrid::UsesVCLStyles() const { return false; }
void TBaseGrid::GetVisualProperties(int, int, plat::TGridDrawState&, bool, bool, bool, TBrush&, TColor&, TColor&, TColor&,
                                    TFont&, ::TAlignment&, TVAlignment&, bool&, TCellGradientDirection&) {}
int TBaseGrid::DisplColIndex(int ACol) const { return ACol; }
int TBaseGrid::RealColIndex(int ACol) const { return ACol; }
bool TBaseGrid::IsHiddenColumn(int) const { return false; }
int TBaseGrid::TotalColCount() const { return ColCount(); }
int TBaseGrid::RealRowIndex(int ARow) const { return ARow; }
int TBaseGrid::DisplRowIndex(int ARow) const { return ARow; }
bool TBaseGrid::IsHiddenRow(int) const { return false; }
int TBaseGrid::TotalRowCount() const { return RowCount(); }

// ---------------------------------------------------------------- properties

void TBaseGrid::SetActiveRowShow(bool v) {
    if (v == FActiveRowShow) return;
    FActiveRowShow = v;
    InvalidateGrid();
}
void TBaseGrid::SetActiveRowColor(TColor v) {
    if (v == FActiveRowColor) return;
    FActiveRowColor = v;
    InvalidateGrid();
}
void TBaseGrid::SetActiveRowColorTo(TColor v) {
    if (v == FActiveRowColorTo) return;
    FActiveRowColorTo = v;
    InvalidateGrid();
}
void TBaseGrid::SetActiveRowMirrorColor(TColor v) {
    if (v == FActiveRowMirrorColor) return;
    FActiveRowMirrorColor = v;
    InvalidateGrid();
}
void TBaseGrid::SetActiveRowMirrorColorTo(TColor v) {
    if (v == FActiveRowMirrorColorTo) return;
    FActiveRowMirrorColorTo = v;
    InvalidateGrid();
}
void TBaseGrid::SetBaseDefaultDrawing(bool v) {
    FDefaultDrawing = v;
    SetDefaultDrawing(false);
}
void TBaseGrid::SetBaseGridLineWidth(int v) {
    FGridLineWidth = v;
    // The grid draws every line itself; the new lines may scroll it, whose handler may free it.
    if (!setGridLineWidth(0)) return;
    InvalidateGrid();
}
void TBaseGrid::SetGridLineColor(TColor v) {
    FGridLineColor = v;
    InvalidateGrid();
}
void TBaseGrid::SetGridFixedLineColor(TColor v) {
    FGridFixedLineColor = v;
    InvalidateGrid();
}
void TBaseGrid::SetSelectionStyle(TGridSelectionStyle v) {
    if (v == FSelectionStyle) return;
    FSelectionStyle = v;
    InvalidateGrid();
}
void TBaseGrid::SetUndoRedo(TExGridUndoRedo* v) {
    FUndoRedo = v;
    if (v) v->SetGrid(this);
}

// ---------------------------------------------------------------- navigation

// A block's first shown cell stands for it: the base cell unless the base's column is hidden.
bool TBaseGrid::SnapToBaseCell() {
    TGridRect s;
    TGridCoord b;
    if (!ShownBlock(Col(), Row(), s, b)) return true;
    // Each move asks the selection handler, which may free the grid.
    if (s.Left != Col() && !plat::runOut(this, [&] { SetCol(s.Left); })) return false;
    if (s.Top != Row() && !plat::runOut(this, [&] { SetRow(s.Top); })) return false;
    return true;
}

TGridCoord TBaseGrid::ArrowKeyOrigin(uint16_t Key) const {
    // An arrow leaves a block as one cell: it steps from the block's shown edge on its side, and
    // only the cell it lands on is asked.
    TGridRect s;
    TGridCoord b;
    TGridCoord from{Col(), Row()};
    if (!ShownBlock(Col(), Row(), s, b)) return from;
    switch (Key) {
        case VK_LEFT: from.X = std::min(from.X, s.Left); break;
        case VK_UP: from.Y = std::min(from.Y, s.Top); break;
        case VK_RIGHT: from.X = std::max(from.X, s.Right); break;
        case VK_DOWN: from.Y = std::max(from.Y, s.Bottom); break;
        default: break;
    }
    return from;
}

void TBaseGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
    const bool pageDown = Key == VK_NEXT;
    if (!plat::runOut(this, [&] { TStringGrid::KeyDown(Key, Shift); })) return;
    // A page move never lands on the hidden last row.
    if (pageDown && FHideLastRow && RowCount() > 1 && Row() == RowCount() - 1 &&
        !plat::runOut(this, [&] { SetRow(RowCount() - 2); }))
        return;
    (void)SnapToBaseCell();
}

bool TBaseGrid::DoMouseWheelDown(TShiftState Shift, QPoint MousePos) {
    // The notch moves the current cell, whose handlers may free the grid.
    bool result = false;
    if (!plat::runOut(this, [&] {
            // untouched after: the road's watch says whether the grid stands
            result = TStringGrid::DoMouseWheelDown(Shift, MousePos);
        }))
        return true;
    if (VisibleRowCount() < Row() - TopRow() && Row() < RowCount() - 1 && FHideLastRow &&
        !plat::runOut(this, [&] { SetTopRow(TopRow() + 1); }))
        return true;
    if (!SnapToBaseCell()) return true;
    return result;
}

bool TBaseGrid::DoMouseWheelUp(TShiftState Shift, QPoint MousePos) {
    bool result = false;
    if (!plat::runOut(this, [&] {
            // untouched after: the road's watch says whether the grid stands
            result = TStringGrid::DoMouseWheelUp(Shift, MousePos);
        }))
        return true;
    if (!SnapToBaseCell()) return true;
    return result;
}

void TBaseGrid::TopLeftChanged() {
    if (!plat::runOut(this, [&] { TStringGrid::TopLeftChanged(); })) return;
    if (FixedCols() != 0)
        for (int r = TopRow(); r <= std::min(TopRow() + VisibleRowCount(), RowCount() - 1); ++r)
            for (int c = 0; c < FixedCols(); ++c)
                if (IsMergedCell(RealColIndex(c), r)) RepaintCell(c, r);
    if (FixedRows() != 0)
        for (int c = LeftCol(); c <= std::min(LeftCol() + VisibleColCount(), ColCount() - 1); ++c)
            for (int r = 0; r < FixedRows(); ++r)
                if (IsMergedCell(RealColIndex(c), r)) RepaintCell(c, r);
}

bool TBaseGrid::SelectCell(int ACol, int ARow) {
    // OnSelectCell may free the grid: then the move is refused and nothing of it is read.
    const plat::TWatch alive(this);
    if (UseRightToLeftAlignment()) {
        bool result = TStringGrid::SelectCell(ACol, ARow);
        if (!alive.alive()) return false;
        InvalidateGrid();
        return result;
    }
    RepaintCell(Col(), Row());
    bool result = TStringGrid::SelectCell(ACol, ARow);
    if (!alive.alive()) return false;
    RepaintCell(ACol, ARow);
    return result;
}

// ---------------------------------------------------------------- painting

void TBaseGrid::Paint() {
    // The pass number grows after every pass, also one that ends in an error; a cell's handler
    // may free the grid, which then is not touched again.
    const auto end = plat::onExitAlive(this, [this] {
        FInPaintPass = false;
        ++FPaintID;
    });
    FInPaintPass = true;
    TStringGrid::Paint();
}

void TBaseGrid::DrawCell(int ACol, int ARow, const TRect& ARect, plat::TGridDrawState AState) {
    paintGridCell(Canvas(), ACol, ARow, ARect, AState, true);
}

void TBaseGrid::PaintCell(TCanvas& ACanvas, int ACol, int ARow, const TRect& ARect, plat::TGridDrawState AState) {
    paintGridCell(ACanvas, ACol, ARow, ARect, AState, true);
}

void TBaseGrid::PaintCellExt(TCanvas& ACanvas, int ACol, int ARow, const TRect& ARect, plat::TGridDrawState AState) {
    paintGridCell(ACanvas, ACol, ARow, ARect, AState, false);
}

namespace {
struct SelColors {
    TColor from, to, mirrorFrom, mirrorTo, innerTop, innerBottom, border, corner;
};
constexpr SelColors kVista{0xFDF8F1, 0xFCEFD5, clNone, clNone, 0xFDFBF6, 0xFDF5E7, 0xFDDE99, 0xFCEDCB};
constexpr SelColors kWin7{0xFCEBDC, 0xFCDBC1, clNone, clNone, 0xFDF4EB, 0xFDEADB, 0xCEA27D, 0xE0C5AE};
constexpr SelColors kOffice2007{0xD7FFFD, 0x58D4FC, 0x58D4FC, 0xB3F1FC, 0xF4FEFF, 0xCAF8FF, 0x8DD7D3, 0xC3D9DF};
constexpr SelColors kUnfocused{0xF8F8F8, 0xE5E5E5, clNone, clNone, 0xFBFAFA, 0xF0F0F0, 0xD9D9D9, 0xEFEFEF};
}  // namespace

void TBaseGrid::paintGridCell(TCanvas& Canvas, int ACol, int ARow, const TRect& ARect, plat::TGridDrawState AState,
                              bool ScreenMode) {
    TRect R = ARect;
    // 1. The hidden last row shows only the grid's colour.
    if (ARow == RowCount() - 1 && FHideLastRow) {
        Canvas.Brush().SetColor(Color());
        Canvas.Pen().SetColor(Color());
        Canvas.Rectangle(R);
        return;
    }
    // 2. A block paints once per pass, from its first shown cell: the base cell unless the base's
    // column is hidden. Its properties hold the pass number.
    TGridRect shown;
    TGridCoord base;
    const bool inBlock = ShownBlock(ACol, ARow, shown, base);
    if (inBlock && (ACol != shown.Left || ARow != shown.Top)) {
        TCellProperties* b = GridObjects(base.X, base.Y);
        if (b && b->FPaintID != FPaintID) {
            b->FPaintID = FPaintID;
            PaintCell(Canvas, shown.Left, shown.Top, R, AState);
        }
        return;
    }
    const int bc = inBlock ? base.X : RealColIndex(ACol);
    // 3.
    // Whether a cell is fixed, its colours and its alignment come from handlers that may free the
    // grid, and the canvas with it: the cell is not drawn further then.
    bool fixedCell = false;
    if (!plat::runOut(this, [&] {
            // untouched after: the road's watch says whether the grid stands
            fixedCell = IsFixed(ACol, ARow);
        }))
        return;
    // A handler may also take the cell's row or column away: no handler is asked about it then
    // (the pass that drew it ends at this cell and paints the grid afresh).
    const auto cellStands = [&] { return ACol < ColCount() && ARow < RowCount(); };
    if (!cellStands()) return;
    const bool fixed = AState.contains(plat::gdFixed) || fixedCell;
    if (ScreenMode && fixedCell) {
        AState.include(plat::gdFixed);
        AState.exclude(plat::gdSelected);
    }
    if (ScreenMode) {
        R = CellRect(ACol, ARow);
        if (emptyRect(R)) R = ARect;
        // A block painted from its base in this pass needs no second paint through a member.
        if (FInPaintPass && inBlock)
            if (TCellProperties* b = GridObjects(base.X, base.Y)) b->FPaintID = FPaintID;
    }
    // 4. A block scrolled under the fixed cells stays out of them.
    const int FW = ACol >= FixedCols() ? FixedColsWidth() : 0;
    const int FH = ARow >= FixedRows() ? FixedRowsHeight() : 0;
    const TClipState savedClip = Canvas.SaveClip();
    bool clipped = false;
    // Only the grid's own surface has fixed cells to protect; another canvas is drawn as given.
    // Right to left, the fixed columns stand at the right edge of the client area.
    const bool rtl = UseRightToLeftAlignment();
    const int right = std::max(width(), ClientWidth()), bottom = std::max(height(), ClientHeight());
    const bool underFixedCols = rtl ? R.Right > ClientWidth() - FW : R.Left < FW;
    if (ScreenMode && ((FixedCols() > 0 && ACol >= FixedCols() && underFixedCols) ||
                       (FixedRows() > 0 && ARow >= FixedRows() && R.Top < FH))) {
        Canvas.IntersectClipRect(rtl ? TRect{0, FH, ClientWidth() - FW, bottom} : TRect{FW, FH, right, bottom});
        clipped = true;
    }
    // 5.
    Canvas.Pen().SetWidth(1);
    Canvas.Font().Assign(Font());
    TColor colorTo = clNone, mirror = clNone, mirrorTo = clNone;
    ::TAlignment ha = ::taLeftJustify;
    TVAlignment va = vtaTop;
    bool ww = FWordWrap;
    TCellGradientDirection gd = GradientVertical;
    Canvas.Brush().SetColor(fixed ? FixedColor() : Color());
    Canvas.Brush().SetStyle(bsSolid);
    if (!plat::runOut(this, [&] {
            GetVisualProperties(ACol, ARow, AState, false, true, true, Canvas.Brush(), colorTo, mirror, mirrorTo,
                                Canvas.Font(), ha, va, ww, gd);
        }))
        return;
    if (!cellStands()) {
        if (clipped) Canvas.RestoreClip(savedClip);
        return;
    }
    Canvas.Pen().SetColor(Canvas.Brush().Color());
    const bool selected = AState.contains(plat::gdSelected);
    const bool isFixed = AState.contains(plat::gdFixed);
    // 6. Hover row.
    if (ARow == FHoverRowIdx && FHoverRow && !(selected && !FHoverRowCells.contains(hcSelected)) &&
        !(isFixed && !FHoverRowCells.contains(hcFixed))) {
        Canvas.Brush().SetColor(FHoverRowColor);
        colorTo = FHoverRowColorTo;
        mirror = mirrorTo = clNone;
        gd = GradientVertical;
    }
    // 7. Active row.
    if ((FActiveRowShow && ARow == Row() && ACol >= FixedCols() && !(ACol == Col() && FShowSel)) ||
        (!ScreenMode && selected)) {
        Canvas.Brush().SetColor(FActiveRowColor);
        colorTo = FActiveRowColorTo;
        mirror = FActiveRowMirrorColor;
        mirrorTo = FActiveRowMirrorColorTo;
    }
    Canvas.Pen().SetColor(Canvas.Brush().Color());
    // 8. Background.
    if (selected && FSelectionStyle != ssDefault && FShowSel) {
        TGridRect sel = Selection();
        int l = std::min(sel.Left, sel.Right), r = std::max(sel.Left, sel.Right);
        int pos = 0;
        if (l < r) pos = ACol == l ? 1 : ACol == r ? 2 : (ACol > l && ACol < r) ? 3 : 0;
        TRect S = R;
        if (!Options().contains(goHorzLine)) S.Bottom += 1;
        if (!Options().contains(goVertLine)) S.Right += 1;
        if (UseRightToLeftAlignment()) {
            S.Right += 1;
            S.Bottom += 1;
        }
        const SelColors& k = (Focused() || Options().contains(goDrawFocusSelected))
                                 ? (FSelectionStyle == ssVista ? kVista : FSelectionStyle == ssWin7 ? kWin7 : kOffice2007)
                                 : kUnfocused;
        DrawSelectionRect(Canvas, k.from, k.to, k.mirrorFrom, k.mirrorTo, k.innerTop, k.innerBottom, k.border,
                          k.corner, Color(), S, pos);
    } else if (!(UsesVCLStyles() && (isFixed || selected))) {
        if (mirrorTo == clNone)
            DrawGradientRect(Canvas, Canvas.Brush().Color(), colorTo, 64, R, gd == GradientHorizontal);
        else
            DrawMirrorGradient(Canvas, R, Canvas.Brush().Color(), colorTo, mirror, mirrorTo, true, clNone, false,
                               true);
    }
    // 9. Grid-line pen.
    int L = 1;
    bool drawLines = true;
    if (isFixed) {
        Canvas.Pen().SetColor(FGridFixedLineColor);
        Canvas.Pen().SetWidth(1);
    } else if (FGridLineWidth > 0) {
        Canvas.Pen().SetColor(FGridLineColor);
        Canvas.Pen().SetWidth(FGridLineWidth);
        L = (FGridLineWidth + 1) / 2;
    } else {
        drawLines = false;
    }
    // 10. Lines.
    const TGridOptions o = Options();
    if (drawLines) {
        if (((o.contains(goHorzLine) && !isFixed) || (o.contains(goFixedHorzLine) && isFixed)) &&
            !(HasNodes() && bc == 0)) {
            const int shift = rtl ? L - 1 : 1 - L;
            Canvas.MoveTo(R.Left + shift, R.Bottom - L);
            Canvas.LineTo(R.Right + shift, R.Bottom - L);
        }
        if ((o.contains(goVertLine) && !isFixed) || (o.contains(goFixedVertLine) && isFixed)) {
            // The rectangle is mirrored already: right to left the cell's own line is its left one.
            const int x = rtl ? R.Left + L - 1 : R.Right - L;
            Canvas.MoveTo(x, R.Bottom - L);
            Canvas.LineTo(x, R.Top - L);
        }
    }
    // 11. Content.
    TRect content = isFixed ? (rtl ? TRect{R.Left + 1, R.Top, R.Right, R.Bottom - 2}
                                   : TRect{R.Left, R.Top, R.Right - 1, R.Bottom - 2})
                            : TRect{R.Left + FGridLineWidth, R.Top + FGridLineWidth, R.Right - FGridLineWidth,
                                    R.Bottom - FGridLineWidth};
    // The content's handlers may free the grid, and the canvas with it.
    if (ScreenMode && !plat::runOut(this, [&] { DrawCellContent(Canvas, ACol, ARow, content, AState); })) return;
    // 12.
    if (clipped) Canvas.RestoreClip(savedClip);
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Pen().SetStyle(psSolid);
}

// ---------------------------------------------------------------- TExGridUndoRedo

TExGridUndoRedo::TExGridUndoRedo(QObject* AOwner) : QObject(AOwner) {}

TExGridUndoRedo::~TExGridUndoRedo() {
    if (FGrid && FGrid->FUndoRedo == this) FGrid->FUndoRedo = nullptr;
}

void TExGridUndoRedo::RegisterChange(int ACol, int ARow, const QString& OldValue, const QString& NewValue) {
    ++FHistory;
    if (FMaxLevel > 0 && FItems.Count() >= FMaxLevel) FItems.Delete(0);
    TUndoRedoItem& it = FItems.Add();
    it.Col = ACol;
    it.Row = ARow;
    if (FGrid && ARow >= 0 && ARow < FGrid->RowCount()) it.Record = FGrid->PinRow(ARow);
    it.Value = NewValue;
    it.OrigValue = OldValue;
    FLevel = FItems.Count();
}

void TExGridUndoRedo::StartSequence() {
    ++FHistory;
    FItems.Add().SequenceStart = true;
    FLevel = FItems.Count();
}

void TExGridUndoRedo::StopSequence() {
    ++FHistory;
    FItems.Add().SequenceStop = true;
    FLevel = FItems.Count();
}

void TExGridUndoRedo::Reset() {
    ++FHistory;
    FItems.Clear();
    FLevel = 0;
}

void TExGridUndoRedo::RemapColumns(const std::function<int(int)>& NewCol) {
    for (int i = 0; i < FItems.Count(); ++i) {
        TUndoRedoItem& it = FItems.Items(i);
        if (it.Col >= 0) it.Col = NewCol(it.Col);
    }
}

bool TExGridUndoRedo::locate(const plat::TGridStore::TRowPin& Pin, int Col, int Row, int& Shown,
                             int& HiddenReal) const {
    Shown = Row;
    HiddenReal = -1;
    if (Col < 0 || Col >= FGrid->TotalColCount()) return false;
    if (!Pin) return Row >= 0 && Row < FGrid->RowCount();
    Shown = FGrid->PinnedRow(Pin);
    if (Shown < 0 && !plat::TGridStore::PinGone(Pin)) HiddenReal = FGrid->HiddenPinnedRow(Pin);
    return Shown >= 0 || HiddenReal >= 0;
}

// The event is the program's code: it may clear or extend the history, move rows, take the grid
// away or free this component (a plain delete); so may the grid's handlers that writing the cell and
// moving to it run. What the item says is copied before it runs, and its cell looked up again after;
// false when the walk must stop, with the history as the event left it (the change the event was
// told of is still written while the grid stands). After false nothing of this component is touched
// again by the caller unless it watched it itself.
bool TExGridUndoRedo::applyItem(TUndoRedoItem& item, bool undo) {
    const plat::TGridStore::TRowPin pin = item.Record;
    int col = item.Col;
    const QString value = undo ? item.OrigValue : item.Value;
    const uint64_t history = FHistory;
    int row = -1, hidden = -1;
    if (!locate(pin, col, item.Row, row, hidden)) return true;
    if (row >= 0) item.Row = row;
    if (const TExGridUndoRedoEvent& event = undo ? OnUndo : OnRedo) {
        // The grid's display-text handlers, asked for the present text, may free the grid or this.
        QString present;
        if (row < 0)
            present = FGrid->HiddenRowCell(col, hidden);
        else if (!plat::runOut({this, FGrid.data()}, [&] {
                     present = FGrid->Cells(col, row);  // untouched after: the road's watch answers
                 }))
            return false;
        if (!plat::callOut({this, FGrid.data()}, event, this, FGrid.data(), col, row, present, value)) return false;
        if (!FGrid) return false;
        // The handler may have moved rows or columns: the cell is looked up again (the item, and
        // the column it followed, still stand while the history is the same).
        if (history == FHistory) col = item.Col;
        if (!locate(pin, col, row, row, hidden)) return history == FHistory;
    }
    TBaseGrid* grid = FGrid;
    const plat::TWatch both{this, grid};
    if (row < 0) {
        if (!plat::runOut(both, [&] { grid->SetHiddenRowCell(col, hidden, value); })) return false;
        return history == FHistory;
    }
    if (!plat::runOut(both, [&] { grid->WriteUndoValue(col, row, value); })) return false;
    // The cursor goes to the cell where it is shown; a hidden column leaves it where it is.
    if (!grid->IsHiddenColumn(col)) {
        const int c = grid->DisplColIndex(col);
        if (c >= 0 && c < grid->ColCount() && !plat::runOut(both, [&] { grid->SetCol(c); })) return false;
    }
    if (row < grid->RowCount() && !plat::runOut(both, [&] { grid->SetRow(row); })) return false;
    return history == FHistory;
}

void TExGridUndoRedo::Undo() {
    if (!FGrid || FLevel <= 0 || FItems.Count() < FLevel) return;
    if (FItems.Items(FLevel - 1).SequenceStop) {
        --FLevel;
        while (FLevel > 0 && !FItems.Items(FLevel - 1).SequenceStart) {
            if (!applyItem(FItems.Items(FLevel - 1), true)) return;
            --FLevel;
        }
        if (FLevel > 0) --FLevel;  // the start marker
        FGrid->InvalidateGrid();
        return;
    }
    if (!applyItem(FItems.Items(FLevel - 1), true)) return;
    const int row = FItems.Items(FLevel - 1).Row;
    if (row >= 0 && row < FGrid->RowCount()) FGrid->RepaintCell(FGrid->Col(), row);
    --FLevel;
}

void TExGridUndoRedo::Redo() {
    if (!FGrid || FLevel < 0 || FLevel >= FItems.Count()) return;
    const int i = FLevel;
    FLevel = i + 1;
    if (FItems.Items(i).SequenceStart) {
        ++FLevel;
        while (FLevel <= FItems.Count() && !FItems.Items(FLevel - 1).SequenceStop) {
            if (!applyItem(FItems.Items(FLevel - 1), false)) return;
            ++FLevel;
        }
        if (FLevel > FItems.Count()) FLevel = FItems.Count();
        FGrid->InvalidateGrid();
        return;
    }
    (void)applyItem(FItems.Items(i), false);
}
