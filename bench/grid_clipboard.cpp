// The clipboard and the HTML export at scale, each beside its floor in the same run: copying and
// pasting 100,000 and 1,000,000 cells (10 columns, one pass through the in-process clipboard)
// beside joining the same strings into TSV and splitting them back; the HTML of 100,000 cells
// with 1, 100 and 10,000 distinct looks beside concatenating the same texts and tags.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QClipboard>

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// Cell counts are divided by this to get rows, so 100,000 cells make 10,000 rows; a count that is
// no multiple of 10 would lose its remainder.
constexpr int kCols = 10;

// Takes the column first but writes the row first: textOf(9, 0) gives "cell 0.9". The checks after
// copying and pasting rebuild their expected text with it.
QString textOf(int c, int r) { return QStringLiteral("cell %1.%2").arg(r).arg(c); }

std::unique_ptr<TExStringGrid> makeGrid(int Cells) {
    auto g = std::make_unique<TExStringGrid>();
    g->SetColCount(kCols);
    g->SetRowCount(Cells / kCols);
    // With no fixed columns or rows, cell 0,0 is the first data cell and the texts cover the whole
    // grid.
    g->SetFixedCols(0);
    g->SetFixedRows(0);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    g->Navigation().SetAllowClipboardColGrow(false);
    g->Navigation().SetAllowClipboardRowGrow(false);
    return g;
}

// Kept to the end of the process: grids may not outlive the application object at exit.
TExStringGrid& filled(int Cells) {
    static auto& grids = *new std::map<int, std::unique_ptr<TExStringGrid>>;
    // A size seen for the first time gets a null pointer here, and the reference fills that map
    // slot in place.
    auto& g = grids[Cells];
    if (!g) {
        g = makeGrid(Cells);
        g->BeginUpdate();
        for (int r = 0; r < Cells / kCols; ++r)
            for (int c = 0; c < kCols; ++c) g->SetCells(c, r, textOf(c, r));
        g->EndUpdate();
        // The corners are inclusive: 100,000 cells select 0,0 to 9,9999. It is set only when the
        // grid is made, and both BM_Copy and BM_Paste copy this selection.
        g->SetSelection({0, 0, kCols - 1, Cells / kCols - 1});
    }
    return *g;
}

TExStringGrid& target(int Cells) {
    static auto& grids = *new std::map<int, std::unique_ptr<TExStringGrid>>;
    auto& g = grids[Cells];
    if (!g) {
        g = makeGrid(Cells);
        // The block has to land at the top left for its last cell to reach the corner BM_Paste
        // checks.
        g->SetSelection({0, 0, 0, 0});
    }
    return *g;
}

// Row by row, so index i is row i / 10, column i % 10; joined relies on that order to place its
// line ends.
const std::vector<QString>& strings(int Cells) {
    static std::map<int, std::vector<QString>> cache;
    auto& v = cache[Cells];
    if (v.empty())
        for (int r = 0; r < Cells / kCols; ++r)
            for (int c = 0; c < kCols; ++c) v.push_back(textOf(c, r));
    return v;
}

QString joined(const std::vector<QString>& V) {
    QString out;
    // The longest cell, "cell 99999.9" with CR LF, takes 14 characters, so 16 for each avoids
    // regrowth.
    out.reserve(qsizetype(V.size()) * 16);
    for (size_t i = 0; i < V.size(); ++i) {
        out += V[i];
        // Index 8 is followed by a tab and index 9 by CR LF; the last row is ended too.
        out += (i + 1) % kCols == 0 ? QStringLiteral("\r\n") : QStringLiteral("\t");
    }
    return out;
}

void BM_Floor_TsvJoin(benchmark::State& s) {
    const auto& v = strings(int(s.range(0)));
    for (auto _ : s) benchmark::DoNotOptimize(joined(v));
    s.SetItemsProcessed(int64_t(s.iterations()) * s.range(0));
}

void BM_Floor_TsvSplit(benchmark::State& s) {
    const QString text = joined(strings(int(s.range(0))));
    std::vector<QString> cells(size_t(s.range(0)));
    for (auto _ : s) {
        size_t i = 0;
        // Skipping empty parts drops the piece after the final CR LF, which would otherwise yield
        // one more field and write past the end of cells.
        for (QStringView line : QStringView(text).split(u"\r\n", Qt::SkipEmptyParts))
            for (QStringView f : line.split(u'\t')) cells[i++] = f.toString();
        benchmark::DoNotOptimize(cells.data());
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * s.range(0));
}

void BM_Copy(benchmark::State& s) {
    TExStringGrid& g = filled(int(s.range(0)));
    for (auto _ : s) g.CopySelectionToClipboard();
    const int rows = int(s.range(0)) / kCols;
    // Looks at the end of the text only, once, outside the timed loop.
    if (!QGuiApplication::clipboard()->text().endsWith(textOf(kCols - 1, rows - 1) + QStringLiteral("\r\n")))
        s.SkipWithError("copy lost cells");
    s.SetItemsProcessed(int64_t(s.iterations()) * s.range(0));
}

void BM_Paste(benchmark::State& s) {
    // Fills the clipboard untimed with the same number of cells, so the paste does not depend on
    // BM_Copy having run.
    filled(int(s.range(0))).CopySelectionToClipboard();
    TExStringGrid& g = target(int(s.range(0)));
    for (auto _ : s) g.PasteSelectionFromClipboard();
    if (g.Cells(kCols - 1, g.RowCount() - 1) != textOf(kCols - 1, g.RowCount() - 1)) s.SkipWithError("paste lost cells");
    s.SetItemsProcessed(int64_t(s.iterations()) * s.range(0));
}

constexpr int kHtmlCells = 100'000;

// 100,000 cells whose font colours (every cell has one) make the given number of distinct looks.
TExStringGrid& looks(int Looks) {
    static auto& grids = *new std::map<int, std::unique_ptr<TExStringGrid>>;
    auto& g = grids[Looks];
    if (!g) {
        g = makeGrid(kHtmlCells);
        g->BeginUpdate();
        for (int r = 0; r < kHtmlCells / kCols; ++r)
            for (int c = 0; c < kCols; ++c) {
                g->SetCells(c, r, textOf(c, r));
                // The cell's running index modulo Looks: with 100 looks, row 12 column 3 is index
                // 123 and gets colour 23.
                g->SetFontColors(c, r, TColor((r * kCols + c) % Looks));
            }
        g->EndUpdate();
        g->HTMLSettings().SetExportImages(false);
    }
    return *g;
}

void BM_Floor_HtmlConcat(benchmark::State& s) {
    const auto& v = strings(kHtmlCells);
    for (auto _ : s) {
        QString out;
        // A cell needs at most 40 characters with its tags, and the row tags add 13 per ten cells,
        // so 48 is enough.
        out.reserve(qsizetype(v.size()) * 48);
        for (size_t i = 0; i < v.size(); ++i) {
            if (i % kCols == 0) out += QStringLiteral("<TR>\r\n");
            out += QStringLiteral("<TD class=\"c0\" nowrap>");
            out += v[i];
            out += QStringLiteral("</td>\r\n");
            if ((i + 1) % kCols == 0) out += QStringLiteral("</TR>\r\n");
        }
        benchmark::DoNotOptimize(out);
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * kHtmlCells);
}

void BM_Html(benchmark::State& s) {
    TExStringGrid& g = looks(int(s.range(0)));
    for (auto _ : s) benchmark::DoNotOptimize(g.SaveToHTMLString(QString()));
    s.SetItemsProcessed(int64_t(s.iterations()) * kHtmlCells);
}

#define CLIP_BENCH(f) BENCHMARK(f)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0)
CLIP_BENCH(BM_Floor_TsvJoin);
CLIP_BENCH(BM_Floor_TsvSplit);
CLIP_BENCH(BM_Copy);
CLIP_BENCH(BM_Paste);
BENCHMARK(BM_Floor_HtmlConcat)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The argument here is the number of looks; the cell count stays at kHtmlCells.
BENCHMARK(BM_Html)->Arg(1)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
