// The grid's text stream: any bytes followed by other data load whole or change nothing (the
// stream's position too), and a load leaves the stream before the other data.
#include "grid_files_fuzz.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString trailer = QStringLiteral("\r\n#end\r\n");
    const QByteArray tail(reinterpret_cast<const char*>(trailer.utf16()), trailer.size() * 2);
    QBuffer in;
    in.setData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) + tail);
    in.open(QIODevice::ReadOnly);
    TExStringGrid& g = fuzzfiles::freshGrid();
    if (!fuzzfiles::load(g, [&] { g.LoadFromStream(&in); })) {
        if (in.pos() != 0) __builtin_trap();
        return 0;
    }
    // With the input's units whole, the other data is still there to read.
    if (size % 2 == 0 && !in.readAll().endsWith(tail.right(12))) __builtin_trap();
    return 0;
}
