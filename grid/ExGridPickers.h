#pragma once
// The grid's date editors: the date (or time) picker of the edDateEdit, edDateEditUpDown and
// edTimeEdit cells and the date-and-time picker of the edDateTimeEdit cells. Each knows its grid
// (the owner, which must be a string grid), keeps the keys it handles and hands the others back.
// The date picker moves on to the next field once a typed digit changed the field it was in.
#include "controls/ExDateTimePicker.h"
#include "controls/SgDateTimePicker.h"
#include "platform/Keys.h"

class TExStringGrid;

class TGridDatePicker : public ctl::TSgDateTimePicker {
public:
    explicit TGridDatePicker(QWidget* AOwner);
    TExStringGrid* Grid() const { return FGrid; }

    // The calendar's look, read when it drops down.
    bool Weeknumbers() const { return FWeekNumbers; }
    void SetWeeknumbers(bool Value) { FWeekNumbers = Value; }
    bool ShowToday() const { return FShowToday; }
    void SetShowToday(bool Value) { FShowToday = Value; }
    bool ShowTodayCircle() const { return FShowTodayCircle; }
    void SetShowTodayCircle(bool Value) { FShowTodayCircle = Value; }
    // The range the picker's value keeps to; 0 for no bound.
    TDateTime MinDate() const { return FMinDate; }
    void SetMinDate(TDateTime Value);
    TDateTime MaxDate() const { return FMaxDate; }
    void SetMaxDate(TDateTime Value);

    // The value as the picker shows it (its time for the time kind, else its date), and a text read
    // back into it in the locale's settings; an unreadable text leaves the value as it is.
    QString Text() const;
    void SetText(const QString& Value);
    // The calendar is open (as its drop-down and close-up notices said).
    bool OldDropped() const { return FOldDropped; }
    // Compares the value with the parts recorded before the last digit and moves to the next field
    // when one changed that is not the format's last.
    virtual void ShiftFocus();

protected:
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    void KeyPress(QChar& Key) override;
    void DoDropDown() override;
    void DoCloseUp() override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The commit step for Enter and Tab; false when the key went no further, or when a handler freed
    // the grid (the caller's watch tells which).
    [[nodiscard]] bool commit(uint16_t& Key, plat::TShiftState Shift);
    void postRight();
    void recordParts();

    uint16_t Fy = 0, Fm = 0, Fd = 0, Fth = 0, Ftm = 0, Fts = 0, Ftms = 0;
    bool FOldDropped = false;
    // A digit went into a field: the move to the next one follows once the field holds it.
    bool FShiftAfterKey = false;
    bool FWeekNumbers = false, FShowToday = true, FShowTodayCircle = true;
    TDateTime FMinDate = 0, FMaxDate = 0;
    TExStringGrid* FGrid;
};

class TGridDateTimePicker : public ctl::TExDateTimePicker {
public:
    explicit TGridDateTimePicker(QWidget* AOwner);
    TExStringGrid* Grid() const { return FGrid; }
    // The date and time as the cell takes them: the short date, a blank, the short time.
    QString CellText() const;

protected:
    void KeyDown(uint16_t& Key, plat::TShiftState Shift) override;
    bool focusNextPrevChild(bool next) override;

private:
    TExStringGrid* FGrid;
};
