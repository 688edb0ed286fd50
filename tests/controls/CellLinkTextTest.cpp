// A plain cell text whose first link the grid turns into an anchor is shown as it was typed.
#include "controls/ExHTMLRender.h"
#include "controls/ExUtil.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace plat;

namespace {

// Checks that a plain cell text holding a link survives its turn into HTML. LinkFirstURL makes
// markup from the typed text, measured lays that markup out in measure-only mode, and the width
// that comes back is compared with the width of the typed characters. FixedMetrics ignores the
// font's real glyphs, so a character that is lost, or an entity that is shown undecoded, changes
// the width by a multiple of 8.
struct FixedMetrics final : IHTMLTextMetrics {
    int TextWidth(const TFont&, QStringView Text) override { return 8 * int(Text.size()); }
    int TextHeight(const TFont& Font) override { return 2 * Font.Size(); }
};

THTMLRenderOut measured(const QString& text) {
    QImage image(400, 200, QImage::Format_RGB32);
    TCanvas canvas(&image);
    canvas.Font().SetSize(8);
    THTMLRenderIn in;
    in.Text = text;
    in.Rect = TRect{0, 0, 401, 200};
    in.MeasureOnly = true;
    THTMLRenderOut out;
    FixedMetrics fixed;
    RenderHTML(canvas, in, out, &fixed);
    canvas.Release();
    return out;
}

TEST(CellLinkText, CellTextKeepsItsAmpersandsWhenItsLinkIsMade) {
    for (const char* typed : {"Tom & Jerry http://x.com", "AT&T http://x.com",
                              "R&D www.x.com", "x <b>&amp;</b> http://x.com"}) {
        const QString text = QString::fromUtf8(typed);
        QString html;
        ASSERT_TRUE(LinkFirstURL(text, text.contains(QStringLiteral("http")) ? QStringLiteral("HTTP://")
                                                                              : QStringLiteral("WWW."),
                                 html));
        // Every shown character is 8 pixels wide with the test font.
        EXPECT_EQ(measured(html).XSize, 8 * int(text.size())) << typed << " shown from " << html.toStdString();
        const QString link = text.contains(QStringLiteral("http")) ? QStringLiteral("http://x.com") : QStringLiteral("www.x.com");
        EXPECT_TRUE(html.endsWith(QStringLiteral("<a href=\"%1\">%1</a>").arg(link))) << html.toStdString();
    }
}

}  // namespace
