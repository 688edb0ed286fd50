// A cell that may not be edited opens no editor to a typed character, whichever road the cursor
// took to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

// A cell the grid answers as not editable (a column grid's read-only column; a string grid whose
// OnCanEditCell says no), reached right after an edit of the cell left of it ended by Enter: by
// Right, by a click and by FocusCell (the program's cursor move, which takes no selection step) a
// typed character opens no editor on it and Enter stores nothing.
TEST(ReadOnlyCellTyping, ATypedCharacterOnACellThatCannotBeEditedChangesNothing) {
    for (const int road : {0, 1, 2}) {
        for (const bool columnGrid : {true, false}) {
            SCOPED_TRACE(road == 0 ? "Right" : road == 1 ? "click" : "FocusCell");
            SCOPED_TRACE(columnGrid ? "column grid, read-only column 3"
                                    : "string grid, OnCanEditCell refusing column 3");
            QWidget form;
            form.resize(620, 300);
            TExStringGrid* g = nullptr;
            if (columnGrid) {
                auto* cg = new TExColumnGrid(&form);
                g = cg;
                cg->SetColCount(6);
                cg->Columns().Items(3).ReadOnly = true;
            } else {
                g = new TExStringGrid(&form);
                g->SetColCount(6);
                g->OnCanEditCell = [](QObject*, int, int ACol, bool& CanEdit) {
                    if (ACol == 3) CanEdit = false;
                };
            }
            g->setGeometry(10, 10, 600, 220);
            g->SetRowCount(4);
            g->SetDefaultColWidth(80);
            g->SetOptions(g->Options().include(plat::goEditing));
            for (int c = 1; c < 6; ++c) g->SetCells(c, 1, QStringLiteral("v%1").arg(c));
            form.show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
            QApplication::setActiveWindow(&form);
            ASSERT_FALSE(g->IsEditable(3, 1));
            const auto type = [&](Qt::Key k) {
                QWidget* f = QApplication::focusWidget();
                QTest::keyClick(f ? f : g, k);
                QApplication::processEvents();
            };
            g->FocusCell(2, 1);
            g->setFocus();
            type(Qt::Key_X);
            type(Qt::Key_Return);
            ASSERT_EQ(g->Cells(2, 1), QStringLiteral("x"));
            ASSERT_FALSE(g->EditorMode());
            if (road == 0) {
                type(Qt::Key_Right);
            } else if (road == 1) {
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(3, 1).toQRect().center());
                QApplication::processEvents();
            } else {
                g->FocusCell(3, 1);
                g->setFocus();
            }
            ASSERT_EQ(g->Col(), 3);
            type(Qt::Key_X);
            EXPECT_FALSE(g->EditorMode()) << "an editor opened on the read-only cell";
            type(Qt::Key_Return);
            EXPECT_EQ(g->Cells(3, 1), QStringLiteral("v3"));
        }
    }
}
