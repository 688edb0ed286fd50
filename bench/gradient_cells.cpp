// A page of 40 x 30 grid cells of 100 x 22 pixels, each filled by DrawGradientRect in 64 steps,
// beside QPainter filling the same rectangles with a QLinearGradient in the same run. The argument
// picks the direction: 0 top to bottom (the grid's default), 1 left to right.
#include "controls/ExUtilDraw.h"
#include "platform/Canvas.h"

#include "bench/support/BenchMain.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// The cells tile the image exactly, 4000 x 660 pixels, so one iteration paints each of the 1,200
// cells once.
constexpr int kCols = 40, kRows = 30;
constexpr int kCellW = 100, kCellH = 22;
constexpr int kCells = kCols * kRows;

QImage target() { return QImage(kCols * kCellW, kRows * kCellH, QImage::Format_RGB32); }

// The green part falls from 250 to 211 over 40 cells. As a row also holds 40 cells, the start
// colour depends on the column alone: cells 1 and 41 both start at 249.
plat::TColor fromColor(int i) { return plat::RGB(250, 250 - i % 40, 255); }
constexpr plat::TColor kTo = plat::RGB(180, 200, 235);

void BM_DrawGradientRect(benchmark::State& state) {
    const bool horizontal = state.range(0) != 0;
    QImage img = target();
    plat::TCanvas c(&img);
    for (auto _ : state) {
        for (int i = 0; i < kCells; ++i) {
            // Row by row from the top left: cell 41 is column 1 of row 1, at x = 100, y = 22.
            const int x = (i % kCols) * kCellW, y = (i / kCols) * kCellH;
            DrawGradientRect(c, fromColor(i), kTo, 64, plat::Rect(x, y, x + kCellW, y + kCellH), horizontal);
        }
        // Kept inside the timed loop, as p.end() is in the peer, so both times include finishing
        // with the image.
        c.Release();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}

void BM_QPainterLinearGradient(benchmark::State& state) {
    const bool horizontal = state.range(0) != 0;
    QImage img = target();
    const QColor to = plat::ToQColor(kTo);
    for (auto _ : state) {
        QPainter p(&img);
        for (int i = 0; i < kCells; ++i) {
            const int x = (i % kCols) * kCellW, y = (i / kCols) * kCellH;
            const QRect r(x, y, kCellW, kCellH);
            // QRect's right and bottom are inclusive, so the end colour falls on the last pixel,
            // 99 across or 21 down from the start.
            QLinearGradient g(r.topLeft(), horizontal ? r.topRight() : r.bottomLeft());
            g.setColorAt(0, plat::ToQColor(fromColor(i)));
            g.setColorAt(1, to);
            p.fillRect(r, g);
        }
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}

BENCHMARK(BM_DrawGradientRect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterLinearGradient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the QGuiApplication, which settles its platform plugin while being constructed.
    bench::offscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
