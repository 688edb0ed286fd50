// The legacy workbook reader through the grid: sheet list, active and named sheet loads on any
// bytes. No crash, nothing written beside the input, the grid within the load limits.
#include "office_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
