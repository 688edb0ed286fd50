// Cell graphics owned by the grid through its structure changes.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QDialog>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>

// Cells carrying graphics of every owning kind go through the grid's structure changes, hidden
// rows and columns, sorts and merges in a random order, then the grid goes: every graphic is freed
// once, none is read after it went (the sanitizers watch), and a bitmap handed in stays whole.
TEST(GridGraphicsOwnedThroughChanges, EveryGraphicFreedOnceWhateverTheChanges) {
    for (uint32_t seed : {4u, 9u, 27u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        QDialog dialog;
        auto* g = new TExStringGrid(&dialog);
        g->SetBounds(0, 0, 400, 300);
        dialog.resize(400, 300);
        g->SetColCount(6);
        g->SetRowCount(10);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        plat::TBitmap outside;  // handed in, stays the caller's
        outside.SetSize(8, 8);
        const auto decorate = [&](int c, int r) {
            switch (rng() % 7) {
            case 0: g->CreateBitmap(c, r, false, 0, 0)->SetSize(6, 6); break;
            case 1: g->AddComment(c, r, "note"); break;
            case 2: g->AddProgress(c, r, 0xFF, 0xFF00); break;
            case 3: g->AddCheckBox(c, r, bool(rng() % 2), false); break;
            case 4: g->AddBitmap(c, r, &outside, false, 0, 0); break;
            case 5: g->AddRadio(c, r, 0, 1, {"a", "b"}); break;
            default: g->AddBalloon(c, r, "t", "x", 1); break;
            }
        };
        for (int c = 1; c < 6; ++c)
            for (int r = 1; r < 10; ++r) {
                g->SetCells(c, r, QString::number(int(rng() % 50)));
                if (rng() % 2) decorate(c, r);
            }
        dialog.show();
        QApplication::processEvents();
        for (int step = 0; step < 200; ++step) {
            const int cols = g->ColCount(), rows = g->RowCount();
            const int c = 1 + int(rng() % std::max(1, cols - 1)), r = 1 + int(rng() % std::max(1, rows - 1));
            switch (rng() % 14) {
            case 0: if (rows < 30) g->InsertRows(r, 1 + int(rng() % 2)); break;
            case 1: if (rows > 4) g->RemoveRows(r, 1); break;
            case 2: if (cols < 12) g->InsertCols(g->RealColIndex(c), 1); break;
            case 3: if (cols > 3) g->RemoveCols(g->RealColIndex(c), 1); break;
            case 4: if (cols > 3) (void)g->MoveColumn(c, 1 + int(rng() % (cols - 1))); break;
            case 5: g->SwapRows(r, 1 + int(rng() % (rows - 1))); break;
            case 6: g->SwapColumns(c, 1 + int(rng() % (cols - 1))); break;
            case 7: if (rows > 4) g->HideRow(g->RealRowIndex(r)); break;
            case 8: g->UnHideRowsAll(); break;
            case 9: if (cols > 3) g->HideColumn(g->RealColIndex(c)); break;
            case 10: g->UnHideColumnsAll(); break;
            case 11:
                g->SortSettings().SetColumn(g->RealColIndex(c));
                g->QSort();
                break;
            case 12: g->ClearRect(g->RealColIndex(c), r, g->RealColIndex(c), r); break;
            default: decorate(g->RealColIndex(c), r); break;
            }
            if (step % 20 == 0) g->viewport()->repaint();
        }
        g->viewport()->repaint();
        delete g;
        EXPECT_EQ(outside.Width(), 8) << "the bitmap handed in is still whole";
    }
}
