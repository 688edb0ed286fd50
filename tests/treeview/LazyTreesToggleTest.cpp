// Expanding, collapsing, visibility and filtering: events, children made on demand, and the heights,
// visible count and hidden-children flags kept exact (checked against the invariant checker).
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <random>
#include <vector>

#include "EventLog.h"
#include "FakeHost.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TLazyTreeState;

namespace {

// Every node has Fanout children down to Depth levels; the events are logged.
struct LazyTree {
    QStringList events;
    TLazyTreeCore tree;
    FakeHost host{tree};
    uint32_t fanout = 3;
    uint32_t depth = 3;

    LazyTree() {
        tree.OnInitNode = [this](TLazyTreeCore* t, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
            if (t->GetNodeLevel(n) + 1 < depth) s += TLazyNodeInitState::ivsHasChildren;
        };
        tree.OnInitChildren = [this](TLazyTreeCore* t, PLazyNode n, uint32_t& count) {
            events << "InitChildren(" + NodeName(t, n) + ")";
            count = fanout;
        };
        tree.OnExpanding = [this](TLazyTreeCore* t, PLazyNode n, bool&) { events << "Expanding(" + NodeName(t, n) + ")"; };
        tree.OnExpanded = [this](TLazyTreeCore* t, PLazyNode n) { events << "Expanded(" + NodeName(t, n) + ")"; };
        tree.OnCollapsing = [this](TLazyTreeCore* t, PLazyNode n, bool&) {
            events << "Collapsing(" + NodeName(t, n) + ")";
        };
        tree.OnCollapsed = [this](TLazyTreeCore* t, PLazyNode n) { events << "Collapsed(" + NodeName(t, n) + ")"; };
        tree.OnFreeNode = [this](TLazyTreeCore* t, PLazyNode n) { events << "FreeNode(" + NodeName(t, n) + ")"; };
        tree.SetRootNodeCount(2);
    }
    PLazyNode First() { return tree.GetFirst(); }
    std::string Check() { return CheckTreeInvariants(tree); }
};

TEST(LazyTreeToggle, ExpandingMakesChildrenAndAddsTheirHeightUpToTheRoot) {
    LazyTree t;
    PLazyNode n = t.First();
    const uint32_t rootBefore = t.tree.RootNode()->TotalHeight;
    t.events.clear();
    t.tree.ToggleNode(n);
    EXPECT_EQ(t.events, QStringList({"Expanding(0)", "InitChildren(0)", "Expanded(0)"}));
    EXPECT_EQ(n->TotalHeight, 4u * 18);
    EXPECT_EQ(t.tree.RootNode()->TotalHeight, rootBefore + 54);
    EXPECT_EQ(t.tree.VisibleCount(), 5u);
    EXPECT_EQ(t.Check(), "");
    t.events.clear();
    t.tree.ToggleNode(n);
    EXPECT_EQ(t.events, QStringList({"Collapsing(0)", "Collapsed(0)"}));
    EXPECT_EQ(t.tree.RootNode()->TotalHeight, rootBefore);
    EXPECT_EQ(t.tree.VisibleCount(), 2u);
    EXPECT_EQ(n->ChildCount, 3u);
    EXPECT_EQ(t.Check(), "");
}

TEST(LazyTreeToggle, NoChildrenAfterAskingLeavesTheNodeCollapsedWithoutExpanded) {
    LazyTree t;
    t.fanout = 0;
    PLazyNode n = t.First();
    t.events.clear();
    t.tree.ToggleNode(n);
    EXPECT_EQ(t.events, QStringList({"Expanding(0)", "InitChildren(0)"}));
    EXPECT_FALSE(n->States.Contains(vsExpanded));
    EXPECT_FALSE(n->States.Contains(vsHasChildren));
    EXPECT_EQ(t.Check(), "");
}

TEST(LazyTreeToggle, AutoFreeOnCollapseFreesTheChildrenAndAsksAgain) {
    LazyTree t;
    t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoFreeOnCollapse);
    PLazyNode n = t.First();
    t.tree.ToggleNode(n);
    for (PLazyNode c = n->FirstChild; c; c = c->NextSibling) t.tree.GetNodeData(c);
    t.events.clear();
    t.tree.ToggleNode(n);
    EXPECT_EQ(t.events, QStringList({"Collapsing(0)", "Collapsed(0)", "FreeNode(0.2)", "FreeNode(0.1)", "FreeNode(0.0)"}));
    EXPECT_EQ(n->ChildCount, 0u);
    EXPECT_TRUE(n->States.Contains(vsHasChildren));
    t.events.clear();
    t.tree.ToggleNode(n);
    EXPECT_EQ(t.events, QStringList({"Expanding(0)", "InitChildren(0)", "Expanded(0)"}));
    EXPECT_EQ(t.Check(), "");
}

TEST(LazyTreeToggle, RefusalsAndNestedTogglesChangeNothing) {
    LazyTree t;
    PLazyNode n = t.First();
    t.tree.OnExpanding = [](TLazyTreeCore* tree, PLazyNode node, bool&) {
        tree->ToggleNode(node);  // the node is toggling already
    };
    t.tree.ToggleNode(n);
    EXPECT_TRUE(n->States.Contains(vsExpanded));
    EXPECT_FALSE(n->States.Contains(vsToggling));
    EXPECT_FALSE(t.tree.TreeStates().Contains(tsToggling));
    t.tree.OnCollapsing = [](TLazyTreeCore*, PLazyNode, bool& allowed) { allowed = false; };
    const uint32_t height = t.tree.RootNode()->TotalHeight;
    t.tree.ToggleNode(n);
    EXPECT_TRUE(n->States.Contains(vsExpanded));
    EXPECT_EQ(t.tree.RootNode()->TotalHeight, height);
    EXPECT_THROW(t.tree.ToggleNode(nullptr), ELazyTreeAssertion);
    EXPECT_EQ(t.Check(), "");
}

TEST(LazyTreeToggle, FullExpandMakesEverythingAndCancelStopsAfterTheCurrentNode) {
    LazyTree t;
    t.tree.FullExpand();
    // 2 + 6 + 18 nodes, every one with children expanded.
    EXPECT_EQ(t.tree.RootNode()->TotalCount, 27u);
    EXPECT_EQ(t.tree.VisibleCount(), 26u);
    EXPECT_EQ(t.Check(), "");
    EXPECT_FALSE(t.tree.TreeStates().Contains(tsExpanding));

    LazyTree c;
    int expansions = 0;
    c.tree.OnExpanding = [&](TLazyTreeCore* tree, PLazyNode, bool&) {
        if (++expansions == 2) tree->CancelOperation();
    };
    c.tree.FullExpand();
    EXPECT_EQ(expansions, 2);
    EXPECT_EQ(c.tree.VisibleCount(), 2u + 3u + 3u);
    EXPECT_EQ(c.tree.OperationCount(), 0u);
    EXPECT_EQ(c.Check(), "");
}

// An expand or collapse handler that deleted the node being toggled or its parent left the toggle
// finishing on a freed node; now that deletion is refused with an assertion. Deleting the node's
// children in its collapsed handler (freeing them by hand) still works.
TEST(LazyTreeToggle, ToggleHandlersCannotDeleteTheToggledNode) {
    struct Case {
        const char* name;
        bool collapse;  // else expand
        bool parent;    // delete the parent, else the node itself
        bool children;  // delete the children instead
        bool refused;
    };
    const Case cases[] = {
        {"expanded deletes the node", false, false, false, true},
        {"expanding deletes the parent", false, true, false, true},
        {"collapsed deletes the node", true, false, false, true},
        {"collapsing deletes the parent", true, true, false, true},
        {"collapsed deletes the children", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LazyTree t;
        PLazyNode parent = t.First();
        t.tree.ToggleNode(parent);
        PLazyNode node = parent->FirstChild;
        if (c.collapse) t.tree.ToggleNode(node);
        int refusals = 0;
        auto act = [&](TLazyTreeCore* tree, PLazyNode n) {
            if (n != node) return;
            try {
                if (c.children)
                    tree->DeleteChildren(n);
                else
                    tree->DeleteNode(c.parent ? n->Parent : n);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        if (c.parent) {
            t.tree.OnExpanding = t.tree.OnCollapsing = [&](TLazyTreeCore* tree, PLazyNode n, bool&) { act(tree, n); };
        } else {
            t.tree.OnExpanded = t.tree.OnCollapsed = act;
        }
        t.tree.ToggleNode(node);
        EXPECT_EQ(refusals, c.refused ? 1 : 0);
        EXPECT_EQ(node->States.Contains(vsExpanded), !c.collapse);
        EXPECT_EQ(node->ChildCount, c.collapse && c.children ? 0u : 3u);
        EXPECT_EQ(t.Check(), "");
    }
}

TEST(LazyTreeToggle, FullCollapseGoesDeepestAndLastFirstAndKeepsCollapsedParts) {
    LazyTree t;
    t.tree.FullExpand();
    // A collapsed part keeps the expansion of its inner nodes.
    PLazyNode second = t.tree.RootNode()->LastChild;
    t.tree.ToggleNode(second);
    t.events.clear();
    t.tree.FullCollapse(nullptr);
    QStringList collapsed;
    for (const QString& e : t.events)
        if (e.startsWith("Collapsed")) collapsed << e;
    EXPECT_EQ(collapsed, QStringList({"Collapsed(0.2)", "Collapsed(0.1)", "Collapsed(0.0)", "Collapsed(0)"}));
    EXPECT_TRUE(second->FirstChild->States.Contains(vsExpanded));
    EXPECT_EQ(t.tree.VisibleCount(), 2u);
    EXPECT_EQ(t.Check(), "");
}

// A shown node marked expanded with children on demand but none made yet (its states written
// directly) has both flags a full collapse looks for: the walk left it expanded, so children added
// later showed at once under a tree the user had collapsed whole.
TEST(LazyTreeToggle, FullCollapseCollapsesAnExpandedNodeWhoseChildrenAreNotMadeYet) {
    struct Case {
        const char* name;
        bool nested;  // under an expanded node, else at the top level
    };
    for (const Case& c : {Case{"at the top level", false}, Case{"under an expanded node", true}}) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        PLazyNode parent = t.AddChild(nullptr);
        PLazyNode n = t.AddChild(c.nested ? parent : nullptr);
        t.AddChild(nullptr);
        if (c.nested) t.ToggleNode(parent);
        t.ValidateNode(n, false);
        t.SetHasChildren(n, true);
        n->States += vsExpanded;
        t.FullCollapse(nullptr);
        EXPECT_FALSE(n->States.Contains(vsExpanded));
        EXPECT_FALSE(parent->States.Contains(vsExpanded));
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// A collapse handler of a full collapse may delete nodes the collapse has still to reach (not the
// collapsed node or its ancestors): the walk goes on over what is left and collapses it all.
TEST(LazyTreeToggle, FullCollapseGoesOnWhenAHandlerDeletesNodesStillToCome) {
    for (const char* victim : {"0.2.2", "0.2", "0"}) {
        SCOPED_TRACE(victim);
        LazyTree t;
        t.tree.FullExpand();
        bool armed = true;
        t.tree.OnCollapsed = [&](TLazyTreeCore* tree, PLazyNode n) {
            if (!armed || NodeName(tree, n) != "1") return;
            armed = false;
            PLazyNode v = tree->RootNode();
            for (const QString& part : QString::fromLatin1(victim).split(u'.'))
                for (v = v->FirstChild; int(v->Index) != part.toInt();) v = v->NextSibling;
            tree->DeleteNode(v);
        };
        t.tree.FullCollapse(nullptr);
        EXPECT_FALSE(armed);
        for (PLazyNode n = t.tree.GetFirstNoInit(); n; n = t.tree.GetNextNoInit(n))
            if (n->Parent == t.tree.RootNode() && n->ChildCount > 0) EXPECT_FALSE(n->States.Contains(vsExpanded));
        EXPECT_EQ(t.tree.VisibleCount(), t.tree.RootNode()->ChildCount);
        EXPECT_EQ(t.Check(), "");
    }
}

TEST(LazyTreeToggle, VisibilityAndFilteringKeepHeightsAndCounts) {
    LazyTree t;
    PLazyNode a = t.First();
    t.tree.ToggleNode(a);
    PLazyNode child = a->FirstChild;
    // Under a collapsed parent: only the parent's total would change, and it is collapsed.
    PLazyNode b = t.tree.RootNode()->LastChild;
    PLazyNode hiddenChild = t.tree.GetFirstChild(b);
    const uint32_t bHeight = b->TotalHeight, count = t.tree.VisibleCount();
    t.tree.SetVisible(hiddenChild, false);
    EXPECT_EQ(b->TotalHeight, bHeight);
    EXPECT_EQ(t.tree.VisibleCount(), count);
    EXPECT_EQ(t.Check(), "");
    // The hidden node's path holds, but it is not fully visible.
    EXPECT_TRUE(t.tree.VisiblePath(child));
    t.tree.SetVisible(child, false);
    EXPECT_TRUE(t.tree.VisiblePath(child));
    EXPECT_FALSE(t.tree.FullyVisible(child));
    EXPECT_EQ(t.tree.VisibleCount(), count - 1);
    EXPECT_EQ(t.Check(), "");
    // Hiding every child sets the parent's hidden-children flag.
    t.tree.SetVisible(child->NextSibling, false);
    t.tree.SetVisible(a->LastChild, false);
    EXPECT_TRUE(a->States.Contains(vsAllChildrenHidden));
    t.tree.SetFullyVisible(a->LastChild, true);
    EXPECT_FALSE(a->States.Contains(vsAllChildrenHidden));
    EXPECT_EQ(t.Check(), "");
    // Filtering removes a row; under toShowFilteredNodes it changes nothing.
    const uint32_t before = t.tree.RootNode()->TotalHeight;
    t.tree.SetFiltered(b, true);
    EXPECT_EQ(t.tree.RootNode()->TotalHeight, before - 18);
    t.tree.SetFiltered(b, false);
    EXPECT_EQ(t.Check(), "");
    t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() + TLTPaintOption::toShowFilteredNodes);
    const uint32_t shownCount = t.tree.VisibleCount();
    t.tree.SetFiltered(b, true);
    EXPECT_EQ(t.tree.RootNode()->TotalHeight, before);
    EXPECT_EQ(t.tree.VisibleCount(), shownCount);
    EXPECT_EQ(t.Check(), "");
}

TEST(LazyTreeToggle, VisibleParentAndPathWrites) {
    LazyTree t;
    t.tree.FullExpand();
    PLazyNode a = t.First();
    PLazyNode deep = a->FirstChild->FirstChild;
    t.tree.ToggleNode(a);
    EXPECT_EQ(t.tree.GetVisibleParent(deep), a);
    t.tree.SetVisiblePath(deep, true);
    EXPECT_TRUE(t.tree.FullyVisible(deep));
    EXPECT_EQ(t.tree.GetVisibleParent(deep), a->FirstChild);
    t.tree.SetFiltered(a->FirstChild, true);
    EXPECT_EQ(t.tree.GetVisibleParent(deep), a);
    EXPECT_EQ(t.tree.GetVisibleParent(deep, true), a->FirstChild);
    EXPECT_THROW(t.tree.GetVisibleParent(t.tree.RootNode()), ELazyTreeAssertion);
    EXPECT_THROW(t.tree.SetFullyVisible(t.tree.RootNode(), true), ELazyTreeAssertion);
    EXPECT_EQ(t.Check(), "");
}

}  // namespace

// The state-change handlers told that a toggle begins or ends run while the toggle still works on
// the node: they may not delete it.
TEST(LazyTreeToggle, StateChangeHandlersCannotDeleteTheToggledNode) {
    for (const bool onEnter : {true, false}) {
        SCOPED_TRACE(onEnter ? "entering" : "leaving");
        LazyTree t;
        PLazyNode node = t.First();
        bool armed = true;
        t.tree.OnStateChange = [&](TLazyTreeCore* s, TLazyTreeStates enter, TLazyTreeStates leave) {
            if (!armed || !(onEnter ? enter : leave).Contains(tsToggling)) return;
            armed = false;
            s->DeleteNode(node);
        };
        EXPECT_THROW(t.tree.ToggleNode(node), ELazyTreeAssertion);
        EXPECT_FALSE(armed);
        EXPECT_EQ(t.tree.RootNodeCount(), 2u);
        EXPECT_FALSE(node->States.Contains(vsToggling));
        EXPECT_FALSE(t.tree.TreeStates().Contains(tsToggling));
        EXPECT_EQ(t.Check(), "");
        // A later toggle works.
        t.tree.ToggleNode(node);
        EXPECT_EQ(t.tree.Expanded(node), onEnter);
        t.tree.OnStateChange = nullptr;
    }
}

// With children painted above their parents the node before a parent is its last child: a collapse
// that frees its children (toAutoFreeOnCollapse) left the walk on that freed child. Every shown
// expanded node is collapsed in both orders.
TEST(LazyTreeToggle, FullCollapseWithChildrenAboveCollapsesEveryShownNode) {
    for (const bool autoFree : {false, true}) {
        SCOPED_TRACE(autoFree ? "children freed on collapse" : "children kept");
        LazyTree t;
        auto& o = t.tree.TreeOptions();
        o.SetPaintOptions(o.PaintOptions() + TLTPaintOption::toChildrenAbove);
        if (autoFree) o.SetAutoOptions(o.AutoOptions() + TLTAutoOption::toAutoFreeOnCollapse);
        t.tree.FullExpand();
        t.events.clear();
        t.tree.FullCollapse(nullptr);
        QStringList collapsed;
        for (const QString& e : t.events)
            if (e.startsWith("Collapsed")) collapsed << e;
        EXPECT_EQ(collapsed, QStringList({"Collapsed(1.2)", "Collapsed(1.1)", "Collapsed(1.0)", "Collapsed(1)",
                                          "Collapsed(0.2)", "Collapsed(0.1)", "Collapsed(0.0)", "Collapsed(0)"}));
        EXPECT_EQ(t.tree.VisibleCount(), 2u);
        EXPECT_EQ(t.Check(), "");
    }
}

// A collapsed handler may delete the node the backward walk goes to next (here the previous
// sibling of the node it was told about); the walk reads the links after the toggle.
TEST(LazyTreeToggle, FullCollapseFollowsACollapsedHandlerThatDeletesTheNextNodeToVisit) {
    LazyTree t;
    t.tree.FullExpand();
    PLazyNode a = t.First();
    PLazyNode victim = a->FirstChild->NextSibling;  // 0.1, visited right after 0.2
    t.tree.OnCollapsed = [&](TLazyTreeCore* tree, PLazyNode n) {
        t.events << "Collapsed(" + NodeName(tree, n) + ")";
        if (n == a->LastChild && victim) {
            PLazyNode v = victim;
            victim = nullptr;
            tree->DeleteNode(v);
        }
    };
    t.events.clear();
    t.tree.FullCollapse(a);
    EXPECT_EQ(t.events.filter("Collapsed"), QStringList({"Collapsed(0.2)", "Collapsed(0.0)", "Collapsed(0)"}));
    EXPECT_EQ(a->ChildCount, 2u);
    EXPECT_EQ(t.Check(), "");
}

// FullExpand of a subtree stops before the node after it. An expanded handler that deleted that
// node left the walk comparing against a freed node: it went on through the rest of the tree.
TEST(LazyTreeToggle, FullExpandOfASubtreeStopsAtItsEndWhenAHandlerDeletesTheNodeAfterIt) {
    LazyTree t;
    t.tree.SetRootNodeCount(3);
    PLazyNode a = t.First();
    PLazyNode after = a->NextSibling;
    t.tree.OnExpanded = [&](TLazyTreeCore* tree, PLazyNode n) {
        if (n == a && after) {
            PLazyNode v = after;
            after = nullptr;
            tree->DeleteNode(v);
        }
    };
    t.tree.FullExpand(a);
    EXPECT_EQ(t.tree.RootNodeCount(), 2u);
    // Every node of the subtree that has children is expanded: 1 + 3 + 9 nodes.
    EXPECT_EQ(a->TotalCount, 13u);
    for (PLazyNode n = a; n && n != a->NextSibling; n = t.tree.GetNextNoInit(n))
        EXPECT_EQ(n->States.Contains(vsExpanded), n->ChildCount > 0) << NodeName(&t.tree, n).toStdString();
    // The last top-level node lies outside the subtree: it stays collapsed, its children unasked.
    PLazyNode last = t.tree.RootNode()->LastChild;
    EXPECT_FALSE(last->States.Contains(vsExpanded));
    EXPECT_EQ(last->ChildCount, 0u);
    EXPECT_EQ(t.Check(), "");
}

// With a node always selected, collapsing the parent of the selected node moves the selection to
// the nearest parent still shown; it stayed on the hidden node, so no row showed as selected.
TEST(LazyTreeToggle, CollapsingAwayTheSelectedNodeSelectsItsShownParent) {
    LazyTree t;
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() +
                                             TLTSelectionOption::toAlwaysSelectNode);
    PLazyNode a = t.First();
    t.tree.ToggleNode(a);
    PLazyNode child = t.tree.GetFirstChild(a);
    t.tree.ToggleNode(child);
    PLazyNode grandchild = t.tree.GetFirstChild(child);
    t.tree.SetSelected(grandchild, true);
    // A filtered parent shows no row: the selection goes past it.
    t.tree.SetFiltered(child, true);
    t.tree.ToggleNode(a);
    EXPECT_FALSE(grandchild->States.Contains(vsSelected));
    EXPECT_TRUE(a->States.Contains(vsSelected));
    EXPECT_EQ(t.tree.SelectedCount(), 1u);
    // A shown selected node stays selected when another node collapses.
    PLazyNode b = t.tree.RootNode()->LastChild;
    t.tree.ToggleNode(b);
    t.tree.ToggleNode(b);
    EXPECT_TRUE(a->States.Contains(vsSelected));
    EXPECT_EQ(t.Check(), "");
    // A full collapse, inside its update, hands the selection up level by level.
    t.tree.FullExpand();
    PLazyNode deep = b->LastChild->LastChild;
    t.tree.ClearSelection();
    t.tree.SetSelected(deep, true);
    t.tree.FullCollapse(nullptr);
    EXPECT_FALSE(deep->States.Contains(vsSelected));
    EXPECT_TRUE(b->States.Contains(vsSelected));
    EXPECT_EQ(t.tree.SelectedCount(), 1u);
    EXPECT_EQ(t.Check(), "");
}

// A toggle works on its node after the handlers, and the walks that toggle (the recursive
// initialisation of nodes initialised expanded, expanding or collapsing all) climb back through its
// parents: a handler may move neither the node nor a parent away, like it may not delete them.
TEST(LazyTreeToggle, ToggleHandlersCannotMoveTheToggledNodeOrItsParents) {
    struct Case {
        const char* name;
        bool parent;  // move the parent, else the node itself
        std::function<void(LazyTree&, PLazyNode node)> walk;
    };
    const Case cases[] = {
        {"toggled directly, moves the node", false, [](LazyTree& t, PLazyNode n) { t.tree.ToggleNode(n); }},
        {"initialised recursively, moves the node", false,
         [](LazyTree& t, PLazyNode n) { t.tree.InitRecursive(n->Parent, 0xFFFFFFFF, false); }},
        {"initialised recursively, moves the parent", true,
         [](LazyTree& t, PLazyNode n) { t.tree.InitRecursive(n->Parent, 0xFFFFFFFF, false); }},
        {"expanded with all below, moves the parent", true,
         [](LazyTree& t, PLazyNode n) { t.tree.FullExpand(n->Parent); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LazyTree t;
        PLazyNode parent = t.First();
        t.tree.ToggleNode(parent);
        PLazyNode node = parent->FirstChild;
        ASSERT_FALSE(node->States.Contains(vsInitialized));
        // The children of the first node come expanded.
        auto init = t.tree.OnInitNode;
        t.tree.OnInitNode = [&](TLazyTreeCore* tree, PLazyNode p, PLazyNode n, TLazyNodeInitStates& s) {
            init(tree, p, n, s);
            if (p == parent) s += TLazyNodeInitState::ivsExpanded;
        };
        int refusals = 0, calls = 0;
        t.tree.OnExpanded = [&](TLazyTreeCore* tree, PLazyNode n) {
            if (n != node || calls++ > 0) return;
            try {
                tree->MoveTo(c.parent ? n->Parent : n, tree->RootNode(), TLTNodeAttachMode::amAddChildLast, false);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        c.walk(t, node);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(node->Parent, parent);
        EXPECT_EQ(parent, t.First());
        EXPECT_TRUE(node->States.Contains(vsExpanded));
        EXPECT_EQ(t.Check(), "");
    }
}

// Expanding or collapsing all below a node announces its start (the state, the operation, the
// update) before the walk holds anything: those handlers may not delete the node either.
TEST(LazyTreeToggle, TheStartOfExpandingOrCollapsingAllCannotDeleteTheNode) {
    struct Case {
        const char* name;
        bool expand;
        bool operation;  // at the operation's start, else at the state's
    };
    const Case cases[] = {
        {"expanding, the state", true, false},
        {"expanding, the operation", true, true},
        {"collapsing, the state", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LazyTree t;
        PLazyNode node = t.First();
        if (!c.expand) t.tree.FullExpand(node);
        int refusals = 0, calls = 0;
        auto act = [&] {
            if (calls++ > 0) return;
            try {
                t.tree.DeleteNode(node);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        const TLazyTreeState state = c.expand ? tsExpanding : tsCollapsing;
        if (c.operation)
            t.tree.OnStartOperation = [&](TLazyTreeCore*, TLTOperationKind) { act(); };
        else
            t.tree.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
                if (enter.Contains(state)) act();
            };
        if (c.expand)
            t.tree.FullExpand(node);
        else
            t.tree.FullCollapse(node);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.First(), node);
        EXPECT_EQ(node->States.Contains(vsExpanded), c.expand);
        EXPECT_EQ(t.Check(), "");
        // The tree outlives the handlers' captures.
        t.tree.OnStateChange = nullptr;
        t.tree.OnStartOperation = nullptr;
    }
}

// A full collapse and a full expand of a chain of nested nodes (each the only child of the one
// before) look at each node's ancestors about once in all, not once per node toggled: a few
// thousand levels deep, a climb to the root at every toggle is millions of steps.
TEST(LazyTreeToggle, FullCollapseAndExpandOfADeepChainClimbTowardsTheRootAboutOnce) {
    constexpr uint64_t kDepth = 2000;
    TLazyTreeCore tree;
    std::vector<PLazyNode> chain;
    EXPECT_TRUE(tree.BeginUpdate());
    for (uint64_t i = 0; i < kDepth; ++i) chain.push_back(tree.AddChild(chain.empty() ? nullptr : chain.back()));
    tree.EndUpdate();
    struct Road {
        const char* name;
        std::function<void()> run;
        uint32_t visibleAfter;
    };
    const Road roads[] = {
        {"full expand", [&] { tree.FullExpand(); }, uint32_t(kDepth)},
        {"full collapse", [&] { tree.FullCollapse(); }, 1},
        {"full expand of the top node", [&] { tree.FullExpand(chain.front()); }, uint32_t(kDepth)},
        {"full collapse of the top node", [&] { tree.FullCollapse(chain.front()); }, 1},
        {"full expand of a node out of sight", [&] { tree.FullExpand(chain[9]); }, 1},
    };
    for (const Road& road : roads) {
        const uint64_t before = lazytree::tAncestorSteps;
        road.run();
        EXPECT_LE(lazytree::tAncestorSteps - before, 4 * kDepth) << road.name;
        EXPECT_EQ(tree.VisibleCount(), road.visibleAfter) << road.name;
        EXPECT_EQ(CheckTreeInvariants(tree), "") << road.name;
    }
}

// Handlers of a full collapse or expand that hide, show, collapse or expand other nodes (often the
// toggled node's ancestors): the walk trusts what it learnt of a node's visibility only while
// nothing else changed it, so the visible count and the heights stay exact whatever the handlers
// do. Random trees, seeded.
TEST(LazyTreeToggle, FullCollapseAndExpandStayExactWhenHandlersChangeTheShape) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
        TLazyTreeCore tree;
        std::vector<PLazyNode> nodes;
        EXPECT_TRUE(tree.BeginUpdate());
        const uint32_t count = 20 + pick(60);
        for (uint32_t i = 0; i < count; ++i) {
            // Deep chains and bushy parts alike: the parent is often the node made just before.
            PLazyNode parent = nodes.empty() || pick(4) == 0 ? nullptr
                               : pick(2) == 0              ? nodes.back()
                                                           : nodes[pick(uint32_t(nodes.size()))];
            nodes.push_back(tree.AddChild(parent));
        }
        tree.EndUpdate();
        for (PLazyNode n : nodes) {
            if (pick(3) != 0) tree.SetExpanded(n, true);
            if (pick(8) == 0) tree.SetVisible(n, false);
        }
        // Each handler call changes the shape now and then: hides or shows a node, collapses or
        // expands one (the nodes being toggled refuse a second toggle).
        // Half the time the node changed is an ancestor of the one toggled: what keeps it out of
        // sight, or what shows it.
        auto meddle = [&](TLazyTreeCore* t, PLazyNode toggled) {
            if (pick(3) != 0) return;
            PLazyNode n = nodes[pick(uint32_t(nodes.size()))];
            if (pick(2) == 0 && toggled->Parent != t->RootNode())
                for (n = toggled->Parent; n->Parent != t->RootNode() && pick(2) == 0;) n = n->Parent;
            const uint32_t what = pick(4);
            if (what == 0)
                t->SetVisible(n, !n->States.Contains(vsVisible));
            else
                t->SetExpanded(n, what != 1);
        };
        tree.OnCollapsed = meddle;
        tree.OnExpanded = meddle;
        tree.OnCollapsing = [&](TLazyTreeCore* t, PLazyNode n, bool&) { meddle(t, n); };
        tree.OnExpanding = [&](TLazyTreeCore* t, PLazyNode n, bool&) { meddle(t, n); };
        for (int round = 0; round < 4; ++round) {
            PLazyNode top = pick(3) == 0 ? nullptr : nodes[pick(uint32_t(nodes.size()))];
            if (pick(2) == 0)
                tree.FullCollapse(top);
            else
                tree.FullExpand(top);
            ASSERT_EQ(CheckTreeInvariants(tree), "") << "round " << round;
        }
    }
}

// A full expand of a subtree out of sight whose expanding handler opens the collapsed node above
// it: the node the handler brought into sight counts its children as shown.
TEST(LazyTreeToggle, AFullExpandCountsRowsAHandlerBroughtIntoSight) {
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden above" : "collapsed above");
        TLazyTreeCore tree;
        PLazyNode a = tree.AddChild(nullptr);
        PLazyNode b = tree.AddChild(a);
        PLazyNode c = tree.AddChild(b);
        tree.AddChild(c);
        if (hide) {
            tree.SetExpanded(a, true);
            tree.SetVisible(b, false);
        }
        tree.OnExpanding = [&](TLazyTreeCore* t, PLazyNode n, bool&) {
            if (n != c) return;
            if (hide)
                t->SetVisible(b, true);
            else
                t->SetExpanded(a, true);
        };
        tree.FullExpand(b);
        EXPECT_EQ(tree.VisibleCount(), 4u);
        EXPECT_EQ(CheckTreeInvariants(tree), "");
    }
}
