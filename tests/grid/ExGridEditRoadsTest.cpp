// The roads an open edit may end by besides its own keys: a click on another cell, the wheel, the
// cursor moved in code, the focus leaving the grid, the window losing and regaining the activation.
// Each one validates the value, and a refused value stays out of the cell.
#include "grid/ExEditBalloon.h"
#include "platform/FocusNotices.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "platform/Controls.h"
#include "platform/InplaceEdit.h"
#include "platform/Timer.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

// The platform's timers tick only when a test fires them: a released key reaches its control's
// key-up when the test delivers it, not after however long a loaded machine took to get there.
struct ManualTimers {
    const bool was = plat::TTimer::Manual();
    ManualTimers() { plat::TTimer::SetManual(true); }
    ~ManualTimers() { plat::TTimer::SetManual(was); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;
};

// A shown grid of 6 columns and 8 rows with goEditing, an undo list, a button beside it, the cells
// focused, and a validation handler that refuses "bad".
struct Fixture {
    ManualTimers manual;
    QWidget form;
    TExStringGrid* g;
    QPushButton* other;
    TExGridUndoRedo undo;
    int changes = 0;
    int asked = 0;
    Fixture() : g(new TExStringGrid(&form)), other(new QPushButton("other", &form)) {
        form.resize(620, 360);
        g->setGeometry(0, 0, 580, 300);
        other->setGeometry(0, 320, 80, 30);
        g->SetColCount(6);
        g->SetRowCount(8);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        for (int c = 1; c < 6; ++c)
            for (int r = 1; r < 8; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        g->SetUndoRedo(&undo);
        g->SetInvalidEntryText("Not that");
        g->OnCellsChanged = [this](QObject*, const plat::TGridRect&) { ++changes; };
        g->OnCellValidate = [this](QObject*, int, int, QString& v, bool& valid) {
            ++asked;
            valid = v != "bad";
        };
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // A key pressed and released into whatever has the focus, then the key-up its control reports
    // for the release. As a keyboard gives it, the notices the press posted come before the
    // release; with NoticesFirst false the key-up comes first and the notices wait.
    template <typename K>
    void stroke(K k, bool NoticesFirst = true) {
        QWidget* w = focus();
        ASSERT_NE(w, nullptr);
        QTest::keyPress(w, k);
        if (NoticesFirst) QApplication::processEvents();
        QWidget* now = focus();
        QTest::keyRelease(now ? now : w, k);
        for (QWidget* c : form.findChildren<QWidget*>())
            if (auto* control = dynamic_cast<plat::TControl*>(c)) control->KeyUpTimer().Fire();
    }
    void key(int k) { stroke(Qt::Key(k)); }
    void type(const QString& s) {
        for (QChar c : s) stroke(c.toLatin1());
    }
    QPoint centre(int col, int row) const {
        const plat::TRect r = g->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void click(int col, int row) { QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centre(col, row)); }
    void wheel(int notches) {
        const QPoint at = centre(1, 1);
        QWheelEvent e(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &e);
    }
    void useTabs() {
        plat::TGridOptions o = g->Options();
        o.include(plat::goTabs);
        g->SetOptions(o);
    }
    bool editorShown() const { return g->InplaceEditor() && g->InplaceEditor()->isVisible(); }
    std::pair<int, int> cursor() const { return {g->Col(), g->Row()}; }
};

}  // namespace

// Whatever road leaves the edited cell, "bad" is refused: the cell keeps its text, the cursor and the
// open editor stay, no undo entry and no change notice; a good value on the same road is stored.
TEST(ExGridEditRoads, EveryRoadAwayFromTheCellValidates) {
    struct Road {
        const char* name;
        std::function<void(Fixture&)> leave;
        std::optional<std::pair<int, int>> away;  // where an accepted edit takes the cursor, if it says
        bool tabs = false;                        // the road needs Tab to move between cells
        int acceptedUndo = 1;                     // undo entries an accepted edit and its road leave
    };
    const auto pressAt = [](Fixture& f, QPoint at) { QTest::mouseClick(f.g->viewport(), Qt::LeftButton, {}, at); };
    const Road roads[] = {
        {"click on another cell", [](Fixture& f) { f.click(3, 5); }, std::pair(3, 5)},
        {"a wheel notch", [](Fixture& f) { f.wheel(1); }, std::pair(2, 6)},
        {"SetRow in code", [](Fixture& f) { f.g->SetRow(6); }, std::pair(2, 6)},
        {"Up", [](Fixture& f) { f.key(Qt::Key_Up); }, std::pair(2, 2)},
        {"Tab", [](Fixture& f) { f.key(Qt::Key_Tab); }, std::pair(3, 3), true},
        // Presses that take the cursor nowhere, or not through the cell's selection.
        {"a column header press", [](Fixture& f) { f.click(4, 0); }, {}},
        {"a row header press", [](Fixture& f) { f.click(0, 5); }, {}},
        {"a press on another row's cell button",
         [pressAt](Fixture& f) {
             f.g->AddButton(4, 6, 40, 18, "Go", haLeft, vaTop);
             pressAt(f, f.g->CellButtonRect(4, 6).toQRect().center());
         },
         {}},
        {"a press on another row's radio option",
         [pressAt](Fixture& f) {
             f.g->AddRadio(4, 6, 0, -1, {"x", "y"});
             const QRect r = f.g->CellRect(4, 6).toQRect();
             pressAt(f, QPoint(r.left() + 8, r.top() + 6));
         },
         {}},
        {"a press on a node glyph",
         [pressAt](Fixture& f) {
             f.g->AddNode(5, 2);
             const QRect r = f.g->CellRect(0, 5).toQRect();
             pressAt(f, QPoint(r.left() + 10, r.center().y()));
         },
         {}},
        {"a press on another row's check box",
         [](Fixture& f) {
             f.g->AddCheckBox(4, 6, false, false);
             f.click(4, 6);
         },
         {},
         false,
         2},  // the edit, then the box the press toggles
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        {
            Fixture f;
            if (road.tabs) f.useTabs();
            f.click(2, 3);
            f.type("bad");
            ASSERT_TRUE(f.editorShown());
            road.leave(f);
            EXPECT_EQ(f.g->Cells(2, 3), "c2r3");
            EXPECT_EQ(f.cursor(), std::make_pair(2, 3));
            EXPECT_TRUE(f.editorShown());
            EXPECT_EQ(f.asked, 1);
            EXPECT_EQ(f.undo.Items().Count(), 0);
            EXPECT_EQ(f.changes, 0);
            EXPECT_TRUE(f.g->Editing());  // the next try validates again
            for (int c = 1; c < 6; ++c)
                for (int r = 1; r < 8; ++r) EXPECT_NE(f.g->GridCells(c, r), "bad") << c << "," << r;
        }
        Fixture f;
        if (road.tabs) f.useTabs();
        f.click(2, 3);
        f.type("good");
        road.leave(f);
        EXPECT_EQ(f.g->Cells(2, 3), "good");
        if (road.away) EXPECT_EQ(f.cursor(), *road.away);
        EXPECT_EQ(f.asked, 1);
        EXPECT_EQ(f.undo.Items().Count(), road.acceptedUndo);
        EXPECT_EQ(f.changes, 1);
    }
}

// Ten wheel notches in one turn: the first is refused and puts the cell's own text back in the
// editor, which the next notches then carry away; "bad" never reaches the cell on the way.
TEST(ExGridEditRoads, TenWheelNotchesNeverStoreARefusedValue) {
    Fixture f;
    std::vector<QString> seen;
    f.g->OnCellsChanged = [&](QObject*, const plat::TGridRect&) { seen.push_back(f.g->Cells(2, 3)); };
    f.click(2, 3);
    f.type("bad");
    f.wheel(10);
    EXPECT_EQ(f.g->Cells(2, 3), "c2r3");
    // The refused text stays in the editor, so every notch asks again and is refused again.
    EXPECT_EQ(f.asked, 10);
    EXPECT_EQ(f.g->InplaceEditor()->Text(), "bad");
    EXPECT_EQ(f.undo.Items().Count(), 0);
    EXPECT_TRUE(seen.empty());
}

// The focus going to another control refuses "bad": the editor is open again on the edited cell
// with what was typed and the tip, the cell keeping its old text; an accepted value is stored and
// the editor closes.
TEST(ExGridEditRoads, FocusLeavingTheGridValidates) {
    {
        Fixture f;
        f.click(2, 3);
        f.type("bad");
        f.other->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(f.g->Cells(2, 3), "c2r3");
        EXPECT_EQ(f.cursor(), std::make_pair(2, 3));
        ASSERT_TRUE(f.editorShown());
        EXPECT_EQ(f.g->InplaceEditor()->Text(), "bad");
        EXPECT_EQ(f.focus(), f.g->InplaceEditor());
        ASSERT_TRUE(f.g->InvalidEntryBalloon());
        EXPECT_TRUE(f.g->InvalidEntryBalloon()->isVisible());
        EXPECT_EQ(f.asked, 1);
        EXPECT_EQ(f.changes, 0);
        // The edit goes on and validates again.
        f.key(Qt::Key_Backspace);
        f.type("ok");
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.asked, 2);
        EXPECT_FALSE(f.editorShown());
    }
    Fixture f;
    f.click(2, 3);
    f.type("fine");
    f.other->setFocus(Qt::MouseFocusReason);
    // Moved outside any event: the validation is told once asked for.
    ASSERT_TRUE(plat::focusNotices::TellWaiting());
    EXPECT_EQ(f.g->Cells(2, 3), "fine");
    EXPECT_FALSE(f.editorShown());
    EXPECT_EQ(f.focus(), f.other);
    EXPECT_EQ(f.asked, 1);
}

// Another window activated and this one activated again: the edit is still open where it was and
// goes on with the next key.
TEST(ExGridEditRoads, EditSurvivesAChangeOfTheActiveWindow) {
    Fixture f;
    f.click(2, 4);
    f.type("W");
    ASSERT_TRUE(f.editorShown());
    QWidget second;
    second.resize(200, 100);
    second.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&second));
    QApplication::setActiveWindow(&second);
    EXPECT_TRUE(f.editorShown());
    QApplication::setActiveWindow(&f.form);
    EXPECT_TRUE(f.editorShown());
    EXPECT_EQ(f.focus(), f.g->InplaceEditor());
    f.type("V");
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->Cells(2, 4), "WV");
    EXPECT_EQ(f.asked, 1);
}

namespace {

// Column 1 names each record ("c1r<row it was made in>"): the text of column Col in the record
// of that name, wherever the record now stands; empty when it went.
QString inRecord(const TExStringGrid& g, int Col, int MadeIn) {
    for (int r = 0; r < g.RowCount(); ++r)
        if (g.Cells(1, r) == QStringLiteral("c1r%1").arg(MadeIn)) return g.Cells(Col, r);
    return QString();
}

// Column 2 of every record as it was made: nothing else changed but what the test names.
std::vector<QString> column2(const TExStringGrid& g) {
    std::vector<QString> out;
    for (int made = 1; made < 8; ++made) out.push_back(inRecord(g, 2, made));
    return out;
}

void listCombosInColumn2(Fixture& f) {
    f.g->OnGetEditorType = [&f](QObject*, int ACol, int, TEditorType& e) {
        if (ACol != 2) return;
        e = edComboList;
        f.g->ClearComboString();
        for (const char* item : {"alpha", "beta", "gamma"}) f.g->AddComboString(item);
    };
}

}  // namespace

// A list combo open while the rows change under it (a sort, a lower row count, rows removed above
// it): the edit ends first, as a focus loss ends it, and its item lands in its own record only,
// neither in another at once nor with the Enter that follows.
TEST(ExGridEditRoads, AnOpenComboNeverWritesIntoAnotherRecordWhenTheRowsChange) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    };
    const Case cases[] = {
        {"sort in code", [](TExStringGrid& g) { g.Sort(1, sdDescending); }},
        {"RowCount made 3", [](TExStringGrid& g) { g.SetRowCount(3); }},
        {"RemoveRows above", [](TExStringGrid& g) { g.RemoveRows(1, 2); }},
        {"InsertRows above", [](TExStringGrid& g) { g.InsertRows(1, 2); }},
        {"a row moved", [](TExStringGrid& g) { g.MoveRow(5, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        listCombosInColumn2(f);
        const std::vector<QString> before = column2(*f.g);
        f.g->SetCol(2);
        f.g->SetRow(5);
        f.key(Qt::Key_F2);
        TGridCombo* combo = f.g->EditCombo();
        ASSERT_TRUE(combo && combo->isVisible());
        combo->setCurrentIndex(1);
        c.change(*f.g);
        EXPECT_FALSE(combo->isVisible()) << "the edit ended with the change";
        f.key(Qt::Key_Return);
        QApplication::processEvents();
        std::vector<QString> want = before;
        want[4] = "beta";  // the record made in row 5 was edited
        std::vector<QString> after = column2(*f.g);
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i].isEmpty()) after[i] = want[i];  // a record that went
        EXPECT_EQ(after, want);
        for (int r = 0; r < f.g->RowCount(); ++r)
            if (f.g->Cells(1, r) != "c1r5") EXPECT_NE(f.g->Cells(2, r), "beta") << r;
        EXPECT_TRUE(f.g->Col() < f.g->ColCount() && f.g->Row() < f.g->RowCount());
    }
}

// An edit-done handler that removes the row whose first cell a Tab emptied; always-edit opens
// column 2's list combo on the Tab's key-up. Whether that key-up comes before the posted edit-done
// notice or after it, nothing reaches the record that moves into the removed row: a combo open on
// the removed row ends without writing, and the Enter after it stores nothing. A key-up after the
// notice opens the combo of the record now at the cursor, as a Tab onto that record would.
TEST(ExGridEditRoads, EditDoneThatRemovesTheRowUnderAnOpenCombo) {
    for (const bool keyUpFirst : {true, false}) {
        SCOPED_TRACE(keyUpFirst ? "key-up before the notice" : "notice before the key-up");
        Fixture f;
        listCombosInColumn2(f);
        f.useTabs();
        f.g->Navigation().SetAlwaysEdit(true);
        f.g->OnEditCellDone = [&f](QObject*, int, int ARow) {
            if (ARow < f.g->RowCount() && f.g->Cells(1, ARow).isEmpty()) f.g->RemoveRows(ARow, 1);
        };
        const std::vector<QString> before = column2(*f.g);
        f.g->SetCol(1);
        f.g->SetRow(4);
        f.key(Qt::Key_F2);
        f.key(Qt::Key_End);
        for (int i = 0; i < 4; ++i) f.key(Qt::Key_Backspace);
        if (keyUpFirst) {
            f.stroke(Qt::Key_Tab, false);
            TGridCombo* combo = f.g->EditCombo();
            ASSERT_TRUE(combo && combo->isVisible()) << "the combo opens on the emptied row";
            ASSERT_EQ(f.cursor(), std::make_pair(2, 4));
            ASSERT_TRUE(f.g->Cells(1, 4).isEmpty());
            QApplication::processEvents();
            EXPECT_FALSE(combo->isVisible()) << "the edit ended with its row";
            f.key(Qt::Key_Return);
        } else {
            f.key(Qt::Key_Tab);
            TGridCombo* combo = f.g->EditCombo();
            EXPECT_TRUE(combo && combo->isVisible());
            EXPECT_EQ(f.cursor(), std::make_pair(2, 4));
            EXPECT_EQ(f.g->Cells(1, 4), "c1r5");
        }
        QApplication::processEvents();
        EXPECT_EQ(f.g->RowCount(), 7);
        std::vector<QString> after = column2(*f.g);
        after[3] = before[3];  // the removed record
        EXPECT_EQ(after, before);
    }
}

// A combo edit that a change of the rows ends reports its edit done, if at all, for its own record
// where it now stands: never for the row another record stands in by then, which an edit-done
// handler that removes rows whose first cell is empty would remove.
TEST(ExGridEditRoads, AComboEditTheRowsChangeEndReportsNoEditDoneForAnotherRecord) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    };
    const Case cases[] = {
        {"the edited row removed", [](TExStringGrid& g) { g.RemoveRows(4, 1); }},
        {"sorted", [](TExStringGrid& g) { g.Sort(1, sdDescending); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        listCombosInColumn2(f);
        f.g->SetCells(1, 5, QString());
        QStringList named;  // the record each edit-done notice names
        f.g->OnEditCellDone = [&](QObject*, int, int ARow) {
            named << (ARow >= 0 && ARow < f.g->RowCount() ? f.g->Cells(1, ARow) : QStringLiteral("none"));
            if (ARow < f.g->RowCount() && f.g->Cells(1, ARow).isEmpty()) f.g->RemoveRows(ARow, 1);
        };
        f.g->SetCol(2);
        f.g->SetRow(4);
        f.key(Qt::Key_F2);
        TGridCombo* combo = f.g->EditCombo();
        ASSERT_TRUE(combo && combo->isVisible());
        c.change(*f.g);
        EXPECT_FALSE(combo->isVisible());
        const int rows = f.g->RowCount();
        QApplication::processEvents();
        for (const QString& n : named) EXPECT_EQ(n, "c1r4");
        EXPECT_EQ(f.g->RowCount(), rows) << "no record removed for an edit it never had";
    }
}

// A validation handler that removes or inserts rows: the accepted value goes into the edited
// record where it now stands, or nowhere when that record went.
TEST(ExGridEditRoads, ValidationHandlerThatChangesTheRows) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        int gone;  // the record made in this row went (-1: none)
    };
    const Case cases[] = {
        {"a row above removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, 1},
        {"two rows inserted above", [](TExStringGrid& g) { g.InsertRows(2, 2); }, -1},
        {"the edited row removed", [](TExStringGrid& g) { g.RemoveRows(5, 1); }, 5},
        {"sorted", [](TExStringGrid& g) { g.Sort(1, sdDescending); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.g->OnCellValidate = [&](QObject*, int, int, QString&, bool&) { c.change(*f.g); };
        const std::vector<QString> before = column2(*f.g);
        f.g->SetCol(2);
        f.g->SetRow(5);
        f.type("new");
        f.key(Qt::Key_Return);
        std::vector<QString> expected = before;
        expected[4] = "new";
        if (c.gone > 0) expected[size_t(c.gone - 1)] = QString();
        std::vector<QString> after = column2(*f.g);
        EXPECT_EQ(after, expected);
        for (int r = 0; r < f.g->RowCount(); ++r)
            if (f.g->Cells(1, r) != "c1r5") EXPECT_NE(f.g->Cells(2, r), "new") << r;
    }
}

// Rows changed by the program while a text edit is open: the typed text, never validated, stays
// out of every record, and the edited record keeps its text.
TEST(ExGridEditRoads, RowsChangedUnderAnOpenTextEditKeepNoUnvalidatedText) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    };
    const Case cases[] = {
        {"a row hidden above", [](TExStringGrid& g) { g.HideRow(1); }},
        {"a row removed above", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"rows inserted above", [](TExStringGrid& g) { g.InsertRows(1, 2); }},
        {"sorted", [](TExStringGrid& g) { g.Sort(1, sdDescending); }},
        {"two rows swapped", [](TExStringGrid& g) { g.SwapRows(2, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::vector<QString> before = column2(*f.g);
        f.click(2, 5);
        f.type("typed");
        ASSERT_TRUE(f.editorShown());
        c.change(*f.g);
        f.key(Qt::Key_Escape);
        QApplication::processEvents();
        std::vector<QString> after = column2(*f.g);
        // The record made in row 1 is out of sight when its row went or was hidden.
        if (std::string(c.name).starts_with("a row")) after[0] = before[0];
        EXPECT_EQ(after, before);
        for (int r = 0; r < f.g->RowCount(); ++r) EXPECT_NE(f.g->Cells(2, r), "typed") << r;
        EXPECT_EQ(f.asked, 0);
        EXPECT_EQ(f.undo.Items().Count(), 0);
    }
}

// Enter with the advance on: the editor lands on the next cell, and an edit-done handler of the
// cell just left then writes into the cell the editor stands on. The editor shows that text, and
// leaving it without typing writes nothing and reports no edit; typed text is written.
TEST(ExGridEditRoads, TheAdvancedEditorShowsWhatAnEditDoneHandlerWroteAndWritesOnlyWhatIsTyped) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed into the landed editor" : "moved on without typing");
        Fixture f;
        f.g->Navigation().SetAdvanceOnEnter(true);
        f.g->OnEditCellDone = [&](QObject*, int ACol, int ARow) {
            if (ACol == 2 && ARow == 3) f.g->SetCells(3, 3, QStringLiteral("handler"));
        };
        f.g->SetCol(2);
        f.g->SetRow(3);
        f.key(Qt::Key_F2);
        f.type("x");
        f.key(Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(f.cursor(), std::make_pair(3, 3));
        ASSERT_TRUE(f.editorShown());
        EXPECT_EQ(f.g->InplaceEditor()->Text(), "handler");
        const int changes = f.changes, asked = f.asked;
        if (typed) f.type("!");
        f.key(Qt::Key_Return);
        QApplication::processEvents();
        // The landed editor holds its text selected: what is typed replaces it.
        EXPECT_EQ(f.g->Cells(3, 3), typed ? "!" : "handler");
        // An edit is reported (validated, a change notice) only for what was typed.
        EXPECT_EQ(f.asked > asked, typed);
        EXPECT_EQ(f.changes > changes, typed);
    }
}
