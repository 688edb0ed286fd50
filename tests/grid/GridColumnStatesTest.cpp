// The column-states string: read into a fresh grid it gives back the writer's columns, hidden ones
// at their own widths.
#include "grid/ExGrid.h"
#include "tests/grid/RandomColumnStep.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>
#include <string>

// The column-states string read into a fresh grid of the same columns gives back what the writer
// showed: the same column at every real place, the same hidden ones, the same shown widths.
TEST(GridColumnStatesModel, StatesReadIntoAFreshGridShowTheWritersColumns) {
    const int kCols = 7;
    const auto fresh = [&](TExStringGrid& g) {
        g.SetColCount(kCols);
        g.SetRowCount(3);
        for (int c = 0; c < kCols; ++c) {
            g.SetCells(c, 0, QString("h%1").arg(c));
            g.SetCells(c, 2, QString("v%1").arg(c));
        }
    };
    for (uint32_t seed : {5u, 31u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TExStringGrid a;
        fresh(a);
        for (int c = 0; c < kCols; ++c) a.SetColWidths(c, 20 + 7 * c);
        std::string log;
        for (int step = 0; step < 40; ++step) {
            const ColumnStep done = RandomColumnStep(a, kCols, rng, log);
            ASSERT_NE(done, ColumnStep::MoveRefused) << log;
            if (done == ColumnStep::Skipped) continue;
            const QString s = a.ColumnStatesToString();
            TExStringGrid b;
            fresh(b);
            b.StringToColumnStates(s);
            ASSERT_EQ(b.ColCount(), a.ColCount()) << log << s.toStdString();
            for (int c = 0; c < kCols; ++c) {
                ASSERT_EQ(b.GetCellsEx(c, 0), a.GetCellsEx(c, 0)) << log << s.toStdString() << " real " << c;
                ASSERT_EQ(b.GetCellsEx(c, 2), a.GetCellsEx(c, 2)) << log << s.toStdString() << " real " << c;
                ASSERT_EQ(b.IsHiddenColumn(c), a.IsHiddenColumn(c)) << log << s.toStdString() << " real " << c;
            }
            for (int d = 0; d < a.ColCount(); ++d)
                ASSERT_EQ(b.ColWidths(d), a.ColWidths(d)) << log << s.toStdString() << " display " << d;
            const QStringList fa = s.split(u'#'), fb = b.ColumnStatesToString().split(u'#');
            ASSERT_EQ(fb.value(2), fa.value(2)) << log;
            ASSERT_EQ(fb.value(3), fa.value(3)) << log;
        }
    }
}

// A hidden column read back keeps its own width, not the default.
TEST(GridColumnStates, AHiddenColumnReadBackKeepsItsOwnWidth) {
    TExStringGrid a;
    a.SetColCount(5);
    for (int c = 0; c < 5; ++c) a.SetColWidths(c, 40 + 10 * c);
    a.HideColumn(2);
    const QString s = a.ColumnStatesToString();
    TExStringGrid b;
    b.SetColCount(5);
    b.StringToColumnStates(s);
    ASSERT_TRUE(b.IsHiddenColumn(2)) << s.toStdString();
    a.UnHideColumnsAll();
    b.UnHideColumnsAll();
    for (int c = 0; c < 5; ++c) EXPECT_EQ(b.ColWidths(c), a.ColWidths(c)) << "column " << c << " from " << s.toStdString();
}

// A string written before hidden columns kept their own widths lists the default width for them and
// ends without the trailing comma: read as before, the hidden column keeps the width it had.
TEST(GridColumnStates, AnOlderStringLeavesAHiddenColumnAtTheWidthItHad) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetDefaultColWidth(64);
    g.SetColWidths(1, 90);
    g.StringToColumnStates("3#30,50,64#0,1,2#1,0,1");
    ASSERT_TRUE(g.IsHiddenColumn(1));
    EXPECT_EQ(g.ColWidths(0), 30);
    EXPECT_EQ(g.ColWidths(1), 50);
    EXPECT_EQ(g.AllColWidths(1), 90);
    EXPECT_EQ(g.ColumnStatesToString(), "3#30,50,90#0,1,2#1,0,1,");
}
