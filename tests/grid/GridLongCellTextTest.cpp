// A cell holding a long text (a table pasted into one cell, a topic of a hundred thousand
// characters): painting the grid measures and shapes what the cell shows, whatever the cell holds,
// and shows what a shorter text reaching past the cell shows.
#include "grid/ExCGrid.h"
#include "platform/TextShapeCache.h"

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

QString topic(int n) {
    QString t;
    for (int i = 0; i < n; ++i) t += (i % 9 == 8) ? QChar(u'/') : QChar(u'a' + (i * 7) % 26);
    return t;
}
QString words(int n) { return QStringLiteral("lorem ipsum dolor sit amet, ").repeated(n / 28 + 1).left(n); }
QString lines(int n) { return QStringLiteral("line of a list\r\n").repeated(n / 16 + 1).left(n); }

struct Case {
    const char* name;
    QString (*text)(int n);
    bool wordWrap, multiline, ellipsis;
    TAlignment alignment;
};

const Case kCases[] = {
    {"wrapped (the grids' default)", topic, true, false, false, taLeftJustify},
    {"wrapped words", words, true, false, false, taLeftJustify},
    {"one line", topic, false, false, false, taLeftJustify},
    {"one line with an ellipsis", topic, false, false, true, taLeftJustify},
    {"one line right-aligned", topic, false, false, false, taRightJustify},
    {"one line centred", topic, false, false, false, taCenter},
    {"wrapped with an ellipsis", topic, true, false, true, taLeftJustify},
    {"many lines of a multi-line cell", lines, false, true, false, taLeftJustify},
};

// The same glyphs in the same places, each picture with its own fraction of a pixel: the end of a
// right-aligned line drawn alone sits up to a pixel's fraction beside the same end drawn within
// the whole line. A glyph out of place differs by much more.
bool sameUpToAFraction(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) >= 128) return false;
    return true;
}

struct Shown {
    TExColumnGrid g;
    explicit Shown(const Case& c) {
        SetConfiguratorFormValues(g);
        g.Loaded();
        g.SetColCount(3);
        g.SetRowCount(6);
        for (int col = 0; col < 3; ++col) g.Columns().Items(col).SetWidth(120);
        g.Columns().Items(1).SetAlignment(c.alignment);
        g.SetDefaultRowHeight(40);
        g.SetWordWrap(c.wordWrap);
        g.SetMultilinecells(c.multiline);
        g.SetEnhTextSize(c.ellipsis);
        g.resize(400, 260);
        g.show();
        QApplication::processEvents();
    }
    QImage paint(const QString& text) {
        g.SetCells(1, 1, text);
        return g.viewport()->grab().toImage();
    }
};

TEST(GridLongCellText, PaintingMeasuresWhatTheCellShows) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Shown s(c);
        (void)s.paint(QString());  // the grid's own texts and lines, shaped once
        const auto work = [&](int n) {
            const uint64_t before = plat::TextCharsShaped();
            (void)s.paint(c.text(n));
            return plat::TextCharsShaped() - before;
        };
        const uint64_t tenThousand = work(10'000);
        const uint64_t hundredThousand = work(100'000);
        // The page's own texts and some times what the cell holds.
        EXPECT_LE(hundredThousand, 20'000u);
        EXPECT_LE(hundredThousand, tenThousand + 256);
    }
}

TEST(GridLongCellText, ALongCellShowsWhatAShorterTextPastItsEdgeShows) {
    for (const Case& c : kCases) {
        if (c.alignment == taCenter) continue;  // a centred line keeps its middle, not its start
        SCOPED_TRACE(c.name);
        Shown s(c);
        const QString text = c.text(10'000);
        // Laid out whole, and still past the cell's edges.
        const QString shorter = c.alignment == taRightJustify ? text.right(250) : text.left(250);
        const QImage expected = s.paint(shorter);
        if (c.alignment == taRightJustify)
            EXPECT_TRUE(sameUpToAFraction(s.paint(text), expected));
        else
            EXPECT_EQ(s.paint(text), expected);
        EXPECT_NE(s.paint(QString()), expected);
    }
}

}  // namespace
