// Scrolling and column sizing: the looks of the scroll bars, proportional bars, the scroll
// messages with their position hint, drag scrolling, and the reactions to size changes.
#include "controls/ExUtil.h"
#include "platform/FocusNotices.h"
#include "platform/CallOut.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridScopes.h"
#include "platform/Colors.h"
#include "platform/Error.h"
#include "platform/Guard.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>

using plat::TScrollBarInfo;

// ---------------------------------------------------------------- the bars' looks

// The flat looks are a style of the grid's own bars: no library is looked up.
void TExStringGrid::InitFlatScrollBars() { FIsFlat = true; }

void TExStringGrid::DoneFlatScrollBars() {
    FIsFlat = false;
    verticalScrollBar()->setStyleSheet(QString());
    horizontalScrollBar()->setStyleSheet(QString());
}

void TExStringGrid::ApplyFlatScrollStyle() {
    if (!FIsFlat || FScrollType == ssMetro) return;
    if (FScrollType == ssNormal) {
        verticalScrollBar()->setStyleSheet(QString());
        horizontalScrollBar()->setStyleSheet(QString());
        return;
    }
    const QString bg = FScrollColor == plat::clNone ? QStringLiteral("palette(button)")
                                                     : plat::ToQColor(FScrollColor).name();
    // Flat: a plain track and thumb without arrows' bevels; Encarta: the thumb lights up under
    // the pointer.
    const QString hover = FScrollType == ssEncarta ? QStringLiteral("QScrollBar::handle:hover{background:palette(highlight);}")
                                                    : QString();
    const int w = std::max(1, int(FScrollWidth));
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:%1;width:%2px;border:none;}"
                       "QScrollBar::handle:vertical{background:palette(mid);min-height:8px;}%3")
            .arg(bg)
            .arg(w)
            .arg(hover));
    horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal{background:%1;height:%2px;border:none;}"
                       "QScrollBar::handle:horizontal{background:palette(mid);min-width:8px;}%3")
            .arg(bg)
            .arg(w)
            .arg(hover));
}

void TExStringGrid::ApplyFlatScrollSettings() {
    ApplyFlatScrollStyle();
    ApplyScrollBarAlways(false);
}

void TExStringGrid::makeScrollControls() {
    if (!FVScrlCtrl) FVScrlCtrl = std::make_unique<TScrollControl>(this, 0);
    if (!FHScrlCtrl) FHScrlCtrl = std::make_unique<TScrollControl>(this, 1);
    layoutScrollControls();
}

void TExStringGrid::layoutScrollControls() {
    if (!FVScrlCtrl || !FHScrlCtrl) return;
    const QRect cr = contentsRect();
    const int t = TScrollControl::Thickness;
    FVScrlCtrl->setGeometry(cr.right() + 1 - t, cr.top(), t, cr.height());
    FHScrlCtrl->setGeometry(cr.left(), cr.bottom() + 1 - t, cr.width() - t, t);
    FVScrlCtrl->raise();
    FHScrlCtrl->raise();
}

void TExStringGrid::SetScrollType(TScrollType Value) {
    if (FScrollType != Value) {
        FScrollType = Value;
        if (Value == ssFlat || Value == ssEncarta) {
            InitFlatScrollBars();
            ApplyFlatScrollSettings();
        } else {
            DoneFlatScrollBars();
        }
        if (FWndCreated) {
            if (Value == ssMetro) {
                makeScrollControls();
                SetScrollBars(plat::ssNone);
            } else if (FVScrlCtrl || FHScrlCtrl) {
                FVScrlCtrl.reset();
                FHScrlCtrl.reset();
                SetScrollBars(plat::ssBoth);
            }
        }
    }
    ApplyFlatScrollStyle();
}

void TExStringGrid::SetScrollColor(TColor Value) {
    FScrollColor = Value;
    ApplyFlatScrollStyle();
}

void TExStringGrid::SetScrollWidth(int32_t Value) {
    FScrollWidth = Value;
    ApplyFlatScrollStyle();
}

void TExStringGrid::SetScrollProportional(bool Value) {
    FScrollProportional = Value;
    if (Value) {
        UpdateProportionalHScroll();
        UpdateProportionalVScroll();
    } else if (FIsFlat && FScrollType == ssNormal) {
        DoneFlatScrollBars();
        // Back to the base grid's 0..127 bars without a page.
        TBaseGrid::UpdateScrollRange();
    }
}

// ---------------------------------------------------------------- proportional bars

void TExStringGrid::UpdateScrollPos() {
    // The base grid's range update ends here too.
    TBaseGrid::UpdateScrollPos();
    // The thin indicators show where the grid stands now.
    if (FVScrlCtrl) FVScrlCtrl->update();
    if (FHScrlCtrl) FHScrlCtrl->update();
    if (!FScrollProportional) return;
    // A thumb under the pointer is not rewritten.
    if (!horizontalScrollBar()->isSliderDown()) UpdateProportionalHScroll();
    if (!verticalScrollBar()->isSliderDown()) UpdateProportionalVScroll();
}

void TExStringGrid::UpdateProportionalVScroll() {
    if (!FLoaded || IsDesignTime() || !FScrollProportional || FScrollLock) return;
    if (VisibleRowCount() + FixedRows() >= RowCount()) return;
    TScrollBarInfo si = ScrollBarInfo(plat::sbVertical);
    const plat::TGridAxis& rows = RowAxis();
    const int64_t w = GridLineWidth();
    const int64_t fixedEnd = rows.Start(FixedRows());
    const int64_t F = w + fixedEnd;
    const int64_t T = w + rows.Start(RowCount()) - fixedEnd;
    const int64_t A = w + rows.Start(TopRow()) - fixedEnd;
    if (T == 0) return;
    const int h = ClientHeight();
    // Single precision, as the thumb's arithmetic has always been.
    const float e = float(h - F) / float(T);
    if (!(e < 0.9999f)) return;
    si.Max = int((127 + e) / (1 - e));
    si.Page = si.Max - 126;
    si.Pos = h < T ? int(double(A) / double(T - h) * 128) : 127;
    si.Min = 0;
    SetScrollBarInfo(plat::sbVertical, si);
}

void TExStringGrid::UpdateProportionalHScroll() {
    if (!FLoaded || IsDesignTime() || !FScrollProportional || FScrollLock) return;
    TScrollBarInfo si = ScrollBarInfo(plat::sbHorizontal);
    const plat::TGridAxis& cols = ColAxis();
    const int64_t w = GridLineWidth();
    const int64_t fixedEnd = cols.Start(FixedCols());
    const int64_t F = w + fixedEnd;
    const int64_t T = w + cols.Start(ColCount()) - fixedEnd;
    const int64_t A = w + cols.Start(LeftCol()) - fixedEnd;
    const int cw = ClientWidth();
    if (F + T - cw < 5) return;
    if (T == 0) return;
    const float e = float(cw - F) / float(T);
    if (!(e < 0.9999f)) return;
    si.Max = int((127 + e) / (1 - e));
    si.Page = si.Max - 126;
    if (cw < T) si.Pos = int(double(A) / double(T - cw) * 128);
    si.Min = 0;
    SetScrollBarInfo(plat::sbHorizontal, si);
    if (FScrollBarAlways != saHorz && FScrollBarAlways != saBoth) {
        const bool keep = cols.Start(ColCount()) >= cw && (ScrollBars() == plat::ssHorizontal || ScrollBars() == plat::ssBoth);
        if (!keep) setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

// ---------------------------------------------------------------- scroll messages

void TExStringGrid::showScrollHint(const QString& Text) {
    // The hint's text goes through the renderer, whose notices may free the grid.
    const plat::TWatch alive(this);
    FScrollHintWnd->ActivateHint(QCursor::pos() + QPoint(10, 0), Text, 100, FHintColor);
    if (!alive.alive()) return;
    FScrollHintShow = true;
}

void TExStringGrid::HScrollMessage(int ScrollCode, int Pos) {
    const auto colOf = [this](int P) {
        return plat::MulDiv(P, ColCount() - VisibleColCount() - FixedCols(), 127) + FixedCols();
    };
    if (FScrollHints == shHorizontal || FScrollHints == shBoth) {
        if (ScrollCode == plat::SB_ENDSCROLL) {
            FScrollHintWnd->hide();
            FScrollHintShow = false;
        } else if (ScrollCode == plat::SB_THUMBTRACK) {
            const int c = colOf(Pos);
            QString text = QStringLiteral("Col : %1").arg(c);
            if (!plat::callOut(this, OnScrollHint, this, c, text)) return;
            // The hint's text is drawn by the renderer, whose notices may free the grid.
            const plat::TWatch alive(this);
            showScrollHint(text);
            if (!alive.alive()) return;
        }
    }
    if (ScrollCode == plat::SB_THUMBPOSITION && FIsFlat && ColCount() > 0) {
        const int v = int(std::nearbyint(double(VisibleColCount()) * 128 / ColCount()));
        if (v != 128) Pos = int(std::nearbyint(double(Pos) * 127 / (128 - v)));
    }
    const int c = colOf(Pos);
    if (ScrollCode == plat::SB_THUMBTRACK && FScrollSynch &&
        !setLeftCol(std::clamp(c, FixedCols(), std::max(FixedCols(), MaxLeftCol()))))
        return;
    // The cell goes out of view: its edit ends, with whichever editor it has.
    if (FixedCols() == 0 && Col() <= c && !HideInplaceEdit()) return;
    // The scroll reaches the scroll handler, which may free the grid.
    if (!plat::runOut(this, [&] { TBaseGrid::HScrollMessage(ScrollCode, Pos); })) return;
    if (ScrollCode == plat::SB_ENDSCROLL && ColCount() == 1) RepaintGrid();
    if (FFloatingFooter->Visible()) FFooterPanel->Invalidate();
}

bool TExStringGrid::HandleWMVScroll(int ScrollCode, int Pos, QScrollBar* Sender) {
    if (IsDesignTime()) {
        TBaseGrid::VScrollMessage(ScrollCode, Pos);
        return false;
    }
    if (Sender && Sender == FScrollBar.data()) {
        // The scroll bar inside a cell steps by its own lines and pages.
        QScrollBar& b = *FScrollBar;
        int p = b.value();
        switch (ScrollCode) {
            case plat::SB_LINEUP: p = std::max(b.minimum(), p - 10); break;
            case plat::SB_LINEDOWN: p = std::min(b.maximum(), p + 10); break;
            case plat::SB_PAGEUP: p = std::max(b.minimum(), p - 100); break;
            case plat::SB_PAGEDOWN: p = std::min(b.maximum(), p + 100); break;
            case plat::SB_THUMBTRACK: p = Pos; break;
            default: break;
        }
        if (p == b.value()) return false;
        b.setValue(p);
        const int rc = RealColIndex(FScrollCol);
        SetScrollPosition(rc, FScrollRow, p);
        InvalidateCell(FScrollCol, FScrollRow);
        // Through the hook a grid of the program's own may take over; it may free the grid.
        return plat::runOut(this, [&] { ScrollCell(); });
    }
    if (FScrollHints == shVertical || FScrollHints == shBoth) {
        if (ScrollCode == plat::SB_ENDSCROLL) {
            FScrollHintWnd->hide();
            FScrollHintShow = false;
        } else if (ScrollCode == plat::SB_THUMBTRACK) {
            const int r = plat::MulDiv(Pos, RowCount() - VisibleRowCount() - FixedRows(), 127) + FixedRows();
            QString text = QStringLiteral("Row : %1").arg(r);
            if (!plat::callOut(this, OnScrollHint, this, r, text)) return false;
            const plat::TWatch alive(this);
            showScrollHint(text);
            if (!alive.alive()) return false;
        }
    }
    const int r = plat::MulDiv(Pos, RowCount() - VisibleRowCount() - FixedRows(), 127) + FixedRows();
    if (ScrollCode == plat::SB_THUMBTRACK && FScrollSynch &&
        !goTopRow(std::clamp(r, FixedRows(), std::max(FixedRows(), MaxTopRow()))))
        return false;
    const bool footer = FSearchFooter->Visible();
    // The last row already shows above the search strip: a further step down is swallowed.
    const bool atEnd = footer && TopRow() + VisibleRowCount() >= RowCount();
    if (footer && atEnd && (ScrollCode == plat::SB_ENDSCROLL || ScrollCode == plat::SB_LINEDOWN)) return true;
    // The scroll reaches the scroll handler, which may free the grid.
    if (!plat::runOut(this, [&] { TBaseGrid::VScrollMessage(ScrollCode, Pos); })) return false;
    if (footer && ScrollCode == plat::SB_LINEUP && TopRow() == RowCount() - VisibleRowCount() &&
        TopRow() > FixedRows())
        (void)setTopRow(TopRow() - 1);  // untouched after: the answer says the scroll was not swallowed
    return false;
}

void TExStringGrid::VScrollMessage(int ScrollCode, int Pos) { HandleWMVScroll(ScrollCode, Pos, nullptr); }

void TExStringGrid::SetCellScrollBar(QScrollBar* Bar, int ACol, int ARow) {
    FScrollBar = Bar;
    FScrollCol = ACol;
    FScrollRow = ARow;
}

// ---------------------------------------------------------------- drag scrolling

void TExStringGrid::HandleDragOver(TDragOverState State, int X, int Y) {
    if (!FDragScrollOptions->Active()) {
        FDragTmr.reset();
        return;
    }
    const bool wasEmpty = FDragScrollDirection.empty();
    FDragScrollDirection = TDragScrollDirections();
    if (State == dsDragLeave) {
        FDragTmr.reset();
        return;
    }
    const TDragScrollMargins& m = FDragScrollOptions->Margins();
    if (Y < m.TopMargin())
        FDragScrollDirection.include(dsdUp);
    else if (Y > height() - m.BottomMargin())
        FDragScrollDirection.include(dsdDown);
    if (X < m.LeftMargin())
        FDragScrollDirection.include(dsdLeft);
    else if (X > width() - m.RightMargin())
        FDragScrollDirection.include(dsdRight);
    if (FDragScrollDirection.empty()) {
        FDragTmr.reset();
        return;
    }
    if (!FDragTmr) {
        FDragTmr = std::make_unique<plat::TTimer>(this);
        FDragTmr->SetInterval(FDragScrollOptions->Delays().InitialDelay());
        FDragTmr->SetOnTimer([this](QObject*) { dragScrollTick(); });
    } else if (!wasEmpty) {
        FDragTmr->SetInterval(FDragScrollOptions->Delays().InitialDelay());
    }
}

void TExStringGrid::dragScrollTick() {
    if (!FDragScrollOptions->Active()) {
        // The handler runs inside the timer: it goes once the tick is over.
        if (FDragTmr) FDragTmr.release()->deleteLater();
        return;
    }
    FDragTmr->SetInterval(FDragScrollOptions->Delays().RepeatDelay());
    TDragScrollDirections dir = FDragScrollDirection;
    bool canScroll = true;
    if (!plat::callOut(this, OnDragScroll, this, TopRow(), LeftCol(), dir, canScroll)) return;
    if (!canScroll) return;
    if (dir.contains(dsdUp) && TopRow() > FixedRows() && !goTopRow(TopRow() - 1)) return;
    if (dir.contains(dsdDown) && TopRow() + VisibleRowCount() < RowCount() && !goTopRow(TopRow() + 1)) return;
    if (dir.contains(dsdLeft) && LeftCol() > FixedCols() && !setLeftCol(LeftCol() - 1)) return;
    if (dir.contains(dsdRight) && LeftCol() + VisibleColCount() < ColCount()) SetLeftCol(LeftCol() + 1);
}

// ---------------------------------------------------------------- sizes

void TExStringGrid::UpdateColumnSize(int ACol, int& AWidth) {
    if (!plat::callOut(this, OnUpdateColumnSize, this, ACol, AWidth)) return;
}

void TExStringGrid::UpdateAutoColumnSize(int ACol, int& AWidth) {
    if (!plat::callOut(this, OnUpdateColumnSize, this, ACol, AWidth)) return;
}

void TExStringGrid::notePressAhead(const QMouseEvent& Press) {
    FPressAhead = {};
    FPressAheadCol.front() = FPressAheadRow.front() = -1;
    if (IsDestroying() || !isVisible()) return;
    const QPoint at = viewport()->mapFromGlobal(Press.globalPosition().toPoint());
    if (!viewport()->rect().contains(at)) return;
    FPressAhead.Noted = true;
    FPressAhead.Stamp = Press.timestamp();
    FPressAhead.Global = Press.globalPosition();
    const plat::TGridCoord c = MouseCoord(at.x(), at.y());
    if (c.X < 0 || c.Y < 0 || c.X >= ColCount() || c.Y >= RowCount() || RealColIndex(c.X) >= AllColCount()) return;
    const plat::TRect r = CellRect(c.X, c.Y);
    if (r.IsEmpty()) return;
    FPressAheadCol.front() = RealColIndex(c.X);
    FPressAheadRow.front() = c.Y;
    FPressAhead.InCell = QPoint(at.x() - r.Left, at.y() - r.Top);
}

bool TExStringGrid::followPressAhead(int& X, int& Y) {
    if (!std::exchange(FPressAhead.Armed, false) || FPressAhead.InCell.x() < 0) return true;
    const int real = FPressAheadCol.front(), row = FPressAheadRow.front();
    if (real < 0 || row < 0 || real >= AllColCount() || row >= RowCount() || IsHiddenColumn(real)) return false;
    const plat::TRect now = CellRect(DisplColIndex(real), row);
    if (now.IsEmpty()) return false;
    X = now.Left + FPressAhead.InCell.x();
    Y = now.Top + FPressAhead.InCell.y();
    return true;
}

void TExStringGrid::MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
    const bool userPress = std::exchange(FUserPress, false);
    // The handlers told ahead of the press (the enter step of the click that focused the grid) may
    // have moved the cell pressed from under the pointer: the press acts where that cell now
    // stands, or on nothing once it went or left the screen.
    if (!followPressAhead(X, Y)) return;
    // The cell under the press, taken before the press can scroll the grid; a press within 4 pixels
    // of a column border in the header row starts sizing instead of clicking the header.
    const plat::TGridCoord pressed = MouseCoord(X, Y);
    const bool leftPress = Button == plat::mbLeft && !Shift.contains(plat::ssDouble);
    const bool inCells = pressed.X >= 0 && pressed.Y >= 0 && pressed.X < ColCount() && pressed.Y < RowCount() &&
                         RealColIndex(pressed.X) < AllColCount();
    // A double click in a range-editing grid keeps its cell without asking the changing events again.
    // The handlers called below may free the grid: the scopes put back only what is still there.
    const plat::TWatch alive(this);
    // The pressed cell's record, followed through the rows and columns the handlers on the way (an
    // edit's end and its validation) move or remove: the press acts on that record or on none.
    const gridscope::CellFollow pressedCell(*this, inCells ? RealColIndex(pressed.X) : -1, inCells ? pressed.Y : -1);
    const plat::TRect pressedRect = inCells ? CellRect(pressed.X, pressed.Y) : plat::TRect{};
    // Where the pressed record stands once the handlers on the way have run (they may scroll the
    // grid, or move its row or column), and the press point moved with it: the press acts on what
    // was pressed, or on nothing once that went or left the screen ({-1, -1}).
    struct Followed {
        plat::TGridCoord cell;
        int x, y;
    };
    const auto followPressed = [&]() -> Followed {
        const bool shown = pressedCell.Stands() && !IsHiddenColumn(pressedCell.RealCol());
        const plat::TGridCoord cell = shown ? plat::TGridCoord{DisplColIndex(pressedCell.RealCol()), pressedCell.Row()}
                                            : plat::TGridCoord{-1, -1};
        const plat::TRect now = shown ? CellRect(cell.X, cell.Y) : plat::TRect{};
        if (now.IsEmpty() || pressedRect.IsEmpty()) return {{-1, -1}, X, Y};  // off screen
        return {cell, X + now.Left - pressedRect.Left, Y + now.Top - pressedRect.Top};
    };
    const bool forceSelOn = Button == plat::mbLeft && Shift.contains(plat::ssDouble) &&
                            FMouseActions->RangeSelectAndEdit() && inCells &&
                            !IsCheckOrButtonCell(RealColIndex(pressed.X), pressed.Y);
    const auto forceSel = plat::onExitAlive(alive, [this, forceSelOn] {
        if (forceSelOn) FForceSel = false;
    });
    if (forceSelOn) FForceSel = true;
    if (leftPress) {
        FDoOnClick = FMouseDownMove = FMouseKeepDown = true;
        FSpinUpClick = FSpinDnClick = false;
        FOldKeepLeftCol = LeftCol();
        if (selectionResizePress(Shift, X, Y)) return;
        bool allow = true;
        if (!plat::callOutGuarded(this, OnCanClickCell, this, pressed.Y, pressed.X, allow)) return;
        if (!allow) return;
        if (FCellSelectorMode) {
            CellSelectorClick(pressed.X, pressed.Y);
            return;
        }
        if (!plat::runOut(this, [&] { leftPressBookkeeping(pressed, X, Y); })) return;
        if (fixedSizingPress(X, Y)) return;
        // A hot header cell is drawn down while pressed.
        if (inCells && hoverFixedCell(pressed.X, pressed.Y)) RepaintCell(pressed.X, pressed.Y);
    }
    // An anchor or a form control in the cell's text takes the press; its handlers may free the grid.
    // The handlers above may have scrolled the pressed cell away from the pointer.
    const Followed at = inCells ? followPressed() : Followed{pressed, X, Y};
    const bool anchorTook = Button == plat::mbLeft && !Shift.contains(plat::ssDouble) && at.cell.X >= FixedCols() &&
                            at.cell.Y >= FixedRows() && at.cell.X < ColCount() && at.cell.Y < RowCount() &&
                            anchorClick(at.cell.X, at.cell.Y, at.x, at.y, userPress);
    if (!alive.alive()) return;
    if (anchorTook) return;
    const Followed radioAt = inCells ? followPressed() : Followed{pressed, X, Y};
    const bool radioTook = Button == plat::mbLeft && !Shift.contains(plat::ssDouble) && radioAt.cell.X >= 0 &&
                           radioAt.cell.Y >= 0 && radioOrRatingPress(radioAt.cell.X, radioAt.cell.Y, radioAt.x, radioAt.y);
    if (!alive.alive()) return;
    if (radioTook) return;
    bool clicks = pressed.X >= 0 && pressed.Y >= 0 && !Shift.contains(plat::ssDouble);
    if (clicks && pressed.Y < FixedRows() && Options().contains(plat::goColSizing)) {
        const plat::TRect r = CellRect(pressed.X, pressed.Y);
        clicks = X - r.Left >= 4 && r.Right - X > 4;
    }
    // A plain press on a normal cell starts a new disjunct cell selection. The fixed-cell query is
    // the program's handler, which may free the grid.
    if (Button == plat::mbLeft && FMouseActions->DisjunctCellSelect() && !Shift.contains(plat::ssCtrl) &&
        pressed.X >= 0 && pressed.Y >= 0) {
        bool fixed = false;
        if (!askFixed(pressed.X, pressed.Y, fixed)) return;
        if (!fixed && FSelectedCells->Count() > 0) {
            FSelectedCells->Clear();
            InvalidateGrid();
        }
    }
    // A press on a header or a fixed cell ends the edit; fixed cells shown as buttons go down.
    bool fixedPress = leftPress && inCells && (pressed.X < FixedCols() || pressed.Y < FixedRows());
    if (leftPress && inCells && !fixedPress && !askFixed(pressed.X, pressed.Y, fixedPress)) return;
    if (fixedPress) {
        const bool ended = endEditForPress();
        if (!alive.alive()) return;
        if (!ended) return;
        const bool nodeGlyph = RealColIndex(pressed.X) == 0 && HasNodes() && IsInNodeGlyph(pressed.Y, X);
        if (FFixedAsButtons && Options().contains(plat::goFixedHorzLine) && Options().contains(plat::goFixedVertLine) &&
            !FFlat && !nodeGlyph) {
            FPushedFixedCell = {pressed.X, pressed.Y};
            RepaintCell(pressed.X, pressed.Y);
        }
    }
    const bool buttonTook = leftPress && pressed.X >= 0 && pressed.Y >= 0 && buttonPress(pressed.X, pressed.Y, X, Y);
    if (!alive.alive()) return;
    if (buttonTook) return;
    // A press on the selection of a drag source keeps the selection: a drag may start from it; the
    // release makes the cell current when none did.
    if (leftPress && FSelectionClick) {
        plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::MouseFocusReason); });
        FSortPress = pressed;
        if (!plat::callOutGuarded(this, OnMouseDown, this, Button, Shift, X, Y)) return;
        ClickCell(pressed.Y, pressed.X);
        return;
    }
    if (Button == plat::mbLeft && !Shift.contains(plat::ssDouble)) {
        FDeselectState = false;
        if (disjunctPress(pressed, Shift, X, Y)) return;
        fixedSelectClick(pressed, Shift);
    }
    {
        // A click on the current cell starts an edit only where a single click may.
        FInClick = true;
        const auto inClick = plat::onExitAlive(alive, [this] { FInClick = false; });
        const plat::TGridState before = GridState();
        const int topBefore = TopRow(), leftBefore = LeftCol();
        // An editor that this click opens puts its caret under the click; the flag lives until the
        // button is released, so a later typed key opens the editor as typing does.
        if (Button == plat::mbLeft) {
            FLButFlg = true;
            FLButPos = QPoint(X, Y);
            FSortPress = pressed;
        }
        const bool dropDownTook = leftPress && fixedDropDownPress(pressed, X);
        if (!alive.alive()) return;
        if (dropDownTook) return;
        // The press opens no editor for AlwaysEdit as the grid takes the focus: the click's own
        // rules decide.
        const bool alwaysEditWas = FNavigation->AlwaysEdit();
        const auto alwaysEditOff =
            plat::onExitAlive(alive, [this, alwaysEditWas] { FNavigation->SetAlwaysEdit(alwaysEditWas); });
        if (leftPress) FNavigation->SetAlwaysEdit(false);
        bool pressedFixed = false;
        if (leftPress && inCells && pressed.X >= FixedCols() && pressed.Y >= FixedRows() &&
            !askFixed(pressed.X, pressed.Y, pressedFixed))
            return;
        const bool normalPress = leftPress && inCells && pressed.X >= FixedCols() && pressed.Y >= FixedRows() &&
                                 !pressedFixed;
        if (normalPress) {
            // A cell that edits on its first click (or shows its combo button) closes the editor of
            // the cell before first, and the grid takes the focus from it.
            const int real = RealColIndex(pressed.X);
            // The drop-down question's handler may free the grid.
            bool combo = false;
            if (FControlLook->DropDownAlwaysVisible() && !plat::runOut(this, [&] {
                    // untouched after: the answer is read once the road has said the grid stands
                    combo = HasComboBox(real, pressed.Y);
                }))
                return;
            bool can = Options().contains(plat::goEditing) || FMouseActions->RangeSelectAndEdit();
            // The edit question is the program's handler, which may free the grid.
            if (!plat::runOut(this, [&] { CanEditCell(real, pressed.Y, can); })) return;
            if ((can || (combo && FMouseActions->EditOnDblClickOnly())) && (FMouseActions->DirectEdit() || combo) &&
                (pressed.X != Col() || pressed.Y != Row())) {
                if ((FEditMode || defaultEditorOpen()) && !HideInplaceEdit()) return;
                if (viewport()->isVisible()) plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::MouseFocusReason); });
            }
        }
        // A hidden selection takes no press.
        if (!(leftPress && FSelHidden) && !plat::runOut(this, [&] { TBaseGrid::MouseDown(Button, Shift, X, Y); })) return;
        // Check boxes, radio buttons and node glyphs act on the click itself.
        if (Button == plat::mbLeft && before == plat::gsNormal &&
            (GridState() == plat::gsNormal || GridState() == plat::gsSelecting) && !Shift.contains(plat::ssDouble)) {
            const Followed f = inCells ? followPressed() : Followed{MouseCoord(X, Y), X, Y};
            const plat::TGridCoord cell = f.cell;
            // A refused edit kept the cursor in its cell: the press toggles nothing elsewhere.
            const bool refused = FEditing && defaultEditorOpen() && (cell.X != Col() || cell.Y != Row());
            if (!refused && cell.X >= 0) {
                cellClick(cell.X, cell.Y, f.x, f.y);
                if (!alive.alive()) return;
            }
        }
        // Asked again: the click's handlers may have changed what is fixed.
        bool cellFixed = false;
        if (inCells && pressed.X >= FixedCols() && pressed.Y >= FixedRows() &&
            !askFixed(pressed.X, pressed.Y, cellFixed))
            return;
        const bool normalCell = inCells && pressed.X >= FixedCols() && pressed.Y >= FixedRows() && !cellFixed;
        if (leftPress && normalCell) {
            // A row selection keeps its columns where they were.
            if (RowSelect() && FNavigation->KeepHorizScroll() && LeftCol() != leftBefore) {
                // The scroll's notice may free the grid.
                gridscope::UpdateBlock update(*this);
                if (!setLeftCol(leftBefore)) return;
                if (!update.End()) return;
            }
            // A click on a partly shown row selects it without scrolling to it; the press ends at
            // once so that no range selection follows the pointer from there.
            if (FMouseActions->NoScrollOnPartialRow() && TopRow() != topBefore) {
                if (!goTopRow(topBefore)) return;
                MouseUp(plat::mbLeft, {}, 0, 0);
                if (!alive.alive()) return;
            }
            directEditPress(pressed, X);
            if (!alive.alive()) return;
        }
    }
    // A sizing starts: remember what is sized and how large it was.
    if (GridState() == plat::gsColSizing || GridState() == plat::gsRowSizing) {
        plat::TGridDrawInfo info;
        CalcDrawInfo(info);
        plat::TGridState st = plat::gsNormal;
        int index = -1, pos = 0, ofs = 0;
        // The sizing query is the program's code: it may free the grid.
        if (!plat::runOut(this, [&] { CalcSizingState(X, Y, st, index, pos, ofs, info); })) return;
        if (st == plat::gsColSizing && index >= 0 && index < ColCount()) {
            FColclicked = index;
            FColclickedsize = ColWidths(index);
            FColSized = true;
        } else if (st == plat::gsRowSizing && index >= 0 && index < RowCount()) {
            FRowclicked = index;
            FRowclickedsize = RowHeights(index);
            FRowSized = true;
        }
    }
    // The click events name the pressed record where the edit's end left it; none once it went.
    const plat::TGridCoord clicked = inCells ? followPressed().cell : pressed;
    if (clicks && clicked.X >= 0) {
        ClickCell(clicked.Y, clicked.X);
        if (!alive.alive()) return;
    }
    if (Button == plat::mbRight) {
        rightClick(clicked, Shift);
        if (!alive.alive()) return;
    }
    // A fixed cell edited on a single left or right click; next to a sizable border only well inside.
    if (!Shift.contains(plat::ssDouble) && pressed.X >= 0 && pressed.Y >= 0 &&
        (Button == plat::mbLeft || Button == plat::mbRight)) {
        const TGridFixedCellEdit wanted = Button == plat::mbLeft ? fceLeftClick : fceRightClick;
        const bool row = pressed.Y < FixedRows() && FMouseActions->FixedRowsEdit() == wanted;
        const bool col = !row && pressed.X < FixedCols() && FMouseActions->FixedColsEdit() == wanted;
        if (row || col) {
            const plat::TRect r = CellRect(pressed.X, pressed.Y);
            const bool sizable = Options().contains(row ? plat::goColSizing : plat::goRowSizing);
            const bool inner = X >= r.Left + 4 && X < r.Right - 4 && Y >= r.Top + 4 && Y < r.Bottom - 4;
            if (!sizable || inner) StartFixedCellEdit(pressed.X, pressed.Y);
            return;
        }
    }
    // The press of a double click comes after the grid's own double-click step: the cell under it.
    FListOnRelease = false;
    // Right of the last column a double click is one on that column's header: at its border.
    if (Button == plat::mbLeft && Shift.contains(plat::ssDouble) && pressed.X < 0 && !FFixedRowAlways &&
        ColCount() > 0) {
        const plat::TRect last = CellRect(ColCount() - 1, 0);
        const bool sized = !last.IsEmpty() && X >= last.Right && headerBorderAutoSize({ColCount() - 1, 0}, X);
        if (!alive.alive()) return;
        if (sized) return;
    }
    if (Shift.contains(plat::ssDouble) && pressed.X >= 0 && pressed.Y >= 0) {
        const bool sized = Button == plat::mbLeft && headerBorderAutoSize(pressed, X);
        if (!alive.alive()) return;
        if (sized) return;
        // A check-box or button cell took the first click; the second is no double click on it.
        if (Button == plat::mbLeft && pressed.X < ColCount() && pressed.Y < RowCount() &&
            (HasCheckBox(RealColIndex(pressed.X), pressed.Y) || HasButton(RealColIndex(pressed.X), pressed.Y)))
            return;
        QWidget* const window = this->window();
        const plat::TGridCoord dbl = inCells ? followPressed().cell : pressed;
        if (dbl.X >= 0) {
            DblClickCell(dbl.Y, dbl.X);
            if (!alive.alive()) return;
        }
        if (Button == plat::mbLeft && ((pressed.Y < FixedRows() && FMouseActions->FixedRowsEdit() == fceDblClick) ||
                                       (pressed.X < FixedCols() && FMouseActions->FixedColsEdit() == fceDblClick))) {
            StartFixedCellEdit(pressed.X, pressed.Y);
            return;
        }
        // A double-clicked drop-down cell opens its list, unless the handler took the user to another
        // window; the list waits for the release, which would otherwise close it again at once.
        bool fixed = false;
        if (Button == plat::mbLeft && pressed.X == Col() && pressed.Y == Row() && !askFixed(pressed.X, pressed.Y, fixed))
            return;
        if (Button == plat::mbLeft && pressed.X == Col() && pressed.Y == Row() && !fixed &&
            QApplication::activeWindow() == window) {
            const TEditorType ed = GetCellEditor(RealColIndex(pressed.X), pressed.Y);
            if (!alive.alive()) return;  // the editor-type handler freed the grid
            FListOnRelease = ed == edComboList || ed == edComboEdit;
        }
    }
}

void TExStringGrid::MouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
    // The move's helpers and the sizing hint go with the release (ExGridMouseMove.cpp); the handler
    // told of it may free the grid.
    if (!endMouseTracking()) return;
    // A release that ends a sizing or a move is no click on the header.
    const plat::TGridState dragged = GridState();
    // The right button does not end a row or column being moved with the left.
    if (Button == plat::mbRight && FEnhRowColMove && (dragged == plat::gsColMoving || dragged == plat::gsRowMoving))
        return;
    // A press on the header's drop-down button is no sort click, even when its menu took the hover
    // away from the header before this release.
    const bool dropDownPress = Button == plat::mbLeft && FDropDownDown;
    if (Button == plat::mbLeft) {
        FMouseKeepDown = FMouseDownMove = false;
        FOldKeepLeftCol = -1;
        FMouseSelectMode = msNormal;
        FMouseSelectStart = -1;
        if (std::exchange(FCtrlDown, false) && FCtrlCell.x() >= 0 && FCtrlCell.x() < ColCount() &&
            FCtrlCell.y() >= 0 && FCtrlCell.y() < RowCount())
            RepaintCell(FCtrlCell.x(), FCtrlCell.y());
        FDropDownDown = false;
        // The office-2007 headers drawn down by the press come up.
        if (FLook == glOffice2007) {
            for (int r = 0; r < std::min(FixedRows(), RowCount()); ++r) InvalidateRow(r);
            for (int c = 0; c < std::min(FixedCols(), ColCount()); ++c) InvalidateCol(c);
        }
        // The sizing's end handlers may free the grid: the release is taken either way.
        const plat::TWatch sizing(this);
        const bool fixedSized = fixedSizingRelease(X, Y);
        if (!sizing.alive()) return;
        if (fixedSized) {
            // The fixed area's new size is the whole of this release.
            FDoOnClick = FLButFlg = FListOnRelease = false;
            if (!plat::runOut(this, [&] { TBaseGrid::MouseUp(Button, Shift, X, Y); })) return;
            return;
        }
        if (FHoverFixedCells != hfNone && FHoverFixedX >= 0 && FHoverFixedY >= 0 && FHoverFixedX < ColCount() &&
            FHoverFixedY < RowCount())
            RepaintCell(FHoverFixedX, FHoverFixedY);
        if (const QPoint p = std::exchange(FPushedFixedCell, QPoint(-1, -1));
            p.x() >= 0 && p.x() < ColCount() && p.y() < RowCount())
            RepaintCell(p.x(), p.y());
        // The button's handler may free the grid: the release ends there.
        const plat::TWatch alive(this);
        const bool buttonTook = buttonRelease(X, Y);
        if (!alive.alive()) return;
        if (buttonTook) {
            FDoOnClick = FLButFlg = FListOnRelease = false;
            return;
        }
        if (std::exchange(FSelectionClick, false)) {
            // The press on the selection left the cursor alone: the release moves it, or, in a
            // disjunct row selection, Ctrl flips the row's flag and ends the release there.
            const plat::TGridCoord at = MouseCoord(X, Y);
            const bool normal = at.X >= FixedCols() && at.Y >= FixedRows() && at.X < ColCount() && at.Y < RowCount();
            bool fixed = false;
            if (normal && !askFixed(at.X, at.Y, fixed)) return;
            if (normal && !fixed && RealColIndex(at.X) < AllColCount()) {
                if (FMouseActions->DisjunctRowSelect()) {
                    const int row = FMouseActions->RowSelectPersistent() ? RealRowIndex(at.Y) : at.Y;
                    if (Shift.contains(plat::ssCtrl) || FMouseActions->DisjunctRowSelectNoCtrl()) {
                        // The row's select handlers may free the grid.
                        if (!plat::runOut(this, [&] { SetRowSelect(row, !GetRowSelect(row)); })) return;
                        FDoOnClick = FLButFlg = false;
                        if (!plat::callOutGuarded(this, OnMouseUp, this, Button, Shift, X, Y)) return;
                        return;
                    }
                    ClearRowSelect();
                }
                const plat::TGridCoord b = BaseCell(RealColIndex(at.X), at.Y);
                if (!plat::runOut(this, [&] { plat::TStringGrid::FocusCell(DisplColIndex(b.X), b.Y, true); })) return;
            }
        }
    }
    // A sizing released beyond the grid's far edge is given up: the size stays as it was.
    if ((dragged == plat::gsColSizing && X >= viewport()->width()) ||
        (dragged == plat::gsRowSizing && Y >= viewport()->height())) {
        SetGridState(plat::gsNormal);
        if (Button == plat::mbLeft && !plat::runOut(this, [&] { disjunctRelease(); })) return;
        FListOnRelease = FLButFlg = false;
        FColSized = FRowSized = false;
        return;
    }
    // The selection is reported at every left release (and a right one that selects), and once
    // more when the release itself changed it.
    const bool notice = Button == plat::mbLeft || (Button == plat::mbRight && FMouseActions->SelectOnRightClick());
    const plat::TGridRect before = Selection();
    if (notice && !SelectionChanged(before.Left, before.Top, before.Right, before.Bottom)) return;
    if (!plat::runOut(this, [&] { TBaseGrid::MouseUp(Button, Shift, X, Y); })) return;
    // The steps below reach the program's handlers, which may free the grid: the release ends there.
    const plat::TWatch alive(this);
    if (Button == plat::mbLeft) {
        selectionResizeRelease();
        if (!alive.alive()) return;
    }
    if (notice) {
        const plat::TGridRect after = Selection();
        if (after != before && !SelectionChanged(after.Left, after.Top, after.Right, after.Bottom)) return;
    }
    if (!filterRelease(X, Y)) return;
    if (Button == plat::mbLeft && (dragged == plat::gsNormal || dragged == plat::gsSelecting)) {
        if (!controlMouseUp(X, Y)) return;
        if (dropDownPress)
            FDblClk = false;
        else if (!headerSortClick(Shift, X, Y))
            return;
    }
    else if (Button == plat::mbLeft)
        FDblClk = false;
    if (Button == plat::mbLeft) {
        disjunctRelease();
        if (!alive.alive()) return;
    }
    if (Button == plat::mbLeft && FMouseActions->DisjunctCellSelect()) {
        const bool listed = releaseSelectedCells(Shift, X, Y);
        if (!alive.alive()) return;
        if (!listed) {
            // A refused cell.
            FListOnRelease = FLButFlg = false;
            FColSized = FRowSized = false;
            return;
        }
    }
    if (std::exchange(FListOnRelease, false) && Button == plat::mbLeft) {
        // The edit question and the editor's opening reach the program's handlers.
        const bool canShow = !FSpecialEditor && CanEditShow();
        if (!alive.alive()) return;
        if (canShow) {
            ShowInplaceEdit();
            if (!alive.alive()) return;
        }
        if (FSpecialEditor && FEditCtrl == static_cast<QWidget*>(FEditCombo) && FEditCombo->isVisible() &&
            !plat::runOut(this, [&] { FEditCombo->SetDroppedDown(true); }))
            return;
    }
    FLButFlg = false;
    if (Button == plat::mbLeft) FDoOnClick = false;
    // A sizing that left the size as it was changed nothing: it is over all the same.
    FColSized = FRowSized = false;
}

bool TExStringGrid::headerBorderAutoSize(plat::TGridCoord At, int X) {
    if (At.Y >= FixedRows() || !Options().contains(plat::goColSizing) || !FMouseActions->AutoSizeColOnDblClick())
        return false;
    // The border being double-clicked belongs to the column on its left.
    const plat::TRect r = CellRect(At.X, At.Y);
    int col = -1;
    if (X - r.Left < 4)
        col = At.X - 1;
    else if (r.Right - X < 4)
        col = At.X;
    else
        return false;
    if (col < FixedCols() || col >= ColCount()) return false;
    FDblClk = true;
    // The press started a drag sizing of that border; the double click replaces it.
    if (GridState() == plat::gsColSizing || GridState() == plat::gsRowSizing) SetGridState(plat::gsNormal);
    FColSized = FRowSized = false;
    FColclicked = FRowclicked = -1;
    bool allow = true;
    if (!plat::callOut(this, OnColumnSize, this, col, allow)) return true;
    if (allow) {
        // The sizing measures the texts, whose colour query may free the grid.
        if (!plat::runOut(this, [&] { AutoSizeCol(col); })) return true;
        if (!plat::callOut(this, OnEndColumnSize, this, col)) return true;
    }
    return true;
}

bool TExStringGrid::hasContextMenu() const {
    const Qt::ContextMenuPolicy p = contextMenuPolicy();
    return p == Qt::CustomContextMenu || p == Qt::ActionsContextMenu;
}

void TExStringGrid::rightClick(plat::TGridCoord At, plat::TShiftState Shift) {
    const bool inside = At.X >= 0 && At.Y >= 0 && At.X < ColCount() && At.Y < RowCount();
    // The fixed-cell query is the program's handler, which may free the grid.
    bool fixed = false;
    if (FMouseActions->SelectOnRightClick() && inside && !askFixed(At.X, At.Y, fixed)) return;
    if (FMouseActions->SelectOnRightClick() && inside && !fixed &&
        !(FMouseActions->DisjunctCellSelect() && IsSelectedCell(At.X, At.Y))) {
        const int real = RealColIndex(At.X);
        const plat::TGridRect sel = Selection();
        const bool onSelection = At.X >= sel.Left && At.X <= sel.Right && At.Y >= sel.Top && At.Y <= sel.Bottom;
        if (onSelection) {
            bool allow = true;
            if (!plat::callOut(this, OnSelectCell, this, At.X, At.Y, allow)) return;
        } else if (!IsCheckOrButtonCell(real, At.Y)) {
            const plat::TGridCoord rb = real < AllColCount() ? BaseCell(real, At.Y) : plat::TGridCoord{real, At.Y};
            // The edit the move ends may move or remove the clicked record: the rest names it
            // where it then stands, or no cell.
            const gridscope::CellFollow aimed(*this, real, At.Y);
            if (!plat::runOut(this, [&] { plat::TStringGrid::FocusCell(DisplColIndex(rb.X), rb.Y, true); })) return;
            const bool stands = aimed.Stands() && !IsHiddenColumn(aimed.RealCol());
            At = stands ? plat::TGridCoord{DisplColIndex(aimed.RealCol()), aimed.Row()} : plat::TGridCoord{-1, -1};
        }
        if (FMouseActions->DisjunctRowSelect() && At.X >= 0) {
            const int row = FMouseActions->RowSelectPersistent() ? RealRowIndex(At.Y) : At.Y;
            // The row's select handlers may free the grid.
            if (Shift.contains(plat::ssCtrl) || FMouseActions->DisjunctRowSelectNoCtrl()) {
                if (!plat::runOut(this, [&] { SetRowSelect(row, !GetRowSelect(row)); })) return;
            } else if (!(RowSelectCount() > 1 && GetRowSelect(row) && hasContextMenu())) {
                // A row of several flagged ones keeps them for the menu the right button opens.
                ClearRowSelect();
                if (!plat::runOut(this, [&] { SetRowSelect(row, true); })) return;
            }
        }
    }
    const bool named = inside && At.X >= 0;
    if (!plat::callOutGuarded(this, OnRightClickCell, this, named ? At.Y : -1, named ? At.X : -1)) return;
    // An address shown as a link is edited from the right button: the left one follows it.
    QString text;
    // Asked again: the click's handler may have changed the grid.
    const bool stillInside = named && At.X < ColCount() && At.Y < RowCount();
    bool urlFixed = false;
    if (FURLShow && FURLEdit && stillInside && !askFixed(At.X, At.Y, urlFixed)) return;
    if (FURLShow && FURLEdit && stillInside && !urlFixed && RealColIndex(At.X) < AllColCount()) {
        // A display handler that frees the grid ends the click.
        if (!ReadCellEx(RealColIndex(At.X), At.Y, text)) return;
    }
    if (!text.isEmpty() && ContainsURL(text)) {
        // The cell move's handlers may free the grid.
        if (!setCurrentCell(At.X, At.Y, true)) return;
        if (Col() == At.X && Row() == At.Y) ShowEditor();
    }
}

bool TExStringGrid::releaseSelectedCells(plat::TShiftState Shift, int X, int Y) {
    const plat::TGridCoord at = MouseCoord(X, Y);
    if (at.X < 0 || at.Y < 0 || at.X >= ColCount() || at.Y >= RowCount()) return true;
    const int real = RealColIndex(at.X);
    const plat::TGridCoord rb = real < AllColCount() ? BaseCell(real, at.Y) : plat::TGridCoord{real, at.Y};
    const plat::TGridCoord b{DisplColIndex(rb.X), rb.Y};
    TIntList& cells = *FSelectedCells;
    const auto indexOf = [&](int c, int r) {
        for (int i = 0; i + 1 < cells.Count(); i += 2)
            if (cells.Items(i) == c && cells.Items(i + 1) == r) return i;
        return -1;
    };
    const auto repaintListed = [&] {
        for (int i = 0; i + 1 < cells.Count(); i += 2) RepaintCell(cells.Items(i), cells.Items(i + 1));
    };
    // Each change of the list is told to its change handler, which may free the grid.
    const plat::TWatch alive{this, &cells};
    const auto addPair = [&](int c, int r) {
        cells.Add(c);
        if (!alive.alive()) return false;
        cells.Add(r);
        if (!alive.alive()) return false;
        return true;
    };
    bool fixed = false;
    if (!askFixed(b.X, b.Y, fixed)) return false;
    if (!fixed) {
        bool allow = true;
        if (!plat::callOut(this, OnSelectCell, this, b.X, b.Y, allow)) return false;
        if (!allow) return false;
        if (Shift.contains(plat::ssShift)) {
            // The released cell itself: a Shift click may list a cell twice.
            if (!addPair(at.X, at.Y)) return false;
        } else if (Shift.contains(plat::ssCtrl)) {
            if (const int i = indexOf(b.X, b.Y); i >= 0) {
                cells.Delete(i + 1);
                if (!alive.alive()) return false;
                cells.Delete(i);
                if (!alive.alive()) return false;
            } else if (!addPair(b.X, b.Y)) {
                return false;
            }
        } else {
            repaintListed();
            cells.SetValues({b.X, b.Y});
            if (!alive.alive()) return false;
        }
    } else {
        bool atFixed = false;
        if (!Shift.contains(plat::ssCtrl) && !askFixed(at.X, at.Y, atFixed)) return false;
        if (!Shift.contains(plat::ssCtrl) && !atFixed) {
            cells.Clear();
            InvalidateGrid();
        }
    }
    const plat::TGridRect s = Selection();
    if (s.Left == s.Right && s.Top == s.Bottom) {
        RepaintCell(at.X, at.Y);
        return true;
    }
    // A drag selected a block: its cells join the list, each looked up in a set of those listed (a
    // scan of the list per cell would cost the block times the list).
    const auto key = [](int c, int r) { return (uint64_t(uint32_t(c)) << 32) | uint32_t(r); };
    std::unordered_set<uint64_t> listed;
    listed.reserve(size_t(cells.Count() / 2) + size_t(s.Right - s.Left + 1) * size_t(s.Bottom - s.Top + 1));
    for (int i = 0; i + 1 < cells.Count(); i += 2) listed.insert(key(cells.Items(i), cells.Items(i + 1)));
    for (int r = s.Top; r <= s.Bottom; ++r)
        for (int c = s.Left; c <= s.Right; ++c)
            if ((c != b.X || r != b.Y) && listed.insert(key(c, r)).second && !addPair(c, r)) return false;
    repaintListed();
    RepaintCell(at.X, at.Y);
    return true;
}

void TExStringGrid::scaleOthers(bool Cols, int Index, int OldSize) {
    const int now = Cols ? ColWidths(Index) : RowHeights(Index);
    const int from = Cols ? FixedCols() : FixedRows();
    const int count = Cols ? ColCount() : RowCount();
    // Each write below re-enters the size reaction; the sizing is over for it.
    if (Cols) FColSized = false; else FRowSized = false;
    plat::TBracket held = holdScrollNotice();  // the loops below write by index
    for (int i = from; i < count && i < (Cols ? ColCount() : RowCount()); ++i) {
        if (i == Index) continue;
        const int s = Cols ? ColWidths(i) : RowHeights(i);
        const int v = int(std::nearbyint(double(s) * now / OldSize));
        // Each size may scroll the grid, whose handler may free it.
        if (!(Cols ? setColWidths(i, v) : setRowHeights(i, v))) return;
    }
}

void TExStringGrid::ColWidthsChanged() {
    // The stretched width may scroll the grid, whose handler may free it.
    if (FColchgFlg && FColumnSize->Stretch() && !FIsColChanging && FLoaded && parentWidget() &&
        FColumnSize->StretchColumn() < ColCount() &&
        !plat::runOut(this, [&] { StretchColumnToFit(FColumnSize->StretchColumn()); }))
        return;
    if (IsDesignTime()) FScrollHintWnd->hide();
    TBaseGrid::ColWidthsChanged();
    if (!placeSpecialEditor()) return;
    if (FControlList && FControlList->Count() > 0) CellControlsUpdate(false);
    FColSizeFlg = true;
    // The footer strip is a widget of its own: its cells' borders move with every width, set by
    // the program as well as by the mouse.
    if (FFloatingFooter->Visible()) FFooterPanel->Invalidate();
    if (!FColSized || FColclicked < 0 || FColclicked >= ColCount()) return;
    const int col = FColclicked;
    // The mouse release writes the width once; the column keeps moving only with its pointer.
    if (GridState() == plat::gsColSizing) return;
    // The user's sizing ends with this width: the widths the steps and handlers below set (the
    // others scaled, the end handler's own columns, the size hook's width) are set in code and come
    // back here as such, not as the user's sizing going on.
    FColSized = false;
    if (FMouseActions->AllColumnSize() && FColclickedsize > 0 &&
        !plat::runOut(this, [&] { scaleOthers(true, col, FColclickedsize); }))
        return;
    if (!plat::callOut(this, OnEndColumnSize, this, col)) return;
    // Either handler may have removed the sized column: no width is left to ask for or to set.
    int w = col < ColCount() ? ColWidths(col) : 0;
    const int before = w;
    // The size's handler, and the new width's own round of this step, may free the grid.
    if (col < ColCount() && !plat::runOut(this, [&] { UpdateColumnSize(col, w); })) return;
    bool done = true;
    if (w != before && col < ColCount()) {
        if (!plat::runOut(this, [&] { SetColWidths(col, w); })) return;
        done = false;
    }
    if (done) {
        FColclicked = -1;
        FRowclicked = -1;
    }
    if (FColumnSize->Stretch() && FScrollProportional) UpdateProportionalVScroll();
}

void TExStringGrid::RowHeightsChanged() {
    if (IsDesignTime()) FScrollHintWnd->hide();
    TBaseGrid::RowHeightsChanged();
    if (!placeSpecialEditor()) return;
    if (FControlList && FControlList->Count() > 0) CellControlsUpdate(false);
    if (!FRowSized || FRowclicked < 0 || FRowclicked >= RowCount()) return;
    if (GridState() == plat::gsRowSizing) return;
    const int row = FRowclicked;
    // The user's sizing ends with this height: the heights the scaling and the end handler set are
    // set in code and come back here as such.
    FRowSized = false;
    if (FMouseActions->AllRowSize() && FRowclickedsize > 0 &&
        !plat::runOut(this, [&] { scaleOthers(false, row, FRowclickedsize); }))
        return;
    if (!plat::callOut(this, OnEndRowSize, this, row)) return;
    FColclicked = -1;
    FRowclicked = -1;
}
