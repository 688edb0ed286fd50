// The header's input: hover and press feedback, clicks with click-to-sort and check boxes, column
// borders and the header's bottom border dragged, columns moved by drag and drop with the drag
// picture, double clicks that fit a column; and the bar above the viewport that shows the header.
#include <QApplication>
#include "platform/CallOut.h"
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/AheadPicture.h"
#include "platform/Guard.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesHeader.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using enum THeaderState;
using enum TLazyTreeState;

namespace {

constexpr int HeaderTimer = 3;
const THeaderStates TrackingStates{hsColumnWidthTracking, hsColumnWidthTrackPending, hsHeightTracking,
                                   hsHeightTrackPending};

}  // namespace

// The strip above the viewport the header is drawn in; its mouse input goes to the header in the
// tree's client coordinates (negative Y).
class TLTHeaderBar final : public QWidget {
public:
    explicit TLTHeaderBar(TBaseLazyTree* Tree) : QWidget(Tree), tree_(Tree) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        // A drawing handler may free the tree, this strip or the window holding them: the header is
        // painted ahead of the window's repaint, outside Qt's paint, which it would otherwise leave
        // going on with freed widgets.
        ahead_ = new plat::TAheadPicture(this, [this](QPaintDevice& device, const QRegion& region) {
            QPainter p(&device);
            paintHeader(p, region);
        });
    }

protected:
    QPoint ToClient(QPointF P) const { return QPoint(int(P.x()), int(P.y()) - height()); }
    void paintEvent(QPaintEvent* event) override {
        plat::guarded([&] {
            // The window's repaint only copies what was painted ahead of it; a grab or a render paints here.
            if (ahead_->PaintEvent(event)) return;
            QPainter p(this);
            paintHeader(p, event->region());
        });
    }
    void mousePressEvent(QMouseEvent* event) override {
        plat::guarded([&] {
            tree_->Header().HandleMouseDown(ToClient(event->position()), event->globalPosition().toPoint(),
                                            event->button(), event->modifiers());
        });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        plat::guarded([&] {
            tree_->Header().HandleMouseUp(ToClient(event->position()), event->globalPosition().toPoint(),
                                          event->button(), event->modifiers());
        });
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        plat::guarded(
            [&] { tree_->Header().HandleDblClick(ToClient(event->position()), event->button(), event->modifiers()); });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        plat::guarded([&] {
            const QPoint p = ToClient(event->position());
            // The tracking, dragging and resize handlers may free the tree, and this strip with it.
            const plat::TWatch self(this, tree_);
            tree_->Header().HandleMouseMove(p, event->globalPosition().toPoint(), event->modifiers());
            if (!self.alive() || !tree_->UpdateHeaderCursor(p)) return;
            // The move's last step: nothing of the tree is touched after it.
            if (event->buttons() == Qt::NoButton) (void)tree_->HintMouseMove(p, event->globalPosition().toPoint());
        });
    }
    void leaveEvent(QEvent*) override {
        plat::guarded([&] { tree_->Header().HoverTimer(); });
    }

private:
    // The whole strip: the fixed and the scrolled parts are placed relative to its left edge.
    void paintHeader(QPainter& p, const QRegion& region) {
        p.setClipRegion(region);
        // The last step: a drawing handler that freed the tree (and this bar) leaves nothing to do.
        (void)tree_->Header().Columns().PaintHeader(p, plat::Rect(0, 0, width(), height()),
                                                    -int(tree_->EffectiveOffsetX()));
    }

    TBaseLazyTree* tree_;
    plat::TAheadPicture* ahead_ = nullptr;  // a child of this strip
};

// ---- Columns ----

TColumnIndex TLazyTreeColumns::ColumnInHeaderAt(QPoint P) const {
    // Header coordinates run from 0 at the header's top.
    return ColumnFromPosition(QPoint(P.x(), P.y() + FHeader->Height()));
}

bool TLazyTreeColumns::UpdateColumnIndexAt(QPoint P, TColumnIndex& Index) {
    const TColumnIndex column = ColumnInHeaderAt(P);
    if (column == Index) return false;
    if (IsValidColumn(Index)) FHeader->Invalidate(Items(Index));
    Index = column;
    if (IsValidColumn(Index)) FHeader->Invalidate(Items(Index));
    return true;
}

TColumnIndex TLazyTreeColumns::UpdateDownIndex(QPoint P) {
    const TColumnIndex column = ColumnInHeaderAt(P);
    if (column >= 0 && column != FDownIndex) {
        const TLazyTreeColumn& c = *FItems[size_t(column)];
        if (c.FOptions.Contains(coAllowClick) && c.FOptions.Contains(coEnabled)) {
            if (IsValidColumn(FDownIndex)) FHeader->Invalidate(Items(FDownIndex));
            FDownIndex = column;
            const QPoint inHeader(P.x(), P.y() + FHeader->Height());
            FCheckBoxHit = c.FHasImage && c.FImageRect.toQRect().contains(inHeader - QPoint(c.Left(), 0)) && c.FCheckBox;
            FHeader->Invalidate(&c);
        }
    }
    return column;
}

bool TLazyTreeColumns::CanResizeByMouse(QPoint P, TColumnIndex Column) {
    bool allowed = IsValidColumn(Column) && FItems[size_t(Column)]->FOptions.Contains(coResizable) &&
                   FItems[size_t(Column)]->FOptions.Contains(coVisible);
    if (!plat::callOut({this, FHeader}, FHeader->OnCanSplitterResizeColumn, FHeader, P, Column, allowed)) return false;
    return allowed;
}

bool TLazyTreeColumns::HandleColumnClick(QPoint P, Qt::MouseButton Button, bool Force, bool DblClick) {
    // The check, sort, menu and click handlers may free the tree, its header and these columns.
    const plat::TWatch self(this, FHeader);
    TLTHeaderHitInfo hit;
    const TColumnIndex column = ColumnInHeaderAt(P);
    hit.X = P.x();
    hit.Y = P.y();
    hit.Button = Button;
    hit.Shift = QGuiApplication::queryKeyboardModifiers();
    hit.DblClick = DblClick;
    const TColumnIndex oldClick = FClickIndex;
    if (IsValidColumn(column) && FItems[size_t(column)]->FOptions.Contains(coAllowClick) &&
        (Force || column == FDownIndex)) {
        TLazyTreeColumn& c = *FItems[size_t(column)];
        FClickIndex = column;
        hit.Column = column;
        hit.HitPosition = {TLTHeaderHitPosition::hhiOnColumn};
        // The image rectangle was recorded in the cell's coordinates at its painted place.
        const QPoint inHeader(P.x(), P.y() + FHeader->Height());
        if (c.FHasImage && c.FImageRect.toQRect().contains(inHeader)) {
            hit.HitPosition += TLTHeaderHitPosition::hhiOnIcon;
            if (c.FCheckBox) {
                hit.HitPosition += TLTHeaderHitPosition::hhiOnCheckbox;
                if (Button == Qt::LeftButton && Tree()) {
                    c.SetCheckState(Tree()->DetermineNextCheckState(c.FCheckType, c.FCheckState));
                    if (!self.alive()) return false;
                }
            }
        }
    } else {
        FClickIndex = NoColumn;
        hit.Column = NoColumn;
        hit.HitPosition = {TLTHeaderHitPosition::hhiNoWhere};
    }
    if (DblClick) {
        if (!plat::callOut(self, FHeader->OnHeaderDblClick, FHeader, hit)) return false;
    } else {
        if (FHeader->FOptions.Contains(hoHeaderClickAutoSort) && Button == Qt::LeftButton &&
            !hit.HitPosition.Contains(TLTHeaderHitPosition::hhiOnCheckbox) && hit.Column >= 0) {
            if (hit.Column == FHeader->FSortColumn) {
                FHeader->SetSortDirection(FHeader->FSortDirection == TSortDirection::sdAscending
                                              ? TSortDirection::sdDescending
                                              : TSortDirection::sdAscending);
                if (!self.alive()) return false;
            } else {
                // Direction first, so the sort the column change starts runs only once, in it.
                FHeader->FSortDirection = FItems[size_t(hit.Column)]->FDefaultSortDirection;
                FHeader->SetSortColumn(hit.Column);
                if (!self.alive()) return false;
            }
        }
        if (Button == Qt::RightButton && FHeader->FOptions.Contains(hoAutoColumnPopupMenu) && Tree()) {
            Tree()->PopupAutoColumnMenu(P);
            if (!self.alive()) return false;
        }
        if (!plat::callOut(self, FHeader->OnHeaderClick, FHeader, hit)) return false;
    }
    if (IsValidColumn(FClickIndex)) FHeader->Invalidate(Items(FClickIndex));
    if (oldClick != FClickIndex && IsValidColumn(oldClick)) FHeader->Invalidate(Items(oldClick));
    return true;
}

bool TLazyTreeColumns::PrepareColumnDrag(QPoint P, QPoint DragStart) {
    FDropTarget = NoColumn;
    FDragIndex = ColumnInHeaderAt(P);
    if (!IsValidColumn(FDragIndex)) return true;
    TLazyTreeColumn& c = *FItems[size_t(FDragIndex)];
    const int h = FHeader->Height();
    QImage picture(std::max(1, c.FWidth), std::max(1, h), QImage::Format_ARGB32);
    picture.fill(plat::ToQColor(plat::clBtnFace));
    {
        plat::TCanvas canvas(&picture);
        if (!PaintHeader(canvas, plat::Rect(c.FLeft, 0, c.FLeft + c.FWidth, h), QPoint(0, 0))) return false;
    }
    TBaseLazyTree* tree = Tree();
    const QPoint cellOnScreen =
        tree ? tree->viewport()->mapToGlobal(QPoint(c.Left(), -h)) : QPoint(c.Left(), -h);
    TLTDragImage& image = *FHeader->FDragImage;
    image.SetMoveRestriction(FHeader->FOptions.Contains(hoRestrictDrag) ? TLTDragMoveRestriction::dmrHorizontalOnly
                                                                        : TLTDragMoveRestriction::dmrNone);
    image.PrepareDrag(picture, cellOnScreen, DragStart);
    image.ShowDragImage();
    return true;
}

void TLazyTreeColumns::DragColumnTo(QPoint Global) {
    TBaseLazyTree* tree = Tree();
    const QPoint P = tree ? tree->viewport()->mapFromGlobal(Global) : Global;
    const TColumnIndex column = ColumnInHeaderAt(P);
    bool force = false;
    if (IsValidColumn(column)) {
        const TLazyTreeColumn& c = *FItems[size_t(column)];
        const bool before = P.x() < c.Left() + c.FWidth / 2;
        if (column != FDropTarget || before != FDropBefore) {
            force = true;
            if (IsValidColumn(FDropTarget)) FHeader->Invalidate(Items(FDropTarget));
            FDropTarget = column;
            FDropBefore = before;
            FHeader->Invalidate(&c);
        }
    }
    // The forced move paints the tree first: its handlers may free it. The move is the last step.
    FHeader->FDragImage->DragTo(Global, force);
}

// ---- Header ----

bool TLTHeader::InHeader(QPoint P) const {
    if (!FOptions.Contains(hoVisible) || !FOwner) return false;
    return P.y() >= -FHeight && P.y() < 0 && P.x() >= 0 && P.x() < FOwner->viewport()->width();
}

bool TLTHeader::InHeaderSplitterArea(QPoint P) const {
    if (P.y() < -2 || P.y() > 2 || !FOptions.Contains(hoVisible) || !FOwner) return false;
    return P.x() >= 0 && P.x() < FOwner->viewport()->width();
}

namespace {

// Where the header's column borders lie: each column's identity, edges, place in the order and
// whether it shows and is fixed, the shown order, the horizontal scroll and the width a
// right-to-left header aligns to. A handler asked about one border may change any of them, and
// the border found before then no longer lies where it was.
std::vector<int64_t> borderLayout(const TLTHeader& Header) {
    const TLazyTreeColumns& columns = Header.Columns();
    std::vector<int64_t> layout;
    layout.reserve(size_t(columns.Count()) * 6 + 3);
    for (TColumnIndex i = 0; i < columns.Count(); ++i) {
        const TLazyTreeColumn& c = columns[i];
        int L = 0, R = 0;
        c.GetColumnEdges(L, R);
        layout.insert(layout.end(), {int64_t(reinterpret_cast<intptr_t>(&c)), L, R, int64_t(c.Position()),
                                     c.Options().Contains(coVisible) ? 1 : 0, c.Options().Contains(coFixed) ? 1 : 0});
    }
    for (const TColumnIndex i : columns.PositionToIndex()) layout.push_back(i);
    if (const TBaseLazyTree* tree = Header.Treeview()) {
        layout.push_back(tree->EffectiveOffsetX());
        layout.push_back(tree->viewport()->width());
    }
    return layout;
}

}  // namespace

bool TLTHeader::FindSplitterColumn(QPoint P) {
    if (!UseColumns() || !FOwner) return false;
    FColumns->FTrackIndex = NoColumn;
    const int T = FSplitterHitTolerance;
    const int R = int(std::nearbyint(T * 0.6)), L = T - R;
    const int offset = -int(FOwner->EffectiveOffsetX());
    const int fixedWidth = FColumns->GetVisibleFixedWidth();
    // Each border asks whether it may be dragged: the handler may free the tree, the header and its
    // columns, add, remove, reorder, hide or resize columns, or scroll the tree. The walk runs over
    // its own copy of the order, and ends (no border found) once the answer moved any border.
    const std::vector<TColumnIndex> order = FColumns->FPositionToIndex;
    const std::vector<int64_t> layout = borderLayout(*this);
    const plat::TWatch self(this);
    auto ask = [&](TColumnIndex index, bool& resizable) {
        resizable = FColumns->CanResizeByMouse(P, index);
        if (!self.alive()) return false;
        return borderLayout(*this) == layout;
    };
    if (!FOwner->UseRightToLeftReading()) {
        int E = FColumns->TotalWidth() + offset;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const TColumnIndex index = *it;
            if (!FColumns->FItems[size_t(index)]->FOptions.Contains(coVisible)) continue;
            const bool fixed = FColumns->FItems[size_t(index)]->FOptions.Contains(coFixed);
            const int border = fixed ? E - offset : E;
            if (border - L < P.x() && P.x() < border + R && (fixed || P.x() > fixedWidth)) {
                bool resizable = false;
                if (!ask(index, resizable)) return false;
                if (resizable) {
                    const TLazyTreeColumn& c = *FColumns->FItems[size_t(index)];
                    FColumns->FTrackIndex = index;
                    FTrackPoint = QPoint(fixed ? c.FLeft : c.FLeft + offset, P.y());
                    return true;
                }
            }
            E -= FColumns->FItems[size_t(index)]->FWidth;
        }
    } else {
        int E = -offset + std::max(0, FOwner->viewport()->width() - FColumns->TotalWidth());
        for (const TColumnIndex index : order) {
            if (!FColumns->FItems[size_t(index)]->FOptions.Contains(coVisible)) continue;
            if (E - R < P.x() && P.x() < E + L) {
                bool resizable = false;
                if (!ask(index, resizable)) return false;
                if (resizable) {
                    FColumns->FTrackIndex = index;
                    FTrackPoint = QPoint(E + FColumns->FItems[size_t(index)]->FWidth, P.y());
                    return true;
                }
            }
            E += FColumns->FItems[size_t(index)]->FWidth;
        }
    }
    return false;
}

bool TLTHeader::IsColumnSplitterHit(QPoint P) {
    if (!FOptions.Contains(hoColumnResize)) return false;
    // The borders' questions may free the tree: no border is hit then.
    const plat::TWatch self(this);
    const bool found = FindSplitterColumn(P);
    if (!self.alive()) return false;
    if (!found) return false;
    if (InHeader(P)) return true;
    // The boundary of the fixed area may also be dragged below the header.
    const TColumnIndex track = FColumns->FTrackIndex;
    if (!(*FColumns)[track].FOptions.Contains(coFixed)) return false;
    const TColumnIndex next = FColumns->GetNextVisibleColumn(track);
    return next >= 0 && !(*FColumns)[next].FOptions.Contains(coFixed) && P.y() >= 0 &&
           P.y() <= int(FOwner->RangeY());
}

bool TLTHeader::IsHeightSplitterHit(QPoint P) {
    if (!InHeaderSplitterArea(P)) return false;
    bool allowed = FOptions.Contains(hoHeightResize);
    const int height = FHeight;
    if (!plat::callOut(this, OnCanSplitterResizeHeader, this, P, allowed)) return false;
    // A handler that hid the header or gave it another height answered for an edge no longer under
    // the mouse: no drag begins there.
    return allowed && FHeight == height && FOptions.Contains(hoVisible);
}

bool TLTHeader::HandleMouseDown(QPoint P, QPoint Global, Qt::MouseButton Button, Qt::KeyboardModifiers Shift) {
    if (!FOwner) return false;
    const bool inHeader = InHeader(P);
    if (Button == Qt::RightButton || Button == Qt::MiddleButton) {
        if (inHeader && OnHeaderMouseDown && !plat::callOut(this, OnHeaderMouseDown, this, Button, Shift, P.x(), P.y() + FHeight)) return true;
        return inHeader;
    }
    if (Button != Qt::LeftButton) return false;
    // The splitter tests ask the program whether an edge may be dragged: it may free the tree meanwhile.
    const plat::TWatch self(this);
    const int height = FHeight;
    const bool visible = FOptions.Contains(hoVisible);
    const bool heightHit = IsHeightSplitterHit(P);
    if (!self.alive()) return true;
    const bool columnHit = !heightHit && IsColumnSplitterHit(P);
    if (!self.alive()) return true;
    if (!inHeader && !heightHit && !columnHit) return false;
    // A question's handler that hid the header or gave it another height leaves the press where no
    // header part is any more: it begins nothing.
    if (FOptions.Contains(hoVisible) != visible || FHeight != height) return true;
    FOwner->CancelHint();
    FOwner->StopTimer(4);
    FOwner->StopTimer(2);
    if (!FOwner->DoStateChange({}, {tsScrolling, tsScrollPending, tsEditPending})) return true;
    FDragStart = Global;
    if (heightHit || columnHit) {
        FTrackStart = P;
        FColumns->FHoverIndex = NoColumn;
        // The handler told that a drag begins may move the borders or the header's edge as much as
        // the question's: the drag then begins on none, its start no longer under the mouse.
        if (heightHit) {
            if (!plat::callOut(this, OnBeforeHeaderHeightTracking, this, Shift)) return true;
            if (FHeight != height || FOptions.Contains(hoVisible) != visible) return true;
            FStates += hsHeightTrackPending;
        } else {
            const std::vector<int64_t> layout = borderLayout(*this);
            if (!plat::callOut(this, OnBeforeColumnWidthTracking, this, FColumns->FTrackIndex, Shift)) return true;
            if (borderLayout(*this) != layout || FOptions.Contains(hoVisible) != visible) return true;
            FStates += hsColumnWidthTrackPending;
        }
        return true;
    }
    const TColumnIndex column = FColumns->UpdateDownIndex(P);
    if (!plat::callOut(this, OnHeaderMouseDown, this, Button, Shift, P.x(), P.y() + FHeight)) return true;
    if (FOptions.Contains(hoDrag) && FColumns->IsValidColumn(column) &&
        (*FColumns)[column].FOptions.Contains(coDraggable))
        FStates += hsDragPending;
    return true;
}

void TLTHeader::EndColumnDrag() {
    FDragImage->EndDrag();
    FStates -= hsDragging;
    FColumns->FDropTarget = NoColumn;
    Invalidate(nullptr);
}

bool TLTHeader::HandleMouseUp(QPoint P, QPoint Global, Qt::MouseButton Button, Qt::KeyboardModifiers Shift) {
    if (!FOwner) return false;
    const bool inHeader = InHeader(P);
    if (Button == Qt::RightButton) {
        if (!inHeader) return false;
        FOwner->CancelHint();
        if (!FColumns->HandleColumnClick(P, Button, true, false)) return true;
        if (!plat::callOut(this, OnHeaderMouseUp, this, Button, Shift, P.x(), P.y() + FHeight)) return true;
        FColumns->FDownIndex = FColumns->FTrackIndex = NoColumn;
        FColumns->FCheckBoxHit = false;
        // The automatic column menu is the header's menu: no second one on the same click.
        if (!FOptions.Contains(hoAutoColumnPopupMenu))
            FOwner->DoPopupMenu(nullptr, FColumns->ColumnInHeaderAt(P), P);
        return true;
    }
    if (Button == Qt::MiddleButton) {
        if (!inHeader) return false;
        if (!FColumns->HandleColumnClick(P, Button, true, false)) return true;
        if (!plat::callOut(this, OnHeaderMouseUp, this, Button, Shift, P.x(), P.y() + FHeight)) return true;
        FColumns->FDownIndex = NoColumn;
        FColumns->FCheckBoxHit = false;
        return true;
    }
    if (Button != Qt::LeftButton) return false;
    const THeaderStates working = FStates - THeaderStates{hsAutoSizing, hsLoading, hsResizing, hsScaling, hsNeedScaling};
    if (working.Empty() && !inHeader) return false;
    FOwner->CancelHint();
    if (FStates.Contains(hsDragging)) {
        FDragImage->EndDrag();
        const TColumnIndex dragged = FColumns->FDragIndex, target = FColumns->FDropTarget;
        const bool insideWindow = FOwner->rect().contains(FOwner->mapFromGlobal(Global));
        if (!FColumns->IsValidColumn(dragged)) {
            // The dragged column was deleted meanwhile: nothing to move or report.
        } else if (FColumns->IsValidColumn(target) && target != dragged && insideWindow) {
            TLazyTreeColumn& d = (*FColumns)[dragged];
            const TColumnPosition oldPosition = d.Position(), targetPosition = (*FColumns)[target].Position();
            const bool leftOfTarget = oldPosition < targetPosition;
            TColumnPosition newPosition;
            if (FColumns->FDropBefore)
                newPosition = leftOfTarget ? targetPosition - 1 : targetPosition;
            else
                newPosition = leftOfTarget ? targetPosition : targetPosition + 1;
            {
                // Moving the column reaches the edit's and resize handlers, which may free the tree.
                const plat::TWatch self(this);
                d.SetPosition(newPosition);
                if (!self.alive()) return true;
            }
            if (!plat::callOut(this, OnHeaderDragged, this, dragged, oldPosition)) return true;
        } else if (OnHeaderDraggedOut) {
            if (!plat::callOut(this, OnHeaderDraggedOut, this, dragged, Global)) return true;
        }
        FColumns->FDropTarget = NoColumn;
        Invalidate(nullptr);
        FStates -= TrackingStates + hsDragging + hsDragPending;
        FColumns->FDownIndex = NoColumn;
        return true;
    }
    if (inHeader || FColumns->IsValidColumn(FColumns->FDownIndex)) {
        if ((FColumns->IsValidColumn(FColumns->FDownIndex) || inHeader) &&
            !FColumns->HandleColumnClick(P, Button, false, false))
            return true;
        if (!plat::callOut(this, OnHeaderMouseUp, this, Button, Shift, P.x(), P.y() + FHeight)) return true;
    }
    if (FColumns->IsValidColumn(FColumns->FTrackIndex)) {
        if (FStates.Contains(hsColumnWidthTracking) &&
            !plat::callOut(this, OnAfterColumnWidthTracking, this, FColumns->FTrackIndex))
            return true;
        Invalidate(FColumns->Items(FColumns->FTrackIndex));
        FColumns->FTrackIndex = NoColumn;
    }
    if (FColumns->IsValidColumn(FColumns->FDownIndex)) {
        Invalidate(FColumns->Items(FColumns->FDownIndex));
        FColumns->FDownIndex = NoColumn;
    }
    if (FStates.Contains(hsHeightTracking) && OnAfterHeaderHeightTracking && !plat::callOut(this, OnAfterHeaderHeightTracking, this)) return true;
    FStates = FStates * THeaderStates{hsAutoSizing, hsLoading, hsResizing, hsScaling, hsNeedScaling};
    return true;
}

bool TLTHeader::HandleDblClick(QPoint P, Qt::MouseButton Button, Qt::KeyboardModifiers Shift) {
    if (!FOwner) return false;
    if (FOptions.Contains(hoHeightDblClickResize) && InHeaderSplitterArea(P) && FDefaultHeight > 0) {
        bool allowed = true;
        QPoint p = P;
        if (!plat::callOut(this, OnHeaderHeightDblClickResize, this, p, Shift, allowed)) return true;
        if (allowed) SetHeight(FMinHeight);
        return true;
    }
    const plat::TWatch self(this);
    const bool columnHit = Button == Qt::LeftButton && FOptions.Contains(hoDblClickResize) && IsColumnSplitterHit(P);
    if (!self.alive()) return true;
    if (columnHit) {
        const TColumnIndex track = FColumns->FTrackIndex;
        TUpdateCountGuard lock(FColumns->FDeletionLock, this);
        bool allowed = FColumns->IsValidColumn(track);
        if (allowed && OnColumnWidthDblClickResize && !plat::callOut(this, OnColumnWidthDblClickResize, this, track, Shift, P, allowed)) return true;
        if (allowed) {
            const int position = int((*FColumns)[track].Position());
            // The fit's handlers may close the tree's window.
            AutoFitColumns(true, TSmartAutoFitType::smaUseColumnOption, position, position);
            if (!self.alive()) return true;
        }
        FStates -= TrackingStates;
        return true;
    }
    if (!InHeader(P)) return false;
    if (Button == Qt::LeftButton) FColumns->UpdateDownIndex(P);
    // The last step: a tree its handlers freed is not touched again.
    (void)FColumns->HandleColumnClick(P, Button, true, true);
    return true;
}

bool TLTHeader::HandleMouseMove(QPoint P, QPoint Global, Qt::KeyboardModifiers Shift) {
    if (!FOwner) return false;
    if (InHeader(P) && FStates.Empty()) {
        // Hover feedback: the timer clears it once the mouse left the header.
        const TColumnIndex old = FColumns->FHoverIndex;
        FColumns->UpdateColumnIndexAt(P, FColumns->FHoverIndex);
        if (old != FColumns->FHoverIndex ||
            (FColumns->FDownIndex >= 0 && FColumns->FDownIndex != FColumns->FHoverIndex))
            FOwner->StartTimer(HeaderTimer, 50);
    }
    if (FStates.Contains(hsColumnWidthTrackPending)) {
        FOwner->StopTimer(HeaderTimer);
        FStates -= hsColumnWidthTrackPending;
        FStates += hsColumnWidthTracking;
    } else if (FStates.Contains(hsHeightTrackPending)) {
        FOwner->StopTimer(HeaderTimer);
        FStates -= hsHeightTrackPending;
        FStates += hsHeightTracking;
    }
    if (FStates.Contains(hsColumnWidthTracking)) {
        const TColumnIndex track = FColumns->FTrackIndex;
        if (!FColumns->IsValidColumn(track)) return true;
        // The tracked column and its neighbour are held until their widths are set.
        TUpdateCountGuard lock(FColumns->FDeletionLock, this);
        bool allowed = true;
        if (!plat::callOut(this, OnColumnWidthTracking, this, track, Shift, FTrackPoint, P, allowed)) return true;
        if (!allowed) return true;
        const bool rtl = FOwner->UseRightToLeftReading();
        const int newWidth = rtl ? FTrackPoint.x() - P.x() : P.x() - FTrackPoint.x();
        TLazyTreeColumn& c = (*FColumns)[track];
        const TColumnIndex neighbour =
            rtl ? FColumns->GetPreviousVisibleColumn(track) : FColumns->GetNextVisibleColumn(track);
        if (FOptions.Contains(hoAutoResize) && track == FColumns->AutoSizeColumn() && neighbour >= 0 &&
            (*FColumns)[neighbour].FOptions.Contains(coResizable) && c.FMinWidth < newWidth &&
            newWidth < c.FMaxWidth) {
            // The auto-size column fills the rest: its neighbour gives or takes the difference.
            TLazyTreeColumn& n = (*FColumns)[neighbour];
            n.SetWidth(n.FWidth + c.FWidth - newWidth);
        } else {
            c.SetWidth(newWidth);
        }
        return true;
    }
    if (FStates.Contains(hsHeightTracking)) {
        bool allowed = true;
        QPoint p = P;
        if (!plat::callOut(this, OnHeaderHeightTracking, this, p, Shift, allowed)) return true;
        if (allowed) SetHeight(FHeight + p.y());
        return true;
    }
    if (FStates.Contains(hsDragPending)) {
        if (!FOptions.Contains(hoDrag)) return true;
        const TColumnIndex pressed = FColumns->FDownIndex;
        bool allowed = true;
        if (!plat::callOut(this, OnHeaderDragging, this, pressed, allowed)) return true;
        const int threshold = QGuiApplication::styleHints()->startDragDistance();
        if (allowed && (std::abs(Global.x() - FDragStart.x()) > threshold ||
                        std::abs(Global.y() - FDragStart.y()) > threshold)) {
            FOwner->StopTimer(HeaderTimer);
            if (FColumns->IsValidColumn(pressed)) Invalidate(FColumns->Items(pressed));
            FColumns->FDownIndex = FColumns->FHoverIndex = NoColumn;
            const QPoint pressPoint = FOwner->viewport()->mapFromGlobal(FDragStart);
            if (!FColumns->PrepareColumnDrag(pressPoint, FDragStart)) return true;
            FStates -= hsDragPending;
            FStates += hsDragging;
        }
        return true;
    }
    if (FStates.Contains(hsDragging)) {
        FColumns->DragColumnTo(Global);
        return true;
    }
    return false;
}

bool TLTHeader::CancelTracking() {
    bool handled = false;
    if (FStates.Contains(hsDragging)) {
        EndColumnDrag();
        handled = true;
    } else if (FStates.Contains(hsColumnWidthTracking) || FStates.Contains(hsColumnWidthTrackPending)) {
        if (!plat::callOut(this, OnAfterColumnWidthTracking, this, FColumns->FTrackIndex)) return false;
        handled = true;
    } else if (FStates.Contains(hsHeightTracking) || FStates.Contains(hsHeightTrackPending)) {
        if (!plat::callOut(this, OnAfterHeaderHeightTracking, this)) return false;
        handled = true;
    }
    FStates -= TrackingStates + hsDragPending;
    return handled;
}

void TLTHeader::HoverTimer() {
    if (!FOwner) return;
    const QPoint P = FOwner->viewport()->mapFromGlobal(QCursor::pos());
    if (!InHeader(P) || (FColumns->FDownIndex >= 0 && FColumns->FDownIndex != FColumns->FHoverIndex)) {
        FOwner->StopTimer(HeaderTimer);
        FColumns->FHoverIndex = FColumns->FClickIndex = FColumns->FDownIndex = NoColumn;
        FColumns->FCheckBoxHit = false;
        Invalidate(nullptr);
    }
}

bool TLTHeader::HandleResize() {
    if (FOptions.Contains(hoAutoResize) && !FStates.Contains(hsAutoSizing)) {
        if (!FColumns->FitAutoSizeColumn()) return false;
    } else if (!FStates.Contains(hsScaling)) {
        // The header's height and fixed area follow the client: a resize handler may free the tree.
        const plat::TWatch self(this);
        RecalculateHeader();
        if (!self.alive()) return false;
    } else {
        return true;
    }
    Invalidate(nullptr);
    return true;
}

bool TLTHeader::GetCursorName(QPoint P, QString& Name) {
    if (!FStates.Empty()) return false;
    // The splitter tests ask the program, which may free the tree: the caller watches the header.
    const plat::TWatch self(this);
    const bool heightHit = IsHeightSplitterHit(P);
    if (!self.alive()) return false;
    if (heightHit && FOptions.Contains(hoHeightResize)) {
        Name = QStringLiteral("LT_VERTSPLIT");
        return true;
    }
    const bool columnHit = IsColumnSplitterHit(P);
    if (!self.alive()) return false;
    if (columnHit) {
        Name = QStringLiteral("LT_HEADERSPLIT");
        return true;
    }
    return false;
}

void TLTHeader::AutoFitColumns(bool Animated, TSmartAutoFitType SmartAutoFitType, int RangeStartCol,
                               int RangeEndCol) {
    if (!UseColumns() || !FOwner) return;
    const int last = FColumns->Count() - 1;
    const int start = std::max(RangeStartCol, 0);
    const int end = (RangeEndCol < 0 || RangeEndCol > last) ? last : RangeEndCol;
    if (start > end) return;
    if (!plat::callOut(this, OnBeforeAutoFitColumns, this, SmartAutoFitType)) return;
    for (int position = start; position <= end; ++position) {
        const TColumnIndex index = FColumns->ColumnFromPosition(TColumnPosition(position));
        if (!FColumns->IsValidColumn(index)) continue;
        TLazyTreeColumn& c = (*FColumns)[index];
        if (!c.FOptions.Contains(coResizable) || !c.FOptions.Contains(coVisible)) continue;
        // The column is held from its handler until it is fitted.
        TUpdateCountGuard lock(FColumns->FDeletionLock, this);
        bool allowed = true;
        TSmartAutoFitType type = SmartAutoFitType;
        if (!plat::callOut(this, OnBeforeAutoFitColumn, this, index, type, allowed)) return;
        if (!allowed) continue;
        const bool smart = SmartAutoFitType == TSmartAutoFitType::smaAllColumns ||
                           (SmartAutoFitType == TSmartAutoFitType::smaUseColumnOption &&
                            c.FOptions.Contains(coSmartResize));
        // The measure asks the program about every row and the new width tells the resize handler:
        // either may close the tree's window.
        const plat::TWatch self(this);
        const int width = FOwner->GetMaxColumnWidth(index, smart);
        if (!self.alive()) return;
        if (Animated) {
            FColumns->AnimatedResize(index, width);
            if (!self.alive()) return;
        } else {
            c.SetWidth(width);
            if (!self.alive()) return;
        }
        if (!plat::callOut(this, OnAfterAutoFitColumn, this, index)) return;
    }
    if (!plat::callOut(this, OnAfterAutoFitColumns, this)) return;
}

void TLTHeader::ScaleHeader(int M, int D) {
    if (D == 0) return;
    // The height and each width tell the program's handlers, which may close the tree's window.
    const plat::TWatch self(this);
    SetHeight(int(int64_t(FHeight) * M / D));
    if (!self.alive()) return;
    for (int i = 0; i < FColumns->Count(); ++i) {
        TLazyTreeColumn& c = (*FColumns)[i];
        c.SetWidth(int(int64_t(c.FWidth) * M / D));
        if (!self.alive()) return;
    }
}

bool TLTHeader::UpdateSpringColumns() {
    if (!FOwner) return true;
    const int width = FOwner->viewport()->width();
    if (FOptions.Contains(hoAutoSpring) && FLastWidth > 0) {
        const int delta = width - FLastWidth;
        std::vector<TLazyTreeColumn*> springs;
        for (int i = 0; i < FColumns->Count(); ++i) {
            TLazyTreeColumn& c = (*FColumns)[i];
            if (c.FOptions.Contains(coAutoSpring) && c.FOptions.Contains(coVisible)) springs.push_back(&c);
        }
        if (delta != 0 && !springs.empty()) {
            // The columns in hand are held while their resize handlers run.
            TUpdateCountGuard lock(FColumns->FDeletionLock, this);
            // Fractions are kept per column so many small changes add up to whole pixels.
            float left = float(std::abs(delta));
            const float share = left / float(springs.size());
            for (TLazyTreeColumn* c : springs) {
                if (left <= 0) break;
                c->FSpringRest += share;
                if (c->FSpringRest >= 1) {
                    const int whole = int(c->FSpringRest);
                    c->FSpringRest -= float(whole);
                    // Each width tells the resize handler, which may close the tree's window.
                    const plat::TWatch self(this);
                    c->SetWidth(c->FWidth + (delta > 0 ? whole : -whole));
                    if (!self.alive()) return false;
                    left -= float(whole);
                }
            }
        }
    }
    FLastWidth = width;
    return true;
}

// ---- Tree side ----

bool TBaseLazyTree::UpdateHeaderCursor(QPoint P) {
    QString name;
    QCursor cursor;
    const plat::TWatch self(this);
    const bool named = FHeader->GetCursorName(P, name);
    if (!self.alive()) return false;
    if (named) {
        static QHash<QString, QCursor> cursors;
        auto it = cursors.find(name);
        if (it == cursors.end()) {
            QImage image(QStringLiteral(":/treeview/%1.png").arg(name));
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
            }
            it = cursors.insert(name, QCursor(QPixmap::fromImage(image), 16, 16));
        }
        cursor = *it;
    }
    if (FHeaderBar) FHeaderBar->setCursor(cursor);
    return true;
}

void TBaseLazyTree::PlaceHeaderBar() {
    PlaceVerticalBar();
    const bool visible = FHeader->Options().Contains(hoVisible);
    if (!visible) {
        if (FHeaderBar) FHeaderBar->hide();
        return;
    }
    if (!FHeaderBar) FHeaderBar = new TLTHeaderBar(this);
    const QRect v = viewport()->geometry();
    FHeaderBar->setGeometry(v.x(), v.y() - FHeader->Height(), v.width(), FHeader->Height());
    FHeaderBar->show();
    FHeaderBar->update();
}

void TBaseLazyTree::PlaceVerticalBar() {
    QWidget* box = verticalScrollBar()->parentWidget();
    if (!box || box == this) return;
    // Any place other than the one given here last is the one Qt laid out.
    if (box->geometry() != FVerticalBarPlaced) FVerticalBarLaidOut = box->geometry();
    QRect place = FVerticalBarLaidOut;
    const int header = FHeader->Options().Contains(hoVisible) ? FHeader->Height() : 0;
    place.setTop(place.top() + std::clamp(header, 0, std::max(place.height(), 0)));
    FVerticalBarPlaced = place;
    // Placing it comes back here through the box's move and resize, which then finds it in place.
    if (box->geometry() != place) box->setGeometry(place);
}

QWidget* TBaseLazyTree::HeaderBar() const { return FHeaderBar; }

int TBaseLazyTree::GetMaxColumnWidth(TColumnIndex Column, bool UseSmartColumnWidth) {
    const bool main = Column == MainColumn();
    const auto paint = TreeOptions().PaintOptions();
    const auto misc = TreeOptions().MiscOptions();
    // The walk holds the row it measures and goes on from it: the handlers it asks may delete no node.
    // They may free the tree: the walk ends there, and the caller, which watches the tree, goes no further.
    const plat::TWatch self(this);
    // The rows in view only, or every visible row; rows measured on the way to them run handlers.
    PLazyNode node = UseSmartColumnWidth ? TopNode() : GetFirstVisible(nullptr, true);
    if (!self.alive()) return 0;
    PLazyNode last = UseSmartColumnWidth ? BottomNode() : nullptr;
    if (!self.alive()) return 0;
    const int margin = int(Margin());
    int result = 0;
    bool withImage = false;
    TUpdateCountGuard lock(FDeletionLock, this);
    while (node) {
        int offset = margin;
        if (main) {
            if (paint.Contains(TLTPaintOption::toFixedIndent))
                offset += int(Indent());
            else
                offset += int((GetNodeLevel(node) + (paint.Contains(TLTPaintOption::toShowRoot) ? 1 : 0)) * Indent());
            if (misc.Contains(TLTMiscOption::toCheckSupport) && node->CheckType != TCheckType::ctNone && CheckImages())
                offset += CheckImages()->Width() + 2;
        }
        bool ghosted = false;
        int imageIndex = -1;
        const plat::TImageList* images = DoGetImageIndex(node, TLTImageKind::ikNormal, Column, ghosted, imageIndex);
        if (!self.alive()) return 0;
        if (images && imageIndex >= 0) withImage = true;
        if (withImage && Images()) offset += Images()->Width() + 2;
        imageIndex = -1;
        const plat::TImageList* state = DoGetImageIndex(node, TLTImageKind::ikState, Column, ghosted, imageIndex);
        if (!self.alive()) return 0;
        if (state && imageIndex >= 0) offset += state->Width() + 2;
        const QPoint contentMargin = DoGetCellContentMargin(node, Column, TLTCellContentMarginType::ccmtAllSides);
        if (!self.alive()) return 0;
        const int nodeWidth = DoGetNodeWidth(node, Column);
        if (!self.alive()) return 0;
        const int extraWidth = DoGetNodeExtraWidth(node, Column);
        if (!self.alive()) return 0;
        const int width = offset + nodeWidth + extraWidth + contentMargin.x();
        result = std::max(result, width);
        if (node == last) break;
        node = GetNextVisible(node, true);
        if (!self.alive()) return 0;
    }
    if (paint.Contains(TLTPaintOption::toShowVertGridLines)) ++result;
    return result;
}
