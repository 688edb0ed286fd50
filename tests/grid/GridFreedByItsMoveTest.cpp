// A wheel notch or a key moves the string grid's current cell, which asks the program's selection
// handler; a handler that frees the grid (its window closed from it) must end the notch or key with
// nothing of the grid touched again. AddressSanitizer reports any write into the freed grid's
// settings (the wheel steps keep the direct-edit switch aside and put it back afterwards) and any
// read of it (the merged block's steps after the move).
#include "grid/ExGrid.h"
#include "platform/Form.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

void wheelDown(QWidget* w) {
    const QPointF at(40, 60);
    QWheelEvent ev(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(w, &ev);
}

void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

struct Case {
    const char* name;
    std::function<void(TExStringGrid&, plat::TForm&)> arrange;
    int freeAt;  // the selection notice that frees the grid (1 = the first the input causes)
    std::function<void(QWidget* grid, QWidget* surface)> input;
};

const Case kCases[] = {
    // A window that takes the wheel hands the notch to the grid's own wheel steps: one row down.
    {"WheelTakenByTheWindow",
     [](TExStringGrid&, plat::TForm& form) { form.OnMouseWheel = [](auto&&...) { return true; }; }, 1,
     [](QWidget*, QWidget* s) { wheelDown(s); }},
    // The same into a member of a merged block: the move, then the snap to the block's base cell.
    {"WheelTakenByTheWindowIntoAMergedBlock",
     [](TExStringGrid& g, plat::TForm& form) {
         form.OnMouseWheel = [](auto&&...) { return true; };
         g.MergeCells(1, 2, 2, 2);
     },
     2, [](QWidget*, QWidget* s) { wheelDown(s); }},
    // Right on the base of a merged block: the step past the block.
    {"RightOnAMergedBlock",
     [](TExStringGrid& g, plat::TForm&) {
         g.MergeCells(2, 1, 2, 1);
         g.FocusCell(2, 1);
     },
     1, [](QWidget* g, QWidget*) { key(g, Qt::Key_Right); }},
};

class GridFreedByItsMove : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(GridFreedByItsMove, TheInputEndsWithoutTouchingTheFreedGrid) {
    const Case& c = GetParam();
    plat::TForm form;
    form.resize(420, 300);
    auto* raw = new TExStringGrid(&form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 400, 280);
    raw->SetColCount(5);
    raw->SetRowCount(8);
    raw->FocusCell(2, 1);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    raw->setFocus();
    QCoreApplication::processEvents();
    c.arrange(*raw, form);
    int notices = 0;
    bool freed = false;
    raw->OnSelectCell = [&](QObject*, int, int, bool&) {
        if (!freed && ++notices == c.freeAt) {
            freed = true;
            delete raw;
        }
    };
    c.input(raw, raw->viewport());
    EXPECT_TRUE(freed) << c.name << ": " << notices << " selection notices, the grid was not freed";
    EXPECT_TRUE(g.isNull());
    if (g) delete g.data();
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Inputs, GridFreedByItsMove, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
