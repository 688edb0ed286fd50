// Changes of the columns, and loads of the grid's own saves, on a grouped grid: the header and
// summary rows stay what they are, the headers keep their values, hidden rows keep their cells,
// and the ungrouping gives back every record with its cells and the grouped column after the
// column that stood before it.
#include "grid/ExGrid.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Columns z, k, the group's value and v; no fixed rows or columns.
void table(TExStringGrid& g) {
    g.SetFixedRows(0);
    g.SetFixedCols(0);
    g.SetColCount(4);
    g.SetRowCount(4);
    const char* groups[] = {"A", "A", "B", "C"};
    for (int r = 0; r < 4; ++r) {
        g.SetCells(0, r, QString("z%1").arg(r));
        g.SetCells(1, r, QString("k%1").arg(r));
        g.SetCells(2, r, groups[r]);
        g.SetCells(3, r, QString("v%1").arg(r));
    }
}

// Every stored row's cells joined, hidden rows' too.
std::vector<std::string> rows(TExStringGrid& g) {
    std::vector<std::string> out;
    for (int r = 0; r < g.TotalRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < g.TotalColCount(); ++c) cells << g.GetCellsEx(c, r);
        out.push_back(cells.join(u'|').toStdString());
    }
    return out;
}

// Per display row: N for a node (with its value, in the last column when there are fewer), S for a
// summary, - for a record.
std::string kinds(TExStringGrid& g, int ValueCol) {
    ValueCol = std::min(ValueCol, g.TotalColCount() - 1);
    std::string out;
    for (int r = 0; r < g.RowCount(); ++r)
        out += g.IsNode(r) ? "N" + g.GetCellsEx(ValueCol, g.RealRowIndex(r)).toStdString() : g.IsSummary(r) ? "S" : "-";
    return out;
}

}  // namespace

TEST(GroupedColumns, ColumnChangesKeepTheGroupsAndUnGroupGivesEveryRecordBack) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        std::vector<std::string> back;  // after the ungrouping
    };
    const std::vector<Case> cases{
        {"insert at 0", [](TExStringGrid& g) { g.InsertCols(0, 1); }, {"|z0|k0|A|v0", "|z1|k1|A|v1", "|z2|k2|B|v2", "|z3|k3|C|v3"}},
        {"insert at 1", [](TExStringGrid& g) { g.InsertCols(1, 1); }, {"z0||k0|A|v0", "z1||k1|A|v1", "z2||k2|B|v2", "z3||k3|C|v3"}},
        {"insert at the group's place", [](TExStringGrid& g) { g.InsertCols(2, 1); },
         {"z0|k0|A||v0", "z1|k1|A||v1", "z2|k2|B||v2", "z3|k3|C||v3"}},
        {"remove 0", [](TExStringGrid& g) { g.RemoveCols(0, 1); }, {"k0|A|v0", "k1|A|v1", "k2|B|v2", "k3|C|v3"}},
        {"remove 1", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, {"z0|A|v0", "z1|A|v1", "z2|B|v2", "z3|C|v3"}},
        {"remove 0 and 1", [](TExStringGrid& g) { g.RemoveCols(0, 2); }, {"A|v0", "A|v1", "B|v2", "C|v3"}},
        {"move 0 to 2", [](TExStringGrid& g) { g.MoveColumn(0, 2); }, {"k0|A|v0|z0", "k1|A|v1|z1", "k2|B|v2|z2", "k3|C|v3|z3"}},
        {"move 2 to 0", [](TExStringGrid& g) { g.MoveColumn(2, 0); }, {"v0|z0|k0|A", "v1|z1|k1|A", "v2|z2|k2|B", "v3|z3|k3|C"}},
        {"swap 0 and 1", [](TExStringGrid& g) { g.SwapColumns(0, 1); }, {"k0|A|z0|v0", "k1|A|z1|v1", "k2|B|z2|v2", "k3|C|z3|v3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        table(g);
        g.Grouping().SetSummary(true);
        g.Group(2);
        ASSERT_EQ(kinds(g, 1), "NA--SNB-SNC-S");
        // Group B closed: its record is hidden through the change.
        g.ContractNode(g.RealRowIndex(4));
        ASSERT_TRUE(g.IsHiddenRow(5));
        c.change(g);
        ASSERT_EQ(g.GroupColumn() >= 0, true);
        EXPECT_EQ(kinds(g, 1), "NA--SNBSNC-S") << "the header and summary rows stay, with their values";
        EXPECT_TRUE(g.IsHiddenRow(5));
        g.UnGroup();
        EXPECT_EQ(g.GroupColumn(), -1);
        EXPECT_EQ(rows(g), c.back);
        EXPECT_EQ(kinds(g, 0), "----");
    }
}

TEST(GroupedColumns, GroupingOnColumnZeroIsUndoneByUnGroup) {
    TExStringGrid g;
    table(g);
    g.Grouping().SetSummary(true);
    g.Group(0);
    EXPECT_EQ(g.GroupColumn(), 0);
    EXPECT_EQ(kinds(g, 0), "Nz0-SNz1-SNz2-SNz3-S");
    g.InsertCols(0, 1);
    EXPECT_EQ(kinds(g, 0), "Nz0-SNz1-SNz2-SNz3-S") << "the marks and values stay in column 0";
    g.UnGroup();
    EXPECT_EQ(g.GroupColumn(), -1);
    EXPECT_EQ(rows(g), (std::vector<std::string>{"z0||k0|A|v0", "z1||k1|A|v1", "z2||k2|B|v2", "z3||k3|C|v3"}));
}

// The headers the load made anew are headers like the grouping's own: a change of the columns after
// it leaves their values in place too.
TEST(GroupedColumns, AReloadKeepsTheRowsOfAClosedGroupAndItsHeaders) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&, QIODevice*)> save, load;
    };
    const std::vector<Case> cases{
        {"cell stream", [](TExStringGrid& g, QIODevice* s) { ASSERT_TRUE(g.SaveToBinStream(s)); },
         [](TExStringGrid& g, QIODevice* s) { ASSERT_TRUE(g.LoadFromBinStream(s)); }},
        {"text stream", [](TExStringGrid& g, QIODevice* s) { g.SaveToStream(s); },
         [](TExStringGrid& g, QIODevice* s) { g.LoadFromStream(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        table(g);
        g.Group(2);
        g.ContractNode(0);  // group A: its two records hidden
        ASSERT_EQ(kinds(g, 1), "NANB-NC-");
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        c.save(g, &stream);
        stream.seek(0);
        c.load(g, &stream);
        EXPECT_EQ(g.TotalRowCount(), 7);
        EXPECT_EQ(kinds(g, 1), "NANB-NC-");
        EXPECT_TRUE(g.GetNodeState(0)) << "the group stays closed";
        g.InsertCols(1, 1);
        EXPECT_EQ(kinds(g, 1), "NANB-NC-");
        g.UnGroup();
        EXPECT_EQ(rows(g), (std::vector<std::string>{"z0||k0|A|v0", "z1||k1|A|v1", "z2||k2|B|v2", "z3||k3|C|v3"}));
    }
}

// A sort of a grouped grid sorts the records inside their groups: no record goes under another
// group's header, which the ungrouping would give it the value of.
TEST(GroupedColumns, ASortKeepsEveryRecordInItsGroup) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> sort;
        const char* first;  // group A's first record after the sort
    };
    const std::vector<Case> cases{
        {"by a column", [](TExStringGrid& g) { g.SortByColumn(0); }, "z0"},
        {"by sort keys", [](TExStringGrid& g) {
             g.SortIndexes().LoadFromString("d0");
             g.QSortIndexed();
         }, "z1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        table(g);
        g.SortSettings().SetAutoSortForGrouping(false);
        g.Grouping().SetSummary(true);
        g.Group(2);
        ASSERT_EQ(kinds(g, 1), "NA--SNB-SNC-S");
        c.sort(g);
        EXPECT_EQ(kinds(g, 1), "NA--SNB-SNC-S");
        EXPECT_EQ(g.Cells(0, 1).toStdString(), c.first);
        g.UnGroup();
        std::vector<std::string> back = rows(g);
        std::sort(back.begin(), back.end());
        EXPECT_EQ(back, (std::vector<std::string>{"z0|k0|A|v0", "z1|k1|A|v1", "z2|k2|B|v2", "z3|k3|C|v3"}));
    }
}

// Cell records copied, pasted and cut on a grouped grid carry no node or summary marks: the rows
// keep theirs, and the ungrouping gives every record back with the cells the paste wrote.
TEST(GroupedColumns, CellRecordsLeaveTheRowsTheirMarks) {
    TExStringGrid g;
    table(g);
    g.Grouping().SetSummary(true);
    g.Group(2);
    ASSERT_EQ(kinds(g, 1), "NA--SNB-SNC-S");
    plat::TGridOptions options = g.Options();
    options.include(plat::goEditing);
    g.SetOptions(options);
    g.Navigation().SetAllowFmtClipboard(true);
    // Header A's and record z0's first cells onto record z2 and the summary after it.
    g.SetSelection({0, 0, 0, 1});
    g.CopySelectionToClipboard();
    g.SetSelection({0, 5, 0, 5});
    g.PasteSelectionFromClipboard();
    EXPECT_EQ(kinds(g, 1), "NA--SNB-SNC-S");
    EXPECT_EQ(g.Cells(0, 6), "z0");
    // Header B's first cell cut.
    g.SetSelection({0, 4, 0, 4});
    g.CutSelectionToClipboard();
    EXPECT_EQ(kinds(g, 1), "NA--SNB-SNC-S");
    g.UnGroup();
    EXPECT_EQ(rows(g), (std::vector<std::string>{"z0|k0|A|v0", "z1|k1|A|v1", "|k2|B|v2", "z3|k3|C|v3"}));
}
