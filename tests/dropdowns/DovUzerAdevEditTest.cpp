// The drop-down edit on the offscreen platform, through a member that records the steps the base
// calls; and its drop-down button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dropdowns/DovUzerAdevEdit.h"
#include "platform/FocusNotices.h"
#include "tests/support/FocusEventRoads.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/PointerEventRoads.h"
#include "tests/support/DeathTestStyle.h"

using namespace plat;
using namespace dropdowns;

namespace {

// Stands in for a real drop-down: the four creation steps note their names and pass on to the
// base, while the show and hide steps call no base and just flip the dropped-down state. A test
// therefore sees which step a key or click asked for, in what order and whether a hide was a
// cancel, by comparing the names gathered since the last look.
class TRecordingDropDown : public TExCustomDropDown {
public:
    // The creation steps are not run from here: a virtual call made while the base constructor
    // runs would not reach the overrides below. CreateDropDown makes the object first, which is
    // why all four steps turn up in calls.
    explicit TRecordingDropDown(QWidget* parent = nullptr, TDropDownEditType type = etString)
        : TExCustomDropDown(parent) {
        SetEditType(type);
    }
    // Step names in the order the base made the calls. The fixture empties it after its own
    // set-up, and takeCalls empties it at each look.
    std::vector<std::string> calls;
    // Counts DoChange apart from the OnChange handler, because the two can differ: typing over a
    // fully selected value runs DoChange once and OnChange not at all.
    int changeWork = 0;

protected:
    void CreateDropDownForm() override {
        // Noted before the base runs, so a step the base calls from inside this one would be
        // listed after it, in true call order.
        calls.push_back("CreateDropDownForm");
        TExCustomDropDown::CreateDropDownForm();
    }
    void CreateDropDownButton() override {
        calls.push_back("CreateDropDownButton");
        TExCustomDropDown::CreateDropDownButton();
    }
    void SetSelectionColorStyle(TSelectionColorStyle Value) override {
        calls.push_back("SetSelectionColorStyle");
        TExCustomDropDown::SetSelectionColorStyle(Value);
    }
    void SetComponentStyle(TSkinStyle AStyle) override {
        calls.push_back("SetComponentStyle");
        TExCustomDropDown::SetComponentStyle(AStyle);
    }
    void DoShowDropDown() override {
        calls.push_back("show");
        // The state has to be set although no pop-up is shown by this override: DoHideDropDown
        // below looks at it, and without it no hide would be recorded.
        SetDroppedDown(true);
    }
    void DoHideDropDown(bool Cancelled) override {
        // A hide asked for while nothing is open leaves no trace, so "hide" or "hide cancelled" in
        // the list means that an open state really ended.
        if (!DroppedDown()) return;
        calls.push_back(Cancelled ? "hide cancelled" : "hide");
        SetDroppedDown(false);
    }
    // The base is not called, yet TypingAndChanges still gets its OnChange notices, so the handler
    // does not depend on this step.
    void DoChange() override { ++changeWork; }
};

// An edit on a parent window, shown and focused.
struct Fixture {
    // Parent of the edit, which Qt deletes along with it; the raw edit pointer below therefore
    // needs no delete.
    QWidget window;
    TRecordingDropDown* edit;
    explicit Fixture(TDropDownEditType type = etString) {
        edit = TExCustomDropDown::CreateDropDown<TRecordingDropDown>(&window, type);
        edit->move(10, 10);
        window.resize(300, 100);
        window.show();
        // A widget has the keyboard focus only inside the active window, so the window is made
        // active before setFocus is called.
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        // Drops the creation steps recorded so far, so that a test's first takeCalls holds just
        // what the test itself caused.
        edit->calls.clear();
    }
    // Hands over the list and leaves an empty one behind, so two looks in a row do not report the
    // same step twice.
    std::vector<std::string> takeCalls() { return std::exchange(edit->calls, {}); }
};

TEST(DropDownEdit, CreationRunsTheMembersStepsInOrder) {
    // Made without a parent, so the unique_ptr is the sole owner. The list is not cleared here, as
    // the creation steps are what is compared.
    std::unique_ptr<TRecordingDropDown> d(TExCustomDropDown::CreateDropDown<TRecordingDropDown>());
    EXPECT_EQ(d->calls, (std::vector<std::string>{"CreateDropDownForm", "CreateDropDownButton",
                                                  "SetSelectionColorStyle", "SetComponentStyle"}));
    EXPECT_EQ(d->Version(), QStringLiteral("1.2.1.4"));
    EXPECT_EQ(d->width(), 200);
    EXPECT_EQ(d->height(), 21);
    // The width asked for and the real one are separate values: the edit keeps 17 while the button
    // itself stays at 16. The button's height is the edit's 21 less 4, which gives 17.
    EXPECT_EQ(d->DropDownButtonWidth(), 17);
    ASSERT_NE(d->Button(), nullptr);
    EXPECT_EQ(d->Button()->width(), 16) << "the button is 16 wide whatever the edit asks";
    EXPECT_EQ(d->Button()->height(), 17);
    EXPECT_EQ(d->Button()->FocusControl(), d.get());
    EXPECT_TRUE(d->EditorEnabled());
    EXPECT_EQ(d->DropPosition, dpAuto);
    EXPECT_EQ(d->UserDropDownWidth(), -1);
    EXPECT_EQ(d->UserDropDownHeight(), -1);
    EXPECT_EQ(d->DropDownColor(), 0xF3E5DAu) << "the constructor's look";
    EXPECT_EQ(d->DropDownHeader().Font().Color(), 0x723708u);
    EXPECT_EQ(d->BorderColor(), clNone);
    EXPECT_EQ(d->SelectionColorStyle(), scOffice2007);
    EXPECT_EQ(d->GetComponentStyle(), tsOffice2007Luna);
    EXPECT_EQ(d->DropDownHeader().GetOwner(), d.get());
    EXPECT_EQ(d->Text(), QString());

    // The factory passes the type on to the constructor, so the numeric rules are in force from
    // the start and supply the 0 without any SetText call.
    std::unique_ptr<TRecordingDropDown> n(TExCustomDropDown::CreateDropDown<TRecordingDropDown>(nullptr, etNumeric));
    EXPECT_EQ(n->EditText(), QStringLiteral("0")) << "a new numeric member shows 0";
}

// Leaving the edit writes its number again by the text's rules; the change handler that runs then may
// free the window by a plain delete: Qt's focus change is over before it runs.
TEST(DropDownEdit, AChangeHandlerRunByTheFocusLossMayFreeTheWindow) {
    testing_support::forkDeathTestsWhenAlone();
    // The body runs in a child process and reports by exit code: 0 when the handler ran once and
    // the window is gone, 3 when either is untrue, 5 when the edit never got the focus. A crash on
    // freed memory ends the child by a signal instead, which fails the test too.
    EXPECT_EXIT(
        {
            auto* window = new QWidget;
            auto* edit = TExCustomDropDown::CreateDropDown<TRecordingDropDown>(window, etFloat);
            edit->SetPrecision(2);
            edit->move(10, 10);
            auto* other = new QPushButton(QStringLiteral("other"), window);
            other->move(10, 50);
            window->resize(300, 100);
            window->show();
            QApplication::setActiveWindow(window);
            edit->setFocus();
            (void)focusNotices::TellWaiting();
            if (!edit->hasFocus()) _exit(5);
            // Typed, and not yet written by the rules: leaving writes it again as 1.00.
            EXPECT_TRUE(edit->SetTextDirect(QStringLiteral("1")));
            int changes = 0;
            edit->OnChange = [&](QObject*) {
                // Counted before the delete, which also frees the edit that holds this handler;
                // nothing captured is used afterwards.
                ++changes;
                delete window;
            };
            const QPointer<QWidget> win(window);
            const QPointer<QPushButton> to(other);
            QTest::mousePress(to, Qt::LeftButton, {}, QPoint(5, 5));
            if (to) QTest::mouseRelease(to, Qt::LeftButton, {}, QPoint(5, 5));
            QApplication::processEvents();
            std::fflush(nullptr);
            _exit(changes == 1 && win.isNull() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// Alt+Down opens and Alt+Up closes as accepted, not cancelled. Text is typed first to show that
// neither arrow changes the value, in the edit or in its rules.
TEST(DropDownEdit, AltArrowsOpenAndClose) {
    Fixture f;
    QTest::keyClicks(f.edit, "ab");
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(f.edit, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(f.takeCalls(), (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(f.edit->Text(), QStringLiteral("ab"));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("ab"));
}

// With nothing open, Esc does not take back the typing: "123" stays, is selected from 0 over its 3
// characters, and counts as unmodified again.
TEST(DropDownEdit, EscSelectsTheValueAndClearsTheModifiedState) {
    Fixture f;
    QTest::keyClicks(f.edit, "123");
    EXPECT_TRUE(f.edit->GetModifiedState());
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_FALSE(f.edit->GetModifiedState());
    EXPECT_EQ(f.edit->SelStart(), 0);
    EXPECT_EQ(f.edit->SelLength(), 3);
    EXPECT_EQ(f.edit->Text(), QStringLiteral("123"));
}

TEST(DropDownEdit, DisabledEditor) {
    Fixture f;
    EXPECT_TRUE(f.edit->SetText(QStringLiteral("pick")));
    // Locks out typing but not the program: the text set above stays and "xy" is dropped. F4 still
    // opens, Enter then closes as accepted and Esc as cancelled, which gives the four steps in the
    // order compared below.
    f.edit->SetEditorEnabled(false);
    QTest::keyClicks(f.edit, "xy");
    EXPECT_EQ(f.edit->Text(), QStringLiteral("pick"));
    QTest::keyClick(f.edit, Qt::Key_F4);
    QTest::keyClick(f.edit, Qt::Key_Return);
    QTest::keyClick(f.edit, Qt::Key_F4);
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_EQ(f.takeCalls(), (std::vector<std::string>{"show", "hide", "show", "hide cancelled"}));
    // The point lies in the text part, far left of the 16 pixel button at the right end of the
    // edit, so it is the locked text itself that opens the drop-down.
    QTest::mouseClick(f.edit, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(f.takeCalls(), (std::vector<std::string>{"show"})) << "a click opens";
    EXPECT_EQ(f.edit->Text(), QStringLiteral("pick"));
}

TEST(DropDownEdit, TypingAndChanges) {
    // Held for the whole test, since both the typed period in "7.5" and the "1.00" written on
    // leaving need a dot as the decimal sign.
    testing_support::LocaleScope locale(testing_support::kDotDecimal);
    Fixture f(etFloat);
    f.edit->SetPrecision(2);
    int changes = 0;
    f.edit->OnChange = [&](QObject*) { ++changes; };
    EXPECT_TRUE(f.edit->SetText(QStringLiteral("1.25")));
    f.edit->SelectAll();
    // SetText and SelectAll come before the part under test, so both counters start again from
    // zero here.
    changes = 0;
    f.edit->changeWork = 0;
    QTest::keyClick(f.edit, Qt::Key_7);
    EXPECT_EQ(f.edit->Text(), QStringLiteral("7"));
    EXPECT_EQ(changes, 0) << "typed over the whole value";
    EXPECT_EQ(f.edit->changeWork, 1) << "the member's own change work runs all the same";
    QTest::keyClick(f.edit, Qt::Key_Period);
    QTest::keyClicks(f.edit, "5");
    EXPECT_EQ(f.edit->Text(), QStringLiteral("7.5"));
    // One notice for the period and one for the 5; the 7 that replaced the whole selection gave
    // none.
    EXPECT_EQ(changes, 2);

    // Ctrl+A is not ours; Ctrl+C and Ctrl+V go through the rules.
    f.edit->SelectAll();
    QTest::keyClick(f.edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("7.5"));
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edit->Text(), QStringLiteral("7.5")) << "a letter is not pasted into a number";

    // Focus loss reformats.
    QWidget other(&f.window);
    // Declared after the fixture, so it is destroyed first and leaves the window's list of
    // children before the window deletes what remains in it.
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    // Puts in "1" without formatting it; otherwise the text would already be 1.00 and the focus
    // loss would have nothing to show.
    EXPECT_TRUE(f.edit->SetTextDirect(QStringLiteral("1")));
    other.setFocus();
    // The focus moved outside any event: the edit's leaving is told once that is asked for.
    EXPECT_TRUE(focusNotices::TellWaiting());
    EXPECT_EQ(f.edit->Text(), QStringLiteral("1.00"));
}

TEST(DropDownEdit, APressInsideTheSelectionKeepsItUntilTheRelease) {
    Fixture f;
    EXPECT_TRUE(f.edit->SetText(QStringLiteral("abcdef")));
    f.edit->Select(1, 4);
    // The edit and its text rules each keep a selection. Both are set to the same range, from 1 up
    // to 4, because the press and release are judged against the two of them.
    f.edit->TextRules().Select(1, 4);
    // Looks for the first pixel column that maps to position 2, which lies within 1 to 4, so the
    // test does not rest on the width of a font. The assertion after the loop catches the case
    // where no column matched.
    int x = 0;
    while (x < f.edit->width() && f.edit->CharFromPos(QPoint(x, 10)) != 2) ++x;
    ASSERT_LT(x, f.edit->width());
    QTest::mousePress(f.edit, Qt::LeftButton, {}, QPoint(x, 10));
    EXPECT_EQ(f.edit->SelStart(), 1) << "the press inside the selection leaves it";
    EXPECT_EQ(f.edit->SelLength(), 3);
    QTest::mouseRelease(f.edit, Qt::LeftButton, {}, QPoint(x, 10));
    // The collapse waits for the release; at the press the range from 1 with length 3 was still
    // whole. The rules' own caret must end up at 2 as well.
    EXPECT_EQ(f.edit->SelStart(), 2) << "the release puts the caret where it is";
    EXPECT_EQ(f.edit->SelLength(), 0);
    EXPECT_EQ(f.edit->TextRules().SelStart(), 2);

    // Outside the selection a press moves the caret at once.
    f.edit->Select(1, 4);
    f.edit->TextRules().Select(1, 4);
    // Two pixels inside the right end of the text area, beyond the last letter, so the caret lands
    // after all 6 characters of "abcdef".
    int far = f.edit->EditRect().Right - 2;
    QTest::mousePress(f.edit, Qt::LeftButton, {}, QPoint(far, 10));
    EXPECT_EQ(f.edit->SelLength(), 0);
    EXPECT_EQ(f.edit->SelStart(), 6);
    QTest::mouseRelease(f.edit, Qt::LeftButton, {}, QPoint(far, 10));
    EXPECT_TRUE(f.takeCalls().empty()) << "an enabled editor does not open on a click";
}

TEST(DropDownEdit, ButtonClickOpensOnTheRelease) {
    Fixture f;
    // The outer button is the fixed-width frame; the speed button within it is the widget that
    // receives the mouse.
    TDovUzerAdevSpeedButton* sb = f.edit->Button()->Button();
    QTest::mousePress(sb, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f.takeCalls().empty()) << "nothing on the press";
    QTest::mouseRelease(sb, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.takeCalls(), (std::vector<std::string>{"show"}));
    f.edit->HideDropDown(false);
    // Throws away the "hide" that the line above recorded, so the next look starts empty.
    f.takeCalls();
    // Pressed inside, released outside: the release still counts.
    QTest::mousePress(sb, Qt::LeftButton, {}, QPoint(5, 5));
    // The point (60, 40) is well outside the 16 pixel wide button, and the drop-down opens all the
    // same: the press decides, not the place of the release.
    QTest::mouseRelease(sb, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(f.takeCalls(), (std::vector<std::string>{"show"}));
    // The right button does nothing.
    f.edit->HideDropDown(false);
    f.takeCalls();
    QTest::mouseClick(sb, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f.takeCalls().empty());
}

TEST(DropDownEdit, ButtonKeepsItsWidth) {
    Fixture f;
    TDropDownEditButton* b = f.edit->Button();
    // Widths below and above 16 are tried through both SetBounds and resize. With 40, for example,
    // SetBounds asks for 40 and resize for 41; both end at 16, while the heights 19 and 20 are
    // taken, and the inner button fills 16 x 20.
    for (int w : {0, 5, 17, 40}) {
        b->SetBounds(3, 2, w, 19);
        EXPECT_EQ(b->width(), 16) << w;
        EXPECT_EQ(b->height(), 19) << w;
        b->resize(w + 1, 20);
        EXPECT_EQ(b->width(), 16) << w;
        EXPECT_EQ(b->Button()->geometry(), QRect(0, 0, 16, 20)) << w;
    }
    // Stores the wish without widening the button: 30 can be read back while the real width stays
    // 16.
    f.edit->SetDropDownButtonWidth(30);
    EXPECT_EQ(f.edit->DropDownButtonWidth(), 30);
    EXPECT_EQ(b->width(), 16);

    // Enabled follows.
    b->setEnabled(false);
    EXPECT_FALSE(b->Button()->isEnabled());
}

TEST(DropDownEdit, ColourSetLook) {
    Fixture f;
    TDropDownEditButton* b = f.edit->Button();
    b->SetBounds(0, 0, 16, 20);
    // Setting this colour switches from the standard look to the flat one: face in this colour,
    // arrow in the text colour, and a separator at column 0 in the edit's border colour.
    b->ButtonColor = clRed;
    b->ButtonColorHot = clYellow;
    b->ButtonTextColor = clBlue;
    f.edit->SetBorderColor(clLime);
    const QImage img = b->Button()->grab().toImage();
    // Reads a pixel at widget coordinates, which match image coordinates as long as the device
    // pixel ratio is 1.
    auto at = [&](int x, int y) { return FromQRgb(img.pixel(x, y)); };
    for (int y = 0; y < 20; ++y) EXPECT_EQ(at(0, y), clLime) << "separator at " << y;
    EXPECT_EQ(at(8, 8), clBlue) << "arrow";
    EXPECT_EQ(at(6, 7), clBlue) << "arrow";
    EXPECT_EQ(at(8, 11), clRed) << "below the arrow";
    EXPECT_EQ(at(12, 3), clRed);
    EXPECT_EQ(at(14, 17), clRed);

    // Without a colour the standard look comes back (no separator in the border colour).
    b->ButtonColor = clNone;
    const QImage standard = b->Button()->grab().toImage();
    EXPECT_NE(FromQRgb(standard.pixel(0, 10)), clLime);
}

TEST(DropDownEdit, DropDownSizeAndControl) {
    Fixture f;
    f.edit->SetUserDropDownSize(300, 120);
    // Writing a width clears the user's width alone: 300 x 120 becomes -1 x 120, and the height
    // goes to -1 with the write of the drop-down height further down. Here -1 stands for no user
    // size.
    f.edit->SetDropDownWidth(250);
    EXPECT_EQ(f.edit->UserDropDownWidth(), -1);
    EXPECT_EQ(f.edit->UserDropDownHeight(), 120);
    f.edit->SetDropDownHeight(250);
    EXPECT_EQ(f.edit->UserDropDownHeight(), -1);

    // Has no parent and is deleted by the test, to show that the edit forgets a control that dies
    // elsewhere instead of keeping either pointer to it.
    auto* hosted = new QWidget;
    f.edit->SetControl(hosted);
    f.edit->SetFocusControl(hosted);
    EXPECT_EQ(f.edit->Control(), hosted);
    delete hosted;
    EXPECT_EQ(f.edit->Control(), nullptr);
    EXPECT_EQ(f.edit->FocusControl(), nullptr);
}

TEST(DropDownEdit, AssignCopiesTheSettings) {
    std::unique_ptr<TRecordingDropDown> a(TExCustomDropDown::CreateDropDown<TRecordingDropDown>(nullptr, etFloat));
    std::unique_ptr<TRecordingDropDown> b(TExCustomDropDown::CreateDropDown<TRecordingDropDown>());
    a->SetPrecision(3);
    a->SetDropDownWidth(222);
    a->SetDropDownButtonHint(QStringLiteral("Open"));
    a->DropDownHeader().SetCaption(QStringLiteral("Head"));
    a->SetEditorEnabled(false);
    EXPECT_TRUE(a->SetText(QStringLiteral("1")));
    // The target was made as a plain text edit, so the check on the type shows that the kind of
    // edit is copied along with the settings.
    b->Assign(*a);
    EXPECT_EQ(b->EditType(), etFloat);
    EXPECT_EQ(b->Precision(), 3);
    EXPECT_EQ(b->DropDownWidth(), 222);
    EXPECT_EQ(b->DropDownButtonHint(), QStringLiteral("Open"));
    // The hint must reach the button's tool tip too; a copied property alone would show nothing to
    // the user.
    EXPECT_EQ(b->Button()->toolTip(), QStringLiteral("Open"));
    EXPECT_EQ(b->DropDownHeader().Caption(), QStringLiteral("Head"));
    EXPECT_FALSE(b->EditorEnabled());
}

}  // namespace

// Qt goes on with the edit after its focus and hide events: its enter and exit steps, the text's
// rules on leaving and a key's waiting release wait until it is done, so nothing calls out inside
// those events, on any road the focus takes; the steps still run, once each.
TEST(DropDownEdit, TheFocusAndHideEventsCallNothingOut) {
    // The helper gets a way to make the edit rather than an edit, so it can supply the parent
    // itself.
    testing_support::expectFocusEventsCallNothingOut(
        [](QWidget* parent) { return TExCustomDropDown::CreateDropDown<TRecordingDropDown>(parent); });
}

// Qt goes on with the edit after its enter and leave events: the mouse notices wait until it is
// done, so nothing calls out inside those events, whether the pointer moves onto the edit, off it
// or the edit is hidden under it; the notices still come.
TEST(DropDownEdit, TheEnterAndLeaveEventsCallNothingOut) {
    // Counts enter and leave notices together. The helper reads it through the last lambda, so it
    // can see both that nothing came during an event and that the notices arrived afterwards.
    int told = 0;
    testing_support::expectEnterAndLeaveCallNothingOut(
        [&](QWidget* window) -> std::vector<QWidget*> {
            auto* edit = TExCustomDropDown::CreateDropDown<TRecordingDropDown>(window);
            edit->setGeometry(40, 40, 150, 22);
            edit->OnMouseEnter = [&](QObject*) { ++told; };
            edit->OnMouseLeave = [&](QObject*) { ++told; };
            return {edit};
        },
        QPoint(20, 10), [&] { return told; });
}
