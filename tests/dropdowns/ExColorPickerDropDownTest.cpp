// The colour picker's panels: the honeycomb's cells, hit test, hint and marks; the spectrum picture,
// its swatches and picking by press; the palette's layout, borders, selection, hot tracking and keys.
#include "dropdowns/ExColorPickerDropDown.h"
#include "platform/Keys.h"
#include "tests/support/SendPointer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace plat;
using namespace dropdowns;

namespace {

// Delivers the event through sendEvent, so the widget's handler has finished when this returns and
// the stack event can go. A move carries no button of its own, and the held buttons are filled in
// for a press only: a release reports none left down, as Qt does when the last button goes up. The
// global position is derived from the local one, so callers give widget coordinates.
void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    const bool move = type == QEvent::MouseMove;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), move ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void moveTo(QWidget* w, QPoint p) { mouse(w, QEvent::MouseMove, p); }
void press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { mouse(w, QEvent::MouseButtonPress, p, b); }
void release(QWidget* w, QPoint p) { mouse(w, QEvent::MouseButtonRelease, p); }
void leave(QWidget* w) { testing_support::sendLeave(w); }

TColor at(const QImage& img, int x, int y) { return FromQRgb(img.pixel(x, y)); }
// grab() renders the widget into a pixmap even when it was not shown, so the painting tests need
// no window on screen. The coordinates given to at() are widget coordinates as long as the device
// pixel ratio is 1.
QImage shot(QWidget& w) { return w.grab().toImage(); }

// A background that matches none of the border, outline or cell colours the painting tests
// compare, so a pixel equal to it was not painted over.
constexpr TColor kBack = RGB(10, 20, 30);

// ---------------------------------------------------------------------------------------------
// Honeycomb

TEST(ColorCube, CellsFollowTheRowsOfTheHoneycomb) {
    // The rows grow from 7 to 13 cells and shrink back, 127 in all. Each cell more moves the first
    // centre 6 pixels left, half the 12 pixel pitch, so every row is centred on x = 91: the row of
    // 7 starts at 55, the row of 13 at 19.
    struct Row {
        int firstX, count;
        TColor first, last;
    };
    // Per row: the first centre's x, the number of cells and the first and last colour.
    const Row rows[13] = {
        {55, 7, RGB(0, 51, 102), RGB(0, 0, 102)},        {49, 8, RGB(0, 102, 102), RGB(51, 51, 153)},
        {43, 9, RGB(0, 128, 128), RGB(102, 102, 153)},   {37, 10, RGB(51, 153, 102), RGB(102, 0, 204)},
        {31, 11, RGB(51, 153, 51), RGB(153, 0, 255)},    {25, 12, RGB(0, 102, 0), RGB(153, 0, 204)},
        {19, 13, RGB(0, 51, 0), RGB(102, 0, 102)},       {25, 12, RGB(51, 102, 0), RGB(128, 0, 128)},
        {31, 11, RGB(51, 51, 0), RGB(153, 0, 153)},      {37, 10, RGB(102, 102, 51), RGB(153, 51, 102)},
        {43, 9, RGB(128, 128, 0), RGB(102, 0, 51)},      {49, 8, RGB(153, 102, 51), RGB(153, 0, 51)},
        {55, 7, RGB(102, 51, 0), RGB(165, 0, 33)},
    };
    TExColorCubePanel cube;
    // Cells are numbered from 1, running on from row to row. n is advanced by the inner loop, so
    // at the top of each row it is that row's first cell.
    int n = 1;
    for (int r = 0; r < 13; ++r) {
        SCOPED_TRACE(r + 1);
        const int y = 20 + 10 * r;
        EXPECT_EQ(cube.Cell(n).Color, rows[r].first);
        EXPECT_EQ(cube.Cell(n + rows[r].count - 1).Color, rows[r].last);
        for (int c = 0; c < rows[r].count; ++c, ++n) {
            EXPECT_EQ(cube.Cell(n).X, rows[r].firstX + 12 * c) << n;
            EXPECT_EQ(cube.Cell(n).Y, y) << n;
        }
    }
    // n has moved one past the last cell, 128, which ties the table's row counts to CellCount.
    EXPECT_EQ(n, TExColorCubePanel::CellCount + 1);
    // The middle row holds cells 58 to 70, so 64 is its seventh: x = 19 + 6 * 12 = 91, the centre
    // of the honeycomb. Later tests rely on 64 being white and 118 being red.
    EXPECT_EQ(cube.Cell(64).Color, RGB(255, 255, 255));
    EXPECT_EQ(cube.Cell(118).Color, RGB(255, 0, 0));
}

TEST(ColorCube, HitTestFindsTheCellWithinSixPixelsOfItsCentre) {
    TExColorCubePanel cube;
    // With the layout above these are (91, 80) and (163, 80). Cell 70 ends its row, so a point to
    // its right has no neighbour that could claim it, while 64 has cells on both sides.
    const QPoint c64(cube.Cell(64).X, cube.Cell(64).Y), c70(cube.Cell(70).X, cube.Cell(70).Y);
    struct Case {
        const char* what;
        QPoint p;
        int cell;
    };
    // The seam case shows that the reach is a circle and not a square: (97, 81) is 6 across and 1
    // down from cell 64, a distance of about 6.08, and as far from cell 65. The nearest cell
    // below, at (97, 90), is 9 away. One pixel higher, at (97, 80), both 64 and 65 are exactly 6
    // away and the lower number wins.
    const Case cases[] = {
        {"centre", c64, 64},
        {"six pixels right of a centre, the border of the radius", c70 + QPoint(6, 0), 70},
        {"seven pixels right of the row's last centre", c70 + QPoint(7, 0), -1},
        {"in the seam between two cells and the row below", c64 + QPoint(6, 1), -1},
        {"halfway to the next cell: the first in number order", c64 + QPoint(6, 0), 64},
        {"outside the honeycomb", QPoint(2, 2), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(cube.CellAt(c.p.x(), c.p.y()), c.cell) << c.what;
}

// Choosing and closing are two steps: the press sets the colour and raises OnSelect, the release
// raises FOnShouldHide. The press is sent with no move before it, so the cell has to come from the
// press's own position and not from the hot cell.
TEST(ColorCube, PressSelectsTheCellAndReleaseAsksToHide) {
    TExColorCubePanel cube;
    cube.PrepareShow();
    int selects = 0, hides = 0;
    cube.OnSelect = [&](QObject* s) {
        EXPECT_EQ(s, &cube);
        ++selects;
    };
    cube.FOnShouldHide = [&](QObject*) { ++hides; };
    const QPoint c64(cube.Cell(64).X, cube.Cell(64).Y);

    press(&cube, c64, Qt::RightButton);  // any button picks
    EXPECT_EQ(cube.SelectedColor(), RGB(255, 255, 255));
    EXPECT_EQ(cube.SelectedIndex(), 64);
    EXPECT_EQ(selects, 1);
    release(&cube, c64);
    EXPECT_EQ(hides, 1);

    // Between cells nothing is picked and the old choice stays.
    const QPoint c70(cube.Cell(70).X, cube.Cell(70).Y);
    // (170, 80) is 7 pixels from the last centre of the row. A miss must neither clear the choice
    // nor raise OnSelect, so the count stays at 1.
    press(&cube, c70 + QPoint(7, 0));
    EXPECT_EQ(cube.SelectedIndex(), 64);
    EXPECT_EQ(cube.SelectedColor(), RGB(255, 255, 255));
    EXPECT_EQ(selects, 1);
}

// The match is exact, with no search for the nearest colour: RGB(255, 0, 1) is one step from cell
// 118 and marks nothing. The colour itself is still kept, so SelectedColor may hold a value while
// SelectedIndex is -1.
TEST(ColorCube, SelectedColorMarksTheFirstCellOfExactlyThatColour) {
    TExColorCubePanel cube;
    cube.SetSelectedColor(RGB(255, 0, 0));
    EXPECT_EQ(cube.SelectedIndex(), 118);
    cube.SetSelectedColor(RGB(255, 0, 1));
    EXPECT_EQ(cube.SelectedIndex(), -1);
    EXPECT_EQ(cube.SelectedColor(), RGB(255, 0, 1));
    cube.SetSelectedColor(clNone);
    EXPECT_EQ(cube.SelectedIndex(), -1);
}

TEST(ColorCube, HoverSetsTheRgbHintAndKeepsTheHotCell) {
    TExColorCubePanel cube;
    cube.PrepareShow();
    moveTo(&cube, QPoint(cube.Cell(1).X, cube.Cell(1).Y));
    EXPECT_EQ(cube.HotIndex(), 1);
    // The hint is compared as a whole string, so the two spaces after each comma count.
    EXPECT_EQ(cube.toolTip(), QStringLiteral("Red: 0,  Green: 51,  Blue: 102"));

    moveTo(&cube, QPoint(2, 2));  // over no cell: no hint, the hot mark stays
    EXPECT_EQ(cube.toolTip(), QString());
    EXPECT_EQ(cube.HotIndex(), 1);
    leave(&cube);
    EXPECT_EQ(cube.HotIndex(), 1);

    // Switching the hint off leaves hot tracking running. The hint was already empty from the move
    // off the cells, so what is checked is that entering cell 2 does not fill it again.
    cube.SetShowRGBHint(false);
    moveTo(&cube, QPoint(cube.Cell(2).X, cube.Cell(2).Y));
    EXPECT_EQ(cube.HotIndex(), 2);
    EXPECT_EQ(cube.toolTip(), QString());

    // Preparing to show is what resets the hot cell, since neither leaving a cell nor leaving the
    // panel does. The size follows from the centres with equal margins: 19 + 144 + 19 = 182 wide
    // and 20 + 120 + 20 = 160 high.
    cube.PrepareShow();
    EXPECT_EQ(cube.HotIndex(), -1);
    EXPECT_EQ(cube.size(), QSize(182, 160));
}

TEST(ColorCube, PaintsCellsWithHotAndSelectedOutlines) {
    TExColorCubePanel cube;
    cube.SetColor(kBack);
    cube.PrepareShow();
    cube.SetSelectedColor(RGB(255, 255, 255));  // cell 64
    // The hot cell is set by a real move, after PrepareShow, which would have cleared it. Hot and
    // selected are put on different cells so that each outline can be seen alone.
    moveTo(&cube, QPoint(cube.Cell(1).X, cube.Cell(1).Y));
    const QImage img = shot(cube);
    const TCubeCell &c1 = cube.Cell(1), &c64 = cube.Cell(64), &c2 = cube.Cell(2);
    EXPECT_EQ(at(img, 1, 1), kBack);
    // A plain cell is its colour throughout.
    EXPECT_EQ(at(img, c2.X, c2.Y), c2.Color);
    // Cell 2's centre is at x = 67, so this pixel is at 62, close to the hot cell 1 centred at 55.
    // It also shows that the hot outline does not spill over into the neighbour.
    EXPECT_EQ(at(img, c2.X - 5, c2.Y), c2.Color);
    // Hot: red outer and white inner outline, the colour inside.
    EXPECT_EQ(at(img, c1.X - 5, c1.Y), RGB(255, 0, 0));
    EXPECT_EQ(at(img, c1.X - 4, c1.Y), clWhite);
    EXPECT_EQ(at(img, c1.X, c1.Y), c1.Color);
    // Selected: black outer outline.
    EXPECT_EQ(at(img, c64.X - 5, c64.Y), clBlack);
    EXPECT_EQ(at(img, c64.X + 5, c64.Y), clBlack);
    EXPECT_EQ(at(img, c64.X - 4, c64.Y), clWhite);
}

// ---------------------------------------------------------------------------------------------
// Spectrum

TEST(ColorSpectrum, PictureRunsTheHueBetweenWhiteAndBlack) {
    // The picture is 128 rows high, so its middle falls between rows 63 and 64, and both carry the
    // pure hue. Row 0 is white and row 127 black across the whole width.
    const QImage& pic = SpectrumPicture();
    ASSERT_EQ(pic.size(), QSize(128, 128));
    EXPECT_EQ(at(pic, 0, 64), RGB(255, 0, 0));
    EXPECT_EQ(at(pic, 0, 63), RGB(255, 0, 0));
    for (int x = 0; x < 128; ++x) {
        EXPECT_EQ(at(pic, x, 0), clWhite) << x;
        EXPECT_EQ(at(pic, x, 127), clBlack) << x;
    }
    // The hue's landmarks in the saturated rows: which channels are full and which empty.
    struct Mark {
        int x;
        int r, g, b;  // 1 full, 0 empty, -1 any
    };
    // The hue circle is spread over 128 columns, so its sixths fall near x = 21.33, 42.67, 64,
    // 85.33 and 106.67. These are the nearest whole columns, hence the tolerance of 10 on each
    // channel. Column 127 is just short of red again, so its blue is left open.
    const Mark marks[] = {{21, 1, 1, 0}, {43, 0, 1, 0}, {64, 0, 1, 1}, {85, 0, 0, 1}, {107, 1, 0, 1}, {127, 1, 0, -1}};
    for (const Mark& m : marks) {
        const TColor c = at(pic, m.x, 64);
        const int ch[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
        const int want[3] = {m.r, m.g, m.b};
        for (int i = 0; i < 3; ++i) {
            if (want[i] == 1) {
                EXPECT_GE(ch[i], 245) << m.x << " channel " << i;
            }
            if (want[i] == 0) {
                EXPECT_LE(ch[i], 10) << m.x << " channel " << i;
            }
        }
    }
    // Towards the top the colour pales, towards the bottom it darkens.
    const TColor top = at(pic, 43, 20), bottom = at(pic, 43, 100);
    // Above the middle the full channel stays at 255 and the empty ones are raised towards white.
    // Below it the empty ones stay at 0 and the full one is lowered towards black. Column 43 is
    // green, so red serves as the empty channel.
    EXPECT_GT(GetRValue(top), 100);
    EXPECT_EQ(GetGValue(top), 255);
    EXPECT_LT(GetGValue(bottom), 200);
    EXPECT_EQ(GetRValue(bottom), 0);
}

TEST(ColorSpectrum, ShowPreparationPlacesPictureAndSwatches) {
    TExColorSpectrumPanel panel;
    panel.PrepareShow();
    EXPECT_EQ(panel.size(), QSize(150, 174));
    // QRect takes a width and a height, Rect the right and bottom edges. The picture has 11 pixels
    // on either side, 11 + 128 + 11 = 150, and the swatches below it are 63 by 20 each with 4
    // pixels between them.
    EXPECT_EQ(panel.SpectrumImage()->geometry(), QRect(11, 10, 128, 128));
    EXPECT_EQ(panel.SelectedRect(), Rect(10, 146, 73, 166));
    EXPECT_EQ(panel.HotRect(), Rect(77, 146, 140, 166));
    // Before any mouse move there is no hot colour, which clNone stands for, whereas the selected
    // colour starts as white.
    EXPECT_EQ(panel.HotColor(), clNone);
    EXPECT_EQ(panel.SelectedColor(), clWhite);
}

TEST(ColorSpectrum, PressPicksThePixelUnderTheMouse) {
    TExColorSpectrumPanel panel;
    panel.PrepareShow();
    int selects = 0, hides = 0;
    panel.OnSelect = [&](QObject* s) {
        EXPECT_EQ(s, &panel);
        ++selects;
    };
    panel.FOnShouldHide = [&](QObject*) { ++hides; };
    // The mouse events go to the picture widget, so the points are picture coordinates and can be
    // looked up in SpectrumPicture() unchanged. The events are still raised with the panel as
    // sender.
    QWidget* pic = panel.SpectrumImage();
    const QImage& picture = SpectrumPicture();

    moveTo(pic, QPoint(85, 40));
    // Hovering changes the preview alone; the selected colour waits for a press, so OnSelect has
    // not run yet.
    EXPECT_EQ(panel.HotColor(), at(picture, 85, 40));
    EXPECT_EQ(selects, 0);

    // A press with no move before it takes its own pixel, not the preview's.
    press(pic, QPoint(0, 64));
    EXPECT_EQ(panel.SelectedColor(), RGB(255, 0, 0));
    EXPECT_EQ(panel.HotColor(), RGB(255, 0, 0));
    EXPECT_EQ(selects, 1);
    release(pic, QPoint(0, 64));
    EXPECT_EQ(hides, 1);

    // A drag past the picture's edge keeps the last colour it was over.
    moveTo(pic, QPoint(50, 70));
    moveTo(pic, QPoint(200, 70));
    // x = 200 lies outside the 128 columns, so there is no pixel to read. Qt goes on sending moves
    // to the pressed widget beyond its edges, which makes such points ordinary input here.
    EXPECT_EQ(panel.HotColor(), at(picture, 50, 70));
}

TEST(ColorSpectrum, PaintsFramesAndSwatches) {
    TExColorSpectrumPanel panel;
    panel.SetColor(kBack);
    panel.PrepareShow();
    panel.SetSelectedColor(RGB(1, 2, 250));
    const QImage before = shot(panel);
    EXPECT_EQ(at(before, 10, 9), clWhite);                 // one pixel outside the picture
    EXPECT_EQ(at(before, 9, 8), RGB(128, 128, 128));       // two pixels outside
    // The picture sits at (11, 10) in the panel, so its row 64 is panel row 74.
    EXPECT_EQ(at(before, 11, 10 + 64), RGB(255, 0, 0));    // the picture's red left edge
    EXPECT_EQ(at(before, 40, 156), RGB(1, 2, 250));        // the selected swatch
    // The white edge lies on the swatch rectangle's own corner (10, 146) and the grey frame one
    // pixel outside it. The picture differs: its white line is already outside the image.
    EXPECT_EQ(at(before, 10, 146), clWhite);               // its white edge
    EXPECT_EQ(at(before, 9, 145), RGB(128, 128, 128));     // its grey frame
    EXPECT_EQ(at(before, 100, 156), kBack);                // no hot colour yet: an empty swatch

    // The move has to come after the first grab, which needs the hot swatch still empty. (100,
    // 156) lies inside the hot swatch, which spans x from 77 to 140.
    moveTo(panel.SpectrumImage(), QPoint(43, 64));
    const QImage after = shot(panel);
    EXPECT_EQ(at(after, 100, 156), at(SpectrumPicture(), 43, 64));
}

// ---------------------------------------------------------------------------------------------
// Palette

struct Palette {
    // A filled and laid-out selector that records its selections. The handler captures this, so a
    // Palette must stay where it was built.
    TCustomColorSelector sel;
    std::vector<int> selects;  // ItemIndex at each OnItemSelect
    Palette() {
        sel.SetColor(kBack);
        // A non-fatal expectation, because GoogleTest's ASSERT macros return from the function and
        // cannot be used in a constructor. The handler is attached after the fill, so selects
        // begins empty.
        EXPECT_TRUE(sel.FillDefaultPalette());
        sel.ArrangeItems();
        sel.OnItemSelect = [this](QObject* s) {
            EXPECT_EQ(s, &sel);
            selects.push_back(sel.ItemIndex());
        };
    }
    QPoint centre(int i) const {
        // The rectangle is read at each call, so the point stays right after a new layout or a
        // removal. Box 0, from 4 to 16 both ways, gives (10, 10).
        const TRect r = sel.Items().Items(i).Rect();
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
};

// Ten base colours stand alone above fifty shades. Boxes are 12 pixels wide on a 16 pixel pitch:
// box 9 starts at 4 + 9 * 16 = 148. The first shade row starts 16 below the base row, at 20, and
// the later ones 12 apart, so the last ends at 80 and a margin of 4 gives the height of 84.
TEST(ColorPalette, LayoutSeparatesTheBaseRowFromTheShadeColumns) {
    Palette p;
    EXPECT_EQ(p.sel.Items().Count(), 60);
    EXPECT_EQ(p.sel.size(), QSize(165, 84));
    EXPECT_EQ(p.sel.Items().Items(0).Rect(), Rect(4, 4, 16, 16));
    EXPECT_EQ(p.sel.Items().Items(9).Rect(), Rect(148, 4, 160, 16));
    EXPECT_EQ(p.sel.Items().Items(10).Rect(), Rect(4, 20, 16, 32));  // a gap under the base row
    EXPECT_EQ(p.sel.Items().Items(20).Rect(), Rect(4, 32, 16, 44));  // shade rows touch
    EXPECT_EQ(p.sel.Items().Items(59).Rect(), Rect(148, 68, 160, 80));
    EXPECT_EQ(p.sel.Items().Items(0).ColorBoxPos(), ipStandAlone);
    EXPECT_EQ(p.sel.Items().Items(15).ColorBoxPos(), ipTop);
    EXPECT_EQ(p.sel.Items().Items(35).ColorBoxPos(), ipMiddle);
    EXPECT_EQ(p.sel.Items().Items(55).ColorBoxPos(), ipBottom);

    // Five columns: two rows of base colours, each followed by a gap.
    p.sel.SetColumns(5);
    EXPECT_EQ(p.sel.size(), QSize(85, 160));
    EXPECT_EQ(p.sel.Items().Items(5).Rect(), Rect(4, 20, 16, 32));
    EXPECT_EQ(p.sel.Items().Items(10).Rect(), Rect(4, 36, 16, 48));
    EXPECT_EQ(p.sel.Items().Items(15).Rect(), Rect(4, 48, 16, 60));

    // With no boxes there is nothing to measure, so the layout falls back to a fixed size.
    TCustomColorSelector empty;
    empty.ArrangeItems();
    EXPECT_EQ(empty.size(), QSize(100, 50));
}

TEST(ColorPalette, KeysMoveTheSelection) {
    // dropped decides what Up and Down mean: a whole row of ten in the open palette, one box in
    // the closed control. editorEnabled matters for Left and Right while closed, where an editable
    // control needs them for its text cursor.
    struct Case {
        const char* what;
        int from;
        uint16_t key;
        bool editorEnabled, dropped;
        int to;
    };
    const Case cases[] = {
        {"open: Down goes a row down", 3, VK_DOWN, false, true, 13},
        {"open: Down from the last row does nothing", 53, VK_DOWN, false, true, 53},
        {"open: Up goes a row up", 13, VK_UP, false, true, 3},
        {"open: Up from the first row does nothing", 3, VK_UP, false, true, 3},
        {"open: Down from no selection takes the first box", -1, VK_DOWN, false, true, 0},
        {"closed: Down takes the next box", 3, VK_DOWN, false, false, 4},
        {"closed: Up takes the previous box", 3, VK_UP, false, false, 2},
        {"closed: Up from no selection takes the first box", -1, VK_UP, false, false, 0},
        {"closed: Down on the last box stays", 59, VK_DOWN, false, false, 59},
        {"open: Right takes the next box, across rows", 9, VK_RIGHT, true, true, 10},
        {"open: Left on the first box stays", 0, VK_LEFT, true, true, 0},
        {"closed, editor off: Left takes the previous box", 5, VK_LEFT, false, false, 4},
        {"closed, editor on: Left is the editor's", 5, VK_LEFT, true, false, 5},
        {"closed, editor on: Right is the editor's", 5, VK_RIGHT, true, false, 5},
        {"End takes the last box", 3, VK_END, true, false, 59},
        {"Page Down takes the last box", 3, VK_NEXT, false, true, 59},
        {"Home takes the first box", 30, VK_HOME, false, true, 0},
        {"Page Up takes the first box", 30, VK_PRIOR, true, false, 0},
        {"Enter is not the palette's", 30, VK_RETURN, false, true, 30},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh palette. Setting the starting box raises OnItemSelect itself, so
        // the record is cleared before the key.
        Palette p;
        p.sel.SetItemIndex(c.from);
        p.selects.clear();
        p.sel.HandleKeyDown(c.key, c.editorEnabled, c.dropped);
        EXPECT_EQ(p.sel.ItemIndex(), c.to) << c.what;
        // A key that moves the selection raises exactly one event, and one that leaves it in place
        // raises none, even if the palette handled the key.
        EXPECT_EQ(p.selects.size(), c.to == c.from ? 0u : 1u) << c.what;
    }

    Palette p;
    p.sel.SetItemIndex(3);
    // The same key moves 3 to 4 in an enabled palette, as the table shows; the disabled state
    // alone stops it here.
    p.sel.setEnabled(false);
    p.sel.HandleKeyDown(VK_DOWN, false, false);
    EXPECT_EQ(p.sel.ItemIndex(), 3);
}

// Writing a colour looks for its box in index order and raises OnItemSelect only when that leads
// to a box newly marked. A colour with no box is kept, with ItemIndex at -1 and no event. The
// three events counted at the end are for boxes 0, 11 and 1.
TEST(ColorPalette, SelectedColorSelectsTheFirstBoxOfThatColour) {
    Palette p;
    p.sel.SetSelectedColor(RGB(255, 255, 255));
    EXPECT_EQ(p.sel.ItemIndex(), 0);
    p.sel.SetSelectedColor(RGB(127, 127, 127));  // boxes 11 and 50 share it
    EXPECT_EQ(p.sel.ItemIndex(), 11);
    EXPECT_EQ(p.selects, (std::vector<int>{0, 11}));
    p.sel.SetSelectedColor(RGB(127, 127, 127));  // unchanged: no event
    EXPECT_EQ(p.selects.size(), 2u);

    p.sel.SetSelectedColor(RGB(1, 2, 3));
    EXPECT_EQ(p.sel.ItemIndex(), -1);
    EXPECT_EQ(p.sel.SelectedColor(), RGB(1, 2, 3));
    p.sel.SetSelectedColor(RGB(0, 0, 0));
    EXPECT_EQ(p.sel.ItemIndex(), 1);
    p.sel.SetSelectedColor(clNone);
    EXPECT_EQ(p.sel.ItemIndex(), -1);
    EXPECT_EQ(p.selects.size(), 3u);
}

TEST(ColorPalette, ItemIndexRefusesDisabledAndMissingBoxes) {
    Palette p;
    p.sel.Items().Items(7).SetEnabled(false);
    p.sel.SetItemIndex(5);
    // Valid values are -1 to 59. A disabled box, 60 or -2 is ignored altogether: the selection is
    // neither moved nor cleared, so box 5 and its colour remain.
    p.sel.SetItemIndex(7);
    EXPECT_EQ(p.sel.ItemIndex(), 5);
    p.sel.SetItemIndex(60);
    p.sel.SetItemIndex(-2);
    EXPECT_EQ(p.sel.ItemIndex(), 5);
    EXPECT_EQ(p.sel.SelectedColor(), RGB(192, 80, 77));
    // Unlike writing an unchanged colour, setting the same index again raises the event. Setting
    // -1 clears the selection silently, so the count stays at 2.
    p.sel.SetItemIndex(5);  // the same box again is a choice again
    EXPECT_EQ(p.selects, (std::vector<int>{5, 5}));
    p.sel.SetItemIndex(-1);
    EXPECT_EQ(p.sel.ItemIndex(), -1);
    EXPECT_EQ(p.selects.size(), 2u);

    // The arrows stop at a disabled box.
    p.sel.SetItemIndex(6);
    // Box 7 is next and disabled. The step is refused and does not skip ahead to box 8.
    p.sel.HandleKeyDown(VK_RIGHT, false, true);
    EXPECT_EQ(p.sel.ItemIndex(), 6);

    // A colour written whose box is disabled marks no box: the box marked before does not stay
    // marked under a colour that is not its own; an enabled box of the colour further on is taken.
    p.sel.SetSelectedColor(RGB(128, 100, 162));  // box 7's
    EXPECT_EQ(p.sel.ItemIndex(), -1);
    EXPECT_EQ(p.sel.SelectedColor(), RGB(128, 100, 162));
    p.sel.SetItemIndex(6);
    p.sel.Items().Items(11).SetEnabled(false);
    p.sel.SetSelectedColor(RGB(127, 127, 127));  // boxes 11 and 50
    EXPECT_EQ(p.sel.ItemIndex(), 50);
}

// Hot tracking differs from the honeycomb's: a disabled box, the space between boxes and leaving
// the widget each clear the hot box. The move back to box 13 before each check makes sure there is
// a hot box to lose.
TEST(ColorPalette, MouseTracksAndSelectsEnabledBoxes) {
    Palette p;
    p.sel.Items().Items(7).SetEnabled(false);
    moveTo(&p.sel, p.centre(12));
    EXPECT_EQ(p.sel.ItemHot(), 12);
    moveTo(&p.sel, p.centre(7));
    EXPECT_EQ(p.sel.ItemHot(), -1);
    moveTo(&p.sel, p.centre(13));
    moveTo(&p.sel, QPoint(1, 1));
    EXPECT_EQ(p.sel.ItemHot(), -1);
    moveTo(&p.sel, p.centre(13));
    leave(&p.sel);
    EXPECT_EQ(p.sel.ItemHot(), -1);

    press(&p.sel, p.centre(7));
    EXPECT_EQ(p.sel.ItemIndex(), -1);
    press(&p.sel, p.centre(42), Qt::RightButton);
    EXPECT_EQ(p.sel.ItemIndex(), 42);
    EXPECT_EQ(p.selects, (std::vector<int>{42}));

    // With no hot box, HotNext starts at the first one. Like the arrow keys it stops at a disabled
    // box without looking beyond it.
    p.sel.HotNext();
    EXPECT_EQ(p.sel.ItemHot(), 0);
    p.sel.SetItemHot(6);
    p.sel.HotNext();  // box 7 is disabled
    EXPECT_EQ(p.sel.ItemHot(), 6);
    p.sel.HotPrevious();
    EXPECT_EQ(p.sel.ItemHot(), 5);
}

// Boxes the program adds, removes or moves under the selection: the selection stays on the box it
// marked, or there is none when that box went; the hot box likewise.
TEST(ColorPalette, SelectionAndHotBoxFollowTheirBoxesThroughRemovals) {
    struct Case {
        const char* what;
        std::function<void(TColorBoxItems&)> change;
        int selected, hot;  // afterwards; the selection was on box 5, the hot box on 12
    };
    // Each index drops by the number of boxes removed before it. In the one-pass case 0, 1, 2 and
    // 8 go: three lie before box 5, giving 2, and four before box 12, giving 8. That holds only if
    // the predicate sees the numbers from before the pass; with numbers shifting under it, further
    // boxes would slip below 3.
    const Case cases[] = {
        {"a box before them removed", [](TColorBoxItems& b) { b.Delete(2); }, 4, 11},
        {"the selected box removed", [](TColorBoxItems& b) { b.Delete(5); }, -1, 11},
        {"the hot box removed", [](TColorBoxItems& b) { b.Delete(12); }, 5, -1},
        {"a box after them removed", [](TColorBoxItems& b) { b.Delete(40); }, 5, 12},
        {"boxes before and between them removed in one pass",
         [](TColorBoxItems& b) { b.DeleteWhere([](const TCollectionItem& i) { return i.Index() < 3 || i.Index() == 8; }); },
         2, 8},
        {"every box but the first five removed",
         [](TColorBoxItems& b) { b.DeleteWhere([](const TCollectionItem& i) { return i.Index() >= 5; }); }, -1, -1},
        {"all removed", [](TColorBoxItems& b) { b.Clear(); }, -1, -1},
        {"a box inserted before them", [](TColorBoxItems& b) { EXPECT_TRUE(b.Insert(0).SetColor(RGB(1, 2, 3))); }, 6, 13},
        {"the selected box moved to the front", [](TColorBoxItems& b) { b.Move(5, 0); }, 0, 12},
        {"a box moved from before to after them", [](TColorBoxItems& b) { b.Move(0, 59); }, 4, 11},
    };
    for (const Case& c : cases) {
        Palette p;
        p.sel.SetItemIndex(5);
        p.sel.SetItemHot(12);
        // The addresses are taken before the change, so the checks below prove that the index
        // still names the same box object and not merely a plausible number. They are compared
        // only where the box is expected to survive, and are not dereferenced.
        const TColorBoxItem* selected = &p.sel.Items().Items(5);
        const TColorBoxItem* hot = &p.sel.Items().Items(12);
        p.selects.clear();
        c.change(p.sel.Items());
        EXPECT_EQ(p.sel.ItemIndex(), c.selected) << c.what;
        EXPECT_EQ(p.sel.ItemHot(), c.hot) << c.what;
        if (c.selected >= 0) EXPECT_EQ(&p.sel.Items().Items(c.selected), selected) << c.what;
        if (c.hot >= 0) EXPECT_EQ(&p.sel.Items().Items(c.hot), hot) << c.what;
        EXPECT_TRUE(p.selects.empty()) << c.what << ": a removal chooses nothing";

        // The keys step from the box still marked, or start at the first box.
        const int count = p.sel.Items().Count();
        p.sel.HandleKeyDown(VK_RIGHT, false, true);
        // With no selection the key goes to box 0, or leaves -1 when the list is empty. Otherwise
        // it goes one on from the corrected index: after box 2 is deleted the selection is at 4
        // and the key gives 5.
        const int expected = c.selected < 0 ? (count > 0 ? 0 : -1) : std::min(c.selected + 1, count - 1);
        EXPECT_EQ(p.sel.ItemIndex(), expected) << c.what;
    }
}

TEST(ColorPalette, BordersFollowTheBoxPosition) {
    Palette p;
    const QImage img = shot(p.sel);
    const TColor border = RGB(197, 197, 197);
    // Boxes 3, 13, 23, 33 and 53 are all in the fourth column, so the checks go down one column
    // from the stand-alone box to the bottom shade. Right and Bottom are the first pixels past the
    // fill, where the closing lines are drawn.
    auto r = [&](int i) { return p.sel.Items().Items(i).Rect(); };
    auto fill = [&](int i) { return p.sel.Items().Items(i).Color(); };
    EXPECT_EQ(at(img, 1, 1), kBack);
    // Stand-alone: a frame on all four sides, right and bottom one pixel outside the fill.
    EXPECT_EQ(at(img, r(3).Left + 5, r(3).Top), border);
    EXPECT_EQ(at(img, r(3).Left + 5, r(3).Bottom), border);
    EXPECT_EQ(at(img, r(3).Right, r(3).Top + 5), border);
    EXPECT_EQ(at(img, r(3).Left + 5, r(3).Top + 5), fill(3));
    // Top of a column: a top line, no bottom line (the next shade fills it).
    EXPECT_EQ(at(img, r(13).Left + 5, r(13).Top), border);
    // Shade rows touch, so box 13's Bottom, y = 32, is also box 23's Top. Finding box 23's fill
    // there shows both that 13 draws no bottom line and that 23 draws no top line.
    EXPECT_EQ(at(img, r(13).Left + 5, r(13).Bottom), fill(23));
    // Middle: sides only.
    EXPECT_EQ(at(img, r(33).Left + 5, r(33).Top), fill(33));
    EXPECT_EQ(at(img, r(33).Left, r(33).Top + 5), border);
    EXPECT_EQ(at(img, r(33).Right, r(33).Top + 5), border);
    // Bottom: a bottom line, the right side reaching it.
    EXPECT_EQ(at(img, r(53).Left + 5, r(53).Bottom), border);
    EXPECT_EQ(at(img, r(53).Right, r(53).Bottom), border);
    EXPECT_EQ(at(img, r(53).Left + 5, r(53).Top), fill(53));
}

TEST(ColorPalette, HotAndSelectedBoxesGetTwoOutlines) {
    Palette p;
    // Both boxes are in the second shade row, whose boxes have no top line of their own. The
    // outlines at their corners therefore come from the hot and selected states. The inner colour
    // is shared; the outer one tells the two apart.
    p.sel.SetItemIndex(22);
    moveTo(&p.sel, p.centre(25));
    const QImage img = shot(p.sel);
    const TRect sel = p.sel.Items().Items(22).Rect(), hot = p.sel.Items().Items(25).Rect();
    EXPECT_EQ(at(img, sel.Left, sel.Top), RGB(255, 0, 0));
    EXPECT_EQ(at(img, sel.Left + 1, sel.Top + 1), RGB(255, 226, 148));
    EXPECT_EQ(at(img, sel.Left + 5, sel.Top + 5), p.sel.Items().Items(22).Color());
    EXPECT_EQ(at(img, hot.Left, hot.Top), RGB(242, 148, 54));
    EXPECT_EQ(at(img, hot.Left + 1, hot.Top + 1), RGB(255, 226, 148));
}

TEST(ColorPalette, ColourStylesResetTheAppearanceButCustomKeepsIt) {
    TCustomColorSelector sel;
    EXPECT_EQ(sel.ItemColorStyle(), scOffice2007);
    EXPECT_EQ(sel.ColorBoxAppearance().BorderColor(), RGB(197, 197, 197));
    EXPECT_EQ(sel.ColorBoxAppearance().OuterBorderColorHot(), RGB(242, 148, 54));
    EXPECT_EQ(sel.ColorBoxAppearance().InnerBorderColorHot(), RGB(255, 226, 148));
    EXPECT_EQ(sel.ColorBoxAppearance().OuterBorderColorSelected(), RGB(255, 0, 0));
    EXPECT_EQ(sel.ColorBoxAppearance().InnerBorderColorSelected(), RGB(255, 226, 148));

    sel.SetItemColorStyle(scCustom);
    sel.ColorBoxAppearance().SetBorderColor(RGB(1, 1, 1));
    sel.ColorBoxAppearance().SetOuterBorderColorSelected(RGB(2, 2, 2));
    // Setting the custom style again must not reset anything: the colours written just before have
    // to survive it. Any such reset would bring back RGB(197, 197, 197).
    sel.SetItemColorStyle(scCustom);
    EXPECT_EQ(sel.ColorBoxAppearance().BorderColor(), RGB(1, 1, 1));

    TColorBoxAppearance copy;
    copy.Assign(sel.ColorBoxAppearance());
    EXPECT_EQ(copy.OuterBorderColorSelected(), RGB(2, 2, 2));

    // Leaving the custom style overwrites the colours set by hand. The copy made above was
    // compared before this, so it does not depend on the reset.
    sel.SetItemColorStyle(scWindows7);
    EXPECT_EQ(sel.ColorBoxAppearance().BorderColor(), RGB(197, 197, 197));
    EXPECT_EQ(sel.ColorBoxAppearance().OuterBorderColorSelected(), RGB(255, 0, 0));
}

TEST(ColorPalette, ItemsCopyAndReportColourChanges) {
    Palette p;
    int changes = 0;
    p.sel.Items().OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &p.sel);
        ++changes;
    };
    // SetColor returns true for both calls, though only the first changes the colour and raises
    // OnChange. The result tells whether the box survived the call, not whether the colour
    // changed. The event's sender is the palette, not the collection.
    EXPECT_TRUE(p.sel.Items().Items(4).SetColor(RGB(9, 9, 9)));
    EXPECT_TRUE(p.sel.Items().Items(4).SetColor(RGB(9, 9, 9)));
    EXPECT_EQ(changes, 1);

    TCustomColorSelector other;
    other.SetColumns(4);
    // SetItems copies colours and positions but lays the boxes out with the receiver's own
    // columns: with four of them box 4 opens the second row at y = 20.
    EXPECT_TRUE(other.SetItems(p.sel.Items()));
    ASSERT_EQ(other.Items().Count(), 60);
    EXPECT_EQ(other.Items().Items(4).Color(), RGB(9, 9, 9));
    EXPECT_EQ(other.Items().Items(59).ColorBoxPos(), ipBottom);
    EXPECT_EQ(other.Items().Items(4).Rect(), Rect(4, 20, 16, 32));  // laid out in four columns
}

// The items' change handler may free the palette, or the window holding it, while the palette fills
// or copies its boxes or a box takes a colour: the routine stops at once and says so.
TEST(ColorPalette, FillingStopsWhenTheChangeHandlerFreesThePalette) {
    TCustomColorSelector source;
    ASSERT_TRUE(source.FillDefaultPalette());
    struct Case {
        const char* what;
        std::function<bool(TCustomColorSelector&)> change;
    };
    const Case cases[] = {
        {"filled with the standard palette", [](TCustomColorSelector& s) { return s.FillDefaultPalette(); }},
        {"given a copy of boxes", [&](TCustomColorSelector& s) { return s.SetItems(source.Items()); }},
        {"a new box coloured", [](TCustomColorSelector& s) { return s.Items().Add().SetColor(RGB(1, 2, 3)); }},
    };
    for (const Case& c : cases)
        for (const bool window : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (window ? ", the handler freeing the window" : ", the handler freeing the palette"));
            auto* top = new QWidget;
            // QPointer turns null when the palette is destroyed, by itself or with its parent, so
            // the test can ask about it after the call. The reference passed to change dangles by
            // then and is not used again.
            QPointer<TCustomColorSelector> sel = new TCustomColorSelector(top);
            int changes = 0;
            sel->Items().OnChange = [&](QObject*) {
                // Counted before the delete, because the running handler is held by the items
                // being freed and its captures may go with them.
                ++changes;
                if (window) delete top;
                else delete sel.data();
            };
            EXPECT_FALSE(c.change(*sel));
            EXPECT_TRUE(sel.isNull());
            // One change means that the routine did not go on to a second box after its palette
            // was gone.
            EXPECT_EQ(changes, 1);
            // When the handler freed the window, the palette went with it as its child, and
            // deleting top again would be a double delete. In the other case the window is still
            // there and has to be freed here.
            if (!window) delete top;
        }
}

// A change handler that removes the boxes while the palette fills: the boxes after come all the same,
// each complete.
TEST(ColorPalette, FillingGoesOnPastBoxesTheChangeHandlerRemoved) {
    TCustomColorSelector sel;
    int changes = 0;
    sel.Items().OnChange = [&](QObject*) {
        // Only the first change clears the list, at which point it holds just the first box.
        // Clearing raises no OnChange of its own, so the total remains one per box added: 60
        // changes and 59 boxes left.
        if (++changes == 1) sel.Items().Clear();
    };
    EXPECT_TRUE(sel.FillDefaultPalette());
    EXPECT_EQ(changes, 60);
    ASSERT_EQ(sel.Items().Count(), 59);
    EXPECT_EQ(sel.Items().Items(0).Color(), RGB(0, 0, 0));
    // Every remaining box sits one index lower than in the full palette, but its position comes
    // from its place in the standard palette. Index 9 holds what would be box 10, the top of a
    // shade column, and index 58 holds box 59, a bottom one.
    EXPECT_EQ(sel.Items().Items(0).ColorBoxPos(), ipStandAlone);
    EXPECT_EQ(sel.Items().Items(9).ColorBoxPos(), ipTop);
    EXPECT_EQ(sel.Items().Items(58).Color(), RGB(151, 72, 6));
    EXPECT_EQ(sel.Items().Items(58).ColorBoxPos(), ipBottom);
}

}  // namespace

// A cancelled close puts the colour of the opening back through the choice road and marks that
// OnSelect as no choice while it runs. A select handler that raises there (a handler's error reaches
// the event loop's handler and the program goes on) ends the put-back all the same: every later
// OnSelect, the user's own choice on Enter included, reads as a choice again.
TEST(ExColorPickerDropDown, AChoiceAfterARaisingPutBackIsAChoice) {
    for (const TColorSelectionStyle style : {csList, csDiscrete})
    for (const bool raising : {false, true}) {
        SCOPED_TRACE(std::string(style == csList ? "the list" : "the palette") +
                     (raising ? ", the put-back's handler raising" : ", the put-back's handler returning"));
        QWidget window;
        auto* picker = TExCustomDropDown::CreateDropDown<TExColorPickerDropDown>(&window);
        picker->AddDefaultColors();
        picker->SetColorSelectionStyle(style);
        picker->move(10, 10);
        window.resize(300, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        picker->setFocus();
        picker->SetItemIndex(2);
        // A one-shot switch: exchange clears it before the throw, so the handler fails once and
        // works again afterwards. A cleared flag also proves later that the put-back reached the
        // handler.
        bool raise = false;
        std::vector<bool> choices;
        // The throw comes before the push_back, so a failing put-back leaves no entry in choices.
        // SelectIsChoice is read inside the handler because its answer is about the OnSelect then
        // running.
        picker->OnSelect = [&](QObject*) {
            if (std::exchange(raise, false)) throw std::runtime_error("the handler failed");
            choices.push_back(picker->SelectIsChoice());
        };
        picker->ShowDropDown();
        ASSERT_TRUE(picker->DroppedDown());
        // A step in the open pop-up, so that the cancel has a colour to put back.
        QTest::keyClick(QApplication::focusWidget(), style == csList ? Qt::Key_Down : Qt::Key_Right);
        // Had the step left item 2 selected, the cancel would have nothing to restore and the rest
        // of the test would prove nothing.
        ASSERT_NE(picker->ItemIndex(), 2) << "the step moved nothing";
        // Armed only now, since the step in the pop-up may raise OnSelect itself and would use up
        // the one throw. Clearing choices drops what that step recorded.
        raise = raising;
        choices.clear();
        // HideDropDown is called directly, so the handler's exception passes through it to this
        // catch without crossing Qt's event loop. The catch plays the part of the program's own
        // error handler.
        try {
            picker->HideDropDown(true);
        } catch (const std::runtime_error&) {
        }
        ASSERT_FALSE(raise) << "the put-back raised no OnSelect";
        // Exactly one OnSelect is expected from the put-back, read as no choice. The raising run
        // is left out because its handler threw before recording anything.
        if (!raising) ASSERT_EQ(choices, std::vector<bool>{false}) << "the put-back read as a choice";
        choices.clear();
        // The pop-up must open again even after the failed put-back. If the mark were still set
        // from it, the OnSelect raised by ChooseOnEnter would be recorded as false.
        picker->ShowDropDown();
        ASSERT_TRUE(picker->DroppedDown());
        ASSERT_TRUE(picker->ChooseOnEnter());
        ASSERT_FALSE(choices.empty()) << "Enter raised no OnSelect";
        EXPECT_TRUE(choices.back()) << "the user's choice on Enter reads as no choice";
        // The handler refers to locals of this pass, so it is detached before the picker is
        // destroyed. Deleting the picker removes it from the window's children, so the window does
        // not delete it a second time.
        picker->OnSelect = nullptr;
        delete picker;
    }
}
