// The MQTT access list and the two CAN frame lists without a window: the rules of a row with the
// exact message the user reads, where the row list ends, and what the loading makes of sparse files.
#include "fieldbus/CANSchemas.h"
#include "fieldbus/MQTTAccessSchema.h"
#include "shell/ULanguage.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using accesslist::Row;
using accesslist::Rows;

// Column 0 is the row number in the grids, so the row starts with a null cell there and the first
// text given lands in column 1. The column numbers in the case tables below count the same way: 1
// is Enable, 2 the topic or COB-ID.
Row fromCells(std::initializer_list<const char*> cells) {
    Row r{QString()};
    for (const char* c : cells) r << QString::fromUtf8(c);
    return r;
}

// Works on its own copy, so the valid row of a test stays as it was from one case to the next. The
// keys are column numbers and must exist in the row already: row[col] replaces a cell and does not
// lengthen the row.
Row changed(Row row, const std::map<int, const char*>& cells) {
    for (const auto& [col, text] : cells) row[col] = QString::fromUtf8(text);
    return row;
}

// Runs the validation and the wording of its result in one go. Accepted sections give an empty
// text, which is why the tables below write "" for a case without an error. The word Topic stands
// at index 2, the number of the topic column in the access list, and the row-end messages name
// that column.
QString messageFor(const accesslist::Schema& schema, const std::vector<accesslist::SectionRules>& rules, int prefix,
                   const std::vector<Rows>& sections) {
    const accesslist::Problem p = accesslist::validate(schema, sections, rules);
    return accesslist::problemMessage(schema, p, prefix, {QString(), QString(), QStringLiteral("Topic")});
}

class ListRules : public ::testing::Test {
protected:
    // The tests compare whole messages, so the default texts have to be loaded before the first
    // validation.
    void SetUp() override { Load_Default_Language(); }
};

// One table for both pages: the publish and the subscribe message of each case.
TEST_F(ListRules, MQTTAccessBothPages) {
    // Columns: 1 Enable, 2 Topic, 3 Data Type, 4 Dimension, 5 Position, 6 Template, 7 Mnemonic.
    // Each case replaces just the cells it lists, so a refusal comes from those cells and not from
    // the rest of the row.
    const Row valid = fromCells({"Y", "plant/temp", "Int", "2", "0", "$VALUE$", "m"});
    // The last byte of a value is Position + Dimension - 1: 1439 + 200 - 1 = 1638 is refused, 1439
    // + 1 - 1 = 1439 fits. 0x59F is 1439 too. The Enable cell is upper-cased but not trimmed, so
    // "y" switches the checks on while " Y" leaves the row disabled and its Position 5000 unread.
    // Data Type, by contrast, is trimmed as well.
    const struct {
        const char* name;
        std::map<int, const char*> cells;
        const char* publish;    // empty: accepted
        const char* subscribe;
    } cases[] = {
        {"the valid row", {}, "", ""},
        {"Int, Dimension 3", {{4, "3"}},
         "Error row 1!! [MQTT Publish] Dimension must be equal to 1 or 2 or 4 or 8",
         "Error row 1!! [MQTT Subscribe] Dimension must be equal to 1 or 2 or 4 or 8"},
        {"Int, Dimension 8", {{4, "8"}}, "", ""},
        {"Float, Dimension 2", {{3, "Float"}, {4, "2"}},
         "Error row 1!! [MQTT Publish] Dimension must be equal to 4 or 8",
         "Error row 1!! [MQTT Subscribe] Dimension must be equal to 4 or 8"},
        {"Float, Dimension 4", {{3, "Float"}, {4, "4"}}, "", ""},
        {"type trimmed and upper-cased", {{3, " float "}, {4, "2"}},
         "Error row 1!! [MQTT Publish] Dimension must be equal to 4 or 8",
         "Error row 1!! [MQTT Subscribe] Dimension must be equal to 4 or 8"},
        {"String, Dimension 200", {{3, "String"}, {4, "200"}}, "", ""},
        {"String, Dimension 0", {{3, "String"}, {4, "0"}},
         "Error row 1!! [MQTT Publish] Dimension must be major of 0",
         "Error row 1!! [MQTT Subscribe] Dimension must be major of 0"},
        {"an unknown type needs a Dimension too", {{3, "Bool"}, {4, "x"}},
         "Error row 1!! [MQTT Publish] Dimension must be major of 0",
         "Error row 1!! [MQTT Subscribe] Dimension must be major of 0"},
        {"no Data Type", {{3, " "}}, "Error row 1!! [MQTT Publish] Data Type must be selected",
         "Error row 1!! [MQTT Subscribe] Data Type must be selected"},
        {"Position 1439 with Dimension 1", {{3, "String"}, {4, "1"}, {5, "1439"}}, "", ""},
        {"a value running past the area", {{3, "String"}, {4, "200"}, {5, "1439"}},
         "Error row 1!! [MQTT Publish] Position 1439 with Dimension 200 runs to byte 1638: the last byte of the area "
         "is 1439",
         "Error row 1!! [MQTT Subscribe] Position 1439 with Dimension 200 runs to byte 1638: the last byte of the area "
         "is 1439"},
        {"Position 1440", {{5, "1440"}}, "Error row 1!! [MQTT Publish] Position must be beetween 0 and 1439",
         "Error row 1!! [MQTT Subscribe] Position must be beetween 0 and 1439"},
        {"Position empty", {{5, ""}}, "Error row 1!! [MQTT Publish] Position must be beetween 0 and 1439",
         "Error row 1!! [MQTT Subscribe] Position must be beetween 0 and 1439"},
        {"Position in hexadecimal", {{3, "String"}, {4, "1"}, {5, "0x59F"}}, "", ""},
        {"Enable \" Y\" is disabled", {{1, " Y"}, {3, ""}, {5, "5000"}}, "", ""},
        {"Enable \"y\" is enabled", {{1, "y"}, {5, "5000"}},
         "Error row 1!! [MQTT Publish] Position must be beetween 0 and 1439",
         "Error row 1!! [MQTT Subscribe] Position must be beetween 0 and 1439"},
        {"a disabled row with invalid cells", {{1, "N"}, {3, "Float"}, {4, "3"}, {5, "-1"}}, "", ""},
    };
    // The same row is tried once as the only publish rule and once as the only subscribe rule. The
    // other section stays empty, so the page named in the message can come from nowhere but the
    // section the row is in.
    for (const auto& c : cases) {
        const Row row = changed(valid, c.cells);
        EXPECT_EQ(messageFor(mqttaccess::schema(), mqttaccess::rules(), 1446, {{row}, {}}),
                  QString::fromUtf8(c.publish))
            << c.name;
        EXPECT_EQ(messageFor(mqttaccess::schema(), mqttaccess::rules(), 1446, {{}, {row}}),
                  QString::fromUtf8(c.subscribe))
            << c.name;
    }
}

// A topic of blanks counts as empty here. Whether the row itself or the first row below it is
// reported depends on what else the row holds.
TEST_F(ListRules, MQTTAccessRowsBelowADisabledRowWithoutTopicAreRefused) {
    const Row enabled = fromCells({"Y", "t", "Int", "2", "0", "", ""});
    // Disabled, so its Float with Dimension 3 is not what gets reported, although an enabled row
    // would be refused for it. What counts is that these cells hold something that saving would
    // drop.
    const Row noTopic = fromCells({"N", " ", "Float", "3", "", "", "kept?"});
    // The flag "N" and the blank topic do not count as content. The row is therefore a plain end
    // of the list, and an error arises just when something follows it.
    const Row emptied = fromCells({"N", " ", "", "", "", "", ""});
    // The list ends at the row without a topic, so the enabled row below would not be saved.
    EXPECT_EQ(messageFor(mqttaccess::schema(), mqttaccess::rules(), 1446, {{enabled, emptied, enabled}, {}}),
              QStringLiteral("Error row 3!! [MQTT Publish] The Topic of row 2 above is empty, which ends the list: "
                             "this row and every row below row 2 would not be saved. Fill in the Topic of row 2 or "
                             "delete that row."));
    // A row without a topic that still holds values would be lost itself, with or without rows below.
    const QString lost = QStringLiteral(
        "Error row 2!! [MQTT Publish] The Topic of this row is empty, which ends the list: this row and every row "
        "below it would not be saved. Fill in the Topic or delete the row.");
    // Row 3 would be cut off as well, but the first loss from the top is the one reported, so the
    // message is the same as for the list that stops at row 2.
    EXPECT_EQ(messageFor(mqttaccess::schema(), mqttaccess::rules(), 1446, {{enabled, noTopic, enabled}, {}}), lost);
    EXPECT_EQ(messageFor(mqttaccess::schema(), mqttaccess::rules(), 1446, {{enabled, noTopic}, {}}), lost);
    // Emptied to blanks and its flag, it simply ends the list.
    EXPECT_EQ(messageFor(mqttaccess::schema(), mqttaccess::rules(), 1446, {{enabled, emptied}, {}}), QString());
}

TEST_F(ListRules, CANReceive) {
    // Columns: 1 Enable, 2 COB-ID, 3 type, 4 Dimension, 5 TimeOut, 6 to 13 Byte1 to Byte8, 14
    // Mnemonic. Byte n is thus column 5 + n.
    const Row valid = fromCells({"Y", "100", "2.0A (11 bits)", "2", "0", "10", "None", "", "", "", "", "", "", "m"});
    // The 11-bit limit, 2047 or 0x7FF, holds just for the exact type text once trimmed; an empty
    // type or one in other letters gets the 29-bit limit 0x1FFFFFFF, which is 536870911. Bytes are
    // checked up to the Dimension: Byte3 with 5000 passes at Dimension 2 and fails at 3. An empty
    // byte cell passes: in the Dimension 8 case Byte3 to Byte6 are blank and the first error is
    // the -1 in Byte7. COB-ID is not trimmed, so "12 " is no number. Unlike in the MQTT list,
    // Enable is trimmed.
    const struct {
        const char* name;
        std::map<int, const char*> cells;
        const char* message;
    } cases[] = {
        {"the valid row", {}, ""},
        {"11-bit COB-ID 2048", {{2, "2048"}}, "Error row 1!! CobID must be between 0 and 2047"},
        {"11-bit COB-ID 0x7FF", {{2, "0x7FF"}}, ""},
        {"type trimmed", {{3, " 2.0A (11 bits) "}, {2, "2048"}}, "Error row 1!! CobID must be between 0 and 2047"},
        {"29-bit COB-ID 2048", {{3, "2.0B (29 bits)"}, {2, "2048"}}, ""},
        {"29-bit COB-ID 0x1FFFFFFF", {{3, "2.0B (29 bits)"}, {2, "0x1FFFFFFF"}}, ""},
        {"29-bit COB-ID 536870912", {{3, "2.0B (29 bits)"}, {2, "536870912"}},
         "Error row 1!! CobID must be between 0x00000000 and 0x1FFFFFFF"},
        {"an empty type is 29-bit", {{3, ""}, {2, "2048"}}, ""},
        {"a type in other letters is 29-bit", {{3, "2.0a (11 bits)"}, {2, "2048"}}, ""},
        {"COB-ID not a number", {{2, "12 "}}, "Error row 1!! CobID must be between 0 and 2047"},
        {"Dimension 0", {{4, "0"}}, "Error row 1!! Dimension must be between 1 and 8"},
        {"Dimension 9", {{4, "9"}}, "Error row 1!! Dimension must be between 1 and 8"},
        {"TimeOut 0", {{5, "0"}}, ""},
        {"TimeOut 100000001", {{5, "100000001"}},
         "Error row 1!! TimeOut must be between 0 and 100000000 milliseconds"},
        {"Byte3 beyond Dim 2 is not checked", {{8, "5000"}}, ""},
        {"Byte3 within Dim 3", {{4, "3"}, {8, "5000"}}, "Error row 1!! Byte3 must be between 0 and 1439 or None"},
        {"Byte1 1440", {{6, "1440"}}, "Error row 1!! Byte1 must be between 0 and 1439 or None"},
        {"Byte2 \"none\" is no number", {{7, "none"}}, "Error row 1!! Byte2 must be between 0 and 1439 or None"},
        {"Byte2 \" None \" trimmed", {{7, " None "}}, ""},
        {"Byte8 within Dim 8", {{4, "8"}, {13, "1439"}, {12, "-1"}},
         "Error row 1!! Byte7 must be between 0 and 1439 or None"},
        {"a disabled row", {{1, "N"}, {2, "99999999999"}, {4, "0"}}, ""},
        {"Enable trimmed and upper-cased", {{1, " y "}, {4, "0"}}, "Error row 1!! Dimension must be between 1 and 8"},
    };
    // A frame list has a single section. The area size 1440 handed to the rules gives the highest
    // byte in the messages, 1439.
    for (const auto& c : cases)
        EXPECT_EQ(messageFor(can::receiveSchema(), can::receiveRules(1440), 2144, {{changed(valid, c.cells)}}),
                  QString::fromUtf8(c.message))
            << c.name;
}

TEST_F(ListRules, CANTransmit) {
    // Columns: 1 Enable, 2 COB-ID, 3 type, 4 Dimension, 5 OnChange, 6 OnCMD, 7 OnTimer, 8 Time, 9
    // to 16 Byte1 to Byte8, 17 Mnemonic. Byte n is column 8 + n, three further right than in the
    // receive list.
    const Row valid =
        fromCells({"Y", "100", "2.0A (11 bits)", "1", "Y", "N", "N", "", "0", "", "", "", "", "", "", "", "m"});
    // Time is read just when the OnTimer flag, trimmed and upper-cased, is Y: "abc" passes with
    // the timer off and is refused with it on. Byte2 is likewise ignored at Dimension 1 and
    // checked at Dimension 2.
    const struct {
        const char* name;
        std::map<int, const char*> cells;
        const char* message;
    } cases[] = {
        {"the valid row", {}, ""},
        {"11-bit COB-ID 2048", {{2, "2048"}}, "Error row 1!! CobID must be between 0 and 2047"},
        {"29-bit COB-ID 536870912", {{3, "2.0B (29 bits)"}, {2, "536870912"}},
         "Error row 1!! CobID must be between 0x00000000 and 0x1FFFFFFF"},
        {"Dimension empty", {{4, ""}}, "Error row 1!! Dimension must be between 1 and 8"},
        {"Time abc without the timer", {{8, "abc"}}, ""},
        {"Time abc with the timer", {{7, "Y"}, {8, "abc"}},
         "Error row 1!! Time must be between 0 and 100000000 milliseconds"},
        {"timer flag trimmed and upper-cased", {{7, " y"}, {8, "abc"}},
         "Error row 1!! Time must be between 0 and 100000000 milliseconds"},
        {"Time 100000000 with the timer", {{7, "Y"}, {8, "100000000"}}, ""},
        {"Byte1 5000", {{9, "5000"}}, "Error row 1!! Byte1 must be between 0 and 1439 or None"},
        {"Byte2 beyond Dim 1", {{10, "5000"}}, ""},
        {"Byte2 within Dim 2", {{4, "2"}, {10, "x"}}, "Error row 1!! Byte2 must be between 0 and 1439 or None"},
    };
    // Same procedure as for the receive list, with the transmit schema and its own message prefix.
    for (const auto& c : cases)
        EXPECT_EQ(messageFor(can::transmitSchema(), can::transmitRules(1440), 2247, {{changed(valid, c.cells)}}),
                  QString::fromUtf8(c.message))
            << c.name;
}

// An attribute that is absent and one that is present but empty can load differently, and the
// defaults differ between the three lists, so each list is read from a file with gaps.
TEST(ListFiles, WhatAMissingAttributeLoadsAs) {
    const accesslist::ReadResult tx = accesslist::readList(
        can::transmitSchema(),
        "<Transmit_Frames><row COBID=\"1\" Dim=\"1\"/><row COBID=\"2\" OnTimer=\"Y\"/>"
        "<row COBID=\"3\" OnTimer=\"Y\" Time=\"\"/><row COBID=\"4\" OnChange=\"N\" OnTimer=\"N\" Time=\"7\"/>"
        "</Transmit_Frames>");
    ASSERT_TRUE(tx.error.isEmpty()) << tx.error.toStdString();
    // The lambda below indexes the rows directly, so a short result has to stop the test here.
    ASSERT_EQ(tx.sections[0].size(), 4u);
    const auto cells = [&](int r) {
        const Row& row = tx.sections[0][size_t(r)];
        return QStringList{row[1], row[3], row[5], row[6], row[7], row[8]};
    };
    // Enable, CAN_Type, OnChange, OnCMD, OnTimer, Time.
    EXPECT_EQ(cells(0), (QStringList{"Y", "2.0A (11 bits)", "Y", "N", "N", ""}));
    // With the timer on, an absent Time becomes "0". With the timer off, as in the row before, it
    // stays empty.
    EXPECT_EQ(cells(1), (QStringList{"Y", "2.0A (11 bits)", "Y", "N", "Y", "0"}));
    // Time is present but empty, and that is kept: the "0" replaces an absent attribute, not an
    // empty one.
    EXPECT_EQ(cells(2), (QStringList{"Y", "2.0A (11 bits)", "Y", "N", "Y", ""}));
    EXPECT_EQ(cells(3), (QStringList{"Y", "2.0A (11 bits)", "N", "N", "N", "7"}));

    const accesslist::ReadResult rx =
        accesslist::readList(can::receiveSchema(), "<Receive_Frames><row COBID=\"5\"/></Receive_Frames>");
    ASSERT_TRUE(rx.error.isEmpty());
    // An absent type stays empty here, which the receive rules treat as 29-bit, while the transmit
    // list fills in the 11-bit type. The "0" in column 5 is the default TimeOut.
    EXPECT_EQ(rx.sections[0][0], fromCells({"Y", "5", "", "", "0", "", "", "", "", "", "", "", "", ""}));

    const accesslist::ReadResult mq = accesslist::readList(
        mqttaccess::schema(), "<MQTT_Set_Access><MQTT_Publish><row Index_Topic=\"0\"/></MQTT_Publish><MQTT_Subscribe/>"
                              "</MQTT_Set_Access>");
    ASSERT_TRUE(mq.error.isEmpty());
    // A rule without the Enable attribute loads as disabled, the opposite of the two frame lists.
    // The topic column holds the position as the file has it, "0"; turning it into a topic name is
    // not part of the reading.
    EXPECT_EQ(mq.sections[0][0], fromCells({"N", "0", "", "", "", "", ""}));
}

TEST(ListFiles, ByteItems) {
    // "None" comes first, so byte b is item b + 1: 1440 bytes give 1441 items, and the last one is
    // 1439.
    const QStringList& items = can::byteItems(1440);
    ASSERT_EQ(items.size(), 1441);
    EXPECT_EQ(items[0], QStringLiteral("None"));
    EXPECT_EQ(items[1], QStringLiteral("0"));
    EXPECT_EQ(items.last(), QStringLiteral("1439"));
}

}  // namespace
