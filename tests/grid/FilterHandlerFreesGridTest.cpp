// The filter drop-down asks the program for a column's values (OnGetColumnFilter) when its button
// is clicked and again when a value is picked. A handler that frees the grid (its window closed
// from it) must end the click or the pick there, with nothing of the grid touched again
// (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <string>

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

enum Moment { mClick, mPick, mPaint };

struct Case {
    const char* name;
    Moment at;  // the question whose handler frees the grid
};

const Case kCases[] = {
    {"WhenTheButtonIsClicked", mClick},
    {"WhenAValueIsPicked", mPick},
    {"WhenTheHeaderIsPainted", mPaint},
};

class FilterHandlerFreesGrid : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(FilterHandlerFreesGrid, TheClickOrPickEndsWithTheFreedGrid) {
    const Case& c = GetParam();
    QWidget form;
    form.resize(520, 320);
    auto* raw = new TExStringGrid(&form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 500, 300);
    raw->SetColCount(3);
    raw->SetRowCount(5);
    raw->SetFilterDropDownAuto(true);
    for (int r = 1; r <= 4; ++r) raw->SetCells(1, r, QStringLiteral("v%1").arg(r % 2));
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QCoreApplication::processEvents();
    bool armed = false, freed = false;
    raw->OnGetColumnFilter = [&](QObject*, int, QStringList&) {
        if (!armed || freed) return;
        freed = true;
        delete raw;
    };
    const QRect head = raw->CellRect(1, 0).toQRect();
    const QPoint button(head.right() - 9, head.top() + 8);
    QPointer<QWidget> surface(raw->viewport());
    if (c.at == mPaint) {
        armed = true;
        surface->repaint();
    } else {
        armed = c.at == mClick;
        mouse(surface, QEvent::MouseButtonPress, button);
        if (surface) mouse(surface, QEvent::MouseButtonRelease, button);
    }
    if (g && c.at == mPick) {
        QPointer<TDropList> list(g->DropList());
        ASSERT_TRUE(list && list->isVisible()) << c.name << ": the filter list did not open";
        QCoreApplication::processEvents();  // its paints, and the grid's
        armed = true;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &down);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        if (list) QApplication::sendEvent(list, &enter);
    }
    EXPECT_TRUE(freed) << c.name << ": the handler was not asked";
    EXPECT_TRUE(g.isNull()) << c.name;
    delete g.data();
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Moments, FilterHandlerFreesGrid, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
