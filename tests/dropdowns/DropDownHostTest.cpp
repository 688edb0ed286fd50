// Every member outlives the window its pop-up was put on: the edit moves to another window, the
// first one closes and takes the pop-up along, and the edit opens a new one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>
#include <typeinfo>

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

// Opens and closes the pop-up of a T once on a first window, moves the edit to a second, destroys
// the first and opens the pop-up again. A failed ASSERT returns from this function only, so the
// caller still goes on to the next type.
template <class T>
void outlivesTheFirstWindow() {
    // The checks below sit on the same lines for each T, so the type's name in the trace tells
    // which one failed.
    SCOPED_TRACE(typeid(T).name());
    testing_support::RecordingDialogs dialogs;
    auto first = std::make_unique<QWidget>();
    first->resize(300, 200);
    first->show();
    T* edit = TExCustomDropDown::CreateDropDown<T>(first.get());
    edit->show();
    // Qt gives the keyboard focus to a widget only in the active window, so activation comes
    // before setFocus.
    QApplication::setActiveWindow(first.get());
    edit->setFocus();
    QApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_F4);
    ASSERT_TRUE(edit->DroppedDown());
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_FALSE(edit->DroppedDown());

    QWidget second;
    second.resize(300, 200);
    second.show();
    // The move must come before first.reset(): a QWidget deletes its children, and the edit would
    // go with the window. setParent also hides the widget, hence the second show().
    edit->setParent(&second);
    edit->show();
    first.reset();
    // Asked when the first window is already gone, so the edit must answer without touching a
    // pop-up destroyed with it.
    EXPECT_FALSE(edit->DroppedDown());

    QApplication::setActiveWindow(&second);
    edit->setFocus();
    QApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_F4);
    ASSERT_TRUE(edit->DropDownForm());
    EXPECT_TRUE(edit->DroppedDown() && edit->DropDownForm()->isVisible());
    EXPECT_EQ(edit->DropDownForm()->parentWidget(), &second);
    // A digit, a letter and an arrow are sent to whatever form T has. What they do there is not
    // checked, only that no error is recorded by the end.
    QTest::keyClicks(edit->DropDownForm(), "1a");
    QTest::keyClick(edit->DropDownForm(), Qt::Key_Down);
    QTest::keyClick(edit->DropDownForm(), Qt::Key_Escape);
    EXPECT_FALSE(edit->DroppedDown());
    // Rendering into a pixmap runs the edit's painting once more before the errors are read.
    edit->grab();
    EXPECT_EQ(dialogs.errors(), QStringList());
    delete edit;
}

}  // namespace

TEST(DropDownHost, EveryMemberOutlivesTheWindowItsPopupWasPutOn) {
    outlivesTheFirstWindow<TExCalculatorDropdown>();
    outlivesTheFirstWindow<TExMultiColumnDropDown>();
    outlivesTheFirstWindow<TExTrackBarDropDown>();
    outlivesTheFirstWindow<TExMemoDropDown>();
    outlivesTheFirstWindow<TExDetailDropDown>();
    outlivesTheFirstWindow<TExTimePickerDropDown>();
    outlivesTheFirstWindow<TExColorPickerDropDown>();
    outlivesTheFirstWindow<TExImagePickerDropDown>();
}

namespace {

// Destroys the window with the pop-up still open, either with the edit on it or, with editFirst,
// after the edit was deleted by itself.
template <class T>
void windowGoesWhileOpen(bool editFirst) {
    SCOPED_TRACE(testing::Message() << typeid(T).name() << (editFirst ? " edit first" : " window first"));
    testing_support::RecordingDialogs dialogs;
    auto* window = new QWidget;
    window->resize(300, 200);
    window->show();
    T* edit = TExCustomDropDown::CreateDropDown<T>(window);
    edit->show();
    QApplication::setActiveWindow(window);
    edit->setFocus();
    QApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_F4);
    ASSERT_TRUE(edit->DroppedDown());
    // A QPointer turns null when its object is destroyed, so it can be read after the deletions,
    // where a plain pointer would dangle.
    QPointer<QWidget> form = edit->DropDownForm();
    if (editFirst) delete edit;
    delete window;
    QApplication::processEvents();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(dialogs.errors(), QStringList());
}

}  // namespace

TEST(DropDownHost, TheWindowOrTheEditGoesWhileThePopupIsOpen) {
    for (bool editFirst : {false, true}) {
        windowGoesWhileOpen<TExCalculatorDropdown>(editFirst);
        windowGoesWhileOpen<TExMultiColumnDropDown>(editFirst);
        windowGoesWhileOpen<TExTrackBarDropDown>(editFirst);
        windowGoesWhileOpen<TExMemoDropDown>(editFirst);
        windowGoesWhileOpen<TExDetailDropDown>(editFirst);
        windowGoesWhileOpen<TExTimePickerDropDown>(editFirst);
        windowGoesWhileOpen<TExColorPickerDropDown>(editFirst);
        windowGoesWhileOpen<TExImagePickerDropDown>(editFirst);
    }
}

// The label must have changed parents before the first window is destroyed. Left behind as its
// child, it would be deleted there, and the caption read afterwards would be lost.
TEST(DropDownHost, TheLabelGoesAlongToTheEditsNewWindow) {
    auto first = std::make_unique<QWidget>();
    QWidget second;
    auto* edit = TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(first.get());
    edit->SetLabelCaption(QStringLiteral("Value"));
    ASSERT_NE(edit->Label(), nullptr);
    edit->setParent(&second);
    EXPECT_EQ(edit->Label()->parentWidget(), &second);
    first.reset();
    ASSERT_NE(edit->Label(), nullptr);
    EXPECT_EQ(edit->LabelCaption(), QStringLiteral("Value"));
    delete edit;
}
