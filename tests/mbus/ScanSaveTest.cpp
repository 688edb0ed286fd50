// Writing found meters into the network file (registers, attribute sets of the gateway families,
// ticks, appending) and the scan report.
#include "mbus/MBusNetwork.h"
#include "mbus/MBusScanSave.h"
#include "platform/XmlDoc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>

using namespace mbus;

namespace {

// Spaces are stripped before the digits are paired, so records can be spelled byte by byte as they
// travel on the bus: "0C 13" gives the two bytes 0x0C and 0x13.
std::vector<uint8_t> hex(const char* text) {
    const QByteArray b = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return std::vector<uint8_t>(b.begin(), b.end());
}

// A hand-made value for tests that need a size rather than a reading. The data field code decides
// the register count and Dim; nbyte counts only for code 13, the variable length. type_data 2 is
// not the plain-text type 21, so a VIF_ASCII put on such a value would not reach the file.
TVariable_MBus value(uint8_t dataField, int nbyte = 0) {
    TVariable_MBus v;
    v.dimension = dataField;
    v.nbyte = nbyte;
    v.type_data = 2;
    v.Desc_Type_Data = QStringLiteral("Volume m3");
    return v;
}

// The secondary address stays text, so "01" keeps its leading zero. The values are moved into the
// meter, and the caller passes ownership on with wired.Add.
std::unique_ptr<TSlave_MBus> wiredMeter(int primary, const char* secondary, TVariableList values) {
    auto m = std::make_unique<TSlave_MBus>();
    m->Primary_Addresss = uint16_t(primary);
    m->Secondary_Addresss = QString::fromLatin1(secondary);
    m->descManufacture = QStringLiteral("ABC");
    m->List_Var = std::move(values);
    return m;
}

// The manufacturer is stored twice, as a number and as letters, and neither is derived from the
// other here. The network file takes the letters as the node's description and the number as
// wMBus_ManID, so both must be set.
std::unique_ptr<TSlave_wMBus> wirelessMeter(TVariableList values) {
    auto m = std::make_unique<TSlave_wMBus>();
    m->ALA_Manufacturer = 0x2C2D;
    m->ALA_Manu_str = QStringLiteral("KAM");
    m->ALA_Address = 0x12345678;
    m->ALA_Version = 0x1B;
    m->ALA_DeviceType = 7;
    m->List_Var = std::move(values);
    return m;
}

// GoogleTest builds a new fixture for each test, so lists and folder start empty. Within one test,
// every save goes to the same path and replaces the file before it, unless Append is set.
class ScanSave : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    QString path = dir.filePath(QStringLiteral("M_Bus.xml"));
    TMBusSlaveList wired;
    TWMBusSlaveList wireless;
    plat::XmlDocument doc;

    // Everything but the file name keeps its default. The tests below rely on some of these
    // defaults: the first register is 1, and a cut after three frames is written as 2.
    TSaveConfXML record() {
        TSaveConfXML d;
        d.File_Name = path;
        return d;
    }

    // The list is reached only inside the callback given to Locked. The lambda holds the pointer
    // by reference and moves it into the list there.
    void addWireless(std::unique_ptr<TSlave_wMBus> m) {
        wireless.Locked([&](TWMBusMeters& list) { list.push_back(std::move(m)); });
    }

    // The written file's elements.
    std::vector<plat::XmlElement> nodes() {
        // The elements are handles into the pugixml tree held by doc, which is why doc is a
        // fixture member: a local document would be gone before the caller used them. Elements
        // from an earlier call should not be used after a new one, since doc is loaded again.
        QString error;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
        EXPECT_TRUE(doc.load(path, &error)) << error.toStdString();
        return doc.root().childElements();
    }
    static QStringList attributeNames(const plat::XmlElement& e) {
        QStringList names;
        // The names come in document order, so comparing the lists checks the order of the
        // attributes as well as their presence. A null attribute handle converts to false and ends
        // the loop.
        for (pugi::xml_attribute a = e.node().first_attribute(); a; a = a.next_attribute())
            names << QString::fromUtf8(a.name());
        return names;
    }
    // One value per element in document order, so a single comparison checks the count, the order
    // and the content of a whole column.
    static QStringList column(const std::vector<plat::XmlElement>& elements, const char* name) {
        QStringList values;
        for (const auto& e : elements) values << e.attribute(QString::fromLatin1(name));
        return values;
    }
};

}  // namespace

// The count runs on from meter to meter. From 100, a 16-bit value takes 100 and a 32-bit one 101
// and 102, so the second meter starts at 103. Its 4-byte value takes 104 and 105, its 6-byte value
// 106 to 109, which leaves 110 for the last.
TEST_F(ScanSave, ValuesTakeRegistersByTheirSizeFromTheFirstRegister) {
    wired.Add(wiredMeter(1, "12345678", {value(2), value(4)}));
    wired.Add(wiredMeter(2, "01", {value(2), value(13, 4), value(13, 6), value(2)}));
    TSaveConfXML d = record();
    d.Mod_Start = 100;
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    const auto n = nodes();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(column(n[0].childElements(), "ModReg"), QStringList({"100", "101"}));
    // Variable length: 4 bytes take 2 registers, 6 bytes 4 (2.5 and 3.5 rounded to even).
    EXPECT_EQ(column(n[1].childElements(), "ModReg"), QStringList({"103", "104", "106", "110"}));
    EXPECT_EQ(column(n[1].childElements(), "Length"), QStringList({"0", "4", "6", "0"}));
    EXPECT_EQ(column(n[1].childElements(), "Dim"), QStringList({"1", "7", "7", "1"}));
}

// Both tables are indexed by the data field code, 0 to 15. Codes 0, 8 and 15 take no register and
// have the Dim 255.
TEST(ScanSaveTables, RegisterCountAndDimByDataField) {
    const int registers[16] = {0, 1, 1, 2, 2, 2, 3, 4, 0, 1, 1, 2, 2, -1, 3, 0};
    const int dims[16] = {255, 0, 1, 4, 2, 6, 5, 3, 255, 0, 1, 4, 2, 7, 5, 255};
    for (int code = 0; code < 16; ++code) {
        // Code 13 has no fixed size, so its -1 in the table is never compared. The length 99
        // passed for the other codes shows that they ignore it.
        if (code != 13) {
            EXPECT_EQ(Register_Count(uint8_t(code), 99), registers[code]) << code;
        }
        EXPECT_EQ(Dim_Index(uint8_t(code)), dims[code]) << code;
    }
    // Variable length: (n + 1) / 2, a half rounded to the even neighbour.
    const int byLength[10] = {0, 1, 2, 2, 2, 3, 4, 4, 4, 5};
    for (int n = 0; n < 10; ++n) EXPECT_EQ(Register_Count(13, n), byLength[n]) << n;
    // The formula alone would give -1 here. The result is held at 0, so a negative length cannot
    // move the register count backwards.
    EXPECT_EQ(Register_Count(13, -3), 0);
}

TEST_F(ScanSave, VariableAttributes) {
    TVariableList values;
    // The four DIFs differ only in bits 4 and 5, the function field: 0 instantaneous, 1 maximum, 2
    // minimum, 3 error. The low nibble 4 is a 32-bit integer, 13 is a volume and D2 04 00 00 is
    // 1234, lowest byte first.
    for (const char* record : {"04 13 D2 04 00 00", "14 13 D2 04 00 00", "24 13 D2 04 00 00", "34 13 D2 04 00 00"}) {
        TVariableList decoded;
        Decode_Records(decoded, hex(record), TDecodeContext{});
        ASSERT_EQ(decoded.size(), 1u) << record;
        values.push_back(decoded[0]);
    }
    // Makes sure that the second record is the maximum. The file's Fun_Field has its own order,
    // with minimum 1 and maximum 2, so the bus codes 0, 1, 2, 3 are expected as 0, 2, 1, 3.
    ASSERT_EQ(values[1].FunctionFieldStr, "Maximum value");
    TVariable_MBus text = value(13, 3);
    text.type_data = 21;
    text.VIF_ASCII = QStringLiteral("kWh");
    // Unit, storage and tariff get three different numbers, so that a mix-up between them shows in
    // the attributes and in the "(U1S2T3)" suffix of the description.
    text.device = 1;
    text.storage_number = 2;
    text.tarif = 3;
    text.Type_Data_Vife = 38;
    text.Is_BCD = true;
    values.push_back(text);
    // Differs from the value before it only in its type. Its "kWh" must be missing from the file,
    // because VIF_ASCII is written for type 21 alone.
    TVariable_MBus notText = text;
    notText.type_data = 2;
    values.push_back(notText);
    wired.Add(wiredMeter(5, "05", values));

    // The last argument is the "Check BCD" choice. BCDtoINT becomes 1 where both this choice and
    // the value's Is_BCD are set, so the four binary integers stay at 0.
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, record(), true));
    const auto v = nodes()[0].childElements();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(column(v, "Fun_Field"), QStringList({"0", "2", "1", "3", "0", "0"}));
    EXPECT_EQ(column(v, "Position"), QStringList({"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(v[4].attribute(QStringLiteral("Desc")), "Volume m3 (U1S2T3)");
    EXPECT_EQ(column(v, "VIF_ASCII"), QStringList({"", "", "", "", "kWh", ""}));
    EXPECT_EQ(column(v, "Type"), QStringList({"2", "2", "2", "2", "21", "2"}));
    EXPECT_EQ(v[4].attribute(QStringLiteral("VIFE")), "38");
    EXPECT_EQ(v[4].attribute(QStringLiteral("Unit")), "1");
    EXPECT_EQ(v[4].attribute(QStringLiteral("StoNumber")), "2");
    EXPECT_EQ(v[4].attribute(QStringLiteral("Tariff")), "3");
    EXPECT_EQ(column(v, "BCDtoINT"), QStringList({"0", "0", "0", "0", "1", "1"}));

    // Without "Check BCD" nothing is converted.
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, record(), false));
    EXPECT_EQ(column(nodes()[0].childElements(), "BCDtoINT"), QStringList({"0", "0", "0", "0", "0", "0"}));
}

TEST_F(ScanSave, AttributeSetsOfTheFamilies) {
    const QStringList base = {"ID_Primary", "ID_Secondary", "Node_ID_Type", "Descrizione", "Send_SND_NKE",
                              "Reset_App", "Cut_After"};
    const QStringList family12 = {"Node_State", "Ident_Num", "BCDtoINT_IN", "Swap_IN", "Var_List_Type",
                                  "NS_VarType", "IN_VarType"};
    QStringList wMBus = {"MBus_Type", "wMBus_ManID", "wMBus_Add", "wMBus_Ver", "wMBus_DevType", "wMBus_En_Key"};
    for (int k = 1; k <= 16; ++k) wMBus << QStringLiteral("wMBus_Key_%1").arg(k);
    const QStringList varHead = {"Enable", "Position", "Desc", "Type", "VIF_ASCII", "Fun_Field", "Length"};
    const QStringList varUnits = {"Dim", "Unit", "StoNumber", "Tariff", "VIFE"};
    // The Modbus and BACnet variables share their head and unit attributes. ModReg, between the
    // two groups, and ModScale exist only in the Modbus form; the BACnet form has its own three
    // attributes before BCDtoINT.
    const QStringList modbusVar = varHead + QStringList{"ModReg"} + varUnits + QStringList{"ModScale", "BCDtoINT", "SWAP"};
    const QStringList bacnetVar =
        varHead + varUnits + QStringList{"BACnet_EngUnits", "BACnet_DataType", "Post_Operation", "BCDtoINT", "SWAP"};
    // These two depend on the family and on StartModnode: families 0, 9 and 13 are expected to
    // have them with StartModnode 1, family 18 is not. Family 12 has them through its own list
    // even with 0.
    const QStringList registers = {"Node_State", "Ident_Num"};

    // MBus_Type changes its place with the kind of scan. A wired node of family 12 or 13 has it
    // right after the base attributes, while a wireless node has it at the head of the wMBus
    // group, after the family's own attributes.
    const struct {
        int family;
        bool wirelessScan;
        int startModnode;
        QStringList node;
        QStringList variable;
    } cases[] = {
        {18, false, 0, QStringList{"Node_Enable"} + base, modbusVar},
        {18, false, 1, QStringList{"Node_Enable"} + base, modbusVar},
        {2, false, 0, QStringList{"Node_Enable", "ID"} + base, modbusVar},
        {4, false, 0, QStringList{"Node_Enable", "ID", "Secondary_address"} + base, modbusVar},
        {12, false, 0, QStringList{"Node_Enable"} + base + QStringList{"MBus_Type"} + family12, bacnetVar},
        {13, false, 0, QStringList{"Node_Enable"} + base + QStringList{"MBus_Type"}, modbusVar},
        {13, false, 1, QStringList{"Node_Enable"} + base + QStringList{"MBus_Type"} + registers, modbusVar},
        {0, false, 0, QStringList{"Node_Enable"} + base, modbusVar},
        {0, false, 1, QStringList{"Node_Enable"} + base + registers, modbusVar},
        {18, true, 0, QStringList{"Node_Enable"} + base + wMBus, modbusVar},
        {7, true, 0, QStringList{"Node_Enable", "ID", "Secondary_address"} + base + wMBus, modbusVar},
        {12, true, 0, QStringList{"Node_Enable"} + base + family12 + wMBus, bacnetVar},
        {14, true, 0, QStringList{"Node_Enable"} + base + wMBus, modbusVar},
        {9, true, 1, QStringList{"Node_Enable"} + base + registers + wMBus, modbusVar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << c.family << (c.wirelessScan ? " wireless" : " wired")
                                        << " StartModnode " << c.startModnode);
        // The fixture is shared by all the cases of this test, so both lists are emptied first.
        // Otherwise the meters of earlier cases would be saved again and the node count of 1 would
        // fail.
        wired.Clear();
        wireless.Clear();
        TSaveConfXML d = record();
        d.XML_Code_Dev = c.family;
        d.StartModnode = c.startModnode;
        if (c.wirelessScan) {
            addWireless(wirelessMeter({value(2)}));
            ASSERT_TRUE(Save_XML_Conf_Wireless(wireless, d, false));
        } else {
            wired.Add(wiredMeter(1, "01", {value(2)}));
            ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
        }
        std::vector<plat::XmlElement> n = nodes();
        ASSERT_EQ(n.size(), 1u);
        // Families 4 and 7 group a wired scan's nodes.
        if (!c.wirelessScan && (c.family == 4 || c.family == 7)) {
            EXPECT_EQ(n[0].name(), "Group");
            // Steps into the group so that the checks below serve grouped and ungrouped files
            // alike. The wireless case of family 7 does not come here: its nodes lie directly
            // under the root.
            n = n[0].childElements();
            ASSERT_EQ(n.size(), 1u);
        }
        EXPECT_EQ(n[0].name(), "Nodo");
        EXPECT_EQ(attributeNames(n[0]), c.node);
        ASSERT_EQ(n[0].childElements().size(), 1u);
        EXPECT_EQ(attributeNames(n[0].childElements()[0]), c.variable);
    }
}

TEST_F(ScanSave, WiredNodeValuesAndTheGroupOfFamilies4And7) {
    // A meter without values is still written as a node.
    wired.Add(wiredMeter(250, "12345678", {}));
    TSaveConfXML d = record();
    d.XML_Code_Dev = 4;
    d.Index_Baud = 3;
    d.Index_Par = 2;
    d.Node_ID_Type = 1;
    d.SND_NKE = 1;
    d.Cut_After = 7;  // frames; the file holds the last frame's index, 6
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    const auto root = nodes();
    ASSERT_EQ(root.size(), 1u);
    // Baud rate and parity belong to the whole group, not to a node, and are written as the list
    // indexes given in the record.
    EXPECT_EQ(root[0].attribute(QStringLiteral("Baudrate")), "3");
    EXPECT_EQ(root[0].attribute(QStringLiteral("Parity")), "2");
    const plat::XmlElement n = root[0].firstChildElement();
    for (const auto& [name, expected] : std::vector<std::pair<const char*, const char*>>{
             {"Node_Enable", "1"}, {"ID", "250"}, {"Secondary_address", "12345678"}, {"ID_Primary", "250"},
             {"ID_Secondary", "12345678"}, {"Node_ID_Type", "1"}, {"Descrizione", "ABC"}, {"Send_SND_NKE", "1"},
             {"Reset_App", "0"}, {"Cut_After", "6"}})
        EXPECT_EQ(n.attribute(QString::fromLatin1(name)), expected) << name;
}

// Each node starts at its own address. With both node registers on, the second node has its state
// at 50 and its identification number at 51 and 52, so its values begin at 53.
TEST_F(ScanSave, NodeRegistersAndPerNodeStartAddresses) {
    for (int i = 0; i < 3; ++i) wired.Add(wiredMeter(i + 1, "01", {value(2), value(4)}));
    TSaveConfXML d = record();
    d.XML_Code_Dev = 0;
    d.StartModnode = 1;
    d.SMN_Array = {10, 50, 90};
    d.En_NodeState = true;
    d.En_IdeNum = true;
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    auto n = nodes();
    EXPECT_EQ(column(n, "Node_State"), QStringList({"10", "50", "90"}));
    EXPECT_EQ(column(n, "Ident_Num"), QStringList({"11", "51", "91"}));
    EXPECT_EQ(column(n[1].childElements(), "ModReg"), QStringList({"53", "54"}));

    // Without the state register the identification number moves to the start address and the
    // values follow two registers later: 90, then 92 for the third node. The Node_State attribute
    // stays in the file as 0.
    d.En_NodeState = false;
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    n = nodes();
    EXPECT_EQ(column(n, "Node_State"), QStringList({"0", "0", "0"}));
    EXPECT_EQ(column(n, "Ident_Num"), QStringList({"10", "50", "90"}));
    EXPECT_EQ(column(n[2].childElements(), "ModReg"), QStringList({"92", "93"}));
}

// A node beyond the end of SMN_Array carries on where the node before it stopped. The second meter
// uses 300 to 302, so the third gets 303 and the fourth 306.
TEST_F(ScanSave, StartAddressesShorterThanTheMetersContinueTheCount) {
    for (int i = 0; i < 4; ++i) wired.Add(wiredMeter(i + 1, "01", {value(2), value(4)}));
    TSaveConfXML d = record();
    d.Mod_Start = 7;
    d.StartModnode = 1;
    d.SMN_Array = {200, 300};  // two start addresses for four meters
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    const auto n = nodes();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(column(n[1].childElements(), "ModReg"), QStringList({"300", "301"}));
    EXPECT_EQ(column(n[2].childElements(), "ModReg"), QStringList({"303", "304"}));
    EXPECT_EQ(column(n[3].childElements(), "ModReg"), QStringList({"306", "307"}));

    // With no start addresses at all, the first node falls back to Mod_Start, here 7.
    d.SMN_Array.clear();
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    EXPECT_EQ(column(nodes()[0].childElements(), "ModReg"), QStringList({"7", "8"}));
}

TEST_F(ScanSave, UntickedRowsAreWrittenDisabledAndReadBackSo) {
    wired.Add(wiredMeter(1, "01", {value(2), value(4), value(2)}));
    wired.Add(wiredMeter(2, "02", {value(2)}));
    // Both indexes count from 0, and the variable -1 asks about the meter itself. This query
    // unticks the second value of the first meter, and the second meter as a whole.
    const TWiredTickQuery ticks = [](int meter, int variable) { return !(meter == 0 && variable == 1) && !(meter == 1 && variable == -1); };

    // Per-node layout: the unticked value takes no register but keeps its own size index.
    TSaveConfXML d = record();
    d.StartModnode = 1;
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false, ticks));
    auto n = nodes();
    EXPECT_EQ(column(n, "Node_Enable"), QStringList({"1", "0"}));
    EXPECT_EQ(column(n[0].childElements(), "Enable"), QStringList({"1", "0", "1"}));
    // The unticked 32-bit value is given register 2 but does not advance the count, so the next
    // value gets 2 as well.
    EXPECT_EQ(column(n[0].childElements(), "ModReg"), QStringList({"1", "2", "2"}));
    EXPECT_EQ(column(n[0].childElements(), "Dim"), QStringList({"1", "2", "1"}));

    // One running layout: every value keeps its register.
    d.StartModnode = 0;
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false, ticks));
    // Here the unticked value still uses up registers 2 and 3, so the third value moves to 4.
    EXPECT_EQ(column(nodes()[0].childElements(), "ModReg"), QStringList({"1", "2", "4"}));

    const TNetworkRead r = Read_Network(path);
    EXPECT_EQ(r.Status, TNetworkReadStatus::Whole) << r.Message.toStdString();
    ASSERT_EQ(r.Nodes.size(), 2u);
    EXPECT_TRUE(r.Nodes[0].Enable);
    EXPECT_FALSE(r.Nodes[1].Enable);
    EXPECT_FALSE(r.Nodes[0].Var_List[1].Enable);
    EXPECT_EQ(r.Nodes[0].Var_List[0].Description, "Volume m3 (U0S0T0)");
}

TEST_F(ScanSave, WirelessMeterWithItsKey) {
    // Wireless meters have no tick query: the choice lies in the Enable flags of the meter and its
    // values. The filler has no real value behind it, while the last value is real but switched
    // off, and the two are treated differently in the file.
    TVariable_MBus filler;
    filler.Real_Wireless_Var = false;
    TVariable_MBus off = value(4);
    off.Enable = false;
    auto m = wirelessMeter({value(2), filler, off});
    m->Enable_Key = true;
    for (int k = 0; k < 16; ++k) m->Key[size_t(k)] = uint8_t(0xF0 + k);
    addWireless(std::move(m));
    auto quiet = wirelessMeter({});
    quiet->Enable = false;
    addWireless(std::move(quiet));

    ASSERT_TRUE(Save_XML_Conf_Wireless(wireless, record(), false));
    const auto n = nodes();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].attribute(QStringLiteral("wMBus_En_Key")), "1");
    // The key attributes are numbered from 1 and hold decimal bytes: wMBus_Key_1 is 240 and
    // wMBus_Key_16 is 255. The reader gives them back from index 0, hence wMBus_Key[15] below.
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(n[0].attribute(QStringLiteral("wMBus_Key_%1").arg(k)), QString::number(0xF0 + k - 1));
    EXPECT_EQ(n[1].attribute(QStringLiteral("wMBus_En_Key")), "0");
    EXPECT_EQ(column(n, "Node_Enable"), QStringList({"1", "0"}));
    // The idle filler is skipped but keeps its place in the positions.
    EXPECT_EQ(column(n[0].childElements(), "Position"), QStringList({"1", "3"}));
    EXPECT_EQ(column(n[0].childElements(), "Enable"), QStringList({"1", "0"}));
    // The filler takes no register, so the switched-off value follows the first one directly.
    EXPECT_EQ(column(n[0].childElements(), "ModReg"), QStringList({"1", "2"}));

    const TNetworkRead r = Read_Network(path);
    ASSERT_EQ(r.Status, TNetworkReadStatus::Whole) << r.Message.toStdString();
    const TNodo& node = r.Nodes[0];
    EXPECT_EQ(node.MBus_Type, 0);
    EXPECT_EQ(node.Description, "KAM");
    EXPECT_EQ(node.Cut_After, 2);  // three frames: the file holds the last frame's index
    // The network file holds these numbers in decimal, so 0x2C2D is expected as "11309". The scan
    // report writes the address in hexadecimal instead.
    EXPECT_EQ(node.wMBus_ManID, QString::number(0x2C2D));
    EXPECT_EQ(node.wMBus_Add, QString::number(0x12345678));
    EXPECT_EQ(node.wMBus_Ver, "27");
    EXPECT_EQ(node.wMBus_DevType, "7");
    EXPECT_EQ(node.wMBus_Key[15], "255");
    EXPECT_FALSE(r.Nodes[1].Enable);
}

TEST_F(ScanSave, AppendingKeepsTheExistingNodesAndComment) {
    TNodiList existing(2);
    existing[0].Description = QStringLiteral("old 1");
    existing[1].Description = QStringLiteral("old 2");
    Write_Network(existing, path);
    wired.Add(wiredMeter(9, "09", {value(2)}));
    TSaveConfXML d = record();
    d.Append = 1;
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));

    const QByteArray bytes = testing_support::readAll(path);
    // The comment stands after the closing tag of the root, so appending has to keep the whole
    // document and not just the root element.
    EXPECT_TRUE(bytes.endsWith("</M-Bus_Network><!--SW_VERSION = 1.019-->")) << bytes.right(80).toStdString();
    const TNetworkRead r = Read_Network(path);
    ASSERT_EQ(r.Status, TNetworkReadStatus::Whole) << r.Message.toStdString();
    ASSERT_EQ(r.Nodes.size(), 3u);
    EXPECT_EQ(r.Nodes[0], existing[0]);
    EXPECT_EQ(r.Nodes[1], existing[1]);
    EXPECT_EQ(r.Nodes[2].Node_ID_Primary, 9);

    // A new file has no comment.
    d.Append = 0;
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, d, false));
    EXPECT_FALSE(testing_support::readAll(path).contains("<!--"));
}

// An empty list is reported by the return value, not by an exception. With Append set, a missing
// file would raise once there is a meter to write, so the false below shows that the list is
// checked before the file is loaded.
TEST_F(ScanSave, EmptyListWritesNothing) {
    TSaveConfXML d = record();
    EXPECT_FALSE(Save_XML_Conf_Wired(wired, d, false));
    EXPECT_FALSE(Save_XML_Conf_Wireless(wireless, d, false));
    EXPECT_FALSE(QFileInfo::exists(path));
    d.Append = 1;  // nothing is loaded either
    EXPECT_FALSE(Save_XML_Conf_Wired(wired, d, false));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ScanSave, AppendToAFileThatDoesNotLoadRaisesAndChangesNothing) {
    wired.Add(wiredMeter(1, "01", {value(2)}));
    TSaveConfXML d = record();
    d.Append = 1;
    EXPECT_THROW(Save_XML_Conf_Wired(wired, d, false), plat::Error);  // no file
    EXPECT_FALSE(QFileInfo::exists(path));
    testing_support::writeAll(path, "<M-Bus_Network><Nodo");
    EXPECT_THROW(Save_XML_Conf_Wired(wired, d, false), plat::Error);
    // The broken file must keep its exact bytes: a failed append may not replace it with a new
    // network.
    EXPECT_EQ(testing_support::readAll(path), QByteArray("<M-Bus_Network><Nodo"));
}

TEST_F(ScanSave, WiredScanReport) {
    TVariableList values;
    // The first record is an 8-digit BCD volume. In the second, DIF 8B is a 6-digit BCD number
    // with a DIFE to follow, and DIFE 60 has bit 6 set for unit 1 and bits 4 and 5 holding tariff
    // 2, with storage 0. This gives "(U1S0T2)".
    Decode_Records(values, hex("0C 13 65 25 00 00 8B 60 04 37 18 02"), TDecodeContext{});
    ASSERT_EQ(values.size(), 2u);
    auto m = wiredMeter(2, "12345678", values);
    m->Manufacture = 0x4024;
    m->Version = 85;
    m->Medium = 7;
    wired.Add(std::move(m));
    Save_XML_File_DLL(wired, path);

    const auto n = nodes();
    EXPECT_EQ(doc.root().name(), "SCAN_M-Bus_Wired");
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(attributeNames(n[0]),
              QStringList({"Primary_Address", "Secondary_Address", "Manufacturer", "Version", "Type"}));
    EXPECT_EQ(n[0].attribute(QStringLiteral("Manufacturer")), QStringLiteral("ABC (%1)").arg(0x4024));
    EXPECT_EQ(n[0].attribute(QStringLiteral("Secondary_Address")), "12345678");
    EXPECT_EQ(n[0].attribute(QStringLiteral("Type")), "7");
    const auto vars = n[0].childElements();
    ASSERT_EQ(vars.size(), 2u);
    const plat::XmlElement& energy = vars[1];
    EXPECT_EQ(attributeNames(energy), QStringList({"Value", "Type", "UST"}));
    EXPECT_EQ(energy.attribute(QStringLiteral("UST")), "(U1S0T2)");
    EXPECT_EQ(energy.attribute(QStringLiteral("Value")), values[1].ValueStr);
    QStringList children;
    for (const auto& c : energy.childElements()) children << c.name();
    EXPECT_EQ(children, QStringList({"Storage_Number", "Tariff", "Unit", "Data_Field", "Function_Field", "Type",
                                     "Value", "DIF", "VIF", "DIFE", "VIFE", "DATA"}));
    EXPECT_EQ(energy.child(QStringLiteral("Tariff")).text(), "2");
    EXPECT_EQ(energy.child(QStringLiteral("DIF")).text(), "$8B");
    EXPECT_EQ(energy.child(QStringLiteral("VIF")).text(), "$04");
    // The data bytes are shown in the order they were sent, lowest first, although the number they
    // hold is 21837.
    EXPECT_EQ(energy.child(QStringLiteral("DATA")).text(), "$371802");
    EXPECT_EQ(energy.child(QStringLiteral("Value")).text(), values[1].ValueStr);
    EXPECT_EQ(energy.child(QStringLiteral("Data_Field")).text(), values[1].DataFieldStr);
}

TEST_F(ScanSave, WirelessScanReport) {
    auto m = wirelessMeter({value(2)});
    m->ALA_Address = 0x12ABCD;
    m->Cripted = true;
    addWireless(std::move(m));
    addWireless(wirelessMeter({}));
    Save_Wireless_XML_File_DLL(wireless, path);

    const auto n = nodes();
    EXPECT_EQ(doc.root().name(), "SCAN_M-Bus_Wireless");
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(attributeNames(n[0]), QStringList({"Manufacturer", "Address", "Version", "Device_Type", "Cripted"}));
    // The report pads the address to eight upper-case hexadecimal digits, so 0x12ABCD gets two
    // leading zeros.
    EXPECT_EQ(column(n, "Address"), QStringList({"0012ABCD", "12345678"}));
    EXPECT_EQ(column(n, "Cripted"), QStringList({"True", "False"}));
    EXPECT_EQ(column(n, "Version"), QStringList({"27", "27"}));
    EXPECT_EQ(n[0].childElements().size(), 1u);
}

// A meter's own texts (a plain-text unit, a text value) are bytes from the bus: characters that an
// XML file cannot hold come out as U+FFFD, so both files read back whole and the rest is kept.
TEST_F(ScanSave, MeterTextsWithControlCharactersReadBack) {
    TVariableList values;
    // A 32-bit value whose unit is the plain text "k\x1B\x01" (sent reversed), and a text value
    // "A\x02" in a variable-length record.
    Decode_Records(values, hex("04 7C 03 01 1B 6B 2A 00 00 00 0D 13 02 02 41"), TDecodeContext{});
    ASSERT_EQ(values.size(), 2u);
    // These checks come before the save because the test would prove nothing if the decoder had
    // already dropped the control characters.
    ASSERT_EQ(values[0].type_data, 21);
    ASSERT_EQ(values[0].VIF_ASCII, QStringLiteral("k\x1B\x01"));
    ASSERT_TRUE(values[1].ValueStr.contains(QChar(2))) << values[1].ValueStr.toStdString();
    wired.Add(wiredMeter(5, "05", values));

    ASSERT_TRUE(Save_XML_Conf_Wired(wired, record(), false));
    const TNetworkRead network = Read_Network(path);
    ASSERT_EQ(network.Status, TNetworkReadStatus::Whole) << network.Message.toStdString();
    ASSERT_EQ(network.Nodes.size(), 1u);
    ASSERT_EQ(network.Nodes[0].Var_List.size(), 2u);
    EXPECT_EQ(network.Nodes[0].Var_List[0].VIF_ASCII, QStringLiteral("k\uFFFD\uFFFD"));

    // Overwrites the network file at the same path, which is possible because its content has
    // already been read into network.
    Save_XML_File_DLL(wired, path);
    const auto n = nodes();
    ASSERT_EQ(n.size(), 1u);
    const auto vars = n[0].childElements();
    ASSERT_EQ(vars.size(), 2u);
    // The expected text is made from the decoded one by changing just the control character, so
    // that anything else lost or altered on the way fails the comparison.
    QString expected = values[1].ValueStr;
    expected.replace(QChar(2), QChar(0xFFFD));
    EXPECT_EQ(vars[1].attribute(QStringLiteral("Value")), expected);
    EXPECT_EQ(vars[1].child(QStringLiteral("Value")).text(), expected);
}
