// Bank 1 of the configuration image built from generated projects (fixed seed) and compared byte
// for byte with a plain model written from the byte table (with the Wi-Fi type, the DHCP server
// switch and the diagnostic address read as the Set Communication dialog reads them): every field at random values,
// in and out of range, in every integer form the house rule knows and in forms it refuses, texts
// with markup, Latin-1, wider and surrogate-pair characters, empty and missing elements.
#include "gateway/USaveBincc.h"

#include "platform/XmlDoc.h"

#include <QString>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

using Elements = std::map<QString, QString>;  // a missing element is simply absent

// ---- The model ----

// The house integer rule, written out: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "x" or "0x"; nothing after. Decimal must fit a signed 32-bit
// number; hexadecimal may use the whole 32-bit pattern.
std::optional<int32_t> modelInt(const QString& s) {
    int i = 0;
    const int n = int(s.size());
    while (i < n && s[i] == u' ') ++i;
    bool negative = false;
    // The increment sits inside the comparison, so a plus and a minus are both passed over and
    // only the minus sets the flag. One sign is taken at most: in "--5" the second one reaches the
    // digit loop and is refused there.
    if (i < n && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    bool hex = false;
    // The sign stands before the prefix: "-$10" is -16, while "$-10" is refused because only
    // digits may follow the "$". Without a prefix a leading zero means nothing, so "010" is
    // decimal 10.
    if (i < n && s[i] == u'$') hex = true, ++i;
    else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) hex = true, i += 2;
    else if (i < n && (s[i] == u'x' || s[i] == u'X')) hex = true, ++i;
    // Ends "", "-", "$" and "0x" alike, so a text without any digit is refused and not read as 0.
    if (i >= n) return std::nullopt;
    uint64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else return std::nullopt;
        v = v * (hex ? 16 : 10) + uint64_t(d);
        // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // the 64-bit value cannot wrap, however long the text is.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    if (hex) {
        const auto bits = static_cast<int32_t>(static_cast<uint32_t>(v));
        // Negated as unsigned, where wrapping is defined: "-$80000000" stays -2147483648 and
        // "-$FFFFFFFF" gives 1.
        return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
    }
    if (negative) {
        // The negative side reaches one further than the positive one. "-2147483648" passes, and
        // negating it in 64 bits avoids a 32-bit overflow.
        if (v > 2147483648ull) return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(v));
    }
    if (v > 2147483647ull) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Computes the expected bank from the elements alone, without asking the builder. It keeps a
// reference to the map, which therefore has to outlive it.
struct Model {
    explicit Model(const Elements& e) : e_(e) {}
    std::optional<QString> text(const QString& name) const {
        const auto it = e_.find(name);
        if (it == e_.end()) return std::nullopt;
        return it->second;
    }
    // The fallback serves a missing element and a refused text alike. A negative number is
    // returned as its two's complement pattern, so "-1" in a byte field ends up as 255.
    uint32_t integer(const QString& name, int32_t bad) const {
        const auto t = text(name);
        const auto v = t ? modelInt(*t) : std::nullopt;
        return static_cast<uint32_t>(v.value_or(bad));
    }
    // Compares the text exactly and does not apply the integer rule: " 1", "01" and "+1" are off,
    // and so is a missing element.
    bool on(const QString& name) const { return text(name) == QStringLiteral("1"); }

    // The bank starts as zeroes, so an offset that no step writes is expected to be 0. That
    // matters for the parts behind a switch: offset 384 is 0 with the diagnostic off, whereas
    // diagnostic address 0 gives 1.
    std::array<uint8_t, 2048> image() const {
        std::array<uint8_t, 2048> b{};
        // The writers put the low byte first and build on one another: 250000, or 0x0003D090,
        // becomes 90 D0 03 00. Higher bits are dropped without complaint, so 70000 in a 16-bit
        // field is stored as 4464.
        auto u8 = [&](int at, uint32_t v) { b[at] = uint8_t(v); };
        auto u16 = [&](int at, uint32_t v) { u8(at, v), u8(at + 1, v >> 8); };
        auto u32 = [&](int at, uint32_t v) { u16(at, v), u16(at + 2, v >> 16); };
        // Each octet falls back by itself: one unreadable octet leaves the other three as given.
        // An octet of 300 is cut to its low byte, 44.
        auto octets = [&](int at, const char* prefix, std::array<int, 4> bad) {
            for (int i = 0; i < 4; ++i) u8(at + i, integer(QString::fromLatin1(prefix) + QString::number(i + 1), bad[i]));
        };
        auto all = [&](int at, uint8_t v) { for (int i = 0; i < 4; ++i) b[at + i] = v; };
        // Clears the whole field, then stores the low byte of each UTF-16 unit, so the euro sign
        // U+20AC becomes 0xAC and a surrogate pair takes two bytes. The default replaces a missing
        // element only; an empty one leaves the field all zero.
        auto str = [&](int at, int width, int maxChars, const char* element, const char* missing) {
            const QString t = text(QString::fromLatin1(element)).value_or(QString::fromLatin1(missing));
            for (int i = 0; i < width; ++i) b[at + i] = 0;
            for (int i = 0; i < std::min<int>(int(t.size()), maxChars); ++i) b[at + i] = uint8_t(t[i].unicode());
        };

        u32(0, 250000);
        u32(4, 250000);
        u32(12, 9600);
        octets(40, "PROFINET_IP", {192, 168, 0, 5});
        octets(44, "PROFINET_SM", {255, 255, 255, 0});
        // With the switch off the four bytes are 255 whatever the octet elements hold. The other
        // gateways follow the same pattern.
        if (on("PROFINET_EN_GAT")) octets(48, "PROFINET_GAT", {192, 168, 0, 1});
        else all(48, 255);
        u16(52, 10000);
        u16(54, 10001);
        u16(56, 10001);
        u16(104, integer("PROFINET_PORT", 2000));
        u32(116, integer("PROFINET_NB_IN", 1438));
        u32(120, integer("PROFINET_NB_OUT", 1438));
        // An address missing or no number is address 0, as the dialog shows it.
        if (on("PROFINET_ENABLE_DIAGNOSTIC")) u32(384, integer("PROFINET_DIAGNOSTIC_ADDRESS", 0) + 1u);
        octets(388, "Ethernet_IP", {192, 168, 0, 10});
        octets(392, "Ethernet_SM", {255, 255, 255, 0});
        if (on("Ethernet_EN_GAT")) octets(396, "Ethernet_GAT", {192, 168, 0, 1});
        else all(396, 255);
        for (int i = 436; i < 444; ++i) b[i] = 8;
        str(1012, 32, 32, "PROFINET_NAME_STA", "devicename1");
        str(1148, 32, 32, "WiFi_SSID", "");
        str(1180, 64, 64, "WiFi_PWD", "");
        u16(1256, (on("Eth_Conn_DHCP_Cable") ? 1u : 0u) | (on("Eth_Conn_DHCP_WiFi") ? 2u : 0u));
        // Any Wi-Fi type but 0 is the station, as the dialog lays it out.
        const uint8_t type = integer("WiFi_Type", 0) == 0 ? 0 : 1;
        u8(1273, type);
        // The type byte decides which block is filled: type 0 writes the fields from 1258 to 1275,
        // type 1 those from 1284 to 1299, and the block not chosen stays zero. The addresses at
        // 1276 and 1280 belong to both.
        if (type == 0) {
            u8(1258, integer("WiFi_EN_DHCP", 0) == 1 ? 1 : 0);  // on as the dialog ticks it
            u8(1259, integer("WiFi_Secure_Type", 0));
            // Adds the octets as whole numbers, so one above 255 carries into its neighbour, which
            // the octets writer would cut off. For 10, 300, 0, 1 the bytes are 10, 44, 1, 1.
            auto assembled = [&](int at, const char* prefix, std::array<int, 4> bad) {
                uint32_t v = 0;
                for (int i = 0; i < 4; ++i)
                    v += integer(QString::fromLatin1(prefix) + QString::number(i + 1), bad[i]) << (8 * i);
                u32(at, v);
            };
            assembled(1260, "WiFi_DHCP_First_IP", {192, 168, 0, 200});
            assembled(1264, "WiFi_DHCP_SM", {255, 255, 255, 0});
            u32(1268, integer("WiFi_Lease_Time", 86400));
            const auto maxClient = text("WiFi_Max_Client");
            const auto mc = maxClient ? modelInt(*maxClient) : std::nullopt;
            // A readable number is stored plus one and cut to a byte, so "10" gives 11 and "255"
            // gives 0. The fallback 10 is stored as it is, without the extra one.
            u8(1272, mc ? uint32_t(*mc) + 1u : 10u);
            u8(1274, integer("WiFi_Channel", 1));
            // Looks at the byte just stored and not at the number read, so a channel of 256 counts
            // as 0 as well. The channel must be written first.
            u8(1275, b[1274] == 0 ? 1 : 0);
        }
        octets(1276, "WiFi_IP", {192, 168, 0, 100});
        octets(1280, "WiFi_SM", {255, 255, 255, 0});
        if (type == 1) {
            if (on("WiFi_EN_Gateway")) octets(1284, "WiFi_GAT", {192, 168, 0, 1});
            else all(1284, 255);
            octets(1288, "WiFi_IP2_IP", {192, 168, 0, 110});
            octets(1292, "WiFi_IP2_SM", {255, 255, 255, 0});
            if (on("WiFi_IP2_EN_Gateway")) octets(1296, "WiFi_IP2_GAT", {192, 168, 0, 1});
            else all(1296, 255);
        }
        // At most 31 characters go into the 32 bytes, so the last byte stays 0 even for a longer
        // name. The other texts may fill their field to the end.
        str(1300, 32, 31, "Eth_Conn_Device_Name", "");
        // With the switch off both addresses stay zero, unlike an unused gateway, which is 255.
        if (on("Eth_Conn_Enable_DNS")) {
            octets(1340, "Eth_Conn_Secondary_DNS", {8, 8, 4, 4});
            octets(1420, "Eth_Conn_Primary_DNS", {8, 8, 8, 8});
        }
        u32(1424, 0x80000);
        uint32_t sum = 0;
        // Has to follow every other write. The sum leaves out its own four bytes, and 2044 bytes
        // of 255 come to 521220, far from overflowing.
        for (int i = 0; i < 2044; ++i) sum += b[i];
        u32(2044, sum);
        return b;
    }

private:
    const Elements& e_;
};

// ---- The generator ----

const char* const kIntElements[] = {
    "PROFINET_PORT", "PROFINET_NB_IN", "PROFINET_NB_OUT", "PROFINET_DIAGNOSTIC_ADDRESS", "WiFi_EN_DHCP",
    "WiFi_Secure_Type", "WiFi_Lease_Time", "WiFi_Max_Client", "WiFi_Type", "WiFi_Channel"};
// An element name has to stand in one of these four lists to be varied: project() writes no
// others.
const char* const kOctetPrefixes[] = {
    "PROFINET_IP", "PROFINET_SM", "PROFINET_GAT", "Ethernet_IP", "Ethernet_SM", "Ethernet_GAT",
    "WiFi_DHCP_First_IP", "WiFi_DHCP_SM", "WiFi_IP", "WiFi_SM", "WiFi_GAT", "WiFi_IP2_IP", "WiFi_IP2_SM",
    "WiFi_IP2_GAT", "Eth_Conn_Secondary_DNS", "Eth_Conn_Primary_DNS"};
const char* const kSwitches[] = {"PROFINET_EN_GAT", "PROFINET_ENABLE_DIAGNOSTIC", "Ethernet_EN_GAT",
                                 "Eth_Conn_DHCP_Cable", "Eth_Conn_DHCP_WiFi", "Eth_Conn_Enable_DNS",
                                 "WiFi_EN_Gateway", "WiFi_IP2_EN_Gateway"};
const char* const kStrings[] = {"PROFINET_NAME_STA", "WiFi_SSID", "WiFi_PWD", "Eth_Conn_Device_Name"};

// Draws everything from one engine, so adding, removing or reordering a draw changes the projects
// that follow. The standard does not fix the results of its distributions, so a seed repeats a
// project only with the same standard library.
class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    int64_t range(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }

    // An integer element's text, or nothing for a missing element.
    std::optional<QString> integerText() {
        switch (pick(16)) {
        case 0: return std::nullopt;
        case 1: return QString();
        case 2: return QString::number(range(0, 255));
        // The span leaves both the byte and the 16-bit range, so the cutting to field width is
        // exercised too.
        case 3: return QString::number(range(-300, 70000));
        case 4: return QString::number(range(-2147483648LL, 2147483647LL));
        case 5: return QString::number(range(2147483648LL, 99999999999LL));  // too large
        case 6: return QStringLiteral("$") + QString::number(range(0, 0xFFFFFFFFLL), 16).toUpper();
        case 7: return QStringLiteral("0x") + QString::number(range(0, 0xFFFF), 16);
        case 8: return QStringLiteral("x") + QString::number(range(0, 0xFFF), 16);
        case 9: return QString(int(range(1, 3)), u' ') + QString::number(range(-5, 300));
        case 10: return QString::number(range(0, 300)) + QStringLiteral(" ");  // trailing blank: refused
        case 11: return QStringLiteral("+") + QString::number(range(0, 300));
        case 12: return QStringLiteral("-$") + QString::number(range(1, 0x7FFFFFFF), 16);
        case 13: return QStringLiteral("1.5");
        case 14: return QStringLiteral("0") + QString::number(range(0, 99));  // leading zero, decimal
        default: return QStringLiteral("abc");
        }
    }
    std::optional<QString> switchText() {
        static const char* const forms[] = {"1", "0", " 1", "1 ", "01", "", "+1", "true", "2"};
        const int k = pick(10);
        // Must come before the array is read: pick(10) gives 0 to 9, and the nine forms end at
        // index 8.
        if (k == 9) return std::nullopt;
        return QString::fromLatin1(forms[k]);
    }
    std::optional<QString> stringText() {
        if (pick(8) == 0) return std::nullopt;
        static const char16_t pool[] = {u'a', u'Z', u'0', u' ', u'&', u'<', u'>', u'"', u'\'', u'\t', u'\n',
                                        u'\u00e9', u'\u00ff', u'\u00a0', u'\u20ac', u'\u4e2d', u'\u0100', u']'};
        QString s;
        // One text in five gets 60 to 80 units, on both sides of the 64 the widest field takes.
        const int len = pick(5) == 0 ? int(range(60, 80)) : int(range(0, 40));
        // A surrogate pair adds two units at once, so the text can end one unit longer than len.
        while (s.size() < len) {
            if (pick(20) == 0) s += QString::fromUtf8("\xF0\x9F\x98\x80");  // a character beyond the 16-bit range
            else s += QChar(pool[pick(int(std::size(pool)))]);
        }
        return s;
    }
    Elements project() {
        Elements e;
        // A missing element stays out of the map, while an empty text is entered; the model's text
        // defaults rest on that difference.
        auto put = [&](const QString& name, const std::optional<QString>& v) {
            if (v) e[name] = *v;
        };
        for (const char* n : kIntElements) put(QString::fromLatin1(n), integerText());
        // Keep the Wi-Fi type mostly at its two meanings so both branches are walked often.
        if (pick(3) != 0) e[QStringLiteral("WiFi_Type")] = QString::number(pick(2));
        for (const char* p : kOctetPrefixes)
            for (int i = 1; i <= 4; ++i) put(QString::fromLatin1(p) + QString::number(i), integerText());
        for (const char* s : kSwitches) put(QString::fromLatin1(s), switchText());
        for (const char* s : kStrings) put(QString::fromLatin1(s), stringText());
        return e;
    }

private:
    std::mt19937 rng_;
};

// The builder receives XML while the model reads the map directly, so characters such as "&" and
// "<" have to come through the XML unchanged for the two to agree.
QByteArray parGenXml(const Elements& e) {
    plat::XmlDocument doc;
    plat::XmlElement root = doc.createRoot(QStringLiteral("Par_Gen"));
    for (const auto& [name, value] : e) root.appendTextChild(name, value);
    return doc.toBytes();
}

QString describe(const Elements& e) {
    QString out;
    for (const auto& [name, value] : e) out += name + QStringLiteral("=[") + value + QStringLiteral("] ");
    return out;
}

}  // namespace

TEST(Bank1ByteTable, GeneratedProjectsGiveTheImageTheByteTableDescribes) {
    constexpr uint32_t kSeed = 20261213;
    Generator gen(kSeed);
    int failures = 0;
    // Gives up after five failing projects, so one wrong field does not print hundreds of dumps.
    for (int round = 0; round < 600 && failures < 5; ++round) {
        const Elements e = gen.project();
        USaveBincc::BuildInput input;
        input.parGen = parGenXml(e);
        USaveBincc::BuildState state;
        QString error;
        ASSERT_TRUE(USaveBincc::Build_Banks(state, input, &error)) << error.toStdString();
        const auto expected = Model(e).image();
        ASSERT_EQ(state.bank1Image.size(), 2048);
        for (int i = 0; i < 2048; ++i) {
            // The cast is needed because QByteArray holds plain char: where that is signed, 0xFF
            // would be -1 and never equal 255.
            if (uint8_t(state.bank1Image[i]) == expected[i]) continue;
            ADD_FAILURE() << "seed " << kSeed << " round " << round << ": offset " << i << " is "
                          << int(uint8_t(state.bank1Image[i])) << ", the table gives " << int(expected[i])
                          << "\nproject: " << describe(e).toStdString();
            ++failures;
            // Reports the first difference only, since a wrong byte normally upsets the checksum
            // as well.
            break;
        }
    }
}
