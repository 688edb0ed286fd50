// The tree's frame: construction and destruction, dispatchers, tree states, timers, long operations,
// the plain properties, copying settings and the font scaling check.
#include "treeview/LazyTreesCore.h"
#include "platform/CallOut.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "platform/Numbers.h"
#include "treeview/LazyTrees.WorkerThread.h"

using enum TLazyTreeState;

TLazyTreeCore::TLazyTreeCore() {
    lazytree::InitializeTreeGlobals();
    FFont.OnChange = [this] { (void)FontChanged(); };  // the font change's last step
    FOptions = std::make_unique<TCustomLazyTreeOptions>(this);
    InitRootNode(0);
    lazytree::AcquireWorkerThread();
}

TLazyTreeCore::~TLazyTreeCore() {
    // Another tree may be made at this address.
    ShapeChanged();
    try {
        // untouched after: the tree is going already, no handler can free it again
        DestroyNodes();
    } catch (...) {
        // A handler that raises while the tree goes cannot stop it; the blocks go with the slabs.
    }
    try {
        // untouched after: the tree is going already, no handler can free it again
        lazytree::ReleaseWorkerThread(this);
    } catch (...) {
        // A state-change handler that raises cannot keep the tree alive.
    }
    std::free(FRoot);
}

void TLazyTreeCore::SetHost(ILazyTreeHost* Host) {
    if (Host == FHost) return;
    // The worker reaches the window through the host: it must not be building while it changes.
    if (!InterruptValidation()) return;
    FHost = Host;
}

void TLazyTreeCore::DestroyNodes() {
    if (FDestroying) return;
    FDestroying = true;
    // Every step runs whatever a handler of the one before raised; the first exception is raised at
    // the end.
    std::exception_ptr error;
    auto step = [&](auto&& Call) {
        try {
            Call();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    };
    // untouched after: the tree is going already, no handler can free it again
    step([&] { (void)InterruptValidation(); });
    // Clear must work on a read-only tree that goes.
    FOptions->FMiscOptions -= TLTMiscOption::toReadOnly;
    step([&] { CancelEditNode(); });
    step([&] { Clear(); });
    // A handler broke the clearing off before the nodes went: they go without its bracket, whose
    // handlers raise.
    if (FRoot->ChildCount > 0) step([&] { DeleteChildren(FRoot, true); });
    if (error) std::rethrow_exception(error);
}

// ---- Dispatchers ----

bool TLazyTreeCore::DoInitNode(PLazyNode Parent, PLazyNode Node, TLazyNodeInitStates& InitStates) {
    return plat::callOut(this, OnInitNode, this, Parent, Node, InitStates);
}

bool TLazyTreeCore::DoInitChildren(PLazyNode Node, uint32_t& ChildCount) {
    if (!OnInitChildren) return false;
    if (!plat::callOut(this, OnInitChildren, this, Node, ChildCount)) return false;
    return true;
}

void TLazyTreeCore::DoGetNodeDataSize(int& Size) {
    Size = 4;
    if (!plat::callOut(this, OnGetNodeDataSize, this, Size)) return;
}

void TLazyTreeCore::DoStructureChange(PLazyNode Node, TChangeReason Reason) {
    StopTimer(6);
    // Settled before the handler runs: a change the handler makes is pending anew and announced in
    // its turn, not swallowed by this one.
    if (!DoStateChange({}, {tsStructureChangePending})) return;
    FLastStructureChangeNode = nullptr;
    FLastStructureChangeReason = TChangeReason::crIgnore;
    if (!plat::callOut(this, OnStructureChange, this, Node, Reason)) return;
}

void TLazyTreeCore::DoUpdating(TLTUpdateState State) {
    if (!plat::callOut(this, OnUpdating, this, State)) return;
}

bool TLazyTreeCore::DoResetNode(PLazyNode Node) {
    return plat::callOut(this, OnResetNode, this, Node);
}

bool TLazyTreeCore::DoNodeMoving(PLazyNode Node, PLazyNode NewParent) {
    bool allowed = true;
    if (!plat::callOut(this, OnNodeMoving, this, Node, NewParent, allowed)) return false;
    return allowed;
}

void TLazyTreeCore::DoNodeMoved(PLazyNode Node) {
    if (!plat::callOut(this, OnNodeMoved, this, Node)) return;
}

bool TLazyTreeCore::DoNodeCopying(PLazyNode Node, PLazyNode NewParent) {
    bool allowed = true;
    if (!plat::callOut(this, OnNodeCopying, this, Node, NewParent, allowed)) return false;
    return allowed;
}

void TLazyTreeCore::DoNodeCopied(PLazyNode Node) {
    if (!plat::callOut(this, OnNodeCopied, this, Node)) return;
}

bool TLazyTreeCore::DoMeasureItem(TCanvas* TargetCanvas, PLazyNode Node, int& NodeHeight) {
    if (!InitIfNeeded(Node)) return false;
    return plat::callOut(this, OnMeasureItem, this, TargetCanvas, Node, NodeHeight);
}

void TLazyTreeCore::DoStartOperation(TLTOperationKind OperationKind) {
    if (!plat::callOut(this, OnStartOperation, this, OperationKind)) return;
}

void TLazyTreeCore::DoEndOperation(TLTOperationKind OperationKind) {
    if (!plat::callOut(this, OnEndOperation, this, OperationKind)) return;
}

void TLazyTreeCore::DoChange(PLazyNode Node) {
    StopTimer(5);
    // As above: a selection the handler changes is announced in turn.
    if (!DoStateChange({}, {tsChangePending})) return;
    FLastChangedNode = nullptr;
    if (!plat::callOut(this, OnChange, this, Node)) return;
}

// ---- Tree states ----

TLazyTreeStates lazytree::StatesFromWorkerMask(uint32_t Mask) {
    TLazyTreeStates states;
    if (Mask & 1) states += tsStopValidation;
    if (Mask & 2) states += tsUseCache;
    if (Mask & 4) states += tsValidating;
    if (Mask & 8) states += tsValidationNeeded;
    return states;
}

bool TLazyTreeCore::DoStateChange(TLazyTreeStates Enter, TLazyTreeStates Leave) {
    const TLazyTreeStates actual = (Enter - FStates) + (FStates * Leave);
    if (OnStateChange && !actual.Empty() && !plat::callOut(this, OnStateChange, this, Enter, Leave)) return false;
    FStates = (FStates + Enter) - Leave;
    if (actual.Contains(tsUseCache)) ++FCacheGeneration;
    if (Enter.Contains(tsStopValidation) || Leave.Contains(tsStopValidation))
        FStopValidation.store(FStates.Contains(tsStopValidation));
    return true;
}

bool TLazyTreeCore::RecordPendingChange(bool IsStructureChange, PLazyNode Node, TChangeReason Reason) {
    const TLazyTreeState pending = IsStructureChange ? tsStructureChangePending : tsChangePending;
    if (FStates.Contains(pending)) {
        StopTimer(IsStructureChange ? 6 : 5);
    } else {
        const TNodeWatch watch(*this, Node);
        if (!DoStateChange({pending})) return false;
    }
    if (IsStructureChange) {
        FLastStructureChangeNode = Node;
        if (FLastStructureChangeReason == TChangeReason::crIgnore)
            FLastStructureChangeReason = Reason;
        else if (Reason != TChangeReason::crIgnore)
            FLastStructureChangeReason = TChangeReason::crAccumulated;
    } else {
        FLastChangedNode = Node;
    }
    return true;
}

// ---- Timers ----

void TLazyTreeCore::StartTimer(int Id, int64_t IntervalMs) {
    if (!HasWindow()) return;
    FHost->StartTimer(Id, int(std::clamp<int64_t>(IntervalMs, 0, INT_MAX)));
    FTimersStarted |= 1u << Id;
}

void TLazyTreeCore::StopStartedTimer(int Id) {
    FTimersStarted &= ~(1u << Id);
    if (HasWindow()) FHost->StopTimer(Id);
}

void TLazyTreeCore::TimerExpired(int Id) {
    switch (Id) {
        case 5:  // delayed OnChange
            StopTimer(5);
            if (FStates.Contains(tsChangePending)) DoChange(FLastChangedNode);
            break;
        case 6:  // delayed OnStructureChange
            if (FStates.Contains(tsStructureChangePending))
                DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
            else
                StopTimer(6);
            break;
        case 7:  // incremental-search timeout
            if (!DoStateChange({}, {tsIncrementalSearching})) return;
            StopTimer(7);
            SearchBuffer.clear();
            FLastSearchNode = nullptr;
            break;
        case 8:  // theme change settled
            StopTimer(8);
            if (FHost) FHost->RecreateWindow();
            break;
        default:
            // 1, 2 and 4 belong to drag-and-drop, editing and auto-scrolling; 3 is the header's.
            break;
    }
}

// ---- Long operations ----

bool TLazyTreeCore::StartOperation(TLTOperationKind OperationKind) {
    ++FOperationCount;
    const plat::TWatch self(this);
    bool stays = true;
    try {
        stays = plat::runOut(self, [&] { DoStartOperation(OperationKind); });
    } catch (...) {
        // The operation does not run, and no EndOperation will come for it.
        if (self.alive()) --FOperationCount;
        throw;
    }
    if (!stays) return false;
    if (FOperationCount == 1) FOperationCanceled = false;
    return true;
}

bool TLazyTreeCore::EndOperation(TLTOperationKind OperationKind) {
    lazytree::Assert(FOperationCount > 0, "EndOperation must not be called when no operation in progress.");
    --FOperationCount;
    return plat::runOut(this, [&] { DoEndOperation(OperationKind); });
}

void TLazyTreeCore::CancelOperation() {
    if (FOperationCount > 0) FOperationCanceled = true;
}

// ---- Host services ----

plat::TRect TLazyTreeCore::InvalidateNode(PLazyNode) {
    // Until rows have positions, a node's repaint is the whole client area.
    if (FUpdateCount != 0 || !HasWindow()) return {-1, -1, -1, -1};
    Invalidate();
    const QSize client = FHost->ClientSize();
    return {0, 0, client.width(), client.height()};
}

void TLazyTreeCore::Invalidate() {
    if (HasWindow()) FHost->Invalidate();
}

void TLazyTreeCore::InvalidateFrame() {
    if (HasWindow()) FHost->InvalidateFrame();
}

bool TLazyTreeCore::UpdateScrollBars(bool) {
    if (FUpdateCount == 0 && HasWindow()) FHost->UpdateScrollRange(FRangeX, RangeY());
    return true;
}

// ---- Appearance ----

void TLazyTreeCore::ColorsChanged(int Index, bool Repaint) {
    if (!HasWindow()) return;
    // The picture handlers may free the tree.
    if ((Index == TLTColors::TreeLineColorIndex || Index == -1) &&
        !plat::runOut(plat::TWatch(this), [this] { BuildButtonBitmaps(); }))
        return;
    if (!Repaint) return;
    if (Index == TLTColors::BorderColorIndex || Index == -1) InvalidateFrame();
    if (Index != TLTColors::BorderColorIndex) Invalidate();
}

void TLazyTreeCore::SetColor(plat::TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    if (!plat::runOut(plat::TWatch(this), [this] { BuildButtonBitmaps(); })) return;
    Invalidate();
}

bool TLazyTreeCore::FontChanged() {
    // The rows taller for the font tell the bars and the scroll, whose handlers may free the tree.
    const plat::TWatch self(this);
    AutoScaleCheck();
    if (!self.alive()) return false;
    if (!plat::runOut(self, [this] { BuildButtonBitmaps(); })) return false;
    Invalidate();
    return true;
}

void TLazyTreeCore::SystemColorsChanged() {
    Invalidate();
}

// ---- Properties ----

void TLazyTreeCore::SetBottomSpace(int Value) {
    if (Value == FBottomSpace) return;
    FBottomSpace = Value;
    UpdateScrollBars(true);
}

void TLazyTreeCore::SetIndent(uint32_t Value) {
    if (Value == FIndent) return;
    FIndent = Value;
    // The bars' handlers may free the tree: nothing is repainted then.
    if (FUpdateCount == 0 && HasWindow() && ScrollBarsUpdated(true)) Invalidate();
}

void TLazyTreeCore::SetMargin(int Value) {
    if (Value == FMargin) return;
    FMargin = Value;
    Invalidate();
}

void TLazyTreeCore::SetTextMargin(int Value) {
    if (Value == FTextMargin) return;
    FTextMargin = Value;
    Invalidate();
}

void TLazyTreeCore::SetAlignment(TAlignment Value) {
    if (Value == FAlignment) return;
    FAlignment = Value;
    Invalidate();
}

void TLazyTreeCore::SetNodeAlignment(TLTNodeAlignment Value) {
    if (Value == FNodeAlignment) return;
    FNodeAlignment = Value;
    Invalidate();
}

void TLazyTreeCore::SetSelectionCurveRadius(int Value) {
    if (Value == FSelectionCurveRadius) return;
    FSelectionCurveRadius = Value;
    Invalidate();
}

void TLazyTreeCore::SetLineMode(TLTLineMode Value) {
    if (Value == FLineMode) return;
    FLineMode = Value;
    Invalidate();
}

void TLazyTreeCore::SetEmptyListMessage(const QString& Value) {
    if (Value == FEmptyListMessage) return;
    FEmptyListMessage = Value;
    Invalidate();
}

void TLazyTreeCore::SetAnimationDuration(uint32_t Value) {
    FAnimationDuration = Value;
    TLTAnimationOptions options = FOptions->AnimationOptions();
    if (Value == 0)
        options -= TLTAnimationOption::toAnimatedToggle;
    else
        options += TLTAnimationOption::toAnimatedToggle;
    FOptions->SetAnimationOptions(options);
}

void TLazyTreeCore::Assign(const TLazyTreeCore& Source) {
    if (ReadOnly())
        throw std::logic_error(std::string("Cannot assign a ") + Source.ClassName() + " to a " + ClassName() + ".");
    // The steps tell handlers (the colours', the font's, the bars', the options', the nodes') that
    // may free this tree or the source: the copy ends there.
    const plat::TWatch both(this, &Source);
    if (!plat::runOut(both, [&] { SetColor(Source.FColor); })) return;
    if (!plat::runOut(both, [&] { SetColors(Source.FColors); })) return;
    if (!plat::runOut(both, [&] { FFont.Assign(Source.FFont); })) return;
    AutoScrollDelay = Source.AutoScrollDelay;
    AutoScrollInterval = Source.AutoScrollInterval;
    SetChangeDelay(Source.FChangeDelay);
    CheckImageKind = Source.CheckImageKind;
    if (!plat::runOut(both, [&] { SetDefaultNodeHeight(Source.FDefaultNodeHeight); })) return;
    DefaultPasteMode = Source.DefaultPasteMode;
    DragImageKind = Source.DragImageKind;
    HintAnimation = Source.HintAnimation;
    HintMode = Source.HintMode;
    HotCursor = Source.HotCursor;
    if (!plat::runOut(both, [&] { SetIndent(Source.FIndent); })) return;
    SetMargin(Source.FMargin);
    SetNodeAlignment(Source.FNodeAlignment);
    if (!plat::runOut(both, [&] { ChangeNodeLayout(Source.FNodeDataSize, Source.FDataType); })) return;
    if (!plat::runOut(both, [&] { SetTreeOptions(*Source.FOptions); })) return;
    if (!plat::runOut(both, [&] { SetRootNodeCount(Source.FRoot->ChildCount); })) return;
    SetSelectionCurveRadius(Source.FSelectionCurveRadius);
    SelectionBlendFactor = Source.SelectionBlendFactor;
    SetEmptyListMessage(Source.FEmptyListMessage);
}

// ---- Scaling ----

void TLazyTreeCore::AutoScaleCheck() {
    if (!FHost || !FOptions->AutoOptions().Contains(TLTAutoOption::toAutoChangeScale)) return;
    const int height = FHost->TextHeight(QStringLiteral("Tg"));
    if (height > static_cast<int>(FDefaultNodeHeight)) SetDefaultNodeHeight(static_cast<uint32_t>(height));
}

void TLazyTreeCore::ChangeScale(int M, int D) {
    if (M == D || !FOptions->AutoOptions().Contains(TLTAutoOption::toAutoChangeScale)) return;
    // The new height tells the bars and the scroll, whose handlers may free the tree.
    const plat::TWatch self(this);
    SetDefaultNodeHeight(static_cast<uint32_t>(std::max(plat::MulDiv(int32_t(FDefaultNodeHeight), M, D), 0)));
    if (!self.alive()) return;
    SetIndent(static_cast<uint32_t>(std::max(plat::MulDiv(int32_t(FIndent), M, D), 0)));
}
