// The grid's cell search without a widget: matching one text and walking a range.
#include "grid/GridFind.h"

#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"
#include "controls/TextCase.h"

namespace gridfind {

CellMatcher::CellMatcher(const QString& Text, TFindParams Params)
    : matchCase_(Params.contains(fnMatchCase)),
      full_(Params.contains(fnMatchFull)),
      start_(Params.contains(fnMatchStart)),
      strip_(Params.contains(fnIgnoreHTMLTags)),
      regular_(Params.contains(fnMatchRegular)) {
    key_ = matchCase_ ? Text : textcase::charUpper(Text);
    emptyCells_ = key_ == QStringLiteral("\"\"");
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
        // Upper-cased into a reused buffer: most cells are ASCII and need no new string.
        const qsizetype n = text.size();
        const QChar* src = text.constData();
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i) ascii = src[i].unicode() < 0x80;
        if (ascii) {
            // In place when the text is the stripped copy already held in the buffer.
            if (&text != &buffer_) buffer_.resize(n);
            QChar* dst = buffer_.data();
            for (qsizetype i = 0; i < n; ++i) {
                const char16_t u = src[i].unicode();
                dst[i] = QChar(char16_t((u >= u'a' && u <= u'z') ? u - 32 : u));
            }
        } else {
            buffer_ = textcase::charUpper(text);
        }
        t = QStringView(buffer_);
    }
    if (full_) return t == QStringView(key_);
    if (start_) return t.startsWith(key_);
    return t.contains(key_);
}

}  // namespace gridfind
