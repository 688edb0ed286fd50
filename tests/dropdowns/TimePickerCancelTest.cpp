// The time picker drop-down as its user meets it: the clock changed in the open pop-up, then the
// pop-up cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "controls/DateTimeUtil.h"
#include "dropdowns/ExTimePickerDropDown.h"
#include "tests/support/LocaleScope.h"

using namespace dropdowns;

// Esc on the open pop-up gives back the time the edit held when it opened: the hour the user
// turned on the clock is not kept.
TEST(ExTimePickerDropDown, EscGivesBackTheTimeOfTheOpening) {
    testing_support::LocaleScope locale(u'.', u',', u'/', u':');
    QWidget window;
    auto* edit = TExCustomDropDown::CreateDropDown<TExTimePickerDropDown>(&window);
    edit->Animation = false;
    edit->move(10, 10);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->SetTime(EncodeTime(9, 30, 0, 0));
    edit->ShowDropDown();
    TDropDownForm* form = edit->DropDownForm();
    ASSERT_TRUE(form && form->isVisible());
    QTest::keyClick(form, Qt::Key_PageUp);
    ASSERT_EQ(edit->Watch()->Time(), EncodeTime(10, 30, 0, 0)) << "the clock moved an hour on";
    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_FALSE(form->isVisible());
    EXPECT_EQ(edit->Time(), EncodeTime(9, 30, 0, 0)) << "the cancel kept the hour turned in the pop-up";
    EXPECT_EQ(edit->EditText().toStdString(), "09:30:00");
    delete edit;
}
