// Row and column operations with their side structures, per-cell accessors, embedded controls,
// swaps, selection tests, column order and the unit's end.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "grid/ExGridIO.h"
#include "platform/Keys.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

// Rows 0 .. n-1 with "r<row>" in column 0.
void fill(TExStringGrid& g, int n, int cols = 4) {
    // The size is set before the texts, so that each write lands in a row the grid already has.
    // Columns other than 0 stay empty until a case writes them.
    g.SetColCount(cols);
    g.SetRowCount(n);
    for (int r = 0; r < n; ++r) g.SetCells(0, r, QString("r%1").arg(r));
}

// Reads by shown row up to RowCount, so a hidden row is absent from the list. With r9 hidden in a
// ten-row grid the list ends at "r8".
QStringList column(TExStringGrid& g, int c) {
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r) out << g.Cells(c, r);
    return out;
}

// Takes over OnCellsChanged and leaves it null, so a handler set before the call is lost. It must
// be reset before the return because the lambda holds a reference to the local counter. Whatever a
// case does outside Act is not counted.
int countChanges(TExStringGrid& g, const std::function<void()>& Act) {
    int n = 0;
    g.OnCellsChanged = [&n](QObject*, const plat::TGridRect&) { ++n; };
    Act();
    g.OnCellsChanged = nullptr;
    return n;
}

// A grid on screen (not shown to the user) so cells have places.
std::unique_ptr<TExStringGrid> shownGrid(int rows, int cols) {
    auto g = std::make_unique<TExStringGrid>();
    fill(*g, rows, cols);
    // A small fixed size lets thirty rows overrun the viewport, which the scrolling test needs to
    // push a cell out of sight.
    g->resize(400, 200);
    g->show();
    // Waiting for exposure comes before any geometry is compared, as the cell places and the
    // visibility of child controls depend on a shown window.
    EXPECT_TRUE(testing_support::waitForWindowExposed(g.get()));
    return g;
}

// The place a control should take over a cell: the left and top edges move out by one pixel while
// the right and bottom edges stay. A cell at Left 65, Top 22, 64 wide and 22 high gives x 64, y
// 21, 65 by 23. The column is a display column, so callers with hidden columns convert first.
QRect widened(TExStringGrid& g, int dc, int r) {
    const plat::TRect c = g.CellRect(dc, r);
    return QRect(c.Left - 1, c.Top - 1, c.Width() + 1, c.Bottom - c.Top + 1);
}

}  // namespace

// ---------------------------------------------------------------- row and column operations

struct RowOpCase {
    // Becomes part of the test's name, so it may hold letters, digits and underscores and must be
    // unique within the table.
    const char* name;
    std::function<void(TExStringGrid&)> run;
};

class ExGridRowOps : public testing::TestWithParam<RowOpCase> {};

// Every case gets a fresh grid here, so no case depends on what another left behind and the
// table's order is free.
TEST_P(ExGridRowOps, EdgeCase) {
    TExStringGrid g;
    GetParam().run(g);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExGridRowOps,
    testing::Values(
        RowOpCase{"RemovingTheCurrentLastRowLeavesTheCursorOnTheNewLastNormalRow",
                  [](TExStringGrid& g) {
                      fill(g, 7);
                      // Of rows 0 to 6 the last, r6, is now a footer, and row 5 is the last normal
                      // row. Removing it brings the footer up to 5, so the cursor has to step back
                      // to 4 and not stay on a row number that now belongs to the footer.
                      g.SetFixedFooters(1);
                      g.FocusCell(1, 5);
                      g.RemoveRows(5, 1);
                      EXPECT_EQ(g.RowCount(), 6);
                      EXPECT_EQ(g.Row(), 4);
                      EXPECT_EQ(g.Cells(0, 5), "r6") << "the footer row stays last";
                      EXPECT_FALSE(g.SelHidden());
                  }},
        RowOpCase{"RemovingEveryNormalRowHidesTheSelection",
                  [](TExStringGrid& g) {
                      fill(g, 4);
                      g.FocusCell(1, 2);
                      // Rows 1 to 3 are all there is below the fixed row. With just r0 left there
                      // is no cell the selection could stand on, hence it is hidden and not moved.
                      g.RemoveRows(1, 3);
                      EXPECT_EQ(g.RowCount(), 1);
                      EXPECT_TRUE(g.SelHidden());
                  }},
        RowOpCase{"RemovingTwoRowsAboveAHiddenRowLowersItsIndexByTwo",
                  [](TExStringGrid& g) {
                      fill(g, 8);
                      g.HideRow(6);
                      g.RemoveRows(1, 2);
                      ASSERT_EQ(g.GridItems().Count(), 1);
                      // The item's index is a real row number: 6 less the two rows removed above
                      // it is 4. If it were left at 6, the row would come back in the wrong place
                      // when shown again.
                      EXPECT_EQ(g.GridItems().Items(0).Idx, 4);
                      EXPECT_TRUE(g.IsHiddenRow(4));
                      EXPECT_EQ(g.GetCellsEx(0, 4), "r6");
                      g.UnHideRowsAll();
                      // Showing the row again proves the lowered index: r6 returns between r5 and
                      // r7, its old neighbours.
                      EXPECT_EQ(column(g, 0), (QStringList{"r0", "r3", "r4", "r5", "r6", "r7"}));
                  }},
        RowOpCase{"TheFastRemovalLowersHiddenIndexesAndKeepsHeightsByPlace",
                  [](TExStringGrid& g) {
                      fill(g, 8);
                      g.SetRowHeights(2, 40);
                      g.HideRow(6);
                      // Unlike RemoveRows, this removal moves texts and hidden indexes but not
                      // heights. Row 2, which had height 40, is itself removed; the row that takes
                      // its place, r4, inherits the height.
                      g.RemoveRowsEx(1, 2);
                      EXPECT_EQ(g.GridItems().Items(0).Idx, 4);
                      EXPECT_EQ(g.GetCellsEx(0, 4), "r6");
                      EXPECT_EQ(g.Cells(0, 1), "r3");
                      EXPECT_EQ(g.RowHeights(2), 40) << "heights stay with their places";
                  }},
        RowOpCase{"TheFastRemovalOutsideTheRowsChangesNothing",
                  [](TExStringGrid& g) {
                      fill(g, 5);
                      // Five rows are numbered 0 to 4, so the three calls try a start just past
                      // the end, a start before the first row, and a count of zero. One counter
                      // around all three shows that none of them sends a notice.
                      const int n = countChanges(g, [&] {
                          g.RemoveRowsEx(5, 1);
                          g.RemoveRowsEx(-1, 1);
                          g.RemoveRowsEx(2, 0);
                      });
                      EXPECT_EQ(n, 0);
                      EXPECT_EQ(column(g, 0), (QStringList{"r0", "r1", "r2", "r3", "r4"}));
                  }},
        RowOpCase{"InsertedRowsTakeFalseModifiedFlagsAndTheDefaultHeight",
                  [](TExStringGrid& g) {
                      fill(g, 6);
                      g.ShowModified().SetEnabled(true);
                      g.SetRowModified(2, true);
                      g.SetRowModified(4, true);
                      g.SetRowHeights(2, 40);
                      // Three rows go in at 2, so the marks on 2 and 4 must move to 5 and 7, and
                      // the height of row 2 must move to 5. The loop below covers the new rows 2
                      // to 4 too, which must not take over a mark from the rows they pushed down.
                      g.InsertRows(2, 3, true);
                      for (int r = 0; r < g.RowCount(); ++r)
                          EXPECT_EQ(g.GetRowModified(r), r == 5 || r == 7) << r;
                      EXPECT_EQ(g.RowHeights(5), 40) << "a moved row keeps its height";
                      for (int r = 2; r < 5; ++r) EXPECT_EQ(g.RowHeights(r), g.DefaultRowHeight()) << r;
                      EXPECT_EQ(g.Cells(0, 5), "r2");
                  }},
        RowOpCase{"EqualRunsMergeIntoTwoAndThreeRowBlocks",
                  [](TExStringGrid& g) {
                      fill(g, 6);
                      const QStringList texts{"x", "x", "y", "y", "y"};
                      // Gives rows 1 and 2 the text "x" and rows 3 to 5 the text "y"; the header
                      // row stays out of the runs.
                      for (int r = 1; r < 6; ++r) g.SetCells(2, r, texts[r - 1]);
                      g.MergeColumnCells(2, true);
                      // The span counts the rows beyond the first: a block of two answers 1 and a
                      // block of three answers 2.
                      EXPECT_EQ(g.CellSpan(2, 1).Y, 1);
                      EXPECT_EQ(g.CellSpan(2, 3).Y, 2);
                      // The last row of the "y" block must name the block's first row, 3, as its
                      // base.
                      EXPECT_EQ(g.BaseCell(2, 5).Y, 3);
                      EXPECT_EQ(g.MergeCount(), 2);
                  }},
        RowOpCase{"DifferentNeighboursMergeNothing",
                  [](TExStringGrid& g) {
                      fill(g, 3);
                      g.SetCells(2, 1, "x");
                      g.SetCells(2, 2, "y");
                      g.MergeColumnCells(2, true);
                      EXPECT_EQ(g.MergeCount(), 0);
                      EXPECT_FALSE(g.IsMergedCell(2, 1));
                  }},
        RowOpCase{"AWholeGridClearForgetsThePropertiesAPartialOneDoesNot",
                  [](TExStringGrid& g) {
                      fill(g, 4);
                      g.SetColors(1, 1, plat::clRed);
                      g.SetColors(2, 3, plat::clRed);
                      // Clears one cell, given as left, top, right, bottom. The properties of (1,
                      // 1) go, while (2, 3) keeps its own, so the grid still has properties to
                      // remember.
                      g.ClearRect(1, 1, 1, 1);
                      EXPECT_FALSE(g.CellHasProperties(1, 1));
                      EXPECT_TRUE(g.HasCellProps()) << "a partial clear keeps the record";
                      // The rectangle has to reach from (0, 0) to the last column and row to count
                      // as the whole grid; then the record of all cell properties goes as one.
                      g.ClearRect(0, 0, g.ColCount() - 1, g.RowCount() - 1);
                      EXPECT_FALSE(g.HasCellProps());
                      EXPECT_FALSE(g.CellHasProperties(2, 3));
                      EXPECT_EQ(g.Cells(0, 2), "");
                  }},
        RowOpCase{"AnAbsentTextLeavesTheCellArguments",
                  [](TExStringGrid& g) {
                      fill(g, 4);
                      // Both start values lie outside the 4 by 4 grid, so a write by the failing
                      // search could not be mistaken for a found place.
                      int c = 7, r = 9;
                      EXPECT_FALSE(g.IsCell("r9", c, r));
                      EXPECT_EQ(c, 7);
                      EXPECT_EQ(r, 9);
                      EXPECT_TRUE(g.IsCell("r2", c, r));
                      EXPECT_EQ(c, 0);
                      EXPECT_EQ(r, 2);
                      EXPECT_FALSE(g.IsCell("R2", c, r)) << "the match is exact";
                  }},
        RowOpCase{"TrimmingTakesControlCharactersFromBothEnds",
                  [](TExStringGrid& g) {
                      fill(g, 3);
                      // The blank after the escape has two tasks: it is one of the characters to
                      // trim, and it ends the hex digits, as "a" would otherwise be read as part
                      // of the escape. The blank between "a" and "b" is inside the text and must
                      // stay.
                      g.SetCells(1, 1, QString("\x01 a b\t\r\n"));
                      g.SetCells(1, 2, "kept");
                      g.TrimColumn(1);
                      EXPECT_EQ(g.Cells(1, 1), "a b");
                      EXPECT_EQ(g.Cells(1, 2), "kept");
                  }},
        RowOpCase{"AddRowStaysBeforeAShownFooterRow",
                  [](TExStringGrid& g) {
                      fill(g, 4);
                      g.FloatingFooter().SetVisible(true);
                      g.SetCells(0, 3, "footer");
                      // Row 3 is the footer, so the new empty row has to take place 3 and push the
                      // footer to 4. Appending at the end would turn the footer into an ordinary
                      // row.
                      g.AddRow();
                      EXPECT_EQ(g.RowCount(), 5);
                      EXPECT_EQ(g.Cells(0, 4), "footer");
                      EXPECT_EQ(g.Cells(0, 3), "");
                  }}),
    [](const testing::TestParamInfo<RowOpCase>& info) { return std::string(info.param.name); });

TEST(ExGridRemoveDuplicates, CaseNeverMattersToTheLookUp) {
    for (const bool doCase : {false, true}) {
        TExStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(4);
        g.SetCells(1, 1, "A");
        g.SetCells(1, 2, "a");
        g.SetCells(1, 3, "B");
        // With the flag off or on, "a" in row 2 counts as a repeat of "A" in row 1. The first
        // writing stays, and the leading empty text in the expected list is the header row.
        g.RemoveDuplicates(1, doCase);
        EXPECT_EQ(column(g, 1), (QStringList{"", "A", "B"})) << doCase;
    }
}

// A long key column is looked up in batches: a repeat in the same batch, in a later one, and
// letters outside ASCII that differ only in case all count, also those beyond the basic plane
// (two UTF-16 units each); the first of each key stays.
TEST(ExGridRemoveDuplicates, FirstOfEachKeyStaysAcrossALongColumn) {
    // These take keys 0 to 6. The position decides the change of case later: even keys are lowered
    // and odd ones raised, so capitals stand at 0, 2 and 6 and small letters at 3 and 5. The empty
    // text at 4 is a key like the others.
    const QStringList firsts{"Äpfel", "straße", "ΣΟΦΙΑ", "x", "",
                             QString::fromUtf8("\xF0\x90\x90\xA8\xF0\x90\x90\xAF x"),  // Deseret small letters
                             QString::fromUtf8("\xF0\x9E\xA4\x80")};                     // an Adlam capital
    TExStringGrid g;
    g.SetColCount(2);
    g.SetRowCount(1 + 300);
    // The header's empty text is expected as well as the empty key in row 5. The header therefore
    // must not take part in the look-up, or row 5 would go as its repeat.
    QStringList expected{""};
    for (int r = 1; r <= 300; ++r) {
        // Row 1 and row 151 both get key 0, so each key comes back exactly 150 rows after its
        // first use.
        const int key = (r - 1) % 150;
        QString text = key < firsts.size() ? firsts[key] : QString("key %1").arg(key);
        // The second half repeats the keys in another case where they have one: "x" returns as
        // "X", "key 7" as "KEY 7", while "key 8" returns unchanged.
        if (r > 150) text = key % 2 ? text.toUpper() : text.toLower();
        // Row 152 has seven letters against the six of "straße". Comparing letter by letter cannot
        // match them, so this row must survive.
        if (r > 150 && key == 1) text = "STRASSE";  // folds longer: a different key
        g.SetCells(1, r, text);
        // Expects the header, the 150 first uses and the one "STRASSE", 152 rows in all, with
        // "STRASSE" last.
        if (r <= 150 || key == 1) expected << text;
    }
    g.RemoveDuplicates(1, false);
    EXPECT_EQ(column(g, 1), expected);
}

// Each path takes out rows 2 and 4 of r0..r9, with a modified mark on r8, r9 hidden and a
// control over (1, r7).
struct RemovalPath {
    const char* name;
    // The first step sets up what the removal goes by, before marks, control and hidden row are
    // added; the second is the removal itself and runs under the notice counter. A new path must
    // take out exactly rows 2 and 4, or the shared expectations do not fit it.
    std::function<void(TExStringGrid&)> prepare, act;
};

class ExGridRemovalPaths : public testing::TestWithParam<RemovalPath> {};

TEST_P(ExGridRemovalPaths, KeepSideStructuresInStepWithOneNotice) {
    auto g = shownGrid(10, 4);
    g->ShowModified().SetEnabled(true);
    // Distinct texts keep the duplicate path from finding repeats other than the ones its own
    // set-up makes.
    for (int r = 1; r < 10; ++r) g->SetCells(1, r, QString("k%1").arg(r));
    GetParam().prepare(*g);
    g->SetRowModified(8, true);
    // The grid takes its cell controls as its own (they go with it), as a program hands them over.
    QLabel& control = *new QLabel;
    g->SetCellControls(1, 7, &control);
    // Hidden before the counting starts, so the notice of hiding is not mixed with the notice of
    // the removal.
    g->HideRow(9);
    const int notices = countChanges(*g, [&] { GetParam().act(*g); });
    // Two separate rows go, yet the program must hear of it once, not once for each row.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(column(*g, 0), (QStringList{"r0", "r1", "r3", "r5", "r6", "r7", "r8"}));
    // The marked row 8 had two removed rows above it, so the mark must now stand on 6 and nowhere
    // else.
    for (int r = 0; r < g->RowCount(); ++r) EXPECT_EQ(g->GetRowModified(r), r == 6) << r;
    ASSERT_EQ(g->GridItems().Count(), 1);
    // The hidden row follows the same sum: 9 less 2 is 7, and its text is still found under that
    // real row number.
    EXPECT_EQ(g->GridItems().Items(0).Idx, 7);
    EXPECT_EQ(g->GetCellsEx(0, 7), "r9");
    ASSERT_EQ(g->ControlList().Count(), 1);
    // Row 7 also lies below both removed rows, so the control's entry must say 5. The list, the
    // cell look-up and the label's place on screen are checked apart, since one could be updated
    // without the others.
    EXPECT_EQ(g->ControlList().Control(0)->Y(), 5);
    EXPECT_EQ(g->CellControls(1, 5), &control);
    EXPECT_EQ(control.geometry(), widened(*g, 1, 5));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExGridRemovalPaths,
    testing::Values(
        RemovalPath{"Duplicates",
                    [](TExStringGrid& g) {
                        // Both texts repeat the "k1" of row 1, one in capitals and one in the same
                        // case, so rows 2 and 4 are the later ones and go.
                        g.SetCells(1, 2, "K1");
                        g.SetCells(1, 4, "k1");
                    },
                    [](TExStringGrid& g) { g.RemoveDuplicates(1, true); }},
        RemovalPath{"CheckedRows",
                    [](TExStringGrid& g) {
                        g.AddCheckBoxColumn(3, false, false);
                        g.SetCheckBoxState(3, 2, true);
                        g.SetCheckBoxState(3, 4, true);
                    },
                    [](TExStringGrid& g) { g.RemoveCheckedRows(3, true); }},
        RemovalPath{"SelectedRows",
                    [](TExStringGrid& g) {
                        // The row flags belong to disjunct row selection, so that mode is switched
                        // on before they are set.
                        g.MouseActions().SetDisjunctRowSelect(true);
                        g.SetRowSelect(2, true);
                        g.SetRowSelect(4, true);
                    },
                    [](TExStringGrid& g) { g.RemoveSelectedRows(); }},
        RemovalPath{"UnselectedRows",
                    [](TExStringGrid& g) {
                        g.MouseActions().SetDisjunctRowSelect(true);
                        // Flags the normal rows except 2 and 4. Row 9 has no flag but is hidden
                        // before the removal runs and must survive it; the fixed row 0 survives
                        // without a flag as well.
                        for (int r : {1, 3, 5, 6, 7, 8}) g.SetRowSelect(r, true);
                    },
                    [](TExStringGrid& g) { g.RemoveUnSelectedRows(); }}),
    [](const testing::TestParamInfo<RemovalPath>& info) { return std::string(info.param.name); });

TEST(ExGridRemovalPaths, HidingSelectedRowsKeepsMarksAndControlsWithTheirRows) {
    auto g = shownGrid(8, 4);
    g->ShowModified().SetEnabled(true);
    g->MouseActions().SetDisjunctRowSelect(true);
    g->SetRowModified(5, true);
    g->SetRowSelect(2, true);
    g->SetRowSelect(4, true);
    // The grid takes its cell controls as its own (they go with it), as a program hands them over.
    QLabel& control = *new QLabel;
    g->SetCellControls(1, 4, &control);
    // Hiding takes rows 2 and 4 out of the shown rows but not out of the grid, so two numberings
    // apply from here: shown rows for texts and marks, real rows for the control list.
    const int notices = countChanges(*g, [&] { g->HideSelectedRows(); });
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(column(*g, 0), (QStringList{"r0", "r1", "r3", "r5", "r6", "r7"}));
    // The marked row 5 is now shown as row 3, and the question is asked by shown row.
    for (int r = 0; r < g->RowCount(); ++r) EXPECT_EQ(g->GetRowModified(r), r == 3) << r;
    EXPECT_FALSE(control.isVisible()) << "its row is hidden";
    EXPECT_EQ(g->ControlList().Control(0)->Y(), 4) << "the list keeps the real row";
    g->UnHideRowsAll();
    EXPECT_TRUE(control.isVisible());
    // The control must come back over real row 4, the place it had before, which works because its
    // entry never took a shown row number.
    EXPECT_EQ(control.geometry(), widened(*g, 1, 4));
}

TEST(ExGridColumns, AHiddenColumnPushedPast511IsRefusedAndNothingChanges) {
    TExStringGrid g;
    g.SetColCount(600);
    g.SetRowCount(2);
    g.SetCells(510, 1, "a");
    g.SetCells(511, 1, "b");
    g.SetCells(512, 1, "c");
    g.HideColumn(511);
    // Taken after the hiding, so the comparison below is between two counts that both leave out
    // the hidden column.
    const int count = g.ColCount();
    // An insert at 0 would push the hidden column from 511 to 512. The refusal has to come before
    // anything is moved, which the checks after it prove on the count, the hidden state and the
    // texts on both sides.
    EXPECT_THROW(g.InsertCols(0, 1), EExGridError);
    EXPECT_EQ(g.ColCount(), count);
    EXPECT_EQ(g.NumHiddenColumns(), 1);
    EXPECT_TRUE(g.IsHiddenColumn(511));
    // Cells goes by stored column here, so the hidden column 511 still answers with its own text.
    EXPECT_EQ(g.Cells(511, 1), "b");
    EXPECT_EQ(g.Cells(512, 1), "c");
    g.InsertCols(512, 1);  // beyond the hidden one: allowed
    EXPECT_EQ(g.Cells(513, 1), "c");
    EXPECT_TRUE(g.IsHiddenColumn(511));
}

TEST(ExGridColumns, SixHundredColumnsInsertAndRemoveAround512) {
    TExStringGrid g;
    g.SetColCount(600);
    g.SetRowCount(2);
    for (int c = 505; c < 520; ++c) g.SetCells(c, 1, QString::number(c));
    // The five new columns take 509 to 513, so the old 509 moves to 514 while 508 stays. The run
    // lies just below 512 and pushes texts across it.
    g.InsertCols(509, 5);
    EXPECT_EQ(g.ColCount(), 605);
    EXPECT_EQ(g.Cells(508, 1), "508");
    EXPECT_EQ(g.Cells(509, 1), "");
    EXPECT_EQ(g.Cells(514, 1), "509");
    // Takes out four of the five inserted columns, 510 to 513. One empty column remains at 509, so
    // every old column from 509 on ends one place higher: 509 at 510 and 518 at 519.
    g.RemoveCols(510, 4);
    EXPECT_EQ(g.ColCount(), 601);
    EXPECT_EQ(g.Cells(510, 1), "509");
    EXPECT_EQ(g.Cells(519, 1), "518");
    EXPECT_EQ(g.NumHiddenColumns(), 0);
}

// ---------------------------------------------------------------- cell controls

TEST(ExGridCellControls, AControlFollowsItsCell) {
    auto g = shownGrid(30, 5);
    // The grid takes its cell controls as its own (they go with it), as a program hands them over.
    QLabel& control = *new QLabel;
    g->SetCellControls(2, 5, &control);
    EXPECT_EQ(control.parentWidget(), g->viewport());
    EXPECT_EQ(control.geometry(), widened(*g, 2, 5)) << "one pixel wider to the left and top";
    EXPECT_TRUE(control.isVisible());

    // Rows 3 and 4 lie above the control's row, which moves from 5 to 3.
    g->RemoveRows(3, 2);
    EXPECT_EQ(g->CellControls(2, 3), &control);
    EXPECT_EQ(control.geometry(), widened(*g, 2, 3));

    // The control is kept by its stored column 2, but its place on screen is that of display
    // column 1. The display index has to be asked anew after the hiding.
    g->HideColumn(1);
    EXPECT_EQ(control.geometry(), widened(*g, g->DisplColIndex(2), 3)) << "over its cell, now display column 1";
    EXPECT_EQ(g->DisplColIndex(2), 1);
    g->HideColumn(2);
    EXPECT_FALSE(control.isVisible());
    g->UnHideColumnsAll();
    EXPECT_TRUE(control.isVisible());

    // Row 3 now lies above the first scrolled row. The control must vanish, since it would
    // otherwise stay on the viewport over another row's cell.
    g->SetTopRow(20);
    EXPECT_FALSE(control.isVisible()) << "scrolled out";
    g->SetTopRow(1);
    EXPECT_TRUE(control.isVisible());

    // Two rows above push the control from row 3 back to 5, and the move below then takes it along
    // to row 8.
    g->InsertRows(1, 2);
    EXPECT_EQ(g->CellControls(2, 5), &control);
    EXPECT_EQ(control.geometry(), widened(*g, 2, 5));
    g->MoveRow(5, 8);
    EXPECT_EQ(control.geometry(), widened(*g, 2, 8));
}

// A lower row or column count cuts the control's cell: the control goes out of sight with it, and
// neither stays over the grid's edge nor comes back over the new empty cell that a higher count
// puts in its place. Removing the row or column does the same.
TEST(ExGridCellControls, AControlWhoseCellWasCutIsPutAway) {
    struct Case {
        const char* name;
        // Each cut starts with the control on column 3, row 4 of an 8-row, 5-column grid and has
        // to make that cell disappear.
        std::function<void(TExStringGrid&)> cut;
    } cases[] = {
        {"its column removed", [](TExStringGrid& g) { g.RemoveCols(3, 1); }},
        {"its row removed", [](TExStringGrid& g) { g.RemoveRows(4, 1); }},
        {"fewer rows", [](TExStringGrid& g) { g.SetRowCount(3); }},
        {"fewer rows, then as many again", [](TExStringGrid& g) {
             // Three rows leave 0 to 2. Going back to eight creates a new row 4 with the same
             // number as the one cut, and the control must not be taken for that row's.
             g.SetRowCount(3);
             g.SetRowCount(8);
         }},
        {"fewer rows, some hidden", [](TExStringGrid& g) {
             // Counted without the hidden row, three rows reach real row 3; counted with it they
             // reach real row 2. The control's row 4 is cut either way.
             g.HideRow(1);
             g.SetRowCount(3);
         }},
        {"fewer columns", [](TExStringGrid& g) { g.SetColCount(2); }},
        {"fewer columns, then as many again", [](TExStringGrid& g) {
             g.SetColCount(2);
             g.SetColCount(5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = shownGrid(8, 5);
        // The guarded pointer turns null if the label is destroyed, so the checks after the cut
        // can tell a label put away from one that is gone.
        QPointer<QLabel> control = new QLabel("control");
        g->SetCellControls(3, 4, control);
        ASSERT_TRUE(control->isVisible());
        c.cut(*g);
        // Lets pending events run first, so that a control shown again by late layout or paint
        // work is caught too.
        QApplication::processEvents();
        ASSERT_TRUE(control);
        // Asks all cells and not just (3, 4), because a stale entry could have slipped to a
        // neighbouring cell.
        for (int col = 0; col < g->TotalColCount(); ++col)
            for (int row = 0; row < g->RowCount(); ++row)
                EXPECT_NE(g->CellControls(col, row), control.data()) << "no cell holds it: " << col << "," << row;
        EXPECT_FALSE(control->isVisible()) << "shown at " << control->x() << "," << control->y();
    }
}

TEST(ExGridCellControls, DestroyedControlsLeaveTheListAndNilOnAnEmptyCellChangesNothing) {
    auto g = shownGrid(6, 4);
    auto* control = new QLabel;
    g->SetCellControls(1, 2, control);
    ASSERT_EQ(g->CellControlCount(), 1);
    // The program deletes the label behind the grid's back. The list must drop its entry by
    // itself, or the look-up below would return a dangling pointer.
    delete control;
    EXPECT_EQ(g->CellControlCount(), 0);
    EXPECT_EQ(g->CellControls(1, 2), nullptr);

    // Setting null where there is no control must not create the cell's properties just to store
    // nothing in them.
    g->SetCellControls(2, 3, nullptr);
    EXPECT_FALSE(g->CellHasProperties(2, 3));
    EXPECT_EQ(g->CellControlCount(), 0);
}

// ---------------------------------------------------------------- accessors

TEST(ExGridAccessors, ReadsCreateNothingButWordWraps) {
    TExStringGrid g;
    fill(g, 4);
    EXPECT_EQ(g.Colors(1, 1), plat::clNone);
    EXPECT_EQ(g.FontSizes(1, 1), 0);
    EXPECT_EQ(g.Alignments(1, 1), taLeftJustify);
    // Has to be asked before the next line, after which the cell does have properties. The three
    // reads above answer with defaults and leave the cell as it was.
    EXPECT_FALSE(g.CellHasProperties(1, 1));
    EXPECT_EQ(g.WordWraps(1, 1), g.GetCellProperties(1, 1)->WordWrap());
    EXPECT_TRUE(g.CellHasProperties(1, 1));

    // Two line breaks make three lines; an empty cell still counts as one.
    g.SetCells(1, 2, "a\r\nb\r\nc");
    EXPECT_EQ(g.LinesInCell(1, 2), 3);
    EXPECT_EQ(g.LinesInCell(1, 3), 1);
}

TEST(ExGridAccessors, RowColourNoneDropsPropertiesButAGraphicCellsOrAMergedOnes) {
    TExStringGrid g;
    fill(g, 4, 5);
    g.SetRowColor(2, plat::clRed);
    g.SetAlignments(1, 2, taRightJustify);
    g.SetAlignments(2, 2, taRightJustify);
    g.AddCheckBox(2, 2, true, false);
    // Joins columns 3 and 4 of row 2. The row now holds the three kinds of cell the test compares:
    // a plain one, one with a check box and a merged pair.
    g.MergeCells(3, 2, 2, 1);
    // No colour means the plain cell loses its whole property record, alignment included. The
    // check box and the merge are kept in that record as well, so there just the colour may be
    // reset.
    g.SetRowColor(2, plat::clNone);
    EXPECT_FALSE(g.CellHasProperties(1, 2));
    EXPECT_EQ(g.Alignments(1, 2), taLeftJustify);
    ASSERT_TRUE(g.CellHasProperties(2, 2));
    EXPECT_EQ(g.Alignments(2, 2), taRightJustify);
    EXPECT_EQ(g.Colors(2, 2), plat::clNone);
    EXPECT_TRUE(g.IsChecked(2, 2)) << "the check box keeps its state";
    EXPECT_TRUE(g.IsMergedCell(3, 2));

    // The same rule is tried through the second way of colouring a row.
    g.SetRowColorTo(2, plat::clBlue);
    g.SetRowColorTo(2, plat::clNone);
    EXPECT_TRUE(g.HasCheckBox(2, 2));
    g.SetRowFontColor(2, plat::clGreen);
    g.SetColors(1, 2, plat::clNone);
    g.SetColors(4, 2, plat::clYellow);
    // For the font colour, the background decides: (1, 2) has none and loses its properties, while
    // (4, 2) keeps its yellow and has just the font colour reset.
    g.SetRowFontColor(2, plat::clNone);
    EXPECT_FALSE(g.CellHasProperties(1, 2)) << "no background colour: the properties go";
    ASSERT_TRUE(g.CellHasProperties(4, 2));
    EXPECT_EQ(g.FontColors(4, 2), plat::clNone);
    EXPECT_EQ(g.Colors(4, 2), plat::clYellow);
}

TEST(ExGridAccessors, HiddenRowsAndColumnsKeepWhatIsWrittenUntilShown) {
    auto g = shownGrid(6, 4);
    g->HideRow(3);
    // The row has had a text in column 0 so far. This write extends it to column 2 although the
    // row is hidden, and column 3 remains past its end for the next line.
    g->SetAllCells(2, 3, "aside");
    g->SetAllGridCells(3, 3, "raw");  // past the row's texts: the raw form does not grow them
    EXPECT_EQ(g->AllCells(2, 3), "aside");
    // A character outside Latin-1 shows that the wide accessors do not lose it, neither while the
    // row is hidden nor after it is shown.
    g->SetAllWideCells(1, 3, QStringLiteral("\u20AC"));
    EXPECT_EQ(g->AllWideCells(1, 3), QStringLiteral("\u20AC"));
    g->UnHideRow(3);
    EXPECT_EQ(g->Cells(2, 3), "aside");
    EXPECT_EQ(g->Cells(3, 3), "");
    EXPECT_EQ(g->WideCells(1, 3), QStringLiteral("\u20AC"));

    const int w1 = g->ColWidths(1), w2 = g->ColWidths(2);
    g->HideColumn(1);
    g->SetAllColWidths(1, 120);
    // ColWidths goes by shown column, so 1 now means stored column 2. AllColWidths goes by stored
    // column and reaches the hidden one.
    EXPECT_EQ(g->ColWidths(1), w2) << "the shown columns keep their widths";
    EXPECT_EQ(g->AllColWidths(1), 120);
    // Makes sure that 120 was not the width to begin with; otherwise the last check would pass
    // even if the write had been lost.
    EXPECT_NE(w1, 120);
    g->UnHideColumn(1);
    EXPECT_EQ(g->ColWidths(1), 120);
}

// ---------------------------------------------------------------- swaps and selection

TEST(ExGridSwaps, SwappedColumnsTakeTheSortColumnAndTheirControls) {
    auto g = shownGrid(5, 5);
    for (int r = 0; r < 5; ++r) {
        g->SetCells(1, r, QString("a%1").arg(r));
        g->SetCells(3, r, QString("c%1").arg(r));
    }
    g->SetColWidths(1, 30);
    g->SortSettings().SetColumn(3);
    // The grid takes its cell controls as its own (they go with it), as a program hands them over.
    QLabel& control = *new QLabel;
    g->SetCellControls(3, 2, &control);
    // Everything tied to a column number must change sides: the texts, the width 30 from 1 to 3,
    // the sort column and the control from 3 to 1.
    g->SwapColumns(1, 3);
    EXPECT_EQ(g->SortSettings().Column(), 1);
    EXPECT_EQ(g->Cells(1, 2), "c2");
    EXPECT_EQ(g->Cells(3, 2), "a2");
    EXPECT_EQ(g->ColWidths(3), 30);
    EXPECT_EQ(g->CellControls(1, 2), &control);
    EXPECT_EQ(control.geometry(), widened(*g, 1, 2));

    g->SetRowHeights(1, 35);
    // The height 35 goes down to row 2 with its row, and the control comes up from row 2 to row 1.
    g->SwapRows(1, 2);
    EXPECT_EQ(g->Cells(1, 1), "c2");
    EXPECT_EQ(g->RowHeights(2), 35);
    EXPECT_EQ(control.geometry(), widened(*g, 1, 1));
    const QStringList before = column(*g, 1);
    // Swapping a row with itself has to leave texts and height untouched.
    g->SwapRows(3, 3);
    EXPECT_EQ(column(*g, 1), before);
    EXPECT_EQ(g->RowHeights(3), g->DefaultRowHeight());
}

TEST(ExGridSwaps, SortSwapsCarryCrossReferenceMarksAndTheSortedRow) {
    TExStringGrid g;
    fill(g, 5);
    g.ShowModified().SetEnabled(true);
    g.SetRowModified(1, true);
    // Names one of the two rows about to be swapped, so that the number must follow its row from 3
    // to 1 while the modified mark goes the other way.
    g.SetLastSortRow(3);
    g.SortSwapRows(1, 3);
    EXPECT_EQ(g.SortSwapCount(), 1);
    EXPECT_EQ(g.Cells(0, 1), "r3");
    EXPECT_TRUE(g.GetRowModified(3));
    EXPECT_FALSE(g.GetRowModified(1));
    EXPECT_EQ(g.LastSortRow(), 1);

    // With a single sort column the swap is limited to column 2: "x" goes down to row 2, but "r3"
    // in column 0 stays in row 1.
    g.SortSettings().SetSingleColumn(true);
    g.SortSettings().SetColumn(2);
    g.SetCells(2, 1, "x");
    g.SortSwapRows(1, 2);
    EXPECT_EQ(g.Cells(2, 2), "x");
    EXPECT_EQ(g.Cells(0, 1), "r3") << "only the sort column's cells move";
}

TEST(ExGridSelection, FixedCellsAreNeverSelectedAndCellsMatchByWholeColumn) {
    TExStringGrid g;
    fill(g, 5);
    // The rectangle is given as left, top, right, bottom and covers the fixed row and column on
    // purpose. Row 4 lies just outside it.
    g.SetSelection({0, 0, 3, 3});
    EXPECT_FALSE(g.IsSelected(0, 2)) << "a fixed cell inside the rectangle";
    EXPECT_FALSE(g.IsSelected(2, 0));
    EXPECT_TRUE(g.IsSelected(2, 2));
    EXPECT_FALSE(g.IsSelected(2, 4));

    TExStringGrid wide;
    // Makes 70000 the last column, a number that does not fit into 16 bits: 70000 less 65536 is
    // 4464.
    wide.SetColCount(70001);
    wide.SetRowCount(3);
    wide.MouseActions().SetDisjunctCellSelect(true);
    wide.FocusCell(70000, 1);
    uint16_t key = plat::VK_SPACE;
    // In disjunct cell selection, releasing the space key selects the focused cell. Here this is
    // how column 70000 gets into the list of selected cells.
    wide.GridKeyUp(key, {});
    EXPECT_TRUE(wide.IsSelected(70000, 1));
    EXPECT_FALSE(wide.IsSelected(70000 & 0xFFFF, 1)) << "column 4464 shares only the low bits";
}

// ---------------------------------------------------------------- column order

TEST(ExGridColumnOrder, HeadersPositionsAndTheReset) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(3);
    for (int c = 0; c < 4; ++c) g.SetCells(c, 0, QString("h%1").arg(c));
    // Replaces "h3", so that "h1" heads columns 1 and 3 and "h3" no longer exists.
    g.SetCells(3, 0, "h1");
    EXPECT_EQ(g.ColumnByHeader("h9"), -1);
    EXPECT_EQ(g.ColumnByHeader("h1"), 1) << "the first of two";
    g.HideColumn(2);
    EXPECT_EQ(g.ColumnByHeader("h2"), 2) << "hidden columns count";
    g.UnHideColumnsAll();

    // The headers now run h1, h2, h0, h1. One function gives the original column at a position and
    // the other the position of an original column, so each must undo the other.
    g.MoveColumn(0, 2);
    EXPECT_EQ(g.ColumnAtPosition(2), 0);
    EXPECT_EQ(g.ColumnPosition(0), 2);
    EXPECT_EQ(g.Cells(2, 0), "h0");
    // No order was stored by hand in this test; the move itself must have kept the starting order
    // for the reset to return to.
    EXPECT_TRUE(g.ResetColumnOrder());
    EXPECT_EQ(g.Cells(0, 0), "h0");
    EXPECT_EQ(g.ColumnAtPosition(2), 2);
}

// Column moves, inserts, removals and count changes, with a column hidden at set-up, against a
// plain model: the real order of the columns and the order they had before any move (new columns
// right after their left neighbour, at the end after all). Every answer of the order list and the
// reset agree with it.
TEST(ExGridColumnOrder, KeptOneEntryPerRealColumnAgainstAPlainModel) {
    const unsigned seed = testing::UnitTest::GetInstance()->random_seed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // The generator's numbers are fixed by the C++ standard and reduced with plain remainders, so
    // the seed in the failure text repeats the same sequence of steps.
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; ++round) {
        TExStringGrid g;
        g.SetRowCount(2);
        // Without fixed columns every position, 0 included, can be moved, removed or inserted at.
        g.SetFixedCols(0);
        int next = 0;
        std::vector<int> real, original;  // column names by real position, by original position
        const auto name = [](int id) { return QString("c%1").arg(id); };
        // Numbers are handed out once and not used again, so a new column cannot be mistaken for
        // one removed earlier, and a search by number finds at most one entry.
        const auto fresh = [&](int n) {
            std::vector<int> ids;
            for (int i = 0; i < n; ++i) ids.push_back(next++);
            return ids;
        };
        g.SetColCount(5);
        for (int id : fresh(5)) {
            real.push_back(id);
            original.push_back(id);
            g.SetCells(id, 0, name(id));
        }
        // The order is stored while column 3 is hidden. The list must hold an entry for it too, or
        // its size would fall short once all columns are shown.
        g.HideColumn(3);
        g.SetColumnOrder();
        g.UnHideColumnsAll();
        for (int step = 0; step < 40; ++step) {
            const int n = int(real.size());
            const int op = int(rng() % 4);
            // Picks one of four steps. When the chosen step does not fit the current count,
            // nothing is changed and the checks below run on the unchanged grid.
            if (op == 0 && n > 1) {
                const int from = int(rng() % n), to = int(rng() % n);
                g.MoveColumn(from, to);
                const int id = real[size_t(from)];
                // The target is the position after the column has been taken out, hence erase
                // first and insert second. Moving 1 to 3 in a, b, c, d gives a, c, d, b.
                real.erase(real.begin() + from);
                real.insert(real.begin() + to, id);
            } else if (op == 1) {
                // The position may equal the count, which adds the columns at the right end.
                const int at = int(rng() % (n + 1)), k = 1 + int(rng() % 2);
                g.InsertCols(at, k);
                const std::vector<int> ids = fresh(k);
                for (int i = 0; i < k; ++i) g.SetCells(at + i, 0, name(ids[size_t(i)]));
                // Finds the place in the original order by the left neighbour in the real one.
                // With original a, b, c and real c, a, b, an insert at 1 follows c: the original
                // becomes a, b, c, x and the real order c, x, a, b. This must be read before
                // either list changes.
                const auto after = at == 0 ? original.begin()
                                 : at == n ? original.end()
                                           : std::find(original.begin(), original.end(), real[size_t(at - 1)]) + 1;
                original.insert(after, ids.begin(), ids.end());
                real.insert(real.begin() + at, ids.begin(), ids.end());
            } else if (op == 2 && n > 2) {
                // The limit keeps the last column out of reach, so at least one column always
                // remains. Starting at the last column gives a count of 0, and the step is
                // skipped.
                const int at = int(rng() % n), k = std::min(n - 1 - at, 1 + int(rng() % 2));
                if (k <= 0) continue;
                g.RemoveCols(at, k);
                // The original order is cut first, while the real one can still name the columns
                // that go.
                for (int i = 0; i < k; ++i) std::erase(original, real[size_t(at + i)]);
                real.erase(real.begin() + at, real.begin() + at + k);
            } else if (op == 3) {
                // Changes the count by -2 to +2 but not below two columns. An equal count is a
                // valid step and must change nothing.
                const int to = std::max(2, n + int(rng() % 5) - 2);
                g.SetColCount(to);
                if (to > n) {
                    const std::vector<int> ids = fresh(to - n);
                    for (int i = 0; i < to - n; ++i) g.SetCells(n + i, 0, name(ids[size_t(i)]));
                    real.insert(real.end(), ids.begin(), ids.end());
                    original.insert(original.end(), ids.begin(), ids.end());
                } else {
                    // A lower count cuts from the right of the real order. After moves these may
                    // stand anywhere in the original order, so they are taken out by number.
                    for (int i = to; i < n; ++i) std::erase(original, real[size_t(i)]);
                    real.resize(size_t(to));
                }
            }
            // The sizes are checked first and end the test if they differ, since the loop below
            // goes through all positions of the model.
            ASSERT_EQ(g.ColCount(), int(real.size())) << "round " << round << " step " << step;
            ASSERT_EQ(g.ColumnOrder().size(), real.size()) << "round " << round << " step " << step;
            for (int p = 0; p < int(real.size()); ++p) {
                ASSERT_EQ(g.Cells(p, 0), name(real[size_t(p)])) << "round " << round << " step " << step;
                // The place of the column's number in the original order is the answer the grid
                // should give for this position; the next two checks ask in both directions.
                const int orig = int(std::find(original.begin(), original.end(), real[size_t(p)]) - original.begin());
                ASSERT_EQ(g.ColumnAtPosition(p), orig) << "round " << round << " step " << step << " position " << p;
                ASSERT_EQ(g.ColumnPosition(orig), p) << "round " << round << " step " << step;
            }
        }
        ASSERT_TRUE(g.ResetColumnOrder());
        for (int p = 0; p < int(original.size()); ++p)
            ASSERT_EQ(g.Cells(p, 0), name(original[size_t(p)])) << "round " << round << " after the reset";
    }
}

TEST(ExGridColumnOrder, GroupedColumnsAnswerOneMore) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    for (int r = 1; r < 4; ++r) g.SetCells(1, r, r < 3 ? "A" : "B");
    // The order is stored before grouping, when there are still four columns. Grouping by column 1
    // then takes it out of the positions.
    g.SetColumnOrder();
    g.SetGroupColumn(1);
    ASSERT_EQ(g.GroupColumn(), 1);
    EXPECT_EQ(g.ColumnAtPosition(0), 0);
    // Position 0 lies before the grouped column and is unchanged. From position 1 on the answer is
    // one higher, so 1 gives 2 and 2 gives 3, and the way back must subtract that one again.
    EXPECT_EQ(g.ColumnAtPosition(1), 2);
    EXPECT_EQ(g.ColumnAtPosition(2), 3);
    EXPECT_EQ(g.ColumnPosition(2), 1);
}

// ---------------------------------------------------------------- helpers of the unit

TEST(ExGridUnitEnd, TheMoveHookLeavesAndComesBack) {
    InstallGridMoveHook();
    ASSERT_TRUE(GridMoveHookInstalled());
    SetHintFontName("Tahoma");
    EXPECT_EQ(GridHintFontName(), "Tahoma") << "one name: the one the hint window uses";
    // The function returns a reference, and this write through it must show up in the other
    // reader. Two separate strings would still hold different names here.
    GridHintFontName() = "Verdana";
    EXPECT_EQ(HintFontName(), "Verdana");
    FinalizeGridUnit();
    EXPECT_FALSE(GridMoveHookInstalled());
    EXPECT_TRUE(GridHintFontName().isEmpty());
    EXPECT_TRUE(HintFontName().isEmpty()) << "the hint window's name is cleared with the unit";
    // Tests that the unit can start again after its end, and leaves the hook in place for tests
    // that run later in the same process.
    InstallGridMoveHook();
    EXPECT_TRUE(GridMoveHookInstalled()) << "a later install is not refused";
}

TEST(ExGridItems, WritingItemsHandsTheRowOver) {
    TGridItem item;
    item.SetItems(QStringList{"a", "", "c"});
    EXPECT_EQ(item.Items(), (QStringList{"a", "", "c"}));
    // A shorter row must replace the old one as a whole, without leaving its second and third
    // texts behind.
    item.SetItems(QStringList{"z"});
    EXPECT_EQ(item.Items(), QStringList{"z"});
}

TEST(ExGridNotifier, DescendantsSeeEveryChangedBlock) {
    // Copies each rectangle as it comes. The object is declared before the grid, so it is
    // destroyed after it and the grid's pointer to it stays valid.
    struct Counting : TGridChangeNotifier {
        std::vector<plat::TGridRect> seen;
        void NotifyCellsChanged(const plat::TGridRect& R) override { seen.push_back(R); }
    } notifier;
    TExStringGrid g;
    fill(g, 5);
    g.RegisterNotifier(&notifier);
    g.RemoveRows(2, 1);
    ASSERT_EQ(notifier.seen.size(), 1u);
    // The removal is told as one block that starts at the removed row, since the rows from there
    // on have changed their texts.
    EXPECT_EQ(notifier.seen[0].Top, 2);
}

// Trimming and clearing tell the change of the stored columns they changed, also while a column
// before them is hidden: columns named as stored (SaveHiddenCells off) or as shown (on).
TEST(ExGridTrim, TheChangeNoticeNamesTheChangedColumn) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&, int)> run;  // over the given column, row 1
    };
    const Case cases[] = {
        {"ClearRect", [](TExStringGrid& g, int c) { g.ClearRect(c, 1, c, 1); }},
        {"TrimRect", [](TExStringGrid& g, int c) { g.TrimRect(c, 1, c, 1); }},
        {"TrimColumn", [](TExStringGrid& g, int c) { g.TrimColumn(c); }},
    };
    for (const Case& c : cases)
        for (const bool saveHidden : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", save hidden " << saveHidden);
            TExStringGrid g;
            g.SetColCount(6);
            g.SetRowCount(3);
            // Blanks on both sides give each of the three operations something to change in the
            // cell.
            for (int col = 0; col < 6; ++col) g.SetCells(col, 1, QStringLiteral(" c%1 ").arg(col));
            g.SetSaveHiddenCells(saveHidden);
            g.HideColumn(1);  // stored column 3 is shown as 2
            std::vector<plat::TGridRect> told;
            // Set after the hiding, so the list holds just the notices of the operation under
            // test.
            g.OnCellsChanged = [&](QObject*, const plat::TGridRect& R) { told.push_back(R); };
            // Both numbers name stored column 3: with the setting on it is shown as 2, with it off
            // it is named directly.
            c.run(g, saveHidden ? 2 : 3);
            // Clearing leaves an empty text and trimming leaves "c3", so the check asks just that
            // the old text is gone. The neighbour in column 4 must be untouched, as a shift by the
            // hidden column would hit it or column 2.
            EXPECT_NE(g.GridCells(3, 1), " c3 ");
            EXPECT_EQ(g.GridCells(4, 1), " c4 ");
            ASSERT_EQ(told.size(), 1u);
            // The notice names the stored column in both settings, even where the caller passed
            // the shown one.
            EXPECT_EQ(std::pair(told[0].Left, told[0].Right), std::pair(3, 3));
        }
}

// ClearSelection empties the cells the user selected and sees: a column hidden between the selected
// shown columns keeps its texts, with and without SaveHiddenCells, for a rectangle and for a
// disjunct column selection.
TEST(ExGridClearSelection, AHiddenColumnInsideTheSelectionKeepsItsTexts) {
    for (bool disjunct : {false, true})
        for (bool saveHidden : {false, true}) {
            SCOPED_TRACE(testing::Message() << "disjunct " << disjunct << ", save hidden " << saveHidden);
            TExStringGrid g;
            g.SetColCount(6);
            g.SetRowCount(4);
            for (int c = 1; c < 6; ++c)
                for (int r = 1; r < 4; ++r) g.SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
            g.SetSaveHiddenCells(saveHidden);
            g.HideColumn(3);  // the shown columns 1, 2, 3, 4 are the stored 1, 2, 4, 5
            if (disjunct) {
                g.MouseActions().SetDisjunctColSelect(true);
                // The flags go by shown column: 2 and 3 are the stored columns 2 and 4, on either
                // side of the hidden one.
                g.SetColSelect(2, true);
                g.SetColSelect(3, true);
            } else {
                // Covers the same two shown columns, but just rows 1 and 2.
                g.SetSelection({2, 1, 3, 2});
            }
            g.ClearSelection();
            for (int r = 1; r < 4; ++r) {
                // Flagged columns are emptied over all normal rows, while the rectangle leaves row
                // 3 as it was.
                const bool cleared = disjunct || r <= 2;
                const auto text = [&](int c) { return QStringLiteral("c%1r%2").arg(c).arg(r); };
                EXPECT_EQ(g.GridCells(1, r), text(1)) << r;
                EXPECT_EQ(g.GridCells(2, r), cleared ? QString() : text(2)) << r;
                EXPECT_EQ(g.GridCells(3, r), text(3)) << "hidden, row " << r;
                EXPECT_EQ(g.GridCells(4, r), cleared ? QString() : text(4)) << r;
                EXPECT_EQ(g.GridCells(5, r), text(5)) << r;
            }
        }
}

// A mark the user puts on a row (the disjunct row flag, the disabled mark, the modified mark) stays
// on that record when rows move around it or it moves itself.
TEST(ExGridRowMarks, AMarkStaysOnItsRecordWhenRowsMove) {
    struct Mark {
        const char* name;
        std::function<void(TExStringGrid&)> setUp;
        std::function<void(TExStringGrid&, int)> set;
        // Answers true when the mark is set, so the entry for disabled rows turns the grid's
        // enabled answer round.
        std::function<bool(TExStringGrid&, int)> get;
    };
    const Mark marks[] = {
        {"row flag", [](TExStringGrid& g) { g.MouseActions().SetDisjunctRowSelect(true); },
         [](TExStringGrid& g, int r) { g.SetRowSelect(r, true); },
         [](TExStringGrid& g, int r) { return g.GetRowSelect(r); }},
        {"disabled", [](TExStringGrid&) {}, [](TExStringGrid& g, int r) { g.SetRowEnabled(r, false); },
         [](TExStringGrid& g, int r) { return !g.GetRowEnabled(r); }},
        {"modified", [](TExStringGrid& g) { g.ShowModified().SetEnabled(true); },
         [](TExStringGrid& g, int r) { g.SetRowModified(r, true); },
         [](TExStringGrid& g, int r) { return g.GetRowModified(r); }},
    };
    // Each move ends with all rows shown, so that the check can read keys and marks by the same
    // row number.
    struct Move {
        const char* name;
        std::function<void(TExStringGrid&)> run;
    };
    const Move moves[] = {
        {"a row above hidden and shown again",
         [](TExStringGrid& g) {
             g.HideRow(2);
             g.UnHideRowsAll();
         }},
        {"rows above filtered out and back",
         [](TExStringGrid& g) {
             // Rows 1, 3 and 5 hold "keep", so the filter takes out 2, 4 and 6. Row 5 is shown as
             // row 3 in between and must come back to 5 with its mark.
             TFilterData& f = g.Filter().Add();
             f.Column = 2;
             f.Condition = "keep";
             g.SetFilterActive(true);
             g.SetFilterActive(false);
         }},
        {"a row inserted above", [](TExStringGrid& g) { g.InsertRows(2, 1); }},
        {"a row above removed", [](TExStringGrid& g) { g.RemoveRows(2, 1); }},
        {"the row moved up", [](TExStringGrid& g) { g.MoveRow(5, 1); }},
        {"the row moved down", [](TExStringGrid& g) { g.MoveRow(5, 6); }},
        {"the row swapped", [](TExStringGrid& g) { g.SwapRows(5, 2); }},
    };
    for (const Mark& m : marks)
        for (const Move& mv : moves) {
            SCOPED_TRACE(std::string(m.name) + ", " + mv.name);
            TExStringGrid g;
            g.SetColCount(3);
            g.SetRowCount(7);
            const QStringList keys = {"a", "b", "c", "d", "e", "f"};
            for (int r = 1; r < 7; ++r) {
                g.SetCells(1, r, keys[r - 1]);
                g.SetCells(2, r, r == 5 ? "keep" : (r % 2 ? "keep" : "drop"));
            }
            m.setUp(g);
            m.set(g, 5);  // "e"
            mv.run(g);
            // Looks at all normal rows and goes by the key, not the number, so it finds a lost
            // mark as well as one left behind on another record. An inserted row has an empty key
            // and must be unmarked.
            for (int r = 1; r < g.RowCount(); ++r) {
                const QString key = g.Cells(1, r);
                EXPECT_EQ(m.get(g, r), key == "e") << "row " << r << " holds " << key.toStdString();
            }
        }
}

// The same for a disjunct column flag: it stays on the column the user flagged, so that removing
// or clearing the selected columns afterwards acts on that column.
TEST(ExGridRowMarks, AColumnFlagStaysOnItsColumnWhenColumnsMove) {
    struct Move {
        const char* name;
        std::function<void(TExStringGrid&)> run;
    };
    const Move moves[] = {
        {"a column inserted left of it", [](TExStringGrid& g) { g.InsertCols(2, 1); }},
        {"a column left of it removed", [](TExStringGrid& g) { g.RemoveCols(2, 1); }},
        {"a column left of it hidden", [](TExStringGrid& g) { g.HideColumn(2); }},
        {"a column left of it hidden and shown again",
         [](TExStringGrid& g) {
             g.HideColumn(2);
             g.UnHideColumnsAll();
         }},
        {"a column inserted left of it past a hidden one",
         [](TExStringGrid& g) {
             // Stored and shown numbers differ by one from here on, so an insert that shifted the
             // flags by the wrong numbering would put the flag on another column.
             g.HideColumn(1);
             g.InsertCols(2, 1);
         }},
        {"the column moved left", [](TExStringGrid& g) { g.MoveColumn(4, 1); }},
        {"the column moved right", [](TExStringGrid& g) { g.MoveColumn(4, 5); }},
        {"another column moved over it", [](TExStringGrid& g) { g.MoveColumn(1, 5); }},
        {"the column swapped", [](TExStringGrid& g) { g.SwapColumns(4, 2); }},
    };
    for (const Move& mv : moves) {
        SCOPED_TRACE(mv.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(3);
        for (int c = 1; c < 6; ++c) g.SetCells(c, 0, QStringLiteral("h%1").arg(c));
        g.MouseActions().SetDisjunctColSelect(true);
        g.SetColSelect(4, true);  // "h4"
        mv.run(g);
        for (int c = 1; c < g.ColCount(); ++c) {
            // The flag is asked by shown column but Cells goes by stored column, so the number is
            // converted. Some of the moves end with a column still hidden.
            const QString head = g.Cells(g.RealColIndex(c), 0);
            EXPECT_EQ(g.GetColSelect(c), head == "h4") << "column " << c << " headed " << head.toStdString();
        }
    }
    // Removing the selected columns after a move removes the flagged one.
    TExStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(3);
    for (int c = 1; c < 6; ++c) g.SetCells(c, 0, QStringLiteral("h%1").arg(c));
    g.MouseActions().SetDisjunctColSelect(true);
    g.SetColSelect(4, true);
    g.InsertCols(2, 1);
    // The insert moved "h4" from column 4 to 5. A flag left on number 4 would remove "h3" instead.
    g.RemoveSelectedCols();
    QStringList heads;
    for (int c = 1; c < g.ColCount(); ++c) heads << g.Cells(c, 0);
    EXPECT_EQ(heads, (QStringList{"h1", "", "h2", "h3", "h5"}));
}

// Clearing tells the program of the change, whose handler may free the grid: Clear and ClearAll
// (which goes on to the hidden rows' records) end there.
TEST(ExGridRows, AChangeHandlerThatFreesTheGridEndsTheClearing) {
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "ClearAll" : "Clear");
        QPointer<TExStringGrid> g = new TExStringGrid;
        fill(*g, 4);
        // Hidden before the handler is set, so that hiding does not free the grid already. It also
        // gives ClearAll a hidden record that it would go on to after the notice.
        g->HideRow(2);
        g->OnCellsChanged = [&](QObject*, const plat::TGridRect&) { delete g.data(); };
        // The grid is destroyed inside this call, so both functions must not touch their object
        // after the notice returns. From here on the test uses just the guarded pointer.
        all ? g->ClearAll() : g->Clear();
        EXPECT_TRUE(g.isNull());
        // Does nothing when the handler has freed the grid, as the pointer is then null; if the
        // check above failed, it frees the grid here.
        delete g.data();
    }
}
