// The opening of every drop-down stops when something run before it hides or frees the edit or the
// window holding it: no pop-up stays on screen for an edit nobody sees or that is gone. Generated
// over the drop-down classes of the handler table (read from the headers, so a new member joins by
// itself) x what runs before the opening (OnBeforeDropDown, OnDropDown, and the class's own
// before-drop-down step as a descendant replaces it, running after the class's step) x what it does
// (hide the edit, hide its window, free the edit, free its window). Each case opens by F4 and by
// the drop-down button, on an edit of its own each time, in a child process: a freed object used
// again ends the child with the sanitizer's report; an exception that reached an event's guard
// fails the case.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <iostream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "dropdowns/DovUzerAdevButtons.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "grid/ExGrid.h"
#include "tests/matrix/HandlerMatrix.h"
#include "tests/support/TestSupport.h"

namespace matrix {
namespace {

// What runs before the opening: a handler member of the class, or its own step.
const char* const kBefore[] = {"OnBeforeDropDown", "OnDropDown", "BeforeDropDownStep"};
const Action kActions[] = {Action::HideControl, Action::HideWindow, Action::FreeControl, Action::FreeWindow};
enum class Road { F4, Button };

struct OpeningCase {
    const Class* cls;
    std::string before;
    Action action;
    std::string name;
};

void PrintTo(const OpeningCase& c, std::ostream* os) {
    *os << c.name;
}

std::string identifier(const QString& s) {
    std::string out;
    for (QChar ch : s) out += ch.isLetterOrNumber() ? char(ch.unicode()) : '_';
    return out;
}

std::vector<OpeningCase> openingCases() {
    std::vector<OpeningCase> out;
    for (const Class& c : classes()) {
        if (!c.dropDown) continue;
        for (const char* before : kBefore)
            for (Action a : kActions)
                out.push_back({&c, before, a, identifier(c.name) + "_" + before + "_" + actionName(a)});
    }
    return out;
}

// The grid's editors stand only on a string grid: they refuse any other owner.
QWidget* makeEdit(const OpeningCase& c, QWidget* window, const Act& ownStep) {
    try {
        return c.cls->dropDown->make(window, ownStep);
    } catch (const std::exception&) {
        auto* grid = new TExStringGrid(window);
        grid->setGeometry(0, 0, 400, 300);
        return c.cls->dropDown->make(grid, ownStep);
    }
}

void sendKey(QWidget* target, int key) {
    QPointer<QWidget> keep(target);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (!keep) return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// One road on an edit of its own; the failures are written out, and counted.
int runRoad(const OpeningCase& c, Road road) {
    int failures = 0;
    auto fail = [&](const std::string& what) {
        ++failures;
        std::cout << (road == Road::F4 ? "[F4] " : "[button] ") << what << "\n";
    };
    auto* window = new QWidget;
    window->resize(420, 320);
    QPointer<QWidget> watchWindow(window);
    QPointer<QWidget> edit;
    bool fired = false;
    const Act act = [&](const HandlerArgs&) {
        if (fired) return;
        fired = true;
        switch (c.action) {
            case Action::HideControl:
                if (edit) edit->hide();
                break;
            case Action::HideWindow:
                if (watchWindow) watchWindow->hide();
                break;
            case Action::FreeControl: delete edit.data(); break;
            case Action::FreeWindow: delete watchWindow.data(); break;
            default: break;
        }
    };
    const bool ownStep = c.before == "BeforeDropDownStep";
    edit = makeEdit(c, window, ownStep ? act : Act());
    if (!ownStep) {
        bool set = false;
        for (const Handler& h : c.cls->handlers)
            if (h.name == QString::fromStdString(c.before)) set = h.set && h.set(edit, act);
        if (!set) {
            fail("the handler " + c.before + " is not reachable");
            delete window;
            return failures;
        }
    }
    edit->setGeometry(10, 10, 200, 24);
    window->show();
    QApplication::setActiveWindow(window);
    edit->setFocus();
    QApplication::processEvents();

    auto* dropDown = static_cast<dropdowns::TExCustomDropDown*>(edit.data());
    if (road == Road::F4) {
        sendKey(edit, Qt::Key_F4);
    } else if (dropdowns::TDropDownEditButton* b = dropDown->Button(); b && b->Button()) {
        QTest::mouseClick(b->Button(), Qt::LeftButton);
    } else {
        fail("the edit has no drop-down button");
    }
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (!fired) fail("the opening did not reach " + c.before);
    for (QWidget* w : QApplication::allWidgets())
        if (auto* form = dynamic_cast<dropdowns::TDropDownForm*>(w); form && form->isVisible())
            fail("a pop-up is on screen for an edit that is hidden or gone");
    if (edit && static_cast<dropdowns::TExCustomDropDown*>(edit.data())->DroppedDown())
        fail("the edit counts itself dropped down");
    delete watchWindow.data();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return failures;
}

int runOpening(const OpeningCase& c) {
    testing_support::RecordingDialogs dialogs;
    int failures = runRoad(c, Road::F4) + runRoad(c, Road::Button);
    if (!dialogs.errors().isEmpty()) {
        std::cout << "an exception reached an event's guard: " << dialogs.errors().join(u'|').toStdString() << "\n";
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

class DropDownOpening : public testing::TestWithParam<OpeningCase> {};

TEST_P(DropDownOpening, StopsForAHiddenOrFreedEdit) {
    const OpeningCase& c = GetParam();
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        int code = 1;
        try {
            code = runOpening(c);
        } catch (const std::exception& e) {
            std::cout << "an exception left the case: " << e.what() << "\n";
        }
        std::cout.flush();
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) FAIL() << "the case ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a sanitizer report or a failed check above";
}

INSTANTIATE_TEST_SUITE_P(Cases, DropDownOpening, testing::ValuesIn(openingCases()),
                         [](const testing::TestParamInfo<OpeningCase>& info) { return info.param.name; });

// The table holds every member of the drop-down family the handler table lists, the grid's editors
// among them.
TEST(DropDownOpeningTable, EveryDropDownClassIsChecked) {
    std::vector<std::string> names;
    for (const Class& c : classes())
        if (c.dropDown) names.push_back(c.name.toStdString());
    std::cout << "[ opening  ] " << names.size() << " drop-down classes x " << std::size(kBefore) << " x "
              << std::size(kActions) << " actions = " << openingCases().size() << " cases, each by 2 roads\n";
    for (const char* expected :
         {"dropdowns::TExTrackBarDropDown", "dropdowns::TExMemoDropDown", "dropdowns::TExCalculatorDropdown",
          "dropdowns::TExTimePickerDropDown", "dropdowns::TExDetailDropDown", "dropdowns::TExMultiColumnDropDown",
          "dropdowns::TExColorPickerDropDown", "dropdowns::TExImagePickerDropDown", "TCustomExGridDropDown",
          "TGridTrackbarDropDown", "TGridExGridDropDown"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

}  // namespace
}  // namespace matrix
