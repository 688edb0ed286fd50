// The position cache and the shared worker thread that builds it. No widget and no application
// object: the ThreadSanitizer build runs these tests and sees only the tree's own threads. The test
// thread plays the user-interface thread, draining what the worker hands back when it is woken.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/treeview/FakeHost.h"
#include "treeview/LazyTrees.WorkerThread.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyTreeState;
using lazytree::TWorkerThread;

namespace {

bool CacheInUse(const TLazyTreeCore& t) {
    return t.TreeStates().Contains(tsUseCache) && !t.TreeStates().Contains(tsValidating);
}

// The displayed nodes and their tops, by walking.
struct Rows {
    std::vector<PLazyNode> nodes;
    std::vector<uint32_t> tops;
    uint32_t bottom = 0;
    explicit Rows(TLazyTreeCore& t) {
        for (PLazyNode n : t.VisibleNoInitNodes()) {
            nodes.push_back(n);
            tops.push_back(bottom);
            bottom += n->NodeHeight;
        }
    }
    PLazyNode At(uint32_t y) const {
        auto it = std::upper_bound(tops.begin(), tops.end(), y);
        if (it == tops.begin() || y >= bottom) return nullptr;
        return nodes[size_t(it - tops.begin()) - 1];
    }
};

// Every cache entry is a displayed node at its own top, one every 2000 rows.
std::string CheckCache(TLazyTreeCore& t) {
    Rows rows(t);
    const auto& cache = t.PositionCache();
    const size_t expected = rows.nodes.size() < 2 ? 0 : (rows.nodes.size() + 1999) / 2000;
    if (cache.size() != expected) return "entries: " + std::to_string(cache.size());
    for (size_t k = 0; k < cache.size(); ++k)
        if (cache[k].Node != rows.nodes[k * 2000] || cache[k].AbsoluteTop != rows.tops[k * 2000])
            return "entry " + std::to_string(k);
    return "";
}

TEST(LazyTreeWorker, ExistsFromTheFirstTreeToTheLast) {
    ASSERT_EQ(TWorkerThread::Instance(), nullptr);
    {
        TLazyTreeCore a;
        ASSERT_NE(TWorkerThread::Instance(), nullptr);
        EXPECT_EQ(TWorkerThread::Instance()->RefCount(), 1u);
        {
            TLazyTreeCore b;
            EXPECT_EQ(TWorkerThread::Instance()->RefCount(), 2u);
        }
        EXPECT_EQ(TWorkerThread::Instance()->RefCount(), 1u);
    }
    EXPECT_EQ(TWorkerThread::Instance(), nullptr);
}

TEST(LazyTreeWorker, TwoThousandRowsStartNoBuildAndOneMoreGivesTwoEntries) {
    TLazyTreeCore small;
    FakeHost smallHost(small);
    small.SetRootNodeCount(2000);
    EXPECT_TRUE(small.TreeStates().Contains(tsValidationNeeded));

    TLazyTreeCore big;
    FakeHost host(big);
    big.SetRootNodeCount(2001);
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(big); }));
    // The worker takes trees in order: had the small one been listed, it would have been built first.
    EXPECT_EQ(smallHost.wakes, 0u);
    EXPECT_FALSE(small.ProcessWorkerQueue());
    EXPECT_FALSE(small.TreeStates().Contains(tsUseCache));

    ASSERT_EQ(big.PositionCache().size(), 2u);
    EXPECT_EQ(big.PositionCache()[0].Node, big.GetFirst());
    EXPECT_EQ(big.PositionCache()[0].AbsoluteTop, 0u);
    EXPECT_EQ(big.PositionCache()[1].Node->Index, 2000u);
    EXPECT_EQ(big.PositionCache()[1].AbsoluteTop, 2000u * 18);
    EXPECT_FALSE(big.TreeStates().Contains(tsValidationNeeded));
    // Reading the nodes (their first initialisation among it) keeps the finished cache in use.
    EXPECT_TRUE(CacheInUse(big));
}

TEST(LazyTreeWorker, GetNodeAtStartsFromTheEntryOfItsPosition) {
    TLazyTreeCore t;
    FakeHost host(t);
    t.SetRootNodeCount(5000);
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    int64_t top = 1;
    PLazyNode entry = t.FindInPositionCache(int64_t(4000) * 18, top);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Index, 4000u);
    EXPECT_EQ(top, 4000u * 18);
    EXPECT_EQ(t.FindInPositionCache(entry, top), entry);
    // The walk starts at that entry: with the nodes before it cut off, it still answers.
    int nodeTop = 0;
    EXPECT_EQ(t.GetNodeAt(0, 4000 * 18, false, nodeTop), entry);
    EXPECT_EQ(nodeTop, 4000 * 18);
    // Below the last row there is no node, with the cache as without it.
    EXPECT_EQ(t.GetNodeAt(0, 5000 * 18, false, nodeTop), nullptr);
    EXPECT_NE(t.GetNodeAt(0, 5000 * 18 - 1, false, nodeTop), nullptr);
}

TEST(LazyTreeWorker, LookupsEqualBruteForceOnRandomHeights) {
    TLazyTreeCore t;
    FakeHost host(t);
    std::mt19937 random(42);
    EXPECT_TRUE(t.BeginUpdate());
    t.SetRootNodeCount(1000);
    for (PLazyNode n = t.GetFirstNoInit(); n; n = n->NextSibling) {
        t.SetNodeHeight(n, 1 + random() % 40);
        t.SetChildCount(n, 99);
        t.SetExpanded(n, true);
        for (PLazyNode c = n->FirstChild; c; c = c->NextSibling) t.SetNodeHeight(c, 1 + random() % 40);
    }
    t.EndUpdate();
    ASSERT_EQ(t.VisibleCount(), 100000u);
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    EXPECT_EQ(CheckCache(t), "");
    Rows rows(t);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t y = random() % (rows.bottom + 100);
        int nodeTop = -1;
        PLazyNode found = t.GetNodeAt(0, int(y), false, nodeTop);
        ASSERT_EQ(found, rows.At(y)) << "y " << y;
        if (found) {
            int64_t top = 0;
            PLazyNode entry = t.FindInPositionCache(found, top);
            ASSERT_NE(entry, nullptr);
            EXPECT_LE(top, y);
        }
    }
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// The worker's measurement runs on the test thread: the build waits for it, so the interruption
// lands in the middle of a build every time.
TEST(LazyTreeWorker, AnInterruptedBuildLeavesTheCacheUnused) {
    TLazyTreeCore t;
    FakeHost host(t);
    int measured = 0;
    t.OnMeasureItem = [&](TLazyTreeCore*, TCanvas*, PLazyNode, int& height) {
        ++measured;
        height = 20;
    };
    t.SetRootNodeCount(3000);
    // Measuring happens where heights are asked: switching variable heights on measures nothing yet.
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
    measured = 0;
    ASSERT_TRUE(t.InvalidateCache());
    t.RequestCacheValidation();
    ASSERT_TRUE(host.RunWorkerUntil([&] { return measured > 0; }));
    ASSERT_TRUE(t.InterruptValidation());
    EXPECT_FALSE(t.TreeStates().Contains(tsUseCache));
    EXPECT_FALSE(t.TreeStates().Contains(tsValidating));
    EXPECT_TRUE(t.TreeStates().Contains(tsValidationNeeded));
    EXPECT_LT(measured, 3000);
    // Asked again, the build measures the rest on this thread and completes.
    t.RequestCacheValidation();
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    EXPECT_EQ(CheckCache(t), "");
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// A measure handler that deleted nodes while the build waited for its measurement (the measured
// node, the next one, the whole tree) left both threads on freed nodes; now the deletion is
// refused with an assertion, and the build completes on the tree as it is.
TEST(LazyTreeWorker, AMeasureHandlerCannotDeleteNodesUnderTheBuild) {
    struct Case {
        const char* name;
        void (*change)(TLazyTreeCore&, PLazyNode);
    };
    const Case cases[] = {
        {"delete the measured node", [](TLazyTreeCore& t, PLazyNode n) { t.DeleteNode(n); }},
        {"delete the next node", [](TLazyTreeCore& t, PLazyNode n) { t.DeleteNode(n->NextSibling); }},
        {"clear the tree", [](TLazyTreeCore& t, PLazyNode) { t.Clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        FakeHost host(t);
        int measured = 0, refusals = 0;
        t.OnMeasureItem = [&](TLazyTreeCore* tree, TCanvas*, PLazyNode n, int& height) {
            height = 20;
            if (++measured != 2100) return;
            try {
                c.change(*tree, n);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        t.SetRootNodeCount(2300);
        t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        ASSERT_TRUE(t.InvalidateCache());
        t.RequestCacheValidation();
        ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.RootNodeCount(), 2300u);
        EXPECT_EQ(CheckCache(t), "");
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// Aborts the test program when it is not let go in time: a wait that can never end fails at once
// instead of at the test runner's limit.
class Watchdog {
public:
    explicit Watchdog(const char* What)
        : FThread([this, What] {
              std::unique_lock lock(FLock);
              if (FDone.wait_for(lock, std::chrono::seconds(60), [&] { return FReleased; })) return;
              std::fprintf(stderr, "hung: %s\n", What);
              std::abort();
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(FLock);
            FReleased = true;
        }
        FDone.notify_all();
        FThread.join();
    }

private:
    std::mutex FLock;
    std::condition_variable FDone;
    bool FReleased = false;
    std::thread FThread;
};

// Faults mended: a measure handler that freed its tree while the worker waited for the measurement
// left the worker reading the freed tree and handing calls to it; when it was the last tree, its
// deletion waited for the worker, which waited for the call the deletion ran in.
TEST(LazyTreeWorker, AMeasureHandlerMayFreeItsTreeWhileTheBuildWaitsForIt) {
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "the last tree" : "another tree stays");
        std::unique_ptr<TLazyTreeCore> other;
        if (!last) other = std::make_unique<TLazyTreeCore>();
        auto* t = new TLazyTreeCore;
        FakeHost host(*t);
        bool freed = false;
        int measured = 0;
        t->OnMeasureItem = [&](TLazyTreeCore* tree, TCanvas*, PLazyNode, int& height) {
            height = 20;
            if (++measured != 2100) return;
            host.treeGone = true;
            delete tree;
            freed = true;
        };
        t->SetRootNodeCount(3000);
        t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        ASSERT_TRUE(t->InvalidateCache());
        t->RequestCacheValidation();
        {
            const Watchdog dog("the tree's deletion waits for the measurement it runs in");
            ASSERT_TRUE(host.RunWorkerUntil([&] { return freed; }));
        }
        if (last) {
            EXPECT_EQ(TWorkerThread::Instance(), nullptr);
            continue;
        }
        // The worker goes on with the trees that stand.
        FakeHost otherHost(*other);
        other->SetRootNodeCount(2500);
        ASSERT_TRUE(otherHost.RunWorkerUntil([&] { return CacheInUse(*other); }));
        EXPECT_EQ(CheckCache(*other), "");
        EXPECT_EQ(TWorkerThread::Instance()->RefCount(), 1u);
    }
}

// Fault mended: a build asked for by the handler of a build's hand-back (here the state change that
// ends it) listed the tree at once, so the worker walked the rows again while the handler still ran
// and could change or free them. The build is now asked for when the hand-back ends.
TEST(LazyTreeWorker, NoBuildRunsWhileTheHandlerOfAHandBackRuns) {
    TLazyTreeCore t;
    FakeHost host(t);
    t.SetRootNodeCount(3000);
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    bool armed = true;
    bool buildRanDuringTheHandler = false;
    t.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates Leave) {
        if (!armed || !Leave.Contains(tsValidating)) return;
        armed = false;
        // The build that ended hands back one more call after this one: it is in before the count
        // once the worker let go of the tree.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (TWorkerThread::Instance()->Holds(&t) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(TWorkerThread::Instance()->Holds(&t)) << "the worker kept the tree";
        uint64_t heard;
        {
            std::lock_guard lock(host.wakeLock);
            heard = host.wakes;
        }
        // More rows ask for a build; a build taken up reports to the host at once.
        t.SetRootNodeCount(5000);
        std::unique_lock lock(host.wakeLock);
        buildRanDuringTheHandler =
            host.wakeSignal.wait_for(lock, std::chrono::milliseconds(1500), [&] { return host.wakes != heard; });
    };
    ASSERT_TRUE(t.InvalidateCache());
    t.RequestCacheValidation();
    ASSERT_TRUE(host.RunWorkerUntil([&] { return !armed; }));
    EXPECT_FALSE(buildRanDuringTheHandler) << "a cache build ran while a hand-back's handler ran";
    t.OnStateChange = nullptr;
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    EXPECT_EQ(t.RootNodeCount(), 5000u);
    EXPECT_EQ(CheckCache(t), "");
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// Faults mended: after a stop answered, the worker could still take the tree up or be walking it, so
// that the tree's deletion right after left the worker on the freed tree, or waiting for ever on a
// measurement nobody would run (the last tree's deletion then never ended). Two roads: the state
// handler told of the listing stopped the build before the tree was listed (the stop found nothing
// to wait for, and the tree was listed after it); a build asked for by a hand-back that the stop's
// wait ran listed the tree again behind the stop.
TEST(LazyTreeWorker, AfterAStopTheWorkerHandsNothingBackForTheTree) {
    struct Case {
        const char* name;
        // Armed, the handler does its part once when told of Leave.
        TLazyTreeState leave;
        void (*handler)(TLazyTreeCore&);
        // Stops the build the test asked for while it waits for a measurement.
        bool stopWhileBuilding;
    };
    const Case cases[] = {
        {"the listing's state handler stops the build", tsStopValidation,
         [](TLazyTreeCore& t) { ASSERT_TRUE(t.InterruptValidation()); }, false},
        {"a hand-back run by the stop's wait asks for a build", tsValidating,
         [](TLazyTreeCore& t) { t.RequestCacheValidation(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        FakeHost host(t);
        t.SetRootNodeCount(3000);
        t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        int measured = 0;
        t.OnMeasureItem = [&](TLazyTreeCore*, TCanvas*, PLazyNode, int& height) {
            ++measured;
            height = 20;
        };
        ASSERT_TRUE(t.InvalidateCache());
        bool armed = true;
        t.OnStateChange = [&](TLazyTreeCore* tree, TLazyTreeStates, TLazyTreeStates Leave) {
            if (!armed || !Leave.Contains(c.leave)) return;
            armed = false;
            c.handler(*tree);
        };
        t.RequestCacheValidation();
        // The build measures on this thread: until the queue is drained here it stays where it is.
        if (c.stopWhileBuilding) ASSERT_TRUE(host.RunWorkerUntil([&] { return measured > 0; }));
        ASSERT_TRUE(t.InterruptValidation());
        EXPECT_FALSE(armed) << "the handler was not reached";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(t.ProcessWorkerQueue()) << "the worker handed something back after the stop";
        EXPECT_FALSE(t.TreeStates().Contains(tsValidating));
        t.OnStateChange = nullptr;
        // Asked again, the build runs whole.
        t.RequestCacheValidation();
        ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
        EXPECT_EQ(CheckCache(t), "");
    }
}

// Fault mended: the state change a build hands back when it begins runs while the worker walks the
// rows; a handler of it that deleted rows did so without stopping the build (a call the worker had
// handed back was taken for one it waits for), and the worker walked the freed rows.
TEST(LazyTreeWorker, AHandlerOfTheBuildsFirstHandBackMayDeleteRowsWhileTheWorkerWalks) {
    TLazyTreeCore t;
    FakeHost host(t);
    // Rows enough that the worker still walks them when the hand-back is run.
    t.SetRootNodeCount(200000);
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    bool armed = true;
    t.OnStateChange = [&](TLazyTreeCore* tree, TLazyTreeStates Enter, TLazyTreeStates) {
        if (!armed || !Enter.Contains(tsValidating)) return;
        armed = false;
        tree->SetRootNodeCount(150000);
    };
    ASSERT_TRUE(t.InvalidateCache());
    t.RequestCacheValidation();
    ASSERT_TRUE(host.RunWorkerUntil([&] { return !armed; }));
    t.OnStateChange = nullptr;
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    EXPECT_EQ(t.RootNodeCount(), 150000u);
    EXPECT_EQ(CheckCache(t), "");
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// A build whose walk ends before the entries it reserved are filled (the count it sized them by was
// ahead of the rows).
struct ShortWalkTree : TLazyTreeCore {
    bool BuildWithCountAhead(uint32_t extra) {
        // The worker lets go of the tree; the build then runs here.
        (void)InterruptValidation();
        (void)DoStateChange({}, {tsStopValidation});
        FVisibleCount += extra;
        const bool result = ValidatePositionCache() == TCacheBuild::Complete;
        FVisibleCount -= extra;
        (void)DoStateChange({tsUseCache}, {tsValidationNeeded});
        return result;
    }
};

// Fault mended: the unfilled entries were cut to one more, holding the last node with the bottom of
// the tree as its top, so a lookup below the tree answered that node.
TEST(LazyTreeWorker, ACacheEntryAlwaysHoldsItsNodesTop) {
    ShortWalkTree t;
    t.SetRootNodeCount(2500);
    EXPECT_TRUE(t.BuildWithCountAhead(4000));
    EXPECT_EQ(CheckCache(t), "");
    int top = 0;
    EXPECT_EQ(t.GetNodeAt(0, 2500 * 18, false, top), nullptr);
    EXPECT_EQ(t.GetNodeAt(0, 2500 * 18 + 500, false, top), nullptr);
    EXPECT_EQ(t.GetNodeAt(0, 2500 * 18 - 1, false, top), t.RootNode()->LastChild);
}

struct FailingTree : TLazyTreeCore {
    TCacheBuild ValidatePositionCache() override { throw std::runtime_error("build failed"); }
};

TEST(LazyTreeWorker, ABuildThatRaisesLeavesValidatingAndUsesNoCache) {
    FailingTree t;
    FakeHost host(t);
    int buildsEnded = 0;
    t.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates leave) {
        if (leave.Contains(tsValidating)) ++buildsEnded;
    };
    t.SetRootNodeCount(2500);
    ASSERT_TRUE(host.RunWorkerUntil([&] { return buildsEnded > 0; }));
    EXPECT_TRUE(t.TreeStates().Contains(tsValidationNeeded));
    EXPECT_FALSE(t.TreeStates().Contains(tsValidating));
    EXPECT_FALSE(t.TreeStates().Contains(tsUseCache));
    EXPECT_FALSE(t.TreeStates().Contains(tsStopValidation));
}

// Structural changes of every kind while builds run: each change stops the build first, and every
// finished build matches the tree.
TEST(LazyTreeWorker, RandomChangesDuringBuildsStayClean) {
    TLazyTreeCore t;
    FakeHost host(t);
    std::mt19937 random(3);
    t.SetRootNodeCount(2300);
    for (int step = 0; step < 300; ++step) {
        auto pick = [&] {
            PLazyNode n = t.GetFirstNoInit();
            for (uint32_t skip = random() % t.RootNodeCount(); skip > 0 && n->NextSibling; --skip) n = n->NextSibling;
            return n;
        };
        switch (random() % 7) {
            case 0:
                t.AddChild(pick());
                break;
            case 1:
                t.InsertNode(pick(), TLTNodeAttachMode::amInsertAfter);
                break;
            case 2:
                if (t.RootNodeCount() > 2200) t.DeleteNode(pick());
                break;
            case 3: {
                PLazyNode a = pick(), b = pick();
                if (a != b && !t.HasAsParent(b, a)) t.MoveTo(a, b, TLTNodeAttachMode::amInsertBefore, false);
                break;
            }
            case 4:
                t.ToggleNode(pick());
                break;
            case 5:
                t.SetNodeHeight(pick(), 5 + random() % 30);
                break;
            default: {
                PLazyNode n = pick();
                t.SetVisible(n, !n->States.Contains(TLazyNodeState::vsVisible));
                break;
            }
        }
        t.ProcessWorkerQueue();
        if (step % 50 == 49) {
            ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
            ASSERT_EQ(CheckCache(t), "") << "step " << step;
        }
        ASSERT_EQ(CheckTreeInvariants(t), "") << "step " << step;
    }
}

// Siblings taken out wait for a renumber that the next read of an index does, on this thread,
// while a build (started by each deletion) walks the same nodes: the renumber writes only what the
// build never reads.
TEST(LazyTreeWorker, IndexesRenumberedByAReadWhileABuildRuns) {
    TLazyTreeCore t;
    FakeHost host(t);
    t.SetRootNodeCount(6000);
    for (int step = 0; step < 100; ++step) {
        t.DeleteNode(t.GetFirstNoInit());
        t.DeleteNode(t.GetFirstNoInit()->NextSibling);
        ASSERT_EQ(t.RootNode()->LastChild->Index, t.RootNodeCount() - 1) << "step " << step;
        ASSERT_EQ(t.RootNode()->FirstChild->NextSibling->Index, 1u) << "step " << step;
        t.ProcessWorkerQueue();
    }
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    EXPECT_EQ(CheckCache(t), "");
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// The option sets the worker reads while it builds (filtered nodes shown or not, children above
// their parents, measured heights) switched at random between other changes: each switch stops
// the build first, a build is asked for again, and every finished build matches the tree. A switch
// that asked twice could drop the cache the first request had built and ask for none: the tree
// went on without one until its next change.
TEST(LazyTreeWorker, OptionSwitchesDuringBuildsStayClean) {
    TLazyTreeCore t;
    FakeHost host(t);
    std::mt19937 random(11);
    t.OnInitNode = [](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
        if (n->Index % 7 == 3) s += TLazyNodeInitState::ivsFiltered;
    };
    t.OnMeasureItem = [](TLazyTreeCore*, TCanvas*, PLazyNode n, int& h) { h = 10 + int(n->Index % 9); };
    // Enough rows that the cache is wanted whichever rows the options hide.
    t.SetRootNodeCount(3000);
    for (PLazyNode n = t.GetFirstNoInit(); n; n = n->NextSibling)
        if (n->Index % 50 == 0) t.AddChild(n);
    t.ValidateNode(nullptr, true);
    auto pick = [&] {
        PLazyNode n = t.GetFirstNoInit();
        for (uint32_t skip = random() % t.RootNodeCount(); skip > 0 && n->NextSibling; --skip) n = n->NextSibling;
        return n;
    };
    int checks = 0;
    for (int step = 0; step < 200; ++step) {
        TCustomLazyTreeOptions& o = t.TreeOptions();
        const int op = int(random() % 6);
        switch (op) {
            case 0:
                o.SetPaintOptions(o.PaintOptions().Contains(TLTPaintOption::toShowFilteredNodes)
                                      ? o.PaintOptions() - TLTPaintOption::toShowFilteredNodes
                                      : o.PaintOptions() + TLTPaintOption::toShowFilteredNodes);
                break;
            case 1:
                o.SetPaintOptions(o.PaintOptions().Contains(TLTPaintOption::toChildrenAbove)
                                      ? o.PaintOptions() - TLTPaintOption::toChildrenAbove
                                      : o.PaintOptions() + TLTPaintOption::toChildrenAbove);
                break;
            case 2:
                o.SetMiscOptions(o.MiscOptions().Contains(TLTMiscOption::toVariableNodeHeight)
                                     ? o.MiscOptions() - TLTMiscOption::toVariableNodeHeight
                                     : o.MiscOptions() + TLTMiscOption::toVariableNodeHeight);
                break;
            case 3:
                t.ToggleNode(pick());
                break;
            case 4: {
                PLazyNode n = pick();
                t.SetFiltered(n, !n->States.Contains(TLazyNodeState::vsFiltered));
                break;
            }
            default:
                t.SetNodeHeight(pick(), 5 + random() % 30);
                break;
        }
        t.ProcessWorkerQueue();
        // A switch asks for a build whenever the cache is wanted (the other changes may leave the
        // asking to the next change).
        if (op <= 2 && step % 4 == 0) {
            ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); })) << "step " << step;
            ASSERT_EQ(CheckCache(t), "") << "step " << step;
            ++checks;
        }
        ASSERT_EQ(CheckTreeInvariants(t), "") << "step " << step;
    }
    EXPECT_GT(checks, 10);
}

}  // namespace

// No cache build starts while a toggle writes the expansion flags: a build asked for meanwhile waits
// for the toggle's end. So also for the toggle's first handler, the state handler told that the
// toggle begins, which runs before the toggle state is set: a build it asks for (here by a row's new
// height) would have the worker walk the rows while the toggle writes the node's expanded flag and
// heights (a race ThreadSanitizer reports). The expanding handler waits for a worker report.
TEST(LazyTreeWorker, NoBuildRunsWhileAToggleBegunByAStateHandlerWritesTheFlags) {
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

// A change that asks for a build twice (an option switch: its own request, then its pause's end):
// when the worker builds the whole cache and hands it back between the two, the second request's
// stop takes that cache out of use, and must leave it wanted, or the tree goes on with no cache and
// none asked for. The worker is let run through the whole build at that point.
TEST(LazyTreeWorker, ACacheBuiltBetweenTwoRequestsOfOneChangeIsAskedForAgainByTheSecond) {
    TLazyTreeCore t;
    FakeHost host(t);
    t.SetRootNodeCount(3000);
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));

    ASSERT_TRUE(t.InvalidateCache());
    uint64_t before;
    {
        std::lock_guard lock(host.wakeLock);
        before = host.wakes;
    }
    t.RequestCacheValidation();
    // The build's start, end and edit-bounds hand-backs are queued, the tree let go, before the
    // user-interface thread goes on.
    {
        std::unique_lock lock(host.wakeLock);
        ASSERT_TRUE(host.wakeSignal.wait_for(lock, std::chrono::seconds(30), [&] { return host.wakes >= before + 3; }));
    }
    while (lazytree::TWorkerThread::Instance()->Holds(&t)) std::this_thread::yield();
    ASSERT_TRUE(t.TreeStates().Contains(tsValidationNeeded)) << "nothing handed back yet";

    t.RequestCacheValidation();
    EXPECT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    EXPECT_EQ(CheckCache(t), "");
}

// A comparison handler whose change asks for a build (here the close of an update bracket of its
// own) while the sort has the siblings taken apart: the build walks the siblings, so it waits for
// the sort's end, which asks for it.
TEST(LazyTreeWorker, NoBuildRunsWhileASortRelinksTheSiblings) {
    TLazyTreeCore t;
    FakeHost host(t);
    t.SetNodeDataSize(sizeof(int));
    // The keys are written before a build runs, and read without marking the nodes.
    ASSERT_TRUE(t.BeginUpdate());
    t.SetRootNodeCount(5000);
    int key = 0;
    for (PLazyNode n = t.GetFirstNoInit(); n; n = n->NextSibling) *t.GetNodeData<int>(n) = key++ * 7919 % 5000;
    t.EndUpdate();
    const auto keyOf = [](PLazyNode n) { return *reinterpret_cast<const int*>(n->Data()); };
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    bool armed = true;
    bool buildRanDuringTheSort = false;
    t.OnCompareNodes = [&](TLazyTreeCore* tree, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
        if (armed) {
            armed = false;
            uint64_t heard;
            {
                std::lock_guard lock(host.wakeLock);
                heard = host.wakes;
            }
            if (tree->BeginUpdate()) tree->EndUpdate();
            // A build taken up reports to the host at once.
            std::unique_lock lock(host.wakeLock);
            buildRanDuringTheSort = host.wakeSignal.wait_for(lock, std::chrono::milliseconds(1500),
                                                             [&] { return host.wakes != heard; });
        }
        result = keyOf(a) - keyOf(b);
    };
    t.Sort(nullptr, NoColumn, TSortDirection::sdAscending, false);
    EXPECT_FALSE(armed);
    EXPECT_FALSE(buildRanDuringTheSort) << "a cache build walked the siblings while the sort relinked them";
    int expected = 0;
    for (PLazyNode n = t.GetFirstNoInit(); n && expected >= 0; n = n->NextSibling)
        expected = keyOf(n) == expected ? expected + 1 : -1;
    EXPECT_EQ(expected, 5000) << "not sorted";
    ASSERT_TRUE(host.RunWorkerUntil([&] { return CacheInUse(t); }));
    EXPECT_EQ(CheckCache(t), "");
    EXPECT_EQ(CheckTreeInvariants(t), "");
}
