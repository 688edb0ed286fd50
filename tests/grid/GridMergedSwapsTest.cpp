// Merged blocks through row and column exchanges and hidden rows and columns.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QDialog>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>

// Merged blocks under row and column exchanges, hidden rows and columns, then painted and walked:
// no block reaches outside the grid or reads a cell that is gone (the sanitizers watch), and every
// cell reports a base cell inside the grid.
TEST(GridMergedSwaps, MergedBlocksThroughExchangesStayInsideTheGrid) {
    for (uint32_t seed : {6u, 33u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        QDialog dialog;
        auto* g = new TExStringGrid(&dialog);
        g->SetBounds(0, 0, 400, 300);
        dialog.resize(400, 300);
        g->SetColCount(6);
        g->SetRowCount(9);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 9; ++r) g->SetCells(c, r, QString("%1.%2").arg(c).arg(r));
        dialog.show();
        QApplication::processEvents();
        std::string log;
        for (int step = 0; step < 50; ++step) {
            const int cols = g->ColCount(), rows = g->RowCount();
            const int c = 1 + int(rng() % (cols - 1)), r = 1 + int(rng() % (rows - 1));
            const int c2 = 1 + int(rng() % (cols - 1)), r2 = 1 + int(rng() % (rows - 1));
            // Blocks that fit the shown grid from their cell.
            const int kind = int(rng() % 7), w = 1 + int(rng() % std::min(3, cols - c)),
                      h = 1 + int(rng() % std::min(3, rows - r));
            const char* names[] = {"merge", "swapc", "swapr", "hider", "showr", "hidec", "showc"};
            log += std::string(names[kind]) + " " + std::to_string(c) + "," + std::to_string(r) + " " +
                   std::to_string(c2) + "," + std::to_string(r2) + " " + std::to_string(w) + "x" + std::to_string(h) + "; ";
            const auto op = [&] {
                switch (kind) {
                case 0: g->MergeCells(g->RealColIndex(c), r, w, h); break;
                case 1: g->SwapColumns(c, c2); break;
                case 2: g->SwapRows(r, r2); break;
                case 3: if (rows > 4) g->HideRow(g->RealRowIndex(r)); break;
                case 4: g->UnHideRowsAll(); break;
                case 5: if (cols > 3) g->HideColumn(g->RealColIndex(c)); break;
                default: g->UnHideColumnsAll(); break;
                }
            };
            ASSERT_NO_THROW(op()) << log;
            ASSERT_NO_THROW(g->viewport()->repaint()) << log;
            for (int col = 0; col < g->ColCount(); ++col)
                for (int row = 0; row < g->RowCount(); ++row) {
                    const plat::TGridCoord b = g->BaseCell(g->RealColIndex(col), row);
                    ASSERT_TRUE(b.X >= 0 && b.X < g->TotalColCount() && b.Y >= 0 && b.Y < g->RowCount())
                        << log << " cell " << col << "," << row << " base " << b.X << "," << b.Y;
                }
        }
        g->UnHideRowsAll();
        g->UnHideColumnsAll();
        g->viewport()->repaint();
    }
}
