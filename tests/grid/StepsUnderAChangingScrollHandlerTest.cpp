// Steps that write many sizes, or move and sort rows, on a grid standing at its bottom right corner:
// a write scrolls the grid, and the program's scroll handler changes the rows or columns there. The
// step never goes on with places, counts or sizes it read before the handler ran.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <exception>
#include <functional>
#include <map>
#include <random>
#include <span>

#include "grid/ExGrid.h"

namespace {

constexpr int kCols = 12;
constexpr int kRows = 40;

// The width each column is given, known by its row 0 text "k<c>"; the last is wide.
int widthOf(int c) { return c == kCols - 1 ? 300 : 40 + 5 * c; }

// The height each row is given, known by its column 1 text "r<n>"; the last is tall.
int heightOf(int n) { return n == kRows - 1 ? 150 : 18 + n % 5; }

// A grid of rows and columns of sizes of their own, scrolled to its bottom right corner.
struct Twin {
    QWidget form;
    TExStringGrid* g;
    Twin() {
        form.resize(360, 260);
        form.show();
        g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 340, 240);
        g->SetColCount(kCols);
        g->SetRowCount(kRows);
        for (int c = 0; c < kCols; ++c) {
            g->SetColWidths(c, widthOf(c));
            g->SetCells(c, 0, QStringLiteral("k%1").arg(c));
        }
        for (int r = 1; r < kRows; ++r) {
            g->SetRowHeights(r, heightOf(r));
            g->SetCells(1, r, QStringLiteral("r%1").arg(r));
        }
        g->show();
        g->SetTopRow(g->RowCount() - 1);
        g->SetLeftCol(g->ColCount() - 1);
        QApplication::processEvents();
    }
    // Each column's width by its row 0 text and each row's height by its column 1 text, all shown.
    std::map<QString, int> sizes() { return sizesOf(*g); }
    static std::map<QString, int> sizesOf(TExStringGrid& g) {
        g.UnHideColumnsAll();
        g.UnHideRowsAll();
        std::map<QString, int> out;
        for (int c = 0; c < g.ColCount(); ++c) out[g.Cells(c, 0)] = g.ColWidths(c);
        for (int r = 1; r < g.RowCount(); ++r) out[g.Cells(1, r)] = g.RowHeights(r);
        return out;
    }
};

// Row 0 names each column ("k<c>"), column 1 each row ("r<n>"); the other cells hold texts of a
// length of their column's own, so that sizing to the texts gives each column a width of its own.
void fillForSizing(TExStringGrid& g) {
    for (int c = 2; c < kCols; ++c)
        for (int r = 1; r < kRows; ++r) g.SetCells(c, r, QString(2 + (c * 7) % 11, QChar(u'w')));
}

struct Change {
    const char* name;
    std::function<void(TExStringGrid&)> change;
};

struct Step {
    const char* name;
    std::function<void(TExStringGrid&)> step;
};

// The changes a scroll handler makes in the middle of a step: it takes rows or columns away.
const Change kTakingChanges[] = {
    {"hides the last rows", [](TExStringGrid& g) { g.HideRows(g.TotalRowCount() - 4, g.TotalRowCount() - 1); }},
    {"removes the last rows", [](TExStringGrid& g) { g.RemoveRows(g.RowCount() - 4, 4); }},
    {"hides the last column", [](TExStringGrid& g) { g.HideColumn(g.TotalColCount() - 1); }},
    {"removes the last columns", [](TExStringGrid& g) { g.RemoveCols(g.TotalColCount() - 3, 3); }},
};

// Runs each step on a fresh grid whose scroll handler makes each change on its first call; the
// step throws nothing at the program.
void stepsThrowNothing(std::span<const Step> steps) {
    for (const Step& st : steps)
        for (const Change& ch : kTakingChanges) {
            SCOPED_TRACE(testing::Message() << st.name << ", the scroll handler " << ch.name);
            Twin t;
            fillForSizing(*t.g);
            int calls = 0;
            t.g->OnTopLeftChanged = [&](QObject*) {
                if (calls++ == 0) ch.change(*t.g);
            };
            try {
                st.step(*t.g);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the step threw \"" << e.what() << "\" at the program";
            }
            t.g->OnTopLeftChanged = nullptr;
        }
}

}  // namespace

// Scaling the grid (a new scale, as a move to a screen of another density brings) scrolls a grid
// standing at its bottom right corner, and the program's scroll handler moves or hides a row or
// hides a column there. Both changes take effect as if made one after the other: every column and
// row ends as wide and as high as on a twin grid scaled first and changed afterwards.
TEST(StepsUnderAChangingScrollHandler, ScalingKeepsEverySizeWhenTheScrollHandlerChangesRowsOrColumns) {
    const Change changes[] = {
        {"moves row 1 to 4", [](TExStringGrid& g) { (void)g.MoveRow(1, 4); }},
        {"hides row 2", [](TExStringGrid& g) { g.HideRow(2); }},
        {"hides column 2", [](TExStringGrid& g) { g.HideColumn(2); }},
    };
    const struct {
        const char* name;
        int m, d;
    } scales[] = {{"halved", 1, 2}, {"doubled", 2, 1}};
    for (const auto& s : scales)
        for (const Change& ch : changes) {
            SCOPED_TRACE(testing::Message() << "scaled " << s.name << ", the scroll handler " << ch.name);
            Twin first, mid;
            first.g->ChangeScale(s.m, s.d);
            ch.change(*first.g);
            int calls = 0;
            mid.g->OnTopLeftChanged = [&](QObject*) {
                if (calls++ == 0) ch.change(*mid.g);
            };
            mid.g->ChangeScale(s.m, s.d);
            mid.g->OnTopLeftChanged = nullptr;
            EXPECT_GT(calls, 0) << "the scaling did not scroll the grid";
            const auto want = first.sizes(), got = mid.sizes();
            for (const auto& [key, size] : want)
                EXPECT_EQ(got.count(key) ? got.at(key) : -1, size) << key.toStdString();
        }
}

// Steps that write many sizes, or move and sort rows, scroll a grid standing at its bottom right
// corner, and the program's scroll handler takes rows or columns away there (hides or removes the
// last ones). The step goes on with the rows and columns left, or stops, and throws nothing at the
// program.
TEST(StepsUnderAChangingScrollHandler, StepsThrowNothingWhenTheScrollHandlerTakesRowsOrColumnsAway) {
    const Step steps[] = {
        {"sizing the columns to their texts", [](TExStringGrid& g) { g.AutoSizeColumns(false, 4); }},
        {"fitting the columns to the window", [](TExStringGrid& g) { g.AutoFitColumns(false); }},
        {"sizing the cells to their texts", [](TExStringGrid& g) { g.AutoSizeCells(false, 4, 4); }},
        {"sizing the rows to their texts", [](TExStringGrid& g) { g.AutoSizeRows(false, 4); }},
        {"a lower default row height", [](TExStringGrid& g) { g.SetDefaultRowHeight(10); }},
        {"zooming out", [](TExStringGrid& g) { g.Zoom(-3); }},
        {"halving the scale", [](TExStringGrid& g) { g.ChangeScale(1, 2); }},
        {"moving the tall last row first", [](TExStringGrid& g) { (void)g.MoveRow(g.RowCount() - 1, 1); }},
        {"moving the last rows first", [](TExStringGrid& g) { g.MoveRows(g.RowCount() - 3, 1, 3); }},
        {"hiding rows near the end",
         [](TExStringGrid& g) { g.HideRows(g.TotalRowCount() - 8, g.TotalRowCount() - 5); }},
        {"sorting", [](TExStringGrid& g) { g.SortByColumn(1); }},
        {"hiding the last columns but one",
         [](TExStringGrid& g) { g.HideColumns(g.TotalColCount() - 4, g.TotalColCount() - 2); }},
        {"moving the last column first", [](TExStringGrid& g) { (void)g.MoveColumn(g.ColCount() - 1, 1); }},
        {"swapping the last column with the first", [](TExStringGrid& g) { g.SwapColumns(1, g.ColCount() - 1); }},
    };
    stepsThrowNothing(steps);
}

// Steps that move, hide or sort rows scroll a grid standing at its bottom right corner, and the
// program's scroll handler moves, hides or removes rows there. Both changes take effect as if made
// one after the other: every row keeps its own marks (here: disabled), wherever the steps took it.
TEST(StepsUnderAChangingScrollHandler, RowsKeepTheirMarksWhenTheScrollHandlerChangesRowsMidStep) {
    const Change changes[] = {
        {"moves row 1 to 4", [](TExStringGrid& g) { (void)g.MoveRow(1, 4); }},
        {"hides row 2", [](TExStringGrid& g) { g.HideRow(2); }},
        {"removes the last rows", [](TExStringGrid& g) { g.RemoveRows(g.RowCount() - 4, 4); }},
    };
    const Step steps[] = {
        {"moving the tall last row first", [](TExStringGrid& g) { (void)g.MoveRow(g.RowCount() - 1, 1); }},
        {"moving the last rows first", [](TExStringGrid& g) { g.MoveRows(g.RowCount() - 3, 1, 3); }},
        {"hiding rows near the end",
         [](TExStringGrid& g) { g.HideRows(g.TotalRowCount() - 8, g.TotalRowCount() - 2); }},
        {"sorting", [](TExStringGrid& g) { g.SortByColumn(1); }},
        {"swapping the tall last row with the first",
         [](TExStringGrid& g) { g.SwapRows(1, g.RowCount() - 1); }},
    };
    // Every third record is disabled, known by its column 1 text "r<n>".
    const auto disabled = [](int n) { return n % 3 == 2; };
    for (const Step& st : steps)
        for (const Change& ch : changes) {
            SCOPED_TRACE(testing::Message() << st.name << ", the scroll handler " << ch.name);
            Twin t;
            for (int r = 1; r < kRows; ++r)
                if (disabled(r)) t.g->SetRowEnabled(r, false);
            int calls = 0;
            t.g->OnTopLeftChanged = [&](QObject*) {
                if (calls++ == 0) ch.change(*t.g);
            };
            try {
                st.step(*t.g);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the step threw \"" << e.what() << "\" at the program";
            }
            t.g->OnTopLeftChanged = nullptr;
            EXPECT_GT(calls, 0) << "the step did not scroll the grid";
            t.g->UnHideRowsAll();
            for (int r = 1; r < t.g->RowCount(); ++r) {
                const QString key = t.g->Cells(1, r);
                ASSERT_TRUE(key.startsWith('r')) << "row " << r << " holds \"" << key.toStdString() << "\"";
                EXPECT_EQ(t.g->GetRowEnabled(r), !disabled(key.mid(1).toInt())) << key.toStdString();
            }
        }
}

// A sort that keeps the current row on its record scrolls a grid standing at its bottom, and the
// program's scroll handler moves, hides or removes rows there. The current row ends on the record
// it stood on, as when the handler's change comes after the sort.
TEST(StepsUnderAChangingScrollHandler, SortingKeepsTheCurrentRowOnItsRecordWhenTheScrollHandlerChangesRows) {
    const Change changes[] = {
        {"changes nothing", [](TExStringGrid&) {}},
        {"moves row 1 to 4", [](TExStringGrid& g) { (void)g.MoveRow(1, 4); }},
        {"hides row 2", [](TExStringGrid& g) { g.HideRow(2); }},
        {"removes the last rows", [](TExStringGrid& g) { g.RemoveRows(g.RowCount() - 4, 4); }},
    };
    for (const Change& ch : changes) {
        SCOPED_TRACE(testing::Message() << "the scroll handler " << ch.name);
        Twin t;
        t.g->Navigation().SetMoveRowOnSort(true);
        t.g->SetRow(kRows - 2);
        ASSERT_EQ(t.g->Cells(1, t.g->Row()), QStringLiteral("r%1").arg(kRows - 2));
        int calls = 0;
        t.g->OnTopLeftChanged = [&](QObject*) {
            if (calls++ == 0) ch.change(*t.g);
        };
        t.g->SortByColumn(1);
        t.g->OnTopLeftChanged = nullptr;
        EXPECT_GT(calls, 0) << "the sort did not scroll the grid";
        EXPECT_EQ(t.g->Cells(1, t.g->Row()).toStdString(), QStringLiteral("r%1").arg(kRows - 2).toStdString());
    }
}

// Random rounds: hidden rows and columns and disabled rows set up alike on two grids standing at
// their bottom right corner; a step drawn from many, with a change drawn from many made by the
// scroll handler in its middle on one grid and after the step on the other. Both grids end alike:
// every column's width, every row's height, order and mark.
TEST(StepsUnderAChangingScrollHandler, ARandomStepAndChangeEndAsIfMadeOneAfterTheOther) {
    const Step steps[] = {
        {"sizing the columns to their texts", [](TExStringGrid& g) { g.AutoSizeColumns(false, 4); }},
        {"fitting the columns to the window", [](TExStringGrid& g) { g.AutoFitColumns(false); }},
        {"sizing the rows to their texts", [](TExStringGrid& g) { g.AutoSizeRows(false, 4); }},
        {"zooming out", [](TExStringGrid& g) { g.Zoom(-3); }},
        {"halving the scale", [](TExStringGrid& g) { g.ChangeScale(1, 2); }},
        {"moving the tall last row first", [](TExStringGrid& g) { (void)g.MoveRow(g.RowCount() - 1, 1); }},
        {"moving the last rows first", [](TExStringGrid& g) { g.MoveRows(g.RowCount() - 3, 1, 3); }},
        {"swapping the tall last row with the first", [](TExStringGrid& g) { g.SwapRows(1, g.RowCount() - 1); }},
        {"hiding rows near the end", [](TExStringGrid& g) { g.HideRows(g.TotalRowCount() - 8, g.TotalRowCount() - 5); }},
        {"sorting", [](TExStringGrid& g) { g.SortByColumn(1); }},
        {"hiding the last columns but one",
         [](TExStringGrid& g) { g.HideColumns(g.TotalColCount() - 4, g.TotalColCount() - 2); }},
        {"moving the last column first", [](TExStringGrid& g) { (void)g.MoveColumn(g.ColCount() - 1, 1); }},
        {"swapping the last column with the first", [](TExStringGrid& g) { g.SwapColumns(1, g.ColCount() - 1); }},
    };
    const Change changes[] = {
        {"moves row 1 to 4", [](TExStringGrid& g) { (void)g.MoveRow(1, 4); }},
        {"hides row 2", [](TExStringGrid& g) { g.HideRow(2); }},
        {"removes the last rows", [](TExStringGrid& g) { g.RemoveRows(g.RowCount() - 4, 4); }},
        {"hides column 3", [](TExStringGrid& g) { g.HideColumn(3); }},
        {"moves column 2 to 5", [](TExStringGrid& g) { (void)g.MoveColumn(2, 5); }},
        {"swaps rows 2 and 6", [](TExStringGrid& g) { g.SwapRows(2, 6); }},
    };
    const auto state = [](TExStringGrid& g) {
        std::map<QString, int> out = Twin::sizesOf(g);
        // The rows' order and marks, by their column 1 names.
        for (int r = 1; r < g.RowCount(); ++r) {
            out[QStringLiteral("at %1: ").arg(r) + g.Cells(1, r)] = 0;
            out[QStringLiteral("enabled ") + g.Cells(1, r)] = g.GetRowEnabled(r) ? 1 : 0;
        }
        return out;
    };
    std::mt19937 rng(20261215);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    int scrolled = 0;
    for (int round = 0; round < 60; ++round) {
        const Step& st = steps[pick(int(std::size(steps)))];
        const Change& ch = changes[pick(int(std::size(changes)))];
        const int hiddenCol = 2 + pick(kCols - 4), hiddenRow = 3 + pick(kRows - 12), marks = 1 + pick(4);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << st.name << ", the scroll handler "
                                        << ch.name << "; column " << hiddenCol << " and row " << hiddenRow
                                        << " hidden, every " << marks + 1 << "th row disabled");
        Twin first, mid;
        for (Twin* t : {&first, &mid}) {
            fillForSizing(*t->g);
            for (int r = 1; r < kRows; ++r)
                if (r % (marks + 1) == 0) t->g->SetRowEnabled(r, false);
            t->g->HideColumn(hiddenCol);
            t->g->HideRow(hiddenRow);
        }
        st.step(*first.g);
        ch.change(*first.g);
        int calls = 0;
        mid.g->OnTopLeftChanged = [&](QObject*) {
            if (calls++ == 0) ch.change(*mid.g);
        };
        st.step(*mid.g);
        mid.g->OnTopLeftChanged = nullptr;
        // A step that did not scroll leaves the handler nothing to change in its middle.
        if (calls == 0) continue;
        ++scrolled;
        EXPECT_EQ(state(*mid.g), state(*first.g));
    }
    EXPECT_GT(scrolled, 20) << "too few steps scrolled the grid to show anything";
}
