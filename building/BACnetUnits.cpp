/*
 * Turns BACnet engineering unit codes into names and groups the codes for the unit picker. A code
 * is used directly as an index into one name table, so a name's position in that table is its
 * code. The category arrays hold codes rather than names, and a caller walks a category's codes
 * and asks for the name of each one. The 23 arrays together hold each of the 237 codes exactly
 * once, which keeps every unit reachable through a category. All tables are constant and filled at
 * compile time, so no call has to come before another.
 */
#include "building/BACnetUnits.h"

#include <iterator>

namespace bacnet {
namespace {

// Generated from the unit list; one name per code 0 to 236.
const char* const kUnitNames[kUnitCount] = {
    "square-meters",  // 0
    "square-feet",  // 1
    "milliamperes",  // 2
    "amperes",  // 3
    "ohms",  // 4
    "volts",  // 5
    "kilovolts",  // 6
    "megavolts",  // 7
    "volt-amperes",  // 8
    "kilovolt-amperes",  // 9
    "megavolt-amperes",  // 10
    "volt-amperes-reactive",  // 11
    "kilovolt-amperes-reactive",  // 12
    "megavolt-amperes-reactive",  // 13
    "degrees-phase",  // 14
    "power-factor",  // 15
    "joules",  // 16
    "kilojoules",  // 17
    "watt-hours",  // 18
    "kilowatt-hours",  // 19
    "btus",  // 20
    "therms",  // 21
    "ton-hours",  // 22
    "joules-per-kilogram-dry-air",  // 23
    "btus-per-pound-dry-air",  // 24
    "cycles-per-hour",  // 25
    "cycles-per-minute",  // 26
    "hertz",  // 27
    "grams-of-water-per-kilogram-dry-air",  // 28
    "percent-relative-humidity",  // 29
    "millimeters",  // 30
    "meters",  // 31
    "inches",  // 32
    "feet",  // 33
    "watts-per-square-foot",  // 34
    "watts-per-square-meter",  // 35
    "lumens",  // 36
    "luxes",  // 37
    "foot-candles",  // 38
    "kilograms",  // 39
    "pounds-mass",  // 40
    "tons",  // 41
    "kilograms-per-second",  // 42
    "kilograms-per-minute",  // 43
    "kilograms-per-hour",  // 44
    "pounds-mass-per-minute",  // 45
    "pounds-mass-per-hour",  // 46
    "watts",  // 47
    "kilowatts",  // 48
    "megawatts",  // 49
    "btus-per-hour",  // 50
    "housepower",  // 51
    "tons-refrigeration",  // 52
    "pascals",  // 53
    "kilopascals",  // 54
    "bars",  // 55
    "pounds-force-per-square-inch",  // 56
    "centimeters-of-water",  // 57
    "inches-of-water",  // 58
    "millimeters-of-mercury",  // 59
    "centimeters-of-mercury",  // 60
    "inches-of-mercury",  // 61
    "degrees-Celsius",  // 62
    "degrees-Kelvin",  // 63
    "degrees-Fahrenheit",  // 64
    "degree-days-Celsius",  // 65
    "degree-days-Fahrenheit",  // 66
    "years",  // 67
    "months",  // 68
    "weeks",  // 69
    "days",  // 70
    "hours",  // 71
    "minutes",  // 72
    "seconds",  // 73
    "meters-per-second",  // 74
    "kilometers-per-hour",  // 75
    "feet-per-second",  // 76
    "feet-per-meters",  // 77
    "miles-per-hour",  // 78
    "cubic-feet",  // 79
    "cubic-meters",  // 80
    "imperial-gallons",  // 81
    "liters",  // 82
    "us-gallons",  // 83
    "cubic-feet-per-minute",  // 84
    "cubic-meters-per-second",  // 85
    "imperial-gallons-per-minute",  // 86
    "liters-per-second",  // 87
    "liters-per-minute",  // 88
    "us-gallons-per-minute",  // 89
    "degrees-angular",  // 90
    "degrees-Celsius-per-hour",  // 91
    "degrees-Celsius-per-minute",  // 92
    "degrees-Fahrenheit-per-hour",  // 93
    "degrees-Fahrenheit-per-minute",  // 94
    "no-units",  // 95
    "parts-per-million",  // 96
    "parts-per-billion",  // 97
    "percent",  // 98
    "percent-per-second",  // 99
    "per-minute",  // 100
    "per-second",  // 101
    "psi-per-degree-Fahrenheit",  // 102
    "radiants",  // 103
    "revolutions-per-minute",  // 104
    "currency1",  // 105
    "currency2",  // 106
    "currency3",  // 107
    "currency4",  // 108
    "currency5",  // 109
    "currency6",  // 110
    "currency7",  // 111
    "currency8",  // 112
    "currency9",  // 113
    "currency10",  // 114
    "square-inches",  // 115
    "square-centimeters",  // 116
    "btus-per-pound",  // 117
    "centimeters",  // 118
    "pounds-mass-per-second",  // 119
    "delta-degrees-Fahrenheit",  // 120
    "delta-degrees-Kelvin",  // 121
    "kilohms",  // 122
    "megohms",  // 123
    "millivolts",  // 124
    "kilojoules-per-kilogram",  // 125
    "megajoules",  // 126
    "joules-per-degree-Kelvin",  // 127
    "btus-per-kilogram-degree-Kelvin",  // 128
    "kilohertz",  // 129
    "megahertz",  // 130
    "per-hour",  // 131
    "milliwatts",  // 132
    "hectopascals",  // 133
    "millibars",  // 134
    "cubic-meters-per-hour",  // 135
    "liters-per-hour",  // 136
    "kilowatt-hours-per-square-meter",  // 137
    "kilowatt-hours-per-square-foot",  // 138
    "megajoules-hours-per-square-meter",  // 139
    "megajoules-hours-per-square-foot",  // 140
    "watts-per-square-meter-degree-kelvin",  // 141
    "cubic-feet-per-second",  // 142
    "percent-obscuration-per-foot",  // 143
    "percent-obscuration-per-meter",  // 144
    "milliohms",  // 145
    "megawatt-hours",  // 146
    "kilo-btus",  // 147
    "mega-btus",  // 148
    "kilojoules-per-kilogram-dry-air",  // 149
    "megajoules-per-kilogram-dry-air",  // 150
    "kilojoules-per-degree-Kelvin",  // 151
    "megajoules-per-degree-Kelvin",  // 152
    "newton",  // 153
    "grams-per-second",  // 154
    "grams-per-minute",  // 155
    "tons-per-hour",  // 156
    "kilo-btus-per-hour",  // 157
    "hundredths-seconds",  // 158
    "milliseconds",  // 159
    "newton-meters",  // 160
    "millimeters-per-second",  // 161
    "millimeters-per-minute",  // 162
    "meters-per-minute",  // 163
    "meters-per-hour",  // 164
    "cubic-meters-per-minute",  // 165
    "meters-per-second-per-second",  // 166
    "amperes-per-meter",  // 167
    "amperes-per-square-meter",  // 168
    "ampere-square-meters",  // 169
    "farads",  // 170
    "henrys",  // 171
    "ohm-meters",  // 172
    "siemens",  // 173
    "siemens-per-meter",  // 174
    "teslas",  // 175
    "volts-per-degree-Kelvin",  // 176
    "volts-per-meter",  // 177
    "webers",  // 178
    "candelas",  // 179
    "candelas-per-square-meter",  // 180
    "degrees-Kelvin-per-hour",  // 181
    "degrees-Kelvin-per-minute",  // 182
    "joule-seconds",  // 183
    "radians-per-second",  // 184
    "square-meters-per-Newton",  // 185
    "kilograms-per-cubic-meter",  // 186
    "newton-seconds",  // 187
    "newtons-per-meter",  // 188
    "watts-per-meter-per-degree-Kelvin",  // 189
    "microsiemens",  // 190
    "cubic-feet-per-hour",  // 191
    "us-gallons-per-hour",  // 192
    "kilometers",  // 193
    "micrometers",  // 194
    "grams",  // 195
    "milligrams",  // 196
    "milliliters",  // 197
    "milliliters-per-second",  // 198
    "decibels",  // 199
    "decibels-millivolt",  // 200
    "decibels-volt",  // 201
    "millisiemens",  // 202
    "watt-hours-reactive",  // 203
    "kilowatt-hours-reactive",  // 204
    "megawatt-hours-reactive",  // 205
    "millimeters-of-water",  // 206
    "per-mille",  // 207
    "grams-per-gram",  // 208
    "kilograms-per-kilogram",  // 209
    "grams-per-kilogram",  // 210
    "milligrams-per-gram",  // 211
    "milligrams-per-kilogram",  // 212
    "grams-per-milliliter",  // 213
    "grams-per-liter",  // 214
    "milligrams-per-liter",  // 215
    "micrograms-per-liter",  // 216
    "grams-per-cubic-meter",  // 217
    "milligrams-per-cubic-meter",  // 218
    "micrograms-per-cubic-meter",  // 219
    "nanograms-per-cubic-meter",  // 220
    "grams-per-cubic-centimeter",  // 221
    "becquerels",  // 222
    "kilobecquerels",  // 223
    "megabecquerels",  // 224
    "gray",  // 225
    "milligray",  // 226
    "microgray",  // 227
    "sieverts",  // 228
    "millisieverts",  // 229
    "microsieverts",  // 230
    "microsieverts-per-hour",  // 231
    "decibels-a",  // 232
    "nephelometric-turbidity-unit",  // 233
    "pH",  // 234
    "grams-per-square-meter",  // 235
    "minutes-per-degree-kelvin",  // 236
};

// Each of these arrays holds indexes into kUnitNames, here 166 for "meters-per-second-per-second".
// The element type uint8_t ends at 255, which is enough while the highest code is 236. A unit that
// gets a new code needs a name at that position, a larger kUnitCount and an entry in one of these
// arrays.
constexpr uint8_t kAcceleration[] = {166};
// The order is the one the picker shows and not the numeric one: 0, 116, 1, 115 reads square
// meters, square centimeters, square feet, square inches. Sorting an array by code would therefore
// reorder the picker.
constexpr uint8_t kArea[] = {0, 116, 1, 115};
constexpr uint8_t kCurrency[] = {105, 106, 107, 108, 109, 110, 111, 112, 113, 114};
// Apparent and reactive power (8 to 13) stand here beside volts and amperes, whereas watts and
// their multiples are in kPower.
constexpr uint8_t kElectrical[] = {2, 3, 167, 168, 169, 199, 200, 201, 170, 171, 4, 172, 145, 122, 123, 190, 202, 173, 174, 175, 5, 124, 6, 7, 8, 9, 10, 11, 12, 13, 176, 177, 14, 15, 178};
// Reactive energy (203 to 205) is listed here, although reactive power belongs to kElectrical.
// Code 125, kilojoules per kilogram, is here too, while its dry-air counterpart 149 is in
// kEnthalpy. Moving a code means removing it from the old array as well, or the picker would offer
// it twice.
constexpr uint8_t kEnergy[] = {16, 17, 125, 126, 18, 19, 146, 203, 204, 205, 20, 147, 148, 21, 22};
constexpr uint8_t kEnthalpy[] = {23, 149, 150, 24, 117};
constexpr uint8_t kEntropy[] = {127, 151, 152, 128};
constexpr uint8_t kForce[] = {153};
constexpr uint8_t kFrequency[] = {25, 26, 27, 129, 130, 131};
constexpr uint8_t kHumidity[] = {28, 29};
constexpr uint8_t kLength[] = {194, 30, 118, 193, 31, 32, 33};
constexpr uint8_t kLight[] = {179, 180, 34, 35, 36, 37, 38};
constexpr uint8_t kMass[] = {196, 195, 39, 40, 41};
constexpr uint8_t kMassFlow[] = {154, 155, 42, 43, 44, 119, 45, 46, 156};
constexpr uint8_t kPower[] = {132, 47, 48, 49, 50, 157, 51, 52};
constexpr uint8_t kPressure[] = {53, 133, 54, 134, 55, 56, 206, 57, 58, 59, 60, 61};
// Only the Kelvin rates 181 and 182 are in this group; the Celsius and Fahrenheit rates 91 to 94
// are in kOther.
constexpr uint8_t kTemperature[] = {62, 63, 181, 182, 64, 65, 66, 120, 121};
constexpr uint8_t kTime[] = {67, 68, 69, 70, 71, 72, 73, 158, 159};
constexpr uint8_t kTorque[] = {160};
constexpr uint8_t kVelocity[] = {161, 162, 74, 163, 164, 75, 76, 77, 78};
constexpr uint8_t kVolume[] = {79, 80, 81, 197, 82, 83};
constexpr uint8_t kVolumetricFlow[] = {142, 84, 191, 85, 165, 135, 86, 198, 87, 88, 136, 89, 192};
// This takes the codes that none of the arrays above holds, including "no-units" (95) and the
// percent and concentration units. A code left out of every array would still get its name from
// unitName, but no category would lead to it.
constexpr uint8_t kOther[] = {90, 91, 92, 93, 94, 183, 186, 137, 138, 139, 140, 95, 187, 188, 96, 97, 98, 143, 144, 99, 100, 101, 102, 103, 184, 104, 185, 189, 141, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236};

// A UnitCategory keeps only a pointer to its codes, so the length has to travel with it; std::size
// takes it from the array itself and follows when a code is added. Name, array and size in one row
// must refer to the same array, since a size taken from a longer one would make a reader run past
// the end. If kCategoryCount were raised without a new row, the last entry would have a null name
// and a count of 0.
const UnitCategory kCategories[kCategoryCount] = {
    {"Acceleration", kAcceleration, std::size(kAcceleration)},
    {"Area", kArea, std::size(kArea)},
    {"Currency", kCurrency, std::size(kCurrency)},
    {"Electrical", kElectrical, std::size(kElectrical)},
    {"Energy", kEnergy, std::size(kEnergy)},
    {"Enthalpy", kEnthalpy, std::size(kEnthalpy)},
    {"Entropy", kEntropy, std::size(kEntropy)},
    {"Force", kForce, std::size(kForce)},
    {"Frequency", kFrequency, std::size(kFrequency)},
    {"Humidity", kHumidity, std::size(kHumidity)},
    {"Length", kLength, std::size(kLength)},
    {"Light", kLight, std::size(kLight)},
    {"Mass", kMass, std::size(kMass)},
    {"Mass Flow", kMassFlow, std::size(kMassFlow)},
    {"Power", kPower, std::size(kPower)},
    {"Pressure", kPressure, std::size(kPressure)},
    {"Temperature", kTemperature, std::size(kTemperature)},
    {"Time", kTime, std::size(kTime)},
    {"Torque", kTorque, std::size(kTorque)},
    {"Velocity", kVelocity, std::size(kVelocity)},
    {"Volume", kVolume, std::size(kVolume)},
    {"Volumetric Flow", kVolumetricFlow, std::size(kVolumetricFlow)},
    {"Other", kOther, std::size(kOther)},
};

}  // namespace

// The index must be 0 to 22, as it goes straight into the table; loop up to kCategoryCount. The
// reference points to static data and stays valid for the whole run of the program.
const UnitCategory& unitCategory(int index) { return kCategories[index]; }

// Takes an int rather than a uint8_t, so that a value from outside such as -1 or 300 arrives
// unchanged and can be rejected instead of wrapping round to a valid code.
QString unitName(int code) {
    // Both ends are tested before the table is touched: 236 still gives
    // "minutes-per-degree-kelvin", while 237 gives "unknown".
    if (code < 0 || code >= kUnitCount) return QStringLiteral("unknown");
    // The names are plain ASCII, so reading them as Latin-1 keeps each character as it is. The
    // string is built anew on each call, and the caller owns it.
    return QString::fromLatin1(kUnitNames[code]);
}

// Use this for display in the picker only. For the three codes below its text differs from
// unitName, so a text taken from here and looked up among the unitName results would not be found.
QString pickerUnitName(int code) {
    switch (code) {
        // The table calls code 139 "megajoules-hours-per-square-meter"; the picker leaves out the
        // hours, and does the same for 140.
        case 139: return QStringLiteral("megajoules-per-square-meter");
        case 140: return QStringLiteral("megajoules-per-square-foot");
        case 172: return QStringLiteral("ohms-meters");
        // Every other code, including one out of range, goes through unitName, so the picker also
        // shows "unknown" for 237.
        default: return unitName(code);
    }
}

}  // namespace bacnet

// Sits outside the namespace, so code that calls it by this plain name gets the same result as
// from unitName, including the range check.
QString Desc_Unit(int Num_Unit) { return bacnet::unitName(Num_Unit); }
