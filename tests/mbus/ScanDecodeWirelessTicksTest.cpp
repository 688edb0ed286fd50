// A value the user unticks in the wireless tree while the meters are being heard: the meter sends
// again (it does every few seconds), and the untick must still hold for the save.
#include "mbus/UInsertKeyWireless.h"
#include "mbus/UScanDecode.h"
#include "mbus/UWMBusDecode.h"
#include "platform/FormatSettings.h"
#include "shell/ULanguage.h"
#include "tests/mbus/FakeScanEngine.h"
#include "tests/support/TestSupport.h"
#include "treeview/LazyTrees.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

using namespace mbus;
using namespace scan_fake;

namespace {

std::vector<uint8_t> bytes(const char* hexText) {
    const QByteArray b = QByteArray::fromHex(QByteArray(hexText).replace(' ', ""));
    return std::vector<uint8_t>(b.begin(), b.end());
}

// A plain telegram (CI 0x7A, no encryption) with two records, as the gateway forwards it from a
// Telit module: L field, body, two trailer bytes.
std::vector<uint8_t> plainDatagram(const char* secondRecord = "02 FD 17 00 00") {
    std::vector<uint8_t> body = bytes("44 93 15 78 56 34 12 33 03  7A 2A 00 00 00  04 13 D2 04 00 00");
    const std::vector<uint8_t> second = bytes(secondRecord);
    body.insert(body.end(), second.begin(), second.end());
    std::vector<uint8_t> d{uint8_t(body.size())};
    d.insert(d.end(), body.begin(), body.end());
    d.push_back(0x00);
    d.push_back(0x50);
    return d;
}

std::vector<PLazyNode> allNodes(TLazyStringTree* tree) {
    std::vector<PLazyNode> out;
    std::function<void(PLazyNode)> walk = [&](PLazyNode n) {
        for (; n; n = n->NextSibling) {
            out.push_back(n);
            walk(n->FirstChild);
        }
    };
    walk(tree->RootNode()->FirstChild);
    return out;
}

TEST(ScanDecodeWirelessTicks, AValueUntickedInTheTreeStaysUntickedWhenItsMeterIsHeardAgain) {
    Load_Default_Language();
    plat::setFormatSettingsOverride(plat::FormatSettings{});
    g_WMBusSlaveList.Clear();
    const QDateTime t1(QDate(2026, 3, 1), QTime(10, 0, 0));
    ASSERT_EQ(Decode_Wireless_Frame(g_WMBusSlaveList, TRadioModule::rmTelit, plainDatagram(), t1, {}), 0);
    ASSERT_GE(g_WMBusSlaveList.Snapshot(0)->List_Var.size(), 2u);

    auto e = std::make_unique<FakeEngine>();
    auto w = std::make_unique<TFScanDecode>(nullptr, std::move(e));
    w->show();
    w->SG_WirelessClickCell(1, 4);
    w->VST_Wireless->FullExpand();
    const std::vector<PLazyNode> nodes = allNodes(w->VST_Wireless);
    ASSERT_GE(nodes.size(), 1u + 2u * 13u);
    const PLazyNode second = nodes[14];  // meter, first value with its 12 details, second value
    ASSERT_EQ(w->VST_Wireless->GetNodeLevel(second), 1u);
    w->VST_Wireless->SetCheckState(second, TCheckState::csUncheckedNormal);
    ASSERT_FALSE(g_WMBusSlaveList.Snapshot(0)->List_Var[1].Enable);

    // The same meter sends again a little later.
    ASSERT_EQ(Decode_Wireless_Frame(g_WMBusSlaveList, TRadioModule::rmTelit, plainDatagram(), t1.addSecs(30), {}), 0);
    QCoreApplication::processEvents();
    const auto meter = g_WMBusSlaveList.Snapshot(0);
    ASSERT_TRUE(meter);
    ASSERT_GE(meter->List_Var.size(), 2u);
    EXPECT_EQ(second->CheckState, TCheckState::csUncheckedNormal) << "the tree still shows the value unticked";
    EXPECT_FALSE(meter->List_Var[1].Enable) << "the value the tree shows unticked is saved enabled";

    w.reset();
    g_WMBusSlaveList.Clear();
    plat::setFormatSettingsOverride(std::nullopt);
}

// The tick belongs to the value it was set on: when the meter's next telegram holds another record
// in that place, the new record starts ticked like every newly heard value.
TEST(ScanDecodeWirelessTicks, AnUntickKeepsToItsRecordAcrossTelegrams) {
    struct Case {
        const char* name;
        const char* secondRecord;
        bool enabledAfter;
    };
    for (const Case& c : {Case{"the same record again", "02 FD 17 00 00", false},
                          Case{"another record in its place", "02 5B 15 00", true}}) {
        SCOPED_TRACE(c.name);
        g_WMBusSlaveList.Clear();
        const QDateTime t1(QDate(2026, 3, 1), QTime(10, 0, 0));
        ASSERT_EQ(Decode_Wireless_Frame(g_WMBusSlaveList, TRadioModule::rmTelit, plainDatagram(), t1, {}), 0);
        g_WMBusSlaveList.Locked([](TWMBusMeters& meters) { meters[0]->List_Var.at(1).Enable = false; });
        ASSERT_EQ(Decode_Wireless_Frame(g_WMBusSlaveList, TRadioModule::rmTelit, plainDatagram(c.secondRecord),
                                        t1.addSecs(30), {}),
                  0);
        const auto meter = g_WMBusSlaveList.Snapshot(0);
        ASSERT_TRUE(meter);
        ASSERT_EQ(meter->List_Var.size(), 2u);
        EXPECT_TRUE(meter->List_Var[0].Enable);
        EXPECT_EQ(meter->List_Var[1].Enable, c.enabledAfter);
    }
    g_WMBusSlaveList.Clear();
}

}  // namespace
