// A scale change: every row and column scaled once from its own size, hidden ones too.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

// Each row is scaled once from its own height; the default row height is scaled with them.
TEST(GridScale, AScaleChangeScalesEveryRowFromItsOwnHeightOnce) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(4);
    const int defaultHeight = g.DefaultRowHeight();
    g.SetRowHeights(2, 30);
    g.ChangeScale(2, 1);
    EXPECT_EQ(g.DefaultRowHeight(), 2 * defaultHeight);
    EXPECT_EQ(g.RowHeights(0), 2 * defaultHeight);
    EXPECT_EQ(g.RowHeights(2), 60);
    g.ChangeScale(1, 2);
    EXPECT_EQ(g.RowHeights(0), defaultHeight);
    EXPECT_EQ(g.RowHeights(2), 30);
}

// Columns and rows hidden during a scale change come back scaled as the shown ones.
TEST(GridScaleHidden, ColumnsAndRowsHiddenDuringAScaleChangeComeBackScaled) {
    // All columns and rows of one size: after the change and showing all again they are still of
    // one size, whatever the shown ones became.
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(6);
    for (int c = 0; c < 5; ++c) g.SetColWidths(c, 40);
    g.SetDefaultRowHeight(20);
    g.HideColumn(2);
    g.HideRow(3);
    g.ChangeScale(2, 1);
    EXPECT_EQ(g.ColWidths(1), 80);
    g.UnHideColumnsAll();
    g.UnHideRowsAll();
    ASSERT_EQ(g.ColCount(), 5);
    ASSERT_EQ(g.RowCount(), 6);
    EXPECT_EQ(g.ColWidths(2), g.ColWidths(1)) << "the column hidden during the change";
    EXPECT_EQ(g.RowHeights(3), g.RowHeights(2)) << "the row hidden during the change";
}
