/*
 * Holds the rules a workbook and the grid share: names, cell references, number and date texts,
 * and the storage of a sheet's texts. While a sheet is read, one NumberText turns its numbers into
 * texts by the short ways where they apply, appendText lays texts end to end in SheetData's
 * blocks, and settleUsedRange comes last, once all cells are in. For writing, isNumber decides
 * whether a text goes out as a number.
 */
#include "grid/WorkbookCells.h"

#include "controls/DateTimeUtil.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace workbook {

QString sheetNameProblem(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("a sheet name cannot be empty");
    // size() counts UTF-16 units, so a character outside the basic plane uses up two of the 31.
    if (name.size() > 31) return QStringLiteral("a sheet name has at most 31 characters");
    for (const QChar c : name)
        if (QStringView(u"\\/?*[]:").contains(c))
            return QStringLiteral("a sheet name cannot hold any of \\ / ? * [ ] :");
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return QStringLiteral("a sheet name cannot start or end with an apostrophe");
    if (name.compare(QStringView(u"History"), Qt::CaseInsensitive) == 0) return QStringLiteral("History is a reserved sheet name");
    return {};
}

QString columnName(int col) {
    QString s;
    // Bijective base 26: there is no zero digit, so every step takes one off before dividing.
    while (col > 0) {
        // For 703: 702 gives "A" and leaves 27, 26 gives "A" and leaves 1, 0 gives "A" and leaves
        // 0, hence "AAA". Zero or a negative column gives an empty text.
        --col;
        s.prepend(QChar(u'A' + col % 26));
        col /= 26;
    }
    return s;
}

namespace {

// Serves both parseCellRef overloads; `ref` is a callable that returns the character at an index
// below n. col and row are written only on success: "$b$12" gives 2 and 12.
template <typename Text>
bool cellRef(const Text& ref, qsizetype n, int& col, int& row) {
    auto at = [&](qsizetype i) { return char16_t(ref(i)); };
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    qsizetype i = 0;
    if (i < n && at(i) == u'$') ++i;
    long long c = 0;
    const qsizetype letters = i;
    // The caps of four letters here and eight digits below keep both sums small. A longer run
    // leaves characters over, which the checks after the loops refuse.
    while (i < n && upper(at(i)) >= u'A' && upper(at(i)) <= u'Z' && i - letters < 4) {
        c = c * 26 + (upper(at(i)) - u'A' + 1);
        ++i;
    }
    if (i == letters) return false;
    if (i < n && at(i) == u'$') ++i;
    long long r = 0;
    const qsizetype digits = i;
    while (i < n && at(i) >= u'0' && at(i) <= u'9' && i - digits < 8) {
        r = r * 10 + (at(i) - u'0');
        ++i;
    }
    if (i == digits || i != n) return false;
    if (c < 1 || c > kMaxCols || r < 1 || r > kMaxRows) return false;
    col = int(c);
    row = int(r);
    return true;
}

}  // namespace

bool parseCellRef(QStringView ref, int& col, int& row) {
    return cellRef([&](qsizetype i) { return ref[i].unicode(); }, ref.size(), col, row);
}

bool parseCellRef(std::string_view ref, int& col, int& row) {
    return cellRef([&](qsizetype i) { return char16_t(static_cast<unsigned char>(ref[size_t(i)])); },
                   qsizetype(ref.size()), col, row);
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
    // Both corners are read into locals first, so a bad one leaves the caller's values alone.
    // Corners may come in any order: "C3:A1" gives the same range as "A1:C3".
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
    // 86400000 is a day in milliseconds. A remainder under half a millisecond counts as no time,
    // so a small rounding error in the serial does not add a time to a plain date.
    const bool hasTime = std::fabs(v - day) * 86400000.0 >= 0.5;
    // A time alone (day 0) reads as the time, as a date value's text does.
    if (day == 0 && hasTime) return TimeToText(v);
    QString text = DateToText(v);
    if (hasTime) text += u' ' + TimeToText(v);
    return text;
}

NumberText::NumberText() : sep_(plat::formatSettings().decimalSeparator) {}

int NumberText::shortText(double v, QChar* out) const {
    // Integers below 1E15 and values whose shortest exact form has at most 15 digits (in the range
    // the grid writes without an exponent) read as that form; any other goes the long way.
    char buf[64];
    const double a = std::fabs(v);
    std::to_chars_result r{buf, std::errc()};
    // Negative zero compares equal to 0 and so reads as "0", without a sign.
    if (v == 0) {
        buf[0] = '0';
        r.ptr = buf + 1;
    } else if (a < 1e15 && v == std::trunc(v)) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    } else if (a >= 1e-4 && a < 1e15) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        if (r.ec != std::errc()) return -1;
        int digits = 0;
        bool started = false;
        for (const char* p = buf; p < r.ptr; ++p) {
            if (*p < '0' || *p > '9') continue;
            // Zeros count only after the first other digit: 0.00125 has 3 digits, while
            // 0.30000000000000004 has 17 and goes the long way.
            started = started || *p != '0';
            digits += started;
        }
        if (digits > 15) return -1;
    } else {
        return -1;
    }
    if (r.ec != std::errc()) return -1;
    const int n = int(r.ptr - buf);
    for (int i = 0; i < n; ++i) out[i] = buf[i] == '.' ? sep_ : QChar(char16_t(buf[i]));
    return n;
}

int NumberText::plainText(std::string_view t, QChar* out) const {
    // -?(0|[1-9][0-9]*)(.[0-9]*[1-9])? with at most 15 significant digits, not "-0", and not below
    // 1E-4: such a decimal is the shortest form of the double nearest to it (a double keeps every
    // decimal of 15 digits apart), which is the text shortText gives for that double.
    size_t i = 0;
    const bool minus = !t.empty() && t[0] == '-';
    i += minus;
    const size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const size_t intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && t[intStart] == '0')) return -1;
    const bool zeroInt = t[intStart] == '0';
    int significant = zeroInt ? 0 : int(intDigits);
    if (i < t.size()) {
        if (t[i] != '.') return -1;
        const size_t fracStart = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        // A closing zero is refused because shortText would not write it: "1.50" has to read as
        // "1.5", so it is left to the caller's other way.
        if (i != t.size() || i == fracStart || t[i - 1] == '0') return -1;
        // The search for the first digit other than zero needs no bound, as the last digit was
        // just found not to be zero. "0.0001" has three zeros and passes; "0.00001" has four and
        // does not.
        size_t k = fracStart;
        if (zeroInt) {
            while (t[k] == '0') ++k;
            if (k - fracStart >= 4) return -1;  // below 1E-4
        }
        significant += int(i - k);
    } else if (zeroInt && minus) {
        return -1;
    }
    if (significant > 15 || t.size() > 60) return -1;
    for (size_t k = 0; k < t.size(); ++k) out[k] = t[k] == '.' ? sep_ : QChar(char16_t(t[k]));
    return int(t.size());
}

QString NumberText::text(double v) const {
    QChar buf[64];
    const int n = shortText(v, buf);
    return n >= 0 ? QString(buf, n) : plat::FloatToStr(v);
}

bool NumberText::isNumber(const QString& t, double& value) const {
    if (t.isEmpty()) return false;
    const QChar c0 = t[0];
    if (!(c0.isDigit() || c0 == u'-' || c0 == sep_)) return false;
    const std::optional<double> v = plat::textToFloat(t, sep_);
    if (!v || !std::isfinite(*v)) return false;
    // The round trip keeps texts whose look would change: "007" stays a text, because 7 is written
    // "7". `value` is set only after this test.
    if (text(*v) != t) return false;
    value = *v;
    return true;
}

// Reserves n characters and points the cell at them; the caller has to fill them all. When the
// last block lacks room, its rest is given up: with 60000 of 65536 used, a text of 6000 starts a
// new block. Blocks stay where they are as `chars` grows, so views from textOf stay good while the
// sheet lives.
QChar* SheetData::appendText(CellText& cell, qsizetype n) {
    constexpr qsizetype kBlock = qsizetype(1) << 16;
    if (chars.empty() || charsRoom - charsUsed < n) {
        charsRoom = std::max(n, kBlock);
        chars.emplace_back(new char16_t[size_t(charsRoom)]);
        charsUsed = 0;
    }
    cell.block = int(chars.size() - 1);
    cell.at = int(charsUsed);
    cell.size = int(n);
    charsUsed += n;
    return reinterpret_cast<QChar*>(chars.back().get() + cell.at);
}

bool settleUsedRange(SheetData& data, bool rangeKnown) {
    int minC = std::numeric_limits<int>::max(), minR = minC, maxC = 0, maxR = 0;
    // Cells marked `skip` count too, so an error value at the edge still widens the range.
    for (const CellText& c : data.cells) {
        minC = std::min(minC, c.col);
        minR = std::min(minR, c.row);
        maxC = std::max(maxC, c.col);
        maxR = std::max(maxR, c.row);
    }
    // Columns are 1-based, so a maximum still at 0 means there was no cell.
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
    // The whole sheet has 2^34 places, too many for an int. The limit is on the rectangle, not on
    // the cells present: 16384 columns by 1024 rows just fit, but two cells in opposite corners of
    // the sheet do not.
    const long long area =
        (long long)(data.lastCol - data.firstCol + 1) * (long long)(data.lastRow - data.firstRow + 1);
    return area <= kMaxRangeCells;
}

}  // namespace workbook
