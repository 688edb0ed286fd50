// The access lists' file unit without any window: numbers, reading, writing, the row list, the
// rules and their messages, on a small schema of its own (two sections of three rows, and rows
// straight in the root) so that each case shows its fault.
#include "shell/AccessListFile.h"
#include "shell/ULanguage.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using namespace accesslist;

// Section "A": Key, Flag (a check box, default "N"), Kept (keeps the reset cell), Name (required).
const Schema& sample() {
    // After its columns a section gives its capacity (3 rows), its key column, how the key is
    // trimmed, its enable column (3 in A, 0 for none in B), its flag columns and the label used in
    // messages. Columns count from 1, because cell 0 of a row belongs to no attribute.
    static const Schema s{"Sample.xml", "Sample_Root", "1.234", "row", NumberRule::House,
                          {{"A",
                            {{"Key"}, {"Flag", Missing::Default, "N"}, {"Kept", Missing::KeepReset}, {"Name"}},
                            3, 1, KeyTrim::Trimmed, 3, {2}, "List A"},
                           {"B", {{"Key"}, {"Value"}}, 3, 1, KeyTrim::Trimmed, 0, {}, "List B"}}};
    return s;
}

const Schema& inRoot() {
    // A null section name puts the rows straight under the root, and a null version leaves out the
    // SW_VERSION comment when the list is written. The capacity is 2, and the key is taken as it
    // stands, so a blank one still counts as a key.
    static const Schema s{"Flat.xml", "Flat", nullptr, "Row", NumberRule::Decimal,
                          {{nullptr, {{"Key"}, {"Value", Missing::Default, "0"}}, 2, 1, KeyTrim::AsIs, 0, {}, "Flat"}}};
    return s;
}

Row row(std::initializer_list<const char*> cells) {
    // The empty first cell stands in for cell 0, so the texts passed in land in columns 1, 2 and
    // so on, the numbers the schema and the rules use.
    Row r{QString()};
    for (const char* c : cells) r << QString::fromUtf8(c);
    return r;
}

TEST(AccessListNumbers, HouseAndDecimalRules) {
    // The result is -1 for a text that is no number, while "-5" comes through as -5. Both rules
    // take leading blanks, a sign and leading zeros, and refuse a trailing blank or a value too
    // large for an int. Only the House rule reads hexadecimal: "$FF" is 15 * 16 + 15 = 255, "0x1F"
    // is 31 and "x10" is 16.
    struct Case {
        const char* text;
        int house;
        int decimal;
    } cases[] = {
        {"12", 12, 12},      {" 12", 12, 12},   {"12 ", -1, -1},      {"1.5", -1, -1},    {"", -1, -1},
        {"$FF", 255, -1},    {"0x1F", 31, -1},  {"x10", 16, -1},      {"-5", -5, -5},     {"+7", 7, 7},
        {"0012", 12, 12},    {"abc", -1, -1},   {"99999999999", -1, -1}, {" ", -1, -1},  {"-", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listNumber(QString::fromUtf8(c.text), NumberRule::House), c.house) << '"' << c.text << '"';
        EXPECT_EQ(listNumber(QString::fromUtf8(c.text), NumberRule::Decimal), c.decimal) << '"' << c.text << '"';
    }
}

TEST(AccessListRead, CellsComeAsWrittenAndMissingAttributesFollowTheirKind) {
    // The line break and tab in Name are written as character references, because an XML parser
    // turns literal ones in an attribute into spaces. "Extra" has no column and is dropped. In the
    // second row Name is present but empty, which is not the same as missing, so the required
    // column raises no error.
    const ReadResult r = readList(
        sample(), "<Sample_Root><A><row Key=\" k1 \" Flag=\"Y\" Kept=\"x\" Name=\"a&#13;&#10;b&#9;c\" Extra=\"?\"/>"
                  "<row Key=\"k2\" Name=\"\"/></A><B><row Key=\"b\" Value=\"\"/></B></Sample_Root>");
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.sections.size(), 2u);
    ASSERT_EQ(r.sections[0].size(), 2u);
    EXPECT_EQ(r.sections[0][0], row({" k1 ", "Y", "x", "a\r\nb\tc"}));
    // Flag takes its default; Kept keeps what the reset put there ("Y" in the enable column 3).
    EXPECT_EQ(r.sections[0][1], row({"k2", "N", "Y", ""}));
    EXPECT_EQ(r.sections[1], Rows{row({"b", ""})});
    EXPECT_EQ(r.surplus, (std::vector<int>{0, 0}));
}

TEST(AccessListRead, AFailureStopsWithAMessageAndKeepsTheRowsBeforeIt) {
    // The rows before the fault stay in the result: the third row lacks Name, so two remain. A
    // document that does not parse yields none, even when a complete row stands before the break,
    // since rows are taken only from a parsed document.
    struct Case {
        const char* name;
        QByteArray bytes;
        size_t rowsOfA;
        const char* message;
    } cases[] = {
        {"required attribute", "<Sample_Root><A><row Key=\"1\" Name=\"\"/><row Key=\"2\" Name=\"\"/><row Key=\"3\"/>"
                               "</A><B/></Sample_Root>",
         2, "Error in \"Sample.xml\": section \"A\", row 3: the attribute \"Name\" is missing"},
        {"missing section", "<Sample_Root><A><row Key=\"1\" Name=\"\"/></A></Sample_Root>", 1,
         "Error in \"Sample.xml\": the section \"B\" is missing"},
        {"not well-formed", "<Sample_Root><A><row Key=\"1\" Name=\"\"/></A>", 0, "Error in \"Sample.xml\": "},
        {"empty file", "", 0, "Error in \"Sample.xml\": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = readList(sample(), c.bytes);
        // Only the start is compared, because for a document that does not parse the rest of the
        // message is not fixed by this test.
        EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.message))) << r.error.toStdString();
        // Section A can be indexed even after a failed parse: the result has an entry for it in
        // every one of these cases, empty if nothing was read.
        EXPECT_EQ(r.sections[0].size(), c.rowsOfA);
    }
    // With no section name the message goes straight from the file to the row.
    const ReadResult flat = readList(inRoot(), "<Flat><Row Value=\"1\"/></Flat>");
    EXPECT_EQ(flat.error, QStringLiteral("Error in \"Flat.xml\": row 1: the attribute \"Key\" is missing"));
}

TEST(AccessListRead, RowsBeyondTheCapacityAreCountedNotRead) {
    // Five rows against a capacity of 2: the first two are kept, the other three only raise the
    // surplus count, and this is no error. Value is missing everywhere and takes its default "0".
    const ReadResult r = readList(inRoot(), "<Flat><Row Key=\"1\"/><Row Key=\"2\"/><Row Key=\"3\"/><Row Key=\"4\"/>"
                                            "<Row Key=\"5\"/></Flat>");
    ASSERT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.sections[0], (Rows{row({"1", "0"}), row({"2", "0"})}));
    EXPECT_EQ(r.surplus, std::vector<int>{3});
}

TEST(AccessListWrite, RootCommentSectionsAndTheRowListOnly) {
    plat::XmlDocument doc;
    // Section A: the list ends at row 2 (blank key); the row below is not written.
    writeList(sample(), {{row({"k1", "Y", "", " <&>\"\r\n\t "}), row({" \t", "N", "Y", "x"}), row({"k3", "", "", ""})}, {}},
              doc);
    // Section B has no rows but is still written as an empty element, because reading fails when a
    // section is missing. Carriage return, line feed and tab go out as character references, so
    // they come back unchanged instead of as spaces. The version comment follows the root element.
    EXPECT_EQ(doc.toBytes().toStdString(),
              std::string("<Sample_Root><A><row Key=\"k1\" Flag=\"Y\" Kept=\"\" Name=\" &lt;&amp;>&quot;&#13;&#10;&#09; \"/>"
                         "</A><B/></Sample_Root><!--SW_VERSION = 1.234-->"));
    plat::XmlDocument flat;
    writeList(inRoot(), {{row({" ", "1"})}}, flat);  // a blank key counts when the list does not trim
    EXPECT_EQ(flat.toBytes().toStdString(), std::string("<Flat><Row Key=\" \" Value=\"1\"/></Flat>"));
}

TEST(AccessListWrite, WhatIsWrittenReadsBackTheSame) {
    // The cells are chosen to be easily damaged on the way: a line break, a lone tab, an empty
    // text, and a key "$2" that must stay text and not become a number.
    const std::vector<Rows> rows = {{row({"1", "Y", "q", "multi\r\nline"}), row({"$2", "N", "", "\t"})},
                                    {row({"b", "v"})}};
    plat::XmlDocument doc;
    writeList(sample(), rows, doc);
    const ReadResult back = readList(sample(), doc.toBytes());
    ASSERT_TRUE(back.error.isEmpty()) << back.error.toStdString();
    EXPECT_EQ(back.sections, rows);
}

TEST(AccessListRows, TheRowListAndRowsInUse) {
    const Section& a = sample().sections[0];
    const Rows rows = {row({"1", "", "", ""}), row({"\t ", "Y", "Y", ""}), row({"3", "", "", ""})};
    // The list ends at the first row whose key is blank after trimming. "\t " in row 2 is such a
    // key, so the length is 1 although row 3 has a key again.
    EXPECT_EQ(rowListLength(a, rows), 1);
    EXPECT_FALSE(rowInUse(a, row({"", "Y", "", " "})));   // a ticked flag alone is not use
    EXPECT_TRUE(rowInUse(a, row({"", "", "Y", ""})));     // the enable column is no flag column here
    EXPECT_TRUE(rowInUse(a, row({"", "", "", "name"})));
}

TEST(AccessListRules, FirstFailureStopsAndAGapBelowTheListIsRefused) {
    // The default texts are loaded before some entries are replaced, and once more at the end,
    // because Text_Table is global and other tests read it too.
    Load_Default_Language();
    Text_Table[5291] = QStringLiteral("Error row ");
    Text_Table[5292] = QStringLiteral("!! [List A] Key must be between 1 and 9");
    Text_Table[5293] = QStringLiteral("!! [List B] Value must be between 0 and ");
    Text_Table[5294] = QStringLiteral(" or None");
    // This check puts its upper limit between two texts: 5293, then 99, then 5294, giving "between
    // 0 and 99 or None".
    const std::vector<SectionRules> rules = {
        {{inRange(1, 1, 9, 5292)}, [](const RowView& r) { return r.text(3) != u"Y"; }},
        {{inRangeShowingLimit(2, 0, 99, 5293, 5294)}, {}}};
    // Each case has one expected problem even where the rows hold several, since checking stops at
    // the first: in "first section first" the key 10 in A is told and the 100 in B is not. The
    // literal "a\x01" "b" is split because the b would otherwise be read as part of the
    // hexadecimal escape.
    struct Case {
        const char* name;
        std::vector<Rows> rows;
        Problem::Kind kind;
        const char* message;
    } cases[] = {
        {"all good", {{row({"1", "", "Y", ""})}, {row({"b", "99"})}}, Problem::None, ""},
        {"first section first",
         {{row({"1", "", "Y", ""}), row({"10", "", "Y", ""})}, {row({"b", "100"})}},
         Problem::Check, "Error row 2!! [List A] Key must be between 1 and 9"},
        {"skipped row is not checked", {{row({"10", "", "N", ""})}, {row({"b", "100"})}}, Problem::Check,
         "Error row 1!! [List B] Value must be between 0 and 99 or None"},
        {"gap", {{row({"1", "", "Y", ""}), row({"", "Y", "", ""}), row({"", "", "", "lost"})}, {}}, Problem::Gap,
         "Error row 3!! [List A] The Key of row 2 above is empty, which ends the list: this row and every row "
         "below row 2 would not be saved. Fill in the Key of row 2 or delete that row."},
        // The row whose empty key ends the list is not written either: what it holds would be lost.
        {"row ending the list holds data", {{row({"1", "", "Y", ""}), row({"", "", "Y", "lost"})}, {}}, Problem::Gap,
         "Error row 2!! [List A] The Key of this row is empty, which ends the list: this row and every row below it "
         "would not be saved. Fill in the Key or delete the row."},
        {"blanks and flags alone end the list", {{row({"1", "", "Y", ""}), row({" ", "Y", "", "\t "})}, {}},
         Problem::None, ""},
        // A skipped row is still written, so what it holds must be savable.
        {"unsavable text in a skipped row", {{row({"10", "", "N", "a\x01" "b"})}, {}}, Problem::Unsavable,
         "Error row 1!! [List A] The Name holds a character that cannot be saved (U+0001)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = validate(sample(), c.rows, rules);
        EXPECT_EQ(p.kind, c.kind);
        // The headers are indexed like the cells, so entry 0 belongs to the cell before the first
        // column. The blanks around " Key " are there to show that the message trims a header
        // before naming the column.
        const QStringList headers = {QStringLiteral("N"), QStringLiteral(" Key "), QStringLiteral("Flag"),
                                     QStringLiteral("Kept"), QStringLiteral("Name")};
        EXPECT_EQ(problemMessage(sample(), p, 5291, headers), QString::fromUtf8(c.message));
    }
    Load_Default_Language();
}

// A check over the whole list runs once every row has passed and before the gap check; it names a
// row of its own and may bring its own prefix text.
TEST(AccessListRules, AListCheckRunsAfterTheRowsAndBeforeTheGap) {
    Load_Default_Language();
    Text_Table[5291] = QStringLiteral("Error row ");
    Text_Table[5292] = QStringLiteral("!! Key must be between 1 and 9");
    Text_Table[5295] = QStringLiteral("Error in rows ");
    Text_Table[5296] = QStringLiteral(" and ");
    Text_Table[5297] = QStringLiteral("!! Same Key");
    SectionRules a{{inRange(1, 1, 9, 5292)}, {}};
    // Counts the calls of the list check, which shows when it is reached: 0 if a row check failed
    // first, 1 otherwise, even where the gap is what gets reported.
    int runs = 0;
    // The first two rows of the list that share a key.
    a.listCheck = [&runs](const Rows& rows, int end, NumberRule) -> std::optional<ListFailure> {
        ++runs;
        // The search stops at end, the length of the row list, not at rows.size(). In the gap case
        // end is 1, so no pair is compared and the rows under the blank key play no part.
        for (int b = 0; b < end; ++b)
            for (int e = b + 1; e < end; ++e)
                if (rows[size_t(b)][1] == rows[size_t(e)][1]) {
                    // Indexes count from 0 and messages from 1, hence the + 1. For the keys 4, 5,
                    // 4 the pair is b = 0 and e = 2: row 1 goes into the ListFailure and 3 into
                    // the Failure, and with the texts 5295, 5296 and 5297 the message reads "Error
                    // in rows 1 and 3!! Same Key".
                    Failure f{5296, e + 1, 5297};
                    f.prefix = 5295;
                    return ListFailure{b + 1, f};
                }
        return std::nullopt;
    };
    const std::vector<SectionRules> rules = {a, {}};
    const QStringList headers = {QStringLiteral("N"), QStringLiteral("Key"), QStringLiteral("Flag"),
                                 QStringLiteral("Kept"), QStringLiteral("Name")};
    struct Case {
        const char* name;
        Rows rows;
        int runs;
        const char* message;
    } cases[] = {
        {"a row check comes first", {row({"4", "", "", ""}), row({"4", "", "", ""}), row({"10", "", "", ""})}, 0,
         "Error row 3!! Key must be between 1 and 9"},
        {"then the list check", {row({"4", "", "", ""}), row({"5", "", "", ""}), row({"4", "", "", ""})}, 1,
         "Error in rows 1 and 3!! Same Key"},
        {"then the gap", {row({"4", "", "", ""}), row({"", "", "", ""}), row({"", "", "", "lost"})}, 1,
         "Error row 3!! [List A] The Key of row 2 above is empty, which ends the list: this row and every row "
         "below row 2 would not be saved. Fill in the Key of row 2 or delete that row."},
        {"all good", {row({"4", "", "", ""}), row({"5", "", "", ""})}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda holds runs by reference and serves every case, so the count must start at 0
        // each time.
        runs = 0;
        const Problem p = validate(sample(), {c.rows, {}}, rules);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(problemMessage(sample(), p, 5291, headers), QString::fromUtf8(c.message));
    }
    // A window without a prefix text of its own gives its prefix as text.
    const Problem p = validate(sample(), {{row({"10", "", "", ""})}, {}}, rules);
    EXPECT_EQ(problemMessage(sample(), p, QStringLiteral("Rules - Error Row "), headers),
              QStringLiteral("Rules - Error Row 1!! Key must be between 1 and 9"));
    Load_Default_Language();
}

// A list without a key column, a reset text of its own and no label: every row is the list.
const Schema& keyless() {
    // Value has two texts of "0": the first replaces a missing attribute on reading, the second is
    // what a reset row holds. The empty label keeps the "[...]" part out of messages.
    static const Schema s{"Keyless.xml", "Keyless", "1.000", "Row", NumberRule::Decimal,
                          {{nullptr, {{"Value", Missing::Default, "0", "0"}, {"Name", Missing::Default}}, 3, kNoKey,
                            KeyTrim::AsIs, 0, {}, ""}}};
    return s;
}

TEST(AccessListRows, AListWithoutAKeyHoldsEveryRowAndResetsToItsOwnTexts) {
    const Section& k = keyless().sections[0];
    EXPECT_EQ(resetRow(k), row({"0", ""}));
    const Rows rows = {row({"", ""}), row({"", ""}), row({"7", "x"})};
    // With no key column nothing can end the list, so even the two rows of empty cells count and
    // are written.
    EXPECT_EQ(rowListLength(k, rows), 3);
    plat::XmlDocument doc;
    writeList(keyless(), {rows}, doc);
    EXPECT_EQ(doc.toBytes().toStdString(),
              std::string("<Keyless><Row Value=\"\" Name=\"\"/><Row Value=\"\" Name=\"\"/><Row Value=\"7\" Name=\"x\"/>"
                          "</Keyless><!--SW_VERSION = 1.000-->"));
}

TEST(AccessListRead, CapacitiesGivenByTheWindowReplaceTheSchemas) {
    const QByteArray five = "<Keyless><Row Value=\"1\"/><Row/><Row Value=\"3\"/><Row/><Row/></Keyless>";
    // The third argument gives one capacity for each section and outranks the 3 in the schema,
    // downwards and upwards: 2 leaves a surplus of 5 - 2 = 3, and 512 takes all five rows.
    const ReadResult small = readList(keyless(), five, {2});
    EXPECT_EQ(small.sections[0], (Rows{row({"1", ""}), row({"0", ""})}));
    EXPECT_EQ(small.surplus, std::vector<int>{3});
    const ReadResult large = readList(keyless(), five, {512});
    EXPECT_EQ(large.sections[0].size(), 5u);
    EXPECT_EQ(large.surplus, std::vector<int>{0});
}

TEST(AccessListRules, ARunningTotalFailsTheWholeListAndStartsAgainInEveryRun) {
    Load_Default_Language();
    Text_Table[5291] = QStringLiteral("Error row ");
    Text_Table[5292] = QStringLiteral("!! Value is out of range");
    Text_Table[5293] = QStringLiteral("Too many: the most is ");
    // The total runs between the two checks: a row past the limit is reported as the total's.
    const std::vector<SectionRules> rules = {
        {{inRange(1, 0, 200, 5292), runningTotal([](const RowView& r) { return int64_t(r.number(1)); }, 300, 5293),
          inRange(1, 0, 100, 5292)},
         {}}};
    struct Case {
        const char* name;
        Rows rows;
        const char* message;
    } cases[] = {
        {"at the limit", {row({"100", ""}), row({"100", ""}), row({"100", ""})}, ""},
        {"over it at the third row", {row({"100", ""}), row({"100", ""}), row({"101", ""})}, "Too many: the most is 300"},
        {"the total before the next check", {row({"100", ""}), row({"100", ""}), row({"150", ""})},
         "Too many: the most is 300"},
        {"a row check first", {row({"100", ""}), row({"150", ""})}, "Error row 2!! Value is out of range"},
    };
    // The same rules serve every call of validate, so the total has to begin at 0 in each one. If
    // it were carried over, the case at exactly 300 would fail in the second round.
    for (int run = 0; run < 2; ++run)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Problem p = validate(keyless(), {c.rows}, rules);
            EXPECT_EQ(problemMessage(keyless(), p, 5291, {}), QString::fromUtf8(c.message));
        }
    // A window of one list is not named in the family's own messages.
    const Problem bad = validate(keyless(), {{row({"1", "a\x02"})}}, rules);
    EXPECT_EQ(problemMessage(keyless(), bad, 5291, {QStringLiteral("N"), QStringLiteral("Value"), QStringLiteral("Name")}),
              QStringLiteral("Error row 1!! The Name holds a character that cannot be saved (U+0002)"));
    Load_Default_Language();
}

TEST(AccessListRules, AHiddenPageIsNeitherCheckedNorRefusedForAGap) {
    Load_Default_Language();
    std::vector<SectionRules> rules = {{{inRange(1, 1, 9, 5292)}, {}}, {{inRange(2, 0, 9, 5293)}, {}}};
    // Section B is wrong in two ways: 100 is outside 0 to 9, and the empty row 2 stands above a
    // row in use. Neither may be reported once the section is hidden.
    const std::vector<Rows> rows = {{row({"1", "", "Y", ""})},
                                    {row({"b", "100"}), row({"", ""}), row({"c", "-5"})}};
    EXPECT_EQ(validate(sample(), rows, rules).kind, Problem::Check);
    rules[1].hidden = true;
    EXPECT_EQ(validate(sample(), rows, rules).kind, Problem::None);
    // The shown page before it is still checked.
    const std::vector<Rows> bad = {{row({"10", "", "Y", ""})}, rows[1]};
    const Problem p = validate(sample(), bad, rules);
    EXPECT_EQ(p.kind, Problem::Check);
    // Sections count from 0 in a Problem, unlike rows, which count from 1.
    EXPECT_EQ(p.section, 0);
}

// The hook that completes each row read sees the row's own attributes, those of no column too.
TEST(AccessListRead, TheAfterReadHookCompletesEachRow) {
    // A copy, because inRoot() returns a static schema shared with other tests and the hook must
    // not stay in it.
    Schema s = inRoot();
    // The hook runs after the cells are filled and may overwrite them. Row "a" has the Value "1"
    // but also an "Old" attribute, so it becomes "old x"; row "b" has an empty Value and no "Old",
    // so it gets "8".
    s.sections[0].afterRead = [](const AttributeLookup& attr, Row& r) {
        if (const std::optional<QString> old = attr("Old")) r[2] = QStringLiteral("old ") + *old;
        if (r[2].isEmpty()) r[2] = QStringLiteral("8");
    };
    const ReadResult r =
        readList(s, "<Flat><Row Key=\"a\" Old=\"x\" Value=\"1\"/><Row Key=\"b\" Value=\"\"/></Flat>");
    ASSERT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.sections[0], (Rows{row({"a", "old x"}), row({"b", "8"})}));
}

TEST(AccessListRules, CharactersAnXmlFileCannotHold) {
    // The result is the UTF-16 unit at fault, or nothing if the text can be saved. Tab, carriage
    // return and line feed pass while other control characters do not. A surrogate passes only as
    // half of a complete pair: the emoji is accepted, but a high half followed by "x" and a low
    // half alone are refused.
    struct Case {
        QString text;
        std::optional<char16_t> bad;
    } cases[] = {
        {QStringLiteral("plain \t\r\n text"), std::nullopt},
        {QString::fromUtf8("\xF0\x9F\x98\x80 pair"), std::nullopt},
        {QStringLiteral("a\x01"), char16_t(1)},
        {QString(QChar(0xFFFE)), char16_t(0xFFFE)},
        {QString(QChar(0xD83D)) + QStringLiteral("x"), char16_t(0xD83D)},
        {QString(QChar(0xDE00)), char16_t(0xDE00)},
    };
    for (const Case& c : cases) EXPECT_EQ(unsavableCharacter(c.text), c.bad) << c.text.toStdString();
}

TEST(AccessListMessages, PartsRunTogetherWithoutSeparators) {
    EXPECT_EQ(composeMessage(QStringLiteral("Error row "), 3, QStringLiteral("!! x "), 125, QString()),
              QStringLiteral("Error row 3!! x 125"));
    // Without a limit no number is put in, and the closing text follows the message directly.
    EXPECT_EQ(composeMessage(QStringLiteral("E"), 12, QStringLiteral("!!t"), std::nullopt, QStringLiteral(" or None")),
              QStringLiteral("E12!!t or None"));
}

TEST(AccessListRead, AValueOutsideTheColumnsItemsReadsAsItsFallback) {
    // The last field of Level lists the texts it may hold. The comparison is exact, so "high" with
    // a small h, an empty text and "Low " with a trailing blank all become the default "Mid", just
    // like a missing attribute.
    static const Schema s{"Items.xml", "Items", nullptr, "row", NumberRule::Decimal,
                          {{nullptr,
                            {{"Key"}, {"Level", Missing::Default, "Mid", "", {"Low", "Mid", "High"}}},
                            5, 1, KeyTrim::Trimmed, 0, {}, ""}}};
    const ReadResult r = readList(s, "<Items><row Key=\"1\" Level=\"High\"/><row Key=\"2\" Level=\"high\"/>"
                                     "<row Key=\"3\" Level=\"\"/><row Key=\"4\" Level=\"Low \"/><row Key=\"5\"/></Items>");
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const char* expected[] = {"High", "Mid", "Mid", "Mid", "Mid"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.sections[0][size_t(i)][2], QString::fromLatin1(expected[i])) << i;
}

TEST(AccessListRules, TheFinishOfASectionRunsAfterAllItsRowsAndTheRowsBefore) {
    Load_Default_Language();
    Text_Table[5291] = QStringLiteral("Error row ");
    Text_Table[5292] = QStringLiteral("!! Value is out of range");
    Text_Table[5294] = QStringLiteral("Error!! The keys must differ");
    // Keys collected over both sections; the second section's finish compares them.
    QStringList keys;
    // Written as a row check that never fails, so that it sees each checked row in turn and can
    // gather the keys.
    auto collect = [&keys](const RowView& r) -> std::optional<Failure> {
        keys << r.text(1);
        return std::nullopt;
    };
    auto differ = [&keys]() -> std::optional<Failure> {
        // A set drops duplicates, so it is smaller than the list as soon as one key repeats: "a"
        // from both sections gives 1 against 2. The final true marks a failure of the whole list,
        // which leaves the row number out of the message.
        if (QSet<QString>(keys.begin(), keys.end()).size() != keys.size()) return Failure{5294, {}, -1, true};
        return std::nullopt;
    };
    struct Case {
        const char* name;
        std::vector<Rows> rows;
        const char* message;
    } cases[] = {
        {"all different", {{row({"a", "1", "", ""})}, {row({"b", "1"})}}, ""},
        {"the same key in both lists", {{row({"a", "1", "", ""})}, {row({"a", "1"})}}, "Error!! The keys must differ"},
        // A row failing in the second list is told before the duplicate found in the first.
        {"a row error first", {{row({"a", "1", "", ""}), row({"a", "1", "", ""})}, {row({"b", "x"})}},
         "Error row 1!! Value is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambdas share this list by reference, and keys left from the case before would look
        // like duplicates.
        keys.clear();
        // The finish belongs to section B, the last one, because only then have the keys of both
        // sections been collected. It does not run if a row check failed before it.
        const std::vector<SectionRules> rules = {{{collect}, {}, {}}, {{collect, inRange(2, 0, 9, 5292)}, {}, differ}};
        const Problem p = validate(sample(), c.rows, rules);
        EXPECT_EQ(problemMessage(sample(), p, 5291, {}), QString::fromUtf8(c.message));
        // The finish's failure has no row.
        if (p.failure.wholeList) {
            EXPECT_EQ(p.row, 0);
        }
    }
    Load_Default_Language();
}

// A column of the window alone (a hidden option the gateway does not take) sits between two kept
// ones: it is neither read nor written, is no use of a row and may hold any character.
TEST(AccessListFile, AColumnWithoutAnAttributeStaysOutOfTheFile) {
    // The null attribute name marks the column as the window's own. Its fourth field "R" is the
    // reset text, which the cell keeps because reading finds nothing to put there.
    static const Schema s{"Own.xml", "Own", nullptr, "row", NumberRule::Decimal,
                          {{nullptr,
                            {{"Key"}, {nullptr, Missing::KeepReset, "", "R"}, {"Name", Missing::Default}},
                            3, 1, KeyTrim::Trimmed, 0, {}, ""}}};
    const ReadResult r = readList(s, "<Own><row Key=\"k\" Name=\"n\"/></Own>");
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.sections.at(0).at(0), row({"k", "R", "n"}));
    plat::XmlDocument doc;
    // The control character in the cell cannot be held by an XML file, yet the output below is
    // complete, since the writer leaves that column out.
    writeList(s, {{row({"k", "\x01own", "n"})}}, doc);
    EXPECT_EQ(doc.toBytes().toStdString(), std::string("<Own><row Key=\"k\" Name=\"n\"/></Own>"));
    EXPECT_FALSE(rowInUse(s.sections[0], row({"", "x", ""})));
    EXPECT_TRUE(rowInUse(s.sections[0], row({"", "", "x"})));
    EXPECT_FALSE(stored(s.sections[0], 2));
    EXPECT_EQ(validate(s, {{row({"k", "\x01own", "n"})}}, {SectionRules{}}).kind, Problem::None);
    // The same character in Name, a column that is saved, is refused, so the exemption depends on
    // the column and not on the character.
    EXPECT_EQ(validate(s, {{row({"k", "", "\x01"})}}, {SectionRules{}}).kind, Problem::Unsavable);
}

}  // namespace
