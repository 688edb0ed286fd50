// The grid's cell editors fire handlers of their own (change, exit, key press, double click, Enter)
// while the grid opens, drives and closes them. A handler that frees the grid frees the editor with
// it: the editor's step, the grid's road that called it and every caller above stop there, and
// nothing of either is touched again (AddressSanitizer and UndefinedBehaviorSanitizer watch the run).
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridEditBtns.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridPickers.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace {

using Kill = std::function<void()>;

// One row of the table: arm installs a handler that calls the given Kill, and drive brings that
// handler about. Rows with beforeOpen set leave drive empty because the test does not call it for
// them; the other rows must fill it, as calling an empty std::function throws.
struct Case {
    const char* name;
    TEditorType kind;
    // Arms the editor's handler before the edit opens (the handler fires as the grid fills it).
    bool beforeOpen;
    // The grid comes by reference because it is still alive when the handler is installed. Kill
    // comes by value, so each handler keeps its own copy after arm has returned.
    std::function<void(TExStringGrid&, Kill)> arm;
    // The user's input after the edit opened; empty: the opening alone fires the handler.
    std::function<void(QPointer<TExStringGrid>)> drive;
};

// A key as the user types it: to the focused editor, else the grid.
void key(QPointer<TExStringGrid> g, int k, const QString& text = QString()) {
    // A row may send several keys, and an earlier one may already have freed the grid; the later
    // ones then do nothing.
    if (!g) return;
    QWidget* t = QApplication::focusWidget();
    // Focus may be nowhere or on a widget outside the grid, and the key must not go there.
    if (!t || (t != g && !g->isAncestorOf(t))) t = g.data();
    // The press may free the target along with the grid, so it is watched and the release is sent
    // only if it still exists.
    QPointer<QWidget> keep(t);
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(t, &press);
    if (!keep) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(t, &release);
}

void enter(QPointer<TExStringGrid> g) { key(g, Qt::Key_Return, QStringLiteral("\r")); }

// The rows fall into two kinds: those whose handler fires while the grid opens and fills the
// editor, and those whose handler is installed on an open editor and fired by a key, a mouse event
// or a call that ends the edit. Each handler must fire exactly once for its row to pass.
const Case kCases[] = {
    {"the spin editor's change as the grid fills it", edSpinEdit, true,
     [](TExStringGrid& g, Kill kill) { g.SpinEdit()->OnChange = [kill](QObject*) { kill(); }; }, {}},
    {"the button editor's change as the grid fills it", edEditBtn, true,
     [](TExStringGrid& g, Kill kill) { g.EditBtn()->OnChange = [kill](QObject*) { kill(); }; }, {}},
    {"the unit editor's change as the grid fills it", edUnitEditBtn, true,
     [](TExStringGrid& g, Kill kill) { g.UnitEditBtn()->OnChange = [kill](QObject*) { kill(); }; }, {}},
    {"the colour editor's key press of the character that opened it", edColorPickerDropDown, true,
     [](TExStringGrid& g, Kill kill) { g.ColorPickerDropDown()->OnKeyPress = [kill](QObject*, QChar&) { kill(); }; },
     {}},
    {"the editor properties asked as the grid fills the combo", edComboList, true,
     [](TExStringGrid& g, Kill kill) { g.OnGetEditorProp = [kill](QObject*, int, int, TEditLink*) { kill(); }; }, {}},
    {"the cell's edit text asked as the grid fills the combo", edComboEdit, true,
     [](TExStringGrid& g, Kill kill) { g.OnGetEditText = [kill](QObject*, int, int, QString&) { kill(); }; }, {}},
    {"the cell's edit mask asked as the grid fills the mask button editor", edMaskEditBtn, true,
     [](TExStringGrid& g, Kill kill) { g.OnGetEditMask = [kill](QObject*, int, int, QString&) { kill(); }; }, {}},
    {"the cell's edit text asked as the grid fills the unit editor", edUnitEditBtn, true,
     [](TExStringGrid& g, Kill kill) { g.OnGetEditText = [kill](QObject*, int, int, QString&) { kill(); }; }, {}},
    {"the spin editor's exit as Enter ends the edit", edSpinEdit, false,
     [](TExStringGrid& g, Kill kill) { g.SpinEdit()->OnExit = [kill](QObject*) { kill(); }; }, enter},
    {"the button editor's exit as Enter ends the edit", edEditBtn, false,
     [](TExStringGrid& g, Kill kill) { g.EditBtn()->OnExit = [kill](QObject*) { kill(); }; }, enter},
    {"the unit editor's exit as Enter ends the edit", edUnitEditBtn, false,
     [](TExStringGrid& g, Kill kill) { g.UnitEditBtn()->OnExit = [kill](QObject*) { kill(); }; }, enter},
    {"the memo editor's exit as Enter ends the edit", edMemoDropDown, false,
     [](TExStringGrid& g, Kill kill) { g.MemoDropDown()->OnExit = [kill](QObject*) { kill(); }; }, enter},
    {"the colour editor's exit as Enter ends the edit", edColorPickerDropDown, false,
     [](TExStringGrid& g, Kill kill) { g.ColorPickerDropDown()->OnExit = [kill](QObject*) { kill(); }; }, enter},
    {"the combo editor's Enter", edComboList, false,
     [](TExStringGrid& g, Kill kill) { g.EditCombo()->OnReturnKey = [kill](QObject*) { kill(); }; }, enter},
    {"the detail editor's select as the grid picks the cell's item", edDetailDropDown, true,
     [](TExStringGrid& g, Kill kill) {
         // The cell opened holds "21": the editor's item of that caption is picked as it opens.
         for (const char* c : {"11", "21"}) g.DetailPickerDropDown()->Items().Add().SetCaption(QString::fromLatin1(c));
         // Installed after the items are added, so adding them cannot fire it; what is left to
         // fire it is the pick made during the opening.
         g.DetailPickerDropDown()->OnSelect = [kill](QObject*) { kill(); };
     },
     {}},
    {"the spin editor's change as Page Up steps its value", edSpinEdit, false,
     [](TExStringGrid& g, Kill kill) { g.SpinEdit()->OnChange = [kill](QObject*) { kill(); }; },
     [](QPointer<TExStringGrid> g) { key(g, Qt::Key_PageUp); }},
    {"the combo editor's close handler as the program ends the edit with the list open", edComboList, false,
     [](TExStringGrid& g, Kill kill) { g.EditCombo()->OnDropUp = [kill](QObject*) { kill(); }; },
     [](QPointer<TExStringGrid> g) {
         g->EditCombo()->addItems({QStringLiteral("11"), QStringLiteral("21")});
         g->EditCombo()->SetDroppedDown(true);
         // A list that never opened would have no closing to report. A failed assertion here
         // leaves only this lambda; the test body goes on to its own checks.
         ASSERT_TRUE(g->EditCombo()->DroppedDown());
         (void)g->HideInplaceEdit();
     }},
    // The value's write hides the window, which closes the list as well; the close's handler, told
    // at the combo's next event, frees the grid before the edit's end hides the combo.
    {"the combo editor's close handler after the value's write hid the window with the list open", edComboList,
     false,
     [](TExStringGrid& g, Kill kill) {
         g.EditCombo()->OnDropUp = [kill](QObject*) { kill(); };
         // Capturing the grid by reference holds because the handler belongs to that grid and is
         // called by it. Hiding the window from inside the write puts the closing of the list in
         // the middle of the edit's end.
         g.OnSetEditText = [&g](QObject*, int, int, const QString&) { g.window()->hide(); };
     },
     [](QPointer<TExStringGrid> g) {
         g->EditCombo()->addItems({QStringLiteral("11"), QStringLiteral("21")});
         // Picks the second item, "21", so the combo has a value to write when the edit ends.
         g->EditCombo()->SetItemIndex(1);
         g->EditCombo()->SetDroppedDown(true);
         ASSERT_TRUE(g->EditCombo()->DroppedDown());
         (void)g->HideInplaceEdit();
     }},
    {"the date editor's key press of a digit", edDateEdit, false,
     [](TExStringGrid& g, Kill kill) { g.DatePicker()->OnKeyPress = [kill](QObject*, QChar&) { kill(); }; },
     [](QPointer<TExStringGrid> g) { key(g, Qt::Key_1, QStringLiteral("1")); }},
    {"the button editor's double click", edEditBtn, false,
     [](TExStringGrid& g, Kill kill) { g.EditBtn()->OnDblClick = [kill](QObject*) { kill(); }; },
     [](QPointer<TExStringGrid> g) {
         if (!g) return;
         // The editor goes with the grid, so it is watched separately and checked before each
         // event of the sequence.
         QPointer<QWidget> e = g->EditBtn();
         const QPoint p(4, e->height() / 2);
         // The order in which Qt delivers a real double click: the second press arrives as the
         // double click event, followed by its own release.
         for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                QEvent::MouseButtonRelease}) {
             if (!e) return;
             // Qt reports the buttons still down after the event, so a release of the left button
             // carries none.
             const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
             QMouseEvent ev(t, p, e->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
             QApplication::sendEvent(e, &ev);
         }
     }},
    {"the button editor's caption handler as it is clicked", edButton, false,
     [](TExStringGrid& g, Kill kill) { g.OnEllipsClick = [kill](QObject*, int, int, QString&) { kill(); }; },
     [](QPointer<TExStringGrid> g) {
         if (!g) return;
         QPointer<QWidget> b = g->GridButton();
         const QPoint p = b->rect().center();
         // Either half of the click may run the handler, so the button is checked again before the
         // release is sent.
         for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
             if (!b) return;
             const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
             QMouseEvent ev(t, p, b->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
             QApplication::sendEvent(b, &ev);
         }
     }},
    {"the rich editor's selection notice as the grid loads it", edRichEdit, true,
     [](TExStringGrid& g, Kill kill) {
         // Selecting the whole text on opening gives the editor a selection change to report while
         // it is being loaded.
         g.Navigation().SetEditSelectAll(true);
         g.OnRichEditSelectionChange = [kill](QObject*) { kill(); };
     },
     {}},
    {"the cell colour asked as the grid fills the rich editor", edRichEdit, true,
     [](TExStringGrid& g, Kill kill) {
         // The generic parameter list accepts whatever arguments the event passes, since the
         // handler uses none of them.
         g.OnGetCellColor = [kill](auto&&...) { kill(); };
     },
     {}},
    {"the cell colour asked as the grid fills the list combo", edComboList, true,
     [](TExStringGrid& g, Kill kill) { g.OnGetCellColor = [kill](auto&&...) { kill(); }; }, {}},
    {"the cell colour asked as the grid fills the edit combo", edComboEdit, true,
     [](TExStringGrid& g, Kill kill) { g.OnGetCellColor = [kill](auto&&...) { kill(); }; }, {}},
    {"the display text asked as the grid loads the rich editor", edRichEdit, true,
     [](TExStringGrid& g, Kill kill) { g.OnGetDisplText = [kill](QObject*, int, int, QString&) { kill(); }; }, {}},
    {"the validation refusing a rich text edit's Enter", edRichEdit, false,
     [](TExStringGrid& g, Kill kill) {
         // The verdict is written before the grid is freed, so nothing is stored through the
         // reference afterwards. The caller then holds a refusal for a cell whose grid no longer
         // exists.
         g.OnCellValidate = [kill](QObject*, int, int, QString&, bool& valid) {
             valid = false;
             kill();
         };
     },
     [](QPointer<TExStringGrid> g) {
         // The typed character changes the text first, so Enter finishes an edit that differs from
         // the cell. If the grid went at the first key, the second call would return at once.
         key(g, Qt::Key_X, QStringLiteral("x"));
         enter(g);
     }},
    {"the validation taking a rich text edit's Tab", edRichEdit, false,
     [](TExStringGrid& g, Kill kill) {
         // With goTabs the grid takes Tab as a move between cells, so the key ends the edit
         // instead of only passing the focus on.
         g.SetOptions(g.Options().include(plat::goTabs));
         g.OnCellValidate = [kill](QObject*, int, int, QString&, bool& valid) {
             valid = true;
             kill();
         };
     },
     [](QPointer<TExStringGrid> g) {
         key(g, Qt::Key_X, QStringLiteral("x"));
         key(g, Qt::Key_Tab, QStringLiteral("\t"));
     }},
};

// Holds no state of its own: each row runs as a separate test with a new form and grid.
class CellEditorsFreeingHandlers : public testing::TestWithParam<Case> {};

// Builds a grid whose cells all open the row's editor, lets the armed handler delete the grid at
// the chosen moment, then checks that it fired once and that the grid is gone. The sanitizers
// judge the rest, since a touch of freed memory need not change either result.
TEST_P(CellEditorsFreeingHandlers, AHandlerFreeingTheGridEndsEveryStep) {
    const Case& c = GetParam();
    QWidget form;
    form.resize(420, 300);
    auto* raw = new TExStringGrid(&form);
    // Becomes null when the grid is deleted, which is how the test and its helpers learn of it.
    // The raw pointer may be used only while this one is set. Deleting the grid also takes it off
    // the form's children, so the form does not delete it again.
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(10, 10, 320, 220);
    raw->SetColCount(4);
    raw->SetRowCount(6);
    raw->SetDefaultColWidth(90);
    raw->SetOptions(raw->Options().include(plat::goEditing));
    for (int r = 1; r < 6; ++r)
        for (int col = 1; col < 4; ++col) raw->SetCells(col, r, QString::number(r * 10 + col));
    // The kind is captured by value, so the handler does not depend on the parameter. Column 0 is
    // left out and keeps its own editor type.
    raw->OnGetEditorType = [kind = c.kind](QObject*, int ACol, int, TEditorType& E) {
        if (ACol >= 1) E = kind;
    };
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // Keys are sent to the application's focus widget, which needs an active window to be the grid
    // or its editor.
    QApplication::setActiveWindow(&form);
    // Row 2 of column 1 holds 2 * 10 + 1 = 21, the caption that the detail editor's row expects to
    // be picked.
    raw->FocusCell(1, 2);
    raw->setFocus();

    int calls = 0;
    // Only the first call deletes, but every call is counted, so a handler fired again after the
    // grid went shows up as a count above 1.
    const Kill kill = [&] {
        if (calls++ == 0) delete g.data();
    };
    // Must come before the opening key, because in these rows the opening itself is the step that
    // fires the handler.
    if (c.beforeOpen) c.arm(*raw, kill);
    // The colour editor opens on a typed character, the others on F2.
    if (c.kind == edColorPickerDropDown && c.beforeOpen)
        key(g, Qt::Key_A, QStringLiteral("a"));
    else
        key(g, Qt::Key_F2);
    // For the remaining rows the edit must open undisturbed. The handler is installed only then,
    // so an event fired by the opening cannot be taken for the one under test.
    if (!c.beforeOpen) {
        ASSERT_TRUE(g) << "the edit opened without the handler";
        ASSERT_TRUE(raw->EditorMode() || raw->EditMode()) << "the grid opened no editor";
        c.arm(*raw, kill);
        c.drive(g);
    }
    // Delivers what was queued during the step, such as a combo's close notice. Deferred deletions
    // need the second call that names them, because outside an event loop the general call leaves
    // them waiting.
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Zero would mean that the row never reached its handler and so proved nothing; two or more,
    // that a step went on firing after the first call.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g.isNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, CellEditorsFreeingHandlers, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string out;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "the combo editor's Enter" becomes
                             // "the_combo_editor_s_Enter". Names must stay distinct after this
                             // change, as duplicates are refused.
                             for (const char* p = info.param.name; *p; ++p)
                                 out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return out;
                         });

}  // namespace
