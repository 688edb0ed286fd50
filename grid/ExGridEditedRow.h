#pragma once
// The row a cell editor's key or click step edits, followed through the rows the program's
// handlers move, add or remove while the step runs: what the step writes afterwards goes into that
// record where it now stands, or nowhere once it went.
#include "grid/ExGrid.h"

#include <QPointer>
#include <vector>

class TEditedRow {
public:
    TEditedRow(TExStringGrid& Grid, int Row) : grid_(&Grid), rows_{Row} { Grid.WatchRows(&rows_); }
    ~TEditedRow() {
        if (grid_) grid_->UnwatchRows(&rows_);
    }
    TEditedRow(const TEditedRow&) = delete;
    TEditedRow& operator=(const TEditedRow&) = delete;
    // Where the record stands now; -1 once it went.
    int Row() const { return rows_.front(); }
    // Writes Value into the record's cell of the real column (its merged block's base cell); false
    // when the record or the column went, and nothing was written.
    bool Write(int RealCol, const QString& Value) const {
        const int row = Row();
        if (!grid_ || row < 0 || row >= grid_->RowCount() || RealCol < 0 || RealCol >= grid_->AllColCount())
            return false;
        const plat::TGridCoord bc = grid_->BaseCell(RealCol, row);
        grid_->SetCells(bc.X, bc.Y, Value);
        return true;
    }
    // The record's stored text in the real column; empty once it went.
    QString Stored(int RealCol) const {
        const int row = Row();
        if (!grid_ || row < 0 || row >= grid_->RowCount() || RealCol < 0 || RealCol >= grid_->AllColCount())
            return {};
        const plat::TGridCoord bc = grid_->BaseCell(RealCol, row);
        return grid_->GridCells(bc.X, bc.Y);
    }

private:
    QPointer<TExStringGrid> grid_;
    std::vector<int> rows_;
};
