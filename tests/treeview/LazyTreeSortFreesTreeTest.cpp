// Handlers reached while every level of the tree is sorted (a click on a sorting header, the end of
// an update under automatic sorting) are the program's code and may free the tree. The sort then
// ends without reading the freed tree again. Each run is a child process, so AddressSanitizer's
// report of a freed tree read ends the child only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"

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
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SortWhileAHandlerFreesTheTree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same runs with handlers that free nothing exit cleanly and reach their handler.
TEST(LazyTreeSortFreesTreeHarness, HandlersThatFreeNothingExitCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SortFreeCase& c : kSortFreeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(SortWhileAHandlerFreesTheTree(c, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeSortFreesTree, testing::ValuesIn(kSortFreeCases), SortCaseName);
