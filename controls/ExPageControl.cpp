#include "controls/ExPageControl.h"
#include "platform/CallOut.h"

#include "platform/Error.h"
#include "platform/FocusNotices.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QRubberBand>
#include <QFontMetrics>
#include <QPointer>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

using namespace plat;

// ---------------------------------------------------------------------------------------------
// TTabMargin

void TTabMargin::SetMargin(int index, TMarginSize value) {
    if (index < 0 || index > 2 || margins_[index] == value) return;
    // The margins are a value inside the page control: nothing held here but the arguments.
    if (!plat::callOut({}, OnMarginChange, value, margins_[index], index)) return;
    margins_[index] = value;
}

void TTabMargin::Assign(const TTabMargin& other) {
    if (&other == this) return;
    for (int i = 0; i < 3; ++i) margins_[i] = other.margins_[i];
}

int TTabMargin::Moved(int from, TMarginSize margin, bool back) {
    const int64_t place = back ? int64_t(from) - margin : int64_t(from) + margin;
    return int(std::clamp<int64_t>(place, -kReach, kReach));
}

// ---------------------------------------------------------------------------------------------
// TExTabSheet

TExTabSheet::TExTabSheet(QWidget* owner) : TCustomControl(owner), owner_(owner) {
    setVisible(false);
}

TExTabSheet::~TExTabSheet() {
    dying_ = true;
    if (pageControl_ && pageControl_->undocking_ == this) pageControl_->undocking_ = nullptr;
    // The pages shown and hidden as this page leaves tell the program, whose handlers may free the
    // control (or its window): it lets this page go then instead of freeing it a second time.
    if (pageControl_ && !pageControl_->destroying_ && !pageControl_->removePage(this)) return;
    pageControl_ = nullptr;
}

bool TExTabSheet::SetPageControl(TExPageControl* control) {
    if (pageControl_ == control) return true;
    // The page leaving may be shown or hidden, and the pages' handlers may free this page (a child
    // of the control it leaves), the control it leaves or the control it goes to.
    const plat::TWatch alive{this, pageControl_, control};
    if (pageControl_ && !plat::runOut(alive, [&] { (void)pageControl_->removePage(this); })) return false;
    if (control) {
        setParent(control);
        return plat::runOut(alive, [&] { control->insertPage(this); });
    }
    setVisible(false);
    if (parentWidget() != owner_.data()) setParent(owner_.data());
    return alive.alive();
}

void TExTabSheet::SetCaption(const QString& caption) {
    // The tab is sized by its tab text while the painter draws the whole caption.
    if (showClose_)
        tabText_ = caption + QLatin1Char(' ');
    else
        tabText_ = caption.size() > 2 ? caption.left(caption.size() - 2) : QString();
    caption_ = caption;
    setWindowTitle(caption);
    refreshTab();
}

void TExTabSheet::refreshTab() {
    if (!pageControl_) return;
    const int tab = TabIndex();
    if (tab < 0) return;
    if (pageControl_->tabBorder3D_) {
        pageControl_->SetTabText(tab, caption_);
        return;
    }
    if (pageControl_->activePage_ == this)
        pageControl_->refreshActiveTabWidth(this);
    else
        pageControl_->SetTabText(tab, tabText_);
    // What the painter draws in the tab (caption, close box, image, font) may have changed with
    // the tab text unchanged: the tab's length follows it.
    pageControl_->relayout();
}

void TExTabSheet::SetColor(TColor c) {
    color_ = c;
    Invalidate();
    if (pageControl_) pageControl_->Invalidate();
}

void TExTabSheet::SetColorTo(TColor c) {
    colorTo_ = c;
    Invalidate();
    if (pageControl_) pageControl_->Invalidate();
}

void TExTabSheet::SetTabColor(TColor c) {
    tabColor_ = c;
    Invalidate();
    if (pageControl_) pageControl_->Invalidate();
}

void TExTabSheet::SetTabColorTo(TColor c) {
    tabColorTo_ = c;
    Invalidate();
    if (pageControl_) pageControl_->Invalidate();
}

void TExTabSheet::SetTextColor(TColor c) {
    textColor_ = c;
    if (pageControl_) pageControl_->Invalidate();
}

void TExTabSheet::SetTabGradientDirection(TGradientDirection d) {
    if (tabGradient_ == d) return;
    tabGradient_ = d;
    if (pageControl_) pageControl_->Invalidate();
}

void TExTabSheet::SetImageIndex(int index) {
    imageIndex_ = index < 0 ? -1 : index;
    SetCaption(caption_);
}

int TExTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    const auto& pages = pageControl_->pages_;
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TExTabSheet::SetPageIndex(int index) {
    if (!pageControl_) return;
    auto& pages = pageControl_->pages_;
    const int last = int(pages.size()) - 1;
    // A negative index is refused like one past the end: it would corrupt the page list.
    if (index < 0 || index > last)
        throw EListError(QStringLiteral("%1 is an invalid PageIndex value.  PageIndex must be between 0 and %2")
                             .arg(index)
                             .arg(last));
    const int from = PageIndex();
    if (from == index) return;
    const int oldTab = TabIndex();
    pages.erase(pages.begin() + from);
    pages.insert(pages.begin() + index, this);
    if (oldTab >= 0) pageControl_->MoveTab(oldTab, TabIndex());
    pageControl_->Invalidate();
}

int TExTabSheet::TabIndex() const {
    if (!tabShowing_ || !pageControl_) return -1;
    int n = 0;
    for (TExTabSheet* p : pageControl_->pages_) {
        if (p == this) return n;
        if (p->tabShowing_) ++n;
    }
    return -1;
}

void TExTabSheet::SetShowClose(bool on) {
    showClose_ = on;
    SetCaption(caption_);
    if (pageControl_) pageControl_->Invalidate();
}

void TExTabSheet::SetTabVisible(bool on) {
    if (tabVisible_ == on) return;
    tabVisible_ = on;
    (void)updateTabShowing();
}

void TExTabSheet::SetTabEnable(bool on) {
    if (pageControl_) {
        if (tabShowing_ && TabIndex() == pageControl_->TabIndex())
            throw Error(QStringLiteral("Can not disable active tab."));
        tabEnable_ = on;
        pageControl_->Invalidate();
    } else {
        tabEnable_ = on;
    }
}

void TExTabSheet::SetHighlighted(bool on) {
    if (pageControl_ && TabIndex() >= 0) pageControl_->TCustomTabControl::SetHighlighted(TabIndex(), on);
    highlighted_ = on;
}

namespace {

// The next page after (or before) Cur the user can open: its tab shown and enabled; never Cur.
TExTabSheet* nextOpenPage(const TExPageControl& Pc, const TExTabSheet* Cur, bool GoForward) {
    const int count = Pc.PageCount();
    int start = -1;
    for (int i = 0; i < count; ++i)
        if (Pc.Pages(i) == Cur) start = i;
    if (start < 0) start = GoForward ? count - 1 : 0;
    for (int n = 1; n <= count; ++n) {
        TExTabSheet* p = Pc.Pages(GoForward ? (start + n) % count : (start + count * 2 - n) % count);
        if (p != Cur && p->TabVisible() && p->TabEnable()) return p;
    }
    return nullptr;
}

// The page whose tab takes the place of Cur's when Cur's tab goes: the next one the user can open
// after it, else the last such before it; nullptr when there is none.
TExTabSheet* pageInPlaceOf(const TExPageControl& Pc, const TExTabSheet* Cur) {
    const int count = Pc.PageCount();
    int at = count;
    for (int i = 0; i < count; ++i)
        if (Pc.Pages(i) == Cur) at = i;
    const auto open = [&](int i) { TExTabSheet* p = Pc.Pages(i); return p != Cur && p->TabVisible() && p->TabEnable(); };
    for (int i = at + 1; i < count; ++i)
        if (open(i)) return Pc.Pages(i);
    for (int i = std::min(at, count) - 1; i >= 0; --i)
        if (open(i)) return Pc.Pages(i);
    return nullptr;
}

}  // namespace

bool TExTabSheet::updateTabShowing() { return setTabShowing(pageControl_ && tabVisible_); }

bool TExTabSheet::setTabShowing(bool on) {
    if (tabShowing_ == on) return true;
    TExPageControl* pc = pageControl_;
    if (on) {
        tabShowing_ = true;
        pc->InsertTab(TabIndex(), pc->tabBorder3D_ ? caption_ : tabText_, this);
        if (highlighted_) pc->TCustomTabControl::SetHighlighted(TabIndex(), true);
        return plat::runOut(pc, [&] { pc->UpdateActivePage(); });
    } else {
        const int old = TabIndex();
        // The active page leaving hands over to the page at its place the user can open (or the
        // last before it), none when there is none: a disabled tab is never the selected one.
        TExTabSheet* next = pc && pc->activePage_ == this ? pageInPlaceOf(*pc, this) : nullptr;
        tabShowing_ = false;
        if (!pc) return true;
        pc->DeleteTab(old);
        if (pc->activePage_ == this) pc->SetTabIndex(next ? next->TabIndex() : -1);
        return plat::runOut(pc, [&] { pc->UpdateActivePage(); });
    }
}

void TExTabSheet::Paint() {
    TCanvas& c = Canvas();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(color_);
    c.FillRect(Rect(0, 0, width(), height()));
    if (colorTo_ != clNone) DrawGradient(c, color_, colorTo_, 64, Rect(0, 0, width(), height()), false);
}

void TExTabSheet::resizeEvent(QResizeEvent* event) {
    TCustomControl::resizeEvent(event);
    if (docked_) docked_->setGeometry(rect());  // a docked control fills its page
}

void TExTabSheet::DoShow() {
    (void)plat::callOut(this, OnShow, this);
}

void TExTabSheet::DoHide() {
    if (!plat::callOut(this, OnHide, this)) return;
}

namespace {

// The notices of pages shown or hidden while the page control's own setVisible runs: Qt goes on
// with the page after its show or hide event, so the program's handler, which may free the page or
// the control, is told only once the call has returned (TExPageControl::showPage).
struct HeldNotices {
    int depth = 0;
    std::vector<std::pair<QPointer<TExTabSheet>, bool>> told;
};

HeldNotices& heldNotices() {
    static HeldNotices held;
    return held;
}

}  // namespace

void TExTabSheet::showingChanged(bool showing) {
    if (HeldNotices& held = heldNotices(); held.depth > 0) {
        held.told.emplace_back(this, showing);
        return;
    }
    if (showing == shownReported_) return;
    shownReported_ = showing;
    // A failing handler is reported and goes no further.
    guarded([&] {
        if (showing)
            DoShow();
        else
            DoHide();
    });
}

// Qt goes on showing or hiding after the event (the page's children, the window around it): the
// page's notice, whose handler may free the page or its window, waits until Qt is done (no call out
// here), as does the base's step, a key's waiting release; a page control's own showing holds it on
// until it has returned. Told at once outside Qt's step, a handler may free the page.
void TExTabSheet::showEvent(QShowEvent* event) {
    TCustomControl::showEvent(event);
    plat::focusNotices::Tell(this, [this] { showingChanged(true); });
}

void TExTabSheet::hideEvent(QHideEvent* event) {
    const QPointer<TExTabSheet> self(this);
    TCustomControl::hideEvent(event);
    if (!self) return;
    plat::focusNotices::Tell(this, [this] { showingChanged(false); });
}

// ---------------------------------------------------------------------------------------------
// TExPageControl

TExPageControl::TExPageControl(QWidget* parent) : TCustomTabControl(parent) {
    SetControlStyle(ControlStyle().include(csOpaque).include(csDoubleClicks));
    setAttribute(Qt::WA_OpaquePaintEvent);
    tabMargin_.OnMarginChange = [this](TMarginSize n, TMarginSize o, int i) { marginChanged(n, o, i); };
    // A list the application frees no longer widens the tabs.
    images_.SetGone([this](TImageList* gone) {
        addListLength(-listLength(gone));
        if (tabBorder3D_) SetTabImages(nullptr);
        relayout();
    });
    SetImages(&spacer_);  // the tab control itself gets no image list
    SetOwnerDraw(true);
    Font().SetName(QStringLiteral("Tahoma"));
    activeFont_.SetName(QStringLiteral("Tahoma"));
    setMouseTracking(true);
    // Ctrl+Tab and Ctrl+Shift+Tab reach the control from any control on its pages, whatever
    // that control does with Tab.
    qApp->installEventFilter(this);
}

TExPageControl::~TExPageControl() {
    destroying_ = true;
    // The pages forget the control so none tries to leave it.
    for (TExTabSheet* p : pages_) p->pageControl_ = nullptr;
    pages_.clear();
    activePage_ = nullptr;
    // A page whose own destructor reached the handler that frees this control is already being
    // freed: it leaves the children Qt frees next, telling nothing more as it is hidden.
    const QObjectList children = this->children();
    for (QObject* child : children)
        if (auto* page = dynamic_cast<TExTabSheet*>(child); page && page->dying_) {
            page->pageControl_ = nullptr;
            page->shownReported_ = false;
            page->setParent(nullptr);
        }
}

TExTabSheet* TExPageControl::Pages(int index) const {
    if (index < 0 || index >= PageCount()) throwListIndexError(index);
    return pages_[size_t(index)];
}

QString TExPageControl::Version() const {
    const int v = GetVersionNr();
    return QStringLiteral("%1.%2.%3.%4").arg((v >> 24) & 0xFF).arg((v >> 16) & 0xFF).arg((v >> 8) & 0xFF).arg(v & 0xFF);
}

void TExPageControl::insertPage(TExTabSheet* page) {
    pages_.push_back(page);
    page->pageControl_ = this;
    if (page->textColor_ == 0) page->textColor_ = defaultTextColor_;
    if (page->tabColor_ == clNone) page->tabColor_ = defaultTabColor_;
    if (page->tabColorTo_ == clNone) page->tabColorTo_ = defaultTabColorTo_;
    page->setGeometry(DisplayRect().toQRect());
    if (!page->updateTabShowing()) return;
    Invalidate();
}

bool TExPageControl::removePage(TExTabSheet* page) {
    // The pages shown and hidden on the way tell the program, which may free the control or pages.
    const QPointer<TExTabSheet> leaving(page);
    QPointer<TExTabSheet> next = nextOpenPage(*this, page, true);
    if (!page->setTabShowing(false)) return false;
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    if (leaving) page->pageControl_ = nullptr;
    if (hoverPage_ >= PageCount()) hoverPage_ = -1;
    if (activePage_ == page) {
        activePage_ = nullptr;
        if (leaving && !showPage(page, false)) return false;
    }
    if (next && next->pageControl_ != this) next = nullptr;
    if (!destroying_ && !setActivePage(next)) return false;
    Invalidate();
    return true;
}

TExTabSheet* TExPageControl::FindNextPage(TExTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const {
    const int count = PageCount();
    if (count == 0) return nullptr;
    auto it = std::find(pages_.begin(), pages_.end(), CurPage);
    int start = it == pages_.end() ? (GoForward ? count - 1 : 0) : int(it - pages_.begin());
    int i = start;
    do {
        i = GoForward ? (i + 1) % count : (i + count - 1) % count;
        TExTabSheet* p = pages_[size_t(i)];
        if (!CheckTabVisible || p->TabVisible()) return p;
    } while (i != start);
    return nullptr;
}

void TExPageControl::SelectNextPage(bool GoForward) {
    TExTabSheet* page = nextOpenPage(*this, activePage_, GoForward);
    if (!page) return;
    // OnCanChange is told the page the key goes to, wherever the pointer rests.
    keyTarget_ = page->PageIndex();
    const plat::TWatch alive(this);
    const bool can = CanChange();
    if (!alive.alive()) return;
    keyTarget_ = -2;
    if (can) {
        SetTabIndex(page->TabIndex());
        (void)Change();
    }
}

bool TExPageControl::showPage(TExTabSheet* page, bool visible) {
    HeldNotices& held = heldNotices();
    const size_t first = held.told.size();
    {
        struct Hold {
            HeldNotices& h;
            explicit Hold(HeldNotices& held) : h(held) { ++h.depth; }
            ~Hold() { --h.depth; }
        } hold(held);
        if (held.depth > 1) {
            // Inside another page's show or hide: all waits for its caller.
            page->setVisible(visible);
        } else if (!plat::runOut(this, [&] { plat::focusNotices::OwnStep([&] { page->setVisible(visible); }); })) {
            // The enter or leave step of a control under the pointer, told once Qt was done with
            // the page, freed the control: the page notices go with it.
            held.told.resize(std::min(held.told.size(), first));
            return false;
        }
    }
    // Inside another page's show or hide, its caller tells them once Qt is done with that page.
    if (held.depth > 0) return true;
    std::vector<std::pair<QPointer<TExTabSheet>, bool>> told(held.told.begin() + std::ptrdiff_t(first),
                                                              held.told.end());
    held.told.resize(first);
    for (const auto& notice : told) {
        TExTabSheet* sheet = notice.first.data();
        if (sheet && !plat::runOut(this, [&] { sheet->showingChanged(notice.second); })) return false;
    }
    return true;
}

void TExPageControl::SetActivePage(TExTabSheet* page) { (void)setActivePage(page); }

bool TExPageControl::setActivePage(TExTabSheet* page) {
    if (page && page->pageControl_ != this) return true;
    ++pageRequests_;
    if (!changeActivePage(page)) return false;
    if (!page) {
        SetTabIndex(-1);
        TExTabSheet* old = activePage_;
        activePage_ = nullptr;
        if (old && !showPage(old, false)) return false;
    } else if (page == activePage_) {
        SetTabIndex(page->TabIndex());
    }
    Invalidate();
    return true;
}

bool TExPageControl::changeActivePage(TExTabSheet* page) {
    if (page == activePage_ || !page || !page->tabEnable_) return true;
    const QPointer<TExTabSheet> next(page), old(activePage_);
    QWidget* focus = QApplication::focusWidget();
    const bool focusInOld = old && focus && old->isAncestorOf(focus);
    const unsigned asked = pageRequests_;
    page->setGeometry(DisplayRect().toQRect());
    page->raise();
    // Each page tells the program once Qt has shown or hidden it; the handlers may free the control,
    // take either page away (the active page then is what the removal left) or turn to a page of
    // their own, which then stays.
    if (!showPage(page, true)) return false;
    if (!next || next->pageControl_ != this) return true;
    if (pageRequests_ != asked) return keepTurnedPage({next, old});
    if (old && !showPage(old, false)) return false;
    if (!next || next->pageControl_ != this) return true;
    if (pageRequests_ != asked) return keepTurnedPage({next, old});
    activePage_ = next;
    if (old) old->refreshTab();
    next->refreshTab();
    if (focusInOld) {
        // The focus stays in the pages: on the new page's first control, or on the control.
        next->setFocus();
        QWidget* after = next->nextInFocusChain();
        if (after && next->isAncestorOf(after) && after->focusPolicy() != Qt::NoFocus)
            after->setFocus();
        else
            setFocus();
    }
    return true;
}

bool TExPageControl::keepTurnedPage(std::initializer_list<QPointer<TExTabSheet>> touched) {
    const std::vector<QPointer<TExTabSheet>> pages(touched);
    for (const QPointer<TExTabSheet>& p : pages)
        if (p && p != activePage_ && p->pageControl_ == this && !p->isHidden() && !showPage(p, false)) return false;
    if (activePage_ && activePage_->isHidden() && !showPage(activePage_, true)) return false;
    return true;
}

void TExPageControl::refreshActiveTabWidth(TExTabSheet* page) {
    const int tab = page->TabIndex();
    if (tab < 0 || tabBorder3D_) return;
    QString text = page->tabText_;
    if (page == activePage_ && (activeFont_.Style().contains(fsBold) || activeFont_.Style().contains(fsItalic))) {
        // A bold or italic active font needs more room than the tab was sized for in Font.
        QFontMetrics active(activeFont_.ToQFont()), plain(Font().ToQFont());
        const int diff = active.horizontalAdvance(text) - plain.horizontalAdvance(text);
        QString blanks;
        while (plain.horizontalAdvance(blanks) < diff) blanks += QLatin1Char(' ');
        text += blanks;
    }
    SetTabText(tab, text);
}

int TExPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TExPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < PageCount() ? pages_[size_t(index)] : nullptr);
}

void TExPageControl::UpdateActivePage() {
    if (TabIndex() < 0)
        (void)setActivePage(nullptr);
    else
        (void)setActivePage(static_cast<TExTabSheet*>(TabObject(TabIndex())));
}

int TExPageControl::tabToPage(int tab) const {
    if (tab < 0) return -1;
    int n = 0;
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i]->tabShowing_) continue;
        if (n == tab) return int(i);
        ++n;
    }
    return -1;
}

int TExPageControl::PageIndexAt(int x, int y) const { return tabToPage(IndexOfTabAt(x, y)); }

TRect TExPageControl::PageTabRect(int pageIndex) const {
    if (pageIndex < 0 || pageIndex >= PageCount()) return {};
    return TabRect(pages_[size_t(pageIndex)]->TabIndex());
}

bool TExPageControl::CanChange() {
    const QPoint at = mapFromGlobal(QCursor::pos());
    const int to = keyTarget_ != -2 ? keyTarget_ : PageIndexAt(at.x(), at.y());
    bool allow = true;
    if (!plat::callOut(this, OnCanChange, this, ActivePageIndex(), to, allow)) return false;
    if (!allow) return false;
    return TCustomTabControl::CanChange();
}

bool TExPageControl::Change() {
    // The pages' notices and OnChange may free the control.
    if (!plat::runOut(this, [&] { UpdateActivePage(); })) return false;
    if (!TCustomTabControl::Change()) return false;
    Invalidate();
    return true;
}

bool TExPageControl::CanShowTab(int tab) {
    const int page = tabToPage(tab);
    if (page < 0) return false;
    // A disabled tab is never selected, so the selection and the shown page stay together.
    return pages_[size_t(page)]->isEnabled() && pages_[size_t(page)]->tabEnable_;
}

int TExPageControl::GetImageIndex(int tab) {
    if (OnGetImageIndex) return TCustomTabControl::GetImageIndex(tab);
    const int page = tabToPage(tab);
    if (page < 0) return 0;
    const int i = pages_[size_t(page)]->imageIndex_;
    return i < 0 ? 0 : i;
}

void TExPageControl::ShowControl(QWidget* control) {
    const plat::TWatch alive(this, control);
    for (TExTabSheet* p : pages_)
        if (p == control) {
            if (!plat::runOut(alive, [&] { (void)setActivePage(p); })) return;
            break;
        }
    if (control) control->show();
}

void TExPageControl::LayoutChanged() { fitPages(); }

void TExPageControl::fitPages() {
    const QRect r = DisplayRect().toQRect();
    for (TExTabSheet* p : pages_) p->setGeometry(r);
}

int TExPageControl::OwnerTabLength(int tab) const {
    // The tab text the tabs are sized by drops the caption's last two characters, while the painter
    // draws the whole caption after its offsets: the tab is made long enough for that drawing, in the
    // font and from the offsets the painter uses, with as much room after the caption as before it.
    const auto* page = static_cast<const TExTabSheet*>(TabObject(tab));  // every tab carries its sheet
    if (!page || tabBorder3D_) return 0;
    const TTabPosition pos = TabPosition();
    const bool vertical = pos == tpLeft || pos == tpRight;
    const TFont& font = pos == tpBottom || page == activePage_ ? activeFont_ : const_cast<TExPageControl*>(this)->Font();
    // Trailing blanks leave no ink: a caption padded with them needs no room for them.
    QString ink = page->caption_;
    while (!ink.isEmpty() && ink.back().isSpace()) ink.chop(1);
    if (ink.isEmpty()) return 0;
    constexpr int kCaptionInset = 4;
    int64_t need = kCaptionInset + QFontMetrics(font.ToQFont()).horizontalAdvance(ink) + kCaptionInset;
    if (page->showClose_) need += vertical ? 13 : 14;
    need += vertical ? tabMargin_.TopMargin() : tabMargin_.LeftMargin();
    if (images_ && !IsSpacer(images_) && page->imageIndex_ >= 0) need += vertical ? images_->Height() : images_->Width();
    return int(std::clamp<int64_t>(need, 0, 32767));
}

QSize TExPageControl::TabImageSize() const {
    if (TabImages() == &spacer_) return QSize(SpacerWidth(), SpacerHeight());
    return TCustomTabControl::TabImageSize();
}

// --- settings

void TExPageControl::SetActiveFont(const TFont& font) {
    activeFont_.Assign(font);
    if (activePage_) activePage_->refreshTab();
    Invalidate();
}

void TExPageControl::SetCloseGlyph(const TBitmap& glyph) {
    closeGlyph_.Assign(glyph);
    Invalidate();
}

void TExPageControl::SetDefaultTextColor(TColor c) {
    for (TExTabSheet* p : pages_)
        if (p->textColor_ == defaultTextColor_) p->textColor_ = c;
    defaultTextColor_ = c;
    Invalidate();
}

void TExPageControl::SetDefaultTabColor(TColor c) {
    for (TExTabSheet* p : pages_)
        if (p->tabColor_ == defaultTabColor_) p->tabColor_ = c;
    defaultTabColor_ = c;
    Invalidate();
}

void TExPageControl::SetDefaultTabColorTo(TColor c) {
    for (TExTabSheet* p : pages_)
        if (p->tabColorTo_ == defaultTabColorTo_) p->tabColorTo_ = c;
    defaultTabColorTo_ = c;
    Invalidate();
}

void TExPageControl::SetActiveColor(TColor c) { activeColor_ = c; Invalidate(); }
void TExPageControl::SetActiveColorTo(TColor c) { activeColorTo_ = c; Invalidate(); }
void TExPageControl::SetTabBorderColor(TColor c) { tabBorderColor_ = c; Invalidate(); }

void TExPageControl::SetTabBorder3D(bool on) {
    if (tabBorder3D_ == on) return;
    tabBorder3D_ = on;
    SetTabImages(on ? images_.get() : &spacer_);
    SetOwnerDraw(!on);
    for (TExTabSheet* p : pages_)
        if (p->TabIndex() >= 0) SetTabText(p->TabIndex(), on ? p->caption_ : p->tabText_);
    if (!on && activePage_) refreshActiveTabWidth(activePage_);
    Invalidate();
}

void TExPageControl::SetTabSheet3D(bool on) {
    if (tabSheet3D_ == on) return;
    tabSheet3D_ = on;
    Invalidate();
}

void TExPageControl::SetTabSheetBorderColor(TColor c) {
    if (tabSheetBorderColor_ == c) return;
    tabSheetBorderColor_ = c;
    Invalidate();
}

void TExPageControl::SetTabBackGroundColor(TColor c) {
    if (tabBackGroundColor_ == c) return;
    tabBackGroundColor_ = c;
    Invalidate();
}

void TExPageControl::SetTabBackGround(const TBitmap& picture) {
    tabBackGround_.Assign(picture);
    Invalidate();
}

void TExPageControl::SetTabBackGroundActive(const TBitmap& picture) {
    tabBackGroundActive_.Assign(picture);
    Invalidate();
}

void TExPageControl::SetTabOverlap(int overlap) {
    tabOverlap_ = std::clamp(overlap, 0, 15);
    Invalidate();
}

void TExPageControl::SetTabSplitLine(bool on) {
    if (on && tabStyle_ == tsDotNet) throw Error(QStringLiteral("TabSplitLine must be false when TabStyle is tsDotNet"));
    tabSplitLine_ = on;
    Invalidate();
}

void TExPageControl::SetRoundEdges(bool on) {
    if (roundEdges_ == on) return;
    roundEdges_ = on;
    Invalidate();
}

void TExPageControl::SetTabStyle(TTabStyle style) {
    if (tabStyle_ == style) return;
    tabStyle_ = style;
    Invalidate();
}

void TExPageControl::SetLowerActive(int lower) {
    if (lowerActive_ == lower) return;
    lowerActive_ = lower;
    Invalidate();
}

int64_t TExPageControl::listLength(const TImageList* list) const {
    if (!list) return 0;
    const bool vertical = TabPosition() == tpLeft || TabPosition() == tpRight;
    if (list == &spacer_) return vertical ? spacerH_ : spacerW_;
    return vertical ? list->Height() : list->Width();
}

void TExPageControl::addListLength(int64_t delta) {
    if (TabPosition() == tpLeft || TabPosition() == tpRight)
        spacerH_ += delta;
    else
        spacerW_ += delta;
}

void TExPageControl::SetImages(TImageList* images) {
    if (images_) addListLength(-listLength(images_));
    images_ = images;
    if (images_) addListLength(listLength(images_));
    if (tabBorder3D_) SetTabImages(images_);
    relayout();
}

void TExPageControl::sizeSpacer() {
    const int64_t base = listLength(images_);
    if (TabPosition() == tpLeft || TabPosition() == tpRight)
        spacerH_ = base + tabMargin_.RightMargin() + tabMargin_.TopMargin();
    else
        spacerW_ = base + tabMargin_.RightMargin() + tabMargin_.LeftMargin();
    relayout();
}

void TExPageControl::SetTabPosition(TTabPosition position) {
    TImageList* images = images_;
    SetImages(nullptr);
    TCustomTabControl::SetTabPosition(position);
    SetImages(images);
    sizeSpacer();
}

void TExPageControl::marginChanged(TMarginSize newValue, TMarginSize oldValue, int index) {
    if (loaded_) {
        const bool vertical = TabPosition() == tpLeft || TabPosition() == tpRight;
        const int64_t base = listLength(images_);
        if (index == 0 && !vertical)
            spacerW_ = base + tabMargin_.RightMargin() + newValue;
        else if (index == 1 && vertical)
            spacerH_ = base + tabMargin_.RightMargin() + newValue;
        else if (index == 2)
            addListLength(int64_t(newValue) - oldValue);
    }
    relayout();  // the margins move the captions, and the tabs are as long as their captions need
    Invalidate();
}

void TExPageControl::Loaded() {
    for (TExTabSheet* p : pages_)
        if (p->TabIndex() >= 0) TCustomTabControl::SetHighlighted(p->TabIndex(), p->highlighted_);
    sizeSpacer();
    loaded_ = true;
}

// --- keys and mouse

bool TExPageControl::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::WindowTitleChange || e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) {
        auto* w = qobject_cast<QWidget*>(watched);
        for (TExTabSheet* p : pages_) {
            if (!w || p->docked_ != w) continue;
            guarded([&] {
                if (e->type() == QEvent::WindowTitleChange)
                    p->SetCaption(w->windowTitle().section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0));
                else
                    p->SetTabVisible(!w->isHidden());
            });
            break;
        }
        return false;
    }
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (!(k->modifiers() & Qt::ControlModifier) || (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab))
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w)) || w != QApplication::focusWidget()) return false;
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
    guarded([&] { SelectNextPage(!back); });
    return true;
}

TRect TExPageControl::CloseRect(int pageIndex) const {
    TRect r = PageTabRect(pageIndex);
    if (r.IsEmpty()) return {};
    if (TabPosition() == tpLeft) {
        int left = tabMargin_.PastLeft(r.Left);
        int bottom = tabMargin_.PastTop(r.Bottom, true);
        if (!tabBackGroundActive_.Empty()) {
            left += 2;
            bottom += tabOverlap_;
        }
        return Rect(left + 2, bottom - 13, left + 14, bottom - 2);
    }
    const int left = tabMargin_.PastLeft(r.Left);
    const int top = tabMargin_.PastTop(r.Top);
    return Rect(left + 2, top + 2, left + 14, top + 13);
}

static bool inRect(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

TExTabSheet* TExPageControl::DockControl(QWidget* control) {
    if (!dockSite_ || !control) return nullptr;
    for (TExTabSheet* p : pages_)
        if (p->docked_ == control) return nullptr;  // docked here already
    auto* sheet = new TExTabSheet(this);
    try {
        const bool visible = !control->isHidden();
        if (control->isWindow()) sheet->SetCaption(control->windowTitle());
        // The pages' handlers may free the control, and the new page with it.
        if (!sheet->SetPageControl(this)) return nullptr;
        control->setParent(sheet, Qt::Widget);
        sheet->docked_ = control;
        control->setGeometry(sheet->rect());
        if (!plat::runOut({this, sheet}, [&] { sheet->SetTabVisible(visible); })) return nullptr;
        if (visible) {
            control->show();
            // The pages' handlers may free the control, and the new page with it.
            if (!plat::runOut({this, sheet}, [&] { (void)setActivePage(sheet); })) return nullptr;
        }
    } catch (...) {
        delete sheet;  // a failing dock leaves no page behind
        throw;
    }
    return sheet;
}

bool TExPageControl::UndockControl(QWidget* control) {
    TExTabSheet* page = nullptr;
    for (TExTabSheet* p : pages_)
        if (p->docked_ == control) page = p;
    if (!page) return true;
    undocking_ = page;
    page->docked_ = nullptr;
    const bool visible = !control->isHidden();
    // The control is the program's: its own steps as it becomes a window and shows may free this
    // control, and the page with it.
    const plat::TWatch alive(this);
    if (!plat::runOut(alive, [&] {
            control->setParent(nullptr, Qt::Window);
            if (visible) control->show();
        }))
        return false;
    TExTabSheet* next = FindNextPage(page, true, true);
    if (next && next != page && !setActivePage(next)) return false;
    if (undocking_ == page && !destroying_) {
        undocking_ = nullptr;
        // The page's going tells the program of the pages shown and hidden.
        if (!plat::runOut(alive, [&] { delete page; })) return false;
    }
    return true;
}

TExPageControl* TExPageControl::DockSiteAt(const QPoint& globalPos) {
    for (QWidget* w = QApplication::widgetAt(globalPos); w; w = w->parentWidget())
        if (auto* pc = dynamic_cast<TExPageControl*>(w); pc && pc->dockSite_) return pc;
    return nullptr;
}

void TExPageControl::dragTo(const QPoint& globalPos) {
    if (!dockFrame_) {
        dockFrame_ = std::make_unique<QRubberBand>(QRubberBand::Rectangle);
    }
    TExPageControl* target = DockSiteAt(globalPos);
    QRect frame;
    if (target && target != this)
        frame = QRect(target->mapToGlobal(QPoint(0, 0)), target->size());  // the whole window rectangle
    else if (!target && dragPage_ && dragPage_->docked_)
        frame = QRect(globalPos, dragPage_->docked_->size());  // floating where it is let go
    if (frame.isEmpty()) {
        dockFrame_->hide();
    } else {
        dockFrame_->setGeometry(frame);
        dockFrame_->show();
    }
}

bool TExPageControl::dropAt(const QPoint& globalPos) {
    dockFrame_.reset();
    if (!dragPage_ || !dragPage_->docked_) return true;
    QPointer<QWidget> control = dragPage_->docked_.data();
    TExPageControl* target = DockSiteAt(globalPos);
    if (target == this) return true;  // already docked here
    // The handlers it reaches may free this control, the docked one or the target: the drop goes
    // on only with the docked control and the target, each looked at first.
    const plat::TWatch self(this);
    const QPointer<TExPageControl> targetAlive(target);
    (void)UndockControl(control);  // whether this control stands is asked of `self` at the end
    if (!control || (target && !targetAlive)) return self.alive();
    // Docking on the target may free this control too.
    if (target) return plat::runOut(self, [&] { target->DockControl(control); });
    control->move(globalPos);
    return self.alive();
}

void TExPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && Shift.contains(ssDouble)) {
        // A double click on a docked page's tab undocks its control.
        const int page = PageIndexAt(X, Y);
        if (page >= 0 && pages_[size_t(page)]->docked_) {
            (void)UndockControl(pages_[size_t(page)]->docked_);  // untouched after: the last step
            return;
        }
    }
    if (Button == mbLeft && !Shift.contains(ssDouble)) {
        const int page = PageIndexAt(X, Y);
        dragPage_ = page >= 0 && pages_[size_t(page)]->docked_ ? pages_[size_t(page)] : nullptr;
        dragStart_ = QPoint(X, Y);
        dragging_ = false;
    }
    if (Button == mbLeft && !tabBorder3D_ && activePage_ && activePage_->showClose_ &&
        inRect(CloseRect(ActivePageIndex()), X, Y)) {
        closePressed_ = true;
        Invalidate();
        if (!plat::runOut(this, [&] { TControl::MouseDown(Button, Shift, X, Y); })) return;
        return;
    }
    if (!plat::runOut(this, [&] { TCustomTabControl::MouseDown(Button, Shift, X, Y); })) return;
}

void TExPageControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TCustomTabControl::MouseMove(Shift, X, Y); })) return;
    if (dragPage_ && Shift.contains(ssLeft)) {
        if (!dragging_ && (QPoint(X, Y) - dragStart_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) {
            dragTo(mapToGlobal(QPoint(X, Y)));
            return;
        }
    }
    if (tabBorder3D_ || tabHoverColor_ == clNone) return;
    if (activePage_ && activePage_->showClose_) {
        const bool hot = inRect(CloseRect(ActivePageIndex()), X, Y);
        if (hot != closeHot_) {
            closeHot_ = hot;
            Invalidate();
        }
    }
    if (!tabBackGround_.Empty()) return;
    const int page = PageIndexAt(X, Y);
    if (page != hoverPage_) {
        update(PageTabRect(hoverPage_).toQRect().adjusted(-2, -2, 2, 2));
        hoverPage_ = page;
        update(PageTabRect(hoverPage_).toQRect().adjusted(-2, -2, 2, 2));
    }
}

void TExPageControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TCustomTabControl::MouseUp(Button, Shift, X, Y); })) return;
    if (Button == mbLeft && dragging_) {
        dragging_ = false;
        if (!dropAt(mapToGlobal(QPoint(X, Y)))) return;  // a handler freed this control
        dragPage_ = nullptr;
        return;
    }
    if (Button == mbLeft) dragPage_ = nullptr;
    const bool pressed = closePressed_;
    closePressed_ = false;
    if (Button != mbLeft || tabBorder3D_ || !pressed || !activePage_ || !activePage_->showClose_) return;
    if (!inRect(CloseRect(ActivePageIndex()), X, Y)) {
        Invalidate();
        return;
    }
    // The handlers are the program's code and may free the page, other pages or this control:
    // each is looked at again after them, and the page to follow is found once they are done.
    const QPointer<TExPageControl> self(this);
    const QPointer<TExTabSheet> page = activePage_;
    bool canClose = true;
    if (!plat::callOut({this, page}, page->OnCanClose, page, canClose)) return;
    if (!self) return;
    if (!page || page->PageControl() != this) {
        Invalidate();
        return;
    }
    if (canClose) {
        if (!plat::callOut({this, page}, page->OnClose, page)) return;
        if (!self) return;
        if (!page || page->PageControl() != this) {
            Invalidate();
            return;
        }
        TExTabSheet* next = FindNextPage(page, true, true);
        if (next != page && !setActivePage(next)) return;
        if (!self) return;
        if (!page || page->PageControl() != this) {
            Invalidate();
            return;
        }
        if (freeOnClose_) {
            // The page's leaving, run by its destructor, tells the program, which may free this.
            delete page.data();
            if (!self) return;
        } else {
            auto known = std::find_if(closedPages_.begin(), closedPages_.end(),
                                      [&](const ClosedPage& c) { return c.page == page; });
            if (known == closedPages_.end())
                closedPages_.push_back({page->objectName(), page});
            else
                known->name = page->objectName();
            // The pages' handlers may free this control: nothing of it is touched then.
            if (!page->SetPageControl(nullptr) && !self) return;
        }
    }
    Invalidate();
}

void TExPageControl::MouseLeave() {
    if (!plat::runOut(this, [&] { TCustomTabControl::MouseLeave(); })) return;
    if (hoverPage_ >= 0 && tabBackGround_.Empty()) update(PageTabRect(hoverPage_).toQRect().adjusted(-2, -2, 2, 2));
    hoverPage_ = -1;
    if (closeHot_) {
        closeHot_ = false;
        Invalidate();
    }
}

void TExPageControl::dropFreedClosedPages() {
    std::erase_if(closedPages_, [](const ClosedPage& c) { return c.page.isNull(); });
}

bool TExPageControl::OpenClosedTab(const QString& TabName) {
    dropFreedClosedPages();
    // Of the pages closed under the name, the first one still closed; the entry stays.
    TExTabSheet* found = nullptr;
    for (const ClosedPage& c : closedPages_) {
        if (c.name != TabName) continue;
        if (!found) found = c.page;
        if (!c.page->PageControl()) {
            found = c.page;
            break;
        }
    }
    if (!found) return false;
    // The pages' handlers may free the page or this control; the tab was found all the same.
    (void)found->SetPageControl(this);  // untouched after: the last step
    return true;
}

void TExPageControl::OpenAllClosedTabs() {
    dropFreedClosedPages();
    // A copy: a page that joins may change the list through its handlers.
    const std::vector<ClosedPage> pages = closedPages_;
    // The pages' handlers may free this control: the rest stay closed then.
    const QPointer<TExPageControl> self(this);
    for (const ClosedPage& c : pages)
        if (c.page && !c.page->SetPageControl(this) && !self) return;
}

std::vector<QString> TExPageControl::ClosedTabNames() const {
    std::vector<QString> names;
    for (const ClosedPage& c : closedPages_)
        if (c.page) names.push_back(c.name);
    return names;
}

void TExPageControl::Paint() {
    // The tab control's draw and image handlers may free the control.
    if (!plat::runOut(this, [&] { TCustomTabControl::Paint(); })) return;
    if (!tabBorder3D_) DrawTabs(Canvas());
}
