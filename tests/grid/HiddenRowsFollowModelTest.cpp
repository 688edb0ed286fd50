// Rows inserted, removed and moved while others are hidden (one by one or by a filter level):
// when everything is shown again, every record is back once, beside the records it stood between,
// with its own cells and height. Checked against a plain ordered list of records.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Rec {
    int id;
    int height;
    bool hidden = false;
};

std::string describe(const TExStringGrid& g) {
    std::string s;
    for (int r = 1; r < g.RowCount(); ++r) s += g.Cells(0, r).toStdString() + " ";
    return s;
}

}  // namespace

TEST(HiddenRowsFollowModel, InsertRemoveAndMoveWhileHiddenKeepEveryRecordInPlace) {
    for (uint32_t seed : {2u, 4u, 6u, 10u, 12u, 14u, 16u, 18u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const bool byFilter = seed % 4 == 0;
        const int n = 12;
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(n + 1);
        g.SetFixedRows(1);
        g.SetFixedCols(0);
        std::vector<Rec> recs;  // the real order, hidden ones included
        int next = 0;
        for (int i = 0; i < n; ++i) {
            const Rec r{next++, 18 + int(rng() % 9)};
            g.SetCells(0, i + 1, QString("id%1").arg(r.id));
            g.SetCells(1, i + 1, r.id % 3 == 0 ? "hide" : "keep");
            g.SetRowHeights(i + 1, r.height);
            recs.push_back(r);
        }
        // Hide the rows marked "hide".
        if (byFilter) {
            TFilterData& f = g.Filter().Add();
            f.Column = 1;
            f.Condition = "keep";
            f.Method = fmLiteral;
            g.ApplyFilter();
        } else {
            for (int i = n - 1; i >= 0; --i)
                if (recs[size_t(i)].id % 3 == 0) g.HideRow(i + 1);
        }
        for (Rec& r : recs) r.hidden = r.id % 3 == 0;
        std::string log;
        std::vector<int> moved;  // ids of records a move took
        for (int step = 0; step < 12; ++step) {
            std::vector<size_t> shown;
            for (size_t i = 0; i < recs.size(); ++i)
                if (!recs[i].hidden) shown.push_back(i);
            const int op = int(rng() % 3);
            if (op == 0) {
                // Insert one row at a display row: it stands right before the record shown there.
                const int d = 1 + int(rng() % (shown.size() + 1));
                const Rec r{next++, 18 + int(rng() % 9)};
                g.InsertRows(d, 1);
                g.SetCells(0, d, QString("id%1").arg(r.id));
                g.SetCells(1, d, "keep");
                g.SetRowHeights(d, r.height);
                const size_t at = size_t(d - 1) < shown.size() ? shown[size_t(d - 1)] : recs.size();
                recs.insert(recs.begin() + ptrdiff_t(at), r);
                log += "insert id" + std::to_string(r.id) + " at " + std::to_string(d) + "; ";
            } else if (op == 1 && shown.size() > 2) {
                const int d = 1 + int(rng() % shown.size());
                log += "remove " + g.Cells(0, d).toStdString() + " at " + std::to_string(d) + "; ";
                g.RemoveRows(d, 1);
                recs.erase(recs.begin() + ptrdiff_t(shown[size_t(d - 1)]));
            } else if (shown.size() > 2) {
                // Move a shown row to another shown row's place.
                const int from = 1 + int(rng() % shown.size()), to = 1 + int(rng() % shown.size());
                if (from == to) continue;
                log += "move " + std::to_string(from) + " to " + std::to_string(to) + "; ";
                g.MoveRow(from, to);
                const Rec moving = recs[shown[size_t(from - 1)]];
                moved.push_back(moving.id);
                const int targetId = recs[shown[size_t(to - 1)]].id;
                recs.erase(recs.begin() + ptrdiff_t(shown[size_t(from - 1)]));
                auto it = std::find_if(recs.begin(), recs.end(), [&](const Rec& r) { return r.id == targetId; });
                // Moving down it lands after the record shown at the target, moving up before it.
                if (to > from) ++it;
                recs.insert(it, moving);
            }
            // The shown rows are the model's shown records in order.
            std::vector<int> ids;
            for (const Rec& r : recs)
                if (!r.hidden) ids.push_back(r.id);
            ASSERT_EQ(g.RowCount(), 1 + int(ids.size())) << log;
            for (int d = 1; d < g.RowCount(); ++d)
                ASSERT_EQ(g.Cells(0, d), QString("id%1").arg(ids[size_t(d - 1)])) << log << "\n" << describe(g);
        }
        if (byFilter)
            g.RemoveLastFilter();
        else
            g.UnHideRowsAll();
        // The records of the first table that no move took keep their order among themselves,
        // hidden ones included; and every record is there once.
        std::vector<int> kept;
        for (int d = 1; d < g.RowCount(); ++d) {
            const int id = g.Cells(0, d).mid(2).toInt();
            if (id < n && std::find(moved.begin(), moved.end(), id) == moved.end()) kept.push_back(id);
        }
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end())) << log << "\nall shown: " << describe(g);
        std::vector<int> want, got;
        for (const Rec& r : recs) want.push_back(r.id);
        for (int d = 1; d < g.RowCount(); ++d) got.push_back(g.Cells(0, d).mid(2).toInt());
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << log;
        for (int d = 1; d < g.RowCount(); ++d) {
            const QString id = g.Cells(0, d);
            auto it = std::find_if(recs.begin(), recs.end(), [&](const Rec& r) { return QString("id%1").arg(r.id) == id; });
            ASSERT_NE(it, recs.end()) << id.toStdString();
            EXPECT_EQ(g.RowHeights(d), it->height) << id.toStdString();
        }
    }
}
