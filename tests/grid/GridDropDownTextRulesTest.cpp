// The grid drop-down's chosen item under text rules that write it in their own form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "tests/support/TextRulesCases.h"

// Esc, on the closed edit or closing the open pop-up, keeps the chosen item while the edit shows
// it, also under text rules that write the item's entry in their own form ("2.5" shown as "2.50").
TEST(GridDropDown, EscKeepsTheChosenItemUnderTextRules) {
    for (const testing_support::TextRule& rule : testing_support::kTextRules)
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

namespace {

struct CompletingEdit {
    QWidget window;
    TCustomExGridDropDown* edit;
    explicit CompletingEdit(const testing_support::CompletionCase& c) {
        edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        edit->Columns().Add().Header = QStringLiteral("Value");
        for (const QString& t : c.items) edit->Items().Add().SetText({t});
        edit->Loaded();
        c.apply(*edit);
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
    }
    ~CompletingEdit() { delete edit; }
    void type(char key) {
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : static_cast<QWidget*>(edit), key);
        QApplication::processEvents();
    }
};

}  // namespace

// The grid drop-down's completion under text rules that write numbers with two decimals: after "2"
// completes to the item "2.5", written "2.50", all the completion added is selected, so that the next
// key replaces it and keeps what was typed ("25", not "250").
TEST(GridDropDown, TypingPastACompletionUnderTextRulesKeepsWhatWasTyped) {
    for (const testing_support::CompletionCase& c : testing_support::kCompletionCases) {
        SCOPED_TRACE(c.name);
        CompletingEdit e(c);
        for (const char* key = c.typed; *key; ++key) {
            e.type(*key);
            if (key == c.typed)
                EXPECT_EQ(e.edit->TextRules().SelText().toStdString(), c.tailAfterFirstKey)
                    << "the first key left \"" << e.edit->Text().toStdString() << "\"";
        }
        EXPECT_TRUE(c.accepted.contains(e.edit->Text()))
            << "\"" << c.typed << "\" typed shows \"" << e.edit->Text().toStdString() << "\"";
    }
}

// The same search from a key typed into the open pop-up: the item found is written as the rules
// write it, and all that follows the typed key is selected.
TEST(GridDropDown, ASearchInThePopupUnderTextRulesSelectsAllItAdded) {
    for (const testing_support::CompletionCase& c : testing_support::kCompletionCases) {
        SCOPED_TRACE(c.name);
        CompletingEdit e(c);
        e.edit->ShowDropDown();
        ASSERT_TRUE(e.edit->DroppedDown());
        e.type(c.typed[0]);
        EXPECT_EQ(e.edit->TextRules().SelText().toStdString(), c.tailAfterFirstKey)
            << "the key left \"" << e.edit->Text().toStdString() << "\"";
    }
}
