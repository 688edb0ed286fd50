// The CANopen PDO rules against a plain model of them, on generated receive and transmit pages
// (fixed seed): COB-IDs around 0x7FF in every house form, dimensions around 1 and 8, address bytes
// inside and beyond the dimension around the area's last byte, time-outs and send times at their
// limits. The first failure, its page, row and limit must agree with the model.
#include "fieldbus/CANopenSchemas.h"

#include "tests/support/RulesModelText.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

using rules_model::trimmed;
using rules_model::house;

using accesslist::Row;
using accesslist::Rows;



// Both ends belong to the range.
bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// A default-constructed value means "accepted". The member order matters, because model() fills
// the struct by position, with ok first.
struct Expect {
    bool ok = true;
    int section = 0, row = 0, text = 0;
    // Set only for the address bytes; the other checks must report no limit, and the test compares
    // that too.
    std::optional<int64_t> limit;
};

// Columns: 1 COB-ID, 2 Dimension, 3-10 Add B1-B8, 11 TimeOut / Send Time.
Expect model(const std::vector<Rows>& pages) {
    // The receive page is finished before the transmit page starts, so a fault in its last row
    // wins over one in the first transmit row.
    for (int s = 0; s < 2; ++s) {
        // Number of the page's first message; the others are offsets from it. For receive, COB-ID
        // is 2369, Dimension 2370, the address bytes 2371 to 2378 and the time 2379, and the
        // transmit block follows at 2380.
        const int t = s == 0 ? 2369 : 2380;
        const int64_t lastTime = s == 0 ? 65535 : 100000000;
        const Rows& rows = pages[size_t(s)];
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            const int row = int(i) + 1;
            // A blank COB-ID ends this page only; the outer loop still goes on to the next one.
            if (trimmed(r[1]).isEmpty()) break;
            if (!in(house(r[1]), 0, 2047)) return {false, s, row, t, {}};
            const int64_t dim = house(r[2]);
            if (!in(dim, 1, 8)) return {false, s, row, t + 1, {}};
            // Only as many address bytes as the dimension says are checked: with dimension 3,
            // columns 3 to 5 count and "abc" in column 6 is ignored. The range check on dim just
            // before keeps the index at 10 or below.
            for (int k = 1; k <= dim; ++k)
                if (!in(house(r[2 + k]), 0, 1439)) return {false, s, row, t + 1 + k, 1439};
            if (!in(house(r[11]), 0, lastTime)) return {false, s, row, t + 10, {}};
        }
    }
    return {};
}

class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    // The standard fixes the sequence of mt19937 but not how the distribution maps it, so a round
    // number leads to the same pages only with the same standard library.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    QString of(const QStringList& l) { return l[pick(int(l.size()))]; }
    QString num(std::initializer_list<int64_t> limits) {
        std::vector<int64_t> l(limits);
        // Moves the chosen limit by -1, 0 or 1, so 2047 gives 2046, 2047 or 2048. A limit of 0 can
        // give -1, which the hexadecimal forms below write as plain decimal.
        const int64_t v = l[size_t(pick(int(l.size())))] + pick(3) - 1;
        switch (pick(12)) {
        case 0: return " " + QString::number(v);
        case 1: return QString::number(v) + " ";
        case 2: return v >= 0 ? "0x" + QString::number(v, 16) : QString::number(v);
        case 3: return v >= 0 ? "$" + QString::number(v, 16).toUpper() : QString::number(v);
        case 4: return "";
        default: return QString::number(v);
        }
    }

private:
    std::mt19937 rng_;
};

Row randomRow(Gen& g, bool transmit) {
    Row r(transmit ? 14 : 13);
    r[1] = g.num({0, 0x181, 2047});
    r[2] = g.num({1, 3, 8});
    // Bad texts are frequent here so that they also land beyond the dimension, where they must not
    // cause a refusal.
    for (int k = 3; k <= 10; ++k) r[k] = g.chance(30) ? g.of({"", "9999", "abc"}) : g.num({0, 1439, 700});
    r[11] = transmit ? g.num({0, 100000000}) : g.num({0, 65535});
    if (transmit) r[12] = g.of({"Y", "N", ""});
    // Transmit rows have one more cell, at column 12, which moves the last one to 13.
    r[transmit ? 13 : 12] = "m";
    return r;
}

TEST(PDORulesModel, FirstFailureAgreesOnGeneratedPages) {
    const uint32_t seed = 51060;
    Gen g(seed);
    const accesslist::Schema& schema = canopen::pdoSchema();
    // Areas of 1440 bytes make 1439 the last valid address, the figure the model uses.
    const auto rules = canopen::pdoRules(1440, 1440);
    int accepted = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<Rows> pages(2);
        for (int s = 0; s < 2; ++s) {
            const bool transmit = s == 1;
            // Both rows have dimension 8, so each address byte is checked, and several cells sit
            // exactly on their upper limit.
            const Row valid = transmit ? Row{QString(), "2047", "8", "0", "1", "2", "3", "4", "5", "6", "1439",
                                             "100000000", "Y", "m"}
                                       : Row{QString(), "0x181", "8", "1439", "0", "1", "2", "3", "4", "5", "6",
                                             "65535", "m"};
            const int n = 1 + g.pick(4);
            for (int i = 0; i < n; ++i) {
                const Row random = randomRow(g, transmit);
                Row r = valid;
                // With 8 percent per cell, about 37 percent of the receive rows have no cell
                // replaced (0.92 to the power of 12), so later rows and the second page are
                // reached too.
                for (int c = 1; c < r.size(); ++c)
                    if (g.chance(8)) r[c] = random[c];
                pages[size_t(s)].push_back(r);
            }
            // Rows from the first empty COB-ID on are empty, as after a reset.
            bool ended = false;
            for (Row& r : pages[size_t(s)]) {
                if (!ended && trimmed(r[1]).isEmpty()) ended = true;
                // The row with the blank COB-ID is reset as well, since ended is set just before
                // this test.
                if (ended) r = accesslist::resetRow(schema.sections[size_t(s)]);
            }
        }
        const Expect want = model(pages);
        const accesslist::Problem got = accesslist::validate(schema, pages, rules);
        (want.ok ? accepted : refused)++;
        // This one is an ASSERT because comparing page, row and text makes no sense once the two
        // sides disagree on whether there is a failure.
        ASSERT_EQ(got.kind == accesslist::Problem::None, want.ok)
            << "seed " << seed << " round " << round << " want section " << want.section << " row " << want.row
            << " text " << want.text << "; got kind " << int(got.kind) << " row " << got.row << " text "
            << got.failure.text;
        if (want.ok) continue;
        EXPECT_EQ(got.section, want.section) << "round " << round;
        EXPECT_EQ(got.row, want.row) << "round " << round;
        EXPECT_EQ(got.failure.text, want.text) << "round " << round;
        EXPECT_EQ(got.failure.limit, want.limit) << "round " << round;
        // Stops at the first round that disagrees, so the output describes a single set of pages.
        if (HasFailure()) break;
    }
    // Agreement would prove little if nearly all rounds ended the same way, so both outcomes must
    // occur more than 300 times in the 4000 rounds.
    EXPECT_GT(accepted, 300);
    EXPECT_GT(refused, 300);
}

}  // namespace
