// Handlers called while nodes travel through the node stream (loading, adding, saving, copying or
// moving into another tree) are the program's code and may free a tree: the operation then ends
// without reading the freed tree. Each run is a child process, so AddressSanitizer's report of a
// freed tree read ends the child only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"
#include "treeview/LazyTreesStream.h"
#include "tests/support/DeathTestStyle.h"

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
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(StreamWhileAHandlerFreesTheTree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same runs with handlers that free nothing exit cleanly: the child's harness is sound.
TEST(LazyTreeStreamFreesTreeHarness, HandlersThatFreeNothingExitCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    for (const StreamFreeCase& c : kStreamFreeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(StreamWhileAHandlerFreesTheTree(c, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeStreamFreesTree, testing::ValuesIn(kStreamFreeCases), StreamCaseName);

namespace {

// A child process: a node with two children is copied or moved (its children only) from tree A to
// a node of tree B, both string trees on the heap; A's copying, copied or moved handler frees A or
// B on its first call. Exits 0 when the copy or move returned, 3 when no handler was called.
void TransferWhileAHandlerFreesATree(bool freeSource, bool move, bool freeIt) {
    auto* a = new TLazyStringTree();
    auto* b = new TLazyStringTree();
    PLazyNode source = a->AddChild(nullptr);
    a->AddChild(source);
    a->AddChild(source);
    PLazyNode target = b->AddChild(nullptr);
    int runs = 0;
    auto kill = [&] {
        if (runs++ == 0 && freeIt) {
            if (freeSource)
                delete a;
            else
                delete b;
        }
    };
    a->OnNodeCopying = [&](auto&&...) {
        kill();
        return true;
    };
    a->OnNodeCopied = [&](auto&&...) { kill(); };
    a->OnNodeMoved = [&](auto&&...) { kill(); };
    if (move)
        a->MoveTo(source, target, TLTNodeAttachMode::amAddChildLast, true);
    else
        a->CopyTo(source, target, TLTNodeAttachMode::amAddChildLast, true);
    std::_Exit(runs >= 1 ? 0 : 3);
}

struct TransferCase {
    const char* name;
    bool freeSource, move;
};
const TransferCase kTransferCases[] = {
    {"CopyFreesSource", true, false},
    {"CopyFreesTarget", false, false},
    {"MoveFreesSource", true, true},
    {"MoveFreesTarget", false, true},
};
void PrintTo(const TransferCase& c, std::ostream* os) {
    *os << c.name;
}
std::string TransferCaseName(const testing::TestParamInfo<TransferCase>& info) {
    return info.param.name;
}

class LazyTreeTransferFreesTree : public testing::TestWithParam<TransferCase> {};

}  // namespace

// Nodes copied or moved into another tree travel as node records; the source tree's handlers for
// each node that arrives (copying, copied, moved) are the program's code and may free either tree
// (a window closed when its last item is dragged out). The copy or move then ends without reading
// the freed tree.
TEST_P(LazyTreeTransferFreesTree, TheTransferEndsWithoutTouchingTheFreedTree) {
    testing_support::forkDeathTestsWhenAlone();
    const TransferCase& c = GetParam();
    EXPECT_EXIT(TransferWhileAHandlerFreesATree(c.freeSource, c.move, true), testing::ExitedWithCode(0), "");
}

TEST(LazyTreeTransferFreesTreeHarness, HandlersThatFreeNothingRunAndExitCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    for (const TransferCase& c : kTransferCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(TransferWhileAHandlerFreesATree(c.freeSource, c.move, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeTransferFreesTree, testing::ValuesIn(kTransferCases), TransferCaseName);
