/*
 * Joins a date picker with an embedded second picker for the time of day and a caption label that
 * is a sibling of the picker, not its child. A change in the time part is copied into the outer
 * picker's own time, and UpdateTimePicker carries value, format, font, colour and place the other
 * way. For AutoTab, KeyPress stores the fields, lets the base class take the digit and posts an
 * event; ShiftFocus then compares the stored fields with the current ones and moves on. Change
 * handlers may free the picker, so the code after them checks a QPointer or the result of the call
 * helper.
 */
#include "platform/InputOrder.h"
#include "controls/ExDateTimePicker.h"
#include "platform/CallOut.h"

#include "controls/ExStyleIF.h"
#include "platform/Guard.h"
#include "platform/Themes.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace plat;

namespace ctl {

namespace {

bool isDigit(QChar k) { return k.unicode() >= u'0' && k.unicode() <= u'9'; }

}  // namespace

// The static makes the registration happen once; later calls return the same number, so posting
// and receiving agree on it.
QEvent::Type DTPShiftFocusMessage() {
    // kept as the 16-bit number it is
    static const uint16_t id = uint16_t(RegisterWindowMessage(QStringLiteral("DTPShiftFocus")));
    return QEvent::Type(id);
}

namespace {
// Registered when the program starts, before any picker exists.
const QEvent::Type registeredAtStartUp = DTPShiftFocusMessage();
}  // namespace

// A call from another unit makes the linker take this one out of a static library, and the
// start-up initialiser above comes with it.
void InitExDateTimePickerUnit() { (void)registeredAtStartUp; }

// A label that reports clicks. Qt sends a release after a double click too, so a left double click
// gives OnClick, OnDblClick and OnClick again.
class TPickerLabel : public QLabel {
public:
    using QLabel::QLabel;
    TNotifyEvent OnClick, OnDblClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // The release must fall inside the label, so dragging off it before letting go cancels the
        // click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            (void)plat::callOutGuarded(this, OnClick, this);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QLabel::mouseDoubleClickEvent(event);
        (void)plat::callOutGuarded(this, OnDblClick, this);
    }
};

// The rows are tried in order and the first that fits wins, so the theme flags count only on the
// newer platforms. With W 200, H 21, w 90, bevel 0, an active theme and no metro look, the left is
// 200 - 90 - 34 = 76, the top 1 and the height 19.
QRect PlaceTimePicker(int W, int H, int w, const TTimePickerPlacement& p) {
    const int b = p.bevel;
    if (!p.vistaOrLater) return {W - w - 21, -2, w, H};
    if (!p.comCtl6 || !p.themeFunction) return {W - w - 23 - b, -2, w, H - b};
    if (!p.themeActive) return {W - w - 21 - b, 2, w, H - b - 4};
    return {W - w - (p.metroActive ? 21 : 34) - b, 1, w, H - 2 - b};
}

// ---- the plain picker with AutoTab ----

TCustomDateTimePicker::TCustomDateTimePicker(QWidget* parent) : TPickerLook(Variant::Ex, parent) {
    ctl3D_ = false;
    borderColor_ = 0;
}

void TCustomDateTimePicker::postNextField() {
    // The move is a posted Right key, not a direct call; it goes ahead of waiting input so that a
    // digit typed quickly lands in the new field.
    plat::postAheadOfInput(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
}

void TCustomDateTimePicker::KeyPress(QChar& Key) {
    if (!isDigit(Key) || !autoTab_) {
        if (!plat::runOut(this, [&] { TPickerLook::KeyPress(Key); })) return;
        return;
    }
    // The time must be read before the base class handles the digit, since ShiftFocus looks for a
    // difference from it.
    if (TDateTimePicker::Kind() == dtkTime) {
        const QTime t = TDateTimePicker::Time();
        Fh = uint16_t(t.hour()), Fm = uint16_t(t.minute()), Fs = uint16_t(t.second()), Fms = uint16_t(t.msec());
    }
    const QPointer<TCustomDateTimePicker> self(this);
    if (!plat::runOut(this, [&] { TPickerLook::KeyPress(Key); })) return;
    // The key's handler may have freed the picker, in which case there is nothing left to post to.
    if (self) plat::postAheadOfInput(this, new QEvent(DTPShiftFocusMessage()));
}

void TCustomDateTimePicker::ShiftFocus() {
    if (TDateTimePicker::Kind() != dtkTime) return;
    const QTime t = TDateTimePicker::Time();
    // With 10:15:00 stored and 13:15:00 now, the hour differs and the caret moves on; a digit that
    // leaves the time as it was keeps the caret in its field.
    if (t.hour() != Fh || t.minute() != Fm || t.second() != Fs) postNextField();
}

bool TCustomDateTimePicker::event(QEvent* event) {
    // ShiftFocus is virtual, so the date-and-time picker's own version runs from here as well.
    if (event->type() == DTPShiftFocusMessage()) {
        guarded([&] { ShiftFocus(); });
        return true;
    }
    return TPickerLook::event(event);
}

// ---- the date-and-time picker ----

TExDateTimePicker::TExDateTimePicker(QWidget* parent) : TCustomDateTimePicker(parent) {
    // Sets back the 3D look that the base constructor turned off; the time part, a plain
    // TCustomDateTimePicker, stays flat. No time part exists yet, so the update inside
    // SetBorderStyle returns at once.
    SetBorderStyle(bsSingle);
    SetCtl3D(true);
    focusTimer_.SetEnabled(false);
    focusTimer_.SetInterval(20);
    // Switching itself off makes the timer fire once for each start. It leaves fpt_ alone; the
    // next DateTimeChange resets that.
    focusTimer_.SetOnTimer([this](QObject*) { focusTimer_.SetEnabled(false); });
    labelFont_ = font();
    lastDate_ = TDateTimePicker::Date();
    // kind_ starts as dkDate, so this call is not skipped as unchanged and does create the time
    // part.
    SetKind(dkDateTime);
}

TExDateTimePicker::~TExDateTimePicker() {
    focusTimer_.SetOnTimer(nullptr);
    // The label belongs to the picker's parent, so it would outlive the picker, and its handlers
    // capture this. If the parent has already deleted it, the QPointer is null and the delete does
    // nothing.
    delete label_;
    delete timePicker_;
}

void TExDateTimePicker::SetKind(TExDateTimeKind kind) {
    if (kind == kind_) return;
    // Stored first because CreateTimePicker and UpdateTimePicker both decide by kind_.
    kind_ = kind;
    // For dkDateTime the outer picker shows only the date; the time is left to the embedded part.
    TDateTimePicker::SetKind(kind == dkTime ? dtkTime : dtkDate);
    if (kind == dkDateTime) CreateTimePicker();
    UpdateTimePicker();
}

// Can be called repeatedly: it does nothing for the other kinds or when the time part is already
// there.
void TExDateTimePicker::CreateTimePicker() {
    if (kind_ != dkDateTime || timePicker_) return;
    auto* tp = new TCustomDateTimePicker(this);
    tp->resize(90, 17);
    tp->hide();
    tp->setEnabled(isEnabled());
    tp->TDateTimePicker::SetKind(dtkTime);
    // Connected after SetKind, so setting up the part cannot reach timePickerChange.
    tp->OnChange = [this](QObject*) { timePickerChange(); };
    tp->OnClick = [this](QObject*) { DoClick(); };
    tp->OnKeyPress = [this](QObject* sender, QChar& key) { TimePickerKeyPress(sender, key); };
    tp->OnKeyDown = [this](QObject*, uint16_t& key, TShiftState shift) { KeyDown(key, shift); };
    timePicker_ = tp;
}

void TExDateTimePicker::timePickerChange() {
    // the time part is the picker's own time too, so nothing re-laying it out can take it back
    const QTime t = timePicker_->TDateTimePicker::Time();
    const bool checked = Checked();
    // The qualified call passes by this class's own SetSystemTime, so lastDate_ and the time
    // part's enabled state stay as they are. Writing a moment would tick the check box, so a
    // cleared one is cleared again after it.
    TDateTimePicker::SetSystemTime(QDateTime(TDateTimePicker::Date(), t), false);
    if (!checked) TDateTimePicker::SetSystemTime({}, true);
    // OnChange goes out before OnTimeChange, and its handler may free the picker.
    const QPointer<TExDateTimePicker> self(this);
    DoChange();
    if (self && OnTimeChange && !plat::callOut(this, OnTimeChange, this)) return;
}

void TExDateTimePicker::enableTimePicker() {
    // Without a check box the time part follows the picker's enabled state alone; with one, the
    // box must be ticked too.
    if (timePicker_) timePicker_->setEnabled(isEnabled() && (Checked() || !ShowCheckbox()));
}

QRect TExDateTimePicker::TimePickerPlace(int textWidth) const {
    const TTimePickerPlacement p{IsVistaOrLater(), IsComCtl6(), ThemeBindingLoaded(), ThemeActive(), MetroActive(), 0};
    // The 31 pixels are room beside the text: a text 59 wide makes a time part 90 wide.
    return PlaceTimePicker(width(), height(), textWidth + 31, p);
}

void TExDateTimePicker::UpdateTimePicker() {
    TCustomDateTimePicker* tp = timePicker_;
    if (!tp) return;
    if (tp->parentWidget() != this) tp->setParent(this);
    tp->SetColor(Color());
    enableTimePicker();
    const bool visible = kind_ == dkDateTime;
    // Writing the value would tick the part's check box, so a cleared state is read first and put
    // back afterwards.
    const bool checked = tp->Checked();
    tp->TDateTimePicker::SetDateTime(TDateTimePicker::DateTime());
    if (!checked) tp->SetChecked(false);
    tp->SetFormat(timeFormat_);
    tp->setFont(font());
    if (!visible) {
        // While loading, the part is only hidden, so a kind set later in the load can use it
        // again; Loaded clears the flag and then removes it. Either way tp must not be used after
        // this.
        if (!loading_) delete tp;
        else tp->hide();
        return;
    }
    // Measured only now, because the text depends on the value and format, and its width on the
    // font, all set above.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(tp->text());
    tp->setGeometry(TimePickerPlace(textWidth));
    tp->show();
}

TDateTime TExDateTimePicker::DateTime() const {
    QDateTime v = TDateTimePicker::DateTime();
    if (timePicker_) v.setTime(timePicker_->TDateTimePicker::Time());
    return FromQDateTime(v);
}

void TExDateTimePicker::SetDateTime(TDateTime value) {
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(value, h, m, s, ms);
    // UTC has no clock changes, so an hour that local time skips in spring stays valid.
    const QDateTime v(ToQDateTime(DateOf(value)).date(), QTime(h, m, s), Qt::UTC);
    // A value that ToQDateTime cannot represent leaves both pickers as they were.
    if (!v.date().isValid()) return;
    TDateTimePicker::SetDateTime(v);
    CreateTimePicker();
    if (timePicker_) timePicker_->TDateTimePicker::SetDateTime(v);
}

TDateTime TExDateTimePicker::Date() const { return FromQDateTime(QDateTime(TDateTimePicker::Date(), QTime(0, 0), Qt::UTC)); }

void TExDateTimePicker::SetDate(TDateTime value) {
    // Built from the day and the time of day: a value before the base date holds its time of day
    // below the day, so the two are not simply added.
    const QDateTime day = ToQDateTime(DateOf(value));
    if (!day.isValid()) return;
    // For 29 December 1899 at 06:00 this gives -1.25; a plain sum would give -0.75, which reads as
    // 30 December at 18:00.
    SetDateTime(FromQDateTime(QDateTime(day.date(), ToQDateTime(DateTime()).time(), Qt::UTC)));
}

TDateTime TExDateTimePicker::Time() const {
    // A time part that is merely hidden during loading is passed over, since the kind is tested
    // too.
    const QTime t = kind_ == dkDateTime && timePicker_ ? timePicker_->TDateTimePicker::Time() : TDateTimePicker::Time();
    return double(t.msecsSinceStartOfDay()) / 86400000.0;
}

void TExDateTimePicker::SetTime(TDateTime value) {
    // Only the outer picker is written; UpdateTimePicker then copies its moment into the time
    // part.
    TDateTimePicker::SetTime(ToQDateTime(TimeOfDay(value)).time());
    UpdateTimePicker();
}

void TExDateTimePicker::SetTimeFormat(const QString& format) {
    if (timePicker_) timePicker_->SetFormat(format);
    if (kind_ == dkTime) SetFormat(format);
    // Must be stored before the update, which applies timeFormat_ to the time part again and fits
    // its width to the new text.
    timeFormat_ = format;
    UpdateTimePicker();
}

void TExDateTimePicker::SetAutoTab(bool on) {
    autoTab_ = on;
    if (timePicker_) timePicker_->SetAutoTab(on);
}

void TExDateTimePicker::SetBorderStyle(TBorderStyle style) {
    TCustomDateTimePicker::SetBorderStyle(style);
    UpdateTimePicker();
}

void TExDateTimePicker::SetColor(TColor color) {
    TDateTimePicker::SetColor(color);
    UpdateTimePicker();
}

void TExDateTimePicker::SetEnabled(bool on) { setEnabled(on); }

void TExDateTimePicker::DoChange() {
    if (!plat::callOut(this, OnChange, this)) return;
}

void TExDateTimePicker::DoClick() {
    if (!plat::callOut(this, OnClick, this)) return;
}

void TExDateTimePicker::Change() { DoChange(); }

void TExDateTimePicker::KeyPress(QChar& Key) {
    if (!isDigit(Key) || !autoTab_) {
        if (!plat::runOut(this, [&] { TPickerLook::KeyPress(Key); })) return;
        return;
    }
    // The date is stored for all kinds, but the time only when the picker itself shows it, as
    // ShiftFocus then uses the base class's comparison.
    const QDate d = TDateTimePicker::Date();
    Fy = uint16_t(d.year()), Fmo = uint16_t(d.month()), Fd = uint16_t(d.day());
    if (TDateTimePicker::Kind() == dtkTime) {
        const QTime t = TDateTimePicker::Time();
        Fh = uint16_t(t.hour()), Fm = uint16_t(t.minute()), Fs = uint16_t(t.second()), Fms = uint16_t(t.msec());
    }
    const QPointer<TCustomDateTimePicker> self(this);
    // Goes straight to TPickerLook: the parent class's KeyPress would post an event of its own,
    // and two events would find the same change and move on two fields.
    if (!plat::runOut(this, [&] { TPickerLook::KeyPress(Key); })) return;
    if (self) plat::postAheadOfInput(this, new QEvent(DTPShiftFocusMessage()));
}

void TExDateTimePicker::ShiftFocus() {
    if (kind_ == dkTime) {
        TCustomDateTimePicker::ShiftFocus();
        return;
    }
    const QDate d = TDateTimePicker::Date();
    const bool day = d.day() != Fd, month = d.month() != Fmo, year = d.year() != Fy;
    auto toTimePart = [&] {
        // A picker of kind dkDate has no time part, so the focus stays where it is.
        if (timePicker_) timePicker_->setFocus(Qt::TabFocusReason);
    };
    const QString& f = Format();
    if (!f.isEmpty()) {
        // The last letter names the last field: with dd.MM.yyyy a changed year goes to the time
        // part, while a changed day or month goes to the next field. Lower case lets M and m match
        // alike.
        const QChar last = f.back().toLower();
        if ((last == u'd' && day) || (last == u'm' && month) || (last == u'y' && year))
            toTimePart();  // the format's last field is complete
        else if (day || month || year)
            postNextField();
    } else if (day || month) {
        // With no format set, the year is taken as the last field.
        postNextField();
    } else if (year) {
        toTimePart();
    }
}

void TExDateTimePicker::SetSystemTime(const QDateTime& value, bool noDate) {
    TCustomDateTimePicker::SetSystemTime(value, noDate);
    // The next DateTimeChange measures its difference from the date written here.
    lastDate_ = TDateTimePicker::Date();
    if (!ShowCheckbox()) return;
    enableTimePicker();
    // An enabled time part makes the next DateTimeChange leave its enabled state alone; the flag
    // is cleared there, so it holds for one change.
    if (!noDate && timePicker_) ignoreTimePickerCheck_ = timePicker_->isEnabled();
}

void TExDateTimePicker::DateTimeChange(bool noDate) {
    fpt_ = QPoint(-1, -1);
    const QPointer<TExDateTimePicker> self(this);
    TCustomDateTimePicker::DateTimeChange(noDate);
    if (!self) return;  // its change handler freed it
    const QDate d = TDateTimePicker::Date();
    // One field is picked, the largest first: going from 31 December to 1 January changes all
    // three and counts as the year.
    if (d.year() != lastDate_.year()) fpt_ = QPoint(80, 5);
    else if (d.month() != lastDate_.month()) fpt_ = QPoint(46, 5);
    else if (d.day() != lastDate_.day()) fpt_ = QPoint(28, 5);
    if (fpt_ != QPoint(-1, -1)) focusTimer_.SetEnabled(true);
    if (!ignoreTimePickerCheck_ && timePicker_) {
        enableTimePicker();
        // With no date the time part goes off even where enableTimePicker left it on, as it does
        // without a check box.
        if (noDate) timePicker_->setEnabled(false);
    }
    ignoreTimePickerCheck_ = false;
    lastDate_ = d;
}

void TExDateTimePicker::Loaded() {
    // Cleared first, so that UpdateTimePicker removes an unneeded time part instead of hiding it.
    loading_ = false;
    CreateTimePicker();
    UpdateTimePicker();
    if (!Checked()) {
        SetChecked(false);
        if (timePicker_) timePicker_->setEnabled(false);
    }
    if (label_ && !labelAlwaysEnabled_) label_->setEnabled(isEnabled());
    updateLabel();
    if (label_ && parentFont_) label_->setFont(font());
    // updateLabel chooses between the picker's font and LabelFont by this switch, so the last call
    // has to come after it.
    parentFnt_ = parentFont_;
    updateLabel();
}

// ---- events ----

bool TExDateTimePicker::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && label_) {
        // As a sibling, the label does not follow by itself. QWidget::setParent also hides it, and
        // updateLabel shows it again.
        label_->setParent(parentWidget());
        updateLabel();
    }
    return TCustomDateTimePicker::event(event);
}

void TExDateTimePicker::paintEvent(QPaintEvent* event) {
    if (firstRun_) {
        // Cleared before the update, so a repaint that the update causes does not start it again.
        firstRun_ = false;
        guarded([&] { UpdateTimePicker(); });
    }
    TCustomDateTimePicker::paintEvent(event);
}

void TExDateTimePicker::resizeEvent(QResizeEvent* event) {
    TCustomDateTimePicker::resizeEvent(event);
    guarded([&] {
        UpdateTimePicker();
        updateLabel();
    });
}

void TExDateTimePicker::moveEvent(QMoveEvent* event) {
    TCustomDateTimePicker::moveEvent(event);
    // The time part is a child and moves along; only the label has to be placed anew.
    guarded([&] { updateLabel(); });
}

void TExDateTimePicker::changeEvent(QEvent* event) {
    TCustomDateTimePicker::changeEvent(event);
    guarded([&] {
        if (event->type() == QEvent::EnabledChange) {
            enableTimePicker();  // a cleared check box keeps the time part off
            if (label_ && !labelAlwaysEnabled_) label_->setEnabled(isEnabled());
        } else if (event->type() == QEvent::FontChange) {
            if (timePicker_) timePicker_->setFont(font());
            if (label_ && parentFnt_) label_->setFont(font());
        }
    });
}

void TExDateTimePicker::focusInEvent(QFocusEvent* event) {
    TCustomDateTimePicker::focusInEvent(event);
    if (!loading_) setLabelBold(true);
}

void TExDateTimePicker::focusOutEvent(QFocusEvent* event) {
    TCustomDateTimePicker::focusOutEvent(event);
    if (!loading_) setLabelBold(false);
}

void TExDateTimePicker::showEvent(QShowEvent* event) {
    TCustomDateTimePicker::showEvent(event);
    if (label_) label_->setVisible(true);
}

void TExDateTimePicker::hideEvent(QHideEvent* event) {
    TCustomDateTimePicker::hideEvent(event);
    // A hide event also comes when an ancestor is hidden. The label then disappears with the
    // shared parent, so its own flag changes only when the picker itself was hidden.
    if (label_ && isHidden()) label_->setVisible(false);
}

// ---- the label ----

QLabel* TExDateTimePicker::PickerLabel() const { return label_.data(); }

QString TExDateTimePicker::LabelCaption() const { return label_ ? label_->text() : QString(); }

void TExDateTimePicker::SetLabelCaption(const QString& caption) {
    if (!label_) {
        // Created with the first caption and placed in the picker's parent, so that it can lie
        // outside the picker's own area.
        label_ = new TPickerLabel(parentWidget());
        // As buddy, the picker takes the focus when the caption's & shortcut is pressed.
        label_->setBuddy(this);
        label_->OnClick = [this](QObject*) {
            (void)plat::callOut(this, OnLabelClick, this);
        };
        label_->OnDblClick = [this](QObject*) {
            (void)plat::callOut(this, OnLabelDblClick, this);
        };
    }
    label_->setText(caption);
    updateLabel();
}

void TExDateTimePicker::SetLabelPosition(TLabelPosition position) {
    labelPosition_ = position;
    updateLabel();
}

void TExDateTimePicker::SetLabelMargin(int margin) {
    labelMargin_ = margin;
    updateLabel();
}

void TExDateTimePicker::SetLabelTransparent(bool on) {
    labelTransparent_ = on;
    updateLabel();
}

void TExDateTimePicker::SetLabelAlwaysEnabled(bool on) {
    labelAlwaysEnabled_ = on;
    if (on && label_) label_->setEnabled(true);
    updateLabel();
}

void TExDateTimePicker::SetLabelFont(const QFont& font) {
    labelFont_ = font;
    updateLabel();
}

void TExDateTimePicker::SetParentFont(bool on) {
    parentFont_ = parentFnt_ = on;
    updateLabel();
}

void TExDateTimePicker::updateLabel() {
    if (!label_) return;
    label_->setAutoFillBackground(!labelTransparent_);
    QFont f = parentFnt_ ? font() : labelFont_;
    // Bold is only kept here, not started: setLabelBold turns it on, and it is dropped once the
    // focus or FocusLabel is gone. It has to be read before setFont replaces the font.
    f.setBold(label_->font().bold() && FocusLabel && hasFocus());
    label_->setFont(f);
    QString shown = label_->text();
    // The & marks the shortcut and is not drawn, so &Date is measured as Date.
    shown.remove(u'&');
    const int w = QFontMetrics(label_->font()).horizontalAdvance(shown);
    label_->adjustSize();
    label_->resize(w, label_->height());
    // Needs the final size, so it follows the font and the resize. geometry() is in the parent's
    // coordinates, which the label shares.
    label_->move(LabelPlace(labelPosition_, label_->size(), TRect::fromQRect(geometry()), labelMargin_));
    label_->setVisible(!isHidden());
}

void TExDateTimePicker::setLabelBold(bool on) {
    if (!FocusLabel || !label_) return;
    QFont f = label_->font();
    f.setBold(on);
    label_->setFont(f);
}

}  // namespace ctl
