/*
 * Paints what a cell can hold beyond plain text onto a TCanvas: gradients, buttons, progress bars,
 * pies, shapes, spelling waves and small built-in glyphs. Most shaded fills go through
 * DrawGradientRect, which asks GradientBands for a list of coloured strips and either draws them
 * one by one or lays them out in a picture first. The routines set pen, brush and font as they
 * need and mostly leave them changed, so a caller sets its own before drawing on. Two parts stand
 * apart: the wrapper that gives clipboard HTML its header of offsets, and the layered window
 * calls, which keep a picture in a child object of the window and paint it through an event
 * filter.
 */
#include "controls/ExUtilDraw.h"

#include "controls/ExStyleIF.h"
#include "platform/Bitmap.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Themes.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace plat;

namespace {

// The clamp works in 64 bits before the cast to int, so a sum far above 255 stops at 255 instead
// of wrapping to some other channel value.
int clampChannel(double v) { return int(std::clamp<int64_t>(Round(v), 0, 255)); }

int toInt(double v) { return int(Round(v)); }

// A cell's value rounded to the nearest integer it can hold: beyond the range it stops at the
// range's end, and what is no number counts as 0.
int64_t roundSaturated(double v) {
    // NaN has to go first: its comparisons are all false, so the clamp below would hand it on to
    // Round unchanged.
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 9.2e18;  // inside the 64-bit range, so the rounding cannot overflow
    return Round(std::clamp(v, -kLimit, kLimit));
}

// Pen and brush get the same colour on purpose: solidRectangle tests for that before it takes its
// quicker way.
void setPenAndBrush(TCanvas& c, TColor color) {
    c.Pen().SetColor(color);
    c.Brush().SetColor(color);
}

// Rectangle with pen and brush of one colour; a thin solid pen covers exactly the filled pixels.
void solidRectangle(TCanvas& c, const TRect& r) {
    // FillRect gets the corners in order, so a rectangle given right to left or bottom to top is
    // filled as well. With a wide, patterned or differently coloured pen the outline matters, and
    // Rectangle draws it.
    if (c.Pen().Style() == psSolid && c.Pen().Width() <= 1 && c.Pen().Color() == c.Brush().Color())
        c.FillRect({std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                    std::max(r.Top, r.Bottom)});
    else
        c.Rectangle(r);
}

void line(TCanvas& c, int x0, int y0, int x1, int y1) {
    c.MoveTo(x0, y0);
    c.LineTo(x1, y1);
}

// A state outside 1 to 3 takes the background tone, so an unknown state still paints something
// sensible.
const TColorTone& toneOf(const TColorTones& tones, uint8_t state) {
    switch (state) {
    case 1: return tones.Hover;
    case 2: return tones.Selected;
    case 3: return tones.Disabled;
    default: return tones.Background;
    }
}

}  // namespace

// ---- Colours ----

TColor DarkerColor(TColor Color) {
    // The colour is turned into plain red, green and blue before its channels are read. Halving
    // rounds down: 255 becomes 127, and black stays black.
    const TColor c = ColorToRGB(Color);
    return RGB(GetRValue(c) / 2, GetGValue(c) / 2, GetBValue(c) / 2);
}

TColor AdjustColorPercent(TColor Color, int Percent) {
    // A channel pushed past either end stays there: a light colour made lighter is white, not dark.
    const TColor c = ColorToRGB(Color);
    // The percentage is taken of the channel itself, so black stays black at any Percent. With
    // Percent = 50 a channel of 100 becomes 150, and one of 200 would be 300 and stops at 255.
    auto adjust = [Percent](int ch) { return clampChannel(ch + double(Percent) * ch / 100.0); };
    return RGB(adjust(GetRValue(c)), adjust(GetGValue(c)), adjust(GetBValue(c)));
}

TColor InterpolateColor(TColor FromColor, TColor ToColor, int Min, int Max, int Pos) {
    // An empty range has no position in it and would divide by zero below; like a missing target
    // colour it gives FromColor back just as it came in.
    if (ToColor == clNone || Max == Min) return FromColor;
    const TColor f = ColorToRGB(FromColor), t = ColorToRGB(ToColor);
    const double span = double(Max) - double(Min);
    // With Min = 0, Max = 200 and Pos = 50, a channel going from 0 to 100 gets 100 / 200 * 50 =
    // 25. A Pos beyond the range carries on past ToColor until the channel meets 0 or 255.
    auto channel = [&](int a, int b) { return clampChannel(a + Round((b - a) / span * Pos)); };
    return RGB(channel(GetRValue(f), GetRValue(t)), channel(GetGValue(f), GetGValue(t)),
               channel(GetBValue(f), GetBValue(t)));
}

// ---- Fills and gradients ----

std::vector<TGradientBand> GradientBands(TColor FromColor, TColor ToColor, int Steps, const TRect& Rect,
                                         bool Horizontal) {
    int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
    // A rectangle without height gives no bands at all, whereas one without width gets past this
    // test and yields bands of zero width, which callers must expect.
    if (T == B) return {};
    if (B < T) std::swap(T, B);
    // A rectangle given right to left is the same rectangle; bands never leave it.
    if (R < L) std::swap(L, R);
    // With one of the two colours missing there is nothing to blend: the other one fills the whole
    // rectangle as a single band.
    if (FromColor == clNone || ToColor == clNone) {
        const TColor solid = ToColor == clNone ? FromColor : ToColor;
        return {{{L, T, R, B}, ColorToRGB(solid)}};
    }
    const TColor f = ColorToRGB(FromColor), t = ColorToRGB(ToColor);
    // In 64 bits: a rectangle may reach across more pixels than an int counts.
    const int64_t N = Horizontal ? int64_t(R) - L - 1 : int64_t(B) - T - 1;
    // There are never more steps than pixels to put them on, and at least one, so Steps = 0 or a
    // negative value cannot divide by zero. The narrowing to int comes after the minimum with
    // Steps, so it cannot lose digits.
    const int S = int(std::max<int64_t>(1, std::min<int64_t>(Steps, N)));
    const double band = double(N) / S;
    // A band reaches one pixel further than its whole length. The starts are cut to whole pixels
    // and can lie that much further apart, so without the extra pixel there would be gaps between
    // bands.
    const int64_t reach = int64_t(std::trunc(band + 1));
    const double dr = double(GetRValue(t) - GetRValue(f)) / S, dg = double(GetGValue(t) - GetGValue(f)) / S,
                 db = double(GetBValue(t) - GetBValue(f)) / S;
    std::vector<TGradientBand> bands;
    bands.reserve(size_t(S) + 1);
    // The loop includes S, which makes S + 1 bands: the first has exactly FromColor and the last
    // reaches ToColor.
    for (int i = 0; i <= S; ++i) {
        const TColor color = RGB(GetRValue(f) + int(Round(i * dr)), GetGValue(f) + int(Round(i * dg)),
                                 GetBValue(f) + int(Round(i * db)));
        // A width of 100 with Steps = 16 gives N = 99, band = 6.1875 and reach = 7. Bands start at
        // 0, 6, 12, 18 and so on; the seventeenth starts at 99 and is cut at the right edge to one
        // pixel.
        const int64_t offset = int64_t(std::trunc(i * band));
        if (Horizontal)
            bands.push_back({{int(L + offset), T, int(std::min<int64_t>(R, L + offset + reach)), B}, color});
        else
            bands.push_back({{L, int(T + offset), R, int(std::min<int64_t>(B, T + offset + reach))}, color});
    }
    return bands;
}

void FillRectColor(TCanvas& Canvas, const TRect& Rect, TColor Color) {
    Canvas.Brush().SetColor(Color);
    Canvas.FillRect(Rect);
}

// Takes one of three ways: a single fill when a colour is clNone, strip by strip when the pen has
// an outline of its own or there is no painter, and otherwise a picture copied in one call.
// Whenever something is to be drawn, pen and brush end up in the colour of the last strip,
// whichever way was taken.
void DrawGradientRect(TCanvas& Canvas, TColor FromColor, TColor ToColor, int Steps, const TRect& Rect,
                      bool Horizontal) {
    if (FromColor == clNone || ToColor == clNone) {
        // One band, the plain background of most cells: drawn without making the list.
        if (Rect.Top == Rect.Bottom) return;
        setPenAndBrush(Canvas, ColorToRGB(ToColor == clNone ? FromColor : ToColor));
        solidRectangle(Canvas, {std::min(Rect.Left, Rect.Right), std::min(Rect.Top, Rect.Bottom),
                                std::max(Rect.Left, Rect.Right), std::max(Rect.Top, Rect.Bottom)});
        return;
    }
    const std::vector<TGradientBand> bands = GradientBands(FromColor, ToColor, Steps, Rect, Horizontal);
    if (bands.empty()) return;
    // The picture shows bare fills, so it can stand in for the rectangles only where
    // solidRectangle would fill too: with a solid pen at most one pixel wide. A wider or patterned
    // pen has to draw its outlines strip by strip.
    QPainter* p = bands.size() > 1 && Canvas.Pen().Style() == psSolid && Canvas.Pen().Width() <= 1 ? Canvas.Painter()
                                                                                                     : nullptr;
    if (!p) {
        // The order of the list matters: neighbouring bands overlap, and the later one must end up
        // on top.
        for (const TGradientBand& b : bands) {
            setPenAndBrush(Canvas, b.Color);
            solidRectangle(Canvas, b.Rect);
        }
        return;
    }
    // The bands cover the rectangle from one side to the other, each later one over the one
    // before: their pixels are laid out in a picture of the rectangle and copied in one call.
    const TRect& first = bands.front().Rect;
    // From its corners: a block two billion pixels across has no int width.
    QRect area(QPoint(first.Left, first.Top), QPoint(bands.back().Rect.Right - 1, bands.back().Rect.Bottom - 1));
    // A rectangle without width has bands without width: nothing to show (and the intersections
    // below would turn the inverted corners into a column left of it).
    if (!area.isValid()) area = QRect();
    // The picture covers only what the painter can show: a rectangle as large as a merged block of
    // wide columns would otherwise ask for gigabytes.
    if (const QPaintDevice* device = p->device()) {
        // The device's size is in its own pixels while the area is in the painter's coordinates,
        // so it is mapped back through the inverse transform. A transform without an inverse
        // squeezes everything flat, and nothing is drawn. Rounding outwards keeps the pixels at
        // the edge.
        bool invertible = false;
        const QTransform back = p->combinedTransform().inverted(&invertible);
        area = invertible ? area & back.mapRect(QRectF(0, 0, device->width(), device->height())).toAlignedRect()
                          : QRect();
    }
    // The clip's bounding box is in the painter's coordinates already, so it needs no mapping.
    if (p->hasClipping()) area &= p->clipBoundingRect().toAlignedRect();
    if (area.width() > 0 && area.height() > 0) {
        // The picture is kept from call to call and made anew when the size changes, as many cells
        // in a row have the same size. Old contents do not show, because every pixel is written
        // below. Each thread has its own.
        thread_local QImage picture;
        if (picture.width() != area.width() || picture.height() != area.height())
            picture = QImage(area.width(), area.height(), QImage::Format_RGB32);
        const int w = area.width(), h = area.height();
        const int length = Horizontal ? w : h, origin = Horizontal ? area.left() : area.top();
        // One colour for each column of a horizontal gradient or each row of a vertical one,
        // counted from the start of the visible area.
        std::vector<QRgb> colours(size_t(length), 0);
        for (const TGradientBand& b : bands) {
            const QRgb c = qRgb(GetRValue(b.Color), GetGValue(b.Color), GetBValue(b.Color));
            // Positions become relative to the visible area: a band from 40 to 47 in an area that
            // starts at 45 runs from -5 to 2, and the clamp leaves pixels 0 and 1.
            const int from = (Horizontal ? b.Rect.Left : b.Rect.Top) - origin;
            const int to = (Horizontal ? b.Rect.Right : b.Rect.Bottom) - origin;
            // Bands outside what is shown leave the picture alone.
            const int lo = std::clamp(from, 0, length), hi = std::clamp(to, lo, length);
            // Bands come in order along the gradient, so a later one overwrites the pixels it
            // shares with the one before, just as it would when drawn on the canvas.
            std::fill(colours.begin() + lo, colours.begin() + hi, c);
        }
        uchar* bits = picture.bits();
        // The stride counts bytes, not pixels, so the row's address is worked out on the byte
        // pointer before the cast.
        const qsizetype stride = picture.bytesPerLine();
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
            // In a horizontal gradient all rows are alike and the whole colour list is copied into
            // each; in a vertical one a row has a single colour.
            if (Horizontal)
                std::copy(colours.begin(), colours.end(), row);
            else
                std::fill(row, row + w, colours[size_t(y)]);
        }
        p->drawImage(area.topLeft(), picture);
    }
    // Drawing the picture does not touch the canvas's pen and brush; setting them here leaves the
    // same state as the strip by strip way.
    setPenAndBrush(Canvas, bands.back().Color);
}

// Fills first and frames afterwards, so the border lies on top. The colours that are clNone choose
// the fill: one flat colour, one gradient, or two gradients that meet in the middle. Vertical
// means that the colours change from top to bottom, the opposite of the Horizontal flag that
// DrawGradientRect takes.
void DrawMirrorGradient(TCanvas& Canvas, const TRect& Rect, TColor Color, TColor ColorTo, TColor MirrorColor,
                        TColor MirrorColorTo, bool Vertical, TColor BorderColor, bool BorderSidesOnly, bool Fill) {
    TRect r = Rect;
    if (Fill && Color != clNone) {
        if (MirrorColor == clNone && ColorTo == clNone) {
            setPenAndBrush(Canvas, Color);
            Canvas.Pen().SetStyle(psSolid);
            Canvas.Pen().SetWidth(1);
            Canvas.Brush().SetStyle(bsSolid);
            // The flat fill goes one row lower than the gradients do. The border below uses the
            // same r and moves down with it.
            r.Bottom += 1;
            Canvas.FillRect(r);
        } else if (MirrorColor == clNone) {
            DrawGradientRect(Canvas, Color, ColorTo, 128, r, !Vertical);
        } else if (Vertical) {
            // The middle row belongs to the second half, so the halves touch without overlapping:
            // from 0 to 21 the split is at 10, with 10 rows above and 11 below.
            const int mid = r.Top + (r.Bottom - r.Top) / 2;
            DrawGradientRect(Canvas, Color, ColorTo, 128, {r.Left, r.Top, r.Right, mid}, false);
            DrawGradientRect(Canvas, MirrorColor, MirrorColorTo, 128, {r.Left, mid, r.Right, r.Bottom}, false);
        } else {
            const int mid = r.Left + (r.Right - r.Left) / 2;
            DrawGradientRect(Canvas, Color, ColorTo, 128, {r.Left, r.Top, mid, r.Bottom}, true);
            DrawGradientRect(Canvas, MirrorColor, MirrorColorTo, 128, {mid, r.Top, r.Right, r.Bottom}, true);
        }
    }
    if (BorderColor == clNone) return;
    if (BorderSidesOnly) {
        Canvas.Pen().SetColor(BorderColor);
        line(Canvas, r.Left, r.Top, r.Left, r.Bottom);
        // Right lies just outside the rectangle, so the last column that belongs to it is Right -
        // 1.
        line(Canvas, r.Right - 1, r.Top, r.Right - 1, r.Bottom);
    } else {
        // FrameRect draws with the brush, not with the pen, which is why the border colour goes
        // there.
        Canvas.Brush().SetColor(BorderColor);
        Canvas.FrameRect(r);
    }
}

// Draws a selection that may run across several cells. Position tells which part a cell is: 0 a
// whole selection with both ends, 1 the left end, 2 the right end, 3 a piece in between. Ends get
// side lines and rounded corners; where the selection goes on into the next cell the lines run
// through to the edge.
void DrawSelectionRect(TCanvas& Canvas, TColor FromColor, TColor ToColor, TColor MirrorFromColor,
                       TColor MirrorToColor, TColor InnerTopColor, TColor InnerBottomColor, TColor BorderColor,
                       TColor CornerColor, TColor BackgroundColor, const TRect& Rect, int Position) {
    // For a Rect of 0, 0, 100, 20 this gives R = 99, B = 18 and M = 9: the right border is drawn
    // at x = 98 and the bottom one at y = 18.
    const int L = Rect.Left, T = Rect.Top, R = Rect.Right - 1, B = Rect.Bottom - 2;
    const int M = T + (B - T) / 2;
    const bool leftEdge = Position == 0 || Position == 1;
    const bool rightEdge = Position == 0 || Position == 2;

    Canvas.Pen().SetColor(InnerTopColor);
    line(Canvas, L, T + 1, R, T + 1);
    if (leftEdge) line(Canvas, L + 1, T + 1, L + 1, M);
    if (rightEdge) line(Canvas, R - 2, T + 1, R - 2, M);

    Canvas.Pen().SetColor(InnerBottomColor);
    line(Canvas, L, B - 1, R, B - 1);
    if (leftEdge) line(Canvas, L + 1, M, L + 1, B - 1);
    if (rightEdge) line(Canvas, R - 2, M, R - 2, B - 1);

    // The top and bottom lines stop two pixels short of a rounded end to leave room for its
    // corner, and run full length where the selection continues.
    const int Li = (Position == 2 || Position == 3) ? 0 : 2;
    const int Ri = (Position == 1 || Position == 3) ? 0 : 2;
    Canvas.Pen().SetColor(BorderColor);
    line(Canvas, L + Li, T, R - Ri, T);
    line(Canvas, L + Li, B, R - Ri, B);
    if (rightEdge) line(Canvas, R - 1, T + 2, R - 1, B - 1);
    if (leftEdge) line(Canvas, L, T + 2, L, B - 1);

    if (leftEdge) {
        // The corner pixels come after the lines because they replace some of the lines' pixels.
        // The outermost pixel then gets the background colour, which makes the corner look round.
        for (const QPoint p : {QPoint(L + 1, T), QPoint(L + 1, T + 1), QPoint(L, T + 1), QPoint(L + 1, B),
                               QPoint(L + 1, B - 1), QPoint(L, B - 1)})
            Canvas.SetPixel(p.x(), p.y(), CornerColor);
        Canvas.SetPixel(L, T, BackgroundColor);
        Canvas.SetPixel(L, B, BackgroundColor);
    }
    if (rightEdge) {
        for (const QPoint p : {QPoint(R - 2, T), QPoint(R - 2, T + 1), QPoint(R - 1, T + 1), QPoint(R - 2, B),
                               QPoint(R - 2, B - 1), QPoint(R - 1, B - 1)})
            Canvas.SetPixel(p.x(), p.y(), CornerColor);
        Canvas.SetPixel(R - 1, T, BackgroundColor);
        Canvas.SetPixel(R - 1, B, BackgroundColor);
    }

    // The inside keeps clear of the border and the inner lines. In the example of 0, 0, 100, 20
    // with both ends it is 2, 2, 97, 17, right and bottom excluded, next to the inner lines at x =
    // 97 and y = 17.
    const TRect inside{L + Li, T + 2, R - Ri, B - 1};
    if (ToColor == clNone) {
        setPenAndBrush(Canvas, FromColor);
        Canvas.FillRect(inside);
    } else if (MirrorFromColor == clNone) {
        DrawGradientRect(Canvas, FromColor, ToColor, 16, inside, false);
    } else {
        const int mid = inside.Top + (inside.Bottom - inside.Top) / 2;
        DrawGradientRect(Canvas, FromColor, ToColor, 16, {inside.Left, inside.Top, inside.Right, mid}, false);
        DrawGradientRect(Canvas, MirrorFromColor, MirrorToColor, 16, {inside.Left, mid, inside.Right, inside.Bottom},
                         false);
    }
}

// ---- Cell buttons ----

namespace {

void themed(TCanvas& c, QWidget* window, QStringView cls, int part, int state, const TRect& r) {
    // Without theme data for the class nothing is drawn, and no classic button takes its place.
    if (const TThemeData theme = OpenThemeData(window, cls)) DrawThemeBackground(theme, c, part, state, r);
}

// Kind 2 is the flat form of kind 1. Of the states only 3, disabled, changes the classic look;
// hover and selected are drawn like the normal state.
unsigned classicFlags(uint8_t kind, uint8_t state) {
    unsigned flags = state == 3 ? DFCS_INACTIVE : 0;
    if (kind == 2) flags |= DFCS_FLAT;
    return flags;
}

}  // namespace

// Kind chooses the look: 0 themed, 1 classic, 2 classic and flat, 3 drawn from the given tones;
// any other kind draws nothing.
void DrawComboButton(TCanvas& Canvas, QWidget* WindowHandle, const TRect& Rect, uint8_t Kind, uint8_t State,
                     const TColorTones& Tones) {
    // The button is a strip 17 pixels wide at the right end of the cell: with Rect.Right = 100 it
    // runs from 81 to 98.
    TRect r{Rect.Right - 19, Rect.Top + 1, Rect.Right - 2, Rect.Bottom - 1};
    switch (Kind) {
    case 0: themed(Canvas, WindowHandle, u"combobox", CP_DROPDOWNBUTTON, State == 3 ? CBXS_DISABLED : CBXS_NORMAL, r); break;
    case 1:
    case 2: DrawFrameControl(Canvas, r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | classicFlags(Kind, State)); break;
    case 3: {
        // The tone look is narrower, 14 pixels instead of 17, and keeps the same right edge.
        r.Left += 3;
        setPenAndBrush(Canvas, toneOf(Tones, State).BrushColor);
        Canvas.Rectangle(r);
        Canvas.Pen().SetColor(Tones.Background.BorderColor);
        line(Canvas, r.Left + 1, r.Top, r.Left + 1, r.Bottom);
        setPenAndBrush(Canvas, Tones.Background.TextColor);
        // The arrow has fixed offsets from the button's upper left corner, so its place does not
        // depend on the height of the cell.
        Canvas.Polygon({{r.Left + 5, r.Top + 8}, {r.Left + 11, r.Top + 8}, {r.Left + 8, r.Top + 11}});
        break;
    }
    default: break;
    }
}

void DrawPushButton(TCanvas& Canvas, QWidget* WindowHandle, const TRect& Rect, uint8_t Kind, uint8_t State,
                    const TColorTones& Tones) {
    switch (Kind) {
    // The theme counts its push button states from 1 (normal, hot, pressed, disabled) and State
    // counts from 0, hence the + 1. The clamp keeps a larger State at disabled.
    case 0: themed(Canvas, WindowHandle, u"button", BP_PUSHBUTTON, std::clamp<int>(State, 0, 3) + 1, Rect); break;
    case 1:
    case 2: {
        // Indexed by State, in the order normal, hover, selected, disabled. The test beside its
        // use keeps a larger State from reading past the end and draws it as normal.
        static constexpr unsigned byState[] = {0, DFCS_HOT, DFCS_PUSHED, DFCS_INACTIVE};
        TRect r = Rect;
        DrawFrameControl(Canvas, r, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (State <= 3 ? byState[State] : 0) | (Kind == 2 ? DFCS_FLAT : 0));
        break;
    }
    case 3:
        Canvas.Brush().SetColor(toneOf(Tones, State).BrushColor);
        Canvas.Pen().SetColor(toneOf(Tones, State).BorderColor);
        Canvas.Rectangle(Rect);
        break;
    default: break;
    }
}

void DrawSpinButtons(TCanvas& Canvas, QWidget* WindowHandle, const TRect& Rect, uint8_t Kind, uint8_t State,
                     const TColorTones& Tones) {
    // The two buttons share a strip 15 pixels wide at the right end of the cell, and M divides it
    // into an upper and a lower half.
    const TRect A{Rect.Right - 16, Rect.Top - 1, Rect.Right - 1, Rect.Bottom - 1};
    const int M = A.Top + (A.Bottom - A.Top) / 2;
    switch (Kind) {
    case 0: {
        const int state = State == 3 ? UPS_DISABLED : UPS_NORMAL;
        themed(Canvas, WindowHandle, u"spin", SPNP_UP, state, {A.Left, A.Top, A.Right, M});
        themed(Canvas, WindowHandle, u"spin", SPNP_DOWN, state, {A.Left, M, A.Right, A.Bottom});
        break;
    }
    case 1:
    case 2: {
        // The lower button starts at M + 1, which leaves one row free between the two; the themed
        // halves above touch at M. A strip from -1 to 21 has M = 10: the upper button ends above
        // row 10 and the lower one starts at row 11.
        TRect up{A.Left, A.Top, A.Right, M}, down{A.Left, M + 1, A.Right, A.Bottom};
        DrawFrameControl(Canvas, up, DFC_SCROLL, DFCS_SCROLLUP | classicFlags(Kind, State));
        DrawFrameControl(Canvas, down, DFC_SCROLL, DFCS_SCROLLDOWN | classicFlags(Kind, State));
        break;
    }
    case 3:
        setPenAndBrush(Canvas, toneOf(Tones, State).BrushColor);
        Canvas.Rectangle(A.Left, A.Top, A.Right, M);
        Canvas.Rectangle(A.Left, M + 1, A.Right, A.Bottom);
        setPenAndBrush(Canvas, clBlack);
        Canvas.Polygon({{A.Left + 5, A.Top + 5}, {A.Left + 9, A.Top + 5}, {A.Left + 7, A.Top + 3}});
        Canvas.Polygon({{A.Left + 5, M + 2}, {A.Left + 9, M + 2}, {A.Left + 7, M + 4}});
        break;
    default: break;
    }
}

// ---- Bars ----

void DrawProgressBar(TCanvas& Canvas, const TRect& Rect, TColor Color, TColor FontColor, TColor ColorTo,
                     TColor FontColorTo, double Position, int MarginX, int MarginY, int Min, int Max,
                     const QString& Format, TColor BorderColor, bool Print) {
    // The brush colour found here is needed twice at the end: it draws the outermost frame, and it
    // is what the brush goes back to.
    const TColor saved = Canvas.Brush().Color();
    setPenAndBrush(Canvas, Color);
    Canvas.Font().SetColor(FontColor);

    QString text;
    int64_t pct;
    if (!Format.isEmpty()) {
        try {
            // Whole-number conversions need an integer argument, so the cell's value is rounded
            // for them; the other conversions get it as it is.
            if (Format.contains(u'd') || Format.contains(u'u'))
                text = plat::Format(Format, {static_cast<long long>(roundSaturated(Position))});
            else
                text = plat::Format(Format, {Position});
        } catch (const EFormatError&) {
            text.clear();  // a format that does not fit shows the bar alone
        }
        // With a format the value is placed between Min and Max: 100 between 50 and 250 gives 25
        // percent. An empty range counts as 0 percent rather than dividing by zero. Without a
        // format the value itself is the percentage.
        pct = Max == Min ? 0 : roundSaturated((Position - Min) * 100.0 / (double(Max) - Min));
    } else {
        pct = roundSaturated(Position);
        text = QString::number(pct) + u'%';
    }
    // The limit comes after the text is made, so a value of 130 still reads 130% while the bar is
    // just full.
    pct = std::clamp<int64_t>(pct, 0, 100);

    TRect R{Rect.Left + MarginX, Rect.Top + MarginY, Rect.Right - MarginX, Rect.Bottom - MarginY};
    // This is where the done part ends: a bar from 10 to 210 at 25 percent is split at 60.
    const int split = R.Left + toInt(double(pct) * (R.Right - R.Left) / 100.0);
    const QSize extent = Canvas.TextExtent(text);
    const int tx = R.Left + (R.Right - R.Left - extent.width()) / 2;
    const int ty = Print ? R.Top + (R.Bottom - R.Top + extent.height()) / 2
                         : R.Top + (R.Bottom - R.Top - extent.height()) / 2;
    // The same text is written twice at the same place, each time cut to one side of the split and
    // with that side's colours. A character that lies across the split therefore changes colour in
    // the middle.
    Canvas.TextRect({R.Left, R.Top, split, R.Bottom}, tx, ty, text);

    setPenAndBrush(Canvas, ColorTo);
    Canvas.Font().SetColor(FontColorTo);
    Canvas.TextRect({split, R.Top, R.Right, R.Bottom}, tx, ty, text);

    Canvas.Brush().SetColor(BorderColor);
    Canvas.Pen().SetColor(saved);
    // The frames go around the bar, one and two pixels outside it, so margins below 2 put them
    // beyond Rect.
    R = {R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1};
    if (BorderColor != clNone) Canvas.FrameRect(R);
    // This brings back the brush colour the caller had, and the outer ring is then drawn with it.
    Canvas.Brush().SetColor(saved);
    R = {R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1};
    Canvas.FrameRect(R);
}

// Draws the circle and the two radii on the canvas, draws the same lines again in a picture of its
// own, fills the sector there and lays the filled pixels over the canvas. A clNone colour leaves
// just the lines.
void DrawProgressPie(TCanvas& Canvas, const TRect& Rect, TColor Color, int Percent, bool Print) {
    constexpr TColor outline = RGB(0x80, 0x80, 0x80);
    const int W = Rect.Right - Rect.Left, H = Rect.Bottom - Rect.Top;
    const int CX = Rect.Left + W / 2, CY = Rect.Top + H / 2;
    // The angle runs clockwise from twelve o'clock, hence sine for x and minus cosine for y. In a
    // square from 0 to 21 the centre is (10, 10), and 25 percent puts the end of the radius at
    // (21, 10). The one added to the size makes the radius reach the outline, which closes the
    // sector.
    const double A = Percent / 100.0 * 2 * std::numbers::pi;
    const QPoint end(CX + toInt((W + 1) * 0.5 * std::sin(A)), CY - toInt((H + 1) * 0.5 * std::cos(A)));

    // Canvas and picture share this code and differ by the shift alone. The lines must be the same
    // in both, or the filled area would not fit the outline already drawn.
    auto outlineAndRadii = [&](TCanvas& c, QPoint shift) {
        c.Ellipse(Rect.Left + shift.x(), Rect.Top + shift.y(), Rect.Right + shift.x(), Rect.Bottom + shift.y());
        c.MoveTo(CX + shift.x(), Rect.Top + shift.y());
        c.LineTo(CX + shift.x(), CY + shift.y());
        c.LineTo(end.x() + shift.x(), end.y() + shift.y());
    };
    Canvas.Pen().SetColor(outline);
    Canvas.Pen().SetWidth(1);
    Canvas.Pen().SetStyle(psSolid);
    outlineAndRadii(Canvas, {});
    // The colour is set after the outline, so the ellipse itself was drawn with the brush the
    // caller had.
    Canvas.Brush().SetColor(Color);
    if (Percent == 0 || W <= 0 || H <= 0) return;

    // The sector is the area a fill from just below twelve o'clock reaches before the outline and
    // the radii: found on a picture of those lines alone, as a window cannot be read back. The
    // seed lies inside on every canvas here, whose y axis runs downwards, printed or not.
    (void)Print;
    QPainter* painter = Canvas.Painter();
    if (!painter || Color == clNone) return;
    const QRect whole(QPoint(std::min(Rect.Left, end.x()) - 1, std::min(Rect.Top, end.y()) - 1),
                      QPoint(std::max(Rect.Right, end.x() + 1), std::max(Rect.Bottom, end.y() + 1)));
    // The picture covers only what the painter can show (and a pixel around it, so the lines just
    // outside still bound the fill): a cell merged over a printed page's rows would otherwise ask
    // for two pictures of hundreds of megabytes.
    QRect area = whole;
    if (const QPaintDevice* device = painter->device(); device && device->width() > 0 && device->height() > 0) {
        bool invertible = false;
        const QTransform back = painter->combinedTransform().inverted(&invertible);
        if (invertible)
            area &= back.mapRect(QRectF(0, 0, device->width(), device->height())).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    if (painter->hasClipping()) area &= painter->clipBoundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (area.isEmpty()) return;
    const QPoint origin = area.topLeft();
    const int mw = area.width(), mh = area.height();
    QImage mask(mw, mh, QImage::Format_RGB32);
    mask.fill(Qt::white);
    {
        TCanvas m(&mask);
        m.Pen().SetColor(outline);
        // With a clear brush the ellipse leaves its inside white, so nothing but the lines can
        // stop the fill.
        m.Brush().SetStyle(bsClear);
        outlineAndRadii(m, -origin);
    }
    const QRgb border = ToQColor(outline).rgb();
    const QPoint seed = QPoint(CX + 1, Rect.Top + 2) - origin;
    // In a very narrow sector the seed falls on a line; then there is no area to fill and the
    // lines alone remain.
    if (mask.valid(seed) && mask.pixel(seed) == border) return;
    // The sector goes into a second, transparent picture, so that copying it covers no other pixel
    // of the canvas.
    QImage fill(mw, mh, QImage::Format_ARGB32_Premultiplied);
    fill.fill(Qt::transparent);
    const QRgb paint = ToQColor(Color).rgba();
    // The pixels of the region around `from` that no line bounds, each marked as it is met.
    std::vector<QPoint> region, stack;
    // Uses a stack of its own instead of recursion, as a region can have far more pixels than the
    // call stack has room for. A filled pixel takes the border colour in the mask, so no later
    // call fills it again. The region stays in `region` until the next call, for the caller to
    // paint or drop.
    auto flood = [&](QPoint from) {
        region.clear();
        stack.assign(1, from);
        mask.setPixel(from, border);
        while (!stack.empty()) {
            const QPoint p = stack.back();
            stack.pop_back();
            region.push_back(p);
            // Only the four direct neighbours are followed. A slanted line is a chain of pixels
            // that touch at their corners, and a fill that also went diagonally would slip through
            // it.
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint q = p + d;
                if (mask.valid(q) && mask.pixel(q) != border) {
                    mask.setPixel(q, border);
                    stack.push_back(q);
                }
            }
        }
    };
    // The seed may lie outside the visible part; then the search along the edges below has to find
    // the sector.
    if (mask.valid(seed)) {
        flood(seed);
        for (const QPoint p : region) fill.setPixel(p, paint);
    }
    if (area != whole) {
        // A region the cut crosses may join the sector outside the picture: it is filled when
        // most of its pixels lie inside the ellipse and clockwise from twelve o'clock to the end.
        const double ex = 0.5 * (Rect.Left + Rect.Right), ey = 0.5 * (Rect.Top + Rect.Bottom);
        const double ea = 0.5 * W, eb = 0.5 * H;
        const double twoPi = 2 * std::numbers::pi;
        auto clockwise = [&](double dx, double dy) {
            // With the arguments in this order the angle is 0 at twelve o'clock and a quarter turn
            // at three. The left half comes out negative and is moved up by a full turn: nine
            // o'clock gives minus a quarter, so three quarters.
            const double t = std::atan2(dx, -dy);
            return t < 0 ? t + twoPi : t;
        };
        const bool full = end.x() == CX && end.y() < CY;  // the end radius back at twelve o'clock
        // At 100 percent the end of the radius is straight above the centre and would measure as
        // 0, which would leave the sector empty; it counts as a whole turn instead.
        const double endAngle = full ? twoPi : clockwise(end.x() - CX, end.y() - CY);
        auto inSector = [&](QPoint p) {
            // Back to canvas coordinates, plus one half to test the middle of the pixel rather
            // than its corner.
            const double x = p.x() + origin.x() + 0.5, y = p.y() + origin.y() + 0.5;
            const double u = (x - ex) / ea, v = (y - ey) / eb;
            return u * u + v * v < 1 && clockwise(x - CX, y - CY) <= endAngle;
        };
        auto fromEdge = [&](QPoint p) {
            // Lines and pixels filled earlier, the region of the seed among them, have the border
            // colour, so a region is counted once however many edge pixels it has.
            if (mask.pixel(p) == border) return;
            flood(p);
            size_t inside = 0;
            for (const QPoint q : region) inside += inSector(q);
            // A majority decides, since pixels next to the lines can fall on the wrong side of the
            // computed sector.
            if (2 * inside > region.size())
                for (const QPoint q : region) fill.setPixel(q, paint);
        };
        // A region that the cut has separated from the seed must touch the edge of the picture, so
        // it is enough to start from the four sides.
        for (int x = 0; x < mw; ++x) {
            fromEdge({x, 0});
            fromEdge({x, mh - 1});
        }
        for (int y = 0; y < mh; ++y) {
            fromEdge({0, y});
            fromEdge({mw - 1, y});
        }
    }
    painter->drawImage(origin, fill);
}

void DrawBalanceBar(TCanvas& Canvas, const TRect& Rect, int Position, int Max, bool ShowValue, TColor NegativeColor,
                    TColor PositiveColor) {
    (void)ShowValue;  // the value is not written: the bar alone shows it
    // Besides avoiding a division by zero, this keeps the clamp below valid, which needs its lower
    // limit not to exceed the upper one.
    if (Max <= 0) return;
    const TRect R{Rect.Left + 2, Rect.Top + 2, Rect.Right - 2, Rect.Bottom - 2};
    const int H = (R.Right - R.Left) / 2;
    Position = std::clamp(Position, -Max, Max);
    // The bar grows from the middle to either side. For a Rect from 0 to 104 the middle is at 52
    // and H is 50; Position = -40 with Max = 200 gives X = -10, a bar from 42 to 52.
    const int X = toInt(double(H) * Position / Max);
    if (Position < 0) {
        setPenAndBrush(Canvas, NegativeColor);
        Canvas.Rectangle(R.Left + H + X, R.Top, R.Left + H, R.Bottom);
    } else {
        setPenAndBrush(Canvas, PositiveColor);
        Canvas.Rectangle(R.Left + H, R.Top, R.Left + H + X, R.Bottom);
    }
}

// Works in layers: the empty bar, the finished part clipped to Rect, the text, and the frame once
// more on top. The finished part is either stacked pieces with a colour for each level, or one
// colour chosen by the level reached, drawn smooth or as blocks.
void DrawStyledProgress(TCanvas& Canvas, const TRect& Rect, int Percent, const TStyledProgressAppearance& A) {
    const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
    // The length available for the finished part: the bar less one pixel of frame at both ends.
    const int E = (A.Vertical ? B - T : R - L) - 2;
    const TColor frameColor = A.ShowBorder ? A.BorderColor : A.UnCompleteColor;

    Canvas.Brush().SetColor(A.UnCompleteColor);
    Canvas.Pen().SetColor(frameColor);
    Canvas.Rectangle(L, T, R, B);

    // Shades across the bar, not along it: cTo at both long edges and c in the middle, which gives
    // a rounded look. The two gradients meet at the middle line.
    auto piece = [&](const TRect& p, TColor c, TColor cTo) {
        if (A.ShowGradient) {
            if (A.Vertical) {
                const int mid = p.Left + (p.Right - p.Left) / 2;
                DrawGradientRect(Canvas, cTo, c, A.Steps, {p.Left, p.Top, mid, p.Bottom}, true);
                DrawGradientRect(Canvas, c, cTo, A.Steps, {mid, p.Top, p.Right, p.Bottom}, true);
            } else {
                const int mid = p.Top + (p.Bottom - p.Top) / 2;
                DrawGradientRect(Canvas, cTo, c, A.Steps, {p.Left, p.Top, p.Right, mid}, false);
                DrawGradientRect(Canvas, c, cTo, A.Steps, {p.Left, mid, p.Right, p.Bottom}, false);
            }
        } else {
            Canvas.Brush().SetColor(c);
            Canvas.FillRect(p);
        }
    };
    // Turns a percentage into pixels along the bar: 25 with E = 200 gives 50.
    auto lengthOf = [E](double hundredths) { return toInt(hundredths / 100.0 * E); };

    // The percentage is a cell's value: past 100 the bar is full and stays inside its rectangle;
    // the text still shows the value.
    const int done = std::clamp(Percent, 0, 100);
    // Level limits outside 0 .. 100 or out of order make pieces longer than the bar: they are cut.
    const TClipState clip = Canvas.SaveClip();
    Canvas.IntersectClipRect(Rect);
    if (done > 0) {
        if (A.Stacked) {
            struct Piece {
                int length;
                TColor c, cTo;
            };
            std::vector<Piece> pieces;
            // Pieces are listed from the start of the bar, one for each level reached. With limits
            // 50 and 75, E = 200 and done = 60 there are two: 100 pixels for the first level and
            // 20 for the next.
            if (done < A.Level1Perc) {
                pieces.push_back({lengthOf(done), A.Level0Color, A.Level0ColorTo});
            } else {
                pieces.push_back({lengthOf(A.Level1Perc), A.Level0Color, A.Level0ColorTo});
                if (done < A.Level2Perc) {
                    pieces.push_back({toInt(E * double(done - A.Level1Perc) / 100.0), A.Level1Color, A.Level1ColorTo});
                } else {
                    pieces.push_back({toInt(E * double(A.Level2Perc - A.Level1Perc) / 100.0), A.Level1Color,
                                      A.Level1ColorTo});
                    // At 100 percent the third piece takes what the first two left over, so their
                    // rounding cannot leave the bar a pixel short.
                    const int third = done == 100 ? E - pieces[0].length - pieces[1].length
                                                     : toInt(E * double(done - A.Level2Perc) / 100.0);
                    pieces.push_back({third, A.Level3Color, A.Level3ColorTo});
                }
            }
            int at = 0;
            for (size_t i = 0; i < pieces.size(); ++i) {
                const Piece& p = pieces[i];
                if (A.Vertical) {
                    // Each piece sits on the one before; the third one pixel higher.
                    const int lift = i == 2 ? 1 : 0;
                    // The first piece stops one row above B to spare the frame. With B = 100 and
                    // lengths 40 and 20 the first runs from 60 to 99 and the second from 40 to 60.
                    const int bottom = i == 0 ? B - 1 : B - at - lift;
                    piece({L + 1, B - at - p.length - lift, R - 1, bottom}, p.c, p.cTo);
                } else {
                    piece({L + 1 + at, T + 1, L + 1 + at + p.length, B - 1}, p.c, p.cTo);
                }
                at += p.length;
            }
        } else {
            TColor c, cTo;
            // The levels are tested from low to high and the first match wins. With limits 50 and
            // 75, 60 gets the Level1 colours, 80 the Level2 colours and 100 the Level3 colours.
            if (done < A.Level1Perc) c = A.Level0Color, cTo = A.Level0ColorTo;
            else if (done < A.Level2Perc) c = A.Level1Color, cTo = A.Level1ColorTo;
            else if (done > 99) c = A.Level3Color, cTo = A.Level3ColorTo;
            else c = A.Level2Color, cTo = A.Level2ColorTo;
            if (A.CompletionSmooth) {
                const int len = lengthOf(done);
                if (A.Vertical)
                    piece({L + 1, B - len - 1, R - 1, B - 1}, c, cTo);
                else
                    piece({L + 1, T + 1, L + 1 + len, B - 1}, c, cTo);
            } else {
                Canvas.Brush().SetColor(A.UnCompleteColor);
                const int N = toInt(double(done) * E / 100.0);
                // Block k along the bar, `len` pixels from its start `from` (pixels past the bar's start).
                auto block = [&](int from, int len) {
                    // Blocks lie one pixel further inside than the smooth bar, so a thin rim shows
                    // around them. In a vertical bar they are counted upwards from the bottom.
                    if (A.Vertical)
                        piece({L + 2, B - 2 - from - len, R - 2, B - 2 - from}, c, cTo);
                    else
                        piece({L + 2 + from, T + 2, L + 2 + from + len, B - 2}, c, cTo);
                };
                if (N > 9) {
                    // A block takes 9 pixels: 7 filled and 2 free. N = 50 gives five blocks
                    // starting at 0, 9, 18, 27 and 36, and the remaining 5 pixels give a shorter
                    // one of 4 at 45. A remainder of 1 or 2 would be gap alone and is left out.
                    const int blocks = N / 9;
                    for (int k = 0; k < blocks; ++k) block(9 * k, 7);
                    if (N % 9 > 2) block(9 * blocks, N % 9 - 1);
                    Canvas.Brush().SetStyle(bsClear);
                } else if (N > 1) {
                    // Too short for the row of blocks: a single one that grows with the value, one
                    // pixel less than N.
                    block(0, N - 1);
                }
            }
        }
    }
    // The clip is lifted before the text is written, so a percentage wider than a narrow bar is
    // not cut off.
    Canvas.RestoreClip(clip);

    if (A.ShowPercentage) {
        Canvas.Brush().SetStyle(bsClear);
        // Without a font of its own the text uses the one the canvas has; in both cases the colour
        // is set separately below.
        if (A.Font) {
            Canvas.Font().SetName(A.Font->Name());
            Canvas.Font().SetHeight(A.Font->Height());
            Canvas.Font().SetStyle(A.Font->Style());
        }
        Canvas.Font().SetColor(A.CompleteFontColor);
        const QString s = QString::number(Percent) + u'%';
        const QSize ext = Canvas.TextExtent(s);
        if (A.Vertical) {
            // The size was measured before the text is turned. Turned by 90 degrees (900 tenths)
            // it reads upwards, so its width counts along y and its starting point lies half that
            // width below the middle.
            Canvas.Font().SetOrientation(900);
            Canvas.TextOut(L + (R - L) / 2 - ext.height() / 2, T + (B - T) / 2 + ext.width() / 2, s);
        } else {
            Canvas.TextOut(L + (R - L) / 2 - ext.width() / 2, T + (B - T) / 2 - ext.height() / 2, s);
        }
    }

    // Pieces, blocks and text may have covered the frame drawn at the start; the clear brush
    // leaves what is inside.
    Canvas.Pen().SetColor(frameColor);
    Canvas.Brush().SetStyle(bsClear);
    Canvas.Rectangle(L, T, R, B);
}

// ---- Shapes and marks ----

void DrawCellShape(TCanvas& Canvas, int X, int Y, int Width, int Height, int Shape, TColor BrushColor,
                   TColor PenColor) {
    Canvas.Brush().SetColor(BrushColor);
    Canvas.Pen().SetColor(PenColor);
    // Shapes with equal sides take the smaller measure and stay at the upper left corner of the
    // area; they are not centred.
    if (Shape == csCircle || Shape == csSquare || Shape == csRoundSquare) Width = Height = std::min(Width, Height);
    const int hw = Width / 2, hh = Height / 2;
    // Arrows use sizes rounded down to even numbers so that both sides match: a width of 21 counts
    // as 20, with the tip at 10 and the stem from 5 to 15.
    const int We = Width & ~1, He = Height & ~1;
    const int W4 = We / 4, H4 = He / 4;
    // Points lie 36 degrees apart, clockwise from the top. Even numbers are the tips, at half the
    // width and height; odd ones are the notches, at a third of that. Number 0 is the tip at the
    // top centre.
    auto star = [&](std::initializer_list<int> ks) {
        QList<QPoint> pts;
        for (int k : ks) {
            const double theta = k * 36.0 * std::numbers::pi / 180.0;
            const double rx = k % 2 == 0 ? hw : hw / 3.0, ry = k % 2 == 0 ? hh : hh / 3.0;
            pts.append({X + hw + toInt(std::sin(theta) * rx), Y + hh - toInt(std::cos(theta) * ry)});
        }
        Canvas.Polygon(pts);
    };
    switch (Shape) {
    case csRectangle:
    case csSquare: Canvas.Rectangle(X + 1, Y + 1, X + Width - 1, Y + Height - 1); break;
    case csCircle:
    case csEllips: Canvas.Ellipse(X, Y, X + Width, Y + Height); break;
    case csTriangleLeft: Canvas.Polygon({{X + Width, Y}, {X + Width, Y + Height}, {X, Y + hh}}); break;
    case csTriangleRight: Canvas.Polygon({{X, Y}, {X, Y + Height}, {X + Width, Y + hh}}); break;
    case csTriangleUp: Canvas.Polygon({{X, Y + Height}, {X + Width, Y + Height}, {X + hw, Y}}); break;
    case csTriangleDown: Canvas.Polygon({{X, Y}, {X + Width, Y}, {X + hw, Y + Height}}); break;
    case csDiamond: Canvas.Polygon({{X, Y + hh}, {X + hw, Y}, {X + 2 * hw, Y + hh}, {X + hw, Y + 2 * hh}}); break;
    case csLineVert: Canvas.Rectangle(X + hw, Y, X + hw + 1, Y + Height); break;
    case csLineHorz: Canvas.Rectangle(X, Y + hh, X + Width, Y + hh + 1); break;
    case csRoundRect:
    case csRoundSquare: Canvas.RoundRect(X, Y, X + Width, Y + Height, 10, 10); break;
    case csStar: star({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}); break;
    case csArrowUp:
        Canvas.Polygon({{X, Y + hh}, {X + We / 2, Y}, {X + We, Y + hh}, {X + 3 * W4, Y + hh}, {X + 3 * W4, Y + Height},
                        {X + W4, Y + Height}, {X + W4, Y + hh}});
        break;
    case csArrowDown:
        Canvas.Polygon({{X, Y + hh}, {X + We / 2, Y + Height}, {X + We, Y + hh}, {X + 3 * W4, Y + hh}, {X + 3 * W4, Y},
                        {X + W4, Y}, {X + W4, Y + hh}});
        break;
    case csArrowLeft:
        Canvas.Polygon({{X, Y + He / 2}, {X + hw, Y}, {X + hw, Y + H4}, {X + Width, Y + H4}, {X + Width, Y + 3 * H4},
                        {X + hw, Y + 3 * H4}, {X + hw, Y + He}});
        break;
    case csArrowRight:
        Canvas.Polygon({{X + Width, Y + He / 2}, {X + hw, Y}, {X + hw, Y + H4}, {X, Y + H4}, {X, Y + 3 * H4},
                        {X + hw, Y + 3 * H4}, {X + hw, Y + He}});
        break;
    // The top tip, the notch at the bottom and the four points to the left of them: the left half
    // of the star, closed along its middle.
    case csHalfStar: star({0, 5, 6, 7, 8, 9}); break;
    default: break;
    }
}

void DrawDownTriangle(TCanvas& Canvas, int X, int Y, TColor Color) {
    setPenAndBrush(Canvas, Color);
    // X is the middle of the upper edge: the triangle is 6 pixels wide, and its point lies 3 below
    // Y.
    Canvas.Polygon({{X - 3, Y}, {X + 3, Y}, {X, Y + 3}});
}

namespace {

// Where a single-line edit of the given height lays out the character at `index` (the end of the
// text for its length): the frame, the edit's text margins, then the advance of the text before.
QPoint editCharPos(QWidget* owner, const QFont& font, const QString& text, int index, int height) {
    QStyle* style = owner ? owner->style() : QApplication::style();
    QStyleOptionFrame opt;
    opt.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, owner);
    const int frame = opt.lineWidth;
    constexpr int horizontalMargin = 2, verticalMargin = 1;
    const QFontMetrics fm(font);
    index = std::clamp(index, 0, int(text.size()));
    const int x = frame + horizontalMargin + fm.horizontalAdvance(text.left(index));
    // The line of text is centred in what the frame and margins leave. With height 20, a frame of
    // 2 and a font height of 12, inner is 14 and y is 3 + 1 = 4. A cell too low for the font
    // starts at the margin instead of going negative.
    const int inner = height - 2 * (frame + verticalMargin);
    const int y = frame + verticalMargin + std::max(0, (inner - fm.height() + 1) / 2);
    return {x, y};
}

}  // namespace

void DrawErrorUnderline(QWidget* Owner, TCanvas& Canvas, const QString& Text, const TRect& Rect, int OffsetY,
                        int Start, int Length) {
    const QFont font = Owner ? Owner->font() : Canvas.Font().ToQFont();
    const int len = int(Text.size()), h = Rect.Height();
    auto pos = [&](int index) { return editCharPos(Owner, font, Text, index, h); };
    int X0, Y0, X1, Y1;
    // A Start at or past the end of the text, as when a word is missing there, begins the wave 4
    // pixels after the last character.
    if (Start < len) {
        const QPoint p = pos(Start);
        X0 = p.x(), Y0 = p.y();
    } else {
        const QPoint p = pos(len);
        X0 = p.x() + 4, Y0 = p.y();
    }
    // Added in 64 bits, because Start and Length together may exceed an int when a caller passes a
    // very large Length for "to the end".
    if (int64_t(Start) + Length < len) {
        const QPoint p = pos(Start + Length - 1);
        X1 = p.x(), Y1 = p.y();
    } else {
        X1 = pos(len - 1).x() + 4, Y1 = Y0;
    }
    // Past the cell nothing shows: a word longer than the cell is waved up to just past its edge,
    // in the same steps, so what shows is unchanged.
    X1 = int(std::min<int64_t>(X1, std::max<int64_t>(0, Rect.Width()) + 6));
    Canvas.Pen().SetColor(clRed);
    Canvas.Pen().SetWidth(2);
    Canvas.MoveTo(Rect.Left + X0, Rect.Top + Y0 + OffsetY + 3);
    int G = 3, X = X0;
    // Every step goes 3 pixels to the right and switches between the upper and the lower line.
    // From X0 = 5 to X1 = 12 the points lie at 8, 11 and 14, and the stroke after the loop adds
    // 17. When X1 is less than X0 that last stroke is all there is.
    for (; X <= X1; X += 3) {
        G = G == 3 ? 0 : 3;
        Canvas.LineTo(Rect.Left + X + 3, Rect.Top + Y1 + OffsetY + G);
    }
    Canvas.LineTo(Rect.Left + X + 3, Rect.Top + Y1 + OffsetY + (G == 0 ? 3 : 0));
}

void DrawBitmapTransparent(TCanvas& Canvas, const TBitmap& Bitmap, TColor BackColor, const TRect& Rect) {
    if (Bitmap.Empty()) return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    // The upper left pixel names the see-through colour, so a picture must have background there.
    // The test for an empty bitmap has to come first, as an empty one has no such pixel.
    const TColor key = FromQRgb(Bitmap.Image().pixel(0, 0));
    TBitmap copy(w, h);
    copy.Canvas().Brush().SetColor(BackColor);
    // Pixels of the key colour are replaced by BackColor, which makes an opaque copy. It is drawn
    // in its own size at the upper left corner of Rect; the right and bottom edges are not used.
    copy.Canvas().BrushCopy({0, 0, w, h}, Bitmap, {0, 0, w, h}, key);
    Canvas.Draw(Rect.Left, Rect.Top, copy);
}

// ---- The program's own glyphs ----

namespace {

// The tree nodes of the grid: classic boxes and the rounded look, closed (plus) and open (minus).
// Pixel (0, 0) is the see-through colour.
// clang-format off
const char* const sgLeafClose[] = {
    "9 9 4 1",
    "  c #FF00FF",
    ". c #808080",
    "w c #FFFFFF",
    "x c #000000",
    " ....... ",
    ".wwwwwww.",
    ".wwwxwww.",
    ".wwwxwww.",
    ".wxxxxxw.",
    ".wwwxwww.",
    ".wwwxwww.",
    ".wwwwwww.",
    " ....... ",
};
// XPM text: the first line gives width, height, number of colours and characters per pixel, then
// come the colours and the rows. A change to a glyph must keep the rows at nine characters and the
// colour count right.
const char* const sgLeafOpen[] = {
    "9 9 4 1",
    "  c #FF00FF",
    ". c #808080",
    "w c #FFFFFF",
    "x c #000000",
    " ....... ",
    ".wwwwwww.",
    ".wwwwwww.",
    ".wwwwwww.",
    ".wxxxxxw.",
    ".wwwwwww.",
    ".wwwwwww.",
    ".wwwwwww.",
    " ....... ",
};
// Here the background goes through three shades, from light at the top to darker at the bottom,
// which gives the rounded look.
const char* const xpNodeClose[] = {
    "9 9 7 1",
    "  c #FF00FF",
    ". c #7898B5",
    "w c #FFFFFF",
    "a c #F4F3EE",
    "b c #E2DFD6",
    "c c #C9C3B3",
    "x c #000000",
    " ....... ",
    ".wwwwwww.",
    ".wwwxwww.",
    ".aaaxaaa.",
    ".axxxxxa.",
    ".bbbxbbb.",
    ".bbbxbbb.",
    ".ccccccc.",
    " ....... ",
};
const char* const xpNodeOpen[] = {
    "9 9 7 1",
    "  c #FF00FF",
    ". c #7898B5",
    "w c #FFFFFF",
    "a c #F4F3EE",
    "b c #E2DFD6",
    "c c #C9C3B3",
    "x c #000000",
    " ....... ",
    ".wwwwwww.",
    ".wwwwwww.",
    ".aaaaaaa.",
    ".axxxxxa.",
    ".bbbbbbb.",
    ".bbbbbbb.",
    ".ccccccc.",
    " ....... ",
};
// clang-format on

struct Glyph {
    const char* name;
    const char* const* xpm;
};
constexpr Glyph glyphs[] = {
    {"SGLEAFCLOSE", sgLeafClose}, {"SGLEAFOPEN", sgLeafOpen}, {"XPNODEC", xpNodeClose}, {"XPNODEO", xpNodeOpen}};

}  // namespace

// Upper and lower case in the name make no difference. For an unknown name the result is false and
// Bitmap keeps what it held.
bool LoadResourceBitmap(const QString& ResourceName, TBitmap& Bitmap) {
    for (const Glyph& g : glyphs)
        if (ResourceName.compare(QLatin1String(g.name), Qt::CaseInsensitive) == 0) {
            Bitmap.SetImage(QImage(g.xpm));
            return true;
        }
    return false;
}

// An unknown name draws nothing, not even the background colour.
void DrawResourceTransparent(TCanvas& Canvas, TColor BackColor, const TRect& Rect, const QString& ResourceName) {
    TBitmap bitmap;
    if (LoadResourceBitmap(ResourceName, bitmap)) DrawBitmapTransparent(Canvas, bitmap, BackColor, Rect);
}

// ---- Clipboard ----

void WrapClipboardHTML(QString& HTML) {
    // The fixed numbers below are lengths of the literal texts: 97 for the header lines, 274 up to
    // the end of the StartFragment comment, and 32 more after the fragment, hence 306. With n = 10
    // the fragment ends at 284 and the whole at 316. Any change to a literal means counting again.
    // n counts characters, so the offsets hold for text stored with one byte per character.
    const int n = int(HTML.size());
    const QString crlf = QStringLiteral("\r\n");
    // Eight digits with leading zeros keep the header the same length whatever the values are; the
    // fixed offsets depend on that.
    auto offset = [](const char* label, int value) { return plat::Format(u"%s%.8d", {label, value}); };
    HTML = QStringLiteral("Version:1.0") + crlf + offset("StartHTML:", 97) + crlf + offset("EndHTML:", n + 306) + crlf +
           offset("StartFragment:", 274) + crlf + offset("EndFragment:", n + 274) + crlf +
           QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">") +
           QStringLiteral("<html><head><META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">"
                          "</head><body><!--StartFragment-->") +
           HTML + QStringLiteral("<!--EndFragment--></body></html>");
}

// ---- Layered windows ----

namespace {

// Paints a layered window's picture in place of the window's own painting.
class LayeredPicture final : public QObject {
public:
    // The window is the parent, so the holder and its picture go away with it. The object name is
    // what pictureOf searches for, and installing the filter here means that a holder works as
    // soon as it exists.
    explicit LayeredPicture(QWidget* window) : QObject(window) {
        setObjectName(QStringLiteral("layeredPicture"));
        window->installEventFilter(this);
    }
    QImage picture;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Until there is a picture, and for every event other than painting, the window behaves as
        // usual.
        if (event->type() != QEvent::Paint || picture.isNull()) return false;
        QPainter p(static_cast<QWidget*>(watched));
        // Source mode replaces the pixels together with their alpha instead of blending, so
        // see-through parts of the picture become see-through in the window.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, picture);
        // Returning true ends the handling here; otherwise the window would paint itself over the
        // picture.
        return true;
    }
};

// Layered here means a top-level widget with a translucent background. Both window calls below
// refuse anything else, null included, and change nothing.
bool isLayered(const QWidget* w) { return w && w->isWindow() && w->testAttribute(Qt::WA_TranslucentBackground); }

LayeredPicture* pictureOf(const QWidget* w) {
    // Only direct children are searched, so a holder that belongs to a window further down the
    // tree is not taken for this one's.
    return w ? w->findChild<LayeredPicture*>(QStringLiteral("layeredPicture"), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

// Position, size, opacity and picture are independent: a null pointer leaves that property as it
// is, and the result is still true.
bool CallUpdateLayeredWindow(QWidget* Window, void* DestDC, const QPoint* DestPoint, const QSize* Size,
                             const QImage* Source, const QPoint* SourcePoint, TColor KeyColor,
                             const TBlendFunction* Blend, uint32_t Flags) {
    (void)DestDC;
    (void)KeyColor;
    if (!isLayered(Window)) return false;
    if (DestPoint) Window->move(*DestPoint);
    if (Size) Window->resize(*Size);
    // Blend is ignored unless the alpha flag is set. 255 means fully opaque, and 128 gives about
    // one half.
    if (Blend && (Flags & ULW_ALPHA)) Window->setWindowOpacity(Blend->SourceConstantAlpha / 255.0);
    if (Source && !Source->isNull()) {
        const QPoint from = SourcePoint ? *SourcePoint : QPoint();
        const QSize size = Size ? *Size : Source->size();
        LayeredPicture* holder = pictureOf(Window);
        // The holder is made with the first picture and reused for later ones, so the window gets
        // a single event filter.
        if (!holder) holder = new LayeredPicture(Window);
        // The holder keeps a copy of its own, so the caller may change or free Source afterwards.
        // Where the requested area goes beyond Source, the copy is transparent.
        holder->picture = Source->copy(QRect(from, size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        Window->update();
    }
    return true;
}

// Without the alpha flag nothing changes, yet the result is true for a layered window.
bool CallSetLayeredWindowAttributes(QWidget* Window, TColor KeyColor, uint8_t Alpha, uint32_t Flags) {
    (void)KeyColor;
    if (!isLayered(Window)) return false;
    if (Flags & LWA_ALPHA) Window->setWindowOpacity(Alpha / 255.0);
    return true;
}

QImage LayeredWindowPicture(const QWidget* Window) {
    const LayeredPicture* holder = pictureOf(Window);
    // A window that was given no picture, or a null Window, yields a null image.
    return holder ? holder->picture : QImage();
}
