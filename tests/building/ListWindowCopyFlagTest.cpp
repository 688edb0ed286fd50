// Each showing starts without a copied row: Paste right after the window is shown gives "Error!!!
// Copy a valid row before Paste it". When the list file could not be read at this showing, the
// copy flag of the last showing is still set and Paste puts that showing's row in.
#include "building/UReceiveNMEA.h"
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "shell/UComon.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"

#include <gtest/gtest.h>

using testing_support::writeAll;

namespace {

using ListWindowCopyFlag = building_tests::ListWindow;

TEST_F(ListWindowCopyFlag, APasteRightAfterAShowingWhoseFileFailedIsRefused) {
    TFReceiveNMEA f;
    open(f);
    const char* row[] = {"59904", "0", "N", "N", "", "", "N", "copied last time"};
    for (int c = 1; c <= 8; ++c) f.sga->SetCells(c, 1, QString::fromLatin1(row[c - 1]));
    f.sga->SetRow(1);
    f.Btn_CopyRowClick();
    f.Btn_Cancel->click();
    writeAll(g_NMEARecFramesFile, "<Receive_NMEA_2000><row PGN=\"1\"");  // cut short
    rec.clear();
    open(f);
    ASSERT_EQ(rec.errors().size(), 1);  // the file's fault is told
    rec.clear();
    f.sga->SetRow(2);
    f.Btn_PasteRowClick();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error!!! Copy a valid row before Paste it")});
    EXPECT_TRUE(f.sga->Cells(8, 2).isEmpty()) << f.sga->Cells(8, 2).toStdString();
}

}  // namespace
