#pragma once
// The cell search of the string grid without a widget: the sixteen search flags, the match of one
// cell text against a search text, and the walk over a cell range in the order the flags ask. The
// grid supplies the range, the start and the cell texts; everything here is plain data.
#include "platform/EnumSet.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Bit positions of the 16-bit flag set, fnMatchCase the lowest.
enum TFindParameters : uint8_t {
    fnMatchCase, fnMatchFull, fnMatchRegular, fnDirectionLeftRight, fnMatchStart, fnFindInCurrentRow,
    fnFindInCurrentCol, fnIncludeFixed, fnAutoGoto, fnIgnoreHTMLTags, fnBackward, fnIncludeHiddenColumns,
    fnFindInPresetCol, fnFindInPresetRow, fnSelectedCells, fnIncludeHiddenRows
};
using TFindParams = plat::TEnumSet<TFindParameters>;

class FilterExpression;

namespace gridfind {

// One search text compiled for many cells. Without fnMatchCase both sides are upper-cased one
// character at a time, so texts keep their lengths. A search text of two double quotes finds the
// empty cells; an empty search text finds nothing.
class CellMatcher {
public:
    CellMatcher(const QString& Text, TFindParams Params);
    ~CellMatcher();
    CellMatcher(CellMatcher&&) noexcept;
    CellMatcher& operator=(CellMatcher&&) noexcept;

    bool Matches(const QString& CellText) const;
    // The search text as compared: upper-cased unless fnMatchCase.
    const QString& Key() const { return key_; }

private:
    QString key_;
    bool matchCase_ = false, full_ = false, start_ = false, strip_ = false, regular_ = false, emptyCells_ = false;
    std::unique_ptr<FilterExpression> expression_;  // nullptr when the expression does not compile
    mutable QString buffer_;
};

// The cells a search may visit: columns FirstCol..LastCol, rows FirstRow..LastRow (inclusive).
struct Range {
    int FirstCol = 0, LastCol = -1, FirstRow = 0, LastRow = -1;
};

// Where a search begins: (-1, -1) starts at the range's first cell (its last backward), which is
// examined; any other cell is stepped once in the search order. Row and column restrictions then
// replace the stepped coordinate and narrow the range (restrictCol/restrictRow -1: none).
struct Start {
    int Col = -1, Row = -1;
};

// Walks the range from the start in the order the flags give (fnDirectionLeftRight row by row,
// else column by column; fnBackward backwards), without wrapping. Row-wise, Ignored columns are
// skipped. Visit returns true to stop there; the result is the cell it stopped at or (-1, -1).
struct Cell {
    int Col = -1, Row = -1;
    bool operator==(const Cell&) const = default;
};
Cell Scan(Range R, Start From, int RestrictCol, int RestrictRow, TFindParams Params,
          const std::function<bool(int Col)>& Ignored, const std::function<bool(int Col, int Row)>& Visit);

}  // namespace gridfind
