#pragma once
// The grid's edits with a button: the edit-button editor of the edEditBtn, edNumericEditBtn,
// edFloatEditBtn and edMaskEditBtn cells, whose button hands the text to the grid's OnEllipsClick,
// and the unit editor of the edUnitEditBtn kinds, whose value carries a unit chosen from a menu.
// Each knows its grid (the owner, which must be a string grid), keeps the keys it handles and hands
// the others back to the grid.
#include "controls/SGEdit.h"
#include "platform/Keys.h"

class TExStringGrid;

class TGridEditBtn : public ctl::TSgEditBtn {
public:
    explicit TGridEditBtn(QWidget* AOwner);
    TExStringGrid* Grid() const { return FGrid; }
    // Look-up completion allowed: off after Backspace and Delete.
    bool WorkMode = true;
    // The button ends the edit after OnEllipsClick changed the text.
    bool StopEditAfterClick() const { return FStopEditAfterClick; }
    void SetStopEditAfterClick(bool Value) { FStopEditAfterClick = Value; }
    // The paste of the cell editors, without length or kind checks.
    void PasteFromClipboard() override;

protected:
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    void KeyUp(uint16_t& Key, plat::TShiftState Shift) override;
    void KeyPress(QChar& Key) override;
    void Change() override;
    void DblClick() override;
    bool focusNextPrevChild(bool next) override;
    bool TakesTab() const override;

private:
    void buttonClick();
    // False when the walk's moves freed the grid, this editor with it.
    [[nodiscard]] bool cursorWalk(uint16_t& Key, plat::TShiftState Shift);
    TExStringGrid* FGrid;
    int FSelKeyDown = 0;
    bool FStopEditAfterClick = false;
};

class TGridUnitEditBtn : public ctl::TSgUnitEditBtn {
public:
    explicit TGridUnitEditBtn(QWidget* AOwner);
    TExStringGrid* Grid() const { return FGrid; }

protected:
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    void KeyPress(QChar& Key) override;
    bool focusNextPrevChild(bool next) override;
    bool TakesTab() const override;

private:
    void buttonClick();
    TExStringGrid* FGrid;
};
