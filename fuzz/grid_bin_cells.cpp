// The grid's binary cell records, read at a point from a stream and in the clipboard's framing:
// any bytes load whole or change nothing, and what loads saves and loads back to the same cells.
#include "grid_files_fuzz.h"

#include "controls/sgdd.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first three bytes choose the road and the point.
    const bool framed = data[0] & 1;
    const QPoint at(data[1] % 6, data[2] % 6);
    const QByteArray records(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    TExStringGrid& g = fuzzfiles::freshGrid();
    bool loaded;
    if (framed) {
        const QByteArray block = sgdd::WriteGridCellsBlock(records);
        loaded = fuzzfiles::load(g, [&] { g.LoadAtPointFromCellsBlock(at, block); });
    } else {
        QBuffer in;
        in.setData(records);
        in.open(QIODevice::ReadOnly);
        // No handler is set: a load that reports the grid gone is a fault.
        loaded = fuzzfiles::load(g, [&] {
            if (!g.LoadAtPointFromBinStream(at, &in)) __builtin_trap();
        });
    }
    if (!loaded || int64_t(g.TotalColCount()) * g.RowCount() > 100'000) return 0;
    const QStringList state = fuzzfiles::snapshot(g);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    if (!g.SaveToBinStream(&out)) __builtin_trap();
    out.seek(0);
    if (!g.LoadFromBinStream(&out)) __builtin_trap();
    if (fuzzfiles::snapshot(g) != state) __builtin_trap();
    return 0;
}
