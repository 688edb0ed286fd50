// The search bar's button and check box, the band gradient and the theme tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include "controls/ExGridButtons.h"
#include "platform/Themes.h"
#include "tests/support/EventWait.h"
#include "tests/support/SendPointer.h"

using namespace plat;

namespace {

// Drives a button and a check box through synthetic Qt events and their setters, then reads back
// state, handler counts and pixels. Painting is checked by rendering into an image and comparing
// single pixels, or the bounding box of whatever differs from a background colour. The theme
// switch is shared by the whole process, so a test that turns it off turns it on again before it
// ends. The last group lets handlers and drawing code delete the control, and watches it through a
// QPointer to decide whether the next event may still be sent.
constexpr TColor kBack = RGB(1, 2, 3);

// Converts to TColor so that a pixel compares directly with RGB() values and named colours. A
// system colour such as clBtnFace has to go through ColorToRGB first, as the raised-button checks
// in Painting do.
TColor at(const QImage& img, int x, int y) {
    return FromQRgb(img.pixel(x, y));
}

// The image starts out filled with kBack, so a pixel that still has that colour was not drawn on.
// The canvas is released before the image is returned, so it no longer draws on the image the
// caller reads.
QImage paint(int w, int h, const std::function<void(TCanvas&)>& draw) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToQColor(kBack));
    TCanvas c(&img);
    draw(c);
    c.Release();
    return img;
}

// The bounding box of every pixel that differs from `back` within `area`.
QRect inkBox(const QImage& img, TColor back, const QRect& area) {
    // A default QRect is null, and uniting it with a pixel gives just that pixel, so the first
    // differing pixel starts the box. Without any ink the result stays empty, which callers test
    // with isEmpty().
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (at(img, x, y) != back) box |= QRect(x, y, 1, 1);
    return box;
}

// grab() paints the widget even when it was never shown. The conversion to one fixed format lets
// whole images be compared with each other as well as pixel by pixel.
QImage render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Sends one left-button event straight to w; the type also allows moves and double clicks.
// buttons() describes the state after the event, hence none on a release. As sendEvent bypasses
// hit testing, p may lie outside w, just as when a widget holds the mouse grab. The handlers have
// run by the time this returns, and w is not read after the send, so a handler may delete it.
void press(QWidget* w, QPoint p, QEvent::Type type = QEvent::MouseButtonPress) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, p, w->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}
void release(QWidget* w, QPoint p) {
    press(w, p, QEvent::MouseButtonRelease);
}
// w has to survive the press, because the release goes to the same raw pointer. Tests whose
// handlers may delete the control during the press send the two halves themselves and check a
// QPointer in between.
void click(QWidget* w, QPoint p) {
    press(w, p);
    release(w, p);
}

// A bitmap of one colour with one other pixel at (0, 0); the bottom-left stays the first colour.
TBitmap solid(int w, int h, QRgb fill, QRgb corner) {
    // The glyph test expects the fill to become the transparent colour, so the odd pixel must not
    // be at the bottom left. With h = 1 the pixel (0, 0) would be exactly that, so bitmaps need at
    // least two rows.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    img.setPixel(0, 0, corner);
    TBitmap b;
    b.SetImage(img);
    return b;
}

TEST(ExGridButtons, ThemeTests) {
    EXPECT_TRUE(IsWindowsXPOrLater());
    EXPECT_TRUE(IsThemedComCtl6());
    EXPECT_EQ(CurrentXPColorScheme(), 0);
    // Switching the theme off changes the themed answer but not the colour scheme, which is 0
    // either way.
    SetThemeActive(false);
    EXPECT_FALSE(IsThemedComCtl6());
    EXPECT_EQ(CurrentXPColorScheme(), 0);
    SetThemeActive(true);

    // No colour scheme here, so the theme look is preset 1.
    TExGridButton b;
    // Turning the adaptation on applies the colours at once. They equal row 1 of the look table in
    // ButtonDefaultsAndLooks, so the two places have to change together.
    b.SetAutoThemeAdapt(true);
    EXPECT_EQ(b.Color(), clBtnFace);
    EXPECT_EQ(b.ColorHot(), 0xEED2C1u);
    EXPECT_EQ(b.ColorDown(), 0xE2B598u);
    EXPECT_EQ(b.BorderHotColor(), 0xC56A31u);
}

TEST(ExGridButtons, BandGradient) {
    // 16 bands over 32 rows, black to (160, 80, 0): band n starts at row 2n, is 3 rows high (so the
    // next band paints over its last row) and has the n/16 share of the colour distance.
    const QImage img = paint(10, 40, [](TCanvas& c) {
        DrawBandGradient(c, RGB(0, 0, 0), RGB(160, 80, 0), clNone, 16, Rect(0, 0, 10, 32), false);
    });
    // Band 3, for example, starts at row 6 with (160 * 3 / 16, 80 * 3 / 16, 0) = (30, 15, 0); its
    // third row, 8, is painted over by band 4. The last band, n = 15, keeps its rows 30 to 32 and
    // has the colour (150, 75, 0), so the end colour itself is not reached.
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(at(img, 5, 2 * n), RGB(10 * n, 5 * n, 0));
        EXPECT_EQ(at(img, 5, 2 * n + 1), RGB(10 * n, 5 * n, 0));
    }
    EXPECT_EQ(at(img, 5, 32), RGB(150, 75, 0)) << "the last band reaches one row past the rectangle";
    EXPECT_EQ(at(img, 5, 33), kBack);

    // Halves round to even: 2 steps from red 0 to 1 give 0 then round(0.5) = 0; 2.5-pixel bands
    // start at 0 and round(2.5) = 2, 3 pixels wide.
    const QImage half = paint(
        8, 4, [](TCanvas& c) { DrawBandGradient(c, RGB(0, 0, 0), RGB(1, 3, 0), clNone, 2, Rect(0, 0, 5, 4), true); });
    EXPECT_EQ(at(half, 0, 1), RGB(0, 0, 0));
    EXPECT_EQ(at(half, 1, 1), RGB(0, 0, 0));
    // Column 2 lies in both bands, 0 to 2 and 2 to 4, and the later band wins. Its share is 1/2,
    // so red 0.5 rounds to 0 and green 1.5 rounds to 2.
    EXPECT_EQ(at(half, 2, 1), RGB(0, 2, 0)) << "round(1.5) = 2";
    EXPECT_EQ(at(half, 4, 1), RGB(0, 2, 0));
    EXPECT_EQ(at(half, 5, 1), kBack);

    // Steps 0 counts as one band; a border outlines the rectangle.
    const QImage one =
        paint(12, 12, [](TCanvas& c) { DrawBandGradient(c, clRed, clBlue, clLime, 0, Rect(1, 1, 11, 11), true); });
    // The single band has the share 0 of the colour distance, so the inside is the start colour
    // and blue does not appear. The rectangle's right and bottom are exclusive: with 11 the border
    // is drawn at 10.
    EXPECT_EQ(at(one, 5, 5), clRed);
    EXPECT_EQ(at(one, 1, 5), clLime);
    EXPECT_EQ(at(one, 10, 10), clLime);
    EXPECT_EQ(at(one, 5, 1), clLime);
}

TEST(ExGridButtons, ButtonDefaultsAndLooks) {
    TExGridButton b;
    EXPECT_EQ(b.size(), QSize(23, 22));
    EXPECT_EQ(b.Color(), 0xFF00000Fu);
    EXPECT_EQ(b.ColorTo(), clNone);
    EXPECT_EQ(b.ColorHot(), 0xCAC7C7u);
    EXPECT_EQ(b.ColorDown(), 0xD8D3D2u);
    EXPECT_EQ(b.ColorChecked(), 0x808080u);
    EXPECT_TRUE(b.Flat());
    EXPECT_TRUE(b.Shaded());
    EXPECT_TRUE(b.ShowCaption());
    EXPECT_FALSE(b.Rounded());
    EXPECT_EQ(b.Margin(), -1);
    EXPECT_EQ(b.Spacing(), 4);
    EXPECT_EQ(b.Style(), tasButton);
    EXPECT_EQ(b.Layout(), blGlyphLeft);

    // Expected state after SetLook. A border of 0 is black and differs from clNone, which stands
    // for no colour at all.
    struct Case {
        int look;
        TColor color, colorTo, hot, checkedTo, borderDown, borderHot;
        bool rounded;
    };
    const Case cases[] = {
        {0, 0xEDF1F1, 0xDFEBEB, 0xFAFCFC, clNone, 0xAF987A, 0xC3CECE, true},
        {1, clBtnFace, clNone, 0xEED2C1, clNone, 0xC56A31, 0xC56A31, false},
        {2, 0xFDEADA, 0xE4AE88, 0xCCF4FF, 5615103, 0, 0, false},
        {3, 0xCFF0EA, 0x8CC0B1, 0xCCF4FF, 5615103, 0, 0, false},
        {4, 0xECE2E1, 0xB39698, 0xCCF4FF, 5615103, 0, 0, false},
        {5, clBtnFace, clNone, clBtnFace, clNone, clNone, clNone, false},
        {6, 0xCAFFFF, 0xA6FFFF, 0xA8F0FD, 0x9CDDED, 0x808080, 0x808080, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        TExGridButton l;
        // Both values are moved away from what a look sets, so the checks of BorderColor and Flat
        // at the end of the loop prove that SetLook resets them. Flat is true by default and would
        // pass without this.
        l.SetFlat(false);
        l.SetBorderColor(clRed);
        l.SetLook(c.look);
        // A look is applied as a set of colours and is not readable afterwards: the getter gives 0
        // for each row, whichever look was set.
        EXPECT_EQ(l.Look(), 0);
        EXPECT_EQ(l.Color(), c.color);
        EXPECT_EQ(l.ColorTo(), c.colorTo);
        EXPECT_EQ(l.ColorHot(), c.hot);
        EXPECT_EQ(l.ColorCheckedTo(), c.checkedTo);
        EXPECT_EQ(l.BorderDownColor(), c.borderDown);
        EXPECT_EQ(l.BorderHotColor(), c.borderHot);
        EXPECT_EQ(l.Rounded(), c.rounded);
        EXPECT_EQ(l.BorderColor(), clNone);
        EXPECT_TRUE(l.Flat());
    }
    TExGridButton other;
    other.SetLook(2);
    // 7 and -1 are the first values outside the table's range of 0 to 6. Look 2 is set beforehand
    // so that a fall back to the default colours would show.
    other.SetLook(7);
    other.SetLook(-1);
    EXPECT_EQ(other.Color(), 0xFDEADAu) << "an unknown look changes nothing";
}

TEST(ExGridButtons, MarginAndDown) {
    TExGridButton b;
    b.SetMargin(3);
    // -1 is the lowest margin accepted and means that the layout chooses it. Anything below is
    // ignored and the earlier value, here 3, stays.
    b.SetMargin(-2);
    EXPECT_EQ(b.Margin(), 3);
    b.SetMargin(-1);
    EXPECT_EQ(b.Margin(), -1);

    b.SetDown(true);
    EXPECT_FALSE(b.Down()) << "a button outside any group never stays down";
    // The check style lets a button hold its down state alone, with no group index set.
    b.SetStyle(tasCheck);
    b.SetDown(true);
    EXPECT_TRUE(b.Down());
    b.SetDown(false);
    EXPECT_FALSE(b.Down());

    TExGridButton g;
    g.SetGroupIndex(2);
    g.SetDown(true);
    EXPECT_TRUE(g.Down());
    EXPECT_EQ(g.State(), bsExclusive);
    g.SetDown(false);
    EXPECT_TRUE(g.Down()) << "without AllowAllUp the last button of a group stays down";
    // The same SetDown(false) that was refused above now works, so AllowAllUp has to be set before
    // a group's last button is raised. State follows Down: bsExclusive while held, bsUp once
    // raised.
    g.SetAllowAllUp(true);
    g.SetDown(false);
    EXPECT_FALSE(g.Down());
    EXPECT_EQ(g.State(), bsUp);
}

TEST(ExGridButtons, Groups) {
    QWidget parent;
    TExGridButton a(&parent), b(&parent), other(&parent);
    b.move(30, 0);
    other.move(60, 0);
    a.SetGroupIndex(1);
    b.SetGroupIndex(1);
    other.SetGroupIndex(2);
    int clicksA = 0, clicksB = 0;
    a.OnClick = [&](QObject*) { ++clicksA; };
    b.OnClick = [&](QObject*) { ++clicksB; };

    click(&a, {5, 5});
    EXPECT_TRUE(a.Down());
    // Put down before b is clicked, so that the check further on can tell whether raising a also
    // reached group 2.
    other.SetDown(true);
    click(&b, {5, 5});
    EXPECT_TRUE(b.Down());
    EXPECT_FALSE(a.Down()) << "pressing the second raises the first";
    EXPECT_EQ(a.State(), bsUp);
    EXPECT_TRUE(other.Down()) << "another group is not told";
    // A click on the button that is already down leaves the group as it is but still runs OnClick,
    // which is why clicksB reaches 2.
    click(&b, {5, 5});
    EXPECT_TRUE(b.Down()) << "clicking the down button again keeps it down";
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 2);

    // AllowAllUp spreads over the group, and then the down button comes up when clicked.
    a.SetAllowAllUp(true);
    EXPECT_TRUE(b.AllowAllUp());
    EXPECT_FALSE(other.AllowAllUp());
    click(&b, {5, 5});
    EXPECT_FALSE(b.Down());

    // A press released outside neither clicks nor changes the group.
    press(&a, {5, 5});
    EXPECT_EQ(a.State(), bsDown);
    // The button is 23 pixels wide, so x = 40 is outside it. The release still arrives at a, as it
    // would while a holds the mouse, and a has to judge the position itself.
    release(&a, {40, 5});
    EXPECT_FALSE(a.Down());
    EXPECT_EQ(a.State(), bsUp);
    EXPECT_EQ(clicksA, 1);
}

TEST(ExGridButtons, CheckStyleAndPlainClick) {
    TExGridButton check;
    check.SetStyle(tasCheck);
    int clicks = 0;
    check.OnClick = [&](QObject*) { ++clicks; };
    click(&check, {5, 5});
    EXPECT_TRUE(check.Down());
    click(&check, {5, 5});
    EXPECT_FALSE(check.Down());
    EXPECT_EQ(clicks, 2);

    TExGridButton plain;
    int plainClicks = 0;
    plain.OnClick = [&](QObject*) { ++plainClicks; };
    click(&plain, {5, 5});
    EXPECT_EQ(plainClicks, 1) << "one click, not one from the platform and one from the button";
    EXPECT_FALSE(plain.Down());
    EXPECT_EQ(plain.State(), bsUp);
    // sendEvent also delivers to a disabled widget, so the press has to be turned away in the
    // widget's own event handling; the count staying at 1 shows that it is.
    plain.setEnabled(false);
    click(&plain, {5, 5});
    EXPECT_EQ(plainClicks, 1);
}

TEST(ExGridButtons, DropDownPart) {
    QWidget parent;
    parent.resize(200, 100);
    TExGridButton b(&parent);
    b.move(10, 20);
    b.resize(40, 22);
    b.SetDropDownButton(true);
    int clicks = 0, drops = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    b.OnDropDown = [&](QObject* s) {
        EXPECT_EQ(s, &b);
        ++drops;
    };
    click(&b, {28, 5});  // the rightmost 12 pixels start at 28
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b.State(), bsUp);
    // 40 - 12 = 28 is the first column of the drop-down part, so 27 is the last one that counts as
    // a normal click. The two clicks pin the border from both sides.
    click(&b, {27, 5});
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 1);

    // The menu opens below the button, at the parent's place of its bottom-left corner.
    auto* menu = new QMenu(&parent);
    menu->addAction("One");
    b.SetDropDownMenu(menu);
    // The click has to return while the menu is still open; a menu run modally would block here
    // and the checks below would not be reached. OnDropDown runs even though a menu is set.
    click(&b, {30, 5});
    EXPECT_EQ(drops, 2);
    EXPECT_TRUE(menu->isVisible());
    // The button sits at (10, 20) and is 22 high, so its bottom-left corner is at (10, 42) in the
    // parent.
    EXPECT_EQ(menu->pos(), parent.mapToGlobal(QPoint(10, 42)));
    menu->hide();
    delete menu;
    EXPECT_EQ(b.DropDownMenu(), nullptr) << "a removed menu is forgotten";
    // With the menu gone the arrow part still calls OnDropDown, so a handler can work without any
    // menu.
    click(&b, {30, 5});
    EXPECT_EQ(drops, 3);

    // Without the drop-down part the whole button clicks.
    b.SetDropDownButton(false);
    click(&b, {35, 5});
    EXPECT_EQ(drops, 3);
    EXPECT_EQ(clicks, 2);
}

TEST(ExGridButtons, GlyphCopies) {
    TExGridButton b;
    b.SetGlyph(solid(4, 3, qRgb(10, 20, 30), qRgb(255, 255, 255)));
    const QImage grey = b.GlyphDisabled().Image();
    ASSERT_EQ(grey.size(), QSize(4, 3));
    // Each pixel of the disabled copy is the average of its channels, halved, plus 96, in whole
    // numbers. White gives 255 / 2 + 96 = 127 + 96 = 223.
    EXPECT_EQ(FromQRgb(grey.pixel(0, 0)), RGB(223, 223, 223));
    EXPECT_EQ(FromQRgb(grey.pixel(1, 1)), RGB(106, 106, 106));  // (60 / 3) / 2 + 96

    // The shade is the glyph's silhouette in mid grey; the transparent colour stays.
    const QImage shade = b.GlyphShade().Image();
    EXPECT_EQ(FromQRgb(shade.pixel(0, 0)), clGray);
    EXPECT_EQ(FromQRgb(shade.pixel(1, 1)), RGB(10, 20, 30));
    EXPECT_EQ(b.GlyphShade().TransparentColor(), RGB(10, 20, 30));

    // A disabled glyph of its own is kept.
    b.SetGlyph(solid(4, 3, qRgb(0, 0, 0), qRgb(0, 0, 0)));
    // Black would give 0 / 2 + 96 = 96. Still reading 223 shows that the grey copy made from the
    // first glyph counts as present and is not rebuilt when the glyph changes.
    EXPECT_EQ(FromQRgb(b.GlyphDisabled().Image().pixel(0, 0)), RGB(223, 223, 223));
    TExGridButton own;
    own.SetGlyphDisabled(solid(2, 2, qRgb(1, 1, 1), qRgb(1, 1, 1)));
    own.SetGlyph(solid(4, 3, qRgb(0, 0, 0), qRgb(0, 0, 0)));
    // The widths differ on purpose: 2 is the bitmap set by hand, while a copy derived from the
    // glyph would be 4 wide.
    EXPECT_EQ(own.GlyphDisabled().Width(), 2);
}

TEST(ExGridButtons, LayoutOfGlyphAndCaption) {
    TExGridButton b;
    b.resize(100, 30);
    b.SetCaption("Go");
    // The text size depends on the font of the machine, so the expected positions below are
    // written in terms of tw and th rather than as fixed numbers.
    const int tw = b.Canvas().TextWidth("Go"), th = b.Canvas().TextHeight("Go");
    const TRect client = Rect(0, 0, 100, 30);
    const QSize glyph(16, 16);
    struct Case {
        const char* name;
        TButtonLayout layout;
        int margin, spacing;
        bool rtl;
        QPoint glyphPos, textPos;
    };
    // Glyph, gap and text are centred as one block, with a half pixel rounded up. With tw = 15 the
    // block is 35 wide, 65 pixels are left over and the margin is 66 / 2 = 33.
    const int centreMargin = (100 - (16 + 4 + tw) + 1) / 2;
    // In a 100 x 30 client, margin 2 on the right puts the glyph at 100 - 2 - 16 = 82. Spacing -1
    // centres the text in the room beside the glyph. With both at -1 the free width is split into
    // three equal gaps: for tw = 15 each is 69 / 3 = 23, so the glyph starts at 23 and the text at
    // 62. Layout at the bottom mirrors the top: glyph at 30 - 1 - 16 = 13, text ending 2 pixels
    // above it.
    const Case cases[] = {
        {"left, centred", blGlyphLeft, -1, 4, false, {centreMargin, 7}, {centreMargin + 20, (30 - th + 1) / 2}},
        {"left, margin 2", blGlyphLeft, 2, 4, false, {2, 7}, {22, (30 - th + 1) / 2}},
        {"right, margin 2", blGlyphRight, 2, 4, false, {82, 7}, {82 - 4 - tw, (30 - th + 1) / 2}},
        {"left turns right in right-to-left", blGlyphLeft, 2, 4, true, {82, 7}, {82 - 4 - tw, (30 - th + 1) / 2}},
        {"spacing -1", blGlyphLeft, 2, -1, false, {2, 7}, {18 + (100 - 2 - 16 - tw) / 2, (30 - th + 1) / 2}},
        {"both -1",
         blGlyphLeft,
         -1,
         -1,
         false,
         {(100 - 16 - tw) / 3, 7},
         {2 * ((100 - 16 - tw) / 3) + 16, (30 - th + 1) / 2}},
        {"top, margin 1", blGlyphTop, 1, 2, false, {42, 1}, {(100 - tw + 1) / 2, 19}},
        {"bottom, margin 1", blGlyphBottom, 1, 2, false, {42, 13}, {(100 - tw + 1) / 2, 11 - th}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.SetLayout(c.layout);
        b.SetMargin(c.margin);
        b.SetSpacing(c.spacing);
        const auto lay = b.CalcLayout(client, QPoint(0, 0), glyph, c.rtl);
        EXPECT_EQ(lay.GlyphPos, c.glyphPos);
        EXPECT_EQ(QPoint(lay.TextBounds.Left, lay.TextBounds.Top), c.textPos);
        EXPECT_EQ(lay.TextBounds.Width(), tw);
    }
    // The content rectangle and the pressed offset move both.
    b.SetLayout(blGlyphLeft);
    b.SetMargin(2);
    b.SetSpacing(4);
    // The rectangle keeps the size 100 x 30 but starts at (3, 4). The glyph's x is 3 + margin 2 +
    // offset 1 = 6, and its y is 4 + centring 7 + offset 1 = 12.
    const auto moved = b.CalcLayout(Rect(3, 4, 103, 34), QPoint(1, 1), glyph, false);
    EXPECT_EQ(moved.GlyphPos, QPoint(6, 12));
}

TEST(ExGridButtons, Painting) {
    TExGridButton b;
    b.resize(30, 22);
    b.SetColor(clRed);
    QImage img = render(b);
    EXPECT_EQ(at(img, 15, 11), clRed);
    EXPECT_EQ(at(img, 0, 0), at(img, 0, 0));

    // A band gradient from top to bottom.
    b.SetColorTo(clBlue);
    img = render(b);
    // Inside the 1-pixel edge 20 rows take 16 bands of 1.25: the first covers row 1 only, as the
    // second starts at round(1.25) + 1.
    EXPECT_EQ(at(img, 15, 1), clRed);
    // Row 2 is already the second band, which has taken 1/16 of the way to blue.
    EXPECT_NE(at(img, 15, 2), clRed);
    EXPECT_NE(at(img, 15, 19), clRed);

    // A tasCheck button that is down shows the checked colour.
    TExGridButton check;
    check.resize(30, 22);
    check.SetStyle(tasCheck);
    check.SetColorChecked(clLime);
    check.SetBorderDownColor(clBlue);
    check.SetDown(true);
    img = render(check);
    // The middle of the button shows the fill and column 0 shows the border, so both colours of
    // the down state are covered by one rendering.
    EXPECT_EQ(at(img, 15, 11), clLime);
    EXPECT_EQ(at(img, 0, 11), clBlue);

    // The drop-down arrow in the font colour, right of the content.
    TExGridButton drop;
    drop.resize(40, 22);
    drop.SetColor(clWhite);
    drop.Font().SetColor(clBlack);
    drop.SetDropDownButton(true);
    img = render(drop);
    // The area leaves out column 39 and rows 0 and 21, so an edge drawn there is not taken for the
    // arrow. The arrow has to lie within columns 30 to 34, inside the drop-down part that starts
    // at 28.
    const QRect arrow = inkBox(img, clWhite, QRect(25, 1, 14, 20));
    EXPECT_FALSE(arrow.isEmpty());
    EXPECT_GE(arrow.left(), 40 - 2 - 8);
    EXPECT_LE(arrow.right(), 40 - 2 - 4);

    // The classic, raised push button when not flat.
    TExGridButton raised;
    raised.resize(30, 22);
    raised.SetFlat(false);
    img = render(raised);
    // The image holds real colours, so the system colours are resolved first. The dark shadow at
    // the bottom-right pixel is what makes the edge look raised.
    EXPECT_EQ(at(img, 15, 11), ColorToRGB(clBtnFace));
    EXPECT_EQ(at(img, 29, 21), ColorToRGB(cl3DDkShadow));
}

TEST(ExGridButtons, HotTrackingAndEnabling) {
    TExGridButton b;
    b.resize(30, 22);
    b.SetColor(clRed);
    b.SetColorHot(clLime);
    int entered = 0, left = 0;
    b.OnMouseEnter = [&](QObject*) { ++entered; };
    b.OnMouseLeave = [&](QObject*) { ++left; };
    // The enter and leave events are synthetic, so the result does not depend on where the real
    // pointer is.
    testing_support::sendEnter(&b);
    EXPECT_TRUE(b.MouseInControl());
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(at(render(b), 15, 11), clLime);

    // Pressed while hot: the down colour.
    b.SetColorDown(clBlue);
    // The hot state is still on here, so this checks the precedence: down wins over hot.
    press(&b, {5, 5});
    EXPECT_EQ(at(render(b), 15, 11), clBlue);
    release(&b, {5, 5});

    testing_support::sendLeave(&b);
    EXPECT_FALSE(b.MouseInControl());
    EXPECT_EQ(left, 1);
    EXPECT_EQ(at(render(b), 15, 11), clRed);

    // Disabling ends the hot look and the press; enabling brings the button back up.
    testing_support::sendEnter(&b);
    b.setEnabled(false);
    // No leave event was sent. Disabling has to clear the hot state itself, or the button would
    // come back hot once enabled.
    EXPECT_FALSE(b.MouseInControl());
    EXPECT_EQ(b.State(), bsDisabled);
    EXPECT_EQ(at(render(b), 15, 11), clRed);
    b.setEnabled(true);
    EXPECT_EQ(b.State(), bsUp);

    // A checked tasCheck under the pointer shows the checked colour, and the down colour while held.
    TExGridButton check;
    check.resize(30, 22);
    check.SetStyle(tasCheck);
    check.SetColorChecked(clYellow);
    check.SetColorDown(clBlue);
    check.SetDown(true);
    testing_support::sendEnter(&check);
    EXPECT_EQ(at(render(check), 15, 11), clYellow);
    press(&check, {5, 5});
    EXPECT_EQ(at(render(check), 15, 11), clBlue);
    release(&check, {5, 5});
    // The press and release form a click on a button that was checked, so it ends up unchecked.
    EXPECT_FALSE(check.Down());

    // A button that is not flat does not track.
    TExGridButton raised;
    raised.SetFlat(false);
    raised.SetColorHot(clLime);
    testing_support::sendEnter(&raised);
    EXPECT_NE(at(render(raised), 11, 11), clLime);
}

TEST(ExGridButtons, Mnemonic) {
    QWidget window;
    window.resize(100, 40);
    TExGridButton b(&window);
    b.SetCaption("&Go");
    int clicks = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    window.show();
    window.activateWindow();
    // Qt matches shortcuts only in the active window, so without this wait Alt+G could arrive too
    // early and be lost.
    ASSERT_TRUE(testing_support::waitForWindowActive(&window));
    // The key goes to the window rather than the button, which has to be found through its
    // caption's mnemonic without having the focus.
    QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    b.setEnabled(false);
    QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}

TEST(ExGridButtons, ActionLink) {
    QAction action("Find");
    action.setCheckable(true);
    // QAction has no group number of its own, so it travels as a dynamic property, found by its
    // exact name. It is set before SetAction so that it is there when the link is made.
    action.setProperty("GroupIndex", 3);
    TExGridButton b;
    // The action gives the button a group, and a group's last button refuses to come up without
    // AllowAllUp. Unchecking the action below could then not raise the button.
    b.SetAllowAllUp(true);
    b.SetAction(&action);
    EXPECT_EQ(b.Caption(), "Find");
    EXPECT_EQ(b.GroupIndex(), 3);
    action.setText("Search");
    EXPECT_EQ(b.Caption(), "Search");
    action.setChecked(true);
    EXPECT_TRUE(b.Down());
    action.setChecked(false);
    EXPECT_FALSE(b.Down());

    // A caption of the button's own is no longer linked.
    b.SetCaption("Mine");
    action.setText("Other");
    EXPECT_EQ(b.Caption(), "Mine");
    EXPECT_FALSE(b.ActionLink().IsCaptionLinked());
    EXPECT_TRUE(b.ActionLink().IsGroupIndexLinked());
}

// ---------------------------------------------------------------------------------------------------

class Box : public TExCheckBox {
public:
    using TExCheckBox::KeyUpTimer;
};

// Delivers the key directly to w, past Qt's focus and shortcut handling. Space carries its text as
// a real key press would; other keys are sent without any.
void key(QWidget* w, QEvent::Type type, int k) {
    QKeyEvent ev(type, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(w, &ev);
}

// A box a handler may free, on a window shown and active.
QPointer<Box> boxOnActiveWindow(QWidget& window) {
    window.resize(200, 60);
    // The window owns the box through setParent, but a handler may delete it first: Qt then takes
    // it off the window's child list and the QPointer turns null.
    QPointer<Box> b = new Box;
    b->setParent(&window);
    window.show();
    window.activateWindow();
    // Null here means that the window did not become active, so callers assert on the result
    // before using it.
    return testing_support::waitForWindowActive(&window) ? b : nullptr;
}

void space(Box& b) {
    key(&b, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(b.Down());
    key(&b, QEvent::KeyRelease, Qt::Key_Space);
    // The release alone does not finish the key press; a timer does. Firing it by hand spares the
    // test a real wait, and Box exposes the timer for this.
    b.KeyUpTimer().Fire();
}

TEST(ExCheckBox, DefaultsAndState) {
    TExCheckBox b;
    EXPECT_EQ(b.size(), QSize(98, 20));
    EXPECT_EQ(b.Caption(), "TExCheckBox");
    EXPECT_FALSE(b.Checked());
    EXPECT_EQ(b.State(), cbUnchecked);
    EXPECT_EQ(b.Alignment(), taLeftJustify);
    EXPECT_EQ(b.ButtonVertAlign(), tlTop);
    EXPECT_EQ(b.Color(), clWindow);
    EXPECT_FALSE(b.focusPolicy() & Qt::TabFocus);

    // The third state counts as not checked, and SetChecked moves from it straight to one of the
    // two plain states.
    b.SetState(cbGrayed);
    EXPECT_FALSE(b.Checked());
    b.SetChecked(true);
    EXPECT_EQ(b.State(), cbChecked);
    b.SetChecked(false);
    EXPECT_EQ(b.State(), cbUnchecked);
}

TEST(ExCheckBox, KeysAndMouse) {
    QWidget window;
    window.resize(200, 60);
    Box b;
    b.setParent(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&window));
    int clicks = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    // setFocus() works whatever the focus policy is, so the box can hold the focus although it is
    // no tab stop by default.
    b.setFocus();

    space(b);
    EXPECT_TRUE(b.Checked()) << "Space down and up toggles once";
    EXPECT_FALSE(b.Down());
    EXPECT_EQ(clicks, 1);

    click(&b, {5, 5});
    EXPECT_FALSE(b.Checked());
    EXPECT_EQ(clicks, 2);

    // A press released outside leaves the box; moving out lifts it.
    press(&b, {5, 5});
    EXPECT_TRUE(b.Down());
    // The box is 98 pixels wide, so x = 150 is outside, with the left button still held.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 5), b.mapToGlobal(QPointF(150, 5)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&b, &move);
    EXPECT_FALSE(b.Down());
    release(&b, {150, 5});
    EXPECT_FALSE(b.Checked());
    EXPECT_EQ(clicks, 2);

    // Read-only: nothing changes, but the click still runs.
    b.SetReadOnly(true);
    click(&b, {5, 5});
    // space() also expects the box to go down, so a read-only box still reacts to the press; only
    // its state is kept. Click and Space add one each, 2 + 2 = 4.
    space(b);
    EXPECT_FALSE(b.Checked());
    EXPECT_EQ(clicks, 4);

    // Enter is a Tab with ReturnIsTab.
    Box next;
    next.setParent(&window);
    next.move(0, 30);
    next.setFocusPolicy(Qt::StrongFocus);
    b.setFocusPolicy(Qt::StrongFocus);
    // Qt does not show a child added to a window that is already visible, and a hidden box could
    // not take the focus.
    next.show();
    b.setFocus();
    b.SetReturnIsTab(true);
    key(&b, QEvent::KeyPress, Qt::Key_Return);
    // Gives a Tab that is posted rather than sent the chance to arrive before the focus is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(next.hasFocus());
}

TEST(ExCheckBox, AcceleratorAndHot) {
    QWidget window;
    window.resize(200, 60);
    TExCheckBox b(&window);
    b.SetCaption("&Wide");
    QWidget other(&window);
    other.setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&window));
    other.setFocus();
    QTest::keyClick(&window, Qt::Key_W, Qt::AltModifier);
    EXPECT_TRUE(b.Checked());
    EXPECT_TRUE(other.hasFocus()) << "no tab stop: the accelerator toggles without taking the focus";
    // As a tab stop the box takes the focus as well as toggling when its accelerator is pressed.
    b.setFocusPolicy(Qt::StrongFocus);
    QTest::keyClick(&window, Qt::Key_W, Qt::AltModifier);
    EXPECT_FALSE(b.Checked());
    EXPECT_TRUE(b.hasFocus());

    testing_support::sendEnter(&b);
    EXPECT_TRUE(b.Hot());
    testing_support::sendLeave(&b);
    EXPECT_FALSE(b.Hot());
}

TEST(ExCheckBox, TransparentShowsTheParent) {
    SetThemeActive(false);
    QWidget parent;
    parent.resize(120, 30);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, ToQColor(clRed));
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    TExCheckBox b(&parent);
    b.SetCaption("");
    b.SetColor(clLime);
    // The parent is grabbed rather than the box, so that its red fill is really painted
    // underneath. The point (60, 10) is inside the box's default 98 x 20 but clear of the check
    // mark's square, and the empty caption puts no text there.
    QImage img = parent.grab().toImage();
    EXPECT_EQ(at(img, 60, 10), clLime);
    b.SetTransparent(true);
    img = parent.grab().toImage();
    EXPECT_EQ(at(img, 60, 10), clRed);
    SetThemeActive(true);
}

TEST(ExCheckBox, BoxPositions) {
    // The box's ink, themed and classic, stays in the rectangle of its alignment and layout.
    struct Case {
        const char* name;
        bool themed;
        TAlignment alignment;
        TTextLayout layout;
        QRect box;  // in a 60 x 40 check box
    };
    // Both kinds start 4 rows down at the top. At the bottom the classic frame keeps that gap, 40
    // - 4 - 13 = 23, while the themed one reaches the edge, 40 - 14 = 26. On the right the classic
    // frame touches the edge, 60 - 13 = 47, and the themed one leaves a column, 60 - 14 - 1 = 45.
    const Case cases[] = {
        {"themed left top", true, taLeftJustify, tlTop, {0, 4, 14, 14}},
        {"themed left center", true, taLeftJustify, tlCenter, {0, 14, 14, 14}},
        {"themed left bottom", true, taLeftJustify, tlBottom, {0, 26, 14, 14}},
        {"themed right top", true, taRightJustify, tlTop, {45, 4, 14, 14}},
        {"themed right center", true, taRightJustify, tlCenter, {45, 14, 14, 14}},
        {"themed right bottom", true, taRightJustify, tlBottom, {45, 26, 14, 14}},
        {"classic left top", false, taLeftJustify, tlTop, {0, 4, 13, 13}},
        {"classic left center", false, taLeftJustify, tlCenter, {0, 14, 13, 13}},
        {"classic left bottom", false, taLeftJustify, tlBottom, {0, 23, 13, 13}},
        {"classic right top", false, taRightJustify, tlTop, {47, 4, 13, 13}},
        {"classic right center", false, taRightJustify, tlCenter, {47, 14, 13, 13}},
        {"classic right bottom", false, taRightJustify, tlBottom, {47, 23, 13, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetThemeActive(c.themed);
        TExCheckBox b;
        b.resize(60, 40);
        b.SetCaption("");
        b.SetColor(kBack);
        b.SetAlignment(c.alignment);
        b.SetButtonVertAlign(c.layout);
        EXPECT_EQ(b.BoxRect(c.themed).toQRect(), c.box);
        const QImage img = render(b);
        // The caption is empty, so any ink comes from the box itself and the search can cover the
        // whole image. A themed box may be drawn smaller than its rectangle, so only containment
        // is asked of it.
        const QRect ink = inkBox(img, kBack, img.rect());
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(c.box.contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        if (!c.themed) {
            EXPECT_EQ(ink, c.box) << "the classic frame fills its 13 x 13 exactly";
        }
        // Rules out a few stray pixels in a corner, which would pass the containment check.
        EXPECT_TRUE(ink.contains(c.box.center()));
    }
    SetThemeActive(true);
}

TEST(ExCheckBox, CheckedBoxDiffers) {
    for (bool themed : {true, false}) {
        SCOPED_TRACE(themed ? "themed" : "classic");
        SetThemeActive(themed);
        TExCheckBox b;
        b.SetCaption("");
        const QImage off = render(b);
        b.SetChecked(true);
        const QImage on = render(b);
        b.SetState(cbGrayed);
        const QImage grayed = render(b);
        // Nothing but the state changes between the renderings, so a difference can come only from
        // the mark in the box.
        EXPECT_NE(off, on);
        EXPECT_NE(on, grayed);
    }
    SetThemeActive(true);
}

TEST(ExCheckBox, CaptionPlace) {
    SetThemeActive(false);
    TExCheckBox b;
    b.resize(120, 24);
    b.SetColor(clWhite);
    b.Font().SetColor(clBlack);
    b.SetCaption("Wx");
    QImage img = render(b);
    // The area starts at 14, just past the 13-pixel frame, so the frame is not counted as text.
    QRect text = inkBox(img, clWhite, QRect(14, 0, 106, 24));
    EXPECT_GE(text.left(), 15);
    EXPECT_GE(text.top(), 4);
    b.SetAlignment(taRightJustify);
    img = render(b);
    // Right alignment moves the frame to 120 - 13 = 107 and the caption to the left. An area
    // ending at column 99 keeps the frame out again.
    text = inkBox(img, clWhite, QRect(0, 0, 100, 24));
    EXPECT_GE(text.left(), 6);
    EXPECT_LT(text.left(), 15);
    SetThemeActive(true);
}

}  // namespace

// A click or drop-down handler is the program's code and may free the control it came from (a
// search bar closed by its own button): nothing of the control is touched after the handler.
TEST(ExGridButtons, HandlersThatFreeTheControl) {
    struct Case {
        const char* name;
        bool dropDown, group, check;
    } cases[] = {
        {"plain click", false, false, false},
        {"click in a group", false, true, false},
        {"check style", false, false, true},
        {"drop-down part", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(200, 100);
        QPointer<TExGridButton> b = new TExGridButton(&parent);
        b->resize(40, 22);
        b->SetFlat(true);
        if (c.group) b->SetGroupIndex(1);
        if (c.check) b->SetStyle(tasCheck);
        b->SetDropDownButton(c.dropDown);
        auto* menu = new QMenu(&parent);
        menu->addAction("One");
        b->SetDropDownMenu(menu);
        // The lambda lives in the button it deletes and is destroyed with it, so nothing may come
        // after the delete in its body.
        b->OnClick = [&](QObject*) { delete b.data(); };
        b->OnDropDown = [&](QObject*) { delete b.data(); };
        parent.show();
        // In a button 40 wide, 35 hits the drop-down part, which starts at 28, and 5 hits the main
        // part.
        const QPoint at(c.dropDown ? 35 : 5, 5);
        press(b, at);
        if (b) release(b, at);
        EXPECT_TRUE(b.isNull());
        // The menu belongs to the parent and outlives the button. Left open, the popup would keep
        // the mouse grab.
        menu->hide();
    }
}

TEST(ExCheckBox, HandlersThatFreeTheBox) {
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Space" : "click");
        QWidget window;
        QPointer<Box> b = boxOnActiveWindow(window);
        ASSERT_TRUE(b);
        b->setFocus();
        b->OnClick = [&](QObject*) { delete b.data(); };
        if (byKey) {
            key(b, QEvent::KeyPress, Qt::Key_Space);
            key(b, QEvent::KeyRelease, Qt::Key_Space);
            if (b) b->KeyUpTimer().Fire();
        } else {
            // OnClick runs on the release, the last event sent, so the raw pointer inside click()
            // is not used after the delete.
            click(b, {5, 5});
        }
        EXPECT_TRUE(b.isNull());
    }
}

// Every handler of the button and the box may free it with a plain delete, not only the click: the
// press, the release, the move, the double click and the trigger of the linked action. The events
// that follow the handler read nothing of the freed control.
TEST(ExGridButtons, EveryHandlerMayFreeTheButton) {
    enum Hook { MouseDown, MouseUp, MouseMove, DblClick, ActionTrigger };
    struct Case {
        const char* name;
        Hook hook;
        bool check;  // tasCheck, which repaints after the press
    } cases[] = {
        {"OnMouseDown", MouseDown, false},  {"OnMouseDown, check style", MouseDown, true},
        {"OnMouseUp", MouseUp, false},      {"OnMouseUp, check style", MouseUp, true},
        {"OnMouseMove", MouseMove, false},  {"OnDblClick", DblClick, false},
        {"linked action's trigger", ActionTrigger, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(200, 100);
        QPointer<TExGridButton> b = new TExGridButton(&parent);
        b->resize(40, 22);
        if (c.check) b->SetStyle(tasCheck);
        QAction action(QStringLiteral("Find"));
        b->SetAction(&action);
        int clicks = 0;
        b->OnClick = [&](QObject*) { ++clicks; };
        auto free = [&] { delete b.data(); };
        switch (c.hook) {
            case MouseDown: b->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) { free(); }; break;
            case MouseUp: b->OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int, int) { free(); }; break;
            case MouseMove: b->OnMouseMove = [&](QObject*, TShiftState, int, int) { free(); }; break;
            case DblClick: b->OnDblClick = [&](QObject*) { free(); }; break;
            // There is no context object, so the connection lasts until the action dies at the end
            // of the pass; b is declared earlier and so outlives the reference held by the lambda.
            case ActionTrigger: QObject::connect(&action, &QAction::triggered, free); break;
        }
        if (c.hook == DblClick) {
            // A double click runs its handling while the button is down.
            b->SetGroupIndex(1);
            // SetDown(true) is ignored outside a group, hence the group first. With AllowAllUp
            // off, the press and release sent before the double click leave the button down.
            b->SetDown(true);
        }
        parent.show();
        const QPoint at(5, 5);
        // One sequence serves all hooks: press, move, release, then the double click and its
        // release. Whichever event frees the button, the checks of b skip the rest.
        press(b, at);
        if (b) press(b, QPoint(6, 6), QEvent::MouseMove);
        if (b) release(b, at);
        if (b) press(b, at, QEvent::MouseButtonDblClick);
        if (b) release(b, at);
        EXPECT_TRUE(b.isNull());
        // The freed button's own click handler never ran after the action freed it.
        if (c.hook == ActionTrigger) EXPECT_EQ(clicks, 0);
    }
}

// A button's or a check box's drawing is the program's to override, and may free the window the
// control sits on or the control: the window's repaint ends there, and Qt paints nothing more of
// what went (the controls after it among them).
template <class Control>
void drawingThatFreesEndsTheRepaint() {
    // Paints as usual and then deletes the victim, which may be this control or its window. The
    // victim is set only after the first paint, so showing the window does no harm.
    class Freeing : public Control {
    public:
        using Control::Control;
        QPointer<QObject> victim;
        int paints = 0;

    protected:
        void Paint() override {
            ++paints;
            Control::Paint();
            // This has to stay the last statement: the delete may destroy this object, and with it
            // the victim member itself.
            if (victim) delete victim.data();
        }
    };
    for (const bool freeWindow : {true, false})
        for (const bool now : {true, false}) {
            SCOPED_TRACE(testing::Message() << (freeWindow ? "window" : "control") << (now ? ", repaint" : ", update"));
            // On the heap, because the drawing may delete the window; a local widget would be
            // destroyed a second time at the end of the scope.
            QPointer<QWidget> window = new QWidget;
            window->resize(200, 60);
            QPointer<Freeing> b = new Freeing(window);
            b->setGeometry(4, 4, 40, 22);
            for (int x : {50, 100}) {
                auto* next = new Control(window);
                next->setGeometry(x, 4, 40, 22);
            }
            window->show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(window));
            // Lets the first paint finish, so that the repaint under test is the one that meets
            // the victim.
            QApplication::processEvents();
            ASSERT_GT(b->paints, 0) << "shown, the control painted";
            b->victim = freeWindow ? static_cast<QObject*>(window.data()) : b.data();
            if (now) {
                // repaint() paints before it returns, with this frame still on the stack, while
                // update() paints later from the event loop. The two take different ways through
                // Qt, so both are tried.
                window->repaint();
            } else {
                window->update();
                QApplication::processEvents();
            }
            EXPECT_TRUE(b.isNull());
            EXPECT_EQ(window.isNull(), freeWindow);
            // When the window was the victim this deletes null, which does nothing. Otherwise it
            // frees the window together with the two remaining controls.
            delete window.data();
        }
}

TEST(ExGridButtons, ADrawingThatFreesTheWindowOrTheButtonEndsTheRepaint) {
    drawingThatFreesEndsTheRepaint<TExGridButton>();
}

TEST(ExCheckBox, ADrawingThatFreesTheWindowOrTheBoxEndsTheRepaint) {
    drawingThatFreesEndsTheRepaint<TExCheckBox>();
}

TEST(ExCheckBox, EveryMouseHandlerMayFreeTheBox) {
    enum Hook { MouseDown, MouseUp, MouseMove };
    const std::pair<const char*, Hook> cases[] = {
        {"OnMouseDown", MouseDown}, {"OnMouseUp", MouseUp}, {"OnMouseMove", MouseMove}};
    for (const auto& [name, hook] : cases) {
        SCOPED_TRACE(name);
        QWidget window;
        QPointer<Box> b = boxOnActiveWindow(window);
        ASSERT_TRUE(b);
        auto free = [&] { delete b.data(); };
        switch (hook) {
            case MouseDown: b->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) { free(); }; break;
            case MouseUp: b->OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int, int) { free(); }; break;
            case MouseMove: b->OnMouseMove = [&](QObject*, TShiftState, int, int) { free(); }; break;
        }
        // The first event needs no check, as the box was asserted above. The later ones do, since
        // a handler may have freed it by then; a new window and box are made for each hook.
        press(b, {5, 5});
        if (b) press(b, {6, 6}, QEvent::MouseMove);
        if (b) release(b, {5, 5});
        EXPECT_TRUE(b.isNull());
    }
}
