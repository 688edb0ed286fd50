// The SNMP MIB writer: the entries read from "SNMP_Trap.xml", the whole text line by line, the
// refusals of names the file cannot hold, and the step with its save dialog and overwrite question.
// Every MIB a test writes is read by smilint too (MIBCheck.h).
#include "building/SNMPMib.h"
#include "building/USNMP_MIB.h"
#include "platform/Files.h"
#include "platform/UserDialogs.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"
#include "tests/building/MIBCheck.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

using MIB = building_tests::ListWindow;

// An "SNMP_Trap.xml" with the given read and write rows, each "Enable|Description|Type".
QByteArray trapFile(std::initializer_list<const char*> read, std::initializer_list<const char*> write) {
    // The fields are joined into the XML as they stand, without escaping, so a description holding
    // a quote or an ampersand would break the attribute. The refusal case with a quote spells out
    // its own XML with an entity instead.
    QByteArray f = "<SNMP_Trap><SNMP_Trap_Read>";
    const auto rows = [&f](std::initializer_list<const char*> rows) {
        for (const char* r : rows) {
            // A row such as "Y||Int" splits into "Y", "" and "Int", which gives an empty
            // Description attribute, not a missing one. value() returns an empty array for a part
            // that is not there, so a short row does not index past the end. Rows that must lack
            // an attribute altogether cannot be made here and are written out by the tests that
            // need them.
            const QList<QByteArray> p = QByteArray(r).split('|');
            f += "<row Enable=\"" + p.value(0) + "\" Community_Name=\"public\" Description=\"" + p.value(1) +
                 "\" Type=\"" + p.value(2) + "\"/>";
        }
    };
    rows(read);
    f += "</SNMP_Trap_Read><SNMP_Trap_Write>";
    rows(write);
    return f + "</SNMP_Trap_Write></SNMP_Trap><!--SW_VERSION = 1.001-->";
}

// The template's lines before the read entries, and those between and after, for any entries.
QStringList head() {
    // The lines are compared character for character, so the tabs, the double blanks and the blank
    // before bufferinval belong to the expected text. The contact text is one quoted string
    // running over several lines, hence several items here. The last line opens node 9 under
    // bufferin, the parent of the read entries that follow directly after it.
    return {
        "GATEWAY DEFINITIONS ::= BEGIN",
        "IMPORTS",
        "       MODULE-IDENTITY,OBJECT-TYPE,NOTIFICATION-TYPE,enterprises",
        "         FROM SNMPv2-SMI",
        "         DisplayString, TimeStamp",
        "         FROM SNMPv2-TC;",
        "",
        "identity MODULE-IDENTITY",
        "    LAST-UPDATED \"201701310000Z\"",
        "    ORGANIZATION \"Quorim Automation\"",
        "    CONTACT-INFO",
        "\t \"Industrial Park 7",
        "    00100 Sampletown",
        "    Italy",
        "    email:    quorim.example\"",
        "    DESCRIPTION",
        "\t\"MIB objects for agent module \"",
        "    REVISION     \"201701310000Z\"",
        "    DESCRIPTION",
        "\t\"Corrected notification \"",
        "    REVISION     \"200202060000Z\"",
        "    DESCRIPTION",
        "\t\"First draft\"",
        "    ::= { quorim 2 }",
        "quorim          OBJECT IDENTIFIER ::= { enterprises 32473 }",
        "gateway OBJECT IDENTIFIER::= { quorim 1 }",
        "application OBJECT IDENTIFIER::= { gateway 1 }",
        "data OBJECT IDENTIFIER::= { application 1 }",
        "hellostring OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only  STATUS current  DESCRIPTION \"\" ::= { data 1}",
        "countin  OBJECT-TYPE SYNTAX INTEGER       MAX-ACCESS read-only  STATUS current  DESCRIPTION \"\" ::= { data 2}",
        "countout  OBJECT-TYPE SYNTAX INTEGER       MAX-ACCESS read-write STATUS current  DESCRIPTION \"\" ::= { data 3}",
        "bufferin OBJECT IDENTIFIER::= { data 4 }",
        "bufferinblk1 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"data block n.1\" ::= { bufferin 1 }",
        "bufferinblk2 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"data block n.2\" ::= { bufferin 2 }",
        "bufferinblk3 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"data block n.3\" ::= { bufferin 3 }",
        "bufferinblk4 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"data block n.4\" ::= { bufferin 4 }",
        "bufferinblk5 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"data block n.5\" ::= { bufferin 5 }",
        "bufferinblk6 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"data block n.6\" ::= { bufferin 6 }",
        "bufferinblk7 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"data block n.7\" ::= { bufferin 7 }",
        "bufferinblk8 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"data block n.8\" ::= { bufferin 8 }",
        " bufferinval OBJECT IDENTIFIER::= { bufferin 9 }",
    };
}

QStringList middle() {
    // These lines stand between the read entries and the write entries. They open bufferout, the
    // writable counterpart of bufferin.
    QStringList l = {"bufferout OBJECT IDENTIFIER::= { data 5 }"};
    // Each %1 in the pattern takes the same number: k = 3 gives bufferoutblk3, "data block n.3"
    // and { bufferout 3 }.
    for (int k = 1; k <= 8; ++k)
        l << QStringLiteral("bufferoutblk%1 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-write STATUS current "
                            "DESCRIPTION \"data block n.%1\" ::= { bufferout %1 }")
                 .arg(k);
    // Numbers 1 to 8 are taken by the blocks, so the parent of the write entries is 9. The write
    // entries come right after this line.
    l << " bufferoutval OBJECT IDENTIFIER::= { bufferout 9 }";
    return l;
}

// These two lines follow the write entries. The notifications, one for each read entry, hang under
// trapsval and come after them, before END.
QStringList traps() { return {"traps OBJECT IDENTIFIER::= { application 2 }", " trapsval OBJECT IDENTIFIER::= { traps 1 }"}; }

QStringList split(const QByteArray& bytes) {
    // Latin-1 turns each byte into one character, so no byte is lost or merged before the
    // comparison. Only CR LF parts lines; a lone LF would stay inside its line and make it differ.
    QStringList l = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    // The line end after END leaves one empty item: "END\r\n" splits into "END" and "". Just that
    // one is dropped, so a further empty line at the end of the file would still show up as a
    // difference.
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

// Runs the step with the dialog answered by `file`, as the main window does.
void runStep(testing_support::RecordingDialogs& rec, const QString& file) {
    // Boxes recorded earlier are not cleared here. A test that runs the step more than once calls
    // rec.clear() between the runs, or its checks would count the old boxes too.
    rec.files = {file};
    Save_MIB_File();
}

// One read entry appears twice in the file: as an object between head() and middle(), and as a
// notification after traps(). With no write entries, middle() and traps() touch.
TEST_F(MIB, OneIntegerReadEntryGivesTheWholeTemplateLineByLine) {
    writeAll(g_SNMPTrapFile, trapFile({"Y|temp1|Int"}, {}));
    const QString mib = g_ProjectPath + QStringLiteral("/gateway.mib");
    runStep(rec, mib);
    EXPECT_EQ(rec.errors(), QStringList());
    const QByteArray bytes = readAll(mib);
    QStringList expected = head();
    expected << "temp1 OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current DESCRIPTION \"temp1\" ::= { bufferinval 1 }";
    expected << middle() << traps();
    expected << "trapval1 NOTIFICATION-TYPE OBJECTS { temp1 } STATUS current DESCRIPTION \"temp1\" ::= { trapsval 1 }";
    expected << "END";
    const QStringList got = split(bytes);
    // The sizes must agree before the loop, which runs over got but also indexes expected; a
    // longer file would otherwise read past the end of the expected list.
    ASSERT_EQ(got.size(), expected.size()) << bytes.toStdString();
    for (int i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
    // Every line, the last one too, ends with CR LF, and no LF stands alone.
    EXPECT_TRUE(bytes.endsWith("END\r\n"));
    // Since split() dropped the empty rest after the last line end, the number of CR LF pairs
    // equals the number of lines. The count of LF below includes those inside the pairs, so the
    // same number there leaves none over.
    EXPECT_EQ(bytes.count("\r\n"), expected.size());
    EXPECT_EQ(bytes.count('\n'), expected.size());
    EXPECT_EQ(building_tests::unexpectedSmilint(mib), QStringList());
    // The step leaves the read entries behind in two global lists that run in parallel: item i of
    // the flags tells whether description i is an integer. The overwrite test relies on this to
    // see whether the list file was read.
    EXPECT_EQ(g_MIBReadDescriptions, QStringList{"temp1"});
    EXPECT_EQ(g_MIBReadIsInt, std::vector<bool>{true});
}

TEST_F(MIB, EntriesAreTheEnabledRowsInOrderNamedByDescriptionOrPosition) {
    struct Case {
        const char* name;
        QByteArray file;
        // Only the lines that depend on the entries are given for each case; the fixed parts
        // around them come from head() and middle().
        QStringList read, write;
    } cases[] = {
        {"a disabled first read row makes the second entry 1",
         trapFile({"N|first|Int", "Y|second|String"}, {}),
         {"second OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"second\" ::= { bufferinval 1 }"},
         {}},
        {"an empty write description is named by its position",
         trapFile({}, {"y|out1|INT", "Y||Int", "Y||String"}),
         {},
         {"out1 OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-write STATUS current DESCRIPTION \"out1\" ::= { bufferoutval 1 }",
          "bufferoutval2 OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-write STATUS current DESCRIPTION \"\" ::= { bufferoutval 2 }",
          "bufferoutval3 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-write STATUS current DESCRIPTION \"\" ::= { bufferoutval 3 }"}},
        {"without Enable a row is skipped, without Type it is a string",
         "<SNMP_Trap><SNMP_Trap_Read><row Description=\"gone\" Type=\"Int\"/><row Enable=\"Y\"/>"
         "<row Enable=\"Y\" Description=\"kept\"/></SNMP_Trap_Read><SNMP_Trap_Write/></SNMP_Trap>",
         {"bufferinval1 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"\" ::= { bufferinval 1 }",
          "kept OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS current DESCRIPTION \"kept\" ::= { bufferinval 2 }"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(g_SNMPTrapFile, c.file);
        const QString mib = g_ProjectPath + QStringLiteral("/case.mib");
        // The cases share one path. A file left by the case before would bring up the overwrite
        // question, and the checks below could then read the old contents.
        QFile::remove(mib);
        rec.clear();
        runStep(rec, mib);
        EXPECT_EQ(rec.errors(), QStringList());
        const QByteArray bytes = readAll(mib);
        const QStringList got = split(bytes);
        const QStringList before = head(), between = middle();
        // The checks that follow cut the file at offsets counted from the end of the head, so they
        // mean nothing unless the head matches. The order is head, read entries, middle, write
        // entries. mid() gives a shorter list when the file ends early, so a missing line shows as
        // a difference, not as a bad index.
        ASSERT_EQ(got.mid(0, before.size()), before);
        EXPECT_EQ(got.mid(before.size(), c.read.size()), c.read);
        EXPECT_EQ(got.mid(before.size() + c.read.size(), between.size()), between);
        EXPECT_EQ(got.mid(before.size() + c.read.size() + between.size(), c.write.size()), c.write);
        // One notification per read entry, then the end.
        const int notifications = int(got.size()) - (before.size() + c.read.size() + between.size() + c.write.size() + 3);
        // The 3 taken off are the two lines of traps() and END. In the first case one line is left
        // for its one enabled read row. In the second, which has write entries only, none is left,
        // because write entries get no notification.
        EXPECT_EQ(notifications, c.read.size());
        EXPECT_EQ(got.last(), QStringLiteral("END"));
        EXPECT_EQ(building_tests::unexpectedSmilint(mib), QStringList());
    }
}

// No list file is written in this test. The step takes that as an empty list, not as an error.
TEST_F(MIB, WithoutTheObjectFileTheTemplateAlone) {
    const QString mib = g_ProjectPath + QStringLiteral("/empty");
    runStep(rec, mib);  // a name without extension gets ".mib"
    EXPECT_TRUE(rec.errors().isEmpty());
    // The name as typed must not exist either, which shows that the extension was added to the one
    // file written and no second file was made.
    EXPECT_FALSE(plat::fileExists(mib));
    const QByteArray bytes = readAll(mib + QStringLiteral(".mib"));
    // Without read entries there are no notifications, so END follows traps() directly.
    EXPECT_EQ(split(bytes), head() + middle() + traps() + QStringList{"END"});
    EXPECT_EQ(building_tests::unexpectedSmilint(mib + QStringLiteral(".mib")), QStringList());
}

TEST_F(MIB, ThreeHundredEntriesPerListAreAllWritten) {
    QByteArray f = "<SNMP_Trap><SNMP_Trap_Read>";
    // The loop counts from 0 but entries are numbered from 1, so the even entries are the
    // integers: entry 300 comes from i = 299 and is an Int, entry 299 from i = 298 and is a
    // String. The rows have no description, so their names come from their position.
    for (int i = 0; i < 300; ++i) f += "<row Enable=\"Y\" Type=\"" + QByteArray(i % 2 ? "Int" : "String") + "\"/>";
    f += "</SNMP_Trap_Read><SNMP_Trap_Write>";
    // The write names count from 0, so w299 is entry 300.
    for (int i = 0; i < 300; ++i) f += "<row Enable=\"Y\" Description=\"w" + QByteArray::number(i) + "\" Type=\"Int\"/>";
    writeAll(g_SNMPTrapFile, f + "</SNMP_Trap_Write></SNMP_Trap>");
    const QString mib = g_ProjectPath + QStringLiteral("/big.mib");
    runStep(rec, mib);
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().join(u'|').toStdString();
    const QByteArray bytes = readAll(mib);
    const QStringList got = split(bytes);
    // The opening brace and the blank after the name make this match entry lines alone. The line
    // that defines bufferinval itself ends in { bufferin 9 } and is not counted.
    EXPECT_EQ(got.filter(QStringLiteral("::= { bufferinval ")).size(), 300);
    EXPECT_EQ(got.filter(QStringLiteral("::= { bufferoutval ")).size(), 300);
    // The blanks on both sides keep out the IMPORTS line, where NOTIFICATION-TYPE stands between
    // commas.
    EXPECT_EQ(got.filter(QStringLiteral(" NOTIFICATION-TYPE ")).size(), 300);
    // The flags beyond 256 are each entry's own.
    EXPECT_TRUE(got.contains(QStringLiteral("bufferinval300 OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current "
                                            "DESCRIPTION \"\" ::= { bufferinval 300 }")));
    EXPECT_TRUE(got.contains(QStringLiteral("bufferinval299 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only STATUS "
                                            "current DESCRIPTION \"\" ::= { bufferinval 299 }")));
    EXPECT_TRUE(got.contains(QStringLiteral("w299 OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-write STATUS current "
                                            "DESCRIPTION \"w299\" ::= { bufferoutval 300 }")));
    // A notification refers to its object by the generated name when the row has no description,
    // while its own description stays empty.
    EXPECT_TRUE(got.contains(QStringLiteral("trapval300 NOTIFICATION-TYPE OBJECTS { bufferinval300 } STATUS current "
                                            "DESCRIPTION \"\" ::= { trapsval 300 }")));
    EXPECT_EQ(building_tests::unexpectedSmilint(mib), QStringList());
}

// A MIB with every kind of entry loads in a MIB compiler without an error, and the compiler sees the
// names and object identifiers of the template: each notification under trapsval carries the read
// value of the same position.
TEST_F(MIB, EveryKindOfEntryLoadsInAMibCompilerWithTheTemplatesNamesAndIdentifiers) {
    // The disabled row "off" takes no number, so the last read row is entry 4, not 5, and is named
    // bufferinval4. The nameless write row is the second of its own list and becomes
    // bufferoutval2.
    writeAll(g_SNMPTrapFile, trapFile({"Y|temp1|Int", "Y|label|String", "Y||Int", "N|off|Int", "Y||String"},
                                      {"Y|setp|Int", "Y||String", "Y|text|String"}));
    const QString mib = g_ProjectPath + QStringLiteral("/kinds.mib");
    runStep(rec, mib);
    ASSERT_EQ(rec.errors(), QStringList());
    EXPECT_EQ(building_tests::smilintErrors(mib), QStringList());
    EXPECT_EQ(building_tests::unexpectedSmilint(mib), QStringList());

    QProcess dump;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // smidump has to resolve the same imports as smilint, so it is given the same folder of
    // definitions.
    env.insert(QStringLiteral("SMIPATH"), QStringLiteral(BUILDING_FIXTURES "/mibs"));
    dump.setProcessEnvironment(env);
    dump.start(QStringLiteral("smidump"), {QStringLiteral("-f"), QStringLiteral("identifiers"), mib});
    // This also fails when smidump cannot be started, so a missing tool is told here and not as a
    // list of missing names.
    ASSERT_TRUE(dump.waitForFinished(60000));
    // "name kind oid" of every definition, as the compiler resolved them.
    QStringList got;
    for (const QString& line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        // simplified() reduces the padding between the columns to single blanks, so a definition
        // splits into exactly four fields: module, name, kind and identifier.
        const QStringList f = line.simplified().split(u' ');
        // The size and module checks skip headings and other lines that are no definition of
        // GATEWAY. The module name is then dropped, since it is the same on each line kept.
        if (f.size() == 4 && f[0] == u"GATEWAY") got << f.mid(1).join(u' ');
    }
    // This is quorim, { enterprises 32473 }, with enterprises at 1.3.6.1.4.1.
    const QString base = QStringLiteral("1.3.6.1.4.1.32473");
    // The whole list is compared in order, and that order is the one of the identifier tree, not
    // of the file. Each parent is followed by its children: gateway is .1, application .1.1 and
    // data .1.1.1.
    QStringList expected = {"quorim node " + base, "gateway node " + base + ".1", "application node " + base + ".1.1",
                            "data node " + base + ".1.1.1", "hellostring scalar " + base + ".1.1.1.1",
                            "countin scalar " + base + ".1.1.1.2", "countout scalar " + base + ".1.1.1.3",
                            "bufferin node " + base + ".1.1.1.4"};
    for (int k = 1; k <= 8; ++k) expected << QStringLiteral("bufferinblk%1 scalar %2.1.1.1.4.%1").arg(k).arg(base);
    expected << "bufferinval node " + base + ".1.1.1.4.9";
    const QStringList readNames = {"temp1", "label", "bufferinval3", "bufferinval4"};
    // The arg() with two strings fills %1 and %2 in one go, and the number then goes into %3. For
    // n = 3 the result is "bufferinval3 scalar 1.3.6.1.4.1.32473.1.1.1.4.9.3".
    for (int n = 1; n <= 4; ++n)
        expected << QStringLiteral("%1 scalar %2.1.1.1.4.9.%3").arg(readNames[n - 1], base).arg(n);
    expected << "bufferout node " + base + ".1.1.1.5";
    for (int k = 1; k <= 8; ++k) expected << QStringLiteral("bufferoutblk%1 scalar %2.1.1.1.5.%1").arg(k).arg(base);
    expected << "bufferoutval node " + base + ".1.1.1.5.9";
    const QStringList writeNames = {"setp", "bufferoutval2", "text"};
    for (int n = 1; n <= 3; ++n)
        expected << QStringLiteral("%1 scalar %2.1.1.1.5.9.%3").arg(writeNames[n - 1], base).arg(n);
    expected << "traps node " + base + ".1.1.2" << "trapsval node " + base + ".1.1.2.1";
    for (int n = 1; n <= 4; ++n) expected << QStringLiteral("trapval%1 notification %2.1.1.2.1.%1").arg(n).arg(base);
    // The file defines identity first, but as { quorim 2 } it sorts after everything under
    // gateway, which is { quorim 1 }.
    expected << "identity node " + base + ".2";
    EXPECT_EQ(got, expected);

    // Each notification names the read value of its position, which gives the type.
    const QStringList lines = split(readAll(mib));
    // The first two read rows have a description and the last two have none. For n = 1 the line
    // names temp1 and describes it as "temp1"; for n = 3 it names bufferinval3 with an empty
    // description.
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(lines.contains(
            QStringLiteral("trapval%1 NOTIFICATION-TYPE OBJECTS { %2 } STATUS current DESCRIPTION \"%3\" "
                           "::= { trapsval %1 }")
                .arg(n)
                .arg(readNames[n - 1], n <= 2 ? readNames[n - 1] : QString())))
            << n;
}

// A name must be unique across the template, SNMPv2-SMI, the read and write entries and the
// notifications, whether it was typed or generated. The message blames the later entry and points
// to the earlier owner, with read entries before write entries. A notification counts from its own
// read entry on, so trapval1 typed in read entry 2 meets the notification of entry 1.
TEST_F(MIB, NamesTheFileCannotHoldAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        QByteArray file;
        // A message starting with "The MIB" is compared whole, any other text need only be
        // contained. Null stands for the file that does not parse, where just the start of the
        // error is checked.
        const char* message;
    } cases[] = {
        {"a name of the template", trapFile({"Y|countin|Int"}, {}),
         "The MIB file was not written: the name \"countin\" of SNMP Read entry 1 is already the name of the MIB itself."},
        {"a blank in the description", trapFile({}, {"Y|te mp|Int"}),
         "The MIB file was not written: the description \"te mp\" of SNMP Write entry 1 is not a valid name (allowed "
         "characters are \"a\"..\"z\", \"A\"..\"Z\" and \"0\"..\"9\", the first a lowercase letter)."},
        {"a generated name taken by an earlier entry", trapFile({"Y|bufferinval2|Int", "Y||Int"}, {}),
         "The MIB file was not written: the name \"bufferinval2\" of SNMP Read entry 2 is already the name of SNMP Read "
         "entry 1."},
        {"a notification's name", trapFile({"Y|a|Int", "Y|trapval1|Int"}, {}),
         "The MIB file was not written: the name \"trapval1\" of SNMP Read entry 2 is already the name of the "
         "notification of SNMP Read entry 1."},
        {"a write entry named as a read one", trapFile({"Y|same|Int"}, {"Y|same|Int"}),
         "The MIB file was not written: the name \"same\" of SNMP Write entry 1 is already the name of SNMP Read entry 1."},
        {"a quote", "<SNMP_Trap><SNMP_Trap_Read><row Enable=\"Y\" Description=\"a&quot;b\"/></SNMP_Trap_Read></SNMP_Trap>",
         "The MIB file was not written: the description \"a\"b\" of SNMP Read entry 1 is not a valid name (allowed "
         "characters are \"a\"..\"z\", \"A\"..\"Z\" and \"0\"..\"9\", the first a lowercase letter)."},
        {"a file that is not XML", "<SNMP_Trap><SNMP_Trap_Read>", nullptr},
        // A MIB name holds at most 64 characters.
        {"a description of 65 characters",
         trapFile({"Y|ok|Int"}, {"Y|ok2|Int", "Y|a1234567890123456789012345678901234567890123456789012345678901234|Int"}),
         "The MIB file was not written: the description \"a1234567890123456789012345678901234567890123456789012345678901"
         "234\" of SNMP Write entry 2 has 65 characters; a MIB name holds at most 64."},
        // Names are told apart without their case.
        {"two names differing in case", trapFile({"Y|tempA|Int", "Y|tempa|Int"}, {}),
         "The MIB file was not written: the name \"tempa\" of SNMP Read entry 2 differs only in case from \"tempA\", "
         "the name of SNMP Read entry 1."},
        {"a template name in other case", trapFile({}, {"Y|countIn|Int"}),
         "The MIB file was not written: the name \"countIn\" of SNMP Write entry 1 differs only in case from "
         "\"countin\", the name of the MIB itself."},
        {"a generated name in other case", trapFile({"Y||Int"}, {"Y|bufferInval1|Int"}),
         "The MIB file was not written: the name \"bufferInval1\" of SNMP Write entry 1 differs only in case from "
         "\"bufferinval1\", the name of SNMP Read entry 1."},
        // The base module's names are the module's own.
        {"a name of SNMPv2-SMI", trapFile({"Y|ok|Int", "Y|internet|Int"}, {}),
         "The MIB file was not written: the name \"internet\" of SNMP Read entry 2 is already the name of an object of "
         "SNMPv2-SMI."},
        {"another name of SNMPv2-SMI", trapFile({}, {"Y|private|Int"}), "the name \"private\" of SNMP Write entry 1"},
        {"SNMPv2-SMI in other case", trapFile({}, {"Y|zeroDotzero|Int"}), "differs only in case from \"zeroDotZero\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(g_SNMPTrapFile, c.file);
        const QString mib = g_ProjectPath + QStringLiteral("/refused.mib");
        rec.clear();
        runStep(rec, mib);
        // One box is expected for each refusal. The assertion also guards the index 0 used below.
        ASSERT_EQ(rec.errors().size(), 1);
        if (c.message && QByteArray(c.message).startsWith("The MIB"))
            EXPECT_EQ(rec.errors()[0], QString::fromUtf8(c.message));
        else if (c.message)
            EXPECT_TRUE(rec.errors()[0].contains(QString::fromUtf8(c.message))) << rec.errors()[0].toStdString();
        else
            EXPECT_TRUE(rec.errors()[0].startsWith(QStringLiteral("Error in \"SNMP_Trap.xml\": "))) << rec.errors()[0].toStdString();
        // The check of the names has to come before the file is created. As all cases share this
        // path, a file written by one of them would make the later ones fail here too.
        EXPECT_FALSE(plat::fileExists(mib));
    }
    // A disabled entry is not in the file, so its name is not checked; 64 characters are a name.
    writeAll(g_SNMPTrapFile,
             trapFile({"N|countin|Int", "N|te mp|Int", "Y|a123456789012345678901234567890123456789012345678901234567890123|Int"},
                      {"Y|internet2|Int"}));
    // The error of the last refused case is still recorded and would fail the check below.
    rec.clear();
    const QString mib = g_ProjectPath + QStringLiteral("/refused.mib");
    runStep(rec, mib);
    // The write entry internet2 passes although internet is refused, because whole names are
    // compared, not their beginnings.
    EXPECT_TRUE(rec.errors().isEmpty());
    EXPECT_TRUE(plat::fileExists(mib));
    EXPECT_EQ(building_tests::unexpectedSmilint(mib), QStringList());
}

// Had the writer not refused "countin", the file would define it twice: smilint sees that, so the
// allow-list does not hide it.
// So does each other name the writer refuses: smilint sees what a manager's MIB compiler would meet.
TEST_F(MIB, TheSmilintCheckCatchesEveryNameTheWriterRefuses) {
    const struct {
        // These names go straight into the entries, without a list file or the step.
        QStringList read;
        // The braces belong to the text looked for, so it matches the tag smilint prints for the
        // kind of fault and not a word in its message.
        const char* diagnostic;
    } cases[] = {
        {{"countin"}, "{identifier-redefined}"},
        {{"tempA", "tempa"}, "{identifier-case-match}"},
        {{"countIn"}, "{identifier-case-match}"},
        {{"internet"}, "{identifier-external-redefined}"},
        {{"mgmt"}, "{identifier-external-redefined}"},
        {{"a1234567890123456789012345678901234567890123456789012345678901234"}, "{namelength-64-object}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diagnostic);
        snmp::MibEntries e;
        e.read = c.read;
        // The flags run parallel to the names, so there must be one for each.
        e.readInt = std::vector<bool>(size_t(c.read.size()), true);
        // First the writer's own check has to refuse the names; otherwise the case would show
        // nothing about a refused name. mibProblem() only reports, so the text can still be built
        // and written below, past the refusal of the step.
        ASSERT_TRUE(snmp::mibProblem(e).has_value()) << c.read.join(u',').toStdString();
        const QString mib = g_ProjectPath + QStringLiteral("/control.mib");
        writeAll(mib, snmp::mibBytes(snmp::mibLines(e)));
        // The result holds the errors if there are some, and otherwise the warnings outside the
        // allow-list, so a tag of either level can be found. If smilint cannot run, the single
        // line saying so holds none of the tags and the case fails.
        const QStringList unexpected = building_tests::unexpectedSmilint(mib);
        EXPECT_TRUE(unexpected.join(u'\n').contains(QString::fromLatin1(c.diagnostic))) << unexpected.join(u'\n').toStdString();
    }
}

// The three runs build on each other: No leaves the old file, Yes replaces it, and the file is
// still there when the dialog is cancelled.
TEST_F(MIB, TheOverwriteQuestionAnsweredNoKeepsTheFileAndReadsNothing) {
    const QString mib = g_ProjectPath + QStringLiteral("/old.mib");
    writeAll(mib, "old contents\n");
    writeAll(g_SNMPTrapFile, trapFile({"Y|temp1|Int"}, {}));
    // A marker the step would replace if it read the list file, which holds temp1. That it is
    // still there after the run shows that the question comes before the reading.
    g_MIBReadDescriptions = QStringList{QStringLiteral("untouched")};
    runStep(rec, mib);  // answered No
    // The first box is the save dialog, the second the question.
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[1].kind, testing_support::Shown::YesNo);
    EXPECT_EQ(rec.shown[1].text, QStringLiteral("File already exists. Do you want to overwrite?"));
    EXPECT_EQ(readAll(mib), QByteArray("old contents\n"));
    EXPECT_EQ(g_MIBReadDescriptions, QStringList{QStringLiteral("untouched")});
    // Yes replaces it.
    rec.clear();
    rec.answers = {plat::Answer::Yes};
    runStep(rec, mib);
    EXPECT_TRUE(readAll(mib).startsWith("GATEWAY DEFINITIONS ::= BEGIN\r\n"));
    // A cancelled dialog ends the step before anything else.
    rec.clear();
    // The step is called directly because runStep() would supply a file name, and here the dialog
    // must end without one.
    Save_MIB_File();
    // The save dialog is the only box: no question, no error and no message follows a cancel.
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].kind, testing_support::Shown::SaveFile);
}

// The dialog opens in the project folder with the MIB filter.
class DialogSpy final : public plat::UserDialogs {
public:
    // The spy takes the place of the program's dialogs for as long as it lives. The destructor
    // takes it out again, so that no pointer to a destroyed object is left behind.
    DialogSpy() { plat::setDialogs(this); }
    ~DialogSpy() override { plat::setDialogs(nullptr); }
    // Both stay empty until the save dialog is asked for, so a step that never opens it fails the
    // comparison of the filter.
    QString folder, filter;
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    plat::Answer questionYesNo(const QString&) override { return plat::Answer::No; }
    plat::Answer questionYesNoCancel(const QString&) override { return plat::Answer::Cancel; }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override { return std::nullopt; }
    // Only the folder and the filter are kept. Returning no name counts as a cancel, so the step
    // ends here and writes nothing.
    std::optional<QString> saveFile(const QString&, const QString& f, const QString&, const QString& filt) override {
        folder = f;
        filter = filt;
        return std::nullopt;
    }
};

TEST_F(MIB, TheDialogStartsInTheProjectFolder) {
    // The spy must stand before the step runs, or the request for a file name would not reach it.
    DialogSpy spy;
    Save_MIB_File();
    EXPECT_EQ(spy.folder, g_ProjectPath);
    EXPECT_EQ(spy.filter, QStringLiteral("Management Information Base (*.mib)"));
}

}  // namespace
