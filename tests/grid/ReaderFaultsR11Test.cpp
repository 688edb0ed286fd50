// Faults found by reading the grid's scroll answers: a write that may scroll a grid runs the scroll
// handler in its middle, which may free the grid or what owns it, and the step that made the write
// must stop there. The sanitizers watch the tests below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>
#include <string>

#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

namespace {

// A grid drop-down of many rows whose chosen item lies far down the list, so that its opening
// scrolls the pop-up grid. The program's scroll handler of the pop-up grid frees the drop-down
// (or its pop-up grid) on its call number `at`.
struct OpenCase {
    const char* name;
    bool sorted;       // the pop-up sorts its rows at the opening
    bool freeGrid;     // the handler frees the pop-up grid, not the drop-down
};

int openFreeingAt(const OpenCase& c, int at) {
    QWidget window;
    QPointer<TCustomExGridDropDown> edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    edit->Columns().Add().Header = QStringLiteral("Name");
    edit->Columns().Add().Header = QStringLiteral("Number");
    for (int i = 0; i < 80; ++i)
        edit->Items().Add().SetText({QStringLiteral("item %1").arg(99 - i, 2, 10, QLatin1Char('0')), QString::number(i)});
    if (c.sorted) edit->Sorting = gsSingleColumn;
    edit->Loaded();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // A first opening makes the pop-up grid; the program then picks its sort column.
    edit->ShowDropDown();
    edit->HideDropDown(true);
    QApplication::processEvents();
    QPointer<TExColGrid> grid = edit->GetDropDownGrid();
    if (!grid) {
        ADD_FAILURE() << "no pop-up grid after an opening";
        return 0;
    }
    if (c.sorted) grid->SortSettings().SetColumn(0);
    (void)edit->SetItemIndex(70);
    int calls = 0;
    edit->OnGridTopLeftChanged = [&](QObject*) {
        if (++calls != at) return;
        if (c.freeGrid) delete grid.data();
        else delete edit.data();
    };
    edit->ShowDropDown();
    QApplication::processEvents();
    if (edit) {
        edit->OnGridTopLeftChanged = nullptr;
        delete edit.data();
    }
    return calls;
}

}  // namespace

// Opening the grid drop-down on an item far down its list scrolls the pop-up grid more than once
// (its row made current, the sort that follows, its columns sized to the pop-up and its top row
// brought to the current one). Whatever call of the program's scroll handler frees the drop-down
// or its pop-up grid, the opening stops there. It does not on a sorting drop-down: after the sort
// the chosen item's row is made current with the public row write, whose scroll handler may free
// the drop-down, and the opening goes on writing the drop-down's own fields
// (TCustomExGridDropDown::BeforeDropDown, the chosen row after QSort).
TEST(ReaderFaultsR11, DISABLED_GridDropDownOpeningStopsWhereItsScrollHandlerFreedIt) {
    const OpenCase cases[] = {
        {"unsorted, frees the drop-down", false, false},
        {"unsorted, frees the pop-up grid", false, true},
        {"sorted, frees the drop-down", true, false},
        {"sorted, frees the pop-up grid", true, true},
    };
    for (const OpenCase& c : cases) {
        // How often an opening that frees nothing scrolls the pop-up grid.
        const int scrolls = openFreeingAt(c, 0);
        SCOPED_TRACE(c.name);
        EXPECT_GT(scrolls, 0) << "the opening never scrolled the pop-up grid: the case shows nothing";
        for (int at = 1; at <= scrolls; ++at) {
            SCOPED_TRACE(testing::Message() << "freed at scroll " << at << " of " << scrolls);
            EXPECT_EQ(openFreeingAt(c, at), at) << "the scroll handler was called again after it freed";
        }
    }
}
