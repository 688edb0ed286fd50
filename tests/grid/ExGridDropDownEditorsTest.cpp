// The nine drop-down editors of the grid as a user meets them: one table of keys over all nine,
// then the calculator's Enter, the colour picker's keys and choice, the image picker and the memo.
#include "dropdowns/DovUzerAdevForm.h"
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridEditBtns.h"
#include "grid/ExGridGraphics.h"
#include "platform/Bitmap.h"
#include "platform/Form.h"
#include "platform/ImageList.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>
#include <gtest/gtest.h>

namespace {

struct Kind {
    const char* name;
    TEditorType type;
    QString start;   // a text the member shows as it is
    QString other;   // another one
};

const Kind kKinds[] = {
    {"TrackBar", edTrackbarDropDown, "5", "7"},
    {"Memo", edMemoDropDown, "5", "7"},
    {"Calculator", edCalculatorDropDown, "5", "7"},
    {"TimePicker", edTimePickerDropDown, "10:20:30", "11:22:33"},
    {"Detail", edDetailDropDown, "5", "7"},
    {"Grid", edGridDropDown, "5", "7"},
    {"ExGrid", edExGridDropDown, "5", "7"},
    {"Color", edColorPickerDropDown, "5", "7"},
    {"Image", edImagePickerDropDown, "5", "7"},
};

// The colour and image pickers write their choice, not a typed text.
bool writesText(TEditorType K) { return K != edColorPickerDropDown && K != edImagePickerDropDown; }

// The calculator shows and writes its value in its own number format once it has worked on it.
bool sameValue(const Kind& K, const QString& A, const QString& B) {
    return K.type == edCalculatorDropDown ? A.toDouble() == B.toDouble() : A == B;
}

// A 4 x 5 grid with one fixed row and column in an active window, editing on; cells of columns 1
// and 2 get the kind the test sets.
struct DropGrid {
    QWidget host;
    TExStringGrid* g;
    QPushButton* ok;
    TEditorType kind = edNormal;
    int validations = 0;
    bool refuse = false;
    QString replaceWith;

    explicit DropGrid(bool Validates = true) {
        host.resize(560, 260);
        g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 520, 200);
        ok = new QPushButton("OK", &host);
        ok->setGeometry(0, 220, 80, 30);
        g->SetColCount(4);
        g->SetRowCount(5);
        g->SetFixedCols(1);
        g->SetFixedRows(1);
        g->SetDefaultColWidth(120);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [this](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1 || ACol == 2) E = kind;
        };
        if (Validates)
            g->OnCellValidate = [this](QObject*, int, int, QString& Value, bool& Valid) {
                ++validations;
                if (!replaceWith.isNull()) Value = replaceWith;
                if (refuse) Valid = false;
            };
        host.show();
        host.activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(&host));
    }
    dropdowns::TExCustomDropDown* dd() const { return static_cast<dropdowns::TExCustomDropDown*>(g->EditCtrl()); }
    // Opens the editor with F2; the editor, or null when none showed.
    dropdowns::TExCustomDropDown* open(int ACol, int ARow, const QString& Text) {
        g->SetCells(ACol, ARow, Text);
        g->FocusCell(ACol, ARow);
        g->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
        return g->EditMode() ? dd() : nullptr;
    }
    static void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(w, Qt::Key(k), m);
        QApplication::processEvents();
    }
    QPoint cell() const { return {g->Col(), g->Row()}; }
};

}  // namespace

TEST(ExGridDropDownEditors, KeyTableOverTheNineKinds) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DropGrid t;
        t.kind = k.type;
        const bool color = k.type == edColorPickerDropDown;

        // Left and Right are the caret's: the grid never moves and the edit goes on.
        dropdowns::TExCustomDropDown* d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        if (writesText(k.type)) EXPECT_EQ(d->Text(), k.start);
        DropGrid::key(d, Qt::Key_Right);
        DropGrid::key(d, Qt::Key_Left);
        EXPECT_TRUE(t.g->EditMode());
        EXPECT_EQ(t.cell(), QPoint(1, 1));

        // End with the pop-up closed moves the caret; open, it ends the edit on the same cell,
        // also where the open pop-up (the palette, the grid) has keys of its own.
        // (A member whose edit takes no typing, the track bar, shows no caret to move.)
        if (writesText(k.type) && d->EditorEnabled()) {
            DropGrid::key(d, Qt::Key_Home);
            ASSERT_EQ(d->TextRules().SelStart(), 0);
            DropGrid::key(d, Qt::Key_End);
            EXPECT_EQ(d->TextRules().SelStart(), d->EditText().size());
        } else {
            DropGrid::key(d, Qt::Key_End);
        }
        EXPECT_TRUE(t.g->EditMode());
        DropGrid::key(d, Qt::Key_Down, Qt::AltModifier);
        EXPECT_TRUE(d->DroppedDown());
        DropGrid::key(d, Qt::Key_End);
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(d->DroppedDown());
        EXPECT_EQ(t.cell(), QPoint(1, 1));
        if (writesText(k.type)) EXPECT_TRUE(sameValue(k, t.g->Cells(1, 1), k.start)) << t.g->Cells(1, 1).toStdString();

        // Escape puts the stored text back unvalidated and stays.
        d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        (void)d->SetTextDirect(k.other);
        DropGrid::key(d, Qt::Key_Escape);
        EXPECT_FALSE(t.g->EditMode());
        if (writesText(k.type)) EXPECT_EQ(t.g->Cells(1, 1), k.start);
        EXPECT_EQ(t.validations, 0);
        EXPECT_EQ(t.cell(), QPoint(1, 1));

        // Page Down ends the edit without a validation; the value goes in and the cell stays.
        d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        (void)d->SetTextDirect(k.other);
        DropGrid::key(d, Qt::Key_PageDown);
        EXPECT_FALSE(t.g->EditMode());
        if (writesText(k.type)) EXPECT_EQ(t.g->Cells(1, 1), k.other);
        EXPECT_EQ(t.validations, 0);
        EXPECT_EQ(t.cell(), QPoint(1, 1));

        // Down commits and moves one row down; the colour picker's closed Down only moves.
        d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        (void)d->SetTextDirect(k.other);
        DropGrid::key(d, Qt::Key_Down);
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_EQ(t.cell(), QPoint(1, 2));
        EXPECT_EQ(t.validations, color ? 0 : 1);
        if (writesText(k.type)) EXPECT_EQ(t.g->Cells(1, 1), k.other);

        // A refused validation keeps the editor with the handler's text selected.
        t.validations = 0;
        t.refuse = true;
        t.replaceWith = k.start;
        d = t.open(1, 1, k.other);
        ASSERT_NE(d, nullptr);
        (void)d->SetTextDirect(k.start == "5" ? "9" : "12:34:56");
        DropGrid::key(d, Qt::Key_Return);
        EXPECT_EQ(t.validations, 1);
        EXPECT_TRUE(t.g->EditMode());
        EXPECT_TRUE(d->isVisible());
        if (writesText(k.type)) {
            EXPECT_EQ(d->Text(), k.start);
            EXPECT_EQ(d->TextRules().SelLength(), k.start.size());
        }
        EXPECT_EQ(t.cell(), QPoint(1, 1));
        t.refuse = false;
        t.replaceWith = QString();
        DropGrid::key(d, Qt::Key_Escape);

        // Tab with a validation handler but without goTabs: validated and handed to the grid.
        t.validations = 0;
        d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        (void)d->SetTextDirect(k.other);
        DropGrid::key(d, Qt::Key_Tab);
        EXPECT_EQ(t.validations, 1);
        EXPECT_FALSE(t.g->EditMode());
        if (writesText(k.type)) EXPECT_EQ(t.g->Cells(1, 1), k.other);
    }
}

// Editing inside the cell's text in the list editors: a letter goes in at the caret, Backspace
// and Delete take one character or the selection, and the rest of the text stays, whether or not
// the part before the caret starts an item (and after the pop-up's list exists, which searches the
// items as keys arrive). Enter stores what the edit shows.
TEST(ExGridDropDownEditors, EditingInsideTheTextKeepsTheRestOfIt) {
    struct Press {
        int key;
        Qt::KeyboardModifiers mods = Qt::NoModifier;
    };
    const struct {
        const char* name;
        std::vector<Press> keys;  // after F2 on a cell holding "abc"
        const char* expected;
    } cases[] = {
        {"letter at the start", {{Qt::Key_Home}, {Qt::Key_Z}}, "zabc"},
        {"letter in the middle", {{Qt::Key_Home}, {Qt::Key_Right}, {Qt::Key_Z}}, "azbc"},
        {"Backspace at the start", {{Qt::Key_Home}, {Qt::Key_Backspace}}, "abc"},
        {"Backspace in the middle", {{Qt::Key_Home}, {Qt::Key_Right}, {Qt::Key_Backspace}}, "bc"},
        {"Backspace at the end", {{Qt::Key_End}, {Qt::Key_Backspace}}, "ab"},
        {"Backspace over a selection at the start",
         {{Qt::Key_Home}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Backspace}}, "bc"},
        {"Backspace over a selection at the end", {{Qt::Key_End}, {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Backspace}}, "ab"},
        {"Delete at the start", {{Qt::Key_Home}, {Qt::Key_Delete}}, "bc"},
        {"Delete at the end", {{Qt::Key_End}, {Qt::Key_Delete}}, "abc"},
    };
    for (const TEditorType kind : {edDetailDropDown, edGridDropDown, edExGridDropDown})
        for (const bool items : {false, true})
            for (const bool listMade : {false, true}) {
                if (listMade && !items) continue;
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << (items ? ", an item zebra" : ", no items")
                                                << (listMade ? ", the pop-up opened before" : ""));
                DropGrid t;
                t.kind = kind;
                if (items) {
                    if (kind == edDetailDropDown) t.g->DetailPickerDropDown()->Items().Add().SetCaption("zebra");
                    if (kind == edGridDropDown) {
                        t.g->GridDropDown()->Items().Add().SetText({"zebra"});
                        t.g->GridDropDown()->EndUpdate();
                    }
                    if (kind == edExGridDropDown) {
                        t.g->ExGridDropDown()->Items().Add().SetText({"zebra"});
                        t.g->ExGridDropDown()->EndUpdate();
                    }
                }
                for (const auto& c : cases) {
                    SCOPED_TRACE(c.name);
                    dropdowns::TExCustomDropDown* d = t.open(1, 2, "abc");
                    ASSERT_NE(d, nullptr);
                    if (listMade) {
                        d->ShowDropDown();
                        QApplication::processEvents();
                        d->HideDropDown(true);
                        d->setFocus();
                        QApplication::processEvents();
                        ASSERT_EQ(d->Text(), "abc");
                    }
                    for (const Press& p : c.keys) DropGrid::key(d, p.key, p.mods);
                    DropGrid::key(d, Qt::Key_Return);
                    EXPECT_FALSE(t.g->EditMode());
                    EXPECT_EQ(t.g->Cells(1, 2), QString::fromLatin1(c.expected));
                }
            }
}

TEST(ExGridDropDownEditors, TabWithoutGoTabsOrAValidationHandlerIsNotClaimed) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DropGrid t(false);
        t.kind = k.type;
        dropdowns::TExCustomDropDown* d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        (void)d->SetTextDirect(k.other);
        DropGrid::key(d, Qt::Key_Tab);
        // The window's own Tab: the focus goes to the next control and the edit ends with it.
        QApplication::processEvents();
        EXPECT_FALSE(d->hasFocus());
        EXPECT_EQ(t.validations, 0);
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_FALSE(d->isVisible());
        if (writesText(k.type)) EXPECT_EQ(t.g->Cells(1, 1), k.other);
    }
}

TEST(ExGridDropDownEditors, OnKeyPressSeesEnterTabAndEscapeFirst) {
    DropGrid t;
    t.kind = edMemoDropDown;
    QString seen;
    t.g->OnKeyPress = [&](QObject*, QChar& Key) { seen += Key; };
    for (int k : {Qt::Key_Escape, Qt::Key_Return}) {
        dropdowns::TExCustomDropDown* d = t.open(1, 1, "a");
        ASSERT_NE(d, nullptr);
        DropGrid::key(d, k);
    }
    plat::TGridOptions o = t.g->Options();
    o.include(plat::goTabs);
    t.g->SetOptions(o);
    dropdowns::TExCustomDropDown* d = t.open(1, 1, "a");
    ASSERT_NE(d, nullptr);
    DropGrid::key(d, Qt::Key_Tab);
    EXPECT_EQ(seen, QString(QChar(27)) + QChar(13) + QChar(9));
    EXPECT_EQ(t.cell(), QPoint(2, 1));
}

TEST(ExGridDropDownEditors, CalculatorEnterWritesTheResultAndUpTheEntry) {
    for (int k : {Qt::Key_Return, Qt::Key_Up}) {
        DropGrid t;
        t.kind = edCalculatorDropDown;
        dropdowns::TExCustomDropDown* d = t.open(1, 2, "0");
        ASSERT_NE(d, nullptr);
        d->SelectAll();
        for (char c : {'2', '+', '3'}) {
            QTest::keyClick(d, c);
            QApplication::processEvents();
        }
        DropGrid::key(d, k);
        EXPECT_FALSE(t.g->EditMode());
        // The calculator's own number format; the value is what counts.
        EXPECT_EQ(t.g->Cells(1, 2).toDouble(), k == Qt::Key_Return ? 5.0 : 3.0);
    }
}

// A division by zero leaves the calculator's error word in its display, which is no value: a key
// that stores the edit (Enter, whose "=" made it, Up, Down) is refused as a refused validation is,
// before any validation sees the word, and the edit stays open on it. From there a number typed
// over the word is stored, and leaving the cell by a click keeps the cell's value.
TEST(ExGridDropDownEditors, TheCalculatorsErrorWordIsNoValue) {
    const struct {
        int key;
        const char* typed;   // after "5" in the cell and F2
        bool clickAway;      // else "7" and Enter
        const char* stored;
    } cases[] = {
        {Qt::Key_Return, "/0", false, "7"},
        {Qt::Key_Return, "/0", true, "5"},
        {Qt::Key_Up, "/0=", false, "7"},
        {Qt::Key_Down, "/0=", true, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.clickAway ? ", then a click away" : ", then 7"));
        DropGrid t;
        t.kind = edCalculatorDropDown;
        dropdowns::TExCustomDropDown* d = t.open(1, 2, "5");
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d, c.typed);
        QApplication::processEvents();
        DropGrid::key(d, c.key);
        EXPECT_TRUE(t.g->EditMode());
        EXPECT_EQ(t.cell(), QPoint(1, 2));
        EXPECT_EQ(t.validations, 0);
        EXPECT_EQ(t.g->Cells(1, 2), "5");
        if (c.clickAway) {
            QTest::mouseClick(t.ok, Qt::LeftButton);
            QApplication::processEvents();
        } else {
            QTest::keyClicks(d, "7");
            DropGrid::key(d, Qt::Key_Return);
        }
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_EQ(t.g->Cells(1, 2).toDouble(), QString::fromLatin1(c.stored).toDouble())
            << t.g->Cells(1, 2).toStdString();
    }
}

TEST(ExGridDropDownEditors, ColourPickerArrowsStayInTheOpenPaletteAndLeaveTheClosedOne) {
    DropGrid t;
    t.kind = edColorPickerDropDown;
    TGridColorDropDown* cp = t.g->ColorPickerDropDown();
    dropdowns::TExCustomDropDown* d = t.open(1, 2, "");
    ASSERT_EQ(d, cp);
    cp->SetItemIndex(2);
    cp->ShowDropDown();
    ASSERT_TRUE(cp->DroppedDown());
    const int before = cp->ItemIndex();
    DropGrid::key(cp, Qt::Key_Down);
    EXPECT_TRUE(t.g->EditMode());
    EXPECT_EQ(t.cell(), QPoint(1, 2));
    DropGrid::key(cp, Qt::Key_Up);
    EXPECT_TRUE(t.g->EditMode());
    EXPECT_EQ(t.cell(), QPoint(1, 2));
    (void)before;
    cp->HideDropDown();
    DropGrid::key(cp, Qt::Key_Up);
    EXPECT_FALSE(t.g->EditMode());
    EXPECT_EQ(t.cell(), QPoint(1, 1));
    EXPECT_EQ(t.validations, 0);
    t.open(1, 1, "");
    DropGrid::key(cp, Qt::Key_Home);
    EXPECT_FALSE(t.g->EditMode());
    EXPECT_EQ(t.cell(), QPoint(1, 1));
    EXPECT_EQ(t.validations, 0);
}

TEST(ExGridDropDownEditors, TheColourPickersChoiceBecomesTheCellsColourAndTheEventsText) {
    DropGrid t;
    t.kind = edColorPickerDropDown;
    TGridColorDropDown* cp = t.g->ColorPickerDropDown();
    std::vector<plat::TColor> selects;
    t.g->OnColorSelect = [&](QObject*, int, int, plat::TColor C, const QString&) { selects.push_back(C); };
    t.g->OnColorSelected = [](QObject*, int, int, plat::TColor& C, QString& V) { V = QStringLiteral("#%1").arg(C, 6, 16, QChar(u'0')); };
    t.g->AddShape(2, 1, 0, plat::clRed, plat::clBlack, 0, 0);
    t.g->SetColors(1, 1, plat::clBlue);
    // The palette's colours: an index chooses one of them.
    cp->AddDefaultColors();
    for (int col : {1, 2}) {
        SCOPED_TRACE(col);
        ASSERT_EQ(t.open(col, 1, ""), cp);
        // Opened at the cell's colour: the shape's for a shape cell.
        const plat::TColor opened = col == 1 ? plat::clBlue : plat::clRed;
        EXPECT_EQ(cp->SelectedColor(), opened);
        selects.clear();
        cp->SetItemIndex(3);
        ASSERT_FALSE(selects.empty());
        const plat::TColor picked = cp->SelectedColor();
        ASSERT_NE(picked, opened) << "a colour other than the one the picker opened with";
        EXPECT_EQ(selects.back(), picked);
        DropGrid::key(cp, Qt::Key_Return);
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_EQ(t.g->Cells(col, 1), QStringLiteral("#%1").arg(picked, 6, 16, QChar(u'0')));
        if (col == 1)
            EXPECT_EQ(t.g->Colors(1, 1), picked);
        else
            EXPECT_EQ(t.g->GetShapeColor(2, 1), picked);
    }
}

// Enter in the open pop-up is the user's choice, also of the colour the cell has: the cell gets its
// text; an edit opened and left with Enter, nothing chosen, keeps the cell's text.
TEST(ExGridDropDownEditors, TheColourPickerWritesAChoiceOfTheCellsOwnColourButNotAnUntouchedEdit) {
    enum class Hot { None, Own, Other };
    struct Case {
        const char* name;
        bool open;
        dropdowns::TColorSelectionStyle style;
        Hot hot;      // the palette's box under the mouse when Enter comes
        int ownItem;  // the named colour the cell has (the palette holds black, not olive)
    };
    const Case cases[] = {
        {"nothing picked", false, dropdowns::csList, Hot::None, 3},
        {"Enter in the open list on the cell's own colour", true, dropdowns::csList, Hot::None, 3},
        {"Enter over the palette's box of the cell's own colour", true, dropdowns::csDiscrete, Hot::Own, 0},
        {"Enter over the palette's box of another colour", true, dropdowns::csDiscrete, Hot::Other, 0},
    };
    const auto text = [](plat::TColor c) { return QStringLiteral("#%1").arg(c, 6, 16, QChar(u'0')); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropGrid t;
        t.kind = edColorPickerDropDown;
        TGridColorDropDown* cp = t.g->ColorPickerDropDown();
        cp->AddDefaultColors();
        cp->SetColorSelectionStyle(c.style);
        t.g->OnColorSelected = [text](QObject*, int, int, plat::TColor& C, QString& V) { V = text(C); };
        cp->SetItemIndex(c.ownItem);
        const plat::TColor own = cp->SelectedColor();
        t.g->SetColors(1, 1, own);
        ASSERT_EQ(t.open(1, 1, "abc"), cp);
        ASSERT_EQ(cp->SelectedColor(), own);
        plat::TColor chosen = own;
        if (c.open) {
            cp->ShowDropDown();
            ASSERT_TRUE(cp->DroppedDown());
            if (c.hot != Hot::None) {
                dropdowns::TCustomColorSelector* palette = cp->ColorSelector();
                ASSERT_NE(palette, nullptr);
                int box = -1;
                for (int i = 0; i < palette->Items().Count() && box < 0; ++i)
                    if ((palette->Items().Items(i).Color() == own) == (c.hot == Hot::Own)) box = i;
                ASSERT_GE(box, 0);
                chosen = palette->Items().Items(box).Color();
                palette->SetItemHot(box);
            }
            DropGrid::key(cp, Qt::Key_Return);
            if (cp->DroppedDown()) cp->HideDropDown();
        }
        if (t.g->EditMode()) DropGrid::key(cp, Qt::Key_Return);
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_EQ(t.g->Cells(1, 1), c.open ? text(chosen) : QStringLiteral("abc"));
        EXPECT_EQ(t.g->Colors(1, 1), chosen);
    }
}

// Escape ends an edit without a change: the cell keeps its text and colour, and the program's
// colour handler hears of no choice, also when Escape first closes the open pop-up without its
// changes (whose cancel puts the picker's colour back) after a move in its list or palette.
TEST(ExGridDropDownEditors, EscapeInTheColourEditorsOpenPopupKeepsTheCellsText) {
    const struct {
        const char* name;
        dropdowns::TColorSelectionStyle style;
        bool open;
        std::vector<Qt::Key> keys;
    } cases[] = {
        {"Escape with the pop-up closed", dropdowns::csList, false, {Qt::Key_Escape}},
        {"Escape in the open list", dropdowns::csList, true, {Qt::Key_Escape}},
        {"a move in the open list, then Escape", dropdowns::csList, true, {Qt::Key_Down, Qt::Key_Escape}},
        {"Escape in the open palette", dropdowns::csDiscrete, true, {Qt::Key_Escape}},
        {"a move in the open palette, then Escape", dropdowns::csDiscrete, true, {Qt::Key_Right, Qt::Key_Escape}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(560, 260);
        auto* g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 520, 200);
        g->SetColCount(4);
        g->SetRowCount(5);
        g->SetFixedCols(1);
        g->SetFixedRows(1);
        g->SetDefaultColWidth(120);
        g->SetOptions(g->Options().include(plat::goEditing));
        g->OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1) E = edColorPickerDropDown;
        };
        host.show();
        host.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&host));
        TGridColorDropDown* cp = g->ColorPickerDropDown();
        cp->AddDefaultColors();
        cp->SetColorSelectionStyle(c.style);
        int heard = 0;
        g->OnColorSelected = [&](QObject*, int, int, plat::TColor& C, QString& V) {
            ++heard;
            V = QStringLiteral("#%1").arg(C, 6, 16, QChar(u'0'));
        };
        // A named colour the list and the palette both hold.
        cp->SetItemIndex(c.style == dropdowns::csList ? 3 : 0);
        const plat::TColor own = cp->SelectedColor();
        g->SetColors(1, 1, own);
        g->SetCells(1, 1, QStringLiteral("abc"));
        g->FocusCell(1, 1);
        g->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
        ASSERT_TRUE(g->EditMode());
        if (c.open) {
            cp->ShowDropDown();
            QApplication::processEvents();
            ASSERT_TRUE(cp->DroppedDown());
        }
        for (const Qt::Key k : c.keys) {
            if (k == Qt::Key_Escape && c.keys.size() > 1)
                EXPECT_NE(cp->SelectedColor(), own) << "the move before Escape moved nothing";
            QWidget* to = QApplication::focusWidget();
            QTest::keyClick(to ? to : static_cast<QWidget*>(cp), k);
            QApplication::processEvents();
        }
        ASSERT_FALSE(g->EditMode()) << "Escape did not end the edit";
        EXPECT_EQ(g->Cells(1, 1).toStdString(), "abc");
        EXPECT_EQ(g->Colors(1, 1), own);
        EXPECT_EQ(heard, 0) << "the colour handler heard of a choice on Escape";
    }
}

TEST(ExGridDropDownEditors, TextTypedInTheMemoDropDownReachesTheCell) {
    DropGrid t;
    t.kind = edMemoDropDown;
    dropdowns::TExCustomDropDown* d = t.open(1, 1, "");
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d, "hello");
    QApplication::processEvents();
    DropGrid::key(d, Qt::Key_Return);
    EXPECT_FALSE(t.g->EditMode());
    EXPECT_EQ(t.g->Cells(1, 1), "hello");
}

TEST(ExGridDropDownEditors, TypingReportsTheChangeWithTheDisplayColumn) {
    DropGrid t;
    t.kind = edMemoDropDown;
    std::vector<std::pair<QPoint, QString>> changes;
    t.g->OnEditChange = [&](QObject*, int ACol, int ARow, const QString& V) { changes.push_back({{ACol, ARow}, V}); };
    dropdowns::TExCustomDropDown* d = t.open(2, 3, "");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(changes.empty());  // filling the editor is no change of the user's
    QTest::keyClick(d, 'x');
    QApplication::processEvents();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().first, QPoint(2, 3));
    EXPECT_EQ(changes.back().second, "x");
}

TEST(ExGridDropDownEditors, HeaderAndFooterButtonsAndTheStyleReachTheEditors) {
    DropGrid t;
    t.kind = edDetailDropDown;
    int header = -1, footer = -1;
    t.g->OnDropDownHeaderButtonClick = [&](QObject*, int I) { header = I; };
    t.g->OnDropDownFooterButtonClick = [&](QObject*, int I) { footer = I; };
    t.g->ControlLook().DropDownHeader().SetCaption("Pick one");
    dropdowns::TExCustomDropDown* d = t.open(1, 1, "5");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DropDownHeader().Caption(), "Pick one");
    d->OnDropDownHeaderButtonClick(d, 1);
    d->OnDropDownFooterButtonClick(d, 2);
    EXPECT_EQ(header, 1);
    EXPECT_EQ(footer, 2);
    t.g->SetComponentStyle(tsOffice2010Black);
    EXPECT_EQ(d->GetComponentStyle(), tsOffice2010Black);
}

TEST(ExGridDropDownEditors, TheImagePickerOpensAtTheCellsImageAndWritesTheChoice) {
    DropGrid t;
    t.kind = edImagePickerDropDown;
    plat::TImageList images(16, 16);
    for (int i = 0; i < 4; ++i) images.Add(plat::TBitmap(16, 16));
    t.g->SetGridImages(&images);
    t.g->AddImageIdx(1, 1, 2, 0, 0);
    t.g->AddDataImage(2, 1, 0, 0, 0);
    t.g->SetCells(2, 1, "1");
    std::vector<int> selects;
    t.g->OnImageSelect = [&](QObject*, int, int, int Index) { selects.push_back(Index); };
    t.g->OnImageSelected = [](QObject*, int, int, int& Index) { Index += 0; };
    TGridImageDropDown* ip = t.g->ImagePickerDropDown();
    // An image-list cell: its image index, and the choice as its image.
    t.g->FocusCell(1, 1);
    t.g->setFocus();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_TRUE(ip->isVisible());
    EXPECT_EQ(ip->ImageIndex(), 2);
    EXPECT_TRUE(ip->SetItemIndex(3));
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back(), 3);
    DropGrid::key(ip, Qt::Key_Return);
    int idx = -1;
    ASSERT_TRUE(t.g->GetImageIdx(1, 1, idx));
    EXPECT_EQ(idx, 3);
    // A data-image cell: its number, and the choice as its text.
    t.g->FocusCell(2, 1);
    t.g->setFocus();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_TRUE(ip->isVisible());
    EXPECT_EQ(ip->ImageIndex(), 1);
    EXPECT_TRUE(ip->SetItemIndex(0));
    DropGrid::key(ip, Qt::Key_Return);
    EXPECT_EQ(t.g->Cells(2, 1), "0");
}

TEST(ExGridDropDownEditors, AnEditStartedByAClickPutsTheCaretUnderTheMouseInTheTextMembers) {
    struct Case {
        TEditorType type;
        bool underMouse;
    } cases[] = {{edTrackbarDropDown, true}, {edMemoDropDown, true}, {edCalculatorDropDown, true}, {edDetailDropDown, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        DropGrid t;
        t.kind = c.type;
        const QRect r = t.g->CellRect(1, 1).toQRect();
        t.g->FocusCell(1, 1);
        t.g->SetLButFlg(true);
        t.g->SetLButPos(QPoint(r.left() + 3, r.center().y()));
        dropdowns::TExCustomDropDown* d = t.open(1, 1, "12345678");
        ASSERT_NE(d, nullptr);
        if (c.underMouse) {
            EXPECT_EQ(d->TextRules().SelLength(), 0);
            EXPECT_LE(d->TextRules().SelStart(), 1);
            EXPECT_FALSE(t.g->LButFlg());
        } else {
            EXPECT_TRUE(t.g->LButFlg());
        }
    }
}

// Enter and Esc reach the window (its default and cancel buttons) after the editor only when the
// editor did not claim them: the track bar and the colour picker claim both, the others leave them
// to the drop-down, which keeps Esc while it undoes. The cells never see the key a second time.
TEST(ExGridDropDownEditors, OnlyTheTrackBarAndTheColourPickerClaimEnterAndEscape) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const bool claims = k.type == edTrackbarDropDown || k.type == edColorPickerDropDown;
        plat::TForm form;
        form.resize(560, 300);
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 520, 200);
        auto* ok = new QPushButton("OK", &form);
        ok->setGeometry(0, 220, 80, 30);
        auto* cancel = new QPushButton("Cancel", &form);
        cancel->setGeometry(100, 220, 80, 30);
        int oks = 0, cancels = 0;
        QObject::connect(ok, &QPushButton::clicked, [&] { ++oks; });
        QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
        form.SetDefaultButton(ok);
        form.SetCancelButton(cancel);
        g->SetColCount(3);
        g->SetRowCount(5);
        g->SetFixedCols(1);
        g->SetFixedRows(1);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [&](QObject*, int, int, TEditorType& E) { E = k.type; };
        int gridKeys = 0;
        g->OnKeyDown = [&](QObject*, uint16_t& Key, plat::TShiftState) {
            if (Key == plat::VK_RETURN || Key == plat::VK_ESCAPE) ++gridKeys;
        };
        form.show();
        form.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&form));
        auto open = [&] {
            g->SetCells(1, 1, k.start);
            g->FocusCell(1, 1);
            g->setFocus();
            QApplication::processEvents();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            QApplication::processEvents();
            return g->EditMode() ? static_cast<dropdowns::TExCustomDropDown*>(g->EditCtrl()) : nullptr;
        };

        dropdowns::TExCustomDropDown* d = open();
        ASSERT_NE(d, nullptr);
        (void)d->SetTextDirect(k.other);
        gridKeys = 0;
        DropGrid::key(d, Qt::Key_Return);
        EXPECT_FALSE(g->EditMode());
        if (writesText(k.type)) EXPECT_TRUE(sameValue(k, g->Cells(1, 1), k.other)) << g->Cells(1, 1).toStdString();
        EXPECT_EQ(oks, claims ? 0 : 1);
        EXPECT_EQ(gridKeys, 0);

        // Esc while the drop-down undoes: it keeps the key itself, for every member.
        d = open();
        ASSERT_NE(d, nullptr);
        DropGrid::key(d, Qt::Key_Escape);
        EXPECT_FALSE(g->EditMode());
        EXPECT_EQ(cancels, 0);

        // Without the undo, Esc is the window's next unless the member claims it.
        d = open();
        ASSERT_NE(d, nullptr);
        d->TextRules().CanUndo = false;
        (void)d->SetTextDirect(k.other);
        gridKeys = 0;
        DropGrid::key(d, Qt::Key_Escape);
        EXPECT_FALSE(g->EditMode());
        if (writesText(k.type)) EXPECT_EQ(g->Cells(1, 1), k.start);
        EXPECT_EQ(cancels, claims ? 0 : 1);
        EXPECT_EQ(gridKeys, 0);
        d->TextRules().CanUndo = true;
    }
}

// A track-bar cell that holds no number: Esc ends the edit and the cell keeps its text, with no
// conversion error for the user.
TEST(ExGridDropDownEditors, EscapeInATrackBarCellHoldingNoNumberKeepsTheTextWithoutAnError) {
    testing_support::RecordingDialogs dialogs;
    DropGrid t;
    t.kind = edTrackbarDropDown;
    dropdowns::TExCustomDropDown* d = t.open(1, 1, "abc");
    ASSERT_NE(d, nullptr);
    QTest::keyClick(d, '3');
    QApplication::processEvents();
    DropGrid::key(d, Qt::Key_Escape);
    EXPECT_FALSE(t.g->EditMode());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(t.g->Cells(1, 1), "abc");
    EXPECT_TRUE(dialogs.shown.empty());
    // The next edit of a number cell still runs the track bar as before.
    d = t.open(1, 2, "4");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(static_cast<TGridTrackbarDropDown*>(d)->Position(), 4);
    DropGrid::key(d, Qt::Key_Escape);
    EXPECT_EQ(t.g->Cells(1, 2), "4");
}

// A grid to try the cell editors by hand, for GRID_EDITORS_LOOK_SECONDS: one column per editor kind
// (the date, time and date-and-time pickers, the edit-button, unit and spin editors and the nine
// drop-downs), with goTabs so that Tab walks from one kind to the next.
// Each edit opens on the item of its own cell's text, not on the one an earlier cell chose; a text
// no item starts with selects nothing. The advanced grid drop-down also opens its pop-up on that row.
TEST(ExGridDropDownEditors, TheGridDropDownsOpenOnTheItemOfTheCellsText) {
    for (TEditorType kind : {edGridDropDown, edExGridDropDown}) {
        SCOPED_TRACE(int(kind));
        DropGrid t;
        t.kind = kind;
        for (const char* c : {"Apple", "Pear", "Plum"}) {
            if (kind == edGridDropDown)
                t.g->GridDropDown()->Items().Add().SetText({QString::fromLatin1(c)});
            else
                t.g->ExGridDropDown()->Items().Add().SetText({QString::fromLatin1(c)});
        }
        auto item = [&] {
            return kind == edGridDropDown ? t.g->GridDropDown()->ItemIndex() : t.g->ExGridDropDown()->ItemIndex();
        };
        const struct {
            int row;
            const char* text;
            int item;
        } cases[] = {{1, "Pear", 1}, {2, "Plum", 2}, {3, "Kiwi", -1}, {1, "Apple", 0}, {2, "", -1}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            dropdowns::TExCustomDropDown* d = t.open(1, c.row, QString::fromLatin1(c.text));
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(item(), c.item);
            EXPECT_EQ(d->Text(), QString::fromLatin1(c.text));
            if (kind == edExGridDropDown && c.item >= 0) {
                DropGrid::key(d, Qt::Key_Down, Qt::AltModifier);
                ASSERT_TRUE(d->DroppedDown());
                const TExStringGrid* popup = t.g->ExGridDropDown()->Grid();
                EXPECT_EQ(popup->Row() - popup->FixedRows(), c.item);
            }
            DropGrid::key(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Escape);
            if (t.g->EditMode()) DropGrid::key(d, Qt::Key_Escape);
            EXPECT_FALSE(t.g->EditMode());
            EXPECT_EQ(t.g->Cells(1, c.row), QString::fromLatin1(c.text));
        }
    }
}

TEST(ExGridDropDownEditors, Look) {
    const int seconds = qEnvironmentVariableIntValue("GRID_EDITORS_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set GRID_EDITORS_LOOK_SECONDS to try the editors by hand";
    const struct {
        const char* title;
        TEditorType type;
        const char* text;
    } columns[] = {{"Date", edDateEdit, "05/03/2024"},
                   {"Time", edTimeEdit, "10:15:00"},
                   {"Date+time", edDateTimeEdit, "05/03/2024 10:15"},
                   {"Edit btn", edEditBtn, "abc"},
                   {"Unit", edUnitEditBtn, "5kg"},
                   {"Spin", edSpinEdit, "7"},
                   {"Track", edTrackbarDropDown, "4"},
                   {"Memo", edMemoDropDown, "memo"},
                   {"Calc", edCalculatorDropDown, "12"},
                   {"Clock", edTimePickerDropDown, "11:22:33"},
                   {"Detail", edDetailDropDown, "Beta"},
                   {"Multi", edGridDropDown, "Two"},
                   {"Grid", edExGridDropDown, "Pear"},
                   {"Colour", edColorPickerDropDown, ""},
                   {"Image", edImagePickerDropDown, ""}};
    const int n = int(std::size(columns));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Grid cell editors"));
    window.resize(1260, 360);
    auto* g = new TExStringGrid(&window);
    g->setGeometry(5, 5, 1250, 350);
    g->SetColCount(n + 1);
    g->SetRowCount(8);
    g->SetFixedCols(1);
    g->SetFixedRows(1);
    g->SetColWidths(0, 30);
    for (int c = 1; c <= n; ++c) {
        // The date-and-time picker needs room for both of its parts.
        g->SetColWidths(c, columns[c - 1].type == edDateTimeEdit ? 190 : 72);
        g->SetCells(c, 0, QString::fromLatin1(columns[c - 1].title));
        for (int r = 1; r < 8; ++r) g->SetCells(c, r, QString::fromLatin1(columns[c - 1].text));
    }
    for (int r = 1; r < 8; ++r) g->SetCells(0, r, QString::number(r));
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    o.include(plat::goTabs);
    g->SetOptions(o);
    g->OnGetEditorType = [&](QObject*, int ACol, int, TEditorType& E) {
        if (ACol >= 1 && ACol <= n) E = columns[ACol - 1].type;
    };
    g->OnEllipsClick = [](QObject*, int, int, QString& S) { S += QStringLiteral("!"); };
    g->UnitEditBtn()->SetUnits({"kg", "g", "t"});
    g->ColorPickerDropDown()->AddDefaultColors();
    for (const char* c : {"Alpha", "Beta", "Gamma"}) g->DetailPickerDropDown()->Items().Add().SetCaption(QString::fromLatin1(c));
    g->GridDropDown()->Columns().Add().Header = QStringLiteral("Number");
    for (const char* c : {"One", "Two", "Three"}) g->GridDropDown()->Items().Add().SetText({QString::fromLatin1(c)});
    for (const char* h : {"Fruit", "Colour"}) g->ExGridDropDown()->Columns().Add().Header = QString::fromLatin1(h);
    for (const auto& f : {std::pair{"Apple", "red"}, {"Pear", "green"}, {"Plum", "blue"}})
        g->ExGridDropDown()->Items().Add().SetText({QString::fromLatin1(f.first), QString::fromLatin1(f.second)});
    g->OnCellValidate = [](QObject*, int ACol, int ARow, QString& Value, bool&) {
        qInfo("validate %d,%d: %s", ACol, ARow, qPrintable(Value));
    };
    g->OnKeyPress = [](QObject*, QChar& Key) { qInfo("key press %d", int(Key.unicode())); };
    window.show();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    for (int c = 1; c <= n; ++c) qInfo("%s: %s", columns[c - 1].title, qPrintable(g->Cells(c, 1)));
}

// The user's keys go where the focus is; with a pop-up open that may be the pop-up's own control.
TEST(ExGridDropDownEditors, EnterInTheOpenPopupCommitsOnceThroughTheValidation) {
    for (const Kind& k : kKinds) {
        // (In the open memo Enter starts a new line.)
        if (k.type == edMemoDropDown) continue;
        SCOPED_TRACE(k.name);
        DropGrid t;
        t.kind = k.type;
        if (k.type == edColorPickerDropDown) t.g->ColorPickerDropDown()->AddDefaultColors();
        // Validated also when the text stayed as it was; Enter moves one row down.
        t.g->SetAlwaysValidate(true);
        t.g->Navigation().SetAdvanceOnEnter(true);
        t.g->Navigation().SetAdvanceDirection(adTopBottom);
        dropdowns::TExCustomDropDown* d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        DropGrid::key(d, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(d->DroppedDown());
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : d;
        DropGrid::key(focus, Qt::Key_Return);
        EXPECT_EQ(t.validations, 1) << (focus == d ? "edit" : focus->metaObject()->className());
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_FALSE(d->DroppedDown());
        // One key, one move: the pop-up's control and its window hand the key on, and the edit
        // takes it once.
        EXPECT_EQ(t.cell(), QPoint(1, 2));
    }
}

// A key that ends the edit from the open pop-up reaches OnKeyPress once, whichever way the pop-up
// hands it on, as it does from the closed one: a window's Enter jump is made there. The grid
// drop-downs' pop-up grid keeps Tab to itself: the edit stays and no key goes on.
TEST(ExGridDropDownEditors, AKeyInTheOpenPopupReachesOnKeyPressOnce) {
    const struct {
        Qt::Key key;
        int ch;
    } keys[] = {{Qt::Key_Escape, 27}, {Qt::Key_Return, 13}, {Qt::Key_Tab, 9}};
    for (const auto& key : keys)
        for (const Kind& k : kKinds) {
            // (In the open memo Enter and Tab are the memo's own.)
            if (k.type == edMemoDropDown && key.key != Qt::Key_Escape) continue;
            SCOPED_TRACE(testing::Message() << k.name << ", key " << key.ch);
            DropGrid t;
            t.kind = k.type;
            if (k.type == edColorPickerDropDown) t.g->ColorPickerDropDown()->AddDefaultColors();
            std::vector<int> seen;
            t.g->OnKeyPress = [&](QObject*, QChar& Key) { seen.push_back(Key.unicode()); };
            dropdowns::TExCustomDropDown* d = t.open(1, 1, k.start);
            ASSERT_NE(d, nullptr);
            DropGrid::key(d, Qt::Key_Down, Qt::AltModifier);
            ASSERT_TRUE(d->DroppedDown());
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : d;
            seen.clear();
            DropGrid::key(focus, key.key);
            const bool keptByThePopupGrid =
                key.key == Qt::Key_Tab && (k.type == edGridDropDown || k.type == edExGridDropDown);
            EXPECT_EQ(t.g->EditMode(), keptByThePopupGrid);
            EXPECT_EQ(seen, keptByThePopupGrid ? std::vector<int>{} : std::vector<int>{key.ch});
        }
}

// Enter in the open pop-up validates; a validation handler that removes the edited row leaves the
// editor nothing to write into: it is put away with its pop-up closed, and the row that moved into
// the place keeps its text.
TEST(ExGridDropDownEditors, AValidationThatRemovesTheRowPutsTheEditorAwayWithItsPopup) {
    for (const Kind& k : kKinds) {
        // (In the open memo Enter is the memo's own.)
        if (k.type == edMemoDropDown) continue;
        SCOPED_TRACE(k.name);
        DropGrid t(false);
        t.kind = k.type;
        if (k.type == edColorPickerDropDown) t.g->ColorPickerDropDown()->AddDefaultColors();
        t.g->SetAlwaysValidate(true);
        t.g->SetCells(1, 2, "next");
        int validations = 0, done = 0;
        t.g->OnCellValidate = [&](QObject*, int, int ARow, QString&, bool&) {
            if (++validations == 1) t.g->RemoveRows(ARow, 1);
        };
        t.g->OnEditCellDone = [&](QObject*, int, int) { ++done; };
        dropdowns::TExCustomDropDown* d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        DropGrid::key(d, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(d->DroppedDown());
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : d;
        DropGrid::key(focus, Qt::Key_Return);
        EXPECT_EQ(validations, 1);
        EXPECT_EQ(t.g->RowCount(), 4);
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_FALSE(d->DroppedDown());
        EXPECT_TRUE(!d->DropDownForm() || !d->DropDownForm()->isVisible()) << "the pop-up window is gone from the screen";
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(t.g->Cells(1, 1), "next");
        EXPECT_EQ(done, 0) << "the put-away edit reports nothing";
    }
}

// Esc takes back what was typed in the open memo as well as in its edit.
TEST(ExGridDropDownEditors, EscapeWithTheMemoOpenPutsTheStoredTextBack) {
    DropGrid t;
    t.kind = edMemoDropDown;
    dropdowns::TExCustomDropDown* d = t.open(1, 1, "memo");
    ASSERT_NE(d, nullptr);
    DropGrid::key(d, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(d->DroppedDown());
    auto* memo = d->DropDownForm()->findChild<QPlainTextEdit*>();
    ASSERT_NE(memo, nullptr);
    memo->setFocus();
    QTest::keyClicks(memo, "ab");
    QApplication::processEvents();
    ASSERT_NE(memo->toPlainText(), "memo");
    DropGrid::key(memo, Qt::Key_Escape);
    EXPECT_FALSE(t.g->EditMode());
    EXPECT_EQ(t.g->Cells(1, 1), "memo");
    // Enter keeps it.
    d = t.open(1, 1, "memo");
    DropGrid::key(d, Qt::Key_Down, Qt::AltModifier);
    memo->setFocus();
    QTest::keyClicks(memo, "ab");
    QApplication::processEvents();
    DropGrid::key(d, Qt::Key_Return);
    EXPECT_EQ(t.g->Cells(1, 1), "abmemo");
}

TEST(ExGridDropDownEditors, DirectComboDropOpensEveryKindsPopupWithTheEdit) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DropGrid t;
        t.kind = k.type;
        t.g->MouseActions().SetDirectComboDrop(true);
        dropdowns::TExCustomDropDown* d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->DroppedDown());
        EXPECT_TRUE(t.g->EditMode());
        DropGrid::key(d, Qt::Key_Escape);
        EXPECT_FALSE(d->DroppedDown());
    }
    // Without it the edit opens closed.
    DropGrid t;
    t.kind = edMemoDropDown;
    dropdowns::TExCustomDropDown* d = t.open(1, 1, "a");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->DroppedDown());
}
