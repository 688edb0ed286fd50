#pragma once
// The bounds every reader of the grid's own formats checks before the grid changes: a file, a
// stream, a clipboard or drag block that asks for more is refused whole. One place, so the text,
// binary and exchange readers agree.
#include <cstdint>

namespace gridlimits {

inline constexpr int32_t kMaxCols = 65'536;
inline constexpr int32_t kMaxRows = 16'777'216;
// The most columns a grid takes from the program's own code: each one costs memory up front, and
// a count near the integer limit asked for gigabytes. Rows from code share kMaxRows.
inline constexpr int32_t kMaxColCount = 1'048'576;
// A column width or row height in pixels; larger ones would overflow the position sums.
inline constexpr int32_t kMaxCellSize = 32'767;
// A picture carried in a cell: its encoded bytes, its sides and its pixels.
inline constexpr int64_t kMaxPictureBytes = 32 * 1024 * 1024;
inline constexpr int32_t kMaxPictureSide = 16'384;
inline constexpr int64_t kMaxPicturePixels = int64_t(16) * 1024 * 1024;

constexpr bool colCountOk(int64_t n) { return n >= 0 && n <= kMaxCols; }
constexpr bool rowCountOk(int64_t n) { return n >= 0 && n <= kMaxRows; }
constexpr bool colOk(int64_t c) { return c >= 0 && c < kMaxCols; }
constexpr bool rowOk(int64_t r) { return r >= 0 && r < kMaxRows; }
constexpr bool sizeOk(int64_t s) { return s >= 0 && s <= kMaxCellSize; }

}  // namespace gridlimits
