// Faults found by reading and driving the colour picker, each held by a disabled test until it is
// mended. Run with --gtest_also_run_disabled_tests: each fails (a sanitizer report or a failed
// expectation).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExItemSelector.h"

using namespace plat;
using namespace dropdowns;

namespace {

void sendKey(QWidget* w, Qt::Key k) {
    const QPointer<QWidget> target(w);
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

}  // namespace

// Enter in the open pop-up over a hot colour chooses that colour; the choice raises OnSelect, and a
// handler that frees the picker there is the program's right. Should: the key's handling stops once
// the picker is gone. Does: the key-down goes on with the freed picker (the choice made over the hot
// item is not followed by a check that the picker survived): heap-use-after-free. Both pop-up styles
// that know a hot item take this road: the list and the palette.
TEST(ReaderFaultsR8, DISABLED_EnterOverAHotColourWhoseSelectHandlerFreesThePicker) {
    for (const TColorSelectionStyle style : {csList, csDiscrete}) {
        SCOPED_TRACE(int(style));
        QWidget window;
        QPointer<TExColorPickerDropDown> edit = TExCustomDropDown::CreateDropDown<TExColorPickerDropDown>(&window);
        edit->AddDefaultColors();
        edit->SetColorSelectionStyle(style);
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        edit->ShowDropDown();
        QApplication::processEvents();
        ASSERT_TRUE(edit->DroppedDown());
        QWidget* keysTo = nullptr;
        if (style == csList) {
            TExCustomItemSelector* list = edit->ItemSelector();
            ASSERT_NE(list, nullptr);
            const QPoint over = list->Items().Items(5).Rect().toQRect().center();
            QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(list->Panel()->mapToGlobal(over)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list->Panel(), &move);
            ASSERT_EQ(list->ItemHot(), 5);
            keysTo = list;
        } else {
            TCustomColorSelector* palette = edit->ColorSelector();
            ASSERT_NE(palette, nullptr);
            palette->SetItemHot(5);
            ASSERT_EQ(palette->ItemHot(), 5);
            keysTo = palette;
        }
        edit->OnSelect = [&edit](QObject*) { delete edit.data(); };
        sendKey(keysTo, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(edit.isNull());
    }
}
