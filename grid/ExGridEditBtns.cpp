// The edit-button and unit editors of the grid: the keys each keeps, the commit through the grid's
// validation, the characters each kind takes, the paste and the button.
#include "platform/InputOrder.h"
#include "platform/FocusNotices.h"
#include "grid/ExGridEditBtns.h"
#include "platform/CallOut.h"

#include "grid/ExEditRules.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridScopes.h"
#include "platform/Beep.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

using namespace plat;

namespace {

// Shift+Tab goes on as Shift+Tab: to the previous control.
void postTab(TExStringGrid* g, bool Backward) {
    plat::postAheadOfInput(g, Backward ? new QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)
                                       : new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

bool keptByEditBtn(uint16_t k) {
    return k == VK_TAB || k == VK_RETURN || k == VK_ESCAPE || k == VK_PRIOR || k == VK_NEXT || k == VK_UP ||
           k == VK_DOWN;
}

// The characters of the number kinds: the text editor's rule of the matching kind. True when the
// character goes on to the edit.
bool numberCharPasses(TEditorType Rule, QChar& C, const plat::TCustomMaskEdit& Edit) {
    const FormatSettings fs = formatSettings();
    const exedit::TCharResult r = exedit::FilterEditorChar(Rule, C, Edit.EditText(), Edit.SelStart(), Edit.SelLength(),
                                                           false, {fs.decimalSeparator, fs.thousandSeparator},
                                                           QString(), QString());
    if (r.Verdict == exedit::TCharVerdict::Pass) {
        C = r.Char;
        return true;
    }
    if (r.Verdict == exedit::TCharVerdict::Beep) MessageBeep(0);
    return false;
}

}  // namespace

// ---------------------------------------------------------------- edit with a button

TGridEditBtn::TGridEditBtn(QWidget* AOwner) : ctl::TSgEditBtn(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {
    OnClickBtn = [this](QObject*) { buttonClick(); };
    hide();
    setEnabled(false);
}

bool TGridEditBtn::TakesTab() const { return FGrid->WantsTabInEditor(); }

bool TGridEditBtn::focusNextPrevChild(bool next) {
    if (FGrid->WantsTabInEditor()) return false;
    return ctl::TSgEditBtn::focusNextPrevChild(next);
}

void TGridEditBtn::KeyDown(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    // The handlers, the grid's validation and its moves may free the grid, this editor with it:
    // nothing of either is touched then.
    const plat::TWatch alive{this, &g};
    const bool ctrl = Shift.contains(ssCtrl);
    const bool kept = keptByEditBtn(Key) && !ctrl;
    if (!keptByEditBtn(Key) && g.OnKeyDown && !plat::callOut({this, &g}, g.OnKeyDown, &g, Key, Shift)) return;
    WorkMode = !(Key == VK_BACK || Key == VK_DELETE);
    FSelKeyDown = SelStart();
    if (!kept) {
        ctl::TSgEditBtn::KeyDown(Key, Shift);
        return;
    }
    if (!plat::callOut(alive, OnKeyDown, this, Key, Shift)) return;
    if (Key == VK_TAB || Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN) {
        const TEditorType kind = g.EditControl();
        const QString v = Text();
        if (!plat::runOut(alive, [&] { g.SetCurrentCell(v); })) return;
        const bool valid = g.ValidateCell(Text());
        if (!alive.alive()) return;
        if (!plat::runOut(alive, [&] { SetText(g.NewCellText()); })) return;
        if (!valid) {
            SelectAll();
            update();
            Key = 0;
            g.SetEditControl(kind);
            return;
        }
        if (Key == VK_TAB && g.WantsTabInEditor()) {
            if (g.Options().contains(goTabs)) {
                Key = 0;
                if (!g.HideInplaceEdit()) return;
                plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
                (void)plat::runOut(alive, [&] { g.AdvanceOnTab(Shift.contains(ssShift)); });  // the last step
                return;
            }
            postTab(&g, Shift.contains(ssShift));
        }
    }
    if (Key == VK_ESCAPE && !plat::runOut(alive, [&] { SetText(g.CellCache()); })) return;
    const uint16_t key = Key;
    Key = 0;
    (void)g.DoneInplaceEdit(key, Shift);  // the last step
}

bool TGridEditBtn::cursorWalk(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    if (!g.Navigation().CursorWalkEditor() || !Shift.empty() || SelLength() != 0) return true;
    const bool right = Key == VK_RIGHT && SelStart() == int(EditText().size());
    const bool left = Key == VK_LEFT && FSelKeyDown == 0;
    if (!right && !left) return true;
    Key = 0;
    const plat::TWatch alive{this, &g};
    if (!g.HideInplaceEdit()) return false;
    plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
    TNavigation& nav = g.Navigation();
    const TAdvanceDirection dir = nav.AdvanceDirection();
    // The navigation's change notice may reach a handler that frees the grid.
    if (!plat::runOut(alive, [&] { nav.SetAdvanceDirection(adLeftRight); })) return false;
    if (!g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, right, false, true) || !alive.alive()) return false;
    if (!plat::runOut(alive, [&] { nav.SetAdvanceDirection(dir); })) return false;
    return !nav.CursorWalkAlwaysEdit() || plat::runOut(alive, [&] { g.ShowInplaceEdit(); });
}

void TGridEditBtn::KeyUp(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    const plat::TWatch alive{this, &g};
    if (!plat::callOut(alive, g.OnKeyUp, &g, Key, Shift)) return;
    if (Key == 0) return;
    if (!cursorWalk(Key, Shift) || Key == 0) return;
    // The edit's own key-up fires its handler, which may free the grid, this editor with it.
    if (Key != VK_RETURN && !plat::runOut(alive, [&] { ctl::TSgEditBtn::KeyUp(Key, Shift); })) return;
    // The default editor's look-up completion, from the grid's look-up items.
    if (!WorkMode || !g.Lookup()) return;
    const exedit::TLookupResult r =
        exedit::CompleteLookup(EditText(), SelStart(), g.LookupItems(), g.LookupCaseSensitive());
    if (!r.Completed) return;
    // The change notice reaches the program's handlers, which may free the grid and this editor.
    if (!plat::runOut(alive, [&] { SetText(r.Text); })) return;
    Select(r.SelStart, r.SelStart + r.SelLength);
}

void TGridEditBtn::KeyPress(QChar& Key) {
    TExStringGrid& g = *FGrid;
    if (!plat::callOut({this, &g}, g.OnKeyPress, &g, Key)) return;
    const char16_t c = Key.unicode();
    if (c == 9 || c == 13) {
        Key = QChar(0);
        return;
    }
    // Control characters (Backspace, the clipboard keys) are the edit's own in every kind.
    if (c == 0 || c < 32) {
        ctl::TSgEditBtn::KeyPress(Key);
        return;
    }
    switch (g.EditControl()) {
        case edEditBtn:
        case edMaskEditBtn: ctl::TSgEditBtn::KeyPress(Key); return;
        case edNumericEditBtn:
            if (numberCharPasses(edNumeric, Key, *this)) ctl::TSgEditBtn::KeyPress(Key);
            else Key = QChar(0);
            return;
        case edFloatEditBtn:
            if (numberCharPasses(edFloat, Key, *this)) ctl::TSgEditBtn::KeyPress(Key);
            else Key = QChar(0);
            return;
        default: Key = QChar(0); return;
    }
}

void TGridEditBtn::Change() {
    // The edit's own change handler runs first and may free the grid, this editor with it.
    TExStringGrid& g = *FGrid;
    if (!plat::runOut({this, &g}, [&] { ctl::TSgEditBtn::Change(); })) return;
    // The typed text reaches the cell while the edit is open, as the text editor's does.
    if (!plat::runOut({this, &g}, [&] { g.liveEditChanged(); })) return;
    if (!plat::callOut({this, &g}, g.OnEditChange, &g, g.Col(), g.Row(), Text())) return;
}

void TGridEditBtn::DblClick() {
    // The edit's own double-click handler runs first and may free the grid, this editor with it.
    TExStringGrid& g = *FGrid;
    if (!plat::runOut({this, &g}, [&] { ctl::TSgEditBtn::DblClick(); })) return;
    if (!plat::callOut({this, &g}, g.OnDblClickCell, &g, g.Row(), g.Col())) return;
}

void TGridEditBtn::PasteFromClipboard() {
    TExStringGrid& g = *FGrid;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    bool allow = data && data->hasText();
    QString v = allow ? data->text() : QString();
    // The handlers may free the grid, move the current cell, move or remove rows and columns or end
    // the edit: the text goes to the edited record's cell only while this editor still stands on it.
    const plat::TWatch alive{this, &g};
    const gridscope::CellFollow cell(g, g.RealCol(), g.Row());
    if (!plat::callOut(alive, g.OnClipboardPaste, this, allow)) return;
    if (allow && g.OnClipboardBeforePasteCell && !plat::callOut(alive, g.OnClipboardBeforePasteCell, this, g.Col(), g.Row(), v, allow)) return;
    if (!allow) return;
    if (!cell.Stands() || cell.RealCol() != g.RealCol() || cell.Row() != g.Row() || !isVisible()) return;
    // No length limit and no kind check: the plain kind's paste.
    const exedit::TPasteResult r = exedit::ApplyPaste(EditText(), SelStart(), SelLength(), v, 0, edNormal, QString());
    if (r.Refused) return;
    // The edit's own length limit does not cut a pasted text either; the change notice this fires
    // and the set-edit-text handler may free the grid, and this editor with it.
    const int limit = MaxLength();
    SetMaxLength(0);
    if (!plat::runOut(alive, [&] { SetText(r.Text); })) return;
    SetMaxLength(limit);
    SetModified(true);
    if (!plat::runOut(alive, [&] { g.SetCurrentCellText(Text()); })) return;
    Select(r.SelStart, r.SelStart + r.SelLength);
}

void TGridEditBtn::buttonClick() {
    TExStringGrid& g = *FGrid;
    const plat::TWatch alive{this, &g};
    const QString text = g.EllipsClick(Text());
    if (!alive.alive()) return;
    if (!plat::runOut(alive, [&] { SetText(text); })) return;
    SelectAll();
    update();
    if (FStopEditAfterClick) {
        if (!g.HideInplaceEdit()) return;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
    }
}

// ---------------------------------------------------------------- edit with a button and a unit

TGridUnitEditBtn::TGridUnitEditBtn(QWidget* AOwner)
    : ctl::TSgUnitEditBtn(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {
    OnClickBtn = [this](QObject*) { buttonClick(); };
    hide();
    setEnabled(false);
}

bool TGridUnitEditBtn::TakesTab() const { return FGrid->Options().contains(goTabs); }

bool TGridUnitEditBtn::focusNextPrevChild(bool next) {
    if (FGrid->Options().contains(goTabs)) return false;
    return ctl::TSgUnitEditBtn::focusNextPrevChild(next);
}

void TGridUnitEditBtn::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (!keptByEditBtn(Key)) {
        ctl::TSgUnitEditBtn::KeyDown(Key, Shift);
        return;
    }
    TExStringGrid& g = *FGrid;
    // The grid's validation, its moves and the editor's own handlers may free the grid, this editor
    // with it: nothing of either is touched then.
    const plat::TWatch alive{this, &g};
    if (Key == VK_TAB || Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN) {
        const QString v = TextAndUnit();
        if (!plat::runOut(alive, [&] { g.SetCurrentCell(v); })) return;
        const bool valid = g.ValidateCell(TextAndUnit());
        if (!alive.alive()) return;
        // Value and unit split again as the cell now holds them.
        if (!plat::runOut(alive, [&] { (void)SetTextAndUnit(g.CurrentCell()); })) return;
        if (!valid) return;
    }
    if (Key == VK_RETURN && g.Navigation().AdvanceOnEnter()) {
        Key = 0;
        if (!g.HideInplaceEdit()) return;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        (void)g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, true, false, false);  // the last step
        return;
    }
    if (Key == VK_TAB && g.Options().contains(goTabs)) {
        Key = 0;
        if (!g.HideInplaceEdit()) return;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        (void)plat::runOut(alive, [&] { g.AdvanceOnTab(Shift.contains(ssShift)); });  // the last step
        return;
    }
    if (Key == VK_ESCAPE && !plat::runOut(alive, [&] {
            SetUnitID(QString());
            SetText(g.CurrentCell());
        }))
        return;
    const uint16_t key = Key;
    Key = 0;
    (void)g.DoneInplaceEdit(key, Shift);  // the last step
}

void TGridUnitEditBtn::KeyPress(QChar& Key) {
    const char16_t c = Key.unicode();
    if (c == 13) {
        Key = QChar(0);
        return;
    }
    if (c < 32) {
        ctl::TSgUnitEditBtn::KeyPress(Key);
        return;
    }
    switch (FGrid->EditControl()) {
        case edUnitEditBtn: ctl::TSgUnitEditBtn::KeyPress(Key); return;
        case edNumericUnitEditBtn:
            if (numberCharPasses(edNumeric, Key, *this)) ctl::TSgUnitEditBtn::KeyPress(Key);
            else Key = QChar(0);
            return;
        case edFloatUnitEditBtn:
            if (numberCharPasses(edFloat, Key, *this)) ctl::TSgUnitEditBtn::KeyPress(Key);
            else Key = QChar(0);
            return;
        default: Key = QChar(0); return;
    }
}

void TGridUnitEditBtn::buttonClick() {
    const plat::TWatch alive{this, FGrid};
    const QString text = FGrid->EllipsClick(Text());
    if (!alive.alive()) return;
    if (!plat::runOut(alive, [&] { SetText(text); })) return;
    SelectAll();
    update();
}
