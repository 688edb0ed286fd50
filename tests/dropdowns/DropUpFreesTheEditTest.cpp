// A drop-up handler (OnBeforeDropUp, OnDropUp) that frees the edit, or the window holding it, with a
// plain delete while the pop-up closes, accepted or cancelled: every member's closing step reads
// nothing of the freed edit afterwards (AddressSanitizer watches the run).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>
#include <iterator>
#include <string>

#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/ExCalculatorDropdown.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExImagePickerDropDown.h"
#include "dropdowns/ExMemoDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "dropdowns/ExTimePickerDropDown.h"
#include "dropdowns/ExTrackBarDropDown.h"
#include "tests/support/TestSupport.h"

using namespace dropdowns;

namespace {

using Make = std::function<TExCustomDropDown*(QWidget*)>;

// Opens the pop-up of each drop-down type and closes it while a drop-up handler deletes the edit
// or its window, then checks that the handler ran once, the edit is gone and no error was shown.
// One suite closes through HideDropDown in all combinations of handler, victim and outcome; the
// other closes by a mouse press on the edit. The factories made here give all the types one
// signature, so a single table can feed both suites. After the closing call the tests look at the
// widgets only through QPointers, which turn null on deletion.
template <class T>
Make make() {
    return [](QWidget* w) -> TExCustomDropDown* { return TExCustomDropDown::CreateDropDown<T>(w); };
}

struct Member {
    const char* name;
    Make create;
};

const Member kMembers[] = {
    {"Calculator", make<TExCalculatorDropdown>()}, {"ColorPicker", make<TExColorPickerDropDown>()},
    {"Detail", make<TExDetailDropDown>()},         {"ImagePicker", make<TExImagePickerDropDown>()},
    {"Memo", make<TExMemoDropDown>()},             {"MultiColumn", make<TExMultiColumnDropDown>()},
    {"TimePicker", make<TExTimePickerDropDown>()}, {"TrackBar", make<TExTrackBarDropDown>()},
};

enum class Handler { BeforeDropUp, DropUp };
enum class Frees { Edit, Window };

// One combination to run. The member points into kMembers, which lives as long as the program.
struct Case {
    const Member* member;
    Handler handler;
    Frees frees;
    bool cancelled;
    std::string name;
};

// Builds 8 members x 2 handlers x 2 victims x 2 outcomes = 64 cases. The names must be unique and
// hold only letters, digits and underscores, as GoogleTest requires; one is
// Memo_OnDropUp_FreesTheWindow_Cancelled.
std::vector<Case> cases() {
    std::vector<Case> out;
    for (const Member& m : kMembers)
        for (Handler h : {Handler::BeforeDropUp, Handler::DropUp})
            for (Frees f : {Frees::Edit, Frees::Window})
                for (bool cancelled : {false, true})
                    out.push_back({&m, h, f, cancelled,
                                   std::string(m.name) + (h == Handler::DropUp ? "_OnDropUp" : "_OnBeforeDropUp") +
                                       (f == Frees::Edit ? "_FreesTheEdit" : "_FreesTheWindow") +
                                       (cancelled ? "_Cancelled" : "_Accepted")});
    return out;
}

class DropUpFreesTheEdit : public testing::TestWithParam<Case> {};

TEST_P(DropUpFreesTheEdit, TheClosingStopsQuietly) {
    const Case& c = GetParam();
    testing_support::RecordingDialogs dialogs;
    // On the heap, because the handler may delete it.
    auto* window = new QWidget;
    window->resize(300, 200);
    QPointer<QWidget> keepWindow(window);
    TExCustomDropDown* edit = c.member->create(window);
    edit->move(10, 10);
    QPointer<TExCustomDropDown> keepEdit(edit);
    window->show();
    QApplication::setActiveWindow(window);
    edit->setFocus();
    int runs = 0;
    // Deletes on the first call only, but counts each one, so a second notice fails the check on
    // runs instead of deleting again. The delete comes last because the closure may go with the
    // edit that stores it; nothing captured is read afterwards.
    auto free = [&] {
        if (runs++ != 0) return;
        if (c.frees == Frees::Edit)
            delete keepEdit.data();
        else
            delete keepWindow.data();
    };
    if (c.handler == Handler::BeforeDropUp)
        edit->OnBeforeDropUp = [free](QObject*) { free(); };
    else
        edit->OnDropUp = [free](QObject*, bool) { free(); };
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown()) << "the pop-up did not open";
    // The handler runs inside this call, so the edit pointer is dangling once it returns and must
    // not be used below.
    edit->HideDropDown(c.cancelled);
    // Carries out deletions the closing put off with deleteLater, so that they happen within the
    // test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(runs, 1);
    // Holds for both victims, since a deleted window takes its child widgets with it.
    EXPECT_TRUE(keepEdit.isNull());
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
    // Frees the window where only the edit was deleted. Otherwise the pointer is null by now and
    // the delete does nothing.
    delete keepWindow.data();
}

// A press elsewhere closes the pop-up: on the edit itself, whose drop-up handler frees it, the press
// goes nowhere.
class PressClosingFreesTheEdit : public testing::TestWithParam<const Member*> {};

TEST_P(PressClosingFreesTheEdit, ThePressGoesNowhere) {
    testing_support::RecordingDialogs dialogs;
    QWidget window;
    window.resize(300, 200);
    TExCustomDropDown* edit = GetParam()->create(&window);
    edit->move(10, 10);
    QPointer<TExCustomDropDown> keep(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    int runs = 0;
    // The captured locals outlive the edit, so the handler can refer to them safely up to its
    // delete.
    edit->OnDropUp = [&](QObject*, bool) {
        if (runs++ == 0) delete keep.data();
    };
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown()) << "the pop-up did not open";
    // The point is relative to the edit, so the press lands on the very widget that is deleted
    // while the press is being handled.
    QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(keep.isNull());
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
}

// Range steps through the addresses of the table's entries and stops before the one past the end,
// so each parameter is a pointer to a member.
INSTANTIATE_TEST_SUITE_P(Members, PressClosingFreesTheEdit, testing::Range(&kMembers[0], &kMembers[0] + std::size(kMembers)),
                         [](const testing::TestParamInfo<const Member*>& i) { return std::string(i.param->name); });

INSTANTIATE_TEST_SUITE_P(Members, DropUpFreesTheEdit, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
