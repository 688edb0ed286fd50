// Row and block steps that ask the program's handlers cell by cell (the check texts, the new cell
// properties' colours): a handler may free the grid, which ends the step, or take a row away, after
// which the step goes on with the records where they then stand.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

namespace {

// One fixed row, rows 1..8 keyed "k1".."k8" in column 1, equal runs in column 2, data check
// boxes in column 3 with rows 2 and 4 checked.
TExStringGrid* checkTable() {
    auto* g = new TExStringGrid;
    g->SetColCount(5);
    g->SetRowCount(9);
    const QStringList runs{"", "a", "a", "a", "b", "b", "c", "c", "c"};
    for (int r = 1; r < 9; ++r) {
        g->SetCells(1, r, QString("k%1").arg(r));
        g->SetCells(2, r, runs[r]);
    }
    g->AddCheckBoxColumn(3, false, true);
    g->SetCheckBoxState(3, 2, true);
    g->SetCheckBoxState(3, 4, true);
    return g;
}

QStringList keys(TExStringGrid& g) {
    QStringList out;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r) out << g.Cells(1, r);
    return out;
}

struct RowStep {
    const char* name;
    std::function<void(TExStringGrid&)> step;
};

}  // namespace

// Each handler ask of the step, one at a time, frees the grid: the step ends there. Without a
// handler freeing, the count of asks is taken first.
TEST(RowStepsHandlers, AHandlerThatFreesTheGridEndsTheStep) {
    const std::vector<RowStep> steps = {
        {"remove the checked rows", [](TExStringGrid& g) { g.RemoveCheckedRows(3, true); }},
        {"colour a block", [](TExStringGrid& g) { g.ColorRect(1, 1, 2, 6, plat::clYellow); }},
        {"merge a column's equal cells", [](TExStringGrid& g) { g.MergeColumnCells(2, true); }},
        {"merge a row's equal cells", [](TExStringGrid& g) {
             for (int c = 1; c < 5; ++c) g.SetCells(c, 5, "same");
             g.MergeRowCells(5, true);
         }},
    };
    for (const RowStep& s : steps) {
        int asks = 0;
        for (int freeAt = 0; freeAt <= asks; ++freeAt) {
            QPointer<TExStringGrid> g = checkTable();
            int asked = 0;
            const auto ask = [&] {
                if (++asked == freeAt) delete g.data();
            };
            g->OnGetCheckTrue = g->OnGetCheckFalse = [&](QObject*, int, int, QString&) { ask(); };
            g->OnGetCellColor = [&](QObject*, int, int, auto, QBrush&, QFont&) { ask(); };
            s.step(*g);
            if (freeAt == 0) {
                asks = asked;
                ASSERT_GT(asks, 0) << s.name << ": the step asks the handlers";
                delete g.data();
                continue;
            }
            EXPECT_TRUE(g.isNull()) << s.name << " freed at ask " << freeAt;
            delete g.data();
        }
    }
}

// A check text handler takes a row above the scan away while the checked rows are gathered: the
// checked records go, and every other record stays, none removed in a checked one's place.
TEST(RowStepsHandlers, ARowTakenAwayWhileCheckedRowsAreGatheredRemovesOnlyTheCheckedRecords) {
    for (int takeAtRow : {3, 4, 5}) {
        std::unique_ptr<TExStringGrid> g(checkTable());
        bool taken = false;
        g->OnGetCheckTrue = [&](QObject*, int, int ARow, QString&) {
            if (taken || ARow != takeAtRow) return;
            taken = true;
            g->RemoveRows(1, 1);  // "k1"
        };
        g->RemoveCheckedRows(3, true);
        ASSERT_TRUE(taken) << "row " << takeAtRow;
        EXPECT_EQ(keys(*g), (QStringList{"k3", "k5", "k6", "k7", "k8"})) << "taken at row " << takeAtRow;
    }
}

// Every row removed: the grid keeps the last one asked for, emptied. The emptying's change notice
// moves rows (its handler is the program's): the row that stays is still the emptied record, and
// every other record goes, wherever the move put it.
TEST(RowStepsHandlers, RowsMovedWhileTheStayingRowIsEmptiedLeaveThatRecordAlone) {
    const std::vector<RowStep> moves = {
        {"the emptied row swapped with the first", [](TExStringGrid& g) { g.SwapRows(0, g.RowCount() - 1); }},
        {"the emptied row moved to the top", [](TExStringGrid& g) { (void)g.MoveRow(g.RowCount() - 1, 0); }},
        {"the rows sorted", [](TExStringGrid& g) { g.SortByColumn(1); }},
    };
    for (const RowStep& m : moves) {
        SCOPED_TRACE(m.name);
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(5);
        g.SetFixedRows(0);
        for (int r = 0; r < 5; ++r) {
            g.SetCells(1, r, QString("k%1").arg(r));
            g.SetCells(2, r, QString("v%1").arg(r));
        }
        bool removing = false, moved = false;
        g.OnCellsChanged = [&](QObject*, const plat::TGridRect&) {
            if (!removing || moved) return;
            moved = true;
            m.step(g);
        };
        removing = true;
        g.RemoveRows(0, g.RowCount());
        removing = false;
        ASSERT_TRUE(moved) << "the emptying told no change";
        ASSERT_EQ(g.RowCount(), 1);
        EXPECT_EQ(g.Cells(1, 0), QString()) << "the row that stays is the emptied record";
        EXPECT_EQ(g.Cells(2, 0), QString());
    }
}
