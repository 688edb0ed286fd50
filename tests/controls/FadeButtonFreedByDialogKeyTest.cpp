// Enter on a window with a default button, Esc on one with a cancel button: the button's click
// runs the program's handler, which may free the button or its whole window (the dialog closed and
// deleted from its Cancel handler). The key must then end there: no other control of the freed
// window is asked for it, nothing of it is read (AddressSanitizer watches the run).
#include "controls/FadeButton.h"
#include "platform/Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <string>

namespace {

enum class Road {
    ToTheWindow,       // the key is sent to the window itself
    FromTheFocus,      // the key goes to the focused edit, which leaves it to its window
    WindowsOwnButton,  // the button is the window's cancel or default button, not marked itself
};

struct Case {
    const char* name;
    int key;
    bool freeWindow;  // the handler frees the window, else only the button
    Road road;
};

const Case kCases[] = {
    {"EscFreesTheWindow", Qt::Key_Escape, true, Road::ToTheWindow},
    {"EscFreesTheButton", Qt::Key_Escape, false, Road::ToTheWindow},
    {"EnterFreesTheWindow", Qt::Key_Return, true, Road::ToTheWindow},
    {"EnterFreesTheButton", Qt::Key_Return, false, Road::ToTheWindow},
    {"EscFromTheFocusFreesTheWindow", Qt::Key_Escape, true, Road::FromTheFocus},
    {"EnterFromTheFocusFreesTheWindow", Qt::Key_Return, true, Road::FromTheFocus},
    {"EscToTheWindowsCancelButtonFreesTheWindow", Qt::Key_Escape, true, Road::WindowsOwnButton},
    {"EnterToTheWindowsDefaultButtonFreesTheWindow", Qt::Key_Return, true, Road::WindowsOwnButton},
    {"EscToTheWindowsCancelButtonFreesTheButton", Qt::Key_Escape, false, Road::WindowsOwnButton},
};

class FadeButtonFreedByDialogKey : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(FadeButtonFreedByDialogKey, TheKeyEndsWithTheFreedControls) {
    const Case& c = GetParam();
    auto* form = new plat::TForm;
    form->resize(300, 200);
    auto* button = new TFadeButton(form);
    button->setGeometry(10, 10, 100, 28);
    button->SetCaption(QStringLiteral("Cancel"));
    if (c.road == Road::WindowsOwnButton) {
        if (c.key == Qt::Key_Escape) form->SetCancelButton(button);
        else form->SetDefaultButton(button);
    } else if (c.key == Qt::Key_Escape) {
        button->SetCancel(true);
    } else {
        button->SetDefault(true);
    }
    // More controls after the button, some of them buttons that answer dialog keys too.
    auto* second = new TFadeButton(form);
    second->setGeometry(120, 10, 100, 28);
    auto* edit = new QLineEdit(form);
    edit->setGeometry(10, 60, 200, 24);
    QPointer<QWidget> watchForm(form), watchButton(button);
    int clicks = 0;
    button->OnClick = [&](QObject*) {
        ++clicks;
        if (c.freeWindow) delete form;
        else delete button;
    };
    form->show();
    QApplication::processEvents();
    edit->setFocus();
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QApplication::sendEvent(c.road == Road::FromTheFocus ? static_cast<QWidget*>(edit) : form, &press);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(watchButton.isNull());
    if (c.freeWindow) EXPECT_TRUE(watchForm.isNull());
    if (!c.freeWindow && watchForm) {
        // The same key again: the freed button is not asked, and nothing else clicks.
        QKeyEvent again(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(form, &again);
        QApplication::processEvents();
        EXPECT_EQ(clicks, 1);
    }
    delete watchForm.data();
}

INSTANTIATE_TEST_SUITE_P(Keys, FadeButtonFreedByDialogKey, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
