// Grouping and moving rows as a program meets them: with a column hidden, and back again.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {
// Rows of all real columns, header included, as tuples of texts; sorted so that the order of equal
// keys inside a group does not matter.
std::vector<QStringList> rowsOf(const TExStringGrid& g) {
    std::vector<QStringList> out;
    for (int r = 0; r < g.RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g.TotalColCount(); ++c) row << g.Cells(c, r);
        out.push_back(row);
    }
    std::sort(out.begin() + 1, out.end());
    return out;
}
}  // namespace

TEST(GridGroupingHidden, GroupAndUnGroupWithAColumnHiddenGiveTheTableBack) {
    struct Case {
        const char* name;
        bool summary;
        int hidden;  // real column hidden before grouping
        int group;   // real column grouped
    } cases[] = {
        {"hidden column left of the group column", false, 1, 3},
        {"hidden column left of it, with summaries", true, 1, 3},
        {"hidden column right of the group column", false, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(5);
        g.SetRowCount(7);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.Grouping().SetSummary(c.summary);
        const char* keys[] = {"A", "A", "B", "B", "B", "C"};
        for (int col = 0; col < 5; ++col) g.SetCells(col, 0, QString("H%1").arg(col));
        for (int r = 1; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                g.SetCells(col, r, col == c.group ? QString(keys[r - 1]) : QString("r%1c%2").arg(r).arg(col));
        const std::vector<QStringList> before = rowsOf(g);
        g.HideColumn(c.hidden);
        g.Group(c.group);
        // The group column's values are the headers.
        EXPECT_EQ(g.NodeCount(), 3);
        g.UnGroup();
        g.UnHideColumn(c.hidden);
        EXPECT_EQ(g.ColCount(), 5);
        EXPECT_EQ(g.RowCount(), 7);
        const std::vector<QStringList> after = rowsOf(g);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].join('|').toStdString(), before[i].join('|').toStdString()) << "row " << i;
    }
}
