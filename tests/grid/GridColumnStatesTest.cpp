// The column-states string: its four fields, and read into a fresh grid it gives back the
// writer's columns.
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

// The written string has four fields, each list one item per column: the widths of the shown
// columns and the default width for each hidden one, the order, one flag per real column. Stored
// layouts and other readers of the string rely on that form.
TEST(GridColumnStates, TheWrittenStringHasFourFieldsAlsoWithHiddenColumns) {
    struct Case {
        const char* name;
        int widths[3];
        bool move;  // the last two columns swapped
        int hide;   // the real column hidden, -1 none
        const char* written;
    } cases[] = {
        {"none moved or hidden", {64, 80, 80}, false, -1, "3#64,80,80#0,1,2#1,1,1"},
        {"the last two swapped, the third hidden", {64, 80, 80}, true, 2, "3#64,80,80#0,2,1#1,1,0"},
        // The hidden column's own width is not the string's: its place says the default.
        {"a hidden column of its own width", {64, 90, 70}, false, 1, "3#64,70,80#0,1,2#1,0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(3);
        g.SetFixedCols(0);
        g.SetFixedRows(1);
        g.SetDefaultColWidth(80);
        for (int i = 0; i < 3; ++i) g.SetColWidths(i, c.widths[i]);
        g.Loaded();
        if (c.move) ASSERT_TRUE(g.MoveColumn(1, 2));
        if (c.hide >= 0) g.HideColumn(c.hide);
        EXPECT_EQ(g.ColumnStatesToString(), c.written);
    }
}

// Read, the string sizes the shown columns only: a hidden column keeps the width it had in the
// reading grid. A string from the earlier writer that ended its flags with a comma held each
// hidden column's own width at the places after the shown ones; those still read so, and the
// string written afterwards has the four fields again.
TEST(GridColumnStates, AHiddenColumnKeepsItsWidthUnlessTheStringCarriesItsOwn) {
    struct Case {
        const char* name;
        const char* read;
        int hiddenWidth;  // of real column 1 afterwards
    } cases[] = {
        {"the four fields", "3#30,50,64#0,1,2#1,0,1", 90},
        {"the earlier trailing comma", "3#30,50,75#0,1,2#1,0,1,", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(3);
        g.SetDefaultColWidth(64);
        g.SetColWidths(1, 90);
        g.StringToColumnStates(c.read);
        ASSERT_TRUE(g.IsHiddenColumn(1));
        EXPECT_EQ(g.ColWidths(0), 30);
        EXPECT_EQ(g.ColWidths(1), 50);
        EXPECT_EQ(g.AllColWidths(1), c.hiddenWidth);
        EXPECT_EQ(g.ColumnStatesToString(), "3#30,50,64#0,1,2#1,0,1");
    }
}
