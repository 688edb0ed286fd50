/*
 * Shows a scrollable grid of items, each a caption with a colour box or a picture, and keeps track
 * of the highlighted and the chosen one. A changed item notifies its collection, whose OnChange
 * makes the panel work out one common cell size and place the items; painting, hit testing and
 * scrolling then read those rectangles. The scroll box owns the items, the appearance and the
 * panel, passes selection steps on to the panel and scrolls the result into view. Application
 * handlers may free these widgets at many points, so a setter or step that answers false means the
 * object is gone and must not be touched again.
 */
#include "dropdowns/ExItemSelector.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <algorithm>

#include "controls/ExHTMLUtil.h"
#include "controls/ExUtilDraw.h"
#include "dropdowns/DovUzerAdev.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "platform/Error.h"
#include "platform/Guard.h"
#include "platform/ImageList.h"

namespace dropdowns {

using plat::TColor;
using plat::TRect;
// Marks a colour as not set. The presets use it for absent mirror colours, and DrawItem uses it to
// tell a plain one-colour border from the frame made of top, bottom and edge colours.
constexpr TColor None = plat::clNone;

// ---------------------------------------------------------------------------------------------------
// Items

bool TSelectorItem::Changed() {
    // An item outside a TSelectorItems has nobody to tell and answers true, meaning still alive.
    auto* c = dynamic_cast<TSelectorItems*>(Collection());
    return !c || c->Changed();
}

void TSelectorItem::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    // Makes the cached caption size stale, so the next GetItemSize measures this caption again. It
    // has to come before the notice, because the notice may arrange the panel at once.
    captionGeneration_ = -1;
    (void)Changed();  // the setter's last step
}

void TSelectorItem::SetImageIndex(int Value) {
    if (Value == FImageIndex) return;
    FImageIndex = Value;
    (void)Changed();  // the setter's last step
}

void TSelectorItem::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    (void)Changed();  // the setter's last step
}

void TSelectorItem::Assign(const TSelectorItem& Source) {
    if (&Source == this) return;
    // Each setter's change notice may free the list or rebuild its items, this item or the source
    // with them.
    const plat::TWatch both(this, &Source);
    SetCaption(Source.FCaption);
    if (!both.alive()) return;
    SetColor(Source.FColor);
    if (!both.alive()) return;
    SetImageIndex(Source.FImageIndex);
    if (!both.alive()) return;
    FImage.Assign(Source.FImage);
    FEnabled = Source.FEnabled;
    FHint = Source.FHint;
}

TSelectorItem& TSelectorItems::Add() {
    return Insert(Count());
}

// Count() already includes the new item when the test runs. Inserting at 3 into three items gives
// 3 < 3, an append that moves nothing; inserting at 2 gives 2 < 3 and counts as a reorder, which
// makes ArrangeItems place all the cells again.
TSelectorItem& TSelectorItems::Insert(int Index) {
    TSelectorItem& item = TCollection<TSelectorItem>::Insert(Index);
    if (Index < Count() - 1) ++reorders_;
    // untouched after: only the new item's place goes back; a caller whose change handler may take it watches it
    (void)Changed();
    return item;
}

// Appends like Add(), but tells the caller whether the item outlived the change notice. The
// reorder count stays as it is, since an append moves no other cell. Inside a batch the notice is
// only noted down, so the item comes back without any handler having run.
TSelectorItem* TSelectorItems::AddTold() {
    TSelectorItem& item = TCollection<TSelectorItem>::Insert(Count());
    const plat::TWatch watch(&item);
    if (!Changed() || !watch.alive()) return nullptr;
    return &item;
}

void TSelectorItems::Delete(int Index) {
    TCollectionBase::Delete(Index);
    // Counted even when the last item goes. ArrangeItems recognises its last placed item by
    // address, and a later item could be allocated at the same one. The count must rise before the
    // notice, which may arrange the panel straight away.
    ++reorders_;
    (void)Changed();  // the last step
}

void TSelectorItems::Clear() {
    TCollectionBase::Clear();
    ++reorders_;
    (void)Changed();  // the last step
}

void TSelectorItems::Assign(const TSelectorItems& Source) {
    if (&Source == this) return;
    // The batch turns the whole copy into one notice, so the panel is arranged once, when the
    // items already have their pictures, instead of after each caption, colour and index.
    BeginUpdate();
    ++reorders_;
    TCollectionBase::Clear();
    // In the batch these items' notices wait for its end; the watches stand for handlers reached
    // all the same: a freed owner took the items and the batch with it, a rebuilt source ends the
    // copy with what it has.
    for (int i = 0; i < Source.Count(); ++i) {
        const TSelectorItem& from = Source.Items(i);
        TSelectorItem& item = TCollection<TSelectorItem>::Insert(Count());
        const plat::TWatch mine(&item), source(&from);
        item.Assign(from);
        if (!mine.alive()) return;
        if (!source.alive()) break;
    }
    // Set by hand because the base class's Clear() and Insert() are called directly here, past the
    // notices of this class. With an empty source no setter runs either, and without this line the
    // panel would keep the layout of the removed items.
    pending_ = true;
    EndUpdate();
}

void TSelectorItems::EndUpdate() {
    // Only the outermost EndUpdate() sends the notice, and only when something changed meanwhile.
    // A call without a matching BeginUpdate() does nothing, as the count never drops below zero
    // here.
    if (updates_ > 0 && --updates_ == 0 && pending_) (void)Changed();  // the last step
}

bool TSelectorItems::Changed() {
    if (updates_ > 0) {
        pending_ = true;
        return true;
    }
    // Cleared before the handler runs, so that a change the handler makes in a batch of its own is
    // noted afresh and not wiped out afterwards.
    pending_ = false;
    return plat::callOut(FMyOwner, OnChange, FMyOwner);
}

// ---------------------------------------------------------------------------------------------------
// Appearance

TItemAppearance::TItemAppearance(QObject* Owner) : FOwner(Owner) {
    FFont.SetName(QStringLiteral("Tahoma"));
    ApplyColorStyle(scOffice2007);
}

void TItemAppearance::ApplyColorStyle(TSelectionColorStyle Style) {
    // Applying the style already in force changes nothing, so colours set by hand after a preset
    // survive a repeated call.
    if (Style == FColorStyle || Style > scWindows7) return;
    FColorStyle = Style;
    struct Preset {
        TColor Hot, HotTo, MirrorHot, MirrorHotTo, Top, Bottom, Border, Edge, Sel, SelTo, MirrorSel, MirrorSelTo;
    };
    static constexpr Preset presets[3] = {
        {plat::RGB(253, 255, 215), plat::RGB(252, 212, 88), plat::RGB(252, 212, 88), plat::RGB(252, 241, 179),
         plat::RGB(255, 254, 244), plat::RGB(255, 248, 202), plat::RGB(211, 215, 141), plat::RGB(223, 217, 195),
         plat::RGB(251, 255, 166), plat::RGB(244, 185, 4), plat::RGB(251, 193, 21), plat::RGB(249, 227, 104)},
        {plat::RGB(241, 248, 253), plat::RGB(213, 239, 252), None, None, plat::RGB(246, 251, 253),
         plat::RGB(231, 245, 253), plat::RGB(153, 222, 253), plat::RGB(203, 237, 252), plat::RGB(222, 238, 250),
         plat::RGB(180, 227, 250), None, None},
        {plat::RGB(220, 235, 252), plat::RGB(193, 219, 252), None, None, plat::RGB(235, 244, 253),
         plat::RGB(219, 234, 253), plat::RGB(125, 162, 206), plat::RGB(174, 197, 224), plat::RGB(185, 216, 249),
         plat::RGB(162, 202, 251), None, None},
    };
    if (Style == scCustom) return;
    // The rows of the table follow the order of the style constants, with scOffice2007 as row 0. A
    // style added between them needs its row at the same place.
    const Preset& p = presets[Style - scOffice2007];
    ColorHot = p.Hot;
    ColorHotTo = p.HotTo;
    ColorMirrorHot = p.MirrorHot;
    ColorMirrorHotTo = p.MirrorHotTo;
    BorderColorTop = p.Top;
    BorderColorBottom = p.Bottom;
    BorderColor = p.Border;
    EdgeColor = p.Edge;
    ColorSelected = p.Sel;
    ColorSelectedTo = p.SelTo;
    ColorMirrorSelected = p.MirrorSel;
    ColorMirrorSelectedTo = p.MirrorSelTo;
}

void TItemAppearance::Assign(const TItemAppearance& Source) {
    ColorMirrorHotTo = Source.ColorMirrorHotTo;
    BorderColor = Source.BorderColor;
    ColorMirrorHot = Source.ColorMirrorHot;
    ColorSelectedTo = Source.ColorSelectedTo;
    ColorSelected = Source.ColorSelected;
    EdgeColor = Source.EdgeColor;
    ColorHotTo = Source.ColorHotTo;
    BorderColorBottom = Source.BorderColorBottom;
    ColorHot = Source.ColorHot;
    BorderColorTop = Source.BorderColorTop;
    ColorMirrorSelectedTo = Source.ColorMirrorSelectedTo;
    ColorMirrorSelected = Source.ColorMirrorSelected;
    FFont.Assign(Source.FFont);
    ApplyColorStyle(Source.FColorStyle);
    ColorSelectedText = Source.ColorSelectedText;
    ColorHotText = Source.ColorHotText;
    BorderColorHot = Source.BorderColorHot;
    BorderColorSelected = Source.BorderColorSelected;
}

// ---------------------------------------------------------------------------------------------------
// The scroll box

TExCustomItemSelector::TExCustomItemSelector(QWidget* parent) : QScrollArea(parent) {
    FItems = new TSelectorItems(this);
    // Runs after every unbatched change of the items. The panel pointer is tested because the
    // items are created before the panel, which reads them.
    FItems->OnChange = [this](QObject*) {
        if (FItemSelectorPanel) FItemSelectorPanel->CaptionsChanged();
        if (!UpdateSelectorPanel()) return;
    };
    FItemAppearance = new TItemAppearance(this);
    // An appearance change neither arranges nor repaints anything by itself: the colours are read
    // at the next paint, and GetItemSize compares the font at the next arrangement.
    FItemAppearance->OnChange = [](QObject*) {};
    setFrameShape(QFrame::NoFrame);
    // The panel sets its own size in ArrangeItems. A resizable widget would be stretched by
    // QScrollArea to fit the viewport, against that size.
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    FItemSelectorPanel = new TCustomItemSelector(this);
    FItemSelectorPanel->OnItemSelect = [this](QObject*) {
        (void)plat::callOut(this, OnItemSelect, this);
    };
    // QScrollArea moves the panel under its viewport here, so the panel's parent is no longer the
    // selector. The panel therefore reaches its host through FExItemSelector and not through its
    // parent.
    setWidget(FItemSelectorPanel);
    // No handler is set yet: nothing can free the selector here.
    (void)UpdateSelectorPanel();
}

TExCustomItemSelector::~TExCustomItemSelector() {
    // A size notice waiting for this selector goes with it.
    plat::focusNotices::Forget(this);
    // The panel reads the items while it goes: it goes first.
    delete takeWidget();
    // The other methods take a null pointer as having no panel, so anything that still asks during
    // the rest of the destruction gets a neutral answer instead of reading the deleted widget.
    FItemSelectorPanel = nullptr;
    delete FItems;
    delete FItemAppearance;
}

// Also true when there is no panel to arrange. The setters below hand this answer on: true says
// that the selector still exists, not that a new value was taken.
bool TExCustomItemSelector::UpdateSelectorPanel() {
    // The panel is the selector's child: a handler that frees the selector frees it too.
    return !FItemSelectorPanel || FItemSelectorPanel->ArrangeItems();
}

void TExCustomItemSelector::SetColor(TColor Value) {
    FColor = Value;
    if (FItemSelectorPanel) FItemSelectorPanel->update();
    // The viewport is repainted too, because it shows wherever the panel is smaller than the box.
    viewport()->update();
}

bool TExCustomItemSelector::SetColumns(int Value) {
    // A count below 1 is ignored and still answers true. The column count divides item indexes
    // when they are placed, so it must stay positive.
    if (Value < 1 || Value == FColumns) return true;
    FColumns = Value;
    return UpdateSelectorPanel();
}

bool TExCustomItemSelector::SetSelectorType(TSelectorType Value) {
    if (Value == FSelectorType) return true;
    FSelectorType = Value;
    return UpdateSelectorPanel();
}

bool TExCustomItemSelector::SetImages(const plat::TImageList* Value) {
    if (Value == FImages) return true;
    // Only the pointer is kept and the destructor does not delete it: the list belongs to someone
    // else and has to be withdrawn, through Notification or SetImages(nullptr), before it goes.
    FImages = Value;
    return UpdateSelectorPanel();
}

bool TExCustomItemSelector::SetColorBoxWidth(int Value) {
    if (Value == FColorBoxWidth) return true;
    FColorBoxWidth = Value;
    return UpdateSelectorPanel();
}

bool TExCustomItemSelector::SetColorBoxHeight(int Value) {
    if (Value == FColorBoxHeight) return true;
    FColorBoxHeight = Value;
    return UpdateSelectorPanel();
}

int TExCustomItemSelector::ItemIndex() const {
    return FItemSelectorPanel ? FItemSelectorPanel->ItemIndex() : -1;
}

bool TExCustomItemSelector::SetItemIndex(int Value) {
    if (!FItemSelectorPanel) return true;
    // The choice reaches the application, which may free the selector.
    if (!plat::runOut(this, [&] { FItemSelectorPanel->SetItemIndex(Value); })) return false;
    // Scrolls to the index the panel holds now and not to Value: the panel refuses a disabled
    // item, and the choice's handler may have selected another one.
    ScrollItemInView(FItemSelectorPanel->ItemIndex());
    return true;
}

int TExCustomItemSelector::ItemHot() const {
    return FItemSelectorPanel ? FItemSelectorPanel->ItemHot() : -1;
}

// The step reaches the application (the choice's handlers), which may free the selector.
#define DD_SELECTOR_STEP(Name, Field)                                                 \
    bool TExCustomItemSelector::Name() {                                              \
        if (!FItemSelectorPanel) return true;                                         \
        if (!plat::runOut(this, [this] { FItemSelectorPanel->Name(); })) return false; \
        ScrollItemInView(FItemSelectorPanel->Field());                                \
        return true;                                                                  \
    }
// The Select steps move the selection and raise OnItemSelect, while the Hot steps move only the
// highlight and raise nothing. Each then scrolls to the index it works on, read after the step, so
// a step that was refused or stopped at the end keeps the current item in view.
DD_SELECTOR_STEP(SelectFirst, ItemIndex)
DD_SELECTOR_STEP(SelectLast, ItemIndex)
DD_SELECTOR_STEP(SelectNext, ItemIndex)
DD_SELECTOR_STEP(SelectPrevious, ItemIndex)
DD_SELECTOR_STEP(HotNext, ItemHot)
DD_SELECTOR_STEP(HotPrevious, ItemHot)
#undef DD_SELECTOR_STEP

bool TExCustomItemSelector::LookupItem(const QString& S) {
    bool found = false;
    // The choice reaches the application, which may free the selector.
    // untouched after: only the answer, a local, goes back
    (void)plat::runOut(this, [&] { found = FItemSelectorPanel && FItemSelectorPanel->LookupItem(S); });
    // Tells only whether a caption matched. It stays true when the choice's handler freed the
    // selector, so a caller that goes on using the selector needs a watch of its own. Unlike
    // SetItemIndex, this does not scroll to the match.
    return found;
}

bool TExCustomItemSelector::VerticalScrollBarShown() const {
    const QScrollBar* b = verticalScrollBar();
    // Judged by the scroll range and not by the bar's visibility, since a child of a window that
    // is not shown yet counts as invisible in Qt.
    return verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && b->maximum() > b->minimum();
}

bool TExCustomItemSelector::HorizontalScrollBarShown() const {
    const QScrollBar* b = horizontalScrollBar();
    return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && b->maximum() > b->minimum();
}

int TExCustomItemSelector::VerticalScrollBarRoom() const {
    QStyleOptionSlider opt;
    opt.initFrom(verticalScrollBar());
    const int overlap = style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, &opt, verticalScrollBar());
    // Some styles let the bar lie partly or wholly over the contents, and only the rest takes
    // width from the list. A bar 14 wide with an overlap of 4 needs 10; with an overlap of 14 or
    // more it needs none.
    return std::max(0, verticalScrollBar()->sizeHint().width() - overlap);
}

void TExCustomItemSelector::ScrollItemInView(int Index) {
    if (!FItemSelectorPanel || Index < 0 || Index >= FItems->Count() || !VerticalScrollBarShown()) return;
    const TRect& item = FItems->Items(Index).Rect();
    // In the box's client coordinates: the panel stands at minus the scroll position.
    int top = item.Top + FItemSelectorPanel->y();
    int bottom = item.Bottom + FItemSelectorPanel->y();
    const int client = viewport()->height();
    QScrollBar* b = verticalScrollBar();
    if (top < 0) {
        // The item begins above the view. With top at -15 the scroll value drops by 15, and the
        // item then starts at the upper edge.
        b->setValue(b->value() + top);
    } else if (bottom > client) {
        // An item taller than the view cannot fit, so its top is lined up instead. With a view of
        // 100 and an item from 10 to 150, bottom becomes 110 and the scroll is 10, not 50, which
        // leaves the item's start visible.
        if (bottom - top > client) bottom = client + top;
        b->setValue(b->value() + bottom - client);
    }
}

int TExCustomItemSelector::GetVisibleItemCount() const {
    if (!FItemSelectorPanel || FItems->Count() == 0) return 0;
    int h = height();
    if (HorizontalScrollBarShown()) h -= 20;
    const int itemHeight = FItems->Items(0).Rect().Height();
    if (itemHeight <= 0) return 0;
    // Counts whole rows only, taking the first item's height for all since the cells are equal. A
    // height of 200 with cells of 30 and 3 columns gives 6 * 3 = 18, even when the list holds
    // fewer items.
    return (h / itemHeight) * FColumns;
}

void TExCustomItemSelector::GetPanelSize(int& Width, int& Height) const {
    // Without a panel this gives the same size that an empty panel has.
    if (!FItemSelectorPanel) {
        Width = 100;
        Height = 50;
        return;
    }
    Width = FItemSelectorPanel->width();
    Height = FItemSelectorPanel->height();
}

void TExCustomItemSelector::Notification(const void* Component) {
    // The address is only compared, never read through, so the component may already be partly
    // destroyed. SetImages(nullptr) then arranges the cells again without the list's pictures.
    if (Component && Component == FImages && !SetImages(nullptr)) return;
}

void TExCustomItemSelector::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Qt goes on with the selector after its resize (the layout or the resize that sent it): the size
    // handler, which may free the selector or its window, is told once Qt is done (no call out here).
    plat::focusNotices::Tell(this, [this] { (void)plat::callOutGuarded(this, OnResize, this); });
}

// The base class is not called, as QScrollArea would scroll on the arrow keys by itself. Accepting
// the event also keeps Qt from passing it on to the parent widget.
void TExCustomItemSelector::keyPressEvent(QKeyEvent* event) {
    // The drop-down has seen the key already (it watches its hosted control).
    event->accept();
}

// ---------------------------------------------------------------------------------------------------
// The panel

namespace {
// Runs while the panel's base class is being initialised, so a wrong or null owner throws before
// any part of the panel exists, and the static_cast that follows can rely on the type.
TExCustomItemSelector* hostOf(QObject* Owner) {
    auto* host = dynamic_cast<TExCustomItemSelector*>(Owner);
    if (!host) throw plat::Error(QStringLiteral("Invalid parent"));
    return host;
}
}  // namespace

TCustomItemSelector::TCustomItemSelector(QObject* Owner)
    : plat::TCustomControl(hostOf(Owner)), FExItemSelector(static_cast<TExCustomItemSelector*>(Owner)) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    resize(100, 50);
    // The draw handler may free the selector or the window it stands on: the items are painted
    // ahead of the window's repaint, where a freed selector ends nothing of Qt's.
    SetPaintAhead(true);
}

bool TCustomItemSelector::enabledItem(int Index) const {
    // An index out of range counts as not enabled, so the -1 from ItemAtPos can be passed in
    // directly.
    return Index >= 0 && Index < count() && items().Items(Index).Enabled();
}

void TCustomItemSelector::GetItemArea(TRect& R) {
    // ArrangeItems takes only the left and top from this area. The right and bottom set no limit
    // there, as the panel is sized from its cells afterwards.
    R = TRect{FOffSetX, FOffSetY, width() - FOffSetX, height() - FOffSetY};
}

void TCustomItemSelector::GetItemSize(QSize& Size) {
    TExCustomItemSelector& host = *FExItemSelector;
    // A size handler replaces the measuring below completely, and its Size becomes the cell size
    // of all items.
    if (host.OnItemSize) {
        if (!plat::callOut({this, &host}, host.OnItemSize, this, Size)) return;
        return;
    }
    int cw = 0, ch = 0;
    if (host.SelectorType() == stColor) {
        cw = host.ColorBoxWidth();
        ch = host.ColorBoxHeight();
    } else {
        for (int i = 0; i < count(); ++i) {
            const TSelectorItem& it = items().Items(i);
            if (!it.Image().Empty()) {
                cw = std::max(cw, it.Image().Width());
                ch = std::max(ch, it.Image().Height());
            } else if (host.Images() && it.ImageIndex() >= 0) {
                cw = std::max(cw, host.Images()->Width());
                ch = std::max(ch, host.Images()->Height());
            }
        }
    }
    const QFont font = host.ItemAppearance().Font().ToQFont();
    // A caption's size depends on the font and, through pictures in its markup, on the image list.
    // When either changes, the new generation number makes all cached sizes stale at once, without
    // visiting the items.
    if (font != captionFont_ || host.Images() != captionImages_) {
        captionFont_ = font;
        captionImages_ = host.Images();
        ++captionGeneration_;
    }
    int tw = 0, th = 0;
    bool canvasReady = false;
    for (int i = 0; i < count(); ++i) {
        TSelectorItem& it = items().Items(i);
        if (it.Caption().isEmpty()) continue;
        if (it.captionGeneration_ != captionGeneration_) {
            plat::TCanvas& c = Canvas();
            // The font is set once per pass, and only if some caption needs measuring. When all
            // sizes are cached, the canvas is not touched.
            if (!canvasReady) c.Font().Assign(host.ItemAppearance().Font());
            canvasReady = true;
            // The measure reaches the program through the renderer, which may free the selector,
            // its host or the item: the sizing ends there.
            const plat::TWatch held(this, &host, &it);
            const QPoint s = DrawHTMLText(c, it.Caption(), TRect{0, 0, 1000, 500}, host.Images(), false, this);
            if (!held.alive()) return;
            ++captionMeasurements_;
            it.captionSize_ = QSize(s.x(), s.y());
            it.captionGeneration_ = captionGeneration_;
        }
        tw = std::max(tw, it.captionSize_.width());
        th = std::max(th, it.captionSize_.height());
    }
    if (tw > 0) tw += 4;
    const TItemLayout layout = host.ItemLayout();
    if (layout == ilCaptionLeft || layout == ilCaptionRight) {
        int w = 2 * FItemOffSetX;
        if (cw > 0) w += cw;
        if (cw > 0 && tw > 0) w += FCaptionGap;
        if (tw > 0) w += tw;
        // The widest content and the widest caption are added even if they come from different
        // items, so every item fits. Taking offsets of 4 and 2, a gap of 4, pictures of 32 by 16
        // and captions of 50 by 14, tw is 54 and the cell is 8 + 32 + 4 + 54 = 98 wide and 16 + 4
        // = 20 high.
        Size = QSize(w, std::max(th, ch) + 2 * FItemOffSetY);
    } else {
        int h = 2 * FItemOffSetY;
        if (ch > 0) h += ch;
        if (ch > 0 && th > 0) h += FCaptionGap;
        if (th > 0) h += th;
        // Here the heights add up and the widths compete. The same figures give a width of 54 + 8
        // = 62 and a height of 4 + 16 + 4 + 14 = 38.
        Size = QSize(std::max(tw, cw) + 2 * FItemOffSetX, h);
    }
}

bool TCustomItemSelector::ArrangeItems() {
    const int n = count();
    if (n == 0) {
        resize(100, 50);
        return true;
    }
    // The cells may move under a resting mouse, so the old highlight could point at the wrong
    // item. The next mouse move finds it again.
    FItemHot = -1;
    QSize size;
    // The size handler may free the selector, or the window holding it: the layout stops there.
    if (!plat::runOut(this, [&] { GetItemSize(size); })) return false;
    const int w = size.width(), h = size.height();
    TRect area;
    GetItemArea(area);
    const int x0 = area.Left, y0 = area.Top;
    const int columns = std::max(1, FExItemSelector->Columns());
    // Item i stands in column i mod columns of row i div columns. Items appended under the same
    // cell size, columns and area are placed alone: the others' cells have not moved.
    const bool same = arrangedCount_ > 0 && arrangedCount_ <= n && items().Reorders() == arrangedReorders_ &&
                      &items().Items(arrangedCount_ - 1) == arrangedLast_ && size == arrangedSize_ &&
                      columns == arrangedColumns_ && area.Left == arrangedArea_.Left && area.Top == arrangedArea_.Top;
    // With six items placed, two appended and three columns, the loop starts at 6, and item 7 goes
    // to column 7 % 3 = 1 of row 7 / 3 = 2.
    for (int i = same ? arrangedCount_ : 0; i < n; ++i) {
        const int x = x0 + (i % columns) * w, y = y0 + (i / columns) * h;
        items().Items(i).SetRect(TRect{x, y, x + w, y + h});
    }
    arrangedCount_ = n;
    arrangedSize_ = size;
    arrangedColumns_ = columns;
    arrangedArea_ = area;
    arrangedReorders_ = items().Reorders();
    // Kept for comparing addresses only; it may outlive its item and must not be read through.
    arrangedLast_ = &items().Items(n - 1);
    // Left edge of the last used column and top of the last row. Five items in three columns,
    // cells of 40 by 20 and offsets of 2 give 82 and 22, so the panel becomes 124 by 44 with the
    // margin repeated on the right and below.
    const int maxX = x0 + (std::min(n, columns) - 1) * w, y = y0 + ((n - 1) / columns) * h;
    resize(maxX + w + x0, y + h + y0);
    // A resize to the same size repaints nothing, although captions or pictures may have changed.
    update();
    return true;
}

int TCustomItemSelector::ItemAtPos(int X, int Y) const {
    for (int i = 0; i < count(); ++i) {
        const TRect& r = items().Items(i).Rect();
        // Right and bottom edges are excluded, because neighbouring cells share them and a point
        // must belong to one cell only. The margins around the cells give -1.
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
    }
    return -1;
}

void TCustomItemSelector::paintEvent(QPaintEvent* event) {
    // In the window's repaint the picture painted ahead is copied: nothing is drawn here.
    if (!PaintsInEvent()) {
        plat::TCustomControl::paintEvent(event);
        return;
    }
    paintRect_ = event->rect();
    // A grab draws here, and the drawing handlers may free the selector.
    if (!plat::runOut(this, [&] { plat::TCustomControl::paintEvent(event); })) return;
    // A paint ahead of the repaint covers the whole selector.
    paintRect_ = QRect();
}

void TCustomItemSelector::Paint() {
    plat::TCanvas& c = Canvas();
    c.Brush().SetColor(FExItemSelector->Color());
    c.Brush().SetStyle(plat::bsSolid);
    // Outside paintEvent paintRect_ is empty and the whole panel is drawn. When DrawItem answers
    // false the panel may be gone, so the loop below returns without asking for the count again.
    const QRect area = paintRect_.isValid() ? paintRect_ : rect();
    c.FillRect(TRect::fromQRect(area));
    // Only the cells the paint touches: opening a long list costs what is in view.
    for (int i = 0; i < count(); ++i)
        if (items().Items(i).Rect().toQRect().intersects(area) && !DrawItem(i, c)) return;
}

void TCustomItemSelector::InvalidateItem(int Index) {
    // The range test lets callers pass an old index that the items have since shrunk below.
    if (Index >= 0 && Index < count()) update(items().Items(Index).Rect().toQRect());
}

// False when a handler or the caption's rendering freed the panel, its host or the item, and the
// caller must stop at once. An index out of range draws nothing and answers true.
bool TCustomItemSelector::DrawItem(int Index, plat::TCanvas& Canvas) {
    if (Index < 0 || Index >= count() || !FExItemSelector) return true;
    TExCustomItemSelector& host = *FExItemSelector;
    const TSelectorItem& item = items().Items(Index);
    TRect R = item.Rect();
    if (R.Left < 0 && R.Right < 0) return true;
    const TItemAppearance& a = host.ItemAppearance();
    TColor border = a.BorderColor, top = a.BorderColorTop, bottom = a.BorderColorBottom, edge = a.EdgeColor;
    TColor fill = None, fillTo = None, mirror = None, mirrorTo = None;
    const bool hot = Index == FItemHot, selected = Index == FItemIndex;
    auto take = [&](TColor c, TColor cTo, TColor m, TColor mTo, TColor plain) {
        fill = c;
        fillTo = cTo;
        mirror = m;
        mirrorTo = mTo;
        // A plain border colour replaces the whole frame: clearing top, bottom and edge sends the
        // drawing below to the gradient box with its single border.
        if (plain != None) {
            border = plain;
            top = bottom = edge = None;
        }
    };
    // The selected colours are taken after the hot ones and win for an item that is both. If only
    // the hot state has a plain border colour, that border stays around the selected fill.
    if (hot) take(a.ColorHot, a.ColorHotTo, a.ColorMirrorHot, a.ColorMirrorHotTo, a.BorderColorHot);
    if (selected)
        take(a.ColorSelected, a.ColorSelectedTo, a.ColorMirrorSelected, a.ColorMirrorSelectedTo, a.BorderColorSelected);
    if (!hot && !selected) {
        Canvas.Brush().SetStyle(plat::bsSolid);
        Canvas.Brush().SetColor(host.Color());
        Canvas.FillRect(R);
    } else if (top == None) {
        DrawGradientBox(&Canvas, R, fill, fillTo, border, 1, true);
    } else {
        DrawSelectionRect(Canvas, fill, fillTo, mirror, mirrorTo, top, bottom, border, edge, host.Color(), R, 0);
    }
    // The background and frame are already drawn, and the handler takes over the picture and the
    // caption. R is a copy, so the item's own rectangle stays as arranged.
    if (host.OnDrawItem) {
        return plat::callOut({this, &host}, host.OnDrawItem, this, Canvas, R, Index);
    }
    const plat::TImageList* images = host.Images();
    int cw = 0, ch = 0;
    enum { None_, Box, Picture, ListImage } content = None_;
    // The order of choice, colour box, then the item's own picture, then the image list, has to
    // match GetItemSize, or the cells would be sized for other contents than those drawn.
    if (host.SelectorType() == stColor) {
        cw = host.ColorBoxWidth();
        ch = host.ColorBoxHeight();
        content = Box;
    } else if (!item.Image().Empty()) {
        cw = item.Image().Width();
        ch = item.Image().Height();
        content = Picture;
    } else if (images && item.ImageIndex() >= 0) {
        cw = images->Width();
        ch = images->Height();
        content = ListImage;
    }
    const TRect C{R.Left + FItemOffSetX, R.Top + FItemOffSetY, R.Right - FItemOffSetX, R.Bottom - FItemOffSetY};
    // C stays the full inner area for placing the picture, while T is cut down to the part left
    // for the caption.
    TRect T = C;
    Canvas.Font().Assign(a.Font());
    if (hot) Canvas.Font().SetColor(a.ColorHotText);
    if (selected) Canvas.Font().SetColor(a.ColorSelectedText);
    Canvas.Brush().SetStyle(plat::bsClear);
    auto drawContent = [&](int X, int Y) {
        switch (content) {
            case Box:
                Canvas.Brush().SetStyle(plat::bsSolid);
                Canvas.Brush().SetColor(item.Color());
                Canvas.Pen().SetColor(plat::clBlack);
                Canvas.Pen().SetWidth(1);
                Canvas.Pen().SetStyle(plat::psSolid);
                Canvas.Rectangle(X, Y, X + cw, Y + ch);
                // The caption is drawn with the same canvas, and a brush left solid would fill
                // behind its text.
                Canvas.Brush().SetStyle(plat::bsClear);
                break;
            case Picture:
                Canvas.Draw(X, Y, item.Image());
                break;
            case ListImage:
                images->Draw(Canvas, X, Y, item.ImageIndex(), item.Enabled());
                break;
            case None_:
                break;
        }
    };
    const QString& caption = item.Caption();
    // Laying the caption out reaches the program through the renderer, which may free the
    // selector, its host or the item: the drawing ends there.
    const plat::TWatch held(this, &host, &item);
    const auto text = [&](bool Paint, QPoint& Size) {
        return plat::runOut(held, [&] {
            // untouched after: only the size is kept
            Size = DrawHTMLText(Canvas, caption, T, images, Paint, this);
        });
    };
    // Measures the caption in T and moves T down to centre it.
    const auto centre = [&](QPoint& Size) {
        if (!text(false, Size)) return false;
        // In an area 40 high, a caption 14 high moves T down by 13. A caption as high as the area
        // or higher stays at the top.
        if (Size.y() < T.Height()) T.Top += (T.Height() - Size.y()) / 2;
        return true;
    };
    QPoint measured, drawn;
    switch (host.ItemLayout()) {
        case ilCaptionLeft: {
            int X = C.Left;
            if (!caption.isEmpty()) {
                T.Right -= cw;
                if (!centre(measured) || !text(true, drawn)) return false;
                // The picture follows the measured caption and not the cell's right edge, so its
                // place varies from item to item: a left edge of 4, a caption 30 wide and a gap of
                // 4 put it at 38.
                X = C.Left + measured.x() + FCaptionGap;
            }
            drawContent(X, content == Box ? C.Top : C.Top + (C.Height() - ch) / 2);
            break;
        }
        case ilCaptionRight: {
            const int X = C.Left;
            drawContent(X, content == Box ? C.Top : C.Top + (C.Height() - ch) / 2);
            // Without a picture or box, the caption keeps the full width and starts at the left
            // edge.
            if (content != None_) T.Left = X + cw + FCaptionGap;
            if (!caption.isEmpty() && (!centre(measured) || !text(true, drawn))) return false;
            break;
        }
        case ilCaptionTop: {
            int Y;
            if (!caption.isEmpty()) {
                T.Bottom -= ch;
                if (!text(true, drawn)) return false;
                // Painting returns the size as well, so the caption needs no separate measuring
                // here: it is not centred in height, and the picture goes right below it.
                Y = T.Top + drawn.y() + FCaptionGap;
            } else {
                Y = C.Top + (C.Height() - ch) / 2;
            }
            drawContent(C.Left + (C.Width() - cw) / 2, Y);
            break;
        }
        case ilCaptionBottom: {
            const int Y = caption.isEmpty() ? C.Top + (C.Height() - ch) / 2 : C.Top;
            drawContent(C.Left + (C.Width() - cw) / 2, Y);
            if (content != None_) T.Top = Y + ch + FCaptionGap;
            if (!caption.isEmpty() && !text(true, drawn)) return false;
            break;
        }
    }
    return true;
}

void TCustomItemSelector::SetItemIndex(int Value) {
    // A disabled item is refused before anything changes, so the earlier selection stays.
    if (Value >= 0 && Value < count() && !items().Items(Value).Enabled()) return;
    const int old = FItemIndex;
    if (old >= 0 && old != Value) {
        FItemIndex = -1;
        InvalidateItem(old);
    }
    FItemIndex = Value;
    // A value of -1 clears the selection without a notice. Choosing the item already selected does
    // raise OnItemSelect again, as this method does not stop at an unchanged index. The call comes
    // last because its handler may free the panel.
    if (Value >= 0) {
        InvalidateItem(Value);
        if (!plat::callOut(this, OnItemSelect, this)) return;
    }
}

void TCustomItemSelector::SetItemHot(int Index) {
    if (Index == FItemHot) return;
    // Disabled items never take the highlight by this route; the current highlight then stays
    // where it is.
    if (Index >= 0 && Index < count() && !items().Items(Index).Enabled()) return;
    const int old = FItemHot;
    if (old >= 0) {
        FItemHot = -1;
        InvalidateItem(old);
    }
    FItemHot = Index;
    if (Index >= 0) InvalidateItem(Index);
}

void TCustomItemSelector::SelectFirst() {
    if (count() > 0) SetItemIndex(0);
}

void TCustomItemSelector::SelectLast() {
    if (count() > 0) SetItemIndex(count() - 1);
}

// Without a selection this starts at the first item. At the last item it stays put and does not
// wrap round, and no notice is raised.
void TCustomItemSelector::SelectNext() {
    if (count() == 0) return;
    if (FItemIndex == -1)
        SetItemIndex(0);
    else if (FItemIndex + 1 < count())
        SetItemIndex(FItemIndex + 1);
}

void TCustomItemSelector::SelectPrevious() {
    if (count() == 0) return;
    if (FItemIndex == -1)
        SetItemIndex(0);
    else if (FItemIndex - 1 >= 0)
        SetItemIndex(FItemIndex - 1);
}

void TCustomItemSelector::HotNext() {
    if (count() == 0) return;
    // The highlight walks from its own position, independent of the selection, and starts at the
    // first item when there is none.
    if (FItemHot == -1)
        SetItemHot(0);
    else if (FItemHot + 1 < count())
        SetItemHot(FItemHot + 1);
}

void TCustomItemSelector::HotPrevious() {
    if (count() == 0) return;
    if (FItemHot == -1)
        SetItemHot(0);
    else if (FItemHot - 1 >= 0)
        SetItemHot(FItemHot - 1);
}

bool TCustomItemSelector::LookupItem(const QString& S) {
    for (int i = 0; i < count(); ++i) {
        // Markup and outer blanks are removed first, so the search sees the text as the user reads
        // it. S is compared as it comes, so the caller must supply it in the same letter case; the
        // first match in item order wins.
        const QString t = UpperCaseUnless(StripHTMLTags(items().Items(i).Caption()).trimmed(), false);
        if (t.startsWith(S)) {
            SetItemIndex(i);
            // Returns without reading the items again, since the choice's handler may have freed
            // them. A disabled match also answers true, although SetItemIndex refuses it.
            return true;
        }
    }
    return false;
}

void TCustomItemSelector::MouseMove(plat::TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { plat::TCustomControl::MouseMove(Shift, X, Y); })) return;
    const int i = ItemAtPos(X, Y);
    if (i >= 0 && i != FItemHot) {
        // A disabled item takes the highlight away from the previous one but still supplies its
        // own hint.
        SetItemHot(enabledItem(i) ? i : -1);
        setToolTip(items().Items(i).Hint());
        // Removes the previous item's hint from the screen; otherwise it could stay up over the
        // new item.
        QToolTip::hideText();
    } else if (i < 0 && FItemHot >= 0) {
        SetItemHot(-1);
    }
}

void TCustomItemSelector::MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { plat::TCustomControl::MouseDown(Button, Shift, X, Y); })) return;
    const int i = ItemAtPos(X, Y);
    // A press beside the items gives -1, which enabledItem rejects. The choice is the last step,
    // as its handler may free the panel.
    if (enabledItem(i)) SetItemIndex(i);
}

void TCustomItemSelector::MouseLeave() {
    if (!plat::runOut(this, [&] { plat::TCustomControl::MouseLeave(); })) return;
    if (FItemHot >= 0) SetItemHot(-1);
}

void GrowForTheList(TExCustomDropDown& Edit, TExCustomItemSelector& List, int PanelHeight) {
    TDropDownForm* form = Edit.DropDownForm();
    if (!form) return;
    // Becomes the height left for the list: a form 200 high with borders of 1 and a visible header
    // of 24 leaves 174.
    int room = form->height() - 2 * Edit.DropDownBorderWidth;
    if (Edit.DropDownHeader().Visible()) room -= Edit.DropDownHeader().Height();
    if (Edit.DropDownFooter().Visible()) room -= Edit.DropDownFooter().Height();
    int grow = Edit.DropDownWidth() < 1 ? 2 * Edit.DropDownBorderWidth : 0;
    // The second test foresees a bar that is not there yet: a panel 300 high in a room of 174 will
    // need one once the form is laid out.
    const int bar = List.VerticalScrollBarShown() || PanelHeight > room ? List.VerticalScrollBarRoom() : 0;
    grow += bar;
    if (grow == 0) return;
    // The form grows by the bar and, when no width of at least 1 is set, by both borders, the list
    // by the bar alone. A border of 1 and a bar of 15 make the form 17 wider and the list 15. Each
    // call adds to the current widths, so it belongs once after each fresh sizing.
    form->resize(form->width() + grow, form->height());
    List.resize(List.width() + bar, List.height());
}

}  // namespace dropdowns
