// Roads beside the cell editor that reach the program's code: the column widening while typing, an
// edit that advances onto a check box cell, a key while the search footer covers the last rows, rows
// hidden beside an open edit, the editor's opening (handlers that free the grid or move its rows and
// columns there, the edit-done notice), and the grid drop-down's pop-up (its columns sized to their
// items, a column added between two openings, the wheel over its rows).
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EditorGrid.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A shown grid of the rows asked, column 0 the records' keys, editing on.
struct SideGrid : testing_support::EditorGrid {
    explicit SideGrid(int Rows = 6) : EditorGrid({.Rows = Rows}) {}
};

}  // namespace

// Keys typed in a burst while a handler the typing reaches changes the rows: the change closes the
// edit and opens it again on its record, and the keys still waiting go into that edit, in order.
TEST(EditorSideRoads, KeysOfABurstWaitingBehindARowChangeGoIntoTheEdit) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } const cases[] = {
        {"a row inserted above", [](TExStringGrid& g) { g.InsertRows(1, 1); }},
        {"a row removed above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"two rows below swapped", [](TExStringGrid& g) { g.SwapRows(4, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideGrid f;
        f.open(2, 3);  // the cell's text selected: typing replaces it
        bool changed = false;
        // The live copy tells each typed change; at "abc" the program changes the rows.
        f.g->OnSetEditText = [&](QObject*, int, int, const QString& v) {
            if (v == "abc" && !std::exchange(changed, true)) c.change(*f.g);
        };
        testing_support::postTyping(&f.form, testing_support::charKeys("abcde"));
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        ASSERT_TRUE(changed);
        f.g->OnSetEditText = nullptr;
        EXPECT_TRUE(f.editorOpen());
        f.key(Qt::Key_Return);
        const auto records = f.records(2);
        EXPECT_EQ(records.at("k3"), "abcde");
        for (const auto& [key, text] : records)
            if (key != "k3" && !key.empty()) EXPECT_EQ(text, "c2r" + key.substr(1)) << key;
    }
}

// The program moves the cursor (FocusCell) while an edit is open: the edit ends on its own cell
// first, with its value and its done notice; the new current cell keeps its text.
TEST(EditorSideRoads, FocusCellWhileAnEditIsOpenEndsItOnItsOwnCell) {
    for (TEditorType kind : {edNormal, edComboEdit, edEditBtn}) {
        SCOPED_TRACE(testing::Message() << "editor kind " << int(kind));
        SideGrid f;
        f.g->OnGetEditorType = [kind](QObject*, int, int, TEditorType& e) { e = kind; };
        std::vector<std::pair<int, int>> done;
        f.g->OnEditCellDone = [&](QObject*, int col, int row) { done.emplace_back(col, row); };
        f.g->FocusCell(2, 3);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.g->EditMode());
        f.type("x");  // over the selected text
        EXPECT_TRUE(f.g->FocusCell(3, 4));
        EXPECT_EQ(f.g->Col(), 3);
        EXPECT_EQ(f.g->Row(), 4);
        f.key(Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(f.g->Cells(2, 3).toStdString(), "x");
        EXPECT_EQ(f.g->Cells(3, 4).toStdString(), "c3r4");
        EXPECT_EQ(done, (std::vector<std::pair<int, int>>{{2, 3}}));
        f.g->OnEditCellDone = nullptr;
    }
}

// Typing with the width sized while typing widens the column to what was typed, at each key-up,
// and the editor with it; it never narrows the column.
TEST(EditorSideRoads, TypingWidensTheColumnToTheTextWithSizeWhileTyping) {
    SideGrid f;
    f.g->SizeWhileTyping().SetWidth(true);
    f.g->SetColWidths(2, 40);
    f.g->FocusCell(2, 2);
    f.key(Qt::Key_F2);
    ASSERT_TRUE(f.editorOpen());
    f.key(Qt::Key_End);
    const QString added = QStringLiteral(" pressure sensor valve");
    f.type(added);
    ASSERT_TRUE(f.editorOpen());
    const int text = QFontMetrics(f.editor()->font()).horizontalAdvance(QStringLiteral("c2r2") + added);
    EXPECT_GE(f.g->ColWidths(2), text);
    EXPECT_GE(f.editor()->width(), text);
    const int wide = f.g->ColWidths(2);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.g->ColWidths(2), wide) << "a shorter text keeps the width";
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->Cells(2, 2), QStringLiteral("c2r2 pressure sensor valv"));
    EXPECT_EQ(testing_support::consistency(*f.g), "");
}

// Enter from the cell of a text, valid-characters, drop-down or button editor advances onto a check
// box cell: no editor stays open there (the check box cell has none), the value stays in its cell,
// and the cell change is told from the edited cell to the check box cell.
TEST(EditorSideRoads, EnterFromAnEditorOntoACheckCellClosesTheEditor) {
    for (TEditorType kind : {edNormal, edValidChars, edComboEdit, edComboList, edEditBtn, edSpinEdit}) {
        SCOPED_TRACE(int(kind));
        std::vector<QString> changing;
        SideGrid f;
        f.g->Navigation().SetAdvanceOnEnter(true);
        f.g->OnGetEditorType = [kind](QObject*, int col, int, TEditorType& e) {
            if (col == 2) e = kind;
        };
        f.g->ClearComboString();
        f.g->AddComboString(QStringLiteral("c2r2"));
        f.g->AddComboString(QStringLiteral("7"));
        f.g->SetCells(2, 2, QStringLiteral("7"));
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
        EXPECT_FALSE(f.editorOpen());
        EXPECT_EQ(f.g->Cells(2, 2), QStringLiteral("7"));
        EXPECT_NE(std::find(changing.begin(), changing.end(), QStringLiteral("2,2>2,3")), changing.end());
        EXPECT_EQ(testing_support::consistency(*f.g), "");
    }
}

// While the search footer covers the last rows of a grid scrolled to its end, a key other than the
// moves keeps the rows where they are: F2 opens the editor on the last row without scrolling, and a
// key handler's scroll is undone.
TEST(EditorSideRoads, AKeyUnderTheSearchFooterKeepsTheTopRow) {
    for (bool handlerScrolls : {false, true}) {
        SCOPED_TRACE(handlerScrolls);
        SideGrid f(40);
        f.g->SearchFooter().SetVisible(true);
        QApplication::processEvents();
        f.g->FocusCell(2, 39);
        ASSERT_TRUE(f.g->SetTopRow(f.g->RowCount() - f.g->VisibleRowCount()));
        f.g->KeepLastRowAboveSearchFooter();
        const int top = f.g->TopRow();
        ASSERT_GE(top, f.g->RowCount() - f.g->VisibleRowCount());
        int heard = 0;
        f.g->OnKeyDown = [&](QObject*, uint16_t& k, plat::TShiftState) {
            if (k != plat::VK_F2) return;
            ++heard;
            if (handlerScrolls) ASSERT_TRUE(f.g->SetTopRow(5));
        };
        f.key(Qt::Key_F2);
        EXPECT_GT(heard, 0);
        EXPECT_EQ(f.g->TopRow(), top);
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(2, 39));
        EXPECT_FALSE(f.g->CellRect(2, 39).IsEmpty());
        // The handler's scroll took the cell out of sight while the key opened the editor.
        if (!handlerScrolls) {
            ASSERT_TRUE(f.editorOpen());
            EXPECT_EQ(f.editor()->EditText(), QStringLiteral("c2r39"));
        }
        EXPECT_EQ(testing_support::consistency(*f.g), "");
    }
}

// Rows hidden by their row flags while an edit is open: the edit ends with what was typed in its
// own record (hidden with it or not), and no editor stays open on a cell that moved.
TEST(EditorSideRoads, HidingFlaggedRowsBesideAnOpenEditKeepsTheTypedText) {
    struct Case {
        const char* name;
        bool unselected;  // hide the rows not flagged
        std::vector<int> flagged;
        int hidden;
    } cases[] = {
        {"flagged rows above", false, {1, 2}, 2},
        {"flagged rows below", false, {6, 7}, 2},
        {"flagged rows with the edited one", false, {2, 5}, 2},
        {"unflagged rows", true, {3, 4, 5, 6, 7}, 2},
        {"unflagged rows with the edited one", true, {1, 2, 3}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideGrid f(8);
        f.g->MouseActions().SetDisjunctRowSelect(true);
        f.g->FocusCell(2, 5);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.editorOpen());
        f.editor()->SelectAll();
        f.type(QStringLiteral("valve"));
        for (int r : c.flagged) f.g->SetRowSelect(r, true);
        if (c.unselected)
            f.g->HideUnSelectedRows();
        else
            f.g->HideSelectedRows();
        QApplication::processEvents();
        EXPECT_EQ(f.g->RowCount(), 8 - c.hidden);
        EXPECT_EQ(testing_support::consistency(*f.g), "");
        if (f.editorOpen()) {
            // An edit that goes on is on its own record, with what was typed.
            EXPECT_EQ(f.g->Cells(0, f.g->Row()), QStringLiteral("k5"));
            EXPECT_EQ(f.editor()->EditText(), QStringLiteral("valve"));
            f.key(Qt::Key_Return);
        }
        f.g->UnHideRowsAll();
        ASSERT_EQ(f.g->RowCount(), 8);
        for (int r = 1; r < 8; ++r) {
            EXPECT_EQ(f.g->Cells(0, r), QStringLiteral("k%1").arg(r));
            EXPECT_EQ(f.g->Cells(2, r), r == 5 ? QStringLiteral("valve") : QStringLiteral("c2r%1").arg(r)) << r;
        }
    }
}

namespace {

struct SideDrop {
    QWidget window;
    TCustomExGridDropDown* edit;
    int selects = 0;
    explicit SideDrop(int items = 3) {
        edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        edit->Columns().Add().Header = QStringLiteral("Name");
        edit->Columns().Add().Header = QStringLiteral("Colour");
        for (int i = 0; i < items; ++i)
            edit->Items().Add().SetText({QStringLiteral("Item%1").arg(i), QStringLiteral("c%1").arg(i)});
        edit->Loaded();
        edit->OnSelect = [this](QObject*) { ++selects; };
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
    }
    ~SideDrop() { delete edit; }
    TExColGrid& grid() const { return *edit->GetDropDownGrid(); }
    void open() {
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        QApplication::processEvents();
    }
    bool isOpen() const { return edit->DroppedDown() && edit->DropDownForm()->isVisible(); }
    void notch(bool down) {
        const QPointF at(20, grid().RowHeights(0) + 5);
        QWheelEvent e(at, grid().viewport()->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid().viewport(), &e);
        QApplication::processEvents();
    }
};

}  // namespace

// A column marked to size itself is as wide as its widest item when the pop-up opens.
TEST(EditorSideRoads, GridDropDownSizesAnAutoSizeColumnToItsItems) {
    SideDrop d;
    d.edit->Items().Items(1).SetText({QStringLiteral("A much longer item name than the others"), QStringLiteral("c1")});
    d.edit->Columns().Items(0).Width = 30;
    d.edit->Columns().Items(0).AutoSize = true;
    d.edit->Columns().Items(1).Width = 30;
    d.edit->ColumnSizeWithDropDown = false;
    d.open();
    ASSERT_TRUE(d.isOpen());
    const int text = d.grid().Canvas().TextExtent(QStringLiteral("A much longer item name than the others")).width();
    EXPECT_GE(d.grid().ColWidths(0), text);
    EXPECT_EQ(d.grid().ColWidths(1), 30) << "a column not marked keeps its width";
    EXPECT_EQ(testing_support::consistency(d.grid()), "");
}

// A column added while the pop-up is closed shows at the next opening, with its header and entries.
TEST(EditorSideRoads, GridDropDownShowsAColumnAddedBetweenTwoOpenings) {
    SideDrop d;
    d.open();
    ASSERT_TRUE(d.isOpen());
    ASSERT_EQ(d.grid().ColCount(), 2);
    d.edit->HideDropDown(false);
    QApplication::processEvents();
    d.edit->Columns().Add().Header = QStringLiteral("Size");
    d.edit->Items().Items(2).SetText({QStringLiteral("Item2"), QStringLiteral("c2"), QStringLiteral("large")});
    d.open();
    ASSERT_TRUE(d.isOpen());
    EXPECT_EQ(d.grid().ColCount(), 3);
    EXPECT_EQ(d.grid().Cells(2, 0), QStringLiteral("Size"));
    EXPECT_EQ(d.grid().Cells(2, 3), QStringLiteral("large"));
    EXPECT_EQ(d.grid().Cells(0, 1), QStringLiteral("Item0"));
    EXPECT_EQ(testing_support::consistency(d.grid()), "");
}

// The wheel over the pop-up's rows moves the row and chooses nothing: the item stays until Enter
// takes the row the wheel reached.
TEST(EditorSideRoads, TheWheelOverTheGridDropDownMovesTheRowAndChoosesNothing) {
    SideDrop d(12);
    d.edit->SetItemIndex(0);
    d.open();
    ASSERT_TRUE(d.isOpen());
    ASSERT_EQ(d.grid().Row(), 1);
    d.notch(true);
    const int down = d.grid().Row();
    EXPECT_GT(down, 1);
    d.notch(true);
    EXPECT_GT(d.grid().Row(), down);
    d.notch(false);
    EXPECT_EQ(d.grid().Row(), down);
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), 0);
    EXPECT_EQ(d.selects, 0);
    QTest::keyClick(d.grid().viewport(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(d.edit->ItemIndex(), d.edit->ItemOfRow(down));
    EXPECT_EQ(d.selects, 1);
}

// The editor's opening asks the program for the cell's look (fixed, colour, word wrap, alignment):
// a handler that frees the grid there ends the opening, and nothing of the grid or its editor is
// touched after it.
TEST(EditorOpeningRoads, ALookHandlerFreeingTheGridEndsTheEditorsOpening) {
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        SideGrid f;
        QPointer<TExStringGrid> watch(f.g);
        bool armed = false;
        const auto free = [&] {
            if (!std::exchange(armed, false)) return;
            delete f.g;
        };
        switch (which) {
            case 0: f.g->OnIsFixedCell = [&](QObject*, int, int, bool&) { free(); }; break;
            case 1: f.g->OnGetCellColor = [&](QObject*, int, int, TGridDrawState, QBrush&, QFont&) { free(); }; break;
            case 2: f.g->OnGetWordWrap = [&](QObject*, int, int, bool&) { free(); }; break;
            default: f.g->OnGetAlignment = [&](QObject*, int, int, TAlignment&, TVAlignment&) { free(); }; break;
        }
        f.g->FocusCell(2, 3);
        armed = true;
        // The press frees the grid: its release has no widget left to go to.
        QPointer<QWidget> cells = f.g->viewport();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(cells, &press);
        if (cells) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
            QApplication::sendEvent(cells, &release);
        }
        QApplication::processEvents();
        EXPECT_TRUE(watch.isNull()) << "the opening asked no look";
        EXPECT_FALSE(armed);
    }
}

// An edit that a change of the rows closed opens again on its record once the change is over; a
// handler that frees the grid during that reopening ends it there.
TEST(EditorOpeningRoads, AHandlerFreeingTheGridWhileTheEditReopensEndsTheReopening) {
    SideGrid f(8);
    QPointer<TExStringGrid> watch(f.g);
    f.g->MouseActions().SetDisjunctRowSelect(true);
    f.g->FocusCell(2, 5);
    f.key(Qt::Key_F2);
    ASSERT_TRUE(f.editorOpen());
    f.editor()->SelectAll();
    f.type(QStringLiteral("valve"));
    f.g->SetRowSelect(1, true);
    f.g->HideSelectedRows();
    ASSERT_FALSE(watch.isNull());
    // The reopening waits for the change to be over: the handler is armed for it alone.
    f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType&) { delete f.g; };
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_TRUE(watch.isNull()) << "the edit did not open again";
}

// A handler asked while the editor opens (its text) that removes a row above or hides a column on
// the left ends the opening: no editor stays open on the cell, which now holds another record, and
// no record's text changes.
TEST(EditorOpeningRoads, RowsOrColumnsMovedWhileTheEditorOpensEndTheOpening) {
    for (bool column : {false, true}) {
        SCOPED_TRACE(column ? "a column hidden" : "a row removed");
        SideGrid f;
        bool armed = true;
        f.g->OnGetEditText = [&](QObject*, int, int, QString&) {
            if (!std::exchange(armed, false)) return;
            if (column)
                f.g->HideColumn(1);
            else
                f.g->RemoveRows(1, 1);
        };
        f.g->FocusCell(2, 3);
        f.key(Qt::Key_F2);
        EXPECT_FALSE(armed);
        EXPECT_EQ(testing_support::consistency(*f.g), "");
        EXPECT_FALSE(f.editorOpen()) << "an editor is open on " << f.g->Col() << "," << f.g->Row() << ": "
                                     << f.editor()->EditText().toStdString();
        EXPECT_FALSE(f.g->EditorMode());
        f.g->UnHideColumnsAll();
        for (int r = 1; r < f.g->RowCount(); ++r)
            for (int c = 1; c < 4; ++c)
                EXPECT_EQ(f.g->Cells(c, r), QStringLiteral("c%1r").arg(c) + f.g->Cells(0, r).mid(1)) << c << "," << r;
    }
}

// A copy of the grid's edit-done notice (Qt's clone, as an event filter hands the notice on again)
// is read as the notice it copies: the handler hears the edited cell.
TEST(EditorOpeningRoads, ACopyOfTheEditDoneNoticeTellsTheEditedCell) {
    struct Again : QObject {
        bool once = true;
        bool eventFilter(QObject* to, QEvent* e) override {
            if (e->type() == QEvent::Type(GridEditDoneEventType()) && std::exchange(once, false)) {
                std::unique_ptr<QEvent> copy(e->clone());
                QApplication::sendEvent(to, copy.get());
            }
            return false;
        }
    } again;
    std::vector<std::pair<int, int>> heard;
    SideGrid f;
    f.g->installEventFilter(&again);
    f.g->OnEditCellDone = [&](QObject*, int col, int row) { heard.emplace_back(col, row); };
    f.g->FocusCell(2, 3);
    f.key(Qt::Key_F2);
    f.editor()->SelectAll();
    f.type(QStringLiteral("pump"));
    f.key(Qt::Key_Return);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_FALSE(again.once) << "no notice came";
    ASSERT_FALSE(heard.empty());
    for (const auto& cell : heard) EXPECT_EQ(cell, std::pair(2, 3));
    f.g->removeEventFilter(&again);
}

// The edit-done notice arrives after the edit ended: handlers reached on the way may have moved the
// columns, and the notice names the edited cell where it now stands, or nothing once its column went.
TEST(EditorOpeningRoads, TheEditDoneNoticeFollowsTheEditedColumn) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        std::vector<std::pair<int, int>> heard;
    } const cases[] = {
        {"nothing", [](TExStringGrid&) {}, {{2, 3}}},
        {"a column removed before it", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, {{1, 3}}},
        {"a column inserted before it", [](TExStringGrid& g) { g.InsertCols(1, 1); }, {{3, 3}}},
        {"a column moved from before it to after it", [](TExStringGrid& g) { g.MoveColumn(1, 3); }, {{1, 3}}},
        {"its column removed", [](TExStringGrid& g) { g.RemoveCols(2, 1); }, {}},
    };
    for (const Case& c : cases)
        for (TEditorType kind : {edNormal, edComboEdit}) {
            SCOPED_TRACE(testing::Message() << c.name << ", editor kind " << int(kind));
            SideGrid f;
            f.g->OnGetEditorType = [kind](QObject*, int, int, TEditorType& e) { e = kind; };
            std::vector<std::pair<int, int>> heard;
            f.g->OnEditingDone = [&](QObject*) { c.change(*f.g); };
            f.g->OnEditCellDone = [&](QObject*, int col, int row) { heard.emplace_back(col, row); };
            f.g->FocusCell(2, 3);
            f.key(Qt::Key_F2);
            f.type("x");
            EXPECT_TRUE(f.g->HideInplaceEdit());
            QCoreApplication::sendPostedEvents(f.g);
            EXPECT_EQ(heard, c.heard);
            f.g->OnEditingDone = nullptr;
            f.g->OnEditCellDone = nullptr;
        }
}
