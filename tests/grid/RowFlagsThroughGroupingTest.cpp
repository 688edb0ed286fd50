// The disjunct row flags stay on the records the user flagged while the grid groups on a column and
// ungroups again: the header and summary rows that come and go carry none and move none, whether the
// flags are kept by shown or by stored row, with or without a row hidden meanwhile.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int kKeyCol = 1, kGroupCol = 2;

// Keys a .. h in column 1, group values in column 2 out of order, so that the grouping sorts too.
void keyed(TExStringGrid& g) {
    g.SetColCount(4);
    g.SetRowCount(9);
    const char* groups = "xyxzyxzy";
    for (int r = 1; r < 9; ++r) {
        g.SetCells(kKeyCol, r, QString(QChar(u'a' + r - 1)));
        g.SetCells(kGroupCol, r, QString(QChar::fromLatin1(groups[r - 1])));
        g.SetCells(3, r, QStringLiteral("v%1").arg(r));
    }
}

int shownRowOf(TExStringGrid& g, const QString& key) {
    for (int r = 1; r < g.RowCount(); ++r)
        if (g.Cells(kKeyCol, r) == key) return r;
    return -1;
}

// The flag of a shown row: kept by stored row, the flags are read and set by the stored row.
int flagRow(TExStringGrid& g, int shownRow) {
    return g.MouseActions().RowSelectPersistent() ? g.RealRowIndex(shownRow) : shownRow;
}

// The texts in the key column of the flagged rows, in key order: a flagged header row would show
// its group value (x, y, z).
std::string flagged(TExStringGrid& g) {
    QStringList out;
    for (int r = 1; r < g.RowCount(); ++r)
        if (g.GetRowSelect(flagRow(g, r))) out << g.Cells(kKeyCol, r);
    out.sort();
    return out.join(QString()).toStdString();
}

}  // namespace

TEST(RowFlagsThroughGrouping, TheFlagsStayOnTheFlaggedRecords) {
    for (bool persistent : {false, true})
        for (bool summary : {false, true})
            for (int hideOne : {0, 1, 2}) {  // none, d while grouped, a before grouping
                SCOPED_TRACE(testing::Message() << (persistent ? "kept by stored row" : "kept by shown row")
                                                << (summary ? ", with summaries" : "")
                                                << (hideOne == 1 ? ", d hidden while grouped"
                                                    : hideOne == 2 ? ", a hidden before grouping"
                                                                   : ""));
                TExStringGrid g;
                keyed(g);
                g.MouseActions().SetDisjunctRowSelect(true);
                g.MouseActions().SetRowSelectPersistent(persistent);
                g.Grouping().SetSummary(summary);
                for (const char* key : {"b", "e", "g"}) g.SetRowSelect(flagRow(g, shownRowOf(g, key)), true);
                ASSERT_EQ(flagged(g), "beg");
                if (hideOne == 2) g.HideRow(shownRowOf(g, "a"));

                g.Group(kGroupCol);
                ASSERT_GT(g.RowCount(), 9) << "no header rows came";
                EXPECT_EQ(flagged(g), "beg") << "grouped";
                // One more flagged while grouped, and one row hidden.
                g.SetRowSelect(flagRow(g, shownRowOf(g, "c")), true);
                if (hideOne == 1) g.HideRow(shownRowOf(g, "d"));
                EXPECT_EQ(flagged(g), "bceg") << "grouped, c flagged";

                g.UnGroup();
                EXPECT_EQ(g.RowCount(), hideOne != 0 ? 8 : 9);
                EXPECT_EQ(flagged(g), "bceg") << "ungrouped";
                g.UnHideRowsAll();
                EXPECT_EQ(flagged(g), "bceg") << "every row shown";
                // Every row is shown: stored and shown rows are one.
                QStringList listed;
                for (int i = 0; i < g.SelectedRowCount(); ++i) listed << g.Cells(kKeyCol, g.SelectedRow(i));
                listed.sort();
                EXPECT_EQ(listed.join(QString()).toStdString(), "bceg") << "the list of flagged rows";
            }
}
