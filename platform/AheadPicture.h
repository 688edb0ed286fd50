#pragma once
// A widget's picture, painted ahead of its window's repaint for the parts that repaint asks for.
//
// Qt goes on with the window's backing store after a paint event returns, so drawing code that may
// reach the application (a drawing handler that frees the window) must not run inside one. A
// widget with an ahead picture takes no drawing step in its paint event: a part it has not painted
// yet is put off, and once the window's repaint is done that part is painted into the picture,
// outside any paint event, and the window repaints it at once, the paint event only copying the
// picture. A handler there may free anything: the repaint of what went then never starts. Only the
// parts asked for are painted, so a repaint costs what its region costs. A paint that does not come
// from the window's repaint (a grab or a render) paints as before, inside its event. An opaque widget
// whose window keeps its pixels in a plain raster image is painted straight into those pixels, in
// the same steps and with the same clip as the repaint's: its repaint then has nothing to copy.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <optional>

class QPaintEvent;
class QWidget;

namespace plat {

// Whether an opaque widget may be painted straight into `pixels`, its window's backing store, ahead of
// the window's repaint; `windowHasAlpha`: the window's surface has an alpha channel.
bool StoreTakesOpaquePaint(const QImage& pixels, bool windowHasAlpha);

class TAheadPicture : public QObject {
public:
    // Paints `region` of the widget onto `device` (the picture, in the widget's coordinates). It
    // may free the widget, and this picture with it.
    using TPaintRegion = std::function<void(QPaintDevice& device, const QRegion& region)>;

    // The picture of `widget`, which owns it.
    TAheadPicture(QWidget* widget, TPaintRegion paint);
    ~TAheadPicture() override;

    // For the widget's paint event, before anything is drawn: true when the event is taken care of
    // here (the picture copied, or the region put off to be painted ahead); false when the widget
    // paints the event itself as before.
    bool PaintEvent(QPaintEvent* event);

    // Asks for a repaint of `region` (of the whole widget without one), the road for the widget's
    // own changes: the region is painted ahead just before its window's repaint starts, which then
    // only copies it. A part asked for by other roads (an expose, a scroll, a plain update) is painted
    // once the repaint is done, and repainted at once.
    void Update(const QRegion& region);
    void Update();

    // Paints `region` (the whole widget without one) at once: into the picture, outside any paint
    // event, then the widget repaints it, its paint event only copying. The drawing step may free
    // the widget, and this picture with it: false then, and the repaint does not run.
    [[nodiscard]] bool PaintNow(const QRegion& region);
    [[nodiscard]] bool PaintNow();

    // While held (holds nest), Update and PaintNow ask for nothing, and what was asked before stays
    // asked: drawing code questioned outside a paint repaints none of what it touches, and nothing
    // else either.
    void Hold() { ++held_; }
    void Release() {
        if (held_ > 0) --held_;
    }

private:
    friend class TAheadRepaints;
    // Paints the parts put off into the picture; false when there is nothing to copy (the widget
    // went meanwhile).
    [[nodiscard]] bool paintOwed();
    // Paints `region` where the repaint finds it: straight into the window when it can, else into
    // the picture, ready to be copied; false when the widget went meanwhile.
    [[nodiscard]] bool paintAhead(const QRegion& region);
    // Not at all (no value) where the widget cannot be painted straight into its window; false
    // when the drawing step freed the widget.
    [[nodiscard]] std::optional<bool> paintInWindow(const QRegion& region);
    // False when the drawing step freed the widget.
    [[nodiscard]] bool paintInPicture(const QRegion& region);

    QWidget* widget_;
    TPaintRegion paint_;
    QImage picture_;
    QImage view_;      // the widget's pixels in its window's backing store, when painted there last
    QRegion owed_;     // asked for by a repaint, not painted yet
    QRegion expected_;  // asked for by Update, for the next repaint
    QRegion painted_;  // painted ahead for the repaint that copies it now
    bool paintedInWindow_ = false;  // painted_ lies in the window's backing store already
    bool painting_ = false;
    int held_ = 0;
};

}  // namespace plat
