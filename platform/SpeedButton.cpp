/*
 * Draws a tool button and follows the mouse press on it, with optional groups in which one button
 * going down releases the others. Two flags carry the look: down_ is the lasting state of a
 * grouped button, pressedLook_ the passing one while the left button is held over it. State folds
 * both into one value, from which Paint picks frame, glyph and offset. Group members find each
 * other as children of one parent with the same nonzero group index.
 */
#include "platform/SpeedButton.h"
#include "platform/CallOut.h"

#include "platform/Themes.h"

#include <QPainter>

namespace plat {

TSpeedButton::TSpeedButton(QWidget* parent) : TGraphicControl(parent) {
    SetControlStyle(TControlStyle{csClickEvents});
    resize(23, 22);
}

void TSpeedButton::SetGlyph(const TBitmap& glyph) {
    glyph_.Assign(glyph);
    update();
}

void TSpeedButton::SetNumGlyphs(int n) {
    if (n < 1 || n > 4 || n == numGlyphs_) return;
    numGlyphs_ = n;
    update();
}

void TSpeedButton::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void TSpeedButton::SetDown(bool on) {
    if (groupIndex_ == 0) on = false;  // only a grouped button stays down
    if (on == down_) return;
    if (!on && !allowAllUp_) {
        // the last down button of a group that may not be all up stays down
        return;
    }
    down_ = on;
    if (on) groupDown();
    update();
}

void TSpeedButton::SetGroupIndex(int index) {
    if (index == groupIndex_) return;
    groupIndex_ = index;
    // Clears the flag directly, since SetDown would refuse to raise a button whose group may not
    // be all up.
    if (index == 0) down_ = false;
    else if (down_) groupDown();
    update();
}

// The setting is copied to the siblings in the group, so whichever button is clicked applies the
// same rule.
void TSpeedButton::SetAllowAllUp(bool on) {
    allowAllUp_ = on;
    if (groupIndex_ == 0 || !parentWidget()) return;
    for (QObject* o : parentWidget()->children())
        if (auto* b = dynamic_cast<TSpeedButton*>(o); b && b != this && b->groupIndex_ == groupIndex_)
            b->allowAllUp_ = on;
}

void TSpeedButton::SetFlat(bool on) {
    if (on == flat_) return;
    flat_ = on;
    update();
}

void TSpeedButton::SetTransparent(bool on) {
    if (on == transparent_) return;
    transparent_ = on;
    update();
}

void TSpeedButton::groupDown() {
    if (groupIndex_ == 0 || !parentWidget()) return;
    for (QObject* o : parentWidget()->children())
        if (auto* b = dynamic_cast<TSpeedButton*>(o); b && b != this && b->groupIndex_ == groupIndex_ && b->down_) {
            // Set directly rather than through SetDown(false), which does nothing while
            // allowAllUp_ is off.
            b->down_ = false;
            b->update();
        }
}

// The order matters: disabled hides a press, and a press hides the lasting down state.
TButtonState TSpeedButton::State() const {
    if (!isEnabled()) return bsDisabled;
    if (pressedLook_) return bsDown;
    if (down_) return bsExclusive;
    return bsUp;
}

// The glyph is a strip of equal pictures side by side. A strip 32 wide with 2 glyphs gives 16
// each, so state value 1 copies from x = 16; a state without its own picture uses the first.
QImage TSpeedButton::GlyphFor(TButtonState state) const {
    if (glyph_.Empty()) return {};
    const QImage all = glyph_.MaskedImage();
    const int w = all.width() / numGlyphs_;
    const int index = int(state) < numGlyphs_ ? int(state) : 0;
    return all.copy(index * w, 0, w, all.height());
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The mouse handlers may free the button.
    if (!plat::runOut(this, [&] { TGraphicControl::MouseDown(Button, Shift, X, Y); })) return;
    if (Button != mbLeft || !isEnabled()) return;
    dragging_ = true;
    if (!down_) {
        pressedLook_ = true;
        update();
    }
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TGraphicControl::MouseMove(Shift, X, Y); })) return;
    if (!dragging_) return;
    // Dragging off the button lifts the pressed look and dragging back restores it; a button
    // already down never shows it.
    const bool look = !down_ && rect().contains(X, Y);
    if (look != pressedLook_) {
        pressedLook_ = look;
        update();
    }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && dragging_) {
        dragging_ = false;
        pressedLook_ = false;
        // Releasing outside the button cancels the toggle.
        if (rect().contains(X, Y) && groupIndex_ != 0) {
            // a grouped button toggles; the group keeps one down unless all may be up
            if (!down_) SetDown(true);
            else if (allowAllUp_) SetDown(false);
        }
        update();
    }
    // Comes last because the handlers may free the button, so no member is touched afterwards.
    TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TSpeedButton::Paint() {
    TCanvas& c = Canvas();
    const TButtonState state = State();
    const bool pushed = state == bsDown || state == bsExclusive;
    TRect r{0, 0, width(), height()};
    if (!flat_) {
        DrawFrameControl(c, r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pushed ? DFCS_PUSHED : 0));
    } else if (pushed || underMouse()) {
        DrawEdge(c, r, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | (transparent_ ? 0 : BF_MIDDLE));
    } else if (!transparent_) {
        c.Brush().SetColor(clBtnFace);
        c.FillRect(r);
    }
    const int shift = pushed ? 1 : 0;
    const QImage g = GlyphFor(state);
    int textLeft = 0;
    if (QPainter* p = c.Painter(); p && !g.isNull()) {
        // Without a caption the glyph is centred: width 23 and glyph 16 give x = 3. A glyph wider
        // than the button starts at 0.
        const int gx = caption_.isEmpty() ? std::max(0, (width() - g.width()) / 2) : 4;
        const int gy = std::max(0, (height() - g.height()) / 2);
        p->drawImage(gx + shift, gy + shift, g);
        textLeft = gx + g.width();
    }
    if (!caption_.isEmpty()) {
        c.Font().Assign(Font());
        if (state == bsDisabled) c.Font().SetColor(clGrayText);
        // A clear brush keeps the text from painting over the face; solid is restored for later
        // drawing.
        c.Brush().SetStyle(bsClear);
        TRect t{textLeft + shift, shift, width() + shift, height() + shift};
        c.DrawText(caption_, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        c.Brush().SetStyle(bsSolid);
    }
}

}  // namespace plat
