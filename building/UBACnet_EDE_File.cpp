/*
 * Turns the stored server objects and the gateway settings into the bytes of an EDE file and
 * writes them out. Build_EDE_File reads both sources into optional byte arrays, and
 * Build_EDE_Bytes passes them through one export object in a fixed order: counters, device
 * settings, objects, lines. The settings must come before the objects, because the device instance
 * and the name length are built into each object while it is loaded. Texts are checked when the
 * lines are made, so a bad one stops the export before the target file is touched. A failing step
 * leaves its message in `error`, and Build_EDE_File shows it in a dialog.
 */
#include "building/UBACnet_EDE_File.h"

#include "building/BACnetSchema.h"
#include "platform/Files.h"
#include "platform/UserDialogs.h"
#include "platform/XmlDoc.h"
#include "shell/AccessListFile.h"
#include "shell/UComon.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Used for messages only; the path that is opened comes from g_BACnetSlaveSetAccessFile.
const QString kObjectsFile = QStringLiteral("BACnet_Slave_SetAccess.xml");

QString readError(const QString& file, const QString& what) {
    return QStringLiteral("Error in \"%1\": %2").arg(file, what);
}

// What keeps a text out of a field: the file's own separators and code page, and a double quote
// at its start (blanks before it too), which CSV readers take for an opening quote and so read
// the field on over the next ";" or without its quotes.
std::optional<QString> fieldProblem(const QString& text) {
    // A separator or code page problem is reported first. After that only the start of the text
    // matters: a blank followed by a quote is refused, while ab"c passes because the loop stops at
    // the "a".
    if (std::optional<QString> why = bacnet::edeTextProblem(text)) return why;
    for (const QChar c : text) {
        if (c == u'"') return QStringLiteral("begins with a double quote, which a reader would take for a quoted field");
        if (c != u' ' && c != u'\t') break;
    }
    return std::nullopt;
}

// The columns of the EDE layout, in file order: the object lines fill the first six and the
// unit code, the others stay empty.
constexpr int kColumns = 16;
// Counted from 0, so the unit code is the fifteenth of the sixteen fields, under "unit-code" in
// the column header line.
constexpr int kUnitColumn = 14;

}  // namespace

// Loading objects does not reset the counters, so an export object used for a second load would go
// on numbering where the first one stopped.
void TBACnet_EDE_Export::Reset_EDE_Instance_Counters() { counters_.fill(0); }

// A missing file counts as success and leaves an empty device instance and 16-character names;
// only a document that cannot be parsed fails.
bool TBACnet_EDE_Export::Read_EDE_Device_Settings(const std::optional<QByteArray>& parGen, QString* error) {
    Device_Instance.clear();
    Long_Names = false;
    if (!parGen) return true;
    plat::XmlDocument doc;
    QString parseError;
    if (!doc.loadBytes(*parGen, &parseError)) {
        if (error) *error = readError(QStringLiteral("ParGen.xml"), parseError);
        return false;
    }
    const plat::XmlElement root = doc.root();
    // An absent element reads as an empty text, so the settings below need no separate test for
    // it.
    const auto text = [&root](const char* key) {
        const plat::XmlElement e = root.child(QString::fromLatin1(key));
        return e.isNull() ? QString() : e.text();
    };
    // Type 1 is BACnet MS/TP with its own device instance; any other is BACnet/IP.
    const int type = accesslist::listNumber(text("BACnet_Type"), accesslist::NumberRule::Decimal);
    // Kept as text, spelled as in the file, because it goes unchanged into its own field and into
    // the start of each keyname.
    Device_Instance = text(type == 1 ? "BACnet_Ser_DEV_IDE" : "BACnet_DEV_IDE");
    Long_Names = text("BACnet_Desc_Chars_Limit") == u"1";
    return true;
}

// The match is exact and case-sensitive, so the caller upper-cases the name first: "Binary Out"
// gives 4 only as "BINARY OUT". A type added to this table also needs an entry in kCountedTypes,
// or its objects would all get instance 0.
int TBACnet_EDE_Export::Get_EDE_Object_Type(const QString& typeName) {
    static const struct {
        const char* name;
        int type;
    } types[] = {{"ANALOG INPUT", 0},          {"ANALOG OUT", 1},         {"ANALOG VALUE", 2},
                 {"BINARY INPUT", 3},          {"BINARY OUT", 4},         {"BINARY VALUE", 5},
                 {"MULTI STATE INPUT", 13},    {"MULTI STATE OUTPUT", 14}, {"MULTI STATE VALUE", 19},
                 {"LIFE SAFETY POINT", 21},    {"LIFE SAFETY ZONE", 22},  {"ACCUMULATOR", 23},
                 {"ACCESS DOOR", 30},          {"CHARACTERSTRING VALUE", 40}, {"DATETIME VALUE", 44},
                 {"INTEGER VALUE", 45},        {"LARGE ANALOG VALUE", 46}, {"POSITIVE INTEGER VALUE", 48}};
    for (const auto& t : types)
        if (typeName == QLatin1String(t.name)) return t.type;
    // "OCTET STRING" and unknown names too: exported as analog inputs.
    return 0;
}

// A type's position in kCountedTypes is also the position of its counter. The number is handed out
// before the counter moves, so the first object of a type gets 0. Two analog inputs on the read
// page and one on the write page become 0, 1 and 2.
int TBACnet_EDE_Export::Next_EDE_Object_Instance(int type) {
    for (size_t i = 0; i < kCountedTypes.size(); ++i)
        if (kCountedTypes[i] == type) return counters_[i]++;
    return 0;
}

// After a failure the objects read up to the bad row are still in the list, so a caller must stop
// on false, as Build_EDE_Bytes does.
bool TBACnet_EDE_Export::Load_EDE_Objects(const std::optional<QByteArray>& objects, QString* error) {
    Objects.clear();
    origins_.clear();
    // Without an object file the export still succeeds and holds the header lines alone.
    if (!objects) return true;
    plat::XmlDocument doc;
    QString parseError;
    if (!doc.loadBytes(*objects, &parseError)) {
        if (error) *error = readError(kObjectsFile, parseError);
        return false;
    }
    const plat::XmlElement root = doc.root();
    const int nameLength = Long_Names ? 32 : 16;
    // The counters run on from the first section into the second, so swapping the two would give
    // the objects other instance numbers.
    for (const char* sectionName : {"BACnet_in_Read", "BACnet_in_Write"}) {
        const QString section = QString::fromLatin1(sectionName);
        const plat::XmlElement list = root.child(section);
        if (list.isNull()) {
            if (error) *error = readError(kObjectsFile, QStringLiteral("the section \"%1\" is missing").arg(section));
            return false;
        }
        // Starts at 1 in each section, so a message names the row by its place in its own list.
        int rowNumber = 0;
        for (const plat::XmlElement& row : list.childElements(QStringLiteral("row"))) {
            ++rowNumber;
            // An attribute has to be present but may be empty; only its absence ends the load.
            for (const char* attribute : {"Data_Type", "Eng_Unit", "Mnemonic"})
                if (!row.hasAttribute(QString::fromLatin1(attribute))) {
                    if (error)
                        *error = readError(kObjectsFile, QStringLiteral("row %1 of the section \"%2\" has no \"%3\"")
                                                             .arg(rowNumber)
                                                             .arg(section, QString::fromLatin1(attribute)));
                    return false;
                }
            // A name the table does not know becomes type 0 and so takes its instance from the
            // same counter as the real analog inputs.
            const int type = Get_EDE_Object_Type(TrimCtl(row.attribute(QStringLiteral("Data_Type"))).toUpper());
            const QString name = row.attribute(QStringLiteral("Mnemonic"));
            TBACnet_EDE_Obj o;
            o.DevObjInstance = Device_Instance;
            o.ObjectName = name.left(nameLength);
            o.ObjectType = QString::number(type);
            o.ObjectInstance = QString::number(Next_EDE_Object_Instance(type));
            // The key takes the full mnemonic, not the shortened object name. With device instance
            // 100, the mnemonic "Temp" and instance 0 it is "100_Temp_0".
            o.Keyname = Device_Instance + u'_' + name + u'_' + o.ObjectInstance;
            o.Description = o.ObjectName;
            o.UnitCode = row.attribute(QStringLiteral("Eng_Unit"));
            Objects.push_back(std::move(o));
            // Has to grow in step with Objects: EDE_Lines looks up the origin of object i at the
            // same index.
            origins_.emplace_back(section, rowNumber);
        }
    }
    return true;
}

QString TBACnet_EDE_Export::Get_EDE_Project_Code() { return QString(); }

QString TBACnet_EDE_Export::Get_EDE_TimeStamp(const QDateTime& localTime) {
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    // Pads to two digits with a leading zero, so 7 becomes "07"; the year is written without it.
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second()) + u' ' + two(d.day()) + u'/' +
           two(d.month()) + u'/' + QString::number(d.year());
}

// All or nothing: the first text or key that would break the file ends the run, and no partial
// list is returned.
std::optional<QStringList> TBACnet_EDE_Export::EDE_Lines(const QString& projectName, const QDateTime& localTime,
                                                         QString* error) const {
    const auto refuse = [error](const QString& where, const QString& why) {
        if (error) *error = QStringLiteral("The EDE file was not written: %1 %2.").arg(where, why);
        return std::nullopt;
    };
    // The project name stands behind "Quorim-" inside its field, so a quote at its start cannot
    // open a quoted field and the plain text check is enough.
    if (const std::optional<QString> why = bacnet::edeTextProblem(projectName))
        return refuse(QStringLiteral("the project name"), *why);
    // Checked once before the rows. It also begins each keyname, so a bad value would otherwise be
    // reported as a bad Mnemonic of the first row.
    if (const std::optional<QString> why = fieldProblem(Device_Instance))
        return refuse(QStringLiteral("the device instance of \"ParGen.xml\""), *why);
    QStringList lines;
    // The 7 stands for the header lines that follow.
    lines.reserve(qsizetype(Objects.size()) + 7);
    lines << QStringLiteral("PROJECT_NAME; Quorim-") + Get_EDE_Project_Code() + u'-' + projectName +
                 QStringLiteral(";;;;;;")
          << QStringLiteral("VERSION_OF_REFERENCEFILE;1.0;;;;;;")
          << QStringLiteral("TIMESTAMP_OF_LAST_CHANGE;") + Get_EDE_TimeStamp(localTime) + QStringLiteral(";;;;;;")
          << QStringLiteral("AUTHOR_OF_LAST_CHANGE;Quorim;;;;;;") << QStringLiteral("VERSION_OF_LAYOUT;2;;;;;;")
          // The whole layout, so the unit code stands in its column, where readers of EDE files
          // (the gateway's own import too) take it.
          << QStringLiteral("# mandatory;mandatory;mandatory;mandatory;mandatory;optional;optional;optional;optional;"
                            "optional;optional;optional;optional;optional;optional;optional;")
          << QStringLiteral("# keyname;device obj.-instance;object-name;object-type;object-instance;description;"
                            "present-value-default;min-present-value;max-present-value;commandable;supports COV;"
                            "hi-limit;low-limit;state-text-reference;unit-code;vendor-specific-address;");
    const auto place = [this](size_t i) {
        return QStringLiteral("row %1 of the section \"%2\"").arg(origins_[i].second).arg(origins_[i].first);
    };
    // The keyname is the object's key in the file: the first object of each.
    QHash<QString, size_t> keys;
    // The value is the index of the object that first used the key, which lets the message name
    // both rows.
    keys.reserve(qsizetype(Objects.size()));
    for (size_t i = 0; i < Objects.size(); ++i) {
        const TBACnet_EDE_Obj& o = Objects[i];
        // The key holds the whole name, so a separator is found there; the name's start stands at
        // the start of the object's name.
        const struct {
            const char* field;
            const QString& text;
        } checked[] = {{"Mnemonic", o.Keyname}, {"Mnemonic", o.ObjectName}, {"Eng_Unit", o.UnitCode}};
        // The other fields are covered: the description is a copy of the object name, the device
        // instance was checked above, and type and instance are made from integers.
        for (const auto& c : checked)
            if (const std::optional<QString> why = fieldProblem(c.text))
                return refuse(place(i) + QStringLiteral(", field \"%1\",").arg(QString::fromLatin1(c.field)), *why);
        // Objects of one type differ in their instance, so a clash needs two types: an analog
        // input "Temp" and a binary input "Temp", both with instance 0, would share one key.
        if (const auto first = keys.constFind(o.Keyname); first != keys.constEnd())
            return refuse(place(i),
                          QStringLiteral("has the keyname \"%1\" of %2; an object of another type needs another "
                                         "Mnemonic")
                              .arg(o.Keyname, place(*first)));
        keys.insert(o.Keyname, i);
        // Starts as sixteen empty texts, so columns that are not filled still keep their place in
        // the line.
        QStringList fields(kColumns);
        const QString* const filled[] = {&o.Keyname,       &o.DevObjInstance, &o.ObjectName,
                                         &o.ObjectType,    &o.ObjectInstance, &o.Description};
        for (size_t f = 0; f < std::size(filled); ++f) fields[qsizetype(f)] = *filled[f];
        fields[kUnitColumn] = o.UnitCode;
        // The join gives fifteen separators and the last one closes the sixteenth field, as in the
        // two "#" header lines.
        lines << fields.join(u';') + u';';
    }
    return lines;
}

std::optional<QByteArray> Build_EDE_Bytes(const std::optional<QByteArray>& parGen,
                                          const std::optional<QByteArray>& objects, const QString& projectName,
                                          const QDateTime& localTime, QString* error) {
    // A new export object for each call, so nothing carries over from an earlier export.
    TBACnet_EDE_Export e;
    e.Reset_EDE_Instance_Counters();
    if (!e.Read_EDE_Device_Settings(parGen, error)) return std::nullopt;
    if (!e.Load_EDE_Objects(objects, error)) return std::nullopt;
    const std::optional<QStringList> lines = e.EDE_Lines(projectName, localTime, error);
    if (!lines) return std::nullopt;
    QByteArray bytes;
    // The last line ends with CR LF too. Object texts the code page cannot hold were already
    // refused by EDE_Lines.
    for (const QString& line : *lines) bytes += plat::toWindows1252(line) + "\r\n";
    return bytes;
}

bool Write_EDE_File(const QString& fileName, const QByteArray& bytes, QString* error) {
    if (plat::atomicWrite(fileName, bytes, error)) return true;
    // The old content of `error` is the reason from the failed write; it is put into the new text
    // before the assignment replaces it.
    if (error) *error = QStringLiteral("Error! The file %1 could not be written: %2").arg(fileName, *error);
    return false;
}

namespace {

// A project file: nothing when it does not exist; false when it exists but cannot be read.
bool readIfPresent(const QString& path, std::optional<QByteArray>& bytes, QString* error) {
    // The caller tells three cases apart: true with bytes is a file that was read, true without
    // bytes is a missing file, and false is a file that exists but could not be read.
    bytes.reset();
    if (!plat::fileExists(path)) return true;
    QString why;
    bytes = plat::readFile(path, &why);
    if (!bytes && error) *error = readError(QFileInfo(path).fileName(), why);
    return bool(bytes);
}

}  // namespace

bool Build_EDE_File(const QString& fileName) {
    QString error;
    std::optional<QByteArray> parGen, objects, bytes;
    // The chain stops at the first failure, so `error` holds the message of that step when the
    // dialog shows it.
    if (readIfPresent(g_ParGenFile, parGen, &error) && readIfPresent(g_BACnetSlaveSetAccessFile, objects, &error)) {
        const QDateTime now = g_EDELocalTime ? g_EDELocalTime() : QDateTime::currentDateTime();
        bytes = Build_EDE_Bytes(parGen, objects, g_ProjectName, now, &error);
        // The bytes are complete before the file is opened for writing, so a refused export leaves
        // an earlier file as it was.
        if (bytes && Write_EDE_File(fileName, *bytes, &error)) return true;
    }
    plat::dialogs().error(error);
    return false;
}

bool Create_EDE_File(const QString& fileName) { return Build_EDE_File(fileName); }
