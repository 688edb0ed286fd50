// The re-layout of "Set Communication" keeps no state of its own: after any history of changes
// (drop-downs and check boxes set at random, every model's re-layout run in between) the dialog
// must look exactly as a fresh dialog laid out once from the same control states. Generated
// histories with a fixed seed; the older Wi-Fi panel is compared only where its rules lay it out
// (its third type keeps what it had).
#include "gateway/UParGen.h"
#include "platform/CategoryPanels.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using Routine = void (TFParGen::*)();
const Routine kPanelRoutines[] = {
    &TFParGen::RePosition_Object_Select_Device, &TFParGen::RePosition_Object_Ethernet_Connection,
    &TFParGen::RePosition_Object_PROFINET,      &TFParGen::RePosition_Object_MQTT,
    &TFParGen::RePosition_Object_Ethernet,     &TFParGen::RePosition_Object_TLS,
    &TFParGen::RePosition_Object_NTP,          &TFParGen::RePosition_Object_WiFi2,
    &TFParGen::RePosition_Object_GSM_GPRS,     &TFParGen::RePosition_Object_WorkMode,
    &TFParGen::RePosition_Object_MBus,         &TFParGen::RePosition_Object_wMBus,
    &TFParGen::RePosition_Object_WiFi,         &TFParGen::RePosition_Object_Serial,
    &TFParGen::RePosition_Object_Modbus_Master, &TFParGen::RePosition_Object_Modbus_Slave,
    &TFParGen::RePosition_Object_Modbus_TCP_Master, &TFParGen::RePosition_Object_Modbus_TCP_Slave,
    &TFParGen::RePosition_Object_CAN,          &TFParGen::RePosition_Object_CANopen,
    &TFParGen::RePosition_Object_J1939,        &TFParGen::RePosition_Object_DeviceNet_Master,
    &TFParGen::RePosition_Object_DeviceNet_Slave, &TFParGen::RePosition_Object_EtherNetIP,
    &TFParGen::RePosition_Object_PROFIBUS,     &TFParGen::RePosition_Object_NMEA2000,
    &TFParGen::RePosition_Object_DMX,          &TFParGen::RePosition_Object_KNX,
    &TFParGen::RePosition_Object_SNMP_Agent,   &TFParGen::RePosition_Object_SNMP_Manager,
    &TFParGen::RePosition_Object_BACnet_Slave, &TFParGen::RePosition_Object_BACnet_Master,
    &TFParGen::RePosition_Object_DALI,
};

struct Look {
    int y;
    bool visible;
    bool enabled;
    // Where a hidden control stands, and whether it is enabled, is not seen (the routines hide rows
    // without touching their enabled state, and enable them again where they show them): only a
    // shown control's place and state count.
    bool operator==(const Look& o) const {
        return visible == o.visible && (!visible || (y == o.y && enabled == o.enabled));
    }
};

// Every named control inside the panel group, and every panel's height and state.
std::map<QString, Look> snapshot(TFParGen& d, bool withOldWiFi) {
    std::map<QString, Look> out;
    plat::TCategoryPanel* oldWiFi = d.Panel(QStringLiteral("CP_WiFi"));
    for (QWidget* w : d.CPG->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty()) continue;
        if (!withOldWiFi && oldWiFi->isAncestorOf(w)) continue;
        out[w->objectName()] = {w->y(), plat::ownVisible(w), plat::ownEnabled(w)};
    }
    for (plat::TCategoryPanel* p : d.CPG->panels()) {
        if (!withOldWiFi && p == oldWiFi) continue;
        out[p->objectName() + QStringLiteral("#height")] = {p->panelHeight(), true, plat::ownEnabled(p)};
        out[p->objectName() + QStringLiteral("#collapsed")] = {0, p->collapsed(), true};
    }
    return out;
}

void layOutEverything(TFParGen& d) {
    for (Routine r : kPanelRoutines) (d.*r)();
    d.Move_GroupBoxs();
}

class ParGenLayoutHistory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        Load_Default_Language();
        g_ProjectPath = tmp.path() + QStringLiteral("/PROJECTS/H");
        Set_Files();
    }
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
    }
    QTemporaryDir tmp;
};

}  // namespace

TEST_F(ParGenLayoutHistory, AnyHistoryLaysOutAsAFreshDialogWithTheSameStates) {
    constexpr uint32_t kSeed = 4711;
    std::mt19937 rng(kSeed);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const auto& models = TFParGen::ModelOrders();

    for (int round = 0; round < 40; ++round) {
        TFParGen d;
        const QList<QComboBox*> combos = d.CPG->findChildren<QComboBox*>();
        const QList<QCheckBox*> checks = d.CPG->findChildren<QCheckBox*>();
        QString history;
        for (int step = 0; step < 60; ++step) {
            switch (pick(5)) {
            case 0:
            case 1: {
                QComboBox* cb = combos[pick(int(combos.size()))];
                const int index = pick(cb->count() + 1) - 1;  // -1: nothing selected, as a file can leave it
                cb->setCurrentIndex(index);
                history += QStringLiteral("%1=%2 ").arg(cb->objectName()).arg(index);
                break;
            }
            case 2:
            case 3: {
                QCheckBox* c = checks[pick(int(checks.size()))];
                c->setChecked(!c->isChecked());
                history += QStringLiteral("%1=%2 ").arg(c->objectName()).arg(c->isChecked());
                break;
            }
            default: {
                const auto& m = models[size_t(pick(int(models.size())))];
                d.RePosition_Objects_Model(m);
                history += QStringLiteral("relayout %1 ").arg(QLatin1StringView(m.code));
                break;
            }
            }
        }
        layOutEverything(d);

        TFParGen f;
        for (QComboBox* cb : combos) {
            QComboBox* twin = f.Combo(cb->objectName());
            const QSignalBlocker block(twin);
            twin->setCurrentIndex(cb->currentIndex());
        }
        for (QCheckBox* c : checks) {
            QCheckBox* twin = f.Check(c->objectName());
            const QSignalBlocker block(twin);
            twin->setChecked(c->isChecked());
        }
        layOutEverything(f);

        const int oldType = d.Combo(QStringLiteral("CB_WiFi_Type"))->currentIndex();
        const bool withOldWiFi = oldType == 0 || oldType == 1;
        const auto got = snapshot(d, withOldWiFi);
        const auto want = snapshot(f, withOldWiFi);
        ASSERT_EQ(got.size(), want.size());
        int shown = 0;
        for (const auto& [name, look] : want) {
            const Look& g = got.at(name);
            if (g == look) continue;
            ADD_FAILURE() << "seed " << kSeed << " round " << round << ": " << name.toStdString() << " is (y "
                          << g.y << ", shown " << g.visible << ", enabled " << g.enabled << "), a fresh layout gives (y "
                          << look.y << ", shown " << look.visible << ", enabled " << look.enabled
                          << ")\nhistory: " << history.toStdString();
            if (++shown == 3) break;
        }
        if (shown) return;
    }
}
