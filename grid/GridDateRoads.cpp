#include "grid/GridDateRoads.h"

#include "controls/DateTimeUtil.h"

#include <cmath>

namespace gridroads {

namespace {

// A value a picker can hold: finite and inside its years; anything else reads as unreadable.
bool inPickerRange(TDateTime V) { return std::isfinite(V) && V >= MinPickerDateTime() && V <= MaxPickerDateTime(); }

TDateTime orNow(TDateTime V, bool Read, TDateTime Now) {
    if (Read && inPickerRange(V)) return V;
    return inPickerRange(Now) ? Now : 0.0;
}

bool readDateTime(const QString& Text, TDateTime& V) {
    const QString t = Text.trimmed();
    if (t.isEmpty()) return false;
    return ParseLocaleDateTime(t, V) || TextToDate(t, V);
}

}  // namespace

TDateTime MinPickerDateTime() { return EncodeDate(1, 1, 1); }
TDateTime MaxPickerDateTime() { return EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999); }

TDateTime DateRoadValue(const QString& Text, TDateTime MinDate, TDateTime MaxDate, TDateTime Now) {
    TDateTime v = 0;
    const bool read = readDateTime(Text, v);
    v = orNow(v, read, Now);
    // A range bound the picker cannot hold is no bound.
    if (!inPickerRange(MinDate)) MinDate = 0;
    if (!inPickerRange(MaxDate)) MaxDate = 0;
    if (MaxDate != 0 && v > MaxDate) v = MaxDate - 1;
    if (MinDate != 0 && v <= MinDate) v = MinDate + 1;
    // Bounds a day or less apart leave no room inside them: the value stays within what a picker
    // holds, whichever bound won.
    if (!inPickerRange(v)) v = v < MinPickerDateTime() ? MinPickerDateTime() : MaxPickerDateTime();
    return v;
}

TDateTime TimeRoadValue(const QString& Text, TDateTime Now) {
    TDateTime v = 0;
    const QString t = Text.trimmed();
    const bool read = !t.isEmpty() && TextToTime(t, v);
    return orNow(v, read, Now);
}

TDateTime DateTimeRoadValue(const QString& Text, TDateTime Now) {
    TDateTime v = 0;
    const bool read = readDateTime(Text, v);
    return orNow(v, read, Now);
}

}  // namespace gridroads
