// Unmarking many rows of a disjunct row selection takes each row off the list of selected rows
// without moving the rest of the list once per row: the list's work grows with the rows, not with
// their square. The rows left marked keep the order they were marked in.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <vector>

TEST(GridUnselectRowsCost, UnmarkingARangeWorksTheListOnceNotOncePerRow) {
    struct Case {
        const char* name;
        bool persistent;  // marks kept by stored row
        int hidden;       // a stored row hidden first (-1 none)
    } cases[] = {
        {"marks by shown row", false, -1},
        {"marks by stored row", true, -1},
        {"marks by stored row with a row hidden", true, 7},
    };
    for (const Case& c : cases) {
        for (int rows : {400, 4000}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << rows << " rows");
            TExStringGrid g;
            g.SetColCount(3);
            g.SetRowCount(rows + 1);
            g.MouseActions().SetDisjunctRowSelect(true);
            g.MouseActions().SetRowSelectPersistent(c.persistent);
            if (c.hidden >= 0) g.HideRow(c.hidden);
            const int shown = g.RowCount() - 1;
            // Marked from the bottom up, so that the list does not hold them in row order.
            for (int r = shown; r >= 1; --r) g.SelectRows(r, 1);
            ASSERT_EQ(g.SelectedRowCount(), shown);
            // Rows 11 .. shown - 10 go; ten at each end stay.
            const uint64_t before = g.RowUnselectListSteps();
            g.UnSelectRows(11, shown - 20);
            EXPECT_LE(g.RowUnselectListSteps() - before, 2 * uint64_t(shown));
            ASSERT_EQ(g.SelectedRowCount(), 20);
            std::vector<int> left;
            for (int i = 0; i < g.SelectedRowCount(); ++i) left.push_back(g.SelectedRow(i));
            std::vector<int> expected;
            const auto mark = [&](int r) { return c.persistent ? g.RealRowIndex(r) : r; };
            for (int r = shown; r > shown - 10; --r) expected.push_back(mark(r));
            for (int r = 10; r >= 1; --r) expected.push_back(mark(r));
            EXPECT_EQ(left, expected);
            EXPECT_EQ(g.RowSelectCount(), 20);
            for (int r = 1; r <= shown; ++r)
                ASSERT_EQ(g.GetRowSelect(mark(r)), r <= 10 || r > shown - 10) << r;
        }
    }
}
