/*
 * Runs the GSDML writer and the save step around it in a temporary project folder and reads the
 * result back. One group of tests writes the file directly and checks its bytes, its attribute
 * values through two parsers and its text ids; another scripts the dialogs first, then checks what
 * was asked, what was reported and which file changed. The parameter file has to be in place, or
 * absent on purpose, before the writer runs, since it is not passed as an argument.
 */
#include "gateway/UProfinetXML.h"

#include "tests/gateway/WriterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <set>

using writer_test::Dialogs;
using writer_test::Project;

namespace {

const QString kName = QStringLiteral("GSDML-V2.31-Quorim-KG73632_Line4-20260105.xml");

// Holds one finished run of xmllint. A run that could not take place is a nullopt from xmllint(),
// so a non-zero exitCode here means the tool ran and complained.
struct Lint {
    int exitCode = -1;
    QString out;
    QString err;
};

// xmllint is the independent reader: it decides whether the file is XML at all.
std::optional<Lint> xmllint(const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (exe.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(exe, args);
    // waitForFinished is false both when the program did not start and when 30 seconds pass; the
    // caller sees the same nullopt as for a missing tool, and the QProcess destructor ends a child
    // that is still running.
    if (!p.waitForFinished(30000)) return std::nullopt;
    return Lint{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// An attribute of the written file read by XPath through xmllint; the default namespace is
// matched by local names.
QString lintAttr(const QString& file, const QString& element, const QString& where, const QString& attr) {
    const QString xp = QStringLiteral("string(//*[local-name()='%1']%2/@%3)").arg(element, where, attr);
    const auto r = xmllint({QStringLiteral("--xpath"), xp, file});
    if (!r || r->exitCode != 0) return QStringLiteral("<xmllint failed: %1>").arg(r ? r->err : QString());
    QString s = r->out;
    // xmllint ends its answer with a line feed. One is removed and nothing is trimmed, because a
    // station such as " gw 1 " must come back with its blanks.
    if (s.endsWith(u'\n')) s.chop(1);
    return s;
}

// The same read through a second parser.
QString pugiAttr(const QByteArray& bytes, const char* xpath) {
    // pugixml compares names as they are written and ignores namespaces, so //DataItem matches
    // without local-name(). The path has to end in an attribute step; if nothing matches, the
    // empty attribute's value is an empty string.
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), bytes.size())) return QStringLiteral("<not parsed>");
    return QString::fromUtf8(doc.select_node(xpath).attribute().value());
}

QByteArray writeWith(const Project& project, const QString& name = QStringLiteral("out.xml")) {
    const QString path = project.file(name);
    Write_GSDML_File(path);
    return testing_support::readAll(path);
}

constexpr const char* kInputLength = "//DataItem[@TextId='IDT_Input_1']/@Length";
constexpr const char* kOutputLength = "//DataItem[@TextId='IDT_Output_1']/@Length";
constexpr const char* kImplementation = "//DeviceAccessPointItem/@ImplementationType";
constexpr const char* kDnsName = "//DeviceAccessPointItem/@DNS_CompatibleName";

}  // namespace

TEST(GsdmlDocument, IsAsciiWithoutByteOrderMarkCrLfLinesAndWellFormed) {
    Project project;
    project.writeParGen({{QStringLiteral("PROFINET_NAME_STA"), QStringLiteral("gw-1 é")},
                         {QStringLiteral("PROFINET_NB_IN"), QStringLiteral("100")},
                         {QStringLiteral("PROFINET_NB_OUT"), QStringLiteral("200")}});
    const QByteArray bytes = writeWith(project);

    // The declaration names iso-8859-1; a byte-order mark would contradict it.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n")) << bytes.left(20).toStdString();
    EXPECT_TRUE(bytes.endsWith("</ISO15745Profile>\r\n"));
    // Each pair is checked from both sides: an LF looks back for its CR and a CR looks ahead for
    // its LF. The index tests come first, so an LF at byte 0 or a CR at the last byte fails
    // without reading outside the array.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at byte " << i;
        }
        // Without the cast a signed char would make 0xE9 the value -23, which passes the test. The
        // é in the station name gives the writer something it has to turn into a reference.
        ASSERT_LT(static_cast<unsigned char>(bytes[i]), 0x80) << "non-ASCII byte at " << i;
    }

    const auto lint = xmllint({QStringLiteral("--noout"), project.file(QStringLiteral("out.xml"))});
    if (!lint) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(lint->exitCode, 0) << lint->err.toStdString();
    EXPECT_TRUE(lint->err.isEmpty()) << lint->err.toStdString();
}

struct ValueCase {
    const char* name;
    bool parGen;                                    // false: no "ParGen.xml" at all
    std::vector<std::pair<QString, QString>> elements;
    QString inputLength;   // carries PROFINET_NB_OUT
    QString outputLength;  // carries PROFINET_NB_IN
    QString station;
};

class GsdmlValues : public testing::TestWithParam<ValueCase> {};

TEST_P(GsdmlValues, ReadBackByXPath) {
    const ValueCase& c = GetParam();
    Project project;
    // Skipping the file and writing one without the elements are different inputs: the station is
    // then SERIAL in the first case and devicename1 in the second, while both lengths are 1438 in
    // either.
    if (c.parGen) project.writeParGen(c.elements);
    const QByteArray bytes = writeWith(project);
    const QString file = project.file(QStringLiteral("out.xml"));

    EXPECT_EQ(pugiAttr(bytes, kInputLength), c.inputLength);
    EXPECT_EQ(pugiAttr(bytes, kOutputLength), c.outputLength);
    EXPECT_EQ(pugiAttr(bytes, kImplementation), c.station);
    EXPECT_EQ(pugiAttr(bytes, kDnsName), c.station);
    // The engineering tool's limits stay what the gateway offers, whatever the project's sizes.
    EXPECT_EQ(pugiAttr(bytes, "//IOConfigData/@MaxInputLength"), QStringLiteral("1440"));
    EXPECT_EQ(pugiAttr(bytes, "//IOConfigData/@MaxOutputLength"), QStringLiteral("1440"));
    EXPECT_EQ(pugiAttr(bytes, "//IOConfigData/@MaxDataLength"), QStringLiteral("2880"));

    if (!xmllint({QStringLiteral("--version")})) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(lintAttr(file, QStringLiteral("DataItem"), QStringLiteral("[@TextId='IDT_Input_1']"),
                       QStringLiteral("Length")),
              c.inputLength);
    EXPECT_EQ(lintAttr(file, QStringLiteral("DataItem"), QStringLiteral("[@TextId='IDT_Output_1']"),
                       QStringLiteral("Length")),
              c.outputLength);
    EXPECT_EQ(lintAttr(file, QStringLiteral("DeviceAccessPointItem"), QString(), QStringLiteral("ImplementationType")),
              c.station);
    EXPECT_EQ(lintAttr(file, QStringLiteral("DeviceAccessPointItem"), QString(), QStringLiteral("DNS_CompatibleName")),
              c.station);
}

namespace {
std::pair<QString, QString> el(const char* n, const QString& v) { return {QString::fromLatin1(n), v}; }
// The arguments follow the parameter names, so the expected lengths appear in the opposite order:
// sizes("100", "200") goes with an input length of 200 and an output length of 100.
std::vector<std::pair<QString, QString>> sizes(const char* in, const char* out, const QString& station = QStringLiteral("gw")) {
    return {el("PROFINET_NAME_STA", station), el("PROFINET_NB_IN", QString::fromLatin1(in)),
            el("PROFINET_NB_OUT", QString::fromLatin1(out))};
}
}  // namespace

// The lengths follow three rules. Text that is not an integer gives 1438, and a trailing blank is
// enough for that ("12 "), as is a number too large ("99999999999"). A leading blank or a $ for
// hex is accepted, so " 12" is 12 and "$10" is 16. Integers are held to 0..1438, so 2000 becomes
// 1438 and -5 becomes 0. A station is cut after 32 characters, and one made of blanks or control
// characters becomes SERIAL, though blanks around other text stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, GsdmlValues,
    testing::Values(
        ValueCase{"InputAndOutputCarryTheOppositeAreas", true, sizes("100", "200"), "200", "100", "gw"},
        ValueCase{"NoParGenGivesDefaults", false, {}, "1438", "1438", "SERIAL"},
        ValueCase{"MissingElementsGiveDefaults", true, {el("PROFINET_PORT", "2000")}, "1438", "1438", "devicename1"},
        ValueCase{"BlankStationGivesSerial", true, sizes("1", "2", QStringLiteral("   ")), "2", "1", "SERIAL"},
        ValueCase{"ControlOnlyStationGivesSerial", true, sizes("1", "2", QStringLiteral("\t")), "2", "1", "SERIAL"},
        ValueCase{"LongStationIsCutAsTheDeviceKeepsIt", true,
                  sizes("1", "2", QStringLiteral("station-of-the-packing-line-number-4")), "2", "1",
                  "station-of-the-packing-line-numb"},
        ValueCase{"StationKeepsItsBlanks", true, sizes("1", "2", QStringLiteral(" gw 1 ")), "2", "1", " gw 1 "},
        ValueCase{"StationWithMarkupAndAccent", true, sizes("1", "2", QStringLiteral("&\"<é")), "2", "1", "&\"<é"},
        ValueCase{"StationWithQuoteTabAndAstralChar", true, sizes("1", "2", QStringLiteral("a'>\tb\U0001F600")), "2",
                  "1", "a'>\tb\U0001F600"},
        ValueCase{"ZeroSizes", true, sizes("0", "0"), "0", "0", "gw"},
        ValueCase{"HexAndLeadingBlanksFollowTheIntegerRule", true, sizes(" 12", "$10"), "16", "12", "gw"},
        ValueCase{"TextThatIsNoIntegerGivesDefault", true, sizes("abc", "12 "), "1438", "1438", "gw"},
        ValueCase{"HandEditedSizesAreBounded", true, sizes("2000", "-5"), "0", "1438", "gw"},
        ValueCase{"OverflowingSizeGivesDefault", true, sizes("99999999999", "1438"), "1438", "1438", "gw"}),
    [](const testing::TestParamInfo<ValueCase>& i) { return std::string(i.param.name); });

TEST(GsdmlDocument, EveryTextIdUsedHasOneExternalText) {
    Project project;
    const QByteArray bytes = writeWith(project);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), bytes.size()));

    // A multiset keeps duplicates, so the count below tells a missing id (0) from one defined
    // twice (2).
    std::multiset<std::string> defined;
    for (const auto& x : doc.select_nodes("//ExternalTextList/PrimaryLanguage/Text")) {
        defined.insert(x.node().attribute("TextId").value());
        EXPECT_FALSE(std::string(x.node().attribute("Value").value()).empty()) << x.node().attribute("TextId").value();
    }
    // Leaves out the Text elements, whose TextId defines an id; each remaining TextId refers to
    // one.
    for (const auto& x : doc.select_nodes("//*[not(self::Text)]/@TextId")) {
        const std::string id = x.attribute().value();
        EXPECT_EQ(defined.count(id), 1u) << id;
    }
    // Finds a duplicate that no element refers to, which the loop above cannot see.
    for (const auto& id : defined) EXPECT_EQ(defined.count(id), 1u) << "defined twice: " << id;
    EXPECT_EQ(pugiAttr(bytes, "//Text[@TextId='IDT_NAME_M_PB1']/@Value"), QStringLiteral("MQX Device "));
    // The last three entries are written with their value first.
    EXPECT_TRUE(bytes.contains("<Text Value=\"Continue operation\" TextId=\"IDT_ASSIGN_do_continue_counting\"/>"));
    // Attribute order means nothing to a parser, so both orders are looked for in the bytes.
    EXPECT_TRUE(bytes.contains("<Text TextId=\"IDT_NAME_M1_Base_Parameters\" Value=\"Base Parameters\"/>"));
}

TEST(GsdmlEscape, ProducesAsciiThatReadsBackTheSame) {
    // Tab, CR and LF become references because a parser turns the bare characters in an attribute
    // value into blanks. 0x7F is ASCII and still written as a reference. U+1F600 takes two UTF-16
    // units but yields one reference, 128512, and a lone surrogate becomes 65533 (U+FFFD) without
    // swallowing the x behind it.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("plain-1"), QStringLiteral("plain-1")},
        {QStringLiteral("&<>\"'"), QStringLiteral("&amp;&lt;&gt;&quot;&apos;")},
        {QStringLiteral("é"), QStringLiteral("&#233;")},
        {QStringLiteral("\U0001F600"), QStringLiteral("&#128512;")},
        {QStringLiteral("a\tb\r\nc"), QStringLiteral("a&#9;b&#13;&#10;c")},
        {QString(QChar(0x7F)), QStringLiteral("&#127;")},
        // Characters XML cannot carry at all, even as references.
        {QString(QChar(0x01)), QStringLiteral("&#65533;")},
        {QString(QChar(0xFFFE)), QStringLiteral("&#65533;")},
        {QString(QChar(0xD800)) + u'x', QStringLiteral("&#65533;x")},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeXmlAscii(c.in), c.out) << c.in.toStdString();
}

struct SaveCase {
    const char* name;
    bool exists;                      // the target file is there before
    std::optional<QString> chosen;    // relative to the project folder; nullopt: cancelled
    std::deque<plat::Answer> answers;
    bool asked;
    bool written;
    QString target;                   // where the file must be, relative to the project folder
};

class GsdmlSave : public testing::TestWithParam<SaveCase> {};

TEST_P(GsdmlSave, FolderChoiceAndOverwriteQuestion) {
    const SaveCase& c = GetParam();
    Project project;
    Dialogs dialogs;
    QDir(project.path()).mkpath(QStringLiteral("sub"));
    const QString target = project.file(c.target);
    if (c.exists) testing_support::writeAll(target, "old");
    // An empty queue stands for a cancelled dialog. Of a queued path just the folder counts:
    // sub/typed.xml must lead to sub/ plus kName.
    if (c.chosen) dialogs.chosen.push_back(project.file(*c.chosen));
    dialogs.answers = c.answers;

    Save_GSDML_File(kName);

    ASSERT_EQ(dialogs.saves.size(), 1u);
    EXPECT_EQ(dialogs.saves[0].folder, project.path());
    EXPECT_EQ(dialogs.saves[0].fileName, kName);
    // The name is fixed by the name dialog: only a folder is asked for, and the dialog says what
    // will be written there rather than offer a name field it would ignore.
    EXPECT_TRUE(dialogs.saves[0].folderOnly);
    EXPECT_EQ(dialogs.saves[0].title, QStringLiteral("Folder for \"%1\"").arg(kName));
    EXPECT_EQ(dialogs.questions,
              c.asked ? QStringList{QStringLiteral("File already exists! Do you want to overwrite the file?")} : QStringList{});
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'|').toStdString();
    const QByteArray now = testing_support::readAll(target);
    if (c.written) {
        EXPECT_TRUE(now.startsWith("<?xml")) << now.left(20).toStdString();
    } else {
        EXPECT_EQ(now, c.exists ? QByteArray("old") : QByteArray());
    }
    // Nothing lands under the name typed into the save dialog.
    EXPECT_FALSE(QFile::exists(project.file(QStringLiteral("typed.xml"))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GsdmlSave,
    testing::Values(
        SaveCase{"CancelWritesNothing", false, std::nullopt, {}, false, false, kName},
        SaveCase{"TypedNameIsIgnored", false, QStringLiteral("typed.xml"), {}, false, true, kName},
        SaveCase{"OtherFolderIsUsed", false, QStringLiteral("sub/typed.xml"), {}, false, true, QStringLiteral("sub/") + kName},
        SaveCase{"ExistingFileKeptOnNo", true, QStringLiteral("typed.xml"), {plat::Answer::No}, true, false, kName},
        SaveCase{"ExistingFileReplacedOnYes", true, QStringLiteral("typed.xml"), {plat::Answer::Yes}, true, true, kName}),
    [](const testing::TestParamInfo<SaveCase>& i) { return std::string(i.param.name); });

TEST(GsdmlSaveFailure, IsReportedAndWritesNothing) {
    Project project;
    Dialogs dialogs;

    // A parameter file that is not XML stops the step with the parser's message, before the folder
    // is asked for.
    testing_support::writeAll(g_ParGenFile, "<Par_Gen><PROFINET_NB_IN>1");
    dialogs.chosen.push_back(project.file(QStringLiteral("x.xml")));
    Save_GSDML_File(kName);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("ParGen.xml"))) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(dialogs.saves.empty());
    EXPECT_FALSE(QFile::exists(project.file(kName)));
    // The first call took nothing from the queue; a path left here would be handed to the second
    // call ahead of its own.
    dialogs.chosen.clear();

    // A folder that cannot take the file.
    dialogs.errors.clear();
    // Without the broken parameter file the writer falls back to its defaults, so the step gets as
    // far as the folder.
    QFile::remove(g_ParGenFile);
    dialogs.chosen.push_back(project.file(QStringLiteral("gone/x.xml")));
    Save_GSDML_File(kName);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(project.file(QStringLiteral("gone/")) + kName)) << dialogs.errors[0].toStdString();
}
