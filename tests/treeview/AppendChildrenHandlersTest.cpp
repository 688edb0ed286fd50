// Children added under variable node heights are measured one after another as they are appended,
// and measuring initialises each of them: the init and measure handlers are the program's code. One
// that frees the tree ends the appending and the step that asked for it: nothing freed is walked on
// from.
#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <string>

#include "treeview/LazyTrees.h"

namespace {

enum class Add { RootCount, ChildCount, OneChild };

const char* AddName(Add a) {
    switch (a) {
        case Add::RootCount: return "the root's count set";
        case Add::ChildCount: return "a node's child count set";
        case Add::OneChild: return "one child added";
    }
    return "";
}

// A tree of two top-level nodes ("holder" and "other"), variable heights on. The step adds three
// children to the holder, or one.
struct Fixture {
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    PLazyNode holder = nullptr, other = nullptr;
    Fixture() {
        tree->TreeOptions().SetMiscOptions(tree->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        holder = tree->AddChild(nullptr);
        other = tree->AddChild(nullptr);
        tree->SetExpanded(holder, true);
    }
    ~Fixture() { delete tree.data(); }
    PLazyNode Parent(Add a) const { return a == Add::RootCount ? tree->RootNode() : holder; }
    void Run(Add a) {
        switch (a) {
            case Add::RootCount: tree->SetRootNodeCount(5); break;
            case Add::ChildCount: tree->SetChildCount(holder, 3); break;
            case Add::OneChild: tree->AddChild(holder); break;
        }
    }
};

}  // namespace

// The first new child's measure or init handler frees the tree: the appending reads nothing of it
// again (AddressSanitizer watches the run).
TEST(AppendChildrenHandlers, AHandlerThatFreesTheTreeEndsTheAppending) {
    for (bool inInit : {false, true})
        for (Add a : {Add::RootCount, Add::ChildCount, Add::OneChild}) {
            SCOPED_TRACE(std::string(inInit ? "init handler, " : "measure handler, ") + AddName(a));
            Fixture f;
            int frees = 0;
            PLazyNode parent = f.Parent(a);
            auto kill = [&](PLazyNode n) {
                if (n->Parent != parent || frees++) return;
                delete f.tree.data();
            };
            if (inInit)
                f.tree->OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates&) { kill(n); };
            else
                f.tree->OnMeasureItem = [&](TLazyTreeCore*, TCanvas*, PLazyNode n, int& h) {
                    h = 30;
                    kill(n);
                };
            f.Run(a);
            EXPECT_EQ(frees, 1);
            EXPECT_TRUE(f.tree.isNull());
        }
}
