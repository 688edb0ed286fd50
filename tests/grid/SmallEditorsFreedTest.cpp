// The small editors of a grid (the fixed-cell edit, a cell's embedded form edit) end their edit
// through the grid's handlers; a handler that frees the grid, and with it the editor, ends the edit
// there: nothing of either is touched again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Ends an edit in ways that reach a grid handler, and lets that handler delete the grid, or its
// window, while the editor's own code is still on the call stack. The first two tests use this
// small window and drive the editor directly, by StopEdit or by a key event. The last builds its
// window on the heap and queues mouse and key events, so that Qt's own focus change ends the edit.
// Throughout, a QPointer tells whether the object is gone and a counter that the handler ran
// exactly once.
struct Shown {
    // Declared before the grid, whose constructor takes it as parent. A grid still alive is
    // deleted with the form; one deleted by a handler has already left the form's children, so it
    // is not deleted twice.
    QWidget form;
    TExStringGrid* g;
    Shown() : g(new TExStringGrid(&form)) {
        form.resize(520, 320);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(4);
        g->SetRowCount(6);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
};

TEST(SmallEditorsFreed, AValidateHandlerFreeingTheGridEndsTheFixedCellEdit) {
    // The handler's answer is tried both ways, because the grid is gone whether the text is
    // accepted or refused.
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid ? "accepted" : "refused");
        Shown s;
        // After the handler has run, s.g dangles; only this pointer may be asked about the grid.
        QPointer<TExStringGrid> keep(s.g);
        TGridTransEdit* e = s.g->EditTrans();
        ASSERT_NE(e, nullptr);
        // As a child of the viewport the editor dies with the grid. Setting a parent hides a
        // widget, hence the show() further down.
        e->setParent(s.g->viewport());
        e->SetCell(2, 0);
        e->setText("Header");
        e->show();
        int calls = 0;
        // The grid holds this handler, so the delete can destroy the handler while it runs. Valid
        // and the counter are therefore written first, and nothing captured is used afterwards.
        s.g->OnCellValidate = [&](QObject*, int, int, QString&, bool& Valid) {
            Valid = valid;
            if (calls++ == 0) delete keep.data();
        };
        // The handler runs inside this call, so e is already freed when it returns.
        e->StopEdit();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(keep.isNull());
    }
}

TEST(SmallEditorsFreed, AnEditDoneHandlerFreeingTheGridEndsEnterInAFormEdit) {
    for (const int key : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Enter");
        Shown s;
        QPointer<TExStringGrid> keep(s.g);
        // Leaves room for the two fields of 60 side by side in the cell.
        s.g->SetColWidths(2, 300);
        s.g->SetDefaultRowHeight(40);
        // Two fields, so the cell still has another one when the edit of the first ends.
        s.g->SetCells(2, 1,
                      "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"60\" VALUE=\"first\"> "
                      "<CONTROL TYPE=\"EDIT\" ID=\"b\" WIDTH=\"60\" VALUE=\"second\">");
        s.g->SetCol(2);
        s.g->SetRow(1);
        // Opens the field from code, with no click; the assertion below makes sure it is showing
        // before the key is sent.
        s.g->FocusNextCellControl(2, 1, QString());
        TControlEdit* e = s.g->ControlEdit();
        ASSERT_TRUE(e->isVisible());
        int calls = 0;
        s.g->OnControlEditDone = [&](QObject*, int, int, const QString&, const QString&, const QString&) {
            if (calls++ == 0) delete keep.data();
        };
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Tab ? "\t" : "\r");
        // Delivered directly to the editor, whether or not it has the focus. The editor is deleted
        // during its own key press.
        QApplication::sendEvent(e, &press);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(keep.isNull());
        // Runs whatever the key press left queued, so a late use of the freed objects would happen
        // within this test.
        QCoreApplication::processEvents();
    }
}

// The user leaves a fixed-cell editor, opened by a click on a header cell, by a click on a cell, a
// click on the window's next control or Tab; the focus loss ends the edit from inside Qt's focus
// change, and the handler it reaches frees the grid or its window. Nothing freed is touched again,
// by the grid or by Qt, and a window left behind goes on taking keys.
TEST(SmallEditorsFreed, AHandlerFreeingTheGridAsTheFocusLeavesAFixedCellEditor) {
    struct Leaving {
        const char* name;
        int key;  // 0: a click
        bool onNext;  // the click's target: the next control, else a cell of the grid
    };
    // With a key set, onNext is not read.
    const Leaving leavings[] = {{"a click on a cell", 0, false}, {"a click on the next control", 0, true},
                                {"Tab", Qt::Key_Tab, false}};
    const std::pair<const char*, TGridFixedCellEditor> editors[] = {{"edit", fceEdit}, {"combo", fceComboEdit}};
    // Two editors, three ways to leave, two handlers and two things to free make 24 runs, each
    // with a window of its own.
    for (const auto& [editorName, editor] : editors)
        for (const Leaving& leaving : leavings)
            for (const bool validate : {false, true})
                for (const bool freeWindow : {false, true}) {
                    SCOPED_TRACE(testing::Message() << editorName << ", " << leaving.name << ", "
                                                    << (validate ? "cell validation" : "editing done") << " frees the "
                                                    << (freeWindow ? "window" : "grid"));
                    // On the heap, because the handler may delete the window itself; a local
                    // QWidget would then be destroyed a second time.
                    auto* form = new QWidget;
                    auto* g = new TExStringGrid(form);
                    auto* next = new QLineEdit(form);
                    form->resize(520, 320);
                    g->setGeometry(0, 0, 480, 250);
                    next->setGeometry(0, 270, 100, 24);
                    g->SetColCount(4);
                    g->SetRowCount(6);
                    plat::TGridOptions o = g->Options();
                    o.include(plat::goEditing);
                    // Keeps a press on the header from starting a column sizing instead of opening
                    // the editor.
                    o.exclude(plat::goColSizing);
                    g->SetOptions(o);
                    g->MouseActions().SetFixedRowsEdit(fceLeftClick);
                    g->MouseActions().SetFixedRowsEditor(editor);
                    // Makes the line edit the stop after the grid.
                    QWidget::setTabOrder(g, next);
                    form->show();
                    form->activateWindow();
                    ASSERT_TRUE(testing_support::waitForWindowActive(form));
                    g->setFocus();
                    // Goes through the window, not straight to the widget, so that Qt picks the
                    // target and moves the focus as it does for a real click. Press and release
                    // are both queued before either is handled, since the press may free the
                    // window; Qt discards events still queued for a destroyed object.
                    const auto click = [form](QWidget* w, QPoint at) {
                        QWindow* win = form->windowHandle();
                        const QPoint local = w->mapTo(form, at), global = w->mapToGlobal(at);
                        QCoreApplication::postEvent(win, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                        QCoreApplication::postEvent(win, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
                        for (int i = 0; i < 4; ++i) QApplication::processEvents();
                    };
                    click(g->viewport(), g->CellRect(2, 0).toQRect().center());
                    // The editor may be an edit or a combo, so it is found by the focus it took: a
                    // widget inside the grid other than the viewport.
                    QWidget* open = QApplication::focusWidget();
                    ASSERT_TRUE(open && open != g->viewport() && g->isAncestorOf(open)) << "no fixed-cell editor opened";
                    testing_support::postTyping(form, testing_support::charKeys(QStringLiteral("x")));
                    for (int i = 0; i < 4; ++i) QApplication::processEvents();
                    // The object to free. The form has a pointer of its own below, because it
                    // outlives the run when only the grid is freed.
                    QPointer<QWidget> goes = freeWindow ? form : static_cast<QWidget*>(g);
                    QPointer<QWidget> formKept(form);
                    int calls = 0;
                    // Deletes on the first call only but goes on counting, so a second end of the
                    // same edit shows as 2 in the check below.
                    const auto free = [&] {
                        if (calls++ == 0) delete goes.data();
                    };
                    if (validate)
                        g->OnCellValidate = [&](QObject*, int, int, QString&, bool& Valid) {
                            Valid = true;
                            free();
                        };
                    else
                        g->OnEditingDone = [&](QObject*) { free(); };
                    if (leaving.key != 0)
                        testing_support::postTyping(form, {testing_support::namedKey(leaving.key)});
                    if (leaving.key != 0) {
                        for (int i = 0; i < 8; ++i) QApplication::processEvents();
                    } else if (leaving.onNext) {
                        click(next, next->rect().center());
                    } else {
                        // Column 1, row 3 is an ordinary cell. Its place is worked out before the
                        // click, while the grid still exists.
                        click(g->viewport(), g->CellRect(1, 3).toQRect().center());
                    }
                    for (int i = 0; i < 8; ++i) QApplication::processEvents();
                    EXPECT_EQ(calls, 1) << "leaving the editor did not end the edit";
                    EXPECT_TRUE(goes.isNull());
                    // The line edit is a child of the window, so it may be used only while the
                    // window lives.
                    if (formKept) {
                        next->setFocus();
                        testing_support::postTyping(formKept, testing_support::charKeys(QStringLiteral("z")));
                        for (int i = 0; i < 4; ++i) QApplication::processEvents();
                        EXPECT_TRUE(next->text().endsWith(u'z')) << "the window took no key after the run";
                    }
                    // Does nothing when the handler has already freed the window, as the pointer
                    // is then null.
                    delete formKept.data();
                }
}

}  // namespace
