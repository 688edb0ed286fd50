// Faults of the grid's drop-down editors met by a user typing into a cell. Each test is disabled
// until its fault is mended; the comment above it says what should happen and what does.
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A 4 x 4 grid in an active window, editing on; every normal cell opens the editor kind given.
struct KindGrid {
    QWidget host;
    TExStringGrid* g;

    explicit KindGrid(TEditorType Kind) {
        host.resize(520, 220);
        g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 500, 200);
        g->SetColCount(4);
        g->SetRowCount(4);
        g->SetDefaultColWidth(110);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [Kind](QObject*, int, int, TEditorType& E) { E = Kind; };
        host.show();
        host.activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(&host));
    }
    // F2 on the cell; whether an editor opened.
    bool open(int ACol, int ARow) {
        g->FocusCell(ACol, ARow);
        g->setFocus();
        QApplication::processEvents();
        key(Qt::Key_F2);
        return g->EditMode();
    }
    static void key(int k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        QApplication::processEvents();
    }
};

struct CaretCase {
    const char* name;
    TEditorType kind;
    std::vector<int> keys;  // after F2 on a cell holding "abc"; a letter key types its letter
    const char* expected;   // the cell after Enter
};

}  // namespace

// Editing inside a cell's text: Home puts the caret before the first character, a typed letter
// goes in there and Backspace there deletes nothing, so the cell keeps the rest of its text.
// What happens: in the detail list editor a letter typed before the end drops every character
// after the caret (the completion, finding no item, cuts the text at the caret): "abc" becomes
// "z". In the second-grid editor Backspace at the start empties the whole text: "abc" becomes "".
TEST(ReaderFaultsR4, DISABLED_TypingInsideTheTextKeepsTheRestOfIt) {
    const CaretCase cases[] = {
        {"detail list: letter at the start", edDetailDropDown, {Qt::Key_Home, Qt::Key_Z}, "zabc"},
        {"detail list: letter in the middle", edDetailDropDown, {Qt::Key_Home, Qt::Key_Right, Qt::Key_Z}, "azbc"},
        {"second grid: Backspace at the start", edExGridDropDown, {Qt::Key_Home, Qt::Key_Backspace}, "abc"},
        {"second grid: letter at the start", edExGridDropDown, {Qt::Key_Home, Qt::Key_Z}, "zabc"},
    };
    for (const CaretCase& c : cases) {
        KindGrid k(c.kind);
        k.g->SetCells(1, 1, "abc");
        ASSERT_TRUE(k.open(1, 1)) << c.name;
        for (int key : c.keys) KindGrid::key(key);
        KindGrid::key(Qt::Key_Return);
        EXPECT_EQ(k.g->Cells(1, 1), QString::fromLatin1(c.expected)) << c.name;
    }
}

// Enter in the calculator completes the pending operation and writes its result into the cell.
// A division by zero has no result: the cell should never get the calculator's display word as
// its value (the edit stays open, or the cell keeps its number). What happens: "5", "/", "0", Enter stores the text "Error"
// as the cell's value.
TEST(ReaderFaultsR4, DISABLED_CalculatorDivisionByZeroStoresNoErrorText) {
    KindGrid k(edCalculatorDropDown);
    k.g->SetCells(1, 1, "5");
    ASSERT_TRUE(k.open(1, 1));
    QTest::keyClicks(QApplication::focusWidget(), "/0");
    QApplication::processEvents();
    KindGrid::key(Qt::Key_Return);
    EXPECT_NE(k.g->Cells(1, 1), "Error");
}
