// The Modbus master list's row rules against a plain model of them, on generated read and write
// pages (fixed seed): random texts at and around every limit, numbers in every form the house rule
// reads, disabled rows and rows whose key is blank. The model is written from the rules as a user
// is told them; the first failing row, its check and its limit must agree.
#include "fieldbus/ModbusSchemas.h"

#include "tests/support/RulesModelText.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

using rules_model::trimmed;

using accesslist::Row;
using accesslist::Rows;


// Leading blanks, a sign, then decimal digits, or hex digits after "$", "x", "X", "0x", "0X";
// anything else, or a value past the 32-bit range, reads as -1.
int64_t houseNumber(const QString& s) {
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
    if (i >= s.size()) return -1;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = QString("0123456789abcdef").indexOf(s[i].toLower());
        if (d < 0 || d >= base) return -1;
        v = v * base + d;
        if (v > 0xFFFFFFFFLL) return -1;
    }
    if (base == 10 && v > 2147483647LL) return -1;
    if (base == 16 && v > 2147483647LL) return -1;  // not generated
    return neg ? -v : v;
}

struct Expect {
    int section = 0, row = 0, text = 0;
    std::optional<int64_t> limit;
    bool ok = true;
};

bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

std::optional<std::pair<int, std::optional<int64_t>>> readRow(const Row& r) {
    const QString type = trimmed(r[3]).toUpper();
    const bool bits = type == "INPUT STATUS" || type == "COIL STATUS";
    if (!in(houseNumber(r[2]), 1, 247)) return std::pair{1369, std::optional<int64_t>{}};
    if (trimmed(r[3]).isEmpty()) return std::pair{1370, std::optional<int64_t>{}};
    if (!in(houseNumber(r[4]), 0, 65535)) return std::pair{1371, std::optional<int64_t>{}};
    const int lim = bits ? 2000 : 125;
    if (!in(houseNumber(r[5]), 1, lim)) return std::pair{1372, std::optional<int64_t>{lim}};
    if (!in(houseNumber(r[6]), 1000, 100000000)) return std::pair{1373, std::optional<int64_t>{}};
    if (!in(houseNumber(r[7]), 0, 100000000)) return std::pair{1374, std::optional<int64_t>{}};
    if (trimmed(r[12]).isEmpty()) return std::pair{1378, std::optional<int64_t>{}};
    return std::nullopt;
}

std::optional<std::pair<int, std::optional<int64_t>>> writeRow(const Row& r) {
    const bool coil = trimmed(r[3]).toUpper() == "COIL STATUS";
    if (!in(houseNumber(r[2]), 1, 247)) return std::pair{1379, std::optional<int64_t>{}};
    if (trimmed(r[3]).isEmpty()) return std::pair{1380, std::optional<int64_t>{}};
    if (!in(houseNumber(r[4]), 0, 65535)) return std::pair{1381, std::optional<int64_t>{}};
    const int lim = coil ? 1968 : 123;
    const int64_t n = houseNumber(r[5]);
    if (!in(n, 1, lim)) return std::pair{1382, std::optional<int64_t>{lim}};
    if (!in(houseNumber(r[6]), 0, 100000000)) return std::pair{1383, std::optional<int64_t>{}};
    if (!in(houseNumber(r[9]), 0, 100000000)) return std::pair{1384, std::optional<int64_t>{}};
    const int64_t pos = houseNumber(r[10]);
    if (!in(pos, 0, 1499)) return std::pair{1385, std::optional<int64_t>{1499}};
    // The start bit of a coil rule: the program asks 0 to 7, as its message says.
    if (coil && !in(houseNumber(r[11]), 0, 7)) return std::pair{1386, std::optional<int64_t>{}};
    int64_t end;
    if (coil) {
        int64_t b = houseNumber(r[11]);
        if (b < 0) b = 0;
        end = pos + (n + b - 1) / 8;
    } else {
        end = pos + 2 * n - 1;
    }
    if (end >= 1500) return std::pair{1387, std::optional<int64_t>{}};
    return std::nullopt;
}

Expect model(const std::vector<Rows>& pages) {
    for (int s = 0; s < 2; ++s) {
        for (size_t i = 0; i < pages[size_t(s)].size(); ++i) {
            const Row& r = pages[size_t(s)][i];
            if (trimmed(r[2]).isEmpty()) break;
            if (trimmed(r[1]) != "Y") continue;
            const auto f = s == 0 ? readRow(r) : writeRow(r);
            if (f) return Expect{s, int(i) + 1, f->first, f->second, false};
        }
    }
    return {};
}

class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    // A number text near one of the limits, in any form the house rule takes, or not a number.
    QString number(std::initializer_list<int64_t> limits) {
        std::vector<int64_t> l(limits);
        int64_t v = l[size_t(pick(int(l.size())))] + pick(5) - 2;
        if (chance(15)) v = pick(200000);
        switch (pick(14)) {
        case 0: return QString::number(v) + " ";
        case 1: return " " + QString::number(v);
        case 2: return v >= 0 ? "$" + QString::number(v, 16).toUpper() : QString::number(v);
        case 3: return v >= 0 ? "0x" + QString::number(v, 16) : QString::number(v);
        case 4: return QString::number(v) + ".0";
        case 5: return "";
        case 6: return v >= 0 ? "+" + QString::number(v) : QString::number(v);
        case 7: return v >= 0 ? "00" + QString::number(v) : QString::number(v);
        case 8: return "2147483648";
        case 9: return v >= 0 ? "x" + QString::number(v, 16) : QString::number(v);
        default: return QString::number(v);
        }
    }
    QString pickOf(std::initializer_list<const char*> items) {
        std::vector<const char*> l(items);
        return QString::fromUtf8(l[size_t(pick(int(l.size())))]);
    }

private:
    std::mt19937 rng_;
};

Row readRowGen(Gen& g) {
    Row r(14);
    r[1] = g.chance(85) ? "Y" : g.pickOf({"N", " Y ", "y", "", "YY"});
    r[2] = g.number({1, 247});
    r[3] = g.pickOf({"Coil Status", "Input Status", "Holding Register", "Input Register", " coil status ", "x", ""});
    r[4] = g.number({0, 65535});
    r[5] = g.number({1, 125, 2000});
    r[6] = g.number({1000, 100000000});
    r[7] = g.number({0, 100000000});
    r[8] = g.chance(50) ? "" : QString::number(g.pick(1500));
    r[9] = g.chance(50) ? "" : QString::number(g.pick(8));
    r[10] = g.pickOf({"Y", "N"});
    r[11] = g.pickOf({"Y", "N"});
    r[12] = g.chance(90) ? "1 - t" : g.pickOf({"", "  "});
    r[13] = "m";
    if (g.chance(8)) r[2] = g.pickOf({"", " "});  // the key ends the list
    return r;
}

Row writeRowGen(Gen& g) {
    Row r(15);
    r[1] = g.chance(85) ? "Y" : g.pickOf({"N", " Y", "", "y"});
    r[2] = g.number({1, 247});
    r[3] = g.pickOf({"Coil Status", "Holding Register", " COIL STATUS", "Input Status", "q", ""});
    r[4] = g.number({0, 65535});
    r[5] = g.number({1, 8, 16, 123, 1968});
    r[6] = g.number({0, 100000000});
    r[7] = g.pickOf({"Y", "N"});
    r[8] = g.pickOf({"Y", "N"});
    r[9] = g.number({0, 100000000});
    r[10] = g.number({0, 1000, 1250, 1490, 1499});
    r[11] = g.number({0, 1, 7, 8});
    r[12] = g.pickOf({"Y", "N"});
    r[13] = g.pickOf({"Y", "N"});
    r[14] = "m";
    if (g.chance(8)) r[2] = g.pickOf({"", " "});
    return r;
}

// A valid row of the page with a few cells taken from a random one: each check is reached and met
// at its limits.
Row mixed(Gen& g, const Row& valid, const Row& random) {
    Row r = valid;
    for (int c = 1; c < r.size(); ++c)
        if (g.chance(12)) r[c] = random[c];
    return r;
}

// Whether rows from the list's end on are all reset rows, so the program's own refusal of a row
// kept below the end does not come into play.
void emptyBelowEnd(Rows& rows, const accesslist::Section& section) {
    bool ended = false;
    for (Row& r : rows) {
        if (!ended && trimmed(r[section.keyColumn]).isEmpty()) ended = true;
        if (ended) r = accesslist::resetRow(section);
    }
}

TEST(ModbusRulesModel, FirstFailureAgreesWithTheRulesOnGeneratedPages) {
    const uint32_t seed = 20261213;
    Gen g(seed);
    const accesslist::Schema& schema = modbus::masterSchema();
    int refused = 0, checked = 0;
    const auto row = [](std::initializer_list<const char*> cells) {
        Row r{QString()};
        for (const char* c : cells) r << QString::fromUtf8(c);
        return r;
    };
    const Row validRead = row({"Y", "1", "Holding Register", "0", "10", "1000", "0", "", "", "N", "N", "1 - a", "m"});
    const Row validWrite = row({"Y", "247", "Holding Register", "65535", "123", "0", "N", "N", "0", "1253", "", "N", "N", "m"});
    const Row validCoils = row({"Y", "1", "Coil Status", "0", "1968", "100000000", "N", "N", "100000000", "1253", "7", "N", "N", "m"});
    for (int round = 0; round < 4000; ++round) {
        std::vector<Rows> pages(2);
        const int nr = 1 + g.pick(4), nw = 1 + g.pick(4);
        for (int i = 0; i < nr; ++i) pages[0].push_back(mixed(g, validRead, readRowGen(g)));
        for (int i = 0; i < nw; ++i) pages[1].push_back(mixed(g, g.chance(50) ? validWrite : validCoils, writeRowGen(g)));
        emptyBelowEnd(pages[0], schema.sections[0]);
        emptyBelowEnd(pages[1], schema.sections[1]);
        const Expect want = model(pages);
        const accesslist::Problem got = accesslist::validate(schema, pages, modbus::masterRules(1500, 1500));
        ++checked;
        if (!want.ok) ++refused;
        const bool gotOk = got.kind == accesslist::Problem::None;
        ASSERT_EQ(gotOk, want.ok) << "seed " << seed << " round " << round << " want text " << want.text
                                  << " row " << want.row << " section " << want.section << " got text "
                                  << got.failure.text << " kind " << int(got.kind) << " row " << got.row;
        if (want.ok) continue;
        EXPECT_EQ(got.kind, accesslist::Problem::Check) << "round " << round;
        EXPECT_EQ(got.section, want.section) << "round " << round;
        EXPECT_EQ(got.row, want.row) << "round " << round;
        EXPECT_EQ(got.failure.text, want.text) << "round " << round << " section " << want.section;
        EXPECT_EQ(got.failure.limit, want.limit) << "round " << round << " text " << want.text;
        if (HasFailure()) break;
    }
    // The generator reaches both outcomes often enough for the comparison to mean something.
    EXPECT_GT(refused, checked / 4);
    EXPECT_LT(refused, checked * 9 / 10);
}

}  // namespace
