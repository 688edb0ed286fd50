// The tree's columns: widths and their limits, positions, the fixed area and the lookups by x.
#include <algorithm>
#include <cmath>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesHeader.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using enum THeaderState;

// ---- TLazyTreeColumn ----

TLazyTreeColumn::TLazyTreeColumn(TLazyTreeColumns* Owner) : FOwner(Owner) {}

TBaseLazyTree* TLazyTreeColumn::Tree() const { return FOwner->Tree(); }
TLTHeader* TLazyTreeColumn::Header() const { return FOwner->Header(); }

int TLazyTreeColumn::Index() const {
    for (int i = 0; i < FOwner->Count(); ++i)
        if (FOwner->FItems[size_t(i)].get() == this) return i;
    return NoColumn;
}

void TLazyTreeColumn::Changed() { FOwner->Update(this); }

void TLazyTreeColumn::RepaintTree() {
    if (TBaseLazyTree* tree = Tree(); tree && tree->UpdateCount() == 0) tree->InvalidateViewport();
}

void TLazyTreeColumn::SetText(const QString& Value) {
    if (FText == Value) return;
    FText = Value;
    FCaptionText.clear();  // the wrapped caption belongs to the old text
    Changed();
}

void TLazyTreeColumn::SetWidth(int Value) {
    TLTHeader* header = Header();
    if (header->FStates.Contains(hsScaling)) return;
    if (FOptions.Contains(coVisible) && FOptions.Contains(coFixed)) {
        // The fixed columns together stay within their own limits and the client percentages.
        int maxSum = 0, minSum = 0;
        for (const auto& c : FOwner->FItems)
            if (c->FOptions.Contains(coVisible) && c->FOptions.Contains(coFixed)) {
                maxSum += c->FMaxWidth;
                minSum += c->FMinWidth;
            }
        const int W = FOwner->ClientWidth();
        const int F = FOwner->GetVisibleFixedWidth();
        const auto& k = header->FFixedAreaConstraints;
        auto P = [W](int x) { return W * x / 100; };
        int upper = k.MinWidthPercent() > 0 ? std::max(maxSum, P(k.MinWidthPercent())) : maxSum;
        upper = std::min(upper + FWidth - F, FMaxWidth);
        int lower = k.MaxWidthPercent() > 0 ? std::min(minSum, P(k.MaxWidthPercent())) : minSum;
        lower = std::max(lower + FWidth - F, FMinWidth);
        Value = std::min(std::max(Value, lower), upper);
        if (k.MinWidthPercent() > 0) Value = std::max(Value, P(k.MinWidthPercent()) + FWidth - F);
        if (k.MaxWidthPercent() > 0) Value = std::min(Value, P(k.MaxWidthPercent()) + FWidth - F);
    } else {
        Value = std::min(std::max(Value, FMinWidth), FMaxWidth);
    }
    if (Value == FWidth) return;
    const bool autoSized = header->FOptions.Contains(hoAutoResize) && Index() == FOwner->AutoSizeColumn();
    // The auto-size column takes only what FitAutoSizeColumn gives it.
    if (autoSized) return;
    FLastWidth = FWidth;
    if (!header->FStates.Contains(hsResizing)) FBonusPixel = false;
    FWidth = Value;
    {
        // The scroll range follows the widths: a scroll bar shown or hidden resizes the client area,
        // and that resize's handlers may free the tree and these columns.
        const plat::TWatch self(FOwner);
        FOwner->UpdatePositions();
        if (!self.alive()) return;
    }
    if (!header->FStates.Contains(hsLoading) && !FOwner->Updating()) {
        if (header->FOptions.Contains(hoAutoResize) && !FOwner->FitAutoSizeColumn()) return;
        header->DoColumnResize(Index());
    }
}

void TLazyTreeColumn::SetMinWidth(int Value) {
    FMinWidth = std::clamp(Value, 0, std::min(FMaxWidth, kMaxColumnWidth));
    SetWidth(FWidth);
}

void TLazyTreeColumn::SetMaxWidth(int Value) {
    FMaxWidth = std::clamp(Value, FMinWidth, std::max(FMinWidth, kMaxColumnWidth));
    SetWidth(FWidth);
}

void TLazyTreeColumn::RestoreLastWidth() { FOwner->AnimatedResize(Index(), FLastWidth); }

void TLazyTreeColumn::SetPosition(TColumnPosition Value) {
    if (Header()->FStates.Contains(hsLoading)) {
        FPosition = Value;
        return;
    }
    // Negative positions arrive as large unsigned values and go to the end.
    Value = std::min<TColumnPosition>(Value, TColumnPosition(FOwner->Count() - 1));
    if (Value == FPosition) return;
    FOwner->InitializePositionArray();
    // The edit's and the resize handlers reached below may free the tree and these columns.
    const plat::TWatch self(FOwner);
    if (TBaseLazyTree* tree = Tree(); tree && !plat::runOut(self, [&] { (void)tree->CancelEditNode(); })) return;
    FOwner->MoveInPositionArray(*this, Value);
    Changed();
    if (!self.alive()) return;
    if (!FOwner->Updating()) RepaintTree();
    // The fixed area stays one block at the left: the neighbour decides.
    TColumnIndex neighbour = NoColumn;
    if (FOptions.Contains(coFixed) && FPosition > 0)
        neighbour = FOwner->ColumnFromPosition(FPosition - 1);
    else
        neighbour = FOwner->ColumnFromPosition(FPosition + 1);
    const bool fixed = neighbour >= 0 && (*FOwner)[neighbour].FOptions.Contains(coFixed);
    if (fixed != FOptions.Contains(coFixed)) SetOptions(fixed ? FOptions + coFixed : FOptions - coFixed);
}

void TLazyTreeColumn::SetOptions(TLTColumnOptions Value) {
    if (Value == FOptions) return;
    const TLTColumnOptions added = Value - FOptions, changed = (Value - FOptions) + (FOptions - Value);
    FOptions = Value;
    // The change notices may free the tree and these columns. A column shown or hidden changes the
    // scroll range: the view moving back tells OnScroll, and a scroll bar shown or hidden the resize
    // handlers, which may do the same.
    const plat::TWatch self(FOwner);
    if (added.Contains(coParentBidiMode) && !plat::runOut(self, [&] { ParentBiDiModeChanged(); })) return;
    if (added.Contains(coParentColor) && !plat::runOut(self, [&] { ParentColorChanged(); })) return;
    if (added.Contains(coAutoSpring)) FSpringRest = 0;
    if (changed.Contains(coFixed) && FOptions.Contains(coVisible) &&
        !plat::runOut(self, [&] { Header()->RecalculateHeader(); }))
        return;
    Changed();
    if (!self.alive()) return;
    if (changed.Contains(coVisible) || added.Contains(coParentColor)) {
        if (TBaseLazyTree* tree = Tree(); tree && tree->UpdateCount() == 0) {
            if (changed.Contains(coVisible) && !plat::runOut(self, [&] { tree->UpdateHorizontalScrollBar(false); }))
                return;
            tree->InvalidateViewport();
        }
    }
}

void TLazyTreeColumn::SetMargin(int Value) {
    FMargin = Value < 0 ? 4 : Value;
    Changed();
}
void TLazyTreeColumn::SetSpacing(int Value) {
    FSpacing = Value;
    Changed();
}
void TLazyTreeColumn::SetStyle(TLazyTreeColumnStyle Value) {
    FStyle = Value;
    Changed();
}
void TLazyTreeColumn::SetImageIndex(int Value) {
    FImageIndex = Value;
    Changed();
}
void TLazyTreeColumn::SetLayout(TLTHeaderColumnLayout Value) {
    FLayout = Value;
    Changed();
}
void TLazyTreeColumn::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    ChangedAndRepainted();
}
TAlignment TLazyTreeColumn::CaptionAlignment() const {
    return FOptions.Contains(coUseCaptionAlignment) ? FCaptionAlignment : FAlignment;
}
void TLazyTreeColumn::SetCaptionAlignment(TAlignment Value) {
    FCaptionAlignment = Value;
    FOptions += coUseCaptionAlignment;
    Changed();
}
void TLazyTreeColumn::SetBiDiMode(TColumnBiDiMode Value) {
    FBiDiMode = Value;
    FOptions -= coParentBidiMode;
    ChangedAndRepainted();
}
void TLazyTreeColumn::SetColor(plat::TColor Value) {
    FColor = Value;
    FOptions -= coParentColor;
    ChangedAndRepainted();
}
void TLazyTreeColumn::ChangedAndRepainted() {
    // The change notices may free the tree and these columns: nothing is left to repaint then.
    const plat::TWatch self(FOwner);
    Changed();
    if (!self.alive()) return;
    RepaintTree();
}
void TLazyTreeColumn::SetCheckBox(bool Value) {
    FCheckBox = Value;
    Changed();
}
void TLazyTreeColumn::SetCheckType(TCheckType Value) {
    FCheckType = Value;
    Changed();
}
void TLazyTreeColumn::SetCheckState(TCheckState Value) {
    FCheckState = Value;
    Changed();
}

void TLazyTreeColumn::ParentBiDiModeChanged() {
    if (!FOptions.Contains(coParentBidiMode)) return;
    if (TBaseLazyTree* tree = Tree()) {
        FBiDiMode = tree->UseRightToLeftReading() ? TColumnBiDiMode::bdRightToLeft : TColumnBiDiMode::bdLeftToRight;
        Changed();
    }
}

void TLazyTreeColumn::ParentColorChanged() {
    if (!FOptions.Contains(coParentColor)) return;
    if (TBaseLazyTree* tree = Tree()) {
        FColor = tree->Color();
        Changed();
    }
}

int TLazyTreeColumn::Left() const {
    if (FOptions.Contains(coVisible) && FOptions.Contains(coFixed)) return FLeft;
    const TBaseLazyTree* tree = Tree();
    // The horizontal bar's position scrolls the columns in either reading direction.
    return tree ? FLeft - int(tree->EffectiveOffsetX()) : FLeft;
}

plat::TRect TLazyTreeColumn::GetRect() const {
    const int top = -Header()->Height();
    return plat::Rect(FLeft, top, FLeft + FWidth, 0);
}

QString TLazyTreeColumn::GetDisplayName() const {
    for (QChar c : FText)
        if (c.unicode() > 255) return QStringLiteral("Column %1").arg(Index());
    return FText;
}

void TLazyTreeColumn::Assign(const TLazyTreeColumn& Source) {
    const TLTColumnOptions own = FOptions;
    FOptions = {};  // the setters below must not act on the old options
    // Each setter tells of its change, and the notices may free the tree and these columns: the
    // copy ends there.
    const plat::TWatch self(FOwner);
    const auto set = [&](auto&& Step) { return plat::runOut(self, Step); };
    if (!set([&] { SetBiDiMode(Source.FBiDiMode); }) || !set([&] { SetImageIndex(Source.FImageIndex); }) ||
        !set([&] { SetLayout(Source.FLayout); }) || !set([&] { SetMargin(Source.FMargin); }))
        return;
    // Both limits are the source's before the width is set. Written one after the other, each is
    // clamped by the other's old value: a narrow source's maximum would stop at a wide column's minimum.
    FMinWidth = 0;
    if (!set([&] { SetMaxWidth(Source.FMaxWidth); }) || !set([&] { SetMinWidth(Source.FMinWidth); }) ||
        !set([&] { SetPosition(Source.FPosition); }) || !set([&] { SetSpacing(Source.FSpacing); }) ||
        !set([&] { SetStyle(Source.FStyle); }) || !set([&] { SetText(Source.FText); }))
        return;
    SetHint(Source.FHint);
    if (!set([&] { SetWidth(Source.FWidth); }) || !set([&] { SetAlignment(Source.FAlignment); })) return;
    FCaptionAlignment = Source.FCaptionAlignment;
    if (!set([&] { SetColor(Source.FColor); })) return;
    FTag = Source.FTag;
    FOptions = own;
    if (!set([&] { SetOptions(Source.FOptions); })) return;
    Changed();
}

bool TLazyTreeColumn::Equals(const TLazyTreeColumn& o) const {
    return FBiDiMode == o.FBiDiMode && FImageIndex == o.FImageIndex && FLayout == o.FLayout &&
           FMargin == o.FMargin && FMaxWidth == o.FMaxWidth && FMinWidth == o.FMinWidth &&
           FPosition == o.FPosition && FSpacing == o.FSpacing && FStyle == o.FStyle && FText == o.FText &&
           FHint == o.FHint && FWidth == o.FWidth && FAlignment == o.FAlignment &&
           FCaptionAlignment == o.FCaptionAlignment && FColor == o.FColor && FTag == o.FTag &&
           FOptions == o.FOptions;
}

// ---- TLazyTreeColumns ----

TLazyTreeColumns::TLazyTreeColumns(TLTHeader* Header) : FHeader(Header) {}
TLazyTreeColumns::~TLazyTreeColumns() {
    FClearing = true;
    FItems.clear();
}

TBaseLazyTree* TLazyTreeColumns::Tree() const { return FHeader->Treeview(); }

int TLazyTreeColumns::ClientWidth() const {
    const TBaseLazyTree* tree = Tree();
    return tree ? tree->viewport()->width() : 0;
}

int TLazyTreeColumns::RTLOffset() const {
    // Columns narrower than the client lie against its right edge in right-to-left layout.
    const TBaseLazyTree* tree = Tree();
    if (!tree || !tree->UseRightToLeftReading()) return 0;
    return std::max(0, ClientWidth() - int(tree->RangeX()));
}

TColumnIndex TLazyTreeColumns::AutoSizeColumn() const {
    return IsValidColumn(FHeader->FAutoSizeIndex) ? FHeader->FAutoSizeIndex : Count() - 1;
}

TLazyTreeColumn* TLazyTreeColumns::Add() {
    auto column = std::make_unique<TLazyTreeColumn>(this);
    TLazyTreeColumn* c = column.get();
    FItems.push_back(std::move(column));
    ++FUpdateCount;  // the new column is not whole yet: no positions, no fitting
    c->FWidth = c->FLastWidth = FDefaultWidth;
    InitializePositionArray();
    c->FPosition = TColumnPosition(Count() - 1);
    --FUpdateCount;
    // The change notices and the resize a scroll bar's change makes may free the tree and these
    // columns: no column is handed back then.
    const plat::TWatch self(this);
    if (!plat::runOut(self, [&] { c->ParentBiDiModeChanged(); }) ||
        !plat::runOut(self, [&] { c->ParentColorChanged(); }) || !plat::runOut(self, [&] { Update(nullptr); }))
        return nullptr;
    return c;
}

void TLazyTreeColumns::CheckDeletionAllowed() const {
    lazytree::Assert(FDeletionLock == 0,
                     "Deleting columns while a column is resized, fitted or painted leads to invalid pointers.");
}

void TLazyTreeColumns::Delete(TColumnIndex Index) {
    if (!IsValidColumn(Index)) return;
    CheckDeletionAllowed();
    if (TBaseLazyTree* tree = Tree()) {
        // The edit's handlers may free the tree and these columns, or delete columns themselves: the
        // index is then no longer the column asked for, and nothing is deleted.
        const plat::TWatch self(this);
        const TColumnIndex count = Count();
        if (!plat::runOut(self, [&] { (void)tree->CancelEditNode(); }) || Count() != count) return;
        if (tree->FocusedColumn() == Index) tree->FFocusedColumn = NoColumn;
        else if (tree->FocusedColumn() > Index) --tree->FFocusedColumn;
    }
    AdjustPositionArray(Index, NoColumn);
    auto fix = [Index](TColumnIndex& i) {
        if (i == Index) i = NoColumn;
        else if (i > Index) --i;
    };
    fix(FHoverIndex);
    fix(FDownIndex);
    fix(FTrackIndex);
    fix(FClickIndex);
    // A column drag under way follows the indices; one whose own column went ends without a move.
    fix(FDragIndex);
    fix(FDropTarget);
    fix(FHeader->FAutoSizeIndex);
    fix(FHeader->FSortColumn);
    if (FHeader->FMainColumn == Index) {
        // The first other column takes over the tree structure.
        FHeader->FMainColumn = Count() > 1 ? 0 : NoColumn;
    } else if (FHeader->FMainColumn > Index) {
        --FHeader->FMainColumn;
    }
    FItems.erase(FItems.begin() + Index);
    Update(nullptr);
}

void TLazyTreeColumns::Clear() {
    CheckDeletionAllowed();
    FClearing = true;
    // The edit's handlers may free the tree and these columns.
    const plat::TWatch self(this);
    if (TBaseLazyTree* tree = Tree(); tree && !plat::runOut(self, [&] { (void)tree->CancelEditNode(); })) return;
    FHoverIndex = FDownIndex = FTrackIndex = FClickIndex = FDragIndex = FDropTarget = NoColumn;
    FCheckBoxHit = false;
    if (!FHeader->FStates.Contains(hsLoading)) {
        FHeader->FAutoSizeIndex = NoColumn;
        FHeader->FMainColumn = NoColumn;
        FHeader->FSortColumn = NoColumn;
    }
    if (TBaseLazyTree* tree = Tree()) tree->FFocusedColumn = NoColumn;
    FItems.clear();
    FPositionToIndex.clear();
    FClearing = false;
    Update(nullptr);
}

void TLazyTreeColumns::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) Update(nullptr);
}

void TLazyTreeColumns::Assign(const TLazyTreeColumns& Source) {
    CheckDeletionAllowed();
    BeginUpdate();
    // Every column is new: what pointed at an old one (a hover, a press, a drag) points at none, and
    // the tree's focus stays on its column index only while that column exists.
    FHoverIndex = FDownIndex = FTrackIndex = FClickIndex = FDragIndex = FDropTarget = NoColumn;
    FCheckBoxHit = false;
    const auto count = TColumnIndex(Source.FItems.size());
    if (TBaseLazyTree* tree = Tree(); tree && tree->FFocusedColumn >= count) tree->FFocusedColumn = NoColumn;
    FItems.clear();
    for (size_t i = 0; i < Source.FItems.size(); ++i) FItems.push_back(std::make_unique<TLazyTreeColumn>(this));
    InitializePositionArray();
    for (size_t i = 0; i < Source.FItems.size(); ++i) {
        TLazyTreeColumn& c = *FItems[i];
        const TLazyTreeColumn& s = *Source.FItems[i];
        c.FText = s.FText;
        c.FHint = s.FHint;
        c.FWidth = s.FWidth;
        c.FLastWidth = s.FLastWidth;
        c.FMinWidth = s.FMinWidth;
        c.FMaxWidth = s.FMaxWidth;
        c.FStyle = s.FStyle;
        c.FImageIndex = s.FImageIndex;
        c.FBiDiMode = s.FBiDiMode;
        c.FLayout = s.FLayout;
        c.FMargin = s.FMargin;
        c.FSpacing = s.FSpacing;
        c.FOptions = s.FOptions;
        c.FTag = s.FTag;
        c.FAlignment = s.FAlignment;
        c.FCaptionAlignment = s.FCaptionAlignment;
        c.FColor = s.FColor;
        c.FCheckBox = s.FCheckBox;
        c.FCheckType = s.FCheckType;
        c.FCheckState = s.FCheckState;
        c.FDefaultSortDirection = s.FDefaultSortDirection;
    }
    FPositionToIndex = Source.FPositionToIndex;
    FNeedPositionsFix = false;
    --FUpdateCount;
    // The resize a scroll bar's change makes may free the tree and these columns.
    const plat::TWatch self(this);
    if (!plat::runOut(self, [&] { UpdatePositions(true); })) return;
    Update(nullptr);
}

bool TLazyTreeColumns::Equals(const TLazyTreeColumns& Other) const {
    if (Count() != Other.Count() || FPositionToIndex != Other.FPositionToIndex) return false;
    for (int i = 0; i < Count(); ++i)
        if (!FItems[size_t(i)]->Equals(*Other.FItems[size_t(i)])) return false;
    return true;
}

void TLazyTreeColumns::Update(TLazyTreeColumn* Item) {
    InitializePositionArray();
    if (FHeader->FStates.Contains(hsLoading)) {
        FNeedPositionsFix = true;
    } else {
        // The resize a scroll bar's change makes may free the tree and these columns.
        const plat::TWatch self(this);
        UpdatePositions();
        if (!self.alive()) return;
    }
    if (Count() > 0 && FHeader->FMainColumn < 0) FHeader->FMainColumn = 0;
    if (FHeader->FStates.Contains(hsLoading) || Updating()) return;
    if (FHeader->FOptions.Contains(hoAutoResize) && !FitAutoSizeColumn()) return;
    TBaseLazyTree* tree = Tree();
    if (!tree) return;
    if (Item) {
        FHeader->Invalidate(Item);
    } else {
        // The scroll bar's handlers may free the tree and these columns.
        if (!plat::runOut(plat::TWatch(this), [&] { tree->UpdateHorizontalScrollBar(false); })) return;
        FHeader->Invalidate(nullptr);
        tree->InvalidateViewport();
    }
}

void TLazyTreeColumns::InitializePositionArray() {
    const size_t oldSize = FPositionToIndex.size(), n = FItems.size();
    if (n > oldSize) {
        FPositionToIndex.resize(n);
        for (size_t i = oldSize; i < n; ++i) FPositionToIndex[i] = TColumnIndex(i);
    } else if (n < oldSize) {
        FPositionToIndex.resize(n);
        // Indices that no longer exist close up until the array is a permutation again.
        bool again = true;
        while (again) {
            again = false;
            for (TColumnIndex& e : FPositionToIndex)
                if (e >= TColumnIndex(n)) {
                    --e;
                    again = true;
                }
        }
    }
}

void TLazyTreeColumns::AdjustPositionArray(TColumnIndex OldIndex, TColumnIndex NewIndex) {
    auto& a = FPositionToIndex;
    if (NewIndex < 0) {
        auto it = std::find(a.begin(), a.end(), OldIndex);
        if (it != a.end()) a.erase(it);
        for (TColumnIndex& e : a)
            if (e > OldIndex) --e;
        return;
    }
    for (TColumnIndex& e : a) {
        if (e == OldIndex) e = NewIndex;
        else if (OldIndex < NewIndex && e > OldIndex && e <= NewIndex) --e;
        else if (OldIndex > NewIndex && e >= NewIndex && e < OldIndex) ++e;
    }
}

void TLazyTreeColumns::MoveInPositionArray(TLazyTreeColumn& Column, TColumnPosition NewPosition) {
    const TColumnIndex index = Column.Index();
    auto& a = FPositionToIndex;
    auto it = std::find(a.begin(), a.end(), index);
    if (it == a.end()) return;
    a.erase(it);
    a.insert(a.begin() + NewPosition, index);
    for (size_t p = 0; p < a.size(); ++p) FItems[size_t(a[p])]->FPosition = TColumnPosition(p);
}

void TLazyTreeColumns::RebuildPositionArray() {
    FPositionToIndex.assign(FItems.size(), 0);
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TColumnPosition p = std::min<TColumnPosition>(FItems[i]->FPosition, TColumnPosition(FItems.size() - 1));
        FPositionToIndex[p] = TColumnIndex(i);
    }
    FNeedPositionsFix = false;
    UpdatePositions(true);
}

void TLazyTreeColumns::ResetPositionOrder(bool RightToLeft) {
    const int n = Count();
    FPositionToIndex.resize(size_t(n));
    for (int i = 0; i < n; ++i) FPositionToIndex[size_t(i)] = RightToLeft ? n - 1 - i : i;
    UpdatePositions(true);
}

void TLazyTreeColumns::UpdatePositions(bool Force) {
    TBaseLazyTree* tree = Tree();
    if ((tree && tree->Destroying()) || FNeedPositionsFix || (Updating() && !Force)) return;
    int left = 0;
    for (size_t p = 0; p < FPositionToIndex.size(); ++p) {
        TLazyTreeColumn& c = *FItems[size_t(FPositionToIndex[p])];
        c.FPosition = TColumnPosition(p);
        c.FLeft = left;
        if (c.FOptions.Contains(coVisible)) left += c.FWidth;
    }
    // The columns moved, or one was hidden: an open editor goes with its cell. The scroll bar's
    // handlers may free the tree and these columns.
    if (!tree || !plat::runOut(plat::TWatch(this), [&] { tree->UpdateHorizontalScrollBar(false); })) return;
    tree->FollowEdit();
}

TColumnIndex TLazyTreeColumns::ColumnFromPosition(QPoint P, bool Relative) const {
    int l = 0, r = 0;
    return GetColumnAndBounds(P, l, r, Relative);
}

TColumnIndex TLazyTreeColumns::ColumnFromPosition(TColumnPosition PositionIndex) const {
    return PositionIndex < FPositionToIndex.size() ? FPositionToIndex[PositionIndex] : NoColumn;
}

TColumnIndex TLazyTreeColumns::GetColumnAndBounds(QPoint P, int& L, int& R, bool Relative) const {
    const TBaseLazyTree* tree = Tree();
    const int treeHeight = tree ? tree->viewport()->height() : 0;
    if (P.x() < 0 || P.y() < 0 || P.y() > treeHeight) return InvalidColumn;
    int sum = 0;
    if (tree) {
        if (Relative && P.x() >= GetVisibleFixedWidth()) sum -= int(tree->EffectiveOffsetX());
        if (tree->UseRightToLeftReading()) sum += RTLOffset();
    }
    for (TColumnIndex index : FPositionToIndex) {
        const TLazyTreeColumn& c = *FItems[size_t(index)];
        if (!c.FOptions.Contains(coVisible)) continue;
        L = sum;
        // Right to left, the strip left of columns narrower than the client is in none of them.
        if (P.x() < L) return InvalidColumn;
        sum += c.FWidth;
        R = sum;
        if (P.x() < sum) return index;
    }
    return InvalidColumn;
}

void TLazyTreeColumns::GetColumnBounds(TColumnIndex Column, int& L, int& R) const {
    if (Column < 0 || !IsValidColumn(Column)) {
        L = 0;
        R = ClientWidth();
        return;
    }
    const TLazyTreeColumn& c = *FItems[size_t(Column)];
    L = c.Left();
    R = L + c.FWidth;
    // Columns narrower than the client lie against its right edge in right-to-left layout.
    L += RTLOffset();
    R += RTLOffset();
}

TColumnIndex TLazyTreeColumns::WalkVisible(int Start, int Step, bool ConsiderAllowFocus) const {
    for (int p = Start; p >= 0 && p < int(FPositionToIndex.size()); p += Step) {
        const TLazyTreeColumn& c = *FItems[size_t(FPositionToIndex[size_t(p)])];
        if (c.FOptions.Contains(coVisible) && (!ConsiderAllowFocus || c.FOptions.Contains(coAllowFocus)))
            return FPositionToIndex[size_t(p)];
    }
    return InvalidColumn;
}

TColumnIndex TLazyTreeColumns::GetFirstVisibleColumn(bool ConsiderAllowFocus) const {
    return WalkVisible(0, 1, ConsiderAllowFocus);
}
TColumnIndex TLazyTreeColumns::GetLastVisibleColumn(bool ConsiderAllowFocus) const {
    return WalkVisible(Count() - 1, -1, ConsiderAllowFocus);
}
TColumnIndex TLazyTreeColumns::GetNextVisibleColumn(TColumnIndex Column, bool ConsiderAllowFocus) const {
    if (!IsValidColumn(Column)) return InvalidColumn;
    return WalkVisible(int(FItems[size_t(Column)]->FPosition) + 1, 1, ConsiderAllowFocus);
}
TColumnIndex TLazyTreeColumns::GetPreviousVisibleColumn(TColumnIndex Column, bool ConsiderAllowFocus) const {
    if (!IsValidColumn(Column)) return InvalidColumn;
    return WalkVisible(int(FItems[size_t(Column)]->FPosition) - 1, -1, ConsiderAllowFocus);
}
TColumnIndex TLazyTreeColumns::GetFirstColumn() const {
    return FPositionToIndex.empty() ? InvalidColumn : FPositionToIndex.front();
}
TColumnIndex TLazyTreeColumns::GetNextColumn(TColumnIndex Column) const {
    if (!IsValidColumn(Column)) return InvalidColumn;
    const size_t p = FItems[size_t(Column)]->FPosition + 1;
    return p < FPositionToIndex.size() ? FPositionToIndex[p] : InvalidColumn;
}
TColumnIndex TLazyTreeColumns::GetPreviousColumn(TColumnIndex Column) const {
    if (!IsValidColumn(Column) || FItems[size_t(Column)]->FPosition == 0) return InvalidColumn;
    return FPositionToIndex[FItems[size_t(Column)]->FPosition - 1];
}

TColumnsArray TLazyTreeColumns::GetVisibleColumns() const {
    TColumnsArray result;
    for (TColumnIndex index : FPositionToIndex)
        if (FItems[size_t(index)]->FOptions.Contains(coVisible)) result.push_back(FItems[size_t(index)].get());
    return result;
}

int TLazyTreeColumns::GetVisibleFixedWidth() const {
    int sum = 0;
    for (const auto& c : FItems)
        if (c->FOptions.Contains(coVisible) && c->FOptions.Contains(coFixed)) sum += c->FWidth;
    return sum;
}

int TLazyTreeColumns::GetScrollWidth() const {
    int n = 0;
    int64_t sum = 0;
    for (const auto& c : FItems)
        if (c->FOptions.Contains(coVisible) && !c->FOptions.Contains(coFixed)) {
            ++n;
            sum += c->FWidth;
        }
    if (n == 0) {
        const TBaseLazyTree* tree = Tree();
        return tree ? int(tree->Indent()) : 0;
    }
    // Halves go to the even neighbour, as the default rounding of the floating-point unit does.
    return int(std::nearbyint(double(sum) / n));
}

int TLazyTreeColumns::TotalWidth() const {
    for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it) {
        const TLazyTreeColumn& c = *FItems[size_t(*it)];
        if (c.FOptions.Contains(coVisible)) return c.FLeft + c.FWidth;
    }
    return 0;
}

bool TLazyTreeColumns::FitAutoSizeColumn(bool Force) {
    if (Count() == 0) return true;
    const TColumnIndex index = AutoSizeColumn();
    TLazyTreeColumn& c = *FItems[size_t(index)];
    int available = ClientWidth();
    for (int i = 0; i < Count(); ++i)
        if (i != index && FItems[size_t(i)]->FOptions.Contains(coVisible)) available -= FItems[size_t(i)]->FWidth;
    int width = std::min(available, c.FMaxWidth);
    if (width < c.FMinWidth) width = c.FMinWidth;
    if (!Force && width == c.FWidth) return true;
    c.FWidth = width;
    // The resize handler (also one a scroll bar's change reaches) may close the tree's window: the
    // header and these columns go with it.
    const plat::TWatch self(this);
    UpdatePositions();
    if (!self.alive()) return false;
    return plat::runOut(self, [&] { FHeader->DoColumnResize(index); });
}

void TLazyTreeColumns::AnimatedResize(TColumnIndex Column, int NewWidth) {
    if (!IsValidColumn(Column)) return;
    TLazyTreeColumn& c = *FItems[size_t(Column)];
    NewWidth = std::clamp(NewWidth, c.FMinWidth, std::max(c.FMinWidth, c.FMaxWidth));
    if (NewWidth == c.FWidth) return;
    c.SetWidth(NewWidth);
}
