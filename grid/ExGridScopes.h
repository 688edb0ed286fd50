// Scope guards the grid's long operations share: the update block and the hourglass, both undone
// on every way out, also when a step raises.
#pragma once

#include "grid/ExGrid.h"

#include <QGuiApplication>
#include <QPointer>

namespace gridscope {

// A handler run inside the block may free the grid: the block then ends with it.
class UpdateBlock {
public:
    explicit UpdateBlock(TExStringGrid& Grid) : g(&Grid) { Grid.BeginUpdate(); }
    ~UpdateBlock() {
        if (g) g->EndUpdate();
    }
    UpdateBlock(const UpdateBlock&) = delete;
    UpdateBlock& operator=(const UpdateBlock&) = delete;

private:
    QPointer<TExStringGrid> g;
};

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace gridscope
