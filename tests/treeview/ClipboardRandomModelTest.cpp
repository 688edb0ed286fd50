// Copy, cut and paste of nodes against a plain model: random forests, random selections (nested
// ones too), every paste mode, targets inside and outside the selection, pasted into the same tree
// or another one. The model knows only where each node must end up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <random>
#include <vector>

#include "tests/treeview/NumberedNodes.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesStream.h"

using enum TLazyTreeState;
using enum TLTNodeAttachMode;

namespace {

// Index 0 is the root; a node is its label and its children in order.
struct Model {
    struct N {
        int label = 0;
        // The index doubles as a state: -1 for the root and for erased nodes, -2 for a copy from
        // clone that attach has yet to place. The root shares the -1, so alive tests index 0
        // first.
        int parent = -1;
        std::vector<int> kids;
    };
    std::vector<N> nodes{N{}};
    bool alive(int i) const { return i == 0 || nodes[size_t(i)].parent >= 0; }
    int add(int parent, int label) {
        nodes.push_back(N{label, parent, {}});
        nodes[size_t(parent)].kids.push_back(int(nodes.size()) - 1);
        return int(nodes.size()) - 1;
    }
    int find(int label) const {
        for (size_t i = 1; i < nodes.size(); ++i)
            if (alive(int(i)) && nodes[i].label == label) return int(i);
        return -1;
    }
    void preorder(int n, std::vector<int>& out) const {
        for (int k : nodes[size_t(n)].kids) {
            out.push_back(k);
            preorder(k, out);
        }
    }
    // The walk stops at the root without comparing it, so inside(0, x) is false and a move onto
    // the root is never refused.
    bool inside(int n, int ancestor) const {  // n is ancestor or below it
        for (; n > 0; n = nodes[size_t(n)].parent)
            if (n == ancestor) return true;
        return false;
    }
    void detach(int n) {
        auto& k = nodes[size_t(nodes[size_t(n)].parent)].kids;
        k.erase(std::find(k.begin(), k.end(), n));
    }
    // Connects the detached node n relative to target.
    void attach(int n, int target, TLTNodeAttachMode mode) {
        int parent = target;
        size_t at = 0;
        auto& tk = nodes[size_t(target)].kids;
        switch (mode) {
            case amAddChildFirst: at = 0; break;
            case amAddChildLast: at = tk.size(); break;
            default: {
                parent = nodes[size_t(target)].parent;
                auto& pk = nodes[size_t(parent)].kids;
                // The position is looked up among the siblings as they stand now: for kids 4 7 9
                // and target 7 it is 1 before and 2 after. The target must not be the root, whose
                // parent -1 indexes nothing.
                at = size_t(std::find(pk.begin(), pk.end(), target) - pk.begin()) + (mode == amInsertAfter ? 1 : 0);
            }
        }
        auto& pk = nodes[size_t(parent)].kids;
        pk.insert(pk.begin() + std::ptrdiff_t(at), n);
        nodes[size_t(n)].parent = parent;
    }
    // Copies the subtree of `from` (in another model) as a detached node.
    int clone(const Model& m, int from) {
        nodes.push_back(N{m.nodes[size_t(from)].label, -2, {}});
        const int me = int(nodes.size()) - 1;
        // For a copy within one tree, m is this very model, so the recursion's push_back can
        // reallocate nodes while the loop runs. Moving an N hands over its kids buffer, which
        // keeps the loop's iterators valid; a reference to an N would not survive, hence the
        // indexing through me.
        for (int k : m.nodes[size_t(from)].kids) {
            const int c = clone(m, k);
            nodes[size_t(c)].parent = me;
            nodes[size_t(me)].kids.push_back(c);
        }
        return me;
    }
    // The entries stay in nodes, so other indexes keep their meaning. n is not taken out of its
    // parent's kids; the caller detaches it first.
    void erase(int n) {
        for (int k : std::vector<int>(nodes[size_t(n)].kids)) erase(k);
        nodes[size_t(n)].parent = -1;
        nodes[size_t(n)].kids.clear();
    }
    // A node 1 with kids 2 and 3, followed by its sibling 4, gives "1(2 3) 4". The test compares
    // this with NumberTree::Shape, so both must spell alike.
    QString shape(int n = 0) const {
        QStringList parts;
        for (int k : nodes[size_t(n)].kids) {
            QString s = QString::number(nodes[size_t(k)].label);
            if (!nodes[size_t(k)].kids.empty()) s += u'(' + shape(k) + u')';
            parts << s;
        }
        return parts.join(u' ');
    }
};

struct NumberTree {
    TLazyStringTree tree;
    NumberTree() {
        numbered_nodes::keepNumbers(tree);
    }
    PLazyNode Find(int v) { return numbered_nodes::find(tree, v); }
    QString Shape(PLazyNode parent = nullptr) { return numbered_nodes::shape(tree, parent); }
};

// A random forest of `count` nodes labelled from `first`, built in both the tree and the model.
void grow(std::mt19937& rng, NumberTree& t, Model& m, int first, int count) {
    std::vector<std::pair<PLazyNode, int>> made{{nullptr, 0}};
    for (int i = 0; i < count; ++i) {
        // The first entry of made stands for the root, so a node can also land at the top level.
        // Both names refer into made, which the push_back below may reallocate; they must not be
        // used after it.
        const auto& [parent, mparent] = made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)];
        PLazyNode n = t.tree.AddChild(parent);
        *t.tree.GetNodeData<int>(n) = first + i;
        made.push_back({n, m.add(mparent, first + i)});
    }
}

}  // namespace

TEST(ClipboardRandomModel, PastedNodesLandWhereTheModelPutsThem) {
    constexpr TLTNodeAttachMode kModes[] = {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast};
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        NumberTree a, b;
        Model ma, mb;
        const int countA = pick(2, 12);
        grow(rng, a, ma, 1, countA);
        const bool sameTree = pick(0, 1) == 0;
        // B's labels start at 100, clear of A's 1 to 12, so a label tells which tree a pasted node
        // came from.
        if (!sameTree) grow(rng, b, mb, 100, pick(0, 6));
        NumberTree& dest = sameTree ? a : b;
        Model& md = sameTree ? ma : mb;
        const bool cut = pick(0, 1) == 0;
        const TLTNodeAttachMode mode = kModes[pick(0, 3)];

        std::vector<int> selected;
        a.tree.ClearSelection();
        for (int i = 0, n = pick(1, 4); i < n; ++i) {
            const int label = pick(1, countA);
            a.tree.AddToSelection(a.Find(label));
            // The same label can be picked twice, but the count compared with CutCopyCount below
            // must hold it once. Selected nodes nested in other selected ones count there too.
            if (std::find(selected.begin(), selected.end(), label) == selected.end()) selected.push_back(label);
        }
        // The focused node of the destination: none (the root) or any of its nodes.
        std::vector<int> destLabels;
        for (size_t i = 1; i < md.nodes.size(); ++i) destLabels.push_back(md.nodes[i].label);
        const int focusLabel = destLabels.empty() || pick(0, 4) == 0 ? 0 : destLabels[size_t(pick(0, int(destLabels.size()) - 1))];
        SCOPED_TRACE(testing::Message() << (cut ? "cut " : "copy ") << (sameTree ? "same tree " : "other tree ")
                                        << "mode " << int(mode) << " focus " << focusLabel << " before A: "
                                        << ma.shape().toStdString() << " B: " << mb.shape().toStdString());

        // The model: the topmost selected nodes in tree order.
        std::vector<int> order, top;
        ma.preorder(0, order);
        for (int n : order) {
            const bool sel = std::find(selected.begin(), selected.end(), ma.nodes[size_t(n)].label) != selected.end();
            if (!sel) continue;
            // Preorder meets an ancestor before its descendants, so checking the nodes already
            // kept is enough. In 1(2(3)) with 1 and 3 selected, only 1 is kept and 3 travels
            // inside it.
            if (std::any_of(top.begin(), top.end(), [&](int t) { return ma.inside(n, t); })) continue;
            top.push_back(n);
        }
        int target = focusLabel ? md.find(focusLabel) : 0;
        TLTNodeAttachMode m = mode;
        if (target == 0 && m == amInsertBefore) m = amAddChildFirst;
        if (target == 0 && m == amInsertAfter) m = amAddChildLast;
        if (!cut) {
            // Copies arrive in the order they were copied.
            std::vector<int> copies;
            // All clones are taken before any is attached: with the target inside a later selected
            // node, that node's clone would otherwise contain the earlier copy.
            for (int n : top) copies.push_back(md.clone(ma, n));
            for (int c : copies) {
                md.attach(c, target, m);
                // Repeating these two modes at one target would reverse the copies: a, then b,
                // after T gives T b a. So each further copy goes after the previous one. The other
                // two modes keep the order with a fixed target.
                if (m == amInsertAfter || m == amAddChildFirst) {
                    m = amInsertAfter;
                    target = c;
                }
            }
        } else {
            // The target stays fixed here, so the order of the moves is turned instead: nodes 1
            // and 2 going after T are moved as 2, then 1, which gives T 1 2.
            const bool forward = m == amInsertBefore || m == amAddChildLast;
            for (size_t k = 0; k < top.size(); ++k) {
                const int n = top[forward ? k : top.size() - 1 - k];
                if (sameTree) {
                    if (ma.inside(target, n)) continue;  // never into itself
                    ma.detach(n);
                    ma.attach(n, target, m);
                } else {
                    // The clone comes first because erase empties the kids it reads.
                    const int c = mb.clone(ma, n);
                    ma.detach(n);
                    ma.erase(n);
                    mb.attach(c, target, m);
                }
            }
        }

        if (cut)
            a.tree.CutToClipboard();
        else
            a.tree.CopyToClipboard();
        dest.tree.SetFocusedNode(focusLabel ? dest.Find(focusLabel) : nullptr);
        dest.tree.DefaultPasteMode = mode;
        dest.tree.PasteFromClipboard();
        EXPECT_EQ(a.Shape().toStdString(), ma.shape().toStdString());
        EXPECT_EQ(b.Shape().toStdString(), mb.shape().toStdString());
        EXPECT_EQ(CheckTreeInvariants(a.tree), "");
        EXPECT_EQ(CheckTreeInvariants(b.tree), "");
        EXPECT_FALSE(a.tree.TreeStates().Contains(tsCutPending));
        // A copy stays pending with its marks; a cut leaves none.
        EXPECT_EQ(a.tree.CutCopyCount(), cut ? 0u : uint32_t(selected.size()));
        QApplication::clipboard()->clear();
        // A failed EXPECT does not end the loop, so the first failing seed stops it here, after
        // the clipboard is cleared.
        if (HasFailure()) break;
    }
}
