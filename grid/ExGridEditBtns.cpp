// The edit-button and unit editors of the grid: the keys each keeps, the commit through the grid's
// validation, the characters each kind takes, the paste and the button.
#include "platform/InputOrder.h"
#include "platform/FocusNotices.h"
#include "grid/ExGridEditBtns.h"
#include "platform/CallOut.h"

#include "grid/ExEditRules.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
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

void postTab(TExStringGrid* g) {
    plat::postAheadOfInput(g, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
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
    const bool ctrl = Shift.contains(ssCtrl);
    const bool kept = keptByEditBtn(Key) && !ctrl;
    if (!keptByEditBtn(Key) && g.OnKeyDown && !plat::callOut({this, &g}, g.OnKeyDown, &g, Key, Shift)) return;
    WorkMode = !(Key == VK_BACK || Key == VK_DELETE);
    FSelKeyDown = SelStart();
    if (!kept) {
        ctl::TSgEditBtn::KeyDown(Key, Shift);
        return;
    }
    if (!plat::callOut(this, OnKeyDown, this, Key, Shift)) return;
    if (Key == VK_TAB || Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN) {
        const TEditorType kind = g.EditControl();
        g.SetCurrentCell(Text());
        const bool valid = g.ValidateCell(Text());
        SetText(g.NewCellText());
        if (!valid) {
            SelectAll();
            update();
            Key = 0;
            g.SetEditControl(kind);
            return;
        }
        if (Key == VK_TAB && g.WantsTabInEditor()) {
            if (g.Options().contains(goTabs)) {
                g.HideInplaceEdit();
                plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
                g.AdvanceOnTab(Shift.contains(ssShift));
                Key = 0;
                return;
            }
            postTab(&g);
        }
    }
    if (Key == VK_ESCAPE) SetText(g.CellCache());
    g.DoneInplaceEdit(Key, Shift);
    Key = 0;
}

void TGridEditBtn::cursorWalk(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    if (!g.Navigation().CursorWalkEditor() || !Shift.empty() || SelLength() != 0) return;
    const bool right = Key == VK_RIGHT && SelStart() == int(EditText().size());
    const bool left = Key == VK_LEFT && FSelKeyDown == 0;
    if (!right && !left) return;
    g.HideInplaceEdit();
    plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
    TNavigation& nav = g.Navigation();
    const TAdvanceDirection dir = nav.AdvanceDirection();
    nav.SetAdvanceDirection(adLeftRight);
    g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, right, false, true);
    nav.SetAdvanceDirection(dir);
    if (nav.CursorWalkAlwaysEdit()) g.ShowInplaceEdit();
    Key = 0;
}

void TGridEditBtn::KeyUp(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    if (!plat::callOut({this, &g}, g.OnKeyUp, &g, Key, Shift)) return;
    if (Key == 0) return;
    cursorWalk(Key, Shift);
    if (Key == 0) return;
    if (Key != VK_RETURN) ctl::TSgEditBtn::KeyUp(Key, Shift);
    // The default editor's look-up completion, from the grid's look-up items.
    if (!WorkMode || !g.Lookup()) return;
    const exedit::TLookupResult r =
        exedit::CompleteLookup(EditText(), SelStart(), g.LookupItems(), g.LookupCaseSensitive());
    if (!r.Completed) return;
    SetText(r.Text);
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
    ctl::TSgEditBtn::Change();
    TExStringGrid& g = *FGrid;
    if (!plat::callOut({this, &g}, g.OnEditChange, &g, g.Col(), g.Row(), Text())) return;
}

void TGridEditBtn::DblClick() {
    ctl::TSgEditBtn::DblClick();
    TExStringGrid& g = *FGrid;
    if (!plat::callOut({this, &g}, g.OnDblClickCell, &g, g.Row(), g.Col())) return;
}

void TGridEditBtn::PasteFromClipboard() {
    TExStringGrid& g = *FGrid;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    bool allow = data && data->hasText();
    QString v = allow ? data->text() : QString();
    if (!plat::callOut({this, &g}, g.OnClipboardPaste, this, allow)) return;
    if (allow && g.OnClipboardBeforePasteCell && !plat::callOut({this, &g}, g.OnClipboardBeforePasteCell, this, g.Col(), g.Row(), v, allow)) return;
    if (!allow) return;
    // No length limit and no kind check: the plain kind's paste.
    const exedit::TPasteResult r = exedit::ApplyPaste(EditText(), SelStart(), SelLength(), v, 0, edNormal, QString());
    if (r.Refused) return;
    // The edit's own length limit does not cut a pasted text either.
    const int limit = MaxLength();
    SetMaxLength(0);
    SetText(r.Text);
    SetMaxLength(limit);
    SetModified(true);
    g.SetCurrentCellText(Text());
    Select(r.SelStart, r.SelStart + r.SelLength);
}

void TGridEditBtn::buttonClick() {
    TExStringGrid& g = *FGrid;
    SetText(g.EllipsClick(Text()));
    SelectAll();
    update();
    if (FStopEditAfterClick) {
        g.HideInplaceEdit();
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
    if (Key == VK_TAB || Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN) {
        g.SetCurrentCell(TextAndUnit());
        const bool valid = g.ValidateCell(TextAndUnit());
        // Value and unit split again as the cell now holds them.
        SetTextAndUnit(g.CurrentCell());
        if (!valid) return;
    }
    if (Key == VK_RETURN && g.Navigation().AdvanceOnEnter()) {
        g.HideInplaceEdit();
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        Key = 0;
        g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, true, false, false);
        return;
    }
    if (Key == VK_TAB && g.Options().contains(goTabs)) {
        g.HideInplaceEdit();
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        g.AdvanceOnTab(Shift.contains(ssShift));
        Key = 0;
        return;
    }
    if (Key == VK_ESCAPE) {
        SetUnitID(QString());
        SetText(g.CurrentCell());
    }
    g.DoneInplaceEdit(Key, Shift);
    Key = 0;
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
    SetText(FGrid->EllipsClick(Text()));
    SelectAll();
    update();
}
