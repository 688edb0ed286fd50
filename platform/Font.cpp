#include "platform/Font.h"
#include "platform/CallOut.h"

#include "platform/Numbers.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace plat {

TFont::TFont() { (void)assignQFont(QGuiApplication::font()); }

TFont::TFont(const TFont& other)
    : name_(other.name_), height_(other.height_), style_(other.style_), color_(other.color_),
      orientation_(other.orientation_), pitch_(other.pitch_) {}

TFont& TFont::operator=(const TFont& other) {
    // untouched after: handing back the reference reads nothing of the font
    Assign(other);
    return *this;
}

void TFont::SetName(const QString& name) { tell(setName(name)); }
void TFont::SetSize(int points) { tell(setHeight(heightOfPoints(points))); }
void TFont::SetHeight(int pixels) { tell(setHeight(pixels)); }
void TFont::SetStyle(TFontStyles style) { tell(setStyle(style)); }
void TFont::SetColor(TColor color) { tell(setColor(color)); }
void TFont::SetOrientation(int tenths) { tell(setOrientation(tenths)); }
void TFont::SetPitch(TFontPitch pitch) { tell(setPitch(pitch)); }
void TFont::Assign(const TFont& other) { tell(assign(other)); }
void TFont::AssignQFont(const QFont& font) { tell(assignQFont(font)); }

int TFont::Size() const { return -MulDiv(height_, 72, ScreenPixelsPerInch); }

int TFont::heightOfPoints(int points) {
    // Negated wide: the most negative height has no positive counterpart and stays the largest.
    const int64_t pixels = -int64_t(MulDiv(points, ScreenPixelsPerInch, 72));
    return int(std::min<int64_t>(pixels, std::numeric_limits<int32_t>::max()));
}

TFont::TChange TFont::setName(const QString& name) {
    if (name == name_) return TChange::None;
    name_ = name;
    return faceChanged();
}

TFont::TChange TFont::setHeight(int pixels) {
    if (pixels == height_) return TChange::None;
    height_ = pixels;
    return faceChanged();
}

TFont::TChange TFont::setStyle(TFontStyles style) {
    if (style == style_) return TChange::None;
    style_ = style;
    return faceChanged();
}

TFont::TChange TFont::setColor(TColor color) {
    if (color == color_) return TChange::None;
    color_ = color;
    return TChange::Look;
}

TFont::TChange TFont::setOrientation(int tenths) {
    if (tenths == orientation_) return TChange::None;
    orientation_ = tenths;
    return TChange::Look;
}

TFont::TChange TFont::setPitch(TFontPitch pitch) {
    if (pitch == pitch_) return TChange::None;
    pitch_ = pitch;
    return faceChanged();
}

TFont::TChange TFont::assign(const TFont& other) {
    if (&other == this) return TChange::None;
    const bool face = name_ != other.name_ || height_ != other.height_ || style_ != other.style_ || pitch_ != other.pitch_;
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    orientation_ = other.orientation_;
    pitch_ = other.pitch_;
    if (face) {
        (void)faceChanged();
        // The Qt font depends on what was just copied: the other's is this one's too. Painters
        // assign a cell's font for every cell, mostly from the same few fonts: each makes its Qt
        // font once.
        cached_ = other.ToQFont();
        cacheValid_ = true;
    }
    return face ? TChange::Face : TChange::Look;
}

TFont::TChange TFont::assignQFont(const QFont& font) {
    name_ = font.family();
    if (font.pixelSize() > 0)
        height_ = -font.pixelSize();
    else
        height_ = -int(Round(font.pointSizeF() * ScreenPixelsPerInch / 72.0));
    TFontStyles s;
    if (font.bold()) s.include(fsBold);
    if (font.italic()) s.include(fsItalic);
    if (font.underline()) s.include(fsUnderline);
    if (font.strikeOut()) s.include(fsStrikeOut);
    style_ = s;
    return faceChanged();
}

QFont TFont::ToQFont() const {
    if (cacheValid_) return cached_;
    QFont f(name_);
    f.setBold(style_.contains(fsBold));
    f.setItalic(style_.contains(fsItalic));
    f.setUnderline(style_.contains(fsUnderline));
    f.setStrikeOut(style_.contains(fsStrikeOut));
    f.setKerning(false);
    // A fixed pitch asks for a monospaced face when the named one is not there.
    if (pitch_ == fpFixed) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::Monospace);
    }
    // Sizes a file may hold past any screen's stay within what a face can be drawn at.
    constexpr int kMaxPixels = 32767;
    if (height_ < 0) {
        f.setPixelSize(int(std::min<int64_t>(-int64_t(height_), kMaxPixels)));
    } else if (height_ > 0) {
        // A cell height: scale the character height by the face's cell-to-em ratio.
        f.setPixelSize(100);
        const QFontMetrics fm(f);
        const int cell = fm.ascent() + fm.descent();
        const double pixels = std::clamp(100.0 * height_ / std::max(1, cell), 1.0, double(kMaxPixels));
        f.setPixelSize(int(Round(pixels)));
    } else {
        f.setPixelSize(MulDiv(8, ScreenPixelsPerInch, 72));  // 0: the default size, 8 points
    }
    cached_ = f;
    cacheValid_ = true;
    return f;
}

TFont::TChange TFont::faceChanged() {
    cacheValid_ = false;
    ++faceRevision_;
    return TChange::Face;
}

void TFont::tell(TChange change) {
    if (change == TChange::None) return;
    // The font is a value inside its owner: nothing of it is read after the call. Whether the
    // owner's relay reached the application is for the one who changed the font to know: it holds
    // the owner.
    (void)plat::callOut({}, OnChange);
}

}  // namespace plat
