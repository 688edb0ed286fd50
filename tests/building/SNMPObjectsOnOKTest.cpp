// The SNMP agent window and the MIB made from what it saves, as a user meets them: an object whose
// data would lie outside the gateway's exchange area, and a list the window accepts on OK but
// from which the MIB step then writes no file.
#include "building/SNMPMib.h"
#include "building/SNMPSchema.h"
#include "building/USNMP_Trap_Access.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"

#include <gtest/gtest.h>

#include <QFile>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

using SNMPObjectsOnOK = building_tests::ListWindow;
using namespace snmp;

// A valid enabled read object; the cells a case names replace its own.
void fillRead(TExColumnGrid& g, int row, const QString& description) {
    const char* cells[] = {"Y", "public", "Int", "N", "N", "N", "", "12", "0", "16", "", "192.168.1.125", "None", ""};
    for (int c = 1; c <= 14; ++c) g.SetCells(c, row, QString::fromLatin1(cells[c - 1]));
    g.SetCells(rDescription, row, description);
}

void fillWrite(TExColumnGrid& g, int row, const QString& description) {
    const char* cells[] = {"Y", "private", "Int", "20", "0", "16", "", "None", ""};
    for (int c = 1; c <= 9; ++c) g.SetCells(c, row, QString::fromLatin1(cells[c - 1]));
    g.SetCells(wDescription, row, description);
}

// An object whose bytes run past the 1440-byte area, or whose Position is no place in it at all,
// is saved as it stands: the gateway would read or write outside its data. The other list
// windows of the family refuse such a row (the BACnet server objects, KNX, NMEA).
TEST_F(SNMPObjectsOnOK, AReadObjectOutsideTheExchangeAreaIsRefusedOnOK) {
    const struct {
        const char* name;
        const char* type;
        const char* position;
        const char* bit;
        const char* numBits;
    } cases[] = {
        {"a 16-byte string at the last byte", "String", "1439", "0", "16"},
        {"a 64-bit integer at the last byte", "Int", "1439", "0", "64"},
        {"a position past the area, from a file", "Int", "5000", "0", "8"},
        {"a position that is no number, from a file", "Int", "twelve", "0", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFSNMP_Trap_Access f;
        open(f);
        fillRead(*f.CG_SNMP_Read, 1, QStringLiteral("temp1"));
        f.CG_SNMP_Read->SetCells(rType, 1, QString::fromLatin1(c.type));
        f.CG_SNMP_Read->SetCells(rPosition, 1, QString::fromLatin1(c.position));
        f.CG_SNMP_Read->SetCells(rBit, 1, QString::fromLatin1(c.bit));
        f.CG_SNMP_Read->SetCells(rNumBits, 1, QString::fromLatin1(c.numBits));
        rec.clear();
        EXPECT_FALSE(f.Controllo_dati()) << "accepted and saved as it stands";
        EXPECT_EQ(rec.errors().size(), 1);
    }
}

TEST_F(SNMPObjectsOnOK, AWriteObjectOutsideTheExchangeAreaIsRefusedOnOK) {
    TFSNMP_Trap_Access f;
    open(f);
    fillWrite(*f.CG_SNMP_Write, 1, QStringLiteral("out1"));
    f.CG_SNMP_Write->SetCells(wType, 1, QStringLiteral("String"));
    f.CG_SNMP_Write->SetCells(wPosition, 1, QStringLiteral("1430"));
    f.CG_SNMP_Write->SetCells(wNumBits, 1, QStringLiteral("16"));
    rec.clear();
    EXPECT_FALSE(f.Controllo_dati()) << "bytes 1430 to 1445 of a 1440-byte area accepted";
}

// OK saves the list, and the MIB step, run next on that file, refuses it with "The MIB file was not
// written": the user has to come back to the window to rename an object it accepted. The window
// checks only the characters and that descriptions differ exactly; the MIB also refuses a
// description that is a name of its own template, a name it generates for another entry, or one
// that differs from another only in letter case.
TEST_F(SNMPObjectsOnOK, AListTheWindowAcceptsGivesAMIB) {
    const struct {
        const char* name;
        QStringList read, write;
    } cases[] = {
        {"a description that is a node of the MIB", {"gateway"}, {}},
        {"a description that is the MIB's module identity", {"identity"}, {}},
        {"two descriptions differing only in case", {"tempa"}, {"tempA"}},
        {"a description that is the name generated for an unnamed entry", {"", "bufferinval1"}, {}},
        {"a description that is the name of a notification", {"trapval2", "temp2"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(g_SNMPTrapFile);
        TFSNMP_Trap_Access f;
        open(f);
        for (int i = 0; i < c.read.size(); ++i) fillRead(*f.CG_SNMP_Read, i + 1, c.read[i]);
        for (int i = 0; i < c.write.size(); ++i) fillWrite(*f.CG_SNMP_Write, i + 1, c.write[i]);
        rec.clear();
        f.Btn_OK_Click();
        if (f.ModalResult() != plat::mrOk) continue;  // refused where the user can mend it: sound
        QString error;
        const MibEntries e = mibEntries(readAll(g_SNMPTrapFile), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const std::optional<QString> problem = mibProblem(e);
        EXPECT_FALSE(problem.has_value()) << "the window saved it; the MIB step says: "
                                          << (problem ? problem->toStdString() : std::string());
    }
}

}  // namespace
