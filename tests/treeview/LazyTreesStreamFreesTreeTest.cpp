// Handlers called while nodes travel through the node stream (loading, adding, saving) are the
// program's code and may free the tree: the operation then ends without reading the freed tree.
// Each run is a child process, so AddressSanitizer's report of a freed tree read ends the child only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"
#include "treeview/LazyTreesStream.h"

namespace {

enum class StreamOp { Load, Add, Save };

struct StreamFreeCase {
    const char* name;
    StreamOp op;
    std::function<void(TLazyStringTree&, std::function<void()>)> arm;
};

const StreamFreeCase kStreamFreeCases[] = {
    {"LoadNode", StreamOp::Load,
     [](auto& t, auto kill) { t.OnLoadNode = [kill](TLazyTreeCore*, PLazyNode, TStream&) { kill(); }; }},
    {"LoadNodeWhileAdding", StreamOp::Add,
     [](auto& t, auto kill) { t.OnLoadNode = [kill](TLazyTreeCore*, PLazyNode, TStream&) { kill(); }; }},
    {"NewText", StreamOp::Load, [](auto& t, auto kill) { t.OnNewText = [kill](auto&&...) { kill(); }; }},
    {"NodeCopied", StreamOp::Load, [](auto& t, auto kill) { t.OnNodeCopied = [kill](auto&&...) { kill(); }; }},
    {"NodeCopiedWhileAdding", StreamOp::Add,
     [](auto& t, auto kill) { t.OnNodeCopied = [kill](auto&&...) { kill(); }; }},
    {"SaveNode", StreamOp::Save,
     [](auto& t, auto kill) {
         t.OnSaveNode = [kill](TLazyTreeCore*, PLazyNode, TStream& s) {
             s.Write("data", 4);
             kill();
         };
     }},
    {"GetTextWhileSaving", StreamOp::Save, [](auto& t, auto kill) { t.OnGetText = [kill](auto&&...) { kill(); }; }},
};

// A child process: a string tree saving captions and data of three nodes with a child each; the
// handler frees the tree on its first call. Exits 0 when the stream operation returned, 3 when the
// handler was never called.
void StreamWhileAHandlerFreesTheTree(const StreamFreeCase& c, bool freeIt) {
    auto* t = new TLazyStringTree();
    t->SetNodeDataSize(4);
    t->StringTreeOptions().SetStringOptions(t->StringTreeOptions().StringOptions() + TLTStringOption::toSaveCaptions);
    t->OnGetText = [](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
        s = QStringLiteral("n%1").arg(n->Index);
    };
    t->OnSaveNode = [](TLazyTreeCore*, PLazyNode, TStream& s) { s.Write("data", 4); };
    for (int i = 0; i < 3; ++i) t->AddChild(t->AddChild(nullptr));
    TMemoryStream saved;
    t->SaveToStream(saved, nullptr);
    int runs = 0;
    c.arm(*t, [&runs, t, freeIt] {
        if (runs++ == 0 && freeIt) delete t;
    });
    switch (c.op) {
        case StreamOp::Load: {
            TMemoryStream s(saved.Data());
            t->LoadFromStream(s);
            break;
        }
        case StreamOp::Add: {
            TMemoryStream s(saved.Data());
            t->AddFromStream(s, t->GetFirst());
            break;
        }
        case StreamOp::Save: {
            TMemoryStream s;
            t->SaveToStream(s, nullptr);
            break;
        }
    }
    std::_Exit(runs >= 1 ? 0 : 3);
}

class LazyTreeStreamFreesTree : public testing::TestWithParam<StreamFreeCase> {};

void PrintTo(const StreamFreeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string StreamCaseName(const testing::TestParamInfo<StreamFreeCase>& info) {
    return info.param.name;
}

}  // namespace

// A load or save handler may free the tree, for example by closing the window that holds it when a
// record it reads is not what it expects. The load, add or save then ends without reading the
// freed tree again.
TEST_P(LazyTreeStreamFreesTree, TheStreamOperationEndsWithoutTouchingTheFreedTree) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StreamWhileAHandlerFreesTheTree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same runs with handlers that free nothing exit cleanly: the child's harness is sound.
TEST(LazyTreeStreamFreesTreeHarness, HandlersThatFreeNothingExitCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const StreamFreeCase& c : kStreamFreeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(StreamWhileAHandlerFreesTheTree(c, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeStreamFreesTree, testing::ValuesIn(kStreamFreeCases), StreamCaseName);
