// Steps of the grid that ask the program something in their middle and went on afterwards: a hot
// header's paint asking whether its column shows the drop-down button, the in-place edit's key press
// telling the key-up still pending, the editor's arrow key moving the grid, Enter appending a row at
// the end. The handler frees the grid with a plain delete: the step stops there and reads nothing
// of the grid or its editor afterwards (AddressSanitizer watches the run). Loaded brings the layout
// up to date first, which may scroll the grid: its scroll handler may free it, and the window's own
// steps after it stop.
#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"

#include "tests/support/EventWait.h"
#include "tests/support/SendWhileThere.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A shown 5 x 6 grid with editing on, in an active window, its cells filled.
struct Shown {
    QWidget form;
    TExStringGrid* g = new TExStringGrid(&form);
    QPointer<TExStringGrid> keep{g};
    Shown() {
        form.resize(520, 320);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(5);
        g->SetRowCount(6);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        for (int c = 1; c < 5; ++c)
            for (int r = 1; r < 6; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        form.show();
        form.activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(&form));
        g->viewport()->setFocus();
        QApplication::processEvents();
    }
    ~Shown() { delete keep.data(); }
    // The grid's in-place edit opened with F2 on the cell; null when it did not open.
    TExInplaceEdit* open(int ACol, int ARow) {
        g->FocusCell(ACol, ARow);
        g->viewport()->setFocus();
        testing_support::keyWhileThere(g->viewport(), Qt::Key_F2);
        QApplication::processEvents();
        TExInplaceEdit* e = g->NormalEdit();
        return e && e->isVisible() && e->hasFocus() ? e : nullptr;
    }
};

// A key press (with its text) sent to the widget while it is there.
void press(const QPointer<QWidget>& w, int k, const QString& text = QString()) {
    if (!w) return;
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

void release(const QPointer<QWidget>& w, int k, const QString& text = QString()) {
    if (!w) return;
    QKeyEvent e(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

}  // namespace

// The paint of a hot header asks whether its column shows the drop-down button: a handler that
// frees the grid there ends the paint; nothing of the freed grid is drawn with or asked again.
TEST(GridStepsAfterAFreeingHandler, AHotHeadersButtonQuestionEndsThePaint) {
    for (const TGridLook look : {glXP, glVista, glOffice2007}) {
        SCOPED_TRACE(int(look));
        Shown s;
        s.g->SetLook(look);
        s.g->ControlLook().SetFixedDropDownButton(true);
        s.g->SetHoverFixedCells(hfAll);
        s.g->SetHoverFixedCell(2, 0);
        int asked = 0;
        s.g->OnCanShowFixedDropDown = [&](QObject*, int, bool&) {
            if (asked++ == 0) delete s.keep.data();
        };
        s.g->viewport()->repaint();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(s.keep.isNull());
    }
}

// A key typed into the in-place edit first tells the key-up still pending of the key before it: a
// key-up handler that frees the grid (and the edit with it) ends the new key there.
TEST(GridStepsAfterAFreeingHandler, APendingKeyUpWhoseHandlerFreesTheGridEndsTheNextKey) {
    Shown s;
    QPointer<QWidget> e = s.open(2, 2);
    ASSERT_TRUE(e);
    int ups = 0, downs = 0;
    s.g->OnKeyUp = [&](QObject*, uint16_t&, plat::TShiftState) {
        if (ups++ == 0) delete s.keep.data();
    };
    s.g->OnKeyPress = [&](QObject*, QChar&) { ++downs; };
    press(e, Qt::Key_A, QStringLiteral("a"));
    const int before = downs;
    release(e, Qt::Key_A, QStringLiteral("a"));  // told with the next key, or by the timer
    ASSERT_FALSE(e.isNull());
    press(e, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(s.keep.isNull());
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(downs, before) << "the key went on after the grid was freed";
}

// An arrow key at the edit's first or last line validates the cell and moves the grid: a handler of
// the move that frees the grid ends the key (the row selection is not touched after).
TEST(GridStepsAfterAFreeingHandler, AnEditorsArrowKeyWhoseMoveFreesTheGridEndsTheKey) {
    for (const bool disjunct : {false, true}) {
        SCOPED_TRACE(disjunct);
        Shown s;
        s.g->MouseActions().SetDisjunctRowSelect(disjunct);
        QPointer<QWidget> e = s.open(2, 2);
        ASSERT_TRUE(e);
        int moves = 0;
        s.g->OnRowChanged = [&](QObject*, int, int) {
            if (moves++ == 0) delete s.keep.data();
        };
        testing_support::keyWhileThere(e, Qt::Key_Down);
        EXPECT_EQ(moves, 1);
        EXPECT_TRUE(s.keep.isNull());
    }
}

// Enter at the last cell appends a row: a handler the insertion reaches that frees the grid ends
// the advance; the appended-row notice is not told of a grid that is gone.
TEST(GridStepsAfterAFreeingHandler, EnterAppendingARowWhoseInsertionFreesTheGridEndsTheAdvance) {
    Shown s;
    s.g->Navigation().SetAdvanceOnEnter(true);
    s.g->Navigation().SetAdvanceInsert(true);
    QPointer<QWidget> e = s.open(4, 5);
    ASSERT_TRUE(e);
    int changes = 0, added = 0;
    s.g->OnCellsChanged = [&](QObject*, const plat::TGridRect&) {
        if (s.keep && s.keep->RowCount() > 6 && changes++ == 0) delete s.keep.data();
    };
    s.g->OnAutoAddRow = [&](QObject*, int) { ++added; };
    testing_support::keyWhileThere(e, Qt::Key_Return);
    EXPECT_EQ(changes, 1) << "the row was not appended";
    EXPECT_TRUE(s.keep.isNull());
    EXPECT_EQ(added, 0);
}

// A grid set up before its window shows keeps its scroll position until Loaded brings the layout up
// to date: a viewport that grew meanwhile scrolls the grid back to its first row, whose handler
// frees it. Loaded stops there, the column grid's own steps too.
TEST(GridStepsAfterAFreeingHandler, LoadedWhoseScrollHandlerFreesTheGridStops) {
    for (const bool columnGrid : {false, true}) {
        SCOPED_TRACE(columnGrid);
        QWidget form;
        TExStringGrid* g = columnGrid ? new TExColumnGrid(&form) : new TExStringGrid(&form);
        QPointer<TExStringGrid> keep(g);
        g->setGeometry(0, 0, 300, 120);
        g->viewport()->resize(280, 100);
        g->SetColCount(3);
        g->SetRowCount(40);
        g->SetTopRow(30);
        ASSERT_EQ(g->TopRow(), 30);
        // Not shown: the viewport's new size waits for the layout.
        g->viewport()->resize(280, 2000);
        int scrolls = 0;
        g->OnTopLeftChanged = [&](QObject*) {
            if (scrolls++ == 0) delete keep.data();
        };
        g->Loaded();
        EXPECT_EQ(scrolls, 1);
        EXPECT_TRUE(keep.isNull());
        delete keep.data();
    }
}

// A press on a cell of a grid that always shows its drop-down buttons asks whether the cell has
// one: the handler frees the grid, and the press ends there.
TEST(GridStepsAfterAFreeingHandler, APressesDropDownQuestionThatFreesTheGridEndsThePress) {
    Shown s;
    s.g->ControlLook().SetDropDownAlwaysVisible(true);
    QApplication::processEvents();
    const plat::TRect r = s.g->CellRect(2, 3);
    const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    int calls = 0;
    s.g->OnHasComboBox = [&](QObject*, int, int, bool&) {
        if (calls++ == 0) delete s.keep.data();
    };
    const QPointer<QWidget> viewport(s.g->viewport());
    testing_support::mouseWhileThere(viewport, QEvent::MouseButtonPress, at);
    testing_support::mouseWhileThere(viewport, QEvent::MouseButtonRelease, at);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(s.keep.isNull());
}
