// The push button: its properties, the face it paints (checked pixel by pixel), hot tracking and the
// fade, clicks by mouse and keys, and the window's Enter and Esc.
#include "controls/FadeButton.h"
#include "platform/Form.h"
#include "platform/Timer.h"
#include "tests/support/EventWait.h"
#include "tests/support/FocusEventRoads.h"
#include "tests/support/SendPointer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <functional>
#include <memory>

using namespace plat;

namespace {

// Turns the image's QRgb value into a TColor, so that a test can compare a pixel with == against
// an RGB() value or a named colour.
TColor at(const QImage& img, int x, int y) { return FromQRgb(img.pixel(x, y)); }

// A null area, the default, stands for the whole image. Only exact matches count, so pixels
// blended at a letter's edge belong to neither the text nor the face.
int count(const QImage& img, TColor color, QRect area = {}) {
    if (area.isNull()) area = img.rect();
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <= here and < in
    // loops over width and height.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (at(img, x, y) == color) ++n;
    return n;
}

// The box of the pixels of one colour.
QRect box(const QImage& img, TColor color) {
    // A null rectangle united with another gives the other, so the first match sets the box and
    // later ones stretch it. With no match at all the result stays null.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) == color) r |= QRect(x, y, 1, 1);
    return r;
}

// The edge colours differ from the face and from the cells, so a count of one of them measures the
// frame alone.
constexpr TColor kFace = RGB(200, 210, 220), kLight = RGB(250, 250, 250), kShadow = RGB(10, 20, 30);
constexpr TColor kCell0 = RGB(255, 0, 0), kCell1 = RGB(0, 0, 255), kCell2 = RGB(0, 200, 0), kKey = RGB(0, 128, 128);

// A strip of `cells` 8 x 8 cells, each filled with its own colour but for its key-coloured
// bottom-left pixel.
TBitmap strip(int cells) {
    // Four colours set the limit: cells must not exceed 4. The fourth has no name of its own, and
    // CellByState repeats its value to find the hot cell.
    const TColor colors[] = {kCell0, kCell1, kCell2, RGB(120, 0, 120)};
    QImage img(8 * cells, 8, QImage::Format_RGB32);
    // Each cell has 64 pixels, 63 in its own colour and one in the key colour at x = 0, y = 7. The
    // tests therefore expect 63 pixels of a cell painted whole. The missing corner does not shrink
    // box(), as the rest of its row and column still reaches the cell's edges.
    for (int i = 0; i < cells; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                img.setPixelColor(i * 8 + x, y, ToQColor(x == 0 && y == 7 ? kKey : colors[i]));
    TBitmap b;
    b.SetImage(img);
    return b;
}

// Tests add only what they examine to this face. Its size is part of their numbers: the last pixel
// is (79, 23), and an 8 pixel glyph centred in the height starts at (24 - 8) / 2 = 8.
TFadeFace baseFace() {
    TFadeFace f;
    f.Width = 80;
    f.Height = 24;
    f.Color = kFace;
    f.LightColor = kLight;
    f.ShadowColor = kShadow;
    return f;
}

// Paints a face straight into an image, with no widget or window. The image first gets a colour
// that no test looks for, so a pixel the painter leaves out cannot pass for face, edge or text.
// The canvas is released before the image is handed out.
QImage paintFace(const TFadeFace& f) {
    QImage img(f.Width, f.Height, QImage::Format_RGB32);
    img.fill(ToQColor(RGB(1, 2, 3)));
    TCanvas c(&img);
    PaintFadeButtonFace(c, f);
    c.Release();
    return img;
}

// The values a button has before anything is set. clNone in ColorWhenDown and HotTrackColor means
// that no such colour is given: HotTrackingAndTheSlowFade shows the face keeping its colour under
// the pointer in that case.
TEST(FadeButton, InitialValues) {
    TFadeButton b;
    EXPECT_EQ(b.width(), 100);
    EXPECT_EQ(b.height(), 23);
    EXPECT_EQ(b.Color(), clBtnFace);
    EXPECT_EQ(b.LightColor(), clWhite);
    EXPECT_EQ(b.ShadowColor(), clGray);
    EXPECT_EQ(b.ColorWhenDown(), clNone);
    EXPECT_EQ(b.HotTrackColor(), clNone);
    EXPECT_EQ(b.Style(), bsNormal);
    EXPECT_EQ(b.Alignment(), taCenter);
    EXPECT_EQ(b.Layout(), blGlyphLeft);
    EXPECT_EQ(b.Kind(), bkCustom);
    EXPECT_EQ(b.ModalResult(), 0);
    EXPECT_EQ(b.NumGlyphs(), 0);
    EXPECT_TRUE(b.Glyph().Empty());
    EXPECT_EQ(b.focusPolicy(), Qt::StrongFocus);
}

// Caption() returns the text as it was set, not as it is painted: the mnemonic's &, outer blanks
// and line breaks all stay. The same button takes the texts in turn, so the empty one at the end
// must also clear the one before.
TEST(FadeButton, CaptionReadsBackExactly) {
    TFadeButton b;
    for (const QString& text : {QStringLiteral("&Neu"), QStringLiteral(" OK  "), QStringLiteral("a\nb"), QString()}) {
        b.SetCaption(text);
        EXPECT_EQ(b.Caption(), text);
    }
}

// A colour style is a one-time write into the separate properties, not a state that lasts.
// ColorStyle() therefore reads lcsCustom right after a preset was applied, and a later change of
// one colour has nothing to fall out of step with.
TEST(FadeButton, ColorStyleAppliesPresetAndReadsCustom) {
    TFadeButton b;
    // Set beforehand so that the test can see the gold preset clear it: a preset overwrites Flat
    // and Style as well as the colours.
    b.SetFlat(true);
    b.SetColorStyle(lcsGold);
    EXPECT_EQ(b.Color(), 0x00C0C0u);
    EXPECT_EQ(b.LightColor(), 0x00FFFFu);
    EXPECT_EQ(b.ShadowColor(), 0x008080u);
    EXPECT_EQ(b.ColorWhenDown(), clNone);
    EXPECT_EQ(b.HotTrackColor(), 0x00DFDFu);
    EXPECT_FALSE(b.Flat());
    EXPECT_EQ(b.Style(), bsModern);
    EXPECT_EQ(b.ColorStyle(), lcsCustom);

    b.SetColor(0x123456);
    // Applying lcsCustom writes nothing, so the colour just set and the style left by the gold
    // preset both survive.
    b.SetColorStyle(lcsCustom);
    EXPECT_EQ(b.Color(), 0x123456u);
    EXPECT_EQ(b.Style(), bsModern);

    b.SetColorStyle(lcsQuicken);
    EXPECT_EQ(b.Font().Color(), 0xFFFFFFu);
    EXPECT_EQ(b.Style(), bsQuicken);
    // This preset has to write the font colour too, or the white of the preset before it would
    // remain.
    b.SetColorStyle(lcsUltraFlatXP);
    EXPECT_EQ(b.Font().Color(), 0u);
    EXPECT_TRUE(b.Flat());
    // The shadow and light colours of this preset differ by just one in the last digit, so
    // swapping them would fail here even though it could hardly be seen.
    EXPECT_EQ(b.ShadowColor(), 0xB59285u);
    EXPECT_EQ(b.LightColor(), 0xB59284u);
}

// A kind fills in four things at once: the modal result, the picture, its number of cells and the
// caption. bkHelp and bkClose give the result 0, the same as a button with no kind. bkCancel and
// bkAbort share one caption and differ in result and picture.
TEST(FadeButton, KindSetsResultPictureAndCaption) {
    struct Case {
        TFadeButtonKind kind;
        int result;
        const char* resource;
        const char* caption;
    } cases[] = {
        {bkOK, 1, "LBOK", "OK"},          {bkCancel, 2, "LBCANCEL", "Abbrechen"}, {bkHelp, 0, "LBHELP", "Hilfe"},
        {bkYes, 6, "LBYES", "Ja"},        {bkNo, 7, "LBNO", "Nein"},              {bkClose, 0, "LBCLOSE", "Schließen"},
        {bkAbort, 3, "LBABORT", "Abbrechen"}, {bkRetry, 4, "LBRETRY", "Wiederholen"},
        {bkIgnore, 5, "LBIGNORE", "Ignorieren"}, {bkAll, 12, "LBALL", "Alle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        // A new button for each kind, so that no value can be left over from the kind before.
        TFadeButton b;
        b.SetKind(c.kind);
        EXPECT_EQ(b.Kind(), c.kind);
        EXPECT_EQ(b.ModalResult(), c.result);
        // Two cells for bkAll as well, although its picture is 36 x 19 and 36 / 19 cut to a whole
        // number is 1. Code that derives the count by such a division would break this one kind.
        EXPECT_EQ(b.NumGlyphs(), 2);
        // The expected captions are read as UTF-8 because one of them has a letter outside ASCII;
        // the resource names are plain ASCII.
        EXPECT_EQ(b.Caption(), QString::fromUtf8(c.caption));
        const TBitmap expected = FadeButtonResource(QString::fromLatin1(c.resource));
        EXPECT_EQ(b.Glyph().Image(), expected.Image());
        EXPECT_EQ(expected.Width(), 36);
        EXPECT_EQ(expected.Height(), c.kind == bkAll ? 19 : 18);
        // The two cells differ (normal and disabled) and the key colour sits in each corner.
        const QImage img = expected.Image();
        EXPECT_NE(img.copy(0, 0, 18, img.height()), img.copy(18, 0, 18, img.height()));
        // The bottom-left pixels of both cells, at x = 0 and x = 18, must agree, since one key
        // colour has to serve the whole strip.
        EXPECT_EQ(at(img, 0, img.height() - 1), at(img, 18, img.height() - 1));
    }
    const TBitmap arrow = FadeButtonResource(QStringLiteral("LBARROW"));
    EXPECT_EQ(arrow.Width(), 5);
    EXPECT_EQ(arrow.Height(), 3);
    // In the lowest of the three rows the middle pixel is black and the left one white, so the
    // arrow's tip points down.
    EXPECT_EQ(at(arrow.Image(), 2, 2), clBlack);
    EXPECT_EQ(at(arrow.Image(), 0, 2), clWhite);
    // A name without a picture gives an empty bitmap, which callers can test with Empty().
    EXPECT_TRUE(FadeButtonResource(QStringLiteral("LBNONE")).Empty());
}

// The kind stands for its whole set of values, so changing the result by hand ends it. Here the
// button keeps the caption and picture of bkCancel with the result 1; nothing else is adjusted to
// the new number.
TEST(FadeButton, ModalResultTurnsKindCustomAndKeepsTheRest) {
    TFadeButton b;
    b.SetKind(bkCancel);
    const QImage picture = b.Glyph().Image();
    b.SetModalResult(1);
    EXPECT_EQ(b.Kind(), bkCustom);
    EXPECT_EQ(b.ModalResult(), 1);
    EXPECT_EQ(b.Caption(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(b.Glyph().Image(), picture);
    EXPECT_EQ(b.NumGlyphs(), 2);
    // bkCustom changes nothing but the kind.
    b.SetKind(bkOK);
    b.SetKind(bkCustom);
    EXPECT_EQ(b.Caption(), QStringLiteral("OK"));
    EXPECT_EQ(b.ModalResult(), 1);
}

// The cells are taken to be square, so their number follows from width and height: 64 x 16 gives
// 4. A picture taller than wide, such as 10 x 30, gives 0.
TEST(FadeButton, GlyphCellsFromItsShape) {
    TFadeButton b;
    TBitmap g(64, 16);
    b.SetGlyph(&g);
    EXPECT_EQ(b.NumGlyphs(), 4);
    TBitmap tall(10, 30);
    b.SetGlyph(&tall);
    EXPECT_EQ(b.NumGlyphs(), 0);
    // A kind is set first so that clearing the glyph has something to undo: a null glyph empties
    // the picture, sets the count to 0 and turns the kind to bkCustom.
    b.SetKind(bkOK);
    b.SetGlyph(nullptr);
    EXPECT_TRUE(b.Glyph().Empty());
    EXPECT_EQ(b.NumGlyphs(), 0);
    EXPECT_EQ(b.Kind(), bkCustom);
}

// The blend runs in eighths from the first colour at step 0 to the second at step 8, and each
// channel is cut, not rounded. At step 3 the channels are 95.625, 62.5 and 165, which gives
// RGB(95, 62, 165). Eighths are exact in binary, so the expected values do not hang on rounding
// errors.
TEST(FadeButtonFace, HotTrackBlendAndGradient) {
    const TColor f = RGB(0, 100, 255), t = RGB(255, 0, 15);
    for (int s = 0; s <= 8; ++s) {
        SCOPED_TRACE(s);
        const double c = s / 8.0;
        EXPECT_EQ(HotTrackBlend(f, t, s),
                  RGB(int(0 * (1 - c) + 255 * c), int(100 * (1 - c) + 0 * c), int(255 * (1 - c) + 15 * c)));
    }
    // A system colour has to be resolved to its real RGB value before its channels can be mixed,
    // even at step 0 where nothing of the second colour enters.
    EXPECT_EQ(HotTrackBlend(clBtnFace, clYellow, 0), ColorToRGB(clBtnFace));

    // 32 bands over 62 rows: each band 3 rows high starting at i * 62 / 31, its colour the
    // truncated running value.
    QImage img(4, 70, QImage::Format_RGB32);
    img.fill(Qt::black);
    TCanvas c(&img);
    // The gradient covers rows 4 to 65, which leaves black rows above and below to show any
    // painting outside its bounds.
    FadeGradient(c, RGB(0, 0, 0), RGB(31, 62, 255), 0, 4, 4, 66);
    c.Release();
    EXPECT_EQ(at(img, 1, 3), RGB(0, 0, 0));
    EXPECT_EQ(at(img, 1, 4), RGB(0, 0, 0));
    for (int i = 0; i < 31; ++i) {
        SCOPED_TRACE(i);
        // Bands overlap by one row, so the second row of a band is read: the band before has ended
        // and the next has not begun. Band 10 covers rows 24 to 26; row 25 must be RGB(10, 20,
        // 82), the blue being 82.26 cut.
        EXPECT_EQ(at(img, 1, 4 + i * 2 + 1), RGB(i, i * 2, int(i * (255 / 31.0))));
    }
    // The last band starts at the bottom and so paints nothing.
    EXPECT_EQ(at(img, 1, 66), RGB(0, 0, 0));
}

// One strip and caption are painted disabled and then enabled, so the two images differ by that
// state alone: it picks both the cell and the text colour.
TEST(FadeButtonFace, DisabledShowsCellOneAndGreyText) {
    const TBitmap g = strip(2);
    TFont font;
    TFadeFace f = baseFace();
    f.Glyph = &g;
    f.NumGlyphs = 2;
    f.Caption = QStringLiteral("Text");
    f.Font = &font;
    f.Enabled = false;
    const QImage img = paintFace(f);
    EXPECT_EQ(count(img, kCell0), 0);
    EXPECT_EQ(count(img, kCell1), 63);  // the key-coloured corner stays face colour
    // How many pixels the letters fill depends on the font, so the test asks only that some have
    // the full text colour and none the other state's.
    EXPECT_GT(count(img, 0x808080), 0);
    EXPECT_EQ(count(img, clBlack), 0);
    f.Enabled = true;
    const QImage on = paintFace(f);
    EXPECT_EQ(count(on, kCell0), 63);
    EXPECT_EQ(count(on, kCell1), 0);
    EXPECT_GT(count(on, clBlack), 0);
}

// Together with the disabled case above, this fixes the order of the cells in a strip: 0 normal, 1
// disabled, 2 pressed, 3 hot. Pictures are drawn to that order, so changing it would show the
// wrong cell for existing strips.
TEST(FadeButtonFace, CellByState) {
    const TBitmap g = strip(4);
    struct Case {
        const char* name;
        bool hot, pressed;
        TColor cell;
    } cases[] = {
        {"normal", false, false, kCell0},
        {"hot", true, false, RGB(120, 0, 120)},
        {"pressed", false, true, kCell2},
        {"pressed wins over hot", true, true, kCell2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFadeFace f = baseFace();
        f.Glyph = &g;
        f.NumGlyphs = 4;
        f.Hot = c.hot;
        f.Pressed = c.pressed;
        EXPECT_EQ(count(paintFace(f), c.cell), 63);
    }
}

// A button that is not flat has its frame in each state listed. A flat one has it only while
// enabled and either hot or pressed; disabling wins over hot.
TEST(FadeButtonFace, FrameOfFlatButtons) {
    struct Case {
        const char* name;
        bool enabled, flat, hot, pressed, framed;
    } cases[] = {
        {"enabled, not flat", true, false, false, false, true},
        {"flat, idle", true, true, false, false, false},
        {"flat, hot", true, true, true, false, true},
        {"flat, pressed", true, true, false, true, true},
        {"disabled flat, even hot", false, true, true, false, false},
        {"disabled, not flat", false, false, false, false, true},
    };
    for (TFadeButtonStyle style : {bsNormal, bsEncarta}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (style == bsNormal ? " normal" : " encarta"));
            TFadeFace f = baseFace();
            f.Style = style;
            f.Enabled = c.enabled;
            f.Flat = c.flat;
            f.Hot = c.hot;
            f.Pressed = c.pressed;
            const QImage img = paintFace(f);
            // Light and shadow are added up because a press swaps them. With neither glyph nor
            // caption on the face, these colours can come from the frame alone.
            const int edge = count(img, kLight) + count(img, kShadow);
            if (c.framed)
                EXPECT_EQ(edge, 2 * 80 + 2 * 24 - 4);
            else
                EXPECT_EQ(edge, 0);
        }
    }
}

// A pressed button of this style is shown by swapped edges and bold text, while its contents stay
// in place. The bsNormal test below is the counterpart, where the contents move and the text does
// not turn bold.
TEST(FadeButtonFace, PressedEncartaSwapsEdgesBoldWithoutShift) {
    const TBitmap g = strip(1);
    TFont font;
    TFadeFace f = baseFace();
    f.Style = bsEncarta;
    f.Alignment = taLeftJustify;  // the glyph's place does not follow the bold text's width
    f.Glyph = &g;
    f.NumGlyphs = 1;
    f.Caption = QStringLiteral("Wide text");
    f.Font = &font;
    const QImage up = paintFace(f);
    f.Pressed = true;
    const QImage down = paintFace(f);
    // The corners stand for the edges: light at the top left and shadow at the bottom right while
    // up, the other way round while pressed.
    EXPECT_EQ(at(up, 0, 0), kLight);
    EXPECT_EQ(at(up, 79, 23), kShadow);
    EXPECT_EQ(at(down, 0, 0), kShadow);
    EXPECT_EQ(at(down, 79, 23), kLight);
    EXPECT_EQ(box(down, kCell0), box(up, kCell0));
    EXPECT_GT(count(down, clBlack), count(up, clBlack));  // bold
}

// A pressed button of this style moves glyph and text together by one pixel right and down.
TEST(FadeButtonFace, PressedNormalShiftsGlyphAndText) {
    const TBitmap g = strip(1);
    TFont font;
    TFadeFace f = baseFace();
    f.Style = bsNormal;
    f.Glyph = &g;
    f.NumGlyphs = 1;
    f.Caption = QStringLiteral("Go");
    f.Font = &font;
    const QImage up = paintFace(f);
    f.Pressed = true;
    const QImage down = paintFace(f);
    EXPECT_EQ(box(down, kCell0), box(up, kCell0).translated(1, 1));
    EXPECT_EQ(box(down, clBlack), box(up, clBlack).translated(1, 1));
    // The same number of black pixels shows that the text was moved only: not bold, and not cut
    // shorter by the shift.
    EXPECT_EQ(count(down, clBlack), count(up, clBlack));
    EXPECT_EQ(at(down, 0, 0), kShadow);
    EXPECT_EQ(at(down, 79, 23), kLight);
}

// Where the glyph goes on the 80 x 24 face. The side margin is 4, so left-justified starts at x =
// 4 and right-justified at 80 - 4 - 8 = 68; centred alone it is at (80 - 8) / 2 = 36. In the top
// and bottom layouts the total of 26 exceeds the height of 24, so the contents start at (24 - 26)
// / 2 = -1.
TEST(FadeButtonFace, GlyphPlacementByLayout) {
    const TBitmap g = strip(1);
    TFont font;
    struct Case {
        const char* name;
        TFadeButtonLayout layout;
        TAlignment alignment;
        QString caption;
        QRect glyph;
    } cases[] = {
        {"left, left-justified", blGlyphLeft, taLeftJustify, QStringLiteral("Go"), QRect(4, 8, 8, 8)},
        {"left, centred, no caption", blGlyphLeft, taCenter, QString(), QRect(36, 8, 8, 8)},
        {"right, right-justified", blGlyphRight, taRightJustify, QStringLiteral("Go"), QRect(68, 8, 8, 8)},
        // An empty caption still measures one line (14 pixels in the test font): total 26.
        {"top, left-justified", blGlyphTop, taLeftJustify, QString(), QRect(4, -1, 8, 8)},
        {"bottom, right-justified", blGlyphBottom, taRightJustify, QString(), QRect(68, -1 + 14, 8, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFadeFace f = baseFace();
        f.Glyph = &g;
        f.NumGlyphs = 1;
        f.Layout = c.layout;
        f.Alignment = c.alignment;
        f.Caption = c.caption;
        f.Font = &font;
        const QImage img = paintFace(f);
        // The expected box is clipped like the painting: a glyph at y = -1 loses its top row, so
        // (4, -1, 8, 8) becomes (4, 0, 8, 7).
        EXPECT_EQ(box(img, kCell0), c.glyph.intersected(img.rect()));
    }
}

// The caption is cut at the same character as by chopping one character at a time until it fits,
// for captions whose width grows unevenly (kerning pairs, accents that take no room, characters
// in two halves, scripts whose letters join or combine, emoji made one by a joiner) and for every
// room from none to the whole.
TEST(FadeButtonFace, CaptionCutIsTheLongestBeginningThatFits) {
    // The slow reference for FitFadeCaption. It measures each whole beginning afresh, from the
    // longest down, because widths of single characters do not add up and a shorter beginning may
    // even be wider than a longer one. It cuts by UTF-16 unit, so it may split a surrogate pair,
    // and FitFadeCaption must match it there too. With a room of -1 it ends at the empty text.
    const auto chopped = [](const TCanvas& canvas, QString caption, int room) {
        while (!caption.isEmpty() && canvas.TextWidth(caption) > room) caption.chop(1);
        return caption;
    };
    TFont font;
    // Nothing is drawn on this image; the canvas only needs a surface to measure text on.
    QImage probe(10, 10, QImage::Format_RGB32);
    TCanvas measure(&probe);
    measure.Font().Assign(font);
    const QString captions[] = {
        QStringLiteral("OK"),
        QStringLiteral("Configuration of everything"),
        QStringLiteral("AVAWAYTo Ty Wa LT AV.AV,"),
        QStringLiteral("e\u0301a\u0300o\u0302 re\u0301sume\u0301 cafe\u0301"),
        QStringLiteral("Save \U0001F600 files \U0001F4BE now"),
        QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"),
        QStringLiteral("\u8A2D\u5B9A\u3092\u4FDD\u5B58\u3059\u308B"),
        QStringLiteral("    leading and trailing blanks    "),
        QStringLiteral("iiiiiiiiiiWWWWWWWWWW"),
        QStringLiteral("\u0915\u094D\u0937\u093F\u0924\u093F \u0938\u0947\u091F\u093F\u0902\u0917"),
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 family \U0001F44D\U0001F3FD ok \U0001F1EE\U0001F1F9"),
        QStringLiteral("\u0421\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u044C \u0394\u03B9\u03B1\u03BC\u03CC\u03C1\u03C6\u03C9\u03C3\u03B7"),
    };
    for (const QString& caption : captions) {
        const int whole = measure.TextWidth(caption);
        // The range goes one past both ends: -1 leaves no room for anything, and whole + 1 must
        // return the caption uncut. An ASSERT ends the test at the first mismatch instead of
        // reporting one for each width that follows.
        for (int room = -1; room <= whole + 1; ++room)
            ASSERT_EQ(FitFadeCaption(measure, caption, room), chopped(measure, caption, room))
                << caption.toStdString() << " in " << room << " pixels";
    }
    measure.Release();
}

TEST(FadeButtonFace, LongCaptionIsCutWithoutEllipsisOrWraps) {
    TFont font;
    QImage probe(10, 10, QImage::Format_RGB32);
    TCanvas measure(&probe);
    measure.Font().Assign(font);
    const QString text = QStringLiteral("Configuration of everything");
    const QString cut = FitFadeCaption(measure, text, 60);
    EXPECT_TRUE(text.startsWith(cut));
    EXPECT_LT(cut.size(), text.size());
    EXPECT_FALSE(cut.contains(QStringLiteral("...")));
    EXPECT_LE(measure.TextWidth(cut), 60);
    // One character more would not fit, which proves the cut is the longest possible and not
    // merely short enough. The index is in range because the cut was just checked to be shorter
    // than the text.
    EXPECT_GT(measure.TextWidth(text.left(cut.size() + 1)), 60);
    EXPECT_EQ(FitFadeCaption(measure, text, 0), QString());
    measure.Release();

    TFadeFace f = baseFace();
    // Taller than the usual 24 so that a wrapped caption has room for further lines.
    f.Height = 60;
    f.Font = &font;
    f.Caption = text;
    const QImage single = paintFace(f);
    const QRect one = box(single, clBlack);
    EXPECT_GE(one.left(), 4);
    EXPECT_LE(one.right(), 80 - 4);
    f.WordWrap = true;
    const QRect wrapped = box(paintFace(f), clBlack);
    // The margin of 5 rows makes sure that a second line was added, not just a letter that reaches
    // a little higher or lower.
    EXPECT_GT(wrapped.height(), one.height() + 5);
}

// Shows a button on a window of its own, focused or not.
struct Shown {
    // Declared before the button because members are initialised in this order and the button
    // needs the window as its parent. The window owns the button and frees it with itself.
    std::unique_ptr<QWidget> window{new QWidget};
    TFadeButton* button = new TFadeButton(window.get());
    explicit Shown(int w = 80, int h = 24) {
        window->resize(200, 100);
        button->setGeometry(10, 10, w, h);
        window->show();
        window->activateWindow();
        // An EXPECT, since googletest's ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(testing_support::waitForWindowExposed(window.get()));
    }
    // grab() paints the button into a picture on the spot, so a test can look at a change without
    // running the event loop first.
    QImage face() { return button->grab().toImage(); }
    void enter() { testing_support::sendEnter(button); }
    void leave() { testing_support::sendLeave(button); }
};

// Compares the same button without and with the focus, so that only what the focus adds is judged.
// bsOld adds a black frame to the dotted outline, and bsShape shows neither.
TEST(FadeButton, FocusRectangleAndOldStyleFrame) {
    struct Case {
        TFadeButtonStyle style;
        bool focusRect, blackFrame;
    } cases[] = {{bsNormal, true, false}, {bsEncarta, true, false}, {bsOld, true, true}, {bsShape, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        Shown s;
        s.button->SetStyle(c.style);
        s.button->SetColor(kFace);
        s.button->SetShadowColor(kShadow);
        s.button->clearFocus();  // the window hands its only control the focus when shown
        const QImage idle = s.face();
        s.button->setFocus();
        // The focus arrives through the event loop once the window is active, so the picture must
        // not be taken before hasFocus() is true.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return s.button->hasFocus(); }));
        const QImage focused = s.face();
        // The dotted outline of (4, 4, W - 4, H - 4): every other pixel of its top edge changed.
        int changed = 0;
        // Of the 72 pixels from x = 4 to 75 a dotted line changes about 36. The limit of 30 leaves
        // some slack and still tells the outline from no change.
        for (int x = 4; x < 76; ++x) changed += focused.pixel(x, 4) != idle.pixel(x, 4);
        EXPECT_EQ(changed >= 30, c.focusRect) << changed;
        // One pixel outside the outline the focus must change nothing. bsOld is let off here
        // because its frame is drawn as well.
        EXPECT_EQ(focused.pixel(3, 10) != idle.pixel(3, 10) && c.style != bsOld, false);
        if (c.blackFrame) {
            EXPECT_EQ(at(focused, 0, 0), clBlack);
            EXPECT_EQ(at(focused, 79, 23), clBlack);
            EXPECT_EQ(at(focused, 40, 0), clBlack);
        } else if (c.style != bsShape) {
            EXPECT_NE(at(focused, 40, 0), clBlack);
        }
    }
}

// Runs the timers in manual mode, where a test steps a fade with Fire() and does not depend on the
// clock. The mode is one setting for the whole TTimer class, so the old value is saved before it
// is changed and put back after each test; otherwise later tests would run with it.
class FadeTimers : public ::testing::Test {
protected:
    void SetUp() override {
        wasManual_ = TTimer::Manual();
        TTimer::SetManual(true);
    }
    void TearDown() override { TTimer::SetManual(wasManual_); }
    bool wasManual_ = false;
};

// Follows the colour at (40, 12), the middle of a button with no caption or glyph, so the pixel is
// plain face. Entering shows the hot colour at once. Leaving drops it at once, or with slow
// decease fades it over eight timer steps.
TEST_F(FadeTimers, HotTrackingAndTheSlowFade) {
    const TColor face = RGB(200, 210, 220), hot = RGB(40, 250, 0);
    {
        Shown s;
        s.button->SetColor(face);
        s.enter();
        EXPECT_EQ(at(s.face(), 40, 12), face);  // no hot-track colour
    }
    Shown s;
    s.button->SetColor(face);
    s.button->SetHotTrackColor(hot);
    s.enter();
    EXPECT_EQ(at(s.face(), 40, 12), hot);
    s.leave();
    EXPECT_EQ(at(s.face(), 40, 12), face);
    EXPECT_EQ(s.button->FadeTimer(), nullptr);

    s.button->SetSlowDecease(true);
    EXPECT_EQ(s.button->FadeTimer(), nullptr);  // none until a fade starts
    s.enter();
    s.leave();
    ASSERT_NE(s.button->FadeTimer(), nullptr);
    EXPECT_EQ(s.button->FadeTimer()->Interval(), 30);
    // Leaving only starts the fade: until the timer's first step the face still has the full hot
    // colour.
    EXPECT_EQ(at(s.face(), 40, 12), hot);
    bool reentered = false;
    for (int step = 7; step >= 0; --step) {
        SCOPED_TRACE(step);
        ASSERT_NE(s.button->FadeTimer(), nullptr);
        EXPECT_TRUE(s.button->FadeTimer()->Fire());
        EXPECT_EQ(s.button->HotTrackStep(), step);
        // The paint must follow the step: at step 4, halfway, the face is RGB(120, 230, 110).
        EXPECT_EQ(at(s.face(), 40, 12), HotTrackBlend(face, hot, step));
        if (step == 5 && !reentered) {
            reentered = true;
            // Entering again during the fade sets it back to 8; the fade goes on from there.
            s.enter();
            EXPECT_EQ(s.button->HotTrackStep(), 8);
            EXPECT_NE(s.button->FadeTimer(), nullptr);
            s.leave();
            // The loop's --step makes this 7, so the whole fade is checked again from its first
            // step. The reentered flag keeps this to one restart: the steps run 7, 6, 5 and then 7
            // down to 0.
            step = 8;
        }
    }
    // The timer is gone after step 0, so an idle button keeps none. The next fade has to get one
    // again.
    EXPECT_EQ(s.button->FadeTimer(), nullptr);

    // Switching the fade off in the middle stops it at once.
    s.enter();
    s.leave();
    ASSERT_TRUE(s.button->FadeTimer()->Fire());
    // One step had been taken, so the button stood at 7. It must drop to 0 without further steps,
    // as no timer is left to take them.
    s.button->SetSlowDecease(false);
    EXPECT_EQ(s.button->FadeTimer(), nullptr);
    EXPECT_EQ(s.button->HotTrackStep(), 0);
}

// A button that closes its window under the pointer gets no leave of its own: when the window
// shows again the button must look idle, not hot, until the pointer enters it.
TEST_F(FadeTimers, AWindowHiddenUnderThePointerShowsItsButtonIdleAgain) {
    const TColor face = RGB(200, 210, 220), hot = RGB(40, 250, 0);
    // Both ways are tried because each could leave something behind: the hot colour without the
    // fade, a running fade and its timer with it.
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow);
        Shown s;
        s.button->SetColor(face);
        s.button->SetHotTrackColor(hot);
        s.button->SetSlowDecease(slow);
        s.enter();
        ASSERT_EQ(s.button->HotTrackStep(), 8);
        // No leave is sent here on purpose; hiding alone has to clear the hot state.
        s.window->hide();
        s.window->show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(s.window.get()));
        EXPECT_EQ(s.button->HotTrackStep(), 0);
        EXPECT_EQ(s.button->FadeTimer(), nullptr);
        EXPECT_EQ(at(s.face(), 40, 12), face);
        s.enter();  // and it lights up again when the pointer comes back
        EXPECT_EQ(at(s.face(), 40, 12), hot);
    }
}

TEST_F(FadeTimers, DestroyedDuringAFade) {
    auto s = std::make_unique<Shown>();
    s->button->SetHotTrackColor(clYellow);
    s->button->SetSlowDecease(true);
    s->enter();
    s->leave();
    // The QPointer turns null if the timer is freed with its button, so the test can ask about it
    // afterwards.
    QPointer<TTimer> timer = s->button->FadeTimer();
    ASSERT_TRUE(timer);
    // Only the button is freed. It takes itself off the window's list of children, so the window
    // does not free it a second time when the test ends.
    delete s->button;
    // Runs any deletion that was put off to the event loop. After it the timer is either gone or,
    // if it still exists, must refuse to fire for the freed button.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(timer && timer->Fire());
}

// A button gets its timer when a fade starts, not when the fade is switched on, so a window full
// of buttons costs no timers. Half of them have the fade on, and a search through the window's
// children finds no other running timer either.
TEST(FadeButton, ThreeHundredButtonsStartNoTimer) {
    QWidget parent;
    std::vector<TFadeButton*> buttons;
    for (int i = 0; i < 300; ++i) {
        auto* b = new TFadeButton(&parent);
        b->SetSlowDecease(i % 2 == 0);
        b->SetHotTrackColor(clYellow);
        buttons.push_back(b);
    }
    parent.show();
    for (TFadeButton* b : buttons) EXPECT_EQ(b->FadeTimer(), nullptr);
    for (QTimer* t : parent.findChildren<QTimer*>()) EXPECT_FALSE(t->isActive());
}

// A button that lets the test deliver a key's release at once.
struct KeyButton : TFadeButton {
    using TFadeButton::KeyUpTimer;
    using TFadeButton::TFadeButton;
};

// Goes through the roads to a click on one button, with running totals, so each expected number
// builds on the steps before it. OnClick and the clicked signal are counted apart and must agree
// at the end.
TEST(FadeButton, ClicksByKeysAndMouse) {
    QWidget window;
    window.resize(200, 100);
    auto* b = new KeyButton(&window);
    b->setGeometry(10, 10, 80, 24);
    window.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&window));
    int clicks = 0, signals_ = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    QObject::connect(b, &TFadeButton::clicked, [&] { ++signals_; });

    b->setFocus();
    QTest::keyPress(b, Qt::Key_Space);
    EXPECT_TRUE(b->Pressed());
    QTest::keyRelease(b, Qt::Key_Space);
    // The click of a key waits on this timer after the release. Firing it by hand delivers the
    // click now, without waiting for the event loop.
    b->KeyUpTimer().Fire();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(signals_, 1);

    // A held Space repeats its key-down and clicks once on the release.
    QTest::keyPress(b, Qt::Key_Space);
    // Three more presses with no release between them, as a held key sends. Each must leave the
    // button pressed without clicking.
    for (int i = 0; i < 3; ++i) QTest::keyEvent(QTest::KeyAction::Press, b, Qt::Key_Space, Qt::NoModifier, -1);
    QTest::keyRelease(b, Qt::Key_Space);
    b->KeyUpTimer().Fire();
    EXPECT_EQ(clicks, 2);

    // A press released outside the button clicks all the same.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->Pressed());
    // The point is in the button's own coordinates and so lies well outside its 80 x 24 pixels.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(150, 70));
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(b->Pressed());

    // A right press does nothing; a fast double click is two clicks.
    QTest::mouseClick(b, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 3);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    // Qt delivers the second press of a fast double click as this event instead of a plain press.
    // A button that ignored it would miss the second click; with it the total goes from 3 to 5.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), b->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &dbl);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 5);

    // Nothing while disabled.
    b->setEnabled(false);
    b->click();
    EXPECT_EQ(clicks, 5);
    EXPECT_EQ(signals_, 5);
}

// Only the release of a key that went down on the button clicks it. OK opens an error box, Enter
// goes down in the box and closes it, and its release reaches OK again: that must not click OK and
// open the box once more.
TEST(FadeButton, AKeyReleasedWithoutItsPressDoesNotClick) {
    QWidget window;
    window.resize(200, 100);
    auto* b = new KeyButton(&window);
    b->setGeometry(10, 10, 80, 24);
    auto* other = new QLineEdit(&window);
    other->setGeometry(100, 10, 80, 24);
    window.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&window));
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    b->setFocus();

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyRelease(b, key);
        // Fired although no click should be waiting: a release wrongly accepted would show up here
        // and not go unnoticed.
        b->KeyUpTimer().Fire();
    }
    EXPECT_EQ(clicks, 0) << "a release alone";

    // The press of one key does not make the release of the other a click.
    QTest::keyPress(b, Qt::Key_Space);
    QTest::keyRelease(b, Qt::Key_Return);
    b->KeyUpTimer().Fire();
    EXPECT_EQ(clicks, 0);
    // The foreign release did not cancel the press of Space either, so Space's own release still
    // clicks.
    QTest::keyRelease(b, Qt::Key_Space);
    b->KeyUpTimer().Fire();
    EXPECT_EQ(clicks, 1);

    // A press whose button lost the focus before the release is forgotten.
    QTest::keyPress(b, Qt::Key_Return);
    // Moving the focus away and back between press and release must drop the press, or the release
    // would click a button the user had already left.
    other->setFocus();
    b->setFocus();
    QTest::keyRelease(b, Qt::Key_Return);
    b->KeyUpTimer().Fire();
    EXPECT_EQ(clicks, 1);

    // Forgetting a press must not block the next one: a complete press and release clicks again.
    QTest::keyPress(b, Qt::Key_Return);
    QTest::keyRelease(b, Qt::Key_Return);
    b->KeyUpTimer().Fire();
    EXPECT_EQ(clicks, 2);
}

// A click has a fixed order: OnClick and the clicked signal first, then the form's modal result,
// then the popup menu. A handler can thus still act before the form has a result, and must not
// expect to find one there.
TEST(FadeButton, OnClickRunsBeforeModalResultAndPopupMenu) {
    TForm form;
    form.SetClientSize(200, 100);
    auto* b = new TFadeButton(&form);
    b->SetModalResult(mrOk);
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    b->SetPopupMenu(&menu);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // The starting values are ones the checks reject, so a handler or slot that never ran fails
    // the test instead of passing by luck.
    int resultInHandler = -1, resultInSlot = -1;
    bool menuInHandler = true;
    b->OnClick = [&](QObject*) {
        resultInHandler = form.ModalResult();
        menuInHandler = menu.isVisible();
    };
    QObject::connect(b, &TFadeButton::clicked, [&] { resultInSlot = form.ModalResult(); });
    b->click();
    EXPECT_EQ(resultInHandler, mrNone);
    EXPECT_EQ(resultInSlot, mrNone);
    EXPECT_FALSE(menuInHandler);
    EXPECT_EQ(form.ModalResult(), mrOk);
    // The menu is open although click() has returned, so showing it does not block the caller.
    EXPECT_TRUE(menu.isVisible());
    // The menu opens with its top-left corner at the button's bottom-left corner, in screen
    // coordinates.
    EXPECT_EQ(menu.pos(), b->mapToGlobal(QPoint(0, b->height())));
    menu.hide();
}

// The key goes to the edit, which has the focus, and still clicks the button through the & in its
// caption.
TEST(FadeButton, MnemonicClicks) {
    QWidget window;
    auto* b = new TFadeButton(&window);
    b->SetCaption(QStringLiteral("&Apply"));
    auto* edit = new QLineEdit(&window);
    edit->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&window));
    edit->setFocus();
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    QTest::keyClick(edit, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    // Without the & the mnemonic must go as well; the old one may not outlive the caption it came
    // from.
    b->SetCaption(QStringLiteral("Apply"));
    QTest::keyClick(edit, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}

// Enter belongs to a focused button first and otherwise to the default button; Esc goes to the
// cancel button, and only without Shift. All three counters are checked in each case, so a key
// that clicks two buttons is caught.
TEST(FadeButton, DialogKeys) {
    struct Case {
        const char* name;
        bool focusEdit;  // else the other button
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int defaultClicks, otherClicks, cancelClicks;
    } cases[] = {
        {"enter in an edit clicks the default button", true, Qt::Key_Return, {}, 1, 0, 0},
        {"enter on another button clicks that one", false, Qt::Key_Return, {}, 0, 1, 0},
        {"esc in an edit clicks the cancel button", true, Qt::Key_Escape, {}, 0, 0, 1},
        {"esc with shift does nothing", true, Qt::Key_Escape, Qt::ShiftModifier, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form;
        form.SetClientSize(300, 100);
        auto* edit = new QLineEdit(&form);
        auto* def = new TFadeButton(&form);
        def->SetDefault(true);
        def->move(10, 40);
        auto* other = new KeyButton(&form);
        other->move(120, 40);
        auto* cancel = new TFadeButton(&form);
        cancel->SetCancel(true);
        cancel->move(10, 70);
        int d = 0, o = 0, x = 0;
        def->OnClick = [&](QObject*) { ++d; };
        other->OnClick = [&](QObject*) { ++o; };
        cancel->OnClick = [&](QObject*) { ++x; };
        form.show();
        form.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&form));
        QWidget* target = c.focusEdit ? static_cast<QWidget*>(edit) : other;
        target->setFocus();
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return target->hasFocus(); }));
        QTest::keyPress(target, c.key, c.mods);
        QTest::keyRelease(target, c.key, c.mods);
        // Only the focused button clicks on the release, which waits on its timer. The default and
        // cancel buttons click without any timer being fired here.
        if (!c.focusEdit) other->KeyUpTimer().Fire();
        EXPECT_EQ(d, c.defaultClicks);
        EXPECT_EQ(o, c.otherClicks);
        EXPECT_EQ(x, c.cancelClicks);
    }
}

TEST(FadeButton, AHiddenOrDisabledDefaultButtonTakesNoKey) {
    // Enter goes past such a button to the window's own default, and the button is not left pressed.
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "disabled");
        TForm form;
        form.SetClientSize(300, 100);
        auto* edit = new QLineEdit(&form);
        auto* def = new TFadeButton(&form);
        def->SetDefault(true);
        def->move(10, 40);
        auto* cancel = new TFadeButton(&form);
        cancel->SetCancel(true);
        cancel->move(120, 40);
        auto* fallback = new QPushButton(QStringLiteral("Fallback"), &form);
        fallback->move(10, 70);
        // A second target for Enter, known to the form and not marked itself, so that a
        // passed-over button can be told from a lost key.
        form.SetDefaultButton(fallback);
        int d = 0, x = 0, f = 0;
        def->OnClick = [&](QObject*) { ++d; };
        cancel->OnClick = [&](QObject*) { ++x; };
        QObject::connect(fallback, &QPushButton::clicked, [&] { ++f; });
        form.show();
        form.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&form));
        // Done after the window is shown, so the buttons were usable at first and must be judged
        // by their state when the key comes.
        for (TFadeButton* b : {def, cancel}) hidden ? b->setVisible(false) : b->setEnabled(false);
        edit->setFocus();
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return edit->hasFocus(); }));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(d, 0);
        EXPECT_EQ(x, 0);
        EXPECT_FALSE(def->Pressed());
        EXPECT_FALSE(cancel->Pressed());
        // Exactly one click: Enter got through, and Esc, for which no other button is set, clicked
        // nothing.
        EXPECT_EQ(f, 1) << "Enter reached the window's default";
    }
}

}  // namespace

// A click handler may free the button it came from (a window closed and freed by its own button):
// the click ends there, by the mouse, by a key and by its mnemonic.
TEST(FadeButton, AClickHandlerThatFreesTheButton) {
    enum class By { Mouse, Space, Mnemonic };
    for (const By by : {By::Mouse, By::Space, By::Mnemonic}) {
        SCOPED_TRACE(int(by));
        QWidget window;
        window.resize(200, 100);
        // The QPointer turns null when the handler deletes the button, so the code after the click
        // can ask whether it still exists.
        QPointer<KeyButton> b = new KeyButton(&window);
        b->setGeometry(10, 10, 80, 24);
        b->SetCaption(QStringLiteral("&Go"));
        auto* edit = new QLineEdit(&window);
        edit->move(0, 40);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&window));
        // The handler deletes the very button that holds it while the click is still running, so
        // the click may touch nothing of the button once the handler returns.
        b->OnClick = [&](QObject*) { delete b.data(); };
        switch (by) {
        case By::Mouse: QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10)); break;
        case By::Space:
            b->setFocus();
            QTest::keyPress(b, Qt::Key_Space);
            QTest::keyRelease(b, Qt::Key_Space);
            // The release only sets the click waiting; firing the timer runs the handler, and the
            // button is freed inside that call.
            if (b) b->KeyUpTimer().Fire();
            break;
        case By::Mnemonic:
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_G, Qt::AltModifier);
            break;
        }
        // Shows that the handler really ran on this road; without it a click that never came would
        // pass as well.
        EXPECT_TRUE(b.isNull());
    }
}

// Qt goes on with the button after its focus and hide events: its enter and exit steps and a key's
// waiting release wait until it is done, so nothing calls out inside those events, on any road the
// focus takes; the steps still run, once each.
TEST(FadeButton, TheFocusAndHideEventsCallNothingOut) {
    // The helper takes a function that makes the button under a given parent, and that parent owns
    // it.
    testing_support::expectFocusEventsCallNothingOut([](QWidget* parent) { return new TFadeButton(parent); });
}

// The button is painted from the event loop after a change of its look or state, never inside the
// step that changed it: a paint runs the program's drawing code (an override of Paint, or the
// window's beneath a button that is not opaque), which may free what that step still holds.
TEST(FadeButton, AChangeOfLookOrStatePaintsFromTheEventLoopNotInsideTheStep) {
    // Counts the calls of Paint and then paints as usual, so the count is the only difference from
    // a real button.
    class Counting : public TFadeButton {
    public:
        using TFadeButton::TFadeButton;
        int paints = 0;

    protected:
        void Paint() override {
            ++paints;
            TFadeButton::Paint();
        }
    };
    const std::pair<const char*, std::function<void(Counting&)>> roads[] = {
        {"colour", [](Counting& b) { b.SetColor(clRed); }},
        {"flat", [](Counting& b) { b.SetFlat(true); }},
        {"word wrap", [](Counting& b) { b.SetWordWrap(true); }},
        {"light colour", [](Counting& b) { b.SetLightColor(clBlue); }},
        {"Space pressed", [](Counting& b) { QTest::keyPress(&b, Qt::Key_Space); }},
    };
    for (const auto& [name, change] : roads) {
        SCOPED_TRACE(name);
        QWidget window;
        window.resize(200, 60);
        auto* b = new Counting(&window);
        b->setGeometry(10, 10, 90, 26);
        window.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&window));
        // The focus and the first painting are dealt with before the count is reset, so that later
        // paints can be put down to the change alone.
        b->setFocus();
        QApplication::processEvents();
        // Without this a button that never paints would meet the check for no paint inside the
        // step.
        ASSERT_GT(b->paints, 0) << "shown, the button painted";
        b->paints = 0;
        change(*b);
        EXPECT_EQ(b->paints, 0) << "painted inside the step";
        QApplication::processEvents();
        // More than zero rather than one, as how often the event loop paints is not what is
        // tested.
        EXPECT_GT(b->paints, 0) << "the change never painted";
    }
}
