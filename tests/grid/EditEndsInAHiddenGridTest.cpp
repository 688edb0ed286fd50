// A handler may hide the editor, or the grid, while an arrow ends the edit (its validation, a cell's
// change). Qt may leave the focus on the hidden editor, which then holds no edit: the arrow moves
// on once, as it does when nothing is hidden, and no editor is left open behind. (The arrow went
// back into the edit's end without end, until the stack ran out.)
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <ostream>

namespace {

void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// What the key left: the edit's mode, whether the editor stands open, the current cell, the
// edited cell's text.
struct After {
    bool editing, editorOpen;
    int col, row;
    QString text;
    bool operator==(const After&) const = default;
};

void PrintTo(const After& a, std::ostream* os) {
    *os << "editing " << a.editing << ", editor open " << a.editorOpen << ", cell (" << a.col << ", " << a.row
        << "), text \"" << a.text.toStdString() << "\"";
}

// A shown grid of 5 x 6 cells whose cell (2, 2) has an edit open, `typed` typed into it.
TExStringGrid* gridEditing(QWidget& form, int typedKey, const QString& typed) {
    form.resize(420, 300);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 280);
    g->SetColCount(5);
    g->SetRowCount(6);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    o.include(plat::goTabs);
    g->SetOptions(o);
    form.show();
    EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    g->FocusCell(2, 2);
    g->viewport()->setFocus();
    QApplication::processEvents();
    key(g->viewport(), typedKey, typed);
    EXPECT_TRUE(g->NormalEdit() && !g->NormalEdit()->isHidden()) << "the typing opened no editor";
    return g;
}

enum class Hide { Nothing, Editor, Grid };

After typeAndLeave(int leaveKey, Hide hide, int* validations) {
    QWidget form;
    TExStringGrid* g = gridEditing(form, Qt::Key_X, "x");
    g->OnCellValidate = [&](auto&&...) {
        if ((*validations)++ > 0) return;
        if (hide == Hide::Editor) g->NormalEdit()->hide();
        if (hide == Hide::Grid) g->hide();
    };
    key(QApplication::focusWidget(), leaveKey);
    QApplication::processEvents();
    g->OnCellValidate = nullptr;
    g->show();
    QApplication::processEvents();
    return {g->EditorMode(), g->NormalEdit() && g->NormalEdit()->isVisible(), g->Col(), g->Row(), g->Cells(2, 2)};
}

}  // namespace

TEST(EditEndsInAHiddenGrid, AValidationThatHidesTheEditorOrTheGridStillEndsTheEdit) {
    const struct Road {
        const char* name;
        int key;
    } roads[] = {{"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}, {"PageDown", Qt::Key_PageDown}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        int shownValidations = 0;
        const After shown = typeAndLeave(road.key, Hide::Nothing, &shownValidations);
        EXPECT_EQ(shown.text, "x");
        for (const Hide hide : {Hide::Editor, Hide::Grid}) {
            SCOPED_TRACE(hide == Hide::Editor ? "the editor hidden" : "the grid hidden");
            int validations = 0;
            const After after = typeAndLeave(road.key, hide, &validations);
            EXPECT_EQ(validations, shownValidations);
            EXPECT_EQ(after.text, shown.text);
            EXPECT_EQ(after.col, shown.col);
            EXPECT_EQ(after.row, shown.row) << "the arrow did not move once";
            // The grid hidden and shown again keeps no editor open behind.
            if (hide == Hide::Grid) EXPECT_EQ(after, shown);
        }
    }
}

// The grid hidden with an edit open: ending the edit hides the editor, whose text goes into its cell.
TEST(EditEndsInAHiddenGrid, HidingTheEditorOfAHiddenGridEndsTheEdit) {
    QWidget form;
    TExStringGrid* g = gridEditing(form, Qt::Key_Y, "y");
    ASSERT_TRUE(g->NormalEdit() && !g->NormalEdit()->isHidden());
    g->hide();
    g->HideEditor();
    EXPECT_TRUE(g->NormalEdit()->isHidden());
    EXPECT_EQ(g->Cells(2, 2), "y");
    g->show();
    QApplication::processEvents();
    EXPECT_FALSE(g->NormalEdit()->isVisible());
}
