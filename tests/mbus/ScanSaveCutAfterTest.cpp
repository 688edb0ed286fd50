// "Cut After" chosen in the Scan & Decode window and saved into the network file, then seen in the
// network editor: the scan's box counts frames ("3" reads three frames), the file's value is the
// index of the editor's list "1".."250" (value + 1 frames). What the installer chose must be what
// the editor shows, and what the gateway reads.
#include "controls/FadeButton.h"
#include "mbus/MBusNetwork.h"
#include "mbus/UInsertKeyWireless.h"
#include "mbus/UModbusStartAdd_SD.h"
#include "mbus/UScanDecode.h"
#include "mbus/UScanModbusStart.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/mbus/FakeScanEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>

using namespace mbus;
using namespace scan_fake;

namespace {

TEST(ScanSaveCutAfter, FramesChosenInTheScanAreTheFramesTheNetworkFileHolds) {
    Load_Default_Language();
    g_MBusSlaveList.Clear();
    QTemporaryDir dir;
    testing_support::RecordingDialogs rec;
    const QString savedParGen = g_ParGenFile;
    g_ParGenFile = dir.filePath(QStringLiteral("ParGen.xml"));
    for (int frames : {1, 3, 249}) {
        SCOPED_TRACE(frames);
        g_MBusSlaveList.Clear();
        g_MBusSlaveList.Add(wiredMeter(5, 1));
        auto w = std::make_unique<TFScanDecode>(nullptr, std::make_unique<FakeEngine>());
        w->FileName_MBus = dir.filePath(QStringLiteral("M_Bus_%1.xml").arg(frames));
        w->show();
        w->E_Opt_Cut_After->setText(QString::number(frames));
        w->Form_Style(3);
        w->Btn_SaveConf->click();
        const TNetworkRead read = Read_Network(w->FileName_MBus);
        ASSERT_EQ(read.Status, TNetworkReadStatus::Whole) << read.Message.toStdString();
        ASSERT_EQ(read.Nodes.size(), 1u);
        // The file's value v means "stop after v + 1 frames" (the editor shows item v, "v + 1").
        EXPECT_EQ(read.Nodes[0].Cut_After + 1, frames)
            << "the scan asked for " << frames << " frames, the network reads " << read.Nodes[0].Cut_After + 1;
    }
    g_ParGenFile = savedParGen;
    g_MBusSlaveList.Clear();
}

}  // namespace
