// Faults found by reading and driving the tree's drawing helpers, each held by a disabled test until
// it is mended. Run with --gtest_also_run_disabled_tests: each fails (a sanitizer report or a failed
// expectation).
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <climits>

#include "treeview/LazyTrees.Utils.h"

using namespace lazytree;
using plat::TRect;

// The blend clamps its rectangle to both pictures (so its header says), moving the target along.
// Should: a rectangle or a target far outside the pictures, at the ends of the integer range, blends
// nothing and leaves the destination as it was. Does: the clamping adds and subtracts the far
// coordinate to the other one and overflows a signed integer (undefined behaviour, stopped by the
// sanitizer).
TEST(ReaderFaultsR8, DISABLED_BlendRectFarOutsideThePicturesAtTheIntegerEnds) {
    struct Case {
        const char* name;
        TRect r;
        QPoint target;
    };
    const Case cases[] = {
        {"rectangle starting at the least integer", TRect{INT_MIN, 0, 4, 1}, QPoint(0, 0)},
        {"rectangle ending at the largest integer", TRect{INT_MAX - 1, 0, INT_MAX, 1}, QPoint(0, 0)},
        {"target at the least integer", TRect{0, 0, 4, 1}, QPoint(INT_MIN, 0)},
        {"rows starting at the least integer", TRect{0, INT_MIN, 4, 1}, QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage source(4, 1, QImage::Format_ARGB32);
        source.fill(0xFFFFFFFFu);
        QImage dest(4, 1, QImage::Format_ARGB32);
        dest.fill(0x00000000u);
        BlendRect(&source, dest, c.r, c.target, 0, 255, 0);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.pixel(x, 0), 0u) << x;
    }
}
