// A row hidden (one by one, or by a filter) comes back between the records it stood between,
// whatever rows were inserted, removed or moved while it was hidden.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

// Rows 1..10 hold r1..r10 in column 0 and "keep" in column 1, except r6, which holds "drop".
void table(TExStringGrid& g) {
    g.SetColCount(2);
    // Row 0 is the fixed row, so until something is hidden or changed the row holding rN is row N;
    // the HideRow(6) of the test relies on that.
    g.SetRowCount(11);
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    for (int r = 1; r <= 10; ++r) {
        g.SetCells(0, r, QString("r%1").arg(r));
        g.SetCells(1, r, r == 6 ? "drop" : "keep");
    }
}

// Finds a row by its text because display numbers shift with every change; a hidden row is not
// among the display rows, so it gives -1.
int displayOf(const TExStringGrid& g, const QString& text) {
    for (int r = 0; r < g.RowCount(); ++r)
        if (g.Cells(0, r) == text) return r;
    return -1;
}

QString order(const TExStringGrid& g) {
    QStringList l;
    for (int r = 1; r < g.RowCount(); ++r) l << g.Cells(0, r);
    return l.join(' ');
}

}  // namespace

TEST(HiddenRowsFollow, AHiddenRowComesBackBetweenItsNeighbours) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        const char* expected;
    } cases[] = {
        {"a row above it removed",
         [](TExStringGrid& g) { g.RemoveRows(displayOf(g, "r2"), 1); },
         "r1 r3 r4 r5 r6 r7 r8 r9 r10"},
        {"two rows inserted above it",
         [](TExStringGrid& g) {
             // Taken once, before the insertion: r2 stands at 2, the new rows become 2 and 3, and
             // r2 goes on to 4.
             const int d = displayOf(g, "r2");
             g.InsertRows(d, 2);
             g.SetCells(0, d, "n1");
             g.SetCells(0, d + 1, "n2");
         },
         "r1 n1 n2 r2 r3 r4 r5 r6 r7 r8 r9 r10"},
        {"the row after it removed",
         [](TExStringGrid& g) { g.RemoveRows(displayOf(g, "r7"), 1); },
         "r1 r2 r3 r4 r5 r6 r8 r9 r10"},
        {"a row from above it moved below it",
         [](TExStringGrid& g) { g.MoveRow(displayOf(g, "r2"), displayOf(g, "r9")); },
         "r1 r3 r4 r5 r6 r7 r8 r9 r2 r10"},
        {"a row from below it moved above it",
         [](TExStringGrid& g) { g.MoveRow(displayOf(g, "r9"), displayOf(g, "r2")); },
         "r1 r9 r2 r3 r4 r5 r6 r7 r8 r10"},
        {"rows below it moved up above it as a block",
         [](TExStringGrid& g) { g.MoveRows(displayOf(g, "r8"), displayOf(g, "r2"), 2); },
         "r1 r8 r9 r2 r3 r4 r5 r6 r7 r10"},
    };
    for (const bool byFilter : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byFilter ? ", hidden by a filter" : ", hidden by HideRow"));
            TExStringGrid g;
            table(g);
            if (byFilter) {
                TFilterData& f = g.Filter().Add();
                f.Column = 1;
                f.Condition = "keep";
                f.Method = fmLiteral;
                g.ApplyFilter();
            } else {
                g.HideRow(6);
            }
            // Without this check a grid that hid nothing would pass too, because the expected
            // orders list r6 just where it would then stand.
            ASSERT_EQ(displayOf(g, "r6"), -1);
            // The change runs with r6 hidden, so the rows after it stand one lower: r7 is display
            // row 6, and moving r2 to r9 is MoveRow(2, 8).
            c.change(g);
            // The hiding is undone the way it was done, so the filter case goes through the
            // removal of its level.
            if (byFilter)
                g.RemoveLastFilter();
            else
                g.UnHideRowsAll();
            EXPECT_EQ(order(g).toStdString(), c.expected);
        }
    }
}
