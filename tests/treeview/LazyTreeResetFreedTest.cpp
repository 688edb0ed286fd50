// A node reset whose children's deletion reaches a handler that deletes the node itself.
#include <gtest/gtest.h>

#include <QApplication>

#include "treeview/LazyTrees.h"

// The deletion's last steps reach the program (the node's structure notice, the selection's change
// once a selected child went), which may delete the node: the reset then ends, the rest of the tree
// as it was.
TEST(LazyTreeReset, AResetStopsOnceTheChildrensDeletionFreedTheNode) {
    for (const bool bySelection : {false, true}) {
        SCOPED_TRACE(bySelection ? "the selection's change handler" : "the structure-change handler");
        TLazyStringTree tree;
        tree.resize(300, 200);
        tree.show();
        PLazyNode parent = tree.AddChild(nullptr);
        PLazyNode keep = tree.AddChild(nullptr);
        for (int i = 0; i < 3; ++i) tree.AddChild(parent);
        tree.SetExpanded(parent, true);
        QApplication::processEvents();
        if (bySelection) {
            tree.SetSelected(parent->FirstChild, true);
            QApplication::processEvents();
        }
        int calls = 0;
        const auto freeParent = [&] {
            if (calls++ == 0) tree.DeleteNode(parent);
        };
        if (bySelection)
            tree.OnChange = [&](TLazyTreeCore*, PLazyNode) { freeParent(); };
        else
            tree.OnStructureChange = [&](TLazyTreeCore*, PLazyNode Node, TChangeReason R) {
                if (Node == parent && R == TChangeReason::crChildDeleted) freeParent();
            };
        EXPECT_TRUE(tree.ResetNode(parent));
        EXPECT_EQ(calls, 1) << "the handler did not run";
        tree.OnChange = nullptr;
        tree.OnStructureChange = nullptr;
        EXPECT_EQ(tree.GetFirst(), keep);
        EXPECT_EQ(tree.RootNode()->ChildCount, 1u);
        QApplication::processEvents();
    }
}
