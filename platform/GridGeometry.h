#pragma once
// Qt sends a grid its resize events (its own, and its viewport's, which reach the grid's resize step)
// from inside its own geometry and layout code, and goes on with the grid after them. The grid lays
// itself out there, and the layout may scroll it; the scroll notice is the program's code
// (OnTopLeftChanged, and the grid's own steps after a scroll that reach further handlers) and may
// free the grid or its window. So while such an event is delivered the notice is held (as a step holds
// it, TStringGrid::holdScrollNotice), and told once, with the top-left as it then stands, after Qt is
// done with the grid (plat::focusNotices::Tell). A scroll told before then takes its place.
#include <QPointer>

namespace plat {

class TStringGrid;

namespace gridGeometry {

// Held by a grid's resize step (each override that lays the grid out) for the whole step.
class Step {
public:
    explicit Step(TStringGrid* grid);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    QPointer<TStringGrid> grid_;
};

}  // namespace gridGeometry
}  // namespace plat
