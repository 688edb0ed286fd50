/*
 * Builds and paints the header and footer bars of a drop-down's pop-up, their buttons, and the
 * footer grip that resizes the window. A bar has to be attached to its drop-down first;
 * CreateButtons then makes one control per item and ArrangeButtons stacks them from the side the
 * alignment names. A footer button's click hands its modal result to the window and may hide the
 * pop-up before the bar reports the item's index to the drop-down's event. Handlers on the way may
 * free the edit, the bar or the button, so calls out are followed by a check or come last.
 */
#include "dropdowns/DovUzerAdevBars.h"
#include "platform/CallOut.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>

#include "dropdowns/DovUzerAdev.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "platform/Form.h"
#include "platform/Guard.h"
#include "platform/ImageList.h"

using namespace plat;

namespace dropdowns {

// ---------------------------------------------------------------------------------------------------
// TDbgList

void* TDbgList::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("Index out of bounds in list read access"));
    return items_[size_t(Index)];
}

void TDbgList::SetItems(int Index, void* Item) {
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("Index out of bounds in list write access"));
    items_[size_t(Index)] = Item;
}

// ---------------------------------------------------------------------------------------------------
// TExButton

TExButton::TExButton(QWidget* parent) : TCustomControl(parent) {
    resize(23, 22);
    Font().SetName(QStringLiteral("Tahoma"));
    setFocusPolicy(Qt::TabFocus);
}

// The font must be set before measuring. Each direction takes the larger of text and image plus a
// margin: a 40 by 13 text with a 16 by 16 image gives 48 by 20. Without an appearance the size
// stays.
void TExButton::FitToContent() {
    if (!Appearance) return;
    TCanvas& c = Canvas();
    c.Font().Assign(Appearance->Font());
    const QSize text = GetTextSize(c, Caption);
    int w = text.width(), h = text.height();
    if (Images && ImageIndex >= 0) {
        w = std::max(w, Images->Width());
        h = std::max(h, Images->Height());
    }
    resize(w + 8, h + 4);
}

// A plain button without a group cannot stay down, so true becomes false for it. A check button
// takes either value; in a group, pressing one button releases its siblings.
void TExButton::SetDown(bool Value) {
    if (GroupIndex == 0 && Style == tasButton) Value = false;
    if (Style == tasCheck) {
        FDown = Value;
        FState = Value ? absDown : absUp;
        update();
        return;
    }
    if (Value == FDown) return;
    // Where the group must keep one button down, the one that is down cannot be released here;
    // only groupPressed lets it go, when another takes over.
    if (FDown && !AllowAllUp) return;
    FDown = Value;
    if (Value) {
        if (FState == absUp) update();
        FState = absExclusive;
        // The other buttons of the group let go.
        if (QWidget* p = parentWidget())
            for (QObject* o : p->children())
                if (auto* b = dynamic_cast<TExButton*>(o)) b->groupPressed(this);
    } else {
        FState = absUp;
        update();
    }
}

// Writes the fields directly, because SetDown would refuse the release while AllowAllUp is false.
// The group also takes over the sender's AllowAllUp, so its buttons follow one rule.
void TExButton::groupPressed(TExButton* Sender) {
    if (Sender == this || Sender->GroupIndex != GroupIndex) return;
    if (FDown && Sender->FDown) {
        FDown = false;
        FState = absUp;
        update();
    }
    AllowAllUp = Sender->AllowAllUp;
}

void TExButton::Click() {
    if (auto* form = dynamic_cast<TForm*>(window())) form->SetModalResult(ModalResult);
    if (DovUzerAdev) {
        // The drop-up handlers may free the edit, and the button on its pop-up with it.
        bool alive = true;
        // The first set of results hides the pop-up with false, the second with true; others, 0
        // included, do not hide it. CreateButtons sets the drop-down for footer buttons only, so
        // its header buttons do not get here.
        switch (ModalResult) {
            case 1:
            case 6:
            case 12:
            case 14:
                alive = plat::runOut(this, [&] { DovUzerAdev->HideDropDown(false); });
                break;
            case 2:
            case 3:
            case 5:
            case 7:
            case 13:
                alive = plat::runOut(this, [&] { DovUzerAdev->HideDropDown(true); });
                break;
            default:
                break;
        }
        if (!alive) return;
    }
    // While KeyDown is handling Enter or Space, FInternalClick is set and the inherited click is
    // left out.
    if (!FInternalClick && !plat::runOut(this, [&] { TCustomControl::Click(); })) return;
}

// Brings FState in line with the enabled state. Painting a disabled button also ends a press under
// way, so the release that follows toggles nothing.
void TExButton::Paint() {
    if (!isEnabled()) {
        FState = absDisabled;
        FDragging = false;
        FMouseDownInControl = false;
    } else if (FState == absDisabled) {
        FState = FDown && GroupIndex != 0 ? absExclusive : absUp;
    }
    if (Style == tasCheck && FDown) FState = absDown;
    DrawButton();
}

// The first matching case wins: disabled, pressed under the pointer, latched, hot or focused,
// plain. The choice rests on the flags and not on FState. Equal from and to give a flat face; a to
// of clNone makes DrawGradientBox fill with from alone.
void TExButton::DrawButton() {
    if (!Appearance) return;
    const TExButtonAppearance& a = *Appearance;
    TColor from, to, border;
    if (!isEnabled()) {
        from = a.ColorDisabled();
        to = a.ColorDisabledTo();
        border = a.BorderColorDisabled();
    } else if (FMouseDownInControl && FMouseInControl) {
        from = to = a.ColorDown();
        border = a.BorderColorDown();
    } else if (FDown) {
        from = to = a.ColorChecked();
        border = a.BorderColorChecked();
    } else if (FMouseInControl || hasFocus()) {
        from = to = a.ColorHot();
        border = a.BorderColorHot();
    } else {
        from = a.Color();
        to = a.ColorTo();
        border = a.BorderColor();
    }
    TCanvas& c = Canvas();
    const TRect client{0, 0, width(), height()};
    DrawGradientBox(&c, client, from, to, border, 1, a.Gradient() == gdVertical);
    c.Brush().SetStyle(bsClear);
    c.Font().Assign(a.Font());
    DrawImageAndText(&c, client, Caption, Images, ImageIndex);
}

void TExButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && isEnabled()) {
        FMouseDownInControl = true;
        if (!FDown || Style == tasCheck) {
            FState = absDown;
            update();
        }
        FDragging = true;
    }
    if (!plat::runOut(this, [&] { TCustomControl::MouseDown(Button, Shift, X, Y); })) return;
}

void TExButton::MouseMove(TShiftState Shift, int X, int Y) {
    if (FDragging) {
        TExButtonState s;
        if (inside(X, Y))
            s = FDown ? absExclusive : absDown;
        else
            s = FDown ? absExclusive : absUp;
        if (Style == tasCheck && FDown) s = absDown;
        if (s != FState) {
            FState = s;
            update();
        }
    }
    if (!plat::runOut(this, [&] { TCustomControl::MouseMove(Shift, X, Y); })) return;
}

void TExButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FMouseDownInControl = false;
    update();
    if (FDragging) {
        FDragging = false;
        const bool in = inside(X, Y);
        // A group button changes only when released inside, and SetDown may still refuse: with
        // AllowAllUp false a button that is down stays down.
        if (GroupIndex != 0) {
            if (in)
                SetDown(!FDown);
            else if (FDown)
                FState = absExclusive;
        } else {
            FState = absUp;
            if (Style == tasCheck) {
                FDown = !FDown;
                FState = absUp;
            }
        }
        update();
    }
    if (!plat::runOut(this, [&] { TCustomControl::MouseUp(Button, Shift, X, Y); })) return;
}

void TExButton::MouseEnter() {
    FMouseInControl = true;
    if (isEnabled()) update();
    if (!plat::runOut(this, [&] { TCustomControl::MouseEnter(); })) return;
}

void TExButton::MouseLeave() {
    FMouseInControl = false;
    if (isEnabled()) update();
    if (!plat::runOut(this, [&] { TCustomControl::MouseLeave(); })) return;
}

void TExButton::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_RETURN || Key == VK_SPACE) {
        if (!FDown || Style == tasCheck) {
            FState = absDown;
            update();
        }
        // Makes Click skip the inherited click. It is reset only after runOut reports the button
        // alive, as the member is gone otherwise.
        FInternalClick = true;
        // The click handler may free the button.
        if (!plat::runOut(this, [&] { Click(); })) return;
        FInternalClick = false;
        if (!plat::runOut(this, [&] { TCustomControl::KeyDown(Key, Shift); })) return;
        // Handled here: an Enter must not go on to the pop-up, which would close it.
        Key = 0;
        return;
    }
    if (!plat::runOut(this, [&] { TCustomControl::KeyDown(Key, Shift); })) return;
}

void TExButton::KeyPress(QChar& Key) {
    // The accelerator follows the first single ampersand; a doubled one stands for itself.
    qsizetype amp = Caption.indexOf(u'&');
    while (amp >= 0 && amp + 1 < Caption.size() && Caption[amp + 1] == u'&') amp = Caption.indexOf(u'&', amp + 2);
    // Compared without regard to case. In "Save && E&xit" the doubled pair is skipped and x is the
    // key; an ampersand at the very end names none.
    if (isEnabled() && amp >= 0 && amp + 1 < Caption.size() && Caption[amp + 1].toUpper() == Key.toUpper()) {
        // The click handler may free the button.
        if (!plat::runOut(this, [&] { Click(); })) return;
        Key = QChar();
        return;
    }
    TCustomControl::KeyPress(Key);
}

void TExButton::changeEvent(QEvent* event) {
    TCustomControl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

// ---------------------------------------------------------------------------------------------------
// TExBar

TExBar::TExBar(QWidget* parent) : TControl(parent) {
    setFocusPolicy(Qt::NoFocus);
    // The background handler may free the bar or the window it stands on.
    SetPaintAhead(true);
}

void TExBar::ClearButtons() {
    // A click handler may change the buttons while the clicked one is still handling its release:
    // they go once the event is over.
    for (int i = FButtonList.Count() - 1; i >= 0; --i) {
        TExButton* b = ButtonAt(i);
        // Hidden at once, since until the deferred deletion the old button remains a child of the
        // bar beside its replacement.
        b->hide();
        b->deleteLater();
    }
    FButtonList.Clear();
}

// Needs Attach before it; without a drop-down the old buttons stay. Run it again after items were
// added or removed, as RefreshButtons does not change the number of controls.
void TExBar::CreateButtons() {
    if (!FDovUzerAdev) return;
    ClearButtons();
    const int limit = ButtonArea().Height();
    for (int i = 0; i < itemCount(); ++i) {
        const TBarButtonBase& it = *item(i);
        auto* b = new TExButton(this);
        b->Appearance = &FDovUzerAdev->ButtonAppearance();
        // The cast holds because a footer's item() hands out footer buttons. Header buttons get no
        // drop-down, so their Click does not hide the pop-up.
        if (isFooter()) {
            b->DovUzerAdev = FDovUzerAdev;
            b->ModalResult = static_cast<const TFooterButton&>(it).ModalResult();
        }
        b->Caption = it.Caption();
        b->Images = Images;
        b->ImageIndex = it.ImageIndex();
        b->setEnabled(it.Enabled());
        // Order matters: the item's own sizes override the fitted ones, and the cut to the bar
        // comes last. In a header 22 high the area runs from 2 to 19, so a button asked to be 30
        // high ends up 17 high.
        b->FitToContent();
        if (it.Width() > 0) b->resize(it.Width(), b->height());
        if (it.Height() > 0) b->resize(b->width(), it.Height());
        if (b->height() > limit) b->resize(b->width(), limit);
        b->Tag = i;
        b->OnClick = [this](QObject* Sender) { buttonClicked(Sender); };
        b->show();
        FButtonList.Add(b);
    }
    ArrangeButtons();
}

// From the right the first item stands outermost: with the edge at 198, widths 40 and 30 give x
// 158 and 128. A button 14 high in an area ending at 20 gets top 3; the result is never above the
// area's top.
void TExBar::ArrangeButtons() {
    const TRect R = ButtonArea();
    int x = alignment() == baRight ? R.Right : R.Left;
    for (int i = 0; i < FButtonList.Count(); ++i) {
        TExButton* b = ButtonAt(i);
        const int top = std::max(R.Top, (R.Bottom - b->height()) / 2);
        if (alignment() == baRight) {
            b->move(x - b->width(), top);
            x = b->x();
        } else {
            b->move(x, top);
            x += b->width();
        }
    }
}

void TExBar::RefreshButtons() {
    if (!FDovUzerAdev) return;
    for (int i = 0; i < FButtonList.Count(); ++i) {
        TExButton* b = ButtonAt(i);
        b->Appearance = &FDovUzerAdev->ButtonAppearance();
        b->Images = Images;
        // item() throws for an index past the list; a control without an item keeps its old
        // caption, image and enabled state.
        if (i < itemCount()) {
            b->Caption = item(i)->Caption();
            b->ImageIndex = item(i)->ImageIndex();
            b->setEnabled(item(i)->Enabled());
        }
        b->FitToContent();
    }
    ArrangeButtons();
}

// Tag carries the item's index from CreateButtons, and one method serves both bars by choosing the
// event with isFooter().
void TExBar::buttonClicked(QObject* Sender) {
    auto* b = dynamic_cast<TExButton*>(Sender);
    if (!b || !FDovUzerAdev) return;
    const auto& event =
        isFooter() ? FDovUzerAdev->OnDropDownFooterButtonClick : FDovUzerAdev->OnDropDownHeaderButtonClick;
    // Called through a copy: the handler may free the edit, which holds the member, and this bar
    // with it. The last step: nothing of either is touched after it.
    (void)plat::callOut(FDovUzerAdev, event, FDovUzerAdev, b->Tag);
}

void TExBar::resizeEvent(QResizeEvent* event) {
    TControl::resizeEvent(event);
    guarded([this] { ArrangeButtons(); });
}

void TExBar::Paint() {
    TCanvas& c = Canvas();
    const TRect R{0, 0, width(), height()};
    // A handler here takes over the whole painting of the bar: no border, image, caption or grip
    // follows. The buttons are child widgets and paint themselves.
    if (OnDrawBackGround) {
        if (!plat::callOut(this, OnDrawBackGround, this, c, R)) return;
        return;
    }
    if (colorTo() == clNone) {
        if (color() != clNone) {
            c.Brush().SetColor(color());
            c.FillRect(R);
        }
    } else {
        DrawGradient(c, color(), colorTo(), 80, R, direction() == gdHorizontal);
    }
    const int bw = borderWidth();
    if (borderColor() != clNone && bw > 0) {
        c.Pen().SetWidth(bw);
        c.Pen().SetColor(borderColor());
        // When the drop-down has a border of its own, the bar draws only the line towards the
        // pop-up's content and leaves the outer edges out.
        const bool outer =
            !FDovUzerAdev || FDovUzerAdev->DropDownBorderWidth <= 0 || FDovUzerAdev->DropDownBorderColor == clNone;
        paintBorder(c, R, outer);
        c.Pen().SetWidth(1);
        // A lighter inner frame, one fifth border colour and four fifths white: black gives 204 in
        // each channel. It keeps clear of the bar's own line, at the top in a footer and at the
        // bottom in a header.
        c.Pen().SetColor(BlendColor(borderColor(), clWhite, 20));
        c.Brush().SetStyle(bsClear);
        if (isFooter())
            c.Rectangle(R.Left, R.Top + bw, R.Right, R.Bottom);
        else
            c.Rectangle(R.Left, R.Top, R.Right, R.Bottom - bw);
    }
    TRect C{R.Left + bw, R.Top + bw, R.Right - bw, R.Bottom - bw};
    // Image and caption stand beside the buttons: the last one in the list is the rightmost of
    // those stacked from the left, the leftmost of those stacked from the right.
    const TExButton* last = FButtonList.Count() > 0 ? ButtonAt(FButtonList.Count() - 1) : nullptr;
    if (last && alignment() == baLeft) C.Left = std::max(C.Left, last->x() + last->width() + 2);
    if (imageIndex() >= 0 && Images) {
        Images->Draw(c, C.Left + 4, C.Top + (C.Height() - Images->Height()) / 2, imageIndex(), true);
        C.Left += Images->Width() + 8;
    }
    QString text = caption();
    if (!plat::callOut(this, OnGetText, this, text)) return;
    if (!text.isEmpty()) {
        // Read again: the text handler may have had the buttons made anew.
        last = FButtonList.Count() > 0 ? ButtonAt(FButtonList.Count() - 1) : nullptr;
        if (last && alignment() == baRight) C.Right = last->x() - 2;
        c.Font().Assign(font());
        // Laying the caption out reaches the program through the renderer, which may free the
        // bar: the paint ends there.
        const plat::TWatch self(this);
        // A first pass only measures, so that the text can be centred: 14 high in 20 moves down by
        // 3. A taller one starts at the top and is clipped.
        const QPoint size = DrawHTMLText(c, text, C, Images, false, this);
        if (!self.alive()) return;
        if (size.y() < C.Height()) C.Top += (C.Height() - size.y()) / 2;
        const TClipState kept = c.SaveClip();
        c.IntersectClipRect(C);
        c.Brush().SetStyle(bsClear);
        DrawHTMLText(c, text, C, Images, true, this);
        if (!self.alive()) return;
        c.RestoreClip(kept);
    }
    paintExtra(c, R);
}

// ---------------------------------------------------------------------------------------------------
// TExHeader

TExHeader::TExHeader(QWidget* parent) : TExBar(parent), FAppearance(std::make_unique<THeaderAppearance>(parent)) {
    // The bar follows its own copy of the appearance: when Attach or a setter changes Visible
    // there, the bar is shown or hidden and takes the copy's height.
    FAppearance->OnChange = [this](QObject*) {
        setVisible(FAppearance->Visible());
        resize(width(), FAppearance->Height());
    };
    // Does nothing, as the button controls are made from the drop-down's items and not from this
    // copy.
    FAppearance->OnButtonsChanged = [](QObject*) {};
}

// The look is copied, while the items are read from the drop-down itself, which therefore has to
// outlive the attachment. Null detaches the bar and keeps the last look. Buttons are not made
// here.
void TExHeader::Attach(TExCustomDropDown* DropDown) {
    FDovUzerAdev = DropDown;
    if (DropDown) {
        Images = DropDown->Images();
        FAppearance->Assign(&DropDown->DropDownHeader());
    } else {
        Images = nullptr;
    }
}

THeaderButtons* TExHeader::Buttons() const {
    return FDovUzerAdev ? &FDovUzerAdev->DropDownHeader().Buttons() : nullptr;
}

int TExHeader::itemCount() const {
    return FDovUzerAdev ? FDovUzerAdev->DropDownHeader().Buttons().Count() : 0;
}

const TBarButtonBase* TExHeader::item(int Index) const {
    return &FDovUzerAdev->DropDownHeader().Buttons().Items(Index);
}

void TExHeader::ArrangeButtons() {
    if (FButtonList.Count() == 0) return;
    TExBar::ArrangeButtons();
}

TRect TExHeader::ButtonArea() const {
    return {2, 2, width() - 2, height() - 3};
}

// The line along the bottom separates the header from the content and is drawn in either case;
// left, top and right only with outerEdges.
void TExHeader::paintBorder(TCanvas& c, const TRect& R, bool outerEdges) {
    c.MoveTo(R.Left, R.Bottom - 1);
    c.LineTo(R.Right, R.Bottom - 1);
    if (!outerEdges) return;
    c.MoveTo(R.Left, R.Bottom - 1);
    c.LineTo(R.Left, R.Top);
    c.LineTo(R.Right, R.Top);
    c.LineTo(R.Right, R.Bottom - 1);
}

// ---------------------------------------------------------------------------------------------------
// TExFooter

TExFooter::TExFooter(QWidget* parent) : TExBar(parent), FAppearance(std::make_unique<TFooterAppearance>(parent)) {
    FAppearance->OnChange = [this](QObject*) {
        setVisible(FAppearance->Visible());
        resize(width(), FAppearance->Height());
    };
    // Without tracking Qt reports moves only while a button is held, and the cursor could not
    // change over the grip.
    setMouseTracking(true);
}

void TExFooter::Attach(TExCustomDropDown* DropDown) {
    FDovUzerAdev = DropDown;
    if (DropDown) {
        Images = DropDown->Images();
        FAppearance->Assign(&DropDown->DropDownFooter());
    } else {
        Images = nullptr;
    }
}

TFooterButtons* TExFooter::Buttons() const {
    return FDovUzerAdev ? &FDovUzerAdev->DropDownFooter().Buttons() : nullptr;
}

int TExFooter::itemCount() const {
    return FDovUzerAdev ? FDovUzerAdev->DropDownFooter().Buttons().Count() : 0;
}

const TBarButtonBase* TExFooter::item(int Index) const {
    return &FDovUzerAdev->DropDownFooter().Buttons().Items(Index);
}

bool TExFooter::GripShown() const {
    return FAppearance->SizeGrip() && FDovUzerAdev && FDovUzerAdev->DropDownSizeable;
}

TRect TExFooter::ButtonArea() const {
    TRect r{2, 2, width() - 2, height() - 2};
    // Keeps right-aligned buttons off the grip: at a width of 200 the area ends at 186 instead of
    // 198.
    if (GripShown()) r.Right -= 12;
    return r;
}

void TExFooter::paintBorder(TCanvas& c, const TRect& R, bool outerEdges) {
    c.MoveTo(R.Left, R.Top);
    c.LineTo(R.Right, R.Top);
    if (!outerEdges) return;
    c.MoveTo(R.Left, R.Top);
    c.LineTo(R.Left, R.Bottom);
    c.LineTo(R.Right, R.Bottom);
    c.LineTo(R.Right, R.Top);
}

void TExFooter::paintExtra(TCanvas& c, const TRect& R) {
    if (!GripShown()) return;
    const int L = R.Right - borderWidth() - 16, B = height();
    auto dots = [&](TColor color, std::initializer_list<QPoint> at) {
        c.Brush().SetColor(color);
        for (const QPoint& d : at) c.FillRect({L + d.x(), B - d.y() - 2, L + d.x() + 2, B - d.y()});
    };
    dots(clWhite, {{5, 2}, {9, 2}, {13, 2}, {13, 6}, {13, 10}, {9, 6}});
    // Drawn second, one pixel left of and above the white dots, so a white rim remains on their
    // lower right.
    dots(borderColor(), {{4, 3}, {8, 3}, {12, 3}, {12, 7}, {12, 11}, {8, 7}});
}

void TExFooter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The press is kept from the inherited handler, and so is its release in MouseUp. The test of
    // parentWidget() keeps a bar standing alone from resizing itself.
    if (Button == mbLeft && GripShown() && parentWidget() && inGrip(X, Y)) {
        // The pop-up is resized by hand: there is no system sizing of a frameless window here.
        sizing_ = true;
        // Screen coordinates, because the bar moves under the pointer as the window grows.
        sizingFrom_ = mapToGlobal(QPoint(X, Y));
        sizingSize_ = window()->size();
        return;
    }
    TExBar::MouseDown(Button, Shift, X, Y);
}

void TExFooter::MouseMove(TShiftState Shift, int X, int Y) {
    // A move without the left button: the release went elsewhere (the pop-up closed or lost the
    // mouse while sizing), and the sizing ended with it.
    if (sizing_ && !Shift.contains(ssLeft)) sizing_ = false;
    if (sizing_) {
        const QPoint d = mapToGlobal(QPoint(X, Y)) - sizingFrom_;
        QWidget* form = window();
        // The resize lays the pop-up's control out anew, and a grid there may scroll: its scroll
        // handler may free the pop-up, the bar with it.
        const plat::TWatch both{this, form};
        if (!plat::runOut(both, [&] {
                // Computed from the size at the press, so nothing adds up from move to move. From
                // 300 by 200, a pointer 40 right and 170 up gives 340 by 50, the lower limit for
                // the height.
                form->resize(std::max(80, sizingSize_.width() + d.x()), std::max(50, sizingSize_.height() + d.y()));
            }))
            return;
        if (auto* f = dynamic_cast<TDropDownForm*>(form); f && f->OnSizing && !plat::callOut(both, f->OnSizing, f)) return;
        return;
    }
    if (GripShown() && parentWidget() && inGrip(X, Y))
        setCursor(Qt::SizeFDiagCursor);
    else
        unsetCursor();
    TExBar::MouseMove(Shift, X, Y);
}

void TExFooter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (sizing_) {
        sizing_ = false;
        return;
    }
    unsetCursor();
    TExBar::MouseUp(Button, Shift, X, Y);
}

void TExFooter::MouseLeave() {
    // While sizing, the pointer may run ahead of the bar; the sizing cursor is kept then.
    if (!sizing_) unsetCursor();
    TExBar::MouseLeave();
}

}  // namespace dropdowns
