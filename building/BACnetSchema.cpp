/*
 * Describes the two row pages of "BACnet_Slave_SetAccess.xml" and builds the rules their rows must
 * pass. The schema fixes the layout, the type lists give the texts that the length and bit rules
 * match, and pageRules turns one page's table into row checks. The function rules adds what one
 * row cannot show: names that differ across both pages, and a shared limit on the rows used. That
 * state passes from the read page's list check to the write page's, then to the finish step, so
 * the pages must be checked in this order.
 */
#include "building/BACnetSchema.h"

#include "platform/Files.h"
#include "platform/XmlDoc.h"

#include <QHash>
#include <memory>

namespace bacnet {
namespace {

using namespace accesslist;

// A length rule: the exact type text of the page, the allowed lengths and the message.
struct LengthRule {
    const char* type;
    // Both limits are allowed values: 1 to 1 for "Access Door" accepts a Length of 1. The last
    // number selects the message.
    int lo, hi, text;
};

// A type without an entry, such as "Octet String", gets no length rule of its own; its Length then
// counts only in the area check of pageRules.
constexpr LengthRule kReadLengths[] = {
    {"Analog Input", 1, 4, 4335},     {"Positive Integer Value", 1, 4, 4336}, {"Large Analog Value", 1, 8, 4337},
    {"Analog Value", 1, 4, 4338},     {"Multi State Input", 1, 4, 4339},      {"Multi State Value", 1, 4, 4340},
    {"Life Safety Point", 1, 2, 4341}, {"Life Safety Zone", 1, 2, 4342},       {"Access Door", 1, 1, 4343},
    {"Accumulator", 1, 4, 4344}};
constexpr LengthRule kWriteLengths[] = {
    {"Analog Out", 1, 4, 4349},         {"Analog Value", 1, 4, 4350},     {"Positive Integer Value", 1, 4, 4351},
    {"Large Analog Value", 1, 8, 4352}, {"Integer Value", 1, 4, 4353},    {"Multi State Output", 1, 4, 4354},
    {"Multi State Value", 1, 4, 4355},  {"Access Door", 1, 1, 4356}};

// What differs between the pages, so that pageRules can serve both. The tables are pointed to, not
// copied, and must outlive the rules made from them.
struct Page {
    const char* binary[2];
    const LengthRule* lengths;
    size_t lengthCount;
    int tUnit, tPosition, tBit, tBytes;
};

// The closing numbers fill tUnit, tPosition, tBit and tBytes in that order, so a swap here would
// show the wrong message without any compile error.
constexpr Page kRead{{"Binary Input", "Binary Value"}, kReadLengths, std::size(kReadLengths), 4333, 4334, 4345, 4346};
constexpr Page kWrite{{"Binary Out", "Binary Value"}, kWriteLengths, std::size(kWriteLengths), 4347, 4348, 4357, 4358};

// Types are compared as displayed: case and blanks count.
bool isBinary(const Page& p, const RowView& r) {
    const QString t = r.text(cDataType);
    return t == QLatin1String(p.binary[0]) || t == QLatin1String(p.binary[1]);
}

SectionRules pageRules(const Page& p, const char* label) {
    SectionRules rules;
    rules.checks.push_back(inRange(cEngUnit, 0, 65535, p.tUnit));
    rules.checks.push_back(inRangeShowingLimit(cPosition, 0, kAreaBytes - 1, p.tPosition));
    // The bit range is tied to the binary types; a row of another type may hold anything in Bit.
    rules.checks.push_back(when([p](const RowView& r) { return isBinary(p, r); }, inRange(cBit, 0, 7, p.tBit)));
    for (size_t i = 0; i < p.lengthCount; ++i) {
        // The rule is copied into the closure, which runs long after this loop and its local are
        // gone.
        const LengthRule l = p.lengths[i];
        rules.checks.push_back(when([l](const RowView& r) { return r.text(cDataType) == QLatin1String(l.type); },
                                    inRange(cLength, l.lo, l.hi, l.text)));
    }
    // A binary object takes its byte alone; the others their Length, whose range may be unchecked.
    rules.checks.push_back([p](const RowView& r) -> std::optional<Failure> {
        // The 64-bit type keeps the sum below from overflowing when an unchecked Length is huge. A
        // negative Length counts as 0.
        const int64_t length = isBinary(p, r) ? 1 : std::max(r.number(cLength), 0);
        // Compares the last byte taken, not the one after it: Length 4 at Position kAreaBytes - 4
        // ends at kAreaBytes - 1 and passes, one position higher fails.
        if (r.number(cPosition) + length - 1 >= kAreaBytes) return Failure{p.tBytes, {}};
        return std::nullopt;
    });
    // The EDE export names the object after its Mnemonic: a text it would refuse is refused here first.
    rules.checks.push_back([label](const RowView& r) -> std::optional<Failure> {
        const std::optional<QString> why = edeTextProblem(r.text(cMnemonic));
        if (!why) return std::nullopt;
        return Failure{0, {}, -1, false,
                       QStringLiteral("!! [%1] The Mnemonic cannot stand in the EDE file: it %2")
                           .arg(QLatin1String(label), *why)};
    });
    return rules;
}

}  // namespace

// Returns the first problem as a phrase that continues "it ...", as the Mnemonic rule above uses
// it, or nothing when the text fits. An empty text fits.
std::optional<QString> edeTextProblem(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u';') return QStringLiteral("holds \";\", which would split its line");
        if (c == u'\r' || c == u'\n') return QStringLiteral("holds a line break, which would split the file");
        // Printable ASCII and Latin-1 stand in Windows-1252 as they are; the rest takes a round trip.
        const char16_t u = c.unicode();
        if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF)) continue;
        // Half of a surrogate pair is no character by itself, so it is refused before any
        // conversion. Others must come back unchanged: the euro sign has a place in Windows-1252,
        // while U+0416 has none and is reported with its four hex digits.
        if (c.isSurrogate() || plat::fromWindows1252(plat::toWindows1252(QString(c))) != QString(c))
            return QStringLiteral("holds the character U+%1, which the file's code page (Windows-1252) cannot hold")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    }
    return std::nullopt;
}

const Schema& schema() {
    static const std::vector<Attribute> attributes = {
        {"Data_Type"}, {"Eng_Unit"}, {"Position"}, {"Bit"}, {"Length"}, {"Swap", Missing::Default, "N"}, {"Mnemonic"}};
    static const Schema s{
        "BACnet_Slave_SetAccess.xml", "BACnet_to_Modbus", "1.008", "row", NumberRule::Decimal,
        {{"BACnet_in_Read", attributes, kRows, cDataType, KeyTrim::Trimmed, 0, {cSwap}, "BACnet in Read"},
         {"BACnet_in_Write", attributes, kRows, cDataType, KeyTrim::Trimmed, 0, {cSwap}, "BACnet in Write"}}};
    return s;
}

// These texts must match the "Binary" names and length tables above letter for letter, or a row
// silently loses its rules.
const QStringList& readTypes() {
    static const QStringList l = {
        QStringLiteral("Analog Input"),     QStringLiteral("Analog Value"),       QStringLiteral("Binary Input"),
        QStringLiteral("Binary Value"),     QStringLiteral("Positive Integer Value"), QStringLiteral("Large Analog Value"),
        QStringLiteral("Integer Value"),    QStringLiteral("Multi State Input"),  QStringLiteral("Multi State Value"),
        QStringLiteral("Life Safety Point"), QStringLiteral("Life Safety Zone"),  QStringLiteral("Access Door"),
        QStringLiteral("Accumulator"),      QStringLiteral("Octet String"),       QStringLiteral("CharacterString Value")};
    return l;
}

const QStringList& writeTypes() {
    static const QStringList l = {
        QStringLiteral("Analog Out"),         QStringLiteral("Analog Value"),  QStringLiteral("Binary Out"),
        QStringLiteral("Binary Value"),       QStringLiteral("Positive Integer Value"), QStringLiteral("Large Analog Value"),
        QStringLiteral("Integer Value"),      QStringLiteral("Multi State Output"), QStringLiteral("Multi State Value"),
        QStringLiteral("Access Door"),        QStringLiteral("Octet String"),  QStringLiteral("CharacterString Value")};
    return l;
}

// The table is in capitals because the text is raised before comparing: "Analog Out" finds "4".
// Each item of writeTypes has an entry; an unknown type gives nothing.
std::optional<QString> writeLengthPreset(const QString& type) {
    static const struct {
        const char* type;
        const char* length;
    } presets[] = {{"ANALOG OUT", "4"},    {"ANALOG VALUE", "4"},   {"POSITIVE INTEGER VALUE", "4"},
                   {"INTEGER VALUE", "4"}, {"MULTI STATE OUTPUT", "4"}, {"MULTI STATE VALUE", "4"},
                   {"LARGE ANALOG VALUE", "8"}, {"BINARY OUT", "1"}, {"BINARY VALUE", "1"},
                   {"ACCESS DOOR", "1"},   {"OCTET STRING", "1"},   {"CHARACTERSTRING VALUE", "1"}};
    const QString upper = type.toUpper();
    for (const auto& p : presets)
        if (upper == QLatin1String(p.type)) return QString::fromLatin1(p.length);
    return std::nullopt;
}

// True for the exact text "1" alone; an unreadable document, a missing element or a text such as
// "01" gives false.
bool longNames(const QByteArray& parGen) {
    plat::XmlDocument doc;
    if (!doc.loadBytes(parGen)) return false;
    const plat::XmlElement element = doc.root().child(QStringLiteral("BACnet_Desc_Chars_Limit"));
    return !element.isNull() && element.text() == u"1";
}

std::vector<SectionRules> rules(int maxRows) {
    // The used rows of both pages, taken once each page passed (the read page first, so every
    // validation starts the count again) and compared after the write page.
    auto used = std::make_shared<int>(0);
    // Every object of the device is named by the first characters of its Mnemonic, and a device's
    // object names must differ: the names of both pages, by the page and row that took them first.
    struct Named {
        const char* page;
        int row;
    };
    // Shared, because the closures outlive this call and both pages must see one table.
    auto names = std::make_shared<QHash<QString, Named>>();
    // The row limit also selects the name length. At 16 characters "Temperature_Room_1" and
    // "Temperature_Room_2" both become "Temperature_Room" and clash; at 32 they differ.
    const int nameLength = maxRows == kRowsLongNames ? 32 : 16;
    const auto distinctNames = [names, nameLength](const char* page, const Rows& rows, int end)
        -> std::optional<ListFailure> {
        for (int r = 0; r < end && r < int(rows.size()); ++r) {
            // Case counts, and two empty Mnemonics within the range clash as well, since both give
            // the empty name.
            const QString name = rows[size_t(r)].value(cMnemonic).left(nameLength);
            const auto first = names->constFind(name);
            if (first == names->constEnd()) {
                names->insert(name, {page, r + 1});
                continue;
            }
            return ListFailure{
                r + 1, Failure{0, {}, -1, false,
                               QStringLiteral("!! [%1] The Mnemonic gives the object the name \"%2\" (its first %3 "
                                              "characters), which the object of %4 row %5 has already: the objects "
                                              "of the device must have different names")
                                   .arg(QLatin1String(page), name)
                                   .arg(nameLength)
                                   .arg(QLatin1String(first->page))
                                   .arg(first->row)}};
        }
        return std::nullopt;
    };
    std::vector<SectionRules> all = {pageRules(kRead, "BACnet in Read"), pageRules(kWrite, "BACnet in Write")};
    all[0].listCheck = [used, names, distinctNames](const Rows& rows, int end, NumberRule) -> std::optional<ListFailure> {
        *used = end;
        // Without this a second validation would meet the names kept by the first and refuse them
        // as duplicates.
        names->clear();
        return distinctNames("BACnet in Read", rows, end);
    };
    // Adds to the count and the names and clears neither, so a write row is also compared with the
    // read rows.
    all[1].listCheck = [used, distinctNames](const Rows& rows, int end, NumberRule) -> std::optional<ListFailure> {
        *used += end;
        return distinctNames("BACnet in Write", rows, end);
    };
    all[1].finish = [used, maxRows]() -> std::optional<Failure> {
        // Reaching the limit is allowed: with maxRows at 500, 300 read and 200 write rows pass,
        // and one more fails.
        if (*used > maxRows) return Failure{4359, maxRows, -1, true};
        return std::nullopt;
    };
    return all;
}

}  // namespace bacnet
