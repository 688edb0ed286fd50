// Node records, node data, the hidden root and the node blocks.
#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <stdexcept>
#include <vector>

#include "EventLog.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;

namespace {

// Counts references and releases of an interface a node holds.
struct CountedInterface final : IInterface {
    // Back at 0 once as many references were given back as were taken.
    int refs = 0;
    // Kept beside refs because a balance of 0 can't tell one reference given back from three.
    int releases = 0;
    void AddRef() override { ++refs; }
    void Release() override {
        --refs;
        ++releases;
    }
};

// Turns a throw into text that a case can compare. A call that fails to throw gives "no
// exception", which shows up as a plain mismatch against the expected message.
QString Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no exception");
}

// One row of the table: run builds its own tree and boils the outcome down to a text, which must
// equal expected. Conditions are printed as 1 or 0.
struct NodeCase {
    const char* name;
    std::function<QString()> run;
    QString expected;
};

const NodeCase kNodeCases[] = {
    {"NodeDataSize below -1 stores -1",
     [] {
         TLazyTreeCore t;
         // The size goes to 8 first because a new tree already stands at -1; without this the case
         // would hold even if -5 were ignored.
         t.SetNodeDataSize(8);
         t.SetNodeDataSize(-5);
         return QString::number(t.NodeDataSize());
     },
     "-1"},
    {"setting the same NodeDataSize again keeps the nodes",
     [] {
         EventLog log;  // outlives the tree, which frees its nodes when it goes
         TLazyTreeCore t;
         log.Attach(t);
         t.SetNodeDataSize(8);
         // Initialised on purpose: a node never initialised goes without an announcement, so a
         // rebuild by the second call would leave no FreeNode in the log.
         t.ValidateNode(t.AddChild(nullptr), false);
         // Drops what building the tree logged. The expected text "1 " is the node count, a space
         // and an empty event list.
         log.events.clear();
         t.SetNodeDataSize(8);
         return QString::number(t.RootNodeCount()) + u' ' + log.events.join(u',');
     },
     "1 "},
    {"NodeDataSize -1 without a handler becomes 4 at the first node",
     [] {
         TLazyTreeCore t;
         // Read before the first node exists, since making that node is what replaces -1 by 4.
         const int before = t.NodeDataSize();
         t.AddChild(nullptr);
         // The block size follows from the record's 72 bytes plus 4 of user data: 76, rounded up
         // to a multiple of eight, is 80.
         return QStringLiteral("%1 %2 %3").arg(before).arg(t.NodeDataSize()).arg(t.NodeBlockSize());
     },
     "-1 4 80"},
    {"the size handler answers once, for every node",
     [] {
         TLazyTreeCore t;
         int asked = 0;
         t.OnGetNodeDataSize = [&](TLazyTreeCore*, int& size) {
             ++asked;
             size = 24;
         };
         // Nodes come both in bulk and singly, so either way of making them would raise the count
         // if it asked the handler again.
         t.SetChildCount(nullptr, 3);
         t.AddChild(nullptr);
         return QStringLiteral("%1 %2").arg(asked).arg(t.NodeDataSize());
     },
     "1 24"},
    {"8 -> 16 frees only initialised or touched nodes and leaves fresh ones",
     [] {
         EventLog log;  // outlives the tree, which frees its nodes when it goes
         TLazyTreeCore t;
         log.Attach(t);
         t.SetNodeDataSize(8);
         PLazyNode a = t.AddChild(nullptr);
         PLazyNode b = t.AddChild(nullptr);
         // The third node is neither initialised nor read, so it must be missing from the
         // announcements while still counting among the three nodes afterwards.
         t.AddChild(nullptr);
         t.ValidateNode(a, false);
         // Called only for its effect: handing out the data marks the node as touched, which is
         // enough to have it announced although it was never initialised.
         t.GetNodeData(b);
         log.events.clear();
         t.SetNodeDataSize(16);
         // Only FreeNode entries are compared, as clearing and refilling the tree may log other
         // events too. The expected order runs from the last node back to the first.
         QStringList frees = log.events.filter(QStringLiteral("FreeNode"));
         int initialised = 0;
         // Walks the remade nodes through their links, which initialises nothing, so the expected
         // 0 shows that a's initialised state did not carry over to its new block.
         for (PLazyNode n = t.RootNode()->FirstChild; n; n = n->NextSibling)
             initialised += n->States.Contains(vsInitialized) ? 1 : 0;
         return frees.join(u',') +
                QStringLiteral(" %1 %2 %3").arg(t.RootNodeCount()).arg(initialised).arg(t.NodeDataSize());
     },
     "FreeNode(1),FreeNode(0) 3 0 16"},
    {"a node never initialised and never asked for its data is freed silently",
     [] {
         EventLog log;  // outlives the tree, which frees its nodes when it goes
         TLazyTreeCore t;
         log.Attach(t);
         t.SetNodeDataSize(8);
         t.DeleteNode(t.AddChild(nullptr));
         return log.events.filter(QStringLiteral("FreeNode")).join(u',');
     },
     ""},
    {"GetNodeData of nil and of the root is nil",
     [] {
         TLazyTreeCore t;
         t.SetNodeDataSize(8);
         return QStringLiteral("%1 %2")
             .arg(t.GetNodeData(nullptr) == nullptr)
             .arg(t.GetNodeData(t.RootNode()) == nullptr);
     },
     "1 1"},
    {"GetNodeData with NodeDataSize 0 fails for nil",
     [] {
         TLazyTreeCore t;
         t.SetNodeDataSize(0);
         // With size 8 the same call returns nil quietly; with size 0 it throws, so the size is
         // checked before the node is looked at.
         return Message([&] { t.GetNodeData(nullptr); });
     },
     "NodeDataSize not initialized."},
    {"GetNodeData with NodeDataSize 0 fails for the root",
     [] {
         TLazyTreeCore t;
         t.SetNodeDataSize(0);
         return Message([&] { t.GetNodeData(t.RootNode()); });
     },
     "NodeDataSize not initialized."},
    {"user data needs a pointer's room",
     [] {
         TLazyTreeCore t;
         // Four bytes are fewer than a 64-bit pointer needs, so storing one has to be refused.
         t.SetNodeDataSize(4);
         PLazyNode n = t.AddChild(nullptr);
         int x = 0;
         return Message([&] { t.SetNodeData(n, &x); });
     },
     "TLazyTreeCore: Cannot set initial user data because there is not enough user data space allocated."},
    {"AddChild with user data and NodeDataSize 3 fails after the node was added",
     [] {
         TLazyTreeCore t;
         t.SetNodeDataSize(3);
         int x = 0;
         const QString m = Message([&] { t.AddChild(nullptr, static_cast<void*>(&x)); });
         // The count is read after the failed call: the 1 shows that the node stays in the tree
         // although its data was refused.
         return QString::number(t.RootNodeCount()) + u' ' + m;
     },
     "1 TLazyTreeCore: Cannot set initial user data because there is not enough user data space allocated."},
    // Fault mended: an interface was stored without a size check, over whatever follows a smaller
    // user-data area; and a refused AddChild kept the reference it had taken.
    {"an interface needs a pointer's room too and a refused add takes no reference",
     [] {
         // Declared before the tree so that it outlives it; a tree gives back the references its
         // nodes hold when it goes.
         CountedInterface i;
         TLazyTreeCore t;
         t.SetNodeDataSize(4);
         PLazyNode n = t.AddChild(nullptr);
         const QString set = Message([&] { t.SetNodeData(n, static_cast<IInterface*>(&i)); });
         const QString add = Message([&] { t.AddChild(nullptr, static_cast<IInterface*>(&i)); });
         // The leading 1 says both calls fail with the same text, and the 0 that neither left a
         // reference behind.
         return QStringLiteral("%1 %2 %3").arg(set == add).arg(i.refs).arg(set);
     },
     "1 0 TLazyTreeCore: Cannot set initial user data because there is not enough user data space allocated."},
    {"an interface held by a node is released exactly once",
     [] {
         CountedInterface i;
         {
             // The inner block ends the tree before the counts are read, so the reference of the
             // remaining node is included.
             TLazyTreeCore t;
             t.SetNodeDataSize(8);
             // Traced as refs/releases: this add gives 1/0, the first SetNodeData 2/0, the second
             // 2/1, the root changes nothing, deleting the first node gives 1/2 and the end of the
             // tree 0/3.
             t.AddChild(nullptr, static_cast<IInterface*>(&i));
             PLazyNode n = t.AddChild(nullptr);
             t.SetNodeData(n, static_cast<IInterface*>(&i));
             t.SetNodeData(n, static_cast<IInterface*>(&i));             // the reference it held goes back first
             t.SetNodeData(t.RootNode(), static_cast<IInterface*>(&i));  // the root has no user data
             t.DeleteNode(t.RootNode()->FirstChild);
         }
         return QStringLiteral("%1 %2").arg(i.refs).arg(i.releases);
     },
     "0 3"},
    {"GetNodeLevel of nil, root, top level, child, grandchild",
     [] {
         TLazyTreeCore t;
         PLazyNode top = t.AddChild(nullptr);
         PLazyNode child = t.AddChild(top);
         PLazyNode grand = t.AddChild(child);
         // Nil, the hidden root and a top-level node share level 0, so the level alone can't tell
         // them apart.
         return QStringLiteral("%1 %2 %3 %4 %5")
             .arg(t.GetNodeLevel(nullptr))
             .arg(t.GetNodeLevel(t.RootNode()))
             .arg(t.GetNodeLevel(top))
             .arg(t.GetNodeLevel(child))
             .arg(t.GetNodeLevel(grand));
     },
     "0 0 0 1 2"},
    {"TreeFromNode of the root and of a deep node is the tree",
     [] {
         TLazyTreeCore t;
         PLazyNode deep = t.AddChild(t.AddChild(nullptr));
         return QStringLiteral("%1 %2").arg(TreeFromNode(t.RootNode()) == &t).arg(TreeFromNode(deep) == &t);
     },
     "1 1"},
    {"TreeFromNode of nil fails", [] { return Message([] { TreeFromNode(nullptr); }); }, "Node must not be nil."},
    {"VerticalAlignment 200 stores 100",
     [] {
         TLazyTreeCore t;
         PLazyNode n = t.AddChild(nullptr);
         const int fresh = t.VerticalAlignment(n);
         t.SetVerticalAlignment(n, 200);
         // A fresh node reads 50, and 200 is cut to the upper limit of 100 rather than refused.
         return QStringLiteral("%1 %2").arg(fresh).arg(t.VerticalAlignment(n));
     },
     "50 100"},
    {"root TotalCount after three nodes with two children each",
     [] {
         TLazyTreeCore t;
         for (int i = 0; i < 3; ++i) {
             PLazyNode n = t.AddChild(nullptr);
             t.AddChild(n);
             t.AddChild(n);
         }
         // Three nodes with two children each make 9. The root's own TotalCount includes the root
         // itself, hence 10, while the tree's TotalCount leaves it out.
         return QStringLiteral("%1 %2").arg(t.RootNode()->TotalCount).arg(t.TotalCount());
     },
     "10 9"},
    {"the hidden root's fields",
     [] {
         TLazyTreeCore t;
         PLazyNode r = t.RootNode();
         // Compares the whole set, so one state too many fails just as one missing does.
         const bool states = r->States == TLazyNodeStates{vsInitialized, vsExpanded, vsHasChildren, vsVisible};
         // The root's sibling links point back at itself, so a walk that starts at the root and
         // follows NextSibling never meets a null.
         return QStringLiteral("%1 %2 %3 %4 %5 %6")
             .arg(states)
             .arg(r->TotalCount)
             .arg(r->NodeHeight)
             .arg(r->TotalHeight)
             .arg(r->Align)
             .arg(r->NextSibling == r && r->PrevSibling == r);
     },
     "1 1 18 18 50 1"},
    {"a new node has only vsVisible, height 18 and alignment 50",
     [] {
         TLazyTreeCore t;
         PLazyNode n = t.AddChild(nullptr);
         // vsInitialized is absent: adding a node does not initialise it, that waits until
         // something asks for it.
         return QStringLiteral("%1 %2 %3 %4 %5")
             .arg(n->States == TLazyNodeStates{vsVisible})
             .arg(n->NodeHeight)
             .arg(n->TotalHeight)
             .arg(n->Align)
             .arg(static_cast<int>(n->CheckType));
     },
     "1 18 18 50 0"},
    // A read-only tree cannot clear, so it cannot re-make its blocks: the size stays.
    {"NodeDataSize change on a read-only tree with nodes is ignored",
     [] {
         TLazyTreeCore t;
         t.SetNodeDataSize(8);
         t.AddChild(nullptr);
         // Added to the present options, so the others stay as they were.
         t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toReadOnly);
         t.SetNodeDataSize(64);
         // Had the change gone through, the block would be 72 + 64 = 136 bytes; 80 is still 72 +
         // 8, in step with the reported size.
         return QStringLiteral("%1 %2 %3").arg(t.NodeDataSize()).arg(t.RootNodeCount()).arg(t.NodeBlockSize());
     },
     "8 1 80"},
};

class NodeCases : public ::testing::TestWithParam<NodeCase> {};

// One test body serves the whole table; the case name goes into the failure message in its
// readable form.
TEST_P(NodeCases, Holds) {
    const NodeCase& c = GetParam();
    EXPECT_EQ(c.run(), c.expected) << c.name;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
// "NodeDataSize below -1 stores -1" becomes "NodeDataSize_below__1_stores__1", so two cases must
// differ in more than punctuation.
INSTANTIATE_TEST_SUITE_P(LazyTreeNodes, NodeCases, ::testing::ValuesIn(kNodeCases), [](const auto& info) {
    std::string n;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// A user-data record with owning members, counted.
struct Tracked {
    // Static, so the counts run on from one test to the next; a test has to reset both before it
    // makes its first record.
    static inline int constructed = 0;
    static inline int destroyed = 0;
    QString Caption;
    bool Check = false;
    Tracked() { ++constructed; }
    ~Tracked() { ++destroyed; }
};

TEST(LazyTreeNodeData, TypedRecordsAreMadeAndDestroyedWithTheirBlocks) {
    Tracked::constructed = Tracked::destroyed = 0;
    {
        TLazyTreeCore t;
        t.SetNodeDataType<Tracked>();
        EXPECT_EQ(t.NodeDataSize(), int(sizeof(Tracked)));
        QStringList freed;
        // Reads the caption inside the handler, which works only if the record is destroyed after
        // the announcement and not before it.
        t.OnFreeNode = [&](TLazyTreeCore* s, PLazyNode n) { freed << s->GetNodeData<Tracked>(n)->Caption; };
        PLazyNode a = t.AddChild(nullptr);
        t.SetChildCount(a, 100);  // made in bulk, without an event
        for (PLazyNode n = a->FirstChild; n; n = n->NextSibling)
            t.GetNodeData<Tracked>(n)->Caption = QStringLiteral("meter %1").arg(n->Index);
        // The parent's record counts too, 1 + 100: records are constructed when their block is
        // made, not when the data is first asked for.
        EXPECT_EQ(Tracked::constructed, 101);
        t.Clear();
        // Destruction does not depend on announcements: the silent parent's record is destroyed
        // along with the 100 announced ones.
        EXPECT_EQ(Tracked::destroyed, 101);
        ASSERT_EQ(freed.size(), 100);  // the parent was never touched
        // Siblings are freed from the last to the first, so index 99 is announced first.
        EXPECT_EQ(freed.first(), QStringLiteral("meter 99"));

        t.SetChildCount(nullptr, 5);
        t.GetNodeData<Tracked>(t.RootNode()->FirstChild)->Caption = QStringLiteral("kept until the size changes");
        t.SetNodeDataSize(64);  // another size: the typed records go, the nodes come back plain
        // Five new typed nodes bring 101 to 106. The size change destroys those five and
        // constructs none, since a bare size carries no type.
        EXPECT_EQ(Tracked::constructed, 106);
        EXPECT_EQ(Tracked::destroyed, 106);
        EXPECT_EQ(t.RootNodeCount(), 5u);

        t.SetNodeDataType<Tracked>();
        t.SetChildCount(nullptr, 7);
        // The difference is the number of live records: one for each of the seven nodes, whether
        // it was remade by the type change or added by the new count.
        EXPECT_EQ(Tracked::constructed - Tracked::destroyed, 7);
    }
    EXPECT_EQ(Tracked::constructed, Tracked::destroyed);
}

// A tree class that reserves an internal area, as the string tree does for its width cache.
struct WithInternalArea : TLazyTreeCore {
    uint32_t offset;
    // Reserved in the constructor because an area can't be added once a node exists.
    WithInternalArea() { offset = AllocateInternalDataArea(4); }
    uint32_t* Area(PLazyNode n) { return static_cast<uint32_t*>(InternalData(n, offset)); }
    // Gives the test a way to ask for another area too late and draw the refusal.
    void ReserveMore() { AllocateInternalDataArea(2); }
};

TEST(LazyTreeNodeData, InternalAreasFollowTheUserDataAndAreReservedBeforeTheFirstNode) {
    WithInternalArea t;
    t.SetNodeDataSize(8);
    // The offset was handed out before the data size was set, so it can't include the 8 bytes of
    // user data; InternalData has to add them, as the address check below confirms.
    EXPECT_EQ(t.offset, 72u);
    PLazyNode n = t.AddChild(nullptr);
    EXPECT_EQ(reinterpret_cast<std::byte*>(t.Area(n)), n->Data() + 8);
    EXPECT_EQ(*t.Area(n), 0u);                         // zero-filled
    // The parts add up to 84 bytes, and 4 of padding bring the block to 88.
    EXPECT_EQ(t.NodeBlockSize(), 72u + 8u + 4u + 4u);  // rounded to eight for the next block
    // The hidden root has no internal area, so a caller must be ready for nil.
    EXPECT_EQ(t.Area(t.RootNode()), nullptr);
    EXPECT_EQ(Message([&] { t.ReserveMore(); }),
              QStringLiteral("Internal data allocation must be done before any node is created."));
}

TEST(LazyTreeNodeData, CheckStateHelperFollowsItsTable) {
    using enum TCheckState;
    // s is the state put in; the other fields are what each helper must return for it.
    struct Row {
        TCheckState s, pressed, unpressed, enabled, toggled;
        bool disabled, checked;
    };
    // Disabled states ignore pressing, releasing and toggling, and only enabling moves them, to
    // the normal state of the same kind. Toggling keeps a pressed state pressed and turns mixed
    // into checked. Mixed does not count as checked, while checked and disabled does.
    const Row rows[] = {
        {csUncheckedNormal, csUncheckedPressed, csUncheckedNormal, csUncheckedNormal, csCheckedNormal, false, false},
        {csUncheckedPressed, csUncheckedPressed, csUncheckedNormal, csUncheckedPressed, csCheckedPressed, false, false},
        {csCheckedNormal, csCheckedPressed, csCheckedNormal, csCheckedNormal, csUncheckedNormal, false, true},
        {csCheckedPressed, csCheckedPressed, csCheckedNormal, csCheckedPressed, csUncheckedPressed, false, true},
        {csMixedNormal, csMixedPressed, csMixedNormal, csMixedNormal, csCheckedNormal, false, false},
        {csMixedPressed, csMixedPressed, csMixedNormal, csMixedPressed, csCheckedPressed, false, false},
        {csUncheckedDisabled, csUncheckedDisabled, csUncheckedDisabled, csUncheckedNormal, csUncheckedDisabled, true,
         false},
        {csCheckedDisabled, csCheckedDisabled, csCheckedDisabled, csCheckedNormal, csCheckedDisabled, true, true},
        {csMixedDisabled, csMixedDisabled, csMixedDisabled, csMixedNormal, csMixedDisabled, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.s));
        EXPECT_EQ(TCheckStateHelper::GetPressed(r.s), r.pressed);
        EXPECT_EQ(TCheckStateHelper::GetUnpressed(r.s), r.unpressed);
        EXPECT_EQ(TCheckStateHelper::GetEnabled(r.s), r.enabled);
        EXPECT_EQ(TCheckStateHelper::GetToggled(r.s), r.toggled);
        EXPECT_EQ(TCheckStateHelper::IsDisabled(r.s), r.disabled);
        EXPECT_EQ(TCheckStateHelper::IsChecked(r.s), r.checked);
    }
}

// What the Scan & Decode window does: size 8, a record per node, check boxes written in OnInitNode.
TEST(LazyTreeNodeData, HandlersWriteCheckTypeAndStateIntoTheRecord) {
    TLazyTreeCore t;
    t.SetNodeDataSize(8);
    t.OnInitNode = [](TLazyTreeCore* s, PLazyNode parent, PLazyNode n, TLazyNodeInitStates&) {
        n->CheckType = TCheckType::ctCheckBox;
        // The parent arrives as nil for a top-level node, which is how the handler tells a device
        // from a variable.
        n->CheckState = parent ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal;
        // The node is already linked when the handler runs, so its level can be asked for here.
        EXPECT_EQ(s->GetNodeLevel(n), parent ? 1u : 0u);
    };
    PLazyNode device = t.AddChild(nullptr);
    PLazyNode variable = t.AddChild(device);  // initialises the device
    // Adding initialised only the parent; without this call the handler would not yet have written
    // the variable's check type.
    t.ValidateNode(variable, false);
    EXPECT_EQ(t.CheckType(device), TCheckType::ctCheckBox);
    EXPECT_EQ(t.CheckState(device), TCheckState::csCheckedNormal);
    EXPECT_EQ(t.CheckState(variable), TCheckState::csUncheckedNormal);
    EXPECT_EQ(t.NodeParent(variable), device);
    // A top-level node reports nil as its parent, not the hidden root.
    EXPECT_EQ(t.NodeParent(device), nullptr);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

}  // namespace

// A data size change clears the tree; where the clearing is refused (a handler of a walk that holds
// nodes), the size stays that of the blocks the nodes have.
TEST(LazyTreeNodeData, ARefusedSizeChangeKeepsTheSizeOfTheBlocks) {
    TLazyTreeCore t;
    t.SetNodeDataSize(4);
    t.SetRootNodeCount(3);
    bool armed = true;
    t.OnInitNode = [&](TLazyTreeCore* s, PLazyNode, PLazyNode, TLazyNodeInitStates&) {
        if (!armed) return;
        // Disarmed before the call because the call throws and nothing after it would run.
        armed = false;
        s->SetNodeDataSize(64);
    };
    // GetFirst initialises the node it returns, so the handler tries the size change in the middle
    // of the walk, and the refusal travels out through GetFirst to here.
    EXPECT_THROW(t.GetFirst(), ELazyTreeAssertion);
    // Proves that the handler really ran and the throw came from its attempt.
    EXPECT_FALSE(armed);
    EXPECT_EQ(t.NodeDataSize(), 4);
    EXPECT_EQ(t.RootNodeCount(), 3u);
    // The blocks hold what the size says.
    for (PLazyNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
        std::memset(t.GetNodeData(n), 0x5A, size_t(t.NodeDataSize()));
}

// A handler that raises while a size change clears the tree leaves the size that of the blocks the
// remaining nodes have: the user data of each node as the size says is its own, no neighbour's record.
TEST(LazyTreeNodeData, ASizeChangeAHandlerBreaksOffKeepsTheSizeOfTheBlocks) {
    enum class Raises { Updating, StateChange, FreeNode };
    for (const Raises raises : {Raises::Updating, Raises::StateChange, Raises::FreeNode}) {
        SCOPED_TRACE(int(raises));
        // Declared before the tree, like raise below, because the tree's handlers still use both
        // while it is being destroyed.
        bool armed = true;
        auto raise = [&] {
            if (!armed) return;
            // Raises once only, so the calls that follow, including those made while the tree
            // goes, run undisturbed.
            armed = false;
            throw std::runtime_error("handler");
        };
        TLazyTreeCore t;
        t.SetNodeDataSize(4);
        t.SetRootNodeCount(3);
        // The empty walk is there for its effect: it initialises the three nodes. Untouched nodes
        // would go silently and the FreeNode round would never raise.
        for (PLazyNode n = t.GetFirst(); n; n = t.GetNext(n)) {
        }
        t.OnUpdating = [&](TLazyTreeCore*, TLTUpdateState s) {
            // Limited to usBegin so that the throw comes as the update bracket opens.
            if (raises == Raises::Updating && s == TLTUpdateState::usBegin) raise();
        };
        t.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
            if (raises == Raises::StateChange && enter.Contains(TLazyTreeState::tsUpdating)) raise();
        };
        t.OnFreeNode = [&](TLazyTreeCore*, PLazyNode) {
            if (raises == Raises::FreeNode) raise();
        };
        EXPECT_THROW(t.SetNodeDataSize(64), std::runtime_error);
        EXPECT_FALSE(armed);
        // Whichever nodes are left get exactly as many bytes written as the size claims. A size of
        // 64 over blocks made for 4 would run into the neighbouring records and spoil them for the
        // check that follows.
        for (PLazyNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
            std::memset(t.GetNodeData(n), 0x5A, size_t(t.NodeDataSize()));
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// A tree goes whole whatever its handlers raise while it goes: every node is freed, its typed record
// destroyed and OnFreeNode told of each initialised one, also when the clearing's update bracket raises.
TEST(LazyTreeNodeData, ATreeGoesWholeWhateverItsHandlersRaise) {
    enum class Raises { Updating, StateChange, FreeNode };
    for (const Raises raises : {Raises::Updating, Raises::StateChange, Raises::FreeNode}) {
        SCOPED_TRACE(int(raises));
        Tracked::constructed = Tracked::destroyed = 0;
        // Lives outside the inner block, since the nodes are freed at its end and counted after
        // it.
        int freed = 0;
        {
            TLazyTreeCore t;
            t.SetNodeDataType<Tracked>();
            t.SetRootNodeCount(3);
            for (PLazyNode n = t.GetFirst(); n; n = t.GetNext(n)) {
            }
            // Unlike in the test above, these handlers raise on every call, so the destruction has
            // to get past repeated failures and let none of them out.
            t.OnUpdating = [&](TLazyTreeCore*, TLTUpdateState) {
                if (raises == Raises::Updating) throw std::runtime_error("handler");
            };
            t.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates) {
                if (raises == Raises::StateChange) throw std::runtime_error("handler");
            };
            t.OnFreeNode = [&](TLazyTreeCore*, PLazyNode) {
                // Counted before the throw, so that a raising call is counted as well.
                ++freed;
                if (raises == Raises::FreeNode) throw std::runtime_error("handler");
            };
        }
        EXPECT_EQ(Tracked::constructed, 3);
        EXPECT_EQ(Tracked::destroyed, 3);
        // Three nodes, three announcements: a raise for one node neither skips the next nor has
        // the same one announced twice.
        EXPECT_EQ(freed, 3);
    }
}

// A free handler may walk the list its node is leaving while the children of a node go: the list
// it walks holds only the children not freed yet, and its count says so.
TEST(LazyTreeNodeData, AFreeHandlerWalkingTheParentsChildrenMeetsOnlyThoseNotFreedYet) {
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the parent deleted" : "its children deleted");
        TLazyTreeCore t;
        t.SetNodeDataSize(4);
        PLazyNode parent = t.AddChild(nullptr);
        // Adding a grandchild initialises the child above it, so the four children will be
        // announced; the grandchildren stay uninitialised and go silently.
        for (int i = 0; i < 4; ++i) t.AddChild(t.AddChild(parent));
        std::vector<int> seen;
        t.OnFreeNode = [&](TLazyTreeCore* s, PLazyNode n) {
            // Passes over the parent itself, which is announced too when it is deleted whole.
            if (n->Parent != parent) return;
            int walked = 0;
            // The NoInit walk changes no node's state while the list is being taken apart.
            for (PLazyNode c = s->GetFirstChildNoInit(parent); c; c = s->GetNextSiblingNoInit(c)) {
                // The node must be unlinked before it is announced, or the walk would meet it
                // here.
                EXPECT_NE(c, n);
                ++walked;
            }
            EXPECT_EQ(uint32_t(walked), parent->ChildCount);
            seen.push_back(walked);
        };
        if (whole)
            t.DeleteNode(parent);
        else
            t.DeleteChildren(parent);
        // The last of the four children goes first and leaves 3 in the list; the first child goes
        // last and leaves 0.
        EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0}));
        // seen is declared after the tree and so goes before it; the handler must not be called
        // while the tree frees what is left.
        t.OnFreeNode = nullptr;
    }
}
