// Painting the header: the off-screen strip with the fixed cells on top, the button edges of the
// three header styles, the layout of image, caption and sort glyph in a cell, the drop marks of a
// column drag and the owner-drawn cells.
#include <QPainter>
#include "platform/CallOut.h"
#include <algorithm>

#include "platform/Themes.h"
#include "treeview/LazyTrees.Utils.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesHeader.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using enum THeaderPaintElement;
using plat::TRect;

namespace {

// Right and bottom are exclusive. An empty or inverted rectangle paints nothing, so the edge code
// can pass whatever is left of a tiny cell.
void Fill(QPainter* p, int l, int t, int r, int b, plat::TColor color) {
    if (r > l && b > t) p->fillRect(QRect(l, t, r - l, b - t), plat::ToQColor(color));
}

// One ring; the dark lines own the bottom-left and top-right corners.
void Ring(QPainter* p, TRect& r, unsigned flags, plat::TColor light, plat::TColor dark) {
    // A cell too small for two nested rings stops here once the first one has used it up.
    if (r.IsEmpty()) return;
    if (flags & plat::BF_LEFT) Fill(p, r.Left, r.Top, r.Left + 1, r.Bottom - 1, light);
    if (flags & plat::BF_TOP) Fill(p, r.Left, r.Top, r.Right - 1, r.Top + 1, light);
    if (flags & plat::BF_RIGHT) Fill(p, r.Right - 1, r.Top, r.Right, r.Bottom, dark);
    if (flags & plat::BF_BOTTOM) Fill(p, r.Left, r.Bottom - 1, r.Right, r.Bottom, dark);
    // Only the sides that were drawn move inwards, so the next ring nests inside this one while an
    // omitted side keeps its full extent. Without BF_RIGHT, (0, 0, 80, 20) becomes (1, 1, 80, 19).
    if (flags & plat::BF_LEFT) ++r.Left;
    if (flags & plat::BF_TOP) ++r.Top;
    if (flags & plat::BF_RIGHT) --r.Right;
    if (flags & plat::BF_BOTTOM) --r.Bottom;
}

// The header is drawn by the style when its tree is themed; a column drag picture without a tree
// takes the edges.
plat::TThemeData HeaderThemeOf(TBaseLazyTree* Tree) {
    // An empty theme sends the callers down the unthemed path: a plain background colour and
    // DrawHeaderEdge.
    if (!Tree || !Tree->TreeStates().Contains(TLazyTreeState::tsUseThemes)) return {};
    return plat::OpenThemeData(Tree, u"header");
}

// Three pairs of edge and flags for DrawHeaderEdge. The normal and hot flags leave out BF_RIGHT,
// because PaintHeaderCell decides for each cell whether the right side is drawn; the pressed flags
// carry all four sides.
struct EdgeStyle {
    unsigned normal, normalFlags, pressed, pressedFlags, hot, hotFlags;
};

EdgeStyle EdgesOf(TLTHeaderStyle Style) {
    using namespace plat;
    switch (Style) {
    case TLTHeaderStyle::hsThickButtons:
        // The pressed state keeps the raised edge but adds BF_FLAT, which turns both rings into
        // plain single-coloured frames.
        return {EDGE_RAISED, BF_ADJUST | BF_SOFT | BF_MIDDLE | BF_LEFT | BF_TOP | BF_BOTTOM,
                EDGE_RAISED, BF_FLAT | BF_ADJUST | BF_SOFT | BF_MIDDLE | BF_RECT,
                EDGE_RAISED, BF_ADJUST | BF_SOFT | BF_MIDDLE | BF_LEFT | BF_TOP | BF_BOTTOM};
    case TLTHeaderStyle::hsFlatButtons:
        return {BDR_RAISEDINNER, BF_ADJUST | BF_MIDDLE | BF_LEFT | BF_TOP | BF_BOTTOM,
                BDR_SUNKENOUTER, BF_ADJUST | BF_MIDDLE | BF_RECT,
                BDR_RAISEDINNER, BF_ADJUST | BF_MIDDLE | BF_LEFT | BF_TOP | BF_BOTTOM};
    case TLTHeaderStyle::hsPlates:
        break;
    }
    // Hot differs from normal only by the missing BF_SOFT, so a hovered plate gets clBtnHighlight
    // instead of cl3DLight on its left and top sides.
    return {BDR_RAISEDINNER, BF_ADJUST | BF_SOFT | BF_MIDDLE | BF_LEFT | BF_TOP | BF_BOTTOM,
            BDR_SUNKENOUTER, BF_ADJUST | BF_MIDDLE | BF_RECT,
            BDR_RAISEDINNER, BF_ADJUST | BF_MIDDLE | BF_LEFT | BF_TOP | BF_BOTTOM};
}

}  // namespace

// Draws the outer ring, then the inner one inside it, then the face in what remains. R is changed
// only when BF_ADJUST is given, and then it holds the interior.
void DrawHeaderEdge(plat::TCanvas& Canvas, TRect& R, unsigned Edge, unsigned Flags) {
    using namespace plat;
    QPainter* p = Canvas.Painter();
    if (!p) return;
    TRect in = R;
    const bool soft = Flags & BF_SOFT, flat = Flags & BF_FLAT;
    const unsigned sides = Flags & BF_RECT;
    // Flat edges ignore the difference between raised and sunken: each ring has one colour on all
    // its sides.
    if (flat) {
        if (Edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) Ring(p, in, sides, clBtnShadow, clBtnShadow);
        if (Edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) Ring(p, in, sides, clBtnFace, clBtnFace);
    } else {
        // Raised puts the light colour left and top and the dark one right and bottom; sunken
        // swaps the roles. If both bits of a ring are set, raised wins.
        if (Edge & BDR_RAISEDOUTER) Ring(p, in, sides, soft ? clBtnHighlight : cl3DLight, cl3DDkShadow);
        else if (Edge & BDR_SUNKENOUTER) Ring(p, in, sides, soft ? cl3DDkShadow : clBtnShadow, clBtnHighlight);
        if (Edge & BDR_RAISEDINNER) Ring(p, in, sides, soft ? cl3DLight : clBtnHighlight, clBtnShadow);
        else if (Edge & BDR_SUNKENINNER) Ring(p, in, sides, soft ? clBtnShadow : cl3DDkShadow, cl3DLight);
    }
    // Filled after the rings have shrunk the rectangle, so the face does not paint over them.
    if (Flags & BF_MIDDLE) Fill(p, in.Left, in.Top, in.Right, in.Bottom, clBtnFace);
    if (Flags & BF_ADJUST) R = in;
}

// Works in coordinates relative to the cell: first each part gets the place its alignment asks
// for, then the parts are pushed back inside the margins by priority, and only at the end is
// Client's origin added. An empty size means that part is absent.
THeaderCellLayout TLazyTreeColumn::LayoutHeaderCell(const TRect& Client, QSize TextSize, QSize GlyphSize,
                                                     QSize SortGlyphSize) const {
    THeaderCellLayout out;
    const bool hasText = !TextSize.isEmpty(), hasGlyph = !GlyphSize.isEmpty(), hasSort = !SortGlyphSize.isEmpty();
    if (!hasText && !hasGlyph && !hasSort) return out;
    const int W = Client.Width(), H = Client.Height();
    const bool rtl = UseRightToLeftReading();
    TAlignment alignment = CaptionAlignment();
    // Reading right to left swaps the aligned side; centred captions stay centred.
    if (rtl && alignment != TAlignment::taCenter)
        alignment = alignment == TAlignment::taLeftJustify ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
    const int GW = hasGlyph ? GlyphSize.width() : 0, GH = hasGlyph ? GlyphSize.height() : 0;
    const int SW = hasSort ? SortGlyphSize.width() : 0, SH = hasSort ? SortGlyphSize.height() : 0;
    const int TW = hasText ? TextSize.width() : 0, TH = hasText ? TextSize.height() : 0;
    // Margin and spacing come from streams unbounded; beyond the widest column they change nothing
    // more, and bounded so the sums below cannot overflow.
    const int margin = std::clamp(FMargin, 0, kMaxColumnWidth);
    // Spacing may be negative, which lets neighbouring parts overlap, so its lower bound is not
    // zero as it is for the margin.
    const int spacing = std::clamp(FSpacing, -kMaxColumnWidth, kMaxColumnWidth);
    // Without a caption its spacing drops out as well, so an image alone is not pushed off its
    // place by a gap to nothing.
    const int TS = hasText ? spacing : 0;
    out.SortGlyphSize = hasSort ? SortGlyphSize : QSize();
    int sortX = 0, sortY = (H - SH) / 2, glyphX = 0, glyphY = 0, textX = 0, textY = 0;
    const bool vertical =
        hasGlyph && (FLayout == TLTHeaderColumnLayout::blGlyphTop || FLayout == TLTHeaderColumnLayout::blGlyphBottom);

    // Vertical placement.
    if (!hasText && !hasGlyph) {
        sortX = (W - SW) / 2;  // only the sort glyph: centred both ways
        out.SortGlyphPos = QPoint(sortX + Client.Left, sortY + Client.Top);
        return out;
    }
    if (!vertical) {
        glyphY = (H - GH) / 2;
        // Text taller than the cell starts at most five pixels above it and runs over at the
        // bottom instead: with H = 10 and TH = 30 the centred -10 becomes -5.
        textY = std::max(-5, (H - TH) / 2);
    } else if (FLayout == TLTHeaderColumnLayout::blGlyphTop) {
        // Image, gap and text are centred as one block. With H = 40, GH = 16, TH = 12 and TS = 4
        // the image starts at 4 and the text at 24.
        glyphY = (H - GH - TH - TS) / 2;
        textY = glyphY + GH + TS;
    } else {
        textY = (H - GH - TH - TS) / 2;
        glyphY = textY + TH + TS;
    }

    // Horizontal placement from the aligned side.
    const bool glyphLeft = FLayout == TLTHeaderColumnLayout::blGlyphLeft;
    if (alignment == TAlignment::taLeftJustify) {
        // X is the left edge of the free room and moves right as parts are placed. With margin and
        // spacing 4, an image of 16 and a text of 40, the image lands at 4, the text at 24 and the
        // sort glyph at 68.
        int X = margin;
        // The sort glyph belongs at the reading end of the cell, which is the left side here, so
        // it must take its room before image and text.
        if (rtl && hasSort) {
            sortX = X;
            X += SW + spacing;
        }
        if (!vertical) {
            auto placeGlyph = [&] {
                if (!hasGlyph) return;
                glyphX = X;
                X += GW + spacing;
            };
            auto placeText = [&] {
                textX = X;
                X += TW + TS;
            };
            if (glyphLeft || !hasGlyph) {
                placeGlyph();
                placeText();
            } else {
                placeText();
                placeGlyph();
            }
        } else {
            textX = X;
            // The image is centred over the cell, but never starts left of the text's own start.
            glyphX = std::max((W - GW) / 2, X);
            // The sort glyph has to clear the wider of the two stacked parts.
            X = std::max(glyphX + GW + spacing, textX + TW + TS);
        }
        if (!rtl && hasSort) sortX = X;
    } else if (alignment == TAlignment::taRightJustify) {
        // Mirror of the left-aligned case: X is the right edge of the free room and moves left.
        int X = W - margin;
        if (!rtl && hasSort) {
            sortX = X - SW;
            X = sortX - spacing;
        }
        if (!vertical) {
            auto placeGlyph = [&] {
                if (!hasGlyph) return;
                glyphX = X - GW;
                X -= GW + spacing;
            };
            auto placeText = [&] {
                textX = X - TW;
                X -= TW + TS;
            };
            // The rightmost part is placed first, since X walks leftwards; an image not laid out
            // on the left therefore comes before the text.
            if (!glyphLeft && hasGlyph) {
                placeGlyph();
                placeText();
            } else {
                placeText();
                placeGlyph();
            }
        } else {
            textX = X - TW;
            glyphX = (W - GW) / 2;
            // The centred image gives way when it and its spacing would pass the right edge of the
            // free room: at X = 40 with W = 60, GW = 16 and spacing 4, it moves from 22 to 20.
            if (glyphX + GW + spacing > X) glyphX = X - GW - spacing;
            X = std::min(glyphX - spacing, textX - TS);
        }
        if (rtl && hasSort) sortX = X - SW;
    } else {
        int groupLeft = 0, groupRight = 0;
        if (!vertical) {
            // The sort glyph is left out of the centred group and hangs on its end. With W = 100,
            // GW = 16, spacing 4 and TW = 40 the group runs from 20 to 80 and the sort glyph
            // starts at 84.
            const int group = hasGlyph ? GW + spacing + TW : TW;
            groupLeft = (W - group) / 2;
            groupRight = groupLeft + group;
            if (!hasGlyph || glyphLeft) {
                glyphX = groupLeft;
                textX = hasGlyph ? groupLeft + GW + spacing : groupLeft;
            } else {
                textX = groupLeft;
                glyphX = groupLeft + TW + spacing;
            }
        } else {
            glyphX = (W - GW) / 2;
            textX = (W - TW) / 2;
            // In the stacked layout the text alone moves aside by half the sort glyph; the image
            // stays in the middle.
            if (hasSort) textX -= SW / 2;
            groupLeft = std::min(glyphX, textX);
            groupRight = std::max(glyphX + GW, textX + TW);
        }
        if (hasSort) sortX = rtl ? groupLeft - spacing - SW : groupRight + spacing;
    }

    // Limits: nothing leaves the margins; the sort glyph wins over the image, the image over the text.
    int limit = W - margin, low = margin;
    if (hasSort) {
        if (!rtl) {
            // With W = 50, margin and spacing 4, a left-aligned text of 40 and a sort glyph of 8,
            // the glyph asks for 48, is pulled back to 38, and the text is cut to 4..34.
            if (sortX + SW > limit) sortX = limit - SW;
            limit = sortX - spacing;
        }
        // The left margin has the last word: in a very narrow cell the glyph starts there, even if
        // it then runs past the right side.
        if (sortX < margin) sortX = margin;
        if (rtl) low = sortX + SW + spacing;
    }
    if (hasGlyph) {
        if (glyphX + GW > limit) glyphX = limit - GW;
        // Only an image beside the text narrows the text's room; one above or below it leaves both
        // bounds alone.
        if (FLayout == TLTHeaderColumnLayout::blGlyphRight) limit = glyphX - spacing;
        glyphX = std::max(glyphX, low);
        if (glyphLeft) low = glyphX + GW + spacing;
        const bool mainImage = !FCheckBox && Index() == Header()->MainColumn();
        // Done after low and limit are settled, so the two-pixel shift moves the image without
        // moving the text.
        if (!mainImage) glyphX -= 2;
    }
    textX = std::max(textX, low);
    // Only the right edge is cut to limit, so in a very narrow cell Right can end up at or before
    // Left. Users of TextBounds must cope with an empty width.
    out.TextBounds = plat::Rect(textX, textY, std::min(textX + TW, limit), textY + TH);
    out.TextBounds.Left += Client.Left;
    out.TextBounds.Right += Client.Left;
    out.TextBounds.Top += Client.Top;
    out.TextBounds.Bottom += Client.Top;
    out.GlyphPos = hasGlyph ? QPoint(glyphX + Client.Left, glyphY + Client.Top) : QPoint();
    out.SortGlyphPos = hasSort ? QPoint(sortX + Client.Left, sortY + Client.Top) : QPoint();
    return out;
}

// Paints the fixed and the scrolled columns into the off-screen picture and copies R from it to
// Target. Returns false when a drawing handler took the header away; the caller must not touch it
// then.
bool TLazyTreeColumns::PaintHeader(QPainter& Target, const TRect& R, int HOffset) {
    TBaseLazyTree* tree = Tree();
    const int height = FHeader->Height();
    // The picture uses the header's own coordinates, because the copy at the end reads and writes
    // the same rectangle. It must therefore reach R.Right, however narrow the client area is.
    const int width = std::max(R.Right, ClientWidth());
    // The picture is painted outside the header, which a drawing handler may free, and kept after.
    QImage bitmap = std::move(FHeaderBitmap);
    // At least one pixel each way, as a QImage without extent is null and cannot be painted on.
    if (bitmap.width() != width || bitmap.height() != height)
        bitmap = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    const int fixedWidth = GetVisibleFixedWidth();
    const int rtlOffset = RTLOffset();
    {
        // The canvas points at the bitmap, so this block ends it before the picture is read and
        // moved away.
        plat::TCanvas canvas(&bitmap);
        const int h = R.Height();
        auto scrolled = [&] {
            return PaintHeader(canvas, plat::Rect(fixedWidth - HOffset, 0, R.Right + fixedWidth - HOffset, h),
                               QPoint(R.Left + fixedWidth, R.Top), rtlOffset);
        };
        auto fixed = [&] {
            // No fixed columns counts as success, or the scrolled part would be skipped by the &&
            // below.
            return fixedWidth <= 0 || PaintHeader(canvas, plat::Rect(0, 0, std::min(R.Right, fixedWidth), h),
                                                  QPoint(R.Left, R.Top), rtlOffset);
        };
        // The fixed cells always end on top of the scrolled ones.
        const bool there = tree && tree->UseRightToLeftReading() ? scrolled() && fixed() : fixed() && scrolled();
        // Members are off limits from here on; the picture is a local and goes with the return.
        if (!there) return false;
    }
    Target.drawImage(R.toQRect(), bitmap, R.toQRect());
    FHeaderBitmap = std::move(bitmap);
    return true;
}

// R selects the columns in header coordinates, and Target is where its top left corner lands on
// the canvas. Paints the background first, then the visible cells from left to right. False means
// a handler freed the header, so callers have to pass it on at once.
bool TLazyTreeColumns::PaintHeader(plat::TCanvas& TargetCanvas, TRect R, QPoint Target, int RTLOffset) {
    if (R.IsEmpty()) return true;
    // The drawing handlers may not delete the column being painted or those still to come; they may
    // free the header with the tree, which then counts nothing back.
    TUpdateCountGuard lock(FDeletionLock, plat::TWatch(this, FHeader));
    TBaseLazyTree* tree = Tree();
    // The advanced way needs both its handlers. When it is active it displaces OnHeaderDraw, so a
    // cell is never offered to both.
    const bool advanced =
        FHeader->FOptions.Contains(hoOwnerDraw) && FHeader->OnAdvancedHeaderDraw && FHeader->OnHeaderDrawQueryElements;
    const bool ownerDraw = FHeader->FOptions.Contains(hoOwnerDraw) && FHeader->OnHeaderDraw && !advanced;
    THeaderPaintInfo info;
    info.TargetCanvas = &TargetCanvas;
    TargetCanvas.Font().Assign(FHeader->FFont);

    // The background of the whole area.
    const TRect background = plat::Rect(Target.x(), Target.y(), Target.x() + R.Width(), Target.y() + FHeader->Height());
    THeaderPaintElements requested;
    if (advanced) {
        info.PaintRectangle = background;
        // This first query concerns the whole area and comes before a column is set; of its answer
        // only hpeBackground is used.
        if (!plat::callOut({this, FHeader}, FHeader->OnHeaderDrawQueryElements, FHeader, info, requested)) return false;
    }
    const plat::TThemeData theme = HeaderThemeOf(tree);
    if (requested.Contains(hpeBackground)) {
        info.PaintRectangle = background;
        if (!plat::callOut({this, FHeader}, FHeader->OnAdvancedHeaderDraw, FHeader, info, THeaderPaintElements{hpeBackground})) return false;
    } else if (!theme || !plat::DrawThemeBackground(theme, TargetCanvas, plat::HP_HEADERITEM, plat::HIS_NORMAL,
                                                     background)) {
        TargetCanvas.Brush().SetColor(FHeader->FBackgroundColor);
        TargetCanvas.FillRect(background);
    }

    R = plat::Rect(std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, TotalWidth()),
              std::min(R.Bottom, FHeader->Height()));
    const int rightLimit = Target.x() + R.Width();
    TColumnIndex run = ColumnFromPosition(QPoint(R.Left + RTLOffset, 0), false);
    // No column at the left edge means there is only background to show.
    if (run < 0) return true;
    const bool bevelled = tree && tree->BevelKind() != TBevelKind::bkNone;
    // When this is false, PaintHeaderCell leaves the right edge off the last column.
    const bool showRightBorder = !(FHeader->FStyle != TLTHeaderStyle::hsThickButtons &&
                                   FHeader->FOptions.Contains(hoAutoResize) && bevelled);
    while (run >= 0) {
        TLazyTreeColumn& c = *FItems[size_t(run)];
        // Maps header to canvas coordinates. With R.Left = 130 and Target.x = 100, no RTL offset,
        // a column at 130 lands at 100; one at 90 that reaches into view lands at 60 and is
        // clipped to start at 100.
        const int left = c.FLeft + Target.x() + RTLOffset - R.Left;
        if (left >= rightLimit) break;
        const TRect cell = plat::Rect(left, Target.y(), left + c.FWidth, Target.y() + R.Height());
        const plat::TClipState saved = TargetCanvas.SaveClip();
        // The clip keeps a partly scrolled cell from painting over the fixed columns to its left.
        lazytree::SetCanvasClip(TargetCanvas, plat::Rect(std::max(Target.x(), left), Target.y() + R.Top,
                                                    std::min(cell.Right, rightLimit), cell.Bottom));
        info.Column = &c;
        info.PaintRectangle = cell;
        info.ShowRightBorder = showRightBorder;
        const bool there = PaintHeaderCell(info, advanced, ownerDraw);
        // The canvas is the caller's, so its clip is put back before the result is looked at;
        // nothing of the header is used until then.
        TargetCanvas.RestoreClip(saved);
        if (!there) return false;
        run = GetNextVisibleColumn(run);
    }
    return true;
}

// Works out the cell's state, draws its button, measures and lays out the parts, then draws image,
// caption, sort glyph and drop mark. Elements the advanced handler asked for are skipped on the
// way and handed to it at the end.
bool TLazyTreeColumns::PaintHeaderCell(THeaderPaintInfo& info, bool advanced, bool ownerDraw) {
    TBaseLazyTree* tree = Tree();
    plat::TCanvas& canvas = *info.TargetCanvas;
    TLazyTreeColumn& c = *info.Column;
    const TColumnIndex index = c.Index();
    const TRect cell = info.PaintRectangle;
    const bool treeEnabled = !tree || tree->isEnabled();
    info.IsHoverIndex = index == FHoverIndex && FHeader->FOptions.Contains(hoHotTrack) && c.FOptions.Contains(coEnabled);
    // A press that hit the check box does not push the button itself down.
    info.IsDownIndex = index == FDownIndex && !FCheckBoxHit;
    info.IsEnabled = c.FOptions.Contains(coEnabled) && treeEnabled;
    const plat::TImageList* checkImages = tree ? tree->CheckImages() : nullptr;
    if (tree && !checkImages) checkImages = tree->CustomCheckImages();
    info.ShowHeaderGlyph = FHeader->FOptions.Contains(hoShowImages) &&
                           ((FHeader->FImages && c.FImageIndex >= 0) || c.FCheckBox);
    info.ShowSortGlyph = index == FHeader->FSortColumn && FHeader->FOptions.Contains(hoShowSortGlyphs);
    info.DropMark = TLTDropMarkMode::dmmNone;
    if (c.FOptions.Contains(coShowDropMark) && index == FDropTarget && index != FDragIndex)
        info.DropMark = FDropBefore ? TLTDropMarkMode::dmmLeft : TLTDropMarkMode::dmmRight;

    // Here the handler paints the whole cell, button included. An owner-drawn column without an
    // active OnHeaderDraw goes on and is painted like the others.
    if (c.FStyle == TLazyTreeColumnStyle::vsOwnerDraw && ownerDraw) {
        return plat::callOut({this, FHeader}, FHeader->OnHeaderDraw, FHeader, canvas, &c, cell, info.IsHoverIndex,
                             info.IsDownIndex, info.DropMark);
    }
    // Stays empty unless the advanced handler fills it, so by default each part below is drawn
    // here.
    THeaderPaintElements requested;
    if (advanced && !plat::callOut({this, FHeader}, FHeader->OnHeaderDrawQueryElements, FHeader, info, requested))
        return false;

    // The cell's button: the style's header section when themed, else the edges of the header style.
    const plat::TThemeData theme = HeaderThemeOf(tree);
    if (requested.Contains(hpeBackground)) {
        if (!plat::callOut({this, FHeader}, FHeader->OnAdvancedHeaderDraw, FHeader, info, THeaderPaintElements{hpeBackground}))
            return false;
    } else if (theme) {
        const int state = info.IsDownIndex ? plat::HIS_PRESSED : info.IsHoverIndex ? plat::HIS_HOT : plat::HIS_NORMAL;
        plat::DrawThemeBackground(theme, canvas, plat::HP_HEADERITEM, state, cell);
    } else {
        const EdgeStyle e = EdgesOf(FHeader->FStyle);
        const bool rightSide = info.ShowRightBorder || index < Count() - 1;
        auto withRight = [rightSide](unsigned flags) {
            return rightSide ? flags | plat::BF_RIGHT : flags & ~unsigned(plat::BF_RIGHT);
        };
        // A copy, as the edge drawing shrinks its rectangle while the layout below starts from the
        // full cell.
        TRect r = cell;
        if (info.IsDownIndex)
            DrawHeaderEdge(canvas, r, e.pressed, e.pressedFlags);
        else if (info.IsHoverIndex && FHeader->FStyle == TLTHeaderStyle::hsPlates &&
                 c.FOptions.Contains(coAllowClick) && c.FOptions.Contains(coEnabled))
            DrawHeaderEdge(canvas, r, e.hot, withRight(e.hotFlags));
        else
            DrawHeaderEdge(canvas, r, e.normal, withRight(e.normalFlags));
    }

    // Two pixels on each side are kept free for the button's edges, whichever style or theme drew
    // them.
    info.PaintRectangle = plat::Rect(cell.Left + 2, cell.Top + 2, cell.Right - 2, cell.Bottom - 2);
    unsigned drawFormat = plat::DT_NOPREFIX;
    switch (c.CaptionAlignment()) {
    case TAlignment::taLeftJustify: drawFormat |= plat::DT_LEFT; break;
    case TAlignment::taRightJustify: drawFormat |= plat::DT_RIGHT; break;
    case TAlignment::taCenter: drawFormat |= plat::DT_CENTER; break;
    }
    if (c.UseRightToLeftReading()) drawFormat |= plat::DT_RTLREADING;

    // Sizes: the caption in the header's font, the image from its list, the sort glyph.
    const plat::TImageList* glyphList = c.FCheckBox ? checkImages : FHeader->FImages;
    // A default QSize is invalid and thus empty, which LayoutHeaderCell takes as a missing part.
    QSize glyphSize, sortSize, textSize;
    if (info.ShowHeaderGlyph && glyphList) glyphSize = QSize(glyphList->Width(), glyphList->Height());
    const plat::TImageList* utility = UtilityImages();
    if (info.ShowSortGlyph && utility) sortSize = QSize(utility->Width(), utility->Height());
    if (!c.FText.isEmpty()) {
        if (c.FOptions.Contains(coWrapCaption)) {
            lazytree::TCanvasTextMeasure measure(canvas);
            // First pass: wrapped to the full inner width, just to learn the height the layout
            // needs.
            c.FCaptionText = lazytree::WordWrapText(measure, c.FText, info.PaintRectangle, c.UseRightToLeftReading(),
                                                    drawFormat);
            TRect bounds = plat::Rect(0, 0, info.PaintRectangle.Width(), 0);
            canvas.DrawText(c.FCaptionText, bounds, drawFormat | plat::DT_CALCRECT | plat::DT_WORDBREAK);
            // At least one pixel each way, or the layout would treat the caption as absent.
            textSize = QSize(std::max(1, info.PaintRectangle.Width()), std::max(1, bounds.Height()));
        } else {
            c.FCaptionText = c.FText;
            // The two extra pixels keep an uncut caption narrower than its bounds, so
            // DrawCaptionText does not shorten it.
            textSize = QSize(canvas.TextWidth(c.FText) + 2, canvas.TextHeight(c.FText));
        }
    }
    const THeaderCellLayout layout = c.LayoutHeaderCell(info.PaintRectangle, textSize, glyphSize, sortSize);
    if (!c.FText.isEmpty() && c.FOptions.Contains(coWrapCaption)) {
        // The room left beside the image and the sort glyph is narrower than the cell: wrapped again.
        lazytree::TCanvasTextMeasure measure(canvas);
        // Wraps the original text again, not the first pass's result, so the breaks made for the
        // wider room do not remain.
        c.FCaptionText =
            lazytree::WordWrapText(measure, c.FText, layout.TextBounds, c.UseRightToLeftReading(), drawFormat);
    }
    info.TextRectangle = layout.TextBounds;
    info.GlyphPos = layout.GlyphPos;
    info.SortGlyphPos = layout.SortGlyphPos;
    // Shifted after the layout, with both text edges moving together: pressing changes neither the
    // line breaks nor the room for the text.
    if (info.IsDownIndex) {
        // The pressed button shows its face one pixel lower and to the right.
        info.TextRectangle = plat::Rect(info.TextRectangle.Left + 1, info.TextRectangle.Top + 1,
                                   info.TextRectangle.Right + 1, info.TextRectangle.Bottom + 1);
        info.GlyphPos += QPoint(1, 1);
        info.SortGlyphPos += QPoint(1, 1);
    }
    // The background had its call before the button was drawn; the rest waits so that it lands on
    // top.
    const THeaderPaintElements ownerElements = requested - hpeBackground;
    // FImageRect is only refreshed when the image is drawn below; until then it may hold an
    // earlier place.
    c.FHasImage = false;

    // Reading left to right, the image is dropped when the sort glyph would cover part of it: an
    // image 16 wide at 6 ends at 22, so a sort glyph at 20 suppresses it.
    if (!requested.Contains(hpeHeaderGlyph) && info.ShowHeaderGlyph && glyphList &&
        (!info.ShowSortGlyph || c.UseRightToLeftReading() ||
         info.SortGlyphPos.x() >= info.GlyphPos.x() + glyphList->Width())) {
        if (c.FCheckBox) {
            if (tree) {
                const int imageIndex = tree->CheckImageIndexFor(c.FCheckType, c.FCheckState, info.IsEnabled);
                glyphList->Draw(canvas, info.GlyphPos.x(), info.GlyphPos.y(), imageIndex);
            }
        } else {
            lazytree::DrawListImage(*glyphList, c.FImageIndex, canvas, info.GlyphPos.x(), info.GlyphPos.y(), 0,
                                    info.IsEnabled);
        }
        c.FHasImage = true;
        c.FImageRect = plat::Rect(info.GlyphPos.x(), info.GlyphPos.y(), info.GlyphPos.x() + glyphList->Width(),
                             info.GlyphPos.y() + glyphList->Height());
    }
    // The wrapped text carries its line breaks in FCaptionText; the unwrapped one is shortened, if
    // need be, while drawing.
    const QString caption = c.FOptions.Contains(coWrapCaption) ? c.FCaptionText : c.FText;
    // A themed cell shows hovering by its face, not by the caption's colour.
    const bool hot = info.IsHoverIndex && FHeader->FOptions.Contains(hoHotTrack) && !theme;
    if (!requested.Contains(hpeText) && !c.FText.isEmpty())
        DrawCaptionText(canvas, caption, info.TextRectangle, info.IsEnabled, hot, drawFormat,
                        c.FOptions.Contains(coWrapCaption));
    if (!requested.Contains(hpeSortGlyph) && info.ShowSortGlyph && utility) {
        // The theme's arrow is tried first. If there is no theme or it cannot draw, the utility
        // images 3 for ascending and 2 for descending stand in.
        const bool ascending = FHeader->FSortDirection == TSortDirection::sdAscending;
        const TRect arrow = plat::Rect(info.SortGlyphPos.x(), info.SortGlyphPos.y(), info.SortGlyphPos.x() + sortSize.width(),
                          info.SortGlyphPos.y() + sortSize.height());
        if (!theme || !plat::DrawThemeBackground(theme, canvas, plat::HP_HEADERSORTARROW,
                                                 ascending ? plat::HSAS_SORTEDUP : plat::HSAS_SORTEDDOWN, arrow))
            utility->Draw(canvas, info.SortGlyphPos.x(), info.SortGlyphPos.y(), ascending ? 3 : 2);
    }
    if (!requested.Contains(hpeDropMark) && info.DropMark != TLTDropMarkMode::dmmNone && utility) {
        const int y = (info.PaintRectangle.Top + info.PaintRectangle.Bottom - utility->Height()) / 2;
        if (info.DropMark == TLTDropMarkMode::dmmLeft)
            utility->Draw(canvas, info.PaintRectangle.Left, y, 0);
        else
            utility->Draw(canvas, info.PaintRectangle.Right - 16, y, 1);
    }
    if (!ownerElements.Empty()) {
        QPainter* p = canvas.Painter();
        if (p) p->save();
        // The canvas is the caller's: its painter is put back even when the header went.
        const bool there = plat::callOut({this, FHeader}, FHeader->OnAdvancedHeaderDraw, FHeader, info, ownerElements);
        if (p) p->restore();
        // After the call only locals are used, since the handler may have freed the header and
        // this object with it.
        return there;
    }
    return true;
}

void TLazyTreeColumns::DrawCaptionText(plat::TCanvas& Canvas, const QString& Caption, TRect Bounds, bool Enabled,
                                       bool Hot, unsigned DrawFormat, bool WrapCaption) {
    QString text = Caption;
    // Only a caption on one line is shortened with an ellipsis; a wrapped one relies on its line
    // breaks and DT_WORDBREAK.
    if (!WrapCaption && Canvas.TextWidth(text) > Bounds.Width()) {
        lazytree::TCanvasTextMeasure measure(Canvas);
        text = lazytree::EllipsisText(measure, text, Bounds.Width());
    }
    if (WrapCaption) DrawFormat |= plat::DT_WORDBREAK;
    // A clear brush lets the button's face show behind the letters; the solid style is set again
    // at the end for whatever is drawn next.
    Canvas.Brush().SetStyle(plat::bsClear);
    const TBaseLazyTree* tree = Tree();
    // Hovering matters only for an enabled caption; a disabled one looks the same either way.
    if (Enabled) {
        plat::TColor color = FHeader->FFont.Color();
        // The tree's colours take precedence over the header font's own, which is used only
        // without a tree.
        if (tree) color = Hot ? tree->Colors().HeaderHotColor() : tree->Colors().HeaderFontColor();
        Canvas.Font().SetColor(color);
        Canvas.DrawText(text, Bounds, DrawFormat);
    } else {
        // Embossed: a light copy one pixel down and right under the shadow-coloured text.
        TRect shifted = plat::Rect(Bounds.Left + 1, Bounds.Top + 1, Bounds.Right + 1, Bounds.Bottom + 1);
        Canvas.Font().SetColor(plat::clBtnHighlight);
        Canvas.DrawText(text, shifted, DrawFormat);
        Canvas.Font().SetColor(plat::clBtnShadow);
        Canvas.DrawText(text, Bounds, DrawFormat);
    }
    Canvas.Brush().SetStyle(plat::bsSolid);
}
