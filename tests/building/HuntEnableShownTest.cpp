// An Enable cell read from a file as "y" (SNMP: upper-cased before the test) or " Y" (KNX: trimmed
// before the test) counts as enabled: validation checks the row, the SNMP window numbers it and the
// MIB exports it. What its box shows and what the window does with the row must agree; the box
// shows unchecked, so the installer sees a disabled row that the gateway uses.
#include "building/KNXSchema.h"
#include "building/SNMPMib.h"
#include "building/SNMPSchema.h"
#include "building/UKNXAccess.h"
#include "building/USNMP_Trap_Access.h"
#include "grid/ExCGrid.h"
#include "shell/UComon.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"

#include <gtest/gtest.h>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

using HuntEnableShown = building_tests::ListWindow;

TEST_F(HuntEnableShown, AnSNMPRowTheMIBExportsShowsItsEnableBoxChecked) {
    writeAll(g_SNMPTrapFile,
             "<SNMP_Trap><SNMP_Trap_Read><row Enable=\"y\" Community_Name=\"public\" Type=\"Int\" Position=\"0\" "
             "Bit=\"0\" NumBits=\"8\" Description=\"temp1\" IP_Address=\"10.0.0.1\" Conversion=\"None\"/>"
             "</SNMP_Trap_Read><SNMP_Trap_Write/></SNMP_Trap>");
    QString error;
    ASSERT_EQ(snmp::mibEntries(readAll(g_SNMPTrapFile), &error).read, QStringList{QStringLiteral("temp1")});
    TFSNMP_Trap_Access f;
    open(f);
    const bool numbered = !f.CG_SNMP_Read->Cells(0, 1).isEmpty();  // the window's own sign of an enabled row
    bool checked = false;
    ASSERT_TRUE(f.CG_SNMP_Read->GetCheckBoxState(snmp::rEnable, 1, checked));
    EXPECT_EQ(checked, numbered) << "numbered (and exported by the MIB) as enabled, shown unchecked";
}

TEST_F(HuntEnableShown, AKNXRuleThatIsCheckedShowsItsEnableBoxChecked) {
    writeAll(g_KNXSetAccessFile,
             "<BACnet_to_KNX><KNX_in_Write><row Enable=\" Y\" Source_Address=\"1.1.1\" Destination_Address=\"1/2/3\" "
             "APCI=\"Read\" Priority=\"Normal\" Format=\"None\" Extended=\"N\" ReTest=\"N\" On_Change=\"N\" "
             "Poll_Time=\"\" Position=\"0\" Bit_Mode=\"No\" Length=\"99\" Mnemonic=\"\"/></KNX_in_Write></BACnet_to_KNX>");
    TFKNXAccess f;
    open(f);
    ASSERT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    // Validation takes the row as enabled: its Length is refused.
    rec.clear();
    const bool checkedByValidation = !f.Controllo_dati();  // its Length 99 is refused only when checked
    bool shownChecked = false;
    ASSERT_TRUE(f.CG_KNX_in_Write->GetCheckBoxState(knx::cEnable, 1, shownChecked));
    EXPECT_EQ(shownChecked, checkedByValidation)
        << "validation: " << rec.texts().join(u'|').toStdString() << "; the box shows it unchecked";
}

}  // namespace
