// A gradient background runs across the grid's window: the cells' part of it and the part beside
// the last column are one gradient, whatever the columns' total width.
#include "grid/ExGrid.h"
#include "grid/ExGridLook.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(CellGradient, CellsShowTheGradientOfTheirPlaceInTheWindow) {
    struct Case {
        const char* name;
        int cols;  // of 60 pixels, in a window of 360
    } cases[] = {{"columns end inside the window", 4}, {"columns run far past the window", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto* g = new TExStringGrid(&dialog);
        SetConfiguratorFormValues(*g);
        g->Loaded();
        g->SetColCount(c.cols);
        g->SetRowCount(5);
        g->SetFixedRows(0);
        g->SetFixedCols(0);
        g->SetDefaultColWidth(60);
        g->SetDefaultRowHeight(24);
        g->SetBounds(0, 0, 360, 200);
        g->BackGround().SetColor(plat::clBlack);
        g->BackGround().SetColorTo(plat::clWhite);
        g->BackGround().SetDisplay(bdGradientHorz);
        dialog.resize(360, 240);
        dialog.show();
        QApplication::processEvents();
        g->viewport()->repaint();
        const QImage shot = g->viewport()->grab().toImage();
        // Black at the window's left, white at its right: the red channel of a pixel at x lies near
        // 255 x / width, in the cells as beside them.
        const int width = g->viewport()->width();
        const int y = g->CellRect(1, 2).Top + 12;
        const int lastCellRight = std::min(g->CellRect(std::min(c.cols, 6) - 1, 2).Right, width) - 4;
        for (const int x : {lastCellRight - 60, lastCellRight}) {
            const int expected = 255 * x / width;
            EXPECT_LE(std::abs(qRed(shot.pixel(x, y)) - expected), 12) << "x " << x << " red " << qRed(shot.pixel(x, y));
        }
    }
}
