// Opening the grid drop-down with 1,000, 10,000 and 100,000 items of 3 columns sorted by a column
// (the pop-up refilled from the items, sorted and painted once), beside a QTableWidget filled with
// the same texts, sorted with sortItems and painted once, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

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

// The opening's two largest parts on their own, on the same pop-up grid: the refill from the items
// (into rows the last sort left shuffled) and the grid's sort by the column. Beside them std::sort
// of the column's texts: what any comparison sort of these strings costs as they outgrow the caches.
struct OpenedDropDown {
    QWidget window;
    TCustomExGridDropDown* edit;
    explicit OpenedDropDown(int Rows) {
        edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        for (int c = 0; c < kCols; ++c) edit->Columns().Add().Width = 100;
        for (int r : order(Rows)) {
            QStringList t;
            for (int c = 0; c < kCols; ++c) t << text(r, c);
            edit->Items().Add().SetText(t);
        }
        edit->Loaded();
        edit->Sorting = gsSingleColumn;
        edit->GetDropDownGrid()->SortSettings().SetColumn(1);
        window.show();
        edit->ShowDropDown();
        edit->HideDropDown(false);
    }
    ~OpenedDropDown() { delete edit; }
};

void BM_GridDropDownRefillAlone(benchmark::State& state) {
    OpenedDropDown d(int(state.range(0)));
    TExColGrid& g = *d.edit->GetDropDownGrid();
    for (auto _ : state) {
        // As at every opening after the first: the rows stand as the last sort left them.
        state.PauseTiming();
        g.QSort();
        state.ResumeTiming();
        g.UpdateCells();
        if (g.Cells(1, 1) != d.edit->Items().Items(0).Entry(1)) {
            state.SkipWithError("the rows do not hold the items in their order");
            break;
        }
    }
}

void BM_GridDropDownSortAlone(benchmark::State& state) {
    OpenedDropDown d(int(state.range(0)));
    TExColGrid& g = *d.edit->GetDropDownGrid();
    for (auto _ : state) {
        state.PauseTiming();
        g.UpdateCells();
        state.ResumeTiming();
        g.QSort();
        if (g.Cells(1, 1) != text(0, 1)) {
            state.SkipWithError("the grid is not sorted");
            break;
        }
    }
}

void BM_StdSortTextsFloor(benchmark::State& state) {
    const int rows = int(state.range(0));
    std::vector<QString> texts;
    for (int r : order(rows)) texts.push_back(text(r, 1));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> v = texts;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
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
BENCHMARK(BM_GridDropDownRefillAlone)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridDropDownSortAlone)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortTextsFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTableWidgetSortedPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
