// The grid's keys as a user presses them on a shown grid: Enter and its character, Space on check
// cells, typing that starts an edit, Home and End, the Tab advance and its end, rows deleted and
// appended by keys, the keypad's decimal key, the clipboard shortcuts and the lookup text at key-up.
#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "platform/FormatSettings.h"
#include "platform/InplaceEdit.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A shown grid of 4 columns and 6 rows (one fixed of each) on a form, with a line edit after it
// in the focus chain; the cells hold "c<col>r<row>" and have the focus.
struct KeyGrid {
    // Members are built in declaration order, so the form exists before the grid and the line edit
    // take it as parent. It also owns both: they are deleted with it, which is why the struct has
    // no destructor.
    QWidget form;
    TExStringGrid* g;
    QLineEdit* next;
    // With the defaults, columns 1 to 3 and rows 1 to 5 get texts such as "c2r3", while column 0
    // and row 0 stay without text. Tests recognise a record by this text after rows are hidden,
    // inserted or deleted.
    explicit KeyGrid(bool columnGrid = false, int cols = 4, int rows = 6)
        : g(columnGrid ? new TExColumnGrid(&form) : new TExStringGrid(&form)), next(new QLineEdit(&form)) {
        form.resize(560, 340);
        g->setGeometry(0, 0, 480, 300);
        next->setGeometry(490, 0, 60, 24);
        g->SetColCount(cols);
        g->SetRowCount(rows);
        for (int c = 1; c < cols; ++c)
            for (int r = 1; r < rows; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        g->Loaded();
        form.show();
        // A constructor cannot use the ASSERT macros, since they return from the function. A form
        // that does not show is therefore recorded as a failure and the test still runs on.
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        // The window must be active before its viewport can be the application's focus widget, and
        // key() sends its strokes to that widget.
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    // Changes one option and leaves the others as they are: the set is copied, altered and handed
    // back whole, so the change goes through the grid's own setter.
    void option(plat::TGridOption o, bool on) {
        plat::TGridOptions opts = g->Options();
        on ? opts.include(o) : opts.exclude(o);
        g->SetOptions(opts);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // The target is looked up anew for each stroke, so a key follows the focus to wherever the
    // previous one left it. One call is a press and a release.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focus(), Qt::Key(k), m); }
    // Takes the position as shown, not as stored: with two columns hidden or a filter on, the
    // numbers differ from those of the stored cell.
    void go(int col, int row) { g->FocusCell(col, row); }
    std::pair<int, int> cell() const { return {g->Col(), g->Row()}; }
    // The grid may have no editor yet, so the pointer is tested before it is asked whether it
    // shows.
    bool editorShown() const { return g->InplaceEditor() && g->InplaceEditor()->isVisible(); }
};

}  // namespace

TEST(ExGridKeysEnter, WithoutEditingEnterIsSwallowedButItsCharacterStillComes) {
    KeyGrid f;
    std::vector<int> downs;
    QString pressed;
    f.g->OnKeyDown = [&](QObject*, uint16_t& k, plat::TShiftState) { downs.push_back(k); };
    f.g->OnKeyPress = [&](QObject*, QChar& c) { pressed += c; };
    f.go(2, 3);
    f.key(Qt::Key_Return);
    // Comparing the whole list also proves that the key was reported once, with code 13. The
    // character 13 below arrives through the separate OnKeyPress event.
    EXPECT_EQ(downs, std::vector<int>{13});
    EXPECT_EQ(pressed, QString(QChar(13)));
    EXPECT_EQ(f.cell(), std::pair(2, 3));
    EXPECT_FALSE(f.editorShown());

    // With editing a first Enter opens the editor, a second closes it on the same cell.
    f.option(plat::goEditing, true);
    f.key(Qt::Key_Return);
    EXPECT_TRUE(f.editorShown());
    f.key(Qt::Key_Return);
    EXPECT_FALSE(f.editorShown());
    EXPECT_EQ(f.cell(), std::pair(2, 3));
}

// A string grid needs either editing or the always-active setting for Space to toggle. A column
// grid toggles without editing, and there a read-only column refuses even with editing on.
TEST(ExGridKeysSpace, ACheckCellTogglesOnlyWhereItMayBeEdited) {
    struct Case {
        const char* name;
        bool columnGrid, editing, alwaysActive, readOnlyColumn, toggles;
    } cases[] = {
        {"string grid without editing", false, false, false, false, false},
        {"string grid with editing", false, true, false, false, true},
        {"string grid, check always active", false, false, true, false, true},
        {"column grid without editing", true, false, false, false, true},
        {"column grid, read-only column", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Six columns leave 1 to 5 as normal ones, so with 1 and 2 hidden the check column 4 still
        // has neighbours on both sides.
        KeyGrid f(c.columnGrid, 6);
        // The check column is real column 4, shown as column 2 behind two hidden columns.
        if (c.columnGrid) {
            // The cast is valid because KeyGrid created a TExColumnGrid for exactly these cases.
            auto& cg = static_cast<TExColumnGrid&>(*f.g);
            cg.Columns().Items(4).SetEditor(edDataCheckBox);
            cg.Columns().Items(4).ReadOnly = c.readOnlyColumn;
        } else {
            f.g->AddCheckBoxColumn(4, false, true);
        }
        // Replaces the filler texts such as "c4r1" with the unchecked value, so a toggle shows as
        // a change from "N" to "Y".
        for (int r = 1; r < 6; ++r) f.g->SetCells(4, r, "N");
        f.g->HideColumns(1, 2);
        ASSERT_EQ(f.g->DisplColIndex(4), 2);
        f.option(plat::goEditing, c.editing);
        f.g->ControlLook().SetCheckAlwaysActive(c.alwaysActive);
        std::vector<std::tuple<int, int, bool>> clicks;
        // The handler is told the stored column: the click is expected as 4, although the cursor
        // stands on shown column 2.
        f.g->OnCheckBoxClick = [&](QObject*, int col, int row, bool s) { clicks.emplace_back(col, row, s); };
        f.go(2, 3);
        f.key(Qt::Key_Space);
        // Cells takes the stored column here too, so the cell focused as (2, 3) is read back as
        // (4, 3).
        EXPECT_EQ(f.g->Cells(4, 3), c.toggles ? "Y" : "N");
        if (c.toggles)
            EXPECT_EQ(clicks, (std::vector<std::tuple<int, int, bool>>{{4, 3, true}}));
        else
            EXPECT_TRUE(clicks.empty());
        // Space must not open an editor in any of the cases, including those with editing on.
        EXPECT_FALSE(f.editorShown());
    }
}

TEST(ExGridKeysTyping, OnKeyPressComesFirstAndAZeroStillOpensTheEditor) {
    KeyGrid f;
    f.option(plat::goEditing, true);
    f.go(2, 2);
    // Starts as true so that the check below also fails if the handler is not called at all.
    bool editorOpenAtPress = true;
    QString seen;
    f.g->OnKeyPress = [&](QObject*, QChar& c) {
        editorOpenAtPress = f.editorShown();
        seen += c;
        // Zeroing the character takes the typed letter away but does not stop the editor from
        // opening, which is the behaviour tested here.
        c = QChar(0);
    };
    f.key(Qt::Key_Q);
    EXPECT_EQ(seen, "q");
    EXPECT_FALSE(editorOpenAtPress);
    ASSERT_TRUE(f.editorShown());
    EXPECT_EQ(f.g->InplaceEditor()->Text(), "c2r2");  // nothing typed: the editor was given 0
    // Closes the editor so that the second half starts from a grid without one.
    f.key(Qt::Key_Escape);

    // A check cell takes no typed character and opens no editor.
    f.g->OnKeyPress = nullptr;
    // The handler was removed just before this. Left in place, it would zero the letter, and an
    // unchanged cell would prove nothing about check cells.
    f.g->AddCheckBox(3, 3, false, false);
    f.go(3, 3);
    f.key(Qt::Key_Q);
    EXPECT_FALSE(f.editorShown());
    EXPECT_EQ(f.g->Cells(3, 3), "c3r3");
}

TEST(ExGridKeysHomeEnd, EveryHomeEndKeyFormAsATable) {
    enum Footer { none, fixed2, floating };
    struct Case {
        const char* name;
        THomeEndAction mode;
        int key;
        Qt::KeyboardModifiers mods;
        Footer footer;
        std::pair<int, int> cell;
        plat::TGridRect selection;
    } cases[] = {
        {"cell: Home", heFirstLastCell, Qt::Key_Home, {}, none, {1, 1}, {1, 1, 1, 1}},
        {"cell: End", heFirstLastCell, Qt::Key_End, {}, none, {5, 9}, {5, 9, 5, 9}},
        {"cell: Ctrl+End goes to the base grid", heFirstLastCell, Qt::Key_End, Qt::ControlModifier, none, {5, 9},
         {5, 9, 5, 9}},
        {"row: Home", heFirstLastRow, Qt::Key_Home, {}, none, {3, 1}, {3, 1, 3, 1}},
        {"row: End", heFirstLastRow, Qt::Key_End, {}, none, {3, 9}, {3, 9, 3, 9}},
        {"row: End above two fixed footers", heFirstLastRow, Qt::Key_End, {}, fixed2, {3, 7}, {3, 7, 3, 7}},
        {"row: End above the floating footer", heFirstLastRow, Qt::Key_End, {}, floating, {3, 8}, {3, 8, 3, 8}},
        {"row: Shift+Home selects whole rows up", heFirstLastRow, Qt::Key_Home, Qt::ShiftModifier, none, {1, 1},
         {1, 1, 5, 5}},
        {"row: Shift+End selects whole rows down", heFirstLastRow, Qt::Key_End, Qt::ShiftModifier, none, {5, 9},
         {1, 5, 5, 9}},
        {"column: Home", heFirstLastColumn, Qt::Key_Home, {}, none, {1, 5}, {1, 5, 1, 5}},
        {"column: End", heFirstLastColumn, Qt::Key_End, {}, none, {5, 5}, {5, 5, 5, 5}},
        {"column: Ctrl+Home", heFirstLastColumn, Qt::Key_Home, Qt::ControlModifier, none, {1, 1}, {1, 1, 1, 1}},
        {"column: Ctrl+End goes to the base grid", heFirstLastColumn, Qt::Key_End, Qt::ControlModifier, none, {5, 9},
         {5, 9, 5, 9}},
        {"column: Shift+Home spans to the first column", heFirstLastColumn, Qt::Key_Home, Qt::ShiftModifier, none,
         {3, 5}, {1, 5, 3, 5}},
        {"column: Shift+End spans to the last column", heFirstLastColumn, Qt::Key_End, Qt::ShiftModifier, none,
         {5, 5}, {3, 5, 5, 5}},
    };
    // Each case gets a new grid, since the mode, the footers and the selection of one case would
    // otherwise carry over into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Normal cells run from (1, 1) to (5, 9). The start at (3, 5) is in the middle, so a move
        // to any edge changes the cell. Selections in the table read left, top, right, bottom:
        // Shift+End by rows gives columns 1 to 5 and rows 5 to 9.
        KeyGrid f(false, 6, 10);
        f.g->Navigation().SetHomeEndKey(c.mode);
        // Footers take rows from the bottom of the ten: two fixed ones hold rows 8 and 9, so End
        // stops at 7, and the floating one holds row 9, so End stops at 8.
        if (c.footer == fixed2) f.g->SetFixedFooters(2);
        if (c.footer == floating) f.g->FloatingFooter().SetVisible(true);
        f.go(3, 5);
        int downs = 0;
        f.g->OnKeyDown = [&](QObject*, uint16_t& k, plat::TShiftState) {
            // The comparison adds 1 for Home or End and 0 for another key. The total must be 1
            // even where the key is passed on to the base grid, so the program does not hear it
            // twice.
            downs += k == plat::VK_HOME || k == plat::VK_END;
        };
        f.key(c.key, c.mods);
        EXPECT_EQ(f.cell(), c.cell);
        EXPECT_EQ(f.g->Selection(), c.selection);
        EXPECT_EQ(downs, 1);
    }
}

TEST(ExGridKeysHomeEnd, OneRowThatStaysFixedLeavesHomeAndEndToTheBaseGrid) {
    // The base grid's End and Shift+Home move the current cell along the row; the grid's own forms
    // would keep the column (whole rows) or the current cell (a span to the first column).
    struct Case {
        THomeEndAction mode;
        int key;
        Qt::KeyboardModifiers mods;
        std::pair<int, int> cell;
    } cases[] = {
        {heFirstLastRow, Qt::Key_End, {}, {5, 0}},
        {heFirstLastColumn, Qt::Key_Home, Qt::ShiftModifier, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        KeyGrid f(false, 6, 2);
        // Set before the row count drops to one, so that the fixed row may remain as the sole row.
        // The assert below confirms that the grid accepted the count.
        f.g->SetFixedRowAlways(true);
        f.g->SetRowCount(1);
        ASSERT_EQ(f.g->RowCount(), 1);
        f.g->Navigation().SetHomeEndKey(c.mode);
        // Column 4 is neither the first nor the last normal column, so both End (to 5) and
        // Shift+Home (to 1) are visible as moves.
        f.g->FocusCell(4, 0);
        f.key(c.key, c.mods);
        EXPECT_EQ(f.cell(), c.cell);
    }
}

TEST(ExGridKeysTab, AtTheEndOfTheGridTheFocusMovesOnAfterTheKey) {
    KeyGrid f;
    f.option(plat::goTabs, true);
    f.g->Navigation().SetTabToNextAtEnd(true);
    // The last cell of the default grid: column 3 of 0 to 3, row 5 of 0 to 5.
    f.go(3, 5);
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.cell(), std::pair(1, 1));
    EXPECT_EQ(f.focus(), f.g->viewport()) << "the focus moves once the key is over";
    // The cursor has already wrapped to the first cell, but the focus change is still queued and
    // needs the event loop to run before it can be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.focus(), f.next);
}

// From the last cell (3, 5), a granted request adds row 6 and puts the cursor at its first cell,
// (1, 6). A refused one wraps to (1, 1) and leaves six rows. In both cases the question is asked
// once and the focus stays in the grid.
TEST(ExGridKeysTab, AdvanceInsertAsksForTheRowAndWrapsWhenRefused) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        KeyGrid f;
        f.option(plat::goTabs, true);
        f.g->Navigation().SetAdvanceInsert(true);
        int asked = 0;
        std::vector<int> added;
        f.g->OnCanAddRow = [&](QObject*, bool& can) {
            ++asked;
            can = allow;
        };
        // Reports the index of the new row. It must stay silent after a refusal, which the empty
        // list below checks.
        f.g->OnAutoAddRow = [&](QObject*, int r) { added.push_back(r); };
        f.go(3, 5);
        f.key(Qt::Key_Tab);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(f.g->RowCount(), allow ? 7 : 6);
        EXPECT_EQ(f.cell(), allow ? std::pair(1, 6) : std::pair(1, 1));
        EXPECT_EQ(added, allow ? std::vector<int>{6} : std::vector<int>{});
        EXPECT_EQ(f.focus(), f.g->viewport());
    }
}

TEST(ExGridKeysTab, WalksBothWaysOverTabStopsAndMergedBlocks) {
    struct Case {
        const char* name;
        std::pair<int, int> from;
        bool back;
        std::pair<int, int> to;
    } cases[] = {
        {"Shift+Tab from the first cell: the last tab stop of the last normal row", {1, 1}, true, {4, 5}},
        {"Tab past a merged block", {2, 2}, false, {4, 2}},
        {"Tab onto a merged block", {1, 2}, false, {2, 2}},
        {"Shift+Tab onto a merged block lands on its base", {4, 2}, true, {2, 2}},
        {"Tab at the row's end: the next row's first tab stop", {4, 3}, false, {1, 4}},
        {"Shift+Tab at the row's start: the previous row's last tab stop", {1, 4}, true, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyGrid f(false, 5);
        f.option(plat::goTabs, true);
        // The block covers (2, 2) and (3, 2). Tab from its base therefore goes to column 4, and
        // Shift+Tab from column 4 goes to base column 2 rather than to the covered cell.
        f.g->MergeCells(2, 2, 2, 1);
        f.go(c.from.first, c.from.second);
        // Qt delivers Shift+Tab as its own key, Key_Backtab, so sending Key_Tab with Shift would
        // not imitate what a user's keyboard produces.
        f.key(c.back ? Qt::Key_Backtab : Qt::Key_Tab, c.back ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(f.cell(), c.to);
    }
}

// With the arrows set to wrap, Right and Down leave a merged block that reaches the last column or
// row as they leave a single cell there; the snake goes on past the block's far edge. With the
// search bar shown, Right on a block that ends the last row stays, as on the last cell.
TEST(ExGridKeysArrows, WrapFromAMergedBlockAtTheEdge) {
    // The default grid ends at column 3 and row 5, so a block at column 2 that is two wide reaches
    // the edge. For the snake, a block on rows 2 and 3 continues at row 4, and one over columns 1
    // and 2 continues at column 3.
    const struct {
        const char* name;
        TCursorAdvance advance;
        int mergeCol, mergeRow, spanX, spanY;  // no block for spanX 0
        std::pair<int, int> from;
        int key;
        bool searchBar;
        std::pair<int, int> to;
    } cases[] = {
        {"loop: Right from the last single cell", caLoop, 0, 0, 0, 0, {3, 2}, Qt::Key_Right, false, {1, 2}},
        {"loop: Right from a block reaching the last column", caLoop, 2, 2, 2, 1, {2, 2}, Qt::Key_Right, false, {1, 2}},
        {"snake: Right from that block goes to the next row", caSnake, 2, 2, 2, 1, {2, 2}, Qt::Key_Right, false, {1, 3}},
        {"snake: Right from a block two rows high goes below it", caSnake, 2, 2, 2, 2, {2, 2}, Qt::Key_Right, false, {1, 4}},
        {"loop: Down from a block reaching the last row", caLoop, 1, 4, 1, 2, {1, 4}, Qt::Key_Down, false, {1, 1}},
        {"snake: Down from a block two columns wide goes right of it", caSnake, 1, 4, 2, 2, {1, 4}, Qt::Key_Down, false, {3, 1}},
        {"search bar: Right on the block ending the last row stays", caLoop, 2, 5, 2, 1, {2, 5}, Qt::Key_Right, true, {2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyGrid f;
        f.g->Navigation().SetCursorAdvance(c.advance);
        if (c.spanX > 0) f.g->MergeCells(c.mergeCol, c.mergeRow, c.spanX, c.spanY);
        if (c.searchBar) f.g->SearchFooter().SetVisible(true);
        f.go(c.from.first, c.from.second);
        // Makes sure the cursor really stands on the starting cell, so that a wrong end position
        // can be blamed on the key.
        ASSERT_EQ(f.cell(), c.from);
        f.key(c.key);
        EXPECT_EQ(f.cell(), c.to);
    }
}

TEST(ExGridKeysTab, EveryCellReadOnlyWhileEditing) {
    // A large grid: the walk past cells that cannot be edited is a loop that ends, not a recursion.
    KeyGrid f(false, 40, 2000);
    f.option(plat::goEditing, true);
    f.option(plat::goTabs, true);
    int asked = 0;
    // Refuses every cell, so Tab finds no place to stop and has to give up by itself. The counter
    // shows how far it searched.
    f.g->OnCanEditCell = [&](QObject*, int, int, bool& can) {
        ++asked;
        can = false;
    };
    f.go(2, 2);
    f.key(Qt::Key_Tab);
    EXPECT_FALSE(f.editorShown());
    EXPECT_GT(asked, 0);
    // The grid has 40 x 2000 = 80,000 cells, so the limit is 320,000 questions, or four full
    // rounds. It leaves room for cells asked more than once but catches a walk that keeps going
    // round.
    EXPECT_LT(asked, 4 * 40 * 2000) << "the walk stops when it comes round";
}

TEST(ExGridKeysRows, DeleteRefusedUnderAFilterKeepsTheFilterAndTheRows) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        KeyGrid f;
        // Odd rows match the filter: rows 1, 3 and 5 remain, which with the fixed row makes the
        // four rows asserted below.
        for (int r = 1; r < 6; ++r) f.g->SetCells(1, r, r % 2 ? "keep" : "drop");
        TFilterData& cond = f.g->Filter().Add();
        cond.Column = 1;
        cond.Condition = "keep";
        f.g->SetFilterActive(true);
        ASSERT_EQ(f.g->RowCount(), 4);
        f.g->Navigation().SetAllowDeleteRow(true);
        std::vector<int> asked;
        f.g->OnCanDeleteRow = [&](QObject*, int r, bool& can) {
            // The row arrives by its stored number, 3, although the cursor stood on shown row 2.
            // That fits the filter being off at this moment.
            asked.push_back(r);
            EXPECT_FALSE(f.g->FilterActive()) << "the filter is off while asked";
            can = allow;
        };
        f.go(2, 2);  // the real row 3
        f.key(Qt::Key_Delete);
        EXPECT_EQ(asked, std::vector<int>{3});
        // The filter must be back whether or not the row was deleted. The total count also
        // includes filtered-out rows, so it shows 5 or 6 where RowCount would show fewer.
        EXPECT_TRUE(f.g->FilterActive());
        EXPECT_EQ(f.g->TotalRowCount(), allow ? 5 : 6);
        EXPECT_EQ(f.g->GridModified(), allow);
    }
}

TEST(ExGridKeysRows, DownOnTheLastRowAppendsOneAboveTheFloatingFooter) {
    KeyGrid f;
    f.g->FloatingFooter().SetVisible(true);
    // Marks row 5, which the floating footer holds, so row 4 is the last normal one. After the
    // append, the footer text must be found in row 6 and the blank row in 5, where the cursor
    // lands.
    f.g->SetCells(1, 5, "footer");
    f.g->Navigation().SetAppendOnArrowDown(true);
    std::vector<int> added;
    f.g->OnAutoAddRow = [&](QObject*, int r) { added.push_back(r); };
    f.go(1, 4);
    ASSERT_TRUE(f.g->IsLastNormalRow());
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.g->RowCount(), 7);
    EXPECT_EQ(f.g->Cells(1, 6), "footer");
    EXPECT_EQ(f.g->Cells(2, 5), "");
    EXPECT_EQ(added, std::vector<int>{f.g->RowCount() - f.g->FixedFooters() - 1});
    EXPECT_EQ(f.cell(), std::pair(1, 5));
    // Down on a row that is not the last normal one adds nothing.
    f.go(1, 2);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.g->RowCount(), 7);
}

// In row-select mode with KeepHorizScroll, the vertical keys move the row and leave the columns
// scrolled as they were.
TEST(ExGridKeysRows, VerticalKeysOfARowSelectionKeepTheLeftColumn) {
    for (const int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp}) {
        SCOPED_TRACE(key);
        // The grid is far larger than its 480 x 300 area, so that it can scroll in both
        // directions.
        KeyGrid f(false, 20, 40);
        f.option(plat::goRowSelect, true);
        f.g->Navigation().SetKeepHorizScroll(true);
        // Row 20 of 40 leaves room on both sides, so each of the four keys is able to move the
        // cursor.
        f.g->SetRow(20);
        // Set after the row, so that any scrolling caused by placing the cursor cannot disturb it.
        f.g->SetLeftCol(6);
        ASSERT_EQ(f.g->LeftCol(), 6);
        f.key(key);
        EXPECT_NE(f.g->Row(), 20) << "the row moved";
        EXPECT_EQ(f.g->LeftCol(), 6);
    }
}

TEST(ExGridKeysRows, InsertPutsARowBeforeOrAfterTheCurrentOne) {
    for (TInsertPosition pos : {pInsertBefore, pInsertAfter}) {
        SCOPED_TRACE(int(pos));
        KeyGrid f;
        f.g->Navigation().SetAllowInsertRow(true);
        f.g->Navigation().SetInsertPosition(pos);
        std::vector<int> inserted;
        f.g->OnAutoInsertRow = [&](QObject*, int r) { inserted.push_back(r); };
        f.go(2, 3);
        f.key(Qt::Key_Insert);
        // Inserting before row 3 gives the new row number 3 and pushes the old one down. Inserting
        // after gives it number 4. The cursor must be on the new row in both cases.
        const int at = pos == pInsertBefore ? 3 : 4;
        EXPECT_EQ(f.g->RowCount(), 7);
        EXPECT_EQ(f.g->Cells(2, at), "");
        EXPECT_EQ(inserted, std::vector<int>{at});
        EXPECT_EQ(f.g->Row(), at);
        // A refusing OnCanInsertRow ends it.
        f.g->OnCanInsertRow = [](QObject*, int, bool& can) { can = false; };
        f.key(Qt::Key_Insert);
        EXPECT_EQ(f.g->RowCount(), 7);
    }
}

TEST(ExGridKeysTyping, TheKeypadDecimalKeyTypesTheLocaleSeparator) {
    plat::FormatSettings fs;
    // The two separators are swapped from the point and comma style so that a translated key (",")
    // can be told from an untranslated one (".").
    fs.decimalSeparator = u',';
    fs.thousandSeparator = u'.';
    plat::setFormatSettingsOverride(fs);
    struct Back {
        // The override is global to the process. Restoring it in a destructor also covers the
        // early return of a failed ASSERT, which would otherwise leave later tests with a decimal
        // comma.
        ~Back() { plat::setFormatSettingsOverride(std::nullopt); }
    } back;
    for (bool keypad : {true, false}) {
        SCOPED_TRACE(keypad);
        KeyGrid f;
        f.option(plat::goEditing, true);
        f.g->SetExcelStyleDecimalSeparator(true);
        f.go(2, 2);
        // The same key code is sent both times, and the keypad modifier alone decides whether the
        // character is replaced.
        QTest::keyClick(f.focus(), Qt::Key_Period, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_TRUE(f.editorShown());
        EXPECT_EQ(f.g->InplaceEditor()->Text(), keypad ? "," : ".");
    }
}

namespace {

// Counts the clipboard operations the shortcuts run.
class ClipGrid : public TExStringGrid {
public:
    using TExStringGrid::TExStringGrid;
    // Names of the operations in call order. The overrides record and do nothing else, so neither
    // the clipboard nor the cells change and one grid can serve all the cases.
    QStringList ops;
    void CutSelectionToClipboard() override { ops << "cut"; }
    void CopySelectionToClipboard() override { ops << "copy"; }
    void PasteSelectionFromClipboard() override { ops << "paste"; }
};

}  // namespace

TEST(ExGridKeysClipboard, EachShortcutAsksItsEventThenRunsItsOperation) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* event;
        const char* op;
    } cases[] = {
        {Qt::Key_X, Qt::ControlModifier, "cut", "cut"},
        {Qt::Key_V, Qt::ControlModifier, "paste", "paste"},
        {Qt::Key_C, Qt::ControlModifier, "copy", "copy"},
        {Qt::Key_Insert, Qt::ControlModifier, "copy", "copy"},
        {Qt::Key_Insert, Qt::ShiftModifier, "paste", "paste"},
        {Qt::Key_Delete, Qt::ShiftModifier, "cut", "cut"},
    };
    QWidget form;
    auto* g = new ClipGrid(&form);
    g->setGeometry(0, 0, 400, 300);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    g->viewport()->setFocus();
    QStringList events;
    bool allow = true;
    // The comma joins two steps: the event is noted first, then the current value of allow is
    // given as the answer.
    g->OnClipboardCut = [&](QObject*, bool& a) { events << "cut", a = allow; };
    g->OnClipboardCopy = [&](QObject*, bool& a) { events << "copy", a = allow; };
    g->OnClipboardPaste = [&](QObject*, bool& a) { events << "paste", a = allow; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // All four combinations are run. With shortcuts off, not even the event may fire; with
        // them on, it fires regardless of the answer, and the operation follows only a granted
        // one.
        for (bool shortcuts : {false, true})
            for (bool allowed : {false, true}) {
                g->Navigation().SetAllowClipboardShortCuts(shortcuts);
                allow = allowed;
                events.clear();
                g->ops.clear();
                QTest::keyClick(g->viewport(), Qt::Key(c.key), c.mods);
                EXPECT_EQ(events, shortcuts ? QStringList{c.event} : QStringList{});
                EXPECT_EQ(g->ops, shortcuts && allowed ? QStringList{c.op} : QStringList{});
            }
    }
    // The row count is not set in this test, so 10 is the count the grid starts with. Shift+Delete
    // must be taken as cut, not as the plain Delete that can remove a row.
    EXPECT_EQ(g->RowCount(), 10) << "Shift+Delete deletes no row";
}

TEST(ExGridKeysUp, HomeKeepsTheLookupTextEndEmptiesIt) {
    KeyGrid f;
    // The mixed upper and lower case lets the typed "ab" fit both "Abacus" and "abbey" if case is
    // ignored.
    const QStringList names{"apple", "Abacus", "abbey", "banana", "Bee"};
    for (int r = 1; r < 6; ++r) f.g->SetCells(2, r, names[r - 1]);
    // The lookup reads the sort column while the sort indicators show.
    f.g->SortSettings().SetShow(true);
    f.g->SortSettings().SetColumn(2);
    f.g->Navigation().SetAutoGotoWhenSorted(true);
    f.g->Navigation().SetAutoGotoIncremental(true);
    f.go(1, 1);
    QTest::keyClick(f.focus(), 'a');
    QTest::keyClick(f.focus(), 'b');
    // Without a collected text, the check after End would pass for the wrong reason, so the test
    // stops here if the lookup did not start.
    ASSERT_EQ(f.g->SearchInc(), "ab");
    // A key's release reaches the grid with the next input.
    const auto keyUp = [&](int k) {
        QTest::keyClick(f.focus(), Qt::Key(k));
        // Shift serves as a harmless next input that types nothing and so adds nothing to the
        // lookup text.
        QTest::keyPress(f.focus(), Qt::Key_Shift);
        QTest::keyRelease(f.focus(), Qt::Key_Shift);
    };
    // Home has to come first: End empties the text, and after that nothing would be left to show
    // that Home keeps it.
    keyUp(Qt::Key_Home);
    EXPECT_EQ(f.g->SearchInc(), "ab");
    keyUp(Qt::Key_End);
    EXPECT_EQ(f.g->SearchInc(), "");
}

namespace {

// Column 1 in shown order, below the fixed row.
QStringList shownColumn1(const TExStringGrid& g) {
    QStringList s;
    // RowCount covers just the shown rows, so rows that are hidden or inside a contracted node are
    // missing from the list.
    for (int r = g.FixedRows(); r < g.RowCount(); ++r) s << g.Cells(1, r);
    return s;
}

}  // namespace

TEST(ExGridKeysRows, DeleteAndInsertActOnTheCurrentRecordBelowRowsOutOfView) {
    struct Case {
        const char* name;
        bool node;   // the rows out of view are a contracted node's children, else hidden rows
        int key;
        TInsertPosition pos;
        QStringList want;
    };
    // Rows 2 and 3 are out of view; the cursor is on the record "c1r4", shown as row 2.
    const Case cases[] = {
        {"delete, hidden", false, Qt::Key_Delete, pInsertBefore, {"c1r1", "c1r5"}},
        {"delete, contracted node", true, Qt::Key_Delete, pInsertBefore, {"c1r1", "c1r5"}},
        {"insert before, hidden", false, Qt::Key_Insert, pInsertBefore, {"c1r1", "", "c1r4", "c1r5"}},
        {"insert after, hidden", false, Qt::Key_Insert, pInsertAfter, {"c1r1", "c1r4", "", "c1r5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyGrid f;
        if (c.node) {
            f.g->AddNode(1, 3);  // c1r1 with its children c1r2 and c1r3
            f.g->ContractNode(1);
        } else {
            f.g->HideRows(2, 3);
        }
        // Both ways of taking rows out of view must give the same picture, so the expectations in
        // the table hold for either.
        ASSERT_EQ(shownColumn1(*f.g), (QStringList{"c1r1", "c1r4", "c1r5"}));
        f.g->Navigation().SetAllowDeleteRow(true);
        f.g->Navigation().SetAllowInsertRow(true);
        f.g->Navigation().SetInsertPosition(c.pos);
        std::vector<int> deleted;
        f.g->OnAutoDeleteRow = [&](QObject*, int r) { deleted.push_back(r); };
        // Shown row 2 is stored row 4. Acting on the shown number by mistake would hit the unseen
        // record "c1r2", which is what the lists in the table would reveal.
        f.go(1, 2);
        ASSERT_EQ(f.g->Cells(1, f.g->Row()), "c1r4");
        f.key(c.key);
        EXPECT_EQ(shownColumn1(*f.g), c.want);
        if (c.key == Qt::Key_Delete) {
            // Expects the stored number 4, not the cursor's row 2. The one-element list also rules
            // out a second report for a row out of view.
            EXPECT_EQ(deleted, std::vector<int>{4}) << "the handler hears the stored row it lost";
        } else {
            EXPECT_EQ(f.g->Cells(1, f.g->Row()), "") << "the cursor is on the new row";
        }
    }
}

// Ctrl+A in a grid that keeps a disjunct row selection selects every normal row and flags every
// one of them: the flags are what the selected-row count and a program acting on the selected
// rows read. Rows kept flagged by stored row are flagged so, past a hidden row.
TEST(ExGridKeysSelectAll, FlagsEveryRowOfADisjunctRowSelection) {
    struct Case {
        const char* name;
        plat::TGridOption option;
        bool persistent;
    } cases[] = {
        {"row select", plat::goRowSelect, false},
        {"range select", plat::goRangeSelect, false},
        {"row select, flags by stored row", plat::goRowSelect, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight rows give normal rows 1 to 7. With stored row 2 hidden, six remain, numbered 1 to
        // 6 as shown.
        KeyGrid k(false, 4, 8);
        plat::TGridOptions o = k.g->Options();
        o.include(c.option);
        k.g->SetOptions(o);
        k.g->MouseActions().SetDisjunctRowSelect(true);
        k.g->MouseActions().SetRowSelectPersistent(c.persistent);
        k.g->HideRow(2);
        k.g->FocusCell(1, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        // The selection is given in shown rows, so it runs from 1 to 6 whichever way the flags are
        // kept.
        EXPECT_EQ(k.g->Selection().Top, 1);
        EXPECT_EQ(k.g->Selection().Bottom, 6);
        std::vector<int> flagged;
        // Runs over the total count, since stored row 7 lies beyond the shown rows, and starts at
        // 0 so that a wrongly flagged fixed row is noticed.
        for (int r = 0; r < k.g->TotalRowCount(); ++r)
            if (k.g->GetRowSelect(r)) flagged.push_back(r);
        // From the hidden row on, stored numbers are one higher: shown row 2 is stored row 3, and
        // shown row 6 is stored row 7. Hidden row 2 itself must not be flagged.
        const std::vector<int> shown = {1, 2, 3, 4, 5, 6}, stored = {1, 3, 4, 5, 6, 7};
        EXPECT_EQ(flagged, c.persistent ? stored : shown);
        EXPECT_EQ(k.g->RowSelectCount(), 6);
    }
}
