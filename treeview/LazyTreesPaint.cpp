// Painting of the tree control: PaintTree walks the rows of a window of the tree and composes each
// row from its decorations (tree lines, expand button, check, state and node images, cell marks) and
// the node's own content, which the string and draw trees paint.
#include <QApplication>
#include "platform/CallOut.h"
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Guard.h"
#include "platform/Themes.h"
#include "treeview/LazyTrees.Utils.h"
#include "treeview/LazyTrees.h"

using enum TLazyTreeState;
using enum TLazyNodeState;
using enum TLTInternalPaintOption;
using enum TLTLineType;
using plat::TRect;

namespace {

// Rounded a * b / c, halves away from zero.
int MulDiv(int a, int b, int c) {
    // A zero divisor gives -1 instead of a failed division. Otherwise the product is taken in 64
    // bits, doubled, raised by |c| and divided by 2|c|, which rounds to the nearest: 7 * 50 / 100
    // becomes (700 + 100) / 200 = 4, and -7 gives -4.
    if (c == 0) return -1;
    const int64_t p = int64_t(a) * b;
    const int64_t q = (std::abs(p) * 2 + std::abs(c)) / (2 * std::abs(int64_t(c)));
    return int((p < 0) != (c < 0) ? -q : q);
}

// Nearest integer, halves to even.
int RoundHalfEven(double v) {
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 4.5 gives 4 and 5.5 gives 6. This differs from MulDiv above, so swapping one for
    // the other moves pictures by a pixel.
    return int(std::nearbyint(v));
}

// This helper and the two below read the options at the moment of the call. A change made by a
// handler shows in the next test, unlike the copy PaintTreeAt takes once for its own tests.
bool HasPaint(const TLazyTreeCore& t, TLTPaintOption o) {
    return t.TreeOptions().PaintOptions().Contains(o);
}
bool HasMisc(const TLazyTreeCore& t, TLTMiscOption o) {
    return t.TreeOptions().MiscOptions().Contains(o);
}
bool HasSel(const TLazyTreeCore& t, TLTSelectionOption o) {
    return t.TreeOptions().SelectionOptions().Contains(o);
}

// ---- The shared check picture lists ----

// One picture of the index scheme: 0 empty; radio unchecked, radio checked, check unchecked, check
// checked, check mixed, button, each normal, hot, pressed, disabled.
QImage StyleCheckPicture(int index, QSize size, bool flat) {
    // The picture starts fully transparent, so that the row's background and selection show around
    // the indicator once it is drawn over them.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (index <= 0) return image;
    QStyle* style = QApplication::style();
    QPainter p(&image);
    // Four looks follow each other in each group, counted from index 1. Index 14 gives group 13 /
    // 4 = 3, the checked box, and look 13 % 4 = 1, hot.
    const int group = (index - 1) / 4, look = (index - 1) % 4;
    QStyleOptionButton opt;
    opt.rect = QRect(QPoint(0, 0), size);
    opt.palette = QApplication::palette();
    // The disabled look is set in two places, the palette's colour group here and the missing
    // State_Enabled flag below, because a style may go by either of them.
    if (look == 3) opt.palette.setCurrentColorGroup(QPalette::Disabled);
    opt.state = look == 3 ? QStyle::State_None : QStyle::State_Enabled;
    if (look == 1) opt.state |= QStyle::State_MouseOver;
    if (look == 2) opt.state |= QStyle::State_Sunken;
    if (flat) opt.features |= QStyleOptionButton::Flat;
    switch (group) {
        case 0:
        case 1:
            opt.state |= group == 0 ? QStyle::State_Off : QStyle::State_On;
            style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &opt, &p);
            break;
        case 2:
        case 3:
        case 4:
            opt.state |= group == 2 ? QStyle::State_Off : group == 3 ? QStyle::State_On : QStyle::State_NoChange;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
            break;
        // Group 5, the buttons, is left transparent here. BuildCheckList asks this function for
        // indexes 0 to 20 only and takes the button pictures from another list.
        default: break;
    }
    return image;
}

// A picture strip of our own resources, as a bitmap (a null one when it is missing).
QImage Resource(const char* name) {
    return QImage(QStringLiteral(":/treeview/%1.png").arg(QLatin1String(name)));
}

// The resource strip of a check picture kind.
const char* CheckResourceName(TCheckImageKind kind) {
    switch (kind) {
        case TCheckImageKind::ckLightCheck: return "LT_CHECK_LIGHT";
        case TCheckImageKind::ckDarkCheck: return "LT_CHECK_DARK";
        case TCheckImageKind::ckLightTick: return "LT_TICK_LIGHT";
        case TCheckImageKind::ckDarkTick: return "LT_TICK_DARK";
        case TCheckImageKind::ckFlat: return "LT_FLAT";
        case TCheckImageKind::ckXP: return "LT_XP";
        // The kinds without a strip answer null, which sends BuildCheckList on to draw the
        // pictures with the application's style.
        default: return nullptr;
    }
}

// A strip cut into square pictures as high as it is, the top-left pixel's colour see-through.
std::unique_ptr<plat::TImageList> ListFromStrip(const QImage& strip) {
    // A missing strip has height 0 and gives an empty list, not a null one, so a caller can use
    // the pointer without a test. The return below must come before the first pixel is read, since
    // a null image has none.
    auto list = std::make_unique<plat::TImageList>(strip.height(), strip.height());
    if (strip.isNull()) return list;
    plat::TBitmap bitmap;
    bitmap.SetImage(strip);
    list->AddMasked(bitmap, plat::FromQRgb(strip.pixel(0, 0)));
    return list;
}

std::unique_ptr<plat::TImageList> BuildCheckList(TCheckImageKind kind) {
    if (const char* name = CheckResourceName(kind)) return ListFromStrip(Resource(name));
    // The system kinds are drawn by the style's check-box and radio indicators in its own size.
    QStyle* style = QApplication::style();
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight));
    auto list = std::make_unique<plat::TImageList>(size.width(), size.height());
    // The pictures are added in the order of their index, with the empty one at 0, so that the
    // number CheckImageIndexFor returns is also the position in the list.
    for (int i = 0; i < 21; ++i) {
        plat::TBitmap bitmap(size.width(), size.height(), plat::pf32bit);  // keeps the see-through pixels
        bitmap.SetImage(StyleCheckPicture(i, size, kind == TCheckImageKind::ckSystemFlat));
        list->Add(bitmap);
    }
    // The button pictures come from the dark list (the flat one for the flat kind), centred.
    const plat::TImageList* source = CheckListOfKind(kind == TCheckImageKind::ckSystemFlat ? TCheckImageKind::ckFlat
                                                                                           : TCheckImageKind::ckDarkCheck);
    // These four follow the 21 above, which puts the buttons at indexes 21 to 24. A source picture
    // larger than the indicator gets a negative offset and is cropped: 16 pixels in 13 start at
    // (13 - 16) / 2 = -1.
    for (int i = 21; i < 25; ++i) {
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.drawImage((size.width() - source->Width()) / 2, (size.height() - source->Height()) / 2, source->Image(i));
        // Drawing ends before the bitmap takes the picture, so that it gets the finished pixels
        // while no painter is open on them.
        p.end();
        plat::TBitmap bitmap(size.width(), size.height(), plat::pf32bit);
        bitmap.SetImage(picture);
        list->Add(bitmap);
    }
    return list;
}

}  // namespace

// Writes to the target only what differs. A difference in name, height, style or orientation
// assigns the whole font, a difference in colour alone sets the colour, and equal fonts are not
// touched. DoBeforeCellPaint calls this for each cell it has a handler for, so a row of like cells
// costs comparisons only. A write may run the font's change notice.
void lazytree::TakeFont(plat::TQuietFont& Target, const plat::TFont& Source) {
    if (Target.Name() == Source.Name() && Target.Height() == Source.Height() && Target.Style() == Source.Style() &&
        Target.Orientation() == Source.Orientation()) {
        if (Target.Color() != Source.Color()) Target.SetColor(Source.Color());
        return;
    }
    Target.Assign(Source);
}

// Made by the first call and kept until the process ends; the initialisation of a local static
// runs once even with several threads. The pointer is never null, but the list is empty when its
// strip is missing.
const plat::TImageList* UtilityImages() {
    static const std::unique_ptr<plat::TImageList> list = ListFromStrip(Resource("LT_UTILITIES"));
    return list.get();
}

// Null is the answer for the custom kind alone, whose pictures belong to the tree that uses them.
// The lists returned for the other kinds stay owned here, so callers must not delete them.
const plat::TImageList* CheckListOfKind(TCheckImageKind Kind) {
    if (Kind == TCheckImageKind::ckCustom) return nullptr;
    // Shared by every tree of the process, made on first use and kept for the process's life.
    static std::recursive_mutex lock;
    static std::map<TCheckImageKind, std::unique_ptr<plat::TImageList>> lists;
    // The mutex is recursive because building a style-drawn kind calls this function again on the
    // same thread, for the strip its buttons come from. With a plain mutex that inner call would
    // lock up.
    std::lock_guard guard(lock);
    // The reference stays good while the inner call adds its own kind, because std::map does not
    // move its elements on insertion. A container that moves them would leave it dangling when the
    // built list is assigned.
    std::unique_ptr<plat::TImageList>& list = lists[Kind];
    if (!list) list = BuildCheckList(Kind);
    return list.get();
}

// Turns a check type and state into an index of the check lists, or -1 for no picture. With a
// node, the type, state and enabled flag passed in are replaced by the node's own, and hot is
// possible only then. Without one, the arguments stand, which lets a caller ask for a picture that
// belongs to no node.
int CheckImageIndexFor(TLazyTreeCore& Tree, PLazyNode Node, TCheckType ImgCheckType, TCheckState ImgCheckState,
                       bool ImgEnabled, bool TreeEnabled) {
    bool hot = false;
    if (Node) {
        ImgCheckType = Node->CheckType;
        ImgCheckState = Node->CheckState;
        ImgEnabled = !Node->States.Contains(vsDisabled) && TreeEnabled;
        hot = Node == Tree.HotNode();
    }
    using enum TCheckState;
    // The three disabled states are folded into the normal ones plus a cleared enabled flag, so
    // that the choice below has to know just the normal and pressed states.
    switch (ImgCheckState) {
        case csUncheckedDisabled: ImgCheckState = csUncheckedNormal; ImgEnabled = false; break;
        case csCheckedDisabled: ImgCheckState = csCheckedNormal; ImgEnabled = false; break;
        case csMixedDisabled: ImgCheckState = csMixedNormal; ImgEnabled = false; break;
        default: break;
    }
    if (ImgCheckType == TCheckType::ctNone) return -1;
    // Tri-state boxes share the check box pictures. A mixed state also takes the check box group
    // whatever the type, as there is no mixed radio or button picture: a mixed radio button gives
    // 17.
    if (ImgCheckType == TCheckType::ctTriStateCheckBox) ImgCheckType = TCheckType::ctCheckBox;
    const bool mixed = ImgCheckState == csMixedNormal || ImgCheckState == csMixedPressed;
    if (mixed) ImgCheckType = TCheckType::ctCheckBox;
    const bool pressed = ImgCheckState == csUncheckedPressed || ImgCheckState == csCheckedPressed ||
                         ImgCheckState == csMixedPressed;
    // The first picture of the group; +1 hot, +2 pressed, +3 disabled.
    int first = 0;
    switch (ImgCheckType) {
        case TCheckType::ctCheckBox:
            // Traced for a checked box: the group starts at 13, so normal gives 13, hot 14,
            // pressed 15 and disabled 16.
            first = mixed ? 17 : (ImgCheckState == csCheckedNormal || ImgCheckState == csCheckedPressed) ? 13 : 9;
            break;
        case TCheckType::ctRadioButton:
            first = (ImgCheckState == csCheckedNormal || ImgCheckState == csCheckedPressed) ? 5 : 1;
            break;
        case TCheckType::ctButton: first = 21; break;
        default: return -1;
    }
    // The order of the tests is the order of precedence: disabled wins over pressed, and pressed
    // over hot.
    if (!ImgEnabled) return first + 3;
    if (pressed) return first + 2;
    return hot ? first + 1 : first;
}

// ---- Properties ----

void TBaseLazyTree::WatchImageList(const plat::TImageList*& Slot, const plat::TImageList* Value,
                                   std::function<void()> Gone) {
    // The old list is told first, while the slot still points at it. If it kept the watch, its end
    // would later run Gone and clear a newer list that had nothing to do with it.
    if (Slot) Slot->Unwatch(&Slot);
    Slot = Value;
    // The slot's address is what identifies the watch, so the slot must be a member that stays in
    // place, not a local copy. A null value ends the old watch and starts none.
    if (Value) Value->Watch(&Slot, std::move(Gone));
}

void TBaseLazyTree::SetImages(const plat::TImageList* Value) {
    // The early return keeps one list from being watched twice through the same slot.
    if (Value == FImages) return;
    // A list that goes is forgotten, as a form tells its controls.
    WatchImageList(FImages, Value, [this] { SetImages(nullptr); });
    // The bars' handlers may free the tree: nothing is repainted then.
    if (!ScrollBarsUpdated(true)) return;
    // The pictures take room in a cell (PlaceCellImage gives each its width plus 2), which is why
    // the scroll bars are brought up to date before this repaint.
    Invalidate();
}

void TBaseLazyTree::SetStateImages(const plat::TImageList* Value) {
    if (Value == FStateImages) return;
    WatchImageList(FStateImages, Value, [this] { SetStateImages(nullptr); });
    if (!ScrollBarsUpdated(true)) return;
    Invalidate();
}

void TBaseLazyTree::SetCustomCheckImages(const plat::TImageList* Value) {
    if (Value == FCustomCheckImages) return;
    // When the list goes, the slot is emptied first and the kind then set to ckSystemDefault,
    // whose list is kept by the process. In the reverse order, the custom list would still be in
    // its slot while the new kind is set.
    WatchImageList(FCustomCheckImages, Value, [this] {
        SetCustomCheckImages(nullptr);
        SetCheckImageKind(TCheckImageKind::ckSystemDefault);
    });
    // The list in use follows only while the custom kind is chosen. Otherwise the value waits in
    // FCustomCheckImages until SetCheckImageKind is called with ckCustom.
    if (CheckImageKind == TCheckImageKind::ckCustom) {
        FCheckImages = Value;
        Invalidate();
    }
}

void TBaseLazyTree::SetCheckImageKind(TCheckImageKind Value) {
    // The same kind is a reason to return only when a list is already held. With none held yet,
    // the call goes on and fetches it.
    if (Value == CheckImageKind && FCheckImages) return;
    CheckImageKind = Value;
    FCheckImages = Value == TCheckImageKind::ckCustom ? FCustomCheckImages : CheckListOfKind(Value);
    Invalidate();
}

// The button pictures are kept ready drawn, so a new style shows only after they are built again.
// The value is written before that because the building reads it.
void TBaseLazyTree::SetButtonStyle(TLTButtonStyle Value) {
    if (Value == ButtonStyle) return;
    ButtonStyle = Value;
    // The picture handler may free the tree.
    if (!plat::runOut(this, [this] { BuildButtonBitmaps(); })) return;
    Invalidate();
}

void TBaseLazyTree::SetButtonFillMode(TLTButtonFillMode Value) {
    if (Value == ButtonFillMode) return;
    ButtonFillMode = Value;
    // The picture handler may free the tree.
    if (!plat::runOut(this, [this] { BuildButtonBitmaps(); })) return;
    Invalidate();
}

void TBaseLazyTree::SetLineStyle(TLTLineStyle Value) {
    if (Value == LineStyle) return;
    // Only the line pattern is built again; the six button pictures do not depend on the line
    // style and are kept.
    LineStyle = Value;
    // The line pattern handler may free the tree.
    if (!plat::runOut(this, [this] { BuildButtonBitmaps(false, true); })) return;
    Invalidate();
}

void TBaseLazyTree::SetBackground(const QImage& Value) {
    // Unlike the offset setters below, this repaints on each call, even for the same picture.
    // QImage shares its pixels, so keeping the copy costs little.
    FBackground = Value;
    Invalidate();
}

void TBaseLazyTree::SetBackgroundOffsetX(int Value) {
    if (Value == FBackgroundOffsetX) return;
    FBackgroundOffsetX = Value;
    Invalidate();
}

void TBaseLazyTree::SetBackgroundOffsetY(int Value) {
    if (Value == FBackgroundOffsetY) return;
    FBackgroundOffsetY = Value;
    Invalidate();
}

const QImage& TBaseLazyTree::ButtonBitmap(bool Expanded, bool Hot, bool SelectedHot) const {
    // Collapsed pictures lie at 0 to 2 and expanded ones at 3 to 5, each as plain, hot, selected
    // and hot. SelectedHot wins over Hot: an expanded node with both set gives 3 + 2 = 5.
    // BuildButtonBitmaps fills the array in the same order.
    const int index = (Expanded ? 3 : 0) + (SelectedHot ? 2 : Hot ? 1 : 0);
    return FButtons[size_t(index)];
}

// Decides between the focused and the unfocused selection colours, and whether the focus rectangle
// is drawn. With toPopupMode the tree paints as focused while another widget has the keyboard.
bool TBaseLazyTree::PaintFocused() const {
    return hasFocus() || HasPaint(*this, TLTPaintOption::toPopupMode);
}

// ---- Hooks ----

void TBaseLazyTree::DoBeforePaint(TCanvas* Canvas) {
    // The handler may free the tree, and this hook has no result to say so. A caller with more to
    // do must run it through plat::runOut or ask a watch of its own before it touches a member.
    if (!plat::callOut(this, OnBeforePaint, this, Canvas)) return;
}

void TBaseLazyTree::DoAfterPaint(TCanvas* Canvas) {
    if (!plat::callOut(this, OnAfterPaint, this, Canvas)) return;
}

// False means both that the row is painted as usual and that the handler freed the tree.
// PaintTreeAt therefore asks its watch before it acts on the answer.
bool TBaseLazyTree::DoBeforeItemPaint(TCanvas* Canvas, PLazyNode Node, const TRect& ItemRect) {
    bool customDraw = false;
    if (!plat::callOut(this, OnBeforeItemPaint, this, Canvas, Node, ItemRect, customDraw)) return false;
    return customDraw;
}

// Color and EraseAction come in holding the defaults and go back as the handler left them, so a
// handler that sets neither gets the normal background.
void TBaseLazyTree::DoBeforeItemErase(TCanvas* Canvas, PLazyNode Node, const TRect& ItemRect, plat::TColor& Color,
                                      TItemEraseAction& EraseAction) {
    if (!plat::callOut(this, OnBeforeItemErase, this, Canvas, Node, ItemRect, Color, EraseAction)) return;
}

void TBaseLazyTree::DoAfterItemErase(TCanvas* Canvas, PLazyNode Node, const TRect& ItemRect) {
    if (!plat::callOut(this, OnAfterItemErase, this, Canvas, Node, ItemRect)) return;
}

void TBaseLazyTree::DoAfterItemPaint(TCanvas* Canvas, PLazyNode Node, const TRect& ItemRect) {
    if (!plat::callOut(this, OnAfterItemPaint, this, Canvas, Node, ItemRect)) return;
}

void TBaseLazyTree::DoBeforeCellPaint(TCanvas* Canvas, PLazyNode Node, TColumnIndex Column,
                                      TLTCellPaintMode CellPaintMode, const TRect& CellRect, TRect& ContentRect) {
    // Without a handler nothing happens at all, not even the resetting of the font below.
    if (!OnBeforeCellPaint) return;
    // The canvas font's change notice may free the tree: the handler is not asked then.
    const plat::TWatch self(this);
    // Each cell starts from the tree's own font, so that what a handler set for one cell does not
    // carry over to the next.
    lazytree::TakeFont(Canvas->Font(), FFont);
    if (!self.alive()) return;
    // Asking for a margin repaints nothing: what the handler touches is not asked for, and what was
    // waiting for a repaint before goes on waiting. The hold ends on every way out, a raise too.
    struct MarginHold {
        plat::TAheadPicture* picture;
        const plat::TWatch& self;
        ~MarginHold() {
            if (picture && self.alive()) picture->Release();
        }
    };
    // Null in paint mode, which makes the hold and its release do nothing.
    plat::TAheadPicture* held =
        CellPaintMode == TLTCellPaintMode::cpmGetContentMargin ? FAheadPicture : nullptr;
    // The hold is taken just before its guard is made, with nothing between that could raise, so
    // that each Hold gets one Release. The guard skips the release once the tree is gone, because
    // the picture is reached through the tree.
    if (held) held->Hold();
    const MarginHold hold{held, self};
    if (!plat::callOut(this, OnBeforeCellPaint, this, Canvas, Node, Column, CellPaintMode, CellRect, ContentRect)) return;
}

void TBaseLazyTree::DoAfterCellPaint(TCanvas* Canvas, PLazyNode Node, TColumnIndex Column, const TRect& CellRect) {
    if (!plat::callOut(this, OnAfterCellPaint, this, Canvas, Node, Column, CellRect)) return;
}

// True means the handler has painted the area below the rows itself, and PaintTreeAt then leaves
// out its own picture, column colours and plain fill.
bool TBaseLazyTree::DoPaintBackground(TCanvas* Canvas, const TRect& R) {
    bool handled = false;
    if (!plat::callOut(this, OnPaintBackground, this, Canvas, R, handled)) return false;
    return handled;
}

bool TBaseLazyTree::DoGetCellIsEmpty(PLazyNode Node, TColumnIndex Column) {
    // With no handler set, a cell counts as empty here. PaintTreeAt asks this for right-to-left
    // cells and draws no vertical grid line beside an empty one.
    bool empty = true;
    if (!plat::callOut(this, OnGetCellIsEmpty, this, Node, Column, empty)) return false;
    return empty;
}

// The base tree has no content to measure. With a width of 0 the selection mark in PaintCellFrame
// shrinks to nothing, unless grid extensions or full row selection give it the whole cell.
int TBaseLazyTree::DoGetNodeWidth(PLazyNode, TColumnIndex, TCanvas*) {
    return 0;
}

int TBaseLazyTree::DoGetNodeExtraWidth(PLazyNode, TColumnIndex, TCanvas*) {
    return 0;
}

// Finds the margin by running the before-paint handler in margin mode on a copy of the cell's
// rectangle and comparing the two. Without a handler the margin is zero on all sides, and the same
// answer is given when the tree or the node goes on the way.
QPoint TBaseLazyTree::DoGetCellContentMargin(PLazyNode Node, TColumnIndex Column, TLTCellContentMarginType Type,
                                             TCanvas* Canvas) {
    if (!OnBeforeCellPaint) return {0, 0};
    // The rectangle's handlers may free the tree or delete the node; the paint handler may free the
    // tree: there is no margin then.
    const plat::TWatch self(this);
    // The watch clears Node when that node is deleted, which is what the test after the rectangle
    // relies on.
    TNodeWatch watch(*this, Node);
    const TRect r = GetDisplayRect(Node, Column, true, false, false);
    if (!self.alive() || !Node) return {0, 0};
    TRect c = r;
    DoBeforeCellPaint(Canvas ? Canvas : &this->Canvas(), Node, Column, TLTCellPaintMode::cpmGetContentMargin, r, c);
    if (!self.alive()) return {0, 0};
    // Take a cell from 0 to 100 across whose handler leaves 4 to 98. All sides give 100 - 94 = 6,
    // the top left gives 4 and the bottom right 2; the vertical part works alike.
    switch (Type) {
        case TLTCellContentMarginType::ccmtAllSides: return {r.Width() - c.Width(), r.Height() - c.Height()};
        case TLTCellContentMarginType::ccmtTopLeftOnly: return {c.Left - r.Left, c.Top - r.Top};
        case TLTCellContentMarginType::ccmtBottomRightOnly: return {r.Right - c.Right, r.Bottom - c.Bottom};
    }
    return {0, 0};
}

void TBaseLazyTree::DoPaintNode(TLTPaintInfo&) {}

// No cell spreads over its neighbours here, so the next column to paint is simply the next visible
// one, or InvalidColumn without header columns. PaintTreeAt takes a false result to mean that the
// tree is gone and stops at once.
bool TBaseLazyTree::SpanPaintCell(TLTPaintInfo& PaintInfo, TColumnIndex& NextNonEmpty) {
    NextNonEmpty = FHeader->UseColumns() ? FHeader->Columns().GetNextVisibleColumn(PaintInfo.Column) : InvalidColumn;
    return true;
}

// Null means that no list was named, and FetchImageIndex then falls back to the tree's own. Null
// also comes back when the handler freed the tree, so FetchImageIndex checks its watch before it
// reads the lists.
const plat::TImageList* TBaseLazyTree::DoGetImageIndex(PLazyNode Node, TLTImageKind Kind, TColumnIndex Column,
                                                       bool& Ghosted, int& Index) {
    if (OnGetImageIndexEx) {
        // The extended handler finds the usual list already filled in and need only change it for
        // a picture from elsewhere. When this handler is set, OnGetImageIndex is not asked.
        const plat::TImageList* list = Kind == TLTImageKind::ikState ? FStateImages : FImages;
        if (!plat::callOut(this, OnGetImageIndexEx, this, Node, Kind, Column, Ghosted, Index, list)) return {};
        return list;
    }
    if (!plat::callOut(this, OnGetImageIndex, this, Node, Kind, Column, Ghosted, Index)) return {};
    return nullptr;
}

void TBaseLazyTree::DoBeforeDrawLineImage(PLazyNode Node, int Level, int& XPos) {
    // XPos goes by reference: DrawTreeLines draws the level where the handler leaves it and counts
    // the next level on from there, so one shift moves all later levels too.
    if (!plat::callOut(this, OnBeforeDrawTreeLine, this, Node, Level, XPos)) return;
}

bool TBaseLazyTree::MeasureItemHeight(TCanvas* Canvas, PLazyNode Node) {
    // A null canvas stands for the tree's own. PaintTreeAt passes the canvas it paints on and
    // stops when the result is false.
    return TLazyTreeCore::MeasureItemHeight(Canvas ? Canvas : &this->Canvas(), Node);
}

// ---- Button pictures and the line pattern ----

void TBaseLazyTree::BuildButtonBitmaps() {
    BuildButtonBitmaps(true, true);
}

// Builds the six button pictures, the eight-row line pattern, or both. The pictures come from the
// first source that applies: the handler, then the theme, then the drawing below. Either handler
// may free the tree, so callers with more to do go through plat::runOut.
void TBaseLazyTree::BuildButtonBitmaps(bool NeedButtons, bool NeedLines) {
    const bool themed = FStates.Contains(tsUseThemes);
    plat::TThemeData theme = themed ? plat::OpenThemeData(this, u"treeview") : plat::TThemeData();
    QSize size(9, 9);
    // The theme's glyph size replaces the 9 by 9 default, and the pictures, the button's place in
    // the row and its clickable area all follow from it.
    if (theme) size = plat::GetThemePartSize(theme, plat::TVP_GLYPH, plat::GLPS_OPENED);
    FButtonSize = size;
    if (NeedButtons) {
        auto clear = [&](QImage& image) {
            image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);  // the see-through colour
        };
        // All six are made afresh at the current size before anything is drawn, since the old ones
        // may have had another size, and an untouched picture must show nothing.
        for (QImage& image : FButtons) clear(image);
        if (OnPrepareButtonImages) {
            if (!plat::callOut(this, OnPrepareButtonImages, this, FButtons[0], FButtons[1], FButtons[2], FButtons[3], FButtons[4], FButtons[5],
                                  size)) return;
            // The handler may draw pictures of another size: the button is placed and hit by it.
            FButtonSize = QSize(std::max(size.width(), 0), std::max(size.height(), 0));
        } else if (theme) {
            // The three looks of each half are drawn alike; only closed and opened differ, so a
            // themed button does not change under the pointer.
            for (int i = 0; i < 6; ++i) {
                plat::TCanvas canvas(&FButtons[size_t(i)]);
                plat::DrawThemeBackground(theme, canvas, plat::TVP_GLYPH, i < 3 ? plat::GLPS_CLOSED : plat::GLPS_OPENED,
                                          TRect{0, 0, size.width(), size.height()});
            }
        } else {
            const int w = size.width();
            // Two pictures are drawn, the open one and then the closed one, and each is copied to
            // its hot and selected places at the end of the pass.
            for (int minus = 1; minus >= 0; --minus) {
                QImage& image = FButtons[minus ? 3 : 0];
                plat::TCanvas canvas(&image);
                if (ButtonStyle == TLTButtonStyle::bsTriangle) {
                    canvas.Brush().SetColor(plat::clBlack);
                    canvas.Pen().SetColor(plat::clBlack);
                    if (minus)
                        canvas.Polygon({QPoint(0, 2), QPoint(8, 2), QPoint(4, 6)});
                    else
                        canvas.Polygon({QPoint(2, 0), QPoint(6, 4), QPoint(2, 8)});
                } else if (ButtonFillMode == TLTButtonFillMode::fmShaded) {
                    // The canvas has to let go of the image before another one is assigned to it;
                    // a painter must not stay open on a picture that is being replaced.
                    canvas.Release();
                    image = Resource(minus ? "LT_XPBUTTONMINUS" : "LT_XPBUTTONPLUS")
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                } else {
                    switch (ButtonFillMode) {
                        case TLTButtonFillMode::fmTreeColor: canvas.Brush().SetColor(FColors.BackGroundColor()); break;
                        case TLTButtonFillMode::fmWindowColor: canvas.Brush().SetColor(plat::clWindow); break;
                        default: canvas.Brush().SetStyle(plat::bsClear); break;
                    }
                    canvas.Pen().SetColor(FColors.TreeLineColor());
                    canvas.Rectangle(0, 0, w, size.height());
                    canvas.Pen().SetColor(FColors.NodeFontColor());
                    // For the 9 pixel size the bar lies at 9 / 2 = 4, the middle row, and runs
                    // from 2 to 7. The closed picture adds the same stroke upright, which makes
                    // the minus a plus.
                    canvas.MoveTo(2, w / 2);
                    canvas.LineTo(w - 2, w / 2);
                    if (!minus) {
                        canvas.MoveTo(w / 2, 2);
                        canvas.LineTo(w / 2, w - 2);
                    }
                }
                // Released first so that the copies below are taken from a finished drawing.
                canvas.Release();
                FButtons[minus ? 4 : 1] = image.copy();
                FButtons[minus ? 5 : 2] = image.copy();
            }
        }
    }
    if (NeedLines) {
        static constexpr std::array<uint16_t, 8> dotted{0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        switch (LineStyle) {
            // Cleared bits take the line colour in PatternBrush, so a pattern of zeros makes an
            // unbroken line.
            case TLTLineStyle::lsSolid: FLinePattern.fill(0); break;
            case TLTLineStyle::lsDotted: FLinePattern = dotted; break;
            case TLTLineStyle::lsCustomStyle: {
                // The handler hands over a pointer to eight values. They are copied at once, so
                // its array need only last until then. A null pointer gives the dotted pattern.
                const uint16_t* bits = nullptr;
                if (!plat::callOut(this, OnGetLineStyle, this, bits)) return;
                if (bits)
                    std::copy(bits, bits + 8, FLinePattern.begin());
                else
                    FLinePattern = dotted;
                break;
            }
        }
    }
}

namespace {

// The pattern brush of the lines: 0 bits take the line colour, 1 bits the background colour.
QBrush PatternBrush(const std::array<uint16_t, 8>& pattern, plat::TColor line, plat::TColor background) {
    // Lines are drawn many times a row: the last few brushes are kept.
    struct Key {
        // Both colours are part of the key, so that a change of colour finds no old brush and
        // makes a new one.
        std::array<uint16_t, 8> pattern;
        plat::TColor line, background;
        bool operator==(const Key&) const = default;
    };
    // One small store for each thread, so it needs no lock. It is shared by the trees painted on
    // that thread, which does no harm because the key holds all that the brush depends on.
    thread_local std::vector<std::pair<Key, QBrush>> cache;
    const Key key{pattern, line, background};
    for (const auto& [k, brush] : cache)
        if (k == key) return brush;
    QImage texture(8, 8, QImage::Format_RGB32);
    const QRgb l = plat::ToQColor(line).rgb(), b = plat::ToQColor(background).rgb();
    // Bit 7 is the leftmost pixel, and only the low eight bits of each row count. A set bit gives
    // the background colour, so the gaps of a line are painted as well, not left open.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texture.setPixel(x, y, (pattern[size_t(y)] >> (7 - x)) & 1 ? b : l);
    QBrush brush(texture);
    // With eight brushes held, the one added first goes, however recently it was used.
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.emplace_back(key, brush);
    return brush;
}

}  // namespace

void TBaseLazyTree::DottedHorzLine(TLTPaintInfo& PaintInfo, int Left, int Right, int Top) {
    QPainter* p = PaintInfo.Canvas->Painter();
    if (!p) return;
    // Both ends belong to the line: from 10 to 19 gives a width of 10. The ends may come in either
    // order, which right-to-left lines make use of.
    const QRect r(std::min(Left, Right), Top, std::abs(Right - Left) + 1, 1);
    // The texture is laid out from the painter's brush origin and not from the line's own start,
    // so lines drawn in separate pieces have dots that fit together.
    p->fillRect(r, PatternBrush(FLinePattern, FLineColor, FColors.BackGroundColor()));
}

void TBaseLazyTree::DottedVertLine(TLTPaintInfo& PaintInfo, int Top, int Bottom, int Left, bool UseSelectedBkColor) {
    QPainter* p = PaintInfo.Canvas->Painter();
    if (!p) return;
    // The gaps take the selection colour when the line crosses a selected full row, as they would
    // otherwise show as a stripe of background through it.
    const plat::TColor background = !UseSelectedBkColor ? FColors.BackGroundColor()
                                    : PaintFocused()     ? FColors.FocusedSelectionColor()
                                                         : FColors.UnfocusedSelectionColor();
    const QRect r(Left, std::min(Top, Bottom), 1, std::abs(Bottom - Top) + 1);
    p->fillRect(r, PatternBrush(FLinePattern, FLineColor, background));
}

// ---- Tree lines ----

int TBaseLazyTree::BuildLineImage(PLazyNode Node, TLineImage& LineImage) {
    // A builder made for one call works out the whole path from the top. PaintTreeAt keeps one
    // builder for all its rows instead, so that neighbouring rows share the work. The result
    // counts the node's selected ancestors, not the node itself.
    TLineImageBuilder builder(*this);
    const int selected = builder.Build(Node);
    LineImage = builder.Image();
    return selected;
}

// An entry at an ancestor's level: whether the vertical line runs on past the row, to a later shown
// sibling of the ancestor (with children above, to an earlier one).
TLTLineType TLineImageBuilder::AncestorEntry(PLazyNode Node) const {
    if (!FLines) return ltNone;
    const bool on = FPaintOptions.Contains(TLTPaintOption::toChildrenAbove)
                        ? FTree.GetPreviousVisibleSiblingNoInit(Node) != nullptr
                        : FTree.GetNextVisibleSiblingNoInit(Node) != nullptr;
    return on ? ltTopDown : ltNone;
}

// The row's own entry, by its place among its shown siblings.
TLTLineType TLineImageBuilder::OwnEntry(PLazyNode Node, bool TopLevel) const {
    if (!FLines) return ltNone;
    // Under the explorer theme, a row with children gets no joint of its own; the lines of its
    // ancestors are not affected.
    if (FExplorer && Node->ChildCount > 0) return ltNone;
    const bool later = FTree.GetNextVisibleSiblingNoInit(Node) != nullptr;
    if (FPaintOptions.Contains(TLTPaintOption::toChildrenAbove)) {
        // With children above, a row below the top level has its parent beneath it, so its line
        // runs down even when no sibling follows. Only a top-level row without a later sibling
        // ends there.
        const bool lowerOrLater = !TopLevel || later;
        if (FTree.GetPreviousVisibleSiblingNoInit(Node)) return lowerOrLater ? ltTopDownRight : ltTopRight;
        return lowerOrLater ? ltBottomRight : ltRight;
    }
    // Below the top level a line comes down from the parent above, so the upper half is present
    // and only the lower half depends on a later sibling.
    if (!TopLevel) return later ? ltTopDownRight : ltTopRight;
    // At the top level there is no parent to join. A lone row gives ltRight, the first of several
    // ltBottomRight, one between others ltTopDownRight and the last ltTopRight.
    const bool first = FTree.GetPreviousVisibleSiblingNoInit(Node) == nullptr, last = !later;
    return first && last ? ltRight : last ? ltTopRight : first ? ltBottomRight : ltTopDownRight;
}

void TLineImageBuilder::Reset() {
    // These members describe one path and have to be emptied together. The node pointers in FPath
    // and FLevelOf are the pressing part: after a change of the tree's shape they may belong to
    // deleted nodes.
    FPath.clear();
    FEntry.clear();
    FSelected.clear();
    FLastShown.clear();
    FLevelOf.clear();
    FImage.clear();
    FImageAncestors = 0;
}

// Works out the line image of a row and returns how many of its ancestors are selected. The path
// from the top down to the row before is kept, so only the nodes that are new to it cost anything:
// going on to the next sibling finds the parent on the path and adds one node.
int TLineImageBuilder::Build(PLazyNode Node) {
    const TLTPaintOptions paint = FTree.TreeOptions().PaintOptions();
    const TLazyTreeStates states = FTree.TreeStates();
    const bool lines = paint.Contains(TLTPaintOption::toShowTreeLines) &&
                       !(paint.Contains(TLTPaintOption::toHideTreeLinesIfThemed) && states.Contains(tsUseThemes));
    const bool explorer = states.Contains(tsUseExplorerTheme);
    // The kept entries say whether a shown sibling follows, which depends on the options, the
    // shape of the tree and what is visible. When one of these has changed since the last row,
    // everything is worked out afresh.
    if (FFresh || paint != FPaintOptions || lines != FLines || explorer != FExplorer ||
        TLazyTreeCore::ShapeEpoch() != FEpoch || FTree.VisibleCount() != FVisibleCount) {
        Reset();
        FFresh = false;
        FPaintOptions = paint;
        FLines = lines;
        FExplorer = explorer;
        FEpoch = TLazyTreeCore::ShapeEpoch();
        FVisibleCount = FTree.VisibleCount();
    }
    const int showRoot = paint.Contains(TLTPaintOption::toShowRoot) ? 1 : 0;
    // Up from the node to the first node the path holds (or the root): the nodes new to the path.
    PLazyNode root = FTree.RootNode();
    FClimb.clear();
    size_t keep = 0;
    for (PLazyNode a = Node; a != root; a = a->Parent) {
        const auto it = FLevelOf.find(a);
        // FLevelOf is not cleaned when the path gets shorter, so an entry counts only if its level
        // still exists on the path and holds this very node.
        if (it != FLevelOf.end() && it->second < FPath.size() && FPath[it->second] == a) {
            keep = it->second + 1;
            break;
        }
        FClimb.push_back(a);
        ++lazytree::tLineLevels;
    }
    // The four arrays run in step, one element for each level, and must be cut to the same length
    // before new levels are added.
    FPath.resize(keep);
    FEntry.resize(keep);
    FSelected.resize(keep);
    FLastShown.resize(keep);
    // The climb collected the nodes from the bottom up; the path grows from the top down, hence
    // the reverse order.
    for (auto it = FClimb.rbegin(); it != FClimb.rend(); ++it) {
        PLazyNode n = *it;
        const uint32_t level = uint32_t(FPath.size());
        const TLTLineType entry = AncestorEntry(n);
        FPath.push_back(n);
        FEntry.push_back(entry);
        // A running sum: element k counts the selected nodes from the top level through level k,
        // so the answer at the end is a single read.
        FSelected.push_back((level ? FSelected.back() : 0) + (n->States.Contains(vsSelected) ? 1 : 0));
        // Without the root shown, the top level has no entry of its own.
        const bool shown = entry != ltNone && int(level) + showRoot >= 1;
        // Holds the deepest level so far whose entry has a line, or -1. A level without one passes
        // on the value of the level above.
        FLastShown.push_back(shown ? int(level) : level ? FLastShown.back() : -1);
        FLevelOf[n] = level;
    }
    const int level = int(FPath.size()) - 1;
    // Entry k of the image stands for level k + 1 - showRoot; the last is the row's own.
    const int pos = showRoot + level - 1;
    // With the root shown, a row at level 2 gives pos 2: two ancestor entries and its own. Without
    // it, pos is 1: one ancestor entry and its own. A top-level row without the root has pos -1
    // and an empty image.
    const size_t ancestors = size_t(std::max(pos, 0));
    // Image entries are reused only for levels that stayed on the path. With keep at 3 and the
    // root shown, up to 3 + 1 - 1 = 3 entries survive. The previous row's own entry is cut off
    // too, since this count covers ancestor entries only.
    FImageAncestors =
        std::min({FImageAncestors, size_t(std::max<int64_t>(0, int64_t(keep) + showRoot - 1)), ancestors});
    FImage.resize(FImageAncestors);
    for (size_t k = FImageAncestors; k < ancestors; ++k) {
        FImage.push_back(FEntry[k + 1 - size_t(showRoot)]);
        ++lazytree::tLineLevels;
    }
    FImageAncestors = ancestors;
    if (pos >= 0) FImage.push_back(OwnEntry(Node, level == 0));
    // The search stops at the parent's level, because BandEntry treats the row's own entry apart
    // from those of its ancestors.
    const int lastShown = level > 0 ? FLastShown[size_t(level - 1)] : -1;
    // Turned from a tree level into an index of the image: level 1 is entry 1 with the root shown
    // and entry 0 without it. -1 says that no ancestor has a line, which spares BandEntry a scan.
    FLastAncestorLine = lastShown >= 0 ? lastShown + showRoot - 1 : -1;
    return level > 0 ? int(FSelected[size_t(level - 1)]) : 0;
}

void TBaseLazyTree::DrawLineSegments(TLTPaintInfo& PaintInfo, int X, int Y, int H, int VAlign, TLTLineType Style,
                                     bool Reverse) {
    // The upright stroke stands in the middle of the level: an indent of 18 gives 9, and one of 17
    // gives 8.5, which rounds to 8.
    const int half = RoundHalfEven(FIndent / 2.0);
    const int mid = X + half, centre = Y + VAlign, bottom = Y + H;
    // The horizontal stroke leads from the middle towards the content, which lies on the left when
    // the direction is reversed.
    const int end = Reverse ? X : X + int(FIndent);
    switch (Style) {
        case ltNone: break;
        case ltBottomRight:
            DottedVertLine(PaintInfo, centre, bottom, mid);
            DottedHorzLine(PaintInfo, mid, end, centre);
            break;
        case ltTopDown: DottedVertLine(PaintInfo, Y, bottom, mid); break;
        case ltTopDownRight:
            DottedVertLine(PaintInfo, Y, bottom, mid);
            DottedHorzLine(PaintInfo, mid, end, centre);
            break;
        case ltRight: DottedHorzLine(PaintInfo, mid, end, centre); break;
        case ltTopRight:
            DottedVertLine(PaintInfo, Y, centre, mid);
            DottedHorzLine(PaintInfo, mid, end, centre);
            break;
        // The last two styles belong to the band mode: an upright along the level's outer edge,
        // which is the right edge when reversed, and for ltLeftBottom a bottom edge across the
        // whole level as well.
        case ltLeft: DottedVertLine(PaintInfo, Y, bottom, Reverse ? X + int(FIndent) : X); break;
        case ltLeftBottom:
            DottedVertLine(PaintInfo, Y, bottom, Reverse ? X + int(FIndent) : X);
            DottedHorzLine(PaintInfo, X, X + int(FIndent), bottom);
            break;
    }
}

// Each level continues the band of the level after it, through levels without a line, up to the
// first that has one (or the last); an open node's bands all run on down.
TLTLineType TBaseLazyTree::BandEntry(const TLineImage& LineImage, int Level, bool Open, int LastAncestorLine) {
    // The children shown beneath an open node go on inside the same bands, so none of them is
    // closed here.
    if (Open) return ltLeft;
    const int size = int(LineImage.size());
    const TLTLineType t = LineImage[size_t(Level)];
    if (t == ltLeft || t == ltLeftBottom) return t;
    // What is left after the plain upright is an entry with a horizontal part, the row's own
    // joint, and its band is closed at the bottom.
    if (t != ltNone && t != ltTopDown) return ltLeftBottom;
    if (Level + 1 >= size) return ltLeft;
    // -2 means that the caller does not know the index. The scan leaves out the last entry, which
    // is the row's own.
    if (LastAncestorLine == -2) {
        LastAncestorLine = -1;
        for (int i = size - 2; i >= 0 && LastAncestorLine < 0; --i)
            if (LineImage[size_t(i)] != ltNone) LastAncestorLine = i;
    }
    // The first entry with a line after this level is an ancestor's (ltTopDown), or the row's own.
    if (LastAncestorLine > Level) return ltLeft;
    // With no ancestor's line further on, the row's own entry decides. For {none, none,
    // ltTopRight} level 0 closes with ltLeftBottom; for {none, ltTopDown, ltTopRight} the line at
    // entry 1 keeps level 0 at ltLeft.
    return LineImage[size_t(size - 1)] == ltTopRight ? ltLeftBottom : ltLeft;
}

void TBaseLazyTree::DrawTreeLines(TLTPaintInfo& PaintInfo, int VAlignment, int IndentSize, const TLineImage& LineImage,
                                  int LastAncestorLine, int ClipLeft, int ClipRight) {
    const bool rtl = PaintInfo.BidiMode == TBiDiMode::bdRightToLeft;
    const int indent = int(FIndent);
    // Right to left, the first level starts one indent in from the right edge and each further
    // level lies to the left of it.
    const int step = rtl ? -indent : indent;
    const int start = rtl ? PaintInfo.CellRect.Right - indent : PaintInfo.CellRect.Left;
    // The handler is told tree levels, not positions in the image: without the root shown, the
    // first entry belongs to level 1.
    const int levelBase = HasPaint(*this, TLTPaintOption::toShowRoot) ? 0 : 1;
    // The row was measured before it is painted; were it not, the measure handler may free the tree.
    uint32_t measured = 0;
    if (!MeasureNodeHeight(PaintInfo.Node, measured)) return;
    const int nodeHeight = int(measured);
    const int size = int(LineImage.size());
    // With a fixed indent the caller passes 1, so a single level is drawn however deep the row
    // lies.
    const int count = std::min<int>(IndentSize, size);
    // The levels drawn: level i covers x from its left edge to one indent right of it. A handler
    // told of each level (it may move the ones after it) sees them all.
    int from = 0, to = count;
    // Levels outside the clip are skipped, so that a very deep row costs only what can be seen.
    // This needs evenly spaced levels, which a handler could upset, hence the test for one.
    if (!OnBeforeDrawTreeLine && indent > 0 && count > 0) {
        const int64_t s = start, w = indent;
        // Division in C++ cuts towards zero, which would be one too high for positions left of the
        // start: -1 / 18 gives 0, where the level meant is -1.
        auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        int64_t lo, hi;
        if (!rtl) {
            // With start 0, indent 18 and a clip from 40 to 100, lo is (40 - 18) / 18 = 1 and hi
            // is 100 / 18 + 1 = 6, so levels 1 to 5 are drawn. Subtracting the width keeps a level
            // whose last pixel just touches the clip.
            lo = floorDiv(int64_t(ClipLeft) - w - s, w);
            hi = floorDiv(int64_t(ClipRight) - s, w) + 1;
        } else {
            lo = floorDiv(s - int64_t(ClipRight), w);
            hi = floorDiv(s + w - int64_t(ClipLeft), w) + 1;
        }
        // The second clamp starts at from, so a clip that misses all the levels gives an empty
        // loop and not a reversed range.
        from = int(std::clamp<int64_t>(lo, 0, count));
        to = int(std::clamp<int64_t>(hi, from, count));
    }
    if (FLineMode == TLTLineMode::lmBands) {
        // Bands are a part of the grid, so without grid lines this mode draws nothing.
        if (!PaintInfo.PaintOptions.Contains(poGridLines)) return;
        if (LastAncestorLine == -2) {
            LastAncestorLine = -1;
            for (int i = size - 2; i >= 0 && LastAncestorLine < 0; --i)
                if (LineImage[size_t(i)] != ltNone) LastAncestorLine = i;
        }
        const bool open = PaintInfo.Node->States.Contains(vsExpanded) && GetFirstVisibleChildNoInit(PaintInfo.Node);
        FLineColor = FColors.GridLineColor();
        int x = start + from * step;
        for (int i = from; i < to; ++i) {
            if (!plat::runOut(this, [&] { DoBeforeDrawLineImage(PaintInfo.Node, i + levelBase, x); })) return;
            ++lazytree::tLineLevels;
            // The height is one less than the row's, because the bottom edge of a band is drawn at
            // top plus height and would otherwise fall on the first pixel line of the next row.
            DrawLineSegments(PaintInfo, x, PaintInfo.CellRect.Top, nodeHeight - 1, VAlignment,
                             BandEntry(LineImage, i, open, LastAncestorLine), rtl);
            x += step;
        }
        return;
    }
    FLineColor = FColors.TreeLineColor();
    int x = start + from * step;
    for (int i = from; i < to; ++i) {
        if (!plat::runOut(this, [&] { DoBeforeDrawLineImage(PaintInfo.Node, i + levelBase, x); })) return;
        ++lazytree::tLineLevels;
        DrawLineSegments(PaintInfo, x, PaintInfo.CellRect.Top, nodeHeight, VAlignment, LineImage[size_t(i)], rtl);
        // Adds to the value the handler left in x and does not compute the place from i again, so
        // that a shift carries on to the levels after it.
        x += step;
    }
}

// ---- Buttons, check pictures and images ----

void TBaseLazyTree::DrawNodeButton(TCanvas& Canvas, PLazyNode Node, TColumnIndex, const TRect& R, int ButtonX,
                                   int ButtonY, TBiDiMode BidiMode) {
    // The button is hot only while the pointer is on the button itself; a hot row alone does not
    // light it.
    const bool hot = Node == FCurrentHotNode && FHotNodeButton;
    const bool expanded = Node->States.Contains(vsExpanded);
    const QImage& bitmap = ButtonBitmap(expanded, hot, hot && Node->States.Contains(vsSelected));
    // Mirrored from the right edge for right-to-left cells: with the edge at 200, ButtonX 5 and a
    // picture 9 wide, x is 186.
    const int x = BidiMode == TBiDiMode::bdRightToLeft ? R.Right - ButtonX - bitmap.width() : R.Left + ButtonX;
    if (QPainter* p = Canvas.Painter()) p->drawImage(QPoint(x, R.Top + ButtonY), bitmap);
}

void TBaseLazyTree::DrawCheckImage(TCanvas& Canvas, const TLTImageInfo& ImageInfo, bool Selected) {
    // The system kind under themes is drawn live by the theme's painter and does not use the list.
    // Index 0 is the empty picture and has no theme part.
    if (FStates.Contains(tsUseThemes) && CheckImageKind == TCheckImageKind::ckSystemDefault && ImageInfo.Index > 0) {
        const int index = ImageInfo.Index;
        QStyle* s = style();
        const TRect r{ImageInfo.XPos, ImageInfo.YPos, ImageInfo.XPos + s->pixelMetric(QStyle::PM_IndicatorWidth),
                      ImageInfo.YPos + s->pixelMetric(QStyle::PM_IndicatorHeight)};
        const plat::TThemeData theme = plat::OpenThemeData(this, u"button");
        if (theme) {
            // The indexes run in the same order as the states of each theme part, so taking off
            // the start of the group gives the state: index 14 is a hot checked box, state 14 - 8
            // = 6 of the check box part.
            if (index <= 8)
                plat::DrawThemeBackground(theme, Canvas, plat::BP_RADIOBUTTON, index, r);
            else if (index <= 20)
                plat::DrawThemeBackground(theme, Canvas, plat::BP_CHECKBOX, index - 8, r);
            else
                plat::DrawThemeBackground(theme, Canvas, plat::BP_PUSHBUTTON, index - 20, r);
            // The button's mark.
            if (index > 20) UtilityImages()->Draw(Canvas, ImageInfo.XPos, ImageInfo.YPos, 4);
            return;
        }
    }
    const plat::TImageList* list = ImageInfo.Images ? ImageInfo.Images.get() : FCheckImages.get();
    if (!list) return;
    // Clearing the blend colour for a ghosted picture leaves it without the tint of the selection.
    const plat::TColor blend = Selected && !ImageInfo.Ghosted
                                   ? (PaintFocused() ? FColors.FocusedSelectionColor() : FColors.UnfocusedSelectionColor())
                                   : plat::clNone;
    list->DrawStyled(Canvas, ImageInfo.XPos, ImageInfo.YPos, ImageInfo.Index, plat::ILD_TRANSPARENT, blend);
}

bool TBaseLazyTree::FetchImageIndex(TLTPaintInfo& PaintInfo, TLTImageKind Kind, TLTImageInfoIndex InfoIndex) {
    TLTImageInfo& info = PaintInfo.ImageInfo[InfoIndex];
    // Set before the handler is asked, so that one which leaves the index alone means no picture.
    // A false result says that the tree is gone and PaintInfo's node with it; a row without a
    // picture still gives true.
    info.Index = -1;
    info.Ghosted = false;
    const plat::TWatch self(this);
    const plat::TImageList* list = DoGetImageIndex(PaintInfo.Node, Kind, PaintInfo.Column, info.Ghosted, info.Index);
    if (!self.alive()) return false;
    // A list named by the handler wins. Otherwise state pictures come from FStateImages and the
    // other kinds, overlays among them, from FImages.
    info.Images = list ? list : Kind == TLTImageKind::ikState ? FStateImages : FImages;
    return true;
}

bool TBaseLazyTree::DrawNodeImage(TLTPaintInfo& PaintInfo, TLTImageInfoIndex InfoIndex, bool DoOverlay) {
    TLTImageInfo& info = PaintInfo.ImageInfo[InfoIndex];
    if (!info.Images) return true;
    PLazyNode node = PaintInfo.Node;
    // The cut flag counts only while a cut is pending in this tree; the node's state alone does
    // not fade its picture.
    const bool cut = node->States.Contains(vsCutOrCopy) && FStates.Contains(tsCutPending);
    const bool focused = hasFocus() || HasPaint(*this, TLTPaintOption::toGhostedIfUnfocused);
    TLTImageInfo& overlay = PaintInfo.ImageInfo[iiOverlay];
    // Cleared here because the same info is used for the state picture and then the normal one,
    // and an overlay fetched earlier must not be drawn again.
    overlay.Index = -1;
    if (DoOverlay) {
        if (!FetchImageIndex(PaintInfo, TLTImageKind::ikOverlay, iiOverlay)) return false;
        // The handler may have freed the picture's list.
        if (!info.Images) return true;
        // An overlay equal to the picture itself would only darken it.
        if (overlay.Index == info.Index && overlay.Images == info.Images) overlay.Index = -1;
    }
    const bool enabled = !node->States.Contains(vsDisabled) && isEnabled();
    const bool selected = node->States.Contains(vsSelected);
    // The tree's own colour is the one to blend with by default, which makes a ghosted or cut
    // picture fade into the background.
    plat::TColor blend = FColor;
    if (selected && !info.Ghosted && !cut)
        blend = focused || HasPaint(*this, TLTPaintOption::toPopupMode) ? FColors.FocusedSelectionColor()
                                                                          : FColors.UnfocusedSelectionColor();
    uint32_t style = plat::ILD_TRANSPARENT;
    // The style's overlay field holds 1 to 15, with 0 for none, so overlay indexes 0 to 14 fit
    // into it when raised by one. Larger ones are drawn below as a picture of their own.
    if (overlay.Index >= 0 && overlay.Index <= 14) style |= plat::IndexToOverlayMask(overlay.Index + 1);
    // With full row selection or grid extensions the mark already covers the picture's place, so a
    // selected picture is not blended as well.
    const bool selectedBlend = selected && !HasSel(*this, TLTSelectionOption::toFullRowSelect) &&
                               !HasMisc(*this, TLTMiscOption::toGridExtensions);
    if (focused && HasPaint(*this, TLTPaintOption::toUseBlendedImages) && (info.Ghosted || selectedBlend || cut))
        style |= plat::ILD_BLEND50;
    if (!enabled)
        lazytree::DrawListImage(*info.Images, info.Index, *PaintInfo.Canvas, info.XPos, info.YPos, style, false);
    else
        info.Images->DrawStyled(*PaintInfo.Canvas, info.XPos, info.YPos, info.Index, style, blend);
    if (overlay.Index >= 15 && overlay.Images)
        overlay.Images->DrawStyled(*PaintInfo.Canvas, info.XPos, info.YPos, overlay.Index,
                                   style & ~plat::ILD_BLEND50 & ~plat::ILD_OVERLAYMASK, blend);
    return true;
}

void TBaseLazyTree::PlaceCellImage(const plat::TImageList* Images, TBiDiMode BidiMode, int VAlign,
                                   TRect& ContentRect, TLTImageInfo& ImageInfo) {
    // Puts a picture at the leading edge and takes its width plus 2 from the content. Left to
    // right, with the content at 20 and a width of 16, the picture goes to 19 and the content to
    // 38. Right to left, with the edge at 200, it goes to 184 and the edge to 182. Calling this
    // for one picture after another lines them up towards the text.
    const int w = Images->Width();
    if (BidiMode == TBiDiMode::bdRightToLeft) {
        ImageInfo.XPos = ContentRect.Right - w;
        ContentRect.Right -= w + 2;
    } else {
        ImageInfo.XPos = ContentRect.Left - 1;
        ContentRect.Left += w + 2;
    }
    // VAlign is the row's centre line, so half the picture's height is taken off: 10 with a height
    // of 16 puts its top 2 below the content's top.
    ImageInfo.YPos = ContentRect.Top + VAlign - Images->Height() / 2;
}

void TBaseLazyTree::ShiftByIndent(TLTPaintInfo& PaintInfo, int Levels) {
    // The pictures are placed first as if the cell had no indent, and then they and the content
    // move together. Right to left the same offset is taken from the right edge and applied as a
    // negative shift. The overlay needs none, as it is drawn at the place of the picture it
    // covers.
    int offset = Levels * int(FIndent);
    if (PaintInfo.BidiMode == TBiDiMode::bdRightToLeft) {
        PaintInfo.ContentRect.Right -= offset;
        offset = -offset;
    } else {
        PaintInfo.ContentRect.Left += offset;
    }
    for (TLTImageInfoIndex i : {iiNormal, iiState, iiCheck}) PaintInfo.ImageInfo[i].XPos += offset;
}

// ---- Cell marks and the rubber band ----

void TBaseLazyTree::PaintCellFrame(TLTPaintInfo& PaintInfo, int WindowOrgX, int MaxWidth) {
    TCanvas& canvas = *PaintInfo.Canvas;
    PLazyNode node = PaintInfo.Node;
    // The column's colour goes on before the handler is called, so that the handler paints over it
    // and not beneath it. The column test keeps the -1 of a tree without columns away from the
    // column list.
    if (PaintInfo.PaintOptions.Contains(poColumnColor) && FHeader->Columns().IsValidColumn(PaintInfo.Column)) {
        canvas.Brush().SetColor(FHeader->Columns()[PaintInfo.Column].Color());
        canvas.Brush().SetStyle(plat::bsSolid);
        canvas.FillRect(PaintInfo.CellRect);
    }
    if (!plat::runOut(this, [&] {
            DoBeforeCellPaint(&canvas, node, PaintInfo.Column, TLTCellPaintMode::cpmPaint, PaintInfo.CellRect,
                              PaintInfo.ContentRect);
        }))
        return;
    const bool gridExtensions = HasMisc(*this, TLTMiscOption::toGridExtensions);
    const bool fullRow = HasSel(*this, TLTSelectionOption::toFullRowSelect);
    // Taken after the handler has run, because the handler may have narrowed the content and the
    // mark has to follow.
    TRect inner = PaintInfo.ContentRect;
    // The mark hugs the node's content, at the side the alignment gives. Centred, a content from 0
    // to 100 with a node width of 40 gives 30 to 70; a node wider than the cell keeps the cell's
    // full content width.
    if (!gridExtensions) {
        switch (PaintInfo.Alignment) {
            case TAlignment::taLeftJustify:
                inner.Right = std::min(inner.Right, inner.Left + PaintInfo.NodeWidth);
                break;
            case TAlignment::taRightJustify:
                inner.Left = std::max(inner.Left, inner.Right - PaintInfo.NodeWidth);
                break;
            case TAlignment::taCenter:
                if (PaintInfo.NodeWidth < inner.Width()) {
                    inner.Left = (inner.Left + inner.Right - PaintInfo.NodeWidth) / 2;
                    inner.Right = inner.Left + PaintInfo.NodeWidth;
                }
                break;
        }
    }
    // With full row selection, each cell counts as the focused one for the selection mark. The
    // focus rectangle below still asks for the focused column itself.
    const bool focusedColumn = PaintInfo.Column == FFocusedColumn || fullRow;
    const bool selected = node->States.Contains(vsSelected);
    auto drawMark = [&](plat::TColor brush, plat::TColor pen) {
        TRect r = gridExtensions || fullRow ? PaintInfo.CellRect : inner;
        if (r.IsEmpty()) return;
        if (HasPaint(*this, TLTPaintOption::toUseBlendedSelection)) {
            // A see-through selection over what is already painted, clipped to the row picture.
            QPainter* p = canvas.Painter();
            if (!p) return;
            // Cells can be far wider than the window, so the fill is cut to the part that the row
            // picture holds.
            TRect b{std::max(r.Left, WindowOrgX), r.Top, std::min(r.Right, WindowOrgX + MaxWidth), r.Bottom};
            if (b.IsEmpty()) return;
            QColor c = plat::ToQColor(brush);
            c.setAlpha(SelectionBlendFactor);
            p->fillRect(b.toQRect(), c);
            // The fill is already there, so the rectangle adds just its border; a solid brush
            // would cover what should show through.
            canvas.Brush().SetStyle(plat::bsClear);
            canvas.Pen().SetColor(pen);
            canvas.Rectangle(r);
            return;
        }
        canvas.Brush().SetColor(brush);
        canvas.Pen().SetColor(pen);
        canvas.RoundRect(r.Left, r.Top, r.Right, r.Bottom, FSelectionCurveRadius, FSelectionCurveRadius);
    };
    if (focusedColumn && PaintInfo.PaintOptions.Contains(poDrawSelection)) {
        // A drop target gets the drop colours only when the drop is on the node itself or the node
        // is selected as well. For a drop beside the row, the drop mark painted by PaintTreeAt
        // shows the place.
        if (node == FDropTargetNode && (FLastDropMode == TDropMode::dmOnNode || selected)) {
            drawMark(FColors.DropTargetColor(), FColors.DropTargetBorderColor());
        } else if (selected) {
            if (PaintFocused())
                drawMark(FColors.FocusedSelectionColor(), FColors.FocusedSelectionBorderColor());
            else
                drawMark(FColors.UnfocusedSelectionColor(), FColors.UnfocusedSelectionBorderColor());
        } else if (node == FDropTargetNode) {
            canvas.Brush().SetStyle(plat::bsClear);
        }
    }
    if (focusedColumn && PaintInfo.PaintOptions.Contains(poDrawFocusRect) && PaintFocused() &&
        node == FFocusedNode && PaintInfo.Column == FFocusedColumn) {
        TRect focus = gridExtensions ? PaintInfo.CellRect : inner;
        const plat::TColor font = canvas.Font().Color();
        // The font colour is changed for the focus rectangle alone and then put back, since the
        // node's text is painted later with this same canvas.
        canvas.Font().SetColor(plat::clWhite);
        canvas.DrawFocusRect(focus);
        canvas.Font().SetColor(font);
    }
}

void TBaseLazyTree::PaintRubberBand(TCanvas& Target, int WindowOrgX, const TRect& SelectionRect,
                                    const TRect& TargetRect) {
    QPainter* p = Target.Painter();
    if (!p) return;
    // The drag may have gone up or to the left, which leaves the corners in reverse order.
    const TRect band = lazytree::SortRectCorners(SelectionRect);
    if (DrawSelectionMode == TLTDrawSelectionMode::smBlendedRectangle || FStates.Contains(tsUseThemes)) {
        // TargetRect starts at the window's left edge while the band is in tree coordinates, so
        // the target is shifted by WindowOrgX before the two are cut. Only the fill is cut; the
        // frame is drawn for the whole band, so that its sides do not appear at the edge of every
        // row.
        const QRect area = TargetRect.toQRect().translated(WindowOrgX, 0).intersected(band.toQRect());
        if (area.isEmpty()) return;
        QColor c = plat::ToQColor(FColors.SelectionRectangleBlendColor());
        c.setAlpha(SelectionBlendFactor);
        p->fillRect(area, c);
        Target.Brush().SetColor(FColors.SelectionRectangleBorderColor());
        Target.FrameRect(band);
        return;
    }
    Target.DrawFocusRect(band);
}

// ---- Backgrounds ----

void TBaseLazyTree::PaintStaticBackground(TCanvas& Canvas, const TRect& R, int OffsetX, int64_t OffsetY) {
    QPainter* p = Canvas.Painter();
    if (!p) return;
    // The picture is shown once and may cover only a part of the area, so the plain colour goes
    // down first.
    p->fillRect(R.toQRect(), plat::ToQColor(FColor));
    // The picture's place in R's coordinates; one an int cannot hold lies far outside R.
    const int64_t top = int64_t(FBackgroundOffsetY) - OffsetY;
    // Tested in 64 bits before the cast below: a row deep in a tall tree lies further from the
    // picture than an int can hold.
    if (top >= R.Bottom || top + FBackground.height() <= R.Top) return;
    const QRect picture(FBackgroundOffsetX - OffsetX, int(top), FBackground.width(), FBackground.height());
    const QRect part = picture.intersected(R.toQRect());
    if (part.isEmpty()) return;
    p->drawImage(part, FBackground, part.translated(-picture.topLeft()));
}

void TBaseLazyTree::PaintTiledBackground(TCanvas& Canvas, const TRect& R, int OffsetX, int64_t OffsetY) {
    QPainter* p = Canvas.Painter();
    if (!p || FBackground.isNull()) return;
    const int w = FBackground.width(), h = FBackground.height();
    // The remainder in C++ keeps the sign of the first number; adding m brings it into 0 to m - 1.
    // With a tile of 16, -5 gives 11.
    auto mod = [](int64_t a, int m) { return int(((a % m) + m) % m); };
    int sourceY = mod(R.Top + OffsetY + FBackgroundOffsetY, h);
    for (int y = R.Top; y < R.Bottom;) {
        // The first band may begin inside a tile and runs only to the end of it; the later ones
        // start at the tile's top. With h = 16 and sourceY = 10 the first band is 6 high, the next
        // 16. The columns work the same way.
        const int bandH = std::min(R.Bottom - y, h - sourceY);
        int sourceX = mod(int64_t(R.Left) + OffsetX + FBackgroundOffsetX, w);
        for (int x = R.Left; x < R.Right;) {
            const int stripW = std::min(R.Right - x, w - sourceX);
            p->drawImage(QPoint(x, y), FBackground, QRect(sourceX, sourceY, stripW, bandH));
            x += stripW;
            sourceX = 0;
        }
        y += bandH;
        sourceY = 0;
    }
}

void TBaseLazyTree::PaintItemBackground(TLTPaintInfo& PaintInfo, bool ShowBackground, TRect R, int64_t RowTop) {
    TCanvas& canvas = *PaintInfo.Canvas;
    plat::TColor color = FColors.BackGroundColor();
    TItemEraseAction action = TItemEraseAction::eaDefault;
    const int offsetX = int(-FEffectiveOffsetX);
    // The handler sees the default colour and action and may change both. A change of colour alone
    // also has an effect, since the default branch fills with it.
    if (!plat::runOut(this, [&] { DoBeforeItemErase(&canvas, PaintInfo.Node, R, color, action); })) return;
    switch (action) {
        case TItemEraseAction::eaColor:
            canvas.Brush().SetColor(color);
            canvas.FillRect(R);
            break;
        // Nothing is painted, so the handler that chose this has to cover the row itself; a reused
        // row picture still holds the pixels of another row.
        case TItemEraseAction::eaNone: break;
        case TItemEraseAction::eaDefault:
            if (ShowBackground) {
                if (HasPaint(*this, TLTPaintOption::toStaticBackground))
                    PaintStaticBackground(canvas, R, offsetX, RowTop);
                else
                    PaintTiledBackground(canvas, R, offsetX, RowTop);
            } else if (PaintInfo.PaintOptions.Contains(poDrawSelection) &&
                       HasSel(*this, TLTSelectionOption::toFullRowSelect) &&
                       PaintInfo.Node->States.Contains(vsSelected) &&
                       !HasPaint(*this, TLTPaintOption::toUseBlendedSelection)) {
                canvas.Brush().SetColor(color);
                if (HasPaint(*this, TLTPaintOption::toShowHorzGridLines)) {
                    // The lowest pixel line keeps the plain colour and is taken out of the
                    // selection, which leaves a place for the horizontal grid line. R is a copy,
                    // so the caller's rectangle does not change, but the after-erase handler gets
                    // the shortened one.
                    canvas.FillRect(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom});
                    --R.Bottom;
                }
                const bool focused = PaintFocused();
                canvas.Brush().SetColor(focused ? FColors.FocusedSelectionColor() : FColors.UnfocusedSelectionColor());
                canvas.Pen().SetColor(focused ? FColors.FocusedSelectionBorderColor()
                                              : FColors.UnfocusedSelectionBorderColor());
                canvas.RoundRect(R.Left, R.Top, R.Right, R.Bottom, FSelectionCurveRadius, FSelectionCurveRadius);
            } else {
                canvas.Brush().SetColor(color);
                canvas.FillRect(R);
            }
            break;
    }
    DoAfterItemErase(&canvas, PaintInfo.Node, R);
}

// ---- PaintTree ----

void TBaseLazyTree::PaintTree(TCanvas& TargetCanvas, const TRect& Window, QPoint Target,
                              TLTInternalPaintOptions PaintOptions) {
    // The window is given in plain int coordinates here. PaintTreeAt takes a 64-bit shift as well,
    // for windows further down than an int can count.
    PaintTreeAt(TargetCanvas, Window, 0, Target, PaintOptions);
}

void TBaseLazyTree::PaintTreeAt(TCanvas& TargetCanvas, const TRect& Window, int64_t WindowShift, QPoint Target,
                                TLTInternalPaintOptions PaintOptions) {
    // Painting does not nest. The row picture, FVAlign, FButtonX and FLineColor are members in use
    // by the running walk, and a handler that asked for a second paint would overwrite them.
    if (FStates.Contains(tsPainting)) return;
    QPainter* target = TargetCanvas.Painter();
    if (!target) return;
    // A handler called by the walk may free the tree: the walk then stops and touches none of it.
    const plat::TWatch self(this);
    if (!DoStateChange({tsPainting})) return;
    const bool unbuffered = PaintOptions.Contains(poUnbuffered);
    // The row picture lives for this call only; what it held is dropped on every way out. The guard
    // stands before the first handler, so one that raises does not leave the tree painting.
    // Painting straight onto the target clips its rows through the target canvas, whose own clip
    // is given back with the painter's.
    struct Cleanup {
        TBaseLazyTree* tree;
        TCanvas& canvas;
        QPainter* target;
        bool unbuffered;
        const plat::TWatch& self;
        plat::TClipState canvasClip;
        // Set only after the painter's state was saved, so that an early end does not restore a
        // state that belongs to the caller.
        bool saved = false;
        ~Cleanup() {
            if (!self.alive()) return;
            if (unbuffered) {
                if (saved) {
                    canvas.RestoreClip(canvasClip);
                    target->restore();
                }
            } else {
                // The canvas lets go of the picture before the picture is dropped, as no painter
                // may be left on an image that is being destroyed.
                tree->FRowCanvas.SetDevice(nullptr);
                tree->FRowImage = QImage();
            }
            (void)tree->DoStateChange({}, {tsPainting});  // untouched after: the paint's last step
        }
    };
    // The clip is taken before the first handler is called, so that with unbuffered painting a
    // clip changed by a handler is undone at the end.
    Cleanup cleanup{this, TargetCanvas, target, unbuffered, self, TargetCanvas.SaveClip()};
    if (!plat::runOut(self, [&] { DoBeforePaint(&TargetCanvas); })) return;
    if (unbuffered) {
        target->save();
        cleanup.saved = true;
    }
    // The walk holds the rows it paints and the columns it goes through: the handlers it calls (texts,
    // images, cell painting, the background) may not delete nodes or columns.
    TUpdateCountGuard lock(FDeletionLock, this);
    TUpdateCountGuard columnLock(FHeader->Columns().FDeletionLock, this);

    const int windowW = Window.Width();
    TRect selectionRect = lazytree::SortRectCorners(NewSelRect);
    const bool rubberBand = FStates.Contains(tsDrawSelecting) && !selectionRect.IsEmpty() &&
                            (QGuiApplication::mouseButtons() & Qt::LeftButton);
    const int clientW = viewport()->width();
    // Rows are as wide as the widest of client and scroll range, so a cell without columns and the
    // drop mark reach across the whole tree, not just the window.
    TRect rowRect{0, 0, int(std::max<int64_t>(clientW, FRangeX)), 0};
    // One copy serves the tests of this walk, so its rows agree with each other even if a handler
    // changes the options. The helpers it calls read the options afresh.
    const auto paint = TreeOptions().PaintOptions();
    const bool showBackground = paint.Contains(TLTPaintOption::toShowBackground) &&
                                PaintOptions.Contains(poBackground) && !FBackground.isNull();
    TLTInternalPaintOptions effective = PaintOptions;
    // toAlwaysHideSelection drops the marks in any case, toHideSelection only while the tree lacks
    // the focus. The caller's set is left alone, because poSelectedOnly and the drop mark are
    // still read from it.
    if (paint.Contains(TLTPaintOption::toAlwaysHideSelection) ||
        (!hasFocus() && paint.Contains(TLTPaintOption::toHideSelection)))
        effective -= poDrawSelection;
    if (paint.Contains(TLTPaintOption::toHideFocusRect)) effective -= poDrawFocusRect;

    const int64_t windowTop = WindowShift + Window.Top;
    int64_t nodeTop = 0;
    PLazyNode node = GetNodeAtPosition(std::max<int64_t>(windowTop, 0), nodeTop);
    // Finding the first row initialises the rows above it, whose handlers may free the tree.
    if (!self.alive()) return;
    // With no row at this height, rowTop below comes out as Target.y(), the loop does not run, and
    // the whole window is painted as the area below the rows.
    if (!node) nodeTop = windowTop;
    // The band is kept relative to each row's top as the walk goes; it is counted from the band's
    // shift, and a tree can be taller than an int.
    const auto moveBand = [&selectionRect](int64_t by) {
        selectionRect.Top = int(std::clamp<int64_t>(selectionRect.Top - by, INT_MIN, INT_MAX));
        selectionRect.Bottom = int(std::clamp<int64_t>(selectionRect.Bottom - by, INT_MIN, INT_MAX));
    };
    // A band from 100 to 140 with no shift becomes 10 to 50 for a first row whose top is at 90.
    moveBand(nodeTop - FSelRectShift);
    int rowLeft = Target.x();
    // Usually at or above the target's top: with the window at 105 and the first row at 90, a
    // target at 0 gives -15, and the part above the window is cut away.
    int64_t rowTop = Target.y() + nodeTop - windowTop;
    const int maximumRight = Target.x() + windowW;
    const int64_t maximumBottom = Target.y() + Window.Height();
    TargetCanvas.Font().Assign(FFont);
    const int plusHeight = FButtonSize.height();
    // An indent of 18 and a button 9 wide give 4.5, rounded to 4, which puts the button of the
    // first level at 5.
    const int halfButton = RoundHalfEven((int(FIndent) - FButtonSize.width()) / 2.0);
    FButtonX = halfButton + 1;
    const bool fixedIndent = paint.Contains(TLTPaintOption::toFixedIndent);
    const TBiDiMode bidi = UseRightToLeftReading() ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight;
    // Kept for the whole walk, so that each row reuses the line entries of the ancestors it shares
    // with the row before.
    TLineImageBuilder lines(*this);
    TLTPaintInfo info;
    TLazyTreeColumns& columns = FHeader->Columns();
    const bool useColumns = FHeader->UseColumns();
    // The editor covers the cell it edits on the screen; a printed picture has no editor over it.
    const bool editorShown = FStates.Contains(tsEditing) && !FPrinting;

    while (node && rowTop < maximumBottom) {
        int selectLevel = lines.Build(node);
        const TLineImage& lineImage = lines.Image();
        const int indentSize = int(lineImage.size());
        // Each deeper level adds one indent: two entries give 4 + 18 + 1 = 23. A top-level row
        // without the root has no entry and gets 4 - 18 + 1 = -13, which lies outside the cell and
        // so shows no button. A fixed indent keeps the place set before the loop.
        if (!fixedIndent) FButtonX = halfButton + (indentSize - 1) * int(FIndent) + 1;
        // A false result here means that the initialisation handler freed the tree; the same goes
        // for the measuring below.
        if (!InitIfNeeded(node)) return;
        // A row's own selection counts whichever side its children are shown on.
        if (node->States.Contains(vsSelected)) ++selectLevel;
        TCanvas* rowCanvas = unbuffered ? &TargetCanvas : &FRowCanvas;
        if (!MeasureItemHeight(rowCanvas, node)) return;
        const int nodeHeight = int(NodeHeight(node));
        if (!self.alive()) return;
        info.BrushOrigin = QPoint(Window.Left & 1, int(nodeTop & 1));
        // nodeTop is already the top of the next row from here on, which is why the code below
        // takes nodeHeight off again.
        nodeTop += nodeHeight;
        // With poSelectedOnly a row is painted when it or one of its ancestors is selected. A row
        // left out still moves rowTop at the end of the pass, so its place stays empty and the
        // others do not close up.
        if (selectLevel > 0 || !PaintOptions.Contains(poSelectedOnly)) {
            QPainter* p = nullptr;
            int sliceTop = 0, sliceHeight = nodeHeight;
            if (unbuffered) {
                p = target;
                // Back to the state saved at the start, which drops the last row's shift, and
                // saved again at once, so that there is one saved state for the cleanup to
                // restore.
                p->restore();
                p->save();
                // After this shift x is the tree's x and y counts from the row's top, the same
                // coordinates the row picture uses, so the code below does not care which of the
                // two it paints on.
                p->translate(rowLeft - Window.Left, int(rowTop));
                // The window's part of the row: the cells narrow this clip and give it back.
                TargetCanvas.SelectClipRect(
                    TRect{Window.Left, int(std::clamp<int64_t>(Target.y() - rowTop, 0, nodeHeight)),
                          Window.Right, int(std::clamp<int64_t>(maximumBottom - rowTop, 0, nodeHeight))});
            } else {
                // A row taller than the window (a height may come from a node stream) is pictured
                // only where the window shows it.
                if (nodeHeight > Window.Height()) {
                    // For a row 5000 high that starts 2000 above a window of 300, sliceTop is 2000
                    // and the slice ends at 2300, so the picture is 300 high and not 5000.
                    sliceTop = int(std::clamp<int64_t>(Target.y() - rowTop, 0, nodeHeight));
                    sliceHeight = int(std::clamp<int64_t>(maximumBottom - rowTop, 0, nodeHeight)) - sliceTop;
                } else {
                    sliceTop = 0;
                    sliceHeight = nodeHeight;
                }
                // Neighbouring rows of equal height share one picture, and only a change of size
                // makes a new one. The sizes are kept at 1 or more because a QImage without area
                // is null and cannot be painted on.
                if (FRowImage.isNull() || FRowImage.height() != std::max(sliceHeight, 1) ||
                    FRowImage.width() != std::max(windowW, 1)) {
                    // The canvas leaves the old picture before it is replaced and takes the new
                    // one after.
                    FRowCanvas.SetDevice(nullptr);
                    FRowImage = QImage(std::max(windowW, 1), std::max(sliceHeight, 1), QImage::Format_RGB32);
                    ++FRowBufferAllocations;
                    FRowCanvas.SetDevice(&FRowImage);
                    FRowCanvas.Font().Assign(FFont);
                }
                p = FRowCanvas.Painter();
                if (p) {
                    p->resetTransform();
                    // Brings the window's left edge and the top of the slice to the picture's
                    // corner. A reused picture is not cleared: the row's background, or a handler
                    // that draws the row itself, has to cover it.
                    p->translate(-Window.Left, -sliceTop);
                }
                FRowCanvas.ClearClip();
            }
            // The pattern of the dotted lines stays in step with the tree's coordinates.
            p->setBrushOrigin(QPoint(Window.Left + info.BrushOrigin.x(), info.BrushOrigin.y()));
            rowRect.Bottom = nodeHeight;
            // The row's centre line: images, button and the tree line's joint.
            if (FNodeAlignment == TLTNodeAlignment::naFromBottom) {
                // Align counts pixels from the bottom or the top in the first two cases and is a
                // percentage in the rest.
                FVAlign = nodeHeight - node->Align;
            } else if (FNodeAlignment == TLTNodeAlignment::naFromTop) {
                FVAlign = node->Align;
            } else if (FImages || FStateImages) {
                const int imageHeight = FImages ? FImages->Height() : FStateImages->Height();
                // The percentage shares out the free room above the picture, and half its height
                // then leads to the centre. A row of 20 with a picture of 16 and Align 50 gives 2
                // + 8 = 10.
                FVAlign = MulDiv(nodeHeight - imageHeight, node->Align, 100) + imageHeight / 2;
            } else if (paint.Contains(TLTPaintOption::toShowButtons)) {
                // The same for the button: a row of 20 with a button of 9 leaves 11, half of that
                // rounds to 6, and 6 + 4 gives 10.
                FVAlign = MulDiv(nodeHeight - plusHeight, node->Align, 100) + plusHeight / 2;
            } else {
                FVAlign = MulDiv(nodeHeight, node->Align, 100);
            }
            FButtonY = FVAlign - plusHeight / 2 - (plusHeight & 1);
            info = TLTPaintInfo{};
            info.Canvas = rowCanvas;
            info.Node = node;
            // The info was cleared just above, so the origin is set again, with the row's height
            // taken off because nodeTop has moved on.
            info.BrushOrigin = QPoint(Window.Left & 1, int((nodeTop - nodeHeight) & 1));
            const bool custom = DoBeforeItemPaint(rowCanvas, node, rowRect);
            if (!self.alive()) return;
            // A row the handler draws itself gets no background, cells, after-paint handler or
            // drop mark from here. The rubber band and the copy to the target still follow.
            if (!custom) {
                info.PaintOptions = effective;
                if (!plat::runOut(self, [&] {
                        PaintItemBackground(info, showBackground, TRect{Window.Left, 0, Window.Right, nodeHeight},
                                            nodeTop - nodeHeight);
                    }))
                    return;
                info.CellRect = rowRect;
                // Without header columns the row is one cell, column -1; with them one cell per column.
                TColumnIndex column = NoColumn;
                TColumnPosition position = 0;
                if (useColumns) {
                    column = columns.GetFirstVisibleColumn();
                    // When no column can be shown, the walk over the cells does not start and the
                    // row consists of its background alone.
                    if (column >= 0) {
                        position = columns[column].Position();
                        info.CellRect.Left = columns[column].GetRect().Left;
                        info.CellRect.Right = info.CellRect.Left + columns[column].Width();
                    }
                }
                while ((column > InvalidColumn || !useColumns) && info.CellRect.Left < Window.Right) {
                    if (useColumns) {
                        column = columns.ColumnFromPosition(position);
                        const TLazyTreeColumn& c = columns[column];
                        info.BidiMode = c.UseRightToLeftReading() ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight;
                        info.Alignment = c.Alignment();
                    } else {
                        info.BidiMode = bidi;
                        info.Alignment = FAlignment;
                    }
                    info.Column = column;
                    info.Position = position;
                    info.PaintOptions = effective;
                    // The cell under the editor gets no selection mark, and further down no text
                    // either, so that nothing stands out around the editor.
                    if (editorShown && node == FFocusedNode && (FEditColumn == column || !useColumns))
                        info.PaintOptions -= poDrawSelection;
                    if (!useColumns ||
                        (node->States.Contains(vsSelected) && effective.Contains(poDrawSelection) &&
                         TreeOptions().SelectionOptions().Contains(TLTSelectionOption::toFullRowSelect)) ||
                        columns[column].Options().Contains(TLTColumnOption::coParentColor))
                        info.PaintOptions -= poColumnColor;
                    const bool isMain = column == MainColumn();
                    if (info.BidiMode == TBiDiMode::bdRightToLeft) {
                        // Left and right change places in a right-to-left cell, so the alignment
                        // is meant as leading and trailing; centred stays as it is.
                        if (info.Alignment == TAlignment::taLeftJustify)
                            info.Alignment = TAlignment::taRightJustify;
                        else if (info.Alignment == TAlignment::taRightJustify)
                            info.Alignment = TAlignment::taLeftJustify;
                    }
                    const TBiDiMode cellBidi = info.BidiMode;
                    TColumnIndex next = InvalidColumn;
                    // A skipped column is not painted but still leads on to the next one, so
                    // hidden columns and the poMainOnly option do not end the row.
                    const bool skipped = useColumns && (!columns[column].Options().Contains(TLTColumnOption::coVisible) ||
                                                        (effective.Contains(poMainOnly) && !isMain));
                    if (skipped) {
                        next = columns.GetNextVisibleColumn(column);
                    } else {
                        if (!SpanPaintCell(info, next)) return;
                    }
                    // Cells wholly to the left of the window are passed over without asking for
                    // widths or pictures; the walk over the columns goes on.
                    if (!skipped && Window.Left < info.CellRect.Right) {
                        info.NodeWidth = DoGetNodeWidth(node, column, rowCanvas);
                        if (!self.alive()) return;
                        info.ContentRect = info.CellRect;
                        if (cellBidi == TBiDiMode::bdRightToLeft)
                            info.ContentRect.Right -= FMargin;
                        else
                            info.ContentRect.Left += FMargin;
                        TLTImageInfo& check = info.ImageInfo[iiCheck];
                        // The picture lists are looked at where they are used: the image handlers
                        // asked on the way may take one away.
                        const plat::TImageList* checkImages = FCheckImages;
                        // Check pictures belong to the main column and need both a list and the
                        // option. The other cells get -1, which leaves out the placing here and
                        // the drawing later.
                        check.Index = isMain && checkImages && HasMisc(*this, TLTMiscOption::toCheckSupport)
                                          ? CheckImageIndexFor(node)
                                          : -1;
                        if (check.Index >= 0) {
                            // Each picture takes its room from what the one before left, so the
                            // order check, state, normal is also the order on the screen, starting
                            // at the cell's leading edge.
                            PlaceCellImage(checkImages, cellBidi, FVAlign, info.ContentRect, check);
                            check.Images = checkImages;
                            check.Ghosted = false;
                        }
                        TLTImageInfo& state = info.ImageInfo[iiState];
                        state.Index = -1;
                        if (FStateImages) {
                            if (!FetchImageIndex(info, TLTImageKind::ikState, iiState)) return;
                            if (state.Index >= 0 && state.Images)
                                PlaceCellImage(state.Images, cellBidi, FVAlign, info.ContentRect, state);
                        }
                        TLTImageInfo& normal = info.ImageInfo[iiNormal];
                        normal.Index = -1;
                        if (FImages) {
                            // The handler is told which of the two kinds is wanted, so a selected
                            // node can have another picture.
                            if (!FetchImageIndex(info,
                                                 node->States.Contains(vsSelected) ? TLTImageKind::ikSelected
                                                                                   : TLTImageKind::ikNormal,
                                                 iiNormal))
                                return;
                            if (normal.Index >= 0 && normal.Images)
                                PlaceCellImage(normal.Images, cellBidi, FVAlign, info.ContentRect, normal);
                        }
                        // Has to come after all three pictures are placed, because it moves them
                        // and the content by the indent in one step.
                        if (isMain) ShiftByIndent(info, fixedIndent ? 1 : indentSize);
                        // The cell may narrow the clip, and a handler may too. It is given back
                        // after the cell's last handler, so that the next column starts with the
                        // row's clip.
                        const plat::TClipState savedClip = rowCanvas->SaveClip();
                        if (useColumns) rowCanvas->IntersectClipRect(info.CellRect);
                        if (effective.Contains(poGridLines) && paint.Contains(TLTPaintOption::toShowHorzGridLines)) {
                            FLineColor = FColors.GridLineColor();
                            const int levels = (fixedIndent ? 1 : indentSize) * int(FIndent);
                            int left = info.CellRect.Left, right = info.CellRect.Right;
                            // In the main column's band mode the bands draw their own bottom
                            // edges, so the grid line covers only the part beyond the indent.
                            if (isMain && FLineMode == TLTLineMode::lmBands) {
                                if (cellBidi == TBiDiMode::bdRightToLeft)
                                    right = info.CellRect.Right - levels - 1;
                                else
                                    left = info.CellRect.Left + levels, right = info.CellRect.Right - 1;
                            }
                            DottedHorzLine(info, left, right, info.CellRect.Bottom - 1);
                            // The line's pixel row is taken from the cell and its content, so that
                            // the marks and texts painted afterwards do not cover it. The vertical
                            // line below does the same with the last pixel column.
                            --info.CellRect.Bottom;
                            --info.ContentRect.Bottom;
                        }
                        bool vertLine = useColumns && effective.Contains(poGridLines) &&
                                        paint.Contains(TLTPaintOption::toShowVertGridLines) &&
                                        !(FHeader->Options().Contains(TLTHeaderOption::hoAutoResize) &&
                                          column == columns.GetLastVisibleColumn()) &&
                                        (info.CellRect.Right != viewport()->width() ||
                                         columns[column].Options().Contains(TLTColumnOption::coFixed));
                        // Right to left, an empty cell joins its neighbour: no line between them.
                        if (vertLine && cellBidi == TBiDiMode::bdRightToLeft) {
                            // The handler may free the tree, so the watch is asked before the
                            // answer is used.
                            vertLine = !DoGetCellIsEmpty(node, column);
                            if (!self.alive()) return;
                        }
                        if (vertLine) {
                            FLineColor = FColors.GridLineColor();
                            // Only an opaque selection that fills the row needs the gaps in its
                            // colour. With a blended one the mark is laid over the line later.
                            const bool selectedGaps =
                                effective.Contains(poDrawSelection) &&
                                TreeOptions().SelectionOptions().Contains(TLTSelectionOption::toFullRowSelect) &&
                                node->States.Contains(vsSelected) &&
                                !paint.Contains(TLTPaintOption::toUseBlendedSelection) &&
                                !FStates.Contains(tsUseExplorerTheme);
                            DottedVertLine(info, info.CellRect.Top, info.CellRect.Bottom, info.CellRect.Right - 1,
                                               selectedGaps);
                            --info.CellRect.Right;
                            --info.ContentRect.Right;
                        }
                        // The frame and the selection come before the tree lines, the button and
                        // the pictures, so that these stay visible on top of the mark.
                        if (!plat::runOut(self, [&] { PaintCellFrame(info, Window.Left, windowW); })) return;
                        if (isMain) {
                            if (paint.Contains(TLTPaintOption::toShowTreeLines) &&
                                (!paint.Contains(TLTPaintOption::toHideTreeLinesIfThemed) ||
                                 !FStates.Contains(tsUseThemes)))
                                if (!plat::runOut(self, [&] {
                                        DrawTreeLines(info, FVAlign - 1, fixedIndent ? 1 : indentSize, lineImage,
                                                      lines.LastAncestorLine(), Window.Left, Window.Left + windowW);
                                    }))
                                    return;
                            // A node whose children are all hidden keeps its button unless
                            // toAutoHideButtons is set.
                            if (paint.Contains(TLTPaintOption::toShowButtons) && node->States.Contains(vsHasChildren) &&
                                (!node->States.Contains(vsAllChildrenHidden) ||
                                 !TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoHideButtons)))
                                DrawNodeButton(*rowCanvas, node, column, info.CellRect, FButtonX, FButtonY, cellBidi);
                            if (check.Index >= 0)
                                DrawCheckImage(*rowCanvas, check, node->States.Contains(vsSelected));
                        }
                        // False means that an image handler freed the tree. A picture that merely
                        // has no list gives true, and the row goes on. Only the normal picture is
                        // asked for an overlay.
                        if (state.Index >= 0 && !DrawNodeImage(info, iiState, false)) return;
                        if (normal.Index >= 0 && !DrawNodeImage(info, iiNormal, true)) return;
                        if (!(editorShown && node == FFocusedNode && (FEditColumn == column || !useColumns)))
                            if (!plat::runOut(self, [&] { DoPaintNode(info); })) return;
                        if (!plat::runOut(self, [&] { DoAfterCellPaint(rowCanvas, node, column, info.CellRect); }))
                            return;
                        // Ends the cell's own clip. The returns above leave it standing, because
                        // they are taken only when the tree is gone.
                        rowCanvas->RestoreClip(savedClip);
                    }
                    if (!useColumns) break;
                    // Columns run from left to right here, so the first one at or past the
                    // window's edge ends the row.
                    if (info.CellRect.Left >= Window.Right || next < 0) break;
                    column = next;
                    position = columns[next].Position();
                    info.CellRect.Left = columns[next].GetRect().Left;
                    info.CellRect.Right = info.CellRect.Left + columns[next].Width();
                    // The grid line may have shortened the cell before, and its pictures are still
                    // in the info; the next cell starts at full height with none.
                    info.CellRect.Bottom = nodeHeight;
                    info.ImageInfo = {};
                }
                if (!plat::runOut(self, [&] { DoAfterItemPaint(rowCanvas, node, rowRect); })) return;
                // The drop mark goes over the finished cells and spans the whole row, not a single
                // column.
                if (node == FDropTargetNode && paint.Contains(TLTPaintOption::toShowDropmark) &&
                    PaintOptions.Contains(poDrawDropMark))
                    DoPaintDropMark(*rowCanvas, node, rowRect);
            }
            if (rubberBand)
                PaintRubberBand(*rowCanvas, Window.Left, selectionRect, TRect{0, 0, windowW, nodeHeight});
            // The picture holds only the slice, so it is put down that much below the row's top.
            // For the tall row above, -2000 + 2000 gives 0, the top of the window.
            if (!unbuffered) target->drawImage(QPoint(rowLeft, int(rowTop + sliceTop)), FRowImage);
        }
        // Reached for rows left out by poSelectedOnly too, so that the place of each later row
        // stays right. The band moves by the same height and so stays relative to the row at hand.
        rowTop += nodeHeight;
        moveBand(nodeHeight);
        // The next row's initialisation may free the tree.
        node = GetNextVisible(node, true);
        if (!self.alive()) return;
    }
    if (unbuffered) {
        // Takes back the last row's clip and shift before the area below is painted, and saves
        // again so that the cleanup finds its one saved state.
        TargetCanvas.RestoreClip(cleanup.canvasClip);
        target->restore();
        target->save();
    }
    // Below the last row.
    if (rowTop < maximumBottom) {
        // The area has its own origin at its top left corner, which is where the shift below puts
        // the painter.
        const TRect targetRect{0, 0, maximumRight - rowLeft, int(maximumBottom - rowTop)};
        TCanvas* canvas = &TargetCanvas;
        target->save();
        target->translate(rowLeft, int(rowTop));
        target->setClipRect(targetRect.toQRect());
        const bool painted = DoPaintBackground(canvas, targetRect);
        if (!self.alive()) return;
        if (!painted) {
            if (showBackground) {
                if (paint.Contains(TLTPaintOption::toStaticBackground))
                    PaintStaticBackground(*canvas, targetRect, Window.Left, nodeTop);
                else
                    PaintTiledBackground(*canvas, targetRect, Window.Left, nodeTop);
            } else if (useColumns) {
                PaintColumnsBelowRows(TargetCanvas, Window, targetRect, PaintOptions);
            } else {
                target->fillRect(targetRect.toQRect(), plat::ToQColor(FColors.BackGroundColor()));
            }
        }
        if (rubberBand) {
            // The band is in tree coordinates across, so the painter is moved back by the window's
            // left edge. Its height is already counted from the end of the last row.
            target->translate(-Window.Left, 0);
            PaintRubberBand(*canvas, Window.Left, selectionRect, targetRect);
        }
        target->restore();
    }
    // An empty tree may say so.
    if (FRoot->ChildCount == 0 && !FEmptyListMessage.isEmpty()) {
        // Drawn after the background so that it stays visible.
        TargetCanvas.Font().Assign(FFont);
        TargetCanvas.Font().SetColor(plat::clGrayText);
        TargetCanvas.Brush().SetStyle(plat::bsClear);
        // On the screen the message scrolls with the tree; a printed picture, painted a page at a
        // time, shows it once, at the top left of its rows.
        const int printedTop = int(std::clamp<int64_t>(2 - windowTop, INT_MIN, INT_MAX));
        const QPoint at = FPrinting ? Target + QPoint(2 - Window.Left, printedTop) : QPoint(int(FOffsetX) + 2, 2);
        TRect r{at.x(), at.y(), at.x() + width() - 2, at.y() + height() - 4};
        TargetCanvas.DrawText(FEmptyListMessage, r, plat::DT_LEFT | plat::DT_NOCLIP | plat::DT_WORDBREAK);
    }
    // Nothing but the cleanup and the two lock guards runs after this handler, and these know
    // whether the tree is still there.
    DoAfterPaint(&TargetCanvas);
}

// Below the last row each column keeps its colour, and with full grid lines its right border, down
// to the bottom of the window; right of the last column lies the background. The canvas origin is the
// area's top left, which shows the window's left edge.
void TBaseLazyTree::PaintColumnsBelowRows(TCanvas& Canvas, const TRect& Window, const TRect& Area,
                                          TLTInternalPaintOptions PaintOptions) {
    QPainter* p = Canvas.Painter();
    if (!p) return;
    const auto paint = TreeOptions().PaintOptions();
    TLazyTreeColumns& columns = FHeader->Columns();
    // The lines go on below the rows only with both options set: one for vertical lines at all,
    // the other for their full length.
    const bool gridLines = PaintOptions.Contains(poGridLines) && paint.Contains(TLTPaintOption::toFullVertGridLines) &&
                           paint.Contains(TLTPaintOption::toShowVertGridLines);
    const bool autoResize = FHeader->Options().Contains(TLTHeaderOption::hoAutoResize);
    const TColumnIndex last = columns.GetLastVisibleColumn();
    const QColor background = plat::ToQColor(FColors.BackGroundColor());
    TLTPaintInfo info;
    info.Canvas = &Canvas;
    FLineColor = FColors.GridLineColor();
    // Right to left, columns narrower than the client leave the background left of them.
    if (Window.Left < 0)
        p->fillRect(QRect(0, Area.Top, int(std::min<int64_t>(-Window.Left, Area.Right)), Area.Height()), background);
    // Tree x of the right edge of the columns.
    int64_t end = Window.Left;
    // Goes through the columns from left to right, skipping those that end before the window and
    // stopping at the first that begins after it.
    for (TColumnIndex c = columns.GetFirstVisibleColumn(); c >= 0; c = columns.GetNextVisibleColumn(c)) {
        const TLazyTreeColumn& column = columns[c];
        const int64_t left = column.GetRect().Left, right = left + column.Width();
        end = std::max(end, right);
        if (right <= Window.Left) continue;
        if (left >= Window.Right) break;
        // Cut to the window and counted from its left edge. With the window at 50, a column from
        // 30 to 130 gives x = 0 and w = 80.
        const int x = int(std::max<int64_t>(left, Window.Left) - Window.Left);
        const int w = int(std::min<int64_t>(right, Window.Right) - Window.Left) - x;
        const bool parentColor = column.Options().Contains(TLTColumnOption::coParentColor);
        p->fillRect(QRect(x, Area.Top, w, Area.Height()),
                    parentColor ? background : plat::ToQColor(column.Color()));
        // The border is the column's last pixel column, 79 in that case. It is left out when it
        // lies beyond the window, and for the last column when that one is stretched to fit.
        if (gridLines && !(autoResize && c == last) && right <= Window.Right)
            DottedVertLine(info, Area.Top, Area.Bottom - 1, int(right - 1 - Window.Left));
    }
    // Whatever lies to the right of the last column gets the background. Without visible columns,
    // end is still the window's left edge and the whole width is filled.
    const int restLeft = int(std::clamp<int64_t>(end - Window.Left, 0, Area.Right));
    if (restLeft < Area.Right) p->fillRect(QRect(restLeft, Area.Top, Area.Right - restLeft, Area.Height()), background);
}

// ---- Paint and invalidation ----

void TBaseLazyTree::Paint() {
    // FUpdateRect must be set before the call, as paintEvent does. FPaintDevice, when set, takes
    // the picture in place of the viewport.
    if (FUpdateRect.isEmpty()) return;
    plat::TCanvas canvas(FPaintDevice ? FPaintDevice : viewport());
    PaintClientRect(canvas, FUpdateRect, QPoint(0, 0),
                    {poBackground, poColumnColor, poDrawFocusRect, poDrawSelection, poDrawDropMark, poGridLines});
}

void TBaseLazyTree::PaintClientRect(TCanvas& TargetCanvas, const QRect& R, QPoint Origin,
                                    TLTInternalPaintOptions Options) {
    // Turns a rectangle of the client area into a window of the tree. Scrolling across goes into
    // the window's left edge, so an offset of 40 lets client x 0 show tree x 40, while the
    // vertical scroll goes along as the separate shift. Origin is the client point that falls on
    // the target's corner.
    const int fixedWidth = FHeader->UseColumns() ? FHeader->Columns().GetVisibleFixedWidth() : 0;
    // Right to left, columns narrower than the client lie against its right edge, as in the header.
    const int rtl = FHeader->UseColumns() ? FHeader->Columns().RTLOffset() : 0;
    if (fixedWidth > 0) {
        // The fixed columns do not scroll horizontally: their strip is painted unscrolled first.
        const QRect fixed = R.intersected(QRect(0, R.top(), fixedWidth, R.height()));
        const plat::TWatch self(this);
        // The strip leaves out the horizontal offset, so client x and tree x agree but for the
        // right-to-left shift. Painting it runs handlers that may free the tree, and then the rest
        // is not painted.
        if (!fixed.isEmpty() && !plat::runOut(self, [&] {
                PaintTreeAt(TargetCanvas, TRect::fromQRect(fixed.translated(-rtl, 0)), -FOffsetY,
                            fixed.topLeft() - Origin, Options);
            }))
            return;
        // The scrolled part begins where the fixed columns end, so that scrolled cells cannot be
        // painted over them.
        const QRect rest = R.intersected(QRect(fixedWidth, R.top(), std::max(0, viewport()->width() - fixedWidth),
                                               R.height()));
        if (!rest.isEmpty())
            PaintTreeAt(TargetCanvas, TRect::fromQRect(rest.translated(int(FEffectiveOffsetX) - rtl, 0)), -FOffsetY,
                        rest.topLeft() - Origin, Options);
        return;
    }
    // The vertical offset stays 64-bit: a tree can be taller than an int.
    const TRect window = TRect::fromQRect(R.translated(int(FEffectiveOffsetX) - rtl, 0));
    PaintTreeAt(TargetCanvas, window, -FOffsetY, R.topLeft() - Origin, Options);
}

void TBaseLazyTree::paintEvent(QPaintEvent* event) {
    plat::guarded([&] {
        // An event that lies within the strip being filled is served with that strip alone, and
        // the rows are not walked.
        if (!FStripToFill.isEmpty() && FStripToFill.contains(event->rect())) {
            plat::TCanvas canvas(viewport());
            PaintToggleStrip(canvas, event->rect());
            return;
        }
        // While the pixels are being moved, nothing is painted; the region is only added to those
        // put off.
        if (FTogglePixelsMoving) {
            FPaintsPutOff += event->region();
            return;
        }
        // In the window's repaint the picture painted ahead is copied; a grab paints here.
        if (FAheadPicture && FAheadPicture->PaintEvent(event)) return;
        // The bounding rectangle stands for the event's whole region, so Paint has a single window
        // to walk.
        FUpdateRect = event->rect();
        Paint();
    });
}

plat::TRect TBaseLazyTree::InvalidateNode(PLazyNode Node) {
    // During an update, or while InvalidateChildren gathers rows, no rectangle is worked out. The
    // rectangle of -1s tells the caller that nothing was asked for.
    if (FUpdateCount > 0 || FRowsInvalidatedTogether > 0 || !HasWindow() || !Node || Node == FRoot)
        return {-1, -1, -1, -1};
    // The rectangle initialises the node, whose handler may free the tree.
    const plat::TWatch self(this);
    const TRect r = GetDisplayRect(Node, NoColumn, false);
    if (!self.alive()) return {-1, -1, -1, -1};
    // An empty rectangle belongs to a row that is not shown. It is returned as it is, but no
    // repaint is asked for it.
    if (!r.IsEmpty()) FAheadPicture->Update(r.toQRect());
    return r;
}

void TBaseLazyTree::InvalidateChildren(PLazyNode Node, bool Recursive) {
    // The walk holds the nodes it has still to visit; initialising one may expand it, and the expand
    // handlers may not delete them. They may free the tree itself: then nothing is counted back.
    TUpdateCountGuard lock(FDeletionLock, this);
    // Every node is told (InvalidateNode), but the rows are repainted at the end as the one area from
    // the node's row down: a rectangle per row walks from the first row to each one while the position
    // cache is being built, which made many children cost their number squared.
    auto tell = [&](PLazyNode n) {
        // While this count is raised, InvalidateNode returns before it asks for a rectangle, so
        // that telling a node costs next to nothing.
        TUpdateCountGuard together(FRowsInvalidatedTogether, this);
        InvalidateNode(n);
    };
    // A row's rectangle initialised its node; the nodes still are, where a rectangle would be asked for.
    const bool initialise = Recursive || (FUpdateCount == 0 && HasWindow());
    // The initialisation handlers may free the tree: nothing more is told then.
    const plat::TWatch self(this);
    // Without a node the walk covers the whole tree, starting with the children of the root.
    if (Node) {
        if (!InitIfNeeded(Node)) return;
        if (!plat::runOut(self, [&] { tell(Node); })) return;
        // A node may be marked as having children that do not exist yet; they have to be made
        // before the list below can hold them.
        if (Node->States.Contains(vsHasChildren) && Node->ChildCount == 0 &&
            !InitChildren(Node))
            return;
    }
    // Depth first without recursing: the children of each node, its own subtree first when asked.
    PLazyNode top = Node ? Node : FRoot;
    std::vector<PLazyNode> pending;
    // Pushed from the last to the first, so that the first child is taken off first.
    for (PLazyNode c = top->LastChild; c; c = c->PrevSibling) pending.push_back(c);
    while (!pending.empty()) {
        PLazyNode c = pending.back();
        pending.pop_back();
        if (initialise && !InitIfNeeded(c)) return;
        if (Recursive) {
            if (c->States.Contains(vsHasChildren) && c->ChildCount == 0 &&
                !InitChildren(c))
                return;
            // The children go on top of the siblings still waiting. With A and B waiting and A1
            // under A, the order told is A, A1, B.
            for (PLazyNode g = c->LastChild; g; g = g->PrevSibling) pending.push_back(g);
        }
        if (!plat::runOut(self, [&] { tell(c); })) return;
    }
    (void)InvalidateToBottom(Node);
}

void TBaseLazyTree::InvalidateColumn(TColumnIndex Column) {
    if (FUpdateCount > 0 || !HasWindow() || !FHeader->Columns().IsValidColumn(Column)) return;
    int left = 0, right = 0;
    FHeader->Columns().GetColumnBounds(Column, left, right);
    // The bounds are used as viewport coordinates, and the full height is taken, as a column also
    // colours the area below the rows.
    FAheadPicture->Update(QRect(left, 0, right - left, viewport()->height()));
}

void TBaseLazyTree::RepaintNode(PLazyNode Node) {
    // Unlike InvalidateNode, this paints at once and does not wait for the next paint event, nor
    // does it test the update count.
    if (!Node || Node == FRoot) return;
    // The rectangle's handlers may free the tree: nothing is repainted then.
    const plat::TWatch self(this);
    const TRect r = GetDisplayRect(Node, NoColumn, false);
    if (!self.alive() || r.IsEmpty()) return;
    // Painted ahead, outside any paint event: the repaint only copies it. The row's last step.
    (void)FAheadPicture->PaintNow(r.toQRect());
}

TRect TBaseLazyTree::GetTreeRect() {
    // A tree taller (or wider) than an int holds ends at the largest one.
    auto limited = [](int64_t v) { return int(std::min<int64_t>(v, INT_MAX)); };
    // The tree is at least as large as the viewport, so a short tree still covers the empty area
    // around its rows.
    return TRect{0, 0, limited(std::max<int64_t>(viewport()->width(), FRangeX)),
                 limited(std::max<int64_t>(viewport()->height(), RangeY()))};
}

// Asks for a repaint from the node's row to the bottom of the window. False comes back only when a
// handler freed the tree; having nothing to repaint gives true.
bool TBaseLazyTree::InvalidateToBottom(PLazyNode Node) {
    if (FUpdateCount > 0 || !HasWindow()) return true;
    if (!Node || Node == FRoot) {
        // No node, or the root, means the whole window.
        FAheadPicture->Update();
        return true;
    }
    // A node that was not initialised or lies under a collapsed parent has no row on the screen,
    // so nothing below it needs to move.
    if (!Node->States.Contains(vsInitialized) || !FullyVisible(Node)) return true;
    if (IsEffectivelyFiltered(Node)) {
        // The node has no row, but its expanded children are shown where it would be.
        FAheadPicture->Update();
        return true;
    }
    // Measuring the rows may free the tree (the measure handler).
    const plat::TWatch self(this);
    const TRect r = GetDisplayRect(Node, NoColumn, false);
    if (!self.alive()) return false;
    int64_t top = r.Top;
    if (TreeOptions().PaintOptions().Contains(TLTPaintOption::toChildrenAbove) && Node->States.Contains(vsExpanded)) {
        uint32_t height = 0;
        if (!MeasureNodeHeight(Node, height)) return false;
        // With children above, the open subtree lies over the node's own row, so the area starts
        // at the top of the subtree. A row at 180 with a total height of 100 and a height of 20 of
        // its own gives 180 - 80 = 100.
        top -= TotalHeightOf(Node) - int64_t(height);
    }
    // The start may lie above the window and is moved to its top edge. One below the window's
    // bottom asks for nothing.
    top = std::max<int64_t>(top, 0);
    if (top < viewport()->height())
        FAheadPicture->Update(QRect(0, int(top), viewport()->width(), viewport()->height() - int(top)));
    return true;
}
