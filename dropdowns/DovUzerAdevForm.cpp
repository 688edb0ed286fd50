#include "dropdowns/DovUzerAdevForm.h"

#include <QPointer>
#include "platform/CallOut.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSet>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include "dropdowns/DovUzerAdev.h"
#include "dropdowns/DovUzerAdevBars.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "platform/Guard.h"

using namespace plat;

namespace dropdowns {

namespace {

// The sizing corner of a sizeable pop-up.
constexpr int kCorner = 10;

}  // namespace

TDropDownForm::TDropDownForm(QWidget* ownerWindow) : TCustomControl(ownerWindow) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    SetWantTabs(true);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { guarded([this] { focusWindowChanged(); }); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        guarded([&] {
            if (s != Qt::ApplicationActive) Deactivated(nullptr);
        });
    });
}

TDropDownForm::~TDropDownForm() {
    // Closing the window changes the focus window: nothing of this half-gone form may answer.
    qApp->removeEventFilter(this);
    QObject::disconnect(qApp, nullptr, this, nullptr);
    if (FDovUzerAdev) FDovUzerAdev->DropDownFormGoing(this);
}

void TDropDownForm::SetDovUzerAdev(TExCustomDropDown* Edit) {
    FDovUzerAdev = Edit;
    // The edit's events are code of the pop-up too: a handler the edit runs from them may move the
    // activation away.
    if (Edit) reports_.Cover(Edit);
}

void TDropDownForm::InitializeAndUpdate() {
    TExCustomDropDown* e = FDovUzerAdev;
    if (!e) return;
    const THeaderAppearance& ha = e->DropDownHeader();
    if (FHeader) {
        FHeader->Attach(e);
        // Kept from an earlier opening: the height set since is the one the pop-up's size counts.
        FHeader->resize(FHeader->width(), ha.Height());
        FHeader->Rebuild();
        FHeader->setVisible(ha.Visible());
    } else if (ha.Visible()) {
        FHeader = new TExHeader(this);
        FHeader->resize(width(), ha.Height());
        FHeader->Attach(e);
        FHeader->Rebuild();
        FHeader->show();
    }
    if (FHeader) {
        FHeader->OnDrawBackGround = e->OnDrawHeader;
        FHeader->OnGetText = e->OnGetHeaderText;
    }
    const TFooterAppearance& fa = e->DropDownFooter();
    if (FFooter) {
        FFooter->Attach(e);
        // Kept from an earlier opening: the height set since is the one the pop-up's size counts.
        FFooter->resize(FFooter->width(), fa.Height());
        FFooter->Rebuild();
        FFooter->setVisible(fa.Visible());
    } else if (fa.Visible()) {
        FFooter = new TExFooter(this);
        FFooter->resize(width(), fa.Height());
        FFooter->Attach(e);
        FFooter->Rebuild();
        FFooter->show();
    }
    if (FFooter) {
        FFooter->OnDrawBackGround = e->OnDrawFooter;
        FFooter->OnGetText = e->OnGetFooterText;
    }
    Realign();
}

TRect TDropDownForm::AdjustClientRect() const {
    const int b = FDovUzerAdev ? FDovUzerAdev->DropDownBorderWidth : 0;
    return {b, b, width() - b, height() - b};
}

void TDropDownForm::Realign() {
    // Laid out when shown: until then the control keeps the size the opening measures.
    if (!isVisible()) return;
    TRect r = AdjustClientRect();
    if (FHeader && !FHeader->isHidden()) {
        FHeader->setGeometry(r.Left, r.Top, r.Width(), FHeader->height());
        r.Top += FHeader->height();
    }
    if (FFooter && !FFooter->isHidden()) {
        FFooter->setGeometry(r.Left, r.Bottom - FFooter->height(), r.Width(), FFooter->height());
        r.Bottom -= FFooter->height();
    }
    if (FDovUzerAdev) {
        QWidget* control = FDovUzerAdev->Control();
        if (control && control->parentWidget() == this) control->setGeometry(r.toQRect());
    }
}

void TDropDownForm::Paint() {
    TCanvas& c = Canvas();
    TExCustomDropDown* e = FDovUzerAdev;
    if (!e) return;
    const int bw = e->DropDownBorderWidth;
    const TRect inner{bw, bw, width() - bw, height() - bw};
    const TColor from = e->DropDownColor(), to = e->DropDownColorTo;
    // The border's pen of the last paint must not widen the bands.
    c.Pen().SetWidth(1);
    c.Pen().SetStyle(psSolid);
    if (from != clNone && to != clNone) {
        DrawGradient(c, from, to, 80, inner, e->DropDownGradient == gdHorizontal);
    } else if (from != clNone) {
        c.Brush().SetColor(from);
        c.FillRect(inner);
    }
    if (bw > 0) {
        c.Pen().SetWidth(bw);
        c.Pen().SetColor(e->DropDownBorderColor);
        c.Brush().SetStyle(bsClear);
        c.Rectangle(bw / 2, bw / 2, width(), height());
    }
}

void TDropDownForm::resizeEvent(QResizeEvent* event) {
    TCustomControl::resizeEvent(event);
    guarded([this] { Realign(); });
    update();
}

bool TDropDownForm::inCorner(int X, int Y) const {
    return Sizeable && X > width() - kCorner && Y > height() - kCorner;
}

void TDropDownForm::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && inCorner(X, Y)) {
        sizing_ = true;
        sizingFrom_ = mapToGlobal(QPoint(X, Y));
        sizingSize_ = size();
        return;
    }
    if (!plat::runOut(this, [&] { TCustomControl::MouseDown(Button, Shift, X, Y); })) return;
}

void TDropDownForm::MouseMove(TShiftState Shift, int X, int Y) {
    // A move without the left button: the release went elsewhere (the pop-up closed or lost the
    // mouse while sizing), and the sizing ended with it.
    if (sizing_ && !Shift.contains(ssLeft)) sizing_ = false;
    if (sizing_) {
        const QPoint d = mapToGlobal(QPoint(X, Y)) - sizingFrom_;
        // The resize lays the control out anew, and a grid there may scroll: its scroll handler
        // may free the pop-up.
        if (!plat::runOut(this, [&] {
                resize(std::max(80, sizingSize_.width() + d.x()), std::max(50, sizingSize_.height() + d.y()));
            }))
            return;
        if (!plat::callOut(this, OnSizing, this)) return;
        return;
    }
    if (inCorner(X, Y))
        setCursor(Qt::SizeFDiagCursor);
    else
        unsetCursor();
    if (!plat::runOut(this, [&] { TCustomControl::MouseMove(Shift, X, Y); })) return;
}

void TDropDownForm::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (sizing_) {
        sizing_ = false;
        return;
    }
    if (!plat::runOut(this, [&] { TCustomControl::MouseUp(Button, Shift, X, Y); })) return;
}

void TDropDownForm::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (event->angleDelta().y() != 0) (void)plat::callOutGuarded(this, OnWheel, event->angleDelta().y());
}

namespace {
// How long after the cycle asked for the activation of the edit's window (closing the pop-up, or
// the window being shown) that activation may still arrive: keys typed faster than the window
// system answers open the pop-up again meanwhile.
constexpr int64_t kLateActivationMs = 1000;
// The keys whose press went from the edit's window to the open pop-up: their releases follow them
// there, and only theirs (the release of the key that opened the pop-up stays with the edit).
QSet<int>& keysHandedToThePopup() {
    static QSet<int> keys;
    return keys;
}
}  // namespace

void TDropDownForm::showEvent(QShowEvent* event) {
    TCustomControl::showEvent(event);
    awaitingActivation_ = !event->spontaneous();
    ++opening_;
    pressedSinceShown_ = false;
    keysHandedToThePopup().clear();
    qApp->installEventFilter(this);
    // Keys that reach the form's window once it is hidden again are handed on (see eventFilter).
    if (QWindow* w = windowHandle()) w->installEventFilter(this);
    guarded([this] { Realign(); });
}

void TDropDownForm::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    // Qt goes on with the form after its hide: the base's step (a key's waiting release) waits until
    // Qt is done, and so does OnHide (no call out here); told at once outside one of Qt's steps, a
    // handler may free the form.
    const plat::TWatch alive(this);
    TCustomControl::hideEvent(event);
    if (!alive.alive()) return;
    if (!event->spontaneous()) reports_.Tell([this] { (void)plat::callOutGuarded(this, OnHide, this); });
}

void TDropDownForm::HideAndTell() {
    const QPointer<TDropDownForm> self(this);
    {
        const plat::TDeferredReports::QtCall call(reports_);
        hide();
    }
    // the program's own call: the hide is told before it returns
    if (self) (void)reports_.TellWaiting();
}

bool TDropDownForm::belongsHere(QWidget* w) const {
    // Up through the window's parents (a dialog of the hosted control has the pop-up among them).
    for (QWidget* p = w ? w->window() : nullptr; p; p = p->parentWidget() ? p->parentWidget()->window() : nullptr)
        if (p == this) return true;
    return false;
}

bool TDropDownForm::editGoing() const {
    // Qt takes a widget out of the focus chain first thing in its destruction; outside it the chain
    // is a ring, never empty. The edit's window may be half destroyed then (its own parts gone).
    for (const QWidget* w = FDovUzerAdev; w; w = w->parentWidget())
        if (!w->nextInFocusChain()) return true;
    return false;
}

void TDropDownForm::Deactivated(QWidget* receiving, const QObject* current) {
    if (BlockActivate || !isVisible()) return;
    FDeActivate = TExCustomDropDown::Clock().nowMs();
    if (belongsHere(receiving) || editGoing()) return;
    const int opening = opening_;
    if (reports_.Busy(current))
        reports_.Tell([this, opening] { closeDeactivated(opening); });
    else
        closeDeactivated(opening);
}

void TDropDownForm::closeDeactivated(int opening) {
    // Closed meanwhile, or opened again: that opening has not lost the activation.
    if (BlockActivate || !isVisible() || opening != opening_ || editGoing()) return;
    if (FDovUzerAdev)
        FDovUzerAdev->HideDropDown(CancelOnDeActivate);
    else
        HideAndTell();
}

QWidget* TDropDownForm::keyTarget() const {
    QWidget* holder = FDovUzerAdev ? FDovUzerAdev->window() : parentWidget() ? parentWidget()->window() : nullptr;
    if (!holder || holder == this) return nullptr;
    QWidget* focus = holder->focusWidget();
    return focus ? focus : holder;
}

void TDropDownForm::focusWindowChanged() {
    QWindow* fw = QGuiApplication::focusWindow();
    if (!isVisible()) {
        // The activation the opening asked for arrived after the pop-up closed again (keys typed
        // faster than the window system answers): it goes back to the window holding the edit.
        if (fw && fw == windowHandle())
            if (QWidget* target = keyTarget()) target->window()->activateWindow();
        return;
    }
    if (!fw) return;  // another application: the application state says so
    QWidget* receiving = nullptr;
    if (fw)
        for (QWidget* tl : QApplication::topLevelWidgets())
            if (tl->windowHandle() == fw) receiving = tl;
    if (receiving == this) {
        awaitingActivation_ = false;
        return;
    }
    // The window holding the edit may still get an activation asked for before this opening (a
    // pop-up closed and opened again by keys typed quickly, a window just shown), also after the
    // pop-up's own: a late answer, not the user leaving the pop-up, who leaves it by a press
    // elsewhere (or for another application, which the application's state tells). The pop-up
    // asks for the activation again and takes the keys meanwhile.
    if (receiving && FDovUzerAdev && receiving == FDovUzerAdev->window() && !pressedSinceShown_ &&
        (awaitingActivation_ ||
         TExCustomDropDown::Clock().nowMs() - FDovUzerAdev->WindowActivationAskedMs() <= kLateActivationMs)) {
        awaitingActivation_ = true;
        activateWindow();
        return;
    }
    Deactivated(receiving);
}

bool TDropDownForm::eventFilter(QObject* watched, QEvent* event) {
    // A hidden pop-up can still be the window the system sends keys to, until the window holding
    // the edit is active again: they belong to the control the user typed them into there.
    if (watched == windowHandle() && !isVisible() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
         event->type() == QEvent::ShortcutOverride)) {
        if (QWidget* target = keyTarget()) {
            QApplication::sendEvent(target, event);
            return true;
        }
    }
    // The edit hidden, or the window holding it (a dialog the program closes): the pop-up goes
    // as when the user clicks elsewhere.
    // The drop-up handlers run by the closing may free the pop-up, the edit or the widget the event
    // is for: a press for a widget gone goes nowhere.
    const QPointer<QObject> self(this), target(watched);
    if (event->type() == QEvent::Hide && FDovUzerAdev && watched == FDovUzerAdev && isVisible()) {
        guarded([&] { Deactivated(nullptr, watched); });
        if (!self) return !target;
    }
    // Keys the window system still sends to the edit's window while the pop-up waits for its own
    // activation belong to the pop-up.
    if (target && isVisible() && awaitingActivation_ && FDovUzerAdev && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == FDovUzerAdev->window() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
         event->type() == QEvent::ShortcutOverride)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (event->type() == QEvent::KeyRelease && !keysHandedToThePopup().remove(key)) return false;
        if (event->type() == QEvent::KeyPress) keysHandedToThePopup().insert(key);
        QWidget* to = focusWidget() ? focusWidget() : this;
        QApplication::sendEvent(to, event);
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && isVisible()) {
        pressedSinceShown_ = true;
        auto* w = static_cast<QWidget*>(watched);
        if (!belongsHere(w)) guarded([&] { Deactivated(w, w); });
        if (!target) return true;
    }
    return false;
}

}  // namespace dropdowns
