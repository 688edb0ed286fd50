// The multi-column drop-down's chosen item under text rules that write it in their own form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

#include "dropdowns/ExMultiColumnDropDown.h"
#include "tests/support/TextRulesCases.h"

using namespace plat;
using namespace dropdowns;

// Esc, on the closed edit or closing the open pop-up, gives up a typed text that names no item; a
// text that shows the chosen item keeps it, also under text rules that write the item's entry in
// their own form ("2.5" shown as "2.50").
TEST(MultiColumnDropDown, EscKeepsTheChosenItemUnderTextRules) {
    for (const testing_support::TextRule& rule : testing_support::kTextRules)
    for (const bool open : {false, true}) {
        SCOPED_TRACE(std::string(rule.name) + (open ? ", Esc closing the open pop-up" : ", Esc on the closed edit"));
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
        for (const char* c : rule.items) edit->Items().Add().SetText({QString::fromLatin1(c)});
        edit->EndUpdate();
        rule.apply(*edit);
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(edit->SetItemIndex(1));
        ASSERT_EQ(edit->ItemIndex(), 1);
        const std::string shown = edit->Text().toStdString();
        if (open) {
            edit->ShowDropDown();
            QApplication::processEvents();
            ASSERT_TRUE(edit->DroppedDown());
        }
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : static_cast<QWidget*>(edit), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(edit->DroppedDown());
        EXPECT_EQ(edit->Text().toStdString(), shown);
        EXPECT_EQ(edit->ItemIndex(), 1) << "Esc let go of the item the edit shows as \"" << shown << "\"";
        delete edit;
    }
}
