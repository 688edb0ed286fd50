// The mini-HTML renderer: layout with a fixed-width test font (every character 8 pixels wide, a
// line twice the point size high), so sizes and rectangles are exact; colours and marks checked on
// the pixels of an image drawn with the real font.
#include "controls/ExHTMLRender.h"
#include "controls/PictureContainer.h"
#include "platform/Bitmap.h"
#include "platform/ImageList.h"
#include "tests/controls/GifWriter.h"

#include <gtest/gtest.h>

#include <memory>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QPicture>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>
#include <functional>

using namespace plat;

namespace {

struct FixedMetrics final : IHTMLTextMetrics {
    int TextWidth(const TFont&, QStringView Text) override { return 8 * int(Text.size()); }
    int TextHeight(const TFont& Font) override { return 2 * Font.Size(); }
};

constexpr TColor kBack = RGB(1, 2, 3);

struct Call {
    THTMLRenderIn in;
    THTMLRenderOut out;
    bool result = false;
    QImage image{400, 200, QImage::Format_RGB32};
};

// Renders on an image whose canvas font is 8 points (16-pixel lines with the fixed metrics).
Call render(const QString& text, TRect rect, const std::function<void(THTMLRenderIn&, THTMLRenderOut&)>& setUp = {},
            bool realMetrics = false) {
    Call c;
    c.in.Text = text;
    c.in.Rect = rect;
    if (setUp) setUp(c.in, c.out);
    c.image.fill(ToQColor(kBack));
    TCanvas canvas(&c.image);
    canvas.Font().SetName(QStringLiteral("DejaVu Sans"));
    canvas.Font().SetSize(8);
    canvas.Brush().SetStyle(bsClear);
    FixedMetrics fixed;
    c.result = RenderHTML(canvas, c.in, c.out, realMetrics ? nullptr : &fixed);
    canvas.Release();
    return c;
}

Call measure(const QString& text, int width = 400) {
    return render(text, TRect{0, 0, width + 1, 100}, [](THTMLRenderIn& in, THTMLRenderOut&) { in.MeasureOnly = true; });
}

int countColor(const QImage& img, TColor color, QRect area = {}) {
    if (area.isNull()) area = img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += FromQRgb(img.pixel(x, y)) == color;
    return n;
}

int countInk(const QImage& img, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += FromQRgb(img.pixel(x, y)) != kBack;
    return n;
}

QByteArray pngOf(int w, int h, QColor color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

void loadPicture(THTMLPicture& picture, const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    picture.LoadFromStream(&buffer);
}

TEST(ExHTMLRender, TextAfterEntitiesAndPrefixes) {
    struct Case {
        const char* what;
        QString text;
        QString strip;
        int xSize, ySize;
        int width = 400;
    } cases[] = {
        {"&amp; shows one ampersand", QStringLiteral("a &amp; b"), QStringLiteral("a && b"), 40, 16},
        {"a bare & underlines the blank, shown alone", QStringLiteral("a& b"), QStringLiteral("a& b"), 24, 16},
        {"&permil; is the sign alone", QStringLiteral("&permil;"), QStringLiteral("\u2030"), 8, 16},
        {"&NBSP; is a blank that never breaks", QStringLiteral("x&NBSP;y"), QStringLiteral("x\u00A0y"), 24, 16, 16},
        {"where a blank breaks", QStringLiteral("x y"), QStringLiteral("x y"), 8, 32, 16},
        {"&lt;b&gt; shows <b> and opens no tag", QStringLiteral("&lt;b&gt;x"), QStringLiteral("<b>x"), 32, 16},
        {"<#FF0000> shows the hash and digits", QStringLiteral("<#FF0000>"), QStringLiteral("#FF0000"), 56, 16},
        {"a line feed alone stays on one line", QStringLiteral("a\nb"), QStringLiteral("ab"), 16, 16},
        {"a carriage return breaks the line", QStringLiteral("a\rb"), QStringLiteral("a\rb"), 8, 32},
        {"&amp;quot; is decoded once", QStringLiteral("&amp;quot;"), QStringLiteral("&&quot;"), 48, 16},
        {"entity names in any case", QStringLiteral("&EURO;&Copy;"), QStringLiteral("\u20AC\u00A9"), 16, 16},
        {"empty text is one line high", QString(), QString(), 0, 16},
    };
    for (const auto& c : cases) {
        const Call r = measure(c.text, c.width);
        EXPECT_EQ(r.out.StripVal, c.strip) << c.what;
        EXPECT_EQ(r.out.XSize, c.xSize) << c.what;
        EXPECT_EQ(r.out.YSize, c.ySize) << c.what;
    }
}

TEST(ExHTMLRender, WordWrap) {
    struct Case {
        const char* what;
        QString text;
        bool wordWrap;
        QString strip;
        int xSize, ySize;
    } cases[] = {
        {"breaks at blanks, the trailing blank not counted", QStringLiteral("aaa bbb ccc"), true,
         QStringLiteral("aaa bbb ccc"), 24, 48},
        {"a word joined by tags is never split", QStringLiteral("xx a<B>b</B>cdef"), true, QStringLiteral("xx abcdef"),
         72, 16},
        {"a word wider than the line stays on it", QStringLiteral("abcdefghij"), true, QStringLiteral("abcdefghij"), 80,
         16},
        {"without word wrap the rest after the overflowing run goes", QStringLiteral("abcdefghij <B>k</B> lmn"), false,
         QStringLiteral("abcdefghij k"), 96, 16},
    };
    for (const auto& c : cases) {
        const Call r = render(c.text, TRect{0, 0, 41, 100}, [&](THTMLRenderIn& in, THTMLRenderOut&) {
            in.MeasureOnly = true;
            in.WordWrap = c.wordWrap;
        });
        EXPECT_EQ(r.out.StripVal, c.strip) << c.what;
        EXPECT_EQ(r.out.XSize, c.xSize) << c.what;
        EXPECT_EQ(r.out.YSize, c.ySize) << c.what;
    }
}

TEST(ExHTMLRender, MeasureOnlyGoesPastTheBottomAndDrawingStops) {
    const QString text = QStringLiteral("a<BR>").repeated(10);
    const Call measured = render(text, TRect{0, 0, 100, 40}, [](THTMLRenderIn& in, THTMLRenderOut&) { in.MeasureOnly = true; });
    EXPECT_EQ(measured.out.YSize, 160);
    EXPECT_EQ(measured.out.StripVal, QStringLiteral("a\r").repeated(10));

    // Line two ends at 32; the third would start at 32 and 32 + 16 passes 40.
    const Call drawn = render(text, TRect{0, 0, 100, 40});
    EXPECT_EQ(drawn.out.YSize, 32);
    EXPECT_EQ(drawn.out.StripVal, QStringLiteral("a\ra\ra\ra\r"));
}

TEST(ExHTMLRender, FontSizes) {
    struct Case {
        QString text;
        int ySize;
    } cases[] = {
        {QStringLiteral("<FONT SIZE=\"3\">x</FONT>"), 24},   // 12 points
        {QStringLiteral("<FONT SIZE=\"9\">x</FONT>"), 18},   // the number itself
        {QStringLiteral("<FONT SIZE=\"1\">x</FONT>"), 16},   // 8 points
        {QStringLiteral("<font size=\"5\">x</font>"), 32},   // 16 points, any case
        {QStringLiteral("<FONT SIZE=3 FACE=\"20\">x"), 40},  // unquoted: the digits after the next quote
        {QStringLiteral("<FONT SIZE=\"99999\">x"), 2 * 1638},
    };
    for (const auto& c : cases) EXPECT_EQ(measure(c.text).out.YSize, c.ySize) << c.text.toStdString();
    // The font goes back to the base size after </FONT>, on the next line too.
    EXPECT_EQ(measure(QStringLiteral("<FONT SIZE=\"5\">x</FONT><BR>y")).out.YSize, 32 + 16);
    // A size set on one line carries into the next line's measuring.
    EXPECT_EQ(measure(QStringLiteral("<FONT SIZE=\"5\">x<BR>y")).out.YSize, 64);
}

TEST(ExHTMLRender, ColoursOnThePixels) {
    struct Case {
        QString text;
        bool red;
    } cases[] = {
        {QStringLiteral("<FONT COLOR=\"clRed\"><B>MMMM</B></FONT>"), true},
        {QStringLiteral("<FONT COLOR=\"CLRED\"><B>MMMM</B></FONT>"), true},
        {QStringLiteral("<FONT COLOR=\"#FF0000\"><B>MMMM</B></FONT>"), true},
        {QStringLiteral("<FONT COLOR=\"red\"><B>MMMM</B></FONT>"), false},
    };
    for (const auto& c : cases) {
        const Call r = render(c.text, TRect{0, 0, 300, 100}, {}, true);
        EXPECT_EQ(countColor(r.image, 0x0000FF) > 0, c.red) << c.text.toStdString();
        EXPECT_GT(countColor(r.image, clBlack) + countColor(r.image, 0x0000FF), 0) << c.text.toStdString();
    }
    EXPECT_EQ(HTMLColorByName(QStringLiteral("clBtnFace")), 0xFF00000Fu);
    EXPECT_EQ(HTMLColorByName(QStringLiteral("clInfoBk")), 0xFF000018u);
    EXPECT_EQ(HTMLColorByName(QStringLiteral("clnavy")), 0x800000u);
    EXPECT_EQ(HTMLHexToColor(QStringLiteral("#102030")), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(HTMLHexToColor(QStringLiteral("#1")), 0u);
    EXPECT_EQ(HexPairValue(u"F"), 0);
    EXPECT_EQ(HexPairValue(u"fF"), 15);  // lower-case digits are not digits here
}

TEST(ExHTMLRender, AnchorHitOnItsSecondLine) {
    // "xx abc " on the first line, "def" on the second (the line is 80 wide).
    const QString text = QStringLiteral("xx <A HREF=\"Go\" TITLE=\"Tip\">abc def</A>");
    const Call r = render(text, TRect{0, 0, 81, 100}, [](THTMLRenderIn& in, THTMLRenderOut&) {
        in.HitTestOnly = true;
        in.X = 5;
        in.Y = 24;
    });
    EXPECT_TRUE(r.result);
    EXPECT_EQ(r.out.MouseLink, 1);
    EXPECT_EQ(r.out.HoverRect, (TRect{1, 16, 25, 32}));
    EXPECT_EQ(r.out.AnchorVal, QStringLiteral("Go"));
    EXPECT_EQ(r.out.AnchorTitle, QStringLiteral("Tip"));
    EXPECT_EQ(r.out.HyperLinks, 1);

    // On the first line: the rectangle starts where the anchor starts.
    const Call first = render(text, TRect{0, 0, 81, 100}, [](THTMLRenderIn& in, THTMLRenderOut&) {
        in.HitTestOnly = true;
        in.X = 30;
        in.Y = 8;
    });
    EXPECT_TRUE(first.result);
    EXPECT_EQ(first.out.MouseLink, 1);

    // In the anchor's columns but on the line below it: no hit.
    const Call below = render(QStringLiteral("<A HREF=\"go\">abc</A><BR>zzz"), TRect{0, 0, 81, 100},
                              [](THTMLRenderIn& in, THTMLRenderOut&) {
                                  in.HitTestOnly = true;
                                  in.X = 5;
                                  in.Y = 24;
                              });
    EXPECT_FALSE(below.result);
    // Outside the text: no hit and no link.
    const Call away = render(text, TRect{0, 0, 81, 100}, [](THTMLRenderIn& in, THTMLRenderOut&) {
        in.HitTestOnly = true;
        in.X = 10;
        in.Y = 8;
    });
    EXPECT_FALSE(away.result);
    EXPECT_EQ(away.out.MouseLink, -1);
}

TEST(ExHTMLRender, PicturesTakeTheirRoom) {
    TPictureContainer container;
    TPictureItem& item = container.Items().Add();
    item.SetName(QStringLiteral("Logo"));
    loadPicture(item.Picture(), pngOf(16, 16, Qt::green));
    TImageList images(16, 16);
    TBitmap strip;
    strip.SetSize(32, 16);
    images.Add(strip);
    ASSERT_EQ(images.Count(), 2);
    THTMLPictureCache cache;

    struct Case {
        const char* what;
        QString text;
        int xSize, ySize;
    } cases[] = {
        {"WIDTH 32 on a 16 x 16 picture", QStringLiteral("<IMG SRC=\"logo\" WIDTH=\"32\">"), 32, 32},
        {"natural size", QStringLiteral("<IMG SRC=\"logo\">"), 16, 16},
        {"HEIGHT alone keeps the proportion", QStringLiteral("<IMG SRC=\"logo\" HEIGHT=\"48\">"), 48, 48},
        {"an unknown name takes no room", QStringLiteral("<IMG SRC=\"nothing\">x"), 8, 16},
        {"IDX:0", QStringLiteral("<IMG SRC=\"IDX:0\">"), 16, 16},
        {"IDX:-1 takes no room", QStringLiteral("<IMG SRC=\"IDX:-1\">"), 0, 16},
        {"IDX: at the count takes no room", QStringLiteral("<IMG SRC=\"IDX:2\">"), 0, 16},
        {"undecodable RES:// takes no room", QStringLiteral("<IMG SRC=\"RES://BAD\">x"), 8, 16},
        {"RES:// picture", QStringLiteral("<IMG SRC=\"res://LOGO\">"), -1, -1},
        {"URL of another scheme shows nothing", QStringLiteral("<IMG SRC=\"http://x/y.png\">"), 0, 16},
    };
    for (const auto& c : cases) {
        for (bool measureOnly : {true, false}) {
            const Call r = render(c.text, TRect{0, 0, 200, 100}, [&](THTMLRenderIn& in, THTMLRenderOut&) {
                in.MeasureOnly = measureOnly;
                in.Container = &container;
                in.Images = &images;
                in.PictureCache = &cache;
            });
            if (c.xSize < 0) {
                EXPECT_GT(r.out.XSize, 0) << c.what;
                continue;
            }
            EXPECT_EQ(r.out.XSize, c.xSize) << c.what;
            EXPECT_EQ(r.out.YSize, c.ySize) << c.what;
        }
    }
    // Drawn: the stretched picture covers 32 x 32 green pixels.
    const Call drawn = render(QStringLiteral("<IMG SRC=\"logo\" WIDTH=\"32\">"), TRect{0, 0, 200, 100},
                              [&](THTMLRenderIn& in, THTMLRenderOut&) { in.Container = &container; });
    EXPECT_EQ(countColor(drawn.image, RGB(0, 255, 0)), 32 * 32);
    EXPECT_EQ(FromQRgb(drawn.image.pixel(1, 0)), RGB(0, 255, 0));
    // A picture inside an anchor is a hit.
    const Call hit = render(QStringLiteral("<A HREF=\"p\"><IMG SRC=\"logo\"></A>"), TRect{0, 0, 200, 100},
                            [&](THTMLRenderIn& in, THTMLRenderOut&) {
                                in.Container = &container;
                                in.HitTestOnly = true;
                                in.X = 8;
                                in.Y = 8;
                            });
    EXPECT_TRUE(hit.result);
    EXPECT_EQ(hit.out.AnchorVal, QStringLiteral("p"));
}

TEST(ExHTMLRender, Controls) {
    struct Case {
        const char* what;
        QString text;
        int xSize, ySize;
    } cases[] = {
        {"no WIDTH takes no room", QStringLiteral("<CONTROL TYPE=\"EDIT\" ID=\"e\">"), 0, 16},
        {"a WIDTH that is no number takes no room", QStringLiteral("<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"4x\">"), 0, 23},
        {"EDIT", QStringLiteral("<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"50\">"), 50, 26},
        {"BUTTON HEIGHT 40 makes the line 38 high",
         QStringLiteral("<CONTROL TYPE=\"BUTTON\" ID=\"b\" WIDTH=\"50\" HEIGHT=\"40\" VALUE=\"Go\">"), 50, 38},
        {"CHECK is 16 x 16", QStringLiteral("<CONTROL TYPE=\"CHECK\" ID=\"c\" WIDTH=\"50\">"), 16, 16},
    };
    for (const auto& c : cases) {
        for (bool measureOnly : {true, false}) {
            const Call r = render(c.text, TRect{0, 0, 200, 100},
                                  [&](THTMLRenderIn& in, THTMLRenderOut&) { in.MeasureOnly = measureOnly; });
            EXPECT_EQ(r.out.XSize, c.xSize) << c.what;
            EXPECT_EQ(r.out.YSize, c.ySize) << c.what;
        }
    }

    const QString form = QStringLiteral("ab<CONTROL TYPE=\"CHECK\" ID=\"c1\" WIDTH=\"20\" VALUE=\"TRUE\">"
                                        "<CONTROL TYPE=\"edit\" ID=\"e1\" WIDTH=\"40\" VALUE=\"v\">");
    // By ID, wherever the point is.
    const Call byId = render(form, TRect{0, 0, 200, 100}, [](THTMLRenderIn& in, THTMLRenderOut& out) {
        in.HitTestOnly = true;
        in.X = in.Y = -100;
        out.ControlID = QStringLiteral("c1");
    });
    EXPECT_TRUE(byId.result);
    EXPECT_EQ(byId.out.AnchorVal, QStringLiteral("ctrl"));
    EXPECT_EQ(byId.out.ControlType, QStringLiteral("CHECK"));
    EXPECT_EQ(byId.out.ControlValue, QStringLiteral("TRUE"));
    EXPECT_EQ(byId.out.ControlRect, (TRect{17, 0, 33, 16}));
    // By point: the edit box after the check box.
    const Call byPoint = render(form, TRect{0, 0, 200, 100}, [](THTMLRenderIn& in, THTMLRenderOut&) {
        in.HitTestOnly = true;
        in.X = 40;
        in.Y = 5;
    });
    EXPECT_TRUE(byPoint.result);
    EXPECT_EQ(byPoint.out.ControlID, QStringLiteral("e1"));
    EXPECT_EQ(byPoint.out.ControlType, QStringLiteral("EDIT"));
    // A drawing call clears ControlID.
    const Call painted = render(form, TRect{0, 0, 200, 100},
                                [](THTMLRenderIn&, THTMLRenderOut& out) { out.ControlID = QStringLiteral("c1"); });
    EXPECT_TRUE(painted.out.ControlID.isEmpty());
}

// A control of the largest size a cell text may ask for: the style is asked to paint only what lies
// on the surface (a button face of 32767 x 32767 took seconds a paint), and what shows is the same.
TEST(ExHTMLRender, HugeControlsPaintWhatIsShown) {
    struct Recorder : QProxyStyle {
        mutable QRect largest;
        void note(const QStyleOption* o) const {
            if (o && qint64(o->rect.width()) * o->rect.height() > qint64(largest.width()) * largest.height())
                largest = o->rect;
        }
        void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
            note(o);
            QProxyStyle::drawControl(e, o, p, w);
        }
        void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
            note(o);
            QProxyStyle::drawPrimitive(e, o, p, w);
        }
    };
    // The widget does not own a style set on it: the style outlives the window.
    auto style = std::make_unique<Recorder>();
    QWidget window;
    window.setStyle(style.get());
    // The combo's button stands at its right end: a narrow combo keeps it on the surface.
    for (const char* control : {"TYPE=\"BUTTON\" WIDTH=\"32767\"", "TYPE=\"COMBO\" WIDTH=\"100\""}) {
        SCOPED_TRACE(control);
        style->largest = QRect();
        const Call r = render(
            QStringLiteral("<CONTROL %1 ID=\"b\" HEIGHT=\"32767\" VALUE=\"Go\">").arg(QLatin1StringView(control)),
            TRect{0, 0, 400, 200}, [&](THTMLRenderIn& in, THTMLRenderOut&) { in.WindowHandle = &window; });
        EXPECT_FALSE(style->largest.isEmpty());
        EXPECT_LE(style->largest.width(), 400 + 64);
        EXPECT_LE(style->largest.height(), 200 + 64);
    }
    // A control that fits is painted whole.
    style->largest = QRect();
    render(QStringLiteral("<CONTROL TYPE=\"BUTTON\" ID=\"b\" WIDTH=\"60\" HEIGHT=\"30\" VALUE=\"Go\">"),
           TRect{0, 0, 400, 200}, [&](THTMLRenderIn& in, THTMLRenderOut&) { in.WindowHandle = &window; });
    EXPECT_EQ(style->largest.size(), QSize(56, 30));
}

TEST(ExHTMLRender, ListItemOutsideAListDrawsLeftOfThePosition) {
    const Call r = render(QStringLiteral("<LI>ab"), TRect{20, 0, 200, 40}, {}, false);
    EXPECT_EQ(r.out.XSize, 16);  // the item mark adds no width
    EXPECT_GT(countInk(r.image, QRect(9, 0, 11, 20)), 0);
    // In a list the item is indented by 12 per level.
    EXPECT_EQ(measure(QStringLiteral("<UL><LI>ab")).out.XSize, 12 + 16);
    EXPECT_EQ(measure(QStringLiteral("<UL><LI>ab</UL>")).out.YSize, 32);
}

// A file picture keeps its path as written: file names are case-sensitive, so the path is never
// read from the upper-cased tag.
TEST(ExHTMLRender, FilePicturesKeepTheCaseOfTheirPath) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/lower-case-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pic.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngOf(16, 16, Qt::green));
    }
    const QString url = QStringLiteral("file://") + path;
    struct Case {
        const char* what;
        QString text;
        int greens;
    } cases[] = {
        {"IMG", QStringLiteral("<IMG SRC=\"%1\">").arg(url), 16 * 16},
        {"IMG, attributes in lower case", QStringLiteral("<img src=\"%1\" width=\"32\">").arg(url), 32 * 32},
        {"BODY BACKGROUND tiles the rectangle", QStringLiteral("<BODY BACKGROUND=\"%1\">").arg(url), 40 * 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        THTMLPictureCache cache;
        const Call r = render(c.text, TRect{0, 0, 40, 20}, [&](THTMLRenderIn& in, THTMLRenderOut&) {
            in.PictureCache = &cache;
        });
        EXPECT_EQ(countColor(r.image, RGB(0, 255, 0)), c.greens);
        // The picture is kept by the cache under its source as written, and found again.
        ASSERT_EQ(cache.Count(), 1);
        EXPECT_EQ(cache.Items(0)->ID().toLower(), url.toLower());
        EXPECT_FALSE(cache.Items(0)->Empty());
        render(c.text, TRect{0, 0, 40, 20}, [&](THTMLRenderIn& in, THTMLRenderOut&) { in.PictureCache = &cache; });
        EXPECT_EQ(cache.Count(), 1);
    }
}

// A BODY background is tiled over the cell in one pass whatever the size of its picture: a 1 x 1
// picture over a large cell, or a rectangle reaching far outside the surface, costs what is shown.
TEST(ExHTMLRender, BodyBackgroundTilesWhatIsShown) {
    TPictureContainer container;
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.setPixel(0, 0, qRgb(0, 255, 0));
    checker.setPixel(1, 0, qRgb(255, 0, 0));
    checker.setPixel(0, 1, qRgb(255, 0, 0));
    checker.setPixel(1, 1, qRgb(0, 255, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    checker.save(&buffer, "PNG");
    TPictureItem& tile = container.Items().Add();
    tile.SetName(QStringLiteral("tile"));
    loadPicture(tile.Picture(), bytes);
    TPictureItem& dot = container.Items().Add();
    dot.SetName(QStringLiteral("dot"));
    loadPicture(dot.Picture(), pngOf(1, 1, Qt::green));

    // The tiles start at the rectangle's top-left corner and stay inside it.
    const Call r = render(QStringLiteral("<BODY BACKGROUND=\"tile\">"), TRect{5, 4, 45, 24},
                          [&](THTMLRenderIn& in, THTMLRenderOut&) { in.Container = &container; });
    EXPECT_EQ(countColor(r.image, RGB(0, 255, 0)), 40 * 20 / 2);
    EXPECT_EQ(countColor(r.image, RGB(255, 0, 0)), 40 * 20 / 2);
    EXPECT_EQ(FromQRgb(r.image.pixel(5, 4)), RGB(0, 255, 0));
    EXPECT_EQ(FromQRgb(r.image.pixel(6, 4)), RGB(255, 0, 0));
    EXPECT_EQ(FromQRgb(r.image.pixel(44, 23)), RGB(0, 255, 0));
    EXPECT_EQ(FromQRgb(r.image.pixel(45, 23)), kBack);
    EXPECT_EQ(FromQRgb(r.image.pixel(4, 4)), kBack);

    // Far outside the surface: the part on it is tiled, in step with the far corner.
    const Call far = render(QStringLiteral("<BODY BACKGROUND=\"tile\">"), TRect{-2000000001, -2000000000, 20, 10},
                            [&](THTMLRenderIn& in, THTMLRenderOut&) { in.Container = &container; });
    EXPECT_EQ(countColor(far.image, RGB(0, 255, 0)) + countColor(far.image, RGB(255, 0, 0)), 20 * 10);
    EXPECT_EQ(FromQRgb(far.image.pixel(0, 0)), RGB(255, 0, 0));

    // The work is counted by what the drawing records: one tiling, not one picture a pixel.
    auto recorded = [&](const QString& name, TRect rect) {
        QPicture picture;
        TCanvas canvas(&picture);
        THTMLRenderIn in;
        in.Text = QStringLiteral("<BODY BACKGROUND=\"%1\">").arg(name);
        in.Rect = rect;
        in.Container = &container;
        THTMLRenderOut out;
        FixedMetrics fixed;
        RenderHTML(canvas, in, out, &fixed);
        canvas.Release();
        return picture.size();
    };
    const uint small = recorded(QStringLiteral("dot"), TRect{0, 0, 10, 10});
    const uint large = recorded(QStringLiteral("dot"), TRect{0, 0, 1000, 1000});
    EXPECT_LT(large, small + 1024) << small << " bytes for 10 x 10 pixels, " << large << " for 1000 x 1000";
}

TEST(ExHTMLRender, CanvasStateGivenBack) {
    QImage img(100, 50, QImage::Format_RGB32);
    TCanvas canvas(&img);
    canvas.Font().SetSize(11);
    canvas.Font().SetColor(clGreen);
    canvas.Pen().SetColor(clMaroon);
    canvas.Pen().SetWidth(3);
    canvas.Brush().SetColor(clYellow);
    THTMLRenderIn in;
    in.Text = QStringLiteral("<B><FONT COLOR=\"clRed\" BGCOLOR=\"clBlue\" SIZE=\"5\"><R a=\"90\"><HR><IMG SRC=\"RES://BAD\">");
    in.Rect = TRect{0, 0, 100, 50};
    THTMLPictureCache cache;
    in.PictureCache = &cache;
    THTMLRenderOut out;
    RenderHTML(canvas, in, out);
    EXPECT_EQ(canvas.Font().Size(), 11);
    EXPECT_EQ(canvas.Font().Color(), clGreen);
    EXPECT_FALSE(canvas.Font().Style().contains(fsBold));
    EXPECT_EQ(canvas.Font().Orientation(), 0);
    EXPECT_EQ(canvas.Pen().Color(), clMaroon);
    EXPECT_EQ(canvas.Pen().Width(), 3);
    EXPECT_EQ(canvas.Brush().Color(), clYellow);
    EXPECT_EQ(canvas.Brush().Style(), bsSolid);
}

// A picture read again from its changed file tells its change handler while the text is laid
// out; a handler that frees what the call names (the picture cache, the window) ends the call
// there: false, the pictures and text after it neither looked up nor drawn.
TEST(ExHTMLRender, APictureHandlerThatFreesTheCacheOrTheWindowEndsTheCall) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.png")), second = dir.filePath(QStringLiteral("second.png"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const QString text = QStringLiteral("<IMG SRC=\"file://%1\"><IMG SRC=\"file://%2\">after").arg(first, second);
    for (const bool freeCache : {true, false}) {
        SCOPED_TRACE(freeCache ? "the cache freed" : "the window freed");
        write(first, pngOf(16, 16, Qt::green));
        write(second, pngOf(16, 16, Qt::blue));
        auto cache = std::make_unique<THTMLPictureCache>();
        auto* window = new QWidget;
        QPointer<QWidget> windowKept(window);
        const auto setUp = [&](THTMLRenderIn& in, THTMLRenderOut&) {
            in.PictureCache = cache.get();
            in.WindowHandle = window;
        };
        const Call plain = render(text, TRect{0, 0, 200, 40}, setUp);
        ASSERT_EQ(cache->Count(), 2);
        ASSERT_GT(countColor(plain.image, RGB(0, 0, 255)), 0);
        int told = 0;
        THTMLPicture* picture = cache->FindPicture(QStringLiteral("file://") + first);
        ASSERT_NE(picture, nullptr);
        picture->OnChange = [&](QObject*) {
            ++told;
            if (freeCache)
                cache.reset();
            else
                delete window;
        };
        // The first picture's file changes (another size): found again, it is read again and tells.
        write(first, pngOf(20, 20, Qt::red));
        const Call stopped = render(text, TRect{0, 0, 200, 40}, setUp);
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(stopped.result);
        EXPECT_EQ(freeCache, cache == nullptr);
        EXPECT_EQ(freeCache, !windowKept.isNull());
        EXPECT_EQ(countColor(stopped.image, RGB(0, 0, 255)), 0) << "the second picture was drawn";
        EXPECT_EQ(countInk(stopped.image, QRect(0, 0, 200, 40)), 0) << "the run drew after the handler";
        delete windowKept.data();
    }
}

TEST(ExHTMLRender, HighlightAndErrorUnderline) {
    SetHTMLHighlightColors(clBlue, clWhite);
    const Call hi = render(QStringLiteral("x<HI>MM</HI>y"), TRect{0, 0, 200, 40}, {}, true);
    EXPECT_GT(countColor(hi.image, clBlue), 20);
    SetHTMLHighlightColors(clHighlight, clHighlightText);

    const Call err = render(QStringLiteral("<E>abcdef</E>"), TRect{0, 0, 200, 40});
    // The zig-zag lies on the rows just below the 16-pixel line.
    EXPECT_GT(countColor(err.image, 0x0000FF, QRect(0, 14, 60, 4)), 10);
    const Call plain = render(QStringLiteral("abcdef"), TRect{0, 0, 200, 40});
    EXPECT_EQ(countColor(plain.image, 0x0000FF), 0);
}

TEST(ExHTMLRender, LineLayout) {
    struct Case {
        const char* what;
        QString text;
        QString strip;
        int xSize, ySize;
    } cases[] = {
        {"hidden text counts for the plain text only", QStringLiteral("a<Z>hidden</Z>b"), QStringLiteral("ahiddenb"), 16,
         16},
        {"subscript adds a quarter line below", QStringLiteral("H<SUB>2</SUB>O"), QStringLiteral("H2O"), 24, 20},
        {"superscript adds a quarter line above", QStringLiteral("x<SUP>2</SUP>"), QStringLiteral("x2"), 16, 20},
        {"IND moves the position right", QStringLiteral("a<IND x=\"40\">b"), QStringLiteral("ab"), 48, 16},
        {"IND never moves it left", QStringLiteral("abcdef<IND x=\"8\">b"), QStringLiteral("abcdefb"), 56, 16},
        {"IND with no number does nothing", QStringLiteral("a<IND x=\"4y\">b"), QStringLiteral("ab"), 16, 16},
        {"a tag without > drops the rest", QStringLiteral("ab<B c"), QStringLiteral("ab"), 16, 16},
        {"unknown tags are consumed", QStringLiteral("a<Q>b<?x>c"), QStringLiteral("abc"), 24, 16},
        {"HR ends the line", QStringLiteral("a<HR>b"), QStringLiteral("ab"), 8, 32},
    };
    for (const auto& c : cases) {
        const Call r = measure(c.text);
        EXPECT_EQ(r.out.StripVal, c.strip) << c.what;
        EXPECT_EQ(r.out.XSize, c.xSize) << c.what;
        EXPECT_EQ(r.out.YSize, c.ySize) << c.what;
    }
}

TEST(ExHTMLRender, AlignmentAndIndentMoveTheLine) {
    struct Case {
        const char* what;
        QString paragraph;
        int left;
    } cases[] = {
        {"left", QString(), 1 + 16},
        {"right", QStringLiteral("<P ALIGN=\"RIGHT\">"), 201 - 32 + 16},
        {"centre", QStringLiteral("<P ALIGN=\"CENTER\">"), 1 + (200 - 32) / 2 + 16},
        {"indent", QStringLiteral("<P INDENT=\"10\">"), 1 + 10 + 16},
    };
    for (const auto& c : cases) {
        const Call r = render(c.paragraph + QStringLiteral("ab<CONTROL TYPE=\"CHECK\" ID=\"c\" WIDTH=\"9\">"),
                              TRect{0, 0, 201, 100}, [](THTMLRenderIn& in, THTMLRenderOut& out) {
                                  in.HitTestOnly = true;
                                  out.ControlID = QStringLiteral("c");
                              });
        EXPECT_TRUE(r.result) << c.what;
        EXPECT_EQ(r.out.ControlRect, (TRect{c.left, 0, c.left + 16, 16})) << c.what;
    }
}

TEST(ExHTMLRender, TextBeforeATagIsDrawnAsMeasured) {
    // "a" comes before the tag on its line: it is drawn, and without a shadow.
    const Call hidden = render(QStringLiteral("<B>a</B><Z>b<BR>c</Z>d"), TRect{0, 0, 200, 60});
    EXPECT_GT(countInk(hidden.image, QRect(1, 0, 8, 16)), 0);
    EXPECT_EQ(countInk(hidden.image, QRect(9, 0, 30, 16)), 0);  // "b" is hidden
    const Call shadow = render(QStringLiteral("<B>a</B><SHAD>b"), TRect{0, 0, 200, 60},
                               [](THTMLRenderIn& in, THTMLRenderOut&) { in.ShadowColor = clLime; });
    EXPECT_EQ(countColor(shadow.image, clLime, QRect(0, 0, 9, 20)), 0);
    EXPECT_GT(countColor(shadow.image, clLime, QRect(9, 0, 20, 20)), 0);
}

TEST(ExHTMLRender, FocusedAnchor) {
    const Call r = render(QStringLiteral("<A HREF=\"one\">a</A> <A HREF=\"two\">b</A>"), TRect{0, 0, 200, 40},
                          [](THTMLRenderIn& in, THTMLRenderOut&) { in.FocusLink = 1; });
    EXPECT_EQ(r.out.FocusAnchor, QStringLiteral("two"));
    EXPECT_EQ(r.out.HyperLinks, 2);
}

TEST(ExHTMLRender, RotatedFontAndShellIcons) {
    QImage img(10, 10, QImage::Format_RGB32);
    TCanvas canvas(&img);
    const TFont kept = SelectRotatedFont(canvas, 45);
    EXPECT_EQ(canvas.Font().Orientation(), 450);
    EXPECT_EQ(kept.Orientation(), 0);
    RestoreRotatedFont(canvas, kept);
    EXPECT_EQ(canvas.Font().Orientation(), 0);

    QSize size;
    DrawShellIcon(canvas, 0, 0, QStringLiteral("1"), false, false, false, 1.0, size);
    EXPECT_EQ(size, QSize(16, 16));
    DrawShellIcon(canvas, 0, 0, QDir::tempPath(), true, false, false, 1.0, size);
    EXPECT_EQ(size, QSize(32, 32));
    DrawShellIcon(canvas, 0, 0, QStringLiteral("notes.txt"), false, false, false, 1.0, size);
    EXPECT_EQ(size, QSize(16, 16));
    DrawShellIcon(canvas, 0, 0, QStringLiteral("7"), false, true, false, 1.0, size);  // one beyond the list
    EXPECT_EQ(size, QSize(0, 0));
}

Call hitAt(const QString& text, TRect rect, int x, int y) {
    return render(text, rect, [x, y](THTMLRenderIn& in, THTMLRenderOut&) {
        in.HitTestOnly = true;
        in.X = x;
        in.Y = y;
    });
}

TEST(ExHTMLRender, LinkOfAnAlignedOrIndentedLineIsFoundWhereItIsDrawn) {
    struct Case {
        const char* what;
        QString text;
        int onLink;      // a point on the link's drawn text
        TRect linkRect;  // where the link is drawn
        int offLink;     // a point on the line but not on the link
    } cases[] = {
        // "see " and "link" (64 pixels) stand at the right edge: "link" from 169 to 201; left of
        // 137 the line is empty.
        {"right-aligned", QStringLiteral("<P ALIGN=\"RIGHT\">see <A HREF=\"u\">link</A>"), 185,
         TRect{169, 0, 201, 16}, 49},
        // The same line left-aligned, for comparison: "link" from 33 to 65.
        {"left-aligned", QStringLiteral("see <A HREF=\"u\">link</A>"), 49, TRect{33, 0, 65, 16}, 150},
        // A 40-pixel indent: "aaaaaaaaaaaaaaaa " from 41 to 177, then the link to 233; the line
        // was laid out 200 wide, so it keeps all its text.
        {"indented", QStringLiteral("<P INDENT=\"40\">aaaaaaaaaaaaaaaa <A HREF=\"u\">bbbbbbb</A> cccc"), 210,
         TRect{177, 0, 233, 16}, 150},
    };
    for (const auto& c : cases) {
        const Call on = hitAt(c.text, TRect{0, 0, 201, 100}, c.onLink, 8);
        EXPECT_TRUE(on.result) << c.what;
        EXPECT_EQ(on.out.AnchorVal, QStringLiteral("u")) << c.what;
        EXPECT_EQ(on.out.MouseLink, 1) << c.what << ": the hovered link is told, for its hover look";
        EXPECT_EQ(on.out.HoverRect, c.linkRect) << c.what;

        const Call off = hitAt(c.text, TRect{0, 0, 201, 100}, c.offLink, 8);
        EXPECT_FALSE(off.result) << c.what;
        EXPECT_EQ(off.out.MouseLink, -1) << c.what << ": no link is under the point";
    }
}

TEST(ExHTMLRender, LinkIsNotHoveredFromTheLinesBelowIt) {
    // "word " then the link "lnk" from 41 to 65 on the first line (0 to 16); plain text below it.
    const QString text = QStringLiteral("word <A HREF=\"h\">lnk</A><BR>plain text under it<BR>more");
    for (const int y : {24, 40, 90}) {
        const Call h = hitAt(text, TRect{0, 0, 201, 100}, 50, y);
        EXPECT_FALSE(h.result) << y;
        EXPECT_EQ(h.out.MouseLink, -1) << "the pointer at (50, " << y << ") is not on the link";
    }
    const Call on = hitAt(text, TRect{0, 0, 201, 100}, 50, 8);
    EXPECT_TRUE(on.result);
    EXPECT_EQ(on.out.MouseLink, 1);
}

TEST(ExHTMLRender, ControlAfterLargeTextKeepsTheLineAsHighAsTheText) {
    // 30-point text is 60 pixels high with the test font; a check box or an edit box follows it.
    const QString big = QStringLiteral("<FONT SIZE=\"30\">Big</FONT>");
    for (const char* control :
         {"<CONTROL TYPE=\"CHECK\" ID=\"c\" WIDTH=\"16\">", "<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"40\">"}) {
        const QString c = QString::fromUtf8(control);
        EXPECT_EQ(measure(c + big).out.YSize, 60) << control << " before the text";
        EXPECT_EQ(measure(big + c).out.YSize, 60) << control << " after the text";
    }
}

// The picture of an IMG drawn on a white image with a clear brush; the picture's box starts at (1, 0).
QImage drawPicture(TPictureContainer& container, const QString& text) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    canvas.Font().SetSize(8);
    canvas.Brush().SetStyle(bsClear);
    THTMLRenderIn in;
    in.Text = text;
    in.Rect = TRect{0, 0, 40, 20};
    in.Container = &container;
    THTMLRenderOut out;
    FixedMetrics fixed;
    RenderHTML(canvas, in, out, &fixed);
    canvas.Release();
    return image;
}

TEST(ExHTMLRender, GifFrameIsDrawnAtItsPlaceInsideThePicturesBox) {
    struct Case {
        const char* what;
        QByteArray gif;
        int frame;
    } cases[] = {
        // An 8 x 6 animation: a red screen, then a green 3 x 2 patch at (2, 1), then a blue one.
        {"second frame of an animation", gifwriter::threeFrameGif(), 2},
        // A still picture: its only image, a green 3 x 2 patch, at (2, 1) of an 8 x 6 screen.
        {"still picture whose image is placed on its screen", gifwriter::makeGif(8, 6, {{0, 2, 1, 3, 2, 2}}), 1},
    };
    for (auto& c : cases) {
        TPictureContainer container;
        TPictureItem& item = container.Items().Add();
        item.SetName(QStringLiteral("pic"));
        loadPicture(item.Picture(), c.gif);
        if (c.frame != 1) item.Picture().SetFrame(c.frame);
        ASSERT_EQ(item.Picture().FrameXPos(), 2) << c.what;
        ASSERT_EQ(item.Picture().MaxWidth(), 8) << c.what;

        const QImage shown = drawPicture(container, QStringLiteral("<IMG SRC=\"pic\">"));
        const QRgb green = qRgb(0, 255, 0);
        // The patch covers (1 + 2, 0 + 1) to (1 + 4, 0 + 2), where the frame's descriptor places it
        // on the picture's screen, whose top-left corner is the box's.
        for (const QPoint p : {QPoint(3, 1), QPoint(5, 2)})
            EXPECT_EQ(shown.pixel(p), green) << c.what << ": " << p.x() << "," << p.y();
        EXPECT_NE(shown.pixel(6, 3), green) << c.what;
        // Nothing is drawn outside the 8 x 6 box, over what stands beside it.
        int outside = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) outside += (x > 8 || y > 5) && shown.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(outside, 0) << c.what;
    }
}

// Green pixels of an IMG drawn on an 80 x 80 image of 192 pixels an inch.
int greenOnFineImage(TPictureContainer& container, const QString& text) {
    QImage image(80, 80, QImage::Format_RGB32);
    image.setDotsPerMeterX(7559);
    image.setDotsPerMeterY(7559);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    canvas.Font().SetSize(8);
    canvas.Brush().SetStyle(bsClear);
    THTMLRenderIn in;
    in.Text = text;
    in.Rect = TRect{0, 0, 80, 80};
    in.Container = &container;
    THTMLRenderOut out;
    FixedMetrics fixed;
    RenderHTML(canvas, in, out, &fixed);
    canvas.Release();
    return countColor(image, clLime);
}

TEST(ExHTMLRender, PictureDrawnAtANaturalSizeAfterOneDrawnWithAWidth) {
    TPictureContainer container;
    TPictureItem& item = container.Items().Add();
    item.SetName(QStringLiteral("logo"));
    loadPicture(item.Picture(), pngOf(16, 16, Qt::green));

    // At 192 pixels an inch the 16-pixel picture takes (and fills) a 32 x 32 box.
    const int natural = greenOnFineImage(container, QStringLiteral("<IMG SRC=\"logo\">"));
    EXPECT_EQ(natural, 32 * 32);
    // Another cell shows the same picture with a WIDTH; then the first cell is painted again.
    EXPECT_GT(greenOnFineImage(container, QStringLiteral("<IMG SRC=\"logo\" WIDTH=\"20\">")), 0);
    EXPECT_EQ(greenOnFineImage(container, QStringLiteral("<IMG SRC=\"logo\">")), natural)
        << "the picture fills its box as it did before another cell stretched it";
    // A picture the program itself set to stretch keeps that setting.
    item.Picture().SetStretch(true);
    greenOnFineImage(container, QStringLiteral("<IMG SRC=\"logo\" WIDTH=\"20\">"));
    EXPECT_TRUE(item.Picture().Stretch());
}

TEST(ExHTMLRender, WidthOfALineEndingInAControlOrPictureAfterABlankHoldsAllOfIt) {
    // "a " is 16 pixels; the edit box after it 40: a column sized to the text shows the whole box.
    EXPECT_EQ(measure(QStringLiteral("a <CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"40\">")).out.XSize, 56);
    // Without the blank, for comparison.
    EXPECT_EQ(measure(QStringLiteral("a<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"40\">")).out.XSize, 48);
    // A blank at the end of the line still does not count.
    EXPECT_EQ(measure(QStringLiteral("a<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"40\"> ")).out.XSize, 48);
}

}  // namespace

namespace {

// Pictures of a few cells drawn with the real font, to be looked at.
TEST(ExHTMLRender, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of rendered cells";
    const QString texts[] = {
        QStringLiteral("<B>Pump</B> <FONT COLOR=\"clRed\">3</FONT> bar <A HREF=\"x\">details</A>"),
        QStringLiteral("<P ALIGN=\"CENTER\">centred <I>italic</I> <U>under</U> <S>strike</S></P><BR>"
                       "<SHAD>shadow</SHAD> H<SUB>2</SUB>O x<SUP>2</SUP> <E>misspelt</E> <HI>found</HI>"),
        QStringLiteral("<UL><LI>one<LI>two<UL><LI>deeper</UL></UL><HR>after the rule &amp; &permil; &euro; &lt;b&gt;"),
        QStringLiteral("<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"60\" VALUE=\"text\"> "
                       "<CONTROL TYPE=\"CHECK\" ID=\"c\" WIDTH=\"20\" VALUE=\"TRUE\"> "
                       "<CONTROL TYPE=\"RADIO\" ID=\"r\" WIDTH=\"20\" VALUE=\"FALSE\"> "
                       "<CONTROL TYPE=\"COMBO\" ID=\"k\" WIDTH=\"70\" VALUE=\"pick\"> "
                       "<CONTROL TYPE=\"BUTTON\" ID=\"b\" WIDTH=\"60\" VALUE=\"Press\">"),
        QStringLiteral("<BODY BGCOLOR=\"#FFFFE0\"><FONT FACE=\"DejaVu Serif\" SIZE=\"4\" BGCOLOR=\"clSilver\">serif</FONT> "
                       "a very long line without word wrap that is cut with an ellipsis at the end of the rectangle"),
        QStringLiteral("<P BGCOLOR=\"clAqua\">paragraph background</P><R a=\"30\">turned</R> <A HREF=\"f\">focused link</A>"),
    };
    QImage img(360, 6 * 70, QImage::Format_RGB32);
    img.fill(Qt::white);
    TCanvas canvas(&img);
    canvas.Font().SetName(QStringLiteral("DejaVu Sans"));
    canvas.Font().SetSize(9);
    int top = 0;
    for (const QString& t : texts) {
        THTMLRenderIn in;
        in.Text = t;
        in.Rect = TRect{4, top + 4, 350, top + 66};
        in.WordWrap = top != 4 * 70;
        in.FocusLink = 0;
        canvas.Brush().SetColor(clWhite);
        canvas.Pen().SetColor(RGB(200, 200, 200));
        canvas.Rectangle(in.Rect.Left - 1, in.Rect.Top - 1, in.Rect.Right + 1, in.Rect.Bottom + 1);
        THTMLRenderOut out;
        RenderHTML(canvas, in, out);
        top += 70;
    }
    canvas.Release();
    ASSERT_TRUE(img.save(QString::fromLocal8Bit(dir) + QStringLiteral("/html_render.png")));
}

}  // namespace
