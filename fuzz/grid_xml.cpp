// The grid's XML reader: any bytes, with each pair of LevelToRow and LoadFieldDescr, load or are
// refused without change, and a load leaves the grid within the limits. The records walked in the
// compact reading of a document are those walked in its general tree.
#include "grid/GridXmlFormat.h"
#include "grid_files_fuzz.h"
#include "platform/XmlDoc.h"

namespace {

bool sameCells(gridxml::TXmlRead& A, gridxml::TXmlRead& B) {
    if (A.OverLimits != B.OverLimits || A.ColCount != B.ColCount || A.RowCount != B.RowCount ||
        A.Cells.size() != B.Cells.size())
        return false;
    for (size_t i = 0; i < A.Cells.size(); ++i)
        if (A.Cells[i].Col != B.Cells[i].Col || A.Cells[i].Row != B.Cells[i].Row ||
            A.Cells[i].TakeText() != B.Cells[i].TakeText())
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzzfiles::scratchFile("in.xml", bytes);
    for (int pair = 0; pair < 4; ++pair) {
        TExStringGrid& g = fuzzfiles::freshGrid();
        fuzzfiles::load(g, [&] { g.LoadFromXML(path, pair & 1, pair & 2); });
    }
    plat::XmlCompactDocument compact;
    plat::XmlDocument general;
    if (!compact.load(bytes)) return 0;
    if (!general.loadBytes(bytes)) __builtin_trap();
    for (int options = 0; options < 16; ++options) {
        gridxml::TXmlReadOptions o;
        o.LevelToRow = options & 1;
        o.LoadFieldDescr = options & 2;
        o.HeaderNames = options & 4;
        o.QuoteEmptyCells = options & 8;
        o.RowBase = options & 4 ? 0 : 1;
        o.DocumentBytes = bytes.size();
        gridxml::TXmlRead a = gridxml::ReadRecords(compact, o), b = gridxml::ReadRecords(general.root().node(), o);
        if (!sameCells(a, b)) __builtin_trap();
    }
    return 0;
}
