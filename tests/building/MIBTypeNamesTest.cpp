// The MIB writer refuses a description that differs only in letter case from a name the MIB
// imports or the base modules define ("snmpv2", "iSO"), because a MIB compiler reads it as the
// same name. It lets through the same clash with the type names the module uses: smilint (with the
// base modules of BUILDING_FIXTURES) warns "identifier-external-case-match" on the file written.
#include "building/SNMPMib.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/MIBCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(MIBTypeNames, ADescriptionDifferingOnlyInCaseFromATypeNameIsRefusedOrSound) {
    for (const char* d : {"displayString", "timeStamp", "integer32", "unsigned32", "timeTicks", "bits"}) {
        SCOPED_TRACE(d);
        snmp::MibEntries e;
        e.read = QStringList{QString::fromLatin1(d)};
        e.readInt = {true};
        if (snmp::mibProblem(e)) continue;  // refused with a message: sound
        testing_support::TempAppDir dir;
        const QString mib = dir.file(QStringLiteral("gateway.mib"));
        testing_support::writeAll(mib, snmp::mibBytes(snmp::mibLines(e)));
        EXPECT_EQ(building_tests::unexpectedSmilint(mib), QStringList());
    }
}

}  // namespace
