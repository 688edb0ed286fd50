// Faults found by reading, held by tests that fail until they are mended (disabled meanwhile).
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
};

const TextRule kTextRules[] = {
    {"a float shown with two decimals", [](TExCustomDropDown& e) {
         e.TextRules().SetEditType(etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"}},
    {"a mask of four optional digits", [](TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); },
     {"12", "34"}},
};

}  // namespace

// An item chosen by the program, or by a key in the closed edit, is the item ItemIndex names, and
// the select handler reads it there. The edit's change work now lets ItemIndex go whenever the
// edit's text differs from the item's caption; under a text rule that writes the caption in its own
// form ("1.5" shown as "1.50", "12" kept as "12  ") the choice lets go of itself as it writes its
// text: ItemIndex reads -1 right after SetItemIndex(1), and the select handler reads -1 too.
TEST(ReaderFaultsR10, DISABLED_DetailDropDownKeepsTheChosenItemUnderTextRules) {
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
        delete edit;
    }
}

// The same for the multi-column drop-down: SetItemIndex writes the lookup column's entry, the
// change work finds the edit's text differing from it and lets the item go at once.
TEST(ReaderFaultsR10, DISABLED_MultiColumnDropDownKeepsTheChosenItemUnderTextRules) {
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
        delete edit;
    }
}
