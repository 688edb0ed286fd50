// Hiding the column the cursor stands in (the last shown one) moves the cursor left; with the
// editor always shown, that move opens the editor on the new cell and asks the program's
// handlers. A handler that frees the grid there ends the hiding: nothing of the freed grid is
// touched (the sanitizers watch the run).
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Fixture {
    QWidget form;
    QPointer<TExStringGrid> g;
    Fixture() {
        form.resize(420, 300);
        auto* raw = new TExStringGrid(&form);
        g = raw;
        raw->setGeometry(10, 10, 380, 260);
        raw->SetColCount(5);
        raw->SetRowCount(4);
        for (int c = 0; c < 5; ++c) raw->SetCells(c, 1, QStringLiteral("c%1").arg(c));
        raw->SetOptions(raw->Options().include(plat::goEditing).include(plat::goAlwaysShowEditor));
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        raw->FocusCell(4, 1);  // the last column
        raw->setFocus();
    }
};

}  // namespace

TEST(HideColumnHandler, AHandlerFreeingTheGridAsTheCursorMovesLeftEndsTheHiding) {
    Fixture f;
    ASSERT_EQ(f.g->Col(), 4);
    int calls = 0;
    QPointer<TExStringGrid> g = f.g;
    f.g->OnGetEditText = [&calls, g](QObject*, int, int, QString&) {
        if (calls++ == 0 && g) delete g.data();
    };
    f.g->HideColumn(2);
    EXPECT_EQ(calls, 1) << "the move asked no handler";
    EXPECT_TRUE(g.isNull());
}
