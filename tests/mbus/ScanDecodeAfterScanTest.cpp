// The Scan & Decode window's settings stay in reach while a scan runs and while its results show:
// what the window does with the results (which view, which list, which line settings are saved)
// must follow the scan that produced them, not the boxes as the user left them.
#include "controls/FadeButton.h"
#include "mbus/UInsertKeyWireless.h"
#include "mbus/UModbusStartAdd_SD.h"
#include "mbus/UScanDecode.h"
#include "mbus/UScanModbusStart.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/mbus/FakeScanEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>
#include <QWidget>

using namespace mbus;
using namespace scan_fake;
using testing_support::RecordingDialogs;

namespace {

class ScanDecodeAfterScan : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Language();
        g_MBusSlaveList.Clear();
        g_WMBusSlaveList.Clear();
        savedParGen_ = g_ParGenFile;
        g_ParGenFile = dir.filePath(QStringLiteral("ParGen.xml"));
        FInsertKeyWireless = new TFInsertKeyWireless();
        FScanModbusStart = new TFScanModbusStart();
        FModbusStartAdd_SD = new TFModbusStartAdd_SD();
        auto e = std::make_unique<FakeEngine>();
        engine = e.get();
        w = std::make_unique<TFScanDecode>(nullptr, std::move(e));
        w->FileName_MBus = dir.filePath(QStringLiteral("M_Bus.xml"));
        w->Form_Type = 1;
        w->show();
        w->CB_ScanMethod->setCurrentIndex(0);  // wired
    }
    void TearDown() override {
        w.reset();
        delete FInsertKeyWireless;
        delete FScanModbusStart;
        delete FModbusStartAdd_SD;
        FInsertKeyWireless = nullptr;
        FScanModbusStart = nullptr;
        FModbusStartAdd_SD = nullptr;
        g_ParGenFile = savedParGen_;
        g_MBusSlaveList.Clear();
        g_WMBusSlaveList.Clear();
    }
    void wiredScanFindingTwoMeters() {
        w->Btn_StartScan->click();
        ASSERT_EQ(engine->starts, 1);
        g_MBusSlaveList.Add(wiredMeter(5, 1));
        g_MBusSlaveList.Add(wiredMeter(6, 2));
    }
    void finishScan() {
        engine->inScan = false;
        engine->result = 0;
        w->T_InScanTimer();
    }

    QTemporaryDir dir;
    RecordingDialogs rec;
    FakeEngine* engine = nullptr;
    std::unique_ptr<TFScanDecode> w;

private:
    QString savedParGen_;
};

// The user looks at the method box while the wired scan runs and picks the other one.
TEST_F(ScanDecodeAfterScan, AWiredScanEndsInTheWiredResultsWhateverTheMethodBoxNowSays) {
    wiredScanFindingTwoMeters();
    ASSERT_TRUE(w->CB_ScanMethod->isVisibleTo(w.get()) && w->CB_ScanMethod->isEnabled())
        << "the box is out of reach: nothing to show";
    w->CB_ScanMethod->setCurrentIndex(1);
    finishScan();
    EXPECT_EQ(w->Window_State, 3) << "the two meters the wired scan found are not shown";
}

// After a wired scan the user picks the other method in the box, then presses Save Conf.
TEST_F(ScanDecodeAfterScan, SaveAfterAWiredScanWritesTheWiredMetersWhateverTheMethodBoxNowSays) {
    wiredScanFindingTwoMeters();
    finishScan();
    ASSERT_EQ(w->Window_State, 3);
    ASSERT_TRUE(w->CB_ScanMethod->isVisibleTo(w.get()) && w->CB_ScanMethod->isEnabled());
    w->CB_ScanMethod->setCurrentIndex(1);
    w->Btn_SaveConf->click();
    plat::XmlDocument doc;
    ASSERT_TRUE(doc.load(w->FileName_MBus)) << "nothing saved; messages: " << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(doc.root().childElements(QStringLiteral("Nodo")).size(), 2u)
        << "the file does not hold the two wired meters shown in the results";
}

// After a wired scan at 2400 baud the user turns the baud box to 9600 (it stays editable beside the
// results), then presses Save Conf.: the file tells the gateway to talk to the meters at a speed
// none of them answered at.
TEST_F(ScanDecodeAfterScan, SaveAfterAWiredScanKeepsTheLineSettingsTheMetersWereFoundWith) {
    const int scanBaud = w->CB_MBus_Baud->currentIndex();
    const int scanParity = w->CB_MBus_Parity->currentIndex();
    wiredScanFindingTwoMeters();
    finishScan();
    ASSERT_EQ(w->Window_State, 3);
    ASSERT_TRUE(w->CB_MBus_Baud->isVisibleTo(w.get()) && w->CB_MBus_Baud->isEnabled());
    w->CB_MBus_Baud->setCurrentIndex(scanBaud == 5 ? 4 : 5);
    w->CB_MBus_Parity->setCurrentIndex(scanParity == 0 ? 1 : 0);
    w->Btn_SaveConf->click();
    ASSERT_EQ(engine->saves.size(), 1u);
    EXPECT_EQ(engine->saves[0].Index_Baud, scanBaud) << "the baud rate saved is not the one the meters answered at";
    EXPECT_EQ(engine->saves[0].Index_Par, scanParity) << "the parity saved is not the one the meters answered with";
}

}  // namespace
