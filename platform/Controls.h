#pragma once
// The bases every owner-drawn control stands on. A paint event hands the control's canvas to
// `Paint`; keys arrive as KeyDown, KeyPress (one per character typed) and KeyUp with the original's
// key codes, a held key giving repeated key-downs and one key-up; mouse buttons as MouseDown,
// MouseMove and MouseUp with Click before the MouseUp of a press released over the control, and on a
// double click DblClick and a MouseDown with ssDouble, whose release gives no Click (a control that
// takes no double clicks gets a second plain press, and so a second Click, instead). Every handler runs inside the general error handler.
#include "platform/Canvas.h"
#include "platform/EnumSet.h"
#include "platform/Events.h"
#include "platform/Keys.h"

#include "platform/Timer.h"

#include "platform/Alignment.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

namespace plat {

enum TBorderStyle : uint8_t { bsNone, bsSingle };

enum TControlStyleItem : uint8_t { csClickEvents, csDoubleClicks, csOpaque };
using TControlStyle = TEnumSet<TControlStyleItem>;

using TKeyEvent = std::function<void(QObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;
using TMouseEvent = std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;

class TPaintAhead;

class TControl : public QWidget, private TOwnedFont::TOwner {
public:
    explicit TControl(QWidget* parent = nullptr);
    ~TControl() override;

    // The control's canvas: the widget while `Paint` runs, otherwise a canvas that only measures.
    TCanvas& Canvas() { return canvas_; }
    TOwnedFont& Font() { return font_; }

    TControlStyle ControlStyle() const { return style_; }
    void SetControlStyle(TControlStyle style);

    // The control is painted from the event loop, where no routine holds anything: a paint runs the
    // program's drawing handlers, and those of the windows beneath a control that is not opaque.
    // There is no paint at once: a routine that needs one calls out for it (`runOut`).
    void Invalidate() { update(); }

    // Paint runs ahead of its window's repaint, into a picture of the control the paint event only
    // copies. Qt goes on with the widget it paints, and with its window's backing store, after a
    // paint event returns: a drawing handler that frees the control or its window must run before
    // the repaint starts, where it may free anything, and the repaint then does not run. A repaint
    // that starts without such a step (a grab, or the window's own resize) paints as before.
    void SetPaintAhead(bool on);
    bool PaintAhead() const { return paintAhead_; }

    TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit, OnMouseEnter, OnMouseLeave;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // A key's release waits this long for a repeat press of the same moment (some X servers send
    // the releases of a held key unmarked); any other input delivers it at once. Tests fire it.
    TTimer& KeyUpTimer() { return keyUpTimer_; }

protected:
    // The overridable steps; each default fires its event. A key set to 0 (a character set to 0 in
    // KeyPress) counts as handled and goes no further.
    virtual void Paint() {}
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Click();
    virtual void DblClick();
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void DoEnter();
    virtual void DoExit();
    // Whether the key of the character KeyPress is handling (or of the last key event) is on the
    // numeric keypad: the keypad's "." says so, the main keyboard's does not.
    bool LastKeyOnKeypad() const { return lastKeypad_; }
    void FlushKeyUp();
    // Whether Tab is the control's own key; Ctrl+Tab on a control that does not take Tab belongs to
    // the page control holding it and never reaches the control's key steps.
    virtual bool TakesTab() const { return false; }
    // Leaves a Ctrl+Tab the control does not take to its parents; true when it did.
    bool LeavePageKey(QKeyEvent* event);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The control's font changed: the canvas and the widget's Qt font follow, and it repaints.
    void FontChanged() override;
    // A paint of the control runs (in its paint event or ahead of it). A handler it reaches may ask
    // for another (a repaint, a picture of the cells): that one waits, since it would take the
    // canvas's painter from under the paint that leads to it.
    bool Painting() const { return canvas_.Device() != &measure_; }
    // Whether the paint event at hand draws the control in it (a grab, a render, a control not
    // painted ahead), its drawing steps running inside Qt's; otherwise the event copies a picture
    // or puts the paint off.
    bool PaintsInEvent() const;

private:
    friend class TPaintAhead;
    // Paints into the picture; false when the control went meanwhile.
    [[nodiscard]] bool paintIntoPicture();

    struct PendingUp {
        int qtKey;
        uint64_t time;
        TKeyInfo info;
    };
    TCanvas canvas_;
    TOwnedFont font_{*this};
    QImage measure_;  // the device of the canvas outside painting
    TControlStyle style_{csClickEvents, csDoubleClicks};
    bool clicked_ = false;  // a left press on the control waits for its release
    uint64_t lastPressTime_ = ~uint64_t(0);
    bool lastKeypad_ = false;
    std::optional<PendingUp> pendingUp_;
    TTimer keyUpTimer_;
    bool paintAhead_ = false;
    QImage ahead_;           // the picture painted ahead of the repaint running now
    QSize aheadSize_;        // the control's size it was painted at
    bool aheadFresh_ = false;  // painted for the repaint running now
    bool aheadTried_ = false;  // painted ahead, or tried to, for the repaint running now
};

// A windowed control: it takes the focus by click and Tab, and keys.
class TCustomControl : public TControl {
public:
    explicit TCustomControl(QWidget* parent = nullptr);
    // Whether Tab and Shift+Tab reach KeyDown instead of moving the focus.
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool on) { wantTabs_ = on; }

protected:
    bool focusNextPrevChild(bool next) override;
    bool TakesTab() const override { return wantTabs_; }

private:
    bool wantTabs_ = false;
};

// A control that never takes the focus.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(QWidget* parent = nullptr);
};

}  // namespace plat
