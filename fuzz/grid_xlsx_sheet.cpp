// The worksheet reader's strict scanner against libxml2, on any bytes as a sheet part: whatever the
// scanner takes, libxml2 takes too, with the same used range, the same cells and the same texts.
// What the scanner gives up is read by libxml2 alone, so only what it takes is compared.
#include "grid/WorkbookCells.h"
#include "grid/XlsxWorkbook.h"

#include <cstddef>
#include <cstdint>
#include "fuzz/QtFuzzApp.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<QString> shared{QStringLiteral("s0"), QString(), QStringLiteral("x\ny")};
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    workbook::SheetData plain;
    QString plainError;
    bool plainOk = false, plainRead = false;
    // The scanner given the bytes at once, and in small pieces as an entry inflates (a piece may end
    // anywhere inside a token).
    for (const qsizetype piece : {qsizetype(0), qsizetype(1 + size % 13)}) {
        workbook::SheetData fast;
        bool scanned = false;
        QString fastError;
        const bool fastOk = xlsx::readSheetXml(xml, shared, fast, true, &scanned, &fastError, piece);
        if (!scanned) continue;
        if (!plainRead) {
            plainOk = xlsx::readSheetXml(xml, shared, plain, false, nullptr, &plainError);
            plainRead = true;
        }
        if (fastOk != plainOk || fastError != plainError) __builtin_trap();
        if (fast.firstCol != plain.firstCol || fast.firstRow != plain.firstRow || fast.lastCol != plain.lastCol ||
            fast.lastRow != plain.lastRow || fast.cells.size() != plain.cells.size())
            __builtin_trap();
        for (size_t i = 0; i < fast.cells.size(); ++i) {
            const workbook::CellText &a = fast.cells[i], &b = plain.cells[i];
            if (a.col != b.col || a.row != b.row || a.skip != b.skip || fast.textOf(a) != plain.textOf(b))
                __builtin_trap();
        }
    }
    return 0;
}
