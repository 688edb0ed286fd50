// The nine drop-down editors of the grid and their roads: the family's key steps, the grid's
// accessors that make each editor once, and the start and end of an edit through each.
#include "platform/InputOrder.h"
#include "platform/FocusNotices.h"
#include "grid/ExGridDropDownEditors.h"
#include "platform/CallOut.h"

#include "grid/ExGrid.h"
#include "grid/ExGridFocus.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridLook.h"
#include "platform/Error.h"
#include "platform/Guard.h"
#include "platform/ImageList.h"
#include "platform/IntConv.h"
#include "platform/Numbers.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <utility>

using namespace plat;

namespace {

// Shift+Tab goes on as Shift+Tab: to the previous control.
void postTab(TExStringGrid* g, bool Backward) {
    plat::postAheadOfInput(g, Backward ? new QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)
                                       : new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

}  // namespace

// ---------------------------------------------------------------- the family's steps

template <class Base, TGridDropDownRule Rule>
TGridDropDownEditor<Base, Rule>::TGridDropDownEditor(QWidget* AOwner) : Base(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {}

template <class Base, TGridDropDownRule Rule>
bool TGridDropDownEditor<Base, Rule>::KeepsKey(uint16_t Key, TShiftState Shift) const {
    if constexpr (Rule == TGridDropDownRule::Color) {
        // The open palette keeps its arrows; End still ends the edit, as in every member.
        if (this->DroppedDown()) return Key == VK_TAB || Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_END;
        if (Key == VK_HOME) return true;
    }
    switch (Key) {
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_UP: return true;
        // Alt+Down opens the pop-up: the drop-down's own.
        case VK_DOWN: return !Shift.contains(ssAlt);
        default: return false;
    }
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::putText(const QString& Value) {
    if constexpr (Rule == TGridDropDownRule::TrackBar) {
        // A cell that holds no number goes back as it stands: the track bar keeps its position
        // and the text's conversion, which could only fail, is not tried.
        if (!tryStrToInt(Value)) {
            const QScopedValueRollback<bool> back(FPuttingBack, true);
            if (!this->SetText(Value)) return;
            return;
        }
        if (!this->SetText(Value)) return;
    } else {
        if (!this->SetTextDirect(Value)) return;
    }
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::AfterChange() {
    if (!FPuttingBack) Base::AfterChange();
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (FHanding) FReachedDown = true;
    if (!KeepsKey(Key, Shift)) {
        Base::KeyDown(Key, Shift);
        return;
    }
    // The open pop-up's control and its window hand a key on after the edit took it: once the
    // edit has ended, a copy of the key that ended it ends nothing more.
    if (!this->isVisible()) {
        Key = 0;
        return;
    }
    TExStringGrid& g = *FGrid;
    // The grid's validation, its moves and the editors' own handlers may free the grid, this edit
    // with it: nothing of either is touched then.
    const plat::TWatch alive{this, &g};
    if (Key == VK_ESCAPE) {
        Key = 0;
        // An open pop-up closes without its changes first: closing it later would hand what was
        // typed in it back to the edit after the stored text.
        if (this->DroppedDown() && !plat::runOut(alive, [&] { this->HideDropDown(true); })) return;
        if (!plat::runOut(alive, [&] { putText(g.CurrentCell()); })) return;
        if (!g.HideInplaceEdit()) return;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        return;
    }
    if constexpr (Rule == TGridDropDownRule::Color) {
        // Enter in the open palette is the user's choice, of the cell's own colour too: the grid
        // hears of it before it validates and writes, and writes it.
        if (Key == VK_RETURN && this->DroppedDown() && (!this->ChooseOnEnter() || !alive.alive())) return;
    }
    const bool validates = Rule == TGridDropDownRule::Color ? Key == VK_RETURN
                                                             : (Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN);
    if constexpr (Rule == TGridDropDownRule::Calculator) {
        // The calculator's Enter is its "=": the completed result is what the cell gets.
        if (Key == VK_RETURN && !plat::runOut(alive, [&] { this->CalcResult(); })) return;
        // A division by zero or the root of a negative number leaves the error word in the
        // display, which is no value: a key that would store it is refused as a refused
        // validation is, and the edit stays open on it.
        if ((validates || (Key == VK_TAB && g.WantsTabInEditor())) && this->Engine().DisplayIsError()) {
            Key = 0;
            this->SelectAll();
            this->update();
            g.SetNoAutoAdvance(true);
            return;
        }
    }
    if (validates) {
        const QString v = this->Text();
        if (!plat::runOut(alive, [&] { g.SetCurrentCell(v); })) return;
        const bool valid = g.ValidateCell(v);
        if (!alive.alive()) return;
        if (!valid) {
            Key = 0;
            if (!plat::runOut(alive, [&] { putText(g.NewCellText()); })) return;
            this->SelectAll();
            this->update();
            g.SetNoAutoAdvance(true);
            return;
        }
        if (!plat::runOut(alive, [&] { putText(g.CurrentCell()); })) return;
    }
    if (Key == VK_TAB && g.WantsTabInEditor()) {
        const QString v = this->Text();
        if (!plat::runOut(alive, [&] { g.SetCurrentCell(v); })) return;
        const bool valid = g.ValidateCell(v);
        if (!alive.alive()) return;
        if (!valid) {
            Key = 0;
            if (!plat::runOut(alive, [&] { putText(g.NewCellText()); })) return;
            const int end = int(this->Text().size());
            this->SelectText(end, end);
            this->update();
            return;
        }
        if (g.Options().contains(goTabs)) {
            Key = 0;
            if (!g.HideInplaceEdit()) return;
            plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
            (void)plat::runOut(alive, [&] { g.AdvanceOnTab(Shift.contains(ssShift)); });  // the last step
            return;
        }
        postTab(&g, Shift.contains(ssShift));
    }
    if (this->DroppedDown()) {
        if (!g.HideInplaceEdit()) return;
        if (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN) Key = 0;
    } else if (Key == VK_END) {
        Base::KeyDown(Key, Shift);
        return;
    }
    const uint16_t done = Key;
    Key = 0;
    (void)g.DoneInplaceEdit(done, Shift);  // the last step: nothing is touched after it
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::KeyPress(QChar& Key) {
    if (FHanding) FReachedPress = true;
    TExStringGrid& g = *FGrid;
    if (!plat::callOut({this, &g}, g.OnKeyPress, this, Key)) return;
    const char16_t c = Key.unicode();
    if (c == 27 || c == 13 || c == 9) Key = QChar(0);
    if (!Key.isNull()) Base::KeyPress(Key);
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::DoChange() {
    // The member's change handler may free the grid, this edit with it.
    TExStringGrid& g = *FGrid;
    if (!plat::runOut({this, &g}, [&] { Base::DoChange(); })) return;
    // Not while the grid fills the editor for an edit.
    if (g.NoEditChange()) return;
    if (!plat::callOut({this, &g}, g.OnEditChange, &g, g.Col(), g.Row(), this->Text())) return;
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::focusInEvent(QFocusEvent* event) {
    Base::focusInEvent(event);
    if constexpr (Rule == TGridDropDownRule::TrackBar || Rule == TGridDropDownRule::Memo ||
                  Rule == TGridDropDownRule::Calculator) {
        TExStringGrid& g = *FGrid;
        if (!g.LButFlg()) return;
        // An edit started by a click: the caret goes under the mouse.
        const QPoint p = this->mapFrom(g.viewport(), g.LButPos());
        if (p.x() < 0 || p.y() < 0 || p.x() > this->width() || p.y() > this->height()) return;
        const int at = this->CharFromPos(p);
        if (at < 0) return;
        this->SelectText(at, at);
        g.SetLButFlg(false);
    }
}

template <class Base, TGridDropDownRule Rule>
bool TGridDropDownEditor<Base, Rule>::focusNextPrevChild(bool next) {
    // Tab stays with the editor while the grid validates or moves with it.
    if (FGrid->WantsTabInEditor()) return false;
    return Base::focusNextPrevChild(next);
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::ControlKeyDown(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_END && this->DroppedDown()) {
        KeyDown(Key, Shift);
        return;
    }
    (void)plat::runOut(this, [&] { Base::ControlKeyDown(Key, Shift); });
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::DoShowDropDown() {
    // The opening's handlers may free the edit.
    if (!plat::runOut(this, [&] { Base::DoShowDropDown(); })) return;
    if (QWidget* f = this->DropDownForm()) f->installEventFilter(this);
}

template <class Base, TGridDropDownRule Rule>
bool TGridDropDownEditor<Base, Rule>::eventFilter(QObject* watched, QEvent* event) {
    QWidget* form = this->DropDownForm();
    if (event->type() == QEvent::KeyPress && form) {
        // The pop-up's control left the key, which goes on to the pop-up's window: that window
        // would hand the same key to the edit a second time.
        const auto* k = static_cast<QKeyEvent*>(event);
        if (watched == form)
            return std::exchange(FHandedKey, nullptr) == event && k->timestamp() == FHandedTime && k->key() == FHandedCode;
        if (watched->isWidgetType() && form->isAncestorOf(static_cast<QWidget*>(watched))) {
            // The key's handlers (a clipboard key's among them) may free the edit: the key ends there.
            const bool wasHanding = std::exchange(FHanding, true);
            const auto handing = plat::onExitAlive(this, [this, wasHanding] { FHanding = wasHanding; });
            FReachedDown = FReachedPress = false;
            bool taken = false;
            if (!plat::runOut(this, [&] { taken = Base::eventFilter(watched, event); })) return true;
            const bool typed = !k->text().isEmpty();
            if (FReachedPress || (FReachedDown && !typed)) {
                FHandedKey = event;
                FHandedTime = k->timestamp();
                FHandedCode = k->key();
            }
            return taken;
        }
    }
    return Base::eventFilter(watched, event);
}

template <class Base, TGridDropDownRule Rule>
void TGridDropDownEditor<Base, Rule>::keyPressEvent(QKeyEvent* event) {
    const bool plainKey = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    const int k = event->key();
    if (k == Qt::Key_End && this->DroppedDown()) {
        // The edit's own steps, not the open pop-up's: End ends the edit on the same cell.
        dropdowns::TExCustomDropDown::keyPressEvent(event);
        return;
    }
    if (!plainKey || (k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter)) {
        Base::keyPressEvent(event);
        return;
    }
    // The drop-down's own answer first (it keeps Esc while its pop-up is open, or swallows it to
    // undo); the track bar and the colour picker keep both keys whatever it said.
    uint16_t code = k == Qt::Key_Escape ? VK_ESCAPE : VK_RETURN;
    bool claimed = Rule == TGridDropDownRule::TrackBar || Rule == TGridDropDownRule::Color;
    guarded([&] {
        const bool wanted = this->CMWantSpecialKey(code);
        claimed = claimed || wanted || code == 0;
    });
    // The editor's key steps; the open grid drop-down's pop-up does not take these two. Their
    // handlers may free the grid, this editor with it.
    if (!plat::runOut(this, [&] { plat::TCustomMaskEdit::keyPressEvent(event); })) return;
    event->accept();
    if (claimed) return;
    // A key the editor did not claim is the window's next (its default or cancel button), never
    // the cells' a second time.
    QWidget* w = this->window();
    if (w && w != this) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(w, &copy);
    }
}

template class TGridDropDownEditor<dropdowns::TExTrackBarDropDown, TGridDropDownRule::TrackBar>;
template class TGridDropDownEditor<dropdowns::TExMemoDropDown, TGridDropDownRule::Memo>;
template class TGridDropDownEditor<dropdowns::TExCalculatorDropdown, TGridDropDownRule::Calculator>;
template class TGridDropDownEditor<dropdowns::TExTimePickerDropDown, TGridDropDownRule::Family>;
template class TGridDropDownEditor<dropdowns::TExDetailDropDown, TGridDropDownRule::Family>;
template class TGridDropDownEditor<dropdowns::TExMultiColumnDropDown, TGridDropDownRule::Family>;
template class TGridDropDownEditor<TCustomExGridDropDown, TGridDropDownRule::Family>;
template class TGridDropDownEditor<dropdowns::TExColorPickerDropDown, TGridDropDownRule::Color>;
template class TGridDropDownEditor<dropdowns::TExImagePickerDropDown, TGridDropDownRule::Family>;

TGridTimepickerDropDown::TGridTimepickerDropDown(QWidget* AOwner) : TGridTimepickerDropDownBase(AOwner) {
    FocusDraw = false;
}

TExStringGrid* TGridExGridDropDown::Grid() const {
    auto* g = dynamic_cast<TExStringGrid*>(GetDropDownGrid());
    if (!g) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return g;
}

// ---------------------------------------------------------------- the grid's accessors

void TExStringGrid::adoptEditor(QWidget* Editor) {
    Editor->setParent(viewport());
    Editor->installEventFilter(this);
    Editor->hide();
    Editor->setEnabled(false);
    FAdoptedEditors.push_back(Editor);
    connect(Editor, &QObject::destroyed, this, [this, Editor] { editorGone(Editor); });
}

// Made once with the grid's handlers: the header and footer buttons report to the grid. The
// creation steps are roads out: false when one freed the grid; one that freed the new editor alone
// leaves the field empty, to be made again when asked for.
template <class T>
bool TExStringGrid::makeDropDown(T*& Field) {
    if (Field) return true;
    const plat::TWatch alive(this);
    T* d = dropdowns::TExCustomDropDown::CreateDropDown<T>(this);
    if (!alive.alive()) return false;
    if (!d) return true;
    d->OnDropDownHeaderButtonClick = [this](QObject*, int Index) {
        (void)plat::callOut(this, OnDropDownHeaderButtonClick, this, Index);
    };
    d->OnDropDownFooterButtonClick = [this](QObject*, int Index) {
        (void)plat::callOut(this, OnDropDownFooterButtonClick, this, Index);
    };
    Field = d;
    adoptEditor(d);
    return true;
}

bool TExStringGrid::makeDropDownOf(TEditorType Kind) {
    switch (Kind) {
        case edTrackbarDropDown: return makeDropDown(FTrackbarDropDown);
        case edMemoDropDown: return makeDropDown(FMemoDropDown);
        case edCalculatorDropDown: return makeDropDown(FCalculatorDropDown);
        case edTimePickerDropDown: return makeDropDown(FTimePickerDropDown);
        case edDetailDropDown: return makeDropDown(FDetailPickerDropDown);
        case edGridDropDown: return makeDropDown(FGridDropDown);
        case edExGridDropDown: return makeDropDown(FExGridDropDown);
        case edColorPickerDropDown: {
            const bool fresh = !FColorPickerDropDown;
            if (!makeDropDown(FColorPickerDropDown)) return false;
            if (fresh && FColorPickerDropDown)
                FColorPickerDropDown->OnSelect = [this](QObject*) {
                    // A choice made in the open editor is a change, even of the colour it opened with.
                    // A move in the open pop-up is no choice yet, nor is a cancel putting the colour
                    // back: the edit's end then compares the colour with the one it opened with.
                    if (FEditMode && FEditControl == edColorPickerDropDown && FColorPickerDropDown->SelectIsChoice())
                        FEditorValueAtOpen.reset();
                    ColorSelect();
                };
            return true;
        }
        case edImagePickerDropDown: {
            const bool fresh = !FImagePickerDropDown;
            if (!makeDropDown(FImagePickerDropDown)) return false;
            if (fresh && FImagePickerDropDown) FImagePickerDropDown->OnSelect = [this](QObject*) { ImageSelect(); };
            return true;
        }
        default: return true;
    }
}

#define GRID_DROPDOWN_ACCESSOR(Name, Type, Field, Kind) \
    Type* TExStringGrid::Name() { return makeDropDownOf(Kind) ? Field : nullptr; }
GRID_DROPDOWN_ACCESSOR(TrackbarDropDown, TGridTrackbarDropDown, FTrackbarDropDown, edTrackbarDropDown)
GRID_DROPDOWN_ACCESSOR(MemoDropDown, TGridMemoDropDown, FMemoDropDown, edMemoDropDown)
GRID_DROPDOWN_ACCESSOR(CalculatorDropDown, TGridCalculatorDropDown, FCalculatorDropDown, edCalculatorDropDown)
GRID_DROPDOWN_ACCESSOR(TimePickerDropDown, TGridTimepickerDropDown, FTimePickerDropDown, edTimePickerDropDown)
GRID_DROPDOWN_ACCESSOR(DetailPickerDropDown, TGridDetailPickerDropDown, FDetailPickerDropDown, edDetailDropDown)
GRID_DROPDOWN_ACCESSOR(GridDropDown, TGridGridDropDown, FGridDropDown, edGridDropDown)
GRID_DROPDOWN_ACCESSOR(ExGridDropDown, TGridExGridDropDown, FExGridDropDown, edExGridDropDown)
GRID_DROPDOWN_ACCESSOR(ColorPickerDropDown, TGridColorDropDown, FColorPickerDropDown, edColorPickerDropDown)
GRID_DROPDOWN_ACCESSOR(ImagePickerDropDown, TGridImageDropDown, FImagePickerDropDown, edImagePickerDropDown)
#undef GRID_DROPDOWN_ACCESSOR

void TExStringGrid::ColorSelect() {
    if (!OnColorSelect || !FColorPickerDropDown) return;
    if (!plat::callOut(this, OnColorSelect, this, Col(), Row(), FColorPickerDropDown->SelectedColor(), FColorPickerDropDown->SelectedColorText())) return;
}

void TExStringGrid::ImageSelect() {
    if (!OnImageSelect || !FImagePickerDropDown) return;
    if (!plat::callOut(this, OnImageSelect, this, Col(), Row(), FImagePickerDropDown->ItemIndex())) return;
}

dropdowns::TExCustomDropDown* TExStringGrid::dropDownOf(TEditorType Kind) const {
    switch (Kind) {
        case edTrackbarDropDown: return FTrackbarDropDown;
        case edMemoDropDown: return FMemoDropDown;
        case edCalculatorDropDown: return FCalculatorDropDown;
        case edTimePickerDropDown: return FTimePickerDropDown;
        case edDetailDropDown: return FDetailPickerDropDown;
        case edGridDropDown: return FGridDropDown;
        case edExGridDropDown: return FExGridDropDown;
        case edColorPickerDropDown: return FColorPickerDropDown;
        case edImagePickerDropDown: return FImagePickerDropDown;
        default: return nullptr;
    }
}

std::array<dropdowns::TExCustomDropDown*, 9> TExStringGrid::dropDownEditors() const {
    // The order the colour tones reach them in.
    return {FMemoDropDown,        FTrackbarDropDown, FTimePickerDropDown, FCalculatorDropDown, FExGridDropDown,
            FDetailPickerDropDown, FGridDropDown,     FColorPickerDropDown, FImagePickerDropDown};
}

void TExStringGrid::StyleDropDownEditors(TSkinStyle AStyle) {
    // The track bar and the grid drop-down keep their own look. Each style reaches the drop-down's
    // appearance handlers, which may free the grid or an editor still to be styled.
    std::vector<QPointer<dropdowns::TExCustomDropDown>> editors;
    for (dropdowns::TExCustomDropDown* d :
         {static_cast<dropdowns::TExCustomDropDown*>(FColorPickerDropDown),
          static_cast<dropdowns::TExCustomDropDown*>(FImagePickerDropDown),
          static_cast<dropdowns::TExCustomDropDown*>(FGridDropDown),
          static_cast<dropdowns::TExCustomDropDown*>(FDetailPickerDropDown),
          static_cast<dropdowns::TExCustomDropDown*>(FTimePickerDropDown),
          static_cast<dropdowns::TExCustomDropDown*>(FCalculatorDropDown),
          static_cast<dropdowns::TExCustomDropDown*>(FMemoDropDown)})
        if (d) editors.emplace_back(d);
    const plat::TWatch alive(this);
    for (const QPointer<dropdowns::TExCustomDropDown>& d : editors)
        if (d && !plat::runOut(alive, [&] { d->SetComponentStyle(AStyle); })) return;
}

// ---------------------------------------------------------------- start and end of an edit

bool TExStringGrid::startDropDownEdit(int ACol, int ARow) {
    if (FEditControl < edTrackbarDropDown || FEditControl > edExGridDropDown) return false;
    // Made on first use: the grid may go while it is made, or the new editor alone.
    if (!makeDropDownOf(FEditControl)) return true;
    dropdowns::TExCustomDropDown* dd = dropDownOf(FEditControl);
    // The cell's text handler and filling the editor (its look's and its own change handlers) may
    // free the grid, the road ending then with the caller's watch telling, or the editor alone:
    // nothing was opened then, and the edit is put away.
    const plat::TWatch alive(this);
    const auto editorWent = [&] {
        if (alive.alive()) putAwaySpecialEdit();
        return true;
    };
    if (!dd) return editorWent();
    const plat::TWatch both{this, dd};
    const int real = RealColIndex(ACol);
    plat::TRect r = CellRect(ACol, ARow);
    if (UseRightToLeftAlignment()) ++r.Left;
    const int w = std::max(0, r.Right - r.Left - 1), h = std::max(0, r.Bottom - r.Top - 1);
    const QString text = GetEditText(ACol, ARow);
    if (!both.alive()) return editorWent();
    if (editCellGone()) return true;
    {
        const bool wasQuiet = std::exchange(FNoEditChange, true);
        const auto filling = plat::onExitAlive(alive, [this, wasQuiet] { FNoEditChange = wasQuiet; });
        if (!plat::runOut(both, [&] { dd->SetDropDownHeader(FControlLook->DropDownHeader()); }) ||
            !plat::runOut(both, [&] { dd->SetDropDownFooter(FControlLook->DropDownFooter()); }) ||
            !plat::runOut(both, [&] { dd->SetComponentStyle(FStyle); }))
            return editorWent();
        if (!editorPropKeepsStart(real, ARow)) return true;
        if (!both.alive()) return editorWent();
        dd->setGeometry(r.Left, r.Top, 0, 0);
        dd->setEnabled(true);
        dd->SetBorderStyle(plat::bsNone);
        dd->resize(w, h);
        switch (FEditControl) {
            case edTrackbarDropDown: {
                bool ok = false;
                const int v = text.trimmed().toInt(&ok);
                // The position and the text each run the edit's change handler.
                if (!plat::runOut(both, [&] { FTrackbarDropDown->SetPosition(ok ? v : 0); })) return editorWent();
                if (!FTrackbarDropDown->SetText(QString::number(FTrackbarDropDown->Position())) || !both.alive())
                    return editorWent();
                break;
            }
            // The edit shows the cell's text as it is; its change handling keeps the lines equal to it.
            case edMemoDropDown:
                if (!FMemoDropDown->SetTextDirect(text)) return editorWent();
                break;
            case edColorPickerDropDown: {
                TColor c = GetCellType(real, ARow) == ctShape ? GetShapeColor(real, ARow) : Colors(real, ARow);
                // The choice runs the picker's change handler.
                if (!plat::runOut(both, [&] { FColorPickerDropDown->SetSelectedColor(c); })) return editorWent();
                break;
            }
            case edImagePickerDropDown: {
                TGridImageDropDown& ip = *FImagePickerDropDown;
                const TCellType t = GetCellType(real, ARow);
                if ((t == ctImageList || t == ctDataImage) && GridImages()) {
                    ip.SetImages(GridImages());
                    // The items' and the cell text's handlers may free the grid.
                    if (ip.Items().Count() == 0 && !plat::runOut(both, [&] { ip.AddImagesFromImageList(); }))
                        return editorWent();
                    int idx = -1;
                    if (t == ctDataImage) {
                        QString cell;
                        if (!readCell(real, ARow, cell) || !both.alive()) return editorWent();
                        bool ok = false;
                        idx = cell.trimmed().toInt(&ok);
                        if (!ok) idx = -1;
                    } else {
                        GetImageIdx(real, ARow, idx);
                        if (!both.alive()) return editorWent();
                    }
                    // The index runs the edit's change handler.
                    if (!plat::runOut(both, [&] { ip.SetImageIndex(idx); })) return editorWent();
                    if (!ip.SetTextDirect(ip.ItemIndex() >= 0 ? ip.Items().Items(ip.ItemIndex()).Caption() : QString()))
                        return editorWent();
                } else if (!ip.SetTextDirect(text)) {
                    return editorWent();
                }
                break;
            }
            case edGridDropDown:
            case edExGridDropDown:
                dd->SetColor(Color());
                dd->SetEditorEnabled(true);
                if (FEditControl == edExGridDropDown) FExGridDropDown->Grid()->SetFixedRowAlways(true);
                // The pop-up opens on the row of the cell's text, not on the item an earlier cell chose.
                // Choosing the item writes the edit's text, which runs its change handler.
                if (FEditControl == edGridDropDown) {
                    QString found;
                    int item = -1;
                    if (!FGridDropDown->SetItemIndex(FGridDropDown->FindPrefixMatch(text, found, item) ? item : -1) ||
                        !both.alive())
                        return editorWent();
                } else if (FExGridDropDown->UseItems()) {
                    // The search reads the editor's rows through their text handler.
                    QString found;
                    int item = -1;
                    const bool matched = FExGridDropDown->FindPrefixMatch(text, found, item);
                    if (!both.alive()) return editorWent();
                    const bool kept = FExGridDropDown->SetItemIndex(matched ? item : -1);
                    if (!kept || !both.alive()) return editorWent();
                }
                if (!dd->SetTextDirect(text)) return editorWent();
                break;
            default:
                if (!dd->SetTextDirect(text)) return editorWent();
                break;
        }
        if (!both.alive()) return editorWent();
        if (FEditControl == edTimePickerDropDown || FEditControl == edDetailDropDown) dd->SetEditorEnabled(true);
        dd->show();
        dd->raise();
        if (!plat::runOut(both, [&] { dd->setFocus(Qt::OtherFocusReason); })) return editorWent();
    }
    if (FEditControl == edDetailDropDown) {
        dropdowns::TExDetailDropDown& dl = *FDetailPickerDropDown;
        for (int i = 0; i < dl.Items().Count(); ++i)
            if (dl.Items().Items(i).Caption() == dl.Text()) {
                // The pick tells the editor's select handler, which may free the grid.
                if (!dl.SetItemIndex(i) || !both.alive()) return editorWent();
                break;
            }
    }
    gridfocus::WatchEditorKeys(this, dd);
    FEditCtrl = dd;
    FEditMode = true;
    FEditorValueAtOpen = editorShownValue();
    if (!FStartEditChar.isNull() &&
        !plat::runOut(both, [&] { plat::SendCharacter(dd, FStartEditChar, LastKeyOnKeypad()); }))
        return editorWent();
    // untouched after: the road ends here and the caller reads its own watch
    if (FMouseActions->DirectComboDrop()) (void)plat::runOut(both, [&] { dd->ShowDropDown(); });
    return true;
}

bool TExStringGrid::endDropDownEdit(int ARealCol, int ARow) {
    if (FEditControl < edTrackbarDropDown || FEditControl > edExGridDropDown) return false;
    dropdowns::TExCustomDropDown* dd = dropDownOf(FEditControl);
    if (!dd) {
        // The editor went (the program freed it) with what it held: there is nothing to write.
        FEditMode = false;
        return true;
    }
    if (!FEditMode) return true;
    FEditMode = false;
    const plat::TWatch alive(this);

    const int real = ARealCol;
    if (dd->DroppedDown() && !plat::runOut(alive, [&] { dd->HideDropDown(); })) return true;
    // What the editor holds, read once its list is put away. Each write below reaches the cell's
    // handlers, which may free the grid.
    const TEditorValue taken = endingValue();
    switch (taken.Kind) {
        case TEditorValue::None: break;
        case TEditorValue::Colour: {
            TColor c = TColor(taken.Int);
            QString v = taken.Str;
            // The handlers may move or remove the cell: what was picked follows it, or goes nowhere.
            int col = real, row = ARow;
            if (OnColorSelected && !followingCell(col, row, [&] {
                    // untouched after: followingCell tells whether the grid survived the handler
                    (void)plat::callOut(this, OnColorSelected, this, real, ARow, c, v);
                }))
                break;
            const int textCol = col, textRow = row;
            if (!followingCell(col, row, [&] { SetEditTextReal(textCol, textRow, v); })) break;
            if (!plat::runOut(alive, [&] {
                    if (GetCellType(col, row) == ctShape)
                        SetShapeColor(col, row, c);
                    else
                        SetColors(col, row, c);
                }))
                return true;
            break;
        }
        case TEditorValue::Image: {
            int idx = int(taken.Int);
            int col = real, row = ARow;
            if (OnImageSelected && !followingCell(col, row, [&] {
                    // untouched after: followingCell tells whether the grid survived the handler
                    (void)plat::callOut(this, OnImageSelected, this, real, ARow, idx);
                }))
                break;
            const TCellType t = GetCellType(col, row);
            if (!plat::runOut(alive, [&] {
                    if (t == ctImageList)
                        SetImageIdx(col, row, idx);
                    else if (t == ctDataImage)
                        SetEditTextReal(col, row, QString::number(idx));
                }))
                return true;
            break;
        }
        default:
            if (!plat::runOut(alive, [&] { SetEditTextReal(real, ARow, taken.Str); })) return true;
            break;
    }
    if (!alive.alive()) return true;
    if (dd->hasFocus() &&
        !plat::runOut(alive, [&] { plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); }); }))
        return true;
    dd->hide();
    dd->setEnabled(false);
    return true;
}
