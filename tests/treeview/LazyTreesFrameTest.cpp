// The tree's frame: options, states, long operations, the once-per-process set-up, colours, font
// scaling and the control on its scroll area.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimerEvent>
#include <QTest>
#include <algorithm>
#include <climits>
#include <memory>
#include <set>
#include <string>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "EventLog.h"
#include "platform/FocusNotices.h"
#include "FakeHost.h"
#include "tests/support/EventWait.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"

using enum TLazyTreeState;
using enum TLTPaintOption;
using enum TLTSelectionOption;
using enum TLTMiscOption;
using enum TLTAutoOption;
using namespace plat;

namespace {

// Records the hooks the frame calls.
struct Probe : TLazyTreeCore {
    int bitmaps = 0;
    int selectionClears = 0;
    void BuildButtonBitmaps() override { ++bitmaps; }
    void ClearSelection() override { ++selectionClears; }
};

TEST(LazyTreeOptions, FreshTreesHaveTheDefaultSets) {
    TLazyStringTree t;
    const TCustomLazyTreeOptions& o = t.TreeOptions();
    EXPECT_EQ(o.PaintOptions(), TLTPaintOptions({toShowButtons, toShowDropmark, toShowRoot, toShowTreeLines,
                                                 toThemeAware, toUseBlendedImages}));
    EXPECT_EQ(o.AnimationOptions(), TLTAnimationOptions{});
    EXPECT_EQ(o.AutoOptions(), TLTAutoOptions({toAutoDropExpand, toAutoScrollOnExpand, toAutoSort,
                                               toAutoTristateTracking, toAutoDeleteMovedNodes, toAutoChangeScale}));
    EXPECT_EQ(o.SelectionOptions(), TLTSelectionOptions{});
    EXPECT_EQ(o.MiscOptions(), TLTMiscOptions({toAcceptOLEDrop, toFullRepaintOnResize, toInitOnSave, toToggleOnDblClick,
                                               toWheelPanning, toEditOnClick}));
    EXPECT_EQ(o.ExportMode(), TLTExportMode::emAll);
    EXPECT_EQ(t.StringTreeOptions().StringOptions(),
              TLTStringOptions({TLTStringOption::toSaveCaptions, TLTStringOption::toAutoAcceptEditChange}));
}

TEST(LazyTreeOptions, FixedIndentAlsoShowsTheRoot) {
    TLazyTreeCore t;
    t.TreeOptions().SetPaintOptions({toShowButtons});
    t.TreeOptions().SetPaintOptions({toShowButtons, toFixedIndent});
    EXPECT_EQ(t.TreeOptions().PaintOptions(), TLTPaintOptions({toShowButtons, toFixedIndent, toShowRoot}));
}

TEST(LazyTreeOptions, OldOptionListReplacesTheSets) {
    TLazyTreeCore t;
    ReadOldOptions(t.TreeOptions(), {"voShowRoot", "voNotAnOption", "voMultiSelect"});
    EXPECT_EQ(t.TreeOptions().PaintOptions(), TLTPaintOptions({toShowRoot}));
    EXPECT_EQ(t.TreeOptions().SelectionOptions(), TLTSelectionOptions({toMultiSelect}));
    EXPECT_EQ(t.TreeOptions().AnimationOptions(), TLTAnimationOptions{});
    EXPECT_EQ(t.TreeOptions().AutoOptions(), TLTAutoOptions{});
    EXPECT_EQ(t.TreeOptions().MiscOptions(), TLTMiscOptions{});

    ReadOldOptions(t.TreeOptions(), {"voAnimatedToggle", "voAutoSort", "voCheckSupport", "voHotTrack"});
    EXPECT_EQ(t.TreeOptions().AnimationOptions(), TLTAnimationOptions({TLTAnimationOption::toAnimatedToggle}));
    EXPECT_EQ(t.TreeOptions().AutoOptions(), TLTAutoOptions({toAutoSort}));
    EXPECT_EQ(t.TreeOptions().MiscOptions(), TLTMiscOptions({toCheckSupport}));
    EXPECT_EQ(t.TreeOptions().PaintOptions(), TLTPaintOptions({toHotTrack}));
    EXPECT_EQ(t.TreeOptions().SelectionOptions(), TLTSelectionOptions{});
}

TEST(LazyTreeOptions, AssigningCopiesTheFiveSetsButNotTheExportMode) {
    TLazyStringTree a, b;
    a.TreeOptions().SetMiscOptions({toCheckSupport});
    a.TreeOptions().SetSelectionOptions({toMultiSelect, toCenterScrollIntoView});
    a.TreeOptions().SetExportMode(TLTExportMode::emChecked);
    a.StringTreeOptions().SetStringOptions({TLTStringOption::toShowStaticText});
    a.TreeOptions().AssignTo(b.TreeOptions());
    EXPECT_EQ(b.TreeOptions().MiscOptions(), TLTMiscOptions({toCheckSupport}));
    EXPECT_EQ(b.TreeOptions().SelectionOptions(), a.TreeOptions().SelectionOptions());
    EXPECT_EQ(b.TreeOptions().ExportMode(), TLTExportMode::emAll);
    EXPECT_EQ(b.StringTreeOptions().StringOptions(), TLTStringOptions({TLTStringOption::toShowStaticText}));
}

TEST(LazyTreeOptions, MultiSelectEitherWayClearsTheSelection) {
    Probe t;
    t.TreeOptions().SetSelectionOptions({toMultiSelect});
    t.TreeOptions().SetSelectionOptions({});
    t.TreeOptions().SetSelectionOptions({toCenterScrollIntoView});
    EXPECT_EQ(t.selectionClears, 2);
}

TEST(LazyTreeOptions, ShowingFilteredNodesGivesThemTheirRowsBack) {
    TLazyTreeCore t;
    FakeHost host(t);
    t.OnInitNode = [](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
        if (n->Index < 2) s += TLazyNodeInitState::ivsFiltered;
    };
    t.SetChildCount(nullptr, 3);
    t.ValidateNode(nullptr, true);
    EXPECT_EQ(t.VisibleCount(), 1u);
    EXPECT_EQ(t.RangeY(), 18);
    t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + toShowFilteredNodes);
    EXPECT_EQ(t.VisibleCount(), 3u);
    EXPECT_EQ(t.RangeY(), 54);
    EXPECT_EQ(host.rangeY, 54);
    EXPECT_EQ(CheckTreeInvariants(t), "");
    t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() - toShowFilteredNodes);
    EXPECT_EQ(t.VisibleCount(), 1u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// Showing or hiding filtered nodes changes which parents have every child hidden: a parent whose
// children are all filtered kept "all children hidden", so with toAutoHideButtons it showed no button
// beside the children it shows again (and the other way round).
TEST(LazyTreeOptions, ShowingFilteredNodesUpdatesWhichParentsHaveEveryChildHidden) {
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "with a window" : "without a window");
        TLazyTreeCore t;
        std::unique_ptr<FakeHost> host;
        if (window) host = std::make_unique<FakeHost>(t);
        PLazyNode parent = t.AddChild(nullptr);
        t.SetFiltered(t.AddChild(parent), true);
        t.SetFiltered(t.AddChild(parent), true);
        t.ToggleNode(parent);
        ASSERT_TRUE(parent->States.Contains(TLazyNodeState::vsAllChildrenHidden));
        t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + toShowFilteredNodes);
        EXPECT_FALSE(parent->States.Contains(TLazyNodeState::vsAllChildrenHidden));
        EXPECT_EQ(t.VisibleCount(), 3u);
        t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() - toShowFilteredNodes);
        EXPECT_TRUE(parent->States.Contains(TLazyNodeState::vsAllChildrenHidden));
        EXPECT_EQ(t.VisibleCount(), 1u);
        EXPECT_EQ(CheckTreeInvariants(t), "");
    }
}

// The update bracket's handler runs before the filtered nodes' rows are counted again: a filtered
// node it deletes leaves the counts as the option it was counted with said (the option written
// first, the deletion took a row that was never counted: the visible count went below zero).
TEST(LazyTreeOptions, AFilteredNodeDeletedByTheUpdateHandlerLeavesTheCountsRight) {
    for (bool nested : {false, true})
        for (bool show : {true, false}) {
            SCOPED_TRACE(std::string(nested ? "nested bracket" : "outer bracket") + (show ? ", showing" : ", hiding"));
            TLazyTreeCore t;
            FakeHost host(t);
            PLazyNode filtered = t.AddChild(nullptr);
            t.SetFiltered(filtered, true);
            t.SetFiltered(t.AddChild(nullptr), true);
            t.AddChild(nullptr);
            if (!show) t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + toShowFilteredNodes);
            bool armed = false, deleted = false;
            t.OnUpdating = [&](TLazyTreeCore* tree, TLTUpdateState) {
                if (!armed || deleted) return;
                deleted = true;
                tree->DeleteNode(filtered);
            };
            if (nested) ASSERT_TRUE(t.BeginUpdate());
            armed = true;
            const TLTPaintOptions paint = t.TreeOptions().PaintOptions();
            t.TreeOptions().SetPaintOptions(show ? paint + toShowFilteredNodes : paint - toShowFilteredNodes);
            if (nested) t.EndUpdate();
            ASSERT_TRUE(deleted);
            EXPECT_EQ(t.RootNode()->ChildCount, 2u);
            EXPECT_EQ(t.VisibleCount(), show ? 2u : 1u);
            EXPECT_EQ(CheckTreeInvariants(t), "");
        }
}

TEST(LazyTreeOptions, VariableNodeHeightReinitialisesEveryInitialisedNode) {
    TLazyTreeCore t;
    FakeHost host(t);
    int reinits = 0;
    t.OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates& s) {
        if (s.Contains(TLazyNodeInitState::ivsReInit)) ++reinits;
    };
    t.OnMeasureItem = [](TLazyTreeCore*, TCanvas*, PLazyNode n, int& h) { h = 10 + int(n->Index); };
    PLazyNode p = t.AddChild(nullptr);
    t.AddChild(p);
    t.AddChild(p);
    t.AddChild(nullptr);  // never initialised
    t.ValidateNode(p, true);
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + toVariableNodeHeight);
    EXPECT_EQ(reinits, 3);
    EXPECT_EQ(t.NodeHeight(p->LastChild), 11u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

TEST(LazyTreeOptions, AnimationDurationSwitchesTheAnimatedToggle) {
    TLazyTreeCore t;
    t.TreeOptions().SetAnimationOptions({TLTAnimationOption::toAnimatedToggle});
    t.SetAnimationDuration(0);
    EXPECT_FALSE(t.TreeOptions().AnimationOptions().Contains(TLTAnimationOption::toAnimatedToggle));
    t.SetAnimationDuration(300);
    EXPECT_TRUE(t.TreeOptions().AnimationOptions().Contains(TLTAnimationOption::toAnimatedToggle));
    EXPECT_EQ(t.AnimationDuration(), 300u);
}

TEST(LazyTreeStates, DoStateChangeIsTheOnlyChangeAndLeaveWins) {
    struct Case {
        const char* name;
        TLazyTreeStates before, enter, leave, after;
        bool fires;
    };
    const Case cases[] = {
        {"enter a new state", {}, {tsHint}, {}, {tsHint}, true},
        {"enter a state already set", {tsHint}, {tsHint}, {}, {tsHint}, false},
        {"leave a state not set", {}, {}, {tsHint}, {}, false},
        {"a set state in both sets ends cleared", {tsHint}, {tsHint}, {tsHint}, {}, true},
        {"an unset state in both sets stays cleared", {}, {tsHint}, {tsHint}, {}, true},
        {"enter one, leave another", {tsSizing}, {tsHint}, {tsSizing}, {tsHint}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        EXPECT_TRUE(t.SetTreeStates(c.before));
        int fired = 0;
        t.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates e, TLazyTreeStates l) {
            ++fired;
            EXPECT_EQ(e, c.enter);
            EXPECT_EQ(l, c.leave);
        };
        EXPECT_TRUE(t.DoStateChange(c.enter, c.leave));
        t.OnStateChange = nullptr;  // the tree's own clean-up is not part of the case
        EXPECT_EQ(t.TreeStates(), c.after);
        EXPECT_EQ(fired, c.fires ? 1 : 0);
    }
}

TEST(LazyTreeStates, BeginUpdateOffTheMainThreadFails) {
    TLazyTreeCore t;
    FakeHost host(t);
    host.mainThread = false;
    try {
        (void)t.BeginUpdate();
        FAIL() << "no assertion";
    } catch (const ELazyTreeAssertion& e) {
        EXPECT_STREQ(e.what(), "UI controls like TLazyTreeCore should only be manipulated through the main thread.");
    }
    EXPECT_EQ(t.UpdateCount(), 0u);
}

TEST(LazyTreeStates, AnotherThreadChangesStatesThroughTheStateMessage) {
    TLazyStringTree t;
    EXPECT_TRUE(t.DoStateChange({tsValidationNeeded}));
    std::thread worker([&] { t.PostStateChange(4 | 2, 8); });
    worker.join();
    EXPECT_FALSE(t.TreeStates().Contains(tsValidating));  // not before the UI thread runs
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.TreeStates().Contains(tsValidating));
    EXPECT_TRUE(t.TreeStates().Contains(tsUseCache));
    EXPECT_FALSE(t.TreeStates().Contains(tsValidationNeeded));
    EXPECT_EQ(lazytree::StatesFromWorkerMask(1), TLazyTreeStates({tsStopValidation}));
}

// The control is woken by a posted event when the worker hands something back, and its event loop
// runs the hand-backs: the cache comes into use with no other help.
TEST(LazyTreeStates, TheControlsEventLoopTakesTheWorkersCacheIntoUse) {
    TLazyStringTree t;
    t.SetRootNodeCount(2500);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return t.TreeStates().Contains(tsUseCache); }));
    EXPECT_EQ(t.PositionCache().size(), 2u);
    int top = 0;
    EXPECT_EQ(t.GetNodeAt(0, 2000 * 18, false, top), t.PositionCache()[1].Node);
}

// The node at a position found through the cache, in any order of positions, is the node a walk from
// the first row finds; a height changed after a look-up is seen by the next one, before and after the
// cache is built again.
TEST(LazyTreeStates, ThePositionLookUpAnswersAsAWalkFromTheFirstRow) {
    TLazyStringTree t;
    t.SetRootNodeCount(6000);
    const auto walked = [&](uint32_t y) {
        uint32_t top = 0;
        for (PLazyNode n = t.GetFirstVisibleNoInit(); n; n = t.GetNextVisibleNoInit(n)) {
            if (y < top + t.NodeHeight(n)) return std::pair(n, int(top));
            top += t.NodeHeight(n);
        }
        return std::pair(PLazyNode(nullptr), 0);
    };
    const auto lookUps = [&] {
        for (uint32_t y : {107'999u, 0u, 17u, 18u, 36'100u, 36'000u, 40'000u, 40'017u, 54'000u, 100u, 107'990u, 200'000u}) {
            int top = -1;
            const PLazyNode n = t.GetNodeAt(0, int(y), false, top);
            const auto [expected, expectedTop] = walked(y);
            EXPECT_EQ(n, expected) << y;
            if (n) EXPECT_EQ(top, expectedTop) << y;
        }
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(tsUseCache); }, 5000));
    lookUps();
    int earlyTop = 0;
    t.SetNodeHeight(t.GetNodeAt(0, 2100 * 18, false, earlyTop), 40);
    lookUps();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(tsUseCache); }, 5000));
    lookUps();
    t.SetNodeHeight(t.GetFirstVisibleNoInit(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(tsUseCache); }, 5000));
    lookUps();
}

// The notices a height change sends (the build stopped, the cache wanted, the build asked for again)
// reach the program's code, which may delete the node whose height changes, or its parent with it.
// The change then ends without the node, and the cache comes into use again: the rows found through
// it are those a walk from the first row finds.
TEST(LazyTreeStates, AHeightChangesNoticesMayDeleteTheNode) {
    struct Notice {
        const char* name;
        TLazyTreeState state;
        bool entered;
    };
    const Notice notices[] = {
        {"the build stopped", tsStopValidation, true},
        {"the cache wanted", tsValidationNeeded, true},
        {"the build asked for", tsStopValidation, false},
    };
    for (const Notice& notice : notices)
        for (const bool parent : {false, true}) {
            SCOPED_TRACE(std::string(notice.name) + (parent ? ", the parent deleted" : ", the node deleted"));
            // The first top node is expanded and its children made before the build runs, which
            // nothing stops then.
            TLazyStringTree t;
            PLazyNode top = t.AddChild(nullptr);
            t.AddChild(top);
            t.AddChild(top);
            t.ToggleNode(top);
            t.SetRootNodeCount(6000);
            ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(tsUseCache); }, 5000));
            PLazyNode node = top->FirstChild;
            PLazyNode victim = parent ? top : node;
            int runs = 0;
            t.OnStateChange = [&](TLazyTreeCore* s, TLazyTreeStates enter, TLazyTreeStates leave) {
                if (runs > 0 || !(notice.entered ? enter : leave).Contains(notice.state)) return;
                ++runs;
                s->DeleteNode(victim);
            };
            t.SetNodeHeight(node, 40);
            t.OnStateChange = nullptr;
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(t.RootNodeCount(), parent ? 5999u : 6000u);
            EXPECT_EQ(t.VisibleCount(), parent ? 5999u : 6001u);
            EXPECT_EQ(CheckTreeInvariants(t), "");
            ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(tsUseCache); }, 5000));
            for (const uint32_t row : {0u, 1u, 2000u, 4001u, t.VisibleCount() - 1}) {
                PLazyNode walked = t.GetFirstVisibleNoInit();
                for (uint32_t i = 0; i < row; ++i) walked = t.GetNextVisibleNoInit(walked);
                int top = -1;
                EXPECT_EQ(t.GetNodeAt(0, int(row * 18 + 9), false, top), walked) << row;
                EXPECT_EQ(top, int(row * 18)) << row;
            }
        }
}

// A height the measure handler gives is changed inside the walk that asked for it (a paint, the cache
// build, a toggle summing its children): the notices of that change may not delete the measured node,
// which the walk still holds.
TEST(LazyTreeStates, TheNoticesOfAMeasuredHeightCannotDeleteTheMeasuredNode) {
    // The cache in use, so that the change stops its build, and the node to measure again.
    TLazyStringTree t;
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + toVariableNodeHeight);
    t.SetRootNodeCount(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(tsUseCache); }, 5000));
    PLazyNode node = t.GetFirst()->NextSibling;
    t.InvalidateNode(node);
    bool measuring = false;
    int refused = 0;
    t.OnMeasureItem = [&](TLazyTreeCore*, TCanvas*, PLazyNode n, int& h) {
        h = 30;
        measuring = n == node;
    };
    t.OnStateChange = [&](TLazyTreeCore* s, TLazyTreeStates, TLazyTreeStates) {
        if (!measuring) return;
        measuring = false;
        try {
            s->DeleteNode(node);
        } catch (const ELazyTreeAssertion&) {
            ++refused;
            throw;
        }
    };
    EXPECT_THROW((void)t.NodeHeight(node), ELazyTreeAssertion);
    t.OnStateChange = nullptr;
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(t.RootNodeCount(), 3000u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
    // Outside the walk the node may be deleted.
    t.DeleteNode(node);
    EXPECT_EQ(t.RootNodeCount(), 2999u);
    EXPECT_EQ(CheckTreeInvariants(t), "");
}

// A node initialised while a cache build is wanted stops the build first: the stop's notice may free
// the tree, which ends the initialisation, but may not delete the node being initialised.
TEST(LazyTreeStates, TheBuildsStopForANodesInitialisationMayFreeTheTreeButNotDeleteTheNode) {
    for (const bool freeIt : {true, false}) {
        SCOPED_TRACE(freeIt ? "the tree freed" : "the node deleted");
        QPointer<TLazyStringTree> t = new TLazyStringTree();
        t->SetRootNodeCount(3000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return t->TreeStates().Contains(tsUseCache); }, 5000));
        // A change wants the cache built again (a finished build in use has nothing to stop).
        ASSERT_TRUE(t->InvalidateCache());
        PLazyNode last = t->RootNode()->LastChild;
        ASSERT_FALSE(last->States.Contains(TLazyNodeState::vsInitialized));
        int runs = 0;
        t->OnStateChange = [&](TLazyTreeCore* s, TLazyTreeStates enter, TLazyTreeStates) {
            if (runs > 0 || !enter.Contains(tsStopValidation)) return;
            ++runs;
            if (freeIt)
                delete t.data();
            else
                s->DeleteNode(last);
        };
        if (freeIt) {
            EXPECT_FALSE(t->IsVisible(last));
            EXPECT_EQ(runs, 1);
            EXPECT_TRUE(t.isNull());
            continue;
        }
        EXPECT_THROW((void)t->IsVisible(last), ELazyTreeAssertion);
        t->OnStateChange = nullptr;
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(t->RootNodeCount(), 3000u);
        EXPECT_EQ(CheckTreeInvariants(*t), "");
        EXPECT_TRUE(t->IsVisible(last));
        delete t.data();
    }
}

// Clearing a tree whose cache is in use stops the build first: the stop's notice may free the tree,
// which ends the clearing.
TEST(LazyTreeStates, ClearingStopsTheBuildWhoseNoticeMayFreeTheTree) {
    QPointer<TLazyStringTree> t = new TLazyStringTree();
    t->SetRootNodeCount(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->TreeStates().Contains(tsUseCache); }, 5000));
    int runs = 0;
    t->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
        if (runs > 0 || !enter.Contains(tsStopValidation)) return;
        ++runs;
        delete t.data();
    };
    t->Clear();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(t.isNull());
    delete t.data();
}

TEST(LazyTreeOperations, StartEndAndCancel) {
    TLazyTreeCore t;
    QStringList seen;
    t.OnStartOperation = [&](TLazyTreeCore*, TLTOperationKind k) { seen << QStringLiteral("start %1").arg(int(k)); };
    t.OnEndOperation = [&](TLazyTreeCore*, TLTOperationKind k) { seen << QStringLiteral("end %1").arg(int(k)); };
    try {
        (void)t.EndOperation(TLTOperationKind::okSortTree);
        FAIL() << "no assertion";
    } catch (const ELazyTreeAssertion& e) {
        EXPECT_STREQ(e.what(), "EndOperation must not be called when no operation in progress.");
    }
    t.CancelOperation();  // no operation: no effect
    EXPECT_TRUE(t.StartOperation(TLTOperationKind::okExport));
    EXPECT_FALSE(t.OperationCanceled());
    EXPECT_TRUE(t.StartOperation(TLTOperationKind::okExpand));
    t.CancelOperation();
    EXPECT_TRUE(t.OperationCanceled());
    EXPECT_TRUE(t.EndOperation(TLTOperationKind::okExpand));
    EXPECT_TRUE(t.OperationCanceled());
    EXPECT_TRUE(t.EndOperation(TLTOperationKind::okExport));
    EXPECT_FALSE(t.OperationCanceled());  // no operation runs
    EXPECT_EQ(seen, QStringList({"start 4", "start 5", "end 5", "end 4"}));
}

// An operation whose start handler raises does not run: it is not counted, so a later cancel outside
// any operation still has no effect and the long operations after it run to their end.
TEST(LazyTreeOperations, AStartHandlerThatRaisesLeavesNoOperationRunning) {
    TLazyTreeCore t;
    t.OnInitNode = [](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates& s) {
        s += TLazyNodeInitState::ivsHasChildren;
    };
    t.OnInitChildren = [](TLazyTreeCore* tree, PLazyNode n, uint32_t& count) {
        count = tree->GetNodeLevel(n) < 2 ? 2 : 0;
    };
    t.OnCompareNodes = [](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& r) {
        r = int(b->Index) - int(a->Index);
    };
    t.SetRootNodeCount(2);
    bool armed = true;
    t.OnStartOperation = [&](TLazyTreeCore*, TLTOperationKind) {
        if (!armed) return;
        armed = false;
        throw std::runtime_error("handler");
    };
    EXPECT_THROW(t.SortTree(NoColumn, TSortDirection::sdAscending), std::runtime_error);
    EXPECT_EQ(t.OperationCount(), 0u);
    t.CancelOperation();  // no operation: no effect
    EXPECT_FALSE(t.OperationCanceled());
    t.FullExpand();
    uint32_t expanded = 0;
    for (PLazyNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
        if (n->States.Contains(TLazyNodeState::vsExpanded)) ++expanded;
    EXPECT_EQ(expanded, 6u);  // two top-level nodes and their four children
}

TEST(LazyTreeSetUp, RunsOncePerProcess) {
    const lazytree::TreeGlobals& g = lazytree::InitializeTreeGlobals();
    TLazyStringTree a;
    TLazyTreeCore b;
    EXPECT_EQ(g.setupRuns, 1);
    EXPECT_NE(g.lock, nullptr);
    EXPECT_EQ(&lazytree::InitializeTreeGlobals(), &g);
}

TEST(LazyTreeErrors, HelpContextsCarryTheirMessages) {
    const std::pair<int, const char*> expected[] = {
        {2001, "Target node cannot be a child node of the node to be moved."},
        {2002, "Unable to load tree structure, the format is wrong."},
        {2003, "Unable to load tree structure, the version is unknown."},
        {2004, "Unable to load tree structure, not enough data available."},
        {2005, "Stream data corrupt. A node's anchor chunk is missing."},
        {2006, "Stream data corrupt. Unexpected data after node's end position."},
        {2007, "Clipboard operation failed."},
    };
    for (const auto& [context, message] : expected) {
        try {
            lazytree::RaiseTreeError(context);
        } catch (const ELazyTreeError& e) {
            EXPECT_EQ(e.HelpContext, context);
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// A change a notification handler makes is announced in turn, after the delay like any other: the
// end of the notification that ran the handler must not swallow it.
TEST(LazyTreeTimers, AChangeMadeByADelayedNotificationsHandlerIsAnnouncedToo) {
    struct Case {
        uint32_t delay;
        const char* changes;     // the selection moved on by the handler
        const char* structure;  // a node added by the handler
    };
    const Case cases[] = {
        {0, "Change(0) Change(nil) Change(1)", "StructureChange(0,crChildAdded) StructureChange(1,crChildAdded)"},
        {100, "Change(0) Change(1)", "StructureChange(0,crChildAdded) StructureChange(1,crChildAdded)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        TLazyTreeCore t;
        FakeHost host(t);
        t.SetChangeDelay(c.delay);
        PLazyNode a = t.AddChild(nullptr), b = t.AddChild(nullptr);
        host.Advance(1000);
        QStringList log;
        t.OnChange = [&](TLazyTreeCore* tree, PLazyNode n) {
            log << "Change(" + NodeName(tree, n) + ")";
            if (n == a) tree->SetSelected(b, true);  // the handler moves the selection on
        };
        t.OnStructureChange = [&](TLazyTreeCore* tree, PLazyNode n, TChangeReason reason) {
            log << QStringLiteral("StructureChange(%1,%2)").arg(NodeName(tree, n), ReasonName(reason));
            if (n == a) tree->AddChild(b);  // the handler adds a node elsewhere
        };
        t.SetSelected(a, true);
        host.Advance(1000);
        EXPECT_EQ(log.join(' '), c.changes);
        log.clear();
        t.AddChild(a);
        host.Advance(1000);
        EXPECT_EQ(log.join(' '), c.structure);
        EXPECT_TRUE(host.timers.empty());
        t.OnChange = nullptr;
        t.OnStructureChange = nullptr;
    }
}

// The window holding the tree may close and free it from a delayed notification's handler: nothing
// of the tree is touched after that handler returns.
TEST(LazyTreeTimers, ADelayedNotificationsHandlerMayFreeTheTree) {
    for (bool structure : {false, true}) {
        SCOPED_TRACE(structure ? "OnStructureChange" : "OnChange");
        auto* t = new TLazyStringTree;
        t->SetChangeDelay(1);
        PLazyNode a = t->AddChild(nullptr);
        QCoreApplication::processEvents();
        bool freed = false;
        auto free = [&](TLazyTreeCore* tree) {
            if (std::exchange(freed, true)) return;
            delete static_cast<TLazyStringTree*>(tree);
        };
        t->OnStructureChange = [&](TLazyTreeCore* tree, PLazyNode, TChangeReason) {
            if (structure) free(tree);
        };
        t->OnChange = [&](TLazyTreeCore* tree, PLazyNode) {
            if (!structure) free(tree);
        };
        if (structure)
            t->AddChild(a);
        else
            t->SetSelected(a, true);
        EXPECT_TRUE(testing_support::processEventsUntil([&] { return freed; }));
        if (!freed) delete t;
    }
}

// The look a style change asked for is still made when the tree is hidden, disabled or its window
// deactivated before the half second is over: only the input's timers go with a cancelled mode.
TEST(LazyTreeTimers, AStyleChangeOutlivesACancelledMouseMode) {
    std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(style);
    struct Recreations : TLazyStringTree {
        int made = 0;
        bool CreateWnd() override {
            ++made;
            return TLazyStringTree::CreateWnd();
        }
    } t;
    t.show();
    QCoreApplication::processEvents();
    auto timersOf = [&](int interval) {
        std::vector<int> ids;
        for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(&t))
            if (info.interval == interval) ids.push_back(info.timerId);
        return ids;
    };
    const int before = t.made;
    t.setStyle(style.get());
    (void)plat::focusNotices::TellWaiting();  // told once Qt's style change is over, as the event loop would
    t.hide();  // cancels the mouse mode
    const std::vector<int> timers = timersOf(500);
    ASSERT_EQ(timers.size(), 1u);
    QTimerEvent expiry(timers[0]);
    QCoreApplication::sendEvent(&t, &expiry);
    EXPECT_EQ(t.made, before + 1);
    t.setStyle(nullptr);
}

// The delays are unsigned properties; a window timer waits at most INT_MAX milliseconds. A delay
// past that waits as long as a timer can, never "not at all" and never "for ever".
TEST(LazyTreeTimers, DelaysAtTheirLimitWaitAsLongAsATimerCan) {
    TLazyTreeCore core;
    FakeHost host(core);
    core.SetChangeDelay(UINT32_MAX);
    int changes = 0;
    core.OnStructureChange = [&](TLazyTreeCore*, PLazyNode, TChangeReason) { ++changes; };
    core.AddChild(nullptr);
    ASSERT_EQ(host.timers.count(6), 1u);
    EXPECT_EQ(host.timers[6].interval, INT_MAX);
    host.Advance(1000);
    EXPECT_EQ(changes, 0);
    core.OnStructureChange = nullptr;

    // The control's own window timer is really running (a negative interval is refused).
    TLazyStringTree t;
    t.SetChangeDelay(0x80000000u);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const qsizetype before = dispatcher->registeredTimers(&t).size();
    t.AddChild(nullptr);
    EXPECT_EQ(dispatcher->registeredTimers(&t).size(), before + 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.TreeStates().Contains(tsStructureChangePending));
}

// Border and bevel widths are plain int properties: at their limits the frame takes what the widget
// has and nothing overflows.
TEST(LazyTreeControl, BorderAndBevelWidthsAtTheirLimits) {
    TLazyStringTree t;
    t.SetBevelKind(TBevelKind::bkTile);
    t.SetBevelWidth(INT_MAX);
    t.SetBorderWidth(INT_MAX);
    t.resize(120, 80);
    QImage shot = t.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_GE(t.viewport()->width(), 0);
    // A shown header as tall as its properties let it be sits in the same margin.
    t.Header().SetMaxHeight(INT_MAX);
    t.Header().SetHeight(INT_MAX);
    t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible);
    shot = t.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    t.Header().SetOptions(t.Header().Options() - TLTHeaderOption::hoVisible);
    t.SetBevelWidth(1);
    t.SetBorderWidth(2);
    t.Colors().SetBorderColor(clRed);
    EXPECT_EQ(t.viewport()->geometry(), t.contentsRect().adjusted(4, 4, -4, -4));
}

TEST(LazyTreeColors, DefaultsAndRepaintsOnlyOnAChange) {
    Probe t;
    FakeHost host(t);
    TLTColors& c = t.Colors();
    EXPECT_EQ(c.FocusedSelectionColor(), clHighlight);
    EXPECT_EQ(c.UnfocusedSelectionColor(), clBtnFace);
    EXPECT_EQ(c.SelectionTextColor(), clHighlightText);
    EXPECT_EQ(c.TreeLineColor(), clBtnShadow);
    EXPECT_EQ(c.UnfocusedColor(), clBtnFace);
    EXPECT_EQ(c.GetColor(17), clBlack);
    EXPECT_EQ(c.BackGroundColor(), clWindow);

    const int repaints = host.invalidations;
    c.SetTreeLineColor(clBtnShadow);
    c.SetHotColor(clWindowText);
    EXPECT_EQ(host.invalidations, repaints);
    EXPECT_EQ(t.bitmaps, 0);

    c.SetTreeLineColor(clRed);
    EXPECT_EQ(t.bitmaps, 1);  // the button frames follow the line colour
    EXPECT_EQ(host.invalidations, repaints + 1);
    c.SetBorderColor(clLime);
    EXPECT_EQ(host.frameInvalidations, 1);
    EXPECT_EQ(host.invalidations, repaints + 1);

    TLazyTreeCore other;
    other.Colors().Assign(c);
    EXPECT_EQ(other.Colors().TreeLineColor(), clRed);
    const int before = host.invalidations;
    c.Assign(other.Colors());  // equal colours
    EXPECT_EQ(host.invalidations, before);
}

// The expand buttons are pictures drawn in the tree line colour: colours assigned inside an update
// reach them too, only the repaint waits for the end of the update.
TEST(LazyTreeColors, ColoursAssignedInsideAnUpdateReachTheButtonPictures) {
    Probe t;
    FakeHost host(t);
    TLazyTreeCore source;
    source.Colors().SetTreeLineColor(clRed);
    EXPECT_TRUE(t.BeginUpdate());
    const int repaints = host.invalidations;
    t.Colors().Assign(source.Colors());
    EXPECT_EQ(host.invalidations, repaints);
    EXPECT_EQ(t.bitmaps, 1);
    t.EndUpdate();
    EXPECT_GT(host.invalidations, repaints);
}

// A new tree's selection: the highlight fill and frame with the highlight text colour while the tree
// has the focus, the button face fill and frame with the normal text colour while it has not.
TEST(LazyTreeColors, ASelectedNodeFollowsTheFocusInItsColours) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* t = new TLazyStringTree(&window);
    t->setGeometry(0, 30, 200, 100);
    t->OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& text) {
        text = QStringLiteral("HHHHHHHH");
    };
    PLazyNode a = t->AddChild(nullptr);
    t->SetSelected(a, true);
    window.resize(220, 140);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&window));
    // The colours present in the node's text rectangle.
    auto colours = [&] {
        const QImage shot = t->viewport()->grab().toImage();
        const plat::TRect r = t->GetDisplayRect(a, NoColumn, true);
        std::set<TColor> seen;
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
            for (int x = r.Left + 1; x < r.Right - 1; ++x) seen.insert(FromQRgb(shot.pixel(x, y)));
        return seen;
    };
    struct Case {
        bool focused;
        TColor fill, text;
    };
    for (const Case c : {Case{true, ColorToRGB(clHighlight), ColorToRGB(clHighlightText)},
                         Case{false, ColorToRGB(clBtnFace), ColorToRGB(t->Font().Color())}}) {
        SCOPED_TRACE(c.focused ? "focused" : "unfocused");
        if (c.focused)
            t->setFocus();
        else
            other->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(t->hasFocus(), c.focused);
        const std::set<TColor> seen = colours();
        EXPECT_TRUE(seen.count(c.fill));
        // The text is smoothed: its core comes within a few steps of its colour.
        auto near = [](TColor x, TColor y) {
            for (int shift : {0, 8, 16})
                if (std::abs(int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF)) > 16) return false;
            return true;
        };
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](TColor x) { return near(x, c.text); }));
        // The other state's fill does not show.
        EXPECT_FALSE(seen.count(c.focused ? ColorToRGB(clBtnFace) : ColorToRGB(clHighlight)));
    }
}

TEST(LazyTreeColors, FontScalingGrowsTheNodeHeightButNeverShrinksIt) {
    TLazyTreeCore t;
    FakeHost host(t);
    host.textHeight = 25;
    t.Font().SetSize(20);
    EXPECT_EQ(t.DefaultNodeHeight(), 25u);
    host.textHeight = 10;
    t.Font().SetSize(6);
    EXPECT_EQ(t.DefaultNodeHeight(), 25u);
    t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() - toAutoChangeScale);
    host.textHeight = 40;
    t.Font().SetSize(30);
    EXPECT_EQ(t.DefaultNodeHeight(), 25u);
    t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + toAutoChangeScale);
    t.ChangeScale(2, 1);
    EXPECT_EQ(t.DefaultNodeHeight(), 50u);
    EXPECT_EQ(t.Indent(), 36u);
}

TEST(LazyTreeControl, ConstructorDefaults) {
    TLazyStringTree t;
    EXPECT_EQ(t.width(), 200);
    EXPECT_EQ(t.height(), 100);
    EXPECT_EQ(t.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(t.NodeDataSize(), -1);
    EXPECT_EQ(t.Indent(), 18u);
    EXPECT_EQ(t.Margin(), 4);
    EXPECT_EQ(t.TextMargin(), 4);
    EXPECT_EQ(t.DragOperations, TDragOperations({TDragOperation::doCopy, TDragOperation::doMove}));
    EXPECT_EQ(t.FocusedColumn(), NoColumn);
    EXPECT_EQ(t.SelectionBlendFactor, 128);
    EXPECT_EQ(t.BorderStyle(), TBorderStyle::bsSingle);
    EXPECT_EQ(t.CheckImageKind, TCheckImageKind::ckSystemDefault);
    EXPECT_EQ(t.AutoExpandDelay, 1000u);
    EXPECT_EQ(t.AutoScrollInterval, 1u);
    EXPECT_EQ(t.DragHeight, 350);
    EXPECT_EQ(t.DragWidth, 200);
    EXPECT_EQ(t.AnimationDuration(), 200u);
    EXPECT_EQ(t.IncrementalSearchStart, TLTSearchStart::ssFocusedNode);
    EXPECT_EQ(t.NodeAlignment(), TLTNodeAlignment::naProportional);
    EXPECT_EQ(t.LineStyle, TLTLineStyle::lsDotted);
    EXPECT_EQ(t.Color(), clWindow);
    EXPECT_EQ(t.DefaultText(), QStringLiteral("Node"));
    EXPECT_TRUE(t.DoubleBuffered());
    EXPECT_TRUE(t.TreeStates().Contains(tsUseThemes));
    EXPECT_FALSE(t.TreeStates().Contains(tsUseExplorerTheme));
    EXPECT_GE(t.DefaultNodeHeight(), 18u);
}

TEST(LazyTreeControl, StringTreeNodesCostEightyBytesBeyondTheUserData) {
    TLazyStringTree t;
    t.SetNodeDataSize(8);
    t.AddChild(nullptr);
    EXPECT_EQ(t.NodeBlockSize() - 8, 80u);
    int x = 0;
    try {
        TLazyStringTree small;
        small.SetNodeDataSize(4);
        small.SetNodeData(small.AddChild(nullptr), &x);
        FAIL() << "no assertion";
    } catch (const ELazyTreeAssertion& e) {
        EXPECT_STREQ(
            e.what(),
            "TLazyStringTree: Cannot set initial user data because there is not enough user data space allocated.");
    }
}

TEST(LazyTreeControl, DestroyingTheControlFreesTheNodesThroughTheHandler) {
    int freed = 0;
    {
        TLazyStringTree t;
        t.OnFreeNode = [&](TLazyTreeCore*, PLazyNode) { ++freed; };
        t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + toReadOnly);  // read-only trees too
        PLazyNode n = t.InsertNode(nullptr, TLTNodeAttachMode::amAddChildLast);
        t.ValidateNode(n, false);
    }
    EXPECT_EQ(freed, 1);
}

TEST(LazyTreeControl, AssignCopiesSettingsAndTheTopLevelCountButNoData) {
    TLazyStringTree source, target;
    source.SetNodeDataSize(8);
    source.SetDefaultNodeHeight(22);
    source.SetBorderWidth(2);
    source.Colors().SetTreeLineColor(clRed);
    for (int i = 0; i < 3; ++i) source.SetNodeData(source.AddChild(nullptr), &source);
    source.ValidateNode(nullptr, true);
    target.Assign(source);
    EXPECT_EQ(target.NodeDataSize(), 8);
    EXPECT_EQ(target.DefaultNodeHeight(), 22u);
    EXPECT_EQ(target.BorderWidth(), 2);
    EXPECT_EQ(target.Colors().TreeLineColor(), clRed);
    ASSERT_EQ(target.RootNodeCount(), 3u);
    for (PLazyNode n = target.RootNode()->FirstChild; n; n = n->NextSibling) {
        EXPECT_FALSE(n->States.Contains(TLazyNodeState::vsInitialized));
        EXPECT_EQ(*static_cast<void**>(static_cast<void*>(n->Data())), nullptr);
    }
    EXPECT_EQ(CheckTreeInvariants(target), "");
}

// Copying the settings of another tree copies its header (the columns with their captions and widths,
// the header's height, options, style, sort column and direction, main and auto-size column), its
// background picture, reading order and hints.
TEST(LazyTreeControl, AssignCopiesTheHeader) {
    TLazyStringTree source, target;
    TLTHeader& h = source.Header();
    for (int i = 0; i < 3; ++i) {
        TLazyTreeColumn* c = h.Columns().Add();
        c->SetText(QStringLiteral("Column %1").arg(i));
        c->SetWidth(60 + 10 * i);
    }
    h.SetOptions(h.Options() + TLTHeaderOption::hoVisible + TLTHeaderOption::hoAutoResize);
    h.SetHeight(30);
    h.SetStyle(TLTHeaderStyle::hsPlates);
    h.SetBackground(clRed);
    h.SetMainColumn(1);
    h.SetAutoSizeIndex(2);
    h.SetSortColumn(2);
    h.SetSortDirection(TSortDirection::sdDescending);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    source.SetBackground(picture);
    source.SetBackgroundOffsetX(3);
    source.setLayoutDirection(Qt::RightToLeft);
    source.SetShowHint(true);
    target.Assign(source);
    EXPECT_EQ(target.Background(), picture);
    EXPECT_EQ(target.BackgroundOffsetX(), 3);
    EXPECT_TRUE(target.UseRightToLeftReading());
    EXPECT_TRUE(target.ShowHint());
    const TLTHeader& t = target.Header();
    ASSERT_EQ(t.Columns().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.Columns().Items(i)->Text(), QStringLiteral("Column %1").arg(i));
        EXPECT_EQ(t.Columns().Items(i)->Width(), source.Header().Columns().Items(i)->Width());
    }
    EXPECT_EQ(t.Options(), h.Options());
    EXPECT_EQ(t.Height(), 30);
    EXPECT_EQ(t.Style(), TLTHeaderStyle::hsPlates);
    EXPECT_EQ(t.Background(), clRed);
    EXPECT_EQ(t.MainColumn(), 1);
    EXPECT_EQ(t.AutoSizeIndex(), 2);
    EXPECT_EQ(t.SortColumn(), 2);
    EXPECT_EQ(t.SortDirection(), TSortDirection::sdDescending);
}

TEST(LazyTreeControl, PaintsItsBackgroundAndTheBorderBand) {
    TLazyStringTree t;
    t.SetBorderWidth(4);
    t.Colors().SetBorderColor(clRed);
    t.SetColor(clLime);
    t.resize(120, 80);
    const QImage shot = t.grab().toImage();
    const QRect inner = t.contentsRect();
    EXPECT_EQ(FromQRgb(shot.pixel(inner.left() + 1, inner.center().y())), clRed);
    EXPECT_EQ(FromQRgb(shot.pixel(inner.center())), clLime);
}

TEST(LazyTreeControl, BevelsTakeTheirEdgesAndPaintTheirCuts) {
    TLazyStringTree t;
    t.SetBorderStyle(TBorderStyle::bsNone);
    t.SetBevelKind(TBevelKind::bkTile);  // outer lowered, inner raised, width 1, every edge
    t.SetBevelEdges({TBevelEdge::beLeft, TBevelEdge::beTop, TBevelEdge::beRight});
    t.SetBorderWidth(3);
    t.Colors().SetBorderColor(clRed);
    t.resize(100, 60);
    QImage shot = t.grab().toImage();
    EXPECT_EQ(t.viewport()->geometry(), QRect(5, 5, 100 - 10, 60 - 3 - 5));  // no bevel at the bottom
    const int y = 30;
    EXPECT_EQ(FromQRgb(shot.pixel(0, y)), ColorToRGB(clBtnShadow));      // outer cut, sunken
    EXPECT_EQ(FromQRgb(shot.pixel(1, y)), ColorToRGB(clBtnHighlight));   // inner cut, raised
    EXPECT_EQ(FromQRgb(shot.pixel(99, y)), ColorToRGB(clBtnHighlight));  // outer, far side
    EXPECT_EQ(FromQRgb(shot.pixel(98, y)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(FromQRgb(shot.pixel(3, y)), clRed);    // the border band
    EXPECT_EQ(FromQRgb(shot.pixel(50, 59)), clRed);  // no bevel below: band only

    t.SetCtl3D(false);  // one colour
    shot = t.grab().toImage();
    EXPECT_EQ(FromQRgb(shot.pixel(0, y)), ColorToRGB(clWindowFrame));
    EXPECT_EQ(FromQRgb(shot.pixel(99, y)), ColorToRGB(clWindowFrame));
}

TEST(LazyTreeControl, TheScrollBarFollowsTheRowsAndBottomSpace) {
    TLazyStringTree t;
    t.resize(200, 100);
    t.SetChildCount(nullptr, 20);
    const int rows = 20 * int(t.DefaultNodeHeight());
    EXPECT_EQ(t.verticalScrollBar()->maximum(), rows - t.viewport()->height());
    t.SetBottomSpace(30);
    EXPECT_EQ(t.verticalScrollBar()->maximum(), rows + 30 - t.viewport()->height());
    EXPECT_TRUE(t.BeginUpdate());
    t.SetChildCount(nullptr, 40);
    EXPECT_EQ(t.verticalScrollBar()->maximum(), rows + 30 - t.viewport()->height());  // not inside the update
    t.EndUpdate();
    EXPECT_EQ(t.verticalScrollBar()->maximum(), 2 * rows + 30 - t.viewport()->height());
}

// A resize that shows or hides a scroll bar resizes the client area once more while the first resize
// is handled: the ranges, the pages and the auto-sized column follow the client area as it ends up.
TEST(LazyTreeControl, AResizeThatTogglesAScrollBarLeavesRangesAndColumnsFittingTheClient) {
    TLazyStringTree t;
    t.Header().Columns().Add()->SetWidth(150);
    t.Header().Columns().Add()->SetWidth(150);
    t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible + TLTHeaderOption::hoAutoResize);
    t.SetRootNodeCount(5);
    t.show();
    const int rows = 5 * int(t.DefaultNodeHeight());
    for (int height : {400, 100, 400, 60}) {
        SCOPED_TRACE(height);
        t.resize(300, height);
        QCoreApplication::processEvents();
        const QSize client = t.viewport()->size();
        EXPECT_EQ(t.Header().Columns()[1].Width(), client.width() - 150);
        EXPECT_FALSE(t.horizontalScrollBar()->isVisible());
        EXPECT_EQ(t.verticalScrollBar()->isVisible(), rows > client.height());
        if (rows > client.height()) {
            EXPECT_EQ(t.verticalScrollBar()->pageStep(), client.height());
            EXPECT_EQ(t.verticalScrollBar()->maximum(), rows - client.height());
        }
    }
}

TEST(LazyTreeControl, ATallFontRaisesTheNodeHeight) {
    TLazyStringTree t;
    const uint32_t before = t.DefaultNodeHeight();
    t.Font().SetHeight(-40);
    EXPECT_GT(t.DefaultNodeHeight(), before);
    EXPECT_EQ(int(t.DefaultNodeHeight()), t.Canvas().TextHeight(QStringLiteral("Tg")));
    EXPECT_EQ(t.font().pixelSize(), 40);  // the widget follows

    // A font set on the widget (or inherited from its parent) reaches the tree the same way.
    QFont big = t.font();
    big.setPixelSize(60);
    t.setFont(big);
    (void)plat::focusNotices::TellWaiting();  // told once Qt's font change is over, as the event loop would
    EXPECT_EQ(t.Font().Height(), -60);
    EXPECT_EQ(int(t.DefaultNodeHeight()), t.Canvas().TextHeight(QStringLiteral("Tg")));
    EXPECT_GT(t.DefaultNodeHeight(), 60u);
}

}  // namespace

namespace {

// Copying the frame from another tree builds the window again (a border style, the 3D look of a
// single border), whose state notice may free the tree: the copying ends there, touching nothing of it.
TEST(LazyTreeFrame, AStateHandlerThatFreesTheTreeWhileItsWindowIsBuiltAgainEndsTheCopy) {
    struct Case {
        const char* name;
        std::function<void(TLazyStringTree&)> set;
    };
    const Case cases[] = {
        {"border style", [](TLazyStringTree& t) { t.SetBorderStyle(TBorderStyle::bsNone); }},
        {"3D look", [](TLazyStringTree& t) { t.SetCtl3D(!t.Ctl3D()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyStringTree source;
        c.set(source);
        QPointer<TLazyStringTree> tree = new TLazyStringTree;
        int rebuilds = 0;
        tree->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
            if (enter.Contains(tsWindowCreating) && !rebuilds++) delete tree.data();
        };
        tree->Assign(source);
        EXPECT_EQ(rebuilds, 1);
        EXPECT_TRUE(tree.isNull());
    }
}

}  // namespace
