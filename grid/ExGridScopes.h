// Scope guards the grid's long operations share: the update block and the hourglass, both undone
// on every way out, also when a step raises.
#pragma once

#include "grid/ExGrid.h"

#include "platform/Bracket.h"

#include <QGuiApplication>
#include <QPointer>
#include <vector>

namespace gridscope {

// The grid's update bracket: BeginUpdate now, EndUpdate when the scope ends or at End. A handler
// run inside the block may free the grid: the block then ends with it, nothing of it touched.
class UpdateBlock {
public:
    explicit UpdateBlock(TExStringGrid& Grid)
        : bracket_(&Grid, [&Grid] { Grid.BeginUpdate(); }, [&Grid] { Grid.EndUpdate(); }) {}
    // Ends the block now; false when the grid went (inside the block or with the block's end).
    [[nodiscard]] bool End() { return bracket_.End(); }

private:
    plat::TBracket bracket_;
};

// A cell (real column, shown row) followed while a routine calls handlers between its steps: the
// rows and columns a handler moves, sorts, inserts before, hides or removes carry it along. Each
// step re-reads it, goes on with it while it Stands, and writes nothing once it went, so that one
// record's value never lands in another record that took its place. A freed grid is left alone.
class CellFollow {
public:
    CellFollow(TExStringGrid& Grid, int ARealCol, int ARow) : grid_(Grid), alive_(&Grid), col_{ARealCol}, row_{ARow} {
        Grid.WatchCols(&col_);
        Grid.WatchRows(&row_);
    }
    ~CellFollow() {
        if (!alive_.alive()) return;
        grid_.UnwatchRows(&row_);
        grid_.UnwatchCols(&col_);
    }
    CellFollow(const CellFollow&) = delete;
    CellFollow& operator=(const CellFollow&) = delete;
    int RealCol() const { return col_.front(); }
    int Row() const { return row_.front(); }
    // The grid is there and the cell still stands inside it (-1 in either: it went).
    bool Stands() const {
        return alive_.alive() && RealCol() >= 0 && Row() >= 0 && RealCol() < grid_.AllColCount() &&
               Row() < grid_.RowCount();
    }

private:
    TExStringGrid& grid_;
    plat::TWatch alive_;
    std::vector<int> col_, row_;
};

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace gridscope
