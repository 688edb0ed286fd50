// Sorting: the stable merge sort over sibling chains, one level or all, cancelling and a raising
// comparison (the chains stay whole), and the automatic sort on expanding.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TSortDirection;

namespace {

// Each node carries a key and its original position.
struct Item {
    int key = 0;
    int original = 0;
};

struct SortTree {
    TLazyTreeCore tree;
    int comparisons = 0;
    SortTree() {
        tree.SetNodeDataType<Item>();
        // Sorting by hand; the automatic sort has a test of its own.
        tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TLTAutoOption::toAutoSort);
        tree.OnCompareNodes = [this](TLazyTreeCore* t, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            ++comparisons;
            result = t->GetNodeData<Item>(a)->key - t->GetNodeData<Item>(b)->key;
        };
    }
    PLazyNode Add(PLazyNode parent, int key) {
        PLazyNode n = tree.AddChild(parent);
        Item* item = tree.GetNodeData<Item>(n);
        item->key = key;
        item->original = static_cast<int>(n->Index);
        return n;
    }
    std::vector<int> Keys(PLazyNode parent) {
        std::vector<int> keys;
        for (PLazyNode n = parent ? parent->FirstChild : tree.RootNode()->FirstChild; n; n = n->NextSibling)
            keys.push_back(tree.GetNodeData<Item>(n)->key);
        return keys;
    }
    std::vector<int> Originals(PLazyNode parent) {
        std::vector<int> o;
        for (PLazyNode n = parent ? parent->FirstChild : tree.RootNode()->FirstChild; n; n = n->NextSibling)
            o.push_back(tree.GetNodeData<Item>(n)->original);
        return o;
    }
};

TEST(LazyTreeSort, SortsOneLevelOrAllLevelsAndIsStableBothWays) {
    SortTree t;
    EXPECT_TRUE(t.tree.BeginUpdate());
    for (int k : {3, 1, 2, 1, 3}) t.Add(nullptr, k);
    PLazyNode parent = t.tree.RootNode()->FirstChild;
    for (int k : {9, 7, 8}) t.Add(parent, k);
    t.tree.EndUpdate();

    t.tree.Sort(nullptr, NoColumn, sdAscending);
    EXPECT_EQ(t.Keys(nullptr), std::vector<int>({1, 1, 2, 3, 3}));
    EXPECT_EQ(t.Originals(nullptr), std::vector<int>({1, 3, 2, 0, 4}));
    // One level only.
    EXPECT_EQ(t.Keys(parent), std::vector<int>({9, 7, 8}));
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");

    t.tree.Sort(nullptr, NoColumn, sdDescending);
    EXPECT_EQ(t.Keys(nullptr), std::vector<int>({3, 3, 2, 1, 1}));
    // Equal keys keep the order they had.
    EXPECT_EQ(t.Originals(nullptr), std::vector<int>({0, 4, 2, 1, 3}));

    t.tree.SortTree(NoColumn, sdAscending);
    EXPECT_EQ(t.Keys(parent), std::vector<int>({7, 8, 9}));
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

TEST(LazyTreeSort, WithoutAComparisonOrdersStayAndIndexesAreRenumbered) {
    SortTree t;
    t.tree.OnCompareNodes = nullptr;
    for (int k : {5, 4, 3}) t.Add(nullptr, k);
    t.tree.RootNode()->FirstChild->NextSibling->Index = 77;
    t.tree.Sort(nullptr, NoColumn, sdAscending);
    EXPECT_EQ(t.Keys(nullptr), std::vector<int>({5, 4, 3}));
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    t.tree.RootNode()->LastChild->Index = 9;
    t.tree.SortTree(NoColumn, sdDescending);
    EXPECT_EQ(t.Keys(nullptr), std::vector<int>({5, 4, 3}));
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

TEST(LazyTreeSort, ColumnMinusTwoSortsNothingButInvalidatesTheCache) {
    SortTree t;
    for (int k : {2, 1}) t.Add(nullptr, k);
    EXPECT_TRUE(t.tree.DoStateChange({TLazyTreeState::tsUseCache}, {TLazyTreeState::tsValidationNeeded}));
    t.tree.SortTree(InvalidColumn, sdAscending);
    EXPECT_EQ(t.Keys(nullptr), std::vector<int>({2, 1}));
    EXPECT_EQ(t.comparisons, 0);
    EXPECT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsValidationNeeded));
    EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsUseCache));
}

// Fault mended: a comparison that raises in the middle of a merge left the chain cut; now the merge
// finishes without comparing, the chain is relinked whole, and the error reaches the caller.
TEST(LazyTreeSort, CancelAndARaisingComparisonLeaveEveryChainWhole) {
    struct Case {
        const char* name;
        bool raise;
    };
    for (const Case c : {Case{"cancel", false}, Case{"exception", true}}) {
        SCOPED_TRACE(c.name);
        SortTree t;
        std::mt19937 random(7);
        EXPECT_TRUE(t.tree.BeginUpdate());
        for (int i = 0; i < 200; ++i) t.Add(nullptr, int(random() % 50));
        t.tree.EndUpdate();
        int calls = 0;
        t.tree.OnCompareNodes = [&](TLazyTreeCore* tree, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            if (++calls == 40) {
                if (c.raise) throw std::runtime_error("compare failed");
                tree->CancelOperation();
            }
            result = tree->GetNodeData<Item>(a)->key - tree->GetNodeData<Item>(b)->key;
        };
        if (c.raise)
            EXPECT_THROW(t.tree.SortTree(NoColumn, sdAscending), std::runtime_error);
        else
            t.tree.SortTree(NoColumn, sdAscending);
        EXPECT_EQ(calls, 40);
        EXPECT_EQ(t.tree.RootNode()->ChildCount, 200u);
        EXPECT_EQ(t.tree.OperationCount(), 0u);
        EXPECT_EQ(t.tree.UpdateCount(), 0u);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    }
}

// A comparison handler that changes what is being sorted (frees a node of the chain, clears the
// tree, adds a sibling, sorts the same siblings again) left freed or half-linked nodes in the chains;
// now the tree refuses such a change with an assertion, and the sort ends with every node in place.
// Changes below the compared nodes (their own children) do not touch the chain and still work.
TEST(LazyTreeSort, ComparisonHandlersCannotChangeTheSiblingsBeingSorted) {
    struct Case {
        const char* name;
        std::function<void(TLazyTreeCore&, PLazyNode parent, PLazyNode a)> change;
        bool refused;
    };
    const Case cases[] = {
        {"delete a compared node", [](TLazyTreeCore& t, PLazyNode, PLazyNode a) { t.DeleteNode(a); }, true},
        {"delete the parent", [](TLazyTreeCore& t, PLazyNode p, PLazyNode) { t.DeleteNode(p); }, true},
        {"clear the tree", [](TLazyTreeCore& t, PLazyNode, PLazyNode) { t.Clear(); }, true},
        {"add a sibling", [](TLazyTreeCore& t, PLazyNode p, PLazyNode) { t.AddChild(p); }, true},
        {"insert a sibling",
         [](TLazyTreeCore& t, PLazyNode, PLazyNode a) { t.InsertNode(a, TLTNodeAttachMode::amInsertAfter); }, true},
        {"grow the siblings", [](TLazyTreeCore& t, PLazyNode p, PLazyNode) { t.SetChildCount(p, 9); }, true},
        {"move a compared node",
         [](TLazyTreeCore& t, PLazyNode, PLazyNode a) {
             t.MoveTo(a, t.RootNode(), TLTNodeAttachMode::amAddChildLast, false);
         },
         true},
        {"sort the same siblings", [](TLazyTreeCore& t, PLazyNode p, PLazyNode) { t.Sort(p, NoColumn, sdDescending); },
         true},
        {"sort the whole tree", [](TLazyTreeCore& t, PLazyNode, PLazyNode) { t.SortTree(NoColumn, sdDescending); },
         true},
        {"add a child below a compared node", [](TLazyTreeCore& t, PLazyNode, PLazyNode a) { t.AddChild(a); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortTree t;
        PLazyNode parent = t.Add(nullptr, 0);
        for (int k : {5, 3, 1, 4, 2}) t.Add(parent, k);
        t.Add(nullptr, 9);
        int attempts = 0, refusals = 0;
        t.tree.OnCompareNodes = [&](TLazyTreeCore* tree, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            if (attempts++ == 0) {
                try {
                    c.change(*tree, parent, a);
                } catch (const ELazyTreeAssertion&) {
                    ++refusals;
                }
            }
            result = tree->GetNodeData<Item>(a)->key - tree->GetNodeData<Item>(b)->key;
        };
        t.tree.Sort(parent, NoColumn, sdAscending);
        EXPECT_EQ(refusals, c.refused ? 1 : 0);
        EXPECT_EQ(t.Keys(parent), std::vector<int>({1, 2, 3, 4, 5}));
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        // The siblings may change again once the sort is over.
        t.tree.OnCompareNodes = nullptr;
        t.tree.AddChild(parent);
        t.tree.DeleteNode(parent->FirstChild);
        EXPECT_EQ(parent->ChildCount, 5u);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    }
}

TEST(LazyTreeSort, SortWithInitMakesChildrenAndSortTreeOfOneNodeDoesNothing) {
    SortTree t;
    int childrenAsked = 0;
    t.tree.OnInitNode = [](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates& s) {
        s += TLazyNodeInitState::ivsHasChildren;
    };
    t.tree.OnInitChildren = [&](TLazyTreeCore*, PLazyNode, uint32_t& count) {
        ++childrenAsked;
        count = 2;
    };
    t.tree.SetRootNodeCount(1);
    PLazyNode n = t.tree.RootNode()->FirstChild;
    t.tree.SortTree(NoColumn, sdAscending);
    t.tree.ValidateNode(n, false);
    EXPECT_EQ(childrenAsked, 0);
    t.tree.Sort(n, NoColumn, sdAscending, true);
    EXPECT_EQ(childrenAsked, 1);
    EXPECT_EQ(n->ChildCount, 2u);
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

TEST(LazyTreeSort, AutoSortSortsOnAddingAndExpandingButLeavesCollapsedSubtrees) {
    SortTree t;
    t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSort);
    EXPECT_TRUE(t.tree.BeginUpdate());
    PLazyNode parent = t.Add(nullptr, 3);
    for (int k : {1, 2}) t.Add(nullptr, k);
    for (int k : {6, 5, 4}) t.Add(parent, k);
    t.tree.EndUpdate();
    // The outermost EndUpdate sorts the expanded levels only: the collapsed parent's children wait.
    EXPECT_EQ(t.Keys(nullptr), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(t.Keys(parent), std::vector<int>({6, 5, 4}));
    t.tree.ToggleNode(parent);
    EXPECT_EQ(t.Keys(parent), std::vector<int>({4, 5, 6}));
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

// The automatic sort that closes an update, and a comparison handler that brackets a change of its
// own in BeginUpdate/EndUpdate while a sort runs outside any update (its bracket is then the outermost
// one, and its close would sort all levels while the siblings are taken apart). Painting comes back
// on however the sort ends, a raising comparison reaches the caller, and the bracket of a comparison
// neither fails the sort nor leaves it unsorted.
TEST(LazyTreeSort, ASortThatFailsOrMeetsAComparisonsUpdateLeavesTheTreePaintingAndSorted) {
    struct Case {
        const char* name;
        bool raises;  // the comparison raises, else it brackets an update of its own
        void (*operation)(SortTree&, PLazyNode parent);
    };
    const Case cases[] = {
        {"a raising comparison in the sort closing an update", true,
         [](SortTree& t, PLazyNode parent) {
             if (!t.tree.BeginUpdate()) return;
             t.Add(parent, 0);
             t.tree.EndUpdate();
         }},
        {"a comparison's bracket in a sort of one level", false,
         [](SortTree& t, PLazyNode parent) { t.tree.Sort(parent, NoColumn, sdAscending, false); }},
        {"a comparison's bracket in the sort of an expansion", false,
         [](SortTree& t, PLazyNode parent) {
             t.tree.ToggleNode(parent);
             t.tree.ToggleNode(parent);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortTree t;
        FakeHost host(t.tree);
        EXPECT_TRUE(t.tree.BeginUpdate());
        PLazyNode parent = t.Add(nullptr, 0);
        for (int k : {5, 3, 1, 4, 2}) t.Add(parent, k);
        t.tree.EndUpdate();
        t.tree.ToggleNode(parent);
        t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSort);
        bool armed = true;
        t.tree.OnCompareNodes = [&](TLazyTreeCore* tree, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            if (armed && c.raises) throw std::runtime_error("no key");
            if (armed && tree->BeginUpdate()) tree->EndUpdate();
            result = tree->GetNodeData<Item>(a)->key - tree->GetNodeData<Item>(b)->key;
        };
        std::string raised;
        try {
            c.operation(t, parent);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        armed = false;
        EXPECT_EQ(raised, c.raises ? "no key" : "");
        EXPECT_EQ(t.tree.UpdateCount(), 0u);
        EXPECT_TRUE(host.redraw) << "the tree no longer paints";
        if (!c.raises) EXPECT_EQ(t.Keys(parent), std::vector<int>({1, 2, 3, 4, 5}));
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        // The next bracket sorts and paints as before.
        EXPECT_TRUE(t.tree.BeginUpdate());
        t.Add(parent, -1);
        EXPECT_FALSE(host.redraw);
        t.tree.EndUpdate();
        EXPECT_EQ(t.Keys(parent).front(), -1);
        EXPECT_TRUE(host.redraw);
    }
}

// A comparison handler (or the user, where a comparison lets events through) changes the shape
// while the siblings are taken apart: a toggle of the parent being sorted or of a node above it
// would count their rows from a part of the chain, so it is not made; the changes the compared nodes
// take (hidden, filtered, resized, expanded) are counted, also by an expansion that sorts its new
// children after it measured them. The counts and heights stay exact, and opening the parent again
// shows each row once.
TEST(LazyTreeSort, ShapeChangesDuringTheComparisonsKeepTheCountsAndHeights) {
    struct Case {
        const char* name;
        bool ofAnExpansion;  // the automatic sort of the parent's expansion, else a sort of its level
        std::function<void(TLazyTreeCore&, PLazyNode top, PLazyNode parent, PLazyNode a)> change;
    };
    const Case cases[] = {
        {"collapse the parent", false,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode p, PLazyNode) { t.SetExpanded(p, false); }},
        {"collapse and expand the parent", false,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode p, PLazyNode) {
             t.SetExpanded(p, false);
             t.SetExpanded(p, true);
         }},
        {"collapse the node above the parent", false,
         [](TLazyTreeCore& t, PLazyNode top, PLazyNode, PLazyNode) { t.SetExpanded(top, false); }},
        {"collapse all", false, [](TLazyTreeCore& t, PLazyNode, PLazyNode, PLazyNode) { t.FullCollapse(); }},
        {"expand a compared node", false,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode, PLazyNode a) { t.SetExpanded(a, true); }},
        {"hide a compared node in an expansion", true,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode, PLazyNode a) { t.SetVisible(a, false); }},
        {"filter a compared node in an expansion", true,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode, PLazyNode a) { t.SetFiltered(a, true); }},
        {"resize a compared node in an expansion", true,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode, PLazyNode a) { t.SetNodeHeight(a, 40); }},
        {"expand a compared node in an expansion", true,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode, PLazyNode a) { t.SetExpanded(a, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortTree t;
        EXPECT_TRUE(t.tree.BeginUpdate());
        PLazyNode top = t.Add(nullptr, 0);
        PLazyNode parent = t.Add(top, 0);
        for (int k : {8, 3, 6, 1, 7, 2, 5, 4})
            for (PLazyNode n = t.Add(parent, k); n->ChildCount < 2;) t.Add(n, 100);
        t.Add(nullptr, 1);
        t.tree.EndUpdate();
        t.tree.FullExpand(top);
        for (PLazyNode n = parent->FirstChild; n; n = n->NextSibling) t.tree.SetExpanded(n, false);
        if (c.ofAnExpansion) {
            t.tree.SetExpanded(parent, false);
            t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSort);
        }
        int calls = 0;
        t.tree.OnCompareNodes = [&](TLazyTreeCore* tree, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            if (++calls == (c.ofAnExpansion ? 1 : 6)) c.change(*tree, top, parent, a);
            result = tree->GetNodeData<Item>(a)->key - tree->GetNodeData<Item>(b)->key;
        };
        if (c.ofAnExpansion)
            t.tree.SetExpanded(parent, true);
        else
            t.tree.Sort(parent, NoColumn, sdAscending, false);
        EXPECT_EQ(t.Keys(parent), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        t.tree.OnCompareNodes = nullptr;
        t.tree.SetExpanded(top, false);
        EXPECT_EQ(t.tree.VisibleCount(), 2u);
        t.tree.SetExpanded(top, true);
        t.tree.SetExpanded(parent, false);
        t.tree.SetExpanded(parent, true);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    }
}

// The end of each parent's sort is announced while the walks around it still hold nodes: the sort
// of all levels goes on into the parent just sorted, and an expand that sorts the new children adds
// their heights counted before. The handler may not delete nodes there.
TEST(LazyTreeSort, TheEndOfAParentsSortCannotDeleteNodesTheWalkHolds) {
    struct Case {
        const char* name;
        bool autoSort;
        std::function<void(SortTree&, PLazyNode parent)> sort;
        std::function<PLazyNode(PLazyNode parent)> victim;
    };
    const Case cases[] = {
        {"all levels, the parent just sorted", false,
         [](SortTree& t, PLazyNode) { t.tree.SortTree(0, sdAscending, false); },
         [](PLazyNode parent) { return parent; }},
        {"expanding, a new child", true, [](SortTree& t, PLazyNode parent) { t.tree.ToggleNode(parent); },
         [](PLazyNode parent) { return parent->FirstChild; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortTree t;
        PLazyNode parent = t.Add(nullptr, 1);
        for (int k : {6, 5, 4}) t.Add(parent, k);
        t.Add(nullptr, 2);
        if (c.autoSort)
            t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSort);
        else
            t.tree.ToggleNode(parent);
        int refusals = 0, ends = 0;
        t.tree.OnEndOperation = [&](TLazyTreeCore*, TLTOperationKind kind) {
            // The root's children are sorted first in a sort of all levels.
            if (kind != TLTOperationKind::okSortNode || ++ends != (c.autoSort ? 1 : 2)) return;
            try {
                t.tree.DeleteNode(c.victim(parent));
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        c.sort(t, parent);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.Keys(parent), std::vector<int>({4, 5, 6}));
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    }
}

// A handler reached while a node's children are freed (the focus leaving the child freed first)
// sorts every level: the going node's children, whose chain is being cut, are left as they are,
// and the levels that stay come out sorted.
TEST(LazyTreeSort, ASortOfAllLevelsDuringADeletionLeavesTheGoingNodeAlone) {
    SortTree t;
    PLazyNode going = t.Add(nullptr, 2);
    for (int k : {6, 5, 4}) t.Add(going, k);
    PLazyNode stays = t.Add(nullptr, 1);
    for (int k : {9, 8, 7}) t.Add(stays, k);
    t.tree.SetFocusedNode(going->LastChild);
    ASSERT_EQ(t.tree.FocusedNode(), going->LastChild);
    int sorts = 0;
    t.tree.OnFocusChanged = [&](TLazyTreeCore*, PLazyNode, TColumnIndex) {
        if (sorts++ == 0) t.tree.SortTree(0, sdAscending, false);
    };
    t.tree.DeleteNode(going);
    EXPECT_EQ(sorts, 1);
    EXPECT_EQ(t.Keys(nullptr), std::vector<int>({1}));
    EXPECT_EQ(t.Keys(stays), std::vector<int>({7, 8, 9}));
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

// The top-down merge sort over a list of original positions: the pairs it compares, in order.
std::vector<std::pair<int, int>> referencePairs(const std::vector<int>& keys, bool ascending) {
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> chain(keys.size());
    for (size_t i = 0; i < chain.size(); ++i) chain[i] = int(i);
    size_t head = 0;
    const auto sort = [&](auto& self, size_t n) -> std::vector<int> {
        if (n == 1) return {chain[head++]};
        std::vector<int> a = self(self, n / 2), b = self(self, (n + 1) / 2), out;
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            pairs.emplace_back(a[i], b[j]);
            const int c = keys[size_t(a[i])] - keys[size_t(b[j])];
            if (ascending ? c > 0 : c < 0)
                out.push_back(b[j++]);
            else
                out.push_back(a[i++]);
        }
        out.insert(out.end(), a.begin() + ptrdiff_t(i), a.end());
        out.insert(out.end(), b.begin() + ptrdiff_t(j), b.end());
        return out;
    };
    sort(sort, keys.size());
    return pairs;
}

// However the nodes are asked for ahead of the comparisons, the comparisons are the merge sort's
// own, pair by pair in its order, and the chain comes out linked, numbered and stable: lists shorter
// and longer than the look-ahead, with many equal keys, both ways.
TEST(LazyTreeSort, ComparesThePairsOfTheMergeSortInItsOrder) {
    for (int n : {2, 3, 7, 8, 9, 17, 100, 1000})
        for (TSortDirection d : {sdAscending, sdDescending}) {
            SCOPED_TRACE(testing::Message() << n << " nodes, " << (d == sdAscending ? "ascending" : "descending"));
            SortTree t;
            std::mt19937 draw{unsigned(n)};
            std::vector<int> keys;
            EXPECT_TRUE(t.tree.BeginUpdate());
            for (int i = 0; i < n; ++i) {
                keys.push_back(int(draw() % 10));
                t.Add(nullptr, keys.back());
            }
            t.tree.EndUpdate();
            std::vector<std::pair<int, int>> pairs;
            t.tree.OnCompareNodes = [&](TLazyTreeCore* tree, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
                const Item* x = tree->GetNodeData<Item>(a);
                const Item* y = tree->GetNodeData<Item>(b);
                pairs.emplace_back(x->original, y->original);
                result = x->key - y->key;
            };
            t.tree.Sort(nullptr, NoColumn, d);
            EXPECT_EQ(pairs, referencePairs(keys, d == sdAscending));
            const std::vector<int> sorted = t.Keys(nullptr);
            EXPECT_TRUE(d == sdAscending ? std::is_sorted(sorted.begin(), sorted.end())
                                         : std::is_sorted(sorted.rbegin(), sorted.rend()));
            const std::vector<int> originals = t.Originals(nullptr);
            for (size_t k = 1; k < sorted.size(); ++k)
                if (sorted[k] == sorted[k - 1]) EXPECT_LT(originals[k - 1], originals[k]);
            EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        }
}

}  // namespace
