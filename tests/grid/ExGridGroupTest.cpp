// Moving rows and columns, columns in and out, the column order, bringing a cell into view, the
// hidden selection; grouping and ungrouping, the group calculations, the column statistics and the
// plain sort the grouping runs first.
#include "grid/ExGrid.h"
#include "controls/ExUtil.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>
#include <random>

#include <QBuffer>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

QStringList column(TExStringGrid& g, int c) {
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r) out << g.Cells(c, r);
    return out;
}

// One fixed row, columns 0..3: row r holds "k<r>" in column 1, the group value in column 2 and a
// number in column 3.
void table(TExStringGrid& g, const QStringList& groups, const QList<int>& numbers) {
    g.SetColCount(4);
    g.SetRowCount(1 + int(groups.size()));
    g.SetCells(1, 0, "Key");
    g.SetCells(2, 0, "Group");
    g.SetCells(3, 0, "Value");
    for (int i = 0; i < groups.size(); ++i) {
        g.SetCells(1, i + 1, QString("k%1").arg(i));
        g.SetCells(2, i + 1, groups[i]);
        g.SetCells(3, i + 1, QString::number(numbers.value(i)));
    }
}

// Every stored row, hidden ones too: its cells, and whether it is hidden.
std::vector<std::string> storedRows(TExStringGrid& g) {
    std::vector<std::string> out;
    for (int r = 0; r < g.TotalRowCount(); ++r) {
        QString row;
        for (int c = 0; c < g.TotalColCount(); ++c) row += g.GetCellsEx(c, r) + u'|';
        out.push_back((row + (g.IsHiddenRow(r) ? "hidden" : "shown")).toStdString());
    }
    return out;
}

}  // namespace

TEST(ExGridGroup, GroupMakesHeadersAndUnGroupRestoresTheColumn) {
    TExStringGrid g;
    table(g, {"A", "A", "B"}, {1, 2, 3});
    g.SetColWidths(2, 77);
    g.Group(2);
    EXPECT_EQ(g.GroupColumn(), 2);
    EXPECT_EQ(g.ColCount(), 3);
    ASSERT_EQ(g.RowCount(), 6);
    EXPECT_EQ(column(g, 1), (QStringList{"Key", "A", "k0", "k1", "B", "k2"}));
    EXPECT_EQ(column(g, 2), (QStringList{"Value", "", "1", "2", "", "3"})) << "column 2 is gone";
    EXPECT_TRUE(g.IsNode(1));
    EXPECT_EQ(g.GetNodeSpan(1), 3) << "the header and its two children";
    EXPECT_TRUE(g.IsNode(4));
    EXPECT_EQ(g.GetNodeSpan(4), 2);
    EXPECT_FALSE(g.IsNode(2));

    g.UnGroup();
    EXPECT_EQ(g.GroupColumn(), -1);
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.NodeCount(), 0);
    EXPECT_EQ(g.ColWidths(2), 77);
    EXPECT_EQ(column(g, 1), (QStringList{"Key", "k0", "k1", "k2"}));
    EXPECT_EQ(column(g, 2), (QStringList{"Group", "A", "A", "B"}));
    EXPECT_EQ(column(g, 3), (QStringList{"Value", "1", "2", "3"}));
}

TEST(ExGridGroup, GroupSortsFirstAndGroupsOnColumnOneWriteIntoColumnTwo) {
    TExStringGrid g;
    table(g, {"B", "A", "B"}, {1, 2, 3});
    g.Group(1);  // the keys: every row a group of its own, the header text in column 2
    EXPECT_EQ(g.RowCount(), 7);
    EXPECT_EQ(g.Cells(1, 1), "k0") << "column 1 went, the header text moved left with column 2";
    g.UnGroup();
    EXPECT_EQ(column(g, 1), (QStringList{"Key", "k0", "k1", "k2"}));

    TExStringGrid h;
    table(h, {"B", "A", "B"}, {1, 2, 3});
    h.Group(2);
    EXPECT_EQ(column(h, 1), (QStringList{"Key", "A", "k1", "B", "k0", "k2"})) << "sorted stably by the group";
}

TEST(ExGridGroup, SummaryRowsFollowEveryGroupAndTheCalculationsFillThem) {
    TExStringGrid g;
    g.Grouping().SetSummary(true);
    table(g, {"A", "A", "A", "B"}, {1, 2, 4, 10});
    g.Group(2);
    // header A, 3 children, summary, header B, 1 child, summary
    ASSERT_EQ(g.RowCount(), 1 + 5 + 3);
    for (int r : {5, 8}) EXPECT_TRUE(g.IsSummary(r)) << r;
    EXPECT_TRUE(g.IsNode(1));
    EXPECT_TRUE(g.IsNode(6));
    EXPECT_EQ(g.GetNodeSpan(1), 4);

    g.GroupSum(2);
    EXPECT_EQ(g.Cells(2, 5), "7.00");
    EXPECT_EQ(g.Cells(2, 8), "10.00");
    g.GroupCount(1);
    EXPECT_EQ(g.Cells(1, 5), "3");
    EXPECT_EQ(g.Cells(1, 8), "1");
    g.GroupMax(2);
    EXPECT_EQ(g.Cells(2, 5), "4.00");
    g.GroupCalc(2, 9);
    EXPECT_EQ(g.Cells(2, 5), "4.00") << "a method outside 1..8 writes nothing";
    g.OnGroupCalc = [](QObject*, int32_t, int32_t From, int32_t To, double& Res) { Res = To - From + 100; };
    g.GroupCustomCalc(2);
    EXPECT_EQ(g.Cells(2, 5), "102.00");

    g.UnGroup();
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(column(g, 2), (QStringList{"Group", "A", "A", "A", "B"}));
}

// Header and summary rows go in among the sorted rows in one pass: every row's kind, level and
// texts, with and without summary rows and with a footer row that stays last.
TEST(ExGridGroup, GroupLaysOutHeadersChildrenSummariesAndTheFooter) {
    struct Case {
        const char* name;
        bool summary;
        int footers;
        QStringList col1;  // after grouping on column 2; "#" marks a summary row, "=" the footer
    };
    const QStringList children = {"A", "k1", "k4", "B", "k0", "k2", "C", "k3"};
    const Case cases[] = {
        {"plain", false, 0, QStringList{"Key"} + children},
        {"summaries", true, 0, {"Key", "A", "k1", "k4", "#", "B", "k0", "k2", "#", "C", "k3", "#"}},
        {"footer", false, 1, QStringList{"Key"} + children + QStringList{"="}},
        {"summaries and footer", true, 1, {"Key", "A", "k1", "k4", "#", "B", "k0", "k2", "#", "C", "k3", "#", "="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.Grouping().SetSummary(c.summary);
        QStringList groups = {"B", "A", "B", "C", "A"};
        if (c.footers) groups << "foot";
        table(g, groups, {1, 2, 3, 4, 5, 6});
        if (c.footers) g.SetCells(1, g.RowCount() - 1, "=");
        g.SetFixedFooters(c.footers);
        g.Group(2);
        ASSERT_EQ(g.RowCount(), int(c.col1.size()));
        for (int r = 1; r < g.RowCount(); ++r) {
            const QString& want = c.col1[r];
            const bool header = want.size() == 1 && want[0].isUpper(), summaryRow = want == "#", footer = want == "=";
            EXPECT_EQ(g.IsNode(r), header) << r;
            EXPECT_EQ(g.IsSummary(r), summaryRow) << r;
            EXPECT_EQ(g.Cells(1, r), summaryRow ? QString() : want) << r;
            const int level = g.CellHasProperties(0, r) ? g.GridObjects(0, r)->NodeLevel() : 0;
            EXPECT_EQ(level, summaryRow || footer ? 0 : 1) << r;
            if (!header && !summaryRow && !footer)
                EXPECT_EQ(g.Cells(2, r), QString::number(want.mid(1).toInt() + 1)) << "a child keeps its value, " << r;
        }
        g.UnGroup();
        EXPECT_EQ(g.RowCount(), 1 + int(groups.size()));
        EXPECT_EQ(g.NodeCount(), 0);
        EXPECT_EQ(column(g, 2).mid(1, 5), (QStringList{"A", "A", "B", "B", "C"}));
        for (int r = 1; r < g.RowCount(); ++r) {
            const int level = g.CellHasProperties(0, r) ? g.GridObjects(0, r)->NodeLevel() : 0;
            EXPECT_EQ(level, 0) << r;
        }
        if (c.footers) EXPECT_EQ(g.Cells(1, g.RowCount() - 1), "=");
    }
}

TEST(ExGridGroup, WithoutSummaryTheHeaderTakesTheResult) {
    TExStringGrid g;
    table(g, {"A", "A", "B"}, {1, 2, 3});
    g.Group(2);
    g.GroupCount(2);
    EXPECT_EQ(g.Cells(2, 1), "2");
    EXPECT_EQ(g.Cells(2, 4), "1");
}

// A header's text is its group's value, which the ungrouping gives back to the group's rows: an
// aggregate of that column without summary rows leaves it, and every row gets its own value back.
TEST(ExGridGroup, AnAggregateWithoutSummaryLeavesTheHeadersValue) {
    struct Case {
        const char* name;
        int col, method;
    } cases[] = {
        {"sum of the header's column", 1, 1},
        {"count of the header's column", 1, 5},
        {"custom aggregate of the header's column", 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        table(g, {"A", "B", "A", "B"}, {10, 20, 30, 40});
        g.OnGroupCalc = [](QObject*, int32_t, int32_t, int32_t, double& Res) { Res = 99; };
        g.Group(2);
        std::map<int, QString> headers;
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.IsNode(r)) headers[r] = g.Cells(c.col, r);
        ASSERT_EQ(headers.size(), 2u);
        g.GroupCalc(c.col, c.method);
        for (const auto& [r, text] : headers) EXPECT_EQ(g.Cells(c.col, r), text) << "header row " << r;
        g.UnGroup();
        ASSERT_EQ(g.RowCount(), 5);
        for (int r = 1; r < 5; ++r) {
            const int key = g.Cells(1, r).mid(1).toInt();
            EXPECT_EQ(g.Cells(2, r), (QStringList{"A", "B", "A", "B"})[key]) << "row k" << key;
            EXPECT_EQ(g.Cells(3, r), QString::number((key + 1) * 10)) << "row k" << key;
        }
    }
}

TEST(ExGridGroup, GroupColumnWritesGroupOrUngroupAndZeroDoesNothing) {
    TExStringGrid g;
    table(g, {"A", "B"}, {1, 2});
    g.SetGroupColumn(0);
    EXPECT_EQ(g.GroupColumn(), -1);
    EXPECT_EQ(g.RowCount(), 3);
    g.SetGroupColumn(2);
    EXPECT_EQ(g.GroupColumn(), 2);
    EXPECT_EQ(g.RowCount(), 5);
    g.SetGroupColumn(0);
    EXPECT_EQ(g.GroupColumn(), 2) << "0 does not ungroup either";
    EXPECT_EQ(g.RowCount(), 5);
    g.SetGroupColumn(-1);
    EXPECT_EQ(g.GroupColumn(), -1);
    EXPECT_EQ(g.RowCount(), 3);

    // Without fixed columns a grid can be grouped on column 0, and ungrouped again: its rows come
    // back as they were (a grid left grouped would keep the column's texts in its header rows only).
    TExStringGrid z;
    table(z, {"A", "B"}, {1, 2});
    z.SetFixedCols(0);
    z.SetCells(0, 1, "x");
    z.SetCells(0, 2, "y");
    z.Group(0);
    EXPECT_EQ(z.GroupColumn(), 0);
    EXPECT_EQ(z.RowCount(), 5);
    EXPECT_TRUE(z.IsNode(1));
    z.UnGroup();
    EXPECT_EQ(z.GroupColumn(), -1);
    EXPECT_EQ(column(z, 0), (QStringList{"", "x", "y"}));
    EXPECT_EQ(column(z, 1), (QStringList{"Key", "k0", "k1"}));
    EXPECT_EQ(column(z, 2), (QStringList{"Group", "A", "B"}));
}

TEST(ExGridGroup, HeaderColoursAndMergedHeaders) {
    TExStringGrid g;
    g.Grouping().SetHeaderColor(plat::clYellow);
    table(g, {"A", "B"}, {1, 2});
    g.Group(2);
    ASSERT_TRUE(g.CellHasProperties(1, 1));
    EXPECT_EQ(g.GridObjects(1, 1)->BrushColor(), plat::clYellow);
    EXPECT_FALSE(g.CellHasProperties(1, 2) && g.GridObjects(1, 2)->BrushColor() == plat::clYellow);

    TExStringGrid m;
    m.Grouping().SetMergeHeader(true);
    table(m, {"A", "B"}, {1, 2});
    m.Group(2);
    EXPECT_TRUE(m.IsBaseCell(1, 1));
    EXPECT_TRUE(m.IsMergedCell(2, 1));
    EXPECT_FALSE(m.IsMergedCell(1, 2));
}

TEST(ExGridGroup, ColumnStatistics) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(6);
    const QStringList v = {"1", "2", "x", "4", ""};
    for (int i = 0; i < v.size(); ++i) g.SetCells(1, i + 1, v[i]);
    EXPECT_DOUBLE_EQ(g.ColumnSum(1, -1, -1), 7);
    EXPECT_DOUBLE_EQ(g.ColumnAvg(1, 1, 4), 7.0 / 4) << "the text row counts in the divisor";
    EXPECT_DOUBLE_EQ(g.ColumnMin(1, 1, 5), 0) << "an empty cell counts as 0";
    EXPECT_DOUBLE_EQ(g.ColumnMax(1, 1, 4), 4);
    EXPECT_THROW(g.ColumnMin(1, 3, 4), EExGridError);
    EXPECT_THROW(g.ColumnMax(1, 3, 4), EExGridError);
    EXPECT_DOUBLE_EQ(g.ColumnStdDev(1, 1, 2), 0.5);
    EXPECT_THROW(g.ColumnStdDev(1, 1, 4), EExGridError);
    g.SetCells(1, 1, "A");
    g.SetCells(1, 2, "a");
    g.SetCells(1, 3, "b");
    g.SetCells(1, 4, "");
    EXPECT_EQ(g.ColumnDistinct(1, 1, 4), 3);

    // Past the display rows the range reads real rows: hidden rows count.
    TExStringGrid h;
    h.SetColCount(2);
    h.SetRowCount(4);
    for (int r = 1; r < 4; ++r) h.SetCells(1, r, QString::number(r));
    h.HideRow(2);
    EXPECT_DOUBLE_EQ(h.ColumnSum(1, 1, 2), 1 + 3);
    EXPECT_DOUBLE_EQ(h.ColumnSum(1, 1, 4), 6) << "rows by real index, the hidden one included";
}

TEST(ExGridGroup, QSortFollowsTheStyleAndLeavesEqualRowsAlone) {
    struct Case {
        const char* name;
        TSortStyle style;
        QStringList in, out;
    };
    // Ties go to column 2, which holds the rows' old places.
    const Case cases[] = {
        {"numbers as numbers", ssAutomatic, {"10", "9", "100", "9"}, {"9", "9", "10", "100"}},
        {"text without case", ssAlphaNoCase, {"b", "A", "a", "B"}, {"A", "a", "b", "B"}},
        {"text with case", ssAlphabetic, {"b", "A", "a", "B"}, {"A", "B", "a", "b"}},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(1 + int(c.in.size()));
        for (int i = 0; i < c.in.size(); ++i) {
            g.SetCells(1, i + 1, c.in[i]);
            g.SetCells(2, i + 1, QString::number(i));
        }
        const TSortStyle style = c.style;
        g.OnGetFormat = [style](QObject*, int32_t ACol, TSortStyle& s, QString&, QString&) {
            if (ACol == 1) s = style;
        };
        g.SortSettings().SetColumn(1);
        g.QSort();
        EXPECT_EQ(column(g, 1).mid(1), c.out) << c.name;
    }
    // Without the tie-break equal rows are never exchanged.
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(4);
    for (int i = 1; i < 4; ++i) {
        g.SetCells(1, i, "same");
        g.SetCells(2, i, QString::number(4 - i));
    }
    g.SortSettings().SetFull(false);
    g.SortSettings().SetColumn(1);
    g.QSort();
    EXPECT_EQ(column(g, 2), (QStringList{"", "3", "2", "1"})) << "equal keys stay";
    EXPECT_EQ(g.Swaps(), 0);
}

namespace {

// The number a text starts with and whether nothing but blanks follows it.
double leadingValue(const QString& t, bool& ok) {
    static const QRegularExpression number(QStringLiteral("^ *([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch()) {
        ok = false;
        return 0;
    }
    ok = t.mid(m.capturedEnd()).trimmed().isEmpty() && !t.mid(m.capturedEnd()).contains(u'\t');
    return m.captured(1).toDouble();
}

// The cell comparison of the three styles, as written for one pair of texts.
int referenceCompare(const QString& a, const QString& b, TSortStyle style) {
    auto sgn = [](int v) { return (v > 0) - (v < 0); };
    if (style == ssAutomatic) {
        const int cls = ClassifyNumberText(a);
        if (cls == 0 || cls == 1 || cls == 5) {
            bool okA = false, okB = false;
            double x = leadingValue(a, okA), y = leadingValue(b, okB);
            if (a.isEmpty()) okA = true, x = 0;
            if (b.isEmpty()) okB = true, y = 0;
            if (!okA && !okB) return 0;
            return (x > y) - (x < y);
        }
        return sgn(QString::compare(a, b, Qt::CaseSensitive));
    }
    if (style == ssAlphaNoCase) {
        auto up = [](QString s) {
            for (QChar& c : s)
                if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
            return s;
        };
        return sgn(QString::compare(up(a), up(b), Qt::CaseSensitive));
    }
    return sgn(QString::compare(a, b, Qt::CaseSensitive));
}

// The partition as written: middle pivot compared through a copy, equal rows not exchanged, both
// sides by recursion.
void referenceSort(QStringList& keys, std::vector<int>& tags, int lo, int hi, TSortStyle style, int dir) {
    const QString pivot = keys[(lo + hi) / 2];
    int i = lo, j = hi;
    do {
        while (referenceCompare(pivot, keys[i], style) == dir && i < hi) ++i;
        while (referenceCompare(keys[j], pivot, style) == dir && lo < j) --j;
        if (i <= j) {
            if (i != j && referenceCompare(keys[i], keys[j], style) != 0) {
                keys.swapItemsAt(i, j);
                std::swap(tags[size_t(i)], tags[size_t(j)]);
            }
            ++i;
            --j;
        }
    } while (!(j < i));
    if (lo < j) referenceSort(keys, tags, lo, j, style, dir);
    if (i < hi) referenceSort(keys, tags, i, hi, style, dir);
}

}  // namespace

// The sort reads each row's keys once and orders places by them; the order must be exactly the
// written partition's, also for texts that compare equal while differing (case, numbers written
// differently), for texts sharing long beginnings and where numbers and texts meet.
TEST(ExGridGroup, QSortGivesThePartitionsOrderForTrickyKeys) {
    testing_support::LocaleScope locale;
    struct Keys {
        const char* name;
        QStringList texts;
    };
    const Keys sets[] = {
        {"case variants", {"a", "A", "b", "B", QString::fromUtf8("ä"), QString::fromUtf8("Ä"), QString::fromUtf8("ß"),
                           "SS", "ss", QString::fromUtf8("Straße"), "STRASSE", QString::fromUtf8("ǅ"),
                           QString::fromUtf8("ǆ"), QString::fromUtf8("Ǆ"), QString::fromUtf8("σ"), QString::fromUtf8("ς"),
                           QString::fromUtf8("Σ"), QString::fromUtf8("𐐀"), QString::fromUtf8("𐐨"), "", "a "}},
        {"long shared beginnings", {"group000123", "group000124", "group00012", "group0001234", "Group000123",
                                    "group000123", "group", QStringLiteral("group000123") + QChar(0), "group0"}},
        {"one number written many ways", {"1", "1.0", " 1", "01", "1e0", "-0", "0", "+0", "2", "10", "-3.5", "inf",
                                          "-inf", "1e308", "", "  "}},
        {"texts beyond the numbers", {"", "-", "n/a", "zz", "1", "10", "9", "2.5", "3", "10.0"}},
        {"texts between the numbers", {"2", "10", "1a", "x", "10b", "9", "", "-", " 3", "1"}},
        {"not a number", {"nan", "NaN", "1", "2", "-nan", "a"}},
        {"one text", {"same"}},
    };
    const TSortStyle styles[] = {ssAutomatic, ssAlphabetic, ssAlphaNoCase};
    for (const Keys& set : sets) {
        // Every text three times, in a fixed shuffle.
        QStringList keys;
        for (int k = 0; k < 3; ++k) keys += set.texts;
        for (int i = int(keys.size()) - 1; i > 0; --i) keys.swapItemsAt(i, (i * 7919 + 13) % (i + 1));
        for (TSortStyle style : styles)
            for (bool down : {false, true})
            for (bool full : {false, true}) {
                SCOPED_TRACE(std::string(set.name) + (down ? ", descending, style " : ", style ") +
                             std::to_string(int(style)) + (full ? ", full" : ""));
                QStringList refKeys = keys;
                std::vector<int> expected(size_t(keys.size()));
                std::iota(expected.begin(), expected.end(), 0);
                if (keys.size() > 1) referenceSort(refKeys, expected, 0, int(keys.size()) - 1, style, down ? -1 : 1);

                TExStringGrid g;
                g.SetColCount(3);
                g.SetRowCount(1 + int(keys.size()));
                // The tag left of the key; with Full the column right of it ties every row.
                for (int i = 0; i < keys.size(); ++i) {
                    g.SetCells(1, i + 1, keys[i]);
                    g.SetCells(0, i + 1, QString::number(i));
                    g.SetCells(2, i + 1, "x");
                }
                g.OnGetFormat = [style](QObject*, int32_t, TSortStyle& s, QString&, QString&) { s = style; };
                g.SortSettings().SetFull(full);
                g.SortSettings().SetColumn(1);
                g.SortSettings().SetDirection(down ? sdDescending : sdAscending);
                g.QSort();
                std::vector<int> got;
                for (int r = 1; r < g.RowCount(); ++r) got.push_back(g.Cells(0, r).toInt());
                EXPECT_EQ(got, expected);
            }
    }
}

// A sort moves each row whole: its texts, its cell properties and the texts it keeps beyond the
// shown columns, whether the rows' records are alike (their contents move) or one is wider (the
// records themselves move).
TEST(ExGridGroup, QSortMovesRowsWithTheirPropertiesAndHiddenTexts) {
    for (bool wider : {false, true}) {
        SCOPED_TRACE(wider ? "one record wider" : "records alike");
        TExStringGrid g;
        g.SetColCount(3);
        constexpr int kRows = 40;
        g.SetRowCount(1 + kRows);
        for (int i = 0; i < kRows; ++i) {
            const int r = i + 1;
            g.SetCells(1, r, QStringLiteral("k%1").arg((i * 17) % kRows, 2, 10, QChar(u'0')));
            g.SetCells(2, r, QString::number(i));
            if (i % 4 == 0) g.SetColors(2, r, TColor(0x100 + i));
        }
        if (wider) {
            g.SetColCount(6);
            g.SetCells(5, 7, QStringLiteral("far"));
            g.SetColCount(3);
        }
        g.SortSettings().SetColumn(1);
        g.QSort();
        for (int r = 1; r <= kRows; ++r) {
            const int i = g.Cells(2, r).toInt();
            ASSERT_EQ(g.Cells(1, r), QStringLiteral("k%1").arg(r - 1, 2, 10, QChar(u'0'))) << r;
            ASSERT_EQ(g.Cells(1, r), QStringLiteral("k%1").arg((i * 17) % kRows, 2, 10, QChar(u'0'))) << r;
            ASSERT_EQ(g.CellHasProperties(2, r), i % 4 == 0) << r;
            if (i % 4 == 0) EXPECT_EQ(g.GridObjects(2, r)->BrushColor(), TColor(0x100 + i)) << r;
        }
        if (wider)
            for (int r = 1; r <= kRows; ++r)
                EXPECT_EQ(g.Store().Cell(5, r), g.Cells(2, r) == "6" ? QStringLiteral("far") : QString()) << r;
    }
}

TEST(ExGridMove, MoveRowsPutsTheBlockBeforeTheTarget) {
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(10);
    g.SetFixedRows(0);
    for (int r = 0; r < 10; ++r) g.SetCells(1, r, QString::number(r));
    g.MoveRows(2, 6, 2);
    EXPECT_EQ(column(g, 1), (QStringList{"0", "1", "4", "5", "2", "3", "6", "7", "8", "9"}));
    const QStringList before = column(g, 1);
    for (auto [from, to, count] : {std::tuple{-1, 3, 1}, {3, 11, 1}, {9, 2, 2}, {2, 2, 1}, {2, 5, 0}}) {
        g.MoveRows(from, to, count);
        EXPECT_EQ(column(g, 1), before) << from << " " << to << " " << count;
    }
    g.MoveRow(0, 9);
    EXPECT_EQ(g.Cells(1, 9), "0");
    g.MoveRow(0, 10);
    g.MoveRow(-1, 2);
    EXPECT_EQ(g.Cells(1, 9), "0");
}

TEST(ExGridMove, MoveColumnMovesCellsWidthHiddenFlagAndOrder) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(2);
    for (int c = 0; c < 4; ++c) {
        g.SetCells(c, 1, QString("c%1").arg(c));
        g.SetColWidths(c, 40 + c);
    }
    g.MoveColumn(0, 2);
    EXPECT_EQ(g.Cells(2, 1), "c0");
    EXPECT_EQ(g.Cells(0, 1), "c1");
    EXPECT_EQ(g.ColWidths(2), 40);
    EXPECT_EQ(g.ColumnOrder(), (std::vector<int>{1, 2, 0, 3}));
    g.MoveColumn(5, 0);
    g.MoveColumn(0, -1);
    EXPECT_EQ(g.ColumnOrder(), (std::vector<int>{1, 2, 0, 3}));
    EXPECT_TRUE(g.ResetColumnOrder());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(g.Cells(c, 1), QString("c%1").arg(c));
        EXPECT_EQ(g.ColWidths(c), 40 + c);
    }

    // With a hidden column the cells move by real column and the flag stays with its column.
    g.HideColumn(1);
    g.MoveColumn(0, 2);  // display 0 (real 0) to display 2 (real 3)
    EXPECT_EQ(g.Cells(3, 1), "c0");
    EXPECT_EQ(g.Cells(0, 1), "c1");
    EXPECT_TRUE(g.IsHiddenColumn(0));
    EXPECT_FALSE(g.IsHiddenColumn(3));
}

TEST(ExGridMove, InsertAndRemoveColumnsKeepHiddenColumnsInStep) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(2);
    for (int c = 0; c < 4; ++c) g.SetCells(c, 1, QString("c%1").arg(c));
    g.InsertCols(1, 2);
    EXPECT_EQ(g.ColCount(), 6);
    EXPECT_EQ(g.Cells(1, 1), "");
    EXPECT_EQ(g.Cells(3, 1), "c1");
    g.RemoveCols(1, 2);
    EXPECT_EQ(g.Cells(1, 1), "c1");

    g.HideColumn(3);
    g.InsertCols(1, 1);
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_TRUE(g.IsHiddenColumn(4));
    EXPECT_EQ(g.Cells(4, 1), "c3");
    g.RemoveCols(4, 1);
    EXPECT_EQ(g.NumHiddenColumns(), 0);
    EXPECT_EQ(g.ColCount(), 4);
    g.RemoveCols(9, 1);
    EXPECT_EQ(g.ColCount(), 4);
}

TEST(ExGridMove, ScrollInViewCentresACellBelowTheView) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(100);
    g.resize(300, 200);
    const int vis = g.VisibleRowCount();
    ASSERT_GT(vis, 2);
    g.ScrollInView(1, 60);
    EXPECT_EQ(g.Row(), 60);
    EXPECT_EQ(g.TopRow(), 60 - vis / 2);
    g.ScrollInView(1, 200);
    EXPECT_EQ(g.Row(), 60);
}

TEST(ExGridMove, UnHideSelectionFallsBackToTheFirstNormalCell) {
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(10);
    g.SetSelection({2, 6, 3, 8});
    g.HideSelection();
    EXPECT_TRUE(g.SelHidden());
    g.UnHideSelection();
    EXPECT_EQ(g.Selection(), (plat::TGridRect{2, 6, 3, 8}));

    g.HideSelection();
    g.SetRowCount(4);
    g.UnHideSelection();
    EXPECT_FALSE(g.SelHidden());
    EXPECT_EQ(g.Selection(), (plat::TGridRect{1, 1, 1, 1}));
}

TEST(ExGridColours, RowAndCellColoursAndNoneClears) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetRowColor(1, plat::clRed);
    g.SetRowColorTo(1, plat::clBlue);
    g.SetRowFontColor(1, plat::clGreen);
    EXPECT_FALSE(g.CellHasProperties(0, 1)) << "the row colours start after the fixed columns";
    for (int c = g.FixedCols(); c < 3; ++c) {
        ASSERT_TRUE(g.CellHasProperties(c, 1));
        EXPECT_EQ(g.GridObjects(c, 1)->BrushColor(), plat::clRed);
        EXPECT_EQ(g.GridObjects(c, 1)->BrushColorTo(), plat::clBlue);
        EXPECT_EQ(g.GridObjects(c, 1)->FontColor(), plat::clGreen);
    }
    g.SetRowColor(1, plat::clNone);
    EXPECT_FALSE(g.CellHasProperties(2, 1)) << "a plain cell loses its whole properties";
    g.SetColors(2, 2, plat::clNone);
    EXPECT_FALSE(g.CellHasProperties(2, 2)) << "clearing creates nothing";
    g.SetColors(2, 2, plat::clYellow);
    g.SetColorsTo(2, 2, plat::clAqua);
    g.SetFontColors(2, 2, plat::clWhite);
    EXPECT_EQ(g.GridObjects(2, 2)->BrushColor(), plat::clYellow);
    EXPECT_EQ(g.GridObjects(2, 2)->BrushColorTo(), plat::clAqua);
    EXPECT_EQ(g.GridObjects(2, 2)->FontColor(), plat::clWhite);
    g.SetColors(7, 2, plat::clYellow);  // outside: nothing
}

TEST(ExGridGroup, SubGroupSplitsGroupsAndSubUnGroupRestoresThem) {
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(5);
    const QStringList a{"A", "A", "A", "B"}, b{"x", "x", "y", "z"};
    for (int i = 0; i < 4; ++i) {
        g.SetCells(1, i + 1, QString("k%1").arg(i));
        g.SetCells(2, i + 1, a[i]);
        g.SetCells(3, i + 1, b[i]);
    }
    g.Group(2);  // A (k0 x, k1 x, k2 y), B (k3 z); the sub-group values now in column 2
    const QStringList grouped = column(g, 2);
    g.SubGroup(2);
    EXPECT_TRUE(g.IsNode(2));
    EXPECT_EQ(g.Cells(3, 2), "x");
    EXPECT_EQ(g.GetNodeSpan(2), 3);
    EXPECT_EQ(g.Cells(3, 5), "y");
    g.SubUnGroup(2);
    EXPECT_EQ(column(g, 1), (QStringList{"", "A", "k0", "k1", "k2", "B", "k3"}));
    EXPECT_EQ(column(g, 2), grouped) << "the group header B and its value z survive";
}

// Every group is split, the ones after the first from the row under their header on; with
// Summary, one summary row in all comes after the last sub-group.
TEST(ExGridGroup, SubGroupSplitsEveryGroupAndAddsOneSummaryRowAtTheEnd) {
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary);
        TExStringGrid g;
        g.SetColCount(5);
        g.SetRowCount(5);
        const QStringList a{"A", "A", "A", "B"}, b{"x", "x", "y", "z"};
        for (int i = 0; i < 4; ++i) {
            g.SetCells(1, i + 1, QString("k%1").arg(i));
            g.SetCells(2, i + 1, a[i]);
            g.SetCells(3, i + 1, b[i]);
        }
        g.Group(2);  // A (k0 x, k1 x, k2 y), B (k3 z)
        g.Grouping().SetSummary(summary);
        g.SubGroup(2);
        // Headers A, x, y, B, z; the rows below them hold their keys with column 2 emptied.
        EXPECT_EQ(column(g, 1).mid(0, 10), (QStringList{"", "A", "", "k0", "k1", "", "k2", "B", "", "k3"}));
        EXPECT_EQ(column(g, 3).mid(0, 10), (QStringList{"", "", "x", "", "", "y", "", "", "z", ""}));
        for (const int r : {1, 2, 5, 7, 8}) EXPECT_TRUE(g.IsNode(r)) << "row " << r;
        EXPECT_EQ(g.GetNodeSpan(8), 2) << "z and its row";
        std::vector<int> summaries;
        for (int r = 0; r < g.RowCount(); ++r)
            if (g.IsSummary(r)) summaries.push_back(r);
        EXPECT_EQ(summaries, summary ? std::vector<int>{10} : std::vector<int>{});
        EXPECT_EQ(g.RowCount(), summary ? 11 : 10);
    }
}

// A sub-grouped grid ungrouped, or grouped anew (which ungroups first), gives every row its texts
// back: the sub-groups' values go back into their rows, the grouped column comes back in its place
// with its own width and caption. Compared with a twin that was never sub-grouped.
TEST(ExGridGroup, UnGroupAfterSubGroupGivesEveryRowItsTextsBack) {
    struct Case {
        const char* name;
        int group, sub;  // the grouped column, then the sub-grouped one of the grouped grid
        int regroup;     // -1: UnGroup, else Group on that column
        bool summary;
    };
    const Case cases[] = {
        {"group 2, sub 2", 2, 2, -1, false},
        {"group 3, sub 2", 3, 2, -1, false},
        {"group 2, sub 1", 2, 1, -1, true},
        {"group 2, sub 2, regroup 3", 2, 2, 3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QStringList a{"A", "A", "A", "B", "B"}, b{"x", "x", "y", "z", "z"};
        const auto make = [&](TExStringGrid& g) {
            g.SetColCount(5);
            g.SetRowCount(6);
            g.SetFixedRows(1);
            g.Grouping().SetSummary(k.summary);
            for (int c = 0; c < 5; ++c) {
                g.SetCells(c, 0, QString("h%1").arg(c));
                g.SetColWidths(c, 40 + 10 * c);
            }
            for (int i = 0; i < 5; ++i) {
                g.SetCells(1, i + 1, QString("k%1").arg(i));
                g.SetCells(2, i + 1, a[i]);
                g.SetCells(3, i + 1, b[i]);
                g.SetCells(4, i + 1, QString::number(i));
            }
            g.Group(k.group);
        };
        TExStringGrid g, twin;
        make(g);
        make(twin);
        g.SubGroup(k.sub);
        ASSERT_EQ(g.GroupColumn(), k.group) << "the sub-grouping keeps the grouped column's place";
        for (TExStringGrid* x : {&g, &twin})
            k.regroup < 0 ? x->UnGroup() : x->Group(k.regroup);
        EXPECT_EQ(g.GroupColumn(), twin.GroupColumn());
        ASSERT_EQ(g.RowCount(), twin.RowCount());
        ASSERT_EQ(g.ColCount(), twin.ColCount());
        for (int c = 0; c < g.ColCount(); ++c) {
            EXPECT_EQ(column(g, c), column(twin, c)) << "column " << c;
            EXPECT_EQ(g.ColWidths(c), twin.ColWidths(c)) << "column " << c;
        }
    }
}

TEST(ExGridGroup, GroupAndUnGroupGiveBackEveryRowHiddenOnesToo) {
    // Random tables with a hidden column and hidden rows, grouped on a shown column and ungrouped:
    // every row comes back in its place with every text, the hidden rows' group column too. With
    // the sort before grouping, and groups contracted meanwhile, the same rows come back.
    int failures = 0;
    for (uint32_t seed = 1; seed <= 200 && failures < 3; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        TExStringGrid g;
        const int cols = 3 + pick(4), rows = 2 + pick(9);
        g.SetColCount(cols);
        g.SetRowCount(rows);
        g.SetFixedRows(1);
        const bool sorted = pick(2);
        g.SortSettings().SetAutoSortForGrouping(sorted);
        g.Grouping().SetSummary(pick(2));
        g.Grouping().SetMergeHeader(pick(2));
        g.Grouping().SetMergeSummary(pick(2));
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                g.SetCells(c, r, r == 0 ? QStringLiteral("h%1").arg(c) : QChar(u'a' + pick(3)) + QString::number(r));
        if (const int c = 1 + pick(cols - 1); pick(2)) g.HideColumn(c);
        for (int n = pick(3); n > 0; --n) g.HideRow(1 + pick(rows - 1));
        auto table = [&] {
            std::vector<QStringList> out;
            for (int r = 0; r < g.TotalRowCount(); ++r) {
                QStringList l;
                for (int c = 0; c < g.TotalColCount(); ++c) l << g.GetCellsEx(c, r);
                l << (g.IsHiddenRow(r) ? "hidden" : "shown");
                out.push_back(l);
            }
            return out;
        };
        const std::vector<QStringList> before = table();
        int gc = 1 + pick(cols - 1);
        while (g.IsHiddenColumn(gc)) gc = 1 + (gc % (cols - 1));
        g.Group(gc);
        const bool contract = pick(2);
        if (contract)
            for (int r = g.FixedRows(); r < g.RowCount(); ++r)
                if (g.IsNode(r) && pick(2)) g.ContractNode(g.RealRowIndex(r));
        g.UnGroup();
        std::vector<QStringList> after = table(), expected = before;
        if (sorted || contract) {
            // The order (and, after contracting, what shows) may change; the rows may not.
            for (auto* t : {&after, &expected}) {
                for (QStringList& l : *t) l.removeLast();
                std::sort(t->begin(), t->end());
            }
        }
        if (after != expected) {
            ++failures;
            std::string b, a;
            for (const QStringList& l : expected) b += l.join(',').toStdString() + " | ";
            for (const QStringList& l : after) a += l.join(',').toStdString() + " | ";
            ADD_FAILURE() << "seed " << seed << ", column " << gc << (sorted ? ", sorted" : "") << (contract ? ", contracted" : "") << "\n" << b << "\n" << a;
        }
    }
}

// Sub-grouping moves the stored texts: a display hook's text, or the link a grid shows for an
// address, never becomes a value of the sub-group header or of the rows it goes back to.
TEST(ExGridGroup, SubGroupMovesStoredTextsNotShownOnes) {
    for (const bool links : {false, true}) {
        SCOPED_TRACE(links ? "links shown" : "display hook");
        TExStringGrid g;
        g.SetColCount(5);
        g.SetRowCount(5);
        const QStringList a{"A", "A", "A", "B"}, b{"www.x.org", "www.x.org", "y", "z"};
        for (int i = 0; i < 4; ++i) {
            g.SetCells(1, i + 1, QString("k%1").arg(i));
            g.SetCells(2, i + 1, a[i]);
            g.SetCells(3, i + 1, b[i]);
        }
        g.Group(2);
        const auto stored = [&g](int c) {
            QStringList l;
            for (int r = 0; r < g.RowCount(); ++r) l << g.GridCells(c, r);
            return l;
        };
        const QStringList before2 = stored(2), before3 = stored(3);
        if (links)
            g.SetURLShowInText(true);
        else
            g.OnGetDisplText = [](QObject*, int32_t, int32_t, QString& v) {
                if (!v.isEmpty()) v += " kg";
            };
        g.SubGroup(2);
        ASSERT_TRUE(g.IsNode(2));
        EXPECT_EQ(g.GridCells(3, 2), "www.x.org");
        g.SubUnGroup(2);
        EXPECT_EQ(stored(2), before2);
        EXPECT_EQ(stored(3), before3);
    }
}

// Sub-grouping a grouped grid with hidden rows and undoing it gives back every row, the hidden
// ones in their places with their texts: compared with a twin that was never sub-grouped. Rows
// hidden before the sub-grouping keep their own texts; rows of a sub-group hidden while it stands
// take its value back too, and no value runs on past its sub-group (its span counts them).
TEST(ExGridGroup, SubGroupAndSubUnGroupBesideHiddenRows) {
    for (const bool since : {false, true}) {
        SCOPED_TRACE(since ? "rows hidden while sub-grouped" : "rows hidden before the sub-grouping");
        int failures = 0;
        for (uint32_t seed = 1; seed <= 150 && failures < 3; ++seed) {
            std::mt19937 rng(seed);
            auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
            const int rows = 3 + pick(9);
            const bool summary = pick(2), merge = pick(2);
            std::vector<QStringList> table;
            for (int r = 0; r < rows; ++r)
                table.push_back({QString("k%1").arg(r), QString(QChar('A' + pick(2))), QString(QChar('x' + pick(3))),
                                 QString::number(pick(5))});
            std::vector<int> hide;
            for (int r = 1; r < rows; ++r)
                if (pick(4) == 0) hide.push_back(r);
            const auto hideRows = [&](TExStringGrid& g) {
                for (auto it = hide.rbegin(); it != hide.rend(); ++it)
                    if (*it < g.RowCount() && !g.IsNode(*it) && !g.IsSummary(*it)) g.HideRow(g.RealRowIndex(*it));
            };
            auto make = [&](TExStringGrid& g) {
                g.SetColCount(5);
                g.SetRowCount(rows);
                g.SetFixedRows(1);
                g.Grouping().SetSummary(summary);
                g.Grouping().SetMergeHeader(merge);
                for (int r = 1; r < rows; ++r)
                    for (int c = 0; c < 4; ++c) g.SetCells(c + 1, r, table[size_t(r)][c]);
                g.Group(2);
            };
            TExStringGrid g, twin;
            make(g);
            make(twin);
            if (!since) {
                hideRows(g);
                hideRows(twin);
            }
            g.SubGroup(2);
            if (since) hideRows(g);
            g.SubUnGroup(2);
            g.UnHideRowsAll();
            twin.UnHideRowsAll();
            bool same = g.RowCount() == twin.RowCount();
            for (int r = 0; same && r < g.RowCount(); ++r)
                for (int c = 0; c < 5; ++c)
                    if (g.GridCells(c, r) != twin.GridCells(c, r)) same = false;
            if (!same) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << " rows " << g.RowCount() << " vs " << twin.RowCount();
            }
        }
    }
}

// A group's header hidden with a row of its group, after a closed group: ungrouping gives every
// row its text back and leaves the row the user hid hidden, whether or not the grid was
// sub-grouped before (the sub-grouping's undo opens the nodes before the hidden headers come back
// would show every row between the closed group and the next shown row). Compared with a twin
// never sub-grouped, and with the hidden rows named.
TEST(ExGridGroup, UnGroupAfterSubGroupKeepsARowHiddenAfterAClosedGroupHidden) {
    const auto make = [](TExStringGrid& g) {
        g.SetColCount(5);
        g.SetRowCount(7);
        g.SetFixedRows(1);
        g.SortSettings().SetAutoSortForGrouping(false);
        const QStringList groups{"A", "A", "B", "B", "C", "C"}, subs{"x", "y", "x", "x", "y", "y"};
        for (int i = 0; i < 6; ++i) {
            g.SetCells(1, i + 1, QString("k%1").arg(i));
            g.SetCells(2, i + 1, groups[i]);
            g.SetCells(3, i + 1, subs[i]);
        }
        g.Group(2);
        // Stored rows: 1 A's header, 2-3 its rows, 4 B's header, 5-6 its rows, 7 C's header, 8-9.
        EXPECT_TRUE(g.IsNode(4));
        g.HideRows(4, 5);
        g.ContractNode(1);
    };
    const auto state = storedRows;
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "UnGroup" : "SubUnGroup, then UnGroup");
        TExStringGrid g, twin;
        make(g);
        make(twin);
        g.SubGroup(2);
        if (!whole) {
            // Undone alone, the sub-grouping opens every node: the rows between the closed group
            // and the next shown row come back, as the twin's opening shows them.
            g.SubUnGroup(2);
            twin.ExpandAll();
        }
        g.UnGroup();
        twin.UnGroup();
        EXPECT_EQ(state(g), state(twin));
        if (whole) {
            // k2 (B's first row) stays hidden; B's header went with the grouping.
            std::vector<std::string> hidden;
            for (int r = 0; r < g.TotalRowCount(); ++r)
                if (g.IsHiddenRow(r)) hidden.push_back(g.GetCellsEx(1, r).toStdString());
            EXPECT_EQ(hidden, std::vector<std::string>{"k2"});
        }
    }
}

// A group's header hidden while the grid is sub-grouped (hidden by the user, or out of sight
// behind a closed group that the sub-grouping's undo opens): the sub-group's header put in among
// its rows grows its span as a shown header's, and its undo gives the span back, so that no row
// falls out of its group. Compared with a twin never sub-grouped.
TEST(ExGridGroup, SubGroupUnderAHiddenGroupHeaderKeepsTheGroupsSpan) {
    const auto make = [](TExStringGrid& g, bool ClosedBefore) {
        g.SetColCount(5);
        g.SetRowCount(4);
        g.SetFixedRows(1);
        g.SortSettings().SetAutoSortForGrouping(false);
        const QStringList groups{"A", "B", "B"}, subs{"x", "y", "y"};
        for (int i = 0; i < 3; ++i) {
            g.SetCells(1, i + 1, QString("k%1").arg(i));
            g.SetCells(2, i + 1, groups[i]);
            g.SetCells(3, i + 1, subs[i]);
        }
        g.Group(2);
        // Stored rows: 1 A's header, 2 its row, 3 B's header, 4-5 its rows.
        EXPECT_EQ(g.GetNodeSpan(3), 3);
        g.HideRows(3, 3);
        if (ClosedBefore) g.ContractNode(1);
    };
    const auto state = [](TExStringGrid& g) {
        std::vector<std::string> out;
        for (int r = 0; r < g.TotalRowCount(); ++r) {
            QString row;
            for (int c = 0; c < g.TotalColCount(); ++c) row += g.GetCellsEx(c, r) + u'|';
            if (g.IsHiddenRow(r))
                row += "hidden";
            else if (const int d = g.DisplRowIndex(r); g.IsNode(d))
                row += QString("node over %1%2").arg(g.GetNodeSpan(d)).arg(g.GetNodeState(d) ? " closed" : "");
            out.push_back(row.toStdString());
        }
        return out;
    };
    for (const bool closedBefore : {true, false}) {
        SCOPED_TRACE(closedBefore ? "B's header out of sight behind A's closed group" : "B's header hidden by the user");
        TExStringGrid g, twin;
        make(g, closedBefore);
        make(twin, closedBefore);
        g.SubGroup(2);
        if (!closedBefore) {
            // B's rows with the sub-group's header are B's own: shown again, B spans all of them.
            int b = 0;
            while (b < g.TotalRowCount() && !(g.IsHiddenRow(b) && g.GetCellsEx(1, b) == "B")) ++b;
            ASSERT_LT(b, g.TotalRowCount());
            g.UnHideRows(b, b);
            ASSERT_TRUE(g.IsNode(g.DisplRowIndex(b)));
            EXPECT_EQ(g.GetNodeSpan(g.DisplRowIndex(b)), 4);
            twin.UnHideRows(3, 3);
        }
        g.SubUnGroup(2);
        // The undo opens every node, as the twin's opening does.
        twin.ExpandAll();
        EXPECT_EQ(state(g), state(twin));
    }
}

// Rows hidden before a sub-grouping take no part in it: undoing it (alone, or with the grouping)
// leaves their texts of its column as they were, empty ones too, whether they stayed hidden, were
// shown again meanwhile, or shown and hidden again; the sub-groups' own rows, hidden meanwhile or
// not, get their values back. With every row of the records hidden meanwhile and no other row
// shown (no fixed row, the groups' headers hidden), the sub-groups' headers go all the same: an empty
// row at the end is the row the grid keeps, as the twin has it. Compared with a twin never
// sub-grouped that went through the same hiding and showing.
TEST(ExGridGroup, SubGroupUndoneLeavesRowsHiddenBeforeItAsTheyWere) {
    using Keys = std::vector<const char*>;
    struct Case {
        const char* name;
        QStringList subs;          // the sub-grouped texts of k0 .. k5 (groups A A A B B B)
        Keys hideBefore, showSince, hideSince, showAgain;  // showAgain: shown after those hidden meanwhile
        bool bare = false;  // no fixed row, and the groups' headers hidden right after the grouping
        bool headersHidden = false;  // the groups' headers hidden right after the grouping, the fixed row kept
    };
    const Case cases[] = {
        {"an empty row hidden among a sub-group's rows", {"x", "", "x", "y", "y", "z"}, {"k1"}, {}, {}, {}},
        {"empty rows hidden after a sub-group's last row", {"x", "x", "", "y", "y", ""}, {"k2", "k5"}, {}, {}, {}},
        {"a row with its own text hidden before and shown again", {"x", "w", "x", "y", "y", "z"}, {"k1"}, {"k1"}, {}, {}},
        {"an empty row hidden before and shown again", {"x", "", "x", "y", "", "y"}, {"k1", "k4"}, {"k1", "k4"}, {}, {}},
        {"rows hidden before, shown and hidden again", {"x", "", "x", "y", "w", "y"}, {"k1", "k4"}, {"k1", "k4"}, {"k1", "k4"}, {}},
        {"a sub-group's row hidden meanwhile beside an empty one hidden before", {"x", "", "x", "x", "y", "y"}, {"k1"}, {}, {"k3"}, {}},
        {"every row hidden before", {"x", "x", "y", "y", "y", "z"}, {"k0", "k1", "k2", "k3", "k4", "k5"}, {}, {}, {}},
        {"every row hidden meanwhile", {"x", "x", "y", "y", "y", "z"}, {}, {}, {"k0", "k1", "k2", "k3", "k4", "k5"}, {}},
        {"every row hidden before and shown again", {"x", "x", "y", "y", "y", "z"}, {"k0", "k1", "k2", "k3", "k4", "k5"},
         {"k0", "k1", "k2", "k3", "k4", "k5"}, {}, {}},
        {"every row hidden before, shown and hidden again", {"x", "", "y", "y", "y", "z"}, {"k0", "k1", "k2", "k3", "k4", "k5"},
         {"k0", "k1", "k2", "k3", "k4", "k5"}, {"k0", "k1", "k2", "k3", "k4", "k5"}, {}},
        {"one group's rows all hidden before, the next's not", {"x", "x", "y", "y", "y", "z"}, {"k0", "k1", "k2"}, {}, {}, {}},
        {"the last group's rows all hidden before", {"x", "x", "y", "y", "y", "z"}, {"k3", "k4", "k5"}, {}, {}, {}},
        {"one group's rows all hidden meanwhile, the next's not", {"x", "x", "y", "y", "y", "z"}, {}, {}, {"k0", "k1", "k2"}, {}},
        {"the last group's rows all hidden meanwhile", {"x", "x", "y", "y", "y", "z"}, {}, {}, {"k3", "k4", "k5"}, {}},
        {"one group's rows hidden, half before, half meanwhile", {"x", "x", "y", "y", "y", "z"}, {"k0", "k2"}, {}, {"k1"}, {}},
        {"every row hidden meanwhile and shown again", {"x", "x", "y", "y", "y", "z"}, {}, {}, {"k0", "k1", "k2", "k3", "k4", "k5"},
         {"k0", "k1", "k2", "k3", "k4", "k5"}},
        {"one group's rows all hidden meanwhile and shown again", {"x", "x", "y", "y", "y", "z"}, {}, {}, {"k3", "k4", "k5"},
         {"k3", "k4", "k5"}},
        {"every row hidden meanwhile, the sub-groups' headers all the grid shows", {"x", "x", "y", "y", "y", "z"}, {}, {},
         {"k0", "k1", "k2", "k3", "k4", "k5"}, {}, true},
        {"every row hidden meanwhile, one sub-group's header all the grid shows", {"x", "x", "x", "x", "x", "x"}, {}, {},
         {"k0", "k1", "k2", "k3", "k4", "k5"}, {}, true},
        {"every row hidden before, no header shown", {"x", "x", "y", "y", "y", "z"}, {"k0", "k1", "k2", "k3", "k4", "k5"}, {}, {},
         {}, true},
        {"one group's rows all hidden meanwhile, no header shown", {"x", "x", "y", "y", "y", "z"}, {}, {}, {"k0", "k1", "k2"}, {},
         true},
        // A run of equal texts ends at a group's header, hidden or not: "y" of k2 (A) and of k3, k4
        // (B) are two sub-groups, each in its own group.
        {"equal texts on both sides of a hidden group header", {"x", "x", "y", "y", "y", "z"}, {}, {}, {}, {}, false, true},
        {"equal texts across a hidden group header, the first group's rows hidden meanwhile", {"x", "x", "y", "y", "y", "z"}, {}, {},
         {"k0", "k1", "k2"}, {}, false, true},
        {"equal texts across a hidden group header, the run's first row hidden meanwhile", {"x", "x", "y", "y", "y", "z"}, {}, {},
         {"k2"}, {}, false, true},
        {"equal texts across a hidden group header, every row hidden meanwhile", {"x", "x", "y", "y", "y", "z"}, {}, {},
         {"k0", "k1", "k2", "k3", "k4", "k5"}, {}, false, true},
        {"equal texts across a hidden group header, every row hidden meanwhile and shown again", {"x", "x", "y", "y", "y", "z"}, {},
         {}, {"k0", "k1", "k2", "k3", "k4", "k5"}, {"k0", "k1", "k2", "k3", "k4", "k5"}, false, true},
        {"equal texts across a hidden group header, the second group's rows hidden meanwhile", {"x", "x", "y", "y", "y", "z"}, {}, {},
         {"k3", "k4", "k5"}, {}, false, true},
    };
    const auto make = [](TExStringGrid& g, const QStringList& Subs, bool Bare) {
        const int fixed = Bare ? 0 : 1;
        g.SetColCount(5);
        g.SetRowCount(6 + fixed);
        g.SetFixedRows(fixed);
        g.SortSettings().SetAutoSortForGrouping(false);
        const QStringList groups{"A", "A", "A", "B", "B", "B"};
        for (int i = 0; i < 6; ++i) {
            g.SetCells(1, i + fixed, QString("k%1").arg(i));
            g.SetCells(2, i + fixed, groups[i]);
            g.SetCells(3, i + fixed, Subs[i]);
            g.SetCells(4, i + fixed, QString::number(i));
        }
        g.Group(2);  // the texts to sub-group on are in column 2 now
    };
    // The stored row of a key, hidden or shown.
    const auto stored = [](TExStringGrid& g, const char* Key) {
        for (int r = 0; r < g.TotalRowCount(); ++r)
            if (g.GetCellsEx(1, r) == Key) return r;
        ADD_FAILURE() << "no row " << Key;
        return 0;
    };
    // A grid keeps a row: the last one it shows is hidden once an empty row came in at the end.
    const auto hide = [&](TExStringGrid& g, const Keys& Rows) {
        for (const char* key : Rows) {
            if (g.RowCount() == 1) g.InsertRows(1, 1);
            g.HideRow(stored(g, key));
        }
    };
    const auto show = [&](TExStringGrid& g, const Keys& Rows) {
        for (const char* key : Rows) g.UnHideRows(stored(g, key), stored(g, key));
    };
    const auto state = storedRows;
    for (const Case& k : cases)
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (whole ? ", UnGroup" : ", SubUnGroup"));
            TExStringGrid g, twin;
            for (TExStringGrid* x : {&g, &twin}) {
                make(*x, k.subs, k.bare);
                if (k.bare || k.headersHidden) hide(*x, {"A", "B"});
                hide(*x, k.hideBefore);
            }
            g.SubGroup(2);
            for (TExStringGrid* x : {&g, &twin}) {
                show(*x, k.showSince);
                hide(*x, k.hideSince);
                show(*x, k.showAgain);
            }
            if (whole) {
                // UnGroup shows the groups' headers first, so no sub-group's header is the last
                // row shown; the twin's row kept meanwhile (a bare grid whose every row was hidden)
                // would take its group's text.
                if (twin.TotalRowCount() > 8 + (k.bare ? 0 : 1)) continue;
                g.UnGroup();
                twin.UnGroup();
            } else {
                // The undo opens every node, as the twin's opening does.
                g.SubUnGroup(2);
                twin.ExpandAll();
            }
            EXPECT_EQ(state(g), state(twin));
        }
}

// Rows of a sub-group hidden while it stands (its span counts them among the stored rows): its
// undoing lowers the levels of its own shown rows only, not of the header after them, so that each
// group's header, re-spanned by place once rows change, still ends at the next group's. Compared
// with a twin never sub-grouped, the headers' spans and levels with the rows.
TEST(ExGridGroup, SubGroupUndoneWithRowsHiddenMeanwhileKeepsTheNextHeadersLevel) {
    const struct {
        const char* name;
        std::vector<const char*> hide;  // hidden while sub-grouped, shown again after the undo
    } cases[] = {
        {"a row of a group's first sub-group", {"k1"}},
        {"a row of a group's last sub-group", {"k2"}},
        {"the last rows of two groups", {"k3", "k4"}},
    };
    // Groups A (k0 x, k1 x, k2 y, k3 y), B (k4 z), C (k5 w, k6 w).
    const auto make = [](TExStringGrid& g) {
        g.SetColCount(5);
        g.SetRowCount(8);
        g.SetFixedRows(1);
        g.SortSettings().SetAutoSortForGrouping(false);
        const QStringList groups{"A", "A", "A", "A", "B", "C", "C"}, subs{"x", "x", "y", "y", "z", "w", "w"};
        for (int i = 0; i < 7; ++i) {
            g.SetCells(1, i + 1, QString("k%1").arg(i));
            g.SetCells(2, i + 1, groups[i]);
            g.SetCells(3, i + 1, subs[i]);
        }
        g.Group(2);
    };
    const auto stored = [](TExStringGrid& g, const char* Key) {
        for (int r = 0; r < g.TotalRowCount(); ++r)
            if (g.GetCellsEx(1, r) == Key) return r;
        ADD_FAILURE() << "no row " << Key;
        return 0;
    };
    const auto state = [](TExStringGrid& g) {
        std::vector<std::string> out;
        for (int r = 0; r < g.TotalRowCount(); ++r) {
            QString row;
            for (int c = 0; c < g.TotalColCount(); ++c) row += g.GetCellsEx(c, r) + u'|';
            if (g.IsHiddenRow(r))
                row += "hidden";
            else if (const int d = g.DisplRowIndex(r); g.IsNode(d))
                row += QString("node over %1 at level %2").arg(g.GetNodeSpan(d)).arg(g.GetNodeLevel(d));
            out.push_back(row.toStdString());
        }
        return out;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g, twin;
        make(g);
        make(twin);
        g.SubGroup(2);
        for (TExStringGrid* x : {&g, &twin})
            for (const char* key : k.hide) x->HideRow(stored(*x, key));
        g.SubUnGroup(2);
        // Shown again, the rows re-span the groups by place.
        for (TExStringGrid* x : {&g, &twin})
            for (const char* key : k.hide) x->UnHideRows(stored(*x, key), stored(*x, key));
        EXPECT_EQ(state(g), state(twin));
    }
}

// Columns put in, taken out or moved while a sub-grouping stands: undoing it (or the grouping)
// gives the values back to the column they came from, as a grid never sub-grouped has them.
TEST(ExGridGroup, SubGroupingUndoneAfterAColumnChangeGivesTheValuesBackToTheirColumn) {
    // InsertBetween sub-groups column 0, whose header texts stand in the groups' value column (1),
    // and puts a column in between: those texts stay with the groups' values.
    enum class Change { InsertLeft, InsertRight, RemoveLeft, MoveLeftColumnRight, SwapLeft, HideLeft, HideValues, InsertBetween };
    for (const Change change : {Change::InsertLeft, Change::InsertRight, Change::RemoveLeft, Change::MoveLeftColumnRight,
                                Change::SwapLeft, Change::HideLeft, Change::HideValues, Change::InsertBetween})
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(testing::Message() << "change " << int(change) << (whole ? ", UnGroup" : ", SubUnGroup"));
            auto make = [](TExStringGrid& g) {
                g.SetColCount(6);
                g.SetRowCount(7);
                const QStringList a{"A", "A", "A", "B", "B", "B"}, b{"x", "x", "y", "z", "z", "w"};
                g.SetFixedCols(0);
                for (int i = 0; i < 6; ++i) {
                    g.SetCells(0, i + 1, QString("p") + b[i]);
                    g.SetCells(1, i + 1, QString("k%1").arg(i));
                    g.SetCells(2, i + 1, a[i]);
                    g.SetCells(3, i + 1, b[i]);
                    g.SetCells(4, i + 1, QString::number(i));
                }
                g.Group(2);  // the values to sub-group on are in column 2 now
            };
            TExStringGrid g, twin;
            make(g);
            make(twin);
            // Where the sub-grouped values stand after the change.
            int at = change == Change::InsertBetween ? 0 : 2;
            g.SubGroup(at);
            for (TExStringGrid* grid : {&g, &twin}) {
                switch (change) {
                    case Change::InsertLeft: grid->InsertCols(1, 1); at = 3; break;
                    case Change::InsertRight: grid->InsertCols(4, 1); break;
                    case Change::RemoveLeft: grid->RemoveCols(1, 1); at = 1; break;
                    case Change::MoveLeftColumnRight: grid->MoveColumn(1, 3); at = 1; break;
                    case Change::SwapLeft: grid->SwapColumns(1, 2); at = 1; break;
                    // Cells are read and written by real column: hiding one moves nothing.
                    case Change::HideLeft: grid->HideColumn(1); break;
                    case Change::HideValues: grid->HideColumn(2); break;
                    case Change::InsertBetween: grid->InsertCols(1, 1); break;
                }
            }
            if (whole) {
                g.UnGroup();
                twin.UnGroup();
            } else {
                g.SubUnGroup(at);
                twin.ExpandAll();
            }
            g.UnHideColumnsAll();
            twin.UnHideColumnsAll();
            EXPECT_EQ(g.ColCount(), twin.ColCount());
            EXPECT_EQ(g.RowCount(), twin.RowCount());
            if (g.RowCount() != twin.RowCount() || g.ColCount() != twin.ColCount()) continue;
            for (int c = 0; c < g.ColCount(); ++c) EXPECT_EQ(column(g, c), column(twin, c)) << "column " << c;
        }
}

// Rows moved, put in or taken out in a grouped grid, a group's header among them or not: each row
// belongs to the group whose header stands above it, and each header spans the rows down to the
// next one, as the user sees them. A sub-grouping and its undoing keep it so: every header keeps
// its rows, every row its cells, and closing a group hides its rows and no other.
TEST(ExGridGroup, RowsMovedAmongGroupsBelongToTheHeaderAboveThemThroughASubGrouping) {
    // Grouped on column 2: display rows 1 A, 2 k0, 3 k1, 4 k2, 5 B, 6 k3, 7 C, 8 k4, 9 k5; the
    // sub-groups' values in column 2 then.
    const auto make = [](TExStringGrid& g) {
        g.SetColCount(5);
        g.SetRowCount(7);
        g.SortSettings().SetAutoSortForGrouping(false);
        const QStringList groups{"A", "A", "A", "B", "C", "C"}, subs{"y", "x", "z", "x", "y", "y"};
        for (int i = 0; i < 6; ++i) {
            g.SetCells(1, i + 1, QString("k%1").arg(i));
            g.SetCells(2, i + 1, groups[i]);
            g.SetCells(3, i + 1, subs[i]);
            g.SetCells(4, i + 1, QString::number(i));
        }
        g.Group(2);
    };
    const auto layout = [](TExStringGrid& g) {
        QStringList out;
        for (int r = g.FixedRows(); r < g.RowCount(); ++r)
            out << (g.IsNode(r) ? QString("%1:%2").arg(g.Cells(1, r)).arg(g.GetNodeSpan(r)) : g.Cells(1, r));
        return out.join(u' ').toStdString();
    };
    const auto cells = [](TExStringGrid& g) {
        std::vector<QStringList> out;
        for (int r = 0; r < g.TotalRowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < g.TotalColCount(); ++c) row << g.GetCellsEx(c, r);
            out.push_back(row);
        }
        return out;
    };
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        const char* after;  // the layout the change leaves
    } cases[] = {
        {"a later group's header moved up into the first group", [](TExStringGrid& g) { (void)g.MoveRow(7, 3); },
         "A:2 k0 C:3 k1 k2 B:4 k3 k4 k5"},
        {"a group's header moved up right under the first group's header", [](TExStringGrid& g) { (void)g.MoveRow(5, 2); },
         "A:1 B:5 k0 k1 k2 k3 C:3 k4 k5"},
        {"a group's header moved down into the next group", [](TExStringGrid& g) { (void)g.MoveRow(5, 8); },
         "A:5 k0 k1 k2 k3 C:2 k4 B:2 k5"},
        {"a group's header and its row moved up into the first group", [](TExStringGrid& g) { g.MoveRows(5, 3, 2); },
         "A:2 k0 B:4 k3 k1 k2 C:3 k4 k5"},
        {"a group's row moved down into the next group", [](TExStringGrid& g) { (void)g.MoveRow(3, 6); },
         "A:3 k0 k2 B:3 k3 k1 C:3 k4 k5"},
        {"a group's row taken out", [](TExStringGrid& g) { g.RemoveRows(2, 1); }, "A:3 k1 k2 B:2 k3 C:3 k4 k5"},
        {"a row put in above a group's header", [](TExStringGrid& g) { g.InsertRows(5, 1); },
         "A:5 k0 k1 k2  B:2 k3 C:3 k4 k5"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g;
        make(g);
        ASSERT_EQ(layout(g), "A:4 k0 k1 k2 B:2 k3 C:3 k4 k5");
        k.change(g);
        EXPECT_EQ(layout(g), k.after);
        const std::vector<QStringList> before = cells(g);
        // Sub-grouped, every header spans the rows down to the next header of its level or above.
        g.SubGroup(2);
        for (int r = g.FixedRows(); r < g.RowCount(); ++r) {
            if (!g.IsNode(r)) continue;
            int next = r + 1;
            while (next < g.RowCount() && !(g.IsNode(next) && g.GetNodeLevel(next) <= g.GetNodeLevel(r))) ++next;
            EXPECT_EQ(g.GetNodeSpan(r), next - r) << "header " << g.Cells(1, r).toStdString() << g.Cells(3, r).toStdString()
                                                  << " at row " << r << ": " << layout(g);
        }
        g.SubUnGroup(2);
        EXPECT_EQ(layout(g), k.after);
        EXPECT_EQ(cells(g), before);
        EXPECT_EQ(g.NumHiddenRows(), 0);
        // Closing each group hides its own rows, and opening it shows them again.
        for (int h = g.FixedRows(); h < g.RowCount(); ++h) {
            if (!g.IsNode(h)) continue;
            const QString name = g.Cells(1, h);
            const int span = g.GetNodeSpan(h);
            g.ContractNode(g.RealRowIndex(h));
            for (int r = 0; r < g.TotalRowCount(); ++r)
                EXPECT_EQ(g.IsHiddenRow(r), r > g.RealRowIndex(h) && r < g.RealRowIndex(h) + span)
                    << name.toStdString() << " closed, stored row " << r;
            g.ExpandNode(g.RealRowIndex(h));
            EXPECT_EQ(g.NumHiddenRows(), 0) << name.toStdString();
        }
    }
}

// A row hidden before the grouping among a group's rows stands in that group: the header spans it
// and the rows after it, and closing the group hides them all.
TEST(ExGridGroup, ClosingAGroupHidesItsRowsPastARowHiddenBeforeTheGrouping) {
    TExStringGrid g;
    g.SortSettings().SetAutoSortForGrouping(false);
    table(g, {"A", "A", "A", "B"}, {1, 2, 3, 4});
    g.HideRow(2);
    g.Group(2);
    // Stored rows: 1 A's header, 2 k0, 3 k1 (hidden), 4 k2, 5 B's header, 6 k3.
    ASSERT_EQ(column(g, 1), (QStringList{"Key", "A", "k0", "k2", "B", "k3"}));
    EXPECT_EQ(g.GetNodeSpan(1), 4);
    g.ContractNode(1);
    EXPECT_EQ(column(g, 1), (QStringList{"Key", "A", "B", "k3"}));
}

// A binary reload clears the shown rows and loads them back, the header and summary marks with
// them; the headers hidden meanwhile keep theirs. They stay nodes of the grid, and every header
// spans its rows by place as the marks stand after the load, then through the rows taken out
// after it.
TEST(ExGridGroup, HeadersHiddenThroughABinaryReloadStillSpanTheirRowsByPlace) {
    struct Case {
        const char* what;
        bool removeRow;
        QStringList shown;
        int spanA, spanB;
    };
    const std::vector<Case> cases = {
        {"the reload alone", false, {"Key", "A", "k0", "k1", "", "B", "k2", ""}, 3, 2},
        {"a row taken out after it", true, {"Key", "A", "k1", "", "B", "k2", ""}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExStringGrid g;
        g.SortSettings().SetAutoSortForGrouping(false);
        g.Grouping().SetSummary(true);
        table(g, {"A", "A", "B"}, {1, 2, 3});
        g.Group(2);
        // Stored rows: 1 A's header, 2 k0, 3 k1, 4 summary, 5 B's header, 6 k2, 7 summary.
        ASSERT_EQ(column(g, 1), (QStringList{"Key", "A", "k0", "k1", "", "B", "k2", ""}));
        g.HideRow(1);
        g.HideRow(5);
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        ASSERT_TRUE(g.SaveToBinStream(&stream));
        stream.seek(0);
        ASSERT_TRUE(g.LoadFromBinStream(&stream));
        EXPECT_EQ(g.NodeCount(), 2) << "the hidden headers count";
        if (c.removeRow) g.RemoveRows(1, 1);
        g.UnHideRowsAll();
        ASSERT_EQ(column(g, 1), c.shown);
        const int b = int(c.shown.indexOf("B"));
        ASSERT_TRUE(g.IsNode(1) && g.IsNode(b) && g.IsSummary(b - 1) && g.IsSummary(b + 2));
        EXPECT_EQ(g.GetNodeSpan(1), c.spanA) << "A's header and its rows, not the summary";
        EXPECT_EQ(g.GetNodeSpan(b), c.spanB) << "B's header and k2";
    }
}

// Rows moved one by one or in blocks, hidden one by one, filtered out and brought back: every row's
// modified and disabled marks stay with the row, shown or hidden, and the shown rows keep the order
// the moves gave them.
TEST(ExGridMove, RowMarksStayWithTheirRowsThroughMovesHidingAndFilters) {
    std::mt19937 rng(1337);
    for (int round = 0; round < 40; ++round) {
        TExStringGrid g;
        g.ShowModified().SetEnabled(true);
        const int n = 6 + int(rng() % 10);
        g.SetColCount(3);
        g.SetRowCount(1 + n);
        struct Marks {
            bool modified = false, disabled = false;
        };
        std::map<QString, Marks> marks;  // by the row's own key in column 1
        for (int r = 1; r <= n; ++r) {
            g.SetCells(1, r, QString("r%1").arg(r));
            g.SetCells(2, r, QString::number(rng() % 3));
            marks[g.Cells(1, r)] = {};
        }
        QStringList shown;  // the model's shown keys in order
        for (int r = 1; r <= n; ++r) shown << g.Cells(1, r);
        std::string log;
        for (int step = 0; step < 30; ++step) {
            const int rows = g.RowCount() - 1;  // shown normal rows
            int op = int(rng() % 7);
            const int a = 1 + (rows > 0 ? int(rng() % unsigned(rows)) : 0);
            const int b = 1 + (rows > 0 ? int(rng() % unsigned(rows)) : 0);
            if (rows <= 1) {
                g.UnHideRowsAll();
                log += " unhideall";
                op = 6;
            } else if (op == 0) {
                g.MoveRow(a, b);
                log += " move(" + std::to_string(a) + "," + std::to_string(b) + ")";
                shown.move(a - 1, b - 1);
            } else if (op == 1) {
                const int count = 1 + int(rng() % 3);
                const int to = 1 + int(rng() % unsigned(rows + 1));
                log += " moves(" + std::to_string(a) + "," + std::to_string(to) + "," + std::to_string(count) + ")";
                if (a + count <= g.RowCount() && to != a && count < g.RowCount() && to <= g.RowCount()) {
                    const QStringList block = shown.mid(a - 1, count);
                    shown.erase(shown.begin() + (a - 1), shown.begin() + (a - 1 + count));
                    int target = to > a + count ? to - count : to;
                    target = std::min(target, g.RowCount() - count);
                    for (int i = 0; i < count; ++i) shown.insert(target - 1 + i, block[i]);
                }
                g.MoveRows(a, to, count);
            } else if (op == 2) {
                const QString key = g.Cells(1, a);
                marks[key].modified = !marks[key].modified;
                g.SetRowModified(a, marks[key].modified);
                log += " mod(" + std::to_string(a) + ")";
            } else if (op == 3) {
                const QString key = g.Cells(1, a);
                marks[key].disabled = !marks[key].disabled;
                g.SetRowEnabled(a, !marks[key].disabled);
                log += " dis(" + std::to_string(a) + ")";
            } else if (op == 4) {
                g.HideRow(g.RealRowIndex(a));
                log += " hide(" + std::to_string(a) + ")";
            } else if (op == 5) {
                g.Filter().Clear();
                TFilterData& f = g.Filter().Add();
                f.Column = 2;
                f.Condition = QString("!%1").arg(rng() % 3);
                g.ApplyFilter();
                log += " filter";
            } else {
                g.RemoveLastFilter();
                log += " unfilter";
            }
            if (op >= 4) {
                // Rows came or went: the model takes the grid's shown order, its marks stay.
                shown.clear();
                for (int r = 1; r < g.RowCount(); ++r) shown << g.Cells(1, r);
            }
            ASSERT_EQ(g.RowCount() + g.NumHiddenRows(), n + 1) << log;
            for (int r = 1; r < g.RowCount(); ++r) {
                const QString key = g.Cells(1, r);
                ASSERT_EQ(key, shown.value(r - 1)) << "row " << r << log;
                ASSERT_EQ(g.GetRowModified(r), marks[key].modified) << key.toStdString() << log;
                ASSERT_EQ(g.GetRowEnabled(r), !marks[key].disabled) << key.toStdString() << log;
            }
        }
        g.UnHideRowsAll();
        ASSERT_EQ(g.RowCount(), n + 1);
        for (int r = 1; r <= n; ++r) {
            const QString key = g.Cells(1, r);
            EXPECT_EQ(g.GetRowModified(r), marks[key].modified) << key.toStdString() << log;
            EXPECT_EQ(g.GetRowEnabled(r), !marks[key].disabled) << key.toStdString() << log;
        }
    }
}

// A hidden row whose texts end left of a moved column still carries its cell properties along
// with the column.
TEST(ExGridMove, MoveColumnMovesAHiddenRowsPropertiesPastItsLastText) {
    for (auto [from, to] : {std::pair{3, 1}, {1, 3}}) {
        TExStringGrid g;
        g.SetColCount(5);
        g.SetRowCount(4);
        g.SetCells(0, 2, "only text");
        g.SetColors(from, 2, 0x0000FF);
        g.HideRow(2);
        g.MoveColumn(from, to);
        g.UnHideRowsAll();
        ASSERT_EQ(g.Cells(0, 2), "only text");
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(g.CellHasProperties(c, 2) && g.GetCellProperties(c, 2)->BrushColor() == 0x0000FF, c == to)
                << from << "->" << to << " column " << c;
    }
}

// A filter that hides a child of an expanded group: the group's calculation, its contraction and
// its expansion keep to the group's own rows.
TEST(ExGridGroup, AFilteredChildLeavesItsGroupToItsOwnRows) {
    for (const bool summary : {false, true}) {
        TExStringGrid g;
        g.Grouping().SetSummary(summary);
        table(g, {"A", "A", "A", "B"}, {1, 2, 4, 10});
        g.Group(2);
        // Hide the child holding 2.
        TFilterData& f = g.Filter().Add();
        f.Column = 2;
        f.Condition = "!2";
        g.ApplyFilter();
        ASSERT_EQ(g.NumHiddenRows(), 1);
        const int b = summary ? 5 : 4;  // header B
        ASSERT_EQ(g.Cells(1, b), "B") << summary;
        g.GroupSum(2);
        EXPECT_EQ(g.Cells(2, summary ? 4 : 1), "5.00") << summary;
        EXPECT_EQ(g.Cells(2, summary ? 7 : 4), "10.00") << summary;
        g.ContractNode(g.RealRowIndex(1));
        EXPECT_EQ(g.Cells(1, 2), summary ? "" : "B") << summary;
        EXPECT_EQ(g.Cells(2, summary ? 4 : 3), "10") << "group B stays open " << summary;
        g.ExpandNode(g.RealRowIndex(1));
        g.RemoveLastFilter();
        // The sum stays where it was written: the header, or the summary row below the children.
        EXPECT_EQ(column(g, 2).mid(1, 4), (QStringList{summary ? "" : "5.00", "1", "2", "4"})) << summary;
    }
}

// A group's count takes its children on show, as its sum does: a child a filter hides is in
// neither.
TEST(ExGridGroup, AGroupCountLeavesOutAFilteredChild) {
    TExStringGrid g;
    g.Grouping().SetSummary(true);
    table(g, {"A", "A", "A", "B"}, {1, 2, 4, 10});
    g.Group(2);
    TFilterData& f = g.Filter().Add();
    f.Column = 2;
    f.Condition = "!2";
    g.ApplyFilter();
    g.GroupCount(1);
    EXPECT_EQ(g.Cells(1, 4), "2");  // A's summary row: 1 and 4 on show
    EXPECT_EQ(g.Cells(1, 7), "1");  // B's
}

// The smallest and largest value of a grouped column start from its first value, not from the
// empty value of the group header above it.
TEST(ExGridGroup, MinimumAndMaximumOverAGroupedColumnStartFromAValue) {
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary);
        TExStringGrid g;
        g.Grouping().SetSummary(summary);
        table(g, {"A", "A", "B"}, {3, 5, 7});
        g.Group(2);
        EXPECT_EQ(g.ColumnMin(2, -1, -1), 3);
        for (int r = 1; r < g.RowCount(); ++r)
            if (!g.IsNode(r) && !g.IsSummary(r) && !g.Cells(2, r).isEmpty()) g.SetCells(2, r, "-" + g.Cells(2, r));
        EXPECT_EQ(g.ColumnMax(2, -1, -1), -3);
    }
}

TEST(ExGridGroup, GroupingAGroupedGridOnAnotherColumnUngroupsFirst) {
    TExStringGrid g;
    table(g, {"A", "A", "B"}, {7, 7, 8});
    g.Group(2);
    ASSERT_EQ(g.GroupColumn(), 2);
    // Grouping on the keys gives back the group column first: no row of the first grouping stays.
    g.Group(1);
    EXPECT_EQ(g.GroupColumn(), 1);
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_EQ(g.RowCount(), 1 + 3 * 2) << "three headers, each over its one row";
    g.UnGroup();
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(column(g, 2), (QStringList{"Group", "A", "A", "B"}));
}

TEST(ExGridGroup, TheCurrentCellInTheColumnGroupedAwayComesBackToTheFirstCell) {
    TExStringGrid g;
    table(g, {"A", "B"}, {1, 2});
    g.FocusCell(3, 2);
    g.Group(2);
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_LT(g.Col(), g.ColCount());
    EXPECT_EQ(g.Row(), g.FixedRows());
}

// The fixed footer is no data: sub-grouping neither empties its cell of the sub-grouped column nor
// makes it a sub-group of its own (a grid whose only data row is the first), and a summary row goes
// above it; the footer comes out of SubUnGroup as it went in.
TEST(ExGridGroup, SubGroupLeavesTheFixedFooterAlone) {
    struct Case {
        const char* name;
        bool grouped, summary;
        int data;  // data rows above the footer
    };
    const Case cases[] = {
        {"one data row", false, false, 1},
        {"one data row, summaries", false, true, 1},
        {"three data rows", false, false, 3},
        {"three data rows, summaries", false, true, 3},
        {"grouped, one data row", true, false, 1},
        {"grouped, three data rows", true, false, 3},
        {"grouped, three data rows, summaries", true, true, 3},
    };
    const QStringList groups{"A", "A", "B"}, subs{"x", "y", "y"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g;
        g.SetColCount(5);
        g.SetRowCount(2 + k.data);
        g.SetCells(1, 0, "Key");
        g.SetCells(2, 0, "Group");
        g.SetCells(3, 0, "Sub");
        for (int i = 0; i < k.data; ++i) {
            g.SetCells(1, i + 1, QString("k%1").arg(i));
            g.SetCells(2, i + 1, groups[i]);
            g.SetCells(3, i + 1, subs[i]);
        }
        for (int c = 1; c < 5; ++c) g.SetCells(c, k.data + 1, QString("f%1").arg(c));
        g.SetFixedFooters(1);
        g.Grouping().SetSummary(k.summary);
        if (k.grouped) g.Group(2);
        const int before = g.RowCount();
        QStringList footer;
        for (int c = 0; c < g.ColCount(); ++c) footer << g.Cells(c, g.RowCount() - 1);
        const auto footerStands = [&] {
            const int f = g.RowCount() - 1;
            for (int c = 0; c < g.ColCount(); ++c) EXPECT_EQ(g.Cells(c, f), footer.value(c)) << "column " << c;
            EXPECT_FALSE(g.IsNode(f));
            EXPECT_FALSE(g.IsSummary(f));
            for (int r = 0; r < f; ++r)
                if (g.IsNode(r)) EXPECT_LE(r + g.GetNodeSpan(r), f) << "the group of row " << r << " takes in the footer";
        };
        g.SubGroup(2);
        footerStands();
        if (k.summary) EXPECT_TRUE(g.IsSummary(g.RowCount() - 2)) << "the summary row goes above the footer";
        if (!k.grouped && k.data == 1) EXPECT_EQ(g.RowCount(), before + (k.summary ? 1 : 0)) << "nothing to sub-group";
        g.SubUnGroup(2);
        footerStands();
    }
}
