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

struct Case {
    const char* name;
    int key;
    bool freeWindow;  // the handler frees the window, else only the button
};

const Case kCases[] = {
    {"EscFreesTheWindow", Qt::Key_Escape, true},
    {"EscFreesTheButton", Qt::Key_Escape, false},
    {"EnterFreesTheWindow", Qt::Key_Return, true},
    {"EnterFreesTheButton", Qt::Key_Return, false},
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
    if (c.key == Qt::Key_Escape) button->SetCancel(true);
    else button->SetDefault(true);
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
    QApplication::sendEvent(form, &press);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(watchButton.isNull());
    if (c.freeWindow) EXPECT_TRUE(watchForm.isNull());
    delete watchForm.data();
}

INSTANTIATE_TEST_SUITE_P(Keys, FadeButtonFreedByDialogKey, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
