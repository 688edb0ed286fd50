// Printing, the draw tree, the animation engine and the toggle animation.
#include <QCoreApplication>
#include "platform/CallOut.h"
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <climits>
#include <cmath>

#include "platform/CallOut.h"
#include "treeview/LazyTrees.Utils.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesHeader.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using enum TLTInternalPaintOption;
using plat::TRect;

// ---- Printing ----

// The picture is rendered page by page through PaintTree windows: the same pixels as one picture of
// the whole tree, which a large tree could not allocate.
void TBaseLazyTree::Print(QPagedPaintDevice* Printer, bool PrintHeader) {
    if (!Printer) return;
    // The update's handlers may free the tree: nothing is printed then.
    if (!BeginUpdate()) return;
    const plat::TColor oldColor = FColor;
    // A copy aside: it tells nobody of its change.
    const plat::TQuietFont oldFont(FFont);
    // Colour and font come back on every path the tree survives (a paint handler may free it).
    const auto restore = plat::onExitAlive(this, [this, oldColor, &oldFont, printing = FPrinting] {
        FPrinting = printing;
        FColor = oldColor;
        // The font's change builds the button pictures again, whose handlers may free the tree.
        const plat::TWatch stays(this);
        FFont.Assign(oldFont);
        if (!stays.alive()) return;
        EndUpdate();
    });
    FPrinting = true;
    // The picture: the header's columns (when asked for and shown) above the tree.
    const TRect treeRect = GetTreeRect();
    const int headerH = PrintHeader && FHeader->Options().Contains(TLTHeaderOption::hoVisible) ? FHeader->Height() : 0;
    const int64_t imageW = treeRect.Width(), imageH = int64_t(treeRect.Height()) + headerH;
    FColor = plat::clWhite;
    // Scale: the printer's text height of the tree font against the screen's.
    QFont printFont = FFont.ToQFont();
    printFont.setPointSizeF(FFont.Size());
    const double screenHeight = std::max(1, Canvas().TextHeight(QStringLiteral("Tj")));
    const double printerHeight = QFontMetricsF(printFont, Printer).height();
    const double scale = printerHeight > 0 ? printerHeight / screenHeight : 1.0;
    const int deviceW = Printer->width(), deviceH = Printer->height();
    const int pageW = std::max(1, int(std::nearbyint(deviceW / scale)));
    const int pageH = std::max(1, int(std::nearbyint(deviceH / scale)));
    const int64_t horzPages = std::max<int64_t>(0, (imageW - 1) / pageW);
    const int64_t vertPages = std::max<int64_t>(0, (imageH - 1) / pageH);
    QPainter printer(Printer);
    if (!printer.isActive()) return;
    QImage page(pageW, pageH, QImage::Format_RGB32);
    for (int64_t v = 0; v <= vertPages; ++v)
        for (int64_t h = 0; h <= horzPages; ++h) {
            page.fill(Qt::white);
            // The part of the picture this page shows, cut to the picture (the rows' part fits an int).
            const int64_t left = h * pageW, top = v * pageH;
            const int64_t right = std::min(left + pageW, imageW), bottom = std::min(top + pageH, imageH);
            if (top < headerH) {
                // The header's part of this page, unscrolled: never a strip as wide as the whole picture,
                // which columns from a stream could make gigabytes large.
                plat::TCanvas canvas(&page);
                const bool there = FHeader->Columns().PaintHeader(canvas, TRect(int(left), 0, int(right), headerH),
                                                                  QPoint(0, int(-top)));
                canvas.Release();
                if (!there) return;
            }
            const int64_t rowsTop = std::max<int64_t>(top, headerH);
            if (bottom > rowsTop) {
                plat::TCanvas canvas(&page);
                const bool there = plat::runOut(this, [&] {
                    PaintTree(canvas, TRect{int(left), int(rowsTop - headerH), int(right), int(bottom - headerH)},
                              QPoint(0, int(rowsTop - top)), {poGridLines});
                });
                canvas.Release();
                if (!there) return;
            }
            // Beyond the picture the page stays white.
            {
                QPainter p(&page);
                const int usedW = int(right - left), usedH = int(bottom - top);
                if (usedW < pageW) p.fillRect(usedW, 0, pageW - usedW, pageH, Qt::white);
                if (usedH < pageH) p.fillRect(0, usedH, pageW, pageH - usedH, Qt::white);
            }
            printer.drawImage(QRect(0, 0, deviceW, deviceH - 1), page);
            if (h < horzPages || v < vertPages) Printer->newPage();
        }
}

// ---- The draw tree ----

void TCustomLazyDrawTree::DoPaintNode(TLTPaintInfo& PaintInfo) {
    if (!plat::callOut(this, OnDrawNode, this, PaintInfo)) return;
}

int TCustomLazyDrawTree::DoGetNodeWidth(PLazyNode Node, TColumnIndex Column, TCanvas* Canvas) {
    int width = 2 * FTextMargin;
    if (!Canvas) Canvas = &this->Canvas();
    if (!plat::callOut(this, OnGetNodeWidth, this, Canvas, Node, Column, width)) return {};
    return width;
}

QPoint TCustomLazyDrawTree::DoGetCellContentMargin(PLazyNode Node, TColumnIndex Column, TLTCellContentMarginType Type,
                                                   TCanvas* Canvas) {
    QPoint margin(0, 0);
    if (!Canvas) Canvas = &this->Canvas();
    if (!plat::callOut(this, OnGetCellContentMargin, this, Canvas, Node, Column, Type, margin)) return {};
    return margin;
}

// ---- Animation ----

void TBaseLazyTree::Animate(uint32_t Steps, uint32_t Duration, const TLTAnimationCallback& Callback) {
    if (FStates.Contains(tsInAnimation) || Duration == 0) return;
    if (!DoStateChange({tsInAnimation})) return;
    // A step may let pending events run (the hint's fade does): a handler run there may free the
    // tree, or the window holding it. After that nothing of the tree is touched again.
    const plat::TWatch self(this);
    const auto leave = plat::onExitAlive(self, [this] {
        // untouched after: the state's leaving is the animation's last step
        (void)DoStateChange({}, {tsInAnimation, tsCancelHintAnimation});
    });
    int64_t remaining = Duration;
    // A step is handed over as an int: far more steps than milliseconds make it at most the largest.
    int64_t stepSize = std::min<int64_t>(int64_t(std::nearbyint(std::max(double(Steps) / Duration, 1.0))), INT_MAX);
    int64_t numSteps = Steps / stepSize;
    int64_t step = 0;
    auto terminating = [] { return QCoreApplication::closingDown(); };
    while (numSteps > 0 && remaining > 0 && !terminating()) {
        const int64_t start = FHost->NowMs();
        const int64_t next = start + remaining / numSteps;
        bool more = false;
        if (!plat::runOut(self, [&] { more = Callback(int(step), int(std::min<int64_t>(stepSize, INT_MAX))); }))
            return;
        if (!more) break;
        // The wait processes no events: the screen shows only what the steps moved.
        int64_t now = FHost->NowMs();
        while (now < next) now = FHost->NowMs();
        const int64_t elapsed = now - start;
        if (elapsed > remaining) {
            remaining = 0;
            numSteps = 0;
        } else {
            remaining -= elapsed;
            --numSteps;
        }
        while (numSteps > 0 && remaining / numSteps < 1) {
            ++stepSize;
            numSteps = remaining / stepSize;
        }
        step = std::min<int64_t>(int64_t(Steps) - numSteps, INT_MAX);
    }
    if (!terminating()) (void)plat::runOut(self, [&] { Callback(0, 0); });
}


void TBaseLazyTree::MoveBand(const QRect& Band, int Dy, bool PaintStrip) {
    if (Band.isEmpty() || Dy == 0) return;
    viewport()->scroll(0, Dy, Band);
    // The strip the move uncovered takes the background on the first step; the final paint after
    // the toggle draws the rows.
    const QRect strip = Dy < 0 ? QRect(Band.left(), Band.bottom() + 1 + Dy - 1, Band.width(), -Dy + 1)
                               : QRect(Band.left(), Band.top(), Band.width(), Dy + 1);
    if (PaintStrip) {
        FStripToFill = strip;
        // paints at once: the strip takes only the background, no handler runs
        viewport()->repaint(strip);
        FStripToFill = QRect();
    }
    // The moved pixels reach the screen with this step: only the window's own flush request is
    // delivered, no input and nothing else is processed during the run.
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
}

void TBaseLazyTree::PaintToggleStrip(plat::TCanvas& Canvas, const QRect& Strip) {
    TRect r = TRect::fromQRect(Strip);
    if (!FHeader->UseColumns()) {
        Canvas.Brush().SetColor(FColors.BackGroundColor());
        Canvas.FillRect(r);
        return;
    }
    // Column by column, in the colour the rows' cells take.
    const TLazyTreeColumns& columns = FHeader->Columns();
    const int clientW = viewport()->width();
    for (TColumnIndex c = columns.GetFirstVisibleColumn(); c >= 0 && r.Left < clientW;
         c = columns.GetNextVisibleColumn(c)) {
        columns.GetColumnBounds(c, r.Left, r.Right);
        const TLazyTreeColumn& column = columns[c];
        const bool parentColor = column.Options().Contains(TLTColumnOption::coParentColor);
        Canvas.Brush().SetColor(parentColor ? FColors.BackGroundColor() : column.Color());
        Canvas.FillRect(r);
    }
}

void TBaseLazyTree::AnimateToggle(PLazyNode Node, int64_t HeightDelta, bool Expanding) {
    // A hint would stay over rows that move away; what is still to be painted is painted before the
    // pixels on the screen move.
    // The paint, the row's place and its height may measure rows through the program's handler,
    // which may free the tree (the node itself is held by the toggle): nothing moves then.
    const plat::TWatch self(this);
    if (FStates.Contains(tsHint)) CancelHint();
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
    if (!self.alive()) return;
    const TRect row = GetDisplayRect(Node, NoColumn, false);
    if (!self.alive()) return;
    if (row.IsEmpty()) return;
    const int ch = viewport()->height();
    const int64_t rangeY = FRangeY, offsetY = FOffsetY;
    uint32_t measured;
    if (!MeasureNodeHeight(Node, measured)) return;
    const int nodeTop = row.Top, nodeBottom = row.Bottom, nodeHeight = int(measured);
    const int left = row.Left, right = row.Right;
    const auto animation = TreeOptions().AnimationOptions();
    const bool advanced = animation.Contains(TLTAnimationOption::toAdvancedAnimatedToggle);
    const bool above = TreeOptions().PaintOptions().Contains(TLTPaintOption::toChildrenAbove);
    const bool autoScroll = TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoScrollOnExpand);
    enum Dir { bdUp, bdDown, bdNone };
    QRect band1(QPoint(left, nodeTop), QPoint(right - 1, nodeBottom - 1)), band2;
    Dir dir1 = bdNone, dir2 = bdNone;
    int64_t distance1 = 0, distance2 = 0;
    auto rect = [&](int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); };
    if (!Expanding) {
        const int64_t children = TotalHeightOf(Node) - nodeHeight;
        if (!above) {
            if (ch > rangeY + offsetY - children && ch < rangeY && offsetY != 0 && advanced) {
                // The rows above the node slide down; the band covers them and the node's row,
                // plus the children's height, capped at the client height.
                dir1 = bdDown;
                band1 = rect(left, 0, right, int(std::min<int64_t>(nodeBottom + children, ch)));
                distance1 = std::min<int64_t>(ch - rangeY - offsetY + children, -offsetY);
            } else {
                dir1 = bdUp;
                band1 = rect(left, nodeTop + nodeHeight, right, ch);
                distance1 = std::min<int64_t>(ch - (nodeTop + nodeHeight) + 1, children);
            }
        } else if (ch > nodeTop) {
            if (children + offsetY > 0 && advanced) {
                dir1 = bdUp;
                band1 = rect(left, int(std::max<int64_t>(nodeTop - children, 0)), right, ch);
                distance1 = offsetY + children;
            } else {
                dir1 = bdDown;
                band1 = rect(left, 0, right, nodeTop);
                distance1 = std::min<int64_t>(children, nodeTop + 1);
            }
        }
        if (!(ch > band1.top())) return;
    } else {
        const int64_t e = HeightDelta;
        const bool fits = nodeHeight + e <= ch;
        band1.setBottom(ch - 1);
        if (!above) {
            if ((fits && ch >= nodeBottom + e) || !autoScroll || !advanced || nodeTop < 1) {
                dir1 = bdDown;
                band1 = rect(left, nodeTop + nodeHeight, right, ch);
                distance1 = std::min<int64_t>(ch - nodeTop - nodeHeight, e);
            } else {
                dir1 = bdUp;
                band1 = rect(left, 0, right, nodeTop + nodeHeight + 1);
                dir2 = bdDown;
                band2 = rect(left, nodeTop + nodeHeight + 1, right, ch);
                distance1 = std::min<int64_t>(e + band2.top() - ch, nodeTop + 1);
                distance2 = ch - band2.top();
            }
        } else if (!advanced || ((fits && rangeY >= ch) && ((ch >= nodeBottom && nodeTop - e >= 0) || !autoScroll))) {
            dir1 = bdUp;
            band1 = rect(left, 0, right, nodeTop);
            distance1 = std::min<int64_t>(e, nodeTop);
        } else {
            dir1 = bdDown;
            band1 = rect(left, nodeTop, right, ch);
            dir2 = bdUp;
            band2 = rect(left, 0, right, nodeTop);
            if (autoScroll) {
                if (fits && ch >= nodeBottom && ch < rangeY + e) {
                    distance1 = e < nodeTop ? ch - rangeY : std::abs(nodeTop - e);
                } else if (ch < rangeY + e) {
                    distance1 = ch - nodeTop - nodeHeight;
                } else {
                    dir2 = bdNone;
                    distance1 = e;
                }
                if (dir2 != bdNone) {
                    if (distance1 < 1) {
                        dir1 = bdNone;
                        distance2 = std::min<int64_t>(e, ch);
                    } else {
                        distance2 = std::min<int64_t>(nodeTop, e - distance1);
                    }
                }
            } else {
                const int64_t excess = rangeY + e - ch;
                distance1 = e - offsetY - std::max<int64_t>(excess, 0);
                if (excess > 0)
                    distance2 = std::min<int64_t>(excess, nodeTop);
                else
                    dir2 = bdNone;
            }
        }
        if (!(ch >= band1.top())) return;
    }
    if (dir1 != bdNone && dir2 != bdNone && distance1 < distance2) {
        std::swap(band1, band2);
        std::swap(dir1, dir2);
        std::swap(distance1, distance2);
    }
    double ratio = 0, carry = 0;
    if (dir1 != bdNone && dir2 != bdNone) {
        // Two bands with nothing to move, or a counting band that does not move, are not animated.
        if (distance1 <= 0) return;
        ratio = double(distance2) / double(distance1);
    }
    const int64_t steps = dir1 == bdNone ? distance2 : distance1;
    if (steps <= 0) return;
    auto move = [&](const QRect& band, Dir dir, int amount, bool first) {
        if (dir == bdNone || amount <= 0) return;
        MoveBand(band, dir == bdUp ? -amount : amount, first);
    };
    // While the pixels move, what the moves uncover stays as they left it: the areas the window asks to
    // have painted meanwhile are painted once the toggle is done, with the rows in their new places.
    // A step of the animation may free the tree: nothing is asked of it then.
    struct PutOffPaints {
        TBaseLazyTree* tree;
        plat::TWatch stands;
        explicit PutOffPaints(TBaseLazyTree* t) : tree(t), stands(t) { tree->FTogglePixelsMoving = true; }
        ~PutOffPaints() {
            if (!stands.alive()) return;
            tree->FTogglePixelsMoving = false;
            tree->FAheadPicture->Update(tree->FPaintsPutOff);
            tree->FPaintsPutOff = QRegion();
        }
    } putOff(this);
    Animate(uint32_t(steps), FAnimationDuration, [&](int step, int stepSize) {
        if (stepSize <= 0) return true;
        int step2 = 0;
        if (dir1 != bdNone) {
            move(band1, dir1, stepSize, step == 0);
            if (dir2 != bdNone && ratio > 0) {
                step2 = int(std::nearbyint((stepSize + carry) * ratio));
                carry = stepSize * ratio + carry - step2;
            }
        } else {
            step2 = stepSize;
        }
        if (dir2 != bdNone) move(band2, dir2, step2, step == 0);
        return true;
    });
}
