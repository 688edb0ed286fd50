// The undo history past its limit: N changes registered into a history already full at MaxLevel N
// (each one drops the oldest), against the same N changes into an unbounded history (MaxLevel 0),
// in the same run, at N = 10,000 and 100,000. The changes go round the rows of a 1,000-row grid.
#include "controls/BaseGrid.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kRows = 1000;

TBaseGrid& grid() {
    static TBaseGrid* g = [] {
        auto* p = new TBaseGrid;
        p->SetColCount(4);
        p->SetRowCount(kRows);
        return p;
    }();
    return *g;
}

void changes(TExGridUndoRedo& u, int from, int count) {
    for (int i = from; i < from + count; ++i) u.RegisterChange(1 + i % 3, i % kRows, QStringLiteral("old"), QStringLiteral("new"));
}

void run(benchmark::State& state, bool bounded) {
    const int n = int(state.range(0));
    TBaseGrid& g = grid();
    for (auto _ : state) {
        state.PauseTiming();
        auto u = std::make_unique<TExGridUndoRedo>();
        g.SetUndoRedo(u.get());
        u->SetMaxLevel(bounded ? n : 0);
        changes(*u, 0, n);  // the history full
        state.ResumeTiming();
        changes(*u, n, n);
        state.PauseTiming();
        benchmark::DoNotOptimize(u->Level());
        g.SetUndoRedo(nullptr);
        u.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Undo_PastMaxLevel(benchmark::State& state) { run(state, true); }
void BM_Undo_Unbounded(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_Undo_PastMaxLevel)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Undo_Unbounded)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
