// The grid drop-down's pop-up grid: a left release over a data row whose grid event handler
// (relayed to the drop-down's OnGridMouseUp) deletes the drop-down; the grid's own step after the
// event (finding the cell released over, choosing the row) touches nothing of it again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "grid/ExCustomGridDropDown.h"

TEST(GridDropDownFreeingMouse, AReleaseWhoseHandlerDeletesTheDropDownEndsTheGridsStep) {
    QWidget window;
    QPointer<TCustomExGridDropDown> edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    edit->Columns().Add().Header = QStringLiteral("Fruit");
    for (const char* t : {"Apple", "Banana", "Cherry"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->Loaded();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->ShowDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    QPointer<TExColGrid> grid = edit->GetDropDownGrid();
    edit->OnGridMouseUp = [&edit](QObject*, plat::TMouseButton, plat::TShiftState, int, int) { delete edit.data(); };
    const plat::TRect r = grid->CellRect(0, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    QApplication::processEvents();
    EXPECT_TRUE(edit.isNull()) << "the handler ran";
    EXPECT_TRUE(grid.isNull());
}
