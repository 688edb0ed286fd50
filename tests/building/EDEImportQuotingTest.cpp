// EDE files as other programs write them, read by the import: a field that holds the separator,
// which a CSV writer (a spreadsheet saving as ";"-separated text) puts between double quotes.
#include "building/BACnetEDEList.h"
#include "tests/building/BuildingTestSupport.h"

#include <gtest/gtest.h>

namespace {

const char* const kHeader =
    "PROJECT_NAME;Plant;;;;;;\n"
    "VERSION_OF_REFERENCEFILE;1;;;;;;\n"
    "TIMESTAMP_OF_LAST_CHANGE;2024-02-03;;;;;;\n"
    "AUTHOR_OF_LAST_CHANGE;tester;;;;;;\n"
    "VERSION_OF_LAYOUT;2.2;;;;;;\n"
    "# mandatory;mandatory;mandatory;mandatory;mandatory;optional;optional;optional;optional;optional;optional;"
    "optional;optional;optional;optional;optional\n"
    "# keyname;device obj.-instance;object-name;object-type;object-instance;description;present-value-default;"
    "min-present-value;max-present-value;commandable;supports COV;hi-limit;low-limit;state-text-reference;"
    "unit-code;vendor-specific-address\n";

// The description "Supply; north" holds the separator, so the writer quoted it. The object is
// commandable with unit 62: read field by field at the ";" the quoted field is split in two, every
// later column moves one place on, and the object comes in as not commandable (its Write refused),
// with the unit code "" and the description cut at the quote.
TEST(EDEImportQuoting, AQuotedFieldHoldingTheSeparatorStaysOneField) {
    const std::vector<TBACnet_Var> list =
        Load_EDE_Bytes(QByteArray(kHeader) + "AV1;1200;Setpoint;2;4;\"Supply; north\";21;5;30;Y;N;;;;62;;\r\n");
    ASSERT_EQ(list.size(), 1u);
    const TBACnet_Var& v = list[0];
    EXPECT_EQ(v.description, QStringLiteral("Supply; north"));
    EXPECT_EQ(v.present_value_default, QStringLiteral("21"));
    EXPECT_TRUE(v.commandable);
    EXPECT_TRUE(v.write);
    EXPECT_EQ(v.unit_code, QStringLiteral("62"));
}

// A quoted field without a separator inside (spreadsheets quote every text field on request): the
// quotes are the file's, not the object's.
TEST(EDEImportQuoting, QuotesAroundAFieldAreNotPartOfIt) {
    const std::vector<TBACnet_Var> list =
        Load_EDE_Bytes(QByteArray(kHeader) + "\"AI1\";1200;\"Room Temp\";0;7;\"Temperature\";;;;N;N;;;;62;;\r\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].keyname, QStringLiteral("AI1"));
    EXPECT_EQ(list[0].object_name, QStringLiteral("Room Temp"));
    EXPECT_EQ(list[0].description, QStringLiteral("Temperature"));
}

// Blanks inside the quotes are trimmed as every text field is: the name a spreadsheet pads is
// the object's name, and a quoted number reads as the number.
TEST(EDEImportQuoting, BlanksInsideTheQuotesAreTrimmed) {
    const std::vector<TBACnet_Var> list = Load_EDE_Bytes(
        QByteArray(kHeader) + "\" AI1 \";1200;\"  Room Temp\t\";\" 0 \";7;\" Temp; north \";;;;N;N;;;;\" 62 \";;\r\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].keyname, QStringLiteral("AI1"));
    EXPECT_EQ(list[0].object_name, QStringLiteral("Room Temp"));
    EXPECT_EQ(list[0].object_type, 0);
    EXPECT_EQ(list[0].description, QStringLiteral("Temp; north"));
    EXPECT_EQ(list[0].unit_code, QStringLiteral("62"));
}

// Every field quoted, the numbers too: the object is dropped without a word, as if its type were
// none the tables poll.
TEST(EDEImportQuoting, AnObjectWithQuotedNumbersIsListed) {
    const std::vector<TBACnet_Var> list = Load_EDE_Bytes(
        QByteArray(kHeader) + "\"AI1\";\"1200\";\"Room Temp\";\"0\";\"7\";\"Temperature\";;;;\"N\";\"N\";;;;\"62\";;\r\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].object_type, 0);
    EXPECT_EQ(list[0].object_instance, 7);
}

// A file written with "," between the fields (a spreadsheet in a locale that separates with commas)
// has its header, so it is taken for an EDE file; each line reads as one field, its type is no
// number and every object is dropped: the window opens empty and says nothing.
TEST(EDEImportQuoting, AFileWhoseLinesHoldNoSeparatorSaysWhyItListsNothing) {
    QString error;
    const std::vector<TBACnet_Var> list = Load_EDE_Bytes(
        QByteArray(kHeader) + "AI1,1200,Room Temp,0,7,Temperature,,,,N,N,,,,62,,\r\n"
                              "AO1,1200,Valve,1,3,Valve position,,,,Y,N,,,,98,,\r\n",
        &error);
    EXPECT_TRUE(!list.empty() || !error.isEmpty()) << "no object and no message";
}

}  // namespace
