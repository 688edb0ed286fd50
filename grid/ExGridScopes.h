// Scope guards the grid's long operations share: the update block and the hourglass, both undone
// on every way out, also when a step raises.
#pragma once

#include "grid/ExGrid.h"

#include "platform/Bracket.h"

#include <QGuiApplication>
#include <QPointer>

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

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace gridscope
