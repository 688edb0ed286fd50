// Check-box logic and the selection: propagation, radio buttons, the next-state table; the selection
// array against a model, its events, the change delay and the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <utility>

#include "FakeHost.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TCheckState;
using enum TCheckType;
using enum TLTSelectionOption;
using enum TLTAutoOption;
using enum TLazyNodeState;
using enum TLazyTreeState;

namespace {

// A tree with tri-state tracking that logs the check events as "Checking(i)"/"Checked(i)" by the
// node's path of indexes ("p" for the parent, "0", "1", ... for its children).
struct CheckTree {
    TLazyTreeCore tree;
    QStringList log;
    PLazyNode parent = nullptr;
    std::vector<PLazyNode> kids;
    std::function<bool(PLazyNode)> refuse = [](PLazyNode) { return false; };

    explicit CheckTree(std::vector<TCheckState> childStates, TCheckType childType = ctCheckBox) {
        tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() + toAutoTristateTracking);
        parent = tree.AddChild(nullptr);
        parent->CheckType = ctTriStateCheckBox;
        for (TCheckState s : childStates) {
            PLazyNode k = tree.AddChild(parent);
            k->CheckType = childType;
            k->CheckState = s;
            kids.push_back(k);
        }
        tree.ValidateNode(nullptr, true);
        tree.OnChecking = [this](TLazyTreeCore*, PLazyNode n, TCheckState&, bool& allowed) {
            log << QStringLiteral("Checking(%1)").arg(Name(n));
            if (refuse(n)) allowed = false;
        };
        tree.OnChecked = [this](TLazyTreeCore*, PLazyNode n) { log << QStringLiteral("Checked(%1)").arg(Name(n)); };
    }
    QString Name(PLazyNode n) const { return n == parent ? QStringLiteral("p") : QString::number(n->Index); }
};

}  // namespace

TEST(LazyTreeCheck, CheckingATriStateParentChecksEachChildThenItself) {
    CheckTree t({csUncheckedNormal, csUncheckedNormal, csUncheckedNormal});
    t.tree.SetCheckState(t.parent, csCheckedNormal);
    EXPECT_EQ(t.log, QStringList({"Checking(p)", "Checking(0)", "Checked(0)", "Checking(1)", "Checked(1)",
                                  "Checking(2)", "Checked(2)", "Checked(p)"}));
    for (PLazyNode k : t.kids) EXPECT_EQ(k->CheckState, csCheckedNormal);
    EXPECT_EQ(t.parent->CheckState, csCheckedNormal);
    EXPECT_FALSE(t.tree.TreeStates().Contains(tsCheckPropagation));
}

// A checking or checked handler that deleted the node being checked, its parent or a sibling the
// propagation had still to visit left the propagation on freed nodes; now the deletion is refused
// with an assertion and every box ends as the click decided.
TEST(LazyTreeCheck, CheckHandlersCannotDeleteNodesDuringThePropagation) {
    struct Case {
        const char* name;
        bool inChecking;  // else in OnChecked
        int victim;       // -1: the parent, 0..2: a child
    };
    const Case cases[] = {
        {"checked of the first child deletes the next one", false, 1},
        {"checked of the first child deletes the parent", false, -1},
        {"checking of the first child deletes itself", true, 0},
        {"checked of the first child deletes itself", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckTree t({csUncheckedNormal, csUncheckedNormal, csUncheckedNormal});
        int refusals = 0;
        bool done = false;
        auto act = [&](PLazyNode n) {
            if (n != t.kids[0] || std::exchange(done, true)) return;
            try {
                t.tree.DeleteNode(c.victim < 0 ? t.parent : t.kids[size_t(c.victim)]);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        if (c.inChecking)
            t.tree.OnChecking = [&](TLazyTreeCore*, PLazyNode n, TCheckState&, bool&) { act(n); };
        else
            t.tree.OnChecked = [&](TLazyTreeCore*, PLazyNode n) { act(n); };
        t.tree.SetCheckState(t.parent, csCheckedNormal);
        EXPECT_EQ(refusals, 1);
        for (PLazyNode k : t.kids) EXPECT_EQ(k->CheckState, csCheckedNormal);
        EXPECT_EQ(t.parent->CheckState, csCheckedNormal);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    }
}

// A check announces the begin and the end of its propagation through the state-change handler:
// there it may not delete the node being checked (begin), nor the one a loop over the nodes checks
// next from (end); the deletion is refused and the boxes end as asked.
TEST(LazyTreeCheck, StateHandlersCannotDeleteNodesAroundThePropagation) {
    struct Case {
        const char* name;
        bool begin;  // else at the end
        TCheckState start;
        std::function<void(CheckTree&)> check;
        std::function<PLazyNode(CheckTree&)> victim;
    };
    const Case cases[] = {
        {"begin deletes the node checked", true, csUncheckedNormal,
         [](CheckTree& t) { t.tree.SetCheckState(t.kids[0], csCheckedNormal); },
         [](CheckTree& t) { return t.kids[0]; }},
        {"end of a check of all deletes the node the loop goes on from", false, csUncheckedNormal,
         [](CheckTree& t) { t.tree.SetCheckStateForAll(csCheckedNormal, false, false); },
         [](CheckTree& t) { return t.parent; }},
        {"end of clearing the checks deletes the node the loop goes on from", false, csCheckedNormal,
         [](CheckTree& t) { t.tree.ClearChecked(); }, [](CheckTree& t) { return t.parent; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckTree t({c.start, c.start, c.start});
        t.parent->CheckState = c.start;
        int refusals = 0;
        bool done = false;
        t.tree.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates leave) {
            if (!(c.begin ? enter : leave).Contains(tsCheckPropagation) || std::exchange(done, true)) return;
            try {
                t.tree.DeleteNode(c.victim(t));
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        c.check(t);
        EXPECT_TRUE(done);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.tree.TotalCount(), 4u);
        EXPECT_FALSE(t.tree.TreeStates().Contains(tsCheckPropagation));
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    }
}

TEST(LazyTreeCheck, ChildrenDecideTheParent) {
    struct Case {
        const char* name;
        std::vector<TCheckState> children;
        TCheckState parentStart;
        std::function<void(CheckTree&)> act;
        TCheckState parentEnd;
        std::vector<TCheckState> childrenEnd;
    };
    const Case cases[] = {
        {"unchecking one of three gives mixed", {csCheckedNormal, csCheckedNormal, csCheckedNormal}, csCheckedNormal,
         [](CheckTree& t) { t.tree.SetCheckState(t.kids[1], csUncheckedNormal); }, csMixedNormal,
         {csCheckedNormal, csUncheckedNormal, csCheckedNormal}},
        {"unchecking all three gives unchecked", {csCheckedNormal, csCheckedNormal, csCheckedNormal}, csCheckedNormal,
         [](CheckTree& t) {
             for (PLazyNode k : t.kids) t.tree.SetCheckState(k, csUncheckedNormal);
         },
         csUncheckedNormal, {csUncheckedNormal, csUncheckedNormal, csUncheckedNormal}},
        {"a disabled unchecked child is not counted when checking", {csUncheckedNormal, csUncheckedDisabled},
         csUncheckedNormal, [](CheckTree& t) { t.tree.SetCheckState(t.parent, csCheckedNormal); }, csCheckedNormal,
         {csCheckedNormal, csUncheckedDisabled}},
        {"a disabled checked child keeps the parent mixed when unchecking", {csCheckedNormal, csCheckedDisabled},
         csCheckedNormal, [](CheckTree& t) { t.tree.SetCheckState(t.parent, csUncheckedNormal); }, csMixedNormal,
         {csUncheckedNormal, csCheckedDisabled}},
    };
    for (const Case& c : cases) {
        CheckTree t(c.children);
        t.parent->CheckState = c.parentStart;
        c.act(t);
        EXPECT_EQ(t.parent->CheckState, c.parentEnd) << c.name;
        for (size_t i = 0; i < c.childrenEnd.size(); ++i) EXPECT_EQ(t.kids[i]->CheckState, c.childrenEnd[i]) << c.name;
    }
}

TEST(LazyTreeCheck, AParentThatRefusesKeepsTheChildsStateWithoutOnChecked) {
    CheckTree t({csUncheckedNormal, csUncheckedNormal});
    t.refuse = [&](PLazyNode n) { return n == t.parent; };
    t.tree.SetCheckState(t.kids[0], csCheckedNormal);
    EXPECT_EQ(t.kids[0]->CheckState, csCheckedNormal);
    EXPECT_EQ(t.parent->CheckState, csUncheckedNormal);
    EXPECT_EQ(t.log, QStringList({"Checking(0)", "Checking(p)"}));
}

TEST(LazyTreeCheck, RadioButtonsClearTheirSiblingsSilently) {
    CheckTree t({csCheckedNormal, csUncheckedNormal, csUncheckedNormal}, ctRadioButton);
    t.tree.SetCheckState(t.kids[2], csCheckedNormal);
    EXPECT_EQ(t.log, QStringList({"Checking(2)", "Checked(2)"}));
    EXPECT_EQ(t.kids[0]->CheckState, csUncheckedNormal);
    EXPECT_EQ(t.kids[1]->CheckState, csUncheckedNormal);
    EXPECT_EQ(t.kids[2]->CheckState, csCheckedNormal);
}

TEST(LazyTreeCheck, WithoutTrackingOnlyTheNodeChanges) {
    CheckTree t({csUncheckedNormal, csUncheckedNormal});
    t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() - toAutoTristateTracking);
    t.tree.SetCheckState(t.parent, csCheckedNormal);
    EXPECT_EQ(t.log, QStringList({"Checking(p)", "Checked(p)"}));
    EXPECT_EQ(t.kids[0]->CheckState, csUncheckedNormal);
    t.tree.SetCheckState(t.kids[0], csCheckedNormal);
    EXPECT_EQ(t.parent->CheckState, csCheckedNormal);
}

TEST(LazyTreeCheck, CheckTypeWrites) {
    CheckTree t({csUncheckedNormal, csMixedNormal}, ctTriStateCheckBox);
    // A check box under a checked tri-state parent takes its state, events included.
    t.parent->CheckState = csCheckedNormal;
    t.kids[0]->CheckType = ctNone;
    t.log.clear();
    t.tree.SetCheckType(t.kids[0], ctCheckBox);
    EXPECT_EQ(t.kids[0]->CheckState, csCheckedNormal);
    EXPECT_TRUE(t.log.contains("Checked(0)"));
    // A mixed node that stops being tri-state is unchecked.
    t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() - toAutoTristateTracking);
    t.tree.SetCheckType(t.kids[1], ctCheckBox);
    EXPECT_EQ(t.kids[1]->CheckState, csUncheckedNormal);
}

TEST(LazyTreeCheck, SameStateDisabledAndReadOnlyFireNothing) {
    CheckTree t({csCheckedNormal, csCheckedDisabled});
    t.tree.SetCheckState(t.kids[0], csCheckedNormal);
    t.kids[0]->States += vsDisabled;
    t.tree.SetCheckState(t.kids[0], csUncheckedNormal);
    t.kids[0]->States -= vsDisabled;
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + TLTMiscOption::toReadOnly);
    t.tree.SetCheckState(t.kids[0], csUncheckedNormal);
    EXPECT_TRUE(t.log.isEmpty()) << t.log.join(',').toStdString();
    EXPECT_EQ(t.kids[0]->CheckState, csCheckedNormal);
}

TEST(LazyTreeCheck, CheckedCountAndBulkOperations) {
    CheckTree t({csCheckedNormal, csCheckedPressed, csCheckedDisabled, csCheckedNormal, csUncheckedNormal});
    t.parent->CheckState = csMixedNormal;
    EXPECT_EQ(t.tree.CheckedCount(), 2u);
    t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() - toAutoTristateTracking);
    t.tree.ClearChecked();
    for (PLazyNode n : {t.parent, t.kids[0], t.kids[1], t.kids[2], t.kids[3]}) EXPECT_EQ(n->CheckState, csUncheckedNormal);
    // Setting all leaves out disabled states when asked.
    t.kids[2]->CheckState = csUncheckedDisabled;
    t.tree.SetCheckStateForAll(csCheckedNormal, false, true);
    EXPECT_EQ(t.tree.CheckedCount(), 5u);
    EXPECT_EQ(t.kids[2]->CheckState, csUncheckedDisabled);
    EXPECT_EQ(t.tree.UpdateCount(), 0u);
}

// Checking k selected siblings recounted all of them for each one (k^2 work): the children of a
// parent are counted once per bulk check and followed as they change, with every event and state
// as one child at a time gives them.
TEST(LazyTreeCheck, BulkCheckOfSelectedSiblingsCountsThemOnce) {
    constexpr size_t kKids = 300;
    struct Case {
        const char* name;
        size_t selectedFrom;  // children from here on are selected
        TCheckState parentAfter;
    };
    const Case cases[] = {
        {"all children", 0, csCheckedNormal},
        {"all but the first", 1, csMixedNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckTree t(std::vector<TCheckState>(kKids, csUncheckedNormal));
        // A tri-state grandparent above the parent follows as well.
        PLazyNode top = t.tree.AddChild(nullptr);
        top->CheckType = ctTriStateCheckBox;
        t.tree.MoveTo(t.parent, top, TLTNodeAttachMode::amAddChildFirst, false);
        t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
        for (size_t i = c.selectedFrom; i < kKids; ++i) t.tree.AddToSelection(t.kids[i]);
        // The same events, one child at a time, on a twin tree.
        CheckTree single(std::vector<TCheckState>(kKids, csUncheckedNormal));
        PLazyNode singleTop = single.tree.AddChild(nullptr);
        singleTop->CheckType = ctTriStateCheckBox;
        single.tree.MoveTo(single.parent, singleTop, TLTNodeAttachMode::amAddChildFirst, false);
        for (size_t i = c.selectedFrom; i < kKids; ++i) single.tree.SetCheckState(single.kids[i], csCheckedNormal);

        const uint64_t before = t.tree.CheckCountVisits();
        t.tree.SetCheckStateForAll(csCheckedNormal, true, false);
        EXPECT_LE(t.tree.CheckCountVisits() - before, 2 * (kKids + 1));
        EXPECT_EQ(t.log, single.log);
        EXPECT_EQ(t.parent->CheckState, c.parentAfter);
        EXPECT_EQ(top->CheckState, c.parentAfter);
        for (size_t i = 0; i < kKids; ++i)
            EXPECT_EQ(t.kids[i]->CheckState, i < c.selectedFrom ? csUncheckedNormal : csCheckedNormal) << i;
        EXPECT_FALSE(t.tree.TreeStates().Contains(tsCheckPropagation));
    }
}

// A parent that refuses its change keeps the children's OnChecked back in a bulk check too, and a
// child whose type a handler changes is counted as it is now.
TEST(LazyTreeCheck, BulkCheckKeepsTheRefusalsAndSeesChangedTypes) {
    CheckTree t({csUncheckedNormal, csUncheckedNormal, csUncheckedNormal});
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    for (PLazyNode k : t.kids) t.tree.AddToSelection(k);
    t.refuse = [&](PLazyNode n) { return n == t.parent; };
    t.tree.SetCheckStateForAll(csCheckedNormal, true, false);
    EXPECT_FALSE(t.log.contains("Checked(0)")) << t.log.join(',').toStdString();
    EXPECT_EQ(t.parent->CheckState, csUncheckedNormal);
    for (PLazyNode k : t.kids) EXPECT_EQ(k->CheckState, csCheckedNormal);

    // The last child leaves the count when a check box stops being one during the walk.
    CheckTree u({csUncheckedNormal, csUncheckedNormal, csUncheckedNormal});
    u.tree.TreeOptions().SetSelectionOptions(u.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    for (PLazyNode k : u.kids) u.tree.AddToSelection(k);
    u.tree.OnChecked = [&](TLazyTreeCore* tr, PLazyNode n) {
        if (n == u.kids[0]) tr->SetCheckType(u.kids[2], ctNone);
    };
    u.tree.SetCheckStateForAll(csCheckedNormal, true, false);
    EXPECT_EQ(u.parent->CheckState, csCheckedNormal);
}

TEST(LazyTreeCheck, NextStateTable) {
    TLazyTreeCore t;
    struct Case {
        TCheckType type;
        TCheckState state, next;
    };
    struct Probe : TLazyTreeCore {
        using TLazyTreeCore::DetermineNextCheckState;
    } p;
    const Case cases[] = {
        {ctCheckBox, csUncheckedNormal, csCheckedNormal},   {ctCheckBox, csMixedNormal, csCheckedNormal},
        {ctCheckBox, csCheckedNormal, csUncheckedNormal},   {ctTriStateCheckBox, csCheckedPressed, csUncheckedPressed},
        {ctCheckBox, csCheckedDisabled, csCheckedDisabled}, {ctRadioButton, csUncheckedNormal, csCheckedNormal},
        {ctRadioButton, csCheckedNormal, csCheckedNormal},  {ctButton, csCheckedNormal, csUncheckedNormal},
        {ctNone, csUncheckedNormal, csMixedNormal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.DetermineNextCheckState(c.type, c.state), c.next) << int(c.type) << "/" << int(c.state);
}

// ---- Selection ----

namespace {

struct SelTree : TLazyTreeCore {
    QStringList log;
    using TLazyTreeCore::AppendToTempCache;
    using TLazyTreeCore::CompactSelection;
    using TLazyTreeCore::MarkRemovedFromSelection;
    void TestAdd(std::vector<PLazyNode> items) { AddToSelection(items.data(), int(items.size()), false); }
    SelTree() {
        TreeOptions().SetSelectionOptions(TreeOptions().SelectionOptions() + toMultiSelect);
        OnAddToSelection = [this](TLazyTreeCore*, PLazyNode n) { log << "Add(" + Name(n) + ")"; };
        OnRemoveFromSelection = [this](TLazyTreeCore*, PLazyNode n) { log << "Remove(" + Name(n) + ")"; };
        OnChange = [this](TLazyTreeCore*, PLazyNode n) { log << "Change(" + Name(n) + ")"; };
        OnFocusChanging = [this](TLazyTreeCore*, PLazyNode, PLazyNode n, TColumnIndex, TColumnIndex, bool&) {
            log << "FocusChanging(" + Name(n) + ")";
        };
        OnFocusChanged = [this](TLazyTreeCore*, PLazyNode n, TColumnIndex) { log << "FocusChanged(" + Name(n) + ")"; };
    }
    ~SelTree() override {
        OnAddToSelection = nullptr;
        OnRemoveFromSelection = nullptr;
        OnChange = nullptr;
        OnFocusChanging = nullptr;
        OnFocusChanged = nullptr;
    }
    QString Name(PLazyNode n) const {
        if (!n) return QStringLiteral("nil");
        QString s;
        for (PLazyNode p = n; p && p != RootNode(); p = p->Parent) s.prepend((s.isEmpty() ? "" : ".") + QString::number(p->Index));
        return s.replace("..", ".");
    }
    std::vector<PLazyNode> All() {
        std::vector<PLazyNode> v;
        for (PLazyNode n = GetFirst(); n; n = GetNext(n)) v.push_back(n);
        return v;
    }
    // The array's entries: sorted, no duplicates, no marks, exactly the nodes with vsSelected.
    ::testing::AssertionResult Consistent() {
        const TNodeArray& a = SelectionArray();
        if (a.size() < SelectedCount()) return ::testing::AssertionFailure() << "array shorter than the count";
        std::set<PLazyNode> inArray;
        for (uint32_t i = 0; i < SelectedCount(); ++i) {
            if (reinterpret_cast<uintptr_t>(a[i]) & 1u) return ::testing::AssertionFailure() << "a mark left at " << i;
            if (i > 0 && !(reinterpret_cast<uintptr_t>(a[i - 1]) < reinterpret_cast<uintptr_t>(a[i])))
                return ::testing::AssertionFailure() << "not ascending at " << i;
            inArray.insert(a[i]);
        }
        for (PLazyNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
            if (n->States.Contains(vsSelected) != (inArray.count(n) == 1))
                return ::testing::AssertionFailure() << "flag and array differ";
        return ::testing::AssertionSuccess();
    }
};

}  // namespace

TEST(LazyTreeSelection, ArrayFollowsASetModelOverRandomOperations) {
    SelTree t;
    for (int i = 0; i < 30; ++i) {
        PLazyNode n = t.AddChild(nullptr);
        for (int j = 0; j < 3; ++j) t.AddChild(n);
    }
    t.FullExpand();
    const std::vector<PLazyNode> all = t.All();
    std::mt19937 random(7);
    std::set<PLazyNode> model;
    auto pick = [&] { return all[random() % all.size()]; };
    for (int step = 0; step < 2000; ++step) {
        const int op = int(random() % 8);
        const bool inUpdate = random() % 5 == 0;
        if (inUpdate) EXPECT_TRUE(t.BeginUpdate());
        switch (op) {
            case 0:
            case 1: {
                PLazyNode n = pick();
                t.AddToSelection(n);
                model.insert(n);
                break;
            }
            case 2:
            case 3: {
                PLazyNode n = pick();
                t.RemoveFromSelection(n);
                model.erase(n);
                break;
            }
            case 4: {
                // An array with repeats and already selected nodes.
                std::vector<PLazyNode> items;
                for (int k = 0; k < 20; ++k) items.push_back(pick());
                items.push_back(items.front());
                for (PLazyNode n : items) model.insert(n);
                t.TestAdd(items);
                break;
            }
            case 5: {
                PLazyNode a = pick(), b = pick();
                t.SelectNodeRange(a, b, random() % 2 == 0 ? true : false);
                model.clear();
                for (PLazyNode n : all)
                    if (n->States.Contains(vsSelected)) model.insert(n);
                break;
            }
            case 6: {
                PLazyNode n = pick();
                if (t.MarkRemovedFromSelection(n)) model.erase(n);
                if (!inUpdate) t.CompactSelection();
                break;
            }
            default:
                if (random() % 10 == 0) {
                    t.ClearSelection();
                    model.clear();
                } else {
                    t.InvertSelection(false);
                    std::set<PLazyNode> inverted;
                    for (PLazyNode n : all)
                        if (!model.count(n)) inverted.insert(n);
                    model = inverted;
                }
        }
        if (inUpdate) t.EndUpdate();
        ASSERT_TRUE(t.Consistent()) << "step " << step << " op " << op;
        ASSERT_EQ(t.SelectedCount(), model.size()) << "step " << step << " op " << op;
        for (PLazyNode n : model) ASSERT_TRUE(n->States.Contains(vsSelected));
    }
}

// A selection handler that deleted nodes while the selection was being changed (a node still to be
// added, the node being removed) left freed nodes in the selection; now the deletion is refused with
// an assertion and the selection holds exactly the selected nodes.
TEST(LazyTreeSelection, SelectionHandlersCannotDeleteNodesWhileItChanges) {
    for (bool removing : {false, true}) {
        SCOPED_TRACE(removing ? "removing" : "adding");
        TLazyTreeCore t;
        FakeHost host(t);
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toMultiSelect);
        t.SetRootNodeCount(5);
        if (removing) t.SelectAll(false);
        int refusals = 0;
        bool done = false;
        auto act = [&](TLazyTreeCore* tree, PLazyNode n) {
            if (std::exchange(done, true)) return;
            try {
                tree->DeleteNode(removing ? n : tree->RootNode()->LastChild);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        if (removing)
            t.OnRemoveFromSelection = act;
        else
            t.OnAddToSelection = act;
        if (removing)
            t.RemoveFromSelection(t.GetFirst());
        else
            t.SelectAll(false);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.RootNodeCount(), 5u);
        EXPECT_EQ(t.SelectedCount(), removing ? 4u : 5u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        t.OnRemoveFromSelection = t.OnAddToSelection = nullptr;
    }
}

// An addition handler that deleted a selected node and let the refusal go on raising left the
// selection counting the nodes being added with the array not holding them yet: the next lookup in
// the array read past its end. The refusal now leaves a whole selection behind it.
TEST(LazyTreeSelection, ARefusalRaisedOutOfAnAdditionHandlerLeavesTheSelectionWhole) {
    enum class Add { One, Array, All };
    for (Add add : {Add::One, Add::Array, Add::All}) {
        SCOPED_TRACE(testing::Message() << "add " << int(add));
        SelTree t;
        t.SetRootNodeCount(5);
        const std::vector<PLazyNode> all = t.All();
        t.AddToSelection(all[0]);
        bool done = false;
        t.OnAddToSelection = [&](TLazyTreeCore* tree, PLazyNode) {
            if (!std::exchange(done, true)) tree->DeleteNode(all[0]);
        };
        switch (add) {
            case Add::One: EXPECT_THROW(t.AddToSelection(all[3]), ELazyTreeAssertion); break;
            case Add::Array: EXPECT_THROW(t.TestAdd({all[4], all[2], all[3]}), ELazyTreeAssertion); break;
            case Add::All: EXPECT_THROW(t.SelectAll(false), ELazyTreeAssertion); break;
        }
        t.OnAddToSelection = nullptr;
        EXPECT_TRUE(done);
        EXPECT_EQ(t.RootNodeCount(), 5u);
        ASSERT_TRUE(t.Consistent());
        // The node the handler wanted gone can go now, and the rest of the selection with it.
        t.DeleteNode(all[0]);
        EXPECT_EQ(t.RootNodeCount(), 4u);
        EXPECT_TRUE(t.Consistent());
        t.ClearSelection();
        EXPECT_EQ(t.SelectedCount(), 0u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// A selection handler that changed the selection while it was being changed (clearing it, or
// switching toMultiSelect, which clears it) read past the array's end, or took the marks the walk
// leaves in it for nodes: the change is now refused with an assertion, the options stay as they were
// and the selection holds exactly the selected nodes.
TEST(LazyTreeSelection, SelectionHandlersCannotChangeTheSelectionWhileItChanges) {
    enum class Walk { SelectAll, Invert, UnselectRange, ToggleRange };
    enum class Action { ClearSelection, SwitchMultiSelect, SelectAnother };
    for (Walk walk : {Walk::SelectAll, Walk::Invert, Walk::UnselectRange, Walk::ToggleRange})
        for (Action action : {Action::ClearSelection, Action::SwitchMultiSelect, Action::SelectAnother}) {
            SCOPED_TRACE(testing::Message() << "walk " << int(walk) << ", action " << int(action));
            SelTree t;
            t.SetRootNodeCount(6);
            const std::vector<PLazyNode> all = t.All();
            t.TestAdd({all[0], all[1], all[2]});
            const TLTSelectionOptions options = t.TreeOptions().SelectionOptions();
            int refusals = 0;
            int calls = 0;
            auto act = [&](TLazyTreeCore* tree, PLazyNode) {
                if (++calls != 2) return;
                try {
                    switch (action) {
                        case Action::ClearSelection: tree->ClearSelection(); break;
                        case Action::SwitchMultiSelect:
                            tree->TreeOptions().SetSelectionOptions(options - toMultiSelect);
                            break;
                        case Action::SelectAnother: tree->AddToSelection(all[5]); break;
                    }
                } catch (const ELazyTreeAssertion&) {
                    ++refusals;
                }
            };
            t.OnAddToSelection = t.OnRemoveFromSelection = act;
            switch (walk) {
                case Walk::SelectAll: t.SelectAll(false); break;
                case Walk::Invert: t.InvertSelection(false); break;
                case Walk::UnselectRange: t.UnselectNodeRange(all[0], all[4]); break;
                case Walk::ToggleRange: t.ToggleNodeRange(all[0], all[4]); break;
            }
            t.OnAddToSelection = t.OnRemoveFromSelection = nullptr;
            EXPECT_EQ(refusals, 1);
            EXPECT_EQ(t.TreeOptions().SelectionOptions(), options);
            EXPECT_TRUE(t.Consistent());
            uint32_t flagged = 0;
            for (PLazyNode n : all) flagged += n->States.Contains(vsSelected) ? 1 : 0;
            EXPECT_EQ(t.SelectedCount(), flagged);
        }
}

// Unselecting a range marks the nodes in the selection until the walk ends, and the walk
// initialises the nodes it steps to; an init handler that cleared the selection meanwhile took the
// marks for nodes and wrote through them.
TEST(LazyTreeSelection, AnInitHandlerMayClearTheSelectionWhileARangeIsUnselected) {
    SelTree t;
    t.SetRootNodeCount(4);
    std::vector<PLazyNode> nodes;
    for (PLazyNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n)) nodes.push_back(n);
    t.TestAdd(nodes);
    int inits = 0;
    t.OnInitNode = [&](TLazyTreeCore* tree, PLazyNode, PLazyNode, TLazyNodeInitStates&) {
        if (++inits == 2) tree->ClearSelection();
    };
    t.UnselectNodeRange(nodes[0], nodes[3]);
    t.OnInitNode = nullptr;
    EXPECT_GE(inits, 2);
    EXPECT_EQ(t.SelectedCount(), 0u);
    EXPECT_TRUE(t.Consistent());
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// A focus-changing handler that deleted the node about to take the focus left that freed node
// focused (expanded, repainted and scrolled to); now the deletion is refused with an assertion and
// the node takes the focus.
TEST(LazyTreeSelection, AFocusChangingHandlerCannotDeleteTheNodesItIsAskedAbout) {
    for (bool oldNode : {false, true}) {
        SCOPED_TRACE(oldNode ? "the old node" : "the new node");
        TLazyTreeCore t;
        FakeHost host(t);
        t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + toAutoExpand);
        t.SetRootNodeCount(3);
        PLazyNode first = t.GetFirst(), target = t.GetLast();
        t.SetFocusedNode(first);
        int refusals = 0;
        t.OnFocusChanging = [&](TLazyTreeCore* tree, PLazyNode from, PLazyNode to, TColumnIndex, TColumnIndex, bool&) {
            try {
                tree->DeleteNode(oldNode ? from : to);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        t.SetFocusedNode(target);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.RootNodeCount(), 3u);
        EXPECT_EQ(t.FocusedNode(), target);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// A change handler may delete the node that was just selected (selecting moves it elsewhere): the
// selection went on to focus the freed node. Now it stops once the node is gone.
TEST(LazyTreeSelection, AChangeHandlerMayDeleteTheNodeJustSelected) {
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi-select" : "single-select");
        TLazyTreeCore t;
        FakeHost host(t);
        if (multi) t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toMultiSelect);
        t.SetRootNodeCount(3);
        PLazyNode second = t.GetFirst()->NextSibling;
        t.SetFocusedNode(t.GetFirst());
        bool done = false;
        t.OnChange = [&](TLazyTreeCore* tree, PLazyNode n) {
            if (n && !std::exchange(done, true)) tree->DeleteNode(n);
        };
        t.SetSelected(second, true);
        EXPECT_EQ(t.RootNodeCount(), 2u);
        EXPECT_EQ(t.FocusedNode(), nullptr);
        EXPECT_EQ(t.SelectedCount(), 0u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

TEST(LazyTreeSelection, TheFirstAdditionFocusesBeforeTheChange) {
    SelTree t;
    PLazyNode a = t.AddChild(nullptr);
    PLazyNode b = t.AddChild(nullptr);
    t.AddToSelection(a);
    EXPECT_EQ(t.log, QStringList({"Add(0)", "FocusChanging(0)", "FocusChanged(0)", "Change(0)"}));
    EXPECT_EQ(t.FocusedNode(), a);
    t.log.clear();
    t.AddToSelection(b);
    EXPECT_EQ(t.log, QStringList({"Add(1)", "Change(1)"}));
    // Removing an unselected node fires nothing.
    t.log.clear();
    t.RemoveFromSelection(t.AddChild(nullptr));
    EXPECT_TRUE(t.log.isEmpty());
    EXPECT_THROW(t.AddToSelection(nullptr), ELazyTreeAssertion);
}

TEST(LazyTreeSelection, AnArrayWithSelectedDisabledAndNewNodesAddsOne) {
    SelTree t;
    PLazyNode a = t.AddChild(nullptr), b = t.AddChild(nullptr), c = t.AddChild(nullptr);
    t.AddToSelection(a);
    b->States += vsDisabled;
    t.log.clear();
    t.TestAdd({a, b, c});
    // An array of several items announces its change for no single node.
    EXPECT_EQ(t.log, QStringList({"Add(2)", "Change(nil)"}));
    EXPECT_EQ(t.SelectedCount(), 2u);
    EXPECT_TRUE(t.Consistent());
}

TEST(LazyTreeSelection, ChangeDelayMergesChangesIntoOneForTheLastNode) {
    SelTree t;
    FakeHost host(t);
    t.SetChangeDelay(300);
    std::vector<PLazyNode> n;
    for (int i = 0; i < 3; ++i) n.push_back(t.AddChild(nullptr));
    t.log.clear();
    for (PLazyNode x : n) {
        t.AddToSelection(x);
        host.Advance(100);
    }
    EXPECT_TRUE(t.log.filter("Change(").isEmpty());
    host.Advance(199);
    EXPECT_TRUE(t.log.filter("Change(").isEmpty());
    host.Advance(1);
    EXPECT_EQ(t.log.filter("Change("), QStringList({"Change(2)"}));
    EXPECT_EQ(host.timers.count(5), 0u);
    // Without a delay the change timer never starts.
    t.SetChangeDelay(0);
    t.RemoveFromSelection(n[0]);
    EXPECT_EQ(host.timers.count(5), 0u);
    EXPECT_EQ(t.log.back(), "Change(0)");
}

TEST(LazyTreeSelection, InsideAnUpdateOneChangeAtTheOutermostEnd) {
    SelTree t;
    PLazyNode a = t.AddChild(nullptr), b = t.AddChild(nullptr), c = t.AddChild(nullptr);
    t.AddToSelection(a);
    t.AddToSelection(b);
    t.log.clear();
    EXPECT_TRUE(t.BeginUpdate());
    EXPECT_TRUE(t.BeginUpdate());
    t.AddToSelection(c);
    t.DeleteNode(a);
    EXPECT_EQ(t.SelectedCount(), 3u);  // the deleted node's entry is marked, not gone yet
    t.EndUpdate();
    EXPECT_TRUE(t.log.filter("Change(").isEmpty());
    t.EndUpdate();
    // The last change was the deleted node's, which is gone: the change names no node.
    EXPECT_EQ(t.log.filter("Change("), QStringList({"Change(nil)"}));
    EXPECT_EQ(t.SelectedCount(), 2u);
    EXPECT_TRUE(t.Consistent());
}

TEST(LazyTreeSelection, SelectAllAndInvert) {
    SelTree t;
    for (int i = 0; i < 4; ++i) t.AddChild(t.AddChild(nullptr));
    // Without multi-select, or locked, nothing happens.
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() - toMultiSelect);
    t.SelectAll(false);
    EXPECT_EQ(t.SelectedCount(), 0u);
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toMultiSelect);
    t.SetSelectionLocked(true);
    t.SelectAll(false);
    EXPECT_EQ(t.SelectedCount(), 0u);
    EXPECT_TRUE(t.log.isEmpty());
    t.SetSelectionLocked(false);
    // Inverting nothing selects everything with one change; visible only leaves the children.
    t.InvertSelection(true);
    EXPECT_EQ(t.SelectedCount(), 4u);
    EXPECT_EQ(t.log.filter("Change(").size(), 1);
    t.log.clear();
    t.InvertSelection(false);
    EXPECT_EQ(t.SelectedCount(), 4u);  // the children now
    EXPECT_EQ(t.log.filter("Change(").size(), 1);
    for (PLazyNode n = t.GetFirst(); n; n = t.GetNextSibling(n)) EXPECT_FALSE(t.Selected(n));
    t.SelectAll(false);
    EXPECT_EQ(t.SelectedCount(), 8u);
    EXPECT_TRUE(t.Consistent());
}

TEST(LazyTreeSelection, RangesAndTheirConstraints) {
    SelTree t;
    std::vector<PLazyNode> top;
    for (int i = 0; i < 4; ++i) {
        top.push_back(t.AddChild(nullptr));
        t.AddChild(top.back());
    }
    t.FullExpand();
    // Toggling a range with equal ends changes nothing; after a toggle the anchor is selected.
    t.SetSelected(top[1], true);
    t.log.clear();
    t.ToggleNodeRange(top[1], top[1]);
    EXPECT_TRUE(t.log.isEmpty());
    t.ToggleNodeRange(top[1], top[3]);
    EXPECT_TRUE(t.Selected(t.RangeAnchor()));
    EXPECT_TRUE(t.Selected(top[3]));
    EXPECT_TRUE(t.Consistent());
    // Level constraint: a range over two levels adds only the first node's level.
    t.ClearSelection();
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toLevelSelectConstraint);
    t.SelectNodeRange(top[0], top[2], false);
    for (PLazyNode n = t.GetFirst(); n; n = t.GetNext(n)) EXPECT_EQ(t.Selected(n), t.GetNodeLevel(n) == 0 && n != top[3]);
    // Sibling constraint: only the siblings of the anchor.
    t.ClearSelection();
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() - toLevelSelectConstraint +
                                        toSiblingSelectConstraint);
    t.SetSelected(top[0]->FirstChild, true);
    t.SelectNodeRange(top[0]->FirstChild, top[2], true);
    EXPECT_EQ(t.SelectedCount(), 1u);
    EXPECT_THROW(t.SelectNodeRange(top[0], nullptr, false), ELazyTreeAssertion);
}

TEST(LazyTreeSelection, SingleSelectAndFocusLoss) {
    SelTree t;
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() - toMultiSelect);
    PLazyNode a = t.AddChild(nullptr), b = t.AddChild(nullptr);
    t.SetSelected(a, true);
    t.SetSelected(b, true);
    EXPECT_FALSE(t.Selected(a));
    EXPECT_TRUE(t.Selected(b));
    EXPECT_EQ(t.SelectedCount(), 1u);
    EXPECT_EQ(t.FocusedNode(), b);
    // Deleting the focused node focuses nil and says so.
    t.log.clear();
    t.DeleteNode(b);
    EXPECT_EQ(t.FocusedNode(), nullptr);
    EXPECT_TRUE(t.log.contains("FocusChanged(nil)")) << t.log.join(',').toStdString();
    EXPECT_EQ(t.SelectedCount(), 0u);
}

TEST(LazyTreeSelection, TheTemporaryCacheGrowsToAHundredThenByATenth) {
    SelTree t;
    PLazyNode n = t.AddChild(nullptr);
    std::vector<size_t> capacities;
    for (int i = 0; i < 122; ++i) {
        t.AppendToTempCache(n);
        if (capacities.empty() || capacities.back() != t.TempCacheCapacity()) capacities.push_back(t.TempCacheCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{100, 110, 121, 133}));
}

TEST(LazyStringTreeSelection, ASelectionIsRestoredByTextAfterRefilling) {
    TLazyStringTree t;
    t.SetNodeDataSize(int(sizeof(int)));
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toMultiSelect + toRestoreSelection);
    const QStringList first{"Alpha", "Beta", "Gamma"};
    const QStringList second{"gamma", "Delta", "BETA", "Alpha2"};
    const QStringList* names = &first;
    // The text is kept in the node when it is initialised, as the Scan & Decode window does.
    t.OnInitNode = [&](TLazyTreeCore* s, PLazyNode, PLazyNode n, TLazyNodeInitStates&) {
        *s->GetNodeData<int>(n) = int(n->Index);
    };
    t.OnGetText = [&](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = names->value(*s->GetNodeData<int>(n));
    };
    std::vector<PLazyNode> nodes;
    for (int i = 0; i < 3; ++i) nodes.push_back(t.AddChild(nullptr));
    t.SetSelected(nodes[1], true);
    t.SetSelected(nodes[2], true);
    t.SetSelected(nodes[0], true);
    t.SetSelected(nodes[0], false);  // removed again: its text is forgotten
    t.Clear();
    EXPECT_EQ(t.SelectedCount(), 0u);
    names = &second;
    nodes.clear();
    for (int i = 0; i < 4; ++i) nodes.push_back(t.AddChild(nullptr));
    EXPECT_TRUE(t.Selected(nodes[0]));   // "gamma"
    EXPECT_FALSE(t.Selected(nodes[1]));  // "Delta"
    EXPECT_TRUE(t.Selected(nodes[2]));   // "BETA"
    EXPECT_FALSE(t.Selected(nodes[3]));  // "Alpha2"
    EXPECT_EQ(t.SelectedCount(), 2u);
}

// Ranges, Select all and the rubber band add their nodes together, not one at a time: the texts of
// the nodes they selected were not remembered, and a refilled tree selected only the first again.
// A selection begun afresh by a range forgets the texts of the one before, as one node does.
TEST(LazyStringTreeSelection, NodesSelectedTogetherAreRestoredByTextAfterRefilling) {
    const QStringList texts{"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
    const struct {
        const char* name;
        std::function<void(TLazyStringTree&, const std::vector<PLazyNode>&)> select;
        QStringList expected;
    } cases[] = {
        {"a range after one node",
         [](TLazyStringTree& t, const std::vector<PLazyNode>& n) {
             t.SetSelected(n[1], true);
             t.SelectNodeRange(n[1], n[3], true);
         },
         {"Beta", "Gamma", "Delta"}},
        {"a range in place of one node",
         [](TLazyStringTree& t, const std::vector<PLazyNode>& n) {
             t.SetSelected(n[0], true);
             t.SelectNodeRange(n[2], n[3], false);
         },
         {"Gamma", "Delta"}},
        {"one node added to a range",
         [](TLazyStringTree& t, const std::vector<PLazyNode>& n) {
             t.SelectNodeRange(n[1], n[2], false);
             t.SetSelected(n[4], true);
         },
         {"Beta", "Gamma", "Epsilon"}},
        {"a range toggled on",
         [](TLazyStringTree& t, const std::vector<PLazyNode>& n) {
             t.SetSelected(n[0], true);
             t.ToggleNodeRange(n[0], n[2]);
         },
         {"Alpha", "Beta", "Gamma"}},
        {"Select all", [](TLazyStringTree& t, const std::vector<PLazyNode>&) { t.SelectAll(false); }, texts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyStringTree t;
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toMultiSelect + toRestoreSelection);
        t.OnGetText = [&](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = texts.value(int(n->Index));
        };
        auto fill = [&] {
            std::vector<PLazyNode> nodes;
            for (int i = 0; i < int(texts.size()); ++i) nodes.push_back(t.AddChild(nullptr));
            return nodes;
        };
        auto selected = [&](const std::vector<PLazyNode>& nodes) {
            QStringList s;
            for (PLazyNode n : nodes)
                if (t.Selected(n)) s << texts[int(n->Index)];
            return s.join(", ").toStdString();
        };
        std::vector<PLazyNode> nodes = fill();
        c.select(t, nodes);
        ASSERT_EQ(selected(nodes), c.expected.join(", ").toStdString());
        t.Clear();
        nodes = fill();
        EXPECT_EQ(selected(nodes), c.expected.join(", ").toStdString());
        t.OnGetText = nullptr;
    }
}

// A check initialises the parent it passes its state on to; a parent initialised expanded is
// expanded, and an expand handler may delete children. One that deleted the node being checked
// left the check storing into, repainting and announcing the freed node; the deletion is now
// refused with an assertion like any other during the propagation.
TEST(LazyTreeCheck, AnExpandHandlerOfTheParentCannotDeleteTheNodeBeingChecked) {
    CheckTree t({csUncheckedNormal, csUncheckedNormal});
    t.parent->States -= vsInitialized;
    t.tree.OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
        if (n == t.parent) s += TLazyNodeInitState::ivsExpanded;
    };
    int refusals = 0;
    t.tree.OnExpanded = [&](TLazyTreeCore* tr, PLazyNode n) {
        if (n != t.parent) return;
        try {
            tr->DeleteNode(t.kids[0]);
        } catch (const ELazyTreeAssertion&) {
            ++refusals;
        }
    };
    t.tree.SetCheckState(t.kids[0], csCheckedNormal);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(t.parent->ChildCount, 2u);
    EXPECT_EQ(t.kids[0]->CheckState, csCheckedNormal);
    EXPECT_EQ(t.parent->CheckState, csMixedNormal);
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    // Setting a check type takes over the state of a parent it initialises the same way.
    t.tree.OnExpanded = nullptr;
    t.tree.ToggleNode(t.parent);
    t.parent->States -= vsInitialized;
    t.parent->CheckState = csCheckedNormal;
    t.kids[1]->CheckType = ctNone;
    t.kids[1]->CheckState = csUncheckedNormal;
    t.tree.OnExpanded = [&](TLazyTreeCore* tr, PLazyNode n) {
        if (n != t.parent) return;
        try {
            tr->DeleteNode(t.kids[1]);
        } catch (const ELazyTreeAssertion&) {
            ++refusals;
        }
    };
    t.tree.SetCheckType(t.kids[1], ctCheckBox);
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(t.kids[1]->CheckState, csCheckedNormal);
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

// The string tree keeps the selected texts and chooses the node to select next after the base
// steps, whose change handler may delete the node just selected or deselected: the string tree's
// steps went on with the freed node.
TEST(LazyStringTreeSelection, AChangeHandlerMayDeleteTheNodeJustSelectedOrDeselected) {
    for (bool select : {true, false}) {
        SCOPED_TRACE(select ? "selected" : "deselected");
        TLazyStringTree t;
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toMultiSelect + toRestoreSelection +
                                            toAlwaysSelectNode);
        t.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = QString::number(n->Index);
        };
        t.SetRootNodeCount(3);
        PLazyNode a = t.GetFirst();
        PLazyNode b = a->NextSibling;
        t.SetSelected(a, true);
        if (!select) t.SetSelected(b, true);
        PLazyNode target = b;
        t.OnChange = [&](TLazyTreeCore* tree, PLazyNode n) {
            if (target && n == target) tree->DeleteNode(std::exchange(target, nullptr));
        };
        t.SetSelected(b, select);
        t.OnChange = nullptr;
        EXPECT_EQ(target, nullptr);
        EXPECT_EQ(t.RootNodeCount(), 2u);
        EXPECT_EQ(t.SelectedCount(), 1u);
        EXPECT_TRUE(t.Selected(a));
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

namespace {

// Records the rows the tree repaints one by one.
struct RepaintLogTree final : TLazyStringTree {
    std::vector<PLazyNode> repainted;
    plat::TRect InvalidateNode(PLazyNode Node) override {
        repainted.push_back(Node);
        return TLazyStringTree::InvalidateNode(Node);
    }
};

}  // namespace

// Clearing repaints the selected rows in the client area. With the top row scrolled partly out,
// the walk counted that row's full height and stopped before a selected row at the bottom edge,
// which kept its highlight on the screen.
TEST(LazyTreeSelection, ClearingRepaintsASelectedRowAtTheBottomEdge) {
    RepaintLogTree t;
    t.SetNodeDataSize(4);
    t.SetDefaultNodeHeight(26);
    t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toMultiSelect);
    t.SetRootNodeCount(20);
    t.resize(200, 100);
    t.show();
    QApplication::processEvents();
    t.resize(200, 100 + (100 - t.viewport()->height()));
    QApplication::processEvents();
    ASSERT_EQ(t.viewport()->height(), 100);
    t.SetOffsetY(-15);
    // Row 4 stands at 4 * 26 - 15 = 89, partly in view.
    PLazyNode bottom = t.GetFirst();
    for (int i = 0; i < 4; ++i) bottom = bottom->NextSibling;
    ASSERT_EQ(t.GetNodeAt(10, 95), bottom);
    t.SetSelected(t.GetFirst()->NextSibling, true);
    t.SetSelected(bottom, true);
    t.repainted.clear();
    t.ClearSelection();
    EXPECT_NE(std::find(t.repainted.begin(), t.repainted.end(), bottom), t.repainted.end());
    EXPECT_NE(std::find(t.repainted.begin(), t.repainted.end(), t.GetFirst()->NextSibling), t.repainted.end());
    EXPECT_EQ(t.SelectedCount(), 0u);
}

// With automatic expanding the focus collapses the node it leaves when it goes to a sibling; the
// collapse handlers may delete that sibling, which then became the focused node after it was freed.
TEST(LazyTreeSelection, ACollapseHandlerMayDeleteTheNodeTheFocusGoesTo) {
    for (bool collapsing : {true, false}) {
        SCOPED_TRACE(collapsing ? "OnCollapsing" : "OnCollapsed");
        TLazyTreeCore t;
        FakeHost host(t);
        t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + toAutoExpand);
        PLazyNode a = t.AddChild(nullptr);
        t.AddChild(a);
        PLazyNode b = t.AddChild(nullptr);
        t.SetFocusedNode(a);
        ASSERT_TRUE(t.Expanded(a));
        PLazyNode doomed = b;
        auto drop = [&](TLazyTreeCore* tree) {
            if (doomed) tree->DeleteNode(std::exchange(doomed, nullptr));
        };
        if (collapsing)
            t.OnCollapsing = [&](TLazyTreeCore* tree, PLazyNode, bool&) { drop(tree); };
        else
            t.OnCollapsed = [&](TLazyTreeCore* tree, PLazyNode) { drop(tree); };
        t.SetFocusedNode(b);
        t.OnCollapsing = nullptr;
        t.OnCollapsed = nullptr;
        EXPECT_EQ(doomed, nullptr);
        EXPECT_EQ(t.RootNodeCount(), 1u);
        EXPECT_FALSE(t.Expanded(a));
        // The focus went nowhere: it stays on no freed node.
        EXPECT_TRUE(t.FocusedNode() == a || t.FocusedNode() == nullptr);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// A step repaints a row (the one the focus leaves, the one just selected, the ones a clearing
// passes) and goes on; with variable heights the row's rectangle and height measure it, and the
// measure handler may close the window that holds the tree. The focus went on to write its new node,
// the selection to announce its change and the clearing to walk and drop the selection in the freed
// tree; now they end there.
TEST(LazyTreeSelection, AMeasureHandlerThatFreesTheWindowEndsTheStepThatRepaintsARow) {
    struct Case {
        const char* name;
        bool multi;
        // The row measured (0 or 1 of the first two) and the step.
        int victim;
        std::function<void(TLazyStringTree&, PLazyNode a, PLazyNode b)> step;
        // The second row selected too (before the measure is armed).
        bool secondSelected = false;
    };
    const Case cases[] = {
        {"the focus moving on", false, 0, [](TLazyStringTree& t, PLazyNode, PLazyNode b) { t.SetFocusedNode(b); }},
        {"a node added to the selection", true, 1,
         [](TLazyStringTree& t, PLazyNode, PLazyNode b) { t.AddToSelection(b); }},
        // Clearing looks for the top row, then walks the rows down the client area: a selected
        // row's rectangle and every row's height measure it.
        {"the selection cleared, its top row measured", true, 0,
         [](TLazyStringTree& t, PLazyNode, PLazyNode) { t.ClearSelection(); }},
        {"the selection cleared, a selected row below it measured", true, 1,
         [](TLazyStringTree& t, PLazyNode, PLazyNode) { t.ClearSelection(); }, true},
        // The bars' update after a deletion finds the top row for the widest row's right edge.
        {"a row deleted, the top row measured for the bars", false, 0,
         [](TLazyStringTree& t, PLazyNode, PLazyNode b) { t.DeleteNode(b->NextSibling); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* window = new QWidget;
        auto* t = new TLazyStringTree(window);
        QPointer<QWidget> alive(window);
        t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        if (c.multi) t->TreeOptions().SetSelectionOptions(t->TreeOptions().SelectionOptions() + toMultiSelect);
        t->SetRootNodeCount(3);
        t->resize(200, 100);
        window->show();
        QApplication::processEvents();
        PLazyNode a = t->GetFirst();
        PLazyNode b = a->NextSibling;
        t->SetFocusedNode(a);
        t->SetSelected(a, true);
        if (c.secondSelected) t->SetSelected(b, true);
        PLazyNode victim = c.victim == 0 ? a : b;
        // The next rectangle of the row measures it again.
        (void)t->InvalidateNode(victim);
        int frees = 0;
        t->OnMeasureItem = [&](TLazyTreeCore*, plat::TCanvas*, PLazyNode n, int&) {
            if (n == victim && !frees++) delete alive.data();
        };
        c.step(*t, a, b);
        EXPECT_EQ(frees, 1);
        EXPECT_TRUE(alive.isNull());
        delete alive.data();
    }
}

// A check passes its state on to the tri-state parent, whose own check walks its other children
// and initialises them; one initialised expanded runs the expand handlers, which may delete the
// node whose check started it all. The check went on to repaint and announce the freed node; now
// it ends there, and the propagation still closes.
TEST(LazyTreeCheck, AnExpandHandlerReachedThroughTheParentMayDeleteTheNodeBeingChecked) {
    TLazyStringTree t;
    t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + toAutoTristateTracking);
    PLazyNode parent = t.AddChild(nullptr);
    PLazyNode first = t.AddChild(parent);
    PLazyNode second = t.AddChild(parent);
    t.OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
        if (n == second) s += {TLazyNodeInitState::ivsHasChildren, TLazyNodeInitState::ivsExpanded};
    };
    t.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 1; };
    t.ValidateNode(parent, false);
    t.ValidateNode(first, false);
    ASSERT_FALSE(second->States.Contains(vsInitialized));
    parent->CheckType = ctTriStateCheckBox;
    first->CheckType = ctCheckBox;
    PLazyNode doomed = first;
    t.OnExpanded = [&](TLazyTreeCore* tree, PLazyNode n) {
        if (n == second && doomed) tree->DeleteNode(std::exchange(doomed, nullptr));
    };
    std::vector<PLazyNode> checked;
    t.OnChecked = [&](TLazyTreeCore*, PLazyNode n) { checked.push_back(n); };
    t.SetCheckState(first, csCheckedNormal);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(parent->ChildCount, 1u);
    EXPECT_EQ(parent->FirstChild, second);
    // The parent's check is told; the node that went is not.
    EXPECT_EQ(checked, std::vector<PLazyNode>{parent});
    EXPECT_FALSE(t.TreeStates().Contains(tsCheckPropagation));
    EXPECT_EQ(CheckTreeInvariants(t), "");
}
