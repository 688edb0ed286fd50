/*
 * Turns the enabled entries of the SNMP trap file into the text of a MIB module. mibEntries reads
 * the XML into parallel lists, mibProblem tells whether their names can stand in a MIB, mibLines
 * writes the module line by line and mibBytes encodes those lines. The writer checks nothing
 * itself, so the entries should pass mibProblem first. The check and the writer both take names
 * from valueName and number entries from 1, and they must stay in step, or the names checked are
 * not the names written.
 */
#include "building/SNMPMib.h"

#include "building/SNMPSchema.h"
#include "platform/Files.h"
#include "platform/XmlDoc.h"

#include <QHash>

namespace snmp {
namespace {

constexpr char kDq = '"';

QString q(const char* s) { return QString::fromLatin1(s); }

// The enabled rows of one section: description and integer flag.
void readSection(const plat::XmlElement& root, const char* section, QStringList& descriptions,
                 std::vector<bool>& isInt) {
    // A missing section is no error: its lists just stay empty.
    const plat::XmlElement list = root.child(q(section));
    if (list.isNull()) return;
    for (const plat::XmlElement& row : list.childElements()) {
        const pugi::xml_node n = row.node();
        // Without Enable a row is not enabled; without Type it is a string.
        if (QString::fromUtf8(n.attribute("Enable").value()).toUpper() != u"Y") continue;
        descriptions << QString::fromUtf8(n.attribute("Description").value());
        // Pushed together with the description, so one index serves both lists.
        isInt.push_back(QString::fromUtf8(n.attribute("Type").value()).toUpper() == u"INT");
    }
}

// An entry without a description is named by its place: the third read entry becomes
// "bufferinval3".
QString valueName(const QString& description, const char* generated, int n) {
    return description.isEmpty() ? q(generated) + QString::number(n) : description;
}

// The names the template itself defines or imports.
QStringList templateNames() {
    // Has to match the names written out in mibLines; one left out here could be defined twice in
    // the module without mibNameProblem noticing.
    QStringList names = {QStringLiteral("identity"),    QStringLiteral("quorim"),     QStringLiteral("gateway"),
                         QStringLiteral("application"), QStringLiteral("data"),       QStringLiteral("hellostring"),
                         QStringLiteral("countin"),     QStringLiteral("countout"),   QStringLiteral("bufferin"),
                         QStringLiteral("bufferinval"), QStringLiteral("bufferout"),  QStringLiteral("bufferoutval"),
                         QStringLiteral("traps"),       QStringLiteral("trapsval"),   QStringLiteral("enterprises")};
    // The same eight blocks per direction that mibLines writes.
    for (int k = 1; k <= 8; ++k)
        names << QStringLiteral("bufferinblk%1").arg(k) << QStringLiteral("bufferoutblk%1").arg(k);
    return names;
}

// The names SNMPv2-SMI defines, which the MIB imports from: a MIB compiler takes another
// definition of one for a clash. "iso" and "ccitt" are the roots of every identifier.
constexpr const char* kBaseModuleNames[] = {"iso",          "ccitt",       "org",         "dod",
                                            "internet",     "directory",   "mgmt",        "transmission",
                                            "experimental", "private",     "security",    "snmpV2",
                                            "snmpDomains",  "snmpProxys",  "snmpModules", "zeroDotZero"};

// The types of SNMPv2-SMI and SNMPv2-TC the MIB imports or may use, and the BITS construct: a
// MIB compiler takes a descriptor that differs from one only in case for a clash.
constexpr const char* kTypeNames[] = {"Integer32",  "Unsigned32",  "Counter32",    "Counter64",        "Gauge32",
                                      "TimeTicks",  "IpAddress",   "Opaque",       "ObjectName",       "NotificationName",
                                      "ObjectSyntax", "SimpleSyntax", "ApplicationSyntax", "ExtUTCTime", "BITS",
                                      "DisplayString", "TimeStamp"};

// The most characters a descriptor may have.
constexpr int kMaxNameLength = 64;

}  // namespace

const MibMaker& mibMaker() {
    static const MibMaker maker{"Quorim Automation", "Industrial Park 7", "00100 Sampletown", "Italy",
                                "quorim.example", "32473"};
    return maker;
}

// A failure gives empty entries, just like a document with no enabled row, so only the error text
// tells the two apart. It is set on failure alone, and the pointer may be null. The row numbers in
// readRows and writeRows are not filled here.
MibEntries mibEntries(const QByteArray& snmpTrapXml, QString* error) {
    MibEntries e;
    plat::XmlDocument doc;
    QString parseError;
    if (!doc.loadBytes(snmpTrapXml, &parseError)) {
        if (error) *error = QStringLiteral("Error in \"SNMP_Trap.xml\": %1").arg(parseError);
        return e;
    }
    const plat::XmlElement root = doc.root();
    if (root.isNull()) {
        if (error) *error = QStringLiteral("Error in \"SNMP_Trap.xml\": the document has no root element");
        return e;
    }
    readSection(root, "SNMP_Trap_Read", e.read, e.readInt);
    readSection(root, "SNMP_Trap_Write", e.write, e.writeInt);
    return e;
}

std::optional<QString> mibProblem(const MibEntries& entries) {
    if (std::optional<QString> why = mibNameProblem(entries))
        return QStringLiteral("The MIB file was not written: ") + *why;
    return std::nullopt;
}

// Collects the names that are already taken, then walks the read entries and after them the write
// entries, and returns the first problem found. Each accepted name joins the taken ones, so a name
// used in both lists is reported at the write entry.
std::optional<QString> mibNameProblem(const MibEntries& entries) {
    struct List {
        const char* label;
        const QStringList* descriptions;
        const char* generated;
        const std::vector<int>* rows;
    } lists[] = {{"SNMP Read", &entries.read, "bufferinval", &entries.readRows},
                 {"SNMP Write", &entries.write, "bufferoutval", &entries.writeRows}};
    // An entry is named by its row in the window, else by its place among the enabled entries.
    const auto entryName = [](const List& l, int i) {
        // The row numbers may be missing or shorter than the descriptions. With a first row number
        // of 5 the first read entry is "SNMP Read row 5", without one it is "SNMP Read entry 1".
        const bool byRow = size_t(i) < l.rows->size();
        return QStringLiteral("%1 %2 %3")
            .arg(q(l.label), byRow ? QStringLiteral("row") : QStringLiteral("entry"))
            .arg(byRow ? (*l.rows)[size_t(i)] : i + 1);
    };
    // Every name of the file and who defines it, by the name in lower case: MIB compilers take names
    // that differ only in case for one.
    struct Owner {
        // The name keeps its own spelling beside the lower-case key, which lets the messages tell
        // an equal name from one that differs in case.
        QString name, owner;
    };
    QHash<QString, Owner> owners;
    const auto own = [&owners](const QString& name, const QString& owner) { owners.insert(name.toLower(), {name, owner}); };
    for (const QString& n : templateNames()) own(n, QStringLiteral("the MIB itself"));
    for (const char* n : kBaseModuleNames) own(q(n), QStringLiteral("an object of SNMPv2-SMI"));
    for (const char* n : kTypeNames) own(q(n), QStringLiteral("a type the MIB may use"));
    // Only read entries have a notification, and its name is reserved before any description is
    // looked at: "trapval3" is refused as a description once there are three read entries, but is
    // free with two.
    for (int n = 1; n <= entries.read.size(); ++n)
        own(QStringLiteral("trapval%1").arg(n), QStringLiteral("the notification of ") + entryName(lists[0], n - 1));
    for (const List& l : lists)
        for (int i = 0; i < l.descriptions->size(); ++i) {
            const QString& d = (*l.descriptions)[i];
            const QString entry = entryName(l, i);
            // Both texts go in through one arg call, so a "%2" typed in a bad description is shown
            // as it is and not replaced.
            if (Check_Error_CommName_Desc(d, 1))
                return QStringLiteral("the description \"%1\" of %2 is not a valid name "
                                      "(allowed characters are \"a\"..\"z\", \"A\"..\"Z\" and \"0\"..\"9\", the first "
                                      "a lowercase letter).")
                    .arg(d, entry);
            // 64 characters still pass, 65 fail.
            if (d.size() > kMaxNameLength)
                return QStringLiteral("the description \"%1\" of %2 has %3 characters; a "
                                      "MIB name holds at most %4.")
                    .arg(d, entry)
                    .arg(d.size())
                    .arg(kMaxNameLength);
            const QString name = valueName(d, l.generated, i + 1);
            const auto other = owners.constFind(name.toLower());
            // A description "countin" stops here, as the template has that very name; "integer32"
            // goes on to the next test, as it differs from "Integer32" only in case.
            if (other != owners.constEnd() && other->name == name)
                return QStringLiteral("the name \"%1\" of %2 is already the name of %3.")
                    .arg(name, entry, other->owner);
            if (other != owners.constEnd())
                return QStringLiteral("the name \"%1\" of %2 differs only in case from "
                                      "\"%3\", the name of %4.")
                    .arg(name, entry, other->name, other->owner);
            // Reached only with a free name, so no earlier owner is overwritten.
            own(name, entry);
        }
    return std::nullopt;
}

// Descriptions are placed between the quotes as they stand, without escaping, which is why the
// name check belongs before this call.
QStringList mibLines(const MibEntries& e) {
    const MibMaker& m = mibMaker();
    const QString dq = QString(QLatin1Char(kDq));
    const QString blank4(4, u' ');
    QStringList l;
    l << QStringLiteral("GATEWAY DEFINITIONS ::= BEGIN") << QStringLiteral("IMPORTS")
      << QStringLiteral("       MODULE-IDENTITY,OBJECT-TYPE,NOTIFICATION-TYPE,enterprises");
    // Everything the module uses comes from the SMIv2 modules: a MIB compiler refuses a notification
    // macro that is not imported, and takes enterprises from the SMIv1 module only in SMIv1 MIBs.
    for (const char* s : {"FROM SNMPv2-SMI", "DisplayString, TimeStamp", "FROM SNMPv2-TC;"})
        l << QString(9, u' ') + q(s);
    // LAST-UPDATED repeats the time of the newest REVISION, so a new revision changes both. The
    // contact text is one quoted string over several lines: it opens before the street and closes
    // after the mail domain.
    l << QString() << QStringLiteral("identity MODULE-IDENTITY")
      << blank4 + QStringLiteral("LAST-UPDATED ") + dq + QStringLiteral("201701310000Z") + dq
      << blank4 + QStringLiteral("ORGANIZATION ") + dq + q(m.organization) + dq << blank4 + QStringLiteral("CONTACT-INFO")
      << QStringLiteral("\t ") + dq + q(m.street) << blank4 + q(m.town) << blank4 + q(m.country)
      << blank4 + QStringLiteral("email:") + blank4 + q(m.mailDomain) + dq << blank4 + QStringLiteral("DESCRIPTION")
      << QStringLiteral("\t") + dq + QStringLiteral("MIB objects for agent module ") + dq
      << blank4 + QStringLiteral("REVISION     ") + dq + QStringLiteral("201701310000Z") + dq
      << blank4 + QStringLiteral("DESCRIPTION") << QStringLiteral("\t") + dq + QStringLiteral("Corrected notification ") + dq
      << blank4 + QStringLiteral("REVISION     ") + dq + QStringLiteral("200202060000Z") + dq
      << blank4 + QStringLiteral("DESCRIPTION") << QStringLiteral("\t") + dq + QStringLiteral("First draft") + dq
      << blank4 + QStringLiteral("::= { quorim 2 }")
      << QStringLiteral("quorim          OBJECT IDENTIFIER ::= { enterprises ") + q(m.enterprise) + QStringLiteral(" }")
      << QStringLiteral("gateway OBJECT IDENTIFIER::= { quorim 1 }")
      << QStringLiteral("application OBJECT IDENTIFIER::= { gateway 1 }")
      << QStringLiteral("data OBJECT IDENTIFIER::= { application 1 }")
      << QStringLiteral("hellostring OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS read-only  STATUS current  DESCRIPTION ") +
             dq + dq + QStringLiteral(" ::= { data 1}")
      << QStringLiteral("countin  OBJECT-TYPE SYNTAX INTEGER       MAX-ACCESS read-only  STATUS current  DESCRIPTION ") +
             dq + dq + QStringLiteral(" ::= { data 2}")
      << QStringLiteral("countout  OBJECT-TYPE SYNTAX INTEGER       MAX-ACCESS read-write STATUS current  DESCRIPTION ") +
             dq + dq + QStringLiteral(" ::= { data 3}");

    // One direction of the data: its node, its eight blocks, its value node and the entries' lines.
    const auto buffer = [&](const char* name, const char* node, const char* access, const QStringList& descriptions,
                            const std::vector<bool>& isInt) {
        const QString n = q(name);
        l << n + QStringLiteral(" OBJECT IDENTIFIER::= { data %1 }").arg(q(node));
        for (int k = 1; k <= 8; ++k)
            l << QStringLiteral("%1blk%2 OBJECT-TYPE SYNTAX OCTET STRING MAX-ACCESS %3 STATUS current DESCRIPTION ")
                         .arg(n)
                         .arg(k)
                         .arg(q(access)) +
                     dq + QStringLiteral("data block n.%1").arg(k) + dq + QStringLiteral(" ::= { %1 %2 }").arg(n).arg(k);
        // Number 9 comes right after the eight blocks, so the values have a branch of their own.
        l << QStringLiteral(" %1val OBJECT IDENTIFIER::= { %1 9 }").arg(n);
        for (int i = 0; i < descriptions.size(); ++i) {
            const QString& d = descriptions[i];
            // An entry beyond the end of the flags counts as a string.
            const bool integer = size_t(i) < isInt.size() && isInt[size_t(i)];
            // The last number is the place among the enabled entries, not the row in the file. If
            // the second of three rows is disabled, the third is written as number 2, and its
            // identifier changes with it. The temporary string lives until the end of the
            // statement, so the pointer taken from it stays valid while valueName reads it.
            l << valueName(d, (std::string(name) + "val").c_str(), i + 1) +
                     QStringLiteral(" OBJECT-TYPE SYNTAX %1 MAX-ACCESS %2 STATUS current DESCRIPTION ")
                         .arg(integer ? QStringLiteral("INTEGER") : QStringLiteral("OCTET STRING"), q(access)) +
                     dq + d + dq + QStringLiteral(" ::= { %1val %2 }").arg(n).arg(i + 1);
        }
    };
    // Numbers 1 to 3 under "data" belong to hellostring, countin and countout, so the two buffers
    // take 4 and 5.
    buffer("bufferin", "4", "read-only", e.read, e.readInt);
    buffer("bufferout", "5", "read-write", e.write, e.writeInt);

    // The notifications hang beside "data" under "application". Each refers to its value by the
    // name valueName gave it in the read buffer, so the list and the generated prefix must be the
    // same in both places.
    l << QStringLiteral("traps OBJECT IDENTIFIER::= { application 2 }")
      << QStringLiteral(" trapsval OBJECT IDENTIFIER::= { traps 1 }");
    // A notification has no syntax of its own: it carries the read value it reports, whose object
    // gives the type.
    for (int i = 0; i < e.read.size(); ++i)
        l << QStringLiteral("trapval%1 NOTIFICATION-TYPE OBJECTS { %2 } STATUS current DESCRIPTION ")
                     .arg(i + 1)
                     .arg(valueName(e.read[i], "bufferinval", i + 1)) +
                 dq + e.read[i] + dq + QStringLiteral(" ::= { trapsval %1 }").arg(i + 1);
    l << QStringLiteral("END");
    return l;
}

// The last line gets its line end too, and no lines give no bytes.
QByteArray mibBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += plat::toWindows1252(line);
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace snmp
