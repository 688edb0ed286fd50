// The room a picture takes in its cell, against a plain model of the five stretch modes: random
// picture sizes, cell areas and paddings with a fixed seed, rounding halves to even.
#include "grid/ExGridGraphics.h"

#include <QPoint>
#include <QSize>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

int roundEven(double v) { return int(std::nearbyint(v)); }  // the default mode rounds halves to even

QPoint modelSize(int mode, int w, int h, int cw, int rh, int padding) {
    const int a = cw - padding, b = rh - padding;
    const bool fits = a >= w && b >= h;
    auto aspect = [&](bool cap) {
        double rx = w <= 0 ? 1.0 : double(a) / w, ry = h <= 0 ? 1.0 : double(b) / h;
        if (cap) rx = std::min(rx, 1.0), ry = std::min(ry, 1.0);
        return rx >= ry ? QPoint(roundEven(w * ry), b) : QPoint(a, roundEven(h * rx));
    };
    switch (mode) {
        case noStretch: return {w, h};
        case Stretch: return {a, b};
        case Shrink: return fits ? QPoint(w, h) : QPoint(a, b);
        case StretchWithAspectRatio: return aspect(false);
        default: return fits ? QPoint(w, h) : aspect(true);
    }
}

}  // namespace

TEST(PictureSizeRandomModel, EveryStretchModeGivesTheModelsSize) {
    std::mt19937 rng(20261214);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Ties of the aspect rounding on purpose: sides that divide to halves.
    const struct {
        int w, h, cw, rh, pad;
    } ties[] = {{100, 50, 60, 60, 0}, {3, 2, 100, 1, 0}, {5, 2, 100, 1, 0}, {2, 1, 1, 100, 0}, {2, 3, 1, 100, 0}};
    TCellGraphic g;
    for (int i = 0; i < 20000; ++i) {
        int w, h, cw, rh, pad;
        if (i < int(std::size(ties))) {
            std::tie(w, h, cw, rh, pad) = std::tuple(ties[i].w, ties[i].h, ties[i].cw, ties[i].rh, ties[i].pad);
        } else {
            w = pick(1, 400), h = pick(1, 400), cw = pick(0, 400), rh = pick(0, 400), pad = pick(0, 8);
        }
        for (int mode = noStretch; mode <= ShrinkWithAspectRatio; ++mode) {
            g.SetPicture(nullptr, false, TStretchMode(mode), pad, haLeft, vaTop);
            QPoint got(-7, -7);
            g.GetPictureSize(cw, rh, QSize(w, h), got);
            const QPoint want = modelSize(mode, w, h, cw, rh, pad);
            ASSERT_EQ(got, want) << "case " << i << " mode " << mode << " picture " << w << "x" << h << " area " << cw
                                 << "x" << rh << " padding " << pad;
        }
    }
}
