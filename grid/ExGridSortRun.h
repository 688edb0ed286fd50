// The column a running sort of one column's cells (SingleColumn) moves.
#pragma once

class TExStringGrid;

namespace sortrun {

// The column whose cells alone the running sort of Grid moves: the one it compares first, also an
// index sort's first entry. -1: no sort of the grid runs.
int singleColumn(const TExStringGrid* Grid);

// The column of a sort of Grid while the scope lasts; sorts run inside one another (a compare
// handler sorting another grid) each have their own.
class SingleColumnScope {
public:
    SingleColumnScope(const TExStringGrid* Grid, int Col);
    ~SingleColumnScope();
    SingleColumnScope(const SingleColumnScope&) = delete;
    SingleColumnScope& operator=(const SingleColumnScope&) = delete;
};

}  // namespace sortrun
