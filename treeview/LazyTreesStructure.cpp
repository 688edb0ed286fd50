// Tree structure: building, linking, deleting and initialising nodes; counts and heights; update
// brackets and the announcement of structure changes.
#include <algorithm>
#include <cstring>
#include <exception>

#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TLazyTreeState;
using enum TLTNodeAttachMode;
using enum TChangeReason;

namespace {

bool IsRootNode(PLazyNode n) {
    return n->NextSibling == n;
}

// The node after n in pre-order inside Top's subtree (Top excluded), descending into n's children
// only when Descend is true; nil at the end of the subtree.
PLazyNode NextInSubtree(PLazyNode n, PLazyNode Top, bool Descend) {
    if (Descend && n->FirstChild) return n->FirstChild;
    while (n != Top) {
        if (n->NextSibling) return n->NextSibling;
        n = n->Parent;
    }
    return nullptr;
}

// Runs body, then always runs after; an exception from body passes on after `after` ran.
template <typename Body, typename After>
void WithFinally(Body&& body, After&& after) {
    try {
        body();
    } catch (...) {
        after();
        throw;
    }
    after();
}

}  // namespace

// ---- 1. Counts and heights ----

void TLazyTreeCore::AdjustTotalHeight(PLazyNode Node, int64_t Value, bool Relative) {
    if (!Relative) Value -= TotalHeightOf(Node);
    if (Value == 0) return;
    for (PLazyNode n = Node;;) {
        SetTotalHeight(n, TotalHeightOf(n) + Value);
        if (!n->States.Contains(vsVisible) || IsRootNode(n)) break;
        PLazyNode parent = n->Parent;
        if (!parent || !parent->States.Contains(vsExpanded)) break;
        n = parent;
    }
}

int64_t TLazyTreeCore::TallTotalOf(const TLazyNode* Node) const {
    const auto found = FTallTotals.find(Node);
    return found != FTallTotals.end() ? found->second : int64_t(kTallTotal);
}

void TLazyTreeCore::SetTotalHeight(PLazyNode Node, int64_t Value) {
    // A sum on its way between two steps of the bookkeeping may stand below 0 for a moment: it is
    // kept exactly too.
    if (Value < 0 || Value >= int64_t(kTallTotal)) {
        Node->TotalHeight = kTallTotal;
        FTallTotals[Node] = Value;
        return;
    }
    ForgetTallTotal(Node);
    Node->TotalHeight = static_cast<uint32_t>(Value);
}

void TLazyTreeCore::FixupTotalCount(PLazyNode Node) {
    // Post-order: a node's count is complete before it is added to its parent's.
    PLazyNode n = Node;
    while (n->FirstChild) n = n->FirstChild;
    while (n != Node) {
        PLazyNode parent = n->Parent;
        parent->TotalCount += n->TotalCount;
        if (n->NextSibling) {
            n = n->NextSibling;
            while (n->FirstChild) n = n->FirstChild;
        } else {
            n = parent;
        }
    }
}

void TLazyTreeCore::FixupTotalHeight(PLazyNode Node) {
    PLazyNode n = Node;
    while (n->FirstChild) n = n->FirstChild;
    while (n != Node) {
        PLazyNode parent = n->Parent;
        if (parent->States.Contains(vsExpanded) && n->States.Contains(vsVisible))
            SetTotalHeight(parent, TotalHeightOf(parent) + TotalHeightOf(n));
        if (n->NextSibling) {
            n = n->NextSibling;
            while (n->FirstChild) n = n->FirstChild;
        } else {
            n = parent;
        }
    }
}

uint32_t TLazyTreeCore::CountVisibleChildren(PLazyNode Node) const {
    uint32_t count = 0;
    if (!Node->States.Contains(vsExpanded) || !Node->FirstChild) return 0;
    for (PLazyNode n = Node->FirstChild; n;) {
        bool descend = false;
        if (n->States.Contains(vsVisible)) {
            if (IsEffectivelyVisible(n)) ++count;
            descend = n->States.Contains(vsExpanded);
        }
        n = NextInSubtree(n, Node, descend);
    }
    return count;
}

void TLazyTreeCore::UpdateChildrenHiddenFlag(PLazyNode Node) {
    if (!Node || Node == FRoot) return;
    bool allHidden = Node->FirstChild != nullptr;
    for (PLazyNode c = Node->FirstChild; c && allHidden; c = c->NextSibling)
        if (IsEffectivelyVisible(c)) allHidden = false;
    if (allHidden)
        Node->States += vsAllChildrenHidden;
    else
        Node->States -= vsAllChildrenHidden;
}

void TLazyTreeCore::UpdateAllChildrenHiddenFlags() {
    for (PLazyNode n = FRoot->FirstChild; n; n = NextInSubtree(n, FRoot, true))
        if (n->FirstChild || n->States.Contains(vsAllChildrenHidden)) UpdateChildrenHiddenFlag(n);
}

// ---- 2. Linking and unlinking ----

// Sibling indexes. A parent's children below RightIndexLimit have their stored Index right and none
// from it on is stored below it; reading one of those renumbers the children once
// (lazytree::SettleIndex). Shifting the siblings after every node that arrives or leaves made many
// of them quadratic: only a few are shifted at once, more wait for the next read.
namespace {

// Siblings after a node that are shifted at once rather than left waiting for a read.
constexpr uint32_t kShiftedAtOnce = 16;

void MarkStaleFrom(PLazyNode Parent, uint32_t Position) {
    Parent->ChildIndexesStaleFrom = Position + 1;
}

}  // namespace

void TLazyTreeCore::NumberArrival(PLazyNode Node) {
    PLazyNode parent = Node->Parent;
    const uint32_t limit = lazytree::RightIndexLimit(parent);
    PLazyNode prev = Node->PrevSibling;
    // After a sibling that waits, the node waits too: its number is above the limit like theirs.
    const uint32_t position = prev ? prev->Index.Value + 1 : 0;
    Node->Index.Value = position;
    if ((prev && prev->Index.Value >= limit) || !Node->NextSibling) return;
    // Its place is known: the siblings after it (the count is not raised yet) move down one.
    if (parent->ChildCount - position <= kShiftedAtOnce) {
        uint32_t shifted = 0;
        for (PLazyNode n = Node->NextSibling; n; n = n->NextSibling, ++shifted) ++n->Index.Value;
        lazytree::tSiblingIndexSteps += shifted;
        // The first waiting one, if any, moved down one place as well.
        if (limit != UINT32_MAX) MarkStaleFrom(parent, limit + 1);
    } else {
        MarkStaleFrom(parent, position);
    }
}

void TLazyTreeCore::NumberDeparture(PLazyNode Node, bool Reindex) {
    PLazyNode parent = Node->Parent;
    const uint32_t limit = lazytree::RightIndexLimit(parent);
    const uint32_t index = Node->Index.Value;
    if (index < limit) {
        // Its place is known: the siblings after it move up one, now when few, else when next read.
        if (!Node->NextSibling) return;
        // The count is lowered already.
        if (Reindex && parent->ChildCount - index <= kShiftedAtOnce) {
            uint32_t i = index;
            for (PLazyNode n = Node->NextSibling; n; n = n->NextSibling) n->Index.Value = i++;
            lazytree::tSiblingIndexSteps += i - index;
            parent->ChildIndexesStaleFrom = 0;
        } else {
            MarkStaleFrom(parent, index);
        }
        return;
    }
    // Its place is not known: counted from the nearest sibling before it that is numbered right (or
    // the first), or from the last, whichever is nearer, so that it keeps the position it left. The
    // siblings after it still wait, and none of them is numbered below the limit.
    const uint32_t count = parent->ChildCount + 1;  // with the node, which was taken off already
    PLazyNode back = Node->PrevSibling, ahead = Node->NextSibling;
    uint32_t steps = 1;
    for (;; ++steps, back = back->PrevSibling, ahead = ahead->NextSibling) {
        if (!back) {
            Node->Index.Value = steps - 1;
            break;
        }
        if (back->Index.Value < limit) {
            Node->Index.Value = back->Index.Value + steps;
            break;
        }
        if (!ahead) {
            Node->Index.Value = count - steps;
            break;
        }
    }
    lazytree::tSiblingIndexSteps += steps;
}

void TLazyTreeCore::InternalConnectNode(PLazyNode Node, PLazyNode Destination, TLazyTreeCore* Target,
                                        TLTNodeAttachMode Mode) {
    switch (Mode) {
        case amInsertBefore: {
            Node->Parent = Destination->Parent;
            Node->PrevSibling = Destination->PrevSibling;
            Node->NextSibling = Destination;
            if (Node->PrevSibling)
                Node->PrevSibling->NextSibling = Node;
            else
                Node->Parent->FirstChild = Node;
            Destination->PrevSibling = Node;
            break;
        }
        case amInsertAfter: {
            Node->Parent = Destination->Parent;
            Node->PrevSibling = Destination;
            Node->NextSibling = Destination->NextSibling;
            if (Node->NextSibling)
                Node->NextSibling->PrevSibling = Node;
            else
                Node->Parent->LastChild = Node;
            Destination->NextSibling = Node;
            break;
        }
        case amAddChildFirst: {
            Node->Parent = Destination;
            Node->PrevSibling = nullptr;
            Node->NextSibling = Destination->FirstChild;
            if (Destination->FirstChild)
                Destination->FirstChild->PrevSibling = Node;
            else
                Destination->LastChild = Node;
            Destination->FirstChild = Node;
            break;
        }
        case amAddChildLast: {
            Node->Parent = Destination;
            Node->PrevSibling = Destination->LastChild;
            Node->NextSibling = nullptr;
            if (Destination->LastChild)
                Destination->LastChild->NextSibling = Node;
            else
                Destination->FirstChild = Node;
            Destination->LastChild = Node;
            break;
        }
        case amNoWhere:
            break;
    }
    if (Mode != amNoWhere) {
        NumberArrival(Node);
        Target->ForgetCheckCounts(Node->Parent);
    }
    Node->States -= TLazyNodeStates{vsChecking, vsCutOrCopy, vsDeleting};
    ShapeChanged();
    if (Mode == amNoWhere) return;

    PLazyNode parent = Node->Parent;
    ++parent->ChildCount;
    parent->States += vsHasChildren;
    Target->AdjustTotalCount(parent, Node->TotalCount, true);
    if (parent->States.Contains(vsExpanded) && Node->States.Contains(vsVisible)) {
        Target->AdjustTotalHeight(parent, Target->TotalHeightOf(Node), true);
        if (Target->FullyVisible(Node))
            Target->FVisibleCount += Target->CountVisibleChildren(Node) + (Target->IsEffectivelyVisible(Node) ? 1 : 0);
    }
    if (parent != Target->FRoot) {
        Target->FConnectedNode = Node;
        Target->FConnectedSiblingsHidden = parent->ChildCount == 1 || parent->States.Contains(vsAllChildrenHidden);
        if (Target->IsEffectivelyVisible(Node))
            parent->States -= vsAllChildrenHidden;
        else if (parent->ChildCount == 1)
            parent->States += vsAllChildrenHidden;
    }
}

void TLazyTreeCore::InternalDisconnectNode(PLazyNode Node, bool KeepFocus, bool Reindex, bool ParentClearing) {
    lazytree::Assert(Node && Node != FRoot, "Node must neither be nil nor the root node.");
    // The node leaves its place, and its parent may collapse.
    ShapeChanged();
    // The edit, focus and state handlers may free the tree (the caller sees it gone): nothing of it
    // is touched again then.
    const plat::TWatch self(this);
    if (Node == FFocusedNode && !KeepFocus) {
        // The focused node is the one edited: its edit ends before it goes, whatever the editor says.
        if ((FStates.Contains(tsEditing) || FStates.Contains(tsEditPending)) &&
            !plat::runOut(self, [&] { AbandonEdit(); }))
            return;
        if (!plat::runOut(self, [&] { ChangeFocusedNode(nullptr, false); })) return;
        if (!plat::runOut(self, [&] { DoFocusChange(FFocusedNode, FFocusedColumn); })) return;
    }
    PLazyNode parent = Node->Parent;
    ForgetCheckCounts(parent);
    if (parent != FRoot && !ParentClearing) {
        if (FUpdateCount > 0) {
            if (!DoStateChange({tsUpdateHiddenChildrenNeeded})) return;
        } else {
            UpdateChildrenHiddenFlag(parent);
        }
    }
    // A handler above may have put the focus or the range anchor on the node that goes, or below it
    // (a key it delivered, a focus it set): they leave without asking again, or they would stay on a
    // node the caller frees.
    const auto going = [&](PLazyNode n) { return n && (n == Node || HasAsParent(n, Node)); };
    if (!KeepFocus && going(FFocusedNode)) FFocusedNode = nullptr;
    // A node that moves takes what lies below it along.
    if (FRangeAnchor == Node || (!KeepFocus && going(FRangeAnchor))) ResetRangeAnchor();
    if (Node->States.Contains(vsDeleting)) return;

    Node->States -= vsChecking;
    // Whether the node took space and counted as visible is decided before its parent may collapse.
    const bool adjustHeight = parent->States.Contains(vsExpanded) && Node->States.Contains(vsVisible);
    const uint32_t visibleDrop =
        FullyVisible(Node) ? CountVisibleChildren(Node) + (IsEffectivelyVisible(Node) ? 1 : 0) : 0;
    --parent->ChildCount;
    if (parent->ChildCount == 0) {
        parent->States -= TLazyNodeStates{vsAllChildrenHidden, vsHasChildren};
        if (parent != FRoot) parent->States -= vsExpanded;
    }
    AdjustTotalCount(parent, -int64_t(Node->TotalCount), true);
    if (adjustHeight) AdjustTotalHeight(parent, -TotalHeightOf(Node), true);
    FVisibleCount -= visibleDrop;

    NumberDeparture(Node, Reindex);
    if (Node->PrevSibling)
        Node->PrevSibling->NextSibling = Node->NextSibling;
    else
        parent->FirstChild = Node->NextSibling;
    if (Node->NextSibling)
        Node->NextSibling->PrevSibling = Node->PrevSibling;
    else
        parent->LastChild = Node->PrevSibling;
    if (parent->ChildCount == 0) parent->ChildIndexesStaleFrom = 0;
    Node->PrevSibling = nullptr;
    Node->NextSibling = nullptr;
}

// ---- 3. Update brackets ----

void TLazyTreeCore::SetUpdateState(bool Updating) {
    if (FHost && FHost->HasWindow()) FHost->SetRedraw(!Updating);
}

bool TLazyTreeCore::BeginUpdate() {
    if (FHost && !FHost->IsMainThread())
        throw ELazyTreeAssertion(std::string("UI controls like ") + ClassName() +
                                 " should only be manipulated through the main thread.");
    // The update handler may free the tree: nothing is counted then.
    const plat::TWatch self(this);
    if (!FDestroying) {
        if (FUpdateCount == 0) {
            if (!plat::runOut(self, [&] { DoUpdating(TLTUpdateState::usBegin); })) return false;
            SetUpdateState(true);
        } else if (!plat::runOut(self, [&] { DoUpdating(TLTUpdateState::usUpdate); })) {
            return false;
        }
    }
    ++FUpdateCount;
    // A state handler that raises leaves no bracket open: the caller never saw it begin, and ends
    // none.
    try {
        return DoStateChange({tsUpdating});
    } catch (...) {
        if (self.alive() && FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
        throw;
    }
}

void TLazyTreeCore::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FDestroying) return;
    // Every notice below is the application's code and may free the tree: the closing ends there.
    const plat::TWatch self(this);
    if (FUpdateCount == 0 && FStates.Contains(tsUpdating)) {
        if (FStates.Contains(tsUpdateHiddenChildrenNeeded)) {
            UpdateAllChildrenHiddenFlags();
            if (!DoStateChange({}, {tsUpdateHiddenChildrenNeeded})) return;
        }
        if (!DoStateChange({}, {tsUpdating})) return;
        CompactSelection();
        if (!self.alive() || !InvalidateCache()) return;
        if (!plat::runOut(self, [&] { RequestCacheValidation(); })) return;
        if (HasWindow() && !ScrollBarsUpdated(false)) return;
        // Painting comes back on also when a handler raises.
        WithFinally(
            [&] {
                if (FStates.Contains(tsStructureChangePending) &&
                    !plat::runOut(self, [&] { DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason); }))
                    return;
                if (FStates.Contains(tsChangePending)) DoChange(FLastChangedNode);
            },
            [&] {
                if (!self.alive()) return;
                // The automatic sort's comparison may raise too. A bracket closed by a comparison
                // (a sort outside any update runs) sorts nothing: that sort is not done yet.
                WithFinally(
                    [&] {
                        if (AutoSortActive() && FSortingParents.empty() &&
                            !plat::runOut(self, [&] { SortTree(SortColumn(), SortDirection(), true); }))
                            return;
                    },
                    [&] {
                        if (!self.alive()) return;
                        SetUpdateState(false);
                        if (HasWindow()) Invalidate();
                    });
            });
        if (!self.alive()) return;
    }
    if (FUpdateCount > 0) {
        DoUpdating(TLTUpdateState::usUpdate);
    } else {
        DoUpdating(TLTUpdateState::usEnd);
        if (!self.alive()) return;
        EnsureNodeSelected();
    }
}

void TLazyTreeCore::BeginSynch() {
    // The update, state, structure and change handlers may free the tree: nothing is counted then.
    const plat::TWatch self(this);
    if (FSynchUpdateCount == 0 && !FDestroying) {
        if (!plat::runOut(self, [&] { DoUpdating(TLTUpdateState::usBeginSynch); })) return;
        for (int id : {5, 6, 1, 2, 3, 4, 7}) StopTimer(id);
        SearchBuffer.clear();
        FLastSearchNode = nullptr;
        if (!DoStateChange({}, {tsEditPending, tsIncrementalSearching, tsScrolling, tsScrollPending})) return;
        if (FStates.Contains(tsStructureChangePending) &&
            !plat::runOut(self, [&] { DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason); }))
            return;
        if (FStates.Contains(tsChangePending) && !plat::runOut(self, [&] { DoChange(FLastChangedNode); })) return;
    } else if (!FDestroying && !plat::runOut(self, [&] { DoUpdating(TLTUpdateState::usSynch); })) {
        return;
    }
    ++FSynchUpdateCount;
    (void)DoStateChange({tsSynchMode});
}

void TLazyTreeCore::EndSynch() {
    if (FSynchUpdateCount > 0) --FSynchUpdateCount;
    if (FDestroying) return;
    if (FSynchUpdateCount == 0) {
        // The state handler may free the tree.
        if (!DoStateChange({}, {tsSynchMode})) return;
        DoUpdating(TLTUpdateState::usEndSynch);
    } else {
        DoUpdating(TLTUpdateState::usSynch);
    }
}

// ---- 4. Announcing structure changes ----

bool TLazyTreeCore::StructureChanged(PLazyNode Node, TChangeReason Reason) {
    if (!RecordPendingChange(true, Node, Reason)) return false;
    if (FUpdateCount > 0) return true;
    const plat::TWatch self(this);
    return plat::runOut(self, [&] { FlushStructureChange(Node, Reason); });
}

void TLazyTreeCore::FlushStructureChange(PLazyNode Node, TChangeReason Reason) {
    if (FChangeDelay > 0 && HasWindow() && !FStates.Contains(tsSynchMode))
        StartTimer(6, FChangeDelay);
    else
        DoStructureChange(Node, Reason);
}

// ---- 5. Setting the number of children ----

// Inline: one AddChild is mostly this.
[[gnu::always_inline]] inline bool TLazyTreeCore::AppendChildren(PLazyNode Node, uint32_t NewChildCount,
                                                                  PLazyNode& FirstNew) {
    const uint32_t added = NewChildCount - Node->ChildCount;
    if (FCheckCounts) ForgetCheckCounts(Node);
    // After a last child that waits for a renumber the new ones wait too (numbered above it).
    uint32_t index = Node->LastChild ? Node->LastChild->Index.Value + 1 : 0;
    if (!Node->LastChild) Node->States += vsHasChildren;
    Node->States -= TLazyNodeStates{vsAllChildrenHidden, vsHeightMeasured};
    if (Node->States.Contains(vsExpanded) && FullyVisible(Node)) FVisibleCount += added;
    const int64_t oldTotalHeight = TotalHeightOf(Node);
    int64_t heights = 0;
    PLazyNode last = Node->LastChild;
    PLazyNode firstNew = nullptr;
    for (uint32_t i = 0; i < added; ++i) {
        PLazyNode child = MakeNewNode();
        child->Index = index++;
        child->Parent = Node;
        child->PrevSibling = last;
        if (last)
            last->NextSibling = child;
        else
            Node->FirstChild = child;
        Node->LastChild = last = child;
        if (!firstNew) firstNew = child;
        heights += child->TotalHeight;  // a fresh row
    }
    // Counts and heights climb to the root once for the whole batch.
    if (Node->States.Contains(vsExpanded)) AdjustTotalHeight(Node, oldTotalHeight + heights);
    AdjustTotalCount(Node, added, true);
    Node->ChildCount = NewChildCount;
    FirstNew = firstNew;
    // Measuring initialises the node: its handlers may add siblings or change heights, so the
    // batch is complete and counted before the first of them runs. They may also free the tree,
    // or delete or move the parent or the node in hand (an expand handler the init reaches): the
    // walk cannot step on from a node that went or left the parent, and ends there.
    if (!FOptions->MiscOptions().Contains(TLTMiscOption::toVariableNodeHeight)) return true;
    const plat::TWatch self(this);
    PLazyNode parent = Node, c = firstNew;
    const TNodeWatch watchParent(*this, parent);
    const TNodeWatch watchNode(*this, c);
    while (c) {
        NodeHeight(c);
        if (!self.alive() || !parent || !c || c->Parent != parent) {
            // The node made first may be among what went.
            FirstNew = nullptr;
            return false;
        }
        c = c->NextSibling;
    }
    return true;
}

void TLazyTreeCore::SetChildCount(PLazyNode Node, uint32_t NewChildCount) {
    if (ReadOnly()) return;
    if (!Node) Node = FRoot;
    if (NewChildCount == 0) {
        DeleteChildren(Node, false);
        return;
    }
    if (NewChildCount == Node->ChildCount) return;
    if (NewChildCount > Node->ChildCount) {
        CheckAdditionAllowed(Node);
        if (!EnsureNodeDataSize()) return;
    }
    // The stop's notice may free the tree.
    if (!InterruptValidation()) return;
    if (NewChildCount > Node->ChildCount) {
        // A handler the new nodes' measuring reached took away what this step works on.
        PLazyNode firstNew;
        if (!AppendChildren(Node, NewChildCount, firstNew)) return;
        // The comparison handler may free the tree.
        const plat::TWatch self(this);
        if (FUpdateCount == 0 && AutoSortActive() &&
            !plat::runOut(self, [&] { Sort(Node, SortColumn(), SortDirection(), true); }))
            return;
        if (!InvalidateCache()) return;
    } else {
        // A deletion may select another node (a node always selected), whose handlers may delete
        // Node itself.
        // The deletions' handlers may free the tree itself: nothing of it is touched then.
        const TNodeWatch watch(*this, Node);
        while (Node && Node->ChildCount > NewChildCount && Node->LastChild)
            if (!InternalDeleteNode(Node->LastChild, true, false)) return;
        if (!Node) return;
    }
    if (FUpdateCount == 0) {
        const plat::TWatch self(this);
        if (!plat::runOut(self, [&] { RequestCacheValidation(); }) || !ScrollBarsUpdated(true)) return;
        Invalidate();
    }
    (void)StructureChanged(Node == FRoot ? nullptr : Node, crChildAdded);
}

void TLazyTreeCore::SetRootNodeCount(uint32_t Value) {
    if (Value == FRoot->ChildCount) return;
    // The handlers of the new or freed nodes may free the tree: the bracket then closes with it.
    const plat::TWatch self(this);
    if (!BeginUpdate()) return;
    WithFinally(
        [&] {
            if (!InterruptValidation()) return;
            SetChildCount(FRoot, Value);
        },
        [&] {
            if (self.alive()) EndUpdate();
        });
}

// ---- 6. Adding one child ----

PLazyNode TLazyTreeCore::AddChild(PLazyNode Parent, void* UserData) {
    if (ReadOnly()) return nullptr;
    if (!Parent) Parent = FRoot;
    CheckAdditionAllowed(Parent);
    {
        // The edit's cancelled handler may free the tree, or delete the parent: nothing is added then.
        const plat::TWatch self(this);
        const TNodeWatch watchParent(*this, Parent);
        CancelEditNode();
        if (!self.alive() || !Parent) return nullptr;
    }
    // A running cache build must not see the parent change while it is initialised. The stop's notice
    // may free the tree: nothing is added then.
    if (!InterruptValidation()) return nullptr;
    const bool initialized = Parent->States.Contains(vsInitialized);
    if (!initialized) {
        // The init handler may free the tree: nothing is added then.
        if (!InitNode(Parent)) return nullptr;
        // The init handler ran: it may have made the tree read-only or changed what a running
        // cache build reads.
        if (ReadOnly()) return nullptr;
        CheckAdditionAllowed(Parent);
        if (!InterruptValidation()) return nullptr;
    }
    // No room for one more child.
    if (Parent->ChildCount + 1 == 0) return nullptr;
    if (!EnsureNodeDataSize()) return nullptr;
    // SetChildCount's growth by one child, without its second interruption of the validation. Inside
    // the count guard the change is only recorded. The new node is the one made here: measuring it
    // under variable heights runs handlers that may add siblings after it.
    PLazyNode result;
    {
        TUpdateCountGuard guard(FUpdateCount, this), held(FUpdateHolds, this);
        // The new node's handlers may free the tree or move or delete the node or its parent:
        // nothing is handed back then.
        if (!AppendChildren(Parent, Parent->ChildCount + 1, result)) return nullptr;
        if (!InvalidateCache()) return nullptr;
        // The state notice of the change may delete the parent or the new node: nothing is handed
        // back then, and the change is announced all the same.
        const TNodeWatch watchParent(*this, Parent), watchResult(*this, result);
        if (!RecordPendingChange(true, Parent == FRoot ? nullptr : Parent, crChildAdded)) return nullptr;
        if (Parent) Parent->States -= vsAllChildrenHidden;
    }
    if (UserData && result) {
        if (FNodeDataSize < static_cast<int>(sizeof(void*)))
            throw ELazyTreeAssertion(
                std::string(ClassName()) +
                ": Cannot set initial user data because there is not enough user data space allocated.");
        std::memcpy(result->Data(), &UserData, sizeof UserData);
        result->States += vsOnFreeNodeCallRequired;
    }
    if (FUpdateCount > 0) return result;
    // The structure handler and the comparison may free the tree, or delete the new node or its
    // parent; the rows' measure handler and the bars' handlers may free the tree: nothing to hand
    // back then.
    const plat::TWatch self(this);
    const TNodeWatch watchParent(*this, Parent), watchResult(*this, result);
    if (!plat::runOut(self, [&] { RequestCacheValidation(); })) return nullptr;
    // The child count recorded this change already: announce it as it stands, so that one child
    // added reads crChildAdded rather than a merge of the same change with itself.
    if (FStates.Contains(tsStructureChangePending) &&
        !plat::runOut(self, [&] { FlushStructureChange(FLastStructureChangeNode, FLastStructureChangeReason); }))
        return nullptr;
    if (!Parent || !result) return nullptr;
    if (AutoSortActive() && !plat::runOut(self, [&] { Sort(Parent, SortColumn(), SortDirection(), true); }))
        return nullptr;
    if (!Parent || !result || !InvalidateToBottom(Parent) || !ScrollBarsUpdated(true)) return nullptr;
    return result;
}

PLazyNode TLazyTreeCore::AddChild(PLazyNode Parent, IInterface* UserData) {
    // The node takes its reference only once it holds the interface. The handlers the adding
    // reaches may free the tree: no node then.
    const plat::TWatch self(this);
    PLazyNode node = AddChild(Parent, static_cast<void*>(UserData));
    if (!self.alive() || !node) return nullptr;
    if (UserData) {
        UserData->AddRef();
        node->States += vsReleaseCallOnUserDataRequired;
        FInterfaceData = true;
    }
    return node;
}

// ---- 7. Inserting relative to a node ----

PLazyNode TLazyTreeCore::InsertNode(PLazyNode Node, TLTNodeAttachMode Mode, void* UserData) {
    if (Mode == amNoWhere) return nullptr;
    if (!Node) Node = FRoot;
    if (Node == FRoot) {
        if (Mode == amInsertBefore) Mode = amAddChildFirst;
        if (Mode == amInsertAfter) Mode = amAddChildLast;
    }
    CheckAdditionAllowed(Mode == amAddChildFirst || Mode == amAddChildLast ? Node : Node->Parent);
    // The edit's and the data-size handlers, and every handler reached below, may free the tree:
    // nothing is handed back then. The edit's cancelled handler may also delete the node the new one
    // goes by: nothing is added then.
    const plat::TWatch self(this);
    {
        const TNodeWatch watchPlace(*this, Node);
        CancelEditNode();
        if (!self.alive() || !Node) return nullptr;
    }
    if (!EnsureNodeDataSize()) return nullptr;
    PLazyNode node = MakeNewNode();
    if ((Mode == amAddChildFirst || Mode == amAddChildLast) && !Node->States.Contains(vsInitialized)) {
        try {
            // The init handler may free the tree, and the new node's block with it.
            if (!InitNode(Node)) return nullptr;
        } catch (...) {
            if (FLayoutDataType && FLayoutDataType->Destroy) FLayoutDataType->Destroy(node->Data());
            FSlabs.Release(node);
            throw;
        }
    }
    // A running cache build must not see the links change; the cache is stale afterwards. The stop's
    // notice may free the tree, and the new node's block with it.
    if (!InterruptValidation()) return nullptr;
    InternalConnectNode(node, Node, this, Mode);
    if (!InvalidateCache()) return nullptr;
    if (UserData) {
        if (FNodeDataSize < static_cast<int>(sizeof(void*)))
            throw ELazyTreeAssertion(
                std::string(ClassName()) +
                ": Cannot set initial user data because there is not enough user data space allocated.");
        std::memcpy(node->Data(), &UserData, sizeof UserData);
        node->States += vsOnFreeNodeCallRequired;
    }
    // The comparison, the structure handler and the bars' handlers may also delete the new node or
    // the one it was placed by: nothing to hand back when the new one went.
    const TNodeWatch watchNode(*this, node), watchPlace(*this, Node);
    if (FUpdateCount == 0) {
        PLazyNode parent = Mode == amInsertBefore || Mode == amInsertAfter ? Node->Parent : Node;
        if (AutoSortActive() && !plat::runOut(self, [&] { Sort(parent, SortColumn(), SortDirection(), true); }))
            return nullptr;
        if (!node) return nullptr;
        // The cache was marked stale above: outside an update nothing else asks for the new one.
        if (!plat::runOut(self, [&] { RequestCacheValidation(); }) || !node) return nullptr;
        // The bars' handlers and the rows' measure handler may free the tree: nothing to hand back then.
        if (!ScrollBarsUpdated(true) || !node) return nullptr;
        // A sibling the new node was placed by that went leaves the rows from the new one to repaint.
        if (!InvalidateToBottom(Mode == amInsertBefore || !Node ? node : Node) || !node) return nullptr;
    }
    if (!plat::runOut(self, [&] { (void)StructureChanged(node, crNodeAdded); }) || !node) return nullptr;
    return node;
}

// ---- 8. Deleting ----

void TLazyTreeCore::CheckDeletionAllowed() const {
    lazytree::Assert(!FStates.Contains(tsIterating), "Deleting nodes during tree iteration leads to invalid pointers.");
    lazytree::Assert(FDeletionLock == 0 && FStructureLock == 0,
                     "Deleting or moving nodes while the tree walks over them leads to invalid pointers.");
    lazytree::Assert(!FDeletingSelection,
                     "Deleting or moving nodes while the selected nodes are deleted leads to invalid pointers.");
}

void TLazyTreeCore::CheckDeletionAllowed(PLazyNode Node, bool ChildrenOnly) const {
    if (FDeletingSelection && Node == FSelectedNodeGoing) {
        lazytree::Assert(!FStates.Contains(tsIterating),
                         "Deleting nodes during tree iteration leads to invalid pointers.");
        lazytree::Assert(FDeletionLock == 0 && FStructureLock == 0,
                         "Deleting or moving nodes while the tree walks over them leads to invalid pointers.");
    } else {
        CheckDeletionAllowed();
    }
    for (PLazyNode held : FHeldNodes)
        lazytree::Assert((ChildrenOnly || held != Node) && !HasAsParent(held, Node),
                         "Deleting a node that is being expanded or collapsed leads to invalid pointers.");
    for (PLazyNode going : FDeletingNodes)
        lazytree::Assert(!HasAsParent(going, Node),
                         "Deleting a node above one being deleted leads to invalid pointers.");
}

void TLazyTreeCore::CheckAdditionAllowed(PLazyNode Parent) const {
    lazytree::Assert(FStructureLock == 0,
                     "Adding nodes while the tree frees or streams nodes leads to invalid pointers.");
    // A node whose deletion has begun has had its children freed or is freeing them: what arrives
    // under it now (a handler of the deletion adding or dropping nodes there) is never freed.
    if (Parent) {
        lazytree::Assert(!Parent->States.Contains(TLazyNodeState::vsDeleting),
                         "Adding nodes to a node that is being deleted loses them.");
        for (PLazyNode going : FDeletingNodes)
            lazytree::Assert(Parent != going && !HasAsParent(Parent, going),
                             "Adding nodes to a node that is being deleted loses them.");
    }
    lazytree::Assert(std::find(FSortingParents.begin(), FSortingParents.end(), Parent) == FSortingParents.end(),
                     "Adding nodes to siblings that are being sorted leads to invalid pointers.");
}

void TLazyTreeCore::CheckSortAllowed(PLazyNode Parent) const {
    lazytree::Assert(FStructureLock == 0, "Sorting while the tree frees or streams nodes leads to invalid pointers.");
    lazytree::Assert(Parent ? std::find(FSortingParents.begin(), FSortingParents.end(), Parent) == FSortingParents.end()
                            : FSortingParents.empty(),
                     "Sorting siblings that are being sorted leads to invalid pointers.");
}

void TLazyTreeCore::DeleteNode(PLazyNode Node) {
    (void)InternalDeleteNode(Node, true, false);
}

bool TLazyTreeCore::InternalDeleteNode(PLazyNode Node, bool Reindex, bool ParentClearing) {
    if (!Node || Node == FRoot || ReadOnly()) return true;
    // A handler called by this node's deletion deletes it again: it is going already.
    if (std::find(FDeletingNodes.begin(), FDeletingNodes.end(), Node) != FDeletingNodes.end()) return true;
    CheckDeletionAllowed(Node, false);
    FDeletingNodes.push_back(Node);
    // The handlers reached below (state, selection, change, the bars' and the scroll's) may free the
    // tree: the deletion then ends (the tree freed the node with it) and touches nothing of it again.
    const plat::TWatch self(this);
    // Listed until its block goes back (also when a handler raises first).
    struct Unlist {
        std::vector<PLazyNode>& nodes;
        const plat::TWatch& self;
        bool listed = true;
        void operator()() {
            if (listed && self.alive()) nodes.pop_back();
            listed = false;
        }
        ~Unlist() { (*this)(); }
    } unlist{FDeletingNodes, self};
    PLazyNode parent = Node->Parent;
    if (!ParentClearing &&
        !plat::runOut(self, [&] { (void)StructureChanged(parent == FRoot ? nullptr : parent, crChildDeleted); }))
        return false;
    const int64_t oldX = FOffsetX, oldY = FOffsetY;
    if (!Node->States.Contains(vsSelected)) {
        if (!InvalidateToBottom(parent)) return false;
    } else if (FUpdateCount > 0) {
        MarkRemovedFromSelection(Node);
        if (!self.alive()) return false;
    } else {
        const bool synch = FStates.Contains(tsSynchMode);
        if (!synch && !DoStateChange({tsSynchMode})) return false;
        WithFinally([&] { RemoveFromSelection(Node); },
                    [&] {
                        if (!synch && self.alive()) (void)DoStateChange({}, {tsSynchMode});
                    });
        if (!self.alive() || !InvalidateToBottom(parent)) return false;
    }
    if (FStates.Contains(tsHint)) {
        if (!plat::runOut(self, [&] { CancelHint(); })) return false;
        if (!DoStateChange({}, {tsHint})) return false;
    }
    if (!ParentClearing && !plat::runOut(self, [&] { (void)InterruptValidation(); })) return false;
    if (!plat::runOut(self, [&] { DeleteChildren(Node, false); })) return false;
    InternalDisconnectNode(Node, false, Reindex, false);
    if (!self.alive()) return false;
    unlist();
    {
        // Freeing may select another node (a node always selected), whose handlers may now delete
        // the parent.
        const TNodeWatch watchParent(*this, parent);
        if (!plat::runOut(self, [&] { DoFreeNode(Node); })) return false;
    }
    if (ParentClearing) return true;
    if (parent) UpdateChildrenHiddenFlag(parent);
    if (!plat::runOut(self, [&] { (void)InvalidateCache(); })) return false;
    if (FUpdateCount > 0) return true;
    if (!plat::runOut(self, [&] { RequestCacheValidation(); }) || !ScrollBarsUpdated(true)) return false;
    if (oldX != FOffsetX || oldY != FOffsetY) Invalidate();
    return true;
}

void TLazyTreeCore::DeleteChildren(PLazyNode Node, bool ResetHasChildren) {
    if (!Node) return;
    if (!Node->FirstChild || ReadOnly()) {
        if (ResetHasChildren) Node->States -= vsHasChildren;
        return;
    }
    CheckDeletionAllowed(Node, true);
    const int64_t oldX = FOffsetX, oldY = FOffsetY;
    std::exception_ptr handlerError;
    // The handlers of the deletion may free the tree: nothing of it is touched again then (a
    // handler's failure still reaches the caller).
    const plat::TWatch self(this);
    // Ends the deletion: a handler's failure on the way still reaches the caller, also when a later
    // handler freed the tree.
    const auto finish = [&] {
        if (handlerError) std::rethrow_exception(handlerError);
    };
    // The handlers below (the measuring of the node's own row, the selection's change, a scroll) may
    // delete Node: its row is then not counted, nor its change announced.
    const TNodeWatch watch(*this, Node);
    {
        TUpdateCountGuard guard(FUpdateCount, this), held(FUpdateHolds, this);
        if (!InterruptValidation()) return;
        handlerError = DeleteSubtreeBelow(Node);
        if (!self.alive()) return finish();
        if (ResetHasChildren) Node->States -= vsHasChildren;
        // A node without children hides none: a node left with children on demand keeps its button.
        if (Node != FRoot) Node->States -= TLazyNodeStates{vsExpanded, vsAllChildrenHidden};
        ShapeChanged();
        Node->ChildCount = 0;
        Node->FirstChild = nullptr;
        Node->LastChild = nullptr;
        Node->ChildIndexesStaleFrom = 0;
        if (Node == FRoot || Node->States.Contains(vsDeleting)) {
            // The root has no row; a node going keeps the height it had (neither is measured).
            SetTotalHeight(Node, int64_t(Node == FRoot ? 0 : Node->NodeHeight) + FDefaultNodeHeight);
            Node->TotalCount = 1;
        } else {
            // A node that is effectively filtered takes no room of its own. Its row is counted
            // with the height it has; measuring it (which initialises it first) runs handlers that
            // may give it children again or free the tree, and changes the sums by what it finds.
            AdjustTotalHeight(Node, IsEffectivelyFiltered(Node) ? 0 : Node->NodeHeight);
            AdjustTotalCount(Node, 1);
            uint32_t height = 0;
            if (!IsEffectivelyFiltered(Node) && !MeasureNodeHeight(Node, height)) return finish();
        }
    }
    if (!InvalidateCache()) return finish();
    if (FUpdateCount == 0) {
        CompactSelection();
        if (!plat::runOut(self, [&] { RequestCacheValidation(); }) || !ScrollBarsUpdated(true)) return finish();
        if (!Node || oldX != FOffsetX || oldY != FOffsetY)
            Invalidate();
        else if (!InvalidateToBottom(Node))
            return finish();  // the measure handler freed the tree
        if (FStates.Contains(tsChangePending) && (!plat::runOut(self, [&] { DoChange(FLastChangedNode); }) ||
                                                  !plat::runOut(self, [&] { EnsureNodeSelected(); })))
            return finish();
    }
    if (Node && !plat::runOut(self, [&] { (void)StructureChanged(Node, crChildDeleted); })) return finish();
    finish();
}

// Frees every node below Top, the last child's subtree first and children before their parent,
// with the same steps and events as deleting each child list in turn, but walking the links with
// an explicit stack instead of recursing per level. Top itself stays; its child fields are left for
// the caller to reset. A handler that raises does not stop the walk, which would leave freed
// nodes linked: the first exception is handed back to be raised once the tree is whole again.
std::exception_ptr TLazyTreeCore::DeleteSubtreeBelow(PLazyNode Top) {
    if (Top == FRoot && ReleaseAllNodes()) return nullptr;
    // The handlers the walk calls (the focus leaving a freed node, a hint cancelled) may not delete
    // the nodes still to be freed, nor Top.
    TUpdateCountGuard lock(FDeletionLock, this);
    // The selection, state, focus and free handlers may free the tree itself: the walk then ends
    // at once (the caller sees the tree gone).
    const plat::TWatch self(this);
    std::exception_ptr error;
    auto finish = [&](PLazyNode n) {
        bool stands = true;
        try {
            stands = plat::runOut(self, [&] { InternalDisconnectNode(n, false, false, false); });
        } catch (...) {
            if (!error) error = std::current_exception();
            stands = self.alive();
        }
        if (!stands) return;
        // The caller looks at the tree after each node.
        try {
            if (!plat::runOut(self, [&] { DoFreeNode(n); })) return;
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    };
    struct Level {
        PLazyNode node;
        bool shown;      // the node's children are on screen when visible (root, or fully visible and expanded)
        PLazyNode next;  // the child to delete next, walking backwards
    };
    // The free handlers read the indexes of children whose links are being cut: they are numbered
    // before, while the links hold.
    auto numbered = [](PLazyNode n) {
        if (n->ChildIndexesStaleFrom != 0) lazytree::RenumberChildren(n);
        return n->LastChild;
    };
    std::vector<Level> stack;
    stack.push_back({Top, Top == FRoot || (FullyVisible(Top) && Top->States.Contains(vsExpanded)), numbered(Top)});
    while (!stack.empty()) {
        const size_t level = stack.size() - 1;
        PLazyNode child = stack[level].next;
        if (!child) {
            PLazyNode done = stack[level].node;
            stack.pop_back();
            if (stack.empty()) break;
            // The end of DeleteChildren for a node that is itself being deleted. Its children go as
            // part of the one deletion the caller announces, so they record no change of their own
            // (which would turn the caller's crChildDeleted into crAccumulated).
            done->ChildCount = 0;
            done->States -= vsExpanded;
            ShapeChanged();
            // A node being deleted keeps the height it had: it is not measured.
            SetTotalHeight(done, int64_t(done->NodeHeight) + FDefaultNodeHeight);
            done->TotalCount = 1;
            done->FirstChild = nullptr;
            done->LastChild = nullptr;
            if (!InvalidateCache()) return error;
            finish(done);
            if (!self.alive()) return error;
            continue;
        }
        const bool shown = stack[level].shown;
        PLazyNode parent = stack[level].node;
        stack[level].next = child->PrevSibling;
        if (shown && IsEffectivelyVisible(child)) --FVisibleCount;
        child->States += vsDeleting;
        // The parent's list ends before the child cut: a handler of the steps below that walks it
        // meets no node already freed.
        if (child->PrevSibling) child->PrevSibling->NextSibling = nullptr;
        parent->LastChild = child->PrevSibling;
        if (!child->PrevSibling) parent->FirstChild = nullptr;
        --parent->ChildCount;
        if (!child->States.Contains(vsSelected)) {
            if (!InvalidateToBottom(parent)) return error;
        } else if (!plat::runOut(self, [&] { MarkRemovedFromSelection(child); })) {
            return error;
        }
        if (FStates.Contains(tsHint)) {
            CancelHint();
            try {
                if (!DoStateChange({}, {tsHint})) return error;
            } catch (...) {
                if (!error) error = std::current_exception();
            }
            if (!self.alive()) return error;
        }
        if (child->FirstChild) {
            if (!InterruptValidation()) return error;
            stack.push_back({child, shown && child->States.Contains(vsVisible) && child->States.Contains(vsExpanded),
                             numbered(child)});
        } else {
            finish(child);
            if (!self.alive()) return error;
        }
    }
    return error;
}

// The walk above without visiting a node, when none needs a step of its own: its events and
// states in the same order (a repaint, a hint cancelled, hidden-children flags wanted when a node
// below the top level goes, the cache wanted when a node with children goes), the pointers it
// forgets, and the blocks back to the slabs at once. A focused node, a range anchor or a selection
// would raise their own events node by node, so those trees take the walk.
bool TLazyTreeCore::ReleaseAllNodes() {
    if (FFocusedNode || FRangeAnchor || SelectedCount() > 0 || NodesNeedFreeStep()) return false;
    // A root's repaint measures no row; a tree it freed took the nodes with it.
    if (!InvalidateToBottom(FRoot)) return true;
    // The state handlers may free the tree, which took the nodes with it: the caller sees the tree
    // gone.
    const plat::TWatch self(this);
    if (FStates.Contains(tsHint)) {
        if (!plat::runOut(self, [&] { CancelHint(); })) return true;
        if (!DoStateChange({}, {tsHint})) return true;
    }
    if (FRoot->TotalCount - 1 > FRoot->ChildCount) {
        if (!DoStateChange({tsUpdateHiddenChildrenNeeded}) || !InvalidateCache()) return true;
    }
    // Freeing a node moves the next node to select to its parent: in the end the root. A handler
    // that freed the tree took the nodes with it: the caller sees the tree gone.
    if (!ForgetNode(nullptr)) return true;
    FVisibleCount = 0;
    std::erase_if(FTallTotals, [this](const auto& Entry) { return Entry.first != FRoot; });
    FSlabs.ReleaseAll();
    return true;
}

void TLazyTreeCore::DeleteSelectedNodes() {
    if (SelectedCount() == 0 || ReadOnly()) return;
    (void)DeleteSortedNodes(GetSortedSelection(true));  // the last step
}

bool TLazyTreeCore::DeleteSortedNodes(const TNodeArray& Sorted) {
    if (ReadOnly()) return true;
    // The free handlers may free the tree: the bracket then closes with it.
    const plat::TWatch self(this);
    // The update's handler, and the free handlers on the way, may delete nodes still to go: the
    // list follows them, and a node gone is passed over.
    TNodeArray nodes(Sorted);
    const TNodeListWatch watch(*this, nodes);
    if (!BeginUpdate()) return false;
    WithFinally(
        [&] {
            if (nodes.empty()) return;
            CheckDeletionAllowed();
            FDeletingSelection = true;
            struct Done {
                TLazyTreeCore* tree;
                const plat::TWatch& self;
                ~Done() {
                    if (!self.alive()) return;
                    tree->FDeletingSelection = false;
                    tree->FSelectedNodeGoing = nullptr;
                }
            } done{this, self};
            auto remove = [&](PLazyNode n, bool reindex) {
                FSelectedNodeGoing = n;
                if (!InternalDeleteNode(n, reindex, false)) return false;
                FSelectedNodeGoing = nullptr;
                return true;
            };
            for (size_t i = nodes.size() - 1; i > 0; --i) {
                if (!nodes[i]) continue;
                // The siblings' indexes are made again once the last of a parent's nodes went.
                size_t k = i;
                while (k > 0 && !nodes[k - 1]) --k;
                if (!remove(nodes[i], k == 0 || nodes[i]->Parent != nodes[k - 1]->Parent)) return;
            }
            if (nodes[0]) remove(nodes[0], true);
        },
        [&] {
            if (self.alive()) EndUpdate();
        });
    return self.alive();
}

void TLazyTreeCore::Clear() {
    if (!((FRoot->ChildCount > 0 && !ReadOnly()) || FDestroying)) return;
    if (FRoot->ChildCount > 0) CheckDeletionAllowed();
    // The state, edit and selection handlers may free the tree: nothing of it is touched again.
    const plat::TWatch self(this);
    if (!BeginUpdate()) return;
    // Also when a handler raises on the way.
    const auto endUpdate = plat::onExitAlive(this, [this] { EndUpdate(); });
    if (!InterruptValidation()) return;
    if (FStates.Contains(tsEditing) && !plat::runOut(self, [&] { CancelEditNode(); })) return;
    if (FStates.Contains(tsCutPending) || FStates.Contains(tsCopyPending)) {
        EmptyClipboardOfTree();
        if (!DoStateChange({}, {tsCutPending, tsCopyPending})) return;
    }
    if (!plat::runOut(self, [&] { ClearSelection(); })) return;
    FFocusedNode = nullptr;
    FLastSelected = nullptr;
    FCurrentHotNode = nullptr;
    FDropTargetNode = nullptr;
    FLastChangedNode = nullptr;
    FRangeAnchor = nullptr;
    FCheckNode = nullptr;
    FLastVCLDragTarget = nullptr;
    FLastSearchNode = nullptr;
    if (!plat::runOut(self, [&] { DeleteChildren(FRoot, true); })) return;
    FOffsetX = 0;
    FOffsetY = 0;
}

// ---- 9. Moving and copying ----

void TLazyTreeCore::MoveTo(PLazyNode Source, PLazyNode Target, TLTNodeAttachMode Mode, bool ChildrenOnly) {
    lazytree::Assert(!Source || TreeFromNode(Source) == this, "The source tree must contain the source node.");
    const bool insertMode = Mode == amInsertBefore || Mode == amInsertAfter;
    if (!((Target != Source || (insertMode && ChildrenOnly)) && Mode != amNoWhere && Source && Source != FRoot &&
          !ReadOnly()))
        return;
    // A node moved leaves its place like one deleted: a node being toggled (or its parent) stays,
    // since the toggle and the walks around it climb back through it. No node moves while the
    // selected ones are deleted, not even the one going.
    CheckDeletionAllowed();
    CheckDeletionAllowed(Source, ChildrenOnly);
    TLazyTreeCore* targetTree = this;
    if (!Target) {
        Target = FRoot;
        Mode = amAddChildFirst;
    } else {
        targetTree = TreeFromNode(Target);
    }
    if (Target == targetTree->FRoot) {
        if (Mode == amInsertBefore) Mode = amAddChildFirst;
        if (Mode == amInsertAfter) Mode = amAddChildLast;
    }
    targetTree->CheckAdditionAllowed(Mode == amAddChildFirst || Mode == amAddChildLast ? Target : Target->Parent);
    // The handlers of either tree may free either: a freed one is touched no more.
    const plat::TWatch self(this), target(targetTree);
    {
        // A target initialised expanded is expanded here, and an expand handler may delete the
        // node to be moved (the target and its parents the toggle holds). The target's children
        // made on demand run the deletions' handlers, which may delete the target.
        TNodeWatch watchSource(*this, Source);
        TNodeWatch watchTarget(*targetTree, Target);
        const bool ready = !Target->States.Contains(vsInitialized) ? targetTree->InitNode(Target)
                           : Target->States.Contains(vsHasChildren) && Target->ChildCount == 0
                               ? targetTree->InitChildren(Target)
                               : true;
        if (!self.alive()) {
            watchSource.TreeGone();
            if (!target.alive()) watchTarget.TreeGone();
            return;
        }
        if (!target.alive()) watchTarget.TreeGone();
        // Where the node goes went, or went with its tree: it stays.
        if (!ready || !Source || !Target || !target.alive()) return;
    }

    bool moved = false;
    // The handlers may not delete what the move still holds: the source, the target, the children
    // still to go.
    auto held = [&](auto&& Call) {
        TUpdateCountGuard lock(FDeletionLock, this), targetLock(targetTree->FDeletionLock, targetTree);
        return Call();
    };
    if (held([&] { return DoNodeMoving(Source, Target == targetTree->FRoot ? nullptr : Target); }) && target.alive()) {
        if (targetTree == this) {
            if (Target != Source && Target != FRoot)
                for (PLazyNode p = Target->Parent; p != FRoot; p = p->Parent)
                    if (p == Source) lazytree::RaiseTreeError(2001);
            // A running cache build must not see the links change. The stop's notice may free the tree,
            // but may delete nothing the move holds.
            if (!held([&] { return InterruptValidation(); })) return;
            // Taking a node out tells of the hidden children wanted, whose state handler may free
            // the tree (nothing is linked in then) but may delete nothing the move holds.
            const auto disconnect = [&](PLazyNode n, bool reindex) {
                return held([&] { return plat::runOut(self, [&] { InternalDisconnectNode(n, true, reindex); }); });
            };
            if (!ChildrenOnly) {
                if (!disconnect(Source, true)) return;
                InternalConnectNode(Source, Target, this, Mode);
                held([&] { DoNodeMoved(Source); });
                moved = true;
            } else if (Mode == amAddChildFirst || Mode == amInsertAfter) {
                // Each child lands at the same place, so the last goes first and the order stays.
                for (PLazyNode c = Source->LastChild; c;) {
                    PLazyNode prev = c->PrevSibling;
                    if (!disconnect(c, false)) return;
                    InternalConnectNode(c, Target, this, Mode);
                    held([&] { DoNodeMoved(c); });
                    // The notice freed the tree: the children still to go went with it.
                    if (!self.alive()) return;
                    moved = true;
                    c = prev;
                }
            } else {
                for (PLazyNode c = Source->FirstChild; c;) {
                    PLazyNode next = c->NextSibling;
                    if (!disconnect(c, false)) return;
                    InternalConnectNode(c, Target, this, Mode);
                    held([&] { DoNodeMoved(c); });
                    if (!self.alive()) return;
                    moved = true;
                    c = next;
                }
            }
        } else {
            // The moved node is freed here: the change is announced without it. The handlers of
            // either tree may free either: a freed one is touched no more.
            moved = MoveNodesToTree(Source, Target, targetTree, Mode, ChildrenOnly);
            if (!self.alive()) return;
            if (moved) Source = nullptr;
            if (!target.alive()) targetTree = this;
        }
    }
    if (!self.alive()) return;
    // The handlers below may free either tree, or delete the moved node: the change is then
    // announced without it.
    const TNodeWatch watchMoved(*this, Source);
    if (!InvalidateCache()) return;
    if (moved && FUpdateCount == 0) {
        if (!plat::runOut(self, [&] { RequestCacheValidation(); }) || !ScrollBarsUpdated(true)) return;
        Invalidate();
        if (targetTree != this && target.alive()) targetTree->Invalidate();
    }
    (void)StructureChanged(ChildrenOnly ? nullptr : Source, crNodeMoved);
}

void TLazyTreeCore::MoveTo(PLazyNode Node, TLazyTreeCore* Tree, TLTNodeAttachMode Mode, bool ChildrenOnly) {
    if (Tree) MoveTo(Node, Tree->FRoot, Mode, ChildrenOnly);
}

PLazyNode TLazyTreeCore::CopyTo(PLazyNode Source, PLazyNode Target, TLTNodeAttachMode Mode, bool ChildrenOnly) {
    lazytree::Assert(!Source || TreeFromNode(Source) == this, "The source tree must contain the source node.");
    if (Mode == amNoWhere || !Source || Source == FRoot) return nullptr;
    TLazyTreeCore* targetTree = this;
    if (!Target) {
        Target = FRoot;
        Mode = amAddChildFirst;
    } else {
        targetTree = TreeFromNode(Target);
    }
    if (targetTree->ReadOnly()) return nullptr;
    if (Target == targetTree->FRoot) {
        if (Mode == amInsertBefore) Mode = amAddChildFirst;
        if (Mode == amInsertAfter) Mode = amAddChildLast;
    }
    targetTree->CheckAdditionAllowed(Mode == amAddChildFirst || Mode == amAddChildLast ? Target : Target->Parent);
    return CopyNodesToTree(Source, Target, targetTree, Mode, ChildrenOnly);
}

PLazyNode TLazyTreeCore::CopyTo(PLazyNode Source, TLazyTreeCore* Tree, TLTNodeAttachMode Mode, bool ChildrenOnly) {
    if (!Tree) return nullptr;
    return CopyTo(Source, Tree->FRoot, Mode, ChildrenOnly);
}

// MoveNodesToTree and CopyNodesToTree travel through the node stream (LazyTreesStream.cpp).

// ---- 10. Initialisation on demand ----

bool TLazyTreeCore::InitNode(PLazyNode Node) {
    // The handlers below may free the tree, and the node with it: nothing of either is touched then.
    const plat::TWatch self(this);
    // A running cache build reads the node's states: it stops while they change and starts again.
    bool rebuild = FWorkerListed && FInWaitedCall == 0;
    if (rebuild) {
        // The stop's notice may not delete the node (nor what a walk initialising it holds), as the
        // init handler may not. A build that ended already hands its cache over first: a cache in
        // use that no change wants rebuilt has no build to stop, and stays in use.
        TUpdateCountGuard lock(FDeletionLock, this);
        if (!RunEndedHandBacks()) return false;
        rebuild = CacheBuildWanted();
        if (rebuild && !plat::runOut(self, [&] { (void)InterruptValidation(); })) return false;
    }
    Node->States += vsInitializing;
    WithFinally(
        [&] {
            TLazyNodeInitStates initStates;
            if (Node->States.Contains(vsInitialized)) initStates += TLazyNodeInitState::ivsReInit;
            const bool wasFiltered = Node->States.Contains(vsFiltered);
            Node->States += vsInitialized;
            {
                TUpdateCountGuard lock(FDeletionLock, this);
                if (!DoInitNode(Node->Parent == FRoot ? nullptr : Node->Parent, Node, initStates)) return;
            }
            // The handler may have set the node's check type and state directly.
            ForgetCheckCounts(Node->Parent);
            using enum TLazyNodeInitState;
            if (initStates.Contains(ivsDisabled)) Node->States += vsDisabled;
            if (initStates.Contains(ivsHasChildren)) Node->States += vsHasChildren;
            if (initStates.Contains(ivsSelected)) {
                InsertIntoSelection(Node);
                if (!self.alive()) return;
            }
            if (initStates.Contains(ivsMultiline)) {
                Node->States += vsMultiline;
                FMultilineNodes = true;
            }
            if (initStates.Contains(ivsFiltered)) {
                Node->States += vsFiltered;
                // A node filtered before already gave up its room.
                if (!FOptions->PaintOptions().Contains(TLTPaintOption::toShowFilteredNodes) && !wasFiltered) {
                    AdjustTotalHeight(Node, -int64_t(Node->NodeHeight), true);
                    if (FullyVisible(Node)) --FVisibleCount;
                    if (FUpdateCount == 0) {
                        // A smaller range may move the offset: the scroll handler may not delete
                        // the node still being initialised (nor what a walk initialising it holds).
                        TUpdateCountGuard lock(FDeletionLock, this);
                        if (!ScrollBarsUpdated(true)) return;
                    }
                }
            }
            if (Node->States.Contains(vsExpanded) != initStates.Contains(ivsExpanded)) {
                if (initStates.Contains(ivsExpanded))
                    ToggleNode(Node);
                else if (Node->States.Contains(vsHasChildren))
                    (void)InitChildren(Node);  // untouched after: the closing below looks at the tree
            }
        },
        [&] {
            if (self.alive()) Node->States -= vsInitializing;
        });
    if (!self.alive()) return false;
    if (rebuild && FUpdateCount == 0) {
        // The build's state notice may free the tree, and the answer says so; it may not delete the
        // node just initialised, which the walk that asked hands on.
        TUpdateCountGuard lock(FDeletionLock, this);
        if (!plat::runOut(self, [&] { RequestCacheValidation(); })) return false;
    }
    return true;
}

bool TLazyTreeCore::InitChildren(PLazyNode Node) {
    if (!Node || Node == FRoot || !Node->States.Contains(vsHasChildren)) return true;
    // The children handler may free the tree; the handlers the new count reaches (the deletions',
    // the structure's, the scroll bars') may also delete the node.
    const plat::TWatch self(this);
    TNodeWatch watch(*this, Node);
    uint32_t count = Node->ChildCount;
    bool asked;
    {
        TUpdateCountGuard lock(FDeletionLock, this);
        asked = DoInitChildren(Node, count);
    }
    if (!self.alive()) {
        watch.TreeGone();
        return false;
    }
    if (asked) {
        SetChildCount(Node, count);
        if (!self.alive()) {
            watch.TreeGone();
            return false;
        }
        if (!Node) return false;
        if (count == 0) Node->States -= vsHasChildren;
    }
    return true;
}

void TLazyTreeCore::ValidateSubtree(PLazyNode Node, bool IncludeNode, bool Recursive) {
    // The init handlers may free the tree: the walk stops there.
    const plat::TWatch alive(this);
    if (IncludeNode && !Node->States.Contains(vsInitialized) && !InitNode(Node)) return;
    if (!Recursive && IncludeNode) return;
    if (Node->States.Contains(vsHasChildren) && Node->ChildCount == 0 && !InitChildren(Node)) return;
    for (PLazyNode n = Node->FirstChild; n; n = NextInSubtree(n, Node, Recursive)) {
        if (!n->States.Contains(vsInitialized) && !InitNode(n)) return;
        if (Recursive && n->States.Contains(vsHasChildren) && n->ChildCount == 0 && !InitChildren(n)) return;
    }
}

void TLazyTreeCore::ValidateNode(PLazyNode Node, bool Recursive) {
    ValidateSubtree(Node ? Node : FRoot, true, Recursive);
}

void TLazyTreeCore::ValidateChildren(PLazyNode Node, bool Recursive) {
    ValidateSubtree(Node ? Node : FRoot, false, Recursive);
}

uint32_t TLazyTreeCore::TotalCount() {
    TUpdateCountGuard guard(FUpdateCount, this), held(FUpdateHolds, this);
    const plat::TWatch alive(this);
    ValidateNode(FRoot, true);
    if (!alive.alive()) return 0;  // an init handler freed the tree
    return FRoot->TotalCount - 1;
}

void TLazyTreeCore::InitRecursive(PLazyNode Node, uint32_t Levels, bool pVisibleOnly) {
    PLazyNode top = Node ? Node : FRoot;
    // Depth below top is tracked while walking the links.
    uint32_t depth = 0;
    auto descend = [&](PLazyNode n) {
        return depth < Levels && !(pVisibleOnly && !n->States.Contains(vsExpanded)) && n->FirstChild;
    };
    // The init handlers may free the tree: the walk stops there.
    if (top != FRoot && !top->States.Contains(vsInitialized) && !InitNode(top)) return;
    if (!descend(top)) return;
    PLazyNode n = top->FirstChild;
    depth = 1;
    while (n) {
        if (!n->States.Contains(vsInitialized) && !InitNode(n)) return;
        if (descend(n)) {
            n = n->FirstChild;
            ++depth;
            continue;
        }
        while (n != top && !n->NextSibling) {
            n = n->Parent;
            --depth;
        }
        n = n == top ? nullptr : n->NextSibling;
    }
}

bool TLazyTreeCore::ReinitSubtree(PLazyNode Node, bool Recursive, bool IncludeNode) {
    // The init handlers may free the tree: the walk ends there. They may also delete the node in
    // hand or the subtree's top: the walk cannot step on from a freed node and ends too.
    const plat::TWatch self(this);
    PLazyNode top = Node ? Node : FRoot;
    PLazyNode n = top;
    const TNodeWatch watchTop(*this, top), watchNode(*this, n);
    auto reinit = [&] {
        if (n == FRoot) return true;
        n->States -= TLazyNodeStates{vsChecking, vsCutOrCopy, vsDeleting, vsHeightMeasured};
        return !n->States.Contains(vsInitialized) || plat::runOut(self, [&] { (void)InitNode(n); });
    };
    if (IncludeNode) {
        if (!reinit()) return false;
        if (!Recursive || !n) return true;
    }
    if (!InitChildren(top)) return self.alive();
    for (n = top->FirstChild; n; n = NextInSubtree(n, top, Recursive)) {
        if (!reinit()) return false;
        if (!n || !top) return true;
        if (Recursive && !InitChildren(n)) return self.alive();
        if (!top) return true;
    }
    return true;
}

bool TLazyTreeCore::ReinitNode(PLazyNode Node, bool Recursive) {
    if ((!Node || Node == FRoot) && !Recursive) return true;  // the root itself is never initialised again
    return ReinitSubtree(Node, Recursive, Node != nullptr);
}

bool TLazyTreeCore::ReinitChildren(PLazyNode Node, bool Recursive) {
    return ReinitSubtree(Node, Recursive, false);
}

bool TLazyTreeCore::ResetNode(PLazyNode Node) {
    // The edit's, the reset's and the deletion's handlers may free the tree.
    const plat::TWatch self(this);
    if (!Node || Node == FRoot) {
        DoCancelEdit();
        if (!self.alive()) return false;
        return plat::runOut(self, [&] { Clear(); });
    }
    {
        // The edit's and the reset's handlers may also delete the node itself: nothing is left to reset.
        TNodeWatch watch(*this, Node);
        DoCancelEdit();
        if (!self.alive()) {
            watch.TreeGone();
            return false;
        }
        if (Node && !DoResetNode(Node)) {
            watch.TreeGone();
            return false;
        }
    }
    if (!Node) return true;
    // The children go also on a read-only tree: the node loses its expanded and children flags
    // below, which must not leave children behind that are still counted.
    const TLTMiscOptions misc = FOptions->MiscOptions();
    FOptions->FMiscOptions -= TLTMiscOption::toReadOnly;
    {
        // The deletion's last handlers (the node's structure notice, the selection's change) may
        // delete the node itself: nothing is left to reset then.
        TNodeWatch watch(*this, Node);
        WithFinally([&] { DeleteChildren(Node, false); },
                    [&] {
                        if (self.alive()) FOptions->FMiscOptions = misc;
                    });
        if (!self.alive()) return false;
    }
    if (!Node) return true;
    Node->States -= TLazyNodeStates{vsInitialized, vsChecking, vsCutOrCopy, vsDeleting, vsHeightMeasured};
    // The deletion's last handlers may have given the node children again: it keeps them, shown
    // and counted as they are.
    if (Node->ChildCount == 0) Node->States -= TLazyNodeStates{vsExpanded, vsHasChildren};
    ShapeChanged();
    return plat::runOut(self, [&] { (void)InvalidateNode(Node); });
}

// ---- 11. Node heights ----

uint32_t TLazyTreeCore::NodeHeight(PLazyNode Node) {
    uint32_t height = 0;
    // A tree freed by the measuring handler has no height to give.
    if (!MeasureNodeHeight(Node, height)) return 0;
    return height;
}

bool TLazyTreeCore::MeasureNodeHeight(PLazyNode Node, uint32_t& Height) {
    Height = 0;
    if (!Node || Node == FRoot) return true;
    if (!FOptions->MiscOptions().Contains(TLTMiscOption::toVariableNodeHeight) ||
        Node->States.Contains(vsDeleting)) {
        Height = Node->NodeHeight;
        return true;
    }
    if (!Node->States.Contains(vsInitialized) && !InitNode(Node)) return false;
    if (!MeasureItemHeight(nullptr, Node)) return false;
    Height = Node->NodeHeight;
    return true;
}

bool TLazyTreeCore::MeasureItemHeight(TCanvas* Canvas, PLazyNode Node) {
    if (Node->States.Contains(vsHeightMeasured)) return true;
    Node->States += vsHeightMeasured;
    if (!FOptions->MiscOptions().Contains(TLTMiscOption::toVariableNodeHeight)) return true;
    int height = Node->NodeHeight;
    // Measuring is asked for inside walks (painting, the cache build, a toggle summing its children):
    // neither the handler nor the notices of the height it gives may delete what they hold, the
    // measured node included.
    TUpdateCountGuard lock(FDeletionLock, this);
    if (!DoMeasureItem(Canvas, Node, height)) return false;
    return height == Node->NodeHeight || ChangeNodeHeight(Node, static_cast<uint32_t>(std::max(height, 0)));
}

void TLazyTreeCore::SetNodeHeight(PLazyNode Node, uint32_t Value) {
    (void)ChangeNodeHeight(Node, Value);
}

bool TLazyTreeCore::ChangeNodeHeight(PLazyNode Node, uint32_t Value) {
    Value = std::min<uint32_t>(Value, 65535);
    if (!Node || Node == FRoot || Node->NodeHeight == Value || ReadOnly()) return true;
    // The state notices and the bars' and scroll's handlers below may free the tree: nothing of it
    // is touched then. They may also delete the node, which takes its row and its height away:
    // nothing of the node is left to change then.
    const plat::TWatch self(this);
    const TNodeWatch watch(*this, Node);
    // The cache build reads the heights: it stops first, unless this is the measurement it asked for.
    if (FInWaitedCall == 0 && !plat::runOut(self, [&] { (void)InterruptValidation(); })) return false;
    // The build stopped above is asked for again also when no shown row moved (a hidden or filtered
    // row's height, a node a notice deleted, whose deletion's request the notice's own state change
    // may have overtaken): nothing else would take the cache back in use.
    const bool rebuild = !FStates.Contains(tsValidating) && FUpdateCount == 0 && !FStates.Contains(tsPainting) &&
                         !FStates.Contains(tsSizing);
    const auto askAgain = [&] {
        if (FInWaitedCall > 0 || !rebuild) return true;
        return plat::runOut(self, [&] { (void)InvalidateCache(); }) &&
               plat::runOut(self, [&] { RequestCacheValidation(); });
    };
    if (!Node) return askAgain();
    const int64_t difference = int64_t(Value) - Node->NodeHeight;
    Node->NodeHeight = static_cast<uint16_t>(Value);
    if (IsEffectivelyFiltered(Node)) return askAgain();
    AdjustTotalHeight(Node, difference, true);
    if (!plat::runOut(self, [&] { UpdateEditBounds(); })) return false;
    if (!Node) return askAgain();
    if (!plat::runOut(self, [&] { (void)InvalidateCache(); })) return false;
    if (!Node) return askAgain();
    if (!rebuild) return true;
    if (!plat::runOut(self, [&] { RequestCacheValidation(); })) return false;
    if (!Node) return askAgain();
    if (!FullyVisible(Node)) return true;
    if (!InvalidateToBottom(Node)) return false;
    return ScrollBarsUpdated(true) && self.alive();
}

void TLazyTreeCore::SetDefaultNodeHeight(uint32_t Value) {
    if (Value == 0) Value = 18;
    // A row's height is kept in 16 bits.
    Value = std::min<uint32_t>(Value, 65535);
    if (Value == FDefaultNodeHeight) return;
    const int64_t difference = int64_t(Value) - FDefaultNodeHeight;
    SetTotalHeight(FRoot, TotalHeightOf(FRoot) + difference);
    FRoot->NodeHeight = static_cast<uint16_t>(int64_t(FRoot->NodeHeight) + difference);
    FDefaultNodeHeight = Value;
    // The state notices and the bars' and scroll's handlers may free the tree: nothing more then.
    const plat::TWatch self(this);
    if (!plat::runOut(self, [&] { (void)InvalidateCache(); })) return;
    if (FUpdateCount == 0 && HasWindow()) {
        if (!plat::runOut(self, [&] { RequestCacheValidation(); }) || !ScrollBarsUpdated(true)) return;
        if (!plat::runOut(self, [&] {
                ScrollIntoView(FFocusedNode,
                               FOptions->SelectionOptions().Contains(TLTSelectionOption::toCenterScrollIntoView), true);
            }))
            return;
        Invalidate();
    }
}

int64_t TLazyTreeCore::RangeY() const {
    return TotalHeightOf(FRoot) + FBottomSpace - FRoot->NodeHeight;
}
