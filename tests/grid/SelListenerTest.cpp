// The selection listener registered with the grid hears of each cell the user moves to: by key, by
// a click.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Keeps the cells in the order they are told, so the last entry is where the latest move ended.
struct Heard : ITExStringGridSelect {
    std::vector<std::pair<int, int>> cells;
    void CellSelected(int ACol, int ARow) override { cells.emplace_back(ACol, ARow); }
};

}  // namespace

TEST(SelListener, TheListenerHearsOfEachCellTheUserMovesTo) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> move;  // to row 3 in column 1
    } cases[] = {
        {"Down key", [](TExStringGrid& g) { QTest::keyClick(g.viewport(), Qt::Key_Down); }},
        {"a click",
         [](TExStringGrid& g) {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(1, 3).toQRect().center());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(420, 260);
        auto* g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 400, 240);
        g->SetColCount(4);
        g->SetRowCount(8);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&host));
        // Starting from row 2, Down and the click both end at column 1, row 3. This move comes
        // before the listener is registered, so it is not recorded.
        g->FocusCell(1, 2);
        g->setFocus();
        QApplication::processEvents();
        Heard heard;
        g->RegisterSelListener(&heard);
        c.move(*g);
        QApplication::processEvents();
        EXPECT_EQ(std::pair(g->Col(), g->Row()), std::pair(1, 3));
        EXPECT_FALSE(heard.cells.empty()) << "the listener heard nothing";
        // Only the last cell counts, so extra notices on the way do not fail the test.
        // EXPECT_FALSE lets the test run on, and back() on an empty vector is undefined, hence the
        // guard.
        if (!heard.cells.empty()) EXPECT_EQ(heard.cells.back(), std::pair(1, 3));
        // heard is destroyed before host, which owns the grid, so the grid must drop its pointer
        // first.
        g->UnRegisterSelListener(&heard);
    }
}
