// The lazy string tree over one chain of nested, expanded nodes (each node the only child of the
// one before): every row sits one level deeper than the row above it. Walking the rows forward and
// backward, painting the viewport at the bottom of the chain, and collapsing and expanding the whole
// chain should grow with the rows walked or the nodes toggled (and the depth once), not with
// rows x depth. The collapse and expand are measured beside their peer: the same number of nodes in
// a tree two levels deep.
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QThread>
#include <memory>

#include "treeview/LazyTrees.h"

namespace {

constexpr int kViewW = 600, kViewH = 400;

std::unique_ptr<TLazyStringTree> Chain(int depth) {
    auto t = std::make_unique<TLazyStringTree>();
    // Shown first, as a window is: the position cache is built for a shown tree.
    t->resize(kViewW, kViewH);
    t->show();
    QApplication::processEvents();
    t->BeginUpdate();
    PLazyNode n = nullptr;
    for (int i = 0; i < depth; ++i) n = t->AddChild(n);
    t->EndUpdate();
    t->FullExpand();
    return t;
}

void BM_DeepChainWalk(benchmark::State& state) {
    auto t = Chain(int(state.range(0)));
    for (auto _ : state) {
        int64_t count = 0;
        for (PLazyNode n = t->GetFirstVisible(); n; n = t->GetNextVisible(n)) ++count;
        for (PLazyNode n = t->GetLastVisible(); n; n = t->GetPreviousVisible(n)) ++count;
        if (count != 2 * state.range(0)) state.SkipWithError("wrong row count");
    }
    state.counters["rows"] = double(2 * state.range(0));
}
BENCHMARK(BM_DeepChainWalk)->Arg(2000)->Arg(20000)->ArgName("depth")->Unit(benchmark::kMillisecond);

// Every node toggled twice an iteration: FullCollapse of the whole tree, then FullExpand.
void CollapseAndExpand(benchmark::State& state, TLazyStringTree& t, int64_t nodes) {
    for (auto _ : state) {
        t.FullCollapse();
        if (t.VisibleCount() != uint32_t(t.RootNode()->ChildCount)) state.SkipWithError("collapse left rows");
        t.FullExpand();
        if (t.VisibleCount() != uint32_t(nodes)) state.SkipWithError("expand missed rows");
    }
    state.counters["nodes"] = double(nodes);
}

void BM_DeepChainCollapseExpand(benchmark::State& state) {
    auto t = Chain(int(state.range(0)));
    CollapseAndExpand(state, *t, state.range(0));
}
BENCHMARK(BM_DeepChainCollapseExpand)->Arg(2000)->Arg(20000)->ArgName("depth")->Unit(benchmark::kMillisecond);

// The peer: as many nodes, every one at most a level below the top.
void BM_ShallowCollapseExpand(benchmark::State& state) {
    auto t = std::make_unique<TLazyStringTree>();
    t->resize(kViewW, kViewH);
    t->show();
    QApplication::processEvents();
    const int nodes = int(state.range(0));
    t->BeginUpdate();
    for (int i = 0; i < nodes; i += 100) {
        PLazyNode top = t->AddChild(nullptr);
        for (int j = 1; j < 100 && i + j < nodes; ++j) t->AddChild(top);
    }
    t->EndUpdate();
    t->FullExpand();
    CollapseAndExpand(state, *t, nodes);
}
BENCHMARK(BM_ShallowCollapseExpand)->Arg(2000)->Arg(20000)->ArgName("nodes")->Unit(benchmark::kMillisecond);

// The viewport at the bottom of the chain, rendered once per iteration. (Over 2,000 rows: the
// position cache is built for such trees only, and the paint waits for it.)
void BM_DeepChainPaintBottom(benchmark::State& state) {
    auto t = Chain(int(state.range(0)));
    t->OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType type, QString& text) {
        if (type == TVSTTextType::ttNormal) text = QStringLiteral("Node %1").arg(n->Index);
    };
    QApplication::processEvents();
    while (!t->TreeStates().Contains(TLazyTreeState::tsUseCache)) {
        QApplication::processEvents();
        QThread::usleep(200);
    }
    QImage image(t->viewport()->size(), QImage::Format_RGB32);
    t->SetOffsetY(-(t->RangeY() - t->viewport()->height()));
    t->viewport()->render(&image);
    for (auto _ : state) t->viewport()->render(&image);
}
BENCHMARK(BM_DeepChainPaintBottom)->Arg(4000)->Arg(20000)->ArgName("depth")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    return bench::runBenchmarks(argc, argv);
}
