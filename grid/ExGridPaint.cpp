// How the full grid paints itself: the pass over the visible cells, one cell's content in its
// layers, the fixed-cell looks and edges, the focus rectangle, the frame border, the size lines,
// the background outside the cells, the balloon texts, the focus window and the design helper.
#include "controls/ExGridPictures.h"
#include "platform/CallOut.h"
#include "controls/ExGridPopups.h"
#include "controls/ExHTMLRender.h"
#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"
#include "controls/ExUtilDraw.h"
#include "controls/RtfRead.h"
#include "controls/RtfTextDocument.h"
#include "dropdowns/DovUzerAdev.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridPaint.h"
#include "platform/Error.h"
#include "platform/Guard.h"
#include "platform/ImageList.h"
#include "platform/PopupMenu.h"
#include "platform/Themes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QScrollBar>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

using plat::clNone;
using plat::TRect;

namespace {

// Copies just the selected, focused and fixed flags; other states the base grid may hold do not
// reach the event handlers. The cast passes the number of a plat item on unchanged, so the two
// enumerations must keep the same numbers for these three.
TGridDrawState toEventState(plat::TGridDrawState s) {
    TGridDrawState out;
    for (auto item : {plat::gdSelected, plat::gdFocused, plat::gdFixed})
        if (s.contains(item)) out.include(static_cast<TGridDrawStateItem>(item));
    return out;
}

// Grows the rectangle by dx on the left and right and dy above and below; negative amounts shrink
// it. Nothing is normalised, so shrinking a 3 pixel wide cell by 2 leaves Right below Left, and
// callers that need a real area must test for that.
TRect inflated(TRect r, int dx, int dy) { return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy}; }

// Leaves the canvas position at the end point. Several callers carry on from there with a bare
// LineTo to draw a corner, so the direction in which a line is given matters as much as its two
// ends.
void line(plat::TCanvas& c, int x0, int y0, int x1, int y1) {
    c.MoveTo(x0, y0);
    c.LineTo(x1, y1);
}

// Loaded for one draw and let go after it, as the glyph resources are.
bool glyph(const char* name, plat::TBitmap& bmp) {
    // A missing resource leaves the bitmap without transparency and returns false. The callers
    // then draw no glyph and go on with the rest of the cell.
    if (!bmp.LoadFromResourceName(QLatin1String(name))) return false;
    bmp.SetTransparent(true);
    return true;
}

// Only colour and width make the trip into the QPen that a border handler sees; the style is the
// solid one a new QPen has.
QPen toQPen(const plat::TPen& p) {
    QPen q(plat::ToQColor(p.Color()));
    q.setWidth(p.Width());
    return q;
}
// The way back carries the same two properties. A dash style or cap that a handler sets on its
// QPen is therefore lost here.
void fromQPen(const QPen& q, plat::TPen& p) {
    p.SetColor(plat::FromQColor(q.color()));
    p.SetWidth(q.width());
}

// Counted in UTF-16 units, not characters. BalloonDisplayText cuts the cell's text by it, and
// GetBalloonText applies it once more after the balloon handlers have had their turn.
constexpr int kToolTipMax = 2048;

// Count UTF-16 units of S from From, one fewer where the last would be the first half of a pair:
// a character outside the basic plane is kept whole or left out.
QString cutWhole(const QString& S, qsizetype From, qsizetype Count) {
    // The unit at end - 1 is the last one kept, and the one at end the first dropped. With From 0,
    // Count 97 and a pair lying on units 96 and 97, Count falls to 96 and the whole pair is left
    // out. The test of Count comes first, so a count of zero does not index before the start.
    const qsizetype end = From + Count;
    if (Count > 0 && end < S.size() && S[end - 1].isHighSurrogate() && S[end].isLowSurrogate()) --Count;
    return S.mid(From, Count);
}

}  // namespace

// ---------------------------------------------------------------- rules without a grid

QString BalloonDisplayText(const QString& Text) {
    // Works on a copy in two passes: tabs to blanks, then the leading breaks skipped. The order
    // shows in the result: "\r\n\tabc" becomes "\r\n abc" first, the two breaks are skipped, and "
    // abc" is left with its blank, since a blank does not count as a break.
    QString s = Text;
    // Tabs become blanks except one in the last place.
    for (qsizetype i = 0; i + 1 < s.size(); ++i)
        if (s[i] == u'\t') s[i] = u' ';
    qsizetype first = 0;
    while (first < s.size() && (s[first] == u'\r' || s[first] == u'\n' || s[first] == u'\t')) ++first;
    // Three units are held back for the dots, so a cut text has at most 2045 + 3 = 2048 units.
    // cutWhole may give one unit fewer to keep a surrogate pair together.
    if (s.size() > kToolTipMax) return cutWhole(s, first, kToolTipMax - 3) + QStringLiteral("...");
    return s.mid(first);
}

// An empty title turns into one blank, the same title GetBalloonText starts from. A title of 101
// units or more is cut to 97 and three dots, 100 in total, while one of exactly 100 passes
// unchanged.
QString BalloonDisplayTitle(const QString& Title) {
    if (Title.isEmpty()) return QStringLiteral(" ");
    if (Title.size() > 100) return cutWhole(Title, 0, 97) + QStringLiteral("...");
    return Title;
}

// Not a number counts as nothing done.
double ClampPercent(double Value) { return std::isnan(Value) ? 0.0 : std::clamp(Value, 0.0, 100.0); }

namespace {
// The number a graphic shows is whatever text the cell holds: a word, or a number past any range,
// paints as no value rather than raising out of the paint.
// The cell's text comes through the display handler, which may free the grid: false then.
[[nodiscard]] bool paintedFloat(const TExStringGrid& G, int ACol, int ARow, double& Value) {
    // The result says only whether the grid still stands; a text that is no number is a success
    // with the value 0. Callers must leave at once on false and touch neither the grid nor its
    // canvas. The exception is caught inside the guarded call, so a word in a progress cell does
    // not end the paint.
    double v = 0;
    if (!plat::runOut(&G, [&] {
            try {
                // untouched after: the value is a number, used once the road has said the grid stands
                v = G.GetFloats(ACol, ARow);
            } catch (const EExGridError&) {
                v = 0;
            }
        }))
        return false;
    // Bounding the value keeps later arithmetic, such as the doubling for half stars, in a range
    // where a double is still finite. An infinite value comes out as 1e15 or -1e15, and
    // not-a-number, which clamp could not order, is replaced by 0 beforehand.
    Value = std::isnan(v) ? 0.0 : std::clamp(v, -1e15, 1e15);
    return true;
}

// The graphic the cell holds once outside code ran (a display handler may remove the cell's row,
// and its graphic with it): the one being drawn, or null when it went.
TCellGraphic* graphicStill(TExStringGrid& G, const TCellPaintContext& C, const TCellGraphic* Graphic) {
    // The row and column are tested before the lookup, because a handler may have made the grid
    // smaller. The old pointer is only compared and not followed here, so it does no harm if its
    // graphic has already been deleted.
    TCellGraphic* now = C.Row < G.RowCount() && C.DisplayCol < G.ColCount() ? G.GetCellGraphic(C.RealCol, C.Row) : nullptr;
    return now == Graphic ? now : nullptr;
}

// Unlike paintedFloat this does not report a freed grid. Its callers hold a TWatch of their own
// around the call and test it before they use the number or touch a member. A text that is no
// whole number counts as 0.
int paintedInt(const TExStringGrid& G, int ACol, int ARow) {
    try {
        return G.GetInts(ACol, ARow);
    } catch (const EExGridError&) {
        return 0;
    }
}
}  // namespace

// a and b add up to the width of the turned text's box, c and d to its height. HAlign is 0 left, 1
// right, 2 centre, but VAlign is 0 top, 1 centre, 2 bottom: the number 1 means different things in
// the two directions. The box is aligned in Rect first, then the start point is found on the box.
QPoint PlaceRotatedText(const TRect& Rect, int HAlign, int VAlign, int a, int b, int c, int d, int Angle) {
    // Brings negative and large angles into 0 to 359, since the C++ remainder keeps the sign: -90
    // gives (-90 + 360) % 360 = 270. The quadrant tests below rely on that range.
    const int angle = ((Angle % 360) + 360) % 360;
    const int bw = a + b, bh = c + d;
    int left = Rect.Left, top = Rect.Top;
    if (HAlign == 1) left = Rect.Right - bw;
    if (HAlign == 2) left = Rect.Left + (Rect.Width() - bw) / 2;
    if (VAlign == 1) top = Rect.Top + (Rect.Height() - bh) / 2;
    if (VAlign == 2) top = Rect.Bottom - bh;
    // The start is the text's top-left corner before turning: where that corner lies on the turned
    // box depends on the quadrant.
    if (angle <= 90) return {left, top + d};
    // The tests run upward, so this one covers 91 to 180. A text 40 wide and 10 high turned by 180
    // has a = 0, b = 40, c = 10, d = 0 and starts at (left + 40, top + 10), the box's lower right
    // corner. At 90 the box is 10 by 40 and the text starts at its lower left corner.
    if (angle <= 180) return {left + b, top + d + c};
    if (angle <= 270) return {left + a + b, top + c};
    return {left + a, top};
}

// Turns the flat extent into the four edge lengths PlaceRotatedText wants: the height and width of
// the text, each projected on both axes. Only their sizes are passed; the direction comes from the
// angle, which is handed over as it is and normalised there.
QPoint RotatedTextOrigin(const TRect& Rect, QSize Extent, int Angle, TAlignment HAlign, TVAlignment VAlign) {
    const double r = Angle * M_PI / 180.0;
    const double s = std::sin(r), c = std::cos(r);
    const double w = Extent.width(), h = Extent.height();
    // Rounding to whole pixels also removes the tiny remainder that the cosine of 90 degrees has
    // in floating point, so a width of 40 projects to 0 and not to a fraction that would shift the
    // text.
    const auto abs = [](double v) { return std::abs(int(std::lround(v))); };
    const int ha = HAlign == taRightJustify ? 1 : HAlign == taCenter ? 2 : 0;
    const int va = VAlign == vtaCenter ? 1 : VAlign == vtaBottom ? 2 : 0;
    return PlaceRotatedText(Rect, ha, va, abs(s * h), abs(c * w), abs(c * h), abs(s * w), Angle);
}

// Measures, places, clips and draws, and leaves the font's orientation and the clip as they were.
// The font belongs to the canvas that the later layers of the cell go on using, so an orientation
// left behind would turn their texts as well.
void DrawRotatedText(plat::TCanvas& Canvas, const QString& Text, const TRect& Rect, int Angle, TAlignment HAlign,
                     TVAlignment VAlign) {
    const int kept = Canvas.Font().Orientation();
    Canvas.Font().SetOrientation(0);
    // Measured with orientation 0, because RotatedTextOrigin does the turning itself and needs the
    // width and height of the level text.
    const QSize extent = Canvas.TextExtent(Text);
    // Any number of degrees turns as its remainder of a circle: tenths of the number itself overflow.
    Canvas.Font().SetOrientation((Angle % 360) * 10);
    const QPoint at = RotatedTextOrigin(Rect, extent, Angle, HAlign, VAlign);
    const plat::TClipState clip = Canvas.SaveClip();
    // A turned text may reach beyond the cell, for instance a long one at 45 degrees in a low row,
    // so drawing is held to Rect.
    Canvas.IntersectClipRect(Rect);
    Canvas.TextOut(at.x(), at.y(), Text);
    Canvas.RestoreClip(clip);
    Canvas.Font().SetOrientation(kept);
}

// ---------------------------------------------------------------- the pass

void TExStringGrid::Paint() {
    // Whatever way the paint came, a grid that is no tab stop brings its vertical proportional
    // bar up to date once, at its first.
    // A cell's handler may free the grid: nothing of it is touched after.
    const plat::TWatch self(this);
    // Being a destructor, the step runs on each way out of Paint, the early return in an update
    // block included. The watch is declared before this object and so is destroyed after it, which
    // lets the destructor still ask whether the grid stands.
    struct FirstPaint {
        TExStringGrid* g;
        const plat::TWatch& self;
        ~FirstPaint() {
            if (!self.alive() || g->TabStop() || g->FPaintCount != 0) return;
            // Set before the update, so that a paint the update itself leads to does not start it
            // a second time.
            g->FPaintCount = 1;
            plat::guarded([this] { g->UpdateProportionalVScroll(); });
        }
    } first{this, self};
    // Nothing inside an update block: its end repaints the whole grid.
    if (FUpdateCount > 0) return;
    plat::TCanvas& cv = Canvas();
    cv.Pen().SetStyle(plat::psSolid);
    cv.Brush().SetStyle(plat::bsSolid);
    if (!plat::runOut(self, [&] { TBaseGrid::Paint(); })) return;
    if (EditorMode()) {
        const bool lines = Options().contains(plat::goHorzLine) || Options().contains(plat::goVertLine);
        // While a cell is being edited its outline is drawn anew. Without a line width, or with
        // both line options off, it takes the grid's own colour instead of the line colour.
        cv.Pen().SetColor(BaseGridLineWidth() > 0 && lines ? GridLineColor() : Color());
        cv.Rectangle(CellRect(Col(), Row()));
    }
    cv.Pen().SetColor(plat::clBlack);
    // Comes after the cells, whose painting is done by the base class above. The size lines and
    // the design helper follow and lie on top of the background, so this order must stay.
    if (!FBackGround->Bitmap().Empty() || FBackGround->ColorTo() != clNone) PaintBackgroundOutsideCells();
    for (int x : FColSizeLines) paintSizeLine(cv, true, x);
    for (int y : FRowSizeLines) paintSizeLine(cv, false, y);
    PaintDesignHelper();
    // The last step of the pass: the handler may free the grid, and no member is used after it.
    // Only the local object above still runs, and it asks the watch first.
    if (!plat::callOut(this, OnPainted, this)) return;
}

// ---------------------------------------------------------------- one cell

bool TExStringGrid::filterButtonShown(int RealCol, bool& Shown) {
    // The flag asks only whether values exist, so the header costs nothing per row; the
    // event sees the list as the drop-down would fill it.
    Shown = false;
    // The returned bool tells whether the grid survived and Shown carries the answer, so the two
    // must not be mixed up. Without a handler the automatic mode decides, and a fixed column gets
    // a button only with fdAll.
    if (!OnGetColumnFilter) {
        if (!FFilterDropDownAuto || (RealCol < FixedCols() && FFilterDropDownColumns != fdAll)) return true;
        // Rows minus footers above the fixed count means there is at least one normal row: 10 rows
        // with 1 footer and 1 fixed row give 9 > 1. A clear entry or stored grid items are enough
        // as well.
        Shown = !FFilterDropDownClear.isEmpty() || RowCount() - FixedFooters() > FixedRows() || FGridItems.Count() > 0;
        return true;
    }
    if (FFilterDropDownAuto) {
        // The filter list is put back after the question, so painting a header leaves it as it was
        // for whoever reads it next. On false nothing is put back, as the grid and the list are
        // gone.
        const QStringList kept = FFilterList;
        if (!GetColumnFilter(RealCol, Shown)) return false;
        FFilterList = kept;
        return true;
    }
    // With a handler but no automatic mode, the handler fills a local list, and the button appears
    // when something was put into it.
    QStringList values;
    if (!plat::callOut(this, OnGetColumnFilter, this, RealCol, values)) return false;
    Shown = !values.isEmpty();
    return true;
}

// Draws one cell in numbered layers, from scroll bar and colours to text, borders, graphic and
// events. ACol is the shown column, C.RealCol the stored one. C.R is the space left: layers narrow
// it for what stands beside them and step 16 widens it again. Between the layers handlers run that
// may free the grid or remove the cell, hence the returns; a new layer that calls out needs the
// same checks.
void TExStringGrid::DrawCellContent(plat::TCanvas& Canvas, int ACol, int ARow, const TRect& ARect,
                                    plat::TGridDrawState AState) {
    TCellPaintContext C;
    C.Canvas = &Canvas;
    C.R = ARect;
    C.State = AState;
    C.Row = ARow;
    // 1.
    const bool ctl3D = !FFlat;
    C.DisplayCol = ACol;
    C.RealCol = RealColIndex(ACol);
    const TMouseActions& ma = *FMouseActions;
    // A persistent disjunct selection is looked up by stored row, others by shown row.
    // DrawCellText uses this number as its index into the row selection flags, so both places must
    // agree on which one it is.
    C.SelRow = ma.DisjunctRowSelect() && ma.RowSelectPersistent() ? RealRowIndex(ARow) : ARow;
    const int lw = BaseGridLineWidth();
    // 2.
    // The column's filter handler may free the grid, and the canvas with it.
    if (ARow == FFilterDropDownRow && !filterButtonShown(C.RealCol, C.FilterButton)) return;
    // 3. A cell's own scroll bar, painted from the one hidden bar.
    if (HasScrollBar(C.RealCol, ARow)) {
        // The offset is taken even when the bar is not needed, and DrawCellText moves the text by
        // it. The bar itself is painted only when the page is smaller than the range.
        const TScrollProp prop = GetScrollProp(C.RealCol, ARow);
        C.ScrollOffset = GetScrollPosition(C.RealCol, ARow);
        if (prop.PageSize < prop.Range) {
            QScrollBar* bar = paintScrollBar();
            bar->setPageStep(prop.PageSize);
            bar->setRange(0, prop.Range);
            bar->setValue(C.ScrollOffset);
            bar->resize(bar->sizeHint().width(), C.R.Height());
            // The cell gives up the bar's width before the bar is placed, so the new right edge is
            // also the bar's left one. With Right at 100 and a bar of 17, the text keeps to 83 and
            // the bar is painted from 83 to 100.
            C.R.Right -= bar->width();
            if (QPainter* p = Canvas.Painter()) {
                // The painter is shared with the rest of the cell, so the shift to the bar's
                // corner is undone before the next layer draws.
                p->save();
                p->translate(C.R.Right, C.R.Top);
                bar->render(p, QPoint(), QRegion(), QWidget::DrawChildren);
                p->restore();
            }
        }
    }
    // 4.
    bool ww = WordWrap();
    // clNone stands for no second colour and no mirror colours unless GetVisualProperties fills
    // them in. drawFixedLook later receives these values for its gradient.
    TColor colorTo = clNone, mirror = clNone, mirrorTo = clNone;
    TCellGradientDirection gd = GradientVertical;
    plat::TGridDrawState vs = AState;
    // The fixed, colour, word-wrap and alignment handlers may free the grid, and the canvas with it.
    if (!plat::runOut(this, [&] {
            // The canvas's own brush and font are passed, so the colours and the font the call
            // leaves are already in place for the layers below. The state goes in as a separate
            // copy: whatever happens to it there, the layers and events further down see the
            // original AState.
            GetVisualProperties(ACol, ARow, vs, false, false, true, Canvas.Brush(), colorTo, mirror, mirrorTo,
                                Canvas.Font(), C.HAlign, C.VAlign, ww, gd);
        }))
        return;
    C.WordWrap = ww;
    // Handlers run between the layers and may remove the cell, its row or its graphic: the layers
    // after them take the graphic anew and leave a cell that is gone.
    retakeGraphic(C);
    // 5.
    if (AState.contains(plat::gdSelected) && !AState.contains(plat::gdFocused) && FSelectionColor == clNone) {
        // No selection colour left the background unpainted: the highlight fills it.
        FillRectColor(Canvas, C.R, plat::clHighlight);
        Canvas.Brush().SetColor(plat::clHighlight);
    }
    Canvas.Font().SetSize(Canvas.Font().Size() + FZoomFactor);
    // Remembered after the cell's properties and before the selection colours. DrawCellText goes
    // back to these two when a selection is not to be shown, and step 16 brings them back once the
    // text layer is done.
    C.SavedBrush = Canvas.Brush().Color();
    C.SavedFontColor = Canvas.Font().Color();
    // 6.
    bool fixed = false;
    // The handler can make a normal cell fixed, but the next line adds the cells that are fixed by
    // position, so it cannot turn one of those into a normal cell.
    if (!plat::runOut(this, [&] { IsFixedCell(C.RealCol, ARow, fixed); })) return;
    fixed = fixed || ACol < FixedCols() || ARow < FixedRows();
    // Under the hovered row a fixed cell is painted like a normal one when hover includes the
    // fixed cells. Everything below that asks for fixed, including C.Fixed for the text layer,
    // follows this.
    if (fixed && ARow == HoverRowIdx() && HoverRow() && HoverRowCells().contains(hcFixed)) fixed = false;
    C.Fixed = fixed;
    // 7. Application styles do not exist on this platform: nothing to draw as a style element.
    // 8.
    if (fixed && (FLook == glVEZ || FLook == glXP || FLook == glVista || FLook == glWin7 || FLook == glOffice2007))
        if (!drawFixedLook(C, colorTo, mirror, mirrorTo)) return;  // the button's question freed the grid
    // 9.
    const bool indicator = C.RealCol == 0 && ARow == Row() && FixedCols() > 0 && !FRowIndicator.Empty() &&
                           !(RowCount() == FixedRows() && FFixedRowAlways);
    // Works on a transparent copy, so the stored indicator bitmap keeps its own setting. The glyph
    // stands 2 pixels in, and the cell's content starts after it: a 12 pixel bitmap moves Left
    // from 0 to 14.
    if (indicator) {
        plat::TBitmap bmp(FRowIndicator);
        bmp.SetTransparent(true);
        int y = C.R.Top;
        // The indicator follows the grid's vertical alignment, not C.VAlign, which handlers may
        // have changed for this one cell.
        if (FVAlignment == vtaCenter) y = C.R.Top + (C.R.Height() - bmp.Height()) / 2;
        if (FVAlignment == vtaBottom) y = C.R.Bottom - bmp.Height();
        Canvas.Draw(C.R.Left + 2, y, bmp);
        C.R.Left += bmp.Width() + 2;
    }
    // 10.
    if (fixed && FLook == glListView && !FFlat) {
        if (FIsWinXP) {
            C.R.Bottom += 1;
            const bool over = FHoverFixedX == ACol && FHoverFixedY == ARow;
            // The 3 only marks the cell that is not under the pointer; it is exchanged for
            // HP_HEADERITEM in the draw call. State 3 is given while the mouse is pressed on the
            // hovered header, state 2 while it only hovers.
            const int part = over ? 1 : 3;
            const int state = over ? (FMouseDownMove ? 3 : 2) : 1;
            const plat::TThemeData theme = plat::OpenThemeData(this, u"header");
            plat::DrawThemeBackground(theme, Canvas, part == 3 ? plat::HP_HEADERITEM : part, state, C.R);
            Canvas.Pen().SetColor(plat::clWhite);
            line(Canvas, C.R.Left, C.R.Top, C.R.Right, C.R.Top);
        } else {
            Canvas.Brush().SetColor(plat::clBtnFace);
            Canvas.Pen().SetColor(plat::clWhite);
            Canvas.Rectangle(C.R);
        }
    }
    // 11.
    if (ACol == 0 && FShowModified->Enabled() && GetRowModified(ARow)) {
        // The brush colour is kept around the stripe because the canvas's brush still holds the
        // cell's background, which the text layer reads. The stripe takes the last 4 pixels on the
        // right of the first shown column.
        const TColor kept = Canvas.Brush().Color();
        FillRectColor(Canvas, {C.R.Right - 4, C.R.Top, C.R.Right, C.R.Bottom}, FShowModified->Color());
        Canvas.Brush().SetColor(kept);
    }
    // 12.
    if (!plat::callOut(this, OnCustomCellBkgDraw, this, Canvas.Painter(), C.RealCol, ARow, toEventState(AState),
                       C.R.toQRect(), false))
        return;
    // False here means the cell itself is gone, while the grid still stands. Without this step
    // C.Graphic could point to a graphic the background handler has just deleted.
    if (!retakeGraphic(C)) return;
    // 13.
    const int keptRight = C.R.Right;
    // The buttons shown without editing are painted before the text, and each takes 16 pixels off
    // the right: with Right at 100 a combo button leaves 84, and a spin button as well leaves 68.
    // Step 16 returns to the right edge kept above, so borders and events get the full cell.
    if (!fixed && (FControlLook->DropDownAlwaysVisible() || FControlLook->SpinButtonsAlwaysVisible())) {
        const uint8_t kind = cellButtonKind();
        bool canEdit = true;
        if (!askCanEdit(C.RealCol, ARow, canEdit) || !retakeGraphic(C)) return;
        // Uses the same state numbers as drawButtonCell: 0 for normal and 3 for disabled. The
        // hover and pressed states are not given to these buttons.
        const uint8_t state = canEdit ? 0 : 3;
        // Whether the cell has the buttons is the program's answer, which may free the grid.
        bool combo = false, spin = false;
        if (FControlLook->DropDownAlwaysVisible() && !plat::runOut(this, [&] {
                // untouched after: the answer is read once the road has said the grid stands
                combo = HasComboBox(C.RealCol, ARow);
            }))
            return;
        if (combo) {
            DrawComboButton(Canvas, this, {C.R.Left - 2, C.R.Top - 1, C.R.Right + 1, C.R.Bottom}, kind, state, FTones);
            C.R.Right -= 16;
        }
        if (FControlLook->SpinButtonsAlwaysVisible() && !plat::runOut(this, [&] {
                // untouched after: the answer is read once the road has said the grid stands
                spin = HasSpinEdit(C.RealCol, ARow);
            }))
            return;
        if (spin) {
            DrawSpinButtons(Canvas, this, C.R, kind, state, FTones);
            C.R.Right -= 16;
        }
    }
    // The background event and the buttons' edit and editor queries ran outside code.
    if (!retakeGraphic(C)) return;
    // 14. An interfaced object that paints under the text goes first.
    const bool interfaceFirst = C.Graphic && C.Graphic->CellType == ctInterface && C.Graphic->CellBoolean;
    // Drawn one pixel larger on each side, because C.R is only grown by that pixel in step 16.
    // Step 20 leaves out a graphic drawn here, so it is not painted a second time over the text.
    if (interfaceFirst) drawInterfaced(C, inflated(C.R, 1, 1));
    // 15.
    const bool eventsDraw = FNoDefaultDraw && (OnDrawCell || OnCustomCellDraw);
    // The text is left out when default drawing is off and a draw handler exists to do the work,
    // or when the cell has a graphic and the grid shows no image and text together. Default
    // drawing switched off without either handler still paints the text.
    if (!eventsDraw && !(C.Graphic && FNoImageAndText) && !plat::runOut(this, [&] { DrawCellText(C); })) return;
    // 16.
    C.R.Right = keptRight;
    // The text layer may have left selection or link colours on the canvas. The borders, the
    // graphic and the draw events start from the cell's own colours again.
    Canvas.Brush().SetColor(C.SavedBrush);
    Canvas.Font().SetColor(C.SavedFontColor);
    // From here on C.R reaches one pixel further on each side. The graphic and focus layers and
    // the OnDrawCell rectangle below are worked out from this larger size, so moving the line
    // would shift them.
    C.R = inflated(C.R, 1, 1);
    // The rectangle goes over by value, so the borders' own insets do not narrow the cell for the
    // layers that follow.
    if (!plat::runOut(this, [&] { DrawCellBorders(C.RealCol, ARow, C.R, C); })) return;
    if (indicator) C.R.Left -= FRowIndicator.Width();
    if (!retakeGraphic(C)) return;
    // 17.
    if (fixed && !FFlat && FPushedFixedCell == QPoint(C.DisplayCol, ARow)) {
        // A fixed cell shown as a button, pressed.
        TRect e = C.R;
        // DrawEdge gets a copy, as it takes a rectangle it could change, and C.R is still needed
        // below.
        plat::DrawEdge(Canvas, e, plat::EDGE_SUNKEN, plat::BF_RECT);
    } else if (fixed && !FFlat) {
        drawFixedEdges(C, ctl3D);
    }
    // 18.
    if (FFixedRightCols > 0 && ColCount() - C.RealCol + NumHiddenColumns() <= FFixedRightCols && FLook != glClassic &&
        !ctl3D) {
        // The test above counts stored columns from the end, which is why the hidden ones are
        // added: with 9 columns shown, 1 hidden and 2 fixed on the right, stored column 8 gives 9
        // - 8 + 1 = 2 and is the first one framed.
        Canvas.Pen().SetColor(FFlat ? TColor(0x808080) : plat::clBlack);
        Canvas.Pen().SetWidth(1);
        const TRect& r = C.R;
        if (Options().contains(plat::goFixedHorzLine)) {
            line(Canvas, r.Left - 1, r.Top - 1, r.Right + 1, r.Top - 1);
            line(Canvas, r.Left - 1, r.Bottom + 1, r.Right + 1, r.Bottom + 1);
        }
        if (Options().contains(plat::goFixedVertLine)) {
            line(Canvas, r.Left - 1, r.Top - 1, r.Left - 1, r.Bottom + 1);
            line(Canvas, r.Right + 1, r.Top - 1, r.Right + 1, r.Bottom + 1);
        }
    }
    // 19.
    if (C.RealCol == 0 && HasNodes() && FCellNode->ShowTree()) drawTreeLines(C);
    // 20.
    if (C.Graphic && !interfaceFirst) {
        // A copy, so the one pixel a fixed cell gives up at the top does not reach the draw events
        // and the focus rectangle after it.
        TRect g = C.R;
        if (fixed) g.Top += 1;
        // A graphic drawn from the cell's text asks the text's handlers, which may free the grid.
        if (!plat::runOut(this, [&] { DrawCellGraphic(g, C.Graphic, C.VAlign, C); })) return;
    }
    // 21.
    if (!plat::callOut(this, OnDrawCell, this, C.RealCol, ARow,
                       plat::TRect{C.R.Left + 1, C.R.Top + 1, C.R.Right - lw, C.R.Bottom - lw}, AState))
        return;
    if (!plat::callOut(this, OnCustomCellDraw, this, Canvas.Painter(), C.RealCol, ARow, toEventState(AState),
                       C.R.toQRect(), false))
        return;
    // 22.
    if (!FHideFocusRect && Focused() && !Options().contains(plat::goRowSelect) && Row() >= FixedRows() &&
        Col() >= FixedCols()) {
        // Inside a merged block the current cell may be any of its parts. The coordinates are
        // turned into those of the block's base cell, so the rectangle appears once, on the cell
        // that paints for the block.
        const plat::TGridCoord base = ShownBaseCell(Col(), Row());
        if (base.X == ACol && base.Y == ARow) {
            // Inside the cell's lines: right to left its vertical line is on its left.
            TRect f = inflated(C.R, lw - 1, lw - 1);
            if (UseRightToLeftAlignment())
                f.Left += 1;
            else
                f.Right -= 1;
            f.Bottom -= 1;
            Canvas.DrawFocusRect(f);
        }
    }
    // 23.
    if (IsDesignTime() && FShowColNrs && ARow == 0) {
        // The number shown is the stored column, not the position on screen, so hidden columns to
        // the left show up as gaps in the numbering.
        Canvas.Brush().SetStyle(plat::bsClear);
        Canvas.Font().SetName(QString());
        Canvas.Font().SetSize(8);
        Canvas.Font().SetStyle({});
        Canvas.Font().SetColor(0x808080);
        TRect r = C.R;
        r.Right -= 2;
        Canvas.DrawText(QString::number(C.RealCol), r, plat::DT_SINGLELINE | plat::DT_BOTTOM | plat::DT_RIGHT);
    }
}

// To be called after outside code has run and before C.Graphic is used again. It clears the
// pointer first, then takes the graphic, its size, its alignment and whether text is drawn beside
// it from the grid as it is now. False means the cell no longer exists; a cell without a graphic
// returns true with a null pointer.
bool TExStringGrid::retakeGraphic(TCellPaintContext& C) {
    C.Graphic = nullptr;
    if (C.Row >= RowCount() || C.DisplayCol >= ColCount()) return false;
    C.Graphic = CellGraphicLayout(C.RealCol, C.Row, C.W, C.H, C.GraphicHAlign, C.GraphicVAlign, C.DrawText);
    // A node in the first column takes a width from its level in place of the layout's: level 3
    // gives 3 * 12 + 4 = 40 pixels.
    if (C.RealCol == 0 && C.Graphic && C.Graphic->CellType == ctNode) C.W = GetNodeLevel(C.Row) * 12 + 4;
    return true;
}

// The order decides: 3 for the tone colours of a flat grid, then 2 for flat buttons, then 0 for
// the XP look or 1 for the plain one. drawButtonCell tests for 3 to take its text colour from the
// tones, so the numbers cannot be changed in one place alone.
uint8_t TExStringGrid::cellButtonKind() const {
    if (FFlat && FTones.Background.BrushColor != clNone) return 3;
    if (FControlLook->FlatButton()) return 2;
    return FIsWinXP ? 0 : 1;
}

// Created at the first need and kept as a child of the grid, which deletes it. It serves as a
// picture source for many cells in turn, so the page, range, value and size have to be set before
// each rendering; what it holds is left over from the cell painted last.
QScrollBar* TExStringGrid::paintScrollBar() {
    if (!FPaintScrollBar) {
        FPaintScrollBar = new QScrollBar(Qt::Vertical, this);
        FPaintScrollBar->hide();
    }
    return FPaintScrollBar;
}

// Expects a graphic to be there; the caller has tested it. An object that does not implement the
// drawer interface gives a null cast and is passed over without drawing.
void TExStringGrid::drawInterfaced(TCellPaintContext& C, const TRect& R) {
    if (auto* d = dynamic_cast<IGridCellDrawer*>(C.Graphic->CellObject.data()))
        d->Draw(*C.Canvas, R, C.RealCol, C.Row, C.State.contains(plat::gdSelected), objectName());
}

// ---------------------------------------------------------------- fixed cells

bool TExStringGrid::drawFixedLook(TCellPaintContext& C, TColor ColorTo, TColor Mirror, TColor MirrorTo) {
    // The faces are tried in order of rank and the first that fits paints and returns: hovered,
    // pressed or moving, current cell's header, sorted column, then the plain gradient. R is C.R
    // itself, so its changes are seen by later layers. The result is false only when the question
    // about the drop-down button freed the grid.
    plat::TCanvas& cv = *C.Canvas;
    TRect& R = C.R;
    const bool designing = IsDesignTime();
    bool hot = false;
    // The setting picks which fixed cells react to the pointer at all: all of them, only those in
    // the fixed rows, or only those in the fixed columns. A cell in the corner belongs to both
    // groups.
    switch (FHoverFixedCells) {
    case hfAll: hot = true; break;
    case hfFixedRows: hot = C.Row < FixedRows(); break;
    case hfFixedColumns: hot = C.DisplayCol < FixedCols(); break;
    case hfNone: break;
    }
    const bool moving = GridState() == plat::gsColMoving;
    // The office-2007 look has its own hot header cell, the one under the pointer.
    const bool hotHeader = FLook == glOffice2007 && !moving && FHotFixedCell == QPoint(C.DisplayCol, C.Row);
    // Normally the cell under the pointer counts. While a column is being moved the fixed cells of
    // column FMoveCell are lit instead, wherever the pointer was recorded before. At design time
    // nothing is lit, the office-2007 hot header included.
    const bool hovered = !designing && ((hot && ((C.DisplayCol == FHoverFixedX && C.Row == FHoverFixedY && !moving) ||
                                                 (moving && C.DisplayCol == FMoveCell))) ||
                                        hotHeader);
    // Asked only of the hot cell: its button is the one a press can reach.
    bool dropDown = false;
    if (hovered && !fixedDropDownShown(C.RealCol, dropDown)) return false;
    // A header narrower than the button keeps the button's parts inside itself.
    struct CellClip {
        // Members are built in the order they are declared, so the old clip is stored before the
        // narrower one is set, and the destructor restores it on whichever return is taken.
        // Copying is ruled out, as two copies would restore twice.
        plat::TCanvas& cv;
        const plat::TClipState kept;
        CellClip(plat::TCanvas& Canvas, const TRect& Cell) : cv(Canvas), kept(Canvas.SaveClip()) {
            cv.IntersectClipRect(Cell);
        }
        CellClip(const CellClip&) = delete;
        ~CellClip() { cv.RestoreClip(kept); }
    };
    std::optional<CellClip> clip;
    // The clip is one pixel lower than the cell because both branches that can draw a button lower
    // R.Bottom by one before they paint.
    if (dropDown) clip.emplace(cv, TRect{R.Left, R.Top, R.Right, R.Bottom + 1});
    // The pointer is over the cell with no button held and no column on the move: the hover
    // colours fill it. The same cell while pressed or moving falls through to the next branch.
    if (hovered && !FMouseDownMove && !moving) {
        R.Bottom += 1;
        DrawMirrorGradient(cv, R, FVEZGradientHoverFrom, FVEZGradientHoverTo, FVEZGradientHoverMirrorFrom,
                           FVEZGradientHoverMirrorTo, true, FVEZGradientHoverBorder, false, true);
        if (dropDown) fixedDropDownSeparator(C, false);
        return true;
    }
    if (hovered) {
        R.Bottom += 1;
        const bool split = dropDown;
        auto down = [&](const TRect& r) {
            DrawMirrorGradient(cv, r, FVEZGradientDownFrom, FVEZGradientDownTo, FVEZGradientDownMirrorFrom,
                               FVEZGradientDownMirrorTo, true, FVEZGradientDownBorder, false, true);
        };
        auto hover = [&](const TRect& r) {
            DrawMirrorGradient(cv, r, FVEZGradientHoverFrom, FVEZGradientHoverTo, FVEZGradientHoverMirrorFrom,
                               FVEZGradientHoverMirrorTo, true, FVEZGradientHoverBorder, false, true);
        };
        // A header with a button is painted in two parts, and only the part that was pressed gets
        // the pressed colours. For a cell from 0 to 100 the button covers 84 to 100 and the header
        // 0 to 84.
        if (split) {
            const TRect button{R.Right - 16, R.Top, R.Right, R.Bottom}, header{R.Left, R.Top, R.Right - 16, R.Bottom};
            if (FDropDownDown) {
                down(button);
                hover(header);
            } else {
                hover(button);
                down(header);
            }
        } else {
            down(R);
        }
        if (dropDown) fixedDropDownSeparator(C, true);
        return true;
    }
    // Marks the headers that lead to the current cell: the last fixed column in the current row,
    // and the last fixed row above the current column. With two fixed rows only the lower one is
    // marked.
    if (FActiveCellShow && ((C.DisplayCol == FixedCols() - 1 && C.Row == Row()) ||
                            (C.Row == FixedRows() - 1 && C.DisplayCol == Col()))) {
        DrawMirrorGradient(cv, R, FActiveCellColor, FActiveCellColorTo, clNone, clNone, true, clNone, false, true);
        return true;
    }
    const TSortSettings& ss = *FSortSettings;
    // Column -1 means no sorting. The sorted column is compared by its stored number, but whether
    // it lies among the fixed columns by its shown one. Only the lowest fixed row takes the sort
    // colours.
    if (ss.Column() != -1 && ss.HeaderColor() != clNone && C.RealCol == ss.Column() && C.Row == FixedRows() - 1 &&
        (C.DisplayCol >= FixedCols() || ss.FixedCols())) {
        DrawMirrorGradient(cv, R, ss.HeaderColor(), ss.HeaderColorTo(), ss.HeaderMirrorColor(),
                           ss.HeaderMirrorColorTo(), true, clNone, false, true);
        return true;
    }
    // A flat grid keeps its fixed colour where no hot, current or sort header asks for another.
    if (FFlat) return true;
    // Starts from the brush colour that GetVisualProperties left on the canvas, so a colour a
    // handler gave to this one cell also begins its gradient.
    DrawMirrorGradient(cv, R, cv.Brush().Color(), ColorTo, Mirror, MirrorTo, true,
                       FLook == glVista ? plat::clWhite : clNone, true, true);
    return true;
}

// The same contract as filterButtonShown: the result tells whether the grid still stands and Shown
// whether there is a button. Without the button setting, or for a column outside the stored ones,
// no question is asked.
bool TExStringGrid::fixedDropDownShown(int RealCol, bool& Shown) {
    Shown = false;
    if (!FControlLook->FixedDropDownButton() || RealCol < 0 || RealCol >= AllColCount()) return true;
    return CanShowFixedDropDown(RealCol, Shown);
}

void TExStringGrid::fixedDropDownSeparator(TCellPaintContext& C, bool Pressed) {
    plat::TCanvas& cv = *C.Canvas;
    TRect& R = C.R;
    // The pressed branch is also taken while a column is being moved, so the mouse flag is tested
    // too; a header that is only the target of a move gets the hover border. The line and the
    // triangle are placed from the old right edge, so R may be narrowed only after them.
    cv.Pen().SetColor(Pressed && FMouseDownMove ? FVEZGradientDownBorder : FVEZGradientHoverBorder);
    line(cv, R.Right - 16, R.Top, R.Right - 16, R.Bottom);
    DrawDownTriangle(cv, R.Right - 8, R.Top + 8, plat::clBlack);
    // The layers after it keep to the header's part, none when the button takes the whole cell.
    R.Right = std::max(R.Left, R.Right - 16);
}

// R is a reference to C.R, so the pixels added or taken here also move the tree lines, the graphic
// and the draw events that come later. Looks outside the cases below get no edges and keep the
// rectangle unchanged.
void TExStringGrid::drawFixedEdges(TCellPaintContext& C, bool Ctl3D) {
    plat::TCanvas& cv = *C.Canvas;
    TRect& R = C.R;
    const bool horz = Options().contains(plat::goFixedHorzLine), vert = Options().contains(plat::goFixedVertLine);
    const TColor darker = DarkerColor(FixedColor());
    cv.Pen().SetWidth(1);
    switch (FLook) {
    case glClassic: {
        R.Top += 1;
        R.Bottom += 1;
        R.Left += 1;
        // Each DrawEdge call starts from a fresh copy of R, so a change to the rectangle in one
        // call cannot shift the next edge.
        TRect e = R;
        plat::DrawEdge(cv, e, plat::BDR_RAISEDINNER, plat::BF_LEFT);
        e = R;
        plat::DrawEdge(cv, e, plat::BDR_RAISEDINNER, plat::BF_TOP);
        e = R;
        plat::DrawEdge(cv, e, plat::EDGE_RAISED, plat::BF_RIGHT | plat::BF_BOTTOM);
        cv.Pen().SetColor(plat::clBlack);
        line(cv, R.Right - 1, R.Top, R.Right - 1, R.Bottom - 1);
        cv.LineTo(R.Left - 1, R.Bottom - 1);
        break;
    }
    case glVEZ:
    case glXP:
        // Here goFixedHorzLine alone switches the whole outline, the white line down the left side
        // included; goFixedVertLine is not asked. The dark bottom line is drawn first and the
        // white top and left lines follow in one stroke.
        R.Bottom += 1;
        if (horz) {
            cv.Pen().SetColor(darker);
            line(cv, R.Left, R.Bottom - 1, R.Right - 1, R.Bottom - 1);
            cv.Pen().SetColor(plat::clWhite);
            line(cv, R.Right - 2, R.Top + 1, R.Left + 1, R.Top + 1);
            cv.LineTo(R.Left + 1, R.Bottom - 1);
        }
        break;
    case glSoft:
        if (Ctl3D) {
            R.Right += 1;
            R.Bottom += 1;
            if (horz) {
                cv.Pen().SetColor(darker);
                line(cv, R.Left, R.Bottom - 1, R.Right - 1, R.Bottom - 1);
                cv.Pen().SetColor(plat::clWhite);
                line(cv, R.Right, R.Top + 1, R.Left + 1, R.Top + 1);
                cv.LineTo(R.Left + 1, R.Bottom - 1);
            }
            if (vert) {
                cv.Pen().SetColor(darker);
                line(cv, R.Right - 2, R.Top, R.Right - 2, R.Bottom - 1);
                cv.Pen().SetColor(plat::clWhite);
                line(cv, R.Right - 1, R.Top, R.Right - 1, R.Bottom - 1);
            }
        } else {
            cv.Pen().SetColor(plat::clBlack);
            line(cv, R.Left - 1, R.Top - 1, R.Right + 1, R.Top - 1);
            line(cv, R.Left - 1, R.Bottom + 1, R.Right + 1, R.Bottom + 1);
            line(cv, R.Left - 1, R.Top - 1, R.Left - 1, R.Bottom + 1);
            line(cv, R.Right + 1, R.Top - 1, R.Right + 1, R.Bottom + 1);
        }
        break;
    default: break;
    }
}

void TExStringGrid::drawTreeLines(TCellPaintContext& C) {
    plat::TCanvas& cv = *C.Canvas;
    const TRect& R = C.R;
    const int indent = FCellNode->NodeIndent();
    // A node row knows its level; for other rows it is worked out from their indent, so an indent
    // of 32 with steps of 16 is level 2. The divisor is kept at 1 or more for a step of zero.
    const int level = IsNode(C.Row) ? GetNodeLevel(C.Row) : RowIndent(C.Row) / std::max(1, indent);
    cv.Pen().SetColor(FCellNode->TreeColor());
    cv.Pen().SetWidth(1);
    const int mid = R.Top + R.Height() / 2;
    // A level from a grid file may be any number up to the row limit: only the lines that fall
    // inside the cell are drawn, and the positions are counted wide.
    const int64_t x = R.Left + int64_t(level) * indent + indent / 2;
    // The short line from the tree to the row's content. With Left 0, step 16 and level 2 it
    // starts at 32 + 8 = 40 and ends at 44, or at the cell's right edge when the full tree is
    // shown. Outside the cell it is left out.
    if (x >= R.Left && x <= R.Right)
        line(cv, int(x), mid, FCellNode->ShowTreeFull() ? R.Right : int(std::min<int64_t>(x + 4, R.Right)), mid);
    // The levels above go on to the next row when it carries them.
    const bool continues = C.Row + 1 < RowCount() && GetNodeSpanType(C.Row) != 1;
    // One vertical line for each level from 0 to the row's own: for level 2 in the example above
    // at 8, 24 and 40. Only the last can stop at the middle of the row; the others run 4 pixels
    // past the bottom to meet the next row's lines. Leaving at the first position outside the cell
    // keeps a huge level from a long walk.
    for (int l = 0; l <= level; ++l) {
        const int64_t lx = R.Left + int64_t(l) * indent + indent / 2;
        if (lx < R.Left || lx > R.Right) break;
        line(cv, int(lx), R.Top, int(lx), continues || l < level ? R.Bottom + 4 : mid);
        if (indent == 0) break;  // every level on the one line just drawn
    }
}

// ---------------------------------------------------------------- the text layer

bool TExStringGrid::sortGlyphDue(int RealCol, int ARow) {
    // The glyph is due in the indicator row for the sorted column or one in the list of sort
    // indexes. A fixed column needs the setting for fixed columns in addition.
    const TSortSettings& ss = *FSortSettings;
    if (!IsSortIndicatorRow(RealCol, ARow) || FixedRows() <= 0) return false;
    const int pos = FSortIndexes->FindIndex(RealCol);
    if (RealCol != ss.Column() && pos < 0) return false;
    if (DisplColIndex(RealCol) < FixedCols() && !ss.FixedCols()) return false;
    // Position -1, not in the list, and position 0, the first key, both show a glyph. The second
    // and later keys show theirs only when the index numbers are on, as the glyphs alone would not
    // tell their order.
    return pos < 1 || ss.IndexShow();
}

// Gives the height of the glyph's middle. It reads the member FVAlign, which drawPlainText sets
// from the cell before it asks, so the glyph sits level with the text: 8 pixels from the top or
// bottom edge, or halfway down.
int TExStringGrid::sortGlyphY(const TRect& T) const {
    if (FVAlign == vtaCenter) return T.Top + (T.Bottom - T.Top) / 2;
    if (FVAlign == vtaBottom) return T.Bottom - 8;
    return T.Top + 8;
}

void TExStringGrid::DrawCellText(TCellPaintContext& C) {
    plat::TCanvas& cv = *C.Canvas;
    const int lw = BaseGridLineWidth();
    const TMouseActions& ma = *FMouseActions;
    // 1.
    C.LinkColor = FURLColor;
    // 2.
    const bool rowMarked = ma.DisjunctRowSelect() && Options().contains(plat::goRowSelect) && C.SelRow >= 0 &&
                           size_t(C.SelRow) < FRowSelect.size() && FRowSelect[size_t(C.SelRow)] &&
                           C.RealCol >= FixedCols() && C.RealCol < ColCount() - FFixedRightCols;
    // A cell counts as selected by its state or by the flag of its whole row in a disjunct
    // selection. The row's index is checked against the size of the flags above, as these may be
    // fewer than the rows. Fixed cells take no selection colours.
    if ((C.State.contains(plat::gdSelected) || rowMarked) && !C.Fixed) {
        if (FShowSelection) {
            if (FSelectionColor != clNone) cv.Brush().SetColor(FSelectionColor);
            if (FSelectionTextColor != clNone && isEnabled()) cv.Font().SetColor(FSelectionTextColor);
            C.LinkColor = FSelectionTextColor;
        }
        const bool check = C.Graphic && (C.Graphic->CellType == ctCheckBox || C.Graphic->CellType == ctDataCheckBox);
        // With the selection not shown, a cell of a grid without focus, or one with a check box,
        // goes back to the colours saved before this layer.
        if ((!Focused() || check) && !FShowSelection) {
            cv.Brush().SetColor(C.SavedBrush);
            cv.Font().SetColor(C.SavedFontColor);
            C.LinkColor = FURLColor;
        }
    }
    // 3. The format, text and password handlers may free the grid: the cell is not drawn then.
    const plat::TWatch self(this);
    QString text;
    if (!plat::runOut(self, [&] {
            // untouched after: the text is a value, used once the road has said the grid stands
            text = GetFormattedCell(C.RealCol, C.Row);
        }))
        return;
    int kind = ClassifyCellText(text, FEnableHTML);
    // A text of kind 3 is replaced by what GetCellTextForCalc gives, and that result is classified
    // again, since it may be HTML or rich text in its turn. Without the second call it would be
    // drawn in the manner of the original text.
    if (kind == 3) {
        if (!GetCellTextForCalc(C.RealCol, C.Row, text)) return;
        kind = ClassifyCellText(text, FEnableHTML);
    }
    // 4.
    int errPos = 0, errLen = 0;
    GetMarker(C.RealCol, C.Row, errPos, errLen);
    bool password = false;
    if (!plat::runOut(self, [&] { IsPasswordCell(C.RealCol, C.Row, password); })) return;
    if (password) {
        // One password character a character (a code point, not a UTF-16 unit), drawn as plain
        // text whatever the stored text's kind: the rich-text and HTML layers would show it.
        text = QString(text.toUcs4().size(), FPasswordChar);
        kind = 0;
    }
    if (!retakeGraphic(C)) return;
    // 5.
    TRect T = C.R;
    // A fixed cell's content starts one line width further in, at the left and at the top, than
    // that of a normal cell.
    if (C.Fixed) {
        T.Left += lw;
        T.Top += lw;
    }
    const plat::TClipState clip = cv.SaveClip();
    // The clip is narrowed only for a cell that has been scrolled, and put back at the end under
    // the same flag. The state itself is saved in either case, as it has to be taken before the
    // narrowing.
    const bool clipped = C.ScrollOffset > 0;
    if (clipped) {
        cv.IntersectClipRect(C.R);
        // The text starts above the cell by the scrolled distance: an offset of 30 in a cell whose
        // top is 100 starts it at 70. The clip set just before hides the part over the cell.
        T.Top -= C.ScrollOffset;
    }
    const TRect T0 = T;
    // 6.
    if (C.FilterButton) {
        // The glyph tells whether a filter is set on this stored column. The program's own picture
        // is preferred and the built-in resource is the fallback; both stand in the last 16 pixels
        // at the top right, which the text drawing below leaves free.
        const bool active = FFilter->HasFilter(C.RealCol);
        const plat::TBitmap& own = active ? FFilterDropDown->GlyphActive() : FFilterDropDown->Glyph();
        if (own.Empty()) {
            plat::TBitmap bmp;
            if (bmp.LoadFromResourceName(QStringLiteral("SGFILT")))
                DrawBitmapTransparent(cv, bmp, FixedColor(), {T.Right - 16, T.Top, T.Right, T.Top + bmp.Height()});
        } else {
            plat::TBitmap bmp(own);
            bmp.SetTransparent(true);
            cv.Draw(T.Right - 16, T.Top, bmp);
        }
        T = T0;
    }
    // 7.
    if (!C.Fixed && C.RealCol >= FixedCols() && C.Row >= FixedRows() && GridState() != plat::gsSelecting) {
        // With disjunct selection, a cell whose row or column flag is not set is painted as not
        // selected, whatever the selection rectangle says. An index beyond the stored flags counts
        // as not set. While a selection is being dragged this step is skipped.
        const bool rowOut = ma.DisjunctRowSelect() &&
                            !(C.SelRow >= 0 && size_t(C.SelRow) < FRowSelect.size() && FRowSelect[size_t(C.SelRow)]);
        const bool colOut = ma.DisjunctColSelect() &&
                            !(C.DisplayCol >= 0 && size_t(C.DisplayCol) < FColSelect.size() && FColSelect[size_t(C.DisplayCol)]);
        if (rowOut || colOut) {
            C.LinkColor = FURLColor;
            cv.Brush().SetColor(Color());
            cv.Font().SetColor(Font().Color());
            // The colour handler may free the grid, and its canvas with it.
            if (!plat::runOut(self, [&] { GetCellColor(C.RealCol, C.Row, C.State, cv.Brush(), cv.Font()); })) return;
            cv.Font().SetSize(cv.Font().Size() + FZoomFactor);
            if (!retakeGraphic(C)) {
                // The grid still stands here and only the cell is gone, so the canvas goes on to
                // paint other cells and needs its clip back. On the returns for a freed grid there
                // is no canvas left to restore.
                if (clipped) cv.RestoreClip(clip);
                return;
            }
        }
    }
    // 8., 9. The background picture or gradient inside the cell.
    const TBackGround& bg = *FBackGround;
    // bcNormal keeps the background out of fixed cells and bcFixed keeps it out of normal ones;
    // another setting puts it in both.
    const bool kindMatches = C.Fixed ? bg.Cells() != bcNormal : bg.Cells() != bcFixed;
    // A cell with a background colour set on the cell itself keeps that colour: the picture passes
    // it by, and so does the gradient, except in cells with a check box, radio or button graphic.
    const bool ownColour = CellHasProperties(C.RealCol, C.Row) && GridObjects(C.RealCol, C.Row)->BrushColor() != clNone;
    if (!bg.Bitmap().Empty() && !ownColour && kindMatches && !(FShowSelection && C.State.contains(plat::gdSelected))) {
        const TRect area{T.Left + 1 - lw, T.Top + 1 - lw, T.Right, T.Bottom};
        if (bg.Display() == bdTile)
            DrawCellPictureTiled(area, C);
        else
            DrawCellPictureFixed(area, C);
    }
    if ((bg.Display() == bdGradientHorz || bg.Display() == bdGradientVert) && kindMatches) {
        const bool checkKind = C.Graphic && (C.Graphic->CellType == ctCheckBox || C.Graphic->CellType == ctDataCheckBox ||
                                             C.Graphic->CellType == ctRadio || C.Graphic->CellType == ctButton ||
                                             C.Graphic->CellType == ctRadioButton);
        // A selection on show wins over the gradient. The focused current cell is the exception:
        // it gets the gradient unless the grid is set to draw the focused cell as selected.
        const bool selShown = FShowSelection && C.State.contains(plat::gdSelected) &&
                              (!C.State.contains(plat::gdFocused) || Options().contains(plat::goDrawFocusSelected));
        if ((!ownColour || checkKind) && !selShown)
            DrawCellBackgroundGradient({T.Left - 1, T.Top - lw, T.Right, T.Bottom + lw - 1}, C);
    }
    // 10.
    if (FSelectionRectangle && !C.Fixed) drawSelectionRectangle(C, T);
    // 11.
    if (!C.Graphic || C.DrawText) {
        // The text offset is taken off both sides unless it is meant for the top left only. With
        // an offset of 2 a cell from 0 to 100 leaves 2 to 98, or 2 to 100 in the other case.
        if (!FXYOffsetTopLeftOnly) T.Right -= FXYOffset.x();
        T.Left += FXYOffset.x();
        T.Top += FXYOffset.y();
        C.GraphicOffset = 0;
        // The graphic's size, known from retakeGraphic, is taken out of the text's rectangle on
        // the side where it stands. The graphic itself is drawn much later in DrawCellGraphic.
        // GraphicOffset lets drawPlainText put the sort glyph beyond a graphic on the left.
        if (C.Graphic) {
            if (C.GraphicHAlign == haBeforeText && C.HAlign == taLeftJustify) {
                T.Left += C.W;
                C.GraphicOffset = C.W;
            } else if (C.GraphicHAlign == haLeft) {
                C.GraphicOffset = C.W;
            } else if (C.GraphicHAlign == haAfterText) {
                T.Right -= C.W;
            } else if (C.GraphicHAlign == haBeforeText) {
                T.Left += C.W;
            }
            if (C.GraphicVAlign == vaAboveText) T.Top += C.H;
            if (C.GraphicVAlign == vaUnderText) T.Bottom -= C.H;
        }
        // Rows under a node are indented in the first stored column to show where they belong. A
        // node row is not, as its glyph already holds the place.
        if (C.RealCol == 0 && HasNodes() && !IsNode(C.Row)) T.Left += RowIndent(C.Row);
        const bool sortDue = sortGlyphDue(C.RealCol, C.Row);
        if (kind == 1) {
            // HTML text cannot end under the buttons: 18 pixels are given up for the filter button
            // and 10 for the sort glyph. A right edge of 100 with both becomes 72, and the glyph
            // is drawn at 74 further down.
            if (C.FilterButton) T.Right -= 18;
            T.Left -= 1;
            if (sortDue) T.Right -= 10;
            THTMLRenderIn in;
            in.Text = text;
            in.Rect = T;
            in.Images = GetGridImages();
            in.Container = FPictureContainer;
            in.PictureCache = &FImageCache;
            in.ShadowColor = 0x808080;
            in.URLColor = C.LinkColor;
            in.UnderlineHoveredOnly = FURLUnderlineOnHover;
            in.WindowHandle = this;
            in.BiDiMode = UseRightToLeftAlignment() ? 1 : 0;
            in.WordWrap = C.WordWrap;
            in.Selected = C.State.contains(plat::gdSelected);
            // Blinking text shows in one phase of the grid timer; without blinking it stays shown.
            in.Blink = !FEnableBlink || FGridBlink;
            // A pressed form button shows down under the point that pressed it, kept within its
            // cell: the grid may have scrolled since.
            if (FCtrlDown && FCtrlCell == QPoint(C.DisplayCol, C.Row)) {
                const TRect cell = CellRect(C.DisplayCol, C.Row);
                in.MouseDown = true;
                in.X = cell.Left + FCtrlPress.x();
                in.Y = cell.Top + FCtrlPress.y();
            }
            THTMLRenderOut out;
            // What the HTML reaches may free the grid, and its canvas with it.
            if (!plat::runOut(self, [&] { RenderHTML(cv, in, out); })) return;
            // The renderer reports the width it used. Two pixels are added, as drawPlainText does,
            // so that DrawCellGraphic can treat both kinds of text alike.
            C.TextWidth = out.XSize + 2;
            if (sortDue) DrawSortIndicator(cv, C.RealCol, sortGlyphY(T), T.Right + 2);
        } else if (kind == 2) {
            // The rich-text drawing does not paint a background, so the cell's brush fills it
            // here. The one case left out is the selected cell without a selection colour, which
            // DrawCellContent has already filled with the highlight.
            cv.Pen().SetColor(cv.Brush().Color());
            if (!(C.State.contains(plat::gdSelected) && !C.State.contains(plat::gdFocused) && FSelectionColor == clNone))
                cv.FillRect(T);
            cv.Brush().SetStyle(plat::bsClear);
            DrawRichTextCell(C.RealCol, C.Row, T, cv);
            // The cell's text going into the converter reaches the program, which may free the grid.
            if (!self.alive()) return;
            cv.Brush().SetStyle(plat::bsSolid);
            cv.Font().SetColor(plat::clBlack);
        } else {
            drawPlainText(C, T, text, sortDue, errPos, errLen);
            // drawPlainText returns nothing, so a grid freed by one of its handlers is found out
            // here, before the clip or a member is touched.
            if (!self.alive()) return;
        }
    }
    // 13.
    if (clipped) cv.RestoreClip(clip);
}

// The rectangle and the text come by value: removing the scheme of a link or cutting to the first
// line changes what is drawn and not what the caller holds.
void TExStringGrid::drawPlainText(TCellPaintContext& C, TRect T, QString Text, bool SortDue, int ErrPos, int ErrLen) {
    plat::TCanvas& cv = *C.Canvas;
    const TSortSettings& ss = *FSortSettings;
    // 6.
    if (C.HAlign == taCenter && ss.Show() && C.Row == ss.Row() && C.RealCol == ss.Column()) T.Left += 10;
    // Kept for links only, which underline the text and change its colour; both are put back once
    // the sort glyph has been drawn.
    const plat::TFontStyles keptStyle = cv.Font().Style();
    const TColor keptColor = cv.Font().Color();
    bool link = false;
    if (FURLShow) {
        QString raw;
        if (!ReadCellEx(C.RealCol, C.Row, raw)) return;  // a display handler freed the grid
        // The test looks at the cell's own text, not the formatted one, and accepts the marks
        // anywhere in it. The drawn Text may lose its scheme in the next step and still be shown
        // as a link.
        if (raw.contains(QStringLiteral("://")) || raw.contains(QStringLiteral("mailto:"))) {
            link = true;
            if (!FURLFull) StripURLScheme(Text);
            plat::TFontStyles st = keptStyle;
            st.include(plat::fsUnderline);
            cv.Font().SetStyle(st);
            cv.Font().SetColor(C.LinkColor);
        }
    }
    // 7.
    const bool oneLine = !FMultilinecells || !(Text.contains(u'\r') || Text.contains(u'\n'));
    unsigned flags;
    if (oneLine && !C.WordWrap) {
        // The first line only, whichever break ends it: texts from outside carry CR, LF or both.
        const auto lineEnd = std::find_if(Text.cbegin(), Text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
        // Without wrapping, one line is drawn: "a\r\nb" is cut to "a". A text without a break is
        // cut at its end and so stays whole. Cutting here also means that the width measured below
        // is the width of what is seen.
        Text.truncate(lineEnd - Text.cbegin());
        flags = plat::DT_SINGLELINE | (FEnhTextSize ? plat::DT_END_ELLIPSIS : 0u);
    } else {
        flags = plat::DT_EDITCONTROL | (C.WordWrap && !FMultilinecells && FEnhTextSize ? plat::DT_END_ELLIPSIS : 0u);
    }
    // DT_NOPREFIX lets an ampersand in the data show as itself; otherwise it would underline the
    // character after it.
    flags |= plat::DT_EXPANDTABS | plat::DT_NOPREFIX;
    flags |= C.HAlign == taRightJustify ? plat::DT_RIGHT : C.HAlign == taCenter ? plat::DT_CENTER : plat::DT_LEFT;
    flags |= C.VAlign == vtaCenter ? plat::DT_VCENTER : C.VAlign == vtaBottom ? plat::DT_BOTTOM : plat::DT_TOP;
    // Stored in the grid for sortGlyphY, which has only a rectangle to go by. It must be set
    // before the sort glyph is placed further down.
    FVAlign = C.VAlign;
    if (C.WordWrap || FMultilinecells)
        flags |= plat::DT_WORDBREAK | plat::DT_EDITCONTROL;
    else
        flags |= plat::DT_SINGLELINE;
    if (UseRightToLeftAlignment()) flags |= plat::DT_RTLREADING;
    cv.Brush().SetStyle(plat::bsClear);
    if (C.FilterButton) T.Right -= 16;
    // 8. Measured only where a graphic stands beside the text.
    if (C.Graphic && !Text.isEmpty()) {
        // DT_CALCRECT changes the rectangle in place of drawing, hence the copy. A text 50 pixels
        // wide, left-aligned, gives a TextWidth of 52. The flags are those of the drawing itself,
        // so wrapping and line breaks are measured as they will appear.
        TRect m = T;
        cv.DrawText(Text, m, flags | plat::DT_CALCRECT);
        C.TextWidth = m.Right - T.Left + 2;
    }
    {
        // A second copy, as T still serves as the frame for the error underline after the text is
        // out.
        TRect d = T;
        cv.DrawText(Text, d, flags);
    }
    // 9.
    if (ErrLen > 0 && C.Graphic && (C.Graphic->CellType == ctEmpty || C.Graphic->CellType == ctValue))
        DrawErrorUnderline(this, cv, Text, T, cv.TextHeight(QStringLiteral("hg")), ErrPos, ErrLen);
    // 10.
    if (SortDue) {
        TRect S = C.R;
        if (C.FilterButton) S.Right -= 16;
        // The text's share of the cell is limited so that 16 pixels remain for the glyph. In a
        // cell from 0 to 100 a text of 200 counts as 84, and the glyph goes to 94 when
        // left-aligned and to 6 when right-aligned. The inner max keeps the upper bound at 0 or
        // more, since clamp must not get an upper bound below its lower one.
        const int q = std::clamp(cv.TextWidth(Text), 0, std::max(0, S.Right - S.Left - 16));
        int x = S.Left + 8;
        if (C.HAlign == taLeftJustify) x = S.Left + q + 10 + C.GraphicOffset;
        if (C.HAlign == taRightJustify) x = S.Right - q - 10;
        DrawSortIndicator(cv, C.RealCol, sortGlyphY(S), x);
    }
    // 11.
    if (link) {
        cv.Font().SetStyle(keptStyle);
        cv.Font().SetColor(keptColor);
    }
    cv.Brush().SetStyle(plat::bsSolid);
}

void TExStringGrid::drawSelectionRectangle(TCellPaintContext& C, const TRect& T) {
    const plat::TGridRect sel = Selection();
    // A selection dragged up or to the left has its corners the other way round, so they are put
    // in order before the cell is compared with them. Cells outside leave at once.
    const int l = std::min(sel.Left, sel.Right), r = std::max(sel.Left, sel.Right);
    const int t = std::min(sel.Top, sel.Bottom), b = std::max(sel.Top, sel.Bottom);
    if (C.DisplayCol < l || C.DisplayCol > r || C.Row < t || C.Row > b) return;
    plat::TCanvas& cv = *C.Canvas;
    const int lw = BaseGridLineWidth();
    plat::TGridRect S{l, t, r, b};
    plat::TGridRect block;
    plat::TGridCoord blockBase;
    // A merged block is painted through a single cell that is not at the right or bottom end of
    // the selection. For such a cell S shrinks to the base cell of the selection's first corner,
    // so that the base cell counts as the edge on all four sides.
    if (ShownBlock(C.DisplayCol, C.Row, block, blockBase)) {
        const plat::TGridCoord base = ShownBaseCell(l, t);
        S = {base.X, base.Y, base.X, base.Y};
    }
    const bool leftEdge = C.DisplayCol == S.Left, rightEdge = C.DisplayCol >= S.Right;
    const bool topEdge = C.Row == S.Top, bottomEdge = C.Row >= S.Bottom;
    cv.Pen().SetColor(FSelectionRectangleColor);
    cv.Pen().SetWidth(2);
    if (leftEdge) line(cv, T.Left + 1 - lw, T.Bottom, T.Left + 1 - lw, T.Top - lw);
    if (rightEdge) line(cv, T.Right - 1, T.Bottom, T.Right - 1, T.Top - lw);
    if (topEdge) line(cv, T.Left - lw, T.Top + 1 - lw, rightEdge ? T.Right - 1 : T.Right, T.Top + 1 - lw);
    if (bottomEdge) line(cv, T.Left - lw, T.Bottom, rightEdge ? T.Right - 1 : T.Right, T.Bottom);
    cv.Pen().SetWidth(1);
    // The handle is drawn only on the cell that is both the right and the bottom edge. It starts 4
    // pixels inside the text rectangle and reaches to the corner of the full cell, over the two
    // lines just drawn.
    if (FSelectionResizer && rightEdge && bottomEdge) {
        const TRect cell = CellRect(C.DisplayCol, C.Row);
        FillRectColor(cv, {T.Right - 4, T.Bottom - 4, cell.Right, cell.Bottom}, FSelectionRectangleColor);
    }
}

// ---------------------------------------------------------------- the border layer

void TExStringGrid::DrawCellBorders(int ACol, int ARow, TRect R, TCellPaintContext& C) {
    // GetCellBorder gets the canvas's pen to set up along with the sides to draw, so the pen is
    // saved first and put back on both normal ways out. A freed grid is the one exit without it,
    // the canvas being gone as well.
    plat::TCanvas& cv = *C.Canvas;
    const plat::TPen kept = cv.Pen();
    TCellBorders borders;
    // The border handler may free the grid, and the canvas with it.
    if (!plat::runOut(this, [&] { GetCellBorder(ACol, ARow, cv.Pen(), borders); })) return;
    if (borders.empty()) {
        cv.Pen().Assign(kept);
        return;
    }
    // The pen from GetCellBorder is the starting value for all four sides, and the order of this
    // array is also the order of the handler's arguments. A handler that changes only one pen
    // leaves the other three as they were.
    plat::TPen pens[4] = {cv.Pen(), cv.Pen(), cv.Pen(), cv.Pen()};  // left, top, right, bottom
    if (OnGetCellBorderProp) {
        QPen q[4] = {toQPen(pens[0]), toQPen(pens[1]), toQPen(pens[2]), toQPen(pens[3])};
        if (!plat::callOut(this, OnGetCellBorderProp, this, ARow, ACol, q[0], q[1], q[2], q[3])) return;
        // Without this the handler's changes would stay in the temporary QPens. They are copied
        // before the widths are bounded, so a width from the handler falls under the same limit.
        for (int i = 0; i < 4; ++i) fromQPen(q[i], pens[i]);
    }
    // A width from the layout file or a handler is bounded by the cell: a wider line shows nothing
    // more, and the offsets below stay small.
    const int widest = std::max(1, std::min(R.Width(), R.Height()));
    for (plat::TPen* p : {&cv.Pen(), &pens[0], &pens[1], &pens[2], &pens[3]})
        p->SetWidth(std::clamp(p->Width(), 0, widest));
    const int lw = BaseGridLineWidth();
    // Half the pen's width, rounded up: 1 for a width of 1, 2 for a width of 3. A wide line
    // spreads to both sides of its path, and the inset keeps it within the cell. The value comes
    // from the common pen, not from the pens a handler changed for single sides.
    int e = (cv.Pen().Width() + 1) / 2;
    const int f = Options().contains(plat::goVertLine) ? e : 0;
    if (!Options().contains(plat::goHorzLine)) e = 0;
    R.Left += f;
    R.Bottom -= e;
    if (borders.contains(cbLeft)) {
        cv.Pen().Assign(pens[0]);
        line(cv, std::max(0, R.Left), R.Top, std::max(0, R.Left), R.Bottom);
    }
    R.Right -= f;
    if (borders.contains(cbRight)) {
        cv.Pen().Assign(pens[2]);
        line(cv, R.Right - 1, R.Top, R.Right - 1, R.Bottom);
    }
    // The insets build up from side to side: at this point R has lost f on the left and right and
    // e at the bottom. The top and bottom lines therefore run between the already moved side
    // lines, and changing the order would change their length.
    if (borders.contains(cbTop)) {
        cv.Pen().Assign(pens[1]);
        R.Top += e;
        const int y = lw > 0 ? std::max(0, R.Top - lw) : R.Top + 1;
        line(cv, R.Left, y, R.Right, y);
    }
    if (borders.contains(cbBottom)) {
        cv.Pen().Assign(pens[3]);
        line(cv, R.Left - lw - 1, R.Bottom - 1, R.Right, R.Bottom - 1);
    }
    cv.Pen().Assign(kept);
}

// ---------------------------------------------------------------- the graphic layer

void TExStringGrid::DrawCellGraphic(TRect R, TCellGraphic* Graphic, TVAlignment VAlign, TCellPaintContext& C) {
    // Works out a rectangle P from the two alignments, asks the edit question for the kinds that
    // can be disabled, then draws by kind. Kinds that fill or divide the cell themselves, such as
    // progress bars and radio groups, are given R and ignore P.
    if (!Graphic) return;
    plat::TCanvas& cv = *C.Canvas;
    const TCellType kind = Graphic->CellType;
    // 1.
    if (kind != ctNode && kind != ctProgress && kind != ctRangeIndicator && kind != ctXPProgress)
        R = inflated(R, 1 - FXYOffset.x(), 1 - FXYOffset.y());
    // Zero when no text width was recorded, so a graphic before or after the text then stands as
    // if there were none. A TextWidth of 52 counts as 54, which leaves a gap between the two.
    const int textWidth = C.TextWidth > 0 ? C.TextWidth + 2 : 0;
    const int W = C.W, H = C.H;
    const int width = R.Width(), height = R.Height();
    // 2.
    int L = R.Left + 1, Rt = 0;
    bool fullW = false;
    // Finds the left edge. In a cell 100 wide with centred text of 44 and a graphic of 16,
    // haBeforeText gives (100 - 44 - 16) / 2 = 20 and haAfterText 44 + 20 = 64. Where the result
    // falls outside the left edge, the centred and before-text cases fall back to one pixel inside
    // the cell.
    switch (C.GraphicHAlign) {
    case haLeft: L = R.Left + 1; break;
    case haRight: Rt = R.Right - 1, L = Rt - W; break;
    case haCenter: L = width > W ? R.Left + (width - W) / 2 : R.Left + 1; break;
    case haBeforeText:
        if (C.HAlign == taRightJustify) L = R.Right - textWidth - W;
        else if (C.HAlign == taCenter) L = R.Left + (width - textWidth - W) / 2;
        if (L < R.Left) L = R.Left + 1;
        break;
    case haAfterText:
        if (C.HAlign == taLeftJustify) {
            L = R.Left + textWidth;
        } else if (C.HAlign == taRightJustify) {
            Rt = R.Right - 1;
            L = Rt - W;
        } else {
            L = R.Left + textWidth + (width - textWidth - W) / 2;
            if (L < R.Left) L = R.Left + 1;
        }
        break;
    case haFull: fullW = true; break;
    }
    // The right edge follows from the left one, apart from the two cases that were placed from the
    // right and have set it already. haFull then replaces both with the cell's own edges.
    if (C.GraphicHAlign != haRight && !(C.GraphicHAlign == haAfterText && C.HAlign == taRightJustify)) Rt = L + W;
    if (fullW) L = R.Left, Rt = R.Right;
    // 3.
    TCellVAlign va = C.GraphicVAlign;
    const bool checkKind = kind == ctCheckBox || kind == ctDataCheckBox || kind == ctVirtCheckBox ||
                           kind == ctRowCheckBox || kind == ctRadioButton || kind == ctTriStateCheckBox;
    // A check or radio graphic normally follows its own vertical setting. When the cell's
    // alignment differs from the grid's, it follows the cell, so that the box stays level with the
    // text beside it.
    if (checkKind && VAlign != FVAlignment)
        va = VAlign == vtaTop ? vaTop : VAlign == vtaCenter ? vaCenter : vaBottom;
    int T0 = R.Top + 1, B = 0;
    bool fullH = false;
    switch (va) {
    case vaTop:
    case vaAboveText: T0 = R.Top + 1; break;
    case vaBottom: B = R.Bottom - 1, T0 = B - H; break;
    case vaCenter: T0 = height > H ? R.Top + (height - H) / 2 : R.Top + 1; break;
    case vaUnderText: T0 = R.Bottom - H, B = R.Bottom; break;
    case vaFull: fullH = true; break;
    }
    // As with the right edge, the bottom follows from the top except where the graphic was placed
    // from the bottom. vaFull overrides both.
    if (va != vaBottom && va != vaUnderText) B = T0 + H;
    if (fullH) T0 = R.Top, B = R.Bottom;
    TRect P{L, T0, Rt, B};
    // 4. The edit query runs outside code, which may remove the graphic: asked first, and the
    // graphic taken anew.
    bool canEdit = true;
    const bool asksEdit = checkKind || kind == ctRadio || kind == ctButton || kind == ctBitButton || kind == ctExpand;
    if (asksEdit) {
        // A query that freed the grid ends the drawing of the cell.
        if (!plat::runOut(this, [&] { CanEditCell(C.RealCol, C.Row, canEdit); })) return;
        Graphic = C.Row < RowCount() && C.DisplayCol < ColCount() ? GetCellGraphic(C.RealCol, C.Row) : nullptr;
        C.Graphic = Graphic;
        // The rectangle above was worked out for the old kind. When the query put another kind of
        // graphic into the cell, nothing is drawn now rather than drawing it with the wrong size.
        if (!Graphic || Graphic->CellType != kind) return;
    }
    const TControlStyle style = FControlLook->ControlStyle();
    switch (kind) {
    case ctBitmap:
        if (Graphic->CellBitmap && !Graphic->CellBitmap->Empty()) {
            plat::TBitmap bmp(*Graphic->CellBitmap);
            bmp.SetTransparent(Graphic->CellTransparent);
            int x = L;
            // Right to left, the distance from the left edge is measured from the right one: in a
            // cell from 0 to 100 with L at 1 and a bitmap of 16, x becomes 100 - 1 - 16 = 83.
            if (UseRightToLeftAlignment()) x = R.Right - (L - R.Left) - bmp.Width();
            cv.Draw(x, T0, bmp);
        }
        break;
    case ctIcon:
    case ctImageList:
    case ctDataImage:
    case ctImages: DrawGraphicPicture(cv, P, Graphic, C.RealCol, C.Row, false, true); break;
    case ctCheckBox:
    case ctRowCheckBox:
        DrawCheck(cv, P, Graphic->CellBoolean, 0, false, style, Graphic->CellAngle > 0, canEdit);
        break;
    case ctDataCheckBox:
    case ctVirtCheckBox: {
        // The check text's and the display text's handlers may free the grid.
        const plat::TWatch alive(this);
        QString yes, text;
        GetCheckTrue(C.RealCol, C.Row, yes);
        if (!alive.alive() || !ReadCellEx(C.RealCol, C.Row, text)) return;
        // These boxes have no flag of their own: the box is ticked when the cell's text equals the
        // text for true. The comparison is exact, so a difference in case or a blank at the end
        // shows it as not ticked.
        DrawCheck(cv, P, text == yes, 0, false, style, false, canEdit);
        break;
    }
    case ctTriStateCheckBox:
        DrawCheck(cv, P, Graphic->CellCheckBoxState == cbChecked, int(Graphic->CellCheckBoxState), true, style,
                  Graphic->CellAngle > 0, canEdit);
        break;
    case ctRadioButton: {
        const int size = FControlLook->RadioSize();
        const TRect rr{L + FXYOffset.x(), T0, L + FXYOffset.x() + size, T0 + size};
        // One option without text, on when the cell's flag is (index 0), else none (-2 matches nothing).
        DrawRadioGroup(cv, rr, false, 1, style, C.Row, C.RealCol, C.State.contains(plat::gdSelected),
                       QStringList{QString()}, !canEdit, false, Graphic->CellBoolean ? 0 : -2, 1);
        break;
    }
    case ctRadio:
        // Gets the whole rectangle R, as the options of the group are laid out over the full cell
        // and not over the size of one graphic.
        DrawGraphicPicture(cv, R, Graphic, C.RealCol, C.Row, C.State.contains(plat::gdSelected), canEdit);
        break;
    case ctRotated: drawRotatedCell(C, R, Graphic); break;
    case ctNode: drawNodeGlyph(C, R, Graphic); break;
    case ctPicture:
    case ctFilePicture: DrawGraphicPicture(cv, P, Graphic, C.RealCol, C.Row, false, true); break;
    case ctProgress: drawProgressCell(C, R, Graphic, style); break;
    case ctComment:
        if (FControlLook->CommentColor() != clNone) {
            // The graphic's number fields are used for other things here: an angle equal to clNone
            // means the common comment colour, and otherwise the index field holds the colour.
            const TColor color = Graphic->CellAngle == int32_t(clNone) ? FControlLook->CommentColor()
                                                                      : TColor(uint32_t(Graphic->CellIndex));
            const int x = R.Right + FXYOffset.x(), y = R.Top - FXYOffset.y();
            cv.Brush().SetColor(color);
            cv.Pen().SetColor(color);
            cv.Polygon({QPoint(x - 8, y + 1), QPoint(x - 3, y + 1), QPoint(x - 3, y + 6)});
            cv.Brush().SetColor(Color());
        }
        break;
    case ctButton:
    case ctBitButton:
    case ctExpand: drawButtonCell(C, R, P, Graphic, canEdit); break;
    case ctProgressPie: DrawProgressPie(cv, {L, T0, L + 20, T0 + 20}, Graphic->CellColor, Graphic->CellAngle, false); break;
    case ctRangeIndicator: {
        const int mx = FControlLook->ProgressMarginX(), my = FControlLook->ProgressMarginY();
        const plat::TWatch alive(this);  // the cell's display handler may free the grid
        const int value = paintedInt(*this, C.RealCol, C.Row);
        if (!alive.alive()) return;
        DrawBalanceBar(cv, inflated(R, -mx, -my), value, Graphic->CellIndex, Graphic->CellBoolean, Graphic->CellColor,
                       Graphic->CellColor2);
        break;
    }
    case ctXPProgress: drawStyledProgressCell(C, R, Graphic); break;
    case ctInterface:
        DrawGraphicPicture(cv, {R.Left - 1, R.Top - 1, R.Right, R.Bottom}, Graphic, C.RealCol, C.Row,
                           C.State.contains(plat::gdSelected), true);
        break;
    case ctShape:
        DrawCellShape(cv, L, T0, W - 1, H - 1, Graphic->CellAngle, TColor(uint32_t(Graphic->CellIndex)), Graphic->CellColor);
        break;
    case ctRating: {
        double painted = 0;  // the cell's display handler may free the grid
        if (!paintedFloat(*this, C.RealCol, C.Row, painted) || !graphicStill(*this, C, Graphic)) return;
        // Rounds toward zero to half stars: 3.7 becomes 3.5, so stars 1 to 3 are full, the fourth
        // is empty with a half star over it, and the rest are empty. The stars are 16 wide and
        // stand 18 apart.
        const double v = std::trunc(painted * 2) / 2;
        // The stars that fit the cell; those beyond would be clipped.
        for (int i = 1, x = L; i <= Graphic->RatingStars() && x < R.Right; ++i, x += 18) {
            const TColor fill = TColor(uint32_t(Graphic->CellIndex));
            if (i <= v) {
                DrawCellShape(cv, x, T0, 16, 16, ::csStar, fill, fill);
            } else {
                DrawCellShape(cv, x, T0, 16, 16, ::csStar, Graphic->CellColor, Graphic->CellColor);
                if (i - 1 < v) DrawCellShape(cv, x, T0, 16, 16, ::csHalfStar, fill, fill);
            }
        }
        break;
    }
    default: break;
    }
}

// False means that the kind is not one of those drawn here, that there is no graphic, or that a
// handler freed the grid. An empty picture, a missing image list or an unreadable file still
// returns true, so the result does not say that something was painted.
bool TExStringGrid::DrawGraphicPicture(plat::TCanvas& Canvas, const TRect& P, TCellGraphic* Graphic, int RealCol,
                                       int ARow, bool Selected, bool Editable) {
    if (!Graphic) return false;
    const TCellType kind = Graphic->CellType;
    switch (kind) {
    case ctIcon:
        if (Graphic->CellIcon && !Graphic->CellIcon->Empty()) Canvas.Draw(P.Left, P.Top, *Graphic->CellIcon);
        return true;
    case ctImageList:
    case ctDataImage: {
        const plat::TImageList* images = GetGridImages();
        if (!images) return true;
        // Counted in 64 bits because for ctDataImage the cell's number is added to the stored
        // index, and the sum of two ints may not fit an int. The bounds test below comes before
        // the cast back.
        int64_t idx = Graphic->CellIndex;
        if (kind == ctDataImage) {
            const plat::TWatch alive(this);  // the cell's display handler may free the grid
            idx += paintedInt(*this, RealCol, ARow);
            if (!alive.alive()) return false;
        }
        // Only a picture of the list: below 0 is as much outside it as at or past the count.
        if (idx >= 0 && idx < images->Count()) images->Draw(Canvas, P.Left, P.Top, int(idx), true);
        return true;
    }
    case ctImages: {
        const plat::TImageList* images = GetGridImages();
        if (!images || !Graphic->CellImages) return true;
        // A list from a grid file may be of any length: the walk ends where the canvas can show
        // no more (its clip, or its device), as each image lies right of or below the one before.
        QRect shown(QPoint(INT_MIN / 2, INT_MIN / 2), QPoint(INT_MAX / 2, INT_MAX / 2));
        if (const QPaintDevice* dev = Canvas.Device()) {
            shown = QRect(0, 0, dev->width(), dev->height());
            // In the canvas's own coordinates, which a painter may have moved or scaled.
            if (const QPainter* p = Canvas.Painter(); p && !p->combinedTransform().isIdentity())
                shown = p->combinedTransform().inverted().mapRect(shown);
        }
        if (const plat::TClipState clip = Canvas.SaveClip(); clip.enabled) shown &= clip.region.boundingRect();
        const int64_t w = images->Width(), h = images->Height();
        int64_t x = P.Left, y = P.Top;
        for (int i = 0; i < Graphic->CellImages->Count(); ++i) {
            if (x > shown.right() || y > shown.bottom()) break;
            const int idx = Graphic->CellImages->Items(i);
            // An index outside the image list draws nothing but still takes up its place, so the
            // images after it keep their positions: with images of 16 starting at 2, the third
            // stands at 34 even when the second is missing.
            if (idx >= 0 && idx < images->Count()) images->Draw(Canvas, int(x), int(y), idx, true);
            if (Graphic->CellBoolean)
                x += w;
            else
                y += h;
            if ((Graphic->CellBoolean ? w : h) <= 0) break;  // every further image on this one spot
        }
        return true;
    }
    case ctRadio: {
        // Held as a local list, because DrawRadioGroup asks for the cell's text, and that handler
        // may remove the graphic together with the list it owns.
        const QStringList options = Graphic->CellStrings ? *Graphic->CellStrings : QStringList();
        DrawRadioGroup(Canvas, P, false, 1, FControlLook->ControlStyle(), ARow, RealCol, Selected, options,
                       !Editable, Graphic->CellBoolean, Graphic->CellIndex, int(options.size()));
        return true;
    }
    case ctPicture:
        if (const auto* pic = dynamic_cast<const THTMLPicture*>(Graphic->CellObject.data())) {
            if (pic->Empty()) return true;
            // An angle other than 0 is not a rotation here: it stretches the picture to the
            // rectangle. With 0 the picture keeps its own size from the top left corner.
            if (Graphic->CellAngle != 0)
                pic->Draw(Canvas, P);
            else
                pic->Draw(Canvas, {P.Left, P.Top, P.Left + pic->Width(), P.Top + pic->Height()});
        }
        return true;
    case ctFilePicture:
        if (Graphic->CellFilePicture) {
            // A file that cannot be read now (gone, moved, damaged) leaves the cell without its
            // picture: an error raised here would stop the paint and come back at every paint.
            try {
                Graphic->CellFilePicture->DrawPicture(Canvas, P);
            } catch (const plat::Error&) {
            }
        }
        return true;
    case ctInterface:
        if (auto* d = dynamic_cast<IGridCellDrawer*>(Graphic->CellObject.data()))
            d->Draw(Canvas, P, RealCol, ARow, Selected, objectName());
        return true;
    default: return false;
    }
}

void TExStringGrid::drawRotatedCell(TCellPaintContext& C, const TRect& R, TCellGraphic* Graphic) {
    plat::TCanvas& cv = *C.Canvas;
    const TRect r = inflated(R, -2, -2);
    QString text;
    if (!ReadCellEx(C.RealCol, C.Row, text)) return;  // a display handler freed the grid
    cv.Brush().SetStyle(plat::bsClear);
    DrawRotatedText(cv, text, r, Graphic->CellAngle, C.HAlign, C.VAlign);
    cv.Brush().SetStyle(plat::bsSolid);
    if (FSortSettings->Show() && FSortSettings->Column() == C.RealCol && C.Row == FSortSettings->Row())
        DrawSortIndicator(cv, C.RealCol, r.Top + 8, r.Right - 10);
}

void TExStringGrid::drawNodeGlyph(TCellPaintContext& C, const TRect& R, TCellGraphic* Graphic) {
    plat::TCanvas& cv = *C.Canvas;
    const TCellNode& cn = *FCellNode;
    // The graphic's flag is set while the node is contracted: a closed node shows the plus that opens
    // it, an open one the minus.
    const bool contracted = Graphic->CellBoolean;
    // The glyph stands in its level's slot, where the hit test looks for it: the first level's at
    // the cell's left. (The graphic's angle holds the row the node was added at, not its level.)
    const int level = std::max(1, GetNodeLevel(C.Row));
    // Level 3 with a step of 16 starts at Left + 32. The product is counted in 64 bits and held at
    // the cell's right edge, since a large level would otherwise overflow the coordinate.
    const int x0 = int(std::min<int64_t>(R.Left + int64_t(level - 1) * cn.NodeIndent(), R.Right));
    const int midY = R.Top + R.Height() / 2;
    switch (cn.NodeType()) {
    case cnLeaf:
    case cnXP: {
        plat::TBitmap bmp;
        const QString name = cn.NodeType() == cnLeaf
                                 ? (contracted ? QStringLiteral("SGLEAFCLOSE") : QStringLiteral("SGLEAFOPEN"))
                                 : (contracted ? QStringLiteral("XPNODEC") : QStringLiteral("XPNODEO"));
        if (!LoadResourceBitmap(name, bmp)) break;
        // A fixed height for each of the two built-in pictures, used only to centre them; their
        // width and height on screen come from the bitmap itself.
        const int h = cn.NodeType() == cnLeaf ? 12 : 10;
        const int x = x0 + (cn.NodeType() == cnXP ? 4 : 0);
        const int y = midY - h / 2;
        DrawBitmapTransparent(cv, bmp, cv.Brush().Color(), {x, y, x + bmp.Width(), y + bmp.Height()});
        break;
    }
    case cnGlyph: {
        // Each glyph shows its state: the contract glyph on a contracted node.
        const plat::TBitmap& g = contracted ? cn.ContractGlyph() : cn.ExpandGlyph();
        if (g.Empty()) break;
        plat::TBitmap bmp(g);
        bmp.SetTransparent(true);
        cv.Draw(x0 + 2, midY - bmp.Height() / 2, bmp);
        break;
    }
    case cn3D:
    case cnFlat: {
        // An 8 by 8 box, 2 pixels into the level's slot. The horizontal stroke is drawn in both
        // states, and the vertical one through the middle turns the minus of an open node into the
        // plus of a contracted one.
        const TRect box{x0 + 2, midY - 4, x0 + 10, midY + 4};
        TColor sign = plat::clBlack;
        if (cn.NodeType() == cn3D) {
            TRect e = box;
            plat::DrawEdge(cv, e, plat::EDGE_RAISED, plat::BF_RECT | plat::BF_MIDDLE);
        } else {
            // Frame and sign in the node colour on the cell's background: filled in that colour
            // (black unless set) the sign vanished and the state could not be told.
            sign = cn.NodeColor();
            const TColor keptBrush = cv.Brush().Color();
            cv.Brush().SetColor(sign);
            cv.FrameRect(box);
            cv.Brush().SetColor(keptBrush);
        }
        cv.Pen().SetColor(sign);
        line(cv, box.Left + 2, midY, box.Right - 2, midY);
        if (contracted) line(cv, box.Left + 4, box.Top + 2, box.Left + 4, box.Bottom - 2);
        break;
    }
    }
}

void TExStringGrid::drawProgressCell(TCellPaintContext& C, const TRect& R, TCellGraphic* Graphic, TControlStyle Style) {
    plat::TCanvas& cv = *C.Canvas;
    double value = 0;  // the cell's display handler may free the grid
    // A failed read may mean that the grid is gone, so it must be tested before graphicStill asks
    // the grid. Only when both hold may the graphic's colours and text be used below.
    if (!paintedFloat(*this, C.RealCol, C.Row, value) || !graphicStill(*this, C, Graphic)) return;
    const int mx = FControlLook->ProgressMarginX(), my = FControlLook->ProgressMarginY();
    if ((Style == csWinXP || Style == csTheme) && FIsWinXP && FControlLook->ProgressXP()) {
        const plat::TThemeData theme = plat::OpenThemeData(this, u"progress");
        const TRect bar = inflated(R, -mx, -my);
        plat::DrawThemeBackground(theme, cv, plat::PP_BAR, 1, bar);
        TRect chunk = inflated(bar, -2, -2);
        // The filled part is the clamped share of the inner width: 25 percent of 96 pixels is 24.
        // At 0 the rectangle is empty and no chunk is drawn, which a theme might otherwise show as
        // a thin strip.
        chunk.Right = chunk.Left + int(chunk.Width() * ClampPercent(value) / 100.0);
        if (!chunk.IsEmpty()) plat::DrawThemeBackground(theme, cv, plat::PP_CHUNK, 1, chunk);
        return;
    }
    const TColor fg = Graphic->CellColor, bk = Graphic->CellColor2;
    // With the flag set, the index and angle fields hold the two text colours. Without it, the
    // text takes the inverse of the colour behind it, so 0x0000FF gives 0xFFFF00. ColorToRGB comes
    // first because a system colour is a code whose bits would make no sense inverted.
    const TColor fgText = Graphic->CellBoolean ? TColor(uint32_t(Graphic->CellIndex)) : TColor(plat::ColorToRGB(fg) ^ 0xFFFFFF);
    const TColor bkText = Graphic->CellBoolean ? TColor(uint32_t(Graphic->CellAngle)) : TColor(plat::ColorToRGB(bk) ^ 0xFFFFFF);
    DrawProgressBar(cv, inflated(R, -2, -2), fg, fgText, bk, bkText, value, mx, my, Graphic->CellErrFrom,
                    Graphic->CellErrLen, Graphic->CellText, FControlLook->ProgressBorderColor(), false);
}

void TExStringGrid::drawStyledProgressCell(TCellPaintContext& C, const TRect& R, TCellGraphic* Graphic) {
    plat::TCanvas& cv = *C.Canvas;
    const int mx = FControlLook->ProgressMarginX(), my = FControlLook->ProgressMarginY();
    TRect r = inflated(R, -mx, -my);
    r.Right -= 1;
    r.Bottom -= 1;
    // The settings are copied into a plain structure, so the drawing function needs neither the
    // grid nor its appearance object. The font is passed as a pointer to the grid's own and must
    // not be kept beyond the call.
    const TGridProgressAppearance& pa = *FProgressAppearance;
    TStyledProgressAppearance a;
    a.Level0Color = pa.Level0Color();
    a.Level0ColorTo = pa.Level0ColorTo();
    a.Level1Color = pa.Level1Color();
    a.Level1ColorTo = pa.Level1ColorTo();
    a.Level2Color = pa.Level2Color();
    a.Level2ColorTo = pa.Level2ColorTo();
    a.Level3Color = pa.Level3Color();
    a.Level3ColorTo = pa.Level3ColorTo();
    a.Level1Perc = pa.Level1Perc();
    a.Level2Perc = pa.Level2Perc();
    a.BorderColor = pa.BorderColor();
    a.ShowBorder = pa.ShowBorder();
    a.Stacked = pa.Stacked();
    a.ShowPercentage = pa.ShowPercentage();
    a.CompletionSmooth = pa.CompletionSmooth();
    a.ShowGradient = pa.ShowGradient();
    a.Font = &Font();
    a.CompleteFontColor = pa.CompleteFontColor();
    a.Steps = pa.Steps();
    // Without a colour for the open part of the bar, the cell's background shows there, taken from
    // the brush at the moment of drawing.
    a.UnCompleteColor = pa.UnCompleteColor() != clNone ? pa.UnCompleteColor() : cv.Brush().Color();
    // Equal limits leave no range to divide: the bar shows nothing done.
    // The limits may be any numbers a grid file held: the range is counted wide, the share bounded.
    const int64_t span = int64_t(Graphic->CellErrLen) - Graphic->CellErrFrom;
    int percent = 0;
    // CellErrFrom and CellErrLen are used here as the limits of the range. With limits 10 and 50
    // and a value of 30 the share is 20 / 40, or 50 percent. The bound of a million either way
    // keeps the rounded number within an int.
    if (span != 0) {
        const plat::TWatch alive(this);  // the cell's display handler may free the grid
        const int value = paintedInt(*this, C.RealCol, C.Row);
        if (!alive.alive()) return;
        percent = int(std::lround(
            std::clamp(std::abs(double(value) - Graphic->CellErrFrom) / double(span) * 100.0, -1e6, 1e6)));
    }
    DrawStyledProgress(cv, r, percent, a);
}

void TExStringGrid::drawButtonCell(TCellPaintContext& C, const TRect& R, const TRect& P, TCellGraphic* Graphic,
                                   bool CanEdit) {
    plat::TCanvas& cv = *C.Canvas;
    const uint8_t kind = cellButtonKind();
    const bool expand = Graphic->CellType == ctExpand;
    // State numbers: 0 normal, 1 under the pointer, 2 pressed, 3 disabled. They are set in rising
    // order of rank, so a pressed button that cannot be edited still ends as disabled unless that
    // look is turned off. An expand button is neither pressed nor disabled.
    uint8_t state = 0;
    if (Graphic->CellBoolean && !expand) state = 2;
    else if (FHoverButton == QPoint(C.DisplayCol, C.Row)) state = 1;
    if (!CanEdit && !expand && !FControlLook->NoDisabledButtonLook()) state = 3;
    TRect b = P;
    // The expand button ignores the graphic's placement: it is a 13 by 13 square in the cell's
    // upper right corner.
    if (expand) b = {R.Right - 14, R.Top + 1, R.Right - 1, R.Top + 14};
    DrawPushButton(cv, this, b, kind, state, FTones);
    // A pressed button's content moves one pixel right and down. The button face has been drawn by
    // now and stays where it was.
    if (state == 2) b = {b.Left + 1, b.Top + 1, b.Right + 1, b.Bottom + 1};
    if (expand) {
        const bool up = Graphic->CellVar.toBool();
        const int cx = b.Left + b.Width() / 2, cy = b.Top + b.Height() / 2;
        cv.Pen().SetColor(plat::clBlack);
        for (int i = 0; i < 3; ++i) {
            // Three rows of 1, 3 and 5 pixels form the arrow. When CellVar is true the single
            // pixel is the lowest row, so the arrow points down; otherwise it is the highest and
            // the arrow points up.
            const int y = up ? cy + 1 - i : cy - 1 + i;
            line(cv, cx - i, y, cx + i + 1, y);
        }
        return;
    }
    TRect text = b;
    if (Graphic->CellType == ctBitButton && Graphic->CellBitmap && !Graphic->CellBitmap->Empty()) {
        plat::TBitmap bmp(*Graphic->CellBitmap);
        bmp.SetTransparent(true);
        // A bitmap that fits is centred in the height. A taller one starts 3 pixels from the top,
        // so that its upper part shows and not its middle. The caption then begins 4 pixels after
        // the bitmap.
        const int y = bmp.Height() <= b.Height() ? b.Top + (b.Height() - bmp.Height()) / 2 : b.Top + 3;
        cv.Draw(b.Left + 3, y, bmp);
        text.Left = b.Left + 3 + bmp.Width() + 4;
    }
    const TColor kept = cv.Font().Color();
    if (kind == 3) {
        const TColorTone& tone = state == 3 ? FTones.Disabled : state == 2 ? FTones.Selected : state == 1 ? FTones.Hover
                                                                                                         : FTones.Background;
        cv.Font().SetColor(tone.TextColor);
    }
    cv.Brush().SetStyle(plat::bsClear);
    // A carriage return in the caption selects wrapped text. DT_VCENTER goes only with the
    // single-line form, because it has no effect on text of several lines.
    const unsigned flags = plat::DT_CENTER | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX |
                           (Graphic->CellText.contains(u'\r') ? plat::DT_WORDBREAK : plat::DT_SINGLELINE | plat::DT_VCENTER);
    cv.DrawText(Graphic->CellText, text, flags);
    cv.Brush().SetStyle(plat::bsSolid);
    cv.Font().SetColor(kept);
}

// ---------------------------------------------------------------- glyph painters

void TExStringGrid::DrawCheck(plat::TCanvas& Canvas, TRect R, bool Checked, int TriStateValue, bool TriStateMode,
                              TControlStyle Style, bool Grayed, bool Enabled) {
    // Either setting makes a check box look usable although the cell cannot be edited. This
    // changes only the picture; whether a click works is decided elsewhere.
    if (FControlLook->NoDisabledCheckRadioLook() || FControlLook->CheckAlwaysActive()) Enabled = true;
    if (Style == csTheme && (!FIsComCtl6 || !FIsWinXP || !plat::IsThemeActive())) Style = csClassic;
    // In the three-state mode the number replaces both flags: 1 is ticked, 2 is greyed, and 0 is
    // neither. The Checked and Grayed passed by the caller are not used then.
    if (TriStateMode) {
        Checked = TriStateValue == 1;
        Grayed = TriStateValue == 2;
    }
    const int size = FControlLook->CheckSize();
    switch (Style) {
    case csBevel3D: {
        const TRect b{R.Left + (R.Width() - size) / 2, R.Top + (R.Height() - size) / 2, 0, 0};
        const TRect box{b.Left, b.Top, b.Left + size, b.Top + size};
        Canvas.Brush().SetColor(Enabled ? plat::clBtnFace : plat::clBtnShadow);
        Canvas.Pen().SetColor(plat::clBtnFace);
        Canvas.Rectangle(box);
        Canvas.Pen().SetColor(plat::clBtnHighlight);
        line(Canvas, box.Left, box.Bottom - 1, box.Left, box.Top);
        Canvas.LineTo(box.Right - 1, box.Top);
        Canvas.Pen().SetColor(plat::clBtnShadow);
        Canvas.LineTo(box.Right - 1, box.Bottom - 1);
        Canvas.LineTo(box.Left, box.Bottom - 1);
        if (Checked || Grayed) {
            Canvas.Pen().SetColor(Enabled ? FControlLook->Color() : TColor(0x808080));
            const int x = box.Left + size / 4, y = box.Top + size / 2;
            // The tick is two strokes drawn twice, one pixel apart in height, to make it bolder.
            // With a size of 12 the first pass runs from (3, 6) to (5, 8) and up to (10, 3) inside
            // the box.
            for (int d = 0; d < 2; ++d) {
                line(Canvas, x, y + d, x + 2, y + 2 + d);
                Canvas.LineTo(x + size / 2 + 1, y - size / 4 + d);
            }
        }
        break;
    }
    case csClassic:
    case csFlat: {
        unsigned state = plat::DFCS_BUTTONCHECK;
        // There is no separate frame control state for the third value here, so it is drawn as
        // ticked and inactive together.
        if (Checked || Grayed) state |= plat::DFCS_CHECKED;
        if (Style == csFlat) state |= plat::DFCS_FLAT;
        if (!Enabled || Grayed) state |= plat::DFCS_INACTIVE;
        TRect b{R.Left + (R.Width() - size) / 2, R.Top + (R.Height() - size) / 2, 0, 0};
        b.Right = b.Left + size;
        b.Bottom = b.Top + size;
        plat::DrawFrameControl(Canvas, b, plat::DFC_BUTTON, state);
        break;
    }
    case csWinXP:
    case csVEZ: {
        static constexpr const char* xp[4] = {"SGCHK05", "SGCHK07", "SGCHK06", "SGCHK08"};
        static constexpr const char* vez[4] = {"SGCHK01", "SGCHK03", "SGCHK02", "SGCHK04"};
        // The index runs ticked, ticked disabled, empty, empty disabled, and the names in both
        // tables stand in that order. An empty but enabled box is 2 + 0, the third name. These
        // pictures are drawn from the rectangle's top left corner and are not centred like the
        // drawn styles.
        const int i = (Checked ? 0 : 2) + (Enabled ? 0 : 1);
        plat::TBitmap bmp;
        if (glyph((Style == csWinXP ? xp : vez)[i], bmp)) Canvas.Draw(R.Left, R.Top, bmp);
        break;
    }
    case csGlyph: {
        const plat::TBitmap& g = Checked ? FControlLook->CheckedGlyph() : FControlLook->UnCheckedGlyph();
        if (g.Empty()) break;
        plat::TBitmap bmp(g);
        bmp.SetTransparent(true);
        Canvas.Draw(R.Left, R.Top, bmp);
        break;
    }
    case csTheme: {
        int state = Grayed ? (Enabled ? 9 : 12) : Checked ? (Enabled ? 5 : 8) : (Enabled ? 1 : 4);
        plat::DrawThemeBackground(plat::OpenThemeData(this, u"button"), Canvas, plat::BP_CHECKBOX, state,
                                  {R.Left, R.Top, R.Left + size, R.Top + size});
        break;
    }
    }
}

// Works out where each option's glyph, text and clickable area lie, without drawing, so that
// painting can walk the result. The list may be shorter than Count, because the walk stops where
// an option would lie outside the cell; the first option is given in any case. An option without
// an entry in Options has an empty text.
std::vector<TRadioOptionPlace> LayoutRadioGroup(const TRect& R, bool Reverse, int Scale, TControlStyle Style,
                                                bool Horizontal, const QStringList& Options, int Count, int RadioSize,
                                                const plat::TCanvas& Measure) {
    std::vector<TRadioOptionPlace> out;
    const bool classic = Style == csClassic || Style == csFlat;
    // The classic styles use the set size, with 2 pixels more for flat: a size of 10 at scale 1
    // gives 10 or 12. The other styles count on 16 whatever the setting says.
    const int size = classic ? RadioSize * Scale + (Style == csFlat ? 2 : 0) : 16;
    const int gh = Measure.TextHeight(QStringLiteral("gh"));
    // Kept at 1 or more, since a font of no height would put every line on the same spot and the
    // walk down the cell would not reach its end.
    const int64_t lineH = std::max(1, classic ? gh : std::max(16, gh));
    // Side by side: where the next glyph stands, counted wide as texts may be any length.
    int64_t x = R.Left + 2;
    const auto clampInt = [](int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); };
    for (int i = 0; i < Count; ++i) {
        const QString text = i < Options.size() ? Options[i] : QString();
        TRadioOptionPlace p;
        p.Index = i;
        if (Horizontal) {
            if (i > 0 && x >= R.Right) break;
            const int y = R.Top + (R.Height() - size) / 2;
            const int gx = clampInt(x);
            p.Glyph = {gx, y, gx + size, y + size};
            // The text right after the glyph; the next glyph right after the text.
            p.Text = QPoint(gx + size, classic ? y : y + 1);
            // At least a pixel each: glyphs of no size without text would all stand on one spot,
            // and the walk would never reach the far edge.
            const int64_t next = x + std::max<int64_t>(1, int64_t(size) + Measure.TextWidth(text));
            p.Area = {gx, R.Top, clampInt(next), R.Bottom};
            x = next;
        } else {
            // Downward from a cell at 0 with lines of 16 the options stand at 2, 18 and 34. In
            // reverse they are stacked from the bottom: with Bottom at 100 the first stands at 82
            // and the second at 66. The 64-bit result is tested against the cell before it is
            // narrowed.
            const int64_t y64 = Reverse ? R.Bottom - lineH * (i + 1) - 2 : R.Top + lineH * i + 2;
            if (i > 0 && (Reverse ? y64 + lineH <= R.Top : y64 >= R.Bottom)) break;
            const int y = clampInt(y64);
            int gx = R.Left + 2;
            // A classic glyph without text is centred in the cell, as there is nothing for it to
            // stand beside.
            if (classic && text.isEmpty()) gx = R.Left + (R.Width() - size) / 2;
            p.Glyph = {gx, y, gx + size, y + size};
            if (classic)
                p.Text = QPoint(R.Left + 2 + (RadioSize + 4) * Scale, y - 2);
            else
                p.Text = QPoint(R.Left + (Style == csBevel3D || Style == csTheme ? 20 : 18), y + 1);
            p.Area = {R.Left, y, R.Right, clampInt(y64 + lineH)};
        }
        out.push_back(p);
    }
    return out;
}

// Falls back to the classic style when no theme can be used, so that layout and drawing agree on
// sizes. DrawRadioGroup applies it before the layout; code that needs the same places has to do so
// as well.
TControlStyle TExStringGrid::radioStyle(TControlStyle Style) const {
    return Style == csTheme && (!FIsWinXP || !plat::IsThemeActive()) ? csClassic : Style;
}

void TExStringGrid::DrawRadioGroup(plat::TCanvas& Canvas, const TRect& R, bool Reverse, int Scale, TControlStyle Style,
                                   int ARow, int ACol, bool Selected, const QStringList& Options, bool Disabled,
                                   bool Horizontal, int Index, int Count) {
    if (FControlLook->NoDisabledCheckRadioLook() || FControlLook->RadioAlwaysActive()) Disabled = false;
    Style = radioStyle(Style);
    QString cell;
    // A display handler that frees the grid ends the drawing.
    if (ACol >= 0 && ARow >= 0 && ACol < AllColCount() && ARow < RowCount() && !ReadCellEx(ACol, ARow, cell)) return;
    const TColor keptFont = Canvas.Font().Color();
    if (Selected && FShowSelection && FSelectionTextColor != clNone) Canvas.Font().SetColor(FSelectionTextColor);
    Canvas.Brush().SetStyle(plat::bsClear);
    const bool classic = Style == csClassic || Style == csFlat;
    for (const TRadioOptionPlace& p :
         LayoutRadioGroup(R, Reverse, Scale, Style, Horizontal, Options, Count, FControlLook->RadioSize(), Canvas)) {
        const QString text = p.Index < Options.size() ? Options[p.Index] : QString();
        // Index -1 means that the cell's text decides: an option is on when its text equals the
        // cell's exactly, and two options with the same text are both on. Other values are
        // compared with the position, so -2 leaves them all off.
        const bool on = Index == -1 ? text == cell : p.Index == Index;
        const int gx = p.Glyph.Left, y = p.Glyph.Top;
        if (classic) {
            unsigned state = plat::DFCS_BUTTONRADIO;
            if (Style == csFlat) state |= plat::DFCS_FLAT;
            if (Disabled) state |= plat::DFCS_INACTIVE;
            if (on) state |= plat::DFCS_CHECKED;
            TRect b = p.Glyph;
            plat::DrawFrameControl(Canvas, b, plat::DFC_BUTTON, state);
        } else if (Style == csBevel3D) {
            // The origin lies 2 pixels left of the glyph because the diamond's own points begin at
            // 2: its left corner, 2 + gx - 2, falls on the glyph's edge.
            const QPoint o(gx - 2, y);
            Canvas.Brush().SetColor(plat::clBtnFace);
            Canvas.Pen().SetColor(plat::clBtnFace);
            Canvas.Polygon({o + QPoint(2, 8), o + QPoint(8, 2), o + QPoint(14, 8), o + QPoint(8, 14)});
            // The two upper sides are drawn first, then the two lower ones with the colours
            // exchanged. Dark above and light below makes the chosen option look pressed in.
            Canvas.Pen().SetColor(on ? TColor(0x808080) : plat::clWhite);
            line(Canvas, o.x() + 2, o.y() + 8, o.x() + 8, o.y() + 2);
            Canvas.LineTo(o.x() + 14, o.y() + 8);
            Canvas.Pen().SetColor(on ? plat::clWhite : TColor(0x808080));
            line(Canvas, o.x() + 14, o.y() + 8, o.x() + 8, o.y() + 14);
            Canvas.LineTo(o.x() + 2, o.y() + 8);
            if (on) {
                Canvas.Brush().SetColor(FControlLook->Color());
                Canvas.Pen().SetColor(FControlLook->Color());
                Canvas.Polygon({o + QPoint(6, 8), o + QPoint(8, 6), o + QPoint(10, 8), o + QPoint(8, 10)});
            }
            Canvas.Brush().SetStyle(plat::bsClear);
        } else if (Style == csTheme) {
            const int state = on ? (Disabled ? 8 : 5) : (Disabled ? 4 : 1);
            plat::DrawThemeBackground(plat::OpenThemeData(this, u"button"), Canvas, plat::BP_RADIOBUTTON, state, p.Glyph);
        } else {
            plat::TBitmap bmp;
            bool have = false;
            if (Style == csGlyph) {
                const plat::TBitmap& g = on ? FControlLook->RadioOnGlyph() : FControlLook->RadioOffGlyph();
                if (!g.Empty()) {
                    bmp.Assign(g);
                    bmp.SetTransparent(true);
                    have = true;
                }
            } else {
                static constexpr const char* xp[4] = {"SGRAD05", "SGRAD07", "SGRAD06", "SGRAD08"};
                static constexpr const char* vez[4] = {"SGRAD01", "SGRAD03", "SGRAD02", "SGRAD04"};
                have = glyph((Style == csWinXP ? xp : vez)[(on ? 0 : 2) + (Disabled ? 1 : 0)], bmp);
            }
            // A missing picture leaves out only the glyph; the option's text is still drawn at its
            // place.
            if (have) Canvas.Draw(gx, y, bmp);
        }
        Canvas.TextOut(p.Text.x(), p.Text.y(), text);
    }
    Canvas.Brush().SetStyle(plat::bsSolid);
    Canvas.Font().SetColor(keptFont);
}

// Chooses between three forms: a numbered triangle when index numbers are on and the column is in
// the list, lines drawn by hand when either sort glyph is missing, and otherwise the glyph. X and
// Y give the middle, so the shapes reach a few pixels to each side.
void TExStringGrid::DrawSortIndicator(plat::TCanvas& Canvas, int ACol, int Y, int X) {
    const TSortSettings& ss = *FSortSettings;
    const plat::TPen keptPen = Canvas.Pen();
    const int pos = FSortIndexes->FindIndex(ACol);
    if (ss.IndexShow() && pos >= 0) {
        // The list stores the direction for each position with true for ascending, so it is turned
        // round here. In this form the direction comes from the column's own entry and not from
        // the common sort setting.
        const bool descending = !FSortIndexes->SortDirections(pos);
        Canvas.Brush().SetColor(ss.IndexColor());
        Canvas.Pen().SetColor(plat::clBlack);
        const plat::TBitmap& g = descending ? ss.IndexUpGlyph() : ss.IndexDownGlyph();
        if (g.Empty()) {
            if (descending)
                Canvas.Polygon({QPoint(X - 7, Y - 5), QPoint(X + 7, Y - 5), QPoint(X, Y + 8)});
            else
                Canvas.Polygon({QPoint(X - 6, Y + 8), QPoint(X + 6, Y + 8), QPoint(X, Y - 4)});
        } else {
            plat::TBitmap bmp(g);
            bmp.SetTransparent(true);
            Canvas.Draw(X - 7, Y - 7, bmp);
        }
        const plat::TFont keptFont = Canvas.Font();
        Canvas.Brush().SetStyle(plat::bsClear);
        Canvas.Font().SetColor(plat::clBlack);
        Canvas.Font().SetSize(6);
        // Numbers start at 1: the first sort key, at position 0, is shown as 1. The text sits
        // higher in the downward triangle, where the shape is wide, than in the upward one.
        Canvas.TextOut(X - 2, descending ? Y - 4 : Y - 2, QString::number(pos + 1));
        Canvas.Font().Assign(keptFont);
        Canvas.Brush().SetStyle(plat::bsSolid);
    } else if (ss.UpGlyph().Empty() || ss.DownGlyph().Empty()) {
        Canvas.Pen().SetWidth(1);
        if (ss.Direction() == sdDescending) {
            Canvas.Pen().SetColor(plat::clWhite);
            line(Canvas, X + 4, Y - 4, X, Y + 4);
            Canvas.Pen().SetColor(0x808080);
            Canvas.LineTo(X - 4, Y - 4);
            Canvas.LineTo(X + 4, Y - 4);
        } else {
            Canvas.Pen().SetColor(plat::clWhite);
            line(Canvas, X - 4, Y + 4, X + 4, Y + 4);
            Canvas.LineTo(X, Y - 4);
            Canvas.Pen().SetColor(0x808080);
            Canvas.LineTo(X - 4, Y + 4);
        }
    } else {
        plat::TBitmap bmp(ss.Direction() == sdDescending ? ss.DownGlyph() : ss.UpGlyph());
        bmp.SetTransparent(true);
        Canvas.Draw(X - 4, Y - 4, bmp);
        Canvas.Brush().SetColor(FixedColor());
    }
    // The width and the style return to what they were, but the colour is left black. The brush
    // colour is not restored here, so callers that still need theirs have to set it again.
    Canvas.Pen().Assign(keptPen);
    Canvas.Pen().SetColor(plat::clBlack);
}

void TExStringGrid::DrawRichTextCell(int ACol, int ARow, const TRect& R, plat::TCanvas& Canvas) {
    if (IsDesignTime()) return;
    QPainter* p = Canvas.Painter();
    if (!p) return;
    // One converter serves the rich-text cells in turn: its content is replaced for the cell being
    // drawn, and nothing in it may be relied on after the next one.
    TExRichEdit& conv = *RichEdit();
    // The cell's display-text handler may free the grid: nothing is drawn then.
    if (!cellToRich(ACol, ARow, &conv)) return;
    // Selected: in the selection but not the focused current cell, or picked by a disjunct selection
    // (whose flag a persistent selection keeps at the stored row, past the rows hidden above).
    const int dc = DisplColIndex(ACol);
    const plat::TGridRect sel = Selection();
    const bool focusedCurrent = Focused() && !Options().contains(plat::goDrawFocusSelected) &&
                                dc == Col() && ARow == Row();
    const bool inSel = dc >= sel.Left && dc <= sel.Right && ARow >= sel.Top && ARow <= sel.Bottom;
    const bool selected = (inSel && !focusedCurrent && !FMouseActions->DisjunctRowSelect()) ||
                          (FMouseActions->DisjunctRowSelect() && rowSelected(ARow)) ||
                          (FMouseActions->DisjunctColSelect() && GetColSelect(dc));
    QColor textColor;
    // An invalid QColor stays when the cell is not selected, the text keeps its own colours by
    // setting, or there is no selection text colour.
    if (selected && !FSelectionRTFKeep && FSelectionTextColor != clNone) textColor = plat::ToQColor(FSelectionTextColor);
    // The offset is taken off both sides, so a cell 100 wide with an offset of 2 leaves 96. The
    // max keeps a cell narrower than its margins from getting a negative size.
    const QRect r(R.Left + FXYOffset.x(), R.Top + FXYOffset.y(), std::max(0, R.Right - R.Left - 2 * FXYOffset.x()),
                  std::max(0, R.Bottom - R.Top - 2 * FXYOffset.y()));
    // Without wrapping, -1 is passed in place of a width. With it, the width must equal that of
    // the painted rectangle, or the lines would break at other places than the cell's edge.
    conv.SetLayoutWidth(FWordWrapEx ? r.width() : -1);
    PaintTextDocument(*p, *conv.document(), r, FWordWrapEx, textColor);
}

// ---------------------------------------------------------------- in-cell background

void TExStringGrid::DrawCellPictureFixed(const TRect& Area, TCellPaintContext& C) {
    const plat::TBitmap& bmp = FBackGround->Bitmap();
    // The picture has one fixed place in the client area, and each cell shows only the part that
    // falls on it. For a picture at 50 and a cell from 80 to 120 the source starts 30 pixels into
    // the picture, so neighbouring cells join without a seam.
    const TRect pic{FBackGround->Left(), FBackGround->Top(), FBackGround->Left() + bmp.Width(),
                    FBackGround->Top() + bmp.Height()};
    const TRect r{std::max(Area.Left, pic.Left), std::max(Area.Top, pic.Top), std::min(Area.Right, pic.Right),
                  std::min(Area.Bottom, pic.Bottom)};
    if (r.IsEmpty()) return;
    if (QPainter* p = C.Canvas->Painter())
        p->drawImage(r.toQRect(), bmp.Image(), QRect(r.Left - pic.Left, r.Top - pic.Top, r.Width(), r.Height()));
}

void TExStringGrid::DrawCellPictureTiled(const TRect& Area, TCellPaintContext& C) {
    const plat::TBitmap& bmp = FBackGround->Bitmap();
    const int bw = bmp.Width(), bh = bmp.Height();
    if (bw <= 0 || bh <= 0) return;
    // The phase from the columns and rows before the cell: prefix sums, not a walk.
    const int from = FBackGround->Cells() == bcNormal ? FixedCols() : 0;
    const int fromRow = FBackGround->Cells() == bcNormal ? FixedRows() : 0;
    // Taken in 64 bits: far down a tall grid the rows above reach past what an int holds.
    const int px = C.DisplayCol > from ? int((ColAxis().Start(C.DisplayCol) - ColAxis().Start(from)) % bw) : 0;
    // The phase is how far into a tile the cell begins: 250 pixels before it and a tile of 64 give
    // 250 % 64 = 58. With bcNormal the count starts at the first normal row and column, so the
    // pattern begins there.
    const int py = C.Row > fromRow ? int((RowAxis().Start(C.Row) - RowAxis().Start(fromRow)) % bh) : 0;
    QPainter* p = C.Canvas->Painter();
    if (!p) return;
    const QImage& img = bmp.Image();
    const int left = Area.Left - 1, top = Area.Top - 1;
    int sy = py;
    // Only the first strip in each direction is partial. With a phase of 58 in a tile of 64 it is
    // 6 pixels wide, and after it the source starts at 0 again. Since the phase is below the tile
    // size, each step moves forward by at least one pixel.
    for (int y = top; y < Area.Bottom; ) {
        const int h = std::min(bh - sy, Area.Bottom - y);
        int sx = px;
        for (int x = left; x < Area.Right; ) {
            const int w = std::min(bw - sx, Area.Right - x);
            p->drawImage(QRect(x, y, w, h), img, QRect(sx, sy, w, h));
            x += w;
            sx = 0;
        }
        y += h;
        sy = 0;
    }
}

void TExStringGrid::DrawCellBackgroundGradient(const TRect& Area, TCellPaintContext& C) {
    const bool horz = FBackGround->Display() == bdGradientHorz;
    const TColor from = plat::ColorToRGB(FBackGround->Color()), to = plat::ColorToRGB(FBackGround->ColorTo());
    // One gradient across the client, as painted beside and below the cells: a cell shows its place in it.
    const int extent = std::max(1, horz ? ClientWidth() : ClientHeight());
    // The two colours are those of the common gradient at the cell's edges. In a client area 400
    // wide, a cell from 100 to 200 runs from a quarter to half of the way between the colours, and
    // its neighbour continues with the same colour.
    const TColor c0 = InterpolateColor(from, to, 0, extent, horz ? Area.Left : Area.Top);
    const TColor c1 = InterpolateColor(from, to, 0, extent, horz ? Area.Right : Area.Bottom);
    C.Canvas->Brush().SetColor(c1);
    C.Canvas->Pen().SetColor(c1);
    dropdowns::DrawGradient(*C.Canvas, c0, c1, 128, Area, horz);
}

// ---------------------------------------------------------------- around the cells

std::vector<TExStringGrid::TNCBorderLine> TExStringGrid::NCBorderLines() const {
    // Gives the frame as coloured paths from the outside size of the widget, without painting. An
    // empty list means there is no frame of the grid's own. The order counts: paintFrame takes the
    // first as the border line and may drop the second.
    std::vector<TNCBorderLine> lines;
    const bool look = FLook == glSoft || (FLook >= glVEZ && FLook <= glOffice2007);
    if (!look || BorderStyle() == plat::bsNone || FBorderColor == clNone || FFlat) return lines;
    const int W = width(), H = height();
    if (FFitCellsInGrid) {
        lines.push_back({FBorderColor, {{1, H}, {1, 1}, {W - 2, 1}, {W - 2, H - 2}, {1, H - 2}}});
        if (parentWidget())
            lines.push_back({plat::FromQColor(parentWidget()->palette().color(parentWidget()->backgroundRole())),
                             {{0, H}, {0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}}});
    } else if (FIsComCtl6) {
        lines.push_back({FBorderColor, {{0, H - 1}, {0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}}});
    }
    return lines;
}

void TExStringGrid::PaintNCBorder() {
    if (FUpdateCount > 0) return;
    update();  // the frame is painted in the grid's own paint, after the style's frame
}

void TExStringGrid::paintFrame() {
    const std::vector<TNCBorderLine> lines = NCBorderLines();
    if (lines.empty()) return;
    plat::TCanvas cv(this);
    const int W = width(), H = height();
    // The frame here may be one pixel where the border expects two: the border's own line then
    // takes the outer pixel, and the line in the parent's colour outside it has no room.
    const bool thin = frameWidth() < 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (thin && i > 0) break;
        // A copy is changed for a thin frame. The inner line moves to the outermost pixels: with a
        // width of 200, x goes from 1 to 0 and from 198 to 199.
        QList<QPoint> path = lines[i].Path;
        if (thin)
            for (QPoint& q : path) {
                if (q.x() == 1) q.setX(0);
                if (q.x() == W - 2) q.setX(W - 1);
                if (q.y() == 1) q.setY(0);
                if (q.y() == H - 2) q.setY(H - 1);
            }
        cv.Pen().SetColor(lines[i].Color);
        cv.Pen().SetWidth(1);
        cv.Polyline(path);
    }
}

void TExStringGrid::DrawColSizeLine(int X) {
    // The call works as a switch: the first adds a line at X, and a second one with the same X
    // takes it away. Whoever moves the line must therefore call with the old position before the
    // new one. The line itself is drawn in Paint, and the 3 pixel strip invalidated here brings
    // that about.
    auto it = std::find(FColSizeLines.begin(), FColSizeLines.end(), X);
    if (it != FColSizeLines.end())
        FColSizeLines.erase(it);
    else
        FColSizeLines.push_back(X);
    InvalidateRect(plat::TRect::fromQRect(QRect(X - 1, 0, 3, viewport()->height())));
}

void TExStringGrid::DrawRowSizeLine(int Y) {
    // The same switch for rows: the position given once adds the line and given again removes it.
    auto it = std::find(FRowSizeLines.begin(), FRowSizeLines.end(), Y);
    if (it != FRowSizeLines.end())
        FRowSizeLines.erase(it);
    else
        FRowSizeLines.push_back(Y);
    InvalidateRect(plat::TRect::fromQRect(QRect(0, Y - 1, viewport()->width(), 3)));
}

void TExStringGrid::paintSizeLine(plat::TCanvas& Canvas, bool Vertical, int Pos) {
    const plat::TPen kept = Canvas.Pen();
    Canvas.Pen().SetColor(plat::clBlack);
    Canvas.Pen().SetStyle(plat::psDot);
    Canvas.Pen().SetWidth(1);
    if (Vertical) {
        // The line reaches to the bottom of the last cell or of the widget, whichever is lower, so
        // it spans the window even when the rows end early.
        const TRect last = CellRect(ColCount() - 1, RowCount() - 1);
        line(Canvas, Pos, 0, Pos, std::max(height(), last.Bottom));
    } else {
        const TRect last = CellRect(ColCount() - 1, RowCount() - 1);
        line(Canvas, 0, Pos, std::max(width(), last.Right), Pos);
    }
    Canvas.Pen().Assign(kept);
}

bool TExStringGrid::PaintBackgroundOutsideCells() {
    const TBackGround& bg = *FBackGround;
    const int lw = BaseGridLineWidth();
    // The ends of the last column and row, when they are on screen.
    const int lastCol = ColCount() - 1, lastRow = RowCount() - 1;
    // The last column is measured in the top visible row, and the last row in the leftmost visible
    // column, because a corner cell scrolled out of view would give an empty rectangle. The min
    // covers a scroll position beyond the end, and grids without rows or columns get an empty
    // rectangle directly.
    const TRect colRect = lastCol >= 0 && RowCount() > 0 ? CellRect(lastCol, std::min(TopRow(), lastRow)) : TRect{};
    const TRect rowRect = lastRow >= 0 && ColCount() > 0 ? CellRect(std::min(LeftCol(), lastCol), lastRow) : TRect{};
    const bool colVisible = !colRect.IsEmpty(), rowVisible = !rowRect.IsEmpty();
    // When neither end is in view, the cells cover the client area and there is nothing outside
    // them to paint.
    if (!colVisible && !rowVisible) return false;
    const bool gradient = bg.Display() == bdGradientHorz || bg.Display() == bdGradientVert;
    if (gradient && bg.ColorTo() == clNone) return false;
    // The search and floating footer strips sit outside the viewport (its margins): its height is
    // already the cells' area.
    const int cw = ClientWidth(), ch = ClientHeight();
    QRegion region;
    // Past the last column: to its right, or right to left to its left (the cell rectangles are mirrored).
    if (colVisible) {
        // With the last column ending at 300, a line of 1 and a client width of 500, the strip
        // starts at 301 and is 199 wide. The strip below the rows takes the full width; where the
        // two overlap, the region counts the area once.
        if (!UseRightToLeftAlignment() && colRect.Right + lw < cw)
            region += QRect(colRect.Right + lw, 0, cw - colRect.Right - lw, ch);
        else if (UseRightToLeftAlignment() && colRect.Left - lw > 0)
            region += QRect(0, 0, colRect.Left - lw, ch);
    }
    if (rowVisible && rowRect.Bottom + lw < ch) region += QRect(0, rowRect.Bottom + lw, cw, ch - rowRect.Bottom - lw);
    // Only what the running paint renews: a repaint of one cell does not draw the whole area again.
    if (const QRegion& renewed = PaintRegion(); !renewed.isEmpty()) region &= renewed;
    if (region.isEmpty()) return false;
    QPainter* p = Canvas().Painter();
    if (!p) return false;
    // The grid's colour as an opaque picture of it shows it.
    QImage plain(1, 1, QImage::Format_RGB32);
    plain.fill(plat::ToQColor(Color()));
    if (bg.Bitmap().Empty() && !gradient) {
        for (const QRect& r : region) p->fillRect(r, QColor::fromRgb(plain.pixel(0, 0)));
        return true;
    }
    // Drawn into a picture of the part renewed, in the client area's coordinates shifted by its
    // corner, then only the uncovered areas are copied over.
    const QRect bounds = region.boundingRect();
    const int ox = bounds.left(), oy = bounds.top();
    QImage picture(bounds.size(), QImage::Format_RGB32);
    picture.fill(plain.pixel(0, 0));
    {
        // Stands in a block of its own, so that the canvas on the picture has ended before the
        // picture is drawn to the grid.
        plat::TCanvas pc(&picture);
        if (bg.Bitmap().Empty()) {
            // The gradient spans the whole client area, moved by the corner of the part renewed.
            // Spanning only that part would give other colours at each partial repaint, and the
            // result would not meet the cells' own gradient.
            dropdowns::DrawGradient(pc, bg.Color(), bg.ColorTo(), 128, TRect{-ox, -oy, cw - ox, ch - oy},
                                    bg.Display() == bdGradientHorz);
        } else if (bg.Display() != bdTile) {
            pc.Draw(bg.Left() - ox, bg.Top() - oy, bg.Bitmap());
        } else if (bg.Cells() != bcFixed) {
            // With bcNormal the tiles begin where the normal cells do. Positions are counted in
            // client coordinates and moved by the picture's corner only when drawn; tiles that do
            // not touch the renewed part are skipped.
            int x0 = 0, y0 = 0;
            if (bg.Cells() == bcNormal) {
                x0 = FixedColsWidth();
                y0 = FixedRowsHeight();
            }
            x0 += FXYOffset.x();
            y0 += FXYOffset.y();
            const int tw = bg.Bitmap().Width(), th = bg.Bitmap().Height();
            for (int y = y0; y < ch; y += th) {
                if (y + th <= bounds.top() || y > bounds.bottom()) continue;
                for (int x = x0; x < cw; x += tw)
                    if (x + tw > bounds.left() && x <= bounds.right()) pc.Draw(x - ox, y - oy, bg.Bitmap());
            }
        }
    }
    for (const QRect& r : region) p->drawImage(r, picture, r.translated(-ox, -oy));
    return true;
}

// ---------------------------------------------------------------- balloons

bool TExStringGrid::GetBalloonText(QPoint ClientPt, QString& Title, QString& Text, int& Icon) {
    // False means only that a handler freed the grid. Without balloons, or away from the cells, it
    // returns true with a blank title and an empty text. The cell's own text comes first, a
    // balloon set for the cell replaces it, and the event has the last word on all three values.
    Icon = 1;
    Title = QStringLiteral(" ");
    Text.clear();
    if (!FBalloon->Enable()) return true;
    plat::TGridCoord cell = MouseCoord(ClientPt.x(), ClientPt.y());
    QString raw;
    if (cell.X >= 0 && cell.Y >= 0) {
        // A block speaks for its base cell, whose column may be hidden.
        plat::TGridRect shown;
        plat::TGridCoord base;
        const bool block = ShownBlock(cell.X, cell.Y, shown, base);
        // The stored column is used for the questions and the shown one for the remembered
        // position. For a merged block the first is that of the base cell, while the second is the
        // block's visible corner.
        const int real = block ? base.X : RealColIndex(cell.X);
        if (block) cell = {shown.Left, shown.Top};
        if (!ReadCellEx(real, cell.Y, raw)) return false;  // a display handler freed the grid
        const int kind = ClassifyCellText(raw, FEnableHTML);
        if (kind == 1) raw = StripHTMLTags(raw);
        // The balloon shows what the cell shows, never its stored form.
        if (kind == 5) raw = DecodeWideText(raw);
        if (kind == 2) {
            raw = RtfPlainText(raw);
            while (raw.endsWith(u'\n') || raw.endsWith(u'\r')) raw.chop(1);
        }
        Text = BalloonDisplayText(raw);
        QString t, x;
        int icon = Icon;
        if (IsBalloon(real, cell.Y, t, x, icon)) {
            Title = t;
            Text = x;
            Icon = icon;
        }
        if (!plat::callOut(this, OnCellBalloon, this, real, cell.Y, Title, Text, Icon)) return false;
        FLastBalloonPos = QPoint(cell.X, cell.Y);
    }
    // Cut once more, because the text may now come from the cell's balloon or from the handler and
    // have any length. Only the length is limited here; tabs and leading breaks in such a text
    // stay.
    Text = cutWhole(Text, 0, kToolTipMax);
    Title = BalloonDisplayTitle(Title);
    return true;
}

// ---------------------------------------------------------------- focus window

TRect TExStringGrid::focusFrameRect(const TRect& R) const {
    // A cell taller or wider than the grid (a merged block, a row from a grid file) is framed
    // where it shows: the frame's picture never grows past the grid's client area.
    const TRect r{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, ClientWidth()),
                  std::min(R.Bottom, ClientHeight())};
    // When nothing of the cell is in view the sides would cross, and an empty rectangle is given
    // in place of one with a negative size.
    return r.Right > r.Left && r.Bottom > r.Top ? r : TRect{};
}

void TExStringGrid::shapeFocusWindow(const TRect& R) {
    // Expects the window to exist, which ShowFocusWindow has checked. The window is 9 pixels
    // larger than the cell in both directions, and a hole of the cell's size, 4 pixels in, leaves
    // only the frame, so the cell beneath stays visible.
    TGridFocusWindow* w = FFocusWindow.get();
    const QSize size(R.Width() + 9, R.Height() + 9);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->resize(size);
    plat::TBitmap mask;
    BuildRoundRectMask(mask, size.width(), size.height(), 4, 5, 3);
    plat::TBitmap fill(size.width(), size.height(), plat::pf24bit);
    FillRectColor(fill.Canvas(), {0, 0, size.width(), size.height()}, 0xFDD397);
    fill.Canvas().Release();
    TGridAlphaMask alpha;
    alpha.SetOpacity(230);
    alpha.MergeMask(mask, fill, 0xFDD397);
    TBlendFunction blend;
    blend.SourceConstantAlpha = alpha.Opacity();
    blend.AlphaFormat = 1;
    const QImage picture = alpha.Image();
    const QPoint origin(0, 0);
    CallUpdateLayeredWindow(w, nullptr, nullptr, &size, &picture, &origin, 0, &blend, ULW_ALPHA);
    // Only a four-pixel frame around the cell shows.
    w->setMask(QRegion(0, 0, size.width(), size.height()) - QRegion(4, 4, R.Width(), R.Height()));
}

void TExStringGrid::ShowFocusWindow(const TRect& R) {
    if (!FFocusWindow) return;
    // One frame in the program: the grid that showed it before lets it go.
    if (TExStringGrid* before = FocusWindowGrid(); before && before != this && before->FFocusWindow)
        before->FFocusWindow->hide();
    SetFocusWindowGrid(this);
    // Hidden while it gets its new shape and place, so that the old frame is not seen at the new
    // position or the new one at the old.
    FFocusWindow->hide();
    shapeFocusWindow(focusFrameRect(R));
    MoveFocusWindow();
    // A grid not on the screen shows its frame when it comes (its show event).
    if (isVisible()) FFocusWindow->show();
}

void TExStringGrid::ShowFocusWindow() { ShowFocusWindow(CellRect(Col(), Row())); }

// ---------------------------------------------------------------- design helper

bool TExStringGrid::chooseLookByMenu(int& Command) {
    static constexpr struct {
        const char* name;
        TGridLook look;
    } items[] = {{"Standard", glStandard}, {"Soft", glSoft},           {"Classic", glClassic},
                 {"VEZ", glVEZ},           {"ListView", glListView},   {"Office 2007", glOffice2007},
                 {"Windows XP", glXP},     {"Windows Vista", glVista}, {"Windows 7", glWin7}};
    plat::TPopupMenu menu(this);
    // Each entry's number is the look plus 1, so the first look does not become 0, which
    // DesignHelperClick treats as no choice. The same number serves below to tick the current
    // look.
    for (const auto& i : items) menu.Add(QLatin1String(i.name), int(i.look) + 1);
    for (QAction* a : menu.Menu().actions())
        if (a->data().toInt() == int(FLook) + 1) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    // The menu's loop runs pending events, whose handlers may free the grid.
    return plat::runOut(this, [&] {
        // untouched after: the choice is a number, used once the road has said the grid stands
        Command = menu.Popup(QCursor::pos());
    });
}

int TExStringGrid::designLineHeight() {
    // The same font as in PaintDesignHelper and the hit test. The height of the panel and the
    // place of its lines all follow from this one measure, so the three have to change together.
    plat::TQuietFont f;
    f.SetName(QStringLiteral("Tahoma"));
    f.SetSize(8);
    return QFontMetrics(f.ToQFont()).height();
}

TRect TExStringGrid::designHelperRect() {
    const int h = designLineHeight();
    const int cw = ClientWidth(), ch = ClientHeight();
    // Four lines and 18 pixels of spacing in the lower right corner: a line height of 13 gives 4 *
    // 13 + 18 = 70 pixels, at a width of 150.
    return {cw - 150, ch - (4 * h + 18), cw, ch};
}

void TExStringGrid::PaintDesignHelper() {
    if (!IsDesignTime() || !FShowDesignHelper) return;
    plat::TCanvas& cv = Canvas();
    const int h = designLineHeight();
    const TRect r = designHelperRect();
    cv.Brush().SetColor(plat::clInfoBk);
    cv.Pen().SetColor(0x808080);
    cv.Rectangle(r);
    plat::TQuietFont f;
    f.SetName(QStringLiteral("Tahoma"));
    f.SetSize(8);
    f.SetColor(0x800000);
    // Draws one entry and underlines it when it is the one DesignHitTest last found under the
    // pointer. The brush is cleared for each entry, as the check boxes drawn between them may
    // leave a filled one behind.
    auto item = [&](int id, int x, int y, const QString& s) {
        plat::TQuietFont g = f;
        if (FLastDesignChoice == id) g.SetStyle({plat::fsUnderline});
        cv.Font().Assign(g);
        cv.Brush().SetStyle(plat::bsClear);
        cv.TextOut(x, y, s);
    };
    item(0, r.Left + 4, r.Top + 4, QStringLiteral("Quick config [v") + GetVersionString() + QStringLiteral("]"));
    plat::TBitmap close;
    if (close.LoadFromResourceName(QStringLiteral("SGCLOSE"))) {
        close.SetTransparent(true);
        cv.Draw(r.Right - 16, r.Top + 2, close);
    }
    DrawCheck(cv, {r.Left + 4, r.Top + h + 4, r.Left + 20, r.Top + h + 20}, Options().contains(plat::goEditing), 0,
              false, csWinXP, false, true);
    item(1, r.Left + 22, r.Top + h + 6, QStringLiteral("Allow edit"));
    DrawCheck(cv, {r.Left + 4, r.Top + 2 * h + 6, r.Left + 20, r.Top + 2 * h + 22}, FShowColNrs, 0, false, csWinXP,
              false, true);
    item(2, r.Left + 22, r.Top + 2 * h + 8, QStringLiteral("Column numbers"));
    item(3, r.Left + 4, r.Top + 3 * h + 10, QStringLiteral("Set look: ") + LookDisplayName(FLook));
    cv.Brush().SetStyle(plat::bsSolid);
}

int TExStringGrid::DesignHelperHitTest(int X, int Y) {
    if (!IsDesignTime() || !FShowDesignHelper) return -1;
    // Works out the panel again from its lines: with a height of 13, L is 15 and P is 4 * 15 + 10
    // = 70, the same height designHelperRect gives. A change to the spacing there must be made
    // here as well.
    const int L = designLineHeight() + 2, P = 4 * L + 10;
    const int CR = ClientWidth(), CB = ClientHeight();
    plat::TQuietFont f;
    f.SetName(QStringLiteral("Tahoma"));
    f.SetSize(8);
    const QFontMetrics fm(f.ToQFont());
    // -1 stands for no entry; 1 to 3 are the lines from top to bottom and 4 is the closing cross.
    // The width of an entry is measured from its text, so a click to the right of the words does
    // not count.
    int hit = -1;
    if (X > CR - 16 && Y > CB - P && Y < CB - P + 16) hit = 4;
    const bool inLeft = X > CR - 150;
    if (inLeft && X < CR - 150 + 18 + fm.horizontalAdvance(QStringLiteral("Allow edit")) && Y > CB - P + L + 4 &&
        Y < CB - P + 2 * L + 4)
        hit = 1;
    if (inLeft && X < CR - 150 + 18 + fm.horizontalAdvance(QStringLiteral("Column numbers")) &&
        Y > CB - P + 2 * L + 4 && Y < CB - P + 3 * L + 4)
        hit = 2;
    if (inLeft && X < CR - 150 + fm.horizontalAdvance(QStringLiteral("Set look: ") + LookDisplayName(FLook)) &&
        Y > CB - P + 3 * L + 4 && Y < CB - P + 4 * L + 4)
        hit = 3;
    return hit;
}

bool TExStringGrid::DesignHitTest(int X, int Y) {
    if (!IsDesignTime() || !FShowDesignHelper) return false;
    const int hit = DesignHelperHitTest(X, Y);
    // The panel is repainted only when the pointer changes to another entry, not with each move of
    // the mouse. The new choice is stored for the underline that the coming paint draws.
    if (hit != FLastDesignChoice) {
        InvalidateRect(plat::TRect::fromQRect(QRect(ClientWidth() - 150, ClientHeight() - 70, 150, 70)));
        FLastDesignChoice = hit;
    }
    return hit >= 1 && hit <= 4;
}

void TExStringGrid::DesignHelperClick(int X, int Y) {
    const int hit = DesignHelperHitTest(X, Y);
    switch (hit) {
    case 1: {
        // Changes a copy and hands it over as a whole, so the grid can react to the difference.
        // Its edit check box is drawn from the same option and follows at the next paint.
        plat::TGridOptions o = Options();
        if (o.contains(plat::goEditing))
            o.exclude(plat::goEditing);
        else
            o.include(plat::goEditing);
        // The options may scroll the grid, whose handler may free it.
        if (!setOptions(o)) return;
        break;
    }
    case 2:
        FShowColNrs = !FShowColNrs;
        InvalidateGrid();
        break;
    case 3: {
        int command = 0;
        if (FDesignLookChooser) {
            if (!plat::runOut(this, [&] { command = FDesignLookChooser(FLook); })) return;
        } else {
            if (!chooseLookByMenu(command)) return;
        }
        // The chooser's number is the look plus 1. Numbers outside the range leave the look as it
        // is, and 0, the starting value, is among them. The grid is left untouched after applyLook
        // has reported that it is gone.
        if (command >= 1 && command <= int(glOffice2007) + 1 && !applyLook(TGridLook(command - 1))) return;
        break;
    }
    case 4: FShowDesignHelper = false; break;
    default: return;
    }
    if (hit >= 1 && hit <= 3) {
        // The form is made one pixel narrower and then as wide as before, so it goes through a
        // change of size and ends with the size it had. Closing the panel does without this.
        if (QWidget* form = FindOwnerForm(this)) {
            form->resize(form->width() - 1, form->height());
            form->resize(form->width() + 1, form->height());
        }
    }
    InvalidateGrid();
}
