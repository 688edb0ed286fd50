// The rules of the BACnet server objects run without a window: one table of cases over both pages,
// each naming the exact message the user reads, the limit of used rows over both pages, the length
// preset and the parameter-file key for long names.
#include "building/BACnetSchema.h"
#include "building/UBACnet_EDE_File.h"
#include "platform/XmlDoc.h"
#include "shell/ULanguage.h"
#include "tests/building/BuildingTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace bacnet;
using accesslist::Row;
using accesslist::Rows;

// Cells go in grid column order behind an empty column 0: type, unit, position, bit, length, Swap
// "N", Mnemonic "obj". The last two are fixed to values that pass, so a refused case can be traced
// to one of the five given cells.
Row row(const char* type, const char* unit, const char* position, const char* bit, const char* length) {
    Row r{QString()};
    for (const char* c : {type, unit, position, bit, length, "N", "obj"}) r << QString::fromUtf8(c);
    return r;
}

// Runs the schema's rules over both pages, read page as section 0 and write page as section 1, and
// turns the first problem into the text the user reads. A list without a problem gives an empty
// string, which is why "" in the case tables stands for "passes".
QString messageFor(const Rows& read, const Rows& write, int maxRows = kRows) {
    const accesslist::Problem p = accesslist::validate(schema(), {read, write}, rules(maxRows));
    if (p.kind == accesslist::Problem::None) return {};
    return accesslist::problemMessage(schema(), p, 4332, {});
}

// The area has 1440 bytes, 0 to 1439. An analog input of 4 bytes at 1436 covers 1436 to 1439 and
// passes; at 1437 it would need byte 1440 and is refused. The binary rows show that Length does
// not count for them: a Binary Out at 1439 passes even with length 99. Integer Value differs by
// page: an empty length passes on the read page but is refused on the write page, where it must be
// 1 to 4.
TEST(BACnetServerRules, EachRowCheckWithItsMessage) {
    Load_Default_Language();
    struct Case {
        const char* name;
        // Chooses the page the row stands on, and with it the page name in the message and the set
        // of rules that applies.
        bool write;
        Row r;
        const char* message;  // "" passes
    } cases[] = {
        {"analog input ending on the last byte", false, row("Analog Input", "62", "1436", "", "4"), ""},
        {"analog input beyond the area", false, row("Analog Input", "62", "1437", "", "4"),
         "Error row 1!! [BACnet in Read] Too many bytes to save starting from the Position indicate"},
        {"binary input without a bit", false, row("Binary Input", "62", "10", "", ""),
         "Error row 1!! [BACnet in Read] Bit must be between 0 and 7"},
        {"binary input on the last byte", false, row("Binary Input", "62", "1439", "3", ""), ""},
        {"binary value bit 8", false, row("Binary Value", "62", "0", "8", "1"),
         "Error row 1!! [BACnet in Read] Bit must be between 0 and 7"},
        {"integer value length not checked", false, row("Integer Value", "62", "0", "", ""), ""},
        {"octet string too long for the area", false, row("Octet String", "0", "1430", "", "11"),
         "Error row 1!! [BACnet in Read] Too many bytes to save starting from the Position indicate"},
        {"life safety point length 3", false, row("Life Safety Point", "0", "0", "", "3"),
         "Error row 1!! [BACnet in Read] Length with variable \"Life Safety Point\" must be 1 or 2"},
        {"large analog value length 8", false, row("Large Analog Value", "0", "0", "", "8"), ""},
        {"type compared as displayed", false, row("analog input", "0", "0", "", "9"), ""},
        {"unit 65536 read", false, row("Analog Input", "65536", "0", "", "4"),
         "Error row 1!! [BACnet in Read] Eng. Unit must be between 0 and 65535"},
        {"unit not a number", false, row("Analog Input", "6x", "0", "", "4"),
         "Error row 1!! [BACnet in Read] Eng. Unit must be between 0 and 65535"},
        {"position 1440", false, row("Analog Input", "1", "1440", "", "4"),
         "Error row 1!! [BACnet in Read] Position must be between 0 and 1439"},
        {"unit 65536 write", true, row("Analog Out", "65536", "0", "", "4"),
         "Error row 1!! [BACnet in Write] Eng. Unit must be between 0 and 65535"},
        {"access door length 2", true, row("Access Door", "0", "0", "", "2"),
         "Error row 1!! [BACnet in Write] Length with variable \"Access Door\" must be equal to 1"},
        {"write integer value checked", true, row("Integer Value", "0", "0", "", ""),
         "Error row 1!! [BACnet in Write] Length with variable \"Integer Value\" must be between 1 and 4"},
        {"write binary out beyond nothing", true, row("Binary Out", "0", "1439", "7", "99"), ""},
        {"write position", true, row("Analog Value", "0", "-1", "", "4"),
         "Error row 1!! [BACnet in Write] Position must be between 0 and 1439"},
        {"write beyond the area", true, row("Large Analog Value", "0", "1435", "", "8"),
         "Error row 1!! [BACnet in Write] Too many bytes to save starting from the Position indicate"},
    };
    // Each case is validated as a list of its own, so the expected messages always name row 1.
    for (const Case& c : cases) {
        const Rows one = {c.r};
        // The other page stays empty, so it can add no problem of its own. The texts are compared
        // whole, so a changed wording in the language table breaks the case too.
        EXPECT_EQ(messageFor(c.write ? Rows{} : one, c.write ? one : Rows{}), QString::fromUtf8(c.message)) << c.name;
    }
}

// The EDE export names each object after its Mnemonic and refuses a name that would break its
// line; the window refuses such a name first, and what it accepts the export writes.
TEST(BACnetServerRules, AMnemonicTheEDEExportWouldRefuseIsRefusedFirst) {
    // The expected texts are those of the default language, so it has to be loaded before the
    // first message is built.
    Load_Default_Language();
    const struct {
        const char* name;
        bool write;
        // UTF-8 bytes, decoded with fromUtf8 further down; reading them as Latin-1 would turn one
        // letter into several and change what the code page check sees.
        const char* mnemonic;
        const char* message;  // "" passes
    } cases[] = {
        {"plain", false, "Boiler 1 temp.", ""},
        {"Windows-1252 letters", true, "\xe2\x82\xac \xc3\xa9t\xc3\xa9", ""},
        {"a semicolon", false, "Temp;Room",
         "Error row 2!! [BACnet in Read] The Mnemonic cannot stand in the EDE file: it holds \";\", which would split "
         "its line"},
        {"a line break", true, "Temp\r\nRoom",
         "Error row 2!! [BACnet in Write] The Mnemonic cannot stand in the EDE file: it holds a line break, which "
         "would split the file"},
        {"a letter outside the code page", false, "Temp\xce\xa9",
         "Error row 2!! [BACnet in Read] The Mnemonic cannot stand in the EDE file: it holds the character "
         "U+03A9, which the file's code page (Windows-1252) cannot hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The named row starts at byte 4, right behind the first row's bytes 0 to 3, and its other
        // cells are valid. That leaves the Mnemonic as the one thing that can be refused.
        Row named = c.write ? row("Analog Out", "62", "4", "", "4") : row("Analog Input", "62", "4", "", "4");
        named[cMnemonic] = QString::fromUtf8(c.mnemonic);
        // A valid row goes first, so the message has to say row 2. A check that reported a fixed
        // row or the first row of the page would be noticed here.
        const Rows page = {c.write ? row("Analog Out", "62", "0", "", "4") : row("Analog Input", "62", "0", "", "4"),
                           named};
        const Rows read = c.write ? Rows{} : page, write = c.write ? page : Rows{};
        EXPECT_EQ(messageFor(read, write), QString::fromUtf8(c.message));
        // The export agrees.
        plat::XmlDocument doc;
        // The list is written to XML even when validation has just refused it, because the export
        // must reach its own verdict on the same name.
        accesslist::writeList(schema(), {read, write}, doc);
        QString error;
        // A fixed time keeps the export independent of the clock.
        const QDateTime when(QDate(2024, 1, 2), QTime(9, 30));
        const bool exported =
            Build_EDE_Bytes(std::nullopt, doc.toBytes(), QStringLiteral("Plant"), when, &error).has_value();
        // `!*c.message` is true for an empty message, so a name that passes validation must be
        // exported and a refused one must not. Changing the name rule on one side alone fails
        // here.
        EXPECT_EQ(exported, !*c.message) << error.toStdString();
    }
}

// `n` objects of one kind, each with a name of its own.
Rows objects(int n, const Row& like, const char* prefix) {
    // The copies share one Position, and the lists below still pass up to the limit, so several
    // objects on the same bytes are not refused. Only the name is made different: "in0", "in1" and
    // so on.
    Rows rows(size_t(n), like);
    for (int i = 0; i < n; ++i) rows[size_t(i)][cMnemonic] = QString::fromLatin1(prefix) + QString::number(i);
    return rows;
}

// The limit applies to the sum of both pages and is inclusive: 1500 + 600 = 2100 is refused
// although neither page alone exceeds 2000, while 1500 + 500 = 2000 passes.
TEST(BACnetServerRules, UsedRowsOfBothPagesAgainstTheLimit) {
    Load_Default_Language();
    const Row in = row("Analog Input", "62", "0", "", "4"), out = row("Analog Out", "62", "0", "", "4");
    EXPECT_EQ(messageFor(objects(1500, in, "in"), objects(600, out, "out")),
              QStringLiteral("Error!! Too many Requests. Max requests 2000"));
    EXPECT_EQ(messageFor(objects(1500, in, "in"), objects(500, out, "out")), QString());
    // With long names the limit is 1000, and 600 + 401 = 1001 is the smallest sum beyond it.
    EXPECT_EQ(messageFor(objects(600, in, "in"), objects(401, out, "out"), kRowsLongNames),
              QStringLiteral("Error!! Too many Requests. Max requests 1000"));
    // Each validation counts afresh.
    const std::vector<accesslist::SectionRules> r = rules(kRows);
    // The same rules object serves both passes. Each list holds exactly 2000 rows, so a count
    // carried over from the first pass would reach 4000 and refuse the second.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(accesslist::validate(schema(), {objects(1000, in, "in"), objects(1000, out, "out")}, r).kind,
                  accesslist::Problem::None);
}

TEST(BACnetServerRules, LengthPresetOfTheWritePage) {
    const struct {
        const char* type;
        const char* length;  // nullptr: no preset
    } cases[] = {{"Large Analog Value", "8"}, {"Analog Out", "4"}, {"Multi State Value", "4"},
                 {"Binary Value", "1"},       {"CharacterString Value", "1"}, {"Octet String", "1"},
                 {"Analog Input", nullptr},   {"", nullptr}};
    for (const auto& c : cases) {
        // An empty optional means that the Length cell is to be left alone, which is different
        // from a preset that is an empty text.
        const std::optional<QString> l = writeLengthPreset(QString::fromLatin1(c.type));
        if (c.length) {
            // ASSERT leaves the test here, so the next line does not dereference an empty
            // optional.
            ASSERT_TRUE(l) << c.type;
            EXPECT_EQ(*l, QString::fromLatin1(c.length)) << c.type;
        } else {
            EXPECT_FALSE(l) << c.type;
        }
    }
    // The sizes are pinned so that a type added to or dropped from either page is noticed and its
    // length preset and checks are considered as well.
    EXPECT_EQ(readTypes().size(), 15);
    EXPECT_EQ(writeTypes().size(), 12);
}

// Only the exact text "1" switches long names on. A leading blank, a missing key and a file that
// is not well-formed XML all count as off, without an error.
TEST(BACnetServerRules, LongNamesFromTheParameterFile) {
    const struct {
        const char* xml;
        bool longNames;
    } cases[] = {{"<ParGen><BACnet_Desc_Chars_Limit>1</BACnet_Desc_Chars_Limit></ParGen>", true},
                 {"<ParGen><BACnet_Desc_Chars_Limit>0</BACnet_Desc_Chars_Limit></ParGen>", false},
                 {"<ParGen><BACnet_Desc_Chars_Limit> 1</BACnet_Desc_Chars_Limit></ParGen>", false},
                 {"<ParGen/>", false},
                 {"<ParGen><BACnet_Desc_Chars_Limit>1</ParGen>", false}};
    for (const auto& c : cases) EXPECT_EQ(longNames(QByteArray(c.xml)), c.longNames) << c.xml;
}

}  // namespace
