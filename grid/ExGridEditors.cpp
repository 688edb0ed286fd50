// The combo box, spin edit, check box and push button the grid edits a cell with: the keys each
// keeps, the commit of its value through the grid's validation, and the grid events each fires.
#include "platform/InputOrder.h"
#include "platform/FocusNotices.h"
#include "grid/ExGridEditors.h"
#include "platform/CallOut.h"

#include "grid/ExEditRules.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditedRow.h"
#include "grid/ExGridScopes.h"

#include "controls/ExUtil.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "platform/IntConv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

using namespace plat;

namespace {

bool isArrow(uint16_t k) { return k == VK_LEFT || k == VK_UP || k == VK_RIGHT || k == VK_DOWN; }

bool contains(std::initializer_list<uint16_t> keys, uint16_t k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

// A number read from a cell's text as an integer event's value: beyond the integer range it stops
// at the range's ends, and what is no number reads 0.
int saturatedInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

// Shift+Tab goes on as Shift+Tab: to the previous control.
void postTab(TExStringGrid* g, bool Backward) {
    plat::postAheadOfInput(g, Backward ? new QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)
                                       : new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

}  // namespace

// ---------------------------------------------------------------- combo box

TGridCombo::TGridCombo(QWidget* AOwner) : ctl::TSgComboBox(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {
    SetButtonWidth(16);
    // A typed text stands as typed and as the change events report it; completion is the grid's own
    // look-up (WorkMode), never the platform's inline one.
    SetAutoComplete(false);
    // Some styles open a list as tall as all its items and ignore the drop-down count: a list of the
    // 1,440 byte positions would cover the screen.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // Enter in the open list reaches the editor as in the closed one: the list alone would take
    // the choice and close, leaving the cell neither stored nor left.
    view()->installEventFilter(this);
    hide();
    setEnabled(false);
}

bool TGridCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // The list takes Enter as its override already; the press that follows finds it closed.
            const bool taken = view()->isVisible();
            if (taken) {
                const QPointer<TGridCombo> self(this);
                chooseAndEnter(KeyFromEvent(*ke).Shift);
                if (!self) return true;  // the grid's handlers ended the edit and freed it
                FListEnterTaken = event->type() == QEvent::ShortcutOverride;
            }
            if (taken || (event->type() == QEvent::KeyPress && std::exchange(FListEnterTaken, false))) {
                event->accept();
                return true;
            }
        }
        // Tab from the open list leaves the cell as from the closed one, with the item the list
        // stands on; the list alone would keep it and the key would go nowhere.
        if (event->type() == QEvent::KeyPress && view()->isVisible() &&
            (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) &&
            !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            event->accept();
            if (!chooseHighlighted()) return true;
            QKeyEvent tab(QEvent::KeyPress, ke->key(), ke->modifiers(), ke->text());
            // untouched after: the key ends here whether or not the combo survived its road
            (void)plat::runOut(this, [&] { QCoreApplication::sendEvent(this, &tab); });
            return true;
        }
    }
    // The edit part's keys take the combo's own road first; what it leaves goes on to the edit.
    // Keys the combo itself passes on have been handled already.
    if (FForwarding) return ctl::TSgComboBox::eventFilter(watched, event);
    if (watched == lineEdit()) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress) FPressed = true;
        if ((t == QEvent::MouseButtonDblClick || t == QEvent::MouseButtonRelease) &&
            gridsDoubleClick(lineEdit(), static_cast<QMouseEvent*>(event)))
            return true;
    }
    // A double click in the edit part opens the list as on the list style, when the button comes up:
    // shown at once, the list would take that release for a click beside it and close again.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        FListOnRelease = true;
    // The list's drop-down handler may free the grid and this combo with it.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && std::exchange(FListOnRelease, false) &&
        !view()->isVisible() && !plat::runOut(this, [&] { showPopup(); }))
        return true;
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        FFiltered = ke;
        bool consumed = false, gone = false;
        guarded([&] { gone = !handleKey(ke, consumed); });
        return consumed || gone;
    }
    if (watched == lineEdit() && event->type() == QEvent::KeyRelease) {
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return ctl::TSgComboBox::eventFilter(watched, event);
}

void TGridCombo::showEvent(QShowEvent* event) {
    FPressed = FReleaseToGrid = false;
    ctl::TSgComboBox::showEvent(event);
}

void TGridCombo::mousePressEvent(QMouseEvent* event) {
    FPressed = true;
    ctl::TSgComboBox::mousePressEvent(event);
}

void TGridCombo::mouseDoubleClickEvent(QMouseEvent* event) {
    if (gridsDoubleClick(this, event)) return;
    ctl::TSgComboBox::mouseDoubleClickEvent(event);
}

void TGridCombo::mouseReleaseEvent(QMouseEvent* event) {
    if (gridsDoubleClick(this, event)) return;
    ctl::TSgComboBox::mouseReleaseEvent(event);
}

bool TGridCombo::gridsDoubleClick(QWidget* receiver, QMouseEvent* event) {
    // A window system gives the second press of a double click to what stands under the pointer,
    // and the first press opened this editor over the cell: without its own press, the double
    // click began on the grid (a template cell's editor window opens from it, not this list).
    const bool dbl = event->type() == QEvent::MouseButtonDblClick && !FPressed;
    const bool release = event->type() == QEvent::MouseButtonRelease && FReleaseToGrid;
    if (!dbl && !release) return false;
    FReleaseToGrid = dbl;
    QWidget* cells = FGrid->viewport();
    const QPointF at = cells->mapFromGlobal(receiver->mapToGlobal(event->position()));
    QMouseEvent forwarded(event->type(), at, event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
    // untouched after: the event ends here whether or not the grid's handlers left the combo
    (void)plat::runOut({this, FGrid}, [&] { QCoreApplication::sendEvent(cells, &forwarded); });
    event->accept();
    return true;
}

bool TGridCombo::chooseHighlighted() {
    const QModelIndex chosen = view()->currentIndex();
    // The close-up handler may free the grid and this combo with it.
    if (!plat::runOut(this, [&] { hidePopup(); })) return false;
    // The choice fires the item events as a click in the list would.
    if (chosen.isValid() && (chosen.flags() & Qt::ItemIsEnabled)) {
        setCurrentIndex(chosen.row());
        const int row = chosen.row();
        if (!plat::runOut(this, [&] { emit activated(row); })) return false;
        if (!plat::runOut(this, [&] { emit textActivated(itemText(row)); })) return false;
    }
    // The close-up and the pick come before the key they make, as for a click in the list; the
    // grid's handlers may end the edit and free the combo.
    return TellWaiting();
}

void TGridCombo::chooseAndEnter(plat::TShiftState Shift) {
    if (!chooseHighlighted()) return;
    // Then the Enter takes the closed list's road: the key-down step, then the key-press step (the
    // grid's key-press handler, where a window moves on to the next cell), each only while the
    // combo and the grid are still there.
    uint16_t key = VK_RETURN;
    bool alive = false;
    guarded([&] { alive = HandleKeyDown(key, Shift); });
    if (!alive) return;
    QChar ch(13);
    guarded([&] { (void)HandleKeyPress(ch); });  // the last step
}

void TGridCombo::watchEditPart() {
    if (lineEdit() && FWatched != lineEdit()) {
        FWatched = lineEdit();
        lineEdit()->installEventFilter(this);
    }
}

bool TGridCombo::handleKey(QKeyEvent* event, bool& consumed) {
    const TKeyInfo info = KeyFromEvent(*event);
    uint16_t key = info.Key;
    // Only a key-down step that took its key ends the key here: a character with no key code (one
    // typed on the cells that opened the combo, or a letter outside the key table) goes on.
    consumed = false;
    if (key != 0) {
        if (!HandleKeyDown(key, info.Shift)) return false;
        consumed = key == 0;
    }
    // The character of a key comes also when its key-down was handled, as the grid's OnKeyPress
    // expects it (Esc included).
    const QString typed = KeyPressText(*event);
    if (!typed.isEmpty()) {
        QChar ch = typed.at(0);
        if (!HandleKeyPress(ch)) return false;
        consumed = consumed || ch.unicode() == 0;
    }
    return true;
}

void TGridCombo::keyPressEvent(QKeyEvent* event) {
    watchEditPart();
    // A key the edit part left to the combo was handled on its way there.
    if (event != FFiltered) {
        bool consumed = false, gone = false;
        guarded([&] { gone = !handleKey(event, consumed); });
        if (gone) return;
        if (consumed) {
            event->accept();
            FFiltered = nullptr;
            return;
        }
    }
    FFiltered = nullptr;
    FForwarding = true;
    ctl::TSgComboBox::keyPressEvent(event);
    FForwarding = false;
}

void TGridCombo::keyReleaseEvent(QKeyEvent* event) {
    const TKeyInfo info = KeyFromEvent(*event);
    uint16_t key = info.Key;
    bool alive = true;
    guarded([&] { alive = HandleKeyUp(key, info.Shift); });
    if (!alive) return;
    if (key != 0 && key != VK_RETURN) {
        FForwarding = true;
        ctl::TSgComboBox::keyReleaseEvent(event);
        FForwarding = false;
        guarded([&] { DoChange(); });
    }
    event->accept();
}

bool TGridCombo::commit(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    const plat::TWatch alive{this, &g};
    // A list with no item chosen commits the cell's own text, not an empty one.
    const QString v = IsListStyle() && ItemIndex() < 0 ? g.CurrentCell() : Text();
    if (!plat::runOut(alive, [&] { g.SetCurrentCell(v); })) return false;
    const bool valid = g.ValidateCell(v);
    if (!alive.alive()) return false;
    if (!valid) {
        const QString shown = g.NewCellText();
        if (IsListStyle())
            SelectItem(shown);
        else
            SetText(shown);
        if (!IsListStyle()) {
            if (Key == VK_TAB) {
                SetSelStart(int(shown.size()));
                SetSelLength(0);
            } else {
                SetSelStart(0);
                SetSelLength(int(shown.size()));
            }
        }
        update();
        if (Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN) g.SetNoAutoAdvance(true);
        Key = 0;
        return false;
    }
    const QString stored = g.CurrentCell();
    if (IsListStyle()) {
        SetItemIndex(int(Items().indexOf(stored)));
    } else {
        SetText(stored);
    }
    if (Key == VK_TAB && g.WantsTabInEditor()) {
        if (g.Options().contains(goTabs)) {
            Key = 0;
            if (!g.HideInplaceEdit()) return false;
            plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
            // untouched after: the caller reads its own watch
            (void)plat::runOut(alive, [&] { g.AdvanceOnTab(Shift.contains(ssShift)); });
            return false;
        }
        postTab(&g, Shift.contains(ssShift));
    }
    return true;
}

bool TGridCombo::HandleKeyDown(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    const plat::TWatch alive{this, &g};
    const bool listLike = IsListStyle() || DroppedDown();
    const bool altDown = Key == VK_DOWN && Shift.contains(ssAlt);
    bool kept = listLike ? contains({VK_TAB, VK_RETURN, VK_ESCAPE, VK_LEFT, VK_RIGHT}, Key)
                         : contains({VK_TAB, VK_RETURN, VK_ESCAPE, VK_PRIOR, VK_NEXT, VK_END, VK_UP, VK_DOWN}, Key);
    if (altDown) kept = false;
    WorkMode = !(Key == VK_BACK || Key == VK_DELETE);
    if ((Key == VK_UP || Key == VK_DOWN) && !g.Navigation().ComboGetUpDown() && !DroppedDown() && !altDown) {
        const uint16_t key = Key;
        Key = 0;
        if (!g.HideInplaceEdit()) return false;
        TNavigation& nav = g.Navigation();
        const bool always = nav.AlwaysEdit();
        nav.SetAlwaysEdit(false);
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        uint16_t k = key;
        if (!plat::runOut(alive, [&] { g.GridKeyDown(k, Shift); })) return false;
        nav.SetAlwaysEdit(always);
        return true;
    }
    if (!kept) return true;  // the base combo
    if (Key == VK_ESCAPE) {
        Key = 0;
        const QString cell = g.CurrentCell();
        if (!plat::runOut(alive, [&] { SetText(cell); })) return false;
        if (Items().contains(cell) && !plat::runOut(alive, [&] { SelectItem(cell); })) return false;
        if (!g.HideInplaceEdit()) return false;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        return true;
    }
    if (Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN || Key == VK_TAB) {
        if (!commit(Key, Shift)) return alive.alive();
        const uint16_t key = Key;
        Key = 0;
        return g.DoneInplaceEdit(key, Shift);
    }
    if (listLike) {
        const uint16_t key = Key;
        Key = 0;
        TMouseActions& ma = g.MouseActions();
        const bool direct = ma.DirectComboClose();
        ma.SetDirectComboClose(false);
        if (!g.HideInplaceEdit()) return false;
        ma.SetDirectComboClose(direct);
        if (key == VK_LEFT || key == VK_RIGHT) {
            plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
            uint16_t k = key;
            return plat::runOut(alive, [&] { g.GridKeyDown(k, Shift); });
        }
        return true;
    }
    if (Key == VK_END) return true;  // the base combo
    const uint16_t key = Key;
    Key = 0;
    return g.DoneInplaceEdit(key, Shift);
}

bool TGridCombo::HandleKeyUp(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    const plat::TWatch alive{this, &g};
    if (!IsListStyle() && g.Navigation().CursorWalkEditor() && Shift.empty() && SelLength() == 0 &&
        ((Key == VK_LEFT && SelStart() == 0) || (Key == VK_RIGHT && SelStart() == int(Text().size())))) {
        const bool forward = Key == VK_RIGHT;
        const int col = g.Col();
        const int span = g.ShownSpan(col, g.Row()).X;
        const int next = forward ? col + span + 1 : col - 1;
        if (next >= g.FixedCols() && next < g.ColCount() && g.IsCheckOrButtonCell(g.RealColIndex(next), g.Row())) {
            // The validation handler may free the grid, and this editor with it, or move the
            // columns: the walk goes on to the cell it set out for, wherever that went.
            Key = 0;
            const gridscope::CellFollow target(g, g.RealColIndex(next), g.Row());
            const bool valid = g.ValidateCell(Text());
            if (!alive.alive()) return false;
            if (valid) {
                if (!g.HideInplaceEdit()) return false;
                // The key ends here: whether the cell took the focus changes nothing more.
                if (target.Stands() && !g.IsHiddenColumn(target.RealCol()) &&
                    !plat::runOut(alive, [&] { (void)g.FocusCell(g.DisplColIndex(target.RealCol()), target.Row()); }))
                    return false;
            }
        } else {
            Key = 0;
            if (!g.HideInplaceEdit()) return false;
            plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
            TNavigation& nav = g.Navigation();
            const TAdvanceDirection dir = nav.AdvanceDirection();
            nav.SetAdvanceDirection(adLeftRight);
            if (!g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, forward, false, true) || !alive.alive())
                return false;
            nav.SetAdvanceDirection(dir);
            if (nav.CursorWalkAlwaysEdit() && !plat::runOut(alive, [&] { g.ShowInplaceEdit(); })) return false;
        }
    }
    g.SetNoAutoAdvance(false);
    return true;
}

bool TGridCombo::HandleKeyPress(QChar& Key) {
    TExStringGrid& g = *FGrid;
    if (!plat::callOut({this, &g}, g.OnKeyPress, this, Key)) return false;
    const char16_t c = Key.unicode();
    if (c == 27) Key = QChar(0);
    if (c == 13 && OnReturnKey && !plat::callOut({this, &g}, OnReturnKey, this)) return false;
    if (c == 13 || c == 9) Key = QChar(0);
    return true;
}

void TGridCombo::DoChange() {
    const TExStringGrid& g = *FGrid;
    if (!WorkMode || !g.Lookup() || IsListStyle()) return;
    const QString text = Text();
    const int caret = SelStart();
    exedit::TLookupResult r = exedit::CompleteLookup(text, caret, Items(), g.LookupCaseSensitive());
    const bool fromItems = r.Completed;
    if (!fromItems) r = exedit::CompleteLookup(text, caret, g.LookupItems(), g.LookupCaseSensitive());
    if (!r.Completed) return;
    if (fromItems)
        SetItemIndex(r.ItemIndex);
    else
        SetItemIndex(-1);
    SetText(r.Text);
    SetSelStart(r.SelStart);
    SetSelLength(r.SelLength);
}

void TGridCombo::SizeDropDownWidth() {
    TCanvas& cv = FGrid->Canvas();
    std::vector<int> widths;
    widths.reserve(size_t(count()));
    for (int i = 0; i < count(); ++i) widths.push_back(cv.TextWidth(itemText(i)));
    SetDroppedWidth(exedit::DropDownWidthFor(width(), widths, DropDownCount()));
}

void TGridCombo::WheelStep(bool TowardsUser) {
    const int n = count();
    const int i = ItemIndex();
    if (n == 0) return;
    // With no item selected there is no item to report: a step towards the user selects the first
    // one quietly, a step away does nothing.
    if (i < 0) {
        if (TowardsUser) SetItemIndex(0);
        return;
    }
    const int next = TowardsUser ? std::min(i + 1, n - 1) : std::max(i - 1, 0);
    SetItemIndex(next);
    TExStringGrid& g = *FGrid;
    const QString text = itemText(next);
    // Each handler may move, insert or remove columns and rows: the reports after it name the
    // edited cell where it now stands, and stop once it went.
    const gridscope::CellFollow cell(g, g.RealColIndex(g.Col()), g.Row());
    if (!plat::callOut({this, &g}, g.OnEditChange, &g, cell.RealCol(), cell.Row(), text)) return;
    if (!cell.Stands()) return;
    if (!plat::callOut({this, &g}, g.OnComboChange, &g, cell.RealCol(), cell.Row(), next, text)) return;
    if (!cell.Stands()) return;
    if (!plat::callOut({this, &g}, g.OnComboObjectChange, &g, cell.RealCol(), cell.Row(), next, text, Objects(next)))
        return;
}

void TGridCombo::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy != 0) guarded([&] { WheelStep(dy < 0); });
    event->accept();
}

void TGridCombo::focusInEvent(QFocusEvent* event) {
    watchEditPart();
    ctl::TSgComboBox::focusInEvent(event);
    TExStringGrid& g = *FGrid;
    if (!IsListStyle() && !g.Navigation().EditSelectAll()) {
        SetSelStart(int(Text().size()));
        SetSelLength(0);
    }
    if (g.LButFlg() && lineEdit()) {
        const QPoint p = lineEdit()->mapFrom(g.viewport(), g.LButPos());
        if (lineEdit()->rect().contains(p)) {
            lineEdit()->setCursorPosition(lineEdit()->cursorPositionAt(p));
            g.SetLButFlg(false);
        }
    }
}

void TGridCombo::focusOutEvent(QFocusEvent* event) {
    TExStringGrid& g = *FGrid;
    if (g.LookupHistory() && !Text().isEmpty() && !Items().contains(Text())) AddItem(Text());
    ctl::TSgComboBox::focusOutEvent(event);
}

// ---------------------------------------------------------------- spin edit

TGridSpin::TGridSpin(QWidget* AOwner) : ctl::TSgSpinEdit(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {
    MaxValue = 100;
    MinValue = 0;
    Increment = 1;
    SetBorderStyle(bsNone);
}

bool TGridSpin::valueKey(uint16_t Key, bool& taken) {
    taken = Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME;
    if (!taken) return true;
    if (SpinType() == ctl::sptNormal) {
        // In 64 bits: the cell's value may stand at the end of the integer range.
        const int64_t v = Value();
        std::optional<int> to;
        switch (Key) {
            case VK_PRIOR: if (v + Increment <= MaxValue) to = int(v + Increment); break;
            case VK_NEXT: if (v - Increment >= MinValue) to = int(v - Increment); break;
            case VK_END: to = MinValue; break;
            default: to = MaxValue; break;
        }
        return !to || plat::runOut(this, [&] { SetValue(*to); });
    }
    if (SpinType() == ctl::sptFloat) {
        const double v = FloatValue();
        std::optional<double> to;
        switch (Key) {
            case VK_PRIOR: if (v + IncrementFloat <= MaxFloatValue) to = v + IncrementFloat; break;
            case VK_NEXT: if (v - IncrementFloat >= MinFloatValue) to = v - IncrementFloat; break;
            case VK_END: to = MinFloatValue; break;
            default: to = MaxFloatValue; break;
        }
        return !to || plat::runOut(this, [&] { SetFloatValue(*to); });
    }
    return true;
}

void TGridSpin::KeyDown(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    // The spin's own change handler, the grid's validation and its moves may free the grid, this
    // editor with it: nothing of either is touched then.
    const plat::TWatch alive{this, &g};
    bool stepped = false;
    if (!valueKey(Key, stepped) || !alive.alive()) return;
    if (stepped) {
        if (g.OnSpinClick) {
            // The integer event fires for every spin type, with the integer reading of the text.
            const int v = SpinType() == ctl::sptNormal
                              ? tryStrToInt(Text().trimmed()).value_or(0)
                              : saturatedInt(textToFloat(Text(), formatSettings().decimalSeparator).value_or(0));
            if (!plat::callOut({this, &g}, g.OnSpinClick, &g, g.Col(), g.Row(), v, Key == VK_PRIOR || Key == VK_HOME)) return;
        }
        Key = 0;
        return;
    }
    if (Key == VK_ESCAPE) {
        const uint16_t key = Key;
        Key = 0;
        const QString cache = g.CellCache();
        if (!plat::runOut(alive, [&] { SetText(cache); })) return;
        // The value is read again from the restored text, without raising; a text that is no
        // number of the spin's kind stays as it is.
        bool kept = true;
        if (SpinType() == ctl::sptNormal) {
            if (const std::optional<int32_t> v = tryStrToInt(cache.trimmed())) kept = plat::runOut(alive, [&] { SetValue(*v); });
        } else if (SpinType() == ctl::sptFloat) {
            if (const std::optional<double> v = textToFloat(cache, formatSettings().decimalSeparator))
                kept = plat::runOut(alive, [&] { SetFloatValue(*v); });
        }
        if (!kept) return;
        const int real = g.RealCol();
        const TEditedRow edited(g, g.Row());
        if (!g.DoneInplaceEdit(key, Shift)) return;
        // Esc leaves the cell as it was: the value the spin wrote on its way out is its own reading
        // of that text (a number moved into its range, 0 for a text that is no number). The
        // editing-done handler may have moved or removed the edited record: the text goes back
        // into that record where it stands now, or nowhere.
        if (edited.Row() >= 0 && edited.Stored(real) != cache)
            (void)plat::runOut(alive, [&] { (void)edited.Write(real, cache); });  // the last step
        return;
    }
    if (Key == VK_TAB || Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN) {
        const uint16_t key = Key;
        Key = 0;
        const QString v = Text();
        if (!plat::runOut(alive, [&] { g.SetCurrentCell(v); })) return;
        const bool valid = g.ValidateCell(v);
        if (!alive.alive()) return;
        if (!valid) {
            if (!plat::runOut(alive, [&] { SetText(g.CurrentCell()); })) return;
            Select(int(Text().size()), int(Text().size()));
            update();
            if (key != VK_TAB) g.SetNoAutoAdvance(true);
            return;
        }
        if (!plat::runOut(alive, [&] { SetText(g.CurrentCell()); })) return;
        if (key == VK_TAB && g.WantsTabInEditor() && g.Options().contains(goTabs)) {
            if (!g.HideInplaceEdit()) return;
            plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
            (void)plat::runOut(alive, [&] { g.AdvanceOnTab(Shift.contains(ssShift)); });  // the last step
            return;
        }
        if (key == VK_TAB && g.WantsTabInEditor()) postTab(&g, Shift.contains(ssShift));
        (void)g.DoneInplaceEdit(key, Shift);  // the last step
        return;
    }
    ctl::TSgSpinEdit::KeyDown(Key, Shift);
}

void TGridSpin::KeyPress(QChar& Key) {
    const char16_t c = Key.unicode();
    if (c == 9 || c == 13 || c == 27) {
        Key = QChar(0);
        return;
    }
    ctl::TSgSpinEdit::KeyPress(Key);
}

void TGridSpin::Change() {
    // The spin's own change handler runs first and may free the grid, this editor with it.
    TExStringGrid* g = FGrid;
    if (!plat::runOut({this, g}, [&] { ctl::TSgSpinEdit::Change(); })) return;
    if (!plat::callOut({this, g}, g->OnEditChange, g, g->Col(), g->Row(), Text())) return;
}

void TGridSpin::fireSpinClick(bool Up) {
    TExStringGrid& g = *FGrid;
    switch (SpinType()) {
        case ctl::sptNormal:
            if (!plat::callOut({this, &g}, g.OnSpinClick, &g, g.Col(), g.Row(), Value(), Up)) return;
            break;
        case ctl::sptFloat:
            if (!plat::callOut({this, &g}, g.OnFloatSpinClick, &g, g.Col(), g.Row(), FloatValue(), Up)) return;
            break;
        case ctl::sptDate:
            if (g.OnDateSpinClick) g.OnDateSpinClick(&g, g.Col(), g.Row(), DateValue(), Up);
            break;
        case ctl::sptTime:
            if (!plat::callOut({this, &g}, g.OnTimeSpinClick, &g, g.Col(), g.Row(), TimeValue(), Up)) return;
            break;
    }
}

void TGridSpin::UpClick(QObject* Sender) {
    // The step writes the value, whose change handler may free the grid and this editor with it.
    if (!plat::runOut({this, FGrid}, [&] { ctl::TSgSpinEdit::UpClick(Sender); })) return;
    fireSpinClick(true);
}

void TGridSpin::DownClick(QObject* Sender) {
    if (!plat::runOut({this, FGrid}, [&] { ctl::TSgSpinEdit::DownClick(Sender); })) return;
    fireSpinClick(false);
}

// ---------------------------------------------------------------- check box

TGridCheckBox::TGridCheckBox(QWidget* AOwner) : QCheckBox(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {
    hide();
    setEnabled(false);
}

void TGridCheckBox::keyPressEvent(QKeyEvent* event) {
    const TKeyInfo info = KeyFromEvent(*event);
    uint16_t key = info.Key;
    TExStringGrid& g = *FGrid;
    if (key == VK_SPACE) {
        Toggle();
        // The base would toggle again on release; the space is handled here.
        event->accept();
        return;
    }
    if (!contains({VK_RETURN, VK_ESCAPE, VK_PRIOR, VK_NEXT, VK_END, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}, key)) {
        QCheckBox::keyPressEvent(event);
        return;
    }
    event->accept();
    guarded([&] {
        if (key == VK_ESCAPE) setText(g.CurrentCell());
        if (!g.HideInplaceEdit()) return;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        // The last steps: the grid's own moves, which stop once a handler freed the grid.
        if (key == VK_RETURN) (void)g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, true, false, false);
        else if (key == VK_UP || key == VK_DOWN) g.GridKeyDown(key, info.Shift);
    });
}

void TGridCheckBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Toggle();
        event->accept();
        return;
    }
    QCheckBox::mousePressEvent(event);
}

// ---------------------------------------------------------------- push button

TGridButton::TGridButton(QWidget* AOwner) : QPushButton(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {
    hide();
    setEnabled(false);
    setAutoDefault(false);
}

bool TGridButton::exchangeCaption() {
    TExStringGrid& g = *FGrid;
    const plat::TWatch alive{this, &g};
    const int real = g.RealCol();
    const TEditedRow edited(g, g.Row());
    // The caption handler is the program's code: it may free the grid, this button with it, or
    // move or remove the edited record, whose cell then takes the caption where it stands now, or
    // none.
    const QString caption = g.EllipsClick(text());
    if (!alive.alive()) return false;
    if (edited.Row() < 0) return true;
    setText(caption);
    return plat::runOut(alive, [&] { (void)edited.Write(real, caption); });
}

void TGridButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        bool alive = true;
        guarded([&] { alive = exchangeCaption(); });
        if (!alive) return;
    }
    QPushButton::mouseReleaseEvent(event);
}

void TGridButton::keyPressEvent(QKeyEvent* event) {
    const TKeyInfo info = KeyFromEvent(*event);
    uint16_t key = info.Key;
    TExStringGrid& g = *FGrid;
    // The focus leaving the button and the grid's key steps reach handlers that may free the grid,
    // and this button with it: the key ends there.
    const TWatch alive{this, FGrid};
    if (isArrow(key)) {
        guarded([&] {
            if (!plat::runOut(alive, [&] { hide(); })) return;
            setEnabled(false);
            g.SetEditMode(false);
            if (!plat::runOut(alive, [&] { plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); }); })) return;
            uint16_t k = key;
            if (!plat::runOut(alive, [&] { g.GridKeyDown(k, info.Shift); })) return;
            k = key;
            g.GridKeyUp(k, info.Shift);  // the last step
        });
        event->accept();
        return;
    }
    if (key == VK_ESCAPE) {
        guarded([&] {
            // The text from before the edit goes back first: the focus leaving the button ends the
            // edit, and whatever that starts must find the cell as it was.
            if (!plat::runOut(alive, [&] { g.RestoreCellCache(); }) || !plat::runOut(alive, [&] { hide(); })) return;
            setEnabled(false);
            g.SetEditMode(false);
            if (!plat::runOut(alive, [&] { plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); }); })) return;
            uint16_t k = VK_ESCAPE;
            g.GridKeyDown(k, info.Shift);  // the last step
        });
        event->accept();
        return;
    }
    if (key == VK_SPACE) {
        event->accept();  // the caption exchange comes with the release
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TGridButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        bool alive = true;
        guarded([&] { alive = exchangeCaption(); });
        if (!alive) return;
        setFocus(Qt::OtherFocusReason);
        update();
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

