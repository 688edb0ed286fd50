#pragma once
// The grid's nine drop-down editors: a track bar, a memo, a calculator, a time picker, a detail
// list, a multi-column list, a second grid, a colour palette and an image list, each a thin member
// of the drop-down family that knows its grid. They share one set of key steps: the keys a member
// keeps end or commit the edit through the grid's validation, Left and Right move the caret, every
// other key is the drop-down's own. Each is made with TExCustomDropDown::CreateDropDown, its owner
// a string grid (another owner fails with the invalid-cast error).
#include "dropdowns/ExCalculatorDropdown.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExImagePickerDropDown.h"
#include "dropdowns/ExMemoDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "dropdowns/ExTimePickerDropDown.h"
#include "dropdowns/ExTrackBarDropDown.h"
#include "grid/ExCustomGridDropDown.h"

class TExStringGrid;

// How a member departs from the family's key steps.
enum class TGridDropDownRule : uint8_t {
    Family,      // the family's steps
    TrackBar,    // claims Enter and Escape, writes through Text, caret under the mouse
    Memo,        // caret under the mouse
    Calculator,  // Enter completes the pending calculation first; caret under the mouse
    Color,       // claims Enter and Escape; kept keys by the palette's state; only Enter validates
};

template <class Base, TGridDropDownRule Rule>
class TGridDropDownEditor : public Base {
public:
    explicit TGridDropDownEditor(QWidget* AOwner);
    TExStringGrid* Grid() const { return FGrid; }

    // The family's key steps; the keys a member does not keep go to the drop-down.
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    // OnKeyPress of the grid sees every character first; Enter, Tab and Escape go no further.
    void KeyPress(QChar& Key) override;
    // Whether the member keeps the key (the rest are the drop-down's own).
    bool KeepsKey(uint16_t Key, plat::TShiftState Shift) const;

protected:
    void DoChange() override;
    // The pop-up's keys: End ends the edit there too (the grid drop-down's grid would take it).
    void ControlKeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool TakesTab() const override { return FGrid->WantsTabInEditor(); }
    void keyPressEvent(QKeyEvent* event) override;
    void DoShowDropDown() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The drop-down hands Enter and Esc on to its parent for a window's default and cancel buttons;
    // in the grid the parent is the cells, which would act on a key the edit has taken already.
    void PostKeyToParent(uint16_t, bool) override {}
    // The text put back or shown: through Text for the track bar, unchanged for the others.
    void putText(const QString& Value);
    // The member's own work after a change, except while a text that is no value of it goes back.
    void AfterChange() override;
    TExStringGrid* FGrid;
    bool FPuttingBack = false;
    // A key the pop-up's control handed to the edit already; its way on to the pop-up's window
    // ends there.
    const QEvent* FHandedKey = nullptr;
    quint64 FHandedTime = 0;
    int FHandedCode = 0;
    // Set while the pop-up's control hands a key over; the edit's key-down and key-press steps
    // mark whether they saw it.
    bool FHanding = false, FReachedDown = false, FReachedPress = false;
};

using TGridTrackbarDropDownBase = TGridDropDownEditor<dropdowns::TExTrackBarDropDown, TGridDropDownRule::TrackBar>;
using TGridMemoDropDownBase = TGridDropDownEditor<dropdowns::TExMemoDropDown, TGridDropDownRule::Memo>;
using TGridCalculatorDropDownBase =
    TGridDropDownEditor<dropdowns::TExCalculatorDropdown, TGridDropDownRule::Calculator>;
using TGridTimepickerDropDownBase = TGridDropDownEditor<dropdowns::TExTimePickerDropDown, TGridDropDownRule::Family>;
using TGridDetailPickerDropDownBase = TGridDropDownEditor<dropdowns::TExDetailDropDown, TGridDropDownRule::Family>;
using TGridGridDropDownBase = TGridDropDownEditor<dropdowns::TExMultiColumnDropDown, TGridDropDownRule::Family>;
using TGridExGridDropDownBase = TGridDropDownEditor<TCustomExGridDropDown, TGridDropDownRule::Family>;
using TGridColorDropDownBase = TGridDropDownEditor<dropdowns::TExColorPickerDropDown, TGridDropDownRule::Color>;
using TGridImageDropDownBase = TGridDropDownEditor<dropdowns::TExImagePickerDropDown, TGridDropDownRule::Family>;

class TGridTrackbarDropDown : public TGridTrackbarDropDownBase {
public:
    using TGridTrackbarDropDownBase::TGridTrackbarDropDownBase;
};
class TGridMemoDropDown : public TGridMemoDropDownBase {
public:
    using TGridMemoDropDownBase::TGridMemoDropDownBase;
};
class TGridCalculatorDropDown : public TGridCalculatorDropDownBase {
public:
    using TGridCalculatorDropDownBase::TGridCalculatorDropDownBase;
};
// Drawn without the focus look of the drop-down: the cell around it shows the focus.
class TGridTimepickerDropDown : public TGridTimepickerDropDownBase {
public:
    explicit TGridTimepickerDropDown(QWidget* AOwner);
};
class TGridDetailPickerDropDown : public TGridDetailPickerDropDownBase {
public:
    using TGridDetailPickerDropDownBase::TGridDetailPickerDropDownBase;
};
class TGridGridDropDown : public TGridGridDropDownBase {
public:
    using TGridGridDropDownBase::TGridGridDropDownBase;
};
class TGridExGridDropDown : public TGridExGridDropDownBase {
public:
    using TGridExGridDropDownBase::TGridExGridDropDownBase;
    // The pop-up's grid as a string grid; the invalid-cast error when it is none.
    TExStringGrid* Grid() const;
};
class TGridColorDropDown : public TGridColorDropDownBase {
public:
    using TGridColorDropDownBase::TGridColorDropDownBase;
};
class TGridImageDropDown : public TGridImageDropDownBase {
public:
    using TGridImageDropDownBase::TGridImageDropDownBase;
};

extern template class TGridDropDownEditor<dropdowns::TExTrackBarDropDown, TGridDropDownRule::TrackBar>;
extern template class TGridDropDownEditor<dropdowns::TExMemoDropDown, TGridDropDownRule::Memo>;
extern template class TGridDropDownEditor<dropdowns::TExCalculatorDropdown, TGridDropDownRule::Calculator>;
extern template class TGridDropDownEditor<dropdowns::TExTimePickerDropDown, TGridDropDownRule::Family>;
extern template class TGridDropDownEditor<dropdowns::TExDetailDropDown, TGridDropDownRule::Family>;
extern template class TGridDropDownEditor<dropdowns::TExMultiColumnDropDown, TGridDropDownRule::Family>;
extern template class TGridDropDownEditor<TCustomExGridDropDown, TGridDropDownRule::Family>;
extern template class TGridDropDownEditor<dropdowns::TExColorPickerDropDown, TGridDropDownRule::Color>;
extern template class TGridDropDownEditor<dropdowns::TExImagePickerDropDown, TGridDropDownRule::Family>;
