#pragma once
// What a workbook's number format says about its numbers, for both workbook formats. Plain C++;
// no Qt.
#include <string_view>

namespace numfmt {

// Whether a number format code shows a date or a time: any of its date and time letters outside
// quoted text, escaped characters and bracketed colours or conditions.
bool dateCode(std::u16string_view code);
// Whether a built-in number format (by its number) shows a date or a time.
bool builtInDate(int id);

}  // namespace numfmt
