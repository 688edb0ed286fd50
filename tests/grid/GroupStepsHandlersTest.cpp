// The grouping's steps reach the program's look handlers (a header's or summary's new cell
// properties ask for the cell's colours) and the cells' display handlers (the group statistics):
// a handler there may free the grid or take a row away. A freed grid ends the step with nothing of
// it touched; a row taken away leaves every other record in exactly one group.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// One fixed row, columns 0..3: row r holds "k<r>" in column 1, its group in column 2 and its
// sub-group in column 3.
TExStringGrid* groupTable(const QStringList& groups, const QStringList& subs) {
    auto* g = new TExStringGrid;
    g->SetColCount(5);
    g->SetRowCount(1 + int(groups.size()));
    for (int i = 0; i < groups.size(); ++i) {
        g->SetCells(1, i + 1, QString("k%1").arg(i));
        g->SetCells(2, i + 1, groups[i]);
        g->SetCells(3, i + 1, subs.value(i));
        g->SetCells(4, i + 1, QString::number(i + 1));
    }
    return g;
}

const QStringList kGroups{"A", "A", "A", "B", "B", "C"};
const QStringList kSubs{"x", "x", "y", "z", "z", "w"};

struct GroupStep {
    const char* name;
    bool summary;
    std::function<void(TExStringGrid&)> before;  // runs without the handler
    std::function<void(TExStringGrid&)> step;
};

const std::vector<GroupStep>& groupSteps() {
    static const std::vector<GroupStep> steps = {
        {"group", false, [](TExStringGrid&) {}, [](TExStringGrid& g) { g.Group(2); }},
        {"group with summaries", true, [](TExStringGrid&) {}, [](TExStringGrid& g) { g.Group(2); }},
        {"sub-group", false, [](TExStringGrid& g) { g.Group(2); }, [](TExStringGrid& g) { g.SubGroup(2); }},
        {"sub-group with summaries", true, [](TExStringGrid& g) { g.Group(2); }, [](TExStringGrid& g) { g.SubGroup(2); }},
        {"group sums", true, [](TExStringGrid& g) { g.Group(2); }, [](TExStringGrid& g) { g.GroupSum(3); }},
    };
    return steps;
}

// The records' keys (column 1) in row order, with the rows that are no group's header or summary.
std::vector<QString> records(TExStringGrid& g, int KeyCol) {
    std::vector<QString> out;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r)
        if (!g.IsNode(r) && !g.IsSummary(r)) out.push_back(g.Cells(KeyCol, r));
    return out;
}

}  // namespace

// Every look or display handler the step asks, one at a time, frees the grid: the step ends there.
// Without a handler freeing, the count of asks is taken first, and each ask is then the one that
// frees.
TEST(GroupStepsHandlers, AHandlerThatFreesTheGridEndsTheGroupingStep) {
    for (const GroupStep& s : groupSteps()) {
        int asks = 0;
        for (int freeAt = 0; freeAt <= asks; ++freeAt) {
            QPointer<TExStringGrid> g = groupTable(kGroups, kSubs);
            g->Grouping().SetSummary(s.summary);
            s.before(*g);
            int asked = 0;
            const auto ask = [&] {
                if (++asked == freeAt) delete g.data();
            };
            g->OnGetCellColor = [&](QObject*, int, int, auto, QBrush&, QFont&) { ask(); };
            g->OnGetDisplText = [&](QObject*, int, int, QString&) { ask(); };
            g->OnGroupCalc = [&](QObject*, int, int, int, double&) { ask(); };
            s.step(*g);
            if (freeAt == 0) {
                asks = asked;
                ASSERT_GT(asks, 0) << s.name << ": the step asks the handlers";
                delete g.data();
                continue;
            }
            EXPECT_TRUE(g.isNull()) << s.name << " freed at ask " << freeAt;
            delete g.data();
        }
    }
}

// A look handler takes a record away while the grouping puts in the headers: the other records
// each stay in exactly one group, each group spans its own records, and UnGroup gives every record
// its group back.
TEST(GroupStepsHandlers, ARecordTakenAwayWhileGroupingLeavesTheOthersInOneGroupEach) {
    for (const bool summary : {false, true}) {
        for (int takeAt = 1; takeAt <= 4; ++takeAt) {
            std::unique_ptr<TExStringGrid> g(groupTable(kGroups, kSubs));
            g->Grouping().SetSummary(summary);
            int asked = 0;
            QString taken;
            g->OnGetCellColor = [&](QObject*, int, int, auto, QBrush&, QFont&) {
                if (++asked != takeAt) return;
                // The last record of group B ("k4"), wherever it stands now.
                for (int r = g->FixedRows(); r < g->RowCount(); ++r)
                    if (g->Cells(1, r) == "k4") {
                        taken = g->Cells(1, r);
                        g->RemoveRows(r, 1);
                        return;
                    }
            };
            g->Group(2);
            g->OnGetCellColor = nullptr;
            const std::string what = std::string(summary ? "with" : "without") + " summaries, taken at ask " +
                                     std::to_string(takeAt);
            if (taken.isEmpty()) continue;  // the grouping asked fewer times
            EXPECT_EQ(records(*g, 1), (std::vector<QString>{"k0", "k1", "k2", "k3", "k5"})) << what;
            // Walk the groups: each header spans its own records, a summary closes it, and no
            // record is left outside a group or counted in two.
            std::map<QString, QString> groupOf;
            for (int r = g->FixedRows(); r < g->RowCount();) {
                ASSERT_TRUE(g->IsNode(r)) << what << ": row " << r << " is in no group";
                const int span = g->GetNodeSpan(r);
                ASSERT_GE(span, 2) << what << ": row " << r;
                const QString value = g->Cells(1, r);
                for (int c = r + 1; c < r + span; ++c) {
                    ASSERT_LT(c, g->RowCount()) << what;
                    EXPECT_FALSE(g->IsNode(c) || g->IsSummary(c)) << what << ": row " << c;
                    EXPECT_TRUE(groupOf.emplace(g->Cells(1, c), value).second) << what << ": " << g->Cells(1, c).toStdString();
                }
                r += span;
                if (summary) {
                    ASSERT_LT(r, g->RowCount()) << what;
                    EXPECT_TRUE(g->IsSummary(r)) << what << ": row " << r;
                    ++r;
                }
            }
            EXPECT_EQ(groupOf, (std::map<QString, QString>{{"k0", "A"}, {"k1", "A"}, {"k2", "A"}, {"k3", "B"}, {"k5", "C"}}))
                << what;
            g->UnGroup();
            ASSERT_EQ(g->RowCount(), 6) << what;
            for (int r = 1; r < g->RowCount(); ++r)
                EXPECT_EQ(g->Cells(2, r), kGroups[g->Cells(1, r).mid(1).toInt()]) << what << ": row " << r;
        }
    }
}
