// Roads into the cell editor a user takes less often: line feeds typed into the cell, a row that
// grows with the lines typed, a lookup completing the word at key-up, the mask's auto advance, the
// editor's own copy and double click, Up and Down off its first and last line.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EditorGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// A shown grid of 6 rows (or as many as asked), editing on, column 0 empty; a key's events are
// left to the step that follows it.
struct EditGrid : testing_support::EditorGrid {
    // Rows is the whole row count with row 0 in it, so the default gives rows 0 to 5; the insert
    // test asks for 10 and counts 11 after one insertion.
    explicit EditGrid(int Rows = 6) : EditorGrid({.Rows = Rows, .Keys = false, .Settle = false}) {}
};

}  // namespace

TEST(EditorRoads, LineFeedOnEnterBreaksTheLine) {
    for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::NoModifier)}) {
        EditGrid f;
        f.g->Navigation().SetLineFeedOnEnter(true);
        f.g->SetMultilinecells(true);
        f.open(2, 2);
        // The break goes in at position 2 of "c2r2", and the "r2" behind it must survive, which
        // gives "c2", CR LF, "r2". The row check afterwards shows that the editor used the key and
        // the grid did not advance on it.
        f.editor()->Select(2, 2);
        f.key(Qt::Key_Return, m);
        ASSERT_TRUE(f.editor() && f.editor()->isVisible()) << int(m);
        EXPECT_EQ(f.editor()->EditText(), QStringLiteral("c2\r\nr2")) << int(m);
        EXPECT_EQ(f.g->Row(), 2);
    }
}

TEST(EditorRoads, ShiftEnterSizesTheRowWhileTypingAndTellsItsEnd) {
    // Declared before the grid on purpose: the handler below keeps a reference to it, and locals
    // are destroyed in reverse order, so it outlives the grid.
    std::vector<int> ended;
    EditGrid f;
    f.g->SetMultilinecells(true);
    f.g->SizeWhileTyping().SetHeight(true);
    f.g->Navigation().SetAllowCtrlEnter(true);
    f.g->OnEndRowSize = [&](QObject*, int row) { ended.push_back(row); };
    f.open(2, 3);
    f.key(Qt::Key_End);
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(ended.front(), 3);
}

TEST(EditorRoads, WrappedTextSizesItsRowAtEachKeyUp) {
    std::vector<int> ended;
    EditGrid f;
    f.g->SetWordWrap(true);
    // The narrow column is what makes the typed words wrap; with room for them on one line the row
    // would have no reason to grow.
    f.g->SetColWidths(2, 60);
    f.g->SizeWhileTyping().SetHeight(true);
    f.g->OnEndRowSize = [&](QObject*, int row) { ended.push_back(row); };
    // Read before the edit opens, so that growth caused by the opening or by the typing both count
    // against it.
    const int before = f.g->RowHeights(4);
    f.open(2, 4);
    f.key(Qt::Key_End);
    f.type(QStringLiteral(" pump valve sensor"));
    EXPECT_GT(f.g->RowHeights(4), before);
    ASSERT_FALSE(ended.empty());
    for (int r : ended) EXPECT_EQ(r, 4);
}

TEST(EditorRoads, LookupCompletesTheWordBeingTyped) {
    std::vector<QString> changes;
    EditGrid f;
    f.g->SetLookup(true);
    // Both items begin with P, so the second letter decides: "Pu" fits only "Pump", and the added
    // "mp" is the selection of length 2 checked below.
    f.g->SetLookupItems({QStringLiteral("Pressure"), QStringLiteral("Pump")});
    f.g->OnEditChange = [&](QObject*, int, int, const QString& t) { changes.push_back(t); };
    f.open(2, 2);
    f.editor()->SelectAll();
    f.type(QStringLiteral("Pu"));
    EXPECT_EQ(f.editor()->EditText(), QStringLiteral("Pump"));
    EXPECT_EQ(f.editor()->SelLength(), 2);  // the completed part stays selected, typing replaces it
    ASSERT_FALSE(changes.empty());
    // The last change told carries the completed text, not the two letters that were typed.
    EXPECT_EQ(changes.back(), QStringLiteral("Pump"));
}

TEST(EditorRoads, AFullMaskAdvancesAsEnterWouldWithAdvanceAuto) {
    EditGrid f;
    f.g->Navigation().SetAdvanceAuto(true);
    f.g->SetEditMask(QStringLiteral("99"));
    f.open(2, 2);
    f.editor()->SelectAll();
    f.type(QStringLiteral("42"));
    // No Enter is sent here: the second digit fills the mask, and that alone must store the value
    // and move on. The next check asks only that the cursor left the cell, not where it went.
    EXPECT_EQ(f.g->Cells(2, 2), QStringLiteral("42"));
    EXPECT_NE(std::pair(f.g->Col(), f.g->Row()), std::pair(2, 2));
}

TEST(EditorRoads, TheEditorsCopyAsksTheHandlerFirst) {
    bool allow = false;
    int asked = 0;
    EditGrid f;
    f.open(2, 2);
    f.editor()->SelectAll();
    // A known text on the clipboard tells a refused copy from one that went through.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    f.g->OnClipboardCopy = [&](QObject* s, bool& a) {
        EXPECT_EQ(s, f.editor());
        ++asked;
        // allow is captured by reference, so the same handler refuses the first copy and permits
        // the second once the test flips it.
        a = allow;
    };
    f.editor()->CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    allow = true;
    f.editor()->CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("c2r2"));
    EXPECT_EQ(asked, 2);
}

TEST(EditorRoads, DoubleClickInTheEditorIsTheCellsDoubleClick) {
    std::vector<std::pair<int, int>> clicked;
    EditGrid f;
    f.g->OnDblClickCell = [&](QObject* s, int r, int c) {
        EXPECT_EQ(s, f.g);
        clicked.emplace_back(r, c);
    };
    f.open(3, 4);
    QTest::mouseDClick(f.editor(), Qt::LeftButton, {}, QPoint(5, 5));
    // The handler gets row before column, while open takes column before row: open(3, 4) is heard
    // as {4, 3}.
    EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{4, 3}}));
}

TEST(EditorRoads, UpAndDownOffTheEditorsEdgeLinesMoveTheCell) {
    EditGrid f;
    f.g->MouseActions().SetDisjunctRowSelect(true);
    f.open(2, 3);
    f.type(QStringLiteral("x"));
    // The text is a single line, so the caret is on the first and the last line at once and Down
    // has nowhere to go inside the editor. It stores "x" and moves to row 4, and the row selection
    // must go along without leaving row 3 selected.
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.g->Cells(2, 3), QStringLiteral("x"));
    EXPECT_EQ(f.g->Row(), 4);
    EXPECT_TRUE(f.g->GetRowSelect(4));
    EXPECT_FALSE(f.g->GetRowSelect(3));
}

TEST(EditorRoads, APressOnADrawnSpinButtonOpensTheEditorAndStepsIt) {
    struct Case {
        const char* name;
        TEditorType kind;
        QString start;
        bool up;
        QString heard;  // the handler's column, row, value and direction
    } cases[] = {
        {"integer up", edSpinEdit, QStringLiteral("5"), true, QStringLiteral("2,3 6 up")},
        {"integer down", edSpinEdit, QStringLiteral("5"), false, QStringLiteral("2,3 4 down")},
        {"float up", edFloatSpinEdit, QStringLiteral("1.5"), true, QStringLiteral("2,3 1.6 up")},
        {"time down", edTimeSpinEdit, QStringLiteral("10:00:00"), false, QStringLiteral("2,3 09:00:00 down")},
    };
    for (const Case& c : cases) {
        std::vector<QString> heard;
        EditGrid f;
        f.g->ControlLook().SetSpinButtonsAlwaysVisible(true);
        f.g->OnGetEditorType = [&](QObject*, int col, int, TEditorType& e) {
            if (col == 2) e = c.kind;
        };
        f.g->SetCells(2, 3, c.start);
        // Brings the three handlers to one text form, so a case compares a single string whichever
        // handler its editor kind calls; a call too many, from any of them, also fails the
        // comparison.
        const auto tell = [&](int col, int row, const QString& v, bool up) {
            heard.push_back(QStringLiteral("%1,%2 %3 %4").arg(col).arg(row).arg(v, up ? "up" : "down"));
        };
        f.g->OnSpinClick = [&](QObject*, int col, int row, int v, bool up) { tell(col, row, QString::number(v), up); };
        f.g->OnFloatSpinClick = [&](QObject*, int col, int row, double v, bool up) {
            tell(col, row, QString::number(v), up);
        };
        f.g->OnTimeSpinClick = [&](QObject*, int col, int row, double v, bool up) {
            // The time comes as a fraction of a day: 09:00 is 0.375, and 0.375 * 86400000 gives
            // 32400000 ms after midnight. Rounding keeps a fraction that is slightly too small
            // from printing as a second earlier.
            tell(col, row, QTime(0, 0).addMSecs(qRound64(v * 86400000.0)).toString("hh:mm:ss"), up);
        };
        f.g->FocusCell(2, 3);
        const QRect r = f.g->CellRect(2, 3).toQRect();
        // The point lies near the cell's right edge, 4 pixels below its top for the upper button
        // or 3 above its bottom row of pixels for the lower one. A change to the size or place of
        // the drawn buttons can move them from under it.
        const QPoint at(r.right() - 5, c.up ? r.top() + 4 : r.bottom() - 3);
        QTest::mouseClick(f.g->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(heard, std::vector<QString>{c.heard}) << c.name;
    }
}

TEST(EditorRoads, KeysTheEditButtonEditorDoesNotKeepReachTheGridsKeyHandler) {
    std::vector<int> heard;
    EditGrid f;
    f.g->OnGetEditorType = [](QObject*, int, int, TEditorType& e) { e = edEditBtn; };
    f.g->OnKeyDown = [&](QObject* s, uint16_t& k, plat::TShiftState) {
        EXPECT_EQ(s, f.g);
        heard.push_back(k);
    };
    f.g->FocusCell(2, 2);
    f.key(Qt::Key_F2);
    // Drops what the handler heard of F2, so that the list below holds only the keys sent while
    // the editor has the focus.
    heard.clear();
    QWidget* ed = QApplication::focusWidget();
    ASSERT_NE(ed, f.g->viewport());
    f.key(Qt::Key_Home);
    f.key(Qt::Key_X);
    EXPECT_EQ(heard, (std::vector<int>{plat::VK_HOME, 'X'}));
    EXPECT_EQ(f.g->Row(), 2);
}

TEST(EditorRoads, EnterAfterAnEditStopsOnAReadOnlyCellUnlessItIsSkipped) {
    for (bool skip : {false, true}) {
        EditGrid f;
        f.g->Navigation().SetAdvanceOnEnter(true);
        f.g->Navigation().SetAdvanceSkipReadOnlyCells(skip);
        // This handler too gets the row first, so c is the column: column 3 is read-only in every
        // row.
        f.g->OnCanEditCell = [](QObject*, int, int c, bool& can) { can = c != 3; };
        f.open(2, 2);
        f.editor()->SelectAll();
        f.type(QStringLiteral("v"));
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.g->Cells(2, 2), QStringLiteral("v")) << skip;
        // Without skipping, Enter goes from column 2 to the read-only column 3 of the same row.
        // With skipping, column 3 is passed over and, being the last, sends the cursor to column 1
        // of row 3.
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), skip ? std::pair(1, 3) : std::pair(3, 2)) << skip;
    }
}

TEST(EditorRoads, EnterOnACheckCellAdvancesAndStillTellsTheKey) {
    QString pressed;
    EditGrid f;
    f.g->Navigation().SetAdvanceOnEnter(true);
    // Otherwise the advance could open an editor on the cell it reaches, and the last check wants
    // none.
    f.g->Navigation().SetAdvanceAutoEdit(false);
    f.g->AddCheckBox(2, 2, false, false);
    f.g->OnKeyPress = [&](QObject*, QChar& c) { pressed += c; };
    f.g->FocusCell(2, 2);
    f.key(Qt::Key_Return);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 2));
    EXPECT_TRUE(pressed.contains(QChar(13)));
    EXPECT_FALSE(f.editor() && f.editor()->isVisible());
}

TEST(EditorRoads, TypingIntoACellScrolledOutOfViewBringsItBackAndEdits) {
    EditGrid f;
    plat::TGridOptions o = f.g->Options();
    // Editing starts switched off, so the later check that the option is on shows that the typed
    // key turned it on.
    o.exclude(plat::goEditing);
    f.g->SetOptions(o);
    f.g->MouseActions().SetRangeSelectAndEdit(true);
    f.g->SetRowCount(80);
    f.g->FocusCell(2, 2);
    // Scrolls the view only: the current cell stays at column 2, row 2, now above the visible
    // rows, and the typed key must go there.
    ASSERT_TRUE(f.g->SetTopRow(40));
    ASSERT_EQ(f.g->TopRow(), 40);
    f.type(QStringLiteral("q"));
    EXPECT_TRUE(f.g->Options().contains(plat::goEditing));
    EXPECT_LE(f.g->TopRow(), 2);
    ASSERT_TRUE(f.editor() && f.editor()->isVisible());
    EXPECT_EQ(f.editor()->EditText(), QStringLiteral("q"));
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(2, 2));
}

TEST(EditorRoads, EnterFromAListCellOntoACheckCellLeavesNoEditorOpen) {
    std::vector<QString> changing;
    EditGrid f;
    f.g->Navigation().SetAdvanceOnEnter(true);
    f.g->OnGetEditorType = [](QObject*, int col, int, TEditorType& e) {
        if (col == 2) e = edComboList;
    };
    f.g->ClearComboString();
    f.g->AddComboString(QStringLiteral("c2r2"));
    f.g->AddComboString(QStringLiteral("Pump"));
    f.g->AddCheckBox(3, 2, false, false);
    f.g->OnCellChanging = [&](QObject*, int r, int c, int r2, int c2, bool&) {
        changing.push_back(QStringLiteral("%1,%2>%3,%4").arg(r).arg(c).arg(r2).arg(c2));
    };
    f.g->FocusCell(2, 2);
    f.key(Qt::Key_F2);
    ASSERT_TRUE(f.g->EditMode());
    f.key(Qt::Key_Return);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 2));
    EXPECT_FALSE(f.g->EditMode());
    // The text is row,column>row,column, so "2,2>2,3" is the step from column 2 to column 3 within
    // row 2, the same move the pair (3, 2) above gives as column, row.
    EXPECT_NE(std::find(changing.begin(), changing.end(), QStringLiteral("2,2>2,3")), changing.end());
}

TEST(EditorRoads, HandlersThatFreeTheGridEndTheEditorsDoubleClickAndASpinButtonsPress) {
    {
        EditGrid f;
        f.open(3, 4);
        // The QPointer turns null when the grid is destroyed, which proves that the handler ran
        // without touching the freed object.
        QPointer<TExStringGrid> watch(f.g);
        f.editor()->OnDblClick = [&](QObject*) { delete f.g; };
        QTest::mouseDClick(f.editor(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(watch.isNull());
    }
    {
        EditGrid f;
        f.g->ControlLook().SetSpinButtonsAlwaysVisible(true);
        QPointer<TExStringGrid> watch(f.g);
        const QRect r = f.g->CellRect(2, 3).toQRect();
        // Fetched while the grid is alive, as is the cell's rectangle: the handler deletes the
        // grid during the press.
        QWidget* cells = f.g->viewport();
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            e = edSpinEdit;
            delete f.g;
        };
        // A press alone, not a click: the viewport goes with the grid, so a release would have no
        // widget to reach.
        QTest::mousePress(cells, Qt::LeftButton, {}, QPoint(r.right() - 5, r.top() + 4));
        EXPECT_TRUE(watch.isNull());
    }
}

// A row inserted by key beside the nodes of a grid that has some.
TEST(RowChangeRoads, InsertOnARowOutsideTheNodesInsertsAPlainRow) {
    EditGrid f(10);
    f.g->AddNode(5, 3);
    f.g->Navigation().SetAllowInsertRow(true);
    f.g->FocusCell(2, 2);
    f.key(Qt::Key_Insert);
    EXPECT_EQ(f.g->RowCount(), 11);
    EXPECT_EQ(f.g->Cells(2, 2), QString());
    EXPECT_EQ(f.g->Cells(2, 3), QStringLiteral("c2r2"));
    EXPECT_EQ(f.g->GetParentRow(2), -1);
    // The node was added at row 5; the plain row inserted above pushes it to row 6, and the -1
    // before it says that the new row belongs to no node.
    EXPECT_TRUE(f.g->IsNode(6));
}
