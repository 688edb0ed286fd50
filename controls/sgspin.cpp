/*
 * Draws and drives a pair of small up and down buttons and builds on it an edit that steps a whole
 * number, a float, a date or a time. A press on a button clicks it and starts a timer that goes on
 * clicking; the pair turns each click into an up or down notice, and the edit answers it with one
 * step. A step reads the edit's text, changes the value and writes it back clamped, so the text is
 * the working value and the stored date and time serve loading. Program handlers run inside many
 * of these calls and may free the control, so code that still touches members afterwards first
 * checks that the object is alive.
 */
#include "platform/InputOrder.h"
#include "controls/sgspin.h"
#include "platform/FocusNotices.h"
#include "platform/CallOut.h"

#include "controls/DateTimeUtil.h"
#include "platform/Beep.h"
#include "platform/Guard.h"
#include "platform/IntConv.h"
#include "platform/Themes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

using namespace plat;

namespace ctl {

// ---- the repeating button ----

TExTimerSpeedButton::TExTimerSpeedButton(QWidget* parent) : TSpeedButton(parent) {}

// The timer belongs to the button and goes only when the base destructor runs. Its handler
// captures this, so it is taken off first; a late tick would otherwise call into a button already
// partly destroyed.
TExTimerSpeedButton::~TExTimerSpeedButton() {
    if (repeatTimer_) repeatTimer_->SetOnTimer(nullptr);
}

void TExTimerSpeedButton::SetButtonDirection(TButtonDirection direction) {
    buttonDirection_ = direction;
    update();
}

void TExTimerSpeedButton::SetIsWinXP(bool on) {
    isWinXP_ = on;
    update();
}

void TExTimerSpeedButton::invalidateParent() {
    if (QWidget* p = parentWidget()) p->update();
}

// Starts the auto-repeat, after the base has handled the press. That step runs handlers that may
// free the button, hence the early return. The timer is made on the first press that needs it and
// kept for later ones.
void TExTimerSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TSpeedButton::MouseDown(Button, Shift, X, Y); })) return;
    if (timeBtnState_.contains(tbAllowTimer)) {
        if (!repeatTimer_) {
            repeatTimer_ = new TTimer(this);
            repeatTimer_->SetEnabled(false);
        }
        repeatTimer_->SetOnTimer([this](QObject*) { timerExpired(); });
        // The longer first pause lets a short press count as one click. It is set again on each
        // press because timerExpired leaves the interval at 100. Held down, the button repeats at
        // 400, 500, 600 and so on.
        repeatTimer_->SetInterval(400);
        repeatTimer_->SetEnabled(true);
    }
    invalidateParent();
}

void TExTimerSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TSpeedButton::MouseUp(Button, Shift, X, Y); })) return;
    if (repeatTimer_) repeatTimer_->SetEnabled(false);
    invalidateParent();
}

// One tick of the repeat. The timer keeps running while the button is held but not drawn as down;
// such ticks click nothing, and the clicks resume once the state is bsDown again.
void TExTimerSpeedButton::timerExpired() {
    repeatTimer_->SetInterval(100);
    if (State() == bsDown && Dragging()) {
        try {
            // Click may free the button, so no member may be touched after a false result.
            if (!plat::runOut(this, [&] { Click(); })) return;
        } catch (...) {
            // a failing click must not repeat: the error is shown once
            repeatTimer_->SetEnabled(false);
            throw;
        }
    }
}

void TExTimerSpeedButton::MouseEnter() {
    hasMouse_ = true;
    update();
    if (!plat::runOut(this, [&] { TSpeedButton::MouseEnter(); })) return;
}

void TExTimerSpeedButton::MouseLeave() {
    hasMouse_ = false;
    update();
    if (!plat::runOut(this, [&] { TSpeedButton::MouseLeave(); })) return;
}

// Tries the looks in order: the owner's own colours, the theme, the classic scroll-bar frame for
// left and right, and last the speed button's own painting, which covers up and down. Each look
// that draws returns, so the later ones don't paint over it.
void TExTimerSpeedButton::Paint() {
    TCanvas& c = Canvas();
    const TRect r{0, 0, width(), height()};
    const bool down = State() == bsDown || State() == bsExclusive;
    // Under another kind of parent the cast gives null and the colour look is skipped.
    const auto* owner = dynamic_cast<TSgSpinButton*>(parentWidget());
    if (owner && owner->ButtonColor != clNone) {
        TColor face = owner->ButtonColor;
        if (down) face = owner->ButtonColorDown;
        else if (hasMouse_) face = owner->ButtonColorHot;
        c.Pen().SetColor(face);
        c.Brush().SetColor(face);
        c.Rectangle(r);
        c.Pen().SetColor(clBlack);
        c.Brush().SetColor(clBlack);
        const int x = r.Left, y = r.Top;
        // The arrows sit at fixed offsets from the top left corner and don't scale with the
        // button: the up arrow, for one, spans x 4 to 8 and y 2 to 4.
        switch (buttonDirection_) {
        case bdLeft: c.Polygon({{x + 5, y + 5}, {x + 3, y + 7}, {x + 5, y + 9}}); break;
        case bdRight: c.Polygon({{x + 3, y + 5}, {x + 5, y + 7}, {x + 3, y + 9}}); break;
        case bdUp: c.Polygon({{x + 4, y + 4}, {x + 8, y + 4}, {x + 6, y + 2}}); break;
        case bdDown: c.Polygon({{x + 4, y + 2}, {x + 8, y + 2}, {x + 6, y + 4}}); break;
        }
        return;
    }
    if (isWinXP_) {
        // Without a theme handle the code falls through to the classic look, so the flag alone
        // doesn't promise themed drawing.
        if (const TThemeData theme = OpenThemeData(parentWidget(), u"spin")) {
            // The direction is used as an index, so this order must stay in step with the enum's:
            // a value added or moved there needs the same change here.
            static constexpr int parts[] = {SPNP_DOWNHORZ, SPNP_UPHORZ, SPNP_UP, SPNP_DOWN};  // by TButtonDirection
            const int state = down ? UPS_PRESSED : hasMouse_ ? UPS_HOT : UPS_NORMAL;
            DrawThemeBackground(theme, c, parts[buttonDirection_], state, r);
            return;
        }
    }
    if (buttonDirection_ == bdLeft || buttonDirection_ == bdRight) {
        TRect a = r;
        DrawFrameControl(c, a, DFC_SCROLL,
                         (buttonDirection_ == bdLeft ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT) | (down ? DFCS_PUSHED : 0) |
                             (Flat() ? DFCS_FLAT : 0));
        return;
    }
    TSpeedButton::Paint();
}

// ---- the pair ----

TBitmap TSgSpinButton::BuiltInGlyph(bool up) {
    TBitmap b(9, 6);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(clOlive);
    c.FillRect({0, 0, 9, 6});
    // Each row is centred on column 4. For the up arrow row 0 sets one pixel at (4, 1), and row 3
    // has half 3 and sets x 1 to 7 at y 4. The edge rows and columns keep the ground colour.
    for (int row = 0; row < 4; ++row) {
        const int half = up ? row : 3 - row;  // 1, 3, 5, 7 pixels wide going down for the up arrow
        for (int x = 4 - half; x <= 4 + half; ++x) c.SetPixel(x, row + 1, clBlack);
    }
    b.SetTransparent(true);
    return b;
}

TSgSpinButton::TSgSpinButton(QWidget* parent) : TCustomControl(parent) {
    SetControlStyle(TControlStyle{csClickEvents, csDoubleClicks, csOpaque});
    setFocusPolicy(Qt::NoFocus);
    // Both buttons report to the same two routines; buttonClick tells them apart by sender, while
    // the mouse handler captures its own button.
    auto makeButton = [this](TButtonDirection dir) {
        auto* b = new TExTimerSpeedButton(this);
        b->OnClick = [this](QObject* sender) { buttonClick(sender); };
        b->OnMouseDown = [this, b](QObject*, TMouseButton mb, TShiftState, int, int) { buttonMouseDown(b, mb); };
        b->SetTimeBtnState(TTimeBtnState{tbAllowTimer});
        b->SetButtonDirection(dir);
        b->SetGlyph(BuiltInGlyph(dir == bdUp));
        b->show();
        return b;
    };
    upButton_ = makeButton(bdUp);
    downButton_ = makeButton(bdDown);
    focusedButton_ = upButton_;
    // Comes after both buttons exist, because it lays them out as well as sizing the pair.
    SetBounds(0, 0, 15, 25);
}

const TBitmap& TSgSpinButton::noGlyph() {
    static const TBitmap none;
    return none;
}

// The buttons are children and outlive this body until the base destructor deletes them. Their
// click handlers capture this, so they are cleared here.
TSgSpinButton::~TSgSpinButton() {
    if (upButton_) upButton_->OnClick = nullptr;
    if (downButton_) downButton_->OnClick = nullptr;
}

// Besides the focus policy this sets the flag that FocusButton and buttonMouseDown test; changing
// the policy alone would leave the two out of step.
void TSgSpinButton::SetTabStop(bool on) {
    tabStop_ = on;
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void TSgSpinButton::SetIsWinXP(bool on) {
    isWinXP_ = on;
    if (upButton_) upButton_->SetIsWinXP(on);
    if (downButton_) downButton_->SetIsWinXP(on);
}

void TSgSpinButton::SetUpGlyph(const TBitmap& glyph) {
    if (!upButton_) return;
    if (glyph.Empty()) {
        upButton_->SetGlyph(BuiltInGlyph(true));
        // The built-in arrow is a single image, so the count goes back to 1 in case an earlier
        // glyph held several.
        upButton_->SetNumGlyphs(1);
    } else {
        upButton_->SetGlyph(glyph);
    }
    upButton_->update();
}

void TSgSpinButton::SetDownGlyph(const TBitmap& glyph) {
    if (!downButton_) return;
    if (glyph.Empty()) {
        downButton_->SetGlyph(BuiltInGlyph(false));
        downButton_->SetNumGlyphs(1);
    } else {
        downButton_->SetGlyph(glyph);
    }
    downButton_->update();
}

// Up becomes the right button and down the left one, so stepping up stays with the same button
// object and its handlers. SetBounds runs even if the size stays the same, because the two must be
// laid out anew.
void TSgSpinButton::SetDirection(TSpinDirection direction) {
    if (direction == direction_) return;
    direction_ = direction;
    const bool horizontal = direction == spHorizontal;
    if (upButton_) upButton_->SetButtonDirection(horizontal ? bdRight : bdUp);
    if (downButton_) downButton_->SetButtonDirection(horizontal ? bdLeft : bdDown);
    SetBounds(x(), y(), horizontal ? 20 : 15, height());
}

// Lays out the two buttons for a size and raises w to the least width, 15 upright or 20 sideways;
// the caller must apply the raised width. Upright with h 25, the up button takes rows 0 to 11 and
// the down button rows 11 to 24.
void TSgSpinButton::AdjustButtons(int& w, int& h) {
    if (direction_ == spVertical) {
        w = std::max(w, 15);
        const int upHeight = h / 2;
        if (upButton_) upButton_->setGeometry(0, 0, w, upHeight);
        if (downButton_) downButton_->setGeometry(0, upHeight - 1, w, h - upHeight + 1);  // the two share a pixel row
    } else {
        w = std::max(w, 20);
        if (downButton_) downButton_->setGeometry(0, 0, w / 2, h);
        if (upButton_) upButton_->setGeometry(w / 2 + 1, 0, w / 2, h);
    }
}

void TSgSpinButton::SetBounds(int left, int top, int width, int height) {
    // setGeometry can call resizeEvent before it returns. The flag makes that call skip the
    // layout, which has just been done for the same size.
    adjusting_ = true;
    AdjustButtons(width, height);
    setGeometry(left, top, width, height);
    adjusting_ = false;
}

void TSgSpinButton::resizeEvent(QResizeEvent* event) {
    TCustomControl::resizeEvent(event);
    if (adjusting_) return;
    int w = width(), h = height();
    AdjustButtons(w, h);
    // Reached when a layout or a caller made the pair narrower than its minimum: at width 10 an
    // upright pair is set to 15. The next pass finds nothing to raise, so this doesn't loop.
    if (w != width() || h != height()) SetBounds(x(), y(), w, h);
}

bool TSgSpinButton::canTakeFocus(const QWidget* w) const {
    return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

// Moves the focus on a left press. The linked focus control comes first; if it can't take the
// focus or already has it, the pair takes it, but only with its tab stop on.
void TSgSpinButton::buttonMouseDown(TExTimerSpeedButton* button, TMouseButton b) {
    if (b != mbLeft) return;
    FocusButton(button);
    QWidget* fc = focusControl_.data();
    if (fc && (fc->focusPolicy() & Qt::TabFocus) && canTakeFocus(fc) && !fc->hasFocus())
        fc->setFocus(Qt::MouseFocusReason);
    else if (tabStop_ && !hasFocus() && canTakeFocus(this))
        setFocus(Qt::MouseFocusReason);
}

void TSgSpinButton::buttonClick(QObject* sender) {
    if (sender == upButton_) {
        if (!plat::callOut(this, OnUpClick, this)) return;
    } else if (sender == downButton_) {
        if (!plat::callOut(this, OnDownClick, this)) return;
    }
}

// Moves the mark of the current button, the one the space key clicks. The focus rectangle leaves
// the old button at once, but the new one gets it here only if the pair has the focus; otherwise
// focusInEvent adds it later.
void TSgSpinButton::FocusButton(TExTimerSpeedButton* button) {
    if (!button || !tabStop_ || !canTakeFocus(this) || button == focusedButton_) return;
    if (focusedButton_) focusedButton_->SetTimeBtnState(focusedButton_->TimeBtnState().exclude(tbFocusRect));
    focusedButton_ = button;
    if (hasFocus()) {
        focusedButton_->SetTimeBtnState(focusedButton_->TimeBtnState().include(tbFocusRect));
        update();
    }
}

// The control's own enter and exit steps run too: they, and a key-up still pending when the focus
// leaves, fire OnEnter, OnExit and OnKeyUp once Qt's focus change is over (Qt goes on with the pair
// after these events: no call out here). Told at once outside one, a handler may free the pair.
void TSgSpinButton::focusInEvent(QFocusEvent* event) {
    const plat::TWatch alive(this);
    TCustomControl::focusInEvent(event);
    if (!alive.alive() || !focusedButton_) return;
    focusedButton_->SetTimeBtnState(focusedButton_->TimeBtnState().include(tbFocusRect));
    focusedButton_->update();
}

void TSgSpinButton::focusOutEvent(QFocusEvent* event) {
    const plat::TWatch alive(this);
    TCustomControl::focusOutEvent(event);
    if (!alive.alive() || !focusedButton_) return;
    focusedButton_->SetTimeBtnState(focusedButton_->TimeBtnState().exclude(tbFocusRect));
    focusedButton_->update();
}

// Space clicks the current button; the arrows first make their own button current, then click it.
// The click comes last in each case because its handler may free the pair.
void TSgSpinButton::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (!plat::runOut(this, [&] { TCustomControl::KeyDown(Key, Shift); })) return;
    switch (Key) {
    case VK_SPACE:
        if (focusedButton_) focusedButton_->Click();
        break;
    case VK_UP:
        FocusButton(upButton_);
        if (upButton_) upButton_->Click();
        break;
    case VK_DOWN:
        FocusButton(downButton_);
        if (downButton_) downButton_->Click();
        break;
    default: break;
    }
}

// ---- the spin edit ----

TSgSpinEdit::TSgSpinEdit(QWidget* parent) : TCustomMaskEdit(parent) {
    // The button has to exist before placeButton and SetEditRect, which read its width.
    button_ = new TSgSpinButton(this);
    button_->SetBounds(0, 0, 15, 17);
    button_->SetFocusControl(this);
    button_->OnUpClick = [this](QObject* sender) { UpClick(sender); };
    button_->OnDownClick = [this](QObject* sender) { DownClick(sender); };
    button_->show();
    SetText(QStringLiteral("0"));
    placeButton();
    SetEditRect();
}

// The button is a child and is deleted after this body, so its handlers, which capture this, are
// taken off first.
TSgSpinEdit::~TSgSpinEdit() {
    button_->OnUpClick = nullptr;
    button_->OnDownClick = nullptr;
}

// Equal limits mean no limits at all. With 0 and 10, 15 becomes 10 and -3 becomes 0; with 0 and 0,
// 15 stays 15.
int TSgSpinEdit::CheckValue(int value) const {
    if (MinValue == MaxValue) return value;
    if (value <= MinValue) return MinValue;
    if (value >= MaxValue) return MaxValue;
    return value;
}

double TSgSpinEdit::CheckFloatValue(double value) const {
    if (MinFloatValue == MaxFloatValue) return value;
    if (value <= MinFloatValue) return MinFloatValue;
    if (value >= MaxFloatValue) return MaxFloatValue;
    return value;
}

// These limits serve times too: SetTimeValue and the check on leaving the edit both come here.
TDateTime TSgSpinEdit::CheckDateValue(TDateTime value) const {
    if (MinDateValue == MaxDateValue) return value;
    if (value <= MinDateValue) return MinDateValue;
    if (value >= MaxDateValue) return MaxDateValue;
    return value;
}

namespace {

// A whole number in decimal digits too long for 32 bits: the end of the whole numbers on its side.
std::optional<int> beyond32Bits(const QString& t) {
    // Skips one sign. A sign alone, an empty text, a number that fits and a text with other
    // characters give none; "-99999999999" gives the smallest int and "99999999999" the largest.
    qsizetype i = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    if (i == t.size() || tryStrToInt(t)) return std::nullopt;
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9') return std::nullopt;
    return t.startsWith(u'-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

}  // namespace

// Reads the text without clamping, which is what lets focusOutEvent notice a value beyond the
// limits. An empty text counts as 0, and one that is no number counts as MinValue.
int TSgSpinEdit::Value() const {
    const QString t = Text().trimmed();
    if (t.isEmpty()) return 0;
    if (const std::optional<int> v = tryStrToInt(t)) return *v;
    // Too long a number reads as the largest (or smallest) one, so leaving the edit bounds it.
    return beyond32Bits(t).value_or(MinValue);
}

void TSgSpinEdit::SetValue(int value) {
    // The change handler may free the edit.
    if (!plat::runOut(this, [&] { SetText(QString::number(CheckValue(value))); })) return;
    // With typing switched off the text is shown selected as a whole, so the selection is made
    // again after the text is replaced.
    if (!EditorEnabled) SelectAll();
}

double TSgSpinEdit::FloatValue() const {
    return textToFloat(Text(), formatSettings().decimalSeparator).value_or(MinFloatValue);
}

void TSgSpinEdit::SetFloatValue(double value) {
    double v = CheckFloatValue(value);
    // A step past the largest double stops there, as a whole-number step stops at its range's end.
    if (std::isinf(v)) v = std::copysign(std::numeric_limits<double>::max(), v);
    // With a precision of 2, 1.5 is written "1.50"; with 0 it is written "1.5", in up to 15
    // significant digits.
    QString t = precision_ > 0 ? QString::number(v, 'f', precision_) : QString::number(v, 'g', 15);
    // Fifteen digits round the largest doubles up past the range: such a value is written in full.
    if (!textToFloat(t, u'.')) t = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // QString::number writes a point whatever the locale. The swap must follow the check above,
    // which reads the text with a point.
    t.replace(u'.', formatSettings().decimalSeparator);
    // The change handler may free the edit here, so a line added after this one would need the
    // guard SetValue has.
    SetText(t);
}

TDateTime TSgSpinEdit::DateValue() const {
    const QString t = Text();
    // "0" is the text the constructor writes, so a fresh edit turned into a date edit starts at
    // today. Other text that is no date reads as MinDateValue.
    if (t.isEmpty() || t == u"0") return Today();
    TDateTime v = 0;
    return TextToDate(t, v) ? v : MinDateValue;
}

// Stores the value as given and clamps only what goes into the text. While loading, the text is
// left alone, since the limits may still change; Loaded writes it.
void TSgSpinEdit::SetDateValue(TDateTime value) {
    dateValue_ = value;
    if (loading_) return;
    setTextKeepCaret(DateToText(CheckDateValue(value)));
}

// Text that is no time reads as 0, which is midnight.
TDateTime TSgSpinEdit::TimeValue() const {
    TDateTime v = 0;
    return TextToTime(Text(), v) ? v : 0;
}

QString TSgSpinEdit::timeText(TDateTime value) const {
    if (ShowSeconds) return TimeToText(value);
    const FormatSettings fs = formatSettings();
    return FormatDateTimeText(QStringLiteral("h:mm"), value, fs);
}

void TSgSpinEdit::SetTimeValue(TDateTime value) {
    timeValue_ = value;
    if (loading_) return;
    setTextKeepCaret(timeText(CheckDateValue(value)));
}

// Replaces the text with the caret kept in place, which step relies on: it picks the date or time
// field from the caret, so repeated steps stay in one field. The caret is cut to the new length: 5
// in "10:00" becomes 4 in "9:59".
void TSgSpinEdit::setTextKeepCaret(const QString& text) {
    const int caret = SelStart();
    if (!plat::runOut(this, [&] { SetText(text); })) return;
    SetSelStart(std::min(caret, int(text.size())));
}

// Reads the present text as the new type and writes it back, which formats and clamps it. Text
// that doesn't fit the type is replaced by that reader's fallback, such as MinValue for a whole
// number.
void TSgSpinEdit::SetSpinType(TSgSpinType type) {
    spinType_ = type;
    switch (type) {
    case sptNormal: SetValue(Value()); break;
    case sptFloat: SetFloatValue(FloatValue()); break;
    case sptDate: SetDateValue(DateValue()); break;
    case sptTime: SetTimeValue(TimeValue()); break;
    }
}

void TSgSpinEdit::SetPrecision(int precision) {
    precision_ = precision;
    if (spinType_ == sptFloat) SetFloatValue(FloatValue());
}

void TSgSpinEdit::Loaded() {
    // Must come first: while the flag is set, the date and time setters return before they write
    // the text. The stored value is then written unclamped, and SetSpinType at the end reads it
    // back and clamps it.
    loading_ = false;
    // The text's change handler may free the edit: the load ends there.
    if (spinType_ == sptDate && !plat::runOut(this, [&] { SetText(DateToText(dateValue_)); })) return;
    if (spinType_ == sptTime && !plat::runOut(this, [&] { SetText(timeText(timeValue_)); })) return;
    SetSpinType(spinType_);
}

// The order matters: the button's width changes from 15 to 20 or back, placeButton positions it by
// that width, and SetEditRect leaves room for it.
void TSgSpinEdit::SetDirection(TSpinDirection direction) {
    if (direction == direction_) return;
    direction_ = direction;
    button_->SetDirection(direction);
    placeButton();
    SetEditRect();
}

void TSgSpinEdit::SetSpinFlat(bool on) {
    button_->UpButton()->SetFlat(on);
    button_->DownButton()->SetFlat(on);
    spinFlat_ = on;
}

void TSgSpinEdit::SetSpinTransparent(bool on) {
    button_->UpButton()->SetTransparent(on);
    button_->DownButton()->SetTransparent(on);
    spinTransparent_ = on;
    placeButton();
}

void TSgSpinEdit::SetEditAlign(TEditAlign align) {
    editAlign_ = align;
    SetAlignment(align == eaRight ? taRightJustify : align == eaCenter ? taCenter : taLeftJustify);
}

void TSgSpinEdit::SetCtl3D(bool on) {
    ctl3D_ = on;
    placeButton();
}

void TSgSpinEdit::SetIsWinXP(bool on) {
    isWinXP_ = on;
    button_->SetIsWinXP(on);
}

void TSgSpinEdit::SetBorderStyle(TBorderStyle style) {
    // The base goes first, because the two layout calls below read the new border through
    // ClientRect.
    TCustomMaskEdit::SetBorderStyle(style);
    placeButton();
    SetEditRect();
}

TRect TSgSpinEdit::ClientRect() const {
    const int b = BorderStyle() == bsSingle ? 2 : 0;
    return {b, b, width() - b, height() - b};
}

// Keeps the text clear of the button. At 100 by 25 with a border and a button 15 wide, the text
// area runs from x 2 to 81. Without a border a margin of 3 stands in for it and the area runs from
// 3 to 80.
void TSgSpinEdit::SetEditRect() {
    const TRect cr = ClientRect();
    const int m = BorderStyle() == bsNone ? 3 : 0;
    TCustomMaskEdit::SetEditRect(
        {cr.Left + m, cr.Top + m, cr.Left + cr.Width() - button_->width() - 2 - m, cr.Top + cr.Height() + 1});
}

// The font's height plus a quarter of the smaller of the application's and the edit's font
// heights, plus 2, plus 4 for a border. With both fonts 16 high that is 26, or 22 without a
// border.
int TSgSpinEdit::GetMinHeight() const {
    const int s = QFontMetrics(QApplication::font()).height();
    const int f = QFontMetrics(font()).height();
    return f + std::min(s, f) / 4 + 2 + (BorderStyle() == bsSingle ? 4 : 0);
}

void TSgSpinEdit::placeButton() {
    const TRect cr = ClientRect();
    const int bw = button_->width();
    // With a width of 100, a border and a button 15 wide, the button starts at 2 + 100 - 15 - 5 =
    // 82, just right of the text area that SetEditRect leaves.
    if (ctl3D_) {
        const int k = BorderStyle() == bsNone ? 1 : 5;
        button_->SetBounds(cr.Left + width() - bw - k, cr.Top, bw, std::max(0, height() - k));
    } else {
        button_->SetBounds(cr.Left + width() - bw, cr.Top + 1, bw, std::max(0, height() - 3));
    }
}

void TSgSpinEdit::resizeEvent(QResizeEvent* event) {
    TCustomMaskEdit::resizeEvent(event);
    // An edit too low for its font is made higher, and the resize event this causes does the
    // layout at the final size, hence the return. At the minimum the test fails, so it ends there.
    if (const int min = GetMinHeight(); height() < min) {
        resize(width(), min);
        return;
    }
    placeButton();
    SetEditRect();
}

void TSgSpinEdit::changeEvent(QEvent* event) {
    TCustomMaskEdit::changeEvent(event);
    // A larger font may need more height; a smaller one leaves the height as it is.
    if (event->type() == QEvent::FontChange && height() < GetMinHeight()) resize(width(), GetMinHeight());
}

void TSgSpinEdit::UpClick(QObject*) { StepUp(false); }
void TSgSpinEdit::DownClick(QObject*) { StepDown(false); }
void TSgSpinEdit::StepUp(bool page) { step(true, page); }
void TSgSpinEdit::StepDown(bool page) { step(false, page); }

// One step, for the buttons and the keys alike. The value is read from the text, so what was just
// typed counts. The page flag matters only to floats; the other types take their usual step.
void TSgSpinEdit::step(bool up, bool page) {
    if (ReadOnly()) {
        MessageBeep(0);
        return;
    }
    const int dir = up ? 1 : -1;
    switch (spinType_) {
    case sptNormal: {
        // Past the end of the whole numbers the value stops there.
        const int64_t next = int64_t(Value()) + int64_t(dir) * Increment;
        SetValue(int(std::clamp<int64_t>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        break;
    }
    case sptFloat: SetFloatValue(FloatValue() + dir * (page ? IncrementFloatPage : IncrementFloat)); break;
    case sptDate: {
        // The selection's start counts: a field entered with the whole text selected steps its first part.
        const TSpinField f = SpinDateField(EditText(), SelStart(), formatSettings(), &usDates_);
        SetDateValue(StepDateField(DateValue(), f, dir));
        break;
    }
    case sptTime: {
        const TSpinField f = SpinTimeField(EditText(), SelStart(), ShowSeconds, formatSettings());
        // Seconds are the fallback: a field that is neither hours nor minutes steps by
        // IncrementSeconds.
        const int inc = f == sfHours ? IncrementHours : f == sfMinutes ? IncrementMinutes : IncrementSeconds;
        SetTimeValue(StepTimeField(TimeValue(), f, inc, dir));
        break;
    }
    }
}

// Gathers the text, the selection and the settings for SpinIsValidChar, which decides. The
// selection goes along because a typed character replaces it.
bool TSgSpinEdit::IsValidChar(QChar& Key) {
    TSpinCharState s;
    s.Text = EditText();
    s.SelStart = SelStart();
    s.SelLength = SelLength();
    s.SpinType = spinType_;
    s.Precision = precision_;
    s.EditorEnabled = EditorEnabled;
    return SpinIsValidChar(Key, s, formatSettings());
}

void TSgSpinEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    // The step keys are the edit's own: nothing else sees them. The key is taken before the step,
    // whose change handler may free the edit.
    const uint16_t key = Key;
    if (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) Key = 0;
    switch (key) {
    case VK_PRIOR: StepUp(true); return;
    case VK_NEXT: StepDown(true); return;
    case VK_UP: StepUp(false); return;
    case VK_DOWN: StepDown(false); return;
    default: break;
    }
    // Set afresh for each key that gets this far, so a mark left by an earlier Enter can't swallow
    // a later one.
    enterAsTab_ = Key == VK_RETURN && ReturnIsTab;
    if (enterAsTab_) {
        Key = VK_TAB;
        plat::postAheadOfInput(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    }
    // Delete changes the text without a character for KeyPress to refuse, so it is stopped here
    // when typing is off.
    if (Key == VK_DELETE && !EditorEnabled) Key = 0;
    if (!plat::runOut(this, [&] { TCustomMaskEdit::KeyDown(Key, Shift); })) return;
}

void TSgSpinEdit::KeyPress(QChar& Key) {
    // the Enter that moved on like Tab typed nothing: no refusal, no beep
    if (Key.unicode() == 13 && enterAsTab_) {
        enterAsTab_ = false;
        Key = QChar(0);
        return;
    }
    // Comes before the check, so the keypad's point is judged as the separator it will be typed
    // as, for example a comma.
    if (Key == u'.' && LastKeyOnKeypad() && ExcelStyleDecimalSeparator) Key = formatSettings().decimalSeparator;
    if (!IsValidChar(Key)) {
        Key = QChar(0);
        MessageBeep(0);
        return;
    }
    TCustomMaskEdit::KeyPress(Key);
}

void TSgSpinEdit::CutToClipboard() {
    if (EditorEnabled && !ReadOnly()) TCustomMaskEdit::CutToClipboard();
}

void TSgSpinEdit::PasteFromClipboard() {
    if (EditorEnabled && !ReadOnly()) TCustomMaskEdit::PasteFromClipboard();
}

void TSgSpinEdit::focusInEvent(QFocusEvent* event) {
    // The base's enter step waits for Qt's focus change to be over (Qt goes on with the edit after
    // the event: no call out here); told at once outside one, its handler may free the edit.
    const plat::TWatch alive(this);
    TCustomMaskEdit::focusInEvent(event);
    if (!alive.alive()) return;
    // A press of the left button sets its own caret, so the text isn't selected then, unless
    // typing is off.
    if (AutoSelect() && (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || !EditorEnabled)) SelectAll();
}

void TSgSpinEdit::focusOutEvent(QFocusEvent* event) {
    // As on entering: the base's exit step waits, and so does what follows.
    const plat::TWatch alive(this);
    TCustomMaskEdit::focusOutEvent(event);
    if (!alive.alive()) return;
    // A value typed beyond the limits is written again, clamped, after the exit step: its change
    // notice reaches the program's handlers, which may free the edit or its window, so it waits
    // until Qt's focus change is over.
    plat::focusNotices::Tell(this, [this] {
        // Type and text are read when this runs, not when the focus left. A value within its
        // limits is not rewritten, so no change notice goes out. With limits 0 and 100, "500"
        // reads as 500, differs from its clamped 100, and SetValue writes "100".
        switch (spinType_) {
        case sptNormal:
            // A number too long for 32 bits is written as the one it reads as, bounded.
            if (CheckValue(Value()) != Value() || beyond32Bits(Text().trimmed())) SetValue(Value());
            break;
        case sptFloat:
            if (CheckFloatValue(FloatValue()) != FloatValue()) SetFloatValue(FloatValue());
            break;
        case sptDate:
            if (CheckDateValue(DateValue()) != DateValue()) SetDateValue(DateValue());
            break;
        case sptTime:
            if (CheckDateValue(TimeValue()) != TimeValue()) SetTimeValue(TimeValue());
            break;
        }
    });
}

}  // namespace ctl
