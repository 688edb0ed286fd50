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

// A spreadsheet writes a cell's line break inside the quotes (CSV, RFC 4180). Read line by line,
// the object whose name holds one was missing (neither half is an object of a kept type) and the one
// whose description holds one came in cut there: not commandable, without its unit, and the lines
// after it in the right place only by chance. Nothing was said. Each break becomes a blank, so the
// one-line cells that show the texts show them whole.
TEST(EDEImportQuoting, AQuotedFieldHoldingALineBreakStaysOneField) {
    QString error;
    const std::vector<TBACnet_Var> list = Load_EDE_Bytes(
        QByteArray(kHeader) +
            "AI1;1200;\"Room\r\nTemp\";0;7;Temperature;;;;N;N;;;;62;;\r\n"
            "AV1;1200;Setpoint;2;4;\"Supply\nnorth; \"\"main\"\"\";21;5;30;Y;N;;;;98;;\r\n"
            "AO1;1200;Valve;1;3;Valve position;;;;Y;N;;;;95;\"vendor\r\n\r\naddress\";\r\n",
        &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].object_name, QStringLiteral("Room Temp"));
    EXPECT_EQ(list[0].object_instance, 7);
    EXPECT_EQ(list[0].unit_code, QStringLiteral("62"));
    EXPECT_EQ(list[1].object_name, QStringLiteral("Setpoint"));
    EXPECT_EQ(list[1].description, QStringLiteral("Supply north; \"main\""));
    EXPECT_EQ(list[1].present_value_default, QStringLiteral("21"));
    EXPECT_TRUE(list[1].commandable);
    EXPECT_TRUE(list[1].write);
    EXPECT_EQ(list[1].unit_code, QStringLiteral("98"));
    EXPECT_EQ(list[2].object_name, QStringLiteral("Valve"));
    EXPECT_TRUE(list[2].commandable);
    EXPECT_EQ(list[2].unit_code, QStringLiteral("95"));
    EXPECT_EQ(list[2].vendor_specific_address, QStringLiteral("vendor  address"));
}

// Quotes that do not make a whole field (an inch mark, text after the closing quote, a quote never
// closed) read as they stand, as a line reader read them: nothing of the field is left out, and the
// fields after it keep their columns.
TEST(EDEImportQuoting, QuotesThatDoNotMakeAWholeFieldReadAsTheyStand) {
    const std::vector<TBACnet_Var> list = Load_EDE_Bytes(QByteArray(kHeader) +
                                                         "AI1;1200;5\" pipe;0;1;\"12\" main;;;;Y;N;;;;62;;\r\n"
                                                         "AI2;1200;\"Room 5;0;2;d;;;;Y;N;;;;63;;\r\n");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].object_name, QStringLiteral("5\" pipe"));
    EXPECT_EQ(list[0].description, QStringLiteral("\"12\" main"));
    EXPECT_TRUE(list[0].commandable);
    EXPECT_EQ(list[0].unit_code, QStringLiteral("62"));
    EXPECT_EQ(list[1].object_name, QStringLiteral("\"Room 5"));
    EXPECT_EQ(list[1].object_instance, 2);
    EXPECT_EQ(list[1].unit_code, QStringLiteral("63"));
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
