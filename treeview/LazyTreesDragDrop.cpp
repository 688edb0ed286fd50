// Drag and drop of nodes. Out of the tree: a press arms the drag, the mouse starts it beyond the
// threshold, and the platform's drag loop carries a data object of the selection with the drag
// picture. Into the tree: Qt's drag events go through the drag manager to the target side, which
// tracks the node and the drop mode under the mouse, scrolls near the edges, expands a node the
// mouse rests on and lets the application decide and perform the drop.
#include "treeview/LazyTreesDragDrop.h"

#include "platform/Bracket.h"
#include "platform/CallOut.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>

#include <optional>

#include "platform/Guard.h"
#include "treeview/LazyTrees.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using enum TDropMode;
using enum THitPosition;
using namespace lazytree;
using plat::TRect;
using plat::TShiftState;

namespace {

constexpr int kAllEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
// How often a drag-over repeats while the mouse rests in a scroll zone: Qt reports only moves, the
// system's drag loop polls a still mouse about this often.
constexpr int kDragOverRepeatMs = 50;

int EffectsOf(TDragOperations Operations) {
    int effects = 0;
    if (Operations.Contains(TDragOperation::doCopy)) effects |= DROPEFFECT_COPY;
    if (Operations.Contains(TDragOperation::doMove)) effects |= DROPEFFECT_MOVE;
    if (Operations.Contains(TDragOperation::doLink)) effects |= DROPEFFECT_LINK;
    return effects ? effects : kAllEffects;
}

// One action for Qt, which shows one: copy before move before link.
Qt::DropAction ActionOf(int Effect) {
    if (Effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (Effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (Effect & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

}  // namespace

// ---- The drag manager ----

TBaseLazyTree* TLTDragManager::DragSourceTree() { return FDragSource; }

QObject* TLTDragManager::DragSource() {
    if (FDragSource) return FDragSource;
    return FSource;
}

int32_t TLTDragManager::DragEnter(const QMimeData* DataObject, QObject* Source, TShiftState KeyState, QPoint Pt,
                                  int& Effect) {
    FDataObject = DataObject;
    FIsDropTarget = true;
    FSource = Source;
    FDragSource = FOwner->GetTreeFromDataObject(DataObject);
    return FOwner->DragEnter(KeyState, Pt, Effect);
}

int32_t TLTDragManager::DragOver(TShiftState KeyState, QPoint Pt, int& Effect) {
    return FOwner->DragOver(DragSource(), KeyState, TDragState::dsDragMove, Pt, Effect);
}

int32_t TLTDragManager::DragLeave() {
    // The tree owns this manager: a handler of the leave that frees the tree took the manager along.
    const plat::TWatch owner(FOwner);
    if (!plat::runOut(owner, [&] { FOwner->DragLeave(); })) return S_OK;
    Forget();
    return S_OK;
}

int32_t TLTDragManager::Drop(const QMimeData* DataObject, TShiftState KeyState, QPoint Pt, int& Effect) {
    // The tree owns this manager: a drop handler that frees the tree took the manager along.
    const plat::TWatch owner(FOwner);
    const int32_t result = FOwner->DragDrop(DataObject, KeyState, Pt, Effect);
    if (!owner.alive()) return E_UNEXPECTED;
    Forget();
    return result;
}

void TLTDragManager::Forget() {
    FIsDropTarget = false;
    FDragSource = nullptr;
    FSource = nullptr;
    FDataObject = nullptr;
}

// ---- The tree as the drag's source ----

ILTDragManager* TBaseLazyTree::DragManager() {
    if (!FDragManager) {
        const plat::TWatch self(this);
        std::unique_ptr<ILTDragManager> made = DoCreateDragManager();
        if (!self.alive()) return nullptr;
        FDragManager = made ? std::move(made) : std::make_unique<TLTDragManager>(this);
    }
    return FDragManager.get();
}

std::unique_ptr<ILTDragManager> TBaseLazyTree::DoCreateDragManager() {
    std::unique_ptr<ILTDragManager> manager;
    if (!plat::callOut(this, OnCreateDragManager, this, manager)) return {};
    return manager;
}

std::unique_ptr<QMimeData> TBaseLazyTree::DoCreateDataObject() {
    std::unique_ptr<QMimeData> data;
    if (!plat::callOut(this, OnCreateDataObject, this, data)) return {};
    return data;
}

void TBaseLazyTree::DoStartDrag() {
    if (!plat::callOut(this, OnStartDrag, this)) return;
}

void TBaseLazyTree::DoEndDrag(QObject* Target, int X, int Y) {
    if (!plat::callOut(this, OnEndDrag, this, Target, X, Y)) return;
}

bool TBaseLazyTree::Dragging() const {
    return FStates.Contains(tsOLEDragging) || FStates.Contains(tsOLEDragPending);
}

// Qt has one drag for both kinds: a drag of the platform's controls arrives through the same events,
// so DragType is kept but changes nothing here.
void TBaseLazyTree::BeginDrag(bool Immediate, int Threshold) {
    if (FStates.Contains(tsOLEDragging) || FStates.Contains(tsOLEDragPending)) return;
    FDragThreshold = Threshold < 0 ? QApplication::startDragDistance() : Threshold;
    if (Immediate)
        DoDragging(FLastClickPos);
    else
        (void)DoStateChange({tsOLEDragPending});  // the last step
}

void TBaseLazyTree::DoDragging(QPoint P) {
    // Ending the edit, each repaint's row measure and the selection's handlers may free the tree:
    // no drag starts then.
    const plat::TWatch self(this);
    if (FStates.Contains(tsEditing)) {
        const bool cancelled = CancelEditNode();
        if (!self.alive()) return;
        if (!cancelled) return;
    }
    if (PLazyNode hot = FCurrentHotNode) {
        FCurrentHotNode = nullptr;
        if (!plat::runOut(self, [&] { InvalidateNode(hot); })) return;
    }
    if (FFocusedNode && !FFocusedNode->States.Contains(vsSelected)) {
        if (!plat::runOut(self, [&] { AddToSelection(FFocusedNode); })) return;
        // A selection handler may have deleted the focused node: the tree then holds none.
        if (FFocusedNode && !plat::runOut(self, [&] { InvalidateNode(FFocusedNode); })) return;
    }
    SetDragSelection(GetSortedSelection(true));
    // The drag takes the release: a Ctrl press's toggle, kept for a release without a drag, is over.
    if (!DoStateChange({tsOLEDragging}, {tsClearPending, tsOLEDragPending, tsToggleFocusedSelection})) return;
    // The tree may go while the loop runs (a handler frees it): then nothing of it is touched again.
    const QPointer<TBaseLazyTree> alive(this);
    auto finish = [&] {
        if (!alive) return;
        const QPoint at = CursorPos();
        if (!plat::runOut(alive.data(), [&] { DoEndDrag(this, at.x(), at.y()); })) return;
        FDragImage->EndDrag();
        // The free handlers of the nodes deleted may free the tree.
        if (FLastDragEffect == DROPEFFECT_MOVE &&
            TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoDeleteMovedNodes) &&
            !plat::runOut(this, [this] { DeleteDraggedNodes(); }))
            return;
        SetDragSelection({});
        // The release that ended the drag belonged to the drag loop, never to the tree.
        (void)DoStateChange({}, {tsOLEDragging, tsLeftButtonDown, tsMiddleButtonDown, tsRightButtonDown, tsEditPending});
    };
    try {
        // The start, data and picture steps call handlers that may free the tree: the drag ends
        // there, without its end step.
        if (!plat::runOut(this, [&] { DoStartDrag(); })) return;
        std::unique_ptr<QMimeData> data;
        if (!plat::runOut(this, [&] { data = DoCreateDataObject(); })) return;
        if (!data && !plat::runOut(this, [&] { data = std::make_unique<TLTDataObject>(this, false); })) return;
        if (CanShowDragImage() && !plat::runOut(this, [&] { PrepareDragImage(P, data.get()); })) return;
        FLastDropMode = dmOnNode;
        FLastDragEffect = DROPEFFECT_NONE;
        // The loop's handlers may free the tree: the drag ends there, without its end step.
        if (!plat::runOut(this, [&] { DoDragDropLoop(EffectsOf(DragOperations), std::move(data), FLastDragEffect); }))
            return;
    } catch (...) {
        if (alive) FLastDragEffect = DROPEFFECT_NONE;
        finish();
        throw;
    }
    finish();
}

// The nodes that went out, not the selection: a drop handler may have selected what it put in. A
// dragged node deleted meanwhile (by a handler, or with one deleted before it) has left the list.
void TBaseLazyTree::DeleteDraggedNodes() {
    if (ReadOnly()) return;
    // The free handlers may free the tree: the deleting stops and the bracket closes with it.
    const plat::TWatch self(this);
    // The update's own handler may free the tree: nothing is opened or closed then.
    if (!BeginUpdate()) return;
    plat::TBracket update(self, [] {}, [this] { EndUpdate(); });
    while (!FDragSelection.empty()) {
        PLazyNode node = FDragSelection.back();
        FDragSelection.pop_back();
        if (!node) continue;
        FDragSelectionIndex.erase(node);
        if (!InternalDeleteNode(node, true, false)) return;
    }
    (void)update.End();  // the last step
}

void TBaseLazyTree::DoDragDropLoop(int AllowedEffects, std::unique_ptr<QMimeData> DataObject, int& DragEffect) {
    if (DragDropLoop) {
        int effect = 0;
        if (!plat::runOut(this, [&] { effect = DragDropLoop(this, AllowedEffects, DataObject.get()); })) return;
        DragEffect = effect & kAllEffects;
        return;
    }
    // Qt frees the drag and its data once the loop is over.
    auto* drag = new QDrag(this);
    if (const QImage& picture = FDragImage->SystemImage(); !picture.isNull()) {
        drag->setPixmap(QPixmap::fromImage(picture));
        drag->setHotSpot(FDragImage->SystemHotSpot());
    }
    drag->setMimeData(DataObject.release());
    // The drag's loop runs pending events: a handler there may free the tree.
    int effect = 0;
    if (!plat::runOut(this, [&] { effect = int(drag->exec(Qt::DropActions(AllowedEffects & kAllEffects))); })) return;
    DragEffect = effect & kAllEffects;
}

// ---- The tree as a drop target ----

void TBaseLazyTree::RegisterDropTarget(bool Register) { viewport()->setAcceptDrops(Register); }

namespace {
// The button that started a drag out of the tree, as the shift state carries it.
TShiftState WithDragButton(TShiftState Shift, const TLazyTreeStates& States) {
    if (States.Contains(tsLeftButtonDown)) Shift.include(plat::ssLeft);
    if (States.Contains(tsMiddleButtonDown)) Shift.include(plat::ssMiddle);
    if (States.Contains(tsRightButtonDown)) Shift.include(plat::ssRight);
    return Shift;
}
}  // namespace

int32_t TBaseLazyTree::DragEnter(TShiftState KeyState, QPoint Pt, int& Effect) {
    try {
        FDragScrollStart = 0;
        FDragScrollStarted = false;
        const TShiftState shift = WithDragButton(KeyState, FStates);
        const QPoint client = viewport()->mapFromGlobal(Pt);
        ILTDragManager* manager = DragManager();
        if (!manager) return E_UNEXPECTED;
        QObject* source = manager->DragSource();
        Effect = SuggestDropEffect(source, shift, client, Effect);
        // The drag-over handler and those the hit test asks may free the tree: the enter ends there.
        const plat::TWatch self(this);
        const bool accepted = DoDragOver(source, shift, TDragState::dsDragEnter, client, FLastDropMode, Effect);
        if (!self.alive()) return E_UNEXPECTED;
        if (accepted) {
            THitInfo hit;
            if (!GetHitTestInfoAt(client.x(), client.y(), true, hit)) return E_UNEXPECTED;
            if (hit.HitNode) {
                FDropTargetNode = hit.HitNode;
                const auto selection = TreeOptions().SelectionOptions();
                const bool fullRow = TreeOptions().MiscOptions().Contains(TLTMiscOption::toFullRowDrag) ||
                                     selection.Contains(TLTSelectionOption::toFullRowSelect);
                if (hit.HitPositions.Contains(hiOnItemLabel) || (hit.HitPositions.Contains(hiOnItem) && fullRow)) {
                    FLastDropMode = dmOnNode;
                } else {
                    const TRect r = GetDisplayRect(hit.HitNode, MainColumn(), false);
                    if (!self.alive()) return E_UNEXPECTED;
                    FLastDropMode = client.y() < (r.Top + r.Bottom) / 2 ? dmAbove : dmBelow;
                }
                // The row's rectangle measures it: the measure handler may free the tree.
                if (!plat::runOut(self, [&] { InvalidateNode(FDropTargetNode); })) return E_UNEXPECTED;
                // The drag-overs that follow see this node as the known target: its wait starts here.
                if (FDropTargetNode && FDropTargetNode->States.Contains(vsHasChildren) &&
                    TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoDropExpand))
                    StartTimer(1, AutoExpandDelay);
            } else {
                FLastDropMode = dmNowhere;
            }
        } else {
            Effect = DROPEFFECT_NONE;
        }
        if (ILTDragManager* m = DragManager())
            if (TBaseLazyTree* tree = m->DragSourceTree()) tree->DragImage().ShowDragImage();
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

int32_t TBaseLazyTree::DragOver(QObject* Source, TShiftState KeyState, TDragState DragState, QPoint Pt, int& Effect) {
    // The handlers the scroll, the hit test, the rectangles and the drag-over ask may free the tree.
    const plat::TWatch self(this);
    try {
        // A tree of this process as the source: its own drag picture is kept whole while this one
        // repaints (a picture the platform draws needs nothing).
        TBaseLazyTree* tree = qobject_cast<TBaseLazyTree*>(Source);
        const TScrollUpdateOptions scrollOptions =
            tree ? TScrollUpdateOptions{TScrollUpdateOption::suoUpdateNCArea} : DefaultScrollUpdateFlags;
        const QPoint client = viewport()->mapFromGlobal(Pt);
        const QRect clientRect = viewport()->rect();
        TScrollDirections directions = DetermineScrollDirections(client.x(), client.y());
        bool scrolled = false;
        if (!directions.Empty()) {
            int64_t dx = 0, dy = 0;
            const int stepY = std::min<int>(clientRect.height(), FScrollBarOptions.VerticalIncrement());
            if (directions.Contains(TScrollDirection::sdUp) && FOffsetY != 0) dy = stepY;
            if (directions.Contains(TScrollDirection::sdDown) && clientRect.height() - FOffsetY < FRangeY) dy = -stepY;
            if (directions.Contains(TScrollDirection::sdLeft) && FEffectiveOffsetX != 0)
                dx = FScrollBarOptions.HorizontalIncrement();
            if (directions.Contains(TScrollDirection::sdRight) && clientRect.width() + FEffectiveOffsetX < FRangeX)
                dx = -FScrollBarOptions.HorizontalIncrement();
            if (UseRightToLeftReading()) dx = -dx;
            if ((dx != 0 || dy != 0) && !ScrollOffsetsTo(FOffsetX + dx, FOffsetY + dy, scrollOptions, &scrolled))
                return E_UNEXPECTED;
        }
        const TShiftState shift = WithDragButton(KeyState, FStates);
        THitInfo hit;
        if (!GetHitTestInfoAt(client.x(), client.y(), true, hit)) return E_UNEXPECTED;
        const TRect rowRect = hit.HitNode ? GetDisplayRect(hit.HitNode, NoColumn, false) : TRect{};
        if (!self.alive()) return E_UNEXPECTED;
        const TDropMode newMode = DetermineDropMode(client, hit, rowRect);
        const bool willMove = tree && tree->DragImage().WillMove(Pt);
        // False when the repaint's measuring freed the tree.
        auto repaint = [&](QRect area) {
            if (scrolled) area = clientRect;
            if (!tree) {
                FAheadPicture->Update(area);
                return true;
            }
            return plat::runOut(self, [&] { UpdateWindowAndDragImage(tree, area, scrolled, !willMove); });
        };
        if (hit.HitNode != FDropTargetNode || newMode != FLastDropMode) {
            FLastDropMode = newMode;
            if (hit.HitNode != FDropTargetNode) {
                StopTimer(1);
                PLazyNode old = FDropTargetNode;
                FDropTargetNode = hit.HitNode;
                if (FFocusedColumn < 0) FFocusedColumn = MainColumn();
                QRect area = rowRect.toQRect();
                if (old) {
                    const QRect oldRect = GetDisplayRect(old, NoColumn, false).toQRect();
                    if (!self.alive()) return E_UNEXPECTED;
                    area = FDropTargetNode ? area.united(oldRect) : oldRect;
                }
                if (!repaint(area)) return E_UNEXPECTED;
                if (FDropTargetNode && FDropTargetNode->States.Contains(vsHasChildren) &&
                    TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoDropExpand))
                    StartTimer(1, AutoExpandDelay);
            } else if (!repaint(rowRect.toQRect())) {
                return E_UNEXPECTED;
            }
        } else if (tree && scrolled) {
            // The repaint measures rows: the measure handler may free the tree.
            if (!plat::runOut(self, [&] { UpdateWindowAndDragImage(tree, clientRect, true, !willMove); }))
                return E_UNEXPECTED;
        }
        // untouched after: a move without ForceRepaint calls nothing out
        if (tree && willMove) tree->DragImage().DragTo(Pt);
        Effect = SuggestDropEffect(Source, shift, client, Effect);
        const bool accepted = DoDragOver(Source, shift, DragState, client, FLastDropMode, Effect);
        if (!self.alive()) return E_UNEXPECTED;
        if (!accepted) Effect = DROPEFFECT_NONE;
        if (scrolled) Effect |= DROPEFFECT_SCROLL;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void TBaseLazyTree::DragLeave() {
    StopTimer(1);
    StopTimer(4);
    ILTDragManager* manager = DragManager();
    if (!manager) return;
    if (TBaseLazyTree* tree = manager->DragSourceTree()) tree->DragImage().HideDragImage();
    if (PLazyNode target = FDropTargetNode) {
        FDropTargetNode = nullptr;
        // The row's rectangle measures it: the measure handler may free the tree, and the leave
        // tells no drag-over handler then.
        if (!plat::runOut(this, [&] { InvalidateNode(target); })) return;
    }
    int effect = DROPEFFECT_NONE;
    DoDragOver(nullptr, {}, TDragState::dsDragLeave, QPoint(0, 0), FLastDropMode, effect);
}

int32_t TBaseLazyTree::DragDrop(const QMimeData* DataObject, TShiftState KeyState, QPoint Pt, int& Effect) {
    StopTimer(1);
    StopTimer(4);
    if (!DoStateChange({}, {tsScrolling, tsScrollPending})) {
        Effect = DROPEFFECT_NONE;
        return E_UNEXPECTED;
    }
    ILTDragManager* manager = DragManager();
    if (!manager) return E_FAIL;
    QObject* source = manager->DragSource();
    // The drag-over's and the drop's handlers may free the tree: the drop then ends untaken.
    const plat::TWatch self(this);
    int32_t result = DragOver(source, KeyState, TDragState::dsDragMove, Pt, Effect);
    if (!self.alive()) {
        Effect = DROPEFFECT_NONE;
        return E_UNEXPECTED;
    }
    if (result != S_OK || (Effect & ~DROPEFFECT_SCROLL) == 0) {
        result = E_FAIL;
    } else {
        TShiftState shift = KeyState;
        if (FStates.Contains(tsRightButtonDown))
            shift.include(plat::ssRight);
        else if (FStates.Contains(tsMiddleButtonDown))
            shift.include(plat::ssMiddle);
        else
            shift.include(plat::ssLeft);
        const QPoint client = viewport()->mapFromGlobal(Pt);
        Effect &= ~DROPEFFECT_SCROLL;
        bool raised = true;
        plat::guarded([&] {
            if (!plat::runOut(self, [&] {
                    DoDragDrop(source, DataObject, DataObject ? DataObject->formats() : QStringList{}, shift, client,
                               Effect, FLastDropMode);
                }))
                return;
            raised = false;
        });
        if (!self.alive()) {
            Effect = DROPEFFECT_NONE;
            return E_UNEXPECTED;
        }
        if (raised) result = E_UNEXPECTED;
    }
    if (PLazyNode target = FDropTargetNode) {
        FDropTargetNode = nullptr;
        // The row's rectangle measures it: the measure handler may free the tree, the drop's answer
        // goes back all the same.
        if (!plat::runOut(self, [&] { InvalidateNode(target); })) return result;
    }
    return result;
}

int TBaseLazyTree::SuggestDropEffect(QObject* Source, TShiftState Shift, QPoint, int AllowedEffects) {
    int result = AllowedEffects;
    if (Source == this) {
        if (AllowedEffects & DROPEFFECT_MOVE) result = DROPEFFECT_MOVE;
    } else if (AllowedEffects & DROPEFFECT_COPY) {
        result = DROPEFFECT_COPY;
    }
    auto prefer = [&](int Effect) {
        if (AllowedEffects & Effect) result = Effect;
    };
    const bool ctrl = Shift.contains(plat::ssCtrl), shift = Shift.contains(plat::ssShift);
    if (ctrl && shift)
        prefer(DROPEFFECT_LINK);
    else if (ctrl)
        prefer(DROPEFFECT_COPY);
    else if (shift)
        prefer(DROPEFFECT_MOVE);
    else if (Shift.contains(plat::ssAlt))
        prefer(DROPEFFECT_LINK);
    return result;
}

TDropMode TBaseLazyTree::DetermineDropMode(QPoint P, THitInfo& HitInfo, const TRect& NodeRect) {
    const auto misc = TreeOptions().MiscOptions();
    const bool fullRow = HitInfo.HitPositions.Contains(hiOnItem) &&
                         (misc.Contains(TLTMiscOption::toFullRowDrag) ||
                          TreeOptions().SelectionOptions().Contains(TLTSelectionOption::toFullRowSelect));
    const bool offLabel = !HitInfo.HitPositions.Contains(hiOnItemLabel) &&
                          !HitInfo.HitPositions.Contains(hiOnNormalIcon) &&
                          !HitInfo.HitPositions.Contains(hiOnStateIcon);
    if (misc.Contains(TLTMiscOption::toReportMode) && !fullRow && (offLabel || HitInfo.HitColumn != MainColumn()))
        HitInfo.HitNode = nullptr;
    if (!HitInfo.HitNode) return dmNowhere;
    if (offLabel && TreeOptions().PaintOptions().Contains(TLTPaintOption::toShowDropmark))
        return P.y() < (NodeRect.Top + NodeRect.Bottom) / 2 ? dmAbove : dmBelow;
    return dmOnNode;
}

void TBaseLazyTree::DoPaintDropMark(TCanvas& Canvas, PLazyNode, const TRect& R) {
    if (FLastDropMode != dmAbove && FLastDropMode != dmBelow) return;
    const plat::TPenStyle penStyle = Canvas.Pen().Style();
    const plat::TColor brushColor = Canvas.Brush().Color();
    Canvas.Pen().SetStyle(plat::psClear);
    Canvas.Brush().SetColor(FColors.DropMarkColor());
    // A bar along the row's edge with bevelled ends, pointing into the gap the nodes go to.
    if (FLastDropMode == dmAbove)
        Canvas.Polygon({QPoint(R.Left + 2, R.Top), QPoint(R.Right - 2, R.Top), QPoint(R.Right - 2, R.Top + 6),
                        QPoint(R.Right - 6, R.Top + 2), QPoint(R.Left + 6, R.Top + 2), QPoint(R.Left + 2, R.Top + 6)});
    else
        Canvas.Polygon({QPoint(R.Left + 2, R.Bottom - 1), QPoint(R.Right - 2, R.Bottom - 1),
                        QPoint(R.Right - 2, R.Bottom - 8), QPoint(R.Right - 7, R.Bottom - 3),
                        QPoint(R.Left + 7, R.Bottom - 3), QPoint(R.Left + 2, R.Bottom - 8)});
    Canvas.Pen().SetStyle(penStyle);
    Canvas.Brush().SetColor(brushColor);
}

void TBaseLazyTree::DoDragExpand() {
    StopTimer(1);
    PLazyNode target = FDropTargetNode;
    if (!target || !target->States.Contains(vsHasChildren) || target->States.Contains(vsExpanded)) return;
    ILTDragManager* manager = DragManager();
    if (!manager) return;
    TBaseLazyTree* source = manager->DragSourceTree();
    // The expanding handlers and the repaint may free either tree: each goes on only while it is there.
    const plat::TWatch trees{this, source};
    if (source) source->DragImage().HideDragImage();
    const bool expanded = plat::runOut(trees, [&] { ToggleNode(target); }) || trees.has(this);
    if (expanded) {
        FAheadPicture->Update();
        (void)plat::runOut(trees, [&] { viewport()->repaint(); });  // untouched after: only the source, asked for by has()
    }
    if (source && trees.has(source)) source->DragImage().ShowDragImage();
}

bool TBaseLazyTree::DoDragOver(QObject* Source, TShiftState Shift, TDragState State, QPoint Pt, TDropMode Mode,
                               int& Effect) {
    bool accept = false;
    if (!plat::callOut(this, OnDragOver, this, Source, Shift, State, Pt, Mode, Effect, accept)) return false;
    return accept;
}

void TBaseLazyTree::DoDragDrop(QObject* Source, const QMimeData* DataObject, const QStringList& Formats,
                               TShiftState Shift, QPoint Pt, int& Effect, TDropMode Mode) {
    if (!plat::callOut(this, OnDragDrop, this, Source, DataObject, Formats, Shift, Pt, Effect, Mode)) return;
}

bool TBaseLazyTree::ProcessDrop(const QMimeData* DataObject, PLazyNode TargetNode, int& Effect,
                                TLTNodeAttachMode Mode) {
    if (Mode == TLTNodeAttachMode::amNoWhere) {
        Effect = DROPEFFECT_NONE;
        return false;
    }
    bool result = false;
    // A handler called while the nodes arrive may free this tree: its update then went with it.
    const plat::TWatch self(this);
    // The source may go while the nodes arrive (a handler frees it): its update is then gone too.
    const QPointer<TBaseLazyTree> source = GetTreeFromDataObject(DataObject);
    // A drop delivered again from a handler of one under way (into either tree) would move or free
    // the nodes that one holds: only the first is processed.
    if (FDropsRunning > 0 || (source && source->FDropsRunning > 0)) {
        Effect = DROPEFFECT_NONE;
        return false;
    }
    TUpdateCountGuard running(FDropsRunning, self);
    std::optional<TUpdateCountGuard> sourceRunning;
    if (source && source != this) sourceRunning.emplace(source->FDropsRunning, plat::TWatch(source.data()));
    // The updates' notices may delete where the nodes go: nothing arrives then.
    const bool toNode = TargetNode != nullptr;
    TNodeWatch watchTarget(*this, TargetNode);
    // The update's own notice may free the tree: nothing arrives then.
    if (!BeginUpdate()) {
        Effect = DROPEFFECT_NONE;
        return false;
    }
    plat::TBracket update(self, [] {}, [this] { EndUpdate(); });
    // Its update's handlers may free it, or this tree: nothing arrives then.
    if (source && (!source->BeginUpdate() || !self.alive())) {
        Effect = DROPEFFECT_NONE;
        return false;
    }
    if (toNode && !TargetNode) {
        Effect = DROPEFFECT_NONE;
        if (source) source->EndUpdate();
        return false;
    }
    // The arrival's handlers may free this tree, and the source's closing notices either tree: the
    // source's bracket is closed on a source still there, and nothing is told arrived on a tree gone.
    auto gone = [&] {
        Effect = DROPEFFECT_NONE;
        if (source) source->EndUpdate();
        return false;
    };
    try {
        if ((Effect & DROPEFFECT_MOVE) && source) {
            result = ProcessOLEData(source, DataObject, TargetNode, Mode, (Effect & DROPEFFECT_COPY) == 0);
            if (!self.alive()) return gone();
            // Moved directly: the source has nothing left to delete.
            Effect = DROPEFFECT_NONE;
        } else if (Effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) {
            bool allArrived = false;
            result = ProcessOLEData(source, DataObject, TargetNode, Mode, false, allArrived);
            if (!self.alive()) return gone();
            // A source told "moved" deletes its nodes: only when every one of them is here.
            if ((Effect & DROPEFFECT_MOVE) && !(result && allArrived)) Effect = DROPEFFECT_NONE;
        }
    } catch (...) {
        Effect = DROPEFFECT_NONE;
        result = false;
    }
    if (source && !plat::runOut(self, [&] { source->EndUpdate(); })) {
        Effect = DROPEFFECT_NONE;
        return false;
    }
    if (!update.End()) {
        // Nothing arrived that is still there: the source deletes nothing.
        Effect = DROPEFFECT_NONE;
        return false;
    }
    return result;
}

// ---- Qt's drag events ----

void TBaseLazyTree::HandleDragEvent(QDropEvent* event, DragEventKind Kind) {
    const QPoint global = viewport()->mapToGlobal(event->position().toPoint());
    const TShiftState keys = plat::ShiftStateOf(event->modifiers(), event->buttons());
    int effect = int(event->possibleActions()) & kAllEffects;
    FDragKeyState = keys;
    FDragPos = global;
    FDragAllowed = effect;
    ILTDragManager* created = DragManager();
    // The handler that creates the manager freed the tree: the event goes untaken.
    if (!created) return;
    ILTDragManager& manager = *created;
    // Every step below reaches the application's drag handlers, which may free the tree.
    const plat::TWatch self(this);
    int32_t result = S_OK;
    auto letGo = [&] {
        event->setDropAction(Qt::IgnoreAction);
        event->setAccepted(Kind == DragEventKind::Enter);
    };
    if (Kind == DragEventKind::Enter) {
        result = manager.DragEnter(event->mimeData(), event->source(), keys, global, effect);
        if (!self.alive()) return letGo();
    } else if (Kind == DragEventKind::Move) {
        result = manager.DragOver(keys, global, effect);
        if (!self.alive()) return letGo();
    } else {
        result = manager.Drop(event->mimeData(), keys, global, effect);
        if (!self.alive()) return letGo();
    }
    if (result != S_OK) effect = DROPEFFECT_NONE;
    const Qt::DropAction action = ActionOf(effect & kAllEffects);
    event->setDropAction(action);
    // The enter is always taken: Qt sends the moves (and the leave) only to a widget that took it.
    event->setAccepted(Kind == DragEventKind::Enter || action != Qt::IgnoreAction);
    // While the mouse rests in a scroll zone the drag-over repeats on the auto-scroll timer.
    if (Kind != DragEventKind::Drop && FDragScrollStarted)
        StartTimer(4, kDragOverRepeatMs);
    else
        StopTimer(4);
}

void TBaseLazyTree::DropTargetRepeat() {
    if (!FDragScrollStarted) {
        StopTimer(4);
        return;
    }
    int effect = FDragAllowed;
    if (ILTDragManager* manager = DragManager()) manager->DragOver(FDragKeyState, FDragPos, effect);
}

void TBaseLazyTree::dragEnterEvent(QDragEnterEvent* event) {
    plat::guarded([&] { HandleDragEvent(event, DragEventKind::Enter); });
}

void TBaseLazyTree::dragMoveEvent(QDragMoveEvent* event) {
    plat::guarded([&] { HandleDragEvent(event, DragEventKind::Move); });
}

void TBaseLazyTree::dragLeaveEvent(QDragLeaveEvent* event) {
    plat::guarded([&] {
        if (ILTDragManager* manager = DragManager()) manager->DragLeave();
    });
    event->accept();
}

void TBaseLazyTree::dropEvent(QDropEvent* event) {
    // Let go like a click (see InputLetGo): nothing is dropped, and the tree takes the drag as gone.
    if (InputLetGo()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        plat::guarded([&] {
            if (ILTDragManager* manager = DragManager()) manager->DragLeave();
        });
        return;
    }
    plat::guarded([&] { HandleDragEvent(event, DragEventKind::Drop); });
}
