// The nine drop-down editors of the grid as a user meets them: one table of keys over all nine,
// then the calculator's Enter, the colour picker's keys and choice, the image picker and the memo.
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridGraphics.h"
#include "platform/Bitmap.h"
#include "platform/ImageList.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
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

        // End with the pop-up closed moves the caret; open, it ends the edit on the same cell.
        DropGrid::key(d, Qt::Key_End);
        EXPECT_TRUE(t.g->EditMode());
        DropGrid::key(d, Qt::Key_Down, Qt::AltModifier);
        EXPECT_TRUE(d->DroppedDown());
        DropGrid::key(d, Qt::Key_End);
        // The open palette and the open grid take End themselves: it moves inside them.
        const bool popupKeepsEnd = color || k.type == edExGridDropDown;
        EXPECT_EQ(t.g->EditMode(), popupKeepsEnd);
        EXPECT_EQ(d->isVisible(), popupKeepsEnd);
        EXPECT_EQ(t.cell(), QPoint(1, 1));
        if (popupKeepsEnd) {
            d->HideDropDown();
            DropGrid::key(d, Qt::Key_Escape);
        }

        // Escape puts the stored text back unvalidated and stays.
        d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        d->SetTextDirect(k.other);
        DropGrid::key(d, Qt::Key_Escape);
        EXPECT_FALSE(t.g->EditMode());
        if (writesText(k.type)) EXPECT_EQ(t.g->Cells(1, 1), k.start);
        EXPECT_EQ(t.validations, 0);
        EXPECT_EQ(t.cell(), QPoint(1, 1));

        // Page Down ends the edit without a validation; the value goes in and the cell stays.
        d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        d->SetTextDirect(k.other);
        DropGrid::key(d, Qt::Key_PageDown);
        EXPECT_FALSE(t.g->EditMode());
        if (writesText(k.type)) EXPECT_EQ(t.g->Cells(1, 1), k.other);
        EXPECT_EQ(t.validations, 0);
        EXPECT_EQ(t.cell(), QPoint(1, 1));

        // Down commits and moves one row down; the colour picker's closed Down only moves.
        d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        d->SetTextDirect(k.other);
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
        d->SetTextDirect(k.start == "5" ? "9" : "12:34:56");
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
        d->SetTextDirect(k.other);
        DropGrid::key(d, Qt::Key_Tab);
        EXPECT_EQ(t.validations, 1);
        EXPECT_FALSE(t.g->EditMode());
        if (writesText(k.type)) EXPECT_EQ(t.g->Cells(1, 1), k.other);
    }
}

TEST(ExGridDropDownEditors, TabWithoutGoTabsOrAValidationHandlerIsNotClaimed) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        DropGrid t(false);
        t.kind = k.type;
        dropdowns::TExCustomDropDown* d = t.open(1, 1, k.start);
        ASSERT_NE(d, nullptr);
        d->SetTextDirect(k.other);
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
    for (int col : {1, 2}) {
        SCOPED_TRACE(col);
        selects.clear();
        ASSERT_EQ(t.open(col, 1, ""), cp);
        // Opened at the cell's colour: the shape's for a shape cell.
        EXPECT_EQ(cp->SelectedColor(), col == 1 ? plat::clBlue : plat::clRed);
        cp->SetItemIndex(3);
        ASSERT_FALSE(selects.empty());
        const plat::TColor picked = cp->SelectedColor();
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
    ip->SetItemIndex(3);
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
    ip->SetItemIndex(0);
    DropGrid::key(ip, Qt::Key_Return);
    EXPECT_EQ(t.g->Cells(2, 1), "0");
}

TEST(ExGridDropDownEditors, AnEditStartedByAClickPutsTheCaretUnderTheMouseInTheTextMembers) {
    struct Case {
        TEditorType type;
        bool underMouse;
    } cases[] = {{edMemoDropDown, true}, {edCalculatorDropDown, true}, {edDetailDropDown, false}};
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
