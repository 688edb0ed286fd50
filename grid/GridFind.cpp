// The grid's cell search without a widget: matching one text and walking a range.
#include "grid/GridFind.h"

#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"
#include "controls/TextCase.h"

namespace gridfind {

namespace {

char16_t asciiUpper(char16_t u) { return (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u; }

// Whether every character is below 0x80; one pass without an early exit, which vectorises.
bool isAscii(QStringView Text) {
    char16_t any = 0;
    const char16_t* p = Text.utf16();
    for (qsizetype i = 0, n = Text.size(); i < n; ++i) any |= p[i];
    return any < 0x80;
}

// Whether the key stands at Text, Text's ASCII letters upper-cased as compared (the key is
// upper-cased already).
bool foldedAt(const char16_t* Text, const char16_t* Key, qsizetype KeyLength) {
    for (qsizetype j = 0; j < KeyLength; ++j)
        if (asciiUpper(Text[j]) != Key[j]) return false;
    return true;
}

}  // namespace

CellMatcher::CellMatcher(const QString& Text, TFindParams Params)
    : matchCase_(Params.contains(fnMatchCase)),
      full_(Params.contains(fnMatchFull)),
      start_(Params.contains(fnMatchStart)),
      strip_(Params.contains(fnIgnoreHTMLTags)),
      regular_(Params.contains(fnMatchRegular)) {
    key_ = matchCase_ ? Text : textcase::charUpper(Text);
    emptyCells_ = key_ == QStringLiteral("\"\"");
    asciiKey_ = isAscii(key_);
    if (regular_ && !emptyCells_ && !Text.isEmpty()) {
        // An expression that does not compile matches no cell.
        try {
            expression_ = std::make_unique<FilterExpression>(Text, matchCase_);
        } catch (...) {
            expression_.reset();
        }
    }
}

CellMatcher::~CellMatcher() = default;
CellMatcher::CellMatcher(CellMatcher&&) noexcept = default;
CellMatcher& CellMatcher::operator=(CellMatcher&&) noexcept = default;

bool CellMatcher::Matches(const QString& CellText) const {
    const QString& text = strip_ && CellText.contains(u'<') ? (buffer_ = StripHTMLTags(CellText)) : CellText;
    if (emptyCells_) return text.isEmpty();
    if (key_.isEmpty()) return false;
    if (regular_) {
        if (!expression_) return false;
        try {
            return expression_->matches(text);
        } catch (...) {
            return false;
        }
    }
    QStringView t(text);
    if (!matchCase_) {
        if (isAscii(text)) {
            // Upper-cased, an ASCII text stays ASCII: a key with other characters is not in it.
            if (!asciiKey_) return false;
            // ASCII on both sides: the text is compared where it lies, its letters folded as read.
            const qsizetype n = text.size(), m = key_.size();
            const char16_t* s = QStringView(text).utf16();
            const char16_t* k = QStringView(key_).utf16();
            if (full_) return n == m && foldedAt(s, k, m);
            if (start_) return n >= m && foldedAt(s, k, m);
            for (qsizetype i = 0; i + m <= n; ++i)
                if (asciiUpper(s[i]) == k[0] && foldedAt(s + i + 1, k + 1, m - 1)) return true;
            return false;
        }
        buffer_ = textcase::charUpper(text);
        t = QStringView(buffer_);
    }
    if (full_) return t == QStringView(key_);
    if (start_) return t.startsWith(key_);
    return t.contains(key_);
}

}  // namespace gridfind
