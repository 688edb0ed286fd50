// The full string grid's keys and timer ticks at 1,000 and 1,000,000 rows x 8 columns, beside a
// QTableView over a table model holding the same texts (bench/TablePeer.h), in the same run:
// - 1,000 Down keys sent to each side one after another, no event loop between them;
// - the same keys, each followed by the event loop's turn that paints what it invalidated;
// - ours alone: 1,000 ticks of the grid timer with 40 blinking cells on screen.
// Both sides show a page of 40 rows and start every batch at the first row. Keys and ticks must
// cost what is visible, so each 1,000,000-row figure should stay close to its 1,000-row one.
#include "grid/ExGrid.h"
#include "platform/Timer.h"

#include "bench/ShownGridPeer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace shown_page;

constexpr int kKeys = 1000;

// One Down key: its press and its release, as the keyboard sends them.
void downKey(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void keys(benchmark::State& state, QWidget* target, const std::function<void()>& toFirstRow,
          const std::function<int()>& row, bool paint) {
    int moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        toFirstRow();
        QCoreApplication::processEvents();
        const int from = row();
        state.ResumeTiming();
        for (int i = 0; i < kKeys; ++i) {
            downKey(target);
            if (paint) QCoreApplication::processEvents();
        }
        state.PauseTiming();
        moved = row() - from;
        state.ResumeTiming();
    }
    state.counters["rows_moved"] = moved;
}

void BM_DownKeys_Ours(benchmark::State& state) {
    Ours& o = ours(int(state.range(0)));
    CountingGrid& g = *o.g;
    int paints = 0;
    g.OnPainted = [&](QObject*) { ++paints; };
    g.cells = 0;
    keys(state, g.viewport(), [&] { g.FocusCell(2, 1); }, [&] { return g.Row(); }, state.range(1) != 0);
    g.OnPainted = nullptr;
    state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
    state.counters["cells_per_paint"] = paints > 0 ? double(g.cells) / paints : 0.0;
}

void BM_DownKeys_QTableView(benchmark::State& state) {
    auto& v = static_cast<QTableView&>(peerView(int(state.range(0))));
    keys(state, &v, [&] {
        v.setCurrentIndex(v.model()->index(0, 2));
        v.scrollToTop();
    }, [&] { return v.currentIndex().row(); }, state.range(1) != 0);
}

// Arguments: rows, and whether the event loop paints after every key.
BENCHMARK(BM_DownKeys_Ours)->ArgsProduct({{1'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownKeys_QTableView)->ArgsProduct({{1'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);

// One whole page painted, for scale: what a key costs when it repaints everything.
void BM_PagePaint_Ours(benchmark::State& state) {
    TExStringGrid& g = *ours(int(state.range(0))).g;
    for (auto _ : state) g.viewport()->repaint();
}
void BM_PagePaint_QTableView(benchmark::State& state) {
    QAbstractItemView& v = peerView(int(state.range(0)));
    for (auto _ : state) v.viewport()->repaint();
}
BENCHMARK(BM_PagePaint_Ours)->Arg(1'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PagePaint_QTableView)->Arg(1'000)->Unit(benchmark::kMicrosecond);

// 1,000 ticks of the grid timer with 40 blinking cells in the page at the middle of the grid.
void BM_BlinkTicks_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    Ours& o = ours(rows);
    TExStringGrid& g = *o.g;
    const int top = rows / 2;
    g.SetTopRow(top);
    std::vector<QString> kept;
    for (int r = top; r < top + kPageRows; ++r) {
        kept.push_back(g.Cells(3, r));
        g.SetCells(3, r, QStringLiteral("<BLINK>%1</BLINK>").arg(r));
    }
    g.SetEnableBlink(true);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < kKeys; ++i) g.GridTimerObject()->Fire();
        QCoreApplication::processEvents();
    }
    g.SetEnableBlink(false);
    for (int r = top; r < top + kPageRows; ++r) g.SetCells(3, r, kept[size_t(r - top)]);
    state.counters["ticks"] = double(g.TimerTicks());
}
BENCHMARK(BM_BlinkTicks_Ours)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Timers tick only when the benchmark fires them.
    plat::TTimer::SetManual(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
