// Which freed nodes the program hears of, against a plain model of the node record's rules: a node
// is announced when it was initialised or its data was handed out; one never initialised and never
// touched goes silently. Random trees made in bulk, random nodes initialised, read or given data,
// then random deletions, child-count cuts, clears and changes of the data size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;

namespace {

// Every node carries an id in its first eight bytes, written through the raw data address (which does
// not count as handing the data out); the model keeps per id whether the node must be announced.
struct Ids {
    uint64_t next = 1;
    static uint64_t Of(PLazyNode n) {
        uint64_t id;
        std::memcpy(&id, n->Data(), sizeof id);
        return id;
    }
    void Stamp(PLazyNode n) { std::memcpy(n->Data(), &next, sizeof next), ++next; }
};

std::vector<PLazyNode> AllNoInit(TLazyTreeCore& t) {
    std::vector<PLazyNode> out;
    for (PLazyNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n)) out.push_back(n);
    return out;
}

}  // namespace

TEST(LazyTreeNodeFreeModel, FreedNodesAreAnnouncedExactlyWhenInitialisedOrTouched) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        std::multiset<uint64_t> announced;  // before the tree: its destruction still announces
        TLazyTreeCore t;
        t.SetNodeDataSize(8);
        Ids ids;
        std::map<uint64_t, bool> mustAnnounce;  // the live nodes of the model
        t.OnFreeNode = [&](TLazyTreeCore*, PLazyNode n) { announced.insert(Ids::Of(n)); };
        // Nodes made in bulk are stamped right after, before anything initialises them.
        auto stampNew = [&] {
            for (PLazyNode n : AllNoInit(t)) {
                if (Ids::Of(n) == 0) {
                    mustAnnounce[ids.next] = false;
                    ids.Stamp(n);
                }
            }
        };
        auto expectGone = [&](const std::set<uint64_t>& before) {
            std::set<uint64_t> now;
            for (PLazyNode n : AllNoInit(t)) now.insert(Ids::Of(n));
            std::multiset<uint64_t> expected;
            for (uint64_t id : before)
                if (!now.count(id)) {
                    if (mustAnnounce[id]) expected.insert(id);
                    mustAnnounce.erase(id);
                }
            return expected;
        };
        auto liveIds = [&] {
            std::set<uint64_t> s;
            for (PLazyNode n : AllNoInit(t)) s.insert(Ids::Of(n));
            return s;
        };
        t.SetRootNodeCount(uint32_t(1 + pick(4)));
        stampNew();
        for (int step = 0; step < 25; ++step) {
            std::vector<PLazyNode> nodes = AllNoInit(t);
            if (nodes.empty()) {
                t.SetRootNodeCount(uint32_t(1 + pick(4)));
                stampNew();
                continue;
            }
            PLazyNode n = nodes[size_t(pick(int(nodes.size())))];
            const uint64_t id = Ids::Of(n);
            const uint32_t level = t.GetNodeLevel(n);  // read now: the operation may free the node
            announced.clear();
            std::multiset<uint64_t> expected;
            const int op = pick(8);
            switch (op) {
                case 0: {  // a child count set: children made in bulk, or cut
                    const auto before = liveIds();
                    t.SetChildCount(n, uint32_t(pick(4)));
                    expected = expectGone(before);
                    stampNew();
                    break;
                }
                case 1:  // the node initialised
                    t.ValidateNode(n, false);
                    mustAnnounce[id] = true;
                    break;
                case 2:  // its data handed out
                    (void)t.GetNodeData(n);
                    mustAnnounce[id] = true;
                    break;
                case 3: {  // the node deleted with its subtree
                    const auto before = liveIds();
                    t.DeleteNode(n);
                    expected = expectGone(before);
                    break;
                }
                case 4: {  // its children cut to fewer
                    const auto before = liveIds();
                    t.SetChildCount(n, n->ChildCount / 2);
                    expected = expectGone(before);
                    break;
                }
                case 5: {  // its children deleted
                    const auto before = liveIds();
                    t.DeleteChildren(n);
                    expected = expectGone(before);
                    break;
                }
                case 6: {  // a new data size: every node made again, uninitialised
                    const auto before = liveIds();
                    const uint32_t roots = t.RootNodeCount();
                    const int size = 8 + 8 * pick(3);
                    if (size == t.NodeDataSize()) break;  // the same size again changes nothing
                    t.SetNodeDataSize(size);
                    for (uint64_t b : before)
                        if (mustAnnounce[b]) expected.insert(b);
                    mustAnnounce.clear();
                    ASSERT_EQ(t.RootNodeCount(), roots);
                    stampNew();
                    break;
                }
                default: {  // the tree cleared
                    const auto before = liveIds();
                    t.Clear();
                    expected = expectGone(before);
                    break;
                }
            }
            ASSERT_EQ(announced, expected) << "step " << step << ", operation " << op << " on node " << id << " (level "
                                           << level << ")";
        }
        t.OnFreeNode = nullptr;
    }
}
