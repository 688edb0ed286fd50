// The document that AppendToDoc opens, on any bytes, in a folder of its own: no crash, and nothing
// but that document is written (a refused document is left as it was).
#include "office_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzoffice::inputFile("in.docx", data, size);
    TExStringGrid& g = fuzzoffice::grid();
    g.SetColCount(2);
    g.SetRowCount(2);
    g.SetCells(1, 1, QStringLiteral("a\nb"));
    bool appended = false;
    fuzzoffice::attempt([&] {
        g.AppendToDoc(path, QStringLiteral("here"));
        appended = true;
    });
    fuzzoffice::checkOnlyFile(path);
    if (!appended) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))
            __builtin_trap();
    }
    return 0;
}
