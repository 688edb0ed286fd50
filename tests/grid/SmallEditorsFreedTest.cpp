// The small editors of a grid (the fixed-cell edit, a cell's embedded form edit) end their edit
// through the grid's handlers; a handler that frees the grid, and with it the editor, ends the edit
// there: nothing of either is touched again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

struct Shown {
    QWidget form;
    TExStringGrid* g;
    Shown() : g(new TExStringGrid(&form)) {
        form.resize(520, 320);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(4);
        g->SetRowCount(6);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
};

TEST(SmallEditorsFreed, AValidateHandlerFreeingTheGridEndsTheFixedCellEdit) {
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid ? "accepted" : "refused");
        Shown s;
        QPointer<TExStringGrid> keep(s.g);
        TGridTransEdit* e = s.g->EditTrans();
        ASSERT_NE(e, nullptr);
        e->setParent(s.g->viewport());
        e->SetCell(2, 0);
        e->setText("Header");
        e->show();
        int calls = 0;
        s.g->OnCellValidate = [&](QObject*, int, int, QString&, bool& Valid) {
            Valid = valid;
            if (calls++ == 0) delete keep.data();
        };
        e->StopEdit();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(keep.isNull());
    }
}

TEST(SmallEditorsFreed, AnEditDoneHandlerFreeingTheGridEndsEnterInAFormEdit) {
    for (const int key : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Enter");
        Shown s;
        QPointer<TExStringGrid> keep(s.g);
        s.g->SetColWidths(2, 300);
        s.g->SetDefaultRowHeight(40);
        s.g->SetCells(2, 1,
                      "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\"> "
                      "<CONTROL TYPE=\"EDIT\" ID=\"b\" WIDTH=\"60\" VALUE=\"second\">");
        s.g->SetCol(2);
        s.g->SetRow(1);
        s.g->FocusNextCellControl(2, 1, QString());
        TControlEdit* e = s.g->ControlEdit();
        ASSERT_TRUE(e->isVisible());
        int calls = 0;
        s.g->OnControlEditDone = [&](QObject*, int, int, const QString&, const QString&, const QString&) {
            if (calls++ == 0) delete keep.data();
        };
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Tab ? "\t" : "\r");
        QApplication::sendEvent(e, &press);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(keep.isNull());
        QCoreApplication::processEvents();
    }
}

}  // namespace
