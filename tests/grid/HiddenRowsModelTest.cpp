// Hidden rows and columns against a plain model: every record keeps its cells and height, the
// shown rows are the records not hidden in their real order, and the two index spaces agree.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The records are not reordered, added or removed after the setup, so a record's id is also its
// index in recs and its real row in the grid.
struct Model {
    struct Rec {
        int id;
        int height;
        bool hidden = false;
    };
    std::vector<Rec> recs;
    std::vector<bool> colHidden;

    // The ids come in real order, so a position in the result is a display row: of records 0 to 3
    // with 1 hidden it gives 0, 2, 3, and display row 1 is real row 2.
    std::vector<int> shown() const {
        std::vector<int> out;
        for (const Rec& r : recs)
            if (!r.hidden) out.push_back(r.id);
        return out;
    }
    int shownCols() const {
        int n = 0;
        for (bool h : colHidden) n += !h;
        return n;
    }
};

// The text names its real row and column, so a cell that lands in the wrong place shows where it
// came from.
QString text(int id, int col) { return QString("r%1c%2").arg(id).arg(col); }

// A failed ASSERT leaves only this function, so the test asks HasFatalFailure after each call. The
// counts are compared first, as the loops below index the grid by the model's sizes.
void check(const TExStringGrid& g, const Model& m, const std::string& step) {
    const std::vector<int> shown = m.shown();
    ASSERT_EQ(g.RowCount(), int(shown.size())) << step;
    ASSERT_EQ(g.TotalRowCount(), int(m.recs.size())) << step;
    ASSERT_EQ(g.ColCount(), m.shownCols()) << step;
    for (int d = 0; d < int(shown.size()); ++d) {
        const int id = shown[size_t(d)];
        ASSERT_EQ(g.RealRowIndex(d), id) << step << " display row " << d;
        ASSERT_EQ(g.DisplRowIndex(id), d) << step << " real row " << id;
        ASSERT_EQ(g.RowHeights(d), m.recs[size_t(id)].height) << step << " height of display row " << d;
        // Columns are asked for by their real number, hidden ones included, while d is a display
        // row.
        for (int c = 0; c < int(m.colHidden.size()); ++c)
            ASSERT_EQ(g.Cells(c, d), text(id, c)) << step << " cell " << c << "," << d;
    }
    for (const Model::Rec& r : m.recs) ASSERT_EQ(g.IsHiddenRow(r.id), r.hidden) << step << " row " << r.id;
    for (int c = 0; c < int(m.colHidden.size()); ++c)
        ASSERT_EQ(g.IsHiddenColumn(c), bool(m.colHidden[size_t(c)])) << step << " column " << c;
}

}  // namespace

TEST(HiddenRowsModel, RandomHideAndShowKeepEveryRecord) {
    for (uint32_t seed : {11u, 23u, 37u, 41u, 59u, 71u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const int rows = 14, cols = 5;
        TExStringGrid g;
        g.SetColCount(cols);
        g.SetRowCount(rows);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        Model m;
        m.colHidden.assign(cols, false);
        for (int r = 0; r < rows; ++r) {
            // Heights run from 18 to 24 and neighbouring rows differ, so a height left on the
            // wrong row after a shift is noticed.
            const int h = 18 + r % 7;
            m.recs.push_back({r, h});
            g.SetRowHeights(r, h);
            for (int c = 0; c < cols; ++c) g.SetCells(c, r, text(r, c));
        }
        check(g, m, "start");
        if (::testing::Test::HasFatalFailure()) return;
        for (int step = 0; step < 60; ++step) {
            const int op = int(rng() % 6);
            // Both ends lie in 1 to 13, so the fixed row 0 is not picked; the swap below makes a
            // the lower end.
            int a = 1 + int(rng() % (rows - 1)), b = 1 + int(rng() % (rows - 1));
            if (a > b) std::swap(a, b);
            std::string what;
            switch (op) {
                case 0: {  // HideRows: the range's shown rows go
                    what = "HideRows(" + std::to_string(a) + "," + std::to_string(b) + ")";
                    // Keep one normal row shown, as a program would.
                    int left = 0;
                    // Counts the shown normal rows outside the range. For 1 to 13 that is 0, and
                    // the step is skipped with grid and model both untouched.
                    for (const auto& r : m.recs) left += !r.hidden && r.id != 0 && (r.id < a || r.id > b);
                    if (left == 0) continue;
                    g.HideRows(a, b);
                    for (int r = a; r <= b; ++r) m.recs[size_t(r)].hidden = true;
                    break;
                }
                case 1: {  // UnHideRows: only when the range's first row is hidden
                    what = "UnHideRows(" + std::to_string(a) + "," + std::to_string(b) + ")";
                    g.UnHideRows(a, b);
                    // With rows 3 and 4 hidden, a range of 2 to 4 must change nothing, while 3 to
                    // 5 shows both.
                    if (m.recs[size_t(a)].hidden)
                        for (int r = a; r <= b; ++r) m.recs[size_t(r)].hidden = false;
                    break;
                }
                case 2: {
                    what = "UnHideRow(" + std::to_string(a) + ")";
                    g.UnHideRow(a);
                    m.recs[size_t(a)].hidden = false;
                    break;
                }
                case 3: {
                    what = "UnHideRowsAll";
                    g.UnHideRowsAll();
                    for (auto& r : m.recs) r.hidden = false;
                    break;
                }
                case 4: {
                    const int c = 1 + int(rng() % (cols - 1));
                    what = "HideColumn(" + std::to_string(c) + ")";
                    // Column 0 is not drawn, so fewer than two shown columns means that it alone
                    // is left and there is nothing more to hide.
                    if (m.shownCols() < 2) continue;
                    g.HideColumn(c);
                    m.colHidden[size_t(c)] = true;
                    break;
                }
                case 5: {
                    const int c = 1 + int(rng() % (cols - 1));
                    what = "UnHideColumn(" + std::to_string(c) + ")";
                    g.UnHideColumn(c);
                    m.colHidden[size_t(c)] = false;
                    break;
                }
            }
            check(g, m, "step " + std::to_string(step) + " " + what);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}
