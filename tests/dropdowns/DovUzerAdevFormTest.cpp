// The pop-up cycle with a member hosting a plain control, the placement and label rules as tables,
// the header and footer bars, and the edit's frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

#include "dropdowns/DovUzerAdev.h"
#include "dropdowns/DovUzerAdevBars.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/DropDownPlacement.h"
#include "platform/Bitmap.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "platform/ImageList.h"
#include "tests/support/FastTyping.h"
#include "tests/support/SendPointer.h"

using namespace plat;
using namespace dropdowns;

namespace {

// Time that moves when a test adds to it or when code sleeps on it. The pop-up stamps its
// deactivation from this clock, so a test can place a release 100 ms after a press without waiting
// for real.
class FakeClock final : public plat::Clock {
public:
    int64_t now = 1'000'000;
    int64_t nowMs() override { return now; }
    // Moves the time on instead of waiting, so code that sleeps until a moment is reached still
    // gets there, at once.
    void sleepMs(int ms) override { now += ms; }
};

// A member whose pop-up holds a plain 150 x 100 control.
class TPlainDropDown : public TExCustomDropDown {
public:
    explicit TPlainDropDown(QWidget* parent = nullptr) : TExCustomDropDown(parent) {}
    // Belongs to the pop-up form, its Qt parent. It is null until CreateDropDownForm has run,
    // which the factory sees to before a test gets the edit.
    QWidget* control = nullptr;
    int wheelDown = 0, wheelUp = 0;

protected:
    // Counted without passing on to the base: the test needs to know just that a wheel turn over
    // the pop-up ended up at the edit.
    void HandleMouseWheelDown() override { ++wheelDown; }
    void HandleMouseWheelUp() override { ++wheelUp; }
    void CreateDropDownForm() override {
        // The base goes first because it makes the form, and DropDownForm() is needed as the
        // parent of the control.
        TExCustomDropDown::CreateDropDownForm();
        control = new QWidget(DropDownForm());
        control->setFocusPolicy(Qt::StrongFocus);
        // The pop-up takes its size from this one: the width of 150 becomes the form's outer
        // width, while the height of 100 is kept for the control and the bars and border are added
        // around it.
        control->resize(150, 100);
        SetControl(control);
    }
};

// A drop-down with a real pop-up on a shown, active window, running on the fake clock. Opening and
// closing notices gather in events as "before", "up" and "up cancelled", so a test can compare the
// whole course of a pop-up. The clock is set for the class as a whole, not for one edit, and has
// to be taken back at the end.
struct Fixture {
    FakeClock clock;
    QWidget window;
    TPlainDropDown* edit;
    std::vector<std::string> events;
    Fixture() {
        // Set before the edit is made, so nothing the edit does reads the real time.
        TExCustomDropDown::SetClock(&clock);
        edit = TExCustomDropDown::CreateDropDown<TPlainDropDown>(&window);
        edit->move(10, 10);
        window.resize(300, 100);
        window.move(100, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        edit->OnBeforeDropDown = [this](QObject*) { events.push_back("before"); };
        edit->OnDropUp = [this](QObject*, bool cancelled) { events.push_back(cancelled ? "up cancelled" : "up"); };
    }
    ~Fixture() {
        // Must happen here rather than through the window: events is declared after window and so
        // is destroyed before it, and a pop-up closed that late would write its notice into a dead
        // vector. A test that has freed the edit sets the pointer to null, which makes this a
        // no-op.
        delete edit;
        // The clock is a member of this fixture, so the class must let go of its address before
        // the fixture ends.
        TExCustomDropDown::SetClock(nullptr);
    }
    // Asks for both the edit's state and the visible window, so a state that says open with no
    // pop-up on screen does not pass as open.
    bool open() const { return edit->DroppedDown() && edit->DropDownForm()->isVisible(); }
};

TEST(DropDownPlacement, OpensWhereThePartsSay) {
    // The work area is 740 high while the screen height passed to DropDownOrigin is 768. The
    // choice between above and below goes by the 768; the work area serves for the shift to the
    // left.
    const QRect work(0, 0, 1000, 740);
    struct Case {
        const char* name;
        TDropPosition position;
        QPoint anchor;
        QSize form;
        QRect work;
        QSize user;
        QRect expected;
    } cases[] = {
        {"near the bottom opens above, its bottom at the edit's top", dpAuto, QPoint(50, 600), QSize(200, 200), work,
         QSize(-1, -1), QRect(50, 400, 200, 200)},
        {"y + H one less than the screen opens below over the edit's last row", dpAuto, QPoint(50, 567),
         QSize(200, 200), work, QSize(-1, -1), QRect(50, 567 + 21 - 1, 200, 200)},
        {"y + H equal to the screen opens above", dpAuto, QPoint(50, 568), QSize(200, 200), work, QSize(-1, -1),
         QRect(50, 368, 200, 200)},
        {"down", dpDown, QPoint(50, 700), QSize(200, 200), work, QSize(-1, -1), QRect(50, 720, 200, 200)},
        {"up", dpUp, QPoint(50, 300), QSize(200, 100), work, QSize(-1, -1), QRect(50, 200, 200, 100)},
        {"too wide moves left to the work area's right edge", dpDown, QPoint(900, 100), QSize(200, 80), work,
         QSize(-1, -1), QRect(800, 120, 200, 80)},
        {"starting beyond the right edge is not moved", dpDown, QPoint(1010, 100), QSize(200, 80), work, QSize(-1, -1),
         QRect(1010, 120, 200, 80)},
        {"a work area with a negative left edge skips the clamp", dpDown, QPoint(-100, 100), QSize(200, 80),
         QRect(-1280, 0, 1280, 1024), QSize(-1, -1), QRect(-100, 120, 200, 80)},
        {"the user size wins, after the clamp", dpDown, QPoint(900, 100), QSize(200, 80), work, QSize(50, 300),
         QRect(800, 120, 50, 300)},
    };
    for (const Case& cs : cases) {
        // The first step picks the side from the edit's top, its height of 21 and the form's
        // height. At y 567 a form of 200 reaches 767, below 768, and opens under the edit at 567 +
        // 21 - 1 = 587; at 568 it reaches 768 and opens above, at 368.
        const TDropDownPlace o = DropDownOrigin(cs.position, cs.anchor, 21, cs.form.height(), 768);
        // The second step shifts and sizes. A form 200 wide at x 900 would end at 1100, so it
        // moves to 1000 - 200 = 800. A user size comes after that: with 50 x 300 the form stays at
        // 800 although 50 would have fitted at 900. A user size of -1 leaves the form's own.
        EXPECT_EQ(DropDownRect(o, cs.form, cs.work, cs.user.width(), cs.user.height()), cs.expected) << cs.name;
    }
}

TEST(DropDownPlacement, LabelPositions) {
    // Edit at (100, 50), 120 x 21; caption 40 wide, label 44 x 15, margin 4.
    const QRect edit(100, 50, 120, 21);
    // The label is 4 wider than its caption, and the two widths are used differently: places left
    // of the edit count back by the caption, 100 - 40 - 4 = 56, while places above, below and at
    // the right count with the label, such as 100 + 120 - 44 = 176 for the right-aligned ones.
    const QSize label(44, 15);
    struct Case {
        TLabelPosition position;
        // Expected top left corner. Centred on the edit's height the label goes to 50 + (21 - 15)
        // / 2 = 53, at the bottom to 50 + 21 - 15 = 56, above to 50 - 15 - 4 = 31 and below to 50
        // + 21 + 4 = 75.
        QPoint at;
    } cases[] = {
        {lpLeftTop, {56, 50}},        {lpLeftCenter, {56, 53}},     {lpLeftBottom, {56, 56}},
        {lpTopLeft, {100, 31}},       {lpBottomLeft, {100, 75}},    {lpLeftTopLeft, {96, 50}},
        {lpLeftCenterLeft, {96, 53}}, {lpLeftBottomLeft, {96, 56}}, {lpTopCenter, {138, 31}},
        {lpBottomCenter, {138, 75}},  {lpRightTop, {224, 50}},      {lpRightCenter, {224, 53}},
        {lpRighBottom, {224, 56}},    {lpTopRight, {176, 31}},      {lpBottomRight, {176, 75}},
    };
    for (const Case& cs : cases) EXPECT_EQ(DropDownLabelPlace(cs.position, 40, label, edit, 4), cs.at) << cs.position;
    // Margin 0 puts the text against the edit; a label taller than the edit sits higher by half the difference.
    EXPECT_EQ(DropDownLabelPlace(lpLeftTop, 40, label, edit, 0), QPoint(60, 50));
    // Half of 21 - 31 is -5, which lifts the label from 50 to 45. With a height of 30 the
    // difference is -9 and its half is cut to -4, hence 46 in the next check and not 45.
    EXPECT_EQ(DropDownLabelPlace(lpLeftCenter, 40, QSize(44, 31), edit, 0), QPoint(60, 45));
    EXPECT_EQ(DropDownLabelPlace(lpLeftCenter, 40, QSize(44, 30), edit, 0), QPoint(60, 46)) << "toward zero";
}

TEST(DropDownCycle, AltArrowsAndTheTypedValue) {
    Fixture f;
    QTest::keyClicks(f.edit, "abc");
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(f.open());
    // The control's width; its height with the header, the footer and the border.
    EXPECT_EQ(f.edit->DropDownForm()->size(), QSize(150, 146));
    // The form's height is 100 for the control, 22 for the header, 22 for the footer and 1 for the
    // border at top and bottom, 146 in all. The control starts under border and header at 1 + 22 =
    // 23 and loses the side borders, 150 - 2 = 148.
    EXPECT_EQ(f.edit->control->geometry(), QRect(1, 23, 148, 100));
    QTest::keyClick(f.edit, Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.edit->Text(), QStringLiteral("abc"));
    EXPECT_EQ(f.events, (std::vector<std::string>{"before", "up"}));
}

// Esc gives back the text the pop-up opened on, a text typed before the opening too.
TEST(DropDownCycle, EscGivesBackTheTextOfTheOpening) {
    Fixture f;
    EXPECT_TRUE(f.edit->SetText(QStringLiteral("first")));
    // Leaving and coming back makes "first" the text the edit holds as its old one, so that it
    // differs from the text the pop-up will open on.
    f.edit->clearFocus();
    f.edit->setFocus();
    EXPECT_TRUE(f.edit->SetText(QStringLiteral("second")));
    f.edit->SetSelStart(6);
    // The caret is set in the edit and in its rules alike, so that the typed x goes behind the 6
    // letters of "second".
    f.edit->TextRules().SetSelStart(6);
    QTest::keyClicks(f.edit, "x");
    EXPECT_EQ(f.edit->Text(), QStringLiteral("secondx"));
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    // Changes the text behind the open pop-up, so that Esc has something to take back.
    EXPECT_TRUE(f.edit->SetTextDirect(QStringLiteral("written while open")));
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.edit->Text(), QStringLiteral("secondx"));
    // Two texts are remembered separately: the one at the opening, which Esc restored, and the one
    // from the edit's last entry, which the cancel must leave alone.
    EXPECT_EQ(f.edit->OldString(), QStringLiteral("first"));
}

TEST(DropDownCycle, OnDropDownCanRefuse) {
    Fixture f;
    // Refusing comes after OnBeforeDropDown has been told, so "before" is in the list; no "up"
    // follows, because nothing was opened that could close.
    f.edit->OnDropDown = [](QObject*, bool& accept) { accept = false; };
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(f.open());
    EXPECT_FALSE(f.edit->DroppedDown());
    EXPECT_EQ(f.events, (std::vector<std::string>{"before"}));
}

TEST(DropDownCycle, ButtonPressOnAnOpenPopupClosesIt) {
    Fixture f;
    TDovUzerAdevSpeedButton* sb = f.edit->Button()->Button();
    QTest::mouseClick(sb, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(f.open());
    // The press deactivates the pop-up (closing it); its release does not reopen it.
    QTest::mousePress(sb, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(f.open());
    // The closing leaves the time of the deactivation behind. The release that follows is weighed
    // against it, as otherwise the same click that closed the pop-up would open it again.
    EXPECT_EQ(f.edit->DropDownForm()->DeActivateTime(), f.clock.now);
    f.clock.now += 100;
    QTest::mouseRelease(sb, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(f.open());
    // Now 300 ms after the deactivation, a full click counts as a new wish and opens the pop-up.
    f.clock.now += 200;
    QTest::mouseClick(sb, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f.open());
    // A press outside the pop-up, even on its own edit's button, closes it as cancelled; the
    // release adds no second "before".
    EXPECT_EQ(f.events, (std::vector<std::string>{"before", "up cancelled", "before"}));
}

TEST(DropDownCycle, EnterInTheHostedControlClosesAccepted) {
    Fixture f;
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(f.open());
    // Sent to the control and not to the edit: the Enter has to find its way from inside the
    // pop-up to the edit that owns it, and counts as accepting.
    QTest::keyClick(f.edit->control, Qt::Key_Return);
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.events, (std::vector<std::string>{"before", "up"}));
}

TEST(DropDownCycle, KeysAndWheelOfThePopupReachTheEdit) {
    Fixture f;
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    TDropDownForm* form = f.edit->DropDownForm();
    // One notch of the wheel is 120 in Qt, negative towards the user. The event goes straight to
    // the form, and the counters show that the edit got one step each way.
    QWheelEvent down(QPointF(5, 5), form->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form, &down);
    QWheelEvent up(QPointF(5, 5), form->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form, &up);
    EXPECT_EQ(f.edit->wheelDown, 1);
    EXPECT_EQ(f.edit->wheelUp, 1);
    QTest::keyClicks(form, "ab");
    EXPECT_EQ(f.edit->Text(), QStringLiteral("ab")) << "typed into the pop-up, shown in the edit";
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(f.open());
    // Esc returns the text the pop-up was opened on, which was empty, so the "ab" typed through
    // the pop-up is gone again.
    EXPECT_EQ(f.edit->Text(), QString()) << "cancelled: the value SetText wrote";
    EXPECT_EQ(f.events, (std::vector<std::string>{"before", "up cancelled"}));
}

TEST(DropDownCycle, KeysReachingTheClosedPopupGoToTheControlTypedInto) {
    // The pop-up closed before the window system answered the activation its opening asked for:
    // it becomes the active window while hidden, and the keys typed after a click on another
    // drop-down arrive there.
    Fixture f;
    auto* other = TExCustomDropDown::CreateDropDown<TPlainDropDown>(&f.window);
    other->move(10, 50);
    // A child added to a window that is already on screen stays hidden until it is shown, and a
    // hidden widget could not take the focus below.
    other->show();
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    QTest::keyClick(f.edit, Qt::Key_Return);
    ASSERT_FALSE(f.open());
    QWindow* popup = f.edit->DropDownForm()->windowHandle();
    ASSERT_TRUE(popup);
    // Plays the late answer: the window system activates the pop-up although it has been closed in
    // the meantime. The activation must be handed back to the edit's window.
    popup->requestActivate();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &f.window) << "the activation went back";

    // The user clicked the other drop-down; keys the system still sends to the pop-up follow.
    other->setFocus(Qt::MouseFocusReason);
    // Typed into the pop-up's window, not into a widget, as the system would deliver them. They
    // have to follow the focus to the other drop-down and must not go to the edit that owns the
    // pop-up.
    for (Qt::Key k : {Qt::Key_A, Qt::Key_B}) QTest::keyClick(popup, k);
    EXPECT_EQ(other->Text(), QStringLiteral("ab"));
    EXPECT_EQ(f.edit->Text(), QString());
    // The same road holds for keys that act rather than write: F4 opens the drop-down that has the
    // focus.
    QTest::keyClick(popup, Qt::Key_F4);
    EXPECT_TRUE(other->DroppedDown());
    EXPECT_FALSE(f.edit->DroppedDown());
    // Deleted while the fake clock is still set, as the fixture does with its own edit; left to
    // the window it would be destroyed after the clock was taken back.
    delete other;
}

TEST(DropDownCycle, TheUserSizeIsKeptUntilAWidthWrite) {
    Fixture f;
    TDropDownForm* form = f.edit->DropDownForm();
    // Lets the form's own bottom right corner be dragged; without it the press below would not
    // start a sizing.
    form->Sizeable = true;
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    // Dragged by the sizing corner.
    const QPoint corner(form->width() - 3, form->height() - 3);
    QTest::mousePress(form, Qt::LeftButton, {}, corner);
    // Built by hand so that it says the left button is held, which is what makes a move a drag.
    // The drag adds 60 x 40 to 150 x 146, giving 210 x 186.
    QMouseEvent move(QEvent::MouseMove, QPointF(corner + QPoint(60, 40)),
                     form->mapToGlobal(QPointF(corner + QPoint(60, 40))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &move);
    QTest::mouseRelease(form, Qt::LeftButton, {}, corner + QPoint(60, 40));
    EXPECT_EQ(form->size(), QSize(210, 186));
    QTest::keyClick(f.edit, Qt::Key_F4);
    EXPECT_FALSE(f.open());
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(form->size(), QSize(210, 186));
    QTest::keyClick(f.edit, Qt::Key_F4);
    // The program's width replaces the user's, but the height the user dragged stays, so the next
    // opening is 220 x 186 rather than back at 146 high.
    f.edit->SetDropDownWidth(220);
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(form->size(), QSize(220, 186)) << "the width written, the height the user's";

    // Any size below 80 x 50 only through the user's size.
    QTest::keyClick(f.edit, Qt::Key_F4);
    // Set by the program, the user's size is taken as it is. The limit of 80 x 50 applies to
    // dragging, as the footer grip test shows.
    f.edit->SetUserDropDownSize(30, 20);
    QTest::keyClick(f.edit, Qt::Key_F4);
    EXPECT_EQ(form->size(), QSize(30, 20));
}

TEST(DropDownCycle, ModalDialogWithBlockActivateKeepsThePopupOpen) {
    Fixture f;
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    TDropDownForm* form = f.edit->DropDownForm();
    bool openDuringDialog = false;
    // Runs a modal dialog over the open pop-up. The timer fires once the dialog's own event loop
    // is running, activates the dialog, presses in it and then ends it, so exec returns without a
    // user.
    auto runDialog = [&] {
        QDialog dialog(&f.window);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.activateWindow();
            QApplication::processEvents();
            // A press in the dialog: outside the pop-up.
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
            // Taken while the dialog is still up, since that is the moment when the activation and
            // the press outside would have closed the pop-up.
            openDuringDialog = f.open();
            dialog.accept();
        });
        dialog.exec();
    };
    form->BlockActivate = true;
    runDialog();
    // Taken back at once, so the second run meets the same dialog without the block and has to
    // close the pop-up.
    form->BlockActivate = false;
    EXPECT_TRUE(openDuringDialog);
    EXPECT_TRUE(f.open());
    // Without it the same dialog closes the pop-up.
    runDialog();
    EXPECT_FALSE(openDuringDialog);
    EXPECT_FALSE(f.open());
}

TEST(DropDownCycle, BarsComeOnDemandAndStayAndTheFormPaintsInsideItsBorder) {
    Fixture f;
    // Both bars are switched off before the first opening, which is the one moment to see that
    // none is made: the form's header is still null afterwards.
    f.edit->DropDownHeader().SetVisible(false);
    f.edit->DropDownFooter().SetVisible(false);
    f.edit->DropDownBorderWidth = 3;
    f.edit->DropDownBorderColor = clBlue;
    f.edit->SetDropDownColor(clRed);
    f.edit->DropDownColorTo = clNone;
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    TDropDownForm* form = f.edit->DropDownForm();
    EXPECT_EQ(form->Header(), nullptr) << "no header until one is shown";
    EXPECT_EQ(form->size(), QSize(150, 106)) << "the control and the border";
    // With a border of 3 and no bars the form is 150 x (100 + 2 x 3) = 150 x 106, and the control
    // sits at 3, 3 with 150 - 6 = 144 left for its width.
    EXPECT_EQ(f.edit->control->geometry(), QRect(3, 3, 144, 100));
    QImage img = form->grab().toImage();
    EXPECT_EQ(FromQRgb(img.pixel(1, 50)), clBlue);
    EXPECT_EQ(FromQRgb(img.pixel(148, 104)), clBlue);
    // A plain child widget paints no background of its own, so the pixel in the middle shows the
    // form's colour. That is also what lets the gradient be read through the control below.
    EXPECT_EQ(FromQRgb(img.pixel(75, 50)), clRed) << "the plain control shows the form through";

    // A gradient runs left to right from the colour.
    f.edit->DropDownColorTo = clYellow;
    img = form->grab().toImage();
    // The bands as the list gives them, whatever pen the border left on the canvas last time.
    const auto bands = GradientBandList(clRed, clYellow, 80, TRect{3, 3, 147, 103}, true);
    // The gradient is laid between the borders, from 3 to 147, not over the whole width of 150.
    // Pixel 4 is therefore still in the first band and 146 in the last; started from 0, the bands
    // would be off by the border.
    EXPECT_EQ(FromQRgb(img.pixel(4, 50)), bands[0].Color);
    EXPECT_EQ(FromQRgb(img.pixel(5, 50)), bands[1].Color);
    EXPECT_EQ(FromQRgb(img.pixel(8, 50)), bands[3].Color);
    EXPECT_EQ(FromQRgb(img.pixel(146, 50)), bands.back().Color);

    QTest::keyClick(f.edit, Qt::Key_F4);
    f.edit->DropDownHeader().SetVisible(true);
    f.edit->SetDropDownHeight(0);
    // Set height and user size are both cleared, so that the next opening works its height out
    // from the control, the border and whichever bars are shown.
    f.edit->SetUserDropDownSize(-1, -1);
    QTest::keyClick(f.edit, Qt::Key_F4);
    TExHeader* header = form->Header();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    // The header lies inside the border: 3 from the left and top, and narrower than the form by 3
    // on each side.
    EXPECT_EQ(header->geometry(), QRect(3, 3, form->width() - 6, f.edit->DropDownHeader().Height()));
    QTest::keyClick(f.edit, Qt::Key_F4);
    f.edit->DropDownHeader().SetVisible(false);
    f.edit->SetUserDropDownSize(-1, -1);
    QTest::keyClick(f.edit, Qt::Key_F4);
    // The bar made earlier is hidden and reused, not deleted, so the same pointer is expected.
    // Being hidden it adds nothing to the height, which is 106 again.
    EXPECT_EQ(form->Header(), header) << "kept once made";
    EXPECT_FALSE(header->isVisible());
    EXPECT_EQ(form->height(), 106) << "the control and the border again";

    // A header change while open is shown at once.
    f.edit->DropDownHeader().SetVisible(true);
    EXPECT_TRUE(header->isVisible());
}

// ---- Bars ----

struct BarFixture : Fixture {
    // Null until an opening has needed the bar, so a test opens the pop-up first. Once made, the
    // bar stays the same object through later openings.
    TExHeader* header() const { return edit->DropDownForm()->Header(); }
    TExFooter* footer() const { return edit->DropDownForm()->Footer(); }
};

TEST(DropDownBars, HeaderButtonsStackFromTheRight) {
    BarFixture f;
    THeaderAppearance& h = f.edit->DropDownHeader();
    h.Buttons().Add().SetCaption(QStringLiteral("One"));
    h.Buttons().Add().SetCaption(QStringLiteral("Two"));
    h.Buttons().Add().SetHeight(30);
    h.SetCaption(QStringLiteral("A caption long enough to run under the buttons of the header bar"));
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    TExHeader* bar = f.header();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 22);
    ASSERT_EQ(bar->ButtonList().Count(), 3);
    TExButton* first = bar->ButtonAt(0);
    TExButton* second = bar->ButtonAt(1);
    // The buttons take the bar's height less 5: 22 gives 17, starting 2 below the top. The item
    // that asks for 30 is cut to the same 17, as it would otherwise stick out of the bar.
    EXPECT_EQ(first->height(), 17);
    EXPECT_EQ(second->height(), 17);
    EXPECT_EQ(bar->ButtonAt(2)->height(), 17) << "an item height of 30 is held to the bar";
    // Stacking starts 2 pixels from the right edge and goes left, so the button added first is the
    // rightmost and each later one touches its neighbour.
    EXPECT_EQ(first->x() + first->width(), bar->width() - 2) << "the first is the rightmost";
    EXPECT_EQ(second->x() + second->width(), first->x()) << "touching";
    EXPECT_EQ(first->y(), 2);

    // The caption ends 2 pixels left of the last (leftmost) button; nothing of it to the right.
    const int limit = bar->ButtonAt(2)->x() - 2;
    const QImage img = bar->grab().toImage();
    // The same bar without its caption, which is put back before returning. Buttons and background
    // are equal in both images, so pixels that differ belong to the caption, whatever its font or
    // colour.
    const QImage plain = [&] {
        THeaderAppearance& a = bar->Appearance();
        const QString kept = a.Caption();
        a.SetCaption(QString());
        QImage i = bar->grab().toImage();
        a.SetCaption(kept);
        return i;
    }();
    bool inkLeft = false, inkRight = false;
    // Rows near the top and bottom are left out. Ink is sorted by the limit: some must lie left of
    // it, or the caption was not drawn at all, and none may lie at or beyond it.
    for (int y = 3; y < 19; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != plain.pixel(x, y)) (x < limit ? inkLeft : inkRight) = true;
    EXPECT_TRUE(inkLeft);
    EXPECT_FALSE(inkRight);
    // With three buttons the last index is 2; a read past it throws instead of returning
    // something.
    EXPECT_THROW(bar->ButtonList().Items(3), EListError);
}

TEST(DropDownBars, CaptionBesideLeftAlignedButtons) {
    // Buttons stacked against the left edge: the caption starts 2 pixels right of the last of
    // them instead of running under them, where the buttons hide it.
    BarFixture f;
    THeaderAppearance& h = f.edit->DropDownHeader();
    h.SetButtonAlignment(baLeft);
    h.Buttons().Add().SetCaption(QStringLiteral("First"));
    h.Buttons().Add().SetCaption(QStringLiteral("Second"));
    h.SetCaption(QStringLiteral("Hi"));
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    TExHeader* bar = f.header();
    ASSERT_EQ(bar->ButtonList().Count(), 2);
    EXPECT_EQ(bar->ButtonAt(0)->x(), 2);
    // The last button added is the rightmost one here, so the text area begins 2 pixels after its
    // right edge.
    const int from = bar->ButtonAt(1)->x() + bar->ButtonAt(1)->width() + 2;
    // Makes sure the bar has room left for the short caption; without it the check for ink beside
    // the buttons could fail for lack of space alone.
    ASSERT_LT(from + 20, bar->width());
    const QImage img = bar->grab().toImage();
    THeaderAppearance& a = bar->Appearance();
    a.SetCaption(QString());
    const QImage plain = bar->grab().toImage();
    bool inkBeside = false, inkUnder = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != plain.pixel(x, y)) (x >= from ? inkBeside : inkUnder) = true;
    // Both checks are needed: no ink under the buttons would also be true of a bar that drew no
    // caption.
    EXPECT_TRUE(inkBeside);
    EXPECT_FALSE(inkUnder);

    // The bar's image goes beside them as well, 4 pixels in, the caption after it.
    TImageList images(8, 8);
    TBitmap red(8, 8);
    // A plain red square, so the place of the image can be read from single pixels.
    red.Canvas().Brush().SetColor(clRed);
    red.Canvas().FillRect(Rect(0, 0, 8, 8));
    images.Add(red);
    f.edit->HideDropDown();
    f.edit->SetImages(&images);
    h.SetImageIndex(0);
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    const QImage withImage = f.header()->grab().toImage();
    const int y = f.header()->height() / 2;
    // The image is 8 wide and starts 4 pixels into the free area, so it covers from + 4 up to from
    // + 11. Its first and last columns are tested.
    EXPECT_EQ(FromQRgb(withImage.pixel(from + 4, y)), clRed);
    EXPECT_EQ(FromQRgb(withImage.pixel(from + 11, y)), clRed);
    f.edit->HideDropDown();
    // The image list is a local declared after the fixture and is destroyed before it, so the edit
    // must let go of its address first.
    f.edit->SetImages(nullptr);
}

TEST(DropDownBars, FooterGripAndModalResults) {
    BarFixture f;
    TFooterAppearance& ft = f.edit->DropDownFooter();
    ft.Buttons().Add().SetCaption(QStringLiteral("Cancel"));
    // Result 2 closes the pop-up as cancelled, while result 4 on the second button leaves it open
    // and is just reported.
    ft.Buttons().Items(0).SetModalResult(2);
    ft.Buttons().Add().SetCaption(QStringLiteral("Retry"));
    ft.Buttons().Items(1).SetModalResult(4);
    std::vector<int> clicks;
    f.edit->OnDropDownFooterButtonClick = [&](QObject* sender, int index) {
        EXPECT_EQ(sender, f.edit);
        clicks.push_back(index);
        // Records whether the pop-up was still open when the handler ran, which fixes the order of
        // closing and reporting and not just that both took place.
        f.events.push_back(f.open() ? "click while open" : "click after closing");
    };
    f.edit->DropDownSizeable = true;
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    TExFooter* bar = f.footer();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->GripShown());
    TExButton* cancel = bar->ButtonAt(0);
    // The 14 is the usual margin of 2 plus 12 that the grip takes up. Further down, without the
    // grip, the same button ends at the width less 2.
    EXPECT_EQ(cancel->x() + cancel->width(), bar->width() - 14) << "12 pixels left of the grip";
    // The grip with an empty caption: its white and border-coloured dots.
    QImage img = bar->grab().toImage();
    // The dots are addressed from the bar's lower right corner: L + 14 and B - 3 is 3 in from both
    // edges, L + 12 and B - 5 is 5 in.
    const int L = bar->width() - 1 - 16, B = bar->height();
    EXPECT_EQ(FromQRgb(img.pixel(L + 14, B - 3)), clWhite);
    // If the border colour were white too, the two dots could not be told apart and the check
    // after this one would prove nothing.
    ASSERT_NE(ft.BorderColor(), clWhite);
    EXPECT_EQ(FromQRgb(img.pixel(L + 12, B - 5)), ft.BorderColor());
    // Not with a background handler.
    bar->OnDrawBackGround = [](QObject*, TCanvas& c, const TRect& r) {
        c.Brush().SetColor(clLime);
        c.FillRect(r);
    };
    img = bar->grab().toImage();
    EXPECT_EQ(FromQRgb(img.pixel(L + 14, B - 3)), clLime);
    EXPECT_EQ(FromQRgb(img.pixel(L + 12, B - 5)), clLime);
    bar->OnDrawBackGround = nullptr;

    // Retry (4) only reports.
    QTest::mouseClick(bar->ButtonAt(1), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(f.open());
    // Cancel (2) closes cancelled, then reports.
    QTest::mouseClick(bar->ButtonAt(0), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(f.open());
    // Indexes in the order clicked: Retry is item 1 and Cancel item 0. The handler is told of
    // Cancel after the pop-up has closed.
    EXPECT_EQ(clicks, (std::vector<int>{1, 0}));
    EXPECT_EQ(f.events,
              (std::vector<std::string>{"before", "click while open", "up cancelled", "click after closing"}));

    // Without the grip the buttons sit 12 pixels further right.
    f.edit->DropDownSizeable = false;
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.footer()->ButtonAt(0)->x() + f.footer()->ButtonAt(0)->width(), f.footer()->width() - 2);
}

TEST(DropDownBars, HeaderButtonsNeverClose) {
    BarFixture f;
    f.edit->DropDownHeader().Buttons().Add().SetCaption(QStringLiteral("OK"));
    int clicks = 0;
    // Adds the index plus one, so that a click on button 0 counts as 1 and a wrong index would
    // give another sum.
    f.edit->OnDropDownHeaderButtonClick = [&](QObject*, int index) { clicks += index + 1; };
    QTest::keyClick(f.edit, Qt::Key_F4);
    TExButton* b = f.header()->ButtonAt(0);
    // Set on the bar's button itself, with a result that would close the pop-up from the footer,
    // to show that the header reports the click and stays open.
    b->ModalResult = 1;
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(f.open());
    EXPECT_EQ(clicks, 1);

    // Press, drag off and release: no click, the button up.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(b->State(), absDown);
    // A held drag to a point outside the button. It comes up at once, before the release, and the
    // release out there is no click, so the count stays at 1.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 40), b->mapToGlobal(QPointF(80, 40)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(b, &move);
    EXPECT_EQ(b->State(), absUp);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(80, 40));
    EXPECT_EQ(b->State(), absUp);
    EXPECT_EQ(clicks, 1);
}

TEST(DropDownBars, LatchedGroupButton) {
    QWidget parent;
    TExButton a(&parent), b(&parent);
    // The same non-zero group on two buttons of one parent makes them latch in turn: pressing one
    // lets the other go.
    a.GroupIndex = b.GroupIndex = 1;
    QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(a.Down());
    QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(a.Down()) << "all up is not allowed";
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(b.Down());
    EXPECT_FALSE(a.Down()) << "the group lets go";
    // Allows the group to have no button down. Without it the second click on a latched button
    // leaves it down, as the first button showed.
    b.AllowAllUp = true;
    b.SetDown(true);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(b.Down());
    TExButton plain(&parent);
    // Ignored, because this button has no group; being down is a state of grouped buttons.
    plain.SetDown(true);
    EXPECT_FALSE(plain.Down()) << "a plain button never latches";
}

TEST(DropDownBars, WhichModalResultsClose) {
    // By mouse: the listed results close (some cancelled) before the click is reported; by Enter
    // or Space the pop-up closes the same way but no click is reported.
    enum Closes { kNo, kAccepted, kCancelled };
    // Indexed by modal result, from 0 to 14. Entry 1 closes as accepted, 2 as cancelled, and 0, 4
    // and 8 to 11 leave the pop-up open.
    const Closes expected[] = {kNo,        kAccepted, kCancelled, kCancelled, kNo, kCancelled, kAccepted, kCancelled,
                               kNo,        kNo,       kNo,        kNo,        kAccepted, kCancelled, kAccepted};
    for (int result = 0; result <= 14; ++result) {
        // Three ways for each of the 15 results, each on a fresh fixture, since a closed pop-up or
        // an old event would spoil the next case.
        for (int way = 0; way < 3; ++way) {  // mouse, Enter, Space
            BarFixture f;
            TFooterButton& item = f.edit->DropDownFooter().Buttons().Add();
            item.SetCaption(QStringLiteral("Go"));
            item.SetModalResult(result);
            int clicks = 0;
            f.edit->OnDropDownFooterButtonClick = [&](QObject*, int) { ++clicks; };
            QTest::keyClick(f.edit, Qt::Key_F4);
            ASSERT_TRUE(f.open());
            TExButton* b = f.footer()->ButtonAt(0);
            if (way == 0)
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(3, 3));
            else
                QTest::keyClick(b, way == 1 ? Qt::Key_Return : Qt::Key_Space);
            const char* how = way == 0 ? "mouse" : way == 1 ? "Enter" : "Space";
            EXPECT_EQ(f.open(), expected[result] == kNo) << result << " by " << how;
            // The expected course of notices: "before" alone when the pop-up stays, otherwise
            // followed by the accepted or cancelled "up".
            const std::vector<std::string> closing =
                expected[result] == kNo ? std::vector<std::string>{"before"}
                : expected[result] == kCancelled ? std::vector<std::string>{"before", "up cancelled"}
                                                 : std::vector<std::string>{"before", "up"};
            EXPECT_EQ(f.events, closing) << result << " by " << how;
            // A key runs the closing without the click notice, for the results that close and for
            // those that do not.
            EXPECT_EQ(clicks, way == 0 ? 1 : 0) << result << " by " << how;
        }
    }
}

// A footer button taken by Enter, Space or its accelerator closes the pop-up; a drop-up handler
// that frees the edit (the button with it) ends the key there.
TEST(DropDownBars, AKeyedButtonWhoseClosingFreesTheEditEndsTheKey) {
    for (int way = 0; way < 3; ++way) {  // Enter, Space, the accelerator
        const char* how = way == 0 ? "Enter" : way == 1 ? "Space" : "the accelerator";
        BarFixture f;
        TFooterButton& item = f.edit->DropDownFooter().Buttons().Add();
        item.SetCaption(QStringLiteral("&Go"));
        item.SetModalResult(1);
        QTest::keyClick(f.edit, Qt::Key_F4);
        ASSERT_TRUE(f.open()) << how;
        // Becomes null by itself when the button is destroyed, so the test can look at it after
        // the edit and its pop-up are gone; a plain pointer would then dangle.
        QPointer<TExButton> b = f.footer()->ButtonAt(0);
        int ups = 0;
        f.edit->OnDropUp = [&](QObject*, bool) {
            ++ups;
            delete f.edit;
            f.edit = nullptr;
        };
        QTest::keyClick(b.data(), way == 0 ? Qt::Key_Return : way == 1 ? Qt::Key_Space : Qt::Key_G);
        EXPECT_EQ(ups, 1) << how;
        EXPECT_EQ(f.edit, nullptr) << how;
        // The button has to go with the edit while its own key is being handled, so the key's
        // handling must end there and not return to the button's members.
        EXPECT_TRUE(b.isNull()) << how << ": the button outlived its edit";
    }
}

TEST(DropDownBars, AcceleratorClicksTheButton) {
    QWidget parent;
    TExButton b(&parent);
    b.Caption = QStringLiteral("&Apply");
    int clicks = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    parent.show();
    // The marked letter is A; P is in the caption as well but carries no mark, so it must not
    // click.
    QTest::keyClick(&b, Qt::Key_P);
    EXPECT_EQ(clicks, 0) << "not the accelerator";
    QTest::keyClick(&b, Qt::Key_A);
    EXPECT_EQ(clicks, 1);
    b.setEnabled(false);
    QTest::keyClick(&b, Qt::Key_A);
    EXPECT_EQ(clicks, 1) << "a disabled button takes no accelerator";
    b.setEnabled(true);
    // A doubled ampersand stands for a plain one in the text, so the B behind it is not marked.
    b.Caption = QStringLiteral("A&&B");
    QTest::keyClick(&b, Qt::Key_B);
    EXPECT_EQ(clicks, 1) << "a doubled ampersand marks no accelerator";
    // The search may not stop at the doubled pair: it has to pass over both characters and find
    // the single mark before the C.
    b.Caption = QStringLiteral("Save && &Close");
    QTest::keyClick(&b, Qt::Key_S);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(&b, Qt::Key_C);
    EXPECT_EQ(clicks, 2) << "the accelerator after a doubled ampersand";
}

TEST(DropDownBars, FooterGripResizesThePopup) {
    BarFixture f;
    f.edit->DropDownSizeable = true;
    int sizing = 0;
    f.edit->DropDownForm()->OnSizing = [&](QObject*) { ++sizing; };
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    TExFooter* bar = f.footer();
    ASSERT_TRUE(bar->GripShown());
    const QSize before = f.edit->DropDownForm()->size();
    // Sends a move with a chosen button state: with no button it tests the cursor, with the left
    // one held it drags. The point is in the bar's own coordinates.
    auto move = [&](QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    const QPoint grip(bar->width() - 4, bar->height() - 4);
    move(QPoint(20, 5), Qt::NoButton);
    // The attribute tells whether the bar has a cursor of its own. Checking it shows that the
    // sizing cursor is taken back, not replaced by a fixed arrow.
    EXPECT_FALSE(bar->testAttribute(Qt::WA_SetCursor)) << "no sizing cursor outside the grip";
    move(grip, Qt::NoButton);
    EXPECT_EQ(bar->cursor().shape(), Qt::SizeFDiagCursor);
    move(QPoint(20, 5), Qt::NoButton);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_SetCursor)) << "restored when the mouse leaves the grip";

    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    move(grip + QPoint(40, 30), Qt::LeftButton);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(40, 30));
    // The form grows by exactly the distance dragged, 40 x 30, although the events went to the
    // footer and not to the form.
    EXPECT_EQ(f.edit->DropDownForm()->size(), before + QSize(40, 30));
    EXPECT_GT(sizing, 0);
    EXPECT_TRUE(f.open());
    // Never smaller than 80 x 50 by the grip.
    const QPoint grip2(bar->width() - 4, bar->height() - 4);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip2);
    // Moves 400 back in both directions, far more than the form has, so the size must stop at 80 x
    // 50 instead of going below zero.
    move(grip2 - QPoint(400, 400), Qt::LeftButton);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip2 - QPoint(400, 400));
    EXPECT_EQ(f.edit->DropDownForm()->size(), QSize(80, 50));
    // Kept for the next opening.
    QTest::keyClick(f.edit, Qt::Key_F4);
    // One F4 closes and the next opens; the size dragged to is kept as the user's and used again.
    QTest::keyClick(f.edit, Qt::Key_F4);
    EXPECT_EQ(f.edit->DropDownForm()->size(), QSize(80, 50));

    // Not sizeable: the press in that corner does nothing.
    QTest::keyClick(f.edit, Qt::Key_F4);
    // Set while the pop-up is closed, so the next opening shows the footer without a grip. The
    // same press and drag in the corner must then leave the size at 80 x 50.
    f.edit->DropDownSizeable = false;
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_FALSE(f.footer()->GripShown());
    const QPoint corner(bar->width() - 4, bar->height() - 4);
    QTest::mousePress(f.footer(), Qt::LeftButton, {}, corner);
    move(corner + QPoint(40, 30), Qt::LeftButton);
    QTest::mouseRelease(f.footer(), Qt::LeftButton, {}, corner + QPoint(40, 30));
    EXPECT_EQ(f.edit->DropDownForm()->size(), QSize(80, 50));
}

TEST(DropDownBars, ButtonFaceByState) {
    // Each state takes its colours from the button appearance: the face at the middle, the
    // frame at the corner. Pressed, latched and hot faces are flat (no end colour).
    TExButtonAppearance look;
    look.SetColor(RGB(10, 20, 30));
    // At rest an end colour is used, so it is made equal to the start colour and the face has one
    // value to test. The hot and pressed end colours differ on purpose, to show that they are not
    // used.
    look.SetColorTo(RGB(10, 20, 30));
    look.SetBorderColor(RGB(1, 1, 1));
    look.SetColorHot(RGB(200, 0, 0));
    look.SetColorHotTo(RGB(0, 0, 200));
    look.SetBorderColorHot(RGB(2, 2, 2));
    look.SetColorDown(RGB(0, 200, 0));
    look.SetColorDownTo(RGB(0, 0, 200));
    look.SetBorderColorDown(RGB(3, 3, 3));
    look.SetColorChecked(RGB(0, 0, 200));
    look.SetBorderColorChecked(RGB(4, 4, 4));
    look.SetColorDisabled(RGB(90, 90, 90));
    look.SetColorDisabledTo(RGB(90, 90, 90));
    look.SetBorderColorDisabled(RGB(5, 5, 5));
    QWidget parent;
    parent.resize(100, 60);
    TExButton b(&parent);
    b.Appearance = &look;
    b.setGeometry(10, 10, 40, 22);
    parent.show();
    // The point is inside the 40 x 22 button and clear of its frame; the frame is read at the
    // corner. Each call paints the button anew, so it shows the state of that moment.
    auto face = [&] { return FromQRgb(b.grab().toImage().pixel(20, 18)); };
    auto frame = [&] { return FromQRgb(b.grab().toImage().pixel(0, 0)); };
    EXPECT_EQ(face(), RGB(10, 20, 30)) << "at rest";
    EXPECT_EQ(frame(), RGB(1, 1, 1));
    // Sends the enter event directly, so the hot state does not depend on where a real pointer is.
    testing_support::sendEnter(&b);
    EXPECT_TRUE(b.Hot());
    EXPECT_EQ(face(), RGB(200, 0, 0)) << "hot, flat";
    EXPECT_EQ(frame(), RGB(2, 2, 2));
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(face(), RGB(0, 200, 0)) << "pressed, flat";
    EXPECT_EQ(frame(), RGB(3, 3, 3));
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
    // Must come before SetDown, as a button without a group does not latch. No leave has been sent
    // since the enter, so the latched colours are checked with the pointer still on the button.
    b.GroupIndex = 1;
    b.SetDown(true);
    EXPECT_EQ(face(), RGB(0, 0, 200)) << "latched";
    EXPECT_EQ(frame(), RGB(4, 4, 4));
    // The button is still latched when it is disabled, so this shows that the disabled colours
    // come before the latched ones.
    b.setEnabled(false);
    EXPECT_EQ(face(), RGB(90, 90, 90)) << "disabled";
    EXPECT_EQ(frame(), RGB(5, 5, 5));
    EXPECT_EQ(b.State(), absDisabled);
    b.Appearance = nullptr;
    const QImage bare = b.grab().toImage();
    EXPECT_NE(FromQRgb(bare.pixel(20, 18)), RGB(90, 90, 90)) << "no appearance: no face";
}

TEST(DropDownBars, CaptionCentredWhenLowerStartsAtTheTopWhenTaller) {
    // An unattached header: background, border and caption, no buttons.
    QWidget parent;
    TExHeader bar(&parent);
    // With no end colour, a white face and no border, any pixel that is not white belongs to the
    // caption.
    bar.Appearance().SetColorTo(clNone);
    bar.Appearance().SetColor(clWhite);
    bar.Appearance().SetBorderColor(clNone);
    bar.resize(200, 40);
    parent.show();
    // Gives the first and last row with caption ink, or -1 for both when nothing was drawn, which
    // the assertions below catch before the numbers are used.
    auto inkRows = [&](const QString& caption) {
        bar.Appearance().SetCaption(caption);
        const QImage img = bar.grab().toImage();
        int top = -1, bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (FromQRgb(img.pixel(x, y)) != clWhite) {
                    if (top < 0) top = y;
                    bottom = y;
                    // One inked pixel is enough for a row, so the rest of it is skipped.
                    break;
                }
        return std::pair{top, bottom};
    };
    const auto [top, bottom] = inkRows(QStringLiteral("Xy"));
    ASSERT_GE(top, 0);
    // The bar is 40 high, so its last row is 39. The free rows above and below may differ by up to
    // 4, because letters do not fill their line evenly.
    EXPECT_LE(std::abs(top - (39 - bottom)), 4) << "centred: " << top << " above, " << 39 - bottom << " below";
    EXPECT_GT(top, 8);
    // Four lines are taller than the bar. Centring would put the first of them above the top edge
    // and cut it off, so the text starts at the top instead.
    const auto [tallTop, tallBottom] = inkRows(QStringLiteral("X<br>X<br>X<br>X"));
    ASSERT_GE(tallTop, 0);
    EXPECT_LT(tallTop, top) << "a caption taller than the bar starts at its top";
    EXPECT_LE(tallTop, 4);
    EXPECT_EQ(bar.ButtonList().Count(), 0);
}

TEST(DropDownBars, DbgListMessages) {
    TDbgList list;
    int x = 0;
    list.Add(&x);
    EXPECT_EQ(list.Items(0), &x);
    // Caught by hand because the message is compared as well, and reading and writing have
    // different ones. The failure is reached if no exception comes.
    try {
        list.Items(1);
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Index out of bounds in list read access"));
    }
    try {
        list.SetItems(1, &x);
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Index out of bounds in list write access"));
    }
}

// ---- Frame and label ----

TEST(DropDownFrame, MinimumHeightThenTheButton) {
    Fixture f;
    const QRect before = f.edit->Button()->geometry();
    // A copy, changed and assigned back, so that the edit gets the new height in one step.
    TFont big = f.edit->Font();
    big.SetHeight(-30);
    f.edit->Font().Assign(big);
    EXPECT_EQ(f.edit->height(), 21) << "nothing until the next resize";
    // One pixel wider than before, since Qt sends no resize event for an unchanged size. The
    // height asked for is still 21, and the edit raises it to the minimum for the new font.
    f.edit->resize(201, 21);
    EXPECT_EQ(f.edit->height(), f.edit->MinimumHeight());
    EXPECT_GT(f.edit->MinimumHeight(), 21);
    const QRect after = f.edit->Button()->geometry();
    EXPECT_NE(after, before);
    EXPECT_EQ(after.height(), f.edit->height() - 4);
    // QRect::right() is the last column inside the rectangle, so width - 3 leaves 2 free columns
    // for the frame. The height less 4 leaves the same 2 at top and bottom.
    EXPECT_EQ(after.right(), f.edit->width() - 3) << "inside the frame, at the right";
    EXPECT_LE(f.edit->EditRect().Right, after.left()) << "the text never runs under the button";
}

TEST(DropDownFrame, FrameColours) {
    Fixture f;
    QWidget other(&f.window);
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(250, 10, 20, 20);
    other.show();
    // The leftmost column halfway down the 21 pixel edit, which belongs to the frame and not to
    // the text or the button.
    auto edgeAt = [&] { return FromQRgb(f.edit->grab().toImage().pixel(0, 10)); };
    other.setFocus();
    // Taken without the focus and without colours, as the measure for the platform's own frame.
    const TColor platformFrame = edgeAt();
    f.edit->setFocus();
    EXPECT_EQ(edgeAt(), platformFrame) << "no colours: the platform's frame";

    f.edit->SetBorderColor(clRed);
    EXPECT_EQ(edgeAt(), clRed) << "focused, border colour alone";
    other.setFocus();
    ASSERT_FALSE(f.edit->hasFocus());
    EXPECT_EQ(edgeAt(), clRed) << "not focused";
    // The focus colour has no effect until the edit has the focus, so the frame is still red in
    // the check that follows.
    f.edit->SetFocusBorderColor(clBlue);
    EXPECT_EQ(edgeAt(), clRed);
    f.edit->setFocus();
    EXPECT_EQ(edgeAt(), clBlue) << "both: the focus colour while focused";

    // Disabled while both colours are set, to show that neither of them counts any more.
    f.edit->setEnabled(false);
    EXPECT_EQ(edgeAt(), clSilver) << "disabled and themed: silver even with a border colour";
}

TEST(DropDownFrame, FocusedTextWithTheEditorDisabled) {
    Fixture f;
    EXPECT_TRUE(f.edit->SetText(QStringLiteral("pick")));
    // Turns the text into a pick field: with no caret to show, the focus is drawn as a filled and
    // outlined text area. Pixel (2, 10) is on the outline and (3, 4) in the fill, clear of the
    // letters.
    f.edit->SetEditorEnabled(false);
    f.edit->setFocus();
    QImage img = f.edit->grab().toImage();
    EXPECT_EQ(FromQRgb(img.pixel(2, 10)), clBlack) << "outline";
    EXPECT_EQ(FromQRgb(img.pixel(3, 4)), ColorToRGB(clHighlight)) << "highlight fill";
    // Takes away the focus drawing alone; the editor stays disabled and the focus stays in the
    // edit.
    f.edit->FocusDraw = false;
    img = f.edit->grab().toImage();
    EXPECT_NE(FromQRgb(img.pixel(3, 4)), ColorToRGB(clHighlight));
}

TEST(DropDownFrame, ReadOnlyShowsTheButtonDisabled) {
    Fixture f;
    TDovUzerAdevSpeedButton* sb = f.edit->Button()->Button();
    const QImage enabled = sb->grab().toImage();
    EXPECT_TRUE(sb->isEnabled());
    f.edit->SetReadOnly(true);
    // Painted before the state is read, as in the step back to writable below, so the enabled
    // state is checked as it stands after a paint.
    const QImage disabled = sb->grab().toImage();
    EXPECT_FALSE(sb->isEnabled());
    EXPECT_NE(enabled, disabled);
    f.edit->SetReadOnly(false);
    sb->grab();
    EXPECT_TRUE(sb->isEnabled());
    // A read-only edit does not open.
    f.edit->SetReadOnly(true);
    QTest::keyClick(f.edit, Qt::Key_F4);
    EXPECT_FALSE(f.open());
}

TEST(DropDownFrame, LabelFollowsTheEdit) {
    Fixture f;
    f.edit->SetLabelMargin(0);
    f.edit->SetLabelCaption(QStringLiteral("&Name"));
    QLabel* label = f.edit->Label();
    ASSERT_NE(label, nullptr);
    // The label lies outside the edit and so must be a child of the edit's parent; inside the edit
    // it would be clipped away.
    EXPECT_EQ(label->parentWidget(), &f.window);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->y(), f.edit->y());
    // The distance depends on the font, so it is measured and not assumed. After a move to 120, 40
    // the label must stand at 120 - gap and on the edit's new top.
    const int gap = f.edit->x() - label->x();
    EXPECT_GT(gap, 0);
    f.edit->move(120, 40);
    EXPECT_EQ(label->x(), 120 - gap);
    EXPECT_EQ(label->y(), 40);
    // A larger label font lays the label out again: wider, so further left.
    f.edit->LabelFont().SetHeight(-24);
    EXPECT_LT(label->x(), 120 - gap);
    f.edit->setEnabled(false);
    EXPECT_FALSE(label->isEnabled());
    f.edit->hide();
    EXPECT_FALSE(label->isVisible());
    int clicks = 0;
    f.edit->OnLabelClick = [&](QObject*) { ++clicks; };
    f.edit->show();
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

}  // namespace

namespace {

// A member whose pop-up holds a list of names; a picked name goes into the edit.
class TListDropDown : public TExCustomDropDown {
public:
    explicit TListDropDown(QWidget* parent = nullptr) : TExCustomDropDown(parent) {}
    QListWidget* list = nullptr;

protected:
    void CreateDropDownForm() override {
        TExCustomDropDown::CreateDropDownForm();
        // A child of the form, so it is deleted with the pop-up and needs no clean-up here.
        list = new QListWidget(DropDownForm());
        for (const char* name : {"Boiler", "Chiller", "Pump 1", "Pump 2", "Valve", "Fan coil"})
            list->addItem(QString::fromLatin1(name));
        list->resize(180, 120);
        // The list is also the context of the connection, so the handler ends with it and cannot
        // run later.
        QObject::connect(list, &QListWidget::itemActivated, list, [this](QListWidgetItem* item) {
            // A text the edit refuses leaves the pop-up open, so that the user can pick another.
            if (!SetText(item->text())) return;
            // False closes as accepted; a cancel would put back the text from the opening and lose
            // the picked name.
            HideDropDown(false);
        });
        SetControl(list);
        SetFocusControl(list);
    }
};

}  // namespace

// A window of drop-downs with header and footer bars to try by hand, for DROPDOWN_LOOK_SECONDS:
// the first with two header buttons, footer buttons that close (OK, Cancel) or only report (Retry)
// and a size grip; the second opening upward with a gradient pop-up; the third a pure selector.
TEST(DropDownBars, Look) {
    // An unset variable, or one that holds no number, reads as 0, so the test is skipped in an
    // ordinary run.
    const int seconds = qEnvironmentVariableIntValue("DROPDOWN_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set DROPDOWN_LOOK_SECONDS to try the drop-downs by hand";
    QWidget window;
    window.setWindowTitle(QStringLiteral("Drop-downs"));
    window.resize(640, 260);
    // Declared after the window and so destroyed before it. Each edit then leaves its parent
    // first, and the window does not delete it a second time.
    std::vector<std::unique_ptr<TListDropDown>> edits;
    for (int i = 0; i < 3; ++i) {
        auto* e = TExCustomDropDown::CreateDropDown<TListDropDown>(&window);
        e->setGeometry(90, 20 + 70 * i, 180, 22);
        // The number is marked as the accelerator, giving the three labels 1, 2 and 3.
        e->SetLabelCaption(QStringLiteral("Device &%1").arg(i + 1));
        e->OnDropDown = [i](QObject*, bool&) { qInfo("edit %d opened", i); };
        // The index is captured by value, since these handlers run long after the loop has ended.
        e->OnDropUp = [i](QObject*, bool cancelled) { qInfo("edit %d closed%s", i, cancelled ? " cancelled" : ""); };
        e->OnDropDownHeaderButtonClick = [i](QObject*, int b) { qInfo("edit %d header button %d", i, b); };
        e->OnDropDownFooterButtonClick = [i](QObject*, int b) { qInfo("edit %d footer button %d", i, b); };
        edits.emplace_back(e);
    }
    TListDropDown& first = *edits[0];
    first.DropDownHeader().SetCaption(QStringLiteral("<b>Devices</b> of the network"));
    first.DropDownHeader().Buttons().Add().SetCaption(QStringLiteral("&All"));
    first.DropDownHeader().Buttons().Add().SetCaption(QStringLiteral("None"));
    first.DropDownFooter().SetCaption(QStringLiteral("6 devices"));
    // Results 1 and 2 close the pop-up, accepted and cancelled; 4 leaves it open and is just
    // logged.
    for (auto [caption, result] : {std::pair{"OK", 1}, {"Cancel", 2}, {"Retry", 4}}) {
        TFooterButton& b = first.DropDownFooter().Buttons().Add();
        b.SetCaption(QString::fromLatin1(caption));
        b.SetModalResult(result);
    }
    first.SetBorderColor(RGB(0, 120, 215));
    first.SetFocusBorderColor(RGB(255, 140, 0));

    TListDropDown& second = *edits[1];
    second.DropPosition = dpUp;
    second.DropDownColorTo = RGB(200, 220, 255);
    second.DropDownHeader().SetVisible(false);
    second.DropDownFooter().SetCaption(QStringLiteral("Opens upward"));
    second.SetLabelPosition(lpTopLeft);

    TListDropDown& third = *edits[2];
    third.SetEditorEnabled(false);
    EXPECT_TRUE(third.SetText(QStringLiteral("Pump 1")));
    third.DropDownHeader().SetCaption(QStringLiteral("Pick one"));
    third.DropDownFooter().SetVisible(false);
    third.SetLabelPosition(lpLeftCenter);

    auto* other = new QLineEdit(&window);
    other->setGeometry(340, 20, 180, 22);
    window.show();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    // Runs until the timer quits it, or earlier when the last window is closed by hand, which ends
    // a Qt application by default. The state of the edits is logged afterwards.
    QApplication::exec();
    for (const auto& e : edits)
        qInfo("%s: \"%s\"%s", qPrintable(e->LabelCaption()), qPrintable(e->Text()), e->DroppedDown() ? " open" : "");
    qInfo("other: \"%s\"", qPrintable(other->text()));
}
TEST(DropDownBars, AClickHandlerMayChangeTheButtons) {
    BarFixture f;
    TFooterAppearance& ft = f.edit->DropDownFooter();
    ft.Buttons().Add().SetCaption(QStringLiteral("More"));
    std::vector<int> clicks;
    f.edit->OnDropDownFooterButtonClick = [&](QObject*, int index) {
        clicks.push_back(index);
        // The bar's buttons are made again while the clicked one handles its release.
        if (index == 0) ft.Buttons().Add().SetCaption(QStringLiteral("Added"));
    };
    QApplication::processEvents();
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    QTest::mouseClick(f.footer()->ButtonAt(0), Qt::LeftButton, {}, QPoint(3, 3));
    // The second button is there right after the click, without a new opening, and the pop-up has
    // stayed open, as these buttons carry no closing result.
    ASSERT_EQ(f.footer()->ButtonList().Count(), 2);
    QApplication::processEvents();
    QTest::mouseClick(f.footer()->ButtonAt(1), Qt::LeftButton, {}, QPoint(3, 3));
    // The new button reports its own index, 1, so the handler is tied to the rebuilt list and not
    // to the old button.
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    EXPECT_TRUE(f.open());
}
TEST(DropDownCycle, HidingTheEditOrItsWindowClosesThePopup) {
    // A dialog closed by the program while the user has the pop-up open: no pop-up stays behind.
    for (bool wholeWindow : {true, false}) {
        Fixture f;
        QApplication::processEvents();
        QTest::keyClick(f.edit, Qt::Key_F4);
        ASSERT_TRUE(f.open());
        // Hiding the window hides the edit without a call to the edit itself, so both roads are
        // tried, each on its own fixture.
        if (wholeWindow)
            f.window.hide();
        else
            f.edit->hide();
        EXPECT_FALSE(f.edit->DroppedDown()) << wholeWindow;
        EXPECT_FALSE(f.edit->DropDownForm()->isVisible()) << wholeWindow;
        EXPECT_EQ(f.events, (std::vector<std::string>{"before", "up cancelled"})) << "as a click elsewhere";
    }
}

TEST(DropDownBars, APopupClosedWhileSizingIsNotSizedByTheNextMoves) {
    // The user drags the size grip (or the pop-up's own corner) and Esc closes the pop-up before
    // the button comes up: the release never reaches the grip. Moving the mouse over the pop-up
    // of the next opening must not go on resizing it.
    for (bool byGrip : {true, false}) {
        BarFixture f;
        f.edit->DropDownSizeable = true;
        // For the second round the footer is off, so that the press in the corner meets the form
        // and not the bar lying over it.
        f.edit->DropDownFooter().SetVisible(byGrip);
        QTest::keyClick(f.edit, Qt::Key_F4);
        ASSERT_TRUE(f.open());
        TDropDownForm* form = f.edit->DropDownForm();
        form->Sizeable = true;
        // The widget that starts the sizing: the footer with its grip, or the form with its own
        // corner.
        QWidget* target = byGrip ? static_cast<QWidget*>(f.footer()) : form;
        ASSERT_TRUE(target->isVisible());
        auto move = [&](QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(QEvent::MouseMove, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        };
        const QPoint corner(target->width() - 4, target->height() - 4);
        QTest::mousePress(target, Qt::LeftButton, {}, corner);
        move(corner + QPoint(10, 10), Qt::LeftButton);
        // Closes in the middle of the drag, and no release is sent. The sizing state has to be
        // dropped by the closing, as nothing else will end it.
        f.edit->HideDropDown(true);
        ASSERT_FALSE(f.open());
        QTest::keyClick(f.edit, Qt::Key_F4);
        ASSERT_TRUE(f.open());
        const QSize opened = form->size();
        // Moves with no button held, to the middle and then near the left edge. If the drag were
        // still going on, either would change the size noted just above.
        move(QPoint(target->width() / 2, target->height() / 2), Qt::NoButton);
        move(QPoint(5, target->height() / 2), Qt::NoButton);
        EXPECT_EQ(form->size(), opened) << (byGrip ? "grip" : "corner");
    }
}

TEST(DropDownBars, ABarTakesTheHeightSetAfterItWasMade) {
    // The bars are made at the first opening and kept: a height the program sets afterwards is
    // the one the next opening shows, as the pop-up's size already counts it.
    BarFixture f;
    f.edit->DropDownSizeable = false;
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.header()->height(), 22);
    EXPECT_EQ(f.footer()->height(), 22);
    f.edit->HideDropDown();
    // Changed while the pop-up is closed, when both bars exist already. The new heights have to
    // reach the kept bars and not just the sum for the form.
    f.edit->DropDownHeader().SetHeight(40);
    f.edit->DropDownFooter().SetHeight(30);
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.header()->height(), 40);
    EXPECT_EQ(f.footer()->height(), 30);
    // QRect::bottom() is the last row inside, so one more is the first row below. The control must
    // join the header above and the footer below with neither gap nor overlap.
    EXPECT_EQ(f.edit->Control()->geometry().top(), f.header()->geometry().bottom() + 1);
    EXPECT_EQ(f.edit->Control()->geometry().bottom() + 1, f.footer()->geometry().top());
    // The buttons are held to the new height.
    f.edit->HideDropDown();
    f.edit->DropDownHeader().Buttons().Add().SetCaption(QStringLiteral("Go"));
    f.edit->DropDownHeader().SetHeight(12);
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.header()->height(), 12);
    // A bar of 12 leaves 12 - 5 = 7 for the button, by the same rule that gives 17 in a bar of 22.
    EXPECT_EQ(f.header()->ButtonAt(0)->height(), 7);
}

TEST(DropDownBars, BarsAtTheLimitsOfTheirSizes) {
    // Heights, border widths and button sizes at and past their limits, an image that is not in
    // the list: the bars open and paint, and no button outgrows its bar's button area.
    struct Case {
        // Values below, at and beyond what makes sense, mixed within one row: for example a bar 5
        // high with a border of 40 and buttons of 5000 x 500.
        int height, borderWidth, buttonWidth, buttonHeight, imageIndex;
    } cases[] = {
        {0, 1, 0, 0, -1}, {1, 0, 0, 30, 99}, {3, -5, -3, 0, 0}, {5, 40, 5000, 500, 3}, {200, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        BarFixture f;
        // The two appearances have different types, so they are listed as QObject pointers and
        // each cast picks the one that fits. The generic lambda then sets both in the same way.
        for (auto* a :
             {static_cast<QObject*>(&f.edit->DropDownHeader()), static_cast<QObject*>(&f.edit->DropDownFooter())}) {
            auto apply = [&](auto& bar) {
                bar.SetHeight(c.height);
                bar.SetBorderWidth(c.borderWidth);
                bar.SetImageIndex(c.imageIndex);
                bar.SetCaption(QStringLiteral("<b>Caption</b> of a bar"));
                for (int i = 0; i < 3; ++i) {
                    auto& b = bar.Buttons().Add();
                    b.SetCaption(QStringLiteral("B%1").arg(i));
                    b.SetWidth(c.buttonWidth);
                    b.SetHeight(c.buttonHeight);
                }
            };
            if (auto* h = dynamic_cast<THeaderAppearance*>(a)) apply(*h);
            if (auto* ft = dynamic_cast<TFooterAppearance*>(a)) apply(*ft);
        }
        QTest::keyClick(f.edit, Qt::Key_F4);
        ASSERT_TRUE(f.open());
        for (TExBar* bar : {static_cast<TExBar*>(f.header()), static_cast<TExBar*>(f.footer())}) {
            ASSERT_NE(bar, nullptr);
            // The bar keeps the height it was given, even 0; the border and the buttons have to
            // give way.
            EXPECT_EQ(bar->height(), c.height);
            // Grabbing forces a paint, which is where an odd border or an image index outside the
            // list would do harm.
            bar->grab();
            for (int i = 0; i < bar->ButtonList().Count(); ++i)
                EXPECT_LE(bar->ButtonAt(i)->height(), std::max(0, bar->ButtonArea().Height()));
        }
        f.edit->DropDownForm()->grab();
    }
}

// A handler before the opening that hides the edit or its window (a dialog it closes) stops the
// opening: no pop-up stays on screen for an edit nobody sees.
TEST(DropDownCycle, AHandlerThatHidesTheEditOrItsWindowStopsTheOpening) {
    struct Case {
        const char* name;
        // Chooses the handler: false hides in OnBeforeDropDown, true in OnDropDown, which is told
        // later and could still accept the opening.
        bool inOnDropDown;
        bool wholeWindow;
    };
    for (const Case& c : {Case{"before: the edit", false, false}, Case{"before: the window", false, true},
                          Case{"on drop-down: the edit", true, false}, Case{"on drop-down: the window", true, true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        QApplication::processEvents();
        // Takes the case by value, since the handler that holds it outlives the expression. It
        // says nothing about accepting, so the hiding alone must stop the opening.
        auto hide = [&f, c] {
            if (c.wholeWindow)
                f.window.hide();
            else
                f.edit->hide();
        };
        if (c.inOnDropDown)
            f.edit->OnDropDown = [hide](QObject*, bool&) { hide(); };
        else
            f.edit->OnBeforeDropDown = [hide](QObject*) { hide(); };
        QTest::keyClick(f.edit, Qt::Key_F4);
        EXPECT_FALSE(f.edit->DroppedDown());
        EXPECT_FALSE(f.edit->DropDownForm() && f.edit->DropDownForm()->isVisible());
    }
}

// Esc then F4 typed faster than the window system answers: the activation the closing asked for
// for the edit's window arrives after the pop-up opened again. It is a late answer, not the user
// leaving the pop-up: the new pop-up stays open, and the keys go on to it.
TEST(DropDownCycle, ALateActivationDoesNotCloseThePopupThatOpenedAfterIt) {
    Fixture f;
    QApplication::processEvents();
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    // Lets the first opening's own activation be answered, so that what is still to come belongs
    // to the closing below.
    QApplication::processEvents();
    f.events.clear();
    // Both keys before the event loop runs again.
    QTest::keyClick(f.edit->DropDownForm(), Qt::Key_Escape);
    ASSERT_FALSE(f.open());
    // No events are processed between the two keys, so the activation asked for by the closing is
    // still on its way when the pop-up opens again.
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(f.open());
    // One closing and one opening since the list was emptied; a second "up cancelled" would mean
    // that the late activation had been taken for the user leaving.
    EXPECT_EQ(f.events, (std::vector<std::string>{"up cancelled", "before"}));
}

// Enter as Tab in a drop-down edit: "7", Enter, "5", "6" typed in one burst leave 7 in the edit
// and 56 in the next control.
TEST(DropDownCycle, KeysTypedAfterEnterAsTabGoToTheNextControl) {
    Fixture f;
    auto* next = new QLineEdit(&f.window);
    next->move(10, 60);
    next->show();
    QWidget::setTabOrder(f.edit, next);
    // Makes Enter move on to the next control in the tab order, which the line above sets to the
    // plain edit.
    f.edit->TextRules().ReturnIsTab = true;
    f.edit->setFocus();
    QApplication::processEvents();
    using namespace testing_support;
    std::vector<TypedKey> keys = charKeys(QStringLiteral("7"));
    keys.push_back(namedKey(Qt::Key_Return));
    for (const TypedKey& k : charKeys(QStringLiteral("56"))) keys.push_back(k);
    // All keys are queued before any is handled. The 5 and the 6 must therefore go by the focus at
    // the time they are delivered, not at the time they were queued.
    postTyping(&f.window, keys);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_EQ(f.edit->Text(), QStringLiteral("7"));
    EXPECT_EQ(next->text(), QStringLiteral("56"));
}

namespace {
// Records the characters a widget is sent.
struct TypedInto : QObject {
    QString text;
    // Looks on and returns false, so the widget still gets the key as usual. Keys without a
    // printable character, such as Esc or Enter, are not recorded.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const QString t = static_cast<QKeyEvent*>(e)->text();
            if (!t.isEmpty() && t.at(0).isPrint()) text += t;
        }
        return false;
    }
};
}  // namespace

// F4, Esc, F4, Esc, F4 typed faster than the window system answers: it then answers every
// activation asked for on the way, in order (the pop-up's, the edit window's, the pop-up's...),
// after the pop-up opened the last time. None of them is the user leaving the pop-up: it stays
// open, and a letter typed then goes to the control in it, wherever the system sends it.
TEST(DropDownCycle, LateActivationsOfEveryOpeningAndClosingLeaveTheLastPopupOpen) {
    Fixture f;
    QApplication::processEvents();
    QWindow* main = f.window.windowHandle();
    ASSERT_TRUE(main);
    // Three openings and two closings follow with no events processed in between, so the requests
    // for activation pile up.
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    QWindow* popup = f.edit->DropDownForm()->windowHandle();
    QTest::keyClick(f.edit->DropDownForm(), Qt::Key_Escape);
    ASSERT_FALSE(f.open());
    QTest::keyClick(f.edit, Qt::Key_F4);
    QTest::keyClick(f.edit->DropDownForm(), Qt::Key_Escape);
    QTest::keyClick(f.edit, Qt::Key_F4);
    ASSERT_TRUE(f.open());
    f.events.clear();
    TypedInto inControl, inEdit;
    f.edit->control->installEventFilter(&inControl);
    f.edit->installEventFilter(&inEdit);
    // The answers, in the order asked.
    for (QWindow* w : {popup, main, popup, main}) {
        w->requestActivate();
        QApplication::processEvents();
        EXPECT_TRUE(f.open()) << (w == main ? "the edit's window" : "the pop-up");
        // A key the system sends to the window it made active last.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
        // For the edit's window the key goes to the widget with the focus, and for the pop-up to
        // its window object. Whichever way it comes in, it must reach the hosted control.
        QApplication::sendEvent(w == main ? static_cast<QObject*>(QApplication::focusWidget()) : popup, &press);
    }
    EXPECT_TRUE(f.events.empty()) << f.events.front();
    // One letter for each of the four answers, all in the control. The edit must get none, or a
    // letter would be written twice or in the wrong place.
    EXPECT_EQ(inControl.text, QStringLiteral("pppp"));
    EXPECT_EQ(inEdit.text, QString());
    f.edit->control->removeEventFilter(&inControl);
    f.edit->removeEventFilter(&inEdit);
}

// Enter in a drop-down edit that passes it on to its window (the default button's click moves the
// focus on): "7", Enter, "5", "6" typed in one burst leave 7 in the edit and 56 where the button
// sent the focus.
TEST(DropDownCycle, KeysTypedAfterAnEnterPassedToTheWindowGoWhereItSendsTheFocus) {
    QDialog dialog;
    dialog.resize(300, 120);
    auto* edit = TExCustomDropDown::CreateDropDown<TPlainDropDown>(&dialog);
    edit->move(10, 10);
    auto* next = new QLineEdit(&dialog);
    next->move(10, 60);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->move(200, 60);
    // A dialog clicks its default button when an Enter reaches it, and that click is what moves
    // the focus here.
    ok->setDefault(true);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, next, [&] {
        ++clicks;
        next->setFocus();
    });
    // With this off the edit does not use up the Enter itself but lets it go on to the dialog.
    edit->TextRules().DefaultHandling = false;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    edit->setFocus();
    QApplication::processEvents();
    using namespace testing_support;
    std::vector<TypedKey> keys = charKeys(QStringLiteral("7"));
    keys.push_back(namedKey(Qt::Key_Return));
    for (const TypedKey& k : charKeys(QStringLiteral("56"))) keys.push_back(k);
    postTyping(&dialog, keys);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    // The burst contains one Enter, so more than one click would mean that it was delivered to the
    // dialog twice.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->Text(), QStringLiteral("7"));
    EXPECT_EQ(next->text(), QStringLiteral("56"));
}

// Qt goes on with the pop-up after its hide event (the window system's and the repaint manager's
// steps): on every road that closes it, nothing calls out inside that hide, and the form's OnHide is
// still told, once, after Qt is done.
TEST(DropDownCycle, TheHideOfThePopupCallsNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    struct Road {
        const char* name;
        // Gets the fixture by reference and performs one way of closing; all that is shared
        // between the roads is checked in the loop.
        std::function<void(Fixture&)> close;
    };
    const Road roads[] = {
        {"Alt+Up", [](Fixture& f) { QTest::keyClick(f.edit, Qt::Key_Up, Qt::AltModifier); }},
        {"Esc", [](Fixture& f) { QTest::keyClick(f.edit, Qt::Key_Escape); }},
        {"Enter in the hosted control", [](Fixture& f) { QTest::keyClick(f.edit->control, Qt::Key_Return); }},
        {"a press on the button", [](Fixture& f) {
             QTest::mousePress(f.edit->Button()->Button(), Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"the edit hidden", [](Fixture& f) { f.edit->hide(); }},
        {"the window hidden", [](Fixture& f) { f.window.hide(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Fixture f;
        QApplication::processEvents();
        QTest::keyClick(f.edit, Qt::Key_F4);
        ASSERT_TRUE(f.open());
        TDropDownForm* form = f.edit->DropDownForm();
        int hidden = 0;
        form->OnHide = [&](QObject*) { ++hidden; };
        // Watches the form's hide event from here to the end of the round, so it has to exist
        // before the closing starts. First() names the offending call in the message.
        const plat::injection::TCallOutsInside inHide(form, QEvent::Hide);
        road.close(f);
        // The notices put off during the hide are told afterwards, so events are processed and the
        // waiting ones told before the count of OnHide is read.
        QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(inHide.Count(), 0) << "called out in the hide at " << inHide.First();
        EXPECT_EQ(hidden, 1) << "OnHide was not told once";
    }
#endif
}
