// The row check boxes of column 0 and the disjunct row selection they show, with rows hidden
// above: the box a row shows is the row selected, whichever road selected it.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <string>

TEST(GridRowCheckBox, TheBoxShownOnARowFollowsThatRowsSelectionWithRowsHidden) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(10);
    for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString("r%1").arg(r));
    g.MouseActions().SetDisjunctRowSelect(true);
    g.MouseActions().SetHotmailRowSelect(true);
    g.HideRow(2);
    // Display row 5 now holds r6.
    ASSERT_EQ(g.Cells(1, 5), "r6");
    g.SelectRows(5, 1);
    struct Probe {
        const char* what;
        bool got, expected;
    } probes[] = {
        {"the selection flag of display row 5", g.GetRowSelect(5), true},
        {"the box shown on display row 5 (r6)", g.GetCellGraphic(0, 5)->CellBoolean, true},
        {"the box shown on display row 6 (r7)", g.GetCellGraphic(0, 6)->CellBoolean, false},
    };
    for (const Probe& p : probes) EXPECT_EQ(p.got, p.expected) << p.what;

    // The other way: the box clicked on display row 7 (r8) selects that row.
    TExStringGrid h;
    h.SetColCount(3);
    h.SetRowCount(10);
    h.MouseActions().SetDisjunctRowSelect(true);
    h.MouseActions().SetHotmailRowSelect(true);
    h.HideRow(2);
    h.SetCellChecked(0, 7, true);
    EXPECT_TRUE(h.GetRowSelect(7)) << "the row whose box was checked";
    EXPECT_FALSE(h.GetRowSelect(8)) << "the row below it";
    EXPECT_EQ(h.RowSelectCount(), 1);
}
