// Roads of the controls that only a less common use takes: a wheel notch on a grid whose current
// row the program scrolled out of view, a click on a date picker's time part, a page shown through
// the page control's ShowControl, and a grid's drag through the platform's own loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <memory>
#include <vector>

#include "controls/BaseGrid.h"
#include "controls/ExDateTimePicker.h"
#include "controls/ExPageControl.h"
#include "controls/sgdd.h"

namespace {

void wheelNotchDown(QWidget* w) {
    const QPointF at(20, 30);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

// A wheel notch down on a grid whose last row is hidden, with the current row far below the rows in
// view: the current row steps down and the grid scrolls so that it shows, the hidden row never.
TEST(ControlsLesserRoads, AWheelNotchBringsTheCurrentRowBackIntoView) {
    QWidget form;
    form.resize(400, 300);
    auto* g = new TBaseGrid(&form);
    g->SetColCount(4);
    g->SetRowCount(40);
    g->SetDefaultRowHeight(20);
    g->setGeometry(0, 0, 380, 20 * 8 + 6);
    g->SetHideLastRow(true);
    form.show();
    QApplication::processEvents();
    g->FocusCell(1, 20, true);
    // The program scrolls back to the top; the current row stays where it was.
    g->SetTopRow(1);
    ASSERT_EQ(g->Row(), 20);
    ASSERT_LT(g->TopRow() + g->VisibleRowCount(), g->Row());
    wheelNotchDown(g->viewport());
    EXPECT_EQ(g->Row(), 21);
    EXPECT_LE(g->TopRow(), g->Row());
    EXPECT_GE(g->TopRow() + g->VisibleRowCount(), g->Row());
    EXPECT_LE(g->TopRow() + g->VisibleRowCount(), g->RowCount() - 1) << "the hidden last row is in view";
}

// A notch whose scroll handler sends the grid back to its top, far above the current row: the grid
// then goes one row further down, as it does when the current row lies past the rows in view.
TEST(ControlsLesserRoads, AWheelNotchWhoseScrollHandlerScrollsBackStepsOneRowDown) {
    QWidget form;
    form.resize(400, 300);
    auto* g = new TBaseGrid(&form);
    g->SetColCount(4);
    g->SetRowCount(40);
    g->SetDefaultRowHeight(20);
    g->setGeometry(0, 0, 380, 20 * 8 + 6);
    g->SetHideLastRow(true);
    form.show();
    QApplication::processEvents();
    g->FocusCell(1, 20, true);
    int scrolls = 0;
    g->OnTopLeftChanged = [&](QObject*) {
        if (++scrolls == 1) g->SetTopRow(1);
    };
    wheelNotchDown(g->viewport());
    ASSERT_GE(scrolls, 1);
    EXPECT_EQ(g->Row(), 21);
    EXPECT_EQ(g->TopRow(), 2);
}

// A click on the time part of a date and time picker is the picker's click: its handler hears the
// picker, not the inner time picker.
TEST(ControlsLesserRoads, AClickOnTheTimePartIsThePickersClick) {
    QWidget top;
    auto* p = new ctl::TExDateTimePicker(&top);
    p->setGeometry(10, 10, 220, 24);
    p->SetKind(ctl::dkDateTime);
    top.show();
    QApplication::processEvents();
    ctl::TCustomDateTimePicker* time = p->TimePicker();
    ASSERT_NE(time, nullptr);
    std::vector<QObject*> clicks;
    p->OnClick = [&](QObject* sender) { clicks.push_back(sender); };
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, time->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(time, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, time->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(time, &release);
    EXPECT_EQ(clicks, std::vector<QObject*>{p});
}

// ShowControl on a page makes it the active page; on another control it only shows that control.
TEST(ControlsLesserRoads, ShowControlOfAPageMakesItActive) {
    auto form = std::make_unique<QWidget>();
    auto* pc = new TExPageControl(form.get());
    form->resize(320, 220);
    pc->setGeometry(10, 10, 300, 200);
    std::vector<TExTabSheet*> sheets;
    for (int i = 0; i < 3; ++i) {
        auto* s = new TExTabSheet(form.get());
        s->SetCaption(QStringLiteral("Page%1").arg(i));
        ASSERT_TRUE(s->SetPageControl(pc));
        sheets.push_back(s);
    }
    form->show();
    QApplication::processEvents();
    ASSERT_EQ(pc->ActivePage(), sheets[0]);
    pc->ShowControl(sheets[2]);
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    EXPECT_TRUE(sheets[2]->isVisibleTo(pc));
    EXPECT_FALSE(sheets[0]->isVisibleTo(pc));
    auto* other = new QWidget(sheets[2]);
    other->hide();
    pc->ShowControl(other);
    EXPECT_TRUE(other->isVisibleTo(sheets[2]));
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
}

// A drag through the platform's own loop that ends with nothing taken is a cancel with no effect:
// the source of a move deletes nothing.
TEST(ControlsLesserRoads, ADragThroughThePlatformsLoopThatDropsNothingIsACancel) {
    QWidget w;
    w.resize(100, 50);
    w.show();
    TSGDropSource source(&w);
    Qt::DropAction effect = Qt::MoveAction;
    EXPECT_EQ(RunTextDragDrop(source, QStringLiteral("cell"), QString(), effect, Qt::CopyAction | Qt::MoveAction,
                              nullptr),
              DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, Qt::IgnoreAction);
    effect = Qt::CopyAction;
    EXPECT_EQ(RunColumnDragDrop(source, 2, Qt::MoveAction, effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, Qt::IgnoreAction);
}
