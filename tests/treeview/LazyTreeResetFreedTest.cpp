// A node reset whose children's deletion reaches a handler that deletes the node itself.
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>

#include "treeview/LazyTrees.h"

namespace {

// Resets the first of two top nodes, expanded with three children, while a handler of the children's
// deletion (the node's structure notice, or the selection's change once a selected child went) runs
// `act` once; `check` then looks at the tree.
void resetWhileItsDeletionRuns(const std::function<void(TLazyStringTree&, PLazyNode)>& act,
                               const std::function<void(TLazyStringTree&, PLazyNode, PLazyNode)>& check) {
    for (const bool bySelection : {false, true}) {
        SCOPED_TRACE(bySelection ? "the selection's change handler" : "the structure-change handler");
        TLazyStringTree tree;
        tree.resize(300, 200);
        tree.show();
        // The set-up's own steps reach handlers too (the test build's injecting road acts there): a
        // node they delete ends the case instead of going back to the tree.
        PLazyNode parent = tree.AddChild(nullptr);
        const TNodeWatch watchParent(tree, parent);
        PLazyNode keep = tree.AddChild(nullptr);
        const TNodeWatch watchKeep(tree, keep);
        for (int i = 0; i < 3 && parent; ++i) tree.AddChild(parent);
        if (parent) tree.SetExpanded(parent, true);
        QApplication::processEvents();
        if (bySelection && parent && parent->FirstChild) {
            tree.SetSelected(parent->FirstChild, true);
            QApplication::processEvents();
        }
        if (!parent || !keep || !parent->FirstChild) return;
        int calls = 0;
        const auto once = [&] {
            if (calls++ == 0) act(tree, parent);
        };
        if (bySelection)
            tree.OnChange = [&](TLazyTreeCore*, PLazyNode) { once(); };
        else
            tree.OnStructureChange = [&](TLazyTreeCore*, PLazyNode Node, TChangeReason R) {
                if (Node == parent && R == TChangeReason::crChildDeleted) once();
            };
        EXPECT_TRUE(tree.ResetNode(parent));
        tree.OnChange = nullptr;
        tree.OnStructureChange = nullptr;
        ASSERT_EQ(calls, 1) << "the handler did not run";
        check(tree, parent, keep);
        QApplication::processEvents();
    }
}

}  // namespace

// The deletion's last steps reach the program, which may delete the node: the reset then ends, the
// rest of the tree as it was.
TEST(LazyTreeReset, AResetStopsOnceTheChildrensDeletionFreedTheNode) {
    resetWhileItsDeletionRuns([](TLazyStringTree& tree, PLazyNode parent) { tree.DeleteNode(parent); },
                              [](TLazyStringTree& tree, PLazyNode, PLazyNode keep) {
                                  EXPECT_EQ(tree.GetFirst(), keep);
                                  EXPECT_EQ(tree.RootNode()->ChildCount, 1u);
                              });
}

// A reset leaves the node without children, to be initialised anew; the deletion's handlers may give
// it a child again. The node then shows the child it holds: a node with a child that answered it has
// none would draw no button.
TEST(LazyTreeReset, AResetNodeWhoseDeletionHandlersAddAChildShowsIt) {
    resetWhileItsDeletionRuns([](TLazyStringTree& tree, PLazyNode parent) { tree.AddChild(parent); },
                              [](TLazyStringTree& tree, PLazyNode parent, PLazyNode) {
                                  EXPECT_TRUE(parent->ChildCount == 0 || tree.HasChildren(parent))
                                      << "the node holds " << parent->ChildCount << " children and answers it has none";
                              });
}
