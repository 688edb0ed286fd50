/*
 * Paints and drives two owner-drawn controls on a Qt widget base, a push button that can belong to
 * an exclusive group and a check box, along with the gradient, theme tests and action link that
 * the button uses. Mouse, key and shortcut events change a few state fields and ask for a repaint,
 * and Paint later works out the look from those fields. Buttons with the same parent and group
 * index stay in step by calling ButtonPressed on one another. Program handlers may free the
 * control, so they run through runOut or callOut, and a false result means the method must return
 * without touching a member. A release changes the down or checked value before it runs Click, so
 * the handler sees the new value.
 */
#include "platform/InputOrder.h"
#include "controls/ExGridButtons.h"
#include "platform/CallOut.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QShortcutEvent>
#include <QWidget>
#include <cfenv>
#include <cmath>

#include "controls/ExStyleIF.h"
#include "platform/Guard.h"
#include "platform/Themes.h"

using namespace plat;

// ---------------------------------------------------------------------------------------------------
// Theme tests

bool IsThemedComCtl6() {
    // The check box uses this one answer both to size its box and to choose how to draw it, so the
    // two agree.
    return IsWindowsXPOrLater() && IsThemeActive() && IsComCtl6();
}

// Gives 0 when no theme is active, which ThemeAdapt treats like an unknown scheme and answers with
// look 1.
int CurrentXPColorScheme() {
    if (!IsWindowsXPOrLater() || !IsThemeActive()) return 0;
    return ColorSchemeOfName(CurrentThemeColorName());
}

// ---------------------------------------------------------------------------------------------------
// DrawBandGradient

namespace {

// Rounds half to even, as the band arithmetic always has; changing it would move band edges by a
// pixel.
int roundEven(double v) {
    // nearbyint follows the current floating-point rounding mode, which is nearest-even by
    // default: 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

}  // namespace

// Paints Steps bands from FromColor towards ToColor, left to right or top to bottom, then an
// optional outline. Band n takes n/Steps of the colour difference, so the last band stops one step
// short of ToColor: a channel going from 0 to 160 in 16 steps ends at 150.
void DrawBandGradient(TCanvas& Canvas, TColor FromColor, TColor ToColor, TColor BorderColor, int Steps,
                      const TRect& Rect, bool Horizontal) {
    // Steps is a divisor below. A count of zero or less becomes one band in plain FromColor.
    if (Steps <= 0) Steps = 1;
    // System colours such as clBtnFace are not RGB values, so they must be resolved before the
    // channels are split.
    const TColor from = ColorToRGB(FromColor), to = ColorToRGB(ToColor);
    const int r0 = GetRValue(from), g0 = GetGValue(from), b0 = GetBValue(from);
    // The differences are signed, so a channel can fall as well as rise.
    const int dr = GetRValue(to) - r0, dg = GetGValue(to) - g0, db = GetBValue(to) - b0;
    const double band = double(Horizontal ? Rect.Width() : Rect.Height()) / Steps;
    // The extra pixel makes neighbouring bands overlap, so rounding leaves no gap between them.
    // With a height of 22 and 16 steps a band is 1.375 high: bands start at 0, 1, 3, 4 and are 2
    // pixels deep.
    const int bandSize = roundEven(band) + 1;
    for (int n = 0; n < Steps; ++n) {
        const TColor c = RGB(r0 + roundEven(double(n) * dr / Steps), g0 + roundEven(double(n) * dg / Steps),
                             b0 + roundEven(double(n) * db / Steps));
        // Rectangle outlines with the pen, so the pen takes the band's colour too; otherwise each
        // band would show an edge.
        Canvas.Pen().SetColor(c);
        Canvas.Brush().SetColor(c);
        const int start = roundEven(n * band);
        if (Horizontal)
            Canvas.Rectangle(Rect.Left + start, Rect.Top, Rect.Left + start + bandSize, Rect.Bottom);
        else
            Canvas.Rectangle(Rect.Left, Rect.Top + start, Rect.Right, Rect.Top + start + bandSize);
    }
    if (BorderColor != clNone) {
        Canvas.Pen().SetColor(BorderColor);
        // A clear brush keeps the outline from filling over the bands. The solid style is put back
        // because later drawing on the same canvas relies on it.
        Canvas.Brush().SetStyle(bsClear);
        Canvas.Rectangle(Rect);
        Canvas.Brush().SetStyle(bsSolid);
    }
}

// ---------------------------------------------------------------------------------------------------
// Action link

void TExGridButtonActionLink::SetAction(QAction* Action) {
    // The old action's signal must go first, or its changes would still reach the button through
    // Update.
    if (changed_) QObject::disconnect(changed_);
    action_ = Action;
    if (!Action) return;
    // A new action gives the button its values.
    client_->SetCaption(Action->text());
    // Tested against the group the button has now, since the action's own group index is set on
    // the next line.
    if (client_->GroupIndex() != 0 && client_->AllowAllUp()) client_->SetDown(Action->isChecked());
    client_->SetGroupIndex(Action->property("GroupIndex").toInt());
    // These three copies are what the linked tests compare the button with, so they must hold the
    // action's values as last seen.
    text_ = Action->text();
    checked_ = Action->isChecked();
    group_ = Action->property("GroupIndex").toInt();
    // The button is the context object, so Qt drops the connection when the button is destroyed.
    changed_ = QObject::connect(Action, &QAction::changed, client_, GuardedSlot{[this] { Update(); }});
}

// A value is linked while the button still shows what the action had: a button given its own
// caption, state or group keeps it.
bool TExGridButtonActionLink::IsCaptionLinked() const {
    return action_ && client_->Caption() == text_;
}

// The checked state counts as linked just for a grouped button that may have all its group up.
bool TExGridButtonActionLink::IsCheckedLinked() const {
    return action_ && client_->GroupIndex() != 0 && client_->AllowAllUp() && checked_ == client_->Down();
}

bool TExGridButtonActionLink::IsGroupIndexLinked() const {
    return action_ && client_->GroupIndex() == group_;
}

// Carries a change of the action over to the button, value by value, where the link still holds.
// If the action's text goes from "Open" to "Close", a button showing "Open" follows, while one the
// program has renamed "Load" keeps its caption.
void TExGridButtonActionLink::Update() {
    if (!action_) return;
    // The tests must run before the copies below are refreshed; afterwards they would compare the
    // button with the new values and find it unlinked.
    const bool caption = IsCaptionLinked(), checked = IsCheckedLinked(), group = IsGroupIndexLinked();
    text_ = action_->text();
    checked_ = action_->isChecked();
    group_ = action_->property("GroupIndex").toInt();
    if (caption) client_->SetCaption(text_);
    // The group goes before the state, because SetDown turns true into false for a plain button
    // whose group index is 0.
    if (group) client_->SetGroupIndex(group_);
    if (checked) client_->SetDown(checked_);
}

// ---------------------------------------------------------------------------------------------------
// TExGridButton

namespace {

// Shared by the hit test in MouseDown and by the separator, the arrow and the content area in
// Paint; they have to agree.
constexpr int kDropDownWidth = 12;
constexpr int kGradientSteps = 16;

// One row of button colours for SetLook. Where a second colour of a pair is clNone, the area is
// filled plainly instead of with a gradient. The table below fills the fields by position, so
// their order must not change.
struct LookPreset {
    TColor color, colorTo, hot, hotTo, down, downTo, checked, checkedTo, borderDown, borderHot;
    bool rounded;
};
// Looks 0..6; 3 and 4 share 2's hot, down and checked colours.
constexpr TColor kHot2 = 0xCCF4FF, kHotTo2 = 0x91D0FF, kDown2 = 0x4E91FE, kDownTo2 = 0x8ED3FF;
constexpr TColor kChecked2 = 0x8ED3FF, kCheckedTo2 = 5615103;
// SetLook uses its argument as the index here, and ThemeAdapt names rows 1 to 4 by number, so a
// new row belongs at the end.
constexpr LookPreset kLooks[] = {
    {0xEDF1F1, 0xDFEBEB, 0xFAFCFC, 0xE5ECED, 0xE0E6E7, 0xD8E0E1, 0xFFFFFF, clNone, 0xAF987A, 0xC3CECE, true},
    {clBtnFace, clNone, 0xEED2C1, clNone, 0xE2B598, clNone, 0xE8E6E1, clNone, 0xC56A31, 0xC56A31, false},
    {0xFDEADA, 0xE4AE88, kHot2, kHotTo2, kDown2, kDownTo2, kChecked2, kCheckedTo2, 0x000000, 0x000000, false},
    {0xCFF0EA, 0x8CC0B1, kHot2, kHotTo2, kDown2, kDownTo2, kChecked2, kCheckedTo2, 0x000000, 0x000000, false},
    {0xECE2E1, 0xB39698, kHot2, kHotTo2, kDown2, kDownTo2, kChecked2, kCheckedTo2, 0x000000, 0x000000, false},
    {clBtnFace, clNone, clBtnFace, clNone, 0xD8D3D2, clNone, 0xCAC7C7, clNone, clNone, clNone, false},
    {0xCAFFFF, 0xA6FFFF, 0xA8F0FD, 0x7CE9FC, 0x4DE0FB, 0x7AE9FC, 0xB5E6F2, 0x9CDDED, 0x808080, 0x808080, false},
};

// Moves each side out by d. A negative d shrinks the rectangle, which is how Paint steps inside a
// border.
TRect inflated(TRect r, int d) {
    return {r.Left - d, r.Top - d, r.Right + d, r.Bottom + d};
}

}  // namespace

// isComCtl6_ is read once here and kept for the button's life, while the active theme is asked for
// again at each paint.
TExGridButton::TExGridButton(QWidget* parent)
    : TGraphicControl(parent),
      glyph_(std::make_unique<TBitmap>()),
      glyphHot_(std::make_unique<TBitmap>()),
      glyphDown_(std::make_unique<TBitmap>()),
      glyphDisabled_(std::make_unique<TBitmap>()),
      glyphShade_(std::make_unique<TBitmap>()),
      isComCtl6_(IsComCtl6()) {
    resize(23, 22);
    // The button clicks itself on release, after its group has been told.
    SetControlStyle(ControlStyle().exclude(csClickEvents));
    // Without tracking, Qt sends moves just while a mouse button is held, and MouseMove could not
    // notice a hover that MouseEnter had turned down.
    setMouseTracking(true);
    // Its drawing is the program's to override and may free the window it sits on: drawn inside
    // the window's repaint, Qt would go on painting the freed window's widgets.
    SetPaintAhead(true);
}

// The button paints its caption with its own font; the widget's Qt font stays as it was.
void TExGridButton::FontChanged() { Invalidate(); }

// Gives back the mnemonic key that SetCaption grabbed; an id of 0 means there is none.
TExGridButton::~TExGridButton() {
    if (shortcutId_) releaseShortcut(shortcutId_);
}

// Stores the glyph and brings the bitmaps derived from it up to date. A grey disabled glyph is
// made just when none is present; one already there is kept.
void TExGridButton::SetGlyph(const TBitmap& Value) {
    glyph_->Assign(Value);
    if (glyphDisabled_->Empty() && !glyph_->Empty()) {
        // RGB32 gives four bytes a pixel, which the cast to QRgb below depends on.
        QImage grey = glyph_->Image().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < grey.height(); ++y) {
            // The non-const scanLine detaches the image, so the writes do not reach pixels shared
            // with the stored glyph.
            auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                const QRgb p = line[x];
                // Halving the average and adding 96 squeezes the greys into 96 to 223, which looks
                // faded. Pure red gives 255 / 3 = 85, then 42, then 138.
                const int level = ((qRed(p) + qGreen(p) + qBlue(p)) / 3) / 2 + 96;
                line[x] = qRgb(level, level, level);
            }
        }
        glyphDisabled_->SetImage(grey);
    }
    // The silhouette comes from the glyph's pixels, so a new glyph makes the old one stale.
    if (shaded_) buildShade();
    Invalidate();
}

void TExGridButton::buildShade() {
    // Every pixel that is not the transparent colour becomes mid grey: the glyph's silhouette.
    glyphShade_->Assign(TBitmap());
    // The shade was cleared first, so an empty glyph leaves an empty shade, which Paint skips.
    if (glyph_->Empty()) return;
    // Resolved to plain RGB so that it can be compared with the pixels below.
    const TColor transparent = ColorToRGB(glyph_->TransparentColor());
    QImage shade = glyph_->Image().convertToFormat(QImage::Format_RGB32);
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    for (int y = 0; y < shade.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shade.scanLine(y));
        for (int x = 0; x < shade.width(); ++x)
            if (FromQRgb(line[x]) != transparent) line[x] = grey;
    }
    glyphShade_->SetImage(shade);
    // Pixels outside the silhouette still hold the transparent colour, so marking it here keeps
    // them from being drawn.
    glyphShade_->SetTransparentColor(transparent);
    glyphShade_->SetTransparent(true);
}

// Setters made here repaint even when the value is the same; those of the second macro below
// return early instead.
#define EX_SET_INVALIDATE(Setter, field, T) \
    void TExGridButton::Setter(T Value) {   \
        field = Value;                      \
        Invalidate();                       \
    }
EX_SET_INVALIDATE(SetColor, color_, TColor)
EX_SET_INVALIDATE(SetColorTo, colorTo_, TColor)
EX_SET_INVALIDATE(SetColorChecked, colorChecked_, TColor)
EX_SET_INVALIDATE(SetColorCheckedTo, colorCheckedTo_, TColor)
EX_SET_INVALIDATE(SetBorderColor, borderColor_, TColor)
EX_SET_INVALIDATE(SetRounded, rounded_, bool)
EX_SET_INVALIDATE(SetDropDownButton, dropDownButton_, bool)
EX_SET_INVALIDATE(SetStyle, style_, TExGridButtonStyle)
#undef EX_SET_INVALIDATE

#define EX_SET_ON_CHANGE(Setter, field, T) \
    void TExGridButton::Setter(T Value) {  \
        if (field == Value) return;        \
        field = Value;                     \
        Invalidate();                      \
    }
EX_SET_ON_CHANGE(SetFlat, flat_, bool)
EX_SET_ON_CHANGE(SetShowCaption, showCaption_, bool)
EX_SET_ON_CHANGE(SetLayout, layout_, TButtonLayout)
EX_SET_ON_CHANGE(SetSpacing, spacing_, int32_t)
#undef EX_SET_ON_CHANGE

void TExGridButton::SetMargin(int32_t Value) {
    // -1 is a real value, telling CalcLayout to work the margin out itself. Anything lower is
    // ignored.
    if (Value == margin_ || Value < -1) return;
    margin_ = Value;
    Invalidate();
}

void TExGridButton::SetShaded(bool Value) {
    shaded_ = Value;
    // Turning the shade off leaves the bitmap in place, since Paint tests shaded_ before using it.
    if (Value) buildShade();
}

void TExGridButton::SetGroupIndex(int32_t Value) {
    if (groupIndex_ == Value) return;
    groupIndex_ = Value;
    // Joining a group while down raises a down sibling, and the siblings take over this button's
    // allowAllUp_.
    updateExclusive();
}

void TExGridButton::SetAllowAllUp(bool Value) {
    if (allowAllUp_ == Value) return;
    allowAllUp_ = Value;
    // The siblings copy the new value in ButtonPressed, so a group shares one setting.
    updateExclusive();
}

// Changes the down state under the rules of the button's kind. A tasCheck button switches on its
// own, while a grouped one also raises its siblings. With A down in a group, B.SetDown(true) sets
// B and then clears A through ButtonPressed.
void TExGridButton::SetDown(bool Value) {
    // A plain button outside a group cannot stay down, so a request for it becomes a request for
    // up.
    if (groupIndex_ == 0 && style_ != tasCheck) Value = false;
    if (style_ == tasCheck) {
        down_ = Value;
        Invalidate();
        return;
    }
    // In a group that must keep one button down, the down button refuses to rise here; it is
    // raised by ButtonPressed when a sibling goes down.
    if (Value == down_ || (down_ && !allowAllUp_)) return;
    down_ = Value;
    if (Value) {
        // After a mouse press state_ is bsDown already, and MouseUp asks for the repaint itself.
        if (state_ == bsUp) Invalidate();
        state_ = bsExclusive;
        // down_ has to be set by now, because the siblings read it from the sender.
        updateExclusive();
    } else {
        state_ = bsUp;
        Invalidate();
    }
}

void TExGridButton::SetAutoThemeAdapt(bool Value) {
    autoThemeAdapt_ = Value;
    // Turning the setting off leaves the current colours alone.
    if (Value) ThemeAdapt();
}

// Besides the text this moves the keyboard shortcut: "&Open" grabs Alt+O, and a caption without a
// mnemonic grabs nothing.
void TExGridButton::SetCaption(const QString& Value) {
    if (caption_ == Value) return;
    caption_ = Value;
    // Without this the old caption's key would go on reaching the button.
    if (shortcutId_) releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    const QKeySequence key = QKeySequence::mnemonic(Value);
    if (!key.isEmpty()) shortcutId_ = grabShortcut(key);
    Invalidate();
}

// Copies one row of kLooks into the button; an index outside the table changes nothing. It also
// makes the button flat and clears borderColor_, so a border of the program's own must be set
// after the look.
void TExGridButton::SetLook(int32_t Value) {
    if (Value < 0 || Value >= int32_t(std::size(kLooks))) return;
    const LookPreset& p = kLooks[Value];
    color_ = p.color;
    colorTo_ = p.colorTo;
    colorHot_ = p.hot;
    colorHotTo_ = p.hotTo;
    colorDown_ = p.down;
    colorDownTo_ = p.downTo;
    colorChecked_ = p.checked;
    colorCheckedTo_ = p.checkedTo;
    borderDownColor_ = p.borderDown;
    borderHotColor_ = p.borderHot;
    rounded_ = p.rounded;
    borderColor_ = clNone;
    flat_ = true;
    Invalidate();
}

// Schemes 1, 2 and 3 map to looks 2, 3 and 4, and anything else gets look 1. The colours the
// button had are overwritten.
void TExGridButton::ThemeAdapt() {
    switch (CurrentXPColorScheme()) {
        case 1:
            SetLook(2);
            break;
        case 2:
            SetLook(3);
            break;
        case 3:
            SetLook(4);
            break;
        default:
            SetLook(1);
            break;
    }
}

void TExGridButton::Loaded() {
    if (shaded_) buildShade();
    // The theme's look goes on last and replaces colours set before this point.
    if (autoThemeAdapt_) ThemeAdapt();
}

// Tells the direct children of the same parent, this button included, that it has changed. Buttons
// under another parent are not reached, even with an equal group index.
void TExGridButton::updateExclusive() {
    if (groupIndex_ == 0 || !parentWidget()) return;
    for (QObject* child : parentWidget()->children())
        if (auto* b = dynamic_cast<TExGridButton*>(child)) b->ButtonPressed(groupIndex_, this);
}

// Receives a sibling's change: rises if both are down, then takes the sender's allowAllUp_. The
// sender passes through here too and keeps its own state because of the Sender test.
void TExGridButton::ButtonPressed(int32_t Group, TExGridButton* Sender) {
    if (Group != groupIndex_) return;
    if (Sender != this && Sender->down_ && down_) {
        // Set directly, since SetDown would refuse to raise a down button while allowAllUp_ is
        // false.
        down_ = false;
        state_ = bsUp;
        if (QAction* a = Action(); a && a->isCheckable()) a->setChecked(false);
        Invalidate();
    }
    // Copied even when nothing was raised; this is how SetAllowAllUp reaches the rest of the
    // group.
    allowAllUp_ = Sender->allowAllUp_;
}

// Triggers the action first and then runs the inherited click. Neither step here changes down_;
// MouseUp has done that before calling.
void TExGridButton::Click() {
    // The action's trigger reaches the program's slots, which may free the button.
    if (QAction* a = Action())
        if (!plat::runOut(this, [a] { a->trigger(); })) return;
    if (!plat::runOut(this, [&] { TGraphicControl::Click(); })) return;
}

// Starts a press, or opens the drop-down when the pointer is in the strip at the right edge. It
// changes the look and sets dragging_; the click itself waits for MouseUp.
void TExGridButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Every handler here is the program's code and may free the button.
    if (!plat::runOut(this, [&] { TGraphicControl::MouseDown(Button, Shift, X, Y); })) return;
    if (Button != mbLeft || !isEnabled()) return;
    if (Shift.contains(ssDouble) && down_ && !plat::runOut(this, [&] { DblClick(); })) return;
    // The strip is the last 12 pixels: at a width of 23 it starts at X = 11. This path leaves
    // dragging_ false, so the release that follows does not click the button.
    if (dropDownButton_ && X >= width() - kDropDownWidth) {
        state_ = bsUp;
        // The handler runs before dropDownMenu_ is read, so a menu it assigns or fills is the one
        // shown.
        if (!plat::callOut(this, OnDropDown, this)) return;
        if (dropDownMenu_) {
            const QPoint at = parentWidget() ? parentWidget()->mapToGlobal(QPoint(x(), y() + height()))
                                             : mapToGlobal(QPoint(0, height()));
            // popup returns at once, unlike exec, so the menu runs after this handler has ended.
            dropDownMenu_->popup(at);
        }
        return;
    }
    if (!down_) {
        state_ = bsDown;
        Invalidate();
    }
    // A checked button skips the block above because down_ is set, yet it has to show the press as
    // well.
    if (style_ == tasCheck) {
        state_ = bsDown;
        Invalidate();
    }
    dragging_ = true;
}

// While a press is held, the look follows the pointer in and out of the button; otherwise a missed
// hover is picked up.
void TExGridButton::MouseMove(TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TGraphicControl::MouseMove(Shift, X, Y); })) return;
    if (dragging_) {
        // The state for a pointer outside: a grouped button that is down keeps bsExclusive and an
        // up one shows bsUp. Inside, the up one shows bsDown.
        TButtonState s = down_ ? bsExclusive : bsUp;
        if (X >= 0 && X < width() && Y >= 0 && Y <= height()) s = down_ ? bsExclusive : bsDown;
        // A checked tasCheck button looks down wherever the pointer is.
        if (style_ == tasCheck && down_) s = bsDown;
        if (s != state_) {
            state_ = s;
            Invalidate();
        }
    } else if (!mouseInControl_) {
        updateTracking();
    }
}

void TExGridButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TGraphicControl::MouseUp(Button, Shift, X, Y); })) return;
    // Without a press that began on the button there is nothing to finish; a press in the
    // drop-down strip or one cut short by disabling ends here.
    if (!dragging_) return;
    dragging_ = false;
    const bool inside = X >= 0 && X < width() && Y >= 0 && Y <= height();
    if (groupIndex_ == 0) {
        state_ = bsUp;
        if (style_ == tasCheck) {
            SetDown(!down_);
            state_ = bsUp;
        }
        if (inside && state_ != bsExclusive && state_ != bsDown) Invalidate();
    } else if (inside) {
        // In a group that must keep one down, SetDown ignores the request to rise, so clicking the
        // down button leaves it down. With allowAllUp_ the same click raises it.
        SetDown(!down_);
        // Needed because SetDown does not repaint a button that goes down from bsDown.
        if (down_) Invalidate();
    } else {
        // A release outside that came without a move out still leaves the button up.
        state_ = down_ ? bsExclusive : bsUp;
        Invalidate();
    }
    if (inside && !plat::runOut(this, [&] { Click(); })) return;
    // MouseLeave keeps the hot look during a press, so it is checked again now that the press is
    // over.
    updateTracking();
}

// Compares the real pointer position with mouseInControl_ and runs the enter or leave step when
// they differ. Those steps reach program code that may free the button, so callers do nothing
// after this.
void TExGridButton::updateTracking() {
    if (!flat_ || !isEnabled()) return;
    const bool over = QApplication::widgetAt(QCursor::pos()) == this || underMouse();
    if (over == mouseInControl_) return;
    if (over)
        MouseEnter();
    else
        MouseLeave();
}

void TExGridButton::MouseEnter() {
    // The hot look waits while a widget has grabbed the mouse. mouseInControl_ then stays false,
    // so a later MouseMove on a flat button tries again.
    if (isEnabled() && !mouseInControl_ && !QWidget::mouseGrabber()) {
        mouseInControl_ = true;
        Invalidate();
    }
    if (!plat::runOut(this, [&] { TGraphicControl::MouseEnter(); })) return;
}

void TExGridButton::MouseLeave() {
    // During a press the button stays hot though the pointer has left; updateTracking clears it
    // after the release.
    if (mouseInControl_ && isEnabled() && !dragging_) {
        mouseInControl_ = false;
        Invalidate();
    }
    if (!plat::runOut(this, [&] { TGraphicControl::MouseLeave(); })) return;
}

void TExGridButton::changeEvent(QEvent* event) {
    TGraphicControl::changeEvent(event);
    switch (event->type()) {
        case QEvent::EnabledChange:
            if (!isEnabled()) {
                // Dropping dragging_ cancels a press in progress, so its release no longer clicks.
                state_ = bsDisabled;
                dragging_ = false;
                mouseInControl_ = false;
            } else if (state_ == bsDisabled) {
                // Rebuilt from down_, which survives being disabled. A checked tasCheck outside a
                // group gets bsUp here, and Paint still shows it down.
                state_ = (down_ && groupIndex_ != 0) ? bsExclusive : bsUp;
            }
            Invalidate();
            break;
        case QEvent::FontChange:
        case QEvent::PaletteChange:
            Invalidate();
            break;
        case QEvent::StyleChange:
        case QEvent::ThemeChange:
            // The scheme may have changed with the theme, so the matching look is chosen again.
            if (autoThemeAdapt_) ThemeAdapt();
            break;
        default:
            break;
    }
}

// Answers the mnemonic key that SetCaption grabbed; shortcuts with another id go to the base
// class.
bool TExGridButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        auto* se = static_cast<QShortcutEvent*>(event);
        if (se->shortcutId() == shortcutId_) {
            guarded([&] {
                if (isEnabled() && isVisible() && parentWidget() && parentWidget()->isVisible()) Click();
            });
            // The event counts as handled even when the button is disabled or hidden and Click did
            // not run.
            return true;
        }
    }
    return TGraphicControl::event(event);
}

// Picks the glyph in the order disabled, pressed, hot, normal, and falls back to the main glyph
// where the special one is empty. The result refers to the button's own bitmap, not a copy.
const TBitmap& TExGridButton::chosenGlyph(TButtonState State, bool Hot) const {
    if (State == bsDisabled) return glyphDisabled_->Empty() ? *glyph_ : *glyphDisabled_;
    if (State == bsDown || State == bsExclusive) return glyphDown_->Empty() ? *glyph_ : *glyphDown_;
    if (Hot) return glyphHot_->Empty() ? *glyph_ : *glyphHot_;
    return *glyph_;
}

// Places glyph and caption next to each other along one axis and centres them across it. With a 60
// by 22 client, glyph left at 16 by 16, text 24 by 13, margin -1 and spacing 4, the margin is (60
// - 44 + 1) / 2 = 8, so the glyph starts at 8 and the text at 28. Across, they start at 3 and 5.
TExGridButton::TContentLayout TExGridButton::CalcLayout(const TRect& Client, const QPoint& Offset,
                                                        const QSize& GlyphSize, bool RightToLeft) {
    TButtonLayout layout = layout_;
    // Right-to-left reading mirrors the left and right layouts; top and bottom stay as they are.
    if (RightToLeft) {
        if (layout == blGlyphLeft)
            layout = blGlyphRight;
        else if (layout == blGlyphRight)
            layout = blGlyphLeft;
    }
    const QSize client(Client.Width(), Client.Height());
    QSize text(0, 0);
    if (!caption_.isEmpty()) {
        TRect bounds{0, 0, client.width(), 0};
        // DT_CALCRECT measures the text into bounds and draws nothing.
        Canvas().DrawText(caption_, bounds, DT_CALCRECT | (RightToLeft ? DT_RTLREADING : 0));
        text = QSize(bounds.Width(), bounds.Height());
    }
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    // Along the layout axis (a) and across it (c).
    const int clientA = horizontal ? client.width() : client.height();
    const int clientC = horizontal ? client.height() : client.width();
    const int glyphA = horizontal ? GlyphSize.width() : GlyphSize.height();
    const int glyphC = horizontal ? GlyphSize.height() : GlyphSize.width();
    const int textA = horizontal ? text.width() : text.height();
    const int textC = horizontal ? text.height() : text.width();
    // Local copies, so that -1 stays stored and is worked out again at the next size.
    int margin = margin_, spacing = spacing_;
    // A gap makes sense just between two items; this also replaces a spacing of -1.
    if (textA == 0 || glyphA == 0) spacing = 0;
    if (margin == -1) {
        if (spacing == -1) {
            // Both are free: the spare room is split into three equal parts. In the example above
            // that is (60 - 40) / 3 = 6 before the glyph, 6 between and the rest after the text.
            margin = (clientA - (glyphA + textA)) / 3;
            spacing = margin;
        } else {
            margin = (clientA - (glyphA + spacing + textA) + 1) / 2;
        }
    } else if (spacing == -1) {
        // The margin is fixed, so the text is centred in the room after the glyph. With margin 4
        // the spacing is (60 - 4 - 16 - 24) / 2 = 8.
        spacing = ((clientA - margin - glyphA) - textA) / 2;
    }
    int glyphPosA = 0, textPosA = 0;
    if (layout == blGlyphLeft || layout == blGlyphTop) {
        glyphPosA = margin;
        textPosA = glyphPosA + glyphA + spacing;
    } else {
        // Measured from the far edge: with margin 8 and spacing 4 the glyph starts at 60 - 8 - 16
        // = 36 and the text at 8.
        glyphPosA = clientA - margin - glyphA;
        textPosA = glyphPosA - spacing - textA;
    }
    const int glyphPosC = (clientC - glyphC + 1) / 2, textPosC = (clientC - textC + 1) / 2;
    QPoint glyph = horizontal ? QPoint(glyphPosA, glyphPosC) : QPoint(glyphPosC, glyphPosA);
    QPoint textPos = horizontal ? QPoint(textPosA, textPosC) : QPoint(textPosC, textPosA);
    const QPoint shift = QPoint(Client.Left, Client.Top) + Offset;
    glyph += shift;
    textPos += shift;
    if (caption_.isEmpty()) glyph = QPoint(0, 0);
    return {glyph, TRect{textPos.x(), textPos.y(), textPos.x() + text.width(), textPos.y() + text.height()}};
}

// Fills R plainly when To is clNone, outlined in Pen, or as a vertical gradient outlined in
// GradientBorder. A Pen of clNone takes the fill colour, so no separate outline shows.
void TExGridButton::fill(TColor From, TColor To, TColor Pen, TColor GradientBorder, const TRect& R) {
    TCanvas& c = Canvas();
    if (To == clNone) {
        c.Brush().SetColor(From);
        c.Pen().SetColor(Pen == clNone ? From : Pen);
        c.Rectangle(R);
    } else {
        DrawBandGradient(c, From, To, GradientBorder, kGradientSteps, R, false);
    }
}

// Draws the button from its fields in the numbered steps below. The order matters: each step
// paints over the last, and r shrinks on the way until it is the room left for glyph and caption.
void TExGridButton::Paint() {
    TCanvas& c = Canvas();
    c.Font().Assign(Font());
    const bool enabled = isEnabled();
    // 1. The state the look follows (enabling keeps state_ in step; a checked tasCheck looks down).
    TButtonState state = enabled ? state_ : bsDisabled;
    if (enabled && state == bsDisabled) state = (down_ && groupIndex_ != 0) ? bsExclusive : bsUp;
    if (style_ == tasCheck && down_) state = bsDown;
    const bool hot = mouseInControl_ && enabled;
    const bool pressed = state == bsDown || state == bsExclusive;
    TRect r = TRect::fromQRect(rect());

    // 2. Flat: the colours and borders.
    if (flat_) {
        // Leaves a free pixel around the fill; for a rounded button the outline, drawn one pixel
        // larger than r, goes there.
        if (borderDownColor_ == clNone || rounded_) r = inflated(r, -1);
        if (!hot) {
            if (style_ == tasCheck && down_) {
                fill(colorChecked_, colorCheckedTo_, borderDownColor_, borderDownColor_, r);
            } else {
                if (colorTo_ == clNone) {
                    c.Brush().SetColor(color_);
                    c.FillRect(r);
                } else {
                    // A rounded button passes no border to the gradient, as a square one would
                    // show at the corners.
                    const TColor border = rounded_ ? clNone : (down_ ? borderDownColor_ : borderColor_);
                    DrawBandGradient(c, color_, colorTo_, border, kGradientSteps, r, false);
                }
                if (borderColor_ != clNone) {
                    c.Pen().SetColor(borderColor_);
                    c.Brush().SetStyle(bsClear);
                    if (rounded_) {
                        const TRect o = inflated(r, 1);
                        c.RoundRect(o.Left, o.Top, o.Right, o.Bottom, 8, 8);
                    } else {
                        c.Rectangle(r);
                    }
                    c.Brush().SetStyle(bsSolid);
                }
            }
        } else {
            // A checked tasCheck always looks down; only the mouse held on it shows the down colours.
            TColor from = colorHot_, to = colorHotTo_, border = borderHotColor_;
            if (state == bsDown && (style_ != tasCheck || !down_ || dragging_)) {
                from = colorDown_, to = colorDownTo_, border = borderDownColor_;
            } else if (style_ == tasCheck && down_) {
                from = colorChecked_, to = colorCheckedTo_, border = borderDownColor_;
            }
            // The rounded outline is drawn separately below, so the fill must not add a square
            // one.
            const TColor pen = rounded_ ? clNone : border;
            fill(from, to, pen, pen, r);
            if (rounded_ && border != clNone) {
                c.Pen().SetColor(border);
                c.Brush().SetStyle(bsClear);
                const TRect o = inflated(r, 1);
                c.RoundRect(o.Left, o.Top, o.Right, o.Bottom, 8, 8);
                c.Brush().SetStyle(bsSolid);
            }
            // The line that sets off the drop-down strip belongs to the hot look; it is not drawn
            // while the pointer is elsewhere.
            if (dropDownButton_ && border != clNone) {
                c.Pen().SetColor(border);
                c.MoveTo(r.Right - kDropDownWidth, r.Top);
                c.LineTo(r.Right - kDropDownWidth, r.Bottom);
            }
        }
        // Steps inside the border, so the content does not touch it.
        r = inflated(r, -1);
    } else {
        // 3. A raised push button, themed or classic.
        if (IsWindowsXPOrLater() && autoXPStyle_ && isComCtl6_ && IsThemeActive()) {
            // Pressed wins over hot, since a held button is usually under the pointer as well.
            const int themeState = pressed ? PBS_PRESSED : hot ? PBS_HOT : PBS_NORMAL;
            DrawThemeBackground(OpenThemeData(this, u"button"), c, BP_PUSHBUTTON, themeState, r);
        } else {
            // DFCS_ADJUSTRECT asks for r to be shrunk to the area inside the frame, where the
            // content then goes.
            DrawFrameControl(c, r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0));
        }
    }

    // 4. The pressed look and the content's offset.
    QPoint offset(0, 0);
    if (pressed) {
        // A grouped button that is down shows the checked colours, except that a flat one under
        // the pointer keeps the hot colours already painted.
        if (state == bsExclusive && (!flat_ || !hot)) {
            const TColor pen = down_ ? borderDownColor_ : borderColor_;
            // For a flat button, growing r by one undoes the shrink at the end of step 2, so the
            // fill covers what was painted there.
            fill(colorChecked_, colorCheckedTo_, pen, pen, inflated(r, 1));
        }
        // A raised button moves its content down and right when pressed; the flat, shaded one
        // below lifts it up and left under the pointer instead.
        if (!flat_) offset = QPoint(1, 1);
    } else if (flat_ && hot && shaded_) {
        offset = QPoint(-1, -1);
    }

    // 5. The drop-down arrow.
    if (dropDownButton_) {
        // The arrow is 4 wide and 2 high around the middle of r. With r.Right at 60 its corners
        // are at x = 52 and 56 and its tip at 54.
        const int m = r.Top + (r.Bottom - r.Top) / 2;
        c.Pen().SetColor(c.Font().Color());
        c.Brush().SetColor(c.Font().Color());
        c.Polygon({QPoint(r.Right - 8, m - 1), QPoint(r.Right - 4, m - 1), QPoint(r.Right - 6, m + 1)});
        // Must come before CalcLayout, so that glyph and caption are laid out beside the strip and
        // not under the arrow.
        r.Right -= kDropDownWidth;
    }

    // 6. Glyph and caption.
    const TButtonState drawState = (down_ && groupIndex_ != 0) ? bsExclusive : state;
    const bool drawPressed = drawState == bsDown || drawState == bsExclusive;
    const TBitmap& glyph = chosenGlyph(drawState, hot && !drawPressed);
    // A size of zero tells CalcLayout to leave out the gap between glyph and caption.
    const QSize glyphSize = glyph.Empty() ? QSize(0, 0) : QSize(glyph.Width(), glyph.Height());
    const TContentLayout lay = CalcLayout(r, offset, glyphSize, layoutDirection() == Qt::RightToLeft);
    if (!glyph.Empty()) {
        // The silhouette goes down first and the glyph on top of it, which leaves the grey showing
        // as a shadow at the lower right.
        if (hot && shaded_ && enabled && !drawPressed && !glyphShade_->Empty()) {
            const QPoint at = caption_.isEmpty() ? lay.GlyphPos : lay.GlyphPos + QPoint(2, 2);
            c.Draw(at.x(), at.y(), *glyphShade_);
        }
        // Drawn from a copy, so that turning transparency on does not alter the stored glyph.
        TBitmap g(glyph);
        g.SetTransparent(true);
        c.Draw(lay.GlyphPos.x(), lay.GlyphPos.y(), g);
    }
    if (showCaption_ && !caption_.isEmpty()) {
        TRect text = lay.TextBounds;
        // Cancels the (-1, -1) offset of step 4 for the caption: the glyph lifts and the text
        // stays in place.
        if (hot && shaded_ && enabled && flat_ && !drawPressed)
            text = {text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1};
        // With a solid brush the text would be drawn on a filled box.
        c.Brush().SetStyle(bsClear);
        const unsigned flags = DT_CENTER | DT_VCENTER | (layoutDirection() == Qt::RightToLeft ? DT_RTLREADING : 0);
        // Disabled text looks engraved: a light copy one pixel down and right, then the darker
        // text over it. The font colour is put back afterwards.
        if (!enabled) {
            const TColor keep = c.Font().Color();
            TRect shadow{text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1};
            c.Font().SetColor(clBtnHighlight);
            c.DrawText(caption_, shadow, flags);
            c.Font().SetColor(clBtnShadow);
            c.DrawText(caption_, text, flags);
            c.Font().SetColor(keep);
        } else {
            c.DrawText(caption_, text, flags);
        }
        c.Brush().SetStyle(bsSolid);
    }
}

// ---------------------------------------------------------------------------------------------------
// TExCheckBox

namespace {

// The strip and the corner are repaint areas. Both are larger than either box, so they fit the
// themed and the classic one.
constexpr int kThemedBox = 14, kClassicBox = 13, kBoxStrip = 20, kBoxCorner = 16;

}  // namespace

TExCheckBox::TExCheckBox(QWidget* parent) : TCustomControl(parent) {
    resize(98, 20);
    // The box clicks itself once it has toggled; no tab stop, but a click focuses it.
    SetControlStyle(ControlStyle().exclude(csClickEvents));
    setFocusPolicy(Qt::ClickFocus);
    // Painted ahead of its window's repaint, as the buttons are: a drawing the program overrides
    // may free the window, which Qt would go on painting.
    SetPaintAhead(true);
    // Grabs the key of the caption the box starts with; later captions do this in SetCaption.
    const QKeySequence key = QKeySequence::mnemonic(caption_);
    if (!key.isEmpty()) shortcutId_ = grabShortcut(key);
}

// The box paints its caption with its own font; the widget's Qt font stays as it was.
void TExCheckBox::FontChanged() { Invalidate(); }

TExCheckBox::~TExCheckBox() = default;

void TExCheckBox::SetCaption(const QString& Value) {
    caption_ = Value;
    if (shortcutId_) releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    const QKeySequence key = QKeySequence::mnemonic(Value);
    if (!key.isEmpty()) shortcutId_ = grabShortcut(key);
    Invalidate();
}

// Repaints the whole box, even when SetState finds the state unchanged.
void TExCheckBox::SetChecked(bool Value) {
    SetState(Value ? cbChecked : cbUnchecked);
    Invalidate();
}

// Repaints just the strip that holds the box. At a width of 98 with the box on the right that is x
// from 78 to 98, and the themed box lies at 83 to 97.
void TExCheckBox::SetState(TCheckBoxState Value) {
    if (state_ == Value) return;
    state_ = Value;
    const int x = alignment_ == taRightJustify ? width() - kBoxStrip : 0;
    update(QRect(x, 0, kBoxStrip, height()));
}

#define EX_CB_SET_ON_CHANGE(Setter, field, T) \
    void TExCheckBox::Setter(T Value) {       \
        if (field == Value) return;           \
        field = Value;                        \
        Invalidate();                         \
    }
EX_CB_SET_ON_CHANGE(SetAlignment, alignment_, TAlignment)
EX_CB_SET_ON_CHANGE(SetButtonVertAlign, buttonVertAlign_, TTextLayout)
EX_CB_SET_ON_CHANGE(SetEllipsis, ellipsis_, bool)
#undef EX_CB_SET_ON_CHANGE

void TExCheckBox::SetTransparent(bool Value) {
    transparent_ = Value;
    Invalidate();
}

void TExCheckBox::SetColor(TColor Value) {
    color_ = Value;
    Invalidate();
}

// Read-only blocks the user's ways of changing the box, while SetChecked still works for the
// program. KeyUp and MouseUp run Click even when nothing was toggled.
void TExCheckBox::Toggle() {
    if (!readOnly_) SetChecked(!Checked());
}

// Gives the box's place for both Paint and the small repaints, so they must pass the same Themed
// answer. At a height of 20, centred gives y = 10 - 6 = 4; at the bottom it is 6 for the themed
// box and 3 for the classic one.
TRect TExCheckBox::BoxRect(bool Themed) const {
    const int size = Themed ? kThemedBox : kClassicBox;
    const int x = alignment_ == taRightJustify ? width() - (Themed ? 15 : 13) : 0;
    int y = 4;
    if (buttonVertAlign_ == tlCenter) y = height() / 2 - 6;
    if (buttonVertAlign_ == tlBottom) y = height() - (Themed ? 14 : 17);
    return {x, y, x + size, y + size};
}

// Repaints 16 by 16 pixels from the box's corner, enough for a change of the pressed or hot look
// without redrawing the caption.
void TExCheckBox::invalidateBoxCorner() {
    const TRect box = BoxRect(IsThemedComCtl6());
    update(QRect(box.Left, box.Top, kBoxCorner, kBoxCorner));
}

void TExCheckBox::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Return acts as Tab: the inherited handler below sees VK_TAB, and a Tab press is posted so
    // that it arrives as a key event of its own.
    if (Key == VK_RETURN && returnIsTab_) {
        Key = VK_TAB;
        plat::postAheadOfInput(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    }
    if (Key == VK_SPACE) {
        // Shows the box pressed while Space is held; the toggle waits for KeyUp.
        down_ = true;
        invalidateBoxCorner();
    }
    if (!plat::runOut(this, [&] { TCustomControl::KeyDown(Key, Shift); })) return;
}

void TExCheckBox::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_SPACE) {
        down_ = false;
        // The new state is in place before Click, so the handler reads the toggled value.
        Toggle();
        // The click handler may free the box.
        if (!plat::runOut(this, [&] { Click(); })) return;
    }
    if (!plat::runOut(this, [&] { TCustomControl::KeyUp(Key, Shift); })) return;
}

void TExCheckBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // mouseDown_ records that a press is held, while down_ records whether the box looks pressed;
    // MouseMove changes the second and leaves the first.
    mouseDown_ = true;
    // Taking the focus runs OnEnter; it and OnMouseDown are the program's code and may free the box.
    if (!hasFocus() && !plat::runOut(this, [&] { setFocus(Qt::MouseFocusReason); })) return;
    if (!plat::runOut(this, [&] { TCustomControl::MouseDown(Button, Shift, X, Y); })) return;
    // The press holds the mouse until its release, wherever the pointer goes.
    down_ = true;
    if (IsWindowsXPOrLater()) invalidateBoxCorner();
}

void TExCheckBox::MouseMove(TShiftState Shift, int X, int Y) {
    if (mouseDown_) {
        const bool inside = X >= 0 && X <= width() && Y >= 0 && Y <= height();
        // Repaints just when the pointer crosses the edge, not on each move.
        if (inside != down_) {
            down_ = inside;
            invalidateBoxCorner();
        }
    }
    if (!plat::runOut(this, [&] { TCustomControl::MouseMove(Shift, X, Y); })) return;
}

void TExCheckBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    down_ = false;
    const bool inside = X >= 0 && X <= width() && Y >= 0 && Y <= height();
    // A release toggles the box if the press began here, the pointer is still inside and the box
    // still has the focus. Moving off before letting go, or a handler that took the focus away,
    // cancels the click.
    if (inside && hasFocus() && mouseDown_) {
        Toggle();
        if (!plat::runOut(this, [&] { Click(); })) return;
    }
    mouseDown_ = false;
    if (!plat::runOut(this, [&] { TCustomControl::MouseUp(Button, Shift, X, Y); })) return;
    if (IsWindowsXPOrLater()) invalidateBoxCorner();
}

void TExCheckBox::MouseEnter() {
    // Shows in the themed drawing; the classic one has no hot look.
    hot_ = true;
    invalidateBoxCorner();
    if (!plat::runOut(this, [&] { TCustomControl::MouseEnter(); })) return;
}

void TExCheckBox::MouseLeave() {
    hot_ = false;
    invalidateBoxCorner();
    if (!plat::runOut(this, [&] { TCustomControl::MouseLeave(); })) return;
}

void TExCheckBox::DoEnter() {
    // Paint draws the focus rectangle from this field. That rectangle surrounds the caption, so
    // the whole control is repainted.
    focused_ = true;
    Invalidate();
    if (!plat::runOut(this, [&] { TCustomControl::DoEnter(); })) return;
}

void TExCheckBox::DoExit() {
    focused_ = false;
    Invalidate();
    if (!plat::runOut(this, [&] { TCustomControl::DoExit(); })) return;
}

void TExCheckBox::changeEvent(QEvent* event) {
    TCustomControl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) Invalidate();
}

bool TExCheckBox::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->shortcutId() == shortcutId_) {
        guarded([&] {
            if (isEnabled() && isVisible() && window()->isVisible()) {
                // The constructor allows focus by click alone, so the key moves the focus just
                // when the program has given the box a tab stop.
                if (focusPolicy() & Qt::TabFocus) setFocus(Qt::ShortcutFocusReason);
                Toggle();
            }
        });
        return true;
    }
    return TCustomControl::event(event);
}

// Draws background, box, caption and focus rectangle, in that order, from the state fields.
void TExCheckBox::Paint() {
    TCanvas& c = Canvas();
    c.Font().Assign(Font());
    if (!transparent_) {
        c.Brush().SetColor(color_);
        c.FillRect(TRect::fromQRect(rect()));
    }
    const bool enabled = isEnabled();
    const bool themed = IsThemedComCtl6();
    TRect box = BoxRect(themed);
    if (themed) {
        // In the theme's numbering each of the three check states is followed by its hot, pressed
        // and disabled forms. Checked starts at 5, so checked and pressed is 5 + 2 = 7. Disabled
        // wins over pressed, and pressed over hot.
        int state = state_ == cbChecked  ? CBS_CHECKEDNORMAL
                    : state_ == cbGrayed ? CBS_MIXEDNORMAL
                                         : CBS_UNCHECKEDNORMAL;
        if (!enabled)
            state += 3;
        else if (down_)
            state += 2;
        else if (hot_)
            state += 1;
        DrawThemeBackground(OpenThemeData(this, u"button"), c, BP_CHECKBOX, state, box);
    } else {
        unsigned flags = DFCS_BUTTONCHECK;
        if (state_ == cbChecked) flags |= DFCS_CHECKED;
        // The classic drawing shows the grayed state with the same inactive look as a disabled
        // box.
        if (state_ == cbGrayed || !enabled) flags |= DFCS_INACTIVE;
        DrawFrameControl(c, box, DFC_BUTTON, flags);
    }

    TRect text = TRect::fromQRect(rect());
    if (alignment_ == taRightJustify) {
        text.Left = 0;
        text.Right -= 9;
    } else {
        text.Left += 9;
    }
    // Matches the top position of the box, whose y is 4 unless it is centred or at the bottom.
    text.Top += 4;
    // With the box on the left the text starts at 9 + 6 = 15, one pixel past the themed box's 14.
    text.Left += 6;
    const unsigned flags = DT_LEFT | DT_TOP | DT_SINGLELINE | (ellipsis_ ? DT_END_ELLIPSIS : 0);
    c.Brush().SetStyle(bsClear);
    // The same engraved look as the button's, but in fixed white and grey instead of system
    // colours.
    if (!enabled) {
        const TColor keep = c.Font().Color();
        TRect shadow{text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1};
        c.Font().SetColor(clWhite);
        c.DrawText(caption_, shadow, flags);
        c.Font().SetColor(clGray);
        c.DrawText(caption_, text, flags);
        c.Font().SetColor(keep);
    } else {
        c.DrawText(caption_, text, flags);
    }
    c.Brush().SetStyle(bsSolid);
    if (focused_) {
        // Sized from the caption's extent, not from the control. Text starting at 15 and measuring
        // 40 by 13 gives a rectangle from 13 to 56 across and from 4 to 18 down.
        const QSize size = c.TextExtent(caption_);
        c.DrawFocusRect({text.Left - 2, text.Top, text.Left - 2 + size.width() + 1 + 2, text.Top + size.height() + 1});
    }
}
