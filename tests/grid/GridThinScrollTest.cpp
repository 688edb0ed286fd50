// The thin scroll indicator's thumb dragged over a grid of very many rows.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"

#include <gtest/gtest.h>

// A thumb dragged far past a short indicator of a grid with many rows goes to the last rows (or
// back to the first): the rows moved do not wrap.
TEST(GridThinScroll, AThumbDraggedFarDownGoesToTheLastRowsHoweverManyRows) {
    TScrollControl::TMetrics m;
    m.Extent = 40;  // the control: one fixed row of 20 and 20 pixels of track
    m.FixedExtent = 20;
    m.FirstExtent = 20;
    m.Count = 16'777'216;
    m.Fixed = 1;
    m.Visible = 1;
    m.First = 1;
    ASSERT_TRUE(TScrollControl::ThumbOf(m).Shown);
    for (int moved : {100, 1000, 3000, 30000}) {
        SCOPED_TRACE("dragged " + std::to_string(moved) + " pixels");
        EXPECT_EQ(TScrollControl::DragTarget(m, 25, 1, 25 + moved), m.Count - m.Visible);
        EXPECT_EQ(TScrollControl::DragTarget(m, 25, m.Count - 1, 25 - moved), m.Fixed);
    }
}
