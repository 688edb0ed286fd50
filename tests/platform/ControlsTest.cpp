// The control bases: painting through the canvas, the order of key and mouse handlers, focus,
// and handlers that throw.
#include "platform/CallOut.h"
#include "platform/Controls.h"
#include "platform/Error.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"
#include "tests/support/SendPointer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <string>

using namespace plat;

namespace {

// Logs every handler in order.
class Probe : public TCustomControl {
public:
    QStringList log;
    TColor fill = clLime;
    using TCustomControl::KeyUpTimer;
    using TCustomControl::LastKeyOnKeypad;

protected:
    void Paint() override {
        Canvas().Brush().SetColor(fill);
        Canvas().FillRect(Rect(0, 0, width(), height()));
        Canvas().Pen().SetColor(clRed);
        Canvas().MoveTo(0, 0);
        Canvas().LineTo(width(), 0);
    }
    void KeyDown(uint16_t& Key, TShiftState Shift) override {
        log << QStringLiteral("down %1 %2").arg(Key).arg(Shift.bits());
        TCustomControl::KeyDown(Key, Shift);
    }
    void KeyPress(QChar& Key) override {
        log << QStringLiteral("press %1").arg(Key.unicode());
        TCustomControl::KeyPress(Key);
    }
    void KeyUp(uint16_t& Key, TShiftState Shift) override {
        log << QStringLiteral("up %1").arg(Key);
        TCustomControl::KeyUp(Key, Shift);
    }
    void MouseDown(TMouseButton B, TShiftState S, int X, int Y) override {
        log << QStringLiteral("mousedown %1 %2 %3,%4").arg(B).arg(S.bits()).arg(X).arg(Y);
        TCustomControl::MouseDown(B, S, X, Y);
    }
    void MouseUp(TMouseButton B, TShiftState S, int X, int Y) override {
        log << QStringLiteral("mouseup %1 %2,%3").arg(B).arg(X).arg(Y);
        TCustomControl::MouseUp(B, S, X, Y);
    }
    void MouseMove(TShiftState S, int X, int Y) override {
        log << QStringLiteral("move %1,%2").arg(X).arg(Y);
        TCustomControl::MouseMove(S, X, Y);
    }
    void Click() override {
        log << u"click"_qs;
        TCustomControl::Click();
    }
    void DblClick() override {
        log << u"dblclick"_qs;
        TCustomControl::DblClick();
    }
    void MouseEnter() override { log << u"enter"_qs; }
    void MouseLeave() override { log << u"leave"_qs; }
    void DoEnter() override { log << u"focus in"_qs; }
    void DoExit() override { log << u"focus out"_qs; }
};

void sendKey(QWidget* w, QEvent::Type type, int key, bool autoRepeat, const QString& text = {}, quint64 time = 0) {
    QKeyEvent ev(type, key, Qt::NoModifier, text, autoRepeat);
    ev.setTimestamp(time);
    QApplication::sendEvent(w, &ev);
}

TEST(Controls, PaintHandsTheCanvasOver) {
    Probe p;
    p.resize(30, 20);
    const QImage img = p.grab().toImage();
    EXPECT_EQ(FromQRgb(img.pixel(10, 10)), clLime);
    EXPECT_EQ(FromQRgb(img.pixel(29, 0)), clRed);
    EXPECT_EQ(FromQRgb(img.pixel(29, 19)), clLime);
    // Outside painting the canvas measures with the control's font.
    EXPECT_GT(p.Canvas().TextWidth(u"abc"_qs), 0);
    p.Font().SetHeight(-30);
    EXPECT_EQ(p.Canvas().TextHeight(u"X"_qs), QFontMetrics(p.Font().ToQFont()).height());
    p.fill = clBlue;
    p.Invalidate();
    EXPECT_EQ(FromQRgb(p.grab().toImage().pixel(10, 10)), clBlue);
}

TEST(Controls, AHeldKeyGivesRepeatedDownsAndOneUp) {
    TTimer::SetManual(true);
    const QStringList held{"down 32 0", "press 32", "down 32 0", "press 32", "down 32 0", "press 32", "up 32"};
    // Repeats as Qt marks them, and as some X servers send them: an unmarked release and press of
    // the same moment.
    for (bool marked : {true, false}) {
        Probe p;
        sendKey(&p, QEvent::KeyPress, Qt::Key_Space, false, u" "_qs, 10);
        for (quint64 t : {50, 90}) {
            sendKey(&p, QEvent::KeyRelease, Qt::Key_Space, marked, u" "_qs, t);
            sendKey(&p, QEvent::KeyPress, Qt::Key_Space, marked, u" "_qs, t);
        }
        sendKey(&p, QEvent::KeyRelease, Qt::Key_Space, false, u" "_qs, 120);
        EXPECT_EQ(p.log, held.mid(0, 6)) << "marked " << marked;  // the release waits for a repeat
        EXPECT_TRUE(p.KeyUpTimer().Fire());
        EXPECT_EQ(p.log, held) << "marked " << marked;
        EXPECT_FALSE(p.KeyUpTimer().Fire());
    }

    // Typing: a release goes out before the next key, and before a second press of the same key.
    Probe p;
    sendKey(&p, QEvent::KeyPress, Qt::Key_A, false, u"a"_qs, 10);
    sendKey(&p, QEvent::KeyRelease, Qt::Key_A, false, u"a"_qs, 20);
    sendKey(&p, QEvent::KeyPress, Qt::Key_B, false, u"b"_qs, 25);
    sendKey(&p, QEvent::KeyRelease, Qt::Key_B, false, u"b"_qs, 30);
    sendKey(&p, QEvent::KeyPress, Qt::Key_B, false, u"b"_qs, 40);
    QFocusEvent out(QEvent::FocusOut);
    sendKey(&p, QEvent::KeyRelease, Qt::Key_B, false, u"b"_qs, 50);
    QApplication::sendEvent(&p, &out);  // leaving the control delivers a waiting release
    // A focus event sent outside any event: its exit step is told once asked for.
    EXPECT_TRUE(focusNotices::TellWaiting());
    EXPECT_EQ(p.log, (QStringList{"down 65 0", "press 97", "up 65", "down 66 0", "press 98", "up 66", "down 66 0",
                                  "press 98", "up 66", "focus out"}));

    p.log.clear();
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, u"\x03"_qs);
    QApplication::sendEvent(&p, &ctrlC);
    EXPECT_EQ(p.log, (QStringList{"down 67 4", "press 3"}));

    // The keypad's point is marked as the keypad's while its character is handled.
    p.log.clear();
    bool keypadChar = false;
    p.OnKeyPress = [&](QObject*, QChar& c) { keypadChar = c == u'.' && p.LastKeyOnKeypad(); };
    QKeyEvent kp(QEvent::KeyPress, Qt::Key_Period, Qt::KeypadModifier, u"."_qs);
    QApplication::sendEvent(&p, &kp);
    EXPECT_TRUE(keypadChar);
    QKeyEvent main(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, u"."_qs);
    QApplication::sendEvent(&p, &main);
    EXPECT_FALSE(keypadChar);
    TTimer::SetManual(false);
}

// A key's waiting release goes out before the control is hidden or left; Qt goes on with the
// control after its hide and focus-out events, so a key-up handler that frees it runs once Qt is done.
TEST(Controls, AWaitingReleaseWhoseHandlerFreesTheControlWaitsUntilQtIsDoneWithIt) {
    for (const char* step : {"hide", "focus out"}) {
        SCOPED_TRACE(step);
        QWidget window;
        auto* other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        QPointer<Probe> p = new Probe;
        p->setParent(&window);
        window.show();
        ASSERT_TRUE(testing_support::waitForWindowActive(&window));
        p->setFocus();
        EXPECT_TRUE(focusNotices::TellWaiting());
        sendKey(p.data(), QEvent::KeyPress, Qt::Key_A, false, u"a"_qs, 10);
        sendKey(p.data(), QEvent::KeyRelease, Qt::Key_A, false, u"a"_qs, 20);
        int ups = 0;
        p->OnKeyUp = [&](QObject*, uint16_t&, TShiftState) {
            ++ups;
            delete p.data();
        };
        if (std::string(step) == "hide")
            p->hide();
        else
            other->setFocus();
        EXPECT_EQ(ups, 0);
        EXPECT_TRUE(focusNotices::TellWaiting());
        EXPECT_EQ(ups, 1);
        EXPECT_TRUE(p.isNull());
    }
}

TEST(Controls, HandledKeysStopAndUnhandledEnterGoesOn) {
    Probe p;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&p, &enter);
    EXPECT_FALSE(enter.isAccepted());  // the window's default button may take it
    p.OnKeyDown = [](QObject*, uint16_t& key, TShiftState) {
        if (key == VK_RETURN) key = 0;
    };
    QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&p, &enter2);
    EXPECT_TRUE(enter2.isAccepted());
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_qs);
    QApplication::sendEvent(&p, &letter);
    EXPECT_TRUE(letter.isAccepted());
}

// Ctrl+Tab in a control on a page turns the page, as the control does not move on Tab; a control
// that takes Tab keeps the page.
TEST(Controls, CtrlTabLeftByAControlTurnsThePageHoldingIt) {
    struct Case {
        const char* name;
        bool wantTabs;
        bool handlerTakesTab;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int page;  // shown after the key, from page 1 of 3
    };
    const Case cases[] = {
        {"ctrl tab", false, false, Qt::Key_Tab, Qt::ControlModifier, 2},
        {"ctrl shift tab", false, false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"a control that takes tab", true, false, Qt::Key_Tab, Qt::ControlModifier, 1},
        {"a control that takes tab and a handler that took it", true, true, Qt::Key_Tab, Qt::ControlModifier, 1},
        {"ctrl without tab", false, false, Qt::Key_A, Qt::ControlModifier, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTabWidget tabs;
        tabs.addTab(new QWidget, u"First"_qs);
        auto* page = new QWidget;
        tabs.addTab(page, u"Second"_qs);
        tabs.addTab(new QWidget, u"Third"_qs);
        auto* probe = new Probe;
        probe->setParent(page);
        probe->setGeometry(10, 10, 100, 50);
        probe->SetWantTabs(c.wantTabs);
        if (c.handlerTakesTab)
            probe->OnKeyDown = [](QObject*, uint16_t& key, TShiftState) {
                if (key == VK_TAB) key = 0;
            };
        tabs.setCurrentIndex(1);
        tabs.show();
        probe->setFocus();
        QTest::keyClick(probe, c.key, c.mods);
        EXPECT_EQ(tabs.currentIndex(), c.page);
        // A control that does not take Tab never sees it, as it never sees a plain Tab.
        EXPECT_EQ(probe->log.filter(QStringLiteral("down %1 ").arg(VK_TAB)).size(), c.wantTabs ? 1 : 0);
    }
}

TEST(Controls, ClickComesBeforeMouseUpAndOnlyWhenReleasedOverTheControl) {
    Probe p;
    p.resize(40, 40);
    QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(p.log, (QStringList{"mousedown 0 8 5,6", "click", "mouseup 0 5,6"}));
    p.log.clear();
    QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(60, 6));
    EXPECT_EQ(p.log, (QStringList{"mousedown 0 8 5,6", "mouseup 0 60,6"}));
    p.log.clear();
    QTest::mouseClick(&p, Qt::RightButton, Qt::ShiftModifier, QPoint(3, 3));
    EXPECT_EQ(p.log, (QStringList{"mousedown 1 17 3,3", "mouseup 1 3,3"}));
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held, quint64 time) {
    QMouseEvent ev(type, at, at, Qt::LeftButton, held, Qt::NoModifier);
    ev.setTimestamp(time);
    QApplication::sendEvent(w, &ev);
}

TEST(Controls, DoubleClicksAndControlsThatTakeNone) {
    // The platform's order: press, release, double click, release.
    auto doubleClick = [](QWidget* w) {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                               QEvent::MouseButtonRelease}) {
            const bool down = t != QEvent::MouseButtonRelease;
            sendMouse(w, t, QPoint(4, 4), down ? Qt::LeftButton : Qt::NoButton, t == QEvent::MouseButtonPress ? 100 : 200);
        }
    };
    Probe takes;
    takes.resize(20, 20);
    doubleClick(&takes);
    EXPECT_EQ(takes.log, (QStringList{"mousedown 0 8 4,4", "click", "mouseup 0 4,4", "dblclick", "mousedown 0 72 4,4",
                                      "mouseup 0 4,4"}));

    Probe none;
    none.resize(20, 20);
    none.SetControlStyle({csClickEvents});
    doubleClick(&none);
    EXPECT_EQ(none.log, (QStringList{"mousedown 0 8 4,4", "click", "mouseup 0 4,4", "mousedown 0 8 4,4", "click",
                                     "mouseup 0 4,4"}));

    // A platform that also delivers the second press gives still only two presses.
    Probe both;
    both.resize(20, 20);
    both.SetControlStyle({csClickEvents});
    for (auto [t, time] : {std::pair{QEvent::MouseButtonPress, 100}, std::pair{QEvent::MouseButtonRelease, 150},
                           std::pair{QEvent::MouseButtonPress, 200}, std::pair{QEvent::MouseButtonDblClick, 200},
                           std::pair{QEvent::MouseButtonRelease, 250}}) {
        sendMouse(&both, t, QPoint(4, 4), t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, time);
    }
    EXPECT_EQ(both.log.count(u"mousedown 0 8 4,4"_qs), 2);
    EXPECT_FALSE(both.log.contains(u"dblclick"_qs));
}

TEST(Controls, EnterLeaveAndFocus) {
    QWidget window;
    auto* a = new Probe;
    auto* b = new Probe;
    auto* g = new TGraphicControl;
    a->setParent(&window);
    b->setParent(&window);
    g->setParent(&window);
    b->move(0, 30);
    window.show();
    ASSERT_TRUE(testing_support::waitForWindowActive(&window));
    EXPECT_EQ(a->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(g->focusPolicy(), Qt::NoFocus);
    // The focus moves outside any event: the enter and exit steps are told once asked for.
    a->setFocus();
    b->setFocus();
    EXPECT_TRUE(focusNotices::TellWaiting());
    EXPECT_EQ(a->log, (QStringList{"focus in", "focus out"}));
    EXPECT_EQ(b->log, (QStringList{"focus in"}));

    // Tab moves the focus on unless the control wants it.
    b->log.clear();
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_FALSE(b->hasFocus());
    EXPECT_EQ(b->log, (QStringList{"focus out"}));
    b->setFocus();
    EXPECT_TRUE(focusNotices::TellWaiting());
    b->SetWantTabs(true);
    b->log.clear();
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(b->log.mid(0, 2), (QStringList{"down 9 0", "press 9"}));

    // A graphic control clicks without taking the focus.
    int clicks = 0;
    g->resize(10, 10);
    g->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, g);
        ++clicks;
    };
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->hasFocus());

    a->log.clear();
    testing_support::sendEnter(a, QPointF(1, 1));
    testing_support::sendLeave(a);
    EXPECT_EQ(a->log, (QStringList{"enter", "leave"}));
}

TEST(Controls, AThrowingHandlerIsReportedAndTheNextClickStillWorks) {
    testing_support::RecordingDialogs dialogs;
    Probe p;
    p.resize(20, 20);
    int clicks = 0;
    p.OnClick = [&](QObject*) {
        if (++clicks == 1) throw Error(u"The file could not be written"_qs);
    };
    QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialogs.errors(), QStringList{"The file could not be written"});
    QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialogs.errors().size(), 1);
    // The mouse-up still ran after the failing click.
    EXPECT_EQ(p.log.count(u"mouseup 0 5,5"_qs), 2);

    p.OnKeyPress = [](QObject*, QChar&) { throw std::runtime_error("bad key"); };
    sendKey(&p, QEvent::KeyPress, Qt::Key_A, false, u"a"_qs);
    EXPECT_EQ(dialogs.errors().size(), 2);
}

}  // namespace

// Every handler is the program's code and may free the control it came from: the handlers after it
// are not called and nothing of the control is touched.
TEST(Controls, AHandlerThatFreesTheControlEndsTheEvent) {
    class Freeing : public TCustomControl {
    public:
        QStringList* log = nullptr;
        QString freeIn;

    protected:
        void note(const QString& what) {
            *log << what;
            if (what == freeIn) delete this;
        }
        void KeyDown(uint16_t&, TShiftState) override { note(u"down"_qs); }
        void KeyPress(QChar&) override { note(u"press"_qs); }
        void KeyUp(uint16_t&, TShiftState) override { note(u"up"_qs); }
        void MouseDown(TMouseButton, TShiftState, int, int) override { note(u"mousedown"_qs); }
        void MouseUp(TMouseButton, TShiftState, int, int) override { note(u"mouseup"_qs); }
        void Click() override { note(u"click"_qs); }
        void DblClick() override { note(u"dblclick"_qs); }
    };
    enum class Act { Click, DoubleClick, TypeTwo, KeyUpThenPress };
    struct Case {
        const char* freeIn;
        Act act;
        QStringList log;
    } cases[] = {
        {"click", Act::Click, {"mousedown", "click"}},
        {"dblclick", Act::DoubleClick, {"mousedown", "click", "mouseup", "dblclick"}},
        {"down", Act::TypeTwo, {"down"}},
        {"press", Act::TypeTwo, {"down", "press"}},
        {"up", Act::KeyUpThenPress, {"down", "press", "up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeIn);
        QStringList log;
        QPointer<Freeing> f = new Freeing;
        f->log = &log;
        f->freeIn = QString::fromLatin1(c.freeIn);
        f->resize(40, 40);
        auto mouse = [&](QEvent::Type type, Qt::MouseButtons held, quint64 time) {
            if (f) sendMouse(f, type, QPoint(5, 5), held, time);
        };
        switch (c.act) {
        case Act::Click:
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, 1);
            mouse(QEvent::MouseButtonRelease, Qt::NoButton, 2);
            break;
        case Act::DoubleClick:
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, 1);
            mouse(QEvent::MouseButtonRelease, Qt::NoButton, 2);
            mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, 3);
            break;
        case Act::TypeTwo:
            sendKey(f, QEvent::KeyPress, Qt::Key_A, false, u"ab"_qs);
            break;
        case Act::KeyUpThenPress:
            // The release waits for the next event, which flushes it first.
            sendKey(f, QEvent::KeyPress, Qt::Key_A, false, u"a"_qs, 1);
            sendKey(f, QEvent::KeyRelease, Qt::Key_A, false, u"a"_qs, 2);
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, 3);
            break;
        }
        EXPECT_TRUE(f.isNull());
        EXPECT_EQ(log, c.log);
        delete f.data();
    }
}

// A control painted ahead draws before its window's repaint starts: a drawing step there may free
// the window holding it, or the control, and the repaint of what went does not run. Inside the paint
// event Qt would go on with the freed window's backing store once the event returned.
TEST(Controls, PaintedAheadTheDrawingMayFreeTheWindowOrTheControl) {
    class FreeingPainter : public TCustomControl {
    public:
        explicit FreeingPainter(QWidget* parent) : TCustomControl(parent) { SetPaintAhead(true); }
        QPointer<QObject> victim;
        int paints = 0;

    protected:
        void Paint() override {
            ++paints;
            Canvas().Brush().SetColor(clLime);
            Canvas().FillRect(Rect(0, 0, width(), height()));
            if (victim) delete victim.data();
        }
    };
    for (const bool freeWindow : {true, false})
        for (const bool now : {true, false}) {
            SCOPED_TRACE(testing::Message() << (freeWindow ? "window" : "control") << (now ? ", repaint" : ", update"));
            QPointer<QWidget> window = new QWidget;
            window->resize(120, 80);
            QPointer<FreeingPainter> c = new FreeingPainter(window);
            c->setGeometry(10, 10, 60, 40);
            window->show();
            QApplication::processEvents();
            ASSERT_GT(c->paints, 0) << "shown, the control painted";
            c->victim = freeWindow ? static_cast<QObject*>(window.data()) : c.data();
            if (now) {
                c->repaint();
            } else {
                c->update();
                QApplication::processEvents();
            }
            EXPECT_TRUE(c.isNull());
            EXPECT_EQ(window.isNull(), freeWindow);
            delete window.data();
        }
}

// A control the window's repaint finds without a picture painted for it (shown, or resized, by a
// handler of another control's paint ahead) does not draw inside Qt's paint: it shows its last
// picture and paints ahead of the next repaint, where its handler may free the window or itself.
TEST(Controls, AControlTheRepaintFindsWithoutItsPicturePaintsAheadOfTheNext) {
    class Painter : public TCustomControl {
    public:
        explicit Painter(QWidget* parent) : TCustomControl(parent) { SetPaintAhead(true); }
        std::function<void()> onPaint;
        int paints = 0;
        int paintsInEvent = 0;

    protected:
        void paintEvent(QPaintEvent* event) override {
            ++inEvent_;
            TCustomControl::paintEvent(event);
            --inEvent_;
        }
        void Paint() override {
            ++paints;
            if (inEvent_ > 0) ++paintsInEvent;
            Canvas().Brush().SetColor(clLime);
            Canvas().FillRect(Rect(0, 0, width(), height()));
            if (onPaint) onPaint();
        }

    private:
        int inEvent_ = 0;
    };
    enum class Victim { None, Window, Control };
    for (const bool shows : {true, false})
        for (const Victim victim : {Victim::None, Victim::Window, Victim::Control}) {
            SCOPED_TRACE(testing::Message() << (shows ? "shown" : "resized") << ", frees "
                                            << (victim == Victim::None     ? "nothing"
                                                : victim == Victim::Window ? "the window"
                                                                           : "the control"));
            QPointer<QWidget> window = new QWidget;
            window->resize(160, 80);
            // The changed control paints ahead first: resized after it painted, its picture is stale.
            QPointer<Painter> changed = new Painter(window);
            changed->setGeometry(70, 10, 60, 40);
            changed->setVisible(!shows);
            auto* changing = new Painter(window);
            changing->setGeometry(0, 10, 60, 40);
            window->show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(window));
            QApplication::processEvents();
            bool armed = true;
            int atChange = -1;
            changing->onPaint = [&] {
                if (!armed || !changed) return;
                armed = false;
                atChange = changed->paints;
                if (shows)
                    changed->show();
                else
                    changed->resize(50, 30);
                // The handler frees what holds it: it reads nothing of its own after.
                changed->onPaint = [w = window.data(), c = changed.data(), victim] {
                    if (victim == Victim::Window) delete w;
                    else if (victim == Victim::Control) delete c;
                };
            };
            changing->update();
            for (int i = 0; i < 10 && window && changed && (armed || changed->paints == atChange); ++i)
                QApplication::processEvents();
            EXPECT_FALSE(armed) << "the other control did not paint ahead";
            EXPECT_EQ(window.isNull(), victim == Victim::Window);
            EXPECT_EQ(changed.isNull(), victim != Victim::None);
            if (changed) {
                EXPECT_GT(changed->paints, atChange) << "the control did not paint again";
                EXPECT_EQ(changed->paintsInEvent, 0) << "the control drew inside the window's repaint";
            }
            delete window.data();
        }
}

// Qt goes on with a control and its window's backing store after the control's paint event, so
// nothing there may reach the program: a drawing that reaches handlers paints ahead. A control that
// paints in its event (one that draws only, or a repaint with no step ahead) calls nothing out there,
// whichever road the repaint comes by; it still draws.
TEST(Controls, APaintEventCallsNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    class Drawing : public TCustomControl {
    public:
        using TCustomControl::TCustomControl;
        int paints = 0;

    protected:
        void Paint() override {
            ++paints;
            Canvas().Brush().SetColor(clLime);
            Canvas().FillRect(Rect(0, 0, width(), height()));
        }
    };
    const struct Road {
        const char* name;
        std::function<void(QWidget& window, TControl& c)> repaint;
    } roads[] = {
        {"Update", [](QWidget&, TControl& c) {
             c.update();
             QApplication::processEvents();
         }},
        {"Repaint", [](QWidget&, TControl& c) { c.repaint(); }},
        {"WindowResize", [](QWidget& w, TControl&) {
             w.resize(w.width() + 10, w.height() + 10);
             QApplication::processEvents();
         }},
        {"Grab", [](QWidget&, TControl& c) { (void)c.grab(); }},
    };
    for (const Road& road : roads)
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(testing::Message() << road.name << (ahead ? ", painted ahead" : ""));
            QWidget window;
            window.resize(120, 80);
            auto* c = new Drawing(&window);
            c->SetPaintAhead(ahead);
            c->setGeometry(10, 10, 60, 40);
            window.show();
            QApplication::processEvents();
            const int before = c->paints;
            const injection::TCallOutsInside inPaint(c, QEvent::Paint);
            road.repaint(window, *c);
            EXPECT_GT(c->paints, before) << "the control did not draw";
            EXPECT_EQ(inPaint.Count(), 0) << "called out in its paint event at " << inPaint.First();
        }
#endif
}

// An OnExit handler that frees its control with a plain delete on the roads a user takes the focus
// away by (another control's click or setFocus, Tab) or the window is hidden by. OnExit still runs
// before the next control's OnEnter, once. Not among them: clearFocus(), hide() and
// setEnabled(false) called on the focused control itself, where Qt's own member goes on with the
// widget after the focus-out (an accessibility update, the repaint manager, the enabled-change
// event); a handler there may not free the control.
TEST(Controls, AnExitHandlerMayFreeTheControlOnEveryFocusRoad) {
    struct Road {
        const char* name;
        std::function<void(QWidget& window, TCustomControl* a, TCustomControl* b)> take;
        bool nextEnters;
    } roads[] = {
        {"OtherTakesIt", [](QWidget&, TCustomControl*, TCustomControl* b) { b->setFocus(Qt::MouseFocusReason); }, true},
        {"Tab", [](QWidget&, TCustomControl* a, TCustomControl*) { QTest::keyClick(a, Qt::Key_Tab); }, true},
        {"HideWindow", [](QWidget& w, TCustomControl*, TCustomControl*) { w.hide(); }, false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QWidget window;
        auto* a = new TCustomControl(&window);
        auto* b = new TCustomControl(&window);
        a->setGeometry(0, 0, 40, 20);
        b->setGeometry(0, 30, 40, 20);
        window.show();
        ASSERT_TRUE(testing_support::waitForWindowActive(&window));
        a->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(a->hasFocus());
        QStringList log;
        QPointer<TCustomControl> gone(a);
        a->OnExit = [&](QObject*) {
            log << u"exit"_qs;
            delete a;
        };
        b->OnEnter = [&](QObject*) { log << u"enter"_qs; };
        road.take(window, a, b);
        QApplication::processEvents();
        EXPECT_TRUE(gone.isNull());
        EXPECT_EQ(log, road.nextEnters ? QStringList({"exit", "enter"}) : QStringList({"exit"}));
    }
}

// Qt sends the enter and leave events down a list of widgets it does not look at again, and goes on
// with them after: a mouse move's delivery then sends the move to the widget the pointer entered,
// the leave list reads each widget's hover state, and a hide under the pointer goes on hiding. A
// control's OnMouseEnter or OnMouseLeave that frees the control, or its window, by a plain delete is
// told once Qt is done with them, once; nothing freed is touched (the sanitizers watch). By a real
// mouse move onto the control and off it, and by a plain hide() of the control under the pointer.
TEST(Controls, AMouseEnterOrLeaveHandlerMayFreeTheControlOrItsWindow) {
    enum class Road { MoveOnto, MoveOff, HideUnderThePointer };
    const struct Case {
        const char* name;
        Road road;
        bool enter;  // the handler is OnMouseEnter (else OnMouseLeave)
    } cases[] = {
        {"MoveOnto", Road::MoveOnto, true},
        {"MoveOff", Road::MoveOff, false},
        {"HideUnderThePointer", Road::HideUnderThePointer, false},
    };
    for (const Case& c : cases)
        for (const bool freeWindow : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (freeWindow ? ", frees the window" : ", frees the control"));
            QPointer<QWidget> window = new QWidget;
            window->resize(200, 120);
            QPointer<TCustomControl> control = new TCustomControl(window);
            control->setGeometry(60, 40, 80, 40);
            window->show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(window));
            const QPoint over = control->mapToGlobal(control->rect().center());
            const QPoint beside = window->mapToGlobal(QPoint(10, 10));
            QCursor::setPos(c.road == Road::MoveOnto ? beside : over);
            QApplication::processEvents();
            ASSERT_EQ(control->underMouse(), c.road != Road::MoveOnto) << "the pointer is not where the case needs it";
            int told = 0;
            const auto free = [&](QObject*) {
                ++told;
                delete (freeWindow ? window.data() : static_cast<QWidget*>(control.data()));
            };
            if (c.enter)
                control->OnMouseEnter = free;
            else
                control->OnMouseLeave = free;
            switch (c.road) {
                case Road::MoveOnto: QCursor::setPos(over); break;
                case Road::MoveOff: QCursor::setPos(beside); break;
                case Road::HideUnderThePointer: control->hide(); break;
            }
            QApplication::processEvents();
            EXPECT_EQ(told, 1);
            EXPECT_TRUE(control.isNull());
            EXPECT_EQ(window.isNull(), freeWindow);
            delete window.data();
            // The next case starts with the pointer outside every window.
            QCursor::setPos(QPoint(-100, -100));
            QApplication::processEvents();
        }
}
