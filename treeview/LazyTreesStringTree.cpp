// The string tree: every text is asked from the application when it is needed; the width of the
// main column's text is measured once per node and kept in the node's internal area.
#include <QPainter>
#include "platform/CallOut.h"

#include "treeview/LazyTrees.Utils.h"
#include "treeview/LazyTrees.h"

using enum TLazyNodeState;
using enum TLTInternalPaintOption;
using plat::TRect;

TCustomLazyStringTree::TCustomLazyStringTree(QWidget* parent) : TBaseLazyTree(parent) {
    FOptions = std::make_unique<TStringTreeOptions>(this);
    FInternalDataOffset = AllocateInternalDataArea(sizeof(uint32_t));
    FTextHeight = Canvas().TextHeight(QStringLiteral("Tg"));
    FEllipsisWidth = Canvas().TextWidth(QStringLiteral("..."));
}

uint32_t* TCustomLazyStringTree::WidthCache(PLazyNode Node) const {
    return static_cast<uint32_t*>(InternalData(Node, FInternalDataOffset));
}

// Clears the cached widths of the nodes below Below and of Below itself (nil: every node). Only
// the links are followed: no node is initialised, so no handler runs.
void TCustomLazyStringTree::ClearWidthCaches(PLazyNode Below) {
    const PLazyNode top = Below ? Below : FRoot;
    PLazyNode node = top;
    while (node) {
        if (uint32_t* cache = WidthCache(node)) *cache = 0;
        if (node->FirstChild) {
            node = node->FirstChild;
            continue;
        }
        while (node != top && !node->NextSibling) node = node->Parent;
        node = node == top ? nullptr : node->NextSibling;
    }
}

void TCustomLazyStringTree::SetDefaultText(const QString& Value) {
    if (Value == FDefaultText) return;
    FDefaultText = Value;
    Invalidate();
}

bool TCustomLazyStringTree::DoGetText(TVSTGetCellTextEventArgs& E) {
    if (!E.Node->States.Contains(vsInitialized) && !InitNode(E.Node)) return false;
    if (OnGetCellText) return plat::callOut(this, OnGetCellText, this, E);
    if (OnGetText) {
        if (!plat::callOut(this, OnGetText, this, E.Node, E.Column, TVSTTextType::ttNormal, E.CellText)) return false;
        if (!plat::callOut(this, OnGetText, this, E.Node, E.Column, TVSTTextType::ttStatic, E.StaticText)) return false;
    }
    return true;
}

QString TCustomLazyStringTree::Text(PLazyNode Node, TColumnIndex Column) {
    lazytree::Assert(Node != nullptr, "Node must not be nil.");
    TVSTGetCellTextEventArgs e;
    e.Node = Node;
    e.Column = Column;
    e.CellText = FDefaultText;
    if (!DoGetText(e)) return {};
    return e.CellText;
}

void TCustomLazyStringTree::SetText(PLazyNode Node, TColumnIndex Column, const QString& Value) {
    // The new-text handler may delete the node it stores the text of, or free the tree.
    const plat::TWatch self(this);
    TNodeWatch watch(*this, Node);
    DoNewText(Node, Column, Value);
    if (!self.alive()) return;
    if (Node) InvalidateNode(Node);
}

QString TCustomLazyStringTree::StaticText(PLazyNode Node, TColumnIndex Column) {
    lazytree::Assert(Node != nullptr, "Node must not be nil.");
    TVSTGetCellTextEventArgs e;
    e.Node = Node;
    e.Column = Column;
    if (!DoGetText(e)) return {};
    return e.StaticText;
}

QString TCustomLazyStringTree::ImageText(PLazyNode Node, TLTImageKind Kind, TColumnIndex Column) {
    lazytree::Assert(Node != nullptr, "Node must not be nil.");
    if (!InitIfNeeded(Node)) return {};
    QString result;
    if (!plat::callOut(this, OnGetImageText, this, Node, Kind, Column, result)) return {};
    return result;
}

void TCustomLazyStringTree::DoNewText(PLazyNode Node, TColumnIndex Column, const QString& Text) {
    if (!plat::callOut(this, OnNewText, this, Node, Column, Text)) return;
    if (FUpdateCount == 0) UpdateHorizontalScrollBar(true);
}

void TCustomLazyStringTree::DoPaintText(PLazyNode Node, TCanvas* Canvas, TColumnIndex Column,
                                        TVSTTextType TextType) {
    if (!plat::callOut(this, OnPaintText, this, Canvas, Node, Column, TextType)) return;
}

QString TCustomLazyStringTree::DoShortenString(TCanvas* Canvas, PLazyNode Node, TColumnIndex Column, const QString& S,
                                               int Width, int EllipsisWidth) {
    QString result;
    bool done = false;
    if (!plat::callOut(this, OnShortenString, this, Canvas, Node, Column, S, Width, result, done)) return {};
    if (done) return result;
    lazytree::TCanvasTextMeasure measure(*Canvas);
    return lazytree::EllipsisText(measure, S, Width, EllipsisWidth);
}

void TCustomLazyStringTree::DoDrawText(TLTPaintInfo& PaintInfo, const QString& Text, TRect CellRect,
                                       unsigned DrawFormat) {
    bool defaultDraw = true;
    if (!plat::callOut(this, OnDrawText, this, PaintInfo.Canvas, PaintInfo.Node, PaintInfo.Column, Text, CellRect, defaultDraw)) return;
    if (defaultDraw) PaintInfo.Canvas->DrawText(Text, CellRect, DrawFormat);
}

QSize TCustomLazyStringTree::DoMeasureText(TCanvas* Canvas, PLazyNode Node, TColumnIndex Column, const QString& Text) {
    QSize size = Canvas->TextExtent(Text);
    if (Node->States.Contains(vsMultiline)) {
        unsigned format = plat::DT_CALCRECT | plat::DT_WORDBREAK | plat::DT_NOPREFIX | plat::DT_EDITCONTROL |
                          plat::DT_END_ELLIPSIS;
        format |= FAlignment == TAlignment::taCenter         ? plat::DT_CENTER
                  : FAlignment == TAlignment::taRightJustify ? plat::DT_RIGHT
                                                             : plat::DT_LEFT;
        if (UseRightToLeftReading()) format |= plat::DT_RTLREADING;
        TRect r{0, 0, size.width(), INT_MAX / 2};
        Canvas->DrawText(Text, r, format);
        size.setWidth(r.Width());
    }
    int width = size.width(), height = size.height();
    if (!plat::callOut(this, OnMeasureTextWidth, this, Canvas, Node, Column, Text, width)) return {};
    if (!plat::callOut(this, OnMeasureTextHeight, this, Canvas, Node, Column, Text, height)) return {};
    return {width, height};
}

int TCustomLazyStringTree::MeasureCellText(TCanvas* Canvas, PLazyNode Node, TColumnIndex Column, const QString& Text) {
    int result = 2 * FTextMargin;
    if (Text.isEmpty()) return result;
    lazytree::TakeFont(Canvas->Font(), FFont);
    // The paint-text and measure handlers may free the tree: nothing more is measured.
    const plat::TWatch self(this);
    if (!plat::runOut(self, [&] { DoPaintText(Node, Canvas, Column, TVSTTextType::ttNormal); })) return result;
    const QSize size = DoMeasureText(Canvas, Node, Column, Text);
    if (!self.alive()) return result;
    return result + size.width();
}

int TCustomLazyStringTree::MeasureStaticText(TCanvas* Canvas, PLazyNode Node, const QString& Text,
                                             TColumnIndex Column) {
    if (Text.isEmpty() || FAlignment == TAlignment::taCenter || Node->States.Contains(vsMultiline)) return 0;
    const plat::TWatch self(this);
    if (!plat::runOut(self, [&] { DoPaintText(Node, Canvas, Column, TVSTTextType::ttStatic); })) return 0;
    const QSize size = DoMeasureText(Canvas, Node, Column, Text);
    if (!self.alive()) return 0;
    return FTextMargin + size.width();
}

int TCustomLazyStringTree::DoGetNodeWidth(PLazyNode Node, TColumnIndex Column, TCanvas* Canvas) {
    // A multiline text wraps within its column and takes all of it.
    if (Node && Node != FRoot && Node->States.Contains(vsMultiline) && Column >= 0 && Header().UseColumns() &&
        Header().Columns().IsValidColumn(Column))
        return Header().Columns()[Column].Width();
    if (!Canvas) Canvas = &this->Canvas();
    // The text and paint-text handlers may not delete the node measured and cached after them; they
    // may free the tree itself, which then measures nothing more (width 0).
    TUpdateCountGuard lock(FDeletionLock, this);
    const plat::TWatch self(this);
    auto measure = [&] {
        const QString text = Text(Node, Column);
        if (!self.alive()) return 0;
        return MeasureCellText(Canvas, Node, Column, text);
    };
    if (Column == MainColumn()) {
        uint32_t* cache = WidthCache(Node);
        if (!cache) return 0;
        if (*cache != 0) return int(*cache);
        const int width = measure();
        if (!self.alive()) return 0;
        *cache = uint32_t(width);
        return width;
    }
    return measure();
}

int TCustomLazyStringTree::DoGetNodeExtraWidth(PLazyNode Node, TColumnIndex Column, TCanvas* Canvas) {
    if (!StringTreeOptions().StringOptions().Contains(TLTStringOption::toShowStaticText)) return 0;
    if (!Canvas) Canvas = &this->Canvas();
    // The text handler may free the tree: nothing is measured then (the callers watch the tree).
    const plat::TWatch self(this);
    const QString text = StaticText(Node, Column);
    if (!self.alive()) return 0;
    return MeasureStaticText(Canvas, Node, text, Column);
}

bool TCustomLazyStringTree::DoGetCellIsEmpty(PLazyNode Node, TColumnIndex Column) {
    // The text handler may free the tree: then nothing more is asked (callers watch the tree).
    const plat::TWatch self(this);
    const QString text = Text(Node, Column);
    if (!self.alive()) return false;
    if (!text.isEmpty()) return false;
    return TBaseLazyTree::DoGetCellIsEmpty(Node, Column);
}

void TCustomLazyStringTree::DoPaintNode(TLTPaintInfo& PaintInfo) {
    TVSTGetCellTextEventArgs e;
    e.Node = PaintInfo.Node;
    e.Column = PaintInfo.Column;
    // Every step calls handlers that may free the tree: the painting stops where it went.
    const plat::TWatch self(this);
    if (!DoGetText(e)) return;
    if (!e.CellText.isEmpty() && !plat::runOut(self, [&] { DrawNormalText(PaintInfo, e.CellText); })) return;
    if (FAlignment != TAlignment::taCenter && !PaintInfo.Node->States.Contains(vsMultiline) &&
        StringTreeOptions().StringOptions().Contains(TLTStringOption::toShowStaticText) && !e.StaticText.isEmpty())
        DrawStaticText(PaintInfo, e.StaticText);
}

void TCustomLazyStringTree::DrawNormalText(TLTPaintInfo& PaintInfo, const QString& Text) {
    TCanvas& canvas = *PaintInfo.Canvas;
    PLazyNode node = PaintInfo.Node;
    lazytree::TakeFont(canvas.Font(), FFont);
    canvas.Font().SetColor(isEnabled() ? FColors.NodeFontColor() : FColors.DisabledColor());
    const auto paint = TreeOptions().PaintOptions();
    if (paint.Contains(TLTPaintOption::toHotTrack) && node == FCurrentHotNode) {
        canvas.Font().SetStyle(canvas.Font().Style().include(plat::fsUnderline));
        canvas.Font().SetColor(FColors.HotColor());
    }
    const bool fullRow = TreeOptions().SelectionOptions().Contains(TLTSelectionOption::toFullRowSelect);
    if (PaintInfo.PaintOptions.Contains(poDrawSelection) && (PaintInfo.Column == FFocusedColumn || fullRow)) {
        const bool dropTarget = node == FDropTargetNode && (FLastDropMode == TDropMode::dmOnNode || Selected(node));
        if (dropTarget || (node->States.Contains(vsSelected) &&
                           (hasFocus() || paint.Contains(TLTPaintOption::toPopupMode))))
            canvas.Font().SetColor(FColors.SelectionTextColor());
    }
    TRect r = PaintInfo.ContentRect;
    r.Left += FTextMargin;
    r.Right -= FTextMargin;
    const bool disabled = node->States.Contains(vsDisabled) || !isEnabled();
    unsigned format = 0;
    QString text = Text;
    auto alignFlag = [](TAlignment a) {
        return a == TAlignment::taCenter ? plat::DT_CENTER : a == TAlignment::taRightJustify ? plat::DT_RIGHT : plat::DT_LEFT;
    };
    const plat::TWatch self(this);
    if (node->States.Contains(vsMultiline)) {
        if (!plat::runOut(self, [&] { DoPaintText(node, &canvas, PaintInfo.Column, TVSTTextType::ttNormal); })) return;
        // The height asks for the text, whose handler may free the tree.
        const int h = ComputeNodeHeight(&canvas, node, PaintInfo.Column);
        if (!self.alive()) return;
        if (disabled) canvas.Font().SetColor(FColors.DisabledColor());
        format = alignFlag(PaintInfo.Alignment) | plat::DT_NOPREFIX | plat::DT_WORDBREAK | plat::DT_END_ELLIPSIS |
                 plat::DT_EDITCONTROL;
        if (PaintInfo.BidiMode == TBiDiMode::bdRightToLeft) format |= plat::DT_RTLREADING;
        if (h < r.Height()) {
            const int d = (r.Height() - h) / 2;
            r.Top += d;
            r.Bottom -= d;
        }
    } else {
        // Only a handler can change the font here; without one nothing needs comparing.
        if (OnPaintText) {
            const QFont before = canvas.Font().ToQFont();
            if (!plat::runOut(self, [&] { DoPaintText(node, &canvas, PaintInfo.Column, TVSTTextType::ttNormal); }))
                return;
            FFontChanged = canvas.Font().ToQFont() != before;
        } else {
            if (!plat::runOut(self, [&] { DoPaintText(node, &canvas, PaintInfo.Column, TVSTTextType::ttNormal); }))
                return;
            FFontChanged = false;
        }
        int ellipsisWidth = FEllipsisWidth;
        if (FFontChanged) {
            ellipsisWidth = 0;
            const QSize size = DoMeasureText(&canvas, node, PaintInfo.Column, text);
            if (!self.alive()) return;
            PaintInfo.NodeWidth = 2 * FTextMargin + size.width();
        }
        if (disabled) canvas.Font().SetColor(FColors.DisabledColor());
        format = plat::DT_NOPREFIX | plat::DT_VCENTER | plat::DT_SINGLELINE;
        if (PaintInfo.BidiMode == TBiDiMode::bdRightToLeft) format |= plat::DT_RTLREADING;
        if (PaintInfo.Column == NoColumn) {
            // Without columns a long text is never shortened; the row clips it.
            format |= alignFlag(PaintInfo.Alignment);
        } else if (r.Width() < PaintInfo.NodeWidth - 2 * FTextMargin) {
            text = DoShortenString(&canvas, node, PaintInfo.Column, text, r.Width(), ellipsisWidth);
            if (!self.alive()) return;
            format |= PaintInfo.Alignment == TAlignment::taRightJustify ? plat::DT_RIGHT : plat::DT_LEFT;
        } else {
            format |= alignFlag(PaintInfo.Alignment);
        }
    }
    canvas.Brush().SetStyle(plat::bsClear);
    DoDrawText(PaintInfo, text, r, format);
}

void TCustomLazyStringTree::DrawStaticText(TLTPaintInfo& PaintInfo, const QString& Text) {
    TCanvas& canvas = *PaintInfo.Canvas;
    PLazyNode node = PaintInfo.Node;
    lazytree::TakeFont(canvas.Font(), FFont);
    if (TreeOptions().SelectionOptions().Contains(TLTSelectionOption::toFullRowSelect)) {
        const bool focused = hasFocus() || TreeOptions().PaintOptions().Contains(TLTPaintOption::toPopupMode);
        const bool marked = (node->States.Contains(vsSelected) && focused) ||
                            (node == FDropTargetNode && FLastDropMode == TDropMode::dmOnNode);
        canvas.Font().SetColor(marked ? FColors.SelectionTextColor() : FColors.NodeFontColor());
    }
    if (!plat::runOut(this, [&] { DoPaintText(node, &canvas, PaintInfo.Column, TVSTTextType::ttStatic); })) return;
    if (node->States.Contains(vsDisabled) || !isEnabled()) canvas.Font().SetColor(FColors.DisabledColor());
    TRect r = PaintInfo.ContentRect;
    if (PaintInfo.Alignment == TAlignment::taRightJustify)
        r.Right -= PaintInfo.NodeWidth + FTextMargin;
    else
        r.Left += PaintInfo.NodeWidth + FTextMargin;
    canvas.Brush().SetStyle(plat::bsClear);
    canvas.DrawText(Text, r, plat::DT_NOPREFIX | plat::DT_VCENTER | plat::DT_SINGLELINE);
}

int TCustomLazyStringTree::ComputeNodeHeight(TCanvas* Canvas, PLazyNode Node, TColumnIndex Column, QString S) {
    if (!Canvas) Canvas = &this->Canvas();
    if (S.isEmpty()) {
        TUpdateCountGuard lock(FDeletionLock, this);  // the node is measured after the text handler
        // which may free the tree: nothing is measured then.
        const plat::TWatch self(this);
        S = Text(Node, Column);
        if (!self.alive()) return 0;
    }
    const bool rtl = UseRightToLeftReading();
    unsigned format = Node->States.Contains(vsMultiline) ? plat::DT_EDITCONTROL | plat::DT_NOPREFIX | plat::DT_WORDBREAK
                                                         : plat::DT_NOPREFIX | plat::DT_VCENTER | plat::DT_SINGLELINE;
    format |= plat::DT_CALCRECT;
    if (rtl) format |= plat::DT_RIGHT | plat::DT_RTLREADING;
    // Without columns the text may use the client's width; in a column it wraps at the room the
    // column leaves beside its margins and, in the main column, the indent.
    TRect r{0, 0, viewport()->width(), 0};
    TLazyTreeColumns& columns = Header().Columns();
    if (Column >= 0 && Header().UseColumns() && columns.IsValidColumn(Column)) {
        r.Left = FTextMargin + FMargin;
        if (Column == MainColumn()) {
            const auto paint = TreeOptions().PaintOptions();
            const int64_t levels = paint.Contains(TLTPaintOption::toFixedIndent)
                                       ? 1
                                       : int64_t(GetNodeLevel(Node)) + (paint.Contains(TLTPaintOption::toShowRoot) ? 1 : 0);
            r.Left = int(std::min<int64_t>(r.Left + levels * int64_t(FIndent), INT_MAX / 2));
        }
        r.Right = columns[Column].Width() - FTextMargin;
    }
    Canvas->DrawText(S, r, format);
    return r.Height();
}

QString TCustomLazyStringTree::Path(PLazyNode Node, TColumnIndex Column, QChar Delimiter) {
    if (!Node || Node == FRoot) return QString(Delimiter);
    QString result;
    // The walk up holds every node above Node: the text handlers may delete none of them. They may
    // free the tree: there is no path then.
    TUpdateCountGuard lock(FDeletionLock, this);
    const plat::TWatch self(this);
    for (PLazyNode n = Node; n && n != FRoot; n = n->Parent) {
        const QString text = Text(n, Column);
        if (!self.alive()) return {};
        result.prepend(text + Delimiter);
    }
    return result;
}

void TCustomLazyStringTree::GetTextInfo(PLazyNode Node, TColumnIndex Column, plat::TFont& AFont, TRect& R,
                                        QString& Text) {
    // The handlers asked here may not delete the node measured after them. They may free the tree:
    // nothing more is measured then (callers watch the tree).
    TUpdateCountGuard lock(FDeletionLock, this);
    const plat::TWatch self(this);
    TCanvas& canvas = Canvas();
    canvas.Font().Assign(AFont);
    const QFont before = canvas.Font().ToQFont();
    DoPaintText(Node, &canvas, Column, TVSTTextType::ttNormal);
    if (!self.alive()) return;
    int textHeight = FTextHeight;
    if (canvas.Font().ToQFont() != before) {
        // The caller's font may tell its owner, whose notice may free the tree.
        AFont.Assign(canvas.Font());
        if (!self.alive()) return;
        textHeight = canvas.TextHeight(QStringLiteral("Tg"));
    }
    QString text = this->Text(Node, Column);
    if (!self.alive()) return;
    Text = std::move(text);
    const TRect r = GetDisplayRect(Node, Column, true, !Node->States.Contains(vsMultiline), false);
    if (!self.alive()) return;
    R = r;
    if (TreeOptions().PaintOptions().Contains(TLTPaintOption::toShowHorzGridLines)) --R.Bottom;
    const int d = (R.Top + textHeight - R.Bottom) / 2;
    R.Top -= d;
    R.Bottom += d;
}

TRect TCustomLazyStringTree::InvalidateNode(PLazyNode Node) {
    const plat::TWatch self(this);
    const TRect r = TBaseLazyTree::InvalidateNode(Node);
    // The node's initialisation freed the tree.
    if (!self.alive()) return r;
    if (uint32_t* cache = WidthCache(Node)) *cache = 0;
    if (Node && Node != FRoot) Node->States -= vsHeightMeasured;
    return r;
}

bool TCustomLazyStringTree::ReinitNode(PLazyNode Node, bool Recursive) {
    // The init handlers may free the tree: its caches went with it. They may delete the node: every
    // cache is cleared then.
    const bool whole = !Node || Node == FRoot;
    {
        TNodeWatch watch(*this, Node);
        if (!TBaseLazyTree::ReinitNode(Node, Recursive)) {
            watch.TreeGone();
            return false;
        }
    }
    if (!whole && !Node)
        ClearWidthCaches(nullptr);
    else if (Recursive)
        ClearWidthCaches(Node == FRoot ? nullptr : Node);
    else if (uint32_t* cache = WidthCache(Node))
        *cache = 0;
    return true;
}

void TCustomLazyStringTree::SetChildCount(PLazyNode Node, uint32_t NewChildCount) {
    // The structure handlers may free the tree: its caches went with it. They may delete the node:
    // its cache went with it.
    TNodeWatch watch(*this, Node);
    if (!plat::runOut(this, [&] { TBaseLazyTree::SetChildCount(Node, NewChildCount); })) {
        watch.TreeGone();
        return;
    }
    if (!Node) return;
    if (uint32_t* cache = WidthCache(Node)) *cache = 0;
}

bool TCustomLazyStringTree::FontChanged() {
    if (!TBaseLazyTree::FontChanged()) return false;
    FTextHeight = Canvas().TextHeight(QStringLiteral("Tg"));
    FEllipsisWidth = Canvas().TextWidth(QStringLiteral("..."));
    // Every measured width belonged to the old font.
    ClearWidthCaches(nullptr);
    return true;
}

// ---- Restoring a selection by text ----

bool TCustomLazyStringTree::RestoresSelection() const {
    return TreeOptions().SelectionOptions().Contains(TLTSelectionOption::toRestoreSelection) && OnGetText;
}

bool TCustomLazyStringTree::SelectionText(PLazyNode& Node, QString& Text) {
    Text.clear();
    // Texts usually come from what OnInitNode stored: the node is initialised first. The init and
    // text handlers may free the tree or delete the node.
    const plat::TWatch self(this);
    TNodeWatch watch(*this, Node);
    const bool told = EnsureInitialized(Node) && Node &&
                      plat::callOut(this, OnGetText, this, Node, 0, TVSTTextType::ttNormal, Text);
    if (!self.alive()) {
        watch.TreeGone();
        return false;
    }
    if (!told || !Node) return false;
    Text = Text.toCaseFolded();
    return true;
}

void TCustomLazyStringTree::AddToSelection(PLazyNode Node) {
    // The selection, focus and change handlers may free the tree itself.
    const plat::TWatch self(this);
    {
        // The focus and change handlers may delete the node: nothing more is done with it then.
        TNodeWatch watch(*this, Node);
        TBaseLazyTree::AddToSelection(Node);
        if (!self.alive()) {
            watch.TreeGone();
            return;
        }
    }
    if (Node && Node->States.Contains(vsSelected) && RestoresSelection() &&
        !FStates.Contains(TLazyTreeState::tsPreviouslySelectedLocked)) {
        if (!FPreviouslySelected) FPreviouslySelected = std::make_unique<std::set<QString>>();
        if (SelectedCount() == 1) FPreviouslySelected->clear();
        // The text handler may free the tree or delete the node: nothing more is done then.
        QString text;
        if (!SelectionText(Node, text)) return;
        if (FPreviouslySelected) FPreviouslySelected->insert(text);
    }
    if (Node) ChooseNextNodeToSelect(Node);
}

bool TCustomLazyStringTree::AddToSelection(PLazyNode* NewItems, int NewLength, bool ForceInsert) {
    if (!RestoresSelection() || FStates.Contains(TLazyTreeState::tsPreviouslySelectedLocked))
        return TBaseLazyTree::AddToSelection(NewItems, NewLength, ForceInsert);
    // The items are marked in place where refused, and the change handler may delete some: a
    // watched copy tells which were taken.
    TNodeArray given(NewItems, NewItems + std::max(NewLength, 0));
    const TNodeListWatch watchGiven(*this, given);
    // A selection begun afresh forgets the texts of the one before, as a single node does.
    const bool fresh = SelectedCount() == 0;
    const plat::TWatch self(this);
    const bool added = TBaseLazyTree::AddToSelection(NewItems, NewLength, ForceInsert);
    if (!self.alive() || !added) return false;
    if (!FPreviouslySelected) FPreviouslySelected = std::make_unique<std::set<QString>>();
    if (fresh) FPreviouslySelected->clear();
    for (PLazyNode& node : given) {
        if (!node || !node->States.Contains(vsSelected)) continue;
        // The text handler may free the tree or delete nodes of the list.
        QString text;
        if (SelectionText(node, text))
            FPreviouslySelected->insert(text);
        else if (!self.alive())
            return false;
    }
    return true;
}

void TCustomLazyStringTree::RemoveFromSelection(PLazyNode Node) {
    // The text is taken first: the change handler may delete the node, whose text goes all the same.
    const bool remembered = FPreviouslySelected && Node && Node->States.Contains(vsSelected);
    const plat::TWatch self(this);
    // The text handler may free the tree or delete the node (its deletion took it out of the
    // selection): nothing more is done then.
    QString text;
    if (remembered && OnGetText && !SelectionText(Node, text)) return;
    {
        TNodeWatch watch(*this, Node);
        TBaseLazyTree::RemoveFromSelection(Node);
        if (!self.alive()) {
            watch.TreeGone();
            return;
        }
    }
    if (!remembered || (Node && Node->States.Contains(vsSelected))) return;
    if (SelectedCount() > 0 && OnGetText)
        FPreviouslySelected->erase(text);
    else
        FPreviouslySelected->clear();
}

PLazyNode TCustomLazyStringTree::AddChild(PLazyNode Parent, void* UserData) {
    // The parent's initialisation, a sort and the structure handlers may free the tree.
    const plat::TWatch self(this);
    PLazyNode child = TBaseLazyTree::AddChild(Parent, UserData);
    if (!self.alive()) return nullptr;
    if (!child || !RestoresSelection() || !FPreviouslySelected || FPreviouslySelected->empty()) return child;
    // The text, state, selection and scroll handlers may free the tree or delete the new node:
    // nothing more is done then, and no node is given back.
    QString text;
    if (!SelectionText(child, text)) return nullptr;
    if (!FPreviouslySelected || !FPreviouslySelected->count(text)) return child;
    TNodeWatch watch(*this, child);
    if (!DoStateChange({TLazyTreeState::tsPreviouslySelectedLocked})) {
        watch.TreeGone();
        return nullptr;
    }
    {
        const auto leave = plat::onExitAlive(
            self, [this] { (void)DoStateChange({}, {TLazyTreeState::tsPreviouslySelectedLocked}); });
        if (!plat::runOut(self, [&] { SetSelected(child, true); }) || !child) return nullptr;
        if (FUpdateCount == 0) {
            // Finding the first selected node initialises the ones before it.
            const PLazyNode first = GetFirstSelected();
            if (!self.alive()) return nullptr;
            if (!plat::runOut(self, [&] { ScrollIntoView(first, true, false); })) return nullptr;
        }
    }
    if (!self.alive()) {
        watch.TreeGone();
        return nullptr;
    }
    return child;
}

int TCustomLazyStringTree::DoIncrementalSearch(PLazyNode Node, const QString& Text) {
    if (OnIncrementalSearch) return TBaseLazyTree::DoIncrementalSearch(Node, Text);
    // A prefix of the text in the focused column, in any letter case (typing "b" finds "Beta"); an
    // empty text matches nothing.
    if (Text.isEmpty()) return 1;
    // The text handler may free the tree: nothing matches then (the search watches the tree).
    const plat::TWatch self(this);
    const QString text = this->Text(Node, FFocusedColumn);
    if (!self.alive()) return 1;
    return text.startsWith(Text, Qt::CaseInsensitive) ? 0 : 1;
}

bool TCustomLazyStringTree::SpanPaintCell(TLTPaintInfo& PaintInfo, TColumnIndex& NextNonEmpty) {
    TLazyTreeColumns& columns = Header().Columns();
    if (!TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoSpanColumns) || !Header().UseColumns() ||
        PaintInfo.BidiMode != TBiDiMode::bdLeftToRight)
        return TBaseLazyTree::SpanPaintCell(PaintInfo, NextNonEmpty);
    // The emptiness handler may free the tree.
    const plat::TWatch self(this);
    NextNonEmpty = columns.GetNextVisibleColumn(PaintInfo.Column);
    while (NextNonEmpty >= 0) {
        const bool empty = DoGetCellIsEmpty(PaintInfo.Node, NextNonEmpty);
        if (!self.alive()) return false;
        if (!empty || columns[NextNonEmpty].UseRightToLeftReading()) break;
        PaintInfo.CellRect.Right += columns[NextNonEmpty].Width();
        NextNonEmpty = columns.GetNextVisibleColumn(NextNonEmpty);
    }
    return true;
}
