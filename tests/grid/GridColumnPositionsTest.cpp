// Column positions saved and loaded through a settings file, with hidden columns.
#include "grid/ExGrid.h"
#include "tests/grid/RandomColumnStep.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <string>

// Column positions saved by one grid and loaded by a fresh grid that hides the same columns give
// the writer's columns at every place, hidden where they were.
TEST(GridColumnPositionsModel, PositionsLoadedIntoAFreshGridShowTheWritersColumns) {
    const int kCols = 6;
    QTemporaryDir dir;
    QString ini;
    const auto fresh = [&](TExStringGrid& g) {
        g.SetColCount(kCols);
        g.SetRowCount(2);
        g.ColumnSize().SetLocation(clIniFile);
        g.ColumnSize().SetKey(ini);
        g.ColumnSize().SetSection("S");
        for (int c = 0; c < kCols; ++c) g.SetCells(c, 0, QString("h%1").arg(c));
    };
    for (uint32_t seed : {17u, 41u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ini = dir.filePath(QString("pos%1.ini").arg(seed));
        std::mt19937 rng(seed);
        TExStringGrid a;
        fresh(a);
        std::string log;
        for (int step = 0; step < 25; ++step) {
            const ColumnStep done = RandomColumnStep(a, kCols, rng, log);
            ASSERT_NE(done, ColumnStep::MoveRefused) << log;
            if (done == ColumnStep::Skipped) continue;
            a.SaveColPositions();
            TExStringGrid b;
            fresh(b);
            for (int c = 0; c < kCols; ++c)
                if (a.IsHiddenColumn(c)) b.HideColumn(a.GetCellsEx(c, 0).mid(1).toInt());
            b.LoadColPositions();
            for (int c = 0; c < kCols; ++c) {
                ASSERT_EQ(b.GetCellsEx(c, 0), a.GetCellsEx(c, 0)) << log << " real " << c;
                ASSERT_EQ(b.IsHiddenColumn(c), a.IsHiddenColumn(c)) << log << " real " << c;
            }
        }
    }
}
