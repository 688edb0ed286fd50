// The legacy workbook reader on any bytes: through the grid (sheet list, active and named sheet
// loads; no crash, nothing written beside the input, the grid within the load limits), and the
// container and record readers directly, an input without the container's signature read as a
// workbook stream, so that mutations reach the records without first breaking the container.
#include "grid/BiffWorkbook.h"
#include "grid/CompoundFile.h"
#include "office_fuzz.h"

namespace {

struct Count : biff::CellSink {
    size_t cells = 0;
    void number(uint32_t, uint32_t, double, bool) override { ++cells; }
    void text(uint32_t, uint32_t, std::u16string_view) override { ++cells; }
    void boolean(uint32_t, uint32_t, bool) override { ++cells; }
    void error(uint32_t, uint32_t) override { ++cells; }
};

// Every sheet of the stream read: no more cells than the stream has bytes.
void readRecords(const std::string& stream) {
    biff::Book book;
    if (!book.open(stream)) return;
    if (book.sharedCount() > stream.size()) __builtin_trap();
    for (size_t i = 0; i < book.sheets().size(); ++i) {
        Count c;
        if (book.readSheet(int(i), c) && c.cells > stream.size()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!cfb::Container::hasSignature(bytes)) {
        readRecords(std::string(bytes));
        return 0;
    }
    cfb::Container box;
    std::string stream;
    if (box.open(bytes) && box.readStream("Workbook", stream)) {
        if (stream.size() > size) __builtin_trap();
        readRecords(stream);
    }

    const QString path = fuzzoffice::inputFile("in.xls", data, size);
    TExStringGrid& g = fuzzoffice::grid();
    g.SetColCount(3);
    g.SetRowCount(3);
    QString first = QStringLiteral("Sheet1");
    fuzzoffice::attempt([&] {
        const std::unique_ptr<QStringList> names = g.GetXLSSheets(path);
        if (!names->isEmpty()) first = names->last();
    });
    fuzzoffice::attempt([&] { g.LoadFromXLS(path); });
    fuzzoffice::checkWithinLimits(g);
    fuzzoffice::attempt([&] { g.LoadFromXLSSheet(path, first); });
    fuzzoffice::checkWithinLimits(g);
    fuzzoffice::checkOnlyFile(path);
    return 0;
}
