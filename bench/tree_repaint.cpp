// The lazy string tree repainted through its window, as the screen gets it (the backing store's
// repaint, not a render): one row changed (the tree asks for its rectangle, then the window repaints
// it), one row repainted at once without the tree asking, and the whole 600 x 400 viewport. A repaint
// must cost what its region costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "treeview/LazyTrees.h"

namespace {

constexpr int kViewW = 600, kViewH = 400, kNodes = 10'000;

std::unique_ptr<TLazyStringTree> ShownTree() {
    auto t = std::make_unique<TLazyStringTree>();
    t->OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType type, QString& text) {
        if (type == TVSTTextType::ttNormal) text = QStringLiteral("Node %1").arg(n->Index);
    };
    t->SetRootNodeCount(kNodes);
    t->resize(kViewW, kViewH);
    t->resize(kViewW + t->width() - t->viewport()->width(), kViewH + t->height() - t->viewport()->height());
    t->show();
    QApplication::processEvents();
    return t;
}

PLazyNode NinthRow(TLazyStringTree& t) {
    PLazyNode n = t.GetFirstVisible();
    for (int i = 0; i < 8 && n; ++i) n = t.GetNextVisible(n);
    return n;
}

void BM_ChangedRow_LazyTree(benchmark::State& state) {
    auto t = ShownTree();
    PLazyNode n = NinthRow(*t);
    const QRect row = t->GetDisplayRect(n, NoColumn, false).toQRect();
    for (auto _ : state) {
        t->InvalidateNode(n);
        t->viewport()->repaint(row);
    }
    state.counters["pixels"] = double(row.width()) * row.height();
}
BENCHMARK(BM_ChangedRow_LazyTree)->Unit(benchmark::kMicrosecond);

void BM_RepaintRow_LazyTree(benchmark::State& state) {
    auto t = ShownTree();
    PLazyNode n = NinthRow(*t);
    const QRect row = t->GetDisplayRect(n, NoColumn, false).toQRect();
    t->viewport()->repaint(row);
    for (auto _ : state) t->viewport()->repaint(row);
    state.counters["pixels"] = double(row.width()) * row.height();
}
BENCHMARK(BM_RepaintRow_LazyTree)->Unit(benchmark::kMicrosecond);

void BM_RepaintViewport_LazyTree(benchmark::State& state) {
    auto t = ShownTree();
    t->viewport()->repaint();
    for (auto _ : state) t->viewport()->repaint();
    state.counters["pixels"] = double(t->viewport()->width()) * t->viewport()->height();
}
BENCHMARK(BM_RepaintViewport_LazyTree)->Unit(benchmark::kMicrosecond);

}  // namespace
