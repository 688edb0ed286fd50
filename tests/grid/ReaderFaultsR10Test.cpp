// Faults found by reading, held by tests that fail until they are mended (disabled meanwhile).
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

using dropdowns::TExCustomDropDown;

// An edit whose text rules write a chosen item's text otherwise than the item holds it.
struct TextRule {
    const char* name;
    std::function<void(TExCustomDropDown&)> apply;
    const char* items[2];
};

const TextRule kTextRules[] = {
    {"a float shown with two decimals", [](TExCustomDropDown& e) {
         e.TextRules().SetEditType(dropdowns::etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"}},
    {"a mask of four optional digits", [](TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); },
     {"12", "34"}},
};

}  // namespace

// An item the program chooses is the item ItemIndex names. The drop-down's change work now lets
// ItemIndex go whenever the edit's text differs from the item's lookup text; under a text rule that
// writes it in its own form ("1.5" shown as "1.50", "12" kept as "12  ") SetItemIndex(1) lets go of
// its own choice as it writes the text, and ItemIndex reads -1.
TEST(ReaderFaultsR10, DISABLED_GridDropDownKeepsTheChosenItemUnderTextRules) {
    for (const TextRule& rule : kTextRules) {
        SCOPED_TRACE(rule.name);
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        edit->Columns().Add().Header = QStringLiteral("Value");
        for (const char* t : rule.items) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->Loaded();
        rule.apply(*edit);
        window.show();
        ASSERT_TRUE(edit->SetItemIndex(1));
        EXPECT_EQ(edit->ItemIndex(), 1) << "the edit shows \"" << edit->Text().toStdString() << "\"";
        delete edit;
    }
}
