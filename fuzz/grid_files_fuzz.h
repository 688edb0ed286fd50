#pragma once
// Shared by the fuzzers of the grid's own files: one offscreen string grid made once and put back
// to a small known state before each input, a scratch folder, and the checks every reader must
// keep: a refused input changes nothing, a loaded grid stays within the load limits.
#include "grid/ExGrid.h"
#include "grid/GridLoadLimits.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include "fuzz/QtFuzzApp.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    return 0;
}

namespace fuzzfiles {

inline TExStringGrid& grid() {
    static TExStringGrid* g = new TExStringGrid;
    return *g;
}

// Four by four with two marked cells, one of them with a colour.
inline TExStringGrid& freshGrid() {
    TExStringGrid& g = grid();
    g.Clear();
    g.SetColCount(4);
    g.SetRowCount(4);
    g.SetMultilinecells(true);
    g.SetCells(1, 1, QStringLiteral("mark"));
    g.GetCellProperties(2, 2)->SetBrushColor(0x123456);
    return g;
}

inline QStringList snapshot(TExStringGrid& g) {
    QStringList out{QString::number(g.ColCount()), QString::number(g.RowCount())};
    for (int r = 0; r < g.RowCount() && r < 8; ++r)
        for (int c = 0; c < g.TotalColCount() && c < 8; ++c) out << g.Cells(c, r);
    out << QString::number(g.CellHasProperties(2, 2) ? g.GridObjects(2, 2)->BrushColor() : 0);
    return out;
}

inline void checkLimits(TExStringGrid& g) {
    if (g.ColCount() < 1 || g.ColCount() > gridlimits::kMaxCols) __builtin_trap();
    if (g.RowCount() < 1 || g.RowCount() > gridlimits::kMaxRows) __builtin_trap();
}

inline QString scratchFile(const char* name, const QByteArray& bytes) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(bytes);
    return path;
}

// Runs a load: refused (it raised) leaves the snapshot; accepted leaves the grid within the limits.
template <typename F>
bool load(TExStringGrid& g, F&& Load) {
    const QStringList before = snapshot(g);
    try {
        Load();
    } catch (const plat::Error&) {
        if (snapshot(g) != before) __builtin_trap();
        return false;
    }
    checkLimits(g);
    return true;
}

}  // namespace fuzzfiles
