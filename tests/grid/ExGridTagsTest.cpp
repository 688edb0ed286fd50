// Highlighting and marking in cell ranges, the cell checker and the fills.
#include "controls/ExStringGridCheck.h"
#include "grid/ExGrid.h"
#include "platform/Format.h"

#include <climits>
#include <functional>

#include <gtest/gtest.h>

TEST(ExGridTags, HighlightWrapsEveryOccurrenceAndUntaggingGivesTheTextBack) {
    TExStringGrid g;
    g.SetCells(1, 1, "Cab, ab");
    // The false asks for a search without regard to case; the text found keeps its own spelling
    // inside the tags.
    g.HilightInCell(false, 1, 1, "ab");
    EXPECT_EQ(g.Cells(1, 1), "C<hi>ab</hi>, <hi>ab</hi>");
    g.UnHilightInCell(1, 1);
    EXPECT_EQ(g.Cells(1, 1), "Cab, ab");

    g.SetCells(1, 1, "a<b");
    // Once tags are added the text is read as markup, so a plain < has to be stored as &lt; or it
    // would pass for the start of a tag. Unmarking turns it back.
    g.MarkInCell(true, 1, 1, "b");
    EXPECT_EQ(g.Cells(1, 1), "a&lt;<e>b</e>");
    g.UnMarkInCell(1, 1);
    EXPECT_EQ(g.Cells(1, 1), "a<b");

    // With case respected, the a does not match the A and the text comes back unchanged. Removing
    // tags, in contrast, accepts <E> and <e> alike.
    EXPECT_EQ(TExStringGrid::HilightText(true, "xAx", "a"), "xAx");
    EXPECT_EQ(TExStringGrid::UnMarkText("<E>x</e>"), "x");
}

TEST(ExGridTags, GridRangesAndHiddenColumns) {
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(3);
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 3; ++r) g.SetCells(c, r, "x");
    // Cells go by real column, so hiding 1 and 2 leaves real columns 0, 3, 4 and 5 shown while
    // ColCount() falls to 4. A loop that stops at ColCount() therefore ends at real column 3.
    g.HideColumns(1, 2);
    ASSERT_EQ(g.ColCount(), 4);
    g.HilightInGrid(false, true, "x");
    EXPECT_EQ(g.Cells(5, 1), "<hi>x</hi>") << "the last real column is reached";
    EXPECT_EQ(g.Cells(0, 1), "x");
    EXPECT_EQ(g.Cells(5, 0), "x") << "fixed row untouched";
    g.UnHilightInGrid(false);
    EXPECT_EQ(g.Cells(5, 1), "x");

    // Unlike highlighting the grid, this ends at real column 3, so columns 4 and 5 keep their
    // plain text although they are shown.
    g.MarkInGrid(false, true, "x");
    EXPECT_EQ(g.Cells(3, 1), "<e>x</e>");
    EXPECT_EQ(g.Cells(5, 1), "x") << "marking stops at the display count";
    EXPECT_EQ(g.Cells(4, 1), "x");

    g.HilightInRow(false, true, 2, "x");
    EXPECT_EQ(g.Cells(4, 2), "x");
    // Row highlighting has just stopped short of column 4, so the tag is put into column 5 by hand
    // to show that removal reaches further than adding.
    g.SetCells(5, 2, "<hi>x</hi>");
    g.UnHilightInRow(false, 2);
    EXPECT_EQ(g.Cells(5, 2), "x") << "untagging a row goes on over the hidden count";

    // The leading true takes in the fixed cells, so row 0 is tagged too.
    g.HilightInCol(true, true, 3, "x");
    EXPECT_EQ(g.Cells(3, 0), "<hi>x</hi>");
    g.HilightInCell(true, 40, 40, "x");  // outside: nothing
}

namespace {
// Upper-cases each text and counts the start and stop calls, so that a test can see one pair for a
// whole check and not one for each cell.
class Upper : public TExStringGridCheck {
public:
    QString Correct(int32_t, int32_t, const QString& s) override { return s.toUpper(); }
    int starts = 0, stops = 0;
    void StartCheck() override { ++starts; }
    void StopCheck() override { ++stops; }
};
}  // namespace

TEST(ExGridChecks, WithoutCheckerNothingAndTheBaseCheckerRemovesMarks) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetCells(1, 1, "a<e>b</e>");
    g.SetCells(2, 2, "<E>c</E>");
    // With no checker set the answer is true and even existing marks stay.
    EXPECT_TRUE(g.CheckGrid(false));
    EXPECT_EQ(g.Cells(1, 1), "a<e>b</e>");

    TExStringGridCheck base;
    // The base checker's correction only strips error marks, in either case of the tag, and that
    // does not count as a finding: the answer stays true.
    base.UseCorrect = true;
    g.SetCellChecker(&base);
    EXPECT_TRUE(g.CheckGrid(false));
    EXPECT_EQ(g.Cells(1, 1), "ab");
    EXPECT_EQ(g.Cells(2, 2), "c");

    Upper upper;
    upper.UseCorrect = true;
    upper.GotoCell = true;
    g.SetCellChecker(&upper);
    // The check visits cells by moving the cursor. Starting from column 1, row 2, which is not the
    // last cell, makes a cursor left behind at the end visible.
    g.FocusCell(1, 2);
    EXPECT_FALSE(g.CheckGrid(false)) << "a correction answers false, and every cell is still checked";
    EXPECT_EQ(g.Cells(1, 1), "AB");
    EXPECT_EQ(g.Cells(2, 2), "C");
    EXPECT_EQ(upper.starts, 1);
    EXPECT_EQ(upper.stops, 1);
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 2) << "the cursor comes back";
    // The checker is declared after the grid and so is destroyed first; unhooking it keeps the
    // grid from holding a dangling pointer.
    g.SetCellChecker(nullptr);
}

// With both correcting and marking on, the marks go on the corrected text: the correction is not
// lost, and the old marks never reach the checker.
TEST(ExGridChecks, MarkingSeesTheCorrectedText) {
    // Records each text that reaches MarkError and tags only those containing BAD, so both the
    // order of the steps and their result can be checked.
    struct UpperAndMark : TExStringGridCheck {
        QStringList marked;
        QString Correct(int32_t, int32_t, const QString& s) override { return s.toUpper(); }
        QString MarkError(int32_t, int32_t, const QString& s) override {
            marked << s;
            return s.contains(u"BAD") ? QStringLiteral("<e>") + s + QStringLiteral("</e>") : s;
        }
    } checker;
    checker.UseCorrect = true;
    checker.UseMarkError = true;
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(3);
    // The old mark is stripped, giving "bad word", the correction makes it "BAD WORD", and only
    // then is the whole text marked. OK needs no change but still passes through MarkError.
    g.SetCells(1, 1, "<e>bad</e> word");
    g.SetCells(1, 2, "OK");
    g.SetCellChecker(&checker);
    EXPECT_FALSE(g.CheckGrid(false));
    EXPECT_EQ(g.Cells(1, 1), "<e>BAD WORD</e>");
    EXPECT_EQ(g.Cells(1, 2), "OK");
    EXPECT_EQ(checker.marked, (QStringList{"BAD WORD", "OK"}));
    // The second run strips the mark, finds nothing to correct and marks the text again. The
    // stored text ends up the same, yet the answer is still false.
    EXPECT_FALSE(g.CheckGrid(false)) << "a marked cell stays a finding";
    g.SetCellChecker(nullptr);
}

TEST(ExGridFills, LinearRandomTextAndFormat) {
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(10);
    int loaded = 0;
    // Counts CellsLoaded through a pointer to the test's own counter, which must be set before the
    // first fill.
    struct Counting : TExStringGrid {
        int* n;
        void CellsLoaded() override { ++*n; }
    };
    g.LinearFill(false);
    EXPECT_EQ(g.Cells(1, 1), "1:1");
    EXPECT_EQ(g.Cells(4, 9), "4:9");
    EXPECT_EQ(g.Cells(0, 0), "");

    // Numbers stay below the given bound, so a bound of 1 can only produce 0; a bound of 0 gives 0
    // as well and does not fail.
    g.RandomFill(false, 1);
    for (int r = 1; r < 10; ++r)
        for (int c = 1; c < 5; ++c) ASSERT_EQ(g.Cells(c, r), "0");
    g.RandomFill(false, 0);
    EXPECT_EQ(g.Cells(2, 2), "0");
    g.RandomGenerator().seed(7);
    g.RandomFill(true, 1000);
    const QString first = g.Cells(0, 0);
    // Seeding again with the same number restarts the sequence, so the same fill must repeat its
    // first cell.
    g.RandomGenerator().seed(7);
    g.RandomFill(true, 1000);
    EXPECT_EQ(g.Cells(0, 0), first) << "a seeded generator repeats";

    // The format gets the column, then the row; one with a single %d uses the column alone.
    g.FormatFill(false, "%d-%d");
    EXPECT_EQ(g.Cells(1, 1), "1-1");
    EXPECT_EQ(g.Cells(3, 7), "3-7");
    g.FormatFill(false, "%d");
    EXPECT_EQ(g.Cells(3, 7), "3");
    // A format that does not fit the integers throws before the first write, so the 3 from the
    // fill before is still there.
    EXPECT_THROW(g.FormatFill(false, "%s"), plat::EFormatError);
    EXPECT_EQ(g.Cells(3, 7), "3") << "no cell written";

    g.TextFill(true, "t");
    EXPECT_EQ(g.Cells(0, 0), "t");

    Counting h;
    h.n = &loaded;
    h.TextFill(false, "x");
    h.LinearFill(false);
    // Two fills give two calls: the notice comes once per fill, not once per cell.
    EXPECT_EQ(loaded, 2);
}

// Tagging keeps the stored value: a display hook's text is shown, never written back, so
// highlighting and removing the highlight leave a formatted cell's value as it was.
TEST(ExGridTags, DisplayHookTextIsNotStored) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetCells(1, 1, "1000");
    g.SetCells(2, 1, "a<b");
    // Cells returns the text with this suffix, GridCells the stored one. Tagging that worked on
    // the shown text would store "1000 kg" in place of "1000".
    g.OnGetDisplText = [](QObject*, int32_t, int32_t, QString& v) {
        if (!v.isEmpty()) v += " kg";
    };
    g.HilightInGrid(false, false, "1");
    EXPECT_EQ(g.GridCells(1, 1), "<hi>1</hi>000");
    g.UnHilightInGrid(false);
    EXPECT_EQ(g.GridCells(1, 1), "1000");
    EXPECT_EQ(g.GridCells(2, 1), "a<b");
    g.MarkInRow(false, false, 1, "b");
    g.UnMarkInRow(false, 1);
    EXPECT_EQ(g.GridCells(2, 1), "a<b");
    EXPECT_EQ(g.GridCells(1, 1), "1000");
    EXPECT_EQ(g.Cells(1, 1), "1000 kg");

    // The cell check reads and writes the stored text too; so does a grid that shows links.
    TExStringGridCheck base;
    base.UseCorrect = true;
    g.SetCellChecker(&base);
    g.SetCells(1, 2, "<e>www.x.org</e>");
    // With links shown, the stored text must still come out as the bare address, without the error
    // mark and without link markup.
    g.SetURLShowInText(true);
    EXPECT_TRUE(g.CheckGrid(false));
    EXPECT_EQ(g.GridCells(1, 1), "1000");
    EXPECT_EQ(g.GridCells(1, 2), "www.x.org");
    g.SetCellChecker(nullptr);
}

// A checker is the program's code: its correction may remove rows of the range being checked.
namespace {
// Shrinks the grid to two rows from inside the correction of row 2. That cell is gone when Correct
// returns, so its result has nowhere to go and rows 3 to 5 can no longer be visited. The grid
// pointer must be set before checking.
class Narrowing : public TExStringGridCheck {
public:
    TExStringGrid* g = nullptr;
    QString Correct(int32_t, int32_t ARow, const QString& s) override {
        if (ARow == 2 && g->RowCount() > 2) g->SetRowCount(2);  // the cell being checked goes too
        return s.toUpper();
    }
};
}  // namespace

TEST(ExGridChecks, CheckerThatRemovesRowsOfTheRange) {
    for (const bool gotoCell : {false, true}) {
        SCOPED_TRACE(gotoCell ? "going to each cell" : "in place");
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(6);
        for (int r = 1; r < 6; ++r)
            for (int c = 1; c < 3; ++c) g.SetCells(c, r, "x");
        Narrowing n;
        n.g = &g;
        n.UseCorrect = true;
        n.GotoCell = gotoCell;
        g.SetCellChecker(&n);
        // The cursor starts on a row that the check removes, so going back to it afterwards must
        // cope with its absence.
        g.SetRow(5);
        EXPECT_NO_THROW(EXPECT_FALSE(g.CheckGrid(false)));
        EXPECT_EQ(g.RowCount(), 2);
        EXPECT_EQ(g.Cells(1, 1), "X");
        EXPECT_EQ(g.Cells(2, 1), "X");
        g.SetCellChecker(nullptr);
    }
}

// The fills write the normal cells the user sees: with a column hidden, the last shown column is
// filled as well (cells are stored by real column).
TEST(ExGridFills, HiddenColumnsLeaveNoShownColumnUnfilled) {
    // The random fill uses the bound 1 and so writes 0, which is not empty and passes the same
    // test as the others.
    const std::function<void(TExStringGrid&)> fills[] = {
        [](TExStringGrid& g) { g.TextFill(false, "x"); },
        [](TExStringGrid& g) { g.LinearFill(false); },
        [](TExStringGrid& g) { g.FormatFill(false, "%d.%d"); },
        [](TExStringGrid& g) { g.RandomFill(false, 1); },
    };
    for (const auto& fill : fills) {
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(4);
        // Five columns stay shown, and shown column 4 is real column 5. A fill that took
        // ColCount() as the limit for real columns would leave that one empty.
        g.HideColumn(2);
        const QString fixedCell = g.GridCells(0, 1);
        fill(g);
        for (int c = 1; c < g.ColCount(); ++c)
            for (int r = 1; r < g.RowCount(); ++r)
                EXPECT_FALSE(g.GridCells(g.RealColIndex(c), r).isEmpty()) << "shown column " << c << ", row " << r;
        EXPECT_EQ(g.GridCells(0, 1), fixedCell) << "fixed column untouched";
    }
}

// A range is the caller's and may reach the integer limit: the cells of the grid inside it are
// checked, and the check ends.
TEST(ExGridChecks, RangesReachingTheIntegerLimitCheckTheGridsCells) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetCells(2, 2, "<e>x</e>");
    TExStringGridCheck base;
    base.UseCorrect = true;
    g.SetCellChecker(&base);
    // Counting up to and including INT_MAX would overflow the counter, and the negative starts
    // name no cell, so the range has to be cut to the grid first. The mark sits in the grid's last
    // cell, which must still be reached.
    EXPECT_TRUE(g.CheckCells(-5, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_EQ(g.Cells(2, 2), "x");
    g.SetCellChecker(nullptr);
}
