/*
 * Lets the user pick a colour from a drop-down, through one of four panels: a named list, a grid
 * of boxes, a honeycomb or a spectrum. The picker creates a panel on the pop-up form when its
 * style first needs it, wires it at each opening and remembers the colour for a cancel. A choice
 * in a panel comes back through its select handler into SetSelectedColor or SetItemIndex, which
 * raise OnSelect. Handlers may free the picker, a panel or an item, so calls that reach them are
 * watched and the code stops when the watch reports a loss.
 */
#include "dropdowns/ExColorPickerDropDown.h"
#include "platform/CallOut.h"

#include "platform/Keys.h"

#include <QBitmap>
#include <QColor>
#include <QHash>
#include <QStyle>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <algorithm>
#include <cmath>

using namespace plat;

namespace dropdowns {

namespace {

// Grows the rectangle on all four sides. The swatch frames lie one pixel outside their rectangle,
// and a repaint without that margin would leave the old frame standing.
QRect InflatedQRect(const TRect& r, int by) {
    return QRect(r.Left - by, r.Top - by, r.Width() + 2 * by, r.Height() + 2 * by);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TExCustomColorSelectorPanel::TExCustomColorSelectorPanel(QWidget* parent) : TCustomControl(parent) {
    // Without tracking Qt reports moves only while a button is held, and hovering could not mark a
    // cell.
    setMouseTracking(true);
}

void TExCustomColorSelectorPanel::SetColor(TColor c) {
    // An unchanged colour causes no repaint.
    if (c == color_) return;
    color_ = c;
    update();
}

// Covers the whole panel, so a derived Paint has to call it before drawing anything of its own.
void TExCustomColorSelectorPanel::PaintBackground() {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(color_);
    canvas.FillRect(Rect(0, 0, width(), height()));
}

// ---------------------------------------------------------------------------------------------
// Honeycomb

namespace {

// The cells' colours in number order, row by row (7, 8, ... 13, ... 8, 7 cells a row).
constexpr std::array<TColor, TExColorCubePanel::CellCount> kCubeColors = {
    // row 1
    RGB(0, 51, 102), RGB(51, 102, 153), RGB(51, 102, 204), RGB(0, 51, 153), RGB(0, 0, 153), RGB(0, 0, 204),
    RGB(0, 0, 102),
    // row 2
    RGB(0, 102, 102), RGB(0, 102, 153), RGB(0, 153, 204), RGB(0, 102, 204), RGB(0, 51, 204), RGB(0, 0, 255),
    RGB(51, 51, 255), RGB(51, 51, 153),
    // row 3
    RGB(0, 128, 128), RGB(0, 153, 153), RGB(51, 204, 204), RGB(0, 204, 255), RGB(0, 153, 255),
    RGB(0, 102, 255), RGB(51, 102, 255), RGB(51, 51, 204), RGB(102, 102, 153),
    // row 4
    RGB(51, 153, 102), RGB(0, 204, 153), RGB(0, 255, 204), RGB(0, 255, 255), RGB(51, 204, 255),
    RGB(51, 153, 255), RGB(102, 153, 255), RGB(102, 102, 255), RGB(102, 0, 255), RGB(102, 0, 204),
    // row 5
    RGB(51, 153, 51), RGB(0, 204, 102), RGB(0, 255, 153), RGB(102, 255, 204), RGB(102, 255, 255),
    RGB(102, 204, 255), RGB(153, 204, 255), RGB(153, 153, 255), RGB(153, 102, 255), RGB(153, 51, 255),
    RGB(153, 0, 255),
    // row 6
    RGB(0, 102, 0), RGB(0, 204, 0), RGB(0, 255, 0), RGB(102, 255, 153), RGB(153, 255, 204),
    RGB(204, 255, 255), RGB(204, 236, 255), RGB(204, 204, 255), RGB(204, 153, 255), RGB(204, 102, 255),
    RGB(204, 0, 255), RGB(153, 0, 204),
    // row 7
    RGB(0, 51, 0), RGB(0, 128, 0), RGB(51, 204, 51), RGB(102, 255, 102), RGB(153, 255, 153),
    RGB(204, 255, 204), RGB(255, 255, 255), RGB(255, 204, 255), RGB(255, 153, 255), RGB(255, 102, 255),
    RGB(255, 0, 255), RGB(204, 0, 204), RGB(102, 0, 102),
    // row 8
    RGB(51, 102, 0), RGB(0, 153, 0), RGB(102, 255, 51), RGB(153, 255, 102), RGB(204, 255, 153),
    RGB(255, 255, 204), RGB(255, 204, 204), RGB(255, 153, 204), RGB(255, 102, 204), RGB(255, 51, 204),
    RGB(204, 0, 153), RGB(128, 0, 128),
    // row 9
    RGB(51, 51, 0), RGB(102, 153, 0), RGB(153, 255, 51), RGB(204, 255, 102), RGB(255, 255, 153),
    RGB(255, 204, 153), RGB(255, 153, 153), RGB(255, 102, 153), RGB(255, 51, 153), RGB(204, 51, 153),
    RGB(153, 0, 153),
    // row 10
    RGB(102, 102, 51), RGB(153, 204, 0), RGB(204, 255, 51), RGB(255, 255, 102), RGB(255, 204, 102),
    RGB(255, 153, 102), RGB(255, 124, 128), RGB(255, 0, 102), RGB(214, 0, 147), RGB(153, 51, 102),
    // row 11
    RGB(128, 128, 0), RGB(204, 204, 0), RGB(255, 255, 0), RGB(255, 204, 0), RGB(255, 153, 51),
    RGB(255, 102, 0), RGB(255, 80, 80), RGB(204, 0, 102), RGB(102, 0, 51),
    // row 12
    RGB(153, 102, 51), RGB(204, 153, 0), RGB(255, 153, 0), RGB(204, 102, 0), RGB(255, 51, 0), RGB(255, 0, 0),
    RGB(204, 0, 0), RGB(153, 0, 51),
    // row 13
    RGB(102, 51, 0), RGB(153, 102, 0), RGB(204, 51, 0), RGB(153, 51, 0), RGB(153, 0, 0), RGB(128, 0, 0),
    RGB(165, 0, 33),
};

// The rows hold 7 to 13 cells and back to 7, 127 together. kCubeColors has to keep exactly this
// order, because InitializeCells hands out its entries one after another.
constexpr int kCubeRows = 13;

// A hexagon with a point at the top and at the bottom: half width a, half height of the sides b.
QList<QPoint> Hexagon(int cx, int cy, int a, int b) {
    // The corners run clockwise from the upper left. The points at top and bottom lie 2 * b from
    // the centre, so the figure is 4 * b high and 2 * a wide.
    return {QPoint(cx - a, cy - b), QPoint(cx, cy - 2 * b), QPoint(cx + a, cy - b),
            QPoint(cx + a, cy + b), QPoint(cx, cy + 2 * b), QPoint(cx - a, cy + b)};
}

}  // namespace

TExColorCubePanel::TExColorCubePanel(QWidget* parent) : TExCustomColorSelectorPanel(parent) {
    InitializeCells();
}

// Cells in a row stand 2 * a apart, and each row is shifted by a against its neighbour, so the
// hexagons interlock. The two formulas for x0 meet at row 7 only for a = 6 (55 - 36 = 19); another
// cell width needs new constants here.
void TExColorCubePanel::InitializeCells() {
    const int a = CubeSize.x();
    std::size_t n = 0;
    for (int r = 1; r <= kCubeRows; ++r) {
        const int y = 20 + 10 * (r - 1);
        // Row 1 has 7 cells, row 7 has 13, row 8 has 12 and row 13 has 7 again.
        const int count = r <= 7 ? r + 6 : 20 - r;
        const int x0 = r <= 7 ? 55 - a * (r - 1) : 19 + a * (r - 7);
        // n runs on across the rows from 0, while the cell numbers used elsewhere start at 1.
        for (int c = 0; c < count; ++c, ++n) FCubeCells[n] = {x0 + 2 * a * c, y, kCubeColors[n]};
    }
}

void TExColorCubePanel::PrepareShow() {
    // A mark left from the last opening would show a cell the mouse is no longer over.
    FHotIndex = -1;
    // Row centres run from y = 20 to 140, which leaves 20 at the bottom as at the top. With a = 6
    // the widest row runs from 19 to 163, which leaves 19 on the right.
    resize(182, 160);
    update();
}

void TExColorCubePanel::SetSelectedColor(TColor c) {
    FSelectedColor = c;
    // A colour the honeycomb does not hold is kept as the selected colour, but no cell is marked.
    // No repaint is asked for here; the picker calls PrepareShow afterwards, which does that.
    FSelectedIndex = -1;
    for (int i = 1; i <= CellCount; ++i)
        if (Cell(i).Color == c) {
            FSelectedIndex = i;
            break;
        }
}

void TExColorCubePanel::SetShowRGBHint(bool on) {
    FShowRGBHint = on;
}

// Tests the circle around each centre that reaches the cell's sides, comparing squares to avoid a
// root. The hexagon's pointed ends lie outside it and give -1 unless another cell's circle covers
// them. Where circles meet, the lower number wins.
int TExColorCubePanel::CellAt(int X, int Y) const {
    const int r = CubeSize.x();
    for (int i = 1; i <= CellCount; ++i) {
        const int dx = X - Cell(i).X, dy = Y - Cell(i).Y;
        if (dx * dx + dy * dy <= r * r) return i;
    }
    return -1;
}

void TExColorCubePanel::InvalidateCell(int index) {
    // Callers pass an old index without checking it, so -1 for "none" has to be accepted.
    if (index < 1 || index > CellCount) return;
    // The hexagon reaches 2 * CubeSize.y() above and below the centre; one pixel more for the pen.
    const TCubeCell& c = Cell(index);
    const int a = CubeSize.x() + 1, b = 2 * CubeSize.y() + 1;
    // The extra 1 counts the centre column and row, so the pixels at both ends are included.
    update(QRect(c.X - a, c.Y - b, 2 * a + 1, 2 * b + 1));
}

void TExColorCubePanel::DrawCell(TCanvas& canvas, int index) {
    if (index < 1 || index > CellCount) return;
    const TCubeCell& c = Cell(index);
    // Pen and brush take the same colour, so an unmarked cell has no visible border.
    canvas.Pen().SetColor(c.Color);
    canvas.Brush().SetColor(c.Color);
    canvas.Polygon(Hexagon(c.X, c.Y, CubeSize.x(), CubeSize.y()));
    // Two nested rings inside the cell: the given colour outside and white within it, so the mark
    // stands out on dark and light cells.
    auto outline = [&](TColor outer) {
        canvas.Brush().SetStyle(bsClear);
        canvas.Pen().SetColor(outer);
        canvas.Polygon(Hexagon(c.X, c.Y, 5, 3));
        canvas.Pen().SetColor(clWhite);
        canvas.Polygon(Hexagon(c.X, c.Y, 4, 2));
    };
    if (index == FHotIndex) outline(RGB(255, 0, 0));
    // Drawn after the hot mark, so a cell that is hot and selected shows the black ring.
    if (index == FSelectedIndex) outline(clBlack);
}

void TExColorCubePanel::Paint() {
    PaintBackground();
    for (int i = 1; i <= CellCount; ++i) DrawCell(Canvas(), i);
}

void TExColorCubePanel::MouseMove(TShiftState Shift, int X, int Y) {
    // The base call can run a handler that frees the panel; after a false no member may be
    // touched.
    if (!plat::runOut(this, [&] { TExCustomColorSelectorPanel::MouseMove(Shift, X, Y); })) return;
    const int i = CellAt(X, Y);
    if (i > 0) {
        // Moving inside one cell changes nothing, so the hint is not hidden and shown again at
        // each pixel.
        if (i == FHotIndex) return;
        const int old = FHotIndex;
        FHotIndex = -1;
        // The repaint comes later, so both cells are drawn with the final FHotIndex. For an old
        // index of -1 this call does nothing.
        InvalidateCell(old);
        FHotIndex = i;
        InvalidateCell(i);
        if (FShowRGBHint) {
            const TColor c = Cell(i).Color;
            setToolTip(QString::asprintf("Red: %d,  Green: %d,  Blue: %d", GetRValue(c), GetGValue(c), GetBValue(c)));
            // The shown hint still has the old cell's values: let it come again with the new ones.
            QToolTip::hideText();
        }
    } else if (FShowRGBHint && !toolTip().isEmpty()) {
        // Between the cells only the hint goes; the last hot cell keeps its mark.
        setToolTip(QString());
        QToolTip::hideText();
    }
}

void TExColorCubePanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TExCustomColorSelectorPanel::MouseDown(Button, Shift, X, Y); })) return;
    const int i = CellAt(X, Y);
    // A press between the cells leaves the selection as it was and raises no OnSelect.
    if (i < 0) return;
    const int old = FSelectedIndex;
    FSelectedIndex = -1;
    InvalidateCell(old);
    // Colour, index and repaint are settled before OnSelect, so the handler sees the new choice.
    FSelectedColor = Cell(i).Color;
    FSelectedIndex = i;
    InvalidateCell(i);
    // The last step, because the handler may free the panel.
    if (!plat::callOut(this, OnSelect, this)) return;
}

void TExColorCubePanel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The release asks the host to hide wherever the mouse is; there is no test for a cell.
    if (!plat::runOut(this, [&] { TExCustomColorSelectorPanel::MouseUp(Button, Shift, X, Y); })) return;
    if (!plat::callOut(this, FOnShouldHide, this)) return;
}

bool TExColorCubePanel::event(QEvent* e) {
    // The hint follows the RGB-hint switch.
    if (e->type() == QEvent::ToolTip && !FShowRGBHint) {
        // Ignored, the event can go on to the parent for its own hint. Returning true without
        // calling the base keeps the panel's text from being shown.
        e->ignore();
        return true;
    }
    return TExCustomColorSelectorPanel::event(e);
}

// ---------------------------------------------------------------------------------------------
// Spectrum

namespace {

// The fully saturated colour of hue x / width of a turn, red at x = 0.
void PureHue(int x, int width, int& r, int& g, int& b) {
    // A turn has six sectors, and in each one channel rises or falls while the others stand at 0
    // or 255. A quarter turn gives h = 1.5: sector 1, up 128, down 127, so the colour is (127,
    // 255, 0).
    const double h = 6.0 * x / width;
    // x equal to width would give sector 6. The cap makes it sector 5 with down at 0, which is red
    // again, the colour the circle started with.
    const int sector = std::min(5, int(h));
    const int up = int(std::lround(255.0 * (h - sector)));
    const int down = 255 - up;
    switch (sector) {
        case 0: r = 255, g = up, b = 0; break;
        case 1: r = down, g = 255, b = 0; break;
        case 2: r = 0, g = 255, b = up; break;
        case 3: r = 0, g = down, b = 255; break;
        case 4: r = up, g = 0, b = 255; break;
        default: r = 255, g = 0, b = down; break;
    }
}

QImage MakeSpectrum() {
    constexpr int size = TExColorSpectrumPanel::PictureSize;
    constexpr int middle = size / 2;  // rows middle - 1 and middle carry the pure hue
    QImage img(size, size, QImage::Format_RGB32);
    for (int x = 0; x < size; ++x) {
        int r, g, b;
        PureHue(x, size, r, g, b);
        for (int y = 0; y < size; ++y) {
            // Brings one channel to row y. At y = 0 the first factor is 0 and gives 255; at middle
            // - 1 it is 1 and gives c. From middle on, the second factor goes from 0 to 1, so c
            // fades to 0 in the last row.
            auto mix = [&](int c) {
                if (y < middle) {  // from white at the top to the pure hue
                    const double t = double(y) / (middle - 1);
                    return int(std::lround(255 + (c - 255) * t));
                }
                const double t = double(y - middle) / (size - 1 - middle);  // to black at the bottom
                return int(std::lround(c * (1 - t)));
            };
            // Setting pixels one by one is slow, which is acceptable since SpectrumPicture keeps
            // the result.
            img.setPixel(x, y, qRgb(mix(r), mix(g), mix(b)));
        }
    }
    return img;
}

// A small ring with a dot in its middle, its hot spot at the centre.
const QCursor& SpectrumPointer() {
    // Built at first use and not at program start, because a QPixmap needs the running GUI
    // application. Later calls share the one cursor.
    static const QCursor cursor = [] {
        QPixmap pm(15, 15);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        // The wide white ring lies under the thin black one, so the pointer shows up on dark and
        // on light parts of the picture.
        p.setPen(QPen(Qt::white, 3));
        p.drawEllipse(QPoint(7, 7), 5, 5);
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(QPoint(7, 7), 5, 5);
        p.drawPoint(7, 7);
        // Painting has to end before the pixmap is handed to the cursor.
        p.end();
        return QCursor(pm, 7, 7);
    }();
    return cursor;
}

// The picture control: it shows the spectrum; its mouse events are the panel's.
class TSpectrumImage : public TGraphicControl {
public:
    explicit TSpectrumImage(QWidget* parent) : TGraphicControl(parent) {
        // The moves arrive at this child and not at the panel, so it needs tracking of its own for
        // the preview to follow the mouse.
        setMouseTracking(true);
        resize(TExColorSpectrumPanel::PictureSize, TExColorSpectrumPanel::PictureSize);
        setCursor(SpectrumPointer());
    }

protected:
    void Paint() override {
        // Painter() can be null when no painting is going on, hence the test.
        if (QPainter* p = Canvas().Painter()) p->drawImage(0, 0, SpectrumPicture());
    }
};

}  // namespace

const QImage& SpectrumPicture() {
    // Built once, at the first call. The control draws this picture and TakeHotColor reads its
    // pixels, so the colour picked is the one shown under the pointer.
    static const QImage picture = MakeSpectrum();
    return picture;
}

TExColorSpectrumPanel::TExColorSpectrumPanel(QWidget* parent) : TExCustomColorSelectorPanel(parent) {
    FSpectrumImage = new TSpectrumImage(this);
    // The handlers hold the panel's address; the image is the panel's child and goes with it. X
    // and Y count from the picture's corner, which is what TakeHotColor expects.
    FSpectrumImage->OnMouseMove = [this](QObject*, TShiftState, int X, int Y) { ImageMouseMove(X, Y); };
    FSpectrumImage->OnMouseDown = [this](QObject*, TMouseButton, TShiftState, int X, int Y) {
        ImageMouseDown(X, Y);
    };
    FSpectrumImage->OnMouseUp = [this](QObject*, TMouseButton, TShiftState, int, int) { ImageMouseUp(); };
}

// Places the picture and below it two swatches side by side, the selected colour on the left and
// the one under the mouse on the right. It has to run before the first paint, which uses both
// rectangles.
void TExColorSpectrumPanel::PrepareShow() {
    constexpr int width = 150, height = 174;
    resize(width, height);
    const int left = (width - PictureSize) / 2, top = 10;
    FSpectrumImage->move(left, top);
    const int bottom = top + PictureSize;
    // The swatches start 8 pixels below the picture and are 20 high, with a gap of 4 between them.
    FSelectedRect = Rect(left - 1, bottom + 8, left + PictureSize / 2 - 2, bottom + 28);
    FHotRect = Rect(FSelectedRect.Right + 4, FSelectedRect.Top, left + PictureSize + 1, FSelectedRect.Bottom);
    // clNone leaves the preview empty until the mouse has been over the picture.
    FHotColor = clNone;
    update();
}

void TExColorSpectrumPanel::SetSelectedColor(TColor c) {
    // Stored without a repaint: the picker calls PrepareShow next, which asks for one.
    FSelectedColor = c;
}

bool TExColorSpectrumPanel::TakeHotColor(int X, int Y) {
    // A drag that left the picture keeps the last colour it was over.
    if (X < 0 || Y < 0 || X >= PictureSize || Y >= PictureSize) return false;
    FHotColor = FromQRgb(SpectrumPicture().pixel(X, Y));
    return true;
}

void TExColorSpectrumPanel::ImageMouseMove(int X, int Y) {
    // A move changes the preview only, so nothing but the right swatch is drawn again.
    if (TakeHotColor(X, Y)) update(InflatedQRect(FHotRect, 1));
}

void TExColorSpectrumPanel::ImageMouseDown(int X, int Y) {
    // The press's own pixel: a press that no move preceded (a touch, a click right after the
    // pop-up opened) must not pick the "no colour" of an empty preview.
    if (!TakeHotColor(X, Y)) return;
    // TakeHotColor has just set FHotColor from this pixel, so the preview and the choice agree.
    FSelectedColor = FHotColor;
    update(InflatedQRect(FSelectedRect, 1));
    update(InflatedQRect(FHotRect, 1));
    // The last step: the handler may free the panel.
    if (!plat::callOut(this, OnSelect, this)) return;
}

void TExColorSpectrumPanel::ImageMouseUp() {
    if (!plat::callOut(this, FOnShouldHide, this)) return;
}

// Draws a grey frame one pixel outside r and a white one on r, which holds the colour. For clNone
// the brush stays clear, so the background shows inside.
void TExColorSpectrumPanel::DrawSwatch(const TRect& r, TColor c) {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetStyle(bsClear);
    canvas.Pen().SetColor(RGB(128, 128, 128));
    canvas.Rectangle(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1);
    canvas.Pen().SetColor(clWhite);
    if (c != clNone) canvas.Brush().SetColor(c);
    canvas.Rectangle(r);
}

void TExColorSpectrumPanel::Paint() {
    PaintBackground();
    TCanvas& canvas = Canvas();
    // The picture paints itself as a child, so only its frames are drawn here: white one pixel
    // outside and grey two pixels outside.
    const TRect pic = TRect::fromQRect(FSpectrumImage->geometry());
    canvas.Brush().SetStyle(bsClear);
    canvas.Pen().SetColor(clWhite);
    canvas.Rectangle(pic.Left - 1, pic.Top - 1, pic.Right + 1, pic.Bottom + 1);
    canvas.Pen().SetColor(RGB(128, 128, 128));
    canvas.Rectangle(pic.Left - 2, pic.Top - 2, pic.Right + 2, pic.Bottom + 2);
    DrawSwatch(FSelectedRect, FSelectedColor);
    DrawSwatch(FHotRect, FHotColor);
}

// ---------------------------------------------------------------------------------------------
// Palette

namespace {

// pos holds for the ten boxes of the row and decides which edges of their frames are drawn.
struct PaletteRow {
    TItemPos pos;
    std::array<TColor, 10> colors;
};

// A row of base colours, then five rows of their shades from light to dark.
constexpr std::array<PaletteRow, 6> kPalette = {{
    {ipStandAlone,
     {RGB(255, 255, 255), RGB(0, 0, 0), RGB(238, 236, 225), RGB(31, 73, 125), RGB(79, 129, 189),
      RGB(192, 80, 77), RGB(155, 187, 89), RGB(128, 100, 162), RGB(75, 172, 198), RGB(247, 150, 70)}},
    {ipTop,
     {RGB(242, 242, 242), RGB(127, 127, 127), RGB(221, 217, 195), RGB(194, 206, 218), RGB(219, 229, 241),
      RGB(242, 220, 219), RGB(235, 241, 221), RGB(229, 224, 236), RGB(219, 238, 243), RGB(253, 234, 218)}},
    {ipMiddle,
     {RGB(216, 216, 216), RGB(89, 89, 89), RGB(196, 189, 151), RGB(141, 179, 226), RGB(184, 204, 228),
      RGB(229, 185, 183), RGB(215, 227, 188), RGB(204, 193, 217), RGB(183, 221, 232), RGB(251, 213, 181)}},
    {ipMiddle,
     {RGB(191, 191, 191), RGB(63, 63, 63), RGB(147, 137, 83), RGB(84, 141, 212), RGB(149, 179, 215),
      RGB(217, 150, 148), RGB(195, 214, 155), RGB(178, 162, 199), RGB(146, 205, 220), RGB(250, 192, 143)}},
    {ipMiddle,
     {RGB(165, 165, 165), RGB(38, 38, 38), RGB(73, 68, 41), RGB(23, 54, 93), RGB(54, 96, 146),
      RGB(149, 55, 52), RGB(118, 146, 60), RGB(95, 73, 122), RGB(49, 133, 155), RGB(227, 108, 9)}},
    {ipBottom,
     {RGB(127, 127, 127), RGB(12, 12, 12), RGB(29, 27, 16), RGB(15, 36, 62), RGB(36, 64, 97),
      RGB(99, 36, 35), RGB(79, 97, 40), RGB(63, 49, 81), RGB(32, 88, 103), RGB(151, 72, 6)}},
}};

}  // namespace

TColorBoxItem::~TColorBoxItem() {
    // While the collection itself is destroyed it is no palette's any more (the cast fails).
    if (auto* items = dynamic_cast<TColorBoxItems*>(Collection())) items->Removed(*this);
}

bool TColorBoxItem::SetColor(TColor c) {
    // Writing the same colour tells nobody. Otherwise the answer is Changed's: false means the
    // handler freed the owner, and this box with it.
    if (c == FColor) return true;
    FColor = c;
    auto* items = dynamic_cast<TColorBoxItems*>(Collection());
    return !items || items->Changed();
}

void TColorBoxItem::Assign(const TColorBoxItem& source) {
    // Copies the fields without a change notice, so a list being copied tells its owner once at
    // the end. The rectangle is not copied; ArrangeItems works it out.
    FColor = source.FColor;
    FEnabled = source.FEnabled;
    FColorBoxPos = source.FColorBoxPos;
}

bool TColorBoxItems::Assign(const TColorBoxItems& source) {
    // Without this test Clear would empty the source before it is read.
    if (&source == this) return true;
    // Each box destroyed here reports to the owner through Removed, which drops its pointers to
    // it.
    Clear();
    for (int i = 0; i < source.Count(); ++i) Add().Assign(source.Items(i));
    return Changed();
}

bool TColorBoxItems::Changed() {
    // The owner is both what is watched and the sender; false means it did not survive its
    // handler.
    return plat::callOut(FMyOwner, OnChange, FMyOwner);
}

void TColorBoxItems::Removed(const TColorBoxItem& item) {
    if (FMyOwner) FMyOwner->BoxRemoved(item);
}

// The standard frame colours: grey for a box at rest, orange for the hot one and red for the
// selected one, with the same light inner ring for the last two.
void TColorBoxAppearance::Reset() {
    FBorderColor = RGB(197, 197, 197);
    FOuterBorderColorHot = RGB(242, 148, 54);
    FInnerBorderColorHot = RGB(255, 226, 148);
    FOuterBorderColorSelected = RGB(255, 0, 0);
    FInnerBorderColorSelected = RGB(255, 226, 148);
}

void TColorBoxAppearance::Assign(const TColorBoxAppearance& source) {
    FBorderColor = source.FBorderColor;
    FOuterBorderColorHot = source.FOuterBorderColorHot;
    FInnerBorderColorHot = source.FInnerBorderColorHot;
    FOuterBorderColorSelected = source.FOuterBorderColorSelected;
    FInnerBorderColorSelected = source.FInnerBorderColorSelected;
}

TCustomColorSelector::TCustomColorSelector(QWidget* parent) : TExCustomColorSelectorPanel(parent), FItems(this) {
    // A changed box only needs a repaint. New positions are not worked out here, so code that adds
    // boxes calls ArrangeItems itself.
    FItems.OnChange = [this](QObject*) { update(); };
    SetItemColorStyle(scOffice2007);
}

// Fills in 6 rows of 10, 60 boxes in the order they are laid out. The rows look right only with
// ten columns. A false means that a handler freed the palette.
bool TCustomColorSelector::FillDefaultPalette() {
    // Both pointers are cleared before the boxes they point to are destroyed.
    FSelectedBox = nullptr;
    FHotBox = nullptr;
    FItems.Clear();
    for (const PaletteRow& row : kPalette)
        for (TColor c : row.colors) {
            // The box is complete before its colour is told: the change handler may remove it, or
            // free the palette with all its boxes.
            TColorBoxItem& item = FItems.Add();
            item.SetColorBoxPos(row.pos);
            if (!item.SetColor(c)) return false;
        }
    update();
    return true;
}

bool TCustomColorSelector::SetItems(const TColorBoxItems& items) {
    // Handing over the palette's own list would otherwise drop the selection and lay everything
    // out for nothing.
    if (&items == &FItems) return true;
    FSelectedBox = nullptr;
    FHotBox = nullptr;
    if (!FItems.Assign(items)) return false;
    // The copied boxes carry no rectangles of their own, so they have to be placed before they can
    // be painted or hit.
    ArrangeItems();
    return true;
}

bool TCustomColorSelector::Selectable(int index) const {
    // The range is tested first, so Items() is not reached with a bad index.
    return index >= 0 && index < FItems.Count() && FItems.Items(index).Enabled();
}

// An index of -1 removes the mark but keeps FSelectedColor and raises nothing. Choosing the box
// already selected raises OnItemSelect again, so a click on it still counts as a choice.
void TCustomColorSelector::SetItemIndex(int index) {
    // Only a box that exists and is enabled, or none.
    if (index != -1 && !Selectable(index)) return;
    const int old = ItemIndex();
    if (old >= 0 && old != index) {
        // The selection is held as a pointer to the box, so it stays with the box when others are
        // added or removed before it.
        FSelectedBox = nullptr;
        InvalidateItem(old);
    }
    FSelectedBox = box(index);
    if (index < 0) return;
    FSelectedColor = FItems.Items(index).Color();
    InvalidateItem(index);
    // The last step. Index and colour are set, so the handler reads the new choice; it may also
    // free the palette.
    if (!plat::callOut(this, OnItemSelect, this)) return;
}

// Moves the hover mark without raising an event. A disabled box is refused and the old mark stays,
// so a caller who wants none passes -1.
void TCustomColorSelector::SetItemHot(int index) {
    const int old = ItemHot();
    if (index == old) return;
    if (index != -1 && !Selectable(index)) return;
    if (old >= 0) {
        FHotBox = nullptr;
        InvalidateItem(old);
    }
    FHotBox = box(index);
    if (index >= 0) InvalidateItem(index);
}

void TCustomColorSelector::BoxRemoved(const TColorBoxItem& item) {
    // Its cell is painted anew without it.
    if (&item == FSelectedBox) FSelectedBox = nullptr;
    if (&item == FHotBox) FHotBox = nullptr;
    update();
}

void TCustomColorSelector::SetColumns(int n) {
    if (n == FColumns) return;
    FColumns = n;
    // The layout is worked out at once, which also gives the panel a new size; the three setters
    // below do the same.
    ArrangeItems();
}

void TCustomColorSelector::SetColumnGap(int n) {
    if (n == FColumnGap) return;
    FColumnGap = n;
    ArrangeItems();
}

void TCustomColorSelector::SetColorBoxWidth(int n) {
    if (n == FColorBoxWidth) return;
    FColorBoxWidth = n;
    ArrangeItems();
}

void TCustomColorSelector::SetColorBoxHeight(int n) {
    if (n == FColorBoxHeight) return;
    FColorBoxHeight = n;
    ArrangeItems();
}

void TCustomColorSelector::SetItemColorStyle(TSelectionColorStyle s) {
    if (s == FItemColorStyle) return;
    FItemColorStyle = s;
    // scCustom keeps the colours the program has set; the other styles put the standard set back.
    if (s != scCustom) {
        FColorBoxAppearance.Reset();
        update();
    }
}

// Only a box found here raises OnItemSelect. For a colour the palette does not hold, the mark is
// removed silently and FSelectedColor keeps the value.
void TCustomColorSelector::SetSelectedColor(TColor c) {
    if (c == FSelectedColor) return;
    FSelectedColor = c;
    // The first box of the colour that can be selected: a disabled one refuses it, which would
    // leave the box marked before under a colour not its own.
    if (c != clNone)
        for (int i = 0; i < FItems.Count(); ++i)
            if (FItems.Items(i).Color() == c && Selectable(i)) {
                SetItemIndex(i);
                return;
            }
    SetItemIndex(-1);
}

// From no selection the walk starts at box 0. It stops at the last box without wrapping, and a
// disabled neighbour leaves the selection where it is, since SetItemIndex refuses it.
void TCustomColorSelector::SelectNext() {
    if (FItems.Count() == 0) return;
    const int target = ItemIndex() < 0 ? 0 : ItemIndex() + 1;
    if (target < FItems.Count()) SetItemIndex(target);
}

void TCustomColorSelector::SelectPrevious() {
    if (FItems.Count() == 0) return;
    // With nothing selected this goes to box 0 as well, not to the last one.
    const int target = ItemIndex() < 0 ? 0 : ItemIndex() - 1;
    if (target >= 0) SetItemIndex(target);
}

// Moves the hover mark by the rules of SelectNext, but through SetItemHot, so no choice is
// reported.
void TCustomColorSelector::HotNext() {
    if (FItems.Count() == 0) return;
    const int target = ItemHot() < 0 ? 0 : ItemHot() + 1;
    if (target < FItems.Count()) SetItemHot(target);
}

void TCustomColorSelector::HotPrevious() {
    if (FItems.Count() == 0) return;
    const int target = ItemHot() < 0 ? 0 : ItemHot() - 1;
    if (target >= 0) SetItemHot(target);
}

void TCustomColorSelector::HandleKeyDown(uint16_t Key, bool EditorEnabled, bool DroppedDown) {
    // Page Up, Page Down, End, Home and the arrows have the consecutive codes 33 to 40, so one
    // range test lets exactly these through.
    if (!isEnabled() || Key < VK_PRIOR || Key > VK_DOWN) return;
    const int count = FItems.Count();
    // With the pop-up open the boxes are a grid; closed, the arrows walk the boxes in order.
    auto byRow = [&](int step) {
        // With 10 columns Down goes from box 23 to 33 and Up to 13. A step that would leave the
        // grid is dropped instead of stopping at the edge.
        const int target = ItemIndex() < 0 ? 0 : ItemIndex() + step;
        if (target >= 0 && target < count) SetItemIndex(target);
    };
    switch (Key) {
        case VK_NEXT:
        case VK_END:
            // Page Down acts like End here, and Page Up like Home: the palette does not scroll.
            if (count > 0) SetItemIndex(count - 1);
            break;
        case VK_PRIOR:
        case VK_HOME:
            if (count > 0) SetItemIndex(0);
            break;
        case VK_LEFT:
            // With the pop-up closed and an editable text, Left and Right are left to the caret.
            if (DroppedDown || !EditorEnabled) SelectPrevious();
            break;
        case VK_RIGHT:
            if (DroppedDown || !EditorEnabled) SelectNext();
            break;
        case VK_UP:
            if (DroppedDown) byRow(-FColumns);
            else SelectPrevious();
            break;
        case VK_DOWN:
            if (DroppedDown) byRow(FColumns);
            else SelectNext();
            break;
        default: break;
    }
}

// Right and bottom edges do not belong to a box, so of two boxes that touch at y = 30 the lower
// one gets that row. Disabled boxes are found too; the mouse methods test Enabled themselves.
int TCustomColorSelector::ItemAt(int X, int Y) const {
    for (int i = 0; i < FItems.Count(); ++i) {
        const TRect r = FItems.Items(i).Rect();
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
    }
    return -1;
}

void TCustomColorSelector::GetItemArea(TRect& R) {
    // ArrangeItems uses the left and top as margins and repeats them on the right and at the
    // bottom.
    R = Rect(FOffSetX, FOffSetY, width() - FOffSetX, height() - FOffSetY);
}

void TCustomColorSelector::GetItemSize(QSize& Size) {
    Size = QSize(FColorBoxWidth, FColorBoxHeight);
}

// Places the boxes row by row, FColumns to a row, then sizes the panel to fit. It has to run after
// the list, the box size or the gaps change, because painting and hit tests use the stored
// rectangles.
void TCustomColorSelector::ArrangeItems() {
    if (FItems.Count() == 0) {
        // An empty palette gets a fixed size, so it does not shrink to nothing.
        resize(100, 50);
        return;
    }
    // The boxes move under a resting mouse, so the old hover mark may no longer fit; the next move
    // sets it anew.
    FHotBox = nullptr;
    QSize size;
    GetItemSize(size);
    const int w = size.width(), h = size.height();
    TRect area;
    GetItemArea(area);
    const int x0 = area.Left, y0 = area.Top;
    int x = x0, y = y0, column = 0, maxX = 0;
    bool gapRow = false;  // the row holds a stand-alone box: a gap separates it from the next
    const int last = FItems.Count() - 1;
    for (int i = 0; i <= last; ++i) {
        TColorBoxItem& item = FItems.Items(i);
        item.SetRect(Rect(x, y, x + w, y + h));
        ++column;
        // Leaves before x and y move on, so they still name the last box when the panel's size is
        // worked out below.
        if (i == last) break;
        if (item.ColorBoxPos() == ipStandAlone) gapRow = true;
        if (column < FColumns) {
            // FColumnGap is added between the columns of every row.
            x += w + FColumnGap;
        } else {
            // The same gap serves between rows, but only after a row with a stand-alone box. Rows
            // of shades follow without a gap, so that their frames join.
            if (gapRow) y += FColumnGap;
            gapRow = false;
            y += h;
            // x is still the left side of the row's last box here, before it goes back to the
            // margin.
            maxX = std::max(maxX, x);
            x = x0;
            column = 0;
        }
    }
    // The width is the left of the rightmost box, plus the box, the margin and one pixel for the
    // border line. For ten columns with w = 13, gap 4 and margin 5 that is 5 + 9 * 17 = 158, and
    // 158 + 13 + 5 + 1 = 177. Taking x into account covers a last or single row that is not full.
    resize(std::max(maxX, x) + w + x0 + 1, y + h + y0);
    update();
}

void TCustomColorSelector::InvalidateItem(int Index) {
    if (Index < 0 || Index >= FItems.Count()) return;
    // The border lines lie one pixel right of and below the box.
    const TRect r = FItems.Items(Index).Rect();
    update(QRect(r.Left, r.Top, r.Width() + 1, r.Height() + 1));
}

void TCustomColorSelector::DrawItem(int Index, TCanvas& Canvas) {
    if (Index < 0 || Index >= FItems.Count()) return;
    const TColorBoxItem& item = FItems.Items(Index);
    TRect r = item.Rect();
    // A box that lies wholly left of the panel has nothing to draw.
    if (r.Left < 0 && r.Right < 0) return;
    // A box without a colour gets no fill, only its frame.
    if (item.Color() != clNone) {
        Canvas.Pen().SetColor(item.Color());
        Canvas.Brush().SetColor(item.Color());
        Canvas.Rectangle(r);
    }
    const TColorBoxAppearance& a = FColorBoxAppearance;
    // Selected goes before hot: a box that is both gets the selected colours.
    const bool selected = Index == ItemIndex();
    if (selected || Index == ItemHot()) {
        const TColor outer = selected ? a.OuterBorderColorSelected() : a.OuterBorderColorHot();
        const TColor inner = selected ? a.InnerBorderColorSelected() : a.InnerBorderColorHot();
        Canvas.Brush().SetStyle(bsClear);
        // clNone as a frame colour leaves out that ring; the inner one keeps its place in either
        // case.
        if (outer != clNone) {
            Canvas.Pen().SetColor(outer);
            Canvas.Rectangle(r);
        }
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        if (inner != clNone) {
            Canvas.Pen().SetColor(inner);
            Canvas.Rectangle(r);
        }
        // The two rings replace the normal frame, so a marked box in a column of shades stands out
        // with four sides of its own.
        return;
    }
    // Shade rows touch, so a column of shades shares one frame: only its ends get a top or bottom.
    const TItemPos pos = item.ColorBoxPos();
    const bool top = pos == ipStandAlone || pos == ipTop;
    const bool bottom = pos == ipStandAlone || pos == ipBottom;
    // The + 1 carries the side lines through the corner pixel at the lower end. A top or middle
    // box stops at r.Bottom, where the box below begins its own lines.
    const int sideEnd = bottom ? r.Bottom + 1 : r.Bottom;
    Canvas.Pen().SetColor(a.BorderColor());
    Canvas.MoveTo(r.Left, r.Top);
    Canvas.LineTo(r.Left, sideEnd);
    Canvas.MoveTo(r.Right, r.Top);
    Canvas.LineTo(r.Right, sideEnd);
    if (top) {
        Canvas.MoveTo(r.Left, r.Top);
        Canvas.LineTo(r.Right + 1, r.Top);
    }
    if (bottom) {
        Canvas.MoveTo(r.Left, r.Bottom);
        Canvas.LineTo(r.Right + 1, r.Bottom);
    }
}

void TCustomColorSelector::Paint() {
    PaintBackground();
    // Index order lets a later box paint over the edge it shares with an earlier one.
    for (int i = 0; i < FItems.Count(); ++i) DrawItem(i, Canvas());
}

void TCustomColorSelector::MouseMove(TShiftState Shift, int X, int Y) {
    const int i = ItemAt(X, Y);
    if (i >= 0) {
        // Over a disabled box the mark is taken away instead of staying on the box before it.
        if (i != ItemHot()) SetItemHot(FItems.Items(i).Enabled() ? i : -1);
    } else if (ItemHot() >= 0) {
        SetItemHot(-1);
    }
    // The base comes last, since its handler may free the palette and the steps above use the
    // boxes.
    if (!plat::runOut(this, [&] { TExCustomColorSelectorPanel::MouseMove(Shift, X, Y); })) return;
}

void TCustomColorSelector::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { TExCustomColorSelectorPanel::MouseDown(Button, Shift, X, Y); })) return;
    // Looked up after the base call, because its handler may have changed the boxes.
    const int i = ItemAt(X, Y);
    if (i >= 0 && FItems.Items(i).Enabled()) SetItemIndex(i);
}

void TCustomColorSelector::MouseLeave() {
    // Without this the last box would stay marked after the mouse has gone.
    if (ItemHot() >= 0) SetItemHot(-1);
    if (!plat::runOut(this, [&] { TExCustomColorSelectorPanel::MouseLeave(); })) return;
}

}  // namespace dropdowns

// ---------------------------------------------------------------------------------------------
// Colour items

namespace dropdowns {

bool TColorItem::Changed() {
    auto* c = dynamic_cast<TColorItems*>(Collection());
    // An item in no collection has nobody to tell and counts as alive.
    return !c || c->Changed();
}

void TColorItem::SetCaption(const QString& Value) {
    // An equal caption raises no notice, so a handler that writes the same text back does not
    // start a loop.
    if (Value == FCaption) return;
    FCaption = Value;
    (void)Changed();  // the setter's last step
}

void TColorItem::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    (void)Changed();  // the setter's last step
}

void TColorItem::Assign(const TColorItem& Source) {
    if (&Source == this) return;
    // Each setter's change notice may free the picker or rebuild its colours, this item or the
    // source with them.
    const plat::TWatch both(this, &Source);
    SetCaption(Source.FCaption);
    if (!both.alive()) return;
    SetColor(Source.FColor);
    if (!both.alive()) return;
    // These two are written straight to the fields and raise no notice.
    FEnabled = Source.FEnabled;
    FHint = Source.FHint;
}

TColorItem& TColorItems::Insert(int Index) {
    // The base collection's Insert makes the item first, so the handler already finds it in the
    // list, still without caption and colour.
    TColorItem& item = TCollection<TColorItem>::Insert(Index);
    // untouched after: only the new item's place goes back; a caller whose change handler may take it watches it
    (void)Changed();
    return item;
}

// Appends an item and gives it back only if it outlived the notice. Null means that the handler
// freed the picker or removed the item, and the caller must stop.
TColorItem* TColorItems::addTold() {
    TColorItem& item = TCollection<TColorItem>::Insert(Count());
    // Made before the notice, because a watch set on an item already gone would tell nothing.
    const plat::TWatch watch(&item);
    if (!Changed() || !watch.alive()) return nullptr;
    return &item;
}

void TColorItems::Delete(int Index) {
    // The item goes without a notice first, so the handler counts the list as it is afterwards.
    TCollectionBase::Delete(Index);
    (void)Changed();  // the last step
}

void TColorItems::Clear() {
    TCollectionBase::Clear();
    (void)Changed();  // the last step
}

void TColorItems::Assign(const TColorItems& Source) {
    // A list copied onto itself would be emptied before it is read.
    if (&Source == this) return;
    // The base's Clear is quiet, so handlers are not told of the short empty state in between.
    TCollectionBase::Clear();
    // Count is asked again in each round, because a handler may shorten the source meanwhile.
    for (int i = 0; i < Source.Count(); ++i) {
        const TColorItem& from = Source.Items(i);
        TColorItem& item = TCollection<TColorItem>::Insert(Count());
        // The copy's change notices may free the owner or rebuild either list.
        const plat::TWatch both(&item, &from);
        item.Assign(from);
        if (!both.alive()) return;
    }
    (void)Changed();  // the last step
}

bool TColorItems::Changed() {
    // False means the picker did not outlive its handler.
    return plat::callOut(FMyOwner, OnChange, FMyOwner);
}

// ---------------------------------------------------------------------------------------------
// Colour texts

namespace {

QString HtmlText(TColor rgb) {
    // RGB(255, 128, 0) gives "#FF8000".
    return QString::asprintf("#%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The web names by value; of two names for one value the first in alphabetical order.
const QHash<TColor, QString>& WebNames() {
    // Built at the first call and kept, so later lookups cost one hash access.
    static const QHash<TColor, QString> names = [] {
        QHash<TColor, QString> h;
        QStringList all = QColor::colorNames();
        all.sort();
        for (const QString& n : all) {
            const QColor q = QColor::fromString(n);
            if (q.alpha() != 255) continue;  // "transparent" is no colour of its own
            const TColor c = RGB(q.red(), q.green(), q.blue());
            // The sorted list offers "aqua" before "cyan"; both stand for (0, 255, 255), and the
            // first one stays.
            if (!h.contains(c)) h.insert(c, n);
        }
        return h;
    }();
    return names;
}

}  // namespace

QString ColorValueText(TColor Value, TColorValueText Form) {
    switch (Form) {
        case cvtNone:
            return QString();
        // RGB(255, 128, 0) gives "0080FF" here but "#FF8000" as cvtHTML. Value is not passed
        // through ColorToRGB, so a system colour shows its stored code.
        case cvtHex:
            // The stored order: blue, green, red.
            return QString::number(quint32(Value), 16).toUpper().rightJustified(6, QChar('0'));
        case cvtWebName: {
            const TColor rgb = ColorToRGB(Value);
            const auto it = WebNames().constFind(rgb);
            // A colour without a web name falls back to the HTML form, so the text is not empty.
            return it != WebNames().constEnd() ? *it : HtmlText(rgb);
        }
        case cvtRGB: {
            const TColor rgb = ColorToRGB(Value);
            return QString::asprintf("Red:%d,Green:%d,Blue:%d", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
        }
        case cvtHTML:
            return HtmlText(ColorToRGB(Value));
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The picker

TExColorPickerDropDown::TExColorPickerDropDown(QWidget* parent) : TExCustomDropDown(parent) {
    // The face is painted ahead into a picture: the canvas is pointed at that device, Paint runs,
    // and the canvas gets its former device back. If a draw handler freed the picker, the canvas
    // is gone as well and must not be touched.
    FAheadPicture = new plat::TAheadPicture(this, [this](QPaintDevice& device, const QRegion&) {
        plat::TCanvas& canvas = Canvas();
        QPaintDevice* const measure = canvas.Device();
        canvas.SetDevice(&device);
        if (!plat::runOut(this, [&] { Paint(); })) return;
        canvas.SetDevice(measure);
    });
    FColors = new TColorItems(this);
    // The picker does nothing of its own when colours change. The list panel takes them over at
    // the next opening, or in FillListIfStale.
    FColors->OnChange = [](QObject*) {};
    FItemAppearance = new TItemAppearance(this);
    // The face shows a colour and takes no typed text. It still needs the focus for the arrow
    // keys, so it accepts it by Tab and by click.
    SetEditorEnabled(false);
    DropDownEnabled = true;
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TExColorPickerDropDown::Created() {
    // Set here and not in the constructor along with the header and footer, which the colour
    // panels do not use.
    SetDropDownHeight(200);
    DropDownHeader().SetVisible(false);
    DropDownFooter().SetVisible(false);
}

TExColorPickerDropDown::~TExColorPickerDropDown() {
    // The panels live on the pop-up form, which may outlive these callbacks' targets for a moment.
    if (FItemSelector) {
        FItemSelector->OnItemSelect = nullptr;
        FItemSelector->OnDrawItem = nullptr;
    }
    if (FColorSelector) FColorSelector->OnItemSelect = nullptr;
    if (FColorCubePanel) FColorCubePanel->OnSelect = nullptr;
    if (FSpectrumPanel) FSpectrumPanel->OnSelect = nullptr;
    // Deleted after the handlers are cut, since those handlers read the colours.
    delete FColors;
    delete FItemAppearance;
}

// Appends sixteen basic colours to what the list holds; it does not clear first, so a second call
// adds them again.
void TExColorPickerDropDown::AddDefaultColors() {
    static const struct {
        const char* caption;
        TColor color;
    } defaults[] = {
        {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},    {"Green", RGB(0, 128, 0)},
        {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},      {"Purple", RGB(128, 0, 128)},
        {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)},  {"Silver", RGB(192, 192, 192)},
        {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},      {"Yellow", RGB(255, 255, 0)},
        {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
        {"White", RGB(255, 255, 255)},
    };
    for (const auto& d : defaults) {
        // Each change notice may free the picker or take the new colour.
        TColorItem* item = FColors->addTold();
        if (!item) return;
        // The watch covers the picker and the new item together: losing either one ends the fill
        // with the colours added so far.
        const plat::TWatch watch(this, item);
        item->SetCaption(QString::fromLatin1(d.caption));
        if (!watch.alive()) return;
        item->SetColor(d.color);
        if (!watch.alive()) return;
    }
}

// An index past the end is ignored. A negative one means "no named colour": FSelectedColor stays
// and OnSelect is raised all the same. The same index again raises it too.
void TExColorPickerDropDown::SetItemIndex(int Value) {
    if (Value >= FColors->Count()) return;
    FItemIndex = Value;
    // Set before the notice, so a handler that asks for the colour gets the new one.
    if (Value >= 0) FSelectedColor = FColors->Items(Value).Color();
    update();
    if (!plat::callOut(this, OnSelect, this)) return;
}

// Looks for the first named colour of this value and goes through SetItemIndex, so OnSelect is
// raised whether or not the list holds the colour.
void TExColorPickerDropDown::SetSelectedColor(TColor Value) {
    if (Value == FSelectedColor) return;
    FSelectedColor = Value;
    int found = -1;
    for (int i = 0; i < FColors->Count(); ++i)
        if (FColors->Items(i).Color() == Value) {
            found = i;
            break;
        }
    // The choice's handler may free the picker.
    if (!plat::runOut(this, [&] { SetItemIndex(found); })) return;
    // Reached only if the picker outlived its handler.
    update();
}

// Takes the hot entry of an open list or palette as the choice. When nothing is hot, or the hot
// entry is the current one, OnSelect is raised directly so that Enter still reports. The answer
// tells whether the picker still exists.
bool TExColorPickerDropDown::ChooseOnEnter() {
    const plat::TWatch alive(this);
    if (!isEnabled() || !DroppedDown()) return true;
    // A hot item other than the current one is a change: its own select raises OnSelect.
    if (FColorSelectionStyle == csList && FItemSelector && FItemSelector->ItemHot() >= 0 &&
        FItemSelector->ItemHot() != FItemSelector->ItemIndex()) {
        // Taken as a local first: the handlers run by SetItemIndex may free the picker, and its
        // member with it.
        TExCustomItemSelector* list = FItemSelector;
        return plat::runOut(alive, [&] { if (!list->SetItemIndex(list->ItemHot())) return; });
    }
    if (FColorSelectionStyle == csDiscrete && FColorSelector && FColorSelector->ItemHot() >= 0 &&
        FColorSelector->ItemHot() != FColorSelector->ItemIndex()) {
        // A local copy for the same reason as with the list above.
        TCustomColorSelector* palette = FColorSelector;
        return plat::runOut(alive, [&] { palette->SetItemIndex(palette->ItemHot()); });
    }
    return plat::callOut(alive, OnSelect, this);
}

// The list style shows the caption of the named colour; the other styles, and a list colour
// without a name, show the value in the form set by FColorValueText.
QString TExColorPickerDropDown::SelectedColorText() const {
    // An index the program's removal of colours left behind names no colour any more.
    if (FColorSelectionStyle != csList || FItemIndex < 0 || FItemIndex >= FColors->Count())
        return dropdowns::ColorValueText(FSelectedColor, FColorValueText);
    return FColors->Items(FItemIndex).Caption();
}

void TExColorPickerDropDown::SetShowText(bool Value) {
    if (Value == FShowText) return;
    FShowText = Value;
    update();
}

void TExColorPickerDropDown::SetColorValueText(TColorValueText Value) {
    FColorValueText = Value;
    update();
}

void TExColorPickerDropDown::SetComponentStyle(TSkinStyle AStyle) {
    // The base look reaches the button appearance's handler, which may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::SetComponentStyle(AStyle); })) return;
    SetItemAppearanceStyle(FItemAppearance, AStyle);
}

void TExColorPickerDropDown::SetSelectionColorStyle(TSelectionColorStyle Value) {
    TExCustomDropDown::SetSelectionColorStyle(Value);
    // Applies to a list that exists already; until one is made there is nothing to restyle.
    if (FItemSelector) FItemSelector->ItemAppearance().ApplyColorStyle(Value);
}

// ---- Panels ----

bool TExColorPickerDropDown::PreparePanel(TColorSelectionStyle Style) {
    // Makes the panel of the style if it is not there yet, gives it the current background and
    // hands it to the drop-down. Without a form there is nothing to put it on: that counts as
    // success, and CreateDropDownForm calls again. False means that a handler freed something.
    TDropDownForm* form = DropDownForm();
    if (!form) return true;
    switch (Style) {
        case csList: {
            if (!FItemSelector) {
                // The form is the parent and takes the panel with it when it goes;
                // DropDownFormDestroy then clears the pointers.
                FItemSelector = new TExCustomItemSelector(form);
                // The new list's layout reaches its cell size handler, which may free the list or
                // the edit.
                const plat::TWatch made{this, FItemSelector};
                if (!FItemSelector->SetSelectorType(stColor) || !made.alive()) return false;
                FItemSelector->setGeometry(0, 0, FItemSelector->width(), 150);
                // A new width changes the cells, so each resize lays the list out again.
                FItemSelector->OnResize = [this](QObject*) {
                    if (!FItemSelector->UpdateSelectorPanel()) return;
                };
            }
            FItemSelector->SetColor(DropDownColor());
            const plat::TWatch watch{this, FItemSelector};
            if (!FItemSelector->UpdateSelectorPanel() || !watch.alive()) return false;
            // Handed over last, once the layout is known to have left the list alive.
            SetControl(FItemSelector);
            break;
        }
        case csDiscrete:
            if (!FColorSelector) {
                FColorSelector = new TCustomColorSelector(form);
                // The palette's change notices may free it or the edit.
                const plat::TWatch made{this, FColorSelector};
                if (!FColorSelector->FillDefaultPalette() || !made.alive()) return false;
            }
            FColorSelector->move(0, 0);
            FColorSelector->SetColor(DropDownColor());
            // The layout also sets the palette's size, which the pop-up is measured by, so it
            // comes before the hand-over.
            FColorSelector->ArrangeItems();
            SetControl(FColorSelector);
            break;
        case csColorCube:
            if (!FColorCubePanel) FColorCubePanel = new TExColorCubePanel(form);
            FColorCubePanel->move(0, 0);
            FColorCubePanel->SetColor(DropDownColor());
            SetControl(FColorCubePanel);
            break;
        case csSpectrum:
            if (!FSpectrumPanel) FSpectrumPanel = new TExColorSpectrumPanel(form);
            FSpectrumPanel->move(0, 0);
            FSpectrumPanel->SetColor(DropDownColor());
            SetControl(FSpectrumPanel);
            break;
    }
    return true;
}

// Null until PreparePanel has made the panel of the current style, so callers have to test it.
QWidget* TExColorPickerDropDown::StylePanel() const {
    switch (FColorSelectionStyle) {
        case csList:
            return FItemSelector;
        case csDiscrete:
            return FColorSelector;
        case csColorCube:
            return FColorCubePanel;
        case csSpectrum:
            return FSpectrumPanel;
    }
    return nullptr;
}

bool TExColorPickerDropDown::WirePanel(TColorSelectionStyle Style) {
    // The style is used as the index, so this order has to follow the values of
    // TColorSelectionStyle; a new style needs its place here as well.
    QWidget* panels[] = {FItemSelector, FColorSelector, FColorCubePanel, FSpectrumPanel};
    QWidget* own = panels[Style];
    if (!own) return true;
    for (QWidget* p : panels)
        if (p && p != own) p->hide();
    switch (Style) {
        case csList:
            if (!UpdateItemSelector()) return false;
            // Looked up when the panel is wired: a handler set later takes effect at the next
            // wiring. Without one the list draws its cells itself.
            if (OnDrawColor)
                FItemSelector->OnDrawItem = [this](QObject*, TCanvas& Canvas, TRect& R, int Index) {
                    (void)plat::callOut(this, OnDrawColor, this, Canvas, R, Index);
                };
            else
                FItemSelector->OnDrawItem = nullptr;
            // Kept for DoHideDropDown, which goes back to it when the pop-up is cancelled.
            FOldItemIndex = FItemIndex;
            break;
        case csDiscrete: {
            TCustomColorSelector* palette = FColorSelector;
            // Taken off while the current colour is marked. Otherwise marking it would run
            // DiscreteSelect, report a choice and close the pop-up.
            palette->OnItemSelect = nullptr;
            // Quiet without its select handler; watched all the same, as every choice is.
            const plat::TWatch watch{this, palette};
            if (!plat::runOut(watch, [&] { palette->SetSelectedColor(FSelectedColor); })) return false;
            FColorSelector->ArrangeItems();
            FColorSelector->OnItemSelect = [this](QObject*) { DiscreteSelect(); };
            FColorSelector->SetItemColorStyle(SelectionColorStyle());
            FColorSelector->show();
            break;
        }
        case csColorCube:
            // The colour is set first; PrepareShow then clears the old hover mark and asks for the
            // repaint that shows it.
            FColorCubePanel->SetSelectedColor(FSelectedColor);
            FColorCubePanel->InitializeCells();
            FColorCubePanel->PrepareShow();
            FColorCubePanel->OnSelect = [this](QObject*) { PanelSelect(FColorCubePanel->SelectedColor()); };
            FColorCubePanel->show();
            break;
        case csSpectrum:
            FSpectrumPanel->SetSelectedColor(FSelectedColor);
            FSpectrumPanel->PrepareShow();
            // Reads the panel when the click comes, so it gets the colour chosen then and not the
            // one at wiring.
            FSpectrumPanel->OnSelect = [this](QObject*) { PanelSelect(FSpectrumPanel->SelectedColor()); };
            FSpectrumPanel->show();
            break;
    }
    // The colour before any choice in this opening; a cancel puts it back.
    FOldSelectedColor = FSelectedColor;
    return true;
}

void TExColorPickerDropDown::CreateDropDownForm() {
    TExCustomDropDown::CreateDropDownForm();
    (void)PreparePanel(FColorSelectionStyle);  // the last step
}

void TExColorPickerDropDown::BeforeDropDown() {
    // The before-drop-down handler may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::BeforeDropDown(); })) return;
    // Run at each opening, because colours, sizes and the background may have changed since the
    // last one.
    if (!PreparePanel(FColorSelectionStyle)) return;
    (void)WirePanel(FColorSelectionStyle);  // the last step
}

void TExColorPickerDropDown::SetColorSelectionStyle(TColorSelectionStyle Value) {
    if (Value == FColorSelectionStyle) return;
    FColorSelectionStyle = Value;
    // The panel is made before it is wired, and both steps may report the picker gone.
    if (!PreparePanel(Value) || !WirePanel(Value)) return;
    if (QWidget* p = StylePanel()) p->show();
    if (DroppedDown()) {
        // An open pop-up still has the size of the former panel; it is measured first and then
        // placed.
        UpdateDropDownSize();
        PlaceDropDownControl();
    }
    if (DropDownForm()) DropDownForm()->update();
}

// Fills the list panel from the picker's colours and settings, then marks the current one. A false
// tells that the picker or the list is gone, and the caller must not go on.
bool TExColorPickerDropDown::UpdateItemSelector() {
    if (!FItemSelector) return true;
    TExCustomItemSelector& list = *FItemSelector;
    // Each layout runs the list's cell size handler, which may free the list or the edit.
    const plat::TWatch watch{this, &list};
    // Off for the whole fill: marking FItemIndex below is no choice of the user and must not close
    // the pop-up. It is set again at the very end, once nothing here moves the index any more.
    list.OnItemSelect = nullptr;
    if (!list.SetColumns(FColumns) || !list.SetImages(Images()) || !watch.alive()) return false;
    list.SetItemLayout(FLayout);
    list.SetColor(DropDownColor());
    // One batch and one layout, however many colours.
    TSelectorItems& items = list.Items();
    items.BeginUpdate();
    // In the batch the list's notices wait for its end; the watches stand for handlers reached all
    // the same: a freed picker or list ends the fill, an item taken from either list ends it with
    // what it has.
    if (!plat::runOut(watch, [&] { items.Clear(); })) return false;
    for (int i = 0; i < FColors->Count(); ++i) {
        const TColorItem& c = FColors->Items(i);
        TSelectorItem* s = items.AddTold();
        if (!watch.alive()) return false;
        // The new entry was taken away again by a handler. The fill stops, but the code below
        // still has to end the batch.
        if (!s) break;
        const plat::TWatch item(s, &c);
        s->SetCaption(c.Caption());
        if (!watch.alive()) return false;
        if (!item.alive()) break;
        s->SetColor(c.Color());
        if (!watch.alive()) return false;
        if (!item.alive()) break;
        s->SetHint(c.Hint());
    }
    // Also reached after a break above; without it the list would stay in its batch and show no
    // layout.
    if (!plat::runOut(watch, [&] { items.EndUpdate(); })) return false;
    if (!list.SetColorBoxHeight(FColorBoxHeight) || !list.SetColorBoxWidth(FColorBoxWidth) || !watch.alive()) return false;
    list.SetItemAppearance(*FItemAppearance);
    if (!list.UpdateSelectorPanel() || !watch.alive()) return false;
    // Comes after the entries and the cell sizes, since the index needs its entry and scrolling
    // needs the layout.
    if (!list.SetItemIndex(FItemIndex) || !watch.alive()) return false;
    list.ScrollItemInView(FItemIndex);
    list.OnItemSelect = [this](QObject*) { ListSelect(); };
    return true;
}

// Lets keys and wheel work on a list that no opening has filled yet. A different number of entries
// leads to a complete refill, which marks the current colour as well.
bool TExColorPickerDropDown::FillListIfStale() {
    if (!FItemSelector) return true;
    if (FItemSelector->Items().Count() != FColors->Count()) return UpdateItemSelector();
    // The program may have written another colour since the list was filled: a closed picker's
    // step goes on from the colour the face shows. Quietly: this is no choice.
    if (DroppedDown() || FItemSelector->ItemIndex() == FItemIndex) return true;
    TExCustomItemSelector& list = *FItemSelector;
    // The handler is taken off and put back, so adjusting the index does not run ListSelect and
    // raise OnSelect.
    const plat::TNotifyEvent select = std::exchange(list.OnItemSelect, nullptr);
    // The list's own change handlers still run: they may free it or the picker.
    const plat::TWatch watch{this, &list};
    if (!list.SetItemIndex(FItemIndex) || !watch.alive()) return false;
    list.OnItemSelect = select;
    return true;
}

void TExColorPickerDropDown::PlaceDropDownControl() {
    TExCustomDropDown::PlaceDropDownControl();
    // The palette, honeycomb and spectrum have a size given by their contents, so only the list
    // may be resized by the user.
    if (FColorSelectionStyle != csList && DropDownForm()) DropDownForm()->Sizeable = false;
}

void TExColorPickerDropDown::UpdateDropDownSize() {
    TDropDownForm* form = DropDownForm();
    if (!form) return;
    if (FColorSelectionStyle == csList) {
        // The list's full height as GetPanelSize reports it, before the base sizing below can
        // change the list.
        int panelHeight = 0;
        if (FItemSelector) {
            int w = 0, h = 0;
            FItemSelector->GetPanelSize(w, h);
            panelHeight = h;
            // A width or height below 1 stands for "fit the contents"; a set value leaves the
            // list's size to the base.
            if (DropDownWidth() < 1) FItemSelector->resize(w, FItemSelector->height());
            if (DropDownHeight() < 1) FItemSelector->resize(FItemSelector->width(), h);
        }
        TExCustomDropDown::UpdateDropDownSize();
        if (FItemSelector) GrowForTheList(*this, *FItemSelector, panelHeight);
        return;
    }
    QWidget* panel = StylePanel();
    // isHidden() and not isVisible(): before the form opens no child is visible, but a panel that
    // has been shown must count.
    const bool shown = panel && !panel->isHidden();
    // A honeycomb of 182 by 160 with a border of 1 and no header or footer gives a pop-up of 184
    // by 162. Without a panel the pop-up is as wide as the picker.
    const int w = shown ? panel->width() + 2 * DropDownBorderWidth : width();
    int h = 2 * DropDownBorderWidth;
    if (DropDownHeader().Visible()) h += DropDownHeader().Height();
    if (DropDownFooter().Visible()) h += DropDownFooter().Height();
    if (shown) h += panel->height();
    form->resize(w, h);
}

void TExColorPickerDropDown::DoShowDropDown() {
    // The opening's handlers may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoShowDropDown(); })) return;
    // A handler may have closed the pop-up again, and then there is no panel to prepare.
    if (!DroppedDown()) return;
    QWidget* panel = StylePanel();
    if (!panel) return;
    if (panel == FItemSelector) {
        // The cells take the pop-up's width, which is known only now that it is shown.
        // The layout runs the list's cell size handler, which may free the list or the edit.
        const plat::TWatch watch{this, FItemSelector};
        if (!FItemSelector->UpdateSelectorPanel() || !watch.alive()) return;
        // Scrolled after the layout, because the new width can change which row the entry stands
        // in.
        FItemSelector->ScrollItemInView(FItemSelector->ItemIndex());
    }
    // The panel takes the keys, which come on to the picker.
    panel->setFocus();
}

void TExColorPickerDropDown::DoHideDropDown(bool Cancelled) {
    // The drop-up handlers may free the picker.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoHideDropDown(Cancelled); }) || !Cancelled) return;
    // The colour comes back through the choice road and raises OnSelect, which is no choice: the
    // flag tells a host so. The handlers may free the picker; the flag then goes with it. A handler
    // that raises leaves the put-back all the same: later choices are choices again.
    const bool was = std::exchange(FPuttingBack, true);
    const auto restore = plat::onExitAlive(this, [this, was] { FPuttingBack = was; });
    // Only the list and the palette can change the colour while the pop-up stays open. The
    // honeycomb and the spectrum close it with the choice, so they have nothing to put back.
    if (FColorSelectionStyle == csList && FItemSelector) {
        // A colour no named colour holds (index -1) comes back too, not the last one passed over.
        FSelectedColor = FOldSelectedColor;
        // With an index of 0 or more SetItemIndex takes the colour from the list; with -1 it keeps
        // the one just restored.
        if (!plat::runOut(this, [&] { SetItemIndex(FOldItemIndex); })) return;
    } else if (FColorSelectionStyle == csDiscrete && FColorSelector) {
        if (!Internal([&] { FColorSelector->SetSelectedColor(FOldSelectedColor); })) return;
        // The palette gives the colour back only when it holds it; a colour of its own stays
        // changed otherwise.
        (void)plat::runOut(this, [&] { SetSelectedColor(FOldSelectedColor); });
    }
}

// The panels were children of the form and go with it. Null pointers make PreparePanel build new
// ones for the next form.
void TExColorPickerDropDown::DropDownFormDestroy() {
    FItemSelector = nullptr;
    FColorCubePanel = nullptr;
    FSpectrumPanel = nullptr;
    FColorSelector = nullptr;
}

// ---- Choices ----

// The choice's handlers may free the picker: each step stops where it went.
void TExColorPickerDropDown::ListSelect() {
    if (!plat::runOut(this, [&] { SetItemIndex(FItemSelector->ItemIndex()); })) return;
    // While FInternalCall is set the colour is taken over but the pop-up is not closed.
    if (!FInternalCall) (void)plat::runOut(this, [&] { DoHideDropDown(false); });
}

void TExColorPickerDropDown::DiscreteSelect() {
    if (!plat::runOut(this, [&] { SetSelectedColor(FColorSelector->SelectedColor()); })) return;
    // The palette's boxes are no named colours, so the index is dropped. This also raises OnSelect
    // when the same colour is clicked again, where SetSelectedColor returns early.
    if (!plat::runOut(this, [&] { SetItemIndex(-1); })) return;
    if (!FInternalCall) (void)plat::runOut(this, [&] { DoHideDropDown(false); });
}

// Serves the honeycomb and the spectrum. Unlike the two methods above it closes the pop-up without
// looking at FInternalCall, since these panels are worked by mouse clicks.
void TExColorPickerDropDown::PanelSelect(TColor Color) {
    if (!plat::runOut(this, [&] { SetSelectedColor(Color); })) return;
    if (!plat::runOut(this, [&] { SetItemIndex(-1); })) return;
    (void)plat::runOut(this, [&] { DoHideDropDown(false); });
}

// ---- Keys and wheel ----

void TExColorPickerDropDown::keyPressEvent(QKeyEvent* event) {
    // KeyDown gets only a key code, so the text of the key is put aside here for the search by
    // typing.
    lastKeyText_ = plat::KeyPressText(*event);
    TExCustomDropDown::keyPressEvent(event);
}

bool TExColorPickerDropDown::eventFilter(QObject* watched, QEvent* event) {
    // With the pop-up open the focus is in the panel and keyPressEvent is not the first to see the
    // key, so its text is taken here.
    if (watched == StylePanel() && event->type() == QEvent::KeyPress)
        lastKeyText_ = plat::KeyPressText(*static_cast<QKeyEvent*>(event));
    return TExCustomDropDown::eventFilter(watched, event);
}

// Moves the list's index and keeps the entry in view. A target outside the list is no error but
// the edge: nothing moves and the answer is true, because the picker is still there.
bool TExColorPickerDropDown::MoveList(int Target) {
    if (!FItemSelector || Target < 0 || Target >= FItemSelector->Items().Count()) return true;
    return Internal([&] {
        TExCustomItemSelector* list = FItemSelector;
        // The inner return only leaves the small function; whether the picker is still there is
        // what runOut answers.
        if (!plat::runOut(this, [&] { if (!list->SetItemIndex(Target)) return; })) return;
        list->ScrollItemInView(Target);
    });
}

void TExColorPickerDropDown::KeyDown(uint16_t& Key, plat::TShiftState Shift) {
    // Taken and emptied at once, so a text is used for one key only and cannot be searched for
    // again by the next.
    const QString keyText = std::exchange(lastKeyText_, QString());
    const bool open = DroppedDown();
    bool chosen = false;
    // The hot entry is chosen before the base sees Enter and may close the pop-up; after that
    // there would be no hot entry to read.
    if (isEnabled() && open && Key == VK_RETURN) {
        // The choice raises OnSelect and closes the pop-up: its handlers may free the picker.
        if (FColorSelectionStyle == csList && FItemSelector && FItemSelector->ItemHot() >= 0) {
            TExCustomItemSelector* list = FItemSelector;
            if (!plat::runOut(this, [&] { if (!list->SetItemIndex(list->ItemHot())) return; })) return;
            chosen = true;
        } else if (FColorSelectionStyle == csDiscrete && FColorSelector && FColorSelector->ItemHot() >= 0) {
            TCustomColorSelector* palette = FColorSelector;
            if (!plat::runOut(this, [&] { palette->SetItemIndex(palette->ItemHot()); })) return;
            chosen = true;
        }
    }
    // A copy, because the base gets Key by reference and may set it to 0.
    const uint16_t key = Key;
    if (!plat::runOut(this, [&] { TExCustomDropDown::KeyDown(Key, Shift); })) return;
    // Combinations with Alt are left to the base class.
    if (!isEnabled() || Shift.contains(plat::ssAlt)) return;
    // Asked again, since the base may have opened or closed the pop-up with this key.
    const bool stillOpen = DroppedDown();
    if (FColorSelectionStyle == csList && FItemSelector) {
        TExCustomItemSelector& list = *FItemSelector;
        switch (key) {
            case VK_RETURN:
                // Enter without a hot entry confirms the present colour. When chosen is set, the
                // selection has raised OnSelect already and a second call would report it twice.
                if (!chosen && OnSelect && !plat::callOut(this, OnSelect, this)) return;
                break;
            case VK_PRIOR:
            case VK_NEXT: {
                if (!FillListIfStale()) return;
                const int n = list.GetVisibleItemCount();
                if (n <= 0) break;
                // A page is the number of entries in view, held within the list: with 8 in view,
                // Page Up from entry 5 goes to 0 and Page Down from 5 to 13 or the last one. An
                // empty list gives a target of -1, which MoveList ignores.
                if (!MoveList(key == VK_PRIOR ? std::max(0, list.ItemIndex() - n)
                                              : std::min(list.ItemIndex() + n, FColors->Count() - 1)))
                    return;
                break;
            }
            case VK_HOME:
            case VK_END:
                // Open, the list's index moves; closed, the picker's own index is set directly,
                // which works without a filled list.
                if (stillOpen) {
                    if (!Internal([&] {
                             if (!(key == VK_HOME ? list.SelectFirst() : list.SelectLast())) return;
                         })) return;
                } else if (FColors->Count() > 0) {
                    const int target = key == VK_HOME ? 0 : FColors->Count() - 1;
                    if (!plat::runOut(this, [&] { SetItemIndex(target); })) return;
                }
                break;
            case VK_LEFT:
            case VK_RIGHT:
                // Closed, or with an editable text, these two arrows are not used here.
                if (stillOpen && !EditorEnabled() &&
                    !Internal([&] {
                         if (!(key == VK_LEFT ? list.SelectPrevious() : list.SelectNext())) return;
                     }))
                    return;
                break;
            case VK_UP:
            case VK_DOWN:
                if (stillOpen) {
                    const int i = list.ItemIndex();
                    // Up and Down move by one row of FColumns entries; from no entry they go to
                    // the first. MoveList drops a step that would leave the list.
                    if (!MoveList(i < 0 ? 0 : key == VK_UP ? i - FColumns : i + FColumns)) return;
                } else {
                    // Closed: the picker's own colour moves, raising OnSelect.
                    int target = -1;
                    // From no named colour Up goes to the first one, and from the first it stays.
                    // Down from -1 gives 0 by the same sum as any other step.
                    if (key == VK_UP)
                        target = FItemIndex > 0 ? FItemIndex - 1 : FItemIndex < 0 && FColors->Count() > 0 ? 0 : -1;
                    else if (FItemIndex + 1 < FColors->Count())
                        target = FItemIndex + 1;
                    if (target >= 0 && !plat::runOut(this, [&] { SetItemIndex(target); })) return;
                }
                break;
            default:
                // Combinations with Ctrl are commands and not letters to search for.
                if (!Shift.contains(plat::ssCtrl)) {
                    // The key's own character; a key without one (a function key) searches nothing.
                    const int64_t t = Clock().nowMs();
                    const QString before = FCurSearch.Text(t);
                    const QString now = FCurSearch.Add(keyText, t);
                    // An unchanged search text means that the key added nothing, so the list is
                    // not searched again.
                    if (now.isEmpty() || now == before) break;
                    if (!FillListIfStale()) return;
                    if (!Internal([&] { list.LookupItem(now); })) return;
                }
                break;
        }
        // The key is used up, so nothing behind the picker acts on it as well. With the pop-up
        // closed it is passed on.
        if (stillOpen && (key == VK_PRIOR || key == VK_NEXT || (key >= VK_LEFT && key <= VK_DOWN))) Key = 0;
    } else if (FColorSelectionStyle == csDiscrete && FColorSelector) {
        // The key code saved above is used, because Key may have been changed by the base.
        if (!Internal([&] { FColorSelector->HandleKeyDown(key, EditorEnabled(), stillOpen); })) return;
        if (key == VK_RETURN && !chosen && OnSelect && !plat::callOut(this, OnSelect, this)) return;
    }
}

void TExColorPickerDropDown::HandleMouseWheelDown() {
    TExCustomDropDown::HandleMouseWheelDown();
    if (!isEnabled() || ReadOnly()) return;
    if (FColorSelectionStyle == csList && FItemSelector) {
        // Open, the wheel only moves the hover mark, and the colour changes when it is confirmed;
        // closed, it changes the colour itself.
        if (DroppedDown()) {
            if (!FItemSelector->HotNext()) return;
        } else {
            // A closed list may never have been filled or may stand on another colour; the step
            // has to start from the colour the face shows.
            if (!FillListIfStale()) return;
            (void)Internal([&] { if (!FItemSelector->SelectNext()) return; });  // the last step
        }
    } else if (FColorSelectionStyle == csDiscrete && FColorSelector) {
        if (DroppedDown())
            FColorSelector->HotNext();
        else
            (void)Internal([&] { FColorSelector->SelectNext(); });  // the last step
    }
}

void TExColorPickerDropDown::HandleMouseWheelUp() {
    TExCustomDropDown::HandleMouseWheelUp();
    // The same tests as for the other direction: a disabled or read-only picker ignores the wheel.
    if (!isEnabled() || ReadOnly()) return;
    if (FColorSelectionStyle == csList && FItemSelector) {
        if (DroppedDown()) {
            if (!FItemSelector->HotPrevious()) return;
        } else {
            // Brings the list up to date before stepping back, as the downward wheel does before
            // stepping on.
            if (!FillListIfStale()) return;
            (void)Internal([&] { if (!FItemSelector->SelectPrevious()) return; });  // the last step
        }
    } else if (FColorSelectionStyle == csDiscrete && FColorSelector) {
        if (DroppedDown())
            FColorSelector->HotPrevious();
        else
            (void)Internal([&] { FColorSelector->SelectPrevious(); });  // the last step
    }
}

// ---- Face ----

// In the window's repaint the face painted ahead is copied; a grab paints it here.
void TExColorPickerDropDown::paintEvent(QPaintEvent* event) {
    if (FAheadPicture && FAheadPicture->PaintEvent(event)) return;
    TExCustomDropDown::paintEvent(event);
}

void TExColorPickerDropDown::Paint() {
    TExCustomDropDown::Paint();
    // Without a painter there is nothing to draw on, so the colour is left out.
    if (Canvas().Painter()) PaintSelectedColor(Canvas());
}

// Draws the face: the colour box, and beside it the text if it is wanted. A draw handler replaces
// all of this and gets the same rectangle.
void TExColorPickerDropDown::PaintSelectedColor(TCanvas& Canvas) {
    // The area inside the border, without the drop-down button on the right.
    TRect R{1, 1, width() - DropDownButtonWidth() - 2, height() - 2};
    if (OnDrawSelectedColor) {
        if (!plat::callOut(this, OnDrawSelectedColor, this, Canvas, R)) return;
        return;
    }
    // With no colour chosen the face stays empty, text included.
    if (FSelectedColor == clNone) return;
    // The box starts 4 pixels in and is centred in the height: for a picker 22 high and a box of
    // 13, (22 - 13) / 2 = 4 puts its top at 1 + 4 = 5.
    const TRect box{R.Left + 4, R.Top + (height() - FColorBoxHeight) / 2, R.Left + 4 + FColorBoxWidth,
                    R.Top + (height() - FColorBoxHeight) / 2 + FColorBoxHeight};
    Canvas.Pen().SetColor(clBlack);
    Canvas.Pen().SetWidth(1);
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(FSelectedColor);
    Canvas.Rectangle(box);
    if (!FShowText) return;
    Canvas.Font().Assign(Font());
    const bool focused = hasFocus();
    // The focused picker shows its text in highlight colours; with an editable text the font keeps
    // its own colour.
    if (!EditorEnabled() && focused) Canvas.Font().SetColor(clHighlightText);
    // The text begins 4 pixels right of the box and may run up to the button; a longer one is cut
    // with an ellipsis.
    TRect text{box.Right + 4, R.Top, R.Right, R.Bottom};
    // The brush still holds the chosen colour from the box and would otherwise be the background
    // of the text.
    Canvas.Brush().SetColor(focused ? clHighlight : FromQColor(palette().color(QPalette::Base)));
    Canvas.DrawText(SelectedColorText(), text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

}  // namespace dropdowns
