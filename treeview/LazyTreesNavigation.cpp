// Navigation and iteration: first, last, next and previous node by criterion, in normal order (pre-order)
// or children-above order (post-order); the enumerations; IterateSubtree; node positions and the node at
// a vertical position. Every walk is a loop over the links.
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>

#include "treeview/LazyTreesCore.h"

using enum TLazyNodeState;
using enum TLazyTreeState;

namespace {

// Assert text for the steps that take a node. They climb until they meet FRoot, so FRoot marks
// their end and cannot be their start.
constexpr const char* kNotRoot = "Node must not be the hidden root node.";

// Changes of shape in every tree. A walk over n rows, each step asking whether its node is fully
// visible, would climb to the root at every row; a step trusts instead the node the step before it
// returned, while this count stays the same.
std::atomic<uint64_t> gShapeEpoch{0};

// One remembered answer: node was fully visible in tree while the shape count stood at epoch. All
// three must match for a hit; otherwise ShownForWalk asks FullyVisible again.
struct ShownMemo {
    const TLazyTreeCore* tree = nullptr;
    PLazyNode node = nullptr;
    // The shape count starts at 0 as well, so an unused memo is told apart by its null tree and
    // not by this value.
    uint64_t epoch = 0;
};
// Per thread: the worker builds the position cache with its own walk.
thread_local ShownMemo tShown;

// Reads the node without a null test: callers check for the end of a walk first.
bool Has(PLazyNode n, TLazyNodeState s) {
    return n->States.Contains(s);
}

// Asks for the memory some nodes further on. Nodes made one after another lie one after another in
// their slab, so a walk in display order over nodes added in that order reads memory in order; the
// hardware alone does not read far enough ahead to keep such a walk fed. Elsewhere this only costs
// a little bandwidth: asking for memory never faults.
inline void prefetchAhead(PLazyNode n) {
#if defined(__GNUC__) || defined(__clang__)
    // The address is worked out as an integer because it may lie outside the slab, where pointer
    // arithmetic would be undefined. The second request, 64 bytes on, takes the next cache line
    // where lines have that size.
    constexpr uintptr_t kAhead = 4096;
    const uintptr_t at = reinterpret_cast<uintptr_t>(n) + kAhead;
    __builtin_prefetch(reinterpret_cast<const void*>(at));
    __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
#else
    (void)n;
#endif
}

}  // namespace

bool TLazyTreeCore::EnsureInitialized(PLazyNode Node) {
    return InitIfNeeded(Node);
}

// Null, the root and an initialised node all give true, so a walk can hand over its result without
// asking whether it ended. False comes from InitNode alone, and callers then return at once
// without reading the node again.
bool TLazyTreeCore::InitIfNeeded(PLazyNode Node) {
    if (!Node || Node == FRoot || Has(Node, vsInitialized)) return true;
    return InitNode(Node);
}

// Calls the handler just for a node that promises children (vsHasChildren) and has none yet. True
// does not mean that children exist, so callers still test FirstChild afterwards.
bool TLazyTreeCore::EnsureChildren(PLazyNode Node) {
    if (!Node || Node == FRoot || !Has(Node, vsHasChildren) || Node->ChildCount != 0) return true;
    // The children handler may free the tree or delete the node: the walks give no node then.
    return InitChildren(Node);
}

// ---- Structure walks ----

PLazyNode TLazyTreeCore::GetFirst(bool ConsiderChildrenAbove) {
    PLazyNode r = FRoot->FirstChild;
    if (r && ChildrenAboveOrder(ConsiderChildrenAbove)) {
        // In children-above order the first node is the first leaf down the chain of first
        // children. With A holding A1 and A1 holding A1a, the result is A1a, where normal order
        // gives A. Each node is initialised before its children are asked for, since vsHasChildren
        // may be set only then.
        for (;;) {
            if (!InitIfNeeded(r)) return nullptr;
            if (!EnsureChildren(r)) return nullptr;
            if (!r->FirstChild) break;
            r = r->FirstChild;
        }
    }
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

// The same descent over the links that exist now: a node whose children have not been made yet
// counts as the end of the chain.
PLazyNode TLazyTreeCore::GetFirstNoInit(bool ConsiderChildrenAbove) {
    PLazyNode r = FRoot->FirstChild;
    if (r && ChildrenAboveOrder(ConsiderChildrenAbove))
        while (r->FirstChild) r = r->FirstChild;
    return r;
}

// Finds the last node below Node, or of the whole tree for null or the root. If B is the last
// child and holds B1 and B2, normal order goes down to B2, while children-above order stops at B,
// which follows its own children. Without Init it cannot fail. With it, false means an
// initialisation stopped the walk, and R is left as it was.
bool TLazyTreeCore::LastImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R) {
    PLazyNode r = nullptr;
    if (!Init)
        r = GetLastChildNoInit(Node);
    else if (!LastChildOf(Node, r))
        return false;
    if (!ChildrenAboveOrder(ConsiderChildrenAbove)) {
        while (r) {
            // The child goes into its own variable so that r still holds the deepest node found
            // when there is no further child.
            PLazyNode c = nullptr;
            if (!Init)
                c = GetLastChildNoInit(r);
            else if (!LastChildOf(r, c))
                return false;
            if (!c) break;
            r = c;
        }
    }
    R = r;
    return true;
}

// A stopped walk and an empty one both come back as null here; code that must tell them apart
// calls LastImpl.
PLazyNode TLazyTreeCore::GetLast(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return LastImpl(Node, ConsiderChildrenAbove, true, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetLastNoInit(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return LastImpl(Node, ConsiderChildrenAbove, false, r) ? r : nullptr;
}

// One step forward, shared by both orders and by the variants with and without initialisation. A
// null Node gives a null R and true. Node is a copy, so callers may pass the same variable as Node
// and R to advance in place; on failure that variable keeps its old value.
bool TLazyTreeCore::NextImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R) {
    lazytree::Assert(Node != FRoot, kNotRoot);
    PLazyNode r = nullptr;
    if (!Node) {
        R = nullptr;
        return true;
    }
    if (!ChildrenAboveOrder(ConsiderChildrenAbove)) {
        // Children must be made before FirstChild is read, or the walk would go on to the sibling
        // and miss them.
        if (Init && !EnsureChildren(Node)) return false;
        if (Node->FirstChild) {
            r = Node->FirstChild;
        } else {
            // No child: climb to the nearest node, Node included, that has a next sibling. With A
            // holding A1, A1 holding A1a, and B after A, the step from A1a passes A1 and A and
            // gives B. Reaching the root leaves r null, the end of the walk.
            for (PLazyNode n = Node; n != FRoot; n = n->Parent)
                if (n->NextSibling) {
                    r = n->NextSibling;
                    break;
                }
        }
    } else if (Node->NextSibling) {
        r = Node->NextSibling;
        // A sibling's subtree comes before the sibling itself, so the step goes down its first
        // children to a leaf. With B holding B1 and B1 holding B1a, the node after A is B1a.
        for (;;) {
            if (Init) {
                if (!InitIfNeeded(r)) return false;
                if (!EnsureChildren(r)) return false;
            }
            if (!r->FirstChild) break;
            r = r->FirstChild;
        }
    } else if (Node->Parent != FRoot) {
        // The last sibling is done, so all children of the parent have been given and the parent
        // comes next. At top level r stays null.
        r = Node->Parent;
    }
    if (Init && !InitIfNeeded(r)) return false;
    R = r;
    return true;
}

PLazyNode TLazyTreeCore::GetNext(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return NextImpl(Node, ConsiderChildrenAbove, true, r) ? r : nullptr;
}

// Without initialisation NextImpl cannot fail, so null means the end of the walk or a null Node.
PLazyNode TLazyTreeCore::GetNextNoInit(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return NextImpl(Node, ConsiderChildrenAbove, false, r) ? r : nullptr;
}

// One step back, the counterpart of NextImpl with the same contract: null in gives null out, R is
// written on success only, and Node and R may be the same variable.
bool TLazyTreeCore::PreviousImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R) {
    lazytree::Assert(Node != FRoot, kNotRoot);
    PLazyNode r = nullptr;
    if (!Node) {
        R = nullptr;
        return true;
    }
    if (!ChildrenAboveOrder(ConsiderChildrenAbove)) {
        if (PLazyNode p = Node->PrevSibling) {
            // In normal order the node before is the last one in the previous sibling's subtree,
            // or that sibling itself when LastImpl finds nothing below it.
            if (!LastImpl(p, false, Init, r)) return false;
            if (!r) r = p;
        } else if (Node->Parent != FRoot) {
            r = Node->Parent;
        }
    } else {
        // In children-above order a node's last child stands right before it, so its children have
        // to exist before LastChild is read.
        if (Init && !EnsureChildren(Node)) return false;
        if (Node->LastChild) {
            r = Node->LastChild;
        } else {
            // A node without children follows the nearest earlier sibling of itself or of an
            // ancestor. With A before B and B holding B1, the order is A, B1, B, and the step back
            // from B1 climbs to B and gives A.
            for (PLazyNode n = Node; n != FRoot; n = n->Parent)
                if (n->PrevSibling) {
                    r = n->PrevSibling;
                    break;
                }
        }
    }
    if (Init && !InitIfNeeded(r)) return false;
    R = r;
    return true;
}

PLazyNode TLazyTreeCore::GetPrevious(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return PreviousImpl(Node, ConsiderChildrenAbove, true, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetPreviousNoInit(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return PreviousImpl(Node, ConsiderChildrenAbove, false, r) ? r : nullptr;
}

// End selects FirstChild or LastChild, so both ends share one order of work. The link is read
// again after the initialisation and not kept from before, so a handler that changed the end child
// is followed.
bool TLazyTreeCore::ChildAtEnd(PLazyNode Node, PLazyNode TLazyNode::*End, PLazyNode& R) {
    if (!Node || Node == FRoot) {
        if (!InitIfNeeded(FRoot->*End)) return false;
        R = FRoot->*End;
        return true;
    }
    // The node itself is initialised first, since vsHasChildren may be set only then; testing it
    // earlier could report no children for a node that has them.
    if (!InitIfNeeded(Node)) return false;
    if (!Has(Node, vsHasChildren)) {
        R = nullptr;
        return true;
    }
    if (!EnsureChildren(Node)) return false;
    if (!InitIfNeeded(Node->*End)) return false;
    R = Node->*End;
    return true;
}

bool TLazyTreeCore::FirstChildOf(PLazyNode Node, PLazyNode& R) {
    return ChildAtEnd(Node, &TLazyNode::FirstChild, R);
}

PLazyNode TLazyTreeCore::GetFirstChild(PLazyNode Node) {
    PLazyNode r = nullptr;
    return FirstChildOf(Node, r) ? r : nullptr;
}

// Null and the root both stand for the top level, as in ChildAtEnd.
PLazyNode TLazyTreeCore::GetFirstChildNoInit(PLazyNode Node) {
    if (!Node || Node == FRoot) return FRoot->FirstChild;
    return Has(Node, vsHasChildren) ? Node->FirstChild : nullptr;
}

bool TLazyTreeCore::LastChildOf(PLazyNode Node, PLazyNode& R) {
    return ChildAtEnd(Node, &TLazyNode::LastChild, R);
}

PLazyNode TLazyTreeCore::GetLastChild(PLazyNode Node) {
    PLazyNode r = nullptr;
    return LastChildOf(Node, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetLastChildNoInit(PLazyNode Node) {
    if (!Node || Node == FRoot) return FRoot->LastChild;
    return Has(Node, vsHasChildren) ? Node->LastChild : nullptr;
}

// Takes the link first and then initialises the node it leads to. A null Node, or no further
// sibling, gives null with true; a failed initialisation leaves R untouched.
bool TLazyTreeCore::NextSiblingOf(PLazyNode Node, PLazyNode& R) {
    PLazyNode r = GetNextSiblingNoInit(Node);
    if (!InitIfNeeded(r)) return false;
    R = r;
    return true;
}

PLazyNode TLazyTreeCore::GetNextSibling(PLazyNode Node) {
    PLazyNode r = nullptr;
    return NextSiblingOf(Node, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetNextSiblingNoInit(PLazyNode Node) {
    lazytree::Assert(Node != FRoot, kNotRoot);
    return Node ? Node->NextSibling : nullptr;
}

bool TLazyTreeCore::PreviousSiblingOf(PLazyNode Node, PLazyNode& R) {
    PLazyNode r = GetPreviousSiblingNoInit(Node);
    if (!InitIfNeeded(r)) return false;
    R = r;
    return true;
}

PLazyNode TLazyTreeCore::GetPreviousSibling(PLazyNode Node) {
    PLazyNode r = nullptr;
    return PreviousSiblingOf(Node, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetPreviousSiblingNoInit(PLazyNode Node) {
    lazytree::Assert(Node != FRoot, kNotRoot);
    return Node ? Node->PrevSibling : nullptr;
}

// ---- Visible walks ----

// The first node with vsVisible among S's following siblings, then among those of S's parent and so
// on upward; nil at the root.
bool TLazyTreeCore::NextVisibleSiblingUp(PLazyNode S, bool Init, PLazyNode& R) {
    while (S && S != FRoot) {
        for (PLazyNode n = S->NextSibling; n; n = n->NextSibling) {
            // Initialisation comes before the visibility test because the handler may hide the
            // node.
            if (Init && !InitIfNeeded(n)) return false;
            if (Has(n, vsVisible)) {
                R = n;
                return true;
            }
        }
        S = S->Parent;
    }
    R = nullptr;
    return true;
}

// Finds the first shown row below Node, or of the tree for null. In normal order this is the first
// visible child; in children-above order the search goes down through expanded nodes. R is null
// when there is nothing to show.
bool TLazyTreeCore::FirstVisibleImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered, bool Init,
                                     PLazyNode& R) {
    if (!Node) Node = FRoot;
    if (!Has(Node, vsHasChildren)) {
        R = nullptr;
        return true;
    }
    if (Init && !EnsureChildren(Node)) return false;
    // vsHasChildren is a promise: even after EnsureChildren the list may be empty.
    if (!Node->FirstChild) {
        R = nullptr;
        return true;
    }
    PLazyNode r = Node->FirstChild;
    if (Init && !FirstChildOf(Node, r)) return false;
    if (!ChildrenAboveOrder(ConsiderChildrenAbove)) {
        if (!Has(r, vsVisible) && !NextVisibleSiblingUp(r, Init, r)) return false;
    } else {
        for (;;) {
            // A hidden node is passed with its whole subtree. When the last sibling is hidden too,
            // none of these children takes a row, so their parent comes first: with A expanded
            // over hidden A1 and A2, r goes A, A1, A2 and back to A. At top level nothing is left.
            if (!Has(r, vsVisible)) {
                if (r->NextSibling) {
                    r = r->NextSibling;
                    if (Init && !InitIfNeeded(r)) return false;
                    continue;
                }
                r = r->Parent == FRoot ? nullptr : r->Parent;
                break;
            }
            if (Init && !EnsureChildren(r)) return false;
            // An expanded node's children come above it, so the search goes on from the first of
            // them. A collapsed or childless node is itself the answer.
            if (Has(r, vsExpanded) && r->FirstChild) {
                r = r->FirstChild;
                if (Init && !InitIfNeeded(r)) return false;
                continue;
            }
            break;
        }
    }
    // A filtered node cannot be the answer here, so the forward walk goes on from it until it
    // finds a node that is not filtered out.
    if (r && !IncludeFiltered && IsEffectivelyFiltered(r)) return NextVisibleImpl(r, true, Init, R);
    R = r;
    return true;
}

PLazyNode TLazyTreeCore::GetFirstVisible(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered) {
    PLazyNode r = nullptr;
    return FirstVisibleImpl(Node, ConsiderChildrenAbove, IncludeFiltered, true, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetFirstVisibleNoInit(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered) {
    PLazyNode r = nullptr;
    return FirstVisibleImpl(Node, ConsiderChildrenAbove, IncludeFiltered, false, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetLastVisibleNoInit(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered) {
    PLazyNode r = nullptr;
    return LastVisibleImpl(Node, ConsiderChildrenAbove, IncludeFiltered, false, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetLastVisible(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered) {
    PLazyNode r = nullptr;
    return LastVisibleImpl(Node, ConsiderChildrenAbove, IncludeFiltered, true, r) ? r : nullptr;
}

// Walked down from Node's end through shown nodes only (a collapsed or hidden subtree at the end is
// not searched node by node), initialising each node before its states are read when asked: a node
// made now may hide or filter itself or show children that did not exist yet. Once a node shows, a
// filtered one gives way to the shown node before it, within Node's subtree.
bool TLazyTreeCore::LastVisibleImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered, bool Init,
                                    PLazyNode& R) {
    PLazyNode top = Node ? Node : FRoot;
    // Below a node that is collapsed or itself out of sight no row is shown, so the answer is null
    // without any search.
    if (top != FRoot && (!FullyVisible(top) || !Has(top, vsExpanded))) {
        R = nullptr;
        return true;
    }
    PLazyNode r = nullptr;
    if (!LastShownChild(top, Init, r)) return false;
    if (!ChildrenAboveOrder(ConsiderChildrenAbove)) {
        // In normal order the last row lies at the bottom of the chain of last shown children. In
        // children-above order the last shown child already follows its own subtree.
        while (r) {
            PLazyNode c = nullptr;
            if (!LastShownChild(r, Init, c)) return false;
            if (!c) break;
            r = c;
        }
    }
    if (r && !IncludeFiltered && !IsEffectivelyVisible(r)) {
        if (!PreviousVisibleImpl(r, ConsiderChildrenAbove, Init, r)) return false;
        // The step back from a filtered node may leave the subtree. If everything shown below top
        // is filtered out, the node before lies outside top and does not count. For the whole tree
        // there is no such limit.
        if (r && top != FRoot && !HasAsParent(r, top)) r = nullptr;
    }
    R = r;
    return true;
}

// Must be called when a change may put a node out of sight; otherwise a walk could go on trusting
// a remembered node. The count is shared, so a change in one tree drops the memos for the others
// as well. What a thread wrote before the call can be seen by a thread that reads the new count.
void TLazyTreeCore::ShapeChanged() noexcept {
    gShapeEpoch.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t TLazyTreeCore::ShapeEpoch() noexcept {
    return gShapeEpoch.load(std::memory_order_acquire);
}

// Epoch is handed out so that the caller can give it to RememberShown after the step. If the count
// was 7 here and a handler raises it to 8 during the step, the 7 no longer matches, nothing is
// remembered, and the next step climbs again.
bool TLazyTreeCore::ShownForWalk(PLazyNode Node, uint64_t& Epoch) const {
    Epoch = gShapeEpoch.load(std::memory_order_acquire);
    if (tShown.node == Node && tShown.tree == this && tShown.epoch == Epoch) return true;
    return FullyVisible(Node);
}

// The memo has room for one node per thread, so two walks taking turns on a thread push out each
// other's entry and fall back to FullyVisible. A null node, the end of a walk, leaves the old
// entry in place.
void TLazyTreeCore::RememberShown(PLazyNode Node, uint64_t Epoch) const {
    // A handler run by the step (a node initialised) may have changed the shape meanwhile.
    if (Node && Epoch == gShapeEpoch.load(std::memory_order_acquire)) tShown = {this, Node, Epoch};
}

// Whatever the step passes, the node it returns lies below the fully visible place it started from
// through visible, expanded nodes only, or beside it or beside one of its ancestors: fully visible too.
bool TLazyTreeCore::NextVisibleImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R) {
    lazytree::Assert(Node != FRoot, kNotRoot);
    if (!Node) {
        R = nullptr;
        return true;
    }
    prefetchAhead(Node);
    // The options are read once, before any handler can run, so the whole step, however many
    // filtered nodes it passes, works with one order and one filter rule.
    const TLTPaintOptions paint = FOptions->PaintOptions();
    const bool above = ConsiderChildrenAbove && paint.Contains(TLTPaintOption::toChildrenAbove);
    const bool showFiltered = paint.Contains(TLTPaintOption::toShowFilteredNodes);
    for (;;) {
        // A node out of sight inside a collapsed node stands where that node stands; below a hidden
        // node of an open one it stands where the hidden node does, whose subtree is passed whole.
        bool passSubtree = false;
        uint64_t epoch = 0;
        // May move Node up to the place that stands for it. passSubtree then keeps the step from
        // going down into what is out of sight.
        if (!ShownForWalk(Node, epoch)) Node = OutOfSightPlace(Node, passSubtree);
        PLazyNode candidate = nullptr;
        if (!above) {
            // An expanded node that promises children and has none gets them now. Without this the
            // step would go on to the sibling, and the new children would never be walked.
            if (!passSubtree && Init && Has(Node, vsExpanded) && Has(Node, vsHasChildren) && Node->ChildCount == 0)
                if (!EnsureChildren(Node)) return false;
            // Normal order goes down first. If the first child is hidden, the search goes on among
            // its siblings and then among Node's own following siblings and further up, so an
            // expanded node whose children are all hidden is simply left behind.
            if (!passSubtree && Has(Node, vsExpanded) && Node->FirstChild) {
                PLazyNode s = Node->FirstChild;
                if (Init && !InitIfNeeded(s)) return false;
                if (Has(s, vsVisible))
                    candidate = s;
                else if (!NextVisibleSiblingUp(s, Init, candidate))
                    return false;
            } else if (PLazyNode s = Node->NextSibling;
                       s && (!Init || Has(s, vsInitialized)) && Has(s, vsVisible)) {
                // The usual step: the next sibling, shown (and initialised when asked for).
                candidate = s;
            } else if (!NextVisibleSiblingUp(Node, Init, candidate)) {
                return false;
            }
        } else {
            // n is the place the search has reached, not a result: it may stand on a hidden node
            // whose subtree is being passed.
            PLazyNode n = Node;
            for (;;) {
                if (n->NextSibling) {
                    PLazyNode s = n->NextSibling;
                    if (Init && !InitIfNeeded(s)) return false;
                    // Moving n onto the hidden sibling without going down passes its whole
                    // subtree; the next round looks for the sibling after it.
                    if (!Has(s, vsVisible)) {
                        n = s;
                        continue;
                    }
                    bool hiddenFirstChild = false;
                    // A shown sibling's children come above it, so the step goes down through
                    // expanded nodes to the first shown one. The first node that is collapsed or
                    // has no children is the candidate.
                    while (Has(s, vsExpanded)) {
                        if (Init && !EnsureChildren(s)) return false;
                        PLazyNode c = s->FirstChild;
                        if (!c) break;
                        if (Init && !InitIfNeeded(c)) return false;
                        if (!Has(c, vsVisible)) {
                            // A hidden first child is passed like a hidden sibling.
                            n = c;
                            hiddenFirstChild = true;
                            break;
                        }
                        s = c;
                    }
                    // Goes on from the hidden first child: either a later sibling of it is shown,
                    // or its parent is reached by the climb below.
                    if (hiddenFirstChild) continue;
                    candidate = s;
                    break;
                }
                // With no sibling left the parent follows its children. At the root the candidate
                // stays null, the end of the walk.
                PLazyNode p = n->Parent;
                if (p == FRoot) break;
                if (Init && !InitIfNeeded(p)) return false;
                if (Has(p, vsVisible)) {
                    candidate = p;
                    break;
                }
                n = p;
            }
        }
        // Effectively visible: shown and not filtered out (or filtered nodes shown).
        RememberShown(candidate, epoch);
        // The filter test uses the options read at the start. A candidate that is filtered out
        // becomes the new Node, and as it has just been remembered, the next round needs no climb
        // unless the shape changed.
        if (!candidate || (Has(candidate, vsVisible) && (showFiltered || !Has(candidate, vsFiltered)))) {
            R = candidate;
            return true;
        }
        // A filtered node: its expanded children are still reached.
        Node = candidate;
    }
}

// Call it only for a node that is not fully visible: the loop ends because the shown place lies
// above Node. If that place is collapsed, it stands for Node. Otherwise the climb stops at its
// child on the way: with A open, B hidden below it and C below B, C gives B. The root counts as
// open.
PLazyNode TLazyTreeCore::OutOfSightPlace(PLazyNode Node, bool& PassSubtree) const {
    PLazyNode shown = GetVisibleParent(Node, true);
    PassSubtree = true;
    if (shown != FRoot && !Has(shown, vsExpanded)) return shown;
    while (Node->Parent != shown) Node = Node->Parent;
    return Node;
}

PLazyNode TLazyTreeCore::GetNextVisible(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return NextVisibleImpl(Node, ConsiderChildrenAbove, true, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetNextVisibleNoInit(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return NextVisibleImpl(Node, ConsiderChildrenAbove, false, r) ? r : nullptr;
}

// Stays among the siblings under one parent; callers that need to go further climb by themselves.
// Node must not be null.
bool TLazyTreeCore::PreviousVisibleSiblingOf(PLazyNode Node, bool Init, PLazyNode& R) {
    for (PLazyNode p = Node->PrevSibling; p; p = p->PrevSibling) {
        if (Init && !InitIfNeeded(p)) return false;
        if (Has(p, vsVisible)) {
            R = p;
            return true;
        }
    }
    R = nullptr;
    return true;
}

// The root is treated as open without asking for vsExpanded. A collapsed node gives null, so
// callers that go down by this method never enter a subtree that is not shown.
bool TLazyTreeCore::LastShownChild(PLazyNode Node, bool Init, PLazyNode& R) {
    if (Node != FRoot) {
        if (!Has(Node, vsExpanded)) {
            R = nullptr;
            return true;
        }
        if (Init && !EnsureChildren(Node)) return false;
    }
    PLazyNode c = Node->LastChild;
    // The last child is initialised before vsVisible is read; if it is hidden, the search goes
    // back through its earlier siblings.
    if (c && Init && !InitIfNeeded(c)) return false;
    if (!c || Has(c, vsVisible)) {
        R = c;
        return true;
    }
    return PreviousVisibleSiblingOf(c, Init, R);
}

// The exact mirror of the forward walk: both step over the nodes that are fully visible (vsVisible,
// every ancestor visible and expanded) and pass filtered ones by repeating from them, so a node below
// a hidden or collapsed node is never reached and the walk cannot cycle.
bool TLazyTreeCore::PreviousVisibleImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R) {
    lazytree::Assert(Node != FRoot, kNotRoot);
    if (!Node) {
        R = nullptr;
        return true;
    }
    const bool above = ChildrenAboveOrder(ConsiderChildrenAbove);
    // Normal order: the node shown last in the subtree of a shown node.
    auto lastShownIn = [&](PLazyNode& n) {
        // Goes down by last shown children and leaves n at the deepest one; a node with none stays
        // as it is.
        for (;;) {
            PLazyNode c = nullptr;
            if (!LastShownChild(n, Init, c)) return false;
            if (!c) return true;
            n = c;
        }
    };
    for (;;) {
        PLazyNode candidate = nullptr;
        bool passSubtree = false;
        uint64_t epoch = 0;
        if (!ShownForWalk(Node, epoch)) Node = OutOfSightPlace(Node, passSubtree);
        // A collapsed node that holds the start lies before it and is itself shown, so it is the
        // candidate. A hidden node of an open parent fails this test, and the search goes on
        // before that hidden node.
        if (passSubtree && FullyVisible(Node)) {
            // Inside a collapsed node: that node.
            candidate = Node;
        } else if (!above) {
            PLazyNode p = nullptr;
            // The row before is the last one inside the previous shown sibling. With A open over
            // A1 and a collapsed A2, the step back from B goes to A and down to A2.
            if (!PreviousVisibleSiblingOf(Node, Init, p)) return false;
            if (p) {
                if (!lastShownIn(p)) return false;
                candidate = p;
            } else {
                // No shown sibling comes before: the parent is the row above, and at top level the
                // walk ends.
                candidate = Node->Parent == FRoot ? nullptr : Node->Parent;
            }
        } else {
            // Children above: a node's shown children come right before it.
            if (!passSubtree && !LastShownChild(Node, Init, candidate)) return false;
            // Without shown children the node before is the nearest earlier shown sibling of the
            // node or of an ancestor. That sibling is the answer as it stands, since it follows
            // its own children. With A before B and B holding B1, B1 leads back to A.
            for (PLazyNode a = Node; a != FRoot && !candidate; a = a->Parent)
                if (!PreviousVisibleSiblingOf(a, Init, candidate)) return false;
        }
        // Needed for a parent taken as candidate: unlike the siblings, it has not been through an
        // initialisation in this step. A null candidate passes.
        if (Init && !InitIfNeeded(candidate)) return false;
        RememberShown(candidate, epoch);
        // A filtered candidate is not returned; the loop repeats from it, so the rows before it
        // are still found.
        if (!candidate || IsEffectivelyVisible(candidate)) {
            R = candidate;
            return true;
        }
        Node = candidate;
    }
}

PLazyNode TLazyTreeCore::GetPreviousVisible(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return PreviousVisibleImpl(Node, ConsiderChildrenAbove, true, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetPreviousVisibleNoInit(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    return PreviousVisibleImpl(Node, ConsiderChildrenAbove, false, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetFirstVisibleChild(PLazyNode Node, bool IncludeFiltered) {
    PLazyNode c = nullptr;
    if (!FirstChildOf(Node, c)) return nullptr;
    // A first child that is hidden or filtered out gives way to the next sibling that counts. The
    // sibling search writes into c, so c becomes null when there is none.
    if (c && (!Has(c, vsVisible) || (!IncludeFiltered && IsEffectivelyFiltered(c))) &&
        !ShownSiblingAfter(c, IncludeFiltered, c))
        return nullptr;
    return c;
}

PLazyNode TLazyTreeCore::GetFirstVisibleChildNoInit(PLazyNode Node, bool IncludeFiltered) {
    PLazyNode c = GetFirstChildNoInit(Node);
    if (c && (!Has(c, vsVisible) || (!IncludeFiltered && IsEffectivelyFiltered(c))))
        c = GetNextVisibleSiblingNoInit(c, IncludeFiltered);
    return c;
}

PLazyNode TLazyTreeCore::GetLastVisibleChild(PLazyNode Node, bool IncludeFiltered) {
    PLazyNode c = nullptr;
    if (!Node || Node == FRoot) {
        if (!LastChildOf(nullptr, c)) return nullptr;
    } else if (FullyVisible(Node) && Has(Node, vsExpanded)) {
        if (!LastChildOf(Node, c)) return nullptr;
    }
    if (c && (!Has(c, vsVisible) || (!IncludeFiltered && IsEffectivelyFiltered(c))) &&
        !ShownSiblingBefore(c, IncludeFiltered, c))
        return nullptr;
    return c;
}

PLazyNode TLazyTreeCore::GetLastVisibleChildNoInit(PLazyNode Node, bool IncludeFiltered) {
    PLazyNode c = nullptr;
    if (!Node || Node == FRoot)
        c = FRoot->LastChild;
    else if (FullyVisible(Node) && Has(Node, vsExpanded))
        c = GetLastChildNoInit(Node);
    if (c && (!Has(c, vsVisible) || (!IncludeFiltered && IsEffectivelyFiltered(c))))
        c = GetPreviousVisibleSiblingNoInit(c, IncludeFiltered);
    return c;
}

// Looks for the next sibling that is visible and, unless IncludeFiltered is set, not filtered out.
// Each sibling is initialised by NextSiblingOf before its states are tested. Null is refused here,
// though the plain sibling methods accept it.
bool TLazyTreeCore::ShownSiblingAfter(PLazyNode Node, bool IncludeFiltered, PLazyNode& R) {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameter.");
    PLazyNode n = nullptr;
    if (!NextSiblingOf(Node, n)) return false;
    while (n && !(Has(n, vsVisible) && (IncludeFiltered || !IsEffectivelyFiltered(n))))
        if (!NextSiblingOf(n, n)) return false;
    R = n;
    return true;
}

PLazyNode TLazyTreeCore::GetNextVisibleSibling(PLazyNode Node, bool IncludeFiltered) {
    PLazyNode r = nullptr;
    return ShownSiblingAfter(Node, IncludeFiltered, r) ? r : nullptr;
}

// The same search over the states as they stand: a node not yet initialised is judged by what it
// holds now.
PLazyNode TLazyTreeCore::GetNextVisibleSiblingNoInit(PLazyNode Node, bool IncludeFiltered) {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameter.");
    for (PLazyNode n = Node->NextSibling; n; n = n->NextSibling)
        if (Has(n, vsVisible) && (IncludeFiltered || !IsEffectivelyFiltered(n))) return n;
    return nullptr;
}

// The backward counterpart of ShownSiblingAfter, with the same rule that R changes on success
// only.
bool TLazyTreeCore::ShownSiblingBefore(PLazyNode Node, bool IncludeFiltered, PLazyNode& R) {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameter.");
    PLazyNode n = nullptr;
    if (!PreviousSiblingOf(Node, n)) return false;
    while (n && !(Has(n, vsVisible) && (IncludeFiltered || !IsEffectivelyFiltered(n))))
        if (!PreviousSiblingOf(n, n)) return false;
    R = n;
    return true;
}

PLazyNode TLazyTreeCore::GetPreviousVisibleSibling(PLazyNode Node, bool IncludeFiltered) {
    PLazyNode r = nullptr;
    return ShownSiblingBefore(Node, IncludeFiltered, r) ? r : nullptr;
}

PLazyNode TLazyTreeCore::GetPreviousVisibleSiblingNoInit(PLazyNode Node, bool IncludeFiltered) {
    lazytree::Assert(Node && Node != FRoot, "Invalid parameter.");
    for (PLazyNode n = Node->PrevSibling; n; n = n->PrevSibling)
        if (Has(n, vsVisible) && (IncludeFiltered || !IsEffectivelyFiltered(n))) return n;
    return nullptr;
}

// ---- Searches by state ----

template <typename Pred>
bool TLazyTreeCore::SearchForward(PLazyNode Node, bool ConsiderChildrenAbove, Pred Accept, PLazyNode& R) {
    // Null or the root starts at the first node, which is tested too; another node starts the
    // search after it. The walk initialises nothing and makes no children, so a search by state
    // does not fill the tree; callers initialise just the node they return.
    PLazyNode n = nullptr;
    if (!Node || Node == FRoot)
        n = GetFirstNoInit(ConsiderChildrenAbove);
    else if (!NextImpl(Node, ConsiderChildrenAbove, false, n))
        return false;
    while (n && !Accept(n))
        if (!NextImpl(n, ConsiderChildrenAbove, false, n)) return false;
    R = n;
    return true;
}

template <typename Pred>
bool TLazyTreeCore::SearchBackward(PLazyNode Node, bool ConsiderChildrenAbove, Pred Accept, PLazyNode& R) {
    // Null or the root starts at the last node of the tree and tests it as well; another node
    // starts the search before it.
    PLazyNode n = nullptr;
    if (!Node || Node == FRoot) {
        if (!LastImpl(nullptr, ConsiderChildrenAbove, false, n)) return false;
    } else if (!PreviousImpl(Node, ConsiderChildrenAbove, false, n)) {
        return false;
    }
    while (n && !Accept(n))
        if (!PreviousImpl(n, ConsiderChildrenAbove, false, n)) return false;
    R = n;
    return true;
}

PLazyNode TLazyTreeCore::GetFirstChecked(TCheckState State, bool ConsiderChildrenAbove) {
    return GetNextChecked(nullptr, State, ConsiderChildrenAbove);
}

// Compares the check state with State exactly, so a node in another checked state is not found. A
// null Node makes this the search for the first one.
PLazyNode TLazyTreeCore::GetNextChecked(PLazyNode Node, TCheckState State, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    if (!SearchForward(
            Node, ConsiderChildrenAbove, [&](PLazyNode n) { return n->CheckState == State; }, r))
        return nullptr;
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

PLazyNode TLazyTreeCore::GetNextChecked(PLazyNode Node, bool ConsiderChildrenAbove) {
    return GetNextChecked(Node, TCheckState::csCheckedNormal, ConsiderChildrenAbove);
}

PLazyNode TLazyTreeCore::GetPreviousChecked(PLazyNode Node, TCheckState State, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    if (!SearchBackward(
            Node, ConsiderChildrenAbove, [&](PLazyNode n) { return n->CheckState == State; }, r))
        return nullptr;
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

PLazyNode TLazyTreeCore::GetFirstCutCopy(bool ConsiderChildrenAbove) {
    return GetNextCutCopy(nullptr, ConsiderChildrenAbove);
}

PLazyNode TLazyTreeCore::GetNextCutCopy(PLazyNode Node, bool ConsiderChildrenAbove) {
    // With neither cut nor copy pending the answer is null at once, and the tree is not walked.
    if (!FStates.Contains(tsCutPending) && !FStates.Contains(tsCopyPending)) return nullptr;
    PLazyNode r = nullptr;
    if (!SearchForward(
            Node, ConsiderChildrenAbove, [](PLazyNode n) { return Has(n, vsCutOrCopy); }, r))
        return nullptr;
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

PLazyNode TLazyTreeCore::GetPreviousCutCopy(PLazyNode Node, bool ConsiderChildrenAbove) {
    if (!FStates.Contains(tsCutPending) && !FStates.Contains(tsCopyPending)) return nullptr;
    PLazyNode r = nullptr;
    if (!SearchBackward(
            Node, ConsiderChildrenAbove, [](PLazyNode n) { return Has(n, vsCutOrCopy); }, r))
        return nullptr;
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

PLazyNode TLazyTreeCore::GetFirstSelected(bool ConsiderChildrenAbove) {
    return GetNextSelected(nullptr, ConsiderChildrenAbove);
}

PLazyNode TLazyTreeCore::GetNextSelected(PLazyNode Node, bool ConsiderChildrenAbove) {
    // With nothing selected the answer is null at once; otherwise a search that finds no node
    // would visit the whole tree.
    if (SelectedCount() == 0) return nullptr;
    PLazyNode r = nullptr;
    if (!SearchForward(
            Node, ConsiderChildrenAbove, [](PLazyNode n) { return Has(n, vsSelected); }, r))
        return nullptr;
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

PLazyNode TLazyTreeCore::GetPreviousSelected(PLazyNode Node, bool ConsiderChildrenAbove) {
    if (SelectedCount() == 0) return nullptr;
    PLazyNode r = nullptr;
    if (!SearchBackward(
            Node, ConsiderChildrenAbove, [](PLazyNode n) { return Has(n, vsSelected); }, r))
        return nullptr;
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

PLazyNode TLazyTreeCore::GetFirstInitialized(bool ConsiderChildrenAbove) {
    PLazyNode r = GetFirstNoInit(ConsiderChildrenAbove);
    if (r && !Has(r, vsInitialized)) return GetNextInitialized(r, ConsiderChildrenAbove);
    return r;
}

// The step comes before the test, so Node itself is never the answer. A null Node gives null here
// and does not start at the first node, as the searches above do.
PLazyNode TLazyTreeCore::GetNextInitialized(PLazyNode Node, bool ConsiderChildrenAbove) {
    if (!Node) return nullptr;
    do
        if (!NextImpl(Node, ConsiderChildrenAbove, false, Node)) return nullptr;
    while (Node && !Has(Node, vsInitialized));
    return Node;
}

PLazyNode TLazyTreeCore::GetPreviousInitialized(PLazyNode Node, bool ConsiderChildrenAbove) {
    if (!Node) return nullptr;
    do
        if (!PreviousImpl(Node, ConsiderChildrenAbove, false, Node)) return nullptr;
    while (Node && !Has(Node, vsInitialized));
    return Node;
}

// The last node is taken as the links stand; if it is not initialised, the search goes back to the
// nearest one that is.
PLazyNode TLazyTreeCore::GetLastInitialized(PLazyNode Node, bool ConsiderChildrenAbove) {
    PLazyNode r = nullptr;
    if (!LastImpl(Node, ConsiderChildrenAbove, false, r)) return nullptr;
    if (r && !Has(r, vsInitialized)) return GetPreviousInitialized(r, ConsiderChildrenAbove);
    return r;
}

PLazyNode TLazyTreeCore::GetFirstLeaf() {
    return GetNextLeaf(nullptr);
}

// A leaf is a node without vsHasChildren; the child count is not asked. The walk initialises as it
// goes, so children that were only promised are made and searched too, which can fill large parts
// of the tree.
PLazyNode TLazyTreeCore::GetNextLeaf(PLazyNode Node) {
    PLazyNode r = FRoot->FirstChild;
    if (Node && Node != FRoot && !NextImpl(Node, false, true, r)) return nullptr;
    // The first node is initialised before its test too: before it, it cannot say it has children.
    if (!InitIfNeeded(r)) return nullptr;
    while (r && Has(r, vsHasChildren))
        if (!NextImpl(r, false, true, r)) return nullptr;
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

// Null or the root starts at the very last node. Finding it already initialises the chain of last
// children down to it.
PLazyNode TLazyTreeCore::GetPreviousLeaf(PLazyNode Node) {
    PLazyNode r = nullptr;
    if (!Node || Node == FRoot) {
        if (!LastImpl(nullptr, false, true, r)) return nullptr;
    } else if (!PreviousImpl(Node, false, true, r)) {
        return nullptr;
    }
    while (r && Has(r, vsHasChildren))
        if (!PreviousImpl(r, false, true, r)) return nullptr;
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

// Gives To's level from the known level of From without a climb to the root. From at level 3 and
// To beside From's grandparent: two steps up bring the level to 1. From at top level and To two
// levels below it: two steps up from To give 0 + 2. The cost follows the shorter climb.
uint32_t TLazyTreeCore::LevelNear(PLazyNode From, uint32_t Level, PLazyNode To) const {
    // Up from From: To is a sibling of an ancestor-or-self (or its parent). Up from To: To lies
    // below a sibling-or-self of From. The two climbs take turns.
    PLazyNode a = From, b = To;
    // Signed, because the climb from From may go past level 0 to the root before the other one
    // finds the answer; up is then -1 and is not returned.
    int64_t up = Level, down = 0;
    while (a != FRoot || b != FRoot) {
        if (a != FRoot) {
            if (a->Parent == To->Parent) return uint32_t(up);
            a = a->Parent;
            --up;
            ++lazytree::tAncestorSteps;
        }
        if (b != FRoot) {
            if (b->Parent == From->Parent) return uint32_t(Level + down);
            b = b->Parent;
            ++down;
            ++lazytree::tAncestorSteps;
        }
    }
    // Reached when both climbs end at the root without meeting: the level is then counted in full.
    return GetNodeLevel(To);
}

// Walks the nodes that exist, without making children, so a level that has not been made yet is
// not found. One full count gives the first level; the later ones come from LevelNear.
PLazyNode TLazyTreeCore::GetFirstLevel(uint32_t NodeLevel) {
    PLazyNode r = GetFirstNoInit(true);
    uint32_t level = r ? GetNodeLevel(r) : 0;
    while (r && level != NodeLevel) {
        PLazyNode next = nullptr;
        if (!NextImpl(r, true, false, next)) return nullptr;
        if (next) level = LevelNear(r, level, next);
        r = next;
    }
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

PLazyNode TLazyTreeCore::GetNextLevel(PLazyNode Node, uint32_t NodeLevel) {
    if (!Node || Node == FRoot) return nullptr;
    PLazyNode r = nullptr;
    // Each node's level from the one before it: one climb to the root in all.
    uint32_t level = GetNodeLevel(Node);
    // From a node below the wanted level the search starts at its ancestor on that level. With
    // Node at level 4 and NodeLevel 2, two steps up bring both Node and level to 2.
    while (level > NodeLevel) {
        Node = Node->Parent;
        --level;
    }
    PLazyNode from = Node;
    // The next sibling has the same level and is the nearest answer, so no walk is needed.
    if (level == NodeLevel && Node->NextSibling) {
        r = Node->NextSibling;
    } else {
        // Node is the last of its siblings: climb to the nearest ancestor with a next sibling.
        // level starts one too high for a, which the extra decrement after the loop evens out:
        // with NodeLevel 2 and a sibling right beside the parent, from is at level 1.
        if (level == NodeLevel) {
            PLazyNode a = Node->Parent;
            while (a != FRoot && !a->NextSibling) {
                a = a->Parent;
                --level;
            }
            if (a == FRoot) return nullptr;
            from = a->NextSibling;
            --level;
            // from has to be initialised before the walk asks for its children, as it may promise
            // them only then.
            if (!InitIfNeeded(from)) return nullptr;
        }
        // Forward from a node above the level: the first node of the level after it.
        r = from;
        // The first step comes before the test because from lies above the wanted level. level
        // changes only when there is a next node, which LevelNear needs.
        do {
            PLazyNode next = nullptr;
            if (!NextImpl(r, false, true, next)) return nullptr;
            if (next) level = LevelNear(r, level, next);
            r = next;
        } while (r && level != NodeLevel);
    }
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

PLazyNode TLazyTreeCore::GetPreviousLevel(PLazyNode Node, uint32_t NodeLevel) {
    PLazyNode r = nullptr;
    if (!Node || Node == FRoot) return nullptr;
    // The level of Node kept as it moves: one climb to the root in all.
    int64_t level = GetNodeLevel(Node);
    for (;;) {
        if (!Node || Node == FRoot) return nullptr;
        // On or below the wanted level: a previous sibling on exactly that level is the answer;
        // otherwise go up one and look from there.
        if (level >= int64_t(NodeLevel)) {
            if (level == NodeLevel && Node->PrevSibling) {
                r = Node->PrevSibling;
                break;
            }
            Node = Node->Parent;
            --level;
            continue;
        }
        // Above the level with nothing before it: whatever comes earlier lies beside an ancestor.
        if (!Node->PrevSibling) {
            Node = Node->Parent;
            --level;
            continue;
        }
        PLazyNode d = nullptr;
        if (!PreviousSiblingOf(Node, d)) return nullptr;
        int64_t depth = level;
        // Goes down the last children of the previous sibling towards the wanted level, making
        // children on the way, so the node reached is the last one of that branch on its level.
        while (depth < int64_t(NodeLevel)) {
            PLazyNode c = nullptr;
            if (!LastChildOf(d, c)) return nullptr;
            if (!c) break;
            d = c;
            ++depth;
        }
        if (depth == NodeLevel) {
            r = d;
            break;
        }
        // The branch ended too early. With NodeLevel 2 and d childless at level 1, the next round
        // tries the sibling before d. If there is none, it goes on from d's parent at level 0, and
        // a d at top level ends the search.
        if (d->PrevSibling) {
            Node = d;
            level = depth;
        } else {
            if (d->Parent == FRoot) return nullptr;
            Node = d->Parent;
            level = depth - 1;
        }
    }
    if (!InitIfNeeded(r)) return nullptr;
    return r;
}

// ---- Enumerations ----

bool TLTLazyNodeEnumerator::MoveNext() {
    // Keeps an enumeration that has ended from starting anew: FNode is null then, and GetNextNode
    // takes null as the request for the first node.
    if (!FCanModeNext) return false;
    // The step initialises nodes: a handler there that freed the tree ends the walk.
    const std::weak_ptr<const void> alive = FEnumeration->FTree->LifeToken();
    // GetNextNode starts from the node returned last, so that node must still exist when the next
    // step is made.
    PLazyNode next = FEnumeration->GetNextNode(FNode);
    if (alive.expired()) {
        FNode = nullptr;
        FCanModeNext = false;
        return false;
    }
    FNode = next;
    FCanModeNext = FNode != nullptr;
    return FCanModeNext;
}

// Null asks for the first node of the mode, another node for the one after it. FNode is the place
// the enumeration was made for, not the current node, which comes in as Node.
PLazyNode TLTLazyNodeEnumeration::GetNextNode(PLazyNode Node) {
    using enum TLZLazyNodeEnumerationMode;
    TLazyTreeCore& t = *FTree;
    const bool cca = FConsiderChildrenAbove;
    switch (FMode) {
        case vneAll:
            if (!Node) return t.GetFirst(cca);
            return t.GetNext(Node, cca);
        case vneChecked:
            if (!Node) return t.GetFirstChecked(FState, cca);
            return t.GetNextChecked(Node, FState, cca);
        case vneChild:
            if (!Node) return t.GetFirstChild(FNode);
            return t.GetNextSibling(Node);
        case vneCutCopy:
            if (!Node) return t.GetFirstCutCopy(cca);
            return t.GetNextCutCopy(Node, cca);
        case vneInitialized:
            if (!Node) return t.GetFirstInitialized(cca);
            return t.GetNextInitialized(Node, cca);
        case vneLeaf:
            if (!Node) return t.GetFirstLeaf();
            return t.GetNextLeaf(Node);
        case vneLevel:
            if (!Node) return t.GetFirstLevel(FNodeLevel);
            return t.GetNextLevel(Node, FNodeLevel);
        case vneNoInit:
            if (!Node) return t.GetFirstNoInit(cca);
            return t.GetNextNoInit(Node, cca);
        case vneSelected:
            if (!Node) return t.GetFirstSelected(cca);
            return t.GetNextSelected(Node, cca);
        case vneVisible: {
            if (!Node) return t.GetFirstVisible(FNode, cca, FIncludeFiltered);
            // A step's initialisation may free the tree: nothing of it is read then.
            const std::weak_ptr<const void> alive = t.LifeToken();
            // The step skips filtered nodes by the paint options alone; the loop adds the
            // enumeration's own FIncludeFiltered. The life token is tested before the filter, as
            // that test reads the tree.
            do {
                Node = t.GetNextVisible(Node, true);
                if (alive.expired()) return nullptr;
            } while (Node && !FIncludeFiltered && t.IsEffectivelyFiltered(Node));
            return Node;
        }
        case vneVisibleChild:
            if (!Node) return t.GetFirstVisibleChild(FNode, FIncludeFiltered);
            return t.GetNextVisibleSibling(Node, FIncludeFiltered);
        case vneVisibleNoInitChild:
            if (!Node) return t.GetFirstVisibleChildNoInit(FNode, FIncludeFiltered);
            return t.GetNextVisibleSiblingNoInit(Node, FIncludeFiltered);
        case vneVisibleNoInit: {
            if (!Node) return t.GetFirstVisibleNoInit(FNode, cca, FIncludeFiltered);
            const std::weak_ptr<const void> alive = t.LifeToken();
            do {
                Node = t.GetNextVisibleNoInit(Node, cca);
                if (alive.expired()) return nullptr;
            } while (Node && !FIncludeFiltered && t.IsEffectivelyFiltered(Node));
            return Node;
        }
    }
    // Reached only by a mode without a case above: the enumeration is then empty.
    return nullptr;
}

namespace {
// Fields that do not belong to the mode keep the defaults of the type. The enumeration holds the
// tree by pointer, so the tree must still exist when a step begins.
TLTLazyNodeEnumeration Enumeration(TLazyTreeCore* tree, TLZLazyNodeEnumerationMode mode) {
    TLTLazyNodeEnumeration e;
    e.FMode = mode;
    e.FTree = tree;
    return e;
}
}  // namespace

using enum TLZLazyNodeEnumerationMode;

// Makes a description only: no node is looked up or initialised until the first step.
TLTLazyNodeEnumeration TLazyTreeCore::Nodes(bool ConsiderChildrenAbove) {
    auto e = Enumeration(this, vneAll);
    e.FConsiderChildrenAbove = ConsiderChildrenAbove;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::CheckedNodes(TCheckState State, bool ConsiderChildrenAbove) {
    auto e = Enumeration(this, vneChecked);
    e.FState = State;
    e.FConsiderChildrenAbove = ConsiderChildrenAbove;
    return e;
}

// A null Node lists the top-level nodes, as GetFirstChild reads it so.
TLTLazyNodeEnumeration TLazyTreeCore::ChildNodes(PLazyNode Node) {
    auto e = Enumeration(this, vneChild);
    e.FNode = Node;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::CutCopyNodes(bool ConsiderChildrenAbove) {
    auto e = Enumeration(this, vneCutCopy);
    e.FConsiderChildrenAbove = ConsiderChildrenAbove;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::InitializedNodes(bool ConsiderChildrenAbove) {
    auto e = Enumeration(this, vneInitialized);
    e.FConsiderChildrenAbove = ConsiderChildrenAbove;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::LeafNodes() {
    return Enumeration(this, vneLeaf);
}

// Takes no order argument: GetFirstLevel and GetNextLevel choose their walks themselves.
TLTLazyNodeEnumeration TLazyTreeCore::LevelNodes(uint32_t NodeLevel) {
    auto e = Enumeration(this, vneLevel);
    e.FNodeLevel = NodeLevel;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::NoInitNodes(bool ConsiderChildrenAbove) {
    auto e = Enumeration(this, vneNoInit);
    e.FConsiderChildrenAbove = ConsiderChildrenAbove;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::SelectedNodes(bool ConsiderChildrenAbove) {
    auto e = Enumeration(this, vneSelected);
    e.FConsiderChildrenAbove = ConsiderChildrenAbove;
    return e;
}

// Steps of this enumeration initialise nodes and may run handlers; VisibleNoInitNodes takes the
// nodes as they stand.
TLTLazyNodeEnumeration TLazyTreeCore::VisibleNodes(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered) {
    auto e = Enumeration(this, vneVisible);
    e.FNode = Node;
    e.FConsiderChildrenAbove = ConsiderChildrenAbove;
    e.FIncludeFiltered = IncludeFiltered;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::VisibleChildNodes(PLazyNode Node, bool IncludeFiltered) {
    auto e = Enumeration(this, vneVisibleChild);
    e.FNode = Node;
    e.FIncludeFiltered = IncludeFiltered;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::VisibleChildNoInitNodes(PLazyNode Node, bool IncludeFiltered) {
    auto e = Enumeration(this, vneVisibleNoInitChild);
    e.FNode = Node;
    e.FIncludeFiltered = IncludeFiltered;
    return e;
}

TLTLazyNodeEnumeration TLazyTreeCore::VisibleNoInitNodes(PLazyNode Node, bool ConsiderChildrenAbove,
                                                         bool IncludeFiltered) {
    auto e = Enumeration(this, vneVisibleNoInit);
    e.FNode = Node;
    e.FConsiderChildrenAbove = ConsiderChildrenAbove;
    e.FIncludeFiltered = IncludeFiltered;
    return e;
}

// ---- Iteration with a callback ----

PLazyNode TLazyTreeCore::IterateSubtree(PLazyNode Node, const TLTGetNodeProc& Callback, void* Data,
                                        TLazyNodeStates Filter, bool DoInit, bool ChildNodesOnly) {
    lazytree::Assert(Node != FRoot, kNotRoot);
    // A call made from inside another iteration finds the state set and leaves it set, so the
    // outer one does not lose it.
    const bool wasIterating = FStates.Contains(tsIterating);
    bool stands = false;
    {
        // The state is set only after its handler: the walk's start is held meanwhile all the same.
        TUpdateCountGuard lock(FDeletionLock, this);
        stands = DoStateChange({tsIterating});
    }
    // The state handler freed the tree: there is nothing to walk.
    if (!stands) return nullptr;
    PLazyNode result = nullptr;
    // The steps initialise the nodes they reach when asked: a handler there that frees the tree ends
    // the walk with nothing found; one that deletes the node a step stands on ends the walk there.
    const std::weak_ptr<const void> alive = LifeToken();
    try {
        // The first node after the subtree, where the walk ends. With A holding A1 and A2 and B
        // after A, iterating A gives A, A1, A2 and stops at B. It stays null when the subtree is
        // the last one or the whole tree is walked, and the walk then runs to its end.
        PLazyNode stop = nullptr;
        bool empty = false;
        if (Node) {
            if (DoInit && !InitIfNeeded(Node)) return nullptr;
            for (PLazyNode n = Node; n != FRoot; n = n->Parent)
                if (n->NextSibling) {
                    stop = n->NextSibling;
                    break;
                }
        } else {
            Node = GetFirstNoInit(false);
            if (DoInit && !InitIfNeeded(Node)) return nullptr;
        }
        if (ChildNodesOnly) {
            // Without children the step would land outside the subtree, so nothing is visited.
            // Children are not made for this test: a node that merely promises them counts as
            // empty.
            if (!Node || Node->ChildCount == 0) {
                empty = true;
            } else if (!NextImpl(Node, false, DoInit, Node)) {
                if (alive.expired()) return nullptr;
                empty = true;
            }
        }
        bool abort = false;
        for (PLazyNode n = empty ? nullptr : Node; n && n != stop;) {
            // Every state in Filter must be set: with two states in it, a node that has just one
            // is passed. An empty filter takes each node. Nodes that fail are passed alone, and
            // their children are still visited.
            if (Filter.Empty() || (n->States * Filter) == Filter) Callback(this, n, Data, abort);
            if (abort) {
                // The result is the node at which the callback asked to stop; a walk that runs
                // through returns null.
                result = n;
                break;
            }
            if (!NextImpl(n, false, DoInit, n)) {
                if (alive.expired()) return nullptr;
                break;
            }
        }
    } catch (...) {
        // Clears the state before the exception leaves, or the tree would go on counting as
        // iterating.
        if (!wasIterating) (void)DoStateChange({}, {tsIterating});  // the exception goes on up
        throw;
    }
    // The state handler freed the tree: the node found went with it.
    if (!wasIterating && !DoStateChange({}, {tsIterating})) return nullptr;
    return result;
}

// ---- Positions ----

uint32_t TLazyTreeCore::AbsoluteIndex(PLazyNode Node) {
    // Counts the nodes before Node in normal order. A previous sibling adds its TotalCount, a step
    // to the parent adds one. With A and B holding two children each, B's second child gets 1 for
    // its sibling, 1 for B and 3 for A: index 5. Whole subtrees are counted without being walked.
    uint32_t result = 0;
    while (Node && Node != FRoot) {
        if (!InitIfNeeded(Node)) return result;
        if (Node->PrevSibling) {
            Node = Node->PrevSibling;
            result += Node->TotalCount;
        } else {
            Node = Node->Parent;
            if (Node != FRoot) ++result;
        }
    }
    return result;
}

// A node is not its own parent here. The root, passed as PotentialParent, is found for every other
// node, because it is compared before the loop ends at it.
bool TLazyTreeCore::HasAsParent(PLazyNode Node, PLazyNode PotentialParent) const {
    if (!Node || !PotentialParent || Node == PotentialParent || Node == FRoot) return false;
    for (PLazyNode p = Node->Parent;; p = p->Parent) {
        if (p == PotentialParent) return true;
        if (p == FRoot) return false;
    }
}

int32_t TLazyTreeCore::CompareNodePositions(PLazyNode Node1, PLazyNode Node2, bool ConsiderChildrenAbove) const {
    lazytree::Assert(Node1 && Node2, "Nodes must never be nil.");
    if (Node1 == Node2) return 0;
    // The result when Node1 is an ancestor of Node2: -1 in normal order, where the parent comes
    // first, and 1 with children above.
    const int32_t ancestorFirst = ChildrenAboveOrder(ConsiderChildrenAbove) ? 1 : -1;
    if (HasAsParent(Node1, Node2)) return -ancestorFirst;
    if (HasAsParent(Node2, Node1)) return ancestorFirst;
    uint32_t level1 = GetNodeLevel(Node1), level2 = GetNodeLevel(Node2);
    // Neither node holds the other, so after both are brought to one level they can climb together
    // until they are siblings, and the siblings' order decides.
    for (; level1 > level2; --level1) Node1 = Node1->Parent;
    for (; level2 > level1; --level2) Node2 = Node2->Parent;
    while (Node1->Parent != Node2->Parent) {
        Node1 = Node1->Parent;
        Node2 = Node2->Parent;
    }
    // Negative when Node1 comes first: Index 2 against 5 gives -3. Callers should read the sign,
    // not the size.
    return static_cast<int32_t>(Node1->Index - Node2->Index);
}

PLazyNode TLazyTreeCore::GetNodeAt(int X, int Y) {
    int top = 0;
    return GetNodeAt(X, Y, true, top);
}

PLazyNode TLazyTreeCore::GetNodeAt(int, int Y, bool Relative, int& NodeTop) {
    // A negative Y is taken as 0, so a point above the top edge finds the row at that edge. X is
    // not used: the row alone decides.
    int64_t y = std::max(Y, 0);
    if (Relative) y -= FOffsetY;
    int64_t top = 0;
    PLazyNode node = nullptr;
    if (!NodeAtPosition(y, top, node)) return nullptr;
    // Turns the row's top back into the caller's coordinates. With FOffsetY at -100, Y 30 becomes
    // position 130, and a row starting at 120 is reported at 20. Tops are 64-bit, hence the clamp
    // to int. Without a node NodeTop is not written.
    if (node) NodeTop = static_cast<int>(std::clamp<int64_t>(top + (Relative ? FOffsetY : 0), INT_MIN, INT_MAX));
    return node;
}

PLazyNode TLazyTreeCore::GetNodeAtPosition(int64_t Y, int64_t& NodeTop) {
    PLazyNode r = nullptr;
    return NodeAtPosition(Y, NodeTop, r) ? r : nullptr;
}

// False means that a handler or a step ended the search; true with a null R means that no row
// covers Y. NodeTop is set only together with a node.
bool TLazyTreeCore::NodeAtPosition(int64_t Y, int64_t& NodeTop, PLazyNode& R) {
    R = nullptr;
    // A position above the rows is below every row: nothing is found there.
    if (Y < 0) return true;
    const int64_t position = Y;
    int64_t top = 0;
    PLazyNode node = nullptr;
    const bool cached = FStates.Contains(tsUseCache);
    // The cache gives a row near the position to start from. With an entry at 1000 and the last
    // found row at 1400, position 1450 starts from 1400, but 1300 starts from 1000, because the
    // walk only goes down. The last row counts only while the cache generation is unchanged.
    if (cached) {
        node = FindInPositionCache(position, top);
        // The last node found walks on from where the entry would have walked past it anyway.
        if (node && FLastNodeAt.Node && FLastNodeAt.Generation == FCacheGeneration && FLastNodeAt.Top >= top &&
            FLastNodeAt.Top <= position) {
            node = FLastNodeAt.Node;
            top = FLastNodeAt.Top;
        }
    }
    // Without a usable entry the walk adds up heights from the first shown row, whose top is 0.
    if (!node) {
        top = 0;
        if (!FirstVisibleImpl(nullptr, true, false, false, node)) return false;
    }
    // Rows measured on the way run the measuring handler and, with a new height, the state, bars'
    // and scroll's handlers: any of them may free the tree, and nothing is found then.
    const bool measures = FOptions->MiscOptions().Contains(TLTMiscOption::toVariableNodeHeight);
    const std::weak_ptr<const void> alive = measures ? LifeToken() : std::weak_ptr<const void>();
    while (node && node != FRoot) {
        const int64_t height = NodeHeight(node);
        if (measures && alive.expired()) return false;
        // A row covers its top but not its end: with top 40 and height 20 it takes 40 to 59, and
        // 60 belongs to the next row. A row of height 0 is never found.
        if (position < top + height) {
            NodeTop = top;
            // Kept only while the cache is in use, since the generation that tells whether it
            // still holds belongs to the cache.
            if (cached) FLastNodeAt = {node, top, FCacheGeneration};
            R = node;
            return true;
        }
        top += height;
        ++lazytree::tRowTopSteps;
        if (!NextVisibleImpl(node, true, false, node)) return false;
    }
    // The position lies below the last row, or there are no rows: R is still null.
    return true;
}
