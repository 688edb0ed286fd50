// Faults found by reading the scroll answers of the multi-column drop-down's pop-up grid: a write
// that may scroll the grid runs its scroll handler in the middle, which may free the drop-down,
// and the step that made the write must stop there. The sanitizers watch the tests below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "dropdowns/ExMultiColumnDropDown.h"

using namespace dropdowns;

namespace {

// Opens a multi-column drop-down of many items on one far down the list; the program's scroll
// handler of the pop-up grid frees the drop-down on its call number `at` (0: never). Answers how
// often the handler ran.
int openFreeingAt(int at) {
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
    edit->HideDropDown(true);
    QApplication::processEvents();
    QPointer<TExColGrid> grid = edit->Grid();
    if (!grid) {
        ADD_FAILURE() << "no pop-up grid after an opening";
        return 0;
    }
    (void)edit->SetItemIndex(70);
    int calls = 0;
    grid->OnTopLeftChanged = [&](QObject*) {
        if (++calls == at) delete edit.data();
    };
    edit->ShowDropDown();
    QApplication::processEvents();
    if (grid) grid->OnTopLeftChanged = nullptr;
    delete edit.data();
    return calls;
}

}  // namespace

// Opening the multi-column drop-down on an item far down its list scrolls its pop-up grid (the
// row made current before the showing, the columns sized to the pop-up, the row made current and
// brought into view after it). Whatever call of the grid's scroll handler frees the drop-down, the
// opening stops there. It does not: the rows, options and current row are written with the
// public forms and the opening goes on with the drop-down's fields and its grid
// (TExMultiColumnDropDown::BeforeDropDown, DoShowDropDown).
TEST(ReaderFaultsR11, DISABLED_MultiColumnOpeningStopsWhereItsScrollHandlerFreedIt) {
    const int scrolls = openFreeingAt(0);
    EXPECT_GT(scrolls, 0) << "the opening never scrolled the pop-up grid: the case shows nothing";
    for (int at = 1; at <= scrolls; ++at) {
        SCOPED_TRACE(testing::Message() << "freed at scroll " << at << " of " << scrolls);
        EXPECT_EQ(openFreeingAt(at), at) << "the scroll handler was called again after it freed";
    }
}
