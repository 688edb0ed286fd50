// Highlighting and marking against a plain matcher: while a text is highlighted the cell shows the
// very text it held, with exactly the occurrences a plain left-to-right search finds wrapped (a cell
// without one stays as it is); taking the highlight off gives the text back unchanged. Texts and search texts are drawn from the
// characters the mini-HTML escapes and the letters of its entity and tag names.
#include "controls/ExHTMLUtil.h"
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <string>

namespace {

// What the renderer shows of a tagged text: the text between tags, each run decoded on its own
// (an entity split by a tag is no entity), and the runs inside the given tag.
struct Shown {
    QString text;
    QStringList runs;
};

Shown render(const QString& S, const QString& Tag) {
    Shown out;
    bool inside = false;
    QString run;
    qsizetype i = 0;
    while (i < S.size()) {
        const qsizetype lt = S.indexOf(u'<', i);
        const QString piece = UnescapeHTMLText(S.mid(i, lt < 0 ? -1 : lt - i), false);
        out.text += piece;
        if (inside) run += piece;
        if (lt < 0) break;
        const qsizetype gt = S.indexOf(u'>', lt);
        if (gt < 0) {
            out.text += S.mid(lt);
            break;
        }
        const QString tag = S.mid(lt + 1, gt - lt - 1).toLower();
        if (tag == Tag) {
            inside = true;
            run.clear();
        } else if (tag == u'/' + Tag && inside) {
            inside = false;
            out.runs << run;
        }
        i = gt + 1;
    }
    return out;
}

// The occurrences a plain search finds, left to right, each search going on after the last match.
QStringList plainMatches(const QString& Text, const QString& Find, bool DoCase) {
    QStringList out;
    if (Find.isEmpty()) return out;
    const Qt::CaseSensitivity cs = DoCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype at = Text.indexOf(Find, 0, cs); at >= 0; at = Text.indexOf(Find, at + Find.size(), cs))
        out << Text.mid(at, Find.size());
    return out;
}

QString randomText(std::mt19937& rng, int maxLen) {
    static const QString kChars = QStringLiteral("aAbmpltgquoh;&<>\"/ e1");
    QString s;
    const int n = std::uniform_int_distribution<int>(0, maxLen)(rng);
    for (int i = 0; i < n; ++i) s += kChars[std::uniform_int_distribution<int>(0, int(kChars.size()) - 1)(rng)];
    return s;
}

}  // namespace

TEST(HighlightRoundTripModel, AHighlightedCellShowsItsTextAndGivesItBack) {
    struct Tagging {
        const char* tag;
        std::function<void(TExStringGrid&, bool, int, int, const QString&)> in;
        std::function<void(TExStringGrid&, int, int)> out;
    };
    const Tagging taggings[] = {
        {"hi", [](TExStringGrid& g, bool cs, int c, int r, const QString& t) { g.HilightInCell(cs, c, r, t); },
         [](TExStringGrid& g, int c, int r) { g.UnHilightInCell(c, r); }},
        {"e", [](TExStringGrid& g, bool cs, int c, int r, const QString& t) { g.MarkInCell(cs, c, r, t); },
         [](TExStringGrid& g, int c, int r) { g.UnMarkInCell(c, r); }},
    };
    for (const Tagging& t : taggings)
        for (uint32_t seed : {2u, 7u, 19u, 43u}) {
            SCOPED_TRACE(std::string(t.tag) + ", seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            TExStringGrid g;
            g.SetColCount(2);
            g.SetRowCount(2);
            for (int step = 0; step < 400; ++step) {
                const QString text = randomText(rng, 12);
                // A search text from the cell's own text half the time, else drawn on its own.
                QString find;
                if (!text.isEmpty() && std::uniform_int_distribution<int>(0, 1)(rng)) {
                    const int from = std::uniform_int_distribution<int>(0, int(text.size()) - 1)(rng);
                    find = text.mid(from, std::uniform_int_distribution<int>(1, 3)(rng));
                } else {
                    find = randomText(rng, 3);
                }
                const bool doCase = std::uniform_int_distribution<int>(0, 1)(rng);
                const std::string what = "text [" + text.toStdString() + "] find [" + find.toStdString() + "]" +
                                         (doCase ? " case" : " any case");
                g.SetCells(1, 1, text);
                t.in(g, doCase, 1, 1, find);
                const QStringList matches = plainMatches(text, find, doCase);
                if (matches.isEmpty()) {
                    EXPECT_EQ(g.Cells(1, 1), text) << what << ": nothing to tag, the cell stays as it is";
                } else {
                    const Shown shown = render(g.Cells(1, 1), QString::fromLatin1(t.tag));
                    EXPECT_EQ(shown.text, text) << what << " tagged as [" << g.Cells(1, 1).toStdString() << "]";
                    EXPECT_EQ(shown.runs, matches) << what << " tagged as [" << g.Cells(1, 1).toStdString() << "]";
                }
                t.out(g, 1, 1);
                EXPECT_EQ(g.Cells(1, 1), text) << what;
                if (testing::Test::HasFailure()) return;
            }
        }
}

// An occurrence is one the user sees: a search text that only the escaped form of a "&" holds is
// none, and one next to a "&" is wrapped without splitting it.
TEST(HighlightRoundTripModel, ASearchTextInsideAnEscapedCharacterIsNoOccurrence) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetCells(1, 1, "R&D");
    g.HilightInCell(false, 1, 1, "amp");
    EXPECT_EQ(g.Cells(1, 1), "R&D");
    g.SetCells(1, 1, "a&b");
    g.HilightInCell(false, 1, 1, "a");
    EXPECT_EQ(g.Cells(1, 1), "<hi>a</hi>&amp;b");
    g.UnHilightInCell(1, 1);
    EXPECT_EQ(g.Cells(1, 1), "a&b");
}
