// Column statistics, auto-sizing, the footer's one-column recalculation and one wheel notch of the
// full string grid, each beside its peer in the same run:
// - ColumnDistinct and ColumnSum over 100,000 and 1,000,000 rows beside a QSet<QString> filled with
//   the same texts (the floor of counting distinct texts);
// - AutoSizeColumns over 100,000 rows x 10 columns beside QTableView::resizeColumnsToContents with
//   resizeContentsPrecision -1 (every row) over a QStandardItemModel of the same texts;
// - RecalcFooterColumn at 1,000,000 rows with 10 calculated footer columns beside CalcFooter (-1);
// - one wheel notch at 1,000 and at 1,000,000 rows.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kCols = 10;

// Column 1: names in mixed case, a tenth of the rows distinct; column 2: numbers; the others
// texts from a pool.
QString cellText(int c, int r) {
    static const std::vector<QString> pool = [] {
        std::vector<QString> v;
        for (int i = 0; i < 1024; ++i) v.push_back(QStringLiteral("value %1").arg(i));
        return v;
    }();
    if (c == 1) return (r % 2 ? QStringLiteral("Name%1") : QStringLiteral("nAME%1")).arg(r % 100'000 / 10 * 10 + r % 7);
    if (c == 2) return QString::number(r % 1000) + QStringLiteral(".25");
    return pool[size_t(r * kCols + c) % pool.size()];
}

const std::vector<QString>& column1(int rows) {
    static std::map<int, std::vector<QString>> all;
    auto& v = all[rows];
    if (v.empty()) {
        v.reserve(size_t(rows));
        for (int r = 1; r < rows; ++r) v.push_back(cellText(1, r));
    }
    return v;
}

// The benchmarks' grids, made once a size and freed before the application goes.
std::map<int, std::unique_ptr<TExStringGrid>> grids, footerGrids;

TExStringGrid& grid(int rows) {
    auto& all = grids;
    auto& g = all[rows];
    if (!g) {
        g = std::make_unique<TExStringGrid>();
        g->setAttribute(Qt::WA_DontShowOnScreen);
        g->SetColCount(kCols);
        g->resize(1000, 600);
        g->SetRowCount(rows);
        g->BeginUpdate();
        for (int r = 1; r < rows; ++r)
            for (int c = 1; c < kCols; ++c) g->SetCells(c, r, cellText(c, r));
        g->EndUpdate();
        g->show();
        QCoreApplication::processEvents();
    }
    return *g;
}

void BM_ColumnDistinct_Ours(benchmark::State& s) {
    TExStringGrid& g = grid(int(s.range(0)));
    int n = 0;
    for (auto _ : s) benchmark::DoNotOptimize(n = g.ColumnDistinct(1, -1, -1));
    s.counters["distinct"] = n;
}

void BM_ColumnDistinct_QSetFloor(benchmark::State& s) {
    const std::vector<QString>& texts = column1(int(s.range(0)));
    int n = 0;
    for (auto _ : s) {
        QSet<QString> set;
        set.reserve(1 << 16);
        for (const QString& t : texts) set.insert(t);
        benchmark::DoNotOptimize(n = int(set.size()));
    }
    s.counters["distinct"] = n;
}

void BM_ColumnSum_Ours(benchmark::State& s) {
    TExStringGrid& g = grid(int(s.range(0)));
    for (auto _ : s) benchmark::DoNotOptimize(g.ColumnSum(2, -1, -1));
}

void BM_AutoSizeColumns_Ours(benchmark::State& s) {
    TExStringGrid& g = grid(int(s.range(0)));
    for (auto _ : s) {
        s.PauseTiming();
        for (int c = 0; c < kCols; ++c) g.SetColWidths(c, 64);
        s.ResumeTiming();
        g.AutoSizeColumns(false, 4);
    }
}

void BM_AutoSizeColumns_QTableView(benchmark::State& s) {
    const int rows = int(s.range(0));
    QStandardItemModel m(rows, kCols);
    for (int r = 1; r < rows; ++r)
        for (int c = 1; c < kCols; ++c) m.setItem(r, c, new QStandardItem(cellText(c, r)));
    QTableView v;
    v.setAttribute(Qt::WA_DontShowOnScreen);
    v.resize(1000, 600);
    v.setModel(&m);
    v.horizontalHeader()->setResizeContentsPrecision(-1);
    v.show();
    QCoreApplication::processEvents();
    for (auto _ : s) {
        s.PauseTiming();
        for (int c = 0; c < kCols; ++c) v.setColumnWidth(c, 64);
        s.ResumeTiming();
        v.resizeColumnsToContents();
    }
}

// Ten columns of numbers of one shape, each summed in the footer row.
TExStringGrid& footerGrid(int rows) {
    auto& all = footerGrids;
    auto& g = all[rows];
    if (!g) {
        g = std::make_unique<TExStringGrid>();
        g->SetColCount(kCols);
        g->SetFixedCols(0);
        g->SetRowCount(rows);
        g->BeginUpdate();
        for (int r = 1; r < rows - 1; ++r)
            for (int c = 0; c < kCols; ++c) g->SetCells(c, r, QString::number((r * 7 + c) % 1000) + QStringLiteral(".5"));
        g->EndUpdate();
        g->FloatingFooter().SetVisible(true);
        g->FloatingFooter().SetEnableCalculation(false);
        for (int c = 0; c < kCols; ++c) g->FloatingFooter().SetColumnCalc(c, acSUM);
        g->FloatingFooter().SetEnableCalculation(true);
    }
    return *g;
}

void BM_RecalcFooterColumn_Ours(benchmark::State& s) {
    TExStringGrid& g = footerGrid(int(s.range(0)));
    for (auto _ : s) g.RecalcFooterColumn(2);
}

void BM_CalcFooterAll_Ours(benchmark::State& s) {
    TExStringGrid& g = footerGrid(int(s.range(0)));
    for (auto _ : s) g.CalcFooter(-1);
}

void BM_WheelNotch_Ours(benchmark::State& s) {
    TExStringGrid& g = grid(int(s.range(0)));
    g.SetRow(g.RowCount() / 2);
    bool down = true;
    const QPointF at(50, 50);
    int64_t moved = 0;
    for (auto _ : s) {
        const int before = g.Row();
        QWheelEvent e(at, g.viewport()->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.viewport(), &e);
        moved += std::abs(g.Row() - before);
        down = !down;
    }
    // Rows the notches moved the current row, on average: the system's wheel lines.
    s.counters["rows"] = benchmark::Counter(double(moved), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ColumnDistinct_Ours)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnDistinct_QSetFloor)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnSum_Ours)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoSizeColumns_Ours)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AutoSizeColumns_QTableView)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecalcFooterColumn_Ours)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcFooterAll_Ours)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WheelNotch_Ours)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    grids.clear();
    footerGrids.clear();
    return 0;
}
