// Cell text kinds, one-line forms, line-break encodings and CSV fields.
#include "controls/ExUtil.h"

#include <gtest/gtest.h>

namespace {

// Stops at the first NUL, as C strings do, so the tests append NUL characters to the result as
// separate strings.
QString S(const char* s) { return QString::fromUtf8(s); }

// A leading equals sign gives 3 whatever the html flag says, while tags give 1 only with the flag
// on. Wide text is 5, or 3 when its first unit is an equals sign with more text behind it, so an
// encoded "=" alone stays 5 although a plain "=" is 3.
TEST(ExUtilCellText, ClassifyCellText) {
    struct Case {
        QString text;
        bool html;
        int kind;
    };
    const QString nul(1, QChar(0));
    const Case cases[] = {
        {QString(), true, 0},
        {S("a"), true, 0},
        {S("=A1"), false, 3},
        {S("="), false, 3},
        {S("{\\rtf1"), true, 2},
        {S("<b>x</b>"), false, 0},
        {S("<b>x</b>"), true, 1},
        {S("<u>x"), true, 0},
        {S("<b>x"), true, 0},  // lower-case b alone does not count
        {S("a<BR>b"), true, 1},
        {S("<IMG src=x>"), true, 1},
        {S("<CONTROL id=\"a\">"), true, 1},
        {EncodeWideText(S("=A1")), true, 3},
        {EncodeWideText(S("=")), true, 5},
        {EncodeWideText(S("x")), true, 5},
        {S("|\\") + QChar(0x20) + S("=") + nul, true, 3},  // the first unit's high byte is not looked at
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyCellText(c.text, c.html), c.kind) << c.text.toStdString();
}

// After the two-character marker each UTF-16 unit becomes two characters, high byte first. The
// sample has five units, since the emoji is a surrogate pair, and so encodes to 2 + 10 = 12
// characters.
TEST(ExUtilCellText, WideTextForm) {
    const QString text = QStringLiteral("AB\u20ac\U0001F600");
    const QString enc = EncodeWideText(text);
    EXPECT_EQ(enc.left(6), QStringLiteral("|\\") + QChar(0) + u'A' + QChar(0) + u'B');
    for (qsizetype i = 2; i < enc.size(); ++i) EXPECT_LE(enc[i].unicode(), 0xFF);
    EXPECT_EQ(DecodeWideText(enc), text);
    EXPECT_EQ(DecodeWideText(enc + u'x'), text);  // an odd last character is ignored
    // Text without the marker passes through unchanged, so callers can decode plain cells as well.
    EXPECT_EQ(DecodeWideText(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(DecodeWideText(QStringLiteral("|\\")), QString());
}

// CR becomes TAB and LF becomes backspace. A TAB is read back as CR only if a backspace occurs, so
// lone CRs need the closing backspace and NUL. Text that mixes real TABs with line breaks starts
// with backspace and NUL instead and writes a TAB as \x02 followed by its hex code 09.
TEST(ExUtilCellText, OneLineFormRoundTrips) {
    struct Case {
        QString text;
        QString encoded;
        QString decoded;  // DecodeCellBreaks(encoded, true)
    };
    const QString nul(1, QChar(0));
    const Case cases[] = {
        {S("a\r\nb\r\nc"), S("a\t\bb\t\bc"), S("a\r\nb\r\nc")},
        {S("a\r\nb") + nul, S("a\t\bb\x01"), S("a\r\nb") + nul},
        {S("a\rb"), S("a\tb\b") + nul, S("a\rb")},  // CRs alone: closed by the LF mark and a NUL
        {S("a\r\rb\r"), S("a\t\tb\t\b") + nul, S("a\r\rb\r")},
        {S("a\tb"), S("a\tb"), S("a\tb")},          // an older file's CRs alone stay TABs
        {S("a\nb"), S("a\bb"), S("a\nb")},         // LF only: encoded too, so it cannot end a line
        // a TAB beside CR LF: the escaped form
        {S("x\ty\r\nz"), S("\b") + nul + S("x\x02") + S("09y\t\bz"), S("x\ty\r\nz")},
        {S("plain"), S("plain"), S("plain")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeCellBreaks(c.text), c.encoded) << c.text.toStdString();
        EXPECT_EQ(DecodeCellBreaks(c.encoded, true), c.decoded) << c.text.toStdString();
        EXPECT_FALSE(EncodeCellBreaks(c.text).contains(u'\r'));
        EXPECT_FALSE(EncodeCellBreaks(c.text).contains(u'\n'));
    }
    // With the flag off, decoding yields just the first line.
    EXPECT_EQ(DecodeCellBreaks(EncodeCellBreaks(S("first\r\nsecond")), false), S("first"));
    EXPECT_EQ(CountTextLines(S("a\r\nb\r\nc"), true), 3);
    EXPECT_EQ(CountTextLines(S("a\r\nb\r\nc"), false), 1);
}

// The line is cut off the front of the text passed in, together with one break, where CR LF counts
// as one: "a\r\n\nb" leaves "\nb". With keep false the remainder is discarded.
TEST(ExUtilCellText, ExtractFirstLine) {
    struct Case {
        const char* text;
        bool keep;
        const char* line;
        const char* rest;
    };
    const Case cases[] = {
        {"a\r\nb\r\nc", true, "a", "b\r\nc"}, {"a\r\nb", false, "a", ""}, {"a\rb", true, "a", "b"},
        {"a\r\n\nb", true, "a", "\nb"},       {"abc", true, "abc", ""},   {"", true, "", ""},
    };
    for (const Case& c : cases) {
        // The old content shows that the output is overwritten even when the text is empty.
        QString t = S(c.text), line = S("old");
        ExtractFirstLine(t, c.keep, line);
        EXPECT_EQ(line, S(c.line)) << c.text;
        EXPECT_EQ(t, S(c.rest)) << c.text;
    }
}

// These conversions differ in how they treat a lone CR or LF, so they are not interchangeable:
// CRLFToLF leaves a lone CR, RemoveCR drops it, and CRToLF turns CR LF into two LFs.
TEST(ExUtilCellText, LineBreakConversions) {
    QString t = S("a\r\nb\rc\nd");
    CRLFToLF(t);
    EXPECT_EQ(t, S("a\nb\rc\nd"));
    EXPECT_EQ(RemoveCR(S("a\r\nb\r")), S("a\nb"));
    EXPECT_EQ(CRToLF(S("a\r\nb\r")), S("a\n\nb\n"));
    EXPECT_EQ(EscapeLineBreaks(S("a\r\nb")), S("a\\nb"));
    EXPECT_EQ(UnescapeLineBreaks(S("a\\nb\\n")), S("a\rb\r"));
    // The round trip does not restore the input: CR LF comes back as a bare CR.
    EXPECT_EQ(UnescapeLineBreaks(EscapeLineBreaks(S("x\r\ny"))), S("x\ry"));
    EXPECT_EQ(LineBreaksToBR(S("a\r\nb")), S("a<br>\nb"));
    t = S("a\r\nb\nc");
    LineBreaksToTilde(t);
    // A lone LF is dropped without leaving a tilde, so b and c run together.
    EXPECT_EQ(t, S("a~bc"));
    t = S("^");
    TildeToLineBreaks(t);
    EXPECT_EQ(t, QString());
    t = S("a~b");
    TildeToLineBreaks(t);
    EXPECT_EQ(t, S("a\r\nb"));
}

// Packing turns CR LF into a vertical tab and adds outer quotes, but leaves inner quotes
// undoubled; doubling is a separate step with its own functions.
TEST(ExUtilCsv, PackAndUnpackRoundTrip) {
    struct Case {
        const char* text;
        const char* packed;
    };
    const Case cases[] = {
        {"a\r\nb", "\"a\x0b" "b\""},
        {"x", "\"x\""},
        {"", "\"\""},
        {"say \"hi\"\r\n\r\nbye", "\"say \"hi\"\x0b\x0b" "bye\""},
    };
    for (const Case& c : cases) {
        QString t = S(c.text);
        PackMultiLineField(t);
        EXPECT_EQ(t, S(c.packed)) << c.text;
        // The reader strips the outer quotes, then restores the line breaks.
        QString inner = t.mid(1, t.size() - 2);
        UnpackMultiLineField(inner);
        EXPECT_EQ(inner, S(c.text));
    }
    QString noVt = S("a\rb");
    UnpackMultiLineField(noVt);
    EXPECT_EQ(noVt, S("a\rb"));
}

TEST(ExUtilCsv, QuoteDoublingRoundTrips) {
    for (const char* text : {"", "plain", "\"", "a\"\"b", "\"\"\"x\"", "end\""}) {
        const QString t = S(text);
        const QString doubled = DoubleQuoteChars(t);
        EXPECT_EQ(doubled.count(u'"'), 2 * t.count(u'"'));
        EXPECT_EQ(CollapseDoubledChar(u'"', doubled), t) << text;
    }
    EXPECT_EQ(CollapseDoubledChar(u'"', S("a\"b")), S("a\"b"));
    // Pairs collapse from the left: the first two quotes become one and the third, having no
    // partner, stays.
    EXPECT_EQ(CollapseDoubledChar(u'"', S("\"\"\"")), S("\"\""));
}

// Positions count from 1, and 0 means no closing quote. Doubled quotes are skipped as content, so
// in ab""c"d the answer is 6, but a pair that ends the text closes it at its second quote, as in
// ab"" with 4.
TEST(ExUtilCsv, FindClosingQuote) {
    struct Case {
        const char* text;
        int pos;
    };
    const Case cases[] = {
        {"ab\"\"c\"d", 6}, {"ab\"c", 3}, {"ab\"\"", 4}, {"abc", 0}, {"", 0},
        {"\"", 1},         {"\"\"\"x", 3}, {"\"\"x", 0},
    };
    for (const Case& c : cases) {
        // A value the function cannot return, which proves that 0 is written when nothing is
        // found.
        int pos = -9;
        EXPECT_EQ(FindClosingQuote(u'"', S(c.text), pos), c.pos) << c.text;
        EXPECT_EQ(pos, c.pos) << c.text;
    }
    EXPECT_EQ(CountClosingQuotes(u'"', S("a\"b\"c")), 2);
    EXPECT_EQ(CountClosingQuotes(u'"', S("a\"\"b")), 0);
    EXPECT_EQ(CountClosingQuotes(u'"', S("x")), 0);
}

}  // namespace
