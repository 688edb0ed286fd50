// The CAN receive and transmit frame rules against a plain model of them, on generated lists
// (fixed seed): identifiers of both widths at their limits in decimal and hexadecimal, dimensions
// around 1 and 8, data bytes inside and beyond the dimension with "None", blanks and positions
// around the area's end, timers on and off. The first failure, its row, limit and suffix must agree.
#include "fieldbus/CANSchemas.h"

#include "tests/support/RulesModelText.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

using rules_model::trimmed;
using rules_model::house;

using accesslist::Row;
using accesslist::Rows;



// Both ends belong to the range. The 64-bit type leaves room for values beyond the highest limits
// used here.
bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// The default state means that the list is accepted. The row counts from 1, and limit and suffix
// are filled only for a failing data byte; any other failure leaves them unset and at -1.
struct Expect {
    bool ok = true;
    int row = 0, text = 0;
    std::optional<int64_t> limit;
    int suffix = -1;
};

// t0: the text of the 11-bit identifier check; the others follow it as the lists number them.
Expect model(const Rows& rows, bool transmit) {
    // From t0 on, the texts run: 11-bit identifier, 29-bit identifier, dimension, time, Byte1. For
    // the receive list that is 2145 to 2149, for the transmit list 2248 to 2252.
    const int t0 = transmit ? 2248 : 2145;
    const int firstByte = transmit ? 9 : 6;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const int row = int(i) + 1;
        // An empty identifier ends the list, and this is tested before Enable, so a disabled row
        // without identifier ends it too.
        if (trimmed(r[2]).isEmpty()) break;
        // Enable counts after trimming and without regard to case: " Y " and "y" are checked,
        // while "N", "YES" and an empty cell skip the row without ending the list.
        if (trimmed(r[1]).toUpper() != "Y") continue;
        // The type must match exactly apart from outer blanks. Anything else, such as an empty
        // cell or "2.0a (11 bits)", gets the wider 29-bit limit.
        const bool eleven = trimmed(r[3]) == "2.0A (11 bits)";
        if (eleven && !in(house(r[2]), 0, 2047)) return {false, row, t0, std::nullopt};
        if (!eleven && !in(house(r[2]), 0, 536870911)) return {false, row, t0 + 1, std::nullopt};
        // The dimension is checked before it bounds the loop over the bytes; a 9 would otherwise
        // read past the eight byte columns.
        const int64_t dim = house(r[4]);
        if (!in(dim, 1, 8)) return {false, row, t0 + 2, std::nullopt};
        if (!transmit && !in(house(r[5]), 0, 100000000)) return {false, row, 2148, std::nullopt};
        // The time matters only while the timer is on, so "abc" there is no failure in a row whose
        // OnTimer is "N".
        if (transmit && trimmed(r[7]).toUpper() == "Y" && !in(house(r[8]), 0, 100000000)) return {false, row, 2251, std::nullopt};
        const int byte1 = transmit ? 2252 : 2149;
        // The text right after Byte1's is the suffix, so the other bytes skip one number: in the
        // receive list Byte1 fails with 2149, Byte2 with 2149 + 2 = 2151 and Byte8 with 2157, each
        // with suffix 2150.
        for (int k = 1; k <= dim; ++k) {
            const QString cell = trimmed(r[firstByte + k - 1]);
            // Blank and "None" are allowed within the dimension. The comparison is case-sensitive,
            // so "none" goes on to the number check.
            if (cell.isEmpty() || cell == "None") continue;
            if (!in(house(r[firstByte + k - 1]), 0, 1439))
                return {false, row, k == 1 ? byte1 : byte1 + k, 1439, byte1 + 1};
        }
    }
    return {};
}

// The seed fixes the sequence of draws, so a reported seed and round can be run again. Adding or
// reordering a draw changes all lists after it. The distributions are not fixed by the C++
// standard, so another standard library may generate other lists.
class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    QString of(const QStringList& l) { return l[pick(int(l.size()))]; }
    // Picks a limit and moves it by -1, 0 or +1, so 2047 gives 2046, 2047 or 2048. About half of
    // the results are plain decimal; the rest carry a blank, are hexadecimal with "0x" or "$", or
    // are empty or "1.5". Negative values stay decimal.
    QString num(std::initializer_list<int64_t> limits) {
        std::vector<int64_t> l(limits);
        const int64_t v = l[size_t(pick(int(l.size())))] + pick(3) - 1;
        switch (pick(12)) {
        case 0: return " " + QString::number(v);
        case 1: return QString::number(v) + " ";
        case 2: return v >= 0 ? "0x" + QString::number(v, 16).toUpper() : QString::number(v);
        case 3: return v >= 0 ? "$" + QString::number(v, 16) : QString::number(v);
        case 4: return "";
        case 5: return "1.5";
        default: return QString::number(v);
        }
    }

private:
    std::mt19937 rng_;
};

Row make(Gen& g, bool transmit) {
    // The widths cover the number column, which stays empty, the fields, eight bytes and the
    // mnemonic: bytes 9 to 16 and mnemonic 17 for transmit, 6 to 13 and 14 for receive.
    Row r(transmit ? 18 : 15);
    r[1] = g.chance(85) ? g.of({"Y", "y", " Y "}) : g.of({"N", "", "YES"});
    // A blank identifier is kept rare here, as it ends the list and hides the rows after it.
    r[2] = g.chance(5) ? g.of({"", "  "}) : g.num({0, 2047, 536870911, 0x100});
    r[3] = g.of({"2.0A (11 bits)", "2.0B (29 bits)", " 2.0A (11 bits) ", "", "2.0a (11 bits)"});
    r[4] = g.num({1, 4, 8});
    int first;
    if (transmit) {
        r[5] = g.of({"Y", "N"});
        r[6] = g.of({"Y", "N"});
        r[7] = g.of({"Y", "N", " y", ""});
        r[8] = g.chance(20) ? g.of({"", "abc"}) : g.num({0, 100000000});
        first = 9;
    } else {
        r[5] = g.num({0, 100000000});
        first = 6;
    }
    // About 60 percent of the bytes are valid positions, 20 percent are spellings of "None" or
    // blank, and 20 percent lie near a limit. With up to eight bytes in a row, more bad ones would
    // leave few accepted lists.
    for (int k = 0; k < 8; ++k)
        r[first + k] = g.chance(60) ? QString::number(g.pick(1440)) : g.chance(50) ? g.of({"None", " None ", "", "none"}) : g.num({1439, 0, 5000});
    r[first + 8] = "m";
    return r;
}

// Turns the first row with a blank key, and each row after it, into a reset row. The model simply
// stops at that row and has no answer for content below it, so the generated lists must not
// contain any.
void resetBelowEnd(Rows& rows, const accesslist::Section& section) {
    bool ended = false;
    for (Row& r : rows) {
        if (!ended && trimmed(r[section.keyColumn]).isEmpty()) ended = true;
        if (ended) r = accesslist::resetRow(section);
    }
}

TEST(CANRulesModel, FirstFailureAgreesOnGeneratedFrameLists) {
    for (const bool transmit : {false, true}) {
        const uint32_t seed = transmit ? 51052 : 51051;
        Gen g(seed);
        const accesslist::Schema& schema = transmit ? can::transmitSchema() : can::receiveSchema();
        // An area of 1440 positions gives the highest byte position 1439 that the model uses.
        const auto rules = transmit ? can::transmitRules(1440) : can::receiveRules(1440);
        int accepted = 0, refused = 0;
        for (int round = 0; round < 4000; ++round) {
            Rows rows;
            const int n = 1 + g.pick(5);
            for (int i = 0; i < n; ++i) rows.push_back(make(g, transmit));
            resetBelowEnd(rows, schema.sections[0]);
            const Expect want = model(rows, transmit);
            const accesslist::Problem got = accesslist::validate(schema, {rows}, rules);
            (want.ok ? accepted : refused)++;
            // An ASSERT, since comparing row and text makes no sense when the two sides disagree
            // on whether there is a failure. The message carries what is needed to find the list
            // again.
            ASSERT_EQ(got.kind == accesslist::Problem::None, want.ok)
                << "seed " << seed << " round " << round << " want row " << want.row << " text " << want.text
                << "; got kind " << int(got.kind) << " row " << got.row << " text " << got.failure.text;
            if (want.ok) continue;
            EXPECT_EQ(got.row, want.row) << "seed " << seed << " round " << round;
            EXPECT_EQ(got.failure.text, want.text) << "seed " << seed << " round " << round;
            EXPECT_EQ(got.failure.limit, want.limit) << "seed " << seed << " round " << round;
            EXPECT_EQ(got.failure.suffix, want.suffix) << "seed " << seed << " round " << round;
            // The EXPECTs above let the test go on, so it stops here after the first list that
            // differs instead of reporting thousands.
            if (HasFailure()) return;
        }
        // Keeps the comparison meaningful: if the generator produced almost only valid or only
        // invalid lists, agreement would prove little. Each outcome must occur more than 300 times
        // in 4000 rounds.
        EXPECT_GT(accepted, 300) << transmit;
        EXPECT_GT(refused, 300) << transmit;
    }
}

}  // namespace
