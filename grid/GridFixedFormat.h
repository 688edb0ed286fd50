#pragma once
// Fixed-width text as plain code over texts: a row written as columns cut or padded to their
// widths, and lines read back as the fields between 1-based start positions.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace gridfixed {

// Appends one line (ended by CR LF): each text cut to its width or padded with blanks to it.
// Line breaks inside a text are written as they are.
void AppendRow(QString& Out, const std::vector<int>& Widths, const std::vector<QString>& Texts);

struct TFixedRead {
    int Fields = 0;  // fields a line: the positions less one
    std::vector<QString> Cells;  // row by row, Fields a row
    int64_t Rows() const { return Fields > 0 ? int64_t(Cells.size()) / Fields : 0; }
};

// Positions sorted ascending, at least two: field k runs from position k up to just before
// position k + 1 (1-based characters); what lies past a line's end is empty. MaxRows -1 reads every
// line, else at most max(1, MaxRows).
TFixedRead ReadFixed(QStringView Text, const std::vector<int>& Positions, bool DoTrim, int64_t MaxRows);

}  // namespace gridfixed
