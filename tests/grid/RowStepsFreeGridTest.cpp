// The row steps under the grid's services (removing, hiding, collapsing, grouping, sorting, moving
// and swapping rows) reach the program's handlers in the middle: the scroll position a change of
// the rows moves (OnTopLeftChanged while the grid stands at its bottom), or the end of an open
// edit. A handler there frees the grid with a plain delete; the service stops at once and touches
// nothing of the grid again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testing_support;

constexpr int kRows = 40;

// Texts that fall down the rows, so a sort by column 1 turns their order round.
void fill(TExStringGrid& g) {
    g.SetColCount(4);
    g.SetRowCount(kRows);
    for (int r = 1; r < kRows; ++r) {
        g.SetCells(1, r, QStringLiteral("v%1").arg(kRows - r, 3, 10, QChar(u'0')));
        g.SetCells(2, r, QStringLiteral("g%1").arg(r % 3));
    }
}

void toBottom(TExStringGrid& g) {
    g.SetTopRow(g.RowCount() - 1);  // clamped to the last page
    QApplication::processEvents();
}

// A grid whose last row is tall: any step that brings a short row to the bottom lowers the last
// top row the scroll may take, so a grid standing at its bottom scrolls.
void tallLastRow(TExStringGrid& g) { g.SetRowHeights(g.RowCount() - 1, 150); }

struct Road {
    const char* name;
    std::function<void(TExStringGrid&)> setup;  // before the grid goes to its bottom
    std::function<void(TExStringGrid&)> run;
};

const Road kScrollRoads[] = {
    {"removing the last rows", nullptr, [](TExStringGrid& g) { g.RemoveRows(kRows - 6, 6); }},
    {"removing the last rows, heights kept in place", nullptr,
     [](TExStringGrid& g) { g.RemoveRowsEx(kRows - 6, 6); }},
    {"removing the last display rows", nullptr,
     [](TExStringGrid& g) { g.RemoveDisplayRows(kRows - 6, 6, false); }},
    {"removing the selected last rows", [](TExStringGrid& g) {
         g.MouseActions().SetDisjunctRowSelect(true);
         for (int r = kRows - 6; r < kRows; ++r) g.SetRowSelect(r, true);
     },
     [](TExStringGrid& g) { g.RemoveSelectedRows(); }},
    {"hiding the last rows", nullptr, [](TExStringGrid& g) { g.HideRows(kRows - 6, kRows - 1); }},
    {"collapsing a node over the last rows", [](TExStringGrid& g) { g.AddNode(kRows - 12, 12); },
     [](TExStringGrid& g) { (void)g.ContractNode(kRows - 12); }},
    {"removing a node's last child row", [](TExStringGrid& g) { g.AddNode(kRows - 12, 12); },
     [](TExStringGrid& g) { (void)g.RemoveChildRow(kRows - 1); }},
    {"ungrouping", [](TExStringGrid& g) { g.Group(2); }, [](TExStringGrid& g) { g.UnGroup(); }},
    {"moving the tall last row up by code", tallLastRow,
     [](TExStringGrid& g) { (void)g.MoveRow(kRows - 1, 1); }},
    {"moving the last rows up as a block", tallLastRow, [](TExStringGrid& g) { g.MoveRows(kRows - 3, 1, 3); }},
    {"swapping the tall last row with the first", tallLastRow, [](TExStringGrid& g) { g.SwapRows(1, kRows - 1); }},
    {"sorting swap by swap with a tall last row",
     [](TExStringGrid& g) {
         tallLastRow(g);
         g.OnRawCompare = [&g](QObject*, int Col, int Row1, int Row2, int& Res) {
             Res = QString::compare(g.Cells(Col, Row1), g.Cells(Col, Row2));
         };
     },
     [](TExStringGrid& g) { g.SortByColumn(1); }},
    {"sorting with a tall last row", tallLastRow, [](TExStringGrid& g) { g.SortByColumn(1); }},
    {"lowering the row count under a floating footer", [](TExStringGrid& g) { g.FloatingFooter().SetVisible(true); },
     [](TExStringGrid& g) { g.SetRowCount(kRows - 8); }},
    {"Down on the last row appending one under a floating footer",
     [](TExStringGrid& g) {
         g.FloatingFooter().SetVisible(true);
         g.Navigation().SetAppendOnArrowDown(true);
         g.FocusCell(1, kRows - 2);
     },
     [](TExStringGrid& g) { QTest::keyClick(g.viewport(), Qt::Key_Down); }},
};

TEST(RowStepsFreeGrid, TheScrollHandlerFreesTheGridAsTheRowsChange) {
    QWidget form;
    form.resize(360, 260);
    form.show();
    for (const Road& road : kScrollRoads) {
        SCOPED_TRACE(road.name);
        auto* g = new TExStringGrid(&form);
        QPointer<TExStringGrid> keep(g);
        g->setGeometry(0, 0, 340, 240);
        fill(*g);
        g->show();
        if (road.setup) road.setup(*g);
        toBottom(*g);
        const int top = g->TopRow();
        ASSERT_GT(top, g->FixedRows()) << "the grid did not scroll";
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
}

// An open editor ends as the rows move; its done notice frees the grid.
const Road kEditRoads[] = {
    {"sorting", nullptr, [](TExStringGrid& g) { g.SortByColumn(1); }},
    {"sorting swap by swap",
     [](TExStringGrid& g) {
         g.OnRawCompare = [&g](QObject*, int Col, int Row1, int Row2, int& Res) {
             Res = QString::compare(g.Cells(Col, Row1), g.Cells(Col, Row2));
         };
     },
     [](TExStringGrid& g) { g.SortByColumn(1); }},
    {"moving the edited row by code", nullptr, [](TExStringGrid& g) { (void)g.MoveRow(3, 8); }},
    {"moving a block of rows by code", nullptr, [](TExStringGrid& g) { g.MoveRows(2, 10, 3); }},
    {"grouping", nullptr, [](TExStringGrid& g) { g.Group(2); }},
    {"hiding the edited row", nullptr, [](TExStringGrid& g) { g.HideRows(3, 3); }},
    {"inserting rows above", nullptr, [](TExStringGrid& g) { g.InsertRows(1, 2); }},
};

TEST(RowStepsFreeGrid, TheEditsEndFreesTheGridAsTheRowsMove) {
    QWidget form;
    form.resize(520, 320);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(waitForWindowActive(&form));
    for (const Road& road : kEditRoads) {
        SCOPED_TRACE(road.name);
        auto* g = new TExStringGrid(&form);
        QPointer<TExStringGrid> keep(g);
        g->setGeometry(0, 0, 480, 280);
        fill(*g);
        g->SetOptions(g->Options().include(plat::goEditing));
        g->OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edSpinEdit; };
        if (road.setup) road.setup(*g);
        g->show();
        g->SetCol(3);
        g->SetRow(3);
        g->setFocus();
        postTyping(&form, {namedKey(Qt::Key_F2), charKey(u'7')});
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        QWidget* f = QApplication::focusWidget();
        ASSERT_TRUE(f && f != g->viewport() && g->isAncestorOf(f)) << "no editor opened";
        int calls = 0;
        g->OnEditingDone = [&](QObject*) {
            if (calls++ == 0) delete keep.data();
        };
        road.run(*g);
        EXPECT_EQ(calls, 1) << "the step did not end the edit";
        EXPECT_TRUE(keep.isNull());
        delete keep.data();
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
}

// Clearing the flagged rows and removing the columns not selected tell the cells' change once for
// each row or column; the first notice frees the grid, and the step stops there.
TEST(RowStepsFreeGrid, ClearingFlaggedRowsOrRemovingUnselectedColumnsStopsOnceTheNoticeFreesTheGrid) {
    const std::pair<const char*, std::function<void(TExStringGrid&)>> steps[] = {
        {"clearing the flagged rows",
         [](TExStringGrid& g) {
             g.MouseActions().SetDisjunctRowSelect(true);
             for (int r : {3, 5, 9}) g.SetRowSelect(r, true);
             g.ClearSelection();
         }},
        {"removing the columns not selected",
         [](TExStringGrid& g) {
             g.SetColCount(8);
             g.SetSelection({1, 1, 1, 1});
             g.RemoveUnSelectedCols();
         }},
    };
    for (const auto& [name, run] : steps) {
        SCOPED_TRACE(name);
        auto* g = new TExStringGrid;
        QPointer<TExStringGrid> keep(g);
        fill(*g);
        int calls = 0;
        bool running = false;
        g->OnCellsChanged = [&](QObject*, const plat::TGridRect&) {
            if (running && calls++ == 0) delete keep.data();
        };
        running = true;
        run(*g);
        EXPECT_EQ(calls, 1) << "the step did not tell the change, or told it on the freed grid";
        EXPECT_TRUE(keep.isNull());
        delete keep.data();
    }
}

// Steps that go on through the program's road once per row or run of cells: the rows not flagged
// go and the flags kept by record stay on the rows left; a row's equal cells merge run by run; the
// rows taken out of the display take their disabled marks along.
TEST(RowStepsFreeGrid, StepsOverFlaggedRowsMergedRunsAndRemovedMarksKeepTheirRows) {
    {
        TExStringGrid g;
        fill(g);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(true);
        for (int r : {3, 5, 9}) g.SetRowSelect(r, true);
        g.RemoveUnSelectedRows();
        ASSERT_EQ(g.RowCount(), 4);
        for (int r = 1; r < 4; ++r) {
            EXPECT_TRUE(g.GetRowSelect(r)) << r;
            EXPECT_EQ(g.Cells(1, r), QStringLiteral("v%1").arg(kRows - (r == 1 ? 3 : r == 2 ? 5 : 9), 3, 10, QChar(u'0')));
        }
    }
    {
        TExStringGrid g;
        fill(g);
        g.SetColCount(6);
        for (int c = 1; c < 6; ++c) g.SetCells(c, 4, c < 3 ? QStringLiteral("a") : QStringLiteral("b"));
        g.MergeRowCells(4, true);
        EXPECT_EQ(g.FullCell(2, 4), (plat::TGridRect{1, 4, 2, 4}));
        EXPECT_EQ(g.FullCell(4, 4), (plat::TGridRect{3, 4, 5, 4}));
    }
    {
        TExStringGrid g;
        fill(g);
        g.SetRowEnabled(4, false);
        g.SetRowEnabled(9, false);
        g.RemoveDisplayRows(3, 3, false);
        EXPECT_EQ(g.RowCount(), kRows - 3);
        for (int r = 1; r < g.RowCount(); ++r) EXPECT_EQ(g.GetRowEnabled(r), r != 6) << r;
    }
}

}  // namespace
