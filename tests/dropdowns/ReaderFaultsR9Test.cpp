// Faults found by reading the drop-downs' recent mends, each kept as a disabled case until mended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QWidget>
#include <utility>
#include <vector>

#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExMemoDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"

using namespace plat;
using namespace dropdowns;

namespace {

void typeInto(QWidget* w, int key) {
    const QPointer<QWidget> target(w);
    const QString text(QChar(key).toLower());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

}  // namespace

// The memo's pop-up form holds its own deferred hide notice, and the memo edit makes the same form
// lead to its change notices too: the second registration replaces the form's own. Closing the pop-up
// then counts the form's call into Qt against the memo edit, so after one close and a reopening the
// memo's change notice is no longer held for the key: the change handler runs inside Qt's key code
// of the memo, and a handler that frees the edit leaves Qt working on a freed memo.
// Should: the handler runs once the key is done with, as on the first opening. Does: ASan reports a
// use after free inside the memo's key handling.
TEST(ReaderFaultsR9, DISABLED_MemoChangeHandlerFreeingTheEditAfterTheSecondOpening) {
    for (const int closings : {1, 2}) {
        SCOPED_TRACE(closings);
        auto* window = new QWidget;
        QPointer<TExMemoDropDown> edit = TExCustomDropDown::CreateDropDown<TExMemoDropDown>(window);
        edit->setGeometry(10, 10, 200, 21);
        window->resize(400, 100);
        window->show();
        QApplication::setActiveWindow(window);
        edit->setFocus();
        edit->SetMemoText({QStringLiteral("first")});
        for (int i = 0; i < closings; ++i) {
            edit->ShowDropDown();
            ASSERT_TRUE(edit->DroppedDown());
            edit->HideDropDown();
            ASSERT_FALSE(edit->DroppedDown());
        }
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown());
        QPointer<QPlainTextEdit> memo = edit->Memo();
        memo->moveCursor(QTextCursor::End);
        int calls = 0;
        QString seen;
        edit->OnMemoChange = [&](QObject*) {
            ++calls;
            seen = memo ? memo->toPlainText() : QString();
            delete edit.data();
        };
        typeInto(memo, Qt::Key_Y);
        QApplication::processEvents();
        EXPECT_TRUE(edit.isNull());
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, QStringLiteral("first\ny"));
        delete window;
    }
}

// The same double registration from the pop-up form's side: once the memo's pop-up has been closed,
// the form's own call into Qt is never counted off its own notices, which then all wait. A hide of the
// form by the program (the form is the edit's public part) is no longer told to the form's hide
// handler, and the edit goes on believing its pop-up open.
// Should: the hide is told (the edit no longer dropped down). Does: DroppedDown stays true.
TEST(ReaderFaultsR9, DISABLED_MemoPopupHiddenByTheProgramAfterAClosingIsTold) {
    QWidget window;
    auto* edit = TExCustomDropDown::CreateDropDown<TExMemoDropDown>(&window);
    edit->setGeometry(10, 10, 200, 21);
    window.resize(400, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->SetMemoText({QStringLiteral("first")});
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    edit->HideDropDown();
    ASSERT_FALSE(edit->DroppedDown());
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    edit->DropDownForm()->hide();
    QApplication::processEvents();
    EXPECT_FALSE(edit->DropDownForm()->isVisible());
    EXPECT_FALSE(edit->DroppedDown()) << "the form's hide was never told";
}

// The multi-column list lets its ItemIndex go once the edit shows a text that names no item, but only
// for a character typed: Backspace and Delete stop the completion, and the same early return skips
// the item's check, so the item stays chosen while the edit shows what is left.
// Should: ItemIndex -1 once the text names no item. Does: ItemIndex still names the completed item.
TEST(ReaderFaultsR9, DISABLED_MultiColumnItemIndexAfterADeletion) {
    const struct {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        const char* shown;
    } cases[] = {
        {"Backspace takes the completed tail", {{Qt::Key_Backspace, Qt::NoModifier}}, "a"},
        {"the whole text selected and deleted",
         {{Qt::Key_Home, Qt::NoModifier}, {Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Delete, Qt::NoModifier}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
        for (const char* t : {"Apple", "Apricot", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->EndUpdate();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A);
        QApplication::processEvents();
        ASSERT_EQ(edit->Text(), "apple");
        ASSERT_EQ(edit->ItemIndex(), 0);
        for (const auto& [key, mods] : c.keys) QTest::keyClick(edit, key, mods);
        QApplication::processEvents();
        ASSERT_EQ(edit->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(edit->ItemIndex(), -1) << "ItemIndex still names Apple while the edit shows \"" << c.shown << "\"";
        delete edit;
    }
}
