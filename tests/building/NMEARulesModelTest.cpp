// The NMEA 2000 receive and transmit rules against a plain model of them, on generated lists
// (fixed seed): every receive kind (transport protocol, fast packet, single frame with and without
// its bytes) at and around its limits, byte totals near the area size, numbers with blanks and
// signs, transmit timers. The first failure, its row and its limit must agree with the model.
#include "building/NMEASchemas.h"

#include "tests/support/RulesModelText.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

using rules_model::trimmed;

using accesslist::Row;
using accesslist::Rows;


// Leading blanks, a sign, decimal digits; anything else -1.
int64_t number(const QString& s) {
    // Only spaces are skipped here, so a leading tab reaches the digit loop and gives -1.
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
    // Empty text, blanks alone and a lone sign end here; none of them reads as zero.
    if (i >= s.size()) return -1;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9') return -1;
        v = v * 10 + (s[i].unicode() - u'0');
        // Tested after each digit, so v cannot overflow however long the text is: "2147483648"
        // already gives -1.
        if (v > 2147483647LL) return -1;
    }
    // "-1" gives the same value as unreadable text. The models' ranges start at 0 or 1, so both
    // are refused alike.
    return neg ? -v : v;
}

bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// The verdict of a model on one list. The defaults mean accepted; row counts from 1 and text is
// the number of the expected message.
struct Expect {
    bool ok = true;
    int row = 0, text = 0;
    std::optional<int64_t> limit;
    bool wholeList = false;
};

Expect fail(int row, int text, std::optional<int64_t> limit = {}, bool whole = false) {
    return Expect{false, row, text, limit, whole};
}

// Columns: 1 PGN, 2 SA, 3 TP, 4 FP, 5 Start Byte, 6 N Byte, 7 Cancel Data, 8 Mnemonic.
Expect receiveModel(const Rows& rows) {
    int64_t total = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const int row = int(i) + 1;
        // Only a truly empty PGN ends the list. A PGN of one blank goes on to the next check,
        // reads as -1 and is refused with 3532.
        if (r[1].isEmpty()) break;
        if (!in(number(r[1]), 0, 131071)) return fail(row, 3532);
        if (!in(number(r[2]), 0, 239)) return fail(row, 3533);
        int64_t count = 8;
        const int64_t start = number(r[5]), n = number(r[6]);
        // TP is looked at before FP, so a row with both ticked gets the limit of 1785, not 223.
        if (r[3] == "Y") {
            if (!in(start, 0, 1785)) return fail(row, 3534);
            // An unreadable count is -1 and needs its own test: start 10 plus -1 makes 9, which
            // the sum alone would let through.
            if (n < 0 || start + n > 1785) return fail(row, 3535);
            count = n;
        } else if (r[4] == "Y") {
            if (!in(start, 0, 223)) return fail(row, 3536);
            if (n < 0 || start + n > 223) return fail(row, 3537);
            count = n;
        } else {
            // Blanks count as empty here although number() makes them -1. Without the trim, a pair
            // of blank cells would fail the range check instead of meaning a whole frame.
            const bool s0 = trimmed(r[5]).isEmpty(), n0 = trimmed(r[6]).isEmpty();
            if (s0 != n0) return fail(row, 3538);
            if (!s0) {
                if (!in(start, 1, 8)) return fail(row, 3539);
                if (!in(n, 1, 8)) return fail(row, 3540);
                if (start + n > 8) return fail(row, 3541);
                count = n;  // the bytes kept of the frame
            }
        }
        // Added after the row's own checks, so a bad cell in the row that passes 512 is reported
        // before the total.
        total += count;
        if (total > 512) return fail(row, 3542, 512, true);
    }
    return {};
}

// Columns: 1 Priority, 2 PGN, 3 SA, 4 FP, 5 Num Byte, 6 Request, 7 Data Change, 8 On Timer,
// 9 Send Timer, 10 Mnemonic. The list runs to the first empty Priority; a row without a PGN is
// kept unchecked.
Expect transmitModel(const Rows& rows) {
    int64_t total = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const int row = int(i) + 1;
        if (r[1].isEmpty()) break;
        // Skipped ahead of the checks and of the sum, so the row's Num Byte is not counted, yet
        // later rows are still visited.
        if (r[2].isEmpty()) continue;
        if (!in(number(r[1]), 0, 7)) return fail(row, 3636);
        if (!in(number(r[2]), 0, 131071)) return fail(row, 3637);
        if (!in(number(r[3]), 0, 239)) return fail(row, 3638);
        const int64_t n = number(r[5]);
        if (!in(n, 0, 512)) return fail(row, 3639, 512);
        total += n;
        if (total > 512) return fail(row, 3640, 512, true);
        if (r[8] == "Y" && !in(number(r[9]), 1, 65535)) return fail(row, 3641);
    }
    return {};
}

// All draws come from one seeded engine, so adding or reordering a draw changes the cells
// generated after it.
class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    // Moves one of the given limits by -2 to 2, so 239 gives 237 to 241. About half of the results
    // are plain decimals; the others are padded, empty, hexadecimal, signed or led by a zero.
    QString num(std::initializer_list<int64_t> limits) {
        std::vector<int64_t> l(limits);
        const int64_t v = l[size_t(pick(int(l.size())))] + pick(5) - 2;
        switch (pick(12)) {
        case 0: return " " + QString::number(v);
        case 1: return QString::number(v) + " ";
        case 2: return "";
        case 3: return "$" + QString::number(v < 0 ? 0 : v, 16);
        case 4: return v >= 0 ? "+" + QString::number(v) : QString::number(v);
        case 5: return "0" + QString::number(v < 0 ? 0 : v);
        default: return QString::number(v);
        }
    }
    QString yn(int yesPercent) { return chance(yesPercent) ? "Y" : "N"; }

private:
    std::mt19937 rng_;
};

// Cell 0, the row number, stays empty. The kind of byte cells is drawn apart from the TP and FP
// ticks, so the limits of one kind also meet rows of another.
Row receiveRow(Gen& g) {
    Row r(9);
    r[1] = g.chance(4) ? QString() : g.num({0, 131071, 60928});
    r[2] = g.num({0, 239});
    r[3] = g.yn(25);
    r[4] = g.yn(30);
    const int kind = g.pick(4);
    if (kind == 0) {
        r[5] = g.num({0, 1, 1785});
        r[6] = g.num({0, 100, 300, 1785});
    } else if (kind == 1) {
        r[5] = g.num({0, 1, 223});
        r[6] = g.num({0, 30, 223});
    } else if (kind == 2) {
        r[5] = g.num({1, 4, 8});
        r[6] = g.num({1, 4, 8});
    } else {
        r[5] = g.chance(80) ? QString() : " ";
        r[6] = g.chance(85) ? QString() : "  ";
    }
    r[7] = g.yn(50);
    r[8] = "m";
    return r;
}

Row transmitRow(Gen& g) {
    Row r(11);
    r[1] = g.chance(4) ? QString() : g.num({0, 7});
    r[2] = g.chance(5) ? QString() : g.num({0, 131071});
    r[3] = g.num({0, 239});
    r[4] = g.yn(50);
    r[5] = g.num({0, 8, 100, 250, 512});
    r[6] = g.yn(50);
    r[7] = g.yn(50);
    r[8] = g.yn(50);
    r[9] = g.chance(20) ? QString() : g.num({0, 1, 1000, 65535});
    r[10] = "m";
    return r;
}

// Blanks the row with the first empty key and everything below it. The models stop there, while
// validate() also refuses cells filled in at or below that row, so without this step the two would
// disagree.
void resetBelowEnd(Rows& rows, const accesslist::Section& section) {
    bool ended = false;
    for (Row& r : rows) {
        if (!ended && r[section.keyColumn].isEmpty()) ended = true;
        if (ended) r = accesslist::resetRow(section);
    }
}

template <typename Make, typename Model>
void compare(const accesslist::Schema& schema, const std::vector<accesslist::SectionRules>& rulesFor, Make make,
             Model model, uint32_t seed) {
    Gen g(seed);
    int refused = 0, accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        Rows rows;
        // About one list in five may grow to 62 rows, which lets byte totals build up over many
        // rows; the others have 1 to 6.
        const int n = 1 + g.pick(g.chance(20) ? 62 : 6);
        for (int i = 0; i < n; ++i) rows.push_back(make(g));
        resetBelowEnd(rows, schema.sections[0]);
        const Expect want = model(rows);
        const accesslist::Problem got = accesslist::validate(schema, {rows}, rulesFor);
        (want.ok ? accepted : refused)++;
        ASSERT_EQ(got.kind == accesslist::Problem::None, want.ok)
            << "seed " << seed << " round " << round << " want text " << want.text << " row " << want.row
            << " got kind " << int(got.kind) << " text " << got.failure.text << " row " << got.row;
        if (want.ok) continue;
        EXPECT_EQ(got.kind, accesslist::Problem::Check) << "round " << round;
        EXPECT_EQ(got.row, want.row) << "round " << round << " text " << want.text;
        EXPECT_EQ(got.failure.text, want.text) << "round " << round << " row " << want.row;
        EXPECT_EQ(got.failure.limit, want.limit) << "round " << round;
        EXPECT_EQ(got.failure.wholeList, want.wholeList) << "round " << round;
        // EXPECT does not leave the function, so this stops at the first list that disagrees
        // instead of piling up failures from later rounds.
        if (::testing::Test::HasFailure()) return;
    }
    // Agreement means little if nearly every list falls on one side, so both outcomes must occur
    // more than 500 times in the 5000 rounds.
    EXPECT_GT(accepted, 500);
    EXPECT_GT(refused, 500);
}

TEST(NMEARulesModel, ReceiveFirstFailureAgreesOnGeneratedLists) {
    compare(nmea::receiveSchema(), nmea::receiveRules(512), receiveRow, receiveModel, 61021);
}

TEST(NMEARulesModel, TransmitFirstFailureAgreesOnGeneratedLists) {
    compare(nmea::transmitSchema(), nmea::transmitRules(512), transmitRow, transmitModel, 61022);
}

}  // namespace
