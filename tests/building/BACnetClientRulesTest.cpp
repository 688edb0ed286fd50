// The BACnet client's tables without a window: the checks of read and write rows with their
// messages, the lookups behind them, the NByte hint, the network kind from the parameter file and
// where imported EDE objects land.
#include "building/BACnetClientSchema.h"
#include "shell/ULanguage.h"
#include "tests/building/BuildingTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace bacnetclient;
using accesslist::Problem;
using accesslist::Row;
using accesslist::Rows;

// Builds a read row that passes the checks for the IP kind: four bytes at position 0, no
// destination, so the destination cells may stay empty. Tests change single cells of it, which
// ties a message to the changed cell. An address that is null makes the row unused for kinds keyed
// by address.
Row readRow(const QString& address = QStringLiteral("192.168.1.10")) {
    Row r(kReadColumns);
    r[rEnable] = "Y";
    r[rAddress] = address;
    r[rObjectType] = "Analog Input";
    r[rInstance] = "7";
    r[rProperty] = "Present Value (85)";
    r[rNByte] = "4";
    r[rEnDest] = "N";
    r[rPollTime] = "1000";
    r[rMaxErr] = "0";
    r[rPosition] = "0";
    r[rStartBit] = "0";
    r[rMnemonic] = "m";
    return r;
}

// The write page's counterpart of readRow. The data type Real agrees with the object type and
// property, and the timer is on, so the poll time is among the checked cells; a case that alters
// the object type usually has to alter the data type too.
Row writeRow(const QString& address = QStringLiteral("192.168.1.10")) {
    Row r(kWriteColumns);
    r[wEnable] = "Y";
    r[wAddress] = address;
    r[wObjectType] = "Analog Output";
    r[wDataType] = "Real";
    r[wInstance] = "3";
    r[wProperty] = "Present Value (85)";
    r[wPriority] = "8";
    r[wNByte] = "4";
    r[wEnDest] = "N";
    r[wChange] = "N";
    r[wTimer] = "Y";
    r[wPollTime] = "1000";
    r[wMaxErr] = "0";
    r[wPosition] = "0";
    r[wStartBit] = "0";
    r[wMnemonic] = "m";
    return r;
}

// The message OK would show for the pages, empty when they pass.
QString check(int kind, const Rows& read, const Rows& write) {
    // The pages go in as read, then write, and p.section is the index into that pair: 0 selects
    // the read page's number for the message below, 1 the write page's.
    const Problem p = accesslist::validate(schema(kind), {read, write}, rules(kind));
    if (p.kind == Problem::None) return {};
    return accesslist::problemMessage(schema(kind), p, p.section == 0 ? 4737 : 4746, {});
}

// The checks compare message texts, so the default language is loaded before each test.
class BACnetClientRules : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Language(); }
};

// Each case takes a sound row, edits a few cells and expects one message. The pairs around a limit
// show where it lies: position 1436 with 4 bytes ends at 1440 and passes, 1437 with 4 gives 1441
// and fails. Position 5000 fails even with NByte 0, since the sum alone is over 1440.
TEST_F(BACnetClientRules, RowsAndTheirMessages) {
    using Edit = std::pair<int, const char*>;
    struct Case {
        const char* name;
        // Kind 2 stands for a network whose rows carry no address; the address cell is then
        // ignored.
        int kind;
        bool writePage;
        // Column and new text, applied in order. The column is a plain int, so the compiler does
        // not notice an r column used in a write case; it would simply change another cell.
        std::vector<Edit> edits;
        // The whole text is compared, with its spelling, page name and one-based row number. An
        // empty text means that the row passes.
        const char* message;
    } cases[] = {
        {"a sound read row", kIP, false, {}, ""},
        {"a sound write row", kIP, true, {}, ""},
        {"IP address part above 255", kIP, false, {{rAddress, "192.168.1.300"}},
         "Error in Read, row 1!! IP Address is not correct"},
        {"IP address on the write page", kIP, true, {{wAddress, "10.0.0"}},
         "Error in Write, row 1!! IP Address is not correct"},
        {"Slave ID 255", kMSTP, false, {{rAddress, "255"}}, "Error in Read, row 1!! Slave ID must be between 0 and 254"},
        {"Slave ID 254", kMSTP, false, {{rAddress, "254"}}, ""},
        {"Slave ID 0 on the write page", kMSTP, true, {{wAddress, "0"}}, ""},
        {"an object type not in the list", kIP, false, {{rObjectType, "Door"}},
         "Error in Read, row 1!! Object Type is not correct. Select one from the list"},
        {"a proprietary object type", kIP, false, {{rObjectType, "1023"}}, ""},
        {"below the proprietary range", kIP, false, {{rObjectType, "127"}},
         "Error in Read, row 1!! Object Type is not correct. Select one from the list"},
        {"the largest instance", kIP, false, {{rInstance, "4294967295"}}, ""},
        {"an instance too large", kIP, false, {{rInstance, "4294967296"}},
         "Error in Read, row 1!! Instance must be between 0 and 4294967295"},
        {"an empty instance", kIP, true, {{wInstance, ""}},
         "Error in Write, row 1!! Instance must be between 0 and 4294967295"},
        {"Scale of an analog input", kIP, false, {{rProperty, "Scale (187)"}},
         "Error in Read, row 1!! Property is not correct. Select one from the list"},
        {"Scale of an accumulator", kIP, false, {{rObjectType, "Accumulator"}, {rProperty, "Scale (187)"}}, ""},
        {"Units of a binary input", kIP, false, {{rObjectType, "Binary Input"}, {rProperty, "Units (117)"}},
         "Error in Read, row 1!! Property is not correct. Select one from the list"},
        {"a proprietary property read", kIP, false, {{rProperty, "600"}}, ""},
        {"NByte 256", kIP, false, {{rNByte, "256"}}, "Error in Read, row 1!! NByte must be between 0 and 255"},
        {"an analog input written", kIP, true, {{wObjectType, "Analog Input"}},
         "Error in Write, row 1!! Object Type is not correct. Select one from the list"},
        {"a read-only property written", kIP, true, {{wProperty, "Units (117)"}},
         "Error in Write, row 1!! Property is not correct. Select one from the list"},
        {"a positive integer as Real", kIP, true, {{wObjectType, "Positive Integer Value"}},
         "Error in Write, row 1!! Data Type is not correct. Aspected Data Type is Unsigned Int"},
        {"a positive integer as Unsigned Int", kIP, true,
         {{wObjectType, "Positive Integer Value"}, {wDataType, "unsigned int"}}, ""},
        {"a life safety point", kIP, true, {{wObjectType, "Life Safety Point"}, {wDataType, "Enumerated"}},
         "Error in Write, row 1!! Data Type is not correct"},
        {"a proprietary type takes any data type", kIP, true, {{wObjectType, "300"}, {wDataType, "Time"}}, ""},
        {"a proprietary property, Boolean, 2 bytes", kIP, true,
         {{wProperty, "600"}, {wDataType, "Boolean"}, {wNByte, "2"}},
         "Error in Write, row 1!! NByte must be between 0 and 1"},
        {"a proprietary property, Boolean, 1 byte", kIP, true, {{wProperty, "600"}, {wDataType, "Boolean"}, {wNByte, "1"}},
         ""},
        {"priority 17", kIP, true, {{wPriority, "17"}}, "Error in Write, row 1!! Priority must be between 0 and 16"},
        {"M3 with three bytes and blanks", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "M3"}, {rDAdd, "10, 20,30"}},
         ""},
        {"M3 with two bytes", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "M3"}, {rDAdd, "10,20"}},
         "Error in Read, row 1!! Destination Address has too few bytes"},
        {"M3 with four bytes", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "m3"}, {rDAdd, "10,20,30,40"}},
         "Error in Read, row 1!! Destination Address has too many bytes"},
        {"M3 with a part above 255", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "M3"}, {rDAdd, "10,300,20"}},
         "Error in Read, row 1!! Bytes of Destination Address must be between 0 and 255"},
        {"M3 with no address", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "M3"}, {rDAdd, " "}},
         "Error in Read, row 1!! Destination Address has too few bytes"},
        {"M2 short on the write page", kIP, true, {{wEnDest, "Y"}, {wDNet, "5"}, {wDLen, "M2"}, {wDAdd, "7"}},
         "Error in Write, row 1!! Destination Address has too few bytes"},
        {"M9", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "M9"}, {rDAdd, "1"}},
         "Error in Read, row 1!! Destination Length is Wrong, choose one in List"},
        {"length 6 with a port", kIP, false,
         {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "6"}, {rDAdd, " 192.168.0.15:47808 "}}, ""},
        {"length 6 without a port", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "6"}, {rDAdd, "192.168.0.15"}},
         "Error in Read, row 1!! Destination Address must be in correct form, IP Address plus Port (ex. "
         "192.168.0.15:47808)"},
        {"length 3", kIP, true, {{wEnDest, "Y"}, {wDNet, "5"}, {wDLen, "3"}, {wDAdd, "1"}},
         "Error in Write, row 1!! Destination Lenght must be 1 or 2 or 6"},
        {"a negative length", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "-2"}, {rDAdd, "1"}},
         "Error in Read, row 1!! Destination Lenght must be 1 or 2 or 6"},
        {"length 1 with 256", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "1"}, {rDAdd, "256"}},
         "Error in Read, row 1!! Destination Address must be between 0 and 255"},
        {"length 2 with 0", kIP, false, {{rEnDest, "Y"}, {rDNet, "5"}, {rDLen, "2"}, {rDAdd, "0"}},
         "Error in Read, row 1!! Destination Address must be between 1 and 65535"},
        {"network 0", kIP, false, {{rEnDest, " y "}, {rDNet, "0"}, {rDLen, "1"}, {rDAdd, "1"}},
         "Error in Read, row 1!! Destination Network must be between 1 and 65535"},
        {"no destination: its cells are not looked at", kIP, false, {{rDNet, "0"}, {rDLen, "M9"}}, ""},
        {"poll time too long", kIP, false, {{rPollTime, "100000001"}},
         "Error in Read, row 1!! Poll Time must be between 0 and 100000000 ms"},
        {"no timer, no poll time", kIP, true, {{wTimer, "N"}, {wPollTime, ""}}, ""},
        {"a timer without a poll time", kIP, true, {{wPollTime, ""}},
         "Error in Write, row 1!! Poll Time must be between 0 and 100000000"},
        {"Max Err 65535", kIP, false, {{rMaxErr, "65535"}}, ""},
        {"Max Err 65536", kIP, false, {{rMaxErr, "65536"}}, "Error in Read, row 1!! Max Err must be between 0 and 655535"},
        {"a disabled row is not checked", kIP, false, {{rEnable, "N"}, {rInstance, "x"}}, ""},
        {"Enable must be exactly Y", kIP, false, {{rEnable, " Y"}, {rInstance, "x"}}, ""},
        {"no address for another kind", 2, true, {{wAddress, "anything"}}, ""},
        // A row's bytes end inside the 1440-byte exchange area.
        {"read: the last byte", kIP, false, {{rPosition, "1439"}, {rNByte, "1"}}, ""},
        {"read: four bytes ending at the area's end", kIP, false, {{rPosition, "1436"}}, ""},
        {"read: NByte 255 from the last byte", kIP, false, {{rPosition, "1439"}, {rNByte, "255"}},
         "Error in Read, row 1!! Position plus NByte must be minor or equal to 1440"},
        {"read: one byte past the end", kIP, false, {{rPosition, "1437"}},
         "Error in Read, row 1!! Position plus NByte must be minor or equal to 1440"},
        {"read: a position past the list", kIP, false, {{rPosition, "5000"}, {rNByte, "0"}},
         "Error in Read, row 1!! Position plus NByte must be minor or equal to 1440"},
        {"write: a Double from the last byte", kIP, true,
         {{wObjectType, "Large Analog Value"}, {wDataType, "Double"}, {wNByte, "8"}, {wPosition, "1439"}},
         "Error in Write, row 1!! Position plus NByte must be minor or equal to 1440"},
        {"write: a Double ending at the area's end", kIP, true,
         {{wObjectType, "Large Analog Value"}, {wDataType, "Double"}, {wNByte, "8"}, {wPosition, "1432"}}, ""},
        {"a disabled row past the end is not checked", kIP, true, {{wEnable, "N"}, {wPosition, "1439"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh row for each case keeps the edits of one case out of the next.
        Row r = c.writePage ? writeRow() : readRow();
        for (const Edit& e : c.edits) r[e.first] = QString::fromUtf8(e.second);
        // Only the page under test gets a row, so a message can come from that page alone and
        // names row 1.
        const Rows read = c.writePage ? Rows{} : Rows{r};
        const Rows write = c.writePage ? Rows{r} : Rows{};
        EXPECT_EQ(check(c.kind, read, write), QString::fromUtf8(c.message));
    }
}

// Where rows carry no address, the object type tells a used row: the address column is neither
// the key nor checked.
TEST_F(BACnetClientRules, AnotherKindKeysRowsByTheObjectType) {
    EXPECT_EQ(keyColumn(kIP), rAddress);
    EXPECT_EQ(keyColumn(kMSTP), rAddress);
    // With kind 2 the key moves to the object type, which decides below whether a row is used and
    // where the list ends.
    EXPECT_EQ(keyColumn(2), rObjectType);
    Row noAddress = readRow(QString());
    Row bad = readRow(QString());
    // A fault in the second row shows that the first one, although it has no address, did not end
    // the list.
    bad[rInstance] = "x";
    Row noType = readRow();
    // A lone blank counts as an empty key. The other cells stay filled, so the row is reported
    // instead of being taken for the unused end of the table.
    noType[rObjectType] = " ";
    // Row 2 is used and checked; the row without an object type ends the list, and what it holds
    // would not be saved.
    EXPECT_EQ(check(2, {noAddress, bad}, {}), QStringLiteral("Error in Read, row 2!! Instance must be between 0 and 4294967295"));
    EXPECT_EQ(check(2, {noAddress, noType}, {}), QStringLiteral("Error in Read, row 2!! [BACnet Read] The  of this row is empty, which ends the list: this "
                             "row and every row below it would not be saved. Fill in the  or delete the row."));
    // For the IP kind the same first row ends the list at once, and the row after it is a gap.
    EXPECT_NE(check(kIP, {noAddress, readRow()}, {}), QString());
}

// The lookups turn cell texts into codes that feed one another: the code of an object type goes
// into the property lookup, and both codes go into the data type check. The codes are the tables'
// own, so Analog Input gives 4 here although the imports below use type 0 for it.
TEST_F(BACnetClientRules, Lookups) {
    // Object types: the write page refuses the input types.
    EXPECT_EQ(Check_Object_Type(QStringLiteral(" analog input "), true), 4);
    // These types are accepted when the flag is true, as the read list checked below shows for its
    // entries; with false they give kInvalid.
    for (const char* input : {"Accumulator", "Multi-State Input", "Analog Input", "Binary Input"})
        EXPECT_EQ(Check_Object_Type(QString::fromLatin1(input), false), kInvalid) << input;
    EXPECT_EQ(Check_Object_Type(QStringLiteral("Life Safety Zone"), false), 15);
    // Proprietary object types are numbers from 128 to 1023 and come back as their own code. The
    // neighbours 127, in the row cases above, and 1024 are refused.
    EXPECT_EQ(Check_Object_Type(QStringLiteral("128"), false), 128);
    EXPECT_EQ(Check_Object_Type(QStringLiteral("1024"), true), kInvalid);
    // What the drop-down lists offer has to pass the check of the same page, or a user could pick
    // an entry that OK then refuses.
    for (const QString& t : readObjectTypes()) EXPECT_NE(Check_Object_Type(t, true), kInvalid) << t.toStdString();
    for (const QString& t : writeObjectTypes()) EXPECT_NE(Check_Object_Type(t, false), kInvalid) << t.toStdString();
    // Properties: the proprietary range ends at 4184303.
    EXPECT_EQ(Check_Property(QStringLiteral("512"), false, 5), 200);
    // Proprietary properties share the one code 200, whatever their number. 512 is the first
    // accepted and 511 is refused.
    EXPECT_EQ(Check_Property(QStringLiteral("4184303"), true, 5), 200);
    EXPECT_EQ(Check_Property(QStringLiteral("4194303"), true, 5), kInvalid);
    EXPECT_EQ(Check_Property(QStringLiteral("511"), true, 5), kInvalid);
    // Whether a property is valid depends on the object type's code: Polarity is known for 13 but
    // not for 12, as the next line shows.
    EXPECT_EQ(Check_Property(QStringLiteral("Polarity (84)"), true, 13), 1);
    EXPECT_EQ(Check_Property(QStringLiteral("Polarity (84)"), true, 12), kInvalid);
    EXPECT_EQ(Check_Property(QStringLiteral("Number of States (74)"), true, 11), 4);
    EXPECT_EQ(Check_Property(QStringLiteral("PreScale (185)"), true, 1), 5);
    // This property can be read but not written, so the write flag alone makes it invalid.
    EXPECT_EQ(Check_Property(QStringLiteral("Object Type (79)"), false, 5), kInvalid);
    // The largest NByte by data type.
    const std::pair<const char*, int> most[] = {{"Null", 0},     {"boolean", 1},      {"Unsigned Int", 4}, {"Real", 4},
                                                {"Object ID", 4}, {"Double", 8},       {"Bit String", 120},
                                                {"Octet String", 255}, {"", 255}};
    // The type name is matched without regard to case, and an empty name leaves the full 255 bytes
    // open. This limit is what makes a 2-byte Boolean fail in the row cases.
    for (const auto& [type, n] : most) EXPECT_EQ(Check_Num_Byte_Max(QString::fromLatin1(type)), n) << type;
    EXPECT_EQ(Aspected_Data_Type_Value(8, 100), QStringLiteral("Signed Int"));
    // An empty result means there is no single data type to suggest. That does not make all types
    // acceptable: Enumerated is refused below for the same pair of codes.
    EXPECT_TRUE(Aspected_Data_Type_Value(14, 100).isEmpty());
    // 200 is the code Check_Property returns for a proprietary property, for which no data type is
    // prescribed; here even Null passes with an object type code that refuses Enumerated at 100.
    EXPECT_TRUE(Check_Data_Type(QStringLiteral("Null"), 14, 200));
    EXPECT_FALSE(Check_Data_Type(QStringLiteral("Enumerated"), 14, 100));
}

// The hint depends on both the object type and the property: Binary Output suggests 1 byte for its
// present value, Binary Value suggests nothing. A proprietary property, a blank property or a
// blank type also gives an empty hint rather than a guess.
TEST_F(BACnetClientRules, NByteHint) {
    struct Case {
        const char* type;
        const char* property;
        const char* hint;
    } cases[] = {
        {"Accumulator", "Scale (187)", "1"},         {"Analog Input", "Present Value (85)", "4"},
        {"Binary Output", "Present Value (85)", "1"}, {"Large Analog Value", "Present Value (85)", "8"},
        {"Binary Value", "Present Value (85)", ""},  {"Analog Input", "Object Type (79)", "2"},
        {"Analog Input", "PreScale (185)", ""},      {"Analog Input", "600", ""},
        {"Analog Input", " ", ""},                   {"", "Present Value (85)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NByte_Hint(QString::fromLatin1(c.type), QString::fromLatin1(c.property)), QString::fromLatin1(c.hint))
            << c.type << " / " << c.property;
}

// masterType separates two kinds of failure: an element with text that is no number gives 0, while
// a missing element or broken XML gives no value at all. Callers therefore have to test the
// optional before they use the number.
TEST_F(BACnetClientRules, KindAndWidth) {
    EXPECT_EQ(masterType("<ParGen><BACnet_Master_Type>1</BACnet_Master_Type></ParGen>"), 1);
    EXPECT_EQ(masterType("<ParGen><BACnet_Master_Type>2</BACnet_Master_Type></ParGen>"), 2);
    EXPECT_EQ(masterType("<ParGen><BACnet_Master_Type>x</BACnet_Master_Type></ParGen>"), 0);
    EXPECT_EQ(masterType("<ParGen><BACnet_Type>1</BACnet_Type></ParGen>"), std::nullopt);
    EXPECT_EQ(masterType("<ParGen>"), std::nullopt);
    // The switch between the two widths lies exactly between 1270 and 1271.
    EXPECT_EQ(clientWidthFor(1270), 1000);
    EXPECT_EQ(clientWidthFor(1271), 1305);
}

// Imports ---------------------------------------------------------------------------------------------

TBACnet_Var object(int type, const char* name, bool read = true, bool write = false) {
    TBACnet_Var v;
    v.object_type = type;
    // The offset keeps the instance apart from the type number: type 0 gets instance 40, so mixing
    // up the two fields would fail a check.
    v.object_instance = 40 + type;
    v.object_name = QString::fromLatin1(name);
    v.description = QStringLiteral("desc");
    // An object is taken only with this flag set; read and write then choose its page, and both,
    // one or neither may be set.
    v.import = true;
    v.read = read;
    v.write = write;
    return v;
}

// Tables have their full kRows rows from the start, and an import fills blank rows instead of
// adding new ones.
Rows empty(int columns) { return Rows(kRows, Row(columns)); }

// Makes a row that occupies the bytes from position to position + nbyte - 1. The default address
// marks it as used for the IP kind; kinds keyed by the object type can pass a null address, since
// readRow fills in the type.
Row used(int position, int nbyte, const QString& address = QStringLiteral("10.0.0.1")) {
    Row r = readRow(address);
    r[rPosition] = QString::number(position);
    r[rNByte] = QString::number(nbyte);
    return r;
}

// The next free byte is the highest end among the used rows: 10 + 4 puts the first object at 14,
// and its own 4 bytes put the second at 18.
TEST_F(BACnetClientRules, ImportedRowsFollowTheLastByteInUse) {
    Rows read = empty(kReadColumns), write = empty(kWriteColumns);
    read[0] = used(10, 4);
    const ImportOutcome out =
        importObjects(read, write, kIP, {object(0, "AI1"), object(0, "AI2")}, QStringLiteral("192.168.1.20"));
    // The indices count from 0 and are kept per page, read first, then write.
    EXPECT_EQ(out.filled[0], (std::vector<int>{1, 2}));
    EXPECT_TRUE(out.filled[1].empty());
    EXPECT_EQ(read[1][rPosition], QStringLiteral("14"));
    EXPECT_EQ(read[2][rPosition], QStringLiteral("18"));
    const Row& r = read[1];
    EXPECT_EQ(r[rEnable], QStringLiteral("Y"));
    EXPECT_EQ(r[rAddress], QStringLiteral("192.168.1.20"));
    EXPECT_EQ(r[rObjectType], QStringLiteral("Analog Input"));
    // object() gives type 0 the instance 40 + 0.
    EXPECT_EQ(r[rInstance], QStringLiteral("40"));
    EXPECT_EQ(r[rProperty], QStringLiteral("Present Value (85)"));
    EXPECT_EQ(r[rNByte], QStringLiteral("4"));
    EXPECT_EQ(r[rEnDest], QStringLiteral("N"));
    EXPECT_EQ(r[rPollTime], QStringLiteral("1000"));
    EXPECT_EQ(r[rMaxErr], QStringLiteral("0"));
    EXPECT_EQ(r[rStartBit], QStringLiteral("0"));
    EXPECT_EQ(r[rSwap], QStringLiteral("N"));
    // Name and description are joined into the mnemonic.
    EXPECT_EQ(r[rMnemonic], QStringLiteral("AI1 - desc"));
    // What the import wrote passes the checks.
    EXPECT_EQ(check(kIP, read, write), QString());
}

// Each page keeps its own running position. On the read page a, b and c take 4, 1 and 4 bytes at
// 0, 4 and 5; on the write page c takes bytes 0 to 3 and d starts at 4. The object with import off
// and the one with neither flag leave no row and no gap.
TEST_F(BACnetClientRules, ImportIntoBothPagesFromRowOne) {
    Rows read = empty(kReadColumns), write = empty(kWriteColumns);
    TBACnet_Var skipped = object(2, "skipped");
    skipped.import = false;
    const ImportOutcome out = importObjects(
        read, write, kIP,
        {object(0, "a"), object(3, "b"), skipped, object(19, "c", true, true), object(46, "d", false, true),
         object(1, "e", false, false)},
        QStringLiteral("10.1.1.1"));
    EXPECT_EQ(out.filled[0], (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(out.filled[1], (std::vector<int>{0, 1}));
    QStringList positions;
    // Each entry reads position/NByte, so one comparison covers the layout of the page.
    for (int i : {0, 1, 2}) positions << read[size_t(i)][rPosition] + u'/' + read[size_t(i)][rNByte];
    EXPECT_EQ(positions, (QStringList{"0/4", "4/1", "5/4"}));
    const Row& w = write[1];
    EXPECT_EQ(write[0][wPosition], QStringLiteral("0"));
    EXPECT_EQ(w[wObjectType], QStringLiteral("Large Analog Value"));
    EXPECT_EQ(w[wDataType], QStringLiteral("Double"));
    EXPECT_EQ(w[wNByte], QStringLiteral("8"));
    EXPECT_EQ(w[wPosition], QStringLiteral("4"));
    EXPECT_EQ(w[wPriority], QStringLiteral("0"));
    EXPECT_EQ(w[wChange], QStringLiteral("N"));
    // With the timer off the empty poll time is accepted by the checks; a timer without a poll
    // time would be refused.
    EXPECT_EQ(w[wTimer], QStringLiteral("N"));
    EXPECT_EQ(w[wMnemonic], QStringLiteral("d - desc"));
    EXPECT_EQ(check(kIP, read, write), QString());
    // An input chosen for writing lands on the write page, where the checks refuse it.
    const ImportOutcome more = importObjects(read, write, kIP, {object(0, "in", false, true)}, QStringLiteral("10.1.1.1"));
    // A second import goes on from the first: the next blank row is index 2, and its position is 4
    // + 8 = 12, after the Double. The message below names it row 3 because it counts from 1.
    EXPECT_EQ(more.filled[1], (std::vector<int>{2}));
    EXPECT_EQ(write[2][wPosition], QStringLiteral("12"));
    EXPECT_EQ(check(kIP, read, write),
              QStringLiteral("Error in Write, row 3!! Object Type is not correct. Select one from the list"));
}

// Rows and bytes are allotted separately. The blank rows 3, 4 and 6 are taken in order around the
// used row 5, while positions start after the highest byte in use: row 5 ends at 40 + 2 = 42, so
// the objects land at 42, 46 and 50, not in the free bytes from 12 to 39.
TEST_F(BACnetClientRules, ImportFillsGapsAndNeverOverwritesAUsedRow) {
    Rows read = empty(kReadColumns), write = empty(kWriteColumns);
    for (int i : {0, 1, 2}) read[size_t(i)] = used(i * 4, 4);
    read[5] = used(40, 2);
    // A copy, since the import changes the table in place.
    const Row sixth = read[5];
    const ImportOutcome out = importObjects(read, write, kIP, {object(0, "a"), object(0, "b"), object(0, "c")},
                                            QStringLiteral("10.1.1.1"));
    EXPECT_EQ(out.filled[0], (std::vector<int>{3, 4, 6}));
    EXPECT_EQ(read[5], sixth);
    EXPECT_EQ(read[3][rPosition], QStringLiteral("42"));
    EXPECT_EQ(read[6][rPosition], QStringLiteral("50"));
}

// Binary inputs take one byte each, so the table runs out of rows long before the area runs out of
// bytes. Of 515 objects 512 fit, the last at position 511, and the remaining 3 are counted in
// notImported.
TEST_F(BACnetClientRules, ImportStopsAtTheLastRowAndCountsTheRest) {
    Rows read = empty(kReadColumns), write = empty(kWriteColumns);
    std::vector<TBACnet_Var> many(515, object(3, "bi"));
    const ImportOutcome out = importObjects(read, write, kIP, many, QStringLiteral("10.1.1.1"));
    EXPECT_EQ(out.filled[0].size(), size_t(kRows));
    EXPECT_EQ(out.notImported[0], 3);
    EXPECT_EQ(out.notImported[1], 0);
    EXPECT_EQ(read.size(), size_t(kRows));
    EXPECT_EQ(read.back()[rPosition], QStringLiteral("511"));
}

// The import stops where the next object would pass the end of the 1440-byte exchange area: the
// objects after it on that page are counted as left out, the other page goes on.
TEST_F(BACnetClientRules, ImportStopsAtTheEndOfTheExchangeArea) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> usedRead;  // position, NByte of rows already there
        std::vector<TBACnet_Var> objects;
        // filledRead includes the rows that were there before the import, filledWrite has only
        // imported ones.
        size_t filledRead, filledWrite;
        // Objects left out for lack of bytes, per page. One that does not fit ends its page: with
        // 1439 bytes used, the first binary input takes byte 1439, and both the analog input and
        // the binary input after it are counted, while the write page still gets its object.
        int pastRead, pastWrite;
        // Position of the last used read row. For 360 analog inputs it is 359 * 4 = 1436, and the
        // area ends exactly at 1440. It is not compared when the read page has no rows.
        const char* lastReadPosition;
    } cases[] = {
        {"400 analog inputs: 360 fit", {}, std::vector<TBACnet_Var>(400, object(0, "ai")), 360, 0, 40, 0, "1436"},
        {"360 analog inputs fill the area exactly", {}, std::vector<TBACnet_Var>(360, object(0, "ai")), 360, 0, 0, 0,
         "1436"},
        {"200 doubles written: 180 fit", {}, std::vector<TBACnet_Var>(200, object(46, "lav", false, true)), 0, 180, 0,
         20, ""},
        {"a byte left: a binary input fits, the next analog input stops the page",
         {{0, 1439}},
         {object(3, "bi"), object(0, "ai"), object(3, "bi2"), object(19, "msv", false, true)},
         2, 1, 2, 0, "1439"},
        {"an area already full", {{1000, 440}}, {object(3, "bi")}, 1, 0, 1, 0, "1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows read = empty(kReadColumns), write = empty(kWriteColumns);
        // Existing rows go in from index 0 without gaps, which lets filledRead also serve as the
        // index of the first blank row below.
        for (size_t i = 0; i < c.usedRead.size(); ++i) read[i] = used(c.usedRead[i].first, c.usedRead[i].second);
        const ImportOutcome out = importObjects(read, write, kIP, c.objects, QStringLiteral("10.1.1.1"));
        EXPECT_EQ(out.filled[0].size() + c.usedRead.size(), c.filledRead);
        EXPECT_EQ(out.filled[1].size(), c.filledWrite);
        EXPECT_EQ(out.pastArea[0], c.pastRead);
        EXPECT_EQ(out.pastArea[1], c.pastWrite);
        // Rows are plentiful in these cases, so objects left out must be counted under pastArea
        // and not here.
        EXPECT_EQ(out.notImported[0] + out.notImported[1], 0);
        if (c.filledRead > 0) EXPECT_EQ(read[c.filledRead - 1][rPosition], QString::fromLatin1(c.lastReadPosition));
        // The first row after the filled ones must be blank: an object that did not fit may not
        // leave a partly written row behind.
        EXPECT_TRUE(read[c.filledRead][rObjectType].isEmpty());
        EXPECT_TRUE(write[c.filledWrite][wObjectType].isEmpty());
        // What the import wrote ends inside the area.
        for (const Rows* rows : {&read, &write})
            for (const Row& r : *rows) {
                // The two pages number their columns differently, so type, position and NByte are
                // looked up per page.
                const bool isRead = rows == &read;
                const int type = isRead ? int(rObjectType) : int(wObjectType);
                const int position = isRead ? int(rPosition) : int(wPosition);
                const int bytes = isRead ? int(rNByte) : int(wNByte);
                // A row without an object type is unused and has no bytes to check.
                if (r.value(type).isEmpty()) continue;
                EXPECT_LE(r.value(position).toInt() + r.value(bytes).toInt(), kAreaBytes);
            }
    }
}

// The used rows have an object type but no address. If the import still looked for free rows by
// address, it would take them for blank and overwrite row 0; instead the object goes to index 3,
// at position 2 + 1 = 3.
TEST_F(BACnetClientRules, AnotherKindFindsFreeRowsByTheObjectType) {
    Rows read = empty(kReadColumns), write = empty(kWriteColumns);
    for (int i : {0, 1, 2}) read[size_t(i)] = used(i, 1, QString());
    const ImportOutcome out = importObjects(read, write, 2, {object(5, "bv")}, QString());
    EXPECT_EQ(out.filled[0], (std::vector<int>{3}));
    EXPECT_EQ(read[3][rPosition], QStringLiteral("3"));
    // The mnemonic from readRow is still there, so the first row was left alone.
    EXPECT_EQ(read[0][rMnemonic], QStringLiteral("m"));
}

}  // namespace
