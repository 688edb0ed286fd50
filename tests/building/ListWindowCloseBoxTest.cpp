// The window's close box closes an access list as Cancel does: nothing is written, and the next
// showing shows the file as it is. A text typed into a cell whose editor is still open when the
// close box is clicked is gone at the next showing, also in rows below those the file holds, so
// OK never takes it for the user's.
#include "building/UDALI_Access.h"
#include "building/UDMXDefVal.h"
#include "building/UReceiveNMEA.h"
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "shell/UComon.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTest>

using testing_support::writeAll;

namespace {

class ListWindowCloseBox : public building_tests::ListWindow {
protected:
    // Types `first` then `rest` into cell (col, row) of `g`, leaves its editor open, closes `window`
    // by its close box and shows it again.
    template <class Window, class Grid>
    static void typeThenCloseAndReopen(Window& window, Grid& g, int col, int row, Qt::Key first, const char* rest) {
        g.setFocus();
        g.SetRow(row);
        g.SetCol(col);
        QTest::keyClick(&g, first);  // opens the editor with the key
        ASSERT_TRUE(g.EditorMode() || g.EditMode());
        QTest::keyClicks(QApplication::focusWidget(), rest);
        window.close();  // the close box
        QApplication::processEvents();
        ASSERT_NE(window.ModalResult(), plat::mrOk);
        open(window);
        QApplication::processEvents();
    }
};

TEST_F(ListWindowCloseBox, AnEditCancelledByTheCloseBoxIsGoneAtTheNextShowing) {
    writeAll(g_NMEARecFramesFile,
             "<Receive_NMEA_2000>"
             "<row PGN=\"59904\" SA=\"0\" TP=\"N\" FP=\"N\" TP_Start=\"\" TP_NByte=\"\" Delete=\"N\" Mnemonic=\"one\"/>"
             "<row PGN=\"59905\" SA=\"0\" TP=\"N\" FP=\"N\" TP_Start=\"\" TP_NByte=\"\" Delete=\"N\" Mnemonic=\"two\"/>"
             "</Receive_NMEA_2000><!--SW_VERSION = 1.000-->");
    TFReceiveNMEA f;
    open(f);
    f.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&f));
    TExColumnGrid& g = *f.sga;
    ASSERT_EQ(g.Cells(8, 2), QStringLiteral("two"));
    // A third frame begun: its PGN typed, its editor still open.
    typeThenCloseAndReopen(f, g, 1, 3, Qt::Key_5, "9907");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(g.Cells(1, 3).isEmpty()) << "the cancelled edit is back: " << g.Cells(1, 3).toStdString();
}

// A new project, no file yet: the same road.
TEST_F(ListWindowCloseBox, AnEditCancelledByTheCloseBoxIsGoneAtTheNextShowingOfANewList) {
    TFReceiveNMEA f;
    open(f);
    f.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&f));
    TExColumnGrid& g = *f.sga;
    typeThenCloseAndReopen(f, g, 8, 3, Qt::Key_A, "bc");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(g.Cells(8, 3).isEmpty()) << "the cancelled edit is back: " << g.Cells(8, 3).toStdString();
}

// The DMX values have no key column: every row is saved, so OK saves the cancelled text as it
// stands. The DALI rules keep it too.
TEST_F(ListWindowCloseBox, TheDMXAndDALIWindowsDropAnEditCancelledByTheCloseBox) {
    {
        TFDMXDefVal f;
        open(f);
        f.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&f));
        TExColumnGrid& g = *f.CG_DMX_Def_Val;
        typeThenCloseAndReopen(f, g, 2, 30, Qt::Key_A, "bc");
        if (HasFatalFailure()) return;
        f.Btn_OK_Click();
        EXPECT_EQ(building_tests::xvalue(g_DMXDefaultValuesFile, QStringLiteral("string(//Row[30]/@Mnemonic)")), QString())
            << "the cancelled Mnemonic of channel 30 was saved";
    }
    {
        TFDALI_Access f;
        open(f);
        f.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&f));
        f.PC_DALI->setCurrentWidget(f.TS_Set_Access);
        QApplication::processEvents();
        TExStringGrid& g = *f.SG;
        typeThenCloseAndReopen(f, g, 12, 3, Qt::Key_A, "bc");
        if (HasFatalFailure()) return;
        EXPECT_TRUE(g.Cells(12, 3).isEmpty()) << "the cancelled edit is back: " << g.Cells(12, 3).toStdString();
    }
}

}  // namespace
