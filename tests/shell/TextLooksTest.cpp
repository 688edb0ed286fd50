// What reads as another text: characters drawn as nothing, direction controls, marks on no letter,
// and look-alike texts as ICU's spoof checker judges them.
#include "shell/TextLooks.h"

#include <gtest/gtest.h>

namespace {

// Taken as they are: a leading U+FEFF is a character of the text, not a byte-order mark.
QString u(const char16_t* s) { return QStringView(s).toString(); }

// Each row gives a text, the kinds to look for and the index of the first match. The index counts
// UTF-16 units from 0, and a match of a kind not asked for is passed over: in a, U+200B, b,
// U+202E, asking for direction controls alone gives 3, not 1.
TEST(TextLooks, FindsTheFirstHiddenCharacterOfTheKindsAsked) {
    const struct {
        const char* name;
        QString text;
        unsigned kinds;
        qsizetype at;  // -1: none
        const char* described;
    } cases[] = {
        {"plain text", u(u"cmd/set"), looks::kAllKinds, -1, nullptr},
        {"right-to-left override", u(u"cmd/\u202Etes"), looks::kAllKinds, 4,
         "a character that changes the writing direction (U+202E)"},
        {"left-to-right embedding", u(u"a\u202Ab"), looks::kAllKinds, 1,
         "a character that changes the writing direction (U+202A)"},
        {"first strong isolate", u(u"a\u2068b"), looks::kAllKinds, 1,
         "a character that changes the writing direction (U+2068)"},
        {"pop directional isolate", u(u"a\u2069"), looks::kAllKinds, 1,
         "a character that changes the writing direction (U+2069)"},
        {"right-to-left mark", u(u"a\u200Fb"), looks::kAllKinds, 1,
         "a character that changes the writing direction (U+200F)"},
        {"zero-width space", u(u"cmd/se\u200Bt"), looks::kAllKinds, 6, "an invisible character (U+200B)"},
        {"word joiner", u(u"\u2060x"), looks::kAllKinds, 0, "an invisible character (U+2060)"},
        {"byte-order mark", u(u"x\uFEFF"), looks::kAllKinds, 1, "an invisible character (U+FEFF)"},
        {"soft hyphen", u(u"se\u00ADt"), looks::kAllKinds, 2, "an invisible character (U+00AD)"},
        {"combining grapheme joiner", u(u"e\u034F"), looks::kAllKinds, 1, "an invisible character (U+034F)"},
        {"Hangul filler", u(u"a\u3164"), looks::kAllKinds, 1, "an invisible character (U+3164)"},
        {"tag beyond the first plane", QStringLiteral("ab") + QString::fromUcs4(U"\U000E0041") + QStringLiteral("c"),
         looks::kAllKinds, 2, "an invisible character (U+E0041)"},
        {"accent at the start", u(u"\u0301set"), looks::kAllKinds, 0, "a combining mark on no letter (U+0301)"},
        {"accent on a digit", u(u"Line 1\u0301"), looks::kAllKinds, 6, "a combining mark on no letter (U+0301)"},
        {"accent on a slash", u(u"cmd/\u0301set"), looks::kAllKinds, 4, "a combining mark on no letter (U+0301)"},
        {"accent on a blank", u(u"a \u0300"), looks::kAllKinds, 2, "a combining mark on no letter (U+0300)"},
        {"second accent on a digit", u(u"1\u0301\u0302"), looks::kAllKinds, 1,
         "a combining mark on no letter (U+0301)"},
        // Marks on letters are how many scripts are written.
        {"accent on a letter", u(u"Cafe\u0301"), looks::kAllKinds, -1, nullptr},
        {"two marks on a letter", u(u"e\u0301\u0323"), looks::kAllKinds, -1, nullptr},
        {"Devanagari", u(u"\u0928\u092E\u0938\u094D\u0924\u0947"), looks::kAllKinds, -1, nullptr},
        {"Thai", u(u"\u0E19\u0E49\u0E33"), looks::kAllKinds, -1, nullptr},
        {"Arabic with vowel marks", u(u"\u0643\u064E\u062A\u064E\u0628\u064E"), looks::kAllKinds, -1, nullptr},
        // A keycap is drawn around its digit, not as part of it.
        {"enclosing keycap", u(u"1\u20E3"), looks::kAllKinds, -1, nullptr},
        {"blanks of other widths are seen", u(u"a\u00A0b\u3000c"), looks::kAllKinds, -1, nullptr},
        // Only the kinds asked for.
        {"invisible not asked", u(u"a\u200Bb\u202E"), looks::kDirection, 3,
         "a character that changes the writing direction (U+202E)"},
        {"direction not asked", u(u"a\u202Eb\u200B"), looks::kInvisible, 3, "an invisible character (U+200B)"},
        {"stray mark not asked", u(u"1\u0301"), looks::kDirection | looks::kInvisible, -1, nullptr},
        {"marks only", u(u"a\u200B1\u0301"), looks::kStrayMark, 3, "a combining mark on no letter (U+0301)"},
    };
    // Every row runs under its own name, so a failure names the character concerned.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A mark is judged by what it finally stands on, not just by the character before it:
        // after the digit 1, two accents count as stray from the first one, while two marks on the
        // letter e are both accepted.
        const looks::Found f = looks::firstHidden(c.text, c.kinds);
        EXPECT_EQ(f.at, c.at);
        // Rows that expect no match have no description, and describe is not called for them
        // because -1 is no position in the text.
        if (c.described) EXPECT_EQ(looks::describe(c.text, f.at), QString::fromUtf8(c.described));
    }
}

// Positions inside a string and the numbers shown to a user differ: the first count UTF-16 units
// from 0, the second count whole characters from 1.
TEST(TextLooks, CountsCharactersAndNamesHiddenOnesByCode) {
    const QString text = QString::fromUcs4(U"a\U0001F600b\u200Bc");
    EXPECT_EQ(looks::characterNumber(text, 0), 1);
    // The emoji fills units 1 and 2, so b is unit 3 but only the third character, after a and the
    // emoji.
    EXPECT_EQ(looks::characterNumber(text, 3), 3);  // after a pair, one character
    EXPECT_EQ(looks::characterNumber(text, 4), 4);
    // Only the hidden character is replaced by its code in angle brackets; the emoji, though also
    // outside plain ASCII, stays as it is.
    EXPECT_EQ(looks::shown(text), QString::fromUcs4(U"a\U0001F600b<U+200B>c"));
    EXPECT_EQ(looks::shown(u(u"\u202Eab")), QStringLiteral("<U+202E>ab"));
    EXPECT_EQ(looks::code(0x200B), QStringLiteral("U+200B"));
    // Codes have at least four hexadecimal digits and grow to five when needed.
    EXPECT_EQ(looks::code(0xE0041), QStringLiteral("U+E0041"));
}

// Two texts look alike when their skeletons are equal. The lower rows guard against going too far:
// a change of case, an added accent or a trailing blank is visible and must keep the texts apart.
TEST(TextLooks, TheSpoofCheckersSkeletonTellsLookAlikesApart) {
    const struct {
        const char* name;
        QString first, second;
        bool alike;
    } cases[] = {
        {"Cyrillic e", u(u"cmd/set"), u(u"cmd/s\u0435t"), true},
        {"Cyrillic a", u(u"Plant Line 1"), u(u"Pl\u0430nt Line 1"), true},
        {"composed and decomposed", u(u"Caf\u00E9"), u(u"Cafe\u0301"), true},
        {"rn and m", u(u"plant/modem"), u(u"plant/rnodem"), true},
        {"l and 1", u(u"Line 1"), u(u"Line l"), true},
        {"case differs", u(u"plant/Level"), u(u"plant/level"), false},
        {"another letter", u(u"cmd/set"), u(u"cmd/get"), false},
        {"accent added", u(u"Cafe"), u(u"Caf\u00E9"), false},
        {"blank added", u(u"a/b"), u(u"a/b "), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the equality of the two skeletons is checked, never their content, which is meant
        // for comparing and not for showing.
        EXPECT_EQ(looks::skeleton(c.first) == looks::skeleton(c.second), c.alike);
    }
}

// The difference is given as a character number counted from 1: in cmd/set the e is number 6. The
// code named first comes from the first text and the one after "where" from the second, so
// swapping the arguments swaps the message.
TEST(TextLooks, NamesTheFirstCharacterWhereTwoTextsDiffer) {
    const struct {
        QString first, second;
        qsizetype character;
        const char* said;
    } cases[] = {
        {u(u"cmd/s\u0435t"), u(u"cmd/set"), 6, "U+0435 where row 1 has U+0065"},
        {QString::fromUcs4(U"\U0001F600x"), QString::fromUcs4(U"\U0001F600y"), 2, "U+0078 where row 1 has U+0079"},
        {u(u"ab"), u(u"abc"), 3, "nothing where row 1 has U+0063"},
        {u(u"abc"), u(u"ab"), 3, "U+0063 where row 1 has nothing"},
    };
    for (const auto& c : cases) {
        // Characters are compared whole: the emoji counts as one, which puts the differing x and y
        // at 2 and not 3. When one text is the beginning of the other, as with ab and abc, the
        // difference lies just past the shorter one, at 3, and its side is described as nothing.
        const looks::Difference d = looks::firstDifference(c.first, c.second);
        EXPECT_EQ(d.character, c.character) << c.said;
        // The caller supplies the name of the second text, here row 1, which goes into the
        // sentence as given.
        EXPECT_EQ(looks::describeDifference(d, QStringLiteral("row 1")), QString::fromUtf8(c.said));
    }
}

}  // namespace
