#pragma once
// The pictures of the style's standard icons, read as one picture of the size asked for: asking
// the style for the icon itself reads every size of its picture and has the image reader load and
// ask every image-format plugin, several milliseconds before the main window's first paint.
#include <QImage>
#include <QStyle>

namespace plat {

// The picture `picture` that the application's style gives for a side x side glyph on a screen of
// `ratio` device pixels a pixel: the style's own picture, the same on every desktop whatever icon
// theme it has. A picture not read here directly, or one for a screen of a ratio other than 1, is
// asked of the style.
QImage StandardGlyph(QStyle::StandardPixmap picture, int side, qreal ratio);
// The same for the application's screens.
QImage StandardGlyph(QStyle::StandardPixmap picture, int side);

}  // namespace plat
