// The EDE export of the BACnet server objects: the files it writes read back by an independent CSV
// reader, the instance numbering per object type, the device settings, and the texts it refuses
// rather than writing a file whose fields a reader would split wrongly.
#include "building/BACnetEDEList.h"
#include "building/UBACnet_EDE_File.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/EDEReader.h"
#include "tests/building/ListWindowFixture.h"

#include <gtest/gtest.h>

#include <map>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

// Runs the export through real files and checks what lands on disk. Most tests write the parameter
// file and the object file with the fixture's parGen and objects, call Create_EDE_File, and read
// the result as raw bytes, as CSV records, by column names or with the gateway's import. The
// project name and the clock are globals that SetUp fixes and TearDown resets, so a whole file,
// time stamp included, can be compared. Refusals are judged by the messages in rec and by an
// earlier output file that must still be there unchanged.
struct Obj {
    const char* type;
    const char* name;
    const char* unit;
};

// The texts go into the attributes unescaped, so a case can pass an entity such as &quot; or &#13;
// and the export sees the character it stands for. A plain double quote or < in a text would break
// the XML instead.
QByteArray rows(std::initializer_list<Obj> objects) {
    QByteArray b;
    for (const Obj& o : objects)
        b += QByteArray("<row Data_Type=\"") + o.type + "\" Eng_Unit=\"" + o.unit +
             "\" Position=\"0\" Bit=\"\" Length=\"4\" Swap=\"N\" Mnemonic=\"" + o.name + "\"/>";
    return b;
}

class EDEExport : public building_tests::ListWindow {
protected:
    void SetUp() override {
        // The base class goes first, because the output path below is asked from app, which this
        // class does not set up itself.
        ListWindow::SetUp();
        g_ProjectName = QStringLiteral("Plant7");
        // Stands in for the clock, so that the third header line reads 09:05:00 03/02/2024 in
        // every run.
        g_EDELocalTime = [] { return QDateTime(QDate(2024, 2, 3), QTime(9, 5, 0)); };
        out = app.file(QStringLiteral("export.csv"));
    }
    void TearDown() override {
        // The globals outlive the fixture; left set, they would reach the next test in the same
        // process.
        g_EDELocalTime = nullptr;
        g_ProjectName.clear();
        ListWindow::TearDown();
    }
    static void parGen(const char* body) { writeAll(g_ParGenFile, QByteArray("<ParGen>") + body + "</ParGen>"); }
    // Replaces the whole object file. Both sections are written even when a list is empty, since a
    // missing section is an error of its own.
    static void objects(std::initializer_list<Obj> read, std::initializer_list<Obj> write) {
        writeAll(g_BACnetSlaveSetAccessFile, "<BACnet_to_Modbus><BACnet_in_Read>" + rows(read) +
                                                 "</BACnet_in_Read><BACnet_in_Write>" + rows(write) +
                                                 "</BACnet_in_Write></BACnet_to_Modbus>");
    }
    // The object lines of the export, each its fields as the CSV reader sees them.
    std::vector<QStringList> exported() {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand
        // in a function that returns one. The function therefore runs on after a failure.
        EXPECT_TRUE(Create_EDE_File(out)) << rec.texts().join(u'\n').toStdString();
        std::vector<QStringList> records = building_tests::readEde(readAll(out));
        EXPECT_GE(records.size(), 7u);
        // Drops the seven header lines. The size test keeps erase from running past the end when
        // the export failed or came out short.
        if (records.size() >= 7) records.erase(records.begin(), records.begin() + 7);
        return records;
    }
    // A plain split is enough for lines without quotes, and it keeps the empty field after a
    // closing separator, as the CSV reader does.
    static QStringList fields(const char* line) { return QString::fromLatin1(line).split(u';'); }

    QString out;
};

TEST_F(EDEExport, ObjectLinesAfterTheHeader) {
    // Type 0 selects the IP instance 1234; the serial instance 77 must not show up in the file.
    parGen("<BACnet_Type>0</BACnet_Type><BACnet_DEV_IDE>1234</BACnet_DEV_IDE><BACnet_Ser_DEV_IDE>77</BACnet_Ser_DEV_IDE>");
    // SetPoint is of another type than the two inputs, so it gets instance 0 although it comes
    // third.
    objects({{"Analog Input", "TempRoom1", "62"}, {"Analog Input", "TempRoom2", "62"}},
            {{"Analog Value", "SetPoint", "98"}});
    ASSERT_TRUE(Create_EDE_File(out));
    EXPECT_EQ(readAll(out),
              QByteArray("PROJECT_NAME; Quorim--Plant7;;;;;;\r\n"
                         "VERSION_OF_REFERENCEFILE;1.0;;;;;;\r\n"
                         "TIMESTAMP_OF_LAST_CHANGE;09:05:00 03/02/2024;;;;;;\r\n"
                         "AUTHOR_OF_LAST_CHANGE;Quorim;;;;;;\r\n"
                         "VERSION_OF_LAYOUT;2;;;;;;\r\n"
                         "# mandatory;mandatory;mandatory;mandatory;mandatory;optional;optional;optional;optional;"
                         "optional;optional;optional;optional;optional;optional;optional;\r\n"
                         "# keyname;device obj.-instance;object-name;object-type;object-instance;description;"
                         "present-value-default;min-present-value;max-present-value;commandable;supports COV;hi-limit;"
                         "low-limit;state-text-reference;unit-code;vendor-specific-address;\r\n"
                         "1234_TempRoom1_0;1234;TempRoom1;0;0;TempRoom1;;;;;;;;;62;;\r\n"
                         "1234_TempRoom2_1;1234;TempRoom2;0;1;TempRoom2;;;;;;;;;62;;\r\n"
                         "1234_SetPoint_0;1234;SetPoint;2;0;SetPoint;;;;;;;;;98;;\r\n"));
    const std::vector<QStringList> records = building_tests::readEde(readAll(out));
    // Seven header lines and three objects.
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records[0], fields("PROJECT_NAME; Quorim--Plant7;;;;;;"));
    EXPECT_EQ(records[7], fields("1234_TempRoom1_0;1234;TempRoom1;0;0;TempRoom1;;;;;;;;;62;;"));
    // Sixteen named columns and the empty field that the closing separator opens.
    EXPECT_EQ(records[9].size(), 17);
    // Read by the names of the columns, as EDE readers do.
    const std::vector<QMap<QString, QString>> objects = building_tests::readEdeByColumnNames(readAll(out));
    ASSERT_EQ(objects.size(), 3u);
    // Keyname, device, name, type, instance and unit. The name serves twice below, because a name
    // this short is also the whole description.
    const char* const expected[][6] = {{"1234_TempRoom1_0", "1234", "TempRoom1", "0", "0", "62"},
                                       {"1234_TempRoom2_1", "1234", "TempRoom2", "0", "1", "62"},
                                       {"1234_SetPoint_0", "1234", "SetPoint", "2", "0", "98"}};
    for (size_t i = 0; i < objects.size(); ++i) {
        const QMap<QString, QString>& o = objects[i];
        EXPECT_EQ(o.value("keyname"), expected[i][0]);
        EXPECT_EQ(o.value("device obj.-instance"), expected[i][1]);
        EXPECT_EQ(o.value("object-name"), expected[i][2]);
        EXPECT_EQ(o.value("description"), expected[i][2]);
        EXPECT_EQ(o.value("object-type"), expected[i][3]);
        EXPECT_EQ(o.value("object-instance"), expected[i][4]);
        EXPECT_EQ(o.value("unit-code"), expected[i][5]);
        EXPECT_EQ(o.value("present-value-default"), "");
    }
    // A successful export shows no message at all.
    EXPECT_EQ(rec.texts(), QStringList());
}

// Three hundred objects of every type, two in three with a unit: read by column names and by the
// gateway's own import, each keeps its unit code in the unit column.
TEST_F(EDEExport, UnitCodesStandWhereReadersTakeThem) {
    static const char* const types[] = {"Analog Input", "Analog Out", "Analog Value", "Binary Input", "Binary Out",
                                        "Binary Value", "Multi State Input", "Multi State Output", "Multi State Value",
                                        "Life Safety Point", "Life Safety Zone", "Accumulator", "Access Door",
                                        "CharacterString Value", "Datetime Value", "Integer Value",
                                        "Large Analog Value", "Positive Integer Value"};
    parGen("<BACnet_DEV_IDE>4321</BACnet_DEV_IDE>");
    QByteArray read, write;
    QStringList units;
    for (int i = 0; i < 300; ++i) {
        // Every third unit is empty, so a reader that shifts columns would be caught on both kinds
        // of line. The others spread over 0 to 255: i = 7 gives 259 % 256 = 3.
        const QByteArray unit = i % 3 == 2 ? QByteArray() : QByteArray::number((i * 37) % 256);
        units << QString::fromLatin1(unit);
        (i < 150 ? read : write) += QByteArray("<row Data_Type=\"") + types[i % std::size(types)] + "\" Eng_Unit=\"" +
                                     unit + "\" Position=\"0\" Bit=\"\" Length=\"4\" Swap=\"N\" Mnemonic=\"o" +
                                     QByteArray::number(i) + "\"/>";
    }
    // Written directly, since objects takes fixed lists and these rows are built in the loop. The
    // names o0 to o299 differ, so no keyname can repeat.
    writeAll(g_BACnetSlaveSetAccessFile, "<BACnet_to_Modbus><BACnet_in_Read>" + read +
                                             "</BACnet_in_Read><BACnet_in_Write>" + write +
                                             "</BACnet_in_Write></BACnet_to_Modbus>");
    ASSERT_TRUE(Create_EDE_File(out)) << rec.texts().join(u'\n').toStdString();
    const QByteArray file = readAll(out);
    const std::vector<QMap<QString, QString>> objects = building_tests::readEdeByColumnNames(file);
    ASSERT_EQ(objects.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(objects[size_t(i)].value("object-name"), QStringLiteral("o%1").arg(i));
        EXPECT_EQ(objects[size_t(i)].value("unit-code"), units[i]) << i;
    }
    // Keyed by name and not by position, because the import leaves out some types and its list is
    // shorter than the file's.
    std::map<QString, QString> imported;
    for (const TBACnet_Var& v : Load_EDE_Bytes(file)) {
        EXPECT_TRUE(v.present_value_default.isEmpty()) << v.object_name.toStdString();
        imported[v.object_name] = v.unit_code;
    }
    // 300 objects over 18 types make 16 full rounds and 12 more. The three types left out stand at
    // places 12 to 14 of the list, outside that rest, so each occurs 16 times and 252 objects
    // remain.
    ASSERT_EQ(imported.size(), 300u - 3 * 16);  // access doors, character strings and date-times are not polled
    for (int i = 0; i < 300; ++i) {
        const auto it = imported.find(QStringLiteral("o%1").arg(i));
        if (it != imported.end()) EXPECT_EQ(it->second, units[i]) << i;
    }
}

TEST_F(EDEExport, DeviceInstanceAndNameLengthFromTheParameterFile) {
    // The name has 20 letters: the default limit cuts it to 16, up to P, and the longer limit
    // keeps it whole, while the keyname holds all 20 in every case. An unreadable type falls to
    // the IP instance, blanks around an instance are kept, and a serial type without a serial
    // instance leaves the device empty.
    const struct {
        const char* parGen;  // nullptr: no file
        const char* key;
        const char* name;
    } cases[] = {
        {"<BACnet_Type>1</BACnet_Type><BACnet_DEV_IDE>1234</BACnet_DEV_IDE><BACnet_Ser_DEV_IDE>77</BACnet_Ser_DEV_IDE>",
         "77_ABCDEFGHIJKLMNOPQRST_0", "ABCDEFGHIJKLMNOP"},
        {"<BACnet_Type>x</BACnet_Type><BACnet_DEV_IDE>1234</BACnet_DEV_IDE>", "1234_ABCDEFGHIJKLMNOPQRST_0",
         "ABCDEFGHIJKLMNOP"},
        {"<BACnet_DEV_IDE> 9 </BACnet_DEV_IDE><BACnet_Desc_Chars_Limit>1</BACnet_Desc_Chars_Limit>",
         " 9 _ABCDEFGHIJKLMNOPQRST_0", "ABCDEFGHIJKLMNOPQRST"},
        {"<BACnet_Type>1</BACnet_Type><BACnet_DEV_IDE>1234</BACnet_DEV_IDE>", "_ABCDEFGHIJKLMNOPQRST_0",
         "ABCDEFGHIJKLMNOP"},
        {nullptr, "_ABCDEFGHIJKLMNOPQRST_0", "ABCDEFGHIJKLMNOP"},
    };
    for (const auto& c : cases) {
        // The file of the case before would otherwise still be there for the case that wants none.
        QFile::remove(g_ParGenFile);
        if (c.parGen) parGen(c.parGen);
        objects({{"Analog Input", "ABCDEFGHIJKLMNOPQRST", "62"}}, {});
        const std::vector<QStringList> records = exported();
        ASSERT_EQ(records.size(), 1u) << c.key;
        EXPECT_EQ(records[0].value(0), QString::fromLatin1(c.key));
        EXPECT_EQ(records[0].value(2), QString::fromLatin1(c.name)) << c.key;
        EXPECT_EQ(records[0].value(5), QString::fromLatin1(c.name)) << c.key;
    }
}

TEST_F(EDEExport, InstanceNumbersRunPerTypeAcrossBothPages) {
    parGen("<BACnet_DEV_IDE>5</BACnet_DEV_IDE>");
    // The two unknown types count as Analog Input: a0, o and x get the instances 0, 1 and 2 of
    // type 0. The Multi State Values run on over the page change, so m2 on the write page gets 2.
    objects({{"Multi State Value", "m0", "95"},
             {"Analog Input", "a0", "62"},
             {" octet string ", "o", "95"},
             {"Multi State Value", "m1", "95"},
             {"Binary Input", "b0", "95"},
             {"Something Else", "x", "95"}},
            {{"Multi State Value", "m2", "95"}, {"Analog Out", "ao0", "95"}, {"binary value", "bv0", "95"}});
    const std::vector<QStringList> records = exported();
    const char* const expected[][2] = {{"19", "0"}, {"0", "0"}, {"0", "1"}, {"19", "1"}, {"3", "0"},
                                       {"0", "2"},  {"19", "2"}, {"1", "0"}, {"5", "0"}};
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(records[i].value(3), QString::fromLatin1(expected[i][0])) << i;
        EXPECT_EQ(records[i].value(4), QString::fromLatin1(expected[i][1])) << i;
    }
    // A second export numbers from 0 again.
    EXPECT_EQ(exported(), records);
}

TEST_F(EDEExport, TypeNumbersAndCounters) {
    // The last two rows show the lookup's limits: an unknown type gives 0, and so does a known one
    // in mixed case, because the lookup itself does not fold case. " octet string " or "binary
    // value" in a file has to be brought to upper case before it.
    const struct {
        const char* name;
        int type;
    } cases[] = {{"ANALOG INPUT", 0},  {"ANALOG OUT", 1},    {"ANALOG VALUE", 2},       {"BINARY INPUT", 3},
                 {"BINARY OUT", 4},    {"BINARY VALUE", 5},  {"MULTI STATE INPUT", 13}, {"MULTI STATE OUTPUT", 14},
                 {"MULTI STATE VALUE", 19}, {"LIFE SAFETY POINT", 21}, {"LIFE SAFETY ZONE", 22}, {"ACCUMULATOR", 23},
                 {"ACCESS DOOR", 30},  {"CHARACTERSTRING VALUE", 40}, {"DATETIME VALUE", 44}, {"INTEGER VALUE", 45},
                 {"LARGE ANALOG VALUE", 46}, {"POSITIVE INTEGER VALUE", 48}, {"OCTET STRING", 0}, {"Analog Out", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TBACnet_EDE_Export::Get_EDE_Object_Type(QString::fromLatin1(c.name)), c.type) << c.name;
    TBACnet_EDE_Export e;
    e.Reset_EDE_Instance_Counters();
    EXPECT_EQ(e.Next_EDE_Object_Instance(46), 0);
    EXPECT_EQ(e.Next_EDE_Object_Instance(46), 1);
    // A type number without a counter gets 0 each time, so two objects of such a type would not be
    // told apart by their instance.
    EXPECT_EQ(e.Next_EDE_Object_Instance(7), 0);  // no counter
    EXPECT_EQ(e.Next_EDE_Object_Instance(7), 0);
    // The counters live in the object, so a reset is what starts a new file at 0 again.
    e.Reset_EDE_Instance_Counters();
    EXPECT_EQ(e.Next_EDE_Object_Instance(46), 0);
    // The year stands without a leading zero, while hours, minutes and seconds have two digits.
    EXPECT_EQ(TBACnet_EDE_Export::Get_EDE_TimeStamp(QDateTime(QDate(987, 12, 31), QTime(23, 59, 7))),
              QStringLiteral("23:59:07 31/12/987"));
}

TEST_F(EDEExport, WithoutObjectsOnlyTheHeader) {
    // The first pass runs before any object file has been written, the second with a file whose
    // two sections are empty.
    for (const bool withFile : {false, true}) {
        if (withFile) objects({}, {});
        ASSERT_TRUE(Create_EDE_File(out));
        const std::vector<QStringList> records = building_tests::readEde(readAll(out));
        EXPECT_EQ(records.size(), 7u) << withFile;
        // The CSV reader skips blank lines, so the record count alone would miss an empty line
        // after the header.
        EXPECT_EQ(readAll(out).count("\r\n"), 7) << withFile;
    }
}

TEST_F(EDEExport, TextsThatWouldBreakTheFileAreRefusedAndNothingIsWritten) {
    // Each bad object comes second on its page, after one that is in order, so a message naming
    // row 2 proves that the rows are counted and the right one is blamed. The exception is the
    // last case, where the clash is between the two pages.
    const struct {
        const char* devIde;
        Obj bad;
        bool write;
        const char* where;  // in the message
    } cases[] = {
        {"1234", {"Analog Input", "Temp;Room", "62"}, false, "row 2 of the section \"BACnet_in_Read\", field \"Mnemonic\""},
        {"1234", {"Analog Out", "Temp&#13;Room", "62"}, true, "row 2 of the section \"BACnet_in_Write\", field \"Mnemonic\""},
        {"1234", {"Analog Out", "Temp", "6&#10;2"}, true, "row 2 of the section \"BACnet_in_Write\", field \"Eng_Unit\""},
        {"1234", {"Analog Input", "Temp\xce\xa9", "62"}, false, "field \"Mnemonic\""},  // Greek omega
        {"12;34", {"Analog Input", "Temp", "62"}, false, "device instance"},
        // A field that begins with a double quote is read as a quoted one.
        {"1234", {"Analog Input", "&quot;Temp", "62"}, false,
         "row 2 of the section \"BACnet_in_Read\", field \"Mnemonic\", begins with a double quote"},
        {"1234", {"Analog Out", "  &quot;Temp x&quot;", "62"}, true, "field \"Mnemonic\", begins with a double quote"},
        {"1234", {"Analog Out", "Temp", "&quot;62&quot;"}, true,
         "row 2 of the section \"BACnet_in_Write\", field \"Eng_Unit\", begins with a double quote"},
        {"&quot;1234", {"Analog Input", "Temp", "62"}, false, "device instance"},
        // The keyname is the object's key: two objects of other types, same name, same instance.
        {"1234", {"Analog Value", "ok", "1"}, false,
         "row 2 of the section \"BACnet_in_Read\" has the keyname \"1234_ok_0\" of row 1 of the section "
         "\"BACnet_in_Read\""},
        {"1234", {"Binary Out", "", "1"}, true, "has the keyname \"1234__0\""},
    };
    for (const auto& c : cases) {
        // An earlier export under the same name; it must survive a refusal, so the checks have to
        // come before the file is opened for writing.
        writeAll(out, "previous");
        // The count of errors below is per case.
        rec.clear();
        parGen((QByteArray("<BACnet_DEV_IDE>") + c.devIde + "</BACnet_DEV_IDE>").constData());
        // The last case needs a nameless partner of another type: Analog Input and Binary Out both
        // get instance 0, and both keynames become 1234__0.
        if (c.write && QByteArray(c.bad.name).isEmpty())
            objects({{"Analog Input", "", "1"}}, {c.bad});
        else if (c.write)
            objects({}, {{"Analog Out", "ok", "1"}, c.bad});
        else
            objects({{"Analog Input", "ok", "1"}, c.bad}, {});
        EXPECT_FALSE(Create_EDE_File(out)) << c.where;
        // One message per refusal, so the export stops at the first bad text and does not report
        // the same trouble twice.
        ASSERT_EQ(rec.errors().size(), 1) << c.where;
        EXPECT_TRUE(rec.errors()[0].contains(QString::fromLatin1(c.where))) << rec.errors()[0].toStdString();
        EXPECT_EQ(readAll(out), QByteArray("previous")) << c.where;
    }
    // A character Windows-1252 holds is written in it; a quote inside a name is the name's.
    rec.clear();
    parGen("<BACnet_DEV_IDE>1234</BACnet_DEV_IDE>");
    // The name is the euro sign and an e with acute accent in UTF-8, the encoding of the XML file.
    // Both have a place in Windows-1252, as the bytes 80 and E9.
    objects({{"Analog Input", "\xe2\x82\xac\xc3\xa9", "62"}, {"Analog Input", "Te&quot;mp", "62"}},
            {{"Analog Input", "\xe2\x82\xac\xc3\xa9", "62"}});
    ASSERT_TRUE(Create_EDE_File(out)) << rec.texts().join(u'\n').toStdString();
    EXPECT_TRUE(readAll(out).contains("_\x80\xe9_0;1234;\x80\xe9;0;0;\x80\xe9;;;;;;;;;62;;\r\n"));
    // This reader decodes as Latin-1, so the euro byte comes back as U+0080 below and not as the
    // euro sign.
    const std::vector<QMap<QString, QString>> read = building_tests::readEdeByColumnNames(readAll(out));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].value("object-name"), QStringLiteral("Te\"mp"));
    EXPECT_EQ(read[1].value("unit-code"), QStringLiteral("62"));
    // The same name again on the same type is kept apart by its instance number.
    EXPECT_EQ(read[2].value("keyname"), QStringLiteral("1234_\u0080\u00e9_2"));
}

TEST_F(EDEExport, UnreadableFilesStopTheExport) {
    // In turn: a section missing, a row without its unit attribute, an object file cut off in the
    // middle, and a parameter file whose root is not closed. An attribute that is absent is an
    // error, whereas an empty unit is accepted.
    const struct {
        const char* objects;
        const char* parGen;
        const char* message;
    } cases[] = {
        {"<BACnet_to_Modbus><BACnet_in_Read/></BACnet_to_Modbus>", "<ParGen/>", "\"BACnet_in_Write\" is missing"},
        {"<BACnet_to_Modbus><BACnet_in_Read><row Data_Type=\"Analog Input\" Mnemonic=\"a\"/></BACnet_in_Read>"
         "<BACnet_in_Write/></BACnet_to_Modbus>",
         "<ParGen/>", "row 1 of the section \"BACnet_in_Read\" has no \"Eng_Unit\""},
        {"<BACnet_to_Modbus><BACnet_in_Read>", "<ParGen/>", "BACnet_Slave_SetAccess.xml"},
        {"<BACnet_to_Modbus><BACnet_in_Read/><BACnet_in_Write/></BACnet_to_Modbus>", "<ParGen>", "ParGen.xml"},
    };
    for (const auto& c : cases) {
        writeAll(out, "previous");
        rec.clear();
        // Both files are written anew for each case, so just one of them is at fault and the
        // message must point to that one.
        writeAll(g_BACnetSlaveSetAccessFile, c.objects);
        writeAll(g_ParGenFile, c.parGen);
        EXPECT_FALSE(Create_EDE_File(out)) << c.message;
        ASSERT_EQ(rec.errors().size(), 1) << c.message;
        EXPECT_TRUE(rec.errors()[0].contains(QString::fromLatin1(c.message))) << rec.errors()[0].toStdString();
        // Input that cannot be read leaves the earlier export as it was, just as a refused text
        // does.
        EXPECT_EQ(readAll(out), QByteArray("previous")) << c.message;
    }
}

}  // namespace
