// The address and identifier checks against a plain model of their rules, on generated texts.
#include "shell/UComon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The house integer rule, written out again: leading blanks, a sign, decimal digits or hex digits
// after "$", "x" or "0x"; hex is a 32-bit pattern, decimal must fit 32 bits.
std::optional<int64_t> readInt(const std::u16string& s, bool wide) {
    // Only plain spaces are skipped here, and nothing is skipped after the digits, so " 5" reads
    // as 5 while "5 " and a tab before the 5 give nullopt. Callers that accept such blanks trim
    // first.
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    bool neg = false;
    // The sign is taken before the hex prefix, so "-$FF" reads as -255 but "$-FF" is refused.
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
    bool hex = false;
    if (i < s.size() && s[i] == u'$') hex = true, ++i;
    else if (i < s.size() && (s[i] == u'x' || s[i] == u'X')) hex = true, ++i;
    else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) hex = true, i += 2;
    // Refuses a text with no digit to read: empty, only spaces, a lone sign, or a bare prefix such
    // as "0x".
    if (i >= s.size()) return std::nullopt;
    unsigned __int128 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        int d = -1;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * (hex ? 16 : 10) + d;
        // Checking after each digit keeps v within 64 bits, so the next multiplication by 10 or 16
        // cannot overflow the 128-bit type, however long the text is.
        if (v > (unsigned __int128)UINT64_MAX) return std::nullopt;
    }
    if (!wide) {
        if (hex) {
            if (v > 0xFFFFFFFFu) return std::nullopt;
            // The 32 bits are reread as a signed number: "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1.
            // Holding p in 64 bits lets "-$80000000" become 2147483648 without overflow, and the
            // range test below then refuses it.
            int64_t p = static_cast<int32_t>(static_cast<uint32_t>(v));
            p = neg ? -p : p;
            if (p < INT32_MIN || p > INT32_MAX) return std::nullopt;
            return p;
        }
        // The negative side reaches one further: "-2147483648" is read, "2147483648" is not.
        const int64_t lim = neg ? 2147483648LL : 2147483647LL;
        if (v > (unsigned __int128)lim) return std::nullopt;
        return neg ? -(int64_t)v : (int64_t)v;
    }
    if (v > (unsigned __int128)(neg ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX)) return std::nullopt;
    // Negating in unsigned arithmetic keeps a magnitude of 2^63 defined, which a signed negation
    // could not hold. In wide mode hex digits are a plain magnitude, not a bit pattern.
    return neg ? (int64_t)(0 - (uint64_t)v) : (int64_t)v;
}
// Callers pass a default outside their accepted range, so an unreadable text fails the same range
// test as a number that is too large.
int64_t readDef(const std::u16string& s, int64_t d) { return readInt(s, false).value_or(d); }

// Strips every code unit up to U+0020, so tabs and control characters go too, but a no-break space
// (U+00A0) stays and makes the number unreadable.
std::u16string trim(const std::u16string& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= u' ') ++b;
    while (e > b && s[e - 1] <= u' ') --e;
    return s.substr(b, e - b);
}
bool has(const std::u16string& s, char16_t c) { return s.find(c) != std::u16string::npos; }
// Without the separator the result is empty, not the whole text. A missing part therefore becomes
// unreadable and falls to the caller's default.
std::u16string before(const std::u16string& s, char16_t c) {
    const size_t p = s.find(c);
    return p == std::u16string::npos ? std::u16string() : s.substr(0, p);
}
std::u16string after(const std::u16string& s, char16_t c) {
    const size_t p = s.find(c);
    return p == std::u16string::npos ? std::u16string() : s.substr(p + 1);
}
// The default d has to lie outside lo..hi, or an unreadable text would count as in range.
bool in(const std::u16string& s, int64_t lo, int64_t hi, int64_t d = -1) {
    const int64_t v = readDef(s, d);
    return v >= lo && v <= hi;
}

// Cuts at the first three dots and keeps the remainder as the fourth part. For "1.2.3.4.5" that
// remainder is "4.5", whose dot is no digit, so a surplus part is refused without counting dots.
bool modelIpParts(std::u16string s) {
    s = trim(s);
    std::u16string p[4];
    for (int i = 0; i < 3; ++i) {
        if (!has(s, u'.')) return false;
        p[i] = trim(before(s, u'.'));
        s = trim(after(s, u'.'));
    }
    // The third part is taken with the fourth from the rest of the text after the second dot.
    return in(p[0], 0, 255, 1000) && in(p[1], 0, 255, 1000) && in(p[2], 0, 255, 1000) && in(s, 0, 255, 1000);
}

// The b array holds what the caller's four bytes must contain after the call. Its starting value
// of 7 has to match the one the test puts in its own bytes.
struct SplitResult {
    bool error;
    int b[4];
};
SplitResult modelSplit(const std::u16string& text) {
    SplitResult r{false, {7, 7, 7, 7}};
    // An empty text is an error that leaves the bytes as they were, unlike a bad part, which is
    // set to 0.
    if (text.empty()) return {true, {7, 7, 7, 7}};
    std::u16string s = text;
    for (int i = 0; i < 4; ++i) {
        // Parts are not trimmed here. With "1.2.3" the third pass finds no dot in "3" and gets an
        // empty part, so byte 2 is 0 with an error; s stays "3" and becomes the last byte, giving
        // 1, 2, 0, 3.
        const std::u16string part = i == 3 ? s : before(s, u'.');
        const int64_t v = readDef(part, -1);
        if (v >= 0 && v <= 255) r.b[i] = (int)v;
        else r.b[i] = 0, r.error = true;
        if (has(s, u'.')) s = after(s, u'.');
    }
    return r;
}

struct PortResult {
    bool valid;
    int b[4];
    int port;
};
// All or nothing: any failure returns zeros for the bytes and the port, even when earlier parts
// were good.
PortResult modelPort(const std::u16string& text) {
    PortResult bad{false, {0, 0, 0, 0}, 0};
    if (text.empty() || !has(text, u'.')) return bad;
    std::u16string r = text;
    int b[4];
    for (int i = 0; i < 3; ++i) {
        const std::u16string part = trim(before(r, u'.'));
        r = trim(after(r, u'.'));
        const int64_t v = readDef(part, -1);
        if (v < 0 || v > 255) return bad;
        if (!has(r, i < 2 ? u'.' : u':')) return bad;
        b[i] = (int)v;
    }
    const int64_t v4 = readDef(trim(before(r, u':')), -1), p = readDef(trim(after(r, u':')), -1);
    if (v4 < 0 || v4 > 255 || p < 0 || p > 65535) return bad;
    b[3] = (int)v4;
    return {true, {b[0], b[1], b[2], b[3]}, (int)p};
}

// Returns 0 for an accepted address and 1 for a refused one. The flag g selects the group form
// with "/", otherwise the form is dotted; z matters only for 0.0.0 in the dotted form.
int modelKnx(const std::u16string& t, bool g, bool z) {
    const char16_t sep = g ? u'/' : u'.';
    const char16_t other = g ? u'.' : u'/';
    if (has(t, other)) return 1;
    // A single number is taken as the whole 16-bit address. Zero is refused here even when z is
    // set.
    if (!has(t, sep)) return in(t, 1, 65535) ? 0 : 1;
    const std::u16string a = trim(before(t, sep)), r = trim(after(t, sep));
    const int64_t va = readDef(a, -1);
    // Two-level group form: the second number spans 0 to 2047, so "31/2047" passes and "0/0" does
    // not.
    if (g && !has(r, u'/')) {
        const int64_t vr = readDef(r, -1);
        return va >= 0 && va <= 31 && vr >= 0 && vr <= 2047 && !(va == 0 && vr == 0) ? 0 : 1;
    }
    // For a dotted address with one separator, such as "1.2", r is "2" and b comes out empty, so
    // vb is -1 and the address is refused.
    const std::u16string b = trim(before(r, sep)), c = trim(after(r, sep));
    if (has(c, sep)) return 1;
    const int64_t vb = readDef(b, -1), vc = readDef(c, -1);
    if (g) return va >= 0 && va <= 31 && vb >= 0 && vb <= 7 && vc >= 0 && vc <= 255 && !(va == 0 && vb == 0 && vc == 0) ? 0 : 1;
    if (va < 0 || va > 15 || vb < 0 || vb > 15 || vc < 0 || vc > 255) return 1;
    return !z && va == 0 && vb == 0 && vc == 0 ? 1 : 0;
}

// The order of the tests decides the code when several rules are broken: ".1..a" gives 2 for the
// letter, not 3 or 5.
int modelOid(const std::u16string& t) {
    if (t.size() > 61) return 1;
    for (char16_t c : t)
        if (c != u'.' && !(c >= u'0' && c <= u'9')) return 2;
    if (!t.empty() && t.front() == u'.') return 3;
    if (!t.empty() && t.back() == u'.') return 4;
    if (t.find(u"..") != std::u16string::npos) return 5;
    std::u16string rest = t;
    while (true) {
        const size_t p = rest.find(u'.');
        const std::u16string comp = trim(rest.substr(0, p));
        // The wide read is needed because components run up to 4294967295, past the signed 32-bit
        // range. An empty text passes all the earlier tests and ends here with 6.
        const auto v = readInt(comp, true);
        if (!v || *v < 0 || *v > 4294967295LL) return 6;
        if (p == std::u16string::npos) break;
        rest = rest.substr(p + 1);
    }
    return 0;
}

// Length is judged before the characters, so a 16-character text with a blank gives 1, not 3. With
// shortOk only the empty text is too short; without it the minimum is 8.
int modelUser(const std::u16string& t, bool shortOk) {
    if (t.size() > 15) return 1;
    if ((shortOk && t.empty()) || (!shortOk && t.size() < 8)) return 2;
    for (char16_t c : t)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return 3;
    return 0;
}

// Pieces the generated texts are made of: the separators, blanks and controls, digits at and past
// every bound, hex prefixes, signs and characters no rule accepts.
const std::vector<std::u16string> kPieces = {
    u"0", u"1", u"7", u"8", u"15", u"16", u"31", u"32", u"255", u"256", u"2047", u"2048", u"65535", u"65536",
    u"4294967295", u"4294967296", u"2147483647", u"2147483648", u"99999999999999999999", u"00", u"007",
    u".", u".", u".", u"/", u"/", u":", u" ", u"  ", u"\t", u"\x01", u"$", u"x", u"0x", u"$FF", u"X1F",
    u"-", u"+", u"a", u"F", u"é", u"A", u"z", u"..", u"\u00a0", u"AUTH", u"PRIV", u"NOPRIV"};

// Half the texts are shaped like the addresses: numbers at the bounds, blanks around them, the
// separators in their places or one too few or too many.
const std::vector<std::u16string> kNumbers = {u"0", u"1", u"7", u"8", u"15", u"16", u"31", u"32", u"254", u"255",
                                              u"256", u"2047", u"2048", u"65535", u"65536", u"$FF", u"x10", u"0X7",
                                              u"-0", u"+1", u"", u"a", u"4294967295", u"4294967296", u"007"};
// Repeated entries set the odds: a dot is drawn three times in six, a slash twice, a colon once.
const std::vector<std::u16string> kSeps = {u".", u".", u".", u"/", u"/", u":"};
const std::vector<std::u16string> kPads = {u"", u"", u"", u" ", u"\t", u"  "};

std::u16string generate(std::mt19937& rng) {
    // The upper bound of pick is inclusive, hence the minus one. A count of 0 yields the empty
    // text.
    std::uniform_int_distribution<int> count(0, 12), pick(0, static_cast<int>(kPieces.size()) - 1);
    if (rng() % 2) {
        const char16_t* shapes[] = {u"...", u"..:", u"//", u"/", u"..", u"....", u"", u"..", u"..:"};
        const std::u16string shape = shapes[rng() % 9];
        auto num = [&] { return kPads[rng() % kPads.size()] + kNumbers[rng() % kNumbers.size()] + kPads[rng() % kPads.size()]; };
        std::u16string s = num();
        // Each separator has one chance in twelve of being redrawn from kSeps, which may return
        // the same one. A shape of n separators gives n + 1 numbers, so the empty shape is a
        // single number.
        for (char16_t c : shape) s += std::u16string(1, rng() % 12 ? c : kSeps[rng() % kSeps.size()][0]) + num();
        return s;
    }
    std::u16string s;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) s += kPieces[static_cast<size_t>(pick(rng))];
    return s;
}

QString q(const std::u16string& s) { return QString::fromStdU16String(s); }

TEST(AddressChecksOnGeneratedTexts, AgreeWithTheirRules) {
    const unsigned seed = 20261213;
    std::mt19937 rng(seed);
    int failures = 0;
    // The limit is tested once per text, and one text can fail several checks, so the final count
    // may pass 20.
    for (int n = 0; n < 60000 && failures < 20; ++n) {
        const std::u16string t = generate(rng);
        const QString text = q(t);
        QString p1, p2, p3, p4;
        const bool ip = Check_IP_Parts(text, p1, p2, p3, p4);
        // Only the verdict is compared; the four part texts are not.
        if (ip != modelIpParts(t)) ++failures, ADD_FAILURE() << "Check_IP_Parts \"" << text.toStdString() << "\" seed " << seed;

        uint8_t b[4] = {7, 7, 7, 7};
        const bool err = Split_IP_Address(text, b[0], b[1], b[2], b[3]);
        const SplitResult ms = modelSplit(t);
        if (err != ms.error || b[0] != ms.b[0] || b[1] != ms.b[1] || b[2] != ms.b[2] || b[3] != ms.b[3])
            ++failures, ADD_FAILURE() << "Split_IP_Address \"" << text.toStdString() << "\" gives " << int(b[0]) << "."
                                      << int(b[1]) << "." << int(b[2]) << "." << int(b[3]) << " err " << err;

        // The 9s differ from the zeros the model gives on failure, so outputs left unwritten show
        // up as a mismatch.
        uint8_t c[4] = {9, 9, 9, 9};
        uint16_t port = 9;
        const bool pv = Split_IP_Port(text, c[0], c[1], c[2], c[3], port);
        const PortResult mp = modelPort(t);
        if (pv != mp.valid || c[0] != mp.b[0] || c[1] != mp.b[1] || c[2] != mp.b[2] || c[3] != mp.b[3] ||
            port != mp.port)
            ++failures, ADD_FAILURE() << "Split_IP_Port \"" << text.toStdString() << "\"";

        for (int flags = 0; flags < 4; ++flags) {
            // Bit 0 of flags is the group form and bit 1 the permission for zero, so the loop
            // covers all four combinations.
            const bool g = flags & 1, z = flags & 2;
            if (Check_KNX_Address(text, g, z) != modelKnx(t, g, z))
                ++failures, ADD_FAILURE() << "Check_KNX_Address \"" << text.toStdString() << "\" group " << g << " zero " << z;
        }
        if (Check_OID(text) != modelOid(t)) ++failures, ADD_FAILURE() << "Check_OID \"" << text.toStdString() << "\"";
        for (bool shortOk : {false, true})
            if (Check_SNMP_User_Password(text, shortOk) != modelUser(t, shortOk))
                ++failures, ADD_FAILURE() << "Check_SNMP_User_Password \"" << text.toStdString() << "\"";
    }
    EXPECT_EQ(failures, 0) << "seed " << seed;
}

}  // namespace
