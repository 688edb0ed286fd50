#include "grid/WorkbookCells.h"

#include "controls/DateTimeUtil.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace workbook {

QString columnName(int col) {
    QString s;
    // Bijective base 26: there is no zero digit, so every step takes one off before dividing.
    while (col > 0) {
        --col;
        s.prepend(QChar(u'A' + col % 26));
        col /= 26;
    }
    return s;
}

bool parseCellRef(QStringView ref, int& col, int& row) {
    qsizetype i = 0;
    const qsizetype n = ref.size();
    if (i < n && ref[i] == u'$') ++i;
    long long c = 0;
    const qsizetype letters = i;
    while (i < n && ref[i].toUpper() >= u'A' && ref[i].toUpper() <= u'Z' && i - letters < 4) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    if (i == letters) return false;
    if (i < n && ref[i] == u'$') ++i;
    long long r = 0;
    const qsizetype digits = i;
    while (i < n && ref[i] >= u'0' && ref[i] <= u'9' && i - digits < 8) {
        r = r * 10 + (ref[i].unicode() - u'0');
        ++i;
    }
    if (i == digits || i != n) return false;
    if (c < 1 || c > kMaxCols || r < 1 || r > kMaxRows) return false;
    col = int(c);
    row = int(r);
    return true;
}

bool parseRange(QStringView ref, int& firstCol, int& firstRow, int& lastCol, int& lastRow) {
    const qsizetype colon = ref.indexOf(u':');
    if (colon < 0) {
        if (!parseCellRef(ref, firstCol, firstRow)) return false;
        lastCol = firstCol;
        lastRow = firstRow;
        return true;
    }
    int c1, r1, c2, r2;
    if (!parseCellRef(ref.left(colon), c1, r1) || !parseCellRef(ref.mid(colon + 1), c2, r2)) return false;
    firstCol = std::min(c1, c2);
    lastCol = std::max(c1, c2);
    firstRow = std::min(r1, r2);
    lastRow = std::max(r1, r2);
    return true;
}

QString serialDateText(double serial, bool date1904) {
    // Day 0 of the 1900 system is 30 December 1899 from March 1900 on, the day the grid's date values
    // count from; the 1904 system starts 1462 days later.
    const TDateTime v = serial + (date1904 ? 1462.0 : 0.0);
    const double day = std::floor(v);
    const bool hasTime = std::fabs(v - day) * 86400000.0 >= 0.5;
    // A time alone (day 0) reads as the time, as a date value's text does.
    if (day == 0 && hasTime) return TimeToText(v);
    QString text = DateToText(v);
    if (hasTime) text += u' ' + TimeToText(v);
    return text;
}

QString numberText(double value) { return plat::FloatToStr(value); }

bool textIsNumber(const QString& text, double& value) {
    if (text.isEmpty()) return false;
    const QChar c0 = text[0];
    const QChar sep = plat::formatSettings().decimalSeparator;
    if (!(c0.isDigit() || c0 == u'-' || c0 == sep)) return false;
    const std::optional<double> v = plat::textToFloat(text, sep);
    if (!v || !std::isfinite(*v)) return false;
    if (plat::FloatToStr(*v) != text) return false;
    value = *v;
    return true;
}

bool settleUsedRange(SheetData& data, bool rangeKnown) {
    int minC = std::numeric_limits<int>::max(), minR = minC, maxC = 0, maxR = 0;
    for (const CellText& c : data.cells) {
        minC = std::min(minC, c.col);
        minR = std::min(minR, c.row);
        maxC = std::max(maxC, c.col);
        maxR = std::max(maxR, c.row);
    }
    const bool any = maxC > 0;
    const bool holds = !any || (data.firstCol <= minC && data.firstRow <= minR && data.lastCol >= maxC &&
                                data.lastRow >= maxR);
    const bool inSheet = data.firstCol >= 1 && data.firstRow >= 1 && data.lastCol <= kMaxCols &&
                         data.lastRow <= kMaxRows && data.firstCol <= data.lastCol && data.firstRow <= data.lastRow;
    if (!rangeKnown || !holds || !inSheet) {
        if (any) {
            data.firstCol = minC;
            data.firstRow = minR;
            data.lastCol = maxC;
            data.lastRow = maxR;
        } else {
            data.firstCol = data.firstRow = data.lastCol = data.lastRow = 1;
        }
    }
    const long long area =
        (long long)(data.lastCol - data.firstCol + 1) * (long long)(data.lastRow - data.firstRow + 1);
    return area <= kMaxRangeCells;
}

}  // namespace workbook
