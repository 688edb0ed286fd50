// The grid's hooks into the program's code (selection changed, fixed-cell editing, the row hooks of
// Insert and Delete, the colour query of text sizing, the combo list's property query, the footer's
// custom sum, the node events of a glyph click) meeting a handler that closes the grid: the step
// that asked ends with the grid and touches nothing of it again.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A shown, loaded grid of 5 columns and 40 rows with the focus on (1, 2).
struct ShownGrid {
    QWidget host;
    // The host owns the grid as its parent. This pointer turns null when a handler deletes the
    // grid, and a deleted child leaves its parent's list, so the host's destructor frees a grid
    // only if it is still there.
    QPointer<TExStringGrid> g;
    ShownGrid() : g(new TExStringGrid(&host)) {
        host.resize(420, 260);
        g->setGeometry(0, 0, 400, 240);
        g->SetColCount(5);
        g->SetRowCount(40);
        g->Loaded();
        host.show();
        host.activateWindow();
        // A key step needs the active window. The check is a non-fatal one because a fatal
        // assertion returns from its function with a value, which a constructor cannot do.
        EXPECT_TRUE(testing_support::waitForWindowActive(&host));
        g->FocusCell(1, 2);
        g->setFocus();
        // Events left over from the set-up are delivered here, before a test sets its handler, so
        // the handler is met by the driven step and not by the focus change above.
        QApplication::processEvents();
    }
    // The point is in viewport coordinates, as the mouse calls below expect. The grid must still
    // be there, so take the points of a later step before the first event is sent.
    QPoint centre(int c, int r) const { return g->CellRect(c, r).toQRect().center(); }
    // Each step of a click or a drag goes to the grid only while it is there.
    void press(QPoint at) {
        if (g) QTest::mousePress(g->viewport(), Qt::LeftButton, {}, at);
    }
    void move(QPoint at) {
        if (g) QTest::mouseMove(g->viewport(), at);
    }
    void release(QPoint at) {
        if (g) QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, at);
    }
    // Press and release go out one by one because the press may already free the grid. The release
    // then looks at the pointer again and is left out.
    void click(QPoint at) {
        press(at);
        release(at);
    }
    // The vertical angle is in eighths of a degree: -120 is 15 degrees, one notch towards the
    // user. Unlike the click steps this one needs a grid that is there, since it is a single event
    // with nothing sent before it.
    void wheel(QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWheelEvent e(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &e);
    }
};

}  // namespace

// Each case must move the focus away from (1, 2), or the handler is not asked and the pointer
// stays set.
TEST(GridHooksFreed, ASelectionHandlerThatFreesTheGridEndsTheStep) {
    struct Case {
        const char* name;
        std::function<void(ShownGrid&)> drive;
    } cases[] = {
        {"Down key", [](ShownGrid& f) { QTest::keyClick(f.g->viewport(), Qt::Key_Down); }},
        {"Shift+Down key", [](ShownGrid& f) { QTest::keyClick(f.g->viewport(), Qt::Key_Down, Qt::ShiftModifier); }},
        {"Tab key with Tab moving between cells",
         [](ShownGrid& f) {
             // Only the Tab option is added to those the grid has; building a new set would switch
             // the others off.
             plat::TGridOptions o = f.g->Options();
             o.include(plat::goTabs);
             f.g->SetOptions(o);
             QTest::keyClick(f.g->viewport(), Qt::Key_Tab);
         }},
        {"a click on another cell", [](ShownGrid& f) { f.click(f.centre(3, 4)); }},
        {"a drag over cells",
         [](ShownGrid& f) {
             // Both points are worked out before the press: if the press frees the grid, asking
             // for the second cell's rectangle would go through a null pointer.
             const QPoint from = f.centre(1, 2), to = f.centre(3, 5);
             f.press(from);
             f.move(to);
             f.release(to);
         }},
        {"the wheel", [](ShownGrid& f) { f.wheel(f.centre(2, 3), -120); }},
        {"the wheel with Shift", [](ShownGrid& f) { f.wheel(f.centre(2, 3), -120, Qt::ShiftModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case, as the one before ended with its handler.
        ShownGrid f;
        // The handler does nothing after the delete, because the function object it runs from
        // belongs to the grid being deleted.
        f.g->OnSelectionChanged = [&f](QObject*, int, int, int, int) { delete f.g.data(); };
        c.drive(f);
        QApplication::processEvents();
        // A null pointer shows that the handler ran during the step; reaching this line shows that
        // the step came back after it.
        EXPECT_TRUE(f.g.isNull());
    }
}

TEST(GridHooksFreed, AFixedEditHandlerThatFreesTheGridEndsTheHeaderEdit) {
    ShownGrid f;
    f.g->MouseActions().SetFixedRowsEdit(fceLeftClick);
    f.g->OnFixedEdit = [&f](QObject*, int, int, TGridFixedCellEditor&, QStringList&) { delete f.g.data(); };
    // Row 0 is the header row, so the left click asks for the fixed cell's editor and meets the
    // handler before an edit can begin.
    f.click(f.centre(2, 0));
    QApplication::processEvents();
    EXPECT_TRUE(f.g.isNull());
}

// Insert and Delete that add or remove a row (Navigation.AllowInsertRow, AllowDeleteRow), plain and
// on a grid with nodes (the child-row roads).
TEST(GridHooksFreed, ARowHookHandlerThatFreesTheGridEndsTheInsertOrDeleteKey) {
    struct Case {
        const char* name;
        Qt::Key key;
        // The handler outlives this call, so it must not hold on to a local. It captures the
        // pointer parameter by reference, which binds to the test's own variable, and that lives
        // until the end of the loop body.
        std::function<void(TExStringGrid&, QPointer<TExStringGrid>&)> arm;
    } cases[] = {
        {"OnAutoDeleteRow on Delete", Qt::Key_Delete,
         [](TExStringGrid& g, QPointer<TExStringGrid>& p) {
             g.OnAutoDeleteRow = [&p](QObject*, int) { delete p.data(); };
         }},
        {"OnCellsChanged of the removal on Delete", Qt::Key_Delete,
         [](TExStringGrid& g, QPointer<TExStringGrid>& p) {
             g.OnCellsChanged = [&p](QObject*, const plat::TGridRect&) { delete p.data(); };
         }},
        {"OnCellsChanged of the insertion on Insert", Qt::Key_Insert,
         [](TExStringGrid& g, QPointer<TExStringGrid>& p) {
             g.OnCellsChanged = [&p](QObject*, const plat::TGridRect&) { delete p.data(); };
         }},
        {"OnAutoInsertRow on Insert", Qt::Key_Insert,
         [](TExStringGrid& g, QPointer<TExStringGrid>& p) {
             g.OnAutoInsertRow = [&p](QObject*, int) { delete p.data(); };
         }},
    };
    // Four cases on two kinds of grid give eight runs, each with its own window and grid.
    for (const bool nodes : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(nodes ? "a child row of a node" : "a plain row");
            QWidget host;
            host.resize(400, 240);
            QPointer<TExStringGrid> g = new TExStringGrid(&host);
            g->setGeometry(0, 0, 380, 220);
            g->SetColCount(3);
            g->SetRowCount(6);
            // The node starts at row 1, which makes row 2, focused below, one of its child rows.
            if (nodes) g->AddNode(1, 4);
            g->Navigation().SetAllowInsertRow(true);
            g->Navigation().SetAllowDeleteRow(true);
            host.show();
            host.activateWindow();
            ASSERT_TRUE(testing_support::waitForWindowActive(&host));
            g->FocusCell(1, 2);
            g->setFocus();
            QApplication::processEvents();
            // The handler is set last: the set-up changes cells and rows itself, and a handler
            // already there could free the grid before the key is sent.
            c.arm(*g, g);
            QTest::keyClick(g->viewport(), c.key);
            QApplication::processEvents();
            EXPECT_TRUE(g.isNull());
        }
    }
}

// The size a cell's text needs asks the cell's colour and font of OnGetCellColor.
TEST(GridHooksFreed, AColourHandlerThatFreesTheGridEndsTheTextSizing) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> size;
    } cases[] = {
        {"AutoSizeCol", [](TExStringGrid& g) { g.AutoSizeCol(1); }},
        {"AutoSizeRow", [](TExStringGrid& g) { g.AutoSizeRow(1); }},
        {"AutoSizeColumns", [](TExStringGrid& g) { g.AutoSizeColumns(false, 0); }},
        {"GetCellTextSize", [](TExStringGrid& g) { (void)g.GetCellTextSize(1, 1, false, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QPointer<TExStringGrid> g = new TExStringGrid(&window);
        g->SetColCount(3);
        g->SetRowCount(4);
        // All four rows of column 1 hold text, so sizing that column has more cells to measure
        // after the first one frees the grid.
        for (int r = 0; r < 4; ++r) g->SetCells(1, r, QStringLiteral("text %1").arg(r));
        int asked = 0;
        g->OnGetCellColor = [&g, &asked](QObject*, int, int, TGridDrawState, QBrush&, QFont&) {
            // Counted before the delete, since the captured references may go away together with
            // the grid's handler.
            ++asked;
            delete g.data();
        };
        // The reference passed here is dead once the handler has run; from then on only the
        // pointer is looked at.
        c.size(*g);
        EXPECT_TRUE(g.isNull());
        EXPECT_EQ(asked, 1) << "no cell of the freed grid is measured";
    }
}

// The combo list filled for a cell by the property handler, as SetComboIndex and GetComboIndex ask it.
TEST(GridHooksFreed, APropertyHandlerThatFreesTheGridEndsTheComboIndexCall) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> call;
    } cases[] = {
        {"SetComboIndex", [](TExStringGrid& g) { g.SetComboIndex(2, 1, 1); }},
        {"GetComboIndex", [](TExStringGrid& g) { (void)g.GetComboIndex(2, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QPointer<TExStringGrid> g = new TExStringGrid(&window);
        g->SetColCount(4);
        g->SetRowCount(4);
        // The list is filled before the handler is set, so the index calls have two entries to
        // work with and the handler alone ends them.
        for (const char* s : {"off", "on"}) g->AddComboString(s);
        g->OnGetEditorProp = [&](QObject*, int, int, TEditLink*) { delete g.data(); };
        c.call(*g);
        EXPECT_TRUE(g.isNull());
    }
}

// The footer row's custom calculation (acCUSTOM) asks OnFooterCalc each time the footer is calculated.
TEST(GridHooksFreed, AFooterHandlerThatFreesTheGridEndsTheStepThatRecalculated) {
    struct Case {
        const char* name;
        // Only the case that removes a filter level needs filters set beforehand.
        bool filtered;
        std::function<void(TExStringGrid&)> step;
    } cases[] = {
        {"a larger row count", false, [](TExStringGrid& g) { g.SetRowCount(g.RowCount() + 2); }},
        {"the last filter level removed", true, [](TExStringGrid& g) { (void)g.RemoveLastFilter(); }},
        {"CalcFooter", false, [](TExStringGrid& g) { (void)g.CalcFooter(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QPointer<TExStringGrid> g = new TExStringGrid(&window);
        g->SetColCount(3);
        g->SetRowCount(6);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        for (int r = 1; r < 5; ++r) g->SetCells(1, r, QString::number(r));
        g->FloatingFooter().SetVisible(true);
        g->FloatingFooter().SetColumnCalc(1, acCUSTOM);
        if (c.filtered) {
            // Two levels are built one after the other. Of the values 1 to 4 in the column, ">1"
            // keeps 2, 3 and 4, and ">2" keeps 3 and 4. Removing the last level changes the shown
            // rows again, which recalculates the footer.
            g->Filter().GetColFilter(1).Condition = QStringLiteral(">1");
            g->SetFilterActive(true);
            g->Filter().GetColFilter(1).Condition = QStringLiteral(">2");
            g->ApplyFilter();
        }
        // Set after the footer and the filters, whose own calculations would otherwise free the
        // grid before the step under test.
        g->OnFooterCalc = [&g](QObject*, int, int, QString&) { delete g.data(); };
        c.step(*g);
        EXPECT_TRUE(g.isNull());
    }
}

// A click on a node's glyph asks OnBeforeContractNode / OnBeforeExpandNode first and tells
// OnContractNode / OnExpandNode after: a handler there that closes the grid ends the click.
TEST(GridHooksFreed, ANodeHandlerThatFreesTheGridEndsTheGlyphClick) {
    // Two moments and two node states give four runs. The state decides which way the click goes:
    // an open node contracts, a contracted one expands.
    for (const bool after : {false, true}) {
        for (const bool contracted : {false, true}) {
            SCOPED_TRACE(contracted ? "expanding" : "contracting");
            SCOPED_TRACE(after ? "the handler after" : "the handler before");
            QWidget host;
            host.resize(420, 300);
            QPointer<TExStringGrid> g = new TExStringGrid(&host);
            g->setGeometry(0, 0, 400, 280);
            g->SetColCount(3);
            g->SetRowCount(8);
            g->AddNode(1, 4);
            // Contracted while no handler is set, so this change asks nobody and only the click
            // meets the handler.
            if (contracted) g->ContractNode(1);
            host.show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(&host));
            QApplication::processEvents();
            // Two handlers are needed because the events before the change carry an extra flag by
            // reference, which those after it lack. The flag is left untouched.
            const auto freeBefore = [&g](QObject*, int, int, bool&) { delete g.data(); };
            const auto freeAfter = [&g](QObject*, int, int) { delete g.data(); };
            if (after) {
                // Both directions get the handler; the node's state picks the one the click
                // reaches.
                g->OnContractNode = freeAfter;
                g->OnExpandNode = freeAfter;
            } else {
                g->OnBeforeContractNode = freeBefore;
                g->OnBeforeExpandNode = freeBefore;
            }
            const plat::TRect r = g->CellRect(0, 1);
            // Makes sure that 10 pixels from the left is on the glyph of row 1. The click uses the
            // same offset, so a changed glyph layout fails here and not as a handler that was not
            // asked.
            ASSERT_TRUE(g->IsInNodeGlyph(1, 10));
            const QPoint at(r.Left + 10, (r.Top + r.Bottom) / 2);
            QTest::mousePress(g->viewport(), Qt::LeftButton, {}, at);
            // The press may have freed the grid and its viewport, so the release is sent only
            // while the pointer is set.
            if (g) QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            EXPECT_TRUE(g.isNull());
        }
    }
}
