// Handlers reached while every level of the tree is sorted (a click on a sorting header, the end of
// an update under automatic sorting) are the program's code and may free the tree. The sort then
// ends without reading the freed tree again. Each run is a child process, so AddressSanitizer's
// report of a freed tree read ends the child only. They may also delete the node the sort has in
// hand, one it is below or one still to come: the sort goes on with what stands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"
#include "tests/support/DeathTestStyle.h"

namespace {

struct SortFreeCase {
    const char* name;
    std::function<void(TLazyStringTree&, std::function<void()>)> arm;
};

const SortFreeCase kSortFreeCases[] = {
    {"CompareNodes",
     [](auto& t, auto kill) {
         t.OnCompareNodes = [kill](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
             result = int(b->Index) - int(a->Index);
             kill();
         };
     }},
    // The nodes below the top level are initialised by the sort of all levels.
    {"InitNodeOfAChild",
     [](auto& t, auto kill) {
         t.OnInitNode = [kill](TLazyTreeCore*, PLazyNode parent, PLazyNode, TLazyNodeInitStates& states) {
             if (!parent) states += TLazyNodeInitState::ivsHasChildren;
             if (parent) kill();
         };
     }},
    {"InitChildren",
     [](auto& t, auto kill) {
         t.OnInitChildren = [kill](TLazyTreeCore*, PLazyNode, uint32_t& count) {
             count = 3;
             kill();
         };
     }},
};

// A child process: a string tree of three top-level nodes with three children each, all created and
// initialised on demand; the handler frees the tree on its first call during
// SortTree with initialisation. Exits 0 when SortTree returned, 3 when the handler was never called.
void SortWhileAHandlerFreesTheTree(const SortFreeCase& c, bool freeIt) {
    auto* t = new TLazyStringTree();
    t->OnInitNode = [](TLazyTreeCore*, PLazyNode parent, PLazyNode, TLazyNodeInitStates& states) {
        if (!parent) states += TLazyNodeInitState::ivsHasChildren;
    };
    t->OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 3; };
    t->OnCompareNodes = [](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
        result = int(b->Index) - int(a->Index);
    };
    // Every level is sorted, the collapsed ones too.
    t->TreeOptions().SetAutoOptions(t->TreeOptions().AutoOptions() - TLTAutoOption::toAutoSort);
    t->SetRootNodeCount(3);
    int runs = 0;
    c.arm(*t, [&runs, t, freeIt] {
        if (runs++ == 0 && freeIt) delete t;
    });
    t->SortTree(NoColumn, TSortDirection::sdAscending, true);
    std::_Exit(runs >= 1 ? 0 : 3);
}

class LazyTreeSortFreesTree : public testing::TestWithParam<SortFreeCase> {};

void PrintTo(const SortFreeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string SortCaseName(const testing::TestParamInfo<SortFreeCase>& info) {
    return info.param.name;
}

}  // namespace

TEST_P(LazyTreeSortFreesTree, TheSortOfAllLevelsEndsWithoutTouchingTheFreedTree) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(SortWhileAHandlerFreesTheTree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same runs with handlers that free nothing exit cleanly and reach their handler.
TEST(LazyTreeSortFreesTreeHarness, HandlersThatFreeNothingExitCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    for (const SortFreeCase& c : kSortFreeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(SortWhileAHandlerFreesTheTree(c, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeSortFreesTree, testing::ValuesIn(kSortFreeCases), SortCaseName);

namespace {

// Which node the edited handler deletes, from the node whose edit the sort ends.
struct SortDeleteCase {
    const char* name;
    int editedLevel;  // 0: a top-level node, 1: a child
    std::function<PLazyNode(PLazyNode edited)> victim;
};

}  // namespace

// A handler opens an edit on the first node of a level once the level is sorted; the sort of the
// node's own children ends the edit first, and the edited handler deletes the node the walk has in
// hand (the edited one), the one it is below, or the next it is to visit. Every level that remains
// comes out sorted, also the ones after the deleted node and under its later siblings.
TEST(LazyTreeSortDeletesNodes, TheSortOfAllLevelsGoesOnWithTheNodesThatStand) {
    const SortDeleteCase cases[] = {
        {"the node in hand", 0, [](PLazyNode e) { return e; }},
        {"the node the walk is below", 1, [](PLazyNode e) { return e->Parent; }},
        {"the sibling still to come", 0, [](PLazyNode e) { return e->NextSibling; }},
    };
    for (const SortDeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.resize(320, 260);
        QPointer<TLazyStringTree> tree(new TLazyStringTree(&form));
        tree->setGeometry(0, 0, 300, 240);
        tree->SetNodeDataSize(sizeof(int));
        TCustomLazyTreeOptions& options = tree->TreeOptions();
        options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toEditable);
        // Every level is sorted, the collapsed ones too.
        options.SetAutoOptions(options.AutoOptions() - TLTAutoOption::toAutoSort);
        // Three levels of three nodes each, each level's keys falling.
        tree->OnInitNode = [](TLazyTreeCore* t, PLazyNode parent, PLazyNode n, TLazyNodeInitStates& states) {
            *t->GetNodeData<int>(n) = 2 - int(n->Index);
            if (!parent || parent->Parent == t->RootNode()) states += TLazyNodeInitState::ivsHasChildren;
        };
        tree->OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 3; };
        tree->OnCompareNodes = [](TLazyTreeCore* t, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            result = *t->GetNodeData<int>(a) - *t->GetNodeData<int>(b);
        };
        tree->SetRootNodeCount(3);
        // Made and keyed before: the comparisons read the keys.
        tree->ValidateNode(nullptr, true);
        form.show();
        QApplication::setActiveWindow(&form);
        tree->setFocus();
        QApplication::processEvents();
        // The root's level ends first, then the first top-level node's.
        int levelsSorted = 0;
        tree->OnEndOperation = [&](TLazyTreeCore*, TLTOperationKind kind) {
            if (kind != TLTOperationKind::okSortNode || levelsSorted++ != c.editedLevel) return;
            PLazyNode first = tree->RootNode()->FirstChild;
            EXPECT_TRUE(tree->EditNode(c.editedLevel == 0 ? first : first->FirstChild, NoColumn));
        };
        // The sort holds the update count up without a bracket, so that the delete's own update
        // closes nothing: the tree's checks see that hold once the delete is over.
        std::vector<std::string> checks;
        int deleted = 0;
        tree->OnEdited = [&](TBaseLazyTree*, PLazyNode n, TColumnIndex) {
            if (PLazyNode victim = c.victim(n)) {
                tree->DeleteNode(victim);
                ++deleted;
                checks.push_back(CheckTreeInvariants(*tree));
            }
        };
        tree->SortTree(NoColumn, TSortDirection::sdAscending, true);
        ASSERT_FALSE(tree.isNull());
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(checks.size(), 1u);
        for (const std::string& broken : checks) EXPECT_EQ(broken, "");
        EXPECT_EQ(tree->UpdateHolds(), 0u);
        EXPECT_EQ(tree->UpdateCount(), 0u);
        EXPECT_FALSE(tree->IsEditing());
        EXPECT_EQ(CheckTreeInvariants(*tree), "");
        // Every level left is whole and sorted, down to the last.
        int levels = 0;
        const auto expectSorted = [&](PLazyNode parent) {
            ++levels;
            std::vector<int> keys;
            for (PLazyNode n = parent->FirstChild; n; n = n->NextSibling) keys.push_back(*tree->GetNodeData<int>(n));
            EXPECT_EQ(keys.size(), parent == tree->RootNode() ? 2u : 3u);
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "a level of " << keys.size() << " left unsorted";
        };
        expectSorted(tree->RootNode());
        for (PLazyNode p = tree->GetFirstNoInit(); p; p = tree->GetNextNoInit(p))
            if (p->States.Contains(TLazyNodeState::vsHasChildren)) expectSorted(p);
        // The root, the two top-level nodes left and their children.
        EXPECT_EQ(levels, 1 + 2 + 2 * 3);
        tree->OnEdited = nullptr;
        tree->OnEndOperation = nullptr;
    }
}
