// Reading a layout moves columns, and each move tells the program: a move handler that closes the
// window holding the grid ends the reading, and nothing of the freed grid is touched again.
#include "grid/ExGrid.h"

#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

TEST(LayoutMoveHandler, AMoveHandlerThatFreesTheGridEndsTheLayoutRead) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> read;
    };
    const Case cases[] = {
        {"the column-states string", [](TExStringGrid& g) { g.StringToColumnStates("4#64,64,64,64#3,2,1,0#1,1,1,1"); }},
        {"the column order store", [](TExStringGrid& g) { g.LoadColPositions(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TExStringGrid> grid = new TExStringGrid();
        TExStringGrid* g = grid.data();
        g->SetColCount(4);
        g->SetFixedCols(0);
        g->ColumnSize().SetLocation(clIniFile);
        g->ColumnSize().SetKey(dir.filePath("cols.ini"));
        g->ColumnSize().SetSection(QStringLiteral("Columns"));
        // A moved layout is stored, and the grid moved on since, so reading moves columns back.
        g->MoveColumn(0, 3);
        g->SaveColPositions();
        g->MoveColumn(3, 0);
        g->MoveColumn(1, 2);
        g->OnColumnMoved = [g](QObject*, int, int) {
            g->OnColumnMoved = nullptr;
            delete g;
        };
        c.read(*g);
        EXPECT_TRUE(grid.isNull());
        delete grid.data();
    }
}
