// Painting a page of the string grid while the disjunct cell list holds many cells (a Shift block
// of a large range): each painted cell asks whether it is listed. Beside it, the same page with
// an empty list, in the same run: the two should stay close whatever the list's length.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Page {
    std::unique_ptr<TExStringGrid> g;
    QImage canvas;
    explicit Page(int listed) : g(std::make_unique<TExStringGrid>()) {
        g->resize(1000, 700);
        g->SetColCount(400);
        g->SetRowCount(400);
        g->MouseActions().SetDisjunctCellSelect(true);
        for (int i = 0; i < listed; ++i) g->SetSelectedCells(1 + i % 399, 1 + i / 399, true);
        canvas = QImage(g->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
};

void BM_PaintPage(benchmark::State& state) {
    Page p(int(state.range(0)));
    for (auto _ : state) {
        p.g->viewport()->render(&p.canvas);
        benchmark::DoNotOptimize(p.canvas.constBits());
    }
    state.counters["listed"] = double(state.range(0));
}

}  // namespace

BENCHMARK(BM_PaintPage)->Arg(0)->Arg(1'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
