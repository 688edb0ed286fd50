// The grid's text file: any bytes, as they are and behind a UTF-16 byte-order mark, load whole or
// change nothing, and a loaded grid saves and loads back to the same cells.
#include "grid_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& input : {bytes, QByteArray("\xFF\xFE", 2) + bytes}) {
        TExStringGrid& g = fuzzfiles::freshGrid();
        const QString path = fuzzfiles::scratchFile("in.grid", input);
        if (!fuzzfiles::load(g, [&] { g.LoadFromFile(path); })) continue;
        if (int64_t(g.ColCount()) * g.RowCount() > 100'000) continue;
        const QStringList loaded = fuzzfiles::snapshot(g);
        const QString again = fuzzfiles::scratchFile("again.grid", QByteArray());
        g.SaveToFile(again, true);
        g.LoadFromFile(again);
        if (fuzzfiles::snapshot(g) != loaded) __builtin_trap();
    }
    return 0;
}
