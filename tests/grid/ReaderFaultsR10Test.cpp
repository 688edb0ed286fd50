// Faults found by reading, held by tests that fail until they are mended (disabled meanwhile).
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using dropdowns::TExCustomDropDown;

// An edit whose text rules write a chosen item's text otherwise than the item holds it.
struct TextRule {
    const char* name;
    std::function<void(TExCustomDropDown&)> apply;
    const char* items[2];
};

const TextRule kTextRules[] = {
    {"a float shown with two decimals", [](TExCustomDropDown& e) {
         e.TextRules().SetEditType(dropdowns::etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"}},
    {"a mask of four optional digits", [](TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); },
     {"12", "34"}},
};

}  // namespace

// An item the program chooses is the item ItemIndex names. The drop-down's change work now lets
// ItemIndex go whenever the edit's text differs from the item's lookup text; under a text rule that
// writes it in its own form ("1.5" shown as "1.50", "12" kept as "12  ") SetItemIndex(1) lets go of
// its own choice as it writes the text, and ItemIndex reads -1.
TEST(ReaderFaultsR10, DISABLED_GridDropDownKeepsTheChosenItemUnderTextRules) {
    for (const TextRule& rule : kTextRules) {
        SCOPED_TRACE(rule.name);
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        edit->Columns().Add().Header = QStringLiteral("Value");
        for (const char* t : rule.items) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->Loaded();
        rule.apply(*edit);
        window.show();
        ASSERT_TRUE(edit->SetItemIndex(1));
        EXPECT_EQ(edit->ItemIndex(), 1) << "the edit shows \"" << edit->Text().toStdString() << "\"";
        delete edit;
    }
}

// ---- the grid's colour editor ------------------------------------------------------------------
// Escape ends an edit without a change: the cell keeps its text, as it does when Escape comes with
// the picker's pop-up closed. With the pop-up open, Escape first closes it without its changes; the
// picker's cancel puts its colour back through its choice road, which raises OnSelect, and the grid
// counts that as the user's choice: the colour's text is written over the cell's text ("abc" becomes
// "#008080"), and the program's colour handler hears of a choice nobody made. Nothing was picked
// (or a move in the list was cancelled) and still the cell changed.
TEST(ReaderFaultsR10, DISABLED_EscapeInTheColourEditorsOpenPopupKeepsTheCellsText) {
    const struct {
        const char* name;
        bool open;
        std::vector<Qt::Key> keys;
    } cases[] = {
        {"Escape with the pop-up closed (as it should be)", false, {Qt::Key_Escape}},
        {"Escape in the open pop-up", true, {Qt::Key_Escape}},
        {"a move in the open list, then Escape", true, {Qt::Key_Down, Qt::Key_Escape}},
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
        int heard = 0;
        g->OnColorSelected = [&](QObject*, int, int, plat::TColor& C, QString& V) {
            ++heard;
            V = QStringLiteral("#%1").arg(C, 6, 16, QChar(u'0'));
        };
        cp->SetItemIndex(3);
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

