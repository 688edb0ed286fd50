// Row and column exchanges among hidden rows and columns, against a plain model of the grid.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A plain model: which original column and row each stored place holds, and which are hidden.
struct SwapModel {
    // Indexed by place, each entry names the column or row that started there. A swap exchanges
    // entries here, and the expected text, width and height follow from the origin, so a record
    // moved only in part shows up as a mismatch.
    std::vector<int> colOrigin, rowOrigin;
    // These hold places, not origins, so a swap leaves them alone: it exchanges contents between
    // two shown places.
    std::set<int> hiddenCols, hiddenRows;  // real columns, stored rows

    static QString text(int c, int r) { return QString("c%1r%2").arg(c).arg(r); }
    // Widths run 30, 33, 36 and so on, different for each column, so a width left behind by a swap
    // cannot pass for the right one.
    static int width(int c) { return 30 + 3 * c; }
    static int height(int r) { return 18 + r; }
    int shownCols() const { return int(colOrigin.size() - hiddenCols.size()); }
    int shownRows() const { return int(rowOrigin.size() - hiddenRows.size()); }
    // The real column of a display column, the stored row of a display row.
    int realCol(int display) const {
        // The count goes down only at shown columns, because the hidden test comes first and
        // short-circuits. With column 2 hidden, display 2 drops to 1 at column 0 and to 0 at
        // column 1, skips column 2 and returns 3.
        for (int c = 0; c < int(colOrigin.size()); ++c)
            if (!hiddenCols.count(c) && display-- == 0) return c;
        return -1;
    }
    int storedRow(int display) const {
        for (int r = 0; r < int(rowOrigin.size()); ++r)
            if (!hiddenRows.count(r) && display-- == 0) return r;
        return -1;
    }
};

::testing::AssertionResult sameAsModel(TExStringGrid& g, const SwapModel& m) {
    // Equal counts must be settled first: the loops below index with realCol and storedRow, which
    // give -1 for a display index past the shown ones.
    if (g.ColCount() != m.shownCols() || g.RowCount() != m.shownRows())
        return ::testing::AssertionFailure() << "counts " << g.ColCount() << "x" << g.RowCount() << " against "
                                             << m.shownCols() << "x" << m.shownRows();
    for (int c = 0; c < int(m.colOrigin.size()); ++c)
        for (int r = 0; r < int(m.rowOrigin.size()); ++r) {
            // Read by real column and stored row, so the cells of hidden columns and rows are
            // compared too.
            const QString want = SwapModel::text(m.colOrigin[size_t(c)], m.rowOrigin[size_t(r)]);
            const QString got = g.GetCellsEx(c, r);
            if (got != want)
                return ::testing::AssertionFailure() << "real column " << c << " stored row " << r << " holds "
                                                     << got.toStdString() << ", not " << want.toStdString();
        }
    // Widths and heights are read by display index, so this covers only what is shown at the
    // moment.
    for (int d = 0; d < g.ColCount(); ++d)
        if (g.ColWidths(d) != SwapModel::width(m.colOrigin[size_t(m.realCol(d))]))
            return ::testing::AssertionFailure() << "display column " << d << " is " << g.ColWidths(d) << " wide";
    for (int d = 0; d < g.RowCount(); ++d)
        if (g.RowHeights(d) != SwapModel::height(m.rowOrigin[size_t(m.storedRow(d))]))
            return ::testing::AssertionFailure() << "display row " << d << " is " << g.RowHeights(d) << " high";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(GridSwapsHiddenModel, SwapsAmongHiddenRowsAndColumnsKeepEveryRecordWhole) {
    const int kCols = 7, kRows = 9;
    for (uint32_t seed : {3u, 11u, 23u, 37u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TExStringGrid g;
        g.SetColCount(kCols);
        g.SetRowCount(kRows);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        SwapModel m;
        for (int c = 0; c < kCols; ++c) {
            m.colOrigin.push_back(c);
            g.SetColWidths(c, SwapModel::width(c));
        }
        for (int r = 0; r < kRows; ++r) {
            m.rowOrigin.push_back(r);
            g.SetRowHeights(r, SwapModel::height(r));
        }
        for (int c = 0; c < kCols; ++c)
            for (int r = 0; r < kRows; ++r) g.SetCells(c, r, SwapModel::text(c, r));
        std::string log;
        for (int step = 0; step < 300; ++step) {
            const int op = int(rng() % 6);
            if (op == 0) {
                // Gives 1 to 6, so the fixed column 0 is never hidden.
                const int c = 1 + int(rng() % (kCols - 1));
                // At least three columns stay shown, the fixed one and two more, which keeps the
                // modulus in the swap steps above zero. A skipped step changes nothing and needs
                // no comparison.
                if (m.hiddenCols.count(c) || m.shownCols() <= 3) continue;
                g.HideColumn(c);
                m.hiddenCols.insert(c);
                log += "hide col " + std::to_string(c) + "; ";
            } else if (op == 1) {
                const int c = 1 + int(rng() % (kCols - 1));
                if (!m.hiddenCols.count(c)) continue;
                g.UnHideColumn(c);
                m.hiddenCols.erase(c);
                log += "show col " + std::to_string(c) + "; ";
            } else if (op == 2) {
                const int r = 1 + int(rng() % (kRows - 1));
                if (m.hiddenRows.count(r) || m.shownRows() <= 3) continue;
                g.HideRow(r);
                m.hiddenRows.insert(r);
                log += "hide row " + std::to_string(r) + "; ";
            } else if (op == 3) {
                const int r = 1 + int(rng() % (kRows - 1));
                if (!m.hiddenRows.count(r)) continue;
                g.UnHideRow(r);
                m.hiddenRows.erase(r);
                log += "show row " + std::to_string(r) + "; ";
            } else if (op == 4) {
                // Display indices among the shown, non-fixed columns. Both may be the same, and
                // the swap must then change nothing.
                const int a = 1 + int(rng() % (g.ColCount() - 1)), b = 1 + int(rng() % (g.ColCount() - 1));
                g.SwapColumns(a, b);
                // With column 2 hidden, swapping display columns 1 and 2 exchanges the entries of
                // real columns 1 and 3.
                std::swap(m.colOrigin[size_t(m.realCol(a))], m.colOrigin[size_t(m.realCol(b))]);
                log += "swap cols " + std::to_string(a) + "," + std::to_string(b) + "; ";
            } else {
                const int a = 1 + int(rng() % (g.RowCount() - 1)), b = 1 + int(rng() % (g.RowCount() - 1));
                g.SwapRows(a, b);
                std::swap(m.rowOrigin[size_t(m.storedRow(a))], m.rowOrigin[size_t(m.storedRow(b))]);
                log += "swap rows " + std::to_string(a) + "," + std::to_string(b) + "; ";
            }
            // The log lists the steps taken so far, so a failure can be replayed by hand.
            ASSERT_TRUE(sameAsModel(g, m)) << log;
        }
        // With everything shown, the sizes of columns and rows that were still hidden get compared
        // as well.
        g.UnHideColumnsAll();
        g.UnHideRowsAll();
        m.hiddenCols.clear();
        m.hiddenRows.clear();
        ASSERT_TRUE(sameAsModel(g, m)) << log;
    }
}
