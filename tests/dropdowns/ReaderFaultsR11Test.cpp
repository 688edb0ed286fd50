// Faults found by reading the scroll answers of the multi-column drop-down's pop-up grid: a write
// that may scroll the grid runs its scroll handler in the middle, which may free the drop-down,
// and the step that made the write must stop there. The sanitizers watch the tests below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "dropdowns/ExMultiColumnDropDown.h"

using namespace dropdowns;

namespace {

// A multi-column drop-down of many items; the program's scroll handler of its pop-up grid frees
// the drop-down on its call number `at` (0: never) while `road` runs. Answers how often the
// handler ran.
struct Road {
    const char* name;
    bool openFirst;  // the pop-up stands open when the handler is set
    std::function<void(QPointer<TExMultiColumnDropDown>&)> run;
};

int runFreeingAt(const Road& road, int at) {
    QWidget window;
    QPointer<TExMultiColumnDropDown> edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
    edit->Columns().Add();
    edit->Columns().Add();
    for (int i = 0; i < 80; ++i)
        edit->Items().Add().SetText({QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i)});
    edit->EndUpdate();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->ShowDropDown();
    if (!road.openFirst) edit->HideDropDown(true);
    QApplication::processEvents();
    QPointer<TExColGrid> grid = edit->Grid();
    if (!grid) {
        ADD_FAILURE() << "no pop-up grid after an opening";
        return 0;
    }
    int calls = 0;
    grid->OnTopLeftChanged = [&](QObject*) {
        if (++calls == at) delete edit.data();
    };
    road.run(edit);
    QApplication::processEvents();
    if (grid) grid->OnTopLeftChanged = nullptr;
    delete edit.data();
    return calls;
}

void typeInto(QPointer<TExMultiColumnDropDown>& edit, const char* keys) {
    for (const char* k = keys; *k && edit; ++k) {
        const QString text = QString::fromLatin1(k, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key(QChar::fromLatin1(*k).toUpper().unicode()), Qt::NoModifier, text);
        QApplication::sendEvent(edit.data(), &press);
        if (!edit) break;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key(QChar::fromLatin1(*k).toUpper().unicode()), Qt::NoModifier, text);
        QApplication::sendEvent(edit.data(), &release);
        QApplication::processEvents();
    }
}

}  // namespace

// Opening the multi-column drop-down on an item far down its list, or typing such an item's name
// while it stands open, scrolls its pop-up grid (the grid refilled and sized, the row made current
// before the showing, the columns sized to the pop-up, the row made current and brought into view
// after it; the found row brought into view as the name is typed). Whatever call of the grid's
// scroll handler frees the drop-down, the step stops there. It does not: the counts, sizes,
// options and rows are written with the public forms, which answer nothing, and the step goes on
// with the drop-down's fields and its grid (TExColGrid::UpdateFromDropDown,
// TExMultiColumnDropDown::BeforeDropDown, DoShowDropDown, showRow and LookupKey after it).
TEST(ReaderFaultsR11, DISABLED_MultiColumnStepsStopWhereTheirScrollHandlerFreedTheDropDown) {
    const Road roads[] = {
        {"opening on item 70", false,
         [](QPointer<TExMultiColumnDropDown>& edit) {
             (void)edit->SetItemIndex(70);
             edit->ShowDropDown();
         }},
        {"typing item 70's name into the open pop-up", true,
         [](QPointer<TExMultiColumnDropDown>& edit) { typeInto(edit, "item 70"); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const int scrolls = runFreeingAt(road, 0);
        EXPECT_GT(scrolls, 0) << "the step never scrolled the pop-up grid: the case shows nothing";
        for (int at = 1; at <= scrolls; ++at) {
            SCOPED_TRACE(testing::Message() << "freed at scroll " << at << " of " << scrolls);
            EXPECT_EQ(runFreeingAt(road, at), at) << "the scroll handler was called again after it freed";
        }
    }
}
