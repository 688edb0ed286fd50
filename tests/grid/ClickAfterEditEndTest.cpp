// A press on a check box while another cell is edited ends that edit first; its validation
// handler may remove a row above the box (a program that drops a row the edit made redundant).
// The press toggles the box of the record it was given on, or none: never the box of the record
// that moved under the pointer.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ClickAfterEditEnd, ThePressTogglesNoOtherRecordsBox) {
    QWidget form;
    form.resize(420, 300);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 280);
    g->SetColCount(3);
    g->SetRowCount(6);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    const QStringList names{"a", "b", "c", "d", "e"};
    for (int r = 1; r < 6; ++r) {
        g->SetCells(1, r, names[r - 1]);
        g->AddCheckBox(2, r, false, false);
    }
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    g->viewport()->setFocus();
    bool removed = false;
    g->OnCellValidate = [&](QObject*, int, int, QString&, bool&) {
        if (!removed) {
            removed = true;
            g->RemoveRows(1, 1);  // "a", above both the edit and the box
        }
    };
    g->SetCol(1);
    g->SetRow(4);  // "d"
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), 'x');
    // The box of "b" (row 2), where the press is given.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(2, 2).toQRect().topLeft() + QPoint(5, 5));
    QApplication::processEvents();
    ASSERT_TRUE(removed) << "the edit's validation was not reached";
    QStringList checked;
    for (int r = 1; r < g->RowCount(); ++r) {
        bool state = false;
        g->GetCheckBoxState(2, r, state);
        if (state) checked << g->Cells(1, r);
    }
    EXPECT_TRUE(checked.isEmpty() || checked == QStringList{"b"}) << checked.join(',').toStdString();
    g->OnCellValidate = nullptr;
}
