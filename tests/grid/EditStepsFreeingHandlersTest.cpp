// Steps of the grid's edits that reach a handler from the middle of their own work: a lower row
// count that ends the edit of a row it cuts, the edit text's alignment asked as the text editor
// opens, the push-button cell's keys. The handler frees
// the grid with a plain delete, or takes the rows away (the row count down to the fixed row): the
// step stops there and touches nothing freed (AddressSanitizer watches the run), and a grid that
// is left goes on taking keys.
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"

#include "tests/support/EventWait.h"
#include "tests/support/SendWhileThere.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace {

using testing_support::keyWhileThere;

// What the handler does to the grid: frees it, or leaves it with its fixed row only.
using Act = std::function<void()>;

struct Case {
    const char* name;
    // Sets the grid up and opens what the step needs; returns false when it could not.
    std::function<bool(TExStringGrid&)> prepare;
    // Sets the handler that runs `act` once.
    std::function<void(TExStringGrid&, Act)> arm;
    // The user's or the program's step.
    std::function<void(QPointer<TExStringGrid>)> drive;
};

QWidget* focused(TExStringGrid& g) {
    QWidget* f = QApplication::focusWidget();
    return f && g.isAncestorOf(f) ? f : nullptr;
}

void key(QPointer<TExStringGrid> g, int k) {
    if (!g) return;
    QWidget* f = focused(*g);
    keyWhileThere(QPointer<QWidget>(f ? f : g->viewport()), k);
}

// A text editor opened once and closed again: the grid has made it, and asks the alignment from
// then on.
bool openTextEditor(TExStringGrid& g) {
    g.FocusCell(2, 2);
    g.SetCells(2, 2, QString());
    g.viewport()->setFocus();
    key(&g, Qt::Key_F2);
    QApplication::processEvents();
    return g.EditorMode() && focused(g) && focused(g) != g.viewport();
}

const Case kCases[] = {
    {"a lower row count ends the edit of a row it cuts, whose editing-done handler runs",
     [](TExStringGrid& g) {
         g.OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edSpinEdit; };
         g.FocusCell(2, 5);
         g.viewport()->setFocus();
         key(&g, Qt::Key_F2);
         QApplication::processEvents();
         return focused(g) && focused(g) != g.viewport();
     },
     [](TExStringGrid& g, Act act) { g.OnEditingDone = [act](QObject*) { act(); }; },
     [](QPointer<TExStringGrid> g) {
         if (g) g->SetRowCount(3);
     }},
    {"the alignment asked as the text editor opens",
     [](TExStringGrid& g) {
         if (!openTextEditor(g)) return false;
         key(&g, Qt::Key_Escape);
         QApplication::processEvents();
         g.viewport()->setFocus();
         return !g.EditorMode();
     },
     [](TExStringGrid& g, Act act) {
         g.OnGetAlignment = [act](QObject*, int, int, TAlignment&, TVAlignment&) { act(); };
     },
     [](QPointer<TExStringGrid> g) { key(g, Qt::Key_F2); }},
};

struct ButtonKey {
    const char* name;
    int key;
};

const ButtonKey kButtonKeys[] = {{"Space", Qt::Key_Space}, {"Down", Qt::Key_Down}, {"Escape", Qt::Key_Escape}};

struct Action {
    const char* name;
    bool frees;
};

const Action kActions[] = {{"frees the grid", true}, {"takes the rows away", false}};

// A shown 5 x 6 grid with editing on, in an active window.
struct Shown {
    QWidget form;
    TExStringGrid* g = new TExStringGrid(&form);
    QPointer<TExStringGrid> keep{g};
    Shown() {
        form.resize(420, 300);
        g->setGeometry(0, 0, 400, 280);
        g->SetColCount(5);
        g->SetRowCount(6);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(&form));
        g->setFocus();
        QApplication::processEvents();
    }
    // The action, once.
    Act act(const Action& a, int& runs) {
        return [this, &runs, frees = a.frees] {
            if (runs++ != 0 || !keep) return;
            if (frees) delete keep.data();
            else keep->SetRowCount(1);
        };
    }
    // A grid that is left takes a key and a write as before.
    void stillWorks() {
        if (!keep) return;
        keep->SetRowCount(6);
        keep->SetCells(1, 1, QStringLiteral("x"));
        EXPECT_EQ(keep->Cells(1, 1), QStringLiteral("x"));
        keep->viewport()->setFocus();
        key(keep, Qt::Key_Down);
        QApplication::processEvents();
    }
};

std::string testName(const char* s) {
    std::string n;
    for (const char* p = s; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
    return n;
}

class EditStepsFreeingHandlers : public testing::TestWithParam<Case> {};

TEST_P(EditStepsFreeingHandlers, TheStepStopsWhereTheHandlerTookTheGrid) {
    const Case& c = GetParam();
    for (const Action& a : kActions) {
        SCOPED_TRACE(a.name);
        Shown s;
        ASSERT_TRUE(c.prepare(*s.g)) << "the step's set-up did not take";
        int runs = 0;
        c.arm(*s.g, s.act(a, runs));
        c.drive(s.keep);
        QApplication::processEvents();
        // A grid left with its rows asks the handler again as it repaints or moves on.
        EXPECT_GE(runs, 1) << "the handler did not run";
        EXPECT_EQ(s.keep.isNull(), a.frees);
        s.stillWorks();
        delete s.keep.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, EditStepsFreeingHandlers, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return testName(i.param.name); });

// The push-button cell's keys: the caption exchange (Space) asks the ellipsis handler; an arrow and
// Esc hand the key on to the grid once the focus is back, which ends the edit.
TEST(EditStepsFreeingHandlers, TheButtonCellsKeysStopWhereTheHandlerTookTheGrid) {
    for (const ButtonKey& k : kButtonKeys)
        for (const Action& a : kActions) {
            SCOPED_TRACE(testing::Message() << k.name << ", " << a.name);
            Shown s;
            s.g->OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edButton; };
            s.g->FocusCell(2, 2);
            s.g->viewport()->setFocus();
            key(s.keep, Qt::Key_F2);
            QApplication::processEvents();
            QWidget* button = focused(*s.g);
            ASSERT_NE(button, nullptr);
            ASSERT_NE(button, s.g->viewport()) << "no button opened";
            int runs = 0;
            const Act act = s.act(a, runs);
            if (k.key == Qt::Key_Space)
                s.g->OnEllipsClick = [act](QObject*, int, int, QString&) { act(); };
            else
                s.g->OnSelectCell = [act](QObject*, int, int, bool&) { act(); };
            keyWhileThere(QPointer<QWidget>(button), k.key);
            QApplication::processEvents();
            if (k.key != Qt::Key_Escape) EXPECT_GE(runs, 1) << "the handler did not run";
            if (runs >= 1) EXPECT_EQ(s.keep.isNull(), a.frees);
            s.stillWorks();
            delete s.keep.data();
        }
}

}  // namespace
