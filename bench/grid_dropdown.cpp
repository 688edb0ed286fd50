// Opening the grid drop-down with 1,000, 10,000 and 100,000 items of 3 columns sorted by a column
// (the pop-up refilled from the items, sorted and painted once), beside a QTableWidget filled with
// the same texts, sorted with sortItems and painted once, in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <QWidget>

#include "grid/ExCustomGridDropDown.h"

namespace {

constexpr int kCols = 3;

// The rows in a shuffled order, the same for both sides.
std::vector<int> order(int Rows) {
    std::vector<int> r(static_cast<size_t>(Rows));
    uint32_t x = 12345;
    for (int i = 0; i < Rows; ++i) r[size_t(i)] = i;
    for (int i = Rows - 1; i > 0; --i) {
        x = x * 1664525u + 1013904223u;
        std::swap(r[size_t(i)], r[size_t(x % uint32_t(i + 1))]);
    }
    return r;
}

QString text(int r, int c) {
    return QStringLiteral("Item %1 col %2").arg(r, 6, 10, QChar(u'0')).arg(c);
}

void BM_GridDropDownOpenSorted(benchmark::State& state) {
    const int rows = int(state.range(0));
    QWidget window;
    window.resize(400, 100);
    auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    for (int c = 0; c < kCols; ++c) edit->Columns().Add().Width = 100;
    for (int r : order(rows)) {
        QStringList t;
        for (int c = 0; c < kCols; ++c) t << text(r, c);
        edit->Items().Add().SetText(t);
    }
    edit->Loaded();
    edit->Sorting = gsSingleColumn;
    edit->GetDropDownGrid()->SortSettings().SetColumn(1);
    window.show();
    for (auto _ : state) {
        edit->ShowDropDown();
        TExColGrid& g = *edit->GetDropDownGrid();
        if (!edit->DroppedDown() || g.RowCount() != rows + 1 || g.Cells(1, 1) != text(0, 1)) {
            state.SkipWithError("the pop-up did not open with its rows sorted");
            break;
        }
        QImage shot = edit->DropDownForm()->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
        edit->HideDropDown(false);
    }
    delete edit;
}

void BM_QTableWidgetSortedPeer(benchmark::State& state) {
    const int rows = int(state.range(0));
    const std::vector<int> shuffled = order(rows);
    QWidget window;
    window.resize(400, 100);
    window.show();
    for (auto _ : state) {
        QTableWidget table(rows, kCols, &window);
        table.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        table.resize(302, 185);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kCols; ++c) table.setItem(r, c, new QTableWidgetItem(text(shuffled[size_t(r)], c)));
        table.sortItems(1);
        if (table.item(0, 1)->text() != text(0, 1)) {
            state.SkipWithError("the table is not sorted");
            break;
        }
        table.show();
        QImage shot = table.grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
}

BENCHMARK(BM_GridDropDownOpenSorted)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableWidgetSortedPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
