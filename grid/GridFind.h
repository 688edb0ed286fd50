#pragma once
// The cell search of the string grid without a widget: the sixteen search flags, the match of one
// cell text against a search text, and the walk over a cell range in the order the flags ask. The
// grid supplies the range, the start and the cell texts; everything here is plain data.
#include "platform/EnumSet.h"

#include <QString>
#include <cstdint>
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
    // The key holds only ASCII: an ASCII cell is compared in place, its letters folded on the fly.
    bool asciiKey_ = false;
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

struct Cell {
    int Col = -1, Row = -1;
    bool operator==(const Cell&) const = default;
};

namespace detail {
// One axis of the walk: the outer axis steps lines, the inner one cells in a line.
struct Axis {
    int First, Last;
};
template <class Ignored, class Visit>
Cell walk(Axis Outer, Axis Inner, int O, int I, bool Back, bool RowWise, Ignored& IsIgnored, Visit& DoVisit) {
    const int dir = Back ? -1 : 1;
    // A start before the range on the outer axis begins at the range's first line.
    if (!Back && O < Outer.First) O = Outer.First, I = Inner.First;
    if (Back && O > Outer.Last) O = Outer.Last, I = Inner.Last;
    for (; Back ? O >= Outer.First : O <= Outer.Last; O += dir) {
        if (!Back && I < Inner.First) I = Inner.First;
        if (Back && I > Inner.Last) I = Inner.Last;
        for (; Back ? I >= Inner.First : I <= Inner.Last; I += dir) {
            const int c = RowWise ? I : O, r = RowWise ? O : I;
            if (RowWise && IsIgnored(c)) continue;
            if (DoVisit(c, r)) return {c, r};
        }
        I = Back ? Inner.Last : Inner.First;
    }
    return {};
}
}  // namespace detail

// Walks the range from the start in the order the flags give (fnDirectionLeftRight row by row,
// else column by column; fnBackward backwards), without wrapping. Row-wise, ignored columns
// (IsIgnored (col) true) are skipped. DoVisit (col, row) returns true to stop there; the result is
// the cell it stopped at or (-1, -1).
template <class Ignored, class Visit>
Cell Scan(Range R, Start From, int RestrictCol, int RestrictRow, TFindParams Params, Ignored&& IsIgnored,
          Visit&& DoVisit) {
    const bool rowWise = Params.contains(fnDirectionLeftRight), back = Params.contains(fnBackward);
    int c, r;
    if (From.Col == -1 && From.Row == -1) {
        c = back ? R.LastCol : R.FirstCol;
        r = back ? R.LastRow : R.FirstRow;
    } else {
        // One step along the order's inner axis; leaving the range moves the walk to the next line.
        c = From.Col;
        r = From.Row;
        (rowWise ? c : r) += back ? -1 : 1;
    }
    if (RestrictRow >= 0) r = R.FirstRow = R.LastRow = RestrictRow;
    if (RestrictCol >= 0) c = R.FirstCol = R.LastCol = RestrictCol;
    if (R.FirstCol > R.LastCol || R.FirstRow > R.LastRow) return {};
    const detail::Axis cols{R.FirstCol, R.LastCol}, rows{R.FirstRow, R.LastRow};
    return rowWise ? detail::walk(rows, cols, r, c, back, true, IsIgnored, DoVisit)
                   : detail::walk(cols, rows, c, r, back, false, IsIgnored, DoVisit);
}

}  // namespace gridfind
