// The string grid's cell store against Qt's item-based table widget: fill 1,025 rows x 16 columns
// and read them back, as the topic tables do when they load and save.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kRows = 1025;
constexpr int kCols = 16;

// Built once, on the first call, and shared by all the benchmarks here. The list is row-major, so
// cell (c, r) sits at r * kCols + c: column 3 of row 2 is entry 2 * 16 + 3 = 35 of 16,400.
const std::vector<QString>& texts() {
    static const std::vector<QString> t = [] {
        std::vector<QString> v;
        v.reserve(size_t(kRows) * kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) v.push_back(QStringLiteral("plant/line%1/value%2").arg(r).arg(c));
        return v;
    }();
    return t;
}

void fill(TExStringGrid& g) {
    const auto& t = texts();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) g.SetCells(c, r, t[size_t(r) * kCols + c]);
}

// setItem takes the row first, where SetCells takes the column first. The widget owns the items
// and deletes them with itself.
void fill(QTableWidget& w) {
    const auto& t = texts();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) w.setItem(r, c, new QTableWidgetItem(t[size_t(r) * kCols + c]));
}

qsizetype readAll(const TExStringGrid& g) {
    qsizetype n = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) n += g.Cells(c, r).size();
    return n;
}

// item() returns null for a cell that was never set, so fill must have run on this widget before.
qsizetype readAll(const QTableWidget& w) {
    qsizetype n = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) n += w.item(r, c)->text().size();
    return n;
}

void BM_FillAndRead_ExStringGrid(benchmark::State& state) {
    // Builds the shared texts before timing starts; otherwise the first iteration would pay for
    // formatting them.
    texts();
    for (auto _ : state) {
        TExStringGrid g;
        g.SetColCount(kCols);
        g.SetRowCount(kRows);
        fill(g);
        benchmark::DoNotOptimize(readAll(g));
    }
}
BENCHMARK(BM_FillAndRead_ExStringGrid)->Unit(benchmark::kMillisecond);

void BM_FillAndRead_QTableWidget(benchmark::State& state) {
    texts();
    for (auto _ : state) {
        // Made inside the loop, so building the widget and destroying it with its items count in
        // the time too.
        QTableWidget w(kRows, kCols);
        fill(w);
        benchmark::DoNotOptimize(readAll(w));
    }
}
BENCHMARK(BM_FillAndRead_QTableWidget)->Unit(benchmark::kMillisecond);

void BM_Read_ExStringGrid(benchmark::State& state) {
    TExStringGrid g;
    g.SetColCount(kCols);
    g.SetRowCount(kRows);
    fill(g);
    // The grid is filled once above, so only the reads are timed; DoNotOptimize keeps the
    // otherwise unused sum from being dropped.
    for (auto _ : state) benchmark::DoNotOptimize(readAll(g));
}
BENCHMARK(BM_Read_ExStringGrid)->Unit(benchmark::kMicrosecond);

void BM_Read_QTableWidget(benchmark::State& state) {
    QTableWidget w(kRows, kCols);
    fill(w);
    for (auto _ : state) benchmark::DoNotOptimize(readAll(w));
}
BENCHMARK(BM_Read_QTableWidget)->Unit(benchmark::kMicrosecond);

}  // namespace
