// The editing steps the cell editors call back into the grid: the current cell's text, validation,
// hiding and ending an edit, the edit-done notice, the advance after an edit, the start and end of
// the spin, check-box and button editors, and the sizing of rows and columns to what was typed.
#include "grid/ExGrid.h"
#include "grid/ExGridFocus.h"
#include "platform/FocusNotices.h"
#include "platform/CallOut.h"
#include "grid/ExGridEditors.h"
#include "grid/ExEditRules.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridEditBtns.h"
#include "grid/ExGridPickers.h"
#include "grid/GridDateRoads.h"
#include "controls/DateTimeUtil.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include "controls/ExUtil.h"
#include "platform/Guard.h"

#include <QPointer>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <algorithm>
#include <utility>

namespace {

bool isSpinKind(TEditorType Kind) {
    return Kind == edSpinEdit || Kind == edFloatSpinEdit || Kind == edDateSpinEdit || Kind == edTimeSpinEdit;
}

}  // namespace

void TExStringGrid::createEditorControls() {
    FEditCheck = new TGridCheckBox(this);
    FGridButton = new TGridButton(this);
    for (QWidget* w : {static_cast<QWidget*>(FEditCheck), static_cast<QWidget*>(FGridButton)}) {
        w->setParent(viewport());
        w->installEventFilter(this);
    }
    // The edit of the form controls inside HTML cells; leaving it ends its edit.
    FControlEdit = new TControlEdit(this);
    FControlEdit->setParent(viewport());
    FControlEdit->hide();
    FControlEdit->OnExit = [this](QObject*) { EndCellControlEdit(); };
}

TGridSpin* TExStringGrid::SpinEdit() {
    if (!FSpinEdit) {
        FSpinEdit = new TGridSpin(this);
        FSpinEdit->setParent(viewport());
        FSpinEdit->installEventFilter(this);
        FSpinEdit->hide();
        FSpinEdit->setEnabled(false);
        FSpinEdit->SetIsWinXP(FIsWinXP);
        FSpinEdit->OnChange = [this](QObject*) { liveEditChanged(); };
        if (tonesShown()) toneEditorButtons();
    }
    return FSpinEdit;
}

// ---------------------------------------------------------------- start and end

bool TExStringGrid::CanEditAcceptKey(QChar Key) {
    if (!FInplaceEdit || !isTextKind(FEditControl)) return true;
    const plat::FormatSettings fs = plat::formatSettings();
    const exedit::TCharResult r = exedit::FilterEditorChar(
        FEditControl, Key, FInplaceEdit->EditText(), FInplaceEdit->SelStart(), FInplaceEdit->SelLength(), false,
        {fs.decimalSeparator, fs.thousandSeparator}, FValidChars, FValidCharSet);
    return r.Verdict == exedit::TCharVerdict::Pass;
}

void TExStringGrid::placeControl(QWidget* Editor, int ACol, int ARow) {
    plat::TRect r = CellRect(ACol, ARow);
    if (UseRightToLeftAlignment()) ++r.Left;
    Editor->setGeometry(r.Left, r.Top, std::max(0, r.Right - r.Left - 1), std::max(0, r.Bottom - r.Top - 1));
    Editor->setEnabled(true);
    Editor->show();
    Editor->raise();
    Editor->setFocus(Qt::OtherFocusReason);
    gridfocus::WatchEditorKeys(this, Editor);
    FEditCtrl = Editor;
    FEditMode = true;
}

// The spin edit takes the cell's number (date, time), the check box and the button its text as
// caption; a typed character that started the edit is the spin edit's first keystroke.
bool TExStringGrid::startControlEdit(int ACol, int ARow) {
    const plat::TWatch alive(this);
    const bool picker = startPickerEdit(ACol, ARow);
    if (!alive.alive() || picker) return true;
    const bool dropDown = startDropDownEdit(ACol, ARow);
    if (!alive.alive() || dropDown) return true;
    const QString text = GetEditText(ACol, ARow);
    if (!alive.alive() || editCellGone()) return true;
    if (isSpinKind(FEditControl)) {
        // Made on first use: its look's handlers may free the grid.
        TGridSpin* spin = SpinEdit();
        if (!alive.alive()) return true;
        // The spin's own change handler runs as its value is set and may free the grid.
        const auto filled = [&](auto&& set) { return plat::runOut(alive, set); };
        static constexpr ctl::TSgSpinType kTypes[] = {ctl::sptNormal, ctl::sptFloat, ctl::sptDate, ctl::sptTime};
        const int kind = FEditControl == edSpinEdit ? 0 : FEditControl == edFloatSpinEdit ? 1
                                                      : FEditControl == edDateSpinEdit  ? 2 : 3;
        spin->ExcelStyleDecimalSeparator = ExcelStyleDecimalSeparator();
        {
            const bool wasQuiet = std::exchange(FNoEditChange, true);
            const auto quiet = plat::onExitAlive(alive, [this, wasQuiet] { FNoEditChange = wasQuiet; });
            if (!editorPropKeepsStart(RealColIndex(ACol), ARow)) return true;
            if (!filled([&] { spin->SetSpinType(kTypes[kind]); })) return true;
            bool set = true;
            switch (spin->SpinType()) {
                case ctl::sptNormal: set = filled([&] { spin->SetValue(text.trimmed().toInt()); }); break;
                case ctl::sptFloat: {
                    // A formatted number ("1.234,50") reads as the number it shows.
                    bool ok = false;
                    const double v = NormalizeNumberText(text).toDouble(&ok);
                    set = filled([&] { spin->SetFloatValue(ok ? v : 0.0); });
                    break;
                }
                case ctl::sptDate:
                    set = filled([&] { spin->SetDateValue(gridroads::DateTimeRoadValue(text, FromQDateTime(plat::localNow()))); });
                    break;
                default: set = filled([&] { spin->SetText(text); }); break;
            }
            if (!set) return true;
        }
        if (!plat::runOut(alive, [&] { placeControl(spin, ACol, ARow); })) return true;
        spin->SelectAll();
        FEditorValueAtOpen = editorShownValue();
        if (!FStartEditChar.isNull() &&
            !plat::runOut(alive, [&] { plat::SendCharacter(spin, FStartEditChar, LastKeyOnKeypad()); }))
            return true;
        // A click on the spin buttons drawn in the cell started the edit: it steps the value.
        if (std::exchange(FSpinUpClick, false) && !plat::runOut(alive, [&] { spin->UpClick(spin); })) return true;
        // untouched after: the road ends here and the caller reads its own watch
        if (std::exchange(FSpinDnClick, false)) (void)plat::runOut(alive, [&] { spin->DownClick(spin); });
        return true;
    }
    if (FEditControl == edCheckBox) {
        FEditCheck->setChecked(false);
        FEditCheck->setText(text);
        placeControl(FEditCheck, ACol, ARow);
        return true;
    }
    if (FEditControl == edButton) {
        FGridButton->SetText(text);
        placeControl(FGridButton, ACol, ARow);
        // One pixel beyond the cell on every side: the button's own frame covers the grid lines.
        plat::TRect r = CellRect(ACol, ARow);
        FGridButton->setGeometry(r.Left - 1, r.Top - 1, r.Right - r.Left + 2, r.Bottom - r.Top + 2);
        return true;
    }
    return false;
}

bool TExStringGrid::endControlEdit(int ARealCol, int ARow) {
    // The cell's change handlers and the editor's exit may free the grid: the caller's watch tells.
    const plat::TWatch alive(this);
    const bool picker = endPickerEdit(ARealCol, ARow);
    if (!alive.alive() || picker) return true;
    const bool dropDown = endDropDownEdit(ARealCol, ARow);
    if (!alive.alive() || dropDown) return true;
    QWidget* ed = nullptr;
    if (isSpinKind(FEditControl))
        ed = FSpinEdit;
    else if (FEditControl == edCheckBox)
        ed = FEditCheck;
    else if (FEditControl == edButton)
        ed = FGridButton;
    if (!ed) return false;
    if (FEditMode && ed->isVisible()) {
        FEditMode = false;
        const int real = ARealCol;
        const TEditorValue v = endingValue();
        const bool written = plat::runOut(alive, [&] {
            switch (v.Kind) {
                case TEditorValue::Text: SetEditTextReal(real, ARow, v.Str); break;
                case TEditorValue::Whole: SetInts(real, ARow, int(v.Int)); break;
                case TEditorValue::Number: SetFloats(real, ARow, v.Num); break;
                case TEditorValue::Date: SetDates(real, ARow, v.Num); break;
                default: break;  // the check box and the button write nothing back
            }
        });
        if (!written) return true;
        if (ed->hasFocus() &&
            !plat::runOut(alive, [&] { plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); }); }))
            return true;
        ed->hide();
        ed->setEnabled(false);
    }
    FEditMode = false;
    return true;
}

// ---------------------------------------------------------------- date and edit-button editors

TGridDatePicker* TExStringGrid::DatePicker() {
    if (!FDatePicker) {
        FDatePicker = new TGridDatePicker(this);
        adoptEditor(FDatePicker);
        FDatePicker->OnChange = [this](QObject*) { DatePickerChange(*FDatePicker); };
        FDatePicker->OnDropDown = [this](QObject*) { DatePickerDropDown(); };
        FDatePicker->OnCloseUp = [this](QObject*) { DatePickerCloseUp(); };
        if (tonesShown()) toneEditorButtons();
    }
    return FDatePicker;
}

TGridDateTimePicker* TExStringGrid::DateTimePicker() {
    if (!FDateTimePicker) {
        FDateTimePicker = new TGridDateTimePicker(this);
        adoptEditor(FDateTimePicker);
        FDateTimePicker->OnChange = [this](QObject*) { DateTimeChanged(ToQDateTime(FDateTimePicker->DateTime())); };
    }
    return FDateTimePicker;
}

namespace {

// The look both button editors start with: the button's "...", no frame of their own (the cell's
// lines frame them) and the system's button look.
void initButtonEditor(ctl::TSgEditBtn& E, bool IsWinXP) {
    E.SetButtonCaption(QStringLiteral("..."));
    E.SetBorderStyle(plat::bsNone);
    E.SetIsWinXP(IsWinXP);
}

}  // namespace

TGridEditBtn* TExStringGrid::EditBtn() {
    if (!FEditBtn) {
        FEditBtn = new TGridEditBtn(this);
        adoptEditor(FEditBtn);
        initButtonEditor(*FEditBtn, FIsWinXP);
        if (tonesShown()) toneEditorButtons();
    }
    return FEditBtn;
}

TGridUnitEditBtn* TExStringGrid::UnitEditBtn() {
    if (!FUnitEditBtn) {
        FUnitEditBtn = new TGridUnitEditBtn(this);
        adoptEditor(FUnitEditBtn);
        initButtonEditor(*FUnitEditBtn, FIsWinXP);
        if (tonesShown()) toneEditorButtons();
        FUnitEditBtn->OnUnitChanged = [this](QObject*, const QString& NewUnit) {
            (void)plat::callOut(this, OnUnitChanged, this, Col(), Row(), NewUnit);
        };
    }
    return FUnitEditBtn;
}

namespace {

bool isEditBtnKind(TEditorType K) {
    return K == edEditBtn || K == edNumericEditBtn || K == edFloatEditBtn || K == edMaskEditBtn;
}
bool isUnitKind(TEditorType K) { return K == edUnitEditBtn || K == edNumericUnitEditBtn || K == edFloatUnitEditBtn; }

}  // namespace

bool TExStringGrid::startPickerEdit(int ACol, int ARow) {
    const TEditorType k = FEditControl;
    const bool date = k == edDateEdit || k == edDateEditUpDown;
    if (!date && k != edTimeEdit && k != edDateTimeEdit && !isEditBtnKind(k) && !isUnitKind(k)) return false;
    const int real = RealColIndex(ACol);
    plat::TRect r = CellRect(ACol, ARow);
    if (UseRightToLeftAlignment()) ++r.Left;
    const int w = std::max(0, r.Right - r.Left - 1), h = std::max(0, r.Bottom - r.Top - 1);
    // The cell's text handler and filling the editor (its own change handlers) may free the grid:
    // the road ends then and the caller's watch tells.
    const plat::TWatch alive(this);
    const QString text = GetEditText(ACol, ARow);
    if (!alive.alive() || editCellGone()) return true;
    const TDateTime now = FromQDateTime(plat::localNow());
    const bool wasQuiet = std::exchange(FNoEditChange, true);
    const auto quiet = plat::onExitAlive(alive, [this, wasQuiet] { FNoEditChange = wasQuiet; });
    const auto fill = [&alive](auto&& set) { return plat::runOut(alive, set); };
    QWidget* ed = nullptr;

    if (date || k == edTimeEdit) {
        // An older common-controls library has no picker: the cell keeps its text and no editor shows.
        if (!DatePickersAvailable()) return true;
        TGridDatePicker& dp = *DatePicker();
        if (k == edTimeEdit) {
            if (!fill([&] {
                    dp.SetKind(plat::dtkTime);
                    dp.SetTime(ToQDateTime(gridroads::TimeRoadValue(text, now)).time());
                }))
                return true;
        } else {
            TDateTime v = now;
            if (OnCustomStrToDate) {
                // Done once the handler freed the grid: no other road may start on it.
                if (!plat::callOut(this, OnCustomStrToDate, this, text, v)) return true;
            } else
                v = gridroads::DateRoadValue(text, dp.MinDate(), dp.MaxDate(), now);
            if (!fill([&] { dp.SetKind(plat::dtkDate); }) ||
                !fill([&] { dp.SetDateMode(k == edDateEditUpDown ? plat::dmUpDown : plat::dmComboBox); }) ||
                !fill([&] { dp.SetDate(ToQDateTime(v).date()); }))
                return true;
        }
        if (!editorPropKeepsStart(real, ARow)) return true;
        dp.setGeometry(r.Left, r.Top, w, h);
        if (!fill([&] { dp.SetChecked(true); })) return true;
        ed = &dp;
    } else if (k == edDateTimeEdit) {
        if (!DatePickersAvailable()) return true;
        TGridDateTimePicker& dtp = *DateTimePicker();
        FOriginalDateTime = gridroads::DateTimeRoadValue(text, now);
        if (!fill([&] { dtp.SetDateTime(FOriginalDateTime); })) return true;
        dtp.SetBorderStyle(plat::bsNone);
        dtp.setGeometry(r.Left, r.Top, w, std::max(h, dtp.height()));
        if (!editorPropKeepsStart(real, ARow)) return true;
        ed = &dtp;
    } else if (isEditBtnKind(k)) {
        // Made on first use: its look's handlers may free the grid.
        TGridEditBtn* made = EditBtn();
        if (!alive.alive()) return true;
        TGridEditBtn& eb = *made;
        // The limit bounds typing, not the text the cell holds: one longer (read from a file) is
        // shown and written back whole.
        if (!fill([&] { eb.SetEditMask(QString()); }) || !fill([&] { eb.SetMaxLength(0); }) ||
            !fill([&] { eb.SetText(text); }) || !fill([&] { eb.SetMaxLength(GetEditLength(real, ARow)); }))
            return true;
        // Only what is typed from here on is the user's.
        eb.SetModified(false);
        // The mask is asked by the shown column, as the plain editor asks it; its handler may free
        // the grid, and the editor with it.
        if (k == edMaskEditBtn) {
            QString mask;
            if (!fill([&] {
                    // untouched after: the mask goes into a local; the road's watch tells the caller
                    mask = GetEditMask(ACol, ARow);
                }) ||
                !fill([&] { eb.SetEditMask(mask); }))
                return true;
        }
        eb.setGeometry(r.Left, r.Top, w, h);
        ed = &eb;
    } else {
        TGridUnitEditBtn* made = UnitEditBtn();
        if (!alive.alive()) return true;
        TGridUnitEditBtn& ub = *made;
        const int limit = GetEditLength(real, ARow);
        if (!alive.alive()) return true;
        if (!fill([&] { ub.SetMaxLength(limit); }) || !fill([&] { ub.SetUnitID(QString()); }) ||
            !fill([&] { ub.SetText(QString()); }))
            return true;
        if (!editorPropKeepsStart(real, ARow)) return true;
        // As for the edit button: the cell's value comes in whole, the limit bounds typing.
        const int propLimit = ub.MaxLength();
        if (!fill([&] { ub.SetMaxLength(0); }) || !fill([&] { (void)ub.SetTextAndUnit(text); }) ||
            !fill([&] { ub.SetMaxLength(propLimit); }))
            return true;
        ub.setGeometry(r.Left, r.Top, w, h);
        ed = &ub;
    }
    ed->setEnabled(true);
    ed->show();
    ed->raise();
    if (!fill([&] { ed->setFocus(Qt::OtherFocusReason); })) return true;
    gridfocus::WatchEditorKeys(this, ed);
    FEditCtrl = ed;
    FEditMode = true;
    FEditorValueAtOpen = editorShownValue();
    const bool startChar = k != edTimeEdit && k != edDateTimeEdit;
    if (startChar && !FStartEditChar.isNull() &&
        !fill([&] { plat::SendCharacter(ed, FStartEditChar, LastKeyOnKeypad()); }))
        return true;
    if (date && FMouseActions->DirectDateDrop() && k == edDateEdit) {
        // F4 opens the calendar as the user's key would.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
        (void)fill([&] { QCoreApplication::sendEvent(ed, &press); });  // the last step
    }
    return true;
}

std::optional<TExStringGrid::TEditorValue> TExStringGrid::takeEditorValue() {
    TEditorValue v;
    const auto text = [&v](QString S) {
        v.Kind = TEditorValue::Text;
        v.Str = std::move(S);
    };
    const TEditorType k = FEditControl;
    switch (k) {
        case edComboEdit:
        case edComboList: {
            // A list with no item chosen holds no text of the user's: the cell keeps its own,
            // which may be one the list does not offer (read from a file, or an older value).
            ctl::TSgComboBox& cb = *EditCombo();
            if (k == edComboEdit || cb.ItemIndex() >= 0) text(cb.Text());
            return v;
        }
        case edSpinEdit:
        case edFloatSpinEdit:
        case edDateSpinEdit:
        case edTimeSpinEdit:
            // A spin editor left as it opened keeps the cell's text ("abc", " 7", a number past its
            // range), which its value would rewrite.
            if (!FSpinEdit || editorUntouched()) return v;
            if (FSpinEdit->AllowEmptyValue && FSpinEdit->Text().trimmed().isEmpty()) {
                // A spin editor that may stay empty and was left blank empties the cell, no 0 written.
                text(QString());
            } else if (k == edSpinEdit) {
                v.Kind = TEditorValue::Whole;
                v.Int = FSpinEdit->Value();
            } else if (k == edFloatSpinEdit) {
                v.Kind = TEditorValue::Number;
                v.Num = FSpinEdit->FloatValue();
            } else if (k == edDateSpinEdit) {
                v.Kind = TEditorValue::Date;
                v.Num = FSpinEdit->DateValue();
            } else {
                text(FSpinEdit->Text());
            }
            return v;
        case edDateEdit:
        case edDateEditUpDown:
        case edTimeEdit:
            // Left as it opened, the picker keeps the cell's text, which may be no date at all.
            if (FDatePicker && !editorUntouched()) text(FDatePicker->Checked() ? FDatePicker->Text() : QString());
            return v;
        case edDateTimeEdit:
            if (FDateTimePicker && !editorUntouched())
                text(FDateTimePicker->Checked() ? FDateTimePicker->CellText() : QString());
            return v;
        case edEditBtn:
        case edNumericEditBtn:
        case edFloatEditBtn:
        case edMaskEditBtn:
            if (FEditBtn) text(FEditBtn->Text());
            return v;
        case edUnitEditBtn:
        case edNumericUnitEditBtn:
        case edFloatUnitEditBtn:
            if (FUnitEditBtn) text(FUnitEditBtn->TextAndUnit());
            return v;
        default: break;
    }
    if (k < edTrackbarDropDown || k > edExGridDropDown) return std::nullopt;
    dropdowns::TExCustomDropDown* dd = dropDownOf(k);
    // Left as it opened, the editor keeps the cell's text ("abc" is no position or time).
    if (!dd || editorUntouched()) return v;
    switch (k) {
        case edMemoDropDown: {
            // What was typed: the lines the edit's changes keep, not only the pop-up memo's. Lines
            // as the cell had them keep the cell's text as it is, and changed ones keep its form of
            // line break.
            const QStringList& lines = FMemoDropDown->MemoText();
            if (lines == dropdowns::SplitMemoLines(FOldCellText)) break;
            text(lines.join(FOldCellText.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n")));
            break;
        }
        case edColorPickerDropDown:
            v.Kind = TEditorValue::Colour;
            v.Int = int64_t(FColorPickerDropDown->SelectedColor());
            v.Str = FColorPickerDropDown->SelectedColorText();
            break;
        case edImagePickerDropDown:
            v.Kind = TEditorValue::Image;
            v.Int = FImagePickerDropDown->ImageIndex();
            break;
        case edCalculatorDropDown:
            // The calculator's error word is no value: an edit ended on it keeps the cell's.
            if (!FCalculatorDropDown->Engine().DisplayIsError()) text(dd->Text());
            break;
        default: text(dd->Text()); break;
    }
    return v;
}

TExStringGrid::TEditorValue TExStringGrid::endingValue() {
    // Only the edit the value was taken from: a handler of its end may open and end another.
    if (FTakenValue && FTakenValue->Serial == FEditSerial && FTakenValue->Value) return *FTakenValue->Value;
    return takeEditorValue().value_or(TEditorValue{});
}

std::optional<QString> TExStringGrid::editorShownValue() {
    switch (FEditControl) {
        case edSpinEdit:
        case edFloatSpinEdit:
        case edDateSpinEdit:
        case edTimeSpinEdit:
            if (FSpinEdit) return FSpinEdit->Text();
            break;
        case edDateEdit:
        case edDateEditUpDown:
        case edTimeEdit:
            if (FDatePicker) return QString(FDatePicker->Checked() ? u'1' : u'0') + FDatePicker->Text();
            break;
        case edDateTimeEdit:
            if (FDateTimePicker) return QString(FDateTimePicker->Checked() ? u'1' : u'0') + FDateTimePicker->CellText();
            break;
        case edTrackbarDropDown:
        case edTimePickerDropDown:
        case edCalculatorDropDown:
            if (dropdowns::TExCustomDropDown* dd = dropDownOf(FEditControl)) return dd->Text();
            break;
        case edColorPickerDropDown:
            // The colour, then the text the picker would write for it (a choice made ends the
            // untouched state of its own).
            if (FColorPickerDropDown)
                return QString::number(FColorPickerDropDown->SelectedColor()) + u':' +
                       FColorPickerDropDown->SelectedColorText();
            break;
        default: break;
    }
    return std::nullopt;
}

bool TExStringGrid::editorUntouched() {
    // Marked by SetCurrentCell (a noncharacter no editor shows): its own Enter or Tab found it
    // untouched and then put the cell's text into it.
    if (FEditorValueAtOpen && *FEditorValueAtOpen == QString(QChar(0xFFFF))) return true;
    const std::optional<QString> now = editorShownValue();
    return now && FEditorValueAtOpen && *now == *FEditorValueAtOpen;
}


bool TExStringGrid::endPickerEdit(int ARealCol, int ARow) {
    const TEditorType k = FEditControl;
    const bool date = k == edDateEdit || k == edDateEditUpDown;
    if (!date && k != edTimeEdit && k != edDateTimeEdit && !isEditBtnKind(k) && !isUnitKind(k)) return false;
    const int real = ARealCol;
    // The cell's change handlers and the editor's exit may free the grid: the caller's watch tells.
    const plat::TWatch alive(this);
    // The handlers below may also take the editor away while the grid stands (another editor
    // kind set): it is followed.
    QPointer<QWidget> ed;
    // What goes back into the cell, if anything.
    std::optional<QString> write;
    if (date || k == edTimeEdit) {
        if (!DatePickersAvailable() || !FDatePicker) {
            FEditMode = false;
            return true;
        }
        ed = FDatePicker;
    } else if (k == edDateTimeEdit) {
        if (!DatePickersAvailable() || !FDateTimePicker) {
            FEditMode = false;
            return true;
        }
        ed = FDateTimePicker;
    } else if (isEditBtnKind(k)) {
        ed = FEditBtn;
    } else {
        ed = FUnitEditBtn;
    }
    if (FEditMode) {
        if (const TEditorValue v = endingValue(); v.Kind == TEditorValue::Text) write = v.Str;
    }
    if (write) {
        SetEditTextReal(real, ARow, *write);
        if (!alive.alive()) return true;
    }
    FEditMode = false;
    if (!ed) return true;
    if (ed->hasFocus() &&
        !plat::runOut(alive, [&] { plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); }); }))
        return true;
    if (!ed) return true;
    // Hiding it tells its change handler again.
    ed->hide();
    if (ed) ed->setEnabled(false);
    return true;
}

QString TExStringGrid::EllipsClick(const QString& Text) {
    QString s = Text;
    if (!plat::callOut(this, OnEllipsClick, this, RealColIndex(Col()), Row(), s)) return {};
    return s;
}

// ---------------------------------------------------------------- sizing to the content

int TExStringGrid::MaxLinesInRow(int ARow) {
    if (!FMultilinecells) return 1;
    int lines = 1;
    QString text;
    for (int c = 0; c < ColCount(); ++c) {
        // A display handler that frees the grid ends the count: the caller's watch tells.
        if (!ReadCellEx(RealColIndex(c), ARow, text)) return lines;
        lines = std::max(lines, CountTextLines(text, true));
    }
    return lines;
}

void TExStringGrid::SetRowHeightForLines(int ARow, int Lines, int Extra) { (void)rowHeightForLines(ARow, Lines, Extra); }

bool TExStringGrid::rowHeightForLines(int ARow, int Lines, int Extra) {
    if (ARow < 0 || ARow >= RowCount()) return true;
    // The font of the row's first normal cell measures the lines.
    const int first = std::min(FixedCols(), ColCount() - 1);
    // The font's look-up may run a handler that frees the grid or takes the row away.
    const plat::TWatch alive(this);
    const plat::TFont font = GetCellFont(first >= 0 ? RealColIndex(first) : 0, ARow);
    if (!alive.alive()) return false;
    if (ARow >= RowCount()) return true;
    const int th = QFontMetrics(font.ToQFont()).height();
    int h = Extra + Lines * (th + th / 8);
    if (FMinRowHeight > 0) h = std::max(h, FMinRowHeight);
    if (FMaxRowHeight > 0) h = std::min(h, FMaxRowHeight);
    return setRowHeights(ARow, h);
}

void TExStringGrid::AutoSizeRow(int ARow, int Padding) { (void)autoSizeRow(ARow, Padding); }

bool TExStringGrid::autoSizeRow(int ARow, int Padding) {
    if (ARow < 0 || ARow >= RowCount()) return true;
    const auto allRowsShown = [this] { return TopRow() <= FixedRows() && FixedRows() + VisibleRowCount() >= RowCount(); };
    const bool allBefore = allRowsShown();
    const bool anyMerge = MergeCount() > 0;
    // The cells' text handlers may free the grid: the sizing then stops.
    const plat::TWatch alive(this);
    int h = 0;
    for (int c = 0; c < ColCount(); ++c) {
        const int rc = RealColIndex(c);
        // A block spanning rows is no measure of one row; a cell covered by a block counts 0.
        if (anyMerge && (IsYMergedCell(rc, ARow) || IsMergedNonBaseCell(rc, ARow))) continue;
        if (IsIgnoredColumn(rc)) continue;
        // The text's height with the cell's font, colours and the zoom, wrapped as the grid wraps.
        int t = GetCellTextSize(rc, ARow, FWordWrapEx, false).height();
        if (!alive.alive()) return false;
        int g = 0;
        int ch = 0;
        if (const TCellGraphic* gr = GetCellGraphic(rc, ARow)) {
            int gw = 0, gh = 0;
            TCellHAlign ha = haLeft;
            TCellVAlign va = vaTop;
            bool drawText = true;
            CellGraphicLayout(rc, ARow, gw, gh, ha, va, drawText);
            g = GetCellGraphicSize(rc, ARow).y();
            if (!alive.alive()) return false;
            if (va == vaFull) {
                QString text;
                if (!ReadCellEx(rc, ARow, text)) return false;
                g = text.isEmpty() ? DefaultRowHeight() : 0;
            }
            const TCellType kind = gr->CellType;
            if ((kind == ctDataCheckBox || kind == ctVirtCheckBox) && g > 0) t = 0;
            if (kind == ctCheckBox || kind == ctDataCheckBox || kind == ctVirtCheckBox || kind == ctRadio ||
                kind == ctRadioButton)
                ch = DefaultRowHeight();
        }
        h = std::max(h, ch > 0 ? ch : t + g);
    }
    int height = h + GetTotalYOffset() + 2 * BaseGridLineWidth() + (FXYOffsetTopLeftOnly ? 2 : 0);
    // Both heights go onto this row: the scroll notice of the first waits until the second is
    // written, so that a scroll handler that moves or takes rows away meets the row sized.
    // A handler reached (a scroll's, an editor's or a control's move) may free the grid.
    plat::TBracket held = holdScrollNotice();
    if ((!FSizeGrowOnly || RowHeights(ARow) < height) &&
        !setRowHeights(ARow, ClampToLimits(height, FMinRowHeight, FMaxRowHeight)))
        return false;
    if (Padding != 0 && !setRowHeights(ARow, ClampToLimits(RowHeights(ARow) + Padding, FMinRowHeight, FMaxRowHeight)))
        return false;
    if (!held.End()) return false;
    // The grown row made the rows overflow while typing: the editor is shown again, the caret at
    // the end of what was typed.
    if (EditorMode() && FSizeWhileTyping->Height() && allBefore && !allRowsShown() && FInplaceEdit) {
        if (!showEditor() || !FInplaceEdit) return false;
        const int n = int(FInplaceEdit->EditText().size());
        FInplaceEdit->Select(n, n);
    }
    return true;
}

void TExStringGrid::CalcColumnFitWidth(int ACol, bool GrowOnly) { (void)calcColumnFitWidth(ACol, GrowOnly, nullptr); }

bool TExStringGrid::calcColumnFitWidth(int ACol, bool GrowOnly, int* FittedAt) {
    if (FittedAt) *FittedAt = -1;
    if (ACol < 0 || ACol >= ColCount()) return true;
    // The cells' text, combo, colour and filter handlers may free the grid: the fitting then stops.
    // They may also move, hide or remove columns and rows: the column is followed by its real place
    // and read again after each, the rows are those the grid has then, and the width goes where the
    // column then stands, or nowhere once it went.
    const plat::TWatch alive(this);
    std::vector<int> followed{RealColIndex(ACol)};
    WatchCols(&followed);
    const auto unwatch = plat::onExitAlive(alive, [this, &followed] { UnwatchCols(&followed); });
    const auto shownAt = [&] {
        const int real = followed.front();
        return real < 0 || real >= AllColCount() || IsHiddenColumn(real) ? -1 : DisplColIndex(real);
    };
    const auto firstRow = [&] { return FColumnSize->Rows() == arNormal ? FixedRows() : 0; };
    const auto lastRow = [&] {
        if (FColumnSize->Rows() == arFixed) return FixedRows() - 1;
        return FColumnSize->Rows() == arNormal ? RowCount() - FixedFooters() - 1 : RowCount() - 1;
    };
    const bool combos = ControlLook().DropDownAlwaysVisible();
    // The room of the filter button and the sort glyph is asked only in their own rows.
    const int filterRow = FFilterDropDownAuto ? FFilterDropDownRow : -1;
    int w = 0;
    for (int r = firstRow(); r <= lastRow() && r < RowCount(); ++r) {
        if (shownAt() < 0) return true;
        const int rc = followed.front();
        if (MergeCount() > 0 && IsXMergedCell(rc, r)) continue;
        int gw = 0, gh = 0;
        TCellHAlign ha = haLeft;
        TCellVAlign va = vaTop;
        bool drawText = true;
        const TCellGraphic* g = GetCellGraphic(rc, r) ? CellGraphicLayout(rc, r, gw, gh, ha, va, drawText) : nullptr;
        int cw;
        if (g && ha == haFull) {
            cw = gw - 2 * BaseGridLineWidth() - 2 - FXYOffset.x();
        } else {
            cw = GetCellTextSize(rc, r, false, false).width();
            if (!alive.alive()) return false;
            if (g && followed.front() == rc) {
                cw += GetCellGraphicSize(rc, r).x();
                if (!alive.alive()) return false;
            }
            if (combos && followed.front() == rc) {
                const bool combo = HasComboBox(rc, r);
                if (!alive.alive()) return false;
                if (combo) cw += 16;
            }
            bool filtered = false;
            if (r == filterRow && followed.front() == rc && !GetColumnFilter(rc, filtered)) return false;
            if (filtered) cw += 12;
            if (followed.front() == rc && FSortSettings->Column() == rc && IsSortIndicatorRow(rc, r)) cw += 10;
            if (!alive.alive()) return false;
        }
        w = std::max(w, cw);
    }
    const int at = shownAt();
    if (at < 0) return true;
    // The text's offsets, the grid lines on both sides and a pixel of air each side.
    int width = w + GetTotalXOffset() + 2 * BaseGridLineWidth() + 2;
    if (GrowOnly && width <= ColWidths(at)) {
        if (FittedAt) *FittedAt = at;
        return true;
    }
    // The size handler may free the grid, and so may the scroll handler the new width reaches.
    if (!plat::runOut(this, [&] { UpdateColumnSize(at, width); })) return false;
    if (const int now = shownAt(); now >= 0 && !setColWidths(now, ClampToLimits(width, FMinColWidth, FMaxColWidth)))
        return false;
    if (FittedAt) *FittedAt = shownAt();
    return true;
}

// Beside the pickers and buttons: every editor kind it forgets is known here.
void TExStringGrid::editorGone(QObject* Editor) {
    std::erase(FAdoptedEditors, Editor);
    // The program freed the open editor: the edit has nothing left to end with.
    if (FEditCtrl && static_cast<QObject*>(FEditCtrl) == Editor) FEditCtrl = nullptr;
    const auto forget = [Editor](auto*& Field) {
        if (Field && static_cast<QObject*>(Field) == Editor) Field = nullptr;
    };
    forget(FDatePicker);
    forget(FDateTimePicker);
    forget(FEditBtn);
    forget(FUnitEditBtn);
    forget(FTrackbarDropDown);
    forget(FMemoDropDown);
    forget(FCalculatorDropDown);
    forget(FTimePickerDropDown);
    forget(FDetailPickerDropDown);
    forget(FGridDropDown);
    forget(FExGridDropDown);
    forget(FColorPickerDropDown);
    forget(FImagePickerDropDown);
}
