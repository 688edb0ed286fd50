/*
 * Fits text into a width, blends rows of 32-bit pixels and works out which strips a moving picture
 * uncovers and covers. Text goes through an ITextMeasure: TextDrawBounds resets a rectangle and
 * lets the measure widen it, and WordWrapText sizes its candidate lines that way, while
 * EllipsisText asks for plain widths. Pixels go through BlendRect, which checks and clamps once
 * and then hands each row, located by ScanlineAt, to the row blend its mode selects; those row
 * blends check no bounds themselves. The functions keep no state between calls, so the only order
 * that matters is inside each one.
 */
#include "treeview/LazyTrees.Utils.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/ImageList.h"
#include "treeview/LazyTreesTypes.h"

namespace lazytree {

bool DetectMMX() {
    // No processor is probed: the answer is the compile-time constant.
    return MMXAvailable;
}

int TCanvasTextMeasure::TextWidth(const QString& Text) {
    return canvas_.TextWidth(Text);
}

void TCanvasTextMeasure::CalcRect(const QString& Text, TRect& Bounds, unsigned) {
    const QSize size = canvas_.TextExtent(Text);
    // Bounds can only grow here, so a caller that wants the size of this text alone has to shrink
    // the rectangle first, as TextDrawBounds does. The format is ignored, so DrawFormat does not
    // change what the canvas measures.
    Bounds.Right = std::max(Bounds.Right, Bounds.Left + size.width());
    Bounds.Bottom = std::max(Bounds.Bottom, Bounds.Top + size.height());
}

TRect SortRectCorners(TRect R) {
    // Each axis is put right on its own: {30, 5, 10, 20} becomes {10, 5, 30, 20}.
    if (R.Left > R.Right) std::swap(R.Left, R.Right);
    if (R.Top > R.Bottom) std::swap(R.Top, R.Bottom);
    return R;
}

void SetCanvasClip(plat::TCanvas& Canvas, const TRect& ClipRect, const QRegion* VisibleRegion) {
    if (!VisibleRegion) {
        Canvas.SelectClipRect(ClipRect);
        return;
    }
    Canvas.SelectClipRegion(QRegion(ClipRect.toQRect()).intersected(*VisibleRegion));
}

void TextDrawBounds(ITextMeasure& Measure, const QString& Text, TRect& Bounds, unsigned DrawFormat) {
    // The measure only widens, so an old extent left in Bounds would survive as a size that is too
    // large.
    Bounds.Right = Bounds.Left + 1;
    Bounds.Bottom = Bounds.Top + 1;
    Measure.CalcRect(Text, Bounds, DrawFormat | plat::DT_CALCRECT);
}

QString EllipsisText(ITextMeasure& Measure, const QString& Text, int Width, int EllipsisWidth) {
    if (Text.isEmpty() || Width <= 0) return QString();
    static const QString kEllipsis = QStringLiteral("...");
    // A caller that shortens many texts can pass the width in and save this measurement on each
    // call.
    if (EllipsisWidth == 0) EllipsisWidth = Measure.TextWidth(kEllipsis);
    int low = 0, high = static_cast<int>(Text.size());
    while (high > low) {
        // Rounded up so that low = n always advances; rounded down, low 0 and high 1 would give n
        // = 0 for ever. With characters 10 wide, an ellipsis of 30 and Width 65, six characters
        // try 3 (60, fits), 5 (80) and 4 (70), which leaves low at 3. The search relies on a
        // prefix not getting narrower as it grows.
        const int n = (low + high + 1) / 2;
        if (EllipsisWidth + Measure.TextWidth(Text.left(n)) <= Width)
            low = n;
        else
            high = n - 1;
    }
    if (low >= Text.size()) return Text;
    // What reads as one character (a letter with its combining marks, a pair of surrogates, a flag)
    // is kept whole or not at all.
    if (low > 0) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, Text);
        graphemes.setPosition(low);
        // The cut only moves back, so the shortened text still fits. The finder answers -1 when
        // there is no earlier boundary, which becomes an empty prefix.
        if (!graphemes.isAtBoundary()) low = static_cast<int>(std::max<qsizetype>(graphemes.toPreviousBoundary(), 0));
    }
    if (EllipsisWidth < Width) return Text.left(low) + kEllipsis;
    return QString();
}

// Fills each line greedily from a list of words consumed from its end, and cuts a word only when
// it is too wide for a line of its own. Right-to-left text is taken from its last word and each
// line grows leftwards, so the first line returned holds the end of the text.
QString WordWrapText(ITextMeasure& Measure, const QString& Text, const TRect& Bounds, bool RightToLeft,
                     unsigned DrawFormat) {
    int first = 0, last = static_cast<int>(Text.size()) - 1;
    while (first <= last && Text[first].unicode() <= 32) ++first;
    while (last >= first && Text[last].unicode() <= 32) --last;
    const QString s = Text.mid(first, last - first + 1);
    if (s.isEmpty()) return QString();
    const int maxWidth = Bounds.Right - Bounds.Left;
    // One more than the number of spaces: two spaces in a row make an empty word between them, so
    // the spacing is rebuilt when the words are joined.
    int count = 1 + static_cast<int>(s.count(QLatin1Char(' ')));
    std::vector<QString> words(static_cast<size_t>(count));
    // Words are taken from the end of the array: left-to-right fills it from the end.
    {
        // For "a b c" the array is {c, b, a} left-to-right and {a, b, c} right-to-left, so the
        // loop below starts with a or with c.
        int w = RightToLeft ? 0 : count - 1;
        for (QChar c : s) {
            if (c == QLatin1Char(' '))
                w += RightToLeft ? 1 : -1;
            else
                words[static_cast<size_t>(w)] += c;
        }
    }
    // Measures from a fresh rectangle at 0, so Right is the width itself. TextDrawBounds starts it
    // at 1, so with the canvas measure even an empty text is 1 wide.
    auto width = [&](const QString& text) {
        TRect r{0, 0, 0, 0};
        TextDrawBounds(Measure, text, r, DrawFormat);
        return r.Right;
    };
    // The end of the word that is read into the line first: its tail when lines are built from the
    // right.
    auto piece = [&](const QString& word, int n) { return RightToLeft ? word.right(n) : word.left(n); };
    // Kept from one cut to the next.
    int splitLength = static_cast<int>(s.size());
    QString result;
    while (count > 0) {
        QString line;
        int inLine = 0;
        while (count > 0) {
            QString& word = words[static_cast<size_t>(count - 1)];
            const QString sep = inLine == 0 ? QString() : QStringLiteral(" ");
            const QString joined = RightToLeft ? word + sep + line : line + sep + word;
            if (width(joined) > maxWidth) {
                if (inLine == 0) {
                    const int length = static_cast<int>(word.size());
                    if (splitLength < 2) {
                        splitLength = length;
                    } else {
                        // The longest piece of at most all but one character that fits, one character
                        // at least: found by halving, as a piece's width grows with its length (stepping
                        // down one character at a time made a long word cost its length squared).
                        int low = 1, high = length - 1;
                        // The upper middle again, so that low = n always makes progress.
                        while (high > low) {
                            const int n = (low + high + 1) / 2;
                            if (width(piece(word, n)) > maxWidth)
                                high = n - 1;
                            else
                                low = n;
                        }
                        splitLength = length - 1 <= 1 ? length - 1 : low;
                    }
                    // At least one code unit leaves the word on every cut. This is what ends the
                    // outer loop when Bounds is narrower than a single character, or has no width
                    // at all.
                    int k = std::max(splitLength, 1);
                    // A character of two code units stays whole: the piece ends before it, or takes
                    // it whole when it is the piece's only character.
                    const bool splitsPair = k < length && (RightToLeft ? word[length - k].isLowSurrogate()
                                                                       : word[k - 1].isHighSurrogate());
                    // A piece of 3 units that would cut a pair becomes 2; a piece of 1 that is the
                    // first half of a pair becomes 2 and may be wider than the line.
                    if (splitsPair) k += k > 1 ? -1 : 1;
                    line += piece(word, k);
                    word = RightToLeft ? word.left(length - k) : word.mid(k);
                    if (word.isEmpty()) --count;
                }
                // Reached with a cut piece in the line, or with a word that did not fit behind
                // others; that word stays at count - 1 and opens the next line.
                break;
            }
            line = joined;
            ++inLine;
            --count;
        }
        result += line + QLatin1Char('\n');
    }
    // Every line was ended with a line feed, the last one too.
    if (result.endsWith(QLatin1Char('\n'))) result.chop(1);
    return result;
}

uint8_t* ScanlineAt(void* Bits, int Width, int Height, int Row) {
    // With Height 10, row 0 is the tenth row in memory; with Height -10 it is the first.
    const int64_t row = Height > 0 ? int64_t(Height) - Row - 1 : Row;
    // Rows are taken as Width * 4 bytes with no padding: for Width 5, top-down row 2 starts at
    // byte 40. The product is worked in 64 bits.
    return static_cast<uint8_t*>(Bits) + (int64_t(Width) * 32 * row) / 8;
}

namespace {

// One byte: the weighted mean of S and D by A, then the bias with the saturations of 16-bit lanes.
inline uint8_t BlendByte(int s, int d, int a, int16_t bias) {
    // The weights are A and 256 - A, so the sum stays within 0 to 65280 and fits 16 bits. S 200, D
    // 100 and A 128 give 38400 >> 8 = 150; a bias of 50 then makes it 200, and one of 120 stops at
    // 255.
    int v = static_cast<uint16_t>((s - d) * a + d * 256) >> 8;
    v -= 128;
    v = std::clamp(v + bias, -32768, 32767);
    v = static_cast<int16_t>(static_cast<uint16_t>(v + 128));
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

template <typename AlphaOf>
void BlendRow(const uint8_t* source, uint8_t* destination, int count, int bias, AlphaOf alphaOf) {
    // The low 16 bits are read as a signed number, so a negative bias keeps its sign.
    const auto b = static_cast<int16_t>(bias & 0xFFFF);
    for (int i = 0; i < count; ++i, source += 4, destination += 4) {
        const int a = alphaOf(source[3]);
        // The alpha byte is blended and biased like the three colours.
        for (int k = 0; k < 4; ++k) destination[k] = BlendByte(source[k], destination[k], a, b);
    }
}

bool Is32Bit(const QImage& image) {
    return image.depth() == 32;
}

const QImage& Checked(const QImage* image) {
    // The null test comes first because the depth test below dereferences the pointer.
    Assert(image && !image->isNull(), "Alpha blending DC error: no bitmap available.");
    Assert(Is32Bit(*image), "Alpha blending error: bitmap must use 32 bpp.");
    return *image;
}

}  // namespace

void BlendRowFixed(const uint8_t* Source, uint8_t* Destination, int Count, int Bias, int ConstantAlpha) {
    // The source's own alpha is ignored, and only the low byte of the constant counts: 256 acts as
    // 0.
    BlendRow(Source, Destination, Count, Bias, [&](uint8_t) { return ConstantAlpha & 0xFF; });
}

void BlendRowByPixel(const uint8_t* Source, uint8_t* Destination, int Count, int Bias) {
    BlendRow(Source, Destination, Count, Bias, [](uint8_t alpha) { return int(alpha); });
}

void BlendRowScaled(const uint8_t* Source, uint8_t* Destination, int Count, int Bias, int ConstantAlpha) {
    // The two alphas are multiplied: a constant of 128 and a pixel alpha of 200 give 25600 >> 8 =
    // 100.
    BlendRow(Source, Destination, Count, Bias, [&](uint8_t alpha) { return ((ConstantAlpha & 0xFF) * alpha) >> 8; });
}

void BlendRowTint(uint8_t* Destination, int Count, int ConstantAlpha, uint32_t Color) {
    const int a = ConstantAlpha & 0xFF;
    // Reordered to the bytes in memory: 0x00FF8000 becomes 255, 128, 0. The fourth entry pulls the
    // alpha byte towards 0. With an alpha of 64, a byte of 200 under a colour byte of 100 becomes
    // 44800 >> 8 = 175.
    const int c[4] = {int((Color >> 16) & 0xFF), int((Color >> 8) & 0xFF), int(Color & 0xFF), 0};
    for (int i = 0; i < Count; ++i, Destination += 4)
        for (int k = 0; k < 4; ++k) Destination[k] = static_cast<uint8_t>((Destination[k] * (256 - a) + c[k] * a) >> 8);
}

void BlendRect(const QImage* Source, QImage& Destination, TRect R, QPoint Target, int Mode, int ConstantAlpha,
               int Bias) {
    if (R.IsEmpty() || Mode < 0 || Mode > 3) return;
    // Called for its checks alone. Source is checked only after mode 3 has returned, so a tint may
    // pass null for it.
    Checked(&Destination);
    const int dw = Destination.width(), dh = Destination.height();
    if (Mode == 3) {
        // Only the part inside the image is tinted.
        R = {std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, dw), std::min(R.Bottom, dh)};
        if (R.IsEmpty()) return;
        uchar* bits = Destination.bits();
        for (int y = 0; y < R.Height(); ++y)
            BlendRowTint(ScanlineAt(bits, dw, -dh, R.Top + y) + R.Left * 4, R.Width(), ConstantAlpha,
                         static_cast<uint32_t>(Bias));
        return;
    }
    const QImage& source = Checked(Source);
    // Clamp the source rectangle to the source and its target to the destination, moving both alike.
    // Worked in 64 bits: a rectangle or target near the integer ends must not overflow on the way.
    // Whatever is left once non-empty lies inside both pictures, so it fits back in an int.
    auto clampAxis = [](int& from, int& to, int& target, int sourceSize, int targetSize) {
        // For from -5, to 20, target 3, a source of 10 and a destination of 50, from becomes 0,
        // target 8 and to 10.
        int64_t f = from, t = to, g = target;
        if (f < 0) {
            g -= f;
            f = 0;
        }
        if (g < 0) {
            f -= g;
            g = 0;
        }
        // The end is cut by the source and by the room left in the destination: in the same
        // example a destination of 12 leaves 4 pixels, so to becomes 4.
        t = std::min({t, int64_t{sourceSize}, f + (int64_t{targetSize} - g)});
        if (t <= f) return false;
        from = static_cast<int>(f);
        to = static_cast<int>(t);
        target = static_cast<int>(g);
        return true;
    };
    int tx = Target.x(), ty = Target.y();
    // Changes R and the target in place, so the row count and width are read only after both axes
    // are clamped.
    if (!clampAxis(R.Left, R.Right, tx, source.width(), dw)) return;
    if (!clampAxis(R.Top, R.Bottom, ty, source.height(), dh)) return;
    const uchar* sbits = source.constBits();
    uchar* dbits = Destination.bits();
    const int count = R.Width();
    for (int y = 0; y < R.Height(); ++y) {
        // The negative height selects top-down rows, the order in which QImage stores them. The
        // cast only satisfies ScanlineAt's parameter; the source is just read.
        const uint8_t* s = ScanlineAt(const_cast<uchar*>(sbits), source.width(), -source.height(), R.Top + y) + R.Left * 4;
        uint8_t* d = ScanlineAt(dbits, dw, -dh, ty + y) + tx * 4;
        switch (Mode) {
            case 0:
                BlendRowFixed(s, d, count, Bias, ConstantAlpha);
                break;
            case 1:
                BlendRowByPixel(s, d, count, Bias);
                break;
            // Mode 2: other values were turned away at the top, and 3 has returned.
            default:
                BlendRowScaled(s, d, count, Bias, ConstantAlpha);
                break;
        }
    }
}

uint32_t ImageListColor(plat::TColor Color) {
    // Both marks are tested before the conversion, which is meant for real colours.
    if (Color == plat::clNone) return CLR_NONE;
    if (Color == clDefault) return CLR_DEFAULT;
    return static_cast<uint32_t>(plat::ColorToRGB(Color));
}

void StretchDIBToCanvas(plat::TCanvas& Canvas, const TRect& DestRect, const plat::TBitmap& Bitmap) {
    QPainter* p = Canvas.Painter();
    if (!p || Bitmap.Image().isNull()) return;
    p->drawImage(DestRect.toQRect(), Bitmap.Image());
}

void DrawListImage(const plat::TImageList& ImageList, int Index, plat::TCanvas& Canvas, int X, int Y, uint32_t Style,
                   bool Enabled) {
    // Style is used by the enabled draw only.
    if (Enabled)
        ImageList.DrawStyled(Canvas, X, Y, Index, Style);
    else
        DrawSaturatedImage(ImageList, Canvas, X, Y, Index);
}

void DrawSaturatedImage(const plat::TImageList& ImageList, plat::TCanvas& Canvas, int X, int Y, int Index) {
    ImageList.Draw(Canvas, X, Y, Index, false);
}

// Looks up the strips by the signs of the move. For a 100 x 80 picture and a delta of (10, 20),
// Scroll is {0, 0, 90, 60}, the background returns in {90, 0, 10, 80} and {0, 60, 90, 20}, and new
// background is fetched from {10, 0, 90, 20} and {0, 0, 10, 80}. Each pair covers the L-shaped
// rest without overlapping.
void SplitMovedPicture(int Width, int Height, int DeltaX, int DeltaY, TRect& RestoreA, TRect& RestoreB, TRect& FetchA,
                       TRect& FetchB, TRect& Scroll, TRect& Clip) {
    const int W = Width, H = Height, X = std::abs(DeltaX), Y = std::abs(DeltaY);
    // Written before the direction is tested, so a move of (0, 0) still sets Clip while Scroll and
    // the strips keep what was passed in.
    Clip = {0, 0, W, H};
    const int sx = (DeltaX > 0) - (DeltaX < 0), sy = (DeltaY > 0) - (DeltaY < 0);
    // One row per direction pair: Scroll, RestoreA, RestoreB, FetchA, FetchB; a row without a strip
    // leaves it alone.
    struct Row {
        TRect scroll, restoreA, restoreB, fetchA, fetchB;
        bool hasA, hasB;
    };
    Row row{};
    if (sx == 0 && sy > 0)
        row = {{0, 0, W, H - Y}, {0, H - Y, W, Y}, {}, {0, 0, W, Y}, {}, true, false};
    else if (sx == 0 && sy < 0)
        row = {{0, Y, W, H}, {0, 0, W, Y}, {}, {0, H - Y, W, Y}, {}, true, false};
    else if (sx > 0 && sy == 0)
        row = {{0, 0, W - X, H}, {}, {W - X, 0, X, H}, {}, {0, 0, X, H}, false, true};
    else if (sx > 0 && sy > 0)
        row = {{0, 0, W - X, H - Y}, {W - X, 0, X, H}, {0, H - Y, W - X, Y}, {X, 0, W - X, Y}, {0, 0, X, H}, true, true};
    else if (sx > 0 && sy < 0)
        row = {{0, Y, W - X, H}, {W - X, 0, X, H}, {0, 0, W - X, Y}, {X, H - Y, W - X, Y}, {0, 0, X, H}, true, true};
    else if (sx < 0 && sy == 0)
        row = {{X, 0, W, H}, {}, {0, 0, X, H}, {}, {W - X, 0, X, H}, false, true};
    else if (sx < 0 && sy > 0)
        row = {{X, 0, W, H}, {X, H - Y, W - X, Y}, {0, 0, X, H}, {W - X, 0, X, H}, {0, 0, W - X, Y}, true, true};
    else if (sx < 0 && sy < 0)
        row = {{X, Y, W, H}, {X, 0, W - X, Y}, {0, 0, X, H}, {W - X, 0, X, H}, {0, H - Y, W - X, Y}, true, true};
    else
        return;
    Scroll = row.scroll;
    // A purely horizontal move has no A strip and a purely vertical one no B strip; the flags keep
    // the empty entries of the row from overwriting the caller's rectangles.
    if (row.hasA) {
        RestoreA = row.restoreA;
        FetchA = row.fetchA;
    }
    if (row.hasB) {
        RestoreB = row.restoreB;
        FetchB = row.fetchB;
    }
}

}  // namespace lazytree
