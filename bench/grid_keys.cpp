// The full string grid's keys and timer ticks at 1,000 and 1,000,000 rows x 8 columns, beside a
// QTableView over a table model holding the same texts (bench/TablePeer.h), in the same run:
// - 1,000 Down keys sent to each side one after another, no event loop between them;
// - the same keys, each followed by the event loop's turn that paints what it invalidated;
// - ours alone: 1,000 ticks of the grid timer with 40 blinking cells on screen;
// - a Shift key-up over 10,000 and 100,000 disjunctly selected cells, beside a plain vector and
//   hash set doing the same update.
// Both sides show a page of 40 rows and start every batch at the first row. Keys and ticks must
// cost what is visible, so each 1,000,000-row figure should stay close to its 1,000-row one.
#include "grid/ExGrid.h"
#include "platform/Timer.h"

#include "bench/ShownGridPeer.h"

#include "bench/support/BenchMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <map>
#include <unordered_set>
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

// A Shift key-up over a range of n disjunctly selected cells (100 columns x n/100 rows): the list
// drops the range's pairs and takes its cells again. Beside it the same update on a plain vector
// of pairs with a hash set, the least such a step can cost. Both should grow with n, not n * n.
void BM_ShiftKeyUpDisjunct_Ours(benchmark::State& state) {
    const int n = int(state.range(0)), rows = n / 100;
    QWidget form;
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 600, 400);
    g->SetColCount(101);
    g->SetRowCount(rows + 2);
    g->MouseActions().SetDisjunctCellSelect(true);
    plat::TGridOptions o = g->Options();
    o.include(plat::goRangeSelect);
    g->SetOptions(o);
    g->SetSelection({1, 1, 100, rows});
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(g, &release);
    for (auto _ : state) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
        QCoreApplication::sendEvent(g, &up);
    }
    state.counters["listed"] = g->SelectedCellsCount();
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ShiftKeyUpDisjunct_Ours)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ShiftKeyUpDisjunct_PlainPeer(benchmark::State& state) {
    const int n = int(state.range(0)), rows = n / 100;
    std::vector<std::pair<int, int>> list;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= 100; ++c)
            if (c != 1 || r != 1) list.emplace_back(c, r);
    const auto key = [](int c, int r) { return (uint64_t(uint32_t(c)) << 32) | uint32_t(r); };
    for (auto _ : state) {
        std::unordered_set<uint64_t> listed;
        listed.reserve(list.size());
        for (const auto& p : list) listed.insert(key(p.first, p.second));
        std::vector<std::pair<int, int>> kept;
        kept.reserve(list.size());
        for (const auto& p : list)
            if (p.first >= 1 && p.first <= 100 && p.second >= 1 && p.second <= rows)
                listed.erase(key(p.first, p.second));
            else
                kept.push_back(p);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 100; ++c)
                if ((c != 1 || r != 1) && listed.insert(key(c, r)).second) kept.emplace_back(c, r);
        list.swap(kept);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["listed"] = double(list.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ShiftKeyUpDisjunct_PlainPeer)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    // Timers tick only when the benchmark fires them.
    plat::TTimer::SetManual(true);
    return bench::runBenchmarks(argc, argv);
}
