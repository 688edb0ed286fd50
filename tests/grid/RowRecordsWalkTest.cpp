// A random walk of row changes (hiding by range, by list and one by one, the filter levels coming
// back, moves of rows and blocks, swaps, inserts, removals, whole-grid sorts) against a plain model:
// every record keeps its texts and its marks (disabled, modified, picked), none is lost or doubled,
// whatever stood hidden when the rows moved.
#include "grid/ExGrid.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

namespace {

// The text and marks a record must carry wherever its row goes; a new record starts with none of
// the marks.
struct Record {
    QString key;  // column 2, the sort's key
    bool disabled = false, modified = false, picked = false;
};

// Holds the grid and its model side by side. The model is keyed by id and keeps no positions, so
// moves, swaps, sorts and hiding leave it untouched; marks, inserts and removals must be entered
// in both.
struct Walk {
    TExStringGrid g;
    std::map<QString, Record> model;  // by the id in column 1
    bool persistent;
    int nextId = 0;
    std::string log;
    std::mt19937 rng;

    Walk(bool Persistent, unsigned Seed) : persistent(Persistent), rng(Seed) {
        g.SetColCount(4);
        g.SetRowCount(14);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.ShowModified().SetEnabled(true);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(Persistent);
        // The options are fetched as a copy, so the change takes effect only when SetOptions hands
        // them back.
        auto o = g.Options();
        o.include(plat::goRowSelect);
        g.SetOptions(o);
        g.SortSettings().SetColumn(2);
        for (int r = 1; r < g.RowCount(); ++r) name(r);
    }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // Gives shown row r a fresh record in grid and model alike. Ids come from a counter and are
    // not reused, while keys may repeat, which gives the sort equal keys to deal with.
    void name(int r) {
        const QString id = QStringLiteral("id%1").arg(nextId++);
        // Zero padding to two digits makes text order match number order: 7 becomes "k07", which
        // sorts before "k10".
        const QString key = QStringLiteral("k%1").arg(pick(0, 99), 2, 10, QChar(u'0'));
        g.SetCells(1, r, id);
        g.SetCells(2, r, key);
        // Column 3 joins id and key, so a row whose cells came from two different records is
        // caught.
        g.SetCells(3, r, id + key);
        model[id] = {key};
    }
    int dataRows() const { return g.RowCount() - 1; }

    // Looks up each shown row by its id and compares texts and marks, whatever order the rows
    // stand in. A failed ASSERT leaves only this function, so the caller has to ask for failures
    // itself.
    void check(const char* when) {
        SCOPED_TRACE(when);
        std::set<QString> seen;
        std::set<int> listed;
        for (int r = 1; r < g.RowCount(); ++r) {
            const QString id = g.Cells(1, r);
            // Must come before the lookup below, because operator[] on the map would add an empty
            // record for an unknown id and spoil the count at the end.
            ASSERT_TRUE(model.count(id)) << "row " << r << " holds an unknown id " << id.toStdString() << "\n" << log;
            ASSERT_TRUE(seen.insert(id).second) << id.toStdString() << " shown twice\n" << log;
            const Record& m = model[id];
            EXPECT_EQ(g.Cells(2, r), m.key) << "row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(g.Cells(3, r), id + m.key) << "row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(!g.GetRowEnabled(r), m.disabled) << "disabled, row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(g.GetRowModified(r), m.modified) << "modified, row " << r << " " << id.toStdString() << "\n" << log;
            // IsSelected takes the shown row in both modes, while the list of selected rows is in
            // stored rows when persistent is set; hence the conversion on the next line.
            EXPECT_EQ(g.IsSelected(1, r), m.picked) << "picked, row " << r << " " << id.toStdString() << "\n" << log;
            if (m.picked) listed.insert(persistent ? g.RealRowIndex(r) : r);
        }
        // With flags kept by stored row the grid may list hidden rows as well. Those are left out
        // here, since the loop above gathered shown rows only.
        std::set<int> got;
        for (int i = 0; i < g.SelectedRowCount(); ++i)
            if (!persistent || !g.IsHiddenRow(g.SelectedRow(i))) got.insert(g.SelectedRow(i));
        EXPECT_EQ(got, listed) << log;
        // Shown plus hidden rows must make up the model: with 13 records and 2 hidden, 11 distinct
        // ids have to be seen.
        EXPECT_EQ(int(seen.size()) + g.NumHiddenRows(), int(model.size())) << "records lost or doubled\n" << log;
    }

    // Draws one change, logs it and applies it. Marking has two of the fourteen numbers, and so
    // has sorting, as 12 and 13 fall to the default. A case whose row count is too small does
    // nothing.
    void step() {
        const int n = dataRows();
        const auto say = [&](const std::string& s) { log += s + "\n"; };
        switch (pick(0, 13)) {
            case 0:
            case 1: {
                const int r = pick(1, n);
                // The id ties the mark to the record, so the model follows it when later steps
                // move the row.
                const QString id = g.Cells(1, r);
                const int which = pick(0, 2);
                const bool on = pick(0, 1) == 1;
                say("mark " + std::to_string(which) + (on ? " on " : " off ") + std::to_string(r));
                if (which == 0) {
                    g.SetRowEnabled(r, !on);
                    model[id].disabled = on;
                } else if (which == 1) {
                    g.SetRowModified(r, on);
                    model[id].modified = on;
                } else {
                    // The selection call takes the stored row when flags are kept that way, unlike
                    // the two calls above, which take the shown row in both modes.
                    g.SetRowSelect(persistent ? g.RealRowIndex(r) : r, on);
                    model[id].picked = on;
                }
                break;
            }
            case 2:
                if (n > 4) {
                    const int r = pick(1, n);
                    say("hide " + std::to_string(r));
                    // HideRow counts stored rows, so the shown row is converted first: with stored
                    // row 2 hidden, shown row 3 is stored row 4.
                    g.HideRow(g.RealRowIndex(r));
                }
                break;
            case 3:
                if (n > 6) {
                    // Stopping at n - 2 guarantees that stored row real + 1 exists. That row may
                    // be hidden already, in which case the range takes only one more row out of
                    // sight.
                    const int r = pick(1, n - 2), real = g.RealRowIndex(r);
                    say("hide range " + std::to_string(real) + " " + std::to_string(real + 1));
                    g.HideRowsEx(real, real + 1);
                }
                break;
            case 4:
                if (n > 5) {
                    std::vector<int> rows;
                    for (int r = 1; r <= n; ++r)
                        if (pick(0, 3) == 0) rows.push_back(r);
                    // At least two data rows stay shown: with n = 6, a list of 4 is accepted and a
                    // list of 5 is skipped.
                    if (rows.empty() || int(rows.size()) + 2 > n) break;
                    std::string s = "hide list";
                    for (int r : rows) s += " " + std::to_string(r);
                    say(s);
                    // The list holds shown rows and is passed without conversion, unlike the
                    // stored rows given to HideRow.
                    g.HideRowList(rows);
                }
                break;
            case 5:
                // While a filter level stands, this step takes back a list; showing all rows is
                // left to level 0, and then to one draw in three, so that hidden rows last for
                // some steps.
                if (g.FilterLevel() > 0) {
                    say("unhide list");
                    g.UnHideRowList();
                } else if (pick(0, 2) == 0) {
                    say("unhide all");
                    g.UnHideRowsAll();
                }
                break;
            case 6: {
                // The two rows are drawn independently and may be equal, so a move onto itself is
                // covered too.
                const int a = pick(1, n), b = pick(1, n);
                say("move " + std::to_string(a) + " " + std::to_string(b));
                (void)g.MoveRow(a, b);
                break;
            }
            case 7: {
                const int count = pick(1, 3);
                if (n <= count + 1) break;
                // The block has to fit: with n = 5 and count = 3, from is at most 3, covering rows
                // 3 to 5. The target may lie inside the block.
                const int from = pick(1, n - count + 1), to = pick(1, n);
                say("move block " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(count));
                g.MoveRows(from, to, count);
                break;
            }
            case 8: {
                const int a = pick(1, n), b = pick(1, n);
                say("swap " + std::to_string(a) + " " + std::to_string(b));
                g.SwapRows(a, b);
                break;
            }
            case 9: {
                if (n > 24) break;
                const int r = pick(1, n);
                say("insert " + std::to_string(r));
                g.InsertRows(r, 1);
                // The inserted row needs its id before the next check, which would otherwise meet
                // a row the model does not know.
                name(r);
                break;
            }
            case 10: {
                if (n < 5) break;
                const int r = pick(1, n);
                say("remove " + std::to_string(r));
                // The id must be read before the removal, because afterwards row r no longer holds
                // this record.
                model.erase(g.Cells(1, r));
                g.RemoveRows(r, 1);
                break;
            }
            case 11: {
                if (n < 5) break;
                const int r = pick(1, n - 1);
                say("remove keeping heights " + std::to_string(r) + " 2");
                model.erase(g.Cells(1, r));
                model.erase(g.Cells(1, r + 1));
                g.RemoveRowsEx(r, 2);
                break;
            }
            default:
                say("sort");
                g.QSort();
                break;
        }
    }
};

}  // namespace

TEST(RowRecordsWalk, RecordsKeepTheirTextsAndMarksThroughRandomRowChanges) {
    for (const bool persistent : {false, true})
        for (unsigned seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(testing::Message() << (persistent ? "kept by stored row" : "kept by shown row") << ", seed "
                                            << seed);
            Walk w(persistent, seed);
            // Stops at the first failure, since later steps would only build on a broken state and
            // lengthen the log.
            for (int i = 0; i < 60 && !testing::Test::HasFailure(); ++i) {
                w.step();
                w.check("after the step");
            }
            if (testing::Test::HasFailure()) return;
            w.log += "unhide all\n";
            w.g.UnHideRowsAll();
            // Records that were hidden are compared here with the marks they had when they went
            // out of sight.
            w.check("every row shown again");
            if (testing::Test::HasFailure()) return;
        }
}
