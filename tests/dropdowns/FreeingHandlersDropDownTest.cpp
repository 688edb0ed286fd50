// Handlers that free the drop-down while its pop-up is being used: a row clicked or a key typed
// in the open pop-up whose change or select handler deletes the edit. Nothing may touch the freed
// edit afterwards (the sanitizers tell).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QKeyEvent>
#include <QMouseEvent>

#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExMemoDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "dropdowns/ExTimePickerDropDown.h"
#include "dropdowns/ExTrackBarDropDown.h"

using namespace plat;
using namespace dropdowns;

namespace {

struct Opened {
    QWidget window;
    QPointer<TExMultiColumnDropDown> edit;
    Opened() {
        edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
        for (const char* t : {"Apple", "Apricot", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->EndUpdate();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        edit->ShowDropDown();
    }
};

// A press and a release sent as the window system sends them: the release only to a widget that
// is still there.
void click(QWidget* w, QPoint at) {
    const QPointer<QWidget> target(w);
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (!target) return;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void key(QWidget* w, Qt::Key k) {
    const QPointer<QWidget> target(w);
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_B ? QStringLiteral("b") : QString());
    QApplication::sendEvent(w, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, k == Qt::Key_B ? QStringLiteral("b") : QString());
    QApplication::sendEvent(target, &release);
}

}  // namespace

TEST(FreeingHandlersDropDown, MultiColumnRowClickWhoseHandlerFreesTheEdit) {
    enum Where { Change, Select };
    for (Where where : {Change, Select}) {
        Opened o;
        ASSERT_TRUE(o.edit->DroppedDown());
        TExColGrid* grid = o.edit->Grid();
        ASSERT_NE(grid, nullptr);
        auto free = [&o](QObject*) { delete o.edit.data(); };
        if (where == Change)
            o.edit->OnChange = free;
        else
            o.edit->OnSelect = free;
        const TRect r = grid->CellRect(0, 3);
        click(grid->viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
        QApplication::processEvents();
        EXPECT_TRUE(o.edit.isNull()) << where;
    }
}

TEST(FreeingHandlersDropDown, MultiColumnMoveKeyInThePopupWhoseHandlerFreesTheEdit) {
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape}) {
        Opened o;
        ASSERT_TRUE(o.edit->DroppedDown());
        TExColGrid* grid = o.edit->Grid();
        o.edit->OnChange = [&o](QObject*) { delete o.edit.data(); };
        o.edit->OnDropUp = [&o](QObject*, bool) { delete o.edit.data(); };
        key(grid->viewport(), k);
        QApplication::processEvents();
        EXPECT_TRUE(o.edit.isNull()) << k;
    }
}

// Down on the closed edit steps to an item; a change handler that frees the edit ends the step.
TEST(FreeingHandlersDropDown, MultiColumnDownOnTheClosedEditWhoseHandlerFreesIt) {
    QWidget window;
    QPointer<TExMultiColumnDropDown> edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
    for (const char* t : {"Apple", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->EndUpdate();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    key(edit, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull());
}

// Keys on the other members whose change handler frees the edit: the step ends there.
namespace {

template <class T, class Prep>
void keyFreeingIt(Prep prep, Qt::Key k, const char* text, bool open) {
    QWidget window;
    QPointer<T> edit = TExCustomDropDown::CreateDropDown<T>(&window);
    prep(*edit);
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    if (open) edit->ShowDropDown();
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    const QPointer<QWidget> target(edit.data());
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(target, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(target, &release);
    }
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull());
}

}  // namespace

TEST(FreeingHandlersDropDown, TrackBarUpAndDownWhoseHandlerFreesTheEdit) {
    keyFreeingIt<TExTrackBarDropDown>([](TExTrackBarDropDown&) {}, Qt::Key_Down, "", false);
    keyFreeingIt<TExTrackBarDropDown>([](TExTrackBarDropDown& e) { e.SetPosition(3); }, Qt::Key_Up, "", true);
}

TEST(FreeingHandlersDropDown, TimePickerDownAndMemoLetterWhoseHandlerFreesTheEdit) {
    keyFreeingIt<TExTimePickerDropDown>([](TExTimePickerDropDown&) {}, Qt::Key_Down, "", false);
    keyFreeingIt<TExMemoDropDown>([](TExMemoDropDown&) {}, Qt::Key_X, "x", false);
}

// The pop-up form tells its hide handler once Qt's hiding is over: a handler that frees the form
// leaves nothing of it to Qt's own steps after the hide event. The edit hiding its pop-up hears of it
// before its own call returns.
TEST(FreeingHandlersDropDown, AHideHandlerThatFreesThePopupForm) {
    struct Case {
        const char* name;
        bool byTheEdit;  // else the program hides a pop-up form of its own
    };
    for (const Case c : {Case{"the program hides its own form", false}, Case{"the edit closes its pop-up", true}}) {
        SCOPED_TRACE(c.name);
        Opened o;
        QPointer<TDropDownForm> form;
        if (c.byTheEdit) {
            form = o.edit->DropDownForm();
        } else {
            form = new TDropDownForm(&o.window);
            form->resize(120, 80);
            form->show();
        }
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->isVisible());
        int hides = 0;
        const plat::TNotifyEvent own = form->OnHide;
        form->OnHide = [&hides, own, form](QObject* sender) {
            ++hides;
            if (own) own(sender);
            delete form.data();
        };
        if (c.byTheEdit)
            o.edit->HideDropDown();
        else
            form->hide();
        if (c.byTheEdit) {
            // Told before the closing returned: the edit knows its pop-up is closed.
            EXPECT_EQ(hides, 1);
            EXPECT_FALSE(o.edit->DroppedDown());
        }
        QApplication::processEvents();
        EXPECT_EQ(hides, 1);
        EXPECT_TRUE(form.isNull());
    }
}
