// In-place editing, first half: whether and how an editor shows, the combo editor's roads, the end
// of an edit, validation and the edit-text paths.
#include "controls/ExHTMLUtil.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "controls/ExStringGridCheck.h"
#include "controls/ExUtil.h"
#include "controls/SgCombo.h"
#include "grid/ExEditBalloon.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridEditBtns.h"
#include "grid/ExGrid.h"
#include "grid/ExGridFocus.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridScopes.h"
#include "platform/Guard.h"
#include "platform/InplaceEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The editor shows an HTML text without its tags: that shown form given back unchanged is the stored
// text itself, not a new plain one (the formatting would go unasked).
bool tagsOnlyDiffer(const QString& Stored, const QString& Edited, bool EditWithTags, bool EnableHTML) {
    return !EditWithTags && Stored != Edited && ClassifyCellText(Stored, EnableHTML) == 1 &&
           StripHTMLTags(Stored) == Edited;
}

// Turns one navigation setting off for a scope and gives it back after, also on an exception.
template <auto Get, auto Set>
struct NavigationOff {
    QPointer<TNavigation> nav;  // goes with the grid, which a handler in the scope may free
    bool was;
    explicit NavigationOff(TNavigation& n) : nav(&n), was((n.*Get)()) { (n.*Set)(false); }
    ~NavigationOff() {
        if (nav) (nav->*Set)(was);
    }
};
using AdvanceOnEnterOff = NavigationOff<&TNavigation::AdvanceOnEnter, &TNavigation::SetAdvanceOnEnter>;

}  // namespace

bool TExStringGrid::isTextKind(TEditorType Kind) {
    return Kind == edNormal || (Kind >= edNumeric && Kind <= edPassword) || Kind == edLowerCase ||
           Kind == edUpperCase || Kind == edValidChars || Kind == edPositiveFloat;
}

// Open while not hidden itself: an edit stays open while its window is hidden, and is ended or
// cancelled as any other.
bool TExStringGrid::defaultEditorOpen() const { return InplaceEditor() && !InplaceEditor()->isHidden(); }

int TExStringGrid::firstNavigableCol() const { return FixedCols() == 0 && HasNodes() ? 1 : FixedCols(); }

// ---------------------------------------------------------------- editability

bool TExStringGrid::IsEditable(int ACol, int ARow) {
    bool editable = false;
    if (!askEditable(ACol, ARow, editable)) return false;
    return editable;
}

bool TExStringGrid::CheckCellEditable(int ACol, int ARow) {
    bool editable = false;
    if (!askCellEditable(ACol, ARow, editable)) return false;
    return editable;
}

bool TExStringGrid::askEditable(int ACol, int ARow, bool& Editable) {
    Editable = false;
    const bool on = Options().contains(plat::goEditing) || FMouseActions->RangeSelectAndEdit() || FEditDisable;
    return !on || askCellEditable(ACol, ARow, Editable);
}

bool TExStringGrid::askCellEditable(int ACol, int ARow, bool& Editable) {
    Editable = false;
    plat::TGridCoord bc{ACol, ARow};
    if (IsMergedCell(ACol, ARow)) bc = BaseCell(ACol, ARow);
    bool can = true;
    if (!askCanEdit(bc.X, bc.Y, can)) return false;
    // The first question's handler may have taken the cell's column or row away.
    if (bc.X >= AllColCount() || bc.Y >= RowCount()) return true;
    bool fixed = false;
    if (!plat::runOut(this, [&] { IsFixedCell(RealColIndex(DisplColIndex(bc.X)), bc.Y, fixed); })) return false;
    Editable = can && !fixed;
    return true;
}

bool TExStringGrid::askCanEdit(int ACol, int ARow, bool& CanEdit) {
    return plat::runOut(this, [&] { CanEditCell(ACol, ARow, CanEdit); });
}

bool TExStringGrid::IsFixed(int ACol, int ARow) const {
    auto* self = const_cast<TExStringGrid*>(this);
    const int real = RealColIndex(ACol);
    const plat::TGridCoord bc = BaseCell(real, ARow);
    const int col = DisplColIndex(bc.X);
    if (bc.Y >= RowCount() - FFixedFooters) return true;
    if (col >= ColCount() - FFixedRightCols && col < ColCount()) return true;
    // The fixed columns are fixed by their place, whichever columns are hidden before them; the
    // fixed-cell query takes a real column, as a column grid's items are kept by it.
    if (col >= 0 && col < FixedCols()) return true;
    bool fixed = false;
    // untouched after: only the local answer is handed back; the grid's own steps ask askFixed
    self->IsFixedCell(bc.X, bc.Y, fixed);
    return fixed;
}

bool TExStringGrid::WantsTabInEditor() const {
    return Options().contains(plat::goTabs) || OnCellValidate || OnCellValidateWide;
}

// ---------------------------------------------------------------- showing an editor

bool TExStringGrid::CanEditShow() {
    if (FValidating || FDecidingEditor) return false;
    bool result = TBaseGrid::CanEditShow();
    // A single click never edits when only a double click may.
    if ((FInClick && FMouseActions->EditOnDblClickOnly()) || FSimClick) result = false;
    if (IsDesignTime()) return result;
    const plat::TGridCoord bc = BaseCell(RealCol(), Row());
    // Check, radio and button cells are toggled or clicked, never edited: also not by an editor still
    // open on the cell the current cell just left (it follows the current cell otherwise), by an
    // editor that is always shown, or by a queued F2. The edit that was open ends here.
    if (result && IsCheckOrButtonCell(bc.X, bc.Y)) {
        if (FEditMode && !FSpecialEditor) {
            FEditMode = false;
            FNoEditChange = false;
        }
        return false;
    }
    if (result && !FEditMode) {
        FNoEditChange = true;
        FCellCache = storedText(RealCol(), Row());
        FEditControl = FDefaultEditor;
        // The kind handler may move, hide or remove rows and columns or move the current cell:
        // the kind it gave is then one for a cell no longer under the cursor, and nothing opens.
        const int curCol = Col(), curRow = Row(), curReal = RealCol();
        int col = bc.X, row = bc.Y;
        const plat::TWatch self(this);
        // Every road that opens an editor asks the cell first: a cursor set by code, not by a
        // selection step, may stand on a read-only cell while editing is still on. The handler may
        // free the grid, or move the cursor (asked below).
        bool can = true;
        if (!plat::runOut(self, [&] { CanEditCell(bc.X, bc.Y, can); })) return false;
        if (!can) {
            FNoEditChange = false;
            return false;
        }
        // A current cell the handler moves asks again whether an editor shows: not while this one
        // is being decided.
        // The kind handler may free the grid: the flag is put back only on a grid that is left.
        const bool stands = followingCell(col, row, [&] {
            const bool was = FDecidingEditor;
            FDecidingEditor = true;
            const auto back = plat::onExitAlive(self, [&] { FDecidingEditor = was; });
            GetCellEditor(bc.X, bc.Y, FEditControl);
        });
        if (!self.alive()) return false;
        if (!stands || col != bc.X || row != bc.Y || Col() != curCol || Row() != curRow || RealCol() != curReal) {
            FNoEditChange = false;
            return false;
        }
        // A data check kind has no editor of its own: its cell is toggled when it holds a check
        // box (above), and one that holds none is not edited either.
        if (FEditControl == edNone || FEditControl == edDataCheckBox) {
            FNoEditChange = false;
            return false;
        }
        FEditMode = true;
        ++FEditSerial;
        if (!RememberOldCell(DisplColIndex(bc.X), bc.Y)) return false;
        if (isTextKind(FEditControl)) {
            FShowEditProcess = true;
            FTextEditOpen = true;
        } else {
            FNoEditChange = false;
            // A handler asked while the editor is filled may free the grid.
            const plat::TWatch alive(this);
            const bool started = StartSpecialEdit(DisplColIndex(bc.X), bc.Y);
            if (!alive.alive() || !started) return false;
            FEntered = true;
            // An editor a handler put away leaves no frame around the cell either.
            if (FFocusHelper->Enabled() && FSpecialEditor) ShowFocusWindow();
            result = false;
        }
    }
    if (result) {
        FEntered = true;
        FEditing = true;
        if (FFocusHelper->Enabled()) ShowFocusWindow();
    }
    return result;
}

void TExStringGrid::ShowInplaceEdit() {
    if (IsCheckOrButtonCell(RealCol(), Row())) return;
    // The cell comes into view first.
    // The scroll's handler may free the grid: no editor opens then.
    if (Row() >= FixedRows() && Row() < TopRow() && !goTopRow(Row())) return;
    if (Col() >= FixedCols() && Col() < LeftCol() && !plat::runOut(this, [&] { SetLeftCol(Col()); })) return;
    FEditText = storedText(RealCol(), Row());
    ShowEditor();
}

void TExStringGrid::ShowCellEdit() {
    uint16_t key = plat::VK_F2;
    KeyDown(key, {});
}

plat::TInplaceEdit* TExStringGrid::CreateEditor() {
    FInplaceEdit = new TExInplaceEdit(this);
    plat::TInplaceEdit* ed = FInplaceEdit;
    ed->OnChange = [this](QObject*) { liveEditChanged(); };
    ed->installEventFilter(this);
    return ed;
}

void TExStringGrid::defaultEditorHidden() {
    FNoEditChange = false;
    if (!FTextEditOpen) return;
    FTextEditOpen = false;
    FEditing = false;
    // Qt goes on hiding the edit after this event: the editing-done handler, which may free the grid
    // and the edit with it, is told once that is over (at once after the grid's own hiding returns).
    const int col = RealCol(), row = Row();
    const unsigned serial = FEditSerial;
    plat::focusNotices::Tell(this, [this, col, row, serial] {
        if (IsDestroying()) return;
        // An edit opened since the hide keeps its mode: the notice is the ended edit's.
        const unsigned before = FEditSerial;
        const bool mode = FEditMode;
        if (!PostEditDone(col, row)) return;
        if (before != serial && FEditSerial == before) FEditMode = mode;
    });
}

namespace {

enum class LiveSource : uint8_t { None, TextEditor, Spin, EditButton };

// Whose text an editor kind writes to the cell while it is typed in. The valid-characters kind
// is written when its edit ends only.
LiveSource liveSourceOf(TEditorType Kind) {
    struct Entry {
        TEditorType Kind;
        LiveSource Source;
    };
    static constexpr Entry kTable[] = {
        {edNormal, LiveSource::TextEditor},       {edNumeric, LiveSource::TextEditor},
        {edPositiveNumeric, LiveSource::TextEditor}, {edFloat, LiveSource::TextEditor},
        {edCapital, LiveSource::TextEditor},      {edMixedCase, LiveSource::TextEditor},
        {edPassword, LiveSource::TextEditor},     {edLowerCase, LiveSource::TextEditor},
        {edUpperCase, LiveSource::TextEditor},    {edPositiveFloat, LiveSource::TextEditor},
        {edSpinEdit, LiveSource::Spin},           {edFloatSpinEdit, LiveSource::Spin},
        {edTimeSpinEdit, LiveSource::Spin},       {edDateSpinEdit, LiveSource::Spin},
        {edEditBtn, LiveSource::EditButton},      {edNumericEditBtn, LiveSource::EditButton},
        {edFloatEditBtn, LiveSource::EditButton}, {edMaskEditBtn, LiveSource::EditButton},
    };
    for (const Entry& e : kTable)
        if (e.Kind == Kind) return e.Source;
    return LiveSource::None;
}

}  // namespace

void TExStringGrid::liveEditChanged() {
    // Nothing while an editor is being filled, and nothing before the first text editor opened.
    if (!FShowEditProcess || !FEditMode || FNoEditChange || editCellGone()) return;
    switch (liveSourceOf(FEditControl)) {
        case LiveSource::TextEditor:
            // Only what the user changed: a text put back by code is no typing.
            if (FInplaceEdit && FInplaceEdit->isVisible() && FInplaceEdit->Modified())
                SetEditText(Col(), Row(), FInplaceEdit->Text());
            break;
        case LiveSource::Spin:
            if (FSpinEdit && FSpinEdit->isVisible()) SetEditText(Col(), Row(), FSpinEdit->Text());
            break;
        case LiveSource::EditButton:
            if (FEditBtn && FEditBtn->isVisible() && FEditBtn->Modified()) SetEditText(Col(), Row(), FEditBtn->Text());
            break;
        case LiveSource::None: break;
    }
}

// ---------------------------------------------------------------- special editors

bool TExStringGrid::StartSpecialEdit(int ACol, int ARow) {
    // The handlers asked while the editor is filled may move, sort, hide or remove rows and
    // columns or move the current cell: the edited row and column are followed through that.
    // They may free the grid too: nothing of it is touched then.
    const plat::TWatch alive(this);
    SpecialEditStart watch{ACol, ARow, RealColIndex(ACol), Col(), Row(), RowCount(), TotalColCount(), {ARow}};
    struct Scope {
        TExStringGrid& g;
        const plat::TWatch& alive;
        SpecialEditStart* outer;
        int outerCol;
        SpecialEditStart& w;
        Scope(TExStringGrid& G, const plat::TWatch& Alive, SpecialEditStart& W)
            : g(G), alive(Alive), outer(std::exchange(G.FEditStart, &W)),
              outerCol(std::exchange(G.FTrackedCol, W.RealCol)), w(W) {
            g.WatchRows(&w.TrackedRow);
        }
        ~Scope() {
            if (!alive.alive()) return;
            g.UnwatchRows(&w.TrackedRow);
            g.FTrackedCol = outerCol;
            g.FEditStart = outer;
        }
    } scope(*this, alive, watch);
    ++FEditSerial;
    FEditing = FSpecialEditor = FEditActive = true;
    SetGridState(plat::gsNormal);
    FEditCtrl = nullptr;
    if (FEditControl != edCustom) FLastValidation = true;
    switch (FEditControl) {
        case edComboEdit:
        case edComboList:
            if (!comboRoad(ACol, ARow, FEditControl == edComboList)) return false;
            break;
        case edCustom:
            if (!linkRoad(ACol, ARow)) return false;
            break;
        case edRichEdit:
            if (!richRoad(ACol, ARow)) {
                if (!alive.alive()) return false;
                // A handler freed the editor alone: nothing was opened, the edit is put away.
                FInplaceRichEdit = nullptr;
                putAwaySpecialEdit();
                return true;
            }
            break;
        default:
            // The drop-down and picker roads come with their editors; the road's answer says whether
            // it took the kind, the watch whether the grid stands.
            if (!plat::runOut(alive, [&] { (void)startControlEdit(ACol, ARow); })) return false;
            break;
    }
    if (!alive.alive()) return false;
    FStartEditChar = QChar();
    // A handler took the cell this editor was filled for: it is put away unused, or its value
    // would go into whatever cell stands there now.
    if (editCellGone()) putAwaySpecialEdit();
    return true;
}

bool TExStringGrid::editorPropKeepsStart(int ARealCol, int ARow) {
    const plat::TWatch alive(this);
    return GetEditorProp(ARealCol, ARow, nullptr) && alive.alive() && !editCellGone();
}

bool TExStringGrid::editCellGone() const {
    const SpecialEditStart* w = FEditStart;
    if (!w) return false;
    return w->Ended || RowCount() != w->Rows || TotalColCount() != w->Cols || Col() != w->CurCol ||
           Row() != w->CurRow || w->TrackedRow.front() != w->Row || FTrackedCol != w->RealCol ||
           RealColIndex(w->Col) != w->RealCol;
}

void TExStringGrid::putAwaySpecialEdit() {
    // Nothing of this editor is the user's yet: its focus loss ends nothing. A drop-down's close-up
    // handler may free the grid: nothing of it is touched then, the flag included.
    const plat::TWatch alive(this);
    const auto block = plat::onExitAlive(alive, [this, was = std::exchange(FBlockKill, true)] { FBlockKill = was; });
    FSpecialEditor = false;
    FEditMode = FEditing = FEditActive = false;
    QWidget* ed = std::exchange(FEditCtrl, nullptr);
    if (QWidget* f = QApplication::focusWidget(); ed && f && (f == ed || ed->isAncestorOf(f)))
        plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); });
    if (FEditControl == edCustom) {
        // The link's control is the link's own: it is hidden as at the end of its edit.
        if (TEditLink* link = FLinkInEdit) {
            if (link->EditStyle == esPopup)
                link->closePopup();
            else
                link->SetVisible(false);
            link->RestoreWinProc();
        }
    } else if (ed) {
        if (ed == FEditCombo && FEditCombo->DroppedDown() &&
            !plat::runOut(alive, [&] { FEditCombo->SetDroppedDown(false); }))
            return;
        if (auto* dd = dynamic_cast<dropdowns::TExCustomDropDown*>(ed);
            dd && dd->DroppedDown() && !plat::runOut(alive, [&] { dd->HideDropDown(); }))
            return;
        ed->hide();
        ed->setEnabled(false);
    }
    HideFocusWindow();
}

bool TExStringGrid::comboRoad(int ACol, int ARow, bool List) {
    // The handlers asked while the combo is filled (the cell's look, its editor, its text) may free
    // the grid: the road ends there and answers so.
    const plat::TWatch alive(this);
    ctl::TSgComboBox& cb = *EditCombo();
    const int real = RealColIndex(ACol);
    plat::TRect r = CellRect(ACol, ARow);
    if (UseRightToLeftAlignment()) ++r.Left;
    const int w = r.Right - r.Left - 1, h = r.Bottom - r.Top - 1;
    // The cell's colours and font.
    plat::TGridDrawState state;
    plat::TBrush brush;
    brush.SetColor(Color());
    plat::TFont font(Font());
    TColor colorTo = plat::clNone, mirror = plat::clNone, mirrorTo = plat::clNone;
    TAlignment ha = taLeftJustify;
    TVAlignment va = vtaTop;
    bool ww = false;
    TCellGradientDirection gd = GradientVertical;
    if (!plat::runOut(alive, [&] {
            GetVisualProperties(real, ARow, state, false, false, false, brush, colorTo, mirror, mirrorTo, font, ha, va,
                                ww, gd);
        }))
        return false;
    // The look's handlers may have taken the cell: the caller puts the editor away.
    if (editCellGone()) return true;

    int fired = -1;
    {
        const bool wasQuiet = std::exchange(FNoEditChange, true);
        const auto filling = plat::onExitAlive(alive, [this, wasQuiet] { FNoEditChange = wasQuiet; });
        cb.SetDropDownCount(FControlLook->DropDownCount());
        if (!editorPropKeepsStart(real, ARow)) return alive.alive();
        // A list still down closes: its close-up handler may free the grid.
        if (!plat::runOut(alive, [&] { cb.SetDroppedDown(false); })) return false;
        cb.SetEnabled(true);
        cb.SetStyle(List ? plat::csDropDownList : plat::csDropDown);
        // One list editor serves every cell, and its view joins the letters typed within the
        // system's key interval into one search: those of the cell left a moment ago would turn
        // this cell's "S" into "2S", which finds nothing. Each cell's search starts afresh.
        if (cb.view()) cb.view()->keyboardSearch(QString());
        const QString editText = GetEditText(ACol, ARow);
        if (!alive.alive()) return false;
        if (editCellGone()) return true;
        cb.clear();
        for (int i = 0; i < FComboList.size(); ++i) cb.AddItem(FComboList[i], ComboObject(i));
        auto indexOf = [&](const QString& t) { return cb.findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive); };
        if (List) {
            QString cellText;
            if (!readCell(real, ARow, cellText)) return false;
            cb.SetItemIndex(indexOf(cellText));
            if (cb.ItemIndex() == -1) {
                if (FComboIdx == -1) {
                    // A cell whose text is no item opens with none chosen: Enter then keeps the
                    // cell as it was, where a first item put in its place would be stored unseen.
                    cb.SetItemIndex(indexOf(editText));
                    // An item the edit text names is reported before the user does anything.
                    fired = cb.ItemIndex();
                } else {
                    cb.SetItemIndex(FComboIdx);
                }
            }
        } else {
            cb.SetText(editText);
            if (FComboIdx != -1 && cb.ItemIndex() == -1) cb.SetItemIndex(FComboIdx);
            cb.SetMaxLength(FMaxComboLength);
        }
        cb.setGeometry(r.Left, r.Top, std::max(0, w), std::max(0, h));
        cb.SetColor(brush.Color());
        cb.setFont(font.ToQFont());
        const bool flat = FLook != glStandard && FLook != glClassic && FLook != glCustom;
        cb.SetFlat(flat);
        cb.SetEtched(flat);
        if (FNavigation->AutoComboDropSize()) {
            const QFontMetrics fm(cb.font());
            int widest = 0;
            for (int i = 0; i < cb.count(); ++i) widest = std::max(widest, fm.horizontalAdvance(cb.itemText(i)));
            cb.SetDroppedWidth(std::max(w, widest + 2 * fm.averageCharWidth() + cb.ButtonWidth()));
        }
        if (!alive.alive()) return false;
        cb.show();
        cb.raise();
        if (!plat::runOut(alive, [&] { cb.setFocus(Qt::OtherFocusReason); })) return false;
        if (cb.lineEdit()) cb.lineEdit()->selectAll();
    }
    FEditMode = true;
    if ((FMouseActions->DirectComboDrop() || FControlLook->DropDownAlwaysVisible()) &&
        !plat::runOut(alive, [&] { cb.SetDroppedDown(true); }))
        return false;
    if (FMouseActions->DirectEdit() && FMouseActions->DirectComboDrop()) {
        const plat::TGridRect s = Selection();
        if (!SelectionChanged(s.Left, s.Top, s.Right, s.Bottom)) return false;
    }
    if (fired >= 0) {
        const QString item = cb.itemText(fired);
        if (!plat::callOut(this, OnComboChange, this, real, ARow, fired, item)) return false;
        if (!plat::callOut(this, OnComboObjectChange, this, real, ARow, fired, item, cb.Objects(fired))) return false;
    }
    gridfocus::WatchEditorKeys(this, &cb);
    FEditCtrl = &cb;
    // The character that started the edit is the editor's first keystroke; the last step.
    if (FStartEditChar.isNull()) return true;
    return plat::runOut(alive, [&] { plat::SendCharacter(&cb, FStartEditChar, LastKeyOnKeypad()); });
}

void TExStringGrid::comboChanged() {
    if (FNoEditChange || !FSpecialEditor || (FEditControl != edComboEdit && FEditControl != edComboList)) return;
    ctl::TSgComboBox& cb = *EditCombo();
    int idx = cb.ItemIndex();
    // A typed text that is no item selects none.
    if (cb.isEditable() && idx >= 0 && cb.itemText(idx) != cb.currentText()) idx = -1;
    const QString text = idx >= 0 ? cb.itemText(idx) : cb.currentText();
    if (!plat::callOut(this, OnComboChange, this, RealCol(), Row(), idx, text)) return;
    if (!plat::callOut(this, OnComboObjectChange, this, RealCol(), Row(), idx, text, cb.Objects(idx))) return;
}

void TExStringGrid::comboClosed() {
    // Only the user's close of the list during the edit is told: the grid closes it itself inside
    // its own steps (the edit's end, its filling), which go on after the notice.
    if (!FSpecialEditor || FNoEditChange || (FEditControl != edComboEdit && FEditControl != edComboList)) return;
    // The cell the list closed on, told to the program's hook after the edit's end.
    const int col = RealCol(), row = Row();
    if (FMouseActions->DirectComboClose() && FEditMode) {
        // Closing the list takes its selected item and ends the edit.
        ctl::TSgComboBox& cb = *EditCombo();
        if (cb.ItemIndex() >= 0) {
            const QScopedValueRollback<bool> filling(FNoEditChange, true);
            cb.SetText(cb.itemText(cb.ItemIndex()));
        }
        // The edit's end reaches the program's handlers, which may free the grid.
        if (!DoneInplaceEdit(0, {})) return;
    }
    ComboCloseUp(col, row);
}

bool TExStringGrid::EndSpecialEdit(int ACol, int ARow) { return endSpecialEditAt(RealColIndex(ACol), ARow); }

bool TExStringGrid::endSpecialEditAt(int ARealCol, int ARow) {
    if (IsDestroying()) return true;
    // Ended while it is still being filled (a handler moved the current cell): it holds nothing of
    // the user's yet and reports no edit.
    if (FEditStart) {
        FEditStart->Ended = true;
        putAwaySpecialEdit();
        return true;
    }
    FSpecialEditor = false;
    // The value's write and the done notice reach the program's handlers, which may free the grid.
    const plat::TWatch alive(this);
    const bool blocked = std::exchange(FBlockKill, true);
    const auto unblock = plat::onExitAlive(alive, [this, blocked] { FBlockKill = blocked; });
    const int real = ARealCol;
    FStartEditChar = QChar();
    switch (FEditControl) {
        case edComboEdit:
        case edComboList:
            if (FEditMode) {
                FEditMode = false;
                ctl::TSgComboBox& cb = *EditCombo();
                if (const TEditorValue v = endingValue();
                    v.Kind == TEditorValue::Text && !plat::runOut(alive, [&] { SetEditTextReal(real, ARow, v.Str); }))
                    return false;
                // The list's close handler is the program's code.
                if (cb.DroppedDown() && !plat::runOut(alive, [&] { cb.SetDroppedDown(false); })) return false;
                if (cb.hasFocus() &&
                    !plat::runOut(alive, [&] { plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); }); }))
                    return false;
                // A handler above that hid the window closed the list too; that close is told at the
                // combo's next event, which its hide would be.
                if (!plat::runOut(alive, [&] { (void)cb.TellHeldBack(); })) return false;
                cb.hide();
                cb.SetEnabled(false);
            }
            break;
        case edCustom:
            if (!endLinkEdit(real, ARow)) return false;
            break;
        case edRichEdit:
            if (!endRichEdit(real, ARow)) return false;
            break;
        default: {
            // The text kinds have no special editor: an open text edit is the text road's to end.
            if (isTextKind(FEditControl)) break;
            const bool ended = endControlEdit(real, ARow);
            if (!alive.alive()) return false;
            if (!ended) FEditMode = false;
            break;
        }
    }
    if (!alive.alive()) return false;
    FEditCtrl = nullptr;
    // An edit dropped without its value wrote nothing and, as a dropped text edit, reports nothing.
    const unsigned serial = FEditSerial;
    if (FEditControl != edNormal && FEditActive && !FDroppingEdit && !PostEditDone(real, ARow)) return false;
    // The editing-done handler may have opened the next edit: that one stays active.
    if (FEditSerial == serial) FEditActive = false;
    return true;
}

bool TExStringGrid::StructureChanging() {
    const int8_t goes = std::exchange(FEditCellGoes, int8_t(-1));
    if (FDroppingEdit || IsDestroying() || FValidating) return true;
    // A form control's edit ends as its focus loss ends it, its value into its cell while the cell
    // still holds its own record: the change may move it or take it away, and the control over it
    // would stand over another cell.
    if (openCellControl() && !endCellControlEdit()) return false;
    const bool text = defaultEditorOpen() && FEditing;
    if (!text && !FSpecialEditor) return true;
    const int row = Row(), real = RealCol();
    // An editor still being chosen or filled holds nothing of the user's yet: its opening notices
    // the change and puts it away; nothing opens again afterwards.
    const bool opening = FEditStart || FDecidingEditor;
    if (opening || goes == 1 || row < FixedRows() || row >= RowCount() || real < 0 || real >= AllColCount()) {
        return endEditForChange();
    }
    // The edited cell may move with the rows or columns: the edit closes while its cell still
    // holds its own record, and opens again on that record once the change is over, with what was
    // typed. A text no rule has to pass stays in its record meanwhile; one that must be validated
    // waits in the editor, so that the validation runs on it after the change, never in the
    // middle of it. (A change that cannot tell whether it takes the edited row leaves such a text
    // unstored when it does.)
    TEditResume r;
    r.Pin = PinRow(row);
    r.Editing = FEditing;
    r.OldText = FOldCellText;
    r.OldTextWide = FOldCellTextWide;
    if (text) {
        plat::TInplaceEdit* ed = InplaceEditor();
        r.Text = true;
        r.Typed = ed->Text();
        r.Cache = FCellCache;
        r.SelStart = ed->SelStart();
        r.SelLength = ed->SelLength();
        const bool validated = OnCellValidate || OnCellValidateWide || FCellChecker;
        // Put back only on a grid still there: the editor's hiding below reaches the exit handlers.
        const auto dropping = plat::onExitAlive(this, [this, was = std::exchange(FDroppingEdit, true)] {
            FDroppingEdit = was;
        });
        // Either write reaches the change handlers, which may free the grid.
        if (r.Typed != FOldCellText && !plat::runOut(this, [&] {
                if (validated)
                    RestoreCellCache();
                else
                    SetCells(real, row, r.Typed);
            }))
            return false;
        // The editor's hiding reaches the exit handlers.
        if (!cancelEditors()) return false;
    } else {
        // Any other editor ends as its focus loss ends it: its value goes into its own record,
        // and the done notice follows that record. A validation its value waits for goes with the
        // resume, so that the current cell moved inside the change is no leaving of the edit; an
        // edit that does not open again leaves it waiting as before. A link's pop-up is a window
        // of its own: it goes with the edit, or its Enter would write into whatever record stands
        // at the cell afterwards.
        const QPointer<TEditLink> link = FLinkInEdit;
        FEditing = false;
        if (!EndSpecialEdit(Col(), Row())) return false;
        FEditMode = false;
        if (link && link->EditStyle == esPopup) link->closePopup();
    }
    const bool posted = FResume.has_value();
    r.Serial = FEditSerial;
    FResume = std::move(r);
    FResumeCol = real;
    if (!posted)
        QMetaObject::invokeMethod(this, [this] { plat::guarded([this] { resumeEdit(); }); }, Qt::QueuedConnection);
    return true;
}

bool TExStringGrid::endEditForChange() {
    if (defaultEditorOpen() && FEditing && !FValidating) {
        // The text is validated as a focus loss validates it, while the cell still holds its own
        // record: kept there, or refused and put back.
        const QString typed = InplaceEditor()->Text();
        const bool validated = OnCellValidate || OnCellValidateWide || FCellChecker;
        if (validated && (typed != FOldCellText || FAlwaysValidate)) {
            const plat::TWatch alive(this);
            (void)ValidateCell(typed);
            if (!alive.alive()) return false;
        } else if (typed != FOldCellText) {
            // The write's change handlers may free the grid: the flag goes back only on a grid still there.
            const plat::TWatch alive(this);
            const auto dropping = plat::onExitAlive(alive, [this, was = std::exchange(FDroppingEdit, true)] {
                FDroppingEdit = was;
            });
            if (!writeCell(RealCol(), Row(), typed)) return false;
        }
        // Put back only on a grid still there: the editor's hiding reaches the exit handlers.
        const auto dropping = plat::onExitAlive(this, [this, was = std::exchange(FDroppingEdit, true)] {
            FDroppingEdit = was;
        });
        return cancelEditors();
    }
    if (!FSpecialEditor) return true;
    // As on a focus loss the value goes into its cell, and its validation waits for the current
    // cell to leave that cell, which follows its record from here on.
    const QPointer<TEditLink> link = FLinkInEdit;
    if (!EndSpecialEdit(Col(), Row())) return false;
    FEditMode = false;
    if (link && link->EditStyle == esPopup) link->closePopup();
    return true;
}

void TExStringGrid::resumeEdit() {
    if (!FResume) return;
    const TEditResume r = std::move(*FResume);
    FResume.reset();
    const int real = std::exchange(FResumeCol, -1);
    // An edit that does not open again ends as a focus loss ends it: a special editor's value,
    // already in its cell, is still validated when the current cell leaves that cell.
    const auto stayEnded = [&] {
        if (!r.Text && r.Editing && FEditSerial == r.Serial && !FEditing && !FEditMode && !FSpecialEditor &&
            !defaultEditorOpen())
            FEditing = true;
    };
    const plat::TWatch alive(this);
    struct StayEndedOnReturn {
        const plat::TWatch& alive;
        const decltype(stayEnded)& f;
        ~StayEndedOnReturn() {
            if (alive.alive()) f();
        }
    } stayEndedOnReturn{alive, stayEnded};
    // Another edit opened meanwhile (and maybe ended again), or the focus left the cells: the
    // edit stays ended.
    if (IsDestroying() || FEditMode || FSpecialEditor || defaultEditorOpen() || FEditSerial != r.Serial) return;
    if (!viewport()->hasFocus() || !isVisible()) return;
    const int row = PinnedRow(r.Pin);
    if (row < FixedRows() || row >= RowCount() || real < 0 || real >= AllColCount() || IsHiddenColumn(real)) return;
    const int col = DisplColIndex(real);
    if (col < FixedCols() || col >= ColCount()) return;
    // The current cell goes back to its record, which a change moved it away from, as the rows'
    // own moves take it: no new cell is selected.
    if (Col() != col || Row() != row) {
        // The move may scroll the grid, whose handler may free it.
        if (!moveCurrent(col, row, true, true) || Col() != col || Row() != row) return;
    }
    // The opening reaches the program's handlers, which may free the grid.
    if (!plat::runOut(this, [&] { ShowInplaceEdit(); })) return;
    // The edit goes on against the text the cell had before it: leaving it validates and reports
    // what it changed, also a value the editor stored as it closed for the change.
    if ((FEditMode || FSpecialEditor) && Col() == col && Row() == row) {
        FOldCellText = r.OldText;
        FOldCellTextWide = r.OldTextWide;
        // A special editor whose value waited for no validation when it closed waits for none now.
        if (FSpecialEditor) FEditing = r.Editing;
    }
    if (!r.Text || !defaultEditorOpen() || !FEditing) return;
    // The edit goes on from where it was: the typed text against the text the cell had before.
    plat::TInplaceEdit* ed = InplaceEditor();
    // The text's change handler may free the grid.
    if (ed->Text() != r.Typed && !plat::runOut(alive, [&] { ed->SetText(r.Typed); })) return;
    FCellCache = r.Cache;
    ed->SetModified(r.Typed != r.OldText);
    ed->SetSelStart(r.SelStart);
    ed->SetSelLength(r.SelLength);
}

bool TExStringGrid::resumeAheadOfKey(QKeyEvent* Key, bool& Handled) {
    Handled = false;
    if (!FResume || FEditMode || FSpecialEditor || defaultEditorOpen()) return true;
    // Keys typed in a burst wait in the queue ahead of the reopening: each goes into the edit, as
    // it would have had the edit stayed open, never into a new edit that replaces what was typed.
    if (!plat::runOut(this, [&] { resumeEdit(); })) return false;
    QWidget* editor = QApplication::focusWidget();
    if (!editor || editor == viewport() || !isAncestorOf(editor)) return true;
    Handled = true;
    return plat::runOut(this, [&] { QCoreApplication::sendEvent(editor, Key); });
}

bool TExStringGrid::followResumedCell() {
    if (!FResume || FResumeCol < 0 || FResumeCol >= AllColCount() || IsHiddenColumn(FResumeCol)) return true;
    const int col = DisplColIndex(FResumeCol), row = PinnedRow(FResume->Pin);
    if (col < FixedCols() || col >= ColCount() || row < FixedRows() || row >= RowCount()) return true;
    if (Col() == col && Row() == row) return true;
    // As the resume itself moves it: no new cell is selected. The move may scroll the grid.
    return moveCurrent(col, row, true, true);
}

bool TExStringGrid::placeSpecialEditor() {
    if (!FSpecialEditor || !FEditCtrl) return true;
    const plat::TRect r = CellRect(Col(), Row());
    // A cell scrolled out of view ends its edit, as the default editor's does.
    if (r.IsEmpty()) return HideInplaceEdit();
    FEditCtrl->setGeometry(r.Left, r.Top, std::max(0, r.Right - r.Left - 1), std::max(0, r.Bottom - r.Top - 1));
    return true;
}

bool TExStringGrid::CanScrollPixels() const {
    const TBackGround& bg = *FBackGround;
    const TBackGroundDisplay d = bg.Display();
    const bool gradient = (d == bdGradientHorz || d == bdGradientVert) && bg.ColorTo() != plat::clNone;
    return bg.Bitmap().Empty() && !gradient && MergeCount() == 0 && !FSelectionRectangle && !IsDesignTime();
}

void TExStringGrid::TopLeftChanged() {
    // The platform repaints the whole grid on a scroll, a fixed background picture's old and new
    // places with it.
    if (!plat::runOut(this, [&] { TBaseGrid::TopLeftChanged(); })) return;
    const plat::TGridRect sel = Selection();
    if (FSelectionRectangle && sel.Bottom > sel.Top) RepaintGrid();
    const TBackGroundDisplay d = FBackGround->Display();
    if ((d == bdTile && !FBackGround->Bitmap().Empty()) ||
        ((d == bdGradientHorz || d == bdGradientVert) && FBackGround->ColorTo() != plat::clNone))
        RepaintGrid();
    // An editor other than the plain text editor does not scroll with the cells: it closes.
    if ((FEditMode || FSpecialEditor) && FEditControl != edNormal && !HideInplaceEdit()) return;
    if (!placeSpecialEditor()) return;
    if (FFloatingFooter->Visible()) FFooterPanel->Invalidate();
    CellControlsUpdate(false);
    FOldLeftCol = LeftCol();
    FOldTopRow = TopRow();
    if (IsDesignTime()) RepaintGrid();
    // The partner's scroll reaches its handler, which may free either grid.
    if (plat::TStringGrid* other = FSyncGrid->Grid()) {
        if (FSyncGrid->ScrollVertical() && TopRow() < other->RowCount() &&
            !plat::runOut({this, other}, [&] { other->SetTopRow(TopRow()); }))
            return;
        if (FSyncGrid->ScrollHorizontal() && LeftCol() < other->ColCount() &&
            !plat::runOut({this, other}, [&] { other->SetLeftCol(LeftCol()); }))
            return;
    }
    if (FVScrlCtrl) FVScrlCtrl->update();
    if (FHScrlCtrl) FHScrlCtrl->update();
}

// ---------------------------------------------------------------- ending an edit

bool TExStringGrid::HideInplaceEdit() {
    if (!FEditMode && !FSpecialEditor && !defaultEditorOpen()) return true;
    const unsigned serial = FEditSerial;
    // The editing-done handler, told as the edit's hiding returns, may free the grid. An editor a
    // handler hid still holds the grid's edit mode, which would place it again on the next cell:
    // the edit's end ends that mode all the same.
    if (defaultEditorOpen() || (InplaceEditor() && EditorMode())) {
        if (!plat::runOut(this, [&] { HideEditor(); })) return false;
        // Still open: a handler of the editor's showing got here (a sort putting the cursor on its
        // row again), and the editor ends once its showing returns. Selecting the cell again now
        // would only come back here.
        if (defaultEditorOpen() && FEditSerial == serial) return true;
    }
    if (FSpecialEditor && !EndSpecialEdit(Col(), Row())) return false;
    // An edit the editing-done handler opened meanwhile is left open.
    if (FEditSerial != serial) return true;
    FEditMode = false;
    // However the edit ends, no frame stays behind around the cell.
    HideFocusWindow();
    return plat::runOut(this, [&] { SelectCell(Col(), Row()); });
}

bool TExStringGrid::cancelEditors() {
    if (plat::TInplaceEdit* ed = InplaceEditor(); ed && !ed->isHidden()) {
        ed->SetModified(false);
        FTextEditOpen = false;
        // The hiding reaches the exit handlers, which may free the grid.
        if (!plat::runOut(this, [&] { HideEditor(); })) return false;
    }
    if (FSpecialEditor) {
        FSpecialEditor = false;
        FEditMode = false;
        // The combo, when it was ever made, goes with whichever editor was open; its close-up
        // handler may free the grid.
        if (FEditCombo && FEditCombo->DroppedDown() &&
            !plat::runOut(this, [&] { FEditCombo->SetDroppedDown(false); }))
            return false;
        for (QWidget* w : {static_cast<QWidget*>(FEditCombo), FEditCtrl}) {
            if (!w) continue;
            if (w->hasFocus() && !plat::runOut(this, [&] {
                    plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); });
                }))
                return false;
            w->hide();
            w->setEnabled(false);
        }
        FEditCtrl = nullptr;
        FEditActive = false;
    }
    FEditMode = false;
    FEditing = false;
    HideFocusWindow();
    return true;
}

bool TExStringGrid::DoneInplaceEdit(uint16_t Key, plat::TShiftState Shift) {
    const plat::TWatch alive(this);
    // The focus the grid takes back below is no entering of the grid.
    const bool wasBlocked = std::exchange(FBlockFocus, true);
    const auto unblock = plat::onExitAlive(alive, [this, wasBlocked] { FBlockFocus = wasBlocked; });
    FEditing = false;
    if (!HideInplaceEdit()) return false;
    bool movedIn = false;
    if (FNavigation->AppendOnArrowDown() && Key == plat::VK_DOWN && IsLastNormalRow()) {
        const int rows = RowCount(), row = Row();
        if (!plat::runOut(alive, [&] { AppendRowAtEnd(); })) return false;
        // With footer rows the append already took the cursor into the new row: the Down that
        // follows would append a second one.
        movedIn = RowCount() > rows && Row() != row;
    }
    if ((Key == plat::VK_TAB || (Key >= plat::VK_LEFT && Key <= plat::VK_DOWN)) && !movedIn) {
        uint16_t k = Key;
        if (!plat::runOut(alive, [&] { KeyDown(k, Shift); })) return false;
    }
    // No editor reopens on the focus the grid takes here; the Enter advance opens its own.
    NavigationOff<&TNavigation::AlwaysEdit, &TNavigation::SetAlwaysEdit> noAlwaysEdit(*FNavigation);
    // The focus change's notices (the enter steps, another control's exit) come as the setFocus
    // returns, before the advance; they may free the grid.
    if (isVisible() && !plat::runOut(alive, [&] { plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); }); })) return false;
    if (Key == plat::VK_RETURN) return AdvanceAfterEdit(Col(), Row(), false, false, true, true, false) && alive.alive();
    return true;
}

bool TExStringGrid::PostEditDone(int ACol, int ARow) {
    // The cell is followed from here, through the editing-done handler, to the notice's arrival.
    const unsigned id = ++FDoneId;
    FDoneIds.push_back(id);
    FDoneRows.push_back(ARow);
    FDoneCols.push_back(ACol);
    const unsigned serial = FEditSerial;
    if (!plat::callOut(this, OnEditingDone, this)) return false;
    if (FEditSerial == serial) FEditMode = false;
    QCoreApplication::postEvent(this, new TGridEditDone(ACol, ARow, id));
    return true;
}

void TExStringGrid::takeDoneCell(unsigned Id, int& Col, int& Row) {
    const auto it = std::find(FDoneIds.begin(), FDoneIds.end(), Id);
    if (Id == 0 || it == FDoneIds.end()) return;
    const auto i = it - FDoneIds.begin();
    Col = FDoneCols[size_t(i)];
    Row = FDoneRows[size_t(i)];
    FDoneIds.erase(it);
    FDoneRows.erase(FDoneRows.begin() + i);
    FDoneCols.erase(FDoneCols.begin() + i);
}

bool TExStringGrid::AlwaysEditOnFocus() {
    if (!FNavigation->AlwaysEdit() || FEditControl != edNormal) return false;
    if (GridState() == plat::gsRowMoving || GridState() == plat::gsColMoving) return false;
    const int col = Col(), row = Row();
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return false;
    const int real = RealColIndex(col);
    bool can = true;
    if (!askCanEdit(real, row, can) || !can) return false;
    // The question's handler may have moved the current cell or taken its row away.
    if (Col() != col || Row() != row || row >= RowCount() || RealColIndex(col) != real) return false;
    if (CellRect(col, row).IsEmpty()) return false;
    // Before the first text edit only a drop-down cell opens, and only while no click or drop-down
    // opens it anyway.
    if (!InplaceEditor()) {
        if (FMouseActions->DirectEdit() || FControlLook->DropDownAlwaysVisible()) return false;
        // The editor-kind query asks the program's handler, which may free the grid.
        const plat::TWatch alive(this);
        const bool combo = HasComboBox(real, row);
        if (!alive.alive() || !combo) return false;
    }
    ShowInplaceEdit();
    return true;
}

void TExStringGrid::Click() {
    // The release of a pushed cell button is the button's click, and one that ends a column
    // sizing is no click at all.
    if (FPushedCellButton.x() < 0 && GridState() != plat::gsColSizing && !plat::runOut(this, [&] { TBaseGrid::Click(); })) return;
    FEntered = false;
    (void)RememberOldCell(Col(), Row());  // the click's last step
}

// ---------------------------------------------------------------- validation

bool TExStringGrid::RememberOldCell(int ACol, int ARow) {
    FOldCol = ACol;
    FOldRow = ARow;
    FOldRealCol = ACol >= 0 && ACol < ColCount() ? RealColIndex(ACol) : -1;
    // The snapshot's row is followed through rows that move, come or go before the validation.
    TrackRow(ARow);
    FOldCellText.clear();
    FOldCellTextWide.clear();
    if (ACol >= 0 && ARow >= 0 && ACol < ColCount() && ARow < RowCount()) {
        const int real = RealColIndex(ACol);
        if (real >= 0 && real < AllColCount()) {
            // The text the cell stores and the editor starts from: a merged block's, not the
            // member's own text kept under it.
            FOldCellText = BaseGridCells(real, ARow);
            QString wide;
            if (!ReadCellEx(real, ARow, wide)) return false;
            FOldCellTextWide = std::move(wide);
        }
    }
    FOldModified = FModified;
    return true;
}

bool TExStringGrid::reloadUntypedEditor() {
    plat::TInplaceEdit* ed = InplaceEditor();
    if (!defaultEditorOpen() || !FEditing || FValidating || FSpecialEditor || ed->Modified()) return true;
    if (ed->Text() != FOldCellText || FOldCol != Col() || TrackedRow() != Row()) return true;
    const int real = RealCol();
    if (real < 0 || real >= AllColCount() || GridCells(real, Row()) == FOldCellText) return true;
    if (!RememberOldCell(Col(), Row())) return false;
    FCellCache = storedText(real, Row());
    // The editor's contents come through the property handler, which may free the grid.
    if (!plat::runOut({this, ed}, [&] { ed->UpdateContents(); })) return false;
    ed->SelectAll();
    return true;
}

void TExStringGrid::endValidation() {
    if (!RememberOldCell(Col(), Row())) return;
    FValidating = false;
}

bool TExStringGrid::refuseEdit(int ACol, int ARow, const QString& Value, bool Replaced, bool EarlyClear) {
    FLastValidation = false;
    const bool oldModified = FOldModified;
    // A special editor stays open as it is; the text editor closes without a done notice and opens
    // again on the edited cell.
    const bool special = FSpecialEditor;
    if (!Replaced && EarlyClear && FEditMode) FValidating = false;
    if (!special) {
        FTextEditOpen = false;
        // The editor's hiding reaches the exit handlers, which may free the grid.
        if (defaultEditorOpen() && !plat::runOut(this, [&] { HideEditor(); })) return false;
        FEditMode = false;
    }
    // The written text's change notice reaches the program, which may free the grid.
    if (!plat::runOut(this, [&] { SetCells(ACol, ARow, Value); })) return false;
    // A handler that hid the edited column left the text editor no place to open again: the edit
    // ends with the old text back, rather than the editor opening on the cell now shown there.
    if (!special && FOldCol < 0) {
        FValidating = false;
        FModified = oldModified;
        return true;
    }
    // The cursor's move and the scroll reach the selection and scroll handlers.
    if (FOldCol >= 0 && FOldRow >= 0 && FOldCol < ColCount() && FOldRow < RowCount() &&
        !plat::runOut(this, [&] {
            if (Col() != FOldCol || Row() != FOldRow)
                plat::TStringGrid::FocusCell(FOldCol, FOldRow, true);
            else
                ScrollInView(FOldCol, FOldRow);
        }))
        return false;
    FValidating = false;
    FEditing = true;
    if (!special) {
        // Refused as the focus left the grid: the editor only opens with the focus, so the grid
        // takes it back.
        if (isVisible() && !hasFocus() && !viewport()->hasFocus() && !isAncestorOf(QApplication::focusWidget()) &&
            !plat::runOut(this, [&] { plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); }); }))
            return false;
        if (!plat::runOut(this, [&] { ShowInplaceEdit(); })) return false;
    }
    if (!Replaced && Col() != FOldCol && InplaceEditor()) InplaceEditor()->update();
    FModified = oldModified;
    return true;
}

TEditBalloonTip* TExStringGrid::InvalidEntryBalloon() const { return FInvalidEntryBalloon.data(); }

void TExStringGrid::showRefusalTip() {
    if (FInvalidEntryTitle.isEmpty() && FInvalidEntryText.isEmpty()) return;
    QWidget* target = nullptr;
    if (FEditMode && !FSpecialEditor)
        target = InplaceEditor();
    else if (FEditCtrl)
        target = FEditCtrl;
    else if (FSpecialEditor && (FEditControl == edComboEdit || FEditControl == edComboList))
        target = FEditCombo;
    if (auto* cb = qobject_cast<QComboBox*>(target); cb && cb->isEditable() && cb->lineEdit()) target = cb->lineEdit();
    if (!target || !target->isVisible()) return;
    if (!FInvalidEntryBalloon) FInvalidEntryBalloon = new TEditBalloonTip(this);
    FInvalidEntryBalloon->ShowAt(target, FInvalidEntryTitle, FInvalidEntryText, int(FInvalidEntryIcon));
}

int TExStringGrid::followingColumn(int ARealCol, const std::function<void()>& Handler) {
    // A list of its own: a column followed by a run around this one is followed on meanwhile.
    std::vector<int> col{ARealCol};
    WatchCols(&col);
    const plat::TWatch alive(this);
    const auto unwatch = plat::onExitAlive(alive, [this, &col] { UnwatchCols(&col); });
    Handler();
    return alive.alive() ? col.front() : -1;
}

int TExStringGrid::shownColumn(int ARealCol) const {
    return ARealCol < 0 || ARealCol >= AllColCount() || IsHiddenColumn(ARealCol) ? -1 : DisplColIndex(ARealCol);
}

int TExStringGrid::editedRealCol() const {
    if (FOldRealCol != -1) return FOldRealCol;
    return FOldCol >= 0 && FOldCol < ColCount() ? RealColIndex(FOldCol) : FOldCol;
}

QString TExStringGrid::editedCellText() const {
    const int c = editedRealCol(), r = TrackedRow();
    if (c >= 0 && r >= 0 && c < AllColCount() && r < RowCount()) return Cells(c, r);
    return Cells(RealCol(), Row());
}

bool TExStringGrid::ValidateCell(const QString& AEditedValue) {
    if (!FEditing || FValidating) return true;
    // An open special editor left as it opened offers its own reading of the cell ("abc" shown
    // as 0): the cell's own text is what is validated and kept.
    const bool untouched = FSpecialEditor && FEditMode && editorUntouched() && editorShownValue()->endsWith(AEditedValue);
    const QString& EditedValue = untouched ? FOldCellText : AEditedValue;
    FEditing = false;
    FValidating = true;
    bool valid = true;
    try {
        int aCol = editedRealCol();
        // The edited row where it now stands (-1: it went).
        FOldRow = TrackedRow();
        int aRow = FOldRow;
        const bool inside = aCol >= 0 && aRow >= 0 && aCol < AllColCount() && aRow < RowCount();
        const QString NewValue =
            tagsOnlyDiffer(FOldCellText, EditedValue, FEditWithTags, FEnableHTML) ? FOldCellText : EditedValue;
        FNewCellText = NewValue;
        if (inside && (NewValue != FOldCellText || FAlwaysValidate)) {
            const bool changed = NewValue != FOldCellText;
            // No advance from inside the handler: a handler that moves the cursor with Enter keys
            // would leave the edited cell.
            AdvanceOnEnterOff noAdvance(*FNavigation);
            QString value = NewValue;
            const plat::TWatch alive(this);
            // The checker's hooks and the handler are the program's code: each may free the grid,
            // or move, sort or remove rows and columns. The edited cell is followed through all of
            // them: each is given it where it then stands, and the value goes nowhere once it went.
            const gridscope::CellFollow cell(*this, aCol, aRow);
            const auto gone = [&] {
                aCol = cell.RealCol();
                aRow = FOldRow = cell.Row();
                if (cell.Stands()) {
                    FOldCol = shownColumn(aCol);
                    return false;
                }
                FNewCellText = value;
                // The snapshot's display handler may free the grid: the validation is over then.
                if (!plat::runOut(alive, [&] { endValidation(); })) return true;
                // An editor still open on the record that went holds nothing that belongs
                // anywhere now: its end must not write into the record standing in its place.
                if (FSpecialEditor) putAwaySpecialEdit();
                return true;
            };
            if (FCellChecker && FCellChecker->AutoCorrect &&
                !plat::runOut(alive, [&] { value = FCellChecker->Correct(aCol, aRow, value); }))
                return false;
            if (gone()) return valid;
            if (!plat::callOut(alive, OnCellValidate, this, aCol, aRow, value, valid)) return false;
            if (gone()) return valid;
            const bool differs = value != FOldCellText;
            if (differs) FGridModified = true;
            if (FixedCols() > 0 && differs) {
                // The modified-rows list tells its change, a road to the program's code.
                SetRowModified(aRow, true);
                if (!alive.alive()) return false;
                if (FShowModified->Enabled()) RepaintCell(0, aRow);
            }
            if (FCellChecker && FCellChecker->AutoMarkError &&
                !plat::runOut(alive, [&] { value = FCellChecker->MarkError(aCol, aRow, value); }))
                return false;
            if (gone()) return valid;
            // Only a stored change is a step to undo.
            if (valid && UndoRedo() && value != FOldCellText)
                UndoRedo()->RegisterChange(aCol, aRow, FOldCellText, value);
            FNewCellText = value;
            if (valid) {
                // The writes' change handlers may free the grid: the validation ends there.
                if (!writeCell(aCol, aRow, value)) return valid;
                if (!IsBaseCell(aCol, aRow)) {
                    const plat::TGridCoord bc = BaseCell(aCol, aRow);
                    if (!writeCell(bc.X, bc.Y, value)) return valid;
                }
                // The footer and the change notice see the stored value; the footer's calculation
                // handler and the change notice may free the grid: the validation ends there.
                if (!plat::runOut(this, [&] { RecalcFooterColumn(aCol); })) return valid;
                if (changed && !plat::runOut(this, [&] { CellsChanged(plat::TGridRect{aCol, aRow, aCol, aRow}); }))
                    return valid;
            } else {
                // The refused value's editor closing and opening again may free the grid.
                if (!refuseEdit(aCol, aRow, value != NewValue ? value : FOldCellText, value != NewValue, true))
                    return valid;
                showRefusalTip();
            }
            if (cell.Stands()) FOldCellText = BaseGridCells(cell.RealCol(), cell.Row());
        }
    } catch (...) {
        endValidation();
        throw;
    }
    // The snapshot's display handler may free the grid.
    if (!plat::runOut(this, [&] { endValidation(); })) return valid;
    if (valid) HideFocusWindow();
    return valid;
}

bool TExStringGrid::ValidateCellWide(const QString& NewValue) {
    if (!FEditing || FValidating) return true;
    FEditing = false;
    FValidating = true;
    bool valid = true;
    try {
        int aCol = editedRealCol();
        FOldRow = TrackedRow();
        int aRow = FOldRow;
        const bool inside = aCol >= 0 && aRow >= 0 && aCol < AllColCount() && aRow < RowCount();
        FNewCellText = NewValue;
        if (inside && (NewValue != FOldCellTextWide || FAlwaysValidate)) {
            const bool changed = NewValue != FOldCellTextWide;
            AdvanceOnEnterOff noAdvance(*FNavigation);
            QString value = NewValue;
            const plat::TWatch alive(this);
            // The footer's calculation handler may free the grid.
            if (!plat::runOut(alive, [&] { RecalcFooterColumn(aCol); })) return false;
            // The handler may move, sort or remove rows and columns: the value goes to the edited
            // cell where it now stands, or nowhere when it went.
            const gridscope::CellFollow cell(*this, aCol, aRow);
            if (!plat::callOut(alive, OnCellValidateWide, this, aCol, aRow, value, valid)) return false;
            aCol = cell.RealCol();
            aRow = FOldRow = cell.Row();
            if (cell.Stands()) FOldCol = shownColumn(aCol);
            if (!cell.Stands()) {
                FNewCellText = value;
                // untouched after: only the local answer is handed back
                endValidation();
                return valid;
            }
            if (changed) {
                FGridModified = true;
                if (FShowModified->Enabled() && FixedCols() > 0) {
                    // The modified-rows list tells its change, a road to the program's code.
                    SetRowModified(FOldRow, true);
                    if (!alive.alive()) return false;
                    RepaintCell(0, FOldRow);
                }
            }
            FNewCellText = value;
            if (valid) {
                // The write's and the change notice's handlers may free the grid: the validation ends there.
                if (!writeCell(aCol, aRow, value)) return valid;
                if (changed && !plat::runOut(this, [&] { CellsChanged(plat::TGridRect{aCol, aRow, aCol, aRow}); }))
                    return valid;
            } else if (!refuseEdit(aCol, aRow, value != NewValue ? value : FOldCellTextWide, value != NewValue, false)) {
                return valid;  // the editor's closing or opening again freed the grid
            }
            if (cell.Stands()) {
                // The display handler may free the grid.
                QString wide;
                if (!readCell(cell.RealCol(), cell.Row(), wide)) return valid;
                FOldCellTextWide = wide;
            }
        }
    } catch (...) {
        endValidation();
        throw;
    }
    // untouched after: only the local answer is handed back
    endValidation();
    return valid;
}

// ---------------------------------------------------------------- edit texts

QString TExStringGrid::GetEditText(int ACol, int ARow) {
    FNoEditChange = false;
    const int real = RealColIndex(ACol);
    // A right-aligned cell is edited right-aligned. The alignment's handlers may free the grid:
    // nothing is read then, and the caller's watch tells.
    if (FInplaceEdit && real < AllColCount() && ARow < RowCount()) {
        const plat::TWatch alive(this);
        const TAlignment ha = GetCellAlignment(real, ARow).first;
        if (!alive.alive()) return {};
        if (FInplaceEdit) FInplaceEdit->SetVAlign(ha == taRightJustify);
    }
    const plat::TGridCoord bc = BaseCell(real, ARow);
    // The stored text, never the display hooks': what the editor writes back is stored as it stands.
    QString value = bc.X < AllColCount() && bc.Y < RowCount() ? BaseGridCells(bc.X, bc.Y) : QString();
    if (!plat::callOut(this, OnGetEditText, this, bc.X, bc.Y, value)) return {};
    // Only a text that is HTML loses its tags: "a<x>b" in a plain cell is edited as shown.
    if (!FEditWithTags && ClassifyCellText(value, FEnableHTML) == 1) value = StripHTMLTags(value);
    return value;
}

void TExStringGrid::SetEditText(int ACol, int ARow, const QString& Value) {
    const plat::TGridCoord bc = BaseCell(RealColIndex(ACol), ARow);
    if (bc.X >= AllColCount() || bc.Y >= RowCount()) return;
    QString shown;
    if (!ReadCellEx(bc.X, bc.Y, shown)) return;  // its display handlers may free the grid
    if (shown != Value && !tagsOnlyDiffer(BaseGridCells(bc.X, bc.Y), Value, FEditWithTags, FEnableHTML))
        if (!writeCell(bc.X, bc.Y, Value)) return;  // its change handlers may free the grid
    if (!plat::callOut(this, OnSetEditText, this, bc.X, bc.Y, Value)) return;
}

void TExStringGrid::SetEditTextReal(int ACol, int ARow, const QString& Value) {
    if (FDroppingEdit) return;
    // The set-edit-text handler may move or remove the cell: the value follows it, or goes nowhere.
    int col = ACol, row = ARow;
    if (!followingCell(col, row, [&] { SetEditText(DisplColIndex(ACol), ARow, Value); })) return;
    SetCellEx(col, row, Value);
}

bool TExStringGrid::followingCell(int& ARealCol, int& ARow, const std::function<void()>& Handler) {
    std::vector<int> row{ARow};
    WatchRows(&row);
    const plat::TWatch alive(this);
    const auto unwatch = plat::onExitAlive(alive, [this, &row] { UnwatchRows(&row); });
    const int col = followingColumn(ARealCol, Handler);
    if (!alive.alive()) return false;
    ARealCol = col;
    ARow = row.front();
    return ARealCol >= 0 && ARow >= 0 && ARealCol < AllColCount() && ARow < RowCount();
}

void TExStringGrid::RestoreCellCache() {
    // Each write reaches the change handlers, which may free the grid.
    if (!writeCell(RealCol(), Row(), FCellCache)) return;
    (void)writeCell(RealCol(), Row(), storedText(RealCol(), Row()));  // the last step
}

QString TExStringGrid::storedText(int ARealCol, int ARow) const {
    if (ARealCol < 0 || ARow < 0 || ARealCol >= AllColCount() || ARow >= RowCount()) return QString();
    const plat::TGridCoord bc = BaseCell(ARealCol, ARow);
    return bc.X < AllColCount() && bc.Y < RowCount() ? GridCells(bc.X, bc.Y) : QString();
}

QString TExStringGrid::CurrentCell() const {
    const plat::TGridCoord bc = BaseCell(RealCol(), Row());
    return GridCells(bc.X, bc.Y);
}

QString TExStringGrid::GetCurrentCellText() const {
    const plat::TGridCoord bc = BaseCell(RealCol(), Row());
    return GetCellEx(bc.X, bc.Y);
}

void TExStringGrid::SetCurrentCell(const QString& Value) {
    // The Enter or Tab of an open special editor the user left as it opened writes its own value
    // here: the cell keeps its text, which that value only stands in for ("abc" shown as 0).
    if (FSpecialEditor && FEditMode && editorUntouched() && editorShownValue()->endsWith(Value)) {
        // The editor goes on to show the cell's text; it still counts as untouched.
        FEditorValueAtOpen = QString(QChar(0xFFFF));
        return;
    }
    const plat::TGridCoord bc = BaseCell(RealCol(), Row());
    SetCells(bc.X, bc.Y, Value);
}

void TExStringGrid::SetCurrentCellText(const QString& Text) { SetEditText(Col(), Row(), Text); }

// ---------------------------------------------------------------- hooks

bool TExStringGrid::GetEditorProp(int ACol, int ARow, TEditLink* AEditLink) {
    return plat::callOut(this, OnGetEditorProp, this, ACol, ARow, AEditLink) &&
           plat::callOut(this, OnGetEditorPropInt, this, ACol, ARow, AEditLink);
}

void TExStringGrid::ClickSort(int ACol) {
    if (!plat::callOut(this, OnClickSort, this, ACol)) return;
}

void TExStringGrid::PrintGetPageNum(int PageNum, int PageColNum, QString& PageNumString) {
    if (!plat::callOut(this, OnPrintGetPageNum, this, PageNum, PageColNum, PageNumString)) return;
}

void TExStringGrid::ScrollCell() {
    if (!FScrollBar) return;
    (void)plat::callOut(this, OnScrollCell, this, FScrollCol, FScrollRow, FScrollBar->maximum(), FScrollBar->minimum(),
                        FScrollBar->value());  // the last step: the caller watches the grid
}

bool TExStringGrid::CanShowFixedDropDown(int ACol, bool& Can) {
    Can = true;
    return plat::callOut(this, OnCanShowFixedDropDown, this, ACol, Can);
}

bool TExStringGrid::StartBlockFocus() { return plat::callOut(this, FOnStartBlockFocus, this); }

bool TExStringGrid::EndBlockFocus() { return plat::callOut(this, FOnEndBlockFocus, this); }

void TExStringGrid::DisableEditing() {
    plat::TGridOptions o = Options();
    o.exclude(plat::goEditing);
    SetOptions(o);
}

namespace {

// Tab and Ctrl+Tab typed in the grid's open editor control or one of its inner parts, ahead of the
// control's own key handling; true when the grid dealt with the key.
bool editorTabKey(TExStringGrid& Grid, QObject* Watched, QEvent* Event) {
    QWidget* editor = Grid.EditCtrl();
    if (Event->type() != QEvent::KeyPress || !editor || !Watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(Watched);
    if (w != editor && !editor->isAncestorOf(w)) return false;
    auto* k = static_cast<QKeyEvent*>(Event);
    if ((k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) || (k->modifiers() & Qt::AltModifier)) return false;
    // While the grid validates or moves by Tab, the editors hand Tab to the grid themselves; the rich
    // text editor takes Tab as text always.
    if (Grid.WantsTabInEditor() || dynamic_cast<TExRichEdit*>(editor)) return false;
    if (k->modifiers() & Qt::ControlModifier) {
        // The page control holding the grid turns its page: the key goes up past the editor,
        // whatever the editor (a Qt combo or date field) would make of it.
        k->ignore();
        return true;
    }
    // As from the cells and the text editor: the editor, made on first use, stands last in the
    // window's chain, where Qt's own step would start.
    k->accept();
    (void)gridfocus::FocusPast(&Grid, k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier));
    return true;
}

}  // namespace

// The editors' keys and focus reach the grid here: the combo's Enter, Tab and Esc, and its focus
// loss (the default editor's hide is the grid's event filter's own).
bool TExStringGrid::editorKey(QObject* Watched, QEvent* Event) {
    // A linked control's keys follow the link's own protocol.
    if (!FLinkInEdit && editorTabKey(*this, Watched, Event)) return true;
    // Focus that comes back from an editor control to the cells stays inside the grid: no enter.
    if (Watched && Event->type() == QEvent::FocusOut &&
        (Watched == FEditCtrl || Watched == static_cast<QObject*>(FEditCombo)))
        FFocusFromEditCtrl = QApplication::focusWidget() == viewport();
    // The editor controls keep and hand back their keys themselves; their focus loss ends the edit.
    if (!Watched || Watched != FEditCtrl || Event->type() != QEvent::FocusOut) return false;
    const auto reason = static_cast<QFocusEvent*>(Event)->reason();
    if (FBlockKill || !FSpecialEditor || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return false;
    // Focus that moves inside the control (the combo's own list, the spin's buttons) stays in the edit.
    QWidget* to = QApplication::focusWidget();
    for (QObject* w = to; w; w = w->parent())
        if (w == FEditCtrl) return false;
    // Qt goes on with the editor, the grid's widgets and the control taking the focus once the
    // focus-out has been delivered: the edit ends, and its handlers may free the grid or the window,
    // once Qt's focus change has returned (before the next input, ahead of the other control's
    // enter notice).
    const unsigned serial = FEditSerial;
    const QPointer<QWidget> ctrl = FEditCtrl;
    if (to && to != this && !isAncestorOf(to) && Row() >= 0 && Row() < RowCount()) {
        // Focus that goes to another control ends the edit as it was left: what the editor holds
        // now goes into the record of the edited row, wherever that row stands by then (the other
        // control's own focus steps come first, and may sort, move or take rows away).
        auto taken = std::make_shared<TTakenValue>(TTakenValue{serial, takeEditorValue()});
        // The real column is followed through column moves, insertions and removals until the
        // notice (-1 once it went); a notice dropped with its grid leaves no list watched.
        auto col = std::make_shared<std::vector<int>>(1, RealCol());
        WatchCols(col.get());
        plat::focusNotices::Tell(this, [this, serial, ctrl, taken, col, pin = PinRow(Row())] {
            UnwatchCols(col.get());
            if (IsDestroying() || FEditSerial != serial || !FSpecialEditor || !ctrl || FEditCtrl != ctrl) return;
            for (QObject* w = QApplication::focusWidget(); w; w = w->parent())
                if (w == ctrl) return;
            endLeftEdit(col->front(), PinnedRow(pin), *taken);  // the notice's last step
        });
        return false;
    }
    plat::focusNotices::Tell(this, [this, serial, ctrl] {
        if (IsDestroying() || FEditSerial != serial || !FSpecialEditor || !ctrl || FEditCtrl != ctrl) return;
        for (QObject* w = QApplication::focusWidget(); w; w = w->parent())
            if (w == ctrl) return;
        (void)HideInplaceEdit();  // the notice's last step
    });
    return false;
}

void TExStringGrid::endLeftEdit(int ARealCol, int ARow, const TTakenValue& Taken) {
    // The edited record went (or a change took the column): what was typed belongs nowhere now.
    if (ARow < 0 || ARow >= RowCount() || ARealCol < 0 || ARealCol >= AllColCount()) {
        putAwaySpecialEdit();
        return;
    }
    const plat::TWatch alive(this);
    const auto taken = plat::onExitAlive(alive, [this, was = std::exchange(FTakenValue, &Taken)] { FTakenValue = was; });
    // As HideInplaceEdit ends a special editor, on the edited cell's record.
    if (!endSpecialEditAt(ARealCol, ARow) || FEditSerial != Taken.Serial) return;
    FEditMode = false;
    HideFocusWindow();
    (void)plat::runOut(this, [&] { SelectCell(Col(), Row()); });  // the last step
}
