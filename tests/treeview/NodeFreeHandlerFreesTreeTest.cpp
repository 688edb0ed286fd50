// A free handler is the program's code: one that closes the window holding the tree while a node
// goes ends the deletion, and nothing of the freed tree (or its nodes) is touched again. The cut that
// is finished after a paste elsewhere deletes its nodes the same way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <functional>

#include "treeview/LazyTrees.h"

TEST(NodeFreeHandlerFreesTree, AFreeHandlerThatFreesTheTreeEndsTheDeletion) {
    struct Case {
        const char* name;
        std::function<void(TLazyStringTree*)> step;
    };
    const Case cases[] = {
        {"a node deleted in code", [](TLazyStringTree* t) { t->DeleteNode(t->GetFirst()); }},
        {"a pending cut finished",
         [](TLazyStringTree* t) {
             t->CutToClipboard();
             t->FinishCutOrCopy();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TLazyStringTree> tree = new TLazyStringTree();
        TLazyStringTree* raw = tree.data();
        tree->AddToSelection(tree->AddChild(nullptr));
        tree->AddChild(nullptr);
        raw->OnFreeNode = [raw](TLazyTreeCore*, PLazyNode) {
            raw->OnFreeNode = nullptr;  // the tree's own end frees the other nodes without it
            delete raw;
        };
        c.step(raw);
        EXPECT_TRUE(tree.isNull());
        delete tree.data();
        QApplication::clipboard()->clear();
    }
}
