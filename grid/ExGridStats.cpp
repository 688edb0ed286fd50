// Row statistics, the custom column aggregate, numbering of a column or row, and a cell's number
// read strictly from its text.
#include "grid/ExGrid.h"
#include "platform/CallOut.h"
#include "controls/ExUtil.h"
#include "platform/FormatSettings.h"

#include <algorithm>

double TExStringGrid::ColumnCustomCalc(int ACol, int FromRow, int ToRow) {
    double res = 0;
    if (!plat::callOut(this, OnColumnCalc, this, ACol, FromRow, ToRow, res)) return {};
    return res;
}

// ---------------------------------------------------------------- row statistics

// Each cell's text is read through the display handlers, which may free the grid: the walk stops
// there with what it had.

double TExStringGrid::RowSum(int ARow, int FromCol, int ToCol) {
    double sum = 0;
    (void)rowSum(ARow, FromCol, ToCol, sum);  // untouched after: only the sum in hand is returned
    return sum;
}

bool TExStringGrid::rowSum(int ARow, int FromCol, int ToCol, double& Sum) {
    Sum = 0;
    for (int c = FromCol; c <= ToCol; ++c) {
        if (!IsBaseCell(c, ARow)) continue;
        double v = 0;
        try {
            if (!readFloats(c, ARow, v)) return false;
        } catch (const EExGridError&) {
            continue;  // not a number: skipped
        }
        Sum += v;
    }
    return true;
}

double TExStringGrid::RowAvg(int ARow, int FromCol, int ToCol) {
    // An empty range has no mean; 0 rather than a division by zero.
    if (ToCol < FromCol) return 0;
    double sum = 0;
    if (!rowSum(ARow, FromCol, ToCol, sum)) return 0;
    return sum / double(ToCol - FromCol + 1);
}

double TExStringGrid::RowMin(int ARow, int FromCol, int ToCol) {
    double m = 0;
    if (!readFloats(FromCol, ARow, m)) return m;  // raises for a first cell that is no number
    for (int c = FromCol; c <= ToCol; ++c) {
        if (!IsBaseCell(c, ARow)) continue;
        double v = 0;
        try {
            if (!readFloats(c, ARow, v)) return m;
        } catch (const EExGridError&) {
            continue;
        }
        m = std::min(m, v);
    }
    return m;
}

double TExStringGrid::RowMax(int ARow, int FromCol, int ToCol) {
    double m = 0;
    if (!readFloats(FromCol, ARow, m)) return m;
    for (int c = FromCol; c <= ToCol; ++c) {
        if (!IsBaseCell(c, ARow)) continue;
        double v = 0;
        try {
            if (!readFloats(c, ARow, v)) return m;
        } catch (const EExGridError&) {
            continue;
        }
        m = std::max(m, v);
    }
    return m;
}

// ---------------------------------------------------------------- numbering

void TExStringGrid::AutoNumberCol(int ACol) {
    if (RowCount() <= 0) return;
    const int last = RowCount() - FFixedFooters - 1;
    for (int r = FixedRows() + FAutoNumberStart; r <= last; ++r) {
        const int value = r - FixedRows() + 1 + FAutoNumberOffset;
        // The write may reach the cell's text-size handlers, which may free the grid.
        if (!plat::runOut(this, [&] { SetInts(ACol, FAutoNumberDirection == sdAscending ? r : last - (r - FixedRows()), value); }))
            return;
    }
}

void TExStringGrid::AutoNumberRow(int ARow) {
    if (ColCount() <= 0) return;
    const int last = ColCount() - FFixedRightCols - 1;
    for (int c = FixedCols() + FAutoNumberStart; c <= last; ++c) {
        const int value = c - FixedCols() + 1 + FAutoNumberOffset;
        const int d = FAutoNumberDirection == sdAscending ? c : last - (c - FixedCols());
        if (!plat::runOut(this, [&] { SetInts(RealColIndex(d), ARow, value); })) return;
    }
}

// ---------------------------------------------------------------- a cell's number

double TExStringGrid::CellToReal(int ACol, int ARow) {
    QString text;
    if (!readCell(ACol, ARow, text)) return 0;  // a display handler freed the grid
    if (text.isEmpty()) return 0;
    const plat::FormatSettings fs = plat::formatSettings();
    // The number's characters as the normalising read takes them; the first character after them
    // that is neither blank nor a closing parenthesis is the fault.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].unicode() <= 0x20) ++i;
    const qsizetype first = i;
    while (i < n - 1 && !IsFormattedNumberChar(text[i])) ++i;
    const qsizetype start = i;
    while (i < n && (text[i] == fs.thousandSeparator || text[i] == fs.decimalSeparator || IsPlainFloatChar(text[i])))
        ++i;
    qsizetype bad = -1;
    // No number at all: the text fails from its first character.
    if (i == start) bad = first;
    for (qsizetype j = i; j < n && bad < 0; ++j)
        if (text[j].unicode() > 0x20 && text[j] != u')') bad = j;
    bool ok = false;
    const QString norm = NormalizeNumberText(text);
    const double v = norm.toDouble(&ok);
    if (bad < 0 && !ok) bad = std::min<qsizetype>(i, n - 1);
    if (bad >= 0)
        throw EExGridError(QStringLiteral("Error at position: %1 in Cell [%2, %3].").arg(bad + 1).arg(ACol).arg(ARow));
    return v;
}
