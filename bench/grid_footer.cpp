// The floating footer's last-row strip, 600 pixels wide, painted over a grid of 2,000, 20,000 and
// 200,000 columns of 50 pixels (two fixed), scrolled to the middle, with the program's cell colour
// handler assigned; beside the floor: the same strip over a grid whose columns end with those the
// strip shows, scrolled to the same place. A strip that costs what it shows stays at the floor at
// every size.
#include "grid/ExGrid.h"

#include <QImage>

#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

constexpr int kStripW = 600, kStripH = 21, kColW = 50, kFixed = 2;

struct Strip {
    TExStringGrid g;
    int64_t asked = 0;
    // Columns in all; the grid scrolls to leftCol.
    Strip(int cols, int leftCol) {
        g.resize(kStripW, 300);
        g.SetColCount(cols);
        g.SetRowCount(20);
        g.SetFixedCols(kFixed);
        g.SetDefaultColWidth(kColW);
        g.FloatingFooter().SetVisible(true);
        g.FloatingFooter().SetBorderColor(0x808080);
        for (int c = 0; c < cols; ++c) g.SetCells(c, 19, QStringLiteral("%1").arg(c));
        g.OnGetCellColor = [this](QObject*, int, int col, ::TGridDrawState, QBrush& brush, QFont&) {
            ++asked;
            if (col % 2) brush = QBrush(Qt::lightGray);
        };
        g.SetLeftCol(leftCol);
        g.FooterPanel()->resize(kStripW, kStripH);
    }
};

void paintStrip(benchmark::State& state, Strip& s) {
    QImage image(kStripW, kStripH, QImage::Format_RGB32);
    s.asked = 0;
    for (auto _ : state) {
        plat::TCanvas c(&image);
        s.g.FooterPanel()->PaintTo(c);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["cols"] = s.g.ColCount();
    state.counters["left_col"] = s.g.LeftCol();
    state.counters["asked_per_paint"] = double(s.asked) / double(state.iterations());
}

void BM_FooterStrip_Ours(benchmark::State& state) {
    const int cols = int(state.range(0));
    Strip s(cols, cols / 2);
    paintStrip(state, s);
}
BENCHMARK(BM_FooterStrip_Ours)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

// The columns end with the left column of the big grid and the twelve after it: the grid scrolls
// there and the strip is covered, with nothing beyond.
void BM_FooterStrip_ShownColumnsOnly_Floor(benchmark::State& state) {
    const int leftCol = int(state.range(0)) / 2;
    Strip s(leftCol + kStripW / kColW + 1, leftCol);
    paintStrip(state, s);
}
BENCHMARK(BM_FooterStrip_ShownColumnsOnly_Floor)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

}  // namespace
