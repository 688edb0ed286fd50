// The grid's CSV reader: any bytes, as they are and behind UTF-8 and UTF-16 byte-order marks, with
// the delimiter set or guessed, the Java form, the OEM code page, the first line skipped or not and
// a row limit, load whole or change nothing and leave the grid within the load limits; a loaded
// grid saves and loads back to the same cells, with the delimiter set and with it guessed.
#include "grid_files_fuzz.h"

#include "controls/ExUtil.h"

namespace {

// Texts the writer cannot carry back unchanged: #11 is its own line-break marker, a UTF-8 file has
// no lone surrogates, and a byte-order mark at the file's start is read as the mark.
bool carriesBack(const QStringList& Cells) {
    if (Cells.size() > 2 && Cells[2].startsWith(QChar(0xFEFF))) return false;
    for (const QString& t : Cells)
        for (QChar c : t)
            if (c == QChar(11) || c.isSurrogate()) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const int maxRows = int(int8_t(data[1]));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    static const QChar delimiters[] = {QChar(0), u',', u';', u'\t'};
    for (const QByteArray& input : {bytes, QByteArray("\xEF\xBB\xBF") + bytes, QByteArray("\xFF\xFE", 2) + bytes}) {
        TExStringGrid& g = fuzzfiles::freshGrid();
        g.SetJavaCSV(flags & 1);
        g.SetOemConvert(flags & 2);
        g.SetLoadFirstRow(!(flags & 4));
        g.SetDelimiter(delimiters[(flags >> 3) & 3]);
        const QString path = fuzzfiles::scratchFile("in.csv", input);
        const bool loaded = fuzzfiles::load(g, [&] { g.LoadFromCSV(path, maxRows); });
        g.SetJavaCSV(false);
        g.SetOemConvert(false);
        g.SetLoadFirstRow(true);
        if (!g.Delimiter().isNull() && g.Delimiter() != delimiters[(flags >> 3) & 3]) __builtin_trap();
        if (!loaded || int64_t(g.TotalColCount()) * g.RowCount() > 100'000) continue;
        const QStringList cells = fuzzfiles::snapshot(g);
        if (!carriesBack(cells)) continue;
        g.SetDelimiter(u',');
        const QString again = fuzzfiles::scratchFile("again.csv", QByteArray());
        g.SaveToCSV(again, true);
        g.LoadFromCSV(again, 0);
        if (fuzzfiles::snapshot(g) != cells) __builtin_trap();
        // Saved and loaded with the default settings (the delimiter guessed), a file of two columns
        // or more comes back as it was too.
        if (g.SaveEndCol() > g.SaveStartCol()) {
            g.SetDelimiter(QChar(0));
            g.SaveToCSV(again, true);
            g.LoadFromCSV(again, 0);
            if (fuzzfiles::snapshot(g) != cells) __builtin_trap();
        }
    }
    return 0;
}
