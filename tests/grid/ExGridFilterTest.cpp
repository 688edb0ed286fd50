// Filtering: conditions combined, prefixes and suffixes, raising matches, node rows kept, the
// levels, type-ahead narrowing and the drop-down hooks.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <utility>

namespace {

// One fixed row; column 1 and column 2 from the lists.
void table(TExStringGrid& g, const QStringList& c1, const QStringList& c2) {
    // Column 0 and row 0 are left for the headers, so entry i of a list lands in row i + 1. c2 may
    // be shorter than c1, or empty: value(i) gives an empty string past the end where c2[i] would
    // assert.
    g.SetColCount(3);
    g.SetRowCount(1 + int(c1.size()));
    for (int i = 0; i < c1.size(); ++i) {
        g.SetCells(1, i + 1, c1[i]);
        g.SetCells(2, i + 1, c2.value(i));
    }
}

// Starts at FixedRows() so that headers stay out of the result. A hidden row drops out of
// RowCount() and the rows after it move up, so the list returned is what the grid shows, in its
// order.
QStringList visible(TExStringGrid& g, int c) {
    QStringList out;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r) out << g.Cells(c, r);
    return out;
}

}  // namespace

// Each case builds a fresh grid, adds its conditions in order and then switches the filter on, so
// no condition or hidden row carries over from one case to the next.
TEST(ExGridFilter, ConditionsAsATable) {
    struct Item {
        int column;
        QString condition;
        TFilterMethod method = fmExpression;
        QString prefix = {}, suffix = {};
        // Left unset, the condition keeps the operation that Add() gave it. The two-column case
        // relies on this: both of its conditions must hold without either naming an operation.
        std::optional<TFilterOperation> operation = {};
    };
    struct Case {
        const char* name;
        QStringList c1, c2;
        std::vector<Item> items;
        QStringList passing;  // column 1 of the rows that stay
    };
    // In the prefix case "$12$" loses its leading "$" and becomes "12$", which is not the literal
    // "12", so the row goes. In the suffix case "1$2$" becomes "1$2": the inner "$" stays and the
    // row goes too. Column 40 lies outside the three-column grid, yet it counts as a failed match
    // and not as an error, which lets the OR after it still accept "b".
    const Case cases[] = {
        {"two columns pass rows matching both", {"a1", "a2", "b3"}, {"x", "y", "x"},
         {{1, "a*"}, {2, "x"}}, {"a1"}},
        {"prefix removed before a literal", {"$12", "$12$", "12"}, {}, {{1, "12", fmLiteral, "$"}}, {"$12", "12"}},
        {"suffix removed only at the end", {"12$", "1$2$", "12"}, {}, {{1, "12", fmLiteral, "$", "$"}}, {"12$", "12"}},
        {"an empty condition matches", {"a", "b"}, {}, {{1, ""}}, {"a", "b"}},
        {"or of two", {"a", "b", "c"}, {}, {{1, "a"}, {1, "c", fmExpression, {}, {}, foOR}}, {"a", "c"}},
        {"a bad column is no match", {"a", "b"}, {}, {{40, "a"}, {1, "b", fmExpression, {}, {}, foOR}}, {"b"}},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        table(g, c.c1, c.c2);
        for (const Item& it : c.items) {
            // Add() hands back the stored condition by reference, so the assignments below change
            // the grid's own list. They have to come before SetFilterActive, which runs the filter
            // at once.
            TFilterData& f = g.Filter().Add();
            f.Column = int16_t(it.column);
            f.Condition = it.condition;
            f.Method = it.method;
            f.Prefix = it.prefix;
            f.Suffix = it.suffix;
            if (it.operation) f.Operation = *it.operation;
        }
        g.SetFilterActive(true);
        EXPECT_EQ(visible(g, 1), c.passing) << c.name;
    }
}

// MatchFilter is asked about single rows here, with the filter not switched on, so no row is
// hidden and the row numbers stay 1 for "a" and 2 for "b".
TEST(ExGridFilter, AFailingShortItemStopsButTheCustomFilterStillDecides) {
    TExStringGrid g;
    table(g, {"a", "b"}, {"x", "x"});
    TFilterData& first = g.Filter().Add();
    first.Column = 1;
    first.Condition = "a";
    // Row 2 holds "b" and fails this condition. The second condition would accept the row through
    // its OR, since column 2 holds "x", but foSHORT ends the evaluation at the failure.
    first.Operation = foSHORT;
    TFilterData& second = g.Filter().Add();
    second.Column = 2;
    second.Condition = "x";
    second.Operation = foOR;
    QList<QPair<int, bool>> seen;
    // The handler records the Accept it is given without changing it, which shows that it runs
    // after the conditions and receives their result, even when the evaluation stopped early.
    g.OnCustomFilter = [&](QObject*, int32_t Row, bool& Accept) { seen.append({Row, Accept}); };
    EXPECT_FALSE(g.MatchFilter(2)) << "the OR after the failing short item is never reached";
    EXPECT_TRUE(g.MatchFilter(1));
    EXPECT_EQ(seen, (QList<QPair<int, bool>>{{2, false}, {1, true}}));
    // This handler overrules the conditions: row 2 failed them, but Accept is set to true for it
    // and that is the value MatchFilter returns.
    g.OnCustomFilter = [](QObject*, int32_t Row, bool& Accept) { Accept = Row == 2; };
    EXPECT_TRUE(g.MatchFilter(2));
}

TEST(ExGridFilter, AMalformedConditionHidesTheRowAndNodeRowsStay) {
    TExStringGrid g;
    table(g, {"h", "a", "b", "s"}, {});
    // Makes row 1 ("h") a node over rows 2 and 3; the call below makes row 4 ("s") a summary.
    // Against the condition "a", the rows "h", "b" and "s" would fail, yet just "b" goes while
    // node and summary rows are exempt.
    g.AddNode(1, 3);
    g.AddSummary(4);
    TFilterData& f = g.Filter().Add();
    f.Column = 1;
    f.Condition = "a";
    g.SetFilterActive(true);
    EXPECT_EQ(visible(g, 1), (QStringList{"h", "a", "s"})) << "node and summary rows are not tested";
    g.SetFilterActive(false);
    EXPECT_EQ(visible(g, 1), (QStringList{"h", "a", "b", "s"}));

    // Lifts the exemption. It is changed while the filter is off and takes effect in the run
    // started by the next line, where "h" and "s" are tested and hidden as well.
    g.SetFilterNormalCellsOnly(false);
    g.SetFilterActive(true);
    EXPECT_EQ(visible(g, 1), (QStringList{"a"}));
    g.SetFilterActive(false);

    f.Condition = "(\"";
    g.Filter().Items(0).Condition = QStringLiteral("=(");
    g.SetFilterActive(true);
    EXPECT_TRUE(visible(g, 1).size() <= 2) << "rows whose match raises go";
}

// A level is a set of rows hidden by one run, not a stored copy of the conditions. That is why one
// condition can be rewritten between two ApplyFilter calls and each level can still be taken back
// on its own.
TEST(ExGridFilter, LevelsStackAndCount) {
    TExStringGrid g;
    table(g, {"a", "ab", "abc", "b"}, {});
    TFilterData& f = g.Filter().Add();
    f.Column = 1;
    f.Condition = "a*";
    g.ApplyFilter();
    // Replaces the text of the same condition, so the list still holds one entry while the level
    // count goes to 2. The second run works on the rows the first one left: "a", "ab" and "abc".
    f.Condition = "ab*";
    g.ApplyFilter();
    EXPECT_EQ(g.FilterLevel(), 2);
    EXPECT_EQ(visible(g, 1), (QStringList{"ab", "abc"}));
    // Going from two levels to one already returns false although a level was removed and "a" came
    // back. The result says whether more levels can be peeled off, not whether this call did
    // something.
    EXPECT_FALSE(g.RemoveLastFilter()) << "true only while more than one level remains";
    EXPECT_EQ(visible(g, 1), (QStringList{"a", "ab", "abc"}));
    EXPECT_FALSE(g.RemoveLastFilter());
    EXPECT_FALSE(g.RemoveLastFilter()) << "no level: false";
    EXPECT_EQ(visible(g, 1), (QStringList{"a", "ab", "abc", "b"}));

    // The levels are at 0 here. Switching on adds one, and switching off leaves it counted, so a
    // caller can't read FilterLevel() as a sign that the filter is active.
    g.SetFilterActive(true);
    g.SetFilterActive(false);
    EXPECT_EQ(g.FilterLevel(), 1) << "switching off does not lower the count";
    g.RemoveAllFilters();
    EXPECT_EQ(g.FilterLevel(), 0);
    EXPECT_EQ(g.Filter().Count(), 1) << "the conditions stay while levels were removed";
    // With no level left, the same call now clears the conditions. Dropping both levels and
    // conditions therefore takes two calls when levels are present.
    g.RemoveAllFilters();
    EXPECT_EQ(g.Filter().Count(), 0);

    QList<uint16_t> progress;
    g.OnFilterProgress = [&](QObject*, uint16_t p) { progress.append(p); };
    g.ApplyFilter();
    // Four data rows give one report per quarter, 25 to 100, and the run closes with a further
    // 100. A listener has to accept the final value twice.
    EXPECT_EQ(progress, (QList<uint16_t>{25, 50, 75, 100, 100}));
}

TEST(ExGridFilter, HandlersThatChangeTheConditionsDuringARunChangeTheNextRun) {
    // A run tests every row against the conditions it started with, however its handlers add to
    // or take from them meanwhile; the next run uses the changed list.
    struct Case {
        const char* name;
        bool fromProgress;  // else from OnCustomFilter
        bool adds;          // else removes
        // "ab" is the one row that meets both "a*" and "*b", so it alone is left once the added
        // condition counts. With the conditions cleared, "b" passes too.
        QStringList firstRun, secondRun;
    };
    const Case cases[] = {
        {"custom filter adds", false, true, {"a1", "a2", "ab"}, {"ab"}},
        {"progress adds", true, true, {"a1", "a2", "ab"}, {"ab"}},
        {"custom filter removes", false, false, {"a1", "a2", "ab"}, {"a1", "a2", "ab", "b"}},
        {"progress removes", true, false, {"a1", "a2", "ab"}, {"a1", "a2", "ab", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        table(g, {"a1", "a2", "ab", "b"}, {});
        TFilterData& f = g.Filter().Add();
        f.Column = 1;
        f.Condition = "a*";
        auto change = [&] {
            if (c.adds) {
                // The new condition keeps its default operation, which joins it to "a*" as a
                // further demand and not as an alternative.
                TFilterData& more = g.Filter().Add();
                more.Column = 1;
                more.Condition = "*b";
            } else if (g.Filter().Count() > 0) {
                // Takes f's condition out of the list, so f must not be used once the handler may
                // have run. The checks after the run go through g.Filter() instead.
                g.Filter().Clear();
            }
        };
        bool changed = false;
        auto once = [&] {
            // The flag is set before change() runs and outlives the first run, so the list is
            // altered once in total, although the handler is called for many rows and again in the
            // second run.
            if (!std::exchange(changed, true)) change();
        };
        if (c.fromProgress)
            g.OnFilterProgress = [&](QObject*, uint16_t) { once(); };
        else
            g.OnCustomFilter = [&](QObject*, int32_t, bool&) { once(); };
        g.ApplyFilter();
        EXPECT_EQ(visible(g, 1), c.firstRun);
        // Shows that the change reached the live list during the run, while the rows shown above
        // still follow the conditions from its start.
        EXPECT_EQ(g.Filter().Count(), c.adds ? 2 : 0);
        // Brings the hidden rows back before the second run. Without it that run would stack on
        // the first and see only the rows left, so "b" could not reappear in the removing cases.
        g.RemoveLastFilter();
        g.ApplyFilter();
        EXPECT_EQ(visible(g, 1), c.secondRun);
    }
}

TEST(ExGridFilter, TheDropDownRowIsAFixedRowAndItsWritersRepaint) {
    QWidget form;
    // The form owns the grid as its Qt parent and deletes it, so there is no delete here.
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 300, 200);
    g->SetFixedRows(2);
    g->SetRowCount(6);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    struct Paints : QObject {
        int count = 0;
        // Counts paint events and returns false, so the viewport still receives and handles them
        // as usual.
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    g->viewport()->installEventFilter(&paints);
    // The first processEvents flushes paints that are already pending, so they aren't credited to
    // the write. The second delivers a repaint that the write merely scheduled.
    auto painted = [&](const std::function<void()>& write) {
        QApplication::processEvents();
        paints.count = 0;
        write();
        QApplication::processEvents();
        return paints.count > 0;
    };
    // Only a fixed row takes the buttons; a row that is not is ignored.
    struct Case {
        // Two fixed rows make 0 and 1 the valid values. The accepted 0 comes before the bad ones
        // on purpose of order: if 2 or 5 were clamped to the last fixed row, 1 would be stored, so
        // reading 0 shows they were ignored.
        int value, stored;
    } cases[] = {{1, 1}, {0, 0}, {2, 0}, {5, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        g->SetFilterDropDownRow(c.value);
        EXPECT_EQ(g->FilterDropDownRow(), c.stored);
    }
    // The loop above leaves 0 stored, so setting 1 is a real change of row.
    EXPECT_TRUE(painted([&] { g->SetFilterDropDownRow(1); }));
    EXPECT_TRUE(painted([&] { g->SetFilterDropDownAuto(true); }));
}

TEST(ExGridFilter, NarrowDownStepsLevelsAndAnEmptyTextKeepsOtherHiddenRows) {
    TExStringGrid g;
    table(g, {"n", "1", "2", "3", "4"}, {"", "a", "ab", "abc", "b"});
    g.AddNode(1, 3);  // rows 1..3: "n" over "1", "2"
    // Hides "1" and "2" by contraction, before any filter runs. These are the rows that the filter
    // levels must neither reveal nor claim as their own.
    g.ContractNode(1);
    ASSERT_EQ(visible(g, 1), (QStringList{"n", "3", "4"}));

    g.NarrowDown("a", 2);
    EXPECT_EQ(g.FilterLevel(), 1);
    // Text that extends the previous entry adds a level on top of it. Going back to the shorter
    // text below takes that level off again instead of adding a third.
    g.NarrowDown("ab", 2);
    EXPECT_EQ(g.FilterLevel(), 2);
    EXPECT_EQ(g.Filter().Items(0).Condition, "*ab*");
    EXPECT_FALSE(g.Filter().Items(0).CaseSensitive);
    // Row "2" holds "ab" and would match, but it stays hidden under its contracted node. "n" has
    // no text in column 2 and stays because it is a node row.
    EXPECT_EQ(visible(g, 1), (QStringList{"n", "3"}));
    g.NarrowDown("a", 2);
    EXPECT_EQ(g.FilterLevel(), 1) << "going back removes only the top level";
    EXPECT_EQ(visible(g, 1), (QStringList{"n", "3"}));

    // Removes the remaining level, so "4" comes back while the contraction still holds. ExpandNode
    // then shows that "1" and "2" were kept apart from the rows hidden by the filter.
    g.NarrowDown("", 2);
    EXPECT_EQ(g.LastFilter(), "");
    EXPECT_EQ(g.FilterLevel(), 0);
    EXPECT_EQ(visible(g, 1), (QStringList{"n", "3", "4"})) << "the contracted node's rows stay under it";
    g.ExpandNode(1);
    EXPECT_EQ(visible(g, 1), (QStringList{"n", "1", "2", "3", "4"}));
    EXPECT_TRUE(g.FixedRowAlways());
}

// A blank is part of the text looked for, however the text came: typed a character at a time or
// set in one step (the drop-down's trimmed entry jumps two characters after a blank).
TEST(ExGridFilter, NarrowDownKeepsTheRowsHoldingATextWithABlank) {
    struct Case {
        const char* name;
        QStringList steps;
        // The condition expected after the last step. A text with a blank is put in quotes, stars
        // included, whereas text without one, as in the test above, is stored as plain "*ab*".
        QString condition;
    } cases[] = {
        {"typed a character at a time", {"a", "a ", "a b"}, "\"*a b*\""},
        {"set in one step", {"a b"}, "\"*a b*\""},
        {"after the same entry again", {"a", "a", "a b"}, "\"*a b*\""},
        {"a blank at the end", {"a", "a "}, "\"*a *\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        // "xaby" has the two letters but no blank between them, so it must go. "A Bc" must stay,
        // as narrowing ignores case.
        table(g, {"1", "2", "3", "4"}, {"a b", "xaby", "zzz", "A Bc"});
        for (const QString& step : c.steps) g.NarrowDown(step, 2);
        ASSERT_GT(g.Filter().Count(), 0);
        EXPECT_EQ(g.Filter().Items(0).Condition, c.condition);
        EXPECT_EQ(visible(g, 1), (QStringList{"1", "4"}));
    }
    // The whole row's narrowing looks for the text as given.
    TExStringGrid g;
    table(g, {"1", "2"}, {"a b", "ab"});
    // Column -1 searches the whole row and is stored as fcRow. "B" is found in both "a b" and "ab"
    // because case is ignored here too.
    g.NarrowDown("B", -1);
    EXPECT_EQ(g.Filter().Items(0).Data, fcRow);
    EXPECT_EQ(visible(g, 1), (QStringList{"1", "2"}));
}

// A condition holds its column in 16 bits: a wider column is refused before anything changes,
// never cut to another column that hides every row.
TEST(ExGridFilter, AColumnPastWhatAConditionHoldsIsRefusedAndTheFilterInPlaceStays) {
    // Fits an int but not the int16_t of a condition, whose largest value is 32767. Cut to 16 bits
    // it would turn into -25536.
    constexpr int kWide = 40000;
    // A road is one way for a user to start filtering a column. All three must refuse the column
    // alike.
    struct Road {
        const char* name;
        std::function<void(TExStringGrid&)> apply;
    } roads[] = {
        {"narrowed down", [](TExStringGrid& g) { g.NarrowDown("ap", kWide); }},
        {"checked in the column's drop-down",
         [](TExStringGrid& g) {
             g.DropCheckList()->Items = QStringList{"apple", "pear", "apricot"};
             g.DropCheckList()->Checked = {true, false, false};
             // FilterCheck and FilterSelect take their column from FilterCol, so it has to be set
             // before either call.
             g.SetFilterCol(kWide);
             g.FilterCheck();
         }},
        {"picked in the column's drop-down",
         [](TExStringGrid& g) {
             g.DropList()->Items = QStringList{"apple", "pear", "apricot"};
             g.SetFilterCol(kWide);
             g.FilterSelect(0);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TExStringGrid g;
        // One more than kWide, so that column kWide exists in the grid. The refusal then comes
        // from the limit of the condition and not from a column outside the grid.
        g.SetColCount(kWide + 1);
        g.SetRowCount(4);
        const QStringList values{"apple", "pear", "apricot"};
        for (int r = 1; r < 4; ++r) {
            g.SetCells(1, r, values[r - 1]);
            // The wide column repeats the values of column 1. Had its filter been applied, "apple"
            // would be among the rows shown, so "pear" standing alone proves that the old filter
            // is still in force.
            g.SetCells(kWide, r, values[r - 1]);
        }
        TFilterData& f = g.Filter().Add();
        f.Column = 1;
        f.Condition = "p*";
        ASSERT_TRUE(g.SetFilterActive(true));
        ASSERT_EQ(visible(g, 1), (QStringList{"pear"}));
        EXPECT_THROW(road.apply(g), EExGridError);
        ASSERT_EQ(g.Filter().Count(), 1);
        EXPECT_EQ(g.Filter().Items(0).Column, 1);
        EXPECT_TRUE(g.FilterActive());
        EXPECT_EQ(visible(g, 1), (QStringList{"pear"}));
    }
    // The widest column a condition holds is filtered as any other.
    TExStringGrid g;
    // Makes INT16_MAX, 32767, the index of the last column: the largest one accepted, as opposed
    // to kWide above.
    g.SetColCount(INT16_MAX + 1);
    g.SetRowCount(3);
    g.SetCells(INT16_MAX, 1, "apple");
    g.SetCells(INT16_MAX, 2, "pear");
    g.NarrowDown("ap", INT16_MAX);
    EXPECT_EQ(visible(g, INT16_MAX), (QStringList{"apple"}));
}

TEST(ExGridFilter, SelectAndCheckFromTheDropDownLists) {
    TExStringGrid g;
    table(g, {"a", "b", "c"}, {});
    // An entry may be written as name=value. "first=a" is offered to the handler as "first" but
    // filters by "a", and an entry without "=" serves as its own value.
    const QStringList entries{"(All)", "first=a", "b"};
    g.OnGetColumnFilter = [&](QObject*, int32_t, QStringList& list) { list = entries; };
    g.DropList()->Items = entries;
    QString friendly;
    g.OnFilterSelect = [&](QObject*, int32_t, int32_t, const QString& Name, QString&) { friendly = Name; };
    int done = 0;
    g.OnFilterDone = [&](QObject*) { ++done; };
    g.SetFilterCol(1);
    g.FilterSelect(1);
    EXPECT_EQ(friendly, "first");
    EXPECT_EQ(visible(g, 1), (QStringList{"a"}));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(g.FilterCol(), -1);
    // The column must be set again before each pick, because FilterSelect puts FilterCol back to
    // -1 when it ends, even when the index is out of range as with 7 below.
    g.SetFilterCol(1);
    g.FilterSelect(0);
    EXPECT_EQ(visible(g, 1), (QStringList{"a", "b", "c"})) << "(All) removes the column's condition";
    EXPECT_FALSE(g.Filter().HasFilter(1));
    g.SetFilterCol(1);
    g.FilterSelect(7);
    EXPECT_EQ(g.FilterCol(), -1) << "an invalid item still resets the column";

    TDropCheckList& list = *g.DropCheckList();
    list.Items = entries;
    list.Checked = {true, false, false};
    g.Filter().Add().Column = 2;  // another column's condition goes too
    g.SetFilterCol(1);
    g.FilterCheck();
    EXPECT_EQ(visible(g, 1), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(g.Filter().Count(), 1);
    list.Checked = {false, true, true};
    // Runs without another SetFilterCol and still filters column 1, unlike a pick, which would
    // have lost the column by now.
    g.FilterCheck();
    EXPECT_EQ(visible(g, 1), (QStringList{"a", "b"}));
    // Each checked entry becomes a condition of its own, "a" and "b". The second is joined by OR,
    // since one cell can't equal both values.
    ASSERT_EQ(g.Filter().Count(), 2);
    EXPECT_EQ(g.Filter().Items(1).Operation, foOR);
}

// The drop-down offers the value of blank cells as an empty entry (values are trimmed): picking or
// checking it keeps the blank cells, as any other value keeps its own, rather than every row.
TEST(ExGridFilter, TheBlankValueOfTheDropDownKeepsTheBlankCells) {
    // Two cells are blank with different widths. Trimming folds them into one empty entry, and
    // choosing that entry has to bring back both, with their blanks intact.
    const QStringList cells{"a", "  ", "b", " ", "a"};
    for (bool check : {false, true}) {
        SCOPED_TRACE(check ? "checked in the list" : "picked");
        TExStringGrid g;
        table(g, cells, {});
        g.SetFilterDropDownAuto(true);
        bool any = false;
        // No OnGetColumnFilter handler is set in this test, so the entries come from the cells of
        // the column. The call fills FilterList(), which is read next.
        ASSERT_TRUE(g.GetColumnFilter(1, any));
        const QStringList entries = g.FilterList();
        const qsizetype blank = entries.indexOf(QString());
        ASSERT_GT(blank, 0) << "no entry for the blank cells: " << entries.join('|').toStdString();
        g.SetFilterCol(1);
        if (check) {
            TDropCheckList& list = *g.DropCheckList();
            list.Items = entries;
            // Checked runs parallel to Items, so it is sized to match before single entries are
            // ticked by index.
            list.Checked = QList<bool>(entries.size(), false);
            list.Checked[blank] = true;
            // Ticks a normal value along with the blank one, to cover the blank condition when it
            // is combined with another by OR.
            list.Checked[entries.indexOf("b")] = true;
            g.FilterCheck();
            EXPECT_EQ(visible(g, 1), (QStringList{"  ", "b", " "}));
        } else {
            g.DropList()->Items = entries;
            g.FilterSelect(int(blank));
            EXPECT_EQ(visible(g, 1), (QStringList{"  ", " "}));
        }
    }
}

// A filter that leaves no data row takes every row after the headers away; taking the filter off
// gives the headers back as fixed rows, on every road a user takes.
TEST(ExGridFilter, HeadersStayFixedWhenNoRowMatchesAndTheFilterComesOff) {
    // Pairs a way of filtering everything out with the way back. The checks in the loop are the
    // same for each pair, so a new road needs just an entry here.
    struct Road {
        const char* name;
        std::function<void(TExStringGrid&)> filter, unfilter;
    } roads[] = {
        {"one level, RemoveAllFilters",
         [](TExStringGrid& g) {
             TFilterData& f = g.Filter().Add();
             f.Column = 1;
             f.Condition = "zz*";
             g.ApplyFilter();
         },
         [](TExStringGrid& g) { g.RemoveAllFilters(); }},
        {"a level on top of one that matched nothing, RemoveAllFilters",
         [](TExStringGrid& g) {
             TFilterData& f = g.Filter().Add();
             f.Column = 1;
             f.Condition = "zz*";
             g.ApplyFilter();
             // This level would accept any row, but the one below it has left no data row to test.
             // Removing both must still restore the rows and the header count.
             f.Condition = "*";
             g.ApplyFilter();
         },
         [](TExStringGrid& g) { g.RemoveAllFilters(); }},
        {"FilterActive on and off",
         [](TExStringGrid& g) {
             TFilterData& f = g.Filter().Add();
             f.Column = 1;
             f.Condition = "zz*";
             g.SetFilterActive(true);
         },
         [](TExStringGrid& g) { g.SetFilterActive(false); }},
        {"NarrowDown typed on, then emptied",
         [](TExStringGrid& g) {
             g.NarrowDown("z", 1);
             g.NarrowDown("zz", 1);
         },
         [](TExStringGrid& g) { g.NarrowDown("", 1); }},
        {"NarrowDown over the whole row, typed back",
         [](TExStringGrid& g) {
             g.NarrowDown("q", -1);
             g.NarrowDown("qu", -1);
         },
         [](TExStringGrid& g) {
             // Typing back to "q" takes off the level of "qu"; the empty text then removes the one
             // that is left.
             g.NarrowDown("q", -1);
             g.NarrowDown("", -1);
         }},
    };
    const QStringList data{"a", "ab", "b"};
    for (const int fixed : {1, 2}) {
        for (const Road& road : roads) {
            SCOPED_TRACE(testing::Message() << road.name << ", " << fixed << " fixed");
            TExStringGrid g;
            g.SetColCount(3);
            g.SetRowCount(fixed + int(data.size()));
            g.SetFixedRows(fixed);
            for (int r = 0; r < fixed; ++r) g.SetCells(1, r, QString("h%1").arg(r));
            for (int i = 0; i < data.size(); ++i) g.SetCells(1, fixed + i, data[i]);
            road.filter(g);
            // The state this test is about: headers are all that remains, so the grid has no row
            // after its fixed ones. The count of fixed rows has to survive this and be the same
            // after unfiltering.
            ASSERT_EQ(g.RowCount(), fixed) << "nothing matches";
            road.unfilter(g);
            EXPECT_EQ(g.FixedRows(), fixed);
            ASSERT_EQ(g.RowCount(), fixed + int(data.size()));
            EXPECT_EQ(g.NumHiddenRows(), 0);
            for (int r = 0; r < fixed; ++r) {
                EXPECT_EQ(g.Cells(1, r), QString("h%1").arg(r));
                // A header that came back as an ordinary row would show the right text but could
                // be edited, which the text check alone would miss.
                EXPECT_FALSE(g.CanEditCell(1, r)) << "header row " << r;
            }
            EXPECT_EQ(visible(g, 1), data);
            // The current row must also be a data row again and not be left on a header.
            EXPECT_GE(g.Row(), fixed);
        }
    }
}

TEST(ExGridFilter, AFilterOverAGridShowingOnlyItsHeadersTestsNoHeader) {
    TExStringGrid g;
    table(g, {"a", "b"}, {});
    g.SetCells(1, 0, "head");
    // Hides both data rows outside the filter, leaving the header as the one row in the grid. A
    // run that tested it would hide it, as "head" doesn't match "x*".
    g.HideRows(1, 2);
    TFilterData& f = g.Filter().Add();
    f.Column = 1;
    f.Condition = "x*";
    g.ApplyFilter();  // the header fails the condition, but it is no data row
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.Cells(1, 0), "head");
    g.RemoveAllFilters();
    // The rows hidden by HideRows are asked back separately, after the filter's own level is gone.
    g.UnHideRowsAll();
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(visible(g, 1), (QStringList{"a", "b"}));
}

TEST(ExGridFilter, HandlersThatMoveOrRemoveRowsDuringARunHideTheRowsThatFailed) {
    // Rows "a.." pass, "b.." fail. The handler changes the rows once, at the given test; the run
    // goes on over the rows left and hides the failing ones wherever they then stand, and the
    // level's removal brings back what the run hid.
    struct Case {
        const char* name;
        int at;  // the test at which the handler acts
        std::function<void(TExStringGrid&)> change;
        QStringList shown, afterRemoval;
    };
    const QStringList rows{"a1", "b2", "a3", "b4", "a5", "b6"};
    // In "removes tested rows" the third test is on "a3"; removing "a1" and "b2" moves it from row
    // 3 to row 1, and the run carries on with "b4" in row 2. In "hides rows" the handler hides
    // "a3" and "b4" itself, so they stay hidden after the level is removed: a level gives back
    // just what its run hid.
    const Case cases[] = {
        {"shrinks", 1, [](TExStringGrid& g) { g.SetRowCount(3); }, {"a1"}, {"a1", "b2"}},
        {"removes tested rows", 3, [](TExStringGrid& g) { g.RemoveRows(1, 2); }, {"a3", "a5"},
         {"a3", "b4", "a5", "b6"}},
        {"removes rows ahead", 2, [](TExStringGrid& g) { g.RemoveRows(3, 2); }, {"a1", "a5"},
         {"a1", "b2", "a5", "b6"}},
        {"moves a failed row ahead", 3, [](TExStringGrid& g) { g.MoveRow(2, 6); }, {"a1", "a3", "a5"},
         {"a1", "a3", "b4", "a5", "b6", "b2"}},
        // b6 comes before the run's place and is not tested; b4 and b2 failed and go.
        {"sorts", 4, [](TExStringGrid& g) { g.SortByColumn(1); }, {"b6", "a5", "a3", "a1"},
         {"b6", "b4", "b2", "a5", "a3", "a1"}},
        {"hides rows", 2, [](TExStringGrid& g) { g.HideRows(3, 4); }, {"a1", "a5"},
         {"a1", "b2", "a5", "b6"}},
        {"inserts a row", 3, [](TExStringGrid& g) { g.InsertRows(1, 1); }, {"", "a1", "a3", "a5"},
         {"", "a1", "b2", "a3", "b4", "a5", "b6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        table(g, rows, {});
        // Matters for the sorting case: descending order puts the "b" rows first, so "b6" lands
        // ahead of "b4", the row being tested at that moment.
        g.SortSettings().SetDirection(sdDescending);
        TFilterData& f = g.Filter().Add();
        f.Column = 1;
        f.Condition = "a*";
        int calls = 0;
        g.OnCustomFilter = [&](QObject*, int32_t, bool&) {
            // Counts tests from 1, to match the "at" of the cases, and the equality makes the
            // change happen once.
            if (++calls == c.at) c.change(g);
        };
        EXPECT_NO_THROW(g.ApplyFilter());
        EXPECT_EQ(g.FilterLevel(), 1);
        EXPECT_EQ(visible(g, 1), c.shown);
        g.OnCustomFilter = nullptr;
        g.RemoveLastFilter();
        EXPECT_EQ(visible(g, 1), c.afterRemoval);
    }
}

TEST(ExGridFilter, EveryRowFailingInAGridWithoutFixedRowsLeavesOneAndIsALevel) {
    // A grid keeps one row: the last failing one stays, and the level is there to remove.
    TExStringGrid g;
    g.SetFixedRows(0);
    g.SetFixedCols(0);
    g.SetColCount(1);
    g.SetRowCount(3);
    for (int r = 0; r < 3; ++r) g.SetCells(0, r, QStringLiteral("x%1").arg(r));
    TFilterData& f = g.Filter().Add();
    f.Column = 0;
    // Every row passes, so this run hides nothing, yet it still counts as a level. The next run
    // therefore starts at level 2.
    f.Condition = "x*";
    g.ApplyFilter();
    ASSERT_EQ(g.FilterLevel(), 1);
    ASSERT_EQ(g.RowCount(), 3);
    f.Condition = "y*";
    EXPECT_NO_THROW(g.ApplyFilter());
    EXPECT_EQ(g.FilterLevel(), 2);
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.Cells(0, 0), "x2");
    // Must undo the run that failed every row. Had that run not been counted, this call would take
    // the earlier, empty level instead, and "x0" and "x1" would stay hidden.
    g.RemoveLastFilter();
    EXPECT_EQ(g.FilterLevel(), 1) << "the level that hid every row is the one removed";
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.Cells(0, 0), "x0");
}

// The custom filter's handler may move or remove rows while one row is tested: the row hidden is
// the one tested, wherever it then stands, and none once it went.
TEST(ExGridFilter, FilterRowHidesTheTestedRowWhereverTheHandlerPutIt) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        QStringList shown;  // column 1 of the rows left shown
    };
    // Row 3, "c", is the one tested. Once "a" is removed, "c" stands in row 2 and row 3 holds "d";
    // after the insertion "c" is in row 4 and row 3 holds "b". Hiding by the old number would take
    // the wrong row in both cases. When "c" itself is removed, "d" moves into row 3 and must be
    // spared.
    const Case cases[] = {
        {"nothing changed", [](TExStringGrid&) {}, {"a", "b", "d"}},
        {"a row above removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, {"b", "d"}},
        {"a row inserted above", [](TExStringGrid& g) { g.InsertRows(1, 1); }, {"", "a", "b", "d"}},
        {"the tested row removed", [](TExStringGrid& g) { g.RemoveRows(3, 1); }, {"a", "b", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        table(g, {"a", "b", "c", "d"}, {});
        int asked = 0;
        g.OnCustomFilter = [&](QObject*, int32_t, bool& Accept) {
            // Rejects the row without any condition being set, so the handler alone decides that
            // it is to be hidden.
            Accept = false;
            if (asked++ == 0) c.change(g);
        };
        g.FilterRow(3);
        // The row is tested once; moving it doesn't cause a second test at its new place.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(visible(g, 1), c.shown);
    }
}
