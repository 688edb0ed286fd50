// A resize that scrolls the grid tells its scroll notice once Qt is done with the grid (see the
// shared cases).
#include <gtest/gtest.h>

#include "platform/StringGrid.h"
#include "tests/support/ResizeScrollNotice.h"

TEST(GridResizeScrollNotice, TheScrollAResizeMakesIsToldAfterQtIsDoneWithTheGrid) {
    for (const auto& c : testing_support::kResizeNoticeCases)
        testing_support::resizeAtTheEdge<plat::TStringGrid>(c);
}

TEST(GridResizeScrollNotice, TheBarASmallerGridMovesIsWrittenAfterQtIsDoneWithTheGrid) {
    for (const auto& c : testing_support::kResizeBarCases) testing_support::barOfASmallerGrid<plat::TStringGrid>(c);
}
