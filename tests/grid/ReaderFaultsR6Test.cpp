// Picked cells and row marks through row and column changes, the column-states string with hidden
// columns, and the validated text an edit's end writes back after its handler moved the rows.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>

namespace {

// The texts of the cells the picked-cell list names; a pick naming no shown cell reads "<outside>".
std::multiset<QString> pickedTexts(TExStringGrid& g) {
    std::multiset<QString> out;
    for (int i = 0; i < g.SelectedCellsCount(); ++i) {
        const plat::TGridCoord c = g.SelectedCell(i);
        if (c.X < 0 || c.Y < 0 || c.X >= g.ColCount() || c.Y >= g.RowCount())
            out.insert(QStringLiteral("<outside>"));
        else
            out.insert(g.Cells(g.RealColIndex(c.X), c.Y));
    }
    return out;
}

std::set<QString> shownTexts(TExStringGrid& g) {
    std::set<QString> out;
    for (int d = 0; d < g.ColCount(); ++d)
        for (int r = 0; r < g.RowCount(); ++r) out.insert(g.Cells(g.RealColIndex(d), r));
    return out;
}

std::string join(const std::multiset<QString>& s) {
    std::string out;
    for (const QString& t : s) out += t.toStdString() + " ";
    return out;
}

}  // namespace

// Cells picked one by one stay on their cells through every change of rows and columns: each
// cell's text is its own, so the picks read the same texts afterwards; a pick whose cell was hidden
// or removed goes. The model is the set of picked texts.
TEST(GridPickedCellsModel, PicksFollowTheirCellsThroughRandomRowAndColumnChanges) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        TExStringGrid g;
        g.SetColCount(7);
        g.SetRowCount(10);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        g.MouseActions().SetDisjunctCellSelect(true);
        int fresh = 0;
        const auto label = [&] { return QStringLiteral("t%1").arg(fresh++); };
        for (int c = 0; c < g.TotalColCount(); ++c)
            for (int r = 0; r < g.RowCount(); ++r) g.SetCells(c, r, label());
        // New cells get texts of their own too, so a pick landing on one shows.
        const auto labelEmpty = [&] {
            for (int c = 0; c < g.TotalColCount(); ++c)
                for (int r = 0; r < g.RowCount(); ++r)
                    if (g.Cells(c, r).isEmpty()) g.SetCells(c, r, label());
        };
        std::set<QString> model;
        std::string log;
        for (int step = 0; step < 120; ++step) {
            const int lastCol = g.ColCount() - 1, lastRow = g.RowCount() - 1;
            const int op = pick(0, 14);
            if (lastCol < 2 || lastRow < 2) break;
            switch (op) {
                case 0:
                case 1: {
                    const int c = pick(1, lastCol), r = pick(1, lastRow);
                    // A hidden row's cells in a column put in since are empty: named before the pick.
                    if (g.Cells(g.RealColIndex(c), r).isEmpty()) g.SetCells(g.RealColIndex(c), r, label());
                    g.SetSelectedCells(c, r, true);
                    model.insert(g.Cells(g.RealColIndex(c), r));
                    log += "pick(" + std::to_string(c) + "," + std::to_string(r) + ") ";
                    break;
                }
                case 2: {
                    const int d = pick(1, lastCol);
                    if (g.ColCount() <= 3) break;
                    g.HideColumn(g.RealColIndex(d));
                    log += "hideCol(d" + std::to_string(d) + ") ";
                    break;
                }
                case 3:
                    g.UnHideColumnsAll();
                    log += "unhideCols ";
                    break;
                case 4: {
                    const int a = pick(1, lastCol), b = pick(1, lastCol);
                    (void)g.MoveColumn(a, b);
                    log += "moveCol(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                    break;
                }
                case 5: {
                    const int a = pick(1, lastCol), b = pick(1, lastCol);
                    g.SwapColumns(a, b);
                    log += "swapCol(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                    break;
                }
                case 6: {
                    if (g.TotalColCount() > 10) break;
                    const int c = pick(1, g.TotalColCount() - 1);
                    g.InsertCols(c, 1);
                    labelEmpty();
                    log += "insCol(r" + std::to_string(c) + ") ";
                    break;
                }
                case 7: {
                    if (g.ColCount() <= 3) break;
                    const int c = g.RealColIndex(pick(1, lastCol));
                    g.RemoveCols(c, 1);
                    log += "remCol(r" + std::to_string(c) + ") ";
                    break;
                }
                case 8: {
                    if (g.RowCount() <= 4) break;
                    const int r = pick(1, lastRow);
                    g.HideRow(g.RealRowIndex(r));
                    log += "hideRow(d" + std::to_string(r) + ") ";
                    break;
                }
                case 9:
                    g.UnHideRowsAll();
                    log += "unhideRows ";
                    break;
                case 10: {
                    if (g.RowCount() > 14) break;
                    const int r = pick(1, lastRow);
                    g.InsertRows(r, 1);
                    labelEmpty();
                    log += "insRow(" + std::to_string(r) + ") ";
                    break;
                }
                case 11: {
                    if (g.RowCount() <= 4) break;
                    const int r = pick(1, lastRow);
                    g.RemoveRows(r, 1);
                    log += "remRow(" + std::to_string(r) + ") ";
                    break;
                }
                case 12: {
                    // Row moves lose the picks (held by DISABLED_PickedCellsFollowTheirRowsThroughRowMoves):
                    // a row made current instead, which moves nothing.
                    g.FocusCell(pick(1, lastCol), pick(1, lastRow));
                    log += "focus ";
                    break;
                }
                case 13: {
                    const int a = pick(1, lastRow), b = pick(1, lastRow);
                    g.SwapRows(a, b);
                    log += "swapRow(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                    break;
                }
                case 14: {
                    const int c = pick(1, lastCol);
                    // Each row's texts sort it by its own value in the column.
                    g.SortByColumn(c);
                    log += "sort(" + std::to_string(c) + ") ";
                    break;
                }
            }
            // Picks whose cells were hidden or removed go; the others read the same texts.
            const std::set<QString> shown = shownTexts(g);
            std::set<QString> kept;
            for (const QString& t : model)
                if (shown.count(t)) kept.insert(t);
            model = kept;
            const std::multiset<QString> got = pickedTexts(g);
            ASSERT_EQ(got, std::multiset<QString>(model.begin(), model.end()))
                << log << "\n got: " << join(got) << "\n want: " << join({model.begin(), model.end()});
        }
    }
}

// The column-states string keeps its four fields as they were written before: three columns of
// widths 64, 80 and 80 (the default 80), the last two swapped and the third hidden, read
// 3#64,80,80#0,2,1#1,1,0. Stored layouts and other readers of the string rely on that shape; a
// strict reader of the flags takes the empty item after a trailing comma for a fourth flag.
// What happens: a grid with a hidden column writes "3#64,80,80#0,2,1#1,1,0," (a trailing comma).
TEST(GridColumnStatesFormat, DISABLED_TheWrittenStringKeepsItsFourFieldsWithHiddenColumns) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetFixedCols(0);
    g.SetFixedRows(1);
    g.SetDefaultColWidth(80);
    for (int c = 0; c < 3; ++c) g.SetColWidths(c, 80);
    g.SetColWidths(0, 64);
    g.Loaded();
    (void)g.MoveColumn(1, 2);
    g.HideColumn(2);
    EXPECT_EQ(g.ColumnStatesToString(), "3#64,80,80#0,2,1#1,1,0");
}

// A validation handler that moves the edited row (rows put in or taken out above it, a sort) and
// replaces the typed value: the replacement goes into the edited record, wherever it now stands,
// and no other record is written, whatever ends the edit.
TEST(EditEndAfterValidationMovedRows, TheReplacementGoesToTheEditedRecordOnly) {
    constexpr int kCol = 2, kRow = 3;
    struct Change {
        const char* name;
        std::function<void(TExStringGrid&)> run;
    };
    const Change changes[] = {
        {"a row put in above", [](TExStringGrid& g) { g.InsertRows(1, 1); }},
        {"a row taken out above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"the rows swapped", [](TExStringGrid& g) { g.SwapRows(kRow, kRow + 1); }},
        {"the rows moved", [](TExStringGrid& g) { (void)g.MoveRow(kRow, 1); }},
    };
    struct Road {
        const char* name;
        std::function<void(TExStringGrid&)> end;
    };
    const Road roads[] = {
        {"Enter", [](TExStringGrid&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"Tab", [](TExStringGrid&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }},
        {"Down", [](TExStringGrid&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); }},
        {"a click on another cell",
         [](TExStringGrid& g) {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(4, 1).toQRect().center());
         }},
        {"a click on a header",
         [](TExStringGrid& g) {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(4, 0).toQRect().center());
         }},
    };
    for (const Change& change : changes)
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(change.name) + ", ended by " + road.name);
            QWidget form;
            form.resize(500, 300);
            auto* g = new TExStringGrid(&form);
            g->setGeometry(0, 0, 480, 280);
            g->SetColCount(5);
            g->SetRowCount(7);
            g->SetOptions(g->Options().include(plat::goEditing).include(plat::goTabs));
            for (int r = 1; r < 7; ++r) {
                g->SetCells(1, r, QStringLiteral("row%1").arg(r));
                g->SetCells(kCol, r, QStringLiteral("old%1").arg(r));
            }
            bool once = false;
            g->OnCellValidate = [&, g](QObject*, int, int, QString& value, bool& valid) {
                if (!std::exchange(once, true)) change.run(*g);
                value += QStringLiteral("v");
                valid = true;
            };
            form.show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
            QApplication::setActiveWindow(&form);
            g->FocusCell(kCol, kRow);
            g->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClick(QApplication::focusWidget(), '1');
            ASSERT_TRUE(g->EditorMode());
            road.end(*g);
            for (int i = 0; i < 4; ++i) QApplication::processEvents();
            ASSERT_TRUE(once);
            if (g->EditorMode()) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                for (int i = 0; i < 4; ++i) QApplication::processEvents();
            }
            for (int r = 1; r < g->RowCount(); ++r) {
                const QString id = g->Cells(1, r);
                if (id.isEmpty()) {
                    EXPECT_EQ(g->Cells(kCol, r), "") << "the row put in, at " << r;
                    continue;
                }
                const int was = id.mid(3).toInt();
                const QString want = QStringLiteral("old%1").arg(was) + (was == kRow ? QStringLiteral("1v") : QString());
                EXPECT_EQ(g->Cells(kCol, r), want) << id.toStdString() << " at " << r;
            }
        }
}

// A picked cell stays on its cell when its row is moved, or rows are moved across it: the pick
// list is kept by shown row, and a move changes the shown rows. What happens: MoveRow and MoveRows
// leave the pick on the place, so it lands on the cell of another row.
TEST(GridDisjunctCells, DISABLED_PickedCellsFollowTheirRowsThroughRowMoves) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        int row;  // where the picked cell (text "x", at 3,3) stands afterwards
    } cases[] = {
        {"its row moved up", [](TExStringGrid& g) { (void)g.MoveRow(3, 1); }, 1},
        {"its row moved down", [](TExStringGrid& g) { (void)g.MoveRow(3, 6); }, 6},
        {"a row above moved below it", [](TExStringGrid& g) { (void)g.MoveRow(1, 5); }, 2},
        {"a block with it moved down", [](TExStringGrid& g) { g.MoveRows(2, 7, 2); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(8);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        g.MouseActions().SetDisjunctCellSelect(true);
        g.SetCells(3, 3, "x");
        g.SetSelectedCells(3, 3, true);
        c.change(g);
        ASSERT_EQ(g.Cells(3, c.row), "x") << "the move itself";
        EXPECT_TRUE(g.IsSelected(3, c.row));
        EXPECT_EQ(g.SelectedCellsCount(), 1);
        if (g.SelectedCellsCount() == 1) EXPECT_EQ(g.SelectedCell(0).Y, c.row);
    }
}

// Row marks go with their rows when rows are moved, also while another row is hidden: the
// picked-row flag kept by shown row (a selection not kept by record), the disabled and modified
// marks. What happens: with a row hidden the picked-row flag stays on the place (the move turns the
// flags only while no row is hidden), so it lands on another row.
TEST(GridRowMarksMoved, DISABLED_RowMarksFollowTheirRowsThroughMovesBesideAHiddenRow) {
    enum Mark { Disabled, Modified, Picked };
    const char* markNames[] = {"disabled", "modified", "picked"};
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"its row moved up", [](TExStringGrid& g) { (void)g.MoveRow(5, 3); }},
        {"its row moved down", [](TExStringGrid& g) { (void)g.MoveRow(5, 8); }},
        {"a block with it moved up", [](TExStringGrid& g) { g.MoveRows(4, 1, 2); }},
    };
    for (bool hidden : {false, true})
        for (int mark = Disabled; mark <= Picked; ++mark)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(markNames[mark]) + ", " + c.name + (hidden ? ", a row hidden" : ""));
                TExStringGrid g;
                g.SetColCount(3);
                g.SetRowCount(11);
                g.SetFixedRows(1);
                g.SetFixedCols(1);
                g.ShowModified().SetEnabled(true);
                g.MouseActions().SetDisjunctRowSelect(true);
                g.MouseActions().SetRowSelectPersistent(false);
                auto o = g.Options();
                o.include(plat::goRowSelect);
                g.SetOptions(o);
                for (int r = 1; r < 11; ++r) g.SetCells(1, r, QString("r%1").arg(r));
                if (hidden) g.HideRow(10);
                const auto marked = [&](int r) {
                    return mark == Disabled ? !g.GetRowEnabled(r) : mark == Modified ? g.GetRowModified(r) : g.IsSelected(1, r);
                };
                if (mark == Disabled) g.SetRowEnabled(5, false);
                if (mark == Modified) g.SetRowModified(5, true);
                if (mark == Picked) g.SetRowSelect(5, true);
                ASSERT_TRUE(marked(5));
                c.change(g);
                for (int r = 1; r < g.RowCount(); ++r)
                    EXPECT_EQ(marked(r), g.Cells(1, r) == "r5") << "row " << r << " holding " << g.Cells(1, r).toStdString();
            }
}
