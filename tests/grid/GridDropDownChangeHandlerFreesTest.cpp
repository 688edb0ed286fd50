// Change handlers that delete the grid drop-down on the roads where a text write is followed by
// more work on the edit: the search in the open pop-up grid (a letter, Backspace) and the closed
// edit's keys (a letter that completes, Enter, Esc). Each road stops where the edit went; one that
// goes on with the freed edit stops the test program under the sanitizers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <string>

#include "grid/ExCustomGridDropDown.h"
#include "tests/support/SendKey.h"

namespace {

struct Road {
    const char* name;
    bool inThePopup;    // the key goes to the open pop-up grid, else to the closed edit
    const char* start;  // the text written before the handler is set
    Qt::Key key;
    const char* text;
};

using testing_support::sendKey;

class GridDropDownFreeingChangeHandler : public testing::TestWithParam<Road> {};

}  // namespace

TEST_P(GridDropDownFreeingChangeHandler, TheKeyStopsWhereTheEditWent) {
    const Road& r = GetParam();
    QWidget window;
    QPointer<TCustomExGridDropDown> edit =
        dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    edit->Columns().Add().Header = QStringLiteral("Fruit");
    for (const char* t : {"Apple", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->Loaded();
    if (*r.start) ASSERT_TRUE(edit->SetText(QString::fromLatin1(r.start)));
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    if (r.inThePopup) {
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown());
    }
    edit->OnChange = [&edit](QObject*) { delete edit.data(); };
    sendKey(r.inThePopup ? static_cast<QWidget*>(edit->GetDropDownGrid()) : edit.data(), r.key,
            QString::fromLatin1(r.text));
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler did not run";
}

// "banana" names Banana in another letter case: Enter and Esc rewrite it.
INSTANTIATE_TEST_SUITE_P(Roads, GridDropDownFreeingChangeHandler,
                         testing::Values(Road{"SearchLetterInThePopup", true, "", Qt::Key_B, "b"},
                                         Road{"BackspaceInThePopup", true, "Apple", Qt::Key_Backspace, "\b"},
                                         Road{"LetterThatCompletes", false, "", Qt::Key_A, "a"},
                                         Road{"EnterOnTheClosedEdit", false, "banana", Qt::Key_Return, "\r"},
                                         Road{"EscOnTheClosedEdit", false, "banana", Qt::Key_Escape, ""}),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });
