// The grid drop-down as its user meets it: characters typed into the shown edit, with and without
// the pop-up opening on the first of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>

#include "grid/ExCustomGridDropDown.h"
#include "tests/support/TextRulesCases.h"

namespace {

struct Drop {
    QWidget window;
    TCustomExGridDropDown* edit;
    explicit Drop(std::initializer_list<const char*> items) {
        edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        edit->Columns().Add().Header = QStringLiteral("Fruit");
        for (const char* t : items) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->Loaded();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
    }
    ~Drop() { delete edit; }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            // Typed where the keyboard is: the pop-up's grid once it has taken the focus.
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : edit;
            QTest::keyClick(to, *c);
            QApplication::processEvents();
        }
    }
    std::string text() const { return edit->Text().toStdString(); }
};

}  // namespace

// An editable drop-down keeps what the user types: a character added behind a value the program
// wrote is not swapped for another item that starts with that character alone.
TEST(GridDropDown, TypingBehindAValueKeepsTheValue) {
    Drop d({"Apple", "Banana", "Strawberry"});
    d.edit->SetItemIndex(1);
    ASSERT_EQ(d.text(), "Banana");
    QTest::keyClick(d.edit, Qt::Key_End);
    QApplication::processEvents();
    d.type("s");
    EXPECT_EQ(d.text(), "Bananas") << "the typed s became a search of its own and replaced the text";
}

// With the pop-up opening on the first character, the characters after it still make the text of
// an editable drop-down: a free text typed is kept whole.
TEST(GridDropDown, AutoShowKeepsAFreeTextTyped) {
    Drop d({"Apple", "Banana"});
    d.edit->AutoShowDropDown = true;
    d.type("xyz");
    EXPECT_TRUE(d.edit->DroppedDown());
    EXPECT_EQ(d.text(), "xyz") << "only the character that opened the pop-up reached the text";
}

// Esc on the closed edit does not throw away a text the user typed that names no item.
TEST(GridDropDown, EscKeepsAFreeTextTyped) {
    Drop d({"Apple", "Banana"});
    d.type("xyz");
    ASSERT_EQ(d.text(), "xyz");
    QTest::keyClick(d.edit, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(d.text(), "xyz") << "Esc wiped the typed text";
}

// The chosen item is the one the text shows: a character typed on past the completed item, or
// inside it, leaves a text that names no item, and no item is chosen; a text that names one again
// chooses it.
TEST(GridDropDown, ItemIndexFollowsAFreeText) {
    const struct {
        const char* name;
        int caret;  // where the caret goes before "x" (-1: where the typing left it)
        const char* shown;
    } cases[] = {{"typed on past the item", -1, "Bx"}, {"typed inside the item", 2, "Baxnana"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drop d({"Apple", "Banana"});
        d.type("b");
        ASSERT_EQ(d.text(), "Banana");
        ASSERT_EQ(d.edit->ItemIndex(), 1);
        if (c.caret >= 0) {
            QTest::keyClick(d.edit, Qt::Key_Home);
            for (int i = 0; i < c.caret; ++i) QTest::keyClick(d.edit, Qt::Key_Right);
            QApplication::processEvents();
            ASSERT_EQ(d.edit->TextRules().SelStart(), c.caret);
            ASSERT_EQ(d.edit->TextRules().SelLength(), 0);
        }
        d.type("x");
        ASSERT_EQ(d.text(), c.shown);
        EXPECT_EQ(d.edit->ItemIndex(), -1) << "ItemIndex still names Banana while the edit shows " << c.shown;
    }
    // The program's own choice, and a text that names an item after all, keep their item.
    Drop d({"Apple", "Banana"});
    ASSERT_TRUE(d.edit->SetItemIndex(1));
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    EXPECT_EQ(d.text(), "Banana");
}

// An item the program chooses is the item ItemIndex names, also where the text rules write its
// lookup text in their own form ("1.5" shown as "1.50", "12" kept as "12  "); a text that names no
// item still lets it go.
TEST(GridDropDown, KeepsTheChosenItemUnderTextRules) {
    for (const testing_support::TextRule& rule : testing_support::kTextRules) {
        SCOPED_TRACE(rule.name);
        QWidget window;
        auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        edit->Columns().Add().Header = QStringLiteral("Value");
        for (const char* t : rule.items) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->Loaded();
        rule.apply(*edit);
        window.show();
        ASSERT_TRUE(edit->SetItemIndex(1));
        EXPECT_EQ(edit->ItemIndex(), 1) << "the edit shows \"" << edit->Text().toStdString() << "\"";
        ASSERT_TRUE(edit->SetText(QStringLiteral("9")));
        EXPECT_EQ(edit->ItemIndex(), -1) << "ItemIndex names an item while the edit shows \""
                                         << edit->Text().toStdString() << "\"";
        delete edit;
    }
}
