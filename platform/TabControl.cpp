/*
 * Keeps a list of tabs with one selected index and turns it into rectangles along one edge of the
 * control, then paints them and answers mouse presses from the same rectangles. Changes that move
 * tabs go through relayout(), which recomputes, tells subclasses and repaints; the getters call
 * layout() themselves, so they can be asked at any time. The layout results are mutable members
 * shared by painting, hit testing and the scroll arrows. Handlers may destroy the control, so
 * calls out to them report whether it survived, and the callers stop at once when it did not.
 */
#include "platform/TabControl.h"
#include "platform/CallOut.h"

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/ImageList.h"

#include <QEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>

namespace plat {

namespace {
// Painting, the press test and the room left for the tabs in layout() share this width, so the
// pair takes 34 pixels everywhere.
constexpr int kArrowWidth = 17;  // each of the two arrow buttons
}

// The scroll arrows of an overflowing row: a child window, so it lies over whatever the owner
// paints into the strip.
class TCustomTabControl::Arrows : public QWidget {
public:
    explicit Arrows(TCustomTabControl* owner) : QWidget(owner), owner_(owner) {
        // Qt then erases nothing beneath the widget, so paintEvent has to cover the whole of it;
        // the two filled squares do, since layout() makes the widget exactly two arrows wide.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // An explicitly hidden child stays hidden when its parent is shown, so the arrows wait for
        // placeArrows().
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int h = height();
        for (int b = 0; b < 2; ++b) {
            const QRect r(b * kArrowWidth, 0, kArrowWidth, h);
            p.fillRect(r, ToQColor(ColorToRGB(clBtnFace)));
            p.setPen(ToQColor(ColorToRGB(clBtnHighlight)));
            p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
            p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
            p.setPen(ToQColor(ColorToRGB(clBtnShadow)));
            p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
            p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
            p.setPen(ToQColor(ColorToRGB(cl3DDkShadow)));
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
            // An arrow is grey when the row can go no further its way. Both limits come from the
            // last layout().
            const bool enabled = b == 0 ? owner_->firstTab_ > 0 : owner_->firstTab_ < owner_->lastFirstTab_;
            const QColor ink = ToQColor(ColorToRGB(enabled ? clBtnText : clGrayText));
            const int cx = r.left() + kArrowWidth / 2, cy = h / 2;
            // A triangle four pixels deep, pointing the way the row moves.
            for (int i = 0; i < 4; ++i) {
                // The column grows from 1 to 7 pixels high as i goes from 0 to 3. The left arrow
                // steps rightwards from its tip and the right arrow leftwards, which mirrors the
                // shape.
                const int x = b == 0 ? cx - 2 + i : cx + 1 - i;
                p.fillRect(QRect(x, cy - i, 1, 2 * i + 1), ink);
            }
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // The position is in the widget's own coordinates, so anything below 17 is the left arrow.
        owner_->ScrollTabs(event->position().x() < kArrowWidth ? -1 : 1);
    }

private:
    // Also the Qt parent, which deletes this widget, so the pointer needs no release here.
    TCustomTabControl* owner_;
};

TCustomTabControl::TCustomTabControl(QWidget* parent) : TCustomControl(parent), arrows_(new Arrows(this)) {
    setFocusPolicy(Qt::StrongFocus);
    // The draw and image handlers may free the control or the window it stands on: the tabs are
    // painted ahead of the window's repaint, where a freed control ends nothing of Qt's.
    SetPaintAhead(true);
    // A list the application frees leaves tabs without pictures, sized again.
    images_.SetGone([this](TImageList*) { relayout(); });
}

TCustomTabControl::~TCustomTabControl() = default;

QString TCustomTabControl::TabText(int index) const {
    if (index < 0 || index >= TabCount()) throwListIndexError(index);
    return tabs_[size_t(index)].text;
}

QObject* TCustomTabControl::TabObject(int index) const {
    if (index < 0 || index >= TabCount()) throwListIndexError(index);
    return tabs_[size_t(index)].object;
}

// An index equal to TabCount() appends. The selection stays on its tab: with tab 2 selected,
// inserting at 1 makes it 3, while -1 is below any valid index and stays. The object pointer is
// only stored and never deleted by the control.
void TCustomTabControl::InsertTab(int index, const QString& text, QObject* object) {
    if (index < 0 || index > TabCount()) throwListIndexError(index);
    tabs_.insert(tabs_.begin() + index, Tab{text, object, false});
    if (tabs_.size() == 1)
        tabIndex_ = 0;  // the first tab is selected
    else if (tabIndex_ >= index)
        ++tabIndex_;
    relayout();
}

// Deleting the selected tab leaves none selected, without an event; no neighbour takes over.
// Deleting an earlier one shifts the index, so 3 becomes 2 when tab 1 goes.
void TCustomTabControl::DeleteTab(int index) {
    if (index < 0 || index >= TabCount()) throwListIndexError(index);
    tabs_.erase(tabs_.begin() + index);
    if (tabIndex_ == index)
        tabIndex_ = -1;
    else if (tabIndex_ > index)
        --tabIndex_;
    relayout();
}

void TCustomTabControl::SetTabText(int index, const QString& text) {
    if (index < 0 || index >= TabCount()) throwListIndexError(index);
    if (tabs_[size_t(index)].text == text) return;
    tabs_[size_t(index)].text = text;
    relayout();
}

// The target counts in the list after the tab was taken out, so it is the tab's final index.
// Moving 1 to 3 turns A B C D into A C D B, and a selection on C goes from 2 to 1; moving 3 to 1
// gives A D B C, and C goes from 2 to 3.
void TCustomTabControl::MoveTab(int from, int to) {
    if (from < 0 || from >= TabCount()) throwListIndexError(from);
    if (to < 0 || to >= TabCount()) throwListIndexError(to);
    if (from == to) return;
    Tab t = tabs_[size_t(from)];
    tabs_.erase(tabs_.begin() + from);
    tabs_.insert(tabs_.begin() + to, t);
    if (tabIndex_ == from)
        tabIndex_ = to;
    else if (from < tabIndex_ && to >= tabIndex_)
        --tabIndex_;
    else if (from > tabIndex_ && to <= tabIndex_ && tabIndex_ >= 0)
        ++tabIndex_;
    relayout();
}

bool TCustomTabControl::Highlighted(int index) const {
    if (index < 0 || index >= TabCount()) throwListIndexError(index);
    return tabs_[size_t(index)].highlighted;
}

void TCustomTabControl::SetHighlighted(int index, bool on) {
    if (index < 0 || index >= TabCount()) throwListIndexError(index);
    tabs_[size_t(index)].highlighted = on;
    // A highlight changes no tab's length, so a repaint is enough.
    Invalidate();
}

void TCustomTabControl::SetTabIndex(int index) {
    // Unlike the other index methods this one takes an index outside the list as "none" instead of
    // raising an error.
    if (index < -1 || index >= TabCount()) index = -1;
    if (index == tabIndex_) return;
    tabIndex_ = index;
    // Set ahead of relayout(), because the layout run there uses the flag up.
    revealSelection_ = true;  // a selected tab is never left scrolled out of a single row
    relayout();  // in several rows the selected row moves next to the page
}

void TCustomTabControl::SetTabPosition(TTabPosition position) {
    if (position_ == position) return;
    position_ = position;
    relayout();
}

void TCustomTabControl::SetMultiLine(bool on) {
    if (multiLine_ == on) return;
    multiLine_ = on;
    relayout();
}

void TCustomTabControl::SetTabHeight(int height) {
    tabHeight_ = std::max(0, height);
    relayout();
}

void TCustomTabControl::SetTabWidth(int width) {
    tabWidth_ = std::max(0, width);
    relayout();
}

void TCustomTabControl::SetOwnerDraw(bool on) {
    ownerDraw_ = on;
    Invalidate();
}

void TCustomTabControl::SetTabImages(TImageList* images) {
    images_ = images;
    relayout();
}

void TCustomTabControl::SetColor(TColor color) {
    color_ = color;
    Invalidate();
}

QSize TCustomTabControl::TabImageSize() const {
    // Without a list this is Qt's invalid size, -1 by -1; layout() asks for it only while a list
    // is set.
    return images_ ? QSize(images_->Width(), images_->Height()) : QSize();
}

// The new rectangles are computed before LayoutChanged(), so an override that asks for
// DisplayRect() or TabRect() gets the current ones.
void TCustomTabControl::relayout() {
    layoutValid_ = false;
    layout();
    LayoutChanged();
    Invalidate();
}

// Called at the end of layout() to bring the child window in line with arrowsRect_, whose zero
// width means no arrows. The explicit update is needed because scrolling can change which arrow is
// grey while the geometry stays the same.
void TCustomTabControl::placeArrows() const {
    if (!arrows_) return;
    if (arrowsRect_.Width() <= 0) {
        arrows_->hide();
        return;
    }
    arrows_->setGeometry(arrowsRect_.toQRect());
    arrows_->show();
    arrows_->raise();
    arrows_->update();
}

int TCustomTabControl::FirstVisibleTab() const {
    layout();
    return firstTab_;
}

TRect TCustomTabControl::ScrollArrowsRect() const {
    layout();
    return arrowsRect_;
}

void TCustomTabControl::ScrollTabs(int delta) {
    // Brings lastFirstTab_ up to date before the clamp. While the row fits it is 0, and the call
    // does nothing.
    layout();
    const int first = std::clamp(firstTab_ + delta, 0, lastFirstTab_);
    if (first == firstTab_) return;
    firstTab_ = first;
    relayout();
}

void TCustomTabControl::resizeEvent(QResizeEvent* event) {
    TCustomControl::resizeEvent(event);
    relayout();
}

void TCustomTabControl::changeEvent(QEvent* event) {
    TCustomControl::changeEvent(event);
    if (event->type() == QEvent::FontChange) relayout();
}

// Works in three steps: lengths and rows along the edge, then the scroll offset of a single
// overflowing row, then the rectangles for the chosen side. Positions run along the edge, so the
// first two steps measure height for left and right tabs and width for the others.
void TCustomTabControl::layout() const {
    // A hidden control is resized without a resize event, so the size is checked as well.
    if (layoutValid_ && laidOut_ == size()) return;
    layoutValid_ = true;
    laidOut_ = size();
    const bool vertical = position_ == tpLeft || position_ == tpRight;
    const int W = width(), H = height();
    QFontMetrics fm(const_cast<TCustomTabControl*>(this)->Font().ToQFont());
    const int thick = tabHeight_ > 0 ? tabHeight_ : fm.height() + 6;
    const int avail = (vertical ? H : W) - 4;
    int imageLen = 0;
    if (images_) imageLen = (vertical ? TabImageSize().height() : TabImageSize().width()) + 3;

    // Rows of tabs along the edge; each tab: row and offset along the edge.
    std::vector<int> row(tabs_.size()), pos(tabs_.size()), len(tabs_.size());
    int r = 0, p = 2;
    for (size_t i = 0; i < tabs_.size(); ++i) {
        // A set width is taken as it is. Otherwise a text 50 wide with 16 pixel images gives 50 +
        // 12 + 19 = 81, or the owner's length if that is greater.
        len[i] = tabWidth_ > 0 ? tabWidth_
                               : std::max(fm.horizontalAdvance(tabs_[i].text) + 12 + imageLen,
                                          ownerDraw_ ? OwnerTabLength(int(i)) : 0);
        // In a control 200 wide, tabs of 80 start at 2 and 82; a third would end at 242, past 198,
        // and opens a new row. The test p > 2 keeps a tab longer than the row from leaving an
        // empty row before it.
        if (multiLine_ && p > 2 && p + len[i] > avail + 2) {
            ++r;
            p = 2;
        }
        row[i] = r;
        pos[i] = p;
        p += len[i];
    }
    const int rows = tabs_.empty() ? 0 : r + 1;
    // A single horizontal row longer than the control scrolls; the arrows take the row's right end.
    const bool scrolls = !multiLine_ && !vertical && !tabs_.empty() && p > avail + 2;
    arrowsRect_ = {};
    if (scrolls) {
        const int room = W - 2 * kArrowWidth;  // the tabs end where the arrows begin
        const int end = p;
        lastFirstTab_ = 0;
        // Finds the first start from which the rest of the row fits. With a width of 200 the room
        // is 166; five tabs of 60 end at 302, and the rest measures 302, 242, 182 and then 122, so
        // the answer is tab 3. The last tab is the limit even if it alone is too long.
        while (lastFirstTab_ + 1 < int(tabs_.size()) && end - (pos[size_t(lastFirstTab_)] - 2) > room)
            ++lastFirstTab_;
        if (revealSelection_ && tabIndex_ >= 0) {
            const size_t t = size_t(tabIndex_);
            // Scrolls no further than needed: a selected tab to the left becomes the first, one to
            // the right is moved in until its end fits. In the row of five, selecting tab 3 from
            // start 0 stops at start 2.
            if (tabIndex_ < firstTab_) firstTab_ = tabIndex_;
            while (firstTab_ < tabIndex_ && pos[t] + len[t] - (pos[size_t(firstTab_)] - 2) > room) ++firstTab_;
        }
        // The range may have shrunk since the last layout, after a deletion or a wider control.
        firstTab_ = std::clamp(firstTab_, 0, lastFirstTab_);
        const int shift = pos[size_t(firstTab_)] - 2;
        for (int& q : pos) q -= shift;
        arrowsRect_ = position_ == tpTop ? Rect(W - 2 * kArrowWidth, 2, W, 2 + thick - 2)
                                         : Rect(W - 2 * kArrowWidth, H - thick, W, H - 2);
    } else {
        firstTab_ = lastFirstTab_ = 0;
    }
    // The wish to show the selection lasts for one layout; if it stayed set, the arrows could not
    // scroll the selected tab out of view.
    revealSelection_ = false;
    // The selected tab's row lies next to the page, the rows beyond it keep their order.
    const int selRow = tabIndex_ >= 0 && size_t(tabIndex_) < tabs_.size() ? row[size_t(tabIndex_)] : rows - 1;
    // With three rows and the selection in row 0, row 0 goes to place 2, next to the page, row 1
    // to 0 and row 2 to 1.
    auto place = [&](int rw) {  // 0 = outermost
        if (rows <= 1) return 0;
        if (rw == selRow) return rows - 1;
        return rw > selRow ? rw - 1 : rw;
    };
    rects_.assign(tabs_.size(), TRect{});
    for (size_t i = 0; i < tabs_.size(); ++i) {
        const int k = place(row[i]);
        switch (position_) {
        case tpTop: rects_[i] = Rect(pos[i], 2 + k * thick, pos[i] + len[i], 2 + (k + 1) * thick); break;
        case tpBottom: rects_[i] = Rect(pos[i], H - 2 - (k + 1) * thick, pos[i] + len[i], H - 2 - k * thick); break;
        case tpLeft: rects_[i] = Rect(2 + k * thick, pos[i], 2 + (k + 1) * thick, pos[i] + len[i]); break;
        case tpRight: rects_[i] = Rect(W - 2 - (k + 1) * thick, pos[i], W - 2 - k * thick, pos[i] + len[i]); break;
        }
    }
    const int depth = 2 + rows * thick;
    switch (position_) {
    case tpTop: strip_ = Rect(0, 0, W, depth); break;
    case tpBottom: strip_ = Rect(0, H - depth, W, H); break;
    case tpLeft: strip_ = Rect(0, 0, depth, H); break;
    case tpRight: strip_ = Rect(W - depth, 0, W, H); break;
    }
    placeArrows();
}

TRect TCustomTabControl::TabRect(int index) const {
    if (index < 0 || index >= TabCount()) return {};
    layout();
    return rects_[size_t(index)];
}

int TCustomTabControl::IndexOfTabAt(int x, int y) const {
    layout();
    const TRect& a = arrowsRect_;
    // Tabs past the room keep their rectangles beneath the arrows, so the arrows are tested first.
    if (a.Width() > 0 && x >= a.Left && x < a.Right && y >= a.Top && y < a.Bottom) return -1;
    for (size_t i = 0; i < rects_.size(); ++i) {
        const TRect& r = rects_[i];
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return int(i);
    }
    return -1;
}

// Leaves 4 pixels to the strip and to the other edges. One row 20 thick on top of a 200 by 100
// control ends at 22, so the area runs from 4,26 to 196,96.
TRect TCustomTabControl::DisplayRect() const {
    layout();
    const int W = width(), H = height();
    switch (position_) {
    case tpTop: return Rect(4, strip_.Bottom + 4, W - 4, H - 4);
    case tpBottom: return Rect(4, 4, W - 4, strip_.Top - 4);
    case tpLeft: return Rect(strip_.Right + 4, 4, W - 4, H - 4);
    case tpRight: return Rect(4, 4, strip_.Left - 4, H - 4);
    }
    return {};
}

int TCustomTabControl::GetImageIndex(int tab) {
    // The handler receives the tab's own index as the starting value and may leave it.
    int index = tab;
    if (!plat::callOut(this, OnGetImageIndex, this, tab, index)) return -1;
    return index;
}

bool TCustomTabControl::DrawTab(int TabIndex, const TRect& Rect, bool Active) {
    if (OnDrawTab) return plat::callOut(this, OnDrawTab, this, TabIndex, Rect, Active);
    Canvas().FillRect(Rect);
    return true;
}

bool TCustomTabControl::CanChange() {
    bool allow = true;
    if (!plat::callOut(this, OnChanging, this, allow)) return false;
    return allow;
}

bool TCustomTabControl::Change() { return plat::callOut(this, OnChange, this); }

// The base press runs first and may change the tabs, so the hit test comes after it. SetTabIndex
// fires nothing itself; the two questions before it and Change() after it belong to the user's
// click alone.
void TCustomTabControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The press handler may free the control.
    if (!plat::runOut(this, [&] { TCustomControl::MouseDown(Button, Shift, X, Y); })) return;
    if (Button != mbLeft) return;
    const int i = IndexOfTabAt(X, Y);
    if (i < 0 || i == tabIndex_ || !CanShowTab(i)) return;
    bool allow = false;
    // The changing handler may free the control.
    // untouched after: the answer is only kept
    if (!plat::runOut(this, [&] { allow = CanChange(); }) || !allow) return;
    SetTabIndex(i);
    (void)Change();
}

void TCustomTabControl::Paint() {
    TCanvas& c = Canvas();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(color_);
    c.FillRect(Rect(0, 0, width(), height()));
    if (!ownerDraw_) {
        paintStyled();
        return;
    }
    layout();
    for (int i = 0; i < TabCount(); ++i) {
        // Set again for each tab, since the previous draw handler may have left another brush in
        // the canvas.
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(color_);
        // Once DrawTab answers false no member may be read, not even for the loop's own test.
        if (!DrawTab(i, rects_[size_t(i)], i == tabIndex_)) return;
    }
}

void TCustomTabControl::paintStyled() {
    layout();
    // The style paints into a picture the canvas then takes, so only one painter works the widget.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ToQColor(ColorToRGB(color_)));
    QPainter p(&image);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // Two pixels outside the display area, so the border lies in the gap between the pages and the
    // strip.
    frame.rect = DisplayRect().toQRect().adjusted(-2, -2, 2, 2);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
    for (int i = 0; i < TabCount(); ++i) {
        QStyleOptionTab opt;
        opt.initFrom(this);
        opt.rect = rects_[size_t(i)].toQRect();
        opt.text = tabs_[size_t(i)].text;
        // The style's rounded shapes in the order north, south, west, east: our positions' order.
        opt.shape = decltype(opt.shape)(int(position_));
        if (i == tabIndex_) opt.state |= QStyle::State_Selected;
        if (!hotTrack_) opt.state &= ~QStyle::State_MouseOver;
        style()->drawControl(QStyle::CE_TabBarTab, &opt, &p, this);
        if (tabs_[size_t(i)].highlighted) {
            // A highlighted tab: its face in the selection colour, the text in the selection's text colour.
            const QRect face = opt.rect.adjusted(2, 2, -2, -2);
            p.fillRect(face, palette().color(QPalette::Highlight));
            p.setPen(palette().color(QPalette::HighlightedText));
            p.setFont(Font().ToQFont());
            p.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, opt.text);
        }
    }
    // Painting has to be finished before the image is handed on.
    p.end();
    TBitmap picture;
    picture.SetImage(image);
    Canvas().Draw(0, 0, picture);
    // The images go straight onto the canvas, after the picture that would otherwise cover them.
    // The list is tested in each round because a handler may free it.
    for (int i = 0; images_ && i < TabCount(); ++i) {
        // The image handler may free the control, its window or the image list.
        int index = -1;
        // untouched after: the answer is only kept
        if (!plat::runOut(this, [&] { index = GetImageIndex(i); }) || !images_) return;
        const TRect& r = rects_[size_t(i)];
        // An index outside the list, such as -1, means a tab without an image. A 16 pixel image in
        // a tab 20 high sits 2 below its top.
        if (index >= 0 && index < images_->Count())
            images_->Draw(Canvas(), r.Left + 4, r.Top + (r.Height() - images_->Height()) / 2, index);
    }
}

}  // namespace plat
