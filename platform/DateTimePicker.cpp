/*
 * Builds a date and time field on QDateTimeEdit, with a month calendar that pops up below it. Keys
 * pass through the KeyDown and KeyPress steps first; digits gather in pending_ until the field is
 * complete, and applyField then sets the new value. A changed value comes back through Qt's
 * dateTimeChanged signal and is reported to the program, unless byCode_ marks it as set by code.
 * The calendar hands a picked day and its closing back through two callbacks. Handlers of the
 * program may free the picker, so code that goes on after one checks a QPointer first.
 */
#include "platform/DateTimePicker.h"
#include "platform/CallOut.h"

#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"
#include "platform/Guard.h"
#include "platform/Themes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace plat {

namespace {

// Relabels the clock reading as UTC without converting it: 14:30 local stays 14:30. UTC has no
// daylight-saving gaps, so no clock time is missing from it.
QDateTime wallClockUtc(const QDateTime& v) { return QDateTime(v.date(), v.time(), Qt::UTC); }

}  // namespace

// ---- the month pop-up ----

TCalendarPopup::TCalendarPopup(QWidget* owner) : QWidget(owner, Qt::Popup) {
    // The picker keeps one calendar and shows it again on the next drop-down, so closing must not
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    const QFontMetrics fm(font());
    cellW_ = fm.horizontalAdvance(QStringLiteral("00")) + 14;
    cellH_ = fm.height() + 6;
    titleH_ = cellH_ + 4;
    fitSize();
    date_ = localNow().date();
}

// Seven day columns plus one for week numbers; seven rows (the day names and six weeks) plus one
// for the today line. With cells 30 by 22 and a title of 26, a calendar showing the today line and
// no week numbers is 7 * 30 + 2 = 212 wide and 26 + 8 * 22 + 4 = 206 high.
void TCalendarPopup::fitSize() {
    const int columns = 7 + (weekNumbers_ ? 1 : 0);
    const int rows = 7 + (showToday_ ? 1 : 0);
    resize(columns * cellW_ + 2, titleH_ + rows * cellH_ + 4);
}

void TCalendarPopup::SetLook(bool ShowToday, bool ShowTodayCircle, bool WeekNumbers) {
    showToday_ = ShowToday;
    showTodayCircle_ = ShowTodayCircle;
    weekNumbers_ = WeekNumbers;
    fitSize();
    update();
}

// The line starts below the title and the seven rows above it. When it is off the rectangle is
// empty and contains no point, so the mouse code needs no check of its own.
QRect TCalendarPopup::TodayRect() const {
    if (!showToday_) return {};
    return {1, 1 + titleH_ + 7 * cellH_, width() - 2, cellH_};
}

// An invalid date is ignored, which keeps date_ usable for the month arithmetic below.
void TCalendarPopup::SetDate(QDate date) {
    if (date.isValid()) date_ = date;
    update();
}

// The Monday on or before the 1st. When the 1st is a Wednesday (day 3) the grid starts two days
// earlier; when it is a Monday it starts on the 1st itself. Even a month of 31 days starting on a
// Sunday needs 6 + 31 = 37 cells, so the 42 always hold it.
QDate TCalendarPopup::FirstShownDay() const {
    const QDate first(date_.year(), date_.month(), 1);
    return first.addDays(-(first.dayOfWeek() - 1));
}

// Day 9 of the grid, counted from 0, lies in week row 1 (9 / 7) and column 2 (9 % 7). Days outside
// the 42 shown give an empty rectangle. Painting and mouse hits both use this, so they cannot
// drift apart.
QRect TCalendarPopup::DayRect(QDate day) const {
    const qint64 i = FirstShownDay().daysTo(day);
    if (i < 0 || i >= 42) return {};
    return {daysLeft() + int(i % 7) * cellW_, 1 + titleH_ + cellH_ + int(i / 7) * cellH_, cellW_, cellH_};
}

QRect TCalendarPopup::PrevMonthRect() const { return {1, 1, cellW_, titleH_}; }
QRect TCalendarPopup::NextMonthRect() const { return {width() - 1 - cellW_, 1, cellW_, titleH_}; }

void TCalendarPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), ToQColor(clWindow));
    p.setPen(ToQColor(clBlack));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // title: the month between its arrows
    p.fillRect(QRect(1, 1, width() - 2, titleH_), ToQColor(clBtnFace));
    const QLocale loc;
    p.drawText(QRect(1, 1, width() - 2, titleH_), Qt::AlignCenter,
               loc.standaloneMonthName(date_.month()) + u' ' + QString::number(date_.year()));
    p.setBrush(ToQColor(clBlack));
    const QRect l = PrevMonthRect(), r = NextMonthRect();
    const QPoint lc = l.center(), rc = r.center();
    p.drawPolygon(QPolygon({QPoint(lc.x() - 3, lc.y()), QPoint(lc.x() + 2, lc.y() - 5), QPoint(lc.x() + 2, lc.y() + 5)}));
    p.drawPolygon(QPolygon({QPoint(rc.x() + 3, rc.y()), QPoint(rc.x() - 2, rc.y() - 5), QPoint(rc.x() - 2, rc.y() + 5)}));
    // day names, Monday first
    for (int d = 0; d < 7; ++d)
        p.drawText(QRect(daysLeft() + d * cellW_, 1 + titleH_, cellW_, cellH_), Qt::AlignCenter,
                   loc.standaloneDayName(d + 1, QLocale::ShortFormat).left(2));
    p.drawLine(2, titleH_ + cellH_, width() - 3, titleH_ + cellH_);
    const QDate today = localNow().date();
    const QDate first = FirstShownDay();
    for (int i = 0; i < 42; ++i) {
        const QDate day = first.addDays(i);
        const QRect cell = DayRect(day);
        // Days of the neighbouring months that fill up the grid are greyed.
        QColor text = day.month() == date_.month() ? ToQColor(clBlack) : pal.color(QPalette::Disabled, QPalette::Text);
        if (day == date_) {
            p.fillRect(cell.adjusted(1, 1, -1, -1), ToQColor(clHighlight));
            text = ToQColor(clHighlightText);
        }
        if (day == today && showTodayCircle_) {
            p.setPen(ToQColor(RGB(192, 0, 0)));
            // The month arrows left a black brush behind, which would fill the whole cell and hide
            // the day.
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(1, 1, -2, -2));
        }
        p.setPen(text);
        p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
    }
    // The loop leaves the pen in the last day's colour, which is often the grey of the next month.
    p.setPen(ToQColor(clBlack));
    if (weekNumbers_)
        for (int w = 0; w < 6; ++w) {
            // Rows start on a Monday, as ISO weeks do, so the number of a row's first day holds
            // for the whole row.
            const QRect week = DayRect(first.addDays(7 * w));
            p.drawText(QRect(1, week.top(), cellW_, cellH_), Qt::AlignCenter, QString::number(first.addDays(7 * w).weekNumber()));
        }
    if (showToday_) p.drawText(TodayRect(), Qt::AlignCenter, QStringLiteral("Today: ") + loc.toString(today, QLocale::ShortFormat));
}

void TCalendarPopup::mousePressEvent(QMouseEvent* event) {
    guarded([&] {
        const QPoint pos = event->position().toPoint();
        // An open pop-up also receives presses made outside it; such a press closes it without a
        // pick.
        if (!rect().contains(pos)) {
            close();
            return;
        }
        if (PrevMonthRect().contains(pos)) {
            // addMonths pulls the day back where the new month is shorter: from the 31st of a
            // month to one of 30 days it lands on the 30th.
            SetDate(date_.addMonths(-1));
            return;
        }
        if (NextMonthRect().contains(pos)) {
            SetDate(date_.addMonths(1));
            return;
        }
        if (TodayRect().contains(pos)) {
            pick(localNow().date());
            return;
        }
        const QDate first = FirstShownDay();
        for (int i = 0; i < 42; ++i)
            if (DayRect(first.addDays(i)).contains(pos)) {
                pick(first.addDays(i));
                return;
            }
    });
}

// Arrow and page keys only move the marked day inside the calendar. The picker hears of a day when
// Enter or Space picks it; Esc and F4 close without a pick.
void TCalendarPopup::keyPressEvent(QKeyEvent* event) {
    guarded([&] {
        switch (event->key()) {
        case Qt::Key_Left: SetDate(date_.addDays(-1)); break;
        case Qt::Key_Right: SetDate(date_.addDays(1)); break;
        case Qt::Key_Up: SetDate(date_.addDays(-7)); break;
        case Qt::Key_Down: SetDate(date_.addDays(7)); break;
        case Qt::Key_PageUp: SetDate(date_.addMonths(-1)); break;
        case Qt::Key_PageDown: SetDate(date_.addMonths(1)); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: pick(date_); break;
        case Qt::Key_Escape:
        case Qt::Key_F4: close(); break;
        default: break;
        }
    });
    // Just the event is touched here, since a pick's handler may have freed the calendar.
    event->accept();
}

// Closing by a pick, a key, an outside press or the picker's CloseUp ends in a hide, so this one
// place reports it. The report goes through reports_ instead of being called straight from Qt's
// hide event.
void TCalendarPopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    reports_.Tell([this] { (void)callOutGuarded(this, OnClose); });
}

// The day is handed over before the calendar closes, so the picker already has its new date when
// the close-up is reported. The handler may free the calendar, hence the check before close.
void TCalendarPopup::pick(QDate day) {
    date_ = day;
    const QPointer<TCalendarPopup> self(this);
    if (!plat::callOut(this, OnPick, day)) return;
    if (self) close();
}

// ---- the picker ----

TDateTimePicker::TDateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
    setTimeSpec(Qt::UTC);
    // typeDigit uses the same limits, 1601 and 9999, for a four-digit year.
    setMinimumDateTime(QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));
    setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    setCalendarPopup(false);
    setByCode(wallClockUtc(localNow()));
    // Clicks into the text go to the line edit and not to the picker; the filter lets
    // commitPending run before them.
    lineEdit()->installEventFilter(this);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) {
        // The flag is read while the signal is being sent, not when the report is told, because
        // byCode_ is cleared again right after the value is set.
        if (!byCode_) reports_.Tell([this] { DateTimeChange(false); });
    });
    applyFormat();
}

// The calendar is a child widget and is destroyed by the base class, after this destructor has
// run. Its callbacks hold this picker's pointer, so they are cut here before that destruction can
// set them off.
TDateTimePicker::~TDateTimePicker() {
    if (calendar_) {
        calendar_->OnClose = nullptr;
        calendar_->OnPick = nullptr;
    }
}

int TDateTimePicker::ButtonWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void TDateTimePicker::SetKind(TDateTimeKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    CloseUp();
    applyFormat();
}

void TDateTimePicker::SetDateMode(TDTDateMode mode) {
    if (mode == dateMode_) return;
    dateMode_ = mode;
    applyFormat();
}

void TDateTimePicker::SetFormat(const QString& format) {
    format_ = format;
    applyFormat();
}

// Rebuilds the display format after a change of kind, date mode or format text. With no format
// given, a date picker takes the regional short date and any other kind the regional long time.
// The value is set again under byCode_, so a new format reports no change.
void TDateTimePicker::applyFormat() {
    const QDateTime keep = dateTime();
    const FormatSettings fs = formatSettings();
    const QString qt = format_.isEmpty()
                           ? RegionalFormatToQt(kind_ == dtkDate ? fs.shortDateFormat : fs.longTimeFormat, fs)
                           : PickerFormatToQt(format_);
    byCode_ = true;
    setDisplayFormat(qt);
    setDateTime(keep);  // a format without the time fields must not lose the time
    byCode_ = false;
    // The combo-box look draws its own drop-down button, so Qt's arrows go away there; other looks
    // keep the up and down arrows.
    setButtonSymbols(kind_ == dtkDate && dateMode_ == dmComboBox ? NoButtons : UpDownArrows);
    // Half-typed digits belonged to a field of the old format.
    pending_.clear();
    layoutEdit();
    update();
}

// Sets a value without reporting it: byCode_ is up while dateTimeChanged is sent. Half-typed
// digits are dropped first, and the text is brought back in line with the value at the end.
void TDateTimePicker::setByCode(const QDateTime& value) {
    pending_.clear();
    byCode_ = true;
    setDateTime(wallClockUtc(value));
    byCode_ = false;
    restoreText();
}

void TDateTimePicker::SetDateTime(const QDateTime& value) { SetSystemTime(value, false); }
void TDateTimePicker::SetDate(QDate value) { SetDateTime(QDateTime(value, time())); }
void TDateTimePicker::SetTime(QTime value) { SetDateTime(QDateTime(date(), value)); }

// With noDate the value passed in is ignored and the old one stays stored; only the tick goes.
// That is why SetChecked(true) can bring the last date back by passing dateTime() in again.
void TDateTimePicker::SetSystemTime(const QDateTime& value, bool noDate) {
    if (noDate) {
        checked_ = false;
    } else {
        setByCode(value);
        checked_ = true;
    }
    updateNoDateLook();
}

void TDateTimePicker::SetShowCheckbox(bool on) {
    if (on == showCheckbox_) return;
    showCheckbox_ = on;
    updateNoDateLook();
    layoutEdit();
}

void TDateTimePicker::SetChecked(bool on) {
    if (on == checked_) return;
    if (on) SetSystemTime(dateTime(), false);
    else SetSystemTime({}, true);
}

void TDateTimePicker::SetColor(TColor color) {
    color_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(color));
    setPalette(p);
    // The line edit carries a palette of its own, so the base colour is set on it as well as on
    // the picker.
    QPalette e = lineEdit()->palette();
    e.setColor(QPalette::Base, ToQColor(color));
    lineEdit()->setPalette(e);
    update();
}

// Greys the text while the box is shown unticked, though the control stays enabled. The colours
// are read from the picker's palette and not the line edit's, which may still hold the grey of an
// earlier call.
void TDateTimePicker::updateNoDateLook() {
    QPalette p = lineEdit()->palette();
    const bool grey = showCheckbox_ && !checked_;
    p.setColor(QPalette::Active, QPalette::Text, palette().color(grey ? QPalette::Disabled : QPalette::Active, QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Text,
               palette().color(grey ? QPalette::Disabled : QPalette::Inactive, QPalette::Text));
    lineEdit()->setPalette(p);
    update();
}

// Empty unless this is a date picker in combo-box mode; callers take an empty rectangle as no
// button. The button keeps two pixels free for the border: at width 100 with a 17 pixel button it
// covers x 81 to 97.
QRect TDateTimePicker::ButtonRect() const {
    if (kind_ != dtkDate || dateMode_ != dmComboBox) return {};
    const int bw = ButtonWidth();
    return {width() - 2 - bw, 2, bw, std::max(0, height() - 4)};
}

QRect TDateTimePicker::CheckboxRect() const {
    if (!showCheckbox_) return {};
    return {5, (height() - 13) / 2, 13, 13};
}

// Starts from the field the style gives and trims it for the button and the check box. The box
// covers x 5 to 17, so with it the text starts at 21 or later. Qt places the line edit itself on a
// resize, so this must run after the base class there.
void TDateTimePicker::layoutEdit() {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    QRect r = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this);
    if (const QRect b = ButtonRect(); !b.isEmpty()) r.setRight(std::min(r.right(), b.left() - 1));
    if (const QRect c = CheckboxRect(); !c.isEmpty()) r.setLeft(std::max(r.left(), c.right() + 4));
    // the two outer pixels are the border's, drawn or not
    r = r.intersected(rect().adjusted(2, 2, -2, -2));
    lineEdit()->setGeometry(r);
}

void TDateTimePicker::resizeEvent(QResizeEvent* event) {
    QDateTimeEdit::resizeEvent(event);
    layoutEdit();
}

void TDateTimePicker::showEvent(QShowEvent* event) {
    QDateTimeEdit::showEvent(event);
    layoutEdit();
}

void TDateTimePicker::paintEvent(QPaintEvent* event) {
    QDateTimeEdit::paintEvent(event);
    // Drawn after the base class, so the button and the check box lie on top of Qt's frame.
    guarded([&] { paintOwnParts(); });
}

void TDateTimePicker::paintOwnParts() {
    TCanvas c(this);
    if (TRect b = TRect::fromQRect(ButtonRect()); !b.IsEmpty()) {
        if (const TThemeData theme = OpenThemeData(this, u"combobox")) {
            // Disabled wins over pressed, and pressed over hot.
            const int state = !isEnabled() ? CBXS_DISABLED : DroppedDown() ? CBXS_PRESSED
                              : underMouse()                ? CBXS_HOT
                                                            : CBXS_NORMAL;
            DrawThemeBackground(theme, c, CP_DROPDOWNBUTTON, state, b);
        } else {
            DrawFrameControl(c, b, DFC_SCROLL,
                             DFCS_SCROLLCOMBOBOX | (DroppedDown() ? DFCS_PUSHED : 0) | (isEnabled() ? 0 : DFCS_INACTIVE));
        }
    }
    if (TRect box = TRect::fromQRect(CheckboxRect()); !box.IsEmpty()) {
        c.Brush().SetColor(color_);
        // One pixel around the box is filled too, so the frame stands on the control's own colour.
        c.FillRect({box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1});
        DrawFrameControl(c, box, DFC_BUTTON,
                         DFCS_BUTTONCHECK | (checked_ ? DFCS_CHECKED : 0) | (isEnabled() ? 0 : DFCS_INACTIVE));
    }
}

void TDateTimePicker::DropDown() {
    if (kind_ != dtkDate || DroppedDown()) return;
    if (!calendar_) {
        calendar_ = new TCalendarPopup(this);
        // A pick ticks the box first, then changes the date and keeps the time of day. byCode_ is
        // not set, so a changed value is reported like a typed one.
        calendar_->OnPick = [this](QDate day) {
            if (!checked_) {
                checked_ = true;
                updateNoDateLook();
            }
            setDateTime(QDateTime(day, time(), Qt::UTC));
        };
        calendar_->OnClose = [this] {
            update();
            reports_.Tell([this] { DoCloseUp(); });
        };
    }
    calendar_->SetDate(date());
    // The drop-down handler runs before the calendar appears and may free the picker along with
    // it.
    const QPointer<TDateTimePicker> self(this);
    DoDropDown();
    if (!self) return;  // its drop-down handler freed it
    const QPoint below = mapToGlobal(QPoint(0, height()));
    calendar_->move(below);
    calendar_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
    update();
}

void TDateTimePicker::CloseUp() {
    if (!DroppedDown()) return;
    const QPointer<TDateTimePicker> self(this);
    {
        // The inner block ends the QtCall before the waiting reports are told. Closing hides the
        // calendar, whose hide event leads through OnClose to DoCloseUp.
        const TDeferredReports::QtCall call(reports_);
        calendar_->close();
    }
    // the program's own call: the close-up is told before it returns
    if (self) reports_.TellWaiting();
}

void TDateTimePicker::DoDropDown() {
    if (!plat::callOut(this, OnDropDown, this)) return;
}

void TDateTimePicker::DoCloseUp() {
    if (!plat::callOut(this, OnCloseUp, this)) return;
}

// Callers pass true when the box has just been unticked; this step makes no use of it and fires
// the plain change.
void TDateTimePicker::DateTimeChange(bool) { Change(); }

void TDateTimePicker::Change() {
    if (!plat::callOut(this, OnChange, this)) return;
}

void TDateTimePicker::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (!plat::callOut(this, OnKeyDown, this, Key, Shift)) return;
}

// The program's handler sees the character first and may replace it. A digit is then taken here
// and set to 0, which tells keyPressEvent to keep it from Qt. While the box is unticked digits are
// swallowed the same way, without effect.
void TDateTimePicker::KeyPress(QChar& Key) {
    if (OnKeyPress) {
        const QPointer<TDateTimePicker> self(this);
        if (!plat::callOut(this, OnKeyPress, this, Key)) return;
        if (!self) {
            Key = QChar(0);  // typed into a picker that is gone
            return;
        }
    }
    if (Key.unicode() >= u'0' && Key.unicode() <= u'9') {
        if (!showCheckbox_ || checked_) typeDigit(Key.unicode() - u'0');
        Key = QChar(0);
    }
}

void TDateTimePicker::SelectField(int index) {
    // An index past either end is ignored, so moving left from the first field or right from the
    // last stays put.
    if (index < 0 || index >= sectionCount()) return;
    setSelectedSection(sectionAt(index));
}

void TDateTimePicker::moveField(int by) {
    // The number typed so far belongs to the field being left, so it is settled before the
    // selection moves.
    commitPending();
    SelectField(currentSectionIndex() + by);
}

// Adds a digit to the current field and returns whether the field takes digits. The number is
// stored once complete; one outside lo to hi is dropped and the old value shown again, as with 0
// and 0 typed for a day.
bool TDateTimePicker::typeDigit(int digit) {
    const Section section = currentSection();
    const QString f = displayFormat();
    int lo = 0, hi = 59, width = 2;
    switch (section) {
    case DaySection: lo = 1, hi = date().daysInMonth(); break;
    case MonthSection:
        if (f.contains(QStringLiteral("MMM"))) return false;  // a month name takes no digits
        lo = 1, hi = 12;
        break;
    case YearSection:
        width = f.contains(QStringLiteral("yyyy")) ? 4 : 2;
        lo = width == 4 ? 1601 : 0, hi = width == 4 ? 9999 : 99;
        break;
    case HourSection:
        if (f.contains(QStringLiteral("AP"), Qt::CaseInsensitive)) lo = 1, hi = 12;
        else hi = 23;
        break;
    case MinuteSection:
    case SecondSection: break;
    default: return false;
    }
    // Digits waiting in another field are settled first, or they would run together with this one.
    if (pendingSection_ != section) commitPending();
    pendingSection_ = section;
    pending_ += QChar(u'0' + digit);
    const int v = pending_.toInt();
    // complete once no further digit could make a value of the field
    if (pending_.size() < width && v * 10 <= hi) {
        showPending();
        return true;
    }
    pending_.clear();
    if (v >= lo && v <= hi) applyField(section, v);
    restoreText();
    setSelectedSection(section);
    return true;
}

// Starts from the full text so that the selection gives the field's exact place. Typing 2 over the
// year 2024 shows 2 and three blanks, leaving the fields around it where they were.
void TDateTimePicker::showPending() {
    QLineEdit* e = lineEdit();
    restoreText();
    setSelectedSection(pendingSection_);
    const int start = e->selectionStart();
    const int length = int(e->selectedText().size());
    if (start < 0 || length == 0) return;
    // the digits typed so far in place of the field, padded so that the other fields stay put
    QString t = e->text();
    t.replace(start, length, pending_.leftJustified(length, u' '));
    // With its signals blocked the line edit does not pass the partial text on to QDateTimeEdit as
    // an edit.
    const QSignalBlocker quiet(e);
    e->setText(t);
    e->setSelection(start, int(pending_.size()));
}

void TDateTimePicker::restoreText() {
    QLineEdit* e = lineEdit();
    const QString full = textFromDateTime(dateTime());
    // Text that is already right is left alone, which also keeps its selection.
    if (e->text() == full) return;
    const int caret = e->cursorPosition();
    const QSignalBlocker quiet(e);
    e->setText(full);
    e->setCursorPosition(std::min(caret, int(full.size())));
}

// Settles a number cut short by a move, another key, a click or the loss of focus. Returns true
// when it was valid and handed on; otherwise the old value is shown again.
bool TDateTimePicker::commitPending() {
    if (pending_.isEmpty()) return false;
    const QString typed = pending_;
    // Emptied before the value is applied, so code reached through that change finds no number
    // still waiting.
    pending_.clear();
    const int v = typed.toInt();
    const QString f = displayFormat();
    bool valid = true;
    switch (pendingSection_) {
    case DaySection: valid = v >= 1 && v <= date().daysInMonth(); break;
    case MonthSection: valid = v >= 1 && v <= 12; break;
    case YearSection: valid = !f.contains(QStringLiteral("yyyy")); break;  // a full year needs all digits
    // A lone 0 is midnight on a 24-hour clock but no hour on a 12-hour one.
    case HourSection: valid = v <= 23 && !(v == 0 && f.contains(QStringLiteral("AP"), Qt::CaseInsensitive)); break;
    default: valid = v <= 59; break;
    }
    if (valid) applyField(pendingSection_, v);
    restoreText();
    return valid;
}

void TDateTimePicker::applyField(Section section, int v) {
    QDate d = date();
    QTime t = time();
    // Moves the day back to the month's last when needed: the 31st with month 4 typed becomes the
    // 30th, where QDate would otherwise be invalid.
    auto withDay = [](int y, int m, int day) { return QDate(y, m, std::min(day, QDate(y, m, 1).daysInMonth())); };
    switch (section) {
    case DaySection: d = QDate(d.year(), d.month(), v); break;
    case MonthSection: d = withDay(d.year(), v, d.day()); break;
    case YearSection: {
        // A two-digit year stays in the current century: with 2024 stored, 31 gives 2000 + 31 =
        // 2031.
        const int y = displayFormat().contains(QStringLiteral("yyyy")) ? v : d.year() / 100 * 100 + v;
        d = withDay(y, d.month(), d.day());
        break;
    }
    case HourSection: {
        int h = v;
        // The half of the day is kept. In the afternoon 3 gives 15 and 12 gives 12; in the morning
        // 12 gives 0.
        if (displayFormat().contains(QStringLiteral("AP"), Qt::CaseInsensitive)) h = v % 12 + (t.hour() >= 12 ? 12 : 0);
        t = QTime(h, t.minute(), t.second(), t.msec());
        break;
    }
    case MinuteSection: t = QTime(t.hour(), v, t.second(), t.msec()); break;
    case SecondSection: t = QTime(t.hour(), t.minute(), v, t.msec()); break;
    default: return;
    }
    if (!d.isValid() || !t.isValid()) return;
    // The line may still show padded digits from showPending; it goes back to the stored value
    // before the new one is set.
    restoreText();
    setDateTime(QDateTime(d, t, Qt::UTC));  // a user's change: reported
    // The field stays selected, so the next digit goes to it again.
    setSelectedSection(section);
}

// The order matters: the program's KeyDown first, then the picker's own keys, then KeyPress for
// the characters, and last Qt. handled is also set when a handler freed the picker, because the
// base class must not be called on it then.
void TDateTimePicker::keyPressEvent(QKeyEvent* event) {
    const TKeyInfo info = KeyFromEvent(*event);
    uint16_t key = info.Key;
    bool handled = false;
    // Every handler is the program's code and may free this picker: nothing of it is touched after.
    const QPointer<TDateTimePicker> self(this);
    guarded([&] {
        if (key != 0) {
            KeyDown(key, info.Shift);
            if (!self) {
                handled = true;
                return;
            }
        }
        // A handler that set the key to 0 has used it up, so no character follows.
        if (info.Key != 0 && key == 0) {
            handled = true;
            return;
        }
        const bool plain = !info.Shift.contains(ssAlt) && !info.Shift.contains(ssCtrl) && !info.Shift.contains(ssShift);
        if (kind_ == dtkDate && dateMode_ == dmComboBox &&
            ((key == VK_F4 && plain) || (key == VK_DOWN && info.Shift.contains(ssAlt)))) {
            handled = true;
            DropDown();
            return;
        }
        if (showCheckbox_ && key == VK_SPACE) {
            checked_ = !checked_;
            updateNoDateLook();
            handled = true;
            DateTimeChange(!checked_);
            return;
        }
        // Plain arrows go from field to field, not from character to character.
        if ((key == VK_RIGHT || key == VK_LEFT) && plain) {
            moveField(key == VK_RIGHT ? 1 : -1);
            handled = true;
            return;
        }
        const QString typed = KeyPressText(*event);
        bool rest = false;
        for (QChar ch : typed) {
            QChar c = ch;
            KeyPress(c);
            if (!self) {
                handled = true;
                return;
            }
            if (c.unicode() >= 32) rest = true;
        }
        // The key ends here when its printable characters were all set to 0, as digits are.
        // Control characters, below 32, do not count and still reach Qt.
        if (!typed.isEmpty() && typed[0].unicode() >= 32 && !rest) {
            handled = true;
            return;
        }
        if (showCheckbox_ && !checked_ && key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) {
            handled = true;  // "no date": the fields take nothing
            return;
        }
        // Keys that go on to Qt, such as Up and Down, then work on the finished number. Digits
        // have returned above, so typing one does not cut its own number short.
        commitPending();
    });
    if (!handled) QDateTimeEdit::keyPressEvent(event);
    else event->accept();
}

void TDateTimePicker::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The button toggles the calendar. Without a button its rectangle is empty and the press goes
    // on.
    if (event->button() == Qt::LeftButton && ButtonRect().contains(p)) {
        // The opening's handlers may free the picker; only Qt's event is marked taken after them.
        guarded([&] {
            if (DroppedDown())
                CloseUp();
            else
                DropDown();
        });
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && CheckboxRect().adjusted(-2, -2, 2, 2).contains(p)) {
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        guarded([&] {
            checked_ = !checked_;
            updateNoDateLook();
            DateTimeChange(!checked_);
        });
        event->accept();
        return;
    }
    QDateTimeEdit::mousePressEvent(event);
}

void TDateTimePicker::mouseReleaseEvent(QMouseEvent* event) {
    QDateTimeEdit::mouseReleaseEvent(event);
    // Qt finishes with the release first, since the click handler may free the picker; nothing of
    // it is touched afterwards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        (void)plat::callOutGuarded(this, OnClick, this);
}

bool TDateTimePicker::eventFilter(QObject* watched, QEvent* event) {
    // a click elsewhere in the fields ends a half-typed number first
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) guarded([&] { commitPending(); });
    return QDateTimeEdit::eventFilter(watched, event);
}

void TDateTimePicker::focusOutEvent(QFocusEvent* event) {
    // A month left at 1 becomes January, while an unfinished four-digit year is dropped.
    guarded([&] { commitPending(); });
    QDateTimeEdit::focusOutEvent(event);
}

void TDateTimePicker::wheelEvent(QWheelEvent* event) {
    // While there is no date the wheel is swallowed, so it cannot change the hidden value.
    if (showCheckbox_ && !checked_) {
        event->accept();
        return;
    }
    // Unlike a loss of focus, the wheel drops a half-typed number, and Qt steps on from the stored
    // value.
    pending_.clear();
    restoreText();
    QDateTimeEdit::wheelEvent(event);
}

}  // namespace plat
