// CSV and XML exchange of the grid, in MB/s of each format's own file, beside their peers in the
// same run. CSV: saving and loading 100,000 and 1,000,000 rows of 10 columns, beside libcsv parsing
// the same file into field strings (the peer) and a std::getline and split loop (the floor), and
// one line of 10,000 fields; loads into a new grid of files whose lines end in CR LF, LF and CR;
// and the first load of 1,000,000 rows in a process of its own, beside the warmed load. XML: saving and loading 100,000 and 1,000,000 cells, beside pugixml
// parsing and writing the same document alone (the floor). Every run reads or writes a real file.
// Freed memory stays in the process (no trimming, no separate mapping of large blocks) for every
// line alike: in a virtual machine a fresh page costs a fault that can outweigh the work measured,
// and whichever line ran after the heap was trimmed paid it, so the same code measured tens of
// times slower depending on what ran before it. For the same reason every line runs untimed
// first: the first run of a size also pays for the heap's growth.
#include "grid/ExGrid.h"
#include "grid/GridCsvFormat.h"
#include "platform/Files.h"
#include "platform/XmlDoc.h"

#include "bench/support/BenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <csv.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCols = 10;

QString textOf(int c, int r) { return QStringLiteral("cell %1.%2").arg(r).arg(c); }

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    if (!dir.isValid()) std::abort();
    return dir;
}

QString pathOf(const char* Name) { return folder().filePath(QString::fromLatin1(Name)); }

// A grid of Rows x Cols texts, made once per size and kept to the end of the process.
TExStringGrid& filled(int Rows, int Cols) {
    static auto& grids = *new std::map<std::pair<int, int>, std::unique_ptr<TExStringGrid>>;
    auto& g = grids[{Rows, Cols}];
    if (!g) {
        g = std::make_unique<TExStringGrid>();
        g->SetColCount(Cols);
        g->SetRowCount(Rows);
        g->BeginUpdate();
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) g->SetCells(c, r, textOf(c, r));
        g->EndUpdate();
    }
    return *g;
}

// The grid the loads go into, the same size, so each load replaces every cell.
TExStringGrid& target(int Rows, int Cols) {
    static auto& grids = *new std::map<std::pair<int, int>, std::unique_ptr<TExStringGrid>>;
    auto& g = grids[{Rows, Cols}];
    if (!g) {
        g = std::make_unique<TExStringGrid>();
        g->SetColCount(Cols);
        g->SetRowCount(Rows);
        g->SetDelimiter(u',');
    }
    return *g;
}

qint64 sizeOf(const QString& Path) { return QFileInfo(Path).size(); }

// The CSV file of a grid size, written once.
QString csvFile(int Rows, int Cols) {
    const QString path = folder().filePath(QStringLiteral("seed-%1x%2.csv").arg(Rows).arg(Cols));
    if (!QFileInfo::exists(path)) filled(Rows, Cols).SaveToCSV(path, false);
    return path;
}

// The same file with its lines ending in CR LF (0, as the grid writes), LF (1) or CR (2).
QString csvFile(int Rows, int Cols, int LineEnd) {
    if (LineEnd == 0) return csvFile(Rows, Cols);
    const char* names[] = {"", "lf", "cr"};
    const QString path = folder().filePath(QStringLiteral("seed-%1x%2-%3.csv").arg(Rows).arg(Cols).arg(names[LineEnd]));
    if (!QFileInfo::exists(path)) {
        QByteArray bytes = *plat::readFile(csvFile(Rows, Cols));
        bytes.replace("\r\n", LineEnd == 1 ? "\n" : "\r");
        if (!plat::atomicWrite(path, bytes)) std::abort();
    }
    return path;
}

void BM_CsvSave(benchmark::State& s) {
    const int rows = int(s.range(0)), cols = int(s.range(1));
    TExStringGrid& g = filled(rows, cols);
    const QString path = pathOf("save.csv");
    for (auto _ : s) g.SaveToCSV(path, false);
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

void BM_CsvLoad(benchmark::State& s) {
    const int rows = int(s.range(0)), cols = int(s.range(1));
    const QString path = csvFile(rows, cols);
    TExStringGrid& g = target(rows, cols);
    for (auto _ : s) g.LoadFromCSV(path, 0);
    if (g.Cells(cols - 1, rows - 1) != textOf(cols - 1, rows - 1)) std::abort();
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

// A load into a grid made empty for it: every cell's text is new (the grid is made and freed
// outside the time).
void BM_CsvLoadFresh(benchmark::State& s) {
    const int rows = int(s.range(0)), cols = int(s.range(1));
    const QString path = csvFile(rows, cols, s.range(2));
    for (auto _ : s) {
        s.PauseTiming();
        auto g = std::make_unique<TExStringGrid>();
        g->SetDelimiter(u',');
        s.ResumeTiming();
        g->LoadFromCSV(path, 0);
        s.PauseTiming();
        if (g->Cells(cols - 1, rows - 1) != textOf(cols - 1, rows - 1)) std::abort();
        g.reset();
        s.ResumeTiming();
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

// The reader alone, without the grid: decoding the file and every field's text, as the peer does.
void BM_CsvReaderAlone(benchmark::State& s) {
    const int rows = int(s.range(0)), cols = int(s.range(1));
    const QString path = csvFile(rows, cols);
    gridcsv::TCsvReadOptions o;
    o.Delimiter = u',';
    for (auto _ : s) {
        const std::optional<QByteArray> bytes = plat::readFile(path);
        const gridcsv::TCsvRead read = gridcsv::ReadCsv(plat::decodeText(*bytes), o);
        std::vector<QString> fields;
        fields.reserve(read.Fields.size());
        for (qsizetype i = 0; i < qsizetype(read.Fields.size()); ++i) fields.push_back(read.FieldText(i));
        if (read.Rows() != rows) std::abort();
        benchmark::DoNotOptimize(fields.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

// The peer: libcsv over the file's bytes, each field into a string of its own.
struct CsvSink {
    std::vector<std::string> fields;
    size_t rows = 0;
};

void BM_Peer_LibcsvParse(benchmark::State& s) {
    const int rows = int(s.range(0)), cols = int(s.range(1));
    const QString path = csvFile(rows, cols);
    for (auto _ : s) {
        const std::optional<QByteArray> bytes = plat::readFile(path);
        CsvSink sink;
        sink.fields.reserve(size_t(rows) * size_t(cols));
        csv_parser p;
        csv_init(&p, CSV_APPEND_NULL);
        csv_parse(
            &p, bytes->constData(), size_t(bytes->size()),
            [](void* f, size_t n, void* d) { static_cast<CsvSink*>(d)->fields.emplace_back(static_cast<char*>(f), n); },
            [](int, void* d) { ++static_cast<CsvSink*>(d)->rows; }, &sink);
        csv_fini(&p, nullptr, nullptr, &sink);
        csv_free(&p);
        if (sink.rows != size_t(rows)) std::abort();
        benchmark::DoNotOptimize(sink.fields.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

// The floor: lines by std::getline, split at the commas (no quotes understood).
void BM_Floor_GetlineSplit(benchmark::State& s) {
    const int rows = int(s.range(0)), cols = int(s.range(1));
    const QString path = csvFile(rows, cols);
    for (auto _ : s) {
        const std::optional<QByteArray> bytes = plat::readFile(path);
        std::istringstream in(bytes->toStdString());
        std::vector<std::string> fields;
        fields.reserve(size_t(rows) * size_t(cols));
        std::string line;
        while (std::getline(in, line)) {
            size_t from = 0;
            for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
                fields.emplace_back(line, from, comma - from);
            fields.emplace_back(line, from);
        }
        benchmark::DoNotOptimize(fields.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

// The XML document of a number of cells, written once.
QString xmlFile(int Cells) {
    const QString path = folder().filePath(QStringLiteral("seed-%1.xml").arg(Cells));
    if (!QFileInfo::exists(path)) filled(Cells / kCols, kCols).SaveToXML(path, "LIST", "REC", nullptr, true);
    return path;
}

void BM_XmlSave(benchmark::State& s) {
    const int cells = int(s.range(0));
    TExStringGrid& g = filled(cells / kCols, kCols);
    const QString path = pathOf("save.xml");
    for (auto _ : s) g.SaveToXML(path, "LIST", "REC", nullptr, true);
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

void BM_XmlLoad(benchmark::State& s) {
    const int cells = int(s.range(0));
    const QString path = xmlFile(cells);
    TExStringGrid& g = target(cells / kCols, kCols);
    for (auto _ : s) g.LoadFromXML(path, false, false);
    if (g.Cells(kCols - 1, cells / kCols - 1) != textOf(kCols - 1, cells / kCols - 1)) std::abort();
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

// The strict XML facade alone (its quick pass vouches for the document, or libxml2 decides, then the
// pugixml tree is made): what a load of a document outside the compact reading pays before the grid
// sees a record.
void BM_XmlFacadeAlone(benchmark::State& s) {
    const QString path = xmlFile(int(s.range(0)));
    for (auto _ : s) {
        plat::XmlDocument doc;
        if (!doc.load(path)) std::abort();
        benchmark::DoNotOptimize(doc.root().node());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

void BM_Floor_PugixmlParse(benchmark::State& s) {
    const QString path = xmlFile(int(s.range(0)));
    for (auto _ : s) {
        const std::optional<QByteArray> bytes = plat::readFile(path);
        pugi::xml_document doc;
        if (!doc.load_buffer(bytes->constData(), size_t(bytes->size()))) std::abort();
        benchmark::DoNotOptimize(doc.first_child());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

void BM_Floor_PugixmlWrite(benchmark::State& s) {
    const QString path = xmlFile(int(s.range(0)));
    pugi::xml_document doc;
    const std::optional<QByteArray> bytes = plat::readFile(path);
    if (!doc.load_buffer(bytes->constData(), size_t(bytes->size()))) std::abort();
    const std::string out = pathOf("pugi.xml").toStdString();
    for (auto _ : s)
        if (!doc.save_file(out.c_str(), "", pugi::format_raw, pugi::encoding_latin1)) std::abort();
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

// The first load in a process of its own, as a user meets it: the program started, one file
// loaded into a new grid, timed inside the child (the process's start and end are not counted),
// without the allocator settings of this program. Beside it in the same run, BM_CsvLoadFresh with
// the same arguments gives the warmed figure.
void BM_CsvFirstLoadInAFreshProcess(benchmark::State& s) {
    const int rows = int(s.range(0)), cols = int(s.range(1));
    const QString path = csvFile(rows, cols, s.range(2));
    for (auto _ : s) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-csv-load"), path});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) std::abort();
        bool ok = false;
        const double seconds = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (!ok) std::abort();
        s.SetIterationTime(seconds);
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * sizeOf(path));
}

// The child's side: one load into a new grid, its seconds on standard output.
int firstCsvLoad(const QString& Path) {
    TExStringGrid g;
    g.SetDelimiter(u',');
    QElapsedTimer t;
    t.start();
    g.LoadFromCSV(Path, 0);
    const qint64 ns = t.nsecsElapsed();
    std::printf("%.6f\n", double(ns) / 1e9);
    return g.RowCount() > 0 ? 0 : 1;
}

// At least three timed runs of the large sizes (one run of 1,000,000 rows takes about a second, and
// a figure of one or two runs on a shared machine says more about the machine than the code).
#define CSV_BENCH(f)                                                                                              \
    BENCHMARK(f)->Args({100'000, kCols})->Args({1'000'000, kCols})->Args({1, 10'000})->Unit(benchmark::kMillisecond) \
        ->MinWarmUpTime(0.2)->MinTime(3.0)
CSV_BENCH(BM_CsvSave);
CSV_BENCH(BM_CsvLoad);
// Lines ending in CR LF, LF and CR.
BENCHMARK(BM_CsvLoadFresh)
    ->ArgsProduct({{100'000, 1'000'000}, {kCols}, {0, 1, 2}})
    ->Args({1, 10'000, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->MinTime(3.0);
BENCHMARK(BM_CsvFirstLoadInAFreshProcess)
    ->Args({1'000'000, kCols, 0})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
CSV_BENCH(BM_CsvReaderAlone);
CSV_BENCH(BM_Peer_LibcsvParse);
CSV_BENCH(BM_Floor_GetlineSplit);
#define XML_BENCH(f)                                                                                   \
    BENCHMARK(f)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2)->MinTime(1.0)
XML_BENCH(BM_XmlSave);
XML_BENCH(BM_XmlLoad);
XML_BENCH(BM_XmlFacadeAlone);
XML_BENCH(BM_Floor_PugixmlParse);
XML_BENCH(BM_Floor_PugixmlWrite);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--first-csv-load") == 0) {
        bench::offscreenUnlessChosen();
        QApplication app(argc, argv);
        return firstCsvLoad(QString::fromLocal8Bit(argv[2]));
    }
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
