// Check boxes, tri-state boxes, radio buttons and radio groups: texts, toggles and their events,
// hidden rows, grouped rows, undo records and the click hit test.
#include "grid/ExCGrid.h"
#include "tests/support/EventWait.h"

#include <QPointer>
#include <QTest>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A column grid with a data check-box column 1 and a row of data.
struct CheckGrid {
    // With one fixed row and ten rows in all, row 0 is the header and rows 1 to 9 hold data.
    // Column 1 gets its boxes from the column's editor, so the tests need no AddCheckBox call
    // there.
    TExColumnGrid g;
    // One entry per OnCheckBoxChange event, in firing order: column, row and the state reported.
    // Tests that count events clear it first if earlier steps may have added some.
    std::vector<std::tuple<int, int, bool>> changes;
    CheckGrid() {
        g.SetFixedRows(1);
        g.SetRowCount(10);
        g.Columns().Items(1).SetEditor(edDataCheckBox);
        // The lambda holds the address of this CheckGrid, so the fixture has to stay where it was
        // built. A copy's grid would still report into the first object's vector.
        g.OnCheckBoxChange = [this](QObject*, int c, int r, bool s) { changes.emplace_back(c, r, s); };
    }
};

}  // namespace

// The match with the check text is exact, in case and in spaces. " Y" is not "Y", so the box reads
// unchecked, the toggle writes "Y" and the event carries true. Any text other than "Y", the empty
// one included, toggles to "Y".
TEST(ExGridCheckBoxes, DataBoxTextsReadAndToggleExactly) {
    struct Case {
        const char* text;
        bool checked;
        const char* toggled;
    } cases[] = {
        {"y", false, "Y"}, {" Y", false, "Y"}, {"Yes", false, "Y"}, {"", false, "Y"},
        {"N", false, "Y"}, {"Y", true, "N"},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case, so the single event counted below belongs to this toggle.
        CheckGrid t;
        t.g.SetCells(1, 2, c.text);
        EXPECT_EQ(t.g.IsChecked(1, 2), c.checked) << c.text;
        EXPECT_TRUE(t.g.ToggleCheckBox(1, 2));
        EXPECT_EQ(t.g.Cells(1, 2), c.toggled) << c.text;
        // Fatal on purpose: the next line indexes the first entry, which must exist.
        ASSERT_EQ(t.changes.size(), 1u);
        EXPECT_EQ(t.changes[0], std::make_tuple(1, 2, !c.checked)) << c.text;
    }
}

// For a data box the cell text is the state. A text that already is one of the two check texts
// wins over the state passed in: "N" added with true stays "N". Any other text is overwritten from
// the state, so "abc" becomes "Y" with true and "N" with false.
TEST(ExGridCheckBoxes, AddCheckBoxKeepsACheckTextAndSetsAnyOther) {
    struct Case {
        const char* text;
        bool state;
        const char* after;
    } cases[] = {{"N", true, "N"}, {"Y", false, "Y"}, {"abc", true, "Y"}, {"abc", false, "N"}, {"", false, "N"}};
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetCells(2, 3, c.text);
        g.AddCheckBox(2, 3, c.state, true);
        EXPECT_EQ(g.Cells(2, 3), c.after) << c.text << " " << c.state;
        EXPECT_EQ(g.GetCellType(2, 3), ctDataCheckBox);
        EXPECT_TRUE(g.HasDataCheckBox(2, 3));
    }
    TExStringGrid g;
    g.SetCells(1, 1, "text");
    EXPECT_FALSE(g.IsChecked(1, 1)) << "a plain cell";
    EXPECT_FALSE(g.HasCheckBox(1, 1));
    EXPECT_FALSE(g.HasCheckBox(-1, 1));
    // Two overloads are covered: a bool state makes a two-state box, a TCheckBoxState a tri-state
    // one. ColCount() and RowCount() are each one past the last index, the smallest values out of
    // range at that end.
    EXPECT_THROW(g.AddCheckBox(g.ColCount(), 1, true, false), std::invalid_argument);
    EXPECT_THROW(g.AddCheckBox(1, g.RowCount(), cbChecked), std::invalid_argument);
    // Written out instead of EXPECT_THROW because the message is checked too. FAIL() is reached
    // only if nothing was thrown.
    try {
        g.AddRadioButton(-1, 0, true);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid cell");
    }
}

// A column's CheckTrue and CheckFalse replace the grid's in data rows, while fixed rows and footer
// rows go on using the grid's own pair.
TEST(ExGridCheckBoxes, ColumnTextsOnlyInTheDataArea) {
    CheckGrid t;
    t.g.SetFixedFooters(1);
    t.g.Columns().Items(1).CheckTrue = "1";
    t.g.Columns().Items(1).CheckFalse = "0";
    t.g.CheckTrue = "T";
    t.g.CheckFalse = "F";
    t.g.SetCells(1, 2, "T");
    EXPECT_FALSE(t.g.IsChecked(1, 2)) << "the grid's texts do not count in the column";
    // "T" is neither "1" nor "0" here, so it counts as unchecked and the first toggle writes the
    // column's true text. The second finds "1" and writes "0".
    t.g.ToggleCheckBox(1, 2);
    EXPECT_EQ(t.g.Cells(1, 2), "1");
    t.g.ToggleCheckBox(1, 2);
    EXPECT_EQ(t.g.Cells(1, 2), "0");
    t.g.SetCellChecked(1, 3, true);
    EXPECT_EQ(t.g.Cells(1, 3), "1");

    QString v;
    t.g.GetCheckTrue(1, 0, v);
    EXPECT_EQ(v, "T") << "fixed row";
    // With one fixed footer the last row is the footer, so it falls back to the grid's "F".
    t.g.GetCheckFalse(1, t.g.RowCount() - 1, v);
    EXPECT_EQ(v, "F") << "footer row";
    t.g.GetCheckTrue(1, 4, v);
    EXPECT_EQ(v, "1");
}

// Covers the boxes that keep their state outside the cell text: the tri-state box, which steps
// through three states, and the plain two-state box.
TEST(ExGridCheckBoxes, PlainAndTriStateBoxes) {
    TExStringGrid g;
    std::vector<bool> reported;
    g.OnCheckBoxChange = [&](QObject*, int, int, bool s) { reported.push_back(s); };
    // Passing a TCheckBoxState rather than a bool is what makes this box tri-state.
    g.AddCheckBox(1, 1, cbUnchecked);
    std::vector<TCheckBoxState> seen;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.ToggleCellCheck(1, 1, false));
        TCheckBoxState s = cbChecked;
        ASSERT_TRUE(g.GetCheckBoxState(1, 1, s));
        seen.push_back(s);
    }
    // Starting unchecked, a tri-state box goes to grayed, then checked, then back to unchecked.
    EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}));
    // The event's bool stays false for all three steps, also for the one that ends in cbChecked. A
    // handler that needs a tri-state box's state has to ask GetCheckBoxState for it.
    EXPECT_EQ(reported, (std::vector<bool>{false, false, false}));
    bool b = true;
    EXPECT_FALSE(g.GetCheckBoxState(1, 1, b)) << "the Boolean form does not read a tri-state box";

    // The last argument false makes a plain box, not a data box, so the text set next neither
    // changes the state nor is changed by it.
    g.AddCheckBox(2, 1, false, false);
    g.SetCells(2, 1, "kept");
    EXPECT_TRUE(g.SetCheckBoxState(2, 1, true));
    EXPECT_TRUE(g.IsChecked(2, 1));
    EXPECT_EQ(g.Cells(2, 1), "kept") << "a plain box keeps its state in the graphic";
    EXPECT_FALSE(g.SetCheckBoxState(2, 1, cbGrayed)) << "only tri-state boxes take three states";
    // Drops what the calls above reported, so the checks below see the events of SetCellChecked
    // alone.
    reported.clear();
    EXPECT_TRUE(g.SetCellChecked(2, 1, true));
    EXPECT_TRUE(reported.empty()) << "no change, no event";
    EXPECT_TRUE(g.SetCellChecked(2, 1, false));
    EXPECT_EQ(reported, (std::vector<bool>{false}));

    g.RemoveCheckBox(2, 1);
    EXPECT_FALSE(g.HasCheckBox(2, 1));
    EXPECT_EQ(g.Cells(2, 1), "kept");
}

// The third argument of ToggleCellCheck says whether the toggle comes from the mouse. If it does,
// the grid first asks whether the cell may be edited, and a read-only column refuses: no text
// change, no event, result false.
TEST(ExGridCheckBoxes, RefusedEditingChangesNothing) {
    CheckGrid t;
    t.g.Columns().Items(1).ReadOnly = true;
    t.g.SetCells(1, 2, "N");
    EXPECT_FALSE(t.g.ToggleCellCheck(1, 2, true));
    EXPECT_EQ(t.g.Cells(1, 2), "N");
    EXPECT_TRUE(t.changes.empty());
    // With this look setting on, a mouse toggle goes through even though the column is still
    // read-only.
    t.g.ControlLook().SetCheckAlwaysActive(true);
    EXPECT_TRUE(t.g.ToggleCellCheck(1, 2, true));
    EXPECT_EQ(t.g.Cells(1, 2), "Y");
    EXPECT_TRUE(t.g.ToggleCellCheck(1, 3, false)) << "not from the mouse: no editing check";
}

// Each toggle leaves one undo record with the text before and after it, so two toggles give N to Y
// and then Y to N. The SetCells call adds no record, although the undo object is already attached.
TEST(ExGridCheckBoxes, ToggleRegistersItsUndoByTheNewState) {
    CheckGrid t;
    TExGridUndoRedo undo;
    t.g.SetUndoRedo(&undo);
    t.g.SetCells(1, 2, "N");
    t.g.ToggleCheckBox(1, 2);
    t.g.ToggleCheckBox(1, 2);
    ASSERT_EQ(undo.Items().Count(), 2);
    EXPECT_EQ(undo.Items().Items(0).OrigValue, "N");
    EXPECT_EQ(undo.Items().Items(0).Value, "Y");
    EXPECT_EQ(undo.Items().Items(1).OrigValue, "Y");
    EXPECT_EQ(undo.Items().Items(1).Value, "N");
    // Locals are destroyed in reverse order, so undo goes before the grid. Detaching it here keeps
    // the grid from holding a pointer to a dead object while it is torn down.
    t.g.SetUndoRedo(nullptr);
}

// The column helpers work on the rows below the fixed ones. CheckAll turns nine empty cells into
// "Y" and reports each one, which gives RowCount() - 1 = 9 events.
TEST(ExGridCheckBoxes, CheckAllAndTheColumnHelpers) {
    CheckGrid t;
    t.g.CheckAll(1);
    for (int r = 1; r < t.g.RowCount(); ++r) EXPECT_EQ(t.g.Cells(1, r), "Y") << r;
    EXPECT_EQ(t.g.Cells(1, 0), "") << "the header row stays";
    EXPECT_EQ(t.changes.size(), size_t(t.g.RowCount() - 1));
    t.g.UnCheckAll(1);
    EXPECT_EQ(t.g.Cells(1, 5), "N");

    TExStringGrid g;
    g.SetFixedRows(1);
    g.AddCheckBoxColumn(2, true, false);
    EXPECT_FALSE(g.HasCheckBox(2, 0));
    EXPECT_TRUE(g.IsChecked(2, 1));
    // The last row is checked as well, so a column loop that ends one row early is noticed.
    EXPECT_TRUE(g.IsChecked(2, g.RowCount() - 1));
    g.RemoveCheckBoxColumn(2);
    EXPECT_FALSE(g.HasCheckBox(2, 3));
}

// A balloon added to a cell that already has a box shares the cell with it: the box is still found
// and the balloon's title, text and icon can be read back. Removing the box takes the balloon
// along and leaves the cell without a graphic.
TEST(ExGridCheckBoxes, BalloonOnABoxKeepsTheBoxAndGoesWithIt) {
    TExStringGrid g;
    g.AddCheckBox(1, 1, true, false);
    g.AddBalloon(1, 1, "Title", "Text", biWarning);
    EXPECT_TRUE(g.HasCheckBox(1, 1));
    QString title, text;
    int icon = -1;
    ASSERT_TRUE(g.IsBalloon(1, 1, title, text, icon));
    EXPECT_EQ(title, "Title");
    EXPECT_EQ(text, "Text");
    EXPECT_EQ(icon, biWarning);
    // The list goes first; the leak check fails otherwise.
    g.RemoveCheckBox(1, 1);
    EXPECT_FALSE(g.IsBalloon(1, 1, title, text, icon));
    EXPECT_EQ(g.GetCellGraphic(1, 1), nullptr);
}

// Tells apart the two ways of numbering rows. GetCheckBoxState, SetCheckBoxState, IsChecked and
// GetCellsEx are given real rows, counted as if nothing were hidden; Cells and SetCellChecked are
// given display rows, counted over the visible rows only.
TEST(ExGridCheckBoxes, HiddenRowsUseTheRealRowsCell) {
    CheckGrid t;
    for (int r = 1; r < 10; ++r) t.g.SetCells(1, r, "N");
    // Hides rows 2 and 3, so display rows 1, 2, 3, 4, 5 stand for real rows 1, 4, 5, 6, 7.
    t.g.HideRows(2, 3);
    ASSERT_EQ(t.g.RealRowIndex(3), 5);
    ASSERT_EQ(t.g.RealRowIndex(5), 7);
    EXPECT_TRUE(t.g.SetCheckBoxState(1, 5, true));
    EXPECT_EQ(t.g.Cells(1, 3), "Y") << "real row 5 is display row 3";
    EXPECT_EQ(t.g.Cells(1, 5), "N") << "display row 5 is real row 7";
    bool s = false;
    EXPECT_TRUE(t.g.GetCheckBoxState(1, 5, s));
    EXPECT_TRUE(s);
    // s is still true from the read above, so the false expected next must have been written by
    // this call.
    EXPECT_TRUE(t.g.GetCheckBoxState(1, 7, s));
    EXPECT_FALSE(s);
    // A hidden row's box is its own cell's, written in the hidden row.
    t.g.AddCheckBox(2, 1, false, true);
    t.g.UnHideRowsAll();
    t.g.AddCheckBox(2, 2, false, false);
    t.g.HideRows(2, 3);
    // Real row 2 is hidden here, and display row 2 is real row 4, which has no box in column 2.
    // Success therefore means the hidden row's own box was found.
    EXPECT_TRUE(t.g.SetCheckBoxState(2, 2, true));
    EXPECT_TRUE(t.g.IsChecked(2, 2));
    t.g.UnHideRowsAll();
    EXPECT_TRUE(t.g.IsChecked(2, 2));
    EXPECT_FALSE(t.g.IsChecked(2, 1));

    // SetCellChecked takes a display row.
    t.g.HideRows(2, 3);
    t.changes.clear();
    t.g.SetCellChecked(1, 4, true);
    // Display row 4 is real row 6 while rows 2 and 3 are hidden, so the text must turn up in real
    // row 6.
    EXPECT_EQ(t.g.GetCellsEx(1, 6), "Y");
    ASSERT_EQ(t.changes.size(), 1u);
}

TEST(ExGridCheckBoxes, AColumnsSharedBoxesAreFoundInHiddenRows) {
    // The column's boxes are the grid's shared one: a hidden row, which has no graphic of its own,
    // still has the box, reads and writes its own cell, and takes the column's check texts.
    for (bool columnTexts : {false, true}) {
        SCOPED_TRACE(columnTexts ? "column texts 1 and 0" : "Y and N");
        CheckGrid t;
        TGridColumnItem& column = t.g.Columns().Items(1);
        if (columnTexts) {
            column.CheckTrue = QStringLiteral("1");
            column.CheckFalse = QStringLiteral("0");
        }
        // Copies of the column's texts, so the same checks serve both passes of the loop.
        const QString yes = column.CheckTrue, no = column.CheckFalse;
        for (int r = 1; r < 10; ++r) t.g.SetCells(1, r, no);
        // Rows 2 and 8 hidden: real row 8 lies beyond the rows shown.
        t.g.HideRow(8);
        // Row 8 was hidden before row 2, so at each call the display and the real number of the
        // row were the same. The other way round, real row 8 would already be display row 7.
        t.g.HideRow(2);
        // Ten rows less two hidden leave display rows 0 to 7, so real row 8 is no valid display
        // index at all.
        ASSERT_EQ(t.g.RowCount(), 8);
        for (int real : {2, 8}) {
            SCOPED_TRACE(real);
            ASSERT_TRUE(t.g.IsHiddenRow(real));
            // Starts as true so that the false expected below shows the call really wrote it.
            bool state = true;
            EXPECT_TRUE(t.g.GetCheckBoxState(1, real, state));
            EXPECT_FALSE(state);
            EXPECT_TRUE(t.g.SetCheckBoxState(1, real, true));
            EXPECT_EQ(t.g.GetCellsEx(1, real), yes);
            EXPECT_TRUE(t.g.IsChecked(1, real));
        }
        t.g.UnHideRowsAll();
        // Only the two rows that were hidden may have changed; a write that mixed up display and
        // real rows would show in a neighbour.
        for (int r = 1; r < 10; ++r) EXPECT_EQ(t.g.Cells(1, r), r == 2 || r == 8 ? yes : no) << r;
    }
}

// With automatic group checking on, toggling a node's box also sets the boxes of its children,
// even while the node is contracted and they are hidden.
TEST(ExGridCheckBoxes, AutoCheckGroupReachesTheChildrenOfAContractedNode) {
    CheckGrid t;
    for (int r = 1; r < 10; ++r) t.g.SetCells(1, r, "N");
    // The span counts the node itself: node row 2 with span 4 covers rows 2 to 5. Contracting it
    // hides the three children, so ten rows become seven.
    t.g.AddNode(2, 4);
    t.g.Grouping().SetAutoCheckGroup(true);
    t.g.ContractNode(2);
    ASSERT_EQ(t.g.RowCount(), 7);
    EXPECT_TRUE(t.g.ToggleCellCheck(1, 2, false));
    t.g.ExpandNode(2);
    for (int r = 2; r <= 5; ++r) EXPECT_EQ(t.g.Cells(1, r), "Y") << r;
    EXPECT_EQ(t.g.Cells(1, 6), "N") << "outside the span";
}

// Each box a column adder puts in makes the cell's properties, whose look the colour handler is
// asked for; a handler that frees the grid there ends the column: no further box, no further ask.
TEST(ExGridCheckBoxes, AColumnOfBoxesStopsOnceTheLookHandlerFreedTheGrid) {
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> add;
    } adders[] = {
        {"two-state", [](TExStringGrid& g) { g.AddCheckBoxColumn(2, true, false); }},
        {"tri-state", [](TExStringGrid& g) { g.AddTriStateCheckBoxColumn(2, cbGrayed); }},
    };
    for (const auto& a : adders) {
        // freeAt 0 frees nothing and counts the asks of a whole column.
        int asksOfAColumn = 0;
        // 1 frees the grid at the very first box, 3 in the middle of the column.
        for (int freeAt : {0, 1, 3}) {
            // The QPointer does not own the grid. It turns null when the grid is destroyed, which
            // is how the test learns that the handler freed it; a grid that survives has to be
            // deleted by hand.
            QPointer<TExStringGrid> g = new TExStringGrid;
            g->SetRowCount(6);
            int asked = 0;
            g->OnGetCellColor = [&](QObject*, int32_t, int32_t, TGridDrawState, QBrush&, QFont&) {
                // asked is raised before the comparison, so it is at least 1 and a freeAt of 0
                // never matches.
                if (++asked == freeAt) delete g.data();
            };
            a.add(*g);
            if (freeAt == 0) {
                asksOfAColumn = asked;
                // At least four asks are needed so that freeing at the third still leaves boxes to
                // add. Otherwise the stop in mid-column would not be put to the test.
                ASSERT_GE(asksOfAColumn, 4) << a.name << ": one ask for each box of the column";
                for (int r = g->FixedRows(); r < g->RowCount(); ++r)
                    EXPECT_TRUE(g->HasCheckBox(2, r)) << a.name << " row " << r;
                delete g.data();
                continue;
            }
            EXPECT_TRUE(g.isNull()) << a.name << " freed at ask " << freeAt;
            EXPECT_EQ(asked, freeAt) << a.name << ": asked again after the grid went";
        }
    }
}

// Group checking works both ways: a node's toggle sets its children, and a child's toggle works
// out the node's state again from all of them.
TEST(ExGridCheckBoxes, AutoCheckGroupMovesANodeAndItsChildrenTogether) {
    TExStringGrid g;
    g.SetFixedRows(1);
    g.SetRowCount(8);
    // The node is added before the boxes because the box column gives a node row a tri-state box
    // and other rows two-state ones. Span 4 covers the node in row 1 and its children in rows 2 to
    // 4.
    g.AddNode(1, 4);
    g.AddCheckBoxColumn(2, false, false);
    g.Grouping().SetAutoCheckGroup(true);
    TCheckBoxState node = cbGrayed;
    ASSERT_TRUE(g.GetCheckBoxState(2, 1, node));
    EXPECT_EQ(node, cbUnchecked) << "a node row gets a tri-state box";

    EXPECT_TRUE(g.ToggleCellCheck(2, 1, false));
    for (int r = 2; r <= 4; ++r) EXPECT_TRUE(g.IsChecked(2, r)) << r;
    EXPECT_FALSE(g.IsChecked(2, 5)) << "outside the span";

    // Unchecks one child while rows 2 and 4 stay checked, so the node turns grayed. Toggling it
    // back makes all three alike again and the node turns checked.
    EXPECT_TRUE(g.ToggleCellCheck(2, 3, false));
    ASSERT_TRUE(g.GetCheckBoxState(2, 1, node));
    EXPECT_EQ(node, cbGrayed);
    EXPECT_TRUE(g.ToggleCellCheck(2, 3, false));
    ASSERT_TRUE(g.GetCheckBoxState(2, 1, node));
    EXPECT_EQ(node, cbChecked);
}

TEST(ExGridCheckBoxes, NodeSpansAndRadioIndexesAtTheIntegerLimits) {
    // Spans and radio indexes a grid file may hold: a group check reaches the rows there are, a
    // radio steps past the largest index to its first option, the group count reads whole.
    for (int span : {INT_MAX, INT_MIN}) {
        SCOPED_TRACE(span);
        TExStringGrid g;
        g.SetFixedRows(1);
        g.SetRowCount(8);
        g.AddNode(1, 4);
        g.AddCheckBoxColumn(2, false, false);
        g.Grouping().SetAutoCheckGroup(true);
        // Overwrites the sensible span of 4 with an extreme one. Adding INT_MAX to row 1 does not
        // fit an int, so the group check must limit the span to the rows that exist.
        g.SetNodeSpan(1, span);
        EXPECT_TRUE(g.ToggleCellCheck(2, 1, false));
        // A huge span reaches all rows below the node, 2 to 7; a negative one reaches none.
        for (int r = 2; r < 8; ++r) EXPECT_EQ(g.IsChecked(2, r), span > 0) << r;
        EXPECT_TRUE(g.ToggleCellCheck(2, 3, false));
        g.Grouping().SetShowGroupCount(true);
        g.SetCells(1, 1, "n");
        const QString count = g.Cells(1, 1);
        // The count shown is the span less the node itself, worked out in 64 bits. INT_MAX gives
        // 2147483646, and INT_MIN gives -2147483649, which a 32-bit int cannot hold.
        EXPECT_EQ(count, QStringLiteral("n (%1)").arg(int64_t(span) - 1)) << count.toStdString();
    }
    TExStringGrid g;
    g.AddRadio(3, 2, 0, 2, {"a", "b", "c"});
    ASSERT_TRUE(g.SetRadioIdx(3, 2, 1));
    // A radio group keeps its chosen index in the graphic's CellIndex. Writing it directly puts in
    // a value far beyond the three options, where simply adding one would overflow. The step must
    // land on index 0, "a".
    g.GetCellGraphic(3, 2)->CellIndex = INT_MAX;
    EXPECT_TRUE(g.CycleCellRadio(&g, 3, 2, false));
    EXPECT_EQ(g.Cells(3, 2), "a");
}

// Two kinds of radio are covered. A column of radio buttons has one button per row and at most one
// checked; a radio group is a single cell that holds a list of options, with the chosen one as the
// cell's text.
TEST(ExGridRadios, ButtonsInAColumnAndRadioGroups) {
    TExStringGrid g;
    g.SetFixedRows(1);
    g.AddRadioButtonColumn(1);
    g.SetRadioButtonColumnIndex(1, 3);
    EXPECT_EQ(g.GetRadioButtonColumnIndex(1), 3);
    EXPECT_TRUE(g.ClickRadioButton(1, 3, false));
    EXPECT_EQ(g.GetRadioButtonColumnIndex(1), 3) << "a checked button changes nothing";
    EXPECT_TRUE(g.ClickRadioButton(1, 6, false));
    int checked = 0;
    // Each bool adds 0 or 1, so the sum is the number of checked buttons in the column.
    for (int r = 0; r < g.RowCount(); ++r) checked += g.IsRadioButtonChecked(1, r);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(g.GetRadioButtonColumnIndex(1), 6);
    EXPECT_FALSE(g.ClickRadioButton(2, 6, false)) << "no radio button there";
    // Removing the checked button leaves the column without a choice, which is reported as -1, not
    // handed on to another row.
    EXPECT_TRUE(g.RemoveRadioButton(1, 6));
    EXPECT_EQ(g.GetRadioButtonColumnIndex(1), -1);

    g.AddRadio(3, 2, 0, 2, {"a", "b", "c"});
    g.SetCells(3, 2, "c");
    g.CycleCellRadio(&g, 3, 2, false);
    int idx = -1;
    EXPECT_TRUE(g.GetRadioIdx(3, 2, idx));
    EXPECT_EQ(idx, 0) << "the last option wraps to the first";
    EXPECT_EQ(g.Cells(3, 2), "a");
    g.CycleCellRadio(&g, 3, 2, false);
    EXPECT_EQ(g.Cells(3, 2), "b");

    // CreateRadio returns the cell's own list, the same pointer GetRadioStrings gives later.
    // Options appended through it after the call therefore take part in the next cycle.
    QStringList* own = g.CreateRadio(3, 3, 1, -1);
    *own << "x" << "y";
    g.SetCells(3, 3, "none of them");
    // The index is -1 and the text matches no option, so there is no current option to step on
    // from and the cycle starts at the first.
    g.CycleCellRadio(&g, 3, 3, false);
    EXPECT_TRUE(g.GetRadioIdx(3, 3, idx));
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(g.Cells(3, 3), "x");
    EXPECT_EQ(g.GetRadioStrings(3, 3), own);
    // Index -1 means no option chosen: the text is emptied, but the cell remains a radio group.
    EXPECT_TRUE(g.SetRadioIdx(3, 3, -1));
    EXPECT_EQ(g.Cells(3, 3), "");
    EXPECT_TRUE(g.IsRadio(3, 3));
    EXPECT_TRUE(g.RemoveRadio(3, 3));
    EXPECT_FALSE(g.IsRadio(3, 3));

    g.AddButton(4, 4, 20, 16, "B", haLeft, vaTop);
    EXPECT_FALSE(g.SetRadioIdx(4, 4, 7)) << "another kind keeps its numbers";
    // A button packs its 20 and 16 into the same CellIndex field, 16 * 65536 + 20 = 1048596. A
    // radio index written over it would destroy both, so SetRadioIdx has to refuse other kinds of
    // cell.
    EXPECT_EQ(g.GetCellGraphic(4, 4)->CellIndex, (16 << 16) | 20);
}

TEST(ExGridRadios, AGroupWithoutOptionsKeepsItsCellOnACycle) {
    // Nothing to step to: the cell's text and the index stay as they were.
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"chosen by its text", -1}, {"chosen by index", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        g.CreateRadio(3, 2, 0, c.index);
        g.SetCells(3, 2, "kept");
        EXPECT_FALSE(g.CycleCellRadio(&g, 3, 2, false));
        EXPECT_EQ(g.Cells(3, 2), "kept");
        // Starts at 0, which is neither of the expected indexes, so a call that wrote nothing
        // would be noticed.
        int idx = 0;
        EXPECT_TRUE(g.GetRadioIdx(3, 2, idx));
        EXPECT_EQ(idx, c.index);
    }
}

// By default a click anywhere in a box's cell counts as a hit. With precise checking only the box
// itself does, a 15-pixel square whose place follows the cell's alignment.
TEST(ExGridCheckBoxes, ClickHitTest) {
    TExStringGrid g;
    g.SetCells(3, 2, "plain");
    g.AddCheckBox(1, 2, false, false);
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    const plat::TRect r = g.CellRect(1, 2);
    EXPECT_TRUE(g.IsInCheckBox(1, 2, r.Right - 2, r.Bottom - 2)) << "anywhere without precise checking";
    EXPECT_FALSE(g.IsInCheckBox(3, 2, r.Left + 3, r.Top + 3));

    g.MouseActions().SetPreciseCheckBoxCheck(true);
    struct Case {
        // Offsets from the cell's top left corner. The box starts 2 pixels in and is 15 wide and
        // high, so 2 to 16 hit in each direction, while 1 and 17 miss.
        int dx, dy;
        bool in;
    } cases[] = {{2, 2, true}, {16, 16, true}, {17, 5, false}, {5, 17, false}, {1, 5, false}, {5, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(g.IsInCheckBox(1, 2, r.Left + c.dx, r.Top + c.dy), c.in) << c.dx << "," << c.dy;

    // Centred both ways: the 15-pixel square in the middle.
    g.SetVAlignment(vtaCenter);
    g.AddCheckBox(1, 2, false, false);
    // Sets only the horizontal part; the vertical centring comes from the grid's own setting
    // above.
    g.OnGetAlignment = [](QObject*, int, int, TAlignment& h, TVAlignment&) { h = taCenter; };
    // The same whole-number halving as the expected position: in a cell 64 pixels wide, (64 - 15)
    // / 2 = 24, so offsets 24 to 38 hit and 23 and 39 miss.
    const int left = r.Left + (r.Right - r.Left - 15) / 2, top = r.Top + (r.Bottom - r.Top - 15) / 2;
    EXPECT_TRUE(g.IsInCheckBox(1, 2, left, top));
    EXPECT_TRUE(g.IsInCheckBox(1, 2, left + 14, top + 14));
    EXPECT_FALSE(g.IsInCheckBox(1, 2, left - 1, top));
    EXPECT_FALSE(g.IsInCheckBox(1, 2, left + 15, top));
}

// The can-edit query asked before a click toggles a box or a radio cell is the program's code: it
// may take the cell's graphic away (remove the box, the rows, clear the grid). The click then finds
// nothing to toggle and changes nothing else.
TEST(ExGridCheckBoxes, ACanEditHandlerThatTakesTheCellAwayLeavesNothingToToggle) {
    // One kind of cell: how to put it into column 1, row 2, and the click that toggles it. Each
    // click passes true as its last argument, which has the can-edit query asked first.
    struct Road {
        const char* what;
        std::function<void(TExStringGrid&)> add;
        std::function<bool(TExStringGrid&)> click;
    };
    const std::vector<Road> roads = {
        {"check box", [](TExStringGrid& g) { g.AddCheckBox(1, 2, false, false); },
         [](TExStringGrid& g) { return g.ToggleCellCheck(1, 2, true); }},
        {"tri-state box", [](TExStringGrid& g) { g.AddCheckBox(1, 2, cbUnchecked); },
         [](TExStringGrid& g) { return g.ToggleCellCheck(1, 2, true); }},
        {"radio button", [](TExStringGrid& g) { g.AddRadioButton(1, 2, false); },
         [](TExStringGrid& g) { return g.ClickRadioButton(1, 2, true); }},
        {"radio group", [](TExStringGrid& g) { g.AddRadio(1, 2, 0, 0, {"a", "b"}); },
         [](TExStringGrid& g) { return g.CycleCellRadio(&g, 1, 2, true); }},
    };
    const std::vector<std::pair<const char*, std::function<void(TExStringGrid&)>>> takers = {
        {"removes the graphic", [](TExStringGrid& g) { g.RemoveCellGraphic(1, 2); }},
        {"removes the rows", [](TExStringGrid& g) { g.RemoveRows(1, 3); }},
        {"clears the grid", [](TExStringGrid& g) { g.ClearAll(); }},
    };
    // Every kind of cell meets every way of taking it away, each pair on a fresh grid.
    for (const Road& road : roads)
        for (const auto& taker : takers) {
            const auto& take = taker.second;
            SCOPED_TRACE(std::string(road.what) + ", handler " + taker.first);
            TExStringGrid g;
            plat::TGridOptions o = g.Options();
            o.include(plat::goEditing);
            g.SetOptions(o);
            // Six rows leave three after RemoveRows(1, 3), so row 2 is still a valid index when
            // the cell type is read at the end.
            g.SetRowCount(6);
            g.SetCells(1, 2, "kept");
            road.add(g);
            int asked = 0;
            g.OnCanEditCell = [&](QObject*, int, int, bool&) {
                // Acts on the first query only but counts them all, so a second query shows up in
                // the count. The bool answer is left alone: the handler itself refuses nothing,
                // and the click must fail because the cell is gone.
                if (asked++ == 0) take(g);
            };
            EXPECT_FALSE(road.click(g));
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(g.GetCellType(1, 2), ctEmpty) << "nothing was put back";
        }
}

// The handlers a toggle reaches before its change notice (the can-edit query of a click, the row
// selection's questions behind a row box, the text of a data box read to flip it) may free the
// grid: the toggle ends there and reads nothing of it again (AddressSanitizer watches the run).
TEST(ExGridCheckBoxes, AHandlerFreeingTheGridMidToggleEndsTheToggle) {
    struct Road {
        const char* what;
        // Sets the grid up and puts kill into the one handler under test. kill is passed by value
        // so that the handler keeps its own copy after arm has returned.
        std::function<void(TExStringGrid&, std::function<void()> kill)> arm;
        std::function<bool(TExStringGrid&)> toggle;
    };
    const std::vector<Road> roads = {
        {"a click's can-edit query",
         [](TExStringGrid& g, auto kill) {
             g.AddCheckBox(1, 2, false, false);
             g.OnCanEditCell = [kill](QObject*, int, int, bool&) { kill(); };
         },
         [](TExStringGrid& g) { return g.ToggleCellCheck(1, 2, true); }},
        {"the row box's selection question",
         [](TExStringGrid& g, auto kill) {
             g.MouseActions().SetDisjunctRowSelect(true);
             g.MouseActions().SetHotmailRowSelect(true);
             // The question comes with a bool the handler may change; the notice of the next entry
             // has none. Each is a separate point at which the grid can vanish.
             g.OnRowDisjunctSelect = [kill](QObject*, int, bool, bool&) { kill(); };
         },
         [](TExStringGrid& g) { return g.ToggleCheckBox(0, 3); }},
        {"the row box's selection notice",
         [](TExStringGrid& g, auto kill) {
             g.MouseActions().SetDisjunctRowSelect(true);
             g.MouseActions().SetHotmailRowSelect(true);
             g.OnRowDisjunctSelected = [kill](QObject*, int) { kill(); };
         },
         [](TExStringGrid& g) { return g.ToggleCheckBox(0, 3); }},
        {"the data box's text",
         [](TExStringGrid& g, auto kill) {
             g.AddCheckBox(1, 2, false, true);
             // Set after the box is added, because adding a data box reads the cell's text too and
             // would free the grid before the toggle.
             g.OnGetDisplText = [kill](QObject*, int, int, QString&) { kill(); };
         },
         [](TExStringGrid& g) { return g.ToggleCheckBox(1, 2); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        QPointer<TExStringGrid> g = new TExStringGrid;
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->SetRowCount(6);
        int runs = 0;
        road.arm(*g, [&] {
            // The delete comes last because it can destroy the handler that is running, along with
            // the captures held in it. Nothing captured may be read after it.
            if (runs++ == 0) delete g.data();
        });
        EXPECT_FALSE(road.toggle(*g)) << "nothing more to do once the grid went";
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(g.isNull());
        // Does nothing when the handler freed the grid, as the pointer is null by then; it cleans
        // up only if the handler never ran.
        delete g.data();
    }
}

// The handlers a box's step asks after it holds the cell (the alignment and the text of a precise
// hit test, the text a data box is added over, the text a radio group steps on from) may free the
// grid: the step ends there and touches nothing of it (AddressSanitizer watches the run).
TEST(ExGridCheckBoxes, AHandlerFreeingTheGridEndsTheBoxStep) {
    struct Road {
        const char* what;
        std::function<void(TExStringGrid&, std::function<void()> kill)> arm;
        // Returns nothing, since the steps differ in what they can report; those with a result
        // check it themselves.
        std::function<void(TExStringGrid&)> step;
    };
    // Prepares the precise test with a text beside the box. The right alignment itself comes from
    // the OnGetAlignment handler that each entry adds.
    const auto rightAligned = [](TExStringGrid& g) {
        g.MouseActions().SetPreciseCheckBoxCheck(true);
        g.SetCells(1, 2, "text");
        g.AddCheckBox(1, 2, false, false);
    };
    const auto hitTest = [](TExStringGrid& g) {
        // The rectangle is read first, while the grid is sure to exist and before the hit test
        // calls any handler.
        const plat::TRect r = g.CellRect(1, 2);
        EXPECT_FALSE(g.IsInCheckBox(1, 2, r.Right - 10, r.Top + 5)) << "no hit on a freed grid";
    };
    const std::vector<Road> roads = {
        {"a precise hit test, the alignment query",
         [&](TExStringGrid& g, auto kill) {
             rightAligned(g);
             g.OnGetAlignment = [kill](QObject*, int, int, TAlignment& h, TVAlignment&) {
                 // The answer is given before the grid goes, so the hit test returns from the
                 // query with a right alignment and a dead grid.
                 h = taRightJustify;
                 kill();
             };
         },
         hitTest},
        {"a precise hit test, the text beside the box",
         [&](TExStringGrid& g, auto kill) {
             rightAligned(g);
             // This one answers without freeing anything, so the hit test goes on to ask for the
             // text, where the next handler frees the grid.
             g.OnGetAlignment = [](QObject*, int, int, TAlignment& h, TVAlignment&) { h = taRightJustify; };
             g.OnGetDisplText = [kill](QObject*, int, int, QString&) { kill(); };
         },
         hitTest},
        {"a data box added over a text",
         [](TExStringGrid& g, auto kill) {
             // Neither check text, so adding the data box cannot settle its state without reading
             // this text, which calls the handler.
             g.SetCells(1, 2, "text");
             g.OnGetDisplText = [kill](QObject*, int, int, QString&) { kill(); };
         },
         [](TExStringGrid& g) { g.AddCheckBox(1, 2, true, true); }},
        {"a radio group stepping on from its text",
         [](TExStringGrid& g, auto kill) {
             // Index -1 makes the group find its current option from the cell's text, which is
             // what brings the display-text handler into play.
             g.AddRadio(1, 2, 0, -1, {"a", "b"});
             g.SetCells(1, 2, "a");
             g.OnGetDisplText = [kill](QObject*, int, int, QString&) { kill(); };
         },
         [](TExStringGrid& g) { EXPECT_FALSE(g.CycleCellRadio(&g, 1, 2, false)); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        QPointer<TExStringGrid> g = new TExStringGrid;
        g->SetRowCount(6);
        int runs = 0;
        road.arm(*g, [&] {
            if (runs++ == 0) delete g.data();
        });
        road.step(*g);
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(g.isNull());
        delete g.data();
    }
}

// A check text's or a display text's handler may remove the row whose box is being read or set:
// the step then sets nothing (no text written on the stale row index, no range error) and says so.
TEST(ExGridCheckBoxes, AHandlerRemovingTheBoxRowLeavesNothingSetOnAStaleRow) {
    struct Road {
        const char* what;
        // Chooses the handler that removes the row: the display text for a radio group, the check
        // text for a data box.
        bool radio;
        std::function<bool(TExStringGrid&)> step;
    };
    const std::vector<Road> roads = {
        {"checking a data box", false, [](TExStringGrid& g) { return g.SetCellChecked(1, 5, true); }},
        {"toggling a data box", false, [](TExStringGrid& g) { return g.ToggleCheckBox(1, 5); }},
        {"reading a data box", false,
         [](TExStringGrid& g) {
             bool state = false;
             return g.GetCheckBoxState(1, 5, state);
         }},
        {"setting a data box", false, [](TExStringGrid& g) { return g.SetCheckBoxState(1, 5, true); }},
        {"cycling a radio group", true, [](TExStringGrid& g) { return g.CycleCellRadio(&g, 1, 5, false); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        TExStringGrid g;
        g.SetRowCount(6);
        // Marks each row in column 2, so that a row lost or shifted by mistake can be recognised
        // afterwards.
        for (int r = 1; r < 6; ++r) g.SetCells(2, r, QStringLiteral("r%1").arg(r));
        int runs = 0;
        const auto removeLastRow = [&] {
            // Row 5 is the last of six rows. Once it is gone, index 5 is out of range, and a step
            // that still used it would throw or write outside the rows left.
            if (runs++ == 0) g.RemoveRows(5, 1);
        };
        if (road.radio) {
            g.AddRadio(1, 5, 0, -1, {"a", "b"});
            g.SetCells(1, 5, "a");
            g.OnGetDisplText = [&](QObject*, int, int, QString&) { removeLastRow(); };
        } else {
            g.AddCheckBox(1, 5, false, true);
            // Set after the box is added, so the row is not removed before the step under test
            // runs.
            g.OnGetCheckTrue = [&](QObject*, int, int, QString&) { removeLastRow(); };
        }
        // Starts as true, so the false expected below must come from the step itself.
        bool answer = true;
        EXPECT_NO_THROW(answer = road.step(g));
        EXPECT_FALSE(answer);
        EXPECT_EQ(runs, 1);
        ASSERT_EQ(g.RowCount(), 5);
        for (int r = 1; r < 5; ++r) {
            EXPECT_EQ(g.Cells(1, r), QString()) << "row " << r;
            EXPECT_EQ(g.Cells(2, r), QStringLiteral("r%1").arg(r)) << "row " << r;
        }
    }
}

// A column of radio buttons keeps one checked button, also when the checked one waits in a hidden
// row: shown again, it would stand checked beside the one clicked meanwhile.
TEST(ExGridRadios, AClickUnchecksTheButtonOfAHiddenRowToo) {
    TExStringGrid g;
    g.SetFixedRows(1);
    g.SetRowCount(8);
    g.AddRadioButtonColumn(1);
    g.SetRadioButtonColumnIndex(1, 3);
    g.HideRow(3);
    EXPECT_EQ(g.GetRadioButtonColumnIndex(1), -1) << "the checked one is out of sight";
    // Row 3 is hidden, so display row 5 is real row 6. The index is read back as 6 once all rows
    // are shown.
    EXPECT_TRUE(g.ClickRadioButton(1, 5, false));
    g.UnHideRowsAll();
    int checked = 0;
    for (int r = 0; r < g.RowCount(); ++r) checked += g.IsRadioButtonChecked(1, r);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(g.GetRadioButtonColumnIndex(1), 6) << "the clicked row, real row 6";

    // Checking a row by index does the same.
    g.HideRow(6);
    // Row 2 lies above the hidden row 6, so its display and real numbers agree. The button checked
    // in row 6 is out of sight and must be unchecked all the same.
    g.SetRadioButtonColumnIndex(1, 2);
    g.UnHideRowsAll();
    checked = 0;
    for (int r = 0; r < g.RowCount(); ++r) checked += g.IsRadioButtonChecked(1, r);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(g.GetRadioButtonColumnIndex(1), 2);
}
