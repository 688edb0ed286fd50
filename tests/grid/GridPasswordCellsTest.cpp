// Password cells show one password character a character of their text, whatever the text is.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// A grid shown in a dialog, 4 columns of 120, rows of 24, one fixed row and column.
struct ShownGrid {
    QDialog dialog;
    TExStringGrid* g;
    ShownGrid() {
        g = new TExStringGrid(&dialog);
        g->SetColCount(4);
        g->SetRowCount(6);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        g->SetDefaultColWidth(120);
        g->SetDefaultRowHeight(24);
        g->SetBounds(0, 0, 500, 200);
        dialog.resize(500, 220);
        dialog.show();
        QApplication::processEvents();
    }
    QImage cellShot(int c, int r) {
        g->viewport()->repaint();
        return g->viewport()->grab().toImage().copy(g->CellRect(c, r).toQRect());
    }
};

}  // namespace
// A character outside the basic plane (two UTF-16 units) shows one password character.
TEST(GridPasswordCells, ACharacterOutsideTheBasicPlaneShowsOnePasswordCharacter) {
    ShownGrid s;
    s.g->SetCells(2, 2, QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));  // three faces
    s.g->SetCells(2, 3, "***");
    s.g->SetCells(2, 4, "******");
    s.g->OnIsPasswordCell = [](QObject*, int ARow, int, bool& Value) { Value = ARow == 2; };
    const QImage faces = s.cellShot(2, 2), three = s.cellShot(2, 3), six = s.cellShot(2, 4);
    ASSERT_NE(three, six);
    EXPECT_EQ(faces, three);
    EXPECT_NE(faces, six) << "two password characters for each face";
}


// A password cell holding rich text shows only the password characters, never the secret.
TEST(GridPasswordCells, ARichTextPasswordCellShowsOnlyPasswordCharacters) {
    ShownGrid s;
    const QString rtf = "{\\rtf1\\ansi secret}";
    s.g->SetCells(2, 2, rtf);
    s.g->SetCells(2, 3, rtf);
    s.g->SetCells(2, 4, QString(rtf.size(), u'*'));
    s.g->OnIsPasswordCell = [](QObject*, int ARow, int, bool& Value) { Value = ARow == 2; };
    const QImage hidden = s.cellShot(2, 2), clear = s.cellShot(2, 3), stars = s.cellShot(2, 4);
    ASSERT_NE(clear, stars);
    EXPECT_NE(hidden, clear) << "the password cell shows its rich text";
    EXPECT_EQ(hidden, stars);
}
