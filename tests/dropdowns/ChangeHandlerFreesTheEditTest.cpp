// Change handlers that delete the drop-down on the roads where a text write is followed by more
// work on the edit: each road stops where the edit went. A road that goes on with the freed edit
// stops the test program under the sanitizers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dropdowns/DovUzerAdevBars.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExCalculatorDropdown.h"
#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExImagePickerDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"

using namespace dropdowns;

TEST(FreeingChangeHandlerDropDown, MultiColumnSearchLetterWhoseChangeHandlerFreesTheEdit) {
    QWidget window;
    QPointer<TExMultiColumnDropDown> edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
    for (const char* t : {"Apple", "Apricot", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->EndUpdate();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    const QPointer<QWidget> viewport = edit->Grid()->viewport();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(viewport, &press);
    if (viewport) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QApplication::sendEvent(viewport, &release);
    }
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler ran and freed the edit";
}

namespace {

void sendKey(QWidget* w, Qt::Key k, const QString& text) {
    const QPointer<QWidget> target(w);
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

}  // namespace

// Keys on the closed edit whose change handler deletes the drop-down: a letter that completes,
// Enter and Esc on a text of another letter case.
namespace {

void keyOnTheEditFreeingIt(Qt::Key key, const char* text) {
    QWidget window;
    QPointer<TExMultiColumnDropDown> edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
    for (const char* t : {"Apple", "Apricot", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->EndUpdate();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // A text naming an item in another letter case: Enter and Esc rewrite it.
    if (key == Qt::Key_Return || key == Qt::Key_Escape) ASSERT_TRUE(edit->SetText(QStringLiteral("banana")));
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    sendKey(edit, key, QString::fromLatin1(text));
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler did not run";
}

}  // namespace

TEST(FreeingChangeHandlerDropDown, MultiColumnLetterThatCompletesWhoseChangeHandlerFreesTheEdit) {
    keyOnTheEditFreeingIt(Qt::Key_A, "a");
}
TEST(FreeingChangeHandlerDropDown, MultiColumnEnterWhoseChangeHandlerFreesTheEdit) {
    keyOnTheEditFreeingIt(Qt::Key_Return, "\r");
}
TEST(FreeingChangeHandlerDropDown, MultiColumnEscWhoseChangeHandlerFreesTheEdit) {
    keyOnTheEditFreeingIt(Qt::Key_Escape, "");
}

TEST(FreeingChangeHandlerDropDown, DetailLetterThatCompletesWhoseChangeHandlerFreesTheEdit) {
    QWidget window;
    QPointer<TExDetailDropDown> edit = TExCustomDropDown::CreateDropDown<TExDetailDropDown>(&window);
    edit->SetEditorEnabled(true);
    for (const char* t : {"Apple", "Banana"}) edit->Items().Add().SetCaption(QString::fromLatin1(t));
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    sendKey(edit, Qt::Key_B, QStringLiteral("b"));
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler did not run";
}

// An operator typed into the closed calculator rewrites the display (here from "12" to 12.00 or
// to the percentage); a change handler that deletes the drop-down there ends the operation.
namespace {

void calculatorKeyFreeingIt(Qt::Key k, const char* text) {
    QWidget window;
    QPointer<TExCalculatorDropdown> edit = TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(&window);
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    EXPECT_TRUE(edit->SetTextDirect(QStringLiteral("12")));
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    sendKey(edit, k, QString::fromLatin1(text));
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler did not run";
}

}  // namespace

TEST(FreeingChangeHandlerDropDown, CalculatorPlusWhoseChangeHandlerFreesTheEdit) {
    calculatorKeyFreeingIt(Qt::Key_Plus, "+");
}
TEST(FreeingChangeHandlerDropDown, CalculatorEqualsWhoseChangeHandlerFreesTheEdit) {
    calculatorKeyFreeingIt(Qt::Key_Equal, "=");
}
TEST(FreeingChangeHandlerDropDown, CalculatorPercentWhoseChangeHandlerFreesTheEdit) {
    calculatorKeyFreeingIt(Qt::Key_Percent, "%");
}

// Delete over the selected display text: the calculator's own step after the key (the display's
// error state) must not follow a change handler that deleted the drop-down.
TEST(FreeingChangeHandlerDropDown, CalculatorDeleteWhoseChangeHandlerFreesTheEdit) {
    QWidget window;
    QPointer<TExCalculatorDropdown> edit = TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(&window);
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_TRUE(edit->SetTextDirect(QStringLiteral("12")));
    edit->SelectAll();
    int changes = 0;
    edit->OnChange = [&](QObject*) {
        if (changes++ == 0) delete edit.data();
    };
    sendKey(edit, Qt::Key_Delete, QString());
    QApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(edit.isNull());
}

// A choice made by a key in the image picker and the detail drop-down: the item's change reaches
// a handler that deletes the drop-down, and the choice stops there.
namespace {

template <class T>
void choiceKeyFreeingIt(Qt::Key k, const char* text, bool open) {
    QWidget window;
    QPointer<T> edit = TExCustomDropDown::CreateDropDown<T>(&window);
    for (const char* c : {"Apple", "Banana"}) edit->Items().Add().SetCaption(QString::fromLatin1(c));
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    if (open) edit->ShowDropDown();
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    sendKey(edit, k, QString::fromLatin1(text));
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler did not run";
}

}  // namespace

TEST(FreeingChangeHandlerDropDown, ImagePickerLetterOnTheClosedEditWhoseChangeHandlerFreesIt) {
    choiceKeyFreeingIt<TExImagePickerDropDown>(Qt::Key_B, "b", false);
}
TEST(FreeingChangeHandlerDropDown, ImagePickerDownInTheOpenPopupWhoseChangeHandlerFreesIt) {
    choiceKeyFreeingIt<TExImagePickerDropDown>(Qt::Key_Down, "", true);
}
TEST(FreeingChangeHandlerDropDown, DetailDownOnTheClosedEditWhoseChangeHandlerFreesIt) {
    choiceKeyFreeingIt<TExDetailDropDown>(Qt::Key_Down, "", false);
}

// Backspace in the open multi-column pop-up rewrites the text from the search entry; a change
// handler that deletes the drop-down there ends the search.
TEST(FreeingChangeHandlerDropDown, MultiColumnBackspaceInThePopupWhoseChangeHandlerFreesTheEdit) {
    QWidget window;
    QPointer<TExMultiColumnDropDown> edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
    for (const char* t : {"Apple", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->EndUpdate();
    EXPECT_TRUE(edit->SetText(QStringLiteral("Apple")));
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    sendKey(edit->Grid()->viewport(), Qt::Key_Backspace, QStringLiteral("\b"));
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler did not run";
}

// Keys on the open keypad (sent to the pop-up form, where the keyboard is) whose change handler
// deletes the calculator: a digit that replaces the display, Backspace, Enter.
namespace {

void keypadKeyFreeingIt(Qt::Key k, const char* text) {
    QWidget window;
    QPointer<TExCalculatorDropdown> edit = TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(&window);
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    EXPECT_TRUE(edit->SetTextDirect(QStringLiteral("12")));
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    sendKey(edit->DropDownForm(), k, QString::fromLatin1(text));
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler did not run";
}

}  // namespace

TEST(FreeingChangeHandlerDropDown, CalculatorKeypadDigitWhoseChangeHandlerFreesTheEdit) {
    keypadKeyFreeingIt(Qt::Key_7, "7");
}
TEST(FreeingChangeHandlerDropDown, CalculatorKeypadBackspaceWhoseChangeHandlerFreesTheEdit) {
    keypadKeyFreeingIt(Qt::Key_Backspace, "\b");
}
TEST(FreeingChangeHandlerDropDown, CalculatorKeypadEnterWhoseChangeHandlerFreesTheEdit) {
    keypadKeyFreeingIt(Qt::Key_Return, "\r");
}

// A header or footer button of the open pop-up whose click handler deletes the drop-down: the
// handler runs to its end (it reads what it holds after the delete), so the bar must not call it
// through the freed edit's own member.
TEST(FreeingChangeHandlerDropDown, BarButtonWhoseClickHandlerFreesTheEdit) {
    for (bool footer : {false, true}) {
        SCOPED_TRACE(footer ? "footer" : "header");
        QWidget window;
        QPointer<TExMultiColumnDropDown> edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
        if (footer) {
            edit->DropDownFooter().SetVisible(true);
            edit->DropDownFooter().Buttons().Add().SetCaption(QStringLiteral("F"));
        } else {
            edit->DropDownHeader().SetVisible(true);
            edit->DropDownHeader().Buttons().Add().SetCaption(QStringLiteral("H"));
        }
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown());
        QWidget* button = nullptr;
        for (QWidget* w : edit->DropDownForm()->findChildren<QWidget*>())
            if (dynamic_cast<TExButton*>(w) && w->isVisible()) button = w;
        ASSERT_NE(button, nullptr);
        int tagSeen = -1;
        auto freeIt = [&edit, &tagSeen, held = std::make_shared<int>(7)](QObject*, int Tag) {
            delete edit.data();
            tagSeen = Tag + *held;
        };
        if (footer)
            edit->OnDropDownFooterButtonClick = freeIt;
        else
            edit->OnDropDownHeaderButtonClick = freeIt;
        const QPointer<QWidget> target(button);
        const QPoint p = button->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, p, button->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        if (target) {
            QMouseEvent release(QEvent::MouseButtonRelease, p, button->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(target, &release);
        }
        QApplication::processEvents();
        EXPECT_TRUE(edit.isNull()) << "the handler did not run";
        EXPECT_GE(tagSeen, 7);
    }
}

// The pop-up lists of the detail, image and colour pickers lay their cells out as they open, and
// the list's cell size handler is the program's to set: one that frees the edit ends the opening
// there, for each picker.
TEST(FreeingChangeHandlerDropDown, ListLayoutWhoseSizeHandlerFreesTheEditEndsTheOpening) {
    const std::vector<std::pair<const char*, std::function<TExCustomDropDown*(QWidget*)>>> pickers = {
        {"detail",
         [](QWidget* w) {
             auto* e = TExCustomDropDown::CreateDropDown<TExDetailDropDown>(w);
             for (const char* t : {"Alpha", "Beta"}) e->Items().Add().SetCaption(QString::fromLatin1(t));
             return e;
         }},
        {"image",
         [](QWidget* w) {
             auto* e = TExCustomDropDown::CreateDropDown<TExImagePickerDropDown>(w);
             for (const char* t : {"Alpha", "Beta"}) e->Items().Add().SetCaption(QString::fromLatin1(t));
             return e;
         }},
    };
    for (const auto& [name, make] : pickers) {
        SCOPED_TRACE(name);
        QWidget window;
        QPointer<TExCustomDropDown> edit = make(&window);
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        TExCustomItemSelector* list = nullptr;
        if (auto* d = dynamic_cast<TExDetailDropDown*>(edit.data())) list = d->ItemSelector();
        if (auto* d = dynamic_cast<TExImagePickerDropDown*>(edit.data())) list = d->ItemSelector();
        ASSERT_NE(list, nullptr);
        list->OnItemSize = [&edit](QObject*, QSize&) { delete edit.data(); };
        edit->ShowDropDown();
        QApplication::processEvents();
        EXPECT_TRUE(edit.isNull()) << "the handler ran and freed the edit";
    }
}

// A closed image picker fills its list again before a wheel step when the items changed since; a
// cell size handler that frees the picker there ends the step.
TEST(FreeingChangeHandlerDropDown, StaleListFillWhoseSizeHandlerFreesThePickerEndsTheWheelStep) {
    for (const int steps : {-1, 1}) {
        SCOPED_TRACE(steps);
        QWidget window;
        QPointer<TExImagePickerDropDown> edit = TExCustomDropDown::CreateDropDown<TExImagePickerDropDown>(&window);
        for (const char* t : {"Alpha", "Beta"}) edit->Items().Add().SetCaption(QString::fromLatin1(t));
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        ASSERT_NE(edit->ItemSelector(), nullptr);
        edit->ItemSelector()->OnItemSize = [&edit](QObject*, QSize&) { delete edit.data(); };
        edit->Items().Add().SetCaption(QStringLiteral("Gamma"));  // the list is stale now
        QWheelEvent e(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &e);
        QApplication::processEvents();
        EXPECT_TRUE(edit.isNull()) << "the handler ran and freed the picker";
    }
}
