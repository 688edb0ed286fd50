// Cell texts carried through one-line storage (the grid's text files, print settings, CSV with the
// tilde option) come back as they were written, and files written before read as they always did;
// amounts in a filter compare as amounts.
#include "controls/ExUtil.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

TEST(CellTextForms, OneLineFormsGiveBackWhatWasWritten) {
    struct Case {
        const char* what;
        QString (*write)(const QString&);
        QString (*read)(const QString&);
        QString text;
    } cases[] = {
        {"grid file: a tabbed table pasted into a multi-line cell", EncodeCellBreaks,
         [](const QString& t) { return DecodeCellBreaks(t, true); }, S("Name\tValue\r\npump\t12")},
        {"grid file: a cell holding a backspace and a tab, no line break", EncodeCellBreaks,
         [](const QString& t) { return DecodeCellBreaks(t, true); }, S("a\tb") + QChar(8)},
        {"grid file: a control character 1 beside a line break", EncodeCellBreaks,
         [](const QString& t) { return DecodeCellBreaks(t, true); }, S("x") + QChar(1) + S("\r\ny")},
        {"grid file: the form's own characters beside CRs alone", EncodeCellBreaks,
         [](const QString& t) { return DecodeCellBreaks(t, true); }, S("a\tb\r") + QChar(2) + S("41") + QChar(1)},
        {"grid file: a cell set through the wide-text form, \u4E09\u4E0A (its second unit's low byte is an LF)",
         [](const QString& t) { return EncodeCellBreaks(EncodeWideText(t)); },
         [](const QString& t) { return DecodeWideText(DecodeCellBreaks(t, true)); }, S("\u4E09\u4E0A")},
        {"grid file: a wide-form cell with a unit whose byte is 1, \u4E0A\u0101",
         [](const QString& t) { return EncodeCellBreaks(EncodeWideText(t)); },
         [](const QString& t) { return DecodeWideText(DecodeCellBreaks(t, true)); }, S("\u4E0A\u0101")},
        {"print settings: a header naming a folder", EscapeLineBreaks, UnescapeLineBreaks,
         S("Report of C:\\new\\data")},
        {"print settings: backslashes before a line break and before an n", EscapeLineBreaks, UnescapeLineBreaks,
         S("a\\\\\rb\\\\n\\")},
        {"CSV with the tilde option: a cell holding a tilde",
         [](const QString& t) {
             QString s = t;
             LineBreaksToTilde(s);
             return s;
         },
         [](const QString& t) {
             QString s = t;
             TildeToLineBreaks(s);
             return s;
         },
         S("~/home\r\nnext^^\r\n^~^")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.write(c.text)), c.text) << c.what;
}

TEST(CellTextForms, TextsWrittenByEarlierVersionsReadAsBefore) {
    const QString nul(1, QChar(0));
    // The plain one-line form, with a TAB beside a CR LF as earlier versions wrote it.
    EXPECT_EQ(DecodeCellBreaks(S("x\ty\t\bz"), true), S("x\ry\r\nz"));
    EXPECT_EQ(DecodeCellBreaks(S("a\tb\b") + nul, true), S("a\rb"));
    EXPECT_EQ(DecodeCellBreaks(S("a\tb"), true), S("a\tb"));
    EXPECT_EQ(UnescapeLineBreaks(S("Line\\nC:\\data")), S("Line\rC:\\data"));
    QString t = S("a~~b");
    TildeToLineBreaks(t);
    EXPECT_EQ(t, S("a\r\n\r\nb"));
}

}  // namespace

namespace {

TEST(FilterAmounts, AmountWithThousandGroupsFiltersAsANumberWhereThePointSeparatesDates) {
    // Decimal ",", thousand "." and date "." (as many regional settings have): "12.003.500" is twelve
    // million and three thousand five hundred, not the 12 March of the year 500.
    const testing_support::LocaleScope scope(u',', u'.', u'.', u':', S("dd.MM.yyyy"));
    const struct {
        const char* filter;
        const char* value;
        bool match;
    } cases[] = {
        {">9.000.000", "12.003.500", true},
        {"<2.000.000", "12.003.500", false},
        {">9.000.000", "12.013.500", true},  // not a date: the same comparison, for contrast
        {"<2.000.000", "12.013.500", false},
        {">1.000,5", "1.001.001,25", true},
        {"<1.000,5", "1.001.001,25", false},
        {">31.12.2019", "01.01.2020", true},  // dates still compare as dates
        {"<31.12.2019", "01.01.2020", false},
        {">1.1.2020", "12.1.2020", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFilterExpression(S(c.filter), S(c.value), true), c.match) << c.filter << " on " << c.value;
}

}  // namespace
