// The grid's fixed-width reader: positions, trimming and the row limit from the fuzz data, then any
// bytes as the file. Fewer than two positions, or more columns than the grid holds, are refused
// without change; a load leaves the grid within the limits and every field in its column.
#include "grid_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t count = data[0] % 8;
    const bool trim = data[0] & 8;
    const int maxRows = int(int8_t(data[1]));
    if (size < 2 + count * 2) return 0;
    std::vector<int> positions;
    for (size_t i = 0; i < count; ++i) positions.push_back(int(int16_t(data[2 + 2 * i] | data[3 + 2 * i] << 8)));
    const size_t at = 2 + count * 2;
    const QByteArray bytes(reinterpret_cast<const char*>(data + at), qsizetype(size - at));
    TExStringGrid& g = fuzzfiles::freshGrid();
    const QString path = fuzzfiles::scratchFile("in.txt", bytes);
    std::vector<int> used = positions;
    if (!fuzzfiles::load(g, [&] { g.LoadFromFixed(path, used, trim, maxRows); })) return 0;
    if (!std::is_sorted(used.begin(), used.end())) __builtin_trap();
    if (used.size() < 2 || g.ColCount() != g.FixedCols() + int(used.size()) - 1) __builtin_trap();
    return 0;
}
