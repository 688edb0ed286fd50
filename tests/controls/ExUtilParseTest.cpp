// Number, date and text parsing routines of the grid utilities.
#include "controls/ExUtil.h"
#include "controls/LocaleDateParser.h"
#include "platform/FormatSettings.h"
#include "tests/support/LocaleScope.h"
#include "platform/Files.h"

#include <QDate>
#include <gtest/gtest.h>

using testing_support::inLocale;
using testing_support::kCommaDecimal;
using testing_support::kDotDecimal;
using testing_support::LocaleCase;
using testing_support::LocaleScope;

namespace {

// Expected dates come from EncodeDate itself, which EncodeDateCountsQDatesDays checks against
// QDate.
TDateTime dateOf(int y, int m, int d) { return EncodeDate(y, m, d); }

class BothLocales : public ::testing::TestWithParam<LocaleCase> {};
INSTANTIATE_TEST_SUITE_P(Separators, BothLocales, ::testing::Values(kDotDecimal, kCommaDecimal),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(BothLocales, ClassifyNumberText) {
    const LocaleScope scope(GetParam());
    struct Case {
        const char* text;  // T thousand separator, D decimal separator
        // 0 is a whole number, 1 a number with decimal or thousand separators, 5 scientific
        // notation and 2 no number.
        int kind;
        const char* why;
    };
    // The distance between thousand separators is checked, but not the place of a single one:
    // "1T234T567D5" has three digits between them and passes, "1T23T4" has two and fails, "1T23"
    // passes. In scientific notation two minus signs can stand, as in "-1D5e-3", but a third or a
    // thousand separator makes the text no number.
    const Case cases[] = {
        {"", 2, "empty"},
        {"-", 0, "a lone minus passes the whole-number test"},
        {"123", 0, "digits"},
        {"-123", 0, "leading minus"},
        {"12-", 2, "minus after the first position"},
        {"1D5", 1, "decimal separator"},
        {"1D2D3", 2, "two decimal separators"},
        {"1T234", 1, "thousand separator"},
        {"1T234T567D5", 1, "grouped with decimals"},
        {"1T23", 1, "the first thousand separator may stand anywhere"},
        {"1T23T4", 2, "thousand separators three apart"},
        {"e5", 2, "exponent first"},
        {"1e5", 5, "scientific"},
        {"1E5", 5, "upper-case exponent"},
        {"1e", 2, "exponent last"},
        {"1e5e6", 2, "two exponents"},
        {"-1D5e-3", 5, "one sign for the mantissa, one for the exponent"},
        {"---1e5", 2, "three minus signs"},
        {"1T5e3", 2, "no thousand separator in scientific notation"},
        {"+5", 2, "plus is not a number character"},
        {"12a", 2, "letter"},
        {"\u0663\u0664", 0, "Arabic-Indic digits count as numbers"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyNumberText(inLocale(c.text, GetParam())), c.kind) << c.text << ": " << c.why;
}

TEST_P(BothLocales, NormalizeNumberText) {
    const LocaleScope scope(GetParam());
    struct Case {
        const char* text;
        const char* plain;
    };
    // In "-$3D25" the currency sign between minus and digit is passed over, while after the digits
    // the first foreign character ends the number: "12 345" gives "12". Parentheses around the
    // text become a leading minus. The result need not be a valid number, as "5-" shows. The
    // expected texts use "." in both locales, so they do not go through inLocale.
    const Case cases[] = {
        {"(1T234D50 \u20ac)", "-1234.50"},
        {" (42) ", "-42"},
        {"abc", ""},  // "a" and "b" go, the walk stops at "c"
        {"x", ""},
        {"$", ""},
        {"", ""},
        {"-5", "-5"},
        {"5-", "5-"},
        {"$ 1T000D5", "1000.5"},
        {"-$3D25", "-3.25"},
        {"1D5e+3kg", "1.5e+3"},
        {"12 345", "12"},
        // Trimmed as the platform trims: every control character goes with the blanks.
        {"(5)\t", "-5"},
        {"\t(1T234D5)\r\n", "-1234.5"},
        {"\x01 -7D25\x1F", "-7.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeNumberText(inLocale(c.text, GetParam())), QString::fromUtf8(c.plain)) << c.text;
}

TEST_P(BothLocales, NormalizeDecimalText) {
    const LocaleScope scope(GetParam());
    EXPECT_EQ(NormalizeDecimalText(inLocale("1T234T567D5", GetParam())), QStringLiteral("1234567.5"));
    // The text need not be a number: the separator is replaced and the letters and the blank stay.
    EXPECT_EQ(NormalizeDecimalText(inLocale("aDb c", GetParam())), QStringLiteral("a.b c"));
}

TEST(ExUtilNumbers, DecimalSeparatorWinsWhenBothSettingsAgree) {
    const LocaleScope scope(u'.', u'.');
    // Taking out the thousand separators first would remove the "." and leave "15".
    EXPECT_EQ(NormalizeDecimalText(QStringLiteral("1.5")), QStringLiteral("1.5"));
}

TEST(ExUtilNumbers, SettingsAreReadAtEachCall) {
    {
        // This scope ends with its block, before the next one starts. A separator remembered from
        // here would make the checks after the block fail: "1,5" is 15 under these settings and
        // 1.5 under the next.
        const LocaleScope scope(kDotDecimal);
        EXPECT_EQ(DecimalSeparatorChar(), u'.');
        EXPECT_EQ(ClassifyNumberText(QStringLiteral("1,5")), 1);  // thousand separator
        EXPECT_EQ(NormalizeNumberText(QStringLiteral("1,5")), QStringLiteral("15"));
    }
    const LocaleScope scope(kCommaDecimal);
    EXPECT_EQ(DecimalSeparatorChar(), u',');
    EXPECT_EQ(ThousandSeparatorChar(), u'.');
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("1,5")), QStringLiteral("1.5"));
}

TEST(ExUtilChars, CharacterTests) {
    const LocaleScope scope(kCommaDecimal);
    EXPECT_TRUE(CharIsNumber(u'7'));
    EXPECT_TRUE(CharIsNumber(QChar(0x2163)));  // Roman numeral four: a letter number
    EXPECT_TRUE(CharIsNumber(QChar(0x00B2)));  // superscript two: another number
    EXPECT_FALSE(CharIsNumber(u'a'));
    EXPECT_TRUE(IsIntegerChar(u'-'));
    EXPECT_FALSE(IsIntegerChar(u'+'));
    EXPECT_TRUE(IsFormattedNumberChar(u','));
    EXPECT_TRUE(IsFormattedNumberChar(u'.'));
    EXPECT_TRUE(IsFormattedNumberChar(u'E'));
    EXPECT_FALSE(IsFormattedNumberChar(u'-'));
    EXPECT_TRUE(IsScientificChar(u'+'));
    // A plain float has "." as its decimal separator whatever the settings say; here they say ",".
    EXPECT_TRUE(IsPlainFloatChar(u'.'));
    EXPECT_FALSE(IsPlainFloatChar(u','));
    for (QChar c : QStringView(u" ',-.")) EXPECT_TRUE(IsWordSeparator(c)) << int(c.unicode());
    EXPECT_FALSE(IsWordSeparator(u'_'));
}

// Every day of years 1 to 9999 is QDate's count of days from 1899-12-30, and the days no
// calendar has (the 29th of February of a year not leap, a 31st of a short month, month 0 or 13,
// year 0 or 10000) raise.
TEST(ExUtilDates, EncodeDateCountsQDatesDays) {
    // This is day 0, so earlier dates count as negative numbers.
    const QDate base(1899, 12, 30);
    int wrong = 0;
    // The loop covers 3652059 days, from -693593 to 2958465. Stopping after five wrong ones keeps
    // a broken count from flooding the output.
    for (QDate d(1, 1, 1); d.year() <= 9999 && wrong < 5; d = d.addDays(1)) {
        const qint64 want = base.daysTo(d);
        // Whole numbers of this size are exact in a double, so the comparison needs no tolerance.
        if (EncodeDate(d.year(), d.month(), d.day()) != double(want)) {
            ADD_FAILURE() << d.toString(Qt::ISODate).toStdString();
            ++wrong;
        }
    }
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    struct Bad {
        int y, m, d;
    };
    for (const Bad& b : {Bad{1900, 2, 29}, Bad{2023, 2, 29}, Bad{2024, 4, 31}, Bad{2024, 0, 1}, Bad{2024, 13, 1},
                         Bad{2024, 1, 0}, Bad{2024, 1, 32}, Bad{0, 1, 1}, Bad{10000, 1, 1}, Bad{-5, 3, 1}})
        EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError) << b.y << "-" << b.m << "-" << b.d;
    // 2000 is a leap year because 400 divides it; 1900, in the table above, is not.
    EXPECT_EQ(EncodeDate(2000, 2, 29) - EncodeDate(2000, 2, 28), 1.0);
}

TEST(ExUtilDates, ParseShortDates) {
    struct Case {
        const char* text;
        bool dayFirst;
        int y, m, d;  // y == 0: the result is 0
    };
    // The short years fit one rule: up to 25 they get 2000 added, from 26 on 1900. So "25" is
    // 2025, "26" is 1926, and "199" becomes 1900 + 199 = 2099. Digits are counted and not
    // characters, since " 199" with its blank is treated as three digits, while "0199" has four
    // and stays the year 199.
    const Case cases[] = {
        {"12/31/99", false, 1999, 12, 31},
        {"1/2/25", false, 2025, 1, 2},
        {"1/2/26", false, 1926, 1, 2},
        {"1/2/2024", false, 2024, 1, 2},  // a four-digit year stands as written
        {"1/2/0199", false, 199, 1, 2},
        {"1/2/199", false, 2099, 1, 2},   // one to three digits get the century
        {"1/2/099", false, 1999, 1, 2},
        {"1/2/5", false, 2005, 1, 2},
        {"2/1/ 199", true, 2099, 1, 2},
        {"1/2/1999", false, 1999, 1, 2},
        {"2.3.20", false, 2020, 2, 3},
        {"2-3-20", false, 2020, 2, 3},
        {"31/12/99", true, 1999, 12, 31},
        {"2/3.20", false, 0, 0, 0},  // the second separator differs
        {"2/3", false, 0, 0, 0},
        {"x/3/20", false, 0, 0, 0},
        {"2/3/x", false, 0, 0, 0},
        {"20200101", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        const TDateTime got = c.dayFirst ? ParseDateDMY(t) : ParseDateMDY(t);
        EXPECT_EQ(got, c.y ? dateOf(c.y, c.m, c.d) : 0.0) << c.text;
    }
    // A text without the shape of a date gives 0, but a well-shaped date that no calendar has
    // raises, so a caller has to be ready for both.
    for (const char* bad : {"2/30/20", "13/1/20", "0/1/20", "1/0/20"})
        EXPECT_THROW(ParseDateMDY(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST(ExUtilDates, ParseLocaleDateTime) {
    // A value that no row expects from a successful parse, so it shows whether the parser wrote
    // its out argument.
    const TDateTime sentinel = -12345;
    const TDateTime d31 = dateOf(2020, 12, 31);
    struct Case {
        const char* format;
        QChar dateSep;
        const char* text;
        bool ok;
        TDateTime value;  // sentinel: untouched
    };
    // A false result does not prove that the value is untouched: "31/12/2020 10" lacks its minutes
    // and still leaves the date behind, while "24:00" or a wrong day leaves the sentinel. The
    // format gives the order of the parts and not their width, so "d.M.yy" takes a four-digit year
    // and "dd/MM/yyyy" takes "1/1/20", which is the year 20. In the overflow row 65567 is 65536 +
    // 31.
    const Case cases[] = {
        {"dd/MM/yyyy", u'/', "31/12/2020", true, d31},
        {"dd/MM/yyyy", u'/', " 31/12/2020 ", true, d31},
        {"dd/MM/yyyy", u'/', "31/12/2020 10:30", true, d31 + EncodeTime(10, 30, 0, 0)},
        {"dd/MM/yyyy", u'/', "31/12/2020 10:30:59", true, d31 + EncodeTime(10, 30, 59, 0)},
        {"dd/MM/yyyy", u'/', "31/12/2020 10", false, d31},  // the date stands, the time does not
        {"dd/MM/yyyy", u'/', "32/12/2020", false, sentinel},
        {"dd/MM/yyyy", u'/', "31/13/2020", false, sentinel},
        {"dd/MM/yyyy", u'/', "31/11/2020", false, sentinel},  // no such day
        {"dd/MM/yyyy", u'/', "31/12/2020 24:00", false, sentinel},
        {"dd/MM/yyyy", u'/', "31/12/2020 10:60", false, sentinel},
        {"dd/MM/yyyy", u'/', "31/12/2020 10:30:60", false, sentinel},
        {"dd/MM/yyyy", u'/', "31-12-2020", false, sentinel},
        {"dd/MM/yyyy", u'/', "-1/12/2020", false, sentinel},
        {"dd/MM/yyyy", u'/', "65567/12/2020", false, sentinel},  // no 16-bit wrap to day 31
        {"dd/MM/yyyy", u'/', "x/12/2020", false, sentinel},
        {"dd/MM/yyyy", u'/', "1/1/20", true, dateOf(20, 1, 1)},  // no century is added
        {"M/d/yyyy", u'/', "12/31/2020", true, d31},
        {"yyyy-MM-dd", u'-', "2020-12-31", true, d31},
        {"d.M.yy", u'.', "31.12.2020", true, d31},
        {"dd/MM/yyyy", u'/', "00/12/2020", false, sentinel},
        {"dd/MM/yyyy", u'/', "29/02/2021", false, sentinel},
        {"dd/MM/yyyy", u'/', "29/02/2024", true, dateOf(2024, 2, 29)},
        {"dd/MM/yyyy", u'/', "09/08/1907", true, dateOf(1907, 8, 9)},
        {"dd/MM/yyyy", u'/', "31/12/", false, sentinel},
        {"dd/MM/yyyy", u'/', "31/12", false, sentinel},
        {"M/d/yyyy", u'/', "2/29/2024", true, dateOf(2024, 2, 29)},
        {"M/d/yyyy", u'/', "3/4/2020", true, dateOf(2020, 3, 4)},
    };
    for (const Case& c : cases) {
        // The settings differ from row to row, and the scope has to last through both parses,
        // because TLocaleDateParser is built from the current settings further down.
        const LocaleScope scope(u'.', u',', c.dateSep, u':', QString::fromLatin1(c.format));
        TDateTime v = sentinel;
        EXPECT_EQ(ParseLocaleDateTime(QString::fromLatin1(c.text), v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        // The parser for many texts answers alike.
        TDateTime w = sentinel;
        EXPECT_EQ(TLocaleDateParser(plat::formatSettings()).Parse(QString::fromLatin1(c.text), w), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(w, c.value) << c.text;
    }
}

TEST(ExUtilDates, HasDateSeparators) {
    const LocaleScope scope(u'.', u',', u'/');
    struct Case {
        const char* text;
        bool has;
    };
    // Two separators are needed, with something before the first and something between them. What
    // follows the second is not looked at, so "12/34/" passes here although ParseLocaleDateTime
    // refuses "31/12/".
    const Case cases[] = {{"1/2/3", true}, {"/1/2", false}, {"1//2", false}, {"1/2", false}, {"12/34/", true}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(HasDateSeparators(QString::fromLatin1(c.text)), c.has) << c.text;
}

TEST(ExUtilDates, StepDate) {
    const TDateTime jan10 = dateOf(2021, 1, 10);
    // The first three arguments are the steps in years, months and days, the last the same
    // distance in plain days. When exactly one of the three is not zero, the step goes by the
    // calendar; otherwise the plain distance is added.
    EXPECT_EQ(StepDate(0, 0, 1, jan10, 1), dateOf(2021, 1, 11));
    EXPECT_EQ(StepDate(0, 0, -1, jan10, -1), dateOf(2021, 1, 9));
    EXPECT_EQ(StepDate(0, -1, 0, dateOf(2020, 1, 15), -31), dateOf(2019, 12, 15));
    // Month 11 + 2 = 13 carries into January of the next year.
    EXPECT_EQ(StepDate(0, 2, 0, dateOf(2020, 11, 15), 61), dateOf(2021, 1, 15));
    EXPECT_EQ(StepDate(1, 0, 0, dateOf(2020, 2, 28), 366), dateOf(2021, 2, 28));
    EXPECT_DOUBLE_EQ(StepDate(1, 1, 0, jan10 + 0.25, 40.5), jan10 + 0.25 + 40.5);  // several parts differ
    EXPECT_DOUBLE_EQ(StepDate(0, 0, 0, jan10, 0.5), jan10 + 0.5);
    // A calendar step lands on the same day number or raises. One month after 31 January would be
    // 31 February; adding the 31 days instead would quietly give 3 March.
    EXPECT_THROW(StepDate(0, 1, 0, dateOf(2021, 1, 31), 31), EConvertError);
    EXPECT_THROW(StepDate(1, 0, 0, dateOf(2020, 2, 29), 366), EConvertError);
}

TEST(ExUtilTexts, ToProperCase) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Apostrophe and hyphen start a new word just as a blank does. A numeral is raised where it is
    // a word of its own, so "part iv" ends in "IV" while "ivan" keeps its small "v".
    const Case cases[] = {
        {"mcarro", "McArro"},
        {"la mcarro", "La McArro"},
        {"la mcarro mcbee", "La McArro Mcbee"},  // only the first " Mc" counts
        {"part iii", "Part III"},
        {"part iv", "Part IV"},
        {"ivan ivanov", "Ivan Ivanov"},
        {"o'ka-lu", "O'Ka-Lu"},
        {"HELLO wORLD", "Hello World"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToProperCase(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(ToProperCase(QStringLiteral("\u00e9t\u00c9")), QStringLiteral("\u00c9t\u00e9"));
}

TEST(ExUtilTexts, ParseCellRef) {
    struct Case {
        const char* text;
        bool ok;
        int x, y;
    };
    const Case cases[] = {{"R1C1", true, 1, 1}, {"r12c3", true, 3, 12}, {"RC1", false, 0, 0},
                          {"R12C", false, 0, 0}, {"A1", false, 0, 0},  {"R1C", false, 0, 0},
                          {"R1X2", false, 0, 0}, {"R1CX", false, 0, 0}, {"X1C1", false, 0, 0}};
    for (const Case& c : cases) {
        // The preset point shows that a failed parse leaves the argument alone. On success x is
        // the column and y the row, the reverse of the order in the text: "r12c3" gives (3, 12).
        QPoint p(-7, -7);
        EXPECT_EQ(ParseCellRef(QString::fromLatin1(c.text), p), c.ok) << c.text;
        EXPECT_EQ(p, c.ok ? QPoint(c.x, c.y) : QPoint(-7, -7)) << c.text;
    }
}

TEST(ExUtilTexts, ColorAndUrls) {
    // The lowest byte is red and comes out first, so 336699 turns into "996633". The top byte is
    // dropped, as the next check shows.
    EXPECT_EQ(ColorToHexRGB(0x00336699), QStringLiteral("996633"));
    EXPECT_EQ(ColorToHexRGB(0xFF00000F), QStringLiteral("0F0000"));
    EXPECT_TRUE(ContainsURL(QStringLiteral("see http://x")));
    EXPECT_TRUE(ContainsURL(QStringLiteral("mailto:a@b")));
    EXPECT_FALSE(ContainsURL(QStringLiteral("MAILTO:a@b")));
    struct Case {
        const char* in;
        const char* out;
    };
    const Case strip[] = {{"http://a.b/c", "a.b/c"}, {"mailto:x@y", "x@y"}, {"plain", "plain"},
                          {"mailto:a http://b", "b"}};
    for (const Case& c : strip) {
        QString t = QString::fromLatin1(c.in);
        StripURLScheme(t);
        EXPECT_EQ(t, QString::fromLatin1(c.out)) << c.in;
    }
}

TEST(ExUtilTexts, LinkFirstURL) {
    QString html = QStringLiteral("untouched");
    EXPECT_FALSE(LinkFirstURL(QStringLiteral("no link"), QStringLiteral("HTTP://"), html));
    EXPECT_EQ(html, QStringLiteral("untouched"));

    // The prefix is given in upper case and found in any case, but the link keeps the spelling of
    // the text. The rest is escaped for HTML, and the link ends before the "?". ASSERT stops the
    // test on a miss, since html would then still hold the old text.
    ASSERT_TRUE(LinkFirstURL(QStringLiteral("go <b>Http://a.b/c?q=1 now"), QStringLiteral("HTTP://"), html));
    EXPECT_EQ(html, QStringLiteral("go &lt;b&gt;<a href=\"Http://a.b/c\">Http://a.b/c</a>?q=1 now"));

    // A letter outside ASCII ends the link, and no scheme is added to the href.
    ASSERT_TRUE(LinkFirstURL(QStringLiteral("www.x.org/\u00e9t\u00e9"), QStringLiteral("WWW."), html));
    EXPECT_EQ(html, QStringLiteral("<a href=\"www.x.org/\">www.x.org/</a>\u00e9t\u00e9"));

    ASSERT_TRUE(LinkFirstURL(QStringLiteral("mail MAILTO:a_b@c.d"), QStringLiteral("MAILTO:"), html));
    EXPECT_EQ(html, QStringLiteral("mail <a href=\"MAILTO:a_b@c.d\">MAILTO:a_b@c.d</a>"));
}

TEST(ExUtilHelpers, ClampToLimits) {
    struct Case {
        int v, lo, hi, out;
    };
    // Equal limits mean no limit, so 5 stays 5 between 10 and 10. With the limits crossed, as in
    // 40 and 20, the upper one wins.
    const Case cases[] = {{5, 10, 20, 10}, {25, 10, 20, 20}, {5, 0, 0, 5},   {5, 10, 10, 5},
                          {30, 40, 20, 20}, {15, 10, 20, 15}, {-3, -5, 0, -3}, {100, 0, 50, 50}};
    for (const Case& c : cases) EXPECT_EQ(ClampToLimits(c.v, c.lo, c.hi), c.out) << c.v << " " << c.lo << " " << c.hi;
}

TEST(ExUtilHelpers, PositionsCountFromOneAndZeroIsNotFound) {
    EXPECT_EQ(UpperCasePos(QStringLiteral("BC"), QStringLiteral("abc")), 2);
    EXPECT_EQ(UpperCasePos(QStringLiteral("bc"), QStringLiteral("abc")), 0);  // Sub is not upper-cased
    // An empty text counts as not found, where QString::indexOf would report index 0 and so
    // position 1.
    EXPECT_EQ(UpperCasePos(QString(), QStringLiteral("abc")), 0);
    int pos = -1;
    EXPECT_EQ(FindPos(QStringLiteral("c"), QStringLiteral("abc"), pos), 3);
    EXPECT_EQ(pos, 3);
    // FindPos writes 0 on a miss, unlike FindCharPos below, which leaves the variable as it was.
    EXPECT_EQ(FindPos(QStringLiteral("C"), QStringLiteral("abc"), pos), 0);
    EXPECT_EQ(pos, 0);
    pos = 42;
    EXPECT_EQ(FindCharPos(u'z', QStringLiteral("abc"), pos), 0);
    EXPECT_EQ(pos, 42);  // written only when found
    EXPECT_EQ(FindCharPos(u'b', QStringLiteral("abcb"), pos), 2);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(FirstCharPos(u'a', QStringLiteral("bca")), 3);
    EXPECT_EQ(PosInWide(QStringLiteral("\u00e9"), QStringLiteral("caf\u00e9")), 4);
    EXPECT_EQ(CountChar(u'a', QStringLiteral("banana")), 3);
    EXPECT_EQ(IntMax(-2, 3), 3);
    EXPECT_EQ(IntMin(-2, 3), -2);
    // A QRect made from two points includes both corners, so columns 1 to 3 and rows 2 to 4 are
    // inside.
    const QRect r(QPoint(1, 2), QPoint(3, 4));
    EXPECT_TRUE(CellInGridRect(r, 3, 4));
    EXPECT_TRUE(CellInGridRect(r, 1, 2));
    EXPECT_FALSE(CellInGridRect(r, 4, 4));
    EXPECT_FALSE(CellInGridRect(r, 1, 1));
}

TEST(ExUtilHelpers, StringHelpers) {
    QString t = QStringLiteral("key=value=x");
    QString part = QStringLiteral("old");
    // The cut is made at the first delimiter, which goes away itself; the second "=" stays in the
    // rest.
    CutToDelimiter(t, u'=', part);
    EXPECT_EQ(part, QStringLiteral("key"));
    EXPECT_EQ(t, QStringLiteral("value=x"));
    // Without the delimiter the part is emptied and the text stays whole, so the old part is not
    // left behind.
    CutToDelimiter(t, u';', part);
    EXPECT_EQ(part, QString());
    EXPECT_EQ(t, QStringLiteral("value=x"));
    EXPECT_EQ(ConcatStrings({QStringLiteral("a"), QStringLiteral("bc")}), QStringLiteral("abc"));
    EXPECT_EQ(ConcatStrings({}), QString());
    QString pw = QStringLiteral("s3cret");
    FillWithChar(pw, u'*');
    EXPECT_EQ(pw, QStringLiteral("******"));
}

TEST(ExUtilHelpers, OemConversionRoundTrips) {
    const QString original = QStringLiteral("Gr\u00fc\u00dfe \u00e9 \u00c7 \u2591");
    QString t = original;
    // The result is still a QString, holding the Windows-1252 characters whose bytes are the code
    // page 437 codes. The sharp s has code E1 there, so it becomes U+00E1 until OemToString turns
    // it back.
    StringToOem(t);
    // Written as Windows-1252 the text gives the code page 437 bytes.
    EXPECT_EQ(plat::toWindows1252(t), QByteArray("Gr\x81\xE1" "e \x82 \x80 \xB0"));
    OemToString(t);
    EXPECT_EQ(t, original);
    QString unknown = QStringLiteral("\u20ac");
    // Code page 437 has no euro sign, so it becomes "?" and cannot be recovered by the way back.
    StringToOem(unknown);
    EXPECT_EQ(unknown, QStringLiteral("?"));
}

}  // namespace
