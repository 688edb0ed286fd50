/*
 * Keeps equally sized pictures cut from bitmaps and paints them by index, plain, greyed, blended
 * or with an overlay. Both ways of adding reduce the transparent colour to an optional key and
 * meet in addImage, which cuts and masks. Greyed copies are cached under the same indexes as the
 * pictures, so adding or deleting a picture empties that cache.
 */
#include "platform/ImageList.h"

#include <QPainter>

namespace plat {

TImageList::~TImageList() {
    // Taken out first: a watcher may unwatch other lists or this one while it runs.
    auto calls = std::move(watchers_.calls);
    // A moved-from vector may still hold something, so it is emptied; an Unwatch from a callback
    // then edits this list and not the one being walked.
    watchers_.calls.clear();
    for (auto& call : calls)
        if (call.second) call.second();
}

void TImageList::Watch(const void* key, std::function<void()> gone) const {
    // Dropping the earlier entry keeps one call per key; watching again also moves the key to the
    // end of the calling order.
    Unwatch(key);
    watchers_.calls.emplace_back(key, std::move(gone));
}

void TImageList::Unwatch(const void* key) const {
    std::erase_if(watchers_.calls, [key](const auto& call) { return call.first == key; });
}

void TImageList::SetSize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    Clear();
}

int TImageList::addImage(const QImage& source, std::optional<QRgb> key) {
    if (source.isNull()) return -1;
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    const int first = Count();
    // A remainder is dropped: with width_ 16, a strip of 40 pixels gives 2 pictures and loses its
    // last 8 columns. A bitmap of 10 pixels still gives one, see-through on its right.
    const int pieces = std::max(1, src.width() / width_);
    for (int i = 0; i < pieces; ++i) {
        QImage piece(width_, height_, QImage::Format_ARGB32);
        piece.fill(Qt::transparent);
        const QImage part = src.copy(i * width_, 0, std::min(width_, src.width() - i * width_), std::min(height_, src.height()));
        for (int y = 0; y < part.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(part.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(piece.scanLine(y));
            // The key compares colour only, whatever the alpha; a match becomes 0, fully
            // see-through.
            for (int x = 0; x < part.width(); ++x)
                out[x] = (key && (in[x] & 0xFFFFFFu) == (*key & 0xFFFFFFu)) ? 0 : in[x];
        }
        images_.push_back(piece);
    }
    greyed_.clear();
    return first;
}

int TImageList::Add(const TBitmap& image) {
    std::optional<QRgb> key;
    if (image.Transparent() && image.TransparentColor() != clNone) key = ToQColor(image.TransparentColor()).rgb();
    return addImage(image.Image(), key);
}

int TImageList::AddMasked(const TBitmap& image, TColor maskColor) {
    std::optional<QRgb> key;
    if (maskColor != clNone) key = ToQColor(maskColor).rgb();
    return addImage(image.Image(), key);
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    // Later pictures move down by one index, so the greyed copies no longer match them.
    images_.erase(images_.begin() + index);
    greyed_.clear();
}

QImage TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return {};
    return images_[std::size_t(index)];
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= Count()) return;
    QPainter* p = canvas.Painter();
    if (!p) return;
    if (enabled) {
        p->drawImage(QPoint(x, y), images_[std::size_t(index)]);
        return;
    }
    // Null slots, one per picture; only the one being drawn is filled.
    if (greyed_.size() != images_.size()) greyed_.assign(images_.size(), QImage());
    QImage& grey = greyed_[std::size_t(index)];
    if (grey.isNull()) {
        // Grey, and lifted towards white so that it reads as unavailable.
        grey = images_[std::size_t(index)].copy();
        for (int yy = 0; yy < grey.height(); ++yy) {
            auto* line = reinterpret_cast<QRgb*>(grey.scanLine(yy));
            for (int xx = 0; xx < grey.width(); ++xx) {
                const QRgb c = line[xx];
                // Black gives 128 and white 128 + 127 = 255, so the result stays in the upper
                // half.
                const int g = 128 + qGray(c) / 2;
                line[xx] = qRgba(g, g, g, qAlpha(c));
            }
        }
    }
    p->drawImage(QPoint(x, y), grey);
}

void TImageList::SetOverlayImage(int image, int overlay) {
    if (overlay >= 1 && overlay <= 15) overlays_[overlay] = image;
}

void TImageList::DrawStyled(TCanvas& canvas, int x, int y, int index, uint32_t style, TColor blendColor) const {
    if (index < 0 || index >= Count()) return;
    QPainter* p = canvas.Painter();
    if (!p) return;
    QImage picture = images_[std::size_t(index)];
    if (style & (ILD_BLEND50 | ILD_BLEND25)) {
        // Opaque pixels take the blend colour by half (a quarter for ILD_BLEND25 alone).
        const QColor blend = ToQColor(blendColor);
        // In parts of 256; ILD_BLEND50 wins when both bits are set. Mixing 200 with 100 gives 150
        // at 128, and 175 at 64.
        const int share = (style & ILD_BLEND50) ? 128 : 64;
        picture = picture.copy();
        for (int yy = 0; yy < picture.height(); ++yy) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(yy));
            for (int xx = 0; xx < picture.width(); ++xx) {
                const QRgb c = line[xx];
                auto mix = [&](int a, int b) { return (a * (256 - share) + b * share) >> 8; };
                line[xx] = qRgba(mix(qRed(c), blend.red()), mix(qGreen(c), blend.green()), mix(qBlue(c), blend.blue()),
                                 qAlpha(c));
            }
        }
    }
    if (!(style & ILD_TRANSPARENT) && BkColor != clNone) p->fillRect(QRect(x, y, width_, height_), ToQColor(BkColor));
    p->drawImage(QPoint(x, y), picture);
    // The mask leaves 0 to 15, within overlays_, and 0 means none. The picture number is checked
    // here because SetOverlayImage stores it unchecked; the overlay itself is drawn unblended.
    const int overlay = int((style & ILD_OVERLAYMASK) >> 8);
    if (overlay > 0 && overlays_[overlay] >= 0 && overlays_[overlay] < Count())
        p->drawImage(QPoint(x, y), images_[std::size_t(overlays_[overlay])]);
}

}  // namespace plat
