// Expanding, collapsing, visibility and filtering: the flags that decide which nodes take room, kept
// in step with TotalHeight, the visible count and the hidden-children flags.
#include <exception>
#include "platform/CallOut.h"

#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TLazyTreeState;

namespace {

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

bool TLazyTreeCore::DoExpanding(PLazyNode Node) {
    bool allowed = true;
    if (!plat::callOut(this, OnExpanding, this, Node, allowed)) return false;
    return allowed;
}

void TLazyTreeCore::DoExpanded(PLazyNode Node) {
    if (!plat::callOut(this, OnExpanded, this, Node)) return;
}

bool TLazyTreeCore::DoCollapsing(PLazyNode Node) {
    bool allowed = true;
    if (!plat::callOut(this, OnCollapsing, this, Node, allowed)) return false;
    return allowed;
}

void TLazyTreeCore::DoCollapsed(PLazyNode Node) {
    if (!plat::callOut(this, OnCollapsed, this, Node)) return;
    SelectShownAfterCollapse();
}

void TLazyTreeCore::SelectShownAfterCollapse() {
    if (!FOptions->SelectionOptions().Contains(TLTSelectionOption::toAlwaysSelectNode)) return;
    // The walk's initialisation and the selection handlers may free the tree: then nothing more is
    // chosen.
    const plat::TWatch self(this);
    PLazyNode first = GetFirstSelected();
    if (!self.alive()) return;
    if (first && !FullyVisible(first)) {
        // The shown parent lies at or above the collapsed node, which the toggle holds: the
        // selection handlers cannot delete it.
        PLazyNode shown = GetVisibleParent(first);
        if (!plat::runOut(self, [&] { RemoveFromSelection(first); })) return;
        if (shown != FRoot && !plat::runOut(self, [&] { AddToSelection(shown); })) return;
    }
    EnsureNodeSelected();
}

void TLazyTreeCore::ToggleNode(PLazyNode Node) {
    lazytree::Assert(Node != nullptr, "Node must not be nil.");
    if (Node->States.Contains(vsDeleting) || Node->States.Contains(vsToggling)) return;
    // While a sort has the siblings at or below the node taken apart (a comparison let the user act),
    // its rows cannot be counted: the node keeps its state, as a node already toggling does.
    for (PLazyNode sorting : FSortingParents)
        if (sorting == Node || HasAsParent(sorting, Node)) return;
    // A running cache build reads the expansion flags. Its stop's state handler may delete the node,
    // which nothing holds yet: there is nothing to toggle then.
    {
        TNodeWatch watch(*this, Node);
        if (!InterruptValidation() || !Node) return;
    }
    const bool wasToggling = FStates.Contains(tsToggling);
    Node->States += vsToggling;
    ++FTogglesRunning;
    bool allowed = false;
    int64_t heightDelta = 0;
    // The toggle works on the node after every handler it calls, the state-change handlers that
    // announce its begin and end included, and until it returns.
    FHeldNodes.push_back(Node);
    // Every handler below may free the tree itself: then the toggle touches nothing of it again.
    const plat::TWatch self(this);
    struct Release {
        std::vector<PLazyNode>& held;
        const plat::TWatch& self;
        ~Release() {
            if (self.alive()) held.pop_back();
        }
    } release{FHeldNodes, self};
    WithFinally(
        [&] {
            if (!DoStateChange({tsToggling})) return;
            const bool animate = FUpdateCount == 0 &&
                                 FOptions->AnimationOptions().Contains(TLTAnimationOption::toAnimatedToggle);
            if (Node->States.Contains(vsExpanded)) {
                allowed = DoCollapsing(Node);
                if (!allowed) return;
                heightDelta = int64_t(Node->NodeHeight) - TotalHeightOf(Node);
                if (animate && !FStates.Contains(tsCollapsing)) {
                    // The row's measuring may free the tree.
                    AnimateToggle(Node, heightDelta, false);
                    if (!self.alive()) return;
                    heightDelta = int64_t(Node->NodeHeight) - TotalHeightOf(Node);
                }
                AdjustTotalHeight(Node, IsEffectivelyFiltered(Node) ? 0 : Node->NodeHeight, false);
                if (ShownForToggle(Node)) FVisibleCount -= CountVisibleChildren(Node);
                Node->States -= vsExpanded;
                ShapeChanged();
                if (!plat::runOut(self, [&] { DoCollapsed(Node); })) return;
                if (FOptions->AutoOptions().Contains(TLTAutoOption::toAutoFreeOnCollapse) && Node->ChildCount > 0) {
                    // The children's free handlers may free the tree.
                    if (!plat::runOut(self, [&] { DeleteChildren(Node, false); })) return;
                    Node->States += vsHasChildren;
                }
            } else {
                allowed = DoExpanding(Node);
                if (!allowed) return;
                if (!InitIfNeeded(Node) || !EnsureChildren(Node)) return;
                if (Node->ChildCount == 0) {
                    InvalidateNode(Node);
                    return;
                }
                auto childrenHeight = [&] {
                    int64_t sum = 0;
                    for (PLazyNode c = Node->FirstChild; c; c = c->NextSibling)
                        if (c->States.Contains(vsVisible)) {
                            if (!MeasureItemHeight(nullptr, c)) return sum;
                            sum += TotalHeightOf(c);
                        }
                    return sum;
                };
                if (!plat::runOut(self, [&] { heightDelta = childrenHeight(); })) return;
                if (FUpdateCount == 0) {
                    if (animate && !FStates.Contains(tsExpanding) && !FStates.Contains(tsPainting)) {
                        if (!plat::runOut(self, [&] { AnimateToggle(Node, heightDelta, true); })) return;
                        // The animation's state handlers may have added, deleted or resized children:
                        // the node takes the room of the children it has now.
                        if (!plat::runOut(self, [&] { heightDelta = childrenHeight(); })) return;
                    }
                    if (AutoSortActive()) {
                        if (!plat::runOut(self, [&] { Sort(Node, SortColumn(), SortDirection(), false); })) return;
                        // The comparison handlers may have hidden, filtered, resized or expanded
                        // children: the node takes the room they have after the sort.
                        if (!plat::runOut(self, [&] { heightDelta = childrenHeight(); })) return;
                    }
                }
                Node->States += vsExpanded;
                AdjustTotalHeight(Node, heightDelta, true);
                if (ShownForToggle(Node)) FVisibleCount += CountVisibleChildren(Node);
                if (!plat::runOut(self, [&] { DoExpanded(Node); })) return;
            }
        },
        [&] {
            if (!self.alive()) return;
            --FTogglesRunning;
            Node->States -= vsToggling;
            if (wasToggling) return;
            try {
                // untouched after: the toggle's end step; the toggle looks at the watch next
                (void)DoStateChange({}, {tsToggling});
            } catch (...) {
                // A handler that raised still leaves no toggle running.
                FStates -= tsToggling;
                throw;
            }
        });
    if (!self.alive()) return;
    if (!allowed) {
        // A handler of the refused toggle may have asked for a build, which waited for its end.
        if (FStates.Contains(tsValidationNeeded) && FUpdateCount == 0 && !togglesRunning())
            RequestCacheValidation();
        return;
    }
    if (!InvalidateCache()) return;
    if (FUpdateCount > 0) {
        (void)UpdateScrollBars(false);  // the toggle's last step inside an update
        return;
    }
    // The build's state notice may free the tree.
    if (!plat::runOut(self, [&] { RequestCacheValidation(); })) return;
    if (Node->ChildCount == 0) {
        InvalidateNode(Node);
        return;
    }
    if (!plat::runOut(self, [&] { UpdateScrollBars(true); })) return;
    if (FStates.Contains(tsExpanding) || FStates.Contains(tsPainting))
        (void)InvalidateToBottom(Node);
    else
        AdjustScrollAfterToggle(Node, heightDelta, Node->States.Contains(vsExpanded));
}

void TLazyTreeCore::SetExpanded(PLazyNode Node, bool Value) {
    if (Node && Node != FRoot && Node->States.Contains(vsExpanded) != Value) ToggleNode(Node);
}

void TLazyTreeCore::FullExpand(PLazyNode Node) {
    if (FRoot->TotalCount < 2) return;
    // Every handler the walk calls (state, initialisation, expand) may free the tree: the walk then
    // ends and touches nothing of it again.
    const plat::TWatch self(this);
    {
        // The handlers announcing the start may not delete the node the walk starts from.
        TUpdateCountGuard lock(FDeletionLock, this);
        if (!DoStateChange({tsExpanding})) return;
        if (!StartOperation(TLTOperationKind::okExpand)) return;
        if (!BeginUpdate()) return;
    }
    WithFinally(
        [&] {
            // The walk ends at the node after the subtree: the next sibling of Node or of the
            // nearest ancestor that has one.
            auto findStop = [&]() -> PLazyNode {
                for (PLazyNode n = Node; n != FRoot; n = n->Parent)
                    if (n->NextSibling) return n->NextSibling;
                return nullptr;
            };
            // An expand handler (also one of Node initialised expanded) may delete the stop node;
            // Node itself lies at or above every node toggled, so it stays. The stop's block may
            // come back as one of the new children, so the pointer is watched.
            PLazyNode stop = nullptr;
            const TNodeWatch watchStop(*this, stop);
            bool bounded = false;
            if (Node && Node != FRoot) {
                stop = findStop();
                bounded = stop != nullptr;
                if (!InitIfNeeded(Node)) return;
                if (bounded && !stop) bounded = (stop = findStop()) != nullptr;
            } else {
                Node = GetFirst();
                if (!self.alive()) return;
            }
            // Whether each node is fully visible is carried down the walk instead of climbing to
            // the root at every toggle: the ancestors of the node at hand, each with what keeps its
            // children out of sight (nil: nothing), as of a shape count. An entry that no longer
            // holds (a handler hid, collapsed, opened or showed something) is looked up again, once.
            struct Step {
                PLazyNode node;
                PLazyNode blockKids;
                uint64_t epoch;
            };
            auto blockKidsOf = [&](PLazyNode x) -> PLazyNode {
                if (x == FRoot) return nullptr;
                return x->States.Contains(vsExpanded) ? BlockerOf(x) : x;
            };
            auto holds = [&](const Step& e, uint64_t now) {
                return e.epoch == now && (!e.blockKids || Blocks(e.blockKids, nullptr));
            };
            std::vector<Step> path;
            if (Node) path.push_back({Node->Parent, blockKidsOf(Node->Parent), ShapeEpoch()});
            for (PLazyNode n = Node; n && n != stop;) {
                while (!path.empty() && path.back().node != n->Parent) path.pop_back();
                if (path.empty()) path.push_back({n->Parent, blockKidsOf(n->Parent), ShapeEpoch()});
                Step& parent = path.back();
                if (!holds(parent, ShapeEpoch())) parent = {parent.node, blockKidsOf(parent.node), ShapeEpoch()};
                PLazyNode blocker = parent.blockKids ? parent.blockKids
                                    : n->States.Contains(vsVisible) ? nullptr
                                                                     : n;
                HintToggle(n, blocker, parent.epoch);
                if (!n->States.Contains(vsExpanded)) {
                    ToggleNode(n);
                    if (!self.alive()) return;
                }
                if (OperationCanceled()) break;
                if (bounded && !stop) bounded = (stop = findStop()) != nullptr;
                // Read again after the toggle's handlers.
                const uint64_t now = ShapeEpoch();
                PLazyNode kids;
                if (!holds(path.back(), now))
                    kids = blockKidsOf(n);
                else if (path.back().blockKids)
                    kids = path.back().blockKids;
                else
                    kids = n->States.Contains(vsExpanded) && n->States.Contains(vsVisible) ? nullptr : n;
                path.push_back({n, kids, now});
                // The step initialises the next node, whose handlers may free the tree.
                n = GetNext(n);
                if (!self.alive()) return;
            }
        },
        [&] {
            if (!self.alive()) return;
            // The end-of-operation handler may free the tree.
            const bool ended = EndOperation(TLTOperationKind::okExpand);
            if (!ended) return;
            // The bracket's closing notices may free the tree.
            EndUpdate();
            if (!self.alive()) return;
            (void)DoStateChange({}, {tsExpanding});  // the last step
        });
}

void TLazyTreeCore::FullCollapse(PLazyNode Node) {
    if (FRoot->TotalCount < 2) return;
    if (Node == FRoot) Node = nullptr;
    // Every handler the walk calls (state, collapse) may free the tree: the walk then ends and
    // touches nothing of it again.
    const plat::TWatch self(this);
    {
        // The handlers announcing the start may not delete the node the walk starts from.
        TUpdateCountGuard lock(FDeletionLock, this);
        if (!DoStateChange({tsCollapsing})) return;
        if (!BeginUpdate()) return;
    }
    WithFinally(
        [&] {
            PLazyNode top = Node ? Node : FRoot;
            // Only rows on screen are walked: the children of a shown node, filtered or not, show
            // when it is expanded.
            auto opened = [](PLazyNode n) { return n->States.Contains(vsExpanded) && n->FirstChild; };
            auto lastShownChild = [](PLazyNode n) {
                PLazyNode c = n->LastChild;
                while (c && !c->States.Contains(vsVisible)) c = c->PrevSibling;
                return c;
            };
            auto deepestLast = [&](PLazyNode n) {
                for (PLazyNode c; opened(n) && (c = lastShownChild(n));) n = c;
                return n;
            };
            // Backwards in plain tree order, whatever the paint order: a node's shown descendants
            // are collapsed before it, and collapsing a node (which may free its children) never
            // touches the nodes still to visit, which all come before it.
            const bool topShown = top == FRoot || FullyVisible(top);
            PLazyNode first = nullptr;
            if (topShown && opened(top))
                if (PLazyNode c = lastShownChild(top)) first = deepestLast(c);
            // Every node the walk reaches is fully visible while nothing but its own collapses (of
            // nodes after it, never of its ancestors) changed the tree's shape: the toggle is told
            // so instead of climbing to the root. A change made by a handler shows in the shape
            // count; the next node to toggle is then looked up once.
            bool known = topShown;
            uint64_t epoch = ShapeEpoch();
            const bool autoFree = FOptions->AutoOptions().Contains(TLTAutoOption::toAutoFreeOnCollapse);
            // Whether the toggle changed the shape by its own collapse only.
            auto toggle = [&](PLazyNode n) {
                if (!known) known = FullyVisible(n);
                HintToggle(known ? n : nullptr, nullptr, epoch);
                const bool wasOpen = n->States.Contains(vsExpanded);
                const uint64_t before = ShapeEpoch();
                ToggleNode(n);
                if (!self.alive()) return false;
                const bool own = wasOpen && !n->States.Contains(vsExpanded);
                // Children freed on collapse count changes of their own.
                return ShapeEpoch() == before + (own ? 1 : 0) && !(own && autoFree);
            };
            for (PLazyNode n = first; n && n != top;) {
                // Both flags, also with no children made yet: an expanded mark would open them later.
                bool clean = true;
                if (n->States.Contains(vsExpanded) && n->States.Contains(vsHasChildren)) clean = toggle(n);
                if (!self.alive()) return;
                // The step is taken after the toggle: its handlers may have deleted nodes before n
                // (never n or its parents, which the toggle holds).
                PLazyNode previous = n->PrevSibling;
                while (previous && !previous->States.Contains(vsVisible)) previous = previous->PrevSibling;
                n = previous ? deepestLast(previous) : n->Parent;
                if (!clean) known = false;
                epoch = ShapeEpoch();
            }
            if (Node && Node->States.Contains(vsExpanded) && Node->States.Contains(vsHasChildren)) toggle(Node);
        },
        [&] {
            if (!self.alive()) return;
            // The bracket's closing notices may free the tree.
            EndUpdate();
            if (!self.alive()) return;
            (void)DoStateChange({}, {tsCollapsing});  // the last step
        });
}

void TLazyTreeCore::SetVisible(PLazyNode Node, bool Value) {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameter.");
    if (Node->States.Contains(vsVisible) == Value) return;
    if (!InterruptValidation()) return;
    const uint32_t oldCount = FVisibleCount;
    PLazyNode parent = Node->Parent;
    const bool pathHolds = VisiblePath(Node);
    if (Value) {
        Node->States += vsVisible;
        if (parent->States.Contains(vsExpanded)) AdjustTotalHeight(parent, Node->TotalHeight, true);
        if (pathHolds) FVisibleCount += CountVisibleChildren(Node) + (IsEffectivelyVisible(Node) ? 1 : 0);
        if (!IsEffectivelyFiltered(Node)) parent->States -= vsAllChildrenHidden;
    } else {
        if (parent->States.Contains(vsExpanded)) AdjustTotalHeight(parent, -int64_t(Node->TotalHeight), true);
        if (pathHolds) FVisibleCount -= CountVisibleChildren(Node) + (IsEffectivelyVisible(Node) ? 1 : 0);
        Node->States -= vsVisible;
        ShapeChanged();
        if (FUpdateCount > 0) {
            if (!DoStateChange({tsUpdateHiddenChildrenNeeded})) return;
        } else {
            UpdateChildrenHiddenFlag(parent);
        }
    }
    if (!InvalidateCache()) return;
    if (FUpdateCount > 0) return;
    // The build stopped above is asked for again also when no shown row changed; its state notice
    // may free the tree.
    if (!plat::runOut(this, [&] { RequestCacheValidation(); })) return;
    // The bars' and the scroll's handlers may free the tree.
    if (FVisibleCount != oldCount && ScrollBarsUpdated(true)) Invalidate();
}

void TLazyTreeCore::SetFullyVisible(PLazyNode Node, bool Value) {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameter");
    // Every step reaches handlers (state notices, the bars', the toggles'), which may free the tree
    // or delete the node or the parent in hand: the climb then ends.
    const plat::TWatch self(this);
    TNodeWatch watchNode(*this, Node);
    if (!plat::runOut(self, [&] { SetVisible(Node, Value); }) || !Value || !Node) return;
    PLazyNode p = Node->Parent;
    TNodeWatch watchParent(*this, p);
    while (p != FRoot) {
        if (!p->States.Contains(vsExpanded) && !plat::runOut(self, [&] { ToggleNode(p); })) return;
        if (!p) return;
        if (!p->States.Contains(vsVisible) && !plat::runOut(self, [&] { SetVisible(p, true); })) return;
        if (!p) return;
        p = p->Parent;
    }
}

bool TLazyTreeCore::VisiblePath(PLazyNode Node) const {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameters.");
    PLazyNode p = Node->Parent;
    while (p != FRoot && p->States.Contains(vsExpanded) && p->States.Contains(vsVisible)) p = p->Parent;
    return p == FRoot;
}

void TLazyTreeCore::SetVisiblePath(PLazyNode Node, bool Value) {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameter.");
    if (!Value) return;
    // The toggles' handlers may free the tree; the toggled node is held while it toggles, but a
    // handler run as its toggle ends (the expanded notice) may delete it, or the node whose path
    // this is: the walk ends there.
    const plat::TWatch self(this);
    const TNodeWatch watch(*this, Node);
    for (PLazyNode p = Node->Parent; p != FRoot; p = p->Parent) {
        if (p->States.Contains(vsExpanded)) continue;
        const TNodeWatch toggled(*this, p);
        if (!plat::runOut(self, [&] { ToggleNode(p); }) || !Node || !p) return;
    }
}

void TLazyTreeCore::SetFiltered(PLazyNode Node, bool Value) {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameter.");
    if (!InitIfNeeded(Node)) return;
    if (Node->States.Contains(vsFiltered) == Value) return;
    if (!InterruptValidation()) return;
    const uint32_t oldCount = FVisibleCount;
    const bool shown = FOptions->PaintOptions().Contains(TLTPaintOption::toShowFilteredNodes);
    if (Value) {
        Node->States += vsFiltered;
        if (!shown) {
            if (Node->States.Contains(vsInitializing) && !Node->States.Contains(vsHasChildren))
                AdjustTotalHeight(Node, 0, false);
            else
                AdjustTotalHeight(Node, -int64_t(Node->NodeHeight), true);
            if (FullyVisible(Node)) --FVisibleCount;
        }
        if (FUpdateCount > 0) {
            if (!DoStateChange({tsUpdateHiddenChildrenNeeded})) return;
        } else {
            UpdateChildrenHiddenFlag(Node->Parent);
        }
    } else {
        Node->States -= vsFiltered;
        if (!shown) {
            AdjustTotalHeight(Node, Node->NodeHeight, true);
            if (FullyVisible(Node)) ++FVisibleCount;
        }
        if (Node->States.Contains(vsVisible)) Node->Parent->States -= vsAllChildrenHidden;
    }
    if (!InvalidateCache()) return;
    if (FUpdateCount > 0) return;
    // The build stopped above is asked for again also when no shown row changed; its state notice
    // may free the tree.
    if (!plat::runOut(this, [&] { RequestCacheValidation(); })) return;
    // The bars' and the scroll's handlers may free the tree.
    if (FVisibleCount != oldCount && ScrollBarsUpdated(true)) Invalidate();
}

PLazyNode TLazyTreeCore::GetVisibleParent(PLazyNode Node, bool IncludeFiltered) const {
    lazytree::Assert(Node != nullptr, "Node must not be nil.");
    lazytree::Assert(Node != FRoot, "Node must not be the hidden root node.");
    // One climb: the deepest ancestor that may answer so far; an ancestor hidden or collapsed takes
    // every candidate below it out of sight.
    PLazyNode found = nullptr;
    for (PLazyNode p = Node->Parent; p != FRoot; p = p->Parent) {
        ++lazytree::tAncestorSteps;
        const bool visible = p->States.Contains(vsVisible);
        if (!visible || !p->States.Contains(vsExpanded)) found = nullptr;
        if (!found && visible && (IncludeFiltered || !IsEffectivelyFiltered(p))) found = p;
    }
    return found ? found : FRoot;
}
