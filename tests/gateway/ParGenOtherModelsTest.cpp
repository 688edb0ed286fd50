// Panels of the other gateway models of the family: their routines' positions, heights and enabled
// states, and whole models laid out through the order table.
#include "gateway/UParGen.h"
#include "platform/CategoryPanels.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

// Works on panels that this gateway's own dialog keeps hidden, so most tests call a panel's layout
// routine directly and read the result without showing the dialog.
class ParGenOtherModels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        Load_Default_Language();
        g_ProjectPath = tmp.path();  // no "ParGen.xml": a show loads the defaults
        Set_Files();
    }
    // The paths are reset while the temporary directory still exists, so the next test does not
    // start with globals that name a removed one.
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
    }
    QTemporaryDir tmp;
    testing_support::RecordingDialogs dialogs;
};

int controlTop(TFParGen& d, const char* name) { return d.Control(QString::fromLatin1(name))->y(); }
// The control's own flag is needed here because most of these tests do not show the dialog, and
// QWidget::isVisible is false for everything in a window that is not shown.
bool controlShown(TFParGen& d, const char* name) { return plat::ownVisible(d.Control(QString::fromLatin1(name))); }
// Looks at the control alone, so a disabled parent panel does not count.
bool controlEnabled(TFParGen& d, const char* name) { return plat::ownEnabled(d.Control(QString::fromLatin1(name))); }
int panelHeight(TFParGen& d, const char* panel) { return d.Panel(QString::fromLatin1(panel))->panelHeight(); }
// Position -1 clears the selection. Changing a drop-down can also trigger the dialog's own
// re-layout, so tests that prepare a panel by hand have to make their selections first.
void select(TFParGen& d, const char* combo, int position) { d.Combo(QString::fromLatin1(combo))->setCurrentIndex(position); }
void tick(TFParGen& d, const char* check, bool on) { d.Check(QString::fromLatin1(check))->setChecked(on); }

using Routine = void (TFParGen::*)();

}  // namespace

// These panels have one fixed arrangement, so a single call and one height are enough for each.
TEST_F(ParGenOtherModels, PanelsWhoseRowsNeverMove) {
    // Pairs a layout routine, held as a pointer to a member function, with the panel it is
    // responsible for.
    const struct {
        Routine routine;
        const char* panel;
        int height;
    } cases[] = {
        {&TFParGen::RePosition_Object_WorkMode, "CP_Working_Mode", 67},
        {&TFParGen::RePosition_Object_Serial, "CP_Serial", 179},
        {&TFParGen::RePosition_Object_Modbus_Master, "CP_Modbus_Master", 206},
        {&TFParGen::RePosition_Object_CAN, "CP_CAN", 67},
        {&TFParGen::RePosition_Object_CANopen, "CP_CANopen", 178},
        {&TFParGen::RePosition_Object_J1939, "CP_J1939", 150},
        {&TFParGen::RePosition_Object_DeviceNet_Master, "CP_DeviceNet_Master", 95},
        {&TFParGen::RePosition_Object_DeviceNet_Slave, "CP_DeviceNet_Slave", 150},
        {&TFParGen::RePosition_Object_PROFIBUS, "CP_PROFIBUS", 150},
        {&TFParGen::RePosition_Object_NMEA2000, "CP_NMEA2000", 121},
        {&TFParGen::RePosition_Object_DMX, "CP_DMX", 94},
        {&TFParGen::RePosition_Object_KNX, "CP_KNX", 94},
        {&TFParGen::RePosition_Object_DALI, "CP_DALI", 121},
        {&TFParGen::RePosition_Object_Modbus_TCP_Master, "CP_Modbus_TCP_Master", 178},
        {&TFParGen::RePosition_Object_Modbus_TCP_Slave, "CP_Modbus_TCP_Slave", 150},
        {&TFParGen::RePosition_Object_EtherNetIP, "CP_EtherNetIP", 206},
        {&TFParGen::RePosition_Object_SNMP_Manager, "CP_SNMP_Manager", 150},
    };
    TFParGen d;
    for (const auto& c : cases) {
        // Set to a height that none of the cases expects, so the right value afterwards proves
        // that the routine set it and did not just find it there.
        d.Panel(QString::fromLatin1(c.panel))->setPanelHeight(500);
        (d.*c.routine)();
        EXPECT_EQ(panelHeight(d, c.panel), c.height) << c.panel;
    }
    // CANopen's network-start edit sits right of its check box, the SDO time-out edit further right.
    EXPECT_EQ(d.Control("E_CANopen_NetworkStart_Delay")->geometry(), QRect(313, 94, 116, 21));
    // Both edits end at the same right edge: 313 + 116 and 252 + 177 are both 429.
    EXPECT_EQ(d.Control("E_CANopen_SDO_Timeout")->geometry(), QRect(252, 121, 177, 21));
    // Disabled by the design, and no routine enables them.
    for (const char* n : {"CB_KNX_Type", "CB_PROFIBUS_Baudrate", "E_EtherNetIP_TunnelPort"}) EXPECT_FALSE(controlEnabled(d, n)) << n;
}

// Runs the routines of all 24 panels that this gateway does not show, then compares the complete
// list of disabled controls. Panels without an address block must therefore stay untouched by the
// DHCP setting.
TEST_F(ParGenOtherModels, CableDhcpDisablesTheAddressBlocksOfExactlySevenPanels) {
    const Routine routines[] = {
        &TFParGen::RePosition_Object_WorkMode,         &TFParGen::RePosition_Object_MBus,
        &TFParGen::RePosition_Object_wMBus,            &TFParGen::RePosition_Object_WiFi,
        &TFParGen::RePosition_Object_Serial,           &TFParGen::RePosition_Object_Modbus_Master,
        &TFParGen::RePosition_Object_Modbus_Slave,     &TFParGen::RePosition_Object_Modbus_TCP_Master,
        &TFParGen::RePosition_Object_Modbus_TCP_Slave, &TFParGen::RePosition_Object_CAN,
        &TFParGen::RePosition_Object_CANopen,          &TFParGen::RePosition_Object_J1939,
        &TFParGen::RePosition_Object_DeviceNet_Master, &TFParGen::RePosition_Object_DeviceNet_Slave,
        &TFParGen::RePosition_Object_EtherNetIP,       &TFParGen::RePosition_Object_PROFIBUS,
        &TFParGen::RePosition_Object_NMEA2000,         &TFParGen::RePosition_Object_DMX,
        &TFParGen::RePosition_Object_KNX,              &TFParGen::RePosition_Object_SNMP_Agent,
        &TFParGen::RePosition_Object_SNMP_Manager,     &TFParGen::RePosition_Object_BACnet_Slave,
        &TFParGen::RePosition_Object_BACnet_Master,    &TFParGen::RePosition_Object_DALI,
    };
    // Each entry gives the common prefix of the octet fields and the name of the gateway box,
    // which does not follow the same pattern in every panel.
    const std::pair<const char*, const char*> blocks[] = {
        {"E_ModbusTCPMaster_", "CB_ModbusTCPMaster_En_GAT"}, {"E_ModbusTCPSlave_", "CB_ModbusTCPSlave_En_GAT"},
        {"E_EtherNetIP_", "CB_EtherNetIP_GAT"},               {"E_SNMP_Manager_", "CB_SNMP_Manager_GAT"},
        {"E_SNMP_Agent_", "CB_SNMP_Agent_GAT"},               {"E_BACnet_IP_Slave_", "CB_BACnet_IP_Slave_GAT"},
        {"E_BACnet_IP_Master_", "CB_BACnet_IP_Master_GAT"}};
    // These three are disabled with or without DHCP. They are written in sorted order, because the
    // list is compared as it stands with a sorted one.
    const QStringList byDesign = {"CB_KNX_Type", "CB_PROFIBUS_Baudrate", "E_EtherNetIP_TunnelPort"};
    QStringList expected = byDesign;
    for (const auto& [prefix, check] : blocks) {
        expected << QString::fromLatin1(check);
        // Twelve octets and one box for each of the seven panels make 91 names; with the three
        // that are disabled by design the list has 94.
        for (const char* part : {"IP", "SM", "GAT"})
            for (int i = 1; i <= 4; ++i) expected << QString::fromLatin1(prefix) + part + QString::number(i);
    }
    expected.sort();

    TFParGen d;
    // Looks only at hidden panels. The ones on show belong to this gateway and have their own DHCP
    // rule, so they would add names that are not expected here.
    auto disabledOfOtherPanels = [&] {
        QStringList out;
        for (plat::TCategoryPanel* p : d.CPG->panels()) {
            if (!p->isHidden()) continue;  // this gateway's nine
            for (QWidget* w : p->client()->findChildren<QWidget*>())
                if (!plat::ownEnabled(w)) out << w->objectName();
        }
        out.sort();
        return out;
    };
    // Runs with DHCP on and then off on the same dialog, so the second pass proves that the
    // routines also enable the fields again.
    for (bool dhcp : {true, false}) {
        tick(d, "CB_EthConn_En_DHCP_Cable", dhcp);
        for (Routine r : routines) (d.*r)();
        EXPECT_EQ(disabledOfOtherPanels(), dhcp ? expected : byDesign) << "cable DHCP " << dhcp;
    }
}

// Only position 0 hides the M-Bus rows; an empty selection shows them just as position 1 does. The
// Modbus slave panel depends on the working mode, a drop-down that belongs to another panel.
TEST_F(ParGenOtherModels, MBusWirelessMBusAndModbusSlaveFollowTheirDropDowns) {
    // One position of a drop-down with the rows it governs. The routine is called after the
    // selection, because it reads the drop-down to decide which rows to show.
    const struct {
        Routine routine;
        const char* panel;
        const char* combo;
        int position;
        std::vector<const char*> rows;  // shown exactly when `expectShown`
        bool expectShown;
        int height;
    } cases[] = {
        {&TFParGen::RePosition_Object_MBus, "CP_MBus", "CB_MBus_OnWire_Present", 0,
         {"L_MBus_Baudrate", "CB_MBus_Baudrate", "CB_MBus_Parity", "E_MBus_CyclicDelay", "L_MBus_NodeState",
          "E_MBus_NodeState", "CB_MBus_Request_on_MQTT"},
         false, 67},
        {&TFParGen::RePosition_Object_MBus, "CP_MBus", "CB_MBus_OnWire_Present", 1,
         {"L_MBus_Baudrate", "CB_MBus_Parity", "E_MBus_NodeState", "CB_MBus_Request_on_MQTT"}, true, 205},
        {&TFParGen::RePosition_Object_MBus, "CP_MBus", "CB_MBus_OnWire_Present", -1, {"CB_MBus_Request_on_MQTT"}, true, 205},
        {&TFParGen::RePosition_Object_wMBus, "CP_wMBus", "CB_wMBus_Wireless_Present", 0,
         {"L_wMBus_Mode", "CB_wMBus_Mode", "L_wMBus_Radio_Channel", "CB_wMBus_Radio_Channel"}, false, 67},
        {&TFParGen::RePosition_Object_wMBus, "CP_wMBus", "CB_wMBus_Wireless_Present", 1,
         {"CB_wMBus_Mode", "CB_wMBus_Radio_Channel"}, true, 123},
        {&TFParGen::RePosition_Object_Modbus_Slave, "CP_Modbus_Slave", "CB_WorkMode_WorkMode", 0,
         {"L_ModbusSlave_ID_Device", "E_ModbusSlave_ID_Device", "CB_ModbusSlave_ReadInput"}, false, 151},
        {&TFParGen::RePosition_Object_Modbus_Slave, "CP_Modbus_Slave", "CB_WorkMode_WorkMode", 1,
         {"L_ModbusSlave_ID_Device", "E_ModbusSlave_ID_Device", "CB_ModbusSlave_ReadInput"}, true, 205},
    };
    TFParGen d;
    for (const auto& c : cases) {
        select(d, c.combo, c.position);
        (d.*c.routine)();
        for (const char* r : c.rows) EXPECT_EQ(controlShown(d, r), c.expectShown) << c.combo << " " << c.position << " " << r;
        // The height follows the rows: the wireless panel grows from 67 to 123 for its two rows of
        // 28, and the Modbus slave panel from 151 to 205.
        EXPECT_EQ(panelHeight(d, c.panel), c.height) << c.combo << " " << c.position;
    }
    // The node-state edit keeps its own column.
    EXPECT_EQ(d.Control("E_MBus_NodeState")->geometry(), QRect(328, 121, 101, 21));
    // The entries of the drop-down are filled from the language table as well, not only the
    // labels.
    EXPECT_EQ(d.Combo("CB_MBus_OnWire_Present")->itemText(1), Text_Table[409]);
}

// Each security level keeps the rows of the level below and adds its own: level 0 shows the user,
// level 1 also the authority and level 2 also the privacy. The last two add 56 each, from 291 to
// 347 to 403. An empty selection counts as the highest level.
TEST_F(ParGenOtherModels, SnmpAgentVersionsAndSecurityLevels) {
    // The flags tell which groups of rows are expected; without version 3 all three are off,
    // whatever level is selected.
    const struct {
        bool v3;
        int level;
        bool user, authority, privacy;
        int height;
    } cases[] = {
        {false, 0, false, false, false, 232}, {false, 2, false, false, false, 232}, {true, 0, true, false, false, 291},
        {true, 1, true, true, false, 347},    {true, 2, true, true, true, 403},     {true, -1, true, true, true, 403},
    };
    TFParGen d;
    for (const auto& c : cases) {
        // Version and level are both set before the routine runs, and the level is set even with
        // version 3 off, which shows that a stored level has no effect then.
        tick(d, "CB_SNMP_Agent_Version3", c.v3);
        select(d, "CB_SNMP_Agent_SecurityLevel", c.level);
        d.RePosition_Object_SNMP_Agent();
        const std::string what = std::string("v3 ") + (c.v3 ? "on" : "off") + ", level " + std::to_string(c.level);
        EXPECT_EQ(controlShown(d, "E_SNMP_Agent_User"), c.user) << what;
        // The level drop-down follows version 3, like the user row, and not the level itself;
        // otherwise it could not be used to change the level.
        EXPECT_EQ(controlShown(d, "CB_SNMP_Agent_SecurityLevel"), c.user) << what;
        EXPECT_EQ(controlShown(d, "E_SNMP_Agent_Authority"), c.authority) << what;
        EXPECT_EQ(controlShown(d, "CB_SNMP_Agent_AuthorityMode"), c.authority) << what;
        EXPECT_EQ(controlShown(d, "L_SNMP_Agent_Privacy"), c.privacy) << what;
        EXPECT_EQ(controlShown(d, "CB_SNMP_Agent_PrivacyMode"), c.privacy) << what;
        EXPECT_EQ(panelHeight(d, "CP_SNMP_Agent"), c.height) << what;
    }
    // The three version boxes side by side.
    EXPECT_EQ(d.Control("CB_SNMP_Agent_Version1")->x(), 191);
    // The boxes are spaced 79 apart: 191, 270 and 349.
    EXPECT_EQ(d.Control("CB_SNMP_Agent_Version2")->x(), 270);
    EXPECT_EQ(d.Control("CB_SNMP_Agent_Version3")->x(), 349);
    EXPECT_EQ(d.Control("CB_SNMP_Agent_Version2")->toolTip(), Text_Table[2017]);
}

// Position 0 is IP and position 1 is MS/TP, and the rows of the two share the same space from 40
// downwards. The slave needs two rows more for MS/TP, so its last box moves from 208 to 264 and
// its height from 261 to 317; the master is 262 high either way.
TEST_F(ParGenOtherModels, BacnetOverIpOrMsTp) {
    TFParGen d;
    // Names the routine and the type drop-down separately, because slave and master have one of
    // each and must not react to the other's.
    struct Case {
        const char* what;
        Routine routine;
        const char* type;
        int position;
        std::vector<std::pair<const char*, int>> tops;
        std::vector<const char*> hidden;
        const char* panel;
        int height;
    };
    // Each panel is laid out in both types one after the other on the same dialog, so the second
    // case also checks that the rows of the first are hidden again.
    const Case cases[] = {
        {"slave MS/TP", &TFParGen::RePosition_Object_BACnet_Slave, "CB_BACnet_Slave_Type", 1,
         {{"L_BACnet_MSTP_Slave_Baudrate", 40}, {"CB_BACnet_MSTP_Slave_Baudrate", 37}, {"L_BACnet_MSTP_Slave_Parity", 68},
          {"E_BACnet_MSTP_Slave_Network", 233}, {"CB_BACnet_Slave_Desc_32_Chars", 264}},
         {"L_BACnet_IP_Slave_IP", "E_BACnet_IP_Slave_IP1", "L_Dot_BACnet_IP_Slave_SM_2", "CB_BACnet_IP_Slave_GAT",
          "E_BACnet_IP_Slave_Port", "L_BACnet_IP_Slave_Device_Identifier"},
         "CP_BACnet_Slave", 317},
        {"slave IP", &TFParGen::RePosition_Object_BACnet_Slave, "CB_BACnet_Slave_Type", 0,
         {{"L_BACnet_IP_Slave_IP", 40}, {"E_BACnet_IP_Slave_Device_Identifier", 177}, {"CB_BACnet_Slave_Desc_32_Chars", 208}},
         {"L_BACnet_MSTP_Slave_Baudrate", "CB_BACnet_MSTP_Slave_Baudrate", "E_BACnet_MSTP_Slave_Network"},
         "CP_BACnet_Slave", 261},
        {"master IP", &TFParGen::RePosition_Object_BACnet_Master, "CB_BACnet_Master_Type", 0,
         {{"L_BACnet_IP_Master_IP", 40}, {"E_BACnet_IP_Master_TimeOut_Polling", 205}},
         {"CB_BACnet_MSTP_Master_Baudrate", "E_BACnet_MSTP_Master_Device_Instance"},
         "CP_BACnet_Master", 262},
        {"master MS/TP", &TFParGen::RePosition_Object_BACnet_Master, "CB_BACnet_Master_Type", 1,
         {{"L_BACnet_MSTP_Master_Baudrate", 40}, {"E_BACnet_MSTP_Master_Device_Instance", 205}},
         {"E_BACnet_IP_Master_IP4", "E_BACnet_IP_Master_TimeOut_Polling", "CB_BACnet_IP_Master_GAT"},
         "CP_BACnet_Master", 262},
    };
    for (const Case& c : cases) {
        select(d, c.type, c.position);
        (d.*c.routine)();
        for (const auto& [n, t] : c.tops) {
            // Rows of both types can have the same position, so the position alone would not show
            // which type is on display.
            EXPECT_TRUE(controlShown(d, n)) << c.what << " " << n;
            EXPECT_EQ(controlTop(d, n), t) << c.what << " " << n;
        }
        for (const char* n : c.hidden) EXPECT_FALSE(controlShown(d, n)) << c.what << " " << n;
        EXPECT_EQ(panelHeight(d, c.panel), c.height) << c.what;
    }
}

// Type 0 is the access point, 1 the client and 2 WiFi Direct. The client's DHCP and secure type
// settings play no part; its layout depends on the automatic address alone, which replaces the
// address rows with the name and shrinks the panel from 290 to 206.
TEST_F(ParGenOtherModels, OlderWiFiPanelWithItsThreeTypes) {
    // The four settings that are put into the dialog before the routine runs, then what the panel
    // should look like.
    struct Case {
        const char* what;
        int type;
        int secure;
        bool dhcp, autoAddress;
        std::vector<std::pair<const char*, int>> tops;
        std::vector<const char*> hidden;
        int height;
    };
    // The order of the cases matters: the last one expects the layout of the case before it, so a
    // case put between them would change what it has to find. The access point grows from 347 by
    // one password row and three DHCP rows to 459. Without a secure type it shows the password:
    // 347 + 28 = 375.
    const Case cases[] = {
        {"access point, unsecured, DHCP off", 0, 0, false, false,
         {{"L_WiFi_IP", 40}, {"L_WiFi_SM", 68}, {"CB_WiFi_En_Gat", 96}, {"CB_WiFi_En_DNS", 124}, {"L_WiFi_Port", 152},
          {"L_WiFi_SSID", 180}, {"L_WiFi_Secure_Type", 208}, {"CB_WiFi_En_DHCP", 236}, {"L_WiFi_Max_Client", 264},
          {"L_WiFi_Channel", 292}},
         {"CB_WiFi_IP_Auto", "CB_WiFi_En_WPS", "E_WiFi_Password", "E_WiFi_Lease_Time", "E_WiFi_Name"},
         347},
        {"access point, secured, DHCP on", 0, 2, true, false,
         {{"L_WiFi_Password", 236}, {"CB_WiFi_En_DHCP", 264}, {"L_WiFi_DHCP_First_IP", 292}, {"L_WiFi_DHCP_SM", 320},
          {"L_WiFi_Lease_Time", 348}, {"L_WiFi_Max_Client", 376}, {"L_WiFi_Channel", 404}},
         {"E_WiFi_Name"},
         459},
        {"access point with no secure type shows the password", 0, -1, false, false,
         {{"L_WiFi_Password", 236}, {"CB_WiFi_En_DHCP", 264}}, {}, 375},
        {"client with a fixed address", 1, 0, true, false,
         {{"CB_WiFi_IP_Auto", 40}, {"L_WiFi_IP", 68}, {"L_WiFi_SM", 96}, {"CB_WiFi_En_Gat", 124}, {"CB_WiFi_En_DNS", 152},
          {"L_WiFi_Port", 180}, {"L_WiFi_SSID", 208}, {"L_WiFi_Password", 236}},
         {"E_WiFi_Name", "CB_WiFi_Secure_Type", "CB_WiFi_En_DHCP", "E_WiFi_DHCP_First_IP1", "CB_WiFi_Max_Client",
          "CB_WiFi_Channel", "CB_WiFi_En_WPS"},
         290},
        {"client with an automatic address", 1, 0, false, true,
         {{"CB_WiFi_IP_Auto", 40}, {"L_WiFi_Name", 68}, {"L_WiFi_Port", 96}, {"L_WiFi_SSID", 124}, {"L_WiFi_Password", 152}},
         {"E_WiFi_IP1", "L_Dot_WiFi_SM_3", "CB_WiFi_En_Gat", "E_WiFi_DNS4", "L_Dot_WiFi_DNS_1"},
         206},
        {"WiFi Direct keeps the last layout", 2, 2, true, false,
         {{"CB_WiFi_IP_Auto", 40}, {"L_WiFi_Name", 68}, {"L_WiFi_Password", 152}},
         {"E_WiFi_IP1", "CB_WiFi_Channel"},
         206},
    };
    TFParGen d;
    for (const Case& c : cases) {
        select(d, "CB_WiFi_Type", c.type);
        select(d, "CB_WiFi_Secure_Type", c.secure);
        tick(d, "CB_WiFi_En_DHCP", c.dhcp);
        tick(d, "CB_WiFi_IP_Auto", c.autoAddress);
        // This gateway shows the other Wi-Fi panel, so the routine for this one is called by hand
        // after all four settings are made.
        d.RePosition_Object_WiFi();
        for (const auto& [n, t] : c.tops) {
            EXPECT_TRUE(controlShown(d, n)) << c.what << " " << n;
            EXPECT_EQ(controlTop(d, n), t) << c.what << " " << n;
        }
        for (const char* n : c.hidden) EXPECT_FALSE(controlShown(d, n)) << c.what << " " << n;
        EXPECT_EQ(panelHeight(d, "CP_WiFi"), c.height) << c.what;
    }
    // Client mode, fixed address: gateway and DNS octets 3 above their check box, "." labels 1 below.
    select(d, "CB_WiFi_Type", 1);
    // The last case was WiFi Direct, which keeps the old layout, so the type was set back to
    // client and the address to fixed to get the gateway and DNS rows again.
    tick(d, "CB_WiFi_IP_Auto", false);
    d.RePosition_Object_WiFi();
    EXPECT_EQ(controlTop(d, "E_WiFi_GAT2"), 121);
    // The gateway box of this layout is at 124, which puts its octets at 121 and the dots at 125;
    // for the DNS box at 152 they are at 149 and 153.
    EXPECT_EQ(controlTop(d, "L_Dot_WiFi_GAT_2"), 125);
    EXPECT_EQ(controlTop(d, "E_WiFi_DNS4"), 149);
    EXPECT_EQ(controlTop(d, "L_Dot_WiFi_DNS_3"), 153);
    // No control of this panel is ever disabled.
    for (QWidget* w : d.Panel("CP_WiFi")->client()->findChildren<QWidget*>())
        EXPECT_TRUE(plat::ownEnabled(w)) << w->objectName().toStdString();
    EXPECT_EQ(d.Combo("CB_WiFi_Channel")->count(), 12);
    EXPECT_EQ(d.Control("E_WiFi_DNS3")->toolTip(), Text_Table[506]);
}

// Goes the whole way through the order table: show the model's panels, choose the connection type,
// lay them out, then check heights, stacking and locking together.
TEST_F(ParGenOtherModels, TwoModelsLaidOutEndToEnd) {
    // The collapsed list follows from the connection type, while the open list also names panels
    // that the type must not touch.
    struct Case {
        const char* model;
        int connectionType;
        std::vector<std::pair<const char*, int>> heights;
        std::vector<const char*> collapsed;
        std::vector<const char*> open;
    };
    const Case cases[] = {
        // M-Bus gateway: its own Wi-Fi panel is never locked; the mobile panel follows the rule.
        {"611", 0, {{"CP_Working_Mode", 67}, {"CP_MBus", 67}, {"CP_wMBus", 67}, {"CP_WiFi", 347}, {"CP_MQTT", 292}},
         {"CP_GSM_GPRS"}, {"CP_WiFi", "CP_MBus", "CP_TLS"}},
        // BACnet slave gateway on Wi-Fi.
        {"618", 1, {{"CP_BACnet_Slave", 261}, {"CP_Ethernet_Connection", 206}, {"CP_WiFi2", 291}},
         {"CP_GSM_GPRS"}, {"CP_WiFi2", "CP_BACnet_Slave"}},
    };
    for (const Case& c : cases) {
        // A new dialog for each model, so neither heights nor locks carry over from the one
        // before.
        TFParGen d;
        d.show();  // loads the defaults first
        const TFParGen::ModelOrder& model = *TFParGen::FindModel(QString::fromLatin1(c.model));
        // Leaves an empty stack, so the count checked below comes from the model's own panel list.
        for (plat::TCategoryPanel* p : d.CPG->panels()) p->hide();
        d.Order_TAB_Panels_Model(model);
        // The connection type and the Wi-Fi type are chosen before the layout call because that
        // call reads them; position 0 of the older Wi-Fi panel gives the 347 expected for model
        // 611.
        select(d, "CB_Select_Device_Device", c.connectionType);
        select(d, "CB_WiFi_Type", 0);
        d.RePosition_Objects_Model(model);

        // Stops the test on a wrong count, since the position checks below would then follow the
        // wrong panels. The cast avoids comparing a signed with an unsigned size.
        ASSERT_EQ(d.CPG->stackedPanels().size(), static_cast<qsizetype>(model.panels.size())) << c.model;
        int y = 0;
        for (plat::TCategoryPanel* p : d.CPG->stackedPanels()) {
            EXPECT_EQ(p->geometry().top(), y) << c.model << " " << p->objectName().toStdString();
            // Uses the shown height, so the collapsed mobile panel counts with its header only and
            // the stack must still have no gap.
            y += p->shownHeight();
        }
        for (const auto& [p, h] : c.heights) EXPECT_EQ(panelHeight(d, p), h) << c.model << " " << p;
        for (const char* p : c.collapsed) EXPECT_TRUE(d.Panel(p)->collapsed()) << c.model << " " << p;
        for (const char* p : c.open)
            EXPECT_TRUE(!d.Panel(p)->collapsed() && d.Panel(p)->isEnabled()) << c.model << " " << p;

        // Saves a picture of each model when the environment variable names a directory. Without
        // it the test does the same checks and writes nothing.
        if (const QByteArray dir = qgetenv("CONF_SCREENSHOT_DIR"); !dir.isEmpty()) {
            d.CPG->widget()->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/pargen_model_%1.png").arg(c.model));
        }
    }
}

// Samples labels and hints of many panels, because each panel takes its texts from its own range
// of the language table and a shifted index would show a wrong but believable text.
TEST_F(ParGenOtherModels, LabelsAndHintsOfTheOtherPanelsComeFromTheirRanges) {
    TFParGen d;
    const std::pair<const char*, int> captions[] = {
        {"L_WorkMode_WorkMode", 620}, {"CB_MBus_Request_on_MQTT", 4245}, {"L_CANopen_SDO_Timeout", 1837},
        {"CB_CANopen_NetworkStart", 1834}, {"L_BACnet_MSTP_Slave_Network", 4112}, {"L_BACnet_MSTP_Master_Parity", 4185},
        {"CB_ModbusTCPSlave_En_GAT", 1801}, {"L_SNMP_Agent_PrivacyMode", 2029}, {"L_SNMP_Manager_NameStation", 2060},
        {"CB_DALI_En_DALI2", 4218}, {"CB_ModbusSlave_ReadInput", 1970}, {"L_WiFi_Name", 536}};
    for (const auto& [n, i] : captions) {
        QWidget* w = d.Control(n);
        // Takes the text from a label or, failing that, a check box. A control of any other type
        // in the list above would lead to a null pointer here.
        const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : qobject_cast<QCheckBox*>(w)->text();
        EXPECT_EQ(text, Text_Table[i]) << n;
    }
    // The hints of one panel need not have neighbouring numbers: the third octet of the Modbus TCP
    // slave's mask uses 699 and the fourth 1800.
    const std::pair<const char*, int> hints[] = {
        {"CB_CANopen_NetworkStart", 1835}, {"E_CANopen_NetworkStart_Delay", 1836}, {"E_ModbusTCPSlave_SM3", 699},
        {"E_ModbusTCPSlave_SM4", 1800},     {"E_ModbusTCPSlave_GAT1", 1803},        {"CB_WorkMode_WorkMode", 623},
        {"CB_MBus_OnWire_Present", 410},    {"E_BACnet_IP_Master_GAT4", 4174},      {"CB_SNMP_Agent_Version3", 2018},
        {"E_WiFi_DHCP_SM2", 531}};
    for (const auto& [n, i] : hints) EXPECT_EQ(d.Control(n)->toolTip(), Text_Table[i]) << n;
    // Entry texts are checked apart from the pairs above, because a drop-down has neither a
    // caption nor a single text.
    EXPECT_EQ(d.Combo("CB_WorkMode_WorkMode")->itemText(1), Text_Table[622]);
    EXPECT_EQ(d.Label("L_Serial_DataBits")->text(), "Data Bits");
}

TEST_F(ParGenOtherModels, EveryModelByItsOwnRoutines) {
    // Caption texts of the panels, as the user reads them.
    const std::map<std::string, const char*> text = {
        {"CP_Select_Device", "Select Device"},   {"CP_Ethernet_Connection", "Ethernet Connection"},
        {"CP_Working_Mode", "Working Mode"},     {"CP_MBus", "M-Bus"},
        {"CP_wMBus", "M-Bus Wireless"},          {"CP_MQTT", "MQTT"},
        {"CP_Ethernet", "Ethernet"},             {"CP_WiFi", "Wi-Fi"},
        {"CP_WiFi2", "Wi-Fi"},                   {"CP_TLS", "TLS (Transport Layer Security)"},
        {"CP_NTP", "NTP (Network Time Protocol)"}, {"CP_GSM_GPRS", "GSM / GPRS / LTE"},
        {"CP_Serial", "Serial"},                 {"CP_Modbus_Master", "Modbus Master"},
        {"CP_Modbus_Slave", "Modbus Slave"},     {"CP_Modbus_TCP_Master", "Modbus TCP Master"},
        {"CP_Modbus_TCP_Slave", "Modbus TCP Slave"}, {"CP_BACnet_Master", "BACnet Master"},
        {"CP_BACnet_Slave", "BACnet Slave"},     {"CP_CAN", "CAN"},
        {"CP_CANopen", "CANopen"},               {"CP_DALI", "DALI"},
        {"CP_DeviceNet_Master", "DeviceNet Master"}, {"CP_DeviceNet_Slave", "DeviceNet Slave"},
        {"CP_DMX", "DMX"},                       {"CP_EtherNetIP", "EtherNet/IP"},
        {"CP_J1939", "J1939"},                   {"CP_KNX", "KNX"},
        {"CP_NMEA2000", "NMEA 2000"},            {"CP_PROFIBUS", "PROFIBUS"},
        {"CP_PROFINET", "PROFINET"},             {"CP_SNMP_Manager", "SNMP Manager"},
        {"CP_SNMP_Agent", "SNMP Agent"}};
    // What a model's layout does once its panels are placed: lock panels by the connection type,
    // put the drop-down back to its first entry, or neither.
    enum After { ConnectionType, FirstTypeForced, Nothing };
    struct Case {
        const char* code;
        // The model's own pair of routines: the first shows and numbers its panels, the second
        // lays them out.
        Routine order, relayout;
        std::vector<const char*> panels;  // display order
        After after;
    };
    // The line 610 to 634: connection type, its field-bus panel(s), then the common tail.
    auto line = [](std::vector<const char*> bus) {
        // Builds the list for one model from its field-bus panels. An empty list gives the eight
        // common panels of model 610, and one bus panel gives nine. Model 611 is written out in
        // full because its Wi-Fi panel is a different one and comes before TLS.
        std::vector<const char*> p = {"CP_Select_Device", "CP_Ethernet_Connection"};
        p.insert(p.end(), bus.begin(), bus.end());
        for (const char* t : {"CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}) p.push_back(t);
        return p;
    };
    auto r811 = [](std::vector<const char*> bus) {
        // The 811 variants have no device selection, Wi-Fi or mobile panel. One bus panel
        // therefore gives six panels in all.
        std::vector<const char*> p = {"CP_Ethernet_Connection"};
        p.insert(p.end(), bus.begin(), bus.end());
        for (const char* t : {"CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP"}) p.push_back(t);
        return p;
    };
// Fills the first three members of a Case from one code, so name and routines cannot get out of
// step: M(610) gives the text "610", then Order_TAB_Panels_610 and RePosition_Objects_610.
#define M(c) #c, &TFParGen::Order_TAB_Panels_##c, &TFParGen::RePosition_Objects_##c
    const Case cases[] = {
        {M(610), line({}), ConnectionType},
        {M(611),
         {"CP_Select_Device", "CP_Working_Mode", "CP_MBus", "CP_wMBus", "CP_MQTT", "CP_Ethernet", "CP_WiFi", "CP_TLS",
          "CP_NTP", "CP_GSM_GPRS"},
         ConnectionType},
        {M(612), line({"CP_Serial"}), ConnectionType},
        {M(613), line({"CP_Working_Mode", "CP_Modbus_Master"}), ConnectionType},
        {M(614), line({"CP_Working_Mode", "CP_Modbus_Slave"}), ConnectionType},
        {M(615), line({"CP_Working_Mode", "CP_Modbus_TCP_Master"}), ConnectionType},
        {M(616), line({"CP_Modbus_TCP_Slave"}), ConnectionType},
        {M(617), line({"CP_BACnet_Master"}), ConnectionType},
        {M(618), line({"CP_BACnet_Slave"}), ConnectionType},
        {M(619), line({"CP_CAN"}), ConnectionType},
        {M(620), line({"CP_CANopen"}), ConnectionType},
        {M(621), line({"CP_DALI"}), ConnectionType},
        {M(622), line({"CP_DeviceNet_Master"}), ConnectionType},
        {M(623), line({"CP_DeviceNet_Slave"}), ConnectionType},
        {M(624), line({"CP_DMX"}), ConnectionType},
        {M(625), line({"CP_EtherNetIP"}), ConnectionType},
        {M(626), line({"CP_J1939"}), ConnectionType},
        {M(627), line({"CP_KNX"}), ConnectionType},
        {M(629), line({"CP_NMEA2000"}), ConnectionType},
        {M(631), line({"CP_PROFIBUS"}), ConnectionType},
        {M(632), line({"CP_PROFINET"}), ConnectionType},
        {M(633), line({"CP_SNMP_Manager"}), ConnectionType},
        {M(634), line({"CP_SNMP_Agent"}), ConnectionType},
        {M(811_R1), r811({"CP_J1939"}), FirstTypeForced},
        {M(811_R2), r811({"CP_CAN"}), FirstTypeForced},
        {M(811_R3), r811({"CP_Working_Mode", "CP_Modbus_Master"}), Nothing},
    };
#undef M
    // Serves as a mark for a panel whose routine has not run, so it must differ from every height
    // a layout routine sets.
    constexpr int kUntouched = 999;
    for (const Case& c : cases) {
        TFParGen d;
        for (plat::TCategoryPanel* p : d.CPG->panels()) p->hide();
        (d.*c.order)();
        QStringList expected;
        // The size is read before the new caption is appended, so the first panel gets "1. " and
        // the tenth "10. ". A panel name missing from the text map makes at() throw.
        for (const char* p : c.panels) expected << QString::number(expected.size() + 1) + ". " + text.at(p);
        QStringList captions;
        QStringList names;
        for (plat::TCategoryPanel* p : d.CPG->stackedPanels()) {
            // The list is still one short at this point, so its size is the tab order expected,
            // counted from 0.
            EXPECT_EQ(p->TabOrder(), captions.size()) << c.code;
            captions << p->caption();
            names << p->objectName();
        }
        EXPECT_EQ(captions, expected) << c.code;
        QStringList expectedNames;
        for (const char* p : c.panels) expectedNames << p;
        // Names are compared as well as captions, since both Wi-Fi panels read the same to the
        // user.
        EXPECT_EQ(names, expectedNames) << c.code;

        // The re-layout runs the routines of the shown panels and of no other; then the model's rule.
        select(d, "CB_Select_Device_Device", 1);  // re-lays this build's model at once
        for (plat::TCategoryPanel* p : d.CPG->panels()) {
            // Every panel is marked, enabled and opened, which also undoes the lock that the
            // change of type has just put on the mobile panel. Whatever differs afterwards was
            // done by the model's own routine.
            p->setPanelHeight(kUntouched);
            p->setEnabled(true);
            p->Expand();
        }
        (d.*c.relayout)();
        for (plat::TCategoryPanel* p : d.CPG->panels()) {
            const bool ran = expectedNames.contains(p->objectName());
            // Compares both ways at once: a shown panel that was skipped fails, and so does a
            // panel of another model that was laid out by mistake.
            EXPECT_EQ(p->panelHeight() != kUntouched, ran) << c.code << " " << p->objectName().toStdString();
        }
        // With entry 1 selected the connection rule closes and locks the mobile panel. The 811
        // variants do not apply the rule, so there the panel stays open and enabled as prepared
        // above.
        const bool ruled = c.after == ConnectionType;
        EXPECT_EQ(d.Panel("CP_GSM_GPRS")->collapsed(), ruled) << c.code;
        EXPECT_EQ(d.Panel("CP_GSM_GPRS")->isEnabled(), !ruled) << c.code;
        // Holds for every model, including 611, which shows this older Wi-Fi panel: the connection
        // type does not close it.
        EXPECT_FALSE(d.Panel("CP_WiFi")->collapsed()) << c.code;
        EXPECT_EQ(d.Combo("CB_Select_Device_Device")->currentIndex(), c.after == FirstTypeForced ? 0 : 1) << c.code;
        // Model 611 has no such panel, so its layout does not touch the box and nothing is
        // checked. In the two forced models entry 0 disables the box; elsewhere entry 1 leaves it
        // enabled.
        if (expectedNames.contains("CP_Ethernet_Connection")) {
            EXPECT_EQ(controlEnabled(d, "CB_EthConn_En_DHCP_WiFi"), c.after != FirstTypeForced) << c.code;
        }
    }
}
