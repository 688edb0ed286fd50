// Workbooks of 100,000 and 1,000,000 cells (10 columns), saved with SaveToXLS and loaded with
// LoadFromXLS, beside CSV save and load of the same cells: a floor of plain code here, the same cell
// walk (GetSaveCellText, SetLoadCellText) over a comma-separated file with quotes where a text needs
// them, written through the same atomic write, and the grid's own LoadFromCSV. A third pair reads
// the sheet entry of the saved workbook through the zip facade and through libzip alone. Half the
// texts are numbers, half words.
#include "grid/ExGrid.h"
#include "grid/XlsxWorkbook.h"
#include "platform/Files.h"
#include "platform/Zip.h"

#include <QApplication>
#include <QTemporaryDir>
#include <zip.h>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kCols = 10;

QString text(int c, int r) {
    return (c + r) % 2 ? QStringLiteral("%1.25").arg(r * kCols + c) : QStringLiteral("word %1").arg(r % 997);
}

std::unique_ptr<TExStringGrid> filledGrid(int cells) {
    auto g = std::make_unique<TExStringGrid>();
    g->setAttribute(Qt::WA_DontShowOnScreen);
    const int rows = cells / kCols;
    g->SetColCount(kCols);
    g->SetRowCount(rows);
    g->BeginUpdate();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kCols; ++c) g->SetCells(c, r, text(c, r));
    g->EndUpdate();
    return g;
}

QTemporaryDir& tmp() {
    static QTemporaryDir d;
    return d;
}

QString workbookOf(int cells) {
    const QString path = tmp().filePath(QStringLiteral("cells%1.xlsx").arg(cells));
    if (!plat::fileExists(path)) filledGrid(cells)->SaveToXLS(path, true);
    return path;
}

// ---- the CSV floor

void appendCsvField(QString& out, const QString& t) {
    if (t.contains(u',') || t.contains(u'"') || t.contains(u'\n')) {
        out += u'"';
        out += QString(t).replace(u'"', QStringLiteral("\"\""));
        out += u'"';
    } else {
        out += t;
    }
}

void saveCsv(TExStringGrid& g, const QString& path) {
    QString out;
    QString t;
    for (int r = 0; r < g.RowCount(); ++r) {
        for (int c = 0; c < g.ColCount(); ++c) {
            if (c) out += u',';
            (void)g.GetSaveCellText(c, r, t);  // no handler here frees the grid
            appendCsvField(out, t);
        }
        out += QStringLiteral("\r\n");
    }
    plat::atomicWrite(path, out.toUtf8());
}

void loadCsv(TExStringGrid& g, const QString& path) {
    const QString all = QString::fromUtf8(*plat::readFile(path));
    int rows = 0;
    for (qsizetype i = 0; i < all.size(); ++i) rows += all[i] == u'\n';
    g.BeginUpdate();
    g.SetColCount(kCols);
    g.SetRowCount(std::max(1, rows));
    int c = 0, r = 0;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar ch = all[i];
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < all.size() && all[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',' || ch == u'\n') {
            (void)g.SetLoadCellText(c, r, field);  // no handler here frees the grid
            field.clear();
            if (ch == u',') ++c;
            else c = 0, ++r;
        } else if (ch != u'\r') {
            field += ch;
        }
    }
    g.EndUpdate();
}

// ---- the benchmarks

void BM_SaveToXLS(benchmark::State& s) {
    auto g = filledGrid(int(s.range(0)));
    const QString path = tmp().filePath(QStringLiteral("save.xlsx"));
    for (auto _ : s) g->SaveToXLS(path, true);
    s.SetItemsProcessed(s.iterations() * s.range(0));
}

void BM_SaveCsvFloor(benchmark::State& s) {
    auto g = filledGrid(int(s.range(0)));
    const QString path = tmp().filePath(QStringLiteral("save.csv"));
    for (auto _ : s) saveCsv(*g, path);
    s.SetItemsProcessed(s.iterations() * s.range(0));
}

void BM_LoadFromXLS(benchmark::State& s) {
    const QString path = workbookOf(int(s.range(0)));
    TExStringGrid g;
    g.setAttribute(Qt::WA_DontShowOnScreen);
    for (auto _ : s) g.LoadFromXLS(path);
    if (g.RowCount() * g.ColCount() != s.range(0)) s.SkipWithError("wrong cell count");
    s.SetItemsProcessed(s.iterations() * s.range(0));
}

void BM_LoadCsvFloor(benchmark::State& s) {
    const QString path = tmp().filePath(QStringLiteral("load%1.csv").arg(s.range(0)));
    saveCsv(*filledGrid(int(s.range(0))), path);
    TExStringGrid g;
    g.setAttribute(Qt::WA_DontShowOnScreen);
    for (auto _ : s) loadCsv(g, path);
    if (g.RowCount() * g.ColCount() != s.range(0)) s.SkipWithError("wrong cell count");
    s.SetItemsProcessed(s.iterations() * s.range(0));
}

// The grid's own CSV save and load of the same table: the peer the workbook load is held to.
void BM_LoadFromCSV(benchmark::State& s) {
    const QString path = tmp().filePath(QStringLiteral("grid%1.csv").arg(s.range(0)));
    if (!plat::fileExists(path)) filledGrid(int(s.range(0)))->SaveToCSV(path, true);
    TExStringGrid g;
    g.setAttribute(Qt::WA_DontShowOnScreen);
    for (auto _ : s) g.LoadFromCSV(path, 0);
    if (g.RowCount() * g.ColCount() != s.range(0)) s.SkipWithError("wrong cell count");
    s.SetItemsProcessed(s.iterations() * s.range(0));
}

const QString kSheet = QStringLiteral("xl/worksheets/sheet1.xml");

void BM_SheetEntryRead_Facade(benchmark::State& s) {
    const QByteArray bytes = *plat::readFile(workbookOf(int(s.range(0))));
    for (auto _ : s) {
        plat::ZipReader r;
        r.open(bytes);
        benchmark::DoNotOptimize(r.read(kSheet));
    }
}

void BM_SheetEntryRead_Libzip(benchmark::State& s) {
    const QByteArray bytes = *plat::readFile(workbookOf(int(s.range(0))));
    const QByteArray name = kSheet.toUtf8();
    for (auto _ : s) {
        zip_error_t ze;
        zip_error_init(&ze);
        zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
        zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &ze);
        zip_stat_t st;
        zip_stat(za, name.constData(), 0, &st);
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen(za, name.constData(), 0);
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        zip_discard(za);
        zip_error_fini(&ze);
        benchmark::DoNotOptimize(out);
    }
}

// The sheet entry in the pieces the workbook load reads it in.
void BM_SheetEntryStream_Facade(benchmark::State& s) {
    const QByteArray bytes = *plat::readFile(workbookOf(int(s.range(0))));
    std::vector<char> piece(size_t(1) << 16);
    for (auto _ : s) {
        plat::ZipReader r;
        r.open(bytes);
        plat::ZipEntryStream in;
        in.open(r, r.find(kSheet));
        int64_t total = 0;
        for (qsizetype n; (n = in.read(piece.data(), qsizetype(piece.size()))) > 0;) total += n;
        benchmark::DoNotOptimize(total);
    }
}

// The workbook reader alone: the sheet's cells without the grid.
void BM_XlsxReadSheet(benchmark::State& s) {
    const QByteArray bytes = *plat::readFile(workbookOf(int(s.range(0))));
    for (auto _ : s) {
        xlsx::Reader r;
        r.open(bytes);
        workbook::SheetData d;
        r.readSheet(0, d);
        benchmark::DoNotOptimize(d.cells.data());
    }
}

#define CELLS_BENCH(f) BENCHMARK(f)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0)
CELLS_BENCH(BM_SaveToXLS);
CELLS_BENCH(BM_SaveCsvFloor);
CELLS_BENCH(BM_LoadFromXLS);
CELLS_BENCH(BM_LoadCsvFloor);
CELLS_BENCH(BM_LoadFromCSV);
CELLS_BENCH(BM_SheetEntryRead_Facade);
CELLS_BENCH(BM_SheetEntryRead_Libzip);
CELLS_BENCH(BM_SheetEntryStream_Facade);
CELLS_BENCH(BM_XlsxReadSheet);

}  // namespace
