// Column positions saved and loaded through a settings file, with hidden columns.
#include "grid/ExGrid.h"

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
            const int op = int(rng() % 4);
            if (op == 0 && a.ColCount() > 3) {
                const int c = int(rng() % kCols);
                if (a.IsHiddenColumn(c)) continue;
                a.HideColumn(c);
                log += "hide " + std::to_string(c) + "; ";
            } else if (op == 1) {
                const int c = int(rng() % kCols);
                if (!a.IsHiddenColumn(c)) continue;
                a.UnHideColumn(c);
                log += "show " + std::to_string(c) + "; ";
            } else {
                const int from = int(rng() % a.ColCount()), to = int(rng() % a.ColCount());
                ASSERT_TRUE(a.MoveColumn(from, to));
                log += "move " + std::to_string(from) + "," + std::to_string(to) + "; ";
            }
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
