// The offsets of a slave belong to that slave: a slave deleted from the network list does not hand
// its byte offsets to the slave that moves up into its place.
#include "controls/FadeButton.h"
#include "fieldbus/DeviceNet.h"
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

// Records that name their slave go to it wherever it stands, those of slaves no longer in the
// network are passed over; a record without an ID (an older file) keeps to its place.
TEST(DeviceNetSlaveOffsetFile, RecordsFollowTheIDTheyName) {
    std::vector<devicenet::TSlave_DN> slaves =
        devicenet::readNetwork("<DNET_Net><row ID=\"7\" NB_IN=\"1\" NB_OUT=\"0\" Mnemonic=\"\"/>"
                               "<row ID=\"9\" NB_IN=\"1\" NB_OUT=\"0\" Mnemonic=\"\"/></DNET_Net>")
            .slaves;
    ASSERT_EQ(slaves.size(), 2u);
    const QString error = devicenet::readOffsets(
        "<Define_Offset><Nodo_DNET ID=\"5\"><ByteIN><row Offset=\"10\" Mnemonic=\"gone\"/></ByteIN><ByteOUT/></Nodo_DNET>"
        "<Nodo_DNET ID=\"7\"><ByteIN><row Offset=\"20\" Mnemonic=\"seven\"/></ByteIN><ByteOUT/></Nodo_DNET>"
        "</Define_Offset>",
        slaves);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(slaves[0].SL_ByteIN, QStringList{QStringLiteral("20")});
    EXPECT_EQ(slaves[0].SL_ByteIN_M, QStringList{QStringLiteral("seven")});
    EXPECT_EQ(slaves[1].SL_ByteIN, QStringList{devicenet::kNone});

    std::vector<devicenet::TSlave_DN> older = slaves;
    older[0].SL_ByteIN = older[1].SL_ByteIN = QStringList{devicenet::kNone};
    EXPECT_TRUE(devicenet::readOffsets("<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"3\" Mnemonic=\"\"/></ByteIN>"
                                       "<ByteOUT/></Nodo_DNET><Nodo_DNET><ByteIN><row Offset=\"4\" Mnemonic=\"\"/>"
                                       "</ByteIN><ByteOUT/></Nodo_DNET></Define_Offset>",
                                       older)
                    .isEmpty());
    EXPECT_EQ(older[0].SL_ByteIN, QStringList{QStringLiteral("3")});
    EXPECT_EQ(older[1].SL_ByteIN, QStringList{QStringLiteral("4")});
}

}  // namespace
