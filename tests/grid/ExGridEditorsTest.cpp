// The grid's cell editors as a user meets them: keys typed into the default text editor, the
// combo box, the spin edit, the check box and the push button, on a shown and focused grid.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "platform/Error.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A 4 x 5 grid with one fixed row and column in an active window, editing on; every cell of
// column 1 and 2 gets the kind the test sets.
struct EditGrid {
    QWidget host;
    TExStringGrid* g;
    QPushButton* button;
    testing_support::RecordingBeeps beeps;
    TEditorType kind = edNormal;
    int validations = 0, editingDone = 0;

    EditGrid() {
        host.resize(520, 260);
        g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 480, 200);
        button = new QPushButton("OK", &host);
        button->setGeometry(0, 220, 80, 30);
        g->SetColCount(4);
        g->SetRowCount(5);
        g->SetFixedCols(1);
        g->SetFixedRows(1);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [this](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1 || ACol == 2) E = kind;
        };
        g->OnCellValidate = [this](QObject*, int, int, QString&, bool&) { ++validations; };
        g->OnEditingDone = [this](QObject*) { ++editingDone; };
        host.show();
        host.activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(&host));
        g->setFocus();
        QApplication::processEvents();
    }
    // Opens the editor on a cell with F2.
    void open(int ACol, int ARow, const QString& Text = QString()) {
        g->SetCells(ACol, ARow, Text);
        g->FocusCell(ACol, ARow);
        g->setFocus();
        QApplication::processEvents();
        key(Qt::Key_F2);
    }
    TExInplaceEdit* ed() const { return g->NormalEdit(); }
    // A key pressed and released into whatever has the focus; the release is delivered at once.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = QString()) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyPress(w, Qt::Key(k), m);
        if (text.isEmpty() || k != 0) {
        }
        QWidget* now = QApplication::focusWidget();
        QTest::keyRelease(now ? now : w, Qt::Key(k), m);
        if (auto* e = dynamic_cast<TExInplaceEdit*>(now)) e->FlushKeyUp();
        if (ed()) ed()->FlushKeyUp();
        QApplication::processEvents();
    }
    void type(const QString& s) {
        for (QChar c : s) {
            QWidget* w = QApplication::focusWidget();
            ASSERT_NE(w, nullptr);
            QTest::keyClick(w, c.toLatin1());
            if (ed()) ed()->FlushKeyUp();
        }
        QApplication::processEvents();
    }
};

}  // namespace

TEST(ExGridEditors, OwnersMustBeStringGrids) {
    QWidget notAGrid;
    EXPECT_THROW(TGridCombo{&notAGrid}, plat::EInvalidCast);
    EXPECT_THROW(TGridSpin{&notAGrid}, plat::EInvalidCast);
    EXPECT_THROW(TGridCheckBox{&notAGrid}, plat::EInvalidCast);
    EXPECT_THROW(TGridButton{&notAGrid}, plat::EInvalidCast);
    TExStringGrid g;
    EXPECT_NO_THROW(TGridCheckBox{&g});
}

TEST(ExGridEditors, LookupCompletesFromTheList) {
    EditGrid e;
    e.g->SetLookup(true);
    e.g->SetLookupItems({"Abc", "abd"});
    e.open(1, 1);
    ASSERT_NE(e.ed(), nullptr);
    ASSERT_TRUE(e.ed()->isVisible());
    const QRect cell = e.g->CellRect(1, 1).toQRect();
    EXPECT_EQ(e.ed()->geometry().left(), cell.left());
    EXPECT_LE(e.ed()->geometry().right(), cell.right());
    e.type("a");
    EXPECT_LE(e.ed()->geometry().right(), cell.right());
    EXPECT_EQ(e.ed()->EditText(), "abc");
    EXPECT_EQ(e.ed()->SelText(), "bc");
    e.type("b");
    EXPECT_EQ(e.ed()->EditText(), "abc");
    EXPECT_EQ(e.ed()->SelText(), "c");
    e.key(Qt::Key_Backspace);  // the completed tail goes and nothing comes back
    EXPECT_EQ(e.ed()->EditText(), "ab");
    e.key(Qt::Key_Home);  // the caret at 0 completes nothing
    EXPECT_EQ(e.ed()->EditText(), "ab");
    EXPECT_EQ(e.ed()->SelLength(), 0);
}

// A letter typed inside the cell's text edits it: even where the part before the caret starts a
// look-up item, nothing completes over the characters after the caret, and Enter stores them.
TEST(ExGridEditors, LookupKeepsTheTextAfterTheCaret) {
    for (const TEditorType kind : {edNormal, edComboEdit, edEditBtn}) {
        SCOPED_TRACE(int(kind));
        EditGrid e;
        e.kind = kind;
        e.g->SetLookup(true);
        e.g->SetLookupItems({"zebra"});
        e.open(1, 1, "abc");
        ASSERT_TRUE(e.g->EditMode());
        e.key(Qt::Key_Home);
        e.type("z");
        e.key(Qt::Key_Return);
        EXPECT_EQ(e.g->Cells(1, 1), "zabc");
    }
}

TEST(ExGridEditors, LengthLimitDropsSilentlyYetEnterValidates) {
    EditGrid e;
    e.g->SetMaxEditLength(5);
    e.open(1, 1);
    e.type("abcde");
    e.type("f");
    EXPECT_EQ(e.ed()->EditText(), "abcde");
    EXPECT_TRUE(e.beeps.beeps.empty());
    e.key(Qt::Key_Backspace);
    EXPECT_EQ(e.ed()->EditText(), "abcd");
    e.key(Qt::Key_Return);
    EXPECT_EQ(e.validations, 1);
    EXPECT_EQ(e.g->Cells(1, 1), "abcd");
}

TEST(ExGridEditors, NumberKindsFilterCharacters) {
    testing_support::LocaleScope comma(u',', u'.');
    EditGrid e;
    e.kind = edFloat;
    e.open(1, 1);
    e.type("1,5");
    e.type(",");  // a second decimal separator
    e.type(".");  // the thousand separator, always
    EXPECT_EQ(e.ed()->EditText(), "1,5");
    EXPECT_TRUE(e.beeps.beeps.empty());
    e.ed()->Select(1, 2);  // the selection holds the first ","
    e.type(",");
    EXPECT_EQ(e.ed()->EditText(), "1,5");
    EXPECT_EQ(e.ed()->CaretPos(), 2);
    e.type("-");  // in the middle
    EXPECT_EQ(e.beeps.beeps.size(), 1u);
    EXPECT_EQ(e.ed()->EditText(), "1,5");
    e.key(Qt::Key_Escape);

    e.kind = edPositiveFloat;
    e.open(2, 1);
    e.type("-");
    EXPECT_EQ(e.ed()->EditText(), "");
    EXPECT_EQ(e.beeps.beeps.size(), 1u);
    e.key(Qt::Key_Escape);

    e.kind = edNumeric;
    e.open(1, 2);
    e.type("4a");
    EXPECT_EQ(e.ed()->EditText(), "4");
    EXPECT_EQ(e.beeps.beeps.size(), 2u);
}

TEST(ExGridEditors, PasteAsTableCell) {
    EditGrid e;
    e.kind = edNumeric;
    std::vector<QString> before, after;
    e.g->OnClipboardBeforePasteCell = [&](QObject*, int, int, QString& V, bool&) { before.push_back(V); };
    e.g->OnClipboardAfterPasteCell = [&](QObject*, int, int, const QString& V) { after.push_back(V); };
    e.open(1, 1);
    QApplication::clipboard()->setText("12\r\n");
    e.key(Qt::Key_V, Qt::ControlModifier);  // the clipboard keys pass the number kinds' filter
    EXPECT_EQ(e.ed()->EditText(), "12");
    EXPECT_EQ(e.g->Cells(1, 1), "12");
    ASSERT_EQ(after.size(), 1u);
    e.key(Qt::Key_Escape);

    // Refused by the integer check: the text stays, is stored, and the after-paste event fires.
    e.open(1, 2, "7");
    e.ed()->Select(1, 1);
    QApplication::clipboard()->setText("1\r\n2\r\n");
    e.key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e.ed()->EditText(), "7");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], "7");
    e.key(Qt::Key_Escape);

    // Longer than the limit: nothing after the before-paste event.
    e.g->SetMaxEditLength(3);
    e.open(2, 2, "");
    QApplication::clipboard()->setText("12345");
    e.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.ed()->EditText(), "");
    EXPECT_EQ(before.size(), 3u);
    EXPECT_TRUE(e.beeps.beeps.empty());
    EXPECT_EQ(after.size(), 2u);
}

TEST(ExGridEditors, CursorWalk) {
    EditGrid e;
    e.g->Navigation().SetCursorWalkEditor(true);
    e.open(2, 1, "ab");
    e.ed()->Select(1, 1);
    e.key(Qt::Key_Left);  // reaches 0: no walk yet
    EXPECT_EQ(e.g->Col(), 2);
    EXPECT_EQ(e.ed()->CaretPos(), 0);
    e.key(Qt::Key_Left);  // was at 0 before the key: walks
    EXPECT_EQ(e.g->Col(), 1);

    e.open(2, 2, "xy");
    e.ed()->Select(2, 2);
    e.key(Qt::Key_Right);  // at the end before the key
    EXPECT_EQ(e.g->Col(), 3);
}

TEST(ExGridEditors, UpMovesInsideTheTextThenLeavesTheCell) {
    EditGrid e;
    e.g->SetRowHeights(3, 90);  // a cell tall enough for its three lines
    e.g->SetAlwaysValidate(true);
    e.open(1, 3, "one\rtwo\rsix");
    ASSERT_EQ(e.ed()->LineCount(), 3);
    e.ed()->Select(5, 5);  // in the second line
    e.key(Qt::Key_Up);
    EXPECT_EQ(e.g->Row(), 3);
    EXPECT_EQ(e.ed()->LineFromChar(e.ed()->CaretPos()), 0);
    EXPECT_EQ(e.validations, 0);
    e.ed()->Select(1, 1);
    e.key(Qt::Key_Up);
    EXPECT_EQ(e.validations, 1);
    EXPECT_EQ(e.g->Row(), 2);
}

TEST(ExGridEditors, AnEditStartedByAClickPutsTheCaretUnderTheMouse) {
    EditGrid e;
    e.g->SetCells(1, 1, "abcdefgh");
    e.g->FocusCell(1, 1);
    const QRect r = e.g->CellRect(1, 1).toQRect();
    e.g->SetLButFlg(true);
    e.g->SetLButPos(QPoint(r.left() + 3, r.center().y()));
    e.open(1, 1, "abcdefgh");
    ASSERT_TRUE(e.ed()->isVisible());
    EXPECT_EQ(e.ed()->SelLength(), 0);  // not the whole text, as an edit from the keyboard has it
    EXPECT_LE(e.ed()->CaretPos(), 1);
    EXPECT_FALSE(e.g->LButFlg());
}

TEST(ExGridEditors, AClickInTheCurrentCellEditsWithTheCaretThereAndATypedKeyAfterAClickStillTypes) {
    EditGrid e;
    e.g->SetCells(1, 1, "abcdefgh");
    e.g->SetCells(2, 2, "xyz");
    e.g->FocusCell(1, 1);
    e.g->setFocus();
    QApplication::processEvents();
    const QRect r = e.g->CellRect(1, 1).toQRect();
    QTest::mouseClick(e.g->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 3, r.center().y()));
    QApplication::processEvents();
    ASSERT_TRUE(e.ed() && e.ed()->isVisible());
    EXPECT_EQ(e.ed()->SelLength(), 0);
    EXPECT_LE(e.ed()->CaretPos(), 1);
    EXPECT_FALSE(e.g->LButFlg());
    e.key(Qt::Key_Escape);
    // A click on another cell opens nothing; the key typed next starts the edit with itself.
    const QRect r2 = e.g->CellRect(2, 2).toQRect();
    QTest::mouseClick(e.g->viewport(), Qt::LeftButton, {}, QPoint(r2.left() + 3, r2.center().y()));
    EXPECT_FALSE(e.g->LButFlg());
    QTest::keyClick(QApplication::focusWidget(), 'q');
    ASSERT_TRUE(e.ed() && e.ed()->isVisible());
    EXPECT_EQ(e.ed()->Text(), "q");
}

TEST(ExGridEditors, FocusToAButtonValidatesStoresAndEndsOnce) {
    EditGrid e;
    e.open(1, 1, "old");
    e.type("new");
    e.button->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(e.validations, 1);
    EXPECT_EQ(e.g->Cells(1, 1), "new");
    EXPECT_EQ(e.editingDone, 1);
    EXPECT_FALSE(e.ed()->isVisible());
}

TEST(ExGridEditors, EscapeRestoresTheTextFromBeforeTheEdit) {
    EditGrid e;
    e.open(1, 1, "before");
    e.type("xyz");
    e.key(Qt::Key_Escape);
    EXPECT_EQ(e.g->Cells(1, 1), "before");
    EXPECT_FALSE(e.ed()->isVisible());
}

TEST(ExGridEditors, PasswordCellsStayMasked) {
    EditGrid e;
    e.kind = edPassword;
    e.open(1, 1, "secret");
    ASSERT_TRUE(e.ed()->isVisible());
    EXPECT_EQ(e.ed()->PasswordChar(), QChar(u'*'));
    QApplication::clipboard()->setText("before");
    e.ed()->SelectAll();
    e.key(Qt::Key_C, Qt::ControlModifier);
    e.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_EQ(e.ed()->EditText(), "secret");
    e.key(Qt::Key_Escape);
    e.kind = edNormal;
    e.open(2, 1, "plain");
    EXPECT_TRUE(e.ed()->PasswordChar().isNull());
}

// ---------------------------------------------------------------- combo

namespace {

void comboItems(EditGrid& e, QStringList Items) {
    e.g->OnGetEditorProp = [&e, Items](QObject*, int, int, TEditLink*) {
        for (const QString& s : Items) e.g->AddComboString(s);
    };
}

}  // namespace

TEST(ExGridEditors, ListComboStepsWithDownAndCommitsWithEnter) {
    EditGrid e;
    e.kind = edComboList;
    comboItems(e, {"Red", "Green", "Blue"});
    e.g->Navigation().SetAdvanceOnEnter(true);
    e.g->Navigation().SetAdvanceAutoEdit(false);
    e.open(1, 1, "Red");
    TGridCombo* c = e.g->EditCombo();
    ASSERT_TRUE(c->isVisible());
    EXPECT_EQ(c->ItemIndex(), 0);
    e.key(Qt::Key_Down);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->ItemIndex(), 1);
    e.key(Qt::Key_Return);
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(e.g->Cells(1, 1), "Green");
    EXPECT_EQ(e.g->Col(), 2);
}

// The combo editor's list opened and closed tells the program, with the cell's row and real column,
// whether or not closing the list ends the edit.
TEST(ExGridEditors, ComboListOpenedAndClosedTellsTheProgram) {
    for (const bool directClose : {false, true}) {
        SCOPED_TRACE(directClose);
        EditGrid e;
        e.kind = edComboList;
        comboItems(e, {"Red", "Green", "Blue"});
        e.g->MouseActions().SetDirectComboClose(directClose);
        e.g->HideColumn(1);
        std::vector<std::string> told;
        e.g->OnComboDropDown = [&](QObject*, int ARow, int ACol) { told.push_back("open " + std::to_string(ACol) + "," + std::to_string(ARow)); };
        e.g->OnComboCloseUp = [&](QObject*, int ARow, int ACol) { told.push_back("close " + std::to_string(ACol) + "," + std::to_string(ARow)); };
        e.open(1, 2, "Red");
        TGridCombo* c = e.g->EditCombo();
        ASSERT_TRUE(c->isVisible());
        c->SetDroppedDown(true);
        c->SetDroppedDown(false);
        // Display column 1 is real column 2 while real column 1 is hidden.
        EXPECT_EQ(told, (std::vector<std::string>{"open 2,2", "close 2,2"}));
        EXPECT_EQ(c->isVisible(), !directClose);
    }
}

TEST(ExGridEditors, EditComboWithoutUpDownStoresAndMovesDown) {
    EditGrid e;
    e.kind = edComboEdit;
    comboItems(e, {"Red", "Green"});
    e.g->Navigation().SetComboGetUpDown(false);
    e.g->SetCells(1, 2, "below");
    e.open(1, 1, "typed");
    e.key(Qt::Key_Down);
    EXPECT_EQ(e.g->Cells(1, 1), "typed");
    EXPECT_EQ(e.g->Row(), 2);
    EXPECT_EQ(e.g->Cells(1, 2), "below");
    EXPECT_FALSE(e.g->EditCombo()->isVisible());
}

TEST(ExGridEditors, ComboLookupOverItemsThenLookupItems) {
    EditGrid e;
    e.kind = edComboEdit;
    comboItems(e, {"Red", "Green"});
    e.g->SetLookup(true);
    e.g->SetLookupItems({"Gray"});
    e.open(1, 1, "");
    TGridCombo* c = e.g->EditCombo();
    QTest::keyClick(c, 'G');
    EXPECT_EQ(c->Text(), "Green");
    EXPECT_EQ(c->ItemIndex(), 1);
    c->SetText("G");
    c->SetSelStart(1);
    QTest::keyClick(c, 'r');
    EXPECT_EQ(c->Text(), "Green");
    c->SetText("Gr");
    c->SetSelStart(2);
    QTest::keyClick(c, 'a');
    EXPECT_EQ(c->Text(), "Gray");
    EXPECT_EQ(c->ItemIndex(), -1);
}

// Esc in a combo leaves the cell with its text, also after Down picked another item, whatever the
// style and whether or not the list offers that text.
TEST(ExGridEditors, ComboEscapeAfterAStepKeepsTheCell) {
    for (const TEditorType kind : {edComboList, edComboEdit})
        for (const QString& cell : {QString("Green"), QString("Other")}) {
            SCOPED_TRACE(testing::Message() << int(kind) << " " << cell.toStdString());
            EditGrid e;
            e.kind = kind;
            comboItems(e, {"Red", "Green", "Blue"});
            e.open(1, 1, cell);
            TGridCombo* c = e.g->EditCombo();
            ASSERT_TRUE(c->isVisible());
            if (kind == edComboList)
                e.key(Qt::Key_Down);
            else
                c->SetItemIndex(2);
            EXPECT_NE(c->Text(), cell);
            e.key(Qt::Key_Escape);
            EXPECT_FALSE(c->isVisible());
            EXPECT_EQ(e.g->Cells(1, 1), cell);
        }
}

// Up and Down that leave an edit-style combo for the next row (no stepping through the list) take
// the typed text through the cell's validation as every other road away from the cell does.
TEST(ExGridEditors, ComboLeftWithUpOrDownIsValidated) {
    EditGrid e;
    e.kind = edComboEdit;
    comboItems(e, {"Red", "Green"});
    e.g->Navigation().SetComboGetUpDown(false);
    e.g->OnCellValidate = [](QObject*, int, int, QString& Value, bool& Valid) { Valid = Value != "bad"; };
    e.open(1, 1, "ok");
    TGridCombo* c = e.g->EditCombo();
    ASSERT_TRUE(c->isVisible());
    c->SetText("bad");
    e.key(Qt::Key_Down);
    EXPECT_EQ(e.g->Cells(1, 1), "ok");
    EXPECT_EQ(e.g->Row(), 1);
    EXPECT_TRUE(c->isVisible());
    c->SetText("good");
    e.key(Qt::Key_Down);
    EXPECT_EQ(e.g->Cells(1, 1), "good");
    EXPECT_EQ(e.g->Row(), 2);
}

// An item's width sizes the open list only up to the screen: a text of any length from the
// program's lists never asks for a window wider than the screen it opens on.
TEST(ExGridEditors, AListSizedToItsItemsStaysWithinTheScreen) {
    EditGrid e;
    e.kind = edComboList;
    const QString wide(200000, u'W');
    comboItems(e, {"Red", wide});
    e.g->Navigation().SetAutoComboDropSize(true);
    e.open(1, 1, "Red");
    TGridCombo* c = e.g->EditCombo();
    ASSERT_TRUE(c->isVisible());
    c->SizeDropDownWidth();
    c->showPopup();
    QWidget* list = c->view()->window();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return list->isVisible(); }));
    const int screen = c->screen()->availableGeometry().width();
    EXPECT_LE(list->width(), screen);
    EXPECT_LE(list->minimumWidth(), screen);
    c->hidePopup();
}

// The cursor walk of the combo and of the text editor asks whether the cell it walks into is a
// check or button cell by that cell's own column, with a hidden column between: a check cell is
// entered at once, any other cell through the advance.
TEST(ExGridEditors, CursorWalkPastAHiddenColumnAsksTheCellItReaches) {
    for (const TEditorType kind : {edComboEdit, edNormal})
        for (const bool checkInHidden : {true, false}) {
            SCOPED_TRACE(testing::Message() << int(kind) << (checkInHidden ? " check box in the hidden column"
                                                                       : " check box in the cell reached"));
            EditGrid e;
            e.kind = kind;
            e.g->Navigation().SetCursorWalkEditor(true);
            e.g->AddCheckBox(checkInHidden ? 2 : 3, 1, false, false);
            e.g->HideColumn(2);
            int advances = 0;
            e.g->OnAutoAdvance = [&](QObject*, int, int, int&, int&, bool&) { ++advances; };
            e.open(1, 1, "ab");
            if (kind == edComboEdit) {
                TGridCombo* c = e.g->EditCombo();
                ASSERT_TRUE(c->isVisible());
                c->SetSelStart(2);
                c->SetSelLength(0);
            } else {
                ASSERT_TRUE(e.ed() && e.ed()->isVisible());
                e.ed()->Select(2, 2);
            }
            e.key(Qt::Key_Right);
            EXPECT_EQ(e.g->Col(), 2);
            EXPECT_EQ(advances, checkInHidden ? 1 : 0);
        }
}

// The cursor walk into a check cell validates the edit first: a validation handler that moves the
// columns (one inserted or hidden to the left) leaves the walk on the check cell it set out for.
TEST(ExGridEditors, CursorWalkIntoACheckCellFollowsItThroughTheValidation) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    };
    const Case cases[] = {
        {"a column inserted to the left", [](TExStringGrid& g) { g.InsertCols(1, 1); }},
        {"a column to the left hidden", [](TExStringGrid& g) { g.HideColumn(1); }},
    };
    for (const TEditorType kind : {edComboEdit, edNormal})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(kind) << ", " << c.name);
            EditGrid e;
            e.kind = kind;
            e.g->Navigation().SetCursorWalkEditor(true);
            e.g->SetAlwaysValidate(true);
            e.g->AddCheckBox(3, 1, false, false);
            e.g->SetCells(3, 0, QStringLiteral("check"));
            int changed = 0;
            e.g->OnCellValidate = [&](QObject*, int, int, QString&, bool& valid) {
                if (changed++ == 0) c.change(*e.g);
                valid = true;
            };
            e.open(2, 1, "ab");
            if (kind == edComboEdit) {
                TGridCombo* combo = e.g->EditCombo();
                ASSERT_TRUE(combo->isVisible());
                combo->SetSelStart(2);
                combo->SetSelLength(0);
            } else {
                ASSERT_TRUE(e.ed() && e.ed()->isVisible());
                e.ed()->Select(2, 2);
            }
            e.key(Qt::Key_Right);
            ASSERT_EQ(changed, 1) << "the walk did not validate";
            EXPECT_EQ(e.g->Cells(e.g->RealColIndex(e.g->Col()), 0), QStringLiteral("check"));
            EXPECT_EQ(e.g->Row(), 1);
        }
}

// A grid destroyed while one of its editor controls is open and has the focus: the control's
// focus and exit handling never reaches the half-destroyed grid.
TEST(ExGridEditors, AGridDestroyedWithAnEditorOpenAndFocused) {
    for (const TEditorType kind : {edComboEdit, edComboList, edSpinEdit, edCheckBox, edButton, edNormal})
        for (const bool withWindow : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(kind) << (withWindow ? " with its window" : " alone"));
            auto e = std::make_unique<EditGrid>();
            e->kind = kind;
            e->g->SetLookupHistory(true);
            e->g->OnEditingDone = [](QObject*) {};
            e->open(1, 1, "7");
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_NE(focused, e->g);
            if (kind == edComboEdit) e->g->EditCombo()->SetText("typed");
            if (withWindow)
                e.reset();
            else
                delete e->g;
            QApplication::processEvents();
        }
}

TEST(ExGridEditors, ComboWheelStopsAtBothEnds) {
    EditGrid e;
    e.kind = edComboList;
    comboItems(e, {"a", "b", "c"});
    std::vector<int> changes;
    e.g->OnComboChange = [&](QObject*, int, int, int Idx, const QString&) { changes.push_back(Idx); };
    e.open(1, 1, "c");
    TGridCombo* c = e.g->EditCombo();
    const QPointF at(5, 5);
    QWheelEvent down(at, c->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(c, &down);
    EXPECT_EQ(c->ItemIndex(), 2);
    c->WheelStep(false);
    c->WheelStep(false);
    c->WheelStep(false);
    EXPECT_EQ(c->ItemIndex(), 0);
    EXPECT_EQ(changes, (std::vector<int>{2, 1, 0, 0}));
    // No item selected: nothing to report either way.
    c->SetItemIndex(-1);
    c->WheelStep(false);
    EXPECT_EQ(c->ItemIndex(), -1);
    c->WheelStep(true);
    EXPECT_EQ(c->ItemIndex(), 0);
    EXPECT_EQ(changes.size(), 4u);
}

// The edit-change handler runs first and may change the columns under the open combo: the item
// reports after it name the cell where it now stands, or none when the cell went.
TEST(ExGridEditors, ComboWheelReportsTheCellWhereTheEditChangeLeftIt) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        int col;  // the real column the reports name; -1: no report
    } cases[] = {
        {"nothing changes", [](TExStringGrid&) {}, 2},
        {"a column put in before it", [](TExStringGrid& g) { g.InsertCols(1, 1); }, 3},
        {"its column moved left", [](TExStringGrid& g) { (void)g.MoveColumn(2, 1); }, 1},
        {"its column removed", [](TExStringGrid& g) { g.RemoveCols(2, 1); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditGrid e;
        e.kind = edComboList;
        comboItems(e, {"a", "b", "c"});
        e.open(2, 1, "a");
        TGridCombo* combo = e.g->EditCombo();
        ASSERT_TRUE(combo && combo->isVisible());
        bool changed = false;
        e.g->OnEditChange = [&](QObject*, int, int, const QString&) {
            if (!std::exchange(changed, true)) c.change(*e.g);
        };
        std::vector<std::pair<int, int>> combos, objects;
        e.g->OnComboChange = [&](QObject*, int col, int row, int, const QString&) { combos.emplace_back(col, row); };
        e.g->OnComboObjectChange = [&](QObject*, int col, int row, int, const QString&, QObject*) {
            objects.emplace_back(col, row);
        };
        combo->WheelStep(true);
        ASSERT_TRUE(changed);
        const std::vector<std::pair<int, int>> expected =
            c.col < 0 ? std::vector<std::pair<int, int>>{} : std::vector<std::pair<int, int>>{{c.col, 1}};
        EXPECT_EQ(combos, expected);
        EXPECT_EQ(objects, expected);
    }
}

TEST(ExGridEditors, ComboOpensAtThePresetItemWithoutEvent) {
    EditGrid e;
    e.kind = edComboList;
    comboItems(e, {"a", "b", "c"});
    int changes = 0;
    e.g->OnComboChange = [&](QObject*, int, int, int, const QString&) { ++changes; };
    e.g->SetComboSelection(2);
    e.open(1, 1, "not an item");
    EXPECT_EQ(e.g->EditCombo()->ItemIndex(), 2);
    EXPECT_EQ(changes, 0);
}

// ---------------------------------------------------------------- spin, check box, button

TEST(ExGridEditors, SpinValueKeysStayInRange) {
    EditGrid e;
    e.kind = edSpinEdit;
    TGridSpin* s = e.g->SpinEdit();
    s->MaxValue = 100;
    s->Increment = 10;
    std::vector<std::pair<int, bool>> clicks;
    e.g->OnSpinClick = [&](QObject*, int, int, int V, bool Up) { clicks.emplace_back(V, Up); };
    e.open(1, 1, "95");
    ASSERT_TRUE(s->isVisible());
    e.key(Qt::Key_PageUp);
    EXPECT_EQ(s->Value(), 95);
    e.key(Qt::Key_Home);
    EXPECT_EQ(s->Value(), 100);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, bool>>{{95, true}, {100, true}}));
    e.key(Qt::Key_Return);
    EXPECT_EQ(e.g->Cells(1, 1), "100");
    EXPECT_FALSE(s->isVisible());

    e.kind = edFloatSpinEdit;
    s->MinFloatValue = 2.5;
    clicks.clear();
    e.open(1, 2, "7.25");
    e.key(Qt::Key_End);
    EXPECT_DOUBLE_EQ(s->FloatValue(), 2.5);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (std::pair<int, bool>{2, false}));
}

// A cell's text is input: the spin edit's value keys, their event and Esc read numbers at the edge
// of the integer range and far beyond it without overflowing, and the value stays where it was.
TEST(ExGridEditors, SpinKeysOnNumbersAtTheirLimits) {
    struct Case {
        const char* name;
        TEditorType kind;
        QString cell;
        int key;
        int reported;  // the integer value the spin event carries
    } cases[] = {
        {"integer at the top, Page Up", edSpinEdit, "2147483647", Qt::Key_PageUp, 2147483647},
        {"integer at the bottom, Page Down", edSpinEdit, "-2147483648", Qt::Key_PageDown, INT_MIN},
        {"float far above, Page Up", edFloatSpinEdit, "1e300", Qt::Key_PageUp, INT_MAX},
        {"float far below, Page Down", edFloatSpinEdit, "-1e300", Qt::Key_PageDown, INT_MIN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EditGrid e;
        e.kind = k.kind;
        TGridSpin* s = e.g->SpinEdit();
        s->MinValue = INT_MIN;
        s->MaxValue = INT_MAX;
        s->Increment = 10;
        s->MinFloatValue = -1e300;
        s->MaxFloatValue = 1e300;
        std::vector<int> reported;
        e.g->OnSpinClick = [&](QObject*, int, int, int V, bool) { reported.push_back(V); };
        e.open(1, 1, k.cell);
        ASSERT_TRUE(s->isVisible());
        const QString before = s->Text();
        e.key(k.key);
        EXPECT_EQ(s->Text(), before);
        EXPECT_EQ(reported, std::vector<int>{k.reported});
        // Esc puts the cell's text back whatever number it holds.
        s->SetText("5");
        e.key(Qt::Key_Escape);
        EXPECT_FALSE(s->isVisible());
        EXPECT_EQ(e.g->Cells(1, 1), k.cell);
    }
    // Esc on a spin whose cell holds what its kind cannot take, or a number outside its range.
    for (const auto& [kind, cell] : {std::pair{edSpinEdit, QString("1e30")}, std::pair{edSpinEdit, QString("500")},
                                     std::pair{edFloatSpinEdit, QString("n/a")}, std::pair{edFloatSpinEdit, QString("1e9")}}) {
        SCOPED_TRACE(cell.toStdString());
        EditGrid e;
        e.kind = kind;
        e.open(1, 1, cell);
        TGridSpin* s = e.g->SpinEdit();
        ASSERT_TRUE(s->isVisible());
        s->SetText("7");
        e.key(Qt::Key_Escape);
        EXPECT_FALSE(s->isVisible());
        EXPECT_EQ(e.g->Cells(1, 1), cell);
    }
}

TEST(ExGridEditors, CheckBoxKeepsItsKeys) {
    EditGrid e;
    e.kind = edCheckBox;
    e.open(1, 1, "N");
    TGridCheckBox* c = e.g->EditCheck();
    ASSERT_TRUE(c->isVisible());
    e.key(Qt::Key_Home);
    EXPECT_TRUE(c->isVisible());
    e.key(Qt::Key_Space);
    EXPECT_TRUE(c->isChecked());
    e.key(Qt::Key_End);
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(e.g->Col(), 1);
    EXPECT_EQ(e.g->Row(), 1);
    EXPECT_EQ(c->text(), "N");  // the cell's text is the caption; the editor writes nothing back
    EXPECT_EQ(e.g->Cells(1, 1), "N");
}

TEST(ExGridEditors, ButtonExchangesItsCaptionAndEscapeRestores) {
    EditGrid e;
    e.kind = edButton;
    e.g->OnEllipsClick = [](QObject*, int, int, QString& S) { S = "picked"; };
    e.open(1, 1, "orig");
    TGridButton* b = e.g->GridButton();
    ASSERT_TRUE(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(b->Text(), "picked");
    EXPECT_EQ(e.g->Cells(1, 1), "picked");
    e.key(Qt::Key_Escape);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(e.g->Cells(1, 1), "orig");
}

// Enter in the open list of either combo kind takes the item under the cursor, stores it and
// moves on as Enter in the closed editor does.
TEST(ExGridEditors, EnterInAnOpenListChoosesStoresAndAdvances) {
    for (const TEditorType kind : {edComboList, edComboEdit}) {
        EditGrid e;
        e.kind = kind;
        comboItems(e, {"Red", "Green", "Blue"});
        e.g->Navigation().SetAdvanceOnEnter(true);
        e.g->Navigation().SetAdvanceAutoEdit(false);
        int selects = 0;
        e.open(1, 1, "Red");
        TGridCombo* c = e.g->EditCombo();
        ASSERT_TRUE(c->isVisible());
        c->OnSelect = [&](QObject*) { ++selects; };
        c->showPopup();
        QAbstractItemView* list = c->view();
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return list->isVisible(); }));
        list->setCurrentIndex(c->model()->index(2, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(list->isVisible()) << kind;
        EXPECT_FALSE(c->isVisible()) << kind;
        EXPECT_EQ(e.g->Cells(1, 1), "Blue") << kind;
        EXPECT_EQ(e.g->Col(), 2) << kind;
        EXPECT_EQ(selects, 1) << kind;
    }
}

// The before-paste handler is the program's code: it may move the current cell or remove rows.
// The pasted text then goes nowhere: never into the cell that became current.
TEST(ExGridEditors, PasteAfterAHandlerMovedTheCurrentCell) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "rows removed" : "cell moved");
        EditGrid e;
        e.g->SetCells(1, 3, "x");
        e.g->SetCells(1, 2, "y");
        int after = 0;
        e.g->OnClipboardBeforePasteCell = [&](QObject*, int, int, QString&, bool&) {
            if (remove)
                e.g->RemoveRows(1, 1);
            else
                e.g->FocusCell(1, 3);
        };
        e.g->OnClipboardAfterPasteCell = [&](QObject*, int, int, const QString&) { ++after; };
        e.open(1, 1, "a");
        QApplication::clipboard()->setText("99");
        e.key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e.g->Cells(1, 3), remove ? "" : "x");
        EXPECT_EQ(e.g->Cells(1, 2), remove ? "x" : "y");
        EXPECT_EQ(e.g->Cells(1, 1), remove ? "y" : "a");
        EXPECT_EQ(after, 0);
    }
}
