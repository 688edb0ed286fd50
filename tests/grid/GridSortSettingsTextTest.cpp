// Sorts started by a sort settings text, as a settings file holds it.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {
// 4 columns, a fixed row and 5 rows of small numbers, shown.
struct SortGrid {
    QDialog dialog;
    TExStringGrid* g;
    SortGrid() {
        g = new TExStringGrid(&dialog);
        g->SetColCount(4);
        g->SetRowCount(6);
        g->SetFixedRows(1);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 6; ++r) g->SetCells(c, r, QString::number((r * 7 + c * 3) % 5));
        g->SetBounds(0, 0, 300, 200);
        dialog.resize(300, 200);
        dialog.show();
        QApplication::processEvents();
    }
    QStringList column(int c) const {
        QStringList l;
        for (int r = 0; r < 6; ++r) l << g->Cells(c, r);
        return l;
    }
};
}  // namespace
// A sort text from a settings file may name columns the grid no longer has: a plain or an index
// sort on them leaves the rows; index entries naming such columns are let go.
TEST(GridSortSettingsText, AnIndexSortOnColumnsTheGridDoesNotHaveLeavesTheRows) {
    for (const char* t : {"u99", "d-5", "u2147483647", "d-2147483648", "i;u99;d4", "i;d77"}) {
        SCOPED_TRACE(t);
        SortGrid s;
        std::vector<QStringList> before;
        for (int c = 0; c < 4; ++c) before.push_back(s.column(c));
        try {
            s.g->SortSettings().LoadFromString(t);
        } catch (const EExGridError&) {
            // a clear refusal of the text is as good as leaving the rows
        }
        s.g->viewport()->repaint();
        for (int c = 0; c < 4; ++c) EXPECT_EQ(s.column(c), before[size_t(c)]) << "column " << c;
    }
}

// An index sort of one column's cells (SingleColumn) sorts the column its first entry names.
TEST(GridSortSettingsText, AnIndexSortOfOneColumnsCellsSortsThatColumn) {
    SortGrid s;
    const QStringList other = s.column(2);
    QStringList sorted = s.column(1).mid(1);
    std::sort(sorted.begin(), sorted.end());
    sorted.prepend(s.g->Cells(1, 0));
    s.g->SortSettings().SetSingleColumn(true);
    EXPECT_NO_THROW(s.g->SortSettings().LoadFromString("i;u1"));
    EXPECT_EQ(s.column(1), sorted);
    EXPECT_EQ(s.column(2), other) << "only the sorted column's cells move";
}
