// The grid's keys: the key table that runs before the base grid's navigation, the key-down hook
// under it, the Tab advance with its tab stops, rows added, inserted and deleted from the keyboard,
// the clipboard shortcuts and the key-up step. Columns are display columns and rows display rows;
// every editability and cell-graphic test takes the real column.
#include "platform/InputOrder.h"
#include "controls/ExHTMLUtil.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "controls/ExUtil.h"
#include "grid/ExGrid.h"
#include "grid/ExGridFocus.h"
#include "grid/ExGridScopes.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QSet>
#include <algorithm>
#include <array>

using namespace plat;

namespace {

// False when the new options' steps (an edit's end, a scroll) reached a handler that freed the grid.
[[nodiscard]] bool setOption(TExStringGrid& G, TGridOption O, bool On) {
    TGridOptions o = G.Options();
    if (o.contains(O) == On) return true;
    On ? o.include(O) : o.exclude(O);
    return plat::runOut(&G, [&] { G.SetOptions(o); });
}

bool isNavigationKey(uint16_t Key) { return Key >= VK_PRIOR && Key <= VK_DOWN; }

// The clipboard shortcuts: the key, the modifier it needs, the event asked first and the operation.
struct ClipboardShortcut {
    uint16_t Key;
    TShiftStateItem Modifier;
    TClipboardEvent TExStringGrid::*Event;
    void (TExStringGrid::*Operation)();
};
const std::array<ClipboardShortcut, 6> kClipboardShortcuts{{
    {'X', ssCtrl, &TExStringGrid::OnClipboardCut, &TExStringGrid::CutSelectionToClipboard},
    {'V', ssCtrl, &TExStringGrid::OnClipboardPaste, &TExStringGrid::PasteSelectionFromClipboard},
    {VK_INSERT, ssCtrl, &TExStringGrid::OnClipboardCopy, &TExStringGrid::CopySelectionToClipboard},
    {'C', ssCtrl, &TExStringGrid::OnClipboardCopy, &TExStringGrid::CopySelectionToClipboard},
    {VK_INSERT, ssShift, &TExStringGrid::OnClipboardPaste, &TExStringGrid::PasteSelectionFromClipboard},
    {VK_DELETE, ssShift, &TExStringGrid::OnClipboardCut, &TExStringGrid::CutSelectionToClipboard},
}};

// Home and End: the key, the HomeEndKey value, whether Ctrl is down, and what the key does.
enum class HomeEndMove : uint8_t { FirstCell, LastCell, FirstRow, LastRow, CtrlFirstCell, RowStart, RowEnd };
struct HomeEndForm {
    uint16_t Key;
    THomeEndAction Mode;
    bool Ctrl;
    bool RowSelectToo;  // also in row-select mode
    HomeEndMove Move;
};
const std::array<HomeEndForm, 7> kHomeEnd{{
    {VK_HOME, heFirstLastCell, false, true, HomeEndMove::FirstCell},
    {VK_END, heFirstLastCell, false, true, HomeEndMove::LastCell},
    {VK_HOME, heFirstLastRow, false, true, HomeEndMove::FirstRow},
    {VK_END, heFirstLastRow, false, true, HomeEndMove::LastRow},
    {VK_HOME, heFirstLastColumn, true, true, HomeEndMove::CtrlFirstCell},
    {VK_HOME, heFirstLastColumn, false, false, HomeEndMove::RowStart},
    {VK_END, heFirstLastColumn, false, false, HomeEndMove::RowEnd},
}};

}  // namespace

// ---------------------------------------------------------------- small helpers

int TExStringGrid::VisibleFixedRightCols() const {
    int n = 0;
    for (int c = ColCount() - FFixedRightCols; c < ColCount(); ++c)
        if (c >= 0 && !IsHiddenColumn(RealColIndex(c))) ++n;
    return n;
}

bool TExStringGrid::IsLastNormalRow() const {
    return Row() == RowCount() - FFixedFooters - 1 || (FFloatingFooter->Visible() && Row() == RowCount() - 2);
}

void TExStringGrid::GotoFirstRow() { SetRow(FixedRows()); }

void TExStringGrid::CanAddRow(bool& CanAdd) {
    if (!plat::callOut(this, OnCanAddRow, this, CanAdd)) return;
}

void TExStringGrid::CanInsertRow(int ARow, bool& CanInsert) {
    if (!plat::callOut(this, OnCanInsertRow, this, ARow, CanInsert)) return;
}

void TExStringGrid::snapCurrent() {
    const TGridCoord b = ShownBaseCell(Col(), Row());
    if ((b.X != Col() || b.Y != Row()) && b.X >= 0 && b.X < ColCount() && b.Y >= 0 && b.Y < RowCount())
        TStringGrid::FocusCell(b.X, b.Y, true);
}

void TExStringGrid::moveCurrentTo(int ACol, int ARow) {
    ACol = std::clamp(ACol, 0, ColCount() - 1);
    ARow = std::clamp(ARow, 0, RowCount() - 1);
    // Staying is no move: the selection hook is not asked (it would end an open edit).
    if (ACol == Col() && ARow == Row()) return;
    TStringGrid::FocusCell(ACol, ARow, true);
}

bool TExStringGrid::LastRowAboveSearchFooter() const {
    if (!FSearchFooter->Visible() || !FSearchPanel) return false;
    // The bar stands below the cells' area, so a row in view whose bottom is inside that area is clear of it.
    const TRect r = TStringGrid::CellRect(LeftCol(), RowCount() - 1);
    return !r.IsEmpty() && r.Bottom <= viewport()->height();
}

void TExStringGrid::KeepLastRowAboveSearchFooter() { (void)keepLastRowAboveSearchFooter(); }

bool TExStringGrid::keepLastRowAboveSearchFooter() {
    if (!FSearchFooter->Visible()) return true;
    const plat::TWatch self(this);
    for (int guard = VisibleRowCount() + 1; guard > 0; --guard) {
        const int limit = ClientHeight() - FSearchPanel->height();
        const TRect r = TStringGrid::CellRect(std::max(LeftCol(), Col()), RowCount() - 1);
        if (r.IsEmpty() || r.Bottom <= limit) return true;
        const int before = TopRow();
        if (!plat::runOut(self, [&] { TStringGrid::SetTopRow(TopRow() + 1); })) return false;
        if (TopRow() == before) return true;
    }
    return true;
}

// ---------------------------------------------------------------- tab stops

bool TExStringGrid::IsTabStopCell(int ACol, int ARow) {
    bool stop = false;
    if (!askTabStop(ACol, ARow, stop)) return false;
    return stop;
}

bool TExStringGrid::askTabStop(int ACol, int ARow, bool& Stop) {
    Stop = false;
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return true;
    if (!Options().contains(goEditing)) {
        bool fixed = false;
        if (!askFixed(ACol, ARow, fixed)) return false;
        Stop = !fixed;
    } else if (!askEditable(RealColIndex(ACol), ARow, Stop)) {
        return false;
    }
    return plat::callOut(this, OnSelectCell, this, ACol, ARow, Stop);
}

int TExStringGrid::FirstTabStopCol(int ARow) {
    // The query's handler may free the grid: the search ends there, and the caller's watch tells.
    for (int c = 0; c < ColCount(); ++c) {
        bool stop = false;
        if (!askTabStop(c, ARow, stop)) return -1;
        if (stop) return c;
    }
    return -1;
}

int TExStringGrid::LastTabStopCol(int ARow) {
    for (int c = ColCount() - 1; c >= 0; --c) {
        bool stop = false;
        if (!askTabStop(c, ARow, stop)) return -1;
        if (stop) return c;
    }
    return -1;
}

// ---------------------------------------------------------------- the key table

void TExStringGrid::keyTable(uint16_t& Key, TShiftState Shift) {
    const int oldLeft = LeftCol();
    FMoveSelection = Selection();
    const int keyRow = Row();
    const int real = RealCol();
    // Alt is the platform's Alt key; AltGr is a key of its own here and never reads as Alt.
    const bool ctrl = Shift.contains(ssCtrl), shift = Shift.contains(ssShift), alt = Shift.contains(ssAlt);
    const bool editing = Options().contains(goEditing), rowSelect = Options().contains(goRowSelect);
    const bool enterOrF2 = Key == VK_RETURN || Key == VK_F2;
    const bool vertical = Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN;
    const auto swallow = [&] {
        // untouched after: every use returns right after, nothing of the grid is read again
        (void)plat::callOut(this, OnKeyDown, this, Key, Shift);
        Key = 0;

    };
    // Most steps below reach the program's handlers, which may free the grid: the key ends there.
    const plat::TWatch stays(this);
    // The cell's text passes the display-text handlers: false when one freed the grid.
    const auto cellText = [&](QString& Text) {
        Text.clear();
        if (real >= AllColCount() || Row() >= RowCount()) return true;
        return ReadCellEx(real, Row(), Text);
    };

    // 1. Vertical moves of a row selection keep the columns as they were.
    const bool keepLeft = vertical && rowSelect && LeftCol() != FixedCols() && FNavigation->KeepHorizScroll();
    // 2. Keys that only scroll.
    if (FNavigation->MoveScrollOnly() && (vertical || Key == VK_END || Key == VK_HOME)) {
        const bool taken = scrollOnlyKey(Key);
        if (!stays.alive()) {
            Key = 0;
            return;
        }
        if (taken) {
            Key = 0;
            return;
        }
    }
    // 3. Enter and F2 switch editing on for an editable cell of a double-click-only grid.
    if (FMouseActions->EditOnDblClickOnly() && enterOrF2 && !editing) {
        const bool range = FMouseActions->RangeSelectAndEdit();
        FMouseActions->SetRangeSelectAndEdit(true);
        bool can = false, stands = true;
        try {
            stands = askEditable(real, Row(), can);
        } catch (...) {
            if (stays.alive()) FMouseActions->SetRangeSelectAndEdit(range);
            throw;
        }
        if (!stands) return;
        FMouseActions->SetRangeSelectAndEdit(range);
        if (can && !setOption(*this, goEditing, true)) return;
    }
    // 4. Editing without goEditing.
    if (FMouseActions->RangeSelectAndEdit() && !Options().contains(goEditing) && enterOrF2) {
        bool can = false;
        if (!askEditable(real, Row(), can)) return;
        if (can) {
            if (!setOption(*this, goEditing, true)) return;
            ShowInplaceEdit();
            // The key opened the editor: going on, the base grid's Enter or F2 would close it again,
            // and so would Enter's character, which comes next.
            if (!stays.alive()) return;
            FEnterOpenedEditor = Key == VK_RETURN && EditorMode();
            swallow();
            return;
        } else {
            swallow();
            return;
        }
    }
    // 5. Ctrl+F while the search footer shows puts the focus into its text box; the key goes on.
    if (ctrl && Key == 'F' && FSearchFooter->Visible()) FSearchPanel->EditControl()->setFocus(Qt::ShortcutFocusReason);
    // 6. Enter and F2 on a cell that cannot be edited.
    if (enterOrF2 && Options().contains(goEditing)) {
        bool can = false;
        if (!askEditable(real, Row(), can)) return;
        if (!can) {
            swallow();
            return;
        }
    }
    // 7. A cell of form controls takes Enter and F2 itself.
    if (enterOrF2) {
        QString text;
        if (!cellText(text)) return;
        if (ClassifyCellText(text, FEnableHTML) == 1 && HasControlTag(text)) {
            Key = 0;
            return;
        }
    }
    // 8. Enter on a cell that cannot be edited: OnKeyDown, and the key goes no further (its
    // character still comes, and OnKeyPress with it). No form here previews keys.
    if (Key == VK_RETURN) {
        bool can = false;
        if (!askEditable(real, Row(), can)) return;
        if (!can) {
            swallow();
            return;
        }
    }
    // 9. Enter and Space on a check box, radio or button cell; the key goes on.
    if ((Key == VK_RETURN || Key == VK_SPACE) && IsCheckOrButtonCell(real, Row()) && !clickableCellKey(Key)) return;
    // 10. Home and End.
    if (Key == VK_HOME || Key == VK_END) {
        const bool taken = homeEndKey(Key, Shift);
        if (!stays.alive()) return;  // a move's handler freed the grid
        if (taken) {
            swallow();
            return;
        }
    }
    // 11. Left and Right on a merged node row expand and contract the node; the key goes on.
    if ((Key == VK_LEFT || Key == VK_RIGHT) && IsNode(Row()) && real < AllColCount() && IsMergedCell(real, Row())) {
        // The node's handlers may free the grid.
        if (Key == VK_RIGHT) {
            ExpandNode(RealRowIndex(Row()));
            if (!stays.alive()) return;
        } else {
            ContractNode(RealRowIndex(Row()));
            if (!stays.alive()) return;
        }
    }
    // 12. Left and Right of a row selection scroll the columns.
    if ((Key == VK_LEFT || Key == VK_RIGHT) && rowSelect && !IsNode(Row())) {
        const auto scroll = [&] {
            if (ColCount() <= VisibleColCount()) return;
            // The scroll's handler may free the grid.
            if (Key == VK_LEFT && LeftCol() > FixedCols() && !setLeftCol(LeftCol() - 1)) return;
            if (Key == VK_RIGHT && LeftCol() + VisibleColCount() < ColCount() && !setLeftCol(LeftCol() + 1)) return;
        };
        if (FNavigation->LeftRightRowSelect()) {
            if (ctrl) scroll();
            if (!stays.alive()) return;
        } else {
            scroll();
            if (stays.alive()) swallow();
            return;
        }
    }
    // 13. Tab with goTabs is the Tab advance and nothing else.
    if (Key == VK_TAB) {
        if (!Options().contains(goTabs)) return;
        Key = 0;
        AdvanceOnTab(shift);
        if (!stays.alive()) return;
        const TGridRect s = Selection();
        if (s != FMoveSelection) (void)SelectionChanged(s.Left, s.Top, s.Right, s.Bottom);
        return;
    }
    // 14. Arrows jump over cells reported fixed.
    if (FNavigation->SkipFixedCells()) {
        const bool taken = skipFixedKey(Key, Shift);
        if (!stays.alive()) return;
        if (taken) return;
    }
    // 15. Down on the last normal row appends one.
    if (Key == VK_DOWN && IsLastNormalRow() && FNavigation->AppendOnArrowDown()) {
        AppendRowAtEnd();
        if (!stays.alive()) return;
    }
    // 16. A drawn selection rectangle follows a selection that already changed.
    if (Selection() != FMoveSelection && FSelectionRectangle) {
        RepaintRect(Selection());
        FMoveSelection = Selection();
    }
    // 17. The search footer covers the last rows: the moves there keep them clear of it.
    bool lockTop = false;
    const int keptTop = TopRow();
    const bool searchShown = FSearchFooter->Visible();
    // A merged block's base cell stands for the block: its far edges decide the last row and column.
    const TGridCoord curExt = ShownSpan(Col(), Row());
    const bool lastRow = Row() + curExt.Y >= RowCount() - 1;
    if (searchShown && TopRow() >= RowCount() - VisibleRowCount()) {
        if (Key == VK_DOWN && lastRow) {
            if (!keepLastRowAboveSearchFooter()) return;
            swallow();
            return;
        }
        if (lastRow &&
            ((Key == VK_RIGHT && Col() + curExt.X >= ColCount() - 1) || (Key == VK_LEFT && Col() == FixedCols()))) {
            swallow();
            return;
        }
        const bool moveAtEnd = lastRow && (Key == VK_NEXT || Key == VK_END || Key == VK_LEFT || Key == VK_RIGHT);
        const bool otherKey = Key != VK_SHIFT && Key != VK_MENU && !isNavigationKey(Key);
        lockTop = moveAtEnd || otherKey;
    }
    // 18. The inherited handling: the key-down hook and the base grid's navigation.
    const uint16_t key = Key;
    std::optional<gridscope::UpdateBlock> update;
    if (lockTop || keepLeft) update.emplace(*this);
    const plat::TWatch alive(this);
    HandleKeyDown(Key, Shift);
    // The key's handlers may have freed the grid.
    if (!alive.alive()) return;
    if (lockTop && key != VK_NEXT && key != VK_END && key != VK_LEFT && key != VK_RIGHT && key != VK_DOWN &&
        !plat::runOut(this, [&] { TStringGrid::SetTopRow(std::clamp(keptTop, FixedRows(), RowCount() - 1)); }))
        return;
    if (keepLeft && !plat::runOut(this, [&] { SetLeftCol(oldLeft); })) return;
    if (update && !update->End()) return;
    if (searchShown && Row() == RowCount() - 1 &&
        (key == VK_NEXT || key == VK_END || key == VK_LEFT || key == VK_RIGHT || key == VK_DOWN)) {
        const int limit = ClientHeight() - FSearchPanel->height() + 2;
        for (int guard = VisibleRowCount() + 1; guard > 0; --guard) {
            const TRect r = TStringGrid::CellRect(Col(), Row());
            if (r.IsEmpty() || r.Bottom <= limit) break;
            const int before = TopRow();
            if (!plat::runOut(this, [&] { TStringGrid::SetTopRow(TopRow() + 1); })) return;
            if (TopRow() == before) break;
        }
    }
    // A key its OnKeyDown took ends here; the base grid takes F2, Esc and Enter itself.
    if (Key == 0 && key != VK_F2 && key != VK_RETURN && key != VK_ESCAPE) return;
    // 19. After the inherited handling.
    {
        // The clipboard's handlers may free the grid.
        const bool taken = clipboardKey(key, Shift);
        if (!stays.alive()) return;
        if (taken) return;
    }
    if (key == VK_INSERT && FNavigation->AllowInsertRow() && !ctrl && !shift && !alt && !insertRowKey()) return;
    if (key == VK_DELETE && FNavigation->AllowDeleteRow() && !alt && !deleteRowKey()) return;
    if (key == 'A' && ctrl) {
        if (!rowSelect && !Options().contains(goRangeSelect)) return;
        if (!selectAllKey()) return;
    }
    disjunctKey(key, Shift);
    if (!stays.alive()) return;
    if (key == VK_RETURN || key == VK_F2) {
        if (!RememberOldCell(Col(), Row())) return;
        QString text;
        if (!cellText(text)) return;
        if (HasControlTag(text)) {
            FocusNextCellControl(Col(), Row(), QString());
            if (!stays.alive()) return;
        }
    }
    const TGridRect s = Selection();
    if (s != FMoveSelection) {
        if (!SelectionChanged(s.Left, s.Top, s.Right, s.Bottom)) return;
        FMoveSelection = s;
    }
    (void)keyRow;
}

bool TExStringGrid::scrollOnlyKey(uint16_t Key) {
    const int vis = VisibleRowCount(), top = TopRow(), fixed = FixedRows();
    int to = top;
    switch (Key) {
        case VK_PRIOR: to = top > vis + fixed ? top - vis : fixed; break;
        case VK_NEXT:
            if (top + vis < RowCount()) to = top + vis;
            break;
        case VK_END: to = RowCount() - vis; break;
        case VK_HOME: to = fixed; break;
        case VK_UP:
            if (top > fixed) to = top - 1;
            break;
        case VK_DOWN:
            if (top + vis < RowCount()) to = top + 1;
            break;
        default: return false;
    }
    // The scroll's handler may free the grid; the caller touches nothing of it after a taken key.
    if (to != top) (void)setTopRow(to);  // untouched after: the answer says the key was taken
    return true;
}

bool TExStringGrid::clickableCellKey(uint16_t Key) {
    const int real = RealCol(), row = Row();
    bool canEdit = Options().contains(goEditing) || FMouseActions->RangeSelectAndEdit();
    const plat::TWatch alive(this);
    CanEditCell(real, row, canEdit);
    if (!alive.alive()) return false;
    const bool space = Key == VK_SPACE;
    if (space && (canEdit || FControlLook->CheckAlwaysActive()) && HasCheckBox(real, row)) {
        // As a click on the box does; a toggle that was refused tells nothing. The toggle's
        // handlers may free the grid: its false says that too.
        const bool toggled = ToggleCellCheck(real, row, true);
        if (!alive.alive()) return false;
        if (toggled) {
            if (FShowModified->Enabled()) {
                // The modified-rows list tells its change, a handler's road that may free the grid.
                SetRowModified(row, true);
                if (!alive.alive()) return false;
                RepaintCell(0, row);
            }
            bool state = false;
            // The state's text is the program's to give, and its handler may free the grid.
            GetCheckBoxState(real, RealRowIndex(row), state);
            if (!alive.alive()) return false;
            CheckBoxClick(real, row, state);
            if (!alive.alive()) return false;
        }
    } else if (space && (canEdit || FControlLook->RadioAlwaysActive()) && IsRadio(real, row)) {
        const bool cycled = CycleCellRadio(this, real, row, false);
        if (!alive.alive()) return false;
        if (cycled) {
            int idx = -1;
            GetRadioIdx(real, row, idx);
            if (!plat::callOut(this, OnRadioClick, this, real, row, idx)) return false;
        }
    } else if (space && (canEdit || FControlLook->RadioAlwaysActive()) && HasRadioButton(real, row)) {
        SetRadioButtonColumnIndex(real, row);
        if (!plat::callOut(this, OnRadioButtonClick, this, real, row)) return false;
    } else if (canEdit && HasButton(real, row)) {
        ButtonClick(real, row);
        if (!alive.alive()) return false;
    }
    RepaintCell(Col(), row);
    return true;
}

bool TExStringGrid::homeEndKey(uint16_t Key, TShiftState Shift) {
    const bool ctrl = Shift.contains(ssCtrl), shift = Shift.contains(ssShift);
    const bool rowSelect = Options().contains(goRowSelect);
    const THomeEndAction mode = FNavigation->HomeEndKey();
    const auto form = std::find_if(kHomeEnd.begin(), kHomeEnd.end(), [&](const HomeEndForm& f) {
        return f.Key == Key && f.Mode == mode && f.Ctrl == ctrl && (f.RowSelectToo || !rowSelect);
    });
    if (form == kHomeEnd.end()) return false;
    if (mode != heFirstLastCell && FFixedRowAlways && RowCount() == 1) return false;
    const int lastRow = FFloatingFooter->Visible() && RowCount() > 2 ? RowCount() - 2 : RowCount() - FFixedFooters - 1;
    const int keyRow = Row(), oldLeft = LeftCol();
    const bool disjunct = FMouseActions->DisjunctRowSelect();
    // Home and End of whole rows: the row flags follow, a Shift selects the rows passed over.
    const auto rowsTo = [&](int Target) {
        // The row flags' handlers may free the grid: the move ends there.
        if (!shift) {
            const plat::TWatch flags(this);
            if (disjunct && (!plat::runOut(flags, [&] { ClearRowSelect(); }) ||
                             !plat::runOut(flags, [&] { SyncRowSelectWithSelection(true); })))
                return;
        } else {
            const bool down = Target > keyRow;
            TStringGrid::SetSelection({down ? FixedCols() : ColCount() - 1, keyRow, down ? ColCount() - 1 : FixedCols(),
                                       Target});
            if (disjunct && !plat::runOut(this, [&] { SyncRowSelectWithSelection(true); })) return;
        }
        if (rowSelect && FNavigation->KeepHorizScroll()) {
            gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
            if (!setLeftCol(oldLeft)) return;
            if (!update.End()) return;
        }
    };
    // Each move may reach the selection and scroll handlers, which may free the grid.
    const plat::TWatch alive(this);
    switch (form->Move) {
        case HomeEndMove::FirstCell:
            if (!plat::runOut(alive, [&] { moveCurrentTo(FixedCols(), FixedRows()); })) return true;
            snapCurrent();
            break;
        case HomeEndMove::LastCell:
            if (!plat::runOut(alive, [&] { moveCurrentTo(ColCount() - 1, RowCount() - 1); })) return true;
            snapCurrent();
            break;
        case HomeEndMove::FirstRow:
            if (!goRow(FixedRows())) return true;
            snapCurrent();
            if (!alive.alive()) return true;
            rowsTo(FixedRows());
            break;
        case HomeEndMove::LastRow:
            if (!goRow(std::max(lastRow, FixedRows()))) return true;
            if ((FFixedFooters > 0 || FFloatingFooter->Visible()) &&
                !plat::runOut(alive, [&] { TStringGrid::SetTopRow(RowCount() - VisibleRowCount()); }))
                return true;
            snapCurrent();
            if (!alive.alive()) return true;
            rowsTo(Row());
            break;
        case HomeEndMove::CtrlFirstCell: {
            if (!goRow(FixedRows())) return true;
            const int first = FirstTabStopCol(Row());
            if (!alive.alive()) return true;  // the tab-stop query's handler freed the grid
            moveCurrentTo(first >= 0 ? first : FixedCols(), Row());
            if (!alive.alive()) return true;
            snapCurrent();
            if (!alive.alive()) return true;
            if (!setLeftCol(FirstNavigableCol())) return true;
            break;
        }
        case HomeEndMove::RowStart:
            if (shift) {
                TStringGrid::SetSelection({FixedCols(), Row(), Col(), Row()});
                RepaintRow(Row());
            } else {
                const int first = FirstTabStopCol(Row());
                if (!alive.alive()) return true;  // the tab-stop query's handler freed the grid
                moveCurrentTo(first >= 0 ? first : FixedCols(), Row());
                if (!alive.alive()) return true;
                snapCurrent();
                if (!alive.alive()) return true;
                if (!setLeftCol(FirstNavigableCol())) return true;
            }
            break;
        case HomeEndMove::RowEnd:
            if (shift) {
                TStringGrid::SetSelection({Col(), Row(), ColCount() - FFixedRightCols - 1, Row()});
                RepaintRow(Row());
            } else {
                moveCurrentTo(ColCount() - 1, Row());
                if (!alive.alive()) return true;
                snapCurrent();
                if (!alive.alive()) return true;
                if (!setLeftCol(ColCount() - VisibleColCount())) return true;
            }
            break;
    }
    return true;
}

bool TExStringGrid::skipFixedKey(uint16_t& Key, TShiftState Shift) {
    uint16_t k = Key;
    if (UseRightToLeftAlignment() && (k == VK_LEFT || k == VK_RIGHT)) k = k == VK_LEFT ? VK_RIGHT : VK_LEFT;
    const bool rowSelect = Options().contains(goRowSelect);
    const int col = Col(), row = Row();
    // Read up front: the walk below must not touch the grid once the fixed-cell query has freed it.
    const int firstCol = FixedCols(), lastCol = ColCount() - FFixedRightCols - 1;
    const int firstRow = FixedRows(), endRow = RowCount() - FFixedFooters;
    bool gone = false;
    auto fixedCell = [&](int ACol, int ARow) {
        bool fixed = false;
        if (!gone && !askFixed(ACol, ARow, fixed)) gone = true;
        return !gone && fixed;
    };
    int target = -1;
    bool horizontal = true;
    switch (k) {
        case VK_LEFT:
            if (col > firstCol && fixedCell(col - 1, row)) {
                int c = col - 1;
                while (c >= firstCol && fixedCell(c, row)) --c;
                if (c >= firstCol) target = c;
            }
            break;
        case VK_RIGHT:
            if (col < lastCol && fixedCell(col + 1, row)) {
                int c = col + 1;
                while (c <= lastCol && fixedCell(c, row)) ++c;
                if (c <= lastCol) target = c;
            }
            break;
        case VK_UP:
            horizontal = false;
            if (row > firstRow && fixedCell(col, row - 1)) {
                int r = row - 1;
                if (!rowSelect)
                    while (r >= firstRow && fixedCell(col, r)) --r;
                if (r >= firstRow && (rowSelect || !fixedCell(col, r))) target = r;
            }
            break;
        case VK_DOWN:
            horizontal = false;
            if (row + 1 < endRow && fixedCell(col, row + 1)) {
                int r = row + 1;
                if (!rowSelect)
                    while (r < endRow && fixedCell(col, r)) ++r;
                if (r < endRow && (rowSelect || !fixedCell(col, r))) target = r;
            }
            break;
        default: return false;
    }
    if (gone) return true;
    if (target < 0) return false;
    const int toCol = horizontal ? target : col, toRow = horizontal ? row : target;
    if (!plat::runOut(this, [&] { moveCurrentTo(toCol, toRow); })) return true;
    if (!plat::callOut(this, OnKeyDown, this, Key, Shift)) return true;
    Key = 0;
    return true;
}

bool TExStringGrid::clipboardKey(uint16_t Key, TShiftState Shift) {
    if (!FNavigation->AllowClipboardShortCuts()) return false;
    for (const ClipboardShortcut& s : kClipboardShortcuts) {
        if (s.Key != Key || !Shift.contains(s.Modifier)) continue;
        // Ctrl+Insert is no Shift+Insert, and Shift+Delete needs Ctrl up.
        if (s.Modifier == ssShift && Shift.contains(ssCtrl)) continue;
        bool allow = true;
        // Either step may free the grid; the key is taken all the same and ends here.
        if ((this->*s.Event) && !plat::callOut(this, this->*s.Event, this, allow)) return true;
        if (allow) (this->*s.Operation)();
        return true;
    }
    return false;
}

bool TExStringGrid::insertRowKey() {
    const plat::TWatch alive(this);
    bool canInsert = true;
    CanInsertRow(Row(), canInsert);
    if (!alive.alive()) return false;
    if (!canInsert) return true;
    const bool filtered = FFilterActive;
    const int realRow = RealRowIndex(Row());
    if (!switchFilter(false)) return false;
    // Rows hidden without the filter stay hidden: the record is found again among the shown rows.
    const int shownRow = DisplRowIndex(realRow);
    if (shownRow < RowCount() && !goRow(shownRow)) return false;
    int at = shownRow, back = shownRow;
    if (FNavigation->InsertPosition() == pInsertAfter) {
        at = shownRow + 1;
        if (at < RowCount()) back = at;
        if (FFixedRowAlways && FixedRows() == RowCount()) {
            at = Row();
            back = 1;
        } else if (Row() == RowCount() - 1) {
            // After the last row is a new last row, and the cursor goes to it; a node grid adds
            // its rows through the last one's level.
            at = HasNodes() ? Row() : RowCount();
            back = at;
        }
    }
    if (!AutoInsertRow(at)) return false;
    if (!plat::callOut(this, OnAutoInsertRow, this, RealRowIndex(at))) return false;
    FGridModified = true;
    if (!switchFilter(filtered)) return false;
    if (back >= 0 && back < RowCount() && !goRow(back)) return false;
    return CalcFooter(-1);
}

bool TExStringGrid::deleteRowKey() {
    if (RowCount() - FFixedFooters - FixedRows() < 1) return true;
    const int realRow = RealRowIndex(Row());
    const bool filtered = FFilterActive;
    if (!switchFilter(false)) return false;
    bool canDelete = true;
    if (!plat::callOut(this, OnCanDeleteRow, this, realRow, canDelete)) return false;
    if (!canDelete) return switchFilter(filtered);
    // The hook takes a shown row; rows hidden without the filter stay hidden.
    if (!AutoDeleteRow(DisplRowIndex(realRow))) return false;
    if (!switchFilter(filtered)) return false;
    if (FFloatingFooter->Visible() && Row() == RowCount() - 1 && RowCount() >= 2 && !goRow(RowCount() - 2))
        return false;
    if (!RememberOldCell(Col(), Row())) return false;
    FGridModified = true;
    return CalcFooter(-1);
}

bool TExStringGrid::selectAllKey() {
    const TGridRect all{FirstNavigableCol(), FixedRows(), ColCount() - FFixedRightCols - 1,
                        RowCount() - FFixedFooters - 1};
    if (all.Right < all.Left || all.Bottom < all.Top) return true;
    // The selection and the click below reach the program's handlers, which may free the grid.
    const plat::TWatch alive(this);
    if (!plat::runOut(this, [&] { TStringGrid::SetSelection(all); })) return false;
    const TRect cell = TStringGrid::CellRect(all.Right, all.Bottom);
    if (!cell.IsEmpty()) {
        if (!plat::runOut(this, [&] { MouseDown(mbLeft, {}, cell.Left + 2, cell.Top + 2); })) return false;
        if (!plat::runOut(this, [&] { MouseUp(mbLeft, {}, cell.Left + 2, cell.Top + 2); })) return false;
    }
    // The rows are flagged once the click is over: a plain press clears the row flags, and its
    // release flags only the row under it. The click's handlers may have changed the rows.
    if (FMouseActions->DisjunctRowSelect()) {
        const int bottom = std::min(all.Bottom, RowCount() - FFixedFooters - 1);
        for (int r = all.Top; r <= bottom; ++r) {
            SetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(r) : r, true);
            if (!alive.alive()) return false;
        }
    }
    return plat::runOut(this, [&] { TStringGrid::SetSelection(all); });
}

void TExStringGrid::disjunctKey(uint16_t Key, TShiftState Shift) {
    const bool rows = FMouseActions->DisjunctRowSelect(), cols = FMouseActions->DisjunctColSelect();
    if (!rows && !cols) return;
    // The row flags' handlers may free the grid: the key ends there (its caller watches it too).
    const plat::TWatch watch(this);
    if (isNavigationKey(Key)) {
        const bool plain = !Shift.contains(ssShift) && !Shift.contains(ssCtrl);
        if (rows) {
            if (plain) ClearRowSelect();
            if (!plat::runOut(watch, [&] {
                    if (Shift.contains(ssShift))
                        SyncRowSelectWithSelection(true);
                    else
                        SetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(Row()) : Row(), true);
                }))
                return;
        }
        if (cols) {
            if (plain) ClearColSelect();
            if (Shift.contains(ssShift))
                SyncColSelectWithSelection(true);
            else
                SetColSelect(Col(), true);
        }
    } else if (Key == VK_SPACE) {
        if (rows) {
            const int r = FMouseActions->RowSelectPersistent() ? RealRowIndex(Row()) : Row();
            if (!plat::runOut(watch, [&] { SetRowSelect(r, !GetRowSelect(r)); })) return;
        }
        if (cols) SetColSelect(Col(), !GetColSelect(Col()));
    }
}

// ---------------------------------------------------------------- the key-down hook

void TExStringGrid::HandleKeyDown(uint16_t& Key, TShiftState Shift) {
    FLastKeyCell = {Col(), Row()};
    const int keyCol = Col(), keyRow = Row();
    const uint16_t key = Key;
    const TGridRect before = Selection();
    // 2. Merged blocks, the hidden last row, the platform's navigation.
    if (!plat::runOut(this, [&] { TBaseGrid::KeyDown(Key, Shift); })) return;
    // 3. Ctrl+Up and Ctrl+Down move the selected rows. The move's notice and each move of the
    // current cell below reach the program's handlers, which may free the grid: the key ends there.
    const plat::TWatch alive(this);
    const int top = std::min(before.Top, before.Bottom), bottom = std::max(before.Top, before.Bottom);
    if (FNavigation->CursorMoveRows() && Shift.contains(ssCtrl) && (key == VK_DOWN || key == VK_UP)) {
        const int step = key == VK_DOWN ? 1 : -1;
        const bool can = step > 0 ? bottom < RowCount() - 1 : top > FixedRows();
        if (can) {
            if (top == bottom) {
                MoveRow(keyRow, keyRow + step);
                if (!alive.alive()) return;
                if (!plat::runOut(alive, [&] { moveCurrentTo(keyCol, keyRow + step); })) return;
            } else {
                if (!plat::runOut(this, [&] { MoveRows(top, step > 0 ? bottom + 2 : top - 1, bottom - top + 1); }))
                    return;
                if (!plat::runOut(this, [&] {
                        TStringGrid::SetSelection({FixedCols(), top + step, ColCount() - 1, bottom + step});
                    }))
                    return;
            }
            if (!alive.alive()) return;
        }
    }
    // 4. Arrows that wrap, judged from the cell where the key went down.
    const TCursorAdvance advance = FNavigation->CursorAdvance();
    if (advance != caDefault && (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN)) {
        const bool snake = advance == caSnake;
        const int lastCol = ColCount() - FFixedRightCols - 1, lastRow = RowCount() - FFixedFooters - 1;
        // The key went down on a merged block's base cell: the block's far edges are where Right
        // and Down leave it.
        const TGridCoord ext = ShownSpan(keyCol, keyRow);
        const int keyRight = keyCol + ext.X, keyBottom = keyRow + ext.Y;
        int col = -1, row = keyRow;
        if (key == VK_LEFT && keyCol == FixedCols()) {
            col = lastCol;
            if (snake && keyRow > FixedRows()) row = keyRow - 1;
        } else if (key == VK_RIGHT && keyCol <= lastCol && keyRight >= lastCol) {
            col = FixedCols();
            if (snake && keyBottom < lastRow) row = keyBottom + 1;
        } else if (key == VK_UP && keyRow == FixedRows()) {
            col = keyCol;
            row = lastRow;
            if (snake && keyCol > FixedCols()) col = keyCol - 1;
        } else if (key == VK_DOWN && keyRow <= lastRow && keyBottom >= lastRow) {
            col = keyCol;
            row = FixedRows();
            if (snake && keyRight < lastCol) col = keyRight + 1;
        }
        if (col >= 0 && row >= 0 && !plat::runOut(alive, [&] { moveCurrentTo(col, row); })) return;
    }
    // 5. A move refused by a disabled row goes on to the nearest enabled one.
    if (FUseEnabledRows && FNavigation->SkipDisabledRows() && (key == VK_UP || key == VK_DOWN) && Row() == keyRow) {
        if (key == VK_UP) {
            for (int r = keyRow - 1; r >= FixedRows(); --r)
                if (GetRowEnabled(r)) {
                    if (!plat::runOut(alive, [&] { moveCurrentTo(Col(), r); })) return;
                    break;
                }
        } else {
            for (int r = keyRow + 1; r < RowCount(); ++r)
                if (GetRowEnabled(r)) {
                    if (!plat::runOut(alive, [&] { moveCurrentTo(Col(), r); })) return;
                    break;
                }
        }
        if (!alive.alive()) return;
    }
    // 6. The partner grid follows.
    // The partner's moves reach its handlers, which may free either grid.
    if (TStringGrid* other = FSyncGrid->Grid()) {
        if (FSyncGrid->SelectionColumn() && Col() < other->ColCount() &&
            !plat::runOut({this, other}, [&] { other->SetCol(Col()); }))
            return;
        if (FSyncGrid->SelectionRow() && Row() < other->RowCount()) other->SetRow(Row());
    }
}

// ---------------------------------------------------------------- rows added by the keys

void TExStringGrid::AppendRowAtEnd() {
    bool canAdd = true;
    const plat::TWatch alive(this);
    CanAddRow(canAdd);
    if (!alive.alive() || !canAdd) return;
    // The open edit ends before the place of the new row is read: its handlers may move rows.
    if (!changeBegins()) return;
    // The count hook grows the grid; a shown floating footer's row moves to the new end with it.
    // Footer rows stay the last rows, with their texts: the new row comes above them.
    const int footers = FFloatingFooter->Visible() ? 0 : std::clamp(FFixedFooters, 0, RowCount());
    // Either step may scroll the grid, whose handler may free it.
    // The row is cleared and announced below only once it stands: a handler of the edit's end that
    // moved rows leaves it out, and the row at its place is another's.
    if (footers > 0) {
        if (!insertRows(RowCount() - footers, 1, true)) return;
    } else if (!changeRowCount(RowCount() + 1)) {
        return;
    }
    const int added = FFloatingFooter->Visible() && RowCount() > 2 ? RowCount() - 2 : RowCount() - footers - 1;
    // The store gives the row empty; only the number a fixed first column writes stays.
    const int firstCleared = FixedCols() > 0 ? 1 : 0;
    for (int c = firstCleared; c < TotalColCount(); ++c) {
        if (!GridCells(c, added).isEmpty()) SetGridCells(c, added, QString());
        if (GridObjects(c, added)) FreeCellProperties(c, added);
    }
    if (FFloatingFooter->Visible() || FFixedFooters > 0) {
        moveCurrentTo(Col(), std::min(Row() + 1, RowCount() - 1));
        if (!alive.alive()) return;
    }
    if (FFloatingFooter->Visible() && !CalcFooter(-1)) return;
    if (!plat::callOut(this, OnAutoAddRow, this, RowCount() - FFixedFooters - 1)) return;
}

// ---------------------------------------------------------------- the Tab advance

void TExStringGrid::tabToNextControl(bool Backward) {
    // The key is over before the focus moves: the grid still ends its own steps for this Tab.
    QPointer<TExStringGrid> self(this);
    plat::runAheadOfInput(this, [self, Backward] {
        if (!self || !self->window()) return;
        guarded([&] { (void)gridfocus::FocusPast(self, Backward); });
    });
}

bool TExStringGrid::tabStep(bool Backward) {
    const bool byRows = FNavigation->TabAdvanceDirection() == adLeftRight;
    const int first = FirstNavigableCol();
    const int lastCol = ColCount() - VisibleFixedRightCols() - 1;
    const int lastRow = FFloatingFooter->Visible() && RowCount() > 2 ? RowCount() - 2 : RowCount() - FFixedFooters - 1;
    const int col = Col(), row = Row();
    const TGridCoord span = ShownSpan(col, row);
    bool handOff = false;
    // Each move reaches the selection handlers, which may free the grid: the step ends there, and
    // the caller reads its own watch.
    const plat::TWatch alive(this);
    const auto move = [&](int c, int r) { return plat::runOut(alive, [&] { moveCurrentTo(c, r); }); };
    const auto forced = [&](int c, int r) {
        const bool was = std::exchange(FForceSel, true);
        const auto back = plat::onExitAlive(alive, [this, was] { FForceSel = was; });
        return move(c, r);
    };
    const auto isBase = [&](int c, int r) {
        const int rc = RealColIndex(c);
        return rc >= AllColCount() || IsBaseCell(rc, r);
    };
    if (Backward) {
        if (!byRows) {
            if (row > FixedRows()) {
                if (!move(col, row - 1)) return false;
            } else {
                if (!move(col > first ? col - 1 : lastCol, lastRow)) return false;
            }
        } else if (col > first) {
            int c = col - 1;
            for (; c >= first; --c) {
                bool stop = false;
                if (!askTabStop(c, row, stop)) return false;
                if (stop && isBase(c, row)) break;
            }
            if (c >= first) {
                if (!move(c, row)) return false;
            } else {
                const int prev = row > FixedRows() ? row - 1 : lastRow;
                const int stop = LastTabStopCol(prev);
                if (!alive.alive()) return false;
                if (!move(stop >= 0 ? stop : lastCol, prev)) return false;
                if (row <= FixedRows() && !plat::runOut(alive, [&] { ScrollInView(Col(), Row()); })) return false;
                if (!plat::runOut(alive, [&] { snapCurrent(); })) return false;
            }
        } else {
            int c = lastCol;
            for (; c >= FixedCols(); --c) {
                bool stop = false;
                if (!askTabStop(c, row, stop)) return false;
                if (stop) break;
            }
            if (!move(std::max(c, FixedCols()), row > FixedRows() ? row - 1 : lastRow)) return false;
        }
        return true;
    }
    if (!byRows) {
        if (row + span.Y + 1 < RowCount() - FFixedFooters && row + span.Y + 1 <= lastRow) {
            if (!move(col, row + span.Y + 1)) return false;
        } else {
            if (!plat::runOut(alive, [&] { GotoFirstRow(); })) return false;
            if (col < lastCol) {
                if (!move(col + 1, Row())) return false;
            } else {
                if (!move(first, Row())) return false;
                handOff = true;
            }
        }
    } else if (col + span.X < lastCol) {
        int c = col + span.X + 1;
        for (; c <= lastCol; ++c) {
            bool stop = false;
            if (!askTabStop(c, row, stop)) return false;
            if (stop) break;
        }
        if (c <= lastCol) {
            if (!move(c, row)) return false;
        } else if (row < lastRow) {
            // Past the row's last tab stop: into the next row, when the changing events allow it.
            const bool was = std::exchange(FForceSel, true);
            const auto back = plat::onExitAlive(alive, [this, was] { FForceSel = was; });
            const int next = FirstTabStopCol(row + 1);
            if (!alive.alive()) return false;
            const int to = next >= 0 ? next : FixedCols();
            bool allow = true;
            if (!plat::callOut(this, OnRowChanging, this, row, row + 1, allow)) return false;
            if (!plat::callOut(this, OnCellChanging, this, row, col, row + 1, to, allow)) return false;
            if (!plat::callOut(this, OnColChanging, this, col, to, allow)) return false;
            if (allow && !move(to, row + 1)) return false;
        } else {
            const int stop = FirstTabStopCol(FixedRows());
            if (!alive.alive()) return false;
            if (!forced(stop >= 0 ? stop : FixedCols(), FixedRows())) return false;
            handOff = true;
        }
    } else if (row < lastRow) {
        int r = row + 1, c = -1;
        for (; r <= lastRow && c < 0; ++r)
            for (int k = first; k < ColCount() && c < 0; ++k) {
                // The tab-stop query asks the selection handler, which may free the grid.
                bool stop = false;
                if (isBase(k, r) && !askTabStop(k, r, stop)) return false;
                if (stop) c = k;
            }
        if (c >= 0) {
            if (!forced(c, r - 1)) return false;
        } else {
            // No row has a tab stop: to the bottom-right cell, and the advance goes on from there.
            if (!move(lastCol, lastRow)) return false;
        }
    } else {
        bool added = false;
        if (!FNavigation->TabToNextAtEnd() && FNavigation->AdvanceInsert()) {
            bool canAdd = true;
            CanAddRow(canAdd);
            if (!alive.alive()) return false;
            // The open edit ends before the place of the new row is read: its handlers may move rows.
            if (canAdd && !changeBegins()) return false;
            if (canAdd) {
                if (FFloatingFooter->Visible() && RowCount() > 1) {
                    if (!plat::runOut(alive, [&] { InsertRows(RowCount() - 1, 1); })) return false;
                    if (!move(Col(), RowCount() - 2)) return false;
                } else if (const int footers = std::clamp(FFixedFooters, 0, RowCount()); footers > 0) {
                    // Above the footer rows, which stay the last rows with their texts.
                    if (!plat::runOut(alive, [&] { InsertRows(RowCount() - footers, 1); })) return false;
                    if (!move(Col(), RowCount() - footers - 1)) return false;
                } else {
                    if (!plat::runOut(alive, [&] { SetRowCount(RowCount() + 1); })) return false;
                    if (!move(Col(), RowCount() - 1)) return false;
                }
                if (!plat::callOut(this, OnAutoAddRow, this, RowCount() - FFixedFooters - 1)) return false;
                added = true;
            }
        }
        if (!added && !goRow(FixedRows())) return false;
        const int stop = FirstTabStopCol(Row());
        if (!alive.alive()) return false;
        if (!move(stop >= 0 ? stop : FixedCols(), Row())) return false;
        handOff = true;
    }
    if (handOff && parentWidget() && FNavigation->TabToNextAtEnd()) {
        tabToNextControl(false);
        return false;
    }
    return true;
}

bool TExStringGrid::AdvanceOnTab(bool Backward) {
    // 1. OnKeyDown sees the Tab first; a handler that changes the key stops the advance.
    if (OnKeyDown) {
        uint16_t key = VK_TAB;
        TShiftState shift;
        if (Backward) shift.include(ssShift);
        if (!plat::callOut(this, OnKeyDown, this, key, shift)) return false;
        if (key != VK_TAB) return true;
    }
    // 2. A nested advance that did not move returns at once.
    if (Col() == FLastTabCol && Row() == FLastTabRow) return true;
    // A step's handlers may free the grid: the advance ends there, and the marks go with it.
    const plat::TWatch alive(this);
    struct Done {
        QPointer<TExStringGrid> g;
        ~Done() {
            if (g) g->FLastTabCol = g->FLastTabRow = -1;
        }
    } done{this};
    const TGridCoord start{Col(), Row()};
    bool result = true;
    // 3.-5. One move, and again while goEditing lands on a cell that cannot be edited: a walk,
    // not a recursion, that ends where it started, on a move that did not move, when it comes
    // round to the first cell it reached, or after one visit of every cell.
    const int64_t cells = int64_t(ColCount()) * RowCount() + 1;
    TGridCoord firstReached{-1, -1};
    for (int64_t step = 0; step < cells; ++step) {
        FLastTabCol = Col();
        FLastTabRow = Row();
        result = tabStep(Backward);
        if (!alive.alive()) return false;
        if (!result) break;
        const TGridCoord now{Col(), Row()};
        const bool stays = now.X == FLastTabCol && now.Y == FLastTabRow;
        bool editable = true;
        if (Options().contains(goEditing) && !askEditable(RealCol(), Row(), editable)) return false;
        const bool needsEdit = !editable;
        if (!needsEdit || stays || now == start || now == firstReached) break;
        if (step == 0) firstReached = now;
    }
    // 6. The editor opens in the cell reached, as a click there would open it; a walk that found
    // no editable cell opens none.
    bool editable = true;
    if (Options().contains(goEditing) && !askEditable(RealCol(), Row(), editable)) return false;
    if (result && editable && FNavigation->AdvanceAutoEdit() && !IsCheckOrButtonCell(RealCol(), Row()) &&
        !plat::runOut(this, [&] { ClickCellAt(Col(), Row()); }))
        return false;
    // 7.
    // The enter steps the focus change tells (the always-edit editor) come as the setFocus returns.
    if (FNavigation->AlwaysEdit())  // untouched after: only the local result is read
        (void)plat::runOut(this, [&] { plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); }); });
    return result;
}

void TExStringGrid::ClickCellAt(int ACol, int ARow) {
    const TRect r = CellRect(ACol, ARow);
    if (r.IsEmpty()) return;
    // The press may free the grid: the flag and the mouse handlers go back only on a grid still there.
    const plat::TWatch alive(this);
    const bool wasForced = std::exchange(FForceSel, true);
    const auto forced = plat::onExitAlive(alive, [this, wasForced] { FForceSel = wasForced; });
    struct Quiet {
        const plat::TWatch& alive;
        TMouseEvent& down;
        TMouseEvent& up;
        TMouseEvent keptDown, keptUp;
        Quiet(const plat::TWatch& a, TMouseEvent& d, TMouseEvent& u)
            : alive(a), down(d), up(u), keptDown(std::move(d)), keptUp(std::move(u)) {
            down = nullptr;
            up = nullptr;
        }
        ~Quiet() {
            if (!alive.alive()) return;
            down = std::move(keptDown);
            up = std::move(keptUp);
        }
    } quiet(alive, OnMouseDown, OnMouseUp);
    if (!plat::runOut(this, [&] { TBaseGrid::MouseDown(mbLeft, {}, r.Left + 2, r.Top + 2); })) return;
    if (!plat::runOut(this, [&] { TBaseGrid::MouseUp(mbLeft, {}, r.Left + 2, r.Top + 2); })) return;
}

// ---------------------------------------------------------------- key up

void TExStringGrid::KeyUp(uint16_t& Key, TShiftState Shift) {
    // Moving keys end the lookup text; Home does not.
    static constexpr std::array<uint16_t, 9> kEndLookup{VK_PRIOR, VK_NEXT, VK_END,    VK_LEFT,  VK_UP,
                                                        VK_RIGHT, VK_DOWN, VK_INSERT, VK_DELETE};
    if (std::find(kEndLookup.begin(), kEndLookup.end(), Key) != kEndLookup.end()) FSearchInc.clear();
    const uint16_t key = Key;
    const TGridRect old = Selection();
    if (!plat::runOut(this, [&] { TBaseGrid::KeyUp(Key, Shift); })) return;
    const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
    if (FNavigation->AlwaysEdit() && (arrow || (key == VK_TAB && Options().contains(goTabs))) && !EditorMode() &&
        !FSpecialEditor) {
        bool editable = false;
        if (!askEditable(RealCol(), Row(), editable)) return;
        if (editable && !EditorMode() && !plat::runOut(this, [&] { ShowInplaceEdit(); })) return;
    }
    const TGridRect now = Selection();
    if (now != FMoveSelection && (arrow || key == VK_TAB) && !SelectionChanged(now.Left, now.Top, now.Right, now.Bottom))
        return;
    if (!FMouseActions->DisjunctCellSelect() || Options().contains(goEditing)) return;
    if (!Shift.contains(ssShift) && key != VK_SPACE) return;
    // The selected-cell list holds (column, row) pairs; a set of the pairs it holds answers "listed?"
    // at once, so a key-up costs what the list and the two rectangles hold, not their product.
    // The pairs are edited as a copy and handed back whole: the list tells its change, a road to
    // the program's code that may free the grid, and the key ends there.
    const auto keyOf = [](int c, int r) { return (quint64(quint32(c)) << 32) | quint32(r); };
    std::vector<int32_t> pairs;
    QSet<quint64> listed;
    const auto load = [&] {
        const TIntList& cells = *FSelectedCells;
        pairs.clear();
        pairs.reserve(size_t(cells.Count()));
        for (int i = 0; i < cells.Count(); ++i) pairs.push_back(cells.Items(i));
        listed.clear();
        listed.reserve(int(pairs.size() / 2));
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) listed.insert(keyOf(pairs[i], pairs[i + 1]));
    };
    const auto store = [&] { return plat::runOut(this, [&] { FSelectedCells->SetValues(pairs); }); };
    const auto indexOf = [&](int c, int r) -> std::ptrdiff_t {
        if (!listed.contains(keyOf(c, r))) return -1;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            if (pairs[i] == c && pairs[i + 1] == r) return std::ptrdiff_t(i);
        return -1;
    };
    const auto add = [&](int c, int r) {
        if (listed.contains(keyOf(c, r))) return;
        listed.insert(keyOf(c, r));
        pairs.push_back(c);
        pairs.push_back(r);
    };
    const auto remove = [&](int c, int r) {
        if (const std::ptrdiff_t i = indexOf(c, r); i >= 0) {
            pairs.erase(pairs.begin() + i, pairs.begin() + i + 2);
            listed.remove(keyOf(c, r));
        }
    };
    load();
    if (Shift.contains(ssShift)) {
        // The old rectangle's pairs go in one pass that keeps the others in their order.
        const auto inOld = [&](int c, int r) {
            return c >= old.Left && c <= old.Right && r >= old.Top && r <= old.Bottom;
        };
        std::vector<int32_t> kept;
        kept.reserve(pairs.size());
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const int c = pairs[i], r = pairs[i + 1];
            if (inOld(c, r)) {
                listed.remove(keyOf(c, r));
                continue;
            }
            kept.push_back(c);
            kept.push_back(r);
        }
        // The new rectangle's pairs not listed yet follow, and the list takes the whole at once.
        for (int r = now.Top; r <= now.Bottom; ++r)
            for (int c = now.Left; c <= now.Right; ++c)
                if ((c != Col() || r != Row()) && !listed.contains(keyOf(c, r))) {
                    listed.insert(keyOf(c, r));
                    kept.push_back(c);
                    kept.push_back(r);
                }
        pairs = std::move(kept);
        if (!store()) return;
    }
    if (key != VK_SPACE) return;
    const TGridCoord b = ShownBaseCell(Col(), Row());
    const int bc = b.X;
    bool fixed = false;
    if (!askFixed(bc, b.Y, fixed) || fixed) return;
    bool allow = true;
    if (!plat::callOut(this, OnSelectCell, this, bc, b.Y, allow)) return;
    if (!allow) return;
    // The handlers asked may have changed the list meanwhile.
    load();
    if (!Shift.contains(ssCtrl)) {
        pairs.clear();
        listed.clear();
        add(bc, b.Y);
    } else if (indexOf(bc, b.Y) >= 0) {
        remove(bc, b.Y);
    } else {
        add(bc, b.Y);
    }
    for (int r = now.Top; r <= now.Bottom; ++r)
        for (int c = now.Left; c <= now.Right; ++c)
            if (c != bc || r != b.Y) add(c, r);
    if (!store()) return;
    RepaintCell(Col(), Row());
}
