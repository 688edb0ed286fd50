#pragma once
// Shared by the grid's workbook and document fuzzers: one offscreen grid, a scratch folder that
// holds only the input file, and the checks that nothing else was written there and that the grid
// stayed within the load limits.
#include "grid/ExGrid.h"
#include "grid/WorkbookCells.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <exception>
#include "fuzz/QtFuzzApp.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    return 0;
}

namespace fuzzoffice {

inline TExStringGrid& grid() {
    static TExStringGrid* g = [] {
        auto* grid = new TExStringGrid;
        grid->Loaded();
        return grid;
    }();
    return *g;
}

// The input as the only file of the scratch folder, under `name`.
inline QString inputFile(const char* name, const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        QFile::remove(dir.filePath(f));
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

// Only the named file is in its folder.
inline void checkOnlyFile(const QString& path) {
    const QFileInfo info(path);
    const QStringList all = QDir(info.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    if (all != QStringList{info.fileName()}) __builtin_trap();
}

inline void checkWithinLimits(TExStringGrid& g) {
    const long long cells = (long long)g.ColCount() * g.RowCount();
    const long long fixed = (long long)(g.FixedCols() + 1) * (g.FixedRows() + 1);
    if (g.ColCount() > workbook::kMaxCols + g.FixedCols() || g.RowCount() > workbook::kMaxRows + g.FixedRows() ||
        cells > (workbook::kMaxRangeCells + 1) * fixed)
        __builtin_trap();
}

// Runs an operation that may refuse its input with an exception.
template <typename F>
void attempt(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

}  // namespace fuzzoffice
