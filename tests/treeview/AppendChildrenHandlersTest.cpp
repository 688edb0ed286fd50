// Children added under variable node heights are measured one after another as they are appended,
// and measuring initialises each of them: the init and measure handlers are the program's code. One
// that frees the tree ends the appending and the step that asked for it: nothing freed is walked on
// from.
#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <optional>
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
// children to the holder, or one. The two are watched: a handler may delete them.
struct Fixture {
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    PLazyNode holder = nullptr, other = nullptr;
    std::optional<TNodeWatch> watchHolder, watchOther;
    Fixture() {
        tree->TreeOptions().SetMiscOptions(tree->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        holder = tree->AddChild(nullptr);
        other = tree->AddChild(nullptr);
        watchHolder.emplace(*tree, holder);
        watchOther.emplace(*tree, other);
        if (holder) tree->SetExpanded(holder, true);
    }
    ~Fixture() { delete tree.data(); }
    PLazyNode Parent(Add a) const { return a == Add::RootCount ? tree->RootNode() : holder; }
    void Run(Add a) {
        if (!tree || (a != Add::RootCount && !holder)) return;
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

// After the appending, the step announces the new children and sorts them in under automatic
// sorting: the structure handler or the comparison that frees the tree ends the step there.
TEST(AppendChildrenHandlers, AHandlerAfterTheAppendingThatFreesTheTreeEndsTheStep) {
    for (bool inCompare : {false, true})
        for (Add a : {Add::ChildCount, Add::OneChild}) {
            SCOPED_TRACE(std::string(inCompare ? "compare handler, " : "structure handler, ") + AddName(a));
            Fixture f;
            TLazyStringTree* t = f.tree.data();
            t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() - TLTMiscOption::toVariableNodeHeight);
            // Three children to sort the new ones in with.
            for (int i = 0; i < 3 && f.tree && f.holder; ++i) t->AddChild(f.holder);
            if (!f.tree || !f.holder) continue;
            int frees = 0;
            auto kill = [&] {
                if (frees++) return;
                delete f.tree.data();
            };
            if (inCompare) {
                t->Header().Columns().Add();
                t->Header().SetSortColumn(0);
                t->TreeOptions().SetAutoOptions(t->TreeOptions().AutoOptions() + TLTAutoOption::toAutoSort);
                t->OnCompareNodes = [&](TLazyTreeCore*, PLazyNode x, PLazyNode y, TColumnIndex, int& result) {
                    result = int(y->Index) - int(x->Index);
                    kill();
                };
            } else {
                t->OnStructureChange = [&](TLazyTreeCore*, PLazyNode, TChangeReason) { kill(); };
            }
            if (!f.tree || !f.holder) continue;
            if (a == Add::ChildCount)
                t->SetChildCount(f.holder, 5);
            else
                EXPECT_EQ(t->AddChild(f.holder), nullptr);
            EXPECT_EQ(frees, 1);
            EXPECT_TRUE(f.tree.isNull());
        }
}
