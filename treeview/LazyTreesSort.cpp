// Sorting: a stable merge sort over a sibling chain that relinks the nodes in place (no array, no
// copies, pointers held by the application stay valid), for one node or for every level.
#include <algorithm>
#include <deque>
#include <exception>
#include "platform/CallOut.h"
#include <vector>

#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TLazyTreeState;

namespace {

// Asks for a node's record and the first bytes of its user data (where comparisons read their
// keys) ahead of their use: a record may straddle two cache lines.
inline void prefetchNode(PLazyNode n) {
#if defined(__GNUC__) || defined(__clang__)
    if (!n) return;
    __builtin_prefetch(n);
    __builtin_prefetch(reinterpret_cast<const char*>(n->Data()) + 7);
#else
    (void)n;
#endif
}

// Sorts the chain by NextSibling links. A comparison that raises ends the comparing like a cancel: the
// merges finish in chain order, so the chain stays whole, and the error is kept for the caller.
//
// After the first levels a sorted list follows its keys, not memory, so walking it waits on a cache
// miss at every node. While a merge links its output it therefore leaves in each node's PrevSibling
// (free until the relinking at the end) the node kLookAhead places further on in that output; the
// merge that reads the list next asks for that node as it takes this one, so the misses of a list
// overlap instead of following one another.
template <typename CompareFn, typename CanceledFn>
class ChainSorter {
public:
    // `gone` turns true when a comparison freed the tree, its nodes with it: the sort then stops at
    // once and touches no node again.
    ChainSorter(TSortDirection direction, CompareFn compare, CanceledFn canceled, const bool& gone)
        : ascending_(direction == TSortDirection::sdAscending), compare_(compare), canceled_(canceled), gone_(gone) {}

    // Takes Count (2 or more) nodes off the head of the chain and links them sorted: NextSibling,
    // PrevSibling and Index in the new order, First and Last the ends. The last merge relinks as it
    // goes, while it holds each node: a walk of its own afterwards would wait on every node again.
    void SortAll(PLazyNode head, uint32_t count, PLazyNode& first, PLazyNode& last) {
        PLazyNode a = Sort(head, count / 2);
        if (gone_) return;
        PLazyNode b = Sort(head, (count + 1) / 2);
        if (gone_) return;
        MergeRelinked(a, b, first, last);
    }

    std::exception_ptr error;

private:
    static constexpr uint32_t kLookAhead = 8;

    // The output of a merge, linked through NextSibling, with the look-ahead links behind it.
    class Output {
    public:
        void Append(PLazyNode n) {
            *tail_ = n;
            tail_ = &n->NextSibling;
            PLazyNode& slot = recent_[count_ % kLookAhead];
            if (count_ >= kLookAhead) slot->PrevSibling = n;
            slot = n;
            ++count_;
        }
        PLazyNode Finish() {
            *tail_ = nullptr;
            // The last ones have no node that far on.
            for (uint32_t i = 0; i < kLookAhead && i < count_; ++i) recent_[i]->PrevSibling = nullptr;
            return head_;
        }

    private:
        PLazyNode head_ = nullptr;
        PLazyNode* tail_ = &head_;
        PLazyNode recent_[kLookAhead];
        uint32_t count_ = 0;
    };

    // Takes Count nodes off the head of the chain and answers them sorted, nil-terminated.
    PLazyNode Sort(PLazyNode& head, uint32_t count) {
        if (gone_) return nullptr;
        if (count == 1) {
            PLazyNode node = head;
            head = head->NextSibling;
            node->NextSibling = nullptr;
            node->PrevSibling = nullptr;
            return node;
        }
        PLazyNode a = Sort(head, count / 2);
        if (gone_) return nullptr;
        PLazyNode b = Sort(head, (count + 1) / 2);
        if (gone_) return nullptr;
        return Merge(a, b);
    }

    int Compare(PLazyNode a, PLazyNode b) {
        if (gone_ || error || canceled_()) return 0;
        try {
            return compare_(a, b);
        } catch (...) {
            error = std::current_exception();
            return 0;
        }
    }

    bool TakeSecond(PLazyNode a, PLazyNode b) {
        const int c = Compare(a, b);
        return ascending_ ? c > 0 : c < 0;
    }

    // Takes the head of a list off it; the node kLookAhead places on is asked for.
    static PLazyNode Pop(PLazyNode& list) {
        PLazyNode n = list;
        prefetchNode(n->PrevSibling);
        list = n->NextSibling;
        return n;
    }

    PLazyNode Merge(PLazyNode a, PLazyNode b) {
        Output out;
        while (a && b) {
            const bool second = TakeSecond(a, b);
            if (gone_) return nullptr;
            out.Append(Pop(second ? b : a));
        }
        for (PLazyNode& rest = a ? a : b; rest;) out.Append(Pop(rest));
        return out.Finish();
    }

    void MergeRelinked(PLazyNode a, PLazyNode b, PLazyNode& first, PLazyNode& last) {
        PLazyNode previous = nullptr;
        uint32_t index = 0;
        const auto append = [&](PLazyNode n) {
            n->PrevSibling = previous;
            n->Index = index++;
            if (previous) previous->NextSibling = n;
            else first = n;
            previous = n;
        };
        while (a && b) {
            const bool second = TakeSecond(a, b);
            if (gone_) return;
            append(Pop(second ? b : a));
        }
        for (PLazyNode& rest = a ? a : b; rest;) append(Pop(rest));
        previous->NextSibling = nullptr;
        last = previous;
    }

    bool ascending_;
    CompareFn compare_;
    CanceledFn canceled_;
    const bool& gone_;
};

// A node whose deletion has begun (a handler of the deletion sorts) is having its children freed:
// their chain is being cut, and nothing under it is left to sort.
bool going(PLazyNode node, const std::vector<PLazyNode>& deleting) {
    return node->States.Contains(vsDeleting) || std::find(deleting.begin(), deleting.end(), node) != deleting.end();
}

}  // namespace

int TLazyTreeCore::DoCompare(PLazyNode Node1, PLazyNode Node2, TColumnIndex Column) {
    int result = 0;
    if (!plat::callOut(this, OnCompareNodes, this, Node1, Node2, Column, result)) return {};
    return result;
}

bool TLazyTreeCore::SortChildren(PLazyNode Node, TColumnIndex Column, TSortDirection Direction) {
    std::exception_ptr error;
    // The comparison handlers may free the tree.
    const plat::TWatch self(this);
    bool gone = false;
    // The comparison handlers may read indexes while the chain is taken apart: numbered before.
    if (Node->ChildIndexesStaleFrom != 0) lazytree::RenumberChildren(Node);
    if (CanCompare()) {
        {
            // The chain is taken apart while the handlers run.
            TUpdateCountGuard lock(FDeletionLock, this);
            FSortingParents.push_back(Node);
            const auto unlist = plat::onExitAlive(this, [this] { FSortingParents.pop_back(); });
            if (!StartOperation(TLTOperationKind::okSortNode)) return false;
            ChainSorter sorter(
                Direction,
                [&](PLazyNode a, PLazyNode b) {
                    const int order = DoCompare(a, b, Column);
                    if (!self.alive()) {
                        gone = true;
                        return 0;
                    }
                    return order;
                },
                [&] { return OperationCanceled(); }, gone);
            sorter.SortAll(Node->FirstChild, Node->ChildCount, Node->FirstChild, Node->LastChild);
            if (gone) return false;
            error = sorter.error;
        }
        try {
            // The walks around a parent's sort go on with what they hold (the sort of all levels
            // into this parent, an expand with the heights of the children counted before).
            TUpdateCountGuard lock(FDeletionLock, this);
            if (!EndOperation(TLTOperationKind::okSortNode)) return false;
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        if (!self.alive()) return false;
    } else {
        // Without comparisons the order is kept; the numbering is made whole all the same.
        PLazyNode previous = nullptr;
        uint32_t index = 0;
        for (PLazyNode n = Node->FirstChild; n; n = n->NextSibling) {
            n->PrevSibling = previous;
            n->Index = index++;
            previous = n;
        }
        Node->LastChild = previous;
    }
    if (!InvalidateCache()) return false;
    if (error) std::rethrow_exception(error);
    return true;
}

void TLazyTreeCore::Sort(PLazyNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit) {
    CheckSortAllowed(Node ? Node : FRoot);
    if (!InterruptValidation()) return;
    if (FStates.Contains(tsEditPending)) {
        StopTimer(2);
        // The state handler may free the tree, or delete the node: then there is nothing to sort.
        const bool hadNode = Node != nullptr;
        TNodeWatch watch(*this, Node);
        if (!DoStateChange({}, {tsEditPending}) || (hadNode && !Node)) return;
    }
    if (FStates.Contains(tsEditing)) {
        // The handlers of the ending edit may delete the node: then there is nothing to sort.
        const bool hadNode = Node != nullptr;
        TNodeWatch watch(*this, Node);
        // They may free the tree too.
        const plat::TWatch alive(this);
        const bool ended = EndEditNode();
        if (!alive.alive() || !ended || (hadNode && !Node)) return;
    }
    if (!Node) Node = FRoot;
    if (!Node->States.Contains(vsHasChildren) || going(Node, FDeletingNodes)) return;
    if (DoInit) {
        // The init handlers may free the tree, and the handlers the children's count reaches may
        // delete the node: then there is nothing to sort.
        const plat::TWatch alive(this);
        TNodeWatch watch(*this, Node);
        if (Node->ChildCount == 0) {
            if (!InitChildren(Node)) return;
        } else {
            ValidateChildren(Node, false);
            if (!alive.alive() || !Node) return;
        }
        if (!alive.alive() || !Node) return;
    }
    if (Node->ChildCount > 1 && !SortChildren(Node, Column, Direction)) return;
    if (FUpdateCount == 0) {
        // The cache build's state notice may free the tree: nothing is repainted then.
        const plat::TWatch self(this);
        RequestCacheValidation();
        if (!self.alive()) return;
        Invalidate();
    }
}

void TLazyTreeCore::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit) {
    if (FRoot->TotalCount <= 2) return;
    CheckSortAllowed(nullptr);
    std::exception_ptr error;
    // The compare and init handlers may free the tree: the walk then ends and touches nothing of it
    // again (a failure on the way still reaches the caller).
    const plat::TWatch self(this);
    {
        TUpdateCountGuard guard(FUpdateCount, this), held(FUpdateHolds, this);
        if (Column >= NoColumn) {
            if (!StartOperation(TLTOperationKind::okSortTree)) return;
            try {
                const bool autoSort = FOptions->AutoOptions().Contains(TLTAutoOption::toAutoSort);
                if (!plat::runOut(self, [&] { Sort(FRoot, Column, Direction, DoInit); })) return;
                // Depth-first over the sorted levels, with a list of its children for each level
                // entered instead of recursion, so no depth exhausts the call stack. The init and sort
                // handlers may delete the node in hand or one above it (its subtree goes with it): a
                // list's entries turn nil as their nodes go, and the walk goes on with the siblings
                // still standing, then with the levels above.
                struct Level {
                    TNodeArray kids;
                    size_t next = 0;
                    TNodeListWatch watch;
                    Level(TLazyTreeCore& tree, PLazyNode parent) : watch(tree, kids) {
                        for (PLazyNode n = parent->FirstChild; n; n = n->NextSibling) kids.push_back(n);
                    }
                };
                std::deque<Level> levels;
                levels.emplace_back(*this, FRoot);
                while (!levels.empty() && !OperationCanceled()) {
                    Level& level = levels.back();
                    if (level.next == level.kids.size()) {
                        levels.pop_back();
                        continue;
                    }
                    const size_t at = level.next++;
                    if (!level.kids[at]) continue;
                    if (DoInit && !plat::runOut(self, [&] { EnsureInitialized(level.kids[at]); })) return;
                    PLazyNode c = level.kids[at];
                    if (!c || !c->States.Contains(vsInitialized) || (autoSort && !c->States.Contains(vsExpanded)) ||
                        !c->States.Contains(vsHasChildren) || going(c, FDeletingNodes))
                        continue;
                    if (!plat::runOut(self, [&] { Sort(c, Column, Direction, DoInit); })) return;
                    if (level.kids[at]) levels.emplace_back(*this, level.kids[at]);
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (!self.alive()) {
                if (error) std::rethrow_exception(error);
                return;
            }
            bool ended = true;
            try {
                ended = EndOperation(TLTOperationKind::okSortTree);
            } catch (...) {
                if (!error) error = std::current_exception();
            }
            // The end-of-operation handler freed the tree: a failure on the way still reaches the caller.
            if (!ended || !self.alive()) {
                if (error) std::rethrow_exception(error);
                return;
            }
        }
        if (!InvalidateCache()) return;
    }
    if (FUpdateCount == 0) {
        RequestCacheValidation();
        if (!self.alive()) {
            if (error) std::rethrow_exception(error);
            return;
        }
        Invalidate();
    }
    if (error) std::rethrow_exception(error);
}
