// Finding every cell that holds a text (FindFirst, then FindNext until nothing) over grids of
// 100,000 and 1,000,000 cells with 0 %, 1 % and 50 % of them matching, and Replace of 100,000
// matches; beside QAbstractItemModel::match (contains, all hits, column by column) over a
// QStandardItemModel of the same texts, and a QString::contains loop over the texts as the floor,
// all case-insensitive, in the same run. Also the search over a grid with 10,000 hidden rows
// (fnIncludeHiddenRows) beside the same grid with none hidden.
#include "grid/ExGrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kCols = 10;

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Short codes; a cell matches when its hash falls under the percentage, and then holds "Needle"
// inside its code.
QString makeText(int c, int r, int Percent) {
    const uint32_t h = mix(uint32_t(r) * 131u + uint32_t(c) + 7u);
    const QString code = QStringLiteral("it%1x%2").arg(h % 100000).arg(c);
    return int(h % 100) < Percent ? code + QStringLiteral("Needle") + QString::number(r % 10) : code;
}

struct Texts {
    std::vector<QString> cells;  // row-major, kCols a row
};

const Texts& texts(int Cells, int Percent) {
    static std::map<std::pair<int, int>, Texts> cache;
    Texts& t = cache[{Cells, Percent}];
    if (t.cells.empty()) {
        const int rows = Cells / kCols;
        t.cells.reserve(size_t(Cells));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kCols; ++c) t.cells.push_back(makeText(c, r, Percent));
    }
    return t;
}

// One fixed row and column around the normal cells, as the grid's tables have them.
std::unique_ptr<TExStringGrid> makeGrid(int Cells, int Percent) {
    const Texts& t = texts(Cells, Percent);
    auto g = std::make_unique<TExStringGrid>();
    const int rows = Cells / kCols;
    g->BeginUpdate();
    g->SetColCount(kCols + 1);
    g->SetRowCount(rows + 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kCols; ++c) g->SetCells(c + 1, r + 1, t.cells[size_t(r) * kCols + size_t(c)]);
    g->EndUpdate();
    return g;
}

const QString kNeedle = QStringLiteral("needle");

int findAll(TExStringGrid& g, TFindParams Params) {
    int hits = 0;
    for (QPoint p = g.FindFirst(kNeedle, Params); p.x() >= 0; p = g.FindNext()) ++hits;
    return hits;
}

void BM_FindAll_Ours(benchmark::State& state) {
    const int cells = int(state.range(0)), percent = int(state.range(1));
    auto g = makeGrid(cells, percent);
    int hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits = findAll(*g, {}));
    state.counters["hits"] = hits;
    state.SetItemsProcessed(int64_t(state.iterations()) * cells);
}

void BM_FindAll_ModelMatch(benchmark::State& state) {
    const int cells = int(state.range(0)), percent = int(state.range(1));
    const Texts& t = texts(cells, percent);
    const int rows = cells / kCols;
    QStandardItemModel model(rows, kCols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kCols; ++c) model.setItem(r, c, new QStandardItem(t.cells[size_t(r) * kCols + size_t(c)]));
    qsizetype hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int c = 0; c < kCols; ++c)
            hits += model.match(model.index(0, c), Qt::DisplayRole, kNeedle, -1, Qt::MatchContains).size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * cells);
}

void BM_FindAll_ContainsFloor(benchmark::State& state) {
    const int cells = int(state.range(0)), percent = int(state.range(1));
    const Texts& t = texts(cells, percent);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString& s : t.cells) hits += s.contains(kNeedle, Qt::CaseInsensitive) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(int64_t(state.iterations()) * cells);
}

// 1,000,000 cells at 10 % matching: 100,000 cells changed a pass; each pass starts from the same
// texts (rebuilt outside the timing).
void BM_Replace_Ours(benchmark::State& state) {
    constexpr int kCells = 1'000'000, kPercent = 10;
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto g = makeGrid(kCells, kPercent);
        state.ResumeTiming();
        benchmark::DoNotOptimize(changed = g->Replace(kNeedle, QStringLiteral("pin"), {}));
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.counters["changed"] = changed;
}

// 100,000 rows x 10: every tenth row hidden (10,000), searched with fnIncludeHiddenRows, beside the
// same grid with nothing hidden searched with the same flag.
void BM_FindAll_HiddenRows(benchmark::State& state) {
    const bool hide = state.range(0) != 0;
    auto g = makeGrid(1'000'000, 1);
    if (hide) {
        std::vector<int> rows;
        for (int r = 1; r < g->RowCount(); r += 10) rows.push_back(r);
        g->HideRowList(rows);
    }
    int hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits = findAll(*g, {fnIncludeHiddenRows}));
    state.counters["hits"] = hits;
    state.counters["hidden"] = g->NumHiddenRows();
}

#define FIND_SIZES                                                                       \
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1, 50}})->ArgNames({"cells", "percent"})    \
        ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FindAll_Ours) FIND_SIZES;
BENCHMARK(BM_FindAll_ModelMatch) FIND_SIZES;
BENCHMARK(BM_FindAll_ContainsFloor) FIND_SIZES;
BENCHMARK(BM_Replace_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAll_HiddenRows)->Arg(0)->Arg(1)->ArgNames({"hidden"})->Unit(benchmark::kMillisecond);

}  // namespace
