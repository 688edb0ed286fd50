// Scrolling of the tree control: offsets, ranges, the scroll bars, the wheel, bringing nodes into
// view, node rectangles and the automatic scrolling near the edges.
#include <QApplication>
#include "platform/CallOut.h"
#include <QCursor>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "platform/Guard.h"
#include "treeview/LazyTrees.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using plat::TRect;

namespace {

// Sets a flag for a scope and clears it again, also when an exception passes.
struct FlagScope {
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    bool& flag_;
};

bool Has(TLTPaintOptions o, TLTPaintOption v) {
    return o.Contains(v);
}

// The top of a shown node's row in client coordinates: the rows above it summed from the nearest
// position cache entry. A tree can be taller than an int, so this is what scrolling measures. False
// when a handler the measuring of the rows reached (their initialisation, the measure handler) freed
// the tree.
[[nodiscard]] bool RowTopInClient(TBaseLazyTree& Tree, PLazyNode Node, int64_t& Top) {
    const plat::TWatch tree(&Tree);
    int64_t top = 0;
    PLazyNode start = Tree.TreeStates().Contains(tsUseCache) ? Tree.FindInPositionCache(Node, top) : nullptr;
    if (!start) {
        top = 0;
        start = Tree.GetFirstVisibleNoInit(nullptr, true, false);
        if (!tree.alive()) return false;
    }
    for (PLazyNode n = start; n && n != Node;) {
        ++lazytree::tRowTopSteps;
        uint32_t height = 0;
        if (!Tree.MeasureNodeHeight(n, height)) return false;
        top += height;
        n = Tree.GetNextVisibleNoInit(n, true);
        if (!tree.alive()) return false;
    }
    Top = top + Tree.OffsetY();
    return true;
}

// A page sideways: the client less the fixed columns, which stay put while the rest scrolls. Fixed
// columns as wide as the client still leave a line's step, so a page never stands or goes back.
int HorizontalPage(TBaseLazyTree& Tree, int ClientWidth) {
    const int fixed = Tree.Header().UseColumns() ? Tree.Header().Columns().GetVisibleFixedWidth() : 0;
    return std::max(ClientWidth - fixed, int(Tree.ScrollBarOptions().HorizontalIncrement()));
}

// The empty rectangle is the display rectangle of a node that is not shown.
bool IsShown(const TRect& r) {
    return r.Left != 0 || r.Top != 0 || r.Right != 0 || r.Bottom != 0;
}

}  // namespace

// ---- Scroll bar options ----

void TScrollBarOptions::SetAlwaysVisible(bool Value) {
    (void)ChangeAlwaysVisible(Value);
}

void TScrollBarOptions::SetScrollBars(TLTScrollBars Value) {
    (void)ChangeScrollBars(Value);
}

// The window built again runs the tree's handlers, which may free the tree and these options with it.
bool TScrollBarOptions::ChangeAlwaysVisible(bool Value) {
    if (Value == FAlwaysVisible) return true;
    FAlwaysVisible = Value;
    return !FOwner || FOwner->CreateWnd();
}

bool TScrollBarOptions::ChangeScrollBars(TLTScrollBars Value) {
    if (Value == FScrollBars) return true;
    FScrollBars = Value;
    return !FOwner || FOwner->CreateWnd();
}

bool TScrollBarOptions::Assign(const TScrollBarOptions& Source) {
    if (!ChangeAlwaysVisible(Source.FAlwaysVisible) || !ChangeScrollBars(Source.FScrollBars)) return false;
    SetScrollBarStyle(Source.FScrollBarStyle);
    SetHorizontalIncrement(Source.FIncrementX);
    SetVerticalIncrement(Source.FIncrementY);
    return true;
}

// ---- Ranges ----

void TBaseLazyTree::UpdateVerticalRange() {
    FRangeY = RangeY();
}

void TBaseLazyTree::UpdateHorizontalRange() {
    // With columns the range is their total width; without, it follows the rows in view, and a
    // hidden window has none in view and measures when it is shown. Inside an update nothing is
    // painted and every change moves the rows in view: the outermost EndUpdate measures them once
    // (finding the top row walks from the first row while the position cache is being rebuilt).
    if (FHeader->UseColumns())
        FRangeX = FHeader->Columns().TotalWidth();
    else if (isVisible() && !FStates.Contains(tsUpdating)) {
        // The rows' handlers may free the tree: its range then goes with it.
        const plat::TWatch self(this);
        const int64_t right = WidestRowRight();
        if (!self.alive()) return;
        FRangeX = right;
    }
}

void TBaseLazyTree::UpdateRanges() {
    UpdateVerticalRange();
    UpdateHorizontalRange();
}

int64_t TBaseLazyTree::WidestRowRight() {
    // Finding the top row measures the rows above it, whose handler may free the tree: the answer
    // is then read by nobody.
    const plat::TWatch self(this);
    PLazyNode node = TopNode();
    if (!self.alive()) return 0;
    if (!node) return FMargin;
    const auto paint = TreeOptions().PaintOptions();
    const bool checks = TreeOptions().MiscOptions().Contains(TLTMiscOption::toCheckSupport) && FCheckImages;
    // With a fixed indent every row is indented as one level, as it is painted.
    const bool fixed = Has(paint, TLTPaintOption::toFixedIndent);
    // Each row's level from the row's before it (rows x depth climbed otherwise): the next row is
    // mostly a child of the row, or a later sibling of it or of an ancestor a few levels up; the
    // line builder, made when first needed, places any other from the rows before it.
    std::optional<TLineImageBuilder> far;
    auto levelAfter = [&](PLazyNode row, int64_t level, PLazyNode next) -> int64_t {
        if (next->Parent == row) return level + 1;
        PLazyNode a = row;
        for (int k = 0; k < 8 && a != FRoot; ++k, a = a->Parent, --level)
            if (a->Parent == next->Parent) return level;
        if (!far) far.emplace(*this);
        far->Build(next);
        return far->Level();
    };
    int64_t level = GetNodeLevel(node);
    int64_t indent = (fixed ? 1 : Has(paint, TLTPaintOption::toShowRoot) ? level + 1 : level) * int64_t(FIndent);
    if (FStateImages) indent += FStateImages->Width() + 2;
    if (FImages) indent += FImages->Width() + 2;
    int64_t widest = 0;
    int nodeTop = 0;
    GetNodeAt(0, 0, true, nodeTop);
    if (!self.alive()) return 0;
    int64_t bottom = nodeTop;
    const int64_t limit = height();
    // The walk holds the row it measures and goes on from it: the handlers it asks may delete no node.
    TUpdateCountGuard lock(FDeletionLock, this);
    // They may free the tree itself: the walk then ends, its answer read by nobody.
    while (node) {
        if (!node->States.Contains(vsInitialized) && !InitNode(node)) return 0;
        int64_t extra = 0;
        if (checks && node->CheckType != TCheckType::ctNone) extra = FCheckImages->Width() + 2;
        const int64_t width = DoGetNodeWidth(node, NoColumn);
        if (!self.alive()) return 0;
        const int64_t right = indent + extra + width + DoGetNodeExtraWidth(node, NoColumn);
        if (!self.alive()) return 0;
        widest = std::max(widest, right);
        bottom += NodeHeight(node);
        if (!self.alive()) return 0;
        if (bottom > limit) break;
        PLazyNode next = GetNextVisible(node, true);
        if (!self.alive()) return 0;
        if (next && !fixed) {
            const int64_t nextLevel = levelAfter(node, level, next);
            indent += (nextLevel - level) * int64_t(FIndent);
            level = nextLevel;
        }
        node = next;
    }
    return widest + FMargin;
}

// ---- Scroll bars ----

bool TBaseLazyTree::DoShowScrollBar(TScrollBarKind Bar, bool Show) {
    const Qt::ScrollBarPolicy policy = Show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    {
        // Qt resizes the client area from inside the change and goes on with the tree after it: the
        // resize's handlers (which may free the tree) wait until the change returned.
        const bool outer = !FDeferResize;
        FDeferResize = true;
        if (Bar == TScrollBarKind::sbVertical) {
            if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
        } else if (horizontalScrollBarPolicy() != policy) {
            setHorizontalScrollBarPolicy(policy);
        }
        if (outer) {
            FDeferResize = false;
            if (std::exchange(FResizePending, false) && !ApplyResize()) return false;
        }
    }
    return plat::callOut(this, OnShowScrollBar, this, Bar, Show);
}

// Qt's maximum is the range less the page; ranges beyond an int are scaled down.
bool TBaseLazyTree::ApplyBar(QScrollBar* Bar, bool Vertical, bool Show, bool Enabled, int64_t Range, int Page,
                             int64_t Position) {
    const int64_t maximum = std::max<int64_t>(Range - Page, 0);
    int64_t& scale = Vertical ? FScrollScaleY : FScrollScaleX;
    scale = maximum > INT_MAX / 2 ? maximum / (INT_MAX / 2) + 1 : 1;
    FSettingBars = true;
    // Cleared only on a tree that is still there: the bar's handler may free it.
    auto settled = plat::onExitAlive(this, [this] { FSettingBars = false; });
    Bar->setRange(0, int(maximum / scale));
    Bar->setPageStep(std::max(int(std::min<int64_t>(Page / scale, INT_MAX)), 1));
    Bar->setSingleStep(std::max(int((Vertical ? FScrollBarOptions.VerticalIncrement()
                                              : FScrollBarOptions.HorizontalIncrement()) /
                                    scale),
                                1));
    Bar->setValue(int(std::clamp<int64_t>(Position, 0, maximum) / scale));
    Bar->setEnabled(Enabled);
    return DoShowScrollBar(Vertical ? TScrollBarKind::sbVertical : TScrollBarKind::sbHorizontal, Show);
}

bool TBaseLazyTree::UpdateScrollBars(bool DoRepaint) {
    if (!HasWindow()) return true;
    // The rows changed (every change of their extent ends here): an open editor goes with its cell.
    // The bars' handlers may free the tree: nothing more is done then.
    const plat::TWatch self(this);
    if (!UpdateVerticalScrollBar(DoRepaint)) return false;
    UpdateHorizontalScrollBar(DoRepaint);
    if (!self.alive()) return false;
    return FollowEdit();
}

bool TBaseLazyTree::UpdateVerticalScrollBar(bool DoRepaint) {
    const plat::TWatch self(this);
    UpdateVerticalRange();
    if (!self.alive()) return false;
    if (FStates.Contains(tsUpdating) || !HasWindow()) return true;
    QScrollBar* bar = verticalScrollBar();
    const auto bars = FScrollBarOptions.ScrollBars();
    const int client = viewport()->height();
    if (bars == TLTScrollBars::ssNone || bars == TLTScrollBars::ssHorizontal) {
        if (!ApplyBar(bar, true, false, false, 0, 0, 0)) return false;
        return ScrollOffsetsTo(FOffsetX, FOffsetY, DefaultScrollUpdateFlags);
    }
    const bool scrolls = client < FRangeY;
    if (scrolls || FScrollBarOptions.AlwaysVisible()) {
        if (!ApplyBar(bar, true, true, scrolls, scrolls ? FRangeY : 0, client, -FOffsetY)) return false;
    } else if (!ApplyBar(bar, true, false, false, 0, 0, 0)) {
        return false;
    }
    if (DoRepaint) bar->update();
    // The position the bar kept after clamping is the offset. A bar scaled down for a tall range
    // holds it coarser than a pixel, so the clamping is done here on the pixel.
    const int64_t maximum = scrolls ? std::max<int64_t>(FRangeY - client, 0) : 0;
    return ScrollOffsetsTo(FOffsetX, -std::clamp<int64_t>(-FOffsetY, 0, maximum), DefaultScrollUpdateFlags);
}

bool TBaseLazyTree::UpdateHorizontalScrollBar(bool DoRepaint) {
    const plat::TWatch self(this);
    UpdateHorizontalRange();
    if (!self.alive()) return false;
    if (FStates.Contains(tsUpdating) || !HasWindow()) return true;
    const bool rtl = UseRightToLeftReading();
    const int client = viewport()->width();
    FEffectiveOffsetX = rtl ? FRangeX + FOffsetX - client : -FOffsetX;
    QScrollBar* bar = horizontalScrollBar();
    const auto bars = FScrollBarOptions.ScrollBars();
    if (bars == TLTScrollBars::ssHorizontal || bars == TLTScrollBars::ssBoth) {
        const bool scrolls = client < FRangeX;
        if (scrolls || FScrollBarOptions.AlwaysVisible()) {
            // Qt mirrors the bar of a right-to-left tree: its value counts from the side the rows
            // start at, as the offset does, and the thumb sits on the side shown.
            if (!ApplyBar(bar, false, true, scrolls, scrolls ? FRangeX : 0, client, -FOffsetX)) return false;
        } else if (!ApplyBar(bar, false, false, false, 0, 0, 0)) {
            return false;
        }
        if (DoRepaint) bar->update();
        const int64_t maximum = scrolls ? std::max<int64_t>(FRangeX - client, 0) : 0;
        FEffectiveOffsetX = std::clamp<int64_t>(FEffectiveOffsetX, 0, maximum);
        const int64_t x = rtl ? client + FEffectiveOffsetX - FRangeX : -FEffectiveOffsetX;
        return ScrollOffsetsTo(x, FOffsetY, DefaultScrollUpdateFlags);
    }
    if (!ApplyBar(bar, false, false, false, 0, 0, 0)) return false;
    return ScrollOffsetsTo(FOffsetX, FOffsetY, DefaultScrollUpdateFlags);
}

// ---- Offsets ----

bool TBaseLazyTree::ScrollOffsetsTo(int64_t X, int64_t Y, TScrollUpdateOptions Options, bool* Moved,
                                    const QRect* ClipRect) {
    if (Moved) *Moved = false;
    const int clientW = viewport()->width(), clientH = viewport()->height();
    X = std::min<int64_t>(std::max<int64_t>(X, clientW - FRangeX), 0);
    Y = std::min<int64_t>(std::max<int64_t>(Y, clientH - FRangeY), 0);
    const bool rtl = UseRightToLeftReading();
    int64_t deltaX = X - FOffsetX;
    if (rtl) deltaX = -deltaX;
    const int64_t deltaY = Y - FOffsetY;
    if (deltaX == 0 && deltaY == 0) return true;
    if (Moved) *Moved = true;
    FOffsetX = X;
    FOffsetY = Y;
    FEffectiveOffsetX = rtl ? std::max<int64_t>(FRangeX + FOffsetX - clientW, 0) : -FOffsetX;
    // The bars', hot node's and scroll's handlers below may free the tree: nothing more is done then.
    const plat::TWatch self(this);
    CancelHint();
    if (!self.alive()) return false;
    if (FUpdateCount == 0 && HasWindow()) {
        if (Options.Contains(TScrollUpdateOption::suoScrollClientArea) && !FStates.Contains(tsToggling)) {
            const bool background = TreeOptions().PaintOptions().Contains(TLTPaintOption::toShowBackground) &&
                                    !FBackground.isNull();
            // A move of a screen or more is a repaint; the viewport moves its children along. Fixed
            // columns stay put while the rest moves sideways, so such a move repaints as well.
            const bool fixedColumns = deltaX != 0 && FHeader->UseColumns() &&
                                      FHeader->Columns().GetVisibleFixedWidth() > 0;
            if (background || fixedColumns || std::abs(deltaX) >= clientW || std::abs(deltaY) >= clientH) {
                FAheadPicture->Update();
            } else {
                const int dx = int(UseRightToLeftReading() ? -deltaX : deltaX);
                if (ClipRect)
                    viewport()->scroll(dx, int(deltaY), *ClipRect);
                else
                    viewport()->scroll(dx, int(deltaY));
            }
        }
        // The header scrolls with the columns.
        if (deltaX != 0 && Options.Contains(TScrollUpdateOption::suoRepaintHeader)) InvalidateHeader();
        if (Options.Contains(TScrollUpdateOption::suoUpdateNCArea)) {
            const bool repaintBars = Options.Contains(TScrollUpdateOption::suoRepaintScrollBars);
            const auto horizontal = [&] { return plat::runOut(self, [&] { UpdateHorizontalScrollBar(repaintBars); }); };
            if (deltaX != 0 && !FStates.Contains(tsSizing) && !horizontal()) return false;
            if (deltaY != 0 && !FStates.Contains(tsSizing) && !FStates.Contains(tsThumbTracking)) {
                if (!UpdateVerticalScrollBar(repaintBars)) return false;
                if (!FStates.Contains(tsDrawSelecting) && !horizontal()) return false;
            }
        }
    }
    // The rows moved under a resting cursor: the hot node is the one now under it.
    if (HasWindow() && viewport()->underMouse()) {
        const QPoint cursor = CursorPos();
        if (viewport()->rect().contains(cursor) &&
            !plat::runOut(self, [&] { UpdateHotTrack(cursor.x(), cursor.y()); }))
            return false;
    }
    // The viewport moves its children only with the pixels it scrolls: a repaint (a page or more,
    // a background picture, fixed columns) leaves the editor where it was, over another row.
    if (IsEditing() && !plat::runOut(self, [&] { UpdateEditBounds(); })) return false;
    return plat::runOut(self, [&] { DoScroll(deltaX, deltaY); });
}

void TBaseLazyTree::DoScroll(int64_t DeltaX, int64_t DeltaY) {
    if (!plat::callOut(this, OnScroll, this, DeltaX, DeltaY)) return;
}

// The pixels from the rows' start a bar position stands for. A bar scaled down for a long range holds
// the position coarser than a pixel: its end is the last page exactly.
static int64_t BarPixels(const QScrollBar& Bar, int Position, int64_t Scale, int64_t Range, int Client) {
    if (Position >= Bar.maximum() && Bar.maximum() > 0) return std::max<int64_t>(Range - Client, 0);
    return int64_t(Position) * Scale;
}

// The bar moved (a click, a drag, a key on the bar): the table of scroll actions decides the offset.
// The bar's own code goes on with the bar after telling of the action, and the offset's handlers
// (the scroll's, the state's) may free the tree with its bars: the offset is taken once the bar's
// event is over.
void TBaseLazyTree::ScrollBarAction(QScrollBar* Bar, bool Vertical, int Action) {
    const int client = Vertical ? viewport()->height() : viewport()->width();
    const int page = Vertical ? client : HorizontalPage(*this, client);
    const int inc = Vertical ? FScrollBarOptions.VerticalIncrement() : FScrollBarOptions.HorizontalIncrement();
    const int64_t offset = Vertical ? FOffsetY : FOffsetX;
    int64_t target = offset;
    bool thumbHeld = false;
    switch (QAbstractSlider::SliderAction(Action)) {
        // The bar counts from the side the rows start at in either reading direction (Qt mirrors a
        // right-to-left bar, its arrows and keys): a step towards the start raises the offset.
        case QAbstractSlider::SliderSingleStepSub: target = offset + inc; break;
        case QAbstractSlider::SliderSingleStepAdd: target = offset - inc; break;
        case QAbstractSlider::SliderPageStepSub: target = offset + page; break;
        case QAbstractSlider::SliderPageStepAdd: target = offset - page; break;
        case QAbstractSlider::SliderToMinimum: target = 0; break;
        case QAbstractSlider::SliderToMaximum:
            target = Vertical ? -TotalHeightOf(FRoot) : -FRangeX;
            break;
        case QAbstractSlider::SliderMove: {
            // Only a held thumb tracks: its release ends the tracking. A wheel notch over the bar
            // moves it once, and no release would come to end it.
            thumbHeld = Bar->isSliderDown();
            target = -BarPixels(*Bar, Bar->sliderPosition(), Vertical ? FScrollScaleY : FScrollScaleX,
                                Vertical ? FRangeY : FRangeX, client);
            break;
        }
        default: return;
    }
    FBarReports.Tell([this, bar = QPointer<QScrollBar>(Bar), Vertical, target, thumbHeld] {
        if (thumbHeld && !DoStateChange({tsThumbTracking})) return;
        if (!ScrollOffsetsTo(Vertical ? FOffsetX : target, Vertical ? target : FOffsetY, DefaultScrollUpdateFlags) ||
            !bar)
            return;
        // The bar follows the offset the tree took.
        FlagScope settingBars(FSettingBars);
        bar->setValue(int((Vertical ? -FOffsetY : -FOffsetX) / (Vertical ? FScrollScaleY : FScrollScaleX)));
    });
}

void TBaseLazyTree::scrollContentsBy(int, int) {
    if (FSettingBars) return;
    // A value set from outside (a test, the accessibility layer, the bar's own steps): followed once
    // the bar's code is over, for the scroll's handlers may free the tree and its bars.
    FBarReports.Tell([this] {
        QScrollBar& vertical = *verticalScrollBar();
        QScrollBar& horizontal = *horizontalScrollBar();
        // A bar that already stands for the offset (a scroll step taken meanwhile set it) moves nothing:
        // a bar scaled down for a long range holds the offset coarser than a pixel.
        const int64_t y = vertical.value() == int(-FOffsetY / FScrollScaleY)
                              ? FOffsetY
                              : -BarPixels(vertical, vertical.value(), FScrollScaleY, FRangeY, viewport()->height());
        const int64_t x = horizontal.value() == int(-FOffsetX / FScrollScaleX)
                              ? FOffsetX
                              : -BarPixels(horizontal, horizontal.value(), FScrollScaleX, FRangeX, viewport()->width());
        (void)ScrollOffsetsTo(x, y, DefaultScrollUpdateFlags);
    });
}

// ---- Wheel ----

void TBaseLazyTree::wheelEvent(QWheelEvent* event) {
    plat::guarded([&] {
        // The end of panning tells the state handler, which may free the tree.
        if (!plat::runOut(this, [&] { StopWheelPanning(); })) return;
        const QPoint delta = event->angleDelta();
        // A tilted wheel or a sideways swipe on a touch pad brings only an x delta: it scrolls sideways.
        const bool sideways = delta.y() == 0;
        const int wheelDelta = sideways ? delta.x() : delta.y();
        if (wheelDelta == 0) return;
        event->accept();
        const int64_t lines = QApplication::wheelScrollLines();
        const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        const int clientH = viewport()->height(), clientW = viewport()->width();
        // A notch (120) moves a page or the lines; a piece of a notch moves its share, and the part of
        // a pixel it leaves goes with the next piece.
        const auto pixels = [&](int64_t& rest, int64_t perNotch) {
            rest += perNotch * wheelDelta;
            const int64_t whole = rest / 120;
            rest -= whole * 120;
            return whole;
        };
        if (clientH < FRangeY && !shift && !sideways) {
            SetOffsetY(FOffsetY + pixels(FWheelRestY, ctrl ? clientH : lines * int64_t(FDefaultNodeHeight)));
        } else {
            // A line sideways is the one Ctrl+Left/Right moves: an average column where there are columns.
            int64_t d = pixels(FWheelRestX, ctrl ? HorizontalPage(*this, clientW) : HorizontalKeyStep() * lines);
            if (UseRightToLeftReading()) d = -d;
            SetOffsetX(FOffsetX + d);
        }
    });
}

// ---- Bringing into view ----

namespace {

// Expands the collapsed parents of a node. Their expand handlers may delete the node (a child of the
// one expanded) or free the tree: false then, and there is nothing to show.
[[nodiscard]] bool ExpandParentsOf(TBaseLazyTree& Tree, PLazyNode Node) {
    TNodeWatch watch(Tree, Node);
    // A toggle's handlers may free the tree itself: then there is nothing to show.
    const plat::TWatch tree(&Tree);
    for (PLazyNode p = Node->Parent; Node && p != Tree.RootNode(); p = p->Parent) {
        if (p->States.Contains(vsExpanded)) continue;
        // The walk steps on from the parent just expanded: it must still stand.
        TNodeWatch toggled(Tree, p);
        if (!plat::runOut(tree, [&] { Tree.ToggleNode(p); }) || !p) return false;
    }
    return Node != nullptr;
}

// The top of a node's row in client coordinates (and its height), its parents expanded first.
// False when a handler reached (a parent's expand handler, the rows' measuring) freed the tree;
// `Node` comes back null when it was deleted on the way or its row is not shown.
[[nodiscard]] bool ShownRowOf(TBaseLazyTree& Tree, PLazyNode& Node, int64_t& Top, uint32_t* Height) {
    const plat::TWatch self(&Tree);
    if (!ExpandParentsOf(Tree, Node)) {
        Node = nullptr;
        return self.alive();
    }
    const TNodeWatch watch(Tree, Node);
    const TRect r = Tree.GetDisplayRect(Node, NoColumn, false);
    if (!self.alive()) return false;
    if (Node && !IsShown(r)) Node = nullptr;
    if (!Node) return true;
    if (!RowTopInClient(Tree, Node, Top)) return false;
    if (!Node || !Height) return true;
    return Tree.MeasureNodeHeight(Node, *Height);
}

}  // namespace

bool TBaseLazyTree::ScrollIntoView(PLazyNode Node, bool Center, bool Horizontally) {
    if (!Node || Node == FRoot || !HasWindow()) return false;
    const plat::TWatch alive(this);
    if (!ExpandParentsOf(*this, Node) || !alive.alive()) return false;
    const bool textOnly = !TreeOptions().MiscOptions().Contains(TLTMiscOption::toGridExtensions);
    int64_t top = 0, bottom = 0;
    {
        // The node is held until its span is known; the span's handlers may free the tree.
        TUpdateCountGuard lock(FDeletionLock, this);
        const TRect r = GetDisplayRect(Node, NoColumn, textOnly);
        if (!alive.alive()) return false;
        // Rows far from the view lie beyond what the rectangle holds: the span is measured wide.
        if (IsShown(r)) {
            uint32_t height = 0;
            if (!RowTopInClient(*this, Node, top) || !MeasureNodeHeight(Node, height)) return false;
            bottom = top + height;
        }
    }
    const int clientH = viewport()->height();
    bool result = false;
    // The scroll's handlers (the bars', the scroll's) may free the tree: the step ends there.
    auto scrollTo = [&](int64_t Y) {
        return ScrollOffsetsTo(FOffsetX, Y, DefaultScrollUpdateFlags);
    };
    if (top < 0) {
        result = true;
        if (!scrollTo(FOffsetY - top + (Center ? clientH / 2 : 0))) return result;
    } else if (bottom > clientH || Center) {
        const auto bars = FScrollBarOptions.ScrollBars();
        const bool horzBars = bars == TLTScrollBars::ssHorizontal || bars == TLTScrollBars::ssBoth;
        const bool horzBar = horzBars && (FScrollBarOptions.AlwaysVisible() || viewport()->width() < FRangeX);
        result = true;
        if (!scrollTo(FOffsetY + (Center ? clientH / 2 : clientH) - bottom)) return result;
        // The rows now in view may be wider than the client: the horizontal bar that appears covers
        // the bottom of the client. A tree without that bar keeps its whole height.
        if (horzBars && !horzBar && viewport()->width() < FRangeX &&
            !scrollTo(FOffsetY - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)))
            return result;
    }
    if (Horizontally) {
        bool shown = false;
        if (!ColumnIntoView(FFocusedColumn, Center, shown)) return result;
        result = shown || result;
    }
    return result;
}

bool TBaseLazyTree::ScrollIntoView(TColumnIndex Column, bool Center) {
    bool valid = false;
    if (!ColumnIntoView(Column, Center, valid)) return false;
    return valid;
}

bool TBaseLazyTree::ColumnIntoView(TColumnIndex Column, bool Center, bool& Valid) {
    Valid = false;
    TLazyTreeColumns& columns = FHeader->Columns();
    if (!FHeader->UseColumns() || !columns.IsValidColumn(Column)) return true;
    Valid = true;
    const TLazyTreeColumn& c = columns[Column];
    const int clientW = viewport()->width();
    const int fixedWidth = columns.GetVisibleFixedWidth();
    // Fixed columns keep their place; the others move with the offset.
    const int64_t left = c.Left();
    const int64_t effective = FEffectiveOffsetX;
    int64_t target = effective;
    if (Center) {
        target = left + effective + c.Width() / 2 - fixedWidth / 2 - clientW / 2;
    } else {
        if (c.Options().Contains(TLTColumnOption::coFixed)) return true;
        if (left + c.Width() > clientW)
            target = left + c.Width() + effective - clientW;
        else if (left < fixedWidth)
            target = effective + left - fixedWidth;
    }
    if (target == effective) return true;
    const int64_t x = UseRightToLeftReading() ? clientW + target - FRangeX : -target;
    return ScrollOffsetsTo(x, FOffsetY, DefaultScrollUpdateFlags);
}

TRect TBaseLazyTree::GetDisplayRect(PLazyNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped,
                                    bool ApplyCellContentMargin) {
    lazytree::Assert(Node != nullptr, "Node must not be nil.");
    lazytree::Assert(Node != FRoot, "Node must not be the hidden root node.");
    // The initialisation's and every handler's below may free the tree: no rectangle then.
    const plat::TWatch self(this);
    if (!Node->States.Contains(vsInitialized) && !InitNode(Node)) return {};
    // The rows above are measured, and initialised with variable heights: one initialised expanded
    // runs the expand handlers, which may not delete the node held here; nor may the image, text
    // and content-margin handlers below.
    TUpdateCountGuard lock(FDeletionLock, this);
    TRect r{};
    if (!IsEffectivelyVisible(Node)) return r;
    const auto paint = TreeOptions().PaintOptions();
    int64_t indent = 0;
    if (!Has(paint, TLTPaintOption::toFixedIndent)) {
        for (PLazyNode p = Node->Parent; p != FRoot; p = p->Parent) {
            // A filtered ancestor gives up only its own row: its expanded children are shown.
            if (!p->States.Contains(vsVisible) || !p->States.Contains(vsExpanded)) return r;
            indent += FIndent;
        }
    } else if (!FullyVisible(Node)) {
        return r;
    }
    const int clientW = viewport()->width();
    // A row beyond what the rectangle holds stays beyond the client area on its side.
    int64_t top = 0;
    if (!RowTopInClient(*this, Node, top)) return {};
    const int64_t y = std::clamp<int64_t>(top, INT_MIN / 2, INT_MAX / 2);
    // Measuring the row may free the tree (its measure handler): no rectangle then.
    uint32_t height = 0;
    if (!MeasureNodeHeight(Node, height)) return {};
    r = TRect{0, int(y), int(std::max<int64_t>(clientW, FRangeX)), int(y + height)};
    // A real column gives the cell's bounds (already scrolled); the whole row scrolls otherwise.
    const bool inColumn = FHeader->UseColumns() && FHeader->Columns().IsValidColumn(Column);
    const bool isMain = !inColumn || Column == MainColumn();
    if (inColumn) {
        int left = 0, right = 0;
        FHeader->Columns().GetColumnBounds(Column, left, right);
        r.Left = left;
        r.Right = right - 1;
    } else {
        r.Left -= int(FEffectiveOffsetX);
        r.Right -= int(FEffectiveOffsetX);
    }
    if (!TextOnly) return r;
    int64_t offset = FMargin + (isMain ? indent : 0);
    // A fixed indent paints every row one level in, shown root or not.
    if (isMain && (Has(paint, TLTPaintOption::toShowRoot) || Has(paint, TLTPaintOption::toFixedIndent)))
        offset += FIndent;
    if (isMain && TreeOptions().MiscOptions().Contains(TLTMiscOption::toCheckSupport) && FCheckImages &&
        Node->CheckType != TCheckType::ctNone)
        offset += FCheckImages->Width() + 2;
    bool ghosted = false;
    int index = -1;
    // The image handlers may free the tree: nothing is left to measure then.
    if (FStateImages) {
        const plat::TImageList* list = DoGetImageIndex(Node, TLTImageKind::ikState, Column, ghosted, index);
        if (!self.alive()) return {};
        if (index >= 0) offset += (list ? list : FStateImages)->Width() + 2;
    }
    if (FImages) {
        index = -1;
        const TLTImageKind kind = Selected(Node) ? TLTImageKind::ikSelected : TLTImageKind::ikNormal;
        const plat::TImageList* list = DoGetImageIndex(Node, kind, Column, ghosted, index);
        if (!self.alive()) return {};
        if (index >= 0) offset += (list ? list : FImages)->Width() + 2;
    }
    TAlignment alignment = inColumn ? FHeader->Columns()[Column].Alignment() : FAlignment;
    const bool rightToLeft =
        inColumn ? FHeader->Columns()[Column].UseRightToLeftReading() : UseRightToLeftReading();
    if (rightToLeft) {
        r.Right -= int(offset);
        if (alignment == TAlignment::taLeftJustify)
            alignment = TAlignment::taRightJustify;
        else if (alignment == TAlignment::taRightJustify)
            alignment = TAlignment::taLeftJustify;
    } else {
        r.Left += int(offset);
    }
    // The width's text handlers and the margin's paint handler may free the tree: nothing is left
    // to measure then.
    const int textWidth = DoGetNodeWidth(Node, Column);
    if (!self.alive()) return {};
    if (ApplyCellContentMargin && OnBeforeCellPaint) {
        TRect content = r;
        if (!plat::runOut(this, [&] {
                DoBeforeCellPaint(&Canvas(), Node, Column, TLTCellPaintMode::cpmGetContentMargin, r, content);
            }))
            return {};
        r = content;
    }
    if (Unclipped) {
        if (textWidth > r.Width() - 1)
            alignment = rightToLeft ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
        const int textHeight = std::min<int>(Canvas().TextHeight(QStringLiteral("Tg")), int(height));
        if (r.Height() < textHeight) {
            const int grow = (textHeight - r.Height() + 1) / 2;
            r.Top -= grow;
            r.Bottom += grow;
        }
        switch (alignment) {
            case TAlignment::taLeftJustify: r.Right = r.Left + textWidth - 1; break;
            case TAlignment::taRightJustify: r.Left = r.Right - textWidth; break;
            case TAlignment::taCenter:
                r.Left = (r.Left + r.Right - textWidth) / 2;
                r.Right = r.Left + textWidth;
                break;
        }
    } else if (textWidth < r.Width()) {
        switch (alignment) {
            case TAlignment::taLeftJustify: r.Right = r.Left + textWidth; break;
            case TAlignment::taRightJustify: r.Left = r.Right - textWidth; break;
            case TAlignment::taCenter:
                r.Left = (r.Left + r.Right - textWidth) / 2;
                r.Right = r.Left + textWidth;
                break;
        }
    }
    return r;
}

PLazyNode TBaseLazyTree::TopNode() {
    int top = 0;
    return GetNodeAt(0, 0, true, top);
}

void TBaseLazyTree::SetTopNode(PLazyNode Node) {
    (void)NodeToTop(Node);
}

bool TBaseLazyTree::NodeToTop(PLazyNode Node) {
    if (!Node || Node == FRoot) return true;
    int64_t top = 0;
    if (!ShownRowOf(*this, Node, top, nullptr)) return false;
    if (!Node) return true;
    return ScrollOffsetsTo(FOffsetX, FOffsetY - top, DefaultScrollUpdateFlags);
}

PLazyNode TBaseLazyTree::BottomNode() {
    int top = 0;
    return GetNodeAt(0, viewport()->height() - 1, true, top);
}

void TBaseLazyTree::SetBottomNode(PLazyNode Node) {
    (void)NodeToBottom(Node);
}

bool TBaseLazyTree::NodeToBottom(PLazyNode Node) {
    if (!Node || Node == FRoot) return true;
    int64_t top = 0;
    uint32_t height = 0;
    if (!ShownRowOf(*this, Node, top, &height)) return false;
    if (!Node) return true;
    // Only the offset and the bars move; the repaint follows.
    // The scroll's handlers may free the tree: no repaint of it then.
    if (!ScrollOffsetsTo(FOffsetX, FOffsetY + viewport()->height() - top - height,
                         {TScrollUpdateOption::suoRepaintScrollBars, TScrollUpdateOption::suoUpdateNCArea}))
        return false;
    FAheadPicture->Update();
    return true;
}

// ---- After a toggle ----

void TBaseLazyTree::AdjustScrollAfterToggle(PLazyNode Node, int64_t HeightDelta, bool Expanded) {
    const auto autoOptions = TreeOptions().AutoOptions();
    const bool childrenAbove = TreeOptions().PaintOptions().Contains(TLTPaintOption::toChildrenAbove);
    const bool autoScroll = autoOptions.Contains(TLTAutoOption::toAutoScrollOnExpand);
    const int clientH = viewport()->height();
    bool scrolled = false;
    // The rectangle's and the scroll's handlers may free the tree: the toggle's scroll then ends.
    const plat::TWatch self(this);
    if (Expanded && childrenAbove) {
        const TRect r = GetDisplayRect(Node, NoColumn, false);
        if (!self.alive()) return;
        const bool fits = TotalHeightOf(Node) <= clientH;
        const bool inside = r.Bottom > 0 && r.Top < clientH;
        const bool canScroll = FRangeY > clientH;
        if (!autoScroll || (fits && canScroll && r.Top >= HeightDelta && inside)) {
            if (!ScrollOffsetsTo(FOffsetX, FOffsetY - HeightDelta, DefaultScrollUpdateFlags, &scrolled)) return;
        } else if (fits && inside) {
            PLazyNode first = GetFirstVisible(Node, true);
            if (!self.alive() || !NodeToTop(first)) return;
            scrolled = true;
        } else {
            if (!NodeToBottom(Node)) return;
            scrolled = true;
        }
    } else if (Expanded && autoScroll) {
        if (TotalHeightOf(Node) <= clientH) {
            // Finding the last row initialises nodes, whose handler may free the tree.
            PLazyNode last = GetLastVisible(Node, true);
            if (!self.alive()) return;
            scrolled = ScrollIntoView(last, false, false);
            if (!self.alive()) return;
        } else {
            if (!NodeToTop(Node)) return;
            scrolled = true;
        }
    } else if (childrenAbove) {
        // The rows above the node grew (expanded) or shrank (collapsed, HeightDelta negative) by
        // HeightDelta: the offset moves with them so that the node stays where it was.
        if (!ScrollOffsetsTo(FOffsetX, FOffsetY - HeightDelta, DefaultScrollUpdateFlags, &scrolled)) return;
    }
    if (!self.alive()) return;
    if (scrolled)
        FAheadPicture->Update();
    else
        (void)InvalidateToBottom(Node);
}

// ---- Automatic scrolling ----

QPoint TBaseLazyTree::CursorPos() const {
    if (CursorPosSource) return CursorPosSource();
    return viewport()->mapFromGlobal(QCursor::pos());
}

bool TBaseLazyTree::AutoScrollAllowed() const {
    const bool panning = IsPanning();
    const bool allowed = panning || TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoScroll);
    const bool dropTarget = FDragManager && FDragManager->IsDropTargetNow();
    return allowed && (FStates.Contains(tsDrawSelPending) || FStates.Contains(tsDrawSelecting) || dropTarget ||
                       FStates.Contains(tsOLEDragging) || FStates.Contains(tsVCLDragging) || panning);
}

TScrollDirections TBaseLazyTree::DetermineScrollDirections(int X, int Y) {
    TScrollDirections result;
    if (!AutoScrollAllowed()) return result;
    if (IsPanning()) {
        if (X > FLastClickPos.x() + 8) result += TScrollDirection::sdRight;
        if (X < FLastClickPos.x() - 8) result += TScrollDirection::sdLeft;
        if (Y > FLastClickPos.y() + 8) result += TScrollDirection::sdDown;
        if (Y < FLastClickPos.y() - 8) result += TScrollDirection::sdUp;
        return result;
    }
    const int zone = int(FDefaultNodeHeight);
    const int clientW = viewport()->width(), clientH = viewport()->height();
    if (X < zone && FEffectiveOffsetX != 0) result += TScrollDirection::sdLeft;
    if (clientW + FEffectiveOffsetX < FRangeX && X > clientW - zone) result += TScrollDirection::sdRight;
    if (Y < zone && FOffsetY != 0) result += TScrollDirection::sdUp;
    if (clientH - FOffsetY < FRangeY && Y > clientH - zone) result += TScrollDirection::sdDown;
    if (result.Empty()) {
        FDragScrollStarted = false;
        return result;
    }
    // The delay runs from the first request in an edge zone.
    const int64_t now = FHost->NowMs();
    if (!FDragScrollStarted) {
        FDragScrollStarted = true;
        FDragScrollStart = now;
    }
    if (now - FDragScrollStart < int64_t(AutoScrollDelay)) return {};
    return result;
}

bool TBaseLazyTree::DoAutoScroll(int X, int Y) {
    FScrollDirections = DetermineScrollDirections(X, Y);
    if (IsPanning()) return true;
    const bool busy = FStates.Contains(tsScrolling) || FStates.Contains(tsScrollPending);
    // The state handler may free the tree: no timer is started or stopped on it then.
    if (!FScrollDirections.Empty()) {
        if (!busy) {
            if (!DoStateChange({tsScrollPending})) return false;
            StartTimer(4, AutoScrollDelay);
        }
    } else if (busy) {
        StopTimer(4);
        return DoStateChange({}, {tsScrolling, tsScrollPending});
    }
    return true;
}

bool TBaseLazyTree::TimerScrollStep() {
    const QPoint cursor = CursorPos();
    const QRect client = viewport()->rect();
    const bool inside = client.contains(cursor);
    const bool panning = IsPanning();
    const bool selecting = FStates.Contains(tsDrawSelecting);
    if (!selecting && !inside && !panning) return true;
    int64_t dx = 0, dy = 0;
    const int incY = std::min<int>(FScrollBarOptions.VerticalIncrement(), client.height());
    const int incX = FScrollBarOptions.HorizontalIncrement();
    auto beyond = [](int v) { return std::max(v, 1); };
    if (FScrollDirections.Contains(TScrollDirection::sdUp)) {
        dy = panning ? FLastClickPos.y() - cursor.y() - 8 : inside ? incY : int64_t(incY) * beyond(-cursor.y());
        if (FOffsetY == 0) FScrollDirections -= TScrollDirection::sdUp;
    }
    if (FScrollDirections.Contains(TScrollDirection::sdDown)) {
        dy = panning ? FLastClickPos.y() - cursor.y() + 8
                     : -(inside ? incY : int64_t(incY) * beyond(cursor.y() - client.height()));
        if (client.height() - FOffsetY >= FRangeY) FScrollDirections -= TScrollDirection::sdDown;
    }
    if (FScrollDirections.Contains(TScrollDirection::sdLeft)) {
        dx = panning ? FLastClickPos.x() - cursor.x() - 8 : inside ? incX : int64_t(incX) * beyond(-cursor.x());
        if (FEffectiveOffsetX == 0) FScrollDirections -= TScrollDirection::sdLeft;
    }
    if (FScrollDirections.Contains(TScrollDirection::sdRight)) {
        dx = panning ? FLastClickPos.x() - cursor.x() + 8
                     : -(inside ? incX : int64_t(incX) * beyond(cursor.x() - client.width()));
        if (client.width() + FEffectiveOffsetX >= FRangeX) FScrollDirections -= TScrollDirection::sdRight;
    }
    if (UseRightToLeftReading()) dx = -dx;
    // The scroll's handlers (the bars', the scroll's) may free the tree: the step ends there.
    const plat::TWatch self(this);
    if (dx != 0 || dy != 0) {
        if (selecting) {
            const QRect clip = client.translated(int(dx), int(dy));
            if (!ScrollOffsetsTo(FOffsetX + dx, FOffsetY + dy, DefaultScrollUpdateFlags, nullptr, &clip)) return false;
            FAheadPicture->Update();
        } else if (!FStates.Contains(tsOLEDragging) && !(FDragManager && FDragManager->IsDropTargetNow()) &&
                   !ScrollOffsetsTo(FOffsetX + dx, FOffsetY + dy, DefaultScrollUpdateFlags)) {
            return false;
        }
    }
    if (FScrollDirections.Empty() && !panning) {
        StopTimer(4);
        return DoStateChange({}, {tsScrolling, tsScrollPending});
    }
    return true;
}
