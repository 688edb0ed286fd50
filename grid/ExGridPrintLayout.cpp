/*
 * Holds the arithmetic for laying out a printed grid: choosing which columns share a band, how far
 * to scale, where a cell's graphic and text go, and what the page number and slot texts say. Apart
 * from the page lookup, these are free functions that work only on their arguments, so they can be
 * called in any order. Rectangles have y growing upward.
 */
#include "grid/ExGridPrintLayout.h"

#include <algorithm>
#include <cmath>

// Scans the whole list and copies the matches in stored order; a page without cells gives an empty
// vector.
std::vector<TPrintCellBox> TPrintLayout::CellsOfPage(int Page) const {
    std::vector<TPrintCellBox> out;
    for (const TPrintCellBox& b : Cells)
        if (b.Page == Page) out.push_back(b);
    return out;
}

int PrintSlotOf(TPrintPosition Pos) {
    switch (Pos) {
    case ppTopLeft: return psTopLeft;
    case ppTopRight: return psTopRight;
    case ppTopCenter: return psTopCenter;
    case ppBottomLeft: return psBottomLeft;
    case ppBottomRight: return psBottomRight;
    case ppBottomCenter: return psBottomCenter;
    default: return -1;
    }
}

// A position without a slot is dropped. Left slots grow at the front, the others at the back: A
// then B put into empty slots gives "B A " on the left and " A B" elsewhere.
void PutPrintSlotItem(TPrintSlotTexts& Slots, TPrintPosition Pos, const QString& Item) {
    const int s = PrintSlotOf(Pos);
    if (s < 0) return;
    QString& t = Slots[size_t(s)];
    if (s == psTopLeft || s == psBottomLeft)
        t = Item + u' ' + t;
    else
        t = t + u' ' + Item;
}

QString PrintPageNumberText(int Bands, int Page, int BandPage, int Band, int Total, bool TotalKnown,
                            int PageNumberOffset, const QString& Sep, int MaxPagesOffset) {
    // With several bands the page offset and total are ignored.
    if (Bands > 1) return QString::number(BandPage) + u'-' + QString::number(Band);
    // Widened to 64 bits before adding, so a large offset cannot overflow int.
    QString t = QString::number(int64_t(Page) + PageNumberOffset);
    if (TotalKnown && !Sep.isEmpty() && Total > 1) t += Sep + QString::number(int64_t(Total) + MaxPagesOffset);
    return t;
}

double PrintFitFactor(TFitToPage Mode, int Avail, int S, int F, const std::function<bool(double&)>& Ask) {
    if (Mode == fpNever) return 1.0;
    // F is the part that does not scale, so it leaves both sides: Avail 190, S 370, F 10 gives
    // 180/360 = 0.5.
    double f = S != F ? double(Avail - F) / double(S - F) : 1.0;
    // A rectangle with nothing to scale, or a page narrower than its spacing, is left as it is.
    if (!std::isfinite(f) || f <= 0) f = 1.0;
    switch (Mode) {
    case fpShrink:
        if (f > 1) f = 1;
        break;
    case fpGrow:
        if (f < 1) f = 1;
        break;
    case fpCustom:
        if (f != 1.0) {
            // Ask may change f through its reference, so the result is checked again; refusal or a
            // missing callback means no scaling.
            if (!Ask || !Ask(f) || !std::isfinite(f) || f <= 0) f = 1.0;
        }
        break;
    default: break;
    }
    return f;
}

// Returns the band's last column and its used width. With widths of 40, Spacing 2, Limit 100 and
// no fixed width, the third column reaches 126, so the band ends at the second with 84.
TPrintBandFill FillPrintBand(const std::vector<int>& Widths, int Spacing, int Start, int Last, int Limit,
                             int FixedWidth) {
    int used = FixedWidth, end = Start;
    while (used <= Limit && end <= Last) {
        used += Widths[size_t(end)] + Spacing;
        if (used <= Limit) ++end;
    }
    if (used > Limit) {
        // The column that overflowed goes back out, unless it is the band's only one.
        if (end <= Last) used -= Widths[size_t(end)] + Spacing;
        --end;
    }
    // At least one column is taken even when it is too wide, so a caller stepping past the
    // returned end always advances.
    if (end < Start) {
        end = Start;
        used = FixedWidth + Widths[size_t(Start)] + Spacing;
    }
    // When everything fits, the loop leaves end one past Last.
    if (end > Last) end = Last;
    return {end, used};
}

// Truncates toward zero: 10 points at factor 1 is 35.27, giving -35.
int PrintFontHeight(int PointSize, double Factor) { return -int(std::trunc(PointSize * 254.0 / 72.0 * Factor)); }

TPrintGraphicPlace PlacePrintGraphic(const plat::TRect& Cell, int W, int H, TCellHAlign HAlign, TCellVAlign VAlign,
                                     int Inset) {
    TPrintGraphicPlace out{Cell, Cell};
    plat::TRect& g = out.Graphic;
    plat::TRect& t = out.Text;
    switch (HAlign) {
    case haLeft:
    case haBeforeText:
        g.Left = Cell.Left + Inset;
        g.Right = g.Left + W;
        // Clamped so an oversized graphic leaves zero-width text, not an inverted rectangle.
        t.Left = std::min(Cell.Right, g.Right);
        break;
    case haRight:
    case haAfterText:
        g.Right = Cell.Right - Inset;
        g.Left = g.Right - W;
        t.Right = std::max(Cell.Left, g.Left);
        break;
    case haCenter:
        g.Left = Cell.Left + (Cell.Right - Cell.Left - W) / 2;
        g.Right = g.Left + W;
        break;
    case haFull: break;
    }
    // y grows upward: the top is the larger value.
    switch (VAlign) {
    case vaTop:
    case vaAboveText:
        g.Top = Cell.Top - Inset;
        g.Bottom = g.Top - H;
        if (VAlign == vaAboveText) t.Top = std::max(Cell.Bottom, g.Bottom);
        break;
    case vaBottom:
    case vaUnderText:
        g.Bottom = Cell.Bottom + Inset;
        g.Top = g.Bottom + H;
        if (VAlign == vaUnderText) t.Bottom = std::min(Cell.Top, g.Top);
        break;
    case vaCenter:
        g.Top = Cell.Top - (Cell.Top - Cell.Bottom - H) / 2;
        g.Bottom = g.Top - H;
        break;
    case vaFull: break;
    }
    return out;
}
