// The column statistics over stored rows (a range past the shown rows reaches the hidden ones) at
// 20,000 and 200,000 rows with every second row hidden, beside a plain sum over the same texts in a
// vector (the floor). Linear work grows tenfold from one size to the next.
#include "grid/ExGrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TExStringGrid> halfHidden(int rows) {
    auto g = std::make_unique<TExStringGrid>();
    g->setAttribute(Qt::WA_DontShowOnScreen);
    g->SetColCount(2);
    g->SetRowCount(rows + 1);
    g->BeginUpdate();
    for (int r = 1; r <= rows; ++r) g->SetCells(1, r, QString::number(r % 10));
    g->MouseActions().SetDisjunctRowSelect(true);
    for (int r = 1; r <= rows; r += 2) g->SetRowSelect(r, true);
    g->EndUpdate();
    g->HideSelectedRows();
    return g;
}

void BM_ColumnSumStoredRows_Ours(benchmark::State& s) {
    const auto g = halfHidden(int(s.range(0)));
    for (auto _ : s) benchmark::DoNotOptimize(g->ColumnSum(1, 1, g->TotalRowCount() - 1));
    s.counters["hidden"] = g->NumHiddenRows();
}

void BM_ColumnDistinctStoredRows_Ours(benchmark::State& s) {
    const auto g = halfHidden(int(s.range(0)));
    for (auto _ : s) benchmark::DoNotOptimize(g->ColumnDistinct(1, 1, g->TotalRowCount() - 1));
}

void BM_SumOfTexts_Floor(benchmark::State& s) {
    std::vector<QString> t;
    for (int r = 1; r <= s.range(0); ++r) t.push_back(QString::number(r % 10));
    for (auto _ : s) {
        double sum = 0;
        for (const QString& x : t) sum += x.toDouble();
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_ColumnSumStoredRows_Ours)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ColumnDistinctStoredRows_Ours)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SumOfTexts_Floor)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
