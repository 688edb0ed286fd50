// Sorting rows of arbitrary texts: up to four columns, a style per column, Full, the blanks rule
// and both directions, with a custom comparison answering from the input. Whatever the answers,
// the rows afterwards are those before in another order, each whole, with the cross-reference
// telling where each stood; with styles that order consistently the rows are in order.
//
// Input: byte 0 the settings (bit 0 Full, 1 IgnoreBlanks, 2 blanks last, 3 descending, 4
// IgnoreCase, 5 AutoFormat off, 6 rows moved swap by swap, 7 sort through the index list), byte 1
// the column count (1 to 4) and the sort column, bytes 2 to 5 the styles of columns 1 to 4; then
// the cell texts, one a line, row by row, up to a NUL; the bytes after it answer the custom
// comparisons in turn (-1, 0 or 1).
#include "fuzz/QtFuzzApp.h"
#include "grid/ExGrid.h"

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzqt::StartApplication(argc, argv);
    return 0;
}

namespace {

TExStringGrid& grid() {
    static TExStringGrid* g = new TExStringGrid;
    return *g;
}

// Styles that order rows by their keys alone, consistently.
bool consistent(TSortStyle s) {
    switch (s) {
        case ssAlphabetic:
        case ssAlphaCase:
        case ssAlphaNoCase:
        case ssHTML:
        case ssDate:
        case ssDateTime:
        case ssTime:
        case ssShortDateEU:
        case ssShortDateUS:
        case ssImages:
        case ssCheckBox:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint8_t flags = data[0];
    const int cols = 1 + (data[1] & 3);
    const int sortCol = 1 + ((data[1] >> 2) % cols);
    TSortStyle styles[5] = {ssAlphabetic, ssAlphabetic, ssAlphabetic, ssAlphabetic, ssAlphabetic};
    for (int c = 1; c <= cols; ++c) styles[c] = TSortStyle(data[1 + c] % 20);
    size_t pos = 6;
    size_t end = pos;
    while (end < size && data[end] != 0) ++end;
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data + pos), qsizetype(end - pos)).split(u'\n');
    std::vector<int8_t> answers;
    for (size_t i = end + 1; i < size; ++i) answers.push_back(int8_t(int(data[i] % 3) - 1));

    TExStringGrid& g = grid();
    g.OnGetFormat = nullptr;
    g.OnCustomCompare = nullptr;
    g.OnRawCompare = nullptr;
    g.SortIndexes().Clear();
    g.SetColCount(cols + 1);
    const int rows = std::min<int>(64, (int(lines.size()) + cols - 1) / cols);
    g.SetRowCount(1 + rows);
    // Column 0 names each row; the cross-reference and the check below follow the names.
    std::vector<QStringList> before(size_t(rows) + 1);
    for (int r = 0; r <= rows; ++r) {
        before[size_t(r)] << QString::number(r);
        g.SetCells(0, r, QString::number(r));
        for (int c = 1; c <= cols; ++c) {
            const int i = (r - 1) * cols + (c - 1);
            const QString t = r > 0 && i < lines.size() ? lines[i] : QString();
            g.SetCells(c, r, t);
            before[size_t(r)] << t;
        }
    }
    TSortSettings& s = g.SortSettings();
    s.SetFull(flags & 1);
    s.SetIgnoreBlanks(flags & 2);
    s.SetBlankPos(flags & 4 ? blLast : blFirst);
    s.SetDirection(flags & 8 ? sdDescending : sdAscending);
    s.SetIgnoreCase(flags & 16);
    s.SetAutoFormat(!(flags & 32));
    g.OnGetFormat = [&](QObject*, int32_t ACol, TSortStyle& st, QString&, QString&) {
        if (ACol >= 1 && ACol <= cols) st = styles[ACol];
    };
    size_t next = 0;
    g.OnCustomCompare = [&](QObject*, const QString&, const QString&, int32_t& res) {
        res = answers.empty() ? 0 : answers[next++ % answers.size()];
    };
    if (flags & 64)
        g.OnRawCompare = [&](QObject*, int32_t, int32_t r1, int32_t r2, int32_t& res) {
            if (r1 < 0 || r2 < 0 || r1 >= g.RowCount() || r2 >= g.RowCount()) __builtin_trap();
            res = answers.empty() ? 0 : answers[next++ % answers.size()];
        };
    g.InitSortXRef();
    if (flags & 128) {
        for (int c = sortCol; c <= cols; ++c) g.SortIndexes().AddIndex(c, ((flags >> 3) & 1) == 0);
        g.QSortIndexed();
    } else {
        g.Sort(sortCol, s.Direction());
    }

    // Every row whole, once, where the cross-reference says it came from.
    if (g.RowCount() != rows + 1 || g.SortRowXRef().Count() != rows + 1) __builtin_trap();
    std::vector<bool> seen(size_t(rows) + 1, false);
    for (int r = 0; r <= rows; ++r) {
        const int from = g.Cells(0, r).toInt();
        if (from < 0 || from > rows || seen[size_t(from)]) __builtin_trap();
        seen[size_t(from)] = true;
        if (g.SortRowXRef().Items(r) != from) __builtin_trap();
        for (int c = 1; c <= cols; ++c)
            if (g.Cells(c, r) != before[size_t(from)][c]) __builtin_trap();
    }
    if (g.Cells(0, 0) != "0") __builtin_trap();

    // With consistent styles in every compared column and Full on, no neighbours are out of
    // order: SortLine would exchange them.
    bool ordered = (flags & 1) && !(flags & 128);
    for (int c = sortCol; c <= cols && ordered; ++c) ordered = consistent(styles[c]);
    if (ordered) {
        g.OnRawCompare = nullptr;
        for (int r = 1; r < rows; ++r)
            if (g.SortLine(sortCol, r, r + 1)) __builtin_trap();
    }
    return 0;
}
