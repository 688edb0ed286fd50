// The BACnet server objects and the EDE file made from them: a BACnet device names each object by
// its Object_Name, which must be unique within the device. The gateway's names are
// the first 16 (or 32) characters of the Mnemonic, so two rows whose Mnemonics differ only after
// that are one name twice: OK refuses them, or the EDE export would list one name twice.
#include "building/BACnetSchema.h"
#include "building/UBACnetSlaveSetAccess.h"
#include "building/UBACnet_EDE_File.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/EDEReader.h"
#include "tests/building/ListWindowFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

using testing_support::readAll;

namespace {

using BACnetServerObjectNames = building_tests::ListWindow;
using namespace bacnet;

void fill(TExColumnGrid& g, int row, const char* type, const char* position, const char* mnemonic) {
    g.SetCells(cDataType, row, QString::fromLatin1(type));
    g.SetCells(cEngUnit, row, QStringLiteral("62"));
    g.SetCells(cPosition, row, QString::fromLatin1(position));
    g.SetCells(cBit, row, QStringLiteral("0"));
    g.SetCells(cLength, row, QStringLiteral("4"));
    g.SetCells(cMnemonic, row, QString::fromLatin1(mnemonic));
}

TEST_F(BACnetServerObjectNames, TwoObjectsOfTheDeviceNeverShareAnObjectName) {
    const struct {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {
        {"Mnemonics differing after the 16th character", "Temperature Room 1", "Temperature Room 2"},
        {"the same Mnemonic on two objects of one type", "Supply", "Supply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(g_BACnetSlaveSetAccessFile);
        TFBACnetSlaveSetAccess f;
        open(f);
        fill(*f.CG_BACnet_in_Read, 1, "Analog Input", "0", c.first);
        fill(*f.CG_BACnet_in_Read, 2, "Analog Input", "4", c.second);
        rec.clear();
        f.Btn_OK_Click();
        if (f.ModalResult() != plat::mrOk) continue;  // refused where the user can mend it: sound
        QString error;
        const std::optional<QByteArray> ede = Build_EDE_Bytes(std::nullopt, readAll(g_BACnetSlaveSetAccessFile),
                                                              QStringLiteral("Plant"), QDateTime::currentDateTime(), &error);
        if (!ede) continue;  // the export refused it with a message: sound
        const std::vector<QStringList> records = building_tests::readEde(*ede);
        ASSERT_GE(records.size(), 9u);
        QStringList names;
        for (size_t i = 7; i < records.size(); ++i) names << records[i].value(2);
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
            << "object names " << names.join(u'|').toStdString();
    }
}

}  // namespace
