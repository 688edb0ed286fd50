// The banded gradient against a plain model written from its description: random colours, band
// counts and rectangles, both directions, compared pixel for pixel. Seeded, so a failure repeats.
#include "controls/ExPageControl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <random>

using namespace plat;

namespace {

// Nearest integer, halves to even (the rounding the bands are laid out with).
int Nearest(double v) {
    return int(std::nearbyint(v));  // the default rounding mode rounds halves to even
}

// The picture the description gives: band i in colour from + round(i x step) per channel, at offset
// round(i x band size), round(band size) + 1 long, later bands over earlier ones.
QImage Model(QSize size, TColor from, TColor to, int steps, QRect r, bool horizontal) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    const int n = steps == 0 ? 1 : steps;
    const int f[3] = {GetRValue(from), GetGValue(from), GetBValue(from)};
    const int t[3] = {GetRValue(to), GetGValue(to), GetBValue(to)};
    const double band = double(horizontal ? r.width() : r.height()) / n;
    for (int i = 0; i < n; ++i) {
        int ch[3];
        for (int k = 0; k < 3; ++k) ch[k] = f[k] + Nearest(i * (double(t[k] - f[k]) / n));
        const QRgb colour = qRgb(ch[0], ch[1], ch[2]);
        const int o = Nearest(i * band);
        const int len = Nearest(band) + 1;
        const QRect b = horizontal ? QRect(QPoint(r.left() + o, r.top()), QPoint(r.left() + o + len - 1, r.bottom()))
                                   : QRect(QPoint(r.left(), r.top() + o), QPoint(r.right(), r.top() + o + len - 1));
        const QRect c = b.intersected(image.rect());
        for (int y = c.top(); y <= c.bottom(); ++y)
            for (int x = c.left(); x <= c.right(); ++x) image.setPixel(x, y, colour);
    }
    return image;
}

}  // namespace

TEST(GradientBandsModel, RandomGradientsAreTheDescribedBands) {
    const uint32_t seed = 3163;
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    for (int round = 0; round < 400; ++round) {
        const QSize size(pick(1, 120), pick(1, 120));
        const QRect r(pick(0, size.width() - 1), pick(0, size.height() - 1), pick(1, 120), pick(1, 120));
        const TColor from = RGB(pick(0, 255), pick(0, 255), pick(0, 255));
        const TColor to = RGB(pick(0, 255), pick(0, 255), pick(0, 255));
        const int steps = pick(0, 3) == 0 ? pick(0, 3) : pick(1, 80);
        const bool horizontal = pick(0, 1) == 1;
        QImage drawn(size, QImage::Format_RGB32);
        drawn.fill(Qt::magenta);
        {
            TCanvas canvas(&drawn);
            DrawGradient(canvas, from, to, steps, Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()),
                         horizontal);
            canvas.Release();
        }
        const QImage model = Model(size, from, to, steps, r, horizontal);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(drawn.pixel(x, y) & 0xFFFFFF, model.pixel(x, y) & 0xFFFFFF)
                    << "seed " << seed << " round " << round << " at " << x << "," << y << " steps " << steps
                    << (horizontal ? " horizontal" : " vertical") << " rect " << r.x() << "," << r.y() << " "
                    << r.width() << "x" << r.height();
    }
}
