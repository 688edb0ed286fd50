// A row inserted by key beside the nodes of a grid that has some.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A shown grid of 4 columns and 10 rows, editing on, its cells "c<col>r<row>", the focus in it.
struct RowGrid {
    QWidget form;
    TExStringGrid* g = new TExStringGrid(&form);
    RowGrid() {
        form.resize(560, 400);
        g->setGeometry(0, 0, 520, 380);
        g->SetColCount(4);
        g->SetRowCount(10);
        for (int c = 1; c < 4; ++c)
            for (int r = 1; r < 10; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    }
    bool editorShown() const { return g->InplaceEditor() && g->InplaceEditor()->isVisible(); }
};

}  // namespace

TEST(RowChangeRoads, InsertOnARowOutsideTheNodesInsertsAPlainRow) {
    RowGrid f;
    f.g->AddNode(5, 3);
    f.g->Navigation().SetAllowInsertRow(true);
    f.g->FocusCell(2, 2);
    f.key(Qt::Key_Insert);
    EXPECT_EQ(f.g->RowCount(), 11);
    EXPECT_EQ(f.g->Cells(2, 2), QString());
    EXPECT_EQ(f.g->Cells(2, 3), QStringLiteral("c2r2"));
    EXPECT_EQ(f.g->GetParentRow(2), -1);
    EXPECT_TRUE(f.g->IsNode(6));
}
