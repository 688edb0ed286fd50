// Filter levels against a plain model: each level hides the shown rows that fail its condition,
// removing the top level brings back exactly those rows, in their places, with what was written
// into them while they were shown and the heights they had.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Random filter, undo, text and height steps are run on a grid and on a plain vector of records,
// and the two are compared after each step that did something. A record is never dropped from the
// vector: its level number only marks it as hidden, so the vector keeps the original row order.
// The test updates the marks itself, and the check reads them to work out what the grid should
// show. The seeds are fixed, so a failing step comes back on the next run.
struct Rec {
    int id;
    QString key;
    int height;
    int hiddenAt = -1;  // the level that hid it, -1 shown
};

// Display row d stands for the shown record d - 1, because row 0 is the header. A failed ASSERT
// leaves only this function, so the caller has to ask HasFatalFailure before going on.
void check(const TExStringGrid& g, const std::vector<Rec>& recs, const std::string& step) {
    std::vector<const Rec*> shown;
    for (const Rec& r : recs)
        if (r.hiddenAt < 0) shown.push_back(&r);
    ASSERT_EQ(g.RowCount(), 1 + int(shown.size())) << step;
    for (int d = 1; d <= int(shown.size()); ++d) {
        const Rec& r = *shown[size_t(d - 1)];
        ASSERT_EQ(g.Cells(0, d), QString("id%1").arg(r.id)) << step << " display row " << d;
        ASSERT_EQ(g.Cells(1, d), r.key) << step << " display row " << d;
        ASSERT_EQ(g.RowHeights(d), r.height) << step << " height of display row " << d;
    }
}

}  // namespace

TEST(FilterLevelsModel, RandomLevelsEditsAndRemovalsGiveBackEveryRow) {
    const QString keys[] = {"a", "b", "c", "ab"};
    for (uint32_t seed : {3u, 5u, 8u, 13u, 21u, 34u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const int n = 16;
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(n + 1);
        g.SetFixedRows(1);
        g.SetFixedCols(0);
        std::vector<Rec> recs;
        for (int i = 0; i < n; ++i) {
            Rec r{i, keys[rng() % 4], 18 + int(rng() % 9)};
            g.SetCells(0, i + 1, QString("id%1").arg(i));
            g.SetCells(1, i + 1, r.key);
            g.SetRowHeights(i + 1, r.height);
            recs.push_back(r);
        }
        int level = 0;
        for (int step = 0; step < 50; ++step) {
            const int op = int(rng() % 4);
            std::string what;
            if (op == 0) {
                const QString cond = keys[rng() % 4];
                what = "filter on " + cond.toStdString();
                // Conditions of earlier levels are dropped from the list, yet the rows they hid
                // stay hidden in the model: a level narrows what is still shown.
                g.Filter().Clear();
                TFilterData& f = g.Filter().Add();
                f.Column = 1;
                f.Condition = cond;
                f.Method = fmLiteral;
                g.ApplyFilter();
                // Equality is on the whole key, so "a" hides "ab" too. With level at 2, failing
                // rows are marked 2 and level becomes 3; the next removal goes back to 2 and frees
                // exactly those. A level that hides nothing still counts.
                for (Rec& r : recs)
                    if (r.hiddenAt < 0 && r.key != cond) r.hiddenAt = level;
                ++level;
            } else if (op == 1) {
                what = "remove last filter";
                g.RemoveLastFilter();
                if (level > 0) {
                    --level;
                    for (Rec& r : recs)
                        if (r.hiddenAt == level) r.hiddenAt = -1;
                }
            } else {
                std::vector<Rec*> shown;
                for (Rec& r : recs)
                    if (r.hiddenAt < 0) shown.push_back(&r);
                if (shown.empty()) continue;
                const int d = int(rng() % shown.size());
                Rec& r = *shown[size_t(d)];
                if (op == 2) {
                    // The record stays shown even if its new key fails the active condition; only
                    // a later level tests it again.
                    r.key = keys[rng() % 4];
                    what = "write " + r.key.toStdString() + " at display row " + std::to_string(d + 1);
                    g.SetCells(1, d + 1, r.key);
                } else {
                    r.height = 18 + int(rng() % 9);
                    what = "height " + std::to_string(r.height) + " at display row " + std::to_string(d + 1);
                    g.SetRowHeights(d + 1, r.height);
                }
            }
            check(g, recs, "step " + std::to_string(step) + " " + what);
            if (::testing::Test::HasFatalFailure()) return;
        }
        while (level > 0) {
            g.RemoveLastFilter();
            --level;
            for (Rec& r : recs)
                if (r.hiddenAt == level) r.hiddenAt = -1;
        }
        check(g, recs, "all levels removed");
        if (::testing::Test::HasFatalFailure()) return;
    }
}
