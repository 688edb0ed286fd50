// Copy, cut and paste of nodes: the selected nodes are marked and a data object goes to the
// clipboard; the node records are written only when a consumer reads "Lazy Tree Data". A paste in
// the same process finds the source tree through the reference and moves a cut instead of copying.
#include <QMimeData>
#include "platform/CallOut.h"
#include <QtEndian>
#include <memory>

#include "platform/CallOut.h"
#include "platform/Clipboard.h"
#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using enum TLTNodeAttachMode;

void TBaseLazyTree::GetNativeClipboardFormats(TFormatEtcArray& Formats) {
    lazytree::RegisterLibraryFormats();
    TClipboardFormatList::EnumerateFormats(metaObject(), Formats, FClipboardFormats.get());
    DoGetUserClipboardFormats(Formats);
}

void TBaseLazyTree::DoGetUserClipboardFormats(TFormatEtcArray& Formats) {
    if (!plat::callOut(this, OnGetUserClipboardFormats, this, Formats)) return;
}

bool TBaseLazyTree::DoRenderOLEData(const TFormatEtc& FormatEtcIn, QByteArray& Medium, bool ForClipboard) {
    bool result = false;
    if (!plat::callOut(this, OnRenderOLEData, this, FormatEtcIn, Medium, ForClipboard, result)) return false;
    return result;
}

bool TBaseLazyTree::RenderOLEData(const TFormatEtc& FormatEtcIn, QByteArray& Medium, bool ForClipboard) {
    Medium.clear();
    if (FormatEtcIn.cfFormat != lazytree::CF_LAZYTREE()) return DoRenderOLEData(FormatEtcIn, Medium, ForClipboard);
    TNodeArray nodes;
    if (!ForClipboard)
        nodes = GetSortedSelection(true);
    else if (!SortedCutCopySet(true, nodes))
        return false;
    // Writing a node may initialise its subtree (init on save); the expand handlers of a node
    // initialised expanded may delete a node still to be written, which is then left out.
    const TNodeListWatch watch(*this, nodes);
    // Each node's record is a whole anchor chunk with its subtree inside.
    TMemoryStream stream;
    // A save or text handler that frees the tree ends the rendering with nothing.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] && !WriteNode(stream, nodes[i])) return false;
    const QByteArray& records = stream.Data();
    if (records.isEmpty()) return false;
    // i32 size of the records, then the records.
    Medium.resize(4 + records.size());
    qToLittleEndian<int32_t>(int32_t(records.size()), Medium.data());
    std::copy(records.begin(), records.end(), Medium.begin() + 4);
    return true;
}

void TBaseLazyTree::MarkCutCopyNodes() {
    for (int i = 0; i < FSelectionCount; ++i) {
        PLazyNode n = FSelection[size_t(i)];
        // Deleted inside the open update: the entry waits for its end, its block may be reused.
        if (RemovedFromSelection(n)) continue;
        if (!n->States.Contains(vsDisabled)) n->States += vsCutOrCopy;
    }
}

TNodeArray TBaseLazyTree::GetSortedCutCopySet(bool Resolve) {
    TNodeArray result;
    return SortedCutCopySet(Resolve, result) ? result : TNodeArray{};
}

bool TBaseLazyTree::SortedCutCopySet(bool Resolve, TNodeArray& Result) {
    Result.clear();
    // Each step of the walk may reach the program (a node's children asked for): it ends once the
    // tree went.
    const plat::TWatch self(this);
    PLazyNode n = GetFirstNoInit();
    if (!self.alive()) return false;
    while (n) {
        if (!n->States.Contains(vsCutOrCopy)) {
            n = GetNextNoInit(n);
            if (!self.alive()) return false;
            continue;
        }
        Result.push_back(n);
        if (!Resolve) {
            n = GetNextNoInit(n);
            if (!self.alive()) return false;
            continue;
        }
        // Past the subtree: the next sibling of the node or of its nearest ancestor that has one.
        while (n != FRoot && !n->NextSibling) n = n->Parent;
        n = n == FRoot ? nullptr : n->NextSibling;
    }
    return true;
}

uint32_t TBaseLazyTree::CutCopyCount() {
    // A node reached is initialised: a handler that frees the tree leaves nothing to count.
    const plat::TWatch self(this);
    uint32_t count = 0;
    PLazyNode n = GetFirstCutCopy();
    if (!self.alive()) return 0;
    while (n) {
        ++count;
        n = GetNextCutCopy(n);
        if (!self.alive()) return 0;
    }
    return count;
}

bool TBaseLazyTree::OfferToClipboard() {
    // The data object asks the formats handler, and the clipboard frees the object it held before
    // (whose end may tell this tree its copy was cancelled): either may free the tree.
    const plat::TWatch self(this);
    auto object = std::make_unique<TLTDataObject>(this, true);
    if (!self.alive()) return false;
    return plat::clipboard().Set(object.release()) && self.alive();
}

void TBaseLazyTree::CopyToClipboard() {
    if (!AnyStillSelected()) return;
    if (!OfferToClipboard()) return;
    MarkCutCopyNodes();
    // The state handler may free the tree.
    if (!DoStateChange({tsCopyPending})) return;
    Invalidate();
}

void TBaseLazyTree::CutToClipboard() {
    if (!AnyStillSelected() || ReadOnly()) return;
    if (!OfferToClipboard()) return;
    MarkCutCopyNodes();
    // The state handler may free the tree.
    if (!DoStateChange({tsCutPending}, {tsCopyPending})) return;
    Invalidate();
}

TBaseLazyTree* TBaseLazyTree::GetTreeFromDataObject(const QMimeData* Data) {
    if (!Data) return nullptr;
    return lazytree::TreeFromReference(Data->data(QLatin1String(lazytree::MimeTreeReference)));
}

bool TBaseLazyTree::PasteFromClipboard() {
    if (ReadOnly()) return false;
    const QMimeData* data = plat::clipboard().Get();
    if (!data) lazytree::RaiseTreeError(2007);
    // The source may go while the nodes arrive (its data object with the clipboard's next owner).
    QPointer<TBaseLazyTree> source = GetTreeFromDataObject(data);
    // The source's change handlers wait until the cut nodes are all moved: one that deleted a node
    // still to go would free it under the move.
    // A handler of either tree (the source's update notice too) may free this one or the source:
    // then nothing of the freed one is touched again.
    const plat::TWatch self(this);
    if (source && (!source->BeginUpdate() || !self.alive())) {
        if (source && source != this) source->EndUpdate();
        return false;
    }
    bool result = false;
    const bool cut = source && source->TreeStates().Contains(tsCutPending);
    {
        // The source's update ends however the paste ends; its handlers may free this tree too.
        struct End {
            const QPointer<TBaseLazyTree>& source;
            ~End() {
                if (source) source->EndUpdate();  // untouched after: the paste's update ends last
            }
        } end{source};
        result = ProcessOLEData(source, data, FFocusedNode, DefaultPasteMode, cut);
        if (!self.alive()) return false;
    }
    if (!self.alive()) return false;
    // A paste that took nothing leaves the cut pending: its nodes are still only in the source.
    // Otherwise every cut node moved, or stays where it was: refused, or with a cut parent that
    // stayed. None is left to delete, and no mark is left for a later cut or copy to take along.
    if (source && result && cut) {
        // untouched after: only the paste's own answer is left to give
        source->CancelCutOrCopy();
    }
    return result;
}

void TBaseLazyTree::FlushClipboard() {
    if (!FStates.Contains(tsCopyPending) && !FStates.Contains(tsCutPending)) return;
    // The state, save and text handlers may free the tree: the flush then ends, and the tree's own
    // end saw to its data object.
    const plat::TWatch self(this);
    if (!DoStateChange({tsClipboardFlushing})) return;
    struct Leave {
        TBaseLazyTree* tree;
        const plat::TWatch& self;
        ~Leave() {
            if (self.alive()) (void)tree->DoStateChange({}, {tsClipboardFlushing});  // untouched after: the last step
        }
    } leave{this, self};
    // Every offered format rendered now into plain data the clipboard keeps; the reference is refused
    // while flushing, so the copy never names the tree. A save or text handler that puts something
    // else on the clipboard frees the data object being read: what it put there stays, and the
    // tree's data is off the clipboard.
    if (const QPointer<const QMimeData> current = plat::clipboard().Get();
        current && qobject_cast<const TLTDataObject*>(current)) {
        auto copy = std::make_unique<QMimeData>();
        bool whole = true;
        for (const QString& format : current->formats()) {
            const QByteArray bytes = current->data(format);
            if (!self.alive()) return;
            if (!current) {
                whole = false;
                break;
            }
            if (!bytes.isEmpty()) copy->setData(format, bytes);
        }
        if (whole && (!plat::clipboard().Set(copy.release()) || !self.alive())) return;
    }
    CancelCutOrCopy();
}

void TBaseLazyTree::CancelCutOrCopy() {
    if (FStates.Contains(tsCopyPending) || FStates.Contains(tsCutPending)) {
        // A step of the walk that reached the program and freed the tree ends the cancel.
        const plat::TWatch self(this);
        bool any = false;
        PLazyNode n = GetFirstNoInit();
        if (!self.alive()) return;
        while (n) {
            if (n->States.Contains(vsCutOrCopy)) {
                n->States -= vsCutOrCopy;
                any = true;
            }
            n = GetNextNoInit(n);
            if (!self.alive()) return;
        }
        if (any) Invalidate();
    }
    (void)DoStateChange({}, {tsCopyPending, tsCutPending});  // the last step
}

void TBaseLazyTree::FinishCutOrCopy() {
    if (!FStates.Contains(tsCutPending)) return;
    // Deleted like the selected nodes: the handlers a deletion calls (the focus leaving a node) may
    // not delete the nodes still waiting.
    TNodeArray cut;
    if (!SortedCutCopySet(true, cut) || !DeleteSortedNodes(cut)) return;  // a handler freed the tree
    (void)DoStateChange({}, {tsCutPending});  // the last step
}

void TBaseLazyTree::EmptyClipboardOfTree() {
    const auto* object = qobject_cast<const TLTDataObject*>(plat::clipboard().Get());
    if (object && object->Owner() == this) plat::clipboard().Clear();
}

bool TBaseLazyTree::ProcessOLEData(TBaseLazyTree* Source, const QMimeData* Data, PLazyNode TargetNode,
                                   TLTNodeAttachMode Mode, bool Optimized) {
    bool allArrived = false;
    return ProcessOLEData(Source, Data, TargetNode, Mode, Optimized, allArrived);
}

bool TBaseLazyTree::ProcessOLEData(TBaseLazyTree* Source, const QMimeData* Data, PLazyNode TargetNode,
                                   TLTNodeAttachMode Mode, bool Optimized, bool& AllArrived) {
    AllArrived = false;
    // Nowhere to go: a node that is connected nowhere could not take its record.
    if (Mode == amNoWhere) return false;
    if (!Data || !Data->hasFormat(QLatin1String(lazytree::MimeTreeData))) return false;
    // A read-only tree takes nothing: the source must not delete what did not arrive.
    if (ReadOnly()) return false;
    if (!TargetNode) TargetNode = FRoot;
    if (TargetNode == FRoot) {
        if (Mode == amInsertBefore) Mode = amAddChildFirst;
        if (Mode == amInsertAfter) Mode = amAddChildLast;
    }
    {
        // The update's handlers may free the tree, or delete where the nodes go: nothing arrives
        // then.
        const TNodeWatch watchTarget(*this, TargetNode);
        if (!BeginUpdate()) return false;
        if (!TargetNode) {
            EndUpdate();  // untouched after: the watch's end looks whether the tree stands
            return false;
        }
    }
    struct End {
        QPointer<TBaseLazyTree> tree;  // a handler may free the tree
        ~End() {
            if (tree) tree->EndUpdate();  // untouched after: the update ends last
        }
    } end{this};
    // The handlers called below may free this tree or the source (the same one, when the nodes move
    // within it): a freed one is touched no more, and a freed target took nothing.
    const plat::TWatch self(this);
    // The nodes arriving that come selected join the selection together, while the update is open,
    // once the last has arrived (or a handler's error ends the arrivals): one at a time, each
    // shifted the selected nodes above it.
    TNodeArray arrivingSelected;
    const TNodeListWatch watchArriving(*this, arrivingSelected);
    TNodeArray* const gathering = std::exchange(FArrivingSelected, &arrivingSelected);
    const auto stopGathering = plat::onExitAlive(self, [this, gathering] { FArrivingSelected = gathering; });
    auto selectArrived = [&] {
        FArrivingSelected = gathering;
        return SelectArrived(arrivingSelected);
    };
    auto selectArrivedOnError = [&] {
        if (!self.alive()) return;
        try {
            (void)selectArrived();  // the error is raised on: a tree freed here is seen by the caller
        } catch (...) {
            NoteSuppressedError();  // the arrivals' error is the one raised
        }
    };
    if (Optimized && Source) {
        // A drag moves the dragged nodes, a paste the cut ones. The moves call handlers (the focus
        // leaving a node moved out, the expand handlers of a target initialised expanded ...) that
        // may delete a node still to go, or the target: the nodes are held as the source's drag
        // selection, whose entry a deletion clears, and the target is watched.
        const bool dragged = Source->FStates.Contains(tsOLEDragging);
        const QPointer<TBaseLazyTree> source(Source);
        if (!dragged) {
            // Taking the cut nodes may reach the program, which may free the source (and so this
            // tree, when the nodes move within it): nothing moves then.
            TNodeArray cut;
            if (!Source->SortedCutCopySet(true, cut)) return self.alive();
            Source->SetDragSelection(cut);
        }
        struct Release {
            const QPointer<TBaseLazyTree>& source;
            bool held;
            ~Release() {
                if (held && source) source->SetDragSelection({});
            }
        } release{source, !dragged};
        const TNodeArray& nodes = Source->FDragSelection;
        TNodeWatch watchTarget(*this, TargetNode);
        const size_t count = nodes.size();
        const bool forward = Mode == amInsertBefore || Mode == amAddChildLast;
        // The nodes moved before a move that raised stay here, selected as they came.
        try {
            for (size_t k = 0; k < count; ++k) {
                // The source went, with the nodes still to go and their list.
                if (!source) break;
                const size_t i = forward ? k : count - 1 - k;
                // A deletion of every node empties the list.
                PLazyNode node = i < nodes.size() ? nodes[i] : nullptr;
                if (!node) continue;
                // Where the nodes go went (the node, or this whole tree): those not moved yet stay, and
                // no longer count as cut.
                if (!self.alive() || !TargetNode) {
                    node->States -= vsCutOrCopy;
                    continue;
                }
                // A node does not go into itself; it stays, and no longer counts as cut.
                if (TargetNode == node || HasAsParent(TargetNode, node)) {
                    node->States -= vsCutOrCopy;
                    continue;
                }
                // The move's handlers may free the source: the nodes still to go go with it. One that
                // frees this tree is seen at the next node.
                if (!plat::runOut(source.data(), [&] { Source->MoveTo(node, TargetNode, Mode, false); })) break;
                // A move into another tree frees the node, which leaves the list; one that was refused
                // leaves it, still marked: it stays in the source and is no longer cut.
                if (source && i < nodes.size() && nodes[i]) node->States -= vsCutOrCopy;
            }
        } catch (...) {
            selectArrivedOnError();
            throw;
        }
        if (!self.alive()) {
            watchTarget.TreeGone();
            return false;
        }
        return selectArrived();
    }
    const TChangeReason reason = Source == this ? TChangeReason::crNodeCopied : TChangeReason::crNodeAdded;
    QByteArray payload;
    {
        // The records may be rendered only now, initialising the source's nodes: its expand
        // handlers may delete where they go.
        TNodeWatch watchTarget(*this, TargetNode);
        payload = Data->data(QLatin1String(lazytree::MimeTreeData));
        if (!self.alive()) {
            watchTarget.TreeGone();
            return false;
        }
        if (!TargetNode) return false;
    }
    // The size in front must match what arrived: nothing is read otherwise.
    if (payload.size() < 4) return false;
    const int32_t n = qFromLittleEndian<int32_t>(payload.constData());
    if (n < 0 || int64_t(n) > int64_t(payload.size()) - 4) return false;
    TMemoryStream stream(payload.mid(4, n));
    if (!EnsureNodeDataSize()) return false;
    if (!InterruptValidation()) return false;
    int arrived = 0, refused = 0;
    // The records that arrived: a load that fails at a later one takes them out again, so a failed
    // paste or drop leaves this tree as it was (a retry would double them). The node they went into
    // gets back its children flag and expanded state, which taking out its last child clears.
    // A handler may delete one of them, or that node, meanwhile: each is watched.
    PLazyNode home = Mode == amInsertBefore || Mode == amInsertAfter ? TargetNode->Parent : TargetNode;
    const TLazyNodeStates homeHad = home->States;
    const auto homeCount = home->ChildCount;
    TNodeWatch watchHome(*this, home);
    // Watched as one list: a node that goes is looked up in it, so taking back many costs what
    // goes, not that times what arrived.
    TNodeArray pasted;
    const TNodeListWatch watchPasted(*this, pasted);
    auto takeBack = [&] {
        for (auto it = pasted.rbegin(); it != pasted.rend() && self.alive(); ++it)
            if (*it) (void)InternalDeleteNode(*it, true, false);  // untouched after: the watches look
        if (self.alive() && home && home->ChildCount == homeCount)
            for (const TLazyNodeState f : {vsHasChildren, vsExpanded}) {
                if (homeHad.Contains(f))
                    home->States += f;
                else
                    home->States -= f;
            }
    };
    try {
        // The copying and copied handlers are the program's code: a plain delete there may free the
        // pasted node, the node the next record goes beside or under, or the tree. The paste never links
        // a record to a freed node: it goes on with what is left, and stops when nothing is left to
        // paste to.
        while (stream.Position() < stream.Size() && TargetNode) {
            PLazyNode arrivedNode = nullptr;
            {
                PLazyNode node = MakeNewNode();
                InternalConnectNode(node, TargetNode, this, Mode);
                if (!InternalAddFromStream(stream, 2, node)) return false;
                PLazyNode target = TargetNode;
                TNodeWatch watchNode(*this, node), watchTarget(*this, target);
                const bool copied = DoNodeCopying(node, target);
                if (!self.alive() || (copied && node && !plat::runOut(self, [&] { DoNodeCopied(node); }))) {
                    watchNode.TreeGone();
                    watchTarget.TreeGone();
                    return false;
                }
                if (!node) {
                    // The handler took the node away: the next record goes where this one went.
                    ++refused;
                    TargetNode = target;
                    continue;
                }
                // The change notice and the refused node's deletion run handlers that may free the tree.
                bool stays = true;
                if (copied) {
                    ++arrived;
                    stays = plat::runOut(self, [&] { (void)StructureChanged(node, reason); });
                    // The next record follows this one, so the records keep their order (also as first children).
                    if (stays && (Mode == amInsertAfter || Mode == amAddChildFirst)) {
                        Mode = amInsertAfter;
                        target = node;
                    }
                } else {
                    ++refused;
                    stays = InternalDeleteNode(node, true, false);
                }
                if (!stays) {
                    watchNode.TreeGone();
                    watchTarget.TreeGone();
                    return false;
                }
                TargetNode = target;
                // Still there after its notice.
                if (copied && node) arrivedNode = node;
            }
            if (arrivedNode) pasted.push_back(arrivedNode);
        }
    } catch (...) {
        if (self.alive()) takeBack();
        selectArrivedOnError();
        throw;
    }
    if (!selectArrived()) return false;
    AllArrived = arrived > 0 && refused == 0;
    return true;
}
