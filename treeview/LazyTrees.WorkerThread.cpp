// The shared worker thread and the position cache it builds.
#include "treeview/LazyTrees.WorkerThread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

#include "platform/Watch.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TLazyTreeState;

namespace lazytree {

namespace {
// Changed on the user-interface thread only.
std::atomic<TWorkerThread*> gWorker{nullptr};
constexpr uint32_t kCacheInterval = 2000;
// Calls the worker waits for that run now, and the worker whose last tree went inside one of them
// (user-interface thread only).
int gWaitedCalls = 0;
TWorkerThread* gRetired = nullptr;
}  // namespace

TWorkerThread* TWorkerThread::Instance() {
    return gWorker;
}

TWorkerThread::TWorkerThread() {
    FThread = std::thread([this] { Execute(); });
    pthread_setname_np(FThread.native_handle(), "LazyTrees.Work");
}

TWorkerThread::~TWorkerThread() {
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
        FSignalled = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void AcquireWorkerThread() {
    if (!gWorker.load()) gWorker.store(new TWorkerThread());
    ++gWorker.load()->FRefCount;
}

void ReleaseWorkerThread(TLazyTreeCore* Tree) {
    TWorkerThread* worker = gWorker.load();
    if (!worker) return;
    --worker->FRefCount;
    // untouched after: only the worker's own count is read below
    if (Tree) (void)Tree->InterruptValidation();
    if (worker->FRefCount != 0) return;
    gWorker.store(nullptr);
    // Freed inside a call the worker waits for, the last tree cannot wait for the worker to end:
    // the worker is ended when that call has let it go.
    if (gWaitedCalls > 0) gRetired = worker;
    else delete worker;
}

namespace {
void EndRetiredWorker() {
    if (gWaitedCalls > 0 || !gRetired) return;
    delete std::exchange(gRetired, nullptr);
}
}  // namespace

bool TWorkerThread::AddTree(TLazyTreeCore* Tree) {
    Assert(Tree != nullptr, "Tree must not be nil.");
    // A tree its state handler freed is not listed: the worker would walk freed nodes.
    if (!Tree->DoStateChange({}, {tsStopValidation})) return false;
    {
        std::lock_guard lock(FLock);
        if (std::find(FWaiterList.begin(), FWaiterList.end(), Tree) == FWaiterList.end()) FWaiterList.push_back(Tree);
        FSignalled = true;
    }
    FWake.notify_one();
    return true;
}

bool TWorkerThread::RemoveTree(TLazyTreeCore* Tree, bool WaitedOnly) {
    Assert(Tree != nullptr, "Tree must not be nil.");
    {
        std::lock_guard lock(FLock);
        FWaiterList.erase(std::remove(FWaiterList.begin(), FWaiterList.end(), Tree), FWaiterList.end());
    }
    return WaitForValidationTermination(Tree, WaitedOnly);
}

bool TWorkerThread::WaitForValidationTermination(TLazyTreeCore* Tree, bool WaitedOnly) {
    bool seen = false;
    // A hand-back's state handler may free the tree (its end waits for the build in turn): the
    // wait is over then.
    const plat::TWatch alive(Tree);
    std::unique_lock lock(FLock);
    while (FCurrentTree == Tree) {
        seen = true;
        const uint64_t progress = FProgressCount;
        lock.unlock();
        const bool ran = Tree->RunWorkerCalls(WaitedOnly);
        // The last tree takes the worker with it: nothing of the worker is touched after a freed tree.
        if (!alive.alive()) return seen;
        lock.lock();
        if (!ran) FProgress.wait(lock, [&] { return FProgressCount != progress || FCurrentTree != Tree; });
    }
    lock.unlock();
    // What the build handed back last.
    // untouched after: only the answer is left to give; the caller watches the tree itself
    return Tree->RunWorkerCalls(WaitedOnly) || seen;
}

void TWorkerThread::NotifyProgress() {
    {
        std::lock_guard lock(FLock);
        ++FProgressCount;
    }
    FProgress.notify_all();
}

void TWorkerThread::Execute() {
    for (;;) {
        TLazyTreeCore* tree = nullptr;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [&] { return FSignalled; });
            FSignalled = false;
            if (FTerminated) return;
            if (!FWaiterList.empty()) {
                tree = FWaiterList.front();
                FWaiterList.pop_front();
                if (!FWaiterList.empty()) FSignalled = true;
            }
            FCurrentTree = tree;
        }
        if (!tree) continue;
        tree->QueueStateChange({tsValidating}, {tsUseCache, tsValidationNeeded});
        auto build = TLazyTreeCore::TCacheBuild::Unfinished;
        try {
            if (!tree->FStopValidation.load()) build = tree->ValidatePositionCache();
        } catch (...) {
            // A failed build leaves the cache unused; the states below are still handed back.
        }
        if (build != TLazyTreeCore::TCacheBuild::TreeFreed) {
            // An unfinished build leaves the cache wanted: the hand-back marks it so when it arrives.
            const bool complete = build == TLazyTreeCore::TCacheBuild::Complete && !tree->FStopValidation.load();
            TLazyTreeStates enter;
            if (complete) enter += tsUseCache;
            tree->QueueCall([tree, enter, complete] {
                if (!tree->DoStateChange(enter, {tsStopValidation, tsValidating})) return;
                if (!complete) (void)tree->InvalidateCache();  // the last step
            });
            tree->QueueCall([tree] { tree->UpdateEditBounds(); });
        }
        {
            std::lock_guard lock(FLock);
            FCurrentTree = nullptr;
            ++FProgressCount;
        }
        FProgress.notify_all();
    }
}

}  // namespace lazytree

// ---- The tree's side ----

void TLazyTreeCore::QueueCall(std::function<void()> Call, bool Waited) {
    {
        std::lock_guard lock(FWorkerQueueLock);
        FWorkerQueue.push_back({std::move(Call), Waited});
        FWorkerQueued.fetch_add(1);
    }
    if (lazytree::TWorkerThread* worker = lazytree::TWorkerThread::Instance()) worker->NotifyProgress();
    if (FHost) FHost->WakeForWorker();
}

void TLazyTreeCore::QueueStateChange(TLazyTreeStates Enter, TLazyTreeStates Leave) {
    QueueCall([this, Enter, Leave] { (void)DoStateChange(Enter, Leave); });  // the last step
}

bool TLazyTreeCore::RunOnUiThread(const std::function<void()>& Call) {
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    bool stood = false;
    std::exception_ptr error;
    QueueCall([&] {
        // The call's handlers may free the tree, the last one too.
        const plat::TWatch self(this);
        ++lazytree::gWaitedCalls;
        try {
            const TUpdateCountGuard waited(FInWaitedCall, self);
            Call();
        } catch (...) {
            error = std::current_exception();
        }
        --lazytree::gWaitedCalls;
        const bool alive = self.alive();
        {
            // Signalled under the lock: the waiting thread destroys the signal as soon as it sees done.
            std::lock_guard lock(doneLock);
            stood = alive;
            done = true;
            doneSignal.notify_all();
        }
        // Nothing of the waiting frame is touched from here on.
        lazytree::EndRetiredWorker();
    }, true);
    std::unique_lock lock(doneLock);
    doneSignal.wait(lock, [&] { return done; });
    // What a freed tree's handler raised has nobody left to tell.
    if (!stood) return false;
    if (error) std::rethrow_exception(error);
    return true;
}

bool TLazyTreeCore::ProcessWorkerQueue() {
    return RunWorkerCalls(false);
}

bool TLazyTreeCore::RunWorkerCalls(bool WaitedOnly) {
    bool ran = false;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(FWorkerQueueLock);
            const auto next = WaitedOnly ? std::find_if(FWorkerQueue.begin(), FWorkerQueue.end(),
                                                        [](const TWorkerCall& c) { return c.Waited; })
                                         : FWorkerQueue.begin();
            if (next == FWorkerQueue.end()) return ran;
            call = std::move(next->Run);
            FWorkerQueue.erase(next);
            FWorkerQueued.fetch_sub(1);
        }
        ran = true;
        const bool outer = !FRunningWorkerCall;
        FRunningWorkerCall = true;
        // A hand-back's state handler may free the tree: nothing of it is touched after that.
        const plat::TWatch self(this);
        try {
            call();
        } catch (...) {
            if (outer && self.alive()) FRunningWorkerCall = false;
            throw;
        }
        if (!self.alive()) return ran;
        if (!outer) continue;
        FRunningWorkerCall = false;
        if (std::exchange(FValidationAfterWorkerCall, false)) {
            RequestCacheValidation();
            if (!self.alive()) return ran;
        }
    }
}

// Both run on every structural change: a change of nothing is skipped here (it would fire nothing).
bool TLazyTreeCore::InvalidateCache() {
    // A build that ended already hands its cache over first: otherwise the cache taken in use
    // afterwards would count as valid, or a request made now would find none wanted.
    if (!RunEndedHandBacks()) return false;
    if (!FStates.Contains(tsValidationNeeded) || FStates.Contains(tsUseCache))
        return DoStateChange({tsValidationNeeded}, {tsUseCache});
    return true;
}

bool TLazyTreeCore::RunEndedHandBacks() {
    if (FWorkerQueued.load() == 0 || FRunningWorkerCall) return true;
    const plat::TWatch self(this);
    ProcessWorkerQueue();
    if (!self.alive()) return false;
    return true;
}

bool TLazyTreeCore::InterruptValidation() {
    // Hand-backs of a build that ended already come first, so they cannot undo the stop.
    if (!RunEndedHandBacks()) return false;
    const plat::TWatch self(this);
    if (!FStates.Contains(tsStopValidation) || FStates.Contains(tsUseCache))
        if (!DoStateChange({tsStopValidation}, {tsUseCache})) return false;
    // Inside a call the worker waits for, it is not walking: it stops at its next node.
    if (FInWaitedCall > 0 || !FWorkerListed) return true;
    lazytree::TWorkerThread* worker = lazytree::TWorkerThread::Instance();
    if (!worker) return true;
    {
        // The wait runs the build's last hand-back, which marks the cache wanted when the build did
        // not finish; a build its handlers ask for is not listed meanwhile (it would undo the stop).
        // Inside another hand-back, the ones queued after it keep their turn.
        const TUpdateCountGuard stopping(FStoppingBuild, self);
        worker->RemoveTree(this, FRunningWorkerCall);
        // The wait ran the build's hand-backs, whose state handler may free the tree.
        if (!self.alive()) return false;
    }
    FWorkerListed = false;
    return true;
}

void TLazyTreeCore::RequestCacheValidation() {
    // While a stop waits for the worker to let go of the tree, the build is not asked for again: the
    // stop's caller asks for it when its change is done.
    if (FDestroying || FStoppingBuild > 0) return;
    // A build that ended already hands its cache over first. A cache in use that no change wants
    // rebuilt is the one asked for (a change that asks twice, the worker quicker than the second
    // ask): stopping it would leave the tree with no cache and none wanted.
    if (!RunEndedHandBacks() || !CacheBuildWanted()) return;
    if (!InterruptValidation()) return;
    FStartIndex = 0;
    // A toggle writes the expansion flags the build reads between its handlers (a height measured,
    // children made): the build waits for its end, where the toggle asks for it. A sort relinks the
    // siblings it compares while its comparison handlers run: the build waits for the sort's end too.
    if (togglesRunning() || !FSortingParents.empty()) return;
    // Inside a call the worker handed back, the worker may wait for the call in the middle of a build
    // or take the tree up again at once: the build is asked for when the call ends.
    if (FRunningWorkerCall) {
        FValidationAfterWorkerCall = true;
        return;
    }
    lazytree::TWorkerThread* worker = lazytree::TWorkerThread::Instance();
    if (FStates.Contains(tsValidationNeeded) && FVisibleCount > lazytree::kCacheInterval && worker) {
        // Listed once the listing's state handler has run: a stop it makes finds nothing to wait for,
        // and the flag never says "not listed" while the worker may take the tree up.
        if (!worker->AddTree(this)) return;
        FWorkerListed = true;
    }
}

TLazyTreeCore::TCacheBuild TLazyTreeCore::ValidatePositionCache() {
    if (FStopValidation.load()) return TCacheBuild::Unfinished;
    const bool measure = FOptions->MiscOptions().Contains(TLTMiscOption::toVariableNodeHeight);
    if (FStartIndex == 0) FPositionCache.clear();
    const size_t entries = FVisibleCount < 2 ? 0 : (size_t(FVisibleCount) + lazytree::kCacheInterval - 1) /
                                                        lazytree::kCacheInterval;
    FPositionCache.resize(entries);
    if (FStartIndex > entries) FStartIndex = static_cast<uint32_t>(entries);
    PLazyNode node;
    int64_t top;
    size_t index;
    if (FStartIndex > 0 && FPositionCache[FStartIndex - 1].Node) {
        index = FStartIndex - 1;
        node = FPositionCache[index].Node;
        top = FPositionCache[index].AbsoluteTop;
    } else {
        index = 0;
        // untouched after: a walk that initialises nothing runs no handler (each step that would is asked with Init)
        node = GetFirstVisibleNoInit(nullptr, true, false);
        top = 0;
    }
    uint32_t counter = 0;
    while (node && node != FRoot && !FStopValidation.load()) {
        if (counter % lazytree::kCacheInterval == 0) {
            if (index >= entries) break;
            FPositionCache[index++] = {node, top};
        }
        uint32_t height = node->NodeHeight;
        if (measure && !node->States.Contains(vsHeightMeasured)) {
            // The answer is the wait's: a freed tree leaves height at 0.
            if (!RunOnUiThread([&] { (void)MeasureNodeHeight(node, height); })) return TCacheBuild::TreeFreed;
            // What the measurement's handler changed stopped the build: the links are not read again.
            if (FStopValidation.load()) break;
        }
        top += height;
        ++counter;
        // untouched after: a walk that initialises nothing runs no handler (each step that would is asked with Init)
        node = GetNextVisibleNoInit(node, true);
    }
    const bool stopped = FStopValidation.load();
    // Only entries whose top is their node's top are kept: an entry for the bottom of the last node
    // would make a lookup below the tree answer that node.
    if (!stopped && index < entries) FPositionCache.resize(index);
    const bool result = counter > 0 && !stopped;
    if (result && measure) QueueCall([this] { UpdateScrollBars(true); });
    return result ? TCacheBuild::Complete : TCacheBuild::Unfinished;
}

PLazyNode TLazyTreeCore::FindInPositionCache(PLazyNode Node, int64_t& CurrentPos) const {
    int64_t low = 0, high = int64_t(FPositionCache.size()) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        if (CompareNodePositions(FPositionCache[middle].Node, Node, false) > 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (low == 0 || !FPositionCache[low - 1].Node) {
        CurrentPos = 0;
        return nullptr;
    }
    CurrentPos = FPositionCache[low - 1].AbsoluteTop;
    return FPositionCache[low - 1].Node;
}

PLazyNode TLazyTreeCore::FindInPositionCache(int64_t Position, int64_t& CurrentPos) const {
    int64_t low = 0, high = int64_t(FPositionCache.size()) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        if (Position < FPositionCache[middle].AbsoluteTop)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (low == 0 || !FPositionCache[low - 1].Node) {
        CurrentPos = 0;
        return nullptr;
    }
    CurrentPos = FPositionCache[low - 1].AbsoluteTop;
    return FPositionCache[low - 1].Node;
}
