// The default text editor: the grid's in-place edit with the character filter of the cell's editor
// kind, look-up completion, validation before every key that leaves the cell, the cursor walk to
// the neighbouring cells, and the clipboard through the grid's clipboard events.
#include "platform/InputOrder.h"
#include "grid/ExEditBalloon.h"
#include "platform/CallOut.h"
#include "grid/ExEditRules.h"
#include "grid/ExGrid.h"
#include "grid/ExGridFocus.h"
#include "grid/ExGridScopes.h"
#include "grid/ExGridEditors.h"

#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"
#include "platform/Beep.h"
#include "platform/Error.h"
#include "platform/FocusNotices.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

using namespace plat;

TExStringGrid* GridOwnerOf(QObject* AOwner) {
    auto* grid = dynamic_cast<TExStringGrid*>(AOwner);
    if (!grid) throwInvalidCast();
    return grid;
}

namespace {

bool lineFeedKind(TEditorType t) {
    return t == edNormal || t == edCapital || t == edMixedCase || t == edLowerCase || t == edUpperCase ||
           t == edValidChars;
}

}  // namespace

TExInplaceEdit::TExInplaceEdit(TExStringGrid* AOwner) : TInplaceEdit(GridOwnerOf(AOwner)), FGrid(AOwner) {
    FAltBack = false;
    FWordWrap = FGrid->WordWrap();
    Workmode_ = true;
    FLengthLimit = static_cast<int16_t>(FGrid->MaxEditLength());
}

void TExInplaceEdit::SetVAlign(bool Value) {
    if (FValign == Value) return;
    FValign = Value;
    SetAlignment(Value ? taRightJustify : taLeftJustify);
}

void TExInplaceEdit::SetWordWrap(bool Value) {
    FWordWrap = Value;
    update();
}

void TExInplaceEdit::selectAllOrEnd() {
    if (FGrid->Navigation().EditSelectAll())
        SelectAll();
    else
        Select(int(EditText().size()), int(EditText().size()));
}

bool TExInplaceEdit::editOpen() const { return isVisible() && FGrid->EditorMode() && FGrid->InplaceEditor() == this; }

bool TExInplaceEdit::setTextKeep(const QString& Text) {
    if (EditText() == Text) return true;
    // The write tells the grid's edit-change handler, which may free the grid and this edit with it.
    return plat::runOut(TWatch{this, FGrid}, [&] { SetText(Text); });
}

bool TExInplaceEdit::refusalRestore(const QString& OldText) {
    if (!setTextKeep(FGrid->NewCellText())) return false;
    selectAllOrEnd();
    update();
    FGrid->SetOldCellText(OldText);
    return true;
}

// ---------------------------------------------------------------- loading and placing

void TExInplaceEdit::UpdateContents() {
    // A password cell shows its characters masked, on one line, and gives none to the clipboard.
    const bool password = FGrid->EditControl() == edPassword;
    SetPasswordChar(password ? FGrid->PasswordChar() : QChar());
    SetMultiLine(!password);
    FGrid->SetNoEditChange(true);
    // The cell's text comes in whole, whatever limit the last cell left: the limit holds for typing.
    SetMaxLength(0);
    // The contents come from the grid's handlers, which may free the grid and this edit with it.
    if (!plat::runOut(TWatch{this, FGrid}, [&] { TInplaceEdit::UpdateContents(); })) return;
    FGrid->SetNoEditChange(false);
    FWordWrap = FGrid->WordWrap();
    const int col = FGrid->Col(), row = FGrid->Row();
    plat::TGridDrawState state;
    plat::TBrush brush;
    TColor colorTo = clNone, mirror = clNone, mirrorTo = clNone;
    plat::TFont font;
    if (!plat::runOut(TWatch{this, FGrid}, [&] { font.Assign(FGrid->Font()); })) return;
    TAlignment ha = taLeftJustify;
    TVAlignment va = vtaTop;
    bool ww = false;
    TCellGradientDirection gd = GradientVertical;
    brush.SetColor(FGrid->Color());
    // The cell's look comes from the program's handlers too.
    if (!plat::runOut(TWatch{this, FGrid}, [&] {
            FGrid->GetVisualProperties(col, row, state, false, false, true, brush, colorTo, mirror, mirrorTo, font,
                                       ha, va, ww, gd);
        }))
        return;
    SetColor(brush.Color());
    Font().Assign(font);
    FColE = col;
    FRowE = row;
    SetAlignment(FValign ? taRightJustify : ha);
    (void)FGrid->GetEditorProp(FGrid->RealColIndex(col), row, nullptr);  // the fill's last step
}

void TExInplaceEdit::BoundsChanged() {
    TRect r = FGrid->CellRect(FGrid->Col(), FGrid->Row());
    if (r.IsEmpty()) return;
    Move(r);
}

void TExInplaceEdit::Move(const TRect& r) {
    if (r.IsEmpty()) {
        hide();
        return;
    }
    // The grid draws a cell's right and bottom lines inside the cell: the editor leaves them showing.
    const int w = std::max(0, r.Right - r.Left - 1), h = std::max(0, r.Bottom - r.Top - 1);
    setGeometry(r.Left, r.Top, w, h);
    // The painter's text rectangle: inside the line before the cell, moved in by the grid's offset
    // (at the right too, unless the offset is for the top left only).
    const QPoint o = FGrid->XYOffset();
    const int lw = FGrid->BaseGridLineWidth();
    const int right = FGrid->XYOffsetTopLeftOnly() ? 0 : o.x();
    SetEditRect({lw + o.x(), lw + o.y(), std::max(lw + o.x(), w - right), std::max(lw + o.y(), h)});
    show();
    raise();
}

// ---------------------------------------------------------------- focus

void TExInplaceEdit::focusInEvent(QFocusEvent* event) {
    // The enter notices wait for Qt's focus change to be over (Qt goes on with this edit after the
    // event); told at once outside one, they may free the grid, and this edit with it.
    const TWatch alive{this, FGrid};
    TInplaceEdit::focusInEvent(event);
    if (!alive.alive()) return;
    FGotFocus = true;
    FGrid->SetNoEditChange(false);
    // The cell's own limit: a column grid's column item may set one.
    FLengthLimit = static_cast<int16_t>(FGrid->EditLimit());
    SetMaxLength(FGrid->EditLimit());
    const int n = int(EditText().size());
    if (!EditMask().isEmpty() && FGrid->Navigation().ImproveMaskSel() && !FGrid->LButFlg()) {
        Select(0, 1);
        return;
    }
    if (!FGrid->Navigation().EditSelectAll()) Select(n, n);
    if (FGrid->LButFlg()) {
        const QPoint p = mapFrom(FGrid->viewport(), FGrid->LButPos());
        if (p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height()) {
            const int at = CharFromPos(p);
            if (at >= 0) {
                Select(at, at);
                FGrid->SetLButFlg(false);
            }
        }
    }
}

void TExInplaceEdit::focusOutEvent(QFocusEvent* event) {
    FGrid->SetStartEditChar(QChar(0));
    if (FGrid->LookupHistory() && !FGrid->LookupItems().contains(Text())) {
        QStringList items = FGrid->LookupItems();
        items << Text();
        FGrid->SetLookupItems(items);
    }
    FGrid->EditFormulaState(false);
    const Qt::FocusReason reason = event->reason();
    // A window that only lost the activation, or a pop-up menu, keeps the edit open.
    if (FAltBack || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        TInplaceEdit::focusOutEvent(event);
        return;
    }
    QWidget* to = QApplication::focusWidget();
    const bool toGrid = to && (to == FGrid || to == FGrid->viewport());
    // The validation and the edit's end reach the program's handlers, which may free the grid, this
    // edit or the window: they run once Qt's focus change is over, before the next input, and
    // before the base's exit step, which is told after them.
    plat::focusNotices::Tell(this, [this, toGrid] {
        const TWatch alive{this, FGrid};
        bool refused = false;
        // An edit the grid ended meanwhile was validated on the grid's own road.
        if (!toGrid && isVisible()) {
            // Each step may free the grid and this edit with it: the rest is then skipped.
            const auto endEdit = [this, &alive] {
                if (!FGrid->HideInplaceEdit() || !alive.alive()) return false;
                FGrid->SetEditing(false);
                FGrid->SetEditMode(false);
                return true;
            };
            bool gone = false;
            guarded([&] {
                try {
                    // A refused value has the editor open again on its cell, with the focus and what
                    // was typed.
                    const QString oldText = FGrid->OldCellText();
                    const bool valid = FGrid->ValidateCell(Text());
                    if (!alive.alive()) {
                        gone = true;
                        return;
                    }
                    refused = !valid;
                    if (refused) {
                        if (isVisible() && !refusalRestore(oldText)) {
                            gone = true;
                            return;
                        }
                        // The tip goes up once the focus change that brought the editor back is over:
                        // shown inside it, the change's last notices would take it down at once.
                        QTimer::singleShot(0, this, [this] {
                            TEditBalloonTip* tip = FGrid->InvalidEntryBalloon();
                            if (tip && isVisible() && hasFocus() && !tip->isVisible())
                                tip->ShowAt(this, FGrid->InvalidEntryTitle(), FGrid->InvalidEntryText(),
                                            int(FGrid->InvalidEntryIcon()));
                        });
                        return;
                    }
                    if (!setTextKeep(FGrid->CurrentCell())) {
                        gone = true;
                        return;
                    }
                } catch (...) {
                    if (alive.alive() && endEdit()) throw;
                    gone = true;
                    return;
                }
                if (!endEdit()) {
                    gone = true;
                    return;
                }
                if (FColE >= 0 && FRowE >= 0 && !plat::runOut(alive, [&] { FGrid->GridSelectCell(FColE, FRowE); }))
                    gone = true;
            });
            if (gone || !alive.alive()) return;
        }
        if (FGrid->NoEditChange()) {
            if (!setTextKeep(FGrid->CurrentCell())) return;
            FGrid->SetNoEditChange(false);
        }
        if (!plat::runOut(alive, [&] { FGrid->EditCaretMoved(Text(), QPoint(-1, -1), -1); })) return;
        // The edit's done notice goes out once, when the grid sees the editor hidden.
        if (!refused || !hasFocus()) FGotFocus = false;
    });
    TInplaceEdit::focusOutEvent(event);
}

bool TExInplaceEdit::TakesTab() const { return FGrid->WantsTabInEditor(); }

bool TExInplaceEdit::focusNextPrevChild(bool next) {
    if (FGrid->WantsTabInEditor()) return false;
    // Tab leaves the grid for the window's next control, as from the cells: the editor and the grid's
    // other parts are no stops of their own.
    return gridfocus::FocusPast(FGrid, !next) || TInplaceEdit::focusNextPrevChild(next);
}

// ---------------------------------------------------------------- keys at message level

void TExInplaceEdit::keyPressEvent(QKeyEvent* event) {
    // The key-up still pending is told first; its handler may free the grid, and this edit with it.
    if (!plat::runOut(this, [&] { FlushKeyUp(); })) return;
    if (LeavePageKey(event)) return;
    const TKeyInfo info = KeyFromEvent(*event);
    FShift = info.Shift;
    if (info.Key == VK_BACK && info.Shift.contains(ssAlt)) FAltBack = true;
    bool consumed = false;
    // The key's validation and moves reach handlers that may free the grid, and this edit with it.
    const TWatch self(this);
    if (!runOut(this, [&] {
            guarded([&] {
                const bool took = keyDownMessage(info.Key, info.Shift, EditText());
                if (!self.alive()) return;
                consumed = took;
            });
        }))
        return;
    if (consumed) {
        event->accept();
        return;
    }
    TInplaceEdit::keyPressEvent(event);
}

void TExInplaceEdit::keyReleaseEvent(QKeyEvent* event) {
    const TKeyInfo info = KeyFromEvent(*event);
    if (info.Key == VK_BACK) FAltBack = false;
    TInplaceEdit::keyReleaseEvent(event);
}

bool TExInplaceEdit::keyDownMessage(uint16_t Key, TShiftState Shift, const QString& T) {
    FGrid->EditMessage(nullptr);
    FOldSelStart = SelStart();
    const bool ctrl = Shift.contains(ssCtrl), shift = Shift.contains(ssShift);
    const TNavigation& nav = FGrid->Navigation();
    if (Key == VK_ESCAPE) {
        if (!setTextKeep(FGrid->CellCache())) return true;
        SetModified(true);
        // A grid freed on the way takes this edit with it: the caller's watch tells.
        return !FGrid->HideInplaceEdit();
    }
    if (ctrl && Key == 'A' && !Shift.contains(ssAlt)) {
        SelectAll();
        return true;
    }
    if (ctrl && Key == VK_RETURN &&
        !(nav.AllowCtrlEnter() && (FGrid->WordWrap() || FGrid->Multilinecells())))
        return true;
    const QString oldText = FGrid->OldCellText();
    const int n = int(T.size());
    // The validation handler may free the grid, and this edit with it: the key ends there.
    const TWatch alive{this, FGrid};
    if (Key == VK_TAB && FGrid->WantsTabInEditor()) {
        const bool valid = FGrid->ValidateCell(T);
        if (!alive.alive()) return true;
        if (valid) {
            if (!setTextKeep(FGrid->NewCellText()) || !FGrid->HideInplaceEdit()) return true;
            if (FGrid->Options().contains(goTabs))
                FGrid->AdvanceOnTab(shift);
            else
                // Shift+Tab goes on as Shift+Tab: to the previous control.
                plat::postAheadOfInput(FGrid, shift ? new QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)
                                                    : new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
        } else {
            if (!setTextKeep(FGrid->NewCellText())) return true;
            selectAllOrEnd();
            FGrid->SetOldCellText(oldText);
        }
        return true;
    }
    const auto writeThenValidate = [&]() -> bool {
        FGrid->SetValidating(true);
        // An HTML cell shown without its tags and left unchanged keeps its stored text.
        const QString stored = FGrid->CurrentCell();
        // The write tells the cell's change handlers, which may free the grid: the caller's watch tells.
        if ((FGrid->EditWithTags() || stored == T || ClassifyCellText(stored, FGrid->EnableHTML()) != 1 ||
             StripHTMLTags(stored) != T) &&
            !plat::runOut(alive, [&] { FGrid->SetCurrentCell(T); }))
            return false;
        FGrid->SetValidating(false);
        return FGrid->ValidateCell(T);
    };
    if (nav.CursorWalkEditor() && shift &&
        ((Key == VK_LEFT && SelStart() == 0 && CaretPos() == 0) || (Key == VK_RIGHT && CaretPos() == n))) {
        const bool valid = writeThenValidate();
        if (!alive.alive()) return true;
        if (valid) {
            if (!setTextKeep(FGrid->NewCellText()) || !FGrid->HideInplaceEdit()) return true;
            plat::focusNotices::OwnCall([&] { FGrid->setFocus(Qt::OtherFocusReason); });
        } else {
            (void)refusalRestore(oldText);  // the key ends here either way
        }
        return true;
    }
    bool moved = false;
    if ((Key == VK_UP && LineFromChar(CaretPos()) == 0) ||
        (Key == VK_DOWN && LineFromChar(CaretPos()) == LineFromChar(n))) {
        // The validation may move the edited record: the key steps on from where it then stands.
        const gridscope::CellFollow edited(*FGrid, FGrid->RealCol(), FGrid->Row());
        const bool valid = writeThenValidate();
        if (!alive.alive()) return true;
        if (!valid) {
            (void)refusalRestore(oldText);  // the key ends here either way
            return true;
        }
        if (!setTextKeep(FGrid->NewCellText())) return true;
        if (edited.Stands() && !FGrid->IsHiddenColumn(edited.RealCol())) {
            const int col = FGrid->DisplColIndex(edited.RealCol()), row = edited.Row();
            if ((col != FGrid->Col() || row != FGrid->Row()) && (!FGrid->FollowEditedCell(col, row) || !alive.alive()))
                return true;
        }
        moved = true;
    }
    if (Key == VK_RETURN && !nav.LineFeedOnEnter() && !ctrl) {
        // The validation handler may free the grid, and this edit with it: the key ends there.
        const bool valid = FGrid->ValidateCell(T);
        if (!alive.alive()) return true;
        if (!setTextKeep(FGrid->NewCellText())) return true;
        if (!valid) {
            selectAllOrEnd();
            FGrid->SetOldCellText(oldText);
            return true;
        }
    }
    if (Key == VK_HOME && !ctrl && !shift) {
        Select(0, 0);
        return true;
    }
    if (Key == VK_END && !ctrl && !shift) {
        Select(n, n);
        return true;
    }
    if (ctrl && Key == VK_RETURN && nav.LineFeedOnEnter()) {
        QChar enter(13);
        if (!plat::runOut(this, [&] { TInplaceEdit::KeyPress(enter); })) return false;
        return true;
    }
    if (moved) {
        // The grid moves on the key; the new row becomes the only selected one.
        uint16_t k = Key;
        // The move's handlers may free the grid, and this edit with it: the key was taken all the same.
        if (!plat::runOut({this, FGrid}, [&] { KeyDown(k, Shift); })) return true;
        if (FGrid->MouseActions().DisjunctRowSelect()) {
            if (!plat::runOut({this, FGrid}, [&] { FGrid->ClearRowSelect(); })) return true;
            FGrid->SetRowSelect(FGrid->Row(), true);
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- key down and up

void TExInplaceEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    FSelKeyDown = SelStart();
    if (Key == VK_BACK || Key == VK_DELETE)
        Workmode_ = false;
    else if (Key != VK_RETURN && Key != VK_UP && Key != VK_DOWN)
        Workmode_ = true;
    const TNavigation& nav = FGrid->Navigation();
    if (Key == VK_RETURN && !nav.AllowCtrlEnter() && (FGrid->WordWrap() || FGrid->Multilinecells()))
        FGrid->SetEditing(false);
    if (Key == VK_RETURN && (Shift.contains(ssShift) || Shift.contains(ssCtrl)) && FGrid->SizeWhileTyping().Height() &&
        FGrid->Multilinecells() && !growRow())
        return;
    const int n = int(EditText().size());
    if ((Key == VK_UP && LineFromChar(CaretPos()) > 0) ||
        (Key == VK_DOWN && LineFromChar(CaretPos()) < LineFromChar(n))) {
        // Inside a multi-line text the caret moves.
        if (!plat::runOut(this, [&] { TCustomMaskEdit::KeyDown(Key, Shift); })) return;
        return;
    }
    if (Shift.contains(ssCtrl) && (Key == 'C' || Key == VK_INSERT) && !Shift.contains(ssShift)) {
        bool allow = true;
        if (!plat::callOut({this, FGrid}, FGrid->OnClipboardCopy, this, allow)) return;
        if (!allow) {
            Key = 0;
            return;
        }
    }
    FGrid->EditKeyDown(Key, Shift);
    if (Key == 0) return;
    if (!plat::runOut(this, [&] { TInplaceEdit::KeyDown(Key, Shift); })) return;
}

bool TExInplaceEdit::growRow() {
    TColumnSize& cs = FGrid->ColumnSize();
    const bool synch = cs.SynchWithGrid();
    cs.SetSynchWithGrid(false);
    const int lines = CountTextLines(EditText() + QStringLiteral("\r\n "), FGrid->Multilinecells());
    const int row = FGrid->Row();
    // The row's lines are read through the cells' text handler, and the new height may scroll the
    // grid, whose handler may free it (and this edit with it).
    const TWatch alive{this, FGrid};
    const int most = FGrid->MaxLinesInRow(row);
    if (!alive.alive()) return false;
    const bool fewer = lines < most;
    if (!plat::runOut(alive, [&] {
            if (fewer)
                FGrid->AutoSizeRow(row);
            else
                FGrid->SetRowHeightForLines(row, lines, FGrid->GetTotalYOffset());
        }))
        return false;
    cs.SetSynchWithGrid(synch);
    return plat::callOut(alive, FGrid->OnEndRowSize, FGrid, row);
}

bool TExInplaceEdit::walk(bool Forward) {
    TExStringGrid& g = *FGrid;
    TNavigation& nav = g.Navigation();
    const TAdvanceDirection dir = nav.AdvanceDirection();
    // The navigation's change notice may reach a handler that frees the grid.
    if (!plat::runOut({this, &g}, [&] { nav.SetAdvanceDirection(adLeftRight); })) return false;
    // The advance's handlers may free the grid: its direction goes back only into a grid still there.
    if (!g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, Forward, false, true)) return false;
    nav.SetAdvanceDirection(dir);
    return true;
}

namespace {
// The check or button cell a walk set out for, focused where the validation's handler left it (it
// may have moved the columns); nothing once it went or is hidden.
void focusWalkTarget(TExStringGrid& g, const gridscope::CellFollow& target) {
    if (target.Stands() && !g.IsHiddenColumn(target.RealCol()))
        (void)g.FocusCell(g.DisplColIndex(target.RealCol()), target.Row());
}
}  // namespace

void TExInplaceEdit::KeyUp(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    const TNavigation& nav = g.Navigation();
    const int n = int(EditText().size());
    if (nav.CursorWalkEditor() && Shift.empty()) {
        // The last step of a walk: whatever it reaches, nothing is touched after it.
        const auto afterWalk = [&] {
            Key = 0;
            if (nav.CursorWalkAlwaysEdit()) {
                g.ShowInplaceEdit();
            } else {
                (void)g.HideInplaceEdit();
            }
        };
        // The validation handler may free the grid, and this edit with it: the key ends there.
        const TWatch alive{this, FGrid};
        if (Key == VK_LEFT && SelLength() == 0 && FSelKeyDown == 0 && CaretPos() == 0) {
            Key = 0;
            const int col = g.Col();
            if (col > g.FixedCols() && g.IsCheckOrButtonCell(g.RealColIndex(col - 1), g.Row())) {
                const gridscope::CellFollow target(g, g.RealColIndex(col - 1), g.Row());
                const bool valid = g.ValidateCell(Text());
                if (!alive.alive()) return;
                if (valid && g.HideInplaceEdit()) focusWalkTarget(g, target);  // untouched after: the key ends here
            } else {
                const bool valid = g.ValidateCell(Text());
                if (!alive.alive()) return;
                if (valid && !g.HideInplaceEdit()) return;
                if (walk(false)) afterWalk();
                return;
            }
        } else if (Key == VK_RIGHT && SelLength() == 0 && FOldSelStart == n) {
            Key = 0;
            const int col = g.Col();
            const int span = g.ShownSpan(col, g.Row()).X;
            if (col < g.ColCount() - 1 - g.FixedRightCols() && g.IsCheckOrButtonCell(g.RealColIndex(col + span + 1), g.Row())) {
                const gridscope::CellFollow target(g, g.RealColIndex(col + span + 1), g.Row());
                const bool valid = g.ValidateCell(Text());
                if (!alive.alive()) return;
                if (valid && g.HideInplaceEdit()) focusWalkTarget(g, target);  // untouched after: the key ends here
            } else {
                if (walk(true)) afterWalk();
                return;
            }
        }
        if (Key == 0) return;
    }
    if (Key == VK_LEFT || Key == VK_RIGHT) {
        if (!plat::runOut(this, [&] { TInplaceEdit::KeyUp(Key, Shift); })) return;
        return;
    }
    if (!plat::runOut(this, [&] { TInplaceEdit::KeyUp(Key, Shift); })) return;
    // The completion's change notice may free the grid, and this edit with it.
    if (!plat::runOut({this, &g}, [&] { DoChange(); })) return;
    // A new width or height may scroll the grid, whose handler may free it (and this edit with it).
    if (g.SizeWhileTyping().Width() && !plat::runOut({this, &g}, [&] { g.CalcColumnFitWidth(g.Col(), true); }))
        return;
    if (g.SizeWhileTyping().Height() && g.WordWrap()) {
        TColumnSize& cs = g.ColumnSize();
        const bool synch = cs.SynchWithGrid();
        cs.SetSynchWithGrid(false);
        if (!plat::runOut({this, &g}, [&] { g.AutoSizeRow(g.Row()); })) return;
        cs.SetSynchWithGrid(synch);
        if (!plat::callOut({this, &g}, g.OnEndRowSize, &g, g.Row())) return;
    }
    if (CaretPos() > 0) g.EditCaretMoved(Text(), PosFromChar(CaretPos() - 1), CaretPos());
    g.EditFormulaState(Text().startsWith(u'='));
}

void TExInplaceEdit::DoChange() {
    const TExStringGrid& g = *FGrid;
    if (!Workmode_ || SelLength() > 0 || !g.Lookup() || g.LookupItems().isEmpty()) return;
    const exedit::TLookupResult r = exedit::CompleteLookup(EditText(), CaretPos(), g.LookupItems(),
                                                           g.LookupCaseSensitive());
    if (!r.Completed) return;
    // The change notice reaches the program's handlers, which may free the grid and this edit.
    if (!plat::runOut({this, FGrid}, [&] { SetText(r.Text); })) return;
    SetModified(true);
    Select(r.SelStart + r.SelLength, r.SelStart);
}

void TExInplaceEdit::Change() {
    if (!plat::runOut(TWatch{this, FGrid}, [&] { TInplaceEdit::Change(); })) return;
    if (!FGrid->NoEditChange())
        (void)plat::callOut({this, FGrid}, FGrid->OnEditChange, FGrid, FGrid->Col(), FGrid->Row(), Text());
}

// ---------------------------------------------------------------- characters

void TExInplaceEdit::insertLineBreak() {
    const QString t = EditText();
    const int from = SelStart();
    // The change notice reaches the program's handlers, which may free the grid and this edit.
    if (!plat::runOut(TWatch{this, FGrid}, [&] { SetText(t.left(from) + QStringLiteral("\r\n") + t.mid(from + SelLength())); }))
        return;
    SetModified(true);
    Select(from + 2, from + 2);
}

bool TExInplaceEdit::charMessage(QChar& C, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    const TNavigation& nav = g.Navigation();
    const bool ctrl = Shift.contains(ssCtrl);
    const FormatSettings fs = formatSettings();
    if (C == u'.' && LastKeyOnKeypad() && g.ExcelStyleDecimalSeparator()) C = fs.decimalSeparator;
    const char16_t c = C.unicode();
    if (c == 1 && ctrl) return true;
    if (c == 10 && ctrl && !(nav.AllowCtrlEnter() && (g.WordWrap() || g.Multilinecells()))) return true;
    const int n = int(EditText().size());
    if (FLengthLimit > 0 && n == FLengthLimit && SelLength() == 0 && c != 8 && c != 27 && c != 13) return true;
    const TEditorType kind = g.EditControl();
    if (c == 13 && nav.LineFeedOnEnter() && lineFeedKind(kind)) {
        insertLineBreak();
        return true;
    }
    const exedit::TCharResult r = exedit::FilterEditorChar(kind, C, EditText(), SelStart(), SelLength(), ctrl,
                                                           {fs.decimalSeparator, fs.thousandSeparator},
                                                           g.ValidChars(), g.ValidCharSet());
    if (r.Verdict == exedit::TCharVerdict::Pass) {
        C = r.Char;
        const int before = SelStart();
        // The key-press steps.
        // The steps reach the program's handlers (validation, key press, change notices), which may
        // free the grid and this edit with it: nothing of either is touched after that.
        const TWatch alive{this, &g};
        bool dropped = false;
        if (c == 13 && !nav.LineFeedOnEnter()) {
            const bool valid = g.ValidateCell(Text());
            if (!alive.alive()) return true;
            // The handler's change of the rows ended the edit (its text went with its record): the
            // character ends with it. Going on, it would open the editor again.
            if (!editOpen()) return true;
            if (!valid) {
                if (!setTextKeep(g.CurrentCell())) return true;
                dropped = true;
            }
        }
        if (!dropped) {
            if (c == 3) {
                bool allow = true;
                if (!plat::callOut({this, &g}, g.OnClipboardCopy, this, allow)) return false;
                if (!allow) return true;
            }
            if (!plat::runOut(alive, [&] { TInplaceEdit::KeyPress(C); })) return true;
            if (r.ProperCaseAfter && C.unicode() >= 32) {
                if (!plat::runOut(alive, [&] { SetText(ToProperCase(EditText())); })) return true;
                Select(before + 1, before + 1);
            }
            if (C.unicode() != 0 && C.unicode() != 13 && nav.AdvanceAuto() && !EditMask().isEmpty() &&
                !EditText().contains(u' ') && CaretPos() == int(EditText().size())) {
                QChar enter(13);
                if (!plat::runOut(alive, [&] { g.GridKeyPress(enter); })) return true;
            }
        }
    } else if (r.Verdict == exedit::TCharVerdict::Beep) {
        MessageBeep(0);
    }
    if (!r.SkipAutoAdvance && nav.AdvanceAuto() && nav.AdvanceOnEnter() && g.MaxEditLength() > 0 &&
        int(EditText().size()) == g.MaxEditLength() && SelLength() == 0 && CaretPos() == int(EditText().size())) {
        QChar enter(13);
        g.GridKeyPress(enter);
    }
    return true;
}

void TExInplaceEdit::KeyPress(QChar& Key) {
    QChar c = Key;
    // The character's handlers may free the grid, and this edit with it.
    if (!plat::runOut(this, [&] { charMessage(c, FShift); })) return;
    Key = QChar(0);
}

// ---------------------------------------------------------------- clipboard and mouse

void TExInplaceEdit::CutToClipboard() {
    bool allow = true;
    if (!plat::callOut({this, FGrid}, FGrid->OnClipboardCut, this, allow)) return;
    if (allow) TInplaceEdit::CutToClipboard();
}

void TExInplaceEdit::CopySelection() {
    bool allow = true;
    if (!plat::callOut({this, FGrid}, FGrid->OnClipboardCopy, this, allow)) return;
    if (allow) CopyToClipboard();
}

void TExInplaceEdit::PasteFromClipboard() {
    TExStringGrid& g = *FGrid;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    bool allow = data && data->hasText();
    QString v = allow ? data->text() : QString();
    // The handlers may move the current cell, remove rows or columns or end the edit: the text
    // then has no cell of this edit to go to.
    const int col = g.Col(), row = g.Row(), rows = g.RowCount(), cols = g.TotalColCount();
    if (!plat::callOut({this, &g}, g.OnClipboardPaste, this, allow)) return;
    if (allow && g.OnClipboardBeforePasteCell && !plat::callOut({this, &g}, g.OnClipboardBeforePasteCell, this, g.Col(), g.Row(), v, allow)) return;
    if (!allow) return;
    if (g.Col() != col || g.Row() != row || g.RowCount() != rows || g.TotalColCount() != cols || !isVisible())
        return;
    const exedit::TPasteResult r =
        exedit::ApplyPaste(EditText(), SelStart(), SelLength(), v, FLengthLimit, g.EditControl(), g.ValidChars());
    if (r.Refused) return;
    // The change notice and the set-edit-text handler may free the grid, and this edit with it.
    const TWatch alive{this, &g};
    if (r.Accepted) {
        if (!plat::runOut(alive, [&] { SetText(r.Text); })) return;
        SetModified(true);
    }
    if (!plat::runOut(alive, [&] { g.SetCurrentCellText(Text()); })) return;
    Select(r.SelStart, r.SelStart + r.SelLength);
    if (!plat::callOut({this, &g}, g.OnClipboardAfterPasteCell, this, g.Col(), g.Row(), Text())) return;
}

void TExInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press and double-click notices may free the grid, and this edit with it.
    if (!plat::runOut(TWatch{this, FGrid}, [&] { TInplaceEdit::mouseDoubleClickEvent(event); })) return;
    if (!plat::callOut({this, FGrid}, FGrid->OnDblClickCell, FGrid, FGrid->Row(), FGrid->Col())) return;
}
