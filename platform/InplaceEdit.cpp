#include "platform/InplaceEdit.h"
#include "platform/CallOut.h"

#include "platform/Beep.h"
#include "platform/Guard.h"
#include "platform/StringGrid.h"

#include <QApplication>
#include <QFocusEvent>

namespace plat {

TInplaceEdit::TInplaceEdit(TStringGrid* grid) : TCustomMaskEdit(grid->viewport()), grid_(grid) {
    SetBorderStyle(bsNone);
    // Tall cells wrap their text; Enter still never breaks a line.
    SetMultiLine(true);
    SetAutoSelect(false);
    setFocusPolicy(Qt::ClickFocus);
    hide();
}

void TInplaceEdit::UpdateContents() {
    // The change notice of the clearing, the mask, the text and the limit come from the program's
    // handlers, which may free the grid (and this edit with it).
    const TWatch alive{this, grid_};
    if (!runOut(alive, [&] { Clear(); })) return;
    QString mask, text;
    int limit = 0;
    // untouched after: the answer is only kept
    if (!runOut(alive, [&] { mask = grid_->GetEditMask(grid_->Col(), grid_->Row()); })) return;
    // Setting the mask and the text tells the change to the same handlers.
    if (!runOut(alive, [&] { SetEditMask(mask); })) return;
    // untouched after: the answer is only kept
    if (!runOut(alive, [&] { text = grid_->GetEditText(grid_->Col(), grid_->Row()); })) return;
    if (!runOut(alive, [&] { SetText(text); })) return;
    if (!runOut(alive, [&] { limit = grid_->GetEditLimit(); })) return;
    if (!runOut(alive, [&] { SetMaxLength(limit); })) return;
    SetModified(false);
}

void TInplaceEdit::Move(const TRect& r) {
    if (r.IsEmpty()) {
        hide();
        return;
    }
    // The cell without the grid line after it.
    setGeometry(r.toQRect());
    show();
    raise();
}

bool TInplaceEdit::EditCanModify() { return !ReadOnly() && grid_->CanEditModify(); }

void TInplaceEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    const bool ctrl = Shift.contains(ssCtrl);
    const bool always = grid_->Options().contains(goAlwaysShowEditor);
    const int n = int(EditText().size());
    // The caret at the start (end) with nothing or everything selected.
    const bool whole = SelLength() == 0 || SelLength() == n;
    const bool leftSide = CaretPos() == 0 && SelStart() == 0 && whole;
    const bool rightSide = CaretPos() == n && whole;
    const TWatch alive{this, grid_};
    // The grid's step may free the grid, and this edit with it: Key is the caller's.
    auto toGrid = [&] {
        (void)runOut(alive, [&] { grid_->KeyDown(Key, Shift); });
        Key = 0;
    };
    switch (Key) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_ESCAPE: toGrid(); break;
        case VK_TAB:
            if (!Shift.contains(ssAlt)) toGrid();
            break;
        case VK_INSERT:
            if (Shift.empty()) toGrid();
            break;
        case VK_LEFT:
        case VK_HOME:
            if (always && (ctrl || leftSide)) toGrid();
            break;
        case VK_RIGHT:
        case VK_END:
            if (always && (ctrl || rightSide)) toGrid();
            break;
        case VK_DELETE:
            if (ctrl) toGrid();
            break;
        default: break;
    }
    if (Key == 0) return;
    if (!plat::callOut(alive, grid_->OnKeyDown, grid_, Key, Shift)) return;
    if (Key == 0) return;
    if (Key == VK_F2) {
        // F2 in the editor puts the caret at the end.
        Select(n, n);
        return;
    }
    // untouched after: only Key, the caller's, is read
    TCustomMaskEdit::KeyDown(Key, Shift);
    // Enter is the grid's (its character closes the editor): the window's default button stays out.
    if (Key == VK_RETURN) Key = 0;
}

void TInplaceEdit::KeyPress(QChar& Key) {
    const TWatch alive{this, grid_};
    if (!runOut(alive, [&] { grid_->DoKeyPress(Key); })) {
        Key = QChar(0);
        return;
    }
    const char16_t c = Key.unicode();
    bool accept = true;
    if (c >= 32 && c != 127 && !runOut(alive, [&] { accept = grid_->CanEditAcceptKey(Key); })) {
        Key = QChar(0);
        return;
    }
    if (!accept) {
        Key = QChar(0);
        MessageBeep(0);
        return;
    }
    switch (c) {
        case 0:
        case 9:
        case 27: return;
        case 13:
            if (SelLength() == int(EditText().size()))
                SetSelStart(CaretPos());
            else
                SelectAll();
            return;
        default: break;
    }
    TCustomMaskEdit::KeyPress(Key);
}

bool TInplaceEdit::TakesTab() const { return grid_->Options().contains(goTabs); }

bool TInplaceEdit::focusNextPrevChild(bool next) {
    if (grid_->Options().contains(goTabs)) return false;
    return TCustomMaskEdit::focusNextPrevChild(next);
}

void TInplaceEdit::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (!runOut({this, grid_}, [&] { grid_->KeyUp(Key, Shift); })) Key = 0;
}

// The focus events are in StringGrid.cpp, beside the viewport's: the two decide together whether
// the focus left the grid.

}  // namespace plat
