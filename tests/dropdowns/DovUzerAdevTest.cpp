// The drop-down unit's drawing and text routines: band lists without a display, then pixels on
// images, and the text helpers under both number conventions.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <random>

#include "dropdowns/DovUzerAdev.h"
#include "platform/Bitmap.h"
#include "platform/ImageList.h"
#include "tests/support/LocaleScope.h"

using namespace plat;
using namespace dropdowns;
using testing_support::LocaleScope;

namespace {

// The background that inkBox takes for "nothing drawn", so a test must not draw in it. Its three
// channels differ, which also keeps it apart from the greys and pure colours used below.
constexpr TColor kBack = RGB(1, 2, 3);

// Runs draw on a fresh image filled with kBack and returns the picture. Since each call starts
// from the same state, two results can be compared as whole images.
QImage paint(int w, int h, const std::function<void(TCanvas&)>& draw) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToQColor(kBack));
    TCanvas c(&img);
    draw(c);
    c.Release();
    return img;
}

TColor at(const QImage& img, int x, int y) {
    return FromQRgb(img.pixel(x, y));
}

// Joins the one-pixel rectangles of all pixels that are not background. Without any ink the box
// stays a null QRect, for which isEmpty is true. Position and size are given, so ink from (2, 2)
// to (5, 4) is QRect(2, 2, 4, 3).
QRect inkBox(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) != kBack) box |= QRect(x, y, 1, 1);
    return box;
}

// Counts exact matches only: a pixel at the edge of a letter that is blended with the background
// is not counted.
int count(const QImage& img, TColor color) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += at(img, x, y) == color;
    return n;
}

// The lists fit this arithmetic: the far edge is pulled in by one, d is the remaining length
// divided by the steps, and a band starts at its number times d and ends at that start plus d plus
// 1, each rounded half to even. Across 100 pixels d is 99 / 2 = 49.5, so band 1 runs from 50 to 50
// + 50 + 1 = 101. Down 50 pixels d is 24.5, which rounds to 24, so band 1 runs from 24 to 49.
TEST(DovUzerAdevGradient, BandLists) {
    struct Case {
        const char* name;
        TColor from, to;
        int steps;
        TRect rect;
        // True runs the colours from left to right, false from top to bottom.
        bool direction;
        std::vector<TGradientBand> bands;
    } cases[] = {
        // d = 49.5 and a channel step of 127.5: both halves go to the even neighbour (50, 128).
        {"black to white in 2 steps, left to right",
         clBlack,
         clWhite,
         2,
         Rect(0, 0, 100, 7),
         true,
         {{Rect(0, 0, 51, 7), clBlack}, {Rect(50, 0, 101, 7), 0x808080}}},
        {"the same top to bottom pulls in the bottom",
         clBlack,
         clWhite,
         2,
         Rect(3, 0, 9, 50),
         false,
         {{Rect(3, 0, 9, 25), clBlack}, {Rect(3, 24, 9, 49), 0x808080}}},
        {"steps 0 is one band of the start colour over the whole",
         clRed,
         clBlue,
         0,
         Rect(2, 3, 40, 9),
         true,
         {{Rect(2, 3, 40, 9), clRed}}},
        {"a system colour is resolved first",
         clBtnFace,
         clBtnFace,
         1,
         Rect(0, 0, 10, 10),
         false,
         {{Rect(0, 0, 10, 10), ColorToRGB(clBtnFace)}}},
        {"a negative count gives no band", clRed, clBlue, -3, Rect(0, 0, 10, 10), true, {}},
    };
    for (const Case& cs : cases)
        EXPECT_EQ(GradientBandList(cs.from, cs.to, cs.steps, cs.rect, cs.direction), cs.bands) << cs.name;

    // The band counter is 16 bits wide: more steps are taken as 65536, still over the whole rectangle.
    const auto many = GradientBandList(clBlack, clWhite, 70000, Rect(0, 0, 10, 4), true);
    // An assertion and not an expectation, because front and back below must not be called on an
    // empty list.
    ASSERT_EQ(many.size(), 65536u);
    EXPECT_EQ(many.front().Rect.Left, 0);
    // The pulled-in width is 9, so the last band starts at 9 * 65535 / 65536, rounded to 9, and
    // its width is 0 + 1.
    EXPECT_EQ(many.back().Rect.Right, 10);
    EXPECT_EQ(many.back().Color, 0xFFFFFF) << "255 * 65535 / 65536 rounds to 255";
}

// The colour step is the whole difference divided by the number of bands, so the end colour itself
// is not reached. Band 79 has red 0 + 79 * 3 = 237, green 80 - 79 = 1 and blue 240 - 79 * 2 = 82.
TEST(DovUzerAdevGradient, LastBandStopsOneStepShortAndOffsetsGrow) {
    // 80 bands from (0, 80, 240) to (240, 0, 80): steps of 3, -1 and -2 per band.
    const auto bands = GradientBandList(RGB(0, 80, 240), RGB(240, 0, 80), 80, Rect(0, 0, 400, 22), false);
    ASSERT_EQ(bands.size(), 80u);
    EXPECT_EQ(bands.back().Color, RGB(237, 1, 82));
    EXPECT_EQ(bands[40].Color, RGB(120, 40, 160));
    for (size_t i = 1; i < bands.size(); ++i) {
        // Vertical: every band spans the whole width and starts no higher than the one before.
        EXPECT_EQ(bands[i].Rect.Left, 0);
        EXPECT_EQ(bands[i].Rect.Right, 400);
        EXPECT_GE(bands[i].Rect.Top, bands[i - 1].Rect.Top);
        // Bottom is exclusive, so a band starting exactly at the previous Bottom still touches it.
        // Many bands share a row here, as there are 80 of them for 22 rows.
        EXPECT_LE(bands[i].Rect.Top, bands[i - 1].Rect.Bottom) << "a gap before band " << i;
    }
    // The pulled-in bottom is 21, so d is 21 / 80 = 0.2625. Band 79 starts at 20.7, rounded to 21,
    // and is 0 + 1 high.
    EXPECT_EQ(bands.back().Rect.Bottom, 21 + 1) << "the last band ends where the pulled-in bottom is";
}

// The two bands overlap in column 50, and the later one wins there. The second band ends at 101,
// one column past the rectangle's right edge of 100, which is why the image is made wider than the
// rectangle.
TEST(DovUzerAdevGradient, PixelsOfTwoSteps) {
    const QImage img =
        paint(120, 6, [](TCanvas& c) { DrawGradient(c, clBlack, clWhite, 2, Rect(0, 0, 100, 6), true); });
    EXPECT_EQ(at(img, 49, 3), clBlack);
    EXPECT_EQ(at(img, 50, 3), TColor(0x808080));
    EXPECT_EQ(at(img, 100, 3), TColor(0x808080));
    EXPECT_EQ(at(img, 101, 3), kBack);
    EXPECT_EQ(inkBox(img), QRect(0, 0, 101, 6));
}

TEST(DovUzerAdevGradient, PaintsExactlyItsBandsAsRectangles) {
    // Whatever way it gets there, the picture is the band list drawn band after band with the
    // canvas's rectangle (outline and fill), with or without a clip and with a wide pen.
    struct Case {
        const char* name;
        TRect rect;
        int steps;
        bool direction;
        // With a pen wider than one pixel the outline of a band reaches over its neighbours, so
        // the order in which bands are painted becomes visible.
        int penWidth;
    } cases[] = {
        {"grid cell, 128 steps down", Rect(3, 2, 103, 24), 128, false, 1},
        {"grid cell, 128 steps across", Rect(3, 2, 103, 24), 128, true, 1},
        {"few wide bands", Rect(0, 0, 37, 30), 3, true, 1},
        {"rectangle given bottom to top", Rect(5, 30, 40, 1), 9, false, 1},
        {"rectangle given right to left", Rect(60, 3, 20, 20), 7, true, 1},
        {"more bands than pixels", Rect(1, 1, 9, 9), 100, true, 1},
        {"no height", Rect(1, 5, 60, 5), 4, true, 1},
        {"a wide pen outlines each band", Rect(4, 4, 80, 30), 5, true, 3},
    };
    for (const Case& cs : cases) {
        for (bool clipped : {false, true}) {
            // Used for both pictures, since pen width and clip have to be equal before the
            // painting can be compared.
            auto setUp = [&](TCanvas& c) {
                c.Pen().SetWidth(cs.penWidth);
                if (clipped) c.SelectClipRect(Rect(10, 5, 50, 20));
            };
            const QImage drawn = paint(110, 40, [&](TCanvas& c) {
                setUp(c);
                DrawGradient(c, RGB(250, 10, 100), RGB(20, 240, 130), cs.steps, cs.rect, cs.direction);
            });
            const QImage expected = paint(110, 40, [&](TCanvas& c) {
                setUp(c);
                for (const TGradientBand& b :
                     GradientBandList(RGB(250, 10, 100), RGB(20, 240, 130), cs.steps, cs.rect, cs.direction)) {
                    // Rectangle draws its outline with the pen and its inside with the brush, so
                    // both need the band's colour.
                    c.Pen().SetColor(b.Color);
                    c.Brush().SetColor(b.Color);
                    c.Rectangle(b.Rect);
                }
            });
            EXPECT_EQ(drawn, expected) << cs.name << (clipped ? ", clipped" : "");
        }
    }
    // The gradient leaves pen and brush in the colour of its last band, which is not the end
    // colour. From red to lime in 3 steps that is RGB(85, 170, 0), so code drawing afterwards has
    // to set its own colours.
    QImage img(4, 4, QImage::Format_RGB32);
    TCanvas c(&img);
    DrawGradient(c, clRed, clLime, 3, Rect(0, 0, 4, 4), false);
    const TColor last = GradientBandList(clRed, clLime, 3, Rect(0, 0, 4, 4), false).back().Color;
    EXPECT_EQ(c.Pen().Color(), last);
    EXPECT_EQ(c.Brush().Color(), last);
}

// The calls run while the table is built and the loop only compares. A negative percent takes that
// share off a channel, with halves going to the even number: 255 * 0.9 = 229.5 becomes 230, 225 *
// 0.9 = 202.5 becomes 202. The percent of BlendColor is the weight of its first colour; at 100 and
// above, or at 0, one colour comes back unchanged, so a system colour is not resolved.
TEST(DovUzerAdevColours, BlendAndShade) {
    // A system colour's value depends on the machine, so the expected numbers are worked out from
    // it and not written down.
    const TColor face = ColorToRGB(clBtnFace);
    struct Case {
        const char* name;
        TColor got, expected;
    } cases[] = {
        {"shade of white", ShadeColor(0xFFFFFF, -10, -10, 0), 0xFFE6E6},
        {"shade halves go to even", ShadeColor(RGB(225, 240, 245), -10, -10, 0), RGB(202, 216, 245)},
        {"shade of the hot end colour", ShadeColor(RGB(178, 210, 249), -10, -10, 0), RGB(160, 189, 249)},
        {"a zero channel is lifted to the percent", ShadeColor(RGB(0, 100, 0), 20, -5, -5), RGB(20, 95, 0)},
        {"a positive percent never brightens", ShadeColor(RGB(100, 100, 100), 50, 0, 0), RGB(100, 100, 100)},
        {"shade resolves a system colour", ShadeColor(clBtnFace, 0, 0, 0), face},
        {"blend 100 keeps a system colour", BlendColor(clBtnFace, clRed, 100), clBtnFace},
        {"blend above 100 keeps the first", BlendColor(clBtnFace, clRed, 250), clBtnFace},
        {"blend 0 keeps the second", BlendColor(clRed, clWindow, 0), clWindow},
        {"blend halfway rounds to even", BlendColor(clWhite, clBlack, 50), 0x808080},
        {"blend 25 of a system colour", BlendColor(clBtnFace, clBlack, 25),
         RGB(int(std::nearbyint(0.25 * GetRValue(face))), int(std::nearbyint(0.25 * GetGValue(face))),
             int(std::nearbyint(0.25 * GetBValue(face))))},
    };
    for (const Case& cs : cases) EXPECT_EQ(cs.got, cs.expected) << cs.name;
}

// The last argument means the opposite of the one in DrawGradient: true is vertical here, while
// true runs left to right there. Passing one on to the other unchanged would turn the gradient.
TEST(DovUzerAdevDrawing, GradientBox) {
    // No canvas: nothing, no crash.
    DrawGradientBox(nullptr, Rect(0, 0, 5, 5), clRed, clBlue, clBlack, 1, true);

    // A fill with a frame.
    QImage img =
        paint(30, 20, [](TCanvas& c) { DrawGradientBox(&c, Rect(0, 0, 20, 10), clRed, clNone, clBlue, 1, true); });
    // Right and bottom are exclusive, so the frame's far corner is (19, 9) and column 20 keeps the
    // background. With clNone as second colour the fill is plain.
    EXPECT_EQ(at(img, 0, 0), clBlue);
    EXPECT_EQ(at(img, 19, 9), clBlue);
    EXPECT_EQ(at(img, 5, 5), clRed);
    EXPECT_EQ(at(img, 20, 5), kBack);

    // No colours and no border width: nothing at all.
    img = paint(30, 20, [](TCanvas& c) { DrawGradientBox(&c, Rect(0, 0, 20, 10), clNone, clNone, clBlue, 0, true); });
    EXPECT_TRUE(inkBox(img).isEmpty());

    // Vertical: an 80-band gradient from the top, the same along every row; no frame colour.
    img =
        paint(30, 100, [](TCanvas& c) { DrawGradientBox(&c, Rect(0, 0, 20, 90), clBlack, clWhite, clNone, 1, true); });
    EXPECT_EQ(at(img, 5, 0), clBlack);
    // Comparing the first and last column in all 90 rows shows both that the colours do not run
    // sideways and that no frame was drawn at the sides.
    for (int y = 0; y < 90; ++y) EXPECT_EQ(at(img, 0, y), at(img, 19, y)) << y;
    // Red alone is enough to compare, as all three channels are equal between black and white.
    EXPECT_GT(GetRValue(at(img, 5, 80)), GetRValue(at(img, 5, 10)));
    // Not vertical: the colours run left to right.
    img =
        paint(100, 10, [](TCanvas& c) { DrawGradientBox(&c, Rect(0, 0, 90, 10), clBlack, clWhite, clNone, 1, false); });
    EXPECT_EQ(at(img, 0, 5), clBlack);
    EXPECT_GT(GetRValue(at(img, 80, 5)), GetRValue(at(img, 10, 5)));
}

// The image is one solid lime square, so its edges can be found by pixel. In a rectangle 30 high
// it starts at (30 - 16) / 2 = 7 and ends at row 22; from left 4 it ends at column 19.
TEST(DovUzerAdevDrawing, ImageAndText) {
    TImageList images(16, 16);
    TBitmap pic(16, 16);
    pic.Canvas().Brush().SetColor(clLime);
    pic.Canvas().FillRect(Rect(0, 0, 16, 16));
    images.Add(pic);

    // The image 4 pixels in, vertically centred; the text only right of image width + 8.
    QImage img = paint(120, 30, [&](TCanvas& c) {
        // With a clear brush the text is drawn without a filled background, which would otherwise
        // count as ink.
        c.Brush().SetStyle(bsClear);
        DrawImageAndText(&c, Rect(0, 0, 120, 30), QStringLiteral("Text"), &images, 0);
    });
    EXPECT_EQ(at(img, 3, 15), kBack);
    EXPECT_EQ(at(img, 4, 7), clLime);
    EXPECT_EQ(at(img, 19, 22), clLime);
    EXPECT_EQ(at(img, 19, 23), kBack);
    // Looks for the first column with ink to the right of the image. The break leaves just the
    // inner loop; the outer one stops because firstInk is no longer negative. If no text was drawn
    // it stays -1 and the check for 24, which is 16 + 8, fails.
    int firstInk = -1;
    for (int x = 20; x < 120 && firstInk < 0; ++x)
        for (int y = 0; y < 30; ++y)
            if (at(img, x, y) != kBack) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, 24);
    EXPECT_LT(firstInk, 30) << "the text is left-aligned after the image";

    // Without an image the text is centred.
    img = paint(120, 30, [&](TCanvas& c) {
        c.Brush().SetStyle(bsClear);
        DrawImageAndText(&c, Rect(0, 0, 120, 30), QStringLiteral("Text"), nullptr, 0);
    });
    const QRect ink = inkBox(img);
    // In an image 120 wide the first and last ink columns of centred text add up to 0 + 119. The
    // tolerance allows for the empty space a font leaves around its letters, and likewise for the
    // height below.
    EXPECT_NEAR(ink.left() + ink.right(), 119, 3);
    EXPECT_NEAR(ink.top() + ink.bottom(), 29, 4);
    DrawImageAndText(nullptr, Rect(0, 0, 10, 10), QStringLiteral("x"), &images, 0);
}

// The top left pixel is fuchsia, so all fuchsia becomes the yellow that is passed in. The glyph
// lands at (2, 2): its red pixel (1, 1) shows at (3, 3), its blue pixel (3, 2) at (5, 4), and (4,
// 4) was fuchsia.
TEST(DovUzerAdevDrawing, GlyphTransparentUsesTheTopLeftPixel) {
    TBitmap glyph(4, 3);
    glyph.Canvas().Brush().SetColor(clFuchsia);
    glyph.Canvas().FillRect(Rect(0, 0, 4, 3));
    glyph.Canvas().SetPixel(1, 1, clRed);
    glyph.Canvas().SetPixel(3, 2, clBlue);
    const QImage img = paint(10, 10, [&](TCanvas& c) { DrawGlyphTransparent(c, glyph, clYellow, Rect(2, 2, 6, 5)); });
    EXPECT_EQ(at(img, 2, 2), clYellow);
    EXPECT_EQ(at(img, 3, 3), clRed);
    EXPECT_EQ(at(img, 5, 4), clBlue);
    EXPECT_EQ(at(img, 4, 4), clYellow);
    EXPECT_EQ(inkBox(img), QRect(2, 2, 4, 3));

    // A rectangle larger than the glyph (a small glyph on a flat button's face): the glyph
    // alone is drawn, the rest keeps what the canvas had, no black margin.
    const QImage wide =
        paint(12, 12, [&](TCanvas& c) { DrawGlyphTransparent(c, glyph, clYellow, Rect(1, 1, 11, 11)); });
    // The glyph keeps its size of 4 by 3 at the rectangle's top left corner; it is neither
    // stretched nor centred in the 10 by 10 area.
    EXPECT_EQ(inkBox(wide), QRect(1, 1, 4, 3));
    EXPECT_EQ(at(wide, 2, 2), clRed);
    EXPECT_EQ(count(wide, clBlack), 0);
}

TEST(DovUzerAdevText, TextSizeAndShortening) {
    QImage img(10, 10, QImage::Format_RGB32);
    TCanvas c(&img);
    EXPECT_EQ(GetTextSize(c, QString()), QSize(0, 0));
    const QSize hello = GetTextSize(c, QStringLiteral("Hello"));
    EXPECT_GT(hello.width(), 0);
    // The height is that of a line in the font, not of the letters' ink, so a low letter gives the
    // same height as "Hello".
    EXPECT_EQ(hello.height(), GetTextSize(c, QStringLiteral("x")).height());
    EXPECT_EQ(GetTextSize(c, QStringLiteral("&Hello")), hello) << "the accelerator mark takes no room";
    EXPECT_EQ(GetTextSize(c, QStringLiteral("Hel\nlo")).height(), hello.height()) << "one line";

    const QString text = QStringLiteral("Hello world");
    // The limits in the table come from measured widths, because the font differs from machine to
    // machine.
    const int full = GetTextSize(c, text).width();
    const int dots = GetTextSize(c, QStringLiteral("Hel...")).width();
    // Two different comparisons are at work. The whole text is kept if it is no wider than the
    // limit, but a shortened head must be narrower than it. At limit 0 even the empty head, 0
    // wide, does not qualify, and then the whole text comes back uncut.
    struct Case {
        const char* name;
        int maxWidth;
        bool ellipsis;
        QString expected;
    } cases[] = {
        {"fits exactly", full, false, text},
        {"never fits", 0, false, text},
        {"never fits with dots", 1, true, text},
        {"longest head narrower than the limit", hello.width() + 1, false, QStringLiteral("Hello")},
        {"a head as wide as the limit is not narrower", hello.width(), false, QStringLiteral("Hell")},
        {"with dots", dots + 1, true, QStringLiteral("Hel...")},
    };
    for (const Case& cs : cases) EXPECT_EQ(ShortenText(c, text, cs.maxWidth, cs.ellipsis), cs.expected) << cs.name;
}

TEST(DovUzerAdevText, ShorteningMatchesTheLongestHeadRule) {
    // Random texts whose characters have widths of their own (some none), against the rule read
    // literally: every head from the longest down, the first narrower than the limit.
    std::mt19937 rng(135);
    const QString letters = QStringLiteral("abcdefghij");
    // Adds up made-up widths: "abcde" is 0 + 1 + 2 + 3 + 4 = 10 and the three dots are 9. Letters
    // without width give heads of different length but equal width, where the longest has to be
    // chosen.
    auto width = [](const QString& t) {
        int w = 0;
        for (QChar ch : t) w += ch == u'.' ? 3 : (ch.unicode() - u'a') % 5;  // 'a' and 'f' take no room
        return w;
    };
    auto reference = [&](const QString& text, int maxWidth, bool ellipsis) {
        if (width(text) <= maxWidth) return text;
        // keep must be signed: it runs down to 0, the empty head, and ends at -1. An empty text
        // starts at -1 and skips the loop.
        for (qsizetype keep = text.size() - 1; keep >= 0; --keep) {
            const QString candidate = text.left(keep) + (ellipsis ? QStringLiteral("...") : QString());
            if (width(candidate) < maxWidth) return candidate;
        }
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < length; ++i) text += letters[std::uniform_int_distribution<int>(0, 9)(rng)];
        // The limits go from below zero to beyond the full width, so texts that fit, texts that
        // are cut and texts where no head fits can all occur.
        const int maxWidth = std::uniform_int_distribution<int>(-2, width(text) + 12)(rng);
        const bool ellipsis = round % 2 == 0;
        ASSERT_EQ(ShortenTextBy(text, maxWidth, ellipsis, width), reference(text, maxWidth, ellipsis))
            << text.toStdString() << " in " << maxWidth << (ellipsis ? " with dots" : "");
    }
}

// Every character is 7 wide, so with three dots 97 characters make 679 + 21 = 700, just under 701,
// and 98 would make 707. Halving 20000 heads takes about 15 measurements, so a bound of 40 leaves
// room for such a search but not for trying head after head.
TEST(DovUzerAdevText, ShorteningALongLineMeasuresAFewHeads) {
    // A memo's first line or an item caption may be a pasted line of many thousand characters:
    // shortening it measures a few heads, not every one.
    const QString text(20000, u'x');
    int measured = 0;
    auto width = [&](const QString& t) {
        ++measured;
        return 7 * int(t.size());
    };
    EXPECT_EQ(ShortenTextBy(text, 701, true, width), QString(97, u'x') + QStringLiteral("..."));
    EXPECT_LE(measured, 40);
    measured = 0;
    // Even the dots alone are 21 wide and miss the limit of 1, so the search has to give up within
    // the same bound.
    EXPECT_EQ(ShortenTextBy(text, 1, true, width), text) << "nothing fits: the whole text";
    EXPECT_LE(measured, 40);
}

// The fifth argument decides between measuring, false, and drawing, true. Both must return the
// same extent, or space reserved after measuring would not match what is drawn later.
TEST(DovUzerAdevText, HTMLTextMeasuresOrDraws) {
    QPoint measured;
    const QImage untouched = paint(200, 40, [&](TCanvas& c) {
        measured = DrawHTMLText(c, QStringLiteral("<b>Bold</b> text"), Rect(0, 0, 200, 40), nullptr, false, nullptr);
    });
    EXPECT_TRUE(inkBox(untouched).isEmpty()) << "measuring draws nothing";
    EXPECT_GT(measured.x(), 0);
    EXPECT_GT(measured.y(), 0);
    QPoint drawn;
    const QImage img = paint(200, 40, [&](TCanvas& c) {
        c.Brush().SetStyle(bsClear);
        drawn = DrawHTMLText(c, QStringLiteral("<b>Bold</b> text"), Rect(0, 0, 200, 40), nullptr, true, nullptr);
    });
    EXPECT_EQ(drawn, measured);
    EXPECT_FALSE(inkBox(img).isEmpty());
    // This canvas has no image behind it; an empty text must return (0, 0) even though drawing was
    // asked for.
    TCanvas noDevice;
    EXPECT_EQ(DrawHTMLText(noDevice, QString(), Rect(0, 0, 10, 10), nullptr, true, nullptr), QPoint(0, 0));

    // Links take the grey of the link colour.
    const QImage link = paint(200, 40, [&](TCanvas& c) {
        c.Brush().SetStyle(bsClear);
        DrawHTMLText(c, QStringLiteral("<a href=\"x\">LINK</a>"), Rect(0, 0, 200, 40), nullptr, true, nullptr);
    });
    // Letter edges may be blended, so one pixel of exact grey is enough. That no pixel is black
    // shows the link was not drawn in black text colour.
    EXPECT_GT(count(link, 0x808080), 0);
    EXPECT_EQ(count(link, clBlack), 0);
}

// In the patterns T stands for the thousand separator and D for the decimal one, which inLocale
// fills in for lc. The decimal separator must survive the removal, and separators at the very
// start go too.
TEST(DovUzerAdevText, ThousandSeparatorsUnderBothConventions) {
    for (const auto& lc : {testing_support::kDotDecimal, testing_support::kCommaDecimal}) {
        LocaleScope scope(lc);
        EXPECT_EQ(ThousandSeparator(), lc.thousand) << lc.name;
        EXPECT_EQ(DecimalSeparator(), lc.decimal) << lc.name;
        EXPECT_EQ(RemoveThousandSeparators(testing_support::inLocale("1T234T567D5", lc)),
                  testing_support::inLocale("1234567D5", lc))
            << lc.name;
        EXPECT_EQ(RemoveThousandSeparators(testing_support::inLocale("TT12", lc)), QStringLiteral("12")) << lc.name;
    }
}

// Each digit multiplies the value so far by 16 and adds its own, and any other character adds 0:
// "1G" is 1 * 16 + 0 = 16. The result is 32 bits wide, so eight F digits give -1, and in
// "123456789" the leading 1 is pushed out. There is no error result, so callers cannot tell bad
// text from a number.
TEST(DovUzerAdevText, HexAndCase) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},
        {"1G", 16},
        {"ff", 255},
        {"Ab", 171},
        {"FFFFFFFF", -1},
        {"7FFFFFFF", 0x7FFFFFFF},
        {"123456789", 0x23456789},  // the ninth digit falls off
        {"-1", 1},                  // "-" counts 0
    };
    for (const Case& cs : cases) EXPECT_EQ(HexToInt(QString::fromLatin1(cs.text)), cs.value) << cs.text;
    EXPECT_EQ(HexDigitValue(u'f'), 15);
    EXPECT_EQ(HexDigitValue(u'F'), 15);
    EXPECT_EQ(HexDigitValue(u'9'), 9);
    EXPECT_EQ(HexDigitValue(u'g'), 0);
    EXPECT_EQ(HexDigitValue(QChar(0xFF21)), 0) << "a full-width A is no digit";

    // The sharp s becomes two letters, so the result can be longer than the input: 6 characters
    // turn into 7 here. With true as second argument the text comes back as it was.
    EXPECT_EQ(UpperCaseUnless(QStringLiteral("abc äß"), false), QStringLiteral("ABC ÄSS"));
    EXPECT_EQ(UpperCaseUnless(QStringLiteral("abc"), true), QStringLiteral("abc"));
}

}  // namespace
