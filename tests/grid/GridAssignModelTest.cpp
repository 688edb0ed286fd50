// Assign copies a grid: its size, column widths, row heights and every cell's text, colour and
// merged block, as the source shows them. A random test against the source itself (seeded): random
// sizes, texts at their limits (empty, blanks only, line breaks, tabs, quotes, non-ASCII, long),
// colours and merged blocks; the copy is compared cell by cell.
#include "grid/ExGrid.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <random>

namespace {

// A random source grid is built in each round, assigned to a small grid that already has content,
// and then used as the expected result for the copy. The text helper joins zero to two pieces from
// a list of awkward strings, so an empty text comes up often and two pieces can meet in one cell.
QString randomText(std::mt19937& rng) {
    static const QString pieces[] = {
        QString(), QStringLiteral(" "), QStringLiteral("a"), QStringLiteral("line\r\nbreak"), QStringLiteral("lf\nonly"),
        QStringLiteral("tab\there"), QStringLiteral("\"quoted\""), QStringLiteral("ÄÖÜ äöü €"),
        QStringLiteral("<b>bold</b>"), QStringLiteral("a,b;c"), QString(300, u'x'), QStringLiteral("  lead"),
        QStringLiteral("trail  "), QStringLiteral("|\\"), QStringLiteral("\u4e2d\u6587"), QStringLiteral("\U0001F600"),
    };
    QString s;
    const int n = int(rng() % 3);
    for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    return s;
}

}  // namespace

TEST(GridAssignModel, TheCopyShowsWhatTheSourceShows) {
    // One generator feeds all rounds, so a round depends on every draw before it: adding or
    // removing a draw changes all later grids.
    const unsigned seed = 4101;
    std::mt19937 rng(seed);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
        TExStringGrid src;
        const int cols = 2 + int(rng() % 7), rows = 2 + int(rng() % 12);
        src.SetColCount(cols);
        src.SetRowCount(rows);
        for (int c = 0; c < cols; ++c)
            if (rng() % 3 == 0) src.SetColWidths(c, 20 + int(rng() % 100));
        for (int r = 0; r < rows; ++r)
            if (rng() % 3 == 0) src.SetRowHeights(r, 12 + int(rng() % 40));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                src.SetCells(c, r, randomText(rng));
                if (rng() % 6 == 0) src.SetColors(c, r, TColor(rng() % 0xFFFFFF));
            }
        for (int m = 0; m < 2; ++m) {
            const int c = int(rng() % cols), r = int(rng() % rows);
            // The block is kept inside the grid: with 5 columns and c = 3 the width is 1 or 2, so
            // it ends at column 4 at the latest.
            const int w = 1 + int(rng() % std::max(1, cols - c)), h = 1 + int(rng() % std::max(1, rows - r));
            // The second block may overlap the first. No result is worked out here, since the copy
            // is compared with whatever the source then reports.
            if (w > 1 || h > 1) src.MergeCells(c, r, w, h);
        }
        // The target starts at 3 by 3 with a text in it, while sources have 2 to 8 columns and 2
        // to 13 rows, so the copy has to shrink, grow and overwrite.
        TExStringGrid dst;
        dst.SetColCount(3);
        dst.SetRowCount(3);
        dst.SetCells(1, 1, QStringLiteral("old"));
        dst.Assign(&src);
        // The sizes must match before the loops below use the source's bounds as indexes into the
        // copy.
        ASSERT_EQ(dst.ColCount(), cols);
        ASSERT_EQ(dst.RowCount(), rows);
        for (int c = 0; c < cols; ++c) EXPECT_EQ(dst.ColWidths(c), src.ColWidths(c)) << "column " << c;
        for (int r = 0; r < rows; ++r) EXPECT_EQ(dst.RowHeights(r), src.RowHeights(r)) << "row " << r;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                EXPECT_EQ(dst.Cells(c, r).toStdString(), src.Cells(c, r).toStdString()) << "cell " << c << "," << r;
                EXPECT_EQ(dst.Colors(c, r), src.Colors(c, r)) << "colour " << c << "," << r;
                EXPECT_EQ(dst.IsMergedCell(c, r), src.IsMergedCell(c, r)) << "merged " << c << "," << r;
                EXPECT_EQ(dst.BaseCell(c, r).X, src.BaseCell(c, r).X) << "base " << c << "," << r;
                EXPECT_EQ(dst.BaseCell(c, r).Y, src.BaseCell(c, r).Y) << "base " << c << "," << r;
            }
    }
}
