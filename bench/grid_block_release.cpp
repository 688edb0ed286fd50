// A Shift click that spans a block of the string grid while the disjunct cell list is on: the
// release lists every cell of the block once. Blocks of 1,000 and 10,000 cells: a release that
// costs what the block holds grows tenfold between them.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::ShiftModifier);
    QApplication::sendEvent(w, &e);
}

void BM_ShiftClickBlock(benchmark::State& state) {
    const int cols = int(state.range(0)), rows = int(state.range(1));
    auto g = std::make_unique<TExStringGrid>();
    g->resize(1200, 900);
    g->SetDefaultColWidth(10);
    g->SetDefaultRowHeight(7);
    g->SetColCount(cols + 2);
    g->SetRowCount(rows + 2);
    g->MouseActions().SetDisjunctCellSelect(true);
    plat::TGridOptions o = g->Options();
    o.include(plat::goRangeSelect);
    g->SetOptions(o);
    g->show();
    QApplication::processEvents();
    const QPoint corner = g->CellRect(cols, rows).toQRect().center();
    if (corner.x() <= 0 || corner.y() <= 0) {
        state.SkipWithError("the block's corner is not on the screen");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        g->ClearSelectedCells();
        g->FocusCell(1, 1);
        state.ResumeTiming();
        sendMouse(g->viewport(), QEvent::MouseButtonPress, corner);
        sendMouse(g->viewport(), QEvent::MouseButtonRelease, corner);
    }
    state.counters["listed"] = double(g->SelectedCellsCount());
}

}  // namespace

BENCHMARK(BM_ShiftClickBlock)->Args({20, 50})->Args({100, 100})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
