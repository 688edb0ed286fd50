// The item selector: layout with a measured font, selection and hot tracking, lookup, the look of
// the selected item, and the item appearance's presets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "dropdowns/DovUzerAdev.h"
#include "dropdowns/ExItemSelector.h"
#include "platform/CallOut.h"
#include "platform/Error.h"
#include "platform/FocusNotices.h"

using namespace plat;
using namespace dropdowns;

namespace {

// Drives the selector on real widgets and compares cell rectangles, indices, events and grabbed
// pixels with values worked out in the tests. The layout, selection, drawing and scrolling tests
// share a fixture whose window owns the box and whose panel comes from that box; it also counts
// the selection events. Items go in through the fixture, and it measures their captions
// independently of the panel, so expected sizes follow the font in use instead of fixed numbers.
// Tests that grab pixels or send mouse events size and show the window first. The tests that free
// the box or put it in a layout build their own widgets.
struct Selector {
    QWidget window;
    // Members are initialised in the order they are declared, so the window must stay before the
    // box and the box before the panel reference. The box is the window's child and is deleted
    // with it.
    TExCustomItemSelector* box = new TExCustomItemSelector(&window);
    TCustomItemSelector& panel = *box->Panel();
    int selects = 0;
    Selector() {
        box->OnItemSelect = [this](QObject* sender) {
            // The event has to name the box as its sender, not the panel inside it.
            EXPECT_EQ(sender, box);
            ++selects;
        };
    }
    void add(const QString& caption, TColor color = clNone) {
        TSelectorItem& it = box->Items().Add();
        it.SetCaption(caption);
        it.SetColor(color);
    }
    // The rectangle is in the panel's coordinates: it fits the panel's grabs and mouse events as
    // it is, but needs the panel's y added to be compared with the viewport.
    TRect rect(int i) { return box->Items().Items(i).Rect(); }
    // The widest and highest caption as the panel measures them.
    QSize widest() {
        // The image only gives the canvas something to measure on. Its 10 by 10 pixels do not
        // limit the result, as the text is laid out in a 1000 by 500 rectangle.
        QImage img(10, 10, QImage::Format_RGB32);
        TCanvas c(&img);
        c.Font().Assign(box->ItemAppearance().Font());
        QSize s;
        for (int i = 0; i < box->Items().Count(); ++i) {
            const QPoint p =
                DrawHTMLText(c, box->Items().Items(i).Caption(), Rect(0, 0, 1000, 500), nullptr, false, nullptr);
            // Width and height grow separately, so they may come from different captions. A QSize
            // starts at -1 by -1, which is what comes back when there are no items.
            s = s.expandedTo(QSize(p.x(), p.y()));
        }
        return s;
    }
};

}  // namespace

TEST(ItemSelector, LaysOutCellsFromTheWidestCaption) {
    Selector s;
    EXPECT_EQ(QSize(s.panel.width(), s.panel.height()), QSize(100, 50)) << "no items";
    EXPECT_TRUE(s.box->SetSelectorType(stColor));
    // Item 7 has the widest caption, so a layout that measured just the first or the last item
    // would fail.
    for (int i = 0; i < 16; ++i)
        s.add(QStringLiteral("Colour %1%2").arg(i).arg(i == 7 ? " wide" : ""), RGB(i * 10, 0, 0));
    const QSize text = s.widest();
    // A widest caption of 60 by 13 gives cells 8 + 14 + 4 + 60 + 4 = 90 wide and max(13, 14) + 8 =
    // 22 high; item 2 then runs from top 46 to bottom 68.
    const int w = 8 + 14 + 4 + text.width() + 4, h = std::max(text.height(), 14) + 8;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s.rect(i), Rect(2, 2 + i * h, 2 + w, 2 + (i + 1) * h)) << i;
    EXPECT_EQ(s.panel.width(), w + 4);
    EXPECT_EQ(s.panel.height(), 16 * h + 4);

    // The measured captions follow a changed caption, a changed font and a new layout alike.
    s.box->Items().Items(3).SetCaption(QStringLiteral("A much wider caption than the others"));
    // No layout is asked for after the caption's change: writing the caption has to be enough for
    // the cells to widen.
    const int wider = 8 + 14 + 4 + s.widest().width() + 4;
    EXPECT_GT(wider, w);
    EXPECT_EQ(s.rect(0).Width(), wider);
    s.box->ItemAppearance().Font().SetSize(s.box->ItemAppearance().Font().Size() * 2);
    EXPECT_TRUE(s.box->UpdateSelectorPanel());
    EXPECT_EQ(s.rect(0).Width(), 8 + 14 + 4 + s.widest().width() + 4);
    EXPECT_GT(s.rect(0).Width(), wider);
    EXPECT_EQ(s.rect(0).Height(), std::max(s.widest().height(), 14) + 8);
    // With this caption empty, item 7 is the widest again. The font size was doubled first, so
    // halving it restores the exact size, and the height from the start of the test must return.
    s.box->Items().Items(3).SetCaption(QString());
    s.box->ItemAppearance().Font().SetSize(s.box->ItemAppearance().Font().Size() / 2);
    EXPECT_TRUE(s.box->UpdateSelectorPanel());
    EXPECT_EQ(s.rect(0), Rect(2, 2, 2 + 8 + 14 + 4 + s.widest().width() + 4, 2 + h)) << "back as before";

    // Five items in two columns: rows of 2, 2 and 1.
    Selector t;
    EXPECT_TRUE(t.box->SetSelectorType(stColor));
    EXPECT_TRUE(t.box->SetColumns(2));
    for (int i = 0; i < 5; ++i) t.add(QStringLiteral("c%1").arg(i));
    const int cw = t.rect(0).Width(), ch = t.rect(0).Height();
    // Items fill a row before the next one starts: item i stands in column i % 2 and row i / 2, so
    // item 4 is in column 0 of row 2.
    const QPoint expected[] = {{2, 2}, {2 + cw, 2}, {2, 2 + ch}, {2 + cw, 2 + ch}, {2, 2 + 2 * ch}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(QPoint(t.rect(i).Left, t.rect(i).Top), expected[i]) << i;
    EXPECT_EQ(t.panel.width(), 2 * cw + 4);
    // The setter answers true although it ignores the value, so its result does not tell whether
    // the value was taken.
    EXPECT_TRUE(t.box->SetColumns(0));
    EXPECT_EQ(t.box->Columns(), 2) << "below 1 is ignored";

    // The item size event wins.
    t.box->OnItemSize = [](QObject*, QSize& size) { size = QSize(30, 10); };
    EXPECT_TRUE(t.box->UpdateSelectorPanel());
    // The two columns still hold: item 4 is in row 2, so its top is 2 + 2 * 10 = 22, and the 30 by
    // 10 cell ends at 32, 32.
    EXPECT_EQ(t.rect(4), Rect(2, 22, 32, 32));
}

TEST(ItemSelector, CaptionBelowAPicture) {
    Selector s;
    s.box->SetItemLayout(ilCaptionBottom);
    // One solid colour lets two opposite corner pixels prove both the picture's place and its full
    // 16 by 32 size.
    TBitmap picture(16, 32);
    picture.Canvas().Brush().SetColor(clRed);
    picture.Canvas().FillRect(Rect(0, 0, 16, 32));
    s.box->Items().BeginUpdate();
    for (const char* c : {"One", "Two"}) {
        TSelectorItem& it = s.box->Items().Add();
        it.SetCaption(QString::fromLatin1(c));
        it.SetImage(picture);
    }
    s.box->Items().EndUpdate();
    s.box->ItemAppearance().Font().SetColor(clBlue);
    s.window.resize(200, 200);
    s.box->resize(200, 200);
    s.window.show();
    const QImage img = s.panel.grab().toImage();
    const TRect r = s.rect(0);
    // The picture is centred at the top of the cell; the caption's ink starts below 32 + 4.
    const int pictureTop = r.Top + 4;
    // The picture is centred in what is left after 4 pixels on either side. In a cell 40 wide it
    // starts 4 + (40 - 8 - 16) / 2 = 12 from the left, which leaves 12 on the right.
    const int pictureLeft = r.Left + 4 + (r.Width() - 8 - 16) / 2;
    EXPECT_EQ(FromQRgb(img.pixel(pictureLeft, pictureTop)), clRed);
    EXPECT_EQ(FromQRgb(img.pixel(pictureLeft + 15, pictureTop + 31)), clRed);
    int firstInk = -1;
    // The scan starts just under the picture, so its red is not taken for ink. The first pixel
    // that differs from the background ends both loops: the break leaves the row, and firstInk is
    // then no longer negative.
    for (int y = pictureTop + 32; y < r.Bottom && firstInk < 0; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (FromQRgb(img.pixel(x, y)) != ColorToRGB(clWindow)) {
                firstInk = y;
                break;
            }
    ASSERT_GE(firstInk, 0);
    EXPECT_GE(firstInk, pictureTop + 36);
    EXPECT_LT(firstInk, pictureTop + 36 + 6) << "the caption starts at its line's top";
}

TEST(ItemSelector, SelectionHotTrackingAndLookup) {
    Selector s;
    // The captions differ in tags, leading spaces and case, so that each lookup below tests one of
    // these. The steps of this test build on each other's selection.
    for (const char* c : {"Blue", "<b>Red</b>", "  rEd wine", "Green"}) s.add(QString::fromLatin1(c));
    TCustomItemSelector& p = s.panel;

    EXPECT_FALSE(s.box->LookupItem(QStringLiteral("re"))) << "callers pass upper case";
    EXPECT_EQ(s.box->ItemIndex(), -1);
    EXPECT_TRUE(s.box->LookupItem(QStringLiteral("RE")));
    EXPECT_EQ(s.box->ItemIndex(), 1) << "tags removed, first in order";
    EXPECT_TRUE(s.box->LookupItem(QStringLiteral("RED W")));
    EXPECT_EQ(s.box->ItemIndex(), 2) << "trimmed";
    EXPECT_FALSE(s.box->LookupItem(QStringLiteral("X")));
    EXPECT_EQ(s.box->ItemIndex(), 2);

    // The lookups above moved the selection, so the count starts afresh here.
    s.selects = 0;
    EXPECT_TRUE(s.box->SelectLast());
    EXPECT_TRUE(s.box->SelectNext());
    EXPECT_EQ(s.box->ItemIndex(), 3) << "next on the last changes nothing";
    EXPECT_EQ(s.selects, 1);
    EXPECT_TRUE(s.box->SetItemIndex(3));
    EXPECT_EQ(s.selects, 2) << "writing the current index again reports again";
    EXPECT_TRUE(s.box->SelectFirst());
    EXPECT_EQ(s.box->ItemIndex(), 0);
    EXPECT_EQ(s.selects, 3);
    // Item 3 is selected so that the attempts on disabled item 2 further down have a different
    // index to leave untouched.
    EXPECT_TRUE(s.box->SetItemIndex(3));

    Selector empty;
    EXPECT_TRUE(empty.box->SelectNext());
    EXPECT_EQ(empty.box->ItemIndex(), -1);
    Selector fresh;
    for (const char* c : {"a", "b"}) fresh.add(QString::fromLatin1(c));
    EXPECT_TRUE(fresh.box->SelectPrevious());
    EXPECT_EQ(fresh.box->ItemIndex(), 0) << "previous with no selection selects the first";

    // Hot tracking by the mouse; a disabled item clears the hot item and cannot be chosen.
    s.box->Items().Items(2).SetEnabled(false);
    s.window.resize(300, 300);
    s.box->resize(300, 300);
    s.window.show();
    // The rectangle is read again at each call, so the points stay right after a new layout.
    auto centre = [&](int i) { return s.rect(i).toQRect().center(); };
    QTest::mouseMove(&p, centre(0));
    EXPECT_EQ(s.box->ItemHot(), 0);
    QTest::mouseMove(&p, centre(1));
    EXPECT_EQ(s.box->ItemHot(), 1);
    QTest::mouseMove(&p, centre(2));
    EXPECT_EQ(s.box->ItemHot(), -1);
    QTest::mousePress(&p, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(s.box->ItemIndex(), 3) << "a disabled item is not selected";
    // The call answers true even though the disabled item is refused; the index has to be read to
    // know what is selected.
    EXPECT_TRUE(s.box->SetItemIndex(2));
    EXPECT_EQ(s.box->ItemIndex(), 3);
    QTest::mousePress(&p, Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(s.box->ItemIndex(), 0);
    EXPECT_TRUE(s.box->HotNext());
    EXPECT_TRUE(s.box->HotNext());
    EXPECT_EQ(s.box->ItemHot(), 1) << "a disabled target stops the move";
    EXPECT_TRUE(s.box->HotPrevious());
    EXPECT_EQ(s.box->ItemHot(), 0);
    EXPECT_TRUE(s.box->UpdateSelectorPanel());
    EXPECT_EQ(s.box->ItemHot(), -1) << "a layout clears the hot item";
    EXPECT_EQ(s.box->ItemIndex(), 0) << "and keeps the selection";
}

TEST(ItemSelector, SelectedItemLook) {
    Selector s;
    for (const char* c : {"One", "Two"}) s.add(QString::fromLatin1(c));
    s.box->SetColor(clWhite);
    s.window.resize(200, 100);
    s.box->resize(200, 100);
    s.window.show();
    EXPECT_TRUE(s.box->SetItemIndex(0));
    const TRect r = s.rect(0);
    QImage img = s.panel.grab().toImage();
    // The office frame: its corner pixel is the panel's colour, not the border.
    EXPECT_EQ(FromQRgb(img.pixel(r.Left, r.Top)), clWhite);

    // The colour is a plain field, so the test itself asks the panel to repaint.
    s.box->ItemAppearance().BorderColorSelected = clRed;
    s.panel.update();
    img = s.panel.grab().toImage();
    // Right and Bottom lie just outside the cell, hence the - 1 for its last pixels. A border
    // colour that is set fills the corners too, unlike the default frame.
    for (QPoint p : {QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Top), QPoint(r.Left, r.Bottom - 1),
                     QPoint(r.Right - 1, r.Bottom - 1), QPoint((r.Left + r.Right) / 2, r.Top)})
        EXPECT_EQ(FromQRgb(img.pixel(p)), clRed) << p.x() << "," << p.y();
    // The unselected item is in the panel's colour.
    EXPECT_EQ(FromQRgb(img.pixel(s.rect(1).Left, s.rect(1).Top)), clWhite);
}

TEST(ItemSelector, AppearancePresetsAndAssign) {
    TItemAppearance a;
    EXPECT_EQ(a.ColorStyle(), scOffice2007);
    EXPECT_EQ(a.ColorHot, RGB(253, 255, 215));
    EXPECT_EQ(a.ColorMirrorSelectedTo, RGB(249, 227, 104));
    EXPECT_EQ(a.Font().Name(), QStringLiteral("Tahoma"));
    // A colour changed by hand shows whether a preset was written: it survives applying the
    // current style and is lost on a change of style.
    a.ColorHot = clRed;
    a.ApplyColorStyle(scOffice2007);
    EXPECT_EQ(a.ColorHot, clRed) << "the same style does nothing";
    a.ApplyColorStyle(scWindows7);
    EXPECT_EQ(a.ColorHot, RGB(220, 235, 252));
    EXPECT_EQ(a.ColorMirrorHot, clNone);

    // Assign copies the colours, then the source's style overwrites them when the styles differ.
    TItemAppearance source;
    source.ApplyColorStyle(scWindowsVista);
    source.ColorHot = clLime;
    source.BorderColorSelected = clBlue;
    TItemAppearance same;
    same.ApplyColorStyle(scWindowsVista);
    // Both sides have the same style here, so no preset runs after the copy and the hand-set hot
    // colour survives.
    same.Assign(source);
    EXPECT_EQ(same.ColorHot, clLime);
    EXPECT_EQ(same.BorderColorSelected, clBlue);
    TItemAppearance other;  // scOffice2007
    other.Assign(source);
    EXPECT_EQ(other.ColorHot, RGB(241, 248, 253)) << "the preset wins over the copied colour";
    EXPECT_EQ(other.ColorStyle(), scWindowsVista);
    // The preset does not replace this colour, so the copied value remains even where the hot
    // colour was overwritten.
    EXPECT_EQ(other.BorderColorSelected, clBlue);
}

TEST(ItemSelector, PanelNeedsItsScrollBox) {
    QWidget plain;
    try {
        TCustomItemSelector bad(&plain);
        // Reached only if the constructor did not throw; it ends the test as failed. An exception
        // of another type is not caught here and fails the test as well.
        FAIL() << "created without its scroll box";
    } catch (const plat::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid parent"));
    }
}

TEST(ItemSelector, ScrollsTheItemIntoView) {
    Selector s;
    s.box->OnItemSize = [](QObject*, QSize& size) { size = QSize(80, 20); };
    s.box->Items().BeginUpdate();
    for (int i = 0; i < 30; ++i) s.add(QStringLiteral("i%1").arg(i));
    s.box->Items().EndUpdate();
    s.window.resize(120, 100);
    s.box->resize(120, 100);
    s.window.show();
    QApplication::processEvents();
    EXPECT_EQ(s.box->GetVisibleItemCount(), 5);
    EXPECT_TRUE(s.box->SetItemIndex(20));
    // The viewport's own height is used, as the box's height may include room the items do not
    // get.
    const int client = s.box->viewport()->height();
    // Item 20 ends at 2 + 21 * 20 = 422 in the panel, so with a viewport 100 high the panel must
    // stand at y = -322. Item 3 starts at 62, which then asks for y = -62.
    const int bottom = s.rect(20).Bottom + s.panel.y();
    EXPECT_EQ(bottom, client) << "aligned at the bottom";
    EXPECT_TRUE(s.box->SetItemIndex(3));
    EXPECT_EQ(s.rect(3).Top + s.panel.y(), 0) << "aligned at the top";
}

// The size handler is the program's code: it may free the selector, or the window holding it, while
// the items are laid out; the layout stops there.
TEST(ItemSelector, SizeHandlerFreeingTheSelectorEndsTheLayout) {
    for (bool freeWindow : {false, true}) {
        auto* window = new QWidget;
        auto* box = new TExCustomItemSelector(window);
        // The item is added before the handler is set, so the explicit update below is what makes
        // the handler's first call.
        box->Items().Add().SetCaption(QStringLiteral("Apple"));
        QPointer<QWidget> watchWindow(window);
        QPointer<TExCustomItemSelector> watchBox(box);
        int asked = 0;
        // Deleting the box takes its handler along, so the delete comes last and nothing captured
        // is read after it. The captured variables belong to the test and outlive the widgets.
        box->OnItemSize = [&](QObject*, QSize& size) {
            ++asked;
            size = QSize(40, 20);
            if (freeWindow)
                delete watchWindow.data();
            else
                delete watchBox.data();
        };
        // From here the box pointer may dangle; the checks go through the QPointer, which turns
        // null when its widget is destroyed.
        EXPECT_FALSE(box->UpdateSelectorPanel()) << "the layout answers that the selector went";
        EXPECT_EQ(asked, 1) << freeWindow;
        EXPECT_TRUE(watchBox.isNull()) << freeWindow;
        // Frees the window when only the box was deleted. When the window went too, the pointer is
        // null and the delete does nothing.
        delete watchWindow.data();
    }
}

// Qt goes on with the selector after its resize (the program's resize, or the window's layout that
// resizes it, goes on with the widgets it lays out): nothing calls out inside that event, and the
// size handler is still told, once Qt is done.
TEST(ItemSelector, TheResizeCallsNothingOutAndTheSizeHandlerIsToldAfter) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    struct Road {
        const char* name;
        std::function<void(QWidget& window, TExCustomItemSelector* box)> go;
    };
    const Road roads[] = {
        {"the program's resize", [](QWidget&, TExCustomItemSelector* box) { box->resize(210, 130); }},
        {"the window's layout", [](QWidget& window, TExCustomItemSelector*) { window.resize(260, 190); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* box = new TExCustomItemSelector;
        // The box is created without a parent; adding it to the layout makes it the window's
        // child, so the window deletes it.
        layout->addWidget(box);
        box->Items().Add().SetCaption(QStringLiteral("Apple"));
        window.resize(200, 150);
        window.show();
        // The first showing resizes the box too. Its events are worked off before the handler and
        // the counter are set, so that they are not counted.
        QApplication::processEvents();
        int resized = 0;
        box->OnResize = [&](QObject*) { ++resized; };
        // Watches from here to the end of the loop body, so it must be made before the road runs.
        const plat::injection::TCallOutsInside inResize(box, QEvent::Resize);
        road.go(window, box);
        // The handler's call is put off until after the resize, so the waiting work has to run
        // before the counts are read.
        QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_EQ(inResize.Count(), 0) << "called out in the resize at " << inResize.First();
        // Exactly one call: the put-off notice is neither lost nor told twice.
        EXPECT_EQ(resized, 1) << "the size handler was not told once";
    }
#endif
}
