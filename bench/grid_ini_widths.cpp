// Saving and loading the column widths of a wide grid in an INI file (one key per column): 1,000
// and 8,000 columns. Each key is found through its section's index, so the time per column should
// stay about the same at both counts.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_SaveAndLoadWidths(benchmark::State& state) {
    QTemporaryDir dir;
    TExStringGrid g;
    g.SetColCount(int(state.range(0)));
    for (int c = 0; c < g.ColCount(); ++c) g.SetColWidths(c, 20 + c % 50);
    g.ColumnSize().SetSave(true);
    g.ColumnSize().SetLocation(clIniFile);
    g.ColumnSize().SetKey(dir.filePath("grid.ini"));
    g.ColumnSize().SetSection("Table");
    for (auto _ : state) {
        g.SaveColSizes();
        g.LoadColSizes();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_SaveAndLoadWidths)->Arg(1'000)->Arg(8'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
