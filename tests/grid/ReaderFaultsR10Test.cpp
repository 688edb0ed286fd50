// Faults found by reading, held by tests that fail until they are mended (disabled meanwhile).
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "tests/grid/EditFollowsItsCell.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

// ---- steps whose scroll handler frees the grid -------------------------------------------------
// A grid scrolled to its bottom (or right edge) scrolls when a step shortens it, and a step that
// brings the current cell into view scrolls too: OnTopLeftChanged runs in the middle of the step.
// The program's handler frees the grid there with a plain delete; the step must stop and touch
// nothing of the grid again. Each test below runs such a step; the sanitizers report the step
// reading the freed grid.
namespace {

constexpr int kRows = 40;
constexpr int kCols = 12;

struct EdgeRoad {
    const char* name;
    bool rightEdge;  // scrolled to the right edge, else to the bottom
    std::function<void(TExStringGrid&)> setup;
    std::function<void(TExStringGrid&)> run;
};

void wideLastColumn(TExStringGrid& g) { g.SetColWidths(g.ColCount() - 1, 300); }

// Runs the road on a fresh grid; tells how often the scroll handler ran and whether it freed it.
void driveFreedAtTheEdge(const EdgeRoad& road) {
    SCOPED_TRACE(road.name);
    QWidget form;
    form.resize(360, 260);
    form.show();
    auto* g = new TExStringGrid(&form);
    QPointer<TExStringGrid> keep(g);
    g->setGeometry(0, 0, 340, 240);
    g->SetColCount(kCols);
    g->SetRowCount(kRows);
    for (int r = 1; r < kRows; ++r) {
        g->SetCells(1, r, QStringLiteral("v%1").arg(kRows - r, 3, 10, QChar(u'0')));
        g->SetCells(2, r, QStringLiteral("g%1").arg(r % 3));
        for (int c = 3; c < kCols; ++c) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
    }
    g->show();
    if (road.setup) road.setup(*g);
    if (road.rightEdge)
        g->SetLeftCol(g->ColCount() - 1);  // clamped to the last page
    else
        g->SetTopRow(g->RowCount() - 1);
    QApplication::processEvents();
    ASSERT_TRUE(road.rightEdge ? g->LeftCol() > g->FixedCols() : g->TopRow() > g->FixedRows()) << "no scroll";
    int calls = 0;
    g->OnTopLeftChanged = [&](QObject*) {
        if (calls++ == 0) delete keep.data();
    };
    road.run(*g);
    EXPECT_EQ(calls, 1) << "the step did not scroll the grid";
    EXPECT_TRUE(keep.isNull());
    delete keep.data();
    QApplication::processEvents();
}

}  // namespace

// The whole-grid sort (QSort, SortByColumn, and the grouping's sort before it groups) sets the current row again
// after the rows moved, which scrolls the grid back to it; it then reads the row-changed handler
// of the freed grid (grid/ExGridSort.cpp, wholeGridSort after TBaseGrid::SetRow).
TEST(ReaderFaultsR10, DISABLED_TheWholeGridSortStopsOnceItsScrollFreedTheGrid) {
    const EdgeRoad roads[] = {
        {"sorting the whole grid", false, [](TExStringGrid& g) { g.SortSettings().SetColumn(1); },
         [](TExStringGrid& g) { g.QSort(); }},
        {"grouping, which sorts first", false, nullptr, [](TExStringGrid& g) { g.Group(2); }},
        {"sorting by another column", false, [](TExStringGrid& g) { g.SortSettings().SetColumn(1); },
         [](TExStringGrid& g) { g.SortByColumn(2); }},
    };
    for (const EdgeRoad& r : roads) driveFreedAtTheEdge(r);
}

// A filter hides the rows that fail it; the rows going scroll a grid at its bottom. The filter's
// last step then tells its progress handler, reading that handler out of the freed grid
// (grid/ExGridFilter.cpp, ApplyFilter: progress() after HideRowList).
TEST(ReaderFaultsR10, DISABLED_AFilterEndsOnceHidingItsRowsFreedTheGrid) {
    driveFreedAtTheEdge({"narrowing down to the rows with g1", false, nullptr,
                         [](TExStringGrid& g) { g.NarrowDown(QStringLiteral("g1"), 2); }});
}

// A column moved while another column is hidden gets its widths written one by one; the first
// width that scrolls a grid at its right edge frees it, and the loop goes on reading ColCount()
// and writing widths into the freed grid (grid/ExGridGroup.cpp, HandleColumnMoved: the loop
// inside one runOut is checked only after it has run).
TEST(ReaderFaultsR10, DISABLED_AColumnMovedAmongHiddenColumnsStopsOnceAWidthFreedTheGrid) {
    driveFreedAtTheEdge({"moving the wide last column first, a column hidden", true,
                         [](TExStringGrid& g) {
                             g.HideColumn(4);
                             wideLastColumn(g);
                         },
                         [](TExStringGrid& g) { (void)g.MoveColumn(g.ColCount() - 1, 1); }});
}

// Swapping two columns exchanges their widths with two writes; the first scrolls a grid at its
// right edge and frees it, the second reads and writes the freed grid (grid/ExGridSwaps.cpp,
// SwapColumns; the row swap beside it was mended, this one not).
TEST(ReaderFaultsR10, DISABLED_AColumnSwapStopsOnceAWidthFreedTheGrid) {
    driveFreedAtTheEdge({"swapping the wide last column with the first", true, wideLastColumn,
                         [](TExStringGrid& g) { g.SwapColumns(1, g.ColCount() - 1); }});
}

// Sizing rows or columns to their contents writes one height or width after another; a write that
// scrolls a grid at its edge frees it, and the step goes on with the freed grid
// (grid/ExGridEditing.cpp AutoSizeRow, its second write and the editor's check after it, also
// reached from AutoSizeRows; grid/ExGridSizing.cpp AutoFitColumns).
TEST(ReaderFaultsR10, DISABLED_SizingRowsOrColumnsToTheirContentsStopsOnceAWriteFreedTheGrid) {
    const EdgeRoad roads[] = {
        {"sizing tall rows to their texts", false,
         [](TExStringGrid& g) {
             for (int r = 1; r < g.RowCount(); ++r) g.SetRowHeights(r, 60);
         },
         [](TExStringGrid& g) { g.AutoSizeRows(false, 0); }},
        {"sizing the tall last row to its text", false,
         [](TExStringGrid& g) {
             for (int r = 1; r < g.RowCount(); ++r) g.SetRowHeights(r, 60);
         },
         [](TExStringGrid& g) { g.AutoSizeRow(g.RowCount() - 1); }},
        {"fitting wide columns", true,
         [](TExStringGrid& g) {
             for (int c = 0; c < g.ColCount(); ++c) g.SetColWidths(c, 200);
         },
         [](TExStringGrid& g) { g.AutoFitColumns(false); }},
    };
    for (const EdgeRoad& r : roads) driveFreedAtTheEdge(r);
}

// The default row height written to a grid at its bottom shortens its rows and scrolls it; the
// grid's own step after the platform's write then sets the floating footer's height in the freed
// grid (grid/ExGrid.cpp, SetDefaultRowHeight).
TEST(ReaderFaultsR10, DISABLED_ANewDefaultRowHeightStopsOnceItsScrollFreedTheGrid) {
    driveFreedAtTheEdge({"lowering the default height of tall rows", false,
                         [](TExStringGrid& g) {
                             for (int r = 1; r < g.RowCount(); ++r) g.SetRowHeights(r, 60);
                         },
                         [](TExStringGrid& g) { g.SetDefaultRowHeight(10); }});
}

// A zoom out narrows every column and lowers every row, one write after another; the first that
// scrolls a grid at its bottom frees it, and the loops go on reading and writing the freed grid
// (grid/ExGridWheel.cpp, Zoom: the update block does not stop the loops).
TEST(ReaderFaultsR10, DISABLED_AZoomStopsOnceItsScrollFreedTheGrid) {
    driveFreedAtTheEdge({"zooming out at the bottom", false, nullptr, [](TExStringGrid& g) { g.Zoom(-3); }});
}

// ---- an open edit when a hidden column comes back ----------------------------------------------
// The edit stands in the cell "c3r3" (display column 2, column 1 hidden) and "7" is typed; the
// program shows the hidden column again, which ends the edit ("7" is stored in its cell, rightly);
// the user goes on typing, "8" and Enter. The current cell stayed at display column 2, which now
// is another column: the "8" starts an edit there and overwrites "c2r3", while the user's cell keeps
// "7". The current cell must go with its column, as it does when a column is hidden, moved or
// swapped (EditFollowsItsCellTest.cpp).
TEST(ReaderFaultsR10, DISABLED_TheCurrentCellFollowsItsColumnWhenAHiddenColumnComesBack) {
    editfollows::drive({"the hidden column left of it shown again", [](TExStringGrid& g) { g.HideColumn(1); },
                        [](TExStringGrid& g) { g.UnHideColumn(1); }});
}
