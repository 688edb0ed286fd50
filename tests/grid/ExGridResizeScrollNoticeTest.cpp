// The grid's own resize step (its panels, a stretched column) runs inside Qt's resize too: the
// scroll it makes is told once Qt is done with the grid (see the shared cases).
#include <gtest/gtest.h>

#include "grid/ExGrid.h"
#include "tests/support/ResizeScrollNotice.h"

TEST(ExGridResizeScrollNotice, TheScrollAResizeMakesIsToldAfterQtIsDoneWithTheGrid) {
    for (const auto& c : testing_support::kResizeNoticeCases)
        testing_support::resizeAtTheEdge<TExStringGrid>(c);
}

TEST(ExGridResizeScrollNotice, TheBarASmallerGridMovesIsWrittenAfterQtIsDoneWithTheGrid) {
    for (const auto& c : testing_support::kResizeBarCases) testing_support::barOfASmallerGrid<TExStringGrid>(c);
}
