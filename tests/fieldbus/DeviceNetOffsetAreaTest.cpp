// The DeviceNet offset editor places every byte of a slave in the exchange area: OK saves no offset
// that is a number outside the area, on the input side as on the output side.
#include "controls/FadeButton.h"
#include "fieldbus/UDefOffset.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

class DeviceNetOffsetArea : public ::testing::Test {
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

// An input byte placed past the area (1440 of 1440 bytes) or before it is refused by OK, as the same
// offset on an output byte is.
TEST_F(DeviceNetOffsetArea, OKRefusesAnInputOffsetOutsideTheArea) {
    const char* offsets[] = {"1440", "-2", "99999"};
    for (const char* offset : offsets) {
        SCOPED_TRACE(offset);
        QFile::remove(g_DNETMDefOffFile);
        writeAll(g_DNETMNetFile, "<DNET_Net><row ID=\"5\" NB_IN=\"2\" NB_OUT=\"1\" Mnemonic=\"\"/></DNET_Net>");
        rec.clear();
        f.hide();
        f.show();
        QApplication::processEvents();
        ASSERT_EQ(f.CG_ByteIN->RowCount(), 3);
        f.CG_ByteIN->SetCells(1, 2, QString::fromLatin1(offset));
        f.Btn_OK->click();
        EXPECT_EQ(rec.errors().size(), 1) << "saved: " << readAll(g_DNETMDefOffFile).toStdString();
        EXPECT_FALSE(plat::fileExists(g_DNETMDefOffFile));
    }
}

}  // namespace
