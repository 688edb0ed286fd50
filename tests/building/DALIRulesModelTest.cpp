// The DALI functions and set-access rules against a plain model of them, on generated lists
// (fixed seed): conditions and event values of every group, float values in both separators,
// Next Function and the rules' Function references around the number of functions, every range
// at its limits. The first failure, its row and its limit must agree with the model.
#include "building/DALISchemas.h"
#include "shell/UComon.h"
#include "tests/support/LocaleScope.h"

#include "tests/support/RulesModelText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <optional>
#include <random>

namespace {

using rules_model::trimmed;

using accesslist::Row;
using accesslist::Rows;


// Reads a whole number as the rules do: blanks in front are allowed, behind they are not, so " 63"
// gives 63 and "63 " gives -1. The -1 stands for "not a number" and needs no flag of its own,
// because the ranges checked below start at 0 and refuse it anyway.
int64_t number(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^ *[+-]?[0-9]+$"));
    if (!re.match(s).hasMatch()) return -1;
    bool ok = false;
    const qlonglong v = s.trimmed().toLongLong(&ok);
    // Values outside 32 bits count as unreadable too: 2147483648 gives -1.
    return ok && v >= INT32_MIN && v <= INT32_MAX ? v : -1;
}

// A float in the system's '.' form, after ',' has been turned into '.'.
bool isFloat(QString s) {
    // Works on its own copy of the text. "12,5" becomes "12.5" and passes, as does "1e3"; "1.2.3"
    // and a lone "," do not.
    s.replace(u',', u'.');
    static const QRegularExpression re(QStringLiteral("^ *[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return re.match(s).hasMatch();
}

bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// What the model expects of the first failure: section 0 for functions or 1 for rules, the row
// counted from 1, the number of the message text, and the limit where the message carries one. The
// default means that the lists are accepted.
struct Expect {
    bool ok = true;
    int section = 0, row = 0, text = 0;
    std::optional<int64_t> limit;
};

// The three groups of event values, each tied to one condition: "When Equal to Value" here, NAND
// for absence and AND for presence. The model compares the names with their case, so "short press"
// belongs to no group, is no number either, and fails with text 4951.
const QStringList kButton = {"Button Released", "Button Pressed", "Short Press", "Double Press", "Long Press Start",
                             "Long Press Repeat", "Long Press Stop", "Button Free", "Button Stuck"};
const QStringList kAbsence = {"No Movement", "Vacant", "Presence Sensor"};
const QStringList kPresence = {"Movement", "Still Vacant", "Occupied", "Still Occupied", "Movement Sensor"};

// States the rules in plain loops. The order of the checks is part of the result, because only the
// first failure is returned and the test compares its row and text.
Expect model(const std::vector<Rows>& s) {
    const Rows& fn = s[0];
    // The number of functions in use: the list ends at the first row with an empty column 1. This
    // n is also the upper limit for Next Function and for the Function references of the rules.
    int n = 0;
    while (n < int(fn.size()) && !trimmed(fn[size_t(n)][1]).isEmpty()) ++n;
    for (int i = 0; i < n; ++i) {
        const Row& r = fn[size_t(i)];
        const QString cond = trimmed(r[2]), value = trimmed(r[3]);
        // An empty condition is reported before the value is looked at, so a row with both faults
        // gives 4950.
        if (cond.isEmpty()) return {false, 0, i + 1, 4950, {}};
        if (kButton.contains(value)) {
            if (cond != "When Equal to Value") return {false, 0, i + 1, 4964, {}};
        } else if (kAbsence.contains(value)) {
            if (cond != "NAND Logic with Value") return {false, 0, i + 1, 4965, {}};
        } else if (kPresence.contains(value)) {
            if (cond != "AND Logic with Value") return {false, 0, i + 1, 4966, {}};
        } else if (!isFloat(value)) {
            return {false, 0, i + 1, 4951, {}};
        }
    }
    // A pass of its own, after the conditions and values of the whole list. If row 1 has a wrong
    // Next Function and row 3 no condition, row 3 is reported.
    for (int i = 0; i < n; ++i) {
        const QString next = trimmed(fn[size_t(i)][6]);
        // Empty is allowed, and so is 0. With three functions "4" is refused, and the limit in the
        // message is 3.
        if (!next.isEmpty() && !in(number(next), 0, n)) return {false, 0, i + 1, 4952, n};
    }
    const Rows& rules = s[1];
    for (size_t i = 0; i < rules.size(); ++i) {
        const Row& r = rules[i];
        const int row = int(i) + 1;
        // Comes before the look at "Y": a row with an empty column 2 ends the list, whereas a row
        // that is switched off is merely skipped.
        if (trimmed(r[2]).isEmpty()) break;
        if (r[1] != "Y") continue;
        const bool device = trimmed(r[2]) == "Device";
        // Whatever is not "Device" is checked against the sensor types, "Other" included.
        const QStringList& types = device ? dali::deviceTypes() : dali::sensorTypes();
        if (!types.contains(trimmed(r[3]), Qt::CaseInsensitive)) return {false, 1, row, device ? 4929 : 4930, {}};
        // The cell is passed on untrimmed, so "63 " is refused here, while the trimmed Next
        // Function above accepts a blank at the end.
        if (!in(number(r[4]), 0, 63)) return {false, 1, row, 4931, {}};
        if (!in(number(r[5]), 0, 31)) return {false, 1, row, 4932, {}};
        if (!in(number(r[6]), 0, 255)) return {false, 1, row, 4936, {}};
        if (!in(number(r[7]), 0, 100000000)) return {false, 1, row, 4933, {}};
        if (!in(number(r[8]), 0, 100000000)) return {false, 1, row, 4934, {}};
        const QString f = trimmed(r[9]);
        if (!f.isEmpty()) {
            const qsizetype blank = f.indexOf(u' ');
            // Only the part before the first blank counts: "3 - f" refers to function 3, "0 -
            // None" to 0, and "x - y" is refused.
            if (!in(number(trimmed(blank < 0 ? f : f.left(blank))), 0, n)) return {false, 1, row, 4953, n};
        }
        if (!in(number(r[10]), 0, 1440)) return {false, 1, row, 4935, 1440};
    }
    return {};
}

// Source of the random cells. The seed fixes the sequence for a given standard library; the
// distribution's results may differ in another one, so a failing round is best repeated with the
// same build.
class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    // Gives 0 to n - 1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    QString of(const QStringList& l) { return l[pick(int(l.size()))]; }
    // Takes one of the limits and moves it by -1, 0 or 1, so {0, 63} gives -1, 0, 1, 62, 63 or 64.
    // Four times in ten the text is then disturbed: a blank in front or behind, an empty cell, or
    // "x".
    QString num(std::initializer_list<int64_t> limits) {
        std::vector<int64_t> l(limits);
        const int64_t v = l[size_t(pick(int(l.size())))] + pick(3) - 1;
        switch (pick(10)) {
        case 0: return " " + QString::number(v);
        case 1: return QString::number(v) + " ";
        case 2: return "";
        case 3: return "x";
        default: return QString::number(v);
        }
    }

private:
    std::mt19937 rng_;
};

Row functionRow(Gen& g, int functions) {
    Row r(8);
    r[1] = g.of(dali::functions());
    r[2] = g.chance(6) ? g.of({"", " "}) : g.of(dali::conditions());
    static const QStringList values = {"12", "-3", "0", "12.5", "12,5", "abc", "", "1e3", "7 ", "short press",
                                       " Occupied ", "1.2.3", ","};
    r[3] = g.chance(40) ? g.of(dali::events()) : g.of(values);
    // Events more often with the condition their group needs.
    if (const auto c = dali::conditionForEvent(trimmed(r[3])); c && g.chance(70)) r[2] = *c;
    r[4] = g.of(dali::channels());
    r[5] = QString::number(g.pick(255));
    // Aims at both ends of the allowed range, which depends on the number of functions in this
    // round.
    r[6] = g.chance(40) ? QString() : g.num({0, functions, 1});
    r[7] = "f";
    return r;
}

Row ruleRow(Gen& g, int functions) {
    Row r(13);
    r[1] = g.chance(85) ? "Y" : "N";
    r[2] = g.of({"Device", "Sensor", "Other"});
    const bool device = r[2] == "Device";
    r[3] = g.chance(80) ? g.of(device ? dali::deviceTypes() : dali::sensorTypes())
                        : g.of({"dimmer", "PUSH BUTTON", "", "Lamp", " Led Lamp "});
    r[4] = g.num({0, 63});
    r[5] = g.num({0, 31});
    r[6] = g.num({0, 255});
    r[7] = g.num({0, 100000000});
    r[8] = g.num({0, 100000000});
    // Half of the references name the last function, the highest allowed number. The others run
    // from 0 to functions + 1, so the first number beyond the limit occurs as well.
    const int64_t f = g.chance(50) ? functions : g.pick(functions + 2);
    r[9] = g.chance(30) ? QString() : g.of({QString::number(f) + " - f", QString::number(f), " " + QString::number(f) + "  - x",
                                            "0 - None", "x - y", "-1 - z"});
    r[10] = g.num({0, 1440});
    r[11] = g.of({"", "1", "2"});
    r[12] = "m";
    return r;
}

// A valid row with a few cells taken from a random one.
Row mixed(Gen& g, const Row& valid, const Row& random) {
    Row r = valid;
    // Each cell is replaced with a chance of 15 percent. Wholly random rows would nearly always
    // fail at an early check, and the later checks and accepted lists would hardly be reached.
    for (int c = 1; c < r.size(); ++c)
        if (g.chance(15)) r[c] = random[c];
    return r;
}

TEST(DALIRulesModel, FirstFailureAgreesOnGeneratedFunctionsAndRules) {
    // The rules are given the system's decimal separator, so it is fixed to '.', the form the
    // model's isFloat uses.
    testing_support::LocaleScope dot(u'.', u',');
    const uint32_t seed = 61080;
    Gen g(seed);
    const accesslist::Schema& schema = dali::rulesSchema();
    int accepted = 0, refused = 0;
    for (int round = 0; round < 5000; ++round) {
        std::vector<Rows> s(2);
        // 0 to 4 functions; with none, the only function number a rule may name is 0.
        const int functions = g.pick(5);
        for (int i = 0; i < functions; ++i) {
            const Row valid = {QString(), "Set Out", "No Condition", "12.5", "DALI Channel 1", "254", "0", "f"};
            s[0].push_back(mixed(g, valid, functionRow(g, functions)));
        }
        // Fills the function table up to 8 rows with empty ones, so the end of the list has to be
        // found by its first empty row and not by the table's size.
        for (int i = functions; i < 8; ++i) s[0].push_back(accesslist::resetRow(schema.sections[0]));
        const int rules = 1 + g.pick(4);
        for (int i = 0; i < rules; ++i) {
            // Several numbers stand exactly on their upper limit, so a limit set one too low would
            // refuse even an unchanged row.
            const Row valid = {QString(), "Y", "Sensor", "Push Button", "63", "31", "255", "100000000", "0",
                               QString::number(functions) + " - f", "1440", "2", "m"};
            s[1].push_back(mixed(g, valid, ruleRow(g, functions)));
        }
        s[1].push_back(accesslist::resetRow(schema.sections[1]));
        const Expect want = model(s);
        // The rules are built anew in each round from the functions, because the allowed
        // references depend on how many there are.
        const accesslist::Problem got = accesslist::validate(schema, s, dali::rules(s[0], Get_Decimal_Separator()));
        (want.ok ? accepted : refused)++;
        ASSERT_EQ(got.kind == accesslist::Problem::None, want.ok)
            << "seed " << seed << " round " << round << " want section " << want.section << " row " << want.row
            << " text " << want.text << "; got kind " << int(got.kind) << " section " << got.section << " row "
            << got.row << " text " << got.failure.text;
        if (want.ok) continue;
        EXPECT_EQ(got.kind, accesslist::Problem::Check) << "round " << round;
        EXPECT_EQ(got.section, want.section) << "round " << round;
        EXPECT_EQ(got.row, want.row) << "round " << round;
        EXPECT_EQ(got.failure.text, want.text) << "round " << round << " row " << want.row;
        EXPECT_EQ(got.failure.limit, want.limit) << "round " << round;
        // One differing round is enough to look into; going on would bury it under the messages of
        // later ones.
        if (HasFailure()) break;
    }
    // Guards the generator itself: if nearly all lists were accepted, or nearly all refused,
    // agreement with the model would prove little.
    EXPECT_GT(accepted, 300);
    EXPECT_GT(refused, 300);
}

}  // namespace
