// The rule tables of the NMEA 2000 receive and transmit lists, run without a window: a valid row,
// each case changing a cell or two, and the exact message the user would read.
#include "building/NMEASchemas.h"
#include "fieldbus/CANopenSchemas.h"
#include "shell/ULanguage.h"
#include "tests/building/BuildingTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using accesslist::Row;
using accesslist::Rows;

// The row starts with an empty cell 0 for the row number, so the first text given lands in column
// 1 and the column numbers in the cases match the grid's.
Row fromCells(std::initializer_list<const char*> cells) {
    Row r{QString()};
    for (const char* c : cells) r << QString::fromUtf8(c);
    return r;
}

// One variation of a valid row. The map key is the column to overwrite, so a case states only what
// differs, and name is printed when the case fails.
struct Case {
    const char* name;
    std::map<int, const char*> cells;  // changes to the valid row
    const char* message;               // empty: accepted
};

// Runs the checks and turns their result into the user's text, which is empty when the list is
// accepted. No column headers are passed, so a test of the message that names the key column has
// to call problemMessage() itself.
QString messageFor(const accesslist::Schema& schema, const std::vector<accesslist::SectionRules>& rules, int prefix,
                   const Rows& rows) {
    return accesslist::problemMessage(schema, accesslist::validate(schema, {rows}, rules), prefix, {});
}

// The row is taken by value, so the caller's valid row stays as it was for the next case.
Row changed(Row row, const std::map<int, const char*>& cells) {
    for (const auto& [col, text] : cells) row[col] = QString::fromUtf8(text);
    return row;
}

class NMEARules : public ::testing::Test {
protected:
    // The rules name their messages by number, so the language texts must be loaded before a test
    // can compare the wording.
    void SetUp() override { Load_Default_Language(); }
};

TEST_F(NMEARules, ReceiveRow) {
    // PGN, SA, TP, FP, Start Byte, N Byte, Cancel Data, Mnemonic: a single frame kept whole.
    const Row valid = fromCells({"127250", "1", "N", "N", "", "", "N", "heading"});
    // The limits are tried on both sides. With TP ticked, 1500 + 285 = 1785 passes and 286 fails;
    // with FP, 200 + 23 = 223 passes and 24 fails. In a single frame 1 + 7 = 8 passes, while 8 + 1
    // = 9 is refused although each number is within 1 to 8. Only a capital "Y" is a tick, so "y"
    // leaves the row a single frame, where a start of 200 is out of range.
    const Case cases[] = {
        {"whole single frame", {}, ""},
        {"PGN 0x1FFFF in decimal", {{1, "131071"}}, ""},
        {"PGN 131072", {{1, "131072"}}, "Error in row 1!! PGN must be between 0x00000 and 0x1FFFF"},
        {"PGN in hexadecimal", {{1, "0x1F010"}}, "Error in row 1!! PGN must be between 0x00000 and 0x1FFFF"},
        {"PGN with a leading blank and a sign", {{1, " +59904"}}, ""},
        {"SA 239", {{2, "239"}}, ""},
        {"SA 240", {{2, "240"}}, "Error in row 1!! Source Address must be between 0 and 239"},
        {"SA empty", {{2, ""}}, "Error in row 1!! Source Address must be between 0 and 239"},
        {"TP and FP both ticked: transport limits", {{3, "Y"}, {4, "Y"}, {5, "1500"}, {6, "285"}}, ""},
        {"TP and FP, past 1785", {{3, "Y"}, {4, "Y"}, {5, "1500"}, {6, "286"}},
         "Error in row 1!! Start Byte plus Number Bytes must be between 0 and 1785"},
        {"TP Start 1786", {{3, "Y"}, {5, "1786"}, {6, "0"}},
         "Error in row 1!! Start Byte must be between 0 and 1785"},
        {"TP without N Byte", {{3, "Y"}, {5, "0"}},
         "Error in row 1!! Start Byte plus Number Bytes must be between 0 and 1785"},
        {"TP Start empty", {{3, "Y"}, {6, "8"}}, "Error in row 1!! Start Byte must be between 0 and 1785"},
        {"FP within 223", {{4, "Y"}, {5, "200"}, {6, "23"}}, ""},
        {"FP Start 224", {{4, "Y"}, {5, "224"}, {6, "0"}}, "Error in row 1!! Start Byte must be between 0 and 223"},
        {"FP past 223", {{4, "Y"}, {5, "200"}, {6, "24"}},
         "Error in row 1!! Start Byte plus Number Bytes must be between 0 and 223"},
        {"FP ticked in lower case is a single frame", {{4, "y"}, {5, "200"}, {6, "1"}},
         "Error in row 1!! The Start Byte must be between 1 and 8"},
        {"single frame Start 8 N 1", {{5, "8"}, {6, "1"}},
         "Error in row 1!! The Number Bytes plus Start Byte must be minor of 9"},
        {"single frame Start 1 N 7", {{5, "1"}, {6, "7"}}, ""},
        {"single frame Start 0", {{5, "0"}, {6, "1"}}, "Error in row 1!! The Start Byte must be between 1 and 8"},
        {"single frame N 0", {{5, "1"}, {6, "0"}}, "Error in row 1!! The Number Bytes must be between 1 and 8"},
        {"single frame N 9", {{5, "1"}, {6, "9"}}, "Error in row 1!! The Number Bytes must be between 1 and 8"},
        {"single frame Start empty, N 2", {{6, "2"}}, "Error in row 1!! Start Byte and Number Bytes must be both compiled"},
        {"single frame Start blank, N 2", {{5, "  "}, {6, "2"}},
         "Error in row 1!! Start Byte and Number Bytes must be both compiled"},
        {"single frame N empty", {{5, "3"}}, "Error in row 1!! Start Byte and Number Bytes must be both compiled"},
        {"single frame both blank", {{5, " "}, {6, "\t"}}, ""},
        {"Start in hexadecimal", {{5, "$1"}, {6, "1"}}, "Error in row 1!! The Start Byte must be between 1 and 8"},
        {"Start with a trailing blank", {{5, "1 "}, {6, "1"}}, "Error in row 1!! The Start Byte must be between 1 and 8"},
    };
    // EXPECT rather than ASSERT, so one wrong message does not hide the results of the cases after
    // it.
    for (const Case& c : cases)
        EXPECT_EQ(messageFor(nmea::receiveSchema(), nmea::receiveRules(512), 3531, {changed(valid, c.cells)}),
                  QString::fromUtf8(c.message))
            << c.name;
}

TEST_F(NMEARules, ReceiveByteTotal) {
    const Row whole = fromCells({"127250", "1", "N", "N", "", "", "N", ""});
    // 1 + 7 = 8 is the largest sum a single frame may have. Counting 7 + 8 bytes per row would
    // make 62 rows 930 bytes and refuse the list.
    const Row part = fromCells({"127250", "1", "N", "N", "1", "7", "N", ""});
    const Row tp300 = fromCells({"126208", "1", "Y", "N", "0", "300", "N", ""});
    const QString tooMany = QStringLiteral("Error!! Too many bytes of data, the max number is 512");
    // 62 whole frames: 496 bytes.
    EXPECT_EQ(messageFor(nmea::receiveSchema(), nmea::receiveRules(512), 3531, Rows(62, whole)), QString());
    // 62 rows keeping 7 bytes each: 434 bytes (they count what they keep, not 7 + 8).
    EXPECT_EQ(messageFor(nmea::receiveSchema(), nmea::receiveRules(512), 3531, Rows(62, part)), QString());
    // Two transport rows of 300 bytes: the second passes 512, told without a row number.
    const accesslist::Problem p = accesslist::validate(nmea::receiveSchema(), {{tp300, tp300}}, nmea::receiveRules(512));
    // The problem still carries the row that passed the limit, though the text built from it below
    // names none.
    EXPECT_EQ(p.row, 2);
    EXPECT_EQ(accesslist::problemMessage(nmea::receiveSchema(), p, 3531, {}), tooMany);
    // 512 exactly passes; one more byte does not.
    Rows exact = {tp300, changed(tp300, {{6, "212"}})};
    // 300 + 212 = 512, so the limit itself is allowed.
    EXPECT_EQ(messageFor(nmea::receiveSchema(), nmea::receiveRules(512), 3531, exact), QString());
    // The added row is valid by itself, start 0 with 1 byte; only the sum of 513 is refused.
    exact.push_back(changed(tp300, {{6, "1"}}));
    EXPECT_EQ(messageFor(nmea::receiveSchema(), nmea::receiveRules(512), 3531, exact), tooMany);
    // A row after the first empty PGN counts nothing: the list ends there.
    const QStringList headers = {QStringLiteral("N"), QStringLiteral("PGN")};
    // The two filled rows would add up to 600 bytes, yet the answer is about the gap: the third
    // row lies below the end of the list and is refused for that.
    const accesslist::Problem gap =
        accesslist::validate(nmea::receiveSchema(), {{tp300, accesslist::resetRow(nmea::receiveSchema().sections[0]), tp300}},
                             nmea::receiveRules(512));
    // This message names the key column in words, so the headers are needed here; index 1 holds
    // the name of column 1.
    EXPECT_EQ(accesslist::problemMessage(nmea::receiveSchema(), gap, 3531, headers),
              QStringLiteral("Error in row 3!! The PGN of row 2 above is empty, which ends the list: this row and "
                             "every row below row 2 would not be saved. Fill in the PGN of row 2 or delete that row."));
}

TEST_F(NMEARules, TransmitRow) {
    // Priority, PGN, SA, FP, Num Byte, Request, Data Change, On Timer, Send Timer, Mnemonic.
    const Row valid = fromCells({"3", "130306", "1", "N", "8", "N", "N", "Y", "100", "wind"});
    // The valid row has On Timer ticked, so the timer cases need to change only column 9. With the
    // tick removed an empty Send Timer is accepted. An empty Priority would end the list, but this
    // row still holds a frame and is refused instead.
    const Case cases[] = {
        {"valid", {}, ""},
        {"Priority 8", {{1, "8"}}, "Error in row 1!! Priority must be between 0 and 7"},
        {"Priority empty", {{1, ""}}, "Error in row 1!! Priority must be between 0 and 7"},
        {"PGN 131072", {{2, "131072"}}, "Error in row 1!! PGN must be between 0x00000 and 0x1FFFF"},
        {"SA 240", {{3, "240"}}, "Error in row 1!! Source Address must be between 0 and 239"},
        {"Num Byte 513", {{5, "513"}}, "Error in row 1!! Num Byte must be between 0 and 512"},
        {"Num Byte 512", {{5, "512"}}, ""},
        {"Num Byte empty", {{5, ""}}, "Error in row 1!! Num Byte must be between 0 and 512"},
        {"On Timer N, Send Timer empty", {{8, "N"}, {9, ""}}, ""},
        {"On Timer Y, Send Timer 0", {{9, "0"}}, "Error in row 1!! Send Timer must be between 1 and 65535 ms"},
        {"On Timer Y, Send Timer 65536", {{9, "65536"}}, "Error in row 1!! Send Timer must be between 1 and 65535 ms"},
        {"On Timer Y, Send Timer 65535", {{9, "65535"}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageFor(nmea::transmitSchema(), nmea::transmitRules(512), 3635, {changed(valid, c.cells)}),
                  QString::fromUtf8(c.message))
            << c.name;
    // The byte total runs before the timer check of the row that passes it.
    const Row big = changed(valid, {{5, "300"}});
    // The second row breaks two rules: the total reaches 600 and its Send Timer is 0. Only the
    // first failure is reported, so the expected text fixes the order of the two checks.
    EXPECT_EQ(messageFor(nmea::transmitSchema(), nmea::transmitRules(512), 3635, {big, changed(big, {{9, "0"}})}),
              QStringLiteral("Error!! Too many bytes of data, the max number is 512"));
}

// The transmit list is the run of rows up to the first empty Priority; a row with a Priority and no
// PGN is kept unchecked, the rows after it are checked like any other, and a row that would end the
// list while it holds a frame is refused rather than lost.
TEST_F(NMEARules, TransmitListEndsAtTheFirstEmptyPriority) {
    const Row valid = fromCells({"3", "130306", "1", "N", "8", "N", "N", "N", "", "wind"});
    // The empty Num Byte would be refused in a row with a PGN, so accepting this row shows that
    // its cells are not checked.
    const Row noPGN = fromCells({"2", "", "5", "N", "", "N", "N", "N", "", "prio, no PGN"});
    const Row noPriority = changed(valid, {{1, ""}});
    const QStringList headers = {QStringLiteral("N"), QStringLiteral("Priority"), QStringLiteral("PGN")};
    const struct {
        const char* name;
        Rows rows;
        const char* message;  // empty: accepted
        // The length of the list up to the first empty Priority, whether or not the list is
        // accepted. A refused list therefore has a length too: the row with Priority 8 still
        // counts, which gives 3.
        int written;
    } cases[] = {
        {"a row without PGN is written", {valid, noPGN}, "", 2},
        {"rows after it are written", {valid, noPGN, valid}, "", 3},
        {"rows after it are checked", {valid, noPGN, changed(valid, {{1, "8"}})},
         "Error in row 3!! Priority must be between 0 and 7", 3},
        {"a blank PGN is no empty one", {changed(noPGN, {{2, " "}})},
         "Error in row 1!! PGN must be between 0x00000 and 0x1FFFF", 1},
        {"its bytes count for nothing", {changed(noPGN, {{5, "600"}}), changed(valid, {{5, "512"}})}, "", 2},
        {"an empty row ends the list", {valid, Row(11)}, "", 1},
        {"a frame without Priority would be lost with it", {valid, noPriority},
         "Error in row 2!! Priority must be between 0 and 7", 1},
        {"unticked boxes hold no frame", {valid, fromCells({"", "", "", "N", "", "N", "N", "N", "", ""})}, "", 1},
        {"a row below an empty Priority is refused", {valid, Row(11), valid},
         "Error in row 3!! The Priority of row 2 above is empty, which ends the list: this row and every row below "
         "row 2 would not be saved. Fill in the Priority of row 2 or delete that row.",
         1},
    };
    // Message and length come from two separate calls on the same rows, and both must agree on
    // where the list ends. For a valid row, an empty one and a valid one, the length is 1 and the
    // refusal names row 3. The case with 600 bytes and no PGN would break the limit if that row
    // were counted, but only the 512 of the second row are.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const accesslist::Problem p = accesslist::validate(nmea::transmitSchema(), {c.rows}, nmea::transmitRules(512));
        EXPECT_EQ(accesslist::problemMessage(nmea::transmitSchema(), p, 3635, headers), QString::fromUtf8(c.message));
        EXPECT_EQ(accesslist::rowListLength(nmea::transmitSchema().sections[0], c.rows), c.written);
    }
}

// The building lists read numbers as plain decimals; the field-bus lists keep the hexadecimal forms.
TEST_F(NMEARules, HexadecimalFormsAreRefusedHereAndAcceptedInAFieldBusList) {
    const Row tx = fromCells({"3", "130306", "1", "N", "8", "N", "N", "N", "", ""});
    // Read as hexadecimal, each form would be 16 and within 0 to 239, so the refusal comes from
    // the notation and not from the value.
    for (const char* hex : {"$10", "x10", "0x10"}) {
        EXPECT_EQ(messageFor(nmea::transmitSchema(), nmea::transmitRules(512), 3635, {changed(tx, {{3, hex}})}),
                  QStringLiteral("Error in row 1!! Source Address must be between 0 and 239"))
            << hex;
        // The same text goes into column 3 of a row that is valid otherwise, and whose first cell
        // is hexadecimal as well.
        const Row pdo = changed(fromCells({"0x181", "1", "0", "", "", "", "", "", "", "", "0", "m"}), {{3, hex}});
        // This schema takes two lists of rows; the second is left empty, so only the row under
        // test can cause a problem.
        EXPECT_EQ(accesslist::validate(canopen::pdoSchema(), {{pdo}, {}}, canopen::pdoRules(1440, 1440)).kind,
                  accesslist::Problem::None)
            << hex;
    }
}

}  // namespace
