#pragma once
// What a text looks like on screen against what it holds: characters drawn as nothing, characters
// that turn the order the others are drawn in, marks that sit on no letter, and texts that look
// alike while their characters differ (judged by ICU's spoof checker). Topics, project names and
// file names are refused by these where a reader would take one text for another.
#include <QString>

namespace looks {

// Embeddings, overrides, isolates and the direction marks: what follows them is drawn in another
// order than it is stored.
bool isDirectionControl(char32_t c);
// Format characters and the other default-ignorables (zero-width space and joiners, word joiner,
// byte-order mark, soft hyphen, variation selectors, fillers): drawn as nothing at all.
bool isInvisible(char32_t c);

enum class Hidden { None, Direction, Invisible, StrayMark };
enum Kinds : unsigned { kDirection = 1, kInvisible = 2, kStrayMark = 4, kAllKinds = 7 };

struct Found {
    qsizetype at = -1;  // UTF-16 index in the text, -1 when nothing was found
    Hidden kind = Hidden::None;
};

// The first character of `text` of the given kinds. A stray mark is a combining mark (not an
// enclosing one) that sits on no letter: at the start, or on a digit, a blank, a sign or a symbol,
// where it reads as part of that character ("1" with an accent over it beside "1").
Found firstHidden(const QString& text, unsigned kinds);

// The character at `at` (a whole surrogate pair) and its place counted in characters from 1.
char32_t codeAt(const QString& text, qsizetype at);
qsizetype characterNumber(const QString& text, qsizetype at);
// "U+200B", as messages name a character that cannot be quoted.
QString code(char32_t c);
// The character firstHidden found at `at`: "an invisible character (U+200B)", "a character that
// changes the writing direction (U+202E)", "a combining mark on no letter (U+0301)".
QString describe(const QString& text, qsizetype at);
// The text for a message: every direction control and invisible character named by its code in
// angle brackets, never quoted bare.
QString shown(const QString& text);

// Unicode's composed form: "Café" typed with a composed "é" or with "e" and an accent is one name.
QString nfc(const QString& text);

// ICU's skeleton of a text: two texts a reader may take for each other have the same skeleton.
QString skeleton(const QString& text);

// Where two texts first differ, counted in characters from 1, and the two characters there (0 for
// the text that has ended).
struct Difference {
    qsizetype character = 0;
    char32_t first = 0;
    char32_t second = 0;
};
Difference firstDifference(const QString& first, const QString& second);
// "U+0435 where the other has U+0065".
QString describeDifference(const Difference& d, const QString& other);

}  // namespace looks
