// Row marks (disabled, modified, picked) through row changes, and a picked row's look.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>
#include <functional>
#include <string>

// Rows picked one by one (disjunct row selection, not kept by record) are marked by shown row: a
// row exchange or a sort among hidden rows carries the mark with its row.
TEST(GridDisjunctRows, APickedRowKeepsItsMarkThroughAnExchangeAmongHiddenRows) {
    for (bool sortIt : {false, true}) {
        SCOPED_TRACE(sortIt ? "sorted" : "swapped");
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(10);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(false);
        g.Navigation().SetMoveRowOnSort(true);
        {
            auto o = g.Options();
            o.include(plat::goRowSelect);
            g.SetOptions(o);
        }
        for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString::number(10 - r));  // 9 .. 1
        g.HideRow(2);  // the row holding 8
        ASSERT_EQ(g.Cells(1, 4), "5");
        g.SetRowSelect(4, true);  // the shown row holding 5
        ASSERT_TRUE(g.IsSelected(1, 4));
        if (sortIt) {
            g.SortSettings().SetColumn(1);
            g.SortSettings().SetDirection(sdAscending);
            g.QSort();
        } else {
            g.SwapRows(4, 6);
        }
        int marked = -1, count = 0;
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.IsSelected(1, r)) {
                marked = r;
                ++count;
            }
        EXPECT_EQ(count, 1);
        ASSERT_GE(marked, 0);
        EXPECT_EQ(g.Cells(1, marked), "5") << "the mark stands on the row holding " << g.Cells(1, marked).toStdString();
    }
}

// Row marks (disabled, modified, picked) go with their rows when rows are hidden, inserted,
// removed or exchanged among hidden ones.
TEST(GridRowMarks, RowMarksFollowTheirRowsThroughRowChanges) {
    enum Mark { Disabled, Modified, Picked };
    const char* markNames[] = {"disabled", "modified", "picked"};
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"row above hidden", [](TExStringGrid& g) { g.HideRow(2); }},
        {"row above hidden and shown again", [](TExStringGrid& g) { g.HideRow(2); g.UnHideRow(2); }},
        {"row inserted above", [](TExStringGrid& g) { g.InsertRows(1, 1); }},
        {"row above removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"exchanged among hidden rows", [](TExStringGrid& g) { g.HideRow(2); g.SwapRows(4, 6); }},
    };
    for (int mark = Disabled; mark <= Picked; ++mark)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(markNames[mark]) + ", " + c.name);
            TExStringGrid g;
            g.SetColCount(3);
            g.SetRowCount(10);
            g.SetFixedRows(1);
            g.SetFixedCols(1);
            g.ShowModified().SetEnabled(true);
            g.MouseActions().SetDisjunctRowSelect(true);
            auto o = g.Options();
            o.include(plat::goRowSelect);
            g.SetOptions(o);
            for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString("r%1").arg(r));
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

// A picked row (disjunct row selection with whole-row selection) shows the selection colour in
// every normal column, also its last shown one beside a hidden column.
TEST(GridDisjunctRows, APickedRowShowsTheSelectionInItsLastColumnBesideAHiddenOne) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "a column hidden" : "all columns shown");
        QDialog dialog;
        auto* g = new TExStringGrid(&dialog);
        g->SetColCount(6);
        g->SetRowCount(6);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        g->SetDefaultColWidth(60);
        g->SetBounds(0, 0, 420, 200);
        dialog.resize(420, 200);
        g->MouseActions().SetDisjunctRowSelect(true);
        auto o = g->Options();
        o.include(plat::goRowSelect);
        g->SetOptions(o);
        g->SetSelectionColor(0x0000FF);
        dialog.show();
        QApplication::processEvents();
        if (hide) g->HideColumn(2);
        g->SetRowSelect(3, true);
        g->viewport()->repaint();
        const QImage img = g->viewport()->grab().toImage();
        const auto middle = [&](int c, int r) {
            const QRect q = g->CellRect(c, r).toQRect();
            return img.pixel(q.center()) & 0xFFFFFF;
        };
        const int last = g->ColCount() - 1;
        ASSERT_NE(middle(1, 3), middle(1, 4)) << "the picked row shows a colour of its own";
        for (int c = 1; c <= last; ++c) EXPECT_EQ(middle(c, 3), middle(1, 3)) << "column " << c;
    }
}
