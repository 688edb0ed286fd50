// The grid repainted through its window, as the screen gets it (the backing store's repaint, not a
// render): one cell changed (the grid asks for its rectangle, then the window repaints it), one cell
// repainted at once without the grid asking, and the whole page of 40 rows x 10 columns. A repaint
// must cost what its region costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "grid/ExGrid.h"

namespace {

constexpr int kCols = 10, kRows = 1'000, kPageRows = 40, kColW = 64, kRowH = 24;

std::unique_ptr<TExStringGrid> ShownGrid() {
    auto g = std::make_unique<TExStringGrid>();
    g->Loaded();
    g->SetColCount(kCols);
    g->SetRowCount(kRows + 1);
    g->SetFixedRows(1);
    g->SetFixedCols(0);
    g->SetDefaultColWidth(kColW);
    g->SetDefaultRowHeight(kRowH);
    g->SetScrollBars(plat::ssNone);
    g->BeginUpdate();
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c) g->SetCells(c, r, QStringLiteral("Cell %1:%2").arg(c).arg(r));
    g->EndUpdate();
    const int frame = 2 * g->frameWidth();
    g->resize(kCols * kColW + frame, (kPageRows + 1) * kRowH + frame);
    g->show();
    QApplication::processEvents();
    return g;
}

void BM_ChangedCell_Grid(benchmark::State& state) {
    auto g = ShownGrid();
    const QRect cell = g->CellRect(3, 10).toQRect();
    for (auto _ : state) {
        g->InvalidateCell(3, 10);
        g->viewport()->repaint(cell);
    }
    state.counters["pixels"] = double(cell.width()) * cell.height();
}
BENCHMARK(BM_ChangedCell_Grid)->Unit(benchmark::kMicrosecond);

void BM_RepaintCell_Grid(benchmark::State& state) {
    auto g = ShownGrid();
    const QRect cell = g->CellRect(3, 10).toQRect();
    g->viewport()->repaint(cell);
    for (auto _ : state) g->viewport()->repaint(cell);
    state.counters["pixels"] = double(cell.width()) * cell.height();
}
BENCHMARK(BM_RepaintCell_Grid)->Unit(benchmark::kMicrosecond);

void BM_RepaintPage_Grid(benchmark::State& state) {
    auto g = ShownGrid();
    g->viewport()->repaint();
    for (auto _ : state) g->viewport()->repaint();
    state.counters["pixels"] = double(g->viewport()->width()) * g->viewport()->height();
}
BENCHMARK(BM_RepaintPage_Grid)->Unit(benchmark::kMicrosecond);

}  // namespace
