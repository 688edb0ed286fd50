// The text helpers against a plain step-by-step model of the shortening and the word wrap.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <random>
#include <vector>

#include "treeview/LazyTrees.Utils.h"

using plat::TRect;

namespace {

// Characters of different widths, each 3..9 pixels: a prefix is never narrower than a shorter one.
struct WidthMeasure : lazytree::ITextMeasure {
    // The width depends on the code alone: 'a' is 97, 97 % 7 = 6, so 9 pixels; 'b' takes 3, and a
    // dot 7.
    static int CharWidth(QChar c) { return 3 + c.unicode() % 7; }
    static int Width(const QString& s) {
        int w = 0;
        for (QChar c : s) w += CharWidth(c);
        return w;
    }
    int TextWidth(const QString& text) override { return Width(text); }
    // Only widens or deepens the rectangle, so the size it arrives with acts as a minimum, even
    // for an empty text.
    void CalcRect(const QString& text, TRect& bounds, unsigned) override {
        bounds.Right = std::max(bounds.Right, bounds.Left + Width(text));
        bounds.Bottom = std::max(bounds.Bottom, bounds.Top + 14);
    }
};

// The shortening, step by step as described: binary search on the kept characters.
QString ModelEllipsis(const QString& text, int width, int ellipsisWidth) {
    if (text.isEmpty() || width <= 0) return {};
    // Zero asks for the measured width of the three dots, 21 pixels here.
    if (ellipsisWidth == 0) ellipsisWidth = WidthMeasure::Width(QStringLiteral("..."));
    int low = 0, high = int(text.size());
    while (high > low) {
        // Rounds up so the search ends: with low 3 and high 4 it tries 4, while rounding down
        // would try 3 again and again.
        const int n = (low + high + 1) / 2;
        if (ellipsisWidth + WidthMeasure::Width(text.left(n)) <= width)
            low = n;
        else
            high = n - 1;
    }
    // The search adds the dots' width even to the whole text, so "ab" (12 pixels) comes back whole
    // only from width 33; at 32 it becomes "a...".
    if (low >= text.size()) return text;
    // The comparison is strict: a width equal to the dots' gives an empty text, and one pixel more
    // can give the dots alone.
    if (ellipsisWidth < width) return text.left(low) + QStringLiteral("...");
    return {};
}

// The word wrap, step by step as described (the measured width of a piece is at least 1: the
// measuring rectangle starts one pixel wide).
QString ModelWrap(const QString& text, int maxWidth, bool rtl) {
    int first = 0, last = int(text.size()) - 1;
    while (first <= last && text[first].unicode() <= 32) ++first;
    while (last >= first && text[last].unicode() <= 32) --last;
    const QString s = text.mid(first, last - first + 1);
    if (s.isEmpty()) return {};
    // Each space parts two words, so a run of spaces leaves empty words between: "a  b" makes
    // three.
    int count = 1 + int(s.count(u' '));
    std::vector<QString> words(static_cast<size_t>(count));
    // Words are taken from the end of the list. Left to right they are stored reversed, so the
    // first word is taken first; right to left the last word is.
    int w = rtl ? 0 : count - 1;
    for (QChar c : s) {
        if (c == u' ')
            w += rtl ? 1 : -1;
        else
            words[size_t(w)] += c;
    }
    auto width = [](const QString& t) { return std::max(1, WidthMeasure::Width(t)); };
    auto piece = [&](const QString& word, int n) { return rtl ? word.right(n) : word.left(n); };
    // Kept from one line to the next, since the length of the last split decides how the next one
    // is made.
    int splitLength = int(s.size());
    QString result;
    while (count > 0) {
        QString line;
        int inLine = 0;
        while (count > 0) {
            QString& word = words[size_t(count - 1)];
            const QString sep = inLine == 0 ? QString() : QStringLiteral(" ");
            const QString joined = rtl ? word + sep + line : line + sep + word;
            if (width(joined) > maxWidth) {
                if (inLine == 0) {
                    const int length = int(word.size());
                    // After a split down to one character the rest of the word goes on one line,
                    // however wide: "abc" at width 5 gives "a", then "bc".
                    if (splitLength < 2) {
                        splitLength = length;
                    } else {
                        splitLength = length - 1;
                        while (splitLength > 1 && width(piece(word, splitLength)) > maxWidth) --splitLength;
                    }
                    // At least one character is taken, so each pass shortens the word or uses it
                    // up, even where no character fits.
                    const int k = std::max(splitLength, 1);
                    line = rtl ? piece(word, k) + line : line + piece(word, k);
                    word = rtl ? word.left(std::max(length - k, 0)) : word.mid(k);
                    if (word.isEmpty()) --count;
                }
                // A word that did not fit after others is left untouched and starts the next line.
                break;
            }
            line = joined;
            ++inLine;
            --count;
        }
        result += line + u'\n';
    }
    if (result.endsWith(u'\n')) result.chop(1);
    return result;
}

QString RandomText(std::mt19937& rng) {
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-");
    QString t;
    const int lead = int(rng() % 3);
    for (int i = 0; i < lead; ++i) t += rng() % 2 ? u' ' : QChar(9);
    const int n = int(rng() % 40);
    for (int i = 0; i < n; ++i) t += rng() % 6 == 0 ? QChar(u' ') : letters[int(rng() % letters.size())];
    const int trail = int(rng() % 3);
    for (int i = 0; i < trail; ++i) t += rng() % 2 ? u' ' : QChar(10);
    return t;
}

}  // namespace

// Random texts, widths and both reading directions: the helpers give what the step-by-step
// description gives.
TEST(TreeTextShorteningModel, ShorteningAndWrappingFollowTheirStepsOnRandomTexts) {
    // A fixed seed repeats the same texts on every run, so a failing step can be found again.
    std::mt19937 rng(20261214);
    WidthMeasure measure;
    for (int step = 0; step < 600; ++step) {
        const QString text = RandomText(rng);
        // From -5 to 84, so zero and negative widths are tried too.
        const int width = int(rng() % 90) - 5;
        const int ellipsis = rng() % 3 == 0 ? int(rng() % 30) : 0;
        SCOPED_TRACE(QStringLiteral("step %1 text '%2' width %3 ellipsis %4")
                         .arg(step)
                         .arg(text)
                         .arg(width)
                         .arg(ellipsis)
                         .toStdString());
        ASSERT_EQ(lazytree::EllipsisText(measure, text, width, ellipsis), ModelEllipsis(text, width, ellipsis));
        for (bool rtl : {false, true}) {
            // The left edge is not zero, so taking the right edge for the width would show.
            const TRect bounds{7, 3, 7 + width, 40};
            ASSERT_EQ(lazytree::WordWrapText(measure, text, bounds, rtl, 0), ModelWrap(text, width, rtl))
                << (rtl ? "right-to-left" : "left-to-right");
        }
    }
}

