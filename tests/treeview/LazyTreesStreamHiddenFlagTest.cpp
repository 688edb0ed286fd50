// Records read under a node (an addition from a stream, a copy into another tree) keep the node's
// all-children-hidden flag what its children say, whatever children it had before and in whatever
// order shown, hidden and filtered records arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "treeview/LazyTreesCore.h"
#include "treeview/LazyTreesStream.h"

using enum TLazyNodeState;
using enum TLTNodeAttachMode;
using enum TLTPaintOption;

namespace {

// S shown, H hidden, F filtered.
void addKinds(TLazyTreeCore& t, PLazyNode parent, const std::string& kinds) {
    for (char k : kinds) {
        PLazyNode n = t.AddChild(parent);
        if (k == 'H') t.SetVisible(n, false);
        if (k == 'F') t.SetFiltered(n, true);
    }
}

bool allChildrenHidden(TLazyTreeCore& t, PLazyNode node) {
    if (!node->FirstChild) return false;
    for (PLazyNode c = node->FirstChild; c; c = c->NextSibling)
        if (t.GetEffectivelyVisible(c)) return false;
    return true;
}

TEST(LazyTreeStreamHiddenFlag, TheParentsFlagFollowsItsChildrenAfterRecordsArrive) {
    const char* const before[] = {"", "S", "H", "F", "HHH", "HS"};
    const char* const added[] = {"H", "F", "S", "HHHHHHHHHHHHHHHHHHHH", "HFHF", "HHS", "SHH", "FHSHF"};
    for (bool showFiltered : {false, true}) {
        for (const char* b : before) {
            for (const char* a : added) {
                for (int way = 0; way < 3; ++way) {
                    const std::string name = std::string("before '") + b + "', added '" + a + "', " +
                                             (way == 0 ? "stream" : way == 1 ? "stream in an update" : "copy") +
                                             (showFiltered ? ", filtered shown" : "");
                    TLazyTreeCore src;
                    PLazyNode holder = src.AddChild(nullptr);
                    addKinds(src, holder, a);
                    TLazyTreeCore t;
                    if (showFiltered) t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + toShowFilteredNodes);
                    PLazyNode target = t.AddChild(nullptr);
                    addKinds(t, target, b);
                    if (way == 2) {
                        src.CopyTo(holder, target, amAddChildLast, true);
                    } else {
                        for (PLazyNode c = holder->FirstChild; c; c = c->NextSibling) {
                            // One record after another, each added as the records of a paste are.
                            TMemoryStream one;
                            src.SaveToStream(one, c);
                            TMemoryStream in(one.Data());
                            if (way == 1) EXPECT_TRUE(t.BeginUpdate());
                            t.AddFromStream(in, target);
                            if (way == 1) t.EndUpdate();
                        }
                    }
                    ASSERT_EQ(target->ChildCount, std::string(b).size() + std::string(a).size()) << name;
                    EXPECT_EQ(target->States.Contains(vsAllChildrenHidden), allChildrenHidden(t, target)) << name;
                }
            }
        }
    }
}

}  // namespace
