// In-place editing driven as a user drives it: keys and clicks on a shown grid, the combo editor's
// two roads, validation and the done notices, the advance after Enter, cell selection rules and
// the incremental search on the driven grid timer.
#include "controls/ExGridPopups.h"
#include "controls/SgCombo.h"
#include "grid/ExCGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditBtns.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridUnit.h"
#include "platform/InplaceEdit.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>

namespace {

// A shown grid of 4 columns and 6 rows with goEditing, the cells focused.
struct Fixture {
    QWidget form;
    TExStringGrid* g;
    explicit Fixture(bool editing = true, bool columnGrid = false)
        : g(columnGrid ? new TExColumnGrid(&form) : new TExStringGrid(&form)) {
        form.resize(520, 320);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(4);
        g->SetRowCount(6);
        setOption(plat::goEditing, editing);
        for (int c = 1; c < 4; ++c)
            for (int r = 1; r < 6; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    void setOption(plat::TGridOption o, bool on) {
        plat::TGridOptions opts = g->Options();
        on ? opts.include(o) : opts.exclude(o);
        g->SetOptions(opts);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focus(), Qt::Key(k), m); }
    // Each key goes where the focus is when it is typed.
    void type(const QString& s) {
        for (QChar c : s) QTest::keyClick(focus(), c.toLatin1());
    }
    QPoint centre(int col, int row) const { return g->CellRect(col, row).toQRect().center(); }
    void click(int col, int row) { QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centre(col, row)); }
    plat::TInplaceEdit* editor() const { return g->InplaceEditor(); }
    bool editorShown() const { return editor() && editor()->isVisible(); }
    ctl::TSgComboBox& combo() const { return *g->EditCombo(); }
    void items(const QStringList& l) {
        g->ClearComboString();
        for (const QString& s : l) g->AddComboString(s);
    }
    void go(int col, int row) {
        g->SetCol(col);
        g->SetRow(row);
    }
};

struct ComboEvent {
    int col, row, index;
    QString text;
    friend bool operator==(const ComboEvent&, const ComboEvent&) = default;
};

}  // namespace

TEST(ExGridEditStart, NoneKindAndButtonCellsNeverOpenAnEditor) {
    Fixture f;
    f.g->OnGetEditorType = [](QObject*, int c, int, TEditorType& e) {
        if (c == 1) e = edNone;
    };
    f.g->AddButton(2, 2, 40, 18, "Go", haLeft, vaTop);
    f.g->SetCells(3, 3, "N");
    f.g->AddCheckBox(3, 3, false, true);
    f.g->AddRadio(3, 4, 0, 0, {"a", "b"});
    f.g->SetCells(3, 4, "a");
    for (auto [c, r] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}, std::pair{3, 4}}) {
        SCOPED_TRACE(c);
        f.go(c, r);
        f.key(Qt::Key_F2);
        f.type("q");
        f.key(Qt::Key_Return);
        EXPECT_FALSE(f.g->EditMode());
        EXPECT_FALSE(f.editorShown());
        EXPECT_FALSE(f.combo().isVisible());
    }
    EXPECT_EQ(f.g->Cells(1, 1), "c1r1");
    EXPECT_EQ(f.g->Cells(2, 2), "c2r2");
    EXPECT_EQ(f.g->Cells(3, 3), "N");
    EXPECT_EQ(f.g->Cells(3, 4), "a");
}

TEST(ExGridEditStart, F2OnACoveredCellMadeCurrentInCodeEditsTheBlocksBaseCell) {
    // A merged block's covered cell made current by SetCol and SetRow: F2 edits the base cell, as
    // a click or an arrow key reaching the block does.
    struct Case {
        const char* name;
        int col, row;
    } cases[] = {{"beside the base", 2, 1}, {"below the base", 1, 2}, {"across", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.g->MergeCells(1, 1, 2, 2);
        f.g->SetCells(1, 1, "base");
        f.g->SetCol(c.col);
        f.g->SetRow(c.row);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.editorShown());
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(1, 1));
        f.editor()->SelectAll();
        f.type("new");
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.g->Cells(1, 1), "new");
    }
}

namespace {

// A character typed on a current cell with no editor open, then the rest typed at once: the text
// the editor ends with, the characters OnKeyPress sees (the first as typed, before the editor opens;
// the others as the editor's rules hand them on), the beeps.
struct TypedStart {
    TEditorType kind;
    QString typed, expected, keyPresses;
    int beeps;
};

const TypedStart kTypedStarts[] = {
    {edNormal, "xy", "xy", "xy", 0},
    {edUpperCase, "xy", "XY", "xY", 0},
    {edLowerCase, "XY", "xy", "Xy", 0},
    {edNumeric, "a7", "7", "a7", 1},  // the refused first key beeps once and leaves the text selected
    {edFloat, "1.5", "1.5", "1.5", 0},
    {edComboEdit, "xy", "xy", "xy", 0},
    {edComboList, "x", "xray", "x", 0},  // the first letter finds its item
    {edSpinEdit, "a7", "7", "a", 1},     // the spin edit keeps its own characters to itself
};

bool isCombo(TEditorType k) { return k == edComboEdit || k == edComboList; }

// Types each case on cell (2, 3) once `reach` has made it current from another cell: the typed text
// reaches the editor whole, each character once through the editor's own rules, and Enter stores it.
void checkTypedStarts(const std::function<void(Fixture&)>& reach) {
    for (const TypedStart& k : kTypedStarts) {
        SCOPED_TRACE(int(k.kind));
        Fixture f;
        testing_support::RecordingBeeps beeps;
        QString seen;
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            e = k.kind;
            f.items({"alpha", "beta", "xray"});
        };
        f.g->OnKeyPress = [&](QObject*, QChar& c) { seen += c; };
        f.go(1, 1);
        reach(f);
        ASSERT_EQ(f.g->Col(), 2);
        ASSERT_EQ(f.g->Row(), 3);
        seen.clear();
        f.type(k.typed);
        if (isCombo(k.kind)) {
            ASSERT_TRUE(f.combo().isVisible());
            EXPECT_EQ(f.combo().Text(), k.expected);
            EXPECT_EQ(f.g->EditCtrl(), &f.combo());
        } else if (k.kind == edSpinEdit) {
            ASSERT_TRUE(f.g->SpinEdit()->isVisible());
            EXPECT_EQ(f.g->SpinEdit()->Text(), k.expected);
        } else {
            ASSERT_TRUE(f.editorShown());
            EXPECT_EQ(f.editor()->Text(), k.expected);
            // The live copy: the cell follows the editor while it is open.
            EXPECT_EQ(f.g->Cells(2, 3), k.expected);
        }
        EXPECT_EQ(beeps.beeps.size(), size_t(k.beeps));
        // Each character reached OnKeyPress once at most.
        EXPECT_EQ(seen, k.keyPresses);
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.g->Cells(2, 3), k.expected);
        EXPECT_FALSE(f.g->EditMode());
    }
}

}  // namespace

// An edit stays open while its window is hidden (a dialog closed by its close box): ending it then
// writes what was typed, and the next showing brings no editor back to write it again later.
TEST(ExGridEditEnd, AnEditEndedWhileItsWindowIsHiddenIsOverAtTheNextShowing) {
    Fixture f;
    f.go(2, 2);
    f.key(Qt::Key_F2);
    f.type("new");
    ASSERT_TRUE(f.editorShown());
    const QString typed = f.editor()->Text();
    ASSERT_NE(typed, QStringLiteral("c2r2"));
    f.form.hide();
    ASSERT_TRUE(f.g->HideInplaceEdit());
    EXPECT_EQ(f.g->Cells(2, 2), typed);
    f.g->SetCells(2, 2, QStringLiteral("reloaded"));
    f.form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&f.form));
    EXPECT_FALSE(f.editorShown());
    f.go(3, 3);
    QApplication::processEvents();
    EXPECT_EQ(f.g->Cells(2, 2), QStringLiteral("reloaded"));
}

TEST(ExGridEditStart, TypedCharacterIsTheFirstKeystrokeOfEveryEditorKind) {
    // Typed right after the click that made the cell current: nothing is lost. (A click on the
    // cell that is already current opens the editor itself, with the caret under it.)
    checkTypedStarts([](Fixture& f) { f.click(2, 3); });
}

TEST(ExGridEditStart, TypingAfterArrowKeysStartsTheEditAsAfterAClick) {
    checkTypedStarts([](Fixture& f) {
        f.key(Qt::Key_Right);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
    });
}

// A character typed on a list cell with no editor open opens the list on the item it begins, or on
// none: Enter then stores that item, or leaves the cell as it was. Nothing is reported for a key
// that chose nothing.
TEST(ExGridEditCombo, ATypedStartPicksItsItemOrNothing) {
    struct Case {
        const char* name;
        QString cell, typed, expected;
        int reported;  // item reported to OnComboChange, -1: none
    } cases[] = {
        {"an empty cell, a digit no item begins with", "", "9", "", -1},
        {"an empty cell, a digit of an item", "", "7", "7", 2},
        {"a text the list lacks, a digit no item begins with", "old", "9", "old", -1},
        {"an item, a digit no item begins with", "1", "9", "1", -1},
        {"an item, a digit of another item", "1", "0", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            e = edComboList;
            f.items({"0", "1", "7"});
        };
        std::vector<int> reported;
        f.g->OnComboChange = [&](QObject*, int, int, int i, const QString&) { reported.push_back(i); };
        f.g->SetCells(2, 3, c.cell);
        f.go(2, 3);
        f.type(c.typed);
        ASSERT_TRUE(f.combo().isVisible());
        f.key(Qt::Key_Return);
        EXPECT_FALSE(f.combo().isVisible());
        EXPECT_EQ(f.g->Cells(2, 3), c.expected);
        EXPECT_EQ(reported, c.reported < 0 ? std::vector<int>{} : std::vector<int>{c.reported});
    }
}

// A letter whose key has no code of the key table is typed like any other into the combo's edit.
TEST(ExGridEditCombo, ALetterOutsideTheKeyTableReachesTheEdit) {
    Fixture f;
    f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) { e = edComboEdit; };
    f.go(2, 3);
    f.key(Qt::Key_F2);
    ASSERT_TRUE(f.combo().isVisible());
    f.key(Qt::Key_End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QApplication::sendEvent(f.focus(), &press);
    EXPECT_EQ(f.combo().Text(), QStringLiteral("c2r3\u00e9"));
}

TEST(ExGridEditStart, TypingOverARangeSelectsItsCellFirstUnderRangeSelectAndEdit) {
    Fixture f;
    f.g->MouseActions().SetRangeSelectAndEdit(true);
    f.go(1, 1);
    QTest::mouseClick(f.g->viewport(), Qt::LeftButton, Qt::ShiftModifier, f.centre(3, 3));
    ASSERT_EQ(f.g->Selection(), (plat::TGridRect{1, 1, 3, 3}));
    f.type("xy");
    EXPECT_EQ(f.g->Selection(), (plat::TGridRect{3, 3, 3, 3}));
    ASSERT_TRUE(f.editorShown());
    EXPECT_EQ(f.editor()->Text(), "xy");
}

TEST(ExGridEditCombo, RoadsOpenAtTheItemTheCellHolds) {
    struct Case {
        const char* name;
        TEditorType kind;
        QStringList items;
        QString cell;
        int index;
        QString text;
        std::vector<ComboEvent> events;
    } cases[] = {
        {"second item", edComboList, {"A", "B", "C"}, "B", 1, "B", {}},
        {"no item opens with none chosen and says nothing", edComboList, {"A", "B", "C"}, "zz", -1, "", {}},
        {"an empty cell opens with none chosen", edComboList, {"A", "B", "C"}, "", -1, "", {}},
        {"only the edit text matches: that item is reported",
         edComboList, {"A", "B", "C"}, "<b>B</b>", 1, "B", {{2, 3, 1, "B"}}},
        {"empty list", edComboList, {}, "zz", -1, "", {}},
        {"free text shows the text", edComboEdit, {"A", "B", "C"}, "zz", -1, "zz", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.g->SetCells(2, 3, k.cell);
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            e = k.kind;
            f.items(k.items);
        };
        std::vector<ComboEvent> events;
        int objectEvents = 0;
        f.g->OnComboChange = [&](QObject*, int c, int r, int i, const QString& t) { events.push_back({c, r, i, t}); };
        f.g->OnComboObjectChange = [&](QObject*, int, int, int, const QString&, QObject*) { ++objectEvents; };
        f.go(2, 3);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.combo().isVisible());
        EXPECT_TRUE(f.g->EditMode());
        EXPECT_EQ(f.combo().ItemIndex(), k.index);
        EXPECT_EQ(f.combo().Text(), k.text);
        EXPECT_EQ(events, k.events);
        EXPECT_EQ(objectEvents, int(k.events.size()));
        EXPECT_EQ(f.combo().Style(), k.kind == edComboList ? plat::csDropDownList : plat::csDropDown);
    }
}

TEST(ExGridEditStart, AHandlerThatChangesTheGridWhileAnEditorIsFilledOpensNoEditor) {
    // The editor-kind, property and edit-text handlers run while the editor is chosen and filled;
    // when they remove, reorder or hide rows or columns or move the current cell, the cell the
    // editor was opened for is gone from under it: no editor stays open and no cell gets a value
    // of it, also not one typed as the first keystroke. The grid ends as the change alone leaves it.
    struct Change {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } changes[] = {
        {"rows removed above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"its row removed", [](TExStringGrid& g) { g.RemoveRows(3, 1); }},
        {"its column removed", [](TExStringGrid& g) { g.RemoveCols(2, 1); }},
        {"the current cell moved", [](TExStringGrid& g) { g.SetRow(4); }},
        {"its row swapped with another", [](TExStringGrid& g) { g.SwapRows(3, 5); }},
        {"its column moved", [](TExStringGrid& g) { g.MoveColumn(2, 3); }},
        {"a column before it hidden", [](TExStringGrid& g) { g.HideColumn(1); }},
    };
    enum Event { EditorProp, EditText, EditorType };
    const TEditorType kinds[] = {edNormal, edComboList, edComboEdit, edSpinEdit, edFloatSpinEdit, edTimeSpinEdit,
                                 edDateSpinEdit, edEditBtn, edMaskEditBtn, edUnitEditBtn, edCheckBox, edButton,
                                 edDateEdit, edTimeEdit, edDateTimeEdit, edRichEdit, edMemoDropDown,
                                 edCalculatorDropDown, edTrackbarDropDown};
    int round = 0;
    for (TEditorType kind : kinds) {
        for (const Change& k : changes) {
            ++round;
            for (Event event : {EditorProp, EditText, EditorType}) {
                // The text editor's own handlers are its road's; the kind is asked before any road
                // starts, the same for every special kind.
                if (kind == edNormal && event != EditorType) continue;
                if (event == EditorType && kind != edNormal && kind != edComboList && kind != edSpinEdit) continue;
                // Every other case starts with a typed character, which the editor takes as its first key.
                const bool typed = (round + int(event)) % 2 == 0;
                SCOPED_TRACE(testing::Message() << k.name << ", editor " << int(kind)
                                                << (event == EditorProp ? ", property"
                                                    : event == EditText ? ", edit text"
                                                                        : ", editor kind")
                                                << " handler"
                                                << (typed ? ", typed" : ", F2"));
                testing_support::RecordingDialogs dialogs;
                Fixture f;
                f.g->SetCells(2, 3, "5");
                TExStringGrid ref;
                ref.SetColCount(4);
                ref.SetRowCount(6);
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 6; ++r) ref.SetCells(c, r, f.g->Cells(c, r));
                k.change(ref);
                bool once = true;
                auto change = [&] {
                    if (std::exchange(once, false)) k.change(*f.g);
                };
                f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
                    e = kind;
                    f.items({"A", "B"});
                    if (event == EditorType) change();
                };
                if (event == EditorProp)
                    f.g->OnGetEditorProp = [&](QObject*, int, int, TEditLink*) { change(); };
                else if (event == EditText)
                    f.g->OnGetEditText = [&](QObject*, int, int, QString&) { change(); };
                f.go(2, 3);
                if (typed)
                    f.type("7");
                else
                    f.key(Qt::Key_F2);
                if (once) continue;  // this road asks no such handler
                EXPECT_FALSE(f.g->EditMode());
                for (QWidget* w : f.g->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
                // What would end an editor that stayed open, writing its value.
                (void)f.g->HideInplaceEdit();
                EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(" | ").toStdString();
                ASSERT_EQ(f.g->RowCount(), ref.RowCount());
                ASSERT_EQ(f.g->AllColCount(), ref.AllColCount());
                for (int c = 0; c < ref.AllColCount(); ++c)
                    for (int r = 0; r < ref.RowCount(); ++r)
                        EXPECT_EQ(f.g->Cells(c, r), ref.Cells(c, r)) << c << "," << r;
                // The grid edits on as before.
                f.g->OnGetEditorType = [](QObject*, int, int, TEditorType& e) { e = edNormal; };
                f.key(Qt::Key_F2);
                EXPECT_TRUE(f.editorShown());
                f.key(Qt::Key_Escape);
            }
        }
    }
}

TEST(ExGridEditCombo, ACellKeepsItsTextUnlessTheUserGivesTheComboAnother) {
    // A list combo writes only an item it shows; a limit bounds typing, not the text the cell had.
    enum End { Esc, Enter, ClickElsewhere };
    const QStringList greek{"alpha", "beta", "gamma"};
    struct Case {
        const char* name;
        TEditorType kind;
        QStringList items;
        int limit;
        QString cell, typed;
        End end;
        QString expected;
    } cases[] = {
        {"a text the list lacks, Esc", edComboList, greek, 0, "zzz", "", Esc, "zzz"},
        // With no item chosen, Enter keeps what the cell holds; a typed letter picks its item or nothing.
        {"a text the list lacks, Enter", edComboList, greek, 0, "zzz", "", Enter, "zzz"},
        {"an empty cell, Enter", edComboList, greek, 0, "", "", Enter, ""},
        {"an empty cell, a click elsewhere", edComboList, greek, 0, "", "", ClickElsewhere, ""},
        {"an empty cell, a letter no item begins with, Enter", edComboList, greek, 0, "", "z", Enter, ""},
        {"an empty cell, a digit no item begins with, Enter", edComboList, {"0", "1", "7"}, 0, "", "9", Enter, ""},
        {"an empty cell, a letter of an item, Enter", edComboList, greek, 0, "", "g", Enter, "gamma"},
        {"an empty cell, a digit of an item, Enter", edComboList, {"0", "1", "7"}, 0, "", "7", Enter, "7"},
        {"a text the list lacks, a letter of an item, Enter", edComboList, greek, 0, "zzz", "b", Enter, "beta"},
        {"an item, a letter no item begins with, Enter", edComboList, greek, 0, "beta", "z", Enter, "beta"},
        {"an empty list, Esc", edComboList, {}, 0, "keepme", "", Esc, "keepme"},
        {"an empty list, Enter", edComboList, {}, 0, "keepme", "", Enter, "keepme"},
        {"an empty list, a click elsewhere", edComboList, {}, 0, "keepme", "", ClickElsewhere, "keepme"},
        {"a longer text than the limit, Esc", edComboEdit, {}, 4, "abcdefgh", "", Esc, "abcdefgh"},
        {"a longer text than the limit, Enter", edComboEdit, {}, 4, "abcdefgh", "", Enter, "abcdefgh"},
        {"a longer text than the limit, a click elsewhere", edComboEdit, {}, 4, "abcdefgh", "", ClickElsewhere,
         "abcdefgh"},
        {"typing stops at the limit", edComboEdit, {}, 4, "", "cdefgh", Enter, "cdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.g->SetMaxComboLength(c.limit);
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            e = c.kind;
            f.items(c.items);
        };
        f.g->SetCells(2, 2, c.cell);
        f.go(2, 2);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.combo().isVisible());
        f.type(c.typed);
        switch (c.end) {
            case Esc: f.key(Qt::Key_Escape); break;
            case Enter: f.key(Qt::Key_Return); break;
            case ClickElsewhere: f.click(3, 4); break;
        }
        EXPECT_FALSE(f.combo().isVisible());
        EXPECT_EQ(f.g->Cells(2, 2), c.expected);
    }
}

TEST(ExGridEditCombo, CoversTheCellListsEightRowsAndWritesBackOnEnter) {
    Fixture f;
    f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
        e = edComboList;
        f.items({"A", "B", "C"});
    };
    std::vector<ComboEvent> events;
    f.g->OnComboChange = [&](QObject*, int c, int r, int i, const QString& t) { events.push_back({c, r, i, t}); };
    f.g->SetCells(1, 2, "A");
    f.go(1, 2);
    f.key(Qt::Key_F2);
    // The edit field the list style gave up goes at the next turn of the loop; the focus stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.combo().hasFocus());
    EXPECT_TRUE(f.g->EditMode());
    const plat::TRect r = f.g->CellRect(1, 2);
    EXPECT_EQ(f.combo().geometry(), QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    EXPECT_EQ(f.combo().DropDownCount(), 8);
    // A user's pick reports the real column and the item.
    f.key(Qt::Key_Down);
    EXPECT_EQ(events, (std::vector<ComboEvent>{{1, 2, 1, "B"}}));
    int done = 0;
    f.g->OnEditingDone = [&](QObject*) { ++done; };
    f.key(Qt::Key_Return);
    EXPECT_FALSE(f.combo().isVisible());
    EXPECT_EQ(f.g->Cells(1, 2), "B");
    EXPECT_EQ(done, 1);
    EXPECT_EQ(f.focus(), f.g->viewport());
}

// Closing the list takes the item picked and ends the edit, closed by code or by a click on an item
// (the click hides the list before Qt sets the item: the close-up must come once the pick is done).
TEST(ExGridEditCombo, DirectCloseTakesThePickedItemAndEndsTheEdit) {
    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "a click on the item" : "set by code");
        Fixture f;
        f.g->MouseActions().SetDirectComboClose(true);
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            e = edComboList;
            f.items({"A", "B", "C"});
        };
        f.g->SetCells(3, 2, "A");
        f.go(3, 2);
        f.key(Qt::Key_F2);
        f.combo().SetDroppedDown(true);
        // The list took the focus; the edit goes on.
        EXPECT_TRUE(f.g->EditMode());
        ASSERT_TRUE(f.combo().DroppedDown());
        if (byClick) {
            QAbstractItemView* list = f.combo().view();
            list->setCurrentIndex(list->model()->index(2, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->currentIndex()).center());
        } else {
            f.combo().SetItemIndex(2);
            f.combo().SetDroppedDown(false);
        }
        EXPECT_EQ(f.g->Cells(3, 2), "C");
        EXPECT_FALSE(f.combo().isVisible());
        EXPECT_FALSE(f.g->EditMode());
    }
}

TEST(ExGridEditCombo, FollowsItsCellWhenRowsChangeAndEndsWhenTheCellLeavesTheView) {
    Fixture f;
    f.g->SetRowCount(60);
    f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
        e = edComboEdit;
        f.items({"A", "B"});
    };
    f.go(2, 3);
    f.key(Qt::Key_F2);
    f.type("new");
    f.g->SetRowHeights(1, 40);
    const plat::TRect r = f.g->CellRect(2, 3);
    EXPECT_EQ(f.combo().geometry().topLeft(), QPoint(r.Left, r.Top));
    f.g->SetTopRow(30);
    EXPECT_FALSE(f.combo().isVisible());
    EXPECT_FALSE(f.g->EditMode());
    EXPECT_EQ(f.g->Cells(2, 3), "new");
}

TEST(ExGridEditEnd, EscPutsBackTheTextFromBeforeTheLiveWrites) {
    for (TEditorType kind : {edNormal, edComboEdit}) {
        SCOPED_TRACE(int(kind));
        Fixture f;
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) { e = kind; };
        int keyPresses = 0;
        f.g->OnKeyPress = [&](QObject*, QChar& k) { keyPresses += k == QChar(27); };
        f.go(1, 1);
        f.type("abc");
        if (kind == edNormal) EXPECT_EQ(f.g->Cells(1, 1), "abc");
        f.key(Qt::Key_Escape);
        EXPECT_EQ(f.g->Cells(1, 1), "c1r1");
        EXPECT_FALSE(f.editorShown());
        EXPECT_FALSE(f.combo().isVisible());
        EXPECT_FALSE(f.g->EditMode());
        EXPECT_EQ(keyPresses, 1);
    }
}

TEST(ExGridEditEnd, FocusFrameShowsWhileAnEditRunsOnlyWithTheFocusHelper) {
    for (bool helper : {false, true})
        for (TEditorType kind : {edNormal, edComboEdit})
            for (int endKey : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
                SCOPED_TRACE(testing::Message() << helper << " " << int(kind) << " " << endKey);
                Fixture f;
                f.g->FocusHelper().SetEnabled(helper);
                f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) { e = kind; };
                f.go(2, 3);
                f.type("x");
                EXPECT_EQ(f.g->FocusWindow()->isVisible(), helper);
                EXPECT_EQ(FocusWindowGrid() == f.g, helper);
                if (helper) {
                    const QPoint cell = f.g->viewport()->mapToGlobal(f.g->CellRect(2, 3).toQRect().topLeft());
                    EXPECT_EQ(f.g->FocusWindow()->pos(), cell - QPoint(4, 4));
                }
                f.key(endKey);
                EXPECT_FALSE(f.g->FocusWindow()->isVisible());
                EXPECT_EQ(FocusWindowGrid(), nullptr);
            }
}

TEST(ExGridEditEnd, RefusedValidationKeepsTheEditorOpenWithTheHandlersText) {
    Fixture f;
    int asked = 0;
    f.g->OnCellValidate = [&](QObject*, int c, int r, QString& v, bool& valid) {
        ++asked;
        EXPECT_EQ(c, 2);
        EXPECT_EQ(r, 2);
        if (v == "bad") {
            v = "fixed";
            valid = false;
        }
    };
    f.go(2, 2);
    f.type("bad");
    f.key(Qt::Key_Return);
    ASSERT_TRUE(f.editorShown());
    EXPECT_EQ(f.editor()->Text(), "fixed");
    EXPECT_FALSE(f.g->LastValidation());
    EXPECT_EQ(f.g->Cells(2, 2), "fixed");
    f.type("ok");
    f.key(Qt::Key_Return);
    EXPECT_FALSE(f.editorShown());
    EXPECT_EQ(f.g->Cells(2, 2), "ok");
    EXPECT_EQ(asked, 2);
}

// A refused value leaves the editor open on the edited cell with what the user typed, whichever
// road led away from the cell.
TEST(ExGridEditEnd, ARefusedValueKeepsTheTypedTextOnEveryRoad) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> leave;
    } cases[] = {
        {"Enter", [](Fixture& f) { f.key(Qt::Key_Return); }},
        {"Tab", [](Fixture& f) { f.key(Qt::Key_Tab); }},
        {"Down", [](Fixture& f) { f.key(Qt::Key_Down); }},
        {"PageDown", [](Fixture& f) { f.key(Qt::Key_PageDown); }},
        {"a click on another cell", [](Fixture& f) { f.click(3, 4); }},
        {"SetRow in code", [](Fixture& f) { f.g->SetRow(4); }},
        {"the focus leaving", [](Fixture& f) {
             auto* other = new QLineEdit(&f.form);
             other->setGeometry(0, 290, 80, 24);
             other->show();
             other->setFocus();
             QApplication::processEvents();
         }},
    };
    for (const Case& c : cases) {
        Fixture f;
        int asked = 0;
        f.g->OnCellValidate = [&](QObject*, int, int, QString& v, bool& valid) {
            ++asked;
            valid = !v.contains("bad");
        };
        f.go(2, 2);
        f.type("bad");
        c.leave(f);
        QApplication::processEvents();
        EXPECT_GE(asked, 1) << c.name;
        EXPECT_EQ(QPoint(f.g->Col(), f.g->Row()), QPoint(2, 2)) << c.name;
        ASSERT_TRUE(f.editorShown()) << c.name;
        EXPECT_EQ(f.editor()->Text(), "bad") << c.name;
    }
}

TEST(ExGridEditEnd, EditingDoneAtOnceAndEditCellDoneWhenTheNoticeArrivesInOrder) {
    Fixture f;
    std::vector<std::pair<int, int>> cellDone;
    int editingDone = 0;
    f.g->OnEditingDone = [&](QObject*) { ++editingDone; };
    f.g->OnEditCellDone = [&](QObject*, int c, int r) { cellDone.emplace_back(c, r); };
    f.go(1, 1);
    f.type("one");
    f.key(Qt::Key_Return);
    EXPECT_EQ(editingDone, 1);
    EXPECT_TRUE(cellDone.empty());
    f.go(3, 4);
    f.type("two");
    f.key(Qt::Key_Return);
    EXPECT_EQ(editingDone, 2);
    EXPECT_TRUE(cellDone.empty());
    QCoreApplication::sendPostedEvents(f.g);
    EXPECT_EQ(cellDone, (std::vector<std::pair<int, int>>{{1, 1}, {3, 4}}));
    EXPECT_EQ(f.g->Cells(1, 1), "one");
    EXPECT_EQ(f.g->Cells(3, 4), "two");
}

TEST(ExGridEditEnd, ExceptionFromAHandlerReachesTheErrorHandlerAndTheGridStaysUsable) {
    testing_support::RecordingDialogs dialogs;
    Fixture f;
    f.g->OnEditCellDone = [](QObject*, int, int) { throw std::runtime_error("handler failed"); };
    f.go(1, 1);
    f.type("a");
    f.key(Qt::Key_Return);
    QCoreApplication::sendPostedEvents(f.g);
    EXPECT_EQ(dialogs.errors(), QStringList{"handler failed"});
    f.g->OnEditCellDone = nullptr;
    f.go(2, 1);
    f.type("b");
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->Cells(2, 1), "b");

    // A combo handler that fails while the editor opens: reported, and the editor still ends.
    f.g->OnGetEditorType = [&](QObject*, int c, int, TEditorType& e) {
        if (c == 3) {
            e = edComboList;
            f.items({"A", "B"});
        }
    };
    f.g->OnComboChange = [](QObject*, int, int, int, const QString&) { throw std::runtime_error("combo failed"); };
    // The cell's edit text names an item: the opening reports it.
    f.g->SetCells(3, 1, "<b>B</b>");
    f.go(3, 1);
    f.key(Qt::Key_F2);
    EXPECT_EQ(dialogs.errors().last(), "combo failed");
    ASSERT_TRUE(f.combo().isVisible());
    f.key(Qt::Key_Return);
    EXPECT_FALSE(f.combo().isVisible());
    EXPECT_EQ(f.g->Cells(3, 1), "B");
}

TEST(ExGridEditKeys, EnterOnACellThatCannotBeEditedFiresKeyPressAndEnds) {
    Fixture f;
    f.g->OnCanEditCell = [](QObject*, int, int c, bool& can) { can = c != 2; };
    int enters = 0;
    f.g->OnKeyPress = [&](QObject*, QChar& k) { enters += k == QChar(13); };
    f.go(2, 2);
    f.key(Qt::Key_Return);
    EXPECT_EQ(enters, 1);
    EXPECT_FALSE(f.editorShown());
    EXPECT_EQ(f.g->Row(), 2);
}

TEST(ExGridEditAdvance, InsertAppendsARowOrStaysInTheRowWhenRefused) {
    for (bool canAdd : {true, false}) {
        SCOPED_TRACE(canAdd);
        Fixture f;
        f.g->Navigation().SetAdvanceOnEnter(true);
        f.g->Navigation().SetAdvanceInsert(true);
        int added = -1;
        f.g->OnCanAddRow = [&](QObject*, bool& can) { can = canAdd; };
        f.g->OnAutoAddRow = [&](QObject*, int r) { added = r; };
        f.go(3, 5);
        f.type("last");
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.g->Cells(3, 5), "last");
        EXPECT_EQ(f.g->Col(), 1);
        if (canAdd) {
            EXPECT_EQ(f.g->RowCount(), 7);
            EXPECT_EQ(added, 6);
            EXPECT_EQ(f.g->Row(), 6);
        } else {
            EXPECT_EQ(f.g->RowCount(), 6);
            EXPECT_EQ(added, -1);
            EXPECT_EQ(f.g->Row(), 5);
        }
    }
}

TEST(ExGridEditAdvance, LeftRightMovesAlongTheRowAndSkipsReadOnlyCells) {
    Fixture f;
    f.g->Navigation().SetAdvanceOnEnter(true);
    f.g->OnCanEditCell = [](QObject*, int r, int c, bool& can) { can = !(c == 2 && r == 1); };
    std::vector<std::tuple<int, int, int, int>> advances;
    f.g->OnAutoAdvance = [&](QObject*, int oldRow, int oldCol, int& newRow, int& newCol, bool&) {
        advances.emplace_back(oldCol, oldRow, newCol, newRow);
    };
    f.go(1, 1);
    f.type("x");
    f.key(Qt::Key_Return);
    // The read-only cell is stepped over; the advance names the cell where Enter was pressed.
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 1));
    EXPECT_EQ(advances, (std::vector<std::tuple<int, int, int, int>>{{1, 1, 3, 1}}));
    // Enter goes on editing there.
    EXPECT_TRUE(f.editorShown());
}

// The row Enter, Down or Tab appends comes above the footer rows: the footer keeps its texts at the
// end and the cursor goes into the new, empty row.
TEST(ExGridEditAdvance, InsertAboveAFooterRowKeepsTheFooter) {
    for (const int key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Tab}) {
        SCOPED_TRACE(key);
        Fixture f;
        f.setOption(plat::goTabs, key == Qt::Key_Tab);
        f.g->Navigation().SetAdvanceOnEnter(true);
        f.g->Navigation().SetAdvanceInsert(true);
        f.g->Navigation().SetAppendOnArrowDown(true);
        f.g->SetFixedFooters(1);
        int added = -1;
        f.g->OnAutoAddRow = [&](QObject*, int r) { added = r; };
        f.go(3, 4);
        f.type("last");
        f.key(key);
        ASSERT_EQ(f.g->RowCount(), 7);
        EXPECT_EQ(f.g->Cells(3, 4), "last");
        EXPECT_EQ(added, 5);
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(key == Qt::Key_Down ? 3 : 1, 5));
        for (int c = 1; c < 4; ++c) {
            EXPECT_EQ(f.g->Cells(c, 5), "") << c;
            EXPECT_EQ(f.g->Cells(c, 6), QStringLiteral("c%1r5").arg(c)) << c;
        }
    }
}

// The column Enter appends at the end of the last column comes before the right fixed columns,
// which stay the last columns with their texts.
TEST(ExGridEditAdvance, TopBottomInsertComesBeforeTheRightFixedColumns) {
    Fixture f;
    f.g->Navigation().SetAdvanceOnEnter(true);
    f.g->Navigation().SetAdvanceInsert(true);
    f.g->Navigation().SetAdvanceDirection(adTopBottom);
    f.g->SetFixedRightCols(1);
    int inserted = -1;
    f.g->OnAutoInsertCol = [&](QObject*, int c) { inserted = c; };
    f.go(2, 5);
    f.type("last");
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.g->ColCount(), 5);
    EXPECT_EQ(f.g->Cells(2, 5), "last");
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 1));
    for (int r = 1; r < 6; ++r) {
        EXPECT_EQ(f.g->Cells(3, r), "") << r;
        EXPECT_EQ(f.g->Cells(4, r), QStringLiteral("c3r%1").arg(r)) << r;
    }
}

// The row an advance selects under a disjunct row selection is the row it went to: by its stored
// index when the selection persists, with rows hidden above it.
TEST(ExGridEditAdvance, DisjunctRowSelectionFollowsTheAdvancePastHiddenRows) {
    for (const bool persistent : {false, true}) {
        SCOPED_TRACE(persistent);
        Fixture f;
        f.g->Navigation().SetAdvanceOnEnter(true);
        f.g->Navigation().SetAdvanceDirection(adTopBottom);
        f.g->MouseActions().SetDisjunctRowSelect(true);
        f.g->MouseActions().SetRowSelectPersistent(persistent);
        f.g->HideRow(2);
        f.go(1, 1);
        EXPECT_TRUE(f.g->AdvanceAfterEdit(1, 1, false, false, true, false, false));
        ASSERT_EQ(f.g->Row(), 2);
        ASSERT_EQ(f.g->Cells(1, 2), "c1r3");
        ASSERT_EQ(f.g->RealRowIndex(2), 3);
        const int flagged = persistent ? 3 : 2;
        for (int r = 1; r < 5; ++r) EXPECT_EQ(f.g->GetRowSelect(r), r == flagged) << r;
    }
}

// With the floating footer's row last, Enter treats the row above it as the last row: it appends
// above the footer, or goes on to the next column, instead of stopping at the footer row.
TEST(ExGridEditAdvance, TheFloatingFootersRowIsNoRowToAdvanceInto) {
    struct Case {
        const char* name;
        TAdvanceDirection dir;
        int fromCol;
        int toCol, toRow, rows;
    } cases[] = {
        {"along the rows, appending", adLeftRight, 3, 1, 5, 7},
        {"down the columns", adTopBottom, 2, 3, 1, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.g->Navigation().SetAdvanceOnEnter(true);
        f.g->Navigation().SetAdvanceInsert(true);
        f.g->Navigation().SetAdvanceDirection(k.dir);
        f.g->FloatingFooter().SetVisible(true);
        ASSERT_EQ(f.g->FloatingFooter().FooterStyle(), fsFixedLastRow);
        f.go(k.fromCol, 4);
        EXPECT_TRUE(f.g->AdvanceAfterEdit(k.fromCol, 4, false, false, true, false, false));
        EXPECT_EQ(f.g->RowCount(), k.rows);
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(k.toCol, k.toRow));
        EXPECT_LT(f.g->Row(), f.g->RowCount() - 1);
    }
}

TEST(ExGridEditAdvance, AllReadOnlyGridWithSkipAndLoopReturnsAfterOnePass) {
    Fixture f;
    f.g->Navigation().SetAdvanceOnEnter(true);
    f.g->Navigation().SetAdvanceSkipReadOnlyCells(true);
    f.g->Navigation().SetAdvanceOnEnterLoop(true);
    bool open = true;
    f.g->OnCanEditCell = [&](QObject*, int, int, bool& can) { can = open; };
    f.go(2, 2);
    f.type("z");
    open = false;
    f.key(Qt::Key_Return);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(2, 2));
    EXPECT_TRUE(f.g->AdvanceAfterEdit(2, 2, true, false, true, true, false));
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(2, 2));
}

// Enter steps over a merged block as one cell, in every direction: a block never holds the cursor
// where it stands nor sends it back to a cell already passed.
TEST(ExGridEditAdvance, AMergedBlockIsSteppedOverAsOneCell) {
    struct Case {
        const char* name;
        TAdvanceDirection dir;
        bool forward;
        int mergeCol, mergeRow, mergeWidth, mergeHeight;
        int fromCol, fromRow, toCol, toRow;
    } cases[] = {
        {"down from a tall block's base", adTopBottom, true, 2, 2, 1, 2, 2, 2, 2, 4},
        {"down in the column of a tall block, looping", adTopBottomInCol, true, 2, 2, 1, 2, 2, 2, 2, 4},
        {"down onto a wide block's covered cell", adTopBottom, true, 1, 2, 2, 1, 2, 1, 2, 3},
        {"right along the row under a tall block", adLeftRight, true, 2, 2, 1, 2, 1, 3, 3, 3},
        {"the next row begins under a tall block", adLeftRight, true, 1, 2, 1, 2, 3, 2, 2, 3},
        {"right from a wide block's base", adLeftRightInRow, true, 1, 2, 2, 1, 1, 2, 3, 2},
        {"back into a wide block lands on its base", adLeftRight, false, 1, 2, 2, 1, 3, 2, 1, 2},
        {"up into a tall block lands on its base", adTopBottom, false, 2, 2, 1, 2, 2, 4, 2, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.g->Navigation().SetAdvanceOnEnter(true);
        f.g->Navigation().SetAdvanceDirection(k.dir);
        f.g->Navigation().SetAdvanceOnEnterLoop(true);
        f.g->MergeCells(k.mergeCol, k.mergeRow, k.mergeWidth, k.mergeHeight);
        std::vector<std::pair<int, int>> targets;
        f.g->OnAutoAdvance = [&](QObject*, int, int, int& newRow, int& newCol, bool&) {
            targets.emplace_back(newCol, newRow);
        };
        f.go(k.fromCol, k.fromRow);
        EXPECT_TRUE(f.g->AdvanceAfterEdit(k.fromCol, k.fromRow, false, false, k.forward, false, false));
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(k.toCol, k.toRow));
        // The advance names the cell it goes to, not a cell inside a block.
        EXPECT_EQ(targets, (std::vector<std::pair<int, int>>{{k.toCol, k.toRow}}));
    }
}


// The advance's events are the program's code: a handler that cuts rows or columns or hides a
// column under the advance leaves a grid whose current cell is one of its cells, and the cells
// that stay keep their texts.
TEST(ExGridEditAdvance, HandlersThatChangeTheGridUnderTheAdvance) {
    enum Handler { CanAdd, AutoAdd, AutoAdvance, CellChanging };
    enum Change { CutRows, CutColumns, HideColumn };
    for (Handler h : {CanAdd, AutoAdd, AutoAdvance, CellChanging})
        for (Change c : {CutRows, CutColumns, HideColumn})
            for (bool veto : {false, true}) {
                SCOPED_TRACE(testing::Message() << "handler " << h << " change " << c << " veto " << veto);
                Fixture f;
                f.g->Navigation().SetAdvanceOnEnter(true);
                f.g->Navigation().SetAdvanceInsert(true);
                f.g->Navigation().SetAdvanceAutoEdit(true);
                bool done = false;
                auto change = [&] {
                    if (done) return;
                    done = true;
                    if (c == CutRows) f.g->SetRowCount(2);
                    if (c == CutColumns) f.g->SetColCount(2);
                    if (c == HideColumn) f.g->HideColumn(1);
                };
                f.go(3, 5);
                f.type("end");
                if (h == CanAdd) f.g->OnCanAddRow = [&](QObject*, bool& can) { change(), can = !veto; };
                if (h == AutoAdd) f.g->OnAutoAddRow = [&](QObject*, int) { change(); };
                if (h == AutoAdvance)
                    f.g->OnAutoAdvance = [&](QObject*, int, int, int&, int&, bool& allow) { change(), allow = !veto; };
                if (h == CellChanging)
                    f.g->OnCellChanging = [&](QObject*, int, int, int, int, bool& allow) { change(), allow = !veto; };
                f.key(Qt::Key_Return);
                QCoreApplication::processEvents();
                EXPECT_TRUE(done);
                EXPECT_GE(f.g->Col(), 0);
                EXPECT_LT(f.g->Col(), f.g->ColCount());
                EXPECT_GE(f.g->Row(), 0);
                EXPECT_LT(f.g->Row(), f.g->RowCount());
                EXPECT_EQ(f.g->Cells(1, 1), "c1r1");
                // Whatever stays open edits a cell the grid still has; Esc ends it.
                f.key(Qt::Key_Escape);
                EXPECT_EQ(f.g->Cells(1, 1), "c1r1");
            }
}

TEST(ExGridEditSelect, MergedCellMovesToItsBaseAndTheFixedFooterRowIsNeverCurrent) {
    Fixture f;
    f.g->MergeCells(1, 2, 2, 2);
    f.go(3, 1);
    f.click(2, 3);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(1, 2));

    f.g->FloatingFooter().SetVisible(true);
    const int last = f.g->RowCount() - 1;
    f.go(1, last - 1);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_End, Qt::ControlModifier);
    f.click(1, last);
    EXPECT_EQ(f.g->Row(), last - 1);
}

// Ctrl+A under a persistent disjunct row selection flags the shown rows by their stored indexes: a
// hidden row stays unflagged.
TEST(ExGridEditSelect, SelectAllFlagsTheShownRowsByTheirStoredIndexes) {
    Fixture f;
    f.setOption(plat::goRangeSelect, true);
    f.g->MouseActions().SetDisjunctRowSelect(true);
    f.g->MouseActions().SetRowSelectPersistent(true);
    f.g->HideRow(2);
    f.go(1, 1);
    f.key(Qt::Key_A, Qt::ControlModifier);
    for (int r = 1; r < 6; ++r) EXPECT_EQ(f.g->GetRowSelect(r), r != 2) << r;
}

// The changing events are the program's code: one that moves rows or cuts them under the cell
// being selected leaves the cursor on a cell of the grid, and Esc after typing there puts back
// the text that cell holds, not the text the target held before the event.
TEST(ExGridEditSelect, ChangingEventsThatMoveOrCutRowsKeepEscOnTheCellsOwnText) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "rows cut" : "rows moved");
        Fixture f;
        f.go(1, 1);
        bool once = true;
        f.g->OnRowChanging = [&](QObject*, int, int, bool&) {
            if (!std::exchange(once, false)) return;
            if (cut)
                f.g->SetRowCount(3);
            else
                f.g->MoveRow(3, 2);
        };
        f.click(1, 3);
        ASSERT_LT(f.g->Row(), f.g->RowCount());
        const int row = f.g->Row();
        const QString before = f.g->Cells(1, row);
        EXPECT_EQ(before, cut ? "c1r1" : "c1r2");
        f.type("x");
        ASSERT_TRUE(f.editorShown());
        f.key(Qt::Key_Escape);
        EXPECT_EQ(f.g->Cells(1, row), before);
    }
}

TEST(ExGridEditSelect, DoubleClickOnlyGridNeverEditsOnASingleClick) {
    Fixture f;
    f.g->MouseActions().SetEditOnDblClickOnly(true);
    f.go(2, 2);
    f.click(2, 2);
    f.click(2, 2);
    EXPECT_FALSE(f.editorShown());
    // Typing is no click: it switches editing on for the cell and starts the edit.
    f.type("q");
    ASSERT_TRUE(f.editorShown());
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.g->Cells(2, 2), "c2r2");
    f.click(3, 3);
    f.click(2, 2);
    EXPECT_FALSE(f.editorShown());
    QTest::mouseDClick(f.g->viewport(), Qt::LeftButton, {}, f.centre(2, 2));
    ASSERT_TRUE(f.editorShown());
    f.type("w");
    f.key(Qt::Key_Return);
    QCoreApplication::sendPostedEvents(f.g);
    EXPECT_EQ(f.g->Cells(2, 2), "w");
    // The done notice takes editing away again.
    EXPECT_FALSE(f.g->Options().contains(plat::goEditing));
}

TEST(ExGridEditSelect, RowChangedReportsTheRowLastReported) {
    Fixture f;
    std::vector<std::pair<int, int>> changes;
    auto handler = [&](QObject*, int o, int n) { changes.emplace_back(o, n); };
    f.g->OnRowChanged = handler;
    f.g->SetRow(2);
    f.g->OnRowChanged = nullptr;
    f.g->SetRow(4);
    f.g->OnRowChanged = handler;
    f.g->SetRow(3);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{-1, 2}, {2, 3}}));
}

// A move the cell-selection veto or the validation refuses leaves the row where it was: no row
// change is reported for it, and the later move that does happen is reported from the row it left.
TEST(ExGridEditSelect, RefusedMoveReportsNoRowChange) {
    Fixture f;
    std::vector<std::pair<int, int>> changes;
    f.g->OnRowChanged = [&](QObject*, int o, int n) { changes.emplace_back(o, n); };
    f.g->SetRow(2);
    bool allow = false;
    f.g->OnSelectCell = [&](QObject*, int, int ARow, bool& Can) { Can = ARow != 3 || allow; };
    f.g->SetRow(3);
    EXPECT_EQ(f.g->Row(), 2);
    f.click(1, 3);
    EXPECT_EQ(f.g->Row(), 2);
    allow = true;
    f.g->SetRow(3);
    EXPECT_EQ(f.g->Row(), 3);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{-1, 2}, {2, 3}}));
}

TEST(ExGridEditSelect, ChangingEventsSeeOneAnotherAndAVetoKeepsTheCell) {
    Fixture f;
    QStringList order;
    f.g->OnRowChanging = [&](QObject*, int o, int n, bool&) { order << QStringLiteral("row %1>%2").arg(o).arg(n); };
    f.g->OnColChanging = [&](QObject*, int o, int n, bool& a) {
        order << QStringLiteral("col %1>%2").arg(o).arg(n);
        a = false;
    };
    f.g->OnCellChanging = [&](QObject*, int, int, int, int, bool& a) { order << (a ? "cell allow" : "cell veto"); };
    f.go(1, 1);
    order.clear();
    f.click(2, 3);
    EXPECT_EQ(order, (QStringList{"row 1>3", "col 1>2", "cell veto"}));
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(1, 1));
}

TEST(ExGridEditText, TagsGoOnlyFromHtmlCells) {
    struct Case {
        QString cell;
        bool withTags;
        QString edit;
    } cases[] = {
        {"a<x>b", false, "a<x>b"},
        {"<b>bold</b>", false, "bold"},
        {"<b>bold</b>", true, "<b>bold</b>"},
        {"x < y > z", false, "x < y > z"},
    };
    Fixture f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cell.toStdString());
        f.g->SetEditWithTags(k.withTags);
        f.g->SetCells(1, 1, k.cell);
        EXPECT_EQ(f.g->GetEditText(1, 1), k.edit);
    }
    // An edit that changes nothing keeps a plain cell's text whole.
    f.g->SetEditWithTags(false);
    f.g->SetCells(1, 1, "a<x>b");
    f.go(1, 1);
    f.key(Qt::Key_F2);
    f.key(Qt::Key_End);
    f.type("!");
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->Cells(1, 1), "a<x>b!");
}

// The editor shows an HTML cell without its tags: opening it and leaving it unchanged keeps the
// stored text with its formatting, on every road out; a real change is stored as typed.
TEST(ExGridEditText, AnUnchangedEditOfAnHtmlCellKeepsItsTags) {
    struct Case {
        const char* name;
        int open, close;
    } cases[] = {
        {"F2 then Enter", Qt::Key_F2, Qt::Key_Return},
        {"F2 then Down", Qt::Key_F2, Qt::Key_Down},
        {"Enter then Enter", Qt::Key_Return, Qt::Key_Return},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int changes = 0;
        f.g->OnCellsChanged = [&](QObject*, const plat::TGridRect&) { ++changes; };
        f.g->SetCells(1, 1, "<b>bold</b> text");
        f.go(1, 1);
        f.key(c.open);
        ASSERT_TRUE(f.editorShown());
        ASSERT_EQ(f.editor()->Text(), "bold text");
        f.key(c.close);
        EXPECT_FALSE(f.editorShown());
        EXPECT_EQ(f.g->GridCells(1, 1), "<b>bold</b> text");
        EXPECT_EQ(changes, 0);
        EXPECT_FALSE(f.g->GridModified());
    }
    Fixture f;
    f.g->SetCells(1, 1, "<b>bold</b> text");
    f.go(1, 1);
    f.key(Qt::Key_F2);
    f.key(Qt::Key_End);
    f.type("!");
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->GridCells(1, 1), "bold text!");
}

// A cell storing "12" shown as "12 kg": the editor opens on what is stored, keys append to it,
// an edit that changes nothing validates nothing, Esc puts back what was stored.
TEST(ExGridEditText, TheEditorEditsTheStoredTextNotTheShownOne) {
    Fixture f;
    f.g->SetCells(1, 1, "12");
    f.g->OnGetDisplText = [](QObject*, int c, int, QString& v) {
        if (c == 1 && !v.isEmpty()) v += " kg";
    };
    ASSERT_EQ(f.g->Cells(1, 1), "12 kg");
    QStringList validated;
    f.g->OnCellValidate = [&](QObject*, int, int, QString& v, bool&) { validated << v; };
    f.go(1, 1);
    f.key(Qt::Key_F2);
    ASSERT_TRUE(f.editorShown());
    EXPECT_EQ(f.editor()->Text(), "12");
    f.key(Qt::Key_End);
    f.type("5");
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->GridCells(1, 1), "125");
    EXPECT_EQ(validated, QStringList{"125"});

    f.go(1, 1);
    f.key(Qt::Key_F2);
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->GridCells(1, 1), "125");
    EXPECT_EQ(validated, QStringList{"125"}) << "nothing changed: nothing to validate";

    f.go(1, 1);
    f.key(Qt::Key_F2);
    f.type("9");
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.g->GridCells(1, 1), "125");

    // The edit-text hook still decides what the editor opens with.
    f.g->OnGetEditText = [](QObject*, int, int, QString& v) { v = "[" + v + "]"; };
    f.go(1, 1);
    f.key(Qt::Key_F2);
    EXPECT_EQ(f.editor()->Text(), "[125]");
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.g->GridCells(1, 1), "125");
}

TEST(ExGridEditSearch, TypedLettersGoToTheSortedRowAndTheFourthTickClearsThem) {
    plat::TTimer::SetManual(true);
    struct Back {
        ~Back() { plat::TTimer::SetManual(false); }
    } back;
    Fixture f(false);
    const QStringList names{"apple", "Abacus", "abbey", "banana", "Bee"};
    for (int r = 1; r < 6; ++r) f.g->SetCells(2, r, names[r - 1]);
    // The lookup reads the sort column while the sort indicators show.
    f.g->SortSettings().SetShow(true);
    f.g->SortSettings().SetColumn(2);
    f.g->Navigation().SetAutoGotoWhenSorted(true);
    f.g->Navigation().SetAutoGotoIncremental(true);
    f.go(1, 1);
    f.type("ab");
    EXPECT_EQ(f.g->Row(), 2);
    EXPECT_EQ(f.g->SearchInc(), "ab");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.g->GridTimerObject()->Fire());
    EXPECT_EQ(f.g->SearchInc(), "ab");
    f.g->GridTimerObject()->Fire();
    EXPECT_EQ(f.g->SearchInc(), "");
    f.type("b");
    EXPECT_EQ(f.g->Row(), 4);
    // No match empties the text.
    f.type("q");
    EXPECT_EQ(f.g->SearchInc(), "");
}

TEST(ExGridEditTab, TabSkipsCellsThatCannotBeEditedAndWraps) {
    Fixture f;
    f.setOption(plat::goTabs, true);
    f.g->OnCanEditCell = [](QObject*, int, int c, bool& can) { can = c != 2; };
    f.go(1, 1);
    f.key(Qt::Key_Tab);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 1));
    f.key(Qt::Key_Tab);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(1, 2));
    f.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 1));
}

TEST(ExGridEditColumns, SelectingACellSwitchesEditingToTheColumnsReadOnly) {
    Fixture f(false, true);
    auto& cg = static_cast<TExColumnGrid&>(*f.g);
    cg.Columns().Items(2).ReadOnly = true;
    f.click(1, 2);
    EXPECT_TRUE(f.g->Options().contains(plat::goEditing));
    f.type("q");
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->Cells(1, 2), "q");
    f.click(2, 3);
    EXPECT_FALSE(f.g->Options().contains(plat::goEditing));
    f.type("z");
    f.key(Qt::Key_F2);
    EXPECT_FALSE(f.editorShown());
    EXPECT_EQ(f.g->Cells(2, 3), "c2r3");
    // Back in an editable column, editing is on again.
    f.click(3, 3);
    EXPECT_TRUE(f.g->Options().contains(plat::goEditing));
}

TEST(ExGridEditChecks, ClickOnADataCheckCellBehindHiddenColumnsTogglesTheRealColumn) {
    Fixture f(false, true);
    auto& cg = static_cast<TExColumnGrid&>(*f.g);
    f.g->SetColCount(6);
    for (int c : {4, 5}) cg.Columns().Items(c).SetEditor(edDataCheckBox);
    cg.Columns().Items(5).ReadOnly = true;
    for (int r = 1; r < 6; ++r) {
        f.g->SetCells(4, r, "N");
        f.g->SetCells(5, r, "N");
    }
    f.g->HideColumns(1, 2);
    ASSERT_EQ(f.g->DisplColIndex(4), 2);
    QStringList events;
    f.g->OnCheckBoxChange = [&](QObject*, int c, int r, bool s) { events << QStringLiteral("change %1 %2 %3").arg(c).arg(r).arg(s); };
    f.g->OnCheckBoxClick = [&](QObject*, int c, int r, bool s) { events << QStringLiteral("click %1 %2 %3").arg(c).arg(r).arg(s); };
    f.click(2, 2);
    EXPECT_EQ(f.g->Cells(4, 2), "Y");
    EXPECT_EQ(events, (QStringList{"change 4 2 1", "click 4 2 1"}));
    EXPECT_FALSE(f.editorShown());
    // The read-only column's box stays as it is.
    events.clear();
    f.click(3, 2);
    EXPECT_EQ(f.g->Cells(5, 2), "N");
    EXPECT_TRUE(events.isEmpty());
    // Space toggles the focused cell.
    f.go(2, 2);
    f.key(Qt::Key_Space);
    EXPECT_EQ(f.g->Cells(4, 2), "N");
    EXPECT_EQ(events, (QStringList{"change 4 2 0", "click 4 2 0"}));
}

TEST(ExGridEditChecks, HeaderBoxWithCheckAllSetsTheWholeColumn) {
    Fixture f;
    f.g->MouseActions().SetCheckAllCheck(true);
    f.g->AddCheckBox(2, 0, false, false);
    for (int r = 1; r < 6; ++r) f.g->AddCheckBox(2, r, r == 3, false);
    f.click(2, 0);
    for (int r = 1; r < 6; ++r) EXPECT_TRUE(f.g->IsChecked(2, r)) << r;
    f.click(2, 0);
    for (int r = 1; r < 6; ++r) EXPECT_FALSE(f.g->IsChecked(2, r)) << r;
    // Without the option the header box is only itself.
    f.g->MouseActions().SetCheckAllCheck(false);
    f.click(2, 0);
    EXPECT_TRUE(f.g->IsChecked(2, 0));
    EXPECT_FALSE(f.g->IsChecked(2, 1));
}

// Under mail-style row selection, the header box of column 0 selects every row, and clears them.
TEST(ExGridEditChecks, HeaderRowBoxWithCheckAllSelectsEveryRow) {
    Fixture f;
    f.g->MouseActions().SetDisjunctRowSelect(true);
    f.g->MouseActions().SetHotmailRowSelect(true);
    f.g->MouseActions().SetCheckAllCheck(true);
    f.click(0, 0);
    for (int r = 1; r < 6; ++r) EXPECT_TRUE(f.g->GetRowSelect(r)) << r;
    EXPECT_TRUE(f.g->GetCellGraphic(0, 0)->CellBoolean) << "the header box shows every row selected";
    f.click(0, 0);
    for (int r = 1; r < 6; ++r) EXPECT_FALSE(f.g->GetRowSelect(r)) << r;
    EXPECT_FALSE(f.g->GetCellGraphic(0, 0)->CellBoolean);
}

TEST(ExGridEditChecks, SpaceOnARadioGroupCyclesAndReportsTheOption) {
    Fixture f;
    f.g->AddRadio(2, 2, 0, 0, {"a", "b", "c"});
    std::vector<std::tuple<int, int, int>> clicks;
    f.g->OnRadioClick = [&](QObject*, int c, int r, int i) { clicks.emplace_back(c, r, i); };
    f.go(2, 2);
    f.key(Qt::Key_Space);
    f.key(Qt::Key_Space);
    f.key(Qt::Key_Space);
    EXPECT_EQ(clicks, (std::vector<std::tuple<int, int, int>>{{2, 2, 1}, {2, 2, 2}, {2, 2, 0}}));
    EXPECT_EQ(f.g->Cells(2, 2), "a");
    EXPECT_FALSE(f.editorShown());
}

TEST(ExGridEditChecks, SpaceFollowsTheRulesOfAClick) {
    // A refused edit changes and reports nothing; a toggle marks its row modified under ShowModified.
    Fixture f;
    f.g->AddRadio(2, 2, 0, 0, {"a", "b", "c"});
    f.g->SetCells(2, 2, "a");
    f.g->SetCells(3, 3, "N");
    f.g->AddCheckBox(3, 3, false, true);
    bool editable = false;
    f.g->OnCanEditCell = [&](QObject*, int, int, bool& can) { can = editable; };
    int radioClicks = 0, boxClicks = 0;
    f.g->OnRadioClick = [&](QObject*, int, int, int) { ++radioClicks; };
    f.g->OnCheckBoxClick = [&](QObject*, int, int, bool) { ++boxClicks; };
    for (auto [col, row] : {std::pair{2, 2}, std::pair{3, 3}}) {
        f.go(col, row);
        f.key(Qt::Key_Space);
    }
    EXPECT_EQ(f.g->Cells(2, 2), "a");
    EXPECT_EQ(f.g->Cells(3, 3), "N");
    EXPECT_EQ(radioClicks, 0);
    EXPECT_EQ(boxClicks, 0);

    editable = true;
    f.g->ShowModified().SetEnabled(true);
    f.go(2, 2);
    f.key(Qt::Key_Space);
    EXPECT_EQ(f.g->Cells(2, 2), "b");
    EXPECT_EQ(radioClicks, 1);
    f.go(3, 3);
    EXPECT_FALSE(f.g->GetRowModified(3));
    f.key(Qt::Key_Space);
    EXPECT_EQ(f.g->Cells(3, 3), "Y");
    EXPECT_EQ(boxClicks, 1);
    EXPECT_TRUE(f.g->GetRowModified(3));
}

TEST(ExGridEditControls, NextFormControlOfACellSkipsButtonsAndEditsTheNextEntry) {
    Fixture f;
    f.g->SetDefaultRowHeight(40);
    f.g->SetColWidths(2, 300);
    f.g->SetCells(2, 1,
                  "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"50\" VALUE=\"first\"> "
                  "<CONTROL TYPE=\"BUTTON\" ID=\"b\" WIDTH=\"40\" VALUE=\"Go\"> "
                  "<CONTROL TYPE=\"PASSWORD\" ID=\"c\" WIDTH=\"60\" VALUE=\"secret\">");
    f.g->FocusNextCellControl(2, 1, "a");
    TControlEdit* e = f.g->ControlEdit();
    ASSERT_TRUE(e->isVisible());
    EXPECT_EQ(e->Text(), "secret");
    EXPECT_EQ(e->PasswordChar(), u'*');
    EXPECT_EQ(f.g->CtrlID(), "c");
    const plat::TRect cell = f.g->CellRect(2, 1);
    EXPECT_TRUE(QRect(cell.toQRect()).contains(e->geometry().center()));
    EXPECT_GT(e->geometry().left(), cell.Left + 90);
    // After the last one the grid takes the focus.
    f.g->FocusNextCellControl(2, 1, "c");
    EXPECT_EQ(f.focus(), f.g->viewport());
}

// A MASK control edits under the mask its PROP holds: typing goes into the mask's places and the
// value written back is the masked text; the next plain edit control has no mask left over.
TEST(ExGridEditControls, AMaskControlEditsUnderItsMaskAndTheNextEditHasNone) {
    Fixture f;
    f.g->SetDefaultRowHeight(40);
    f.g->SetColWidths(2, 300);
    f.g->SetCells(2, 1,
                  "<CONTROL TYPE=\"BUTTON\" ID=\"b\" WIDTH=\"40\" VALUE=\"Go\"> "
                  "<CONTROL TYPE=\"MASK\" ID=\"m\" WIDTH=\"80\" VALUE=\"12-34\" PROP=\"00\\-00;1;_\"> "
                  "<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"60\" VALUE=\"plain\">");
    f.g->FocusNextCellControl(2, 1, "b");
    TControlEdit* e = f.g->ControlEdit();
    ASSERT_TRUE(e->isVisible());
    EXPECT_EQ(f.g->CtrlID(), "m");
    EXPECT_EQ(e->EditMask(), "00\\-00;1;_");
    EXPECT_EQ(e->Text(), "12-34");
    EXPECT_EQ(e->PasswordChar(), QChar());
    e->SetSelStart(0);
    QTest::keyClicks(e, "5x678");
    EXPECT_EQ(e->Text(), "56-78") << "the letter has no place in the mask";
    f.g->EndCellControlEdit();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(f.g->GetCtrlVal(2, 1, "m"), "56-78");

    f.g->FocusNextCellControl(2, 1, "m");
    ASSERT_TRUE(e->isVisible());
    EXPECT_EQ(f.g->CtrlID(), "e");
    EXPECT_EQ(e->EditMask(), "");
    EXPECT_EQ(e->Text(), "plain");
}

TEST(ExGridEditCombo, LeavingARefusedComboCellKeepsTheCursorAndTheTextFromBefore) {
    Fixture f;
    f.g->OnGetEditorType = [&](QObject*, int c, int, TEditorType& e) {
        if (c == 2) {
            e = edComboList;
            f.items({"A", "B", "C"});
        }
    };
    int asked = 0;
    f.g->OnCellValidate = [&](QObject*, int, int, QString& v, bool& valid) {
        ++asked;
        valid = v != "C";
    };
    f.g->SetCells(2, 2, "A");
    f.go(2, 2);
    f.key(Qt::Key_F2);
    f.combo().SetItemIndex(2);
    f.click(3, 4);
    EXPECT_EQ(asked, 1);
    // The cell has its text back and the combo is open on it again.
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(2, 2));
    EXPECT_EQ(f.g->Cells(2, 2), "A");
    EXPECT_EQ(f.g->CellCache(), "A");
    ASSERT_TRUE(f.combo().isVisible());
    EXPECT_EQ(f.combo().Text(), "A");
    // Once the value passes, the next click leaves, validating once more.
    f.g->OnCellValidate = [&](QObject*, int, int, QString&, bool&) { ++asked; };
    f.combo().SetItemIndex(2);
    f.click(3, 4);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 4));
    EXPECT_EQ(f.g->Cells(2, 2), "C");
}

// A check cell is never edited, whichever road brings the current cell onto it with an editor open
// or about to open: the cell keeps its check text, keys typed there open nothing, and the next text
// cell edits as usual.
TEST(ExGridEditChecks, NoRoadOpensAnEditorOnACheckOrButtonCell) {
    struct Road {
        const char* name;
        int toCol;     // the check or button cell the road reaches in row 2
        int typedCol;  // the text cell of row 2 whose edit the road ended, 0 for none
        std::function<void(Fixture&)> go;
    };
    const std::vector<Road> roads = {
        {"the key press handler moves the cell while the text editor is open", 2, 1,
         [](Fixture& f) {
             f.g->OnKeyPress = [&f](QObject*, QChar& k) {
                 if (k != QChar(13)) return;
                 f.g->SetCol(f.g->Col() + 1);
                 k = QChar(0);
             };
             f.go(1, 2);
             f.type("t/1");
             f.key(Qt::Key_Return);
         }},
        {"the cell is set while the text editor is open", 2, 1,
         [](Fixture& f) {
             f.go(1, 2);
             f.type("t/1");
             f.g->SetCol(2);
         }},
        {"an arrow with the editor always shown", 2, 0,
         [](Fixture& f) {
             f.setOption(plat::goAlwaysShowEditor, true);
             f.go(1, 2);
             f.key(Qt::Key_Right);
         }},
        {"Enter with always-edit navigation", 2, 1,
         [](Fixture& f) {
             f.g->Navigation().SetAlwaysEdit(true);
             f.g->Navigation().SetAdvanceOnEnter(true);
             f.g->Navigation().SetAdvanceAutoEdit(true);
             f.go(1, 2);
             f.type("t/1");
             f.key(Qt::Key_Return);
         }},
        {"a queued F2", 2, 0,
         [](Fixture& f) {
             f.go(2, 2);
             f.g->ShowCellEdit();
             f.key(Qt::Key_F2);
         }},
        {"the text editor open when the cell moves onto a button cell", 4, 3,
         [](Fixture& f) {
             f.go(3, 2);
             f.type("t/1");
             f.g->SetCol(4);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Fixture f(true, true);
        auto& cg = static_cast<TExColumnGrid&>(*f.g);
        f.g->SetColCount(5);
        cg.Columns().Items(2).SetEditor(edDataCheckBox);
        for (int r = 1; r < 6; ++r) {
            f.g->SetCells(2, r, "N");
            f.g->SetCells(4, r, "go");
            f.g->AddButton(4, r, 30, 16, "go", haLeft, vaTop);
        }
        road.go(f);
        QCoreApplication::processEvents();
        ASSERT_EQ(f.g->Col(), road.toCol);
        ASSERT_EQ(f.g->Row(), 2);
        EXPECT_FALSE(f.editorShown());
        EXPECT_FALSE(f.g->EditMode());
        EXPECT_FALSE(f.combo().isVisible());
        if (road.typedCol) EXPECT_EQ(f.g->Cells(road.typedCol, 2), "t/1");
        // Keys typed on the cell change nothing there.
        f.type("abc");
        f.key(Qt::Key_F2);
        f.type("d");
        QCoreApplication::processEvents();
        EXPECT_FALSE(f.editorShown());
        EXPECT_EQ(f.g->Cells(2, 2), "N");
        EXPECT_EQ(f.g->Cells(4, 2), "go");
        // A text cell edits as before: the first key typed there opens its editor.
        f.setOption(plat::goAlwaysShowEditor, false);
        f.g->Navigation().SetAlwaysEdit(false);
        f.g->OnKeyPress = nullptr;
        f.go(3, 3);
        f.type("x1");
        ASSERT_TRUE(f.editorShown());
        f.key(Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.g->Cells(3, 3), "x1");
        for (int r = 1; r < 6; ++r) EXPECT_EQ(f.g->Cells(2, r), "N") << r;
    }
}

namespace {

// The dark pixels of a text in a cell: the left edge of its first letter and the top of that letter's
// stem, relative to the cell.
QPoint textOrigin(const QImage& img, const QRect& cell) {
    const auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 100; };
    int left = -1;
    for (int x = cell.left(); x < cell.right() && left < 0; ++x)
        for (int y = cell.top(); y < cell.bottom(); ++y)
            if (dark(x, y)) {
                left = x;
                break;
            }
    if (left < 0) return {-1, -1};
    int top = -1;
    for (int y = cell.top(); y < cell.bottom() && top < 0; ++y)
        for (int x = left; x < left + 2; ++x)
            if (dark(x, y)) {
                top = y;
                break;
            }
    return QPoint(left, top) - cell.topLeft();
}

}  // namespace

// The text editor opens over the cell without hiding its grid lines, and its text stands where the
// painter draws the cell's text: nothing moves when the edit starts.
TEST(ExGridEditStart, TheTextEditorKeepsTheGridLinesAndTheTextWhereThePainterPutsIt) {
    Fixture f;
    f.g->SetCells(1, 1, "Hg");
    f.g->SetCells(1, 2, "Hg");
    f.go(1, 1);
    f.key(Qt::Key_F2);
    ASSERT_TRUE(f.editorShown());
    f.key(Qt::Key_End);  // nothing selected: the text in its own colours
    QCoreApplication::processEvents();
    const QImage img = f.g->viewport()->grab().toImage();
    const QRect edited = f.g->CellRect(1, 1).toQRect(), painted = f.g->CellRect(1, 2).toQRect();
    ASSERT_EQ(edited.size(), painted.size());
    const QPoint drawn = textOrigin(img, painted);
    ASSERT_NE(drawn, QPoint(-1, -1));
    EXPECT_EQ(textOrigin(img, edited), drawn);
    // The right and bottom lines of the edited cell are those of the cell below it.
    const int midY = edited.height() / 2, midX = edited.width() / 2;
    EXPECT_EQ(img.pixel(edited.right(), edited.top() + midY), img.pixel(painted.right(), painted.top() + midY));
    EXPECT_EQ(img.pixel(edited.left() + midX, edited.bottom()), img.pixel(painted.left() + midX, painted.bottom()));
    EXPECT_EQ(f.editor()->geometry(), edited.adjusted(0, 0, -1, -1));
}

TEST(ExGridEditEnd, AValidateHandlerThatMovesColumnsLeavesTheValueInItsCell) {
    // The handler inserts, removes, moves, swaps or hides columns while the value typed into cell
    // (2, 2) is validated: the value goes into that cell wherever its column now stands, or
    // nowhere when the column went; no other cell changes.
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        QStringList row;  // row 2 by real column afterwards
    };
    const Case cases[] = {
        {"insert before", [](TExStringGrid& g) { g.InsertCols(1, 1); }, {"2", "", "c1r2", "x", "c3r2"}},
        {"remove before", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, {"2", "x", "c3r2"}},
        {"move it right", [](TExStringGrid& g) { g.MoveColumn(2, 3); }, {"2", "c1r2", "c3r2", "x"}},
        {"swap it", [](TExStringGrid& g) { g.SwapColumns(1, 2); }, {"2", "x", "c1r2", "c3r2"}},
        {"hide one before", [](TExStringGrid& g) { g.HideColumn(1); }, {"2", "c1r2", "x", "c3r2"}},
        {"remove it", [](TExStringGrid& g) { g.RemoveCols(2, 1); }, {"2", "c1r2", "c3r2"}},
        {"fewer columns", [](TExStringGrid& g) { g.SetColCount(2); }, {"2", "c1r2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        bool once = false;
        f.g->OnCellValidate = [&](QObject*, int, int, QString&, bool&) {
            if (!std::exchange(once, true)) c.change(*f.g);
        };
        f.click(2, 2);
        f.type("x");
        f.key(Qt::Key_Return);
        QApplication::processEvents();
        QStringList row;
        for (int col = 0; col < f.g->TotalColCount(); ++col) row << f.g->GetCellsEx(col, 2);
        EXPECT_EQ(row, c.row);
    }
}

TEST(ExGridEditEnd, AHandlerThatChangesTheGridWhileTheValueGoesBackWritesOnlyTheEditedCell) {
    // The set-edit-text and colour-selected handlers run while an editor's value goes back into
    // its cell; when they remove, reorder or hide rows or columns or move the current cell, the
    // value goes into the edited cell wherever it now stands, or nowhere when it went.
    struct Change {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } changes[] = {
        {"rows removed above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"its row removed", [](TExStringGrid& g) { g.RemoveRows(3, 1); }},
        {"its row swapped with another", [](TExStringGrid& g) { g.SwapRows(3, 5); }},
        {"its column moved", [](TExStringGrid& g) { g.MoveColumn(2, 3); }},
        {"its column removed", [](TExStringGrid& g) { g.RemoveCols(2, 1); }},
        {"a column before it hidden", [](TExStringGrid& g) { g.HideColumn(1); }},
        {"the current cell moved", [](TExStringGrid& g) { g.SetRow(4); }},
    };
    struct Road {
        TEditorType kind;
        bool colour;  // the value comes from the colour-selected handler, else it is typed
    } roads[] = {{edComboEdit, false}, {edEditBtn, false}, {edCalculatorDropDown, false},
                 {edColorPickerDropDown, true}};
    for (const Road& road : roads) {
        for (const Change& k : changes) {
            SCOPED_TRACE(testing::Message() << k.name << ", editor " << int(road.kind));
            testing_support::RecordingDialogs dialogs;
            Fixture f;
            f.g->SetCells(2, 3, "5");
            TExStringGrid ref;
            ref.SetColCount(4);
            ref.SetRowCount(6);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 6; ++r) ref.SetCells(c, r, f.g->Cells(c, r));
            ref.SetCells(2, 3, "7");
            if (road.colour) ref.SetColors(2, 3, plat::clRed);
            k.change(ref);
            f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) { e = road.kind; };
            bool once = true;
            auto change = [&] {
                if (std::exchange(once, false)) k.change(*f.g);
            };
            if (road.colour) {
                f.g->OnColorSelected = [&](QObject*, int, int, plat::TColor& C, QString& V) {
                    C = plat::clRed;
                    V = "7";
                    change();
                };
            } else {
                f.g->OnSetEditText = [&](QObject*, int, int, const QString&) { change(); };
            }
            f.go(2, 3);
            f.key(Qt::Key_F2);
            ASSERT_TRUE(f.g->EditMode());
            if (road.colour) {
                // A colour chosen: an untouched picker would leave the cell as it was.
                f.g->ColorPickerDropDown()->SetSelectedColor(plat::clBlue);
            } else {
                f.key(Qt::Key_A, Qt::ControlModifier);
                f.type("7");
            }
            (void)f.g->HideInplaceEdit();
            QApplication::processEvents();
            EXPECT_FALSE(once);
            EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(" | ").toStdString();
            ASSERT_EQ(f.g->RowCount(), ref.RowCount());
            ASSERT_EQ(f.g->AllColCount(), ref.AllColCount());
            for (int c = 0; c < ref.AllColCount(); ++c)
                for (int r = 0; r < ref.RowCount(); ++r) {
                    EXPECT_EQ(f.g->Cells(c, r), ref.Cells(c, r)) << c << "," << r;
                    EXPECT_EQ(f.g->Colors(c, r), ref.Colors(c, r)) << c << "," << r;
                }
        }
    }
}

TEST(ExGridEditColumns, AFixedColumnBehindAHiddenOneIsTheOneThatCannotBeEntered) {
    // Column 2's item is fixed and column 1 is hidden: column 2 shows at display 1 and column 3 at
    // display 2. The fixed one is never current; its neighbour is entered and edited.
    Fixture f(true, true);
    auto& g = static_cast<TExColumnGrid&>(*f.g);
    g.Columns().Items(2).SetFixed(true);
    g.HideColumn(1);
    ASSERT_EQ(g.RealColIndex(1), 2);
    EXPECT_TRUE(g.IsFixed(1, 3));
    EXPECT_FALSE(g.IsFixed(2, 3));
    f.go(2, 1);
    f.click(2, 3);
    EXPECT_EQ(std::pair(g.Col(), g.Row()), std::pair(2, 3));
    f.type("x");
    f.key(Qt::Key_Return);
    EXPECT_EQ(g.Cells(3, 3), "x");
    f.click(1, 4);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.Cells(2, 4), "c2r4");
}

TEST(ExGridEditColumns, AMaskedButtonEditorBehindAHiddenColumnTakesItsOwnColumnsMask) {
    // Column 1 is hidden: column 3 shows at display 2. The masked editor of the cell takes the mask
    // of column 3's item, as the plain editor does, not that of another column.
    Fixture f(true, true);
    auto& g = static_cast<TExColumnGrid&>(*f.g);
    g.Columns().Items(2).EditMask = QStringLiteral("LLL;1;_");
    g.Columns().Items(3).EditMask = QStringLiteral("999;1;_");
    g.OnGetEditorType = [](QObject*, int, int, TEditorType& e) { e = edMaskEditBtn; };
    g.HideColumn(1);
    ASSERT_EQ(g.RealColIndex(2), 3);
    f.go(2, 3);
    f.key(Qt::Key_F2);
    ASSERT_TRUE(g.EditMode());
    EXPECT_EQ(g.EditBtn()->EditMask(), QStringLiteral("999;1;_"));
    (void)g.HideInplaceEdit();
}

TEST(ExGridEditStart, ADataCheckKindOnACellWithNoCheckBoxOpensNothingAndLeavesNoEditState) {
    // The kind names a check cell; a cell that has no check box gets no editor, and the grid is
    // left as if none had been asked for: the keys that follow move and edit as usual.
    Fixture f;
    f.g->OnGetEditorType = [](QObject*, int c, int, TEditorType& e) {
        if (c == 2) e = edDataCheckBox;
    };
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "F2");
        f.go(2, 3);
        if (typed)
            f.type("q");
        else
            f.key(Qt::Key_F2);
        EXPECT_FALSE(f.g->EditMode());
        EXPECT_FALSE(f.editorShown());
        for (QWidget* w : f.g->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
        f.key(Qt::Key_Right);
        EXPECT_EQ(f.g->Col(), 3);
        f.type("z");
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.g->Cells(3, 3), "z");
        EXPECT_EQ(f.g->Cells(2, 3), "c2r3");
    }
}

TEST(ExGridEditEnd, AnEditOpenedByTheEditingDoneHandlerStaysOpenAndWritesItsValue) {
    // The editing-done handler opens the next cell's editor; the end of the edit before it must not
    // close that one's edit state, or what the user picks there would be dropped without a word.
    for (TEditorType kind : {edComboEdit, edEditBtn}) {
        SCOPED_TRACE(int(kind));
        Fixture f;
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            e = kind;
            f.items({"A", "B"});
        };
        bool once = true;
        f.g->OnEditingDone = [&](QObject*) {
            if (!std::exchange(once, false)) return;
            f.g->SetCol(3);
            f.g->ShowCellEdit();
        };
        f.go(2, 3);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.g->EditMode());
        (void)f.g->HideInplaceEdit();
        ASSERT_FALSE(once);
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 3));
        EXPECT_TRUE(f.g->EditMode());
        ASSERT_TRUE(f.g->EditCtrl() && f.g->EditCtrl()->isVisible());
        f.key(Qt::Key_A, Qt::ControlModifier);
        f.type("k");
        (void)f.g->HideInplaceEdit();
        QApplication::processEvents();
        EXPECT_EQ(f.g->Cells(3, 3), "k");
        EXPECT_EQ(f.g->Cells(2, 3), "c2r3");
        EXPECT_FALSE(f.g->EditMode());
    }
}

TEST(ExGridEditEnd, AnEditLengthLimitBoundsTypingNotTheTextTheCellHad) {
    // A cell read from a file may hold more than the editor takes: opening and leaving its editor
    // keeps it whole; what is typed into a short cell stops at the limit.
    for (TEditorType kind : {edEditBtn, edNumericEditBtn, edMaskEditBtn, edUnitEditBtn}) {
        SCOPED_TRACE(int(kind));
        Fixture f;
        f.g->SetMaxEditLength(3);
        f.g->SetCells(2, 3, "123456");
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) { e = kind; };
        f.g->SetCells(2, 4, "");
        f.go(2, 4);
        f.key(Qt::Key_F2);
        f.type("98765");
        (void)f.g->HideInplaceEdit();
        EXPECT_EQ(f.g->Cells(2, 4), "987");
        f.go(2, 3);
        f.key(Qt::Key_F2);
        ASSERT_TRUE(f.g->EditMode());
        (void)f.g->HideInplaceEdit();
        EXPECT_EQ(f.g->Cells(2, 3), "123456");
    }
}

TEST(ExGridEditEnd, TheEditCellDoneNoticeNamesTheEditedRowWhereItStandsWhenItArrives) {
    // Between the end of an edit and the arrival of its notice a handler may remove, move or sort
    // rows: the notice names the row that was edited where it now stands, and none when it went.
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        std::vector<std::pair<int, int>> done;
    } cases[] = {
        {"nothing", [](TExStringGrid&) {}, {{2, 3}}},
        {"a row removed above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, {{2, 2}}},
        {"a row inserted above", [](TExStringGrid& g) { g.InsertRows(1, 2); }, {{2, 5}}},
        {"its row swapped", [](TExStringGrid& g) { g.SwapRows(3, 5); }, {{2, 5}}},
        {"its row removed", [](TExStringGrid& g) { g.RemoveRows(3, 1); }, {}},
    };
    for (const Case& c : cases) {
        for (TEditorType kind : {edNormal, edComboEdit}) {
            SCOPED_TRACE(testing::Message() << c.name << ", editor " << int(kind));
            Fixture f;
            f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) { e = kind; };
            std::vector<std::pair<int, int>> done;
            f.g->OnEditingDone = [&](QObject*) { c.change(*f.g); };
            f.g->OnEditCellDone = [&](QObject*, int col, int row) { done.emplace_back(col, row); };
            f.go(2, 3);
            f.key(Qt::Key_F2);
            f.type("x");
            (void)f.g->HideInplaceEdit();
            QCoreApplication::sendPostedEvents(f.g);
            EXPECT_EQ(done, c.done);
        }
    }
}

TEST(ExGridEditEnd, ASwapWhoseEditEndRemovesARowOrColumnSwapsTheRecordsItWasAskedFor) {
    // A swap ends the open edit first: the typed text goes into a cell with a scroll bar, whose
    // change asks the cell's shown text and colour, and that handler removes the first row or
    // column. The swap goes on with the records it was asked for, where they now stand.
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change, swap;
        std::vector<std::pair<int, int>> probe;  // display col, row
        std::vector<QString> expected;
    } cases[] = {
        {"rows, the first row removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); },
         [](TExStringGrid& g) { g.SwapRows(3, 5); }, {{1, 1}, {1, 2}, {1, 3}, {1, 4}},
         {"c1r2", "c1r5", "c1r4", "c1r3"}},
        {"columns, the first column removed", [](TExStringGrid& g) { g.RemoveCols(1, 1); },
         [](TExStringGrid& g) { g.SwapColumns(2, 3); }, {{1, 1}, {2, 1}, {1, 4}, {2, 4}},
         {"c3r1", "c2r1", "c3r4", "c2r4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs dialogs;
        bool armed = false;
        Fixture f;
        const auto fire = [&] {
            if (std::exchange(armed, false)) c.change(*f.g);
        };
        f.g->AddScrollBar(2, 2, true);
        f.g->OnGetDisplText = [&](QObject*, int, int, QString&) { fire(); };
        f.g->OnGetCellColor = [&](QObject*, int, int, auto, QBrush&, QFont&) { fire(); };
        f.go(2, 2);  // off the probed cells
        f.key(Qt::Key_F2);
        f.type("x");
        ASSERT_TRUE(f.g->EditMode());
        armed = true;
        EXPECT_NO_THROW(c.swap(*f.g));
        const bool fired = !armed;
        armed = false;
        QApplication::processEvents();
        ASSERT_TRUE(fired) << "the edit's end asked neither handler";
        EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(" | ").toStdString();
        for (size_t i = 0; i < c.probe.size(); ++i) {
            const auto [col, row] = c.probe[i];
            EXPECT_EQ(f.g->Cells(col, row), c.expected[i]) << "cell " << col << "," << row;
        }
        f.g->OnGetDisplText = nullptr;
        f.g->OnGetCellColor = nullptr;
    }
}

TEST(ExGridEditEnd, ARemovalOrHidingAskedByAValidationKeepsTheRecordsAHandlerMoved) {
    // The validation of the typed text removes or hides a row of its own; the editor's end inside
    // that change reaches the editing-done handler, which removes the first row. Whatever the
    // change then does, the record that handler removed is the only one gone, besides the one asked
    // for: no other record goes or hides in its place.
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        std::vector<QString> kept;  // records in column 1 neither the change nor the handler takes
    } cases[] = {
        {"removal", [](TExStringGrid& g) { g.RemoveRows(4, 1); }, {"c1r2", "c1r3", "c1r5"}},
        {"hiding",
         [](TExStringGrid& g) {
             g.SetSelection({1, 1, 3, 3});
             g.HideUnSelectedRows();
         },
         {"c1r2", "c1r3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs dialogs;
        bool validating = true, removing = true;
        Fixture f;
        f.g->OnCellValidate = [&](QObject*, int, int, QString&, bool& valid) {
            valid = true;
            if (std::exchange(validating, false)) c.change(*f.g);
        };
        f.g->OnEditingDone = [&](QObject*) {
            if (!validating && std::exchange(removing, false)) f.g->RemoveRows(1, 1);
        };
        f.go(2, 2);
        f.key(Qt::Key_F2);
        f.type("x");
        f.key(Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_FALSE(validating);
        ASSERT_FALSE(removing) << "the edit's end inside the change reached no editing-done handler";
        EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(" | ").toStdString();
        QStringList shown;
        for (int r = 1; r < f.g->RowCount(); ++r) shown << f.g->Cells(1, r);
        EXPECT_FALSE(shown.contains("c1r1")) << shown.join(' ').toStdString();
        for (const QString& kept : c.kept)
            EXPECT_TRUE(shown.contains(kept)) << kept.toStdString() << " went: " << shown.join(' ').toStdString();
        f.g->OnCellValidate = nullptr;
        f.g->OnEditingDone = nullptr;
    }
}

TEST(ExGridEditEnd, HideCellEditWhileTheTextEditorIsOpenLeavesThatEditWhole) {
    // The public end of a special editor: with the text editor open instead there is no special
    // editor to end, and the text edit goes on to store what is typed.
    Fixture f;
    f.go(2, 3);
    f.type("ab");
    ASSERT_TRUE(f.editorShown());
    (void)f.g->HideCellEdit();
    EXPECT_TRUE(f.g->EditMode());
    f.type("c");
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->Cells(2, 3), "abc");
    EXPECT_FALSE(f.g->EditMode());
}

TEST(ExGridEditRandom, HandlersThatTakeTheEditedCellAgainstAPlainGrid) {
    // A grid with a hidden row and a hidden column; an editor of a random kind opens on a random
    // cell, and one handler, while the editor is chosen, filled or written back, takes that cell
    // from under it (rows or columns removed, inserted, swapped or hidden before it, or the current
    // cell moved). The grid must end as a plain grid that got the same change: nothing of the edit
    // in it when the cell was taken before the editor showed, the typed value in the edited cell
    // wherever it now stands when taken as the value went back. Seeded; the seed is printed.
    const uint32_t seed = 0x5EED133Du;
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    enum Phase { Kind, Prop, Text, WriteBack };
    const TEditorType startKinds[] = {edComboList, edComboEdit, edSpinEdit, edEditBtn, edUnitEditBtn,
                                      edCheckBox, edButton, edDateEdit, edRichEdit, edMemoDropDown};
    const TEditorType backKinds[] = {edComboEdit, edEditBtn, edCalculatorDropDown};
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round);
        testing_support::RecordingDialogs dialogs;
        Fixture f;
        f.g->SetColCount(6);
        f.g->SetRowCount(8);
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 8; ++r) f.g->SetCells(c, r, QStringLiteral("%1.%2").arg(c).arg(r));
        TExStringGrid ref;
        ref.SetColCount(6);
        ref.SetRowCount(8);
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 8; ++r) ref.SetCells(c, r, f.g->Cells(c, r));
        const int hiddenCol = pick(1, 5), hiddenRow = pick(1, 7);
        for (TExStringGrid* g : {f.g, &ref}) {
            g->HideRow(hiddenRow);
            g->HideColumn(hiddenCol);
        }
        const Phase phase = Phase(pick(0, 3));
        const TEditorType kind = phase == WriteBack ? backKinds[pick(0, 2)] : startKinds[pick(0, 9)];
        const int col = pick(1, f.g->ColCount() - 1), row = pick(1, f.g->RowCount() - 1);
        const int real = f.g->RealColIndex(col);
        // The change, in the indexes both grids share.
        // Each one takes the cell: it moves or goes, or the current cell leaves it.
        int what = pick(0, 6);
        if (what == 4 && row == 1) what = 2;
        int a = 0, b = 0;
        switch (what) {
            case 0: a = pick(1, row); break;                                       // remove its row or one above
            case 1: a = pick(1, row); break;                                       // insert a row at or above it
            case 2: do a = pick(1, f.g->RowCount() - 1); while (a == row); break;  // swap its row
            case 3: a = pick(1, real); break;                                      // remove its column or one before
            case 4: a = pick(1, row - 1); break;                                   // hide a row above it
            case 5: do a = pick(1, f.g->RowCount() - 1); while (a == row); break;  // move the current row
            default: do b = pick(1, f.g->ColCount() - 1); while (b == col); break; // move the current column
        }
        auto change = [&](TExStringGrid& g, bool model) {
            switch (what) {
                case 0: g.RemoveRows(a, 1); break;
                case 1: g.InsertRows(a, 1); break;
                case 2: g.SwapRows(row, a); break;
                case 3: g.RemoveCols(a, 1); break;
                case 4: g.HideRow(a); break;
                case 5: if (!model) g.SetRow(a); break;
                default: if (!model) g.SetCol(b); break;
            }
        };
        const bool typed = pick(0, 1) == 1;
        SCOPED_TRACE(testing::Message() << "phase " << int(phase) << ", kind " << int(kind) << ", cell " << col << ","
                                        << row << ", change " << what << " " << a << " " << b << ", hidden "
                                        << hiddenCol << "," << hiddenRow << (typed ? ", typed" : ", F2"));
        bool once = true;
        auto fire = [&] {
            if (std::exchange(once, false)) change(*f.g, false);
        };
        f.g->OnGetEditorType = [&](QObject*, int, int, TEditorType& e) {
            e = kind;
            f.items({"A", "B"});
            if (phase == Kind) fire();
        };
        if (phase == Prop) f.g->OnGetEditorProp = [&](QObject*, int, int, TEditLink*) { fire(); };
        if (phase == Text) f.g->OnGetEditText = [&](QObject*, int, int, QString&) { fire(); };
        if (phase == WriteBack) f.g->OnSetEditText = [&](QObject*, int, int, const QString&) { fire(); };
        f.go(col, row);
        if (phase == WriteBack) {
            f.key(Qt::Key_F2);
            ASSERT_TRUE(f.g->EditMode());
            f.key(Qt::Key_A, Qt::ControlModifier);
            f.type("7");
            ref.SetCells(real, row, "7");
        } else if (typed) {
            f.type("7");
        } else {
            f.key(Qt::Key_F2);
        }
        (void)f.g->HideInplaceEdit();
        QApplication::processEvents();
        if (once) continue;  // this road asks no such handler
        change(ref, true);
        EXPECT_FALSE(f.g->EditMode());
        EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(" | ").toStdString();
        ASSERT_EQ(f.g->RowCount(), ref.RowCount());
        ASSERT_EQ(f.g->TotalColCount(), ref.TotalColCount());
        for (int c = 0; c < ref.TotalColCount(); ++c)
            for (int r = 0; r < ref.RowCount(); ++r) EXPECT_EQ(f.g->Cells(c, r), ref.Cells(c, r)) << c << "," << r;
        // The hidden row's record kept its texts.
        f.g->UnHideRowsAll();
        ref.UnHideRowsAll();
        ASSERT_EQ(f.g->RowCount(), ref.RowCount());
        for (int c = 0; c < ref.TotalColCount(); ++c)
            for (int r = 0; r < ref.RowCount(); ++r) EXPECT_EQ(f.g->Cells(c, r), ref.Cells(c, r)) << c << "," << r;
    }
}
