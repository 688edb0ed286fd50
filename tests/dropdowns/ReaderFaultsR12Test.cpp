// Faults found by reading the drop-down edits' handling of a chosen item and of the clipboard keys.
// Each test is disabled so the suite stays green; the comment above it says what should happen
// and what does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <vector>
#include <string>

#include "dropdowns/ExCalculatorDropdown.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "tests/support/TestSupport.h"

using namespace plat;
using namespace dropdowns;

namespace {

// Text rules that write an item's text in their own form: "1.5" shown as "1.50", "12" kept in a
// mask of four places.
struct Rule {
    const char* name;
    std::function<void(TExCustomDropDown&)> apply;
    const char* items[2];
};

const Rule kRules[] = {
    {"a float shown with two decimals",
     [](TExCustomDropDown& e) {
         e.TextRules().SetEditType(etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"}},
    {"a mask of four optional digits", [](TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); },
     {"12", "34"}},
};

}  // namespace

// A number the calculator's display takes in, pasted or typed, is one its operations can read: a
// paste takes a number only. A whole number of 310 digits lies beyond what a double holds: the paste
// (and the keys) write it into the display, and the next operation reads the display, cannot, and
// raises "'x' is not a valid floating point value" to the user; a pasted value is then lost, so
// that + 1 = shows 1.00 (DropDownText.cpp, Paste: exactDecimalText keeps digits no double holds;
// ExCalculatorEngine.cpp, DisplayNumber throws on them). Either the text is refused or the
// operation answers without an error (a result, or the display's "Error").
TEST(ReaderFaultsR12, DISABLED_ACalculatorOperationReadsTheNumberItsDisplayTookIn) {
    const QString huge = QStringLiteral("1") + QString(309, u'0');
    const struct {
        const char* name;
        std::function<void(QWidget*)> enter;
    } roads[] = {
        {"pasted with Shift+Insert", [](QWidget* to) { QTest::keyClick(to, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"pasted with Ctrl+V", [](QWidget* to) { QTest::keyClick(to, Qt::Key_V, Qt::ControlModifier); }},
        {"typed", [&huge](QWidget* to) {
             for (QChar c : huge) QTest::keyClick(to, char(c.unicode()));
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        testing_support::RecordingDialogs dialogs;
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(&window);
        edit->move(10, 10);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        ASSERT_TRUE(edit->SetText(QStringLiteral("12")));
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown());
        QWidget* keypad = edit->DropDownForm();
        QApplication::clipboard()->setText(huge);
        edit->SelectAll();
        road.enter(keypad);
        const std::string taken = edit->Text().toStdString();
        QTest::keyClick(keypad, Qt::Key_Plus);
        QTest::keyClick(keypad, Qt::Key_1);
        QTest::keyClick(keypad, Qt::Key_Equal);
        EXPECT_TRUE(dialogs.errors().isEmpty()) << "the display took in " << taken.size() << " characters; then: "
                                                << dialogs.errors().join(u'|').left(80).toStdString();
        EXPECT_NE(edit->Text().toStdString(), "1.00") << "the number taken in was lost";
        delete edit;
    }
}

// A cancelled close puts the colour of the opening back through the choice road and marks that
// OnSelect as no choice while it runs. A select handler that raises there (the project lets a
// handler's error reach the event loop's handler and goes on) leaves the mark set: every later
// OnSelect, the user's own choice on Enter included, then reads as no choice, and a host (the grid's
// cell editor) takes a choice of the opening colour for an untouched editor
// (ExColorPickerDropDown.cpp, DoHideDropDown: FPuttingBack is reset only on the normal way out).
TEST(ReaderFaultsR12, DISABLED_AColourChoiceAfterARaisingPutBackIsAChoice) {
    for (const TColorSelectionStyle style : {csList, csDiscrete})
    for (const bool raising : {false, true}) {
        SCOPED_TRACE(std::string(style == csList ? "the list" : "the palette") +
                     (raising ? ", the put-back's handler raising" : ", the put-back's handler returning"));
        QWidget window;
        auto* picker = TExCustomDropDown::CreateDropDown<TExColorPickerDropDown>(&window);
        picker->AddDefaultColors();
        picker->SetColorSelectionStyle(style);
        picker->move(10, 10);
        window.resize(300, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        picker->setFocus();
        picker->SetItemIndex(2);
        bool raise = false;
        std::vector<bool> choices;
        picker->OnSelect = [&](QObject*) {
            if (std::exchange(raise, false)) throw std::runtime_error("the handler failed");
            choices.push_back(picker->SelectIsChoice());
        };
        picker->ShowDropDown();
        ASSERT_TRUE(picker->DroppedDown());
        // A step in the open pop-up, so that the cancel has a colour to put back.
        QTest::keyClick(QApplication::focusWidget(), style == csList ? Qt::Key_Down : Qt::Key_Right);
        ASSERT_NE(picker->ItemIndex(), 2) << "the step moved nothing";
        raise = raising;
        choices.clear();
        try {
            picker->HideDropDown(true);
        } catch (const std::runtime_error&) {
        }
        ASSERT_FALSE(raise) << "the put-back raised no OnSelect";
        if (!raising) ASSERT_EQ(choices, std::vector<bool>{false}) << "the put-back read as a choice";
        choices.clear();
        picker->ShowDropDown();
        ASSERT_TRUE(picker->DroppedDown());
        ASSERT_TRUE(picker->ChooseOnEnter());
        ASSERT_FALSE(choices.empty()) << "Enter raised no OnSelect";
        EXPECT_TRUE(choices.back()) << "the user's choice on Enter reads as no choice";
        picker->OnSelect = nullptr;
        delete picker;
    }
}

// Typing into a drop-down whose text rules write numbers with two decimals: the completion writes
// the item that begins with the typed digits in the rules' form ("2.5" as "2.50") and selects what it
// added, so that the next key typed replaces the completion. The selection is measured on the
// item's own text (".5") and leaves the rules' trailing "0" behind: "25" typed ends as "250"
// (ExDetailDropDown.cpp and ExMultiColumnDropDown.cpp, DoChange: SelectText(prefix + c.Anchor,
// prefix + c.Caret) after SetText(c.Text) wrote another text than c.Text).
TEST(ReaderFaultsR12, DISABLED_TypingPastACompletionUnderTextRulesKeepsWhatWasTyped) {
    const struct {
        const char* name;
        std::function<TExCustomDropDown*(QWidget*)> make;
    } kinds[] = {
        {"the detail drop-down",
         [](QWidget* w) {
             auto* e = TExCustomDropDown::CreateDropDown<TExDetailDropDown>(w);
             for (const char* c : {"1.5", "2.5"}) e->Items().Add().SetCaption(QString::fromLatin1(c));
             return static_cast<TExCustomDropDown*>(e);
         }},
        {"the multi-column drop-down",
         [](QWidget* w) {
             auto* e = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(w);
             for (const char* c : {"1.5", "2.5"}) e->Items().Add().SetText({QString::fromLatin1(c)});
             e->EndUpdate();
             return static_cast<TExCustomDropDown*>(e);
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget window;
        TExCustomDropDown* edit = kind.make(&window);
        edit->TextRules().SetEditType(etFloat);
        edit->SetPrecision(2);
        edit->move(10, 10);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        for (const char c : {'2', '5'}) {
            QWidget* to = QApplication::focusWidget();
            QTest::keyClick(to ? to : static_cast<QWidget*>(edit), c);
            QApplication::processEvents();
        }
        const QString text = edit->Text();
        EXPECT_TRUE(text == QLatin1String("25") || text == QLatin1String("25.00"))
            << "\"25\" typed shows \"" << text.toStdString() << "\"";
        delete edit;
    }
}
