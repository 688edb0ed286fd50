// A fault found by reading how a toggle keeps the cache build away while it writes the expansion
// flags. Disabled so the suite stays green; the comment above it says what should happen and what
// does. No widget: the ThreadSanitizer build runs it too and reports the race itself.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "tests/treeview/FakeHost.h"
#include "treeview/LazyTrees.WorkerThread.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyTreeState;

namespace {

bool CacheInUse(const TLazyTreeCore& t) {
    return t.TreeStates().Contains(tsUseCache) && !t.TreeStates().Contains(tsValidating);
}

}  // namespace

// No cache build starts while a toggle writes the expansion flags: a build asked for meanwhile waits
// for the toggle's end. The toggle's first handler, the state handler told that the toggle begins,
// runs before the toggle state is set (LazyTreesCore.cpp, DoStateChange calls the handler first and
// writes the states after it): a build it asks for (here by a row's new height) starts at once, and
// the worker walks the rows while the toggle goes on to its expanding handler and writes the node's
// expanded flag and heights. The expanding handler sees the worker report; under ThreadSanitizer
// the walk's reads of the node's states and of the visible count race with the toggle's writes
// (LazyTreesToggle.cpp, ToggleNode: Node->States += vsExpanded and FVisibleCount +=).
TEST(ReaderFaultsR12, DISABLED_NoBuildRunsWhileAToggleBegunByAStateHandlerWritesTheFlags) {
    TLazyTreeCore t;
    FakeHost host(t);
    // Enough rows that the build still walks them when the toggle goes on.
    t.SetRootNodeCount(200000);
    PLazyNode first = t.GetFirstNoInit();
    PLazyNode other = first->NextSibling->NextSibling;
    t.AddChild(first);
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    bool armed = true;
    // What the host had heard from the worker when the toggle began.
    uint64_t heardAtStart = 0;
    t.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates Enter, TLazyTreeStates) {
        if (!armed || !Enter.Contains(tsToggling)) return;
        armed = false;
        {
            std::lock_guard lock(host.wakeLock);
            heardAtStart = host.wakes;
        }
        t.SetNodeHeight(other, 40);
    };
    bool buildRanDuringTheToggle = false;
    t.OnExpanding = [&](TLazyTreeCore*, PLazyNode, bool&) {
        // A build taken up reports to the host at once; none may be taken up before the toggle ends.
        std::unique_lock lock(host.wakeLock);
        buildRanDuringTheToggle = host.wakeSignal.wait_for(lock, std::chrono::milliseconds(1500),
                                                           [&] { return host.wakes != heardAtStart; });
    };
    t.ToggleNode(first);
    t.OnStateChange = nullptr;
    t.OnExpanding = nullptr;
    EXPECT_FALSE(armed) << "the state handler was not told of the toggle";
    EXPECT_FALSE(buildRanDuringTheToggle) << "a cache build ran while the toggle wrote the expansion flags";
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    EXPECT_EQ(CheckTreeInvariants(t), "");
}
