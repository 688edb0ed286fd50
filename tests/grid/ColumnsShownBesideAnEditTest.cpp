// Columns hidden or shown (and rows and columns moved, removed or sorted) beside an open edit whose
// end's handler frees or changes the grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <exception>
#include <functional>

#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

namespace {

QString original(int c, int r) {
    return QStringLiteral("c%1r%2").arg(c).arg(r);
}

}  // namespace

namespace {

struct EditEndRoad {
    const char* name;
    std::function<void(TExStringGrid&)> setup;
    std::function<void(TExStringGrid&)> run;
};

// A grid of 8 x 8 in an active window, a spin editor open on row 3, column 3 with "7" typed in it.
struct SpinEditOpen {
    QWidget form;
    TExStringGrid* g = nullptr;
    // Builds the grid, runs `setup` on it and opens the editor; false when no editor opened.
    bool open(const std::function<void(TExStringGrid&)>& setup) {
        form.resize(520, 320);
        form.show();
        form.activateWindow();
        if (!testing_support::waitForWindowActive(&form)) return false;
        g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(8);
        g->SetRowCount(8);
        for (int r = 1; r < 8; ++r)
            for (int c = 1; c < 8; ++c) g->SetCells(c, r, original(c, r));
        g->SetOptions(g->Options().include(plat::goEditing));
        g->OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edSpinEdit; };
        if (setup) setup(*g);
        g->show();
        g->SetCol(g->DisplColIndex(3));
        g->SetRow(3);
        g->setFocus();
        testing_support::postTyping(&form, {testing_support::namedKey(Qt::Key_F2), testing_support::charKey(u'7')});
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        QWidget* f = QApplication::focusWidget();
        return f && f != g->viewport() && g->isAncestorOf(f);
    }
};

}  // namespace

// A spin editor open in row 3, column 3 while the program hides or shows a column left of it (or
// a range across it); the program's handler of the edit's end frees the grid. The step stops there
// and touches nothing of the grid again (the sanitizers watch).
TEST(ColumnsShownBesideAnEdit, TheStepStopsWhereTheEditsEndFreedTheGrid) {
    const auto hideFirst = [](TExStringGrid& g) { g.HideColumn(1); };
    // A stored column order to read back: the layout reads show every hidden column first.
    QTemporaryDir dir;
    const auto storedOrder = [&dir](TExStringGrid& g) {
        g.ColumnSize().SetLocation(clIniFile);
        g.ColumnSize().SetKey(dir.filePath(QStringLiteral("cols.ini")));
        g.ColumnSize().SetSection(QStringLiteral("Columns"));
        (void)g.MoveColumn(6, 7);
        g.SaveColPositions();
        g.HideColumn(1);
    };
    const EditEndRoad roads[] = {
        {"the hidden column left of it shown", hideFirst, [](TExStringGrid& g) { g.UnHideColumn(1); }},
        {"every hidden column shown", hideFirst, [](TExStringGrid& g) { g.UnHideColumnsAll(); }},
        {"a column-states string read", hideFirst,
         [](TExStringGrid& g) {
             g.StringToColumnStates(QStringLiteral("8#64,64,64,64,64,64,64,64#0,1,2,3,4,5,6,7#1,1,1,1,1,1,1,1"));
         }},
        {"the stored column order read", storedOrder, [](TExStringGrid& g) { g.LoadColPositions(); }},
        {"a column left of it hidden", nullptr, [](TExStringGrid& g) { g.HideColumn(1); }},
        {"columns left and right of it hidden", nullptr, [](TExStringGrid& g) { g.HideColumns(1, 6); }},
    };
    for (const EditEndRoad& road : roads) {
        SCOPED_TRACE(road.name);
        SpinEditOpen e;
        ASSERT_TRUE(e.open(road.setup)) << "no editor opened";
        TExStringGrid* g = e.g;
        QPointer<TExStringGrid> keep(g);
        int calls = 0;
        const auto free = [&] {
            if (calls++ == 0) delete keep.data();
        };
        g->OnEditingDone = [&](QObject*) { free(); };
        road.run(*g);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        if (keep) g->OnEditingDone = nullptr;
        EXPECT_EQ(calls, 1) << "the step did not end the edit";
        EXPECT_TRUE(keep.isNull());
        delete keep.data();
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
}

// The same steps (and moves and sorts) whose edit's end handler changes the grid instead: it
// removes or hides a row or a column. The step goes on with the grid as the handler left it and
// throws nothing at the program; every text but the edited cell's stays with its record.
TEST(ColumnsShownBesideAnEdit, TheStepGoesOnWhereTheEditsEndChangedTheGrid) {
    const auto hideFirst = [](TExStringGrid& g) { g.HideColumn(1); };
    const EditEndRoad roads[] = {
        {"the hidden column left of it shown", hideFirst, [](TExStringGrid& g) { g.UnHideColumn(1); }},
        {"every hidden column shown", hideFirst, [](TExStringGrid& g) { g.UnHideColumnsAll(); }},
        {"a column left of it hidden", nullptr, [](TExStringGrid& g) { g.HideColumn(1); }},
        {"columns left and right of it hidden", nullptr, [](TExStringGrid& g) { g.HideColumns(1, 6); }},
        {"its column moved", nullptr, [](TExStringGrid& g) { (void)g.MoveColumn(3, 5); }},
        {"its row removed", nullptr, [](TExStringGrid& g) { g.RemoveRows(3, 1); }},
        {"the rows sorted", nullptr, [](TExStringGrid& g) { g.SortByColumn(5); }},
    };
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } changes[] = {
        {"removes row 1", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"hides row 1", [](TExStringGrid& g) { g.HideRow(1); }},
        {"removes the last column", [](TExStringGrid& g) { g.RemoveCols(g.TotalColCount() - 1, 1); }},
        {"hides column 2", [](TExStringGrid& g) { g.HideColumn(2); }},
    };
    for (const auto& ch : changes)
        for (const EditEndRoad& road : roads) {
            SCOPED_TRACE(testing::Message() << road.name << ", the edit's end " << ch.name);
            SpinEditOpen e;
            ASSERT_TRUE(e.open(road.setup)) << "no editor opened";
            TExStringGrid* g = e.g;
            int calls = 0;
            g->OnEditingDone = [&](QObject*) {
                if (calls++ == 0) ch.change(*g);
            };
            try {
                road.run(*g);
                for (int i = 0; i < 4; ++i) QApplication::processEvents();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the step threw \"" << e.what() << "\" at the program";
            }
            g->OnEditingDone = nullptr;
            EXPECT_GT(calls, 0) << "the step did not end the edit";
            g->UnHideColumnsAll();
            g->UnHideRowsAll();
            // Every cell that holds a record's text holds one of its own row's and column's kind:
            // "c<col>r<record>" with the same record all along its row and the same column all
            // along its column.
            for (int c = 1; c < g->ColCount(); ++c)
                for (int r = 1; r < g->RowCount(); ++r) {
                    const QString t = g->Cells(c, r);
                    if (!t.startsWith('c')) continue;  // the edited cell, or an emptied one
                    for (int cc = 1; cc < g->ColCount(); ++cc) {
                        const QString o = g->Cells(cc, r);
                        if (o.startsWith('c'))
                            EXPECT_EQ(o.mid(o.indexOf('r')).toStdString(), t.mid(t.indexOf('r')).toStdString())
                                << "row " << r << " mixes records";
                    }
                    for (int rr = 1; rr < g->RowCount(); ++rr) {
                        const QString o = g->Cells(c, rr);
                        if (o.startsWith('c'))
                            EXPECT_EQ(o.left(o.indexOf('r')).toStdString(), t.left(t.indexOf('r')).toStdString())
                                << "column " << c << " mixes columns";
                    }
                }
        }
}
