// The grid hands its look to its drop-down editors: a new component style or look restyles those
// made so far, and an edit that starts copies the header, the footer and the style into its editor.
// Each copy reaches the drop-down's appearance handlers, which are the program's code: one that
// frees the grid, or the drop-down styled next, ends the handing on there, and nothing freed is
// touched again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct Case {
    const char* name;
    // What the handler frees: the grid, or the memo drop-down (styled after the calculator).
    bool freesGrid;
    // Sets the handler, on the calculator drop-down, that runs `free`.
    std::function<void(TExStringGrid&, std::function<void()>)> arm;
    // Hands the look on.
    std::function<void(TExStringGrid&)> run;
};

void onButtonLook(TExStringGrid& g, std::function<void()> free) {
    g.CalculatorDropDown()->ButtonAppearance().OnChange = [free](QObject*) { free(); };
}

const Case kCases[] = {
    {"a component style frees the grid", true, onButtonLook,
     [](TExStringGrid& g) { g.SetComponentStyle(tsOffice2003Blue); }},
    {"a component style frees the memo drop-down", false, onButtonLook,
     [](TExStringGrid& g) { g.SetComponentStyle(tsOffice2003Blue); }},
    {"a look frees the grid", true, onButtonLook, [](TExStringGrid& g) { g.SetLook(glStandard); }},
    {"a look frees the memo drop-down", false, onButtonLook, [](TExStringGrid& g) { g.SetLook(glStandard); }},
    {"the header copied into the editor an edit starts frees the grid", true,
     [](TExStringGrid& g, std::function<void()> free) {
         g.ControlLook().DropDownHeader().SetVisible(!g.CalculatorDropDown()->DropDownHeader().Visible());
         g.CalculatorDropDown()->DropDownHeader().OnChange = [free](QObject*) { free(); };
     },
     [](TExStringGrid& g) {
         QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
         QApplication::sendEvent(g.viewport(), &f2);
     }},
    {"the style copied into the editor an edit starts frees the grid", true,
     [](TExStringGrid& g, std::function<void()> free) {
         g.SetComponentStyle(tsOffice2003Blue);
         g.CalculatorDropDown()->SetComponentStyle(tsWindowsXP);
         onButtonLook(g, free);
     },
     [](TExStringGrid& g) {
         QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
         QApplication::sendEvent(g.viewport(), &f2);
     }},
};

TEST(DropDownLookFreesGrid, AnAppearanceHandlerThatFreesTheGridOrTheNextEditorEndsTheHandingOn) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.resize(420, 260);
        auto* g = new TExStringGrid(&form);
        QPointer<TExStringGrid> grid(g);
        g->setGeometry(0, 0, 400, 240);
        g->SetColCount(4);
        g->SetRowCount(5);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edCalculatorDropDown; };
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        g->FocusCell(2, 2);
        g->setFocus();
        QApplication::processEvents();
        // Made in this order, styled calculator first, memo after.
        g->CalculatorDropDown();
        QPointer<QWidget> memo = g->MemoDropDown();
        QPointer<QWidget> goes = c.freesGrid ? static_cast<QWidget*>(g) : memo.data();
        int calls = 0;
        c.arm(*g, [&] {
            if (calls++ == 0) delete goes.data();
        });
        c.run(*g);
        QApplication::processEvents();
        // A freed grid took the handler's drop-down along: it ran once. A freed memo leaves it to
        // hear the rest of its own restyling.
        if (c.freesGrid)
            EXPECT_EQ(calls, 1);
        else
            EXPECT_GE(calls, 1);
        EXPECT_TRUE(goes.isNull());
        EXPECT_EQ(grid.isNull(), c.freesGrid);
        delete grid.data();
    }
}

}  // namespace
