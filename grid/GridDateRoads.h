#pragma once
// What the date, time and date-and-time editors open at for a cell's text. Plain functions over the
// text and the picker's range: no widget, nothing thrown, a value always inside the range a picker
// can show. An empty or unreadable text gives "now"; the caller passes it, so tests fix it.
#include "controls/ExUtil.h"

#include <QString>

namespace gridroads {

// The first and last moment a picker shows: 1 January 0001 and the end of 31 December 9999.
TDateTime MinPickerDateTime();
TDateTime MaxPickerDateTime();

// The date editor's value: the text read as a date (with an optional time) in the locale's
// settings, Now when it is empty or unreadable; then kept inside the picker's range: above a
// non-zero MaxDate it becomes MaxDate - 1, at or below a non-zero MinDate it becomes MinDate + 1.
TDateTime DateRoadValue(const QString& Text, TDateTime MinDate, TDateTime MaxDate, TDateTime Now);
// The time editor's value: the text read as a time in the locale's settings, else Now.
TDateTime TimeRoadValue(const QString& Text, TDateTime Now);
// The date-and-time editor's value: the text read as a date with an optional time, else Now.
TDateTime DateTimeRoadValue(const QString& Text, TDateTime Now);

}  // namespace gridroads
