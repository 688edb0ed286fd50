// A paste into check-box cells sets their states from the check texts; undoing the paste gives the
// check boxes back the states they had.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

namespace {

TEST(ExGridUndo, UndoingAPasteIntoCheckBoxesRestoresTheirStates) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(3);
    plat::TGridOptions o = g.Options();
    o.include(plat::goEditing);
    g.SetOptions(o);
    g.AddCheckBox(1, 1, false, false);
    g.AddCheckBox(2, 1, true, false);
    TExGridUndoRedo undo;
    g.SetUndoRedo(&undo);
    ASSERT_EQ(g.PasteText(1, 1, "Y\tN"), 2);
    bool s1 = false, s2 = true;
    ASSERT_TRUE(g.GetCheckBoxState(1, 1, s1));
    ASSERT_TRUE(g.GetCheckBoxState(2, 1, s2));
    ASSERT_TRUE(s1);
    ASSERT_FALSE(s2);
    undo.Undo();
    ASSERT_TRUE(g.GetCheckBoxState(1, 1, s1));
    ASSERT_TRUE(g.GetCheckBoxState(2, 1, s2));
    EXPECT_FALSE(s1) << "the first box was clear before the paste";
    EXPECT_TRUE(s2) << "the second box was checked before the paste";
}

}  // namespace
