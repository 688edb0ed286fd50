/*
 * Defines the two-page table of objects a BACnet client reads and writes: its XML columns, the
 * texts its cells offer, the checks on each row, and an import that fills free rows from a list of
 * objects. The schema and the rules both put the read page first and the write page second, and
 * the import indexes its pages the same way. The row checks turn object type and property texts
 * into small codes, and the later checks on data type and size work from those codes. The kind of
 * client decides which column marks a row as used and how its address is checked. Apart from the
 * import, which changes the caller's rows in place, the functions keep no state beyond tables
 * built once.
 */
#include "building/BACnetClientSchema.h"

#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <algorithm>

namespace bacnetclient {
namespace {

using namespace accesslist;

QStringList list(std::initializer_list<const char*> texts) {
    QStringList l;
    for (const char* t : texts) l << QString::fromLatin1(t);
    return l;
}

// Callers here take -1 as "not a number"; where a typed -1 must be told apart, as in destination()
// and masterType(), they compare the text as well.
int decimal(const QString& text) { return listNumber(text, NumberRule::Decimal); }

// A decimal number too large for an int (an object instance): leading blanks, a sign, digits.
int64_t decimal64(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    // Only leading blanks are dropped, so a blank after the digits makes the digit test below fail
    // and gives -1.
    const QString rest = text.mid(i);
    qsizetype d = rest.startsWith(u'-') || rest.startsWith(u'+') ? 1 : 0;
    // Refuses an empty text, a lone sign and more than 18 digits. Any 18-digit number fits in 64
    // bits, so the final conversion cannot overflow.
    if (d >= rest.size() || rest.size() - d > 18) return -1;
    for (qsizetype k = d; k < rest.size(); ++k)
        if (rest[k] < u'0' || rest[k] > u'9') return -1;
    return rest.toLongLong();
}

// Trimming and upper-casing both happen here, so texts compared with the result must be written in
// capitals.
QString upper(const QString& text) { return TrimCtl(text).toUpper(); }

bool in(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// BACnet leaves object types 128 to 1023 to vendors, so such a type has no name and is given by
// its number.
bool proprietaryType(int code) { return code >= 128 && code <= 1023; }

std::optional<Failure> fail(int text) { return Failure{text, {}}; }

// The order matters: Enable comes first and is the column that enabled() and the import address as
// 1. An entry without a name holds the place of a column that has no attribute in the file, so
// removing it would shift the columns after it.
std::vector<Attribute> readAttributes() {
    return {{"Enable", Missing::Default, "Y"},
            {"IP_Address_Slave_ID", Missing::Default},
            {"Object_Type", Missing::Default},
            {"Instance", Missing::Default},
            {"Property", Missing::Default},
            {"NumByte", Missing::Default},
            {"Enable_Destination", Missing::Default, "N"},
            {"Destination_Network", Missing::Default},
            {"Destination_Length", Missing::Default},
            {"Destination_Address", Missing::Default},
            {"PollTime", Missing::Default},
            {"MaxError", Missing::Default},
            {"Position", Missing::Default},
            {"StartBit", Missing::Default},
            {nullptr, Missing::KeepReset},  // Swap: the gateway does not take it
            {nullptr, Missing::KeepReset},  // Convertion: likewise
            {"Mnemonic", Missing::Default}};
}

// Address and object type stand second and third, as in the read list, which lets one key index
// serve both pages. Data type, priority, OnChange and OnTimer exist only here and push the later
// columns along, hence the separate w constants.
std::vector<Attribute> writeAttributes() {
    return {{"Enable", Missing::Default, "Y"},
            {"IP_Address_Slave_ID", Missing::Default},
            {"Object_Type", Missing::Default},
            {"Data_Type", Missing::Default},
            {"Instance", Missing::Default},
            {"Property", Missing::Default},
            {"Priority", Missing::Default},
            {"NumByte", Missing::Default},
            {"Enable_Destination", Missing::Default, "N"},
            {"Destination_Network", Missing::Default},
            {"Destination_Length", Missing::Default},
            {"Destination_Address", Missing::Default},
            {"OnChange", Missing::Default, "N"},
            {"OnTimer", Missing::Default, "N"},
            {"PollTime", Missing::Default},
            {"MaxError", Missing::Default},
            {"Position", Missing::Default},
            {"StartBit", Missing::Default},
            {nullptr, Missing::KeepReset},
            {nullptr, Missing::KeepReset},
            {"Mnemonic", Missing::Default}};
}

// The key is the column whose emptiness marks a free row; the same index goes to both sections.
// Read must stay before write, because importObjects takes sections 0 and 1 by position.
Schema makeSchema(int key) {
    return Schema{"BACnet_Master_Access.xml", "BACnet_Master_Access", "1.009", "row", NumberRule::Decimal,
                  {{"BACnet_Read", readAttributes(), kRows, key, KeyTrim::Trimmed, rEnable, {rEnable, rEnDest, rSwap},
                    "BACnet Read"},
                   {"BACnet_Write", writeAttributes(), kRows, key, KeyTrim::Trimmed, wEnable,
                    {wEnable, wEnDest, wChange, wTimer, wSwap}, "BACnet Write"}}};
}

// The texts of one page's checks.
struct PageTexts {
    // The values below are filled in by position, so a field added or moved here must be added or
    // moved in both constants too.
    int ip, slave, objectType, instance, property;
    int net, length, byte, word, ipPort, lengthWrong;
};
constexpr PageTexts kReadTexts{4738, 4739, 4740, 4741, 4742, 4770, 4771, 4772, 4773, 4774, 4786};
constexpr PageTexts kWriteTexts{4747, 4748, 4749, 4750, 4751, 4775, 4776, 4777, 4778, 4779, 4787};

// The returned check copies its captures, the texts included, so it stays valid after this
// function returns. A kind other than IP or MS/TP has no address of its own to check, and its rows
// pass.
Check address(int kind, int column, const PageTexts& t) {
    return [=](const RowView& r) -> std::optional<Failure> {
        if (kind == kIP) {
            uint8_t b1, b2, b3, b4;
            // A true result from Split_IP_Address is taken as a refusal, while destination() reads
            // Split_IP_Port the other way round.
            if (Split_IP_Address(r.text(column), b1, b2, b3, b4)) return fail(t.ip);
        } else if (kind == kMSTP) {
            const int id = r.number(column);
            // MS/TP station addresses run from 0 to 254, as 255 is the broadcast address. A text
            // that is no number arrives as -1 and is refused by the same test.
            if (id < 0 || id > 254) return fail(t.slave);
        }
        return std::nullopt;
    };
}

// Accepts what fits in 32 unsigned bits: 4294967295 passes and 4294967296 does not. The value has
// to be read as 64 bits because an int could not hold the upper half of that range.
Check instance(int column, int text) {
    return [=](const RowView& r) -> std::optional<Failure> {
        const int64_t v = decimal64(r.text(column));
        if (v < 0 || v > 4294967295LL) return fail(text);
        return std::nullopt;
    };
}

// Network number, address length and address of a request routed to another network.
Check destination(int net, int length, int address, bool read, const PageTexts& t) {
    // The length decides how the address is read: 1 is a single byte, 2 a 16-bit number, 6 an IP
    // address with port, and M1 to M8 a comma-separated list of that many bytes. The network
    // number is checked first, so a row with several mistakes reports that one.
    return [=](const RowView& r) -> std::optional<Failure> {
        const int n = r.number(net);
        if (n < 1 || n > 65535) return fail(t.net);
        const int len = r.number(length);
        // Any number other than 1, 2 or 6 is a wrong length; only a text is read as an "M" list.
        if (len != -1 || upper(r.text(length)) == u"-1") {
            // Read before the length is known; for length 6 the address is no plain number and
            // this value is not used.
            const int a = r.number(address);
            switch (len) {
            case 1:
                return a >= 0 && a <= 255 ? std::nullopt : fail(t.byte);
            case 2:
                return a >= 1 && a <= 65535 ? std::nullopt : fail(t.word);
            case 6: {
                uint8_t b1, b2, b3, b4;
                uint16_t port;
                return Split_IP_Port(TrimCtl(r.text(address)), b1, b2, b3, b4, port) ? std::nullopt : fail(t.ipPort);
            }
            default:
                return fail(t.length);
            }
        }
        const QString m = upper(r.text(length));
        // The size is tested first, which keeps the two index accesses within the text even when
        // the cell is empty.
        if (m.size() != 2 || m[0] != u'M' || m[1] < u'1' || m[1] > u'8') return fail(t.lengthWrong);
        // The digit after M becomes the byte count: M3 asks for exactly three values, such as
        // 10,20,30.
        return Check_Dest_Add(r.text(address), m[1].unicode() - u'0', read);
    };
}

// The comparison is exact, without trimming or change of case. The rules use it to skip rows that
// are not enabled, so such rows may hold unfinished values.
bool enabled(const RowView& r) { return r.text(1) == u"Y"; }

// The row's bytes end inside the exchange area.
Check insideArea(int position, int nbyte) {
    return [=](const RowView& r) -> std::optional<Failure> {
        // The sum is taken in 64 bits, as two large ints could overflow. A row ending exactly at
        // the limit passes: position 10 with 4 bytes fills bytes 10 to 13, and the sum compared is
        // 14. A negative byte count is left to the size check that stands before this one on both
        // pages.
        const int p = r.number(position), n = r.number(nbyte);
        if (p < 0 || n < 0 || int64_t(p) + n <= kAreaBytes) return std::nullopt;
        // Text number 0 goes with a message spelled out here instead of one from the language
        // table.
        return Failure{0, kAreaBytes, -1, false, QStringLiteral("!! Position plus NByte must be minor or equal to ")};
    };
}

SectionRules readRules(int kind) {
    SectionRules s;
    s.skip = [](const RowView& r) { return !enabled(r); };
    const PageTexts& t = kReadTexts;
    // The destination columns are checked only when routing is switched on, so leftover values in
    // them do not block a row that does not use them.
    s.checks = {
        address(kind, rAddress, t),
        [](const RowView& r) {
            return Check_Object_Type(r.text(rObjectType), true) == kInvalid ? fail(kReadTexts.objectType)
                                                                              : std::nullopt;
        },
        instance(rInstance, t.instance),
        [](const RowView& r) {
            // Whether a property is allowed depends on the object type, so the type is worked out
            // again here: Scale (187) passes for an Accumulator, code 1, and fails for an Analog
            // Input, code 4.
            const int code = Check_Object_Type(r.text(rObjectType), true);
            return Check_Property(r.text(rProperty), true, code) == kInvalid ? fail(kReadTexts.property)
                                                                               : std::nullopt;
        },
        inRange(rNByte, 0, 255, 4743),
        insideArea(rPosition, rNByte),
        when([](const RowView& r) { return upper(r.text(rEnDest)) == u"Y"; },
             destination(rDNet, rDLen, rDAdd, true, t)),
        inRange(rPollTime, 0, 100000000, 4744),
        inRange(rMaxErr, 0, 65535, 4745),
    };
    return s;
}

SectionRules writeRules(int kind) {
    SectionRules s;
    s.skip = [](const RowView& r) { return !enabled(r); };
    const PageTexts& t = kWriteTexts;
    // These two helpers are copied into the checks that use them, so they outlive this function.
    // Passing false refuses the types and properties that can only be read.
    const auto code = [](const RowView& r) { return Check_Object_Type(r.text(wObjectType), false); };
    const auto property = [code](const RowView& r) { return Check_Property(r.text(wProperty), false, code(r)); };
    s.checks = {
        address(kind, wAddress, t),
        [code](const RowView& r) { return code(r) == kInvalid ? fail(kWriteTexts.objectType) : std::nullopt; },
        instance(wInstance, t.instance),
        [property](const RowView& r) {
            const int p = property(r);
            // For writing, only Present Value (100) and a property given by number (200) are
            // possible.
            return p == 100 || p == 200 ? std::nullopt : fail(kWriteTexts.property);
        },
        [code, property](const RowView& r) -> std::optional<Failure> {
            const int p = property(r);
            // Only Present Value has a data type to compare. A property given by number accepts
            // any type, and an invalid property has already been refused by the check before.
            if (p != 100 || Check_Data_Type(r.text(wDataType), code(r), p)) return std::nullopt;
            const QString expected = Aspected_Data_Type_Value(code(r), p);
            // Without an expected type there is nothing to name in the message, so a different
            // text is used. Life Safety Point, code 14, ends here: it is accepted as an object
            // type but has no entry in Aspected_Data_Type_Value.
            if (expected.isEmpty()) return fail(4752);
            Failure f{4758, {}};
            // The expected type is appended to the message, so an Analog Output set to Double is
            // answered with text 4758 followed by Real.
            f.own = Text_Table.value(4758) + expected;
            return f;
        },
        inRange(wPriority, 0, 16, 4753),
        [](const RowView& r) -> std::optional<Failure> {
            // The limit follows the chosen data type: Real allows 0 to 4 bytes, Null only 0. The
            // limit travels with the failure.
            const int most = Check_Num_Byte_Max(r.text(wDataType));
            const int n = r.number(wNByte);
            if (n < 0 || n > most) return Failure{4754, most};
            return std::nullopt;
        },
        insideArea(wPosition, wNByte),
        when([](const RowView& r) { return upper(r.text(wEnDest)) == u"Y"; },
             destination(wDNet, wDLen, wDAdd, false, t)),
        when([](const RowView& r) { return r.text(wTimer).toUpper() == u"Y"; }, inRange(wPollTime, 0, 100000000, 4755)),
        inRange(wMaxErr, 0, 65535, 4756),
    };
    return s;
}

// The numbers in this table are BACnet's own object type numbers, not the codes of
// Check_Object_Type: 1 is Analog Output here and Accumulator there. The names must match that
// function's texts apart from case, because the import writes them into cells that the checks read
// back.
struct EdeType {
    int type;
    const char* name;
    const char* dataType;
    int bytes;
};
constexpr EdeType kEdeTypes[] = {
    {0, "Analog Input", "Real", 4},        {1, "Analog Output", "Real", 4},
    {2, "Analog Value", "Real", 4},        {3, "Binary Input", "Enumerated", 1},
    {4, "Binary Output", "Enumerated", 1}, {5, "Binary Value", "Enumerated", 1},
    {13, "Multi-State Input", "Unsigned Int", 4}, {14, "Multi-State Output", "Unsigned Int", 4},
    {19, "Multi-State Value", "Unsigned Int", 4}, {21, "Life Safety Point", "Enumerated", 2},
    {22, "Life Safety Zone", "Enumerated", 2},    {23, "Accumulator", "Unsigned Int", 4},
    {45, "Integer Value", "Signed Int", 4},       {46, "Large Analog Value", "Double", 8},
    {48, "Positive Integer Value", "Unsigned Int", 4},
};

// Gives null for a type outside the table; each caller then supplies its own default.
const EdeType* findEde(int type) {
    for (const EdeType& e : kEdeTypes)
        if (e.type == type) return &e;
    return nullptr;
}

}  // namespace

// With IP and MS/TP every row carries an address, which therefore marks it as used; for other
// kinds the object type does.
int keyColumn(int kind) { return kind == kIP || kind == kMSTP ? rAddress : rObjectType; }

// Both variants are built on first use and live until the program ends, so callers may keep the
// reference.
const Schema& schema(int kind) {
    static const Schema byAddress = makeSchema(rAddress);
    static const Schema byObjectType = makeSchema(rObjectType);
    return keyColumn(kind) == rAddress ? byAddress : byObjectType;
}

std::optional<int> masterType(const QByteArray& parGen) {
    plat::XmlDocument doc;
    if (!doc.loadBytes(parGen)) return std::nullopt;
    const plat::XmlElement e = doc.root().child(QStringLiteral("BACnet_Master_Type"));
    if (e.isNull()) return std::nullopt;
    const QString text = e.text();
    const int v = decimal(text);
    // A text that is no number counts as 0, while a typed -1 stays -1. A missing element or an
    // unreadable document gives no value at all, which callers can tell from 0.
    return v == -1 && TrimCtl(text) != u"-1" ? 0 : v;
}

int clientWidthFor(int screenWidth) { return screenWidth < 1271 ? 1000 : 1305; }

// Each entry must match a text in Check_Object_Type apart from case, or a row picked from the list
// would be refused.
const QStringList& readObjectTypes() {
    static const QStringList l = list({"Accumulator", "Multi-State Input", "Multi-State Output", "Multi-State Value",
                                       "Analog Input", "Analog Output", "Analog Value", "Binary Input", "Binary Output",
                                       "Binary Value", "Integer Value", "Large Analog Value", "Positive Integer Value",
                                       "Life Safety Point", "Life Safety Zone"});
    return l;
}

// Leaves out the types Check_Object_Type marks as read-only, and also the two Life Safety types,
// for which no written data type is defined.
const QStringList& writeObjectTypes() {
    static const QStringList l =
        list({"Multi-State Output", "Multi-State Value", "Analog Output", "Analog Value", "Binary Output",
              "Binary Value", "Integer Value", "Large Analog Value", "Positive Integer Value"});
    return l;
}

// Present Value yields 100 in Check_Property; the other entries must each have a row in its table,
// number in brackets included.
const QStringList& readProperties() {
    static const QStringList l =
        list({"Present Value (85)", "Object Identifier (75)", "Units (117)", "Scale (187)", "PreScale (185)",
              "Polarity (84)", "Event State (36)", "Status Flags (111)", "Object Type (79)", "Number of States (74)"});
    return l;
}

const QStringList& writeProperties() {
    static const QStringList l = list({"Present Value (85)"});
    return l;
}

const QStringList& dataTypes() {
    static const QStringList l =
        list({"Null", "Boolean", "Unsigned Int", "Signed Int", "Real", "Double", "Octet String", "Character String",
              "Bit String", "Enumerated", "Date", "Time", "Object ID"});
    return l;
}

// These are the forms destination() understands; a new entry needs a branch there.
const QStringList& destinationLengths() {
    static const QStringList l = list({"1", "2", "6", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8"});
    return l;
}

const QStringList& readConversions() {
    static const QStringList l = list({"None", "Float to Int", "(Float to Int) * 10", "(Float to Int) * 100"});
    return l;
}

const QStringList& writeConversions() {
    static const QStringList l = list({"None", "Int to Float", "(Int to Float) / 10", "(Int to Float) / 100"});
    return l;
}

// Analog Input gives 4 for reading and kInvalid for writing. The codes are matched by number in
// Check_Property, Aspected_Data_Type_Value and NByte_Hint, so they cannot be renumbered here
// alone.
int Check_Object_Type(const QString& text, bool read) {
    static const struct {
        const char* text;
        int code;
        bool readOnly;
    } kTypes[] = {{"ACCUMULATOR", 1, true},         {"MULTI-STATE INPUT", 2, true},
                  {"MULTI-STATE OUTPUT", 3, false}, {"ANALOG INPUT", 4, true},
                  {"ANALOG OUTPUT", 5, false},      {"BINARY INPUT", 6, true},
                  {"BINARY OUTPUT", 7, false},      {"INTEGER VALUE", 8, false},
                  {"LARGE ANALOG VALUE", 9, false}, {"POSITIVE INTEGER VALUE", 10, false},
                  {"MULTI-STATE VALUE", 11, false}, {"ANALOG VALUE", 12, false},
                  {"BINARY VALUE", 13, false},      {"LIFE SAFETY POINT", 14, false},
                  {"LIFE SAFETY ZONE", 15, false}};
    const QString t = upper(text);
    for (const auto& e : kTypes)
        if (t == QLatin1StringView(e.text)) return read || !e.readOnly ? e.code : kInvalid;
    // A typed number counts only in the vendor range, so it never collides with the codes 1 to 15:
    // typing 5 is refused and does not mean Analog Output.
    const int n = decimal(t);
    return proprietaryType(n) ? n : kInvalid;
}

// The result mixes two meanings: 100 is Present Value and 200 a property given by number, while
// the small values from the table are sizes in bytes, which NByte_Hint shows. A new size must
// therefore stay below 50.
int Check_Property(const QString& text, bool read, int Obj_Type) {
    // The read page's properties of fixed size; `only` lists the object types a property belongs
    // to, `not_` those it does not (both empty: every type).
    static const struct {
        const char* text;
        int result;
        std::initializer_list<int> only, not_;
    } kReadProperties[] = {
        {"OBJECT IDENTIFIER (75)", 4, {}, {}},   {"UNITS (117)", 4, {}, {2, 3, 6, 7, 11, 13}},
        {"SCALE (187)", 1, {1}, {}},             {"PRESCALE (185)", 5, {1}, {}},
        {"POLARITY (84)", 1, {6, 7, 13}, {}},    {"EVENT STATE (36)", 4, {}, {}},
        {"STATUS FLAGS (111)", 1, {}, {}},       {"OBJECT TYPE (79)", 2, {}, {}},
        {"NUMBER OF STATES (74)", 4, {2, 3, 11}, {}},
    };
    const QString t = upper(text);
    if (t == u"PRESENT VALUE (85)") return 100;
    const int n = decimal(t);
    if (n >= 512 && n <= 4184303) return 200;
    if (!read) return kInvalid;
    for (const auto& p : kReadProperties) {
        if (t != QLatin1StringView(p.text)) continue;
        if (p.only.size() > 0 && !in(Obj_Type, p.only)) return kInvalid;
        // An empty exclusion list matches no type. Units (117) gives 4 for an Analog Input, code
        // 4, but is refused for a Binary Input, code 6.
        return in(Obj_Type, p.not_) ? kInvalid : p.result;
    }
    return kInvalid;
}

bool Check_Data_Type(const QString& text, int Obj_Type, int Property_val) {
    // Nothing is known about the type of a property given by number or, below, of a vendor's
    // object type, so any data type is accepted for them.
    if (Property_val == 200) return true;
    if (Property_val != 100) return false;
    if (proprietaryType(Obj_Type)) return true;
    const QString expected = Aspected_Data_Type_Value(Obj_Type, Property_val);
    // A type without an expected data type is refused whatever the text, which the empty test
    // ensures even when the cell is empty too.
    return !expected.isEmpty() && upper(text) == expected.toUpper();
}

QString Aspected_Data_Type_Value(int Obj_Type, int) {
    // The present value's data type by object-type code; other codes have none to name.
    static const struct {
        std::initializer_list<int> codes;
        const char* name;
    } kTypes[] = {{{3, 10, 11}, "Unsigned Int"}, {{8}, "Signed Int"}, {{5, 12}, "Real"},
                  {{9}, "Double"},               {{7, 13}, "Enumerated"}};
    for (const auto& e : kTypes)
        if (in(Obj_Type, e.codes)) return QString::fromLatin1(e.name);
    return {};
}

// The result is an upper limit, not the exact size: an Enumerated value may take up to 4 bytes,
// although the import gives a Binary Output 1.
int Check_Num_Byte_Max(const QString& dataType) {
    static const struct {
        const char* type;
        int most;
    } kMost[] = {{"NULL", 0}, {"BOOLEAN", 1},    {"UNSIGNED INT", 4}, {"SIGNED INT", 4}, {"REAL", 4},
                 {"ENUMERATED", 4}, {"DATE", 4}, {"TIME", 4},         {"OBJECT ID", 4},  {"DOUBLE", 8},
                 {"BIT STRING", 120}};
    const QString t = upper(dataType);
    for (const auto& m : kMost)
        if (t == QLatin1StringView(m.type)) return m.most;
    return 255;  // the strings and any other text
}

std::optional<Failure> Check_Dest_Add(const QString& values, int NumByte, bool InRead) {
    const QString all = TrimCtl(values);
    // An empty list has no bytes at all: too few.
    const QStringList parts = all.isEmpty() ? QStringList() : all.split(u',');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Values are judged from left to right and the first problem is reported. With two bytes
        // expected, 1,2,3 fails at the third value as too many, 1,300 fails on its range, and a
        // single 1 falls through to the test for too few.
        if (i >= NumByte) return fail(InRead ? 4784 : 4785);
        const int b = decimal(TrimCtl(parts[i]));
        if (b < 0 || b > 255) return fail(InRead ? 4782 : 4783);
    }
    if (parts.size() < NumByte) return fail(InRead ? 4788 : 4789);
    return std::nullopt;
}

// Suggests a byte count for a read row; an empty string means there is no suggestion. Units (117)
// of an Analog Input gives 4 straight from the property's size.
QString NByte_Hint(const QString& objectType, const QString& property) {
    if (TrimCtl(objectType).isEmpty() || TrimCtl(property).isEmpty()) return {};
    const int code = Check_Object_Type(objectType, true);
    const int r = Check_Property(property, true, code);
    if (r >= 1 && r <= 49) return QString::number(r);
    // From here on the property is Present Value, whose size depends on the object type: a Large
    // Analog Value, code 9, takes 8 bytes.
    if (r != 100) return {};
    if (in(code, {1, 2, 3, 4, 5, 8, 10})) return QStringLiteral("4");
    if (in(code, {6, 7})) return QStringLiteral("1");
    if (code == 9) return QStringLiteral("8");
    return {};
}

// The order must match the sections of the schema, read before write.
std::vector<SectionRules> rules(int kind) { return {readRules(kind), writeRules(kind)}; }

QString Get_ObjType_EDE(int edeType) {
    const EdeType* e = findEde(edeType);
    return e ? QString::fromLatin1(e->name) : QString();
}

QString Get_DataType_EDE(int edeType) {
    const EdeType* e = findEde(edeType);
    return QString::fromLatin1(e ? e->dataType : "Null");
}

// An unknown type still takes 4 bytes, so the import reserves room for it and later positions do
// not overlap.
int Get_NumByte_EDE(int edeType) {
    const EdeType* e = findEde(edeType);
    return e ? e->bytes : 4;
}

// Works in two passes: it first finds the end of the bytes already used on each page, then puts
// each chosen object into the next free row behind them. Used rows are left as they are, and the
// outcome tells which rows were filled and how many objects found no room.
ImportOutcome importObjects(Rows& read, Rows& write, int kind, const std::vector<TBACnet_Var>& objects,
                            const QString& address) {
    const Schema& s = schema(kind);
    struct Page {
        // A reference to the caller's rows, so filling a row here changes the caller's table
        // directly.
        Rows& rows;
        const Section& section;
        int nbyte, position, columns;
        size_t next = 0;   // where the search for a free row goes on
        int64_t byte = 0;  // the next free byte
        bool areaFull = false;
    };
    Page pages[2] = {{read, s.sections[0], rNByte, rPosition, kReadColumns},
                     {write, s.sections[1], wNByte, wPosition, kWriteColumns}};
    for (Page& p : pages)
        for (const Row& row : p.rows) {
            // A row with an empty key is free, and whatever its position cells hold must not push
            // the start further back.
            if (keyEmpty(p.section, row)) continue;
            const int pos = decimal(row.value(p.position)), n = decimal(row.value(p.nbyte));
            // Rows at 0 with 4 bytes and at 10 with 2 bytes give a start of 12; the gap from 4 to
            // 9 is not reused. Cells without a valid number are ignored.
            if (pos >= 0 && n >= 0) p.byte = std::max(p.byte, int64_t(pos) + n);
        }
    ImportOutcome out;
    const auto place = [&](int page, const TBACnet_Var& v) {
        Page& p = pages[page];
        const int bytes = Get_NumByte_EDE(v.object_type);
        // A row past the exchange area would be refused at OK and mean nothing to the gateway.
        if (p.areaFull || p.byte + bytes > kAreaBytes) {
            // Once an object does not fit, the page takes no more, even if a smaller one would:
            // with 2 bytes left, a 4-byte object closes the page for a 1-byte object after it. The
            // other page goes on by itself.
            p.areaFull = true;
            ++out.pastArea[page];
            return;
        }
        while (p.next < p.rows.size() && !keyEmpty(p.section, p.rows[p.next])) ++p.next;
        // The search position stays at the end, so later objects for this page are counted here
        // too. No bytes are used up for them.
        if (p.next >= p.rows.size()) {
            ++out.notImported[page];
            return;
        }
        Row row(p.columns);
        const bool w = page == 1;
        // Both pages share most fields but not their column numbers, so each shared field names
        // its write column first and its read column second.
        const auto col = [w](int writeColumn, int readColumn) { return w ? writeColumn : readColumn; };
        row[1] = QStringLiteral("Y");
        row[col(wAddress, rAddress)] = address;
        row[col(wObjectType, rObjectType)] = Get_ObjType_EDE(v.object_type);
        row[col(wInstance, rInstance)] = QString::number(v.object_instance);
        row[col(wProperty, rProperty)] = QStringLiteral("Present Value (85)");
        row[p.nbyte] = QString::number(bytes);
        row[col(wEnDest, rEnDest)] = QStringLiteral("N");
        row[col(wPollTime, rPollTime)] = QStringLiteral("1000");
        row[col(wMaxErr, rMaxErr)] = QStringLiteral("0");
        // The position is taken before the counter moves on: starting at 12, a Real gets 12 and
        // the next object 16.
        row[p.position] = QString::number(p.byte);
        row[col(wStartBit, rStartBit)] = QStringLiteral("0");
        row[col(wSwap, rSwap)] = QStringLiteral("N");
        row[col(wMnemonic, rMnemonic)] = v.object_name + QStringLiteral(" - ") + v.description;
        if (w) {
            row[wDataType] = Get_DataType_EDE(v.object_type);
            row[wPriority] = QStringLiteral("0");
            row[wChange] = QStringLiteral("N");
            row[wTimer] = QStringLiteral("N");
        }
        // A row wider than the page (a grid with extra columns) keeps its width.
        for (qsizetype c = row.size(); c < p.rows[p.next].size(); ++c) row.append(QString());
        p.rows[p.next] = std::move(row);
        // The index must be recorded before the search position advances below.
        out.filled[page].push_back(int(p.next));
        p.byte += bytes;
        ++p.next;
    };
    // Objects keep their order from the list. One marked for both reading and writing gets a row
    // on each page, with positions counted separately.
    for (const TBACnet_Var& v : objects) {
        if (!v.import) continue;
        if (v.read) place(0, v);
        if (v.write) place(1, v);
    }
    return out;
}

}  // namespace bacnetclient
