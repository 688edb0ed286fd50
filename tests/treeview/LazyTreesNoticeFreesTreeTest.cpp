// Notices a tree sends while it is half way through a step (a node moved, a node pasted or dropped,
// a node added to the selection while the focus moves, a node initialised when a step first needs
// it) reach the program's code, which may free the tree, for example by closing the window that
// holds it. The step then ends without reading the
// freed tree. Each run is a child process, so AddressSanitizer's report of a freed tree read ends the
// child only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/FocusNotices.h"
#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesDragDrop.h"
#include "treeview/LazyTreesStream.h"
#include "tests/support/DeathTestStyle.h"

using enum TLTNodeAttachMode;

namespace {

// A tree of `roots` top nodes that saves its records, so its nodes travel by the clipboard and drops.
TLazyStringTree* NewTree(int roots) {
    lazytree::RegisterLibraryFormats();
    auto* t = new TLazyStringTree();
    t->SetClipboardFormats({QStringLiteral("Lazy Tree Data")});
    for (int i = 0; i < roots; ++i) t->AddChild(nullptr);
    return t;
}

struct NoticeCase {
    const char* name;
    // Builds the trees, arms the notice with `kill` (which frees a tree the first time it runs) and
    // runs the step. Trees left are leaked: the child exits at once.
    std::function<void(std::function<void(TBaseLazyTree*)> kill)> run;
    // Set for a step found going on after the notice freed the tree and not mended yet: the step that
    // goes on. Skipped unless TREE_NOTICE_OPEN=1.
    const char* open = nullptr;
};

// The second and the last top node selected.
void SelectTwo(TLazyStringTree* t) {
    t->AddToSelection(t->GetNextSibling(t->GetFirst()));
    t->AddToSelection(t->GetLast());
}

// Drags the selected nodes of `source` and drops them on the first node of `target` with `effect`,
// as a drop handler would (ProcessDrop from inside the drag's loop).
void DragInto(TLazyStringTree* source, TLazyStringTree* target, int effect) {
    source->DragDropLoop = [target, effect](TBaseLazyTree*, int, QMimeData* data) {
        int dropped = effect;
        target->ProcessDrop(data, target->GetFirst(), dropped, amAddChildLast);
        return dropped;
    };
    source->BeginDrag(true);
}

const NoticeCase kNoticeCases[] = {
    // Nodes dropped as copies into another tree: the target's copied notice frees the target.
    {"DropCopyFreesTarget",
     [](auto kill) {
         TLazyStringTree* a = NewTree(3);
         TLazyStringTree* b = NewTree(1);
         SelectTwo(a);
         b->OnNodeCopied = [kill, b](auto&&...) { kill(b); };
         DragInto(a, b, lazytree::DROPEFFECT_COPY);
     }},
    // Nodes dropped as a move into another tree: the source's moved notice frees the target.
    {"DropMoveFreesTarget",
     [](auto kill) {
         TLazyStringTree* a = NewTree(3);
         TLazyStringTree* b = NewTree(1);
         SelectTwo(a);
         a->OnNodeMoved = [kill, b](auto&&...) { kill(b); };
         DragInto(a, b, lazytree::DROPEFFECT_MOVE);
     }},
    // Nodes dropped as a move within their own tree: the moved notice frees it.
    {"DropMoveWithinFreesTree",
     [](auto kill) {
         TLazyStringTree* a = NewTree(4);
         SelectTwo(a);
         a->OnNodeMoved = [kill, a](auto&&...) { kill(a); };
         DragInto(a, a, lazytree::DROPEFFECT_MOVE);
     }},
    // The children of one node moved under another: the moved notice of the first frees the tree.
    {"MoveChildrenFreesTree",
     [](auto kill) {
         TLazyStringTree* t = NewTree(2);
         for (int i = 0; i < 3; ++i) t->AddChild(t->GetFirst());
         t->OnNodeMoved = [kill, t](auto&&...) { kill(t); };
         t->MoveTo(t->GetFirst(), t->GetLastChild(nullptr), amAddChildLast, true);
     }},
    {"MoveChildrenFirstFreesTree",
     [](auto kill) {
         TLazyStringTree* t = NewTree(2);
         for (int i = 0; i < 3; ++i) t->AddChild(t->GetFirst());
         t->OnNodeMoved = [kill, t](auto&&...) { kill(t); };
         t->MoveTo(t->GetFirst(), t->GetLastChild(nullptr), amAddChildFirst, true);
     }},
    // Cut nodes pasted back into their own tree: the moved notice frees it.
    {"CutPasteWithinFreesTree",
     [](auto kill) {
         TLazyStringTree* t = NewTree(4);
         t->AddToSelection(t->GetFirst());
         t->AddToSelection(t->GetNextSibling(t->GetFirst()));
         t->CutToClipboard();
         t->SetFocusedNode(t->GetLast());
         t->DefaultPasteMode = amAddChildLast;
         t->OnNodeMoved = [kill, t](auto&&...) { kill(t); };
         t->PasteFromClipboard();
     }},
    // The focus moves from an expanded node whose child is selected to its sibling: the auto-expand
    // collapses the node left, its hidden child gives the selection to it, and the notice of that
    // addition frees the tree.
    {"FocusCollapseSelectsParentFreesTree",
     [](auto kill) {
         TLazyStringTree* t = NewTree(2);
         PLazyNode first = t->GetFirst();
         PLazyNode child = t->AddChild(first);
         t->SetExpanded(first, true);
         auto& options = t->TreeOptions();
         options.SetAutoOptions(options.AutoOptions() + TLTAutoOption::toAutoExpand);
         options.SetSelectionOptions(options.SelectionOptions() + TLTSelectionOption::toAlwaysSelectNode);
         t->ClearSelection();
         t->AddToSelection(child);
         t->SetFocusedNode(first);
         t->OnAddToSelection = [kill, t](auto&&...) { kill(t); };
         t->SetFocusedNode(t->GetNextSibling(first));
     }},
    // A drag starts from a focused node not selected: the drag selects it, and the notice of that
    // addition frees the tree before the drag has begun.
    {"DragSelectsFocusedFreesTree",
     [](auto kill) {
         TLazyStringTree* t = NewTree(3);
         t->SetFocusedNode(t->GetLast());
         t->ClearSelection();
         t->OnAddToSelection = [kill, t](auto&&...) { kill(t); };
         t->DragDropLoop = [](TBaseLazyTree*, int, QMimeData*) { return int(lazytree::DROPEFFECT_NONE); };
         t->BeginDrag(true);
     }},
};

// A tree of nodes not initialised yet whose first initialisation frees it; `step` asks something of
// the first node (or its child), which initialises it first.
NoticeCase InitCase(const char* name, std::function<void(TLazyStringTree*, PLazyNode)> step) {
    return {name, [step](auto kill) {
                TLazyStringTree* t = new TLazyStringTree();
                t->resize(300, 200);
                t->SetRootNodeCount(3);
                PLazyNode first = t->GetFirstNoInit();
                t->OnInitNode = [kill, t](auto&&...) { kill(t); };
                step(t, first);
            }};
}

const NoticeCase kInitCases[] = {
    InitCase("IsVisible", [](TLazyStringTree* t, PLazyNode n) { t->IsVisible(n); }),
    InitCase("DisplayRect", [](TLazyStringTree* t, PLazyNode n) { t->GetDisplayRect(n, NoColumn, true); }),
    InitCase("HasImage", [](TLazyStringTree* t, PLazyNode n) { t->HasImage(n, TLTImageKind::ikNormal, NoColumn); }),
    InitCase("EditNode", [](TLazyStringTree* t, PLazyNode n) { t->EditNode(n, NoColumn); }),
    InitCase("Text", [](TLazyStringTree* t, PLazyNode n) { t->Text(n); }),
    InitCase("ImageText", [](TLazyStringTree* t, PLazyNode n) { t->ImageText(n, TLTImageKind::ikNormal); }),
    InitCase("AddChild", [](TLazyStringTree* t, PLazyNode n) { t->AddChild(n); }),
    InitCase("InsertNode", [](TLazyStringTree* t, PLazyNode n) { t->InsertNode(n, amAddChildLast); }),
    InitCase("CheckState", [](TLazyStringTree* t, PLazyNode n) { t->SetCheckState(n, TCheckState::csCheckedNormal); }),
    InitCase("CheckType", [](TLazyStringTree* t, PLazyNode n) { t->SetCheckType(n, TCheckType::ctCheckBox); }),
    InitCase("InvalidateChildren", [](TLazyStringTree* t, PLazyNode) { t->InvalidateChildren(nullptr, true); }),
    InitCase("FullExpand", [](TLazyStringTree* t, PLazyNode) { t->FullExpand(); }),
    InitCase("ScrollIntoView", [](TLazyStringTree* t, PLazyNode n) { t->ScrollIntoView(n, true, true); }),
    InitCase("HitTest", [](TLazyStringTree* t, PLazyNode) {
        THitInfo hit;
        EXPECT_FALSE(t->GetHitTestInfoAt(10, 5, true, hit)) << "the tree was freed";
    }),
};

// A tree of three top nodes with two children each, all initialised, the first expanded and the
// second selected, multi-selection on, whose state-change handler frees it the first time it is
// told of a change; `step` then works on the tree.
NoticeCase StateCase(const char* name, std::function<void(TLazyStringTree*)> step, const char* open = nullptr) {
    return {name, [step](auto kill) {
                TLazyStringTree* t = new TLazyStringTree();
                t->resize(300, 200);
                lazytree::RegisterLibraryFormats();
                t->SetClipboardFormats({QStringLiteral("Lazy Tree Data")});
                auto& options = t->TreeOptions();
                options.SetSelectionOptions(options.SelectionOptions() + TLTSelectionOption::toMultiSelect);
                for (int i = 0; i < 3; ++i) {
                    PLazyNode n = t->AddChild(nullptr);
                    t->AddChild(n);
                    t->AddChild(n);
                }
                // Every node initialised.
                for (PLazyNode n = t->GetFirst(); n; n = t->GetNext(n)) {
                }
                t->SetExpanded(t->GetFirst(), true);
                t->AddToSelection(t->GetNextSibling(t->GetFirst()));
                t->OnStateChange = [kill, t](auto&&...) { kill(t); };
                step(t);
            },
            open};
}

// Runs `setup` with the state handler unset, so what it changes is told to nobody.
void Quietly(TLazyStringTree* t, const std::function<void()>& setup) {
    auto handler = std::exchange(t->OnStateChange, nullptr);
    setup();
    // What a Qt step of the setup set going is told before the handler is back.
    (void)plat::focusNotices::TellWaiting();
    t->OnStateChange = handler;
}

// Puts the tree in `states` (the handler told of nothing) before the step.
void Preset(TLazyStringTree* t, TLazyTreeStates states) {
    Quietly(t, [&] { EXPECT_TRUE(t->SetTreeStates(t->TreeStates() + states)); });
}

// Sends `type` to the tree as Qt would; what a Qt step sets going is told once the send has
// returned, as the event loop would.
void Send(TLazyStringTree* t, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(t, &event);
    (void)plat::focusNotices::TellWaiting();
}

// The cache build neither wanted nor in use: a step's validation interrupt changes no state.
const TLazyTreeStates kValidationStopped{TLazyTreeState::tsStopValidation};

// A cache build not stopped: the step's interrupt tells the state handler first.
void BuildMayRun(TLazyStringTree* t) {
    Quietly(t, [t] { EXPECT_TRUE(t->SetTreeStates(t->TreeStates() - TLazyTreeState::tsStopValidation)); });
}

const NoticeCase kStateCases[] = {
    StateCase("FullExpand", [](TLazyStringTree* t) { t->FullExpand(); }),
    StateCase("Toggle", [](TLazyStringTree* t) { t->ToggleNode(t->GetFirst()); }),
    StateCase("CheckState",
              [](TLazyStringTree* t) {
                  PLazyNode n = t->GetFirst();
                  t->SetCheckType(n, TCheckType::ctCheckBox);
                  t->SetCheckState(n, TCheckState::csCheckedNormal);
              }),
    StateCase("Clear", [](TLazyStringTree* t) { t->Clear(); }),
    StateCase("DeleteNode", [](TLazyStringTree* t) { t->DeleteNode(t->GetFirst()); }),
    StateCase("DeleteChildren", [](TLazyStringTree* t) { t->DeleteChildren(t->GetFirst()); }),
    StateCase("FullCollapse", [](TLazyStringTree* t) { t->FullCollapse(); }),
    StateCase("ClearSelection", [](TLazyStringTree* t) { t->ClearSelection(); }),
    StateCase("SelectAll", [](TLazyStringTree* t) { t->SelectAll(false); }),
    StateCase("InvertSelection", [](TLazyStringTree* t) { t->InvertSelection(false); }),
    StateCase("CopyToClipboard", [](TLazyStringTree* t) { t->CopyToClipboard(); }),
    StateCase("CutToClipboard", [](TLazyStringTree* t) { t->CutToClipboard(); }),
    StateCase("CutAndPaste",
              [](TLazyStringTree* t) {
                  auto handler = std::exchange(t->OnStateChange, nullptr);
                  t->CutToClipboard();
                  t->SetFocusedNode(t->GetLast());
                  t->OnStateChange = handler;
                  t->PasteFromClipboard();
              }),
    StateCase("SetChildCount", [](TLazyStringTree* t) { t->SetChildCount(t->GetFirst(), 5); }),
    StateCase("MoveTo", [](TLazyStringTree* t) { t->MoveTo(t->GetFirst(), t->GetLast(), amAddChildLast, false); }),
    // A style change settles the theme state, then asks for the window's rebuild.
    StateCase("StyleChange",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] {
                      auto& options = t->TreeOptions();
                      options.SetPaintOptions(options.PaintOptions() + TLTPaintOption::toThemeAware);
                      EXPECT_TRUE(t->SetTreeStates(t->TreeStates() - TLazyTreeState::tsUseThemes));
                  });
                  Send(t, QEvent::StyleChange);
              }),
    // A cancelled mouse mode leaves the pending modes: the mouse let go, the tree disabled, a context
    // menu asked for.
    StateCase("UngrabMouse",
              [](TLazyStringTree* t) {
                  Preset(t, {TLazyTreeState::tsEditPending});
                  Send(t, QEvent::UngrabMouse);
              }),
    StateCase("Disabled",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] { t->setEnabled(false); });
                  Preset(t, {TLazyTreeState::tsEditPending});
                  Send(t, QEvent::EnabledChange);
              }),
    StateCase("ContextMenu",
              [](TLazyStringTree* t) {
                  Preset(t, {TLazyTreeState::tsEditPending});
                  // Asked for by the keyboard: the area itself takes only that kind.
                  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5));
                  QApplication::sendEvent(t, &event);
              }),
    // A sort while an edit waits to begin: the wait ends first.
    StateCase("SortWhileAnEditWaits",
              [](TLazyStringTree* t) {
                  Preset(t, {TLazyTreeState::tsEditPending});
                  t->Sort(t->GetFirst(), NoColumn, TSortDirection::sdDescending, true);
              }),
    // A walk with a callback: the walk's state is told before the first node.
    StateCase("IterateSubtree",
              [](TLazyStringTree* t) {
                  int visited = 0;
                  t->IterateSubtree(nullptr, [&visited](TLazyTreeCore*, PLazyNode, void*, bool&) { ++visited; },
                                    nullptr);
              }),
    // Filtering and hiding inside an update: the hidden-children flags are asked for at its end.
    StateCase("FilterInUpdate",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] { ASSERT_TRUE(t->BeginUpdate()); });
                  Preset(t, kValidationStopped);
                  t->SetFiltered(t->GetFirstChild(t->GetFirst()), true);
              }),
    StateCase("HideInUpdate",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] { ASSERT_TRUE(t->BeginUpdate()); });
                  Preset(t, kValidationStopped);
                  t->SetVisible(t->GetFirstChild(t->GetFirst()), false);
              }),
    // Filtered nodes shown again inside an update.
    StateCase("ShowFilteredInUpdate",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] {
                      t->SetFiltered(t->GetFirstChild(t->GetFirst()), true);
                      ASSERT_TRUE(t->BeginUpdate());
                  });
                  Preset(t, kValidationStopped);
                  auto& options = t->TreeOptions();
                  options.SetPaintOptions(options.PaintOptions() + TLTPaintOption::toShowFilteredNodes);
              }),
    // A step that changes what a running cache build reads stops the build first.
    StateCase("ToggleStopsTheBuild",
              [](TLazyStringTree* t) {
                  BuildMayRun(t);
                  t->ToggleNode(t->GetFirst());
              }),
    StateCase("SortStopsTheBuild",
              [](TLazyStringTree* t) {
                  BuildMayRun(t);
                  t->Sort(t->GetFirst(), NoColumn, TSortDirection::sdDescending, true);
              }),
    StateCase("FilterStopsTheBuild",
              [](TLazyStringTree* t) {
                  BuildMayRun(t);
                  t->SetFiltered(t->GetFirstChild(t->GetFirst()), true);
              }),
    StateCase("HideStopsTheBuild",
              [](TLazyStringTree* t) {
                  BuildMayRun(t);
                  t->SetVisible(t->GetFirstChild(t->GetFirst()), false);
              }),
    StateCase("MiscOptionsStopTheBuild",
              [](TLazyStringTree* t) {
                  BuildMayRun(t);
                  auto& options = t->TreeOptions();
                  options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toVariableNodeHeight);
              }),
    StateCase("PaintOptionsStopTheBuild",
              [](TLazyStringTree* t) {
                  BuildMayRun(t);
                  auto& options = t->TreeOptions();
                  options.SetPaintOptions(options.PaintOptions() + TLTPaintOption::toShowFilteredNodes);
              }),
    // A sort's children in their new order: the cache of positions is wanted anew.
    StateCase("SortWantsTheCache",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] {
                      EXPECT_TRUE(t->SetTreeStates(t->TreeStates() + TLazyTreeState::tsStopValidation -
                                                   TLazyTreeState::tsValidationNeeded - TLazyTreeState::tsUseCache));
                  });
                  t->Sort(t->GetFirst(), NoColumn, TSortDirection::sdDescending, true);
              }),
    // A node moved inside an update from under a node with other children: the hidden-children flags
    // wanted are told before the node is linked in at its new place.
    StateCase("MoveInUpdate",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] { ASSERT_TRUE(t->BeginUpdate()); });
                  Preset(t, kValidationStopped);
                  t->MoveTo(t->GetFirstChild(t->GetFirst()), t->GetLast(), amAddChildLast, false);
              }),
    // The tree taken into synchronous mode while an edit waits to begin: the wait ends first.
    StateCase("BeginSynchWhileAnEditWaits",
              [](TLazyStringTree* t) {
                  Preset(t, {TLazyTreeState::tsEditPending});
                  t->BeginSynch();
              }),
    // Synchronous mode left: the state is told before the update handler.
    StateCase("EndSynch",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] { t->BeginSynch(); });
                  t->EndSynch();
              }),
    // A selection change told late: its timer ends the wait first.
    StateCase("DelayedChange",
              [](TLazyStringTree* t) {
                  Quietly(t, [t] {
                      t->SetChangeDelay(100);
                      t->AddToSelection(t->GetFirst());
                  });
                  static_cast<TLazyTreeCore*>(t)->TimerExpired(5);
              }),
};

// A shown tree of 60 top nodes, the first with a child, scrolled to the bottom, whose scroll handler
// frees it the first time the offsets move; `step` takes rows away, so the offsets move up.
NoticeCase ScrollCase(const char* name, std::function<void(TLazyStringTree*)> step) {
    return {name, [step](auto kill) {
                TLazyStringTree* t = new TLazyStringTree();
                t->resize(300, 200);
                for (int i = 0; i < 60; ++i) t->AddChild(nullptr);
                t->AddChild(t->GetFirst());
                t->show();
                QApplication::processEvents();
                t->ScrollIntoView(t->GetLast(), false, false);
                t->OnScroll = [kill, t](auto&&...) { kill(t); };
                step(t);
            }};
}

const NoticeCase kScrollCases[] = {
    ScrollCase("HideARow", [](TLazyStringTree* t) { t->SetVisible(t->GetFirst(), false); }),
    ScrollCase("FilterARow", [](TLazyStringTree* t) { t->SetFiltered(t->GetFirst(), true); }),
};

// A tree of three top nodes with two children each, whose end-of-operation handler frees it the first
// time a long operation (a sort, an expand, an export) ends; `step` runs one.
NoticeCase OperationCase(const char* name, std::function<void(TLazyStringTree*)> step) {
    return {name, [step](auto kill) {
                TLazyStringTree* t = new TLazyStringTree();
                t->resize(300, 200);
                for (int i = 0; i < 3; ++i) {
                    PLazyNode n = t->AddChild(nullptr);
                    t->AddChild(n);
                    t->AddChild(n);
                }
                t->OnEndOperation = [kill, t](auto&&...) { kill(t); };
                step(t);
            }};
}

const NoticeCase kOperationCases[] = {
    OperationCase("SortTree", [](TLazyStringTree* t) { t->SortTree(NoColumn, TSortDirection::sdDescending, true); }),
    OperationCase("SortNode",
                  [](TLazyStringTree* t) {
                      // Children are compared, and so sorted, only where the application compares them.
                      t->OnCompareNodes = [](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
                          result = int(a->Index) - int(b->Index);
                      };
                      t->Sort(t->GetFirst(), NoColumn, TSortDirection::sdDescending, true);
                  }),
    OperationCase("FullExpand", [](TLazyStringTree* t) { t->FullExpand(); }),
    OperationCase("Export", [](TLazyStringTree* t) { (void)t->ContentToText(TVSTTextSourceType::tstAll, QStringLiteral(",")); }),
};

// A tree of three top nodes, one column wide, whose handler (armed by `arm` with the kill) frees it
// the first time the program is asked something in the middle of a step.
template <typename Tree>
NoticeCase HandlerCase(const char* name, std::function<void(Tree*, std::function<void()>)> arm,
                       std::function<void(Tree*)> step) {
    return {name, [arm, step](auto kill) {
                Tree* t = new Tree();
                t->resize(300, 200);
                t->Header().Columns().Add()->SetWidth(40);
                t->Header().SetOptions(t->Header().Options() + TLTHeaderOption::hoVisible);
                for (int i = 0; i < 3; ++i) t->AddChild(nullptr);
                arm(t, [kill, t] { kill(t); });
                step(t);
            }};
}

// A node below the top level, the cache build stopped and `states` set, told to nobody; then the
// state handler frees the tree when told of the hint gone or the hidden-children flags wanted (the
// update the clear opens is told first).
void ArmClear(TLazyDrawTree* t, TLazyTreeStates states, std::function<void()> kill) {
    t->AddChild(t->GetFirst());
    EXPECT_TRUE(t->SetTreeStates(t->TreeStates() + TLazyTreeState::tsStopValidation + states));
    t->OnStateChange = [kill](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates leave) {
        if (leave.Contains(TLazyTreeState::tsHint) || enter.Contains(TLazyTreeState::tsUpdateHiddenChildrenNeeded))
            kill();
    };
}

// An editor that only stands where the tree puts it; `prepared` runs as it is bound to its cell.
class PlacedEditLink final : public ILTEditLink {
public:
    explicit PlacedEditLink(std::function<void()> prepared) : prepared_(std::move(prepared)) {}
    bool PrepareEdit(TBaseLazyTree*, PLazyNode, TColumnIndex) override {
        prepared_();
        return true;
    }
    bool BeginEdit() override { return true; }
    bool CancelEdit() override { return true; }
    bool EndEdit() override { return true; }
    plat::TRect GetBounds() override { return bounds_; }
    void SetBounds(plat::TRect R) override { bounds_ = R; }

private:
    std::function<void()> prepared_;
    plat::TRect bounds_{};
};

// Variable heights on, the rows not measured yet; the measure handler runs the kill.
void ArmMeasure(TLazyStringTree* t, std::function<void()> kill) {
    auto& options = t->TreeOptions();
    options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toVariableNodeHeight);
    t->OnMeasureItem = [kill](auto&&...) { kill(); };
}

// Shows the tree; the handler of the scroll bars' update runs the kill.
template <typename Tree>
void ArmBars(Tree* t, std::function<void()> kill) {
    t->show();
    QApplication::processEvents();
    t->OnShowScrollBar = [kill](auto&&...) { kill(); };
}

// Shown without columns, the rows' height following the font: the bars' handler runs the kill.
void ArmScaledBars(TLazyStringTree* t, std::function<void()> kill) {
    t->Header().Columns().Clear();
    auto& options = t->TreeOptions();
    options.SetAutoOptions(options.AutoOptions() + TLTAutoOption::toAutoChangeScale);
    ArmBars(t, std::move(kill));
}

// The root level shown (its indent given up when the options are set again), then ArmBars.
void ArmBarsWithRootShown(TLazyStringTree* t, std::function<void()> kill) {
    auto& options = t->TreeOptions();
    options.SetPaintOptions(options.PaintOptions() + TLTPaintOption::toShowRoot);
    ArmBars(t, std::move(kill));
}

// An image list for the tree to take; it outlives every tree of the child.
const plat::TImageList* SomeImages() {
    static const plat::TImageList images(16, 16);
    return &images;
}

// The text handler runs the kill.
void ArmText(TLazyStringTree* t, std::function<void()> kill) {
    t->OnGetText = [kill](auto&&...) { kill(); };
}

// The kill of the case running in this child, for a step that arms its handler half way.
std::function<void()> gKill;
void KeepKill(TLazyStringTree*, std::function<void()> kill) {
    gKill = std::move(kill);
}

// Paints the rows into a picture, as printing or a drag image does.
template <typename Tree>
void PaintPicture(Tree* t) {
    QImage picture(300, 200, QImage::Format_RGB32);
    TCanvas canvas(&picture);
    t->PaintTree(canvas, plat::TRect{0, 0, 300, 200}, QPoint(0, 0), {TLTInternalPaintOption::poBackground});
}

// Opens the string tree's own editor on `node` and hands `key` to it as its control does; `arm`
// runs once the edit stands.
void KeyInEdit(TLazyStringTree* t, PLazyNode node, Qt::Key key, const std::function<void()>& arm) {
    auto& options = t->TreeOptions();
    options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toEditable);
    if (!t->EditNode(node, 0)) std::_Exit(5);
    const auto link = std::dynamic_pointer_cast<TStringEditLink>(t->EditLink());
    if (!link) std::_Exit(6);
    arm();
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    // Every key that reaches a handler is taken.
    if (!link->HandleEditKey(&event)) std::_Exit(7);
}

// Fits the only column to its widest cell.
template <typename Tree>
void FitColumns(Tree* t) {
    t->Header().AutoFitColumns(false, TSmartAutoFitType::smaNoColumn, 0, 0);
}

const NoticeCase kHandlerCases[] = {
    // An edit started: the editor handler frees the tree.
    HandlerCase<TLazyStringTree>(
        "EditorHandler",
        [](TLazyStringTree* t, std::function<void()> kill) {
            auto& options = t->TreeOptions();
            options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toEditable);
            t->OnCreateEditor = [kill](auto&&...) { kill(); };
        },
        [](TLazyStringTree* t) { t->EditNode(t->GetFirst(), 0); }),
    // An edit started, its editor bound to the cell: the text handler asked for the cell's width, to
    // place the editor, frees the tree.
    HandlerCase<TLazyStringTree>(
        "EditorPlaceHandler",
        [](TLazyStringTree* t, std::function<void()> kill) {
            auto& options = t->TreeOptions();
            options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toEditable);
            t->OnCreateEditor = [t, kill](TBaseLazyTree*, PLazyNode, TColumnIndex, PLTEditLink& link) {
                link = std::make_shared<PlacedEditLink>([t, kill] { t->OnGetText = [kill](auto&&...) { kill(); }; });
            };
        },
        [](TLazyStringTree* t) { t->EditNode(t->GetFirst(), 0); }),
    // Nothing selected or focused and no node needing a step of its own: a clear gives every node
    // back at once, telling the state handler of the hidden-children flags wanted, or before that
    // of a shown hint gone.
    HandlerCase<TLazyDrawTree>(
        "ClearReleasingAll",
        [](TLazyDrawTree* t, std::function<void()> kill) { ArmClear(t, {}, std::move(kill)); },
        [](TLazyDrawTree* t) { t->Clear(); }),
    HandlerCase<TLazyDrawTree>(
        "ClearReleasingAllWithAHint",
        [](TLazyDrawTree* t, std::function<void()> kill) { ArmClear(t, {TLazyTreeState::tsHint}, std::move(kill)); },
        [](TLazyDrawTree* t) { t->Clear(); }),
    // The columns fitted: a handler asked about a row's margin, image or width frees the tree.
    HandlerCase<TLazyDrawTree>(
        "FitMarginHandler",
        [](TLazyDrawTree* t, std::function<void()> kill) {
            t->OnGetCellContentMargin = [kill](auto&&...) { kill(); };
        },
        FitColumns<TLazyDrawTree>),
    HandlerCase<TLazyDrawTree>(
        "FitNodeWidthHandler",
        [](TLazyDrawTree* t, std::function<void()> kill) { t->OnGetNodeWidth = [kill](auto&&...) { kill(); }; },
        FitColumns<TLazyDrawTree>),
    HandlerCase<TLazyStringTree>(
        "FitImageHandler",
        [](TLazyStringTree* t, std::function<void()> kill) { t->OnGetImageIndex = [kill](auto&&...) { kill(); }; },
        FitColumns<TLazyStringTree>),
    // Synchronous mode begun: the update handler is told first.
    HandlerCase<TLazyStringTree>(
        "UpdatingAtBeginSynch",
        [](TLazyStringTree* t, std::function<void()> kill) {
            t->OnUpdating = [kill](TLazyTreeCore*, TLTUpdateState s) {
                if (s == TLTUpdateState::usBeginSynch) kill();
            };
        },
        [](TLazyStringTree* t) { t->BeginSynch(); }),
    // Under variable heights a node whose children go is counted again with its own row, which is
    // measured (new children leave their parent's height to measure again).
    HandlerCase<TLazyStringTree>(
        "MeasureWhileChildrenGo",
        [](TLazyStringTree* t, std::function<void()> kill) {
            auto& options = t->TreeOptions();
            options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toVariableNodeHeight);
            t->SetChildCount(t->GetFirst(), 3);
            t->OnMeasureItem = [kill](auto&&...) { kill(); };
        },
        [](TLazyStringTree* t) { t->DeleteChildren(t->GetFirst()); }),
    // A node inserted under automatic sorting: the comparison sorting it in frees the tree.
    HandlerCase<TLazyStringTree>(
        "CompareAfterInsert",
        [](TLazyStringTree* t, std::function<void()> kill) {
            t->Header().SetSortColumn(0);
            auto& options = t->TreeOptions();
            options.SetAutoOptions(options.AutoOptions() + TLTAutoOption::toAutoSort);
            t->OnCompareNodes = [kill](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
                result = int(a->Index) - int(b->Index);
                kill();
            };
        },
        [](TLazyStringTree* t) { t->InsertNode(t->GetFirst(), amInsertAfter); }),
    // Under variable heights the rows above a node are measured to place it: the measure handler of
    // the first row frees the tree before the rows after it are summed.
    HandlerCase<TLazyStringTree>("MeasureAboveDisplayRect", ArmMeasure,
                                 [](TLazyStringTree* t) { t->GetDisplayRect(t->GetLast(), NoColumn, true); }),
    HandlerCase<TLazyStringTree>("MeasureAboveTopNode", ArmMeasure,
                                 [](TLazyStringTree* t) { t->SetTopNode(t->GetLast()); }),
    HandlerCase<TLazyStringTree>("MeasureAboveBottomNode", ArmMeasure,
                                 [](TLazyStringTree* t) { t->SetBottomNode(t->GetLast()); }),
    // The columns fitted with a cell paint handler: the margin it leaves is measured against the row's
    // rectangle, whose measuring frees the tree before the handler is asked.
    HandlerCase<TLazyStringTree>(
        "MeasureForFitMargin",
        [](TLazyStringTree* t, std::function<void()> kill) {
            ArmMeasure(t, std::move(kill));
            t->OnBeforeCellPaint = [](auto&&...) {};
        },
        FitColumns<TLazyStringTree>),
    // A picture of the rows: finding the first row in the window measures the rows down to it.
    HandlerCase<TLazyStringTree>("MeasureForPicture", ArmMeasure,
                                 [](TLazyStringTree* t) {
                                     QImage picture(300, 200, QImage::Format_RGB32);
                                     TCanvas canvas(&picture);
                                     t->PaintTree(canvas, plat::TRect{0, 0, 300, 200}, QPoint(0, 0),
                                                  {TLTInternalPaintOption::poBackground});
                                 }),
    // Images given to a shown tree: the rows are wider, so the bars are updated before the repaint.
    HandlerCase<TLazyStringTree>("BarsAfterImages", ArmBars<TLazyStringTree>,
                                 [](TLazyStringTree* t) { t->SetImages(SomeImages()); }),
    HandlerCase<TLazyStringTree>("BarsAfterStateImages", ArmBars<TLazyStringTree>,
                                 [](TLazyStringTree* t) { t->SetStateImages(SomeImages()); }),
    // The options set again, from another tree's or from old option names: the paint options come
    // first, and the bars' update the root level's indent makes frees the tree before the rest.
    HandlerCase<TLazyStringTree>("BarsWhileOptionsAreCopied", ArmBarsWithRootShown,
                                 [](TLazyStringTree* t) {
                                     auto* source = new TLazyStringTree();
                                     auto& options = source->TreeOptions();
                                     options.SetPaintOptions(options.PaintOptions() - TLTPaintOption::toShowRoot);
                                     t->SetTreeOptions(options);
                                 }),
    HandlerCase<TLazyStringTree>("BarsWhileOldOptionsAreRead", ArmBarsWithRootShown,
                                 [](TLazyStringTree* t) { ReadOldOptions(t->TreeOptions(), {"voMultiSelect"}); }),
    // A new indent updates the bars before the repaint.
    HandlerCase<TLazyStringTree>("BarsAfterIndent", ArmBars<TLazyStringTree>,
                                 [](TLazyStringTree* t) { t->SetIndent(t->Indent() + 10); }),
    // Scaled up, the rows are taller before the indent grows; a larger font makes them taller before
    // the button pictures are built again.
    HandlerCase<TLazyStringTree>("BarsAfterScaledHeight", ArmScaledBars,
                                 [](TLazyStringTree* t) { t->ChangeScale(2, 1); }),
    HandlerCase<TLazyStringTree>("BarsAfterFontHeight", ArmScaledBars,
                                 [](TLazyStringTree* t) { t->Font().SetSize(t->Font().Size() + 12); }),
    // A node's text asked for its row's height, or for each node of its path: the text handler
    // frees the tree before the measuring or the rest of the path.
    HandlerCase<TLazyStringTree>("TextForNodeHeight", ArmText,
                                 [](TLazyStringTree* t) { (void)t->ComputeNodeHeight(nullptr, t->GetFirst(), 0); }),
    HandlerCase<TLazyStringTree>("TextForPath", KeepKill,
                                 [](TLazyStringTree* t) {
                                     PLazyNode child = t->AddChild(t->GetFirst());
                                     t->OnGetText = [](auto&&...) { gKill(); };
                                     (void)t->Path(child, NoColumn, u'/');
                                 }),
    // A multiline row painted: after its font is set, its height is measured on its text, whose
    // handler frees the tree before the text is drawn.
    HandlerCase<TLazyStringTree>(
        "TextForMultilineRowHeight",
        [](TLazyStringTree* t, std::function<void()> kill) {
            for (PLazyNode n = t->GetFirst(); n; n = t->GetNextSibling(n)) t->SetMultiLine(n, true);
            auto fontSet = std::make_shared<bool>(false);
            t->OnPaintText = [fontSet](auto&&...) { *fontSet = true; };
            t->OnGetText = [fontSet, kill](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType,
                                           QString& text) {
                text = QStringLiteral("a b c");
                if (*fontSet) kill();
            };
        },
        PaintPicture<TLazyStringTree>),
    // Tab in the editor: the next row, found for the edit to move to, is initialised first, and its
    // init handler frees the tree.
    HandlerCase<TLazyStringTree>("EditTabInitialisesTheNextRow", KeepKill,
                                 [](TLazyStringTree* t) {
                                     t->Clear();
                                     t->SetRootNodeCount(3);
                                     PLazyNode first = t->GetFirstNoInit();
                                     KeyInEdit(t, first, Qt::Key_Tab,
                                               [t] { t->OnInitNode = [](auto&&...) { gKill(); }; });
                                 }),
    // Enter in the editor of the second row, the first row's height to measure again: placing the
    // edited row for its repaint measures the first, and the measure handler frees the tree before
    // the edit is ended.
    HandlerCase<TLazyStringTree>("EditEnterMeasuresTheRowAbove", KeepKill,
                                 [](TLazyStringTree* t) {
                                     auto& options = t->TreeOptions();
                                     options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toVariableNodeHeight);
                                     PLazyNode second = t->GetNextSibling(t->GetFirst());
                                     KeyInEdit(t, second, Qt::Key_Return, [t] {
                                         (void)t->InvalidateNode(t->GetFirst());
                                         t->OnMeasureItem = [](auto&&...) { gKill(); };
                                     });
                                 }),
    // The font changed: the button pictures are built again for it, and their handler frees the
    // tree before the string tree measures its text with the new font.
    HandlerCase<TLazyStringTree>(
        "FontButtonPicturesHandler",
        [](TLazyStringTree* t, std::function<void()> kill) {
            t->OnPrepareButtonImages = [kill](auto&&...) { kill(); };
        },
        [](TLazyStringTree* t) { t->Font().SetSize(t->Font().Size() + 4); }),
};

// A child process: exits 0 when the step returned, 3 when the notice never ran.
void StepWhileANoticeFreesATree(const NoticeCase& c, bool freeIt) {
    plat::clipboard().Clear();
    int runs = 0;
    c.run([&runs, freeIt](TBaseLazyTree* victim) {
        if (runs++ == 0 && freeIt) delete victim;
    });
    std::_Exit(runs >= 1 ? 0 : 3);
}

class LazyTreeNoticeFreesTree : public testing::TestWithParam<NoticeCase> {};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string NoticeCaseName(const testing::TestParamInfo<NoticeCase>& info) {
    return info.param.name;
}

}  // namespace

TEST_P(LazyTreeNoticeFreesTree, TheStepEndsWithoutTouchingTheFreedTree) {
    if (const char* open = GetParam().open; open && qEnvironmentVariableIntValue("TREE_NOTICE_OPEN") == 0)
        GTEST_SKIP() << "open fault: " << open;
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(StepWhileANoticeFreesATree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same steps with notices that free nothing run them and exit cleanly: the child's harness is sound.
TEST(LazyTreeNoticeFreesTreeHarness, NoticesThatFreeNothingRunAndExitCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    for (const std::vector<NoticeCase>& table : {std::vector<NoticeCase>(std::begin(kNoticeCases), std::end(kNoticeCases)),
                                                  std::vector<NoticeCase>(std::begin(kInitCases), std::end(kInitCases)),
                                                  std::vector<NoticeCase>(std::begin(kStateCases), std::end(kStateCases)),
                                                  std::vector<NoticeCase>(std::begin(kOperationCases), std::end(kOperationCases)),
                                                  std::vector<NoticeCase>(std::begin(kHandlerCases), std::end(kHandlerCases)),
                                                  std::vector<NoticeCase>(std::begin(kScrollCases), std::end(kScrollCases))})
        for (const NoticeCase& c : table) {
            SCOPED_TRACE(c.name);
            EXPECT_EXIT(StepWhileANoticeFreesATree(c, false), testing::ExitedWithCode(0), "");
        }
}

INSTANTIATE_TEST_SUITE_P(Notices, LazyTreeNoticeFreesTree, testing::ValuesIn(kNoticeCases), NoticeCaseName);

INSTANTIATE_TEST_SUITE_P(Initialisation, LazyTreeNoticeFreesTree, testing::ValuesIn(kInitCases), NoticeCaseName);
INSTANTIATE_TEST_SUITE_P(StateChange, LazyTreeNoticeFreesTree, testing::ValuesIn(kStateCases), NoticeCaseName);
INSTANTIATE_TEST_SUITE_P(OperationEnd, LazyTreeNoticeFreesTree, testing::ValuesIn(kOperationCases), NoticeCaseName);
INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeNoticeFreesTree, testing::ValuesIn(kHandlerCases), NoticeCaseName);
INSTANTIATE_TEST_SUITE_P(Scroll, LazyTreeNoticeFreesTree, testing::ValuesIn(kScrollCases), NoticeCaseName);
