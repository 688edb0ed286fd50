// The tab control: tab layout on the four sides, rows, hit tests and the change pair.
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/ImageList.h"
#include "platform/TabControl.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QWidget>

using namespace plat;

namespace {

// Drives a tab control the way an application would and compares its rectangles, hit tests,
// indexes and painted pixels with what the set-up demands. The derived control counts the calls of
// Change and hands each on to the base, so a test can tell a refused click from one that went
// through. Pixel checks use grab, which paints the control into a picture before it returns, so
// any drawing handler has already run by then. Some tests free the control or its image list while
// it is in use, and the last one exercises the self-emptying pointer on its own.
struct Tabs : TCustomTabControl {
    using TCustomTabControl::TCustomTabControl;
    int changes = 0;
    // The base's answer is returned unchanged, so counting does not alter how the control behaves.
    bool Change() override {
        ++changes;
        return TCustomTabControl::Change();
    }
};

// Runs the same checks for each side. On the left and right the tabs follow one another downwards,
// so the longer text shows in the height instead of the width.
TEST(TabControl, TabsLieAlongTheirSideAndTheDisplayBesideThem) {
    for (TTabPosition position : {tpTop, tpBottom, tpLeft, tpRight}) {
        Tabs t;
        t.resize(300, 200);
        t.SetTabPosition(position);
        t.InsertTab(0, QStringLiteral("One"), nullptr);
        t.InsertTab(1, QStringLiteral("Two words"), nullptr);
        const TRect a = t.TabRect(0), b = t.TabRect(1), d = t.DisplayRect();
        const bool vertical = position == tpLeft || position == tpRight;
        if (vertical) {
            EXPECT_EQ(a.Bottom, b.Top);
            EXPECT_GT(b.Height(), a.Height());  // sized by the text
        } else {
            EXPECT_EQ(a.Right, b.Left);
            EXPECT_GT(b.Width(), a.Width());
        }
        // The comparisons are strict: the display area must leave a gap to the tabs, not merely
        // touch them.
        switch (position) {
        case tpTop: EXPECT_GT(d.Top, a.Bottom); break;
        case tpBottom: EXPECT_LT(d.Bottom, a.Top); break;
        case tpLeft: EXPECT_GT(d.Left, a.Right); break;
        case tpRight: EXPECT_LT(d.Right, a.Left); break;
        }
        EXPECT_EQ(t.IndexOfTabAt(b.Left + 1, b.Top + 1), 1);
        // A point inside the display area belongs to no tab, which the hit test reports as -1.
        EXPECT_EQ(t.IndexOfTabAt(d.Left + 5, d.Top + 5), -1);
    }
}

TEST(TabControl, ImagesLengthenAndFixedSizesApply) {
    Tabs t;
    t.resize(300, 200);
    t.InsertTab(0, QStringLiteral("One"), nullptr);
    const int plain = t.TabRect(0).Width();
    TImageList images(16, 16);
    t.SetTabImages(&images);
    // The list holds no pictures yet, but the tab still grows by 19 pixels: the list's image width
    // of 16 and 3 more. The room depends on the list being set, not on what is in it.
    EXPECT_EQ(t.TabRect(0).Width(), plain + 16 + 3);
    t.SetTabWidth(50);
    t.SetTabHeight(30);
    // A fixed width replaces the measured one entirely; neither the text nor the image room is
    // added to the 50.
    EXPECT_EQ(t.TabRect(0).Width(), 50);
    EXPECT_EQ(t.TabRect(0).Height(), 30);
}

TEST(TabControl, MultiLineWrapsAndKeepsTheSelectedRowNextToThePage) {
    Tabs t;
    t.resize(150, 200);
    t.SetTabWidth(60);
    // Two tabs of 60 fit into the 150 pixels and a third would need 180, so wrapping gives the
    // rows 0, 1 and 2, 3.
    for (int i = 0; i < 4; ++i) t.InsertTab(i, QStringLiteral("T%1").arg(i), nullptr);
    EXPECT_EQ(t.TabRect(3).Top, t.TabRect(0).Top);  // one row runs on
    t.SetMultiLine(true);
    EXPECT_EQ(t.TabRect(1).Top, t.TabRect(0).Top);
    EXPECT_NE(t.TabRect(2).Top, t.TabRect(0).Top);
    EXPECT_EQ(t.TabIndex(), 0);
    EXPECT_GT(t.TabRect(0).Top, t.TabRect(2).Top);  // the selected row lies next to the page
    // Selecting a tab of the other row swaps the rows, so rectangles read before a selection
    // change no longer hold after it.
    t.SetTabIndex(3);
    EXPECT_GT(t.TabRect(2).Top, t.TabRect(0).Top);
}

// The selection belongs to the tab, not to its position. Tab "a" is selected first and stays so as
// its index goes 0, 1, 2, 1 while others are inserted, moved and deleted around it.
TEST(TabControl, SelectionFollowsInsertDeleteAndMove) {
    Tabs t;
    QObject a, b, c;
    t.InsertTab(0, QStringLiteral("a"), &a);
    EXPECT_EQ(t.TabIndex(), 0);  // the first tab is selected
    t.InsertTab(0, QStringLiteral("b"), &b);
    EXPECT_EQ(t.TabIndex(), 1);
    t.InsertTab(2, QStringLiteral("c"), &c);
    t.MoveTab(1, 2);
    EXPECT_EQ(t.TabIndex(), 2);
    // The order is now b, c, a: the object given at insertion travels with its tab.
    EXPECT_EQ(t.TabObject(2), &a);
    t.DeleteTab(0);
    EXPECT_EQ(t.TabIndex(), 1);
    // This deletes the selected tab itself. Although "c" is still there, no neighbour takes over
    // and the index becomes -1.
    t.DeleteTab(1);
    EXPECT_EQ(t.TabIndex(), -1);
    EXPECT_THROW(t.DeleteTab(5), EListError);
    // One tab is left, so index 3 lies beyond the end and is refused instead of being taken as an
    // append.
    EXPECT_THROW(t.InsertTab(3, QString(), nullptr), EListError);
}

TEST(TabControl, AClickAsksOnChangingThenChanges) {
    Tabs t;
    t.resize(300, 200);
    t.InsertTab(0, QStringLiteral("One"), nullptr);
    t.InsertTab(1, QStringLiteral("Two"), nullptr);
    bool allow = false;
    // The handler reads allow by reference, so the same handler refuses the first click and
    // permits the second.
    t.OnChanging = [&](QObject*, bool& ok) { ok = allow; };
    t.show();
    const TRect r = t.TabRect(1);
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(r.Left + 3, r.Top + 3));
    // A refused click leaves the index alone and does not reach Change.
    EXPECT_EQ(t.TabIndex(), 0);
    EXPECT_EQ(t.changes, 0);
    allow = true;
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(r.Left + 3, r.Top + 3));
    EXPECT_EQ(t.TabIndex(), 1);
    EXPECT_EQ(t.changes, 1);
}

// A press handler that frees the control with a plain delete: the press goes no further (no tab
// is looked up on the freed control).
TEST(TabControl, APressHandlerMayFreeTheControl) {
    // On the heap, because the handler deletes it; the guarded pointer turns null when that
    // happens.
    auto* t = new Tabs;
    t->resize(300, 200);
    t->InsertTab(0, QStringLiteral("One"), nullptr);
    t->InsertTab(1, QStringLiteral("Two"), nullptr);
    t->show();
    QPointer<Tabs> keep(t);
    int presses = 0;
    t->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) {
        ++presses;
        // The delete comes last because the handler is stored in the very control it destroys. The
        // counter and the guarded pointer live in the test and outlast it.
        delete keep.data();
    };
    const TRect r = t->TabRect(1);
    QTest::mousePress(t, Qt::LeftButton, {}, QPoint(r.Left + 3, r.Top + 3));
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(keep.isNull());
}

TEST(TabControl, StyledLookPaintsWithoutOwnerDrawing) {
    Tabs t;
    t.resize(200, 120);
    t.SetColor(clWhite);
    t.InsertTab(0, QStringLiteral("One"), nullptr);
    // No drawing handler is set, so with owner drawing on the tab must stay in the plain
    // background colour.
    const QImage owner = [&] { t.SetOwnerDraw(true); return t.grab().toImage(); }();
    const QImage styled = [&] { t.SetOwnerDraw(false); return t.grab().toImage(); }();
    const TRect r = t.TabRect(0);
    bool tabInk = false;
    // With owner drawing each pixel of the tab has to be white; in the styled picture one pixel of
    // another colour is enough.
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (FromQRgb(owner.pixel(x, y)) != clWhite) ADD_FAILURE() << "owner drawing left ink";
            else if (FromQRgb(styled.pixel(x, y)) != clWhite) tabInk = true;
    EXPECT_TRUE(tabInk);
}

TEST(TabControl, AnOverflowingRowScrollsByItsArrows) {
    struct Case {
        TTabPosition position;
        bool multiLine;
        bool arrows;
    };
    // Arrows belong to a single row along the top or bottom. Several rows wrap instead, and tabs
    // on the left get none even when they overflow.
    for (Case k : {Case{tpTop, false, true}, Case{tpBottom, false, true}, Case{tpTop, true, false},
                   Case{tpLeft, false, false}}) {
        SCOPED_TRACE(int(k.position));
        Tabs t;
        t.resize(300, 200);
        t.SetTabPosition(k.position);
        t.SetMultiLine(k.multiLine);
        for (int i = 0; i < 10; ++i) t.InsertTab(i, QStringLiteral("Tab number %1").arg(i), nullptr);
        const TRect a = t.ScrollArrowsRect();
        if (!k.arrows) {
            EXPECT_EQ(a.Width(), 0);
            // Without arrows a scroll request has no effect, and the first tab stays the first
            // visible one.
            t.ScrollTabs(3);
            EXPECT_EQ(t.FirstVisibleTab(), 0);
            continue;
        }
        ASSERT_GT(a.Width(), 0);
        EXPECT_EQ(a.Right, 300);
        const TRect first = t.TabRect(0);
        EXPECT_TRUE(first.Top >= a.Top - 2 && first.Bottom <= a.Bottom + 2) << "the arrows sit in the row";
        // The arrows are a child widget, so the clicks below go to it and use its own coordinates:
        // near its left edge for back, near its right edge for forward.
        QWidget* arrows = t.childAt(a.Left + 4, a.Top + 4);
        ASSERT_NE(arrows, nullptr);
        // A tab running under the arrows is not hit there.
        EXPECT_EQ(t.IndexOfTabAt(a.Left + 4, a.Top + 4), -1);
        QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(4, 4));  // back: already at the start
        EXPECT_EQ(t.FirstVisibleTab(), 0);
        QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(a.Width() - 4, 4));
        EXPECT_EQ(t.FirstVisibleTab(), 1);
        EXPECT_EQ(t.TabRect(1).Left, first.Left);
        EXPECT_EQ(t.IndexOfTabAt(first.Left + 3, first.Top + 3), 1);
        // Twenty clicks are more than ten tabs can need, so the surplus ones must stop at the end
        // position.
        for (int i = 0; i < 20; ++i) QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(a.Width() - 4, 4));
        // Scrolled to the end: the last tab is whole, and one step back would not leave it whole.
        const int end = t.FirstVisibleTab();
        EXPECT_LE(t.TabRect(9).Right, a.Left);
        // One step back would shift the row right by the width of the tab before the first visible
        // one, pushing the last tab under the arrows.
        EXPECT_GT(t.TabRect(9).Right + t.TabRect(end - 1).Width(), a.Left);
        QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(t.FirstVisibleTab(), end - 1);
        // Selecting a tab brings it into view from either side.
        t.SetTabIndex(1);
        EXPECT_EQ(t.FirstVisibleTab(), 1);
        // Selecting the last tab scrolls only as far as it needs to be whole, which is the same
        // end position the clicks reached.
        t.SetTabIndex(9);
        EXPECT_LE(t.TabRect(9).Right, a.Left);
        EXPECT_EQ(t.FirstVisibleTab(), end);
        // Once the row fits, the arrows go and the row starts at its first tab again.
        t.resize(2000, 200);
        EXPECT_EQ(t.ScrollArrowsRect().Width(), 0);
        EXPECT_EQ(t.FirstVisibleTab(), 0);
        // The control is never shown here, so plain visibility would be false in any case; this
        // asks whether the arrows would appear along with it.
        EXPECT_FALSE(arrows->isVisibleTo(&t));
    }
}

TEST(TabControl, ArrowsShowWhichWayTheRowCanMove) {
    Tabs t;
    t.resize(300, 200);
    t.SetOwnerDraw(true);
    for (int i = 0; i < 10; ++i) t.InsertTab(i, QStringLiteral("Tab number %1").arg(i), nullptr);
    const TRect a = t.ScrollArrowsRect();
    ASSERT_GT(a.Width(), 0);
    // The tips of the two triangles: backwards on the left button, forwards on the right one.
    const int y = a.Top + a.Height() / 2;
    // Each call paints the control anew, so the colours reflect the scroll position at that
    // moment.
    const auto tips = [&] {
        const QImage img = t.grab().toImage();
        return std::pair{FromQRgb(img.pixel(a.Left + 6, y)), FromQRgb(img.pixel(a.Left + 17 + 9, y))};
    };
    auto [back, forward] = tips();
    EXPECT_EQ(back, ColorToRGB(clGrayText));
    EXPECT_EQ(forward, ColorToRGB(clBtnText));
    // Far more than the row can move: the request is cut off at the end, where only the way back
    // remains open.
    t.ScrollTabs(100);
    std::tie(back, forward) = tips();
    EXPECT_EQ(back, ColorToRGB(clBtnText));
    EXPECT_EQ(forward, ColorToRGB(clGrayText));
}

// A tab's drawing handler that frees the control: the paint goes to no further tab.
TEST(TabControl, DrawTabHandlerFreesTheControl) {
    // Makes Paint callable, so the test can run the paint pass directly.
    struct Painted : Tabs {
        using Tabs::Tabs;
        using TCustomTabControl::Paint;
    };
    auto* window = new QWidget;
    // The window owns the control, so deleting the window in the handler also destroys the control
    // in the middle of its paint pass.
    auto* t = new Painted(window);
    t->resize(300, 120);
    t->InsertTab(0, QStringLiteral("One"), nullptr);
    t->InsertTab(1, QStringLiteral("Two"), nullptr);
    t->SetOwnerDraw(true);
    QPointer<QWidget> keep(window);
    int calls = 0;
    t->OnDrawTab = [&](TCustomTabControl*, int, const TRect&, bool) {
        ++calls;
        delete keep.data();
    };
    // The paint pass as the control's paint event runs it.
    t->Paint();
    EXPECT_TRUE(keep.isNull());
    EXPECT_EQ(calls, 1);
    // Does nothing when the handler has already freed the window, and cleans up if it never ran.
    delete keep.data();
}

TEST(TabControl, OwnerDrawingHandsEveryTabToOnDrawTab) {
    Tabs t;
    t.resize(300, 120);
    t.SetColor(clWhite);
    t.InsertTab(0, QStringLiteral("One"), nullptr);
    t.InsertTab(1, QStringLiteral("Two"), nullptr);
    t.SetTabIndex(1);
    std::vector<std::tuple<int, TRect, bool>> calls;
    // The handler paints through the control's own canvas, so its red must turn up in the grabbed
    // picture.
    t.OnDrawTab = [&](TCustomTabControl* control, int index, const TRect& r, bool active) {
        EXPECT_EQ(control, &t);
        calls.emplace_back(index, r, active);
        control->Canvas().Brush().SetColor(clRed);
        control->Canvas().FillRect(r);
    };
    t.SetOwnerDraw(true);
    QImage img = t.grab().toImage();
    ASSERT_EQ(calls.size(), 2u);
    // Tabs are handed over in index order, each with the rectangle TabRect reports, and only the
    // selected one is flagged active.
    EXPECT_EQ(calls[0], std::make_tuple(0, t.TabRect(0), false));
    EXPECT_EQ(calls[1], std::make_tuple(1, t.TabRect(1), true));
    EXPECT_EQ(FromQRgb(img.pixel(t.TabRect(0).Left + 2, t.TabRect(0).Top + 2)), clRed);
    calls.clear();
    t.SetOwnerDraw(false);  // the style draws the tabs itself
    img = t.grab().toImage();
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(FromQRgb(img.pixel(t.TabRect(0).Left + 2, t.TabRect(0).Top + 2)), clRed);
}

// Pictures of one plain colour each, 16 x 16.
static void addPlain(TImageList& images, std::initializer_list<TColor> colours) {
    for (TColor colour : colours) {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(ToQColor(colour));
        TBitmap b;
        b.SetImage(img);
        // Fuchsia is the colour treated as transparent. Callers pass other colours, so each
        // picture stays solid, and its index follows the order of the list given.
        images.AddMasked(b, clFuchsia);
    }
}

TEST(TabControl, StyledTabsShowTheImageOnGetImageIndexChooses) {
    TImageList images(16, 16);
    addPlain(images, {clRed, clLime, clBlue});
    Tabs t;
    t.resize(300, 120);
    t.SetTabImages(&images);
    t.InsertTab(0, QStringLiteral("One"), nullptr);
    t.InsertTab(1, QStringLiteral("Two"), nullptr);
    // Samples 12 pixels in from the tab's left edge at half its height, a spot the 16 pixel wide
    // picture covers. Rectangle and picture are fetched afresh on each call.
    const auto imageColour = [&](int tab) {
        const TRect r = t.TabRect(tab);
        return FromQRgb(t.grab().toImage().pixel(r.Left + 4 + 8, r.Top + r.Height() / 2));
    };
    EXPECT_EQ(imageColour(0), clRed);  // each tab its own index
    EXPECT_EQ(imageColour(1), clLime);
    // The index arrives preset to the tab's own number, so a handler that leaves it alone keeps
    // the default picture. Here tab 0 gets picture 2 and tab 1 gets none.
    t.OnGetImageIndex = [](QObject*, int tab, int& index) {
        EXPECT_EQ(index, tab);
        index = tab == 0 ? 2 : -1;
    };
    EXPECT_EQ(imageColour(0), clBlue);
    const TColor none = imageColour(1);
    EXPECT_TRUE(none != clRed && none != clLime && none != clBlue) << "a negative index shows no image";
}

TEST(TabControl, HighlightedTabsAreDrawnInTheSelectionColour) {
    Tabs t;
    t.resize(300, 120);
    t.InsertTab(0, QStringLiteral("One"), nullptr);
    t.InsertTab(1, QStringLiteral("Two"), nullptr);
    // Tab 0 is the selected one, so this also shows that highlighting is separate from selection:
    // only tab 1 takes the colour.
    t.SetHighlighted(1, true);
    const TColor highlight = FromQRgb(t.palette().color(QPalette::Highlight).rgb());
    const QImage img = t.grab().toImage();
    const TRect on = t.TabRect(1), off = t.TabRect(0);
    EXPECT_EQ(FromQRgb(img.pixel(on.Left + 3, on.Top + 3)), highlight);
    EXPECT_NE(FromQRgb(img.pixel(off.Left + 3, off.Top + 3)), highlight);
    t.SetHighlighted(1, false);
    EXPECT_NE(FromQRgb(t.grab().toImage().pixel(on.Left + 3, on.Top + 3)), highlight);
}

// The image list is the application's: freed while the control shows, the tabs paint on without
// pictures and lose the room the pictures took.
TEST(TabControl, ImageListFreedByTheApplicationLeavesTabsWithoutPictures) {
    auto* images = new TImageList(16, 16);
    addPlain(*images, {clRed});
    Tabs t;
    t.resize(300, 120);
    t.SetTabImages(images);
    t.InsertTab(0, QStringLiteral("One"), nullptr);
    const TRect withPicture = t.TabRect(0);
    const auto imageColour = [&] {
        const TRect r = t.TabRect(0);
        return FromQRgb(t.grab().toImage().pixel(r.Left + 4 + 8, r.Top + r.Height() / 2));
    };
    // Proves that the sampled spot really shows the picture; otherwise the check after the delete
    // would mean nothing.
    ASSERT_EQ(imageColour(), clRed);
    // The control is not told separately: it has to notice by itself, drop its pointer and lay the
    // tabs out again.
    delete images;
    EXPECT_EQ(t.TabImages(), nullptr);
    EXPECT_NE(imageColour(), clRed);
    EXPECT_LT(t.TabRect(0).Width(), withPicture.Width());
}

// Several pointers watch one list at once. When the list goes, those still watching it become
// empty, while one that ended earlier or was pointed elsewhere is left out.
TEST(Watched, EmptiesWhenTheComponentGoesAndStopsWatchingWhenItGoesFirst) {
    auto* list = new TImageList(16, 16);
    TImageList* gone = nullptr;
    {
        TWatched<TImageList> first = list;
        // The callback receives the address of the list that is going, which is kept outside the
        // block for the comparison at the end.
        first.SetGone([&](TImageList* l) { gone = l; });
        TWatched<const TImageList> copy;
        copy = list;
        {
            TWatched<TImageList> dropped = list;  // goes first: the list must not call it
        }
        TImageList other(8, 8);
        // Declared after the other list, so it is destroyed first and stops watching before that
        // list goes.
        TWatched<TImageList> moved = list;
        moved = &other;  // watches the other one only
        delete list;
        EXPECT_EQ(first.get(), nullptr);
        EXPECT_EQ(copy.get(), nullptr);
        EXPECT_EQ(moved.get(), &other);
        EXPECT_EQ(gone, list);
    }
}

}  // namespace
