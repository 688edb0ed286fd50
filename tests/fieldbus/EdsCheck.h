/*
 * Checks the bytes of an EDS file and returns one text per broken rule, going on after a failure
 * so that one run shows more than the first. check() scans the raw bytes first, because line ends
 * and repeated headers are lost once parsed. It then hands the text to ini_parse_string, whose
 * callback onEntry fills an Ini with upper-case names. The later steps work on that map and build
 * on each other: object lists, object and sub-index sections, variables, arrays and records, index
 * areas, PDO mapping. subName() has to spell names just as onEntry stores them, or lookups miss.
 */
#pragma once
// An independent reader of EDS files for the tests: the INI parser of libinih reads the text, then
// the rules a CANopen master's configuration tool applies to an EDS are checked on what it read.
// Nothing here knows how the writer builds the file.
#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <ini.h>

#include <optional>

namespace eds_check {

// A section gets its place in the map with its first entry, so a header without keys counts as
// absent in the checks that follow.
struct Ini {
    QMap<QString, QMap<QString, QString>> sections;  // section and key names in upper case
    QStringList problems;
};

// user is the Ini given to ini_parse_string. A repeated key is noted and then overwritten, so
// later checks see its last value. Returning 1 means success to inih; 0 would be reported as an
// error on that line.
inline int onEntry(void* user, const char* section, const char* name, const char* value) {
    Ini& ini = *static_cast<Ini*>(user);
    const QString s = QString::fromLatin1(section).toUpper();
    const QString k = QString::fromLatin1(name).toUpper();
    QMap<QString, QString>& keys = ini.sections[s];
    if (keys.contains(k)) ini.problems << QStringLiteral("[%1]: key %2 given twice").arg(s, k);
    keys.insert(k, QString::fromLatin1(value));
    return 1;
}

// An EDS number: decimal, or hexadecimal after "0x".
inline std::optional<uint32_t> number(const QString& text) {
    // toUInt clears ok for empty text, stray characters and values over 32 bits, so a missing key
    // fails like a malformed one. The base is explicit: "010" reads as 10, not as octal, and
    // "0x1F" as 31.
    bool ok = false;
    const QString t = text.trimmed();
    const uint32_t v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toUInt(&ok, 16)
                                                                               : t.toUInt(&ok, 10);
    return ok ? std::optional(v) : std::nullopt;
}

// Pads to four upper-case digits, the form of the stored section names.
inline QString objectName(uint32_t index) { return QString::number(index, 16).toUpper().rightJustified(4, u'0'); }
// The sub-index is not padded: 0x1018 with 10 gives "1018SUBA".
inline QString subName(uint32_t index, uint32_t sub) {
    return objectName(index) + QStringLiteral("SUB") + QString::number(sub, 16).toUpper();
}

// Every broken rule, one text each; empty for a sound file.
inline QStringList check(const QByteArray& bytes) {
    QStringList problems;

    // The text itself: ASCII, every line ended by CR LF, each section once.
    if (!bytes.endsWith("\r\n")) problems << QStringLiteral("the last line has no CR LF");
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // char may be signed; without the cast a byte such as 0xE9 would be negative and show as
        // 0xFFFFFFE9 in the message.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n' && (i == 0 || bytes[i - 1] != '\r')) problems << QStringLiteral("LF without CR at %1").arg(i);
        if (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            problems << QStringLiteral("CR without LF at %1").arg(i);
        if (c != '\r' && c != '\n' && (c < 0x20 || c > 0x7E))
            problems << QStringLiteral("byte 0x%1 at %2 is not printable ASCII").arg(uint(c), 2, 16, QLatin1Char('0')).arg(i);
    }
    // Headers are looked up in the text because two sections of one name merge into a single map
    // entry. For "[1018sub0]" the closing bracket stands at 9, so mid(1, 8) gives the bare name.
    QSet<QString> seen;
    for (const QByteArray& line : bytes.split('\n')) {
        const QString l = QString::fromLatin1(line).trimmed();
        if (!l.startsWith(u'[')) continue;
        const QString name = l.mid(1, l.indexOf(u']') - 1).toUpper();
        if (seen.contains(name)) problems << QStringLiteral("section [%1] appears more than once").arg(name);
        seen.insert(name);
    }

    Ini ini;
    // The result is 0 on success, else the line of the first error. Parsing ends at a zero byte,
    // but the byte scan has reported that one already.
    if (const int line = ini_parse_string(bytes.constData(), onEntry, &ini); line != 0)
        problems << QStringLiteral("the INI parser stops at line %1").arg(line);
    problems << ini.problems;
    const auto& sections = ini.sections;
    // A missing section or key gives a null string. number() turns it into nothing and the
    // comparisons below reject it, so callers need no test for presence.
    const auto value = [&sections](const QString& section, const char* key) {
        return sections.value(section).value(QString::fromLatin1(key));
    };

    for (const char* required : {"FILEINFO", "DEVICEINFO", "MANDATORYOBJECTS"})
        if (!sections.contains(QString::fromLatin1(required)))
            problems << QStringLiteral("no [%1]").arg(QString::fromLatin1(required));

    // The object lists: SupportedObjects entries numbered 1..n, each object listed once.
    QMap<uint32_t, QString> listed;
    // An absent list is skipped; the mandatory one has been reported above.
    for (const char* list : {"MANDATORYOBJECTS", "OPTIONALOBJECTS", "MANUFACTUREROBJECTS"}) {
        const QString name = QString::fromLatin1(list);
        if (!sections.contains(name)) continue;
        const QMap<QString, QString> keys = sections.value(name);
        const std::optional<uint32_t> count = number(keys.value(QStringLiteral("SUPPORTEDOBJECTS")));
        if (!count) {
            problems << QStringLiteral("[%1] has no SupportedObjects").arg(name);
            continue;
        }
        // The keys include SupportedObjects itself, hence the + 1: a count of 3 needs four keys.
        // Together with the loop over 1 to count this rules out gaps as well as surplus entries.
        if (uint32_t(keys.size()) != *count + 1)
            problems << QStringLiteral("[%1]: SupportedObjects=%2 but %3 entries").arg(name).arg(*count).arg(keys.size() - 1);
        for (uint32_t k = 1; k <= *count; ++k) {
            const std::optional<uint32_t> index = number(keys.value(QString::number(k)));
            if (!index || *index > 0xFFFF) {
                problems << QStringLiteral("[%1]: entry %2 is not an index").arg(name).arg(k);
                continue;
            }
            // listed spans the three lists, so an object that stands in two different lists is
            // caught too.
            if (listed.contains(*index))
                problems << QStringLiteral("object 0x%1 is listed twice").arg(objectName(*index));
            listed.insert(*index, name);
        }
    }

    static const QRegularExpression objectSection(QStringLiteral("^[0-9A-F]{4}$"));
    static const QRegularExpression subSection(QStringLiteral("^([0-9A-F]{4})SUB([0-9A-F]{1,2})$"));
    QMap<uint32_t, int> subCount;
    QSet<uint32_t> objects;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (objectSection.match(it.key()).hasMatch()) {
            objects.insert(it.key().toUInt(nullptr, 16));
        } else if (const QRegularExpressionMatch m = subSection.match(it.key()); m.hasMatch()) {
            const uint32_t index = m.captured(1).toUInt(nullptr, 16);
            const uint32_t sub = m.captured(2).toUInt(nullptr, 16);
            // [1018SUB01] parses to sub-index 1, whose name is 1018SUB1, so lookups through
            // subName() would not find the section.
            if (subName(index, sub) != it.key()) problems << QStringLiteral("[%1]: sub-index with leading zero").arg(it.key());
            ++subCount[index];
        }
    }
    // Lists and sections must agree both ways: a listed object needs its section, and a section
    // needs its place in a list.
    for (auto it = listed.begin(); it != listed.end(); ++it)
        if (!objects.contains(it.key()))
            problems << QStringLiteral("object 0x%1 of [%2] has no section").arg(objectName(it.key()), it.value());
    for (const uint32_t index : objects)
        if (!listed.contains(index)) problems << QStringLiteral("section [%1] is in no object list").arg(objectName(index));
    for (auto it = subCount.begin(); it != subCount.end(); ++it)
        if (!objects.contains(it.key()))
            problems << QStringLiteral("sub-indexes of 0x%1 without their object").arg(objectName(it.key()));

    // Every variable, on its own or as a sub-index: its types from the allowed sets.
    static const QSet<uint32_t> dataTypes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                             0x0C, 0x0D, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x18,
                                             0x19, 0x1A, 0x1B};
    static const QSet<QString> accessTypes = {QStringLiteral("ro"), QStringLiteral("wo"), QStringLiteral("rw"),
                                              QStringLiteral("rwr"), QStringLiteral("rww"), QStringLiteral("const")};
    // Used for a plain variable and for each sub-index section found. The access type is compared
    // in lower case, so RO passes like ro.
    const auto checkVariable = [&](const QString& section) {
        const std::optional<uint32_t> type = number(value(section, "DATATYPE"));
        if (!type || !dataTypes.contains(*type)) problems << QStringLiteral("[%1]: bad DataType").arg(section);
        if (!accessTypes.contains(value(section, "ACCESSTYPE").toLower()))
            problems << QStringLiteral("[%1]: bad AccessType").arg(section);
        const QString mapping = value(section, "PDOMAPPING");
        if (mapping != u"0" && mapping != u"1") problems << QStringLiteral("[%1]: bad PDOMapping").arg(section);
    };
    for (const uint32_t index : objects) {
        const QString name = objectName(index);
        const std::optional<uint32_t> type = number(value(name, "OBJECTTYPE"));
        // 7 is a variable, 8 an array, 9 a record. Without one of them it is unknown which rules
        // apply, so the object is left after this report.
        if (!type || (*type != 7 && *type != 8 && *type != 9)) {
            problems << QStringLiteral("[%1]: bad ObjectType").arg(name);
            continue;
        }
        if (*type == 7) {
            checkVariable(name);
            if (subCount.contains(index)) problems << QStringLiteral("[%1]: a variable with sub-indexes").arg(name);
            continue;
        }
        const std::optional<uint32_t> subNumber = number(value(name, "SUBNUMBER"));
        // SubNumber counts the sections, sub-index 0 included, while the DefaultValue of sub-index
        // 0 names the highest one. With sub-indexes 0, 1 and 5 they are 3 and 5.
        if (!subNumber || int(*subNumber) != subCount.value(index))
            problems << QStringLiteral("[%1]: SubNumber=%2 but %3 sub-index sections")
                            .arg(name, value(name, "SUBNUMBER"))
                            .arg(subCount.value(index));
        uint32_t highest = 0;
        for (uint32_t sub = 0; sub <= 0xFF; ++sub) {
            const QString s = subName(index, sub);
            if (!sections.contains(s)) continue;
            // Gaps are allowed; the loop runs upwards, so the last section found is the highest.
            highest = sub;
            const std::optional<uint32_t> subType = number(value(s, "OBJECTTYPE"));
            if (!subType || *subType != 7) problems << QStringLiteral("[%1]: bad ObjectType").arg(s);
            checkVariable(s);
        }
        // Sub-index 0 of an array or a record is an UNSIGNED8 that holds its highest sub-index.
        const QString count = subName(index, 0);
        if (!sections.contains(count)) {
            problems << QStringLiteral("[%1]: an array or record without sub-index 0").arg(name);
            continue;
        }
        if (highest == 0) problems << QStringLiteral("[%1]: an array or record without entries").arg(name);
        // An empty optional is unequal to any number, so a missing value is reported here too. The
        // DefaultValue and PDO count comparisons rely on the same.
        if (number(value(count, "DATATYPE")) != 0x05u)
            problems << QStringLiteral("[%1]: sub-index 0 is not UNSIGNED8").arg(count);
        if (number(value(count, "DEFAULTVALUE")) != highest)
            problems << QStringLiteral("[%1]: DefaultValue=%2 but the highest sub-index is %3")
                            .arg(count, value(count, "DEFAULTVALUE"))
                            .arg(highest);
    }

    // Each list holds the objects of its area: the manufacturer's 0x2000-0x5FFF, the others the
    // communication and device-profile areas.
    for (auto it = listed.begin(); it != listed.end(); ++it) {
        const bool manufacturerArea = it.key() >= 0x2000 && it.key() <= 0x5FFF;
        // The two sides must match: 0x2000 under OPTIONALOBJECTS is reported, and so is 0x7000
        // under MANUFACTUREROBJECTS. An index below 0x1000 fits none of the lists.
        if (manufacturerArea != (it.value() == u"MANUFACTUREROBJECTS") || it.key() < 0x1000)
            problems << QStringLiteral("object 0x%1 does not belong in [%2]").arg(objectName(it.key()), it.value());
    }

    // The PDO counts and the mapping: each entry names an 8-bit sub-object that may be mapped.
    const auto countIn = [&objects](uint32_t first, uint32_t last) {
        int n = 0;
        // The comparison adds 1 or 0, and both ends of the range belong to it.
        for (const uint32_t index : objects) n += index >= first && index <= last;
        return n;
    };
    if (number(value(QStringLiteral("DEVICEINFO"), "NROFRXPDO")) != uint32_t(countIn(0x1400, 0x15FF)))
        problems << QStringLiteral("NrOfRXPDO differs from the 0x14xx objects");
    if (number(value(QStringLiteral("DEVICEINFO"), "NROFTXPDO")) != uint32_t(countIn(0x1800, 0x19FF)))
        problems << QStringLiteral("NrOfTXPDO differs from the 0x18xx objects");
    for (const uint32_t index : objects) {
        // Mapping parameters only: 0x1600 to 0x17FF for receive PDOs, 0x1A00 to 0x1BFF for
        // transmit PDOs.
        if (!((index >= 0x1600 && index <= 0x17FF) || (index >= 0x1A00 && index <= 0x1BFF))) continue;
        const std::optional<uint32_t> entries = number(value(subName(index, 0), "DEFAULTVALUE"));
        // The 8 data bytes of a classic CAN frame are 64 bits, so no mapping can have more than 64
        // entries.
        if (!entries || *entries > 64) {
            problems << QStringLiteral("[%1]: no entry count").arg(objectName(index));
            continue;
        }
        for (uint32_t j = 1; j <= *entries; ++j) {
            const QString s = subName(index, j);
            const std::optional<uint32_t> entry = number(value(s, "DEFAULTVALUE"));
            if (!entry) {
                problems << QStringLiteral("[%1]: no mapping entry").arg(s);
                continue;
            }
            // An entry packs the index in its upper 16 bits, then 8 bits of sub-index and 8 bits
            // of length in bits. 0x70000208 is sub-index 2 of 0x7000, 8 bits long, looked up as
            // 7000SUB2.
            const QString target = subName(*entry >> 16, (*entry >> 8) & 0xFF);
            const std::optional<uint32_t> type = number(value(target, "DATATYPE"));
            // 0x02 is INTEGER8 and 0x05 is UNSIGNED8, the two types that fit the length of 8 bits.
            if (!sections.contains(target) || (*entry & 0xFF) != 8 || !type || (*type != 0x02 && *type != 0x05) ||
                value(target, "PDOMAPPING") != u"1")
                problems << QStringLiteral("[%1]: the entry 0x%2 maps no 8-bit mappable sub-object")
                                .arg(s)
                                .arg(*entry, 8, 16, QLatin1Char('0'));
        }
    }
    return problems;
}

}  // namespace eds_check
