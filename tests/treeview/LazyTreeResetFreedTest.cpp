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

// A reset leaves the node without children, to be initialised anew. The last handlers of the
// children's deletion (the node's structure notice, the selection's change) may add a child to it
// again. The node then shows the child it holds: a node with a child that answered it has none would
// draw no button.
TEST(LazyTreeReset, AResetNodeWhoseDeletionHandlersAddAChildShowsIt) {
    for (const bool bySelection : {false, true}) {
        SCOPED_TRACE(bySelection ? "the selection's change handler" : "the structure-change handler");
        TLazyStringTree tree;
        tree.resize(300, 200);
        tree.show();
        PLazyNode parent = tree.AddChild(nullptr);
        tree.AddChild(nullptr);
        for (int i = 0; i < 3; ++i) tree.AddChild(parent);
        tree.SetExpanded(parent, true);
        QApplication::processEvents();
        if (bySelection) {
            tree.SetSelected(parent->FirstChild, true);
            QApplication::processEvents();
        }
        int calls = 0;
        const auto addChild = [&] {
            if (calls++ == 0) tree.AddChild(parent);
        };
        if (bySelection)
            tree.OnChange = [&](TLazyTreeCore*, PLazyNode) { addChild(); };
        else
            tree.OnStructureChange = [&](TLazyTreeCore*, PLazyNode Node, TChangeReason R) {
                if (Node == parent && R == TChangeReason::crChildDeleted) addChild();
            };
        EXPECT_TRUE(tree.ResetNode(parent));
        tree.OnChange = nullptr;
        tree.OnStructureChange = nullptr;
        ASSERT_EQ(calls, 1) << "the handler did not run";
        EXPECT_TRUE(parent->ChildCount == 0 || tree.HasChildren(parent))
            << "the node holds " << parent->ChildCount << " children and answers it has none";
        QApplication::processEvents();
    }
}
