// A cell balloon sized to its text: a text at the balloon's length limit, as one long word or as
// many short lines, gives a balloon that still fits on the screen it shows on.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "tests/support/EventWait.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(ExGridBalloons, ABalloonOfAHugeCellTextFitsOnTheScreen) {
    struct Case {
        const char* name;
        QString text;
    } cases[] = {
        {"one long word", QString(4000, u'W')},
        {"many short lines", QStringLiteral("x\n").repeated(2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.resize(640, 360);
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 620, 340);
        g->SetColCount(6);
        g->SetRowCount(8);
        g->SetCells(2, 3, c.text);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        g->Balloon().SetEnable(true);
        TBalloonWindow* w = g->BalloonWindow();
        ASSERT_NE(w, nullptr);
        w->Popup(g->CellRect(2, 3).toQRect().center());
        ASSERT_TRUE(w->isVisible());
        const QRect screen = g->screen()->availableGeometry();
        EXPECT_LE(w->width(), screen.width());
        EXPECT_LE(w->height(), screen.height());
    }
}

}  // namespace
