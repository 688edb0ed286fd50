// The tree's walks, and the selection and check operations built on them, initialise the nodes they
// step to; the initialisation handler is the program's code and may free the tree (a view closed as
// its data is read). Whichever initialisation frees it, the walk ends there without reading the
// freed tree again: a public walk gives nil.
#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <utility>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"

using enum TCheckState;
using enum TCheckType;
using enum TLTSelectionOption;

namespace {

using WalkTree = TLazyStringTree;

struct WalkCase {
    const char* name;
    // Set-up on the tree before any node is initialised (the nodes are made, none initialised).
    std::function<void(WalkTree&)> arm;
    std::function<void(WalkTree&)> run;
};

PLazyNode Top(WalkTree& t, int Index) {
    PLazyNode n = t.GetFirstNoInit();
    while (n && Index-- > 0) n = n->NextSibling;
    return n;
}

void MultiSelect(WalkTree& t) {
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toMultiSelect);
}

const WalkCase kWalkCases[] = {
    {"SelectAll", MultiSelect, [](WalkTree& t) { t.SelectAll(false); }},
    {"SelectAllVisible", MultiSelect, [](WalkTree& t) { t.SelectAll(true); }},
    {"SelectNodeRange", MultiSelect, [](WalkTree& t) { t.SelectNodeRange(Top(t, 0), Top(t, 4), false); }},
    {"ToggleNodeRange", MultiSelect, [](WalkTree& t) { t.ToggleNodeRange(Top(t, 0), Top(t, 4)); }},
    {"UnselectNodeRange", MultiSelect, [](WalkTree& t) { t.UnselectNodeRange(Top(t, 0), Top(t, 4)); }},
    // The count initialises each checked node it finds.
    {"CheckedCount",
     [](WalkTree& t) {
         for (PLazyNode n = t.GetFirstNoInit(); n; n = n->NextSibling) n->CheckState = csCheckedNormal;
     },
     [](WalkTree& t) { (void)t.CheckedCount(); }},
    {"SetCheckStateForAll", nullptr, [](WalkTree& t) { t.SetCheckStateForAll(csCheckedNormal, false, false); }},
};

// Each runs a public walk to its end: a walk that gives nil once the tree is gone ends the loop.
const WalkCase kNavigationCases[] = {
    {"Forward", nullptr, [](WalkTree& t) { for (PLazyNode n = t.GetFirst(); n; n = t.GetNext(n)) {} }},
    {"Backward", nullptr, [](WalkTree& t) { for (PLazyNode n = t.GetLast(); n; n = t.GetPrevious(n)) {} }},
    {"VisibleForward", nullptr,
     [](WalkTree& t) { for (PLazyNode n = t.GetFirstVisible(); n; n = t.GetNextVisible(n)) {} }},
    {"VisibleBackward", nullptr,
     [](WalkTree& t) { for (PLazyNode n = t.GetLastVisible(); n; n = t.GetPreviousVisible(n)) {} }},
    {"Children", nullptr,
     [](WalkTree& t) { for (PLazyNode n = t.GetFirstChild(nullptr); n; n = t.GetNextSibling(n)) {} }},
    {"VisibleChildrenBackward", nullptr,
     [](WalkTree& t) {
         for (PLazyNode n = t.GetLastVisibleChild(nullptr); n; n = t.GetPreviousVisibleSibling(n)) {}
     }},
    {"Leaves", nullptr, [](WalkTree& t) { for (PLazyNode n = t.GetFirstLeaf(); n; n = t.GetNextLeaf(n)) {} }},
    {"Level", nullptr,
     [](WalkTree& t) { for (PLazyNode n = t.GetFirstLevel(0); n; n = t.GetNextLevel(n, 0)) {} }},
    {"VisibleEnumeration", nullptr, [](WalkTree& t) { for (PLazyNode n : t.VisibleNodes()) (void)n; }},
    {"IterateSubtree", nullptr,
     [](WalkTree& t) { t.IterateSubtree(nullptr, [](TLazyTreeCore*, PLazyNode, void*, bool&) {}, nullptr, {}, true); }},
    // The index of the last node initialises each sibling before it.
    {"AbsoluteIndex", nullptr, [](WalkTree& t) { (void)t.AbsoluteIndex(t.GetLastNoInit()); }},
};

// Five top-level nodes, none initialised; the handler counts the initialisations and frees the
// tree at the freeAt-th (0: never). Answers the number of initialisations made.
int RunFreeingAt(const WalkCase& c, int freeAt, bool& freed) {
    auto* t = new WalkTree();
    QPointer<WalkTree> alive(t);
    t->SetRootNodeCount(5);
    if (c.arm) c.arm(*t);
    int inits = 0;
    t->OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates&) {
        if (++inits == freeAt) delete t;
    };
    c.run(*t);
    freed = alive.isNull();
    delete alive.data();
    return inits;
}

}  // namespace

TEST(SelectionWalksFreeTree, AnInitialisationThatFreesTheTreeEndsTheWalk) {
    for (const WalkCase& c : kWalkCases) {
        SCOPED_TRACE(c.name);
        bool freed = false;
        const int inits = RunFreeingAt(c, 0, freed);
        ASSERT_FALSE(freed);
        // The walk initialises more than one node: it goes on from a node it initialised.
        ASSERT_GE(inits, 2);
        for (int freeAt = 1; freeAt <= inits; ++freeAt) {
            SCOPED_TRACE(freeAt);
            // The walk stops at the freeing: no initialisation of a freed tree follows it.
            EXPECT_EQ(RunFreeingAt(c, freeAt, freed), freeAt);
            EXPECT_TRUE(freed);
        }
    }
}

TEST(SelectionWalksFreeTree, AnInitialisationThatFreesTheTreeEndsAPublicWalk) {
    for (const WalkCase& c : kNavigationCases) {
        SCOPED_TRACE(c.name);
        bool freed = false;
        const int inits = RunFreeingAt(c, 0, freed);
        ASSERT_FALSE(freed);
        ASSERT_GE(inits, 2);
        for (int freeAt = 1; freeAt <= inits; ++freeAt) {
            SCOPED_TRACE(freeAt);
            EXPECT_EQ(RunFreeingAt(c, freeAt, freed), freeAt);
            EXPECT_TRUE(freed);
        }
    }
}

// Taking the only top-level node out of a selection that must keep a node chooses its first child
// next, initialising it: a handler there that frees the tree leaves the choice unmade.
TEST(SelectionWalksFreeTree, AChildInitialisationThatFreesTheTreeEndsTheNextChoiceOfARemoval) {
    for (const bool freeIt : {false, true}) {
        SCOPED_TRACE(freeIt);
        auto* t = new TLazyStringTree();
        QPointer<TLazyStringTree> alive(t);
        t->OnInitNode = [](TLazyTreeCore*, PLazyNode parent, PLazyNode, TLazyNodeInitStates& states) {
            if (!parent) states += TLazyNodeInitState::ivsHasChildren;
        };
        t->OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 2; };
        t->SetRootNodeCount(1);
        PLazyNode top = t->GetFirst();
        t->SetSelected(top, true);
        t->TreeOptions().SetSelectionOptions(t->TreeOptions().SelectionOptions() + toAlwaysSelectNode);
        // The children are not initialised yet.
        const PLazyNode first = t->GetFirstChildNoInit(top);
        ASSERT_TRUE(!first || !first->States.Contains(TLazyNodeState::vsInitialized));
        int childInits = 0;
        t->OnInitNode = [&](TLazyTreeCore*, PLazyNode parent, PLazyNode, TLazyNodeInitStates&) {
            if (parent && ++childInits == 1 && freeIt) delete t;
        };
        t->RemoveFromSelection(top);
        EXPECT_EQ(childInits, 1);
        EXPECT_EQ(alive.isNull(), freeIt);
        delete alive.data();
    }
}

// The third node initialises expanded; the expand handler deletes the first node, which the walk has
// taken already. The nodes are added once the walk is over: the deleted one is left out, the others
// are selected, and the selection's count agrees with the nodes' own flags.
TEST(SelectionWalksFreeTree, ANodeTakenThatAnExpandHandlerDeletesIsLeftOut) {
    const WalkCase cases[] = {
        {"SelectAll", MultiSelect, [](WalkTree& t) { t.SelectAll(false); }},
        {"SelectAllVisible", MultiSelect, [](WalkTree& t) { t.SelectAll(true); }},
        {"SelectNodeRange", MultiSelect, [](WalkTree& t) { t.SelectNodeRange(Top(t, 0), Top(t, 4), false); }},
        {"ToggleNodeRange", MultiSelect, [](WalkTree& t) { t.ToggleNodeRange(Top(t, 0), Top(t, 4)); }},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkTree t;
        t.SetRootNodeCount(5);
        c.arm(t);
        PLazyNode first = Top(t, 0);
        PLazyNode third = Top(t, 2);
        t.OnInitNode = [third](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates& states) {
            if (n == third) states += {TLazyNodeInitState::ivsHasChildren, TLazyNodeInitState::ivsExpanded};
        };
        t.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 1; };
        bool deleted = false;
        t.OnExpanded = [&](TLazyTreeCore* tree, PLazyNode) {
            if (!std::exchange(deleted, true)) tree->DeleteNode(first);
        };
        c.run(t);
        ASSERT_TRUE(deleted);
        int flagged = 0;
        for (PLazyNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
            flagged += n->States.Contains(TLazyNodeState::vsSelected);
        EXPECT_EQ(int(t.SelectedCount()), flagged);
        EXPECT_GE(flagged, 3);
    }
}
