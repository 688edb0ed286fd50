// The lazy string tree against Qt's tree view over a lazy item model written for this benchmark
// (nodes in one vector, children made by fetchMore, text from a callback), with uniform 18-pixel
// rows, the same font and size, offscreen. A million nodes: 1,000 top-level nodes with 999
// children each, added eagerly (the tree inside one update, the model inside one reset) and
// lazily (OnInitChildren against fetchMore); clearing them; and the heap bytes each node costs.
// Then, over the million displayed: expanding everything (the peer fetching children as it
// expands), walking every row in display order, finding the row at random pixel positions, and
// sorting a million siblings by an integer key and by a text (against a sorting proxy model).
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QThread>
#include <random>
#include <QTreeView>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "treeview/LazyTrees.h"

namespace {

constexpr int kTop = 1000;
constexpr int kChildren = 999;
// Each top-level node counts along with its children: 1,000 * (999 + 1) = 1,000,000. The root is
// not included, which is why checks against the tree's TotalCount add one.
constexpr int kNodes = kTop * (kChildren + 1);
// The model reports this height as its size hint, while nothing here sets it on the lazy tree. The
// position arithmetic (r * kRowHeight) and the check in BM_NodeAt_LazyTree hold only while the
// tree's own rows are 18 pixels too.
constexpr int kRowHeight = 18;

// The text both controls show for a node; the tree's OnGetText and the model's data() call it.
QString NodeText(int level, int index) {
    // The index is the place among siblings, so texts repeat: level 1, index 5 gives "Value 5"
    // under every top-level node.
    return level == 0 ? QStringLiteral("Meter %1").arg(index) : QStringLiteral("Value %1").arg(index);
}

// Bytes the heap hands out, chunks it maps itself included.
size_t HeapInUse() {
    // mallinfo2 has size_t fields; the int fields of the older mallinfo would wrap on large heaps.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// ---- The peer: a lazy item model ----

class LazyModel final : public QAbstractItemModel {
public:
    // One entry of nodes_. Its position in that vector is its identity, and model indexes carry
    // that position as their internalId. Links are positions, not pointers, so they survive the
    // vector's reallocation.
    struct Node {
        // -1 marks a top-level node; parent(), hasChildren() and data() all tell the level from
        // this.
        int parent = -1;
        int row = 0;
        // Children lie side by side, so row r is at firstChild + r. The -1 is never used as a
        // position, because index() lets no row pass while childCount is 0.
        int firstChild = -1;
        int childCount = 0;
        // Set once the children exist, and from the start on nodes that never get any, so that
        // canFetchMore() refuses them.
        bool fetched = false;
    };

    // The flag only opens canFetchMore(); it builds nothing. A model filled by BuildTop() needs
    // true here, or its top-level nodes stay without children.
    explicit LazyModel(bool lazy) : lazy_(lazy) {}

    // The eager form: every node appended inside one reset.
    void BuildAll() {
        beginResetModel();
        nodes_.clear();
        top_.clear();
        for (int t = 0; t < kTop; ++t) {
            top_.push_back(int(nodes_.size()));
            nodes_.push_back({-1, t, -1, 0, true});
        }
        // All top-level nodes come first, so they take positions 0 to 999 and the children of node
        // t start at 1000 + 999 * t. For t = 2 that is 2998, and its row 5 is node 3003.
        for (int t = 0; t < kTop; ++t) AppendChildren(top_[size_t(t)]);
        endResetModel();
    }
    // The lazy form: the top level only; children come through fetchMore.
    void BuildTop() {
        beginResetModel();
        nodes_.clear();
        top_.clear();
        for (int t = 0; t < kTop; ++t) {
            top_.push_back(int(nodes_.size()));
            // Left unfetched with a childCount of 0; hasChildren() still says yes for it, so a
            // view offers to expand it.
            nodes_.push_back({-1, t, -1, 0, false});
        }
        endResetModel();
    }
    // One node at a time, each announced as an inserted row: the model's form of AddChild.
    void AddRowByRow() {
        // Expects an empty model: rows are announced from 0 and nothing is cleared first. Unlike
        // BuildAll(), each parent is followed directly by its children, so top-level node t is at
        // position 1000 * t and its first child one further on.
        for (int t = 0; t < kTop; ++t) {
            beginInsertRows({}, t, t);
            top_.push_back(int(nodes_.size()));
            nodes_.push_back({-1, t, -1, 0, true});
            endInsertRows();
            // A position rather than a reference to the node, since the push_back calls below can
            // move the whole vector.
            const int p = top_.back();
            // One index serves all 999 insertions: the parent's row and position do not change
            // while children are added beneath it.
            const QModelIndex parent = createIndex(t, 0, quintptr(p));
            for (int c = 0; c < kChildren; ++c) {
                beginInsertRows(parent, c, c);
                // Children stay contiguous: each top-level node's children are appended before the next.
                if (c == 0) nodes_[size_t(p)].firstChild = int(nodes_.size());
                nodes_.push_back({p, c, -1, 0, true});
                // Raised between the begin and end calls, so rowCount() still gives the old count
                // when the insertion is announced and the new one when it is finished.
                ++nodes_[size_t(p)].childCount;
                endInsertRows();
            }
        }
    }
    void Clear() {
        beginResetModel();
        nodes_.clear();
        // clear() alone keeps the capacity. Shrinking asks for the memory to be given back, so
        // that the timed clearing includes releasing it, before the reset ends.
        nodes_.shrink_to_fit();
        top_.clear();
        top_.shrink_to_fit();
        endResetModel();
    }
    size_t NodeCount() const { return nodes_.size(); }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        // Only the lower bound is tested here; the upper one depends on the parent and is tested
        // in each branch below.
        if (column != 0 || row < 0) return {};
        if (!parent.isValid())
            return row < int(top_.size()) ? createIndex(row, 0, quintptr(top_[size_t(row)])) : QModelIndex();
        const Node& p = nodes_[parent.internalId()];
        // For parent position 2 after BuildAll(), row 5 gives 2998 + 5 = 3003. An unfetched parent
        // has a childCount of 0 and so yields an invalid index for every row.
        return row < p.childCount ? createIndex(row, 0, quintptr(p.firstChild + row)) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) return {};
        const int p = nodes_[child.internalId()].parent;
        // The index must carry the parent's own row, not the child's, because indexes compare
        // equal only if row, column and id agree. A top-level node's parent is the invalid index,
        // which stands for the root.
        return p < 0 ? QModelIndex() : createIndex(nodes_[size_t(p)].row, 0, quintptr(p));
    }
    // Counts only the children that exist so far: 0 for a top-level node before its fetch, 999
    // after it.
    int rowCount(const QModelIndex& parent) const override {
        if (!parent.isValid()) return int(top_.size());
        return nodes_[parent.internalId()].childCount;
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    // Answers from the level, not from childCount. The base class goes by rowCount(), which would
    // make an unfetched top-level node look like a leaf to the view.
    bool hasChildren(const QModelIndex& parent) const override {
        if (!parent.isValid()) return !top_.empty();
        return nodes_[parent.internalId()].parent < 0;
    }
    // The root is refused because BuildTop() makes the whole top level at once, and second-level
    // nodes are created as fetched. That leaves top-level nodes, once each.
    bool canFetchMore(const QModelIndex& parent) const override {
        return lazy_ && parent.isValid() && !nodes_[parent.internalId()].fetched;
    }
    void fetchMore(const QModelIndex& parent) override {
        // A second fetch of the same node would announce its rows again and append another block
        // of children, so repeated calls end here.
        if (!canFetchMore(parent)) return;
        // The range is inclusive, 0 to 998, and is announced before AppendChildren() changes
        // childCount.
        beginInsertRows(parent, 0, kChildren - 1);
        AppendChildren(int(parent.internalId()));
        endInsertRows();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // Only the height carries meaning; the width is left unset. With uniform row heights the
        // view takes the height from its first item and applies it to all rows.
        if (role == Qt::SizeHintRole) return QSize(-1, kRowHeight);
        if (role != Qt::DisplayRole) return {};
        const Node& n = nodes_[index.internalId()];
        return NodeText(n.parent < 0 ? 0 : 1, n.row);
    }

private:
    // Appends the whole block in one go, which keeps siblings contiguous as index() requires.
    // firstChild has to be read from the size before the first push_back. The caller must already
    // have announced the change, by a reset or a row insertion, and must not call this twice for
    // one node.
    void AppendChildren(int p) {
        nodes_[size_t(p)].firstChild = int(nodes_.size());
        nodes_[size_t(p)].childCount = kChildren;
        nodes_[size_t(p)].fetched = true;
        for (int c = 0; c < kChildren; ++c) nodes_.push_back({p, c, -1, 0, true});
    }

    bool lazy_;
    std::vector<Node> nodes_;
    // Positions of the top-level nodes in row order. The detour is needed because AddRowByRow()
    // leaves them 1,000 entries apart in nodes_.
    std::vector<int> top_;
};

// The view is attached and shown while the model is still empty, so every later build also runs
// the view's reaction to the model's signals.
struct Peer {
    explicit Peer(bool lazy) : model(lazy) {
        view.setUniformRowHeights(true);
        view.setHeaderHidden(true);
        view.resize(400, 300);
        view.setModel(&model);
        view.show();
    }
    // Declared before the view so that it is destroyed after it; the view refers to the model
    // until its own end.
    LazyModel model;
    QTreeView view;
};

// ---- The lazy tree ----

struct Tree {
    // With lazy set, the two handlers let the tree create its second level on demand; the caller
    // still has to set the root count. Without it, the nodes must be added by BuildEager() or by a
    // root count.
    explicit Tree(bool lazy) {
        // Eight bytes of user data for each node; the sort benchmarks keep an int at their start.
        tree.SetNodeDataSize(8);
        tree.resize(400, 300);
        if (lazy) {
            tree.OnInitNode = [](TLazyTreeCore* s, PLazyNode parent, PLazyNode, TLazyNodeInitStates& states) {
                // Marks only nodes that arrive with a null parent. Their children are not marked,
                // so the tree stops at two levels.
                if (!parent) states += TLazyNodeInitState::ivsHasChildren;
                (void)s;
            };
            tree.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = kChildren; };
        }
        tree.show();
    }
    TLazyStringTree tree;
};

// Makes each parent followed by its 999 children, with null standing for the root as parent. The
// begin and end calls must stay paired around both loops.
void BuildEager(TLazyStringTree& t) {
    t.BeginUpdate();
    for (int i = 0; i < kTop; ++i) {
        PLazyNode top = t.AddChild(nullptr);
        for (int c = 0; c < kChildren; ++c) t.AddChild(top);
    }
    t.EndUpdate();
}

void BM_AddMillion_LazyTree(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Tree>(false);
        // Taken once the widget exists, so that its own construction is left out of the bytes per
        // node.
        const size_t before = HeapInUse();
        state.ResumeTiming();
        BuildEager(t->tree);
        state.PauseTiming();
        // The tree maps its big slabs from the system, beside the heap.
        bytes = double(HeapInUse() - before + t->tree.NodeStoreMappedBytes()) / kNodes;
        // The root counts itself, so a full tree reports 1,000,001.
        if (t->tree.RootNode()->TotalCount != uint32_t(kNodes + 1)) state.SkipWithError("wrong node count");
        // Destroyed while the clock is stopped, so that freeing a million nodes is not charged to
        // adding them.
        t.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_node"] = bytes;
}
BENCHMARK(BM_AddMillion_LazyTree)->Unit(benchmark::kMillisecond);

void BM_AddMillion_QTreeView(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Peer>(false);
        const size_t before = HeapInUse();
        state.ResumeTiming();
        p->model.BuildAll();
        // Runs inside the timing because the view puts off part of its work after a reset;
        // stopping the clock earlier would leave that out.
        QApplication::processEvents();
        state.PauseTiming();
        // The vector grows without a reserve, so its spare capacity is counted too. A Node takes
        // 20 bytes with 4-byte ints; if the capacity doubles up to 1,048,576 entries, that comes
        // to about 21 bytes per node before anything the view allocates.
        bytes = double(HeapInUse() - before) / kNodes;
        if (p->model.NodeCount() != size_t(kNodes)) state.SkipWithError("wrong node count");
        p.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_node"] = bytes;
}
BENCHMARK(BM_AddMillion_QTreeView)->Unit(benchmark::kMillisecond);

void BM_AddMillionRowByRow_QTreeView(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Peer>(false);
        // Holds back painting during the million insertions. It is switched on again before the
        // clock stops, so the one repaint at the end is part of the figure.
        p->view.setUpdatesEnabled(false);
        state.ResumeTiming();
        p->model.AddRowByRow();
        p->view.setUpdatesEnabled(true);
        QApplication::processEvents();
        state.PauseTiming();
        if (p->model.NodeCount() != size_t(kNodes)) state.SkipWithError("wrong node count");
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddMillionRowByRow_QTreeView)->Unit(benchmark::kMillisecond);

void BM_LazyMillion_LazyTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Tree>(true);
        state.ResumeTiming();
        t->tree.SetRootNodeCount(kTop);
        // Every top-level node is initialised and asked for its children, as the peer fetches them
        // (and the first child initialised, as a view would show it). Nothing walks the children
        // again: the peer does not either.
        for (PLazyNode n = t->tree.RootNode()->FirstChild; n; n = n->NextSibling) t->tree.GetFirstChild(n);
        state.PauseTiming();
        // TotalCount shows that each GetFirstChild call really created its parent's 999 children;
        // with none created it would be 1,001.
        if (t->tree.RootNode()->TotalCount != uint32_t(kNodes + 1)) state.SkipWithError("wrong node count");
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LazyMillion_LazyTree)->Unit(benchmark::kMillisecond);

void BM_LazyMillion_QTreeView(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Peer>(true);
        state.ResumeTiming();
        p->model.BuildTop();
        // Calls the model directly instead of expanding in the view, so this measures creating the
        // nodes; BM_ExpandAll_QTreeView measures expansion.
        for (int r = 0; r < kTop; ++r) p->model.fetchMore(p->model.index(r, 0, {}));
        QApplication::processEvents();
        state.PauseTiming();
        if (p->model.NodeCount() != size_t(kNodes)) state.SkipWithError("wrong node count");
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LazyMillion_QTreeView)->Unit(benchmark::kMillisecond);

void BM_ClearMillion_LazyTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Tree>(false);
        BuildEager(t->tree);
        state.ResumeTiming();
        t->tree.Clear();
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearMillion_LazyTree)->Unit(benchmark::kMillisecond);

void BM_ClearMillion_QTreeView(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Peer>(false);
        p->model.BuildAll();
        QApplication::processEvents();
        state.ResumeTiming();
        p->model.Clear();
        // The view's delayed answer to the reset belongs to the cost of clearing, so it is timed.
        QApplication::processEvents();
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearMillion_QTreeView)->Unit(benchmark::kMillisecond);


// ---- Expanding everything ----

void BM_ExpandAll_LazyTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Tree>(true);
        // Only the top level is set up before the clock starts; the 999,000 children come into
        // being inside the timed FullExpand().
        t->tree.SetRootNodeCount(kTop);
        state.ResumeTiming();
        t->tree.FullExpand();
        state.PauseTiming();
        // VisibleCount leaves the root out, so it is compared with kNodes itself, unlike
        // TotalCount.
        if (t->tree.VisibleCount() != uint32_t(kNodes)) state.SkipWithError("wrong visible count");
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpandAll_LazyTree)->Unit(benchmark::kMillisecond);

void BM_ExpandAll_QTreeView(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Peer>(true);
        p->model.BuildTop();
        // Finishes the layout of the 1,000 top-level rows first, so that it is not charged to the
        // expansion.
        QApplication::processEvents();
        state.ResumeTiming();
        p->view.expandAll();
        QApplication::processEvents();
        state.PauseTiming();
        // Without fetching, the model would still hold 1,000 nodes; a full million shows that the
        // view asked every top-level node for its children.
        if (p->model.NodeCount() != size_t(kNodes)) state.SkipWithError("children not fetched");
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpandAll_QTreeView)->Unit(benchmark::kMillisecond);

// ---- Walking every displayed row ----

std::unique_ptr<Tree> ExpandedTree() {
    auto t = std::make_unique<Tree>(false);
    BuildEager(t->tree);
    t->tree.FullExpand();
    return t;
}

void BM_IterateVisible_LazyTree(benchmark::State& state) {
    auto t = ExpandedTree();
    // 1 walks with the plain calls, 0 with their NoInit forms. The tree is built once and shared
    // by all iterations of a run.
    const bool init = state.range(0) != 0;
    for (auto _ : state) {
        uint32_t count = 0;
        if (init)
            for (PLazyNode n = t->tree.GetFirstVisible(); n; n = t->tree.GetNextVisible(n)) ++count;
        else
            for (PLazyNode n = t->tree.GetFirstVisibleNoInit(); n; n = t->tree.GetNextVisibleNoInit(n)) ++count;
        if (count != uint32_t(kNodes)) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_IterateVisible_LazyTree)->Arg(1)->Arg(0)->ArgName("init")->Unit(benchmark::kMillisecond);

void BM_IterateVisible_QTreeView(benchmark::State& state) {
    Peer p(false);
    p.model.BuildAll();
    p.view.expandAll();
    QApplication::processEvents();
    for (auto _ : state) {
        int count = 0;
        // indexBelow() follows the rows as displayed and returns an invalid index after the last,
        // which ends the loop.
        for (QModelIndex i = p.model.index(0, 0, {}); i.isValid(); i = p.view.indexBelow(i)) ++count;
        if (count != kNodes) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_IterateVisible_QTreeView)->Unit(benchmark::kMillisecond);

// ---- The row at a pixel position ----

constexpr int kLookups = 10000;

std::vector<int> RandomRows(int count) {
    // A fixed seed gives both controls the same rows on every run. The 20 rows of the uncached
    // case are the first 20 of the 10,000.
    std::mt19937 random(11);
    std::vector<int> rows(static_cast<size_t>(count));
    for (int& r : rows) r = int(random() % uint32_t(kNodes));
    return rows;
}

// cache: 1 waits for the worker's position cache; 0 walks from the first row (a few lookups only:
// each walks half a million rows on average).
void BM_NodeAt_LazyTree(benchmark::State& state) {
    auto t = ExpandedTree();
    const bool cache = state.range(0) != 0;
    if (cache) {
        // Events are handled while waiting, so that whatever the tree needs from this thread can
        // proceed; the short sleep keeps the loop from taking a whole core.
        while (!t->tree.TreeStates().Contains(TLazyTreeState::tsUseCache)) {
            QApplication::processEvents();
            QThread::usleep(200);
        }
    } else {
        (void)t->tree.InterruptValidation();
    }
    // The two cases do different amounts of work, so their times compare only after division by
    // the "lookups" counter: 10,000 against 20.
    const std::vector<int> rows = RandomRows(cache ? kLookups : 20);
    for (auto _ : state) {
        for (int r : rows) {
            int top = 0;
            // Aims five pixels into the row and expects the row's upper edge back. Row 999,999 is
            // probed at 17,999,987 and must report 17,999,982; both fit an int.
            PLazyNode n = t->tree.GetNodeAt(0, r * kRowHeight + 5, false, top);
            if (!n || top != r * kRowHeight) state.SkipWithError("wrong node");
        }
    }
    state.counters["lookups"] = double(rows.size());
}
BENCHMARK(BM_NodeAt_LazyTree)->Arg(1)->Arg(0)->ArgName("cache")->Unit(benchmark::kMillisecond);

// The view finds rows in its viewport: it is scrolled to the row first, as a lookup over the
// whole tree needs.
void BM_NodeAt_QTreeView(benchmark::State& state) {
    Peer p(false);
    p.model.BuildAll();
    p.view.expandAll();
    QApplication::processEvents();
    const std::vector<int> rows = RandomRows(kLookups);
    QScrollBar* bar = p.view.verticalScrollBar();
    for (auto _ : state) {
        for (int r : rows) {
            bar->setValue(r);
            // The bar counts rows here and stops at its maximum, so a row near the end cannot
            // become the topmost one. If r is 999,990 and the bar stops at 999,985, the row is
            // five lines down and y is 5 * 18 + 5 = 95.
            const int y = (r - bar->value()) * kRowHeight + 5;
            if (!p.view.indexAt(QPoint(5, y)).isValid()) state.SkipWithError("no row");
        }
    }
    state.counters["lookups"] = double(rows.size());
}
BENCHMARK(BM_NodeAt_QTreeView)->Unit(benchmark::kMillisecond);

// ---- Sorting a million siblings ----

std::vector<int> RandomKeys() {
    // The fixed seed gives every sort benchmark the same keys. A million draws from a million
    // values repeat many of them, so the comparisons must cope with equal keys.
    std::mt19937 random(5);
    std::vector<int> keys(static_cast<size_t>(kNodes));
    for (int& k : keys) k = int(random() % 1000000);
    return keys;
}

void BM_SortMillion_LazyTree(benchmark::State& state) {
    const std::vector<int> keys = RandomKeys();
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Tree>(false);
        // Taken out before the nodes and the comparison exist, so that the ordering is left to the
        // timed Sort() call.
        t->tree.TreeOptions().SetAutoOptions(t->tree.TreeOptions().AutoOptions() - TLTAutoOption::toAutoSort);
        t->tree.SetRootNodeCount(kNodes);
        size_t i = 0;
        for (PLazyNode n = t->tree.GetFirstNoInit(); n; n = n->NextSibling) *static_cast<int*>(
            static_cast<void*>(n->Data())) = keys[i++];
        t->tree.OnCompareNodes = [](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            const int ka = *reinterpret_cast<const int*>(a->Data()), kb = *reinterpret_cast<const int*>(b->Data());
            // Gives -1, 0 or 1 without a subtraction of the keys, which could overflow for distant
            // ints: 3 against 7 is 0 - 1 = -1.
            result = (ka > kb) - (ka < kb);
        };
        state.ResumeTiming();
        t->tree.Sort(nullptr, 0, TSortDirection::sdAscending, false);
        state.PauseTiming();
        const int first = *reinterpret_cast<const int*>(t->tree.GetFirstNoInit()->Data());
        const int last = *reinterpret_cast<const int*>(t->tree.RootNode()->LastChild->Data());
        // Looks at the two ends only, outside the timing. Equal ends are accepted.
        if (first > last) state.SkipWithError("not sorted");
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortMillion_LazyTree)->Unit(benchmark::kMillisecond);

// A flat list over the caller's keys. It keeps a reference, so the vector must outlive the model.
class KeyModel final : public QAbstractListModel {
public:
    explicit KeyModel(const std::vector<int>& keys) : keys_(keys) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(keys_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        // The key goes out as an integer, so the proxy compares numbers and not their texts.
        return role == Qt::DisplayRole ? QVariant(keys_[size_t(index.row())]) : QVariant();
    }

private:
    const std::vector<int>& keys_;
};

void BM_SortMillion_SortProxy(benchmark::State& state) {
    const std::vector<int> keys = RandomKeys();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<KeyModel>(keys);
        auto proxy = std::make_unique<QSortFilterProxyModel>();
        proxy->setSourceModel(model.get());
        state.ResumeTiming();
        proxy->sort(0, Qt::AscendingOrder);
        state.PauseTiming();
        if (proxy->data(proxy->index(0, 0)).toInt() > proxy->data(proxy->index(kNodes - 1, 0)).toInt())
            state.SkipWithError("not sorted");
        // The proxy goes first because it still refers to the source model.
        proxy.reset();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortMillion_SortProxy)->Unit(benchmark::kMillisecond);

// The same sort over texts: each node's data holds the place of its text in one list of a million
// texts ("Value " and a random number), the comparison compares the two texts it finds there; the
// proxy sorts a model that answers the same texts.

std::vector<QString> RandomTexts() {
    const std::vector<int> keys = RandomKeys();
    std::vector<QString> texts;
    texts.reserve(keys.size());
    // As texts the keys sort differently from numbers: "Value 10" comes before "Value 9".
    for (int k : keys) texts.push_back(QStringLiteral("Value %1").arg(k));
    return texts;
}

void BM_SortMillionTexts_LazyTree(benchmark::State& state) {
    // Static, so the comparison can use it without a capture, and built once although the library
    // may call this function several times. Sorting moves the nodes, never this list, so the
    // positions stored in them stay right.
    static const std::vector<QString> texts = RandomTexts();
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Tree>(false);
        t->tree.TreeOptions().SetAutoOptions(t->tree.TreeOptions().AutoOptions() - TLTAutoOption::toAutoSort);
        t->tree.SetRootNodeCount(kNodes);
        int i = 0;
        for (PLazyNode n = t->tree.GetFirstNoInit(); n; n = n->NextSibling)
            *reinterpret_cast<int*>(n->Data()) = i++;
        t->tree.OnCompareNodes = [](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            // Compares by UTF-16 code units without regard to locale, as the > in the check below
            // does and the proxy does by default.
            result = texts[size_t(*reinterpret_cast<const int*>(a->Data()))].compare(
                texts[size_t(*reinterpret_cast<const int*>(b->Data()))]);
        };
        state.ResumeTiming();
        t->tree.Sort(nullptr, 0, TSortDirection::sdAscending, false);
        state.PauseTiming();
        const QString& first = texts[size_t(*reinterpret_cast<const int*>(t->tree.GetFirstNoInit()->Data()))];
        const QString& last = texts[size_t(*reinterpret_cast<const int*>(t->tree.RootNode()->LastChild->Data()))];
        if (first > last) state.SkipWithError("not sorted");
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortMillionTexts_LazyTree)->Unit(benchmark::kMillisecond);

class TextModel final : public QAbstractListModel {
public:
    explicit TextModel(const std::vector<QString>& texts) : texts_(texts) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(texts_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        // The variant shares the string's data; no characters are copied.
        return role == Qt::DisplayRole ? QVariant(texts_[size_t(index.row())]) : QVariant();
    }

private:
    const std::vector<QString>& texts_;
};

void BM_SortMillionTexts_SortProxy(benchmark::State& state) {
    // A separate list from the tree's, with the same contents thanks to the fixed seed.
    static const std::vector<QString> texts = RandomTexts();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<TextModel>(texts);
        auto proxy = std::make_unique<QSortFilterProxyModel>();
        proxy->setSourceModel(model.get());
        state.ResumeTiming();
        proxy->sort(0, Qt::AscendingOrder);
        state.PauseTiming();
        if (proxy->data(proxy->index(0, 0)).toString() > proxy->data(proxy->index(kNodes - 1, 0)).toString())
            state.SkipWithError("not sorted");
        proxy.reset();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortMillionTexts_SortProxy)->Unit(benchmark::kMillisecond);

// ---- Scrolling and painting over the million displayed ----
// Both controls show a 600 x 400 viewport and render it offscreen through their own paint event
// into an image of that size, after each scroll.

constexpr int kViewW = 600, kViewH = 400;
// Positions are spread by dividing by kPositions - 1, so this must be at least 2.
constexpr int kPositions = 200;
constexpr int kWheelSteps = 1000;

void SizeViewport(QAbstractScrollArea& area) {
    area.resize(kViewW, kViewH);
    // The first resize reveals how much the frame and scroll bars take, and this one adds it. If
    // 600 x 400 leaves a viewport of 583 x 398, the widget becomes 617 x 402.
    area.resize(kViewW + area.width() - area.viewport()->width(), kViewH + area.height() - area.viewport()->height());
    QApplication::processEvents();
}

std::unique_ptr<Tree> PaintedTree() {
    auto t = ExpandedTree();
    t->tree.OnGetText = [](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex, TVSTTextType type, QString& text) {
        // Other text types leave the string as it came. Level and Index give the same arguments as
        // the model's data(), so both controls draw the same texts.
        if (type == TVSTTextType::ttNormal) text = NodeText(int(s->GetNodeLevel(n)), int(n->Index));
    };
    SizeViewport(t->tree);
    // The position cache is built by the worker; painting starts from it.
    while (!t->tree.TreeStates().Contains(TLazyTreeState::tsUseCache)) {
        QApplication::processEvents();
        QThread::usleep(200);
    }
    return t;
}

std::unique_ptr<Peer> PaintedPeer() {
    auto p = std::make_unique<Peer>(false);
    p->model.BuildAll();
    p->view.expandAll();
    SizeViewport(p->view);
    return p;
}

void Wheel(QWidget* viewport) {
    const QPointF at(kViewW / 2.0, kViewH / 2.0);
    // An angle of 120 is one notch of a common wheel, and the minus sign scrolls down. The pixel
    // delta is left empty, so the angle decides.
    QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    // sendEvent() delivers at once and takes no ownership, so the event can live on the stack and
    // the next render already sees the new position.
    QApplication::sendEvent(viewport, &e);
}

void BM_ScrollPositions_LazyTree(benchmark::State& state) {
    auto t = PaintedTree();
    QImage image(kViewW, kViewH, QImage::Format_RGB32);
    // 64 bits are needed for the product below: a million 18-pixel rows give a range of
    // 17,999,600, and 199 times that is about 3.58 billion, beyond a 32-bit int.
    const int64_t range = t->tree.RangeY() - kViewH;
    for (auto _ : state)
        for (int i = 0; i < kPositions; ++i) {
            // Offsets run from 0 down to -range. Multiplying before dividing makes the last step
            // (199 / 199) land exactly on the bottom, which the check after the loop relies on.
            t->tree.SetOffsetY(-range * i / (kPositions - 1));
            t->tree.viewport()->render(&image);
        }
    if (t->tree.OffsetY() != -range) state.SkipWithError("not at the bottom");
    state.counters["frames"] = kPositions;
}
BENCHMARK(BM_ScrollPositions_LazyTree)->Unit(benchmark::kMillisecond);

void BM_ScrollPositions_QTreeView(benchmark::State& state) {
    auto p = PaintedPeer();
    QImage image(kViewW, kViewH, QImage::Format_RGB32);
    QScrollBar* bar = p->view.verticalScrollBar();
    for (auto _ : state)
        for (int i = 0; i < kPositions; ++i) {
            bar->setValue(int(int64_t(bar->maximum()) * i / (kPositions - 1)));
            p->view.viewport()->render(&image);
        }
    if (bar->value() != bar->maximum()) state.SkipWithError("not at the bottom");
    state.counters["frames"] = kPositions;
}
BENCHMARK(BM_ScrollPositions_QTreeView)->Unit(benchmark::kMillisecond);

void BM_WheelSteps_LazyTree(benchmark::State& state) {
    auto t = PaintedTree();
    QImage image(kViewW, kViewH, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        // Back to the top, untimed, so that every iteration scrolls over the same rows.
        t->tree.SetOffsetY(0);
        state.ResumeTiming();
        for (int i = 0; i < kWheelSteps; ++i) {
            Wheel(t->tree.viewport());
            t->tree.viewport()->render(&image);
        }
    }
    if (t->tree.OffsetY() == 0) state.SkipWithError("did not scroll");
    state.counters["frames"] = kWheelSteps;
}
BENCHMARK(BM_WheelSteps_LazyTree)->Unit(benchmark::kMillisecond);

void BM_WheelSteps_QTreeView(benchmark::State& state) {
    auto p = PaintedPeer();
    QImage image(kViewW, kViewH, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        p->view.verticalScrollBar()->setValue(0);
        state.ResumeTiming();
        for (int i = 0; i < kWheelSteps; ++i) {
            Wheel(p->view.viewport());
            p->view.viewport()->render(&image);
        }
    }
    if (p->view.verticalScrollBar()->value() == 0) state.SkipWithError("did not scroll");
    state.counters["frames"] = kWheelSteps;
}
BENCHMARK(BM_WheelSteps_QTreeView)->Unit(benchmark::kMillisecond);

// One viewport at the top (0), the middle (1) and the bottom (2): the same cost everywhere.
void BM_PaintAt_LazyTree(benchmark::State& state) {
    auto t = PaintedTree();
    QImage image(kViewW, kViewH, QImage::Format_RGB32);
    const int64_t range = t->tree.RangeY() - kViewH;
    // Place 0, 1 or 2 gives offset 0, half of -range or -range.
    t->tree.SetOffsetY(-range * state.range(0) / 2);
    // One untimed paint first, so that work done only on the first showing of these rows stays out
    // of the loop.
    t->tree.viewport()->render(&image);
    for (auto _ : state) t->tree.viewport()->render(&image);
}
BENCHMARK(BM_PaintAt_LazyTree)->Arg(0)->Arg(1)->Arg(2)->ArgName("place")->Unit(benchmark::kMicrosecond);

// ---- A column width step (one step of dragging a column border) over a million rows ----

void BM_ColumnWidthStep_LazyTree(benchmark::State& state) {
    auto t = ExpandedTree();
    t->tree.Header().Columns().Add()->SetWidth(200);
    t->tree.Header().SetOptions(t->tree.Header().Options() + TLTHeaderOption::hoVisible);
    QApplication::processEvents();
    int width = 200;
    for (auto _ : state) {
        // Alternates between 200 and 201 so that each step is a real change; setting the same
        // width again might do nothing.
        width = width == 200 ? 201 : 200;
        // No events are handled in the loop, so only the work done within the call is timed, not a
        // repaint left for later. The view's benchmark does the same.
        t->tree.Header().Columns()[0].SetWidth(width);
    }
}
BENCHMARK(BM_ColumnWidthStep_LazyTree)->Unit(benchmark::kMicrosecond);

void BM_ColumnWidthStep_QTreeView(benchmark::State& state) {
    Peer p(false);
    // Undoes the hiding done by Peer, so that the view has a visible header to resize as the tree
    // does.
    p.view.setHeaderHidden(false);
    p.model.BuildAll();
    p.view.expandAll();
    p.view.header()->resizeSection(0, 200);
    QApplication::processEvents();
    int width = 200;
    for (auto _ : state) {
        width = width == 200 ? 201 : 200;
        p.view.header()->resizeSection(0, width);
    }
}
BENCHMARK(BM_ColumnWidthStep_QTreeView)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Comes before the application object, whose constructor settles the platform.
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    // Set before any benchmark creates a widget, so that both controls start with the same font.
    QApplication::setFont(font);
    return bench::runBenchmarks(argc, argv);
}
