// Sorting: the cell comparison of the sort styles, the row and indexed comparisons, the order the
// partition gives, the unsort and the cross-reference, the group sorts, the frame around a sort
// (column 0, current row, footers, update block) also when a comparison raises, and the depth and
// work of the sort on inputs that defeat a middle pivot.
#include "grid/ExGrid.h"
#include "grid/GridLoadLimits.h"
#include "platform/ImageList.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using testing_support::LocaleScope;

namespace {

QStringList column(TExStringGrid& g, int c, int from = 0) {
    QStringList out;
    for (int r = from; r < g.RowCount(); ++r) out << g.Cells(c, r);
    return out;
}

// A grid of one fixed row; column c holds cols[c - 1] from row 1 on.
void fill(TExStringGrid& g, const std::vector<QStringList>& cols) {
    g.SetColCount(int(cols.size()) + 1);
    g.SetRowCount(1 + int(cols.empty() ? 0 : cols[0].size()));
    for (size_t c = 0; c < cols.size(); ++c)
        for (int i = 0; i < cols[c].size(); ++i) g.SetCells(int(c) + 1, i + 1, cols[c][i]);
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Per column: a style the format hook gives, with prefix and suffix.
struct Format {
    TSortStyle style;
    QString prefix, suffix;
};

}  // namespace

// The cell comparison of texts a (row 1) and b (row 2) in column 1, read through SortLine: the
// rows are exchanged when the comparison gives the sort direction; column 2 breaks a tie one way,
// then the other, so a tie is told from either order.
TEST(ExGridSort, CellComparisonFollowsStyleSettingsAndBlanks) {
    enum Setup { kPlain, kCheckBoxes, kImages };
    struct Case {
        const char* name;
        QString a, b;
        int style;  // -1: none from the hook
        bool autoFormat, ignoreCase;
        TSortDirection dir;
        int expected;
        bool ignoreBlanks = false;
        TSortBlankPosition blankPos = blFirst;
        QString prefix = {}, suffix = {};
        Setup setup = kPlain;
        bool decimalComma = false;
    };
    const Case cases[] = {
        {"numbers by value", "10", "9", -1, true, false, sdAscending, 1},
        {"numbers as text without the automatic style", "10", "9", -1, false, false, sdAscending, -1},
        {"100 after 10 as text", "100", "10", -1, false, false, sdAscending, 1},
        {"a number first meets a text as a number", "5", "abc", -1, true, false, sdAscending, 1},
        {"a text first meets a number as text", "abc", "5", -1, true, false, sdAscending, 1},
        {"case counts by default", "b", "B", -1, true, false, sdAscending, 1},
        {"case ignored", "b", "B", -1, true, true, sdAscending, 0},
        {"no-case style upper-cases ASCII only", QString::fromUtf8("ä"), QString::fromUtf8("Ä"), ssAlphaNoCase, false,
         false, sdAscending, 1},
        {"locale comparison without case", "b", "B", ssAnsiAlphaNoCase, false, false, sdAscending, 0},
        {"dates beside a text with the separator", "12/03/2020", "01/04/2020", -1, true, false, sdAscending, -1},
        {"a date against a text without the separator is text", "12/03/2020", "01-04-2020", -1, true, false,
         sdAscending, 1},
        {"times", "12:30", "9:15", -1, true, false, sdAscending, 1},
        {"date-times", "12/03/2020 10:00", "12/03/2020 9:00", -1, true, false, sdAscending, 1},
        {"financial drops thousand separators", "1,200", "950", ssFinancial, true, false, sdAscending, 1},
        {"numeric stops at a thousand separator", "1,200", "950", ssNumeric, true, false, sdAscending, -1},
        {"decimal comma", "1,5", "1,25", ssNumeric, true, false, sdAscending, 1, false, blFirst, {}, {}, kPlain, true},
        {"prefix and suffix go before the number", "$10 kg", "$9 kg", ssNumeric, true, false, sdAscending, 1, false,
         blFirst, "$", " kg"},
        {"two texts that are no numbers are equal", "abc", "xyz", ssNumeric, true, false, sdAscending, 0},
        {"an unparsable number keeps its leading value", "12abc", "9", ssNumeric, true, false, sdAscending, 1},
        {"html tags ignored", "<b>b</b>", "a", ssHTML, true, false, sdAscending, 1},
        {"short dates day first", "01/04/2020", "12/03/2020", ssShortDateEU, true, false, sdAscending, 1},
        {"short dates month first", "01/04/2020", "12/03/2020", ssShortDateUS, true, false, sdAscending, -1},
        {"unchecked before checked",
         "",
         "",
         ssCheckBox,
         true,
         false,
         sdAscending,
         1,
         false,
         blFirst,
         {},
         {},
         kCheckBoxes},
        {"a check box cell chooses the check-box style",
         "",
         "",
         -1,
         true,
         false,
         sdAscending,
         1,
         false,
         blFirst,
         {},
         {},
         kCheckBoxes},
        {"images by index", "", "", ssImages, true, false, sdAscending, 1, false, blFirst, {}, {}, kImages},
        {"blank last ascending", "", "a", -1, true, false, sdAscending, 1, true, blLast},
        {"blank last descending", "", "a", -1, true, false, sdDescending, -1, true, blLast},
        {"blank first ascending", "", "a", -1, true, false, sdAscending, -1, true, blFirst},
        {"blank first descending", "a", "", -1, true, false, sdDescending, -1, true, blFirst},
        {"blanks count only with IgnoreBlanks", "", "a", -1, true, false, sdAscending, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleScope locale(c.decimalComma ? u',' : u'.', c.decimalComma ? u'.' : u',');
        auto order = [&](const QString& tieA, const QString& tieB) {
            TExStringGrid g;
            plat::TImageList images(16, 16);
            g.SetGridImages(&images);
            fill(g, {{c.a, c.b}, {tieA, tieB}});
            if (c.setup == kCheckBoxes) {
                g.AddCheckBox(1, 1, true, false);
                g.AddCheckBox(1, 2, false, false);
            } else if (c.setup == kImages) {
                g.AddImageIdx(1, 1, 3, 0, 0);
                g.AddImageIdx(1, 2, 1, 0, 0);
            }
            TSortSettings& s = g.SortSettings();
            s.SetAutoFormat(c.autoFormat);
            s.SetIgnoreCase(c.ignoreCase);
            s.SetIgnoreBlanks(c.ignoreBlanks);
            s.SetBlankPos(c.blankPos);
            s.SetDirection(c.dir);
            const int style = c.style;
            const QString prefix = c.prefix, suffix = c.suffix;
            g.OnGetFormat = [style, prefix, suffix](QObject*, int32_t ACol, TSortStyle& st, QString& p, QString& x) {
                if (ACol == 2) {
                    st = ssAlphabetic;
                } else if (style >= 0) {
                    st = TSortStyle(style);
                    p = prefix;
                    x = suffix;
                }
            };
            return g.SortLine(1, 1, 2);
        };
        const int d = c.dir == sdDescending ? -1 : 1;
        // Column 2 alone would exchange the rows in one of the two runs.
        const bool first = order(d > 0 ? "b" : "a", d > 0 ? "a" : "b");
        const bool second = order(d > 0 ? "a" : "b", d > 0 ? "b" : "a");
        const int got = first && second ? d : !first && !second ? -d : 0;
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(first || !second) << "a tie breaks by column 2";
    }
}

// With Full the rows equal in the sort column follow the columns to its right, not those to its
// left; without it they stay where the partition leaves them: for B A B A with the middle row as
// pivot, the partition exchanges the first and the last row and nothing else.
// The boxes compared are those of the rows shown, also while rows above them are hidden (a box
// keeps its state by stored row).
TEST(ExGridSort, ACheckBoxColumnSortsTheShownRowsByTheirOwnBoxesBesideHiddenRows) {
    struct Case {
        const char* name;
        bool autoFormat;  // the automatic style finds the boxes, else the format hook names the style
        TSortDirection direction;
        const char* boxes;  // of the shown rows after the sort
    } cases[] = {
        {"automatic, ascending", true, sdAscending, "00011"},
        {"check-box style, ascending", false, sdAscending, "00011"},
        {"check-box style, descending", false, sdDescending, "11000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        // Stored rows 1..7: x, u, y, v, q, w, z; x, y, q and z checked; x and q hidden.
        fill(g, {{"", "", "", "", "", "", ""}, {"x", "u", "y", "v", "q", "w", "z"}});
        g.AddCheckBoxColumn(1, false, false);
        for (int r : {1, 3, 5, 7}) g.SetCheckBoxState(1, r, true);
        g.HideRow(5);
        g.HideRow(1);
        ASSERT_EQ(column(g, 2, 1), (QStringList{"u", "y", "v", "w", "z"}));
        g.SortSettings().SetAutoFormat(c.autoFormat);
        if (!c.autoFormat)
            g.OnGetFormat = [](QObject*, int32_t ACol, TSortStyle& S, QString&, QString&) {
                if (ACol == 1) S = ssCheckBox;
            };
        g.Sort(1, c.direction);
        std::string boxes;
        for (int r = 1; r < g.RowCount(); ++r) {
            bool on = false;
            EXPECT_TRUE(g.GetCheckBoxState(1, g.RealRowIndex(r), on));
            boxes += on ? '1' : '0';
            EXPECT_EQ(on, g.Cells(2, r) == "y" || g.Cells(2, r) == "z") << "each box stays with its record";
        }
        EXPECT_EQ(boxes, c.boxes);
        g.UnHideRowsAll();
        for (int r = 1; r < g.RowCount(); ++r)
            EXPECT_EQ(g.IsChecked(1, r), QStringList({"x", "y", "q", "z"}).contains(g.Cells(2, r))) << r;
    }
}

TEST(ExGridSort, FullBreaksTiesRightwardsAndWithoutItThePartitionDecides) {
    struct Case {
        const char* name;
        bool full;
        QStringList tags;
    };
    const Case cases[] = {
        {"full", true, {"1", "3", "0", "2"}},
        {"partition order", false, {"3", "1", "2", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        // column 1 left of the sort column, 2 the key, 3 the tag
        fill(g, {{"d", "c", "b", "a"}, {"B", "A", "B", "A"}, {"0", "1", "2", "3"}});
        g.SortSettings().SetFull(c.full);
        g.Sort(2, sdAscending);
        EXPECT_EQ(column(g, 3, 1), c.tags);
        EXPECT_EQ(column(g, 2, 1), (QStringList{"A", "A", "B", "B"}));
    }
    // A hidden column to the right breaks ties as well.
    TExStringGrid g;
    fill(g, {{"B", "A", "B", "A"}, {"x", "x", "x", "x"}, {"4", "3", "2", "1"}});
    g.HideColumn(3);
    g.Sort(1, sdDescending);
    EXPECT_EQ(column(g, 1, 1), (QStringList{"B", "B", "A", "A"}));
    EXPECT_EQ(g.AllGridCells(3, 1) + g.AllGridCells(3, 2) + g.AllGridCells(3, 3) + g.AllGridCells(3, 4), "4231");
}

// The texts sorted are the displayed ones with SortOnVirtualCells, the stored ones without; the
// first two share their key and are told apart by their whole texts.
TEST(ExGridSort, SortsDisplayedOrStoredTexts) {
    struct Case {
        const char* name;
        bool virtualCells, displayEvent;
        QStringList tags;
    };
    const Case cases[] = {
        {"stored, shown unchanged", true, false, {"2", "1", "0"}},
        {"displayed", true, true, {"1", "2", "0"}},
        {"stored, display ignored", false, true, {"2", "1", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, {{"k2222b", "k1111c", "k1111a"}, {"0", "1", "2"}});
        g.SortSettings().SetSortOnVirtualCells(c.virtualCells);
        if (c.displayEvent)
            g.OnGetDisplText = [](QObject*, int32_t ACol, int32_t, QString& Value) {
                // The last letter shown the other way round: a as c, c as a.
                if (ACol != 1 || Value.isEmpty()) return;
                QChar& last = Value[Value.size() - 1];
                last = last == u'a' ? QChar(u'c') : last == u'c' ? QChar(u'a') : last;
            };
        g.Sort(1, sdAscending);
        EXPECT_EQ(column(g, 2, 1), c.tags);
    }
}

// A format event that rewrites the sorted column's cells while the sort runs: the rows are put in
// order by the texts they held when the sort began, also where the sorted column's texts are
// compared after the event.
TEST(ExGridSort, FormatEventRewritingCellsLeavesTheFirstTextsDeciding) {
    TExStringGrid g;
    QStringList words, ties, tags;
    for (int i = 0; i < 300; ++i) {
        // Told apart past the four units a key holds.
        words << QChar(u'a' + i % 2) + QStringLiteral("aaaa") + QChar(u'a' + i % 26) + QChar(u'a' + (i * 7) % 26);
        ties << QString::number(i % 3);
        tags << QString::number(i);
    }
    fill(g, {words, ties});
    // The tags left of the sorted column, compared by no one.
    for (int i = 0; i < 300; ++i) g.SetCells(0, i + 1, tags[i]);
    g.SortSettings().SetSortOnVirtualCells(true);
    g.SortSettings().SetFull(true);
    bool rewritten = false;
    g.OnGetFormat = [&](QObject*, int32_t ACol, TSortStyle& s, QString&, QString&) {
        if (ACol != 2) return;
        // A style compared by more than keys: the rows go through the partition's comparisons.
        s = ssAnsiAlphaCase;
        if (rewritten) return;
        rewritten = true;
        // The last two letters mirrored: the texts' order turned round.
        for (int r = 1; r < g.RowCount(); ++r) {
            QString t = g.Cells(1, r);
            for (qsizetype k = t.size() - 2; k < t.size(); ++k) t[k] = QChar(u'a' + u'z' - t[k].unicode());
            g.SetCells(1, r, t);
        }
    };
    g.Sort(1, sdAscending);
    ASSERT_TRUE(rewritten);
    for (int r = 2; r < g.RowCount(); ++r) {
        const int a = g.Cells(0, r - 1).toInt(), b = g.Cells(0, r).toInt();
        ASSERT_LE(words[a].toStdString(), words[b].toStdString()) << r;
        if (words[a] == words[b]) ASSERT_LE(ties[a].toStdString(), ties[b].toStdString()) << r;
    }
}

// A grid as wide as a grid may be, whose format event is set: rows tied in every column but the
// last are put in order by it, each column's format asked once. (Copying the kept texts for every
// column asked made such a sort run on for as long as the columns squared.)
TEST(ExGridSort, AGridOfAsManyColumnsAsMayBeSortsWithEachFormatAskedOnce) {
    TExStringGrid g;
    g.SetColCount(gridlimits::kMaxCols);
    g.SetRowCount(5);
    const int last = g.ColCount() - 1;
    // Long texts in the sorted column, equal in every row: kept as the store's own while no event
    // has asked for them.
    const QStringList lasts{"c", "a", "d", "b"};
    for (int r = 1; r < g.RowCount(); ++r) {
        g.SetCells(0, r, lasts[r - 1]);
        g.SetCells(1, r, QStringLiteral("the same long text in every row"));
        g.SetCells(last, r, lasts[r - 1]);
    }
    g.SortSettings().SetFull(true);
    std::vector<int> asked(size_t(g.ColCount()), 0);
    g.OnGetFormat = [&](QObject*, int32_t ACol, TSortStyle&, QString&, QString&) { ++asked[size_t(ACol)]; };
    g.Sort(1, sdAscending);
    EXPECT_EQ(column(g, last, 1), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(*std::max_element(asked.begin(), asked.end()), 1);
    EXPECT_EQ(asked[size_t(last)], 1);
}

TEST(ExGridSort, IndexedSortOrdersByEachEntryInItsDirection) {
    TExStringGrid g;
    fill(g,
         {{"b", "a", "b", "a", "a"}, {"x", "x", "x", "x", "x"}, {"x", "x", "x", "x", "x"}, {"1", "3", "2", "2", "10"}});
    g.SortIndexes().LoadFromString("u1;d4");
    g.QSortIndexed();
    EXPECT_EQ(column(g, 1, 1), (QStringList{"a", "a", "a", "b", "b"}));
    EXPECT_EQ(column(g, 4, 1), (QStringList{"10", "3", "2", "2", "1"}));
    EXPECT_EQ(g.SortIndexes().Count(), 2) << "the index list stays";

    // Without Full only the first entry decides; every row is still there.
    TExStringGrid h;
    fill(h, {{"b", "a", "b"}, {"1", "2", "3"}});
    h.SortSettings().SetFull(false);
    h.SortIndexes().LoadFromString("d1;u2");
    h.QSortIndexed();
    EXPECT_EQ(column(h, 1, 1), (QStringList{"b", "b", "a"}));
    QStringList tags = column(h, 2, 1);
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"1", "2", "3"}));
}

TEST(ExGridSort, IndexedSortWithoutIndexesRaisesAndChangesNothing) {
    TExStringGrid g;
    fill(g, {{"c", "a", "b"}, {"1", "2", "3"}});
    g.SortSettings().SetNormalCellsOnly(true);
    EXPECT_THROW(g.QSortIndexed(), EExGridError);
    EXPECT_THROW(g.QuickSortIndexed(1, 3), EExGridError);
    EXPECT_THROW(g.QSortGroupIndexed(), EExGridError);
    try {
        g.QSortIndexed();
    } catch (const EExGridError& e) {
        EXPECT_EQ(e.message(), "No indexes specified for indexed sort");
    }
    EXPECT_EQ(column(g, 1, 1), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(column(g, 2, 1), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(g.UpdateCount(), 0);
}

// Two sorts and the unsort: the order before the first comes back, and the cross-reference answers
// both ways in between, also with rows hidden.
TEST(ExGridSort, UnSortRestoresTheFirstOrderAndTheCrossReferenceAnswers) {
    TExStringGrid g;
    fill(g, {{"c", "e", "a", "d", "b"}, {"3", "1", "5", "2", "4"}});
    g.Sort(1, sdAscending);
    EXPECT_EQ(column(g, 1, 1), (QStringList{"a", "b", "c", "d", "e"}));
    // The row now at 1 ("a") stood at 3; the row that stood at 1 ("c") is now at 3.
    EXPECT_EQ(g.SortedRowIndex(1), 3);
    EXPECT_EQ(g.UnSortedRowIndex(1), 3);
    EXPECT_EQ(g.UnSortedCells(1, 2), "e");
    g.SetUnSortedCells(2, 2, "6");
    EXPECT_EQ(g.Cells(2, 5), "6");
    EXPECT_EQ(g.UnSortedRowIndex(99), 6) << "not remembered: the list's count";
    EXPECT_EQ(g.UnSortedCells(1, 99), "") << "beyond the rows: nothing";

    g.Sort(2, sdDescending);
    EXPECT_EQ(column(g, 2, 1), (QStringList{"6", "5", "4", "3", "2"}));
    g.QUnSort();
    EXPECT_EQ(column(g, 1, 1), (QStringList{"c", "e", "a", "d", "b"}));
    EXPECT_EQ(column(g, 2, 1), (QStringList{"3", "6", "5", "2", "4"}));

    // With row 2 hidden the answers are real rows: the row now at display 1 ("a") stood at
    // display 3, which is real row 4.
    TExStringGrid h;
    fill(h, {{"c", "x", "b", "a"}});
    h.HideRow(2);
    h.Sort(1, sdAscending);
    ASSERT_EQ(column(h, 1, 1), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(h.SortedRowIndex(1), 4);
    EXPECT_EQ(h.SortedRowIndex(3), 1);
    EXPECT_EQ(h.UnSortedRowIndex(3), 1);

    // An empty cross-reference answers the row itself; one row sorts nothing.
    TExStringGrid one;
    one.SetColCount(2);
    one.SetFixedRows(0);
    one.SetRowCount(1);
    one.SetCells(1, 0, "only");
    EXPECT_EQ(one.UnSortedRowIndex(4), 4);
    one.SortByColumn(1);
    EXPECT_EQ(one.SortSettings().Column(), -1);
    EXPECT_EQ(one.SortRowXRef().Count(), 0);
}

// Columns of thousands of rows read in the automatic style and in the number and date styles
// come out in order, each tie broken by the columns to its right: every row's key counts,
// however the column's texts are read.
TEST(ExGridSort, LargeColumnsOfEachKindSortInOrder) {
    LocaleScope locale;
    constexpr int kRows = 5000;
    // Column 1 numbers, 2 short words (many repeat), 3 dates (dd/MM/yyyy), 4 the row's number.
    QStringList numbers, words, dates, tags;
    std::vector<long> numberOf;
    std::vector<int> dateOf;
    for (int i = 0; i < kRows; ++i) {
        const int n = (i * 7919) % 1201 - 600;
        numbers << QString::number(n);
        numberOf.push_back(n);
        QString w;
        for (int k = 0; k < 2 + i % 3; ++k) w += QChar(u'a' + (i * 31 + k * 17) % 5);
        words << w;
        const int day = 1 + (i * 13) % 28, month = 1 + (i * 7) % 12, year = 1990 + (i * 11) % 40;
        dates << QStringLiteral("%1/%2/%3").arg(day, 2, 10, QChar(u'0')).arg(month, 2, 10, QChar(u'0')).arg(year);
        dateOf.push_back(year * 10000 + month * 100 + day);
        tags << QString::number(i);
    }
    // The reference order of rows i and j in column c: -1, 0 or 1.
    auto cmpIn = [&](int c, int i, int j) -> int {
        switch (c) {
            case 1:
                return (numberOf[size_t(i)] > numberOf[size_t(j)]) - (numberOf[size_t(i)] < numberOf[size_t(j)]);
            case 2:
                return sign(QString::compare(words[i], words[j]));
            case 3:
                return (dateOf[size_t(i)] > dateOf[size_t(j)]) - (dateOf[size_t(i)] < dateOf[size_t(j)]);
            default:
                return (i > j) - (i < j);
        }
    };
    for (const bool styled : {false, true})
        for (const int col : {1, 2, 3})
            for (const TSortDirection dir : {sdAscending, sdDescending}) {
                SCOPED_TRACE(std::string(styled ? "styled" : "automatic") + ", column " + std::to_string(col) +
                             (dir == sdAscending ? ", ascending" : ", descending"));
                TExStringGrid g;
                const std::vector<QStringList> cols{numbers, words, dates, tags};
                fill(g, cols);
                g.SortSettings().SetFull(true);
                if (styled)
                    g.OnGetFormat = [](QObject*, int32_t ACol, TSortStyle& st, QString&, QString&) {
                        st = ACol == 2 ? ssAlphabetic : ACol == 3 ? ssDate : ssNumeric;
                    };
                g.Sort(col, dir);
                const int want = dir == sdAscending ? 1 : -1;
                std::vector<int> seen(kRows, 0);
                int prev = -1;
                for (int r = 1; r <= kRows; ++r) {
                    const int row = g.Cells(4, r).toInt();
                    ASSERT_TRUE(row >= 0 && row < kRows && !seen[size_t(row)]) << r;
                    seen[size_t(row)] = 1;
                    ASSERT_EQ(g.Cells(col, r), cols[size_t(col) - 1][row]) << r;
                    if (prev >= 0) {
                        int order = 0;
                        for (int c = col; c <= 4 && order == 0; ++c) order = cmpIn(c, prev, row);
                        ASSERT_EQ(order, -want) << "rows " << r - 1 << " and " << r;
                    }
                    prev = row;
                }
            }
}

// Rows move by one permutation at the end unless someone watches them move; both ways give the
// same order, the same exchanges and the same cross-reference, also when ties make the next
// column's keys be read after rows have begun to move. The larger grid has partitions that look
// at many blocks of rows before their scans meet.
TEST(ExGridSort, RowsMovedOnceOrSwapBySwapEndAlike) {
  for (const int count : {300, 3000})
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "not full");
    SCOPED_TRACE(count);
    QStringList keys, tags;
    for (int i = 0; i < count; ++i) {
        keys << QString::number((i * 7919) % 37);
        tags << QString::number(i);
    }
    std::vector<QStringList> results;
    std::vector<int64_t> swaps, compares;
    std::vector<std::vector<int>> xrefs;
    for (bool watched : {false, true}) {
        TExStringGrid g;
        fill(g, {keys, tags});
        g.SortSettings().SetFull(full);
        g.ShowModified().SetEnabled(true);
        g.SetRowModified(5, true);
        if (watched) g.OnRawCompare = [](QObject*, int32_t, int32_t, int32_t, int32_t&) {};
        g.Sort(1, sdDescending);
        results.push_back(column(g, 2, 1));
        swaps.push_back(g.Swaps());
        compares.push_back(g.Compares());
        std::vector<int> x;
        for (int r = 0; r < g.RowCount(); ++r) {
            x.push_back(g.SortRowXRef().Items(r));
            EXPECT_EQ(g.Cells(2, r), r == 0 ? "" : tags[g.SortRowXRef().Items(r) - 1]) << r;
            EXPECT_EQ(g.GetRowModified(r), g.Cells(2, r) == "4") << r;
        }
        xrefs.push_back(x);
    }
    EXPECT_EQ(results[0], results[1]);
    // Rows all told apart are counted into place without exchanges; the partition's are counted.
    if (!full) {
        EXPECT_EQ(swaps[0], swaps[1]);
        EXPECT_GT(swaps[0], 0);
    }
    // How many comparisons each way needs is its own affair; both count theirs.
    EXPECT_GT(compares[0], 0);
    EXPECT_GT(compares[1], 0);
    EXPECT_EQ(xrefs[0], xrefs[1]);
    if (full)
        for (int i = 1; i < results[1].size(); ++i) {
            const int a = results[1][i - 1].toInt(), b = results[1][i].toInt();
            const int ka = keys[a].toInt(), kb = keys[b].toInt();
            EXPECT_TRUE(ka > kb || (ka == kb && a > b)) << i;
        }
  }
}

// Row heights and the texts of a record wider than the rest go with their rows, whether the
// records take each other's contents or (a wider one among them) the records themselves move.
TEST(ExGridSort, HeightsAndWideRecordsGoWithTheirRows) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "a wider record" : "records alike");
        QStringList keys, tags;
        for (int i = 0; i < 500; ++i) {
            keys << QString::number((i * 7919) % 501);
            tags << QString::number(i + 1);
        }
        TExStringGrid g;
        fill(g, {keys, tags});
        if (wide) {
            g.SetColCount(6);
            g.SetCells(5, 8, "wide");
        }
        for (int r = 1; r < g.RowCount(); r += 3) g.SetRowHeights(r, 20 + r % 7);
        g.Sort(1, sdAscending);
        for (int r = 1; r < g.RowCount(); ++r) {
            const int was = g.Cells(2, r).toInt();
            EXPECT_EQ(g.RowHeights(r), was % 3 == 1 ? 20 + was % 7 : g.DefaultRowHeight()) << r;
            if (wide) EXPECT_EQ(g.Cells(5, r), was == 8 ? "wide" : "") << r;
            if (r > 1) EXPECT_LT(g.Cells(1, r - 1).toInt(), g.Cells(1, r).toInt()) << r;
        }
        EXPECT_EQ(g.RowHeights(0), g.DefaultRowHeight());
    }
}

// Rows equal in the sort column and in the next, the last one, come out in the partition's order
// with its exchanges counted, whether the rows move swap by swap or once: in both directions, with
// numbers and with words in the next column.
TEST(ExGridSort, RowsEqualInBothColumnsTakeThePartitionsOrderMovedEitherWay) {
    for (const TSortDirection dir : {sdAscending, sdDescending})
    for (const bool words : {false, true}) {
        SCOPED_TRACE(dir == sdAscending ? "ascending" : "descending");
        SCOPED_TRACE(words ? "words" : "numbers");
        static const QStringList kWords{"pear", "fig", "app", "fi", "plum", "kiwi", "figs"};
        QStringList keys, tags;
        for (int i = 0; i < 2000; ++i) {
            keys << QString::number((i * 7919) % 37);
            tags << (words ? kWords[(i * 31) % 7] : QString::number((i * 31) % 7));
        }
        std::vector<std::vector<int>> xrefs;
        std::vector<int64_t> swaps;
        for (bool watched : {false, true}) {
            TExStringGrid g;
            fill(g, {keys, tags});
            if (watched) g.OnRawCompare = [](QObject*, int32_t, int32_t, int32_t, int32_t&) {};
            g.Sort(1, dir);
            std::vector<int> x;
            for (int r = 1; r < g.RowCount(); ++r) x.push_back(g.SortRowXRef().Items(r));
            xrefs.push_back(x);
            swaps.push_back(g.Swaps());
            // In order by both columns, the second breaking the first one's ties.
            for (int r = 2; r < g.RowCount(); ++r) {
                const int ka = g.Cells(1, r - 1).toInt(), kb = g.Cells(1, r).toInt();
                const int want = dir == sdAscending ? 1 : -1;
                if (ka != kb) {
                    EXPECT_EQ(ka < kb ? 1 : -1, want) << r;
                    continue;
                }
                const QString ta = g.Cells(2, r - 1), tb = g.Cells(2, r);
                const int c = words ? sign(QString::compare(ta, tb)) : sign(ta.toInt() - tb.toInt());
                EXPECT_NE(c, want == 1 ? 1 : -1) << r;
            }
        }
        EXPECT_EQ(xrefs[0], xrefs[1]);
        EXPECT_EQ(swaps[0], swaps[1]);
        EXPECT_GT(swaps[0], 0);
    }
}

// The rows sorted by their keys alone (all told apart, or ties left to the partition over ranks)
// come out as the partition moving them swap by swap puts them, for every shape of key: values
// that differ in many or few bits, negative and fractional numbers, texts that share long starts
// and are longer than their keys, texts beyond ASCII, folded texts, ties broken by the next column
// or equal in both, ties among a few rows or most rows broken by the next two columns; in both
// directions, with and without Full.
TEST(ExGridSort, KeyOrderedRowsTakeThePartitionsOrderForEveryShapeOfKey) {
    LocaleScope locale;
    struct Shape {
        const char* name;
        std::function<QString(int)> key, tag;
        bool ignoreCase = false;
        std::function<QString(int)> more = {};  // a third column, where given
    };
    const QStringList ends{"", "a", "ab", "abc", "abcd", "abcde", "abcdef", "b", "abcdefgh"};
    const Shape shapes[] = {
        {"distinct whole numbers", [](int i) { return QString::number((i * 7919) % 100'003); },
         [](int i) { return QString::number(i % 5); }},
        {"distinct negative and fractional numbers",
         [](int i) { return QString::number((i * 7919) % 6007 - 3000) + (i % 2 ? ".25" : ""); },
         [](int i) { return QString::number(i % 5); }},
        {"numbers with ties the next column breaks", [](int i) { return QString::number((i * 31) % 97); },
         [](int i) { return QString::number(i); }},
        {"numbers equal in both columns", [](int i) { return QString::number((i * 31) % 97); },
         [](int i) { return QString::number(i % 7); }},
        {"one value everywhere", [](int) { return QStringLiteral("7"); }, [](int i) { return QString::number(i % 3); }},
        {"texts of a shared start longer than their keys",
         [&](int i) { return "item" + ends[(i * 7) % ends.size()] + QString::number((i * 13) % 11); },
         [](int i) { return QString::number(i % 4); }},
        {"distinct texts of a shared start", [](int i) { return "row" + QString::number((i * 7919) % 100'003); },
         [](int i) { return QString::number(i % 2); }},
        {"short texts of every length", [&](int i) { return ends[(i * 5) % ends.size()]; },
         [](int i) { return QString::number(i); }},
        {"texts beyond ASCII",
         [](int i) {
             QString t;
             for (int k = 0; k < 3 + i % 4; ++k) t += QChar(char16_t(0x100 + (i * 7919 + k * 104'729) % 0xD000));
             return t;
         },
         [](int i) { return QString::number(i % 3); }},
        {"folded texts", [&](int i) { return QString(i % 2 ? "Ab" : "aB") + ends[(i * 3) % 5]; },
         [](int i) { return QString::number(i % 6); }, true},
        {"ties among a few rows broken by the next two columns",
         [](int i) { return QString::number(i % 10 == 0 ? i % 70 : 1000 + (i * 7919) % 100'003); },
         [](int i) { return QString::number(i % 3); }, false,
         [&](int i) { return "x" + ends[(i * 5) % ends.size()]; }},
        {"ties among most rows broken by the next two columns", [](int i) { return QString::number((i * 31) % 97); },
         [](int i) { return QString::number(i % 4); }, false,
         [&](int i) { return "y" + ends[(i * 7) % ends.size()] + QString::number(i % 2); }},
        {"ties among most rows broken by short words, then by a third column",
         [](int i) { return QString::number((i * 31) % 97); },
         [&](int i) { return ends[(i * 7) % 5] + (i % 3 ? "s" : ""); }, false,
         [](int i) { return QString::number((i * 7) % 5); }},
        {"ties among most rows broken by words longer than their keys, then by a third column",
         [](int i) { return QString::number((i * 31) % 97); },
         [&](int i) { return (i % 2 ? "a" : "b") + QStringLiteral("bcdefghijk") + ends[(i * 5) % 4]; }, false,
         [](int i) { return QString::number((i * 7) % 5); }},
        // Printable ASCII in every place: keys of eight units leave no room for the rows' places
        // and reach fewer; 50 starts of seven units, each followed by tails of every length.
        {"varied ASCII texts sharing starts longer than the keys reach",
         [](int i) {
             QString t;
             for (int k = 0; k < 7; ++k) t += QChar(char16_t(0x21 + ((i % 50) * 7919 + k * 104'729) % 94));
             for (int k = 0; k < (i * 7) % 9; ++k) t += QChar(char16_t(0x21 + (i * 31 + k * 17) % 94));
             return t;
         },
         [](int i) { return QString::number(i % 3); }},
        {"texts beyond ASCII within one byte", [](int i) {
             QString t;
             for (int k = 0; k < 2 + i % 9; ++k) t += QChar(char16_t(0xA0 + (i * 7919 + k * 104'729) % 0x60));
             return t;
         },
         [](int i) { return QString::number(i % 3); }},
        {"a unit beyond one byte first met after many rows",
         [&](int i) {
             const QString start = i < 1500 ? "ab" : QStringLiteral("a") + QChar(char16_t(0x100 + i % 40));
             return start + ends[(i * 7) % ends.size()] + QString::number(i % 13);
         },
         [](int i) { return QString::number(i % 4); }},
        {"a unit beyond one byte in a start the later rows no longer share",
         [&](int i) {
             const QString start = i < 200 ? QStringLiteral("x") + QChar(char16_t(0x2014)) : QStringLiteral("x");
             return start + ends[(i * 7) % ends.size()] + QString::number(i % 13);
         },
         [](int i) { return QString::number(i % 4); }},
        // Units of a narrow alphabet are ranked by their lowest bits: '`' reads as the zeros
        // beyond a text's end, and texts holding a unit 0 of their own are read as they are.
        {"texts of a narrow alphabet whose least unit reads as zero",
         [](int i) {
             QString t;
             for (int k = 0; k < (i * 7) % 11; ++k) t += QChar(char16_t(u'`' + (i * 31 + k * 17) % (k < 2 ? 3 : 27)));
             return t;
         },
         [](int i) { return QString::number(i % 3); }},
        {"texts with units 0 of their own",
         [](int i) {
             QString t;
             for (int k = 0; k < (i * 7) % 11; ++k)
                 t += QChar(char16_t(k % 3 == 1 && (i / 3) % 2 ? 0 : u'`' + (i * 31 + k * 17) % (k < 2 ? 2 : 27)));
             return t;
         },
         [](int i) { return QString::number(i % 3); }},
        {"folded texts longer than eight units", [&](int i) {
             return QString(i % 2 ? "Ab" : "aB") + ends[(i * 3) % ends.size()] + ends[(i * 5) % ends.size()];
         },
         [](int i) { return QString::number(i % 6); }, true},
    };
    for (const Shape& shape : shapes)
        for (const TSortDirection dir : {sdAscending, sdDescending})
            for (const bool full : {false, true}) {
                SCOPED_TRACE(std::string(shape.name) + (dir == sdAscending ? ", ascending" : ", descending") +
                             (full ? ", full" : ""));
                QStringList keys, tags, more;
                for (int i = 0; i < 3000; ++i) {
                    keys << shape.key(i);
                    tags << shape.tag(i);
                    if (shape.more) more << shape.more(i);
                }
                std::vector<std::vector<int>> xrefs;
                for (const bool watched : {false, true}) {
                    TExStringGrid g;
                    if (shape.more)
                        fill(g, {keys, tags, more});
                    else
                        fill(g, {keys, tags});
                    g.SortSettings().SetFull(full);
                    g.SortSettings().SetIgnoreCase(shape.ignoreCase);
                    if (watched) g.OnRawCompare = [](QObject*, int32_t, int32_t, int32_t, int32_t&) {};
                    g.Sort(1, dir);
                    std::vector<int> x;
                    for (int r = 1; r < g.RowCount(); ++r) x.push_back(g.SortRowXRef().Items(r));
                    xrefs.push_back(std::move(x));
                }
                EXPECT_EQ(xrefs[0], xrefs[1]);
            }
}

// Only the child rows of expanded nodes at the deepest level move; node rows, contracted nodes and
// rows outside nodes stay.
TEST(ExGridSort, GroupSortSortsTheExpandedGroupsOfTheDeepestLevel) {
    TExStringGrid g;
    fill(g, {{"k0", "k1", "k2", "k3", "k4", "k5", "k6"},
             {"A", "A", "A", "B", "B", "B", "C"},
             {"3", "1", "2", "9", "7", "8", "5"}});
    g.Group(2);  // A: rows 1..4, B: rows 5..8, C: rows 9..10; column 3 becomes 2
    ASSERT_EQ(g.RowCount(), 11);
    // The grouping sorted the children; they are dealt out of order again.
    const QStringList dealt = {"3", "1", "2", "", "9", "7", "8"};
    for (int i = 0; i < dealt.size(); ++i)
        if (!dealt[i].isEmpty()) g.SetCells(2, i + 2, dealt[i]);
    g.ContractNode(g.RealRowIndex(5));
    ASSERT_EQ(g.RowCount(), 8);
    g.SortSettings().SetColumn(2);
    g.QSortGroup();
    EXPECT_EQ(column(g, 2, 1), (QStringList{"", "1", "2", "3", "", "", "5"}));
    EXPECT_TRUE(g.IsNode(1));
    EXPECT_TRUE(g.IsNode(5));
    g.ExpandNode(g.RealRowIndex(5));
    EXPECT_EQ(column(g, 2, 6).mid(0, 3), (QStringList{"9", "7", "8"})) << "the contracted group stayed";

    g.SortIndexes().LoadFromString("d2");
    g.QSortGroupIndexed();
    EXPECT_EQ(column(g, 2, 1), (QStringList{"", "3", "2", "1", "", "9", "8", "7", "", "5"}));

    // Words, ordered by their keys alone (the node rows' empty cells among them): each group's
    // rows from its own place on, the first group's too.
    TExStringGrid w;
    fill(w, {{"k0", "k1", "k2", "k3", "k4", "k5", "k6"},
             {"A", "A", "A", "B", "B", "B", "C"},
             {"pear", "fig", "kiwi", "plum", "date", "lime", "apple"},
             {"1", "2", "3", "4", "5", "6", "7"}});
    w.Group(2);
    const QStringList wordsDealt = {"pear", "fig", "kiwi", "", "plum", "date", "lime"};
    for (int i = 0; i < wordsDealt.size(); ++i)
        if (!wordsDealt[i].isEmpty()) w.SetCells(2, i + 2, wordsDealt[i]);
    w.SortSettings().SetColumn(2);
    w.QSortGroup();
    EXPECT_EQ(column(w, 2, 1), (QStringList{"", "fig", "kiwi", "pear", "", "date", "lime", "plum", "", "apple"}));
    // Equal words without Full: the rows equal in every compared column stay within their group.
    w.SetCells(2, 2, "kiwi");
    w.SetCells(2, 7, "date");
    w.SortSettings().SetFull(false);
    w.QSortGroup();
    EXPECT_EQ(column(w, 2, 1), (QStringList{"", "kiwi", "kiwi", "pear", "", "date", "date", "plum", "", "apple"}));
    QStringList tags = column(w, 3, 2).mid(0, 3);
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"1", "2", "3"}));
    tags = column(w, 3, 6).mid(0, 3);
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"4", "5", "6"}));
}

// The frame: with NormalCellsOnly column 0 stays; with MoveRowOnSort the cursor follows its row,
// without it OnRowChanged reports once and the cursor keeps its place; KeepScrollOnSort keeps the
// top row; footer rows stay last.
TEST(ExGridSort, FrameKeepsColumnZeroTheCurrentRowAndTheFooter) {
    struct Case {
        const char* name;
        bool moveRow;
        int row;  // after the sort
        int changes;
    };
    const Case cases[] = {{"cursor follows its row", true, 1, 1}, {"cursor keeps its place", false, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetFixedCols(1);
        fill(g, {{"d", "c", "b", "a", "total"}});
        for (int r = 1; r < g.RowCount(); ++r) g.SetCells(0, r, QString::number(r));
        g.SetFixedFooters(1);
        g.SortSettings().SetNormalCellsOnly(true);
        g.Navigation().SetMoveRowOnSort(c.moveRow);
        std::vector<std::pair<int, int>> changes;
        g.OnRowChanged = [&](QObject*, int32_t from, int32_t to) { changes.push_back({from, to}); };
        g.SetRow(4);  // "a"
        changes.clear();
        g.Sort(1, sdAscending);
        EXPECT_EQ(column(g, 1, 1), (QStringList{"a", "b", "c", "d", "total"}));
        EXPECT_EQ(column(g, 0, 1), (QStringList{"1", "2", "3", "4", "5"}));
        EXPECT_EQ(g.Row(), c.row);
        ASSERT_EQ(int(changes.size()), c.changes);
        EXPECT_EQ(changes[0], std::make_pair(4, c.row));
        EXPECT_EQ(g.UpdateCount(), 0);
    }
    TExStringGrid g;
    g.resize(200, 120);
    QStringList keys;
    for (int i = 0; i < 100; ++i) keys << QString::number(100 - i);
    fill(g, {keys});
    g.Navigation().SetKeepScrollOnSort(true);
    g.SetTopRow(40);
    g.Sort(1, sdAscending);
    EXPECT_EQ(g.TopRow(), 40);
    EXPECT_EQ(g.Cells(1, 1), "1");
}

// A comparison event that raises: the exception reaches the caller and the frame is put back.
TEST(ExGridSort, RaisingCompareEventLeavesTheFrameRestored) {
    TExStringGrid g;
    g.SetFixedCols(1);
    QStringList keys;
    for (int i = 0; i < 200; ++i) keys << QString::number((i * 31) % 200);
    fill(g, {keys});
    for (int r = 0; r < g.RowCount(); ++r) g.SetCells(0, r, QStringLiteral("n%1").arg(r));
    g.FloatingFooter().SetVisible(true);
    ASSERT_EQ(g.FixedFooters(), 1);
    g.SortSettings().SetNormalCellsOnly(true);
    g.OnGetFormat = [](QObject*, int32_t, TSortStyle& s, QString&, QString&) { s = ssCustom; };
    int calls = 0;
    g.OnCustomCompare = [&](QObject*, const QString& a, const QString& b, int32_t& res) {
        if (++calls == 100) throw std::runtime_error("compare failed");
        res = a.toInt() < b.toInt() ? -1 : a.toInt() > b.toInt() ? 1 : 0;
    };
    EXPECT_THROW(g.Sort(1, sdAscending), std::runtime_error);
    EXPECT_EQ(calls, 100);
    EXPECT_EQ(g.UpdateCount(), 0);
    EXPECT_TRUE(g.FloatingFooter().Visible());
    EXPECT_EQ(g.FixedFooters(), 1);
    for (int r = 0; r < g.RowCount(); ++r) EXPECT_EQ(g.Cells(0, r), QStringLiteral("n%1").arg(r)) << r;
    // Every row is still there once.
    QStringList after = column(g, 1, 1);
    QStringList before = keys;
    after.sort();
    before.sort();
    EXPECT_EQ(after, before);
}

// An event that answers at random still leaves a permutation of the rows with the cross-reference
// in step, in both ways of moving rows.
TEST(ExGridSort, InconsistentCompareEventsYieldAPermutation) {
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "swap by swap" : "one permutation");
        TExStringGrid g;
        QStringList keys, tags;
        for (int i = 0; i < 500; ++i) {
            keys << QString::number(i % 7);
            tags << QString::number(i);
        }
        fill(g, {keys, tags});
        g.OnGetFormat = [](QObject*, int32_t ACol, TSortStyle& s, QString&, QString&) {
            s = ACol == 1 ? ssCustom : ssRaw;
        };
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % 3) - 1;
        };
        g.OnCustomCompare = [&](QObject*, const QString&, const QString&, int32_t& res) { res = next(); };
        if (watched)
            g.OnRawCompare = [&](QObject*, int32_t, int32_t r1, int32_t r2, int32_t& res) {
                ASSERT_GE(r1, 1);
                ASSERT_GE(r2, 1);
                ASSERT_LT(r1, g.RowCount());
                ASSERT_LT(r2, g.RowCount());
                res = next() * 1000;
            };
        g.Sort(1, sdAscending);
        for (int r = 1; r < g.RowCount(); ++r) ASSERT_EQ(g.Cells(2, r), tags[g.SortRowXRef().Items(r) - 1]) << r;
        QStringList after = column(g, 2, 1);
        after.sort();
        tags.sort();
        EXPECT_EQ(after, tags);
        EXPECT_LE(g.SortDepth(), 2 * int(std::log2(500.0)) + 1);
    }
}

// Inputs that defeat a middle pivot: an organ pipe and a column where every middle pivot is its
// range's smallest value. The sort stays shallow and its comparisons grow as n log n.
TEST(ExGridSort, MiddlePivotKillersStayShallowAndNLogN) {
    constexpr int n = 1'000'000;
    // The killer: run the partition on places whose values are given as they are first taken as a
    // pivot, the smallest left each time; taking it swaps it with the range's first place.
    std::vector<int> killer(n);
    {
        std::vector<int> at(n);
        std::iota(at.begin(), at.end(), 0);
        int next = 0;
        for (int lo = 0; lo < n; ++lo) {
            const int mid = lo + (n - 1 - lo) / 2;
            killer[size_t(at[size_t(mid)])] = next++;
            std::swap(at[size_t(lo)], at[size_t(mid)]);
        }
    }
    struct Case {
        const char* name;
        std::function<int(int)> value;
    };
    const Case cases[] = {
        {"organ pipe", [](int i) { return i < n / 2 ? i : n - 1 - i; }},
        {"middle pivot killer", [&](int i) { return killer[size_t(i)]; }},
    };
    const double log2n = std::log2(double(n));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(n + 1);
        g.BeginUpdate();
        for (int i = 0; i < n; ++i) g.SetCells(1, i + 1, QString::number(c.value(i)));
        g.EndUpdate();
        g.SortSettings().SetFull(false);
        g.SetCompares(0);
        g.Sort(1, sdAscending);
        EXPECT_LE(g.SortDepth(), 2 * log2n + 1);
        EXPECT_LE(double(g.Compares()), 8 * n * log2n);
        int prev = -1;
        for (int r = 1; r <= n; ++r) {
            const int v = g.Cells(1, r).toInt();
            ASSERT_LE(prev, v) << r;
            prev = v;
        }
    }
}

// The marks a user puts on rows belong to the records: a sort takes the disabled marks, the
// disjunct row flags and the listed cells along, whether the rows move in one pass or swap by swap
// (MoveRowOnSort with a disjunct row selection), so that removing the selected rows afterwards
// removes the records the user picked and no others.
TEST(ExGridSort, RowMarksFollowTheirRecords) {
    for (bool moveRowOnSort : {false, true}) {
        SCOPED_TRACE(moveRowOnSort ? "swap by swap" : "one pass");
        TExStringGrid g;
        fill(g, {{"c", "a", "b", "e", "d"}});
        g.MouseActions().SetDisjunctRowSelect(true);
        g.Navigation().SetMoveRowOnSort(moveRowOnSort);
        g.SetRowSelect(1, true);  // "c"
        g.SetRowSelect(5, true);  // "d"
        g.SetRowEnabled(1, false);  // "c"
        g.SetRowEnabled(4, false);  // "e"
        g.MouseActions().SetDisjunctCellSelect(true);
        g.SetSelectedCells(1, 2, true);  // "a"
        g.SetSelectedCells(1, 4, true);  // "e"
        g.Sort(1, sdAscending);
        ASSERT_EQ(column(g, 1, 1), (QStringList{"a", "b", "c", "d", "e"}));
        for (int r = 1; r < 6; ++r) {
            const QString key = g.Cells(1, r);
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(g.GetRowSelect(r), key == "c" || key == "d");
            EXPECT_EQ(g.GetRowEnabled(r), key != "c" && key != "e");
            EXPECT_EQ(g.SelectedCells(1, r), key == "a" || key == "e");
        }
        g.RemoveSelectedRows();
        EXPECT_EQ(column(g, 1, 1), (QStringList{"a", "b", "e"}));
    }
}

// A handler the sort reaches while it reads keys or asks formats (the shown text, a column's format,
// a check box's check text) that frees the grid or takes rows away ends the sort: nothing touches
// the freed grid, no error leaves the sort, and of the rows left each is whole (its key beside its
// own tag) and none is doubled.
TEST(ExGridSort, AHandlerThatFreesTheGridOrTakesRowsAwayEndsTheSort) {
    using Act = std::function<void()>;
    struct Case {
        const char* name;
        // Sets what the sort needs and the handler that calls the act where the sort reaches it.
        std::function<void(TExStringGrid&, Act)> arm;
        // The call of the act, counted from the sort's start, that acts: a handler asked once for
        // each row acts in the middle of a pass.
        int at = 1;
    };
    const auto styleOf = [](TSortStyle Style) {
        return [Style](QObject*, int32_t ACol, TSortStyle& s, QString&, QString&) {
            if (ACol == 1) s = Style;
        };
    };
    const Case cases[] = {
        {"the shown text of a key",
         [](TExStringGrid& g, Act act) { g.OnGetDisplText = [act](QObject*, int32_t, int32_t, QString&) { act(); }; },
         10},
        {"the sorted column's format",
         [](TExStringGrid& g, Act act) {
             g.OnGetFormat = [act](QObject*, int32_t ACol, TSortStyle&, QString&, QString&) {
                 if (ACol == 1) act();
             };
         }},
        {"the format of the column that breaks ties",
         [](TExStringGrid& g, Act act) {
             g.OnGetFormat = [act](QObject*, int32_t ACol, TSortStyle&, QString&, QString&) {
                 if (ACol == 2) act();
             };
         }},
        {"the shown text of a stored text that reads no number",
         [&](TExStringGrid& g, Act act) {
             g.SetCells(1, 7, QStringLiteral("x"));
             g.SortSettings().SetSortOnVirtualCells(false);
             g.OnGetFormat = styleOf(ssNumeric);
             g.OnGetDisplText = [act](QObject*, int32_t, int32_t, QString&) { act(); };
         }},
        {"a check text of a column of check boxes",
         [&](TExStringGrid& g, Act act) {
             for (int r = 1; r < g.RowCount(); ++r) g.AddCheckBox(1, r, r % 2 == 1, true);
             g.OnGetFormat = styleOf(ssCheckBox);
             g.OnGetCheckTrue = [act](QObject*, int32_t, int32_t, QString&) { act(); };
         },
         10},
        {"a check text of a check box among numbers",
         [](TExStringGrid& g, Act act) {
             g.AddCheckBox(1, 5, true, true);
             g.OnGetCheckTrue = [act](QObject*, int32_t, int32_t, QString&) { act(); };
         }},
    };
    for (const Case& c : cases)
        for (bool free : {true, false}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(free ? "frees the grid" : "takes rows away");
            auto* g = new TExStringGrid;
            QPointer<TExStringGrid> keep(g);
            g->SetColCount(3);
            g->SetRowCount(41);
            for (int r = 1; r < g->RowCount(); ++r) {
                g->SetCells(1, r, QString::number((r * 7) % 2));
                g->SetCells(2, r, QStringLiteral("t%1").arg((r * 13) % 41, 2, 10, QChar(u'0')));
            }
            int calls = 0;
            bool sorting = false;  // reading the cells below asks the handlers too
            c.arm(*g, [&] {
                if (!sorting || ++calls != c.at) return;
                if (free)
                    delete keep.data();
                else
                    keep->RemoveRows(3, 10);
            });
            std::map<QString, QString> keyOfTag;
            for (int r = 1; r < g->RowCount(); ++r) keyOfTag[g->Cells(2, r)] = g->Cells(1, r);
            sorting = true;
            EXPECT_NO_THROW(g->Sort(1, sdAscending));
            sorting = false;
            ASSERT_GE(calls, c.at) << "the sort did not reach the handler";
            if (free) {
                EXPECT_TRUE(keep.isNull());
                EXPECT_EQ(calls, c.at) << "the handler was called again on the freed grid";
                continue;
            }
            ASSERT_FALSE(keep.isNull());
            EXPECT_EQ(g->RowCount(), 31);
            std::set<QString> seen;
            for (int r = 1; r < g->RowCount(); ++r) {
                const QString tag = g->Cells(2, r);
                ASSERT_TRUE(keyOfTag.count(tag)) << r;
                EXPECT_EQ(g->Cells(1, r), keyOfTag[tag]) << r;
                EXPECT_TRUE(seen.insert(tag).second) << "row " << r << " doubled";
            }
            delete g;
        }
}
