// The CANopen EDS writer: the empty project against a golden file, the PDO and manufacturer
// objects section by section, the stamps, a rich project read by an INI parser and the EDS rules
// (EdsCheck.h), and the files it refuses, each leaving an existing output file as it was.
#include "fieldbus/UEds.h"
#include "platform/Clock.h"
#include "shell/UComon.h"
#include "tests/fieldbus/EdsCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <ostream>

// Readable failures: a QString prints as its text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// The fixture directory comes from a macro that must expand to a string literal, since it is
// pasted onto "/" at compile time.
QString fixture(const char* name) { return QStringLiteral(FIELDBUS_FIXTURES "/") + QString::fromLatin1(name); }

// "COB-ID|Dimension" as a row of the PDO list, with the columns the writer does not read.
QString pdoRow(const QString& cobDim, const char* timing) {
    // "0x201|2" splits into "0x201" and "2". value() returns an empty string for a part that is
    // not there, so a row without "|" yields an empty Dimension instead of an out-of-range access.
    const QStringList p = cobDim.split(u'|');
    // The three values go in through a single arg() call, which replaces the markers in one pass,
    // so a percent sign inside a value is not taken for another marker.
    return QStringLiteral("COB-ID=\"%1\" Dimension=\"%2\" Address_B1=\"0\" Address_B2=\"\" Address_B3=\"\" "
                          "Address_B4=\"\" Address_B5=\"\" Address_B6=\"\" Address_B7=\"\" Address_B8=\"\" %3 "
                          "Mnemonic=\"\"")
        .arg(p.value(0), p.value(1), QString::fromLatin1(timing));
}

// A "PDO_CANopen.xml"; each row is either "COB-ID|Dimension" or, starting with "@", the row's
// attributes as they stand.
QByteArray pdoFile(const QStringList& receive, const QStringList& transmit) {
    // The text is put together by hand and nothing is escaped, so the rows must already be valid
    // as XML attribute text. Both sections are written even when their lists are empty; a file
    // lacking one of them has to be given as literal bytes.
    QString f = QStringLiteral("<PDO_CANopen><Receive_PDO>");
    for (const QString& r : receive)
        f += QStringLiteral("<row ") + (r.startsWith(u'@') ? r.mid(1) : pdoRow(r, "TimeOut=\"0\"")) + QStringLiteral("/>");
    f += QStringLiteral("</Receive_PDO><Transmit_PDO>");
    for (const QString& r : transmit)
        f += QStringLiteral("<row ") + (r.startsWith(u'@') ? r.mid(1) : pdoRow(r, "Send_Time=\"0\" On_Change=\"N\"")) +
             QStringLiteral("/>");
    f += QStringLiteral("</Transmit_PDO></PDO_CANopen><!--SW_VERSION = 1.000-->");
    return f.toUtf8();
}

// A "SDO_Server_CANopen.xml"; rows "Index|SubIndex|NByte" or "@" and the attributes.
QByteArray sdoFile(const QStringList& read, const QStringList& write) {
    // The rows keep the order in which they are passed, with the read page ahead of the write
    // page. The tests depend on that order, because it decides the order of the objects and the
    // row numbers in the error messages.
    QString f = QStringLiteral("<SDO_Server_CANopen>");
    for (const auto& [section, rows] : {std::pair{"SDO_Read", read}, std::pair{"SDO_Write", write}}) {
        f += QStringLiteral("<%1>").arg(QString::fromLatin1(section));
        for (const QString& r : rows) {
            // The split happens before the "@" test, but its parts go unused for an "@" row, which
            // is copied from its second character on.
            const QStringList p = r.split(u'|');
            f += QStringLiteral("<row ") +
                 (r.startsWith(u'@') ? r.mid(1)
                                     : QStringLiteral("Index=\"%1\" SubIndex=\"%2\" NByte=\"%3\" Address_B1=\"0\" "
                                                      "Address_B2=\"1\" Address_B3=\"2\" Address_B4=\"3\" Mnemonic=\"\"")
                                           .arg(p.value(0), p.value(1), p.value(2))) +
                 QStringLiteral("/>");
        }
        f += QStringLiteral("</%1>").arg(QString::fromLatin1(section));
    }
    f += QStringLiteral("</SDO_Server_CANopen><!--SW_VERSION = 1.000-->");
    return f.toUtf8();
}

// The file's sections in order, each with its non-empty lines.
struct Section {
    // The name keeps its brackets, as in "[1400sub1]", so lookups have to pass them too.
    QString name;
    QStringList lines;
};
std::vector<Section> sectionsOf(const QByteArray& bytes) {
    std::vector<Section> out;
    // Splitting at CR LF makes the line endings part of what is tested: with bare line feeds the
    // text would stay in one piece and the sections would not be found.
    for (const QString& line : QString::fromLatin1(bytes).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(u'['))
            out.push_back({line, {}});
        else if (!line.isEmpty() && !out.empty())
            out.back().lines << line;
    }
    return out;
}
// Matches the name exactly, including case, and returns the first section that has it. For an
// absent section the result is a single explanatory line, so a failed comparison says which
// section was not found.
QStringList linesOf(const QByteArray& bytes, const QString& section) {
    for (const Section& s : sectionsOf(bytes))
        if (s.name == section) return s.lines;
    return {QStringLiteral("(no section %1)").arg(section)};
}
// The names of the sections from `first` on, `count` of them.
QStringList namesFrom(const QByteArray& bytes, const QString& first, int count) {
    // Names are skipped until `first` turns up. Fewer than `count` come back when the file ends
    // earlier, so asking for more than expected also proves that nothing follows.
    QStringList names;
    for (const Section& s : sectionsOf(bytes)) {
        if (names.isEmpty() && s.name != first) continue;
        if (names.size() == count) break;
        names << s.name;
    }
    return names;
}

// Joining a section into one string lets a single comparison cover its lines, their order and
// their number.
QString joined(const QStringList& l) { return l.join(u'\n'); }

// Points the global project path at a temporary directory, freezes the clock and records the
// dialogs, so that the writer's output depends on the project files a test supplies.
class Eds : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is set before Set_Files() is called, and TearDown keeps the same order when it
        // clears the path.
        g_ProjectPath = app.file(QStringLiteral("PROJECTS/Plant"));
        ASSERT_TRUE(QDir().mkpath(g_ProjectPath));
        Set_Files();
        out = g_ProjectPath + QStringLiteral("/gateway.eds");
        // A fixed moment is needed because the creation and modification stamps are part of the
        // output, which is compared byte for byte with the golden file. 15:07 on 2 January 2024
        // must appear as 03:07PM and 01-02-2024.
        plat::setLocalNowSource([] { return QDateTime(QDate(2024, 1, 2), QTime(15, 7, 41)); });
    }
    // The clock source and the project path are globals that outlive the test. The source must
    // also go because a test may install one that refers to its own local variables.
    void TearDown() override {
        plat::setLocalNowSource({});
        g_ProjectPath.clear();
        Set_Files();
    }

    // Writes the project files (nothing for an empty optional), runs the writer and returns what it
    // wrote, which the independent reader checks against the EDS rules.
    QByteArray build(const std::optional<QByteArray>& pdo, const std::optional<QByteArray>& sdo) {
        // An empty optional does not delete a file that is already there. A test can therefore
        // write the file itself beforehand, and a second build() in the same test still sees
        // whatever it does not overwrite.
        if (pdo) writeAll(g_PDOCANopenFile, *pdo);
        if (sdo) writeAll(g_SDOServerCANopenFile, *sdo);
        // EXPECT is used because the ASSERT macros need a function returning void. After a failure
        // the remaining checks still run on whatever the output holds.
        EXPECT_TRUE(Build_EDS(out)) << rec.errors().join(u'|').toStdString();
        // Stricter than having no errors: a successful run must not show a dialog of any kind.
        EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
        const QByteArray written = readAll(out);
        const QStringList problems = eds_check::check(written);
        EXPECT_TRUE(problems.isEmpty()) << joined(problems).toStdString();
        return written;
    }

    TempAppDir app;
    RecordingDialogs rec;
    QString out;
};

// Compares line by line first, so that a difference is reported with its line number, then by line
// count and finally as whole bytes.
TEST_F(Eds, EmptyProjectIsTheGoldenFile) {
    const QByteArray written = build(std::nullopt, std::nullopt);
    const QByteArray golden = readAll(fixture("eds/empty.eds"));
    // Without this an empty golden file would make the loop below compare next to nothing.
    ASSERT_FALSE(golden.isEmpty());
    // Splitting at the line feed leaves the carriage return on each line, so a wrong line ending
    // shows up as a difference in that line.
    const QList<QByteArray> got = written.split('\n');
    const QList<QByteArray> want = golden.split('\n');
    // Running to the shorter length keeps the index in range; extra or absent lines are caught by
    // the size comparison that follows.
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(written, golden);
}

// One receive PDO of two bytes needs a communication object at 0x1400, a mapping object at 0x1600
// and a data object at 0x7000.
TEST_F(Eds, OneReceivePdoGivesItsThreeObjects) {
    const QByteArray eds = build(pdoFile({"0x201|2"}, {}), std::nullopt);
    EXPECT_TRUE(linesOf(eds, "[DeviceInfo]").contains(QStringLiteral("NrOfRXPDO=1")));
    EXPECT_EQ(joined(linesOf(eds, "[OptionalObjects]").mid(9)), "9=0x1400\n10=0x1600\n11=0x7000");
    EXPECT_EQ(linesOf(eds, "[OptionalObjects]").value(0), "SupportedObjects=11");
    EXPECT_EQ(joined(linesOf(eds, "[1400]")),
              "SubNumber=4\nParameterName=Receive PDO Communication Parameter 1\nObjectType=0x09");
    EXPECT_EQ(joined(linesOf(eds, "[1400sub1]")),
              "ParameterName=COB-ID\nObjectType=0x07\nDataType=0x0007\nAccessType=rw\nDefaultValue=0x00000201\n"
              "PDOMapping=0");
    EXPECT_EQ(joined(linesOf(eds, "[1400sub2]")),
              "ParameterName=Transmission Type\nObjectType=0x07\nDataType=0x0005\nAccessType=rw\nDefaultValue=0xFE\n"
              "PDOMapping=0");
    // SubNumber counts sub-index 0 as well: two mapping entries and the count itself make 3, while
    // the default value of sub-index 0 is 2.
    EXPECT_EQ(joined(linesOf(eds, "[1600]")), "SubNumber=3\nParameterName=Receive PDO Mapping Parameter\nObjectType=0x09");
    EXPECT_EQ(linesOf(eds, "[1600sub0]").value(4), "DefaultValue=0x02");
    // A mapping entry packs index, sub-index and length in bits: 0x7000, 0x02 and 0x08 give
    // 0x70000208, the second byte of the data object.
    EXPECT_EQ(joined(linesOf(eds, "[1600sub2]")),
              "ParameterName=Mapping Entry 2\nObjectType=0x07\nDataType=0x0007\nAccessType=ro\n"
              "DefaultValue=0x70000208\nPDOMapping=0");
    EXPECT_EQ(joined(linesOf(eds, "[7000]")), "SubNumber=3\nParameterName=RPDO1\nObjectType=0x08");
    // The entry count of a receive data object is read-only, whereas the next test expects rw for
    // a transmit one. The data bytes differ too: rww here, rwr there.
    EXPECT_EQ(linesOf(eds, "[7000sub0]").value(3), "AccessType=ro");
    EXPECT_EQ(joined(linesOf(eds, "[7000sub1]")),
              "ParameterName=b1\nObjectType=0x07\nDataType=0x0005\nAccessType=rww\nDefaultValue=0x00\nPDOMapping=1");
    // Sixteen names are requested but fourteen expected, so this also shows that no section
    // follows [7000sub2].
    EXPECT_EQ(namesFrom(eds, "[1280sub3]", 16),
              QStringList({"[1280sub3]", "[1400]", "[1400sub0]", "[1400sub1]", "[1400sub2]", "[1400sub3]", "[1600]",
                           "[1600sub0]", "[1600sub1]", "[1600sub2]", "[7000]", "[7000sub0]", "[7000sub1]",
                           "[7000sub2]"}));
    // The fixed objects end without an empty line: the first PDO follows at once.
    EXPECT_TRUE(eds.contains("Node ID of the SDO Server\r\nObjectType=0x07\r\nDataType=0x0005\r\nAccessType=rw\r\n"
                             "PDOMapping=0\r\n[1400]\r\n"));
    EXPECT_TRUE(eds.endsWith("[7000sub2]\r\nParameterName=b2\r\nObjectType=0x07\r\nDataType=0x0005\r\n"
                             "AccessType=rww\r\nDefaultValue=0x00\r\nPDOMapping=1\r\n\r\n\r\n"));
}

TEST_F(Eds, ObjectListOrderAndTransmitPdos) {
    const QByteArray two = build(pdoFile({"0x181|1", "0x182|1"}, {"0x281|1"}), std::nullopt);
    // Objects are grouped by kind, not by PDO: both receive communication objects come before both
    // mapping objects, and the data objects come last. Transmit data starts at 0x7050. Three PDOs
    // with three objects each and the eight fixed ones make 17.
    EXPECT_EQ(joined(linesOf(two, "[OptionalObjects]").mid(9)),
              "9=0x1400\n10=0x1401\n11=0x1600\n12=0x1601\n13=0x1800\n14=0x1A00\n15=0x7000\n16=0x7001\n17=0x7050");
    EXPECT_EQ(linesOf(two, "[OptionalObjects]").value(0), "SupportedObjects=17");

    // A COB-ID that is not a number is written as 0, a Dimension that is not a number counts as 8.
    const QByteArray eds = build(pdoFile({}, {"abc|x", "0x2A1|1"}), std::nullopt);
    EXPECT_TRUE(linesOf(eds, "[DeviceInfo]").contains(QStringLiteral("NrOfTXPDO=2")));
    EXPECT_EQ(linesOf(eds, "[1800sub1]").value(4), "DefaultValue=0x00000000");
    // "x" falls back to 8 bytes, so there are eight mapping entries plus sub-index 0. The last one
    // maps sub-index 8 of 0x7050 with 8 bits: 0x70500808.
    EXPECT_EQ(linesOf(eds, "[1A00]").value(0), "SubNumber=9");
    EXPECT_EQ(linesOf(eds, "[1A00sub8]").value(4), "DefaultValue=0x70500808");
    EXPECT_EQ(joined(linesOf(eds, "[1801]")),
              "SubNumber=4\nParameterName=Transmit PDO Communication Parameter 2\nObjectType=0x09");
    EXPECT_EQ(linesOf(eds, "[1801sub1]").value(4), "DefaultValue=0x000002A1");
    EXPECT_EQ(joined(linesOf(eds, "[1A01]")),
              "SubNumber=2\nParameterName=Transmit PDO Mapping Parameter 2\nObjectType=0x09");
    // The second transmit PDO uses data object 0x7051, so its single byte is mapped as 0x70510108.
    EXPECT_EQ(linesOf(eds, "[1A01sub1]").value(4), "DefaultValue=0x70510108");
    EXPECT_EQ(joined(linesOf(eds, "[7051]")), "SubNumber=2\nParameterName=TPDO2\nObjectType=0x08");
    EXPECT_EQ(joined(linesOf(eds, "[7051sub0]")),
              "ParameterName=Number of Entries\nObjectType=0x07\nDataType=0x0005\nAccessType=rw\nDefaultValue=0x01\n"
              "PDOMapping=0");
    EXPECT_EQ(joined(linesOf(eds, "[7051sub1]")),
              "ParameterName=m1\nObjectType=0x07\nDataType=0x0005\nAccessType=rwr\nDefaultValue=0x00\nPDOMapping=1");
}

TEST_F(Eds, TheListsOwnFileIsReadAsTheListShowsIt) {
    // The fixture goes to the project first, and build() is then given nothing to write, so it
    // runs on this file unchanged.
    writeAll(g_PDOCANopenFile, readAll(fixture("PDO_CANopen.xml")));
    const QByteArray eds = build(std::nullopt, std::nullopt);
    // The three COB-IDs cover different notations: a "$" stands for hexadecimal and a leading
    // blank is tolerated, while 513 is decimal and equals 0x201.
    EXPECT_EQ(linesOf(eds, "[1400sub1]").value(4), "DefaultValue=0x00000181");
    EXPECT_EQ(linesOf(eds, "[1401sub1]").value(4), "DefaultValue=0x00000182");  // " $182"
    EXPECT_EQ(linesOf(eds, "[1800sub1]").value(4), "DefaultValue=0x00000201");  // 513
    EXPECT_EQ(linesOf(eds, "[1601]").value(0), "SubNumber=9");
    EXPECT_EQ(linesOf(eds, "[1A01]").value(0), "SubNumber=5");
}

TEST_F(Eds, ManufacturerObjectsFromTheSdoServerList) {
    // 0x2000 is on both pages and must end up as one object, and 8194 is 0x2002 in decimal. A read
    // row gives an ro variable, a write row an rw one.
    const QByteArray eds = build(std::nullopt, sdoFile({"0x2000|3|2", "0x2001|0|1", "$5FFF|10|2"},
                                                       {"0x2000|1|4", "8194|6|258", "0x2002|5|3"}));
    // Objects are listed in the order in which they first appear, read page first, and not by
    // number: 0x5FFF stands before 0x2002.
    EXPECT_EQ(joined(linesOf(eds, "[ManufacturerObjects]")),
              "SupportedObjects=4\n1=0x2000\n2=0x2001\n3=0x5FFF\n4=0x2002");
    // Within an object the sub-indexes are sorted, although 3 was given before 1. The section name
    // has the sub-index in hexadecimal, so sub-index 10 becomes "subA".
    EXPECT_EQ(namesFrom(eds, "[2000]", 12),
              QStringList({"[2000]", "[2000sub0]", "[2000sub1]", "[2000sub3]", "[2001]", "[5FFF]", "[5FFFsub0]",
                           "[5FFFsubA]", "[2002]", "[2002sub0]", "[2002sub5]", "[2002sub6]"}));
    // Sub-indexes 1 and 3 plus the generated 0 make three sections. SubNumber counts what exists
    // and leaves no room for the gap at 2.
    EXPECT_EQ(joined(linesOf(eds, "[2000]")), "SubNumber=3\nParameterName=App Vars\nObjectType=0x9");
    EXPECT_EQ(joined(linesOf(eds, "[2000sub0]")),
              "ParameterName=Largest Sub-Index supported\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n"
              "DefaultValue=0x03\nPDOMapping=0");
    // N Byte 4 gives an UNSIGNED32, and the limits and the default value are padded to the width
    // of the type; the two-byte variable below has four hexadecimal digits.
    EXPECT_EQ(joined(linesOf(eds, "[2000sub1]")),
              "ParameterName=Application Variable\nObjectType=0x7\nDataType=0x0007\nLowLimit=0x00000000\n"
              "HighLimit=0xFFFFFFFF\nDefaultValue=0x00000000\nAccessType=rw\nPDOMapping=0");
    EXPECT_EQ(joined(linesOf(eds, "[2000sub3]")),
              "ParameterName=Application Variable\nObjectType=0x7\nDataType=0x0006\nLowLimit=0x0000\n"
              "HighLimit=0xFFFF\nDefaultValue=0x0000\nAccessType=ro\nPDOMapping=0");
    // A lone sub-index 0 is a variable of its own: no record, no sub-index sections.
    EXPECT_EQ(joined(linesOf(eds, "[2001]")),
              "ParameterName=Application Variable\nObjectType=0x7\nDataType=0x0005\nLowLimit=0x00\nHighLimit=0xFF\n"
              "DefaultValue=0x00\nAccessType=ro\nPDOMapping=0");
    EXPECT_EQ(linesOf(eds, "[5FFFsub0]").value(4), "DefaultValue=0x0A");
    // Sub-index 0 holds the largest sub-index, not the number of entries: this object has just 5
    // and 6, and the value is 0x06.
    EXPECT_EQ(linesOf(eds, "[2002sub0]").value(4), "DefaultValue=0x06");
    // N Byte 3 and 258 are neither 1 nor 2: four bytes (258 is not cut to 2).
    EXPECT_EQ(linesOf(eds, "[2002sub5]").value(2), "DataType=0x0007");
    // 258 is 0x102, so keeping the low byte alone would yield 2 and wrongly select the 16-bit type
    // 0x0006.
    EXPECT_EQ(linesOf(eds, "[2002sub6]").value(2), "DataType=0x0007");
    EXPECT_TRUE(eds.endsWith("AccessType=rw\r\nPDOMapping=0\r\n\r\n\r\n"));

    // A lone sub-index 0 of four bytes, written: a variable of that size with its access.
    const QByteArray single = build(std::nullopt, sdoFile({}, {"0x3000|0|4"}));
    EXPECT_EQ(joined(linesOf(single, "[3000]")),
              "ParameterName=Application Variable\nObjectType=0x7\nDataType=0x0007\nLowLimit=0x00000000\n"
              "HighLimit=0xFFFFFFFF\nDefaultValue=0x00000000\nAccessType=rw\nPDOMapping=0");
    // Two names are requested and one is expected: the variable has no sub-index sections and is
    // the last section of the file.
    EXPECT_EQ(namesFrom(single, "[3000]", 2), QStringList{"[3000]"});
}

// The times sit around the turns of the 12-hour clock: the hour from midnight is written as 12 AM,
// the hour from noon as 12 PM, and 13:00 wraps to 01. Dates are written as month, day and year.
TEST(EdsTexts, TimeAndDate) {
    const struct {
        int h, m;
        const char* text;
    } times[] = {{15, 7, "03:07PM"},  {9, 30, "09:30AM"},  {0, 5, "12:05AM"},  {0, 0, "12:00AM"},
                 {12, 0, "12:00PM"},  {12, 30, "12:30PM"}, {23, 59, "11:59PM"}, {13, 0, "01:00PM"},
                 {11, 59, "11:59AM"}, {1, 0, "01:00AM"}};
    for (const auto& t : times) EXPECT_EQ(eds::timeText(QTime(t.h, t.m)), QString::fromLatin1(t.text)) << t.h << ":" << t.m;
    EXPECT_EQ(eds::dateText(QDate(2024, 1, 2)), "01-02-2024");
    EXPECT_EQ(eds::dateText(QDate(2031, 12, 25)), "12-25-2031");
}

TEST_F(Eds, TheMomentIsTakenOnceForBothStamps) {
    int calls = 0;
    // The lambda holds a reference to the local counter, so it must not be called once the test
    // body has returned; TearDown replaces it.
    plat::setLocalNowSource([&calls] {
        ++calls;
        // The first call gives 12:30 and later ones 12:31. Had the writer asked once per stamp,
        // the second would read 12:31PM.
        return QDateTime(QDate(2025, 7, 4), QTime(12, calls == 1 ? 30 : 31));
    });
    const QStringList info = linesOf(build(std::nullopt, std::nullopt), "[FileInfo]");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(info.contains(QStringLiteral("CreationTime=12:30PM")));
    EXPECT_TRUE(info.contains(QStringLiteral("ModificationTime=12:30PM")));
    EXPECT_TRUE(info.contains(QStringLiteral("CreationDate=07-04-2025")));
    EXPECT_TRUE(info.contains(QStringLiteral("ModificationDate=07-04-2025")));
}

// 31 receive and 30 transmit PDOs of every length, 1,000 SDO rows over 40 objects in mixed order,
// and ten objects of a lone sub-index 0.
TEST_F(Eds, RichProjectPassesTheParserAndTheRules) {
    QStringList rx, tx;
    // COB-IDs run from 0x200 to 0x21D, and the lengths cycle through 1 to 8.
    for (int n = 0; n < 30; ++n) rx << QStringLiteral("0x%1|%2").arg(0x200 + n, 0, 16).arg(n % 8 + 1);
    rx << QStringLiteral("0x300|12");  // beyond the 30 a PDO list holds: not read, so not refused
    // The transmit COB-IDs are written in decimal, beginning with 384 for 0x180, and the lengths
    // run from 8 down to 1, so both notations and both directions are covered.
    for (int n = 0; n < 30; ++n) tx << QStringLiteral("%1|%2").arg(0x180 + n).arg(8 - n % 8);
    QStringList read, write;
    for (int s = 0; s < 25; ++s)
        for (int k = 0; k < 40; ++k) {
            // Either way an object gets each sub-index from 1 to 25 once, so no pair of index and
            // sub-index is repeated, which the writer would refuse. The page alternates with s +
            // k, which spreads every object over both pages.
            const int sub = k % 2 ? 25 - s : s + 1;  // odd objects 1..25 backwards, even ones 1..25
            (((s + k) % 2) ? write : read) << QStringLiteral("0x%1|%2|%3").arg(0x2000 + 0x10 * k, 0, 16).arg(sub).arg(
                                                 (s + k) % 3 == 0 ? 1 : (s + k) % 3 == 1 ? 2 : 4);
        }
    ASSERT_EQ(read.size() + write.size(), 1000);
    // These objects lie above the 40 records, which end at 0x2270, so none of them gains a second
    // sub-index. The sizes cycle through 1, 2 and 3 bytes.
    for (int k = 0; k < 10; ++k) (k % 2 ? write : read) << QStringLiteral("0x%1|0|%2").arg(0x4000 + k, 0, 16).arg(k % 3 + 1);
    const QByteArray eds = build(pdoFile(rx, tx), sdoFile(read, write));
    EXPECT_TRUE(linesOf(eds, "[DeviceInfo]").contains(QStringLiteral("NrOfRXPDO=30")));
    EXPECT_TRUE(linesOf(eds, "[DeviceInfo]").contains(QStringLiteral("NrOfTXPDO=30")));
    // Eight fixed objects and three for each of the 60 PDOs: 8 + 180 = 188. The manufacturer list
    // has 40 records and 10 single variables.
    EXPECT_EQ(linesOf(eds, "[OptionalObjects]").value(0), "SupportedObjects=188");
    EXPECT_EQ(linesOf(eds, "[ManufacturerObjects]").value(0), "SupportedObjects=50");
    EXPECT_EQ(linesOf(eds, "[2010]").value(0), "SubNumber=26");  // 1..25 and the generated 0
    EXPECT_EQ(linesOf(eds, "[2010sub0]").value(4), "DefaultValue=0x19");
    // On a record, position 1 would hold the parameter name. Finding the object type there shows
    // that 0x4009 is a plain variable without a SubNumber line.
    EXPECT_EQ(linesOf(eds, "[4009]").value(1), "ObjectType=0x7");
    // 0x701D is 0x7000 + 29, the thirtieth receive PDO; 0x706D is likewise 0x7050 + 29 for
    // transmit.
    EXPECT_EQ(linesOf(eds, "[701Dsub1]").value(0), "ParameterName=av1");
    EXPECT_EQ(linesOf(eds, "[706Dsub1]").value(0), "ParameterName=cv1");

    // The checker is no rubber stamp: a section given twice and a wrong SubNumber are found.
    const qsizetype at = eds.indexOf("[1001]\r\n");
    // Copies the text from [1001] up to [1005] and appends it, so the section exists twice with
    // the same content.
    const QByteArray twice = eds + eds.mid(at, eds.indexOf("[1005]") - at);
    EXPECT_TRUE(eds_check::check(twice).join(u'|').contains(QStringLiteral("[1001] appears more than once")));
    QByteArray wrong = eds;
    wrong.replace("[7000]\r\nSubNumber=2\r\n", "[7000]\r\nSubNumber=3\r\n");
    // Guards against a search text that no longer matches: the replacement would then change
    // nothing, and the checker would be given a correct file.
    ASSERT_NE(wrong, eds);
    EXPECT_TRUE(eds_check::check(wrong).join(u'|').contains(QStringLiteral("[7000]: SubNumber=3 but 2")));
    // Nor does it pass a record whose sub-index 0 is not its count, or an object outside its list's area.
    QByteArray user0 = eds;
    user0.replace("[2000sub0]\r\nParameterName=Largest Sub-Index supported\r\nObjectType=0x7\r\nDataType=0x0005",
                  "[2000sub0]\r\nParameterName=Application Variable\r\nObjectType=0x7\r\nDataType=0x0007");
    ASSERT_NE(user0, eds);
    // The checker reports section names in upper case, hence SUB0 here although the file says
    // sub0.
    EXPECT_TRUE(eds_check::check(user0).join(u'|').contains(QStringLiteral("[2000SUB0]: sub-index 0 is not UNSIGNED8")));
    QByteArray moved = eds;
    // The list entry and the section headers are renamed together, so the object still matches its
    // sections and just its place in the list is wrong.
    moved.replace("1=0x2000\r\n", "1=0x6000\r\n").replace("[2000", "[6000");
    EXPECT_TRUE(eds_check::check(moved).join(u'|').contains(QStringLiteral("object 0x6000 does not belong in [MANUFACTUREROBJECTS]")));
}

TEST_F(Eds, RefusedFilesLeaveTheOutputAsItWas) {
    const QByteArray listFile = readAll(fixture("SDO_Server_CANopen.xml"));  // 0x2000 sub 1 on both pages
    // Each case gives one or both project files. Row numbers in the messages start at 1 within
    // their section, so the second SDO_Read row is reported as row 2.
    const struct {
        const char* name;
        std::optional<QByteArray> pdo, sdo;
        QStringList message;  // parts the error box must name
    } cases[] = {
        {"the same index and sub-index twice", std::nullopt, listFile,
         {"\"SDO_Server_CANopen.xml\"", "section \"SDO_Write\", row 1", "index 0x2000, sub-index 0x01",
          "section \"SDO_Read\", row 1"}},
        {"Dimension 9", pdoFile({"0x201|9"}, {}), std::nullopt,
         {"\"PDO_CANopen.xml\"", "section \"Receive_PDO\", row 1", "Dimension \"9\""}},
        {"Dimension 0 on a transmit row", pdoFile({}, {"0x181|1", "0x182|0"}), std::nullopt,
         {"section \"Transmit_PDO\", row 2", "Dimension \"0\""}},
        {"SubIndex 256", std::nullopt, sdoFile({"0x2000|1|1", "0x2000|256|1"}, {}),
         {"section \"SDO_Read\", row 2", "SubIndex \"256\"", "0x2000"}},
        {"Index beyond 16 bits", std::nullopt, sdoFile({}, {"0x12000|1|1"}),
         {"section \"SDO_Write\", row 1", "Index \"0x12000\""}},
        {"a PDO row without COB-ID", pdoFile({"@Dimension=\"2\""}, {}), std::nullopt,
         {"section \"Receive_PDO\", row 1", "attribute \"COB-ID\" is missing"}},
        {"a PDO row without Dimension", pdoFile({}, {"@COB-ID=\"0x181\""}), std::nullopt,
         {"section \"Transmit_PDO\", row 1", "attribute \"Dimension\" is missing"}},
        {"an SDO row without NByte", std::nullopt, sdoFile({"@Index=\"0x2000\" SubIndex=\"1\""}, {}),
         {"\"SDO_Server_CANopen.xml\"", "attribute \"NByte\" is missing"}},
        {"an SDO Index that is not a number", std::nullopt, sdoFile({"0x2000|1|1"}, {"abc|1|1"}),
         {"section \"SDO_Write\", row 1", "attribute \"Index\" is not a number (\"abc\")"}},
        {"an SDO SubIndex with a trailing blank", std::nullopt, sdoFile({"0x2000|1 |1"}, {}),
         {"attribute \"SubIndex\" is not a number (\"1 \")"}},
        {"a PDO file without its transmit section",
         QByteArray("<PDO_CANopen><Receive_PDO/></PDO_CANopen>"), std::nullopt,
         {"\"PDO_CANopen.xml\"", "the section \"Transmit_PDO\" is missing"}},
        {"an SDO file without its read section", std::nullopt,
         QByteArray("<SDO_Server_CANopen><SDO_Write/></SDO_Server_CANopen>"),
         {"\"SDO_Server_CANopen.xml\"", "the section \"SDO_Read\" is missing"}},
        {"a PDO file that is not well-formed", QByteArray("<PDO_CANopen><Receive_PDO>"), std::nullopt,
         {"\"PDO_CANopen.xml\""}},
        {"an SDO object the EDS defines itself", std::nullopt, sdoFile({"0x1018|7|4"}, {}),
         {"section \"SDO_Read\", row 1", "0x1018", "0x2000-0x5FFF"}},
        {"an SDO object of a PDO", pdoFile({"0x201|1"}, {}), sdoFile({"0x2000|1|1"}, {"0x7000|3|1"}),
         {"section \"SDO_Write\", row 1", "0x7000"}},
        // Beside one receive PDO a 0x1401 would be taken for a second one.
        {"an SDO object in the PDO area", pdoFile({"0x201|1"}, {}), sdoFile({"0x1401|1|1"}, {}),
         {"section \"SDO_Read\", row 1", "0x1401", "0x2000-0x5FFF"}},
        {"an SDO object of the communication area", std::nullopt, sdoFile({"0x2000|1|1", "0x1010|1|4"}, {}),
         {"section \"SDO_Read\", row 2", "0x1010"}},
        {"an SDO object just below the area", std::nullopt, sdoFile({}, {"0x1FFF|1|1"}), {"0x1FFF"}},
        {"an SDO object of the device profile", std::nullopt, sdoFile({}, {"0x6000|0|2"}),
         {"section \"SDO_Write\", row 1", "0x6000"}},
        // Sub-index 0 of a record holds the number of its entries: no variable of the user's.
        {"sub-index 0 beside other sub-indexes", std::nullopt, sdoFile({"0x2001|3|1"}, {"0x2000|1|1", "$2001|0|1"}),
         {"section \"SDO_Write\", row 2", "0x2001", "sub-index 0"}},
        {"sub-index 0 read before the others", std::nullopt, sdoFile({"0x2001|0|4", "0x2001|3|1"}, {}),
         {"section \"SDO_Read\", row 1", "0x2001", "sub-index 0"}},
    };
    // Deliberately not an EDS text, so that a rewritten or truncated output could not be mistaken
    // for the old one.
    const QByteArray before = "an older sheet\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, because a case that gives just one of them would otherwise
        // also read the one left by the case before.
        QFile::remove(g_PDOCANopenFile);
        QFile::remove(g_SDOServerCANopenFile);
        if (c.pdo) writeAll(g_PDOCANopenFile, *c.pdo);
        if (c.sdo) writeAll(g_SDOServerCANopenFile, *c.sdo);
        writeAll(out, before);
        // The recorder is shared by the whole loop; without clearing it, the counts below would
        // include earlier cases.
        rec.clear();
        EXPECT_FALSE(Build_EDS(out));
        // ASSERT, because element 0 is read below. It leaves the test at once, so the cases after
        // a failing one are not run.
        ASSERT_EQ(rec.errors().size(), 1) << rec.texts().join(u'|').toStdString();
        // Together with the single error this means that no other box was shown beside it.
        EXPECT_EQ(rec.shown.size(), 1u);
        for (const QString& part : c.message)
            EXPECT_TRUE(rec.errors()[0].contains(part)) << rec.errors()[0].toStdString() << " lacks " << part.toStdString();
        EXPECT_EQ(readAll(out), before);
        // The pattern also catches names that continue after ".eds", so a partly written helper
        // file left next to the output would fail the test.
        EXPECT_EQ(QDir(g_ProjectPath).entryList({QStringLiteral("*.eds*")}, QDir::Files), QStringList{"gateway.eds"});
    }
}

TEST_F(Eds, AFileThatCannotBeWrittenIsReported) {
    // The directory does not exist, and the writer is expected to report the path rather than
    // create it.
    const QString nowhere = g_ProjectPath + QStringLiteral("/missing/gateway.eds");
    EXPECT_FALSE(Build_EDS(nowhere));
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].contains(nowhere)) << rec.errors()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST(EdsTables, FindAndSortKeepTheOrderOfEqualEntries) {
    // The objects are in descending order and sub-index 5 occurs twice with different quantities,
    // so that a reordering of the objects or of the equal entries becomes visible.
    std::vector<SDO_Index> list = {{0x2001, {{5, 1, true, {}}, {2, 2, true, {}}, {5, 4, false, {}}, {0, 1, false, {}}}},
                                   {0x2000, {{1, 1, true, {}}}}};
    // The result is the position in the list, or -1 when the index is absent, so a caller must
    // check it before using it as a subscript.
    EXPECT_EQ(Find_SDO_Index(list, 0x2000), 1);
    EXPECT_EQ(Find_SDO_Index(list, 0x2001), 0);
    EXPECT_EQ(Find_SDO_Index(list, 0x2002), -1);
    Sort_SDO_Sub_Indexs(list);
    EXPECT_EQ(list[0].Index, 0x2001);  // the objects keep their order
    std::vector<std::pair<int, int>> subs;
    for (const SDO_Sub_Type& s : list[0].Sub_Indexs) subs.emplace_back(s.Sub, s.Quantity);
    // The two entries for sub-index 5 must stay in the order 1, 4, which an unstable sort would
    // not guarantee. Quantity is compared along with the sub-index because it is what tells them
    // apart.
    EXPECT_EQ(subs, (std::vector<std::pair<int, int>>{{0, 1}, {2, 2}, {5, 1}, {5, 4}}));
}

}  // namespace
