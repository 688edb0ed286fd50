// Row marks (disabled, modified, picked) against a plain model: a random walk of row changes (hide,
// show, move one or a block, exchange, insert, remove, mark) on a grid whose rows carry an id in a
// cell. The model keeps each id's marks; after every step each shown row's marks are its id's, and
// the list of picked rows names exactly the picked rows that are shown.
#include "grid/ExGrid.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

// What the model expects of one record. A fresh value means unmarked, so a newly inserted row must
// come enabled, unmodified and not picked.
struct Marks {
    bool disabled = false, modified = false, picked = false;
};

// The grid and its model change side by side: step() makes one random change to both, and check()
// compares them through the id in column 1, which travels with its row.
struct Walk {
    TExStringGrid g;
    std::map<QString, Marks> model;
    bool persistent;
    // Counts up and is not wound back on removal, so an id names one record for the whole walk.
    int nextId = 0;
    // The steps taken so far, printed with a failure. Each step is written before the grid call,
    // so the last line is the one that broke the match.
    std::string log;

    explicit Walk(bool Persistent) : persistent(Persistent) {
        g.SetColCount(3);
        g.SetRowCount(12);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.ShowModified().SetEnabled(true);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(Persistent);
        auto o = g.Options();
        o.include(plat::goRowSelect);
        g.SetOptions(o);
        // Row 0 is the fixed header; rows 1 to 11 become id0 to id10.
        for (int r = 1; r < g.RowCount(); ++r) name(r);
    }
    void name(int r) {
        const QString id = QStringLiteral("id%1").arg(nextId++);
        g.SetCells(1, r, id);
        model[id] = {};
    }
    // Shown rows without the header; hidden rows are not counted, so the limits in step() are
    // about what is shown.
    int dataRows() const { return g.RowCount() - 1; }

    // Sees shown rows only: a hidden record's marks are compared once it is shown again.
    void check(const char* when) {
        SCOPED_TRACE(when);
        std::set<int> listed;
        for (int r = 1; r < g.RowCount(); ++r) {
            const QString id = g.Cells(1, r);
            // Must come before the lookup below, since operator[] would quietly add an unknown id
            // with clear marks.
            ASSERT_TRUE(model.count(id)) << "row " << r << " holds an unknown id " << id.toStdString() << "\n" << log;
            const Marks& m = model[id];
            EXPECT_EQ(!g.GetRowEnabled(r), m.disabled) << "disabled, row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(g.GetRowModified(r), m.modified) << "modified, row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(g.IsSelected(1, r), m.picked) << "picked, row " << r << " " << id.toStdString() << "\n" << log;
            // The list names rows the way the flags are kept. With stored row 2 hidden, the record
            // at shown row 2 is expected as 3 when kept by stored row, else as 2.
            if (m.picked) listed.insert(persistent ? g.RealRowIndex(r) : r);
        }
        // Kept by stored row, the list can also name hidden rows; they are left out because the
        // loop above did not visit them.
        std::set<int> got;
        for (int i = 0; i < g.SelectedRowCount(); ++i)
            if (!persistent || !g.IsHiddenRow(g.SelectedRow(i))) got.insert(g.SelectedRow(i));
        EXPECT_EQ(got, listed) << log;
    }

    void step(std::mt19937& rng) {
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int n = dataRows();
        // Marking and removing get two chances in ten each, the other changes one.
        switch (pick(0, 9)) {
            case 0:
            case 1: {  // mark a shown row
                const int r = pick(1, n);
                const QString id = g.Cells(1, r);
                const int which = pick(0, 2);
                const bool on = pick(0, 1) == 1;
                log += "mark " + std::to_string(which) + (on ? " on " : " off ") + std::to_string(r) + "\n";
                if (which == 0) {
                    g.SetRowEnabled(r, !on);
                    model[id].disabled = on;
                } else if (which == 1) {
                    g.SetRowModified(r, on);
                    model[id].modified = on;
                } else {
                    g.SetRowSelect(r, on);
                    model[id].picked = on;
                }
                break;
            }
            case 2:
                // At least three data rows stay shown.
                if (n > 3) {
                    const int r = pick(1, n);
                    log += "hide " + std::to_string(r) + "\n";
                    g.HideRow(r);
                }
                break;
            case 3:
                // Showing all comes about once in 40 steps, so hidden rows can pile up between.
                if (pick(0, 3) == 0) {
                    log += "unhide all\n";
                    g.UnHideRowsAll();
                }
                break;
            case 4: {
                const int a = pick(1, n), b = pick(1, n);
                log += "move " + std::to_string(a) + " " + std::to_string(b) + "\n";
                (void)g.MoveRow(a, b);
                break;
            }
            case 5: {
                const int count = pick(1, 3);
                if (n <= count + 1) break;
                // The block ends on the last data row at the latest: with n 11 and count 3, from
                // is at most 9, moving rows 9 to 11.
                const int from = pick(1, n - count + 1), to = pick(1, n);
                log += "move block " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(count) + "\n";
                g.MoveRows(from, to, count);
                break;
            }
            case 6: {
                const int a = pick(1, n), b = pick(1, n);
                log += "swap " + std::to_string(a) + " " + std::to_string(b) + "\n";
                g.SwapRows(a, b);
                break;
            }
            case 7: {
                if (n > 20) break;
                const int r = pick(1, n);
                log += "insert " + std::to_string(r) + "\n";
                g.InsertRows(r, 1);
                // The new row needs its id at once, or check() would stop at an unknown one.
                name(r);
                break;
            }
            default: {
                if (n < 4) break;
                const int r = pick(1, n);
                log += "remove " + std::to_string(r) + "\n";
                // The id is read before the removal; afterwards row r holds another record or
                // none.
                model.erase(g.Cells(1, r));
                g.RemoveRows(r, 1);
                break;
            }
        }
    }
};

}  // namespace

TEST(RowMarksRandomWalk, MarksFollowTheirRowsThroughRandomRowChanges) {
    for (const bool persistent : {false, true})
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << (persistent ? "kept by stored row" : "kept by shown row") << ", seed "
                                            << seed);
            Walk w(persistent);
            std::mt19937 rng(seed);
            // A fatal assertion leaves only check(), so the loop itself looks for failures and
            // stops at the first bad step.
            for (int i = 0; i < 60 && !testing::Test::HasFailure(); ++i) {
                w.step(rng);
                w.check("after the step");
            }
            if (testing::Test::HasFailure()) return;
            w.log += "unhide all\n";
            w.g.UnHideRowsAll();
            // With nothing hidden, this compares the records that were still hidden when the walk
            // ended.
            w.check("every row shown again");
            if (testing::Test::HasFailure()) return;
        }
}
