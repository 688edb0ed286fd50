// Filling an item selector item by item with mini-HTML captions (each added item lays the list out
// again, as a program adding its entries one at a time gets it), beside a QListWidget filled item
// by item with the same captions, in the same run; at n and 10n items.
#include <benchmark/benchmark.h>

#include <QListWidget>
#include <QWidget>

#include "dropdowns/ExItemSelector.h"

namespace {

QString caption(int i) {
    return QStringLiteral("<b>Module</b> %1").arg(i);
}

void BM_ItemSelectorFillOneByOne(benchmark::State& state) {
    const int n = int(state.range(0));
    QWidget window;
    for (auto _ : state) {
        auto* box = new dropdowns::TExCustomItemSelector(&window);
        box->SetColumns(2);
        for (int i = 0; i < n; ++i) box->Items().Add().SetCaption(caption(i));
        if (box->Items().Count() != n || box->Items().Items(n - 1).Rect().Right <= 0) {
            state.SkipWithError("the list was not laid out");
            break;
        }
        delete box;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_QListWidgetPeer(benchmark::State& state) {
    const int n = int(state.range(0));
    QWidget window;
    for (auto _ : state) {
        auto* list = new QListWidget(&window);
        for (int i = 0; i < n; ++i) list->addItem(caption(i));
        benchmark::DoNotOptimize(list->count());
        delete list;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_ItemSelectorFillOneByOne)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QListWidgetPeer)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
