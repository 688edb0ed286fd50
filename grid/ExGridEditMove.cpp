// In-place editing, second half: the selection hook that switches editing cell by cell, the
// changing events, the advance after Enter, the editors' keys before the key table, the characters
// typed on the cells and the incremental search.
#include "controls/ExHTMLRender.h"
#include "platform/FocusNotices.h"
#include "platform/CallOut.h"
#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"
#include "controls/SgCombo.h"
#include "controls/TextCase.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridScopes.h"
#include "platform/FormatSettings.h"
#include "platform/InplaceEdit.h"

#include <QLineEdit>

#include <utility>

namespace {

// False when the new options' steps (an edit's end, a scroll) reached a handler that freed the grid.
[[nodiscard]] bool setOption(TExStringGrid& G, plat::TGridOption O, bool On) {
    plat::TGridOptions o = G.Options();
    if (o.contains(O) == On) return true;
    if (On)
        o.include(O);
    else
        o.exclude(O);
    return plat::runOut(&G, [&] { G.SetOptions(o); });
}

}  // namespace

// ---------------------------------------------------------------- changing events

void TExStringGrid::CellChanging(int NewCol, int NewRow, bool& Allow) {
    if (NewRow != Row() && OnRowChanging && !plat::callOut(this, OnRowChanging, this, Row(), NewRow, Allow)) return;
    if (NewCol != Col() && OnColChanging && !plat::callOut(this, OnColChanging, this, Col(), NewCol, Allow)) return;
    if (NewCol == Col() && NewRow == Row()) return;
    if (OnCellChanging && !FDisableChange && !plat::callOut(this, OnCellChanging, this, Row(), Col(), NewRow, NewCol, Allow)) return;
}

// ---------------------------------------------------------------- the selection hook

bool TExStringGrid::SelectCell(int ACol, int ARow) {
    // The handlers asked below may free the grid: then the move is refused and nothing is read.
    const plat::TWatch alive(this);
    const plat::TGridRect oldSel = Selection();
    auto repaintIndicators = [&](int A, int B) {
        if (FRowIndicator.Empty() || FixedCols() == 0) return;
        RepaintCell(0, A);
        RepaintCell(0, B);
    };
    if (FForceSel) {
        repaintIndicators(Row(), ARow);
        return true;
    }
    if (!parentWidget()) return true;
    // The stored text: the cache Esc puts back must never be the display hooks' text.
    auto textOf = [&](int C, int R) { return C >= 0 ? storedText(RealColIndex(C), R) : QString(); };
    FEditText = textOf(ACol, ARow);

    // The footer rows: the floating footer's row is never current, and the cell stays above the strips.
    const int searchH = FSearchFooter->Visible() ? FSearchPanel->height() + 2 : 0;
    if (FFloatingFooter->Visible()) {
        const int visRows = VisibleRowCount();
        if (FFloatingFooter->FooterStyle() == fsFixedLastRow) {
            if (ARow == RowCount() - 1) return false;
            // Each scroll below reaches the scroll handler, which may free the grid.
            if (ARow >= TopRow() + visRows && !setTopRow(std::max(FixedRows(), ARow + FixedRows() - visRows)))
                return false;
        } else {
            FFooterPanel->Invalidate();
        }
        const plat::TRect r = CellRect(ACol, ARow);
        const int rowLimit = FFloatingFooter->FooterStyle() == fsFixedLastRow ? RowCount() - 1 : RowCount();
        if (!r.IsEmpty() && r.Bottom > ClientHeight() - FFloatingFooter->Height() - searchH + 2 && ARow < rowLimit &&
            !setTopRow(TopRow() + 1))
            return false;
    }
    if (FSearchFooter->Visible()) {
        for (int guard = RowCount(); guard > 0; --guard) {
            const plat::TRect r = CellRect(ACol, ARow);
            if (r.IsEmpty() || r.Bottom <= ClientHeight() - FSearchPanel->height() + 2 || ARow > RowCount() - 1 ||
                TopRow() >= RowCount() - 1)
                break;
            const int before = TopRow();
            if (!setTopRow(TopRow() + 1)) return false;
            if (TopRow() == before) break;
        }
    }
    if (ARow < 0 || ACol < 0) return false;
    // The text editor's pending edit is validated before the cursor may leave its cell, whatever
    // moves it there (a click, the wheel, code): a refused value keeps the cursor and the editor.
    if ((ACol != Col() || ARow != Row()) && FEditing && !FValidating && defaultEditorOpen()) {
        // The validation may move or remove rows and columns: the cursor goes to the record aimed
        // at, where it now stands, or nowhere once it went.
        const gridscope::CellFollow target(*this, RealColIndex(ACol), ARow);
        const bool committed = commitDefaultEditor();
        if (!alive.alive() || !committed) return false;
        if (!target.Stands() || IsHiddenColumn(target.RealCol())) return false;
        const int col = DisplColIndex(target.RealCol()), row = target.Row();
        if (col != ACol || row != ARow) {
            // The editor goes as a press ends it; its done handler may free the grid.
            if ((FEditMode || defaultEditorOpen()) && !HideInplaceEdit()) return false;
            // The move itself is the hook's answer: the one asked for is refused either way.
            if (col < ColCount() && row < RowCount() && !setCurrentCell(col, row, true)) return false;
            return false;
        }
    }

    // A cell inside a merged block: the cursor goes to the block's first shown cell instead (its
    // base cell unless the base's column is hidden).
    plat::TGridRect shown;
    plat::TGridCoord bc;
    if (!Options().contains(plat::goRangeSelect) && ShownBlock(ACol, ARow, shown, bc) &&
        (shown.Left != ACol || shown.Top != ARow)) {
        if (!setCurrentCell(shown.Left, shown.Top, true)) return false;
        RepaintCell(shown.Left, shown.Top);
        bool open = FMouseActions->DirectEdit();
        if (!open && FControlLook->DropDownAlwaysVisible()) {
            // The editor-kind query asks the program's handler, which may free the grid.
            open = HasComboBox(bc.X, bc.Y);
            if (!alive.alive()) return false;
        }
        if (open) ShowInplaceEdit();
        return false;
    }
    const int real = RealColIndex(ACol);
    if (ACol == 0 && HasNodes() && !Options().contains(plat::goRowSelect)) return false;
    if (FUseEnabledRows && FNavigation->SkipDisabledRows() && !GetRowEnabled(ARow)) return false;

    const int oldCol = Col(), oldRow = Row();
    QString text = textOf(ACol, ARow);
    const bool normalFocused = InplaceEditor() && InplaceEditor()->hasFocus();
    const bool editing = Options().contains(plat::goEditing);
    const bool rangeEdit = FMouseActions->RangeSelectAndEdit();
    bool canEdit;
    if (IsCheckOrButtonCell(real, ARow)) {
        canEdit = true;
        if (!plat::runOut(alive, [&] { CanEditCell(real, ARow, canEdit); })) return false;
        if (!FEditDisable) canEdit = !canEdit && (editing || rangeEdit);
        if (!editing && !Options().contains(plat::goRowSelect) && canEdit) {
            FEditChange = true;
            if (!setOption(*this, plat::goEditing, true)) return false;
        }
    } else {
        canEdit = editing || FEditDisable;
        if (!plat::runOut(alive, [&] { CanEditCell(real, ARow, canEdit); })) return false;
        if (canEdit && FMouseActions->DirectEdit()) {
            FEditControl = FDefaultEditor;
            const bool noEditor = IsNoEditorCell(real, ARow);
            if (!alive.alive()) return false;
            if (noEditor) canEdit = false;
        }
        if (FMouseActions->EditOnDblClickOnly()) canEdit = false;
        if (canEdit) {
            FEditDisable = false;
            if (!editing) {
                FEditChange = true;
                if (!FEditing && !RememberOldCell(oldCol, oldRow)) return false;
                if (Options().contains(plat::goRowSelect) && rangeEdit && !setOption(*this, plat::goRowSelect, false))
                    return false;
                if (!setOption(*this, plat::goEditing, true)) return false;
            }
            if (FEditing) {
                // The editing-done handler may free the grid.
                if (!HideInplaceEdit()) return false;
                text = textOf(ACol, ARow);
            }
        } else {
            if (FEditing) {
                // The editing-done handler may free the grid.
                if (!HideInplaceEdit()) return false;
                text = textOf(ACol, ARow);
            }
            if (Options().contains(plat::goEditing)) {
                FEditMode = false;
                FEditDisable = true;
                FEditChange = true;
                // The options' change ends the edit and may scroll: their handlers may free the grid.
                if (!setOption(*this, plat::goEditing, false) || !hideEditor()) return false;
            }
        }
    }

    bool result = false;
    // Asked again for the cell itself (an editor was just hidden), the cursor does not leave: the
    // open edit is validated once, when it does.
    const bool stays = ACol == oldCol && ARow == oldRow;
    if (!FEditing || normalFocused || stays) {
        bool allow = true;
        CellChanging(ACol, ARow, allow);
        if (!alive.alive()) return false;
        bool fixedCell = false;
        if (!askFixed(ACol, ARow, fixedCell)) return false;
        if (fixedCell || !allow) {
            result = (allow && Options().contains(plat::goRowSelect)) || (FFixedRowAlways && RowCount() == FixedRows());
        } else {
            result = TBaseGrid::SelectCell(ACol, ARow);
            if (!alive.alive()) return false;
        }
    } else {
        // A special editor was open: its cell is validated before the cursor may leave. Rows or
        // columns may have moved since it closed: the edited cell's own text is validated.
        const QString saved = FCellCache;
        const QString cur = editedCellText();
        if (!alive.alive()) return false;
        const bool valid = cur.startsWith(QStringLiteral("|\\")) ? ValidateCellWide(cur) : ValidateCell(cur);
        if (!alive.alive()) return false;
        bool allow = valid;
        if (allow) {
            CellChanging(ACol, ARow, allow);
            if (!alive.alive()) return false;
        }
        result = allow && TBaseGrid::SelectCell(ACol, ARow);
        if (!alive.alive()) return false;
        if (!result) FCellCache = saved;
    }

    repaintIndicators(oldRow, ARow);
    if (FActiveCellShow) {
        RepaintActiveHeaders(oldCol, oldRow, ACol, ARow);
        if (oldSel.Left != oldCol && oldSel.Top != oldRow) RepaintActiveHeaders(oldSel.Left, oldSel.Top, ACol, ARow);
    }
    if (ActiveRowShow()) {
        RepaintRow(ARow);
        RepaintRow(oldSel.Top);
    }
    if (FSelectionRectangle) RepaintGrid();
    // The listener hears of the cell the cursor goes to; a refused move tells it nothing.
    if (result && !plat::runOut(alive, [&] { NotifySelListener(ACol, ARow); })) return false;
    // Only a move that happens changes the row: a refused one leaves the row last reported.
    if (result && ARow != FOldRowSel && OnRowChanged) {
        const int old = FOldRowSel;
        FOldRowSel = ARow;
        if (!plat::callOut(this, OnRowChanged, this, old, ARow)) return false;
    }
    if (HasCellBorderEvent())
        for (int r = oldSel.Top; r <= oldSel.Bottom; ++r) RepaintRow(r);
    // The cache follows the cell that became current; an edit still to be validated keeps its own.
    if (result && !(stays && FEditing)) FCellCache = text;
    return result;
}

// ---------------------------------------------------------------- the advance after Enter

bool TExStringGrid::advanceStep(int& ACol, int& ARow, bool Forward) {
    const TAdvanceDirection dir = FNavigation->AdvanceDirection();
    const int first = firstNavigableCol();
    const int lastRow = RowCount() - FFixedFooters - 1;
    const int lastCol = ColCount() - FFixedRightCols - 1;
    const plat::TGridCoord span = ShownSpan(ACol, ARow);
    if (!Forward) {
        if (dir == adLeftRight) {
            if (ACol > first) {
                --ACol;
            } else {
                ARow = ARow > FixedRows() ? ARow - 1 : lastRow;
                ACol = lastCol;
            }
        } else if (dir == adTopBottom) {
            if (ARow > FixedRows()) {
                --ARow;
            } else {
                ACol = ACol > first ? ACol - 1 : lastCol;
                ARow = lastRow;
            }
        }
        return true;
    }
    if (dir == adLeftRight || dir == adLeftRightInRow) {
        if (ACol + span.X < lastCol) {
            ACol += span.X + 1;
        } else if (dir == adLeftRight && ARow == lastRow) {
            if (FNavigation->AdvanceInsert()) {
                bool canAdd = true;
                if (!plat::callOut(this, OnCanAddRow, this, canAdd)) return false;
                ACol = first;
                if (canAdd) {
                    // The insertion's handlers may free the grid.
                    if (!plat::runOut(this, [&] { AddRow(); })) return false;
                    ++ARow;
                    if (!plat::callOut(this, OnAutoAddRow, this, RowCount() - FFixedFooters - 1)) return false;
                    bool any = false;
                    for (int c = FixedCols(); c < ColCount() && ARow < RowCount() && !any; ++c)
                        if (!askEditable(RealColIndex(c), ARow, any)) return false;
                    if (!any) return false;
                }
            } else if (FNavigation->AdvanceOnEnterLoop()) {
                ARow = FixedRows();
                ACol = first;
            }
        } else if (dir == adLeftRight) {
            ++ARow;
            ACol = first;
        } else if (FNavigation->AdvanceOnEnterLoop()) {
            ACol = first;
        }
    } else {
        if (ARow + 1 != RowCount() - FFixedFooters) {
            ++ARow;
        } else if (dir == adTopBottomInCol) {
            ARow = FixedRows();
        } else {
            if (ACol + 1 != ColCount() - FFixedRightCols) {
                ARow = FixedRows();
                ++ACol;
                if (ACol >= ColCount()) ACol = first;
            } else if (FNavigation->AdvanceInsert()) {
                // Before the right fixed columns, which stay the last columns with their texts.
                const int rightFixed = std::clamp(FFixedRightCols, 0, ColCount());
                // The insertion's scroll notice may free the grid.
                if (rightFixed > 0) {
                    if (!plat::runOut(this, [&] { InsertCols(RealColIndex(ColCount() - rightFixed), 1); }))
                        return false;
                } else if (!changeColCount(ColCount() + 1)) {
                    return false;
                }
                ACol += span.X + 1;
                ARow = FixedRows();
                if (!plat::callOut(this, OnAutoInsertCol, this, ColCount() - FFixedRightCols - 1)) return false;
            } else {
                ARow = FixedRows();
                ACol = first;
            }
            RepaintGrid();
        }
    }
    return true;
}

bool TExStringGrid::AdvanceAfterEdit(int ACol, int ARow, bool GoOnEditing, bool Recursing, bool Forward,
                                     bool AutoEdit, bool Force) {
    if (!FNavigation->AdvanceOnEnter() && !Force) return true;
    // The steps, the cell's selection, the editor and the row marks reach the program's handlers,
    // which may free the grid: nothing of it is touched then, and the answer is false.
    const plat::TWatch self(this);
    if (FMouseActions->RangeSelectAndEdit() && !Options().contains(plat::goEditing) &&
        !setOption(*this, plat::goEditing, true))
        return false;
    if (!Recursing) {
        FAECol = ACol;
        FAERow = ARow;
    }
    FStartEditChar = QChar();
    const int fromCol = ACol, fromRow = ARow;
    int col = ACol, row = ARow;
    // Skipping read-only cells ends after one pass over the grid: an all read-only grid has no next cell.
    const int64_t pass = int64_t(ColCount()) * RowCount() + 1;
    for (int64_t step = 0;; ++step) {
        const bool moved = advanceStep(col, row, Forward);
        if (!self.alive()) return false;
        if (!moved) return true;
        col = std::clamp(col, 0, ColCount() - 1);
        row = std::clamp(row, 0, RowCount() - 1);
        // A cell inside a merged block is no cell of its own. Forwards its block was passed at the
        // block's first cell already, or is the one being left: the step goes on. Backwards the
        // block is entered at that first cell.
        if (const plat::TGridCoord base = ShownBaseCell(col, row); base.X != col || base.Y != row) {
            if (Forward) {
                if (step + 1 >= pass || (col == fromCol && row == fromRow)) return true;
                continue;
            }
            col = base.X;
            row = base.Y;
        }
        bool canEdit = true;
        if (!plat::runOut(self, [&] { CanEditCell(RealColIndex(col), row, canEdit); })) return false;
        if (canEdit) {
            bool allow = true;
            int newRow = row, newCol = col;
            if (!plat::callOut(self, OnAutoAdvance, this, FAERow, FAECol, newRow, newCol, allow)) return false;
            if (allow) {
                if (!plat::callOut(self, OnCellChanging, this, FAERow, FAECol, newRow, newCol, allow)) return false;
                FDisableChange = true;
                if (!plat::runOut(self, [&] {
                        if (allow && newCol >= 0 && newCol < ColCount() && newRow >= 0 && newRow < RowCount())
                            plat::TStringGrid::FocusCell(newCol, newRow, true);
                        else
                            SelectCell(fromCol, fromRow);
                    }))
                    return false;
            } else {
                FDisableChange = true;
                if (!plat::runOut(self, [&] { SelectCell(fromCol, fromRow); })) return false;
            }
            FDisableChange = false;
            break;
        }
        if (!FNavigation->AdvanceSkipReadOnlyCells()) {
            if (!plat::runOut(self, [&] { plat::TStringGrid::FocusCell(col, row, true); })) return false;
            break;
        }
        if (step + 1 >= pass || (col == FAECol && row == FAERow) || (col == fromCol && row == fromRow)) return true;
    }
    if (GoOnEditing) {
        const int real = RealColIndex(Col());
        const bool checkLike = IsCheckOrButtonCell(real, Row());
        if ((AutoEdit && FNavigation->AdvanceAutoEdit()) || checkLike) {
            bool editable = false;
            if (!askEditable(real, Row(), editable)) return false;
            if (!editable) return true;
            if (!plat::runOut(self, [&] { ShowInplaceEdit(); })) return false;
            if (checkLike) {
                bool allow = true;
                if (!plat::callOut(self, OnCellChanging, this, fromRow, fromCol, Row(), Col(), allow)) return false;
                TEditorType ed = FDefaultEditor;
                if (!plat::runOut(self, [&] { GetCellEditor(RealColIndex(fromCol), fromRow, ed); })) return false;
                if (!isTextKind(ed) || ed == edValidChars) {
                    bool hidden = false;
                    if (!plat::runOut(self, [&] { hidden = HideInplaceEdit(); })) return false;
                    if (!hidden) return true;
                }
            }
        }
    }
    if (FMouseActions->DisjunctRowSelect()) {
        if (!plat::runOut(self, [&] { ClearRowSelect(); })) return false;
        // A persistent selection flags rows by their stored index.
        if (!plat::runOut(self, [&] { SetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(Row()) : Row(), true); }))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- keys and characters

void TExStringGrid::toBaseCell() {
    const plat::TGridCoord b = ShownBaseCell(Col(), Row());
    if (b.X != Col() || b.Y != Row()) plat::TStringGrid::FocusCell(b.X, b.Y, true);
}

bool TExStringGrid::commitDefaultEditor() {
    const QString oldText = FOldCellText;
    // The validation handler may free the grid: false then too, and nothing of it is touched.
    const plat::TWatch alive(this);
    const bool valid = ValidateCell(InplaceEditor()->Text());
    if (!alive.alive()) return false;
    if (!valid) {
        // As the keys' roads do: the editor keeps what was typed.
        if (FInplaceEdit && defaultEditorOpen() && FInplaceEdit->isVisible()) (void)FInplaceEdit->refusalRestore(oldText);
        return false;
    }
    // The editor's end writes its text into the cell, as the key roads have it: the text the
    // validation kept (the handler's replacement, if any), not the text typed. The change handler
    // it reaches may free the grid.
    if (FInplaceEdit && defaultEditorOpen() && FInplaceEdit->EditText() != FNewCellText &&
        !plat::runOut(alive, [&] { FInplaceEdit->SetText(FNewCellText); }))
        return false;
    // The edit ends when the editor goes, which the key's road does next.
    if (defaultEditorOpen()) FEditing = true;
    return true;
}

bool TExStringGrid::endEditForPress() {
    // A press that takes the cursor nowhere (a header, a cell's button or option, a node glyph) is a
    // road away from the edit as well: a refused value keeps the editor, and the press ends there.
    if (FEditing && !FValidating && defaultEditorOpen()) {
        const plat::TWatch alive(this);
        const bool valid = commitDefaultEditor();
        if (!alive.alive() || !valid) return false;
    }
    return !(FEditMode || defaultEditorOpen()) || HideInplaceEdit();
}

void TExStringGrid::KeyDown(uint16_t& Key, plat::TShiftState Shift) {
    FEnterOpenedEditor = false;
    // A key that waited in the queue behind a change that closed an edit acts on the edited cell,
    // wherever the change put it, not on what stands at its old place now; the edit's reopening
    // comes later.
    if (FResume && !FEditMode && !FSpecialEditor && !defaultEditorOpen() && !followResumedCell()) return;
    // A hidden editor may keep the focus (Qt leaves it where no other widget takes it): it holds
    // no edit the key could end, and its arrows move the cells.
    const bool editorFocused = defaultEditorOpen() && InplaceEditor()->hasFocus();
    // The validation and the moves below reach the program's handlers, which may free the grid.
    const plat::TWatch alive(this);
    switch (Key) {
        case plat::VK_ESCAPE:
            // The key press restores the cell and closes the editor.
            if (FEditMode || defaultEditorOpen()) {
                if (!plat::callOut(this, OnKeyDown, this, Key, Shift)) return;
                return;
            }
            break;
        case plat::VK_TAB:
            // An open editor's text goes in first; the key table advances.
            if (Shift.contains(plat::ssAlt)) break;
            if (editorFocused) {
                const bool committed = commitDefaultEditor();
                if (!alive.alive() || !committed) {
                    Key = 0;
                    return;
                }
            }
            if (defaultEditorOpen() && !HideInplaceEdit()) return;
            break;
        case plat::VK_UP:
        case plat::VK_DOWN:
        case plat::VK_PRIOR:
        case plat::VK_NEXT:
            // An arrow leaves the default editor through the done road, after validation.
            if (editorFocused) {
                const bool committed = commitDefaultEditor();
                if (!alive.alive() || !committed) {
                    Key = 0;
                    return;
                }
                const uint16_t k = Key;
                Key = 0;
                if (!DoneInplaceEdit(k, Shift)) return;
                // A page key moves the cursor once the edit ended, as it does from the cells.
                if (k == plat::VK_PRIOR || k == plat::VK_NEXT) {
                    uint16_t page = k;
                    keyTable(page, Shift);
                }
                return;
            }
            break;
        case plat::VK_F2:
            FStartEditChar = QChar();
            // A covered cell of a merged block, made current in code, is edited at the block's base
            // cell, where a click or an arrow key would have gone.
            if (!FEditMode && !defaultEditorOpen() && !plat::runOut(alive, [&] { toBaseCell(); })) return;
            break;
        default: break;
    }
    keyTable(Key, Shift);
}

void TExStringGrid::DoKeyPress(QChar& Key) {
    const char16_t c = Key.unicode();
    if (c == 27) {
        if (Options().contains(plat::goEditing) && FEditing && (FSpecialEditor || defaultEditorOpen())) {
            // The text put back and the editors' hiding reach the program's handlers, which may
            // free the grid: the key ends with it.
            if (!plat::runOut(this, [&] { RestoreCellCache(); }) || !cancelEditors()) return;
        }
        if (!plat::callOut(this, OnKeyPress, this, Key)) return;
        return;
    }
    if (c == 13) {
        const int real = RealCol();
        bool editable = true;
        if (!FNavigation->AdvanceOnEnter() && !askEditable(real, Row(), editable)) return;
        if (!editable) {
            if (!plat::callOut(this, OnKeyPress, this, Key)) return;
            Key = QChar(0);
            return;
        }
        // The default editor's text is validated before Enter takes it anywhere.
        const bool textOpen = defaultEditorOpen() && FTextEditOpen;
        if (textOpen) {
            const plat::TWatch alive(this);
            const bool committed = commitDefaultEditor();
            if (!alive.alive() || !committed) {
                Key = QChar(0);
                return;
            }
        }
        // The validation's handler changed the rows and so ended the edit: Enter has nothing left
        // to end, and going on it would open the editor again.
        if (textOpen && !defaultEditorOpen() && !EditorMode()) {
            Key = QChar(0);
            return;
        }
        const bool gridFocused = viewport()->hasFocus() || hasFocus();
        if (!gridFocused || IsCheckOrButtonCell(real, Row())) {
            // The advance's handlers may free the grid: the key ends with it.
            if (!AdvanceAfterEdit(Col(), Row(), FEditMode, false, true, false, false)) return;
            if (!FNavigation->AdvanceAutoEdit()) {
                if (!plat::callOut(this, OnKeyPress, this, Key)) return;
                Key = QChar(0);
                return;
            }
            if (IsCheckOrButtonCell(RealCol(), Row())) {
                if (!plat::callOut(this, OnKeyPress, this, Key)) return;
                if (FNavigation->AdvanceOnEnter()) ShowInplaceEdit();
                return;
            }
        }
    }
    if (!Options().contains(plat::goEditing) && FNavigation->AutoGotoWhenSorted()) {
        if (FNavigation->AutoGotoIncremental()) {
            if (c == 8)
                FSearchInc.chop(1);
            else
                FSearchInc += Key;
            FSearchTics = 0;
        } else {
            FSearchInc = QString(Key);
        }
        // The display-text handler asked for each row may free the grid.
        const plat::TWatch alive(this);
        const int found = Search(textcase::charUpper(FSearchInc));
        if (!alive.alive()) return;
        if (found < 0)
            FSearchInc.clear();
        else if (!setCurrentCell(Col(), found, true))
            return;
    }
    TBaseGrid::DoKeyPress(Key);
}

void TExStringGrid::CharTyped(QChar Key) {
    // The character of the Enter that opened the editor is told, and opens or closes nothing.
    if (Key == QChar(13) && std::exchange(FEnterOpenedEditor, false)) {
        QChar copy = Key;
        (void)plat::callOut(this, OnKeyPress, this, copy);  // the last step
        return;
    }
    const int real = RealCol(), row = Row();
    const bool inside = real < AllColCount() && row < RowCount();
    // A cell of form controls takes its characters itself.
    if (inside) {
        QString text;
        if (!ReadCellEx(real, row, text)) return;  // a display handler freed the grid
        if (ClassifyCellText(text, FEnableHTML) == 1 && HasControlTag(text)) return;
    }
    if (FMouseActions->EditOnDblClickOnly() && inside) {
        bool can = true;
        if (!askCanEdit(real, row, can)) return;
        if (can && !setOption(*this, plat::goEditing, true)) return;
    }
    char16_t c = Key.unicode();
    // Ctrl+C, Ctrl+V and Ctrl+X are the key-down's shortcuts.
    if (FNavigation->AllowClipboardShortCuts() && (c == 3 || c == 22 || c == 24)) return;
    // The character the editor starts with; OnKeyPress has seen it here, so the editor's road does
    // not report it again. The editor's handlers may free the grid: both go back only on a grid
    // still there.
    struct Start {
        const plat::TWatch alive;
        QChar& start;
        plat::TKeyPressEvent& event;
        plat::TKeyPressEvent kept;
        Start(TExStringGrid* g, QChar& s, plat::TKeyPressEvent& e)
            : alive(g), start(s), event(e), kept(std::move(e)) {
            event = nullptr;
        }
        ~Start() {
            if (!alive.alive()) return;
            start = QChar();
            event = std::move(kept);
        }
    };
    const bool clickable = inside && IsCheckOrButtonCell(real, row);
    bool rangeEdit = false;
    if (FMouseActions->RangeSelectAndEdit() && inside && !clickable && c != 9 && c != 27 &&
        (c >= 32 || c == 8 || c == 13) && !askEditable(real, row, rangeEdit))
        return;
    if (rangeEdit) {
        QChar copy = Key;
        if (!plat::callOut(this, OnKeyPress, this, copy)) return;
        // The options and the scroll may reach handlers that free the grid.
        if (!setOption(*this, plat::goEditing, true)) return;
        if ((Col() < LeftCol() || Col() > LeftCol() + VisibleColCount() || Row() < TopRow() ||
             Row() > TopRow() + VisibleRowCount()) &&
            !plat::runOut(this, [&] { ScrollInView(Col(), Row()); }))
            return;
        // A range becomes its current cell first, as a click on that cell makes it.
        if (Selection() != plat::TGridRect{Col(), Row(), Col(), Row()}) {
            FSimClick = true;
            const auto sim = plat::onExitAlive(this, [this] { FSimClick = false; });
            if (!plat::runOut(this, [&] { plat::TStringGrid::FocusCell(Col(), Row(), true); })) return;
        }
        FStartEditChar = Key;
        Start start(this, FStartEditChar, OnKeyPress);
        TBaseGrid::CharTyped(Key);
        return;
    }
    // The keypad's decimal key types the locale's separator.
    if (FExcelStyleDecimalSeparator && c == u'.' && LastKeyOnKeypad()) {
        Key = plat::formatSettings().decimalSeparator;
        c = Key.unicode();
    }
    if (Options().contains(plat::goEditing) && c != 9 && (c == 8 || (c >= 32 && c <= 255))) {
        if (!plat::callOut(this, OnKeyPress, this, Key)) return;
        FStartEditChar = Key;
        Start start(this, FStartEditChar, OnKeyPress);
        if (!clickable) ShowEditorChar(Key);
        return;
    }
    // A character beyond 255 starts the edit through the base grid, which reports it.
    if (Options().contains(plat::goEditing) && c > 255) {
        FStartEditChar = Key;
        const auto clear = plat::onExitAlive(this, [this] { FStartEditChar = QChar(); });
        if (!clickable) TBaseGrid::CharTyped(Key);
        return;
    }
    TBaseGrid::CharTyped(Key);
}

void TExStringGrid::DblClick() {
    if (FMouseActions->EditOnDblClickOnly()) {
        bool can = true;
        if (!askCanEdit(RealCol(), Row(), can)) return;
        bool fixed = false;
        if (can && !askFixed(Col(), Row(), fixed)) return;
        if (can && !fixed) {
            if (!setOption(*this, plat::goEditing, true)) return;
            if (!plat::runOut(this, [&] { ShowInplaceEdit(); })) return;
        }
    }
    TBaseGrid::DblClick();
}

// ---------------------------------------------------------------- tab advance, rows, search

int TExStringGrid::Search(const QString& Text) {
    if (RowCount() < 2 || Text.isEmpty()) return -1;
    // A real column: the first one the user sees unless the sort names another.
    int col = ColCount() > FixedCols() ? RealColIndex(FixedCols()) : FixedCols();
    if (FSortSettings->Show()) {
        if (!FSortSettings->IndexShow())
            col = FSortSettings->Column();
        else if (FSortIndexes->Count() > 0)
            col = FSortIndexes->SortColumns(0);
    }
    if (col < 0 || col >= AllColCount() || FixedRows() >= RowCount()) return -1;
    for (int r = FixedRows(); r < RowCount(); ++r) {
        // Cut first, then upper-cased one character at a time: the lengths stay comparable.
        QString shown;
        if (!ReadCellEx(col, r, shown)) return -1;  // a display handler freed the grid
        shown = StripHTMLTags(shown);
        if (textcase::charUpper(QStringView(shown).left(Text.size())) == Text) return r;
    }
    return -1;
}

void TExStringGrid::searchTick() {
    if (!FNavigation->AutoGotoIncremental() || FSearchInc.isEmpty()) return;
    if (++FSearchTics >= 4) {
        FSearchInc.clear();
        FSearchTics = 0;
    }
}

// ---------------------------------------------------------------- form controls of HTML cells

void TExStringGrid::FocusNextCellControl(int ACol, int ARow, const QString& ID) {
    // The display-text and picture handlers may free the grid.
    const plat::TWatch alive(this);
    QString text;
    if (!readCell(RealColIndex(ACol), ARow, text)) return;
    QString next;
    NextEditControlID(text, ID, next);
    if (next.isEmpty()) {
        plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); });
        return;
    }
    plat::TRect r = CellRect(ACol, ARow);
    r.Left += FXYOffset.x() + 1;
    r.Top += FXYOffset.y() + 1;
    if (GetCellType(RealColIndex(ACol), ARow) == ctCheckBox) r.Left += FControlLook->CheckSize();
    THTMLRenderIn in;
    in.Text = text;
    in.Rect = r;
    in.HitTestOnly = true;
    in.Container = FPictureContainer;
    in.PictureCache = &FImageCache;
    in.Images = FGridImages;
    THTMLRenderOut out;
    out.ControlID = next;
    RenderHTML(Canvas(), in, out);
    if (!alive.alive()) return;
    if (out.ControlID != next) return;
    StartCellControlEdit(ACol, ARow, out.ControlID, out.ControlType, out.ControlValue, out.ControlRect);
}

// ---------------------------------------------------------------- check, radio and node cells

void TExStringGrid::CheckBoxClick(int ACol, int ARow, bool State) {
    if (!plat::callOut(this, OnCheckBoxClick, this, ACol, ARow, State)) return;
}

bool TExStringGrid::cellClick(int ACol, int ARow, int X, int Y) {
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return false;
    int real = RealColIndex(ACol);
    // The header's node glyph opens or closes every node at once.
    if (real == 0 && ARow < FixedRows() && HasNodes() && MouseActions().NodeAllExpandContract()) {
        if (!IsInNodeGlyph(ARow, X)) return false;
        FHeaderNodeContracted = !FHeaderNodeContracted;
        // The footer's handler may free the grid: the click ends with it (the caller watches).
        const plat::TWatch stays(this);
        const bool turned = FHeaderNodeContracted ? ContractAll() : ExpandAll();
        if (!stays.alive()) return true;
        if (turned) RepaintCell(ACol, ARow);
        return true;
    }
    // A node glyph in column 0 expands or contracts its node.
    if (real == 0 && IsNode(ARow) && IsInNodeGlyph(ARow, X)) {
        const bool contracted = GetNodeState(ARow);
        bool allow = true;
        // The handler asked first may move, insert or remove rows: the clicked node is followed,
        // and turned where it then stands, as the handler was asked; once it went, or was turned
        // meanwhile, the click turns nothing and tells nothing.
        const gridscope::CellFollow node(*this, real, ARow);
        auto& before = contracted ? OnBeforeExpandNode : OnBeforeContractNode;
        if (!plat::callOut(this, before, this, ARow, RealRowIndex(ARow), allow)) return true;
        if (!allow || !node.Stands() || !IsNode(node.Row()) || GetNodeState(node.Row()) != contracted) return true;
        ARow = node.Row();
        const int realRow = RealRowIndex(ARow);
        const plat::TWatch stays(this);
        const bool turned = contracted ? ExpandNode(realRow) : ContractNode(realRow);
        if (!stays.alive() || !turned) return true;
        auto& after = contracted ? OnExpandNode : OnContractNode;
        if (after) (void)plat::callOut(this, after, this, ARow, realRow);  // untouched after: the click ends here
        return true;
    }
    // The box's measure, the edit question, the toggle and the header box's walk reach the program's
    // handlers, which may free the grid: the click ends there.
    const plat::TWatch alive(this);
    const bool inBox = IsInCheckBox(real, ARow, X, Y);
    if (!alive.alive()) return true;
    if (!inBox && !(real == 0 && MouseActions().HotmailRowSelect())) return false;
    bool can = true;
    if (!plat::runOut(alive, [&] { CanEditCell(real, ARow, can); })) return true;
    if (!can && !FControlLook->CheckAlwaysActive() && !(real == 0 && MouseActions().HotmailRowSelect())) return false;
    {
        // The edit's end may move or remove rows and columns: the press acts on the record it was
        // given on where that now stands, or on none once it went.
        const gridscope::CellFollow cell(*this, real, ARow);
        if ((FEditMode || defaultEditorOpen()) && !HideInplaceEdit()) return true;
        if (!cell.Stands() || IsHiddenColumn(cell.RealCol())) return true;
        real = cell.RealCol();
        ARow = cell.Row();
        ACol = DisplColIndex(real);
    }
    if (GetCellType(real, ARow) == ctRadioButton) {
        const bool clicked = ClickRadioButton(real, ARow, true);
        if (!alive.alive()) return true;
        if (clicked && OnRadioButtonClick) (void)plat::callOut(this, OnRadioButtonClick, this, real, ARow);  // untouched after: the click ends here
        return true;
    }
    const bool toggled = ToggleCellCheck(real, ARow, true);
    if (!alive.alive() || !toggled) return true;
    if (FShowModified->Enabled()) {
        // The modified-rows list tells its change, a road to the program's code.
        SetRowModified(ARow, true);
        if (!alive.alive()) return true;
    }
    bool state = false;
    GetCheckBoxState(real, RealRowIndex(ARow), state);
    if (!alive.alive()) return true;
    // A header box sets its whole column: the rows' selection under mail-style row selection.
    if (ARow < FixedRows() && MouseActions().CheckAllCheck()) {
        for (int r = FixedRows(); r < RowCount() - FFixedFooters; ++r) {
            if (real == 0 && MouseActions().HotmailRowSelect()) {
                if (!plat::runOut(alive, [&] { SetRowSelect(RealRowIndex(r), state); })) return true;
            } else {
                SetCheckBoxState(real, RealRowIndex(r), state);
                if (!alive.alive()) return true;
            }
        }
        RepaintCol(ACol);
    }
    CheckBoxClick(real, ARow, state);
    return true;
}
