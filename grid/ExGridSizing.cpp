// Scaling by a ratio, sizing columns to their content, and the drop-down list the next editor shows.
#include "grid/ExGrid.h"
#include "controls/ExUtil.h"
#include "grid/ExGridScopes.h"

#include <QStyle>

#include <cmath>
#include <vector>

namespace {

int mulDiv(int Value, int M, int D) { return int(std::lround(double(Value) * M / D)); }

}  // namespace

QStringList TExStringGrid::GetComboItems(int ACol, int ARow) {
    TEditorType ed = DefaultEditor();
    // The editor-type handler may free the grid: no list to hand back then.
    if (!plat::runOut(this, [&] { GetCellEditor(ACol, ARow, ed); })) return {};
    return FComboList;
}

using gridscope::UpdateBlock;

void TExStringGrid::HandleChangeScale(int M, int D) {
    if (M == D || D == 0 || M <= 0 || D < 0) return;
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    // The writes below go by place: the scroll notice waits until every row and column, shown or
    // hidden, is scaled once, so that a scroll handler that moves, hides or removes some meets
    // them all scaled, as if it ran after the scaling.
    plat::TBracket held = holdScrollNotice();
    // A new default row height gives every row the default: each row is scaled from the height
    // it had before, once.
    std::vector<int> heights(static_cast<size_t>(RowCount()));
    for (int r = 0; r < RowCount(); ++r) heights[size_t(r)] = RowHeights(r);
    // Each new size may free the grid (the editors and cell controls it moves): the scaling stops there.
    if (!changeDefaultRowHeight(mulDiv(DefaultRowHeight(), M, D))) return;
    FFixedRowHeight = mulDiv(FFixedRowHeight, M, D);
    for (int c = 0; c < ColCount(); ++c)
        if (!setColWidths(c, mulDiv(ColWidths(c), M, D))) return;
    for (int r = 0; r < RowCount() && size_t(r) < heights.size(); ++r)
        if (!setRowHeights(r, mulDiv(heights[size_t(r)], M, D))) return;
    // Hidden columns and rows come back in step with the shown ones.
    for (int c = 0; c < kMaxHideCol; ++c)
        if (IsHiddenColumn(c) && !changeAllColWidths(c, mulDiv(FAllColWidths[size_t(c)], M, D))) return;
    for (int i = 0; i < FGridItems.Count(); ++i) {
        TGridItem& item = FGridItems.Items(i);
        item.Height = mulDiv(item.Height, M, D);
    }
    if (!held.End()) return;
    // A font's change notice may reach the program, which may free the grid.
    if (!plat::runOut(this, [&] { Font().SetSize(mulDiv(Font().Size(), M, D)); })) return;
    // The fixed and active-cell fonts follow only at run time.
    if (!IsDesignTime())
        for (plat::TFont* f : {&FFixedFont, &FActiveCellFont})
            if (!plat::runOut(this, [&] { f->SetSize(mulDiv(f->Size(), M, D)); })) return;
    (void)update.End();  // the last step
}

void TExStringGrid::AutoSizeColumns(bool DoFixedCols, int Padding) {
    // The cells' handlers may free the grid: the sizing then stops, the block with it.
    UpdateBlock block(*this);
    const plat::TWatch alive(this);
    plat::TBracket held = holdScrollNotice();  // the loops below write by index
    for (int c = DoFixedCols ? 0 : FixedCols(); c < ColCount(); ++c) {
        if (!autoSizeCol(c, 0)) return;
        // The auto-size hook has the last word (a column grid's item limits).
        int w = ColWidths(c) + Padding;
        UpdateAutoColumnSize(RealColIndex(c), w);
        if (!alive.alive()) return;
        // The new width may scroll the grid, whose handler may free it.
        if (c >= ColCount() || !setColWidths(c, ClampToLimits(w, FMinColWidth, FMaxColWidth))) return;
    }
}

void TExStringGrid::AutoSizeRows(bool DoFixedRows, int Padding) {
    // The cells' handlers may free the grid: the sizing then stops.
    const plat::TWatch alive(this);
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, -1); })) return;
    plat::TBracket held = holdScrollNotice();  // the loop below writes by place
    for (int r = DoFixedRows ? 0 : FixedRows(); r < RowCount(); ++r) {
        if (!plat::runOut(alive, [&] { ExportNotification(esExportNewRow, r); })) return;
        // Each new height may scroll the grid, whose handler may free it: the sizing stops there.
        if (FWordWrapEx) {
            if (!autoSizeRow(r, 0)) return;
            if (Padding != 0 && r < RowCount() &&
                !setRowHeights(r, ClampToLimits(RowHeights(r) + Padding, FMinRowHeight, FMaxRowHeight)))
                return;
        } else {
            const int lines = MaxLinesInRow(r);
            if (!alive.alive()) return;
            if (!rowHeightForLines(r, lines, Padding)) return;
        }
    }
    if (!held.End()) return;
    ApplyScrollBarAlways(false);
    (void)plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); });
}

void TExStringGrid::AutoSizeCells(bool DoFixedCells, int PaddingX, int PaddingY) {
    // The cells' handlers may free the grid: the sizing then stops, the block with it.
    UpdateBlock block(*this);
    const plat::TWatch alive(this);
    const int firstCol = DoFixedCells ? 0 : FixedCols();
    const int firstRow = DoFixedCells ? 0 : FixedRows();
    const bool anyMerge = MergeCount() > 0;
    plat::TBracket held = holdScrollNotice();  // the loops below write by index
    for (int c = firstCol; c < ColCount(); ++c) {
        const int rc = RealColIndex(c);
        int running = FSizeGrowOnly ? ColWidths(c) : 0;
        for (int r = firstRow; r < RowCount(); ++r) {
            const QSize t = GetCellTextSize(rc, r, false, false);
            if (!alive.alive()) return;
            // The graphic's size may ask the program too (a picture drawn by a handler).
            QPoint g;
            if (GetCellGraphic(rc, r) && !plat::runOut(alive, [&] {
                    g = GetCellGraphicSize(rc, r);  // untouched after: the road's watch answers
                }))
                return;
            const int w = t.width() + g.x() + PaddingX + FXYOffset.x();
            const int h = t.height() + g.y() + PaddingY + FXYOffset.y();
            // Each new size may scroll the grid, whose handler may free it: the sizing stops there.
            if (!(anyMerge && IsXMergedCell(rc, r)) && w > running) {
                running = w;
                if (!setColWidths(c, ClampToLimits(w, FMinColWidth, FMaxColWidth))) return;
            }
            if (!(anyMerge && IsYMergedCell(rc, r)) && h > RowHeights(r) &&
                !setRowHeights(r, ClampToLimits(h, FMinRowHeight, FMaxRowHeight)))
                return;
        }
    }
}

void TExStringGrid::AutoFitColumns(bool DoFixedCells) {
    if (ColCount() <= 0) return;
    const bool barsOn = ScrollBars() == plat::ssVertical || ScrollBars() == plat::ssBoth;
    const bool rowsOverflow = VisibleRowCount() + FixedRows() < RowCount();
    const int s = FScrollBarAlways == saVert || (barsOn && rowsOverflow)
                      ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)
                      : 0;
    const int b = BorderStyle() == plat::bsSingle ? (FFlat ? 2 : 4) : 0;
    int first = 0, last = ColCount() - 1;
    int W = width();
    if (!DoFixedCells) {
        first = FixedCols();
        last = ColCount() - FFixedRightCols - 1;
        for (int c = 0; c < ColCount(); ++c)
            if (c < first || c > last) W -= ColWidths(c);
    }
    if (last < first) return;
    const int n = last - first + 1;
    int L = Options().contains(plat::goVertLine) ? BaseGridLineWidth() * (ColCount() - FixedCols() - FFixedRightCols) : 0;
    if (DoFixedCells && Options().contains(plat::goFixedVertLine)) L += FixedCols() + FFixedRightCols;
    const int room = W - s - b;
    if (n < 2) {
        SetColWidths(first, W - s - 5);
        return;
    }
    // Each new width may scroll the grid, whose handler may free it: the fitting stops there.
    plat::TBracket held = holdScrollNotice();  // the loops below write by index
    int64_t S = 0;
    for (int c = first; c <= last; ++c) S += ColWidths(c);
    // Widths adding up to 0 give no proportion to keep: they stay as they are.
    if (S <= 0) return;
    if (S != room) {
        const double f = double(room - L) / double(S);
        int64_t T = 0;
        for (int c = first; c <= last; ++c) T += std::llround(f * ColWidths(c));
        for (int c = first; c <= last; ++c)
            if (!setColWidths(c, int(std::llround(double(ColWidths(c)) * double(T) / double(S))))) return;
    }
    int64_t sum = 0;
    for (int c = first; c <= last; ++c) sum += ColWidths(c);
    int R = int(room - sum);
    if (R > n) {
        for (int c = first; c <= last; ++c)
            if (!setColWidths(c, ColWidths(c) + R / n)) return;
        R %= n;
    }
    int widest = first;
    for (int c = first + 1; c <= last; ++c)
        if (ColWidths(c) > ColWidths(widest)) widest = c;
    if (R != 0) SetColWidths(widest, ColWidths(widest) + R);
}

void TExStringGrid::SizeToCols() {
    int64_t sum = 0;
    for (int c = 0; c < ColCount(); ++c) sum += ColWidths(c);
    resize(int(sum) + width() - ClientWidth(), height());
}

void TExStringGrid::SizeToRows() {
    int64_t sum = 0;
    for (int r = 0; r < RowCount(); ++r) sum += RowHeights(r);
    resize(width(), int(sum) + height() - ClientHeight());
}

void TExStringGrid::SizeToCells() {
    const plat::TScrollStyle bars = ScrollBars();
    SetScrollBars(plat::ssNone);
    int64_t w = 0, h = 0;
    for (int c = 0; c < ColCount(); ++c) w += ColWidths(c);
    for (int r = 0; r < RowCount(); ++r) h += RowHeights(r);
    // The new size may scroll the grid, whose handler may free it.
    const plat::TWatch alive(this);
    resize(int(w) + width() - ClientWidth(), int(h) + height() - ClientHeight());
    if (!alive.alive()) return;
    SetScrollBars(bars);
}

void TExStringGrid::SetAutoSize(bool Value) {
    const bool on = Value && !FAutoSize;
    FAutoSize = Value;
    // Loaded sizes the columns itself, with its own padding.
    if (on && !FLoading) AutoSizeColumns(false, 10);
}
