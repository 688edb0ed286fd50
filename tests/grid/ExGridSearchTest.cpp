// Find, FindNext, Replace and the incremental lookup over the string grid's cells.
#include "grid/ExGrid.h"
#include "grid/GridFind.h"
#include "controls/ExUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// A fixed column and row, then three normal columns:
//        col 1   col 2   col 3
// row 1  "k"     "cab"   "x"
// row 2  "b1"    "abc"   "k"
// row 3  "zz"    "ab"    ""
// row 4  "<b>q</b>r" "AB" "f3"
void table(TExStringGrid& g) {
    g.SetColCount(4);
    g.SetRowCount(5);
    g.SetFixedCols(1);
    g.SetFixedRows(1);
    const char* cells[4][3] = {
        {"k", "cab", "x"}, {"b1", "abc", "k"}, {"zz", "ab", ""}, {"<b>q</b>r", "AB", "f3"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) g.SetCells(c + 1, r + 1, QString::fromUtf8(cells[r][c]));
    // The one text written into a fixed cell: a search for it tells whether the fixed cells took
    // part.
    g.SetCells(2, 0, "hdr");
}

// Used in two ways: as a start it asks for a new search, as a result it means no match. Points are
// (column, row) throughout.
const QPoint none(-1, -1);

}  // namespace

// Each case pairs a start, a text and flags with the cell the walk must stop at. By default the
// walk goes down column 1, then down column 2 and so on; with fnDirectionLeftRight it goes along
// row 1 first. In the third case it leaves (1,1) and passes "cab", "x", "b1" and "abc" before it
// meets "k" at (3,2).
TEST(ExGridSearch, FindByFlags) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> prep;
        // A real cell here counts as already visited: the walk steps past it before the first
        // comparison. That is why "k" from (1,1) is found at (3,2) and not at (1,1).
        QPoint start;
        const char* text;
        TFindParams flags;
        // With hidden columns or rows this is a display position, unless the flag that searches
        // them is set, when it is a real index. Hiding column 1 turns the "k" of column 3 into
        // (2,2); with fnIncludeHiddenColumns the hidden "k" itself is found at (1,1).
        QPoint expected;
    } cases[] = {
        {"a new search examines its first cell itself", nullptr, none, "k", {}, {1, 1}},
        {"column by column by default", nullptr, none, "ab", {}, {2, 1}},
        {"row by row", nullptr, {1, 1}, "k", {fnDirectionLeftRight}, {3, 2}},
        {"continuing steps past the start cell", nullptr, {1, 1}, "k", {}, {3, 2}},
        {"match start: abc, not cab", nullptr, none, "ab", {fnMatchStart}, {2, 2}},
        {"match full: only ab", nullptr, none, "ab", {fnMatchFull}, {2, 3}},
        {"case ignored: AB finds cab", nullptr, none, "AB", {}, {2, 1}},
        {"match case: AB finds only AB", nullptr, none, "AB", {fnMatchCase}, {2, 4}},
        {"full and case: nothing after ab", nullptr, {2, 3}, "ab", {fnMatchFull, fnMatchCase}, none},
        {"two double quotes: the first empty cell", nullptr, none, "\"\"", {}, {3, 3}},
        {"an empty text finds nothing", nullptr, none, "", {}, none},
        {"backward from the last cell", nullptr, none, "k", {fnBackward}, {3, 2}},
        {"backward steps before the start", nullptr, {3, 2}, "k", {fnBackward}, {1, 1}},
        {"row-wise skips ignored columns", [](TExStringGrid& g) { g.SetIgnoreColumns({1}); }, none, "k",
         {fnDirectionLeftRight}, {3, 2}},
        {"column-wise does not", [](TExStringGrid& g) { g.SetIgnoreColumns({1}); }, none, "k", {}, {1, 1}},
        {"fixed cells only on request", nullptr, none, "hdr", {}, none},
        {"fixed cells searched", nullptr, none, "hdr", {fnIncludeFixed}, {2, 0}},
        {"tags kept", nullptr, none, "qr", {}, none},
        {"tags stripped", nullptr, none, "qr", {fnIgnoreHTMLTags}, {1, 4}},
        {"filter expression", [](TExStringGrid& g) { g.SetFindCol(2); }, none, "a*",
         {fnMatchRegular, fnFindInPresetCol}, {2, 2}},
        {"preset column", [](TExStringGrid& g) { g.SetFindCol(3); }, none, "k", {fnFindInPresetCol}, {3, 2}},
        {"preset row", [](TExStringGrid& g) { g.SetFindRow(2); }, none, "k", {fnFindInPresetRow}, {3, 2}},
        {"current row", [](TExStringGrid& g) { g.FocusCell(1, 2); }, none, "b", {fnFindInCurrentRow}, {1, 2}},
        {"current column", [](TExStringGrid& g) { g.FocusCell(3, 1); }, none, "k", {fnFindInCurrentCol}, {3, 2}},
        {"selected cells", [](TExStringGrid& g) { g.SetSelection({2, 2, 3, 3}); }, none, "k", {fnSelectedCells},
         {3, 2}},
        {"hidden column: display index", [](TExStringGrid& g) { g.HideColumn(1); }, none, "k", {}, {2, 2}},
        {"hidden column searched by real index", [](TExStringGrid& g) { g.HideColumn(1); }, none, "k",
         {fnIncludeHiddenColumns}, {1, 1}},
        {"hidden row skipped", [](TExStringGrid& g) { g.HideRow(1); }, none, "k", {}, {3, 1}},
        {"hidden row searched by real index", [](TExStringGrid& g) { g.HideRow(1); }, none, "k",
         {fnIncludeHiddenRows}, {1, 1}},
        {"the display event's text is searched",
         [](TExStringGrid& g) {
             g.OnGetDisplText = [](QObject*, int32_t c, int32_t r, QString& v) {
                 if (c == 3 && r == 3) v = "shown";
             };
         },
         none, "shown", {}, {3, 3}},
        {"a cell of a merged block reads its base cell",
         [](TExStringGrid& g) {
             // The block starts at (2,1) and is two columns wide, so (3,1) reads "cab" in place of
             // its "x". The preset column keeps the search off the base cell, and the result is
             // the covered cell.
             g.MergeCells(2, 1, 2, 1);
             g.SetFindCol(3);
         },
         none, "cab", {fnFindInPresetCol}, {3, 1}},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        table(g);
        if (c.prep) c.prep(g);
        EXPECT_EQ(g.Find(c.start, QString::fromUtf8(c.text), c.flags), c.expected) << c.name;
    }
}

// One cell text against one search text: ASCII texts are compared in place with their letters
// folded, any other text through the per-character upper-casing; both must agree.
TEST(ExGridSearch, MatcherFoldsCaseOnlyWhereItIsIgnored) {
    // "[" and "{" differ by the same single bit as the two cases of a letter, so clearing that bit
    // without first asking for a letter would make them equal. "nnnE" needs the comparison to
    // start again one character on, not after the part that failed: "nne" fits at index 1.
    struct Case {
        const char* name;
        const char* key;
        TFindParams flags;
        // The dotless i is not ASCII but its upper case is the ASCII letter I, so a cell with
        // other characters may still match an ASCII key and can't be ruled out for that alone.
        const char* cell;
        bool expected;
    } cases[] = {
        {"inside, other case", "needle", {}, "itNEEDLE4", true},
        {"at the very end", "needle", {}, "xNeedle", true},
        {"a prefix of the key at the end is no match", "needle", {}, "xxNeedl", false},
        {"cell shorter than the key", "needle", {}, "nee", false},
        {"a first letter met twice", "nne", {}, "nnnE", true},
        {"digits and signs fold to themselves", "a-1", {}, "xA-1", true},
        {"signs next to letters stay apart", "[", {}, "{", false},
        {"start: at the start", "ab", {fnMatchStart}, "ABc", true},
        {"start: not further in", "ab", {fnMatchStart}, "cAB", false},
        {"full: the whole text", "ab", {fnMatchFull}, "aB", true},
        {"full: not a longer one", "ab", {fnMatchFull}, "aBc", false},
        {"case kept: other case is no match", "needle", {fnMatchCase}, "NEEDLE", false},
        {"case kept: same case", "Needle", {fnMatchCase}, "aNeedle", true},
        {"non-ASCII cell, ASCII key", "needle", {}, "Ärger NEEDLE", true},
        {"non-ASCII key, its upper case in the cell", "ä", {}, "xÄ", true},
        {"non-ASCII key, ASCII cell", "ä", {}, "xaA", false},
        {"a cell letter upper-cased into ASCII", "i", {}, "ı", true},
        {"tags stripped before the fold", "qr", {fnIgnoreHTMLTags}, "<b>Q</b>R", true},
        {"empty-cell key", "\"\"", {}, "", true},
    };
    for (const Case& c : cases) {
        const gridfind::CellMatcher m(QString::fromUtf8(c.key), c.flags);
        EXPECT_EQ(m.Matches(QString::fromUtf8(c.cell)), c.expected) << c.name;
    }
}

TEST(ExGridSearch, FindNextGoesOnWithoutWrapping) {
    TExStringGrid g;
    table(g);
    // Column 2 holds "cab", "abc", "ab" and "AB". A full match passes over the first two, and with
    // the case ignored both of the others count.
    EXPECT_EQ(g.FindFirst("ab", {fnMatchFull}), QPoint(2, 3));
    EXPECT_EQ(g.SearchCache(), "AB") << "upper-cased without match case";
    EXPECT_EQ(g.FindNext(), QPoint(2, 4));
    EXPECT_EQ(g.FindNext(), none) << "no wrap to the top";
    EXPECT_EQ(g.SearchCell(), none);
}

namespace {
// Writes down the progress notices in the order they come. The base method is not called.
class NotedGrid : public TExStringGrid {
public:
    std::vector<std::pair<TGridExportState, int>> notes;

protected:
    void ExportNotification(TGridExportState AState, int ARow) override { notes.emplace_back(AState, ARow); }
};
}  // namespace

// A search reports a start, one notice for each cell it examines, then how it ended. The counts
// therefore also show how many cells were read.
TEST(ExGridSearch, ProgressNoticesSayDoneWhenFoundAndFailWhenNot) {
    NotedGrid g;
    table(g);
    g.Find(none, "abc", {});
    ASSERT_GE(g.notes.size(), 3u);
    EXPECT_EQ(g.notes.front(), std::make_pair(esExportStart, -1));
    // Column 1 (four rows), then column 2 down to row 2: six cells examined, each reported.
    EXPECT_EQ(g.notes.size(), 8u);
    EXPECT_EQ(g.notes[6], std::make_pair(esExportNewRow, 2));
    EXPECT_EQ(g.notes.back(), std::make_pair(esExportDone, -1));
    g.notes.clear();
    g.Find(none, "absent", {});
    // Three columns by four rows give 12, and the start and fail notices add two. The fixed cells
    // are not examined.
    EXPECT_EQ(g.notes.size(), 12u + 2u) << "every normal cell once";
    EXPECT_EQ(g.notes.back(), std::make_pair(esExportFail, -1));
}

// Three searches build on one another: the hidden row is left out without the flag, found but
// still hidden with it, and opened when fnAutoGoto is added. That one comes last because it opens
// the node.
TEST(ExGridSearch, HiddenRowOfAContractedNodeIsFoundAndShownWithAutoGoto) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(8);
    for (int r = 1; r < 8; ++r) g.SetCells(2, r, QString("c%1").arg(r));
    g.SetCells(2, 5, "needle");
    g.AddNode(4, 3);  // rows 4..6
    g.ContractNode(4);
    ASSERT_TRUE(g.IsHiddenRow(5));
    EXPECT_EQ(g.Find(none, "needle", {}), none) << "hidden rows are not searched without the flag";
    EXPECT_EQ(g.Find(none, "needle", {fnIncludeHiddenRows}), QPoint(2, 5)) << "the real row";
    EXPECT_TRUE(g.IsHiddenRow(5)) << "nothing opens without auto-goto";
    EXPECT_EQ(g.Find(none, "needle", {fnIncludeHiddenRows, fnAutoGoto}), QPoint(2, 5));
    EXPECT_FALSE(g.IsHiddenRow(5));
    EXPECT_FALSE(g.GetNodeState(4)) << "the node is open";
    EXPECT_EQ(g.Row(), 5);
    EXPECT_EQ(g.Col(), 2);
}

// Find-all among hidden rows (single ones, runs, the first and last rows) in every walk order
// gives the cells a plain walk over the real rows' stored texts gives, in the same order.
TEST(ExGridSearch, FindAllAmongHiddenRowsVisitsTheRealRowsInOrder) {
    const std::vector<std::pair<const char*, TFindParams>> orders = {
        {"down", {fnIncludeHiddenRows}},
        {"up", {fnIncludeHiddenRows, fnBackward}},
        {"across", {fnIncludeHiddenRows, fnDirectionLeftRight}},
        {"back across", {fnIncludeHiddenRows, fnDirectionLeftRight, fnBackward}}};
    std::mt19937 rnd(20261212u);
    for (int round = 0; round < 150; ++round) {
        TExStringGrid g;
        const int cols = 2 + int(rnd() % 3), rows = 3 + int(rnd() % 40);
        g.SetColCount(cols);
        g.SetRowCount(rows);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        // About a third of the cells get an "n", the letter searched for, along with their own
        // position, as in "x2n7". The fixed cells may get one too, and must still not be found.
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) g.SetCells(c, r, rnd() % 3 == 0 ? QString("x%1n%2").arg(c).arg(r) : "x");
        // Runs of hidden rows of 1 to 4, about a third of the rows.
        for (int r = 1; r < rows;) {
            // The loop starts at 1 and the end is cut to the last row, so the header row is never
            // hidden and a run of 4 from the last row hides only that row. Runs left shown move r
            // on as well.
            const int run = 1 + int(rnd() % 4);
            if (rnd() % 3 == 0) g.HideRows(r, std::min(rows - 1, r + run - 1));
            r += run;
        }
        for (const auto& [name, flags] : orders) {
            // The header row is no data, also while every normal row is hidden.
            const int firstRow = 1;
            std::vector<QPoint> expected;
            const bool across = flags.contains(fnDirectionLeftRight), back = flags.contains(fnBackward);
            // Outer is the slow index and inner the fast one: rows and columns when walking
            // across, columns and rows otherwise. With 3 columns and 5 rows, across gives 4 outer
            // and 2 inner steps.
            const int outer0 = across ? firstRow : 1, inner0 = across ? 1 : firstRow;
            const int outerN = (across ? rows : cols) - outer0, innerN = (across ? cols : rows) - inner0;
            for (int o = 0; o < outerN; ++o)
                for (int i = 0; i < innerN; ++i) {
                    // Walking back mirrors both counters: with four outer steps, o = 0 gives 1 + 3
                    // = 4, the last row or column, and o = 3 gives 1.
                    const int oo = outer0 + (back ? outerN - 1 - o : o), ii = inner0 + (back ? innerN - 1 - i : i);
                    const QPoint cell = across ? QPoint(ii, oo) : QPoint(oo, ii);
                    // Reads the stored text by real indexes, so hiding has no part in the expected
                    // list. The case is ignored because none of the four flag sets has
                    // fnMatchCase.
                    if (g.AllGridCells(cell.x(), cell.y()).contains("N", Qt::CaseInsensitive)) expected.push_back(cell);
                }
            std::vector<QPoint> found;
            // The size test lets through one match more than expected and then stops. A search
            // that keeps returning cells thus fails the comparison below instead of running
            // forever.
            for (QPoint p = g.FindFirst("n", flags); p.x() >= 0 && found.size() <= expected.size(); p = g.FindNext())
                found.push_back(p);
            EXPECT_EQ(found, expected) << "round " << round << ", " << name << ", " << g.NumHiddenRows() << " hidden, "
                                       << g.FixedRows() << " fixed";
        }
    }
}

// The result counts cells, not replaced letters: with the case ignored "Aa" has both its letters
// replaced but adds one, and "xa" adds the other.
TEST(ExGridSearch, ReplaceHonoursCaseAndCountsTheCells) {
    struct Case {
        const char* name;
        TFindParams flags;
        const char* expected;
    } cases[] = {
        {"case ignored", {}, "bb"},
        {"match case", {fnMatchCase}, "Ab"},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(3);
        g.SetCells(1, 1, "Aa");
        g.SetCells(2, 2, "xa");
        EXPECT_EQ(g.Replace("a", "b", c.flags), 2) << c.name;
        EXPECT_EQ(g.Cells(1, 1), c.expected) << c.name;
        EXPECT_EQ(g.Cells(2, 2), "xb") << c.name;
    }
}

// The replacement holds the search text, so a cell met again would match again and grow: "a",
// "aa", "aaaa". The call must notice that the walk is back where it was and end.
TEST(ExGridSearch, ReplaceEndsWhenTheRestrictionMeetsTheSameCell) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    for (int c = 1; c < 4; ++c) g.SetCells(c, 2, "a");
    g.FocusCell(1, 2);
    // Column by column inside a row restriction: every continued search starts on the same cell.
    const int n = g.Replace("a", "aa", {fnFindInCurrentRow});
    EXPECT_GE(n, 1);
    EXPECT_EQ(g.Cells(1, 2), "aa") << "changed once";
}

// With rows 1 and 2 hidden, real row 4 is display row 2 and real row 6 is display row 4. Taking
// the found real row 4 for a display row would write into row 6, which is why row 6 is checked as
// well.
TEST(ExGridSearch, ReplaceWritesTheFoundRowBesideHiddenRowsAndMarksIt) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(7);
    for (int r = 1; r < 7; ++r) g.SetCells(1, r, "n");
    g.SetCells(1, 1, "x");
    g.SetCells(1, 2, "x");
    g.SetCells(1, 4, "a");
    g.HideRows(1, 2);
    g.ShowModified().SetEnabled(true);
    EXPECT_EQ(g.Replace("a", "b", {fnIncludeHiddenRows}), 1);
    EXPECT_EQ(g.AllCells(1, 4), "b") << "the real row found";
    EXPECT_EQ(g.AllCells(1, 6), "n");
    EXPECT_TRUE(g.GetRowModified(g.DisplRowIndex(4)));
    EXPECT_FALSE(g.GetRowModified(g.DisplRowIndex(6)));
    // A hidden row's own cell is changed in its item.
    EXPECT_EQ(g.Replace("x", "y", {fnIncludeHiddenRows}), 2);
    EXPECT_EQ(g.AllCells(1, 1), "y");
    EXPECT_EQ(g.AllCells(1, 2), "y");
}

// The search reads the shown text, but the write must start from the stored one. Were the shown
// "a!" changed and written back, the cell would hold "b!" and show "b!!".
TEST(ExGridSearch, ReplaceKeepsADisplayHooksOutputOutOfTheCells) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetCells(1, 1, "a");
    g.SetCells(2, 1, "z");
    g.OnGetDisplText = [](QObject*, int32_t, int32_t, QString& Value) { Value += u'!'; };
    ASSERT_EQ(g.Cells(1, 1), "a!");
    EXPECT_EQ(g.Replace("a", "b", {}), 1);
    EXPECT_EQ(g.GridCells(1, 1), "b");
    // Found only in the shown text: the stored text left as it is, and no cell counted as changed.
    EXPECT_EQ(g.Replace("!", "?", {fnDirectionLeftRight}), 0);
    EXPECT_EQ(g.GridCells(1, 1), "b");
    EXPECT_EQ(g.GridCells(2, 1), "z");
}

// A match is not yet a change: each replace below finds cells, but a cell counts only if its
// stored text holds the search text literally.
TEST(ExGridSearch, ReplaceCountsOnlyTheCellsItChanged) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(2);
    g.SetFixedCols(0);
    g.SetFixedRows(0);
    g.SetCells(0, 0, "abc");
    g.SetCells(1, 0, "axe");
    g.SetCells(2, 0, "b");
    g.SetCells(0, 1, "<b>b</b>a");
    // A pattern finds cells whose text does not hold the pattern as it stands: nothing to replace.
    EXPECT_EQ(g.Replace("a*", "z", {fnMatchRegular}), 0);
    EXPECT_EQ(g.GridCells(0, 0), "abc");
    EXPECT_EQ(g.GridCells(1, 0), "axe");
    // Found with the tags set aside ("ba"), but the stored text holds "ba" only without them.
    EXPECT_EQ(g.Replace("ba", "x", {fnIgnoreHTMLTags}), 0);
    EXPECT_EQ(g.GridCells(0, 1), "<b>b</b>a");
    EXPECT_EQ(g.Replace("a", "o", {}), 3);
    EXPECT_EQ(g.GridCells(0, 1), "<b>b</b>o");
}

TEST(ExGridSearch, ReplaceUnderRandomFlagsEndsAndChangesNoCellTwice) {
    std::mt19937 rnd(20261211u);
    for (int round = 0; round < 300; ++round) {
        TExStringGrid g;
        const int cols = 2 + int(rnd() % 4), rows = 2 + int(rnd() % 5);
        g.SetColCount(cols);
        g.SetRowCount(rows);
        g.SetFixedCols(int(rnd() % 2));
        g.SetFixedRows(int(rnd() % 2));
        // There is no "b" among the letters, so one in a later text comes from the replacement,
        // and a cell that has it was already changed.
        const QString alphabet = QStringLiteral("aAc");
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) {
                QString s;
                for (int k = int(rnd() % 4); k > 0; --k) s += alphabet[int(rnd() % 3)];
                g.SetCells(c, r, s);
            }
        if (rnd() % 3 == 0 && cols > 2) g.HideColumn(int(rnd() % cols));
        if (rnd() % 3 == 0 && rows > 2) g.HideRow(1 + int(rnd() % (rows - 1)));
        g.FocusCell(std::min(g.ColCount() - 1, 1), std::min(g.RowCount() - 1, 1));
        g.SetFindCol(int(rnd() % cols));
        g.SetFindRow(int(rnd() % rows));
        std::vector<QString> before;
        // Taken by real index, over hidden columns and rows too. The loop after the replace has to
        // walk in the same order, as its counter i depends on it.
        for (int c = 0; c < g.AllColCount(); ++c)
            for (int r = 0; r < g.AllRowCount(); ++r) before.push_back(g.AllGridCells(c, r));
        // No auto-goto: it would move the current cell the restrictions read.
        TFindParams flags = TFindParams::fromBits(rnd() & 0xFFFF);
        flags.exclude(fnAutoGoto);
        flags.exclude(fnMatchRegular);
        const int n = g.Replace("a", "ab", flags);
        // The prediction has to ignore the case exactly when the search does: "Ac" becomes "abc"
        // without fnMatchCase and stays "Ac" with it.
        const Qt::CaseSensitivity cs = flags.contains(fnMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        int changed = 0;
        size_t i = 0;
        for (int c = 0; c < g.AllColCount(); ++c)
            for (int r = 0; r < g.AllRowCount(); ++r, ++i) {
                const QString now = g.AllGridCells(c, r);
                QString once = before[i];
                once.replace("a", "ab", cs);
                // A second change would have made "abb".
                EXPECT_TRUE(now == before[i] || now == once)
                    << "round " << round << " flags " << flags.bits() << " cell " << c << "," << r << ": "
                    << before[i].toStdString() << " -> " << now.toStdString();
                if (now != before[i]) ++changed;
            }
        EXPECT_LE(changed, n) << "round " << round;
    }
}

// Search returns a row, or -1, and picks its column by itself: the first normal one, then the sort
// column once sort indicators show, then the first index column once indexes show. Each later
// setting takes over from the one before.
TEST(ExGridSearch, IncrementalLookupColumnAndText) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(1);
    EXPECT_EQ(g.Search("A"), -1) << "one row";
    g.SetRowCount(4);
    g.SetFixedCols(1);
    g.SetCells(1, 1, "zeta");
    g.SetCells(1, 2, "<b>Ab</b>cd");
    g.SetCells(2, 1, "abx");
    g.SetCells(2, 3, "ab");
    // Row 2 reads "Abcd" without its tags and is compared without regard to case. Column 2 would
    // have given row 1, so the result tells which column was used.
    EXPECT_EQ(g.Search("AB"), 2) << "the first normal column, tags stripped";
    EXPECT_EQ(g.Search("ABC"), 2);
    EXPECT_EQ(g.Search("ZZ"), -1);
    g.SortSettings().SetShow(true);
    g.SortSettings().SetColumn(2);
    EXPECT_EQ(g.Search("AB"), 1) << "the sort column while sort indicators show";
    g.SortSettings().SetIndexShow(true);
    g.SortIndexes().AddIndex(1, true);
    EXPECT_EQ(g.Search("Z"), 1) << "the first index column";
}

// A merged block is one cell with one text: Replace changes it once however the search walks and
// however many cells it covers, and FindNext meets it once.
TEST(ExGridSearch, AMergedBlockIsOneCellToFindAndReplace) {
    struct Case {
        const char* name;
        TFindParams flags;
        int spanX, spanY;
    } cases[] = {
        {"three columns, column-wise", {}, 3, 1},
        {"three columns, row-wise", {fnDirectionLeftRight}, 3, 1},
        {"three rows, column-wise", {}, 1, 3},
        {"three rows, row-wise", {fnDirectionLeftRight}, 1, 3},
        {"two by two, backward", {fnBackward}, 2, 2},
        {"two by two, hidden columns searched", {fnIncludeHiddenColumns}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.SetColCount(5);
        g.SetRowCount(6);
        g.SetCells(1, 1, "a");
        g.MergeCells(1, 1, c.spanX, c.spanY);
        g.SetCells(4, 5, "xa");
        const bool backward = c.flags.contains(fnBackward);
        EXPECT_EQ(g.FindFirst("a", c.flags), backward ? QPoint(4, 5) : QPoint(1, 1));
        // Backward, the walk reaches the two by two block at its last cell (2,2), yet the match is
        // reported at the base (1,1).
        EXPECT_EQ(g.FindNext(), backward ? QPoint(1, 1) : QPoint(4, 5)) << "the next match after the block";
        EXPECT_EQ(g.FindNext(), QPoint(-1, -1));
        // The new text still holds "a". Were the block changed again at another of its cells, its
        // text would grow past "aa" and the count past 2.
        EXPECT_EQ(g.Replace("a", "aa", c.flags), 2);
        EXPECT_EQ(g.Cells(1, 1), "aa");
        EXPECT_EQ(g.Cells(4, 5), "xaa");
    }
}

// A block whose base column is hidden is met at its first shown cell, once.
TEST(ExGridSearch, ABlockWithItsBaseColumnHiddenIsFoundAtItsFirstShownCell) {
    TExStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(4);
    g.SetCells(1, 1, "a");
    g.MergeCells(1, 1, 3, 1);
    g.HideColumn(1);  // the block shows from display column 1 (stored 2) on
    EXPECT_EQ(g.FindFirst("a", {fnDirectionLeftRight}), QPoint(1, 1));
    EXPECT_EQ(g.FindNext(), QPoint(-1, -1));
    EXPECT_EQ(g.Replace("a", "ab", {fnDirectionLeftRight}), 1);
    // The text belongs to the hidden base cell, so the write must reach stored column 1 and not
    // the shown cell where the block was found.
    EXPECT_EQ(g.AllGridCells(1, 1), "ab");
}

// FindNext goes on with the search FindFirst, Find or FindWide began, in the same form: a wide
// search's text is kept as its wide text, and its next match is found as the first one was.
TEST(ExGridSearch, FindNextGoesOnWithTheFormTheSearchBeganIn) {
    struct Case {
        const char* name;
        std::function<QPoint(TExStringGrid&)> first;
        QPoint found, next;
    } cases[] = {
        {"Find", [](TExStringGrid& g) { return g.Find(none, "ab", {fnMatchFull}); }, QPoint(2, 3), QPoint(2, 4)},
        {"FindWide", [](TExStringGrid& g) { return g.FindWide(none, "ab", {fnMatchFull}); }, QPoint(2, 3), QPoint(2, 4)},
        {"FindWide over wide cells",
         [](TExStringGrid& g) {
             // These replace the "x" and "f3" of the table with encoded wide text. The second has
             // a letter before the searched text, so it is found as a part and not as the whole.
             g.SetCells(3, 1, EncodeWideText(QString::fromUtf8("\xce\xb1\xce\xb2")));
             g.SetCells(3, 4, EncodeWideText(QString::fromUtf8("x\xce\xb1\xce\xb2")));
             return g.FindWide(none, QString::fromUtf8("\xce\xb1\xce\xb2"), {});
         },
         QPoint(3, 1), QPoint(3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        table(g);
        ASSERT_EQ(c.first(g), c.found);
        EXPECT_EQ(g.FindNext(), c.next);
        EXPECT_EQ(g.FindNext(), none) << "and no further";
    }
}

// A search over the hidden rows reads a hidden row's cell as it shows once the row comes back:
// through the display-text handler, told the stored row, as it reads the shown rows. It meets the
// hidden rows by the text they show.
TEST(ExGridSearch, HiddenRowsAreSearchedThroughTheDisplayHandler) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(6);
    for (int r = 1; r < 6; ++r) g.SetCells(1, r, "1");
    g.SetCells(1, 4, "0");
    std::vector<int> told;
    g.OnGetDisplText = [&](QObject*, int32_t c, int32_t r, QString& v) {
        told.push_back(r);
        // No stored text contains "yes" or "no", so a match shows that the handler was run for
        // that cell, hidden or not.
        if (c == 1) v = v == "1" ? "Yes" : "No";
    };
    g.HideRow(3);
    g.HideRow(4);
    g.SetFindCol(1);
    std::vector<int> rows;
    for (QPoint p = g.FindFirst("yes", {fnIncludeHiddenRows, fnFindInPresetCol}); p.x() >= 0 && rows.size() < 10;
         p = g.FindNext())
        rows.push_back(p.y());
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 5})) << "by stored row, the hidden row 3 among them";
    told.clear();
    EXPECT_EQ(g.Find(none, "no", {fnIncludeHiddenRows, fnFindInPresetCol, fnMatchFull}), QPoint(1, 4));
    // The search stops at its match, so the last call was for row 4, which has no display row
    // while it is hidden.
    EXPECT_EQ(told.back(), 4) << "told the stored row";
}
