/*
 * Finds characters in a text that a reader cannot see or would misread, names them for messages,
 * and reduces texts to forms in which lookalikes compare equal. Scans walk the text through
 * forEachCode, which relies on codeAt to keep surrogate pairs whole, so positions are UTF-16
 * indices while the numbers meant for people count characters. Character classes come from ICU's
 * property tables; the skeletons need ICU's spoof checker, opened at the first use and shared from
 * then on. Where ICU fails, skeleton gives back the text unchanged.
 */
#include "shell/TextLooks.h"

#include <unicode/uchar.h>
#include <unicode/uspoof.h>

#include <memory>
#include <vector>

namespace looks {
namespace {

struct CheckerClose {
    void operator()(USpoofChecker* c) const { uspoof_close(c); }
};

// One checker for the program: opening one reads ICU's confusable data. Reading skeletons does not
// change it, so it serves every caller.
const USpoofChecker* checker() {
    // Built on the first call and kept, failure included: if ICU cannot open the checker, null is
    // stored and later calls do not try again.
    static const std::unique_ptr<USpoofChecker, CheckerClose> one = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, CheckerClose> c(uspoof_open(&status));
        if (U_FAILURE(status)) c.reset();
        return c;
    }();
    return one.get();
}

bool isMark(char32_t c) {
    const int32_t type = u_charType(UChar32(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK;
}

bool isLetter(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_L_MASK) != 0; }

// The characters of a text one by one, a surrogate pair taken whole.
template <typename Visit>
void forEachCode(const QString& text, Visit visit) {
    // The index moves on before the visit, so the callback gets the start of the character;
    // returning false ends the walk. An unpaired surrogate counts as one character of one unit.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype at = i;
        const char32_t c = codeAt(text, at);
        i += c > 0xFFFF ? 2 : 1;
        if (!visit(at, c)) return;
    }
}

}  // namespace

bool isDirectionControl(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_BIDI_CONTROL); }

bool isInvisible(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_charType(UChar32(c)) == U_FORMAT_CHAR;
}

Found firstHidden(const QString& text, unsigned kinds) {
    Found found;
    // The character a following mark sits on: marks on marks go back to it.
    bool onLetter = false;
    forEachCode(text, [&](qsizetype at, char32_t c) {
        Hidden kind = Hidden::None;
        // The order decides the kind reported: direction controls are format characters too and
        // would otherwise come out as merely invisible. A variation selector is a mark by category
        // but is caught as invisible before the mark test.
        if (isDirectionControl(c)) kind = Hidden::Direction;
        else if (isInvisible(c)) kind = Hidden::Invisible;
        else if (isMark(c) && !onLetter) kind = Hidden::StrayMark;
        // Marks leave the flag alone, so both accents in "e" plus two accents pass, while an
        // accent after "1" is stray. A zero-width joiner is neither mark nor letter and clears the
        // flag, so a mark behind it counts as stray.
        if (!isMark(c)) onLetter = isLetter(c);
        const unsigned bit = kind == Hidden::Direction   ? kDirection
                             : kind == Hidden::Invisible ? kInvisible
                             : kind == Hidden::StrayMark ? kStrayMark
                                                         : 0u;
        // A kind the caller did not ask for gives no match and the scan goes on, after the flag
        // above has been brought up to date.
        if (!(bit & kinds)) return true;
        found = {at, kind};
        return false;
    });
    return found;
}

char32_t codeAt(const QString& text, qsizetype at) {
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[at + 1]);
    return c.unicode();
}

// Counts the characters that start before `at` and adds one. With a surrogate pair followed by
// "a", the "a" is at index 2 but is character 2, not 3.
qsizetype characterNumber(const QString& text, qsizetype at) {
    qsizetype n = 0;
    forEachCode(text, [&](qsizetype i, char32_t) {
        if (i >= at) return false;
        ++n;
        return true;
    });
    return n + 1;
}

QString code(char32_t c) {
    // Padded to four digits at least: 0xE9 becomes "U+00E9", while 0x1F600 keeps its five.
    return QStringLiteral("U+%1").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
}

QString describe(const QString& text, qsizetype at) {
    const char32_t c = codeAt(text, at);
    // The last wording is the fallback for whatever is neither a direction control nor invisible,
    // so `at` must be a position that firstHidden reported.
    const char* what = isDirectionControl(c) ? "a character that changes the writing direction"
                       : isInvisible(c)      ? "an invisible character"
                                             : "a combining mark on no letter";
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(what), code(c));
}

QString shown(const QString& text) {
    QString out;
    out.reserve(text.size());
    forEachCode(text, [&](qsizetype at, char32_t c) {
        if (isDirectionControl(c) || isInvisible(c)) out += u'<' + code(c) + u'>';
        else out += text.mid(at, c > 0xFFFF ? 2 : 1);
        return true;
    });
    return out;
}

QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

QString skeleton(const QString& text) {
    const USpoofChecker* c = checker();
    // Without a checker a text is its own skeleton, so comparing skeletons becomes comparing the
    // texts themselves.
    if (!c || text.isEmpty()) return text;
    UErrorCode status = U_ZERO_ERROR;
    const auto* id = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = int32_t(text.size());
    // Asked once for the size, then written: a skeleton may be longer than its text ("m" is "rn").
    const int32_t need = uspoof_getSkeleton(c, 0, id, length, nullptr, 0, &status);
    // With no buffer given, an overflow status is the expected answer to the size question and not
    // a failure.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
    std::vector<UChar> out(size_t(need) + 1);
    // ICU functions do nothing when handed a failure status, so the overflow left by the size
    // question has to be cleared before the real call.
    status = U_ZERO_ERROR;
    uspoof_getSkeleton(c, 0, id, length, out.data(), int32_t(out.size()), &status);
    if (U_FAILURE(status)) return text;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.data()), need);
}

// Walks both texts in step, each with its own index because a pair takes two units in one and
// perhaps one unit in the other. "abc" against "abd" gives character 3 with "c" and "d"; "ab"
// against "abc" gives character 3 with 0 and "c". Equal texts give the place just past their end
// and 0 for both.
Difference firstDifference(const QString& first, const QString& second) {
    Difference d;
    qsizetype i = 0, j = 0;
    for (qsizetype n = 1;; ++n) {
        const char32_t a = i < first.size() ? codeAt(first, i) : 0;
        const char32_t b = j < second.size() ? codeAt(second, j) : 0;
        // A zero alone does not end the walk, since a text may hold U+0000; both indices must have
        // run out.
        if (a != b || (a == 0 && i >= first.size() && j >= second.size())) {
            d = {n, a, b};
            return d;
        }
        i += a > 0xFFFF ? 2 : 1;
        j += b > 0xFFFF ? 2 : 1;
    }
}

QString describeDifference(const Difference& d, const QString& other) {
    const auto name = [](char32_t c) { return c ? code(c) : QStringLiteral("nothing"); };
    return QStringLiteral("%1 where %2 has %3").arg(name(d.first), other, name(d.second));
}

}  // namespace looks
