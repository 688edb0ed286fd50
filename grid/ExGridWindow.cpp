// The grid as a window: focus in and out, the cursor over the cells, the control notices, the
// grid timer (tick count, lookup expiry, focus that follows the mouse, blinking cells), the size
// step with the proportional and stretched columns, the owner form's resize and the reference
// widths the proportional sizing scales.
#include "controls/ExUtil.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "grid/ExGrid.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace plat;

namespace {

// Whether a text holds a blink tag: "<BLI" in any mix of upper and lower case.
bool hasBlinkTag(QStringView Text) {
    const qsizetype n = Text.size();
    for (qsizetype i = Text.indexOf(u'<'); i >= 0 && i + 3 < n; i = Text.indexOf(u'<', i + 1)) {
        const auto up = [&](qsizetype k) { return char16_t(Text[k].unicode() & ~char16_t(0x20)); };
        if (up(i + 1) == u'B' && up(i + 2) == u'L' && up(i + 3) == u'I') return true;
    }
    return false;
}

// The select-mode cursors, drawn for the grid: a black arrow with a white rim on a 32 x 32 field,
// the hot spot at its tip. Points are the arrow's outline.
struct CursorPicture {
    int Id;
    QPoint HotSpot;
    std::array<QPoint, 7> Outline;
};
const std::array<CursorPicture, 4> kSelectCursors{{
    // 8010: the row selector, an arrow pointing right.
    {8010, {15, 8}, {{{2, 5}, {9, 5}, {9, 1}, {15, 8}, {9, 15}, {9, 11}, {2, 11}}}},
    // 8011: the column selector, an arrow pointing down.
    {8011, {8, 15}, {{{5, 2}, {11, 2}, {11, 9}, {15, 9}, {8, 15}, {1, 9}, {5, 9}}}},
    // 8012: the whole grid, an arrow pointing down and right.
    {8012, {14, 14}, {{{3, 1}, {10, 8}, {12, 6}, {14, 14}, {6, 12}, {8, 10}, {1, 3}}}},
    // 8014: the cell selector, a cross of four short arms.
    {8014, {8, 8}, {{{8, 1}, {10, 7}, {15, 8}, {10, 9}, {8, 15}, {6, 9}, {1, 8}}}},
}};

}  // namespace

// ---------------------------------------------------------------- settings with a writer

void TExStringGrid::SetIntegralHeight(const bool& Value) {
    FIntegralHeight = Value;
    // The bounds rule fits the height to whole rows.
    SetBounds(x(), y(), width(), height());
}

void TExStringGrid::InitOrigColSizes() {
    FOrigColSizes->Clear();
    // The list's change notice may reach the program, which may free the grid.
    for (int c = 0; c < ColCount(); ++c)
        if (!plat::runOut(this, [&] { FOrigColSizes->Add(ColWidths(c)); })) return;
    FOldSize = width();
}

void TExStringGrid::ApplyVCLStyleColors() {
    // Only the platform's own look runs here: no application style paints the cells.
    FUseVCLStyles = false;
}

plat::TCanvas& TExStringGrid::FooterCanvas() { return FFooterPanel->Canvas(); }

void TExStringGrid::ResetFixedCellHighlight() {
    FColSizeFlg = false;
    FColSized = FRowSized = false;
    if (FHoverFixedCells == hfNone || FHoverFixedX < 0 || FHoverFixedY < 0) return;
    const int c = FHoverFixedX, r = FHoverFixedY;
    FHoverFixedX = FHoverFixedY = -1;
    if (c < ColCount() && r < RowCount()) RepaintCell(c, r);
}

// ---------------------------------------------------------------- cursor

QCursor TExStringGrid::selectModeCursor(int Id) {
    const auto it =
        std::find_if(kSelectCursors.begin(), kSelectCursors.end(), [Id](const CursorPicture& p) { return p.Id == Id; });
    if (it == kSelectCursors.end()) return QCursor(Qt::ArrowCursor);
    QPixmap pm(17, 17);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::black);
        p.drawPolygon(it->Outline.data(), int(it->Outline.size()));
    }
    return QCursor(pm, it->HotSpot.x(), it->HotSpot.y());
}

void TExStringGrid::UpdateCellCursor(int X, int Y) {
    // The cursor handler may free the grid: the flag is put back only on a grid that is left.
    FInvokedChange = true;
    const auto invoked = plat::onExitAlive(this, [this] { FInvokedChange = false; });
    const bool sizing = GridState() == gsColSizing || GridState() == gsRowSizing;
    int id = 0;
    if (!sizing) {
        switch (FMouseSelectMode) {
            case msColumn: id = 8011; break;
            case msRow: id = 8010; break;
            case msAll:
            case msResize: id = 8012; break;
            default:
                if (FCellSelectorMode) id = 8014;
                break;
        }
    }
    if (id != 0) {
        viewport()->setCursor(selectModeCursor(id));
    } else {
        const TGridCoord cell = MouseCoord(X, Y);
        // The cursor handler may free the grid.
        if (cell.X >= 0 && cell.Y >= 0 && !plat::runOut(this, [&] { GetCellCursor(cell.X, cell.Y, X, Y); })) return;
    }
    // A fixed border that sizes, or may size, shows the split cursor whatever the mode.
    TGridDrawInfo info;
    CalcDrawInfo(info);
    TGridState st = gsNormal;
    int index = -1, pos = 0, ofs = 0;
    if (!plat::runOut(this, [&] { CalcSizingState(X, Y, st, index, pos, ofs, info); })) return;
    if (GridState() == gsColSizing || st == gsColSizing)
        viewport()->setCursor(Qt::SplitHCursor);
    else if (GridState() == gsRowSizing || st == gsRowSizing)
        viewport()->setCursor(Qt::SplitVCursor);
}

// ---------------------------------------------------------------- focus

// Called in the focus event: what blocks the step (a focus change the grid makes itself, focus back
// from its own editor controls) is read now; what the step does (the selection, an editor opening)
// reaches the program's handlers, so it is told once Qt's focus change is over, after the base's
// part. A focus move the grid makes itself tells it as soon as its setFocus returns, so the grid's
// next steps find the editor as before (focusNotices::OwnCall).
void TExStringGrid::DoEnter() {
    // Back from one of the grid's own editor controls the grid was never left.
    const bool entered = !FBlockFocus && !std::exchange(FFocusFromEditCtrl, false);
    const bool invoked = FInvokedFocusChange;
    // The base's part tells the program the grid was entered, whose handler may free it: inside
    // Qt's focus change it waits as this step's own part does (no call out in the focus event).
    if (entered) {
        const plat::TWatch alive(this);
        TBaseGrid::DoEnter();
        if (!alive.alive()) return;
    }
    plat::focusNotices::Tell(this, [this, entered, invoked] {
        if (IsDestroying()) return;
        if (entered) {
            // The cell as it was when the grid was entered, also when a selection handler raised.
            // A handler may free the grid: then nothing is remembered. The cell's display-text
            // handler, asked as it is remembered, may free it too: the notice ends there.
            const plat::TWatch alive(this);
            {
                const auto remember = plat::onExitAlive(alive, [this] {
                    (void)RememberOldCell(Col(), Row());  // the scope's last step
                });
                if ((Options().contains(goEditing) || FMouseActions->RangeSelectAndEdit()) &&
                    !plat::runOut(alive, [&] { SelectCell(Col(), Row()); }))
                    return;
            }
            // The remembering, as the scope ends, reads the cell as shown.
            if (!alive.alive()) return;
        }
        // The focus comes: the editor of an always-editing grid opens, or a merged current cell shows
        // its whole block focused again.
        if (invoked || HasCheckBox(RealCol(), Row())) return;
        // Opening the editor asks the cell's handlers, which may free the grid.
        bool opened = false;
        if (!plat::runOut(this, [&] {
                // untouched after: the answer is read once the road has said the grid stands
                opened = AlwaysEditOnFocus();
            }) ||
            opened)
            return;
        const int real = RealCol();
        if (real < AllColCount() && Row() < RowCount() && IsMergedCell(real, Row())) RepaintCell(Col(), Row());
    });
}

// Called in the focus event, as DoEnter: what blocks the step is read now; what it does (the row
// flags, the base's exit) reaches the program's handlers, which may free the grid or its window
// while Qt still holds the control taking the focus, so it is told once Qt's focus change is over.
void TExStringGrid::DoExit() {
    // A special edit that is ending keeps the grid as it is; focus that goes to one of the grid's
    // own editor controls does not leave the grid.
    if (FBlockKill) return;
    if (QWidget* to = QApplication::focusWidget(); to && to != viewport() && isAncestorOf(to)) return;
    plat::focusNotices::Tell(this, [this] {
        if (IsDestroying()) return;
        // A row or column being moved stops where it is.
        if (FEnhRowColMove && (GridState() == gsRowMoving || GridState() == gsColMoving))
            viewport()->unsetCursor();
        const int real = RealCol();
        if (real < AllColCount() && Row() < RowCount() && IsMergedCell(real, Row())) RepaintCell(Col(), Row());
        if (FCtrlDown) {
            FCtrlDown = false;
            if (FCtrlCell.x() >= 0 && FCtrlCell.x() < ColCount() && FCtrlCell.y() >= 0 && FCtrlCell.y() < RowCount())
                RepaintCell(FCtrlCell.x(), FCtrlCell.y());
        }
        if (FSelChange && FMouseActions->DisjunctRowSelect() &&
            !plat::runOut(this, [&] { SyncRowSelectWithSelection(false); }))
            return;
        FSelChange = false;
        if (!plat::runOut(this, [&] { TBaseGrid::DoExit(); })) return;
    });
}

// ---------------------------------------------------------------- notices

namespace {
// Events Qt sends the viewport from inside its own code (painting, hiding, showing, laying out,
// moving the focus or the pointer) and goes on with the viewport after: nothing the grid does for
// them here reaches the program (the grid's paint and its resize steps keep their handlers for
// their own roads, and the enter and exit steps and the mouse notices wait until Qt is done).
bool viewportQtStep(QEvent::Type t) {
    switch (t) {
        case QEvent::Paint:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::FocusAboutToChange:
        case QEvent::Enter:
        case QEvent::Leave: return true;
        default: return false;
    }
}
}  // namespace

bool TExStringGrid::viewportEvent(QEvent* event) {
    if (IsDestroying()) return TBaseGrid::viewportEvent(event);
    // Proportional bars follow a paint while the first paint of a grid that is no tab stop is due
    // (a tab stop: every paint), and a released left button.
    const QEvent::Type t = event->type();
    // The leave only cools what the pointer made hot.
    if (t == QEvent::Leave) guarded([this] { HandleCMMouseLeave(); });
    if ((t == QEvent::Paint && FScrollProportional && FPaintCount == 0 && !IsDesignTime()) ||
        t == QEvent::MouseButtonRelease) {
        guarded([this] {
            UpdateProportionalVScroll();
            UpdateProportionalHScroll();
        });
    }
    // Whatever moves the row, a partner that follows the selection row follows it.
    const int row = Row();
    if (viewportQtStep(t)) {
        // No call out: a row the step moved is followed once Qt is done with the viewport.
        const plat::TWatch alive(this);
        const bool result = TBaseGrid::viewportEvent(event);
        if (alive.alive() && Row() != row && FSyncGrid->SelectionRow())
            plat::focusNotices::Tell(this, [this] {
                if (IsDestroying() || !FSyncGrid->SelectionRow()) return;
                if (TStringGrid* other = FSyncGrid->Grid(); other && Row() < other->RowCount())
                    guarded([&] { other->SetRow(Row()); });
            });
        return result;
    }
    // The event reaches handlers (a wheel's, a context menu's, a drop's) that may free the grid:
    // Qt then delivers it no further (not to the freed viewport).
    bool result = false;
    if (!plat::runOut(this, [&] { result = TBaseGrid::viewportEvent(event); })) return true;
    if (Row() != row && FSyncGrid->SelectionRow())
        if (TStringGrid* other = FSyncGrid->Grid(); other && Row() < other->RowCount())
            guarded([&] { other->SetRow(Row()); });
    return result;
}

void TExStringGrid::changeEvent(QEvent* event) {
    TBaseGrid::changeEvent(event);
    switch (event->type()) {
        case QEvent::EnabledChange: RepaintGrid(); break;
        case QEvent::PaletteChange:
            if (FFloatingFooter->Visible()) FFooterPanel->Invalidate();
            break;
        case QEvent::StyleChange: guarded([this] { HandleStyleChanged(); }); break;
        default: break;
    }
}

// ---------------------------------------------------------------- grid timer

void TExStringGrid::GridTimer() {
    ++FTimerTicks;
    searchTick();
    if (FHovering && !IsDesignTime() && !hoverTick()) return;
    if (FEnableBlink) (void)blinkTick();  // the tick's last step
}

bool TExStringGrid::hoverTick() {
    const QPoint pos = QCursor::pos();
    // Only over the cells' own window: a border, a bar or another window changes nothing.
    if (QApplication::widgetAt(pos) != viewport()) return true;
    const QPoint p = viewport()->mapFromGlobal(pos);
    if (!viewport()->rect().contains(p)) return true;
    const TGridCoord cell = MouseCoord(p.x(), p.y());
    if (cell.X < FixedCols() || cell.Y < FixedRows() || cell.X >= ColCount() || cell.Y >= RowCount()) return true;
    plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::MouseFocusReason); });
    // The row's move may free the grid, or narrow it under the cell taken before.
    if (!goRow(cell.Y)) return false;
    return cell.X >= ColCount() || goCol(cell.X);
}

bool TExStringGrid::repaintBlinking(int ACol, int ARow) {
    const int real = RealColIndex(ACol);
    QString text;
    if (real >= AllColCount() || ARow >= RowCount()) return true;
    // A display handler that frees the grid leaves nothing to repaint.
    if (!ReadCellEx(real, ARow, text)) return false;
    if (hasBlinkTag(text)) RepaintCell(ACol, ARow);
    return true;
}

bool TExStringGrid::blinkTick() {
    FGridBlink = !FGridBlink;
    // Only what is on screen: the scrolling cells, the fixed rows over the shown columns and the
    // fixed columns beside the shown rows; the fixed corner never blinks. A display handler may
    // change the counts: each bound is read again.
    const int top = TopRow(), left = LeftCol();
    for (int r = top; r < std::min(top + VisibleRowCount(), RowCount()); ++r)
        for (int c = left; c < std::min(left + VisibleColCount(), ColCount()); ++c)
            if (!repaintBlinking(c, r)) return false;
    for (int r = 0; r < FixedRows(); ++r)
        for (int c = left; c < std::min(left + VisibleColCount(), ColCount()); ++c)
            if (!repaintBlinking(c, r)) return false;
    for (int c = 0; c < FixedCols(); ++c)
        for (int r = top; r < std::min(top + VisibleRowCount(), RowCount()); ++r)
            if (!repaintBlinking(c, r)) return false;
    return true;
}

// ---------------------------------------------------------------- sizing

bool TExStringGrid::sizeStep(int ClientW) {
    // 1. The search strip takes its height again (a second value, so that it really lays out).
    if (FSearchPanel && FSearchFooter->Visible() && FSearchPanel->isVisible()) {
        FSearchPanel->setFixedHeight(33);
        FSearchPanel->setFixedHeight(32);
        LayoutPanels();
    }
    // 2. Widths in proportion to the width the grid had when it loaded.
    if (FOldSize > 0 && FColumnSize->SynchWithGrid()) {
        // A grid freed as its edit ended is told by the caller's watch.
        if (!HideInplaceEdit()) return true;
        const double f = BorderStyle() == bsSingle ? double(ClientW + 2) / FOldSize : double(ClientW) / FOldSize;
        const int from = FColumnSize->SynchNormalCellsOnly() ? FixedCols() : 0;
        const int to = FColumnSize->SynchNormalCellsOnly() ? ColCount() - FFixedRightCols - 1 : ColCount() - 1;
        // Each width may scroll the grid, whose handler may free it.
        plat::TBracket held = holdScrollNotice();  // the loops below write by index
        for (int i = from; i <= to && i < FOrigColSizes->Count() && i < ColCount(); ++i)
            if (!setColWidths(i, int(std::trunc(FOrigColSizes->Items(i) * f)))) return true;
        if (!held.End()) return true;
    }
    // 3. The stretched column; the bars follow their ranges.
    bool stretched = false;
    if (FLoaded && parentWidget() && FColumnSize->Stretch() &&
        (FScrollBarAlways == saNone || FScrollBarAlways == saVert) && ColCount() > 0 &&
        FColumnSize->StretchColumn() < ColCount()) {
        const int k = FColumnSize->StretchColumn() == -1 ? ColCount() - 1 : FColumnSize->StretchColumn();
        int64_t others = 0;
        for (int c = 0; c < ColCount(); ++c)
            if (c != k) others += ColWidths(c);
        if (others < width()) {
            if (!plat::runOut(this, [&] { StretchColumnToFit(FColumnSize->StretchColumn()); })) return true;
            stretched = true;
        }
        if (FScrollBarAlways == saNone) {
            // Shown exactly when the columns (rows) overflow: the bar as its range asks.
            if (ScrollBars() == ssHorizontal || ScrollBars() == ssBoth)
                setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            if (ScrollBars() == ssVertical || ScrollBars() == ssBoth) setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
    }
    return stretched;
}

void TExStringGrid::syncFlatBars() {
    if (FDisableSize) return;
    FDisableSize = true;
    struct Back {
        bool& f;
        ~Back() { f = false; }
    } back{FDisableSize};
    // The flat bars are the grid's own bars in a flat style: they carry the window's ranges
    // already; a bar the scroll style leaves out stays hidden.
    if (ScrollBars() != ssHorizontal && ScrollBars() != ssBoth) setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (ScrollBars() != ssVertical && ScrollBars() != ssBoth) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TExStringGrid::FormResized(QWidget* Sender, const std::function<void()>& FormHandler) {
    if (IsDesignTime() || IsDestroying()) return;
    // 1. The grid keeps its distance to the form's edges; a size of 0 or less is refused, the form's
    // size it was measured from kept.
    if (FSizeWithForm && Sender && Sender->isWindow()) {
        const int w = Sender->width() + width() - FPrevSizeX;
        const int h = Sender->height() + height() - FPrevSizeY;
        if (w > 0 && h > 0) {
            SetBounds(x(), y(), w, h);
            FPrevSizeX = Sender->width();
            FPrevSizeY = Sender->height();
        }
    }
    // 2. The form's own resize handling; what it raises stays here.
    if (FormHandler) {
        try {
            FormHandler();
        } catch (...) {
        }
    }
    // 3. A stretched column the grid no longer has stretches nothing.
    if (FColumnSize->StretchColumn() < ColCount()) StretchColumnToFit(FColumnSize->StretchColumn());
}
