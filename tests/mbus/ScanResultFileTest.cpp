// The scan-result network file read back by the program's own network reader.
#include "mbus/MBusNetwork.h"
#include "mbus/MBusScanSave.h"
#include "mbus/UMBusScanDecode.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

using namespace mbus;

namespace {

std::vector<uint8_t> recordBytes(const char* text) {
    const QByteArray b = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return std::vector<uint8_t>(b.begin(), b.end());
}

std::unique_ptr<TSlave_MBus> scannedMeter(TVariableList values) {
    auto m = std::make_unique<TSlave_MBus>();
    m->Primary_Addresss = 5;
    m->Secondary_Addresss = QStringLiteral("12345678");
    m->descManufacture = QStringLiteral("ABC");
    m->List_Var = std::move(values);
    return m;
}

}  // namespace

// A record with nine DIFEs carries a storage number past 32 bits; the file the scan writes must
// give it back as written, not cut to its low 32 bits (which names another stored value).
TEST(ScanResultFile, StorageNumberOfManyDifesReadsBackAsWritten) {
    TVariableList values;
    // DIF 84 (32-bit integer), DIFEs: eight with storage 0 and more to come, the ninth storage 1.
    ASSERT_TRUE(Decode_Records(values, recordBytes("84 80 80 80 80 80 80 80 80 01 13 01 00 00 00"), TDecodeContext{}));
    ASSERT_EQ(values.size(), 1u);
    ASSERT_FALSE(values[0].errata);
    ASSERT_EQ(values[0].storage_number, uint64_t(1) << 33);  // storage 2^32, times two
    TMBusSlaveList wired;
    wired.Add(scannedMeter(values));
    QTemporaryDir dir;
    TSaveConfXML d;
    d.File_Name = dir.filePath(QStringLiteral("M_Bus.xml"));
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    const TNetworkRead network = Read_Network(d.File_Name);
    if (network.Status == TNetworkReadStatus::Whole) {
        ASSERT_EQ(network.Nodes.size(), 1u);
        ASSERT_EQ(network.Nodes[0].Var_List.size(), 1u);
        EXPECT_EQ(uint64_t(network.Nodes[0].Var_List[0].Storage_Number), values[0].storage_number)
            << "the storage number came back as another one";
    } else {
        // Refusing the file is sound too, but then the writer must not have said it saved it.
        ADD_FAILURE() << "the saved scan result does not read back: " << network.Message.toStdString();
    }
}

// A meter of three full frames has more than 255 values; each keeps its own position in the file.
TEST(ScanResultFile, PositionsPast255ReadBackAsWritten) {
    std::vector<uint8_t> records;
    for (int i = 0; i < 300; ++i) {
        records.push_back(0x01);  // 8-bit integer
        records.push_back(0x13);  // volume
        records.push_back(uint8_t(i));
    }
    TVariableList values;
    ASSERT_TRUE(Decode_Records(values, records, TDecodeContext{}));
    ASSERT_EQ(values.size(), 300u);
    TMBusSlaveList wired;
    wired.Add(scannedMeter(values));
    QTemporaryDir dir;
    TSaveConfXML d;
    d.File_Name = dir.filePath(QStringLiteral("M_Bus.xml"));
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    const TNetworkRead network = Read_Network(d.File_Name);
    ASSERT_EQ(network.Status, TNetworkReadStatus::Whole) << network.Message.toStdString();
    ASSERT_EQ(network.Nodes.size(), 1u);
    ASSERT_EQ(network.Nodes[0].Var_List.size(), 300u);
    for (int i : {0, 254, 255, 256, 299})
        EXPECT_EQ(int(network.Nodes[0].Var_List[size_t(i)].Position), i + 1) << "value " << i + 1;
}

// A plain-text unit holding a tab, a line feed and a carriage return (characters an XML file can
// hold) comes back from the file as the meter sent it, not with blanks in their place.
TEST(ScanResultFile, PlainTextUnitWithLineBreaksAndTabsReadsBackAsWritten) {
    TVariableList values;
    // VIF 0x7C with the three characters "\r", "\n", "\t" (sent last character first) then "m".
    ASSERT_TRUE(Decode_Records(values, recordBytes("01 7C 04 6D 09 0A 0D 05"), TDecodeContext{}));
    ASSERT_EQ(values.size(), 1u);
    ASSERT_EQ(values[0].type_data, 21);
    ASSERT_EQ(values[0].VIF_ASCII, QStringLiteral("\r\n\tm"));
    TMBusSlaveList wired;
    wired.Add(scannedMeter(values));
    QTemporaryDir dir;
    TSaveConfXML d;
    d.File_Name = dir.filePath(QStringLiteral("M_Bus.xml"));
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    const TNetworkRead network = Read_Network(d.File_Name);
    ASSERT_EQ(network.Status, TNetworkReadStatus::Whole) << network.Message.toStdString();
    ASSERT_EQ(network.Nodes.size(), 1u);
    ASSERT_EQ(network.Nodes[0].Var_List.size(), 1u);
    EXPECT_EQ(network.Nodes[0].Var_List[0].VIF_ASCII, values[0].VIF_ASCII);
}

// The scan report and the network file of a meter whose texts hold markup characters, Latin-1
// letters, blanks of every kind and control characters: python's xml.etree, a reader independent
// of the writer, parses both and reads the texts the program's own reader reads.
TEST(ScanResultFile, IndependentReaderParsesTheFilesTheScanWrites) {
    TVariableList values;
    // Plain-text unit "<&\"'\xE9\t\x01" (sent reversed), then a text value of the same characters.
    ASSERT_TRUE(Decode_Records(values, recordBytes("01 7C 07 01 09 E9 27 22 26 3C 05 0D 13 07 01 09 E9 27 22 26 3C"),
                               TDecodeContext{}));
    ASSERT_EQ(values.size(), 2u);
    TMBusSlaveList wired;
    wired.Add(scannedMeter(values));
    QTemporaryDir dir;
    TSaveConfXML d;
    d.File_Name = dir.filePath(QStringLiteral("M_Bus.xml"));
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    const QString report = dir.filePath(QStringLiteral("scan.xml"));
    Save_XML_File_DLL(wired, report);

    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, json, xml.etree.ElementTree as E\n"
                                 "n = E.parse(sys.argv[1]).getroot()\n"
                                 "r = E.parse(sys.argv[2]).getroot()\n"
                                 "v = [x.get('VIF_ASCII') for x in n.iter('Variabile')]\n"
                                 "w = [x.get('Value') for x in r.iter('Variable')]\n"
                                 "print(json.dumps(v + w))\n"),
                  d.File_Name, report});
    if (!python.waitForStarted()) GTEST_SKIP() << "python3 is not there";
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(read.size(), 4);

    const TNetworkRead network = Read_Network(d.File_Name);
    ASSERT_EQ(network.Status, TNetworkReadStatus::Whole) << network.Message.toStdString();
    ASSERT_EQ(network.Nodes[0].Var_List.size(), 2u);
    EXPECT_EQ(read[0].toString(), network.Nodes[0].Var_List[0].VIF_ASCII);
    EXPECT_EQ(read[0].toString(), QStringLiteral("<&\"'\u00E9\t\uFFFD"));
    EXPECT_EQ(read[3].toString(), QStringLiteral("<&\"'\u00E9\t\uFFFD"));
}
