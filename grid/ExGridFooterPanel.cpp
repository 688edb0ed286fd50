// The floating footer's strip: its painting in the four styles, its hints and its clicks.
#include "controls/ExHTMLRender.h"
#include "platform/CallOut.h"
#include "grid/ExGrid.h"
#include "grid/FooterTemplate.h"
#include "platform/Guard.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

namespace {

// The columns the strip shows, left to right: the fixed ones, then those from the left column, each
// with its left edge in the strip and its width. The walk ends before the first column that starts
// at or beyond End: a strip shows no more, however many columns the grid has. A visit that says
// false (a handler freed the grid) ends the walk at once: false.
template <class F>
bool forEachFooterColumn(const TExStringGrid& g, int64_t End, F&& f) {
    int64_t x = 0;
    const auto visit = [&](int c) {
        const int w = g.ColWidths(c);
        bool alive = true;
        if constexpr (std::is_same_v<decltype(f(c, x, w)), bool>)
            alive = f(c, x, w);
        else
            f(c, x, w);
        x += w;
        return alive;
    };
    for (int c = 0; c < g.FixedCols() && c < g.ColCount() && x < End; ++c)
        if (!visit(c)) return false;
    for (int c = std::max(g.LeftCol(), g.FixedCols()); c < g.ColCount() && x < End; ++c)
        if (!visit(c)) return false;
    return true;
}

}  // namespace

plat::TRect TFooterPanel::mirror(plat::TRect R) const {
    if (!FGrid->UseRightToLeftAlignment()) return R;
    const int w = width();
    return {w - R.Right, R.Top, w - R.Left, R.Bottom};
}

int64_t TFooterPanel::visibleWidth() const {
    // Summed by the column axis, not column by column: the strip's cost follows what it shows.
    const TExStringGrid& g = *FGrid;
    const plat::TGridAxis& axis = g.ColAxis();
    const auto widths = [&](int from, int to) {
        return from < to ? axis.Start(to) - axis.Start(from) - int64_t(to - from) * axis.LineWidth() : int64_t(0);
    };
    const int cols = g.ColCount();
    return widths(0, std::min(g.FixedCols(), cols)) + widths(std::max(g.LeftCol(), g.FixedCols()), cols);
}

int TFooterPanel::VisibleWidth() const { return int(std::min<int64_t>(visibleWidth(), INT_MAX)); }

bool TFooterPanel::anyColumn() const {
    const TExStringGrid& g = *FGrid;
    return std::min(g.FixedCols(), g.ColCount()) > 0 || std::max(g.LeftCol(), g.FixedCols()) < g.ColCount();
}

int TFooterPanel::ColumnAt(int X) const {
    const int x = FGrid->UseRightToLeftAlignment() ? width() - 1 - X : X;
    // The column found starts at or left of x: the walk goes no further.
    int found = -1;
    forEachFooterColumn(*FGrid, int64_t(std::max(x, 0)) + 1, [&](int c, int64_t left, int w) {
        if (found < 0 && w > 0 && left + w >= x) found = c;
    });
    return found;
}

bool TFooterPanel::HintAt(int X, QString& Hint) {
    Hint.clear();
    const int col = ColumnAt(X);
    FLastHintX = col;
    if (col < 0 || !FGrid->FloatingFooter().ShowHint()) return false;
    if (!plat::callOut({this, FGrid}, FGrid->OnGridHint, FGrid, FGrid->RowCount() - 1, col, Hint)) return false;
    return !Hint.isEmpty();
}

void TFooterPanel::Click(int X) {
    if (!plat::callOut({this, FGrid}, FGrid->OnClick, FGrid)) return;
    const int col = ColumnAt(X);
    if (col >= 0 && FGrid->OnClickCell && !plat::callOut({this, FGrid}, FGrid->OnClickCell, FGrid, FGrid->RowCount() - 1, col)) return;
}

void TFooterPanel::mouseReleaseEvent(QMouseEvent* Event) {
    plat::guarded([&] { Click(Event->position().toPoint().x()); });
}

void TFooterPanel::mouseMoveEvent(QMouseEvent* Event) {
    // Another column: the shown hint goes so that the next one appears.
    const int col = ColumnAt(Event->position().toPoint().x());
    if (col != FLastHintX) {
        QToolTip::hideText();
        FLastHintX = col;
    }
    QWidget::mouseMoveEvent(Event);
}

void TFooterPanel::leaveEvent(QEvent* Event) {
    FLastHintX = -1;
    QWidget::leaveEvent(Event);
}

bool TFooterPanel::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(Event);
        QString hint;
        bool shown = false;
        // The hint handler may free the grid, and the strip with it.
        const plat::TWatch alive(this);
        plat::guarded([&] {
            // untouched after: the watch below says whether the strip stands
            shown = HintAt(help->pos().x(), hint);
        });
        if (!alive.alive()) return true;
        if (shown)
            QToolTip::showText(help->globalPos(), hint, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(Event);
}

// ---------------------------------------------------------------- painting

void TFooterPanel::paintEvent(QPaintEvent* Event) {
    plat::guarded([&] {
        // The window's repaint only copies what was painted ahead of it; a grab or a render paints here.
        if (FAhead->PaintEvent(Event)) return;
        plat::TCanvas canvas(this);
        canvas.Font().AssignQFont(font());
        PaintTo(canvas);
    });
}

void TFooterPanel::PaintTo(plat::TCanvas& C) {
    TFloatingFooter& ff = FGrid->FloatingFooter();
    int painted = 0;
    switch (ff.FooterStyle()) {
    case fsFixedLastRow:
        painted = paintLastRow(C);
        if (painted < 0) return;  // a paint handler freed the grid
        break;
    case fsColumnPreview:
    case fsCustomPreview:
        painted = paintPreview(C);
        if (painted < 0) return;  // a paint handler freed the grid
        break;
    case fsCustomPaint:
        if (!plat::callOut({this, FGrid}, FGrid->OnPaintFooter, this, ff.Column(), C, plat::TRect(0, 0, width(), height()))) return;
        painted = width();
        break;
    }
    FPaintedWidth = painted;
    if (ff.BorderColor() != plat::clNone) {
        C.Pen().SetColor(ff.BorderColor());
        C.Pen().SetWidth(1);
        // Drawn as far as the strip reaches.
        const plat::TRect line = mirror({0, 0, std::min(painted, width()), 1});
        C.MoveTo(line.Left, 0);
        C.LineTo(line.Right, 0);
    }
}

int TFooterPanel::paintLastRow(plat::TCanvas& C) {
    TExStringGrid& g = *FGrid;
    TFloatingFooter& ff = g.FloatingFooter();
    const int h = height();
    // Only the columns that start inside the strip are drawn; the line of the one starting at its
    // right edge still falls inside (x - 1).
    const int64_t shownEnd = width(), linesEnd = int64_t(width()) + 1;
    const int64_t V64 = visibleWidth();
    const int V = int(std::min(V64, linesEnd));
    // The last cell ends at the right edge of the last column, shown or not.
    const int painted = anyColumn() ? int(std::min<int64_t>(V64 - 1, INT_MAX)) : 0;
    C.Brush().SetColor(ff.Color());
    C.FillRect(mirror({0, 0, V, h}));
    C.Brush().SetColor(g.Color());
    C.FillRect(mirror({V, 0, std::max(V, width()), h}));
    const int last = g.RowCount() - 1;
    if (last < 0) return int(std::min<int64_t>(V64, INT_MAX));

    const plat::TGridOptions opts = g.Options();
    if (opts.contains(plat::goFixedVertLine)) {
        C.Pen().SetWidth(1);
        forEachFooterColumn(g, linesEnd, [&](int c, int64_t left, int w) {
            const int x = int(left) + w;
            const bool normal = c >= g.FixedCols();
            C.Pen().SetColor(!normal ? g.GridFixedLineColor() : g.Look() == glVista ? g.GridLineColor() : 0x808080);
            const plat::TRect l = mirror({x - 1, 0, x, h});
            C.MoveTo(l.Left, 0);
            C.LineTo(l.Left, h);
        });
    }

    const int top = opts.contains(plat::goFixedHorzLine) ? 1 : 0;
    // The hidden last row is drawn here, so the cell painter is shown it for the pass.
    const bool hidden = g.HideLastRow();
    g.SetHideLastRow(false);
    const auto restore = plat::onExitAlive(&g, [&g, hidden] { g.SetHideLastRow(hidden); });
    const bool alive = forEachFooterColumn(g, shownEnd, [&](int c, int64_t left, int w) {
        const int x = int(left);
        const plat::TRect cell = mirror({x, top, x + w - 1, h});
        if (w <= 0) return true;
        const int real = g.RealColIndex(c);
        const bool normal = c >= g.FixedCols();
        if (normal && g.OnGetCellColor) {
            QBrush brush(Qt::NoBrush);
            QFont font = C.Font().ToQFont();
            if (!plat::callOut({this, &g}, g.OnGetCellColor, &g, last, real, ::TGridDrawState{::gdFixed}, brush, font))
                return false;
            if (brush.style() != Qt::NoBrush) {
                C.Brush().SetColor(plat::FromQColor(brush.color()));
                C.FillRect(cell);
            }
        }
        if (normal && g.CellHasProperties(real, last)) {
            const TColor own = g.GridObjects(real, last)->BrushColor();
            if (own != plat::clNone) {
                C.Brush().SetColor(own);
                C.FillRect(cell);
            }
        }
        if (!g.IsBaseCell(real, last)) return true;
        if (normal && g.OnPaintFooter) return plat::callOut({this, &g}, g.OnPaintFooter, this, c, C, cell);
        // The cell's draw and text handlers may free the grid, or the window holding it.
        return plat::runOut({this, &g}, [&] {
            g.DrawCellContent(C, c, last, {cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 2},
                              plat::TGridDrawState{plat::gdFixed});
        });
    });
    return alive ? painted : -1;
}

int TFooterPanel::paintPreview(plat::TCanvas& C) {
    TExStringGrid& g = *FGrid;
    TFloatingFooter& ff = g.FloatingFooter();
    // Beyond the strip's right edge nothing shows, the frame's right line included; the previewed
    // cell keeps its whole width (its text may align to the right end), bounded so that no
    // coordinate overflows.
    const int64_t V64 = visibleWidth();
    const int V = int(std::min(V64, int64_t(width()) + 1));
    const int painted = int(std::min<int64_t>(V64, INT_MAX / 2));
    const int h = height();
    C.Brush().SetColor(ff.Color());
    C.FillRect(mirror({0, 0, V, h}));
    C.Brush().SetColor(g.Color());
    C.FillRect(mirror({V, 0, std::max(V, width()), h}));
    // The raised frame: light top and left, grey bottom and right.
    const plat::TRect f = mirror({0, 0, V, h});
    C.Pen().SetWidth(1);
    C.Pen().SetColor(plat::clWhite);
    C.MoveTo(f.Left, h - 1);
    C.LineTo(f.Left, 0);
    C.LineTo(f.Right - 1, 0);
    C.Pen().SetColor(0x808080);
    C.MoveTo(f.Right - 1, 0);
    C.LineTo(f.Right - 1, h - 1);
    C.LineTo(f.Left, h - 1);
    const plat::TRect inner = mirror({1, 1, painted - 1, h - 1});
    const int row = g.Row();
    if (row < 0 || row >= g.RowCount()) return painted;
    if (ff.FooterStyle() == fsColumnPreview) {
        const int col = ff.Column();
        if (col < 0 || col >= g.ColCount()) return painted;
        if (g.OnPaintFooter) {
            if (!plat::callOut({this, &g}, g.OnPaintFooter, this, col, C, inner)) return -1;
        } else {
            // The cell shows as in the grid, not in the selection's text colour.
            const TColor selText = g.FSelectionTextColor;
            g.FSelectionTextColor = 0;
            const int lw = g.BaseGridLineWidth();
            // The cell's draw and text handlers may free the grid, the window holding it, or the strip.
            const plat::TWatch alive{this, &g};
            const bool stands = plat::runOut(alive, [&] {
                g.DrawCellContent(C, g.DisplColIndex(col), row,
                                  {inner.Left + lw, inner.Top + lw, inner.Right - lw, inner.Bottom - lw},
                                  plat::TGridDrawState{});
            });
            if (alive.has(&g)) g.FSelectionTextColor = selText;
            if (!stands) return -1;
        }
        return painted;
    }
    // The tags are read as the cells show them: a display handler may free the grid, the window
    // holding it, or the strip, and nothing more is read then.
    const plat::TWatch alive{this, &g};
    bool stands = true;
    const QString text = ExpandFooterTemplate(ff.CustomTemplate(), g.TotalColCount(), [&](int c) {
        QString cell;
        if (stands)
            stands = plat::runOut(alive, [&] {
                cell = g.Cells(c, row);  // untouched after: the road's watch answers
            });
        return cell;
    });
    if (!stands) return -1;
    if (g.IsDesignTime()) {
        C.TextOut(inner.Left + 2, inner.Top + 2, ff.CustomTemplate());
        return painted;
    }
    THTMLRenderIn in;
    in.Text = text;
    in.Rect = {inner.Left + 2, inner.Top + 2, inner.Right, inner.Bottom};
    in.URLColor = g.URLColor();
    in.Images = g.GetGridImages();
    in.Container = g.PictureContainer();
    in.PictureCache = &g.ImageCache();
    THTMLRenderOut out;
    // The text's pictures may be asked of the program, which may free the grid.
    if (!plat::runOut(alive, [&] { RenderHTML(C, in, out); })) return -1;
    return painted;
}
