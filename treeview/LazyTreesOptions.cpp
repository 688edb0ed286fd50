// The option sets and their write side effects; the reading of the old option list.
#include "treeview/LazyTreesOptions.h"
#include "platform/CallOut.h"

#include "treeview/LazyTreesCore.h"

using enum TLTPaintOption;
using enum TLTAutoOption;
using enum TLTSelectionOption;
using enum TLTMiscOption;
using enum TLazyTreeState;

TCustomLazyTreeOptions::TCustomLazyTreeOptions(TLazyTreeCore* AOwner)
    : FOwner(AOwner),
      FPaintOptions{toShowButtons, toShowDropmark, toShowRoot, toShowTreeLines, toThemeAware, toUseBlendedImages},
      FAutoOptions{toAutoDropExpand,       toAutoScrollOnExpand,   toAutoSort,
                   toAutoTristateTracking, toAutoDeleteMovedNodes, toAutoChangeScale},
      FMiscOptions{toAcceptOLEDrop,    toFullRepaintOnResize, toInitOnSave,
                   toToggleOnDblClick, toWheelPanning,        toEditOnClick} {}

void TCustomLazyTreeOptions::SetAnimationOptions(TLTAnimationOptions Value) {
    FAnimationOptions = Value;
}

void TCustomLazyTreeOptions::SetAutoOptions(TLTAutoOptions Value) {
    if (Value == FAutoOptions) return;
    const bool spanChanged = Value.Contains(toAutoSpanColumns) != FAutoOptions.Contains(toAutoSpanColumns);
    FAutoOptions = Value;
    if (spanChanged && FOwner->HasWindow()) FOwner->Invalidate();
}

void TCustomLazyTreeOptions::SetSelectionOptions(TLTSelectionOptions Value) {
    if (Value == FSelectionOptions) return;
    const TLTSelectionOptions added = Value - FSelectionOptions;
    const TLTSelectionOptions removed = FSelectionOptions - Value;
    const bool clear = added.Contains(toMultiSelect) || removed.Contains(toMultiSelect) ||
                       added.Contains(toLevelSelectConstraint) || added.Contains(toSiblingSelectConstraint);
    // A selection handler cannot clear the selection it is changing: the options stay as they are.
    if (clear && FOwner->SelectedCount() > 0 && !FOwner->SelectionLocked()) FOwner->CheckSelectionChangeAllowed();
    FSelectionOptions = Value;
    // The selection and change handlers may free the tree, and these options with it.
    if (clear && !plat::runOut(FOwner, [&] { FOwner->ClearSelection(); })) return;
    if (removed.Contains(toExtendedFocus) && FOwner->FFocusedColumn > 0 && FOwner->HasWindow()) {
        FOwner->FFocusedColumn = FOwner->MainColumn();
        FOwner->Invalidate();
    }
    if (!Value.Contains(toExtendedFocus)) FOwner->FFocusedColumn = FOwner->MainColumn();
}

namespace {
// The worker thread reads the paint and miscellaneous options while it builds the position cache:
// it is stopped before they change, and the cache is built again afterwards.
class CacheBuildPause {
public:
    explicit CacheBuildPause(TLazyTreeCore& tree) : tree_(tree), alive_(&tree) {
        const TLazyTreeStates states = tree.TreeStates();
        wanted_ = states.Contains(TLazyTreeState::tsUseCache) || states.Contains(TLazyTreeState::tsValidationNeeded) ||
                  states.Contains(TLazyTreeState::tsValidating);
        stands_ = tree.InterruptValidation();
    }
    // False when the interrupt's state handler freed the tree (the options with it).
    bool Stands() const { return stands_; }
    ~CacheBuildPause() {
        // A handler reached meanwhile may have freed the tree.
        if (!wanted_ || !alive_.alive() || tree_.UpdateCount() > 0) return;
        try {
            if (!tree_.InvalidateCache()) return;
            tree_.RequestCacheValidation();  // untouched after: the pause's last step
        } catch (...) {
            // A state-change handler that raises leaves the cache unused; the tree stays whole.
        }
    }
    CacheBuildPause(const CacheBuildPause&) = delete;
    CacheBuildPause& operator=(const CacheBuildPause&) = delete;

private:
    TLazyTreeCore& tree_;
    plat::TWatch alive_;
    bool wanted_ = false;
    bool stands_ = true;
};
}  // namespace

void TCustomLazyTreeOptions::SetMiscOptions(TLTMiscOptions Value) {
    if (Value == FMiscOptions) return;
    // The handlers reached below (the bars', the scroll's, the state notices, the initialisations')
    // may free the tree, and these options with it: nothing of either is touched then.
    TLazyTreeCore* owner = FOwner;
    const plat::TWatch alive(owner);
    CacheBuildPause pause(*owner);
    if (!pause.Stands()) return;
    const TLTMiscOptions added = Value - FMiscOptions;
    const TLTMiscOptions removed = FMiscOptions - Value;
    FMiscOptions = Value;
    if (!owner->HasWindow()) return;
    if (added.Contains(toCheckSupport) || removed.Contains(toCheckSupport)) {
        owner->Invalidate();
        // The check pictures come and go before the texts: the rows' widths change, and an open
        // editor moves with its text.
        if (!owner->ScrollBarsUpdated(true) || !plat::runOut(alive, [&] { owner->UpdateEditBounds(); })) return;
    }
    if (removed.Contains(toAcceptOLEDrop) && !plat::runOut(alive, [&] { owner->RegisterDropTarget(false); }))
        return;
    if ((added.Contains(toFullRepaintOnResize) || removed.Contains(toFullRepaintOnResize)) &&
        !plat::runOut(alive, [&] { owner->FHost->RecreateWindow(); }))
        return;
    if (added.Contains(toAcceptOLEDrop) && !plat::runOut(alive, [&] { owner->RegisterDropTarget(true); })) return;
    if (added.Contains(toVariableNodeHeight)) {
        // Every node is initialised again, so that its height gets measured.
        if (!owner->BeginUpdate()) return;
        try {
            if (!owner->ReinitNode(nullptr, true)) return;
        } catch (...) {
            if (alive.alive()) owner->EndUpdate();
            throw;
        }
        owner->EndUpdate();
    }
}

void TCustomLazyTreeOptions::SetPaintOptions(TLTPaintOptions Value) {
    if (Value == FPaintOptions) return;
    // The handlers reached below (the state notices, the pictures', the bars', the scroll's) may free
    // the tree, and these options with it: nothing of either is touched then.
    const plat::TWatch alive(FOwner);
    CacheBuildPause pause(*FOwner);
    if (!pause.Stands()) return;
    if (Value.Contains(toFixedIndent) && !FPaintOptions.Contains(toFixedIndent)) Value += toShowRoot;
    TLazyTreeCore& tree = *FOwner;
    // Filtered nodes take their room again, or give it up: the counts are adjusted in one walk with
    // no handler run between the option's write and the walk's end, so that a node a handler removes
    // is counted by the option it was counted with. The bracket and the interrupt come first.
    const bool filterToggles =
        Value.Contains(toShowFilteredNodes) != FPaintOptions.Contains(toShowFilteredNodes);
    const bool bracket = filterToggles && tree.HasWindow();
    // The update's handlers may free the tree, these options with it.
    if (bracket && !tree.BeginUpdate()) return;
    // A handler run by the bracket may have set the options itself: what changes is read after it.
    TLTPaintOptions added, removed;
    try {
        // The interrupt's state handler may free the tree: its update bracket went with it.
        if (filterToggles && !tree.InterruptValidation()) return;
        added = Value - FPaintOptions;
        removed = FPaintOptions - Value;
        FPaintOptions = Value;
        if (added.Contains(toShowFilteredNodes) || removed.Contains(toShowFilteredNodes)) {
            const bool show = added.Contains(toShowFilteredNodes);
            PLazyNode root = tree.FRoot;
            bool filtered = false;
            for (PLazyNode n = root->FirstChild; n;) {
                if (n->States.Contains(TLazyNodeState::vsFiltered)) {
                    filtered = true;
                    if (tree.FullyVisible(n)) {
                        if (show)
                            ++tree.FVisibleCount;
                        else
                            --tree.FVisibleCount;
                    }
                    tree.AdjustTotalHeight(n, show ? n->NodeHeight : -int64_t(n->NodeHeight), true);
                }
                if (n->FirstChild) {
                    n = n->FirstChild;
                    continue;
                }
                while (n != root && !n->NextSibling) n = n->Parent;
                n = n == root ? nullptr : n->NextSibling;
            }
            // Whether a parent has every child hidden depends on the option too (buttons follow it).
            if (filtered) {
                if (tree.FUpdateCount > 0) {
                    // The state handler may free the tree: its update bracket went with it.
                    if (!tree.DoStateChange({tsUpdateHiddenChildrenNeeded})) return;
                } else
                    tree.UpdateAllChildrenHiddenFlags();
            }
        }
    } catch (...) {
        if (bracket && alive.alive()) tree.EndUpdate();
        throw;
    }
    if (bracket) {
        tree.EndUpdate();
        if (!alive.alive()) return;
    }
    if (!tree.HasWindow()) return;
    // No explorer window theme here: only the platform's theme painter.
    if (added.Contains(toThemeAware) || removed.Contains(toThemeAware) || added.Contains(toUseExplorerTheme) ||
        removed.Contains(toUseExplorerTheme)) {
        if (added.Contains(toThemeAware) && tree.FHost->ThemesEnabled()) {
            if (!tree.DoStateChange({tsUseThemes})) return;
        } else if (removed.Contains(toThemeAware) && !tree.DoStateChange({}, {tsUseThemes})) {
            return;
        }
        if (!plat::runOut(alive, [&tree] { tree.BuildButtonBitmaps(); })) return;
        tree.FHost->InvalidateFrame();
    }
    if (added.Contains(toChildrenAbove) || removed.Contains(toChildrenAbove)) {
        if (!tree.InvalidateCache()) return;
        if (tree.FUpdateCount == 0) {
            if (!plat::runOut(alive, [&tree] { tree.RequestCacheValidation(); })) return;
            tree.Invalidate();
        }
    }
    // The root level's indent widens or narrows every row.
    if ((added.Contains(toShowRoot) || removed.Contains(toShowRoot) || added.Contains(toFixedIndent) ||
         removed.Contains(toFixedIndent)) &&
        !tree.ScrollBarsUpdated(true))
        return;
    // Rows may have moved up, down or sideways: an open editor goes with its node.
    if (!plat::runOut(alive, [&tree] { tree.UpdateEditBounds(); })) return;
    tree.Invalidate();
}

void TCustomLazyTreeOptions::AssignTo(TCustomLazyTreeOptions& Dest) const {
    // Each set tells the destination tree's handlers, which may free it or the tree these options
    // belong to (and the options with it): the copy ends there.
    const plat::TWatch both(Dest.FOwner, FOwner);
    if (!plat::runOut(both, [&] { Dest.SetPaintOptions(FPaintOptions); })) return;
    if (!plat::runOut(both, [&] { Dest.SetAnimationOptions(FAnimationOptions); })) return;
    if (!plat::runOut(both, [&] { Dest.SetAutoOptions(FAutoOptions); })) return;
    if (!plat::runOut(both, [&] { Dest.SetSelectionOptions(FSelectionOptions); })) return;
    Dest.SetMiscOptions(FMiscOptions);
}

TCustomStringTreeOptions::TCustomStringTreeOptions(TLazyTreeCore* AOwner)
    : TCustomLazyTreeOptions(AOwner),
      FStringOptions{TLTStringOption::toSaveCaptions, TLTStringOption::toAutoAcceptEditChange} {}

void TCustomStringTreeOptions::SetStringOptions(TLTStringOptions Value) {
    if (Value == FStringOptions) return;
    const bool staticChanged =
        Value.Contains(TLTStringOption::toShowStaticText) != FStringOptions.Contains(TLTStringOption::toShowStaticText);
    FStringOptions = Value;
    if (staticChanged && FOwner->HasWindow()) FOwner->Invalidate();
}

void TCustomStringTreeOptions::AssignTo(TCustomLazyTreeOptions& Dest) const {
    if (auto* strings = dynamic_cast<TCustomStringTreeOptions*>(&Dest)) strings->SetStringOptions(FStringOptions);
    TCustomLazyTreeOptions::AssignTo(Dest);
}

// ---- The old option list ----

namespace {

enum class OldSet { Paint, Animation, Auto, Selection, Misc };
struct OldOption {
    const char* name;
    OldSet set;
    uint8_t bit;
};
template <typename E>
constexpr uint8_t B(E e) {
    return static_cast<uint8_t>(e);
}

constexpr OldOption kOldOptions[] = {
    {"voAcceptOLEDrop", OldSet::Misc, B(toAcceptOLEDrop)},
    {"voAnimatedToggle", OldSet::Animation, B(TLTAnimationOption::toAnimatedToggle)},
    {"voAutoDropExpand", OldSet::Auto, B(toAutoDropExpand)},
    {"voAutoExpand", OldSet::Auto, B(toAutoExpand)},
    {"voAutoScroll", OldSet::Auto, B(toAutoScroll)},
    {"voAutoSort", OldSet::Auto, B(toAutoSort)},
    {"voAutoSpanColumns", OldSet::Auto, B(toAutoSpanColumns)},
    {"voAutoTristateTracking", OldSet::Auto, B(toAutoTristateTracking)},
    {"voCheckSupport", OldSet::Misc, B(toCheckSupport)},
    {"voDisableDrawSelection", OldSet::Selection, B(toDisableDrawSelection)},
    {"voEditable", OldSet::Misc, B(toEditable)},
    {"voExtendedFocus", OldSet::Selection, B(toExtendedFocus)},
    {"voFullRowSelect", OldSet::Selection, B(toFullRowSelect)},
    {"voGridExtensions", OldSet::Misc, B(toGridExtensions)},
    {"voHideFocusRect", OldSet::Paint, B(toHideFocusRect)},
    {"voHideSelection", OldSet::Paint, B(toHideSelection)},
    {"voHotTrack", OldSet::Paint, B(toHotTrack)},
    {"voInitOnSave", OldSet::Misc, B(toInitOnSave)},
    {"voLevelSelectConstraint", OldSet::Selection, B(toLevelSelectConstraint)},
    {"voMiddleClickSelect", OldSet::Selection, B(toMiddleClickSelect)},
    {"voMultiSelect", OldSet::Selection, B(toMultiSelect)},
    {"voRightClickSelect", OldSet::Selection, B(toRightClickSelect)},
    {"voPopupMode", OldSet::Paint, B(toPopupMode)},
    {"voShowBackground", OldSet::Paint, B(toShowBackground)},
    {"voShowButtons", OldSet::Paint, B(toShowButtons)},
    {"voShowDropmark", OldSet::Paint, B(toShowDropmark)},
    {"voShowHorzGridLines", OldSet::Paint, B(toShowHorzGridLines)},
    {"voShowRoot", OldSet::Paint, B(toShowRoot)},
    {"voShowTreeLines", OldSet::Paint, B(toShowTreeLines)},
    {"voShowVertGridLines", OldSet::Paint, B(toShowVertGridLines)},
    {"voSiblingSelectConstraint", OldSet::Selection, B(toSiblingSelectConstraint)},
    {"voToggleOnDblClick", OldSet::Misc, B(toToggleOnDblClick)},
};

}  // namespace

void ReadOldOptions(TCustomLazyTreeOptions& Options, const QStringList& OldOptionNames) {
    // Each set tells the tree's handlers, which may free it and the options with it: the reading
    // ends there.
    const plat::TWatch alive(Options.Owner());
    const auto set = [&](auto&& Step) { return plat::runOut(alive, Step); };
    if (!set([&] { Options.SetPaintOptions({}); }) || !set([&] { Options.SetAnimationOptions({}); }) ||
        !set([&] { Options.SetAutoOptions({}); }) || !set([&] { Options.SetSelectionOptions({}); }) ||
        !set([&] { Options.SetMiscOptions({}); }))
        return;
    for (const QString& name : OldOptionNames) {
        for (const OldOption& o : kOldOptions) {
            if (name != QLatin1String(o.name)) continue;
            bool stands = true;
            switch (o.set) {
                case OldSet::Paint:
                    stands = set([&] { Options.SetPaintOptions(Options.PaintOptions() + TLTPaintOption(o.bit)); });
                    break;
                case OldSet::Animation:
                    stands = set(
                        [&] { Options.SetAnimationOptions(Options.AnimationOptions() + TLTAnimationOption(o.bit)); });
                    break;
                case OldSet::Auto:
                    stands = set([&] { Options.SetAutoOptions(Options.AutoOptions() + TLTAutoOption(o.bit)); });
                    break;
                case OldSet::Selection:
                    stands = set(
                        [&] { Options.SetSelectionOptions(Options.SelectionOptions() + TLTSelectionOption(o.bit)); });
                    break;
                case OldSet::Misc:
                    stands = set([&] { Options.SetMiscOptions(Options.MiscOptions() + TLTMiscOption(o.bit)); });
                    break;
            }
            if (!stands) return;
        }
    }
}
