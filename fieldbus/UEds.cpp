/*
 * Turns two XML project files, the PDO lists and the SDO server's objects, into a CANopen EDS text
 * file. Build_EDS loads both into one EDS_Tables, and eds::build does the same from bytes already
 * in memory; both then go through finish, which sorts the sub-indexes, checks the tables once more
 * and renders them. The sorting has to come before the rendering, because the manufacturer records
 * take their largest sub-index from the last entry. Errors travel as text: the first step that
 * fails supplies the message and ends the run, and an empty message means success. A project file
 * that does not exist is no error and simply contributes no objects.
 */
#include "fieldbus/UEds.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/IntConv.h"
#include "platform/UserDialogs.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace {

// Both names serve only to label error messages; the paths actually opened are g_PDOCANopenFile
// and g_SDOServerCANopenFile.
constexpr char kPdoFile[] = "PDO_CANopen.xml";
constexpr char kSdoServerFile[] = "SDO_Server_CANopen.xml";

// Written into the FileName key as it stands, whatever path Build_EDS is given to write to.
constexpr char EDS_File_Name[] = "CANopen_MQTT.eds";
constexpr char EDS_Description[] = "Converter CANopen / MQTT";
constexpr char EDS_Product_Number[] = "620";
constexpr char EDS_Order_Code[] = "KG73620";
constexpr char kMaker[] = "Quorim";

// The names of the application variables of receive PDO 1 to 30 and transmit PDO 1 to 30; a
// variable's name is its PDO's name followed by its byte number.
constexpr const char* RPDO_Var_Names[kMaxPDO] = {
    "b",  "c",  "d",  "e",  "f",  "g",  "h",  "j",  "k",  "i",  "aa", "ab", "ac", "ad", "ae",
    "af", "ag", "ah", "ai", "al", "am", "an", "ao", "ap", "aq", "ar", "as", "at", "au", "av"};
// No name occurs in both tables, so variable names stay unique across the two directions. The
// tables are indexed from 0: byte 3 of transmit PDO 2 takes entry 1 and is called "m3".
constexpr const char* TPDO_Var_Names[kMaxPDO] = {
    "l",  "m",  "n",  "o",  "p",  "q",  "r",  "s",  "t",  "u",  "ca", "cb", "cc", "cd", "ce",
    "cf", "cg", "ch", "ci", "cl", "cm", "cn", "co", "cp", "cq", "cr", "cs", "ct", "cu", "cv"};

// The PDO objects of each direction: communication, mapping and application variables.
constexpr uint16_t kRxCommunication = 0x1400, kRxMapping = 0x1600, kRxVariables = 0x7000;
// PDO n of a direction stands at base + n - 1 in all three ranges. With 30 PDOs the receive
// variables end at 0x701D, below the transmit variables that begin at 0x7050.
constexpr uint16_t kTxCommunication = 0x1800, kTxMapping = 0x1A00, kTxVariables = 0x7050;

// The manufacturer's area of the object dictionary, where the SDO server's objects stand.
constexpr int kManufacturerFirst = 0x2000, kManufacturerLast = 0x5FFF;

// Together these two lists must name exactly the objects described in kFixedBlocks. An object
// added to one side only would be listed without a section, or have a section that no list
// mentions.
constexpr uint16_t kMandatoryObjects[] = {0x1000, 0x1001, 0x1018};
constexpr uint16_t kFixedOptionalObjects[] = {0x1005, 0x1006, 0x1008, 0x1014, 0x1016, 0x1017, 0x1029, 0x1280};

// One block of the fixed objects: a record header when subNumber > 0, else a variable.
struct FixedBlock {
    uint16_t index;
    int sub;  // -1: the object's own section
    // Counts sub-index 0 as well: 0x1016 has the sub-indexes 0 to 2 and therefore 3.
    int subNumber;
    const char* name;
    const char* objectType;
    const char* dataType;
    const char* access;
    const char* defaultValue;  // nullptr: the block has no DefaultValue line
};

// Sections are written in this order, so a record header must stand directly before its
// sub-indexes. For a header the data type, access and default are not read, which is why they are
// nullptr there.
constexpr FixedBlock kFixedBlocks[] = {
    {0x1000, -1, 0, "Device Type", "0x07", "0x0007", "const", "0x000101A4"},
    {0x1001, -1, 0, "Error Register", "0x07", "0x0005", "ro", "0x00"},
    {0x1005, -1, 0, "COB-ID SYNC", "0x07", "0x0007", "rw", "0x80000080"},
    {0x1006, -1, 0, "Communication Cycle Period", "0x07", "0x0007", "rw", "0x00000000"},
    {0x1008, -1, 0, "Manufacturer Device Name", "0x07", "0x0009", "const", "s1"},
    {0x1014, -1, 0, "COB-ID EMCY", "0x07", "0x0007", "ro", "$NODEID+0x80"},
    {0x1016, -1, 3, "Heartbeat Consumer Entries", "0x08", nullptr, nullptr, nullptr},
    {0x1016, 0, 0, "Number of Entries", "0x07", "0x0005", "ro", "0x02"},
    {0x1016, 1, 0, "Consumer Heartbeat Time 1", "0x07", "0x0007", "rw", "0x00000000"},
    {0x1016, 2, 0, "Consumer Heartbeat Time 2", "0x07", "0x0007", "rw", "0x00000000"},
    {0x1017, -1, 0, "Producer Heartbeat Time", "0x07", "0x0006", "rw", "0x000003E8"},
    {0x1018, -1, 5, "Identity Object", "0x09", nullptr, nullptr, nullptr},
    {0x1018, 0, 0, "number of entries", "0x07", "0x0005", "ro", "0x4"},
    {0x1018, 1, 0, "Vendor Id", "0x07", "0x0007", "ro", nullptr},
    {0x1018, 2, 0, "Product Code", "0x07", "0x0007", "ro", nullptr},
    {0x1018, 3, 0, "Revision number", "0x07", "0x0007", "ro", nullptr},
    {0x1018, 4, 0, "Serial number", "0x07", "0x0007", "ro", nullptr},
    {0x1029, -1, 2, "Error Behaviour", "0x08", nullptr, nullptr, nullptr},
    {0x1029, 0, 0, "Number of Entries", "0x07", "0x0005", "ro", "1"},
    {0x1029, 1, 0, "Communication Error", "0x07", "0x0005", "rw", "0x0"},
    {0x1280, -1, 4, "Client SDO Parameter 1", "0x09", nullptr, nullptr, nullptr},
    {0x1280, 0, 0, "Number of Entries", "0x07", "0x0005", "ro", "0x03"},
    {0x1280, 1, 0, "COB-ID Client -> Server", "0x07", "0x0007", "rw", nullptr},
    {0x1280, 2, 0, "COB-ID Server -> Client", "0x07", "0x0007", "rw", nullptr},
    {0x1280, 3, 0, "Node ID of the SDO Server", "0x07", "0x0005", "rw", nullptr},
};

// The device section up to the PDO counts.
constexpr std::pair<const char*, const char*> kDeviceInfo[] = {
    {"VendorName", kMaker},           {"VendorNumber", "0x00"},       {"ProductName", EDS_Description},
    {"ProductNumber", EDS_Product_Number}, {"RevisionNumber", "0x0"}, {"OrderCode", EDS_Order_Code},
    {"BaudRate_10", "1"},             {"BaudRate_20", "1"},           {"BaudRate_50", "1"},
    {"BaudRate_125", "1"},            {"BaudRate_250", "1"},          {"BaudRate_500", "1"},
    {"BaudRate_800", "0"},            {"BaudRate_1000", "1"},         {"DynamicChannelsSupported", "0"},
    {"GroupMessaging", "0"},          {"LSS_Supported", "0"},         {"Granularity", "0"},
    {"SimpleBootUpSlave", "1"},       {"SimpleBootUpMaster", "0"}};

QString latin(const char* s) { return QString::fromLatin1(s); }

// Pads with zeros but never shortens: hex(0xA, 2) gives "0A", while hex(0x1234, 2) still gives
// "1234". Values must therefore be in range before they reach a fixed-width field.
QString hex(uint32_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}
QString H2(uint32_t v) { return hex(v, 2); }
QString H4(uint32_t v) { return hex(v, 4); }
QString H8(uint32_t v) { return hex(v, 8); }
QString D(int64_t v) { return QString::number(v); }

// Both texts go into a single arg call, so a "%1" or "%2" that happens to occur in the message,
// for instance from a quoted attribute, is not replaced a second time.
QString fileError(const char* file, const QString& what) {
    return QStringLiteral("Error in \"%1\": %2").arg(latin(file), what);
}

// Takes the row counted from 0 and shows it counted from 1, so the first row of a section reads
// "row 1".
QString rowPlace(const char* section, size_t row) {
    return QStringLiteral("section \"%1\", row %2").arg(latin(section)).arg(row + 1);
}

// Loads the bytes and finds the root; false with the message in `error`.
bool openDocument(plat::XmlDocument& doc, const QByteArray& bytes, const char* file, QString* error) {
    QString parseError;
    if (!doc.loadBytes(bytes, &parseError)) {
        if (error) *error = fileError(file, parseError);
        return false;
    }
    // Checked once here so that sectionRows can search below the root without asking again.
    if (doc.root().isNull()) {
        if (error) *error = fileError(file, QStringLiteral("the document has no root element"));
        return false;
    }
    return true;
}

// The rows of one section, or false with `error` when the section is missing.
bool sectionRows(const plat::XmlDocument& doc, const char* file, const char* section,
                 std::vector<plat::XmlElement>& rows, QString* error) {
    const plat::XmlElement parent = doc.root().child(latin(section));
    // Only a missing section is an error. A section that is present but has no children passes and
    // yields zero rows.
    if (parent.isNull()) {
        if (error) *error = fileError(file, QStringLiteral("the section \"%1\" is missing").arg(latin(section)));
        return false;
    }
    // Every child element is a row, as the lists read them.
    rows = parent.childElements();
    return true;
}

// A required attribute's text, or nothing with `error` naming file, section, row and attribute.
std::optional<QString> requiredAttribute(const plat::XmlElement& row, const char* name, const char* file,
                                         const char* section, size_t index, QString* error) {
    const QString key = latin(name);
    // Tests for presence, not content: an attribute that is there but empty is returned as empty
    // text, and the caller decides what that means.
    if (row.hasAttribute(key)) return row.attribute(key);
    if (error)
        *error = fileError(file, QStringLiteral("%1: the attribute \"%2\" is missing").arg(rowPlace(section, index), key));
    return std::nullopt;
}

// The file's lines and the two block forms.
class Lines {
public:
    void add(const QString& line) { lines_.append(line); }
    void add(const char* line) { lines_.append(latin(line)); }
    void empty() { lines_.append(QString()); }

    void section(const QString& name) { add(QLatin1Char('[') + name + QLatin1Char(']')); }
    void key(const char* key, const QString& value) { add(latin(key) + u'=' + value); }

    // A section line, the six keys (DefaultValue only when there is one), then an empty line unless
    // the block ends the fixed objects.
    void variable(const QString& name, const QString& parameter, const char* objectType, const char* dataType,
                  const char* access, const std::optional<QString>& defaultValue, const char* mapping,
                  bool emptyAfter = true) {
        section(name);
        key("ParameterName", parameter);
        key("ObjectType", latin(objectType));
        key("DataType", latin(dataType));
        key("AccessType", latin(access));
        if (defaultValue) key("DefaultValue", *defaultValue);
        key("PDOMapping", latin(mapping));
        if (emptyAfter) empty();
    }
    void record(const QString& name, int subNumber, const QString& parameter, const char* objectType) {
        section(name);
        key("SubNumber", D(subNumber));
        key("ParameterName", parameter);
        key("ObjectType", latin(objectType));
        empty();
    }

    // Moves the list out instead of copying it, so this has to be the last call on the object.
    QStringList take() { return std::move(lines_); }

private:
    QStringList lines_;
};

// The sub-index is written in decimal, as in "1A00sub3". That agrees with hexadecimal for the
// callers here, whose sub-indexes stay below 10; manufacturerObject builds its own names in
// hexadecimal because its sub-indexes reach 0xFF.
QString sectionName(uint16_t index, int sub = -1) {
    return sub < 0 ? H4(index) : H4(index) + QStringLiteral("sub") + D(sub);
}

// The communication object of a PDO.
void communicationObject(Lines& l, uint16_t index, const QString& parameter, int32_t cobId) {
    // SubNumber counts all four sub-indexes, 0 to 3, whereas the entry count held in sub-index 0
    // leaves itself out and is 3.
    l.record(sectionName(index), 4, parameter, "0x09");
    l.variable(sectionName(index, 0), QStringLiteral("Number of Entries"), "0x07", "0x0005", "ro",
               QStringLiteral("0x03"), "0");
    // The cast keeps the bit pattern of a signed value: 0x181 becomes "0x00000181", and a COB-ID
    // with bit 31 set, negative as int32_t, still comes out as eight digits such as "0x80000181".
    l.variable(sectionName(index, 1), QStringLiteral("COB-ID"), "0x07", "0x0007", "rw",
               QStringLiteral("0x") + H8(uint32_t(cobId)), "0");
    // Transmission type and inhibit time are the same for every PDO; the project file supplies
    // only the COB-ID and the length.
    l.variable(sectionName(index, 2), QStringLiteral("Transmission Type"), "0x07", "0x0005", "rw",
               QStringLiteral("0xFE"), "0");
    l.variable(sectionName(index, 3), QStringLiteral("Inhibit Time"), "0x07", "0x0006", "rw", QStringLiteral("0x0"),
               "0");
}

// The mapping object of a PDO of `length` bytes whose variables are `variables`.
void mappingObject(Lines& l, uint16_t index, const QString& parameter, int length, uint16_t variables) {
    l.record(sectionName(index), length + 1, parameter, "0x09");
    l.variable(sectionName(index, 0), QStringLiteral("Number of Entries"), "0x07", "0x0005", "ro",
               QStringLiteral("0x") + H2(length), "0");
    // A mapping value joins the variable object's index, the sub-index and the size in bits, here
    // 08 for one byte. Byte 3 of receive PDO 1 gives 0x70000308, and byte 1 of transmit PDO 2
    // gives 0x70510108. The sub-index must fit two digits, which the length limit in readPdo
    // ensures.
    for (int j = 1; j <= length; ++j)
        l.variable(sectionName(index, j), QStringLiteral("Mapping Entry ") + D(j), "0x07", "0x0007", "ro",
                   QStringLiteral("0x") + H4(variables) + H2(j) + QStringLiteral("08"), "0");
}

// The application variables of a PDO, one byte each.
void variablesObject(Lines& l, uint16_t index, const QString& parameter, int length, const char* countAccess,
                     const char* varName, const char* varAccess) {
    // The sub-indexes written here are the targets of the entries from mappingObject, so both
    // functions must be given the same length and the same variables index for a PDO.
    l.record(sectionName(index), length + 1, parameter, "0x08");
    l.variable(sectionName(index, 0), QStringLiteral("Number of Entries"), "0x07", "0x0005", countAccess,
               QStringLiteral("0x") + H2(length), "0");
    // These are the only blocks with PDOMapping=1, since they are what the mapping entries refer
    // to. The name gets the byte number appended, so receive PDO 1 has "b1", "b2" and so on.
    for (int j = 1; j <= length; ++j)
        l.variable(sectionName(index, j), latin(varName) + D(j), "0x07", "0x0005", varAccess, QStringLiteral("0x00"),
                   "1");
}

// One manufacturer object: a lone sub-index 0 is a variable of its own; any other object is a
// record of its sub-indexes behind the count entry at sub-index 0, which the reader keeps free.
void manufacturerObject(Lines& l, const SDO_Index& object) {
    const uint16_t I = object.Index;
    const int N = int(object.Sub_Indexs.size());
    // This is the largest sub-index only because Sort_SDO_Sub_Indexs has already run. It also
    // needs at least one entry, which edsLines checks before calling.
    const int last = object.Sub_Indexs.back().Sub;
    // A lone sub-index other than 0 is still a record: a single entry at sub-index 5 gives
    // SubNumber 2 and a count entry of 0x05.
    const bool variable = N == 1 && last == 0;
    if (!variable) {
        // One more than the stored entries, for the count entry added below. Sub-indexes 1, 2 and
        // 5 give SubNumber 4, while sub-index 0 holds 0x05, the largest sub-index and not the
        // number of entries.
        l.record(sectionName(I), N + 1, QStringLiteral("App Vars"), "0x9");
        l.variable(sectionName(I, 0), QStringLiteral("Largest Sub-Index supported"), "0x7", "0x0005", "ro",
                   QStringLiteral("0x") + H2(last), "0");
    }
    // The value range of each size: data type, low and high limit, default.
    struct Size {
        const char* dataType;
        const char* low;
        const char* high;
        const char* value;
    };
    static constexpr Size kByte = {"0x0005", "0x00", "0xFF", "0x00"};
    static constexpr Size kWord = {"0x0006", "0x0000", "0xFFFF", "0x0000"};
    static constexpr Size kLong = {"0x0007", "0x00000000", "0xFFFFFFFF", "0x00000000"};
    for (const SDO_Sub_Type& s : object.Sub_Indexs) {
        // One and two bytes have a size of their own; every other quantity is written as a 32-bit
        // entry.
        const Size& size = s.Quantity == 1 ? kByte : s.Quantity == 2 ? kWord : kLong;
        // Sub-indexes are hexadecimal without leading zeros here: 26 in the object 0x2000 gives
        // "2000sub1A". A plain variable uses the bare index as its section name.
        l.section(variable ? H4(I) : H4(I) + QStringLiteral("sub") + QString::number(s.Sub, 16).toUpper());
        l.add("ParameterName=Application Variable");
        l.add("ObjectType=0x7");
        l.key("DataType", latin(size.dataType));
        l.key("LowLimit", latin(size.low));
        l.key("HighLimit", latin(size.high));
        l.key("DefaultValue", latin(size.value));
        l.add(s.Readonly ? "AccessType=ro" : "AccessType=rw");
        l.add("PDOMapping=0");
        l.empty();
    }
}

// Sorting, the last check and the text: what follows the reading of both files.
eds::Built finish(EDS_Tables& tables, const QDateTime& now) {
    // Must precede edsLines, which relies on ascending sub-indexes both for the order of the
    // sections and for the largest sub-index of a record.
    Sort_SDO_Sub_Indexs(tables.List_SDO_Index);
    // A refusal returns empty bytes together with the message, so the caller has to look at the
    // error before using the bytes.
    if (const std::optional<QString> p = eds::problem(tables)) return {{}, *p};
    return {eds::edsBytes(eds::edsLines(tables, now)), {}};
}

// Reads a project file when it exists: nothing for a missing file, false when it cannot be read.
bool readIfExists(const QString& path, const char* file, std::optional<QByteArray>& bytes, QString* error) {
    bytes.reset();
    // True with `bytes` empty means there is no such file, and true with content means it was
    // read. The reset above keeps content left from an earlier call from being mistaken for this
    // file's.
    if (!plat::fileExists(path)) return true;
    QString why;
    bytes = plat::readFile(path, &why);
    if (!bytes && error) *error = fileError(file, why);
    return bytes.has_value();
}

}  // namespace

namespace eds {

// Only the counts are reset, not PDO_List, so entries beyond a count may be left over and must not
// be used. The receive count is already set when the transmit section fails; the tables are valid
// as a whole only when this returns true.
bool readPdo(const QByteArray& bytes, EDS_Tables& t, QString* error) {
    t.Num_RPDO = 0;
    t.Num_TPDO = 0;
    plat::XmlDocument doc;
    if (!openDocument(doc, bytes, kPdoFile, error)) return false;
    struct Direction {
        const char* section;
        int first;  // its first entry of PDO_List
        // Refers to the counter inside the tables, so the loop below stores its result straight
        // into `t`.
        int32_t& count;
    };
    // The transmit half has a fixed start: its first PDO is at entry kMaxPDO even when there are
    // only two receive PDOs. edsLines reads the list with the same offset.
    const Direction directions[] = {{"Receive_PDO", 0, t.Num_RPDO}, {"Transmit_PDO", kMaxPDO, t.Num_TPDO}};
    for (const Direction& d : directions) {
        std::vector<plat::XmlElement> rows;
        if (!sectionRows(doc, kPdoFile, d.section, rows, error)) return false;
        // The tables hold 30 PDOs a direction, as many as the list edits; further rows are not read.
        const size_t n = std::min(rows.size(), size_t(kMaxPDO));
        for (size_t i = 0; i < n; ++i) {
            const std::optional<QString> cobId = requiredAttribute(rows[i], "COB-ID", kPdoFile, d.section, i, error);
            if (!cobId) return false;
            const std::optional<QString> dimension =
                requiredAttribute(rows[i], "Dimension", kPdoFile, d.section, i, error);
            if (!dimension) return false;
            const std::optional<int32_t> length = plat::tryStrToInt(*dimension);
            // A PDO carries at most 8 bytes: more would map entries past them and overflow the
            // two-digit entry count.
            if (length && (*length < 1 || *length > 8)) {
                if (error)
                    *error = fileError(kPdoFile, QStringLiteral("%1: the Dimension \"%2\" must be between 1 and 8")
                                                     .arg(rowPlace(d.section, i), *dimension));
                return false;
            }
            // A missing attribute is refused above, but text that is not a number is not: the
            // COB-ID then becomes 0 and the length 8. A Dimension of "12" therefore fails the
            // range check, while "abc" yields an 8-byte PDO.
            t.PDO_List[size_t(d.first) + i] = {plat::tryStrToInt(*cobId).value_or(0), length.value_or(8)};
        }
        // Set only after all rows of the section have been read, so a section that fails partway
        // leaves its count at 0.
        d.count = int32_t(n);
    }
    return true;
}

// Merges both sections into one list with a single object per index, in the order in which the
// indexes are first met. If index 0x2000 has sub-index 1 in SDO_Read and 2 in SDO_Write, the
// result is one object with two entries. After a failure the list may hold the rows read up to
// that point, so it must not be used.
bool readSdoServer(const QByteArray& bytes, EDS_Tables& t, QString* error) {
    t.List_SDO_Index.clear();
    plat::XmlDocument doc;
    if (!openDocument(doc, bytes, kSdoServerFile, error)) return false;
    // Where each index and sub-index was first met, to name it when it comes again.
    QHash<uint32_t, QString> seen;
    // Returns false itself, so that each check can report and leave in one return statement.
    const auto fail = [error](const QString& what) {
        if (error) *error = fileError(kSdoServerFile, what);
        return false;
    };
    // The section a row stands in decides its access; the rows carry no attribute for it. `seen`
    // lives outside this loop so that duplicates are found across the two sections too.
    for (const auto& [section, readonly] : {std::pair{"SDO_Read", true}, std::pair{"SDO_Write", false}}) {
        std::vector<plat::XmlElement> rows;
        if (!sectionRows(doc, kSdoServerFile, section, rows, error)) return false;
        for (size_t i = 0; i < rows.size(); ++i) {
            int32_t values[3] = {};
            const char* names[3] = {"Index", "SubIndex", "NByte"};
            for (int a = 0; a < 3; ++a) {
                const std::optional<QString> text = requiredAttribute(rows[i], names[a], kSdoServerFile, section, i, error);
                if (!text) return false;
                // Unlike in readPdo, text that is not a number has no fallback here: there is no
                // index or sub-index that could sensibly stand in for it.
                const std::optional<int32_t> v = plat::tryStrToInt(*text);
                if (!v)
                    return fail(QStringLiteral("%1: the attribute \"%2\" is not a number (\"%3\")")
                                    .arg(rowPlace(section, i), latin(names[a]), *text));
                values[a] = *v;
            }
            const auto [index, sub, quantity] = values;
            // An object dictionary has 16-bit indexes and 8-bit sub-indexes: a value outside them is
            // refused, not cut down to another object.
            if (index < 0 || index > 0xFFFF)
                return fail(QStringLiteral("%1: the Index \"%2\" must be between 0x0000 and 0xFFFF")
                                .arg(rowPlace(section, i), rows[i].attribute(QStringLiteral("Index"))));
            // The EDS lists the server's objects as the manufacturer's: below lie the communication
            // objects (a 0x14xx beside the PDOs would count as one more), above the device profile.
            if (index < kManufacturerFirst || index > kManufacturerLast)
                return fail(QStringLiteral("%1: the Index 0x%2 must lie in 0x%3-0x%4, the area of the "
                                           "manufacturer's objects")
                                .arg(rowPlace(section, i), H4(index), H4(kManufacturerFirst), H4(kManufacturerLast)));
            if (sub < 0 || sub > 0xFF)
                return fail(QStringLiteral("%1: the SubIndex \"%2\" of the index 0x%3 must be between 0x00 and 0xFF")
                                .arg(rowPlace(section, i), rows[i].attribute(QStringLiteral("SubIndex")), H4(index)));
            // The same entry twice would give two sections of one name, which no reader accepts.
            const uint32_t key = uint32_t(index) << 8 | uint32_t(sub);
            // The range checks above keep the two parts of the key from overlapping: index 0x2001
            // with sub-index 3 gives 0x200103. An entry listed once as readable and once as
            // writable is refused as well.
            if (const auto first = seen.constFind(key); first != seen.constEnd())
                return fail(QStringLiteral("%1: the index 0x%2, sub-index 0x%3 is already in %4; the EDS cannot hold "
                                           "one entry twice")
                                .arg(rowPlace(section, i), H4(index), H2(sub), *first));
            // The place is kept as text because SDO_Index does not record rows, and both the
            // duplicate message and the check after the loop have to name the first one.
            seen.insert(key, rowPlace(section, i));
            const SDO_Sub_Type entry{uint8_t(sub), quantity, readonly, QString()};
            const int p = Find_SDO_Index(t.List_SDO_Index, index);
            if (p < 0)
                t.List_SDO_Index.push_back({uint16_t(index), {entry}});
            else
                t.List_SDO_Index[size_t(p)].Sub_Indexs.push_back(entry);
        }
    }
    // Sub-index 0 of a record is the number of its entries, not a value of the user's: a lone one is
    // written as a variable, beside others it cannot stand.
    for (const SDO_Index& object : t.List_SDO_Index) {
        // This can be judged only after both sections are read: a lone sub-index 0 is valid until
        // another entry of the same index turns up, perhaps in the other section.
        if (object.Sub_Indexs.size() < 2) continue;
        // Shifting the index alone leaves the low byte 0, which is exactly the key under which
        // sub-index 0 was stored.
        const auto zero = seen.constFind(uint32_t(object.Index) << 8);
        if (zero != seen.constEnd())
            return fail(QStringLiteral("%1: the sub-index 0 of the index 0x%2 is the number of entries of an object "
                                       "with more sub-indexes; it cannot hold a variable")
                            .arg(*zero, H4(object.Index)));
    }
    return true;
}

// Repeats two of readSdoServer's rules on the finished tables, independently of how they were
// filled, and so can name the index but no row. It does not look at the PDOs or for duplicate
// entries. An empty result means nothing was found.
std::optional<QString> problem(const EDS_Tables& t) {
    for (const SDO_Index& object : t.List_SDO_Index) {
        if (object.Index < kManufacturerFirst || object.Index > kManufacturerLast)
            return fileError(kSdoServerFile, QStringLiteral("the index 0x%1 lies outside the manufacturer's objects")
                                                 .arg(H4(object.Index)));
        if (object.Sub_Indexs.size() > 1 &&
            std::any_of(object.Sub_Indexs.begin(), object.Sub_Indexs.end(), [](const SDO_Sub_Type& s) { return s.Sub == 0; }))
            return fileError(kSdoServerFile, QStringLiteral("the sub-index 0 of the index 0x%1 cannot hold a variable "
                                                            "beside other sub-indexes")
                                                 .arg(H4(object.Index)));
    }
    return std::nullopt;
}

// Month first, with two digits for month and day: 5 March 2024 becomes "03-05-2024".
QString dateText(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

// Twelve-hour time without a space before the suffix, independent of the system's locale: 13:05
// gives "01:05PM", 12:00 gives "12:00PM" and 00:30 gives "12:30AM".
QString timeText(const QTime& time) {
    int h = time.hour();
    const char* suffix = "AM";
    if (h > 12) {
        suffix = "PM";
        h -= 12;
    } else if (h == 12) {
        suffix = "PM";  // noon, not midnight
    } else if (h == 0) {
        h = 12;  // a 12-hour clock has no hour 0: midnight is 12 AM
    }
    return QStringLiteral("%1:%2%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(latin(suffix));
}

// Depends only on its arguments; the time is passed in, so equal tables and an equal time give
// identical lines. Expects the sub-indexes of each object to be sorted already.
QStringList edsLines(const EDS_Tables& t, const QDateTime& now) {
    const QString time = timeText(now.time());
    const QString date = dateText(now.date());
    // Keeps every later access inside PDO_List and the variable name tables, even if the counts
    // were not set by readPdo.
    const int R = std::clamp(t.Num_RPDO, 0, kMaxPDO);
    const int T = std::clamp(t.Num_TPDO, 0, kMaxPDO);
    const auto rx = [&t](int n) { return t.PDO_List[size_t(n)]; };
    // `n` counts from 0 within the direction, so transmit PDO 1 is tx(0), stored at entry kMaxPDO.
    const auto tx = [&t](int n) { return t.PDO_List[size_t(kMaxPDO + n)]; };
    Lines l;

    // File information.
    l.section(QStringLiteral("FileInfo"));
    l.key("FileName", latin(EDS_File_Name));
    l.add("FileVersion=1");
    l.add("FileRevision=0");
    l.add("EDSVersion=4.0");
    l.key("Description", latin(EDS_Description));
    l.key("CreationTime", time);
    l.key("CreationDate", date);
    l.key("CreatedBy", latin(kMaker));
    l.key("ModificationTime", time);
    l.key("ModificationDate", date);
    l.key("ModifiedBy", latin(kMaker));
    l.empty();

    // Device information.
    l.section(QStringLiteral("DeviceInfo"));
    for (const auto& [key, value] : kDeviceInfo) l.key(key, latin(value));
    l.key("NrOfRXPDO", D(R));
    l.key("NrOfTXPDO", D(T));
    l.empty();

    l.section(QStringLiteral("Comments"));
    l.add("Lines=0");
    l.empty();
    l.section(QStringLiteral("DummyUsage"));
    for (int k = 1; k <= 7; ++k) l.add(QStringLiteral("Dummy%1=0").arg(k, 4, 10, QLatin1Char('0')));
    l.empty();

    // The object lists.
    const auto list = [&l](const char* name, const std::vector<uint16_t>& objects) {
        // Writes one object list: the number of objects, then lines numbered from 1, such as
        // "1=0x1000". An empty list still gets its section, with SupportedObjects=0.
        l.section(latin(name));
        l.key("SupportedObjects", D(qsizetype(objects.size())));
        for (size_t k = 0; k < objects.size(); ++k) l.add(D(qsizetype(k + 1)) + QStringLiteral("=0x") + H4(objects[k]));
        l.empty();
    };
    list("MandatoryObjects", {std::begin(kMandatoryObjects), std::end(kMandatoryObjects)});
    std::vector<uint16_t> optionalObjects(std::begin(kFixedOptionalObjects), std::end(kFixedOptionalObjects));
    // The ranges stand in the order in which the PDO sections are written further down. With 2
    // receive PDOs and 1 transmit PDO they add 2+2+1+1+2+1 = 9 objects to the 8 fixed ones, so the
    // list reports 17.
    const std::pair<uint16_t, int> pdoObjects[] = {{kRxCommunication, R}, {kRxMapping, R}, {kTxCommunication, T},
                                                   {kTxMapping, T},       {kRxVariables, R}, {kTxVariables, T}};
    for (const auto& [first, count] : pdoObjects)
        for (int n = 0; n < count; ++n) optionalObjects.push_back(uint16_t(first + n));
    list("OptionalObjects", optionalObjects);
    std::vector<uint16_t> manufacturer;
    // The objects keep the order of the table; only the sub-indexes within each of them are
    // sorted.
    for (const SDO_Index& object : t.List_SDO_Index) manufacturer.push_back(object.Index);
    list("ManufacturerObjects", manufacturer);

    // The fixed objects; no empty line after the last.
    for (size_t k = 0; k < std::size(kFixedBlocks); ++k) {
        const FixedBlock& b = kFixedBlocks[k];
        // record() always ends with an empty line, so leaving it out after the last fixed block
        // works only while that block is a variable.
        if (b.subNumber > 0) {
            l.record(sectionName(b.index, b.sub), b.subNumber, latin(b.name), b.objectType);
            continue;
        }
        const std::optional<QString> value = b.defaultValue ? std::optional(latin(b.defaultValue)) : std::nullopt;
        l.variable(sectionName(b.index, b.sub), latin(b.name), b.objectType, b.dataType, b.access, value, "0",
                   k + 1 < std::size(kFixedBlocks));
    }

    // The PDOs: communication and mapping objects of each direction, then their variables.
    for (int n = 0; n < R; ++n)
        communicationObject(l, uint16_t(kRxCommunication + n), QStringLiteral("Receive PDO Communication Parameter ") + D(n + 1),
                            rx(n).COB_ID);
    // Mapping object n points at variables object n. The loops that write the variables below must
    // use the same base and offset, or the entries would refer to sections that do not exist.
    for (int n = 0; n < R; ++n)
        mappingObject(l, uint16_t(kRxMapping + n), QStringLiteral("Receive PDO Mapping Parameter"), rx(n).Dimension,
                      uint16_t(kRxVariables + n));
    for (int n = 0; n < T; ++n)
        communicationObject(l, uint16_t(kTxCommunication + n),
                            QStringLiteral("Transmit PDO Communication Parameter ") + D(n + 1), tx(n).COB_ID);
    for (int n = 0; n < T; ++n)
        mappingObject(l, uint16_t(kTxMapping + n), QStringLiteral("Transmit PDO Mapping Parameter ") + D(n + 1),
                      tx(n).Dimension, uint16_t(kTxVariables + n));
    // The access types carry the direction: in an EDS, rww belongs to objects mapped into receive
    // PDOs and rwr to objects mapped into transmit PDOs.
    for (int n = 0; n < R; ++n)
        variablesObject(l, uint16_t(kRxVariables + n), QStringLiteral("RPDO") + D(n + 1), rx(n).Dimension, "ro",
                        RPDO_Var_Names[n], "rww");
    for (int n = 0; n < T; ++n)
        variablesObject(l, uint16_t(kTxVariables + n), QStringLiteral("TPDO") + D(n + 1), tx(n).Dimension, "rw",
                        TPDO_Var_Names[n], "rwr");

    // The manufacturer objects and a final empty line.
    for (const SDO_Index& object : t.List_SDO_Index)
        if (!object.Sub_Indexs.empty()) manufacturerObject(l, object);
    // Comes in addition to the empty line that ends a PDO or manufacturer block. With no such
    // blocks, it supplies the one left out after the last fixed block.
    l.empty();
    return l.take();
}

// Each line, including the last, ends with CR and LF whatever the platform, and an empty string
// becomes a blank line. The text is encoded as Latin-1, one byte per character.
QByteArray edsBytes(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toLatin1();
        out += "\r\n";
    }
    return out;
}

// Works without touching the disk or showing a dialog. An argument without a value stands for a
// project file that does not exist: its reader is skipped and the tables keep their initial state
// for that part.
Built build(const std::optional<QByteArray>& pdoFile, const std::optional<QByteArray>& sdoServerFile,
            const QDateTime& now) {
    EDS_Tables tables;
    QString error;
    if (pdoFile && !readPdo(*pdoFile, tables, &error)) return {{}, error};
    if (sdoServerFile && !readSdoServer(*sdoServerFile, tables, &error)) return {{}, error};
    return finish(tables, now);
}

}  // namespace eds

// The counts are cleared here as well as in readPdo, because a missing file never gets that far
// and must still leave no PDOs from an earlier load.
bool Load_PDO_CANopen(EDS_Tables& tables, QString* error) {
    tables.Num_RPDO = 0;
    tables.Num_TPDO = 0;
    std::optional<QByteArray> bytes;
    if (!readIfExists(g_PDOCANopenFile, kPdoFile, bytes, error)) return false;
    // No bytes at this point means the file does not exist, which counts as success with zero
    // PDOs.
    return !bytes || eds::readPdo(*bytes, tables, error);
}

// Follows the same rule as Load_PDO_CANopen: a missing file succeeds with an empty list, while one
// that cannot be read or is refused returns false with the message in `error`.
bool Load_SDO_Server_CANopen(EDS_Tables& tables, QString* error) {
    tables.List_SDO_Index.clear();
    std::optional<QByteArray> bytes;
    if (!readIfExists(g_SDOServerCANopenFile, kSdoServerFile, bytes, error)) return false;
    return !bytes || eds::readSdoServer(*bytes, tables, error);
}

// Gives the position of the object, or -1 if the index is not there yet; readSdoServer takes the
// latter as the sign to append a new object.
int Find_SDO_Index(const std::vector<SDO_Index>& list, int Index) {
    for (size_t p = 0; p < list.size(); ++p)
        if (list[p].Index == Index) return int(p);
    return -1;
}

// Sorts inside each object and leaves the objects themselves where they are. Sub-indexes read as
// 5, 1, 3 become 1, 3, 5, whichever section they came from.
void Sort_SDO_Sub_Indexs(std::vector<SDO_Index>& list) {
    for (SDO_Index& object : list)
        std::stable_sort(object.Sub_Indexs.begin(), object.Sub_Indexs.end(),
                         [](const SDO_Sub_Type& a, const SDO_Sub_Type& b) { return a.Sub < b.Sub; });
}

// Returns true only once the file has been written. Each failure has already been shown to the
// user in a dialog by then, so the caller need not report it again.
bool Build_EDS(const QString& FileName) {
    EDS_Tables tables;
    QString error;
    eds::Built built;
    // The second file is not read when the first one fails, so `error` holds the message of the
    // first problem.
    if (!Load_PDO_CANopen(tables, &error) || !Load_SDO_Server_CANopen(tables, &error))
        built.error = error;
    else
        built = finish(tables, plat::localNow());
    // The message alone decides whether the build failed, so every step that can fail must leave a
    // text that is not empty.
    if (!built.error.isEmpty()) {
        plat::dialogs().error(built.error);
        return false;
    }
    // Reached only with complete contents, so a failed load or check leaves an existing file at
    // this path untouched.
    if (!plat::atomicWrite(FileName, built.bytes, &error)) {
        plat::dialogs().error(QStringLiteral("Error! The file %1 could not be written: %2").arg(FileName, error));
        return false;
    }
    return true;
}
