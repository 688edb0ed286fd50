// A key or a wheel notch on a grid with a merged block may move the current cell more than once: the
// move itself, then the snap to the block's base cell, or the step back off the hidden last row.
// Every such move asks the program's selection and scroll handlers, which may free the grid (a
// window closed from its handler). The key or notch must then end without touching the grid again;
// AddressSanitizer reports any read of it.
#include "controls/BaseGrid.h"
#include "platform/Keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <string>

using namespace plat;

namespace {

struct Case {
    const char* name;
    // The grid as the user meets it: the block, the current cell, the last row hidden or not.
    std::function<void(TBaseGrid&)> arrange;
    // Which selection or scroll notice frees the grid (1 = the first the input causes).
    int freeAt;
    bool onScroll;  // the scroll notice frees it, else the selection notice
    // The user's input, sent to the grid's surface.
    std::function<void(QWidget*)> input;
};

void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

void wheelDown(QWidget* w) {
    const QPointF at(20, 30);
    QWheelEvent ev(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(w, &ev);
}

const Case kCases[] = {
    // Right on the base of a block of three columns: the step past the block.
    {"RightStepsToTheBlockEdge",
     [](TBaseGrid& g) {
         g.MergeCells(1, 1, 3, 1);
         g.FocusCell(1, 1, true);
     },
     1, false, [](QWidget* w) { key(w, Qt::Key_Right); }},
    // Left from the block's last column: the step past its left edge.
    {"LeftStepsToTheBlockEdge",
     [](TBaseGrid& g) {
         g.MergeCells(1, 1, 3, 1);
         g.FocusCell(3, 1, true);
     },
     1, false, [](QWidget* w) { key(w, Qt::Key_Left); }},
    // Down into a member of a block two columns wide and two rows high: the platform moves there,
    // then the snap to the base asks for the column and then the row.
    {"DownIntoAMemberSnapsToTheBase",
     [](TBaseGrid& g) {
         g.MergeCells(1, 2, 2, 2);
         g.FocusCell(2, 2, true);
         g.FocusCell(2, 1, true);
     },
     2, false, [](QWidget* w) { key(w, Qt::Key_Down); }},
    // A wheel notch down into a member of the block: the snap after the platform's move.
    {"WheelIntoAMemberSnapsToTheBase",
     [](TBaseGrid& g) {
         g.MergeCells(1, 2, 2, 2);
         g.FocusCell(2, 1, true);
     },
     2, false, [](QWidget* w) { wheelDown(w); }},
    // Page down on a grid whose last row is hidden: the platform's page move, then the step back off
    // the hidden row, then the snap.
    {"PageDownStepsOffTheHiddenLastRow",
     [](TBaseGrid& g) {
         g.SetHideLastRow(true);
         g.FocusCell(1, 1, true);
     },
     2, false, [](QWidget* w) { key(w, Qt::Key_PageDown); }},
};

class BaseGridFreedByItsMove : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(BaseGridFreedByItsMove, TheInputEndsWithoutTouchingTheFreedGrid) {
    const Case& c = GetParam();
    QWidget form;
    form.resize(400, 300);
    auto* raw = new TBaseGrid(&form);
    raw->SetColCount(6);
    raw->SetRowCount(8);
    raw->SetDefaultRowHeight(20);
    raw->setGeometry(0, 0, 380, 20 * 8 + 6);
    form.show();
    QApplication::processEvents();
    c.arrange(*raw);
    QPointer<TBaseGrid> grid(raw);
    QPointer<QWidget> surface(raw->viewport());
    int notices = 0;
    bool freed = false;
    auto notice = [&] {
        if (!freed && ++notices == c.freeAt) {
            freed = true;
            delete raw;
        }
    };
    if (c.onScroll) raw->OnTopLeftChanged = [&](QObject*) { notice(); };
    else raw->OnSelectCell = [&](QObject*, int, int, bool&) { notice(); };
    c.input(surface);
    EXPECT_TRUE(freed) << "the input asked " << notices << " notices, the grid was not freed";
    EXPECT_TRUE(grid.isNull());
    if (grid) delete grid.data();
}

INSTANTIATE_TEST_SUITE_P(Inputs, BaseGridFreedByItsMove, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
