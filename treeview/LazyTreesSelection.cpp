// The selection and the focus of the tree: the selected nodes are kept twice, as vsSelected in each
// node and as an array sorted by node address, so membership is a binary search and adding many
// nodes is one sort and one merge. Removals that touch many nodes (or happen inside an update) mark
// the entry's lowest bit and pack the array once.
#include <algorithm>
#include "platform/CallOut.h"
#include <cstdint>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "treeview/LazyTreesCore.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using enum TLTSelectionOption;

namespace {

// How many of Nodes are not among the Selected: the room a walk that collects them needs.
size_t Unselected(size_t Nodes, int Selected) {
    const size_t selected = size_t(std::max(Selected, 0));
    return Nodes > selected ? Nodes - selected : 0;
}

uintptr_t Address(PLazyNode n) {
    return reinterpret_cast<uintptr_t>(n);
}
bool Marked(PLazyNode n) {
    return (Address(n) & 1u) != 0;
}
PLazyNode Mark(PLazyNode n) {
    return reinterpret_cast<PLazyNode>(Address(n) | 1u);
}

}  // namespace

// ---- The array ----

bool TLazyTreeCore::FindInSelection(PLazyNode Node, int& Index, int LowBound, int HighBound) const {
    int lo = LowBound < 0 ? 0 : LowBound;
    int hi = HighBound < 0 ? FSelectionCount - 1 : HighBound;
    bool found = false;
    const uintptr_t key = Address(Node);
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const uintptr_t entry = Address(FSelection[size_t(mid)]);
        if (entry < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (entry == key) {
                found = true;
                lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

int TLazyTreeCore::PackNodeArray(PLazyNode* Array, int Count) {
    if (Count == 0) return -1;
    int kept = 0;
    for (int i = 0; i < Count; ++i)
        if (!Marked(Array[i])) Array[kept++] = Array[i];
    return kept;
}

void TLazyTreeCore::SortNodeArray(PLazyNode* Array, int L, int R) {
    // Quicksort by address, the larger part continued in the loop so the stack stays shallow.
    while (L < R) {
        int i = L, j = R;
        const uintptr_t pivot = Address(Array[unsigned(L + R) >> 1]);
        while (i <= j) {
            while (Address(Array[i]) < pivot) ++i;
            while (Address(Array[j]) > pivot) --j;
            if (i <= j) {
                std::swap(Array[i], Array[j]);
                ++i;
                --j;
            }
        }
        if (j - L < R - i) {
            if (L < j) SortNodeArray(Array, L, j);
            L = i;
        } else {
            if (i < R) SortNodeArray(Array, i, R);
            R = j;
        }
    }
}

bool TLazyTreeCore::InsertIntoSelection(PLazyNode* NewItems, int NewLength, bool ForceInsert) {
    CheckSelectionChangeAllowed();
    const int oldCount = FSelectionCount;
    // A node whose deletion has begun is not taken (picked by a handler of the deletion, or by a
    // press let in meanwhile): it would stay listed once freed.
    auto going = [this](PLazyNode n) {
        if (n->States.Contains(vsDeleting)) return true;
        for (PLazyNode g : FDeletingNodes)
            if (n == g || HasAsParent(n, g)) return true;
        return false;
    };
    // The nodes taken, in the order given: their handlers are told once all of them are in the
    // array, so that a handler that raises (a deletion refused there) leaves a whole selection.
    TNodeArray added;
    added.reserve(size_t(std::max(NewLength, 0)));
    if (ForceInsert) {
        for (int i = 0; i < NewLength; ++i) {
            if (going(NewItems[i])) {
                NewItems[i] = Mark(NewItems[i]);
                continue;
            }
            NewItems[i]->States += vsSelected;
            ++FSelectionCount;
            added.push_back(NewItems[i]);
        }
    } else {
        const auto options = FOptions->SelectionOptions();
        const bool levelConstraint = options.Contains(toLevelSelectConstraint);
        const bool siblingConstraint = options.Contains(toSiblingSelectConstraint);
        if (NewLength > 0) {
            if (levelConstraint && FLastSelectionLevel < 0) FLastSelectionLevel = int(GetNodeLevel(NewItems[0]));
            if (siblingConstraint && !FRangeAnchor) FRangeAnchor = NewItems[0];
        }
        for (int i = 0; i < NewLength; ++i) {
            PLazyNode n = NewItems[i];
            const bool rejected = n->States.Contains(vsDisabled) || n->States.Contains(vsSelected) || going(n) ||
                                  (levelConstraint && int(GetNodeLevel(n)) != FLastSelectionLevel) ||
                                  (siblingConstraint && n->Parent != FRangeAnchor->Parent);
            if (rejected) {
                NewItems[i] = Mark(n);
                continue;
            }
            n->States += vsSelected;
            ++FSelectionCount;
            added.push_back(n);
        }
    }
    int count = NewLength;
    const int packed = PackNodeArray(NewItems, NewLength);
    if (packed >= 0) count = packed;
    if (count <= 0) return false;
    // Walks in tree order mostly hand over ascending addresses already: no sort is needed then.
    if (count > 1 && !std::is_sorted(NewItems, NewItems + count, [](PLazyNode a, PLazyNode b) {
            return Address(a) < Address(b);
        }))
        SortNodeArray(NewItems, 0, count - 1);
    if (int(FSelection.size()) <= oldCount + count) FSelection.resize(size_t(oldCount + count));
    // Merge from the back: old entries move up by the number of new ones still to place.
    int i = count - 1, j = oldCount - 1;
    while (i >= 0) {
        if (j < 0) {
            std::copy(NewItems, NewItems + i + 1, FSelection.begin());
            lazytree::tSelectionShiftSteps += uint64_t(i + 1);
            break;
        }
        while (i >= 0 && Address(NewItems[i]) > Address(FSelection[size_t(j)])) {
            FSelection[size_t(j + i + 1)] = NewItems[i];
            --i;
            ++lazytree::tSelectionShiftSteps;
        }
        if (i < 0) break;
        int position = 0;
        FindInSelection(NewItems[i], position, 0, j);
        std::move_backward(FSelection.begin() + position, FSelection.begin() + j + 1,
                           FSelection.begin() + j + 1 + i + 1);
        lazytree::tSelectionShiftSteps += uint64_t(j + 1 - position);
        j = position - 1;
    }
    lazytree::Assert(oldCount + count == FSelectionCount, "Fixing issue #487 seems to ahve caused a problem here.");
    // A tree a handler freed is left alone.
    for (PLazyNode n : added)
        if (!DoAddToSelection(n)) return false;
    return true;
}

bool TLazyTreeCore::SelectArrived(const TNodeArray& Nodes) {
    // Copied: the list stays watched while the selection's handlers run, and the merge reorders what
    // it is given. Left out: those deleted meanwhile (nil) and those a handler selected already.
    TNodeArray joining;
    joining.reserve(Nodes.size());
    for (PLazyNode n : Nodes)
        if (n && !n->States.Contains(vsSelected)) joining.push_back(n);
    if (joining.empty()) return true;
    const plat::TWatch self(this);
    (void)AddToSelection(joining.data(), int(joining.size()), true);  // untouched after: the watch looks
    return self.alive();
}

void TLazyTreeCore::InsertNodeIntoSelection(PLazyNode Node, bool ForceInsert) {
    lazytree::Assert(Node != nullptr, "Node must not be nil!");
    FSingletonNodeArray[0] = Node;
    (void)InsertIntoSelection(FSingletonNodeArray, 1, ForceInsert);  // the last step
}

bool TLazyTreeCore::MarkRemovedFromSelection(PLazyNode Node) {
    CheckSelectionChangeAllowed();
    int index = 0;
    if (!FindInSelection(Node, index)) return false;
    Node->States -= vsSelected;
    FSelection[size_t(index)] = Mark(Node);
    if (!DoRemoveFromSelection(Node)) return true;
    (void)RecordPendingChange(false, Node, TChangeReason::crIgnore);
    return true;
}

bool TLazyTreeCore::AnyStillSelected() const {
    return std::any_of(FSelection.begin(), FSelection.begin() + FSelectionCount,
                       [](PLazyNode n) { return !RemovedFromSelection(n); });
}

void TLazyTreeCore::CompactSelection() {
    const int packed = PackNodeArray(FSelection.data(), FSelectionCount);
    if (packed >= 0) {
        FSelectionCount = packed;
        FSelection.resize(size_t(packed));
    }
}

void TLazyTreeCore::AppendToTempCache(PLazyNode Node) {
    if (FTempNodeCount >= FTempNodeCache.size()) {
        const size_t length = FTempNodeCache.size();
        const size_t grown = length < 100 ? 100 : length + length / 10;
        // The length grows by a tenth; the storage beneath it doubles, so that a range over a
        // million nodes is copied a few times rather than once for every tenth.
        if (grown > FTempNodeCache.capacity()) FTempNodeCache.reserve(std::max(grown, 2 * FTempNodeCache.capacity()));
        FTempNodeCache.resize(grown);
    }
    FTempNodeCache[FTempNodeCount++] = Node;
}

void TLazyTreeCore::ResetTempCache() {
    FTempNodeCache = TNodeArray();
    FTempNodeCount = 0;
}

// ---- Adding and removing ----

// Both run while the selection array is being changed: the handlers may neither delete nodes nor
// change the selection.
bool TLazyTreeCore::DoAddToSelection(PLazyNode Node) {
    TUpdateCountGuard lock(FDeletionLock, this);
    TUpdateCountGuard selectionLock(FSelectionLock, this);
    return plat::callOut(this, OnAddToSelection, this, Node);
}

bool TLazyTreeCore::DoRemoveFromSelection(PLazyNode Node) {
    TUpdateCountGuard lock(FDeletionLock, this);
    TUpdateCountGuard selectionLock(FSelectionLock, this);
    return plat::callOut(this, OnRemoveFromSelection, this, Node);
}

bool TLazyTreeCore::AddToSelection(PLazyNode* NewItems, int NewLength, bool ForceInsert) {
    PLazyNode first = NewLength > 0 ? NewItems[0] : nullptr;
    const plat::TWatch self(this);
    const bool added = InsertIntoSelection(NewItems, NewLength, ForceInsert);
    if (!added || !self.alive()) return false;
    if (NewLength == 1) {
        // The row's rectangle measures it: the measure handler may free the tree. A node deleted
        // meanwhile has no change left to tell.
        TNodeWatch watch(*this, first);
        if (!plat::runOut(self, [&] { InvalidateNode(first); })) return false;
        if (!first) return true;
        return NotifyChange(first);
    }
    Invalidate();
    return NotifyChange(nullptr);
}

void TLazyTreeCore::AddToSelection(PLazyNode Node) {
    if (FSelectionLocked) return;
    lazytree::Assert(Node != nullptr, "Node must not be nil!");
    FSingletonNodeArray[0] = Node;
    const plat::TWatch self(this);
    if (!InsertIntoSelection(FSingletonNodeArray, 1, false) || !self.alive()) return;
    // The focus handler may delete the node.
    TNodeWatch watch(*this, Node);
    if (FSelectionCount == 1 && !plat::runOut(self, [&] { SetFocusedNode(Node); })) return;
    if (!Node) return;
    // The row's rectangle measures it: the measure handler may free the tree.
    if (!plat::runOut(self, [&] { InvalidateNode(Node); }) || !Node) return;
    (void)NotifyChange(Node);  // the last step
}

void TLazyTreeCore::RemoveFromSelection(PLazyNode Node) {
    if (FSelectionLocked) return;
    lazytree::Assert(Node != nullptr, "Node must not be nil!");
    if (FHost && !FHost->IsMainThread())
        lazytree::Assert(false, (std::string(ClassName()) + ".RemoveFromSelection() must only be called from UI thread.")
                                    .c_str());
    if (!Node->States.Contains(vsSelected)) return;
    CheckSelectionChangeAllowed();
    Node->States -= vsSelected;
    int index = 0;
    if (FindInSelection(Node, index) && index < FSelectionCount - 1)
        std::move(FSelection.begin() + index + 1, FSelection.begin() + FSelectionCount, FSelection.begin() + index);
    if (FSelectionCount > 0) --FSelectionCount;
    FSelection.resize(size_t(FSelectionCount));
    if (FSelectionCount == 0) ResetRangeAnchor();
    // The next choice may initialise the node's children: their handlers may free the tree or delete
    // the node, which then has no removal left to tell; the selection changed all the same.
    TNodeWatch watch(*this, Node);
    if (FSelectionCount <= 1 && !plat::runOut(this, [&] { ChooseNextNodeToSelect(Node); })) return;
    if (!Node) {
        (void)NotifyChange(nullptr);  // the last step
        return;
    }
    if (!DoRemoveFromSelection(Node)) return;
    (void)NotifyChange(Node);  // the last step
}

void TLazyTreeCore::SetSelected(PLazyNode Node, bool Value) {
    if (FSelectionLocked || !Node || Node == FRoot || Node->States.Contains(vsSelected) == Value) return;
    const bool multi = FOptions->SelectionOptions().Contains(toMultiSelect);
    // A change handler may delete the node just selected or deselected: nothing more is done with
    // it then.
    TNodeWatch watch(*this, Node);
    // The selection, change and focus handlers may free the tree: nothing more is done then.
    const plat::TWatch self(this);
    if (Value) {
        if (FSelectionCount == 0)
            FRangeAnchor = Node;
        else if (!multi && !plat::runOut(self, [&] { ClearSelection(); }))
            return;
        if (!Node) return;
        if (!plat::runOut(self, [&] { AddToSelection(Node); }) || !Node) return;
        if (!multi && !plat::runOut(self, [&] { SetFocusedNode(Node); })) return;
        if (!Node) return;
        // A hidden focused column gives way to a visible one; without columns it stays -1.
        FFocusedColumn = VisibleFocusedColumn();
        if (!FRangeAnchor) FRangeAnchor = Node;
    } else {
        if (!plat::runOut(self, [&] { RemoveFromSelection(Node); })) return;
        if (FSelectionCount == 0) ResetRangeAnchor();
        if (!Node) return;
    }
    if (FullyVisible(Node) && !IsEffectivelyFiltered(Node)) InvalidateNode(Node);
}

bool TLazyTreeCore::DropSelection() {
    if (FSelectionCount > 0) CheckSelectionChangeAllowed();
    // Walks that remove many nodes leave marks until they end, also outside updates, and the
    // handlers they call (initialising the nodes they step to) may clear the selection meanwhile.
    CompactSelection();
    while (FSelectionCount > 0) {
        --FSelectionCount;
        PLazyNode n = FSelection[size_t(FSelectionCount)];
        n->States -= vsSelected;
        if (!DoRemoveFromSelection(n)) return false;
    }
    ResetRangeAnchor();
    FSelection = TNodeArray();
    return DoStateChange({}, {tsClearPending});
}

void TLazyTreeCore::InvalidateAndClearSelection(bool Notify) {
    if (FSelectionLocked || FSelectionCount <= 0 || FDestroying) return;
    if (FUpdateCount == 0 && HasWindow() && FVisibleCount > 0) {
        // Only the selected rows in the client area need painting again.
        // The rows found, their rectangles and their heights measure them: the measure handler may
        // free the tree, and nothing of it is cleared then.
        const plat::TWatch self(this);
        int top = 0;
        PLazyNode n = GetNodeAt(0, 0, true, top);
        if (!self.alive()) return;
        int met = 0;
        // From the top row's own top, which lies above the area when that row is scrolled partly out.
        int64_t walked = top;
        const int clientHeight = FHost->ClientSize().height();
        // The row's initialisation may delete it: the walk has lost its place, and the whole client
        // area is painted again instead.
        const TNodeWatch watch(*this, n);
        while (n && met < FSelectionCount && walked <= clientHeight) {
            if (n->States.Contains(vsSelected)) {
                ++met;
                if (!plat::runOut(self, [&] { InvalidateNode(n); })) return;
            }
            uint32_t height = 0;
            if (n && !plat::runOut(self, [&] {
                    // untouched after: the answer is read once the road has said the tree stands
                    height = NodeHeight(n);
                }))
                return;
            if (!n) {
                Invalidate();
                break;
            }
            walked += height;
            n = GetNextVisibleNoInit(n, true);
            if (!self.alive()) return;
        }
    }
    if (!DropSelection()) return;
    if (Notify) (void)NotifyChange(nullptr);  // the last step
}

void TLazyTreeCore::ClearSelection() {
    InvalidateAndClearSelection(true);
}

void TLazyTreeCore::SelectAll(bool VisibleOnly) {
    if (FSelectionLocked || !FOptions->SelectionOptions().Contains(toMultiSelect)) return;
    ResetTempCache();
    // Room for every node the tree holds now, taken once; children made during the walk still grow
    // the cache by its rule.
    FTempNodeCache.reserve(Unselected(VisibleOnly ? FVisibleCount : FRoot->TotalCount - 1, FSelectionCount));
    // The walk initialises the nodes it steps to: their handlers may free the tree, and an expand
    // handler reached there may delete a node taken already, which its watch then leaves out.
    const plat::TWatch self(this);
    TNodeArray taken;
    const TNodeListWatch watchTaken(*this, taken);
    PLazyNode n = VisibleOnly ? GetFirstVisible() : GetFirst();
    if (!self.alive()) return;
    while (n) {
        if (!n->States.Contains(vsSelected)) taken.push_back(n);
        n = VisibleOnly ? GetNextVisible(n) : GetNext(n);
        if (!self.alive()) return;
    }
    for (PLazyNode t : taken)
        if (t) AppendToTempCache(t);
    if (FTempNodeCount > 0 &&
        !plat::runOut(self, [&] { AddToSelection(FTempNodeCache.data(), int(FTempNodeCount), false); }))
        return;
    ResetTempCache();
    Invalidate();
}

void TLazyTreeCore::InvertSelection(bool VisibleOnly) {
    if (FSelectionLocked || !FOptions->SelectionOptions().Contains(toMultiSelect)) return;
    ResetTempCache();
    FTempNodeCache.reserve(Unselected(VisibleOnly ? FVisibleCount : FRoot->TotalCount - 1, FSelectionCount));
    const bool hadSelection = FSelectionCount > 0;
    const plat::TWatch self(this);
    for (PLazyNode n = FRoot->FirstChild; n;) {
        if (!VisibleOnly || FullyVisible(n)) {
            if (n->States.Contains(vsSelected)) {
                MarkRemovedFromSelection(n);
                if (!self.alive()) return;
            } else {
                AppendToTempCache(n);
            }
        }
        n = VisibleOnly ? GetNextVisibleNoInit(n) : GetNextNoInit(n);
        if (!self.alive()) return;
    }
    bool owed = false;
    const int packed = PackNodeArray(FSelection.data(), FSelectionCount);
    if (hadSelection && packed >= 0) {
        FSelectionCount = packed;
        FSelection.resize(size_t(packed));
        owed = true;
    }
    if (FTempNodeCount > 0) {
        // The addition announces the change itself.
        if (!plat::runOut(self, [&] { AddToSelection(FTempNodeCache.data(), int(FTempNodeCount), false); })) return;
        owed = false;
    }
    ResetTempCache();
    Invalidate();
    if (owed && !NotifyChange(nullptr)) return;
    if (FSelectionCount == 0) FNextNodeToSelect = nullptr;
}

void TLazyTreeCore::ResetRangeAnchor() {
    FRangeAnchor = FFocusedNode;
    FLastSelectionLevel = -1;
}

void TLazyTreeCore::ChooseNextNodeToSelect(PLazyNode Node) {
    if (!FOptions->SelectionOptions().Contains(toAlwaysSelectNode)) return;
    if (Node->NextSibling)
        FNextNodeToSelect = Node->NextSibling;
    else if (Node->PrevSibling)
        FNextNodeToSelect = Node->PrevSibling;
    else if (GetNodeLevel(Node) > 0)
        FNextNodeToSelect = Node->Parent;
    else {
        // The children's handlers may free the tree: nothing is chosen then.
        const plat::TWatch self(this);
        PLazyNode first = GetFirstChild(Node);
        if (!self.alive()) return;
        FNextNodeToSelect = first;
    }
}

void TLazyTreeCore::EnsureNodeSelected() {
    if (!FOptions->SelectionOptions().Contains(toAlwaysSelectNode) || IsEmpty()) return;
    // The selection and focus handlers may free the tree: then nothing more is chosen.
    const plat::TWatch self(this);
    if (FSelectionCount == 0 && !FSelectionLocked) {
        // A top-level choice that went leaves the root, which cannot be selected: none is chosen.
        PLazyNode choice = nullptr;
        if (FNextNodeToSelect && FNextNodeToSelect != FRoot) {
            choice = FNextNodeToSelect;
        } else if (FHost && FHost->Focused()) {
            choice = GetFirstVisible();
            if (!self.alive()) return;
        }
        if (choice && !plat::runOut(self, [&] { SetSelected(choice, true); })) return;
    }
    if (!plat::runOut(self, [&] { EnsureFocusedNode(); })) return;
    PLazyNode first = GetFirstSelected();
    if (!self.alive()) return;
    if (first) ScrollIntoView(first, false, false);
}

TNodeArray TLazyTreeCore::GetSortedSelection(bool Reduce) const {
    TNodeArray result;
    result.reserve(size_t(std::max(FSelectionCount, 0)));
    PLazyNode n = FRoot->FirstChild;
    while (n && int(result.size()) < FSelectionCount) {
        if (n->States.Contains(vsSelected)) {
            result.push_back(n);
            if (Reduce) {
                // Skip the subtree: the next sibling here or of the nearest ancestor that has one.
                while (n != FRoot && !n->NextSibling) n = n->Parent;
                n = n == FRoot ? nullptr : n->NextSibling;
                continue;
            }
        }
        if (n->FirstChild) {
            n = n->FirstChild;
            continue;
        }
        while (n != FRoot && !n->NextSibling) n = n->Parent;
        n = n == FRoot ? nullptr : n->NextSibling;
    }
    return result;
}

// ---- Ranges ----

bool TLazyTreeCore::ShowRangeEnd(PLazyNode& End, const PLazyNode& Other) {
    if (!End || FullyVisible(End)) return true;
    const bool paired = Other != nullptr;
    const plat::TWatch self(this);
    PLazyNode shown = GetPreviousVisible(End);
    if (!self.alive()) return false;
    if (!End || (paired && !Other)) return false;
    End = shown;
    return true;
}

// A range end out of sight (below a collapsed node, or hidden) stands for the visible node before
// it; the later end may still be filtered out of the visible walk, which then stops past it instead
// of running on to the end of the tree. The steps initialise the nodes they reach: a handler there
// that frees the tree or deletes an end of the range ends the range with nothing selected.
void TLazyTreeCore::SelectNodeRange(PLazyNode StartNode, PLazyNode EndNode, bool AddOnly) {
    lazytree::Assert(EndNode != nullptr, "EndNode must not be nil!");
    if (FSelectionLocked) return;
    ResetTempCache();
    const plat::TWatch self(this);
    TNodeWatch watchStart(*this, StartNode);
    TNodeWatch watchEnd(*this, EndNode);
    if (!ShowRangeEnd(StartNode, EndNode)) return;
    if (!StartNode) {
        StartNode = GetFirstVisibleNoInit(nullptr, true);
        if (!self.alive() || !EndNode) return;
    }
    if (!StartNode) return;
    if (!ShowRangeEnd(EndNode, StartNode)) return;
    if (!EndNode) {
        EndNode = GetFirstVisibleNoInit(nullptr, true);
        if (!self.alive() || !StartNode) return;
    }
    if (CompareNodePositions(StartNode, EndNode, true) > 0) std::swap(StartNode, EndNode);
    const bool endShown = !IsEffectivelyFiltered(EndNode);
    PLazyNode anchor = FRangeAnchor;
    if (!AddOnly && !DropSelection()) return;
    // A node taken may be deleted by an expand handler reached by a later step: its watch leaves it out.
    TNodeArray taken;
    const TNodeListWatch watchTaken(*this, taken);
    for (PLazyNode n = StartNode; n;) {
        if (!endShown && n != StartNode && CompareNodePositions(n, EndNode, true) > 0) break;
        taken.push_back(n);
        if (n == EndNode) break;
        n = GetNextVisible(n);
        if (!self.alive()) return;
        // The walk compares with the end: one deleted meanwhile leaves it without a place to stop.
        if (!EndNode) break;
    }
    for (PLazyNode t : taken)
        if (t) AppendToTempCache(t);
    if (!plat::runOut(self, [&] { AddToSelection(FTempNodeCache.data(), int(FTempNodeCount), false); })) return;
    ResetTempCache();
    int index = 0;
    if (anchor && FindInSelection(anchor, index)) FRangeAnchor = anchor;
}

void TLazyTreeCore::ToggleNodeRange(PLazyNode StartNode, PLazyNode EndNode) {
    if (FSelectionLocked) return;
    lazytree::Assert(EndNode != nullptr, "EndNode must not be nil!");
    if (!StartNode) StartNode = FRoot->FirstChild;
    const plat::TWatch self(this);
    TNodeWatch watchStart(*this, StartNode);
    TNodeWatch watchEnd(*this, EndNode);
    if (!ShowRangeEnd(StartNode, EndNode) || !ShowRangeEnd(EndNode, StartNode)) return;
    if (!StartNode || !EndNode || StartNode == EndNode) return;
    ResetTempCache();
    bool removed = false;
    // A node taken may be deleted by an expand handler reached by a later step: its watch leaves it out.
    TNodeArray taken;
    const TNodeListWatch watchTaken(*this, taken);
    auto toggle = [&](PLazyNode n) {
        if (n->States.Contains(vsSelected)) {
            const bool unselected = MarkRemovedFromSelection(n);
            if (!self.alive()) return false;
            removed = removed || unselected;
        } else {
            taken.push_back(n);
        }
        return true;
    };
    PLazyNode first = StartNode, last = EndNode;
    if (CompareNodePositions(first, last, true) > 0) std::swap(first, last);
    const bool lastShown = !IsEffectivelyFiltered(last);
    PLazyNode anchor = FRangeAnchor;
    TNodeWatch watchAnchor(*this, anchor);
    if (anchor && CompareNodePositions(first, anchor, true) < 0 && !toggle(first)) return;
    // The walk stops at the later end, which the watch of its end keeps: one deleted meanwhile ends
    // the walk where it stands.
    PLazyNode& lastEnd = first == StartNode ? EndNode : StartNode;
    PLazyNode n = GetNextVisible(first);
    if (!self.alive()) return;
    while (n && lastEnd && n != lastEnd) {
        if (!lastShown && CompareNodePositions(n, lastEnd, true) > 0) break;
        if (!toggle(n)) return;
        n = GetNextVisible(n);
        if (!self.alive()) return;
    }
    if (!lastEnd) last = nullptr;
    if (last && lastShown && anchor && CompareNodePositions(last, anchor, true) > 0 && !toggle(last)) return;
    CompactSelection();
    for (PLazyNode t : taken)
        if (t) AppendToTempCache(t);
    if (anchor && !anchor->States.Contains(vsSelected)) AppendToTempCache(anchor);
    // The addition announces the change; a toggle that only took nodes out announces it here.
    bool added = false;
    if (FTempNodeCount > 0 && !plat::runOut(self, [&] {
            // untouched after: the answer is read once the road has said the tree stands
            added = AddToSelection(FTempNodeCache.data(), int(FTempNodeCount), false);
        }))
        return;
    ResetTempCache();
    if (removed && !added) (void)NotifyChange(nullptr);  // the last step
}

void TLazyTreeCore::UnselectNodeRange(PLazyNode StartNode, PLazyNode EndNode) {
    if (FSelectionLocked) return;
    lazytree::Assert(EndNode != nullptr, "EndNode must not be nil!");
    const plat::TWatch self(this);
    TNodeWatch watchStart(*this, StartNode);
    TNodeWatch watchEnd(*this, EndNode);
    if (!ShowRangeEnd(StartNode, EndNode)) return;
    if (!StartNode) StartNode = FRoot->FirstChild;
    if (!StartNode) return;
    if (!ShowRangeEnd(EndNode, StartNode)) return;
    if (!EndNode) EndNode = FRoot->FirstChild;
    if (CompareNodePositions(StartNode, EndNode, true) > 0) std::swap(StartNode, EndNode);
    const bool endShown = !IsEffectivelyFiltered(EndNode);
    for (PLazyNode n = StartNode; n;) {
        if (!endShown && n != StartNode && CompareNodePositions(n, EndNode, true) > 0) break;
        MarkRemovedFromSelection(n);
        if (!self.alive()) return;
        if (n == EndNode) break;
        n = GetNextVisible(n);
        if (!self.alive()) return;
        // The walk compares with the end: one deleted meanwhile leaves it without a place to stop.
        if (!EndNode) break;
    }
    CompactSelection();
}

// ---- Change notification ----

bool TLazyTreeCore::NotifyChange(PLazyNode Node) {
    if (!PendingChangeRecorded(false, Node, TChangeReason::crIgnore)) return false;
    if (FUpdateCount > 0) return true;
    if (FChangeDelay > 0 && HasWindow() && !FStates.Contains(tsSynchMode)) {
        StartTimer(5, FChangeDelay);
        return true;
    }
    const plat::TWatch self(this);
    return plat::runOut(self, [&] { DoChange(Node); });
}

// ---- Focus ----

bool TLazyTreeCore::DoFocusChanging(PLazyNode OldNode, PLazyNode NewNode, TColumnIndex OldColumn,
                                    TColumnIndex NewColumn) {
    bool allowed = NewColumn == OldColumn || ColumnAllowsFocus(NewColumn);
    // The change goes on with both nodes once the handler answered: it may veto, not delete.
    TUpdateCountGuard lock(FDeletionLock, this);
    if (!plat::callOut(this, OnFocusChanging, this, OldNode, NewNode, OldColumn, NewColumn, allowed)) return false;
    return allowed;
}

void TLazyTreeCore::DoFocusChange(PLazyNode Node, TColumnIndex Column) {
    if (!plat::callOut(this, OnFocusChanged, this, Node, Column)) return;
}

void TLazyTreeCore::ChangeFocusedNode(PLazyNode Node, bool Ask) {
    if (FStates.Contains(tsEditing)) {
        // The edit's handlers (new text, edited) may rebuild the rows: a node they deleted takes
        // no focus.
        const bool toNode = Node != nullptr;
        TNodeWatch watch(*this, Node);
        bool ended = false;
        if (!plat::runOut(this, [&] {
                // untouched after: the answer is read once the road has said the tree stands
                ended = EndEditNode();
            }))
            return;
        if (!ended || (toNode && !Node)) return;
    }
    if (Node == FRoot) Node = nullptr;
    // What the steps below reach may delete the node the focus goes to (the collapse handlers, when
    // it is a sibling of the node left): the focus stays then.
    const bool toNode = Node != nullptr;
    TNodeWatch watch(*this, Node);
    bool changed = Node != FFocusedNode;
    if (changed && Ask && !plat::runOut(this, [&] {
            // untouched after: the answer is read once the road has said the tree stands
            changed = DoFocusChanging(FFocusedNode, Node, FFocusedColumn, FFocusedColumn);
        }))
        return;
    if (toNode && !Node) return;
    const auto misc = FOptions->AutoOptions();
    if (changed) {
        if (FFocusedNode) {
            if (misc.Contains(TLTAutoOption::toAutoExpand) && Node && Node->Parent == FFocusedNode->Parent &&
                FFocusedNode->States.Contains(vsExpanded)) {
                if (!plat::runOut(this, [&] { ToggleNode(FFocusedNode); })) return;
            } else if (!plat::runOut(this, [&] { InvalidateNode(FFocusedNode); })) {
                // The row left is measured for its rectangle: the measure handler may free the tree.
                return;
            }
            if (toNode && !Node) return;
        }
        FFocusedNode = Node;
    }
    if (FFocusedNode) {
        FFocusedColumn = ValidFocusedColumn();
        if (misc.Contains(TLTAutoOption::toAutoExpand) && !FFocusedNode->States.Contains(vsExpanded) &&
            !plat::runOut(this, [&] { ToggleNode(FFocusedNode); }))
            return;
        if (!FFocusedNode) return;
        // The row's rectangle initialises the node, whose handler may free the tree.
        if (!plat::runOut(this, [&] { InvalidateNode(FFocusedNode); })) return;
        if (FUpdateCount == 0 && !misc.Contains(TLTAutoOption::toDisableAutoscrollOnFocus)) {
            const bool buttons = FStates.Contains(tsLeftButtonDown) || FStates.Contains(tsMiddleButtonDown) ||
                                 FStates.Contains(tsRightButtonDown);
            if (!plat::runOut(this, [&] {
                    ScrollIntoView(FFocusedNode,
                                   FOptions->SelectionOptions().Contains(toCenterScrollIntoView) && !buttons,
                                   !FOptions->SelectionOptions().Contains(toFullRowSelect));
                }))
                return;
        }
    }
    if (FSelectionCount == 0) ResetRangeAnchor();
}

void TLazyTreeCore::SetFocusedNode(PLazyNode Node) {
    PLazyNode old = FFocusedNode;
    if (!plat::runOut(this, [&] { ChangeFocusedNode(Node, true); })) return;
    if (Node != old && Node == FFocusedNode) DoFocusChange(FFocusedNode, FFocusedColumn);
}

bool TLazyTreeCore::FocusColumn(TColumnIndex Value) {
    if (Value == FFocusedColumn) return true;
    // The focus, edit, scroll and rectangle handlers below may free the tree: nothing more then.
    const plat::TWatch self(this);
    bool allowed = false;
    if (!plat::runOut(self, [&] {
            // untouched after: the answer is read once the road has said the tree stands
            allowed = DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, Value);
        }))
        return false;
    if (!allowed) return true;
    if (!plat::runOut(self, [&] { CancelEditNode(); })) return false;
    InvalidateColumn(FFocusedColumn);
    InvalidateColumn(Value);
    FFocusedColumn = Value;
    if (FFocusedNode && !FOptions->AutoOptions().Contains(TLTAutoOption::toDisableAutoscrollOnFocus)) {
        bool scrolled = false;
        if (!plat::runOut(self, [&] {
                // untouched after: the answer is read once the road has said the tree stands
                scrolled = ScrollIntoView(FFocusedNode, FOptions->SelectionOptions().Contains(toCenterScrollIntoView),
                                          true);
            }))
            return false;
        if (scrolled && FFocusedNode && !plat::runOut(self, [&] { InvalidateNode(FFocusedNode); })) return false;
    }
    if (FDropTargetNode && !plat::runOut(self, [&] { InvalidateNode(FDropTargetNode); })) return false;
    return plat::runOut(self, [&] { DoFocusChange(FFocusedNode, FFocusedColumn); });
}

void TLazyTreeCore::SetFocusedNodeAndColumn(PLazyNode Node, TColumnIndex Column) {
    if (!ColumnAllowsFocus(Column)) Column = FFocusedColumn;
    const bool changed = !(Node == FFocusedNode && Column == FFocusedColumn);
    const TColumnIndex oldColumn = FFocusedColumn;
    FFocusedColumn = Column;
    if (!plat::runOut(this, [&] { ChangeFocusedNode(Node, true); })) return;
    if (Node == FFocusedNode || (Node == FRoot && !FFocusedNode)) {
        // The edit's cancel handler may free the tree.
        if (!plat::runOut(this, [&] { CancelEditNode(); })) return;
        if (changed) DoFocusChange(FFocusedNode, FFocusedColumn);
    } else {
        FFocusedColumn = oldColumn;
    }
}

void TLazyTreeCore::EnsureFocusedNode() {
    // Finding the node initialises the nodes on the way, whose handlers may free the tree.
    const plat::TWatch self(this);
    if (!FFocusedNode) {
        PLazyNode first = GetFirstSelected();
        if (!self.alive()) return;
        if (!plat::runOut(self, [&] { SetFocusedNode(first); })) return;
    }
    if (FFocusedNode) return;
    PLazyNode first = GetFirstVisible();
    if (!self.alive()) return;
    SetFocusedNode(first);
}

// ---- Check boxes ----

TCheckState TLazyTreeCore::DetermineNextCheckState(TCheckType CheckType, TCheckState CheckState) const {
    switch (CheckType) {
        case TCheckType::ctTriStateCheckBox:
        case TCheckType::ctCheckBox: return TCheckStateHelper::GetToggled(CheckState);
        case TCheckType::ctRadioButton: return TCheckState::csCheckedNormal;
        case TCheckType::ctButton: return TCheckState::csUncheckedNormal;
        case TCheckType::ctNone: break;
    }
    return TCheckState::csMixedNormal;
}

bool TLazyTreeCore::DoChecking(PLazyNode Node, TCheckState& NewCheckState) {
    if (ReadOnly()) return false;
    bool allowed = true;
    // A check runs inside the propagation over the node, its siblings and its parents: the handlers
    // may not delete what it still visits.
    TUpdateCountGuard lock(FDeletionLock, this);
    if (!plat::callOut(this, OnChecking, this, Node, NewCheckState, allowed)) return false;
    return allowed;
}

void TLazyTreeCore::DoChecked(PLazyNode Node) {
    TUpdateCountGuard lock(FDeletionLock, this);
    if (!plat::callOut(this, OnChecked, this, Node)) return;
}

namespace {
bool TakesPart(PLazyNode n) {
    return n->CheckType == TCheckType::ctTriStateCheckBox || n->CheckType == TCheckType::ctCheckBox;
}

// What a child adds to its tri-state parent's count: whether it counts, is checked, is mixed.
enum : uint8_t { kCounts = 1, kChecked = 2, kMixed = 4 };
uint8_t ShareOf(PLazyNode Child, TCheckState State) {
    if (!TakesPart(Child)) return 0;
    return uint8_t(kCounts | (TCheckStateHelper::IsChecked(State) ? kChecked : 0) |
                   (State == TCheckState::csMixedNormal ? kMixed : 0));
}

struct TCheckCount {
    int count = 0, checked = 0, mixed = 0;
    void Add(uint8_t Share, int Sign) {
        count += (Share & kCounts) ? Sign : 0;
        checked += (Share & kChecked) ? Sign : 0;
        mixed += (Share & kMixed) ? Sign : 0;
    }
    TCheckState ParentState() const {
        using enum TCheckState;
        if (checked > 0 || mixed > 0) return checked == count ? csCheckedNormal : csMixedNormal;
        return csUncheckedNormal;
    }
};
}  // namespace

// Checking many siblings one by one recounted all of them for each: a bulk check counts a parent's
// children once and follows each change of theirs. Each child's share is kept as it was counted: a
// handler may have written a child's state into its record since, and the change that follows
// takes back what was counted, not what the record says now.
struct TLazyTreeCore::TCheckCounts {
    struct TParent {
        TCheckCount total;
        std::unordered_map<PLazyNode, uint8_t> shares;
    };
    std::unordered_map<PLazyNode, TParent> parents;
};

namespace {
void CountChildren(PLazyNode Parent, uint64_t& Visits, TCheckCount& Total,
                   std::unordered_map<PLazyNode, uint8_t>* Shares) {
    for (PLazyNode s = Parent->FirstChild; s; s = s->NextSibling, ++Visits) {
        const uint8_t share = ShareOf(s, s->CheckState);
        Total.Add(share, 1);
        if (Shares) Shares->emplace(s, share);
    }
}
}  // namespace

void TLazyTreeCore::ForgetCheckCounts(PLazyNode Parent) {
    if (!FCheckCounts) return;
    if (Parent)
        FCheckCounts->parents.erase(Parent);
    else
        FCheckCounts->parents.clear();
}

void TLazyTreeCore::DoCheckClick(PLazyNode Node, TCheckState NewCheckState) {
    using enum TCheckState;
    // ChangeCheckState: applies a state and passes it on.
    if (Node->States.Contains(vsChecking)) return;
    Node->States += vsChecking;
    bool result = true;
    const bool tracking = FOptions->AutoOptions().Contains(TLTAutoOption::toAutoTristateTracking);
    // The state-change handlers announcing the propagation's begin and end may not delete nodes:
    // the node being checked, or the one a loop over the nodes checks next from. A handler that
    // raises at the end does so from here, unless an exception passes already.
    struct Leave {
        TLazyTreeCore* tree;
        PLazyNode node;
        bool counted = false;
        const int exceptions = std::uncaught_exceptions();
        // A handler may free the tree itself: then there is nothing to leave.
        const plat::TWatch self{tree};
        // The checked handler may delete the node it is told of.
        TNodeWatch watch{*tree, node};
        ~Leave() noexcept(false) {
            if (!self.alive()) return;
            if (node) node->States -= vsChecking;
            if (!counted || --tree->FCheckPropagationCount > 0) return;
            if (std::uncaught_exceptions() > exceptions) {
                tree->FStates -= tsCheckPropagation;
                return;
            }
            TUpdateCountGuard lock(tree->FDeletionLock, tree);
            // untouched after: the last step of the check
            (void)tree->DoStateChange({}, {tsCheckPropagation});
        }
    } leave{this, Node};
    const plat::TWatch& self = leave.self;
    if (!Node->States.Contains(vsInitialized)) {
        if (!InitIfNeeded(Node)) return;
    } else if (Node->CheckState == NewCheckState) {
        return;
    }
    leave.counted = true;
    if (FCheckPropagationCount++ == 0) {
        TUpdateCountGuard lock(FDeletionLock, this);
        if (!DoStateChange({tsCheckPropagation})) return;
    }
    if (Node->CheckType == TCheckType::ctTriStateCheckBox && tracking &&
        (NewCheckState == csUncheckedNormal || NewCheckState == csCheckedNormal) && Node->ChildCount > 0) {
        if (!InitIfNeeded(Node)) return;
        // The children are taken first: a child's handler may re-sort them, and the step goes on
        // from where the list says, not from the child just changed. Taking them initialises them:
        // their handlers may free the tree.
        TNodeArray kids;
        const TNodeListWatch watchKids(*this, kids);
        PLazyNode c = GetFirstChild(Node);
        if (!self.alive()) return;
        while (c) {
            kids.push_back(c);
            c = GetNextSibling(c);
            if (!self.alive()) return;
        }
        if (!leave.node) return;
        for (PLazyNode c : kids) {
            // A child freed on the way (an expand handler reached by an initialisation) is gone, and
            // so may be the node itself (the watch of `leave`): nothing is left to count then.
            if (c && c->Parent == Node && TakesPart(c) && !TCheckStateHelper::IsDisabled(c->CheckState) &&
                !plat::runOut(self, [&] { SetCheckState(c, NewCheckState); }))
                return;
            if (!leave.node) return;
        }
        int unchecked = 0, checked = 0, mixed = 0;
        for (PLazyNode c = Node->FirstChild; c; c = c->NextSibling) {
            if (!TakesPart(c)) continue;
            const TCheckState s = c->CheckState;
            if (NewCheckState == csUncheckedNormal) {
                if (s == csUncheckedNormal || s == csUncheckedDisabled) ++unchecked;
                if (s == csCheckedNormal || s == csCheckedDisabled) ++checked;
            } else {
                if (s == csUncheckedNormal) ++unchecked;
                if (s == csCheckedNormal) ++checked;
            }
            if (s == csMixedNormal) ++mixed;
        }
        if (mixed > 0 || (checked > 0 && unchecked > 0))
            NewCheckState = csMixedNormal;
        else if (checked > 0)
            NewCheckState = csCheckedNormal;
    }
    if (Node->CheckType == TCheckType::ctRadioButton && NewCheckState == csCheckedNormal) {
        for (PLazyNode s = Node->Parent->FirstChild; s; s = s->NextSibling)
            if (s->CheckType == TCheckType::ctRadioButton) s->CheckState = csUncheckedNormal;
        Invalidate();
    }
    if (FCheckCounts) {
        if (auto it = FCheckCounts->parents.find(Node->Parent); it != FCheckCounts->parents.end()) {
            TCheckCounts::TParent& counted = it->second;
            const uint8_t share = ShareOf(Node, NewCheckState);
            if (auto k = counted.shares.find(Node); k != counted.shares.end()) {
                counted.total.Add(k->second, -1);
                counted.total.Add(share, 1);
                k->second = share;
            } else {
                // Not among the children counted: the count is made again when next needed.
                FCheckCounts->parents.erase(it);
            }
        }
    }
    Node->CheckState = NewCheckState;
    PLazyNode parent = Node->Parent;
    if (parent != FRoot && !parent->States.Contains(vsInitialized)) {
        // A parent initialised expanded is expanded here: its handlers may not delete the node
        // being checked (a child, which the toggle lets go) or its siblings about to be counted.
        TUpdateCountGuard lock(FDeletionLock, this);
        if (!InitIfNeeded(parent)) return;
    }
    if (tracking && parent != FRoot && !parent->States.Contains(vsChecking) &&
        !parent->States.Contains(vsDisabled) && TakesPart(Node) &&
        parent->CheckType == TCheckType::ctTriStateCheckBox &&
        !plat::runOut(self, [&] {
            // untouched after: the answer is read once the road has said the tree stands
            result = CheckParentCheckState(Node, NewCheckState);
        }))
        return;
    // The parent's check walks its other children, initialising them: an expand handler reached
    // there may delete the node (the watch of `leave`), which then has nothing to repaint or tell.
    if (!leave.node) return;
    // The row's rectangle measures it: the measure handler may free the tree.
    if (!plat::runOut(self, [&] { InvalidateNode(Node); }) || !leave.node) return;
    if (result) DoChecked(Node);
}

bool TLazyTreeCore::CheckParentCheckState(PLazyNode Node, TCheckState NewCheckState) {
    PLazyNode parent = Node->Parent;
    TCheckCount counted;
    uint8_t nodeShare = ShareOf(Node, Node->CheckState);
    if (FCheckCounts) {
        auto [it, added] = FCheckCounts->parents.try_emplace(parent);
        if (added) CountChildren(parent, FCheckCountVisits, it->second.total, &it->second.shares);
        counted = it->second.total;
        if (auto k = it->second.shares.find(Node); k != it->second.shares.end()) nodeShare = k->second;
    } else {
        CountChildren(parent, FCheckCountVisits, counted, nullptr);
    }
    // The node counts with the state given.
    counted.Add(nodeShare, -1);
    counted.Add(ShareOf(Node, NewCheckState), 1);
    TCheckState parentState = counted.ParentState();
    // The checking handler may free the tree: nothing is checked then.
    const plat::TWatch self(this);
    const bool allowed = DoChecking(parent, parentState);
    if (!self.alive() || !allowed) return false;
    DoCheckClick(parent, parentState);
    return true;
}

void TLazyTreeCore::SetCheckState(PLazyNode Node, TCheckState Value) {
    if (Node->CheckState == Value || Node->States.Contains(vsDisabled)) return;
    // The checking handler may free the tree: nothing is checked then.
    const plat::TWatch self(this);
    const bool allowed = DoChecking(Node, Value);
    if (!self.alive()) return;
    if (allowed) DoCheckClick(Node, Value);
}

void TLazyTreeCore::SetCheckType(PLazyNode Node, TCheckType Value) {
    using enum TCheckState;
    if (Node->CheckType == Value || ReadOnly()) return;
    const plat::TWatch self(this);
    ForgetCheckCounts(Node->Parent);
    Node->CheckType = Value;
    if (Value != TCheckType::ctTriStateCheckBox &&
        (Node->CheckState == csMixedNormal || Node->CheckState == csMixedPressed))
        Node->CheckState = csUncheckedNormal;
    // The check below may initialise the node's children, whose handlers may delete it.
    TNodeWatch watch(*this, Node);
    if (FOptions->AutoOptions().Contains(TLTAutoOption::toAutoTristateTracking) && TakesPart(Node) &&
        Node->Parent != FRoot) {
        PLazyNode parent = Node->Parent;
        {
            // As in a check: the parent's expand handlers may not delete the node whose type is set.
            TUpdateCountGuard lock(FDeletionLock, this);
            if (!InitIfNeeded(parent)) return;
        }
        if (parent->CheckType == TCheckType::ctTriStateCheckBox) {
            const TCheckState s = parent->CheckState;
            const bool unchecked = s == csUncheckedNormal || s == csUncheckedDisabled;
            const bool checked = s == csCheckedNormal || s == csCheckedDisabled;
            // The check handlers may free the tree.
            if ((unchecked || checked) &&
                !plat::runOut(self, [&] { SetCheckState(Node, unchecked ? csUncheckedNormal : csCheckedNormal); }))
                return;
        }
    }
    if (Node) InvalidateNode(Node);
}

void TLazyTreeCore::SetCheckStateForAll(TCheckState aCheckState, bool pSelectedOnly, bool pExcludeDisabled) {
    // Every handler below (the update's, the initialisations', the checks') may free the tree: the
    // walk ends there and the bracket closes only on a tree still there.
    const plat::TWatch self(this);
    if (!BeginUpdate()) return;
    const auto end = plat::onExitAlive(self, [this] { EndUpdate(); });
    // Called from a handler of a bulk check, the outer one keeps the counts.
    TCheckCounts counts;
    const auto unset = plat::onExitAlive(self, [this, own = FCheckCounts == nullptr] {
        if (own) FCheckCounts = nullptr;
    });
    if (!FCheckCounts) FCheckCounts = &counts;
    // The nodes to visit are taken first, in tree order: a check handler may re-sort a level, and
    // the walk does not go on from the node it just changed.
    TNodeArray nodes;
    const TNodeListWatch watch(*this, nodes);
    for (size_t lastMissed = SIZE_MAX;;) {
        std::unordered_set<PLazyNode> walked;
        PLazyNode n = pSelectedOnly ? GetFirstSelected() : GetFirst();
        if (!self.alive()) return;
        while (n) {
            walked.insert(n);
            n = pSelectedOnly ? GetNextSelected(n) : GetNext(n);
            if (!self.alive()) return;
        }
        // The walk initialises the nodes as it goes: an init handler that re-sorted a level made it
        // go on from where the node it initialised went, past nodes it never reached. The nodes are
        // taken again as they stand; any the walk missed, a walk again initialises, as long as each
        // misses fewer (the change initialises a node it still finds uninitialised). This walk
        // follows the links alone: it initialises nothing and calls no handler.
        nodes.clear();
        size_t missed = 0;
        for (n = FRoot->FirstChild; n;) {
            if (!pSelectedOnly || n->States.Contains(vsSelected)) {
                missed += !walked.contains(n);
                nodes.push_back(n);
            }
            if (n->FirstChild) {
                n = n->FirstChild;
                continue;
            }
            while (n != FRoot && !n->NextSibling) n = n->Parent;
            n = n == FRoot ? nullptr : n->NextSibling;
        }
        if (missed == 0 || missed >= lastMissed) break;
        lastMissed = missed;
    }
    for (PLazyNode n : nodes) {
        // A node freed on the way (an expand handler reached by an initialisation) is gone.
        if (!n || (pExcludeDisabled && TCheckStateHelper::IsDisabled(n->CheckState))) continue;
        if (!plat::runOut(self, [&] { SetCheckState(n, aCheckState); })) return;
    }
}

void TLazyTreeCore::ClearChecked() {
    // A parent's children are counted once for the whole walk, not again after each child: the
    // walk keeps the counts as the bulk write does (an outer bulk write keeps its own).
    const plat::TWatch self(this);
    TCheckCounts counts;
    const auto unset = plat::onExitAlive(self, [this, own = FCheckCounts == nullptr] {
        if (own) FCheckCounts = nullptr;
    });
    if (!FCheckCounts) FCheckCounts = &counts;
    // Every allocated node, taken first: a check handler may re-sort a level.
    TNodeArray nodes;
    nodes.reserve(FRoot->TotalCount);
    for (PLazyNode n = FRoot->FirstChild; n;) {
        nodes.push_back(n);
        n = GetNextNoInit(n);
        if (!self.alive()) return;
    }
    const TNodeListWatch watch(*this, nodes);
    // The check handlers may free the tree: the walk ends there.
    for (PLazyNode n : nodes)
        if (n && n->CheckState != TCheckState::csUncheckedNormal &&
            !plat::runOut(self, [&] { SetCheckState(n, TCheckState::csUncheckedNormal); }))
            return;
}

uint32_t TLazyTreeCore::CheckedCount() {
    uint32_t count = 0;
    // The walk initialises the nodes it steps to: their handlers may free the tree, which ends it.
    const plat::TWatch self(this);
    PLazyNode n = GetFirstChecked(TCheckState::csCheckedNormal);
    if (!self.alive()) return count;
    while (n) {
        ++count;
        n = GetNextChecked(n, TCheckState::csCheckedNormal);
        if (!self.alive()) return count;
    }
    return count;
}
