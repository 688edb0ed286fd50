/*
 * Turns text, caret and regional settings into decisions for a spin edit, keeping no state between
 * calls. A character starts out valid if some kind of value could use it, and the later checks
 * only take that away. For stepping, the caret is compared with the separator positions to find a
 * field, and that field tells the step functions which unit to move by.
 */
#include "controls/SpinRules.h"

#include "controls/DateTimeUtil.h"

#include <algorithm>
#include <cmath>

namespace ctl {

bool SpinIsValidChar(QChar k, const TSpinCharState& s, const plat::FormatSettings& fs) {
    const char16_t c = k.unicode();
    // Backspace is settled here, so the control-character tests below never meet it.
    if (c == 8) return s.EditorEnabled;
    const bool digit = CharIsNumber(k);
    bool valid = k == fs.decimalSeparator || k == fs.thousandSeparator || k == fs.timeSeparator ||
                 k == fs.dateSeparator || digit || k == u'-' || (c < 32 && c != 13);

    // A separator of another kind of value counts only where it doubles as a number character.
    auto foreignSeparator = [&](QChar sep) {
        // With '.' as both date and decimal separator a float edit keeps '.', while a ':' that
        // only separates times is refused.
        const bool numberChar =
            sep == fs.decimalSeparator || sep == fs.thousandSeparator || sep == u'-' || sep == u'+';
        if (!(numberChar && (s.SpinType == sptNormal || s.SpinType == sptFloat))) valid = false;
    };
    if (k == fs.timeSeparator && s.SpinType != sptTime) foreignSeparator(fs.timeSeparator);
    if (k == fs.dateSeparator && s.SpinType != sptDate) foreignSeparator(fs.dateSeparator);

    const int selEnd = s.SelStart + s.SelLength;
    // Selected characters are about to be replaced, so they do not count as already present.
    auto outsideSelection = [&](QChar ch) {
        for (qsizetype i = 0; i < s.Text.size(); ++i)
            if (s.Text[i] == ch && (i < s.SelStart || i >= selEnd)) return true;
        return false;
    };
    if (k == u'-' && (s.SelStart != 0 || outsideSelection(u'-'))) valid = false;

    // This also refuses the remaining control characters, Escape among them.
    if (s.SpinType == sptNormal && !(digit || k == u'-')) valid = false;

    if (s.SpinType == sptFloat && c != 27 && c != 13) {
        if (k == fs.thousandSeparator) valid = false;
        if (k == fs.decimalSeparator && outsideSelection(fs.decimalSeparator)) valid = false;
        const int p = int(s.Text.indexOf(fs.decimalSeparator)) + 1;  // 1-based, 0: none
        // The decimals are full: in "3.14" with Precision 2, p is 2 and the length 4 reaches 2 +
        // 2, so a digit typed at caret 2 to 4 is refused. With a selection it replaces something
        // and may pass.
        if (s.Precision > 0 && p > 0 && s.SelStart >= p && s.SelLength == 0 && valid &&
            s.Text.size() >= p + s.Precision)
            valid = false;
    }

    if (s.SpinType == sptTime && k == fs.timeSeparator && s.Text.count(fs.timeSeparator) >= 2) valid = false;

    if (!s.EditorEnabled && valid && !(c < 32 && c != 8)) valid = false;
    return valid;
}

namespace {

// 1-based positions of the first separator and of the next one after it; 0 for none.
void separatorPositions(const QString& text, QChar sep, int& first, int& second) {
    first = int(text.indexOf(sep)) + 1;
    // `first` is already one past the separator's 0-based index, so the search resumes behind it.
    second = first > 0 ? int(text.indexOf(sep, first)) + 1 : 0;
}

}  // namespace

TSpinField SpinDateField(const QString& text, int caret, const plat::FormatSettings& fs, bool* usDates) {
    // Where the format first names each field, quoted text aside; a field it does not name
    // counts after those it does, in day, month, year order.
    qsizetype first[3] = {-1, -1, -1};  // by TSpinField: day, month, year
    bool quoted = false;
    const QString& f = fs.shortDateFormat;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i].toUpper();
        if (c == u'\'') quoted = !quoted;
        if (quoted) continue;
        const int field = c == u'D' ? sfDay : c == u'M' ? sfMonth : c == u'Y' ? sfYear : -1;
        if (field >= 0 && first[field] < 0) first[field] = i;
    }
    const qsizetype m = first[sfMonth], d = first[sfDay];
    const bool us = m >= 0 && (d < 0 || m < d);
    if (usDates) *usDates = us;
    TSpinField order[3] = {sfDay, sfMonth, sfYear};
    std::stable_sort(order, order + 3, [&](TSpinField a, TSpinField b) {
        // For "yyyy-mm-dd" the positions are day 8, month 5, year 0, which sorts to year, month,
        // day.
        const qsizetype pa = first[a] < 0 ? f.size() : first[a], pb = first[b] < 0 ? f.size() : first[b];
        return pa < pb;
    });
    int c1 = 0, c2 = 0;
    separatorPositions(text, fs.dateSeparator, c1, c2);
    // A 1-based separator position equals the caret just behind that separator. In "12/05/2024" c1
    // is 3 and c2 is 6, so carets 0 to 2, 3 to 5 and 6 onwards pick the three fields.
    if (caret < c1) return order[0];
    if (caret < c2) return order[1];
    return order[2];
}

TSpinField SpinTimeField(const QString& text, int caret, bool showSeconds, const plat::FormatSettings& fs) {
    int t1 = 0, t2 = 0;
    separatorPositions(text, fs.timeSeparator, t1, t2);
    if (caret < t1) return sfHours;
    if (showSeconds && caret >= t2) return sfSeconds;
    return sfMinutes;
}

TDateTime StepDateField(TDateTime date, TSpinField field, int dir) {
    switch (field) {
    case sfDay: {
        int y = 0, m = 0, d = 0;
        const TDateTime next = date + dir;
        return DecodeDate(next, y, m, d) ? next : date;
    }
    case sfMonth: return IncMonth(date, dir);
    case sfYear: {
        int y = 0, m = 0, d = 0;
        if (!DecodeDate(date, y, m, d)) return date;
        y += dir;
        if (y < 1 || y > 9999) return date;
        // The year check above must come first, as daysInMonth() gives 0 for an invalid date.
        d = std::min(d, QDate(y, m, 1).daysInMonth());
        const TDateTime day = EncodeDate(y, m, d);
        return date < 0 ? day - TimeOfDay(date) : day + TimeOfDay(date);
    }
    default: return date;
    }
}

TDateTime StepTimeField(TDateTime time, TSpinField field, int increment, int dir) {
    constexpr int64_t day = 86400;
    int64_t unit = 1;
    if (field == sfHours) unit = 3600;
    else if (field == sfMinutes) unit = 60;
    int h = 0, m = 0, sec = 0, ms = 0;
    DecodeTime(time, h, m, sec, ms);
    const int64_t now = int64_t(h) * 3600 + m * 60 + sec;
    // Whole days drop out before the sum: 25 hours are 90000 seconds and leave 3600.
    const int64_t step = (int64_t(increment) * unit) % day;
    // C++ keeps the sign in %, hence the added day: 00:10 less 15 minutes is 600 - 900 = -300,
    // which becomes 86100, or 23:55.
    const int64_t next = ((now + dir * step) % day + day) % day;
    // Milliseconds are carried over unchanged; the result is a fraction of a day with no date
    // part.
    return (double(next) * 1000 + ms) / 86400000.0;
}

}  // namespace ctl
