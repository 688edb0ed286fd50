// Navigation and iteration over one small tree whose nodes are made on demand:
//   0 (0.0 (0.0.0), 0.1), 1, 2 (2.0)
// in normal order and in children-above order, with the number of OnInitNode calls each walk makes.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "EventLog.h"
#include "FakeHost.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TLTPaintOption;

namespace {

struct Fixture {
    TLazyTreeCore tree;
    int inits = 0;
    // Children per node path; nodes not listed are leaves.
    std::map<QString, uint32_t> children{{"0", 2}, {"0.0", 1}, {"2", 1}};

    explicit Fixture(bool childrenAbove = false) {
        tree.OnInitNode = [this](TLazyTreeCore* t, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
            ++inits;
            if (children.count(NodeName(t, n))) s += TLazyNodeInitState::ivsHasChildren;
        };
        tree.OnInitChildren = [this](TLazyTreeCore* t, PLazyNode n, uint32_t& count) {
            count = children[NodeName(t, n)];
        };
        if (childrenAbove) tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() + toChildrenAbove);
        tree.SetRootNodeCount(3);
    }
    PLazyNode Node(const QString& path) {
        PLazyNode n = tree.RootNode();
        for (const QString& part : path.split(u'.')) {
            tree.ValidateChildren(n == tree.RootNode() ? nullptr : n, false);
            n = n->FirstChild;
            for (int i = part.toInt(); i > 0; --i) n = n->NextSibling;
        }
        return n;
    }
    QString Name(PLazyNode n) { return NodeName(&tree, n); }
    // Every node made and expanded; the init counter starts again.
    void ExpandAll() {
        tree.FullExpand();
        inits = 0;
    }
};

QStringList Walk(Fixture& f, PLazyNode first, const std::function<PLazyNode(PLazyNode)>& step) {
    QStringList names;
    for (PLazyNode n = first; n; n = step(n)) names << f.Name(n);
    return names;
}

const QStringList kNormal{"0", "0.0", "0.0.0", "0.1", "1", "2", "2.0"};
const QStringList kChildrenAbove{"0.0.0", "0.0", "0.1", "0", "1", "2.0", "2"};

QStringList Reversed(QStringList l) {
    std::reverse(l.begin(), l.end());
    return l;
}

TEST(LazyTreeNavigation, StructureWalksInBothOrdersAndWhatTheyInitialise) {
    struct Case {
        const char* name;
        bool childrenAboveOption;
        bool consider;
        QStringList order;
    };
    const Case cases[] = {
        {"normal order", false, true, kNormal},
        {"children-above option but not considered", true, false, kNormal},
        {"children-above order", true, true, kChildrenAbove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Fixture f(c.childrenAboveOption);
            // The plain walk makes and initialises every node on its way, each once.
            EXPECT_EQ(Walk(f, f.tree.GetFirst(c.consider), [&](PLazyNode n) { return f.tree.GetNext(n, c.consider); }),
                      c.order);
            EXPECT_EQ(f.inits, 7);
            EXPECT_EQ(CheckTreeInvariants(f.tree), "");
        }
        {
            Fixture f(c.childrenAboveOption);
            EXPECT_EQ(Walk(f, f.tree.GetLast(nullptr, c.consider),
                           [&](PLazyNode n) { return f.tree.GetPrevious(n, c.consider); }),
                      Reversed(c.order));
            EXPECT_EQ(f.inits, 7);
        }
        {
            // NoInit sees only what exists and calls nothing.
            Fixture f(c.childrenAboveOption);
            EXPECT_EQ(Walk(f, f.tree.GetFirstNoInit(c.consider),
                           [&](PLazyNode n) { return f.tree.GetNextNoInit(n, c.consider); }),
                      QStringList({"0", "1", "2"}));
            EXPECT_EQ(f.inits, 0);
            f.ExpandAll();
            EXPECT_EQ(Walk(f, f.tree.GetFirstNoInit(c.consider),
                           [&](PLazyNode n) { return f.tree.GetNextNoInit(n, c.consider); }),
                      c.order);
            EXPECT_EQ(Walk(f, f.tree.GetLastNoInit(nullptr, c.consider),
                           [&](PLazyNode n) { return f.tree.GetPreviousNoInit(n, c.consider); }),
                      Reversed(c.order));
            QStringList enumerated;
            for (PLazyNode n : f.tree.Nodes(c.consider)) enumerated << f.Name(n);
            EXPECT_EQ(enumerated, c.order);
            // Everything expanded: the display order is the same walk.
            QStringList visible;
            for (PLazyNode n : f.tree.VisibleNoInitNodes(nullptr, c.consider)) visible << f.Name(n);
            EXPECT_EQ(visible, c.order);
            EXPECT_EQ(Walk(f, f.tree.GetLastVisibleNoInit(nullptr, c.consider),
                           [&](PLazyNode n) { return f.tree.GetPreviousVisibleNoInit(n, c.consider); }),
                      Reversed(c.order));
            EXPECT_EQ(f.inits, 0);
        }
    }
}

TEST(LazyTreeNavigation, FunctionTable) {
    struct Case {
        const char* name;
        bool childrenAbove;
        std::function<PLazyNode(Fixture&)> call;
        const char* expected;
    };
    using F = Fixture;
    const Case cases[] = {
        {"GetFirst(True) is the deepest first descendant", true, [](F& f) { return f.tree.GetFirst(true); }, "0.0.0"},
        {"GetLast(nil, True) is the root's last child", true, [](F& f) { return f.tree.GetLast(nullptr, true); }, "2"},
        {"GetNext from a last child is its parent", true, [](F& f) { return f.tree.GetNext(f.Node("0.1"), true); }, "0"},
        {"GetNext from the last node is nil", false, [](F& f) { return f.tree.GetNext(f.Node("2.0")); }, "nil"},
        {"GetPrevious from the first node is nil", false, [](F& f) { return f.tree.GetPrevious(f.Node("0")); }, "nil"},
        {"GetPrevious of a node after a subtree is its deepest last node", false,
         [](F& f) { return f.tree.GetPrevious(f.Node("1")); }, "0.1"},
        {"GetFirstChild", false, [](F& f) { return f.tree.GetFirstChild(f.Node("0")); }, "0.0"},
        {"GetLastChild of a leaf", false, [](F& f) { return f.tree.GetLastChild(f.Node("1")); }, "nil"},
        {"GetNextSibling", false, [](F& f) { return f.tree.GetNextSibling(f.Node("0")); }, "1"},
        {"GetPreviousSibling of a first child", false, [](F& f) { return f.tree.GetPreviousSibling(f.Node("0.0")); },
         "nil"},
        {"GetFirstLeaf", false, [](F& f) { return f.tree.GetFirstLeaf(); }, "0.0.0"},
        {"GetNextLeaf", false, [](F& f) { return f.tree.GetNextLeaf(f.Node("0.0.0")); }, "0.1"},
        {"GetPreviousLeaf(nil) is the last node when it is a leaf", false,
         [](F& f) { return f.tree.GetPreviousLeaf(nullptr); }, "2.0"},
        {"GetFirstLevel sees only nodes that exist", false, [](F& f) { return f.tree.GetFirstLevel(1); }, "nil"},
        {"GetFirstLevel(1) once the nodes exist", false,
         [](F& f) {
             f.tree.TotalCount();
             return f.tree.GetFirstLevel(1);
         },
         "0.0"},
        {"GetNextLevel from a level-1 node crosses to the next parent", false,
         [](F& f) { return f.tree.GetNextLevel(f.Node("0.1"), 1); }, "2.0"},
        {"GetNextLevel from a deeper node", false, [](F& f) { return f.tree.GetNextLevel(f.Node("0.0.0"), 1); }, "0.1"},
        {"GetPreviousLevel two levels down skips its own ancestor", false,
         [](F& f) { return f.tree.GetPreviousLevel(f.Node("0.0.0"), 0); }, "nil"},
        {"GetPreviousLevel from a deeper node finds the ancestor's previous sibling", false,
         [](F& f) { return f.tree.GetPreviousLevel(f.Node("2.0"), 0); }, "1"},
        {"GetPreviousLevel descends the previous sibling's last children", false,
         [](F& f) { return f.tree.GetPreviousLevel(f.Node("1"), 2); }, "0.0.0"},
        {"GetFirstVisibleChild of a collapsed node", false,
         [](F& f) { return f.tree.GetFirstVisibleChild(f.Node("0")); }, "0.0"},
        {"GetLastVisibleChild of a collapsed node", false,
         [](F& f) { return f.tree.GetLastVisibleChild(f.Node("0")); }, "nil"},
        {"GetNextVisible from inside a collapsed subtree", false,
         [](F& f) { return f.tree.GetNextVisible(f.Node("0.0.0")); }, "1"},
        {"GetPreviousVisible from inside a collapsed subtree", false,
         [](F& f) { return f.tree.GetPreviousVisible(f.Node("0.0.0")); }, "0"},
        {"GetFirstVisible of the collapsed tree", true, [](F& f) { return f.tree.GetFirstVisible(); }, "0"},
        {"GetLastVisible of the collapsed tree", false, [](F& f) { return f.tree.GetLastVisible(); }, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.childrenAbove);
        EXPECT_EQ(f.Name(c.call(f)), QString::fromLatin1(c.expected));
        EXPECT_EQ(CheckTreeInvariants(f.tree), "");
    }
}

TEST(LazyTreeNavigation, SearchesByStateInitialiseOnlyTheNodeFound) {
    Fixture f;
    f.ExpandAll();
    // Fresh again below: the node found is initialised, the ones passed are not.
    f.Node("0.1")->CheckState = TCheckState::csCheckedPressed;
    f.Node("2")->CheckState = TCheckState::csCheckedNormal;
    EXPECT_EQ(f.Name(f.tree.GetFirstChecked()), "2");
    EXPECT_EQ(f.Name(f.tree.GetNextChecked(nullptr, TCheckState::csCheckedPressed)), "0.1");
    EXPECT_EQ(f.Name(f.tree.GetPreviousChecked(nullptr)), "2");
    QStringList checked;
    for (PLazyNode n : f.tree.CheckedNodes()) checked << f.Name(n);
    EXPECT_EQ(checked, QStringList({"2"}));
    // Nothing counted selected: nil at once, whatever the flags say.
    f.Node("1")->States += vsSelected;
    EXPECT_EQ(f.tree.GetFirstSelected(), nullptr);
    // Cut or copied nodes count only while a cut or copy is pending.
    f.Node("1")->States += vsCutOrCopy;
    EXPECT_EQ(f.tree.GetFirstCutCopy(), nullptr);
    EXPECT_TRUE(f.tree.DoStateChange({TLazyTreeState::tsCutPending}));
    EXPECT_EQ(f.Name(f.tree.GetFirstCutCopy()), "1");
    EXPECT_EQ(f.inits, 0);
}

TEST(LazyTreeNavigation, InitializedSearchesSeeOnlyInitialisedNodes) {
    Fixture f;
    f.tree.ValidateNode(f.tree.RootNode()->LastChild, false);
    f.inits = 0;
    EXPECT_EQ(f.Name(f.tree.GetFirstInitialized()), "2");
    EXPECT_EQ(f.Name(f.tree.GetLastInitialized()), "2");
    EXPECT_EQ(f.tree.GetNextInitialized(f.tree.RootNode()->LastChild), nullptr);
    QStringList seen;
    for (PLazyNode n : f.tree.InitializedNodes()) seen << f.Name(n);
    EXPECT_EQ(seen, QStringList({"2"}));
    EXPECT_EQ(f.inits, 0);
}

TEST(LazyTreeNavigation, EmptyTreeAnswersNilEverywhere) {
    TLazyTreeCore t;
    FakeHost host(t);
    EXPECT_EQ(t.GetFirst(), nullptr);
    EXPECT_EQ(t.GetFirst(true), nullptr);
    EXPECT_EQ(t.GetLast(), nullptr);
    EXPECT_EQ(t.GetFirstVisible(), nullptr);
    EXPECT_EQ(t.GetLastVisible(), nullptr);
    EXPECT_EQ(t.GetFirstLeaf(), nullptr);
    EXPECT_EQ(t.GetPreviousLeaf(nullptr), nullptr);
    EXPECT_EQ(t.GetFirstChecked(), nullptr);
    EXPECT_EQ(t.GetFirstInitialized(), nullptr);
    EXPECT_EQ(t.GetFirstLevel(0), nullptr);
    int top = 1234;
    EXPECT_EQ(t.GetNodeAt(0, 0, false, top), nullptr);
    EXPECT_EQ(top, 1234);
    int count = 0;
    for (PLazyNode n : t.Nodes()) count += n != nullptr;
    EXPECT_EQ(count, 0);
}

TEST(LazyTreeNavigation, RootAndNilArgumentsFailAsAssertions) {
    Fixture f;
    PLazyNode root = f.tree.RootNode();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Node must not be the hidden root node.", [&] { f.tree.GetNext(root); }},
        {"Node must not be the hidden root node.", [&] { f.tree.GetPreviousVisibleNoInit(root); }},
        {"Node must not be the hidden root node.", [&] { f.tree.IterateSubtree(root, {}, nullptr); }},
        {"Invalid parameter.", [&] { f.tree.GetNextVisibleSibling(nullptr); }},
        {"Invalid parameter.", [&] { f.tree.GetPreviousVisibleSiblingNoInit(root); }},
        {"Nodes must never be nil.", [&] { f.tree.CompareNodePositions(nullptr, root); }},
    };
    for (const auto& [message, call] : cases) {
        try {
            call();
            ADD_FAILURE() << "no assertion: " << message;
        } catch (const ELazyTreeAssertion& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_EQ(f.tree.GetNext(nullptr), nullptr);
}

TEST(LazyTreeNavigation, IterateSubtreeVisitsFiltersAbortsAndForbidsDeleting) {
    Fixture f;
    f.ExpandAll();
    QStringList visited;
    auto record = [&](TLazyTreeCore* t, PLazyNode n, void*, bool& abort) {
        visited << NodeName(t, n);
        EXPECT_TRUE(t->TreeStates().Contains(TLazyTreeState::tsIterating));
        abort = visited.size() == 3;
    };
    EXPECT_EQ(f.Name(f.tree.IterateSubtree(nullptr, record, nullptr)), "0.0.0");
    EXPECT_EQ(visited, QStringList({"0", "0.0", "0.0.0"}));
    EXPECT_FALSE(f.tree.TreeStates().Contains(TLazyTreeState::tsIterating));

    auto all = [&](TLazyTreeCore* t, PLazyNode n, void*, bool&) { visited << NodeName(t, n); };
    visited.clear();
    EXPECT_EQ(f.tree.IterateSubtree(f.Node("0"), all, nullptr, {}, false, true), nullptr);
    EXPECT_EQ(visited, QStringList({"0.0", "0.0.0", "0.1"}));

    visited.clear();
    f.tree.IterateSubtree(nullptr, all, nullptr, {vsHasChildren});
    EXPECT_EQ(visited, QStringList({"0", "0.0", "2"}));

    // A node whose children were never made: nothing is visited and nothing is made.
    Fixture fresh;
    visited.clear();
    EXPECT_EQ(fresh.tree.IterateSubtree(fresh.Node("0"), all, nullptr, {}, false, true), nullptr);
    EXPECT_TRUE(visited.isEmpty());

    PLazyNode victim = f.Node("1");
    EXPECT_THROW(f.tree.IterateSubtree(
                     nullptr, [&](TLazyTreeCore* t, PLazyNode, void*, bool&) { t->DeleteNode(victim); }, nullptr),
                 ELazyTreeAssertion);
    EXPECT_FALSE(f.tree.TreeStates().Contains(TLazyTreeState::tsIterating));
    EXPECT_EQ(CheckTreeInvariants(f.tree), "");
}

// The iteration's begin is announced before the walk refuses deletions: the state-change handler
// may not delete the node it starts from either.
TEST(LazyTreeNavigation, TheStartOfAnIterationCannotDeleteItsNode) {
    Fixture f;
    f.ExpandAll();
    PLazyNode start = f.Node("0");
    int refusals = 0;
    f.tree.OnStateChange = [&](TLazyTreeCore* t, TLazyTreeStates enter, TLazyTreeStates) {
        if (!enter.Contains(TLazyTreeState::tsIterating)) return;
        try {
            t->DeleteNode(start);
        } catch (const ELazyTreeAssertion&) {
            ++refusals;
        }
    };
    QStringList visited;
    f.tree.IterateSubtree(
        start, [&](TLazyTreeCore* t, PLazyNode n, void*, bool&) { visited << NodeName(t, n); }, nullptr, {}, false);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(visited, QStringList({"0", "0.0", "0.0.0", "0.1"}));
    EXPECT_EQ(CheckTreeInvariants(f.tree), "");
}

TEST(LazyTreeNavigation, PositionsAndComparisons) {
    Fixture f;
    f.ExpandAll();
    EXPECT_EQ(f.tree.AbsoluteIndex(f.Node("0")), 0u);
    EXPECT_EQ(f.tree.AbsoluteIndex(f.Node("0.0")), 1u);
    EXPECT_EQ(f.tree.AbsoluteIndex(f.Node("2.0")), 6u);
    EXPECT_EQ(f.tree.AbsoluteIndex(nullptr), 0u);
    EXPECT_TRUE(f.tree.HasAsParent(f.Node("0.0.0"), f.Node("0")));
    EXPECT_TRUE(f.tree.HasAsParent(f.Node("1"), f.tree.RootNode()));
    EXPECT_FALSE(f.tree.HasAsParent(f.Node("0"), f.Node("0")));
    EXPECT_GT(f.tree.CompareNodePositions(f.Node("0.1"), f.Node("0")), 0);
    EXPECT_LT(f.tree.CompareNodePositions(f.Node("0.0.0"), f.Node("0.1")), 0);
    EXPECT_GT(f.tree.CompareNodePositions(f.Node("2.0"), f.Node("0.0.0")), 0);
    EXPECT_EQ(f.tree.CompareNodePositions(f.Node("1"), f.Node("1")), 0);
    // Children above: a child comes before its parent when the order is considered.
    f.tree.TreeOptions().SetPaintOptions(f.tree.TreeOptions().PaintOptions() + toChildrenAbove);
    EXPECT_LT(f.tree.CompareNodePositions(f.Node("0.1"), f.Node("0"), true), 0);
    EXPECT_GT(f.tree.CompareNodePositions(f.Node("0.1"), f.Node("0"), false), 0);
}

TEST(LazyTreeNavigation, GetNodeAtFindsTheRowOfAPixel) {
    Fixture f;
    f.ExpandAll();
    // Seven rows of 18 pixels.
    const int last = 7 * 18 - 1;
    int top = -1;
    EXPECT_EQ(f.Name(f.tree.GetNodeAt(0, last, false, top)), "2.0");
    EXPECT_EQ(top, 6 * 18);
    top = -1;
    EXPECT_EQ(f.tree.GetNodeAt(0, last + 1, false, top), nullptr);
    EXPECT_EQ(top, -1);
    EXPECT_EQ(f.Name(f.tree.GetNodeAt(0, -50, false, top)), "0");
    // A hidden node takes no row.
    f.tree.SetVisible(f.Node("0.0"), false);
    EXPECT_EQ(f.Name(f.tree.GetNodeAt(0, 18, false, top)), "0.1");
    EXPECT_EQ(f.inits, 0);
}

TEST(LazyTreeNavigation, VisibleWalksSkipHiddenAndFilteredNodes) {
    Fixture f;
    f.ExpandAll();
    f.tree.SetVisible(f.Node("0.1"), false);
    f.tree.SetFiltered(f.Node("2"), true);
    QStringList shown;
    for (PLazyNode n : f.tree.VisibleNodes()) shown << f.Name(n);
    // A filtered node's expanded children are still shown.
    EXPECT_EQ(shown, QStringList({"0", "0.0", "0.0.0", "1", "2.0"}));
    EXPECT_EQ(Walk(f, f.tree.GetLastVisible(), [&](PLazyNode n) { return f.tree.GetPreviousVisible(n); }),
              QStringList({"2.0", "1", "0.0.0", "0.0", "0"}));
    QStringList children;
    for (PLazyNode n : f.tree.VisibleChildNodes(f.Node("0"))) children << f.Name(n);
    EXPECT_EQ(children, QStringList({"0.0"}));
    EXPECT_EQ(f.tree.VisibleCount(), 5u);
}

// A tree built from a list of parents (-1: the root) with each node's visibility, expansion and filter
// set afterwards; every node exists and is initialised, so the Init and NoInit walks see the same tree.
struct ShapedTree {
    TLazyTreeCore tree;
    std::vector<PLazyNode> nodes;
    explicit ShapedTree(bool childrenAbove) {
        if (childrenAbove) tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() + toChildrenAbove);
    }
    // Empty again, for the next shape: one tree serves many shapes.
    void Reset() {
        tree.Clear();
        nodes.clear();
    }
    void Add(int parent) { nodes.push_back(tree.AddChild(parent < 0 ? nullptr : nodes[size_t(parent)])); }
    void Shape(size_t i, bool visible, bool expanded, bool filtered) {
        tree.ValidateNode(nodes[i], false);
        tree.SetExpanded(nodes[i], expanded);
        tree.SetVisible(nodes[i], visible);
        tree.SetFiltered(nodes[i], filtered);
    }
    // The display order worked out from the links and states alone: a node shows when it and every
    // ancestor are visible, every ancestor is expanded, and it is not filtered; children-above order
    // puts a node after its children.
    std::vector<PLazyNode> Expected(bool childrenAbove) {
        std::vector<PLazyNode> out;
        const std::function<void(PLazyNode, bool)> visit = [&](PLazyNode n, bool open) {
            const bool shown = open && n->States.Contains(vsVisible);
            const bool listed = shown && !n->States.Contains(vsFiltered);
            if (listed && !childrenAbove) out.push_back(n);
            for (PLazyNode c = n->FirstChild; c; c = c->NextSibling)
                visit(c, shown && n->States.Contains(vsExpanded));
            if (listed && childrenAbove) out.push_back(n);
        };
        for (PLazyNode c = tree.RootNode()->FirstChild; c; c = c->NextSibling) visit(c, true);
        return out;
    }
    // A walk from First by Step, cut off after one step more than there are nodes (a walk that
    // cycles shows its repetition).
    std::vector<PLazyNode> Walk(PLazyNode first, const std::function<PLazyNode(PLazyNode)>& step) {
        std::vector<PLazyNode> out;
        for (PLazyNode n = first; n && out.size() <= nodes.size(); n = step(n)) out.push_back(n);
        return out;
    }
    QString Names(const std::vector<PLazyNode>& list) {
        QStringList names;
        for (PLazyNode n : list) names << NodeName(&tree, n);
        return names.join(u' ');
    }
    // The tree, for a failure's message.
    std::string Describe() {
        QStringList shape;
        for (PLazyNode n : nodes)
            shape << NodeName(&tree, n) + (n->States.Contains(vsVisible) ? "" : " hidden") +
                         (n->States.Contains(vsExpanded) ? " expanded" : "") +
                         (n->States.Contains(vsFiltered) ? " filtered" : "");
        return shape.join(", ").toStdString();
    }
};

TEST(LazyTreeNavigation, TheBackwardVisibleWalkIsTheForwardWalkReversed) {
    // Shown first, the tree the backward walk cycled in: 0 (expanded) holding a hidden, expanded 0.0
    // that holds a visible 0.0.1; children above.
    {
        ShapedTree t(true);
        for (int parent : {-1, 0, 1, 1}) t.Add(parent);
        t.Shape(0, true, true, false);
        t.Shape(1, false, true, false);
        t.Shape(2, true, false, false);
        t.Shape(3, true, false, false);
        EXPECT_EQ(t.Names(t.Walk(t.tree.GetLastVisible(), [&](PLazyNode n) { return t.tree.GetPreviousVisible(n); })),
                  "0");
        // A node out of sight stands where the hidden node that holds it does: with children above,
        // before 0.
        EXPECT_EQ(NodeName(&t.tree, t.tree.GetPreviousVisible(t.nodes[3])).toStdString(), "nil");
        EXPECT_EQ(NodeName(&t.tree, t.tree.GetNextVisible(t.nodes[3])).toStdString(), "0");
    }
    // Then a few thousand random trees, in both orders.
    std::mt19937 random(20250611u);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    ShapedTree trees[2]{ShapedTree(false), ShapedTree(true)};
    for (int run = 0; run < 2500; ++run) {
        const bool above = run % 2 == 1;
        ShapedTree& t = trees[above];
        t.Reset();
        const int count = 1 + int(random() % 12);
        for (int i = 0; i < count; ++i) t.Add(i == 0 ? -1 : int(random() % (i + 1)) - 1);
        for (size_t i = 0; i < t.nodes.size(); ++i) t.Shape(i, chance(75), chance(65), chance(15));
        const char* order = above ? "children above: " : "normal: ";

        const std::vector<PLazyNode> expected = t.Expected(above);
        const std::vector<PLazyNode> forward =
            t.Walk(t.tree.GetFirstVisible(nullptr, true), [&](PLazyNode n) { return t.tree.GetNextVisible(n, true); });
        ASSERT_TRUE(forward == expected) << order << t.Describe() << "\nforward:  " << t.Names(forward).toStdString()
                                         << "\nexpected: " << t.Names(expected).toStdString();
        const std::vector<PLazyNode> reversed(expected.rbegin(), expected.rend());
        const std::vector<PLazyNode> backward =
            t.Walk(t.tree.GetLastVisible(nullptr, true), [&](PLazyNode n) { return t.tree.GetPreviousVisible(n, true); });
        ASSERT_TRUE(backward == reversed) << order << t.Describe() << "\nbackward: " << t.Names(backward).toStdString()
                                          << "\nexpected: " << t.Names(reversed).toStdString();
        const std::vector<PLazyNode> backwardNoInit = t.Walk(
            t.tree.GetLastVisibleNoInit(nullptr, true), [&](PLazyNode n) { return t.tree.GetPreviousVisibleNoInit(n, true); });
        ASSERT_TRUE(backwardNoInit == reversed) << order << t.Describe() << "\nbackward (no init): "
                                                << t.Names(backwardNoInit).toStdString();
        // The last shown node of each node's subtree, nil for a subtree out of sight.
        for (PLazyNode n : t.nodes) {
            PLazyNode last = nullptr;
            for (PLazyNode e : expected)
                if (t.tree.HasAsParent(e, n)) last = e;
            ASSERT_EQ(t.tree.GetLastVisibleNoInit(n, true), last)
                << order << t.Describe() << "\nlast (no init) in " << NodeName(&t.tree, n).toStdString();
            ASSERT_EQ(t.tree.GetLastVisible(n, true), last)
                << order << t.Describe() << "\nlast in " << NodeName(&t.tree, n).toStdString();
        }
        // From a node out of sight the step still lands on a shown node, or on nothing.
        for (PLazyNode n : t.nodes) {
            const PLazyNode back = t.tree.GetPreviousVisible(n, true);
            ASSERT_TRUE(!back || std::find(expected.begin(), expected.end(), back) != expected.end())
                << order << t.Describe() << "\nfrom " << NodeName(&t.tree, n).toStdString() << " to "
                << NodeName(&t.tree, back).toStdString();
        }
    }
}

}  // namespace

namespace {

// Every node in the order of the walk (pre-order, or post-order with children above), shown or not.
std::vector<PLazyNode> AllInOrder(TLazyTreeCore& tree, bool childrenAbove) {
    std::vector<PLazyNode> out;
    const std::function<void(PLazyNode)> visit = [&](PLazyNode n) {
        if (!childrenAbove) out.push_back(n);
        for (PLazyNode c = n->FirstChild; c; c = c->NextSibling) visit(c);
        if (childrenAbove) out.push_back(n);
    };
    for (PLazyNode c = tree.RootNode()->FirstChild; c; c = c->NextSibling) visit(c);
    return out;
}

}  // namespace

// A node out of sight (hidden itself, below a hidden node or inside a collapsed one) still has its
// place in the order: the visible steps from it land on the nearest shown nodes after and before that
// place, never on the other side of it (a Down key from a focused node the program hid moved up).
TEST(LazyTreeNavigation, StepsFromANodeOutOfSightLandBesideItsPlace) {
    {
        // Top-level 0, 1 (hidden), 2: from 1 the next shown node is 2 and the previous one 0.
        ShapedTree t(false);
        for (int i = 0; i < 3; ++i) t.Add(-1);
        for (size_t i = 0; i < 3; ++i) t.Shape(i, i != 1, false, false);
        EXPECT_EQ(NodeName(&t.tree, t.tree.GetNextVisible(t.nodes[1])).toStdString(), "2");
        EXPECT_EQ(NodeName(&t.tree, t.tree.GetPreviousVisible(t.nodes[1])).toStdString(), "0");
    }
    std::mt19937 random(20261213u);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    ShapedTree trees[2]{ShapedTree(false), ShapedTree(true)};
    for (int run = 0; run < 2000; ++run) {
        const bool above = run % 2 == 1;
        ShapedTree& t = trees[above];
        t.Reset();
        const int count = 1 + int(random() % 12);
        for (int i = 0; i < count; ++i) t.Add(i == 0 ? -1 : int(random() % (i + 1)) - 1);
        for (size_t i = 0; i < t.nodes.size(); ++i) t.Shape(i, chance(70), chance(70), chance(15));
        const char* order = above ? "children above: " : "normal: ";
        const std::vector<PLazyNode> shown = t.Expected(above);
        const std::vector<PLazyNode> all = AllInOrder(t.tree, above);
        auto isShown = [&](PLazyNode n) { return std::find(shown.begin(), shown.end(), n) != shown.end(); };
        for (size_t i = 0; i < all.size(); ++i) {
            PLazyNode n = all[i];
            if (t.tree.FullyVisible(n)) continue;
            // With children above, a node inside a collapsed one stands where that node stands.
            PLazyNode parent = t.tree.GetVisibleParent(n, true);
            if (above && parent != t.tree.RootNode() && !parent->States.Contains(vsExpanded)) continue;
            PLazyNode after = nullptr, before = nullptr;
            for (size_t j = i + 1; j < all.size() && !after; ++j)
                if (isShown(all[j])) after = all[j];
            for (size_t j = i; j-- > 0 && !before;)
                if (isShown(all[j])) before = all[j];
            const std::string where = std::string(order) + t.Describe() + "\nfrom " + NodeName(&t.tree, n).toStdString();
            ASSERT_EQ(t.tree.GetNextVisible(n, true), after) << where << " next";
            ASSERT_EQ(t.tree.GetNextVisibleNoInit(n, true), after) << where << " next (no init)";
            ASSERT_EQ(t.tree.GetPreviousVisible(n, true), before) << where << " previous";
            ASSERT_EQ(t.tree.GetPreviousVisibleNoInit(n, true), before) << where << " previous (no init)";
        }
    }
}

namespace {

// A tree whose nodes appear only as they are needed, each shaped by its initialisation: children,
// expanded, filtered, or hidden by the handler. The model knows every node's shape beforehand.
struct LazyModel {
    struct Shape {
        uint32_t children;
        bool visible, expanded, filtered;
    };
    std::map<QString, Shape> shapes;
    std::mt19937& random;
    explicit LazyModel(std::mt19937& r) : random(r) {}
    Shape Of(const QString& path) {
        auto it = shapes.find(path);
        if (it != shapes.end()) return it->second;
        const int depth = int(path.count(u'.'));
        auto chance = [&](int percent) { return int(random() % 100) < percent; };
        Shape s{depth < 3 && chance(45) ? 1 + uint32_t(random() % 3) : 0, chance(80), chance(60), chance(15)};
        return shapes[path] = s;
    }
    void Attach(TLazyTreeCore& tree) {
        tree.OnInitNode = [this](TLazyTreeCore* t, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
            const Shape shape = Of(NodeName(t, n));
            if (shape.children) s += TLazyNodeInitState::ivsHasChildren;
            if (shape.expanded) s += TLazyNodeInitState::ivsExpanded;
            if (shape.filtered) s += TLazyNodeInitState::ivsFiltered;
            if (!shape.visible) t->SetVisible(n, false);
        };
        tree.OnInitChildren = [this](TLazyTreeCore* t, PLazyNode n, uint32_t& count) {
            count = Of(NodeName(t, n)).children;
        };
    }
    // The names of the nodes shown once every node is made, in the order of the walk.
    QStringList Shown(uint32_t topLevel, bool childrenAbove) {
        QStringList out;
        const std::function<void(const QString&, bool)> visit = [&](const QString& path, bool open) {
            const Shape s = Of(path);
            const bool shown = open && s.visible;
            if (shown && !s.filtered && !childrenAbove) out << path;
            for (uint32_t i = 0; i < s.children; ++i) visit(path + u'.' + QString::number(i), shown && s.expanded);
            if (shown && !s.filtered && childrenAbove) out << path;
        };
        for (uint32_t i = 0; i < topLevel; ++i) visit(QString::number(i), true);
        return out;
    }
};

}  // namespace

// On a tree whose nodes are made and shaped as the walks reach them, every visible walk (forward,
// backward, the enumeration, without initialising once all are made) shows exactly what the fully made
// tree shows.
TEST(LazyTreeNavigation, VisibleWalksOverNodesShapedWhenTheyAreMade) {
    std::mt19937 random(1312026u);
    TLazyTreeCore keeper;  // holds the shared worker thread, which the trees of the runs would start one by one
    for (int run = 0; run < 600; ++run) {
        const bool above = run % 2 == 1;
        LazyModel model(random);
        const uint32_t topLevel = 1 + random() % 5;
        const QStringList shown = model.Shown(topLevel, above);
        QStringList backwards = shown;
        std::reverse(backwards.begin(), backwards.end());
        const std::string expected = shown.join(u' ').toStdString(), reversed = backwards.join(u' ').toStdString();
        auto fresh = [&](TLazyTreeCore& t) {
            if (above) t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + toChildrenAbove);
            model.Attach(t);
            t.SetRootNodeCount(topLevel);
        };
        auto names = [&](TLazyTreeCore& t, PLazyNode first, const std::function<PLazyNode(PLazyNode)>& step) {
            QStringList out;
            for (PLazyNode n = first; n && out.size() <= shown.size() + 1; n = step(n)) out << NodeName(&t, n);
            return out.join(u' ').toStdString();
        };
        const std::string order = above ? "children above" : "normal";
        {
            TLazyTreeCore t;
            fresh(t);
            EXPECT_EQ(names(t, t.GetFirstVisible(), [&](PLazyNode n) { return t.GetNextVisible(n); }), expected)
                << order << " forward, run " << run;
            EXPECT_EQ(names(t, t.GetFirstVisibleNoInit(), [&](PLazyNode n) { return t.GetNextVisibleNoInit(n); }),
                      expected)
                << order << " forward without initialising, run " << run;
        }
        {
            TLazyTreeCore t;
            fresh(t);
            EXPECT_EQ(names(t, t.GetLastVisible(), [&](PLazyNode n) { return t.GetPreviousVisible(n); }), reversed)
                << order << " backward, run " << run;
        }
        {
            TLazyTreeCore t;
            fresh(t);
            QStringList listed;
            for (PLazyNode n : t.VisibleNodes()) listed << NodeName(&t, n);
            EXPECT_EQ(listed.join(u' ').toStdString(), expected) << order << " enumeration, run " << run;
        }
        if (HasFailure()) break;
    }
}

// The structure walks over the same lazily made trees: every node, the leaves and the nodes of a level,
// forward and backward, list what the fully made tree holds.
TEST(LazyTreeNavigation, StructureWalksOverNodesShapedWhenTheyAreMade) {
    std::mt19937 random(13122026u);
    TLazyTreeCore keeper;  // holds the shared worker thread
    for (int run = 0; run < 300; ++run) {
        const bool above = run % 2 == 1;
        LazyModel model(random);
        const uint32_t topLevel = 1 + random() % 5;
        // Every node by the model, in the order of the walk, with its level and whether it is a leaf.
        struct Entry {
            QString path;
            int level;
            bool leaf;
        };
        std::vector<Entry> all;
        const std::function<void(const QString&)> visit = [&](const QString& path) {
            const uint32_t children = model.Of(path).children;
            const Entry e{path, int(path.count(u'.')), children == 0};
            if (!above) all.push_back(e);
            for (uint32_t i = 0; i < children; ++i) visit(path + u'.' + QString::number(i));
            if (above) all.push_back(e);
        };
        for (uint32_t i = 0; i < topLevel; ++i) visit(QString::number(i));
        auto expected = [&](const std::function<bool(const Entry&)>& keep, bool preOrder, bool backward) {
            std::vector<Entry> list = all;
            if (preOrder && above) {  // the walks that always go in normal order
                list.clear();
                const std::function<void(const QString&)> pre = [&](const QString& path) {
                    const uint32_t children = model.Of(path).children;
                    list.push_back({path, int(path.count(u'.')), children == 0});
                    for (uint32_t i = 0; i < children; ++i) pre(path + u'.' + QString::number(i));
                };
                for (uint32_t i = 0; i < topLevel; ++i) pre(QString::number(i));
            }
            QStringList out;
            for (const Entry& e : list)
                if (keep(e)) out << e.path;
            if (backward) std::reverse(out.begin(), out.end());
            return out.join(u' ').toStdString();
        };
        auto names = [&](TLazyTreeCore& t, PLazyNode first, const std::function<PLazyNode(PLazyNode)>& step) {
            QStringList out;
            for (PLazyNode n = first; n && size_t(out.size()) <= all.size() + 1; n = step(n)) out << NodeName(&t, n);
            return out.join(u' ').toStdString();
        };
        struct Walk {
            const char* name;
            std::function<std::string(TLazyTreeCore&)> walk;
            std::function<bool(const Entry&)> keep;
            bool preOrder, backward;
        };
        auto any = [](const Entry&) { return true; };
        auto leaf = [](const Entry& e) { return e.leaf; };
        auto level1 = [](const Entry& e) { return e.level == 1; };
        const Walk walks[] = {
            {"all forward",
             [&](TLazyTreeCore& t) { return names(t, t.GetFirst(true), [&](PLazyNode n) { return t.GetNext(n, true); }); },
             any, false, false},
            {"all backward",
             [&](TLazyTreeCore& t) {
                 return names(t, t.GetLast(nullptr, true), [&](PLazyNode n) { return t.GetPrevious(n, true); });
             },
             any, false, true},
            {"leaves forward",
             [&](TLazyTreeCore& t) { return names(t, t.GetFirstLeaf(), [&](PLazyNode n) { return t.GetNextLeaf(n); }); },
             leaf, true, false},
            {"leaves backward",
             [&](TLazyTreeCore& t) {
                 return names(t, t.GetPreviousLeaf(nullptr), [&](PLazyNode n) { return t.GetPreviousLeaf(n); });
             },
             leaf, true, true},
            // From the first top-level node; (LevelNodes looks for its first node among the nodes made.)
            {"level 1 forward",
             [&](TLazyTreeCore& t) {
                 return names(t, t.GetNextLevel(t.GetFirst(), 1), [&](PLazyNode n) { return t.GetNextLevel(n, 1); });
             },
             level1, true, false},
            // From the last top-level node: the level's nodes before it.
            {"level 1 backward",
             [&](TLazyTreeCore& t) {
                 return names(t, t.GetPreviousLevel(t.GetLastChild(nullptr), 1),
                              [&](PLazyNode n) { return t.GetPreviousLevel(n, 1); });
             },
             [&](const Entry& e) { return e.level == 1 && !e.path.startsWith(QString::number(topLevel - 1) + u'.'); },
             true, true},
        };
        for (const Walk& w : walks) {
            TLazyTreeCore t;
            if (above) t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + toChildrenAbove);
            model.Attach(t);
            t.SetRootNodeCount(topLevel);
            EXPECT_EQ(w.walk(t), expected(w.keep, w.preOrder, w.backward))
                << (above ? "children above " : "normal ") << w.name << ", run " << run;
        }
        if (HasFailure()) break;
    }
}

// A chain of nested, expanded nodes, each the only child of the one before: every row one level
// deeper than the row above. A walk over its rows must climb towards the root about once, not once
// per row (a few thousand rows deep, rows x depth is millions of ancestors looked at).
TEST(LazyTreeNavigation, AWalkOverADeepChainClimbsTowardsTheRootOnce) {
    constexpr uint64_t kDepth = 3000;
    for (const bool above : {false, true}) {
        TLazyTreeCore tree;
        if (above) tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() + toChildrenAbove);
        std::vector<PLazyNode> chain;
        EXPECT_TRUE(tree.BeginUpdate());
        for (uint64_t i = 0; i < kDepth; ++i) chain.push_back(tree.AddChild(chain.empty() ? nullptr : chain.back()));
        tree.EndUpdate();
        tree.FullExpand();
        const char* order = above ? "children above" : "normal";
        // Each walk costs at most a climb from the deepest node and a few steps per row.
        auto steps = [&](const std::function<uint64_t()>& walk, uint64_t rows, const char* what) {
            const uint64_t before = lazytree::tAncestorSteps;
            EXPECT_EQ(walk(), rows) << order << ", " << what;
            EXPECT_LE(lazytree::tAncestorSteps - before, 2 * kDepth + 2 * rows) << order << ", " << what;
        };
        steps([&] {
            uint64_t n = 0;
            for (PLazyNode p = tree.GetFirstVisible(nullptr, true); p; p = tree.GetNextVisible(p, true)) ++n;
            return n;
        }, kDepth, "forward");
        steps([&] {
            uint64_t n = 0;
            for (PLazyNode p = tree.GetLastVisible(nullptr, true); p; p = tree.GetPreviousVisible(p, true)) ++n;
            return n;
        }, kDepth, "backward");
        steps([&] {
            uint64_t n = 0;
            for (PLazyNode p = tree.GetLastVisibleNoInit(nullptr, true); p; p = tree.GetPreviousVisibleNoInit(p, true)) ++n;
            return n;
        }, kDepth, "backward, no init");
        // The row of the last pixel, found without a position cache, walks every row above it.
        steps([&] {
            int top = -1;
            PLazyNode last = tree.GetNodeAt(0, int(kDepth * 18 - 1), false, top);
            return uint64_t(last == (above ? chain.front() : chain.back()) ? kDepth : 0);
        }, kDepth, "row of the last pixel");
        // The second node collapsed: the last shown node is found without searching the chain
        // hidden inside it node by node.
        tree.SetExpanded(chain[1], false);
        steps([&] {
            return uint64_t(tree.GetLastVisibleNoInit(nullptr, true) == chain[above ? 0 : 1]) +
                   uint64_t(tree.GetLastVisible(nullptr, true) == chain[above ? 0 : 1]);
        }, 2, "last shown node");
        // A deep node out of sight (the second node collapsed): each step from it finds the nearest
        // shown ancestor with one climb. (Where such a step lands with children above is another test's.)
        steps([&] {
            PLazyNode next = tree.GetNextVisible(chain.back(), true);
            return uint64_t(above || next == nullptr);
        }, 1, "forward from a node out of sight");
        steps([&] {
            PLazyNode previous = tree.GetPreviousVisible(chain.back(), true);
            return uint64_t(above || previous == chain[1]);
        }, 1, "backward from a node out of sight");
    }
}

// A walk trusts the node its last step returned to be shown; every change that can take that node
// out of sight (a collapse, a hide, a move, a deletion whose block comes back as a new node) must be
// seen by the next step. The steps are compared with the display order worked out from the links.
TEST(LazyTreeNavigation, AStepAfterAChangeOfShapeSeesTheChange) {
    std::mt19937 random(20261214u);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    ShapedTree trees[2]{ShapedTree(false), ShapedTree(true)};
    for (int run = 0; run < 3000; ++run) {
        const bool above = run % 2 == 1;
        ShapedTree& t = trees[above];
        t.Reset();
        const int count = 2 + int(random() % 11);
        for (int i = 0; i < count; ++i) t.Add(i == 0 ? -1 : int(random() % (i + 1)) - 1);
        for (size_t i = 0; i < t.nodes.size(); ++i) t.Shape(i, chance(90), chance(85), chance(10));
        std::vector<PLazyNode> shown = t.Expected(above);
        if (shown.size() < 2) continue;
        // A step that leaves the walk trusting a node: the one it returns.
        PLazyNode held = nullptr;
        const bool stepForward = chance(50);
        const bool init = chance(50);
        for (size_t tries = 0; !held && tries < 4; ++tries) {
            PLazyNode from = shown[random() % shown.size()];
            held = stepForward ? (init ? t.tree.GetNextVisible(from, true) : t.tree.GetNextVisibleNoInit(from, true))
                               : (init ? t.tree.GetPreviousVisible(from, true)
                                       : t.tree.GetPreviousVisibleNoInit(from, true));
        }
        if (!held) continue;
        std::vector<PLazyNode> lineage;
        for (PLazyNode p = held; p != t.tree.RootNode(); p = p->Parent) lineage.push_back(p);
        PLazyNode touched = lineage[random() % lineage.size()];
        QString change;
        switch (random() % 4) {
            case 0:
                if (touched == held) touched = held->Parent == t.tree.RootNode() ? held : held->Parent;
                t.tree.SetExpanded(touched, false);
                change = "collapsed ";
                break;
            case 1:
                t.tree.SetVisible(touched, false);
                change = "hid ";
                break;
            case 2: {
                // Moved into a collapsed or hidden node that is not its own descendant.
                std::vector<PLazyNode> targets;
                for (PLazyNode n : t.nodes)
                    if (n != held && !t.tree.HasAsParent(n, held) &&
                        (!n->States.Contains(vsExpanded) || !n->States.Contains(vsVisible)))
                        targets.push_back(n);
                if (targets.empty()) continue;
                PLazyNode target = targets[random() % targets.size()];
                change = "moved into " + NodeName(&t.tree, target) + ": ";
                touched = held;
                t.tree.MoveTo(held, target, TLTNodeAttachMode::amAddChildLast, false);
                break;
            }
            default: {
                // Deleted, and a node made inside a collapsed or hidden node, likely in the freed block.
                t.tree.DeleteNode(held);
                touched = nullptr;
                std::vector<PLazyNode> live;
                const std::function<void(PLazyNode)> collect = [&](PLazyNode n) {
                    for (PLazyNode c = n->FirstChild; c; c = c->NextSibling) {
                        live.push_back(c);
                        collect(c);
                    }
                };
                collect(t.tree.RootNode());
                t.nodes = live;
                std::vector<PLazyNode> homes;
                for (PLazyNode n : live)
                    if (!n->States.Contains(vsExpanded) || !n->States.Contains(vsVisible)) homes.push_back(n);
                if (homes.empty()) continue;
                held = t.tree.AddChild(homes[random() % homes.size()]);
                t.nodes.push_back(held);
                t.tree.ValidateNode(held, false);
                change = "made anew";
                break;
            }
        }
        shown = t.Expected(above);
        const std::vector<PLazyNode> all = AllInOrder(t.tree, above);
        // With children above, a node inside a collapsed one stands where that node stands: left to
        // the random test of such steps.
        PLazyNode place = t.tree.FullyVisible(held) ? held : t.tree.GetVisibleParent(held, true);
        if (above && place != held && place != t.tree.RootNode() && !place->States.Contains(vsExpanded)) continue;
        const auto at = std::find(all.begin(), all.end(), held);
        ASSERT_NE(at, all.end());
        auto isShown = [&](PLazyNode n) { return std::find(shown.begin(), shown.end(), n) != shown.end(); };
        PLazyNode after = nullptr, before = nullptr;
        for (auto i = at + 1; i != all.end() && !after; ++i)
            if (isShown(*i)) after = *i;
        for (auto i = at; i != all.begin() && !before;)
            if (isShown(*--i)) before = *i;
        if (touched) change += NodeName(&t.tree, touched);
        const std::string where = std::string(above ? "children above: " : "normal: ") + change.toStdString() +
                                  ", then from " + NodeName(&t.tree, held).toStdString() + "; " + t.Describe();
        ASSERT_EQ(init ? t.tree.GetNextVisible(held, true) : t.tree.GetNextVisibleNoInit(held, true), after)
            << where << " next";
        // The step just taken left the walk trusting its result; the change came before this one.
        ASSERT_EQ(init ? t.tree.GetPreviousVisible(held, true) : t.tree.GetPreviousVisibleNoInit(held, true), before)
            << where << " previous";
    }
}

// Two chains of nested nodes side by side: stepping along a deep level finds each node's level
// from the node before it, not by climbing to the root at every node passed (a few thousand
// levels deep, millions of ancestors looked at).
TEST(LazyTreeNavigation, LevelStepsInDeepChainsClimbTowardsTheRootAboutOnce) {
    constexpr uint32_t kDepth = 3000;
    for (const bool above : {false, true}) {
        TLazyTreeCore tree;
        if (above) tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() + toChildrenAbove);
        std::vector<PLazyNode> first, second;
        EXPECT_TRUE(tree.BeginUpdate());
        for (std::vector<PLazyNode>* chain : {&first, &second})
            for (uint32_t i = 0; i < kDepth; ++i) chain->push_back(tree.AddChild(chain->empty() ? nullptr : chain->back()));
        tree.EndUpdate();
        const char* order = above ? "children above" : "normal";
        struct Step {
            const char* name;
            std::function<PLazyNode()> step;
            PLazyNode expected;
        };
        const Step steps[] = {
            {"first of the deepest level", [&] { return tree.GetFirstLevel(kDepth - 1); }, first.back()},
            {"next on the deepest level", [&] { return tree.GetNextLevel(first.back(), kDepth - 1); }, second.back()},
            {"previous on the deepest level", [&] { return tree.GetPreviousLevel(second.back(), kDepth - 1); },
             first.back()},
            {"next on the top level", [&] { return tree.GetNextLevel(first.back(), 0); }, second.front()},
            {"previous on the top level", [&] { return tree.GetPreviousLevel(second.back(), 0); }, first.front()},
        };
        for (const Step& s : steps) {
            const uint64_t before = lazytree::tAncestorSteps;
            EXPECT_EQ(s.step(), s.expected) << order << ", " << s.name;
            EXPECT_LE(lazytree::tAncestorSteps - before, 4 * uint64_t(kDepth)) << order << ", " << s.name;
        }
    }
}

// Level steps over random trees against plain models: the first node of a level in the tree's
// order, and the next and previous nodes of a level in plain tree order (the previous never an
// ancestor), each level read by climbing to the root.
TEST(LazyTreeNavigation, LevelStepsMatchAPlainModel) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        TLazyTreeCore tree;
        const bool above = seed % 2 == 0;
        if (above) tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() + toChildrenAbove);
        std::vector<PLazyNode> made;
        for (int i = 0; i < 60; ++i) {
            PLazyNode parent = made.empty() || rng() % 5 == 0 ? nullptr
                               : rng() % 2 == 0              ? made.back()
                                                             : made[rng() % made.size()];
            made.push_back(tree.AddChild(parent));
        }
        std::vector<PLazyNode> plain, ordered;
        for (PLazyNode n = tree.GetFirstNoInit(false); n; n = tree.GetNextNoInit(n, false)) plain.push_back(n);
        for (PLazyNode n = tree.GetFirstNoInit(true); n; n = tree.GetNextNoInit(n, true)) ordered.push_back(n);
        uint32_t deepest = 0;
        for (PLazyNode n : plain) deepest = std::max(deepest, tree.GetNodeLevel(n));
        for (uint32_t level = 0; level <= deepest + 1; ++level) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", level " + std::to_string(level));
            auto at = [&](PLazyNode n) { return tree.GetNodeLevel(n) == level; };
            const auto firstIt = std::find_if(ordered.begin(), ordered.end(), at);
            EXPECT_EQ(tree.GetFirstLevel(level), firstIt == ordered.end() ? nullptr : *firstIt);
            for (size_t i = 0; i < plain.size(); ++i) {
                const auto next = std::find_if(plain.begin() + i + 1, plain.end(), at);
                ASSERT_EQ(tree.GetNextLevel(plain[i], level), next == plain.end() ? nullptr : *next) << "from " << i;
                PLazyNode previous = nullptr;
                for (size_t k = i; k-- > 0;)
                    if (at(plain[k]) && !tree.HasAsParent(plain[i], plain[k])) {
                        previous = plain[k];
                        break;
                    }
                ASSERT_EQ(tree.GetPreviousLevel(plain[i], level), previous) << "from " << i;
            }
        }
    }
}
