// Rows hidden and shown around a grouping: the ungrouping gives every row its own text of the
// grouped column back, the rows hidden at the grouping theirs, the others their group's, wherever
// they stood hidden or shown since.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Column 0 numbers the rows, column 1 is grouped, column 2 a text of the row's own.
void fill(TExStringGrid& g, const std::vector<QString>& Keys) {
    g.SetColCount(3);
    g.SetRowCount(int(Keys.size()));
    g.SortSettings().SetAutoSortForGrouping(false);
    for (int r = 0; r < int(Keys.size()); ++r) {
        g.SetCells(0, r, QString("r%1").arg(r));
        g.SetCells(1, r, Keys[size_t(r)]);
        g.SetCells(2, r, QString("x%1").arg(r));
    }
}
// Every stored row as "number:key", hidden ones too.
std::string rowsOf(TExStringGrid& g) {
    std::string out;
    for (int r = 0; r < g.TotalRowCount(); ++r)
        out += (g.GetCellsEx(0, r) + ":" + g.GetCellsEx(1, r) + (g.IsHiddenRow(r) ? "(h) " : " ")).toStdString();
    return out;
}
}  // namespace

// A row hidden at the grouping stands in no group: shown again while the grid is grouped, it
// still has its own text to come back.
TEST(GroupingHiddenRows, ARowHiddenAtTheGroupingAndShownSinceGetsItsOwnTextBack) {
    TExStringGrid g;
    fill(g, {"A", "B", "A"});
    g.HideRow(1);
    g.Group(1);
    for (int r = 0; r < g.TotalRowCount(); ++r)
        if (g.IsHiddenRow(r)) g.UnHideRow(r);
    g.UnGroup();
    EXPECT_EQ(rowsOf(g), "r0:A r1:B r2:A ");
}

// A row hidden while the grid is grouped keeps its group: its text comes back though it is
// hidden, and so does every row of a group whose header is hidden; the hidden header goes.
TEST(GroupingHiddenRows, RowsHiddenOnAGroupedGridGetTheirGroupsTextBack) {
    struct Case {
        const char* name;
        int hide;  // the display row of the grouped grid hidden
        const char* rows;
    } cases[] = {
        {"a child row", 2, "r0:A r1:A(h) r2:B r3:B "},
        {"the last child row", 5, "r0:A r1:A r2:B r3:B(h) "},
        {"a header row", 3, "r0:A r1:A r2:B r3:B "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, {"A", "A", "B", "B"});
        g.Group(1);
        ASSERT_EQ(g.RowCount(), 6);
        g.HideRow(g.RealRowIndex(c.hide));
        g.UnGroup();
        EXPECT_EQ(rowsOf(g), c.rows);
        EXPECT_EQ(g.NodeCount(), 0);
    }
}

// With every row of the grouped grid hidden but the header and summary rows, the ungrouping
// still takes those out: the grid keeps an empty row instead, and the hidden rows their texts.
TEST(GroupingHiddenRows, HeaderAndSummaryRowsGoWhenTheyAreAllTheGridShows) {
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary ? "with a summary row" : "without");
        TExStringGrid g;
        fill(g, {"A", "A"});
        // No fixed row: a fixed row would be the row the grid keeps.
        g.SetFixedRows(0);
        g.Grouping().SetSummary(summary);
        g.Group(1);
        ASSERT_EQ(g.RowCount(), summary ? 4 : 3);
        // The two rows of the group, the last first so that the first keeps its display row.
        g.HideRow(g.RealRowIndex(2));
        g.HideRow(g.RealRowIndex(1));
        ASSERT_EQ(g.RowCount(), summary ? 2 : 1);
        g.UnGroup();
        EXPECT_EQ(rowsOf(g), "r0:A(h) r1:A(h) : ");
        EXPECT_EQ(g.NodeCount(), 0);
        EXPECT_FALSE(g.IsNode(0));
        EXPECT_FALSE(g.IsSummary(0));
        EXPECT_EQ(g.GetCellsEx(2, 2), QString());
    }
}
