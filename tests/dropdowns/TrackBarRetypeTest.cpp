// The track bar drop-down with its edit open to typing, as a user retypes its number.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "dropdowns/ExTrackBarDropDown.h"
#include "tests/support/TestSupport.h"

using namespace dropdowns;

// Retyping the number goes through an empty text: that step is the user's typing, not a fault to
// report in an error box, and the number typed next becomes the position.
TEST(TrackBarDropDown, RetypingTheNumberShowsNoError) {
    testing_support::RecordingDialogs dialogs;
    QWidget window;
    auto* edit = TExCustomDropDown::CreateDropDown<TExTrackBarDropDown>(&window);
    edit->SetEditorEnabled(true);
    edit->SetPosition(5);
    edit->move(10, 10);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->SelectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_7);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.errors().join(QStringLiteral(" | ")).toStdString(), "") << "an error box for the moment the edit was empty";
    EXPECT_EQ(edit->Position(), 7);
    delete edit;
}
