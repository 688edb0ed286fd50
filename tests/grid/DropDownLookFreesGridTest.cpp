// The grid hands its look to its drop-down editors: a new component style or look restyles those
// made so far, and an edit that starts copies the header, the footer and the style into its editor.
// Each copy reaches the drop-down's appearance handlers, which are the program's code: one that
// frees the grid, or the drop-down styled next, ends the handing on there, and nothing freed is
// touched again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "tests/support/EventWait.h"

#if CONF_CALLOUT_INJECTION
#include "platform/CallOutInjection.h"
#endif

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

// A shown window whose grid edits every cell with `kind`, cell (2, 2) focused.
struct EditorWindow {
    QPointer<QWidget> form = new QWidget;
    QPointer<TExStringGrid> g = new TExStringGrid(form);

    explicit EditorWindow(TEditorType kind) {
        form->resize(420, 260);
        g->setGeometry(0, 0, 400, 240);
        g->SetColCount(4);
        g->SetRowCount(5);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [kind](QObject*, int, int, TEditorType& E) { E = kind; };
    }
    ~EditorWindow() { delete form.data(); }
    bool show() {
        form->show();
        if (!testing_support::waitForWindowExposed(form)) return false;
        g->FocusCell(2, 2);
        g->setFocus();
        QApplication::processEvents();
        return true;
    }
    void f2() {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &key);
        QApplication::processEvents();
    }
};

TEST(DropDownLookFreesGrid, AnAppearanceHandlerThatFreesTheGridOrTheNextEditorEndsTheHandingOn) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EditorWindow w(edCalculatorDropDown);
        ASSERT_TRUE(w.show());
        TExStringGrid* g = w.g;
        QPointer<TExStringGrid> grid(g);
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
    }
}

// A drop-down editor is made at the first edit of its kind. Its creation steps are roads out, where
// nothing of the program's can be set yet: a handler met there one day that frees the window (the
// grid with it) ends the edit's start untouched; one that frees the new editor alone leaves no edit
// open, and the next edit makes the editor again.
TEST(DropDownLookFreesGrid, ADropDownEditorFreedWithTheGridOrAloneWhileItIsMadeOnFirstUse) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "needs the test build's injecting road";
#else
    const TEditorType kinds[] = {edTrackbarDropDown,  edMemoDropDown,        edCalculatorDropDown,
                                 edTimePickerDropDown, edDetailDropDown,      edGridDropDown,
                                 edExGridDropDown,     edColorPickerDropDown, edImagePickerDropDown};
    for (TEditorType kind : kinds)
        for (const char* action : {"free-window", "free-control"}) {
            SCOPED_TRACE(testing::Message() << "editor kind " << int(kind) << ", " << action);
            EditorWindow w(kind);
            ASSERT_TRUE(w.show());
            {
                const plat::injection::TActAtFirstIn made("dropdowns/DovUzerAdevEdit.cpp", "Initialize", action);
                w.f2();
                ASSERT_TRUE(made.Acted()) << made.Refused();
            }
            if (std::string(action) == "free-window") {
                EXPECT_TRUE(w.form.isNull());
                EXPECT_TRUE(w.g.isNull());
                continue;
            }
            ASSERT_FALSE(w.g.isNull());
            EXPECT_FALSE(w.g->EditMode());
            EXPECT_EQ(w.g->EditCtrl(), nullptr);
            w.f2();
            ASSERT_FALSE(w.g.isNull());
            EXPECT_TRUE(w.g->EditMode());
            EXPECT_NE(dynamic_cast<dropdowns::TExCustomDropDown*>(w.g->EditCtrl()), nullptr);
        }
#endif
}

// Filling the editor as an edit starts runs its change handler (the colour picker: the grid's
// colour-select handler), the program's code: one that frees the editor alone leaves the grid with no
// edit open, and the next edit makes the editor again.
TEST(DropDownLookFreesGrid, AChangeHandlerThatFreesTheEditorAsTheEditStartsLeavesNoEditOpen) {
    using Editor = std::function<dropdowns::TExCustomDropDown*(TExStringGrid&)>;
    const auto onChange = [](TExStringGrid&, dropdowns::TExCustomDropDown& e, std::function<void()> h) {
        e.OnChange = [h](QObject*) { h(); };
    };
    struct Kind {
        TEditorType kind;
        const char* name;
        Editor editor;
        std::function<void(TExStringGrid&, dropdowns::TExCustomDropDown&, std::function<void()>)> arm;
    };
    const Kind kinds[] = {
        {edTrackbarDropDown, "track bar", [](TExStringGrid& g) { return g.TrackbarDropDown(); }, onChange},
        {edMemoDropDown, "memo", [](TExStringGrid& g) { return g.MemoDropDown(); }, onChange},
        {edCalculatorDropDown, "calculator", [](TExStringGrid& g) { return g.CalculatorDropDown(); }, onChange},
        {edTimePickerDropDown, "time picker", [](TExStringGrid& g) { return g.TimePickerDropDown(); }, onChange},
        {edGridDropDown, "grid drop-down", [](TExStringGrid& g) { return g.GridDropDown(); }, onChange},
        {edExGridDropDown, "grid drop-down of its own", [](TExStringGrid& g) { return g.ExGridDropDown(); },
         onChange},
        {edColorPickerDropDown, "colour picker", [](TExStringGrid& g) { return g.ColorPickerDropDown(); },
         [](TExStringGrid& g, dropdowns::TExCustomDropDown&, std::function<void()> h) {
             g.OnColorSelect = [h](QObject*, int, int, TColor, const QString&) { h(); };
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        EditorWindow w(k.kind);
        TExStringGrid& g = *w.g;
        g.SetCells(2, 2, "5");
        g.SetColors(2, 2, plat::clRed);  // the colour picker's choice changes only to another colour
        ASSERT_TRUE(w.show());
        QPointer<dropdowns::TExCustomDropDown> editor = k.editor(g);
        int calls = 0;
        k.arm(g, *editor, [&] {
            if (calls++ == 0) delete editor.data();
        });
        w.f2();
        ASSERT_GE(calls, 1) << "the start never ran the editor's change handler: the case shows nothing";
        EXPECT_TRUE(editor.isNull());
        EXPECT_FALSE(g.EditMode());
        EXPECT_EQ(g.EditCtrl(), nullptr);
        w.f2();
        EXPECT_TRUE(g.EditMode());
        EXPECT_EQ(g.EditCtrl(), k.editor(g));
    }
}

}  // namespace
