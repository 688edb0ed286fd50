#pragma once
// The grid's column-aligned plain-text export, as plain code over texts: the width of a column is
// the length of its longest line, and each row becomes a main line with a continuation line for
// each further line of its multi-line cells. Widths are whole numbers for any number of columns.
#include "platform/Alignment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace gridascii {

// The length of the longest line of a text (lines end at CR LF, CR or LF); only the first line
// counts without MultiLine.
int LongestLine(const QString& Text, bool MultiLine);

struct TAsciiCell {
    QString Text;
    plat::TAlignment Alignment = plat::taLeftJustify;
};

// Appends one grid row: the main line, then its continuation lines, each ended by CR LF. Widths and
// Cells go column by column.
void AppendRow(QString& Out, const std::vector<int>& Widths, const std::vector<TAsciiCell>& Cells, bool MultiLine);

// The lines of a file being appended to, as its bytes decode (byte-order mark, else Windows-1252).
QStringList KeptLines(const QByteArray& Existing);
// The file: the kept lines, each ended by CR LF, then Text; UTF-16 LE with a byte-order mark or
// Windows-1252.
QByteArray Encode(const QStringList& Kept, const QString& Text, bool Unicode);

}  // namespace gridascii
