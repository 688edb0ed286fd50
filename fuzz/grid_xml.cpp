// The grid's XML reader: any bytes, with each pair of LevelToRow and LoadFieldDescr, load or are
// refused without change, and a load leaves the grid within the limits.
#include "grid_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzzfiles::scratchFile("in.xml", bytes);
    for (int pair = 0; pair < 4; ++pair) {
        TExStringGrid& g = fuzzfiles::freshGrid();
        fuzzfiles::load(g, [&] { g.LoadFromXML(path, pair & 1, pair & 2); });
    }
    return 0;
}
