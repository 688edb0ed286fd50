// The bulk check steps (setting every node, clearing the checked ones, a tri-state parent passing its
// state down) call OnChecking and OnChecked for each node they change. Those are the program's code:
// one may free the tree, re-sort the level the walk is on, or write a state into a node itself. The
// walks visit every node they were asked to whatever order the handler leaves, stop once the tree
// went, and a parent ends as the same writes made one at a time leave it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TCheckState;
using enum TCheckType;
using enum TLTAutoOption;
using enum TLTSelectionOption;

namespace {

// A tree of `kids` check boxes below one tri-state parent (Parent) or at the top level.
struct Level {
    std::unique_ptr<TLazyTreeCore> owned = std::make_unique<TLazyTreeCore>();
    TLazyTreeCore* tree = owned.get();
    PLazyNode parent = nullptr;
    std::vector<PLazyNode> kids;

    Level(int count, bool underParent, TCheckState state) {
        tree->TreeOptions().SetAutoOptions(tree->TreeOptions().AutoOptions() + toAutoTristateTracking);
        tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() + toMultiSelect);
        if (underParent) {
            parent = tree->AddChild(nullptr);
            parent->CheckType = ctTriStateCheckBox;
        }
        for (int i = 0; i < count; ++i) {
            PLazyNode k = tree->AddChild(parent);
            k->CheckType = ctCheckBox;
            k->CheckState = state;
            kids.push_back(k);
        }
        tree->ValidateNode(nullptr, true);
    }
    int Count(TCheckState state) const {
        int n = 0;
        for (PLazyNode k : kids) n += k->CheckState == state;
        return n;
    }
    // Orders the level by check state after each change, the boxes in state Last at the end, as a
    // program listing what is still to do first would: the node just changed goes to the end.
    void SortOnEveryCheck(TCheckState Last) {
        tree->OnCompareNodes = [Last](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            result = int(a->CheckState == Last) - int(b->CheckState == Last);
        };
        tree->OnChecked = [this](TLazyTreeCore* t, PLazyNode n) {
            if (n != parent) t->Sort(n->Parent == t->RootNode() ? nullptr : n->Parent, NoColumn,
                                     TSortDirection::sdAscending, false);
        };
    }
};

}  // namespace

// Each walk goes on from the node it just changed; a handler that moved that node to the end of its
// level ended the walk there.
TEST(CheckWalksUnderHandlers, AWalkVisitsEveryNodeWhateverOrderTheHandlerLeaves) {
    struct Case {
        const char* name;
        bool underParent;
        TCheckState before, after;
        std::function<void(Level&)> step;
    };
    const Case cases[] = {
        {"clearing the checked boxes", false, csCheckedNormal, csUncheckedNormal,
         [](Level& l) { l.tree->ClearChecked(); }},
        {"unchecking every node", false, csCheckedNormal, csUncheckedNormal,
         [](Level& l) { l.tree->SetCheckStateForAll(csUncheckedNormal, false, false); }},
        {"checking the selected nodes", false, csUncheckedNormal, csCheckedNormal,
         [](Level& l) {
             for (PLazyNode k : l.kids) l.tree->AddToSelection(k);
             l.tree->SetCheckStateForAll(csCheckedNormal, true, false);
         }},
        {"a tri-state parent ticked", true, csUncheckedNormal, csCheckedNormal,
         [](Level& l) { l.tree->SetCheckState(l.parent, csCheckedNormal); }},
        {"a tri-state parent cleared", true, csCheckedNormal, csUncheckedNormal,
         [](Level& l) {
             l.parent->CheckState = csCheckedNormal;
             l.tree->SetCheckState(l.parent, csUncheckedNormal);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level l(6, c.underParent, c.before);
        l.SortOnEveryCheck(c.after);
        c.step(l);
        EXPECT_EQ(l.Count(c.after), 6);
        if (l.parent) EXPECT_EQ(l.parent->CheckState, c.after);
    }
}

// OnChecked writes a state into a sibling itself (the record's field). The bulk write ends the
// parent where the same writes made one at a time leave it.
TEST(CheckWalksUnderHandlers, AParentFollowsAStateAHandlerWroteIntoASibling) {
    auto run = [](bool bulk) {
        Level l(2, true, csUncheckedNormal);
        l.kids[1]->CheckState = csCheckedNormal;
        l.parent->CheckState = csMixedNormal;
        l.tree->OnChecked = [&l](TLazyTreeCore*, PLazyNode n) {
            if (n == l.kids[0]) l.kids[1]->CheckState = csUncheckedNormal;
        };
        if (bulk) {
            for (PLazyNode k : l.kids) l.tree->AddToSelection(k);
            l.tree->SetCheckStateForAll(csCheckedNormal, true, false);
        } else {
            for (PLazyNode k : l.kids) l.tree->SetCheckState(k, csCheckedNormal);
        }
        EXPECT_EQ(l.Count(csCheckedNormal), 2) << bulk;
        return l.parent->CheckState;
    };
    const TCheckState single = run(false);
    EXPECT_EQ(single, csCheckedNormal);
    EXPECT_EQ(run(true), single);
}

// A check handler that frees the tree ends the walk: nothing of the tree is touched again, the
// update bracket included.
TEST(CheckWalksUnderHandlers, AHandlerThatFreesTheTreeEndsTheWalk) {
    struct Case {
        const char* name;
        bool underParent;
        TCheckState before;
        std::function<void(Level&)> step;
    };
    const Case cases[] = {
        {"checking every node", false, csUncheckedNormal,
         [](Level& l) { l.tree->SetCheckStateForAll(csCheckedNormal, false, false); }},
        {"checking the selected nodes", false, csUncheckedNormal,
         [](Level& l) {
             for (PLazyNode k : l.kids) l.tree->AddToSelection(k);
             l.tree->SetCheckStateForAll(csCheckedNormal, true, false);
         }},
        {"clearing the checked boxes", false, csCheckedNormal, [](Level& l) { l.tree->ClearChecked(); }},
        {"a tri-state parent ticked", true, csUncheckedNormal,
         [](Level& l) { l.tree->SetCheckState(l.parent, csCheckedNormal); }},
    };
    for (const Case& c : cases) {
        for (const bool inChecking : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (inChecking ? ", OnChecking" : ", OnChecked"));
            Level l(3, c.underParent, c.before);
            const std::weak_ptr<const void> alive = l.tree->LifeToken();
            int calls = 0;
            auto free = [&l, &calls] {
                if (++calls == 2) l.owned.reset();
            };
            if (inChecking)
                l.tree->OnChecking = [free](TLazyTreeCore*, PLazyNode, TCheckState&, bool&) { free(); };
            else
                l.tree->OnChecked = [free](TLazyTreeCore*, PLazyNode) { free(); };
            c.step(l);
            EXPECT_TRUE(alive.expired());
            EXPECT_EQ(calls, 2) << "the handler was called again after it freed the tree";
        }
    }
}

// The walk over every node (or the selected ones) initialises each as it goes; the program's
// OnInitNode gives the node its check box and re-sorts the level, the nodes it has seen last. The
// walk still visits every node, whatever order the initialisations leave.
TEST(CheckWalksUnderHandlers, AWalkVisitsEveryNodeAnInitHandlerReordered) {
    for (const bool selectedOnly : {false, true}) {
        SCOPED_TRACE(selectedOnly ? "the selected nodes" : "every node");
        TLazyTreeCore tree;
        tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() + toMultiSelect);
        tree.OnCompareNodes = [](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            result = int(a->States.Contains(TLazyNodeState::vsInitialized)) -
                     int(b->States.Contains(TLazyNodeState::vsInitialized));
        };
        tree.SetChildCount(nullptr, 6);
        std::vector<PLazyNode> nodes;
        for (PLazyNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) nodes.push_back(n);
        for (PLazyNode n : nodes) {
            if (selectedOnly) tree.AddToSelection(n);
            // Made again as the walk first needs them.
            ASSERT_TRUE(tree.ResetNode(n));
        }
        int inits = 0;
        tree.OnInitNode = [&inits](TLazyTreeCore* t, PLazyNode, PLazyNode n, TLazyNodeInitStates&) {
            ++inits;
            n->CheckType = ctCheckBox;
            t->Sort(nullptr, NoColumn, TSortDirection::sdAscending, false);
        };
        tree.SetCheckStateForAll(csCheckedNormal, selectedOnly, false);
        EXPECT_EQ(inits, 6);
        int checked = 0;
        for (PLazyNode n : nodes) checked += n->CheckState == csCheckedNormal;
        EXPECT_EQ(checked, 6);
    }
}
