// The J1939 receive and transmit lists without a window: the rules of a row with the exact message
// the user reads, the byte total over the rows, and what the loading makes of older and sparse files.
#include "fieldbus/J1939Schemas.h"
#include "shell/ULanguage.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using accesslist::Row;
using accesslist::Rows;

// Checks the two J1939 rule sets through accesslist alone: a row is built as text, validated, and
// its problem turned into the message that is compared. The rule tests take a valid row, change a
// few cells and go through messageFor, where an empty message means accepted. The byte total is
// tested with many rows at once, since it depends on the rows before. The last test starts from
// file text instead, reading it into rows and writing those back. fromCells adds an empty cell at
// index 0, so indices equal grid columns.
Row fromCells(std::initializer_list<const char*> cells) {
    Row r{QString()};
    for (const char* c : cells) r << QString::fromUtf8(c);
    return r;
}

// Both base rows must stay valid and carry 8 bytes: the cases rely on the changed cells being the
// only fault, and the totals further down count in eights.
const Row kReceive = fromCells({"0", "0xFEF1", "0", "N", "0", "8", "N", "N", "1000", "m"});
const Row kTransmit = fromCells({"6", "0", "0xFEF1", "0", "8", "N", "N", "N", "", "m"});

struct Case {
    const char* name;
    // Keyed by column index, from 1 to 10; column 0 is the row number.
    std::map<int, const char*> cells;  // changes to the valid row
    const char* message;               // empty: accepted
};

// With no problem found the result is an empty string, which is how an accepted row is told from a
// refused one.
QString messageFor(const accesslist::Schema& schema, const std::vector<accesslist::SectionRules>& rules, int prefix,
                   const Rows& rows) {
    const accesslist::Problem p = accesslist::validate(schema, {rows}, rules);
    return accesslist::problemMessage(schema, p, prefix, {});
}

QString messageFor(bool receive, const Case& c) {
    // A copy, so one case cannot affect the next.
    Row row = receive ? kReceive : kTransmit;
    for (const auto& [col, text] : c.cells) row[col] = QString::fromUtf8(text);
    // 1440 is the byte limit handed to the rules and returns in their messages. The other number
    // selects the list's texts: 2635 follows the receive column hints, which end at 2634, and 2735
    // does the same for transmit.
    return receive ? messageFor(j1939::receiveSchema(), j1939::receiveRules(1440), 2635, {row})
                   : messageFor(j1939::transmitSchema(), j1939::transmitRules(1440), 2735, {row});
}

class J1939Rules : public ::testing::Test {
protected:
    // Without the loaded language table the exact messages could not be compared.
    void SetUp() override { Load_Default_Language(); }
};

// A row follows one of two sets of byte rules, chosen by column 4. Exactly "Y" selects the
// transport protocol, where start plus count may reach 1785: 1779 + 6 passes and 1780 + 6 = 1786
// fails. Anything else, even "y", selects the single frame, where the sum may reach 8: 7 + 1
// passes and 2 + 7 = 9 fails.
TEST_F(J1939Rules, Receive) {
    // Blanks are treated differently by column: in the PGN one blank is a filled key, while in
    // Start Byte and N Byte it counts as empty, and both must then be empty. The order of the
    // checks shows in start 8 with 1 byte: the sum of 9 is too large as well, but the message is
    // about the start. Time is checked only while On Request is Y, so "abc" passes without it.
    const Case cases[] = {
        {"the valid row", {}, ""},
        {"Data Page empty", {{1, ""}}, "Error in row 1!! Data Page must be 0 or 1"},
        {"PGN 0xFFFF", {{2, "0xFFFF"}}, ""},
        {"PGN 0x10000", {{2, "0x10000"}}, "Error in row 1!! PGN must be between 0x0000 and 0xFFFF"},
        {"a key of one blank is a filled key that reads -1", {{2, " "}},
         "Error in row 1!! PGN must be between 0x0000 and 0xFFFF"},
        {"Source Address 256", {{3, "256"}}, "Error in row 1!! Source Address must be between 0 and 255"},
        {"TP: Start 1786", {{4, "Y"}, {5, "1786"}, {6, "0"}},
         "Error in row 1!! Start Byte must be between 0 and 1785"},
        {"TP: Start 1780 + 6", {{4, "Y"}, {5, "1780"}, {6, "6"}},
         "Error in row 1!! Start Byte plus Number Bytes must be between 0 and 1785"},
        {"TP: Start 1779 + 6", {{4, "Y"}, {5, "1779"}, {6, "6"}}, ""},
        // The sum of the two must not wrap round to a small number and pass.
        {"TP: Start 1 + the largest N Byte", {{4, "Y"}, {5, "1"}, {6, "2147483647"}},
         "Error in row 1!! Start Byte plus Number Bytes must be between 0 and 1785"},
        {"TP: N Byte not a number", {{4, "Y"}, {6, "abc"}},
         "Error in row 1!! Start Byte plus Number Bytes must be between 0 and 1785"},
        {"TP flag other than Y is off", {{4, "y"}, {5, "0"}, {6, "100"}},
         "Error in row 1!! The Number Bytes must be between 1 and 8"},
        {"no TP: Start 3, N Byte empty", {{5, "3"}, {6, ""}},
         "Error in row 1!! Start Byte and Number Bytes must be both compiled"},
        {"no TP: Start empty, N Byte 3", {{5, " "}, {6, "3"}},
         "Error in row 1!! Start Byte and Number Bytes must be both compiled"},
        {"no TP: both empty", {{5, ""}, {6, " "}}, ""},
        {"no TP: N Byte 9", {{5, "0"}, {6, "9"}}, "Error in row 1!! The Number Bytes must be between 1 and 8"},
        {"no TP: N Byte 0", {{5, "0"}, {6, "0"}}, "Error in row 1!! The Number Bytes must be between 1 and 8"},
        {"no TP: Start 2 + 7", {{5, "2"}, {6, "7"}},
         "Error in row 1!! The Number Bytes plus Start Byte must be minor of 9"},
        {"no TP: Start -1 with 2", {{5, "-1"}, {6, "2"}}, "Error in row 1!! The Start Byte must be between 0 and 7"},
        {"no TP: Start abc with 2", {{5, "abc"}, {6, "2"}}, "Error in row 1!! The Start Byte must be between 0 and 7"},
        {"no TP: Start 8 with 1", {{5, "8"}, {6, "1"}}, "Error in row 1!! The Start Byte must be between 0 and 7"},
        {"no TP: Start 0 with 8", {{5, "0"}, {6, "8"}}, ""},
        {"no TP: Start 7 with 1", {{5, "7"}, {6, "1"}}, ""},
        {"On Request, Time 1", {{8, "Y"}, {9, "1"}}, "Error in row 1!! Time(ms) must be between 0 and 10000000"},
        {"On Request, Time 2", {{8, "Y"}, {9, "2"}}, ""},
        {"On Request, Time 10000001", {{8, "Y"}, {9, "10000001"}},
         "Error in row 1!! Time(ms) must be between 0 and 10000000"},
        {"no request, Time abc", {{8, "N"}, {9, "abc"}}, ""},
        {"Cancel Data and mnemonic are free", {{7, "?"}, {10, ""}}, ""},
    };
    // EXPECT lets the remaining cases run after a failure, and the case name tells which one
    // failed.
    for (const Case& c : cases) EXPECT_EQ(messageFor(true, c), QString::fromUtf8(c.message)) << c.name;
}

// The PGN range is wider here than in the receive list: 0x10000 passes, and the limit is 0x1FFFF
// instead of 0xFFFF.
TEST_F(J1939Rules, Transmit) {
    // The byte count must lie from 1 to the 1440 given to the rules, so 0 and 1441 both fail. Send
    // Timer is checked only when On Timer is Y; the base row has N, which is why "abc" is accepted
    // in it.
    const Case cases[] = {
        {"the valid row", {}, ""},
        {"Priority 8", {{1, "8"}}, "Error in row 1!! Priority must be between 0 and 7"},
        {"Priority empty", {{1, ""}}, "Error in row 1!! Priority must be between 0 and 7"},
        {"Data Page empty", {{2, ""}}, "Error in row 1!! Data Page must be 0 or 1"},
        {"PGN 0x10000", {{3, "0x10000"}}, ""},
        {"PGN 0x1FFFF", {{3, "0x1FFFF"}}, ""},
        {"PGN 0x20000", {{3, "0x20000"}}, "Error in row 1!! PGN must be between 0x00000 and 0x1FFFF"},
        {"a PGN of one blank is a filled key that reads -1", {{3, " "}},
         "Error in row 1!! PGN must be between 0x00000 and 0x1FFFF"},
        {"Source Address -1", {{4, "-1"}}, "Error in row 1!! Source Address must be between 0 and 255"},
        {"N Bytes 0", {{5, "0"}}, "Error in row 1!! Num Byte must be between 0 and 1440"},
        {"N Bytes 1441", {{5, "1441"}}, "Error in row 1!! Num Byte must be between 0 and 1440"},
        {"N Bytes 1440", {{5, "1440"}}, ""},
        {"On Timer, Send Timer 0", {{8, "Y"}, {9, "0"}}, "Error in row 1!! Send Timer must be between 1 and 65535 ms"},
        {"On Timer, Send Timer 65536", {{8, "Y"}, {9, "65536"}},
         "Error in row 1!! Send Timer must be between 1 and 65535 ms"},
        {"On Timer, Send Timer 65535", {{8, "Y"}, {9, "65535"}}, ""},
        {"no timer, Send Timer abc", {{9, "abc"}}, ""},
        {"request and data-change flags are free", {{6, "?"}, {7, ""}}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(messageFor(false, c), QString::fromUtf8(c.message)) << c.name;
}

// The bytes of the rows add up; the message names no row and comes at the first row past the area.
TEST_F(J1939Rules, TheBytesOfTheRowsFitTheExchangeArea) {
    const auto rows = [](int n, const Row& row) { return Rows(size_t(n), row); };
    const auto receive = [](const Rows& r) {
        return accesslist::validate(j1939::receiveSchema(), {r}, j1939::receiveRules(1440));
    };
    const QString tooMany = QStringLiteral("Error!! Too many bytes of data, the max number is 1440");

    Rows full = rows(180, kReceive);  // 180 x 8 = 1440
    EXPECT_EQ(receive(full).kind, accesslist::Problem::None);
    // A row without start and count takes no byte.
    Row nothing = kReceive;
    // Both cells are cleared together, because clearing just one would break the rule that they
    // are filled in as a pair.
    nothing[5] = nothing[6] = QString();
    full.push_back(nothing);
    EXPECT_EQ(receive(full).kind, accesslist::Problem::None);
    Row one = kReceive;
    // The area is exactly full at this point, so a single byte is enough to pass the limit.
    one[6] = QStringLiteral("1");
    full.push_back(one);
    const accesslist::Problem p = receive(full);
    // 180 full rows, one without bytes and this one make 182; rows count from 1. The problem still
    // knows its row although the message leaves it out.
    EXPECT_EQ(p.row, 182);
    EXPECT_EQ(accesslist::problemMessage(j1939::receiveSchema(), p, 2635, {}), tooMany);

    // Transport-protocol rows count their N Byte too.
    Row big = kReceive;
    big[4] = QStringLiteral("Y");
    big[6] = QStringLiteral("1000");
    // 1000 + 8 = 1008 bytes, still within 1440, so the message is empty.
    EXPECT_EQ(accesslist::problemMessage(j1939::receiveSchema(), receive({big, kReceive}), 2635, {}), QString());
    Row rest = big;
    // 1008 + 433 = 1441, one byte too many. Each row is valid by itself, so only the running total
    // can refuse this list.
    rest[6] = QStringLiteral("433");
    EXPECT_EQ(accesslist::problemMessage(j1939::receiveSchema(), receive({big, kReceive, rest}), 2635, {}), tooMany);

    Row all = kTransmit;
    // One row may take the whole area by itself; the 8 bytes of the next row then go past the
    // limit, which puts the problem at row 2.
    all[5] = QStringLiteral("1440");
    const accesslist::Problem t =
        accesslist::validate(j1939::transmitSchema(), {{all, kTransmit}}, j1939::transmitRules(1440));
    EXPECT_EQ(t.row, 2);
    EXPECT_EQ(accesslist::problemMessage(j1939::transmitSchema(), t, 2735, {}), tooMany);
}

TEST_F(J1939Rules, LoadingTakesTheDefaultsAndTheOlderTriggerAttribute) {
    // A default fills a missing attribute, not an empty one: the first row gets 1000 for the time,
    // while the second keeps its empty OnReq_Time. The blank PGN is kept as a key and does not end
    // the list.
    const accesslist::ReadResult rx = accesslist::readList(
        j1939::receiveSchema(), "<Receive_J1939><row PGN=\"0xFEF1\"/><row DP=\"1\" PGN=\" \" TP=\"Y\" OnReq_Time=\"\"/>"
                                "</Receive_J1939>");
    // Fatal, because sections[0] is read next and is meaningful only after a successful read.
    ASSERT_TRUE(rx.error.isEmpty()) << rx.error.toStdString();
    EXPECT_EQ(rx.sections[0], (Rows{fromCells({"", "0xFEF1", "", "N", "", "", "N", "N", "1000", ""}),
                                    fromCells({"1", " ", "", "Y", "", "", "N", "N", "", ""})}));

    // Where T_Type is present it overrules the separate flags: row 1 loses its On_Request and row
    // 3 its On_Timer. The lower-case "on data change" is recognised and sets the second flag. Row
    // 4 has no T_Type, so its two flags stand. TP_NByte differs from the receive time in that an
    // empty value also becomes 8, while the 4 in row 1 is kept.
    const accesslist::ReadResult tx = accesslist::readList(
        j1939::transmitSchema(),
        "<Transmit_J1939>"
        "<row Priority=\"6\" DP=\"0\" PGN=\"1\" SA=\"0\" TP_NByte=\"4\" T_Type=\"On Timer\" On_Request=\"Y\" "
        "SendTimer=\"100\" Mnemonic=\"old\"/>"
        "<row PGN=\"2\" T_Type=\"on data change\"/>"
        "<row PGN=\"3\" T_Type=\"ON REQUEST\" On_Timer=\"Y\"/>"
        "<row PGN=\"4\" TP_NByte=\"\" On_Request=\"Y\" On_Timer=\"Y\"/>"
        "</Transmit_J1939>");
    ASSERT_TRUE(tx.error.isEmpty()) << tx.error.toStdString();
    EXPECT_EQ(tx.sections[0], (Rows{fromCells({"6", "0", "1", "0", "4", "N", "N", "Y", "100", "old"}),
                                    fromCells({"", "", "2", "", "8", "N", "Y", "N", "", ""}),
                                    fromCells({"", "", "3", "", "8", "N", "N", "N", "", ""}),
                                    fromCells({"", "", "4", "", "8", "Y", "N", "Y", "", ""})}));

    // Written again, the older attribute is gone and the three flags stand in its place.
    plat::XmlDocument doc;
    // Writes the rows exactly as they were read, so the output shows what loading an older file
    // and saving it does to the file.
    accesslist::writeList(j1939::transmitSchema(), tx.sections, doc);
    const QByteArray bytes = doc.toBytes();
    EXPECT_FALSE(bytes.contains("T_Type"));
    EXPECT_TRUE(bytes.startsWith("<Transmit_J1939><row Priority=\"6\" DP=\"0\" PGN=\"1\" SA=\"0\" TP_NByte=\"4\" "
                                 "On_Request=\"N\" On_Data_Change=\"N\" On_Timer=\"Y\" SendTimer=\"100\" "
                                 "Mnemonic=\"old\"/>"));
    // The version comment comes from the writing side, since the text read above had none.
    EXPECT_TRUE(bytes.endsWith("</Transmit_J1939><!--SW_VERSION = 1.104-->"));
}

}  // namespace
