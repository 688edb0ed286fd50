// Reading stored rows by real row when many of them are hidden: each read gives the row's own text,
// also after rows were shown and hidden again between reads (the hidden count the same or not).
#include <gtest/gtest.h>

#include "grid/ExGrid.h"

namespace {

QString textOf(int Row) { return Row == 0 ? QString() : QString::number(Row * 7); }

void expectEveryRowReadsItsOwnText(TExStringGrid& g, const char* When) {
    double sum = 0;
    for (int r = 0; r < g.TotalRowCount(); ++r) {
        EXPECT_EQ(g.AllCells(1, r).toStdString(), textOf(r).toStdString()) << When << ", real row " << r;
        if (r > 0) sum += r * 7;
    }
    EXPECT_DOUBLE_EQ(g.ColumnSum(1, 1, g.TotalRowCount() - 1), sum) << When;
}

TEST(GridStoredRows, EachRealRowReadsItsOwnTextAcrossHidingChanges) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(81);
    for (int r = 1; r <= 80; ++r) g.SetCells(1, r, textOf(r));
    // Hidden from the bottom up, so the hidden rows' items are not in row order.
    for (int r = 79; r >= 1; r -= 2) g.HideRow(r);
    ASSERT_EQ(g.NumHiddenRows(), 40);
    expectEveryRowReadsItsOwnText(g, "hidden");
    expectEveryRowReadsItsOwnText(g, "read again");
    // One shown and another hidden: the same count of hidden rows, other rows among them.
    g.UnHideRow(11);
    g.HideRow(12);
    ASSERT_EQ(g.NumHiddenRows(), 40);
    ASSERT_TRUE(g.IsHiddenRow(12));
    ASSERT_FALSE(g.IsHiddenRow(11));
    expectEveryRowReadsItsOwnText(g, "after a swap");
    g.HideRows(40, 60);
    expectEveryRowReadsItsOwnText(g, "after more were hidden");
    g.UnHideRowsAll();
    ASSERT_EQ(g.NumHiddenRows(), 0);
    expectEveryRowReadsItsOwnText(g, "all shown");
}

}  // namespace
