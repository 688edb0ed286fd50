// Hit testing: which node, column and part of the row lie under a point.
#include "treeview/LazyTrees.h"

using enum THitPosition;
using enum TLazyNodeState;
using plat::TRect;

bool TBaseLazyTree::HasImage(PLazyNode Node, TLTImageKind Kind, TColumnIndex Column) {
    // The image handler may free the tree: it then has no image.
    const plat::TWatch self(this);
    if (!InitIfNeeded(Node)) return false;
    bool ghosted = false;
    int index = -1;
    DoGetImageIndex(Node, Kind, Column, ghosted, index);
    if (!self.alive()) return false;
    return index >= 0;
}

bool TBaseLazyTree::GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo& HitInfo) {
    HitInfo = THitInfo{};
    const int64_t clientW = viewport()->width(), clientH = viewport()->height();
    int64_t x = X, y = Y;
    if (x < 0)
        HitInfo.HitPositions += hiToLeft;
    else if (x > std::max(clientW, FRangeX))
        HitInfo.HitPositions += hiToRight;
    if (y < 0)
        HitInfo.HitPositions += hiAbove;
    else if (y > std::max(clientH, FRangeY))
        HitInfo.HitPositions += hiBelow;
    if (Relative) {
        // The fixed columns do not scroll.
        if (!FHeader->UseColumns() || x >= FHeader->Columns().GetVisibleFixedWidth()) x += FEffectiveOffsetX;
        y -= FOffsetY;
    }
    HitInfo.HitPoint = QPoint(int(x), int(y));
    if (!HitInfo.HitPositions.Empty()) return true;
    // The handlers reached from here on (the look-up's initialisation and measuring, cell emptiness,
    // images, text width) may free the tree: the hit is then on nothing more, and the caller hears it.
    const plat::TWatch self(this);
    // The row is looked up at the 64-bit position: a tree can be taller than an int.
    int64_t nodeTop = 0;
    HitInfo.HitNode = GetNodeAtPosition(y, nodeTop);
    if (!self.alive()) {
        HitInfo.HitNode = nullptr;
        return false;
    }
    if (!HitInfo.HitNode) {
        HitInfo.HitPositions += hiNowhere;
        return true;
    }
    PLazyNode node = HitInfo.HitNode;
    // The handlers asked below (cell emptiness, images, text width) may not delete the node that the
    // hit test goes on reading and hands to its caller.
    TUpdateCountGuard lock(FDeletionLock, this);
    if (!InitIfNeeded(node)) return false;
    // Without header columns the row is one cell, column -1.
    HitInfo.HitColumn = NoColumn;
    int64_t cellWidth = std::max(clientW, FRangeX);
    TAlignment alignment = FAlignment;
    bool rightToLeft = UseRightToLeftReading();
    if (FHeader->UseColumns()) {
        TLazyTreeColumns& columns = FHeader->Columns();
        int left = 0, right = 0;
        // x is in tree coordinates already: the column lookup must not scroll it again.
        const TColumnIndex hit = columns.GetColumnAndBounds(QPoint(int(x), 0), left, right, false);
        HitInfo.HitColumn = hit;
        if (hit < 0) {
            HitInfo.HitPositions += hiNowhere;
            return true;
        }
        if (TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoSpanColumns)) {
            // An empty cell belongs to the text spilling over from the left.
            while (HitInfo.HitColumn >= 0) {
                const bool empty = DoGetCellIsEmpty(node, HitInfo.HitColumn);
                if (!self.alive()) return false;
                if (!empty) break;
                // A row whose cells are empty up to the first column has no text to go to: it is
                // hit in that column (its check box, button and row stay reachable).
                const TColumnIndex previous = columns.GetPreviousVisibleColumn(HitInfo.HitColumn);
                if (previous < 0) break;
                HitInfo.HitColumn = previous;
                left -= columns[previous].Width();
            }
            for (TColumnIndex next = columns.GetNextVisibleColumn(hit); next >= 0;
                 next = columns.GetNextVisibleColumn(next)) {
                const bool empty = DoGetCellIsEmpty(node, next);
                if (!self.alive()) return false;
                if (!empty) break;
                right += columns[next].Width();
            }
        }
        x -= left;
        cellWidth = right - left;
        const TLazyTreeColumn& c = columns[HitInfo.HitColumn];
        alignment = c.Alignment();
        rightToLeft = c.UseRightToLeftReading();
    }
    HitInfo.HitPositions = {hiOnItem};
    if (TreeOptions().MiscOptions().Contains(TLTMiscOption::toNodeHeightResize)) {
        uint32_t height = 0;
        if (!MeasureNodeHeight(node, height)) return false;
        const int64_t top = nodeTop, bottom = nodeTop + int64_t(height);
        if (y <= top + 1)
            HitInfo.HitPositions += hiUpperSplitter;
        else if (y >= bottom - 3)
            HitInfo.HitPositions += hiLowerSplitter;
    }
    return rightToLeft ? HitPositionsRightToLeft(HitInfo, int(x), alignment, cellWidth)
                       : HitPositionsLeftToRight(HitInfo, int(x), alignment, cellWidth);
}

namespace {

int64_t MainIndent(TBaseLazyTree& tree, PLazyNode node) {
    const auto paint = tree.TreeOptions().PaintOptions();
    if (paint.Contains(TLTPaintOption::toFixedIndent)) return tree.Indent();
    const int64_t level = tree.GetNodeLevel(node);
    return int64_t(tree.Indent()) * (paint.Contains(TLTPaintOption::toShowRoot) ? level + 1 : level);
}

}  // namespace

bool TBaseLazyTree::HitPositionsLeftToRight(THitInfo& HitInfo, int Offset, TAlignment Alignment, int64_t CellWidth) {
    PLazyNode node = HitInfo.HitNode;
    // The image and text-width handlers may free the tree: the caller then hears it.
    const plat::TWatch self(this);
    const bool isMain = HitInfo.HitColumn == MainColumn();
    const bool reportMode = TreeOptions().MiscOptions().Contains(TLTMiscOption::toReportMode);
    const int64_t indent = isMain ? MainIndent(*this, node) : 0;
    if (isMain && Offset < indent + FMargin) {
        if (TreeOptions().PaintOptions().Contains(TLTPaintOption::toShowButtons) &&
            node->States.Contains(vsHasChildren)) {
            if (Offset >= indent - int64_t(FIndent)) HitInfo.HitPositions += hiOnItemButton;
            if (Offset >= indent - FButtonSize.width()) HitInfo.HitPositions += hiOnItemButtonExact;
        }
        if (!HitInfo.HitPositions.Contains(hiOnItemButton) && !HitInfo.HitPositions.Contains(hiOnItemButtonExact))
            HitInfo.HitPositions += hiOnItemIndent;
        return true;
    }
    if (!isMain && reportMode) return true;
    int64_t x0 = indent + FMargin;
    const bool checks = isMain && TreeOptions().MiscOptions().Contains(TLTMiscOption::toCheckSupport) && FCheckImages &&
                        node->CheckType != TCheckType::ctNone;
    if (checks) x0 += FCheckImages->Width() + 2;
    if (isMain && Offset < x0) {
        HitInfo.HitPositions = {hiOnItem};
        if (node->CheckType != TCheckType::ctNone) HitInfo.HitPositions += hiOnItemCheckbox;
        return true;
    }
    const bool hasState = FStateImages && HasImage(node, TLTImageKind::ikState, HitInfo.HitColumn);
    if (!self.alive()) return false;
    if (hasState) {
        x0 += FStateImages->Width() + 2;
        if (Offset < x0) {
            HitInfo.HitPositions += hiOnStateIcon;
            return true;
        }
    }
    const bool hasNormal = FImages && HasImage(node, TLTImageKind::ikNormal, HitInfo.HitColumn);
    if (!self.alive()) return false;
    if (hasNormal) {
        x0 += FImages->Width() + 2;
        if (Offset < x0) {
            HitInfo.HitPositions += hiOnNormalIcon;
            return true;
        }
    }
    const int64_t w = DoGetNodeWidth(node, HitInfo.HitColumn);
    if (!self.alive()) return false;
    if (CellWidth - x0 < w) {
        HitInfo.HitPositions += hiOnItemLabel;
        return true;
    }
    switch (Alignment) {
        case TAlignment::taLeftJustify:
            HitInfo.HitPositions += Offset < x0 + w ? hiOnItemLabel : hiOnItemRight;
            break;
        case TAlignment::taRightJustify:
            HitInfo.HitPositions += Offset < CellWidth - w ? hiOnItemLeft : hiOnItemLabel;
            break;
        case TAlignment::taCenter: {
            const int64_t m = (x0 + CellWidth - w) / 2;
            HitInfo.HitPositions += Offset < m ? hiOnItemLeft : Offset < m + w ? hiOnItemLabel : hiOnItemRight;
            break;
        }
    }
    return true;
}

bool TBaseLazyTree::HitPositionsRightToLeft(THitInfo& HitInfo, int Offset, TAlignment Alignment, int64_t CellWidth) {
    PLazyNode node = HitInfo.HitNode;
    // The image and text-width handlers may free the tree: the caller then hears it.
    const plat::TWatch self(this);
    const bool isMain = HitInfo.HitColumn == MainColumn();
    const bool reportMode = TreeOptions().MiscOptions().Contains(TLTMiscOption::toReportMode);
    const int64_t indent = isMain ? MainIndent(*this, node) : 0;
    const int64_t right = CellWidth - indent;
    if (Offset >= right) {
        if (TreeOptions().PaintOptions().Contains(TLTPaintOption::toShowButtons) &&
            node->States.Contains(vsHasChildren)) {
            if (Offset <= right + int64_t(FIndent)) HitInfo.HitPositions += hiOnItemButton;
            if (Offset <= right + FButtonSize.width()) HitInfo.HitPositions += hiOnItemButtonExact;
        }
        if (!HitInfo.HitPositions.Contains(hiOnItemButton)) HitInfo.HitPositions += hiOnItemIndent;
        return true;
    }
    if (!isMain && reportMode) return true;
    int64_t x1 = right - FMargin;
    if (isMain && TreeOptions().MiscOptions().Contains(TLTMiscOption::toCheckSupport) && FCheckImages &&
        node->CheckType != TCheckType::ctNone)
        x1 -= FCheckImages->Width() + 2;
    if (isMain && Offset > x1) {
        HitInfo.HitPositions = {hiOnItem};
        if (node->CheckType != TCheckType::ctNone) HitInfo.HitPositions += hiOnItemCheckbox;
        return true;
    }
    const bool hasState = FStateImages && HasImage(node, TLTImageKind::ikState, HitInfo.HitColumn);
    if (!self.alive()) return false;
    if (hasState) {
        x1 -= FStateImages->Width() + 2;
        if (Offset > x1) {
            HitInfo.HitPositions += hiOnStateIcon;
            return true;
        }
    }
    const bool hasNormal = FImages && HasImage(node, TLTImageKind::ikNormal, HitInfo.HitColumn);
    if (!self.alive()) return false;
    if (hasNormal) {
        x1 -= FImages->Width() + 2;
        if (Offset > x1) {
            HitInfo.HitPositions += hiOnNormalIcon;
            return true;
        }
    }
    const int64_t w = DoGetNodeWidth(node, HitInfo.HitColumn);
    if (!self.alive()) return false;
    if (x1 < w) {
        HitInfo.HitPositions += hiOnItemLabel;
        return true;
    }
    // Reading from the right: left and right swap.
    if (Alignment == TAlignment::taLeftJustify)
        Alignment = TAlignment::taRightJustify;
    else if (Alignment == TAlignment::taRightJustify)
        Alignment = TAlignment::taLeftJustify;
    switch (Alignment) {
        case TAlignment::taRightJustify:
            HitInfo.HitPositions += Offset < x1 - w ? hiOnItemLeft : hiOnItemLabel;
            break;
        case TAlignment::taCenter: {
            const int64_t m = (x1 - w) / 2;
            HitInfo.HitPositions += Offset < m ? hiOnItemLeft : Offset < m + w ? hiOnItemLabel : hiOnItemRight;
            break;
        }
        case TAlignment::taLeftJustify:
            HitInfo.HitPositions += Offset > w ? hiOnItemRight : hiOnItemLabel;
            break;
    }
    return true;
}
