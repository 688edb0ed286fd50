// What the grid does while the pointer moves over it and when it leaves: hot rows, fixed cells,
// buttons and anchors, the select mode and the cursor, sizing with its hint, the enhanced moving of
// columns and rows; the tooltip of a cell. Only the cell under the pointer is looked at, so a move
// costs the same at any row count.
#include "controls/ExGridPopups.h"
#include "platform/CallOut.h"
#include "controls/ExHTMLRender.h"
#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"
#include "grid/ExGrid.h"
#include "grid/ExGridGraphics.h"
#include "grid/ExGridLook.h"
#include "grid/ExGridParts.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

using plat::TGridCoord;
using plat::TGridState;

namespace {

constexpr int kFixedSizingSlack = 3;  // fixed-area sizing: nearer the border than this
constexpr int kResizerSize = 6;       // the selection-resize handle's square
constexpr int kDragStart = 3;         // a move's helpers show once the pointer left the press by more

}  // namespace

bool TExStringGrid::IsHoverFixedCell(int ACol, int ARow) const {
    const bool fixedCol = ACol >= 0 && ACol < FixedCols();
    const bool fixedRow = ARow >= 0 && ARow < FixedRows();
    switch (FHoverFixedCells) {
        case hfAll: return fixedCol || fixedRow;
        case hfFixedRows: return fixedRow;
        case hfFixedColumns: return fixedCol;
        case hfNone: break;
    }
    return false;
}

// ---------------------------------------------------------------- the move

void TExStringGrid::MouseMove(plat::TShiftState Shift, int X, int Y) { HandleMouseMove(Shift, X, Y); }

void TExStringGrid::HandleMouseMove(plat::TShiftState Shift, int X, int Y) {
    const TGridCoord at = MouseCoord(X, Y);
    const bool designing = IsDesignTime();
    const plat::TGridRect selBefore = Selection();
    const bool buttonDown = Shift.contains(plat::ssLeft);

    if (!designing && HoverRow()) trackHotRow(at);
    trackCellScrollBar(at);
    trackHotFixedCell(at);
    trackHotButton(at, X, Y);
    trackFixedSizing(X, Y);
    const bool resizer = onSelectionResizer(X, Y);
    // A press on the selection of a drag source becomes a drag once the pointer leaves the press.
    if (FSelectionClick && buttonDown && !designing && FDragDropSettings->OleDropSource() &&
        GridState() != plat::gsColSizing && !resizer &&
        (std::abs(X - FClickPos.x()) > kDragStart || std::abs(Y - FClickPos.y()) > kDragStart)) {
        OleDragStart(X, Y);
        return;
    }
    if (buttonDown && !designing && GridState() == plat::gsNormal) {
        // The scroll at the edges reaches its handler, which may free the grid.
        const plat::TWatch alive(this);
        trackWholeRowsOrColumns(X, Y);
        if (!alive.alive()) return;
    }

    // A fixed-area border under the pointer, or one being dragged, shows the split cursor.
    bool special = FSizeFixed || FSizeFixedR || FSizingFixed || FSizingFixedR;
    if (special) viewport()->setCursor(FSizeFixed || FSizingFixed ? Qt::SplitHCursor : Qt::SplitVCursor);
    if (!designing) {
        const TGridState st = GridState();
        if (st == plat::gsColSizing) FColSized = true;
        if (st == plat::gsRowSizing) FRowSized = true;
        if (st == plat::gsColMoving || st == plat::gsRowMoving) {
            if (!trackMove(X, Y)) return;
            special = special || GridState() != plat::gsNormal;
        } else if (FMoveAsked && !hideMoveHelpers()) {
            return;
        }
        if (!buttonDown) chooseSelectMode(at, X, Y, resizer);
    }
    // The link under the pointer is read through the display text's handlers, which may free the grid.
    if (!plat::runOut(this, [&] {
            // untouched after: the answer is read once the road has said the grid stands
            if (!special && at.X >= 0 && at.Y >= 0 && GridState() == plat::gsNormal) special = trackAnchor(at, X, Y);
            else if (!special && !FAnchor.isEmpty()) trackAnchor({-1, -1}, X, Y);
        }))
        return;

    cancelCellHint(at);

    if (FSelectionRectangle && GridState() == plat::gsSelecting) {
        const plat::TGridRect sel = Selection();
        if (!(sel == FMoveSelection)) {
            RepaintRect(FMoveSelection);
            RepaintRect(sel);
            FMoveSelection = sel;
        }
    }

    // The cursor: a special one (a link, a move) stays through the inherited step, otherwise the
    // select mode's, the cell's or the split cursor.
    const QCursor specialCursor = viewport()->cursor();
    if (!plat::runOut(this, [&] { TBaseGrid::MouseMove(Shift, X, Y); })) return;
    if (special)
        viewport()->setCursor(specialCursor);
    else if (!plat::runOut(this, [&] { UpdateCellCursor(X, Y); }))
        return;

    // A row selection dragged sideways keeps the columns where the press found them.
    const TGridState st = GridState();
    if (FNavigation->KeepHorizScroll() && buttonDown && st != plat::gsColMoving && FOldKeepLeftCol >= FixedCols() &&
        FOldKeepLeftCol < ColCount() && LeftCol() != FOldKeepLeftCol && !setLeftCol(FOldKeepLeftCol))
        return;

    if (FSizingFixed) {
        if (!plat::callOutGuarded(this, OnColumnSizing, this, 0, FSizeFixedX)) return;
        if ((designing || FHintShowSizing) && !plat::runOut(this, [&] { showSizingHint(FSizeFixedX - fixedStart(true, FSizingFixedCol), -1, {0, 0}); }))
            return;
    } else if (FSizingFixedR) {
        if (!plat::callOutGuarded(this, OnRowSizing, this, 0, FSizeFixedY)) return;
        if ((designing || FHintShowSizing) && !plat::runOut(this, [&] { showSizingHint(-1, FSizeFixedY - fixedStart(false, FSizingFixedRow), {0, 0}); }))
            return;
    } else if (st == plat::gsColSizing && FColclicked >= 0 && FColclicked < ColCount()) {
        // The width the release would give: the pointer's distance from the column's left border
        // less where the press lay from its right border.
        const plat::TRect r = CellRect(FColclicked, 0);
        const int pressOfs = FLButPos.x() - (r.Left + FColclickedsize);
        const int w = X - r.Left - pressOfs;
        if (!plat::callOutGuarded(this, OnColumnSizing, this, FColclicked, w)) return;
        if ((designing || FHintShowSizing) && !plat::runOut(this, [&] { showSizingHint(w, -1, {FColclicked, 0}); }))
            return;
    } else if (st == plat::gsRowSizing && FRowclicked >= 0 && FRowclicked < RowCount()) {
        const plat::TRect r = CellRect(0, FRowclicked);
        const int pressOfs = FLButPos.y() - (r.Top + FRowclickedsize);
        const int h = Y - r.Top - pressOfs;
        if (!plat::callOutGuarded(this, OnRowSizing, this, FRowclicked, h)) return;
        if ((designing || FHintShowSizing) && !plat::runOut(this, [&] { showSizingHint(-1, h, {0, FRowclicked}); }))
            return;
    }

    if (FEnhRowColMove) {
        const plat::TGridRect sel = Selection();
        if (!(sel == selBefore)) (void)SelectionChanged(sel.Left, sel.Top, sel.Right, sel.Bottom);  // the last step
    }
}

void TExStringGrid::trackWholeRowsOrColumns(int X, int Y) {
    // The mode the press found (it is chosen only while no button is held) and the cell it fell on.
    const TGridCoord start = FSortPress;
    const TGridCoord at = MouseCoord(X, Y);
    if (FMouseSelectMode == msRow && FMouseActions->RowSelect() && start.Y >= FixedRows()) {
        // Near the edges the rows scroll one at a time.
        // The scroll's handler may free the grid: the move ends there.
        if (Y > viewport()->height() - 4 && TopRow() < MaxTopRow()) {
            if (!goTopRow(TopRow() + 1)) return;
        } else if (FixedRows() > 0 && Y < RowHeights(0) && TopRow() > FixedRows()) {
            if (!goTopRow(TopRow() - 1)) return;
        }
        if (at.Y < 0) return;
        const int row = std::clamp(at.Y, FixedRows(), RowCount() - FixedFooters() - 1);
        const plat::TGridRect sel{FixedCols(), std::min(start.Y, row), ColCount() - 1, std::max(start.Y, row)};
        if (!(sel == Selection())) {
            SetSelection(sel);
            if (FSelectionRectangle) RepaintGrid();
        }
    } else if (FMouseSelectMode == msColumn && FMouseActions->ColSelect() && start.X >= FixedCols() && at.X >= 0) {
        const int col = std::max(at.X, FixedCols());
        const plat::TGridRect sel{std::min(start.X, col), FixedRows(), std::max(start.X, col), RowCount() - 1};
        if (!(sel == Selection())) {
            SetSelection(sel);
            if (FSelectionRectangle) RepaintGrid();
        }
    }
}

QScrollBar* TExStringGrid::CellScrollBar() const { return FScrollBar.data(); }

void TExStringGrid::trackCellScrollBar(TGridCoord At) {
    bool over = false;
    if (At.X >= 0 && At.Y >= 0 && At.X < ColCount() && At.Y < RowCount()) {
        const int real = RealColIndex(At.X);
        if (real < AllColCount() && HasScrollBar(real, At.Y)) {
            const TScrollProp prop = GetScrollProp(real, At.Y);
            over = prop.PageSize < prop.Range;
            const bool placed = FScrollBar && FScrollBar->isVisible() && FScrollCol == At.X && FScrollRow == At.Y;
            if (over && !placed) {
                if (!FScrollBar) {
                    auto* bar = new QScrollBar(Qt::Vertical, viewport());
                    bar->setSingleStep(10);
                    bar->setPageStep(100);
                    // The bar's steps reach the cell as the scroll messages of a cell's bar.
                    QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
                        int code = -1;
                        switch (action) {
                            case QAbstractSlider::SliderSingleStepAdd: code = plat::SB_LINEDOWN; break;
                            case QAbstractSlider::SliderSingleStepSub: code = plat::SB_LINEUP; break;
                            case QAbstractSlider::SliderPageStepAdd: code = plat::SB_PAGEDOWN; break;
                            case QAbstractSlider::SliderPageStepSub: code = plat::SB_PAGEUP; break;
                            case QAbstractSlider::SliderMove: code = plat::SB_THUMBTRACK; break;
                            default: break;
                        }
                        if (code >= 0) plat::guarded([&] { HandleWMVScroll(code, bar->sliderPosition(), bar); });
                    });
                    FScrollBar = bar;
                }
                QScrollBar* bar = FScrollBar.data();
                const plat::TRect r = CellRect(At.X, At.Y);
                const int lw = BaseGridLineWidth();
                bar->setGeometry(r.Right - 17, r.Top + lw, 17, std::max(0, r.Height() - 2 * lw));
                bar->setRange(0, prop.Range);
                bar->setPageStep(std::max(1, int(prop.PageSize)));
                bar->setValue(GetScrollPosition(real, At.Y));
                SetCellScrollBar(bar, At.X, At.Y);
                bar->show();
            }
        }
    }
    if (!over && FScrollBar && FScrollBar->isVisible()) FScrollBar->hide();
}

void TExStringGrid::trackHotRow(TGridCoord At) {
    const int row = At.X >= 0 && At.Y >= 0 ? At.Y : HoverRowIdx();
    if (row == HoverRowIdx()) return;
    const int old = HoverRowIdx();
    SetHoverRowIdx(row);
    if (old >= 0 && old < RowCount()) InvalidateRow(old);
    if (row >= 0 && row < RowCount()) InvalidateRow(row);
}

void TExStringGrid::trackHotFixedCell(TGridCoord At) {
    // The office-2007 look lights the header cell under the pointer whatever HoverFixedCells says.
    if (FLook == glOffice2007) {
        QPoint hot{-1, -1};
        if (At.X >= 0 && At.Y >= 0 && At.X < ColCount() && At.Y < RowCount() &&
            (At.X < FixedCols() || At.Y < FixedRows()))
            hot = QPoint(At.X, At.Y);
        if (hot != FHotFixedCell) {
            const QPoint old = std::exchange(FHotFixedCell, hot);
            if (old.x() >= 0 && old.x() < ColCount() && old.y() < RowCount()) RepaintCell(old.x(), old.y());
            if (hot.x() >= 0) RepaintCell(hot.x(), hot.y());
        }
    }
    if (FHoverFixedCells == hfNone || FNoMouseLeave) return;
    int x = -1, y = -1;
    if (At.X >= 0 && At.Y >= 0 && IsHoverFixedCell(At.X, At.Y)) x = At.X, y = At.Y;
    if (x == FHoverFixedX && y == FHoverFixedY) return;
    const int ox = FHoverFixedX, oy = FHoverFixedY;
    FHoverFixedX = x;
    FHoverFixedY = y;
    if (ox >= 0 && oy >= 0 && ox < ColCount() && oy < RowCount()) RepaintCell(ox, oy);
    if (x >= 0) RepaintCell(x, y);
}

void TExStringGrid::trackHotButton(TGridCoord At, int X, int Y) {
    QPoint hot{-1, -1};
    if (At.X >= 0 && At.Y >= 0 && At.X < ColCount() && At.Y < RowCount()) {
        const QPoint p(X, Y);
        const plat::TRect b = CellButtonRect(At.X, At.Y), e = ExpandButtonRect(At.X, At.Y);
        if ((!b.IsEmpty() && b.toQRect().contains(p)) || (!e.IsEmpty() && e.toQRect().contains(p)))
            hot = QPoint(At.X, At.Y);
    }
    if (hot == FHoverButton) return;
    const QPoint old = FHoverButton;
    FHoverButton = hot;
    if (old.x() >= 0 && old.x() < ColCount() && old.y() < RowCount()) RepaintCell(old.x(), old.y());
    if (hot.x() >= 0) RepaintCell(hot.x(), hot.y());
}

int TExStringGrid::fixedStart(bool Cols, int Index) const {
    const int lw = BaseGridLineWidth();
    int start = 0;
    for (int i = 0; i < Index; ++i) start += (Cols ? ColWidths(i) : RowHeights(i)) + lw;
    return start;
}

bool TExStringGrid::fixedSizingPress(int X, int Y) {
    if (IsDesignTime() || (!FSizeFixed && !FSizeFixedR)) return false;
    // The border the move found: the first fixed column (row) whose right (bottom) border is near.
    const auto near = [this](bool Cols, int At) {
        int border = 0;
        for (int i = 0; i < (Cols ? FixedCols() : FixedRows()); ++i) {
            border += (Cols ? ColWidths(i) : RowHeights(i)) + 1;
            if (std::abs(At - border) < kFixedSizingSlack) return i;
        }
        return -1;
    };
    if (FSizeFixed) {
        const int c = near(true, X);
        if (c < 0) return false;
        FSizingFixed = true;
        FSizingFixedCol = c;
        FSizeFixedX = X;
        DrawColSizeLine(X);
        return true;
    }
    const int r = near(false, Y);
    if (r < 0) return false;
    FSizingFixedR = true;
    FSizingFixedRow = r;
    FSizeFixedY = Y;
    DrawRowSizeLine(Y);
    return true;
}

bool TExStringGrid::fixedSizingRelease(int X, int Y) {
    if (FSizingFixed) {
        FSizingFixed = false;
        DrawColSizeLine(FSizeFixedX);
        const int col = std::exchange(FSizingFixedCol, -1);
        if (col < 0 || col >= ColCount()) return true;
        // A border dragged to the column's left edge or past it leaves the width as it was.
        int w = X - fixedStart(true, col);
        // The new width may scroll the grid, whose handler may free it.
        if (w > 1 && !setColWidths(col, w)) return true;
        if (!plat::callOutGuarded(this, OnEndColumnSize, this, col)) return true;
        w = ColWidths(col);
        const int before = w;
        // The size handler may free the grid.
        if (!plat::runOut(this, [&] { plat::guarded([&] { UpdateColumnSize(col, w); }); })) return true;
        if (w != before && w > 0) (void)setColWidths(col, w);  // untouched after: the release was taken
        return true;
    }
    if (FSizingFixedR) {
        FSizingFixedR = false;
        DrawRowSizeLine(FSizeFixedY);
        const int row = std::exchange(FSizingFixedRow, -1);
        if (row < 0 || row >= RowCount()) return true;
        const int h = Y - fixedStart(false, row);
        // The new height may scroll the grid, whose handler may free it.
        if (h > 1 && !setRowHeights(row, h)) return true;
        if (!plat::callOutGuarded(this, OnEndRowSize, this, row)) return true;
        return true;
    }
    return false;
}

void TExStringGrid::trackFixedSizing(int X, int Y) {
    FSizeFixed = FSizeFixedR = false;
    if (IsDesignTime()) return;
    // A running fixed-area sizing moves its line with the pointer: the old one is drawn again to
    // erase it.
    if (FSizingFixed && X != FSizeFixedX) {
        DrawColSizeLine(FSizeFixedX);
        FSizeFixedX = X;
        DrawColSizeLine(X);
    }
    if (FSizingFixedR && Y != FSizeFixedY) {
        DrawRowSizeLine(FSizeFixedY);
        FSizeFixedY = Y;
        DrawRowSizeLine(Y);
    }
    const TGridCoord at = MouseCoord(X, Y);
    if (at.X < 0 || at.Y < 0) return;
    // The borders of the fixed columns lie at the running sum of their widths, one line each.
    if (FMouseActions->SizeFixedCol()) {
        int border = 0;
        for (int c = 0; c < FixedCols() && !FSizeFixed; ++c) {
            border += ColWidths(c) + 1;
            FSizeFixed = std::abs(X - border) < kFixedSizingSlack;
        }
    }
    if (FMouseActions->SizeFixedRow()) {
        int border = 0;
        for (int r = 0; r < FixedRows() && !FSizeFixedR; ++r) {
            border += RowHeights(r) + 1;
            FSizeFixedR = std::abs(Y - border) < kFixedSizingSlack;
        }
    }
}

plat::TRect TExStringGrid::selectionResizerRect() const {
    if (!FSelectionResizer || !FSelectionRectangle) return {};
    const plat::TGridRect sel = Selection();
    if (sel.Right < 0 || sel.Bottom < 0 || sel.Right >= ColCount() || sel.Bottom >= RowCount()) return {};
    const plat::TRect r = TStringGrid::CellRect(sel.Right, sel.Bottom);
    if (r.IsEmpty()) return {};
    // The square drawn in the cell's bottom-right corner (bottom-left read right to left), with the
    // grid line below and beside it.
    if (UseRightToLeftAlignment()) return {r.Left - 1, r.Bottom - kResizerSize, r.Left + kResizerSize, r.Bottom + 1};
    return {r.Right - kResizerSize, r.Bottom - kResizerSize, r.Right + 1, r.Bottom + 1};
}

bool TExStringGrid::onSelectionResizer(int X, int Y) const {
    const plat::TRect r = selectionResizerRect();
    return !r.IsEmpty() && X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
}

void TExStringGrid::chooseSelectMode(TGridCoord At, int X, int Y, bool Resizer) {
    TMouseSelectMode m = msNormal;
    if (Resizer) {
        m = msResize;
    } else if (At.X >= 0 && At.Y >= 0) {
        const bool border = IsOnSizingBorder(X, Y);
        const int lastRow = FFloatingFooter->Visible() && FFloatingFooter->FooterStyle() == fsFixedLastRow
                                ? RowCount() - 2
                                : RowCount() - 1;
        if (At.X < FixedCols() && At.Y < FixedRows() && FMouseActions->AllSelect())
            m = msAll;
        else if (At.Y < FixedRows() && At.X >= FixedCols() && FMouseActions->ColSelect() && !border)
            m = msColumn;
        else if (At.X < FixedCols() && At.Y >= FixedRows() && At.Y <= lastRow && FMouseActions->RowSelect() && !border) {
            const plat::TRect e = ExpandButtonRect(At.X, At.Y);
            if (e.IsEmpty() || !e.toQRect().contains(QPoint(X, Y))) m = msRow;
        }
    }
    FMouseSelectMode = m;
}

bool TExStringGrid::trackAnchor(TGridCoord At, int X, int Y) {
    QString anchor, title;
    int link = -1;
    bool url = false;
    if (At.X >= 0 && At.Y >= 0 && At.X < ColCount() && At.Y < RowCount()) {
        const int real = RealColIndex(At.X);
        // The display text's handlers may free the grid.
        QString text;
        if (real < AllColCount() && !plat::runOut(this, [&] {
                // untouched after: the text is read once the road has said the grid stands
                text = GetCellEx(real, At.Y);
            }))
            return true;
        const int kind = ClassifyCellText(text, FEnableHTML);
        if (kind != 1) {
            url = FURLShow && !text.isEmpty() && ContainsURL(text);
        } else {
            plat::TRect r = CellRect(At.X, At.Y);
            r.Left += FXYOffset.x() + 1;
            r.Top += FXYOffset.y() + 1;
            if (GetCellType(real, At.Y) == ctCheckBox) r.Left += FControlLook->CheckSize();
            if (At.X < FixedCols() || At.Y < FixedRows()) Canvas().Font().Assign(FFixedFont);
            THTMLRenderIn in;
            in.Text = text;
            in.Rect = r;
            in.X = X;
            in.Y = Y;
            in.HitTestOnly = true;
            in.Container = FPictureContainer;
            in.PictureCache = &FImageCache;
            in.Images = FGridImages;
            THTMLRenderOut out;
            // The renderer's picture notices may free the grid.
            const plat::TWatch alive(this);
            const bool hit = RenderHTML(Canvas(), in, out);
            if (!alive.alive()) return true;
            if (hit) {
                anchor = out.AnchorVal;
                title = out.AnchorTitle;
            }
            link = out.MouseLink;
        }
    }
    // Underline on hover follows the cell and the anchor under the pointer.
    if (FURLUnderlineOnHover && (At.X != FHoverCell.X || At.Y != FHoverCell.Y || link != FHoverCellLink)) {
        const TGridCoord old = FHoverCell;
        FHoverCell = At;
        FHoverCellLink = link;
        if (old.X >= 0 && old.Y >= 0 && old.X < ColCount() && old.Y < RowCount()) RepaintCell(old.X, old.Y);
        if (At.X >= 0 && At.Y >= 0) RepaintCell(At.X, At.Y);
    }
    if (!anchor.isEmpty()) {
        QString hint = title.isEmpty() ? anchor : title;
        if (!plat::callOutGuarded(this, OnAnchorHint, this, At.Y, At.X, hint)) return false;
        if (hint != FLastAnchorHint && anchor != FAnchor) {
            QToolTip::hideText();
            hideCellHint();
            FLastAnchorHint = hint;
        }
        viewport()->setCursor(Qt::PointingHandCursor);
        if (anchor != FAnchor) {
            if (!FAnchor.isEmpty() && !plat::callOutGuarded(this, OnAnchorExit, this, At.Y, At.X, FAnchor)) return false;
            if (!plat::callOutGuarded(this, OnAnchorEnter, this, At.Y, At.X, anchor)) return false;
            FAnchor = anchor;
        }
        return true;
    }
    if (!FAnchor.isEmpty()) {
        const QString left = std::exchange(FAnchor, QString());
        if (!plat::callOutGuarded(this, OnAnchorExit, this, At.Y, At.X, left)) return false;
    }
    if (url) {
        viewport()->setCursor(Qt::PointingHandCursor);
        return true;
    }
    return false;
}

void TExStringGrid::cancelCellHint(TGridCoord At) {
    TGridCoord base = At;
    if (At.X >= 0 && At.Y >= 0 && At.X < ColCount() && At.Y < RowCount()) base = ShownBaseCell(At.X, At.Y);
    if (FLastHintPos.x() >= 0 && (base.X != FLastHintPos.x() || base.Y != FLastHintPos.y())) {
        QToolTip::hideText();
        HideApplicationHint();
        hideCellHint();
        FLastHintPos = QPoint(-1, -1);
    }
    if (FBalloon->Enable() && FBalloonWnd) {
        if (FLastBalloonPos.x() >= 0 && (base.X != FLastBalloonPos.x() || base.Y != FLastBalloonPos.y())) {
            FBalloonWnd->Pop();
            FLastBalloonPos = QPoint(-1, -1);
        }
        // A balloon waits for a pointer at rest over a cell, not one that sizes, moves or selects.
        const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
        if (At.X >= 0 && GridState() == plat::gsNormal && viewport()->rect().contains(p)) FBalloonWnd->Track(p);
    }
}

// ---------------------------------------------------------------- moving columns and rows

bool TExStringGrid::trackMove(int X, int Y) {
    const bool cols = GridState() == plat::gsColMoving;
    const int moved = cols ? FSortPress.X : FSortPress.Y;
    if (!FMoveAsked) {
        // The move is asked for once, as it starts.
        FMoveAsked = true;
        FMoveAllowed = true;
        FMovePress = FLButPos;
        bool allow = true;
        if (cols && !plat::callOutGuarded(this, OnColumnMove, this, moved, allow)) return false;
        if (!cols && !plat::callOutGuarded(this, OnRowMove, this, moved, allow)) return false;
        if (!allow) {
            FMoveAsked = false;
            SetGridState(plat::gsNormal);
            return true;
        }
    }
    if (!FEnhRowColMove || RowCount() <= 1 || FSizeFixed || FSizeFixedR) return true;
    if (std::abs(X - FMovePress.x()) <= kDragStart && std::abs(Y - FMovePress.y()) <= kDragStart &&
        !(FMoveButton && FMoveButton->isVisible()) && !(FMoveForm && FMoveForm->isVisible()))
        return true;
    if (!(FMoveButton && FMoveButton->isVisible()) && !(FMoveForm && FMoveForm->isVisible()) && !StartBlockFocus())
        return false;

    // Beyond the edges the grid scrolls one column (row) towards the pointer; the scroll's handler
    // may free the grid.
    bool stands = true;
    if (cols && VisibleColCount() < ColCount() - FixedCols()) {
        if (X < FixedColsWidth() && LeftCol() > FixedCols())
            stands = setLeftCol(LeftCol() - 1);
        else if (X > ClientWidth() && LeftCol() < MaxLeftCol())
            stands = setLeftCol(LeftCol() + 1);
    } else if (!cols && VisibleRowCount() < RowCount() - FixedRows()) {
        if (Y < FixedRowsHeight() && TopRow() > FixedRows())
            stands = setTopRow(TopRow() - 1);
        else if (Y > ClientHeight() && TopRow() < MaxTopRow())
            stands = setTopRow(TopRow() + 1);
    }
    if (!stands) return false;

    const TGridCoord at = MouseCoord(X, Y);
    if (cols && at.X >= 0 && !placeColumnArrows(at.X)) return false;
    if (!cols && at.Y >= 0 && !placeRowArrows(at.Y)) return false;

    // The header, or a picture of the moved cells, follows the pointer less where the press lay in
    // its cell.
    const bool starting = !(FMoveButton && FMoveButton->isVisible()) && !(FMoveForm && FMoveForm->isVisible());
    const plat::TRect head = cols ? TStringGrid::CellRect(moved, 0) : TStringGrid::CellRect(0, moved);
    if (starting && !head.IsEmpty()) FMoveOfs = QPoint(FMovePress.x() - head.Left, FMovePress.y() - head.Top);
    QWidget* follower = nullptr;
    if (FDragDropSettings->ShowCells()) {
        if (starting) {
            // The cells on screen, up to the last whole row (column).
            const int lastRow = std::min(RowCount() - 1, TopRow() + std::max(1, VisibleRowCount()) - 1);
            const int lastCol = std::min(ColCount() - 1, LeftCol() + std::max(1, VisibleColCount()) - 1);
            if (!SelectionToForm(cols ? plat::TGridRect{moved, 0, moved, lastRow}
                                      : plat::TGridRect{0, moved, lastCol, moved},
                                 FMoveForm))
                return false;
        }
        follower = FMoveForm.get();
    } else {
        if (!FMoveButton) FMoveButton = std::make_unique<THeaderDragButton>(this);
        if (starting && !head.IsEmpty()) FMoveButton->resize(head.Width(), head.Height());
        if (moved >= 0 && moved < (cols ? ColCount() : RowCount())) {
            // The caption's text goes through the display handlers, which may free the grid.
            QString caption;
            if (!readCell(cols ? RealColIndex(moved) : 0, cols ? 0 : moved, caption)) return false;
            FMoveButton->SetCaption(caption);
        }
        follower = FMoveButton.get();
    }
    if (follower) {
        QPoint tl = viewport()->mapToGlobal(QPoint(X, Y)) - FMoveOfs;
        if (UseRightToLeftAlignment()) tl.rx() -= follower->width();
        follower->move(tl);
        if (!follower->isVisible()) {
            follower->show();
            if (QWidget* w = window()) w->activateWindow();
        }
    }
    viewport()->setCursor(FMoveAllowed ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    return true;
}

bool TExStringGrid::placeColumnArrows(int ACol) {
    const int moved = FSortPress.X;
    TArrowWindow* up = ArrowWindow(arrUp);
    TArrowWindow* down = ArrowWindow(arrDown);
    const bool normal = ACol >= FixedCols() && ACol < ColCount() - FixedRightCols();
    const plat::TRect r = TStringGrid::CellRect(ACol, 0);
    if (!normal || r.IsEmpty()) {
        up->hide();
        down->hide();
        return true;
    }
    const int border = ACol > moved ? r.Right : r.Left;
    const QPoint b = viewport()->mapToGlobal(QPoint(border, r.Top));
    const QPoint bottom = viewport()->mapToGlobal(QPoint(border, r.Bottom));
    down->move(b.x() - 5, b.y() - 8);
    up->move(bottom.x() - 5, bottom.y());
    down->show();
    up->show();
    down->raise();
    up->raise();
    if (ACol != FMoveColInd) {
        FMoveColInd = ACol;
        bool allow = true;
        if (!plat::callOutGuarded(this, OnColumnMoving, this, ACol, allow)) return false;
        FMoveAllowed = allow;
    }
    return true;
}

bool TExStringGrid::placeRowArrows(int ARow) {
    const int moved = FSortPress.Y;
    TArrowWindow* left = ArrowWindow(arrLeft);
    TArrowWindow* right = ArrowWindow(arrRight);
    const bool footer = FFloatingFooter->Visible() && FFloatingFooter->FooterStyle() == fsFixedLastRow &&
                        ARow == RowCount() - 1;
    const plat::TRect r = TStringGrid::CellRect(0, ARow);
    if (ARow < FixedRows() || footer || r.IsEmpty()) {
        left->hide();
        right->hide();
        return true;
    }
    const int border = ARow > moved ? r.Bottom : r.Top;
    const QPoint l = viewport()->mapToGlobal(QPoint(r.Left, border));
    const QPoint rr = viewport()->mapToGlobal(QPoint(r.Right, border));
    left->move(l.x() - 10, l.y() - 5);
    right->move(rr.x(), rr.y() - 5);
    left->show();
    right->show();
    left->raise();
    right->raise();
    if (ARow != FMoveRowInd) {
        FMoveRowInd = ARow;
        bool allow = true;
        if (!plat::callOutGuarded(this, OnRowMoving, this, ARow, allow)) return false;
        FMoveAllowed = allow;
    }
    return true;
}

bool TExStringGrid::hideMoveHelpers() {
    const bool shown = (FMoveButton && FMoveButton->isVisible()) || (FMoveForm && FMoveForm->isVisible());
    if (FMoveButton) FMoveButton->hide();
    FMoveForm.reset();
    for (auto& a : FArrows)
        if (a) a->hide();
    FMoveColInd = FMoveRowInd = -1;
    FMoveAsked = false;
    if (shown) {
        if (!EndBlockFocus()) return false;
        viewport()->unsetCursor();
    }
    return true;
}

bool TExStringGrid::endMouseTracking() {
    if (!hideMoveHelpers()) return false;
    if (FSizingShown) {
        FScrollHintWnd->hide();
        FSizingShown = false;
    }
    FSizingHintText.clear();
    return true;
}

void TExStringGrid::EndColumnDrag(int FromIndex, int ToIndex) {
    // A place refused while the column moved keeps it where it was.
    if (!std::exchange(FMoveAllowed, true)) return;
    if (ToIndex < FixedCols()) return;
    MoveColumn(FromIndex, ToIndex);
}

void TExStringGrid::EndRowDrag(int FromIndex, int ToIndex) {
    if (!std::exchange(FMoveAllowed, true)) return;
    if (ToIndex < FixedRows()) return;
    MoveRow(FromIndex, ToIndex);
}

// ---------------------------------------------------------------- sizing

void TExStringGrid::showSizingHint(int W, int H, TGridCoord At) {
    FSizingHintText = W >= 0 ? QStringLiteral("cw=<b>%1</b>").arg(W) : QStringLiteral("rh=<b>%1</b>").arg(H);
    // At the top-left corner of the cell being sized.
    const plat::TRect r = CellRect(At.X, At.Y);
    const QPoint at = viewport()->mapToGlobal(QPoint(r.Left, r.Top));
    // The hint's text goes through the renderer, whose notices may free the grid.
    const plat::TWatch alive(this);
    FScrollHintWnd->ActivateHint(at, FSizingHintText, 200, FHintColor);
    if (!alive.alive()) return;
    FSizingShown = true;
}

void TExStringGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                    plat::TGridDrawInfo& FixedInfo) {
    TBaseGrid::CalcSizingState(X, Y, State, Index, SizingPos, SizingOfs, FixedInfo);
    HandleCalcSizingState(X, Y, State);
}

void TExStringGrid::HandleCalcSizingState(int X, int Y, TGridState& State) {
    // The column left of the border (the row above it) may refuse to be sized.
    if (State == plat::gsColSizing) {
        const TGridCoord c = MouseCoord(X - 6, Y);
        if (c.X >= 0 && c.Y >= 0 && c.Y < FixedRows() && OnColumnSize) {
            bool allow = true;
            if (!plat::callOutGuarded(this, OnColumnSize, this, c.X, allow)) return;
            if (!allow) {
                State = plat::gsNormal;
                FSizeFixed = false;
            }
        }
    }
    if (State == plat::gsRowSizing) {
        const TGridCoord c = MouseCoord(X, Y - 6);
        if (c.X >= 0 && c.Y >= 0 && c.X < FixedCols() && OnRowSize) {
            bool allow = true;
            if (!plat::callOutGuarded(this, OnRowSize, this, c.Y, allow)) return;
            if (!allow) State = plat::gsNormal;
        }
    }
}

// ---------------------------------------------------------------- leaving

void TExStringGrid::HandleCMMouseLeave() {
    FMouseSelectMode = msNormal;
    FSizeFixed = FSizeFixedR = false;
    // A fixed cell whose drop-down menu asked to stay highlighted keeps its look.
    if (!FNoMouseLeave && (FHoverFixedX >= 0 || FHoverFixedY >= 0)) {
        const int c = FHoverFixedX, r = FHoverFixedY;
        FHoverFixedX = FHoverFixedY = -1;
        if (c >= 0 && r >= 0 && c < ColCount() && r < RowCount()) RepaintCell(c, r);
    }
    if (const QPoint hot = std::exchange(FHotFixedCell, QPoint(-1, -1));
        hot.x() >= 0 && hot.x() < ColCount() && hot.y() < RowCount())
        RepaintCell(hot.x(), hot.y());
    if (HoverRow() && HoverRowIdx() >= 0) {
        const int r = HoverRowIdx();
        SetHoverRowIdx(-1);
        if (r < RowCount()) InvalidateRow(r);
    }
    // A hint window shown over the cells is no leave of the pointer: the hint stays, and so does a
    // balloon waiting to come up.
    if (!viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos()))) {
        hideCellHint();
        if (FBalloonWnd) FBalloonWnd->Pop();
    }
}

// ---------------------------------------------------------------- the tooltip of a cell

bool TExStringGrid::ComputeCellHint(QString& HintStr, TCellHintInfo& Info) {
    const QPoint cur = Info.CursorPos;
    const TGridCoord at = MouseCoord(cur.x(), cur.y());
    if (FControlLook->HintMaxWidth() > 0) Info.HintMaxWidth = FControlLook->HintMaxWidth();
    SetHintFontName(Font().Name());
    Info.HintColor = FHintColor;
    Info.HintPos = cur + QPoint(0, 16);
    HintStr = toolTip();
    if (at.X < 0 || at.Y < 0 || at.X >= ColCount() || at.Y >= RowCount()) {
        Info.HTMLWindow = false;
        return false;
    }
    // A block's hint is its base cell's, whose column may be hidden.
    plat::TGridRect shown;
    plat::TGridCoord baseCell;
    const bool block = ShownBlock(at.X, at.Y, shown, baseCell);
    const TGridCoord base = block ? TGridCoord{shown.Left, shown.Top} : at;
    FLastHintPos = QPoint(base.X, base.Y);
    const plat::TRect r = CellRect(base.X, base.Y);
    const int real = block ? baseCell.X : RealColIndex(base.X);
    QString comment;
    if (real < AllColCount() && IsComment(real, base.Y, comment)) {
        HintStr = comment;
        Info.HintPos = QPoint(r.Right, r.Top);
    } else {
        Info.HintPos = QPoint(cur.x(), r.Bottom + 6);
    }
    // The cell's texts go through the display handlers, and its anchors through the renderer and the
    // anchor's handler: any of them may free the grid (no hint then) or remove the cell's row.
    const plat::TWatch alive(this);
    QString raw;
    if (real < AllColCount() && !readCell(real, base.Y, raw)) return false;
    QString stripped;
    bool strippedRead = false;
    const auto strippedText = [&] {
        if (strippedRead) return true;
        strippedRead = true;
        if (base.Y >= RowCount() || real >= AllColCount()) return true;
        return plat::runOut(alive, [&] {
            // untouched after: the text is taken once the road has said the grid stands
            stripped = GetStrippedCell(real, base.Y);
        });
    };
    const int kind = ClassifyCellText(raw, false);
    const bool html = ClassifyCellText(raw, FEnableHTML) == 1;
    if (html && FAnchorHint) {
        THTMLRenderIn in;
        plat::TRect t = r;
        t.Left += FXYOffset.x() + 1;
        t.Top += FXYOffset.y() + 1;
        in.Text = raw;
        in.Rect = t;
        in.X = cur.x();
        in.Y = cur.y();
        in.HitTestOnly = true;
        in.Container = FPictureContainer;
        in.PictureCache = &FImageCache;
        in.Images = FGridImages;
        THTMLRenderOut out;
        const bool hit = RenderHTML(Canvas(), in, out);
        if (!alive.alive()) return false;
        if (hit && !out.AnchorVal.isEmpty()) {
            QString a = out.AnchorTitle.isEmpty() ? out.AnchorVal : out.AnchorTitle;
            if (!plat::callOutGuarded(this, OnAnchorHint, this, base.Y, base.X, a)) return false;
            FLastAnchorHint = a;
            HintStr = a;
            Info.HintPos = QPoint(cur.x() + 8, cur.y() - 16);
        }
    }
    const bool normal = base.X >= FixedCols() && base.X < ColCount() - FixedRightCols() && base.Y >= FixedRows() &&
                        base.Y < RowCount() - FixedFooters();
    if (FHintShowCells && normal) {
        Info.HintPos.setY(r.Top);
        if (kind == 5) {
            HintStr = DecodeWideText(raw);
        } else if (FHTMLHint) {
            HintStr = raw;
        } else {
            if (!strippedText()) return false;
            HintStr = stripped;
        }
    }
    if (FHintShowLargeText && !raw.isEmpty()) {
        if (kind != 5 && html && !strippedText()) return false;
        const QString shown = kind == 5 ? DecodeWideText(raw) : (html ? stripped : raw);
        const int width = QFontMetrics(Font().ToQFont()).horizontalAdvance(shown);
        if (width > r.Width() - 2 * FXYOffset.x()) {
            Info.HintPos = QPoint(r.Left, r.Top);
            if (kind == 5 || FHTMLHint || !html) {
                HintStr = raw;
            } else {
                if (!strippedText()) return false;
                HintStr = stripped;
            }
            if (kind == 5) HintStr = DecodeWideText(raw);
        }
    }
    const bool footerRow = FFloatingFooter->Visible() && FFloatingFooter->FooterStyle() == fsFixedLastRow &&
                           base.Y == RowCount() - 1;
    if (!footerRow) {
        QString wide;
        // The hint handlers may free the grid: no hint then.
        if (!plat::runOut(this, [&] { plat::guarded([&] { GetCellHint(base.X, base.Y, HintStr, wide); }); })) {
            HintStr.clear();
            return false;
        }
    }
    Info.HTMLWindow = FUseInternalHintClass && (ClassifyCellText(HintStr, true) == 1 || ClassifyCellText(HintStr, false) == 5);
    return true;
}

// ---------------------------------------------------------------- what a move leaves behind

void TExStringGrid::moveSyncGrid(bool Column, int FromIndex, int ToIndex) {
    auto* other = dynamic_cast<TExStringGrid*>(FSyncGrid->Grid());
    if (!other || other == this || FSyncedMove) return;
    if (Column ? !FSyncGrid->MoveColumn() : !FSyncGrid->MoveRow()) return;
    // The partner's move must not come back here. Its handlers may free either grid: a flag goes
    // back only on a grid still there.
    FSyncedMove = true;
    other->FSyncedMove = true;
    const plat::TWatch both{this, other};
    (void)plat::runOut(both, [&] {  // untouched after: each grid is asked for itself below
        plat::guarded([&] {
            if (Column)
                (void)other->MoveColumn(FromIndex, ToIndex);
            else
                (void)other->MoveRow(FromIndex, ToIndex);
        });
    });
    if (both.has(other)) other->FSyncedMove = false;
    if (both.has(this)) FSyncedMove = false;
}
