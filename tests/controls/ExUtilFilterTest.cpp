// Filter expressions and conditions.
#include "controls/ExUtil.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ReferenceWildcard.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>
#include <random>

using testing_support::inLocale;
using testing_support::kCommaDecimal;
using testing_support::kDotDecimal;
using testing_support::LocaleCase;
using testing_support::LocaleScope;

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

struct FilterCase {
    const char* expr;  // numbers: T thousand separator, D decimal separator
    const char* value;
    bool caseSensitive;
    bool match;
    const char* why;
};

// Checks each row through both ways in, the one-call function and a FilterExpression built from
// the same text, so the two cannot drift apart unnoticed. The caller must already hold a
// LocaleScope for the same lc: inLocale writes the separators into the texts, while the matcher
// reads them from the settings. With kCommaDecimal ">1T000D5" becomes ">1.000,5". A capital T or D
// in a row therefore cannot stand for the letter itself.
void runCases(const FilterCase* begin, const FilterCase* end, const LocaleCase& lc) {
    for (const FilterCase* c = begin; c != end; ++c) {
        const QString e = inLocale(c->expr, lc), v = inLocale(c->value, lc);
        EXPECT_EQ(MatchFilterExpression(e, v, c->caseSensitive), c->match)
            << c->expr << " / " << c->value << ": " << c->why;
        EXPECT_EQ(FilterExpression(e, c->caseSensitive).matches(v), c->match) << c->expr << " / " << c->value;
    }
}

// Tests of this fixture run once for each locale, so a result that depends on "." being the
// decimal separator fails in one of the two runs.
class FilterBothLocales : public ::testing::TestWithParam<LocaleCase> {};
INSTANTIATE_TEST_SUITE_P(Separators, FilterBothLocales, ::testing::Values(kDotDecimal, kCommaDecimal),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(FilterBothLocales, Comparisons) {
    // The scope needs a name: an unnamed temporary would end at the semicolon, before the first
    // match runs.
    const LocaleScope scope(GetParam());
    // Several rows tell a comparison by value from one by text: "999D9" would pass ">1T000D5" as
    // text because "9" sorts after "1", yet 999.9 is less than 1000.5. The "&" of an unquoted
    // range splits the expression into two conditions; quotes hide it from that split, so the
    // condition level gets the whole range and has to take it apart itself.
    const FilterCase cases[] = {
        {">5", "7", true, true, "greater"},
        {">5", "3", true, false, "not greater"},
        {">5", "5", true, false, "strictly greater"},
        {">=5", "5", true, true, "or equal"},
        {"<5", "3", true, true, "less"},
        {"<=5", "6", true, false, "not less or equal"},
        {">=5&<=10", "5", true, true, "range, low end"},
        {">=5&<=10", "10", true, true, "range, high end"},
        {">=5&<=10", "11", true, false, "above the range"},
        {">=5&<=10", "4", true, false, "below the range"},
        {">1T000D5", "1T001", true, true, "separators compare by value"},
        {">1T000D5", "999D9", true, false, "999.9 is less"},
        {">1T000D5", "1T000D5", true, false, "equal value"},
        {"<-2D5", "-3", true, true, "negative numbers"},
        {">9", "10", true, true, "numbers, not texts: \"10\" < \"9\" as text"},
        {">b", "c", true, true, "texts compare by code"},
        {">b", "B", true, false, "upper case sorts first when case counts"},
        {">b", "c", false, true, "both sides upper-cased"},
        {"> 5", "7", true, true, "blank after the operator"},
        {"\">5&<10\"", "7", true, true, "quoted range test arrives whole"},
        {"\">5&<10\"", "12", true, false, "quoted range test, above"},
        {"\">5^<2\"", "1", true, true, "either side of a gap"},
        {"\">5^<2\"", "3", true, false, "inside the gap"},
    };
    runCases(std::begin(cases), std::end(cases), GetParam());
}

// Ignoring case folds one character at a time: pattern and text keep their lengths.
TEST_P(FilterBothLocales, CaseIsFoldedCharacterByCharacter) {
    const LocaleScope scope(GetParam());
    // Full upper-casing, as QString::toUpper does it, would turn the sharp s into "SS" and the
    // ligature into "FI", and lengths would change. U+1D41A takes two QChars, so its row has to
    // match both units. Where "." separates thousands the last row reads as 25 against 15, and it
    // holds either way.
    const FilterCase cases[] = {
        {"stra?e", "stra\u00DFe", false, true, "sharp s is one character"},
        {"stra?e", "STRASSE", false, false, "never two"},
        {"STRA\u00DFE", "stra\u00DFe", false, true, "sharp s equals itself"},
        {"strasse", "STRA\u00DFE", false, false, "nor does ss match it"},
        {"*\u00DF", "GRO\u00DF", false, true, "star before it"},
        {"\u00E9t\u00E9", "\u00C9T\u00C9", false, true, "accented letters fold"},
        {"\u00E9t\u00E9", "\u00C9T\u00C9", true, false, "unless case counts"},
        {"?\U0001D41A", "x\U0001D41A", false, true, "a pair stays whole"},
        {"\uFB01*", "\uFB01le", false, true, "a ligature stays one character"},
        {">1.5", "2.5", false, true, "numbers unaffected"},
    };
    // Letters are given as they are (no separator stands in for "T" or "D" here).
    for (const FilterCase& c : cases) {
        const QString e = S(c.expr), v = S(c.value);
        EXPECT_EQ(MatchFilterExpression(e, v, c.caseSensitive), c.match) << c.why;
        EXPECT_EQ(FilterExpression(e, c.caseSensitive).matches(v), c.match) << c.why;
        // The direct call below passes false for case, so rows where case counts would be judged
        // by the wrong setting. Comparison rows stay with the two expression checks above.
        if (c.caseSensitive || e.startsWith(u'>')) continue;
        EXPECT_EQ(MatchFilterCondition(QString::fromUtf8(c.expr), QString::fromUtf8(c.value), false), c.match) << c.why;
    }
}

TEST(ExUtilFilter, DatesCompareAsDates) {
    // The arguments are the decimal, thousand, date and time separators, then the short date
    // format. The format makes "1/2/2020" the first of February and not the second of January.
    const LocaleScope scope(u'.', u',', u'/', u':', QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(MatchFilterExpression(S(">31/12/2019"), S("1/1/2020"), false));
    EXPECT_FALSE(MatchFilterExpression(S(">31/12/2019"), S("30/12/2019"), false));
    EXPECT_TRUE(MatchFilterExpression(S("<1/2/2020"), S("31/1/2020 23:59"), false));
    // As texts "1/1/2020" would sort before "31/12/2019".
    EXPECT_FALSE(MatchFilterExpression(S("<31/12/2019"), S("1/1/2020"), false));
}

TEST(ExUtilFilter, DateSeparatorThatLooksLikeAThousandSeparator) {
    // "1.2.2020" would read as the number 122020 with "." as thousand separator; as a date it is
    // 1 February 2020.
    const LocaleScope scope(u',', u'.', u'.', u':', QStringLiteral("dd.MM.yyyy"));
    // Read as texts, or as 122020 and 3112020 with the dots dropped, this pair and the next would
    // both give the opposite answer, so passing both takes the date reading.
    EXPECT_TRUE(MatchFilterExpression(S(">31.1.2020"), S("1.2.2020"), true));
    EXPECT_FALSE(MatchFilterExpression(S(">1.2.2020"), S("31.1.2020"), true));
}

TEST(ExUtilFilter, WildcardsAndOperators) {
    const LocaleScope scope(kDotDecimal);
    // Operators have no precedence: for the value "1", "1|2&3" is (true or false) and false, hence
    // false, where a tighter "&" would give true. "!" inverts the match of what remains once the
    // part before it has matched, so "x!a" already fails on "b" at the "x". For "*!b" and "ab" the
    // star can take nothing, and the rest "ab" is not "b".
    const FilterCase cases[] = {
        {"a*", "ABC", false, true, "case ignored"},
        {"a*", "ABC", true, false, "case counts"},
        {"!a*", "bcd", true, true, "inverted"},
        {"!a*", "abc", true, false, "inverted, starts with a"},
        {"?b", "ab", true, true, "one any character"},
        {"?b", "b", true, false, "? needs a character"},
        {"a*c", "abbbc", true, true, "star in the middle"},
        {"a*c", "abbbd", true, false, "wrong end"},
        {"*", "", true, true, "star matches the empty text"},
        {"", "", true, true, "empty expression, empty value"},
        {"", "x", true, false, "empty expression, some value"},
        {"a!b", "ac", true, true, "inversion after a matched prefix"},
        {"x!a", "b", true, false, "mismatch before the inversion"},
        {"*!b", "ab", true, true, "the inversion of a sub-match"},
        {"*!b", "", true, true, "the empty tail is not b"},
        {"*!", "", true, false, "no tail to invert"},
        {"*!", "x", true, true, "a tail longer than the empty one"},
        {"1|2&3", "1", true, false, "left to right: (1 or 2) and 3"},
        {"1|2&3", "3", true, false, "(1 or 2) is false for 3"},
        {"1&2|3", "3", true, true, "(1 and 2) or 3"},
        {"1&2|3", "1", true, false, "(1 and 2) is false, 3 does not match"},
        {"1;2", "2", true, true, "; is or"},
        {"1^2", "2", true, true, "^ is or"},
        {"=abc", "abc", true, true, "leading = dropped"},
        {"a b", "ab", true, true, "blanks outside quotes dropped"},
        {"\"a b\"", "a b", true, true, "blank inside quotes kept"},
        {"\"a|b\"", "a|b", true, true, "quoted operator is text"},
        {"a&(b|c)", "a", true, false, "a and (b or c)"},
        {"a*&(*b|*c)", "ac", true, true, "group after and"},
        {"(a|b)&*c*", "a", true, false, "group first, then and"},
        {"(a*|b*)&*c", "abc", true, true, "group first, then and"},
        {"(=a)", "a", true, true, "= dropped inside a group too"},
        {"((a|b))", "b", true, true, "nested groups"},
        {"(a)(b)", "a", true, true, "a group right after a group is dropped"},
        {"(a)b", "a", true, true, "text right after a group is dropped"},
        {"a(b", "a", true, true, "unbalanced: the condition before '(' decides"},
        {"(a", "a", true, true, "unbalanced group runs to the end"},
        {"((a)", "a", true, true, "unbalanced outer group"},
        {"(a|", "a", true, true, "unbalanced with a trailing operator"},
        {")", ")", true, true, "a lone ')' is text"},
    };
    runCases(std::begin(cases), std::end(cases), kDotDecimal);
}

TEST(ExUtilFilter, QuotedOperandsKeepTheirBlanks) {
    const LocaleScope scope(kDotDecimal);
    // The blank decides this check: "b d" sorts after "b c", but it would sort before "bc", since
    // a blank comes before "c".
    EXPECT_TRUE(MatchFilterExpression(S(">\"b c\""), S("b d"), true));
    EXPECT_FALSE(MatchFilterExpression(S(">\"b c\""), S("b b"), true));
}

TEST(ExUtilFilter, ConditionRoutines) {
    const LocaleScope scope(kDotDecimal);
    EXPECT_TRUE(MatchFilterCondition(S("ab*"), S("ABc"), false));
    EXPECT_FALSE(MatchFilterCondition(S("ab*"), S("ABc"), true));
    EXPECT_TRUE(MatchConditionText(S(">5"), S("6")));
    EXPECT_TRUE(MatchConditionText(S("<5"), S("<5")));  // the failed comparison falls back to the pattern
    EXPECT_FALSE(MatchConditionText(S("<5"), S("<6")));
    EXPECT_EQ(RemoveBlanksOutsideQuotes(S(" a \" b \" c ")), S("a\" b \"c"));
    // Positions count from one, so 7 is the closing parenthesis itself and mid(7) is the text
    // after the group. Zero means that the group is unbalanced or that the text does not open with
    // a parenthesis.
    EXPECT_EQ(MatchingParenPos(S("(a(b)c)d")), 7);
    EXPECT_EQ(MatchingParenPos(S("(a(b)c")), 0);
    EXPECT_EQ(MatchingParenPos(S("x)")), 0);
    int pos = 0;
    EXPECT_EQ(FindFirstOfOutsideQuotes(S("&|"), S("\"a&b\"|c"), pos), u'|');
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(FindFirstOfOutsideQuotes(S("&|"), S("\"a&b\""), pos), QChar(0));
    EXPECT_EQ(pos, -1);
    // A quote of the set counts where the quotes up to and including it are even: the closing one.
    EXPECT_EQ(FindFirstOfOutsideQuotes(S("\"x"), S("a\"bx\"x"), pos), u'"');
    EXPECT_EQ(pos, 5);
}

// ---- The matcher against a direct transcription of the walk it replaces ----

using testing_support::referenceWildcardWalk;

// uniform_int_distribution includes both ends, so the length may be 0 and empty texts are among
// the samples. The alphabet must hold at least one character, or the range of pick is invalid.
QString randomText(std::mt19937& rng, QStringView alphabet, int maxLen) {
    std::uniform_int_distribution<int> len(0, maxLen), pick(0, static_cast<int>(alphabet.size()) - 1);
    QString s;
    for (int n = len(rng); n > 0; --n) s += alphabet[pick(rng)];
    return s;
}

TEST(ExUtilFilter, WildcardAgreesWithTheCharacterWalk) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 20000; ++round) {
        // The alphabet has no "<" or ">", so no comparison is tried here and the wildcard matcher
        // is tested by itself.
        const QString p = randomText(rng, u"ab?*!\"", 7);
        const QString v = randomText(rng, u"ab", 6);
        ASSERT_EQ(MatchConditionText(p, v), referenceWildcardWalk(p, v)) << p.toStdString() << " / " << v.toStdString();
    }
}

// The expression level, step by step as the rules read, with the conditions left to the routine.
bool referenceExpression(const QString& expression, const QString& value, bool cs) {
    // Blanks go first so that the "=" is the first character when it is tested: " =a" becomes "=a"
    // and then "a". Inner groups pass through here again by the recursion, so "(=a)" loses its "="
    // as well.
    QString e = RemoveBlanksOutsideQuotes(expression.trimmed());
    if (e.startsWith(u'=')) e.remove(0, 1);
    // The starting value is never returned: op is null at the first join, which overwrites r.
    bool r = true;
    QChar op;  // null: none
    // Folds the next result into r with the operator found before it. After "(" the result is
    // thrown away, which is how "(a)b" and "a(b" come down to "a"; ";", "^" and "|" all mean or.
    auto join = [&](bool v) {
        if (op.isNull())
            r = v;
        else if (op == u'&')
            r = r && v;
        else if (op != u'(')
            r = r || v;
    };
    int pos = 0;
    while (FindFirstOfOutsideQuotes(S("(;^&|"), e, pos) != QChar(0)) {
        const QChar found = e[pos - 1];
        if (e.startsWith(u'(')) {
            const int close = MatchingParenPos(e);
            // For "(a|b)&c" close is 5: the inner text is mid(1, 3), "a|b", and the rest is
            // mid(5), "&c". With close 0 the group takes in the whole rest.
            const QString inner = close > 0 ? e.mid(1, close - 2) : e.mid(1);
            join(referenceExpression(inner, value, cs));
            e = close > 0 ? e.mid(close) : QString();
        } else {
            join(MatchFilterCondition(e.left(pos - 1), value, cs));
            e = e.mid(pos);
        }
        // After a group op is "(". In "(a)|b" the rest is "|b": the empty text before "|" is
        // judged, dropped because of the "(", and then "|" becomes the operator that joins "b".
        op = found;
    }
    // The condition after the last operator is judged even when it is empty, so "a|" also matches
    // an empty value.
    join(MatchFilterCondition(e, value, cs));
    return r;
}

TEST(ExUtilFilter, ExpressionAgreesWithStepByStepEvaluation) {
    const LocaleScope scope(kDotDecimal);
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        // Blanks, tabs, "=" and quotes inside and around groups: each group is normalised as its own text.
        const QString e = randomText(rng, u"ab*()&|;^ \"=\t", 12);
        const QString v = randomText(rng, u"abAB", 3);
        const bool cs = round % 2 == 0;
        ASSERT_EQ(MatchFilterExpression(e, v, cs), referenceExpression(e, v, cs))
            << e.toStdString() << " / " << v.toStdString();
    }
}

// Stars never send the match back to try every tail again: the value characters it looks at grow
// with the lengths of value and pattern, where a backtracking match would look at a power of them.
TEST(ExUtilFilter, ManyStarsAgainstALongTextLookAtEachCharacterAFewTimes) {
    const QString as(200000, u'a');
    const QString bThenAs = u'b' + as;
    const QString twentyStars = S("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a");
    const struct {
        const char* name;
        QString pattern;
        const QString& value;
        bool caseSensitive;
        bool match;
    } cases[] = {
        {"a thousand stars before a missing character", QString(1000, u'*') + u'b', as, true, false},
        {"twenty stars, the last text missing", twentyStars + S("*b"), as, true, false},
        {"twenty stars, every text found", twentyStars, as, true, true},
        {"any-character runs, the end missing", S("a?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*c"), as, false, false},
        {"a text found only at the far end of the search", S("*b*a*a*a"), bThenAs, true, true},
        {"any-character segments searched back to the start", S("*b?*a?*a"), bThenAs, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on from match to match, so the cost of one match is the difference
        // between two readings, with no other match between them.
        const uint64_t before = WildcardMatchSteps();
        EXPECT_EQ(MatchFilterExpression(c.pattern, c.value, c.caseSensitive), c.match);
        // For the thousand stars the limit is 2 * (200000 + 1001) = 402002 steps; searching the
        // value again for each star would take some 200 million.
        EXPECT_LE(WildcardMatchSteps() - before, uint64_t(2 * (c.value.size() + c.pattern.size())));
    }
    // Deep nesting is compiled without recursion.
    EXPECT_TRUE(MatchFilterExpression(QString(5000, u'(') + u'a', S("a"), true));
}

// A segment with a "?" that almost matches at every position of a long cell: each value character
// is looked at a few times, not once for every pattern character.
TEST(ExUtilFilter, WildcardWithAnyCharacterSegmentLooksAtEachValueCharacterAFewTimes) {
    const QString value(20000, u'a');
    // Nearly every start in the value matches 99 characters before the "b" fails. Comparing afresh
    // at each start would take about two million looks; the limit is 2 * (20000 + 103) = 40206.
    const QString pattern = S("*") + QString(99, u'a') + S("b?*");
    const uint64_t before = WildcardMatchSteps();
    EXPECT_FALSE(MatchFilterExpression(pattern, value, true));
    const uint64_t steps = WildcardMatchSteps() - before;
    EXPECT_LE(steps, uint64_t(2 * (value.size() + pattern.size()))) << steps << " steps";
}

// Segments with "?" longer than 64 characters, between stars, against the character walk: the
// search keeps its partial matches in more than one word.
TEST(ExUtilFilter, LongAnyCharacterSegmentsAgreeWithTheCharacterWalk) {
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> segLen(60, 140), valueLen(0, 300), percent(0, 99);
    // The 50 rounds with a planted segment and no tail match for certain, so the lower limit at
    // the end asks that other rounds match too.
    int matches = 0;
    for (int round = 0; round < 300; ++round) {
        QString seg;
        for (int n = segLen(rng); n > 0; --n) {
            const int r = percent(rng);
            seg += r < 10 ? u'?' : (r < 13 ? u'b' : u'a');
        }
        QString value;
        for (int n = valueLen(rng); n > 0; --n) value += percent(rng) < 3 ? u'b' : u'a';
        // Every other value holds the segment, its "?" read as "b", somewhere.
        if (round % 2 == 0) {
            QString copy = seg;
            // Random values would seldom contain so long a segment. The planted copy makes the
            // part between the stars match, while the tail may still fail.
            copy.replace(u'?', u'b');
            value.insert(std::uniform_int_distribution<int>(0, int(value.size()))(rng), copy);
        }
        // The tail changes with a period of three and the planting with one of two, so the six
        // combinations come up 50 times each in 300 rounds.
        const QString tail = round % 3 == 0 ? QString() : (round % 3 == 1 ? S("b") : S("?a"));
        const QString pattern = u'*' + seg + u'*' + tail;
        const bool expected = referenceWildcardWalk(pattern, value);
        matches += expected;
        const uint64_t before = WildcardMatchSteps();
        ASSERT_EQ(MatchConditionText(pattern, value), expected) << pattern.toStdString() << " / " << value.toStdString();
        EXPECT_LE(WildcardMatchSteps() - before, uint64_t(2 * (value.size() + pattern.size())));
    }
    // Both outcomes are met often.
    EXPECT_GT(matches, 50);
    EXPECT_LT(matches, 250);
}

// "(a)|(a)|...|b": a filter built from many values; "((...(a)...))": one nested deep.
QString groups(int n) {
    QString e;
    for (int i = 0; i < n; ++i) e += S("(a)|");
    return e + u'b';
}
QString nested(int n) { return QString(n, u'(') + u'a' + QString(n, u')'); }

TEST(ExUtilFilter, CompileWorkGrowsWithTheExpressionNotItsSquare) {
    if (!testing_support::AllocationProbe::Available()) GTEST_SKIP() << "no allocation hooks in this build";
    for (auto make : {groups, nested}) {
        auto bytesFor = [&](int n) {
            // Built before the probe starts, so that the bytes of the expression text itself stay
            // out of the count.
            const QString e = make(n);
            const testing_support::AllocationProbe probe;
            const FilterExpression f(e, true);
            EXPECT_TRUE(f.matches(S("a")));
            return probe.Total();
        };
        // The limit of 20 leaves room for buffers that grow in jumps and still lies well below the
        // hundred of quadratic work.
        const size_t small = bytesFor(300), large = bytesFor(3000);
        // Ten times the expression: about ten times the bytes; copying the rest of the expression
        // at every group gives a hundred times.
        EXPECT_LT(large, 20 * small) << "bytes " << small << " then " << large;
    }
}

}  // namespace
