// The grid drop-down's chosen item under text rules that write it in their own form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"

namespace {

struct Rule {
    const char* name;
    std::function<void(dropdowns::TExCustomDropDown&)> apply;
    const char* items[2];
};

const Rule kRules[] = {
    {"a float shown with two decimals",
     [](dropdowns::TExCustomDropDown& e) {
         e.TextRules().SetEditType(dropdowns::etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"}},
    {"a mask of four optional digits",
     [](dropdowns::TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); }, {"12", "34"}},
};

}  // namespace

// Esc, on the closed edit or closing the open pop-up, keeps the chosen item while the edit shows
// it, also under text rules that write the item's entry in their own form ("2.5" shown as "2.50").
TEST(GridDropDown, EscKeepsTheChosenItemUnderTextRules) {
    for (const Rule& rule : kRules)
    for (const bool open : {false, true}) {
        SCOPED_TRACE(std::string(rule.name) + (open ? ", Esc closing the open pop-up" : ", Esc on the closed edit"));
        QWidget window;
        auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        edit->Columns().Add().Header = QStringLiteral("Value");
        for (const char* t : rule.items) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->Loaded();
        rule.apply(*edit);
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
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
