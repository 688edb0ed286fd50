// Taking many siblings out of a tree one by one, as a drop or a paste that moves nodes to another
// tree does (each node is moved, in order) and as finishing a cut does (each node is deleted, from
// the first): the siblings after a node that leaves are renumbered when an index is next read, so
// the cost grows linearly with the count.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "treeview/LazyTrees.h"

namespace {

std::vector<PLazyNode> Siblings(TLazyTreeCore& t, int count) {
    PLazyNode parent = t.AddChild(nullptr);
    std::vector<PLazyNode> kids;
    kids.reserve(size_t(count));
    for (int i = 0; i < count; ++i) kids.push_back(t.AddChild(parent));
    return kids;
}

void BM_MoveSiblingsToAnotherTree(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto source = std::make_unique<TLazyTreeCore>();
        auto target = std::make_unique<TLazyTreeCore>();
        const std::vector<PLazyNode> kids = Siblings(*source, count);
        state.ResumeTiming();
        source->BeginUpdate();
        target->BeginUpdate();
        for (PLazyNode n : kids) source->MoveTo(n, target->RootNode(), TLTNodeAttachMode::amAddChildLast, false);
        target->EndUpdate();
        source->EndUpdate();
        state.PauseTiming();
        if (target->RootNode()->ChildCount != uint32_t(count)) state.SkipWithError("not all moved");
        source.reset();
        target.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveSiblingsToAnotherTree)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_DeleteSiblingsFromTheFront(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<TLazyTreeCore>();
        const std::vector<PLazyNode> kids = Siblings(*t, count + 1);
        state.ResumeTiming();
        t->BeginUpdate();
        for (int i = 0; i < count; ++i) t->DeleteNode(kids[size_t(i)]);
        t->EndUpdate();
        state.PauseTiming();
        if (kids.back()->Index != 0) state.SkipWithError("index not renumbered");
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteSiblingsFromTheFront)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
