// An option switched by the program makes the tree clear its selection or initialise its nodes
// again; the handlers that reaches are the program's code and may free the tree (a view closed when
// its selection empties). The switch then ends without reading the freed tree. Each run is a child
// process, so AddressSanitizer's report of a freed tree read ends the child only.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"
#include "tests/support/DeathTestStyle.h"

namespace {

struct OptionFreeCase {
    const char* name;
    std::function<void(TLazyStringTree&, std::function<void()>)> arm;
    std::function<void(TLazyStringTree&)> change;
};

const OptionFreeCase kOptionFreeCases[] = {
    // Switching multi-select clears the selection.
    {"RemoveFromSelectionWhenMultiSelectIsSwitched",
     [](auto& t, auto kill) { t.OnRemoveFromSelection = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; },
     [](auto& t) {
         t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
     }},
    {"ChangeWhenMultiSelectIsSwitched",
     [](auto& t, auto kill) { t.OnChange = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; },
     [](auto& t) {
         t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
     }},
    // Switching variable node heights on initialises every node again.
    {"InitNodeWhenVariableHeightsAreSwitchedOn",
     [](auto& t, auto kill) {
         t.OnInitNode = [kill](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates&) { kill(); };
     },
     [](auto& t) {
         t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
     }},
};

// A child process: a shown string tree of four initialised top-level nodes, one selected; the handler
// frees the tree on its first call, then the case's option is switched. Exits 0 when the switch
// returned, 3 when the handler was never called.
void SwitchWhileAHandlerFreesTheTree(const OptionFreeCase& c, bool freeIt) {
    auto* t = new TLazyStringTree();
    t->SetRootNodeCount(4);
    t->ValidateNode(nullptr, true);
    t->resize(300, 200);
    t->show();
    QApplication::processEvents();
    t->SetSelected(t->GetFirst(), true);
    int runs = 0;
    c.arm(*t, [&runs, t, freeIt] {
        if (runs++ == 0 && freeIt) delete t;
    });
    c.change(*t);
    std::_Exit(runs >= 1 ? 0 : 3);
}

class LazyTreeOptionsFreeTree : public testing::TestWithParam<OptionFreeCase> {};

void PrintTo(const OptionFreeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string OptionCaseName(const testing::TestParamInfo<OptionFreeCase>& info) {
    return info.param.name;
}

}  // namespace

TEST_P(LazyTreeOptionsFreeTree, TheSwitchEndsWithoutTouchingTheFreedTree) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(SwitchWhileAHandlerFreesTheTree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same runs with handlers that free nothing exit cleanly and reach their handler.
TEST(LazyTreeOptionsFreeTreeHarness, HandlersThatFreeNothingExitCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    for (const OptionFreeCase& c : kOptionFreeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(SwitchWhileAHandlerFreesTheTree(c, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeOptionsFreeTree, testing::ValuesIn(kOptionFreeCases),
                         OptionCaseName);
