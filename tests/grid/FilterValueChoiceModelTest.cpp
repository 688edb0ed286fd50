// The filter drop-down's values against a plain matcher: picking a listed value (or checking some)
// shows exactly the rows whose value is that value (one of those), whatever characters the
// values hold, the ones a filter condition reads as operators, wildcards, quotes, groups or the
// wide-text marker among them.
#include "grid/ExGrid.h"

#include <QSet>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The entry the list offers for a value: a value with a blank carries a quoted condition.
QString entryOf(const QString& V) { return V.contains(u' ') ? V + QStringLiteral("=\"") + V + u'"' : V; }

// The value a cell holds for the filter: its text trimmed, a wide text ("|\\" and pairs of
// characters, each pair one 16-bit unit) decoded.
QString valueOf(const QString& Text) {
    QString t = Text.trimmed();
    if (!t.startsWith(QStringLiteral("|\\"))) return t;
    QString out;
    for (qsizetype i = 2; i + 1 < t.size(); i += 2) out += QChar(char16_t(t[i + 1].unicode() + 256 * t[i].unicode()));
    return out;
}

QString randomValue(std::mt19937& rng) {
    static const QString kChars = QStringLiteral("ab A1.,$=<>!*?^&|;()\"\\ -#%'");
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    QString v;
    const int n = pick(1, 5);
    for (int i = 0; i < n; ++i) v += kChars[pick(0, int(kChars.size()) - 1)];
    if (pick(0, 5) == 0) v = u' ' + v;
    if (pick(0, 5) == 0) v += u' ';
    // A value of blanks alone trims to the empty text, which the list offers and a pick reads as no
    // condition at all (every row shows): not drawn here.
    if (v.trimmed().isEmpty()) v += u'a';
    return v;
}

std::string show(const QStringList& l) {
    std::string out;
    for (const QString& s : l) out += "[" + s.toStdString() + "]";
    return out;
}

}  // namespace

TEST(FilterValueChoiceModel, APickedValueShowsExactlyTheRowsHoldingIt) {
    for (uint32_t seed : {5u, 13u, 21u, 34u, 55u, 89u, 144u, 233u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        QStringList pool;
        for (int i = 0; i < 6; ++i) pool << randomValue(rng);
        pool << QStringLiteral("(All)") << QStringLiteral("|\\ab");  // the clear entry's text; the wide-text marker
        TExStringGrid g;
        g.SetColCount(3);
        const int rows = 14;
        g.SetRowCount(rows + 1);
        g.SetFilterDropDownAuto(true);
        QStringList texts;
        for (int r = 1; r <= rows; ++r) {
            texts << pool[pick(0, int(pool.size()) - 1)];
            g.SetCells(1, r, texts.back());
            g.SetCells(2, r, QString::number(r));
        }
        const auto shownRows = [&] {
            QStringList out;
            for (int r = g.FixedRows(); r < g.RowCount(); ++r) out << g.Cells(2, r);
            return out;
        };
        for (int step = 0; step < 40; ++step) {
            // The list as the user sees it when the drop-down opens (all rows shown).
            g.SetFilterActive(false);
            g.Filter().Clear();
            bool any = false;
            ASSERT_TRUE(g.GetColumnFilter(1, any));
            const QStringList entries = g.FilterList();
            ASSERT_TRUE(any);
            ASSERT_EQ(entries.value(0), g.FilterDropDownClear());
            g.DropList()->Items = entries;
            // The values each entry stands for.
            QSet<QString> picked;
            const bool several = pick(0, 2) == 0;
            std::string what;
            g.SetFilterCol(1);
            if (!several) {
                const int i = pick(1, int(entries.size()) - 1);
                for (const QString& t : texts)
                    if (entryOf(valueOf(t)) == entries[i]) picked.insert(valueOf(t));
                what = "pick " + entries[i].toStdString();
                g.FilterSelect(i);
            } else {
                TDropCheckList& list = *g.DropCheckList();
                list.Items = entries;
                list.Checked = QList<bool>(entries.size(), false);
                for (int i = 1; i < entries.size(); ++i) {
                    if (pick(0, 2) != 0) continue;
                    list.Checked[i] = true;
                    for (const QString& t : texts)
                        if (entryOf(valueOf(t)) == entries[i]) picked.insert(valueOf(t));
                    what += "check " + entries[i].toStdString() + "; ";
                }
                if (picked.isEmpty()) continue;
                g.FilterCheck();
            }
            QStringList expected;
            for (int r = 1; r <= rows; ++r)
                if (picked.contains(valueOf(texts[r - 1]))) expected << QString::number(r);
            ASSERT_FALSE(expected.isEmpty()) << what << " stands for no value";
            EXPECT_EQ(shownRows(), expected) << what << " over " << show(texts);
            if (testing::Test::HasFailure()) return;
        }
    }
}

// A wide text is offered as the filter reads it, so picking it shows its row.
TEST(FilterValueChoiceModel, AWideTextValueShowsItsRow) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(4);
    g.SetFilterDropDownAuto(true);
    g.SetCells(1, 1, QStringLiteral("|\\ab"));
    g.SetCells(1, 2, QStringLiteral("x"));
    g.SetCells(1, 3, QStringLiteral("|\\ab"));
    bool any = false;
    ASSERT_TRUE(g.GetColumnFilter(1, any));
    const QString wide = valueOf(QStringLiteral("|\\ab"));
    ASSERT_EQ(g.FilterList(), (QStringList{g.FilterDropDownClear(), "x", wide}));
    g.DropList()->Items = g.FilterList();
    g.SetFilterCol(1);
    g.FilterSelect(2);
    ASSERT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.Cells(1, 1), "|\\ab");
    EXPECT_EQ(g.Cells(1, 2), "|\\ab");
}

// A cell that holds the clear entry's caption is a value like any other when picked further down
// the list; the clear entry at its head still shows every row.
TEST(FilterValueChoiceModel, AValueSpelledAsTheClearEntryShowsItsRowsOnly) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(4);
    g.SetFilterDropDownAuto(true);
    g.SetCells(1, 1, g.FilterDropDownClear());
    g.SetCells(1, 2, "x");
    g.SetCells(1, 3, "y");
    bool any = false;
    ASSERT_TRUE(g.GetColumnFilter(1, any));
    ASSERT_EQ(g.FilterList(), (QStringList{g.FilterDropDownClear(), g.FilterDropDownClear(), "x", "y"}));
    g.DropList()->Items = g.FilterList();
    g.SetFilterCol(1);
    g.FilterSelect(1);
    ASSERT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cells(1, 1), g.FilterDropDownClear());
    g.SetFilterCol(1);
    g.FilterSelect(0);
    EXPECT_EQ(g.RowCount(), 4);
}
