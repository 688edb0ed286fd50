#include "controls/SGEdit.h"
#include "platform/CallOut.h"

#include "platform/Themes.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using namespace plat;

namespace ctl {

// ---- speed button ----

TExSpeedButton::TExSpeedButton(TSgEditButton* holder) : TSpeedButton(holder), holder_(holder) {}

void TExSpeedButton::Paint() {
    TCanvas& c = Canvas();
    c.Font().Assign(Font());
    TRect r{0, 0, width(), height()};
    // the platform's pressed and held-down states both show down
    const bool down = State() == bsDown || State() == bsExclusive;
    if (holder_->ButtonColor != clNone) {
        exFlat_ = true;
        TColor face = holder_->ButtonColor;
        if (hot_) face = holder_->ButtonColorHot;
        if (down) face = holder_->ButtonColorDown;
        c.Brush().SetColor(face);
        c.Pen().SetColor(face);
        c.FillRect(r);
    } else if (isWinXP_ && IsThemeActive()) {
        const TThemeData theme = OpenThemeData(parentWidget(), u"button");
        DrawThemeBackground(theme, c, BP_PUSHBUTTON, down ? PBS_PRESSED : hot_ ? PBS_HOT : PBS_NORMAL, r);
    } else if (exFlat_) {
        DrawEdge(c, r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    } else {
        DrawFrameControl(c, r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (down ? DFCS_PUSHED : 0));
    }
    const int shift = State() == bsDown ? 1 : 0;
    if (!Glyph().Empty()) {
        const QImage g = Glyph().MaskedImage();
        const int gx = g.width() < width() ? (width() - g.width()) / 2 : 0;
        const int gy = g.height() < height() ? (height() - g.height()) / 2 : 0;
        if (QPainter* p = c.Painter()) p->drawImage(gx + shift, gy + shift, g);
    }
    if (!Caption().isEmpty()) {
        c.Font().SetColor(clBlack);
        c.Brush().SetStyle(bsClear);
        TRect t{r.Left + shift, r.Top + shift, r.Right + shift, r.Bottom + shift};
        c.DrawText(Caption(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        c.Brush().SetStyle(bsSolid);
    }
}

void TExSpeedButton::MouseEnter() {
    hot_ = true;
    update();
    if (!plat::runOut(this, [&] { TSpeedButton::MouseEnter(); })) return;
}

void TExSpeedButton::MouseLeave() {
    hot_ = false;
    update();
    if (!plat::runOut(this, [&] { TSpeedButton::MouseLeave(); })) return;
}

// ---- holder ----

TSgEditButton::TSgEditButton(QWidget* parent) : TCustomControl(parent) {
    SetControlStyle(TControlStyle{csClickEvents, csDoubleClicks, csOpaque});
    setFocusPolicy(Qt::NoFocus);
    button_ = new TExSpeedButton(this);
    button_->OnClick = [](QObject*) {};
    button_->OnMouseUp = [this](QObject*, TMouseButton b, TShiftState, int, int) { buttonMouseUp(b); };
    button_->show();
    resize(20, 25);
    button_->setGeometry(0, 0, width(), height());
}

void TSgEditButton::SetFlat(bool on) {
    flat_ = on;
    button_->SetExFlat(on);
}

void TSgEditButton::SetFocusControl(QWidget* control) { focusControl_ = control; }

void TSgEditButton::resizeEvent(QResizeEvent* event) {
    TCustomControl::resizeEvent(event);
    button_->setGeometry(0, 0, width(), height());
}

void TSgEditButton::buttonMouseUp(TMouseButton b) {
    if (b != mbLeft) return;
    if (!plat::callOut(this, OnClick, this)) return;
    auto canFocus = [](QWidget* w) { return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus; };
    QWidget* fc = focusControl_.data();
    // The button hands the focus on: no press went down on the edit itself, so an edit that selects
    // its text on entry does so.
    if (fc && (fc->focusPolicy() & Qt::TabFocus) && canFocus(fc) && !fc->hasFocus())
        fc->setFocus(Qt::OtherFocusReason);
    else if ((focusPolicy() & Qt::TabFocus) && !hasFocus() && canFocus(this))
        setFocus(Qt::OtherFocusReason);
}

// ---- edit with button ----

namespace {

// A press on the edit's button gives the edit the focus as a press of the mouse (Qt hands a press's
// focus up to the first parent that takes it), yet the left button did not go down on the edit
// itself: an edit that selects its text on entry does so then. A press's focus is followed at once
// by the press, which lands on the edit or on its button.
class ButtonPressFocus : public QObject {
public:
    ButtonPressFocus(TSgEditBtn* edit) : QObject(edit), edit_(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == edit_) pressFocus_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
            break;
        case QEvent::FocusOut:
            if (watched == edit_) pressFocus_ = false;
            break;
        case QEvent::MouseButtonPress:
            if (watched != edit_ && pressFocus_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                edit_->AutoSelect())
                edit_->SelectAll();
            pressFocus_ = false;
            break;
        default: break;
        }
        return false;
    }

private:
    TSgEditBtn* edit_;
    bool pressFocus_ = false;
};

}  // namespace

TSgEditBtn::TSgEditBtn(QWidget* parent) : TCustomMaskEdit(parent) {
    auto* pressFocus = new ButtonPressFocus(this);
    installEventFilter(pressFocus);
    button_ = new TSgEditButton(this);
    button_->installEventFilter(pressFocus);
    button_->Button()->installEventFilter(pressFocus);
    button_->resize(18, 18);
    button_->SetFocusControl(this);
    button_->OnClick = [this](QObject* sender) { ClickButton(sender); };
    button_->show();
    SetText(QStringLiteral("0"));
    placeButton();
    SetEditRect();
}

TSgEditBtn::~TSgEditBtn() { button_->OnClick = nullptr; }

void TSgEditBtn::SetButtonWidth(int width) {
    buttonWidth_ = width;
    button_->resize(width, button_->height());
    placeButton();
    SetEditRect();
}

void TSgEditBtn::SetIsWinXP(bool on) {
    isWinXP_ = on;
    button_->Button()->SetIsWinXP(on);
}

void TSgEditBtn::SetRightAlign(bool on) {
    if (on == rightAlign_) return;
    rightAlign_ = on;
    SetAlignment(on ? taRightJustify : taLeftJustify);
    SetEditRect();
}

void TSgEditBtn::SetBorderStyle(TBorderStyle style) {
    TCustomMaskEdit::SetBorderStyle(style);
    placeButton();
    SetEditRect();
}

TRect TSgEditBtn::ClientRect() const {
    const int c = BorderStyle() == bsSingle ? 2 : 0;
    return {c, c, width() - c, height() - c};
}

namespace {
// The unit's space as laid out in the client area `cr`: none when negative, never wider than the
// area, so that the rectangles beside it keep within integer range whatever the property holds.
int unitSpan(int unitSize, const TRect& cr) { return std::clamp(unitSize, 0, std::max(0, cr.Width())); }
}  // namespace

void TSgEditBtn::SetEditRect() {
    const TRect cr = ClientRect();
    const int m = BorderStyle() == bsNone ? 3 : 1;
    int right = cr.Width() - (button_->width() + unitSpan(unitSize_, cr) + 5);
    if (unitSize_ > 0) right -= 3;
    TCustomMaskEdit::SetEditRect({cr.Left + m, cr.Top + m, cr.Left + right, cr.Top + cr.Height() + 1});
}

int TSgEditBtn::GetMinHeight() const {
    const int s = QFontMetrics(QApplication::font()).height();
    const int f = QFontMetrics(const_cast<TSgEditBtn*>(this)->Font().ToQFont()).height();
    return f + std::min(s, f) / 4;
}

void TSgEditBtn::placeButton() {
    const TRect cr = ClientRect();
    const int k = BorderStyle() == bsNone ? 1 : 5;
    const int hw = button_->width();
    button_->setGeometry(cr.Left + width() - hw - k, cr.Top, hw, std::max(0, height() - k));
}

void TSgEditBtn::resizeEvent(QResizeEvent* event) {
    TCustomMaskEdit::resizeEvent(event);
    if (const int min = GetMinHeight(); height() < min) {
        resize(width(), min);
        return;
    }
    placeButton();
    SetEditRect();
}

void TSgEditBtn::changeEvent(QEvent* event) {
    TCustomMaskEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && height() < GetMinHeight()) resize(width(), GetMinHeight());
}

void TSgEditBtn::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (!plat::runOut(this, [&] { TCustomMaskEdit::KeyDown(Key, Shift); })) return;
    if (Key == VK_F4 && !Shift.contains(ssCtrl) && !Shift.contains(ssAlt)) ClickButton(this);
}

void TSgEditBtn::KeyPress(QChar& Key) {
    // with the editor off, typed characters never reach the edit
    if (!editorEnabled_) {
        Key = QChar(0);
        return;
    }
    if (!plat::runOut(this, [&] { TCustomMaskEdit::KeyPress(Key); })) return;
}

void TSgEditBtn::CutToClipboard() {
    if (editorEnabled_ && !ReadOnly()) TCustomMaskEdit::CutToClipboard();
}

void TSgEditBtn::PasteFromClipboard() {
    if (editorEnabled_ && !ReadOnly()) TCustomMaskEdit::PasteFromClipboard();
}

void TSgEditBtn::ClickButton(QObject* sender) {
    if (!plat::callOut(this, OnClickBtn, sender)) return;
}

// ---- unit edit ----

TSgUnitEditBtn::TSgUnitEditBtn(QWidget* parent) : TSgEditBtn(parent) {
    unitSize_ = 20;
    SetRightAlign(true);
    SetEditRect();
}

void TSgUnitEditBtn::SetUnitID(const QString& unit) {
    unitID_ = unit;
    update();
}

void TSgUnitEditBtn::SetUnitSpace(int space) {
    unitSize_ = space;
    SetEditRect();
    update();
}

bool TSgUnitEditBtn::SetTextAndUnit(const QString& value) {
    // The change handler of the text may free the edit: the unit is then left alone.
    for (const QString& u : units_) {
        const qsizetype at = value.indexOf(u);
        if (at >= 0 && at == value.size() - u.size()) {
            if (!plat::runOut(this, [&] { SetText(value.left(at)); })) return false;
            SetUnitID(u);
            return true;
        }
    }
    // no unit ends the value: keep all of it as the text rather than leave the cell empty
    if (!plat::runOut(this, [&] { SetText(value); })) return false;
    SetUnitID(QString());
    return true;
}

TRect TSgUnitEditBtn::UnitRect() const {
    const TRect cr = ClientRect();
    const int right = cr.Width() - (Button()->width() + 3);
    return {cr.Left + right - unitSpan(unitSize_, cr), cr.Top + 2, cr.Left + right, cr.Top + cr.Height()};
}

QPoint TSgUnitEditBtn::UnitMenuPoint() const {
    const TRect cr = ClientRect();
    return {cr.Left + cr.Width() - 15, cr.Top + cr.Height()};
}

void TSgUnitEditBtn::UnitCommand(int id) {
    if (id < 1 || id > units_.size()) return;
    const QString previous = unitID_;
    SetUnitID(units_[id - 1]);
    if (unitID_ != previous && OnUnitChanged && !plat::callOut(this, OnUnitChanged, this, unitID_)) return;
}

int TSgUnitEditBtn::TrackUnitMenu(TPopupMenu& menu, QPoint screenPos) { return menu.Popup(screenPos); }

void TSgUnitEditBtn::ClickButton(QObject*) {
    // The handler, or anything run while the menu is open, may free the edit.
    if (!plat::callOut(this, OnClickBtn, this)) return;
    TPopupMenu menu(this);
    for (int i = 0; i < units_.size(); ++i) menu.Add(units_[i], i + 1);
    int id = 0;
    if (!plat::runOut(this, [&] {
            id = TrackUnitMenu(menu, mapToGlobal(UnitMenuPoint()));  // untouched after: the road's watch answers
        }))
        return;
    if (id != 0) UnitCommand(id);
}

void TSgUnitEditBtn::Paint() {
    TSgEditBtn::Paint();
    if (unitID_.isEmpty()) return;
    TCanvas& c = Canvas();
    c.Font().Assign(Font());
    c.Brush().SetStyle(bsClear);
    TRect r = UnitRect();
    c.DrawText(unitID_, r, DT_EDITCONTROL);
    c.Brush().SetStyle(bsSolid);
}

}  // namespace ctl
