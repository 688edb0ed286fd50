// A drop-down whose text rules write a chosen item's text in their own form keeps the item it
// chose: ItemIndex lets go only of an item the edit no longer shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <functional>

#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"

using namespace plat;
using namespace dropdowns;

namespace {

// An edit whose text rules write a chosen item's text otherwise than the item holds it: a number
// shown with a fixed precision, or a mask that shows its empty places.
struct TextRule {
    const char* name;
    std::function<void(TExCustomDropDown&)> apply;
    const char* items[2];
    // Writes the shown text again in another form of the same rule.
    std::function<void(TExCustomDropDown&)> rewrite;
};

const TextRule kTextRules[] = {
    {"a float shown with two decimals", [](TExCustomDropDown& e) {
         e.TextRules().SetEditType(etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"},
     [](TExCustomDropDown& e) { e.SetPrecision(3); }},
    {"a mask of four optional digits", [](TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); },
     {"12", "34"},
     [](TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("\\(9999\\);1;_")); }},
};

}  // namespace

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
