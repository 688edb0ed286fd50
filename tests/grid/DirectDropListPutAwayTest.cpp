// A list or drop-down editor the grid opens with its list down at once (direct drop) whose drop
// handler, the program's, removes a row: the rows the editor was opened among changed, so the
// editor is put away unused, and its list closes on the way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include "grid/ExGrid.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EventWait.h"

namespace {

// A 4 x 6 editable grid of numbers whose combo editors drop their list at the opening.
void directDropGrid(TExStringGrid& g) {
    g.setGeometry(10, 10, 320, 220);
    g.SetColCount(4);
    g.SetRowCount(6);
    g.SetDefaultColWidth(90);
    g.SetOptions(g.Options().include(plat::goEditing));
    for (int r = 1; r < 6; ++r)
        for (int col = 1; col < 4; ++col) g.SetCells(col, r, QString::number(r * 10 + col));
    g.MouseActions().SetDirectComboDrop(true);
}

}  // namespace

TEST(DirectDropListPutAway, AListDroppedAtTheOpeningClosesWhenTheOpeningLostItsCell) {
    QWidget form;
    form.resize(420, 300);
    QPointer<TExStringGrid> g = new TExStringGrid(&form);
    directDropGrid(*g);
    g->OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
        if (ACol >= 1) E = edComboList;
    };
    g->OnGetEditorProp = [&g](QObject*, int, int, TEditLink*) {
        g->ClearComboString();
        g->AddComboString(QStringLiteral("21"));
        g->AddComboString(QStringLiteral("31"));
    };
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    g->FocusCell(1, 2);
    g->setFocus();
    int drops = 0;
    g->EditCombo()->OnDropDown = [&](QObject*) {
        // The last row goes: the edited cell stays where it was, but the rows changed under it.
        if (++drops == 1) g->RemoveRows(5, 1);
    };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(g, &press);
    QApplication::processEvents();
    ASSERT_TRUE(g);
    EXPECT_EQ(drops, 1) << "the opening dropped the list";
    EXPECT_EQ(g->RowCount(), 5);
    EXPECT_FALSE(g->EditCombo()->DroppedDown()) << "the list closed";
    EXPECT_FALSE(g->EditMode()) << "the editor was put away";
    EXPECT_FALSE(g->EditCombo()->isVisible());
}

// The same for the drop-down editors: each opened with its pop-up down at once, whose drop handler
// removes a row. The editor is put away before its pop-up shows, no pop-up stays on the screen, and
// nothing of the unused editor reaches a cell.
TEST(DirectDropListPutAway, ADropDownOpenedAtTheOpeningClosesWhenTheOpeningLostItsCell) {
    struct Case {
        const char* name;
        TEditorType kind;
        dropdowns::TExCustomDropDown* (*editor)(TExStringGrid&);
    };
    const Case cases[] = {
        {"TrackBar", edTrackbarDropDown, [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.TrackbarDropDown(); }},
        {"Memo", edMemoDropDown, [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.MemoDropDown(); }},
        {"Calculator", edCalculatorDropDown,
         [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.CalculatorDropDown(); }},
        {"TimePicker", edTimePickerDropDown,
         [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.TimePickerDropDown(); }},
        {"Detail", edDetailDropDown, [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.DetailPickerDropDown(); }},
        {"Grid", edGridDropDown, [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.GridDropDown(); }},
        {"ExGrid", edExGridDropDown, [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.ExGridDropDown(); }},
        {"Color", edColorPickerDropDown,
         [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.ColorPickerDropDown(); }},
        {"Image", edImagePickerDropDown,
         [](TExStringGrid& g) -> dropdowns::TExCustomDropDown* { return g.ImagePickerDropDown(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QWidget form;
        form.resize(420, 300);
        QPointer<TExStringGrid> g = new TExStringGrid(&form);
        directDropGrid(*g);
        g->OnGetEditorType = [&k](QObject*, int ACol, int, TEditorType& E) {
            if (ACol >= 1) E = k.kind;
        };
        int told = 0;  // validations and edits done: an unused editor reports neither
        g->OnCellValidate = [&](QObject*, int, int, QString&, bool&) { ++told; };
        g->OnEditCellDone = [&](QObject*, int, int) { ++told; };
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->FocusCell(1, 2);
        g->setFocus();
        QPointer<dropdowns::TExCustomDropDown> dd = k.editor(*g);
        int drops = 0;
        dd->OnDropDown = [&](QObject*, bool&) {
            // The last row goes: the edited cell stays where it was, but the rows changed under it.
            if (++drops == 1) g->RemoveRows(5, 1);
        };
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(g, &press);
        QApplication::processEvents();
        ASSERT_TRUE(g);
        ASSERT_TRUE(dd);
        EXPECT_EQ(drops, 1) << "the opening dropped the pop-up";
        EXPECT_EQ(g->RowCount(), 5);
        EXPECT_FALSE(dd->DroppedDown()) << "the pop-up closed";
        EXPECT_TRUE(!dd->DropDownForm() || !dd->DropDownForm()->isVisible()) << "the pop-up window is gone from the screen";
        EXPECT_FALSE(g->EditMode()) << "the editor was put away";
        EXPECT_FALSE(dd->isVisible());
        QApplication::processEvents();
        EXPECT_EQ(told, 0);
        EXPECT_EQ(g->Cells(1, 2), "21");
    }
}
