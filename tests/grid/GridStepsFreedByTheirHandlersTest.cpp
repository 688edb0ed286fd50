// Row and column steps of the grid whose handlers free the grid with a plain delete halfway: the
// scroll handler of a grid standing at its bottom or right edge, which the step shortens, or the
// done notice of an edit the step ends. The step stops and touches nothing of the grid again
// (the sanitizers watch the run). One test per road, so that a fault names its road.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Two tables of roads drive two parameterized tests, one for scrolling and one for an open edit.
// Each test fills a grid, runs the road's setup, brings the grid into the state the step will
// disturb, and only then sets the handler that deletes it. The road's step follows, and the test
// expects exactly one handler call and a grid that is gone. The order matters: a handler set
// earlier could be run by the preparation instead of the step. Row 0 and column 0 count in these
// totals, so the filled rows are 1 to 39.
constexpr int kRows = 40;
constexpr int kCols = 12;

void fill(TExStringGrid& g) {
    g.SetColCount(kCols);
    g.SetRowCount(kRows);
    for (int r = 1; r < kRows; ++r) {
        // The numbers fall as the rows rise, so an ascending sort has to move rows: row 1 holds
        // "v039" and row 39 holds "v001". Padding to three digits makes text order agree with
        // number order.
        g.SetCells(1, r, QStringLiteral("v%1").arg(kRows - r, 3, 10, QChar(u'0')));
        // Three values repeat down the column (row 1 "g1", row 2 "g2", row 3 "g0"), 13 rows each,
        // which gives the grouping, narrowing and duplicate roads something to work on.
        g.SetCells(2, r, QStringLiteral("g%1").arg(r % 3));
        for (int c = 3; c < kCols; ++c) g.SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
    }
}

struct Road {
    const char* name;  // a test name
    bool rightEdge;    // scrolled to the right edge, else to the bottom (edit roads: not scrolled)
    // May be empty; the tests call it only when it is set, and before the freeing handler is in
    // place.
    std::function<void(TExStringGrid&)> setup;
    // The step under test. The grid may be gone when the step returns, so a road must not use g
    // after it.
    std::function<void(TExStringGrid&)> run;
};

// A tall last row (a wide last column): a step that brings a short one to the end lowers the
// farthest scroll position.
void tallLast(TExStringGrid& g) { g.SetRowHeights(g.RowCount() - 1, 150); }
// At 300 pixels the last column nearly fills the 340-pixel grid, so few others fit beside it at
// the right edge. Once it goes, moves or narrows, more columns fit and the grid has to scroll
// back.
void wideLast(TExStringGrid& g) { g.SetColWidths(g.ColCount() - 1, 300); }
void hiddenRowTallLast(TExStringGrid& g) {
    // Hidden first, so that the last row's index is taken from the count the grid reports
    // afterwards.
    g.HideRow(3);
    tallLast(g);
}
void hiddenColumnWideLast(TExStringGrid& g) {
    g.HideColumn(4);
    wideLast(g);
}
void sortOnFirst(TExStringGrid& g) { g.SortSettings().SetColumn(1); }
// 39 rows of 60 pixels make 2340 in a grid 240 high, so a step that shrinks them pulls the
// farthest scroll position back a long way.
void tallRows(TExStringGrid& g) {
    for (int r = 1; r < g.RowCount(); ++r) g.SetRowHeights(r, 60);
}
void wideColumns(TExStringGrid& g) {
    for (int c = 0; c < g.ColCount(); ++c) g.SetColWidths(c, 200);
}

const Road kScrollRoads[] = {
    {"HidingTheLastRowsByRange", false, nullptr, [](TExStringGrid& g) { g.HideRowsEx(kRows - 6, kRows - 1); }},
    {"HidingTheLastRowsByList", false, nullptr,
     [](TExStringGrid& g) { g.HideRowList({kRows - 6, kRows - 5, kRows - 4, kRows - 3, kRows - 2, kRows - 1}); }},
    {"RemovingDuplicates", false, nullptr, [](TExStringGrid& g) { g.RemoveDuplicates(2, false); }},
    {"LoweringTheRowCount", false, nullptr, [](TExStringGrid& g) { g.SetRowCount(kRows - 8); }},
    {"MovingTheTallLastRowUpPastAHiddenRow", false, hiddenRowTallLast,
     [](TExStringGrid& g) { (void)g.MoveRow(g.RowCount() - 1, 1); }},
    {"MovingTheLastRowsUpPastAHiddenRow", false, hiddenRowTallLast,
     [](TExStringGrid& g) { g.MoveRows(g.RowCount() - 3, 1, 3); }},
    {"SwappingTheTallLastRowPastAHiddenRow", false, hiddenRowTallLast,
     [](TExStringGrid& g) { g.SwapRows(1, g.RowCount() - 1); }},
    {"SortingWithAHiddenRow", false, hiddenRowTallLast, [](TExStringGrid& g) { g.SortByColumn(1); }},
    {"SubGrouping", false, [](TExStringGrid& g) { g.Group(2); }, [](TExStringGrid& g) { g.SubGroup(2); }},
    {"HidingTheWideLastColumn", true, wideLast, [](TExStringGrid& g) { g.HideColumn(g.ColCount() - 1); }},
    {"HidingTheLastColumns", true, wideLast,
     [](TExStringGrid& g) { g.HideColumns(g.ColCount() - 3, g.ColCount() - 1); }},
    {"RemovingTheLastColumns", true, wideLast, [](TExStringGrid& g) { g.RemoveCols(g.ColCount() - 2, 2); }},
    {"LoweringTheColumnCount", true, wideLast, [](TExStringGrid& g) { g.SetColCount(kCols - 2); }},
    {"MovingTheWideLastColumnFirst", true, wideLast, [](TExStringGrid& g) { (void)g.MoveColumn(g.ColCount() - 1, 1); }},
    {"SizingWideColumnsToTheirTexts", true,
     [](TExStringGrid& g) {
         for (int c = 0; c < g.ColCount(); ++c) g.SetColWidths(c, 200);
     },
     [](TExStringGrid& g) { g.AutoSizeColumns(false, 0); }},
    {"NarrowingTheWideLastColumnBesideAHiddenOne", true, hiddenColumnWideLast,
     [](TExStringGrid& g) { g.SetAllColWidths(g.TotalColCount() - 1, 20); }},
    // The whole-grid sort sets the current row again after the rows moved, which scrolls the grid
    // back to it; the grouping sorts first.
    {"SortingTheWholeGrid", false, sortOnFirst, [](TExStringGrid& g) { g.QSort(); }},
    {"SortingByAnotherColumn", false, sortOnFirst, [](TExStringGrid& g) { g.SortByColumn(2); }},
    {"GroupingWhichSortsFirst", false, nullptr, [](TExStringGrid& g) { g.Group(2); }},
    // The filter's rows going scroll the grid before the filter tells its progress.
    {"NarrowingDownToTheRowsOfAGroup", false, nullptr,
     [](TExStringGrid& g) { g.NarrowDown(QStringLiteral("g1"), 2); }},
    // Column widths written one by one: the first that scrolls frees the grid.
    {"MovingTheWideLastColumnFirstWithAColumnHidden", true, hiddenColumnWideLast,
     [](TExStringGrid& g) { (void)g.MoveColumn(g.ColCount() - 1, 1); }},
    {"SwappingTheWideLastColumnWithTheFirst", true, wideLast,
     [](TExStringGrid& g) { g.SwapColumns(1, g.ColCount() - 1); }},
    {"FittingWideColumnsToTheWindow", true, wideColumns, [](TExStringGrid& g) { g.AutoFitColumns(false); }},
    {"SizingWideCellsToTheirTexts", true, wideColumns, [](TExStringGrid& g) { g.AutoSizeCells(false, 0, 0); }},
    // Row heights written one by one.
    {"SizingTallRowsToTheirTexts", false, tallRows, [](TExStringGrid& g) { g.AutoSizeRows(false, 0); }},
    {"SizingTheTallLastRowToItsText", false, tallRows,
     [](TExStringGrid& g) { g.AutoSizeRow(g.RowCount() - 1); }},
    {"LoweringTheDefaultHeightOfTallRows", false, tallRows, [](TExStringGrid& g) { g.SetDefaultRowHeight(10); }},
    // Every width and height at once.
    {"ZoomingOut", false, nullptr, [](TExStringGrid& g) { g.Zoom(-3); }},
    {"HalvingTheScale", false, nullptr, [](TExStringGrid& g) { g.ChangeScale(1, 2); }},
};

// The parameter is an index into kScrollRoads.
class ScrollHandlerFreesTheGrid : public testing::TestWithParam<int> {};

TEST_P(ScrollHandlerFreesTheGrid, TheStepStops) {
    const Road& road = kScrollRoads[GetParam()];
    QWidget form;
    form.resize(360, 260);
    form.show();
    auto* g = new TExStringGrid(&form);
    QPointer<TExStringGrid> keep(g);
    g->setGeometry(0, 0, 340, 240);
    fill(*g);
    // The form was already visible when the grid was made, and Qt does not show a child added to a
    // visible parent by itself.
    g->show();
    // Runs before the scroll below, because the sizes it sets decide how far the grid can scroll.
    if (road.setup) road.setup(*g);
    if (road.rightEdge)
        g->SetLeftCol(g->ColCount() - 1);  // clamped to the last page
    else
        g->SetTopRow(g->RowCount() - 1);
    // Queued events are handled before the handler is set, so a scroll they cause is not counted
    // as the step's.
    QApplication::processEvents();
    // A grid still at its first scrollable row or column could not be scrolled back, and the road
    // would prove nothing.
    ASSERT_TRUE(road.rightEdge ? g->LeftCol() > g->FixedCols() : g->TopRow() > g->FixedRows()) << "no scroll";
    int calls = 0;
    g->OnTopLeftChanged = [&](QObject*) {
        // Only the first call frees; a further one is still counted and fails the check for
        // exactly 1. The delete must stay the handler's last act, since the handler belongs to the
        // grid being destroyed.
        if (calls++ == 0) delete keep.data();
    };
    road.run(*g);
    EXPECT_EQ(calls, 1) << "the step did not scroll the grid";
    EXPECT_TRUE(keep.isNull());
    // Does nothing when the handler has freed the grid. Otherwise the grid goes here, while calls
    // and keep still exist: the form is declared before them and would destroy it after they are
    // gone, with the handler still referring to them.
    delete keep.data();
    QApplication::processEvents();
}

// Range leaves out its end, so the indexes run from 0 to the last road. The names become test
// names and must be unique within a table.
INSTANTIATE_TEST_SUITE_P(Roads, ScrollHandlerFreesTheGrid, testing::Range(0, int(std::size(kScrollRoads))),
                         [](const testing::TestParamInfo<int>& i) { return std::string(kScrollRoads[i.param].name); });

// The edit stands in row 3, column 3.
const Road kEditRoads[] = {
    {"SwappingItsColumn", false, nullptr, [](TExStringGrid& g) { g.SwapColumns(3, 5); }},
    {"MovingItsColumn", false, nullptr, [](TExStringGrid& g) { (void)g.MoveColumn(3, 5); }},
    {"MovingItsColumnBesideAHiddenOne", false, [](TExStringGrid& g) { g.HideColumn(6); },
     [](TExStringGrid& g) { (void)g.MoveColumn(3, 5); }},
    {"HidingItsColumn", false, nullptr, [](TExStringGrid& g) { g.HideColumn(3); }},
    {"RemovingItsColumn", false, nullptr, [](TExStringGrid& g) { g.RemoveCols(3, 1); }},
    {"InsertingAColumnBeforeIt", false, nullptr, [](TExStringGrid& g) { g.InsertCols(1, 1); }},
    {"LoweringTheColumnCountBelowIt", false, nullptr, [](TExStringGrid& g) { g.SetColCount(3); }},
    {"LoweringTheRowCountBelowIt", false, nullptr, [](TExStringGrid& g) { g.SetRowCount(3); }},
    {"RemovingDuplicates", false, nullptr, [](TExStringGrid& g) { g.RemoveDuplicates(2, false); }},
    {"SortingTheWholeGrid", false, [](TExStringGrid& g) { g.SortSettings().SetColumn(1); },
     [](TExStringGrid& g) { g.QSort(); }},
    {"SortingSwapBySwap", false,
     [](TExStringGrid& g) {
         g.OnRawCompare = [&g](QObject*, int Col, int Row1, int Row2, int& Res) {
             // A positive result puts Row1's text after Row2's: "v039" against "v038" is positive,
             // so an ascending sort moves these rows. The handler refers to the grid that holds
             // it, so the reference lasts as long as it is needed.
             Res = QString::compare(g.Cells(Col, Row1), g.Cells(Col, Row2));
         };
     },
     [](TExStringGrid& g) { g.SortByColumn(1); }},
    {"SwappingItsRow", false, nullptr, [](TExStringGrid& g) { g.SwapRows(3, 8); }},
    {"HidingItsRowByRange", false, nullptr, [](TExStringGrid& g) { g.HideRowsEx(3, 3); }},
    {"HidingItsRowByList", false, nullptr, [](TExStringGrid& g) { g.HideRowList({3}); }},
    {"RemovingItsRow", false, nullptr, [](TExStringGrid& g) { g.RemoveRows(3, 1); }},
    {"RemovingItsRowKeepingHeights", false, nullptr, [](TExStringGrid& g) { g.RemoveRowsEx(3, 1); }},
    {"CollapsingTheNodeOverIt", false, [](TExStringGrid& g) { g.AddNode(2, 4); },
     [](TExStringGrid& g) { (void)g.ContractNode(2); }},
    {"ShowingAHiddenRowAboveIt", false, [](TExStringGrid& g) { g.HideRow(1); },
     [](TExStringGrid& g) { g.UnHideRowsAll(); }},
};

// The parameter is an index into kEditRoads.
class EditsEndFreesTheGrid : public testing::TestWithParam<int> {};

TEST_P(EditsEndFreesTheGrid, TheStepStops) {
    const Road& road = kEditRoads[GetParam()];
    QWidget form;
    form.resize(520, 320);
    form.show();
    // The editor has to take the keyboard focus, which Qt reports only for a widget in the active
    // window.
    form.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&form));
    auto* g = new TExStringGrid(&form);
    QPointer<TExStringGrid> keep(g);
    g->setGeometry(0, 0, 480, 280);
    fill(*g);
    g->SetOptions(g->Options().include(plat::goEditing));
    g->OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edSpinEdit; };
    // Hiding, adding a node or choosing a sort column happens before the editor opens, so the
    // setup cannot end the edit the step is meant to end.
    if (road.setup) road.setup(*g);
    g->show();
    g->SetCol(3);
    g->SetRow(3);
    g->setFocus();
    // F2 opens the editor and the 7 is typed after it, so the edit holds a changed text when the
    // step comes.
    testing_support::postTyping(&form, {testing_support::namedKey(Qt::Key_F2), testing_support::charKey(u'7')});
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    QWidget* f = QApplication::focusWidget();
    // The focus must be on a widget inside the grid other than its viewport, which is the open
    // editor. With the focus on the viewport there would be no edit to end, and the count below
    // would fail for the wrong reason.
    ASSERT_TRUE(f && f != g->viewport() && g->isAncestorOf(f)) << "no editor opened";
    int calls = 0;
    g->OnEditingDone = [&](QObject*) {
        // Set only now that the edit is open, so the notice counted is the one the step causes. As
        // in the scroll test, the first call frees and later ones only count.
        if (calls++ == 0) delete keep.data();
    };
    road.run(*g);
    EXPECT_EQ(calls, 1) << "the step did not end the edit";
    EXPECT_TRUE(keep.isNull());
    delete keep.data();
    // Lets events still queued after the free run while the form exists, so a late use of the grid
    // shows within this road.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Roads, EditsEndFreesTheGrid, testing::Range(0, int(std::size(kEditRoads))),
                         [](const testing::TestParamInfo<int>& i) { return std::string(kEditRoads[i.param].name); });

}  // namespace
