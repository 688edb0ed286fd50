// Clearing every check box of a tree whose tri-state parent holds many disabled checked boxes: the
// parent's downward step leaves them, so the walk clears each in turn and the parent is worked out
// again after each. Counted in visits of a parent's children, the work grows with the children, not
// with their square.
#include <gtest/gtest.h>

#include <vector>

#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TCheckState;
using enum TCheckType;

TEST(LazyTreeCheckCost, ClearingEveryBoxCountsAParentsChildrenOnceNotOncePerChild) {
    for (uint32_t kids : {500u, 5000u}) {
        SCOPED_TRACE(kids);
        TLazyTreeCore tree;
        tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoTristateTracking);
        PLazyNode parent = tree.AddChild(nullptr);
        tree.SetChildCount(parent, kids);
        tree.ValidateNode(nullptr, true);
        parent->CheckType = ctTriStateCheckBox;
        parent->CheckState = csCheckedNormal;
        for (PLazyNode c = parent->FirstChild; c; c = c->NextSibling) {
            c->CheckType = ctCheckBox;
            c->CheckState = csCheckedDisabled;
        }
        const uint64_t before = tree.CheckCountVisits();
        tree.ClearChecked();
        for (PLazyNode c = parent->FirstChild; c; c = c->NextSibling) ASSERT_EQ(c->CheckState, csUncheckedNormal);
        EXPECT_EQ(parent->CheckState, csUncheckedNormal);
        EXPECT_LE(tree.CheckCountVisits() - before, 4 * uint64_t(kids + 1));
    }
}
