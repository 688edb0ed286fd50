// Building, deleting, moving and initialising nodes; counts, heights and the announcement of changes.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "EventLog.h"
#include "FakeHost.h"
#include "tests/support/TreeOps.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TChangeReason;
using enum TLTNodeAttachMode;

namespace {

QStringList Without(QStringList events, const char* prefix) {
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const QString& e) { return e.startsWith(QLatin1String(prefix)); }),
                 events.end());
    return events;
}

TEST(LazyTreeEvents, AddChildInitialisesTheParentAndAnnouncesOneAddedChild) {
    EventLog log;
    TLazyTreeCore t;
    log.Attach(t);
    PLazyNode p = t.AddChild(nullptr);
    log.events.clear();
    PLazyNode c = t.AddChild(p);
    EXPECT_EQ(log.events, QStringList({"InitNode(nil,0)", "StructureChange(0,crChildAdded)"}));
    EXPECT_FALSE(c->States.Contains(vsInitialized));
    log.events.clear();
    t.AddChild(nullptr);
    EXPECT_EQ(log.events, QStringList({"StructureChange(nil,crChildAdded)"}));
}

TEST(LazyTreeEvents, DeleteNodeAnnouncesFirstThenFreesTheSubtreeChildrenFirst) {
    EventLog log;
    TLazyTreeCore t;
    log.Attach(t);
    PLazyNode n = t.AddChild(nullptr);
    t.AddChild(n);
    t.AddChild(n);
    PLazyNode second = n->LastChild;
    t.ValidateNode(n, true);
    t.ValidateNode(second, false);
    log.events.clear();
    t.DeleteNode(n);
    EXPECT_EQ(log.events, QStringList({"StructureChange(nil,crChildDeleted)", "FreeNode(0.1)", "FreeNode(0.0)",
                                       "StructureChange(0,crChildDeleted)", "FreeNode(0)"}));
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// Fault mended: the levels below a deleted node recorded changes of their own, so deleting a node
// with grandchildren reported crAccumulated.
TEST(LazyTreeEvents, DeletingANodeWithGrandchildrenIsOneChildDeletedChange) {
    EventLog log;
    TLazyTreeCore t;
    log.Attach(t);
    PLazyNode n = t.AddChild(nullptr);
    t.AddChild(t.AddChild(n));
    log.events.clear();
    t.DeleteNode(n);
    EXPECT_EQ(log.events, QStringList({"StructureChange(nil,crChildDeleted)", "FreeNode(0.0)",
                                       "StructureChange(0,crChildDeleted)", "FreeNode(0)"}));
}

TEST(LazyTreeStructure, DeleteSelectedNodesDeletesFromTheLastInOneUpdate) {
    EventLog log;
    TLazyTreeCore t;
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
    log.Attach(t);
    PLazyNode a = t.AddChild(nullptr);
    t.AddChild(a);
    PLazyNode b = t.AddChild(nullptr);
    PLazyNode c = t.AddChild(nullptr);
    t.ValidateNode(nullptr, true);
    t.SetSelected(a, true);
    t.SetSelected(c, true);
    log.events.clear();
    t.DeleteSelectedNodes();
    EXPECT_EQ(log.events, QStringList({"Updating(usBegin)", "FreeNode(2)", "FreeNode(0.0)", "FreeNode(0)",
                                       "StructureChange(nil,crAccumulated)", "Updating(usEnd)"}));
    EXPECT_EQ(t.RootNode()->FirstChild, b);
    EXPECT_EQ(b->Index, 0u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
    EXPECT_EQ(t.SelectedCount(), 0u);
}

// The update's handler runs once the selected nodes are taken: one that deletes a node still to go
// (or its parent) leaves the deletion nothing freed to walk on.
TEST(LazyTreeStructure, DeleteSelectedNodesPassesOverANodeTheUpdateHandlerDeleted) {
    for (int doomed : {0, 1, 2}) {
        SCOPED_TRACE(doomed);
        TLazyTreeCore t;
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
        PLazyNode a = t.AddChild(nullptr);
        PLazyNode child = t.AddChild(a);
        PLazyNode b = t.AddChild(nullptr);
        PLazyNode c = t.AddChild(nullptr);
        t.ValidateNode(nullptr, true);
        for (PLazyNode n : {child, b, c}) t.SetSelected(n, true);
        PLazyNode gone = doomed == 0 ? a : doomed == 1 ? b : c;
        bool deleted = false;
        t.OnUpdating = [&](TLazyTreeCore* tree, TLTUpdateState s) {
            if (s != TLTUpdateState::usBegin || std::exchange(deleted, true)) return;
            tree->DeleteNode(gone);
        };
        t.DeleteSelectedNodes();
        EXPECT_TRUE(deleted);
        // What was not selected stays: a, unless the handler took it.
        EXPECT_EQ(t.RootNode()->ChildCount, doomed == 0 ? 0u : 1u);
        EXPECT_EQ(t.SelectedCount(), 0u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

TEST(LazyTreeEvents, ClearFreesLastSubtreeFirstInsideOneUpdate) {
    EventLog log;
    TLazyTreeCore t;
    log.Attach(t);
    for (int i = 0; i < 2; ++i) {
        PLazyNode n = t.AddChild(nullptr);
        t.AddChild(n);
    }
    t.ValidateNode(nullptr, true);
    log.events.clear();
    t.Clear();
    EXPECT_EQ(log.events, QStringList({"Updating(usBegin)", "FreeNode(1.0)", "FreeNode(1)", "FreeNode(0.0)",
                                       "FreeNode(0)", "StructureChange(root,crChildDeleted)", "Updating(usEnd)"}));
}

TEST(LazyTreeEvents, ClearOfTopLevelNodesAloneReportsTheRootWithChildDeleted) {
    EventLog log;
    TLazyTreeCore t;
    log.Attach(t);
    t.SetChildCount(nullptr, 2);
    log.events.clear();
    t.Clear();
    EXPECT_EQ(log.events,
              QStringList({"Updating(usBegin)", "StructureChange(root,crChildDeleted)", "Updating(usEnd)"}));
    EXPECT_FALSE(t.HasChildren(nullptr));
}

TEST(LazyTreeEvents, HundredAddsInOneUpdateGiveOneAccumulatedChange) {
    EventLog log;
    TLazyTreeCore t;
    log.Attach(t);
    EXPECT_TRUE(t.BeginUpdate());
    for (int i = 0; i < 100; ++i) t.AddChild(nullptr);
    EXPECT_EQ(Without(log.events, "Updating"), QStringList());
    t.EndUpdate();
    EXPECT_EQ(Without(log.events, "Updating"), QStringList({"StructureChange(nil,crAccumulated)"}));
    EXPECT_EQ(t.RootNodeCount(), 100u);
}

TEST(LazyTreeEvents, ChangeDelayMergesChangesOnTheDrivenClock) {
    EventLog log;
    TLazyTreeCore t;
    FakeHost host(t);
    log.Attach(t);
    t.SetChangeDelay(100);
    t.AddChild(nullptr);
    host.Advance(50);
    t.AddChild(nullptr);  // restarts the delay
    host.Advance(99);
    EXPECT_EQ(log.events, QStringList());
    host.Advance(1);
    EXPECT_EQ(log.events, QStringList({"StructureChange(nil,crAccumulated)"}));
    EXPECT_TRUE(host.timers.empty());
    host.Advance(500);
    EXPECT_EQ(log.events.size(), 1);

    // Without a window there is no timer: the change is announced at once.
    host.window = false;
    log.events.clear();
    t.AddChild(nullptr);
    EXPECT_EQ(log.events, QStringList({"StructureChange(nil,crChildAdded)"}));
}

TEST(LazyTreeEvents, SynchModeAnnouncesAtOnceDespiteTheDelay) {
    EventLog log;
    TLazyTreeCore t;
    FakeHost host(t);
    log.Attach(t);
    t.SetChangeDelay(100);
    t.AddChild(nullptr);
    EXPECT_EQ(Without(log.events, "Updating"), QStringList());
    t.BeginSynch();  // fires the pending change
    EXPECT_EQ(Without(log.events, "Updating"), QStringList({"StructureChange(nil,crChildAdded)"}));
    t.AddChild(nullptr);
    t.EndSynch();
    EXPECT_EQ(Without(log.events, "Updating").size(), 2);
    EXPECT_TRUE(host.timers.empty());
}

// A selection change waiting for its delay is told as synchronous mode begins; a synchronous mode
// begun inside another one is told as such and tells nothing pending again.
TEST(LazyTreeEvents, SynchModeTellsAWaitingSelectionChangeAndItsNestedBegin) {
    EventLog log;
    TLazyTreeCore t;
    FakeHost host(t);
    log.Attach(t);
    t.OnChange = [&](TLazyTreeCore* tree, PLazyNode node) { log.events << "Change(" + NodeName(tree, node) + ")"; };
    t.SetChangeDelay(100);
    PLazyNode node = t.AddChild(nullptr);
    host.Advance(100);
    log.events.clear();
    t.AddToSelection(node);
    EXPECT_EQ(Without(log.events, "Updating"), QStringList());
    t.BeginSynch();
    EXPECT_EQ(log.events, QStringList({"Updating(usBeginSynch)", "Change(" + NodeName(&t, node) + ")"}));
    log.events.clear();
    t.BeginSynch();
    EXPECT_EQ(log.events, QStringList({"Updating(usSynch)"}));
    t.EndSynch();
    t.EndSynch();
    EXPECT_TRUE(host.timers.empty());
}

TEST(LazyTreeStructure, SetChildCountOnTheRootMakesUninitialisedNodes) {
    EventLog log;
    TLazyTreeCore t;
    FakeHost host(t);
    log.Attach(t);
    t.SetBottomSpace(7);
    t.SetChildCount(nullptr, 3);
    PLazyNode r = t.RootNode();
    int i = 0;
    for (PLazyNode n = r->FirstChild; n; n = n->NextSibling, ++i) {
        EXPECT_EQ(n->Index, uint32_t(i));
        EXPECT_FALSE(n->States.Contains(vsInitialized));
    }
    EXPECT_EQ(i, 3);
    EXPECT_EQ(r->TotalCount, 4u);
    EXPECT_EQ(r->TotalHeight, 72u);
    EXPECT_EQ(t.RangeY(), 54 + 7);
    EXPECT_EQ(host.rangeY, 54 + 7);
    EXPECT_EQ(t.VisibleCount(), 3u);
    EXPECT_EQ(log.events, QStringList({"StructureChange(nil,crChildAdded)"}));

    log.events.clear();
    t.SetChildCount(nullptr, 1);
    EXPECT_EQ(log.events, QStringList({"StructureChange(nil,crChildDeleted)", "StructureChange(nil,crChildDeleted)",
                                       "StructureChange(nil,crChildAdded)"}));
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

TEST(LazyTreeStructure, ReadOnlyRefusesAddChildButInsertNodeAdds) {
    TLazyTreeCore t;
    t.AddChild(nullptr);
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toReadOnly);
    EXPECT_EQ(t.AddChild(nullptr), nullptr);
    t.DeleteNode(t.RootNode()->FirstChild);
    t.Clear();
    EXPECT_EQ(t.RootNodeCount(), 1u);
    PLazyNode n = t.InsertNode(nullptr, amAddChildLast);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(t.RootNodeCount(), 2u);
    EXPECT_EQ(n->Index, 1u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

TEST(LazyTreeStructure, InsertNodeModes) {
    TLazyTreeCore t;
    t.SetNodeDataSize(8);
    auto id = [](PLazyNode n) { return *static_cast<intptr_t*>(static_cast<void*>(n->Data())); };
    PLazyNode b = t.AddChild(nullptr, reinterpret_cast<void*>(2));
    t.InsertNode(b, amInsertBefore, reinterpret_cast<void*>(1));
    t.InsertNode(b, amInsertAfter, reinterpret_cast<void*>(3));
    t.InsertNode(t.RootNode(), amInsertBefore, reinterpret_cast<void*>(0));  // relative to the root: first child
    t.InsertNode(b, amAddChildFirst, reinterpret_cast<void*>(21));
    t.InsertNode(b, amAddChildFirst, reinterpret_cast<void*>(20));
    EXPECT_EQ(t.InsertNode(b, amNoWhere), nullptr);
    QStringList order;
    for (PLazyNode n = t.RootNode()->FirstChild; n; n = n->NextSibling) order << QString::number(id(n));
    EXPECT_EQ(order, QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(id(b->FirstChild), 20);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

TEST(LazyTreeStructure, MovingUnderADescendantRaises2001AndMovingOntoItselfDoesNothing) {
    TLazyTreeCore t;
    PLazyNode a = t.AddChild(nullptr);
    PLazyNode child = t.AddChild(a);
    PLazyNode grand = t.AddChild(child);
    try {
        t.MoveTo(a, grand, amAddChildLast, false);
        FAIL() << "no error";
    } catch (const ELazyTreeError& e) {
        EXPECT_EQ(e.HelpContext, 2001);
        EXPECT_STREQ(e.what(), "Target node cannot be a child node of the node to be moved.");
    }
    t.MoveTo(a, a, amAddChildLast, false);
    EXPECT_EQ(t.NodeParent(child), a);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

TEST(LazyTreeStructure, MovedChildrenKeepTheirOrderInEveryMode) {
    for (TLTNodeAttachMode mode : {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TLazyTreeCore t;
        t.SetNodeDataSize(8);
        PLazyNode source = t.AddChild(nullptr);
        PLazyNode target = t.AddChild(nullptr);
        t.AddChild(target, reinterpret_cast<void*>(100));
        for (intptr_t i = 1; i <= 3; ++i) t.AddChild(source, reinterpret_cast<void*>(i));
        t.MoveTo(source, target, mode, true);
        PLazyNode parent = mode == amInsertBefore || mode == amInsertAfter ? t.RootNode() : target;
        QStringList ids;
        for (PLazyNode n = parent->FirstChild; n; n = n->NextSibling)
            if (n != source && n != target) ids << QString::number(*reinterpret_cast<intptr_t*>(n->Data()));
        const QStringList moved = ids.filter(QRegularExpression("^[123]$"));
        EXPECT_EQ(moved, QStringList({"1", "2", "3"}));
        EXPECT_EQ(source->ChildCount, 0u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// ---- Sibling indexes ----

// Every child's Index is its position (reading each one).
std::string MisplacedIndex(PLazyNode parent) {
    uint32_t i = 0;
    for (PLazyNode c = parent->FirstChild; c; c = c->NextSibling, ++i)
        if (c->Index != i) return "child " + std::to_string(i) + " reads Index " + std::to_string(c->Index);
    return {};
}

// Taking many siblings out one by one, or putting many in at the front, renumbered the siblings
// after each one (quadratic). The work, the final reading of every index included, now grows with
// the siblings and the nodes taken out or put in.
TEST(LazyTreeStructure, SiblingIndexesCostLinearWorkWhenManyLeaveOrArrive) {
    constexpr uint32_t kCount = 3000;
    struct World {
        TLazyTreeCore tree, other;
        PLazyNode parent = nullptr, elsewhere = nullptr;
        std::vector<PLazyNode> kids;
        uint32_t wrongFreedIndex = 0;
    };
    struct Case {
        const char* name;
        std::function<uint32_t(World&)> act;  // answers how many nodes left or arrived
    };
    const Case cases[] = {
        {"deleted from the front",
         [](World& w) {
             for (uint32_t i = 0; i + 1 < kCount; ++i) w.tree.DeleteNode(w.kids[i]);
             return kCount - 1;
         }},
        {"deleted from the front, the free handler reading the freed node's index",
         [](World& w) {
             w.tree.OnFreeNode = [&w](TLazyTreeCore*, PLazyNode n) {
                 if (n->Index != 0) ++w.wrongFreedIndex;
             };
             for (uint32_t i = 0; i + 1 < kCount; ++i) w.tree.DeleteNode(w.kids[i]);
             w.tree.OnFreeNode = nullptr;
             return kCount - 1;
         }},
        {"deleted from the front and the back in turn",
         [](World& w) {
             for (uint32_t i = 0; i < kCount / 2; ++i) {
                 w.tree.DeleteNode(w.kids[i]);
                 w.tree.DeleteNode(w.kids[kCount - 1 - i]);
             }
             return kCount;
         }},
        {"moved to another tree from the front",
         [](World& w) {
             for (uint32_t i = 0; i + 1 < kCount; ++i) w.tree.MoveTo(w.kids[i], w.other.RootNode(), amAddChildLast, false);
             return kCount - 1;
         }},
        {"moved under another parent from the front",
         [](World& w) {
             for (uint32_t i = 0; i + 1 < kCount; ++i) w.tree.MoveTo(w.kids[i], w.elsewhere, amAddChildLast, false);
             return kCount - 1;
         }},
        {"moved from the front to the back of their own parent",
         [](World& w) {
             for (uint32_t i = 0; i < kCount; ++i) w.tree.MoveTo(w.kids[i], w.parent, amAddChildLast, false);
             return kCount;
         }},
        {"every other one deleted as a selection",
         [](World& w) {
             for (uint32_t i = 0; i < kCount; i += 2) w.tree.SetSelected(w.kids[i], true);
             w.tree.DeleteSelectedNodes();
             return kCount / 2;
         }},
        {"all moved under another parent at once",
         [](World& w) {
             w.tree.MoveTo(w.parent, w.elsewhere, amAddChildFirst, true);
             return kCount;
         }},
        {"put in one by one at the front",
         [](World& w) {
             for (uint32_t i = 0; i < kCount; ++i) w.tree.InsertNode(w.parent, amAddChildFirst);
             return kCount;
         }},
        {"put in one by one before the second",
         [](World& w) {
             for (uint32_t i = 0; i < kCount; ++i) w.tree.InsertNode(w.kids[1], amInsertBefore);
             return kCount;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.tree.TreeOptions().SetSelectionOptions(w.tree.TreeOptions().SelectionOptions() +
                                                 TLTSelectionOption::toMultiSelect);
        w.parent = w.tree.AddChild(nullptr);
        w.elsewhere = w.tree.AddChild(nullptr);
        for (uint32_t i = 0; i < 5; ++i) w.tree.AddChild(w.elsewhere);
        for (uint32_t i = 0; i < kCount; ++i) w.kids.push_back(w.tree.AddChild(w.parent));
        const uint64_t before = lazytree::tSiblingIndexSteps;
        const uint32_t moved = c.act(w);
        for (PLazyNode p : {w.parent, w.elsewhere, w.tree.RootNode(), w.other.RootNode()})
            EXPECT_EQ(MisplacedIndex(p), "");
        EXPECT_LE(lazytree::tSiblingIndexSteps - before, 4 * uint64_t(kCount + moved));
        EXPECT_EQ(w.wrongFreedIndex, 0u);
        EXPECT_EQ(CheckTreeInvariants(w.tree), "");
        EXPECT_EQ(CheckTreeInvariants(w.other), "");
    }
}

// Random deletions, insertions, moves, sorts and selections against a plain model of the sibling
// lists. Indexes are read now and then, one or all, so that the tree is also met between changes
// with indexes not yet renumbered; free handlers read the freed node's index and, at times, every
// index of the siblings it left.
TEST(LazyTreeStructure, SiblingIndexesAgreeWithAPlainModelUnderRandomChanges) {
    for (const uint32_t seed : {3u, 17u, 101u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto below = [&](size_t n) { return size_t(random() % n); };
        TLazyTreeCore t;
        t.SetNodeDataSize(8);
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
        auto idOf = [](PLazyNode n) { return *reinterpret_cast<const uint64_t*>(n->Data()); };
        // Set only while sorting: otherwise every insertion would sort its siblings.
        const TLTCompareEvent byId = [&](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            result = idOf(a) < idOf(b) ? -1 : idOf(a) > idOf(b) ? 1 : 0;
        };
        // The model: id 0 is the root.
        std::map<uint64_t, std::vector<uint64_t>> kids;
        std::map<uint64_t, uint64_t> parentOf;
        std::map<uint64_t, PLazyNode> nodeOf;
        nodeOf[0] = t.RootNode();
        kids[0];
        uint64_t nextId = 1;
        std::vector<std::string> faults;
        std::string last;  // the change made last
        auto fault = [&](const std::string& what) {
            if (faults.size() < 5) faults.push_back(what + " (after " + last + ")");
        };
        auto position = [&](uint64_t id) {
            const auto& list = kids[parentOf[id]];
            return uint32_t(std::find(list.begin(), list.end(), id) - list.begin());
        };
        auto checkChildren = [&](uint64_t parent, const char* when) {
            const auto& list = kids[parent];
            for (size_t i = 0; i < list.size(); ++i)
                if (nodeOf[list[i]]->Index != i)
                    fault(std::string(when) + ": node " + std::to_string(list[i]) + " reads " +
                          std::to_string(nodeOf[list[i]]->Index) + ", at " + std::to_string(i));
        };
        auto subtree = [&](uint64_t id) {
            std::vector<uint64_t> all{id};
            for (size_t i = 0; i < all.size(); ++i)
                for (uint64_t c : kids[all[i]]) all.push_back(c);
            return all;
        };
        auto inSubtree = [&](uint64_t id, uint64_t top) {
            if (top == 0) return true;
            for (uint64_t p = id; p != 0; p = parentOf[p])
                if (p == top) return true;
            return false;
        };
        auto forget = [&](uint64_t id) {
            for (uint64_t n : subtree(id)) {
                kids.erase(n);
                nodeOf.erase(n);
                if (n != id) parentOf.erase(n);
            }
            auto& list = kids[parentOf[id]];
            list.erase(std::find(list.begin(), list.end(), id));
            parentOf.erase(id);
        };
        auto place = [&](uint64_t id, uint64_t dest, TLTNodeAttachMode mode) {
            const bool child = mode == amAddChildFirst || mode == amAddChildLast;
            const uint64_t parent = child ? dest : parentOf[dest];
            auto& list = kids[parent];
            size_t at = mode == amAddChildFirst  ? 0
                        : mode == amAddChildLast ? list.size()
                                                 : position(dest) + (mode == amInsertAfter ? 1 : 0);
            list.insert(list.begin() + ptrdiff_t(at), id);
            parentOf[id] = parent;
            kids[id];
        };
        auto anyNode = [&](bool withRoot) {
            auto it = nodeOf.begin();
            std::advance(it, ptrdiff_t(withRoot ? below(nodeOf.size()) : 1 + below(nodeOf.size() - 1)));
            return it->first;
        };
        const TLTNodeAttachMode modes[] = {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast};
        auto modeFor = [&](uint64_t dest) { return dest == 0 ? modes[2 + below(2)] : modes[below(4)]; };

        // Freed nodes read the position they left; the siblings of the node a deletion took out
        // are read from its free handler at times.
        std::map<uint64_t, uint32_t> freedAt;
        uint64_t siblingsReadBy = 0;
        t.OnFreeNode = [&](TLazyTreeCore*, PLazyNode n) {
            const uint64_t id = idOf(n);
            auto it = freedAt.find(id);
            if (it == freedAt.end()) return fault("free of an unexpected node " + std::to_string(id));
            if (n->Index != it->second)
                fault("freed node " + std::to_string(id) + " reads " + std::to_string(n->Index) + ", left " +
                      std::to_string(it->second));
            if (id == siblingsReadBy) checkChildren(parentOf.count(id) ? parentOf[id] : 0, "in the free handler");
        };
        auto expectFreed = [&](uint64_t top) {
            for (uint64_t n : subtree(top)) freedAt[n] = position(n);
        };

        for (int i = 0; i < 3; ++i) {
            const uint64_t p = nextId++;
            nodeOf[p] = t.AddChild(nullptr, reinterpret_cast<void*>(p));
            place(p, 0, amAddChildLast);
            for (int k = 0; k < 60; ++k) {
                const uint64_t c = nextId++;
                nodeOf[c] = t.AddChild(nodeOf[p], reinterpret_cast<void*>(c));
                place(c, p, amAddChildLast);
            }
        }
        for (int step = 0; step < 2500 && faults.empty(); ++step) {
            // An empty tree only takes a node; a big one mostly loses some.
            const size_t op = nodeOf.size() == 1 ? 5 : below(nodeOf.size() > 400 ? 4 : 12);
            last = "step " + std::to_string(step) + ", change " + std::to_string(op);
            if (op <= 1) {
                // One node (and its subtree) deleted.
                const uint64_t id = anyNode(false);
                const uint64_t parent = parentOf[id];
                expectFreed(id);
                PLazyNode n = nodeOf[id];
                const bool readSiblings = below(4) == 0;
                forget(id);
                parentOf[id] = parent;  // for the free handler
                siblingsReadBy = readSiblings ? id : 0;
                t.DeleteNode(n);
                parentOf.erase(id);
                siblingsReadBy = 0;
            } else if (op == 2) {
                // A selection deleted.
                std::vector<uint64_t> chosen;
                for (const auto& [id, n] : nodeOf)
                    if (id != 0 && below(5) == 0) chosen.push_back(id);
                std::vector<uint64_t> tops;
                for (uint64_t id : chosen) {
                    bool covered = false;
                    for (uint64_t other : chosen)
                        if (other != id && inSubtree(id, other)) covered = true;
                    if (!covered) tops.push_back(id);
                }
                for (uint64_t id : tops) expectFreed(id);
                for (uint64_t id : chosen) t.SetSelected(nodeOf[id], true);
                for (uint64_t id : tops) forget(id);
                t.DeleteSelectedNodes();
            } else if (op == 3) {
                // One node moved, within its parent or elsewhere.
                const uint64_t id = anyNode(false);
                const uint64_t dest = below(3) == 0 ? parentOf[id] : anyNode(true);
                if (dest == id || inSubtree(dest, id)) continue;
                const TLTNodeAttachMode mode = modeFor(dest);
                t.MoveTo(nodeOf[id], nodeOf[dest], mode, false);
                auto& list = kids[parentOf[id]];
                list.erase(std::find(list.begin(), list.end(), id));
                place(id, dest, mode);
            } else if (op == 4) {
                // The children of one node moved.
                const uint64_t id = anyNode(true);
                const uint64_t dest = anyNode(true);
                const TLTNodeAttachMode mode = modeFor(dest);
                const bool insert = mode == amInsertBefore || mode == amInsertAfter;
                if (kids[id].empty() || (dest == id && !insert) || (dest != id && inSubtree(dest, id))) continue;
                t.MoveTo(nodeOf[id], nodeOf[dest], mode, true);
                std::vector<uint64_t> moving = kids[id];
                kids[id].clear();
                if (mode == amAddChildFirst || mode == amInsertAfter)
                    for (auto it = moving.rbegin(); it != moving.rend(); ++it) place(*it, dest, mode);
                else
                    for (uint64_t c : moving) place(c, dest, mode);
            } else if (op <= 6) {
                // One node put in.
                const uint64_t dest = anyNode(true);
                const TLTNodeAttachMode mode = modeFor(dest);
                const uint64_t id = nextId++;
                nodeOf[id] = t.InsertNode(nodeOf[dest], mode, reinterpret_cast<void*>(id));
                place(id, dest, mode);
            } else if (op == 7) {
                // The children of one node sorted.
                const uint64_t id = anyNode(true);
                t.OnCompareNodes = byId;
                t.Sort(nodeOf[id], NoColumn, TSortDirection::sdAscending, false);
                t.OnCompareNodes = nullptr;
                std::sort(kids[id].begin(), kids[id].end());
            } else if (op == 8 && below(4) == 0) {
                // The children of one node deleted.
                const uint64_t id = anyNode(true);
                for (uint64_t c : kids[id]) expectFreed(c);
                for (uint64_t c : std::vector<uint64_t>(kids[id])) forget(c);
                t.DeleteChildren(nodeOf[id]);
            } else if (op <= 10) {
                // One index read.
                const uint64_t id = anyNode(false);
                if (nodeOf[id]->Index != position(id))
                    fault("node " + std::to_string(id) + " reads " + std::to_string(nodeOf[id]->Index) + ", at " +
                          std::to_string(position(id)));
            } else {
                // Every index read, and the tree checked.
                if (const std::string broken = CheckTreeInvariants(t); !broken.empty()) fault(broken);
                for (const auto& [id, list] : kids) checkChildren(id, "after the change");
            }
        }
        for (const auto& [id, list] : kids) checkChildren(id, "at the end");
        EXPECT_EQ(CheckTreeInvariants(t), "");
        EXPECT_EQ(faults, std::vector<std::string>{});
        t.OnFreeNode = nullptr;
    }
}

TEST(LazyTreeStructure, DefaultNodeHeightZeroStores18AndMovesTheRoot) {
    TLazyTreeCore t;
    t.SetChildCount(nullptr, 2);
    t.SetDefaultNodeHeight(30);
    EXPECT_EQ(t.RootNode()->TotalHeight, 30u + 36u);  // existing nodes keep their heights
    t.SetDefaultNodeHeight(0);
    EXPECT_EQ(t.DefaultNodeHeight(), 18u);
    t.SetDefaultNodeHeight(70000);  // a row's height is kept in 16 bits
    t.AddChild(nullptr);
    EXPECT_EQ(t.DefaultNodeHeight(), 65535u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

TEST(LazyTreeStructure, InitNodeAppliesTheAnswerAndReinitSaysSo) {
    TLazyTreeCore t;
    QList<TLazyNodeInitStates> seen;
    t.OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates& s) {
        seen << s;
        s += TLazyNodeInitState::ivsHasChildren;
        s += TLazyNodeInitState::ivsDisabled;
        s += TLazyNodeInitState::ivsFiltered;
    };
    PLazyNode n = t.AddChild(nullptr);
    t.AddChild(nullptr);
    t.ValidateNode(n, false);
    EXPECT_TRUE(n->States.Contains(vsHasChildren));
    EXPECT_TRUE(n->States.Contains(vsDisabled));
    EXPECT_EQ(t.VisibleCount(), 1u);  // the filtered node gave up its row
    EXPECT_EQ(t.RootNode()->TotalHeight, 36u);
    EXPECT_TRUE(t.ReinitNode(n, false));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[0].Contains(TLazyNodeInitState::ivsReInit));
    EXPECT_TRUE(seen[1].Contains(TLazyNodeInitState::ivsReInit));
    EXPECT_EQ(t.RootNode()->TotalHeight, 36u);  // not given up twice
    // A button without an OnInitChildren handler: no children appear and the flag stays.
    t.ValidateNode(n, true);
    EXPECT_EQ(n->ChildCount, 0u);
    EXPECT_TRUE(n->States.Contains(vsHasChildren));
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// Which nodes each initialisation walk reaches, on a tree of two top-level nodes with two children
// and one grandchild each, everything initialised once before.
TEST(LazyTreeStructure, InitialisationWalksReachTheirNodes) {
    struct Case {
        const char* name;
        std::function<void(TLazyTreeCore&)> walk;
        QStringList reached;
    };
    const Case cases[] = {
        {"ReinitNode(nil, false) reaches nothing", [](TLazyTreeCore& t) { EXPECT_TRUE(t.ReinitNode(nullptr, false)); }, {}},
        {"ReinitNode(node, false) reaches the node",
         [](TLazyTreeCore& t) { EXPECT_TRUE(t.ReinitNode(t.RootNode()->FirstChild, false)); },
         {"0"}},
        {"ReinitChildren(node, false) reaches its children",
         [](TLazyTreeCore& t) { EXPECT_TRUE(t.ReinitChildren(t.RootNode()->FirstChild, false)); },
         {"0.0", "0.1"}},
        {"ReinitNode(node, true) reaches its subtree in order",
         [](TLazyTreeCore& t) { EXPECT_TRUE(t.ReinitNode(t.RootNode()->LastChild, true)); },
         {"1", "1.0", "1.0.0", "1.1", "1.1.0"}},
        {"ReinitNode(nil, true) reaches every node",
         [](TLazyTreeCore& t) { EXPECT_TRUE(t.ReinitNode(nullptr, true)); },
         {"0", "0.0", "0.0.0", "0.1", "0.1.0", "1", "1.0", "1.0.0", "1.1", "1.1.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        for (int i = 0; i < 2; ++i) {
            PLazyNode top = t.AddChild(nullptr);
            for (int j = 0; j < 2; ++j) t.AddChild(t.AddChild(top));
        }
        t.ValidateNode(nullptr, true);
        QStringList reached;
        t.OnInitNode = [&](TLazyTreeCore* s, PLazyNode, PLazyNode n, TLazyNodeInitStates&) {
            reached << NodeName(s, n);
        };
        c.walk(t);
        EXPECT_EQ(reached, c.reached);
    }
}

TEST(LazyTreeStructure, InitRecursiveStopsAtItsLevelsAndCollapsedNodes) {
    TLazyTreeCore t;
    PLazyNode a = t.AddChild(nullptr);
    PLazyNode b = t.AddChild(a);
    PLazyNode c = t.AddChild(b);
    a->States -= vsInitialized;
    b->States -= vsInitialized;
    t.InitRecursive(nullptr, 1, false);
    EXPECT_TRUE(a->States.Contains(vsInitialized));
    EXPECT_FALSE(b->States.Contains(vsInitialized));
    t.InitRecursive(nullptr, 5, true);  // a is collapsed: nothing below it
    EXPECT_FALSE(b->States.Contains(vsInitialized));
    t.InitRecursive(a, 5, false);
    EXPECT_TRUE(c->States.Contains(vsInitialized));
}

TEST(LazyTreeStructure, TotalCountAsksEveryInitChildren) {
    TLazyTreeCore t;
    int asked = 0;
    t.OnInitNode = [](TLazyTreeCore* s, PLazyNode, PLazyNode n, TLazyNodeInitStates& st) {
        if (s->GetNodeLevel(n) < 2) st += TLazyNodeInitState::ivsHasChildren;
    };
    t.OnInitChildren = [&](TLazyTreeCore*, PLazyNode, uint32_t& count) {
        ++asked;
        count = 3;
    };
    t.SetChildCount(nullptr, 2);
    EXPECT_EQ(t.TotalCount(), 2u + 6u + 18u);
    EXPECT_EQ(asked, 2 + 6);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

TEST(LazyTreeStructure, DeletingTheOnlyChildOfAnExpandedNodeCollapsesIt) {
    TLazyTreeCore t;
    PLazyNode p = t.AddChild(nullptr);
    p->States += vsExpanded;  // expanded while it has no children yet
    PLazyNode c = t.AddChild(p);
    EXPECT_EQ(t.VisibleCount(), 2u);
    EXPECT_EQ(t.RootNode()->TotalHeight, 54u);
    t.DeleteNode(c);
    EXPECT_FALSE(p->States.Contains(vsExpanded));
    EXPECT_FALSE(p->States.Contains(vsHasChildren));
    EXPECT_EQ(t.VisibleCount(), 1u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
    t.DeleteChildren(p, true);  // no children: the flag alone
    EXPECT_FALSE(t.HasChildren(p));
}

// Fault mended: deleting the children of an expanded node that is filtered gave it back its own row.
TEST(LazyTreeStructure, DeletingChildrenOfAFilteredNodeKeepsItsRowGivenUp) {
    TLazyTreeCore t;
    t.OnInitNode = [](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates& s) {
        s += TLazyNodeInitState::ivsFiltered;
    };
    PLazyNode p = t.AddChild(nullptr);
    t.ValidateNode(p, false);
    p->States += vsExpanded;
    t.AddChild(p);
    t.AddChild(p);
    t.DeleteChildren(p, false);
    EXPECT_EQ(p->TotalHeight, 0u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// Fault mended: ResetNode on a read-only tree dropped the node's flags but kept its children counted.
TEST(LazyTreeStructure, ResetNodeOnAReadOnlyTreeDropsTheChildren) {
    EventLog log;
    TLazyTreeCore t;
    log.Attach(t);
    PLazyNode p = t.AddChild(nullptr);
    p->States += vsExpanded;
    t.AddChild(p);
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toReadOnly);
    EXPECT_TRUE(t.ResetNode(p));
    EXPECT_EQ(p->ChildCount, 0u);
    EXPECT_FALSE(p->States.Contains(vsInitialized));
    EXPECT_TRUE(t.TreeOptions().MiscOptions().Contains(TLTMiscOption::toReadOnly));
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// The reset handler is handed the node and may delete it: the reset has nothing left to clear, and
// neither the node nor its children are touched again.
TEST(LazyTreeStructure, AResetHandlerThatDeletesItsNodeEndsTheReset) {
    TLazyTreeCore t;
    PLazyNode p = t.AddChild(nullptr);
    t.AddChild(p);
    t.AddChild(p);
    PLazyNode other = t.AddChild(nullptr);
    int resets = 0;
    t.OnResetNode = [&](TLazyTreeCore* tree, PLazyNode n) {
        ++resets;
        tree->DeleteNode(n);
    };
    EXPECT_TRUE(t.ResetNode(p));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(t.RootNode()->ChildCount, 1u);
    EXPECT_EQ(t.RootNode()->FirstChild, other);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// A handler that raises while a subtree goes must not leave freed nodes linked.
TEST(LazyTreeStructure, AFreeHandlerThatRaisesLeavesTheTreeWhole) {
    TLazyTreeCore t;
    int freed = 0;
    t.OnFreeNode = [&](TLazyTreeCore*, PLazyNode n) {
        ++freed;
        if (n->Index == 1) throw std::runtime_error("meter record already released");
    };
    for (int i = 0; i < 3; ++i) {
        PLazyNode n = t.AddChild(nullptr);
        for (int j = 0; j < 3; ++j) t.AddChild(n);
    }
    t.ValidateNode(nullptr, true);
    PLazyNode first = t.RootNode()->FirstChild;
    EXPECT_THROW(t.DeleteChildren(first), std::runtime_error);
    EXPECT_EQ(first->ChildCount, 0u);
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(CheckTreeInvariants(t), "");
    EXPECT_THROW(t.Clear(), std::runtime_error);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.UpdateCount(), 0u);
    EXPECT_EQ(t.AllocatedNodeCount(), 0u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
    t.OnFreeNode = nullptr;
}

// A free handler that deleted the freed node's parent, or added a node to a list being freed, and an
// init handler that deleted a node the walk stood on, left freed nodes linked or nodes never freed;
// now the tree refuses those changes with an assertion and stays whole. An init handler may still
// give its own node children.
TEST(LazyTreeStructure, FreeAndInitHandlersCannotPullNodesFromUnderTheirWalk) {
    struct Case {
        const char* name;
        std::function<void(TLazyTreeCore&)> install;
        std::function<void(TLazyTreeCore&)> run;
        bool refused;
        bool uninitialised = false;
    };
    // Each tree: nodes a, b, c at the top, each with two children; the handler acts once.
    auto once = std::make_shared<bool>();
    auto a = [](TLazyTreeCore& t) { return t.RootNode()->FirstChild; };
    const Case cases[] = {
        {"free deletes the parent",
         [&](TLazyTreeCore& t) {
             t.OnFreeNode = [&](TLazyTreeCore* tr, PLazyNode n) {
                 if (n->Parent == a(*tr) && !std::exchange(*once, true)) tr->DeleteNode(n->Parent);
             };
         },
         [&](TLazyTreeCore& t) { t.DeleteNode(a(t)->FirstChild); }, true},
        {"free deletes a sibling still to be freed",
         [&](TLazyTreeCore& t) {
             t.OnFreeNode = [&](TLazyTreeCore* tr, PLazyNode n) {
                 if (n->Parent == tr->RootNode() && !std::exchange(*once, true)) tr->DeleteNode(a(*tr));
             };
         },
         [&](TLazyTreeCore& t) { t.Clear(); }, true},
        {"free adds to the list being freed",
         [&](TLazyTreeCore& t) {
             t.OnFreeNode = [&](TLazyTreeCore* tr, PLazyNode) {
                 if (!std::exchange(*once, true)) tr->AddChild(nullptr);
             };
         },
         [&](TLazyTreeCore& t) { t.Clear(); }, true},
        {"init deletes the parent",
         [&](TLazyTreeCore& t) {
             t.OnInitNode = [&](TLazyTreeCore* tr, PLazyNode parent, PLazyNode, TLazyNodeInitStates&) {
                 if (parent && !std::exchange(*once, true)) tr->DeleteNode(parent);
             };
         },
         [&](TLazyTreeCore& t) { t.ValidateNode(nullptr, true); }, true, true},
        {"init children clears the tree",
         [&](TLazyTreeCore& t) {
             t.OnInitChildren = [&](TLazyTreeCore* tr, PLazyNode, uint32_t& count) {
                 count = 1;
                 if (!std::exchange(*once, true)) tr->Clear();
             };
         },
         [&](TLazyTreeCore& t) { t.GetFirstChild(t.RootNode()->LastChild); }, true},
        {"init gives its own node children",
         [&](TLazyTreeCore& t) {
             t.OnInitNode = [&](TLazyTreeCore* tr, PLazyNode, PLazyNode n, TLazyNodeInitStates&) {
                 if (tr->GetNodeLevel(n) == 1 && n->ChildCount == 0) tr->SetChildCount(n, 1);
             };
         },
         [&](TLazyTreeCore& t) { t.ValidateNode(nullptr, true); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        for (int i = 0; i < 3; ++i) {
            PLazyNode n = t.AddChild(nullptr);
            for (int j = 0; j < 2; ++j) t.AddChild(n);
        }
        PLazyNode last = t.RootNode()->LastChild;
        t.DeleteChildren(last);
        t.SetHasChildren(last, true);
        t.ValidateNode(nullptr, true);
        // For the init walk, children that were never initialised.
        if (c.uninitialised)
            for (PLazyNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
                if (n->Parent != t.RootNode()) n->States -= vsInitialized;
        *once = false;
        c.install(t);
        bool refused = false;
        try {
            c.run(t);
        } catch (const ELazyTreeAssertion&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        EXPECT_EQ(t.AllocatedNodeCount(), t.RootNode()->TotalCount - 1);
        t.OnFreeNode = nullptr;
        t.OnInitNode = nullptr;
        t.OnInitChildren = nullptr;
    }
}

// A moving or moved handler that deleted the target, the moved node or the next child to move left
// the move working on freed nodes; now such a deletion is refused with an assertion and every
// node arrives.
TEST(LazyTreeStructure, MoveHandlersCannotDeleteWhatTheMoveHolds) {
    struct Case {
        const char* name;
        bool childrenOnly;
        bool inMoving;  // else in OnNodeMoved
        std::function<void(TLazyTreeCore&, PLazyNode node, PLazyNode target)> change;
    };
    const Case cases[] = {
        {"moved deletes the next child to move", true, false,
         [](TLazyTreeCore& t, PLazyNode n, PLazyNode) { t.DeleteNode(n->PrevSibling ? n->PrevSibling : n); }},
        {"moved deletes the moved node", false, false, [](TLazyTreeCore& t, PLazyNode n, PLazyNode) { t.DeleteNode(n); }},
        {"moving deletes the target", false, true,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode target) { t.DeleteNode(target); }},
        {"moving clears the tree", true, true, [](TLazyTreeCore& t, PLazyNode, PLazyNode) { t.Clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        PLazyNode source = t.AddChild(nullptr);
        for (int i = 0; i < 3; ++i) t.AddChild(source);
        PLazyNode target = t.AddChild(nullptr);
        t.AddChild(target);
        int refusals = 0;
        bool done = false;
        auto act = [&](PLazyNode n, PLazyNode to) {
            if (std::exchange(done, true)) return;
            try {
                c.change(t, n, to);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        if (c.inMoving)
            t.OnNodeMoving = [&](TLazyTreeCore*, PLazyNode n, PLazyNode to, bool&) { act(n, to); };
        else
            t.OnNodeMoved = [&](TLazyTreeCore*, PLazyNode n) { act(n, nullptr); };
        t.MoveTo(source, target, amAddChildFirst, c.childrenOnly);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(target->ChildCount, c.childrenOnly ? 4u : 2u);
        EXPECT_EQ(t.RootNode()->TotalCount, 7u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// A change handler fires while a selected node is being deleted; one that deleted that node again
// freed it twice, and one that deleted its parent freed it under the first deletion. Now the
// second deletion of the same node changes nothing, and the parent's is refused with an assertion.
TEST(LazyTreeStructure, AHandlerDeletingANodeOnItsWayOutAgain) {
    for (bool parent : {false, true}) {
        SCOPED_TRACE(parent ? "the parent" : "the node itself");
        TLazyTreeCore t;
        FakeHost host(t);
        PLazyNode p = t.AddChild(nullptr);
        PLazyNode n = t.AddChild(p);
        t.AddChild(p);
        t.AddChild(nullptr);
        t.SetSelected(n, true);
        int refusals = 0, calls = 0;
        t.OnChange = [&](TLazyTreeCore* tree, PLazyNode changed) {
            if (changed != n || ++calls > 1) return;
            try {
                tree->DeleteNode(parent ? p : n);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        t.DeleteNode(n);
        EXPECT_EQ(refusals, parent ? 1 : 0);
        EXPECT_EQ(p->ChildCount, 1u);
        EXPECT_EQ(t.RootNodeCount(), 2u);
        EXPECT_EQ(t.SelectedCount(), 0u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        EXPECT_EQ(t.AllocatedNodeCount(), t.RootNode()->TotalCount - 1);
        t.OnChange = nullptr;
    }
}

// Records the order of cache hooks and link changes.
struct CacheProbe : TLazyTreeCore {
    QStringList calls;
    PLazyNode watched = nullptr;
    QString Links() const { return watched && watched->Parent ? QStringLiteral("linked") : QStringLiteral("unlinked"); }
    bool InterruptValidation() override {
        calls << "interrupt:" + Links();
        return true;
    }
    bool InvalidateCache() override {
        calls << "invalidate:" + Links();
        return true;
    }
};

// Fault mended: InsertNode and a move inside one tree changed links with a cache build running and
// left the cache valid.
TEST(LazyTreeStructure, InsertAndMoveStopTheCacheBuildBeforeRelinking) {
    CacheProbe t;
    PLazyNode a = t.AddChild(nullptr);
    PLazyNode b = t.AddChild(nullptr);
    t.calls.clear();
    PLazyNode n = t.InsertNode(a, amInsertAfter);
    EXPECT_EQ(t.calls.mid(0, 2), QStringList({"interrupt:unlinked", "invalidate:unlinked"}));
    EXPECT_EQ(n->Parent, t.RootNode());
    t.calls.clear();
    t.watched = b;
    t.MoveTo(b, a, amAddChildLast, false);
    ASSERT_GE(t.calls.size(), 2);
    EXPECT_TRUE(t.calls.first().startsWith("interrupt"));
    EXPECT_TRUE(t.calls.contains("invalidate:linked"));
    EXPECT_EQ(b->Parent, a);
}

TEST(LazyTreeStructure, TenThousandRandomOperationsAgreeWithTheReferenceTree) {
    std::mt19937 random(59);
    std::vector<uint8_t> bytes(50000);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    testing_support::TreeOpsDriver driver;
    EXPECT_EQ(driver.Run(bytes.data(), bytes.size(), 10000), "");
    EXPECT_EQ(driver.Steps(), 10000u);
    // The nodes stand in either tree, as the moves between the two left them.
    EXPECT_GT(driver.NodeCount() + driver.OtherNodeCount(), 0u) << driver.NodeCount() << " " << driver.OtherNodeCount();
}

// The same on two tree widgets: drags between them and their clipboard join the operations.
TEST(LazyTreeStructure, RandomOperationsWithDragsAndPastesAgreeWithTheReferenceTree) {
    for (unsigned seed : {61u, 67u, 71u}) {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(30000);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        testing_support::TreeOpsDriverOf<testing_support::TreeOpsTree> driver;
        EXPECT_EQ(driver.Run(bytes.data(), bytes.size(), 5000), "") << "seed " << seed;
        EXPECT_EQ(driver.Steps(), 5000u);
    }
}

// Built bottom-up by moves (each step touches two levels), then cleared and destroyed: no walk over
// the depth may recurse.
TEST(LazyTreeStructure, AChainTwoHundredThousandLevelsDeepIsBuiltClearedAndDestroyed) {
    constexpr int kDepth = 200000;
    int freed = 0;
    {
        TLazyTreeCore t;
        t.SetNodeDataSize(8);
        t.OnFreeNode = [&](TLazyTreeCore*, PLazyNode) { ++freed; };
        PLazyNode below = nullptr;
        for (int i = 0; i < kDepth; ++i) {
            PLazyNode top = t.AddChild(nullptr);
            t.GetNodeData(top);
            if (below) t.MoveTo(below, top, amAddChildLast, false);
            below = top;
        }
        PLazyNode deepest = below;
        while (deepest->FirstChild) deepest = deepest->FirstChild;
        EXPECT_EQ(t.GetNodeLevel(deepest), uint32_t(kDepth - 1));
        EXPECT_EQ(TreeFromNode(deepest), &t);
        EXPECT_EQ(t.RootNode()->TotalCount, uint32_t(kDepth + 1));
        EXPECT_EQ(CheckTreeInvariants(t), "");
        t.InitRecursive(nullptr, 0xFFFFFFFF, false);
        EXPECT_TRUE(t.ReinitNode(nullptr, true));
        EXPECT_EQ(t.TotalCount(), uint32_t(kDepth));
        t.Clear();
        EXPECT_EQ(freed, kDepth);
        EXPECT_EQ(t.AllocatedNodeCount(), 0u);
        PLazyNode last = nullptr;
        for (int i = 0; i < 1000; ++i) last = t.AddChild(last);  // a second chain, left to the destructor
    }
    EXPECT_EQ(freed, kDepth + 999);  // each AddChild initialised its parent; the last node never was
}

}  // namespace

// Under variable node heights a new child is initialised and measured as soon as it is made. An
// init or measure handler that added a sibling to the node whose children were being made was
// overwritten by the batch's own child count and numbering: a linked child went uncounted.
TEST(LazyTreeStructure, HandlersOfNewChildrenMayAddSiblings) {
    for (const bool inMeasure : {false, true}) {
        SCOPED_TRACE(inMeasure ? "measure handler" : "init handler");
        TLazyTreeCore t;
        t.SetNodeDataSize(sizeof(void*));
        t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        PLazyNode parent = t.AddChild(nullptr);
        t.ToggleNode(parent);
        bool once = false;
        auto add = [&](TLazyTreeCore* tr, PLazyNode n) {
            if (n->Parent == parent && !std::exchange(once, true)) tr->AddChild(parent);
        };
        if (inMeasure)
            t.OnMeasureItem = [&](TLazyTreeCore* tr, TCanvas*, PLazyNode n, int&) { add(tr, n); };
        else
            t.OnInitNode = [&](TLazyTreeCore* tr, PLazyNode, PLazyNode n, TLazyNodeInitStates&) { add(tr, n); };
        t.SetChildCount(parent, 3);
        EXPECT_EQ(parent->ChildCount, 4u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        uint32_t index = 0;
        for (PLazyNode c = parent->FirstChild; c; c = c->NextSibling) EXPECT_EQ(c->Index, index++);
        // AddChild hands back the node it made, with the user data in it, not the sibling the
        // handler added after it.
        once = false;
        PLazyNode other = t.AddChild(nullptr);
        t.ToggleNode(other);
        parent = other;
        int data = 7;
        PLazyNode made = t.AddChild(other, &data);
        EXPECT_EQ(made, other->FirstChild);
        EXPECT_EQ(other->ChildCount, 2u);
        EXPECT_EQ(*static_cast<int**>(t.GetNodeData(made)), &data);
        EXPECT_EQ(*static_cast<int**>(t.GetNodeData(other->LastChild)), nullptr);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        t.OnInitNode = nullptr;
        t.OnMeasureItem = nullptr;
        t.Clear();
        EXPECT_EQ(t.AllocatedNodeCount(), 0u);
    }
}

// Moving onto a target that was never initialised initialises it first; one initialised expanded
// is expanded, and an expanded handler may delete nodes. One that deleted the node to be moved
// left the move asking about and relinking the freed node: now nothing moves.
TEST(LazyTreeStructure, MovingAfterAnExpandHandlerDeletedTheSourceMovesNothing) {
    TLazyTreeCore t;
    PLazyNode source = t.AddChild(nullptr);
    t.AddChild(source);
    PLazyNode target = t.AddChild(nullptr);
    t.AddChild(target);
    target->States -= vsInitialized;
    t.OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
        if (n == target) s += TLazyNodeInitState::ivsExpanded;
    };
    t.OnExpanded = [&](TLazyTreeCore* tr, PLazyNode n) {
        if (n == target) tr->DeleteNode(source);
    };
    int moving = 0;
    t.OnNodeMoving = [&](TLazyTreeCore*, PLazyNode, PLazyNode, bool&) { ++moving; };
    t.MoveTo(source, target, amAddChildLast, false);
    EXPECT_EQ(moving, 0);
    EXPECT_EQ(t.RootNodeCount(), 1u);
    EXPECT_EQ(target->ChildCount, 1u);
    EXPECT_TRUE(target->States.Contains(vsExpanded));
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// A node whose children are all hidden is marked so, which drops its button under auto-hidden
// buttons. Deleting the children kept the mark: a node that keeps its children on demand (or gets
// them back through HasChildren) then showed no button and could not be opened again.
TEST(LazyTreeStructure, DeletingHiddenChildrenDropsTheAllHiddenMark) {
    struct Case {
        const char* name;
        std::function<void(TLazyTreeCore&, PLazyNode)> act;
    };
    const Case cases[] = {
        {"children deleted", [](TLazyTreeCore& t, PLazyNode n) { t.DeleteChildren(n, false); }},
        {"HasChildren off and on",
         [](TLazyTreeCore& t, PLazyNode n) {
             t.SetHasChildren(n, false);
             t.SetHasChildren(n, true);
         }},
        {"freed on collapse",
         [](TLazyTreeCore& t, PLazyNode n) {
             t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + TLTAutoOption::toAutoFreeOnCollapse);
             t.ToggleNode(n);
             t.ToggleNode(n);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        PLazyNode node = t.AddChild(nullptr);
        t.SetVisible(t.AddChild(node), false);
        ASSERT_TRUE(node->States.Contains(vsAllChildrenHidden));
        c.act(t, node);
        EXPECT_EQ(node->ChildCount, 0u);
        EXPECT_TRUE(node->States.Contains(vsHasChildren));
        EXPECT_FALSE(node->States.Contains(vsAllChildrenHidden));
    }
}

// Deleting the selected nodes moves the focus off a focused one, and the focus-changed handler
// runs while the other selected nodes wait to be deleted. One that deleted a waiting node (or one
// above it) left the deletion to free it again; now such a deletion is refused with an assertion
// and every selected node goes once. Nor may it move the node going, whose siblings are numbered
// again only after the last of them went.
TEST(LazyTreeStructure, AFocusHandlerCannotDeleteSelectedNodesWaitingToGo) {
    enum class Act { DeleteWaiting, DeleteParentOfWaiting, MoveGoing };
    for (const Act act : {Act::DeleteWaiting, Act::DeleteParentOfWaiting, Act::MoveGoing}) {
        SCOPED_TRACE(int(act));
        TLazyTreeCore t;
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
        PLazyNode a = t.AddChild(nullptr);
        PLazyNode a0 = t.AddChild(a);
        PLazyNode b = t.AddChild(nullptr);
        PLazyNode c = t.AddChild(nullptr);
        t.ValidateNode(nullptr, true);
        t.SetSelected(a0, true);
        t.SetSelected(c, true);
        t.SetFocusedNode(c);
        int refusals = 0;
        t.OnFocusChanged = [&](TLazyTreeCore* tr, PLazyNode, TColumnIndex) {
            try {
                if (act == Act::MoveGoing)
                    tr->MoveTo(c, a, TLTNodeAttachMode::amAddChildLast, false);
                else
                    tr->DeleteNode(act == Act::DeleteParentOfWaiting ? a : a0);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        t.DeleteSelectedNodes();
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.RootNodeCount(), 2u);
        EXPECT_EQ(a->ChildCount, 0u);
        EXPECT_EQ(t.RootNode()->LastChild, b);
        EXPECT_EQ(t.SelectedCount(), 0u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        t.OnFocusChanged = nullptr;
    }
}

// A subtree is freed from its last node backwards; freeing the focused node moves the focus, and the
// focus handler runs while the nodes before it wait to be freed: it may delete neither them nor the
// node whose children go (refused), and every node goes once.
TEST(LazyTreeStructure, AFocusHandlerCannotDeleteNodesOfASubtreeBeingFreed) {
    struct Case {
        const char* name;
        bool childrenOnly;  // DeleteChildren, else DeleteNode
        bool parent;        // delete the parent, else the child still to go
    };
    const Case cases[] = {
        {"deleting the node, its child still to go", false, false},
        {"deleting the children, one still to go", true, false},
        {"deleting the children, their parent", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        PLazyNode a = t.AddChild(nullptr);
        for (int i = 0; i < 3; ++i) t.AddChild(a);
        PLazyNode b = t.AddChild(nullptr);
        t.ValidateNode(nullptr, true);
        PLazyNode waiting = a->FirstChild->NextSibling;
        t.SetFocusedNode(a->LastChild);
        int refusals = 0, calls = 0;
        t.OnFocusChanged = [&](TLazyTreeCore* tr, PLazyNode, TColumnIndex) {
            if (calls++ > 0) return;
            try {
                tr->DeleteNode(c.parent ? a : waiting);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        if (c.childrenOnly)
            t.DeleteChildren(a);
        else
            t.DeleteNode(a);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.RootNode()->LastChild, b);
        EXPECT_EQ(t.RootNodeCount(), c.childrenOnly ? 2u : 1u);
        if (c.childrenOnly) EXPECT_EQ(a->ChildCount, 0u);
        EXPECT_EQ(t.TotalCount(), c.childrenOnly ? 2u : 1u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        t.OnFocusChanged = nullptr;
    }
}

// With a node always selected, deleting the selected node selects a neighbour once it is freed;
// the focus handler then may delete the parent the deletion (or the shrinking of the child count)
// still tidies up after.
TEST(LazyTreeStructure, AFocusHandlerAfterADeletionMayDeleteTheParent) {
    for (const bool shrink : {false, true}) {
        SCOPED_TRACE(shrink ? "child count lowered" : "node deleted");
        TLazyTreeCore t;
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() +
                                            TLTSelectionOption::toAlwaysSelectNode);
        PLazyNode a = t.AddChild(nullptr);
        PLazyNode a0 = t.AddChild(a);
        PLazyNode a1 = t.AddChild(a);
        PLazyNode b = t.AddChild(nullptr);
        t.ValidateNode(nullptr, true);
        t.ToggleNode(a);
        t.SetSelected(a1, true);
        t.SetFocusedNode(a1);
        int calls = 0;
        t.OnFocusChanged = [&](TLazyTreeCore* tr, PLazyNode n, TColumnIndex) {
            if (n == a0 && calls++ == 0) tr->DeleteNode(a);
        };
        if (shrink)
            t.SetChildCount(a, 1);
        else
            t.DeleteNode(a1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(t.RootNodeCount(), 1u);
        EXPECT_EQ(t.RootNode()->FirstChild, b);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        t.OnFocusChanged = nullptr;
    }
}

// Deleting the children of a node with a selected child announces the selection's change before
// the structure's: the change handler may delete the node, which the structure change then no
// longer names.
TEST(LazyTreeStructure, AChangeHandlerAfterDeletingChildrenMayDeleteTheNode) {
    TLazyTreeCore t;
    PLazyNode a = t.AddChild(nullptr);
    t.AddChild(a);
    PLazyNode a1 = t.AddChild(a);
    PLazyNode b = t.AddChild(nullptr);
    t.ValidateNode(nullptr, true);
    t.ToggleNode(a);
    t.SetSelected(a1, true);
    int changes = 0;
    t.OnChange = [&](TLazyTreeCore* tr, PLazyNode) {
        if (changes++ == 0) tr->DeleteNode(a);
    };
    std::vector<PLazyNode> announced;
    std::vector<uint32_t> levels;
    t.OnStructureChange = [&](TLazyTreeCore* tr, PLazyNode n, TChangeReason) {
        // A node announced is still there: its level is read.
        announced.push_back(n);
        if (n) levels.push_back(tr->GetNodeLevel(n));
    };
    t.DeleteChildren(a);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(std::count(announced.begin(), announced.end(), a), 0);
    EXPECT_EQ(t.RootNodeCount(), 1u);
    EXPECT_EQ(t.RootNode()->FirstChild, b);
    EXPECT_EQ(CheckTreeInvariants(t), "");
    t.OnChange = nullptr;
    t.OnStructureChange = nullptr;
}

// A child added announces the pending structure change through the state notice, whose handler
// deletes the parent (and the new child with it), alone or inside the program's update: nothing is
// handed back, the parent is not touched again, and the change is announced naming no freed node.
TEST(LazyTreeStructure, AStateHandlerThatDeletesTheParentOfANewChildAddsNothing) {
    for (const bool inUpdate : {false, true}) {
        SCOPED_TRACE(inUpdate ? "inside an update" : "alone");
        TLazyTreeCore t;
        PLazyNode p = t.AddChild(nullptr);
        PLazyNode other = t.AddChild(nullptr);
        t.ValidateNode(nullptr, true);
        std::vector<PLazyNode> announced;
        t.OnStructureChange = [&](TLazyTreeCore*, PLazyNode n, TChangeReason) { announced.push_back(n); };
        bool deleted = false;
        t.OnStateChange = [&](TLazyTreeCore* tree, TLazyTreeStates enter, TLazyTreeStates) {
            if (enter.Contains(TLazyTreeState::tsStructureChangePending) && !std::exchange(deleted, true))
                tree->DeleteNode(p);
        };
        if (inUpdate) EXPECT_TRUE(t.BeginUpdate());
        EXPECT_EQ(t.AddChild(p), nullptr);
        if (inUpdate) t.EndUpdate();
        t.OnStateChange = nullptr;
        t.OnStructureChange = nullptr;
        EXPECT_TRUE(deleted);
        EXPECT_EQ(t.RootNodeCount(), 1u);
        EXPECT_EQ(t.RootNode()->FirstChild, other);
        EXPECT_FALSE(announced.empty());
        EXPECT_EQ(std::count(announced.begin(), announced.end(), p), 0);
        EXPECT_FALSE(t.TreeStates().Contains(TLazyTreeState::tsStructureChangePending));
        EXPECT_EQ(t.UpdateCount(), 0u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}
