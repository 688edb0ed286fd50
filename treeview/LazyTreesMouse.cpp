// Mouse input of the tree: clicks on buttons, check boxes and nodes with the selection rules of
// plain, Shift, Ctrl and Alt clicks, decisions deferred to the release, double clicks, hot tracking
// and the selection rectangle.
#include <climits>
#include <optional>
#include "platform/CallOut.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

#include "platform/Guard.h"
#include "treeview/LazyTrees.Utils.h"
#include "treeview/LTHeaderPopup.h"
#include "treeview/LazyTrees.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using enum THitPosition;
using enum TLTSelectionOption;
using plat::TRect;

namespace {

QPoint EventPos(QMouseEvent* event) {
    return event->position().toPoint();
}

}  // namespace

void TBaseLazyTree::DoNodeClick(const THitInfo& HitInfo) {
    if (!plat::callOut(this, OnNodeClick, this, HitInfo)) return;
}

void TBaseLazyTree::DoNodeDblClick(const THitInfo& HitInfo) {
    if (!plat::callOut(this, OnNodeDblClick, this, HitInfo)) return;
}

void TBaseLazyTree::DoHotChange(PLazyNode OldNode, PLazyNode NewNode) {
    if (!plat::callOut(this, OnHotChange, this, OldNode, NewNode)) return;
}

QMenu* TBaseLazyTree::DoGetPopupMenu(PLazyNode Node, TColumnIndex Column, QPoint Position) {
    if (!OnGetPopupMenu) return nullptr;
    QMenu* menu = nullptr;
    bool askParent = true;
    // The handler is asked up the ancestors: it may not delete them on the way.
    TUpdateCountGuard lock(FDeletionLock, this);
    if (!Node) {
        if (!plat::callOut(this, OnGetPopupMenu, this, nullptr, NoColumn, Position, askParent, menu)) return {};
        return menu;
    }
    for (PLazyNode n = Node; n && n != FRoot && !menu && askParent; n = n->Parent)
        if (!plat::callOut(this, OnGetPopupMenu, this, n, Column, Position, askParent, menu)) return nullptr;
    return menu;
}

void TBaseLazyTree::DoPopupMenu(PLazyNode Node, TColumnIndex Column, QPoint Position) {
    QMenu* menu = DoGetPopupMenu(Node, Column, Position);
    if (!menu) return;
    // The state handler may free the tree or the menu: nothing is shown then.
    const QPointer<QMenu> held(menu);
    if (!DoStateChange({tsPopupMenuShown}, {tsRightButtonDown}) || !held) return;
    const QPoint global = Position == QPoint(-1, -1) ? QCursor::pos() : viewport()->mapToGlobal(Position);
    // A column menu lists the columns of the tree it pops up for, built before it shows.
    if (auto* columnMenu = qobject_cast<TLTHeaderPopupMenu*>(menu)) {
        columnMenu->SetPopupComponent(this);
        columnMenu->Popup(global);
        return;
    }
    menu->popup(global);
}

bool TBaseLazyTree::CanTrackNodeHeight(QPoint P, PLazyNode Node, TColumnIndex Column) {
    // Only a fixed header column offers it; without columns only the handler can.
    bool allowed = TreeOptions().MiscOptions().Contains(TLTMiscOption::toNodeHeightResize) && Node && Node != FRoot &&
                   FHeader->Columns().IsValidColumn(Column) &&
                   FHeader->Columns()[Column].Options().Contains(TLTColumnOption::coFixed);
    if (OnCanSplitterResizeNode) {
        // Asked before the drag of the node's border is armed: the handler may refuse, not delete.
        TUpdateCountGuard lock(FDeletionLock, this);
        if (!plat::callOut(this, OnCanSplitterResizeNode, this, P, Node, Column, allowed)) return false;
    }
    return allowed;
}

// The cursor over a row border that may be dragged is the split cursor; elsewhere the control's.
bool TBaseLazyTree::UpdateCursor(QPoint P) {
    if (IsPanning()) return true;
    bool split = false;
    if (TreeOptions().MiscOptions().Contains(TLTMiscOption::toNodeHeightResize)) {
        THitInfo hit;
        if (!GetHitTestInfoAt(P.x(), P.y(), true, hit)) return false;
        if (hit.HitNode && hit.HitPositions.Contains(hiOnItem) &&
            (hit.HitPositions.Contains(hiUpperSplitter) || hit.HitPositions.Contains(hiLowerSplitter))) {
            // Finding the row above initialises it, and the handlers may free the tree.
            const plat::TWatch self(this);
            PLazyNode n = hit.HitPositions.Contains(hiUpperSplitter) ? GetPreviousVisible(hit.HitNode) : hit.HitNode;
            if (!self.alive()) return false;
            split = n && CanTrackNodeHeight(P, n, hit.HitColumn);
            if (!self.alive()) return false;
        }
    }
    QCursor cursor = this->cursor();
    if (split || FStates.Contains(tsNodeHeightTracking)) {
        static const QCursor splitCursor = [] {
            QImage image(QStringLiteral(":/treeview/LT_VERTSPLIT.png"));
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
            }
            return QCursor(QPixmap::fromImage(image), 16, 16);
        }();
        cursor = splitCursor;
    } else if (TreeOptions().PaintOptions().Contains(TLTPaintOption::toHotTrack) && FCurrentHotNode && HotCursor != 0) {
        // HotCursor holds a cursor shape of the platform.
        cursor = QCursor(Qt::CursorShape(HotCursor));
    }
    if (!plat::callOut(this, OnGetCursor, this, cursor)) return false;
    viewport()->setCursor(cursor);
    return true;
}

void TBaseLazyTree::HandleMouseDown(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    const auto misc = TreeOptions().MiscOptions();
    const auto selection = TreeOptions().SelectionOptions();
    if (button == Qt::RightButton && !selection.Contains(toRightClickSelect)) return;
    if (button == Qt::MiddleButton && !selection.Contains(toMiddleClickSelect)) return;
    (void)misc;
    THitInfo hit;
    const QPoint p = EventPos(event);
    if (!GetHitTestInfoAt(p.x(), p.y(), true, hit)) return;
    ProcessMouseDown(event, hit);
}

void TBaseLazyTree::HandleMouseUp(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    const auto selection = TreeOptions().SelectionOptions();
    THitInfo hit;
    const QPoint p = EventPos(event);
    if (!GetHitTestInfoAt(p.x(), p.y(), true, hit)) return;
    if (button == Qt::RightButton) CancelHint();
    // The click handler may delete the node it is told about (a click that removes its row).
    const bool onNode = hit.HitNode != nullptr;
    TNodeWatch watch(*this, hit.HitNode);
    const plat::TWatch alive(this);
    if ((button == Qt::LeftButton || (button == Qt::RightButton && selection.Contains(toRightClickSelect)) ||
         (button == Qt::MiddleButton && selection.Contains(toMiddleClickSelect))) &&
        !plat::runOut(alive, [&] { ProcessMouseUp(event, hit); }))
        return;
    // The tree has no menu of its own: the application's menu for the node opens on the release,
    // unless the node went with the click.
    if (button == Qt::RightButton && (hit.HitNode || !onNode)) DoPopupMenu(hit.HitNode, hit.HitColumn, p);
}

void TBaseLazyTree::HandleMouseDblClick(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    const auto selection = TreeOptions().SelectionOptions();
    if (button == Qt::RightButton && !selection.Contains(toRightClickSelect)) return;
    if (button == Qt::MiddleButton && !selection.Contains(toMiddleClickSelect)) return;
    THitInfo hit;
    const QPoint p = EventPos(event);
    if (!GetHitTestInfoAt(p.x(), p.y(), true, hit)) return;
    ProcessMouseDblClick(event, hit);
}

void TBaseLazyTree::ProcessMouseDown(QMouseEvent* event, THitInfo& HitInfo) {
    if (IsPanning()) {
        StopWheelPanning();
        return;
    }
    if (FStates.Contains(tsEditPending)) {
        StopTimer(2);
        if (!DoStateChange({}, {tsEditPending})) return;
    }
    const QPoint point = EventPos(event);
    if (FStates.Contains(tsEditing)) {
        // The edit's handlers may free the tree.
        const plat::TWatch self(this);
        const bool ended = EndEditNode();
        if (!self.alive() || !ended) return;
        // The edit's handlers (new text, edited) may have rebuilt the rows under the point.
        if (!GetHitTestInfoAt(point.x(), point.y(), true, HitInfo)) return;
    }
    if (!hasFocus() && focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
        if (!GetHitTestInfoAt(point.x(), point.y(), true, HitInfo)) return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool altPressed = mods.testFlag(Qt::AltModifier);
    const Qt::KeyboardModifiers shiftState = mods & (Qt::ShiftModifier | Qt::ControlModifier);
    const auto selection = TreeOptions().SelectionOptions();
    const auto misc = TreeOptions().MiscOptions();
    const THitPositions& pos = HitInfo.HitPositions;
    PLazyNode node = HitInfo.HitNode;
    // The change and focus handlers called below may delete the pressed node: nothing more is done
    // with it then. They may also free the tree: the press ends there.
    TNodeWatch watch(*this, node);
    const plat::TWatch kept(this);
    const bool labelHit = !altPressed && !selection.Contains(toSimpleDrawSelection) &&
                          (pos.Contains(hiOnItemLabel) || pos.Contains(hiOnNormalIcon));
    const bool fullRowHit = !altPressed && !labelHit && node && !pos.Contains(hiNowhere) &&
                            !pos.Contains(hiOnItemButton) && !pos.Contains(hiOnItemCheckbox) &&
                            (selection.Contains(toFullRowSelect) ||
                             (misc.Contains(TLTMiscOption::toGridExtensions) && HitInfo.HitColumn >= 0));
    const bool nodeHit = labelHit || fullRowHit;
    // The column records the click; a click on a text or a whole row may move the focused column.
    FHeader->Columns().FClickIndex = HitInfo.HitColumn;
    TColumnIndex newColumn = FFocusedColumn;
    bool columnChanged = false;
    if (labelHit || selection.Contains(toFullRowSelect) || misc.Contains(TLTMiscOption::toGridExtensions)) {
        columnChanged = HitInfo.HitColumn != FFocusedColumn;
        newColumn = selection.Contains(toExtendedFocus) ? HitInfo.HitColumn : MainColumn();
    }
    if (columnChanged && !FHeader->AllowFocus(newColumn)) {
        newColumn = FFocusedColumn;
        columnChanged = false;
    }
    const bool nodeSelected = nodeHit && node->States.Contains(vsSelected);
    const bool multiSelect = selection.Contains(toMultiSelect);
    const bool fullRowDrag =
        !multiSelect || selection.Contains(toDisableDrawSelection)
            ? misc.Contains(TLTMiscOption::toFullRowDrag)
            : fullRowHit && misc.Contains(TLTMiscOption::toFullRowDrag) && !pos.Contains(hiNowhere) &&
                  (nodeSelected || pos.Contains(hiOnItemLabel) || pos.Contains(hiOnNormalIcon));
    // Always with automatic dragging (or during a drag) unless the row is hit where it does not drag;
    // under manual dragging where the application allows it, on the label or a dragging row.
    bool dragPossible = (FDragMode == TDragMode::dmAutomatic || FStates.Contains(tsOLEDragging)) &&
                        !(fullRowHit && !fullRowDrag);
    if (nodeHit && !dragPossible && FDragMode == TDragMode::dmManual && OnDragAllowed) {
        bool allowed = false;
        // The press goes on with the node once the handler answered: it may allow, not delete.
        TUpdateCountGuard lock(FDeletionLock, this);
        if (!plat::callOut(this, OnDragAllowed, this, node, newColumn, allowed)) return;
        dragPossible = allowed && (labelHit || fullRowDrag);
    }
    // A press on a row border that may be dragged starts node-height tracking.
    if (event->button() == Qt::LeftButton && pos.Contains(hiOnItem) &&
        (pos.Contains(hiUpperSplitter) || pos.Contains(hiLowerSplitter))) {
        // Finding the row above initialises it, and the handlers may free the tree.
        const plat::TWatch self(this);
        PLazyNode track = pos.Contains(hiUpperSplitter) ? GetPreviousVisible(node) : node;
        if (!self.alive()) return;
        FHeightTrackNode = track;
        const bool canTrack = track && CanTrackNodeHeight(point, track, HitInfo.HitColumn);
        if (!self.alive()) return;
        if (canTrack) {
            FHeightTrackColumn = HitInfo.HitColumn;
            // Measuring the row may free the tree: no drag is armed then.
            const TRect r = GetDisplayRect(track, FHeightTrackColumn, false);
            if (!self.alive()) return;
            FHeightTrackPoint = QPoint(r.Left, r.Top);
            (void)DoStateChange({tsNodeHeightTrackPending});  // the press's last step
            return;
        }
    }
    // The expand button.
    if (pos.Contains(hiOnItemButton) && node && node->States.Contains(vsHasChildren)) {
        ToggleNode(node);
        return;
    }
    // The check box shows pressed until the release.
    if (pos.Contains(hiOnItemCheckbox) && node) {
        if (FStates.Contains(tsKeyCheckPending) || FStates.Contains(tsMouseCheckPending) ||
            node->States.Contains(vsDisabled))
            return;
        TCheckState next = DetermineNextCheckState(node->CheckType, node->CheckState);
        // The checking handler may free the tree.
        const bool checking = event->button() == Qt::LeftButton && DoChecking(node, next);
        if (!kept.alive()) return;
        if (checking) {
            // The state handler may free the tree or delete the node: the release finds no box then.
            if (!node || !DoStateChange({tsMouseCheckPending}) || !node) return;
            FCheckNode = node;
            FPendingCheckState = next;
            node->CheckState = TCheckStateHelper::GetPressed(node->CheckState);
            InvalidateNode(node);
        }
        return;
    }
    if ((shiftState == Qt::NoModifier && !IsEmpty()) || FSelectionCount == 0) {
        // Finding the last row initialises nodes, whose handlers may free the tree.
        PLazyNode levelNode = node ? node : GetLastVisible();
        if (!kept.alive()) return;
        FLastSelectionLevel = levelNode ? int(GetNodeLevel(levelNode)) : -1;
    }
    if (multiSelect && shiftState == Qt::NoModifier && nodeHit && dragPossible && nodeSelected && !FSelectionLocked &&
        !DoStateChange({tsClearPending}))
        return;
    bool actNow = !dragPossible;
    if (actNow && FStates.Contains(tsRightButtonDown)) {
        // The menu's handler may free the tree.
        actNow = DoGetPopupMenu(node, HitInfo.HitColumn, point) == nullptr;
        if (!kept.alive()) return;
    }
    // The rectangle may start from here.
    if (!selection.Contains(toDisableDrawSelection) && multiSelect && !labelHit && !fullRowDrag) {
        if (!DoStateChange({tsDrawSelPending})) return;
        FDrawSelShiftState = shiftState;
        // Down, the band is counted from the scroll position, which stays 64-bit.
        FSelRectShift = -FOffsetY;
        const QPoint tree(point.x() + int(FEffectiveOffsetX), point.y());
        NewSelRect = TRect{tree.x(), tree.y(), tree.x(), tree.y()};
        FLastSelRect = TRect{};
    }
    // The focus handler is asked before the selection changes: a refused focus change leaves the
    // selection as it was, the clearance deferred to the release included.
    const bool focusAsked = nodeHit && node;
    const bool focusAllowed = focusAsked && DoFocusChanging(FFocusedNode, node, FFocusedColumn, newColumn);
    if (!kept.alive()) return;
    if (focusAsked && !focusAllowed && FStates.Contains(tsClearPending) && !DoStateChange({}, {tsClearPending}))
        return;
    if (!FSelectionLocked && (focusAllowed || !focusAsked) &&
        ((multiSelect && !nodeHit && !fullRowDrag && shiftState == Qt::NoModifier) ||
         (nodeHit && (!nodeSelected || actNow) && (shiftState == Qt::NoModifier || !multiSelect)))) {
        // A press of another button while one that deferred its clearance is still down clears at
        // once: the deferred clearance is over.
        if (FStates.Contains(tsClearPending) && !DoStateChange({}, {tsClearPending})) return;
        // A disabled row is never selected, with Alt neither.
        if (nodeSelected ||
            (altPressed && node && !pos.Contains(hiNowhere) && !node->States.Contains(vsDisabled))) {
            // Unless the row was all of the selection, the selection changes and says so.
            const bool changes = FSelectionCount > 1 || !node->States.Contains(vsSelected);
            const bool dropped = DropSelection();
            if (!kept.alive() || !dropped) return;
            if (!node) return;
            if (!plat::runOut(kept, [&] { InsertNodeIntoSelection(node, true); })) return;
            if (changes) {
                FAheadPicture->Update();
                if (!plat::runOut(kept, [&] { (void)NotifyChange(nullptr); })) return;
            }
        } else if (!(pos.Contains(hiNowhere) && selection.Contains(toAlwaysSelectNode))) {
            // A press that only starts the band ends before the steps below announce the change.
            const bool bandOnly = !selection.Contains(toDisableDrawSelection) && !labelHit && !fullRowDrag &&
                                  (multiSelect || pos.Contains(hiNowhere)) && !fullRowHit;
            if (!plat::runOut(kept, [&] { InvalidateAndClearSelection(bandOnly); })) return;
        }
    }
    // A click on a selected node prepares editing; in a grid anywhere in its cell.
    const bool editHit =
        pos.Contains(hiOnItemLabel) || (misc.Contains(TLTMiscOption::toGridExtensions) && pos.Contains(hiOnItem));
    if (hasFocus() && editHit && nodeSelected && !columnChanged && shiftState == Qt::NoModifier &&
        !DoStateChange({tsEditPending}))
        return;
    if (!selection.Contains(toDisableDrawSelection) && !labelHit && !fullRowDrag &&
        (multiSelect || pos.Contains(hiNowhere)) && !fullRowHit)
        return;
    FLastClickPos = point;
    // The selection's handlers may have deleted the node.
    if (focusAllowed && node) {
        if (columnChanged) {
            InvalidateColumn(FFocusedColumn);
            InvalidateColumn(newColumn);
            FFocusedColumn = newColumn;
        }
        PLazyNode lastFocused = FFocusedNode;
        if (node != lastFocused && !plat::runOut(kept, [&] { ChangeFocusedNode(node, false); })) return;
        if (!node) {
            // A collapse or expand handler of the focus change deleted it.
        } else if (multiSelect && shiftState != Qt::NoModifier) {
            if (!plat::runOut(kept, [&] { ApplyClickSelection(lastFocused, node, dragPossible, shiftState); }))
                return;
        } else {
            if (shiftState == Qt::NoModifier) FRangeAnchor = node;
            if (!node->States.Contains(vsSelected) && !plat::runOut(kept, [&] { AddToSelection(node); })) return;
        }
        if (lastFocused != FFocusedNode || columnChanged) {
            // No centring while a button is down: the row would move away from under the pointer,
            // and the release and a double click's second press would meet another row.
            const bool buttonDown = FStates.Contains(tsLeftButtonDown) || FStates.Contains(tsMiddleButtonDown) ||
                                    FStates.Contains(tsRightButtonDown);
            if (!plat::runOut(kept, [&] {
                    ScrollIntoView(FFocusedNode, selection.Contains(toCenterScrollIntoView) && !buttonDown,
                                   !TreeOptions().AutoOptions().Contains(TLTAutoOption::toDisableAutoscrollOnFocus) &&
                                       !selection.Contains(toFullRowSelect));
                }))
                return;
            if (!plat::runOut(kept, [&] { DoFocusChange(FFocusedNode, FFocusedColumn); })) return;
        }
    }
    if (FSelectionCount == 0 && !plat::runOut(kept, [&] { (void)NotifyChange(nullptr); })) return;
    if (dragPossible && nodeHit && node &&
        (FStates.Contains(tsLeftButtonDown) || FStates.Contains(tsMiddleButtonDown) ||
         FStates.Contains(tsRightButtonDown)))
        BeginDrag();
}

void TBaseLazyTree::ApplyClickSelection(PLazyNode, PLazyNode NewNode, bool DeferToggle,
                                        Qt::KeyboardModifiers ShiftState) {
    const bool ctrl = ShiftState.testFlag(Qt::ControlModifier);
    const bool shift = ShiftState.testFlag(Qt::ShiftModifier);
    // The selection handlers may free the tree: nothing more is done then.
    const plat::TWatch self(this);
    if (ctrl && shift) {
        if (!plat::runOut(self, [&] { SelectNodeRange(FRangeAnchor ? FRangeAnchor : NewNode, NewNode, true); }))
            return;
        FAheadPicture->Update();
    } else if (ctrl) {
        if (!TreeOptions().SelectionOptions().Contains(toSiblingSelectConstraint)) FRangeAnchor = NewNode;
        if (DeferToggle) {
            if (!DoStateChange({tsToggleFocusedSelection})) return;
        } else if (NewNode->States.Contains(vsSelected)) {
            // As on the release: the only selected node stays when one must always be selected.
            if (!(TreeOptions().SelectionOptions().Contains(toAlwaysSelectNode) && FSelectionCount == 1) &&
                !plat::runOut(self, [&] { RemoveFromSelection(NewNode); }))
                return;
        } else if (!plat::runOut(self, [&] { AddToSelection(NewNode); })) {
            return;
        }
        FAheadPicture->Update();
    } else if (shift) {
        if (!FRangeAnchor) {
            // Finding the first node initialises it, and the handlers may free the tree.
            PLazyNode first = GetFirst();
            if (!self.alive()) return;
            FRangeAnchor = first;
        } else if (!plat::runOut(self, [&] { SelectNodeRange(FRangeAnchor, NewNode, false); })) {
            return;
        }
        FAheadPicture->Update();
    } else {
        // The selection's handlers and the row's measuring may delete the node: it is no anchor then.
        TNodeWatch watch(*this, NewNode);
        if (!NewNode->States.Contains(vsSelected)) {
            if (!plat::runOut(self, [&] { AddToSelection(NewNode); }) || !NewNode) return;
            if (!plat::runOut(self, [&] { (void)InvalidateNode(NewNode); }) || !NewNode) return;
        }
        FRangeAnchor = NewNode;
    }
}

void TBaseLazyTree::ProcessMouseUp(QMouseEvent*, const THitInfo& HitInfo) {
    if (FStates.Contains(tsVCLDragPending)) return;
    const plat::TWatch alive(this);
    if (IsMouseSelecting()) {
        if (!DoStateChange({}, {tsToggleFocusedSelection, tsDrawSelPending, tsDrawSelecting})) return;
        FAheadPicture->Update();
    }
    // The selection, change and check handlers may free the tree: the release ends there.
    if (FStates.Contains(tsClearPending)) {
        const bool focusedSelected = FFocusedNode && FFocusedNode->States.Contains(vsSelected);
        if (!DoStateChange({}, {tsClearPending})) return;
        if (!plat::runOut(alive, [&] { ClearSelection(); })) return;
        // The change handler may have deleted the focused node.
        if (focusedSelected && FFocusedNode && !plat::runOut(alive, [&] { AddToSelection(FFocusedNode); })) return;
    }
    if (FStates.Contains(tsToggleFocusedSelection) && HitInfo.HitNode == FFocusedNode && FFocusedNode) {
        if (!FFocusedNode->States.Contains(vsSelected)) {
            if (!plat::runOut(alive, [&] { AddToSelection(FFocusedNode); })) return;
        } else if (!(TreeOptions().SelectionOptions().Contains(toAlwaysSelectNode) && FSelectionCount == 1)) {
            if (!plat::runOut(alive, [&] { RemoveFromSelection(FFocusedNode); })) return;
        }
        // The handlers may have deleted the focused node; its row's measuring may free the tree.
        if (FFocusedNode && !plat::runOut(alive, [&] { (void)InvalidateNode(FFocusedNode); })) return;
    }
    if (!DoStateChange({}, {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsOLEDragging,
                            tsOLEDragPending, tsScrolling, tsScrollPending}))
        return;
    StopTimer(4);
    if (FStates.Contains(tsMouseCheckPending)) {
        if (!DoStateChange({}, {tsMouseCheckPending})) return;
        if (FCheckNode) {
            PLazyNode check = FCheckNode;
            FCheckNode = nullptr;
            // The checked handler may delete the node: nothing is left to draw then.
            TNodeWatch watchCheck(*this, check);
            if (HitInfo.HitNode == check && HitInfo.HitPositions.Contains(hiOnItem) &&
                !plat::runOut(alive, [&] { DoCheckClick(check, FPendingCheckState); }))
                return;
            // The pressed form goes also when the click was refused on the way.
            if (check) {
                check->CheckState = TCheckStateHelper::GetUnpressed(check->CheckState);
                if (!plat::runOut(alive, [&] { (void)InvalidateNode(check); })) return;
            }
        }
    }
    // The column hears of the click before the node (the caller watches the node).
    if (FHeader->Columns().ClickIndex() >= 0 && FHeader->Columns().ClickIndex() == HitInfo.HitColumn &&
        !plat::callOut(this, OnColumnClick, this, HitInfo.HitColumn, QGuiApplication::queryKeyboardModifiers()))
        return;
    if (HitInfo.HitNode && !plat::runOut(alive, [&] { DoNodeClick(HitInfo); })) return;
    // A click on the selected, focused node edits it after the edit delay.
    if (FStates.Contains(tsEditPending)) {
        const bool editable = HitInfo.HitNode && HitInfo.HitNode == FFocusedNode &&
                              HitInfo.HitPositions.Contains(hiOnItem) &&
                              TreeOptions().MiscOptions().Contains(TLTMiscOption::toEditOnClick) &&
                              HitInfo.HitColumn == FFocusedColumn && CanEdit(FFocusedNode, HitInfo.HitColumn);
        if (!alive.alive()) return;
        if (editable) {
            FEditColumn = FFocusedColumn;
            FEditPendingNode = FFocusedNode;
            StartTimer(2, EditDelay);
        } else {
            (void)DoStateChange({}, {tsEditPending});  // the click's last step
        }
    }
}

void TBaseLazyTree::ProcessMouseDblClick(QMouseEvent* event, const THitInfo& Hit) {
    bool mayEdit = !IsEditing() && TreeOptions().MiscOptions().Contains(TLTMiscOption::toEditOnDblClick);
    if (FStates.Contains(tsEditPending)) {
        StopTimer(2);
        if (!DoStateChange({}, {tsEditPending})) return;
    }
    // Every handler reached below may free the tree: the double click ends there.
    const plat::TWatch alive(this);
    THitInfo HitInfo = Hit;
    if (FStates.Contains(tsEditing)) {
        const bool ended = EndEditNode();
        if (!alive.alive() || !ended) return;
        // The edit's handlers (new text, edited) may have rebuilt the rows under the point.
        const QPoint point = EventPos(event);
        if (!GetHitTestInfoAt(point.x(), point.y(), true, HitInfo)) return;
    }
    // The double-click handler may delete the node (a double click that removes a row): then
    // nothing more happens to it.
    PLazyNode node = HitInfo.HitNode;
    TNodeWatch watch(*this, node);
    struct EditAfter {
        TBaseLazyTree* tree;
        const PLazyNode& node;
        TColumnIndex column;
        bool& may;
        plat::TWatch alive{tree};
        ~EditAfter() {
            // A double click on the focused node edits it at once; not when a handler freed the tree.
            if (!alive.alive()) return;
            if (!may || !tree->FFocusedNode || node != tree->FFocusedNode || column != tree->FFocusedColumn) return;
            // The editing handler may free the tree too.
            const bool editable = tree->CanEdit(tree->FFocusedNode, column);
            if (!alive.alive() || !editable) return;
            // The state handler may free the tree or move the focus: no edit is set going then.
            const PLazyNode focused = tree->FFocusedNode;
            if (!tree->DoStateChange({tsEditPending}) || tree->FFocusedNode != focused) return;
            tree->FEditColumn = tree->FFocusedColumn;
            tree->FEditPendingNode = tree->FFocusedNode;
            tree->StartTimer(2, 0);
        }
    } editAfter{this, node, HitInfo.HitColumn, mayEdit};
    const THitPositions& pos = HitInfo.HitPositions;
    // The column hears of the double click before the node; its handler may delete the node.
    if (HitInfo.HitColumn >= 0 && HitInfo.HitColumn == FHeader->Columns().ClickIndex() &&
        !plat::callOut(alive, OnColumnDblClick, this, HitInfo.HitColumn, event->modifiers()))
        return;
    HitInfo.HitNode = node;
    if (node && !plat::runOut(alive, [&] { DoNodeDblClick(HitInfo); })) return;

    // A row border of a fixed column: the row above an upper border, the hit row below a lower one.
    PLazyNode heightNode = nullptr;
    if (node && pos.Contains(hiOnItem) && FHeader->Columns().IsValidColumn(HitInfo.HitColumn) &&
        FHeader->Columns()[HitInfo.HitColumn].Options().Contains(TLTColumnOption::coFixed)) {
        if (pos.Contains(hiUpperSplitter)) {
            // Finding the row above initialises it, and the handlers may free the tree.
            heightNode = GetPreviousVisible(node);
            if (!alive.alive()) return;
        } else if (pos.Contains(hiLowerSplitter)) {
            heightNode = node;
        }
    }
    if (heightNode && heightNode != FRoot &&
        TreeOptions().MiscOptions().Contains(TLTMiscOption::toNodeHeightDblClickResize)) {
        bool allowed = true;
        if (OnNodeHeightDblClickResize) {
            // The height is set on the node once the handler answered.
            TUpdateCountGuard lock(FDeletionLock, this);
            if (!plat::callOut(this, OnNodeHeightDblClickResize, this, heightNode, HitInfo.HitColumn, event->modifiers(), EventPos(event),
                                       allowed)) return;
        }
        if (allowed) {
            // The height's notices may free the tree.
            if (!ChangeNodeHeight(heightNode, FDefaultNodeHeight)) return;
            // The drawing handlers may free the tree.
            if (!FAheadPicture->PaintNow()) return;
            mayEdit = false;
        }
        return;
    }
    if (pos.Contains(hiOnItemCheckbox) && node) {
        if (FStates.Contains(tsKeyCheckPending) || FStates.Contains(tsMouseCheckPending) ||
            node->States.Contains(vsDisabled))
            return;
        TCheckState next = DetermineNextCheckState(node->CheckType, node->CheckState);
        // The checking handler may free the tree.
        const bool checking = event->button() == Qt::LeftButton && DoChecking(node, next);
        if (!alive.alive()) return;
        if (checking) {
            if (!node || !DoStateChange({tsMouseCheckPending}) || !node) return;
            FCheckNode = node;
            FPendingCheckState = next;
            node->CheckState = TCheckStateHelper::GetPressed(node->CheckState);
            mayEdit = false;
            InvalidateNode(node);
        }
        return;
    }
    const bool toggle = TreeOptions().MiscOptions().Contains(TLTMiscOption::toToggleOnDblClick);
    if (node && (pos.Contains(hiOnItemButton) ||
                 (toggle && (pos.Contains(hiOnItemLabel) || pos.Contains(hiOnNormalIcon) ||
                             pos.Contains(hiOnStateIcon))) ||
                 (toggle && TreeOptions().SelectionOptions().Contains(toFullRowSelect)))) {
        mayEdit = false;
        ToggleNode(node);
    }
}

// ---- Moves: hot tracking and the selection rectangle ----

void TBaseLazyTree::UpdateHotTrack(int X, int Y) {
    THitInfo hit;
    // The hit test measures the rows it passes: the measure handler may free the tree.
    const plat::TWatch self(this);
    if (!GetHitTestInfoAt(X, Y, true, hit) || !self.alive()) return;
    PLazyNode hot = nullptr;
    const THitPositions& pos = hit.HitPositions;
    if (pos.Contains(hiOnItemLabel) || pos.Contains(hiOnItemCheckbox) ||
        (FStates.Contains(tsUseExplorerTheme) && pos.Contains(hiOnItemButtonExact)) ||
        (TreeOptions().SelectionOptions().Contains(toFullRowSelect) && !pos.Contains(hiNowhere)))
        hot = hit.HitNode;
    const bool repaint = TreeOptions().PaintOptions().Contains(TLTPaintOption::toHotTrack) ||
                         TreeOptions().MiscOptions().Contains(TLTMiscOption::toCheckSupport);
    PLazyNode old = FCurrentHotNode;
    if (hot != old) {
        // The handler may delete either node: a deleted one is neither repainted nor kept.
        TNodeWatch watchOld(*this, old), watchHot(*this, hot);
        // It may also free the tree: nothing is stored then.
        if (!plat::runOut(this, [&] { DoHotChange(old, hot); })) return;
        // The repaint measures the row: the measure handler may free the tree too.
        if (repaint && old && !plat::runOut(this, [&] { (void)InvalidateNode(old); })) return;
        FCurrentHotNode = hot;
    }
    if (hot) {
        const bool exact = pos.Contains(hiOnItemButtonExact);
        if (exact != FHotNodeButton || (hot != old && repaint)) {
            FHotNodeButton = exact;
            (void)plat::runOut(this, [&] { (void)InvalidateNode(hot); });  // the move's last step
        }
    } else {
        FHotNodeButton = false;
    }
}

bool TBaseLazyTree::UpdateSelectionRect(int X, int Y) {
    if (FStates.Contains(tsDrawSelecting)) FLastSelRect = NewSelRect;
    const int64_t maxX = std::max<int64_t>(viewport()->width(), FRangeX);
    const int64_t maxY = std::max<int64_t>(viewport()->height(), FRangeY);
    const int x = int(std::clamp<int64_t>(X + FEffectiveOffsetX, 0, maxX));
    const int y = int(std::clamp<int64_t>(std::clamp<int64_t>(Y - FOffsetY, 0, maxY) - FSelRectShift, INT_MIN, INT_MAX));
    if (NewSelRect.Right == x && NewSelRect.Bottom == y) return false;
    NewSelRect.Right = x;
    NewSelRect.Bottom = y;
    return true;
}

bool TBaseLazyTree::UpdateRectSelection(int, int) {
    if (FRoot->TotalCount <= 2 || !FStates.Contains(tsDrawSelecting)) return false;
    ResetTempCache();
    const TRect newRect = lazytree::SortRectCorners(NewSelRect);
    const TRect oldRect = lazytree::SortRectCorners(FLastSelRect);
    const bool withCtrl = FDrawSelShiftState.testFlag(Qt::ControlModifier);
    const auto paint = TreeOptions().PaintOptions();
    const int checkWidth =
        TreeOptions().MiscOptions().Contains(TLTMiscOption::toCheckSupport) && FCheckImages ? FCheckImages->Width() + 2 : 0;
    const int stateWidth = FStateImages ? FStateImages->Width() + 2 : 0;
    // The texts stand in the main column's cell; without header columns the row is the cell.
    int cellLeft = 0, cellRight = viewport()->width();
    const TColumnIndex mainColumn = FHeader->UseColumns() ? FHeader->MainColumn() : NoColumn;
    const bool inColumn = mainColumn >= 0 && FHeader->Columns().IsValidColumn(mainColumn);
    if (inColumn) FHeader->Columns().GetColumnBounds(mainColumn, cellLeft, cellRight);
    const bool hasOld = !(FLastSelRect == TRect{});
    // Finding the first row measures the rows above it, and every handler asked below (the
    // selection's, the change's too) may free the tree: the band ends there (answering no change,
    // so the caller paints nothing).
    const plat::TWatch self(this);
    // Row positions are counted from the band's shift, in 64 bits: a tree can be taller than an int.
    int64_t nodeTop = 0;
    const int64_t firstTop = FSelRectShift + (hasOld ? std::min(newRect.Top, oldRect.Top) : newRect.Top);
    PLazyNode node = GetNodeAtPosition(std::max<int64_t>(firstTop, 0), nodeTop);
    if (!self.alive() || !node) return false;
    nodeTop -= FSelRectShift;
    const int bottom = std::max(newRect.Bottom, oldRect.Bottom);
    int level = int(GetNodeLevel(node));
    int nodeLeft = FMargin + (paint.Contains(TLTPaintOption::toShowRoot) ? level + 1 : level) * int(FIndent);
    // Right to left the row is laid out from the right edge and the alignment is mirrored.
    const bool rtl = inColumn ? FHeader->Columns()[mainColumn].UseRightToLeftReading() : UseRightToLeftReading();
    const bool simple = TreeOptions().SelectionOptions().Contains(toSimpleDrawSelection) ||
                        (!rtl && TreeOptions().SelectionOptions().Contains(toFullRowSelect));
    TAlignment alignment = inColumn ? FHeader->Columns()[mainColumn].Alignment() : FAlignment;
    if (rtl && alignment == TAlignment::taLeftJustify)
        alignment = TAlignment::taRightJustify;
    else if (rtl && alignment == TAlignment::taRightJustify)
        alignment = TAlignment::taLeftJustify;
    bool changed = false;
    // Edges touching count; the old rectangle does not exist before the first move.
    auto touches = [](const TRect& r, int l, int64_t t, int rr, int64_t b) {
        return r.Left <= rr && l <= r.Right && r.Top <= b && t <= r.Bottom;
    };
    // The handlers asked below (initialisation, height, images, text width) may not delete the rows
    // the walk stands on.
    std::optional<TUpdateCountGuard> walkLock(std::in_place, FDeletionLock, this);
    // The main column's text and images, as painted; the tree's own without header columns.
    const TColumnIndex textColumn = inColumn ? mainColumn : NoColumn;
    const bool autoSpan = inColumn && TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoSpanColumns);
    const int64_t columnsWidth = FHeader->UseColumns() ? FHeader->Columns().TotalWidth() : 0;
    while (node && nodeTop <= bottom) {
        int textLeft = nodeLeft;
        if (node->CheckType != TCheckType::ctNone) textLeft += checkWidth;
        // The image, height, width and empty-cell handlers asked for the row may free the tree too.
        bool image = false;
        if (FImages && !plat::runOut(self, [&] {
                // untouched after: the answer is read once the road has said the tree stands
                image = HasImage(node, TLTImageKind::ikNormal, textColumn);
            }))
            return false;
        if (image) textLeft += FImages->Width() + 2;
        image = false;
        if (stateWidth && !plat::runOut(self, [&] {
                // untouched after: the answer is read once the road has said the tree stands
                image = HasImage(node, TLTImageKind::ikState, textColumn);
            }))
            return false;
        if (image) textLeft += stateWidth;
        uint32_t height = 0;
        if (!plat::runOut(self, [&] {
                // untouched after: the answer is read once the road has said the tree stands
                height = NodeHeight(node);
            }))
            return false;
        const int64_t nodeBottom = nodeTop + int64_t(height);
        bool inNew, inOld;
        if (simple) {
            auto inside = [&](const TRect& r) {
                if (!(r.Right > r.Left || r.Bottom > r.Top) || !(r.Top < nodeBottom && nodeTop < r.Bottom)) return false;
                if (rtl) return true;
                return cellLeft + nodeLeft < r.Right && (!FHeader->UseColumns() || r.Left < columnsWidth);
            };
            inNew = inside(newRect);
            inOld = hasOld && inside(oldRect);
        } else {
            int width = 0;
            if (!plat::runOut(self, [&] {
                    // untouched after: the answer is read once the road has said the tree stands
                    width = DoGetNodeWidth(node, textColumn);
                }))
                return false;
            int left, right;
            // A text spills over the empty cells after its own (before it, right to left).
            int spanLeft = cellLeft, spanRight = cellRight;
            if (autoSpan) {
                TLazyTreeColumns& columns = FHeader->Columns();
                int l = 0, r = 0;
                bool empty = false;
                for (TColumnIndex c = columns.GetNextVisibleColumn(mainColumn);
                     !rtl && c >= 0 && !columns[c].UseRightToLeftReading(); c = columns.GetNextVisibleColumn(c)) {
                    if (!plat::runOut(self, [&] {
                            // untouched after: the answer is read once the road has said the tree stands
                            empty = DoGetCellIsEmpty(node, c);
                        }))
                        return false;
                    if (!empty) break;
                    columns.GetColumnBounds(c, l, r);
                    spanRight = r;
                }
                for (TColumnIndex c = columns.GetPreviousVisibleColumn(mainColumn);
                     rtl && c >= 0 && columns[c].UseRightToLeftReading(); c = columns.GetPreviousVisibleColumn(c)) {
                    if (!plat::runOut(self, [&] {
                            // untouched after: the answer is read once the road has said the tree stands
                            empty = DoGetCellIsEmpty(node, c);
                        }))
                        return false;
                    if (!empty) break;
                    columns.GetColumnBounds(c, l, r);
                    spanLeft = l;
                }
            }
            if (!rtl) {
                left = cellLeft + textLeft;
                right = spanRight;
                const bool wholeCell = (alignment == TAlignment::taLeftJustify && left >= newRect.Left &&
                                        (!hasOld || left >= oldRect.Left)) ||
                                       width >= right - left;
                if (!wholeCell) {
                    switch (alignment) {
                        case TAlignment::taLeftJustify: right = left + width; break;
                        case TAlignment::taCenter:
                            left = (left + right - width) / 2;
                            right = left + width;
                            break;
                        case TAlignment::taRightJustify: left = right - width; break;
                    }
                }
            } else {
                left = spanLeft;
                right = cellRight - textLeft;
                const bool wholeCell = (alignment == TAlignment::taRightJustify && right <= newRect.Right &&
                                        (!hasOld || right <= oldRect.Right)) ||
                                       width >= right - left;
                if (!wholeCell) {
                    switch (alignment) {
                        case TAlignment::taRightJustify: left = right - width; break;
                        case TAlignment::taCenter:
                            left = (left + right - width) / 2;
                            right = left + width;
                            break;
                        case TAlignment::taLeftJustify: right = left + width; break;
                    }
                }
            }
            inNew = touches(newRect, left, nodeTop, right, nodeBottom);
            inOld = hasOld && touches(oldRect, left, nodeTop, right, nodeBottom);
        }
        if (inNew != inOld) {
            changed = true;
            const bool remove = withCtrl ? node->States.Contains(vsSelected) : !inNew;
            if (!remove)
                AppendToTempCache(node);
            else if (!plat::runOut(self, [&] { MarkRemovedFromSelection(node); }))
                return false;
        }
        nodeTop = nodeBottom;
        PLazyNode next = GetNextVisibleNoInit(node, true);
        if (!self.alive()) return false;
        if (next) {
            const int nextLevel = int(GetNodeLevel(next));
            nodeLeft += (nextLevel - level) * int(FIndent);
            level = nextLevel;
        }
        node = next;
    }
    walkLock.reset();
    if (changed) {
        CompactSelection();
        if (!plat::runOut(self, [&] { AddToSelection(FTempNodeCache.data(), int(FTempNodeCount), false); }))
            return false;
        ResetTempCache();
        if (!plat::runOut(self, [&] { (void)NotifyChange(nullptr); })) return false;
    }
    ResetTempCache();
    return changed;
}

void TBaseLazyTree::mouseMoveEvent(QMouseEvent* event) {
    // A band or a drag it would draw on changes what is being changed: let go as a click is.
    if (InputLetGo()) return;
    plat::guarded([&] {
        const QPoint p = EventPos(event);
        // The header's and every handler reached below may free the tree: the move ends there.
        const plat::TWatch self(this);
        if (!FHeader->States().Empty()) {
            const bool handled = FHeader->HandleMouseMove(p, event->globalPosition().toPoint(), event->modifiers());
            if (!self.alive() || handled) return;
        }
        if (FStates.Contains(tsNodeHeightTrackPending)) {
            // The first move begins the tracking: every other pending mode ends.
            CancelHint();
            if (!plat::runOut(self, [&] { StopWheelPanning(); })) return;
            for (int id : {1, 2, 3, 4, 7}) StopTimer(id);
            SearchBuffer.clear();
            FLastSearchNode = nullptr;
            if (!DoStateChange({tsNodeHeightTracking},
                               {tsEditPending, tsNodeHeightTrackPending, tsIncrementalSearching, tsOLEDragPending,
                                tsScrolling, tsScrollPending, tsVCLDragPending}))
                return;
        }
        if (FStates.Contains(tsNodeHeightTracking) && !FStates.Contains(tsDrawSelPending)) {
            bool allowed = true;
            if (!plat::callOut(this, OnNodeHeightTracking, this, FHeightTrackNode, FHeightTrackColumn,
                               event->modifiers(), FHeightTrackPoint, p, allowed))
                return;
            // The height's notices may free the tree.
            if (allowed && FHeightTrackNode &&
                !ChangeNodeHeight(FHeightTrackNode, uint32_t(std::max(1, p.y() - FHeightTrackPoint.y()))))
                return;
            // untouched after: the move's last step
            (void)FAheadPicture->PaintNow();
            return;
        }
        if (!FStates.Contains(tsDrawSelPending)) {
            // Moving beyond the drag threshold makes the release end panning.
            if (FStates.Contains(tsWheelPanning) && FStates.Contains(tsWheelScrolling) &&
                std::max(std::abs(p.x() - FLastClickPos.x()), std::abs(p.y() - FLastClickPos.y())) >= QApplication::startDragDistance() &&
                !DoStateChange({}, {tsWheelScrolling}))
                return;
            if (FStates.Contains(tsOLEDragPending) && (std::abs(p.x() - FLastClickPos.x()) >= FDragThreshold ||
                                                       std::abs(p.y() - FLastClickPos.y()) >= FDragThreshold)) {
                DoDragging(FLastClickPos);
                return;
            }
            if (AutoScrollAllowed() && !DoAutoScroll(p.x(), p.y())) return;
            if (IsPanning()) {
                UpdatePanningCursor(p.x(), p.y());
                return;
            }
            if (!IsMouseSelecting()) {
                if (!plat::runOut(this, [&] { UpdateHotTrack(p.x(), p.y()); })) return;
                if (!(event->buttons() & Qt::LeftButton) && !UpdateCursor(p)) return;
                if (event->buttons() == Qt::NoButton && !HintMouseMove(p, event->globalPosition().toPoint())) return;
                return;
            }
            if (FStates.Contains(tsScrolling) || !UpdateSelectionRect(p.x(), p.y())) return;
            if (!plat::runOut(this, [&] { UpdateRectSelection(p.x(), p.y()); })) return;
            FAheadPicture->Update();
            return;
        }
        if (!UpdateSelectionRect(p.x(), p.y())) return;
        FAheadPicture->Update();
        const TRect r = NewSelRect;
        const int threshold = QApplication::startDragDistance();
        if (std::abs(r.Right - r.Left) < threshold && std::abs(r.Bottom - r.Top) < threshold) return;
        // Beyond the threshold the rubber band begins.
        if (FStates.Contains(tsClearPending)) {
            if (!DoStateChange({}, {tsClearPending})) return;
            if (!plat::runOut(self, [&] { ClearSelection(); })) return;
        }
        if (!DoStateChange({tsDrawSelecting}, {tsDrawSelPending})) return;
        // The band selects the main column's texts: the focus goes to that column.
        if (FHeader->UseColumns() && !plat::runOut(self, [&] { SetFocusedColumn(MainColumn()); })) return;
        const bool changed = UpdateRectSelection(p.x(), p.y());
        if (!self.alive()) return;
        if (changed) FAheadPicture->Update();
    });
}

// ---- Wheel panning ----

namespace {

QImage PanningImage(const char* name) {
    return QImage(QStringLiteral(":/treeview/%1.png").arg(QLatin1String(name)));
}

// The origin marker: a small window shaped by the picture's pixels that are not magenta.
class OriginMarker final : public QWidget {
public:
    OriginMarker(QWidget* owner, const QImage& image)
        : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), image_(image) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(32, 32);
        const QImage mask = image_.createMaskFromColor(QColor(255, 0, 255).rgb(), Qt::MaskOutColor);
        setMask(QRegion(QBitmap::fromImage(mask)));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

private:
    QImage image_;
};

}  // namespace

void TBaseLazyTree::StartWheelPanning(QPoint Position) {
    StopTimer(4);
    if (!DoStateChange({tsWheelPanning, tsWheelScrolling})) return;
    const bool horizontal = viewport()->width() < FRangeX, vertical = viewport()->height() < FRangeY;
    const char* name = horizontal && vertical ? "LT_MOVEALL" : horizontal ? "LT_MOVEEW" : "LT_MOVENS";
    const QImage image = PanningImage(name);
    lazytree::Assert(!image.isNull(), "Invalid wheel panning image.");
    FPanningWindow = std::make_unique<OriginMarker>(this, image);
    FPanningWindow->move(viewport()->mapToGlobal(Position) - QPoint(16, 16));
    FPanningWindow->show();
    setFocus(Qt::MouseFocusReason);
    viewport()->grabMouse();
    FPanningCursorName.clear();
    UpdatePanningCursor(Position.x(), Position.y());
    StartTimer(4, 20);
}

void TBaseLazyTree::StopWheelPanning() {
    if (!IsPanning()) return;
    StopTimer(4);
    viewport()->releaseMouse();
    if (!DoStateChange({}, {tsWheelPanning, tsWheelScrolling})) return;
    FPanningWindow.reset();
    FPanningCursorName.clear();
    viewport()->unsetCursor();
}

void TBaseLazyTree::UpdatePanningCursor(int X, int Y) {
    const bool horizontal = viewport()->width() < FRangeX, vertical = viewport()->height() < FRangeY;
    const int dx = X - FLastClickPos.x(), dy = Y - FLastClickPos.y();
    const char* name;
    if (std::abs(dx) <= 7 && std::abs(dy) <= 7) {
        name = !horizontal ? "LT_MOVENS" : vertical ? "LT_MOVEALL" : "LT_MOVEEW";
    } else if (horizontal && vertical) {
        if (dx < -8)
            name = dy < -8 ? "LT_MOVENW" : dy <= 8 ? "LT_MOVEW" : "LT_MOVESW";
        else if (dx <= 8)
            name = Y < FLastClickPos.y() ? "LT_MOVEN" : "LT_MOVES";
        else
            name = dy < -8 ? "LT_MOVENE" : dy <= 8 ? "LT_MOVEE" : "LT_MOVESE";
    } else if (horizontal) {
        name = X < FLastClickPos.x() ? "LT_MOVEW" : "LT_MOVEE";
    } else {
        name = Y < FLastClickPos.y() ? "LT_MOVEN" : "LT_MOVES";
    }
    if (FPanningCursorName == QLatin1String(name)) return;
    FPanningCursorName = QLatin1String(name);
    QImage image = PanningImage(name).convertToFormat(QImage::Format_ARGB32);
    // Magenta is see-through in the cursor too.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
    }
    viewport()->setCursor(QCursor(QPixmap::fromImage(image), 16, 16));
}

bool TBaseLazyTree::ForgetNode(PLazyNode Node) {
    // A node whose height is being dragged goes: the drag ends with it.
    if (FHeightTrackNode && (Node ? FHeightTrackNode == Node : FHeightTrackNode != FRoot)) {
        FHeightTrackNode = nullptr;
        if (!DoStateChange({}, {tsNodeHeightTracking, tsNodeHeightTrackPending})) return false;
    }
    if (FEditPendingNode && (Node ? FEditPendingNode == Node : FEditPendingNode != FRoot)) FEditPendingNode = nullptr;
    return TLazyTreeCore::ForgetNode(Node);
}
