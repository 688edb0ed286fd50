// A handler that frees its tree with a plain delete while a whole-tree step runs inside the tree's
// update bracket (expanding or collapsing everything): the step stops and its bracket's closing
// touches nothing of the freed tree (AddressSanitizer watches the run).
#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <string>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"

namespace {

struct Case {
    const char* name;
    // Sets the handler that runs `kill`, then runs the step.
    std::function<void(TLazyStringTree&, std::function<void()>)> run;
};

const Case kCases[] = {
    {"FullExpandExpanded",
     [](auto& t, auto kill) {
         t.OnExpanded = [kill](TLazyTreeCore*, PLazyNode) { kill(); };
         t.FullExpand(nullptr);
     }},
    {"FullCollapseCollapsed",
     [](auto& t, auto kill) {
         t.FullExpand(nullptr);
         t.OnCollapsed = [kill](TLazyTreeCore*, PLazyNode) { kill(); };
         t.FullCollapse(nullptr);
     }},
    // The bracket's closing notice, the step's work done: the step's own closing steps come after it.
    {"FullExpandUpdateEnd",
     [](auto& t, auto kill) {
         t.OnUpdating = [kill](TLazyTreeCore*, TLTUpdateState s) {
             if (s == TLTUpdateState::usEnd) kill();
         };
         t.FullExpand(nullptr);
     }},
    {"FullCollapseUpdateEnd",
     [](auto& t, auto kill) {
         t.FullExpand(nullptr);
         t.OnUpdating = [kill](TLazyTreeCore*, TLTUpdateState s) {
             if (s == TLTUpdateState::usEnd) kill();
         };
         t.FullCollapse(nullptr);
     }},
};

class LazyTreeBracketFreesTree : public testing::TestWithParam<Case> {};

TEST_P(LazyTreeBracketFreesTree, TheStepStopsAndTheBracketStaysShut) {
    auto* raw = new TLazyStringTree();
    QPointer<TLazyStringTree> tree(raw);
    raw->SetNodeDataSize(4);
    raw->OnGetText = [](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = QStringLiteral("node %1").arg(n->Index);
    };
    for (int i = 0; i < 4; ++i) raw->AddChild(raw->AddChild(nullptr));
    int runs = 0, afterFreed = 0;
    bool freed = false;
    GetParam().run(*raw, [&] {
        if (freed) ++afterFreed;
        if (runs++ == 0) {
            delete raw;
            freed = true;
        }
    });
    EXPECT_GE(runs, 1) << "the handler did not run";
    EXPECT_EQ(afterFreed, 0) << "the step called a handler of the freed tree";
    EXPECT_TRUE(tree.isNull());
    if (tree) delete tree.data();
}

INSTANTIATE_TEST_SUITE_P(Steps, LazyTreeBracketFreesTree, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
