#include "platform/Controls.h"

#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "platform/Guard.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace plat {

TControl::TControl(QWidget* parent) : QWidget(parent), measure_(1, 1, QImage::Format_RGB32) {
    keyUpTimer_.SetEnabled(false);
    keyUpTimer_.SetInterval(30);
    keyUpTimer_.SetOnTimer([this](QObject*) { FlushKeyUp(); });
    canvas_.SetDevice(&measure_);
    font_.AdoptQFont(font());
    canvas_.Font().Assign(font_);
}

void TControl::FontChanged() {
    canvas_.Font().Assign(font_);
    QWidget::setFont(font_.ToQFont());
    update();
}

TControl::~TControl() {
    focusNotices::Forget(this);
    keyUpTimer_.SetOnTimer(nullptr);
    canvas_.SetDevice(nullptr);
}

void TControl::SetControlStyle(TControlStyle style) {
    style_ = style;
    setAttribute(Qt::WA_OpaquePaintEvent, style.contains(csOpaque));
}

void TControl::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (!plat::callOut(this, OnKeyDown, this, Key, Shift)) return;
}
void TControl::KeyPress(QChar& Key) {
    if (!plat::callOut(this, OnKeyPress, this, Key)) return;
}
void TControl::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (!plat::callOut(this, OnKeyUp, this, Key, Shift)) return;
}
void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::callOut(this, OnMouseDown, this, Button, Shift, X, Y)) return;
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (!plat::callOut(this, OnMouseMove, this, Shift, X, Y)) return;
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::callOut(this, OnMouseUp, this, Button, Shift, X, Y)) return;
}
void TControl::Click() {
    if (!plat::callOut(this, OnClick, this)) return;
}
void TControl::DblClick() {
    if (!plat::callOut(this, OnDblClick, this)) return;
}
void TControl::MouseEnter() {
    if (!plat::callOut(this, OnMouseEnter, this)) return;
}
void TControl::MouseLeave() {
    if (!plat::callOut(this, OnMouseLeave, this)) return;
}
void TControl::DoEnter() {
    if (!plat::callOut(this, OnEnter, this)) return;
}
void TControl::DoExit() {
    if (!plat::callOut(this, OnExit, this)) return;
}

// The repaints of the windows holding controls painted ahead: the update request a window gets
// before it repaints (a repaint asked for now sends it at once) and the platform's expose. Before
// either goes on, every control painted ahead that is shown on the window paints its picture; a
// handler there that frees the window ends the step, and the repaint of the freed window does not
// run. Otherwise the repaint runs here, and the pictures are stale once it is done. A control the
// repaint finds without a picture for it (shown or resized by a handler of the round) shows its
// last one, and paints ahead of the next repaint: its drawing never runs inside Qt's.
class TPaintAhead : public QObject {
public:
    static TPaintAhead& instance() {
        static TPaintAhead* filter = [] {
            auto* f = new TPaintAhead(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(f);
            return f;
        }();
        return *filter;
    }
    void add(TControl* control) {
        std::erase_if(controls_, [](const QPointer<TControl>& c) { return c.isNull(); });
        controls_.emplace_back(control);
    }
    // Whether a window's repaint runs now (its paint events come from the backing store's repaint).
    bool Repainting() const { return repainting_; }
    // A control the repaint running now found without its picture.
    void Owe(TControl* control) {
        if (std::find(owing_.begin(), owing_.end(), control) == owing_.end()) owing_.emplace_back(control);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (running_ || (event->type() != QEvent::UpdateRequest && event->type() != QEvent::Expose)) return false;
        std::vector<QPointer<TControl>> shown;
        QPointer<QWidget> window;
        for (const QPointer<TControl>& c : controls_) {
            if (!c || !c->paintAhead_ || !c->isVisible() || !c->updatesEnabled()) continue;
            QWidget* w = c->window();
            if (receiver->isWidgetType() ? w != receiver : w->windowHandle() != receiver) continue;
            window = w;
            shown.push_back(c);
        }
        if (shown.empty()) return false;
        const QPointer<QObject> target(receiver);
        running_ = true;
        for (const QPointer<TControl>& c : shown) {
            if (!c) continue;
            c->aheadTried_ = true;
            bool stays = false;
            guarded([&] { stays = c->paintIntoPicture(); });
            // A step that freed only its control leaves the others to paint; one that freed the
            // window ends the repaint here.
            if (!stays && (!target || !window)) break;
        }
        if (target && window) {
            repainting_ = true;
            QCoreApplication::sendEvent(receiver, event);
            repainting_ = false;
        }
        running_ = false;
        for (const QPointer<TControl>& c : shown)
            if (c) c->aheadFresh_ = c->aheadTried_ = false;
        std::vector<QPointer<TControl>> owing;
        owing.swap(owing_);
        for (const QPointer<TControl>& c : owing)
            if (c) c->update();
        return true;
    }

private:
    using QObject::QObject;
    std::vector<QPointer<TControl>> controls_;
    std::vector<QPointer<TControl>> owing_;
    bool running_ = false;
    bool repainting_ = false;
};

void TControl::SetPaintAhead(bool on) {
    if (on && !paintAhead_) TPaintAhead::instance().add(this);
    paintAhead_ = on;
    aheadFresh_ = false;
}

bool TControl::paintIntoPicture() {
    if (Painting()) return true;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (ahead_.size() != pixels) ahead_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    ahead_.setDevicePixelRatio(ratio);
    // What the control leaves unpainted shows what lies behind it, as on the screen.
    ahead_.fill(Qt::transparent);
    canvas_.SetDevice(&ahead_);
    {
        // A drawing handler that raises leaves the canvas measuring again, or no paint would run
        // after it.
        const auto back = onExitAlive(this, [this] { canvas_.SetDevice(&measure_); });
        if (!runOut(this, [&] { Paint(); })) return false;
    }
    aheadSize_ = size();
    aheadFresh_ = true;
    return true;
}

bool TControl::PaintsInEvent() const {
    if (paintAhead_ && aheadFresh_ && aheadSize_ == size()) return false;
    if (Painting()) return false;
    return !paintAhead_ || !TPaintAhead::instance().Repainting();
}

void TControl::paintEvent(QPaintEvent*) {
    if (paintAhead_ && aheadFresh_ && aheadSize_ == size()) {
        QPainter(this).drawImage(QPoint(0, 0), ahead_);
        return;
    }
    // Asked from inside the control's own paint (a handler's repaint): again once that one is over.
    if (Painting()) {
        update();
        return;
    }
    if (!PaintsInEvent()) {
        // The window's repaint found no picture painted for it: the last one stands in until the
        // control paints ahead of the next repaint. One whose drawing failed in this round waits
        // for its next change, or it would fail again without end.
        if (!ahead_.isNull()) QPainter(this).drawImage(QPoint(0, 0), ahead_);
        if (!aheadTried_ || aheadFresh_) TPaintAhead::instance().Owe(this);
        return;
    }
    canvas_.SetDevice(this);
    // Qt goes on with the control and its window after the paint event: nothing here calls out. A
    // control whose drawing reaches the program's handlers paints ahead (the step above), where a
    // handler may free anything; its own call outs are the places such a handler runs. Drawing in
    // the event (a grab, the window's resize) that frees the control leaves it alone.
    const QPointer<TControl> self(this);
    guarded([&] { Paint(); });
    if (!self) return;
    canvas_.SetDevice(&measure_);
}

void TControl::FlushKeyUp() {
    keyUpTimer_.SetEnabled(false);
    if (!pendingUp_) return;
    const PendingUp up = *pendingUp_;
    pendingUp_.reset();
    lastKeypad_ = up.info.Keypad;
    guarded([&] {
        uint16_t key = up.info.Key;
        if (key != 0) KeyUp(key, up.info.Shift);
    });
}

void TControl::keyPressEvent(QKeyEvent* event) {
    // Every handler is the program's code and may free this control: nothing of it is touched after.
    const QPointer<TControl> self(this);
    if (pendingUp_) {
        if (pendingUp_->qtKey == event->key() && pendingUp_->time == event->timestamp()) {
            // The release was a repeat's: the key is still held.
            pendingUp_.reset();
            keyUpTimer_.SetEnabled(false);
        } else {
            FlushKeyUp();
            if (!self) return;
        }
    }
    if (LeavePageKey(event)) return;
    const TKeyInfo info = KeyFromEvent(*event);
    lastKeypad_ = info.Keypad;
    uint16_t key = info.Key;
    guarded([&] {
        if (key != 0) {
            KeyDown(key, info.Shift);
            if (!self) return;
        }
        for (QChar ch : KeyPressText(*event)) {
            QChar c = ch;
            KeyPress(c);
            if (!self) return;
        }
    });
    // Enter and Esc left unhandled go on to the window (its default and cancel buttons).
    if (key == VK_RETURN || key == VK_ESCAPE)
        event->ignore();
    else
        event->accept();
}

bool TControl::LeavePageKey(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || !(event->modifiers() & Qt::ControlModifier) || TakesTab()) return false;
    event->ignore();
    return true;
}

void TControl::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // A held key repeats its key-down; the releases Qt sends between the repeats are not key-ups.
    if (event->isAutoRepeat()) return;
    const QPointer<TControl> self(this);
    FlushKeyUp();
    if (!self) return;
    pendingUp_ = PendingUp{event->key(), event->timestamp(), KeyFromEvent(*event)};
    keyUpTimer_.SetEnabled(true);
}

// Qt goes on with the control after its hide and focus-out events: a key's waiting release, whose
// handler may free the control, is handed over once Qt is done with it (before the exit step).
void TControl::hideEvent(QHideEvent* event) {
    const QPointer<TControl> self(this);
    focusNotices::Tell(this, [this] { FlushKeyUp(); });
    if (!self) return;
    QWidget::hideEvent(event);
}

void TControl::mousePressEvent(QMouseEvent* event) {
    const QPointer<TControl> self(this);
    FlushKeyUp();
    if (!self) return;
    lastPressTime_ = event->timestamp();
    const TMouseButton button = MouseButtonOf(*event);
    if (button == mbLeft) clicked_ = true;
    const QPoint p = event->position().toPoint();
    guarded([&] { MouseDown(button, ShiftStateOf(*event), p.x(), p.y()); });
}

void TControl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPointer<TControl> self(this);
    FlushKeyUp();
    if (!self) return;
    const TMouseButton button = MouseButtonOf(*event);
    const QPoint p = event->position().toPoint();
    if (!style_.contains(csDoubleClicks)) {
        // The platform may already have delivered the second press of this double click.
        if (event->timestamp() != lastPressTime_) mousePressEvent(event);
        return;
    }
    // The press of a double click gives DblClick and no Click on its release.
    lastPressTime_ = event->timestamp();
    clicked_ = false;
    guarded([&] {
        if (button == mbLeft && style_.contains(csClickEvents)) {
            DblClick();
            if (!self) return;
        }
        MouseDown(button, ShiftStateOf(*event).include(ssDouble), p.x(), p.y());
    });
}

void TControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    guarded([&] { MouseMove(ShiftStateOf(*event), p.x(), p.y()); });
}

void TControl::mouseReleaseEvent(QMouseEvent* event) {
    const TMouseButton button = MouseButtonOf(*event);
    const QPoint p = event->position().toPoint();
    const bool click = button == mbLeft && clicked_;
    if (button == mbLeft) clicked_ = false;
    const QPointer<TControl> self(this);
    guarded([&] {
        if (click && style_.contains(csClickEvents) && rect().contains(p)) Click();
    });
    if (!self) return;
    guarded([&] { MouseUp(button, ShiftStateOf(*event), p.x(), p.y()); });
}

// Qt sends the enter and leave events down a list of widgets it does not look at again, from a mouse
// move's delivery or from inside the show, hide or move of a widget under the pointer, and goes on
// with them after: the steps, whose handlers may free the control or its window, wait until Qt is
// done (before the mouse move reaches its widget, once the code that showed or hid has returned; a
// control's own such call, focusNotices::OwnStep, tells them before it goes on).
void TControl::enterEvent(QEnterEvent*) {
    focusNotices::Tell(this, [this] { MouseEnter(); });
}

void TControl::leaveEvent(QEvent*) {
    focusNotices::Tell(this, [this] { MouseLeave(); });
}

// The enter and exit steps (a class's own and the program's handler after it, in the order the class
// puts them) run once Qt's focus change is over: a handler may free the control or its window.
void TControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    focusNotices::Tell(this, [this] { DoEnter(); });
}

void TControl::focusOutEvent(QFocusEvent* event) {
    const QPointer<TControl> self(this);
    focusNotices::Tell(this, [this] { FlushKeyUp(); });
    if (!self) return;
    QWidget::focusOutEvent(event);
    clicked_ = false;
    focusNotices::Tell(this, [this] { DoExit(); });
}

void TControl::changeEvent(QEvent* event) {
    // A font given to the widget (by its parent or a style sheet) becomes the control's font.
    if (event->type() == QEvent::FontChange && font_.ToQFont() != font()) {
        font_.AdoptQFont(font());
        canvas_.Font().Assign(font_);
        update();
    }
    QWidget::changeEvent(event);
}

TCustomControl::TCustomControl(QWidget* parent) : TControl(parent) { setFocusPolicy(Qt::StrongFocus); }

bool TCustomControl::focusNextPrevChild(bool next) {
    if (wantTabs_) return false;
    return TControl::focusNextPrevChild(next);
}

TGraphicControl::TGraphicControl(QWidget* parent) : TControl(parent) { setFocusPolicy(Qt::NoFocus); }

}  // namespace plat
