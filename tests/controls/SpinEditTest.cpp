// The spin edit: limits and the reads of its text, the characters it takes, the field under the
// caret that a date or time step changes, the keys, and the repeat of a held button.
#include "controls/DateTimeUtil.h"
#include "controls/sgspin.h"
#include "platform/Clock.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"
#include "tests/support/FocusEventRoads.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTest>

using namespace ctl;
using namespace plat;
using testing_support::LocaleScope;
using testing_support::RecordingBeeps;

namespace {

// The platform clock fixed for one test.
struct FixedToday {
    // Answers each question for the current time with 10:00 on day d for as long as this object
    // lives, so it must be created before anything reads today's date.
    explicit FixedToday(QDate d) {
        setLocalNowSource([d] { return QDateTime(d, QTime(10, 0)); });
    }
    // An empty source takes the fixed date away again. The source is shared by the whole process,
    // so without this later tests would go on seeing this test's date.
    ~FixedToday() { setLocalNowSource({}); }
};

TDateTime date(int y, int m, int d) { return EncodeDate(y, m, d); }

}  // namespace

// The body runs once with a decimal point and once with a decimal comma, and the edit is created
// inside the scope so that its texts are written and read with the separator of that round.
TEST(SgSpinEdit, LimitsAndReadsOfTheText) {
    for (const auto& loc : {testing_support::kDotDecimal, testing_support::kCommaDecimal}) {
        LocaleScope scope(loc);
        TSgSpinEdit e;
        // No limit has been set yet, so this relies on the edit's own starting maximum of 100,
        // which the clamp of 250 below relies on too.
        e.SetValue(100);
        e.StepUp(false);
        EXPECT_EQ(e.Text(), u"100") << "stepping up from the maximum keeps it";

        // SetText does not clamp: 250 stands above the maximum until the focus-out event. That
        // event is sent straight to the edit, so the test needs no shown window and no real focus
        // change.
        e.SetText(QStringLiteral("250"));
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&e, &out);
        // The clamp's change notice waits until the focus change is over.
        ASSERT_TRUE(focusNotices::TellWaiting());
        EXPECT_EQ(e.Text(), u"100") << "leaving clamps a typed value";

        struct Read {
            const char* text;
            int value;
        };
        // Read with the limits 7 to 50. "12a" is no number and gives the minimum 7, but an empty
        // or blank text gives 0 although 0 lies below the minimum, blanks around 42 are ignored,
        // and -3 is read as it stands without a clamp.
        const Read reads[] = {{"12a", 7}, {"", 0}, {"  ", 0}, {" 42 ", 42}, {"-3", -3}};
        e.MinValue = 7;
        e.MaxValue = 50;
        for (const Read& r : reads) {
            e.SetText(QString::fromUtf8(r.text));
            EXPECT_EQ(e.Value(), r.value) << '"' << r.text << '"';
        }

        // Equal limits switch the clamp off, rather than allow just that one value. Taken as a
        // range, 0 to 0 would turn -5000 into 0, and the steps to -5001 and 123457 would be
        // impossible.
        e.MinValue = e.MaxValue = 0;  // no limits
        e.SetValue(-5000);
        EXPECT_EQ(e.Text(), u"-5000");
        e.StepDown(false);
        EXPECT_EQ(e.Value(), -5001);
        e.SetValue(123456);
        e.StepUp(false);
        EXPECT_EQ(e.Value(), 123457);

        // The decimal limits are separate from the whole ones: MinValue and MaxValue are both 0 by
        // now, yet 250 is still cut to 100 further down.
        e.SetSpinType(sptFloat);
        e.SetPrecision(2);
        e.SetFloatValue(1);
        // The D in the pattern marks the place of the decimal separator, so one pattern serves
        // both rounds, as 1.00 and as 1,00.
        EXPECT_EQ(e.Text(), testing_support::inLocale("1D00", loc)) << loc.name;
        EXPECT_DOUBLE_EQ(e.FloatValue(), 1.0);
        // The argument chooses between two step sizes: true adds a whole 1 and false takes off a
        // tenth, so the text runs from 1.00 to 2.00 and then to 1.90, with two decimals kept
        // throughout.
        e.StepUp(true);
        EXPECT_EQ(e.Text(), testing_support::inLocale("2D00", loc));
        e.StepDown(false);
        EXPECT_EQ(e.Text(), testing_support::inLocale("1D90", loc));
        e.SetFloatValue(250);
        EXPECT_EQ(e.Text(), testing_support::inLocale("100D00", loc));
        e.SetText(QStringLiteral("x"));
        EXPECT_DOUBLE_EQ(e.FloatValue(), 0.0) << "a text that is no number reads the minimum";
        // Precision 0 means no fixed number of decimals, not rounding to a whole number: 2.5 is
        // shown with its one decimal, not as 2 or 3.
        e.SetPrecision(0);
        e.SetFloatValue(2.5);
        EXPECT_EQ(e.Text(), testing_support::inLocale("2D5", loc));
    }
}

// A whole number typed at the end of the range, or a large step, stops at the range's end.
TEST(SgSpinEdit, WholeStepsStopAtTheEndOfTheRange) {
    // One edit serves all the cases, so the loop has to write both limits, the increment and the
    // text again before every step.
    TSgSpinEdit e;
    // Where min and max are both 0 there are no limits, and the end of the int range is what stops
    // the step. A 5 raised by INT_MAX would be 2147483652 and stops at 2147483647. An increment of
    // INT_MIN turns the direction round: up from -5 ends at the smallest int, and down from 5 at
    // the largest. INT_MIN has no positive counterpart in an int, so the step can't be worked out
    // by negating it.
    struct Case {
        const char* text;
        int increment;
        bool up;
        int min, max;
        const char* result;
    } cases[] = {
        {"2147483647", 1, true, 0, 0, "2147483647"},
        {"-2147483648", 1, false, 0, 0, "-2147483648"},
        {"2147483000", 1000, true, 0, INT_MAX, "2147483647"},
        {"5", INT_MAX, true, 0, 0, "2147483647"},
        {"-5", INT_MAX, false, 0, 0, "-2147483648"},
        {"-5", INT_MIN, true, 0, 0, "-2147483648"},
        {"5", INT_MIN, false, 0, 0, "2147483647"},
        {"10", 5, true, 0, 0, "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.up ? " up " : " down ") << c.increment);
        e.MinValue = c.min;
        e.MaxValue = c.max;
        e.Increment = c.increment;
        e.SetText(QString::fromLatin1(c.text));
        // The direction comes from the button side and the sign from the increment, so both
        // methods have to hold at both ends of the range.
        c.up ? e.StepUp(false) : e.StepDown(false);
        EXPECT_EQ(e.Text(), QString::fromLatin1(c.result));
    }
}

// Tests the character rule as a plain function of a state, with no widget or focus involved. The
// scope sets a decimal comma, a dot for thousands, a slash in dates and a colon in times, and the
// cases are written for exactly these.
TEST(SgSpinEdit, IsValidCharRules) {
    LocaleScope scope(u',', u'.', u'/', u':');
    struct Case {
        const char* name;
        QChar k;
        const char* text;
        // Selected characters count as already gone, because the typed one replaces them. A minus
        // is refused in "-12" with nothing selected but taken when the old minus is selected, and
        // in "1,25" a 7 fits within precision 2 when the 5 is selected.
        int selStart, selLength;
        TSgSpinType type;
        // The limit counts decimals after the separator, so in "1,25" with precision 2 a digit at
        // the caret position 0 is still accepted. With 0 the separator itself is still allowed in
        // a decimal.
        int precision;
        // With the editor off, digits and Backspace are refused, while the control character 3
        // still passes. The flag therefore blocks editing and not every key.
        bool editorEnabled;
        bool valid;
    };
    const Case cases[] = {
        {"digit", u'5', "12", 2, 0, sptNormal, 0, true, true},
        {"letter in a whole number", u'a', "12", 2, 0, sptNormal, 0, true, false},
        {"minus at the start", u'-', "12", 0, 0, sptNormal, 0, true, true},
        {"minus after the start", u'-', "12", 1, 0, sptNormal, 0, true, false},
        {"second minus", u'-', "-12", 0, 0, sptNormal, 0, true, false},
        {"minus over the selected minus", u'-', "-12", 0, 1, sptNormal, 0, true, true},
        {"decimal separator", u',', "1", 1, 0, sptFloat, 0, true, true},
        {"second decimal separator", u',', "1,5", 3, 0, sptFloat, 0, true, false},
        {"decimal separator over the selected one", u',', "1,5", 1, 1, sptFloat, 0, true, true},
        {"thousand separator in a decimal", u'.', "1", 1, 0, sptFloat, 0, true, false},
        {"third decimal with precision 2", u'7', "1,25", 4, 0, sptFloat, 2, true, false},
        {"second decimal with precision 2", u'7', "1,2", 3, 0, sptFloat, 2, true, true},
        {"digit before the separator at full precision", u'7', "1,25", 0, 0, sptFloat, 2, true, true},
        {"replacing a selected decimal", u'7', "1,25", 3, 1, sptFloat, 2, true, true},
        {"time separator in a time", u':', "12", 2, 0, sptTime, 0, true, true},
        {"second time separator", u':', "12:30", 5, 0, sptTime, 0, true, true},
        {"third time separator", u':', "12:30:00", 8, 0, sptTime, 0, true, false},
        {"time separator in a date", u':', "1", 1, 0, sptDate, 0, true, false},
        {"date separator in a date", u'/', "1", 1, 0, sptDate, 0, true, true},
        {"date separator in a time", u'/', "1", 1, 0, sptTime, 0, true, false},
        {"Enter", QChar(13), "1", 1, 0, sptFloat, 0, true, false},
        {"Escape in a decimal", QChar(27), "1", 1, 0, sptFloat, 0, true, true},
        {"Backspace with the editor on", QChar(8), "1", 1, 0, sptNormal, 0, true, true},
        {"Backspace with the editor off", QChar(8), "1", 1, 0, sptFloat, 0, false, false},
        {"digit with the editor off", u'5', "1", 1, 0, sptFloat, 0, false, false},
        {"control character with the editor off", QChar(3), "1", 1, 0, sptFloat, 0, false, true},
    };
    for (const Case& c : cases) {
        TSpinCharState s;
        s.Text = QString::fromUtf8(c.text);
        s.SelStart = c.selStart;
        s.SelLength = c.selLength;
        s.SpinType = c.type;
        s.Precision = c.precision;
        s.EditorEnabled = c.editorEnabled;
        // The separators are passed in with each call, so the rule follows whichever locale scope
        // is in force at that moment.
        EXPECT_EQ(SpinIsValidChar(c.k, s, formatSettings()), c.valid) << c.name;
    }

    // A time separator that doubles as the decimal separator is a number character.
    LocaleScope dotTime(u'.', u',', u'/', u'.');
    // Just the text, caret and type are filled in. The other fields keep their defaults, and the
    // first expectation needs those defaults to leave the editor enabled.
    TSpinCharState s;
    s.Text = QStringLiteral("1");
    s.SelStart = 1;
    s.SpinType = sptFloat;
    EXPECT_TRUE(SpinIsValidChar(u'.', s, formatSettings()));
    // The same character in the same text is refused once the type is a date, since the dot is
    // neither a digit nor this locale's date separator, the slash.
    s.SpinType = sptDate;
    EXPECT_FALSE(SpinIsValidChar(u'.', s, formatSettings()));
}

// Follows the count of beeps: Enter and a letter add one each, an accepted digit adds none, and a
// step on a read-only edit adds a third.
TEST(SgSpinEdit, RefusedKeysBeepAndLeaveTheText) {
    LocaleScope scope;
    RecordingBeeps beeps;
    QWidget top;
    auto* e = new TSgSpinEdit(&top);
    e->setGeometry(0, 0, 100, 24);
    top.show();
    e->setFocus();
    e->SetText(QStringLiteral("12"));
    // Puts the caret behind the 2, so that the accepted 3 makes 123 and not 312.
    e->SetSelStart(2);
    // Enter counts as a refused character here because ReturnIsTab has not been switched on; with
    // it on, Enter moves the focus and makes no beep.
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(beeps.beeps, std::vector<unsigned>{0});
    QTest::keyClick(e, Qt::Key_A);
    EXPECT_EQ(beeps.beeps.size(), 2u);
    QTest::keyClick(e, Qt::Key_3);
    EXPECT_EQ(e->Text(), u"123");
    EXPECT_EQ(beeps.beeps.size(), 2u);

    // The text is now 123, above the starting maximum of 100, because typing is not clamped before
    // the edit is left. The read-only step must not bring it back into range either.
    e->SetReadOnly(true);
    e->StepUp(false);
    EXPECT_EQ(e->Text(), u"123");
    EXPECT_EQ(beeps.beeps.size(), 3u);
}

// A step goes to the field that holds the caret, and a month or year step falls back to the last
// day of a shorter month: 31 January 2024 plus a month is 29 February, and 29 February 2024 plus a
// year is 28 February 2025.
TEST(SgSpinEdit, DateStepsTheFieldUnderTheCaret) {
    struct Case {
        const char* format;
        // The position counts characters in the formatted text. In 31/01/2024 the positions 0 to 2
        // belong to the first field, 3 to 5 to the second and 6 onwards to the year.
        int caret;
        TDateTime from;
        int dir;
        TDateTime to;
        // True where the format puts the month before the day.
        bool usDates;
    };
    const Case cases[] = {
        {"dd/MM/yyyy", 0, date(2024, 1, 31), 1, date(2024, 2, 1), false},
        {"dd/MM/yyyy", 2, date(2024, 1, 31), 1, date(2024, 2, 1), false},  // the caret before the separator
        {"dd/MM/yyyy", 3, date(2024, 1, 31), 1, date(2024, 2, 29), false},
        {"dd/MM/yyyy", 7, date(2024, 1, 31), 1, date(2025, 1, 31), false},
        {"dd/MM/yyyy", 7, date(2024, 2, 29), 1, date(2025, 2, 28), false},
        {"dd/MM/yyyy", 0, date(2024, 3, 1), -1, date(2024, 2, 29), false},
        {"dd/MM/yyyy", 4, date(2024, 1, 15), -1, date(2023, 12, 15), false},
        {"MM/dd/yyyy", 0, date(2024, 1, 31), 1, date(2024, 2, 29), true},
        {"MM/dd/yyyy", 3, date(2024, 1, 31), 1, date(2024, 2, 1), true},
        {"MM/dd/yyyy", 7, date(2024, 12, 31), -1, date(2023, 12, 31), true},
        {"dd/MM/yyyy", 0, date(9999, 12, 31), 1, date(9999, 12, 31), false},  // no day after the last
    };
    for (const Case& c : cases) {
        // The scope has to stand before the edit is filled and until the comparison, because both
        // the edit's text and DateToText are written in the format in force.
        LocaleScope scope(u'.', u',', u'/', u':', QString::fromUtf8(c.format));
        TSgSpinEdit e;
        e.SetSpinType(sptDate);
        e.SetDateValue(c.from);
        // The caret is set after the value, since setting the value rewrites the text.
        e.SetSelStart(c.caret);
        c.dir > 0 ? e.StepUp(false) : e.StepDown(false);
        EXPECT_EQ(e.Text(), DateToText(c.to)) << c.format << " caret " << c.caret;
        EXPECT_EQ(e.UsDates(), c.usDates);
        EXPECT_EQ(e.CaretPos(), c.caret) << "the caret stays in its field";
    }

    LocaleScope scope;
    // An empty text and "0" both read as today, so the clock is fixed to make the expected date
    // known.
    FixedToday today(QDate(2026, 3, 14));
    TSgSpinEdit e;
    e.SetSpinType(sptDate);
    for (const char* t : {"", "0"}) {
        e.SetText(QString::fromUtf8(t));
        EXPECT_EQ(e.DateValue(), date(2026, 3, 14)) << '"' << t << '"';
    }
    // The limits are set after the reads of today, which therefore ran without these bounds.
    e.MinDateValue = date(2000, 1, 1);
    e.MaxDateValue = date(2030, 1, 1);
    e.SetText(QStringLiteral("31/02/2024"));
    EXPECT_EQ(e.DateValue(), date(2000, 1, 1)) << "a date that does not exist reads the minimum";
    // A value set by code is clamped at once, unlike a typed text: 5 May 2040 is written as the
    // maximum, 1 January 2030.
    e.SetDateValue(date(2040, 5, 5));
    EXPECT_EQ(e.Text(), u"01/01/2030");
}

// A whole number too long for 32 bits reads as the end of the whole numbers on its side, and
// leaving the edit bounds it as any other number out of range: what is shown is what Value reads.
TEST(SgSpinEdit, WholeNumbersBeyond32BitsAreBoundedOnLeaving) {
    LocaleScope scope;
    struct Case {
        const char* typed;
        int min, max;
        int read;          // Value while the text stands
        const char* left;  // the text after leaving
        int after;         // Value after leaving
    };
    // The sign decides which end a number too long is taken to: "-99999999999" reads INT_MIN, and
    // leaving with the limits 0 to 100 then writes "0". The first read comes before any clamp, so
    // it shows the int end and not the limit. Text that is no number takes another road, reading
    // the minimum while the text itself is left alone.
    const Case cases[] = {
        {"99999999999", 0, 100, INT_MAX, "100", 100},
        {"-99999999999", 0, 100, INT_MIN, "0", 0},
        {"2147483648", -50, 50, INT_MAX, "50", 50},
        {"-2147483649", -50, 50, INT_MIN, "-50", -50},
        {"99999999999999999999999999", 0, 100, INT_MAX, "100", 100},  // beyond 64 bits as well
        {" 99999999999 ", 0, 100, INT_MAX, "100", 100},
        {"99999999999", 0, 0, INT_MAX, "2147483647", INT_MAX},  // no limits: the largest whole number
        {"-99999999999", 0, 0, INT_MIN, "-2147483648", INT_MIN},
        {"2147483647", 0, 0, INT_MAX, "2147483647", INT_MAX},
        {"12a", 7, 50, 7, "12a", 7},  // no number at all: reads the minimum and stays as typed
    };
    for (const Case& c : cases) {
        TSgSpinEdit e;
        e.MinValue = c.min;
        e.MaxValue = c.max;
        e.SetText(QString::fromUtf8(c.typed));
        // This read must come before the focus-out event, which may rewrite the text and so change
        // the value.
        EXPECT_EQ(e.Value(), c.read) << c.typed;
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&e, &out);
        // The clamp's change notice waits until the focus change is over.
        ASSERT_TRUE(focusNotices::TellWaiting());
        EXPECT_EQ(e.Text().toStdString(), c.left) << c.typed;
        EXPECT_EQ(e.Value(), c.after) << c.typed;
    }
}

// Whatever order the short date format gives its fields, the caret's field is the one that steps:
// every format against a caret at the start, inside and at the end of each of its three fields.
TEST(SgSpinEdit, DateStepsTheFieldUnderTheCaretInEveryFormatOrder) {
    struct Format {
        const char* format;
        QChar separator;
        // Written by hand for each format and not taken from it, so that the test does not repeat
        // the parsing it checks.
        const char* order;  // the fields from left to right: d(ay), m(onth), y(ear)
    };
    // In the last format the quoted y is literal text and not a year field. The text then starts
    // with "y31", and a caret before or behind that y still has to step the day.
    const Format formats[] = {
        {"yyyy/MM/dd", u'/', "ymd"}, {"yyyy-MM-dd", u'-', "ymd"}, {"yyyy/dd/MM", u'/', "ydm"},
        {"dd.MM.yyyy", u'.', "dmy"}, {"MM/dd/yyyy", u'/', "mdy"}, {"d/M/yyyy", u'/', "dmy"},
        {"M/d/yyyy", u'/', "mdy"},   {"yyyy/M/d", u'/', "ymd"},   {"'y'dd/MM/yyyy", u'/', "dmy"},
    };
    // This date gives a different result for every field and direction: up leads to 1 February, 29
    // February or 31 January 2025, and down to 30 January, 31 December 2023 or 31 January 2023. A
    // step of the wrong field can't pass by chance.
    const TDateTime from = date(2024, 1, 31);
    for (const Format& f : formats) {
        LocaleScope scope(u'.', u',', f.separator, u':', QString::fromUtf8(f.format));
        TSgSpinEdit e;
        e.SetSpinType(sptDate);
        e.SetDateValue(from);
        const QString text = e.Text();
        // The caret positions of each field: its start, one in, and its end (before the separator).
        const QStringList parts = text.split(f.separator);
        // The loop indexes the three parts and the three letters of the order together, so a text
        // that splits otherwise has to end the test here.
        ASSERT_EQ(parts.size(), 3) << f.format << ": " << text.toStdString();
        // For 31.01.2024 the fields run from 0 to 2, 3 to 5 and 6 to 10, which gives the carets 0,
        // 1, 2, then 3, 4, 5, then 6, 7, 10.
        int start = 0;
        for (int field = 0; field < 3; ++field) {
            const int end = start + int(parts[field].size());
            // In a field of one digit, such as the month in 31/1/2024, the position one in is also
            // the end, so that caret is merely tried twice.
            for (int caret : {start, start + 1, end}) {
                for (int dir : {1, -1}) {
                    TDateTime expected = 0;
                    switch (f.order[field]) {
                    case 'd': expected = dir > 0 ? date(2024, 2, 1) : date(2024, 1, 30); break;
                    case 'm': expected = dir > 0 ? date(2024, 2, 29) : date(2023, 12, 31); break;
                    default: expected = dir > 0 ? date(2025, 1, 31) : date(2023, 1, 31); break;
                    }
                    // Each round starts again from the same date, because the step before has
                    // changed it. The caret follows, as writing the value renews the text.
                    e.SetDateValue(from);
                    e.SetSelStart(caret);
                    dir > 0 ? e.StepUp(false) : e.StepDown(false);
                    EXPECT_EQ(e.Text().toStdString(), DateToText(expected).toStdString())
                        << f.format << " caret " << caret << (dir > 0 ? " up" : " down");
                    // The year's place does not matter to this flag: year, month, day counts as
                    // month first and gives true, while year, day, month gives false.
                    EXPECT_EQ(e.UsDates(), QString::fromUtf8(f.order).indexOf(u'm') <
                                               QString::fromUtf8(f.order).indexOf(u'd'))
                        << f.format;
                }
            }
            // Skips the one separator character to the start of the next field.
            start = end + 1;
        }
    }
}

// A step carries into the higher fields and wraps at midnight without touching a date: 12:59:30
// plus a minute is 13:00:30, and one second before 00:00:00 is 23:59:59.
TEST(SgSpinEdit, TimeStepsWrapWithinTheDay) {
    LocaleScope scope;
    struct Case {
        const char* from;
        int caret;
        bool up;
        // A step may be larger than its field or the whole day: 90 minutes after 10:00 is 11:30,
        // and 27 hours before 10:00 is 07:00.
        int increment;
        const char* to;
    };
    const Case cases[] = {
        {"23:30:00", 0, true, 1, "00:30:00"},
        {"00:30:00", 1, false, 1, "23:30:00"},
        {"12:59:30", 3, true, 1, "13:00:30"},
        {"12:00:59", 6, true, 1, "12:01:00"},
        {"00:00:00", 7, false, 1, "23:59:59"},
        {"10:00:00", 0, true, 24, "10:00:00"},  // a whole day comes back to the same time
        {"10:00:00", 0, false, 27, "07:00:00"},
        {"10:00:00", 4, true, 90, "11:30:00"},
    };
    for (const Case& c : cases) {
        TSgSpinEdit e;
        // All three increments get the same number, so the caret alone decides what the step
        // changes.
        e.IncrementHours = e.IncrementMinutes = e.IncrementSeconds = c.increment;
        // The text goes in first and the time type is applied to it afterwards; the type change
        // writes the time again in its own form, as the case without seconds below shows.
        e.SetText(QString::fromUtf8(c.from));
        e.SetSpinType(sptTime);
        e.SetSelStart(c.caret);
        c.up ? e.StepUp(false) : e.StepDown(false);
        EXPECT_EQ(e.Text(), QString::fromUtf8(c.to)) << c.from << " caret " << c.caret;
    }
    {
        // Entered with the whole text selected (AutoSelect): the first field steps, the caret at
        // its start and nothing selected afterwards.
        TSgSpinEdit t;
        t.SetText(QStringLiteral("23:30:00"));
        t.SetSpinType(sptTime);
        t.SelectAll();
        t.StepUp(false);
        // The second step shows that the first left the caret in the hours: 23:30 goes to 00:30
        // and then to 01:30.
        t.StepUp(false);
        EXPECT_EQ(t.Text(), u"01:30:00");
        EXPECT_EQ(t.SelStart(), 0);
        EXPECT_EQ(t.SelLength(), 0);
        TSgSpinEdit d;
        d.SetSpinType(sptDate);
        d.SetDateValue(date(2024, 1, 31));
        d.SelectAll();
        d.StepUp(false);
        EXPECT_EQ(d.Text(), DateToText(date(2024, 2, 1))) << "the day, not the year";
    }
    TSgSpinEdit e;
    // Set before the time type is applied, because that is when the text is rewritten: 09:05:59
    // becomes 9:05, without the seconds and without the leading zero.
    e.ShowSeconds = false;
    e.SetText(QStringLiteral("09:05:59"));
    e.SetSpinType(sptTime);
    EXPECT_EQ(e.Text(), u"9:05");
    // In 9:05 the minutes start at position 2, so 3 is inside them.
    e.SetSelStart(3);
    e.StepUp(false);
    EXPECT_EQ(e.Text(), u"9:06") << "without seconds the last field is the minutes";
    // There is no hour 25, and a text that is no time reads as 0, which is midnight.
    e.SetText(QStringLiteral("25:00"));
    EXPECT_EQ(e.TimeValue(), 0.0);
}

TEST(SgSpinEdit, KeysStepTabAndGuardTheText) {
    // A decimal comma with a dot for thousands. The keypad part below depends on the dot not being
    // the decimal separator.
    LocaleScope scope(u',', u'.');
    QWidget top;
    auto* e = new TSgSpinEdit(&top);
    auto* next = new QWidget(&top);
    // A plain QWidget accepts no focus by default, so without this policy Enter would have no next
    // control to move to.
    next->setFocusPolicy(Qt::StrongFocus);
    e->setGeometry(0, 0, 100, 24);
    next->setGeometry(0, 40, 50, 20);
    top.show();
    top.activateWindow();
    // Focus is real only in an active window, and the check of hasFocus at the end would fail
    // without this wait.
    ASSERT_TRUE(testing_support::waitForWindowActive(&top));
    e->setFocus();
    e->MaxValue = 1000;
    e->Increment = 5;
    int keyDowns = 0;
    e->OnKeyDown = [&](QObject*, uint16_t&, TShiftState) { ++keyDowns; };
    e->SetValue(10);
    QTest::keyClick(e, Qt::Key_Up);
    // Page Up moves a whole number by the same Increment as Up: 10 becomes 15 and then 20.
    QTest::keyClick(e, Qt::Key_PageUp);
    EXPECT_EQ(e->Value(), 20);
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(e->Value(), 15);
    EXPECT_EQ(keyDowns, 0) << "the step keys are consumed";

    // the keypad's "." types the decimal separator when asked to
    e->SetSpinType(sptFloat);
    e->SetText(QStringLiteral("1"));
    e->SetSelStart(1);
    QTest::keyClick(e, Qt::Key_Period, Qt::KeypadModifier);
    EXPECT_EQ(e->Text(), u"1") << "a \".\" is the thousand separator here";
    e->ExcelStyleDecimalSeparator = true;
    QTest::keyClick(e, Qt::Key_Period, Qt::KeypadModifier);
    EXPECT_EQ(e->Text(), u"1,");

    // with the editor off: no Delete, no paste, no cut
    e->EditorEnabled = false;
    // Gives the paste something that would show: a 9 is an acceptable digit, so the unchanged text
    // proves that the paste was refused and not that the character was.
    QApplication::clipboard()->setText(QStringLiteral("9"));
    // With the caret at the start, Delete would have a character to remove.
    e->SetSelStart(0);
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    // The method is called directly as well, since it does not pass through the key handling that
    // Ctrl+V uses.
    e->PasteFromClipboard();
    e->SelectAll();
    e->CutToClipboard();
    EXPECT_EQ(e->Text(), u"1,");
    e->EditorEnabled = true;

    // Enter moves on like Tab, and is no refused character then
    RecordingBeeps beeps;
    e->ReturnIsTab = true;
    QTest::keyClick(e, Qt::Key_Return);
    // Delivers whatever the Enter key has posted before the focus is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(next->hasFocus());
    EXPECT_TRUE(beeps.beeps.empty());
}

// Follows one held button: the press itself does not step, each tick does, and so does the
// release, so three ticks and the release make 4.
TEST(SgSpinEdit, AButtonHeldDownRepeatsItsClick) {
    // With manual timers a tick happens when the test calls Fire, so the test neither waits nor
    // depends on the speed of the machine.
    TTimer::SetManual(true);
    QWidget top;
    auto* e = new TSgSpinEdit(&top);
    e->setGeometry(0, 0, 100, 24);
    e->MaxValue = 1000;
    top.show();
    TExTimerSpeedButton* up = e->Button()->UpButton();
    // The repeat timer is created by the first press, so a pair that has not been used has none.
    EXPECT_EQ(up->RepeatTimer(), nullptr);
    QTest::mousePress(up, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_NE(up->RepeatTimer(), nullptr);
    EXPECT_TRUE(up->RepeatTimer()->Running());
    // The first wait is 400 and later ones 100, so a short press is one click and a long one runs
    // quickly. The interval is changed by the first tick.
    EXPECT_EQ(up->RepeatTimer()->Interval(), 400);
    EXPECT_EQ(e->Value(), 0);
    up->RepeatTimer()->Fire();
    EXPECT_EQ(e->Value(), 1);
    EXPECT_EQ(up->RepeatTimer()->Interval(), 100);
    up->RepeatTimer()->Fire();
    up->RepeatTimer()->Fire();
    EXPECT_EQ(e->Value(), 3);
    QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(e->Value(), 4) << "the release clicks as well";
    EXPECT_FALSE(up->RepeatTimer()->Running());

    // dragged off the button, a tick does not click
    TExTimerSpeedButton* down = e->Button()->DownButton();
    QTest::mousePress(down, Qt::LeftButton, {}, QPoint(3, 3));
    // The button is still held while the pointer is outside it. Neither the tick nor the release
    // out there may step, so the value stays 4.
    QTest::mouseMove(down, QPoint(-30, -30));
    down->RepeatTimer()->Fire();
    QTest::mouseRelease(down, Qt::LeftButton, {}, QPoint(-30, -30));
    EXPECT_EQ(e->Value(), 4);
    // The manual mode is a static setting shared by all timers and must be switched back for the
    // tests that follow.
    TTimer::SetManual(false);
}

TEST(SgSpinEdit, AClickThatFailsStopsTheRepeat) {
    TTimer::SetManual(true);
    // Collects the dialogs instead of leaving one open, so the error shown for the failed click
    // can be counted.
    testing_support::RecordingDialogs dialogs;
    TSgSpinButton pair;
    pair.show();
    int clicks = 0;
    pair.OnUpClick = [&](QObject* sender) {
        // The handler is given the pair as its sender, not the button inside it that was pressed.
        EXPECT_EQ(sender, &pair);
        ++clicks;
        throw plat::Error(QStringLiteral("no step"));
    };
    TExTimerSpeedButton* up = pair.UpButton();
    QTest::mousePress(up, Qt::LeftButton, {}, QPoint(3, 3));
    up->RepeatTimer()->Fire();
    EXPECT_EQ(clicks, 1);
    // The timer has to stop at the first failure, otherwise a held button would bring up the same
    // error at every tick.
    EXPECT_FALSE(up->RepeatTimer()->Running());
    EXPECT_EQ(dialogs.shown.size(), 1u);
    // Even a tick that still arrives after the stop must not click again.
    up->RepeatTimer()->Fire();
    EXPECT_EQ(clicks, 1);
    TTimer::SetManual(false);
}

TEST(SgSpinButton, LayoutOfTheTwoButtons) {
    TSgSpinButton pair;
    EXPECT_EQ(pair.size(), QSize(15, 25));
    // The up button covers rows 0 to 11 and the down button rows 11 to 24, which together fill the
    // height of 25.
    EXPECT_EQ(pair.UpButton()->geometry(), QRect(0, 0, 15, 12));
    EXPECT_EQ(pair.DownButton()->geometry(), QRect(0, 11, 15, 14)) << "one pixel row shared";
    // Asks for a width of 8 to show that the minimum wins; the height of 30 is taken as given.
    pair.SetBounds(0, 0, 8, 30);
    EXPECT_EQ(pair.width(), 15) << "never narrower than 15";
    // Turning the pair raises the minimum width from 15 to 20 and puts the down button on the left
    // and the up button on the right. The arrows turn with it.
    pair.SetDirection(spHorizontal);
    EXPECT_EQ(pair.width(), 20);
    EXPECT_EQ(pair.DownButton()->geometry(), QRect(0, 0, 10, 30));
    EXPECT_EQ(pair.UpButton()->geometry(), QRect(11, 0, 10, 30));
    EXPECT_EQ(pair.UpButton()->ButtonDirection(), bdRight);
    EXPECT_EQ(pair.DownButton()->ButtonDirection(), bdLeft);

    const QImage up = TSgSpinButton::BuiltInGlyph(true).Image();
    ASSERT_EQ(up.size(), QSize(9, 6));
    // Counts the black pixels of a row wherever they lie, so the position of the triangle needs
    // its own check on the tip.
    auto blackRun = [&](const QImage& img, int row) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x) n += FromQRgb(img.pixel(x, row)) == clBlack;
        return n;
    };
    // The triangle grows by two pixels a row from its tip in row 1 to its base of 7 in row 4, with
    // an empty row above and below.
    const int upRows[] = {0, 1, 3, 5, 7, 0};
    for (int row = 0; row < 6; ++row) EXPECT_EQ(blackRun(up, row), upRows[row]) << row;
    EXPECT_EQ(FromQRgb(up.pixel(4, 1)), clBlack) << "centred on the fifth column";
    EXPECT_EQ(FromQRgb(up.pixel(0, 0)), clOlive);
    const QImage down = TSgSpinButton::BuiltInGlyph(false).Image();
    // The down glyph is the same triangle upside down, with the base of 7 in row 1 and the tip in
    // row 4.
    EXPECT_EQ(blackRun(down, 1), 7);
    EXPECT_EQ(blackRun(down, 4), 1);
}

TEST(SgSpinButton, KeysAndFocusOfThePair) {
    QWidget top;
    auto* pair = new TSgSpinButton(&top);
    // Made a tab stop first so that the pair itself can take the keyboard focus.
    pair->SetTabStop(true);
    top.show();
    top.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&top));
    pair->setFocus();
    std::vector<char> clicks;
    pair->OnUpClick = [&](QObject*) { clicks.push_back('u'); };
    pair->OnDownClick = [&](QObject*) { clicks.push_back('d'); };
    QTest::keyClick(pair, Qt::Key_Space);
    // An arrow key does two things: it moves the focus to its button and clicks it. Space clicks
    // the button that has the focus already, hence u, d, d, u for Space, Down, Space, Up.
    QTest::keyClick(pair, Qt::Key_Down);
    EXPECT_EQ(pair->FocusedButton(), pair->DownButton());
    QTest::keyClick(pair, Qt::Key_Space);
    QTest::keyClick(pair, Qt::Key_Up);
    EXPECT_EQ(clicks, (std::vector<char>{'u', 'd', 'd', 'u'}));
    // The last key was Up, so the focus mark must have moved back and be gone from the other
    // button.
    EXPECT_TRUE(pair->UpButton()->TimeBtnState().contains(tbFocusRect));
    EXPECT_FALSE(pair->DownButton()->TimeBtnState().contains(tbFocusRect));
}

// The pair's buttons are children the program reaches and may free, from the pair's own click
// handler too: the keys and the focus go on with the button that is left.
TEST(SgSpinButton, AClickHandlerThatFreesOneOfTheButtonsLeavesThePairWorking) {
    QWidget top;
    auto* pair = new TSgSpinButton(&top);
    pair->SetTabStop(true);
    top.show();
    top.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&top));
    pair->setFocus();
    std::vector<char> clicks;
    // This pointer turns null when the button is destroyed, which lets the test see the deletion
    // and makes a repeated delete harmless.
    QPointer<TExTimerSpeedButton> up(pair->UpButton());
    pair->OnUpClick = [&](QObject*) {
        clicks.push_back('u');
        delete up.data();
    };
    pair->OnDownClick = [&](QObject*) { clicks.push_back('d'); };
    QTest::keyClick(pair, Qt::Key_Space);  // the up button, focused first, clicked and freed
    ASSERT_TRUE(up.isNull());
    QTest::keyClick(pair, Qt::Key_Down);
    EXPECT_EQ(pair->FocusedButton(), pair->DownButton());
    QTest::keyClick(pair, Qt::Key_Up);  // no up button: nothing
    // Up had no button to go to, so the focus stayed on the down button and Space adds the last d.
    QTest::keyClick(pair, Qt::Key_Space);
    EXPECT_EQ(clicks, (std::vector<char>{'u', 'd', 'd'}));
    EXPECT_EQ(pair->UpButton(), nullptr);
    EXPECT_TRUE(pair->DownButton()->TimeBtnState().contains(tbFocusRect));
    // Both calls concern the up button that no longer exists. There is nothing to compare
    // afterwards; getting through them without a crash is the check.
    pair->SetUpGlyph(TBitmap());
    pair->SetDirection(spHorizontal);
}

TEST(SgSpinButton, PaintsInTheOwnersColours) {
    TSgSpinButton pair;
    pair.show();
    TExTimerSpeedButton* up = pair.UpButton();
    // Paints the up button afresh at every call, so a changed colour or a pressed state shows in
    // the next pixel read.
    auto pixel = [&](QPoint p) {
        QImage img(up->size(), QImage::Format_RGB32);
        up->render(&img);
        return FromQRgb(img.pixel(p));
    };
    pair.ButtonColor = RGB(10, 20, 30);
    pair.ButtonColorHot = RGB(40, 50, 60);
    pair.ButtonColorDown = RGB(70, 80, 90);
    EXPECT_EQ(pixel({1, 1}), RGB(10, 20, 30));
    EXPECT_EQ(pixel({6, 3}), clBlack) << "the up triangle";
    QTest::mousePress(up, Qt::LeftButton, {}, QPoint(2, 2));
    // Has to be read between the press and the release, while the button is down.
    EXPECT_EQ(pixel({1, 1}), RGB(70, 80, 90));
    QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(2, 2));
}

TEST(SgSpinEdit, TheButtonsSitRightOfTheText) {
    TSgSpinEdit e;
    e.resize(100, 30);
    e.show();
    // single border: the client area is 96 x 26 two pixels in
    EXPECT_EQ(TRect::fromQRect(e.Button()->geometry()), (TRect{2 + 100 - 15 - 5, 2, 2 + 100 - 5, 2 + 30 - 5}));
    // The text rectangle ends at 81, one short of the buttons, which start at 82.
    EXPECT_EQ(e.EditRect(), (TRect{2, 2, 2 + 96 - 15 - 2, 2 + 26 + 1}));
    // Without a border the buttons move to the right edge less one pixel, from 84 to 99, and the
    // text is set 3 pixels in from the left and the top.
    e.SetBorderStyle(bsNone);
    EXPECT_EQ(TRect::fromQRect(e.Button()->geometry()), (TRect{100 - 15 - 1, 0, 100 - 1, 30 - 1}));
    EXPECT_EQ(e.EditRect(), (TRect{3, 3, 100 - 15 - 2 - 3, 30 + 1}));
    // A height of 3 is too small for the edit, which puts its own minimum in its place.
    e.resize(100, 3);
    EXPECT_EQ(e.height(), e.GetMinHeight());
}

// A decimal step past the largest double stops there: the text holds a number that reads back,
// never "inf" (which would read as the minimum).
TEST(SgSpinEdit, DecimalStepsStopAtTheLargestDouble) {
    LocaleScope scope(u',', u'.', u'/', u':');
    const double big = std::numeric_limits<double>::max();
    // Adding the largest double to itself would give infinity, and so would 1e308 plus 1e308, as
    // the limit is about 1.8e308. Stepping down by a negative increment overflows upwards. The
    // last case, 1e307 plus 1e307, stays in range and must not be cut.
    const struct {
        double start, increment;
        bool up;
        int precision;
        double result;
    } cases[] = {
        {big, big, true, 0, big},      {-big, big, false, 0, -big}, {big, big, true, 2, big},
        {1e308, 1e308, true, 0, big},  {big, -big, false, 0, big},  {1e307, 1e307, true, 0, 2e307},
    };
    TSgSpinEdit e;
    e.SetSpinType(sptFloat);
    // Needed because the decimal limits start with a maximum of 100, which would cut every value
    // here long before the overflow.
    e.MinFloatValue = e.MaxFloatValue = 0;  // no limits
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.up ? " up " : " down ") << c.increment << " precision "
                                        << c.precision);
        // Set before the value, so that the text is written with this case's precision from the
        // start.
        e.SetPrecision(c.precision);
        e.SetFloatValue(c.start);
        e.IncrementFloat = c.increment;
        c.up ? e.StepUp(false) : e.StepDown(false);
        EXPECT_FALSE(e.Text().contains(u"inf")) << e.Text().toStdString();
        // The comparison is exact: the number goes through the text and back, so the text must
        // hold enough digits to give the same double.
        EXPECT_EQ(e.FloatValue(), c.result) << e.Text().toStdString();
    }
    e.SetPrecision(0);
    // An infinity set directly is bounded as well, to the largest double with the same sign.
    for (const double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        e.SetFloatValue(v);
        EXPECT_EQ(e.FloatValue(), std::copysign(big, v)) << e.Text().toStdString();
    }
}

// Enter as Tab moves the focus on before the keys typed after it: "7", Enter, "5", "6" typed in
// one burst leave 7 in the spin edit and 56 in the next control.
TEST(SgSpinEdit, KeysTypedAfterEnterAsTabGoToTheNextControl) {
    QWidget top;
    auto* e = new TSgSpinEdit(&top);
    auto* next = new TSgSpinEdit(&top);
    e->setGeometry(0, 0, 100, 24);
    next->setGeometry(0, 40, 100, 24);
    e->MaxValue = 1000;
    next->MaxValue = 1000;
    top.show();
    top.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&top));
    e->ReturnIsTab = true;
    // Both edits are emptied so that the texts at the end hold just the typed keys.
    e->SetText(QString());
    next->SetText(QString());
    e->setFocus();
    using namespace testing_support;
    std::vector<TypedKey> keys = charKeys(QStringLiteral("7"));
    keys.push_back(namedKey(Qt::Key_Return));
    for (const TypedKey& k : charKeys(QStringLiteral("56"))) keys.push_back(k);
    // The whole burst is posted to the window before any key is handled, and to neither edit by
    // name. The 5 and 6 reach the second edit if Enter has moved the focus by the time they are
    // delivered.
    postTyping(&top, keys);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(e->Text(), u"7");
    EXPECT_EQ(next->Text(), u"56");
    EXPECT_TRUE(next->hasFocus());
}

// The end of a load writes a date or time edit's text, whose change handler may free the edit:
// the load's last step (the spin type applied again) is not taken on the freed edit.
TEST(SgSpinEdit, AChangeHandlerThatFreesTheEditEndsTheLoad) {
    for (const TSgSpinType type : {sptDate, sptTime}) {
        SCOPED_TRACE(int(type));
        QPointer<TSgSpinEdit> e = new TSgSpinEdit;
        e->SetSpinType(type);
        // The value is set while loading and the handler is attached after that, so the one change
        // counted below comes from Loaded.
        e->BeginLoading();
        if (type == sptDate)
            e->SetDateValue(date(2024, 5, 17));
        else
            e->SetTimeValue(date(2024, 5, 17) + 0.5);
        int changes = 0;
        e->OnChange = [&](QObject*) {
            // Deletes on the first call alone. A second call would then show up in the count.
            if (++changes == 1) delete e.data();
        };
        e->Loaded();
        EXPECT_TRUE(e.isNull());
        EXPECT_EQ(changes, 1);
        // Frees the edit if the handler did not; after a successful run the pointer is null and
        // this does nothing.
        delete e.data();
    }
}

// Qt goes on with the edit and the button pair after their focus and hide events: their enter and
// exit steps wait until it is done, so nothing calls out inside those events, on any road the focus
// takes; the steps still run, once each.
TEST(SgSpinEdit, TheFocusAndHideEventsOfTheEditAndThePairCallNothingOut) {
    {
        SCOPED_TRACE("the edit");
        // The helper is given a way to make the control under a parent it supplies, so the same
        // checks can run for the edit and for the pair.
        testing_support::expectFocusEventsCallNothingOut([](QWidget* parent) { return new TSgSpinEdit(parent); });
    }
    {
        SCOPED_TRACE("the button pair");
        testing_support::expectFocusEventsCallNothingOut([](QWidget* parent) {
            auto* pair = new TSgSpinButton(parent);
            // The pair needs to be a tab stop to take part in the focus changes; the edit above
            // needs no such step.
            pair->SetTabStop(true);
            return pair;
        });
    }
}
