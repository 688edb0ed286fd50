// Mouse clicks on the full string grid at 1,000,000 rows x 8 columns, beside a QTableView over a
// table model holding the same texts (bench/TablePeer.h), in the same run:
// - 1,000 press-release pairs on two cells of the page near row 10, and on two near row 999,990;
//   a click must cost what is visible, so the two figures should stay close;
// - the same without the event loop between the clicks, and with the loop's turn after each click
//   that paints what it invalidated;
// - 1,000 pointer moves with no button held at 1,000 and at 1,000,000 rows, with Hovering and
//   HintShowCells on (the peer with mouse tracking): a move tests only the cell under the pointer,
//   so the two row counts should stay within 15 % of each other.
// Each click moves the current cell, so every one of them selects.
#include "grid/ExGrid.h"
#include "platform/Timer.h"

#include "bench/ShownGridPeer.h"

#include "bench/support/BenchMain.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace shown_page;

constexpr int kClicks = 1000;

// One left click: its press and its release at the point, as the mouse sends them.
void click(QWidget* target, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void clicks(benchmark::State& state, QWidget* target, QPoint a, QPoint b, const std::function<int()>& row,
            bool paint) {
    int rowsSeen = 0;
    for (auto _ : state) {
        for (int i = 0; i < kClicks; ++i) {
            click(target, i % 2 ? b : a);
            if (paint) QCoreApplication::processEvents();
        }
        state.PauseTiming();
        rowsSeen = row();
        state.ResumeTiming();
    }
    state.counters["last_row"] = rowsSeen;
}

constexpr int kRows = 1'000'000;

// Arguments: the first row of the page (near the top or near the end), and whether the event loop
// paints after every click.
void BM_Clicks_Ours(benchmark::State& state) {
    CountingGrid& g = *ours(kRows).g;
    const int top = int(state.range(0));
    g.SetTopRow(top);
    g.FocusCell(1, top);
    QCoreApplication::processEvents();
    const QPoint a = g.CellRect(2, top + 2).toQRect().center(), b = g.CellRect(5, top + 4).toQRect().center();
    int paints = 0;
    g.OnPainted = [&](QObject*) { ++paints; };
    g.cells = 0;
    clicks(state, g.viewport(), a, b, [&] { return g.Row(); }, state.range(1) != 0);
    g.OnPainted = nullptr;
    state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
    state.counters["cells_per_paint"] = paints > 0 ? double(g.cells) / paints : 0.0;
}

void BM_Clicks_QTableView(benchmark::State& state) {
    auto& v = static_cast<QTableView&>(peerView(kRows));
    const int top = int(state.range(0)) - 1;  // the peer has no header row among its rows
    v.scrollTo(v.model()->index(top, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const QRect ra = v.visualRect(v.model()->index(top + 2, 2)), rb = v.visualRect(v.model()->index(top + 4, 5));
    clicks(state, v.viewport(), ra.center(), rb.center(), [&] { return v.currentIndex().row() + 1; },
           state.range(1) != 0);
}

BENCHMARK(BM_Clicks_Ours)->ArgsProduct({{8, 999'970}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clicks_QTableView)->ArgsProduct({{8, 999'970}, {0, 1}})->Unit(benchmark::kMillisecond);

// 1,000 pointer moves over the page with no button held, across eight cells in turn so that each
// move enters another cell; ours with Hovering and HintShowCells on, the peer with mouse tracking.
constexpr int kMoves = 1000;

void moves(benchmark::State& state, QWidget* target, const std::vector<QPoint>& points, bool paint) {
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            const QPoint at = points[size_t(i) % points.size()];
            QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
            if (paint) QCoreApplication::processEvents();
        }
    }
}

// Arguments: the row count (1,000 or 1,000,000) and whether the event loop paints after every move.
void BM_Moves_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    CountingGrid& g = *ours(rows).g;
    const int top = rows - kPageRows - 5;
    g.SetTopRow(top);
    g.SetHovering(true);
    g.SetHintShowCells(true);
    QCoreApplication::processEvents();
    std::vector<QPoint> points;
    for (int i = 0; i < 8; ++i) points.push_back(g.CellRect(i % kCols, top + 3 + i * 4).toQRect().center());
    moves(state, g.viewport(), points, state.range(1) != 0);
    g.SetHovering(false);
    g.SetHintShowCells(false);
}

void BM_Moves_QTableView(benchmark::State& state) {
    const int rows = int(state.range(0));
    auto& v = static_cast<QTableView&>(peerView(rows));
    v.setMouseTracking(true);
    const int top = rows - kPageRows - 6;
    v.scrollTo(v.model()->index(top, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    std::vector<QPoint> points;
    for (int i = 0; i < 8; ++i) points.push_back(v.visualRect(v.model()->index(top + 3 + i * 4, i % kCols)).center());
    moves(state, v.viewport(), points, state.range(1) != 0);
}

BENCHMARK(BM_Moves_Ours)->ArgsProduct({{1'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Moves_QTableView)->ArgsProduct({{1'000, 1'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    // Timers tick only when the benchmark fires them.
    plat::TTimer::SetManual(true);
    return bench::runBenchmarks(argc, argv);
}
