// The offsets of a slave belong to that slave: a slave deleted from the network list does not hand
// its byte offsets to the slave that moves up into its place.
#include "controls/FadeButton.h"
#include "fieldbus/UDefOffset.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

class DeviceNetSlaveOffsets : public ::testing::Test {
protected:
    void SetUp() override {
        g_ProjectPath = app.path();
        Set_Files();
    }
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
    }
    struct Texts {
        Texts() {
            Load_Default_Language();
            g_SWCode = QStringLiteral("KS73632");
        }
    } texts;
    TempAppDir app;
    RecordingDialogs rec;
    TFDefOffset f;
};

TEST_F(DeviceNetSlaveOffsets, DeletingASlaveKeepsTheOffsetsOfTheOthers) {
    writeAll(g_DNETMNetFile, "<DNET_Net><row ID=\"5\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"valve\"/>"
                             "<row ID=\"7\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"pump\"/></DNET_Net>");
    f.show();
    QApplication::processEvents();
    f.CG_ByteOUT->SetCells(1, 1, QStringLiteral("10"));  // slave 5
    f.CG_DN_Slaves->ClickCell(2, 0);
    ASSERT_EQ(f.Slave_Before_Select, 1);
    f.CG_ByteOUT->SetCells(1, 1, QStringLiteral("20"));  // slave 7
    f.Btn_OK->click();
    ASSERT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();

    // Slave 5 deleted in the network list: slave 7 is now its first row.
    writeAll(g_DNETMNetFile, "<DNET_Net><row ID=\"7\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"pump\"/></DNET_Net>");
    f.hide();
    f.show();
    QApplication::processEvents();
    ASSERT_EQ(f.List_Slaves_DN.size(), 1u);
    EXPECT_EQ(f.List_Slaves_DN[0].ID, 7);
    EXPECT_EQ(f.List_Slaves_DN[0].SL_ByteOUT.value(0).toStdString(), "20")
        << "slave 7 shows the offset of the deleted slave 5";
}

}  // namespace
