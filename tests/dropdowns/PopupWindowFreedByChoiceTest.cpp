// A choice made in the open pop-up whose handler frees the window holding the drop-down (a dialog
// that closes itself on the choice). The window's teardown hides the edit and takes the pop-up
// along: the pop-up must not count that as a click elsewhere and cancel inside the handler still
// running (which would raise the handler a second time, with the value held at the opening, on a
// half destroyed window). The handler runs once, and the sanitizers watch that nothing reads the
// freed edit, its pop-up or its window afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExCalculatorDropdown.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExImagePickerDropDown.h"
#include "dropdowns/ExMemoDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "dropdowns/ExTimePickerDropDown.h"
#include "dropdowns/ExTrackBarDropDown.h"
#include "tests/support/TestSupport.h"

using namespace dropdowns;

namespace {

using Handler = std::function<void()>;

struct Kind {
    const char* name;
    // Makes the drop-down in the window, ready to open.
    std::function<TExCustomDropDown*(QWidget*)> make;
    // Sets the kind's choice handler to `h`.
    std::function<void(TExCustomDropDown*, Handler)> onChoice;
    // The user's choice in the open pop-up.
    std::function<void(TExCustomDropDown*)> choose;
};

// A press and its release as the window system sends them: the release only to a widget still there.
void keyTo(QWidget* w, Qt::Key k, const QString& text = {}) {
    const QPointer<QWidget> target(w);
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void clickAt(QWidget* w, QPoint at) {
    const QPointer<QWidget> target(w);
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (!target) return;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Typed into the edit, which hands the key on to the open pop-up's control.
std::function<void(TExCustomDropDown*)> typed(Qt::Key k, const char* text = "") {
    return [k, text](TExCustomDropDown* e) { keyTo(e, k, QString::fromLatin1(text)); };
}

template <class T>
T* as(TExCustomDropDown* e) {
    return static_cast<T*>(e);
}

std::vector<Kind> kinds() {
    return {
        {"colour list, OnSelect",
         [](QWidget* w) -> TExCustomDropDown* {
             auto* e = TExCustomDropDown::CreateDropDown<TExColorPickerDropDown>(w);
             e->AddDefaultColors();
             e->SetItemIndex(5);
             return e;
         },
         [](TExCustomDropDown* e, Handler h) { as<TExColorPickerDropDown>(e)->OnSelect = [h](QObject*) { h(); }; },
         [](TExCustomDropDown* e) { keyTo(as<TExColorPickerDropDown>(e)->ItemSelector(), Qt::Key_Down); }},
        {"multi-column list, OnSelect",
         [](QWidget* w) -> TExCustomDropDown* {
             auto* e = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(w);
             for (const char* t : {"Apple", "Apricot", "Banana"}) e->Items().Add().SetText({QString::fromLatin1(t)});
             e->EndUpdate();
             return e;
         },
         [](TExCustomDropDown* e, Handler h) { as<TExMultiColumnDropDown>(e)->OnSelect = [h](QObject*) { h(); }; },
         [](TExCustomDropDown* e) {
             TExColGrid* grid = as<TExMultiColumnDropDown>(e)->Grid();
             const plat::TRect r = grid->CellRect(0, 2);
             clickAt(grid->viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
         }},
        {"multi-column list, OnChange",
         [](QWidget* w) -> TExCustomDropDown* {
             auto* e = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(w);
             for (const char* t : {"Apple", "Apricot", "Banana"}) e->Items().Add().SetText({QString::fromLatin1(t)});
             e->EndUpdate();
             return e;
         },
         [](TExCustomDropDown* e, Handler h) { as<TExMultiColumnDropDown>(e)->OnChange = [h](QObject*) { h(); }; },
         typed(Qt::Key_Down)},
        {"image list, OnSelect",
         [](QWidget* w) -> TExCustomDropDown* {
             auto* e = TExCustomDropDown::CreateDropDown<TExImagePickerDropDown>(w);
             for (const char* t : {"one", "two", "three"}) e->Items().Add().SetCaption(QString::fromLatin1(t));
             return e;
         },
         [](TExCustomDropDown* e, Handler h) { as<TExImagePickerDropDown>(e)->OnSelect = [h](QObject*) { h(); }; },
         typed(Qt::Key_Down)},
        {"detail list, OnSelect",
         [](QWidget* w) -> TExCustomDropDown* {
             auto* e = TExCustomDropDown::CreateDropDown<TExDetailDropDown>(w);
             for (const char* t : {"one", "two", "three"}) e->Items().Add().SetCaption(QString::fromLatin1(t));
             return e;
         },
         [](TExCustomDropDown* e, Handler h) { as<TExDetailDropDown>(e)->OnSelect = [h](QObject*) { h(); }; },
         typed(Qt::Key_Down)},
        {"track bar, OnChange",
         [](QWidget* w) -> TExCustomDropDown* {
             auto* e = TExCustomDropDown::CreateDropDown<TExTrackBarDropDown>(w);
             e->SetPosition(3);
             return e;
         },
         [](TExCustomDropDown* e, Handler h) { as<TExTrackBarDropDown>(e)->OnChange = [h](QObject*) { h(); }; },
         typed(Qt::Key_Up)},
        {"time picker, the clock turned an hour, OnTimeChange",
         [](QWidget* w) -> TExCustomDropDown* {
             auto* e = TExCustomDropDown::CreateDropDown<TExTimePickerDropDown>(w);
             e->Animation = false;
             e->ShowTimePicker = true;  // its time follows the clock and tells OnTimeChange
             return e;
         },
         [](TExCustomDropDown* e, Handler h) { as<TExTimePickerDropDown>(e)->OnTimeChange = [h](QObject*) { h(); }; },
         [](TExCustomDropDown* e) { keyTo(e->DropDownForm(), Qt::Key_PageUp); }},
        {"calculator, OnChange",
         [](QWidget* w) -> TExCustomDropDown* { return TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(w); },
         [](TExCustomDropDown* e, Handler h) { as<TExCalculatorDropdown>(e)->OnChange = [h](QObject*) { h(); }; },
         typed(Qt::Key_7, "7")},
        {"memo, a letter typed into it, OnMemoChange",
         [](QWidget* w) -> TExCustomDropDown* { return TExCustomDropDown::CreateDropDown<TExMemoDropDown>(w); },
         [](TExCustomDropDown* e, Handler h) { as<TExMemoDropDown>(e)->OnMemoChange = [h](QObject*) { h(); }; },
         [](TExCustomDropDown* e) { keyTo(as<TExMemoDropDown>(e)->Memo(), Qt::Key_X, QStringLiteral("x")); }},
    };
}

}  // namespace

TEST(PopupWindowFreedByChoice, EachKindsChoiceHandlerFreeingTheWindowEndsTheStep) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        testing_support::RecordingDialogs dialogs;
        auto* window = new QWidget;
        const QPointer<QWidget> keepWindow(window);
        const QPointer<TExCustomDropDown> edit(k.make(window));
        edit->setGeometry(10, 10, 150, 22);
        window->resize(300, 100);
        window->show();
        QApplication::setActiveWindow(window);
        edit->setFocus();
        QApplication::processEvents();
        edit->ShowDropDown();
        QApplication::processEvents();
        ASSERT_TRUE(edit->DroppedDown());
        const QPointer<TDropDownForm> form(edit->DropDownForm());
        int calls = 0;
        k.onChoice(edit, [&] {
            if (calls++ == 0) delete keepWindow.data();
        });
        k.choose(edit);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(keepWindow.isNull());
        EXPECT_TRUE(edit.isNull());
        EXPECT_TRUE(form.isNull());
        EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
        delete keepWindow.data();
    }
}

// The same choice whose handler only hides the window (a dialog closed without being freed): the
// pop-up closes as by a click elsewhere, but only once the handler has returned, never inside it,
// so the closing's handlers do not run nested in the choice's.
TEST(PopupWindowFreedByChoice, EachKindsChoiceHandlerHidingTheWindowIsNotEnteredAgainWhileItRuns) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        testing_support::RecordingDialogs dialogs;
        QWidget window;
        const QPointer<TExCustomDropDown> edit(k.make(&window));
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        edit->ShowDropDown();
        QApplication::processEvents();
        ASSERT_TRUE(edit->DroppedDown());
        int calls = 0, running = 0, deepest = 0;
        k.onChoice(edit, [&] {
            ++calls;
            deepest = std::max(deepest, ++running);
            window.hide();
            --running;
        });
        k.choose(edit);
        QApplication::processEvents();
        ASSERT_TRUE(edit);
        EXPECT_GE(calls, 1);
        EXPECT_EQ(deepest, 1) << "the handler ran again inside itself";
        EXPECT_FALSE(edit->DroppedDown());
        EXPECT_FALSE(edit->DropDownForm() && edit->DropDownForm()->isVisible());
        EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
    }
}
