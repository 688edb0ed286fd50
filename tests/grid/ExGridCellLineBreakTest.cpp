// A cell text with a line break, shown on one line (no word wrap, no multi-line cells): the cell shows
// its first line only, whichever of CR, LF or CR LF ends it (texts pasted or loaded from outside
// carry any of them).
#include "grid/ExGrid.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>

TEST(CellLineBreak, AOneLineCellShowsOnlyItsFirstLineWhateverEndsIt) {
    QDialog dialog;
    auto* g = new TExStringGrid(&dialog);
    SetConfiguratorFormValues(*g);
    g->Loaded();
    g->SetColCount(3);
    g->SetRowCount(7);
    g->SetFixedRows(1);
    g->SetFixedCols(1);
    g->SetDefaultColWidth(120);
    g->SetDefaultRowHeight(24);
    g->SetBounds(0, 0, 360, 220);
    dialog.resize(360, 240);
    dialog.show();
    QApplication::processEvents();
    g->SetWordWrap(false);
    g->SetMultilinecells(false);
    struct Case {
        const char* name;
        QString text;
    } cases[] = {{"CR", "ab\rcd"}, {"LF", "ab\ncd"}, {"CR LF", "ab\r\ncd"}, {"LF CR", "ab\n\rcd"}};
    // Row 1 holds the current cell: the rows compared are below it.
    g->SetCells(1, 2, "ab");
    for (int i = 0; i < 4; ++i) g->SetCells(1, 3 + i, cases[i].text);
    g->viewport()->repaint();
    const QImage shot = g->viewport()->grab().toImage();
    const QImage expected = shot.copy(g->CellRect(1, 2).toQRect());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shot.copy(g->CellRect(1, 3 + i).toQRect()), expected) << cases[i].name;
}
