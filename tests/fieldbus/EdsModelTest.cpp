// The EDS writer against a plain model of the file's layout, on generated PDO and SDO server files
// (fixed seed): 0 to 30 PDOs a direction with COB-IDs in every house form, dimensions 1 to 8 or not
// a number, SDO objects of the manufacturer's area with sub-indexes in any order on both pages,
// lone sub-index 0, every size, and the clock around midnight and noon. The bytes must be the
// model's, byte for byte; a file the model refuses must be refused.
#include "fieldbus/UEds.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>
#include <random>

namespace {

// Pads with zeros but does not cut: H(2, 2) gives "02", and a value with more digits keeps them.
QString H(uint32_t v, int digits) { return QString::number(v, 16).toUpper().rightJustified(digits, u'0'); }
QString D(int64_t v) { return QString::number(v); }

// Reads a number the way the model expects the writer to: leading spaces, a sign, then "$", "x" or
// "0x" for hexadecimal, else decimal. " 8" gives 8, "$1F" gives 31, "-1" gives -1. Nothing is
// returned for other text, which lets model() choose between a default and a refusal. A trailing
// space is not a digit, so "8 " is no number.
std::optional<int32_t> house(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
    int base = 10;
    if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, a lone sign or a lone prefix such as "$" has no digits and is no number.
    if (i >= s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = QStringLiteral("0123456789abcdef").indexOf(s[i].toLower());
        // The position in the digit string is the digit's value, so "abc" fails at once in
        // decimal: a is 10, which is not below the base.
        if (d < 0 || d >= base) return std::nullopt;
        v = v * base + d;
        // Tested after each digit, so v cannot overflow 64 bits however long the text is. The
        // limit applies before the sign, so the result fits int32_t either way.
        if (v > 2147483647LL) return std::nullopt;
    }
    return int32_t(neg ? -v : v);
}

// Fields stay text, as they stand in the XML attributes, because reading the different number
// forms is part of what is compared.
struct Pdo {
    QString cobId, dimension;
};
struct Sdo {
    QString index, sub, nbyte;
};
// An empty optional stands for a project file that does not exist; an engaged one with an empty
// vector is a file with no rows. The two must stay distinct, as the test passes the first to
// eds::build as nullopt.
struct Files {
    std::optional<std::vector<Pdo>> rx, tx;  // both or neither
    std::optional<std::vector<Sdo>> read, write;
};

// Dereferences rx and tx, so both must be set. Values go into the attributes without escaping,
// which holds as long as the generator uses no XML special characters. The address and mnemonic
// are constant and play no part in the model.
QByteArray pdoBytes(const Files& f) {
    QString x = "<PDO_CANopen>";
    for (const auto& [name, rows] : {std::pair{"Receive_PDO", &*f.rx}, std::pair{"Transmit_PDO", &*f.tx}}) {
        x += QStringLiteral("<%1>").arg(QLatin1String(name));
        for (const Pdo& p : *rows)
            x += QStringLiteral("<row COB-ID=\"%1\" Dimension=\"%2\" Address_B1=\"0\" Mnemonic=\"m\"/>").arg(p.cobId, p.dimension);
        x += QStringLiteral("</%1>").arg(QLatin1String(name));
    }
    return (x + "</PDO_CANopen><!--SW_VERSION = 1.000-->").toUtf8();
}

// Needs read and write set. The read rows come first, as in model(), where the order of rows
// decides the order of the objects.
QByteArray sdoBytes(const Files& f) {
    QString x = "<SDO_Server_CANopen>";
    for (const auto& [name, rows] : {std::pair{"SDO_Read", &*f.read}, std::pair{"SDO_Write", &*f.write}}) {
        x += QStringLiteral("<%1>").arg(QLatin1String(name));
        for (const Sdo& s : *rows)
            x += QStringLiteral("<row Index=\"%1\" SubIndex=\"%2\" NByte=\"%3\" Address_B1=\"0\" Mnemonic=\"m\"/>")
                     .arg(s.index, s.sub, s.nbyte);
        x += QStringLiteral("</%1>").arg(QLatin1String(name));
    }
    return (x + "</SDO_Server_CANopen><!--SW_VERSION = 1.000-->").toUtf8();
}

// Collects the lines without their ends; model() adds CR LF at the close. The order of keys within
// a section is fixed here and matters, since the comparison is by bytes.
struct Out {
    QStringList l;
    void var(const QString& sec, const QString& name, const QString& ot, const QString& dt, const QString& acc,
             const std::optional<QString>& def, const QString& map, bool blank = true) {
        l << "[" + sec + "]" << "ParameterName=" + name << "ObjectType=" + ot << "DataType=" + dt << "AccessType=" + acc;
        // An empty optional leaves the DefaultValue line out altogether, which differs from a line
        // with an empty value.
        if (def) l << "DefaultValue=" + *def;
        l << "PDOMapping=" + map;
        if (blank) l << "";
    }
    // Writes the head of an array or record. sub is the SubNumber, which counts sub-index 0 too.
    void rec(const QString& sec, int sub, const QString& name, const QString& ot) {
        l << "[" + sec + "]" << "SubNumber=" + D(sub) << "ParameterName=" + name << "ObjectType=" + ot << "";
    }
};

// The file, or nothing where the writer must refuse the project.
std::optional<QByteArray> model(const Files& f, const QDateTime& now) {
    struct P {
        int32_t cob, dim;
    };
    std::vector<P> rx, tx;
    if (f.rx) {
        // Rows after the 30th of a direction are ignored, not refused: even a bad dimension there
        // has no effect. The cap also keeps n inside the 30-entry name tables below.
        for (const auto& [src, dst] : {std::pair{&*f.rx, &rx}, std::pair{&*f.tx, &tx}})
            for (size_t i = 0; i < src->size() && i < 30; ++i) {
                const std::optional<int32_t> d = house((*src)[i].dimension);
                // A number outside 1 to 8 refuses the project, while text that is no number counts
                // as 8. So "9" is refused, and "x" and "" give eight bytes. An unreadable COB-ID
                // becomes 0 and never refuses.
                if (d && (*d < 1 || *d > 8)) return std::nullopt;
                dst->push_back({house((*src)[i].cobId).value_or(0), d.value_or(8)});
            }
    }
    struct Sub {
        int sub, q;
        bool ro;
    };
    // A vector rather than a map, because objects appear in the file in the order their index is
    // first met, not sorted.
    std::vector<std::pair<int, std::vector<Sub>>> objects;
    if (f.read) {
        // Shared by both pages, so the same index and sub-index on the read and the write page is
        // a duplicate and refuses the project.
        QSet<int> seen;
        for (const auto& [rows, ro] : {std::pair{&*f.read, true}, std::pair{&*f.write, false}})
            for (const Sdo& s : *rows) {
                const auto i = house(s.index), sub = house(s.sub), q = house(s.nbyte);
                // Unlike a PDO row, an SDO row has no defaults: one unreadable field refuses the
                // project. The size may be any number here; its value is interpreted when the
                // section is written.
                if (!i || !sub || !q || *i < 0x2000 || *i > 0x5FFF || *sub < 0 || *sub > 255) return std::nullopt;
                // With the sub-index at most 255 the key is unique: 0x2111 and 5 give 0x211105.
                if (seen.contains(*i << 8 | *sub)) return std::nullopt;
                seen.insert(*i << 8 | *sub);
                auto at = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.first == *i; });
                if (at == objects.end()) {
                    objects.push_back({*i, {}});
                    // push_back may move the elements and invalidate iterators, so the position is
                    // taken again.
                    at = objects.end() - 1;
                }
                at->second.push_back({*sub, *q, ro});
            }
        for (auto& o : objects) {
            std::stable_sort(o.second.begin(), o.second.end(), [](const Sub& a, const Sub& b) { return a.sub < b.sub; });
            // Sub-index 0 of an object with several entries is needed for the highest sub-index,
            // so a row may not claim it. Sorting first brings it to the front. Alone it is
            // accepted and becomes a plain variable.
            if (o.second.size() > 1 && o.second.front().sub == 0) return std::nullopt;
        }
    }
    const int R = int(rx.size()), T = int(tx.size());
    // Twelve-hour clock with midnight and noon both shown as 12: 00:05 becomes 12:05AM, 12:05
    // becomes 12:05PM and 23:07 becomes 11:07PM.
    int h = now.time().hour();
    QString suffix = "AM";
    if (h > 12) {
        suffix = "PM";
        h -= 12;
    } else if (h == 12) {
        suffix = "PM";
    } else if (h == 0) {
        h = 12;
    }
    const QString t = QString::number(h).rightJustified(2, u'0') + ":" +
                      QString::number(now.time().minute()).rightJustified(2, u'0') + suffix;
    // Month, day, year: 9 March 2024 gives 03-09-2024.
    const QString d = QString::number(now.date().month()).rightJustified(2, u'0') + "-" +
                      QString::number(now.date().day()).rightJustified(2, u'0') + "-" + D(now.date().year());
    Out o;
    o.l << "[FileInfo]" << "FileName=CANopen_MQTT.eds" << "FileVersion=1" << "FileRevision=0" << "EDSVersion=4.0"
        << "Description=Converter CANopen / MQTT" << "CreationTime=" + t << "CreationDate=" + d << "CreatedBy=Quorim"
        << "ModificationTime=" + t << "ModificationDate=" + d << "ModifiedBy=Quorim" << "";
    o.l << "[DeviceInfo]" << "VendorName=Quorim" << "VendorNumber=0x00" << "ProductName=Converter CANopen / MQTT"
        << "ProductNumber=620" << "RevisionNumber=0x0" << "OrderCode=KG73620" << "BaudRate_10=1" << "BaudRate_20=1"
        << "BaudRate_50=1" << "BaudRate_125=1" << "BaudRate_250=1" << "BaudRate_500=1" << "BaudRate_800=0"
        << "BaudRate_1000=1" << "DynamicChannelsSupported=0" << "GroupMessaging=0" << "LSS_Supported=0"
        << "Granularity=0" << "SimpleBootUpSlave=1" << "SimpleBootUpMaster=0" << "NrOfRXPDO=" + D(R)
        << "NrOfTXPDO=" + D(T) << "";
    o.l << "[Comments]" << "Lines=0" << "";
    o.l << "[DummyUsage]";
    for (int k = 1; k <= 7; ++k) o.l << "Dummy000" + D(k) + "=0";
    o.l << "";
    o.l << "[MandatoryObjects]" << "SupportedObjects=3" << "1=0x1000" << "2=0x1001" << "3=0x1018" << "";
    // Eight fixed objects plus three for each PDO: communication, mapping and variables. With R =
    // 2 and T = 1 the count is 17, and the entries numbered from 9 end at 17.
    o.l << "[OptionalObjects]" << "SupportedObjects=" + D(3 * R + 3 * T + 8) << "1=0x1005" << "2=0x1006" << "3=0x1008"
        << "4=0x1014" << "5=0x1016" << "6=0x1017" << "7=0x1029" << "8=0x1280";
    int k = 9;
    // The order of these ranges is also the order in which the sections are written further down.
    for (const auto& [first, count] : {std::pair{0x1400, R}, std::pair{0x1600, R}, std::pair{0x1800, T},
                                       std::pair{0x1A00, T}, std::pair{0x7000, R}, std::pair{0x7050, T}})
        for (int n = 0; n < count; ++n) o.l << D(k++) + "=0x" + H(uint32_t(first + n), 4);
    o.l << "";
    // The section is written even without SDO objects, then with a count of 0.
    o.l << "[ManufacturerObjects]" << "SupportedObjects=" + D(qsizetype(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) o.l << D(qsizetype(i + 1)) + "=0x" + H(uint32_t(objects[i].first), 4);
    o.l << "";
    // Shorthand for the fixed objects, whose PDOMapping is 0 throughout.
    const auto v = [&o](const char* sec, const char* name, const char* ot, const char* dt, const char* acc,
                        std::optional<QString> def, bool blank = true) {
        o.var(QString::fromLatin1(sec), QString::fromLatin1(name), QString::fromLatin1(ot), QString::fromLatin1(dt),
              QString::fromLatin1(acc), def, "0", blank);
    };
    // The literals below differ in width and style, such as 0x02, 0x4 and 1. They must stay as
    // they are, since numerically equal text would still fail the byte comparison.
    v("1000", "Device Type", "0x07", "0x0007", "const", "0x000101A4");
    v("1001", "Error Register", "0x07", "0x0005", "ro", "0x00");
    v("1005", "COB-ID SYNC", "0x07", "0x0007", "rw", "0x80000080");
    v("1006", "Communication Cycle Period", "0x07", "0x0007", "rw", "0x00000000");
    v("1008", "Manufacturer Device Name", "0x07", "0x0009", "const", "s1");
    v("1014", "COB-ID EMCY", "0x07", "0x0007", "ro", "$NODEID+0x80");
    o.rec("1016", 3, "Heartbeat Consumer Entries", "0x08");
    v("1016sub0", "Number of Entries", "0x07", "0x0005", "ro", "0x02");
    v("1016sub1", "Consumer Heartbeat Time 1", "0x07", "0x0007", "rw", "0x00000000");
    v("1016sub2", "Consumer Heartbeat Time 2", "0x07", "0x0007", "rw", "0x00000000");
    v("1017", "Producer Heartbeat Time", "0x07", "0x0006", "rw", "0x000003E8");
    o.rec("1018", 5, "Identity Object", "0x09");
    v("1018sub0", "number of entries", "0x07", "0x0005", "ro", "0x4");
    v("1018sub1", "Vendor Id", "0x07", "0x0007", "ro", std::nullopt);
    v("1018sub2", "Product Code", "0x07", "0x0007", "ro", std::nullopt);
    v("1018sub3", "Revision number", "0x07", "0x0007", "ro", std::nullopt);
    v("1018sub4", "Serial number", "0x07", "0x0007", "ro", std::nullopt);
    o.rec("1029", 2, "Error Behaviour", "0x08");
    v("1029sub0", "Number of Entries", "0x07", "0x0005", "ro", "1");
    v("1029sub1", "Communication Error", "0x07", "0x0005", "rw", "0x0");
    o.rec("1280", 4, "Client SDO Parameter 1", "0x09");
    v("1280sub0", "Number of Entries", "0x07", "0x0005", "ro", "0x03");
    v("1280sub1", "COB-ID Client -> Server", "0x07", "0x0007", "rw", std::nullopt);
    v("1280sub2", "COB-ID Server -> Client", "0x07", "0x0007", "rw", std::nullopt);
    // The only section without an empty line after it: the next header, or the closing empty line,
    // follows directly.
    v("1280sub3", "Node ID of the SDO Server", "0x07", "0x0005", "rw", std::nullopt, false);
    // The COB-ID is written as eight hexadecimal digits of its unsigned form: 0x181 gives
    // 0x00000181, and -1 gives 0xFFFFFFFF.
    const auto comm = [&o](int index, const QString& name, int32_t cob) {
        const QString s = H(uint32_t(index), 4);
        o.rec(s, 4, name, "0x09");
        o.var(s + "sub0", "Number of Entries", "0x07", "0x0005", "ro", QString("0x03"), "0");
        o.var(s + "sub1", "COB-ID", "0x07", "0x0007", "rw", "0x" + H(uint32_t(cob), 8), "0");
        o.var(s + "sub2", "Transmission Type", "0x07", "0x0005", "rw", QString("0xFE"), "0");
        o.var(s + "sub3", "Inhibit Time", "0x07", "0x0006", "rw", QString("0x0"), "0");
    };
    // Each entry joins the variable object's index, the sub-index and a length of 8 bits: vars
    // 0x7000 and j = 2 give 0x70000208. SubNumber is len + 1 because sub-index 0 counts.
    const auto map = [&o](int index, const QString& name, int len, int vars) {
        const QString s = H(uint32_t(index), 4);
        o.rec(s, len + 1, name, "0x09");
        o.var(s + "sub0", "Number of Entries", "0x07", "0x0005", "ro", "0x" + H(uint32_t(len), 2), "0");
        for (int j = 1; j <= len; ++j)
            o.var(s + "sub" + D(j), "Mapping Entry " + D(j), "0x07", "0x0007", "ro",
                  "0x" + H(uint32_t(vars), 4) + H(uint32_t(j), 2) + "08", "0");
    };
    // Name stems by PDO position, followed by the byte number: the first receive PDO has b1, b2
    // and so on. The order is not alphabetical (k comes before i, al follows ai), so it cannot be
    // computed from n.
    static const char* const rxNames[30] = {"b",  "c",  "d",  "e",  "f",  "g",  "h",  "j",  "k",  "i",
                                            "aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai", "al",
                                            "am", "an", "ao", "ap", "aq", "ar", "as", "at", "au", "av"};
    static const char* const txNames[30] = {"l",  "m",  "n",  "o",  "p",  "q",  "r",  "s",  "t",  "u",
                                            "ca", "cb", "cc", "cd", "ce", "cf", "cg", "ch", "ci", "cl",
                                            "cm", "cn", "co", "cp", "cq", "cr", "cs", "ct", "cu", "cv"};
    // Writes the byte variables the mapping entries point at. len must be the dimension given to
    // map() for the same PDO, or entries would name sub-indexes that do not exist. These bytes
    // have PDOMapping=1, their count 0.
    const auto vars = [&o](int index, const QString& name, int len, const char* countAccess, const char* var,
                           const char* access) {
        const QString s = H(uint32_t(index), 4);
        o.rec(s, len + 1, name, "0x08");
        o.var(s + "sub0", "Number of Entries", "0x07", "0x0005", QString::fromLatin1(countAccess),
              "0x" + H(uint32_t(len), 2), "0");
        for (int j = 1; j <= len; ++j)
            o.var(s + "sub" + D(j), QString::fromLatin1(var) + D(j), "0x07", "0x0005", QString::fromLatin1(access),
                  QString("0x00"), "1");
    };
    for (int n = 0; n < R; ++n) comm(0x1400 + n, "Receive PDO Communication Parameter " + D(n + 1), rx[size_t(n)].cob);
    // The receive mapping name has no number, while the transmit one two lines below does; the
    // bytes depend on that difference.
    for (int n = 0; n < R; ++n) map(0x1600 + n, "Receive PDO Mapping Parameter", rx[size_t(n)].dim, 0x7000 + n);
    for (int n = 0; n < T; ++n) comm(0x1800 + n, "Transmit PDO Communication Parameter " + D(n + 1), tx[size_t(n)].cob);
    for (int n = 0; n < T; ++n) map(0x1A00 + n, "Transmit PDO Mapping Parameter " + D(n + 1), tx[size_t(n)].dim, 0x7050 + n);
    for (int n = 0; n < R; ++n) vars(0x7000 + n, "RPDO" + D(n + 1), rx[size_t(n)].dim, "ro", rxNames[n], "rww");
    for (int n = 0; n < T; ++n) vars(0x7050 + n, "TPDO" + D(n + 1), tx[size_t(n)].dim, "rw", txNames[n], "rwr");
    for (const auto& [index, subs] : objects) {
        const QString s = H(uint32_t(index), 4);
        // A lone sub-index 0 is written as the object's own section, [2000] for example, with no
        // head and no count.
        const bool lone = subs.size() == 1 && subs[0].sub == 0;
        if (!lone) {
            // SubNumber adds the generated sub-index 0 to the rows, while its default is the
            // highest sub-index, the last after sorting. Rows 3 and 32 give SubNumber=3 and 0x20.
            o.rec(s, int(subs.size()) + 1, "App Vars", "0x9");
            o.var(s + "sub0", "Largest Sub-Index supported", "0x7", "0x0005", "ro", "0x" + H(uint32_t(subs.back().sub), 2), "0");
        }
        for (const Sub& sub : subs) {
            // The sub-index is upper-case hexadecimal without padding: 26 of 0x2000 gives
            // [2000sub1A].
            o.l << "[" + (lone ? s : s + "sub" + QString::number(sub.sub, 16).toUpper()) + "]"
                << "ParameterName=Application Variable" << "ObjectType=0x7";
            // Sizes 1 and 2 give UNSIGNED8 and UNSIGNED16. Any other number, so 0 and 3 as well as
            // 4, gives UNSIGNED32.
            if (sub.q == 1) o.l << "DataType=0x0005" << "LowLimit=0x00" << "HighLimit=0xFF" << "DefaultValue=0x00";
            else if (sub.q == 2) o.l << "DataType=0x0006" << "LowLimit=0x0000" << "HighLimit=0xFFFF" << "DefaultValue=0x0000";
            else o.l << "DataType=0x0007" << "LowLimit=0x00000000" << "HighLimit=0xFFFFFFFF" << "DefaultValue=0x00000000";
            o.l << (sub.ro ? "AccessType=ro" : "AccessType=rw") << "PDOMapping=0" << "";
        }
    }
    o.l << "";
    QByteArray bytes;
    // The last line gets its CR LF too, so the file ends with an empty line.
    for (const QString& line : o.l) bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// Source of the random choices. pick(n) gives 0 to n - 1 and needs n of at least 1, so of() needs
// a list that is not empty. The standard does not fix how uniform_int_distribution maps the
// engine's output, so a seed and round are sure to repeat a project only with the same toolchain.
class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    QString of(const QStringList& l) { return l[pick(int(l.size()))]; }

private:
    std::mt19937 rng_;
};

// Each round draws a project, asks model() and eds::build for the same inputs and clock, and
// compares first whether they accept it, then the bytes. A failure prints the seed and the round.
TEST(EdsModel, GeneratedProjectsGiveTheModelsBytes) {
    const uint32_t seed = 51080;
    Gen g(seed);
    int written = 0, refused = 0;
    for (int round = 0; round < 1000; ++round) {
        Files f;
        // The PDO and SDO files are drawn independently, so rounds with one of them or neither
        // occur as well.
        if (g.chance(85)) {
            f.rx.emplace();
            f.tx.emplace();
            for (auto* rows : {&*f.rx, &*f.tx}) {
                // One direction in ten gets 30 to 32 rows, to reach the limit of 30 and pass it;
                // the others get 0 to 4.
                const int n = g.chance(10) ? 30 + g.pick(3) : g.pick(5);
                for (int i = 0; i < n; ++i) {
                    const int cob = g.pick(2048);
                    // One number in several notations, plus "abc", which counts as 0, and "-1".
                    // About 3 in 100 dimensions are 0 or 9, which refuse the project if the row is
                    // among the first 30; a higher share would leave few files to compare.
                    rows->push_back({g.of({QString::number(cob), "0x" + QString::number(cob, 16), "$" + QString::number(cob, 16).toUpper(),
                                           " " + QString::number(cob), "abc", "-1"}),
                                     g.chance(97) ? g.of({"1", "2", "3", "4", "5", "6", "7", "8", " 8", "x", ""})
                                                  : g.of({"0", "9"})});
                }
            }
        }
        if (g.chance(85)) {
            f.read.emplace();
            f.write.emplace();
            const int objects = 1 + g.pick(4);
            for (auto* rows : {&*f.read, &*f.write}) {
                const int n = g.pick(6);
                for (int i = 0; i < n; ++i) {
                    // At most four indexes, 0x2000, 0x2111, 0x2222 and 0x2333, so rows often share
                    // an object across the two pages.
                    const int index = 0x2000 + g.pick(objects) * 0x111;
                    // Sub-index 0 is drawn more often than chance would give it, to reach both the
                    // lone variable and the refusal next to other entries.
                    const int sub = g.chance(8) ? 0 : g.pick(120);
                    rows->push_back({g.of({"0x" + QString::number(index, 16), "$" + QString::number(index, 16), QString::number(index)}),
                                     g.chance(50) ? QString::number(sub) : "0x" + QString::number(sub, 16),
                                     g.of({"1", "2", "4", "3", "0"})});
                }
            }
        }
        // Days stop at 28 so that the date is valid in every month.
        const QDateTime now(QDate(2024, 1 + g.pick(12), 1 + g.pick(28)), QTime(g.of({"0", "11", "12", "13", "23"}).toInt(), g.pick(60)));
        const std::optional<QByteArray> want = model(f, now);
        const eds::Built got = eds::build(f.rx ? std::optional(pdoBytes(f)) : std::nullopt,
                                          f.read ? std::optional(sdoBytes(f)) : std::nullopt, now);
        (want ? written : refused)++;
        // Only the fact of a refusal is compared; the wording of the error is left open.
        ASSERT_EQ(got.error.isEmpty(), want.has_value())
            << "seed " << seed << " round " << round << " error " << got.error.toStdString();
        if (!want) continue;
        // Compared line by line first so that a failure names the differing line; the sizes then
        // catch a file that is merely longer or shorter.
        if (got.bytes != *want) {
            const QList<QByteArray> a = got.bytes.split('\n'), b = want->split('\n');
            for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
                ASSERT_EQ(a[i].toStdString(), b[i].toStdString()) << "seed " << seed << " round " << round << " line " << i + 1;
            ASSERT_EQ(a.size(), b.size()) << "round " << round;
        }
    }
    // Guards the generator: if a change made nearly all projects refused, or nearly none, the
    // comparison would prove little while still passing.
    EXPECT_GT(written, 500);
    EXPECT_GT(refused, 25);
}

}  // namespace
