#pragma once
// Qt sends a grid its resize events (its own, and its viewport's, which reach the grid's resize step)
// from inside its own geometry and layout code, and goes on with the grid after them. The grid lays
// itself out there, and the layout may scroll it; the scroll notice is the program's code
// (OnTopLeftChanged, and the grid's own steps after a scroll that reach further handlers) and may
// free the grid or its window. So while such an event is delivered the notice waits: it is told once,
// with the top-left as it then stands, after Qt is done with the grid (plat::focusNotices::Tell). A
// scroll outside the event that is told before it takes its place.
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
    TStringGrid* grid_;
    QPointer<TStringGrid> alive_;
};

}  // namespace gridGeometry
}  // namespace plat
