// Drag and drop at scale, each beside its floor in the same run: a text drop of 100,000 and
// 1,000,000 cells (10 columns) on the grid's drop target beside the paste of the same text at the
// same cell; a drag-over move at 1,000 and 1,000,000 rows (the hit test, the edge checks and the
// drop arrow), the same move on both sizes. One line of fields on both sides of the grid's column
// limit (65,536), pasted and dropped into a grid of one column that grows to take it: past the limit
// the grid grows to the limit, at the cost of the line just under it.
#include "controls/sgdd.h"
#include "grid/ExGrid.h"
#include "grid/ExGridDragDrop.h"

#include <QApplication>
#include <QMimeData>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

constexpr int kCols = 10;

std::unique_ptr<TExStringGrid> makeGrid(int Rows) {
    auto g = std::make_unique<TExStringGrid>();
    g->resize(600, 400);
    g->SetColCount(kCols);
    g->SetRowCount(Rows);
    g->SetFixedCols(0);
    g->SetFixedRows(0);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    g->Navigation().SetAllowClipboardColGrow(false);
    g->Navigation().SetAllowClipboardRowGrow(false);
    g->DragDropSettings().SetOleDropTarget(true);
    return g;
}

// Kept to the end of the process: grids may not outlive the application object at exit.
TExStringGrid& grid(int Rows) {
    static auto& grids = *new std::map<int, std::unique_ptr<TExStringGrid>>;
    auto& g = grids[Rows];
    if (!g) g = makeGrid(Rows);
    return *g;
}

QString text(int Cells) {
    QString out;
    out.reserve(qsizetype(Cells) * 16);
    for (int i = 0; i < Cells; ++i) {
        out += QStringLiteral("cell %1.%2").arg(i / kCols).arg(i % kCols);
        out += (i + 1) % kCols == 0 ? QStringLiteral("\r\n") : QStringLiteral("\t");
    }
    return out;
}

const QString& cachedText(int Cells) {
    static std::map<int, QString> cache;
    QString& t = cache[Cells];
    if (t.isEmpty()) t = text(Cells);
    return t;
}

bool lastCellOk(TExStringGrid& g, int Cells) {
    const int rows = Cells / kCols;
    return g.Cells(kCols - 1, rows - 1) == QStringLiteral("cell %1.%2").arg(rows - 1).arg(kCols - 1);
}

void BM_Floor_Paste(benchmark::State& s) {
    const int cells = int(s.range(0));
    TExStringGrid& g = grid(cells / kCols);
    const QString& t = cachedText(cells);
    for (auto _ : s) g.PasteText(0, 0, t);
    if (!lastCellOk(g, cells)) s.SkipWithError("paste lost cells");
    s.SetItemsProcessed(int64_t(s.iterations()) * cells);
}

void BM_Drop(benchmark::State& s) {
    const int cells = int(s.range(0));
    TExStringGrid& g = grid(cells / kCols);
    QMimeData mime;
    mime.setData(sgdd::MimeUnicodeText, cachedText(cells).toUtf8());
    TGridDropTarget& target = *g.OleDropTargetObject();
    const QPoint at = g.viewport()->mapToGlobal(QPoint(5, 5));
    for (auto _ : s) {
        Qt::DropAction effect = Qt::IgnoreAction;
        target.DragEnter(&mime, {}, at, Qt::CopyAction, effect);
        target.Drop(&mime, {}, at, Qt::CopyAction, effect);
    }
    if (!lastCellOk(g, cells)) s.SkipWithError("drop lost cells");
    s.SetItemsProcessed(int64_t(s.iterations()) * cells);
}

void BM_DragOver(benchmark::State& s) {
    TExStringGrid& g = grid(int(s.range(0)));
    g.SetTopRow(int(s.range(0)) / 2);
    QMimeData mime;
    mime.setData(sgdd::MimeUnicodeText, "x");
    TGridDropTarget& target = *g.OleDropTargetObject();
    const QPoint at = g.viewport()->mapToGlobal(QPoint(100, 60));
    Qt::DropAction effect = Qt::IgnoreAction;
    target.DragEnter(&mime, {}, at, Qt::CopyAction, effect);
    for (auto _ : s) {
        target.DragOver({}, at, Qt::CopyAction, effect);
        benchmark::DoNotOptimize(effect);
    }
    target.DragLeave();
    if (effect == Qt::IgnoreAction) s.SkipWithError("the move was refused");
}

QString wideLine(int Fields) {
    QString out;
    out.reserve(qsizetype(Fields) * 7);
    for (int i = 0; i < Fields; ++i) {
        if (i) out += u'\t';
        out += QString::number(i);
    }
    return out;
}

std::unique_ptr<TExStringGrid> growingGrid() {
    auto g = makeGrid(2);
    g->SetColCount(1);
    g->SetColumnOrder();  // as a window's grid has it once loaded
    g->Navigation().SetAllowClipboardColGrow(true);
    return g;
}

void BM_WideLinePaste(benchmark::State& s) {
    const QString line = wideLine(int(s.range(0)));
    for (auto _ : s) {
        s.PauseTiming();
        auto g = growingGrid();
        s.ResumeTiming();
        g->PasteText(0, 0, line);
        s.PauseTiming();
        if (g->ColCount() != std::min<int>(int(s.range(0)), 65'536)) s.SkipWithError("the grid did not grow");
        g.reset();
        s.ResumeTiming();
    }
}

void BM_WideLineDrop(benchmark::State& s) {
    QMimeData mime;
    mime.setData(sgdd::MimeUnicodeText, wideLine(int(s.range(0))).toUtf8());
    for (auto _ : s) {
        s.PauseTiming();
        auto g = growingGrid();
        TGridDropTarget& target = *g->OleDropTargetObject();
        const QPoint at = g->viewport()->mapToGlobal(QPoint(5, 5));
        s.ResumeTiming();
        Qt::DropAction effect = Qt::IgnoreAction;
        target.DragEnter(&mime, {}, at, Qt::CopyAction, effect);
        target.Drop(&mime, {}, at, Qt::CopyAction, effect);
        s.PauseTiming();
        if (g->ColCount() != std::min<int>(int(s.range(0)), 65'536)) s.SkipWithError("the grid did not grow");
        g.reset();
        s.ResumeTiming();
    }
}

BENCHMARK(BM_Floor_Paste)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Drop)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WideLinePaste)->Arg(65'535)->Arg(65'546)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WideLineDrop)->Arg(65'535)->Arg(65'546)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DragOver)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
