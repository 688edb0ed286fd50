// Cell texts through the date, time and date-and-time editors' reading, under a choice of date
// orders, separators and range bounds: never an exception, and every value lies inside the range
// a picker shows (and inside the bounds when they leave room).
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "grid/GridDateRoads.h"
#include "platform/FormatSettings.h"

namespace {

const char* const kShortDates[] = {"dd/MM/yyyy", "MM/dd/yyyy", "yyyy/MM/dd", "d/M/yy", "dd MMM yyyy"};
const char16_t kDateSeps[] = {u'/', u'.', u'-'};

bool inPicker(double v) {
    return std::isfinite(v) && v >= gridroads::MinPickerDateTime() && v <= gridroads::MaxPickerDateTime();
}

double boundFrom(const uint8_t* d) {
    // Days from 1899-12-30 over the whole span a picker holds and a little beyond either end.
    const int32_t raw = int32_t(uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16);
    return double(raw % 4000000) - 700000.0 + d[3] / 256.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    plat::FormatSettings fs;
    fs.shortDateFormat = QString::fromLatin1(kShortDates[data[0] % std::size(kShortDates)]);
    fs.dateSeparator = kDateSeps[data[1] % std::size(kDateSeps)];
    fs.timeSeparator = data[1] & 0x80 ? u'.' : u':';
    plat::setFormatSettingsOverride(fs);
    const double minDate = data[0] & 0x40 ? boundFrom(data + 2) : 0.0;
    const double maxDate = data[0] & 0x80 ? boundFrom(data + 6) : 0.0;
    const double now = 45000.5;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 10), qsizetype(size - 10));

    const double d = gridroads::DateRoadValue(text, minDate, maxDate, now);
    if (!inPicker(d)) __builtin_trap();
    // Bounds a picker can hold with room between them keep the value above the lower one and at
    // most the upper one.
    if (inPicker(minDate) && inPicker(maxDate) && minDate != 0 && maxDate != 0 && maxDate - minDate > 2 &&
        (d <= minDate || d > maxDate))
        __builtin_trap();
    const double t = gridroads::TimeRoadValue(text, now);
    if (!inPicker(t)) __builtin_trap();
    const double dt = gridroads::DateTimeRoadValue(text, now);
    if (!inPicker(dt)) __builtin_trap();
    plat::setFormatSettingsOverride(std::nullopt);
    return 0;
}
