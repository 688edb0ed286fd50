// A cell's list of images written after the rows moved under it: one image added to the list of
// every row of a grid of 1,600 and of 16,000 rows, each list in column 2 of its row; after a sort
// that turned the rows around, and with every second row hidden (their lists written). Beside the
// floor: the same writes with the rows where the lists were made. A change that finds its cell
// without a walk over the grid stays near the floor at both sizes and grows tenfold between them.
#include "grid/ExGrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

struct ListGrid {
    plat::TImageList images;
    std::unique_ptr<TExStringGrid> g = std::make_unique<TExStringGrid>();
    std::vector<TIntList*> lists;
    explicit ListGrid(int rows) {
        g->setAttribute(Qt::WA_DontShowOnScreen);
        g->resize(600, 400);
        g->SetGridImages(&images);
        g->SetColCount(4);
        g->SetRowCount(rows + 1);
        g->BeginUpdate();
        for (int r = 1; r <= rows; ++r) {
            g->SetCells(1, r, QStringLiteral("%1").arg(r, 6, 10, QChar(u'0')));
            g->AddMultiImage(2, r, 1, haLeft, vaTop);
            lists.push_back(g->GetCellImages(2, r));
        }
        g->EndUpdate();
        g->show();
        QCoreApplication::processEvents();
    }
    ~ListGrid() {
        g.reset();  // before the image list
    }
    void writeAll() {
        for (TIntList* l : lists) l->Add(0);
    }
};

void BM_WriteListsAfterASort_Ours(benchmark::State& state) {
    ListGrid s(int(state.range(0)));
    bool down = true;
    for (auto _ : state) {
        state.PauseTiming();
        s.g->Sort(1, down ? sdDescending : sdAscending);
        down = !down;
        state.ResumeTiming();
        s.writeAll();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteListsAfterASort_Ours)->Arg(1'600)->Arg(16'000)->Unit(benchmark::kMillisecond);

void BM_WriteListsOfHiddenRows_Ours(benchmark::State& state) {
    ListGrid s(int(state.range(0)));
    std::vector<int> odd;
    for (int r = 1; r < s.g->RowCount(); r += 2) odd.push_back(r);
    for (auto _ : state) {
        state.PauseTiming();
        s.g->HideRowList(odd);
        state.ResumeTiming();
        s.writeAll();
        state.PauseTiming();
        s.g->UnHideRowList();
        s.g->SetFilterLevel(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteListsOfHiddenRows_Ours)->Arg(1'600)->Arg(16'000)->Unit(benchmark::kMillisecond);

void BM_WriteListsInPlace_Floor(benchmark::State& state) {
    ListGrid s(int(state.range(0)));
    for (auto _ : state) s.writeAll();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteListsInPlace_Floor)->Arg(1'600)->Arg(16'000)->Unit(benchmark::kMillisecond);

}  // namespace
