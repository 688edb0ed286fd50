#pragma once
// The node core of the lazy tree: node blocks carved from per-tree slabs, the hidden root, every
// structural operation with its counts and heights, the tree states, the update brackets, the
// events and their dispatchers, the option sets and the plain properties. It has no widget header:
// the window it lives in is reached through ILazyTreeHost, so the core is tested and fuzzed without a
// display. The control (TBaseLazyTree) derives from it and is the host.
//
// Walks that follow the depth of the tree (deleting a subtree, fix-ups, validation, counting)
// iterate over the links instead of recursing, so no depth can exhaust the stack.
#include <QString>
#include "platform/CallOut.h"
#include <atomic>
#include <deque>
#include <mutex>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Font.h"
#include "treeview/LazyTreesColors.h"
#include "treeview/LazyTreesHost.h"
#include "treeview/LazyTreesOptions.h"
#include "treeview/LazyTreesTypes.h"

namespace plat {
class TCanvas;
}
class TCriticalSection;
class TLazyTreeCore;
class TStream;
struct TLTLazyNodeEnumeration;
namespace lazytree {
class TWorkerThread;
}
using plat::TCanvas;

// ---- Event types (Sender is the tree) ----
using TLTChangeEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode Node)>;
using TLTFreeNodeEvent = TLTChangeEvent;
using TLTNodeMovedEvent = TLTChangeEvent;
using TLTNodeCopiedEvent = TLTChangeEvent;
using TLTStructureChangeEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode Node, TChangeReason Reason)>;
using TLTInitNodeEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode ParentNode, PLazyNode Node,
                                            TLazyNodeInitStates& InitialStates)>;
using TLTInitChildrenEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode Node, uint32_t& ChildCount)>;
using TLTGetNodeDataSizeEvent = std::function<void(TLazyTreeCore* Sender, int& NodeDataSize)>;
using TLTNodeMovingEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode Node, PLazyNode Target, bool& Allowed)>;
using TLTNodeCopyingEvent = TLTNodeMovingEvent;
using TLTUpdatingEvent = std::function<void(TLazyTreeCore* Sender, TLTUpdateState State)>;
using TLTStateChangeEvent = std::function<void(TLazyTreeCore* Sender, TLazyTreeStates Enter, TLazyTreeStates Leave)>;
using TLTOperationEvent = std::function<void(TLazyTreeCore* Sender, TLTOperationKind OperationKind)>;
using TLTChangingEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode Node, bool& Allowed)>;
using TLTCompareEvent =
    std::function<void(TLazyTreeCore* Sender, PLazyNode Node1, PLazyNode Node2, TColumnIndex Column, int& Result)>;
using TLTGetNodeProc = std::function<void(TLazyTreeCore* Sender, PLazyNode Node, void* Data, bool& Abort)>;
using TLTSaveNodeEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode Node, TStream& Stream)>;
using TLTSaveTreeEvent = std::function<void(TLazyTreeCore* Sender, TStream& Stream)>;
using TLTCheckChangingEvent =
    std::function<void(TLazyTreeCore* Sender, PLazyNode Node, TCheckState& NewState, bool& Allowed)>;
using TLTFocusChangingEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode OldNode, PLazyNode NewNode,
                                                 TColumnIndex OldColumn, TColumnIndex NewColumn, bool& Allowed)>;
using TLTFocusChangeEvent = std::function<void(TLazyTreeCore* Sender, PLazyNode Node, TColumnIndex Column)>;
using TLTMeasureItemEvent =
    std::function<void(TLazyTreeCore* Sender, TCanvas* TargetCanvas, PLazyNode Node, int& NodeHeight)>;

// A C++ type kept in the user data: constructed when a node block is made, destroyed after
// OnFreeNode, so records with owning members are safe for nodes made in bulk. Destroy is nil for a
// type that needs no destruction, so clearing such a tree need not visit its nodes.
struct TNodeDataType {
    int Size;
    void (*Construct)(void*);
    void (*Destroy)(void*);
};
template <typename T>
const TNodeDataType& NodeDataTypeOf() {
    static_assert(alignof(T) <= 8, "user data starts 8-byte aligned");
    constexpr void (*destroy)(void*) =
        std::is_trivially_destructible_v<T> ? nullptr : +[](void* p) { static_cast<T*>(p)->~T(); };
    static const TNodeDataType type{static_cast<int>(sizeof(T)), [](void* p) { ::new (p) T(); }, destroy};
    return type;
}

// Under AddressSanitizer free blocks are poisoned, so every block is handed out through the checked path.
#if defined(__SANITIZE_ADDRESS__)
#define LT_POISONS_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LT_POISONS_BLOCKS 1
#endif
#endif

namespace lazytree {

// Ancestors this thread looked at while climbing towards the root to learn whether a node is fully
// visible, or its level: the work a walk costs, which tests read.
inline thread_local uint64_t tAncestorSteps = 0;
// Rows this thread walked past to find a row's top, or the row at a position, where the position
// cache did not answer.
inline thread_local uint64_t tRowTopSteps = 0;

// Fixed-size node blocks carved from slabs, zero-filled when handed out (a slab is zeroed whole when
// it is taken); a freed block goes to a free list. No per-node heap header.
class NodeSlabs {
public:
    NodeSlabs() = default;
    ~NodeSlabs();
    NodeSlabs(const NodeSlabs&) = delete;
    NodeSlabs& operator=(const NodeSlabs&) = delete;

    // The block size can change only while no block is handed out.
    void SetBlockSize(size_t size);
    size_t BlockSize() const { return blockSize_; }
    void* Allocate() {
#ifndef LT_POISONS_BLOCKS
        // Carving from a zeroed slab is the common case of a growing tree: a bump of the cursor.
        if (!freeList_ && size_t(end_ - cursor_) >= blockSize_) {
            void* block = cursor_;
            cursor_ += blockSize_;
            ++live_;
            return block;
        }
#endif
        return AllocateSlow();
    }
    void Release(void* block);
    // Takes back every block at once, without visiting them: the caller is done with all of them.
    void ReleaseAll();
    size_t LiveBlocks() const { return live_; }
    size_t ReservedBytes() const { return reserved_; }
    // Of those, the bytes taken from the system outside the heap.
    size_t MappedBytes() const;

private:
    void* AllocateSlow();
    void ReleaseSlabs();
    size_t blockSize_ = 0;
    struct Slab {
        std::byte* data;
        size_t bytes;
        bool mapped;  // taken from the system directly
    };
    std::vector<Slab> slabs_;
    std::byte* cursor_ = nullptr;
    // The slab being carved is zero from cursor_ to end_; it is cleared piecewise up to slabEnd_
    // as it is carved, so that blocks are still in the cache when they are filled in.
    std::byte* end_ = nullptr;
    std::byte* slabEnd_ = nullptr;
    void* freeList_ = nullptr;
    size_t live_ = 0;
    size_t reserved_ = 0;
};

// The once-per-process set-up every tree constructor runs.
struct TreeGlobals {
    int setupRuns = 0;
    bool mmxAvailable = false;
    bool isVistaOrAbove = false;
    TCriticalSection* lock = nullptr;  // the library lock
};
const TreeGlobals& InitializeTreeGlobals();

// The states another thread may change, as the four-bit masks of its state message:
// 1 tsStopValidation, 2 tsUseCache, 4 tsValidating, 8 tsValidationNeeded.
TLazyTreeStates StatesFromWorkerMask(uint32_t Mask);

}  // namespace lazytree

// The tree reached from a node: climbs to the hidden root, which refers to its tree.
TLazyTreeCore* TreeFromNode(PLazyNode Node);

class TLazyTreeCore {
public:
    // Expires when the tree goes: what a routine holds across a handler that may free the tree.
    std::weak_ptr<const void> LifeToken() const { return FLifeToken; }
    TLazyTreeCore();
    virtual ~TLazyTreeCore();
    TLazyTreeCore(const TLazyTreeCore&) = delete;
    TLazyTreeCore& operator=(const TLazyTreeCore&) = delete;

    virtual const char* ClassName() const { return "TLazyTreeCore"; }
    void SetHost(ILazyTreeHost* Host);
    ILazyTreeHost* Host() const { return FHost; }

    // ---- Node data and the hidden root ----
    PLazyNode RootNode() const { return FRoot; }
    uint32_t RootNodeCount() const { return FRoot->ChildCount; }
    void SetRootNodeCount(uint32_t Value);
    int NodeDataSize() const { return FNodeDataSize; }
    void SetNodeDataSize(int Value);
    // Keeps a T in every node's user data (NodeDataSize becomes sizeof(T)).
    template <typename T>
    void SetNodeDataType() {
        ChangeNodeLayout(static_cast<int>(sizeof(T)), &NodeDataTypeOf<T>());
    }
    void* GetNodeData(PLazyNode Node);
    template <typename T>
    T* GetNodeData(PLazyNode Node) {
        return static_cast<T*>(GetNodeData(Node));
    }
    void SetNodeData(PLazyNode pNode, void* pUserData);
    void SetNodeData(PLazyNode pNode, IInterface* pUserData);
    void SetNodeData(PLazyNode pNode, std::nullptr_t) { SetNodeData(pNode, static_cast<void*>(nullptr)); }
    uint32_t GetNodeLevel(PLazyNode Node) const;
    PLazyNode NodeParent(PLazyNode Node) const;
    void SetNodeParent(PLazyNode Node, PLazyNode Value);

    // ---- Plain per-node accessors ----
    TCheckState CheckState(PLazyNode Node) const { return Node->CheckState; }
    TCheckType CheckType(PLazyNode Node) const { return Node->CheckType; }
    uint32_t ChildCount(PLazyNode Node) const;
    bool ChildrenInitialized(PLazyNode Node) const;
    bool Expanded(PLazyNode Node) const;
    bool HasChildren(PLazyNode Node) const;
    void SetHasChildren(PLazyNode Node, bool Value);
    bool IsDisabled(PLazyNode Node) const;
    void SetIsDisabled(PLazyNode Node, bool Value);
    bool IsFiltered(PLazyNode Node) const { return Node->States.Contains(TLazyNodeState::vsFiltered); }
    bool MultiLine(PLazyNode Node) const;
    void SetMultiLine(PLazyNode Node, bool Value);
    bool Selected(PLazyNode Node) const;
    uint8_t VerticalAlignment(PLazyNode Node) const { return Node->Align; }
    void SetVerticalAlignment(PLazyNode Node, uint8_t Value);
    bool IsVisible(PLazyNode Node);
    bool IsEffectivelyFiltered(PLazyNode Node) const {
        return Node && Node->States.Contains(TLazyNodeState::vsFiltered) &&
               !FOptions->PaintOptions().Contains(TLTPaintOption::toShowFilteredNodes);
    }
    bool IsEffectivelyVisible(PLazyNode Node) const {
        return Node && Node->States.Contains(TLazyNodeState::vsVisible) && !IsEffectivelyFiltered(Node);
    }
    bool GetEffectivelyFiltered(PLazyNode Node) const { return IsEffectivelyFiltered(Node); }
    bool GetEffectivelyVisible(PLazyNode Node) const { return IsEffectivelyVisible(Node); }
    // Visible and every ancestor expanded and visible.
    bool FullyVisible(PLazyNode Node) const {
        if (!Node) return false;
        if (Node == FRoot) return true;
        if (!Node->States.Contains(TLazyNodeState::vsVisible)) return false;
        for (PLazyNode p = Node->Parent; p != FRoot; p = p->Parent) {
            ++lazytree::tAncestorSteps;
            if (!p->States.Contains(TLazyNodeState::vsExpanded) || !p->States.Contains(TLazyNodeState::vsVisible))
                return false;
        }
        return true;
    }
    // Counts a change that can take a shown node out of sight (a collapse, a hide, a relink, a node
    // freed), in any tree: a visible walk trusts a node it found fully visible only while no such
    // change came between. States changed by hand outside the tree's calls are not seen.
    static void ShapeChanged() noexcept;
    // The count ShapeChanged raises: while it stays the same, a node once seen fully visible still is.
    static uint64_t ShapeEpoch() noexcept;

    // ---- Structure ----
    virtual PLazyNode AddChild(PLazyNode Parent, void* UserData = nullptr);
    PLazyNode AddChild(PLazyNode Parent, IInterface* UserData);
    PLazyNode AddChild(PLazyNode Parent, std::nullptr_t) { return AddChild(Parent, static_cast<void*>(nullptr)); }
    PLazyNode InsertNode(PLazyNode Node, TLTNodeAttachMode Mode, void* UserData = nullptr);
    void DeleteNode(PLazyNode Node);
    void DeleteChildren(PLazyNode Node, bool ResetHasChildren = false);
    virtual void DeleteSelectedNodes();
    virtual void Clear();
    bool IsEmpty() const { return FRoot->ChildCount == 0; }
    void MoveTo(PLazyNode Source, PLazyNode Target, TLTNodeAttachMode Mode, bool ChildrenOnly);
    void MoveTo(PLazyNode Node, TLazyTreeCore* Tree, TLTNodeAttachMode Mode, bool ChildrenOnly);
    PLazyNode CopyTo(PLazyNode Source, PLazyNode Target, TLTNodeAttachMode Mode, bool ChildrenOnly);
    PLazyNode CopyTo(PLazyNode Source, TLazyTreeCore* Tree, TLTNodeAttachMode Mode, bool ChildrenOnly);
    virtual void SetChildCount(PLazyNode Node, uint32_t NewChildCount);
    uint32_t NodeHeight(PLazyNode Node);
    // The node's height for the tree's own steps: false when the handlers measuring it (its
    // initialisation, the measure handler) freed the tree.
    [[nodiscard]] bool MeasureNodeHeight(PLazyNode Node, uint32_t& Height);
    void SetNodeHeight(PLazyNode Node, uint32_t Value);
    // The same for the tree's own steps: false when a handler it reached (a state notice, the bars',
    // the scroll's) freed the tree; true, with nothing more changed, when one deleted the node.
    [[nodiscard]] bool ChangeNodeHeight(PLazyNode Node, uint32_t Value);
    uint32_t DefaultNodeHeight() const { return FDefaultNodeHeight; }
    void SetDefaultNodeHeight(uint32_t Value);
    // Initialises every node and returns the number of nodes.
    uint32_t TotalCount();
    uint32_t VisibleCount() const { return FVisibleCount; }
    // The vertical scroll range: root TotalHeight + BottomSpace - root NodeHeight.
    int64_t RangeY() const;
    // A node's TotalHeight in full. Rows of 65535 pixels pass 32 bits after 65,538 of them: the
    // record's field holds the sum up to kTallTotal - 1 and kTallTotal itself marks a larger one, whose
    // value the tree keeps beside its nodes.
    int64_t TotalHeightOf(const TLazyNode* Node) const {
        return Node->TotalHeight != kTallTotal ? int64_t(Node->TotalHeight) : TallTotalOf(Node);
    }
    static constexpr uint32_t kTallTotal = UINT32_MAX;
    int64_t RangeX() const { return FRangeX; }


    // ---- Navigation (plain forms initialise what they hand out, NoInit forms see what exists) ----
    // ConsiderChildrenAbove: walk in children-above order when toChildrenAbove is set.
    PLazyNode GetFirst(bool ConsiderChildrenAbove = false);
    PLazyNode GetFirstNoInit(bool ConsiderChildrenAbove = false);
    PLazyNode GetLast(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = false);
    PLazyNode GetLastNoInit(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = false);
    PLazyNode GetNext(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetNextNoInit(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetPrevious(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetPreviousNoInit(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetFirstChild(PLazyNode Node);
    PLazyNode GetFirstChildNoInit(PLazyNode Node);
    PLazyNode GetLastChild(PLazyNode Node);
    PLazyNode GetLastChildNoInit(PLazyNode Node);
    PLazyNode GetNextSibling(PLazyNode Node);
    PLazyNode GetNextSiblingNoInit(PLazyNode Node);
    PLazyNode GetPreviousSibling(PLazyNode Node);
    PLazyNode GetPreviousSiblingNoInit(PLazyNode Node);
    PLazyNode GetFirstVisible(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = true, bool IncludeFiltered = false);
    PLazyNode GetFirstVisibleNoInit(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = true,
                                    bool IncludeFiltered = false);
    PLazyNode GetLastVisible(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = true, bool IncludeFiltered = false);
    PLazyNode GetLastVisibleNoInit(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = true,
                                   bool IncludeFiltered = false);
    PLazyNode GetNextVisible(PLazyNode Node, bool ConsiderChildrenAbove = true);
    PLazyNode GetNextVisibleNoInit(PLazyNode Node, bool ConsiderChildrenAbove = true);
    PLazyNode GetPreviousVisible(PLazyNode Node, bool ConsiderChildrenAbove = true);
    PLazyNode GetPreviousVisibleNoInit(PLazyNode Node, bool ConsiderChildrenAbove = true);
    PLazyNode GetFirstVisibleChild(PLazyNode Node, bool IncludeFiltered = false);
    PLazyNode GetFirstVisibleChildNoInit(PLazyNode Node, bool IncludeFiltered = false);
    PLazyNode GetLastVisibleChild(PLazyNode Node, bool IncludeFiltered = false);
    PLazyNode GetLastVisibleChildNoInit(PLazyNode Node, bool IncludeFiltered = false);
    PLazyNode GetNextVisibleSibling(PLazyNode Node, bool IncludeFiltered = false);
    PLazyNode GetNextVisibleSiblingNoInit(PLazyNode Node, bool IncludeFiltered = false);
    PLazyNode GetPreviousVisibleSibling(PLazyNode Node, bool IncludeFiltered = false);
    PLazyNode GetPreviousVisibleSiblingNoInit(PLazyNode Node, bool IncludeFiltered = false);
    PLazyNode GetFirstChecked(TCheckState State = TCheckState::csCheckedNormal, bool ConsiderChildrenAbove = false);
    PLazyNode GetNextChecked(PLazyNode Node, TCheckState State = TCheckState::csCheckedNormal,
                             bool ConsiderChildrenAbove = false);
    PLazyNode GetNextChecked(PLazyNode Node, bool ConsiderChildrenAbove);
    PLazyNode GetPreviousChecked(PLazyNode Node, TCheckState State = TCheckState::csCheckedNormal,
                                 bool ConsiderChildrenAbove = false);
    PLazyNode GetFirstCutCopy(bool ConsiderChildrenAbove = false);
    PLazyNode GetNextCutCopy(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetPreviousCutCopy(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetFirstSelected(bool ConsiderChildrenAbove = false);
    PLazyNode GetNextSelected(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetPreviousSelected(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetFirstInitialized(bool ConsiderChildrenAbove = false);
    PLazyNode GetNextInitialized(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetPreviousInitialized(PLazyNode Node, bool ConsiderChildrenAbove = false);
    PLazyNode GetLastInitialized(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = false);
    PLazyNode GetFirstLeaf();
    PLazyNode GetNextLeaf(PLazyNode Node);
    PLazyNode GetPreviousLeaf(PLazyNode Node);
    PLazyNode GetFirstLevel(uint32_t NodeLevel);
    PLazyNode GetNextLevel(PLazyNode Node, uint32_t NodeLevel);
    PLazyNode GetPreviousLevel(PLazyNode Node, uint32_t NodeLevel);

    // Enumerations for range loops: for (PLazyNode n : tree.VisibleNodes()) ...
    TLTLazyNodeEnumeration Nodes(bool ConsiderChildrenAbove = false);
    TLTLazyNodeEnumeration CheckedNodes(TCheckState State = TCheckState::csCheckedNormal,
                                        bool ConsiderChildrenAbove = false);
    TLTLazyNodeEnumeration ChildNodes(PLazyNode Node);
    TLTLazyNodeEnumeration CutCopyNodes(bool ConsiderChildrenAbove = false);
    TLTLazyNodeEnumeration InitializedNodes(bool ConsiderChildrenAbove = false);
    TLTLazyNodeEnumeration LeafNodes();
    TLTLazyNodeEnumeration LevelNodes(uint32_t NodeLevel);
    TLTLazyNodeEnumeration NoInitNodes(bool ConsiderChildrenAbove = false);
    TLTLazyNodeEnumeration SelectedNodes(bool ConsiderChildrenAbove = false);
    TLTLazyNodeEnumeration VisibleNodes(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = true,
                                        bool IncludeFiltered = false);
    TLTLazyNodeEnumeration VisibleChildNodes(PLazyNode Node, bool IncludeFiltered = false);
    TLTLazyNodeEnumeration VisibleChildNoInitNodes(PLazyNode Node, bool IncludeFiltered = false);
    TLTLazyNodeEnumeration VisibleNoInitNodes(PLazyNode Node = nullptr, bool ConsiderChildrenAbove = true,
                                              bool IncludeFiltered = false);

    // Calls Callback for the nodes of Node's subtree (nil: the whole tree) whose states hold Filter;
    // answers the node at which the callback set Abort, else nil. Deleting inside it fails.
    PLazyNode IterateSubtree(PLazyNode Node, const TLTGetNodeProc& Callback, void* Data, TLazyNodeStates Filter = {},
                             bool DoInit = false, bool ChildNodesOnly = false);
    // Zero-based position in normal order over the existing nodes.
    uint32_t AbsoluteIndex(PLazyNode Node);
    bool HasAsParent(PLazyNode Node, PLazyNode PotentialParent) const;
    // Negative when Node1 comes first.
    int32_t CompareNodePositions(PLazyNode Node1, PLazyNode Node2, bool ConsiderChildrenAbove = false) const;
    // The displayed node at Y (Relative: Y counts from the window's top); NodeTop is set only when a
    // node is found. X is not used.
    PLazyNode GetNodeAt(int X, int Y, bool Relative, int& NodeTop);
    PLazyNode GetNodeAt(int X, int Y);
    // The same at a position counted from the first row: a tree can be taller than an int.
    PLazyNode GetNodeAtPosition(int64_t Y, int64_t& NodeTop);

    // ---- Expanding, collapsing, visibility and filtering ----
    virtual void ToggleNode(PLazyNode Node);
    void SetExpanded(PLazyNode Node, bool Value);
    virtual void FullExpand(PLazyNode Node = nullptr);
    virtual void FullCollapse(PLazyNode Node = nullptr);
    void SetVisible(PLazyNode Node, bool Value);
    void SetFullyVisible(PLazyNode Node, bool Value);
    // Every ancestor below the root expanded and visible (the node's own flag is not looked at).
    bool VisiblePath(PLazyNode Node) const;
    void SetVisiblePath(PLazyNode Node, bool Value);
    void SetFiltered(PLazyNode Node, bool Value);
    PLazyNode GetVisibleParent(PLazyNode Node, bool IncludeFiltered = false) const;
    TLTChangingEvent OnExpanding;
    TLTChangingEvent OnCollapsing;
    TLTChangeEvent OnExpanded;
    TLTChangeEvent OnCollapsed;

    // ---- Sorting ----
    virtual void Sort(PLazyNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
    virtual void SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
    TLTCompareEvent OnCompareNodes;

    // ---- Position cache (built by the shared worker thread) ----
    // Lookups: the last cache entry at or before Node / Position, its top in CurrentPos; nil and 0
    // when there is none.
    PLazyNode FindInPositionCache(PLazyNode Node, int64_t& CurrentPos) const;
    PLazyNode FindInPositionCache(int64_t Position, int64_t& CurrentPos) const;
    struct TCacheEntry {
        PLazyNode Node;
        int64_t AbsoluteTop;  // rows can sum past 32 bits
    };
    // How a build ended. A tree its measure handler freed is touched by nobody after.
    enum class [[nodiscard]] TCacheBuild : uint8_t { Complete, Unfinished, TreeFreed };
    // The cache as it stands (read on the user-interface thread while no build runs).
    const std::vector<TCacheEntry>& PositionCache() const { return FPositionCache; }
    // Runs what the worker handed back (state changes, calls it waits for); the host calls it when
    // woken. Answers whether anything ran.
    bool ProcessWorkerQueue();
    // The build itself; runs on the worker thread.
    [[nodiscard]] virtual TCacheBuild ValidatePositionCache();
    // Both false when a state handler (or a hand-back of the worker run first) freed the tree.
    [[nodiscard]] virtual bool InterruptValidation();
    [[nodiscard]] virtual bool InvalidateCache();
    virtual void RequestCacheValidation();

    // ---- Initialisation ----
    void ValidateNode(PLazyNode Node, bool Recursive);
    void ValidateChildren(PLazyNode Node, bool Recursive);
    void InitRecursive(PLazyNode Node, uint32_t Levels = 0xFFFFFFFF, bool pVisibleOnly = true);
    // False when a handler they reached (the initialisations') freed the tree. A node the walk holds
    // deleted by a handler ends the walk.
    [[nodiscard]] virtual bool ReinitNode(PLazyNode Node, bool Recursive);
    [[nodiscard]] virtual bool ReinitChildren(PLazyNode Node, bool Recursive);
    // False when a handler it reached (the edit's, the reset's, the deletion's) freed the tree.
    [[nodiscard]] virtual bool ResetNode(PLazyNode Node);

    // ---- Updates ----
    // False when the update's handlers freed the tree (nothing was counted then, and there is no
    // bracket to close).
    [[nodiscard]] virtual bool BeginUpdate();
    virtual void EndUpdate();
    void BeginSynch();
    void EndSynch();
    uint32_t UpdateCount() const { return FUpdateCount; }
    // The part of the update count a step holds up without a bracket (no update notice, no redraw
    // switched off), so that updates its handlers begin and end close nothing until it is over.
    uint32_t UpdateHolds() const { return FUpdateHolds; }

    // ---- Tree states, timers, long operations ----
    TLazyTreeStates TreeStates() const { return FStates; }
    // False when the state handler freed the tree.
    [[nodiscard]] bool SetTreeStates(TLazyTreeStates Value) { return DoStateChange(Value - FStates, FStates - Value); }
    // The only change of the tree states: fires OnStateChange when something changes, then
    // states := (states + Enter) - Leave.
    // False when the state handler freed the tree: a caller that goes on stops then.
    [[nodiscard]] virtual bool DoStateChange(TLazyTreeStates Enter, TLazyTreeStates Leave = {});
    // Handles the expiry of a window timer (ids 1-8).
    virtual void TimerExpired(int Id);
    // False when the start handler freed the tree: the operation does not run and nothing of the
    // tree is touched again.
    [[nodiscard]] bool StartOperation(TLTOperationKind OperationKind);
    // False when the end-of-operation handler freed the tree: the caller touches nothing of it again.
    [[nodiscard]] bool EndOperation(TLTOperationKind OperationKind);
    void CancelOperation();
    bool OperationCanceled() const { return FOperationCanceled && FOperationCount > 0; }
    uint32_t OperationCount() const { return FOperationCount; }
    // Failures that could not reach a caller (one while cleaning up after an earlier failure, which
    // is the one raised; a clipboard rendering, whose reader only sees no data), counted so that
    // they stay visible.
    uint64_t SuppressedErrors() const { return FSuppressedErrors; }
    void NoteSuppressedError() { ++FSuppressedErrors; }

    // ---- Check boxes ----
    // Changes a state as a click would: OnChecking asks, OnChecked tells; tri-state boxes pass it to
    // their children and parent (toAutoTristateTracking), radio buttons clear their siblings.
    void SetCheckState(PLazyNode Node, TCheckState Value);
    void SetCheckType(PLazyNode Node, TCheckType Value);
    void SetCheckStateForAll(TCheckState aCheckState, bool pSelectedOnly, bool pExcludeDisabled);
    void ClearChecked();
    // Nodes whose state is exactly csCheckedNormal.
    uint32_t CheckedCount();
    // Children looked at so far to recount tri-state parents (the cost of the propagation upward).
    uint64_t CheckCountVisits() const { return FCheckCountVisits; }
    TLTCheckChangingEvent OnChecking;
    TLTChangeEvent OnChecked;

    // ---- Selection and focus ----
    virtual void AddToSelection(PLazyNode Node);
    virtual void RemoveFromSelection(PLazyNode Node);
    void SetSelected(PLazyNode Node, bool Value);
    virtual void ClearSelection();
    void SelectAll(bool VisibleOnly);
    void InvertSelection(bool VisibleOnly);
    virtual void EnsureNodeSelected();
    uint32_t SelectedCount() const { return uint32_t(FSelectionCount); }
    bool SelectionLocked() const { return FSelectionLocked; }
    void SetSelectionLocked(bool Value) { FSelectionLocked = Value; }
    // The selected nodes in tree order, without those below a selected node when Reduce is set.
    TNodeArray GetSortedSelection(bool Reduce) const;
    void SetFocusedNode(PLazyNode Node);
    void SetFocusedColumn(TColumnIndex Value) { (void)FocusColumn(Value); }
    // The same, answering whether the tree still stands: its focus, edit and scroll handlers may free it.
    [[nodiscard]] bool FocusColumn(TColumnIndex Value);
    void SetFocusedNodeAndColumn(PLazyNode Node, TColumnIndex Column);
    PLazyNode RangeAnchor() const { return FRangeAnchor; }
    // Range operations of the mouse and keyboard.
    void SelectNodeRange(PLazyNode StartNode, PLazyNode EndNode, bool AddOnly);
    void ToggleNodeRange(PLazyNode StartNode, PLazyNode EndNode);
    void UnselectNodeRange(PLazyNode StartNode, PLazyNode EndNode);
    // The selection array as it stands (address order, the first SelectedCount entries valid).
    const TNodeArray& SelectionArray() const { return FSelection; }
    size_t TempCacheCapacity() const { return FTempNodeCache.size(); }
    TLTChangeEvent OnAddToSelection;
    TLTChangeEvent OnRemoveFromSelection;
    TLTChangeEvent OnChange;
    TLTFocusChangingEvent OnFocusChanging;
    TLTFocusChangeEvent OnFocusChanged;

    // ---- Options ----
    TCustomLazyTreeOptions& TreeOptions() { return *FOptions; }
    const TCustomLazyTreeOptions& TreeOptions() const { return *FOptions; }
    void SetTreeOptions(const TCustomLazyTreeOptions& Value) { Value.AssignTo(*FOptions); }

    // ---- Properties ----
    uint32_t ChangeDelay() const { return FChangeDelay; }
    void SetChangeDelay(uint32_t Value) { FChangeDelay = Value; }
    int BottomSpace() const { return FBottomSpace; }
    void SetBottomSpace(int Value);
    uint32_t Indent() const { return FIndent; }
    void SetIndent(uint32_t Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    int TextMargin() const { return FTextMargin; }
    void SetTextMargin(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TLTNodeAlignment NodeAlignment() const { return FNodeAlignment; }
    void SetNodeAlignment(TLTNodeAlignment Value);
    int SelectionCurveRadius() const { return FSelectionCurveRadius; }
    void SetSelectionCurveRadius(int Value);
    TLTLineMode LineMode() const { return FLineMode; }
    void SetLineMode(TLTLineMode Value);
    QString EmptyListMessage() const { return FEmptyListMessage; }
    void SetEmptyListMessage(const QString& Value);
    uint32_t AnimationDuration() const { return FAnimationDuration; }
    void SetAnimationDuration(uint32_t Value);
    // Stored values whose behaviour belongs to painting, input, dragging, hints and editing.
    TDragOperations DragOperations = {TDragOperation::doCopy, TDragOperation::doMove};
    int HotCursor = 0;
    TLTDragImageKind DragImageKind = TLTDragImageKind::diComplete;
    TLTDragType DragType = TLTDragType::dtOLE;
    THintAnimationType HintAnimation = THintAnimationType::hatSystemDefault;
    TLTHintMode HintMode = TLTHintMode::hmDefault;
    uint8_t SelectionBlendFactor = 128;
    TLTButtonStyle ButtonStyle = TLTButtonStyle::bsRectangle;
    TLTButtonFillMode ButtonFillMode = TLTButtonFillMode::fmTreeColor;
    TCheckImageKind CheckImageKind = TCheckImageKind::ckSystemDefault;
    uint32_t AutoExpandDelay = 1000;
    uint32_t AutoScrollDelay = 1000;
    uint32_t AutoScrollInterval = 1;
    TLTNodeAttachMode DefaultPasteMode = TLTNodeAttachMode::amAddChildLast;
    int DragHeight = 350;
    int DragWidth = 200;
    uint32_t EditDelay = 1000;
    uint32_t IncrementalSearchTimeout = 1000;
    TLTSearchStart IncrementalSearchStart = TLTSearchStart::ssFocusedNode;
    TLTSearchDirection IncrementalSearchDirection = TLTSearchDirection::sdForward;
    TLTIncrementalSearch IncrementalSearch = TLTIncrementalSearch::isNone;
    TLTLineStyle LineStyle = TLTLineStyle::lsDotted;
    TLTDrawSelectionMode DrawSelectionMode = TLTDrawSelectionMode::smDottedRectangle;
    bool WantTabs = false;
    QString AccessibleName;
    QString SearchBuffer;

    PLazyNode FocusedNode() const { return FFocusedNode; }
    TColumnIndex FocusedColumn() const { return FFocusedColumn; }
    PLazyNode HotNode() const { return FCurrentHotNode; }
    PLazyNode DropTargetNode() const { return FDropTargetNode; }

    // ---- Appearance ----
    TLTColors& Colors() { return FColors; }
    const TLTColors& Colors() const { return FColors; }
    void SetColors(const TLTColors& Value) { FColors.Assign(Value); }
    // The control's own background colour.
    plat::TColor Color() const { return FColor; }
    void SetColor(plat::TColor Value);
    // The tree's font; a change runs the font scaling check, rebuilds the button pictures and repaints.
    plat::TFont& Font() { return FFont; }
    const plat::TFont& Font() const { return FFont; }
    // The header's font; the header follows the tree's font until it has one of its own.
    virtual const plat::TFont& HeaderFont() const { return FFont; }
    // What a colour change of TLTColors needs (Index -1: all of them); the pictures drawn in the
    // colours are rebuilt at once, the repaint only when Repaint is set.
    void ColorsChanged(int Index, bool Repaint = true);
    // The system colours changed: the check pictures are loaded again and the tree repaints.
    virtual void SystemColorsChanged();

    // Copies the tree's settings (not its nodes: only their top-level count) from Source.
    virtual void Assign(const TLazyTreeCore& Source);

    // With toAutoChangeScale, DefaultNodeHeight grows to the height of "Tg" in the tree's font (it
    // never shrinks). Run when the window is created and when the font changes.
    void AutoScaleCheck();
    // Scales DefaultNodeHeight and Indent by M/D with toAutoChangeScale.
    virtual void ChangeScale(int M, int D);

    // ---- Events ----
    TLTInitNodeEvent OnInitNode;
    TLTInitChildrenEvent OnInitChildren;
    TLTFreeNodeEvent OnFreeNode;
    TLTGetNodeDataSizeEvent OnGetNodeDataSize;
    TLTStructureChangeEvent OnStructureChange;
    TLTChangeEvent OnResetNode;
    TLTNodeMovingEvent OnNodeMoving;
    TLTNodeMovedEvent OnNodeMoved;
    TLTNodeCopyingEvent OnNodeCopying;
    TLTNodeCopiedEvent OnNodeCopied;
    TLTMeasureItemEvent OnMeasureItem;
    TLTUpdatingEvent OnUpdating;
    TLTStateChangeEvent OnStateChange;
    TLTOperationEvent OnStartOperation;
    TLTOperationEvent OnEndOperation;

    // ---- Node stream (LazyTreesStream.cpp) ----
    // Header, node count and the records of Node's subtree (nil: every top-level node), then
    // OnSaveTree.
    virtual void SaveToStream(TStream& Stream, PLazyNode Node = nullptr);
    // Replaces the nodes by the stream's; a stream of the wrong format, version or length leaves the
    // tree as it was. Read-only trees ignore it. A stream that ends before the records its count
    // names raises 2004 after the whole records it holds were loaded.
    virtual void LoadFromStream(TStream& Stream);
    // Appends the stream's top-level nodes as the last children of TargetNode (nil or the root: the
    // top level). Read-only trees ignore it. A stream that ends before the records its count names
    // raises the stream's read error, as a short header does.
    void AddFromStream(TStream& Stream, PLazyNode TargetNode);
    // Through an atomic write: a failed save leaves the old file.
    void SaveToFile(const QString& FileName);
    virtual void LoadFromFile(const QString& FileName);
    // The application's data of a node (nil: the hidden root), written and read at the stream's
    // position; what OnSaveNode writes becomes the node's user-data chunk.
    TLTSaveNodeEvent OnSaveNode;
    TLTSaveNodeEvent OnLoadNode;
    TLTSaveTreeEvent OnSaveTree;
    TLTSaveTreeEvent OnLoadTree;

    // Bytes the node blocks take now (slabs reserved), for measurements.
    size_t NodeStoreBytes() const { return FSlabs.ReservedBytes(); }
    size_t NodeStoreMappedBytes() const { return FSlabs.MappedBytes(); }
    size_t NodeBlockSize() const { return FSlabs.BlockSize(); }
    // Node blocks handed out and not yet freed (the hidden root not counted).
    size_t AllocatedNodeCount() const { return FSlabs.LiveBlocks(); }

protected:
    // Initialises a node not initialised yet; false when the initialisation handler freed the tree:
    // the caller then touches nothing of it again (the walks give no node).
    bool EnsureInitialized(PLazyNode Node);
    // The same for the tree's own steps, which may not drop the answer.
    [[nodiscard]] bool InitIfNeeded(PLazyNode Node);
    // Set-up that needs the derived object: descendants reserve internal areas in their constructor.
    uint32_t AllocateInternalDataArea(uint32_t Size);
    // An internal area of a node (nil for nil and the root, which has no user data).
    void* InternalData(PLazyNode Node, uint32_t Offset) const;
    void InitRootNode(uint32_t OldSize);
    // Asks the data-size handler when the size is left to the application (-1), before an operation
    // that makes nodes changes anything; false when the handler freed the tree.
    [[nodiscard]] bool EnsureNodeDataSize();
    PLazyNode MakeNewNode() {
        // Inline for a tree whose block layout is fixed already and whose user data is plain bytes.
        if (FSlabs.LiveBlocks() == 0 || FNodeDataSize != FLayoutDataSize || FLayoutDataType) return MakeNodeWithLayout();
        return InitNewNode(FSlabs.Allocate());
    }
    virtual void DoFreeNode(PLazyNode Node);
    // Forgets every reference the tree keeps to Node (nil: to every node but the root), so that none
    // is followed once the node is freed. False when a handler it reached (the end of a pressed box
    // or of a dragged row border) freed the tree.
    [[nodiscard]] virtual bool ForgetNode(PLazyNode Node);
    // Whether freeing a node takes a step of its own (a free handler, user data to destroy, an
    // interface reference to release); without one the whole tree is freed at once. A descendant
    // whose DoFreeNode does more answers true.
    virtual bool NodesNeedFreeStep() const;
    // Frees every node before the derived object goes; the destructor order of the control.
    void DestroyNodes();
    bool Destroying() const { return FDestroying; }
    void ChangeNodeLayout(int DataSize, const TNodeDataType* Type);

    // Structure building blocks.
    // False when a handler it called (the node's initialisation, selection, scroll bars) freed the tree.
    [[nodiscard]] virtual bool InitNode(PLazyNode Node);
    // False when a handler it reached freed the tree or deleted the node.
    [[nodiscard]] virtual bool InitChildren(PLazyNode Node);
    virtual void InternalConnectNode(PLazyNode Node, PLazyNode Destination, TLazyTreeCore* Target,
                                     TLTNodeAttachMode Mode);
    virtual void InternalDisconnectNode(PLazyNode Node, bool KeepFocus, bool Reindex, bool ParentClearing = false);
    // The sibling index of a node just linked in, or taken out (before its links go), and of the
    // siblings after it.
    static void NumberArrival(PLazyNode Node);
    static void NumberDeparture(PLazyNode Node, bool Reindex);
    // Both false when the state notice freed the tree.
    bool StructureChanged(PLazyNode Node, TChangeReason Reason);
    // Marks a structure change (or a plain change) of Node pending. The state notice's handler may
    // delete Node: the change then names none. False when that handler freed the tree.
    [[nodiscard]] bool RecordPendingChange(bool IsStructureChange, PLazyNode Node, TChangeReason Reason);
    // The same for the tree's own steps, which may not drop the answer.
    [[nodiscard]] bool PendingChangeRecorded(bool IsStructureChange, PLazyNode Node, TChangeReason Reason) {
        return RecordPendingChange(IsStructureChange, Node, Reason);
    }
    uint32_t CountVisibleChildren(PLazyNode Node) const;
    void UpdateChildrenHiddenFlag(PLazyNode Node);
    void UpdateAllChildrenHiddenFlags();
    void AdjustTotalCount(PLazyNode Node, int64_t Value, bool Relative = false) {
        if (!Relative) Value -= Node->TotalCount;
        if (Value == 0) return;
        // Up to the root, the one node that is its own sibling.
        for (PLazyNode n = Node;; n = n->Parent) {
            n->TotalCount = static_cast<uint32_t>(int64_t(n->TotalCount) + Value);
            if (n->NextSibling == n) break;
        }
    }
    void AdjustTotalHeight(PLazyNode Node, int64_t Value, bool Relative = false);
    // Stores a TotalHeight, in the record's field when it fits below kTallTotal.
    void SetTotalHeight(PLazyNode Node, int64_t Value);
    // A freed node's full sum goes with it.
    void ForgetTallTotal(const TLazyNode* Node) {
        if (Node->TotalHeight == kTallTotal) FTallTotals.erase(Node);
    }
    void FixupTotalCount(PLazyNode Node);
    void FixupTotalHeight(PLazyNode Node);
    void SetUpdateState(bool Updating);
    // False when a handler it asked (initialisation, measuring) freed the tree.
    [[nodiscard]] virtual bool MeasureItemHeight(TCanvas* Canvas, PLazyNode Node);
    // A node moved to, or copied into, another tree travels through the node stream; a move answers
    // whether the nodes went.
    virtual bool MoveNodesToTree(PLazyNode Source, PLazyNode Target, TLazyTreeCore* TargetTree, TLTNodeAttachMode Mode,
                                 bool ChildrenOnly);
    virtual PLazyNode CopyNodesToTree(PLazyNode Source, PLazyNode Target, TLazyTreeCore* TargetTree,
                                      TLTNodeAttachMode Mode, bool ChildrenOnly);

    // Node stream building blocks. A record is written and read walking the subtree with a stack of
    // its own; the base chunk with the child records is the walk's, the chunks after it are
    // WriteChunks' and ReadChunk's.
    // False when a handler it called (initialisation, save, text) freed the tree.
    [[nodiscard]] bool WriteNode(TStream& Stream, PLazyNode Node);
    // The chunks that follow the node's base chunk: the user-data chunk unless OnSaveNode wrote
    // nothing. False when a handler freed the tree.
    [[nodiscard]] virtual bool WriteChunks(TStream& Stream, PLazyNode Node);
    void FinishChunkHeader(TStream& Stream, int64_t StartPos, int64_t EndPos);
    // One record into Node, bounded by the stream's end. The chunks other than the base chunks are
    // listed in FStreamChunks for ReadChunk, which runs once the record is linked and counted.
    void ReadNode(TStream& Stream, int Version, PLazyNode Node);
    // A chunk other than the base chunk whose header was read; true when it was understood and used.
    // The stream is set to the chunk's end afterwards whatever the reader consumed. A handler it
    // calls may free the tree: the caller looks at its watch of the tree afterwards.
    virtual bool ReadChunk(TStream& Stream, int Version, PLazyNode Node, int ChunkType, int ChunkSize);
    void SkipNode(TStream& Stream);
    // Reads a record into Node, connected already, and brings counts, heights, the visible count and
    // the selection in step; a record that fails is freed again before the error goes on. False
    // when a handler it called freed the tree.
    [[nodiscard]] bool InternalAddFromStream(TStream& Stream, int Version, PLazyNode Node);
    // Each is false when the handler freed the tree.
    [[nodiscard]] virtual bool DoSaveUserData(PLazyNode Node, TStream& Stream);
    [[nodiscard]] virtual bool DoLoadUserData(PLazyNode Node, TStream& Stream);

    // Toggle dispatchers: each fires its event. The asking ones are false when the handler refused
    // the toggle or freed the tree: the toggle stops either way.
    [[nodiscard]] virtual bool DoExpanding(PLazyNode Node);
    virtual void DoExpanded(PLazyNode Node);
    [[nodiscard]] virtual bool DoCollapsing(PLazyNode Node);
    virtual void DoCollapsed(PLazyNode Node);
    // After a collapse under toAlwaysSelectNode: a first selected node the collapse hid gives its
    // selection to its nearest shown parent, and an empty selection is filled again.
    void SelectShownAfterCollapse();
    virtual int DoCompare(PLazyNode Node1, PLazyNode Node2, TColumnIndex Column);
    // Whether comparisons can order anything: a descendant that overrides DoCompare answers true.
    virtual bool CanCompare() const { return static_cast<bool>(OnCompareNodes); }
    // toAutoSort with a sort column and a comparison: without a comparison a sort keeps every order,
    // so the automatic one would only initialise nodes for nothing.
    bool AutoSortActive() const {
        return FOptions->AutoOptions().Contains(TLTAutoOption::toAutoSort) && SortColumn() > InvalidColumn &&
               CanCompare();
    }
    // Scrolling after a toggle and the toggle animation belong to the control.
    virtual void AnimateToggle(PLazyNode, int64_t /*HeightDelta*/, bool /*Expanding*/) {}
    virtual void AdjustScrollAfterToggle(PLazyNode Node, int64_t /*HeightDelta*/, bool /*Expanded*/) {
        (void)InvalidateToBottom(Node);
    }
    // Dispatchers: each fires its event and supplies the default answer.
    // False when the handler freed the tree.
    [[nodiscard]] virtual bool DoInitNode(PLazyNode Parent, PLazyNode Node, TLazyNodeInitStates& InitStates);
    // Whether the handler gave a count; false also when it freed the tree.
    [[nodiscard]] virtual bool DoInitChildren(PLazyNode Node, uint32_t& ChildCount);
    virtual void DoGetNodeDataSize(int& Size);
    virtual void DoStructureChange(PLazyNode Node, TChangeReason Reason);
    virtual void DoUpdating(TLTUpdateState State);
    // False when the handler freed the tree.
    [[nodiscard]] virtual bool DoResetNode(PLazyNode Node);
    virtual bool DoNodeMoving(PLazyNode Node, PLazyNode NewParent);
    virtual void DoNodeMoved(PLazyNode Node);
    [[nodiscard]] virtual bool DoNodeCopying(PLazyNode Node, PLazyNode NewParent);
    virtual void DoNodeCopied(PLazyNode Node);
    // False when the initialisation or the measuring handler freed the tree.
    [[nodiscard]] virtual bool DoMeasureItem(TCanvas* TargetCanvas, PLazyNode Node, int& NodeHeight);
    virtual void DoStartOperation(TLTOperationKind OperationKind);
    virtual void DoEndOperation(TLTOperationKind OperationKind);
    // The pending plain change (selection); the selection code raises OnChange here.
    virtual void DoChange(PLazyNode Node);

    // Hooks into the position cache, selection, focus, toggling, sorting, editing, painting and the
    // clipboard: the structure calls them where it must; they do nothing here until those parts
    // of the tree exist.
    // Selection building blocks (the selection's own file): no repaint, no change notification.
    void InsertIntoSelection(PLazyNode Node) { InsertNodeIntoSelection(Node, false); }
    void InsertNodeIntoSelection(PLazyNode Node, bool ForceInsert);
    // Adds the items (marked and sorted in place); answers whether any was added (none when a
    // handler freed the tree).
    [[nodiscard]] bool InsertIntoSelection(PLazyNode* NewItems, int NewLength, bool ForceInsert);
    virtual bool AddToSelection(PLazyNode* NewItems, int NewLength, bool ForceInsert);
    // Binary search by address: the node's index, or where it would go.
    bool FindInSelection(PLazyNode Node, int& Index, int LowBound = -1, int HighBound = -1) const;
    // Drops the node from the selection leaving a mark in its entry; PackNodeArray removes marks.
    bool MarkRemovedFromSelection(PLazyNode Node);
    // An entry marked so: its node left the selection inside the open update and may be freed.
    static bool RemovedFromSelection(PLazyNode Entry) { return (reinterpret_cast<uintptr_t>(Entry) & 1u) != 0; }
    // Whether a node is still selected: the entries marked removed inside an update count no more.
    bool AnyStillSelected() const;
    static int PackNodeArray(PLazyNode* Array, int Count);
    static void SortNodeArray(PLazyNode* Array, int L, int R);
    // The marks left by removals inside an update go at its end.
    void CompactSelection();
    // False when a handler it reached freed the tree.
    [[nodiscard]] bool DropSelection();
    void InvalidateAndClearSelection(bool Notify);
    // Steps a range end out of sight (below a collapsed node, or hidden) to the visible node before it
    // (nil: none). The step initialises nodes: false when a handler it reached freed the tree or
    // deleted either end (End and Other, when set, are watched by the caller).
    [[nodiscard]] bool ShowRangeEnd(PLazyNode& End, const PLazyNode& Other);
    virtual void ResetRangeAnchor();
    void ChooseNextNodeToSelect(PLazyNode Node);
    void AppendToTempCache(PLazyNode Node);
    void ResetTempCache();
    // False when a handler it reached freed the tree.
    [[nodiscard]] bool NotifyChange(PLazyNode Node);
    virtual void ChangeFocusedNode(PLazyNode Node, bool Ask);
    void EnsureFocusedNode();
    virtual bool DoFocusChanging(PLazyNode OldNode, PLazyNode NewNode, TColumnIndex OldColumn, TColumnIndex NewColumn);
    virtual void DoFocusChange(PLazyNode Node, TColumnIndex Column);
    // Each is false when the handler freed the tree.
    [[nodiscard]] virtual bool DoAddToSelection(PLazyNode Node);
    [[nodiscard]] virtual bool DoRemoveFromSelection(PLazyNode Node);
    // Whether the column may take the focus (the header answers once there are columns).
    virtual bool ColumnAllowsFocus(TColumnIndex Column) const { return Column == NoColumn; }
    // The focused column a focused node needs once the header has columns: the main column in place
    // of none; and the one selecting a node needs: a visible column (the core has no columns).
    virtual TColumnIndex ValidFocusedColumn() const { return FFocusedColumn; }
    virtual TColumnIndex VisibleFocusedColumn() const { return FFocusedColumn; }
    virtual void InvalidateColumn(TColumnIndex) { Invalidate(); }
    // Check logic.
    virtual TCheckState DetermineNextCheckState(TCheckType CheckType, TCheckState CheckState) const;
    virtual bool DoChecking(PLazyNode Node, TCheckState& NewCheckState);
    virtual void DoCheckClick(PLazyNode Node, TCheckState NewCheckState);
    virtual void DoChecked(PLazyNode Node);
    virtual bool CheckParentCheckState(PLazyNode Node, TCheckState NewCheckState);
    virtual bool CancelEditNode() { return true; }
    // Ends a running edit; false when the editor refuses.
    virtual bool EndEditNode() { return true; }
    virtual bool DoCancelEdit() { return false; }
    // Ends the edit of a node that goes: ended, else cancelled, else dropped; it never stays open.
    virtual void AbandonEdit() {
        // The edit's end may free the tree: nothing is cancelled then.
        const plat::TWatch self(this);
        const bool ended = EndEditNode();
        if (!self.alive()) return;
        if (!ended) DoCancelEdit();
    }
    virtual void UpdateEditBounds() {}
    virtual void CancelHint() {}
    virtual void EmptyClipboardOfTree() {}
    virtual bool ScrollIntoView(PLazyNode, bool /*Center*/, bool /*Horizontally*/) { return false; }
    virtual void BuildButtonBitmaps() {}
    virtual void RegisterDropTarget(bool /*Register*/) {}
    // The header's sort column and direction; without a header there is no sort column.
    virtual TColumnIndex SortColumn() const { return NoColumn; }
    virtual TSortDirection SortDirection() const { return TSortDirection::sdAscending; }
    virtual TColumnIndex MainColumn() const { return NoColumn; }
    // Until rows have positions, a node's repaint is the whole client area; nothing inside updates.
    // Answers the row's rectangle in client coordinates, (-1, -1, -1, -1) when nothing was invalidated.
    virtual plat::TRect InvalidateNode(PLazyNode Node);
    // Answers whether the tree still stands: the row's rectangle may measure rows, whose handler
    // may free it.
    [[nodiscard]] virtual bool InvalidateToBottom(PLazyNode) {
        if (FUpdateCount == 0) Invalidate();
        return true;
    }
    // False when a handler it called freed the tree.
    virtual bool UpdateScrollBars(bool DoRepaint);
    // The same for the tree's own steps, which must look at the answer.
    [[nodiscard]] bool ScrollBarsUpdated(bool DoRepaint) { return UpdateScrollBars(DoRepaint); }

    // Host services.
    bool HasWindow() const { return FHost && FHost->HasWindow(); }
    void Invalidate();
    void InvalidateFrame();
    // Answers whether the tree still stands: the button pictures built again for the new font
    // reach handlers that may free it.
    [[nodiscard]] virtual bool FontChanged();
    // A window timer waits at most INT_MAX milliseconds: a longer delay waits that long.
    void StartTimer(int Id, int64_t IntervalMs);
    void StopTimer(int Id) {
        // Structure changes stop the change timer every time: only a started one costs a call.
        if (FTimersStarted & (1u << Id)) StopStartedTimer(Id);
    }
    void StopStartedTimer(int Id);
    bool ReadOnly() const { return FOptions->MiscOptions().Contains(TLTMiscOption::toReadOnly); }

    friend class TCustomLazyTreeOptions;
    friend class TCustomStringTreeOptions;
    friend TLazyTreeCore* TreeFromNode(PLazyNode Node);
    friend struct TLazyNode;

    ILazyTreeHost* FHost = nullptr;
    std::unique_ptr<TCustomLazyTreeOptions> FOptions;
    PLazyNode FRoot = nullptr;
    uint32_t FRootBlockSize = 0;
    lazytree::NodeSlabs FSlabs;
    int FNodeDataSize = -1;
    // The user-data size and type the existing node blocks were made with.
    int FLayoutDataSize = -1;
    const TNodeDataType* FDataType = nullptr;
    const TNodeDataType* FLayoutDataType = nullptr;
    // A node of the tree may hold an interface reference (set until the tree is empty again).
    bool FInterfaceData = false;
    // Some node of the tree was made multiline: only then does a new column width unmeasure heights.
    bool FMultilineNodes = false;
    uint32_t FTotalInternalDataSize = 0;
    TLazyTreeStates FStates;
    uint32_t FUpdateCount = 0;
    uint32_t FUpdateHolds = 0;
    uint32_t FSynchUpdateCount = 0;
    uint32_t FVisibleCount = 0;
    uint32_t FDefaultNodeHeight = 18;
    int FBottomSpace = 0;
    int64_t FRangeX = 0;
    uint32_t FChangeDelay = 0;
    PLazyNode FLastStructureChangeNode = nullptr;
    TChangeReason FLastStructureChangeReason = TChangeReason::crIgnore;
    PLazyNode FLastChangedNode = nullptr;
    PLazyNode FFocusedNode = nullptr;
    TColumnIndex FFocusedColumn = NoColumn;
    PLazyNode FCurrentHotNode = nullptr;
    PLazyNode FDropTargetNode = nullptr;
    PLazyNode FNextNodeToSelect = nullptr;
    PLazyNode FLastSelected = nullptr;
    PLazyNode FRangeAnchor = nullptr;
    PLazyNode FCheckNode = nullptr;
    TCheckState FPendingCheckState = TCheckState::csUncheckedNormal;
    int FCheckPropagationCount = 0;
    // While a bulk check runs: the children's counts of the tri-state parents recounted so far,
    // kept up to date as children change. Forgetting a parent (nil: all) makes the next recount
    // count again.
    struct TCheckCounts;
    TCheckCounts* FCheckCounts = nullptr;
    uint64_t FCheckCountVisits = 0;
    void ForgetCheckCounts(PLazyNode Parent);
    // The selection: addresses ascending, the first FSelectionCount entries valid (Part of the
    // selection's own file); marks in the low bit wait for PackNodeArray.
    TNodeArray FSelection;
    int FSelectionCount = 0;
    bool FSelectionLocked = false;
    TNodeArray FTempNodeCache;
    uint32_t FTempNodeCount = 0;
    // The nodes of the record being read that were saved selected, in tree order. They are selected
    // (or not) once the record is whole; until then a node is marked selected only while it is in
    // the selection, as everywhere else.
    TNodeArray FStreamSelected;
    // Set while a paste or drop brings nodes in: the nodes its records bring selected are gathered
    // there (a watched list) and join the selection together once the last has arrived. One at a
    // time, each shifted the selected nodes above it: a paste of many cost their square.
    TNodeArray* FArrivingSelected = nullptr;
    // Selects the gathered nodes still there that are not selected yet, in one merge. False when a
    // handler freed the tree.
    [[nodiscard]] bool SelectArrived(const TNodeArray& Nodes);
    // The chunks of the record being read that ReadChunk takes, in stream order: their node, type,
    // size and where their content begins.
    struct TStreamChunk {
        PLazyNode Node;
        int Type;
        int Size;
        int64_t Position;
    };
    std::vector<TStreamChunk> FStreamChunks;
    // The node connected last and whether its siblings were then all hidden (or it had none): a
    // record read into it settles its parent's hidden-children flag without walking the siblings.
    // Only compared, never followed.
    PLazyNode FConnectedNode = nullptr;
    bool FConnectedSiblingsHidden = false;
    PLazyNode FSingletonNodeArray[1] = {nullptr};
    PLazyNode FLastVCLDragTarget = nullptr;
    // The nodes being dragged out of this tree, only while the drag runs (or the cut ones while a
    // paste moves them), in tree order. A node deleted meanwhile leaves a gap (nil), found through
    // the index: every node freed during a drag is looked up, so a scan of the array would make a
    // drag's deletions quadratic.
    TNodeArray FDragSelection;
    std::unordered_map<PLazyNode, size_t> FDragSelectionIndex;
    void SetDragSelection(TNodeArray Nodes);
    // The dragged nodes still in the tree.
    TNodeArray LiveDragSelection() const;
    PLazyNode FLastSearchNode = nullptr;
    int FLastSelectionLevel = -1;
    uint32_t FOperationCount = 0;
    uint64_t FSuppressedErrors = 0;
    bool FOperationCanceled = false;
    bool FDestroying = false;
    // Walks that hold nodes they have still to visit refuse, from the handlers they call, what
    // would free or relink those nodes under them: no node is deleted or moved while a node is
    // initialised or siblings are compared, no structure changes at all while a node is freed or
    // its data streamed, and no child joins a sibling list that is being sorted.
    uint32_t FDeletionLock = 0;
    // Raised while the selection handlers run: the selection is half changed then (entries marked
    // for removal, additions not all told yet), so changing the selection again is refused like a
    // deletion.
    uint32_t FSelectionLock = 0;
    void CheckSelectionChangeAllowed() const {
        lazytree::Assert(FSelectionLock == 0, "Changing the selection while it is being changed corrupts it.");
    }
    uint32_t FStructureLock = 0;
    std::vector<PLazyNode> FSortingParents;
    // Pointers to nodes that a caller keeps across handlers that may delete them: a pointer whose
    // node goes is set to nil (TNodeWatch).
    std::vector<PLazyNode*> FWatchedNodes;
    // Lists of nodes a walk has still to visit across handlers (TNodeListWatch): an entry whose node
    // goes is set to nil, found through an index made when the first node goes while it is watched.
    struct TWatchedNodeList {
        TNodeArray* nodes;
        std::unordered_map<PLazyNode, size_t> index;
        size_t indexed = 0;  // the entries looked at for the index so far
    };
    std::vector<TWatchedNodeList*> FWatchedNodeLists;
    std::shared_ptr<const int> FLifeToken = std::make_shared<const int>(0);
    friend class TNodeWatch;
    friend class TStreamArrivals;
    friend class TNodeListWatch;
    // Nodes an operation finishes on after its handlers ran (the node being toggled): neither they
    // nor their ancestors may be deleted meanwhile; their children may.
    std::vector<PLazyNode> FHeldNodes;
    // Toggles running, counted from their first handler on (the state handler told that one begins
    // runs before the toggle state is set): no cache build starts while one writes the expansion flags.
    int FTogglesRunning = 0;
    bool togglesRunning() const { return FTogglesRunning > 0 || FStates.Contains(TLazyTreeState::tsToggling); }
    // Nodes whose deletion has begun and calls handlers: deleting one again changes nothing,
    // deleting one above them is refused like for a held node.
    std::vector<PLazyNode> FDeletingNodes;
    // While the selected nodes are deleted one by one, the handlers their deletion calls (the focus
    // leaving one) may not delete or move nodes: the ones still waiting would be freed under the
    // loop. Only the node the loop deletes now (and its children) may go.
    bool FDeletingSelection = false;
    PLazyNode FSelectedNodeGoing = nullptr;
    // Deletes Nodes (in tree order, none below another) as the selected nodes are deleted: the last
    // first, in one update, the handlers refused deletions and moves.
    // False when a handler freed the tree on the way (then none of it is touched again).
    [[nodiscard]] bool DeleteSortedNodes(const TNodeArray& Nodes);
    // DeleteNode for the tree's own steps: false when a handler it reached freed the tree.
    [[nodiscard]] bool InternalDeleteNode(PLazyNode Node, bool Reindex, bool ParentClearing);
    void CheckDeletionAllowed() const;
    // Also refuses when a held node is Node (unless only its children go) or lies below it.
    void CheckDeletionAllowed(PLazyNode Node, bool ChildrenOnly) const;
    void CheckAdditionAllowed(PLazyNode Parent) const;
    void CheckSortAllowed(PLazyNode Parent) const;
    uint32_t FTimersStarted = 0;  // bit n: timer n may be running
    int64_t FOffsetX = 0;
    int64_t FOffsetY = 0;
    uint32_t FIndent = 18;
    int FMargin = 4;
    int FTextMargin = 4;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    TLTNodeAlignment FNodeAlignment = TLTNodeAlignment::naProportional;
    int FSelectionCurveRadius = 0;
    TLTLineMode FLineMode = TLTLineMode::lmNormal;
    QString FEmptyListMessage;
    uint32_t FAnimationDuration = 200;
    TLTColors FColors{this};
    plat::TColor FColor = plat::clWindow;
    plat::TFont FFont;

private:
    // Position cache and the worker thread's hand-back queue.
    friend class lazytree::TWorkerThread;
    std::vector<TCacheEntry> FPositionCache;
    // TotalHeight of the nodes whose sum passed the record's field (marked kTallTotal there).
    std::unordered_map<const TLazyNode*, int64_t> FTallTotals;
    int64_t TallTotalOf(const TLazyNode* Node) const;
    // Runs the hand-backs of a build that ended already (not from inside one of them); false when a
    // handler there freed the tree.
    [[nodiscard]] bool RunEndedHandBacks();
    // Whether a cache build is wanted or runs: not while a cache is in use that no change wants
    // rebuilt (the hand-backs of a build that ended already run first).
    bool CacheBuildWanted() const {
        return !FStates.Contains(TLazyTreeState::tsUseCache) || FStates.Contains(TLazyTreeState::tsValidationNeeded) ||
               FStates.Contains(TLazyTreeState::tsValidating);
    }
    uint32_t FStartIndex = 0;
    // Counts the changes of tsUseCache: what was found from one valid cache stays valid for the same
    // count.
    uint64_t FCacheGeneration = 0;
    // The node GetNodeAt found last through the cache, with its top: the rows a scroll shows next
    // lie mostly just below it, nearer than the cache entry before them.
    struct {
        PLazyNode Node = nullptr;
        int64_t Top = 0;
        uint64_t Generation = 0;
    } FLastNodeAt;
    // tsStopValidation as the worker reads it.
    std::atomic<bool> FStopValidation{false};
    // Handed to the worker and not taken back yet (user-interface thread only).
    bool FWorkerListed = false;
    // A call the worker handed back runs now.
    bool FRunningWorkerCall = false;
    // A call the worker waits for runs now: the worker is not walking the rows meanwhile. (It may walk
    // them while any other call it handed back runs.)
    uint32_t FInWaitedCall = 0;
    std::atomic<uint32_t> FWorkerQueued{0};
    std::mutex FWorkerQueueLock;
    struct TWorkerCall {
        std::function<void()> Run;
        bool Waited;  // the worker waits for it
    };
    std::deque<TWorkerCall> FWorkerQueue;
    // A build asked for inside a call the worker handed back, made when that call ends: listed at
    // once, the tree could be walked again while the call still changes what the walk reads.
    bool FValidationAfterWorkerCall = false;
    // A stop waits for the worker to let go of the tree (the hand-backs it runs meanwhile may ask for
    // a build).
    uint32_t FStoppingBuild = 0;
    // The worker waits for a call it queued; it runs when the user-interface thread drains the queue.
    // False when the call freed the tree: the worker touches nothing of it then.
    [[nodiscard]] bool RunOnUiThread(const std::function<void()>& Call);
    // Hands a call to the user-interface thread (worker thread side) and wakes it.
    void QueueCall(std::function<void()> Call, bool Waited = false);
    // ProcessWorkerQueue, or with WaitedOnly only the calls the worker waits for, in their order: a stop
    // made inside another hand-back lets the worker go on without running the hand-backs queued after
    // that one ahead of their turn.
    bool RunWorkerCalls(bool WaitedOnly);
    void QueueStateChange(TLazyTreeStates Enter, TLazyTreeStates Leave);
    // The walks' own steps give their node in R and answer whether the walk may go on: false when a
    // handler a node's initialisation reached freed the tree (or deleted the node the step stood on),
    // and R is left as it was. The public walks give nil for that.
    [[nodiscard]] bool NextVisibleSiblingUp(PLazyNode S, bool Init, PLazyNode& R);
    // The nearest preceding sibling with vsVisible; nil when none.
    [[nodiscard]] bool PreviousVisibleSiblingOf(PLazyNode Node, bool Init, PLazyNode& R);
    // The last child with vsVisible of an expanded node (the root counts as expanded); nil when none.
    [[nodiscard]] bool LastShownChild(PLazyNode Node, bool Init, PLazyNode& R);
    [[nodiscard]] bool LastVisibleImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered, bool Init,
                                       PLazyNode& R);
    [[nodiscard]] bool FirstVisibleImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool IncludeFiltered, bool Init,
                                        PLazyNode& R);
    [[nodiscard]] bool NextVisibleImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R);
    [[nodiscard]] bool FirstChildOf(PLazyNode Node, PLazyNode& R);
    [[nodiscard]] bool LastChildOf(PLazyNode Node, PLazyNode& R);
    // The child at one end of a node's list (`End` names which), initialised with its parent.
    [[nodiscard]] bool ChildAtEnd(PLazyNode Node, PLazyNode TLazyNode::*End, PLazyNode& R);
    [[nodiscard]] bool NextSiblingOf(PLazyNode Node, PLazyNode& R);
    [[nodiscard]] bool PreviousSiblingOf(PLazyNode Node, PLazyNode& R);
    // The next (previous) sibling shown, and not filtered unless asked.
    [[nodiscard]] bool ShownSiblingAfter(PLazyNode Node, bool IncludeFiltered, PLazyNode& R);
    [[nodiscard]] bool ShownSiblingBefore(PLazyNode Node, bool IncludeFiltered, PLazyNode& R);
    [[nodiscard]] bool NodeAtPosition(int64_t Y, int64_t& NodeTop, PLazyNode& R);
    // FullyVisible, answered without the climb for the node this thread's last visible walk step
    // returned while no change of shape came since. Epoch: the shape count read before the answer.
    bool ShownForWalk(PLazyNode Node, uint64_t& Epoch) const;
    // What a full expand or collapse learnt of the node it toggles next, as of a shape count
    // (user-interface thread only): fully visible (no blocker), or kept out of sight by Blocker (the
    // node itself hidden, or an ancestor collapsed or hidden). A node seen fully visible stays so
    // while the count stays; one kept out of sight while its blocker still blocks (a handler may
    // open or show it without a change of shape).
    struct TToggleHint {
        PLazyNode node = nullptr;
        uint64_t epoch = 0;
        PLazyNode blocker = nullptr;
    };
    TToggleHint FToggleHint;
    void HintToggle(PLazyNode Node, PLazyNode Blocker, uint64_t Epoch) { FToggleHint = {Node, Epoch, Blocker}; }
    // Whether Blocker still keeps Node out of sight (Node nil: any node below Blocker).
    static bool Blocks(PLazyNode Blocker, PLazyNode Node) {
        return !Blocker->States.Contains(TLazyNodeState::vsVisible) ||
               (Blocker != Node && !Blocker->States.Contains(TLazyNodeState::vsExpanded));
    }
    // The nearest node at or above Node that keeps it out of sight; nil when it is fully visible.
    PLazyNode BlockerOf(PLazyNode Node) const {
        if (Node == FRoot) return nullptr;
        if (!Node->States.Contains(TLazyNodeState::vsVisible)) return Node;
        for (PLazyNode p = Node->Parent; p != FRoot; p = p->Parent) {
            ++lazytree::tAncestorSteps;
            if (!p->States.Contains(TLazyNodeState::vsExpanded) || !p->States.Contains(TLazyNodeState::vsVisible))
                return p;
        }
        return nullptr;
    }
    // FullyVisible for the toggled node: the hint while it holds, else the climb.
    bool ShownForToggle(PLazyNode Node) const {
        if (FToggleHint.node == Node && FToggleHint.epoch == ShapeEpoch()) {
            if (!FToggleHint.blocker) return true;
            if (Blocks(FToggleHint.blocker, Node)) return false;
        }
        return FullyVisible(Node);
    }
    // Node, returned by a walk step that started from a fully visible place read at Epoch, is fully
    // visible too, unless a change came since.
    void RememberShown(PLazyNode Node, uint64_t Epoch) const;
    [[nodiscard]] bool PreviousVisibleImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R);
    // Where a node out of sight stands in display order: the collapsed node it lies in, or the
    // hidden node below an open one that holds it (PassSubtree: its own subtree is not entered).
    PLazyNode OutOfSightPlace(PLazyNode Node, bool& PassSubtree) const;
    // The level of To, a node near From (at Level) in tree order: found by climbing from both
    // until one meets the other's parent, so the cost is the levels between them, not the depth.
    uint32_t LevelNear(PLazyNode From, uint32_t Level, PLazyNode To) const;
    [[nodiscard]] bool NextImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R);
    [[nodiscard]] bool PreviousImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R);
    [[nodiscard]] bool LastImpl(PLazyNode Node, bool ConsiderChildrenAbove, bool Init, PLazyNode& R);
    // The first node after (before) Node that Accept takes, found without initialising; the callers
    // initialise it.
    template <typename Pred>
    [[nodiscard]] bool SearchForward(PLazyNode Node, bool ConsiderChildrenAbove, Pred Accept, PLazyNode& R);
    template <typename Pred>
    [[nodiscard]] bool SearchBackward(PLazyNode Node, bool ConsiderChildrenAbove, Pred Accept, PLazyNode& R);
    bool ChildrenAboveOrder(bool ConsiderChildrenAbove) const {
        return ConsiderChildrenAbove && FOptions->PaintOptions().Contains(TLTPaintOption::toChildrenAbove);
    }
    // False when the children handler freed the tree: the walks give no node then.
    [[nodiscard]] bool EnsureChildren(PLazyNode Node);
    // False when a comparison handler freed the tree.
    [[nodiscard]] bool SortChildren(PLazyNode Node, TColumnIndex Column, TSortDirection Direction);
    // Grows Node's children to NewChildCount with fresh nodes at the end: links, counts and
    // heights, nothing announced; the first new node is handed back in FirstNew. Under variable
    // heights the new nodes are measured, which runs their init and measure handlers: false when
    // one of them freed the tree, deleted Node, or deleted or moved away the node being measured
    // (nothing of what went is touched again, FirstNew included).
    [[nodiscard]] bool AppendChildren(PLazyNode Node, uint32_t NewChildCount, PLazyNode& FirstNew);
    // The first node of a layout, or one with C++ user data to construct.
    PLazyNode MakeNodeWithLayout();
    // A zeroed block as a fresh node: one row of the default height, visible.
    PLazyNode InitNewNode(void* Block) const {
        auto* node = static_cast<PLazyNode>(Block);
        node->TotalCount = 1;
        node->NodeHeight = static_cast<uint16_t>(FDefaultNodeHeight);
        node->TotalHeight = FDefaultNodeHeight;  // below kTallTotal: a block taken again has no full sum
        node->States = {TLazyNodeState::vsVisible};
        node->Align = 50;
        return node;
    }
    // Marks the tree of Node as holding an interface reference.
    static void NoteInterfaceData(PLazyNode Node);
    // Frees every node at once, with the states and announcements of freeing them one by one;
    // false when some node needs a step of its own.
    [[nodiscard]] bool ReleaseAllNodes();
    // Deletes the children of Node, the whole subtree below it, without recursing.
    std::exception_ptr DeleteSubtreeBelow(PLazyNode Node);
    void FlushStructureChange(PLazyNode Node, TChangeReason Reason);
    [[nodiscard]] bool ReinitSubtree(PLazyNode Node, bool Recursive, bool IncludeNode);
    void ValidateSubtree(PLazyNode Node, bool IncludeNode, bool Recursive);
};


// What an enumeration walks over.
enum class TLZLazyNodeEnumerationMode : uint8_t {
    vneAll,
    vneChecked,
    vneChild,
    vneCutCopy,
    vneInitialized,
    vneLeaf,
    vneLevel,
    vneNoInit,
    vneSelected,
    vneVisible,
    vneVisibleChild,
    vneVisibleNoInitChild,
    vneVisibleNoInit
};

struct TLTLazyNodeEnumeration;
// Steps through an enumeration, which must outlive it.
struct TLTLazyNodeEnumerator {
    PLazyNode FNode = nullptr;
    bool FCanModeNext = true;
    TLTLazyNodeEnumeration* FEnumeration = nullptr;
    bool MoveNext();
    PLazyNode Current() const { return FNode; }
};

// A walk over the tree by criterion, usable in a range loop.
struct TLTLazyNodeEnumeration {
    TLZLazyNodeEnumerationMode FMode = TLZLazyNodeEnumerationMode::vneAll;
    TLazyTreeCore* FTree = nullptr;
    bool FConsiderChildrenAbove = false;
    PLazyNode FNode = nullptr;
    uint32_t FNodeLevel = 0;
    TCheckState FState = TCheckState::csCheckedNormal;
    bool FIncludeFiltered = false;

    TLTLazyNodeEnumerator GetEnumerator() { return TLTLazyNodeEnumerator{nullptr, true, this}; }
    // The node after Node (nil: the first one).
    PLazyNode GetNextNode(PLazyNode Node);

    struct Iterator {
        TLTLazyNodeEnumerator e;
        PLazyNode operator*() const { return e.Current(); }
        Iterator& operator++() {
            // untouched after: a step that freed the tree ended the walk, read from the enumerator alone
            e.MoveNext();
            return *this;
        }
        bool operator!=(std::nullptr_t) const { return e.FCanModeNext; }
    };
    Iterator begin() {
        Iterator it{GetEnumerator()};
        // untouched after: a step that freed the tree ended the walk, read from the enumerator alone
        it.e.MoveNext();
        return it;
    }
    std::nullptr_t end() { return nullptr; }
};

// Keeps Node nil once its node is deleted, for the scope: code that calls a handler allowed to
// delete the node it is told about looks at the pointer again afterwards.
class TNodeWatch {
public:
    TNodeWatch(TLazyTreeCore& Tree, PLazyNode& Node) : tree_(&Tree), alive_(Tree.LifeToken()) {
        tree_->FWatchedNodes.push_back(&Node);
    }
    // A handler in the scope may have freed the tree itself.
    ~TNodeWatch() {
        if (tree_ && !alive_.expired()) tree_->FWatchedNodes.pop_back();
    }
    TNodeWatch(const TNodeWatch&) = delete;
    TNodeWatch& operator=(const TNodeWatch&) = delete;
    // The tree itself went (a handler freed it): there is nothing left to unregister from.
    void TreeGone() { tree_ = nullptr; }

private:
    TLazyTreeCore* tree_;
    std::weak_ptr<const void> alive_;
};

// Keeps the entries of Nodes that were freed nil for the scope: a walk that takes the nodes it is to
// visit first (a handler it calls may re-sort, move or free them) steps over the ones gone. Nodes
// added to the list inside the scope are watched as well.
class TNodeListWatch {
public:
    TNodeListWatch(TLazyTreeCore& Tree, TNodeArray& Nodes)
        : tree_(&Tree), alive_(Tree.LifeToken()), list_{&Nodes, {}, 0} {
        tree_->FWatchedNodeLists.push_back(&list_);
    }
    // A handler in the scope may have freed the tree itself.
    ~TNodeListWatch() {
        if (!alive_.expired()) std::erase(tree_->FWatchedNodeLists, &list_);
    }
    TNodeListWatch(const TNodeListWatch&) = delete;
    TNodeListWatch& operator=(const TNodeListWatch&) = delete;

private:
    TLazyTreeCore* tree_;
    std::weak_ptr<const void> alive_;
    TLazyTreeCore::TWatchedNodeList list_;
};

// Raises a count for a scope (an update count, a lock) and lowers it again, also when an exception
// passes.
class TUpdateCountGuard {
public:
    explicit TUpdateCountGuard(uint32_t& count) : count_(count) { ++count_; }
    // A count of `owner`, which a handler called in the scope may free: then nothing is counted back.
    TUpdateCountGuard(uint32_t& count, plat::TWatch owner) : count_(count), owner_(std::move(owner)) { ++count_; }
    ~TUpdateCountGuard() {
        if (owner_.alive()) --count_;
    }
    TUpdateCountGuard(const TUpdateCountGuard&) = delete;
    TUpdateCountGuard& operator=(const TUpdateCountGuard&) = delete;

private:
    uint32_t& count_;
    plat::TWatch owner_;

};

#if CONF_CALLOUT_INJECTION
// The injecting road's hold on a node a call out names in hand (treeview/LazyTreesInjection.cpp).
std::unique_ptr<plat::injection::THeld> injectionHeld(TLazyNode* Node);
#endif
