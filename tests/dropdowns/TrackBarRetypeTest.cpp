// The track bar drop-down with its edit open to typing, as a user retypes its number, and closed by
// the program over a text that is no number.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "dropdowns/ExTrackBarDropDown.h"
#include "tests/support/TestSupport.h"
#include "platform/Guard.h"

#include <QSlider>
#include <functional>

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

// The pop-up closed by the program (the window or the edit hidden, a plain close) confirms nothing
// and gives nothing back: the text the track bar wrote stays, and the text the program wrote before
// the opening, no number, is not read again, so no conversion error shows.
TEST(TrackBarDropDown, AClosingByTheProgramRaisesNothingOverTextThatIsNoNumber) {
    struct Case {
        const char* name;
        std::function<void(QWidget&, TExTrackBarDropDown&)> close;
    } cases[] = {
        {"the window hidden", [](QWidget& window, TExTrackBarDropDown&) { window.hide(); }},
        {"the edit hidden", [](QWidget&, TExTrackBarDropDown& edit) { edit.hide(); }},
        {"a plain close", [](QWidget&, TExTrackBarDropDown& edit) { edit.HideDropDown(); }},
    };
    for (const Case& c : cases) {
        testing_support::RecordingDialogs dialogs;
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TExTrackBarDropDown>(&window);
        edit->SetPosition(5);
        edit->move(10, 10);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        plat::guarded([&] { (void)edit->SetText(QStringLiteral("x")); });
        ASSERT_EQ(dialogs.errors().size(), 1) << c.name;
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown()) << c.name;
        edit->TrackBar()->setValue(7);
        c.close(window, *edit);
        QApplication::processEvents();
        EXPECT_FALSE(edit->DroppedDown()) << c.name;
        EXPECT_EQ(dialogs.errors().size(), 1) << c.name << ": " << dialogs.errors().join(" | ").toStdString();
        EXPECT_EQ(edit->Text(), "7") << c.name;
        EXPECT_EQ(edit->Position(), 7) << c.name;
        delete edit;
    }
}
