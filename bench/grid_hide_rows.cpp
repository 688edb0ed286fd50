// Hiding and showing every second row of the string grid one call at a time (HideRow from the
// bottom up, so that the real indexes not yet hidden stay put; UnHideRow from the top), at 5,000,
// 50,000 and 500,000 rows x 3 columns, beside the same rows hidden in one HideRowList call and
// shown in one UnHideRowsAll call (the floor: one pass), in the same run; and UnSelectRows over
// every row of a disjunct row selection. A per-call cost that does not grow with the rows already
// hidden (or selected) keeps the 10x step near 10x.
#include "grid/ExGrid.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TExStringGrid> filledGrid(int rows) {
    auto g = std::make_unique<TExStringGrid>();
    g->setAttribute(Qt::WA_DontShowOnScreen);
    g->SetColCount(3);
    g->SetRowCount(rows + 1);
    g->BeginUpdate();
    for (int r = 1; r <= rows; ++r) g->SetCells(1, r, QStringLiteral("r%1").arg(r));
    g->EndUpdate();
    return g;
}

void BM_HideEverySecondRowOneByOne_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto g = filledGrid(rows);
        state.ResumeTiming();
        g->BeginUpdate();
        for (int r = rows - 1; r >= 1; r -= 2) g->HideRow(r);
        g->EndUpdate();
        benchmark::DoNotOptimize(g->RowCount());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(rows);
}

void BM_HideEverySecondRowAsOneList_Floor(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto g = filledGrid(rows);
        std::vector<int> list;
        for (int r = 1; r <= rows - 1; r += 2) list.push_back(r);
        state.ResumeTiming();
        g->HideRowList(list);
        benchmark::DoNotOptimize(g->RowCount());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(rows);
}

void BM_UnHideEverySecondRowOneByOne_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto g = filledGrid(rows);
        std::vector<int> list;
        for (int r = 1; r <= rows - 1; r += 2) list.push_back(r);
        g->HideRowList(list);
        state.ResumeTiming();
        g->BeginUpdate();
        for (int r = 1; r <= rows - 1; r += 2) g->UnHideRow(r);
        g->EndUpdate();
        benchmark::DoNotOptimize(g->RowCount());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(rows);
}

void BM_UnHideEverySecondRowAtOnce_Floor(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto g = filledGrid(rows);
        std::vector<int> list;
        for (int r = 1; r <= rows - 1; r += 2) list.push_back(r);
        g->HideRowList(list);
        state.ResumeTiming();
        g->UnHideRowsAll();
        benchmark::DoNotOptimize(g->RowCount());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(rows);
}

void BM_UnSelectEveryRow_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto g = filledGrid(rows);
        g->MouseActions().SetDisjunctRowSelect(true);
        g->SelectRows(1, rows);
        state.ResumeTiming();
        g->UnSelectRows(1, rows);
        benchmark::DoNotOptimize(g->RowSelectCount());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(rows);
}

}  // namespace

BENCHMARK(BM_HideEverySecondRowOneByOne_Ours)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HideEverySecondRowAsOneList_Floor)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnHideEverySecondRowOneByOne_Ours)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnHideEverySecondRowAtOnce_Floor)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnSelectEveryRow_Ours)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
