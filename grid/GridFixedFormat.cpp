/*
 * Converts between rows of cell texts and fixed-width lines: writing pads or cuts each text to its
 * column's width, reading slices every line at the given character positions into one flat list of
 * cells.
 */
#include "grid/GridFixedFormat.h"

#include <algorithm>

namespace gridfixed {

void AppendRow(QString& Out, const std::vector<int>& Widths, const std::vector<QString>& Texts) {
    for (size_t c = 0; c < Texts.size() && c < Widths.size(); ++c) {
        // A negative width counts as zero, so the column writes nothing.
        const qsizetype w = std::max(0, Widths[c]);
        const QString& t = Texts[c];
        if (t.size() >= w) {
            Out += QStringView(t).first(w);
        } else {
            Out += t;
            Out += QString(w - t.size(), u' ');
        }
    }
    Out += QLatin1StringView("\r\n");
}

TFixedRead ReadFixed(QStringView Text, const std::vector<int>& Positions, bool DoTrim, int64_t MaxRows) {
    TFixedRead r;
    if (Positions.size() < 2) return r;
    r.Fields = int(Positions.size()) - 1;
    // Only -1 means no limit; 0 and other negatives still read one row.
    const int64_t limit = MaxRows == -1 ? -1 : std::max<int64_t>(1, MaxRows);
    const qsizetype n = Text.size();
    qsizetype pos = 0;
    int64_t rows = 0;
    while (pos < n && (limit < 0 || rows < limit)) {
        qsizetype end = pos;
        while (end < n && Text[end] != u'\r' && Text[end] != u'\n') ++end;
        const QStringView line = Text.sliced(pos, end - pos);
        for (int k = 0; k < r.Fields; ++k) {
            // Positions are 1-based; anything before the line's start reads from it.
            const qsizetype from = std::clamp<qsizetype>(qsizetype(Positions[size_t(k)]) - 1, 0, line.size());
            // Positions 1, 4, 9 cut "abcde" into "abc" and "de"; descending positions give an
            // empty field.
            const qsizetype to = std::clamp<qsizetype>(qsizetype(Positions[size_t(k) + 1]) - 1, from, line.size());
            QStringView f = line.sliced(from, to - from);
            if (DoTrim) f = f.trimmed();
            // Short lines also add Fields cells, keeping rows aligned.
            r.Cells.push_back(f.toString());
        }
        ++rows;
        pos = end;
        // CR LF counts as one break, so it adds no blank row.
        if (pos < n) pos += Text[pos] == u'\r' && pos + 1 < n && Text[pos + 1] == u'\n' ? 2 : 1;
    }
    return r;
}

}  // namespace gridfixed
