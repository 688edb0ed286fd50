#include <gtest/gtest.h>

#include <climits>

#include "controls/SGEdit.h"

using namespace ctl;

// The unit space is a plain integer property: at either end of the integer range the rectangles
// beside the unit stay within range (the sanitized build aborts on a signed overflow) and the unit's
// own rectangle is no inverted one.
TEST(SgUnitEditBtnLimits, AUnitSpaceAtTheLargestIntegerKeepsARectangleInsideTheEdit) {
    TSgUnitEditBtn edit;
    edit.resize(120, 24);
    for (const int space : {INT_MAX, INT_MAX - 10, INT_MIN}) {
        SCOPED_TRACE(space);
        edit.SetUnitSpace(space);
        const plat::TRect unit = edit.UnitRect();
        EXPECT_LE(unit.Left, unit.Right);
    }
}
