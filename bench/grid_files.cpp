// The grid's own formats at 100,000 and 1,000,000 cells (10 columns): both text dialects and the
// binary cell stream (a tenth of the cells with properties), saving and loading, beside QDataStream
// writing and reading the same strings (the floor), in the same run. Bytes per second count the
// bytes of each format's own output, and for the floor those of its stream. The file dialect goes
// through a real file in a temporary folder (written whole, flushed and renamed).
#include "grid/ExGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kCols = 10;

QString textOf(int c, int r) { return QStringLiteral("cell %1.%2").arg(r).arg(c); }

// A grid of the given cells, every tenth one coloured, made once per size.
TExStringGrid& filled(int Cells) {
    // Kept to the end of the process: grids may not outlive the application object at exit.
    static auto& grids = *new std::map<int, std::unique_ptr<TExStringGrid>>;
    auto& g = grids[Cells];
    if (!g) {
        g = std::make_unique<TExStringGrid>();
        g->SetColCount(kCols);
        g->SetRowCount(Cells / kCols);
        g->BeginUpdate();
        for (int r = 0; r < Cells / kCols; ++r)
            for (int c = 0; c < kCols; ++c) {
                g->SetCells(c, r, textOf(c, r));
                if ((r * kCols + c) % 10 == 3) g->GetCellProperties(c, r)->SetBrushColor(0x00FF00 + c);
            }
        g->EndUpdate();
    }
    return *g;
}

// A second grid the loads go into: the same size, so each load replaces every cell.
TExStringGrid& target(int Cells) {
    // Kept to the end of the process: grids may not outlive the application object at exit.
    static auto& grids = *new std::map<int, std::unique_ptr<TExStringGrid>>;
    auto& g = grids[Cells];
    if (!g) {
        g = std::make_unique<TExStringGrid>();
        g->SetColCount(kCols);
        g->SetRowCount(Cells / kCols);
    }
    return *g;
}

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    if (!dir.isValid()) std::abort();
    return dir;
}

enum Format { kStream, kFile, kBinary };

QByteArray saved(int Cells, Format F) {
    static std::map<std::pair<int, int>, QByteArray> cache;
    QByteArray& bytes = cache[{Cells, F}];
    if (bytes.isEmpty()) {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        if (F == kStream) filled(Cells).SaveToStream(&b);
        if (F == kBinary) benchmark::DoNotOptimize(filled(Cells).SaveToBinStream(&b));
        if (F == kFile) {
            const QString path = folder().filePath(QStringLiteral("seed.grid"));
            filled(Cells).SaveToFile(path, true);
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) std::abort();
            bytes = f.readAll();
        }
    }
    return bytes;
}

void save(benchmark::State& s, Format F) {
    const int cells = int(s.range(0));
    TExStringGrid& g = filled(cells);
    const QString path = folder().filePath(QStringLiteral("save.grid"));
    for (auto _ : s) {
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        if (F == kStream) g.SaveToStream(&b);
        if (F == kBinary) benchmark::DoNotOptimize(g.SaveToBinStream(&b));
        if (F == kFile) g.SaveToFile(path, true);
        benchmark::DoNotOptimize(out.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * saved(cells, F).size());
    s.counters["cells"] = cells;
}

void load(benchmark::State& s, Format F) {
    const int cells = int(s.range(0));
    const QByteArray bytes = saved(cells, F);
    TExStringGrid& g = target(cells);
    const QString path = folder().filePath(QStringLiteral("load.grid"));
    if (F == kFile) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        f.write(bytes);
    }
    for (auto _ : s) {
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        if (F == kStream) g.LoadFromStream(&b);
        if (F == kBinary) benchmark::DoNotOptimize(g.LoadFromBinStream(&b));
        if (F == kFile) g.LoadFromFile(path);
    }
    if (g.Cells(kCols - 1, cells / kCols - 1) != textOf(kCols - 1, cells / kCols - 1)) std::abort();
    s.SetBytesProcessed(int64_t(s.iterations()) * bytes.size());
    s.counters["cells"] = cells;
}

// The floor: the same strings through QDataStream, written into and read from a byte array.
QByteArray floorBytes(int Cells) {
    static std::map<int, QByteArray> cache;
    QByteArray& bytes = cache[Cells];
    if (bytes.isEmpty()) {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (int r = 0; r < Cells / kCols; ++r)
            for (int c = 0; c < kCols; ++c) out << textOf(c, r);
    }
    return bytes;
}

void BM_Floor_QDataStreamWrite(benchmark::State& s) {
    const int cells = int(s.range(0));
    std::vector<QString> texts;
    texts.reserve(size_t(cells));
    for (int r = 0; r < cells / kCols; ++r)
        for (int c = 0; c < kCols; ++c) texts.push_back(textOf(c, r));
    for (auto _ : s) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (const QString& t : texts) out << t;
        benchmark::DoNotOptimize(bytes.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * floorBytes(cells).size());
    s.counters["cells"] = cells;
}

void BM_Floor_QDataStreamRead(benchmark::State& s) {
    const int cells = int(s.range(0));
    const QByteArray bytes = floorBytes(cells);
    std::vector<QString> texts(static_cast<size_t>(cells));
    for (auto _ : s) {
        QDataStream in(bytes);
        for (QString& t : texts) in >> t;
        benchmark::DoNotOptimize(texts.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * bytes.size());
    s.counters["cells"] = cells;
}

void BM_TextStreamSave(benchmark::State& s) { save(s, kStream); }
void BM_TextStreamLoad(benchmark::State& s) { load(s, kStream); }
void BM_TextFileSave(benchmark::State& s) { save(s, kFile); }
void BM_TextFileLoad(benchmark::State& s) { load(s, kFile); }
void BM_BinaryStreamSave(benchmark::State& s) { save(s, kBinary); }
void BM_BinaryStreamLoad(benchmark::State& s) { load(s, kBinary); }

#define FILES_BENCH(f) BENCHMARK(f)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0)
FILES_BENCH(BM_Floor_QDataStreamWrite);
FILES_BENCH(BM_Floor_QDataStreamRead);
FILES_BENCH(BM_TextStreamSave);
FILES_BENCH(BM_TextStreamLoad);
FILES_BENCH(BM_TextFileSave);
FILES_BENCH(BM_TextFileLoad);
FILES_BENCH(BM_BinaryStreamSave);
FILES_BENCH(BM_BinaryStreamLoad);

}  // namespace
