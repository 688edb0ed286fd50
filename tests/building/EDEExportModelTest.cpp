// The EDE export against a plain model of it, on generated projects (fixed seed): device settings
// of either network kind or none, objects of every type name in any case and with blanks around,
// names around the 16 and 32 character limits with Latin-1 letters, read and write pages sharing
// the instance counters. The bytes written must be the model's, byte for byte; a project the
// model says cannot make a sound file must be refused.
#include "building/UBACnet_EDE_File.h"

#include <gtest/gtest.h>

#include <QHash>
#include <optional>
#include <random>

namespace {

// Draws random projects, works out by separate rules which file each must give, and compares that
// with what Build_EDE_Bytes returns. Gen fills a Project; parGenBytes and objectBytes turn it into
// the two XML inputs, while model builds the wanted bytes straight from the same Project. trimmed,
// typeNumber and decimal restate the reading rules on their own, so a rule changed in the export
// has to be changed here too. All draws come from one engine in a fixed order, so the seed and the
// round number lead back to a failing project.
QString trimmed(const QString& s) {
    // Cuts every code up to 32, control characters included, and leaves a no-break space (160) in
    // place.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32) ++b;
    while (e > b && s[e - 1].unicode() <= 32) --e;
    return s.mid(b, e - b);
}

int typeNumber(const QString& upper) {
    // The keys are upper case without outer blanks, so the caller trims and folds first. An
    // unknown type gives 0, the number of ANALOG INPUT, and so shares that counter.
    static const QHash<QString, int> types = {
        {"ANALOG INPUT", 0},        {"ANALOG OUT", 1},         {"ANALOG VALUE", 2},        {"BINARY INPUT", 3},
        {"BINARY OUT", 4},          {"BINARY VALUE", 5},       {"MULTI STATE INPUT", 13},  {"MULTI STATE OUTPUT", 14},
        {"MULTI STATE VALUE", 19},  {"LIFE SAFETY POINT", 21}, {"LIFE SAFETY ZONE", 22},   {"ACCUMULATOR", 23},
        {"ACCESS DOOR", 30},        {"CHARACTERSTRING VALUE", 40}, {"DATETIME VALUE", 44}, {"INTEGER VALUE", 45},
        {"LARGE ANALOG VALUE", 46}, {"POSITIVE INTEGER VALUE", 48}};
    return types.value(upper, 0);
}

// Leading blanks, a sign and decimal digits; anything else is no number.
std::optional<int> decimal(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    // The sign stays in the text given to toInt: "+1" and " 1" give 1, while "1 " fails at the
    // blank in the digit loop.
    const qsizetype signAt = i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    if (i >= s.size()) return std::nullopt;
    for (qsizetype k = i; k < s.size(); ++k)
        if (s[k] < u'0' || s[k] > u'9') return std::nullopt;
    bool ok = false;
    const int v = s.mid(signAt).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString xmlEscape(QString s) {
    // The ampersand goes first; later it would escape the ones the other two replacements bring
    // in.
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    return s;
}

struct Obj {
    QString type, unit, name;
};

struct Project {
    // No value means the element is left out of the file; an empty string means an element without
    // text.
    std::optional<QString> bacnetType, ipInstance, serInstance, charsLimit;
    bool parGen = false;
    bool objects = false;
    std::vector<Obj> read, write;
    QString projectName;
};

QByteArray parGenBytes(const Project& p) {
    QString x = QStringLiteral("<ParGen>");
    const auto el = [&x](const char* n, const std::optional<QString>& v) {
        if (v) x += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(n), xmlEscape(*v));
    };
    el("BACnet_Type", p.bacnetType);
    el("BACnet_DEV_IDE", p.ipInstance);
    el("BACnet_Ser_DEV_IDE", p.serInstance);
    el("BACnet_Desc_Chars_Limit", p.charsLimit);
    x += QStringLiteral("</ParGen>");
    return x.toUtf8();
}

QByteArray objectBytes(const Project& p) {
    QString x = QStringLiteral("<BACnet_to_Modbus>");
    for (const auto& [section, objs] : {std::pair{"BACnet_in_Read", &p.read}, std::pair{"BACnet_in_Write", &p.write}}) {
        x += QStringLiteral("<%1>").arg(QLatin1String(section));
        for (const Obj& o : *objs)
            x += QStringLiteral("<row Data_Type=\"%1\" Eng_Unit=\"%2\" Position=\"0\" Bit=\"\" Length=\"1\" Swap=\"N\" "
                                "Mnemonic=\"%3\"/>")
                     .arg(xmlEscape(o.type), xmlEscape(o.unit), xmlEscape(o.name));
        x += QStringLiteral("</%1>").arg(QLatin1String(section));
    }
    x += QStringLiteral("</BACnet_to_Modbus><!--SW_VERSION = 1.008-->");
    return x.toUtf8();
}

// The file the export must write, or nothing where it must refuse.
std::optional<QByteArray> model(const Project& p, const QDateTime& t) {
    QString device;
    bool longNames = false;
    if (p.parGen) {
        // A missing or unreadable type counts as 0, so "x" and "1 " lead to the IP instance, but
        // "01" to the serial one.
        const int type = p.bacnetType ? decimal(*p.bacnetType).value_or(0) : 0;
        // The text is taken as it stands, and a missing instance gives an empty device, without
        // falling back on the other network's.
        device = (type == 1 ? p.serInstance : p.ipInstance).value_or(QString());
        // Compared as text, unlike the type: " 1" keeps the 16 character limit.
        longNames = p.charsLimit && *p.charsLimit == "1";
    }
    QStringList lines = {
        "PROJECT_NAME; Quorim--" + p.projectName + ";;;;;;",
        "VERSION_OF_REFERENCEFILE;1.0;;;;;;",
        "TIMESTAMP_OF_LAST_CHANGE;" + t.toString("hh:mm:ss dd/MM/yyyy") + ";;;;;;",
        "AUTHOR_OF_LAST_CHANGE;Quorim;;;;;;",
        "VERSION_OF_LAYOUT;2;;;;;;",
        "# mandatory;mandatory;mandatory;mandatory;mandatory;optional;optional;optional;optional;optional;optional;"
        "optional;optional;optional;optional;optional;",
        "# keyname;device obj.-instance;object-name;object-type;object-instance;description;present-value-default;"
        "min-present-value;max-present-value;commandable;supports COV;hi-limit;low-limit;state-text-reference;"
        "unit-code;vendor-specific-address;"};
    if (p.objects) {
        // Declared outside the page loop, so an Analog Input on the write page goes on from the
        // count of the read page.
        QHash<int, int> counters;
        QSet<QString> keys;
        for (const std::vector<Obj>* objs : {&p.read, &p.write})
            for (const Obj& o : *objs) {
                const int type = typeNumber(trimmed(o.type).toUpper());
                const int instance = counters[type]++;
                const QString name = o.name.left(longNames ? 32 : 16);
                // The key takes the uncut name. Within one type the instance differs, so a repeat
                // needs two types: TempRoom1 as the first Analog Input and as the first Binary
                // Input both give 7_TempRoom1_0 on device 7.
                const QString key = device + "_" + o.name + "_" + QString::number(instance);
                if (keys.contains(key)) return std::nullopt;
                keys.insert(key);
                // Nine separators after the description leave columns 7 to 14 empty and put the
                // unit in column 15; the two after it give an empty column 16 and the closing
                // separator.
                lines << key + ";" + device + ";" + name + ";" + QString::number(type) + ";" + QString::number(instance) +
                             ";" + name + ";;;;;;;;;" + o.unit + ";;";
            }
    }
    QByteArray bytes;
    for (const QString& l : lines) bytes += l.toLatin1() + "\r\n";
    return bytes;
}

class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    // Gives 0 to n - 1, so n must be at least 1. The C++ standard leaves the distribution's
    // algorithm open: another standard library may draw other projects from the same seed.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    QString of(const QStringList& l) { return l[pick(int(l.size()))]; }
    std::optional<QString> maybe(const QStringList& l) { return chance(15) ? std::nullopt : std::optional(of(l)); }
    QString name() {
        // No separator, double quote or line break is among them, since the model knows the
        // repeated key as its sole ground for refusal.
        static const QString letters = QStringLiteral("abcXYZ019 _-.éÄß()/&<");
        // Around the two name lengths.
        const int len = of({"0", "1", "5", "15", "16", "17", "31", "32", "33", "40"}).toInt();
        QString s;
        for (int i = 0; i < len; ++i) s += letters[pick(int(letters.size()))];
        return s;
    }

private:
    std::mt19937 rng_;
};

TEST(EDEExportModel, GeneratedProjectsGiveTheModelsBytes) {
    const uint32_t seed = 61230;
    Gen g(seed);
    const QDateTime t(QDate(2024, 2, 3), QTime(9, 5, 0));
    const QStringList types = {"Analog Input",       "ANALOG OUT",         " analog value ",    "Binary Input",
                               "Binary Out",         "binary value",       "Multi State Input", "Multi State Output",
                               "Multi State Value",  "Life Safety Point",  "Life Safety Zone",  "Accumulator",
                               "Access Door",        "CharacterString Value", "DateTime Value", "Integer Value",
                               "Large Analog Value", "Positive Integer Value", "Octet String",  "Analog",
                               ""};
    int written = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Project p;
        p.parGen = g.chance(85);
        p.bacnetType = g.maybe({"0", "1", "2", " 1", "01", "+1", "1 ", "x", ""});
        p.ipInstance = g.maybe({"1234", "7", "", "4194302"});
        p.serInstance = g.maybe({"55", "1234", ""});
        p.charsLimit = g.maybe({"1", "0", " 1", ""});
        p.objects = g.chance(90);
        const int nr = g.pick(8), nw = g.pick(8);
        for (int i = 0; i < nr + nw; ++i) {
            // A braced list evaluates its items from left to right, which fixes the order of these
            // draws whatever the compiler.
            Obj o{g.of(types), QString::number(g.pick(256)), g.name()};
            if (g.chance(10)) o.name = g.of({"TempRoom1", "SetPoint"});  // names that meet again
            (i < nr ? p.read : p.write).push_back(o);
        }
        p.projectName = g.of({"Plant", "Hall é", "P1"});
        const std::optional<QByteArray> want = model(p, t);
        QString error;
        const std::optional<QByteArray> got =
            Build_EDE_Bytes(p.parGen ? std::optional(parGenBytes(p)) : std::nullopt,
                            p.objects ? std::optional(objectBytes(p)) : std::nullopt, p.projectName, t, &error);
        (want ? written : refused)++;
        ASSERT_EQ(got.has_value(), want.has_value())
            << "seed " << seed << " round " << round << " error " << error.toStdString();
        if (!want) continue;
        ASSERT_EQ(*got, *want) << "seed " << seed << " round " << round << "\n"
                               << QString::fromLatin1(*got).toStdString() << "\nwanted\n"
                               << QString::fromLatin1(*want).toStdString();
    }
    // Guards against a generator that drifts into projects nearly all refused, which would leave
    // the byte comparison little to do.
    EXPECT_GT(written, 1000);
}

}  // namespace
