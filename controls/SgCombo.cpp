/*
 * Draws a combo box's own button, frames and focus colours over what the base control paints, and
 * keeps a caption label beside it. Mouse and focus events keep flags and ask for a repaint;
 * paintEvent lets the base paint first, then covers the style's button and draws the borders
 * according to those flags. The label is a sibling on the combo's parent, not a child, so showing,
 * enabling, moving and reparenting have to be passed on to it by hand. Loaded or Init must run
 * once the colours are set, because the colour restored when the focus leaves is the one Init
 * recorded.
 */
#include "controls/SgCombo.h"
#include "platform/CallOut.h"

#include "platform/Guard.h"
#include "platform/Themes.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>

using namespace plat;

namespace ctl {

namespace {

// Asks for the state of the whole application: a left or right button held anywhere counts, so
// callers that mean a press on this combo must test the hover or the open list too.
bool mouseButtonDown() { return QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton); }

void frame(TCanvas& c, const TRect& r, TColor color) {
    c.Brush().SetColor(color);
    c.FrameRect(r);
}

TRect shrink(const TRect& r, int by) { return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by}; }

}  // namespace

// The button starts two pixels wider than the style's scroll bar, so a bar of 17 gives 19. This
// first value does not pass through the range check of SetButtonWidth.
TSgCustomCombo::TSgCustomCombo(QWidget* parent)
    : TCustomComboBox(parent), buttonWidth_(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 2) {
    // Without tracking, Qt sends move events only while a mouse button is held, and buttonHover_
    // would miss plain hovering.
    setMouseTracking(true);
    isThemed_ = IsComCtl6();
    labelFont_ = font();
}

// The label belongs to the combo's parent, so it would outlive the combo if it were not deleted
// here. If the parent deleted it first, the QPointer is null and the delete does nothing.
TSgCustomCombo::~TSgCustomCombo() { delete label_; }

// SetColor does not update normalColor_, so a colour changed later needs another Init to survive a
// round of focus. Call it while FocusColor is not showing, or that colour is recorded as the
// normal one.
void TSgCustomCombo::Init() { normalColor_ = Color(); }

void TSgCustomCombo::SelectItem(const QString& text) {
    const int i = Items().indexOf(text);
    if (i >= 0) SetItemIndex(i);
}

void TSgCustomCombo::Loaded() {
    oldColor_ = loadedColor_;
    if (!flatParentColor_ || flat_) SetColor(loadedColor_);
    if (label_) {
        if (!labelAlwaysEnabled_) label_->setEnabled(!testAttribute(Qt::WA_Disabled));
        if (parentFont_) label_->setFont(font());
    }
    updateLabel();
    // Comes after the colour is set above, so that the final colour is the one recorded.
    Init();
}

void TSgCustomCombo::SetBorderColor(TColor color) {
    if (color == borderColor_) return;
    borderColor_ = color;
    update();
}

void TSgCustomCombo::SetButtonWidth(int width) {
    if (width < 14 || width > 32) return;
    buttonWidth_ = width;
    update();
}

void TSgCustomCombo::SetEtched(bool on) {
    if (on == etched_) return;
    etched_ = on;
    update();
}

void TSgCustomCombo::SetFlat(bool on) {
    if (on == flat_) return;
    flat_ = on;
    if (flatParentColor_ && flat_) {
        // Without a parent there is no colour to take over, and the combo keeps the one it has.
        if (parentWidget()) TCustomComboBox::SetColor(parentColor());
    } else {
        TCustomComboBox::SetColor(loadedColor_);
    }
    update();
}

void TSgCustomCombo::SetFlatLineColor(TColor color) {
    flatLineColor_ = color;
    update();
}

void TSgCustomCombo::SetFlatParentColor(bool on) {
    flatParentColor_ = on;
    update();
}

void TSgCustomCombo::SetColor(TColor color) {
    if (loading_) loadedColor_ = color;
    TCustomComboBox::SetColor(color);
}

void TSgCustomCombo::SetEnabled(bool on) {
    const bool was = !testAttribute(Qt::WA_Disabled);
    setEnabled(on);
    // Qt hands the enabled state down to children only, and the label is a sibling.
    if (on != was && label_ && !labelAlwaysEnabled_) {
        label_->setEnabled(on);
        updateLabel();
    }
}

void TSgCustomCombo::setVisible(bool visible) {
    TCustomComboBox::setVisible(visible);
    // A label that has no parent would open as a window of its own, so it stays hidden.
    if (label_) label_->setVisible(visible && label_->parentWidget());
}

// This concerns the label alone: on gives it the combo's own font, off gives it back labelFont_.
void TSgCustomCombo::SetParentFont(bool on) {
    parentFont_ = on;
    if (label_) {
        label_->setFont(on ? font() : labelFont_);
        updateLabel();
    }
}

QString TSgCustomCombo::LabelCaption() const { return label_ ? label_->text() : QString(); }

void TSgCustomCombo::SetLabelCaption(const QString& caption) {
    if (!label_) {
        // Made on first use, so a combo that never gets a caption has no label and the other label
        // methods must allow for null.
        label_ = new QLabel(parentWidget());
        // As the label's buddy, the combo takes the focus when the caption's "&" shortcut is
        // pressed.
        label_->setBuddy(this);
        label_->setFont(parentFont_ ? font() : labelFont_);
    }
    label_->setText(caption);
    updateLabel();
}

void TSgCustomCombo::SetLabelPosition(TLabelPosition position) {
    labelPosition_ = position;
    updateLabel();
}

void TSgCustomCombo::SetLabelMargin(int margin) {
    labelMargin_ = margin;
    updateLabel();
}

void TSgCustomCombo::SetLabelTransparent(bool on) {
    labelTransparent_ = on;
    updateLabel();
}

void TSgCustomCombo::SetLabelAlwaysEnabled(bool on) {
    labelAlwaysEnabled_ = on;
    updateLabel();
}

void TSgCustomCombo::SetLabelFont(const QFont& font) {
    // The font passed in is not remembered, so SetParentFont(false) has to come first.
    if (parentFont_) return;  // the label follows the combo's font then
    labelFont_ = font;
    updateLabel();
}

// Sizes and places the label from the current caption, font and combo geometry; call it after a
// change to one of these. The width is measured without "&", which marks a shortcut and is not
// drawn: "&Name" is measured as "Name". adjustSize supplies the height, then the measured width
// replaces its width. The position is in the parent's coordinates, as geometry() is.
void TSgCustomCombo::updateLabel() {
    if (!label_) return;
    label_->setAutoFillBackground(!labelTransparent_);
    if (!parentFont_) label_->setFont(labelFont_);
    QString shown = label_->text();
    shown.remove(u'&');
    const int w = QFontMetrics(label_->font()).boundingRect(QRect(0, 0, 1000, 255), Qt::AlignLeft, shown).width();
    label_->adjustSize();
    label_->resize(w, label_->height());
    const TRect c = TRect::fromQRect(geometry());
    label_->move(LabelPlace(labelPosition_, label_->size(), c, labelMargin_));
    // A label without the combo's window waits hidden until the combo is placed.
    label_->setVisible(!isHidden() && label_->parentWidget());
}

void TSgCustomCombo::setLabelBold(bool on) {
    if (!FocusLabel || !label_) return;
    QFont f = label_->font();
    f.setBold(on);
    label_->setFont(f);
}

TColor TSgCustomCombo::parentColor() const {
    return parentWidget() ? FromQColor(parentWidget()->palette().color(QPalette::Window)) : ColorToRGB(clBtnFace);
}

bool TSgCustomCombo::themeActive() const { return isThemed_ && IsThemeActive(); }

// In an editable combo the focus sits in the line edit, so that counts as well. The null test on f
// matters: with no focus anywhere, f would otherwise equal the null lineEdit() of a combo that is
// not editable.
bool TSgCustomCombo::isHot() const {
    const QWidget* f = QApplication::focusWidget();
    return mouseIn_ || (f && (f == this || f == lineEdit()));
}

// Decides whether anything is drawn over the base control's picture. With IsVista set and no
// ButtonColor the answer is no, even for a flat combo or one with a border colour.
bool TSgCustomCombo::customPaint() const {
    if (IsVista && ButtonColor == clNone) return false;
    return flat_ || ButtonColor != clNone || borderColor_ != clNone || (FocusBorderColor != clNone && hasFocus_) ||
           (!isEnabled() && themeActive() && !DisabledBorder);
}

void TSgCustomCombo::paintEvent(QPaintEvent* event) {
    TCustomComboBox::paintEvent(event);
    if (!customPaint()) return;
    guarded([&] {
        TCanvas c;
        c.SetDevice(this);
        if (Style() != csSimple) {
            // the style's own button gives way to ours
            c.Brush().SetColor(Color());
            // Reaches four pixels further left than the button width: a combo 100 wide with a
            // button of 19 is cleared from x = 77.
            c.FillRect({width() - buttonWidth_ - 4, 0, width() + 2, height()});
            paintButton(c);
        }
        drawBorders(c);
        c.Release();
    });
}

void TSgCustomCombo::paintButton(TCanvas& c) {
    const int w = width(), b = buttonWidth_;
    // For a width of 100 and a button of 19 this spans x from 84 to 99. The branches below adjust
    // it: the coloured face moves it to 83..98, the classic button widens it to 80..99.
    TRect r{w - b + 2 + 1, 1, w - 1, height() - 1};
    if (ButtonColor != clNone) {
        TColor face = ButtonColor;
        // Later tests override earlier ones, so the pressed colour wins over the hover colour, and
        // it needs the pointer over the button.
        if (buttonHover_) face = ButtonColorHot;
        if (mouseButtonDown() && buttonHover_) face = ButtonColorDown;
        c.Pen().SetColor(face);
        c.Brush().SetColor(face);
        r = {r.Left - 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        c.FillRect(r);
        c.Pen().SetColor(ButtonBorderColor);
        c.MoveTo(r.Left, r.Top);
        c.LineTo(r.Left, r.Bottom);
        const TColor arrow = mouseButtonDown() ? ButtonTextColorDown : ButtonTextColor;
        c.Pen().SetColor(arrow);
        c.Brush().SetColor(arrow);
        c.Polygon({{r.Left + 4, r.Top + 7}, {r.Left + 10, r.Top + 7}, {r.Left + 7, r.Top + 10}});
    } else if (themeActive()) {
        // Pressed needs the list open as well as a mouse button held. An open list with no button
        // held shows the normal state, even under the pointer.
        int state = CBXS_NORMAL;
        if (!isEnabled()) state = CBXS_DISABLED;
        else if (mouseButtonDown() && DroppedDown()) state = CBXS_PRESSED;
        else if (!mouseButtonDown() && buttonHover_ && !DroppedDown()) state = CBXS_HOT;
        DrawThemeBackground(OpenThemeData(this, u"combobox"), c, CP_DROPDOWNBUTTON, state, r);
    } else {
        r = {r.Left - 4, r.Top + 1, r.Right, r.Bottom - 1};
        DrawFrameControl(c, r, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | (isEnabled() ? DFCS_FLAT : DFCS_INACTIVE));
    }
}

void TSgCustomCombo::drawBorders(TCanvas& c) {
    // An enabled combo that is painted only for its ButtonColor ends here and keeps the base
    // control's border.
    if (isEnabled() && !flat_ && borderColor_ == clNone && FocusBorderColor == clNone) return;
    if (IsVista && borderColor_ == clNone) return;
    drawBorder(c);
    if (Style() != csSimple && (!IsWinXP || !themeActive())) flattenButton(c);
}

void TSgCustomCombo::drawBorder(TCanvas& c) {
    const int w = width(), h = height(), b = buttonWidth_;
    TRect r{0, 0, w, h};
    // The cases run in order of precedence: the fixed frame of a disabled themed combo, then the
    // border colour, which gives way to a focus border colour while focused, then that focus
    // colour, and last the flat or plain look.
    if (!isEnabled() && isThemed_ && !DisabledBorder) {
        frame(c, r, RGB(127, 157, 185));
    } else if (borderColor_ != clNone && !(hasFocus_ && FocusBorderColor != clNone)) {
        frame(c, r, borderColor_);
    } else if (FocusBorderColor != clNone) {
        // Without the focus nothing is drawn, so the base control's border stays visible.
        if (hasFocus_) frame(c, r, FocusBorderColor);
    } else {
        const bool focusBorder = showsFocusBorder();
        const TColor outer = focusBorder ? clBtnFace : parentColor();
        const TColor inner = Color();
        if (focusBorder) {
            DrawEdge(c, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            frame(c, r, outer);
            r = shrink(r, 1);
            frame(c, r, inner);
        } else {
            // The outer ring takes the parent's colour and so blends into it. The inner rings stop
            // short of the button: at 100 by 24 with a button of 19 they are {1, 1, 80, 23} and
            // {2, 2, 79, 22}.
            frame(c, r, outer);
            r = shrink(r, 1);
            r.Right -= b;
            frame(c, r, outer);
            r = shrink(r, 1);
            frame(c, r, inner);
        }
        if (flat_ && flatLineColor_ != clNone) {
            c.Pen().SetColor(flatLineColor_);
            c.Pen().SetStyle(psSolid);
            c.MoveTo(0, h - 1);
            // The underline ends before the button: at a width of 100 with a button of 19 it runs
            // from x = 0 to 78.
            c.LineTo(w - b - 3, h - 1);
        }
    }
}

void TSgCustomCombo::flattenButton(TCanvas& c) {
    const int w = width(), h = height(), b = buttonWidth_;
    // Protects the middle of the button, which paintButton has already drawn, so that the fill
    // below reaches only the rim around it.
    c.ExcludeClipRect({w - b + 4, 4, w - 4, h - 4});
    TRect r = shrink({w - b - 2, 0, w, h}, 2);
    if (!isHot()) {
        r = {r.Left, r.Top + 1, r.Right - 1, r.Bottom - 1};
        c.Brush().SetColor(clBtnFace);
        c.FillRect(r);
    }
    c.ExcludeClipRect(r);
}

void TSgCustomCombo::invalidateButton() { update(QRect(width() - buttonWidth_, 0, buttonWidth_, height())); }

void TSgCustomCombo::DropDown() {
    // The handlers are the program's code and may free the combo: nothing of it is touched after.
    if (!plat::runOut(this, [&] { TCustomComboBox::DropDown(); })) return;
    invalidateButton();
}

void TSgCustomCombo::CloseUp() {
    const QPointer<TSgCustomCombo> self(this);
    TCustomComboBox::CloseUp();
    if (!self) return;  // its close-up handler freed it
    invalidateButton();
    // Called last, because this handler may free the combo too.
    if (!plat::callOut(this, OnDropUp, this)) return;
}

void TSgCustomCombo::mouseMoveEvent(QMouseEvent* event) {
    TCustomComboBox::mouseMoveEvent(event);
    const int x = int(event->position().x());
    // Only x is tested. With a width of 100 and a button of 19, x from 82 to 99 counts as over the
    // button.
    const bool over = width() - buttonWidth_ < x && x < width();
    // Repaints only when the pointer crosses the button's edge, not on every move.
    if (over != buttonHover_) {
        buttonHover_ = over;
        update();
    }
}

void TSgCustomCombo::enterEvent(QEnterEvent* event) {
    TCustomComboBox::enterEvent(event);
    guarded([&] {
        if (!mouseIn_ && isEnabled()) {
            mouseIn_ = true;
            update();
        }
        // Takes the focus only inside the active window, so that moving the pointer across a
        // background window leaves the focus alone.
        if (AutoFocus && (!window() || window() == this || window()->isActiveWindow())) setFocus(Qt::MouseFocusReason);
        if (IsWinXP) update();
    });
}

void TSgCustomCombo::leaveEvent(QEvent* event) {
    TCustomComboBox::leaveEvent(event);
    if (mouseIn_ && isEnabled()) mouseIn_ = false;
    buttonHover_ = false;
    update();
}

void TSgCustomCombo::focusInEvent(QFocusEvent* event) {
    TCustomComboBox::focusInEvent(event);
    guarded([&] {
        hasFocus_ = true;
        if (FocusColor != clNone) SetColor(FocusColor);
        setLabelBold(true);
        update();
    });
}

void TSgCustomCombo::focusOutEvent(QFocusEvent* event) {
    TCustomComboBox::focusOutEvent(event);
    guarded([&] {
        hasFocus_ = false;
        // normalColor_ is clNone until Init has run, and then there is no colour to go back to.
        if (FocusColor != clNone && normalColor_ != clNone) SetColor(normalColor_);
        setLabelBold(false);
        update();
    });
}

void TSgCustomCombo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && flat_ && !loading_) {
        if (!isEnabled()) {
            // a disabled flat combo takes its parent's colour
            oldColor_ = Color();
            oldParentColor_ = false;
            TCustomComboBox::SetColor(parentColor());
        } else {
            TCustomComboBox::SetColor(oldColor_);
        }
    }
    TCustomComboBox::changeEvent(event);
    // The label stands beside the combo on the combo's window: made before the combo had a
    // parent (a layout places it afterwards), it would else show as a window of its own.
    if (event->type() == QEvent::ParentChange && label_ && label_->parentWidget() != parentWidget()) {
        label_->setParent(parentWidget());
        updateLabel();
    }
    if (event->type() == QEvent::FontChange && label_ && parentFont_) {
        label_->setFont(font());
        updateLabel();
    }
}

void TSgCustomCombo::moveEvent(QMoveEvent* event) {
    TCustomComboBox::moveEvent(event);
    // The label does not move with its sibling, so it is placed again.
    updateLabel();
}

void TSgCustomCombo::resizeEvent(QResizeEvent* event) {
    TCustomComboBox::resizeEvent(event);
    updateLabel();
}

}  // namespace ctl
