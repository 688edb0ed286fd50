// The check-box logic against a plain model written from its description: random trees of every
// check type and state, with tri-state tracking, under random single writes and bulk writes; the
// states of every node and the order of the checked events must agree after each step.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <random>
#include <vector>

#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

using enum TCheckState;
using enum TCheckType;
using enum TLazyNodeState;

namespace {

// Nodes refer to each other by their index in `Model::nodes`, so the vector can grow while a tree
// is built without breaking any link.
struct MNode {
    int parent = -1;  // -1: a top-level node
    std::vector<int> kids;
    TCheckType type = ctNone;
    TCheckState state = csUncheckedNormal;
    bool disabled = false;  // the node's own disabled state, not a disabled check state
    // Set while `Change` works on the node. It stops re-entry, and keeps children that are being
    // written by their parent from recomputing that parent each time.
    bool checking = false;
};

bool StateDisabled(TCheckState s) {
    return s == csUncheckedDisabled || s == csCheckedDisabled || s == csMixedDisabled;
}
bool StateChecked(TCheckState s) {
    return s == csCheckedNormal || s == csCheckedPressed || s == csCheckedDisabled;
}
// Radio buttons, plain buttons and nodes without a check type neither receive a tri-state parent's
// state nor count towards it.
bool TakesPart(const MNode& n) {
    return n.type == ctTriStateCheckBox || n.type == ctCheckBox;
}

// The check logic as described, with tri-state tracking on, no read-only tree and no handlers that
// refuse.
struct Model {
    std::vector<MNode> nodes;
    std::vector<int> tops;
    QStringList log;

    // The returned list includes `n` itself.
    const std::vector<int>& Siblings(int n) const { return nodes[size_t(n)].parent < 0 ? tops : nodes[size_t(nodes[size_t(n)].parent)].kids; }

    // A disabled node refuses the write, but a node whose check state is one of the disabled ones
    // still takes it; callers that must spare those test for it first.
    void SetCheckState(int n, TCheckState v) {
        MNode& node = nodes[size_t(n)];
        if (node.state == v || node.disabled) return;
        CheckClick(n, v);
    }
    // The node is logged only after `Change` returns, so everything the change reached comes
    // first. Checking the only leaf B under tri-state A under tri-state R logs R, A, B.
    void CheckClick(int n, TCheckState v) {
        if (Change(n, v)) log << QString::number(n);
    }
    bool Change(int n, TCheckState v) {
        if (nodes[size_t(n)].checking) return false;
        nodes[size_t(n)].checking = true;
        if (nodes[size_t(n)].state == v) {
            nodes[size_t(n)].checking = false;
            return false;
        }
        // The new state goes down to the children first, then the node's own state is worked out
        // from what they really hold, since some may have refused it.
        if (nodes[size_t(n)].type == ctTriStateCheckBox && (v == csUncheckedNormal || v == csCheckedNormal) &&
            !nodes[size_t(n)].kids.empty()) {
            for (int c : nodes[size_t(n)].kids)
                if (TakesPart(nodes[size_t(c)]) && !StateDisabled(nodes[size_t(c)].state)) SetCheckState(c, v);
            int unchecked = 0, checked = 0, mixed = 0;
            for (int c : nodes[size_t(n)].kids) {
                if (!TakesPart(nodes[size_t(c)])) continue;
                const TCheckState s = nodes[size_t(c)].state;
                // Disabled check states count only when unchecking. Unchecking over one normal and
                // one csCheckedDisabled child gives one unchecked and one checked, so the node
                // becomes mixed; checking over one normal and one csUncheckedDisabled child still
                // ends checked.
                if (v == csUncheckedNormal) {
                    if (s == csUncheckedNormal || s == csUncheckedDisabled) ++unchecked;
                    if (s == csCheckedNormal || s == csCheckedDisabled) ++checked;
                } else {
                    if (s == csUncheckedNormal) ++unchecked;
                    if (s == csCheckedNormal) ++checked;
                }
                if (s == csMixedNormal) ++mixed;
            }
            // If no child was counted, the requested state stands. The outcome may equal the old
            // state, for example mixed again, and the change is still reported.
            if (mixed > 0 || (checked > 0 && unchecked > 0))
                v = csMixedNormal;
            else if (checked > 0 && unchecked == 0)
                v = csCheckedNormal;
        }
        // The other radio buttons are cleared directly, without log entries and even when
        // disabled. The loop also clears `n`, which the assignment after it sets again.
        if (nodes[size_t(n)].type == ctRadioButton && v == csCheckedNormal)
            for (int s : Siblings(n))
                if (nodes[size_t(s)].type == ctRadioButton) nodes[size_t(s)].state = csUncheckedNormal;
        nodes[size_t(n)].state = v;
        bool result = true;
        const int p = nodes[size_t(n)].parent;
        // A parent that is itself in `Change` is skipped, because it tallies its children once
        // they are all written.
        if (p >= 0 && !nodes[size_t(p)].checking && !nodes[size_t(p)].disabled && TakesPart(nodes[size_t(n)]) &&
            nodes[size_t(p)].type == ctTriStateCheckBox)
            result = CheckParent(n, v);
        nodes[size_t(n)].checking = false;
        return result;
    }
    bool CheckParent(int n, TCheckState v) {
        const int p = nodes[size_t(n)].parent;
        int count = 0, checked = 0;
        bool mixed = false;
        for (int s : nodes[size_t(p)].kids) {
            if (!TakesPart(nodes[size_t(s)])) continue;
            // Pressed and disabled checked states count as checked here, unlike in the tally in
            // `Change`. csMixedPressed and csMixedDisabled only raise `count`, which keeps the
            // parent from becoming fully checked.
            const TCheckState st = s == n ? v : nodes[size_t(s)].state;
            ++count;
            if (StateChecked(st)) ++checked;
            if (st == csMixedNormal) mixed = true;
        }
        TCheckState ps = csUncheckedNormal;
        // With two children taking part and one checked, 1 of 2 gives mixed; 2 of 2 gives checked.
        if (checked > 0 || mixed) ps = checked == count ? csCheckedNormal : csMixedNormal;
        // This may push the state down again, but `n` still has `checking` set and is left alone.
        // If the parent already has this state, the climb ends here.
        CheckClick(p, ps);
        return true;
    }
    void Preorder(std::vector<int>& out, const std::vector<int>& level) const {
        for (int n : level) {
            out.push_back(n);
            Preorder(out, nodes[size_t(n)].kids);
        }
    }
    void SetForAll(TCheckState v, bool excludeDisabled) {
        std::vector<int> order;
        Preorder(order, tops);
        for (int n : order) {
            // Tested on each visit rather than up front, because earlier writes in the same pass
            // may have changed the state.
            if (excludeDisabled && StateDisabled(nodes[size_t(n)].state)) continue;
            SetCheckState(n, v);
        }
    }
};

const TCheckState kStates[] = {csUncheckedNormal, csUncheckedPressed, csCheckedNormal,   csCheckedPressed,
                               csMixedNormal,     csMixedPressed,     csUncheckedDisabled, csCheckedDisabled,
                               csMixedDisabled};
const TCheckType kTypes[] = {ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton, ctButton};

}  // namespace

TEST(LazyTreeCheckModel, RandomTreesAgreeWithTheDescribedPropagation) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        TLazyTreeCore tree;
        tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoTristateTracking);
        Model m;
        std::vector<PLazyNode> real;
        // Up to three levels; the most common types are the tri-state and plain boxes.
        std::function<void(int, PLazyNode, int)> grow = [&](int parent, PLazyNode realParent, int depth) {
            // One to three top-level nodes, so there is always a node to pick; zero to three
            // children at the next two depths; `pick(1)` is always 0 and ends the recursion.
            const int kids = depth == 0 ? 1 + pick(3) : pick(depth < 3 ? 4 : 1);
            for (int i = 0; i < kids; ++i) {
                MNode n;
                n.parent = parent;
                const int t = pick(10);
                n.type = t < 4 ? ctTriStateCheckBox : t < 7 ? ctCheckBox : kTypes[size_t(pick(5))];
                n.state = pick(3) == 0 ? kStates[size_t(pick(9))] : pick(2) ? csCheckedNormal : csUncheckedNormal;
                n.disabled = pick(12) == 0;
                const int index = int(m.nodes.size());
                m.nodes.push_back(n);
                if (parent < 0)
                    m.tops.push_back(index);
                else
                    m.nodes[size_t(parent)].kids.push_back(index);
                PLazyNode r = tree.AddChild(realParent);
                real.push_back(r);
                grow(index, r, depth + 1);
            }
        };
        grow(-1, nullptr, 0);
        tree.ValidateNode(nullptr, true);
        for (size_t i = 0; i < real.size(); ++i) {
            // Written straight into the fields, so nothing propagates and parents may start out
            // disagreeing with their children.
            real[i]->CheckType = m.nodes[i].type;
            real[i]->CheckState = m.nodes[i].state;
            if (m.nodes[i].disabled) real[i]->States += vsDisabled;
        }
        QStringList log;
        tree.OnChecked = [&](TLazyTreeCore*, PLazyNode n) {
            for (size_t i = 0; i < real.size(); ++i)
                if (real[i] == n) log << QString::number(i);
        };
        for (int step = 0; step < 12; ++step) {
            QString what;
            if (pick(5) == 0) {
                const TCheckState v = pick(2) ? csCheckedNormal : csUncheckedNormal;
                const bool exclude = pick(2);
                what = QStringLiteral("all to %1, exclude %2").arg(int(v)).arg(exclude);
                m.SetForAll(v, exclude);
                tree.SetCheckStateForAll(v, false, exclude);
            } else {
                const int n = pick(int(real.size()));
                const TCheckState v =
                    pick(4) == 0 ? kStates[size_t(pick(9))] : pick(2) ? csCheckedNormal : csUncheckedNormal;
                what = QStringLiteral("node %1 to %2").arg(n).arg(int(v));
                m.SetCheckState(n, v);
                tree.SetCheckState(real[size_t(n)], v);
            }
            SCOPED_TRACE(what.toStdString());
            // Neither log is cleared between steps, so the whole history of events is compared
            // each time.
            ASSERT_EQ(log, m.log);
            for (size_t i = 0; i < real.size(); ++i)
                ASSERT_EQ(int(real[i]->CheckState), int(m.nodes[i].state)) << "node " << i;
        }
        // The handler refers to locals that are destroyed before `tree`, so it must not outlive
        // them.
        tree.OnChecked = nullptr;
    }
}
