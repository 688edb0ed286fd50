// The grid's consistency check, for the test build's injecting road (platform/CallOutInjection.h).
// A Release build (no CONF_CALLOUT_INJECTION) compiles nothing here, not even the headers.
#if CONF_CALLOUT_INJECTION
#include "platform/StringGrid.h"
#include "platform/InplaceEdit.h"

#include <string>

namespace plat {

// Tests the grid's state from its dimensions inwards and returns a text for the first rule found
// broken, or an empty string when none is. The store and the fixed counts are held against the
// axes first, then the cells and the selection, and last the open editor.
std::string TStringGrid::CheckConsistency() const {
    auto at = [](const char* what, TGridCoord c) {
        return std::string(what) + " " + std::to_string(c.X) + "," + std::to_string(c.Y);
    };
    const int cols = ColCount(), rows = RowCount();
    if (store_.RowCount() != rows)
        return "the store holds " + std::to_string(store_.RowCount()) + " rows, the axis " + std::to_string(rows);
    if (fixedCols_ < 0 || fixedRows_ < 0 || (cols > 0 && fixedCols_ > cols) || (rows > 0 && fixedRows_ > rows))
        return "fixed " + std::to_string(fixedCols_) + "," + std::to_string(fixedRows_) + " in " + std::to_string(cols) +
               "x" + std::to_string(rows);
    auto inside = [&](TGridCoord c) { return c.X >= 0 && c.Y >= 0 && c.X < cols && c.Y < rows; };
    // A grid with no columns or no rows has no cell that could be inside, so these rules wait
    // until both counts are above zero.
    if (cols > 0 && rows > 0) {
        if (!inside(current_)) return at("current cell outside the grid:", current_);
        if (!inside(anchor_)) return at("anchor outside the grid:", anchor_);
        if (!inside(topLeft_)) return at("top-left cell outside the grid:", topLeft_);
        // The rule holds per axis and only where scrollable cells exist: with 5 columns and 1
        // fixed, X 0 fails and X 1 passes.
        if ((cols > fixedCols_ && topLeft_.X < fixedCols_) || (rows > fixedRows_ && topLeft_.Y < fixedRows_))
            return at("top-left cell among the fixed ones:", topLeft_);
        const TGridRect s = Selection();
        // Right and Bottom are part of the selection, so in 5 columns the largest Right allowed is
        // 4.
        if (s.Left < 0 || s.Top < 0 || s.Right >= cols || s.Bottom >= rows || s.Left > s.Right || s.Top > s.Bottom)
            return "selection " + std::to_string(s.Left) + "," + std::to_string(s.Top) + "-" + std::to_string(s.Right) +
                   "," + std::to_string(s.Bottom) + " outside the grid";
    }
    if (editor_ && editorMode_ && editor_->isVisible() && !editorBusy_) {
        if (!inside(editorCell_)) return at("open editor on a cell outside the grid:", editorCell_);
        const TRect r = CellRect(editorCell_.X, editorCell_.Y);
        if (r.IsEmpty()) return at("open editor on a cell off the screen:", editorCell_);
        const QRect cell(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        // geometry() is relative to the editor's parent, so the comparison means something only
        // under the viewport.
        if (editor_->parentWidget() == viewport() && !cell.intersects(editor_->geometry()))
            return at("open editor away from its cell:", editorCell_);
    }
    return {};
}

}  // namespace plat
#endif
