// The date picker and the date-and-time picker the grid edits a cell with: the keys each keeps, the
// commit of its value through the grid's validation, and the move to the next field after a digit.
#include "platform/InputOrder.h"
#include "platform/FocusNotices.h"
#include "grid/ExGridPickers.h"
#include "platform/CallOut.h"

#include "controls/DateTimeUtil.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditedRow.h"
#include "grid/ExGridEditors.h"
#include "grid/GridDateRoads.h"
#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <utility>

using namespace plat;

namespace {

bool keptByDatePicker(uint16_t k) {
    return k == VK_TAB || k == VK_RETURN || k == VK_ESCAPE || k == VK_PRIOR || k == VK_NEXT || k == VK_END;
}

// Shift+Tab goes on as Shift+Tab: to the previous control.
void postTab(TExStringGrid* g, bool Backward) {
    plat::postAheadOfInput(g, Backward ? new QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)
                                       : new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

}  // namespace

// ---------------------------------------------------------------- date picker

TGridDatePicker::TGridDatePicker(QWidget* AOwner)
    : ctl::TSgDateTimePicker(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {
    hide();
    setEnabled(false);
}

void TGridDatePicker::SetMinDate(TDateTime Value) {
    FMinDate = Value;
    setMinimumDateTime(Value != 0 ? ToQDateTime(Value) : QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
}

void TGridDatePicker::SetMaxDate(TDateTime Value) {
    FMaxDate = Value;
    setMaximumDateTime(Value != 0 ? ToQDateTime(Value) : QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
}

QString TGridDatePicker::Text() const { return textFromDateTime(DateTime()); }

void TGridDatePicker::SetText(const QString& Value) {
    if (Kind() == dtkTime) {
        TDateTime t = 0;
        if (TextToTime(Value, t)) SetTime(ToQDateTime(t).time());
        return;
    }
    const TDateTime d = gridroads::DateRoadValue(Value, 0, 0, FromQDateTime(DateTime()));
    SetDate(ToQDateTime(d).date());
}

void TGridDatePicker::recordParts() {
    const QDate d = Date();
    const QTime t = Time();
    Fy = uint16_t(d.year()), Fm = uint16_t(d.month()), Fd = uint16_t(d.day());
    Fth = uint16_t(t.hour()), Ftm = uint16_t(t.minute()), Fts = uint16_t(t.second()), Ftms = uint16_t(t.msec());
}

void TGridDatePicker::postRight() {
    // At once, not queued: a key the user typed already waits in the queue and belongs to the
    // next field.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &right);
}

void TGridDatePicker::ShiftFocus() {
    if (Kind() == dtkTime) {
        const QTime t = Time();
        if (t.hour() != Fth || t.minute() != Ftm || t.second() != Fts) postRight();
        return;
    }
    const QDate d = Date();
    const bool day = d.day() != Fd, month = d.month() != Fm, year = d.year() != Fy;
    if (!Format().isEmpty()) {
        const QChar L = Format().back();
        // The format's last field was typed: there is no next one.
        if ((day && (L == u'D' || L == u'd')) || (month && (L == u'M' || L == u'm')) ||
            (year && (L == u'Y' || L == u'y')))
            return;
        if (day || month || year) postRight();
        return;
    }
    if (day || month) postRight();
}

bool TGridDatePicker::event(QEvent* event) {
    if (event->type() == ctl::DTPShiftFocusMessage()) {
        guarded([this] { ShiftFocus(); });
        return true;
    }
    return ctl::TSgDateTimePicker::event(event);
}

bool TGridDatePicker::focusNextPrevChild(bool next) {
    // Tab stays with the editor while the grid validates or moves with it.
    if (FGrid->WantsTabInEditor()) return false;
    return ctl::TSgDateTimePicker::focusNextPrevChild(next);
}

void TGridDatePicker::DoDropDown() {
    FOldDropped = true;
    if (plat::TCalendarPopup* c = Calendar()) c->SetLook(FShowToday, FShowTodayCircle, FWeekNumbers);
    ctl::TSgDateTimePicker::DoDropDown();
}

void TGridDatePicker::DoCloseUp() {
    FOldDropped = false;
    ctl::TSgDateTimePicker::DoCloseUp();
}

bool TGridDatePicker::commit(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    const plat::TWatch alive{this, &g};
    const QString v = Text();
    if (!plat::runOut(alive, [&] { g.SetCurrentCell(v); })) return false;
    const bool valid = g.ValidateCell(v);
    if (!alive.alive()) return false;
    if (!valid) {
        const uint16_t key = Key;
        Key = 0;
        if (!plat::runOut(alive, [&] { SetText(g.NewCellText()); })) return false;
        update();
        if (key == VK_RETURN) g.SetNoAutoAdvance(true);
        return false;
    }
    if (!plat::runOut(alive, [&] { SetText(g.CurrentCell()); })) return false;
    if (Key == VK_TAB) {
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

void TGridDatePicker::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (!keptByDatePicker(Key)) {
        ctl::TSgDateTimePicker::KeyDown(Key, Shift);
        return;
    }
    TExStringGrid& g = *FGrid;
    // The handlers reached from here may free the grid, this editor with it.
    const plat::TWatch alive{this, &g};
    // Esc leaves the cell's text untouched, as every editor does: the picker's value, which may be
    // a reading of a text the picker cannot hold, is not written.
    if (Key == VK_ESCAPE && !FOldDropped) {
        g.SetEditMode(false);
        g.SetEditing(false);
    }
    if (Key == VK_RETURN) {
        // The field being typed is complete before the value is read.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        if (!plat::runOut(alive, [&] { QCoreApplication::sendEvent(this, &down); })) return;
        if (!plat::runOut(alive, [&] { QCoreApplication::sendEvent(this, &up); })) return;
        if (!commit(Key, Shift)) return;
    }
    if (Key == VK_TAB && g.WantsTabInEditor() && !commit(Key, Shift)) return;
    const uint16_t key = Key;
    Key = 0;
    // With the calendar open the edit goes on: its Enter picks the day, not the cell.
    if (!FOldDropped) (void)g.DoneInplaceEdit(key, Shift);  // the last step
}

void TGridDatePicker::KeyPress(QChar& Key) {
    const QChar typed = Key;
    TExStringGrid* g = FGrid;
    // The picker's own key-press handler runs first and may free the grid, this editor with it.
    const plat::TWatch alive{this, g};
    if (typed.unicode() >= u'0' && typed.unicode() <= u'9') {
        recordParts();
        if (!plat::runOut(alive, [&] { ctl::TSgDateTimePicker::KeyPress(Key); })) return;
        FShiftAfterKey = true;
    } else if (!plat::runOut(alive, [&] { ctl::TSgDateTimePicker::KeyPress(Key); })) {
        return;
    }
    QChar seen = typed;
    if (!plat::callOut(alive, g->OnKeyPress, g, seen)) return;
}

void TGridDatePicker::keyPressEvent(QKeyEvent* event) {
    FShiftAfterKey = false;
    // The key's handlers (the grid's key press, the calendar's opening) may free the grid and this
    // editor with it.
    if (!plat::runOut(this, [&] { ctl::TSgDateTimePicker::keyPressEvent(event); })) return;
    // The digit is in its field now. The field move comes before the next key is read: a posted
    // move would wait behind keys typed quickly, which then went into the field just completed.
    if (std::exchange(FShiftAfterKey, false) && isVisible()) {
        QEvent shift(ctl::DTPShiftFocusMessage());
        QCoreApplication::sendEvent(this, &shift);
    }
}

void TGridDatePicker::paintEvent(QPaintEvent* event) {
    ctl::TSgDateTimePicker::paintEvent(event);
    // Two one-pixel rectangles in the window colour along the edge: the cell's own lines stay clean.
    QPainter p(this);
    p.setPen(ToQColor(ColorToRGB(clWindow)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

// ---------------------------------------------------------------- date-and-time picker

// The owner is tested as for every other editor: a wrong one fails here, not at the first key.
TGridDateTimePicker::TGridDateTimePicker(QWidget* AOwner)
    : ctl::TExDateTimePicker(GridOwnerOf(AOwner)), FGrid(GridOwnerOf(AOwner)) {
    hide();
    setEnabled(false);
}

QString TGridDateTimePicker::CellText() const {
    const FormatSettings fs = formatSettings();
    const QDateTime dt = ToQDateTime(DateTime());
    return dt.date().toString(RegionalFormatToQt(fs.shortDateFormat, fs)) + u' ' +
           dt.time().toString(RegionalFormatToQt(fs.shortTimeFormat, fs));
}

bool TGridDateTimePicker::focusNextPrevChild(bool next) {
    if (FGrid->WantsTabInEditor()) return false;
    return ctl::TExDateTimePicker::focusNextPrevChild(next);
}

void TGridDateTimePicker::KeyDown(uint16_t& Key, TShiftState Shift) {
    TExStringGrid& g = *FGrid;
    const plat::TWatch alive{this, &g};
    if (Key == VK_ESCAPE) {
        Key = 0;
        // Esc takes back every change: the editor closes without writing, and the cell keeps its
        // text as it was.
        g.SetEditMode(false);
        g.SetEditing(false);
        if (!g.HideInplaceEdit()) return;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        return;
    }
    if (Key == VK_RETURN) {
        Key = 0;
        if (!g.HideInplaceEdit()) return;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        // The last step: the grid's own advance.
        if (g.Navigation().AdvanceOnEnter()) (void)g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, true, false, false);
        return;
    }
    if (Key == VK_TAB && g.WantsTabInEditor()) {
        Key = 0;
        const QString text = CellText();
        // The edit's end reaches the program's handlers, which may move or remove the edited
        // record: the text goes into that record where it stands now, or nowhere.
        const int real = g.RealCol();
        const TEditedRow edited(g, g.Row());
        if (!g.HideInplaceEdit()) return;
        plat::focusNotices::OwnCall([&] { g.setFocus(Qt::OtherFocusReason); });
        if (!plat::runOut(alive, [&] { (void)edited.Write(real, text); })) return;
        (void)plat::runOut(alive, [&] { g.AdvanceOnTab(Shift.contains(ssShift)); });  // the last step
        return;
    }
    ctl::TExDateTimePicker::KeyDown(Key, Shift);
}
