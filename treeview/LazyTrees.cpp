#include "treeview/LazyTrees.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "platform/Guard.h"
#include "treeview/LTAccessibilityFactory.h"

using enum TLazyTreeState;

// The core's window: this control.
class TBaseLazyTree::Host final : public ILazyTreeHost {
public:
    explicit Host(TBaseLazyTree* tree) : tree_(tree) {}

    bool HasWindow() const override { return tree_->FWindowAlive; }
    void Invalidate() override { tree_->FAheadPicture->Update(); }
    void InvalidateFrame() override { tree_->update(); }
    void SetRedraw(bool Enabled) override {
        if (!Enabled && !tree_->isVisible()) return;
        tree_->setUpdatesEnabled(Enabled);
    }
    void UpdateScrollRange(int64_t RangeX, int64_t RangeY) override {
        const QSize client = tree_->viewport()->size();
        auto apply = [](QScrollBar* bar, int64_t range, int page) {
            bar->setRange(0, int(std::clamp<int64_t>(range - page, 0, INT_MAX)));
            bar->setPageStep(std::max(page, 1));
        };
        apply(tree_->verticalScrollBar(), RangeY, client.height());
        apply(tree_->horizontalScrollBar(), RangeX, client.width());
    }
    void StartTimer(int Id, int IntervalMs) override {
        if (Id > 0 && Id < 9) tree_->FTimers[Id].start(IntervalMs, tree_);
    }
    void StopTimer(int Id) override {
        if (Id > 0 && Id < 9) tree_->FTimers[Id].stop();
    }
    bool Focused() const override { return tree_->hasFocus(); }
    QSize ClientSize() const override { return tree_->viewport()->size(); }
    int TextHeight(const QString& Text) override { return tree_->FCanvas.TextHeight(Text); }
    bool IsMainThread() const override {
        return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    int64_t NowMs() override { return (tree_->FClock ? *tree_->FClock : plat::realClock()).nowMs(); }
    void RecreateWindow() override { (void)tree_->CreateWnd(); }
    bool ThemesEnabled() const override { return tree_->style() != nullptr; }
    void WakeForWorker() override { QCoreApplication::postEvent(tree_, new QEvent(WorkerEventType())); }
    static QEvent::Type WorkerEventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

private:
    TBaseLazyTree* tree_;
};

TBaseLazyTree::TBaseLazyTree(QWidget* parent)
    : QAbstractScrollArea(parent), FHostImpl(std::make_unique<Host>(this)), FMeasure(1, 1, QImage::Format_RGB32) {
    FCanvas.SetDevice(&FMeasure);
    FCanvas.Font().Assign(FFont);
    SetHost(FHostImpl.get());
    resize(200, 100);
    setFocusPolicy(Qt::StrongFocus);  // TabStop
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    FAheadPicture = new plat::TAheadPicture(viewport(), [this](QPaintDevice& device, const QRegion& region) {
        FUpdateRect = region.boundingRect();
        FPaintDevice = &device;
        const plat::TWatch self(this);
        if (!plat::runOut(self, [&] { Paint(); })) return;
        FPaintDevice = nullptr;
    });
    // Hot tracking and panning follow the mouse without a button held.
    viewport()->setMouseTracking(true);
    FCheckImages = CheckListOfKind(CheckImageKind);
    lazytree::InstallAccessibilityHook();
    FDragImage->SetFade(true);
    FDragImage->SetTransparency(200);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { plat::guarded([&] { ScrollBarAction(verticalScrollBar(), true, action); }); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { plat::guarded([&] { ScrollBarAction(horizontalScrollBar(), false, action); }); });
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] {
        FBarReports.Tell([this] {
            if (!DoStateChange({}, {tsThumbTracking})) return;
            UpdateScrollBars(true);
        });
    });
    connect(horizontalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] {
        FBarReports.Tell([this] {
            if (!DoStateChange({}, {tsThumbTracking})) return;
            UpdateHorizontalScrollBar(false);
        });
    });
    // Qt places the vertical bar in a box of its own: each new place is moved below the header.
    if (QWidget* box = verticalScrollBar()->parentWidget(); box && box != this) box->installEventFilter(this);
    // No handler is set yet.
    (void)CreateWnd();
#if CONF_CALLOUT_INJECTION
    RegisterInjection();
#endif
}

TBaseLazyTree::~TBaseLazyTree() {
#if CONF_CALLOUT_INJECTION
    UnregisterInjection();
#endif
    // The column menu is no child of the tree (it may be showing now): it goes once Qt is done.
    if (FColumnPopupMenu && !FColumnPopupMenu->parent()) FColumnPopupMenu->deleteLater();
    // Every node is freed while the control is whole, so handlers and overrides still run.
    try {
        // untouched after: the tree is going already, no handler can free it again
        DestroyNodes();
    } catch (...) {
        // The tree goes whatever a handler does.
    }
    FWindowAlive = false;
    // A focus step waiting for this tree (also one the freeing of the nodes made) goes with it.
    plat::focusNotices::Forget(this);
    // The image lists that outlive the tree no longer tell it they go.
    for (const plat::TImageList** slot : {&FImages, &FStateImages, &FCustomCheckImages})
        if (*slot) (*slot)->Unwatch(slot);
    for (QBasicTimer& t : FTimers) t.stop();
    // A hint animation running on this tree stops at its next step.
    if (FStates.Contains(tsInAnimation)) HintWindowDestroyed = true;
    if (TLazyTreeHintWindow* hint = HintWindow()) hint->hide();
    ReleaseAccessibleObjects();
    // The header's bar talks to the header: it goes first.
    delete FHeaderBar.data();
    FCanvas.SetDevice(nullptr);
    SetHost(nullptr);
}

bool TBaseLazyTree::CreateWnd() {
    // The state notices, the picture handlers and the bars' and scroll's handlers may free the tree:
    // the window is built no further then.
    if (!DoStateChange({tsWindowCreating})) return false;
    // A single border is the sunken client edge with Ctl3D, a plain line without.
    if (FBorderStyle == TBorderStyle::bsNone)
        setFrameStyle(QFrame::NoFrame);
    else if (FCtl3D)
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    if (!plat::runOut(this, [this] { UpdateFrameMargins(); })) return false;
    viewport()->setAttribute(Qt::WA_StaticContents,
                             !TreeOptions().MiscOptions().Contains(TLTMiscOption::toFullRepaintOnResize));
    if (!DoStateChange({}, {tsWindowCreating})) return false;
    // Themed parts are drawn through the platform's style; there is no explorer window theme.
    const bool themed =
        FHostImpl->ThemesEnabled() && TreeOptions().PaintOptions().Contains(TLTPaintOption::toThemeAware);
    if (!(themed ? DoStateChange({tsUseThemes}, {tsUseExplorerTheme})
                 : DoStateChange({}, {tsUseThemes, tsUseExplorerTheme})))
        return false;
    if (!plat::runOut(this, [this] { AutoScaleCheck(); })) return false;
    if (!plat::runOut(this, [this] { BuildButtonBitmaps(); })) return false;
    if (TreeOptions().MiscOptions().Contains(TLTMiscOption::toAcceptOLEDrop) &&
        !plat::runOut(this, [this] { RegisterDropTarget(true); }))
        return false;
    if (!ScrollBarsUpdated(true)) return false;
    update();
    return true;
}

void TBaseLazyTree::SetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    (void)CreateWnd();
}

// No frame is wider than a widget can be; the sums of the frame's widths then stay within int.
static constexpr int kMaxFrameWidth = QWIDGETSIZE_MAX;

void TBaseLazyTree::SetBorderWidth(int Value) {
    Value = std::clamp(Value, 0, kMaxFrameWidth);
    if (Value == FBorderWidth) return;
    FBorderWidth = Value;
    UpdateFrameMargins();
}

#define LT_FRAME_SETTER(Name, Type)             \
    void TBaseLazyTree::Set##Name(Type Value) { \
        if (Value == F##Name) return;           \
        F##Name = Value;                        \
        UpdateFrameMargins();                   \
    }
LT_FRAME_SETTER(BevelKind, TBevelKind)
LT_FRAME_SETTER(BevelInner, TBevelCut)
LT_FRAME_SETTER(BevelOuter, TBevelCut)
LT_FRAME_SETTER(BevelEdges, TBevelEdges)
#undef LT_FRAME_SETTER

void TBaseLazyTree::SetCtl3D(bool Value) {
    if (Value == FCtl3D) return;
    FCtl3D = Value;
    if (FBorderStyle == TBorderStyle::bsSingle)
        (void)CreateWnd();
    else
        UpdateFrameMargins();
}

void TBaseLazyTree::SetBevelWidth(int Value) {
    Value = std::clamp(Value, 1, kMaxFrameWidth);
    if (Value == FBevelWidth) return;
    FBevelWidth = Value;
    UpdateFrameMargins();
}

// The client area gives way to the bevel on each of its edges and to the border band all round.
void TBaseLazyTree::UpdateFrameMargins() {
    int bevel = 0;
    if (FBevelKind != TBevelKind::bkNone) {
        if (FBevelInner != TBevelCut::bvNone) bevel += FBevelWidth;
        if (FBevelOuter != TBevelCut::bvNone) bevel += FBevelWidth;
    }
    // A shown header sits between the frame and the client area at the top.
    const int64_t header = FHeader->Options().Contains(TLTHeaderOption::hoVisible) ? FHeader->Height() : 0;
    auto side = [&](TBevelEdge e, int64_t extra = 0) {
        return int(std::min<int64_t>(FBorderWidth + (FBevelEdges.Contains(e) ? bevel : 0) + extra, kMaxFrameWidth));
    };
    setViewportMargins(side(TBevelEdge::beLeft), side(TBevelEdge::beTop, header), side(TBevelEdge::beRight),
                       side(TBevelEdge::beBottom));
    update();
    // The last step: the header bar's drawing handler may free the tree.
    PlaceHeaderBar();
}

namespace {

// The colours of one edge of a 3D frame: top-left and bottom-right.
struct EdgeColors {
    plat::TColor topLeft, bottomRight;
};

// Outer or inner edge of a bevel cut, by kind: sunken and raised as a 3D edge, softened, flat or in
// one colour.
std::optional<EdgeColors> BevelColors(TBevelCut cut, bool outer, TBevelKind kind, bool ctl3d) {
    using namespace plat;
    if (cut == TBevelCut::bvNone || cut == TBevelCut::bvSpace) return std::nullopt;
    const bool raised = cut == TBevelCut::bvRaised;
    if (!ctl3d) return outer ? EdgeColors{clWindowFrame, clWindowFrame} : EdgeColors{clWindow, clWindow};
    if (kind == TBevelKind::bkFlat)
        return outer ? EdgeColors{clBtnShadow, clBtnShadow} : EdgeColors{clBtnFace, clBtnFace};
    const bool soft = kind == TBevelKind::bkSoft;
    if (outer)
        return raised ? EdgeColors{soft ? clBtnHighlight : cl3DLight, cl3DDkShadow}
                      : EdgeColors{soft ? cl3DDkShadow : clBtnShadow, clBtnHighlight};
    return raised ? EdgeColors{soft ? cl3DLight : clBtnHighlight, clBtnShadow}
                  : EdgeColors{soft ? clBtnShadow : cl3DDkShadow, cl3DLight};
}

}  // namespace

void TBaseLazyTree::PaintBevelAndBorder(QPainter& p) {
    QRect r = contentsRect();  // inside the frame of the border style
    if (FBevelKind != TBevelKind::bkNone) {
        // Each cut is one line wide at the outside of its BevelWidth; the rest of its width is space.
        for (bool outer : {true, false}) {
            const TBevelCut cut = outer ? FBevelOuter : FBevelInner;
            if (cut == TBevelCut::bvNone) continue;
            if (auto c = BevelColors(cut, outer, FBevelKind, FCtl3D)) {
                const QColor tl = plat::ToQColor(c->topLeft), br = plat::ToQColor(c->bottomRight);
                if (FBevelEdges.Contains(TBevelEdge::beLeft)) p.fillRect(r.left(), r.top(), 1, r.height(), tl);
                if (FBevelEdges.Contains(TBevelEdge::beTop)) p.fillRect(r.left(), r.top(), r.width(), 1, tl);
                if (FBevelEdges.Contains(TBevelEdge::beRight)) p.fillRect(r.right(), r.top(), 1, r.height(), br);
                if (FBevelEdges.Contains(TBevelEdge::beBottom)) p.fillRect(r.left(), r.bottom(), r.width(), 1, br);
            }
            r.adjust(FBevelEdges.Contains(TBevelEdge::beLeft) ? FBevelWidth : 0,
                     FBevelEdges.Contains(TBevelEdge::beTop) ? FBevelWidth : 0,
                     FBevelEdges.Contains(TBevelEdge::beRight) ? -FBevelWidth : 0,
                     FBevelEdges.Contains(TBevelEdge::beBottom) ? -FBevelWidth : 0);
        }
    }
    if (FBorderWidth > 0) {
        // The band between the bevel and the client area, in the border colour.
        QRegion band(r);
        band -= viewport()->geometry();
        p.setClipRegion(band);
        p.fillRect(r, plat::ToQColor(FColors.BorderColor()));
    }
}

bool TBaseLazyTree::FontChanged() {
    FCanvas.Font().Assign(FFont);  // the scaling check measures with it
    // The widget's and the header's font changes reach handlers that may free the tree.
    if (!FSyncingFont) {
        FSyncingFont = true;
        if (!plat::runOut(this, [&] { setFont(FFont.ToQFont()); })) return false;
        FSyncingFont = false;
    }
    if (FHeader && !plat::runOut(this, [&] { FHeader->ParentFontChanged(); })) return false;
    return TLazyTreeCore::FontChanged();
}

void TBaseLazyTree::Assign(const TLazyTreeCore& Source) {
    // The frame's, the window's, the header's and the image lists' steps reach handlers that may
    // free the tree: the copying ends there.
    const plat::TWatch self(this);
    if (const auto* tree = dynamic_cast<const TBaseLazyTree*>(&Source)) {
        if (!ReadOnly()) {
            setEnabled(tree->isEnabled());
            if (!plat::runOut(self, [&] { SetBorderStyle(tree->FBorderStyle); }) ||
                !plat::runOut(self, [&] { SetBorderWidth(tree->FBorderWidth); }) ||
                !plat::runOut(self, [&] { SetBevelKind(tree->FBevelKind); }) ||
                !plat::runOut(self, [&] { SetBevelInner(tree->FBevelInner); }) ||
                !plat::runOut(self, [&] { SetBevelOuter(tree->FBevelOuter); }) ||
                !plat::runOut(self, [&] { SetBevelEdges(tree->FBevelEdges); }) ||
                !plat::runOut(self, [&] { SetBevelWidth(tree->FBevelWidth); }) ||
                !plat::runOut(self, [&] { SetCtl3D(tree->FCtl3D); }))
                return;
            SetBackground(tree->FBackground);
            SetBackgroundOffsetX(tree->FBackgroundOffsetX);
            SetBackgroundOffsetY(tree->FBackgroundOffsetY);
            setLayoutDirection(tree->layoutDirection());
            SetShowHint(tree->FShowHint);
            setFocusPolicy(tree->focusPolicy());
        }
    }
    if (!plat::runOut(self, [&] { TLazyTreeCore::Assign(Source); })) return;
    if (const auto* tree = dynamic_cast<const TBaseLazyTree*>(&Source)) {
        if (!plat::runOut(self, [&] { FHeader->Assign(*tree->FHeader); }) ||
            !plat::runOut(self, [&] { SetImages(tree->FImages); }) ||
            !plat::runOut(self, [&] { SetStateImages(tree->FStateImages); }))
            return;
        SetCustomCheckImages(tree->FCustomCheckImages);
        if (!FScrollBarOptions.Assign(tree->FScrollBarOptions)) return;
    }
    FCheckImages = nullptr;
    SetCheckImageKind(CheckImageKind);
}

void TBaseLazyTree::ChangeScale(int M, int D) {
    // The header's widths tell the resize handler, which may free the tree.
    if (M != D && TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoChangeScale) &&
        !plat::runOut(this, [&] { FHeader->ScaleHeader(M, D); }))
        return;
    TLazyTreeCore::ChangeScale(M, D);
}

void TBaseLazyTree::PostStateChange(uint32_t EnterMask, uint32_t LeaveMask) {
    QMetaObject::invokeMethod(
        this,
        [this, EnterMask, LeaveMask] {
            plat::guarded([&] {
                // untouched after: the state change is the whole of the queued call
                (void)DoStateChange(lazytree::StatesFromWorkerMask(EnterMask), lazytree::StatesFromWorkerMask(LeaveMask));
            });
        },
        Qt::QueuedConnection);
}

void TBaseLazyTree::timerEvent(QTimerEvent* event) {
    for (int id = 1; id < 9; ++id) {
        if (FTimers[id].timerId() == event->timerId()) {
            plat::guarded([&] { TimerExpired(id); });
            return;
        }
    }
    QAbstractScrollArea::timerEvent(event);
}

// Qt sends the change events from inside its own code (a walk over the window's widgets that goes on
// to the tree's siblings and parents after the tree's event): what they set going reaches the
// program's handlers (the font's, the state's, the bars' and the columns') and may free the tree or
// its window; it runs once Qt is done (no call out here).
void TBaseLazyTree::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    plat::guarded([&] {
        switch (event->type()) {
            case QEvent::FontChange:
                if (!FSyncingFont)
                    plat::focusNotices::Tell(this, [this] {
                        plat::guarded([&] {
                            if (FSyncingFont) return;
                            FSyncingFont = true;
                            // Runs FontChanged through the font's change event, whose handlers may free the tree.
                            if (!plat::runOut(this, [&] { FFont.AssignQFont(font()); })) return;
                            FSyncingFont = false;
                        });
                    });
                break;
            case QEvent::PaletteChange:
                SystemColorsChanged();
                break;
            case QEvent::StyleChange:
                plat::focusNotices::Tell(this, [this] {
                    plat::guarded([&] {
                        // Themes settle before the window is built again; the state handler may free the tree.
                        if (!(TreeOptions().PaintOptions().Contains(TLTPaintOption::toThemeAware)
                                  ? DoStateChange({tsUseThemes})
                                  : DoStateChange({}, {tsUseThemes})))
                            return;
                        StartTimer(8, 500);
                    });
                });
                break;
            case QEvent::EnabledChange:
                // The modes end (the state handler) whatever the state is by the time Qt is done.
                if (!isEnabled())
                    plat::focusNotices::Tell(this, [this] { plat::guarded([&] { (void)CancelMode(); }); });
                update();
                break;
            case QEvent::ActivationChange:
                if (!isActiveWindow())
                    plat::focusNotices::Tell(this, [this] { plat::guarded([&] { (void)CancelMode(); }); });
                break;
            case QEvent::LayoutDirectionChange: {
                // The horizontal bar's position is measured from the other side now.
                const int client = viewport()->width();
                FEffectiveOffsetX = UseRightToLeftReading() ? std::max<int64_t>(FRangeX + FOffsetX - client, 0)
                                                            : -FOffsetX;
                plat::focusNotices::Tell(this, [this] {
                    plat::guarded([&] {
                        if (TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoBidiColumnOrdering) &&
                            !plat::runOut(this, [&] { FHeader->Columns().ResetPositionOrder(UseRightToLeftReading()); }))
                            return;
                        // The bar's and the scroll's handlers may free the tree.
                        if (!plat::runOut(this, [this] { UpdateHorizontalScrollBar(true); })) return;
                        InvalidateHeader();
                        FAheadPicture->Update();
                    });
                });
                break;
            }
            default:
                break;
        }
    });
}

bool TBaseLazyTree::event(QEvent* event) {
    if (event->type() == Host::WorkerEventType()) {
        plat::guarded([&] { ProcessWorkerQueue(); });
        return true;
    }
    if (event->type() == QEvent::UngrabMouse) {
        // The state handler may free the tree: Qt's own handling of the event is then not reached.
        const plat::TWatch self(this);
        plat::guarded([&] { (void)CancelMode(); });
        if (!self.alive()) return true;
    }
    // Tool-tip requests of the viewport and the header bar come up here. The hint's handlers may
    // free the tree: Qt's own handling of the event is then not reached.
    if (event->type() == QEvent::ToolTip) {
        const plat::TWatch self(this);
        const bool shown = HandleHelpEvent(static_cast<QHelpEvent*>(event));
        if (!self.alive()) return true;
        if (shown) {
            event->accept();
            return true;
        }
    }
    const bool result = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Paint && (FBorderWidth > 0 || FBevelKind != TBevelKind::bkNone)) {
        QPainter p(this);
        PaintBevelAndBorder(p);
    }
    return result;
}

bool TBaseLazyTree::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        watched == verticalScrollBar()->parentWidget())
        plat::guarded([&] { PlaceVerticalBar(); });
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Qt goes on after the show and the hide (to the tree's children, the window around it): the bars'
// update, whose hot row reaches the measure handlers, and the end of the mouse's modes, whose state
// handler, may free the tree or its window; they run once Qt is done (no call out here).
void TBaseLazyTree::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    plat::focusNotices::Tell(this, [this] { plat::guarded([&] { UpdateScrollBars(true); }); });
}

void TBaseLazyTree::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Nothing while the window is built or already sizing.
    if (!HasWindow() || FStates.Contains(tsSizing) || FStates.Contains(tsWindowCreating)) return;
    // Sent from inside Qt's change of a scroll bar's policy, which goes on with the tree after it:
    // the resize's handlers run once that change returned (DoShowScrollBar).
    if (FDeferResize) {
        FResizePending = true;
        return;
    }
    // Qt goes on with the tree after this event too (its scroll area's layout, its geometry code):
    // the resize's handlers, which may free the tree, run once Qt is done with it. Resizes meanwhile
    // are taken by the one waiting step, which reads the size then.
    if (std::exchange(FResizeWaits, true)) return;
    plat::focusNotices::Tell(this, [this] {
        FResizeWaits = false;
        plat::guarded([&] {
            // Nothing while the window is built or sizing now, or without a client area.
            if (!HasWindow() || FStates.Contains(tsSizing) || FStates.Contains(tsWindowCreating) ||
                viewport()->height() < 1)
                return;
            if (FDeferResize) {
                FResizePending = true;
                return;
            }
            (void)ApplyResize();  // untouched after: the waiting step's last
        });
    });
}

bool TBaseLazyTree::ApplyResize() {
    return plat::runOut(this, [&] {
        if (!DoStateChange({tsSizing})) return;
        // The handlers below may free the tree: the state is left only on one still there.
        // untouched after: the state is the last thing the resize leaves
        const auto leave = plat::onExitAlive(this, [this] { (void)DoStateChange({}, {tsSizing}); });
        const plat::TWatch self(this);
        // A scroll bar shown or hidden here resizes the client area again, and that resize arrives
        // while this one is handled: the new size is taken here. Two bars settle within three rounds.
        for (int round = 0; round < 3; ++round) {
            const QSize client = viewport()->size();
            if (!FHeader->HandleResize()) return;
            if (!FHeader->UpdateSpringColumns()) return;
            if (!plat::runOut(self, [this] { PlaceHeaderBar(); }) || !ScrollBarsUpdated(true)) return;
            if (viewport()->size() == client) break;
        }
        // An editor reaching to the client's edge follows it.
        UpdateEditBounds();
    });
}

void TBaseLazyTree::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    plat::focusNotices::Tell(this, [this] {
        plat::guarded([&] {
            if (!CancelMode()) return;
            // The hint is a window of its own: it goes with the tree.
            CancelHint();
        });
    });
}

void TBaseLazyTree::ReleaseKeyCheck() {
    if (!FStates.Contains(tsKeyCheckPending)) return;
    if (!DoStateChange({}, {tsKeyCheckPending})) return;
    if (PLazyNode check = std::exchange(FCheckNode, nullptr)) {
        check->CheckState = TCheckStateHelper::GetUnpressed(check->CheckState);
        InvalidateNode(check);
    }
}

bool TBaseLazyTree::CancelMode() {
    // The input's timers; a style change's rebuild (timer 8) is no input and still comes.
    for (int id : {1, 2, 3, 4, 7}) StopTimer(id);
    SearchBuffer.clear();
    FLastSearchNode = nullptr;
    // What a press left for its release goes with it: the release is not coming.
    return DoStateChange({}, {tsClearPending, tsDrawSelPending, tsDrawSelecting, tsEditPending, tsIncrementalSearching,
                              tsOLEDragPending, tsToggleFocusedSelection, tsVCLDragPending});
}

// What the focus change sets going reaches the program's handlers (selection, state changes): it
// runs once Qt's focus change is over, so a handler may free the tree or its window.
void TBaseLazyTree::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (!FWindowAlive) return;
    plat::focusNotices::Tell(this, [this] {
        if (!(SelectedCount() == 0 && TreeOptions().PaintOptions().Contains(TLTPaintOption::toGhostedIfUnfocused)))
            FAheadPicture->Update();
        EnsureNodeSelected();
    });
}

void TBaseLazyTree::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (!FWindowAlive) return;
    plat::focusNotices::Tell(this, [this] {
        // The tracking's end handler may free the tree.
        const plat::TWatch self(this);
        (void)FHeader->CancelTracking();
        if (!self.alive()) return;
        CancelHint();
        // The panning's end tells the state handler, which may free the tree.
        if (!plat::runOut(self, [this] { StopWheelPanning(); })) return;
        for (int id : {1, 2, 3, 4, 7}) StopTimer(id);
        SearchBuffer.clear();
        FLastSearchNode = nullptr;
        // The Space key's release goes to the window that has the focus now.
        ReleaseKeyCheck();
        if (!self.alive()) return;
        if (!DoStateChange({}, {tsEditPending, tsNodeHeightTracking, tsNodeHeightTrackPending, tsIncrementalSearching,
                                tsLeftButtonDown, tsMiddleButtonDown, tsOLEDragPending, tsRightButtonDown, tsScrolling,
                                tsScrollPending, tsVCLDragPending}))
            return;
        if (SelectedCount() == 0 && TreeOptions().PaintOptions().Contains(TLTPaintOption::toGhostedIfUnfocused)) {
            if (FFocusedNode) InvalidateNode(FFocusedNode);
        } else {
            FAheadPicture->Update();
        }
    });
}

// Qt sends the enter and leave down a list of widgets it does not look at again (the tree first,
// then the widgets inside it under the pointer: the viewport, the header, a bar), from a mouse move's
// delivery or a show, hide or move under the pointer, and goes on with them after: the mouse
// handlers and the hot row's change, which may free the tree or its window, wait until Qt is done
// (no call out here), in the order the pointer went; a tree freed meanwhile drops them. The row hot
// on leaving is read as it then stands: a node deleted meanwhile is no longer hot.
void TBaseLazyTree::enterEvent(QEnterEvent* event) {
    QAbstractScrollArea::enterEvent(event);
    plat::focusNotices::Tell(this, [this] { (void)plat::callOutGuarded(this, OnMouseEnter, this); });
}

void TBaseLazyTree::leaveEvent(QEvent* event) {
    FLastHintRect = {};
    QAbstractScrollArea::leaveEvent(event);
    plat::focusNotices::Tell(this, [this] {
        plat::guarded([&] {
            if (FCurrentHotNode) {
                PLazyNode hot = FCurrentHotNode;
                FCurrentHotNode = nullptr;
                FHotNodeButton = false;
                // The handler may delete the node it is told about.
                TNodeWatch watch(*this, hot);
                // It may also free the tree (its window closes): the leave ends there.
                if (!plat::runOut(this, [&] { DoHotChange(hot, nullptr); })) return;
                // The row's rectangle measures it: the measure handler may free the tree as well.
                if (hot &&
                    (TreeOptions().PaintOptions().Contains(TLTPaintOption::toHotTrack) ||
                     TreeOptions().MiscOptions().Contains(TLTMiscOption::toCheckSupport)) &&
                    !plat::runOut(this, [&] { InvalidateNode(hot); }))
                    return;
            }
            // untouched after: the notice's last step
            (void)plat::callOut(this, OnMouseLeave, this);
        });
    });
}

void TBaseLazyTree::contextMenuEvent(QContextMenuEvent* event) {
    // The state handler may free the tree: Qt's own handling is then not reached.
    const plat::TWatch self(this);
    plat::guarded([&] { (void)DoStateChange({}, {tsClearPending, tsEditPending, tsOLEDragPending, tsVCLDragPending}); });
    if (!self.alive()) return;
    if (!FStates.Contains(tsPopupMenuShown)) QAbstractScrollArea::contextMenuEvent(event);
}

void TBaseLazyTree::keyPressEvent(QKeyEvent* event) {
    // Taken, not passed on: the key belongs to the tree, which cannot act on it now.
    if (InputLetGo()) {
        event->accept();
        return;
    }
    bool used = false;
    // The key's handlers may free the tree: nothing of it is read after that.
    const plat::TWatch alive(this);
    plat::guarded([&] {
        // Escape ends a column drag or a border tracking and nothing else; the end handler may free
        // the tree.
        if (event->key() == Qt::Key_Escape) {
            const bool ended = FHeader->CancelTracking();
            if (!alive.alive()) return;
            if (ended) {
                used = true;
                return;
            }
        }
        used = HandleKeyDown(event);
        if (!alive.alive()) return;
        // The character the key typed belongs to the search.
        if (FStates.Contains(tsIncrementalSearchPending)) {
            const QString text = event->key() == Qt::Key_Backspace ? QString(QChar(8)) : event->text();
            if (!text.isEmpty() && !plat::runOut(alive, [&] { ProcessIncrementalSearch(FirstCharacter(text)); }))
                return;
            if (!DoStateChange({}, {tsIncrementalSearchPending})) return;
            used = true;
        }
    });
    if (!alive.alive()) return;
    // A tree that wants Tab keeps it from the dialog's focus chain.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (used || (tab && WantTabs))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void TBaseLazyTree::keyReleaseEvent(QKeyEvent* event) {
    QAbstractScrollArea::keyReleaseEvent(event);
    plat::guarded([&] {
        // The focus handlers may free the tree.
        if (event->key() == Qt::Key_Tab && !plat::runOut(this, [this] { EnsureFocusedNode(); })) return;
        // The Space key's pressed box: the state it promised is applied on the real release. A held
        // key repeats as release and press pairs; those releases leave the box pressed.
        if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && FStates.Contains(tsKeyCheckPending)) {
            if (FCheckNode && FCheckNode == FFocusedNode) {
                if (!DoStateChange({}, {tsKeyCheckPending})) return;
                // The state handler may have deleted the pressed node, or taken the box up itself.
                if (!FCheckNode) return;
                // The check handlers may free the tree: nothing of it is read again then.
                if (!plat::runOut(this, [&] { DoCheckClick(FCheckNode, FPendingCheckState); })) return;
                // The row's rectangle measures it: the measure handler may free the tree as well.
                if (FCheckNode && !plat::runOut(this, [&] { InvalidateNode(FCheckNode); })) return;
                FCheckNode = nullptr;
            } else {
                // The focus moved on while the key was down: the box comes up unchanged.
                ReleaseKeyCheck();
            }
        }
    });
}


namespace {
TLazyTreeState ButtonState(Qt::MouseButton button) {
    return button == Qt::RightButton ? tsRightButtonDown : button == Qt::MiddleButton ? tsMiddleButtonDown
                                                                                      : tsLeftButtonDown;
}
}  // namespace

void TBaseLazyTree::mousePressEvent(QMouseEvent* event) {
    if (InputLetGo()) return;
    plat::guarded([&] {
        // The header sees presses first: the border of the fixed area may be dragged down here. Its
        // state and click handlers may free the tree.
        if (event->button() == Qt::LeftButton) {
            const plat::TWatch self(this);
            const bool taken = FHeader->HandleMouseDown(event->position().toPoint(), event->globalPosition().toPoint(),
                                                        event->button(), event->modifiers());
            if (!self.alive()) return;
            if (taken) return;
        }
        // The state handler may free the tree.
        if (!DoStateChange({ButtonState(event->button())})) return;
        if (event->button() == Qt::MiddleButton) {
            const bool canScroll = viewport()->width() < FRangeX || viewport()->height() < FRangeY;
            if (TreeOptions().MiscOptions().Contains(TLTMiscOption::toWheelPanning) && !IsPanning() && canScroll) {
                FLastClickPos = event->position().toPoint();
                StartWheelPanning(FLastClickPos);
                return;
            }
            // The panning's end tells the state handler, which may free the tree.
            if (!plat::runOut(this, [this] { StopWheelPanning(); })) return;
        }
        HandleMouseDown(event);
    });
}

void TBaseLazyTree::mouseReleaseEvent(QMouseEvent* event) {
    plat::guarded([&] {
        // The header's click and sort handlers may free the tree.
        if (event->button() == Qt::LeftButton && !FHeader->States().Empty()) {
            const plat::TWatch self(this);
            const bool taken = FHeader->HandleMouseUp(event->position().toPoint(), event->globalPosition().toPoint(),
                                                      event->button(), event->modifiers());
            if (!self.alive()) return;
            if (taken) return;
        }
        // The state handler may free the tree.
        if (event->button() == Qt::LeftButton) {
            if (!DoStateChange({}, {tsNodeHeightTracking, tsNodeHeightTrackPending, tsLeftButtonDown})) return;
        } else if (event->button() == Qt::RightButton) {
            if (!DoStateChange({}, {tsRightButtonDown, tsPopupMenuShown})) return;
        } else if (event->button() == Qt::MiddleButton) {
            if (!DoStateChange({}, {tsMiddleButtonDown})) return;
            if (IsPanning()) {
                // Released without a move: panning goes on until the next press.
                if (FStates.Contains(tsWheelScrolling))
                    (void)DoStateChange({}, {tsWheelPanning});  // untouched after: the release ends here
                else
                    StopWheelPanning();
                return;
            }
        }
        HandleMouseUp(event);
    });
}

void TBaseLazyTree::mouseDoubleClickEvent(QMouseEvent* event) {
    if (InputLetGo()) return;
    // A quick second middle press is a double click to the window system, but panning ends on the
    // next middle press however soon it comes: it is that press.
    if (event->button() == Qt::MiddleButton && IsPanning()) {
        mousePressEvent(event);
        return;
    }
    plat::guarded([&] {
        const TLazyTreeState state = event->button() == Qt::RightButton    ? tsRightDblClick
                                     : event->button() == Qt::MiddleButton ? tsMiddleDblClick
                                                                           : tsLeftDblClick;
        if (!DoStateChange({state})) return;
        // The double-click handlers may free the tree.
        // untouched after: the state is the last thing the double click leaves
        const auto leave = plat::onExitAlive(this, [this, state] { (void)DoStateChange({}, {state}); });
        HandleMouseDblClick(event);
    });
}

bool TBaseLazyTree::focusNextPrevChild(bool next) {
    // Tab stays in the tree only when it wants it.
    if (WantTabs) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TBaseLazyTree::TimerExpired(int Id) {
    if (Id == 3) {
        FHeader->HoverTimer();
        return;
    }
    if (Id == 2) {
        // The edit a click asked for starts now, on the node clicked if the focus is still there.
        StopTimer(2);
        const PLazyNode clicked = std::exchange(FEditPendingNode, nullptr);
        if (FStates.Contains(tsEditPending) && clicked && clicked == FFocusedNode)
            DoEdit();
        else
            (void)DoStateChange({}, {tsEditPending});  // untouched after: the timer's step ends here
        return;
    }
    if (Id == 1) {
        DoDragExpand();
        return;
    }
    if (Id != 4) {
        TLazyTreeCore::TimerExpired(Id);
        return;
    }
    // As a drop target the timer repeats the drag-over, which scrolls.
    if (FDragManager && FDragManager->IsDropTargetNow()) {
        DropTargetRepeat();
        return;
    }
    if (FStates.Contains(tsScrollPending)) {
        CancelHint();
        StartTimer(4, AutoScrollInterval);
        if (!DoStateChange({tsScrolling}, {tsScrollPending})) return;
    }
    (void)TimerScrollStep();
}
