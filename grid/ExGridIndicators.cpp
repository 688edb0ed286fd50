// The thin scroll indicators of the metro scroll type and the header image that follows the pointer
// while a column moves.
#include "controls/ExHTMLRender.h"
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "platform/Colors.h"
#include "platform/Guard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <cmath>

// ---------------------------------------------------------------- TScrollControl

TScrollControl::TScrollControl(QWidget* AParent, int ADirection) : QWidget(AParent), FDirection(ADirection) {
    // Where no thumb is painted the grid shows through: the control fills no background.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    show();
}

void TScrollControl::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    update();
}

TExStringGrid* TScrollControl::grid() const { return dynamic_cast<TExStringGrid*>(parentWidget()); }

TScrollControl::TThumb TScrollControl::ThumbOf(const TMetrics& M) {
    TThumb t;
    const int scrolling = M.Count - M.Fixed;
    // Nothing to scroll (every item shows, or none scrolls at all): no thumb, and nothing divided.
    if (scrolling <= 0 || M.Visible >= scrolling || M.Extent <= 0) return t;
    const double track = double(M.Extent) - M.FixedExtent - M.EndExtent;
    // A control no taller than its fixed rows, or too short for the least thumb, has no track to
    // show one in: a thumb there would cover the fixed rows.
    if (track < MinThumb || M.Extent <= M.FirstExtent) return t;
    const double v = double(M.Visible) / M.Count;
    const double p = double(M.First - M.Fixed) / scrolling;
    t.Start = M.FixedExtent + int(std::lround(track * p));
    t.Length = std::max(MinThumb, int(std::lround(track * v)));
    if (t.Start + t.Length > M.Extent) t.Start = M.Extent - t.Length;
    t.Shown = true;
    return t;
}

int TScrollControl::PageTarget(const TMetrics& M, int Pos) {
    const TThumb t = ThumbOf(M);
    if (!t.Shown) return -1;
    if (Pos < t.Start) return std::max(M.Fixed, M.First - M.Visible);
    if (Pos > t.Start + t.Length) return std::max(M.Fixed, std::min(M.First + M.Visible, M.Count - M.Visible));
    return -1;
}

int TScrollControl::DragTarget(const TMetrics& M, int DownPos, int DownFirst, int Pos) {
    const int length = M.Extent - M.FirstExtent;
    if (length <= 0 || !ThumbOf(M).Shown) return -1;
    // In 64 bits: a long drag over many rows moves more rows than an int holds.
    const int64_t moved = std::llround(double(int64_t(Pos) - DownPos) / length * M.Count);
    return int(std::max<int64_t>(M.Fixed, std::min<int64_t>(moved + DownFirst, int64_t(M.Count) - M.Visible)));
}

namespace {
// The end band measured in 64 bits: rows (columns) past the int range in all still give the band's
// own extent, and a band no int holds leaves no track at all.
int endBand(int64_t span) { return int(std::min<int64_t>(span, INT_MAX)); }
}  // namespace

TScrollControl::TMetrics TScrollControl::Metrics() const {
    TMetrics m;
    const TExStringGrid* g = grid();
    if (!g) return m;
    if (FDirection == 0) {
        const int n = g->RowCount(), foot = std::clamp(g->FixedFooters(), 0, n);
        m.Extent = height();
        m.FixedExtent = g->FixedRowsHeight();
        m.EndExtent = endBand(g->RowSpan(n - foot, n));
        m.FirstExtent = n > 0 ? g->RowHeights(0) : 0;
        m.Count = n;
        m.Fixed = g->FixedRows();
        m.Visible = g->VisibleRowCount();
        m.First = g->TopRow();
    } else {
        const int n = g->ColCount(), right = std::clamp(int(g->FixedRightCols()), 0, n);
        m.Extent = width();
        m.FixedExtent = g->FixedColsWidth();
        m.EndExtent = endBand(g->ColSpan(n - right, n));
        m.FirstExtent = n > 0 ? g->ColWidths(0) : 0;
        m.Count = n;
        m.Fixed = g->FixedCols();
        m.Visible = g->VisibleColCount();
        m.First = g->LeftCol();
    }
    return m;
}

void TScrollControl::scrollTo(int First) {
    TExStringGrid* g = grid();
    if (!g || First < 0) return;
    // A scroll handler may turn the thin controls off or close the grid: this control may be gone.
    const QPointer<TScrollControl> self(this);
    plat::guarded([&] {
        if (FDirection == 0)
            g->SetTopRow(First);
        else
            g->SetLeftCol(First);
    });
    if (self) update();
}

void TScrollControl::paintEvent(QPaintEvent*) {
    const TThumb t = ThumbOf(Metrics());
    if (!t.Shown) return;
    QPainter p(this);
    const QColor c = plat::ToQColor(FColor);
    if (FDirection == 0)
        p.fillRect(QRect(0, t.Start, FScrollWidth, t.Length), c);
    else
        p.fillRect(QRect(t.Start, 0, t.Length, FScrollWidth), c);
}

void TScrollControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !grid()) return;
    const TMetrics m = Metrics();
    const int pos = FDirection == 0 ? e->position().toPoint().y() : e->position().toPoint().x();
    const TThumb t = ThumbOf(m);
    if (!t.Shown) return;
    if (pos < t.Start || pos > t.Start + t.Length) {
        scrollTo(PageTarget(m, pos));
        return;
    }
    FDownOnScroller = true;
    FDownPos = pos;
    FDownRow = m.First;
}

void TScrollControl::mouseMoveEvent(QMouseEvent* e) {
    if (!FDownOnScroller) return;
    const int pos = FDirection == 0 ? e->position().toPoint().y() : e->position().toPoint().x();
    scrollTo(DragTarget(Metrics(), FDownPos, FDownRow, pos));
}

void TScrollControl::mouseReleaseEvent(QMouseEvent*) { FDownOnScroller = false; }

// ---------------------------------------------------------------- THeaderDragButton

THeaderDragButton::THeaderDragButton(TExStringGrid* AGrid)
    : QWidget(AGrid, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FGrid(AGrid) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, plat::ToQColor(plat::clBtnFace));
    setPalette(pal);
    setAutoFillBackground(true);
    FAhead = new plat::TAheadPicture(this, [this](QPaintDevice& device, const QRegion&) { paintOn(device); });
    hide();
}

void THeaderDragButton::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    FAhead->Update();
}

void THeaderDragButton::paintEvent(QPaintEvent* e) {
    plat::guarded([&] {
        // The window's repaint only copies what was painted ahead of it; a grab or a render paints here.
        if (FAhead->PaintEvent(e)) return;
        paintOn(*this);
    });
}

void THeaderDragButton::paintOn(QPaintDevice& device) {
    plat::TCanvas cv(&device);
    const plat::TRect r{0, 0, width(), height()};
    if (FGrid && FGrid->ColCount() > 0 && FGrid->RowCount() > 0) {
        // A drawing handler may free the grid, and this button with it: the painting ends there.
        const QPointer<THeaderDragButton> self(this);
        plat::guarded([&] { FGrid->PaintCellExt(cv, 0, 0, r, plat::TGridDrawState{plat::gdFixed}); });
        if (!self) return;
    }
    if (FGrid) cv.Font().Assign(FGrid->Font());
    cv.Brush().SetStyle(plat::bsClear);
    if (FCaption.contains(QLatin1StringView("</"))) {
        THTMLRenderIn in;
        in.Text = FCaption;
        in.Rect = {r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
        in.Images = FGrid ? FGrid->GetGridImages() : nullptr;
        THTMLRenderOut out;
        RenderHTML(cv, in, out);
        return;
    }
    const QFont font = cv.Font().ToQFont();
    const QColor color = plat::ToQColor(cv.Font().Color());
    cv.Release();
    QPainter p(&device);
    const QString shown = QFontMetrics(font).elidedText(FCaption, Qt::ElideRight, std::max(0, width() - 4));
    p.setPen(color);
    p.setFont(font);
    p.drawText(QRect(2, 0, width() - 4, height()), Qt::AlignCenter | Qt::TextSingleLine, shown);
}
