// The BACnet server objects window as an installer uses it: a real double-click on an Eng. Unit
// cell opens the cell's editor and then the unit picker. The code chosen there must be what the
// cell holds afterwards, also when the installer goes on typing in the cell.
#include "building/BACnetSchema.h"
#include "building/UBACnetSlaveSetAccess.h"
#include "building/UBACnet_Eng_Unit.h"
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/GridCells.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using BACnetServerUnitPicker = building_tests::ListWindow;
using namespace bacnet;

// Seen under Xvfb: "105" in the cell, double-click, "Electrical" and its first unit (2) chosen, OK;
// the cell's editor is still open and still shows "105"; End, "7", Enter store "1057", a code that
// passes validation. Offscreen the editor is hidden but keeps the focus: the "7" is lost.
TEST_F(BACnetServerUnitPicker, TheCodeChosenInThePickerIsWhatTheCellKeeps) {
    TFBACnet_Eng_Unit picker;
    TFBACnetSlaveSetAccess f;
    f.Unit_Picker = &picker;
    open(f);
    f.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&f));
    TExColumnGrid& g = *f.CG_BACnet_in_Read;
    g.SetCells(cEngUnit, 1, QStringLiteral("62"));
    g.setFocus();
    const QRect cell = cellRect(g, g.DisplColIndex(cEngUnit), 1);
    ASSERT_FALSE(cell.isEmpty());
    bool pickerShown = false;
    QTimer::singleShot(0, &picker, [&] {
        pickerShown = true;
        picker.CB_Select_Type->setCurrentIndex(picker.CB_Select_Type->findText(QStringLiteral("Electrical")));
        picker.CB_Select_TypeSelect();
        picker.CB_Select_Unit->setCurrentIndex(0);
        picker.Btn_Select_Eng_Unit->click();
        picker.Btn_OK->click();
    });
    const QPoint at = cell.center() - g.viewport()->pos();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    ASSERT_TRUE(pickerShown);
    EXPECT_EQ(g.Cells(cEngUnit, 1), QStringLiteral("2"));
    // An editor left open on the cell shows what the cell holds.
    if (g.EditorMode() || g.EditMode()) {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QStringLiteral("2"));
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_7);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(g.Cells(cEngUnit, 1), QStringLiteral("27")) << "the chosen code was lost under the old text";
    }
}

}  // namespace
