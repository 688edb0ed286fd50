#pragma once
// A page of the full string grid beside a QTableView over a table model holding the same texts
// (bench/TablePeer.h), both shown on screen with 40 rows of 8 columns, each side made once per row
// count and kept until the program ends: the common ground of the grid's key and click benchmarks.
#include "grid/ExGrid.h"

#include "bench/TablePeer.h"

#include <QApplication>
#include <QTableView>

#include <map>
#include <memory>
#include <vector>

namespace shown_page {

constexpr int kCols = 8;
constexpr int kColW = 64, kRowH = 24, kPageRows = 40;
constexpr int kViewW = kCols * kColW, kViewH = kPageRows * kRowH;

// A pool of texts both sides share: cell (c, r) shows text (r * kCols + c) mod the pool.
inline const std::vector<QString>& pool() {
    static const std::vector<QString> p = [] {
        std::vector<QString> v;
        for (int i = 0; i < 4096; ++i) v.push_back(QStringLiteral("line%1/value").arg(i));
        return v;
    }();
    return p;
}
inline const QString& textOf(int c, int r) { return pool()[size_t(r * kCols + c) % pool().size()]; }

// Our grid, counting the cells its paints draw.
class CountingGrid : public TExStringGrid {
public:
    using TExStringGrid::TExStringGrid;
    int64_t cells = 0;

protected:
    void DrawCell(int c, int r, const plat::TRect& rect, plat::TGridDrawState s) override {
        ++cells;
        TExStringGrid::DrawCell(c, r, rect, s);
    }
};

// Our grid on a window of its own, filled once per row count and kept until the program ends.
struct Ours {
    QWidget form;
    CountingGrid* g;
    explicit Ours(int rows) : g(new CountingGrid(&form)) {
        SetConfiguratorFormValues(*g);
        g->Loaded();
        g->SetColCount(kCols);
        g->SetRowCount(rows + 1);
        g->SetFixedRows(1);
        g->SetFixedCols(0);
        g->SetDefaultColWidth(kColW);
        g->SetDefaultRowHeight(kRowH);
        g->SetScrollBars(plat::ssNone);
        g->BeginUpdate();
        for (int c = 0; c < kCols; ++c) g->SetCells(c, 0, QStringLiteral("Column %1").arg(c));
        for (int r = 1; r <= rows; ++r)
            for (int c = 0; c < kCols; ++c) g->SetCells(c, r, textOf(c, r));
        g->EndUpdate();
        const int frame = 2 * g->frameWidth();
        g->setGeometry(0, 0, kViewW + frame, kViewH + kRowH + frame);
        form.resize(g->size());
        form.show();
        QCoreApplication::processEvents();
        g->viewport()->setFocus();
    }
};

// The peer, shown on screen so that its updates are painted as ours are.
template <int Rows>
struct Peer {
    TablePeer<Rows, kCols, kViewW, kViewH, textOf> p;
    Peer() {
        p.model.fill();
        p.view.hide();
        p.view.setAttribute(Qt::WA_DontShowOnScreen, false);
        p.view.show();
        QCoreApplication::processEvents();
        p.view.setFocus();
    }
};

template <typename T, typename... Args>
T& kept(int key, Args&&... args) {
    static std::map<int, std::unique_ptr<T>>* all = new std::map<int, std::unique_ptr<T>>;
    auto& slot = (*all)[key];
    if (!slot) slot = std::make_unique<T>(std::forward<Args>(args)...);
    return *slot;
}

inline Ours& ours(int rows) { return kept<Ours>(rows, rows); }
inline QAbstractItemView& peerView(int rows) {
    if (rows == 1'000) return kept<Peer<1'000>>(rows).p.view;
    return kept<Peer<1'000'000>>(rows).p.view;
}

}  // namespace shown_page
