// Mini-HTML text utilities: stripping, highlighting, escaping and the form controls of a cell.
#include "controls/ExHTMLUtil.h"

#include <gtest/gtest.h>
#include <climits>
#include <random>

namespace {

// Reads the literal as UTF-8, so that one accented letter becomes one QChar. Inputs and expected
// texts both go through it, so both sides of a comparison are decoded alike.
QString S(const char* s) { return QString::fromUtf8(s); }

TEST(ExHTMLUtil, StripHTMLTags) {
    struct Case {
        const char* html;
        const char* plain;
    };
    // Line breaks are replaced before tags are stripped, and the order shows in the rows:
    // "a<b<br>>c" first becomes "a<b\r\n>c", then everything from "<" to ">" goes and "ac" is
    // left.
    const Case cases[] = {
        {"plain", "plain"},
        {"<b>bold</b> and <i>it</i>", "bold and it"},
        {"a<br>b<BR>c<Hr>d", "a\r\nb\r\nc\r\nd"},
        {"a<b", "a<b"},                       // unclosed: it and the rest stay
        {"x<b>y<z", "xy<z"},                  // stripped up to the unclosed "<"
        {"a<b <br>c", "a<b \r\nc"},           // the line break's ">" closes nothing
        {"a<b<br>>c", "ac"},
        {"<b>x</b><u", "x<u"},
        {"1 > 0", "1 > 0"},
        {"", ""},
        {"<>", ""},
    };
    // The html is streamed into the message because a failing row could not otherwise be told from
    // its neighbours.
    for (const Case& c : cases) EXPECT_EQ(StripHTMLTags(S(c.html)), S(c.plain)) << c.html;
}

// Each row is read in both directions, so a row added here must be reversible: its escaped form
// has to give back exactly its text with the same entities flag.
TEST(ExHTMLUtil, EscapeUnescape) {
    struct Case {
        const char* text;
        bool entities;
        const char* escaped;
    };
    const Case cases[] = {
        {"a&b", false, "a&amp;b"},
        {"&amp;", false, "&amp;amp;"},  // escaped once more
        {"*amp;", false, "*amp;"},      // a literal "*amp;" is just text
        {"\"<x>\"", false, "&quot;&lt;x&gt;&quot;"},
        {"caf\u00e9 \u00c9t\u00e9", true, "caf&eacute; &Eacute;t&eacute;"},
        {"caf\u00e9", false, "caf\u00e9"},
        {"\u20ac \u00a9 \u00ab\u00bb", true, "&euro; &copy; &laquo;&raquo;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeHTMLText(S(c.text), c.entities), S(c.escaped)) << c.text;
        EXPECT_EQ(UnescapeHTMLText(S(c.escaped), c.entities), S(c.text)) << c.text;
    }
    // Names are read with their exact letter case, each once.
    EXPECT_EQ(UnescapeHTMLText(S("&Eacute;&eacute;&EACUTE;"), true), S("\u00c9\u00e9&EACUTE;"));
    // Unescaping is a single step: "&amp;" gives "&", and that "&" is not read again together with
    // the "lt;" behind it. Otherwise the result would be "<" and the round trip of "&lt;" as text
    // would break.
    EXPECT_EQ(UnescapeHTMLText(S("&amp;lt;"), false), S("&lt;"));
    // Without the entities flag an accent's name is ordinary text, just as escaping without the
    // flag leaves the accented letter alone.
    EXPECT_EQ(UnescapeHTMLText(S("&eacute;"), false), S("&eacute;"));
    // An "&" that begins no known name stays, also as the last character, where nothing follows to
    // be read.
    EXPECT_EQ(UnescapeHTMLText(S("a & b &"), true), S("a & b &"));
}

TEST(ExHTMLUtil, EveryTextSurvivesTheEscapeRoundTrip) {
    // The letters are those of the entity names, plus "*", "&" and ";", so random texts can spell
    // whole or broken entities and the literal "*amp;".
    const QString alphabet = S("&*;amplt\"<>eacuteEacute\u00e9\u00c9\u20ac ");
    std::mt19937 rng(11);
    // Both bounds of the distribution are inclusive, hence the size less one. A length of 0 also
    // tries the empty text.
    std::uniform_int_distribution<int> len(0, 20), pick(0, static_cast<int>(alphabet.size()) - 1);
    for (int round = 0; round < 5000; ++round) {
        QString t;
        for (int n = len(rng); n > 0; --n) t += alphabet[pick(rng)];
        for (bool entities : {false, true})
            ASSERT_EQ(UnescapeHTMLText(EscapeHTMLText(t, entities), entities), t) << t.toStdString();
    }
}

TEST(ExHTMLUtil, InsertHighlightTags) {
    struct Case {
        const char* text;
        const char* find;
        bool caseSensitive;
        const char* result;
    };
    // Matches are sought in the text without its tags, while the highlight tags go into the text
    // with them. For "bcd" in "a<b>bc</b>d" the visible text is "abcd", so the match runs across
    // the closing bold tag.
    const Case cases[] = {
        {"abcabc", "b", true, "a<hi>b</hi>ca<hi>b</hi>c"},
        {"aaa", "a", true, "<hi>a</hi><hi>a</hi><hi>a</hi>"},
        {"aaaa", "aa", true, "<hi>aa</hi><hi>aa</hi>"},  // no overlapping matches
        {"ABC", "b", false, "A<hi>B</hi>C"},
        {"ABC", "b", true, "ABC"},
        {"a<b>bc</b>d", "bc", true, "a<hi><b>bc</hi></b>d"},  // opens before the tag after "a"
        {"a<b>bc</b>d", "bcd", true, "a<hi><b>bc</b>d</hi>"},  // spans the bold tag
        {"<b>a</b>b", "b", true, "<b>a<hi></b>b</hi>"},
        {"ab<i>ab</i>", "ab", true, "<hi>ab</hi><hi><i>ab</hi></i>"},  // never inside the last closing tag
        {"a<b>b</b>c", "ab", true, "<hi>a<b>b</hi></b>c"},
        {"x > y", "y", true, "x &gt; <hi>y</hi>"},             // text brackets escaped first
        // The "<" comes after the first ">", so the search text reads "<hI>" as text, not as a tag.
        {"><hI>", "><h", false, "<hi>&gt;&lt;h</hi>I&gt;"},
        {"abc", "", true, "abc"},                               // nothing to find, nothing changes
        {"", "a", true, ""},
    };
    for (const Case& c : cases) {
        // Starts with other content so that the rows with nothing to find also prove that the
        // result is overwritten, not left or appended to.
        QString out = S("stale");
        InsertHighlightTags(S(c.text), S(c.find), S("hi"), out, c.caseSensitive);
        EXPECT_EQ(out, S(c.result)) << c.text << " / " << c.find;
    }
}

TEST(ExHTMLUtil, RemoveHighlightTags) {
    struct Case {
        const char* text;
        const char* result;
    };
    // Highlight tags go first, in any letter case, and only then do the escaped brackets turn
    // back. In "<h<hi>i>x" removing the inner tag joins "<hi>x", which is removed in turn and
    // leaves "x".
    const Case cases[] = {
        {"a<hi>b</hi>c", "abc"},
        {"a<HI>b</Hi>c", "abc"},
        {"x &lt;b&gt; <hi>y</hi>", "x <b> y"},
        {"<h<hi>i>x", "x"},  // a removal that joins a new tag removes that too
        {"<b>keep</b>", "<b>keep</b>"},
    };
    for (const Case& c : cases) {
        QString out;
        RemoveHighlightTags(S(c.text), S("hi"), out);
        EXPECT_EQ(out, S(c.result)) << c.text;
    }
    // Insertion then removal gives the text back when it held no angle brackets as text.
    QString marked, back;
    InsertHighlightTags(S("one <b>two</b> one"), S("one"), S("e"), marked, false);
    RemoveHighlightTags(marked, S("e"), back);
    EXPECT_EQ(back, S("one <b>two</b> one"));
    // A text that spells the highlight tag as text gets that text back, not a tag removed.
    InsertHighlightTags(S("><hI>"), S("><h"), S("hi"), marked, false);
    // Here marked is "<hi>&gt;&lt;h</hi>I&gt;". Were the brackets turned back before the removal,
    // the text's own "<hI>" would be taken for a highlight tag and lost.
    RemoveHighlightTags(marked, S("hi"), back);
    EXPECT_EQ(back, S("><hI>"));
}

TEST(ExHTMLUtil, ParseControlTag) {
    // All seven results start as "x", so one that the parser left alone would show. The tag has no
    // height, and that result must come back empty.
    QString type = S("x"), id = S("x"), value = S("x"), width = S("x"), height = S("x"), prop = S("x"), maxLen = S("x");
    ParseControlTag(S("<control type=\"check\" id=\"C1\" value=\"caf&eacute; &amp;\" width=\"20\" "
                      "prop=\"a&quot;b\" maxlen=\"12\">"),
                    type, id, value, width, height, prop, maxLen);
    // The type is given in upper case however the tag spells it; the ID keeps its letters.
    EXPECT_EQ(type, S("CHECK"));
    EXPECT_EQ(id, S("C1"));
    EXPECT_EQ(value, S("caf\u00e9 &"));
    EXPECT_EQ(width, S("20"));
    // QString compares a null and an empty string as equal, so this check accepts either.
    EXPECT_EQ(height, QString());
    EXPECT_EQ(prop, S("a\"b"));
    EXPECT_EQ(maxLen, S("12"));
    // A missing quote ends the value: nothing is read past the tag.
    ParseControlTag(S("<CONTROL ID=\"a"), type, id, value, width, height, prop, maxLen);
    EXPECT_EQ(id, QString());
    ParseControlTag(S("<CONTROL ID=a>"), type, id, value, width, height, prop, maxLen);
    // A value without quotes counts as no value at all.
    EXPECT_EQ(id, QString());
    EXPECT_EQ(type, QString());
}

// One form shared by the tests below, so they copy it before changing it. Its controls differ on
// purpose: "c" has an unknown attribute and an escaped PROP, the radios differ in letter case, "b"
// has no MAXLEN, and the last one has a tab after CONTROL.
const QString kForm = S("Name <CONTROL TYPE=\"EDIT\" ID=\"n\" VALUE=\"Bob\" WIDTH=\"80\" MAXLEN=\"10\">"
                        " ok <CONTROL TYPE=\"CHECK\" ID=\"c\" VALUE=\"FALSE\" WIDTH=\"15\" HEIGHT=\"9\" "
                        "PROP=\"p&amp;q\" MAXLEN=\"3\" EXTRA=\"1\">"
                        " <control type=\"radio\" id=\"r1\" value=\"TRUE\" width=\"15\">"
                        " <CONTROL TYPE=\"RADIO\" ID=\"r2\" VALUE=\"TRUE\" WIDTH=\"15\">"
                        " <CONTROL TYPE=\"BUTTON\" ID=\"b\" VALUE=\"Go\" WIDTH=\"40\">"
                        " <CONTROL TYPE=\"COMBO\" ID=\"m\" VALUE=\"x\" WIDTH=\"40\" PROP=\"a,b\">"
                        " <CONTROL\tTYPE=\"EDIT\" ID=\"tab\" VALUE=\"t\" WIDTH=\"9\">");

TEST(ExHTMLUtil, ControlScans) {
    // The start of a tag is enough, in any letter case; it need not be closed.
    EXPECT_TRUE(HasControlTag(S("x <control")));
    EXPECT_FALSE(HasControlTag(S("x <contro")));
    QString v = S("untouched");
    EXPECT_TRUE(GetControlValue(kForm, S("n"), v));
    EXPECT_EQ(v, S("Bob"));
    EXPECT_FALSE(GetControlValue(kForm, S("N"), v));  // IDs keep their letter case
    // A failed lookup leaves the caller's string as it was. GetControlProp below differs: it
    // empties its result when the ID is unknown.
    EXPECT_EQ(v, S("Bob"));
    EXPECT_FALSE(GetControlValue(kForm, S("tab"), v));  // the scans need a blank after CONTROL
    QString prop = S("stale");
    GetControlProp(kForm, S("c"), prop);
    EXPECT_EQ(prop, S("p&q"));
    GetControlProp(kForm, S("none"), prop);
    EXPECT_EQ(prop, QString());
    EXPECT_EQ(GetControlMaxLen(kForm, S("n")), 10);
    // 0 stands both for a control without MAXLEN and for an unknown ID, so a caller cannot tell
    // the two apart by the result.
    EXPECT_EQ(GetControlMaxLen(kForm, S("b")), 0);
    EXPECT_EQ(GetControlMaxLen(kForm, S("none")), 0);

    struct Next {
        const char* after;
        const char* id;
    };
    // An empty ID starts at the first control. From "n" the scan passes the check box, radios and
    // button and stops at the combo "m", so combos count as edit controls. The start may itself be
    // another type, as "c" is. After the last one, or from an unknown ID, the result is empty; the
    // scan does not wrap round.
    const Next next[] = {{"", "n"}, {"n", "m"}, {"c", "m"}, {"m", ""}, {"nobody", ""}};
    for (const Next& n : next) {
        QString id = S("stale");
        NextEditControlID(kForm, S(n.after), id);
        EXPECT_EQ(id, S(n.id)) << n.after;
    }
}

TEST(ExHTMLUtil, SetControlValueRewritesTheTag) {
    QString t = kForm;
    ASSERT_TRUE(SetControlValue(t, S("c"), S("TRUE")));
    // The tag is written anew in a set order of attributes, not patched in place. PROP is
    // unescaped on reading and escaped on writing, so "p&amp;q" comes out the same rather than
    // escaped twice.
    EXPECT_TRUE(t.contains(S("<CONTROL ID=\"c\" VALUE=\"TRUE\" WIDTH=\"15\" TYPE=\"CHECK\" PROP=\"p&amp;q\" "
                             "MAXLEN=\"3\" HEIGHT=\"9\">")));
    // An attribute the rewriting does not know is dropped with the old tag.
    EXPECT_FALSE(t.contains(S("EXTRA")));
    QString v;
    ASSERT_TRUE(GetControlValue(t, S("c"), v));
    EXPECT_EQ(v, S("TRUE"));
    // A raw quote would end the value and a raw ">" would end the tag, so this value survives only
    // if it is escaped on the way in and unescaped on the way out.
    ASSERT_TRUE(SetControlValue(t, S("n"), S("\"A&B\" <caf\u00e9>")));
    ASSERT_TRUE(GetControlValue(t, S("n"), v));
    EXPECT_EQ(v, S("\"A&B\" <caf\u00e9>"));
    EXPECT_EQ(GetControlMaxLen(t, S("n")), 10);
    // Only the named control's tag changes: the text before it and the last control of the form
    // stay as written.
    EXPECT_TRUE(t.startsWith(S("Name <CONTROL ID=\"n\"")));
    EXPECT_TRUE(t.endsWith(S("VALUE=\"t\" WIDTH=\"9\">")));

    // An unknown ID must leave the whole text untouched, not merely report false.
    const QString before = t;
    EXPECT_FALSE(SetControlValue(t, S("zz"), S("x")));
    EXPECT_EQ(t, before);

    QString reset;
    ResetRadioControls(kForm, reset);
    for (const char* id : {"r1", "r2"}) {
        ASSERT_TRUE(GetControlValue(reset, S(id), v));
        EXPECT_EQ(v, S("FALSE")) << id;
    }
    // "c" is "FALSE" in kForm already, so this shows that the check box is still readable after
    // the reset, not that it was reset.
    ASSERT_TRUE(GetControlValue(reset, S("c"), v));
    EXPECT_EQ(v, S("FALSE"));
    ASSERT_TRUE(GetControlValue(reset, S("n"), v));
    EXPECT_EQ(v, S("Bob"));
}

TEST(ExHTMLUtil, ATypedValueReadsBackAsTheValueWhateverItHolds) {
    // Values that look like the tag's own attributes stay values: the rewritten tag keeps its
    // width, type, limit, height and list.
    const char* values[] = {"bandwidth=10", "filetype=csv", "maxlen=3", "id=other", "HEIGHT=1", "prop=a,b",
                            "value=x", "WIDTH=\"5\" TYPE=\"CHECK\"", "type= width= maxlen= height= prop= id="};
    for (const char* value : values) {
        QString t = S("a <CONTROL TYPE=\"EDIT\" ID=\"e\" VALUE=\"\" WIDTH=\"80\" MAXLEN=\"10\" HEIGHT=\"20\" "
                      "PROP=\"pp\"> b");
        ASSERT_TRUE(SetControlValue(t, S("e"), S(value))) << value;
        // The first ">" after the "<" is the tag's end, since the rewritten value holds no raw
        // bracket. The slice handed to the parser includes that ">".
        const qsizetype start = t.indexOf(u'<'), end = t.indexOf(u'>', start);
        ASSERT_GE(end, 0) << value;
        QString type, id, v, width, height, prop, maxLen;
        ParseControlTag(t.mid(start, end - start + 1), type, id, v, width, height, prop, maxLen);
        EXPECT_EQ(type, S("EDIT")) << value;
        EXPECT_EQ(id, S("e")) << value;
        EXPECT_EQ(v, S(value));
        EXPECT_EQ(width, S("80")) << value;
        EXPECT_EQ(height, S("20")) << value;
        EXPECT_EQ(prop, S("pp")) << value;
        EXPECT_EQ(maxLen, S("10")) << value;
        EXPECT_EQ(GetControlMaxLen(t, S("e")), 10) << value;
        QString again;
        ASSERT_TRUE(GetControlValue(t, S("e"), again)) << value;
        EXPECT_EQ(again, S(value));
        EXPECT_TRUE(t.startsWith(S("a <CONTROL ID=\"e\" VALUE=\""))) << value;
        EXPECT_TRUE(t.endsWith(S("> b"))) << value;
    }
    // Tags as texts already hold them, attributes in any order and glued together, read as before.
    QString type, id, v, width, height, prop, maxLen;
    ParseControlTag(S("<CONTROL WIDTH=\"7\"ID=\"q\" TYPE=\"radio\" VALUE=\"TRUE\">"), type, id, v, width, height,
                    prop, maxLen);
    EXPECT_EQ(type, S("RADIO"));
    EXPECT_EQ(id, S("q"));
    EXPECT_EQ(v, S("TRUE"));
    EXPECT_EQ(width, S("7"));
}

TEST(ExHTMLUtil, ResetRadioControlsRewritesWhatEachRadioIDNames) {
    // Each radio's ID is set "FALSE" where SetControlValue finds it: the first control of that ID,
    // which need not be the radio; a control without a radio's ID is left as written.
    const QString text = S("<CONTROL TYPE=\"EDIT\" ID=\"x\" VALUE=\"v\" WIDTH=\"9\" EXTRA=\"1\">"
                           "<CONTROL TYPE=\"RADIO\" ID=\"x\" VALUE=\"TRUE\" WIDTH=\"9\">"
                           "<CONTROL TYPE=\"RADIO\" ID=\"y\" VALUE=\"TRUE\" WIDTH=\"9\" EXTRA=\"2\">"
                           "<CONTROL TYPE=\"RADIO\" ID=\"y\" VALUE=\"TRUE\" WIDTH=\"9\">"
                           "<CONTROL TYPE=\"CHECK\" ID=\"z\" VALUE=\"TRUE\" WIDTH=\"9\" EXTRA=\"3\"> end");
    QString expected = text;
    // Repeating an ID changes nothing more: the second call finds the same first control and
    // writes "FALSE" again. So the second "y" radio keeps its "TRUE", as does the radio "x"
    // standing behind the edit of that ID.
    for (const char* id : {"x", "x", "y", "y"}) SetControlValue(expected, S(id), S("FALSE"));
    QString reset;
    ResetRadioControls(text, reset);
    EXPECT_EQ(reset, expected);
    EXPECT_TRUE(reset.contains(S("<CONTROL ID=\"x\" VALUE=\"FALSE\" WIDTH=\"9\" TYPE=\"EDIT\">")));
    EXPECT_TRUE(reset.contains(S("<CONTROL TYPE=\"RADIO\" ID=\"x\" VALUE=\"TRUE\" WIDTH=\"9\">")));
    EXPECT_TRUE(reset.contains(S("EXTRA=\"3\"> end")));
}

TEST(ExHTMLUtil, ResetRadioControlsReadsEachTagOnce) {
    QString text;
    const int radios = 300;
    for (int i = 0; i < radios; ++i)
        text += QString("<CONTROL TYPE=\"RADIO\" ID=\"r%1\" VALUE=\"TRUE\" WIDTH=\"15\"> ").arg(i);
    // The counter runs on across calls, so only the difference belongs to this reset.
    const uint64_t before = ControlTagsRead();
    QString reset;
    ResetRadioControls(text, reset);
    // Allows two reads a radio, 600 here. Searching from the start of the text for each of the 300
    // radios would read 1 + 2 + ... + 300 = 45150 tags.
    EXPECT_LE(ControlTagsRead() - before, uint64_t(2 * radios));
    EXPECT_EQ(reset.count(S("VALUE=\"FALSE\"")), radios);
}

TEST(ExHTMLUtil, ScansEndOnAMissingBracket) {
    QString v = S("untouched");
    // The ID and value are complete, but without the ">" the tag does not count, so the lookup
    // fails and leaves the caller's string alone.
    EXPECT_FALSE(GetControlValue(S("<CONTROL ID=\"a\" VALUE=\"b\""), S("a"), v));
    EXPECT_EQ(v, S("untouched"));
    QString t = S("<CONTROL ID=\"a\" VALUE=\"b\"");
    EXPECT_FALSE(SetControlValue(t, S("a"), S("c")));
    QString id = S("x");
    NextEditControlID(S("<CONTROL ID=\"a\" "), QString(), id);
    EXPECT_EQ(id, QString());
}

TEST(ExHTMLUtil, StringRoutines) {
    // These positions count from 1, and 0 means not found. The text sought comes first, the text
    // searched second.
    EXPECT_EQ(PosIgnoreCase(S("bC"), S("aBc")), 2);
    EXPECT_EQ(PosIgnoreCase(S("\u00e9"), S("\u00c9")), 0);  // only a-z change case
    EXPECT_EQ(PosIgnoreCase(QString(), S("abc")), 0);
    int pos = -1;
    EXPECT_EQ(FindPosOut(S("c"), S("abc"), pos), 3);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(FindPosUpper(S("BC"), S("abc"), pos), 2);
    EXPECT_EQ(pos, 2);
    // Only the searched text is put in upper case, so the text sought must be in upper case
    // already: "BC" is found in "abc", "bc" is not.
    EXPECT_EQ(FindPosUpper(S("bc"), S("abc"), pos), 0);
    EXPECT_EQ(pos, 0);
    QString t = S("one TWO two");
    EXPECT_TRUE(ReplaceFirstIgnoreCase(t, S("two"), S("2")));
    EXPECT_EQ(t, S("one 2 two"));
    EXPECT_FALSE(ReplaceFirstIgnoreCase(t, S("three"), S("3")));
    EXPECT_EQ(t, S("one 2 two"));
    struct Num {
        const char* text;
        int value;
    };
    // Digits are read up to the first other character, so "12px" gives 12, but a minus needs a
    // clean number behind it and "-3px" gives 0. "$" and "0x" start a hexadecimal number: "$1F" is
    // 1 * 16 + 15 = 31. Numbers beyond the int range stop at its limits.
    const Num nums[] = {{"12px", 12},   {"007", 7},     {"x1", 0},         {"", 0},
                        {"-3", -3},     {"-3px", 0},    {" 12", 12},       {"  -7", -7},
                        {"-", 0},       {"+5", 0},      {"$1F", 31},       {"0x1fz", 31},
                        {"$", 0},       {"0xg", 0},     {"-$10", -16},     {"99999999999", INT_MAX},
                        {"-99999999999", INT_MIN}};
    for (const Num& n : nums) EXPECT_EQ(IntOfText(S(n.text)), n.value) << n.text;
    EXPECT_EQ(UnwrapHashTags(S("<#FF0000> and <#00FF00>")), S("#FF0000 and #00FF00"));
    // The inner "<#" goes first: "<<#x>y>" loses its second "<" and first ">" and becomes "<#xy>",
    // which is a new tag and is unwrapped to "#xy".
    EXPECT_EQ(UnwrapHashTags(S("<<#x>y>")), S("#xy"));
    EXPECT_EQ(UnwrapHashTags(S("a>b")), S("a>b"));
    EXPECT_EQ(UnwrapHashTags(S("<#x<>#")), S("#x#"));  // the removed ">" joins a new "<#"
    // The carriage return becomes the tag and the line feed is dropped, so a line feed on its own
    // leaves nothing between "b" and "c".
    EXPECT_EQ(CRToBRTags(S("a\r\nb\nc"), true), S("a<BR>bc"));
    EXPECT_EQ(CRToBRTags(S("a\r\nb"), false), S("ab"));
    EXPECT_EQ(SpacesToNbsp(S("a b  c")), S("a&nbsp;b&nbsp;&nbsp;c"));
    EXPECT_EQ(MaskText(S("abc")), S("***"));
}

}  // namespace

namespace {

// Line-break tags first, each replaced while one is left; then every "<" to the first ">" after it.
QString stripByTheRules(QString t) {
    // The breaks must be gone before the loop below looks for ">", or the ">" of a "<br>" would
    // close an earlier "<".
    for (const char* tag : {"<BR>", "<HR>"}) {
        qsizetype at;
        while ((at = t.indexOf(QLatin1StringView(tag), 0, Qt::CaseInsensitive)) >= 0) t.replace(at, 4, "\r\n");
    }
    QString out;
    while (true) {
        const qsizetype lt = t.indexOf(u'<');
        if (lt < 0) break;
        const qsizetype gt = t.indexOf(u'>', lt);
        // An unclosed "<" ends the stripping and t is kept whole. For "x<b>y<z" out is "x" and t
        // is "y<z", which gives "xy<z".
        if (gt < 0) break;
        out += t.left(lt);
        t = t.mid(gt + 1);
    }
    return out + t;
}

TEST(ExHTMLUtil, StrippingInOnePassFollowsTheRules) {
    // A small alphabet with both cases of the break letters makes tags, breaks and stray brackets
    // meet within 16 characters. The seed is constant, so a failing round can be repeated.
    const QString alphabet = QStringLiteral("<>brhBRHx ");
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> len(0, 16), pick(0, static_cast<int>(alphabet.size()) - 1);
    for (int round = 0; round < 20000; ++round) {
        QString t;
        for (int n = len(rng); n > 0; --n) t += alphabet[pick(rng)];
        ASSERT_EQ(StripHTMLTags(t), stripByTheRules(t)) << t.toStdString();
    }
}

// Each "<#" in turn loses its "<" and the first ">" after it, until none is left.
QString unwrapByTheRules(QString t) {
    qsizetype at;
    // The search starts again from the front because a removal can join a new "<#": "<#x<>#"
    // becomes "#x<#" and then "#x#". Each turn shortens the text, so the loop ends.
    while ((at = t.indexOf(QLatin1StringView("<#"))) >= 0) {
        t.remove(at, 1);
        // After the removal, at is the place of the "#", so a ">" further left is not taken.
        // Without a ">" the "<" is still gone.
        const qsizetype gt = t.indexOf(u'>', at);
        if (gt >= 0) t.remove(gt, 1);
    }
    return t;
}

TEST(ExHTMLUtil, UnwrappingInOnePassFollowsTheRules) {
    const QString alphabet = QStringLiteral("<>#x");
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> len(0, 14), pick(0, static_cast<int>(alphabet.size()) - 1);
    for (int round = 0; round < 20000; ++round) {
        QString t;
        for (int n = len(rng); n > 0; --n) t += alphabet[pick(rng)];
        ASSERT_EQ(UnwrapHashTags(t), unwrapByTheRules(t)) << t.toStdString();
    }
}

// The highlighting by its rules, one match at a time: each tag is inserted where VisibleToRawIndex
// places it in the text as it grows.
QString highlightByTheRules(const QString& text, const QString& findText, const QString& tag, bool caseSensitive) {
    // findText must not be empty: the match loop moves on by the needle's length and would stay in
    // place.
    QString result = text;
    QString visible = StripTagsForSearch(text);
    QString find = findText;
    auto escape = [](QString s) {
        return s.replace(u'<', QLatin1StringView("&lt;")).replace(u'>', QLatin1StringView("&gt;"));
    };
    // Escaping needs the text sought to occur with its exact letters, even when the search itself
    // ignores case.
    if (text.contains(findText) && (visible.contains(u'<') || visible.contains(u'>'))) {
        visible = escape(visible);
        // The result starts over from the stripped text, so tags taken out for the search do not
        // come back in this case.
        result = visible;
        find = escape(find);
    }
    auto upper = [](QString s) {
        // Going character by character keeps the length, so a position in hay is the same position
        // in visible. QString's own toUpper may lengthen a text, as "ß" becomes "SS".
        for (QChar& c : s) c = c.toUpper();
        return s;
    };
    const QString hay = caseSensitive ? visible : upper(visible);
    const QString needle = caseSensitive ? find : upper(find);
    const QString open = u'<' + tag + u'>', close = QLatin1StringView("</") + tag + u'>';
    qsizetype from = 0, afterClose = 0;
    for (qsizetype at; (at = hay.indexOf(needle, from)) >= 0; from = at + needle.size()) {
        // VisibleToRawIndex counts from 1 and gives 0 when there is no such position; hence the "+
        // 1" here and the "- 1" at the insertions.
        const int rawOpen = VisibleToRawIndex(result, int(at + 1));
        if (rawOpen == 0) break;
        // The limit keeps a match that directly follows another out of the first one's closing
        // tag. In "ab<i>ab</i>" the second "ab" maps to index 6, in front of the first "</hi>";
        // afterClose is 11, so the tag opens behind it.
        result.insert(std::max<qsizetype>(rawOpen - 1, afterClose), open);
        // Looked up only after the opening tag is in, since that insertion shifts the raw position
        // of the match's end.
        const int rawClose = VisibleToRawIndex(result, int(at + 1 + needle.size()));
        if (rawClose == 0) break;
        result.insert(rawClose - 1, close);
        afterClose = rawClose - 1 + close.size();
    }
    return result;
}

TEST(ExHTMLUtil, HighlightingInOnePassFollowsTheRules) {
    const QString alphabet = QStringLiteral("<>/aAbB& ");
    // The seed differs from run to run, so the trace prints it; putting that number here repeats a
    // failing run.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // The length of the text sought starts at 1, as highlightByTheRules would not end on an empty
    // one.
    std::uniform_int_distribution<int> len(0, 18), findLen(1, 3), pick(0, static_cast<int>(alphabet.size()) - 1);
    for (int round = 0; round < 20000; ++round) {
        QString t, f;
        for (int n = len(rng); n > 0; --n) t += alphabet[pick(rng)];
        for (int n = findLen(rng); n > 0; --n) f += alphabet[pick(rng)];
        const bool caseSensitive = round % 2 == 0;
        QString out;
        InsertHighlightTags(t, f, S("hi"), out, caseSensitive);
        ASSERT_EQ(out, highlightByTheRules(t, f, S("hi"), caseSensitive))
            << t.toStdString() << " / " << f.toStdString() << " / " << caseSensitive;
    }
}

TEST(ExHTMLUtil, VisiblePositions) {
    EXPECT_EQ(StripTagsForSearch(S("a<b>c</b>d")), S("acd"));
    EXPECT_EQ(StripTagsForSearch(S("a>b<c>d")), S("a>b<c>d"));  // a ">" before the "<" stops the walk
    EXPECT_EQ(StripTagsForSearch(S("a<b")), S("a<b"));
    struct Case {
        const char* text;
        int n;
        int pos;
    };
    // A position is where the text stands after n - 1 visible characters, before any tag found
    // there: in "a<b>c" the second gives 2, the "<", not 5. One past the last character is still
    // valid, so "abc" gives 4 for 4 and 0 for 5.
    const Case cases[] = {
        {"abc", 1, 1}, {"abc", 2, 2}, {"abc", 4, 4}, {"abc", 5, 0}, {"a<b>c", 2, 2}, {"a<b>c", 3, 6}, {"", 1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(VisibleToRawIndex(S(c.text), c.n), c.pos) << c.text << " " << c.n;
}

}  // namespace
