#include "platform/AheadPicture.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/CallOut.h"

namespace plat {

// The repaints of every window: the update request a window gets before it repaints (a repaint asked
// for now sends it at once) and the platform's expose. The repaint runs inside this step; afterwards
// the pictures put off during it are painted ahead and their parts repainted, copying the pictures.
class TAheadRepaints : public QObject {
public:
    static TAheadRepaints& instance() {
        static TAheadRepaints* filter = [] {
            auto* f = new TAheadRepaints(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(f);
            return f;
        }();
        return *filter;
    }
    // Whether a window's repaint runs now (its paint events come from the backing store's repaint).
    bool Repainting() const { return repainting_; }
    void Owe(TAheadPicture* picture) { add(owing_, picture); }
    void Expect(TAheadPicture* picture) { add(expecting_, picture); }
    // Repaints what was painted ahead of `widget`: its paint event only copies it.
    void RepaintPainted(QWidget* widget, const QRegion& region) {
        const bool was = repainting_;
        repainting_ = true;
        // paints at once: what was painted ahead, which the paint event only copies
        widget->repaint(region);
        repainting_ = was;
    }
    // The window whose backing store a drawing step paints into now (none: done).
    void PaintingInto(QWidget* window) {
        if (window) {
            into_ = window;
            return;
        }
        QPointer<QWidget> was = into_;
        into_ = nullptr;
        if (repaintInto_ && was) was->update();
        repaintInto_ = false;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (into_ && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) &&
            (receiver == into_ || receiver == into_->windowHandle())) {
            // Not while a drawing step paints straight into this window's pixels: the repaint waits
            // until it is done.
            repaintInto_ = true;
            return true;
        }
        if (repainting_ || (event->type() != QEvent::UpdateRequest && event->type() != QEvent::Expose)) return false;
        if (!receiver->isWidgetType() && !receiver->isWindowType()) return false;
        const QPointer<QObject> target(receiver);
        std::vector<QPointer<TAheadPicture>> ready;
        if (!expecting_.empty()) {
            // What the widgets of this window asked for is painted now; a drawing step there that
            // frees the window ends it, and the repaint of the freed window does not run.
            std::vector<QPointer<TAheadPicture>> expecting;
            expecting.swap(expecting_);
            for (const QPointer<TAheadPicture>& p : expecting) {
                if (!p) continue;
                QWidget* window = p->widget_->window();
                if (receiver->isWidgetType() ? window != receiver
                                             : static_cast<QObject*>(window->windowHandle()) != receiver) {
                    expecting_.push_back(p);
                    continue;
                }
                const QRegion region = p->expected_;
                p->expected_ = QRegion();
                if (p->painting_ || !p->widget_->isVisible() || !p->widget_->updatesEnabled()) continue;
                if (p->paintAhead(region)) ready.push_back(p);
                if (!target) break;
            }
        }
        if (target) {
            repainting_ = true;
            QCoreApplication::sendEvent(receiver, event);
            repainting_ = false;
        }
        for (const QPointer<TAheadPicture>& p : ready)
            if (p) p->painted_ = QRegion();
        settle();
        return true;
    }

private:
    using QObject::QObject;

    // A drawing step that asks for its own repaint every time would put parts off without end: after
    // a few rounds what is left waits for the next repaint.
    static constexpr int kRounds = 4;

    void settle() {
        for (int round = 0; round < kRounds && !owing_.empty(); ++round) {
            std::vector<QPointer<TAheadPicture>> now;
            now.swap(owing_);
            std::vector<QPointer<TAheadPicture>> ready;
            for (const QPointer<TAheadPicture>& p : now) {
                if (!p) continue;
                // Painting ahead already, further out: that step takes it after.
                if (p->painting_) {
                    owing_.push_back(p);
                    continue;
                }
                if (p->paintOwed()) ready.push_back(p);
            }
            for (const QPointer<TAheadPicture>& p : ready) {
                if (!p) continue;
                const QPointer<QWidget> widget(p->widget_);
                if (!widget) continue;
                const QRegion region = p->painted_;
                RepaintPainted(widget, region);
                if (p) p->painted_ = QRegion();
            }
            if (std::all_of(owing_.begin(), owing_.end(), [](const auto& p) { return p && p->painting_; })) break;
        }
        std::vector<QPointer<TAheadPicture>> left;
        left.swap(owing_);
        for (const QPointer<TAheadPicture>& p : left) {
            if (!p) continue;
            if (p->painting_) {
                owing_.push_back(p);
                continue;
            }
            const QRegion region = p->owed_;
            p->owed_ = QRegion();
            p->widget_->update(region);
        }
    }

    static void add(std::vector<QPointer<TAheadPicture>>& list, TAheadPicture* picture) {
        for (const QPointer<TAheadPicture>& p : list)
            if (p == picture) return;
        list.emplace_back(picture);
    }

    std::vector<QPointer<TAheadPicture>> owing_;
    std::vector<QPointer<TAheadPicture>> expecting_;
    bool repainting_ = false;
    QPointer<QWidget> into_;
    bool repaintInto_ = false;
};

TAheadPicture::TAheadPicture(QWidget* widget, TPaintRegion paint) : QObject(widget), widget_(widget) {
    paint_ = std::move(paint);
    (void)TAheadRepaints::instance();
}

TAheadPicture::~TAheadPicture() = default;

bool TAheadPicture::PaintEvent(QPaintEvent* event) {
    TAheadRepaints& repaints = TAheadRepaints::instance();
    if (!repaints.Repainting() || painting_) return false;
    const QRegion asked = event->region();
    const qreal ratio = widget_->devicePixelRatioF();
    if (!paintedInWindow_ && picture_.size() != widget_->size() * ratio) painted_ = QRegion();
    const QRegion ready = asked.intersected(painted_);
    // Painted straight into the window's backing store, the part is there already.
    if (!ready.isEmpty() && !paintedInWindow_) {
        QPainter p(widget_);
        p.setClipRegion(ready);
        const QRect r = ready.boundingRect();
        p.drawImage(QRectF(r), picture_, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    }
    const QRegion rest = asked.subtracted(painted_);
    if (!rest.isEmpty()) {
        owed_ += rest;
        repaints.Owe(this);
    }
    return true;
}

void TAheadPicture::Update(const QRegion& region) {
    if (held_ > 0) return;
    const QRegion asked = region.intersected(widget_->rect());
    if (asked.isEmpty()) return;
    expected_ += asked;
    TAheadRepaints::instance().Expect(this);
    widget_->update(asked);
}

void TAheadPicture::Update() {
    Update(QRegion(widget_->rect()));
}

bool TAheadPicture::PaintNow(const QRegion& region) {
    if (held_ > 0) return true;
    const QRegion asked = region.intersected(widget_->rect());
    if (asked.isEmpty()) return true;
    // Inside a drawing step of its own, or unseen, the widget takes the part at its next repaint.
    if (painting_ || !widget_->isVisible() || !widget_->updatesEnabled()) {
        Update(asked);
        return true;
    }
    if (!paintInPicture(asked)) return false;
    TAheadRepaints::instance().RepaintPainted(widget_, asked);
    painted_ = QRegion();
    return true;
}

bool TAheadPicture::PaintNow() {
    return PaintNow(QRegion(widget_->rect()));
}

bool TAheadPicture::paintOwed() {
    const QRegion region = owed_.intersected(widget_->rect());
    owed_ = QRegion();
    if (region.isEmpty()) return false;
    return paintAhead(region);
}

bool StoreTakesOpaquePaint(const QImage& pixels, bool windowHasAlpha) {
    // A window with an alpha channel has its region cleared when the repaint starts, which would wipe
    // what was painted ahead. A window without one may still keep premultiplied pixels (the X11 store
    // does, for speed): its alpha stays opaque, and the repaint paints into the same pixels alike.
    if (windowHasAlpha || pixels.devicePixelRatio() != 1.0) return false;
    return pixels.format() == QImage::Format_RGB32 || pixels.format() == QImage::Format_ARGB32_Premultiplied;
}

// Where a widget can be painted straight into its window's backing store: an opaque widget drawn by
// the window's raster backing store at scale 1, wholly inside it, in a window the repaint does not
// clear first. Its repaint then copies nothing.
static QImage* windowImage(QWidget* widget) {
    if (!widget->testAttribute(Qt::WA_OpaquePaintEvent) || widget->devicePixelRatioF() != 1.0) return nullptr;
    QWidget* window = widget->window();
    if (widget->nativeParentWidget() != window || window->testAttribute(Qt::WA_TranslucentBackground)) return nullptr;
    QWindow* handle = window->windowHandle();
    QBackingStore* store = window->backingStore();
    // A window whose size the backing store has not taken yet gets new pixels when it repaints.
    if (!handle || handle->surfaceType() != QSurface::RasterSurface || !store || store->size() != window->size())
        return nullptr;
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (!StoreTakesOpaquePaint(*image, handle->format().hasAlpha()) || image->size() != window->size()) return nullptr;
    if (!image->rect().contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()))) return nullptr;
    return image;
}

std::optional<bool> TAheadPicture::paintInWindow(const QRegion& region) {
    QImage* image = windowImage(widget_);
    if (!image) return std::nullopt;
    // Qt's repaint leaves out what opaque children and siblings cover; so does this.
    const QRegion clip = region.intersected(widget_->visibleRegion());
    paintedInWindow_ = true;
    painted_ = QRegion();
    if (clip.isEmpty()) return true;
    const QPointer<QWidget> window(widget_->window());
    QBackingStore* const store = window->backingStore();
    const QPoint at = widget_->mapTo(window, QPoint(0, 0));
    uchar* const bits = image->bits();
    // Held while the drawing step runs, so that the pixels outlive a step that frees the window; the
    // view and its painters are this road's own and end after it.
    const QImage held = *image;
    uchar* const first = bits + qsizetype(at.y()) * image->bytesPerLine() + qsizetype(at.x()) * 4;
    // The view, and the painter engine it keeps, serve again while the pixels stay where they are.
    QImage view = std::move(view_);
    if (view.constBits() != first || view.bytesPerLine() != image->bytesPerLine() || view.size() != widget_->size() ||
        view.format() != image->format())
        view = QImage(first, widget_->width(), widget_->height(), image->bytesPerLine(), image->format());
    // The painters on the view see only the part asked for, as inside a paint event.
    view.paintEngine()->setSystemClip(clip);
    store->beginPaint(clip.translated(at));
    TAheadRepaints::instance().PaintingInto(window);
    painting_ = true;
    const bool alive = callOutGuarded(TWatch(this), paint_, view, clip);
    TAheadRepaints::instance().PaintingInto(nullptr);
    if (!alive) return false;
    painting_ = false;
    view_ = std::move(view);
    const bool sameStore = window && window->backingStore() == store;
    if (sameStore) store->endPaint();
    // A step that moved the widget to another window or made the window take new pixels (a resize, a
    // scroll) left the view behind: the picture takes the part.
    if (!sameStore || widget_->window() != window || store->paintDevice()->devType() != QInternal::Image ||
        static_cast<QImage*>(store->paintDevice())->constBits() != held.constBits() ||
        widget_->mapTo(window, QPoint(0, 0)) != at) {
        paintedInWindow_ = false;
        return paintInPicture(region);
    }
    painted_ = clip;
    return true;
}

bool TAheadPicture::paintAhead(const QRegion& region) {
    if (const std::optional<bool> done = paintInWindow(region)) return *done;
    return paintInPicture(region);
}

bool TAheadPicture::paintInPicture(const QRegion& region) {
    paintedInWindow_ = false;
    const qreal ratio = widget_->devicePixelRatioF();
    const QSize pixels = widget_->size() * ratio;
    // As the window's repaint would: an opaque widget paints every pixel, a filled one starts from
    // its background, any other leaves what lies behind it showing.
    const bool opaque = widget_->testAttribute(Qt::WA_OpaquePaintEvent);
    const QBrush background = widget_->palette().brush(widget_->backgroundRole());
    const bool filled = !opaque && widget_->autoFillBackground() && background.style() == Qt::SolidPattern &&
                        background.color().alpha() == 255;
    const QImage::Format format = opaque || filled ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    // The picture is held here while the drawing step runs: a step that frees the widget frees this
    // object too, and the painters still open on the picture end after it.
    QImage picture = std::move(picture_);
    if (picture.size() != pixels || picture.format() != format) picture = QImage(pixels, format);
    picture.setDevicePixelRatio(ratio);
    if (!opaque) {
        QPainter p(&picture);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region) p.fillRect(r, filled ? background.color() : QColor(Qt::transparent));
    }
    painting_ = true;
    if (!callOutGuarded(TWatch(this), paint_, picture, region)) return false;
    painting_ = false;
    picture_ = std::move(picture);
    painted_ = region;
    return true;
}

}  // namespace plat
