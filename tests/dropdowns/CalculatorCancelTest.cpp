// The calculator drop-down as its user meets it: a sum worked on the open keypad, then cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "dropdowns/ExCalculatorDropdown.h"
#include "tests/support/LocaleScope.h"

using namespace dropdowns;

// Esc on the open keypad gives back the value the edit held when the keypad opened, whatever was
// worked on it meanwhile.
TEST(CalculatorDropDown, EscGivesBackTheValueOfTheOpening) {
    testing_support::LocaleScope locale(u'.', u',');
    QWidget window;
    auto* edit = TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(&window);
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_5);
    ASSERT_EQ(edit->Text().toStdString(), "5") << "the first digit is inserted by the edit";
    edit->ShowDropDown();
    TDropDownForm* form = edit->DropDownForm();
    ASSERT_TRUE(form && form->isVisible());
    QTest::keyClicks(form, "+3=");
    ASSERT_EQ(edit->Text().toStdString(), "8.00") << "the sum on the keypad";
    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_FALSE(form->isVisible());
    EXPECT_EQ(edit->Text().toStdString(), "5") << "the cancel kept the keypad's result";
    delete edit;
}
