// Enter and Ctrl+Enter in and around the cell editor: Enter on a range of selected cells, Ctrl+Enter
// while Enter types line feeds, and Enter whose validation handler removes rows of the grid.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "platform/Keys.h"
#include "tests/support/EditorGrid.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace {

// A shown grid whose column 0 holds the records' keys, editing on unless asked otherwise.
struct EnterGrid : testing_support::EditorGrid {
    explicit EnterGrid(plat::TGridOptions add = {}, bool editing = true)
        : EditorGrid({.Editing = editing, .Add = add}) {}
};

}  // namespace

// Enter on a range of selected cells does what it does on one selected cell: it opens the editor on
// the current cell, which stays open for typing, and the next Enter stores what was typed.
TEST(EditorEnterRoads, EnterOnARangeOfCellsOpensTheEditorAsOnOneCell) {
    struct Case {
        const char* name;
        bool editing;        // goEditing set from the start
        bool rangeAndEdit;   // MouseActions.RangeSelectAndEdit
    } cases[] = {
        {"editing", true, false},
        {"range select and edit", false, true},
        {"editing and range select and edit", true, true},
    };
    for (const Case& c : cases) {
        for (bool range : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (range ? ", a range" : ", one cell"));
            plat::TGridOptions add;
            add.include(plat::goRangeSelect);
            EnterGrid f(add, c.editing);
            f.g->MouseActions().SetRangeSelectAndEdit(c.rangeAndEdit);
            // The range's current cell is the one its last Shift+arrow reached.
            f.g->FocusCell(range ? 2 : 3, range ? 2 : 3);
            if (range) {
                f.key(Qt::Key_Down, Qt::ShiftModifier);
                f.key(Qt::Key_Right, Qt::ShiftModifier);
                ASSERT_EQ(f.g->Selection(), (plat::TGridRect{2, 2, 3, 3}));
            }
            ASSERT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 3));
            f.key(Qt::Key_Return);
            ASSERT_TRUE(f.editorOpen()) << "Enter opened no editor that stays";
            EXPECT_TRUE(f.g->EditorMode());
            EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 3));
            EXPECT_EQ(f.editor()->EditText(), QStringLiteral("c3r3"));
            EXPECT_EQ(testing_support::consistency(*f.g), "");
            f.editor()->SelectAll();
            f.type(QStringLiteral("pump"));
            ASSERT_TRUE(f.editorOpen());
            EXPECT_EQ(f.editor()->EditText(), QStringLiteral("pump"));
            f.key(Qt::Key_Return);
            EXPECT_FALSE(f.editorOpen());
            EXPECT_EQ(f.g->Cells(3, 3), QStringLiteral("pump"));
            for (int col = 1; col < 4; ++col)
                for (int row = 1; row < 6; ++row)
                    if (col != 3 || row != 3)
                        EXPECT_EQ(f.g->Cells(col, row), QStringLiteral("c%1r%2").arg(col).arg(row)) << col << "," << row;
            EXPECT_EQ(testing_support::consistency(*f.g), "");
        }
    }
}

// With Enter typing line feeds, Enter breaks the line and Ctrl+Enter is the grid's Enter: it ends
// the edit and stores the lines typed. Without word wrap or multi-line cells (or with Ctrl+Enter
// not allowed) Ctrl+Enter is swallowed: the editor stays as it was.
TEST(EditorEnterRoads, CtrlEnterEndsTheEditWhileEnterTypesLineFeeds) {
    struct Case {
        const char* name;
        bool multiline, wrap, allowCtrlEnter;
        bool ends;
    } cases[] = {
        {"multi-line cells", true, false, true, true},
        {"word wrap", false, true, true, true},
        {"multi-line cells, Ctrl+Enter not allowed", true, false, false, false},
        {"single-line cells", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString pressed;
        EnterGrid f;
        f.g->Navigation().SetLineFeedOnEnter(true);
        f.g->Navigation().SetAllowCtrlEnter(c.allowCtrlEnter);
        f.g->SetMultilinecells(c.multiline);
        f.g->SetWordWrap(c.wrap);
        f.g->OnKeyPress = [&](QObject*, QChar& ch) { pressed += ch; };
        f.g->FocusCell(2, 3);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.editorOpen());
        f.key(Qt::Key_End);
        f.key(Qt::Key_Return);
        f.type(QStringLiteral("b"));
        ASSERT_TRUE(f.editorOpen());
        EXPECT_EQ(f.editor()->EditText(), QStringLiteral("c2r3\r\nb"));
        pressed.clear();
        f.key(Qt::Key_Return, Qt::ControlModifier);
        if (c.ends) {
            EXPECT_FALSE(f.editorOpen());
            EXPECT_FALSE(f.g->EditorMode());
            EXPECT_EQ(f.g->Cells(2, 3), QStringLiteral("c2r3\r\nb"));
            EXPECT_TRUE(pressed.contains(QChar(13))) << "the grid heard no Enter";
        } else {
            ASSERT_TRUE(f.editorOpen());
            EXPECT_EQ(f.editor()->EditText(), QStringLiteral("c2r3\r\nb"));
            EXPECT_FALSE(pressed.contains(QChar(13))) << "the grid heard an Enter";
        }
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(2, 3));
        EXPECT_EQ(testing_support::consistency(*f.g), "");
    }
}

// Enter ends an edit whose validation handler removes or hides rows: the edited record, rows above
// it or below it. The typed text goes into the edited record where it now stands (hidden or not),
// or nowhere once it went; no editor is left open on the cell of another record, and the grid
// stays consistent. The editor validates Enter itself, but for a number cell while Enter types
// line feeds: the grid does.
TEST(EditorEnterRoads, EnterWhoseValidationRemovesRowsWritesOnlyTheEditedRecord) {
    struct Case {
        const char* name;
        int from, count;  // the rows removed, or flagged and hidden
        bool hide;
    } cases[] = {
        {"removes the edited row", 3, 1, false},
        {"removes the row above", 2, 1, false},
        {"removes the rows above", 1, 2, false},
        {"removes the row below", 4, 1, false},
        {"removes the edited row and those below", 3, 3, false},
        {"removes the rows above and the edited row", 1, 3, false},
        {"hides the edited row", 3, 1, true},
        {"hides the rows above", 1, 2, true},
        {"hides the row below", 4, 1, true},
    };
    struct Road {
        const char* name;
        bool advance, numberWithLineFeeds;
        QString typed;
    } roads[] = {
        {"Enter", false, false, QStringLiteral("valve")},
        {"Enter advancing", true, false, QStringLiteral("valve")},
        {"Enter of a number cell, line feeds on Enter", false, true, QStringLiteral("42")},
    };
    for (const Road& road : roads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << road.name << ", " << c.name);
            EnterGrid f;
            f.g->Navigation().SetAdvanceOnEnter(road.advance);
            f.g->Navigation().SetLineFeedOnEnter(road.numberWithLineFeeds);
            if (road.numberWithLineFeeds)
                f.g->OnGetEditorType = [](QObject*, int col, int, TEditorType& e) {
                    if (col == 2) e = edNumeric;
                };
            int asked = 0;
            f.g->MouseActions().SetDisjunctRowSelect(c.hide);
            f.g->OnCellValidate = [&](QObject*, int, int, QString&, bool& valid) {
                if (asked++ == 0) {
                    if (c.hide) {
                        for (int r = c.from; r < c.from + c.count; ++r) f.g->SetRowSelect(r, true);
                        f.g->HideSelectedRows();
                    } else {
                        f.g->RemoveRows(c.from, c.count);
                    }
                }
                valid = true;
            };
            f.g->FocusCell(2, 3);
            f.key(Qt::Key_F2);
            ASSERT_TRUE(f.editorOpen());
            f.editor()->SelectAll();
            f.type(road.typed);
            ASSERT_EQ(f.editor()->EditText(), road.typed);
            f.key(Qt::Key_Return);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(f.g->RowCount(), 6 - c.count);
            EXPECT_FALSE(f.editorOpen()) << "an editor stays open on row " << f.g->Row() << ": "
                                         << f.editor()->EditText().toStdString();
            EXPECT_FALSE(f.g->EditorMode());
            EXPECT_EQ(testing_support::consistency(*f.g), "");
            if (c.hide) f.g->UnHideRowsAll();
            std::map<std::string, std::string> want;
            for (int r = 1; r < 6; ++r)
                if (c.hide || r < c.from || r >= c.from + c.count)
                    want[QStringLiteral("k%1").arg(r).toStdString()] =
                        (r == 3 ? road.typed : QStringLiteral("c2r%1").arg(r)).toStdString();
            EXPECT_EQ(f.records(2), want);
            for (int col : {1, 3})
                for (int r = 1; r < f.g->RowCount(); ++r)
                    EXPECT_EQ(f.g->Cells(col, r), QStringLiteral("c%1r%2").arg(col).arg(f.g->Cells(0, r).mid(1)));
        }
    }
}

// Enter's character delivered alone, without its key (as the platform hands a character on): the
// editor validates it as it validates the key. A refusal keeps the edit open with the cell's stored
// text and drops the character; a handler whose change of the rows ends the edit takes the character
// with it, and no editor opens again.
TEST(EditorEnterRoads, EnterCharacterAloneIsValidatedAsTheKey) {
    struct Case {
        const char* name;
        bool refuse, removeRow;
    } cases[] = {
        {"accepted", false, false},
        {"refused", true, false},
        {"the handler removes the row above", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString pressed;
        EnterGrid f;
        int asked = 0;
        f.g->OnCellValidate = [&](QObject*, int, int, QString&, bool& valid) {
            ++asked;
            if (c.removeRow) f.g->RemoveRows(1, 1);
            valid = !c.refuse;
        };
        f.g->FocusCell(2, 3);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.editorOpen());
        f.editor()->SelectAll();
        f.type(QStringLiteral("valve"));
        f.g->OnKeyPress = [&](QObject*, QChar& ch) { pressed += ch; };
        plat::SendCharacter(f.editor(), QChar(13), false);
        f.flush();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(testing_support::consistency(*f.g), "");
        if (c.refuse) {
            ASSERT_TRUE(f.editorOpen());
            // The editor shows what the cell holds once the refusal put it back.
            EXPECT_EQ(f.editor()->EditText(), f.g->Cells(2, 3));
            EXPECT_EQ(f.g->Cells(2, 3), QStringLiteral("c2r3"));
            EXPECT_FALSE(pressed.contains(QChar(13))) << "the refused Enter went on to the grid";
            continue;
        }
        EXPECT_FALSE(f.editorOpen()) << "an editor is open on row " << f.g->Row();
        EXPECT_FALSE(f.g->EditorMode());
        int at = -1;
        for (int r = 1; r < f.g->RowCount(); ++r)
            if (f.g->Cells(0, r) == QStringLiteral("k3")) at = r;
        ASSERT_GE(at, 1);
        EXPECT_EQ(f.g->Cells(2, at), QStringLiteral("valve"));
    }
}
