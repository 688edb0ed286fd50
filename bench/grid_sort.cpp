// Sorting a grid of 100,000 and 1,000,000 rows x 5 columns by one column (numbers, words, dates),
// beside QSortFilterProxyModel::sort over the minimal table model of TablePeer.h and over a
// QStandardItemModel of the same texts, in the same run; the floor is std::stable_sort of a row
// index vector on the same keys read beforehand. Also the column shapes that trouble a middle
// pivot (sorted, reversed, all equal, organ pipe, one where every middle pivot is its range's
// smallest value), the unsort of the whole grid and an indexed sort on two columns.
//
// Every pass starts from the same unsorted rows: ours is unsorted again (QUnSort), the proxies go
// back to the source order, both outside the timing.
#include "bench/TablePeer.h"
#include "controls/ExUtil.h"
#include "grid/ExGrid.h"
#include "platform/FormatSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kCols = 5;
constexpr int kNumbers = 0, kWords = 1, kDates = 2;

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Column 0 whole numbers, 1 lower-case words of 3 to 10 letters, 2 dates (dd/MM/yyyy), 3 and 4
// short codes; all pseudo-random, the same for every size.
QString makeText(int c, int r) {
    const uint32_t h = mix(uint32_t(r) * 5u + uint32_t(c) + 1u);
    switch (c) {
        case kNumbers:
            return QString::number(h % 10'000'000);
        case kWords: {
            QString w;
            const int len = 3 + int(h % 8);
            uint32_t s = h;
            for (int i = 0; i < len; ++i) {
                s = mix(s + uint32_t(i));
                w += QChar(u'a' + int(s % 26));
            }
            return w;
        }
        case kDates:
            return QStringLiteral("%1/%2/%3")
                .arg(1 + int(h % 28), 2, 10, QChar(u'0'))
                .arg(1 + int((h >> 8) % 12), 2, 10, QChar(u'0'))
                .arg(1990 + int((h >> 16) % 40));
        default:
            return QStringLiteral("c%1").arg(h % 1000);
    }
}

template <int Rows>
const QString& textOf(int c, int r) {
    static const std::vector<QString> texts = [] {
        std::vector<QString> t(size_t(Rows) * kCols);
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < kCols; ++c) t[size_t(r) * kCols + size_t(c)] = makeText(c, r);
        return t;
    }();
    return texts[size_t(r) * kCols + size_t(c)];
}

const QString& text(int rows, int c, int r) {
    return rows == 100'000 ? textOf<100'000>(c, r) : textOf<1'000'000>(c, r);
}

// One grid per size and shape, kept until the benchmarks end (the grids are large); freed before
// the application object goes.
std::map<std::pair<int, int>, std::unique_ptr<TExStringGrid>> grids;

TExStringGrid& grid(int rows, int shape = -1) {
    auto& slot = grids[{rows, shape}];
    if (!slot) {
        slot = std::make_unique<TExStringGrid>();
        TExStringGrid& g = *slot;
        g.SetColCount(kCols);
        g.SetFixedCols(0);
        g.SetRowCount(rows + 1);
        g.BeginUpdate();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kCols; ++c) g.SetCells(c, r + 1, text(rows, c, r));
        g.EndUpdate();
        g.InitSortXRef();
    }
    return *slot;
}

void sortOurs(benchmark::State& state, int col) {
    const int rows = int(state.range(0));
    TExStringGrid& g = grid(rows);
    for (auto _ : state) {
        g.Sort(col, sdAscending);
        state.PauseTiming();
        benchmark::DoNotOptimize(g.Cells(col, 1));
        g.QUnSort();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SortNumbers_Ours(benchmark::State& s) {
    sortOurs(s, kNumbers);
}
void BM_SortWords_Ours(benchmark::State& s) {
    sortOurs(s, kWords);
}
void BM_SortDates_Ours(benchmark::State& s) {
    sortOurs(s, kDates);
}

// ---- the peers ----

template <int Rows>
using Minimal = typename TablePeer<Rows, kCols, 0, 0, textOf<Rows>>::Model;

std::map<int, std::unique_ptr<QAbstractItemModel>> minimalModels;
std::map<int, std::unique_ptr<QStandardItemModel>> standardModels;

QAbstractItemModel& minimalModel(int rows) {
    auto& slot = minimalModels[rows];
    if (!slot) {
        if (rows == 100'000) {
            auto m = std::make_unique<Minimal<100'000>>();
            m->fill();
            slot = std::move(m);
        } else {
            auto m = std::make_unique<Minimal<1'000'000>>();
            m->fill();
            slot = std::move(m);
        }
    }
    return *slot;
}

QAbstractItemModel& standardModel(int rows) {
    auto& slot = standardModels[rows];
    if (!slot) {
        slot = std::make_unique<QStandardItemModel>(rows, kCols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kCols; ++c) slot->setItem(r, c, new QStandardItem(text(rows, c, r)));
    }
    return *slot;
}

void sortProxy(benchmark::State& state, QAbstractItemModel& model, int col) {
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    benchmark::DoNotOptimize(proxy.rowCount());
    for (auto _ : state) {
        proxy.sort(col, Qt::AscendingOrder);
        state.PauseTiming();
        benchmark::DoNotOptimize(proxy.index(0, col).data());
        proxy.sort(-1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * model.rowCount());
}

void BM_SortNumbers_ProxyMinimal(benchmark::State& s) {
    sortProxy(s, minimalModel(int(s.range(0))), kNumbers);
}
void BM_SortWords_ProxyMinimal(benchmark::State& s) {
    sortProxy(s, minimalModel(int(s.range(0))), kWords);
}
void BM_SortDates_ProxyMinimal(benchmark::State& s) {
    sortProxy(s, minimalModel(int(s.range(0))), kDates);
}
void BM_SortNumbers_ProxyStandard(benchmark::State& s) {
    sortProxy(s, standardModel(int(s.range(0))), kNumbers);
}
void BM_SortWords_ProxyStandard(benchmark::State& s) {
    sortProxy(s, standardModel(int(s.range(0))), kWords);
}
void BM_SortDates_ProxyStandard(benchmark::State& s) {
    sortProxy(s, standardModel(int(s.range(0))), kDates);
}

// The floor: the keys read beforehand (numbers and dates as values, words as texts), then a stable
// sort of the row indexes on them.
void sortFloor(benchmark::State& state, int col) {
    const int rows = int(state.range(0));
    std::vector<double> values(static_cast<size_t>(rows));
    std::vector<QString> words(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const QString& t = text(rows, col, r);
        if (col == kNumbers) values[size_t(r)] = t.toDouble();
        if (col == kDates) ParseLocaleDateTime(t, values[size_t(r)]);
        if (col == kWords) words[size_t(r)] = t;
    }
    std::vector<int> idx(static_cast<size_t>(rows));
    for (auto _ : state) {
        std::iota(idx.begin(), idx.end(), 0);
        if (col == kWords)
            std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return words[size_t(a)] < words[size_t(b)]; });
        else
            std::stable_sort(idx.begin(), idx.end(),
                             [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
        benchmark::DoNotOptimize(idx.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SortNumbers_Floor(benchmark::State& s) {
    sortFloor(s, kNumbers);
}
void BM_SortWords_Floor(benchmark::State& s) {
    sortFloor(s, kWords);
}
void BM_SortDates_Floor(benchmark::State& s) {
    sortFloor(s, kDates);
}

// ---- shapes of a numbers column ----

enum Shape { kRandom, kSorted, kReversed, kAllEqual, kOrganPipe, kPivotKiller };

std::vector<int> shapeValues(int n, int shape) {
    std::vector<int> v(static_cast<size_t>(n));
    switch (shape) {
        case kRandom:
            for (int i = 0; i < n; ++i) v[size_t(i)] = int(mix(uint32_t(i) + 7u) % 10'000'000);
            break;
        case kSorted:
            std::iota(v.begin(), v.end(), 0);
            break;
        case kReversed:
            for (int i = 0; i < n; ++i) v[size_t(i)] = n - i;
            break;
        case kAllEqual:
            std::fill(v.begin(), v.end(), 42);
            break;
        case kOrganPipe:
            for (int i = 0; i < n; ++i) v[size_t(i)] = i < n / 2 ? i : n - 1 - i;
            break;
        case kPivotKiller: {
            // The value each place gets as it is first taken as a pivot, smallest first; taking it
            // swaps it with its range's first place, which the next range leaves behind.
            std::vector<int> at(static_cast<size_t>(n));
            std::iota(at.begin(), at.end(), 0);
            for (int lo = 0, next = 0; lo < n; ++lo) {
                const int mid = lo + (n - 1 - lo) / 2;
                v[size_t(at[size_t(mid)])] = next++;
                std::swap(at[size_t(lo)], at[size_t(mid)]);
            }
            break;
        }
    }
    return v;
}

void BM_SortShape_Ours(benchmark::State& state) {
    const int rows = int(state.range(0)), shape = int(state.range(1));
    TExStringGrid& g = grid(rows, shape);
    if (g.Cells(4, 0).isEmpty()) {
        const std::vector<int> v = shapeValues(rows, shape);
        g.BeginUpdate();
        for (int r = 0; r < rows; ++r) g.SetCells(0, r + 1, QString::number(v[size_t(r)]));
        g.EndUpdate();
        g.SetCells(4, 0, QStringLiteral("shaped"));
    }
    g.SortSettings().SetFull(false);
    for (auto _ : state) {
        g.Sort(kNumbers, sdAscending);
        state.PauseTiming();
        benchmark::DoNotOptimize(g.Cells(0, 1));
        g.QUnSort();
        state.ResumeTiming();
    }
    state.counters["depth"] = g.SortDepth();
    state.SetItemsProcessed(state.iterations() * rows);
}

// ---- unsort, indexed sort ----

void BM_UnSort_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    TExStringGrid& g = grid(rows);
    for (auto _ : state) {
        state.PauseTiming();
        g.Sort(kWords, sdAscending);
        state.ResumeTiming();
        g.QUnSort();
    }
    benchmark::DoNotOptimize(g.Cells(0, 1));
    state.SetItemsProcessed(state.iterations() * rows);
}

// Dates up, then numbers down.
void BM_SortIndexedTwoColumns_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    TExStringGrid& g = grid(rows);
    g.SortIndexes().LoadFromString(QStringLiteral("u2;d0"));
    for (auto _ : state) {
        g.QSortIndexed();
        state.PauseTiming();
        benchmark::DoNotOptimize(g.Cells(0, 1));
        g.QUnSort();
        state.ResumeTiming();
    }
    g.SortIndexes().Clear();
    state.SetItemsProcessed(state.iterations() * rows);
}

#define SIZES ->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SortNumbers_Ours) SIZES;
BENCHMARK(BM_SortNumbers_ProxyMinimal) SIZES;
BENCHMARK(BM_SortNumbers_ProxyStandard) SIZES;
BENCHMARK(BM_SortNumbers_Floor) SIZES;
BENCHMARK(BM_SortWords_Ours) SIZES;
BENCHMARK(BM_SortWords_ProxyMinimal) SIZES;
BENCHMARK(BM_SortWords_ProxyStandard) SIZES;
BENCHMARK(BM_SortWords_Floor) SIZES;
BENCHMARK(BM_SortDates_Ours) SIZES;
BENCHMARK(BM_SortDates_ProxyMinimal) SIZES;
BENCHMARK(BM_SortDates_ProxyStandard) SIZES;
BENCHMARK(BM_SortDates_Floor) SIZES;
BENCHMARK(BM_SortShape_Ours)
    ->ArgsProduct({{1'000'000}, {kRandom, kSorted, kReversed, kAllEqual, kOrganPipe, kPivotKiller}})
    ->ArgNames({"rows", "shape"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnSort_Ours) SIZES;
BENCHMARK(BM_SortIndexedTwoColumns_Ours) SIZES;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The dates column is read with "/" between day, month and year whatever the machine's locale.
    plat::FormatSettings fs;
    fs.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    plat::setFormatSettingsOverride(fs);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    grids.clear();
    minimalModels.clear();
    standardModels.clear();
    return 0;
}
