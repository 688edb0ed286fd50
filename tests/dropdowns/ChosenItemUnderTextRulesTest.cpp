// A drop-down whose text rules write a chosen item's text in their own form keeps the item it
// chose: ItemIndex lets go only of an item the edit no longer shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "tests/support/TextRulesCases.h"

using namespace plat;
using namespace dropdowns;
using testing_support::CompletionCase;
using testing_support::kCompletionCases;
using testing_support::kTextRules;
using testing_support::TextRule;

// An item chosen by the program, or by a key in the closed edit, is the item ItemIndex names, and
// the select handler reads it there, also where the rules write its caption in their own form
// ("1.5" shown as "1.50", "12" kept as "12  "). A text that names no item still lets it go.
TEST(DetailDropDown, KeepsTheChosenItemUnderTextRules) {
    for (const TextRule& rule : kTextRules) {
        SCOPED_TRACE(rule.name);
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TExDetailDropDown>(&window);
        for (const char* c : rule.items) edit->Items().Add().SetCaption(QString::fromLatin1(c));
        rule.apply(*edit);
        int seen = -2;
        edit->OnSelect = [&](QObject*) { seen = edit->ItemIndex(); };
        window.show();
        ASSERT_TRUE(edit->SetItemIndex(1));
        EXPECT_EQ(edit->ItemIndex(), 1) << "the edit shows \"" << edit->Text().toStdString() << "\"";
        EXPECT_EQ(seen, 1) << "the select handler read another item";
        edit->SelectPrevious();
        EXPECT_EQ(edit->ItemIndex(), 0) << "the edit shows \"" << edit->Text().toStdString() << "\"";
        EXPECT_EQ(seen, 0);
        // The rules' own rewrite of the item's text keeps it too.
        rule.rewrite(*edit);
        EXPECT_EQ(edit->ItemIndex(), 0) << "the edit shows \"" << edit->Text().toStdString() << "\"";
        ASSERT_TRUE(edit->SetText(QStringLiteral("9")));
        EXPECT_EQ(edit->ItemIndex(), -1) << "ItemIndex names an item while the edit shows \""
                                         << edit->Text().toStdString() << "\"";
        delete edit;
    }
}

// The same for the multi-column drop-down, which writes the lookup column's entry.
TEST(MultiColumnDropDown, KeepsTheChosenItemUnderTextRules) {
    for (const TextRule& rule : kTextRules) {
        SCOPED_TRACE(rule.name);
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
        for (const char* c : rule.items) edit->Items().Add().SetText({QString::fromLatin1(c)});
        edit->EndUpdate();
        rule.apply(*edit);
        window.show();
        ASSERT_TRUE(edit->SetItemIndex(1));
        EXPECT_EQ(edit->ItemIndex(), 1) << "the edit shows \"" << edit->Text().toStdString() << "\"";
        rule.rewrite(*edit);
        EXPECT_EQ(edit->ItemIndex(), 1) << "the edit shows \"" << edit->Text().toStdString() << "\"";
        ASSERT_TRUE(edit->SetText(QStringLiteral("9")));
        EXPECT_EQ(edit->ItemIndex(), -1) << "ItemIndex names an item while the edit shows \""
                                         << edit->Text().toStdString() << "\"";
        delete edit;
    }
}

namespace {

// Drop-downs whose typing completes an item, filled with the items given.
struct CompletingKind {
    const char* name;
    std::function<TExCustomDropDown*(QWidget*, const QStringList&)> make;
};

const CompletingKind kCompletingKinds[] = {
    {"the detail drop-down",
     [](QWidget* w, const QStringList& items) {
         auto* e = TExCustomDropDown::CreateDropDown<TExDetailDropDown>(w);
         for (const QString& c : items) e->Items().Add().SetCaption(c);
         return static_cast<TExCustomDropDown*>(e);
     }},
    {"the multi-column drop-down",
     [](QWidget* w, const QStringList& items) {
         auto* e = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(w);
         for (const QString& c : items) e->Items().Add().SetText({c});
         e->EndUpdate();
         return static_cast<TExCustomDropDown*>(e);
     }},
};

}  // namespace

// Typing into a drop-down whose text rules write numbers with two decimals: the completion writes
// the item that begins with the typed digits in the rules' form ("2.5" as "2.50") and selects all it
// added, so that the next key typed replaces the whole completion and keeps what was typed ("25",
// not "250").
TEST(DropDownCompletion, TypingPastACompletionUnderTextRulesKeepsWhatWasTyped) {
    for (const CompletingKind& kind : kCompletingKinds)
    for (const CompletionCase& c : kCompletionCases) {
        SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
        QWidget window;
        TExCustomDropDown* edit = kind.make(&window, c.items);
        c.apply(*edit);
        edit->move(10, 10);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        for (const char* key = c.typed; *key; ++key) {
            QWidget* to = QApplication::focusWidget();
            QTest::keyClick(to ? to : static_cast<QWidget*>(edit), *key);
            QApplication::processEvents();
            if (key == c.typed)
                EXPECT_EQ(edit->TextRules().SelText().toStdString(), c.tailAfterFirstKey)
                    << "the first key left \"" << edit->Text().toStdString() << "\"";
        }
        EXPECT_TRUE(c.accepted.contains(edit->Text()))
            << "\"" << c.typed << "\" typed shows \"" << edit->Text().toStdString() << "\"";
        delete edit;
    }
}

// The multi-column drop-down's search from a key typed into the open pop-up: the item found is
// written as the rules write it, and all that follows the typed key is selected.
TEST(MultiColumnDropDown, ASearchInThePopupUnderTextRulesSelectsAllItAdded) {
    for (const CompletionCase& c : kCompletionCases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        TExCustomDropDown* edit = kCompletingKinds[1].make(&window, c.items);
        c.apply(*edit);
        edit->move(10, 10);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown());
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : static_cast<QWidget*>(edit), c.typed[0]);
        QApplication::processEvents();
        EXPECT_EQ(edit->TextRules().SelText().toStdString(), c.tailAfterFirstKey)
            << "the key left \"" << edit->Text().toStdString() << "\"";
        delete edit;
    }
}
