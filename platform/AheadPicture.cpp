#include "platform/AheadPicture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>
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

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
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
                repainting_ = true;
                widget->repaint(region);
                repainting_ = false;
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
    if (picture_.size() != widget_->size() * ratio) painted_ = QRegion();
    const QRegion ready = asked.intersected(painted_);
    if (!ready.isEmpty()) {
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
    const QRegion asked = region.intersected(widget_->rect());
    if (asked.isEmpty()) return;
    expected_ += asked;
    TAheadRepaints::instance().Expect(this);
    widget_->update(asked);
}

void TAheadPicture::Update() {
    Update(QRegion(widget_->rect()));
}

bool TAheadPicture::paintOwed() {
    const QRegion region = owed_.intersected(widget_->rect());
    owed_ = QRegion();
    if (region.isEmpty()) return false;
    return paintAhead(region);
}

bool TAheadPicture::paintAhead(const QRegion& region) {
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
