// The multi-column drop-down as its user meets it: text typed into the shown edit, the pop-up
// opened and closed around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "dropdowns/ExMultiColumnDropDown.h"

using namespace plat;
using namespace dropdowns;

namespace {

struct Multi {
    QWidget window;
    TExMultiColumnDropDown* edit;
    Multi() {
        edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
        for (const char* t : {"Apple", "Apricot", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->EndUpdate();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    void type(const char* keys) {
        QTest::keyClicks(edit, QString::fromLatin1(keys));
        QApplication::processEvents();
    }
    std::string text() const { return edit->Text().toStdString(); }
};

}  // namespace

// The chosen item is the one the text shows: once the text left matches no item, no item is chosen
// (a program reading ItemIndex must not get an item the edit no longer shows), whether a character
// was typed past the completion or Backspace and Delete (which complete nothing) took part of it.
TEST(MultiColumnDropDown, ItemIndexFollowsATypedTextThatMatchesNoItem) {
    const struct {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        const char* shown;
    } cases[] = {
        {"a character typed past the completion", {{Qt::Key_X, Qt::NoModifier}}, "ax"},
        {"Backspace takes the completed tail", {{Qt::Key_Backspace, Qt::NoModifier}}, "a"},
        {"the whole text selected and deleted",
         {{Qt::Key_Home, Qt::NoModifier}, {Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Delete, Qt::NoModifier}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Multi m;
        m.type("a");
        ASSERT_EQ(m.text(), "apple");
        ASSERT_EQ(m.edit->ItemIndex(), 0);
        for (const auto& [key, mods] : c.keys) QTest::keyClick(m.edit, key, mods);
        QApplication::processEvents();
        ASSERT_EQ(m.text(), c.shown);
        EXPECT_EQ(m.edit->ItemIndex(), -1) << "ItemIndex still names Apple while the edit shows \"" << c.shown << "\"";
    }
}

// Cancelling the pop-up gives back what the edit held when it opened, a typed free text too.
TEST(MultiColumnDropDown, CancellingThePopupKeepsAFreeTextTyped) {
    Multi m;
    m.type("xyz");
    ASSERT_EQ(m.text(), "xyz");
    m.edit->ShowDropDown();
    ASSERT_TRUE(m.edit->DroppedDown());
    m.edit->HideDropDown(true);
    QApplication::processEvents();
    EXPECT_EQ(m.text(), "xyz") << "the cancel wiped the text typed before the opening";
}

// Typing goes on where it stood when the pop-up opens: "a", the opening key, then "pr" reach the
// item the whole text "apr" names, not a search of "pr" alone.
TEST(MultiColumnDropDown, TypingGoesOnAcrossTheOpening) {
    Multi m;
    m.type("a");
    ASSERT_EQ(m.edit->ItemIndex(), 0);
    QTest::keyClick(m.edit, Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_TRUE(m.edit->DroppedDown());
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : m.edit;
    QTest::keyClicks(to, QStringLiteral("pr"));
    QApplication::processEvents();
    EXPECT_EQ(m.edit->ItemIndex(), 1) << "apr names Apricot";
    EXPECT_EQ(m.text(), "Apricot");
}

// Esc on the closed edit does not throw away a text the user typed that names no item.
TEST(MultiColumnDropDown, EscKeepsAFreeTextTyped) {
    Multi m;
    m.type("xyz");
    ASSERT_EQ(m.text(), "xyz");
    QTest::keyClick(m.edit, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(m.text(), "xyz") << "Esc wiped the typed text";
}
