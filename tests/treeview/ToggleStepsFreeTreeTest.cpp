// Expanding, collapsing, showing, hiding and filtering a node, the path to a node opened and a hit
// test reach the program's handlers (state notices, expand and init handlers, a freed child's
// handler, the measuring of a row), any of which may free the tree. Each step is run again and again
// with the handler freeing the tree at its first call, then its second, and so on: the step ends at
// the call that freed and touches nothing of the tree again (AddressSanitizer watches the runs). On a
// tree tall enough for a position cache, a step asks for the cache's build at its end, and the build's
// notice reaches the program too.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "tests/support/FreeAtEveryCall.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"

namespace {

enum class Handler { StateChange, Expanded, Collapsed, InitNode, FreeNode, MeasureItem };

const char* NameOf(Handler h) {
    switch (h) {
        case Handler::StateChange: return "state notice";
        case Handler::Expanded: return "expanded";
        case Handler::Collapsed: return "collapsed";
        case Handler::InitNode: return "node initialised";
        case Handler::FreeNode: return "node freed";
        case Handler::MeasureItem: return "row measured";
    }
    return "";
}

struct StepCase {
    const char* name;
    // Options and nodes set before the handler is armed.
    std::function<void(TLazyStringTree&)> prepare;
    std::function<void(TLazyStringTree*, const QPointer<TLazyStringTree>&)> run;
    // The handlers that free the tree at each of their calls on a small tree.
    std::vector<Handler> handlers;
    // Whether the step asks for the position cache's build at its end.
    bool asksForBuild = true;
};

PLazyNode FirstChild(TLazyStringTree& t) {
    return t.GetFirstChild(t.GetFirst());
}

void AddMisc(TLazyStringTree& t, TLTMiscOption o) {
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + o);
}

const StepCase kSteps[] = {
    {"a node expanded", [](TLazyStringTree&) {}, [](TLazyStringTree* t, auto&) { t->ToggleNode(t->GetFirstNoInit()); },
     {Handler::StateChange, Handler::Expanded, Handler::InitNode}},
    {"a node collapsed, its children freed",
     [](TLazyStringTree& t) {
         t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + TLTAutoOption::toAutoFreeOnCollapse);
         t.SetExpanded(t.GetFirst(), true);
     },
     [](TLazyStringTree* t, auto&) { t->ToggleNode(t->GetFirstNoInit()); },
     {Handler::StateChange, Handler::Collapsed, Handler::FreeNode}},
    {"a node hidden", [](TLazyStringTree&) {}, [](TLazyStringTree* t, auto&) { t->SetVisible(t->GetFirstNoInit(), false); },
     {}},
    {"a node shown", [](TLazyStringTree& t) { t.SetVisible(t.GetFirst(), false); },
     [](TLazyStringTree* t, auto&) { t->SetVisible(t->GetFirstNoInit(), true); }, {}},
    {"a node not initialised yet filtered", [](TLazyStringTree&) {},
     [](TLazyStringTree* t, auto&) { t->SetFiltered(t->GetLastNoInit(), true); }, {Handler::InitNode}},
    {"a hidden child of a hidden collapsed node shown fully",
     [](TLazyStringTree& t) {
         PLazyNode child = FirstChild(t);
         t.SetVisible(child, false);
         t.SetVisible(t.GetFirst(), false);
     },
     [](TLazyStringTree* t, auto&) { t->SetFullyVisible(t->GetFirstNoInit()->FirstChild, true); },
     {Handler::StateChange, Handler::Expanded}},
    {"the path to a child of a collapsed node opened", [](TLazyStringTree& t) { (void)FirstChild(t); },
     [](TLazyStringTree* t, auto&) { t->SetVisiblePath(t->GetFirstNoInit()->FirstChild, true); },
     {Handler::StateChange, Handler::Expanded}},
    // The hit test tells its caller that the tree went.
    {"a row hit where its height can be dragged",
     [](TLazyStringTree& t) {
         AddMisc(t, TLTMiscOption::toVariableNodeHeight);
         AddMisc(t, TLTMiscOption::toNodeHeightResize);
         t.resize(300, 200);
     },
     [](TLazyStringTree* t, const QPointer<TLazyStringTree>& alive) {
         THitInfo hit;
         const bool stands = t->GetHitTestInfoAt(10, 3, true, hit);
         EXPECT_EQ(stands, !alive.isNull());
     },
     {Handler::MeasureItem}, false},
};

void Disarm(TLazyStringTree* t, Handler h) {
    switch (h) {
        case Handler::StateChange: t->OnStateChange = nullptr; break;
        case Handler::Expanded: t->OnExpanded = nullptr; break;
        case Handler::Collapsed: t->OnCollapsed = nullptr; break;
        case Handler::InitNode: t->OnInitNode = nullptr; break;
        case Handler::FreeNode: t->OnFreeNode = nullptr; break;
        case Handler::MeasureItem: t->OnMeasureItem = nullptr; break;
    }
}

// Arms `h` on `t` to count its calls and free the tree at call `at` (0: never); the count is kept
// outside the tree.
void Arm(TLazyStringTree* t, Handler h, int at, int& calls) {
    auto hit = [t, h, at, &calls] {
        if (++calls != at) return;
        // The tree's own end runs its handlers without this one.
        Disarm(t, h);
        delete t;
    };
    switch (h) {
        case Handler::StateChange: t->OnStateChange = [hit](auto&&...) { hit(); }; break;
        case Handler::Expanded: t->OnExpanded = [hit](auto&&...) { hit(); }; break;
        case Handler::Collapsed: t->OnCollapsed = [hit](auto&&...) { hit(); }; break;
        case Handler::FreeNode: t->OnFreeNode = [hit](auto&&...) { hit(); }; break;
        case Handler::MeasureItem:
            t->OnMeasureItem = [hit](TLazyTreeCore*, TCanvas*, PLazyNode, int& height) {
                height = 20;
                hit();
            };
            break;
        case Handler::InitNode: {
            // Still gives the top nodes their children.
            auto init = t->OnInitNode;
            t->OnInitNode = [hit, init](TLazyTreeCore* s, PLazyNode p, PLazyNode n, TLazyNodeInitStates& states) {
                init(s, p, n, states);
                hit();
            };
            break;
        }
    }
}

// Top nodes of three children each, made as they are first needed; the first one initialised.
TLazyStringTree* NewTree(uint32_t rows) {
    auto* t = new TLazyStringTree;
    t->OnInitNode = [](TLazyTreeCore* s, PLazyNode parent, PLazyNode, TLazyNodeInitStates& states) {
        if (!parent || parent == s->RootNode()) states += TLazyNodeInitState::ivsHasChildren;
    };
    t->OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 3; };
    t->SetRootNodeCount(rows);
    (void)t->GetFirst();
    return t;
}

}  // namespace

TEST(ToggleStepsFreeTree, AHandlerThatFreesTheTreeAtAnyCallEndsTheStep) {
    for (const StepCase& c : kSteps)
        for (Handler h : c.handlers) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << NameOf(h));
            testing_support::expectEveryCallEndsTheRoad([&](int at) {
                TLazyStringTree* t = NewTree(3);
                const QPointer<TLazyStringTree> alive(t);
                c.prepare(*t);
                int calls = 0;
                Arm(t, h, at, calls);
                c.run(t, alive);
                // Only the step's calls count.
                if (alive) Disarm(t, h);
                delete alive.data();
                return calls;
            });
        }
}

// A toggle first stops a running cache build; the stop's state handler may delete the node to be
// toggled (or one before it, which takes it along): the toggle then does nothing, and the tree stands.
TEST(ToggleStepsFreeTree, TheStopOfTheBuildWhoseHandlerDeletesTheNodeEndsTheToggle) {
    std::unique_ptr<TLazyStringTree> t(NewTree(2100));
    PLazyNode node = t->GetFirstNoInit();
    const uint32_t rows = t->RootNode()->ChildCount;
    int deletes = 0;
    t->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
        if (deletes == 0 && enter.Contains(TLazyTreeState::tsStopValidation)) {
            ++deletes;
            t->DeleteNode(node);
        }
    };
    t->ToggleNode(node);
    t->OnStateChange = nullptr;
    EXPECT_EQ(deletes, 1) << "the toggle stopped no build";
    EXPECT_EQ(t->RootNode()->ChildCount, rows - 1);
    EXPECT_FALSE(t->Expanded(t->GetFirstNoInit()));
    EXPECT_EQ(CheckTreeInvariants(*t), "");
}

// More shown rows than a position cache is built for: each step asks for the build at its end, whose
// notice (the build let go) frees the tree.
TEST(ToggleStepsFreeTree, TheNoticeOfTheCacheBuildAskedForThatFreesTheTreeEndsTheStep) {
    for (const StepCase& c : kSteps) {
        if (!c.asksForBuild) continue;
        SCOPED_TRACE(c.name);
        TLazyStringTree* t = NewTree(2100);
        const QPointer<TLazyStringTree> alive(t);
        c.prepare(*t);
        t->OnStateChange = [t](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates leave) {
            if (!leave.Contains(TLazyTreeState::tsStopValidation) || leave.Contains(TLazyTreeState::tsValidating))
                return;
            t->OnStateChange = nullptr;
            delete t;
        };
        c.run(t, alive);
        EXPECT_TRUE(alive.isNull()) << "the step asked for no build";
        delete alive.data();
    }
}

// Making a node's path visible expands its collapsed ancestors from the lowest up. The expanded
// notice of one may delete the node whose path it is (a node below the one toggled), or a node
// beside the path: the walk ends once the node went, and goes on over a path that stands. (The node
// toggled and those above it are held while it toggles; the walk also ends should one go after.)
TEST(ToggleStepsFreeTree, TheVisiblePathEndsWhereTheExpandedNoticeDeletesANodeOfIt) {
    struct PathCase {
        const char* name;
        // The node the notice deletes, from the one just expanded and the path's own node.
        std::function<PLazyNode(PLazyNode expanded, PLazyNode target)> victim;
        bool pathStands;
    };
    const PathCase cases[] = {
        {"the path's own node", [](PLazyNode, PLazyNode n) { return n; }, false},
        {"a sibling of the node expanded", [](PLazyNode e, PLazyNode) { return e->NextSibling; }, true},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointer<TLazyStringTree> t(new TLazyStringTree);
        struct Gone {
            const QPointer<TLazyStringTree>& t;
            ~Gone() { delete t.data(); }
        } gone{t};
        // Three levels below the top one, each node with two children.
        t->OnInitNode = [](TLazyTreeCore* s, PLazyNode, PLazyNode n, TLazyNodeInitStates& states) {
            if (s->GetNodeLevel(n) < 3) states += TLazyNodeInitState::ivsHasChildren;
        };
        t->OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 2; };
        t->SetRootNodeCount(2);
        PLazyNode target = t->GetFirst();
        for (int level = 0; level < 3 && target; ++level) target = t->GetFirstChild(target);
        ASSERT_TRUE(target);
        for (PLazyNode p = target->Parent; p != t->RootNode(); p = p->Parent)
            ASSERT_FALSE(p->States.Contains(TLazyNodeState::vsExpanded));
        int deleted = 0;
        t->OnExpanded = [&](TLazyTreeCore*, PLazyNode n) {
            if (deleted++ > 0) return;
            if (PLazyNode v = c.victim(n, target)) t->DeleteNode(v);
        };
        t->SetVisiblePath(target, true);
        ASSERT_FALSE(t.isNull());
        EXPECT_EQ(deleted, c.pathStands ? 3 : 1) << "the walk went on over a path that went, or stopped early";
        EXPECT_EQ(CheckTreeInvariants(*t), "");
        if (c.pathStands) EXPECT_TRUE(t->FullyVisible(target));
        t->OnExpanded = nullptr;
    }
}
