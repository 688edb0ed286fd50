// A long text drawn into a small rectangle: the canvas lays out and shapes what the rectangle
// shows, whatever the text's length, and draws exactly what laying the whole text out draws.
#include "platform/Canvas.h"
#include "platform/Font.h"
#include "platform/TextShapeCache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>

using namespace plat;

namespace {

constexpr int kW = 200, kH = 60;  // the rectangle: a few lines of a few dozen characters

QImage drawn(const QString& text, unsigned flags) {
    QImage img(kW + 40, kH + 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    TCanvas c(&img);
    c.Brush().SetStyle(bsClear);
    c.Font().SetColor(clBlack);
    TRect r = Rect(20, 20, 20 + kW, 20 + kH);
    c.DrawText(text, r, flags);
    return img;
}

// The characters measured and shaped to draw the text.
uint64_t workOf(const QString& text, unsigned flags) {
    const uint64_t before = TextCharsShaped();
    (void)drawn(text, flags);
    return TextCharsShaped() - before;
}

// `n` characters of a topic: levels of eight letters, no blank.
QString topic(int n) {
    QString t;
    for (int i = 0; i < n; ++i) t += (i % 9 == 8) ? QChar(u'/') : QChar(u'a' + (i * 7) % 26);
    return t;
}
QString repeated(const QString& piece, int n) { return piece.repeated(n / piece.size() + 1).left(n); }
QString words(int n) { return repeated(QStringLiteral("lorem ipsum dolor sit amet, "), n); }
QString lines(int n) { return repeated(QStringLiteral("line of a list\r\n"), n); }
QString tabbed(int n) { return repeated(QStringLiteral("key\tvalue\t"), n); }
QString prefixed(int n) { return repeated(QStringLiteral("a&b&&c"), n); }

struct Case {
    const char* name;
    QString (*text)(int n);
    unsigned flags;
    // The short text drawing the same: the start (or the end) of the long one, too short to be cut
    // and wider or taller than the rectangle.
    bool end;
};

// Whether two pictures show the same glyphs in the same places, allowing each its own fraction of
// a pixel: a right-aligned line starts where its own width puts it, and glyphs are placed at
// fractions of pixels, so the end of a line drawn alone sits up to a pixel's fraction beside the
// same end drawn within the whole line. A glyph out of place differs by much more.
bool sameUpToAFraction(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) >= 128) return false;
    return true;
}

const Case kCases[] = {
    {"one line", topic, DT_SINGLELINE | DT_NOPREFIX, false},
    {"one line centred in height", topic, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, false},
    {"one line with an ellipsis", topic, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, false},
    {"right-aligned with an ellipsis", topic, DT_SINGLELINE | DT_RIGHT | DT_END_ELLIPSIS | DT_NOPREFIX, false},
    {"right-aligned", topic, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX, true},
    {"tabs expanded", tabbed, DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX, false},
    {"prefixes", prefixed, DT_SINGLELINE, false},
    {"one word broken by an edit control", topic, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX, false},
    {"one word standing alone on its line", topic, DT_WORDBREAK | DT_NOPREFIX, false},
    {"words wrapped", words, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX, false},
    {"words wrapped, lines ended with dots", words, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX, false},
    {"many short lines", lines, DT_EDITCONTROL | DT_NOPREFIX, false},
    {"many short lines wrapped", lines, DT_WORDBREAK | DT_NOPREFIX, false},
};

TEST(LongText, TheWorkOfADrawingDoesNotGrowWithTheText) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint64_t tenThousand = workOf(c.text(10'000), c.flags);
        const uint64_t hundredThousand = workOf(c.text(100'000), c.flags);
        // A few times what the rectangle holds (some 4 lines of 40 characters): the parts measured
        // before the one that reaches past it, and halving to find a line's end.
        EXPECT_LE(hundredThousand, 20'000u);
        EXPECT_LE(hundredThousand, tenThousand + 256);
        EXPECT_GT(tenThousand, 0u);
    }
    // A centred line keeps its middle.
    const unsigned centred = DT_SINGLELINE | DT_CENTER | DT_NOPREFIX;
    EXPECT_LE(workOf(topic(100'000), centred), 20'000u);
    EXPECT_LE(workOf(topic(1'000'000), centred), workOf(topic(10'000), centred) + 256);
}

TEST(LongText, ALongTextDrawsWhatTheWholeTextDraws) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString text = c.text(10'000);
        // 250 characters are laid out whole, and still reach past the rectangle.
        const QString whole = c.end ? text.right(250) : text.left(250);
        const QImage expected = drawn(whole, c.flags);
        if (c.end)
            EXPECT_TRUE(sameUpToAFraction(drawn(text, c.flags), expected));
        else
            EXPECT_EQ(drawn(text, c.flags), expected);
        // Something is drawn: the comparison is not between two blank pictures.
        EXPECT_NE(expected, drawn(QString(), c.flags));
    }
}

// Where a cut part would not draw as it does within its line, the line is drawn whole: a
// right-to-left run is drawn from its end, so its first letters are not what shows beside the
// left-to-right start.
TEST(LongText, ALineWithRightToLeftLettersIsDrawnWhole) {
    QString hebrew;
    for (int i = 0; i < 2'000; ++i) hebrew += QChar(0x05D0 + (i * 5) % 27);
    const struct {
        const char* name;
        QString text;
        unsigned flags;
    } cases[] = {
        {"a right-to-left run after the start", QStringLiteral("abc ") + hebrew, DT_SINGLELINE | DT_NOPREFIX},
        {"right-aligned, the run before the end", hebrew + QStringLiteral(" 123"),
         DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage painter(kW + 40, kH + 40, QImage::Format_RGB32);
        painter.fill(Qt::white);
        {
            QPainter p(&painter);
            const QFont font = TFont().ToQFont();
            p.setFont(font);
            p.setPen(Qt::black);
            p.setClipRect(QRect(20, 20, kW, kH));
            const QFontMetrics fm(font, &painter);
            const int x = (c.flags & DT_RIGHT) ? 20 + kW - fm.horizontalAdvance(c.text) : 20;
            p.drawText(QPoint(x, 20 + fm.ascent()), c.text);
        }
        EXPECT_EQ(drawn(c.text, c.flags), painter);
    }
}

}  // namespace
