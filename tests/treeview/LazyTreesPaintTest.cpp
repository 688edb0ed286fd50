// Painting of the tree: the Scan & Decode row layout, tree lines and their dots, buttons, check
// pictures, the row picture, partial windows, the string tree's texts, handlers that raise and the
// content margin's question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "RandomLineTrees.h"
#include "platform/FocusNotices.h"
#include "platform/Themes.h"
#include "treeview/LazyTrees.h"

using enum TLTPaintOption;
using enum TLTMiscOption;
using enum TLTInternalPaintOption;
using enum TLTLineType;
using enum TLazyNodeState;
using namespace plat;

namespace {

constexpr TColor kLine = 0x0000FF;       // red tree lines
constexpr TColor kBack = 0xFFFFFF;       // white background
constexpr TColor kText = 0x000000;       // black text

struct Caption {
    QString text;
};

// A tree set up as the Scan & Decode window sets up its two trees: no columns, check boxes on every
// node, 16 x 16 node images by level, captions made in OnInitNode.
struct ScanTree {
    TLazyStringTree tree;
    TImageList images{16, 16};
    int getTextCalls = 0;
    int widthMeasures = 0;

    explicit ScanTree(bool themed) {
        for (TColor c : {TColor(0x00FF00), TColor(0xFF0000), TColor(0x00FFFF)}) {
            TBitmap b(16, 16, pf32bit);
            b.Canvas().Brush().SetColor(c);
            b.Canvas().FillRect(TRect{0, 0, 16, 16});
            b.Canvas().Release();
            images.Add(b);
        }
        tree.SetNodeDataType<Caption>();
        TLTPaintOptions paint{toShowButtons, toShowRoot, toShowTreeLines, toUseBlendedImages};
        if (themed) paint += toThemeAware;
        tree.TreeOptions().SetPaintOptions(paint);
        tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() + toCheckSupport);
        tree.SetImages(&images);
        tree.SetCustomCheckImages(&images);
        tree.Colors().SetTreeLineColor(kLine);
        tree.SetColor(kBack);
        tree.Font().SetColor(kText);
        tree.OnInitNode = [](TLazyTreeCore* t, PLazyNode parent, PLazyNode node, TLazyNodeInitStates&) {
            node->CheckType = TCheckType::ctCheckBox;
            node->CheckState = TCheckState::csCheckedNormal;
            t->GetNodeData<Caption>(node)->text =
                parent ? QStringLiteral("Value %1").arg(node->Index) : QStringLiteral("Meter %1").arg(node->Index);
        };
        tree.OnGetText = [this](TCustomLazyStringTree* t, PLazyNode node, TColumnIndex, TVSTTextType type,
                                QString& text) {
            ++getTextCalls;
            text = t->GetNodeData<Caption>(node)->text;
            (void)type;
        };
        tree.OnGetImageIndexEx = [](TBaseLazyTree* t, PLazyNode node, TLTImageKind kind, TColumnIndex, bool&,
                                    int& index, const TImageList*&) {
            if (kind == TLTImageKind::ikNormal || kind == TLTImageKind::ikSelected)
                index = int(t->GetNodeLevel(node));
        };
        tree.OnMeasureTextWidth = [this](TCustomLazyStringTree*, TCanvas*, PLazyNode, TColumnIndex, const QString&,
                                         int&) { ++widthMeasures; };
        tree.resize(400, 300);
    }

    QImage Render(TRect window, TLTInternalPaintOptions options = {poBackground, poDrawFocusRect, poDrawSelection,
                                                                     poGridLines}) {
        QImage image(window.Width(), window.Height(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        TCanvas canvas(&image);
        tree.PaintTree(canvas, window, QPoint(0, 0), options);
        canvas.Release();
        return image;
    }
};

TColor At(const QImage& image, int x, int y) {
    return FromQRgb(image.pixel(x, y));
}

int Wc() {
    return QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
}
int Hc() {
    return QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight);
}

// The image drawn in the node picture's 16 x 16 square, by its corner pixel.
TColor ImageColorAt(const QImage& image, int x, int y) {
    return At(image, x + 8, y + 8);
}

// The rectangle covering every pixel of `colour` inside `area`.
QRect Bounds(const QImage& image, QRect area, TColor colour) {
    QRect r;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (At(image, x, y) == colour) r |= QRect(x, y, 1, 1);
    return r;
}

// The rectangle covering every pixel inside `area` that is not the background.
QRect InkBounds(const QImage& image, QRect area) {
    QRect r;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (At(image, x, y) != kBack) r |= QRect(x, y, 1, 1);
    return r;
}

}  // namespace

// The row of the Scan & Decode trees: button, lines, check box, node image and text, one level
// deeper everything 18 pixels further right.
TEST(LazyTreePaint, ScanAndDecodeRowLayout) {
    ScanTree s(false);
    PLazyNode meter = s.tree.AddChild(nullptr);
    PLazyNode value = s.tree.AddChild(meter);
    s.tree.AddChild(meter);
    s.tree.AddChild(nullptr);
    s.tree.show();
    s.tree.SetExpanded(meter, true);
    const QImage image = s.Render(TRect{0, 0, 300, 90});
    if (qEnvironmentVariableIsSet("LT_DUMP")) image.scaled(1200, 360).save("/tmp/lt_row.png");

    // Expand button, 9 x 9 at (5, 4): its frame in the tree line colour, the minus in the text colour.
    EXPECT_EQ(At(image, 5, 4), kLine);
    EXPECT_EQ(At(image, 13, 12), kLine);
    EXPECT_EQ(At(image, 4, 4), kBack);
    EXPECT_EQ(At(image, 7, 8), kText);   // the minus
    EXPECT_EQ(At(image, 9, 6), kBack);   // no plus bar when expanded
    // The first of several top-level nodes: ltBottomRight at level 0. Horizontal part at row y 8
    // from x 9 to 18, dotted on x + y even; it passes under the button.
    EXPECT_EQ(At(image, 14, 8), kLine);
    EXPECT_EQ(At(image, 15, 8), kBack);
    EXPECT_EQ(At(image, 18, 8), kLine);
    EXPECT_EQ(At(image, 19, 8), kBack);
    // Vertical part at x 9 from the centre line down.
    EXPECT_EQ(At(image, 9, 15), kLine);
    EXPECT_EQ(At(image, 9, 16), kBack);
    EXPECT_EQ(At(image, 9, 17), kLine);
    // Node image (level 0: green) at (23 + Wc, 1).
    const int wc = Wc(), hc = Hc();
    EXPECT_EQ(Bounds(image, QRect(0, 0, 120, 18), TColor(0x00FF00)), QRect(23 + wc, 1, 16, 16));
    // Check box between x 21 and 21 + Wc, from 9 - Hc / 2: nothing of it left of 21 or above that.
    QImage check = image.copy(21, 9 - hc / 2, wc, hc);
    QImage expected(wc, hc, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.drawImage(0, 0, CheckListOfKind(TCheckImageKind::ckSystemDefault)->Image(13));
    }
    EXPECT_EQ(check.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    // Text from x 46 + Wc: the first dark pixel of the caption is at or right of it, within a few pixels.
    const QRect text = InkBounds(image, QRect(24 + wc + 16, 0, 200, 18));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GE(text.left(), 46 + wc);
    EXPECT_LE(text.left(), 46 + wc + 2);

    // Level 1, the second row (y 18..35): the image one level further right (blue), the button
    // absent (no children), the parent's line down at x 9 and its own joint at x 27.
    EXPECT_EQ(Bounds(image, QRect(0, 18, 140, 18), TColor(0xFF0000)), QRect(23 + wc + 18, 19, 16, 16));
    EXPECT_EQ(At(image, 9, 19), kLine);       // ltTopDown at level 0 (more top-level nodes follow)
    EXPECT_EQ(At(image, 27, 19), kLine);      // ltTopDownRight at level 1
    EXPECT_EQ(At(image, 36, 26), kLine);      // its horizontal part at y 26 to x 36
    const QRect text1 = InkBounds(image, QRect(24 + wc + 34, 18, 200, 18));
    EXPECT_GE(text1.left(), 46 + wc + 18);
    (void)value;
}

// With themes the button is the style's tree glyph; everything else stays in place.
TEST(LazyTreePaint, ThemedRowKeepsThePositions) {
    ScanTree s(true);
    PLazyNode meter = s.tree.AddChild(nullptr);
    s.tree.AddChild(meter);
    s.tree.show();
    ASSERT_TRUE(s.tree.TreeStates().Contains(TLazyTreeState::tsUseThemes));
    const QImage image = s.Render(TRect{0, 0, 300, 36});
    const QSize glyph = s.tree.ButtonBitmap(false).size();
    const int gx = int(std::nearbyint((18 - glyph.width()) / 2.0)) + 1;
    const int gy = 9 - glyph.height() / 2 - (glyph.height() & 1);
    // The glyph is the button picture over the background, drawn at (gx, gy) (lines left out here).
    s.tree.TreeOptions().SetPaintOptions(s.tree.TreeOptions().PaintOptions() - toShowTreeLines);
    const QImage plain = s.Render(TRect{0, 0, 300, 36});
    QImage expected(glyph, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.drawImage(0, 0, s.tree.ButtonBitmap(false));
    }
    EXPECT_FALSE(InkBounds(expected, expected.rect()).isEmpty());
    EXPECT_EQ(plain.copy(gx, gy, glyph.width(), glyph.height()), expected);
    EXPECT_EQ(InkBounds(plain, QRect(0, 0, 20, 18)), InkBounds(expected, expected.rect()).translated(gx, gy));
    const int wc = Wc();
    EXPECT_EQ(Bounds(image, QRect(0, 0, 120, 18), TColor(0x00FF00)), QRect(23 + wc, 1, 16, 16));
    // The themed check box is the style's checked box at (21, 9 - Hc / 2).
    QImage themed(Wc(), Hc(), QImage::Format_RGB32);
    themed.fill(Qt::white);
    {
        TCanvas c(&themed);
        DrawThemeBackground(OpenThemeData(&s.tree, u"button"), c, BP_CHECKBOX, CBS_CHECKEDNORMAL,
                            TRect{0, 0, Wc(), Hc()});
    }
    EXPECT_EQ(image.copy(21, 9 - Hc() / 2, Wc(), Hc()), themed);
}

// A dotted line pixel at tree (x, y) has the line colour exactly when x + y is even: in one
// paint, in rows painted separately, and in a window that starts at an odd place.
TEST(LazyTreePaint, DotsFollowTreeCoordinatesAcrossRowsAndPartialPaints) {
    ScanTree s(false);
    for (int i = 0; i < 6; ++i) s.tree.AddChild(nullptr);
    s.tree.show();
    const QImage whole = s.Render(TRect{0, 0, 60, 108});
    // The vertical line at x 9 runs through every row but the last's lower half.
    // The first row's line starts at its centre line (ltBottomRight), the last ends there.
    for (int y = 8; y <= 98; ++y) EXPECT_EQ(At(whole, 9, y), (9 + y) % 2 == 0 ? kLine : kBack) << y;
    // Two halves, split inside a row and at an odd x, give the same pixels.
    const QImage top = s.Render(TRect{0, 0, 60, 45});
    const QImage bottom = s.Render(TRect{0, 45, 60, 108});
    const QImage right = s.Render(TRect{7, 0, 60, 108});
    for (int y = 0; y < 108; ++y)
        for (int x = 0; x < 30; ++x) {
            const QRgb w = whole.pixel(x, y);
            ASSERT_EQ(y < 45 ? top.pixel(x, y) : bottom.pixel(x, y - 45), w) << x << "," << y;
            if (x >= 7) ASSERT_EQ(right.pixel(x - 7, y), w) << x << "," << y;
        }
    // A solid line has no gaps.
    s.tree.SetLineStyle(TLTLineStyle::lsSolid);
    const QImage solid = s.Render(TRect{0, 0, 60, 108});
    for (int y = 8; y <= 98; ++y) EXPECT_EQ(At(solid, 9, y), kLine) << y;
}

// The line image of each row by its place among its siblings.
TEST(LazyTreePaint, LineImagesByPlace) {
    ScanTree s(false);
    TLineImage image;
    PLazyNode lone = s.tree.AddChild(nullptr);
    s.tree.BuildLineImage(lone, image);
    EXPECT_EQ(image, TLineImage{ltRight});
    PLazyNode second = s.tree.AddChild(nullptr);
    PLazyNode third = s.tree.AddChild(nullptr);
    s.tree.BuildLineImage(lone, image);
    EXPECT_EQ(image, TLineImage{ltBottomRight});
    s.tree.BuildLineImage(second, image);
    EXPECT_EQ(image, TLineImage{ltTopDownRight});
    s.tree.BuildLineImage(third, image);
    EXPECT_EQ(image, TLineImage{ltTopRight});
    // Under the last top-level node, the parent's level has no line; under an earlier one it runs on.
    PLazyNode a = s.tree.AddChild(third);
    PLazyNode b = s.tree.AddChild(third);
    PLazyNode deep = s.tree.AddChild(b);
    s.tree.BuildLineImage(deep, image);
    EXPECT_EQ(image, (TLineImage{ltNone, ltNone, ltTopRight}));
    s.tree.BuildLineImage(a, image);
    EXPECT_EQ(image, (TLineImage{ltNone, ltTopDownRight}));
    PLazyNode c = s.tree.AddChild(lone);
    s.tree.BuildLineImage(c, image);
    EXPECT_EQ(image, (TLineImage{ltTopDown, ltTopRight}));
    // A hidden later sibling does not count.
    s.tree.SetVisible(third, false);
    s.tree.BuildLineImage(second, image);
    EXPECT_EQ(image, TLineImage{ltTopRight});
    // Without toShowRoot the top level has no entry.
    s.tree.TreeOptions().SetPaintOptions(s.tree.TreeOptions().PaintOptions() - toShowRoot);
    s.tree.BuildLineImage(c, image);
    EXPECT_EQ(image, TLineImage{ltTopRight});
}

// Every check picture index, by type, state, enabled and hot.
TEST(LazyTreePaint, CheckImageIndexTable) {
    TLazyStringTree t;
    using enum TCheckType;
    using enum TCheckState;
    struct Case {
        TCheckType type;
        TCheckState state;
        int disabled, enabled;
    };
    const Case cases[] = {
        {ctCheckBox, csUncheckedNormal, 12, 9},       {ctCheckBox, csUncheckedPressed, 12, 11},
        {ctCheckBox, csCheckedNormal, 16, 13},        {ctCheckBox, csCheckedPressed, 16, 15},
        {ctCheckBox, csMixedNormal, 20, 17},          {ctCheckBox, csMixedPressed, 20, 19},
        {ctTriStateCheckBox, csMixedNormal, 20, 17},  {ctTriStateCheckBox, csCheckedNormal, 16, 13},
        {ctRadioButton, csUncheckedNormal, 4, 1},     {ctRadioButton, csUncheckedPressed, 4, 3},
        {ctRadioButton, csCheckedNormal, 8, 5},       {ctRadioButton, csCheckedPressed, 8, 7},
        {ctRadioButton, csMixedNormal, 20, 17},       {ctButton, csUncheckedNormal, 24, 21},
        {ctButton, csCheckedNormal, 24, 21},          {ctButton, csCheckedPressed, 24, 23},
        {ctButton, csMixedPressed, 20, 19},           {ctCheckBox, csCheckedDisabled, 16, 16},
        {ctCheckBox, csMixedDisabled, 20, 20},        {ctRadioButton, csUncheckedDisabled, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.CheckImageIndexFor(c.type, c.state, true), c.enabled) << int(c.type) << "/" << int(c.state);
        EXPECT_EQ(t.CheckImageIndexFor(c.type, c.state, false), c.disabled) << int(c.type) << "/" << int(c.state);
    }
    EXPECT_EQ(t.CheckImageIndexFor(ctNone, csCheckedNormal, true), -1);
    // A node's own disabled flag and the tree's enabled state count.
    t.SetNodeDataSize(4);
    PLazyNode n = t.AddChild(nullptr);
    n->CheckType = ctTriStateCheckBox;
    n->CheckState = csMixedNormal;
    EXPECT_EQ(t.CheckImageIndexFor(n), 17);
    n->States += vsDisabled;
    EXPECT_EQ(t.CheckImageIndexFor(n), 20);
    n->States -= vsDisabled;
    t.setEnabled(false);
    EXPECT_EQ(t.CheckImageIndexFor(n), 20);
}

// The row picture is made again only when a row's height differs from the one before.
TEST(LazyTreePaint, RowPictureReallocatedOnlyOnAHeightChange) {
    ScanTree s(false);
    for (int i = 0; i < 5; ++i) s.tree.AddChild(nullptr);
    s.tree.show();
    const uint64_t before = s.tree.RowBufferAllocations();
    s.Render(TRect{0, 0, 200, 90});
    EXPECT_EQ(s.tree.RowBufferAllocations() - before, 1u);
    PLazyNode third = s.tree.GetFirst()->NextSibling->NextSibling;
    s.tree.SetNodeHeight(third, 30);
    const uint64_t mid = s.tree.RowBufferAllocations();
    s.Render(TRect{0, 0, 200, 102});
    // 18, 18, 30 (new), 18 (new), 18.
    EXPECT_EQ(s.tree.RowBufferAllocations() - mid, 3u);
}

// A row's height comes from the node stream too, up to 65535 pixels: its picture was made as tall as
// the row, a window wide (a few hundred megabytes), for the hundred pixels the window shows of it.
// Now only the shown part is pictured, with the same pixels as painting straight to the target.
TEST(LazyTreePaint, ARowTallerThanTheWindowIsPicturedWhereItIsShown) {
    ScanTree s(false);
    for (int i = 0; i < 3; ++i) s.tree.AddChild(s.tree.AddChild(nullptr));
    s.tree.show();
    PLazyNode tall = s.tree.GetFirst()->NextSibling;
    s.tree.SetNodeHeight(tall, 65535);
    s.tree.SetSelected(tall, true);
    int tallest = 0;
    s.tree.OnBeforeCellPaint = [&](TBaseLazyTree*, TCanvas* canvas, PLazyNode, TColumnIndex, TLTCellPaintMode,
                                   const TRect&, TRect&) {
        if (QPainter* p = canvas->Painter()) tallest = std::max(tallest, p->device()->height());
    };
    for (int top : {0, 9, 30001, 65500, 65540}) {
        SCOPED_TRACE(top);
        const TRect window{3, top, 203, top + 100};
        tallest = 0;
        const QImage buffered = s.Render(window);
        EXPECT_LE(tallest, 100);
        const QImage direct = s.Render(window, {poBackground, poDrawFocusRect, poDrawSelection, poGridLines,
                                                poUnbuffered});
        EXPECT_EQ(buffered, direct);
    }
}

// A window whose top lies inside a node starts with that node, partly above the target; the area
// below the last row takes the background colour; poSelectedOnly leaves other rows untouched.
TEST(LazyTreePaint, PartialWindowsAndSelectedOnly) {
    ScanTree s(false);
    for (int i = 0; i < 3; ++i) s.tree.AddChild(nullptr);
    s.tree.show();
    const QImage whole = s.Render(TRect{0, 0, 200, 100});
    const QImage part = s.Render(TRect{0, 10, 200, 100});
    for (int y = 10; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(part.pixel(x, y - 10), whole.pixel(x, y)) << x << "," << y;
    for (int y = 54; y < 100; ++y) EXPECT_EQ(At(whole, 150, y), kBack);

    PLazyNode second = s.tree.GetFirst()->NextSibling;
    second->States += vsSelected;
    const QImage selected = s.Render(TRect{0, 0, 200, 54}, {poSelectedOnly});
    EXPECT_EQ(selected.pixel(60, 5), QColor(Qt::magenta).rgb());
    EXPECT_EQ(selected.pixel(60, 40), QColor(Qt::magenta).rgb());
    EXPECT_NE(selected.pixel(5, 22), QColor(Qt::magenta).rgb());
}

// Below the last row the columns go on: each keeps its colour (a column taking the tree's colour the
// background), with full grid lines its right border is drawn down to the bottom, except after the
// last column of an auto-resized header; right of the last column lies the background. The fixed
// and the scrolled window show the same strip.
TEST(LazyTreePaint, ColumnsGoOnBelowTheLastRow) {
    constexpr TColor kFirst = 0x00C0FF, kSecond = 0xFFC000, kGrid = 0x008000;
    ScanTree s(false);
    auto& columns = s.tree.Header().Columns();
    for (int w : {60, 50, 40}) columns.Add()->SetWidth(w);
    columns[0].SetColor(kFirst);
    columns[1].SetColor(kSecond);
    columns[2].SetOptions(columns[2].Options() + TLTColumnOption::coParentColor);
    s.tree.Colors().SetGridLineColor(kGrid);
    s.tree.AddChild(nullptr);
    s.tree.show();
    const TLTInternalPaintOptions options{poBackground, poColumnColor, poGridLines};
    auto gridIn = [](const QImage& image, int x) {
        for (int y = 20; y < image.height(); ++y)
            if (At(image, x, y) == kGrid) return true;
        return false;
    };
    for (const bool full : {false, true}) {
        TLTPaintOptions paint = s.tree.TreeOptions().PaintOptions() + toShowVertGridLines;
        if (full) paint += toFullVertGridLines;
        s.tree.TreeOptions().SetPaintOptions(paint);
        const QImage image = s.Render(TRect{0, 0, 200, 100}, options);
        // One row of 18 pixels; below it the strips.
        for (int y = 18; y < 100; ++y) {
            ASSERT_EQ(At(image, 30, y), kFirst) << y;
            ASSERT_EQ(At(image, 80, y), kSecond) << y;
            ASSERT_EQ(At(image, 120, y), kBack) << y;
            ASSERT_EQ(At(image, 170, y), kBack) << y;
        }
        for (int x : {59, 109, 149}) EXPECT_EQ(gridIn(image, x), full) << "full " << full << ", x " << x;
        EXPECT_FALSE(gridIn(image, 58));
        // A window starting inside the second column.
        const QImage scrolled = s.Render(TRect{70, 0, 170, 100}, options);
        for (int y = 18; y < 100; ++y) {
            ASSERT_EQ(At(scrolled, 5, y), kSecond) << y;
            ASSERT_EQ(At(scrolled, 50, y), kBack) << y;
        }
        EXPECT_EQ(gridIn(scrolled, 39), full);
    }
    s.tree.Header().SetOptions(s.tree.Header().Options() + TLTHeaderOption::hoAutoResize);
    s.tree.Header().SetAutoSizeIndex(2);
    const int lastRight = columns[2].GetRect().Left + columns[2].Width();
    const QImage resized = s.Render(TRect{0, 0, lastRight + 10, 100}, options);
    EXPECT_TRUE(gridIn(resized, 59));
    EXPECT_FALSE(gridIn(resized, lastRight - 1));
}

// The cell handlers are the program's code: a column they delete is still in the paint's hands (the
// one being painted, those still to come), so the deletion is refused, in every handler of a cell.
TEST(LazyTreePaint, CellHandlersCannotDeleteTheColumnsBeingPainted) {
    enum class Handler { beforeCell, text, afterCell, afterItem, background };
    const std::pair<const char*, Handler> cases[] = {
        {"before a cell", Handler::beforeCell}, {"its text", Handler::text},
        {"after a cell", Handler::afterCell},   {"after a row", Handler::afterItem},
        {"below the rows", Handler::background},
    };
    for (const auto& [name, handler] : cases) {
        SCOPED_TRACE(name);
        ScanTree s(false);
        auto& columns = s.tree.Header().Columns();
        for (int w : {60, 50, 40}) columns.Add()->SetWidth(w);
        s.tree.Header().SetOptions(s.tree.Header().Options() + TLTHeaderOption::hoVisible);
        s.tree.AddChild(nullptr);
        s.tree.AddChild(nullptr);
        s.tree.show();
        int refusals = 0;
        auto deleteFirst = [&] {
            if (s.tree.Header().Columns().Count() < 3) return;
            try {
                s.tree.Header().Columns().Delete(0);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        switch (handler) {
            case Handler::beforeCell:
                s.tree.OnBeforeCellPaint = [&](TBaseLazyTree*, TCanvas*, PLazyNode, TColumnIndex, TLTCellPaintMode,
                                               const TRect&, TRect&) { deleteFirst(); };
                break;
            case Handler::text:
                s.tree.OnPaintText = [&](TCustomLazyStringTree*, TCanvas*, PLazyNode, TColumnIndex, TVSTTextType) {
                    deleteFirst();
                };
                break;
            case Handler::afterCell:
                s.tree.OnAfterCellPaint = [&](TBaseLazyTree*, TCanvas*, PLazyNode, TColumnIndex, const TRect&) {
                    deleteFirst();
                };
                break;
            case Handler::afterItem:
                s.tree.OnAfterItemPaint = [&](TBaseLazyTree*, TCanvas*, PLazyNode, const TRect&) { deleteFirst(); };
                break;
            case Handler::background:
                s.tree.OnPaintBackground = [&](TBaseLazyTree*, TCanvas*, const TRect&, bool&) { deleteFirst(); };
                break;
        }
        s.Render(TRect{0, 0, 200, 100}, {poBackground, poColumnColor, poGridLines});
        EXPECT_GE(refusals, 1);
        EXPECT_EQ(columns.Count(), 3);
    }
}

// An empty tree paints only its background, or its message in grey.
TEST(LazyTreePaint, EmptyTree) {
    ScanTree s(false);
    s.tree.show();
    const QImage blank = s.Render(TRect{0, 0, 100, 60});
    EXPECT_EQ(Bounds(blank, blank.rect(), kBack), blank.rect());
    s.tree.SetEmptyListMessage(QStringLiteral("Nothing found"));
    const QImage message = s.Render(TRect{0, 0, 100, 60});
    // The message is written in grey from (2, 2); the rest stays the background.
    const QRect written = Bounds(message, message.rect(), kBack);
    EXPECT_NE(message, blank);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            if (message.pixel(x, y) != blank.pixel(x, y)) {
                EXPECT_GE(x, 2);
                EXPECT_GE(y, 2);
                const QColor c(message.pixel(x, y));
                EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
            }
    (void)written;
}

// An overlay equal to the picture is not drawn; a different one is.
TEST(LazyTreePaint, OverlayEqualToTheImageIsNotDrawn) {
    ScanTree s(false);
    // Overlay numbers 1 and 2 both show picture 2 (yellow).
    s.images.SetOverlayImage(2, 1);
    s.images.SetOverlayImage(2, 2);
    s.tree.AddChild(nullptr);
    s.tree.show();
    int overlay = 0;
    s.tree.OnGetImageIndexEx = [&](TBaseLazyTree*, PLazyNode, TLTImageKind kind, TColumnIndex, bool&, int& index,
                                   const TImageList*&) {
        if (kind == TLTImageKind::ikOverlay)
            index = overlay;
        else if (kind == TLTImageKind::ikNormal)
            index = 0;
    };
    const int wc = Wc();
    const QImage same = s.Render(TRect{0, 0, 200, 18});
    EXPECT_EQ(ImageColorAt(same, 23 + wc, 1), TColor(0x00FF00));
    overlay = 1;  // overlay index 1 is overlay number 2: picture 2
    const QImage other = s.Render(TRect{0, 0, 200, 18});
    EXPECT_EQ(ImageColorAt(other, 23 + wc, 1), TColor(0x00FFFF));
}

// ---- The string tree's texts ----

namespace {

// A string tree whose OnGetText answers from a table by node index; unanswered when the entry is null.
struct TextTree {
    TLazyStringTree tree;
    std::vector<const char*> normal, statics;
    int calls = 0;
    std::vector<TVSTTextType> kinds;
    int measures = 0;
    TextTree() {
        tree.SetNodeDataSize(4);
        tree.SetColor(kBack);
        tree.Font().SetColor(kText);
        // Text only: no lines, buttons or check boxes around it.
        tree.TreeOptions().SetPaintOptions({});
        tree.OnGetText = [this](TCustomLazyStringTree*, PLazyNode node, TColumnIndex, TVSTTextType type, QString& text) {
            ++calls;
            kinds.push_back(type);
            const auto& table = type == TVSTTextType::ttNormal ? normal : statics;
            if (node->Index < table.size() && table[node->Index]) text = QString::fromUtf8(table[node->Index]);
        };
        tree.OnMeasureTextWidth = [this](TCustomLazyStringTree*, TCanvas*, PLazyNode, TColumnIndex, const QString&,
                                         int&) { ++measures; };
        tree.resize(300, 200);
    }
    int Width(PLazyNode n) { return tree.GetDisplayRect(n, NoColumn, true).Width(); }
    QImage Render() {
        QImage image(300, 100, QImage::Format_RGB32);
        TCanvas canvas(&image);
        tree.PaintTree(canvas, TRect{0, 0, 300, 100}, QPoint(0, 0), {poBackground, poDrawSelection});
        canvas.Release();
        return image;
    }
};

}  // namespace

TEST(LazyStringTree, UnansweredTextPaintsNothingButMeasuresTheDefault) {
    TextTree t;
    t.normal = {nullptr, "Node"};
    PLazyNode silent = t.tree.AddChild(nullptr);
    PLazyNode named = t.tree.AddChild(nullptr);
    t.tree.show();
    EXPECT_EQ(t.tree.Text(silent), QStringLiteral("Node"));
    EXPECT_EQ(t.Width(silent), t.Width(named));
    EXPECT_EQ(t.Width(silent), t.tree.Canvas().TextWidth(QStringLiteral("Node")) + 2 * t.tree.TextMargin());
    const QImage image = t.Render();
    EXPECT_TRUE(InkBounds(image, QRect(0, 0, 300, 18)).isEmpty());
    EXPECT_FALSE(InkBounds(image, QRect(0, 18, 300, 18)).isEmpty());
    // An empty default leaves only the margins.
    t.tree.SetDefaultText(QString());
    t.tree.InvalidateNode(silent);
    EXPECT_EQ(t.tree.Text(silent), QString());
    EXPECT_EQ(t.Width(silent), 2 * t.tree.TextMargin());
}

TEST(LazyStringTree, EachFetchAsksTwiceAndWidthsAreMeasuredOnce) {
    TextTree t;
    t.normal = {"Alpha", "Beta"};
    PLazyNode a = t.tree.AddChild(nullptr);
    t.tree.AddChild(nullptr);
    t.calls = 0;
    t.kinds.clear();
    t.tree.Text(a);
    EXPECT_EQ(t.calls, 2);
    EXPECT_EQ(t.kinds, (std::vector<TVSTTextType>{TVSTTextType::ttNormal, TVSTTextType::ttStatic}));
    t.measures = 0;
    t.tree.show();
    t.Render();
    t.Render();
    t.Width(a);
    EXPECT_EQ(t.measures, 2);  // one per node
    t.tree.InvalidateNode(a);
    t.Render();
    EXPECT_EQ(t.measures, 3);
    t.tree.Font().SetSize(t.tree.Font().Size() + 4);
    t.Render();
    EXPECT_EQ(t.measures, 5);
}

TEST(LazyStringTree, StaticTextOnlyForLeftAlignedSingleLines) {
    TextTree t;
    t.normal = {"Main", "Main"};
    t.statics = {"Extra", "Extra"};
    PLazyNode first = t.tree.AddChild(nullptr);
    t.tree.AddChild(nullptr);
    t.tree.show();
    const QRect mainOnly = InkBounds(t.Render(), QRect(0, 0, 300, 18));
    t.tree.StringTreeOptions().SetStringOptions(t.tree.StringTreeOptions().StringOptions() +
                                                TLTStringOption::toShowStaticText);
    const QRect withStatic = InkBounds(t.Render(), QRect(0, 0, 300, 18));
    EXPECT_GT(withStatic.right(), mainOnly.right() + 10);
    t.tree.SetMultiLine(first, true);
    EXPECT_EQ(InkBounds(t.Render(), QRect(0, 0, 300, 18)).right(), mainOnly.right());
    t.tree.SetMultiLine(first, false);
    t.tree.SetAlignment(TAlignment::taCenter);
    const QImage centred = t.Render();
    const QRect c = InkBounds(centred, QRect(0, 0, 300, 18));
    EXPECT_EQ(c.width(), mainOnly.width());
}

TEST(LazyStringTree, PathJoinsTheTextsFromTheTop) {
    TextTree t;
    t.normal = {"A", "b"};
    PLazyNode a = t.tree.AddChild(nullptr);
    EXPECT_EQ(t.tree.Path(a, NoColumn, u'/'), QStringLiteral("A/"));
    t.tree.AddChild(a);
    PLazyNode under = t.tree.AddChild(a);  // index 1: "b"
    EXPECT_EQ(t.tree.Path(under, NoColumn, u'\\'), QStringLiteral("A\\b\\"));
    EXPECT_EQ(t.tree.Path(nullptr, NoColumn, u'/'), QStringLiteral("/"));
    EXPECT_THROW(t.tree.Text(nullptr), ELazyTreeAssertion);
}

TEST(LazyStringTree, PathKeepsTheNodesItWalks) {
    // A text handler that deletes the node asked about or one above it would leave the walk up
    // the parents on freed nodes.
    for (int up : {0, 1}) {
        SCOPED_TRACE(up);
        TextTree t;
        PLazyNode a = t.tree.AddChild(nullptr);
        PLazyNode under = t.tree.AddChild(a);
        bool deleted = false;
        t.tree.OnGetText = [&](TCustomLazyStringTree* s, PLazyNode node, TColumnIndex, TVSTTextType, QString& text) {
            text = QStringLiteral("x");
            if (node == under && !std::exchange(deleted, true)) s->DeleteNode(up ? a : under);
        };
        EXPECT_THROW(t.tree.Path(under, NoColumn, u'/'), ELazyTreeAssertion);
        EXPECT_EQ(t.tree.TotalCount(), 2u);
        EXPECT_EQ(under->Parent, a);
        t.tree.OnGetText = nullptr;
        EXPECT_EQ(t.tree.Path(under, NoColumn, u'/'), QStringLiteral("Node/Node/"));
    }
}

TEST(LazyStringTree, TextQuestionsKeepTheNodeTheyAsk) {
    // Each question asks a text or paint-text handler about the node and then goes on with it.
    struct Case {
        const char* name;
        bool paintText;  // the deleting handler: OnPaintText, else OnGetText
        std::function<void(TLazyStringTree&, PLazyNode)> ask;
    };
    const Case cases[] = {
        {"text info", true,
         [](TLazyStringTree& s, PLazyNode n) {
             TFont font;
             TRect r;
             QString text;
             s.GetTextInfo(n, NoColumn, font, r, text);
         }},
        {"node height", false, [](TLazyStringTree& s, PLazyNode n) { s.ComputeNodeHeight(nullptr, n, NoColumn, {}); }},
        {"text width", false, [](TLazyStringTree& s, PLazyNode n) { s.GetDisplayRect(n, NoColumn, true); }},
        {"measured text width", true, [](TLazyStringTree& s, PLazyNode n) { s.GetDisplayRect(n, NoColumn, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextTree t;
        t.normal = {"A", "b"};
        PLazyNode a = t.tree.AddChild(nullptr);
        PLazyNode b = t.tree.AddChild(nullptr);
        bool deleted = false;
        auto remove = [&](TCustomLazyStringTree* s, PLazyNode n) {
            if (n == a && !std::exchange(deleted, true)) s->DeleteNode(a);
        };
        if (c.paintText)
            t.tree.OnPaintText = [&](TCustomLazyStringTree* s, TCanvas*, PLazyNode n, TColumnIndex, TVSTTextType) {
                remove(s, n);
            };
        else
            t.tree.OnGetText = [&](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
                text = QStringLiteral("A");
                remove(s, n);
            };
        EXPECT_THROW(c.ask(t.tree, a), ELazyTreeAssertion);
        EXPECT_TRUE(deleted);
        EXPECT_EQ(t.tree.TotalCount(), 2u);
        EXPECT_EQ(a->NextSibling, b);
        t.tree.OnPaintText = nullptr;
        t.tree.OnGetText = nullptr;
    }
}

TEST(LazyStringTree, TheWidestRowWalkKeepsItsRows) {
    // The horizontal range of a tree without columns measures the rows in view with their static
    // texts; a text handler that deletes the row measured would leave the walk on it.
    TextTree t;
    t.tree.StringTreeOptions().SetStringOptions(t.tree.StringTreeOptions().StringOptions() +
                                                TLTStringOption::toShowStaticText);
    t.tree.SetRootNodeCount(3);
    t.tree.show();
    PLazyNode first = t.tree.GetFirst();
    bool deleted = false;
    t.tree.OnGetText = [&](TCustomLazyStringTree* s, PLazyNode node, TColumnIndex, TVSTTextType type, QString& text) {
        text = QStringLiteral("x");
        if (type == TVSTTextType::ttStatic && node == first && !std::exchange(deleted, true)) s->DeleteNode(first);
    };
    EXPECT_THROW(t.tree.UpdateHorizontalScrollBar(false), ELazyTreeAssertion);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(t.tree.RootNodeCount(), 3u);
    t.tree.OnGetText = nullptr;
}

TEST(LazyStringTree, SelectionTextColourOnlyWhileFocused) {
    TextTree t;
    t.normal = {"Selected"};
    constexpr TColor kSelText = 0x00FF00;
    t.tree.Colors().SetSelectionTextColor(kSelText);
    PLazyNode n = t.tree.AddChild(nullptr);
    n->States += vsSelected;
    t.tree.show();
    auto textHas = [&](TColor colour) {
        const QImage image = t.Render();
        const QRect text = InkBounds(image, QRect(0, 0, 300, 18));
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                if (At(image, x, y) == colour) return true;
        return false;
    };
    ASSERT_FALSE(t.tree.hasFocus());
    EXPECT_FALSE(textHas(kSelText));
    t.tree.activateWindow();
    t.tree.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(t.tree.hasFocus());
    EXPECT_TRUE(textHas(kSelText));
}

// Every check picture list follows the index scheme: 25 pictures, the first empty.
TEST(LazyTreePaint, CheckPictureListsFollowTheIndexScheme) {
    using enum TCheckImageKind;
    for (TCheckImageKind kind : {ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP, ckSystemFlat,
                                 ckSystemDefault}) {
        const TImageList* list = CheckListOfKind(kind);
        ASSERT_NE(list, nullptr) << int(kind);
        EXPECT_EQ(list->Count(), 25) << int(kind);
        const bool system = kind == ckSystemFlat || kind == ckSystemDefault;
        EXPECT_EQ(list->Width(), system ? Wc() : 16) << int(kind);
        auto opaque = [&](int index) {
            const QImage image = list->Image(index);
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) != 0;
            return n;
        };
        EXPECT_EQ(opaque(0), 0) << int(kind);
        for (int i = 1; i < 25; ++i) EXPECT_GT(opaque(i), 0) << int(kind) << " picture " << i;
        // Checked and unchecked differ; so do normal and disabled.
        EXPECT_NE(list->Image(9), list->Image(13)) << int(kind);
        EXPECT_NE(list->Image(13), list->Image(16)) << int(kind);
    }
    EXPECT_EQ(CheckListOfKind(ckCustom), nullptr);
    EXPECT_GE(UtilityImages()->Count(), 5);
    // The kind chooses the list; a custom list is drawn only with ckCustom.
    TLazyStringTree t;
    TImageList custom(16, 16);
    t.SetCustomCheckImages(&custom);
    EXPECT_EQ(t.CheckImages(), CheckListOfKind(ckSystemDefault));
    t.SetCheckImageKind(ckCustom);
    EXPECT_EQ(t.CheckImages(), &custom);
    t.SetCheckImageKind(ckXP);
    EXPECT_EQ(t.CheckImages(), CheckListOfKind(ckXP));
}

// An image list that goes before the tree is forgotten by it (images, state images, custom check
// images, which also give the check kind back to the system's, and the header's images): painting
// afterwards reads no freed list. A list that outlives the tree hears nothing from it.
TEST(LazyTreePaint, AnImageListThatGoesIsForgotten) {
    using enum TCheckImageKind;
    enum class Use { Images, StateImages, CustomChecks, HeaderImages };
    for (const Use use : {Use::Images, Use::StateImages, Use::CustomChecks, Use::HeaderImages}) {
        SCOPED_TRACE(int(use));
        TLazyStringTree t;
        t.resize(200, 100);
        t.Header().Columns().Add()->SetImageIndex(0);
        t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible + TLTHeaderOption::hoShowImages);
        t.SetRootNodeCount(2);
        t.OnGetImageIndex = [](TBaseLazyTree*, PLazyNode, TLTImageKind, TColumnIndex, bool&, int& index) { index = 0; };
        auto list = std::make_unique<TImageList>(16, 16);
        TBitmap square;
        square.SetSize(16, 16);
        list->Add(square);
        switch (use) {
            case Use::Images: t.SetImages(list.get()); break;
            case Use::StateImages: t.SetStateImages(list.get()); break;
            case Use::CustomChecks:
                t.SetCustomCheckImages(list.get());
                t.SetCheckImageKind(ckCustom);
                break;
            case Use::HeaderImages: t.Header().SetImages(list.get()); break;
        }
        // The same list in a second tree that goes first: the list must not call into it later.
        auto other = std::make_unique<TLazyStringTree>();
        other->SetImages(list.get());
        other->SetCustomCheckImages(list.get());
        other.reset();
        list.reset();
        EXPECT_EQ(t.Images(), nullptr);
        EXPECT_EQ(t.StateImages(), nullptr);
        EXPECT_EQ(t.CustomCheckImages(), nullptr);
        EXPECT_EQ(t.Header().Images(), nullptr);
        if (use == Use::CustomChecks) {
            EXPECT_EQ(t.CheckImageKind, ckSystemDefault);
            EXPECT_EQ(t.CheckImages(), CheckListOfKind(ckSystemDefault));
        }
        t.grab();
    }
}

// The button pictures by style and fill mode; a new tree line colour rebuilds them at once.
TEST(LazyTreePaint, ButtonPictures) {
    TLazyStringTree t;
    t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() - toThemeAware);
    t.Colors().SetTreeLineColor(kLine);
    const QImage& plus = t.ButtonBitmap(false);
    ASSERT_EQ(plus.size(), QSize(9, 9));
    EXPECT_EQ(FromQRgb(plus.pixel(0, 0)), kLine);
    EXPECT_EQ(FromQRgb(plus.pixel(4, 2)), t.Font().Color());   // the plus's upright
    EXPECT_EQ(qAlpha(t.ButtonBitmap(true).pixel(4, 2)), 255);   // the minus has a plain face there
    EXPECT_NE(FromQRgb(t.ButtonBitmap(true).pixel(4, 2)), t.Font().Color());
    t.Colors().SetTreeLineColor(0x00FF00);
    EXPECT_EQ(FromQRgb(t.ButtonBitmap(false).pixel(0, 0)), TColor(0x00FF00));
    t.SetButtonStyle(TLTButtonStyle::bsTriangle);
    EXPECT_EQ(qAlpha(t.ButtonBitmap(false).pixel(0, 0)), 0);     // outside the triangle
    EXPECT_EQ(FromQRgb(t.ButtonBitmap(false).pixel(3, 4)), clBlack);
    t.SetButtonStyle(TLTButtonStyle::bsRectangle);
    t.SetButtonFillMode(TLTButtonFillMode::fmShaded);
    EXPECT_EQ(t.ButtonBitmap(false).size(), QSize(9, 9));
    EXPECT_NE(t.ButtonBitmap(false).pixel(2, 2), t.ButtonBitmap(false).pixel(6, 6));  // a shaded face
}

// A button-picture handler may make the pictures another size and says so through ASize; the
// button was still placed and hit-tested as a 9 x 9 one, off the centre of its level.
TEST(LazyTreePaint, ButtonPicturesOfTheHandlersSize) {
    ScanTree s(false);
    s.tree.TreeOptions().SetPaintOptions({toShowButtons, toShowRoot});
    s.tree.TreeOptions().SetMiscOptions(s.tree.TreeOptions().MiscOptions() - toCheckSupport);
    s.tree.SetImages(nullptr);
    PLazyNode parent = s.tree.AddChild(nullptr);
    s.tree.AddChild(parent);
    s.tree.show();
    const QRect standard = InkBounds(s.Render(TRect{0, 0, 60, 18}), QRect(0, 0, 18, 18));
    ASSERT_EQ(standard.size(), QSize(9, 9));
    s.tree.OnPrepareButtonImages = [](TBaseLazyTree*, QImage& plus, QImage& plusHot, QImage& plusSelectedHot,
                                      QImage& minus, QImage& minusHot, QImage& minusSelectedHot, QSize& size) {
        size = QSize(13, 13);
        for (QImage* image : {&plus, &plusHot, &plusSelectedHot, &minus, &minusHot, &minusSelectedHot}) {
            *image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            image->fill(Qt::black);
        }
    };
    s.tree.SetButtonStyle(TLTButtonStyle::bsTriangle);  // builds the pictures again
    const QRect button = Bounds(s.Render(TRect{0, 0, 60, 18}), QRect(0, 0, 18, 18), clBlack);
    EXPECT_EQ(button.size(), QSize(13, 13));
    EXPECT_EQ(button.center(), standard.center()) << "centred where the standard button is";
}

// The image handlers are asked while rows are painted and may take a picture list away (the node
// images, the state images, or the check pictures by a switch to custom ones the tree has none of):
// the rows after it were laid out with the list they had looked at first, which was gone.
TEST(LazyTreePaint, ImageHandlersMayTakeAPictureListAwayWhileRowsArePainted) {
    enum class Gone { Images, StateImages, CheckImages };
    for (Gone gone : {Gone::Images, Gone::StateImages, Gone::CheckImages}) {
        SCOPED_TRACE(int(gone));
        ScanTree s(false);
        s.tree.SetStateImages(&s.images);
        for (int i = 0; i < 4; ++i) s.tree.AddChild(nullptr);
        s.tree.show();
        int asked = 0;
        std::set<TLTImageKind> kinds;
        s.tree.OnGetImageIndexEx = [&](TBaseLazyTree* t, PLazyNode, TLTImageKind kind, TColumnIndex, bool&,
                                       int& index, const TImageList*&) {
            index = 0;
            kinds.insert(kind);
            if (++asked != 2) return;
            switch (gone) {
                case Gone::Images: t->SetImages(nullptr); break;
                case Gone::StateImages: t->SetStateImages(nullptr); break;
                case Gone::CheckImages:
                    t->SetCustomCheckImages(nullptr);
                    t->SetCheckImageKind(TCheckImageKind::ckCustom);
                    break;
            }
        };
        s.Render(TRect{0, 0, 200, 72});
        EXPECT_GT(asked, 2) << "the rows after the change were painted";
        // Painted again, the kinds of the list that went are no longer asked for.
        kinds.clear();
        s.Render(TRect{0, 0, 200, 72});
        EXPECT_EQ(kinds.count(TLTImageKind::ikNormal) + kinds.count(TLTImageKind::ikOverlay),
                  gone == Gone::Images ? 0u : 2u);
        EXPECT_EQ(kinds.count(TLTImageKind::ikState), gone == Gone::StateImages ? 0u : 1u);
    }
}

// A text handler that deleted nodes while the rows were painted (the row being painted, the next
// one, the whole tree) left the paint walk on freed nodes; now the deletion is refused with an
// assertion and the rows paint as they stand.
TEST(LazyStringTree, TextHandlersCannotDeleteNodesWhileRowsArePainted) {
    for (int victim : {0, 1, -1}) {
        SCOPED_TRACE(victim);
        TextTree t;
        t.tree.SetRootNodeCount(4);
        int refusals = 0;
        bool done = false;
        t.tree.OnGetText = [&](TCustomLazyStringTree* tree, PLazyNode node, TColumnIndex, TVSTTextType, QString& text) {
            text = QStringLiteral("row");
            if (node->Index != 1 || std::exchange(done, true)) return;
            try {
                if (victim < 0)
                    tree->Clear();
                else
                    tree->DeleteNode(victim == 0 ? node : node->NextSibling);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        t.Render();
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.tree.RootNodeCount(), 4u);
    }
}

namespace {

// The plain model of a row's line image: every entry from the row's own ancestors, climbed anew for
// each row. Answers the number of selected ancestors.
int ModelLineImage(TBaseLazyTree& t, PLazyNode node, TLineImage& image) {
    const TLTPaintOptions paint = t.TreeOptions().PaintOptions();
    const bool showRoot = paint.Contains(toShowRoot), above = paint.Contains(toChildrenAbove);
    std::vector<PLazyNode> ancestors;  // parent first
    int selected = 0;
    for (PLazyNode p = node->Parent; p != t.RootNode(); p = p->Parent) {
        ancestors.push_back(p);
        if (p->States.Contains(vsSelected)) ++selected;
    }
    image.assign((showRoot ? 1 : 0) + ancestors.size(), ltNone);
    const bool lines = paint.Contains(toShowTreeLines) && !(paint.Contains(toHideTreeLinesIfThemed) &&
                                                            t.TreeStates().Contains(TLazyTreeState::tsUseThemes));
    if (!lines || image.empty()) return selected;
    auto later = [&](PLazyNode n) { return t.GetNextVisibleSiblingNoInit(n) != nullptr; };
    auto earlier = [&](PLazyNode n) { return t.GetPreviousVisibleSiblingNoInit(n) != nullptr; };
    const size_t own = image.size() - 1;
    // Entry own - 1 - i belongs to ancestors[i]; without the root shown the top level has none.
    for (size_t i = 0; i < ancestors.size() && i < own; ++i)
        image[own - 1 - i] = (above ? earlier(ancestors[i]) : later(ancestors[i])) ? ltTopDown : ltNone;
    const bool top = ancestors.empty();
    if (above) {
        const bool lowerOrLater = !top || later(node);
        image[own] =
            earlier(node) ? (lowerOrLater ? ltTopDownRight : ltTopRight) : (lowerOrLater ? ltBottomRight : ltRight);
    } else if (!top) {
        image[own] = later(node) ? ltTopDownRight : ltTopRight;
    } else {
        const bool first = !earlier(node), last = !later(node);
        image[own] = first && last ? ltRight : last ? ltTopRight : first ? ltBottomRight : ltTopDownRight;
    }
    if (t.TreeStates().Contains(TLazyTreeState::tsUseExplorerTheme) && node->ChildCount > 0) image[own] = ltNone;
    return selected;
}

// The model of a band: each level's from the level after it, right to left.
TLineImage ModelBands(const TLineImage& image, bool open) {
    TLineImage bands(image.size(), ltNone);
    for (int i = int(image.size()) - 1; i >= 0; --i) {
        const TLTLineType t = image[size_t(i)];
        if (open) {
            bands[size_t(i)] = ltLeft;
        } else if (t == ltNone || t == ltTopDown) {
            const bool last = i + 1 >= int(image.size());
            const TLTLineType next = last ? ltNone : image[size_t(i + 1)];
            bands[size_t(i)] = last ? ltLeft : (next == ltNone || next == ltTopRight) ? bands[size_t(i + 1)] : ltLeft;
        } else if (t == ltLeft || t == ltLeftBottom) {
            bands[size_t(i)] = t;
        } else {
            bands[size_t(i)] = ltLeftBottom;
        }
    }
    return bands;
}

}  // namespace

// The line images of rows asked for in display order, each made from the row's before it, are the
// images made from each row's own ancestors: random trees with hidden, filtered, collapsed and
// selected nodes, every shape option, windows starting anywhere.
TEST(LazyTreePaint, LineImagesMadeRowAfterRowAreThoseOfEachRowsAncestors) {
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        RandomLineTree r(seed);
        TLazyStringTree& t = *r.tree;
        SCOPED_TRACE(("seed " + QString::number(seed) + ": " + r.options).toStdString());
        std::vector<PLazyNode> rows;
        for (PLazyNode n = t.GetFirstVisible(nullptr, true); n; n = t.GetNextVisible(n, true)) rows.push_back(n);
        ASSERT_FALSE(rows.empty());
        for (int window = 0; window < 4; ++window) {
            TLineImageBuilder builder(t);
            const size_t first = window == 0 ? 0 : r.Pick(uint32_t(rows.size()));
            for (size_t i = first; i < rows.size() && i < first + 40; ++i) {
                TLineImage expected;
                const int selected = ModelLineImage(t, rows[i], expected);
                ASSERT_EQ(builder.Build(rows[i]), selected) << "row " << i;
                ASSERT_EQ(builder.Image(), expected) << "row " << i;
                int lastLine = -1;
                for (int k = int(expected.size()) - 2; k >= 0 && lastLine < 0; --k)
                    if (expected[size_t(k)] != ltNone) lastLine = k;
                ASSERT_EQ(builder.LastAncestorLine(), lastLine) << "row " << i;
            }
        }
    }
}

// The band of each level, found from the row's line image without walking the levels after it,
// is the band the right-to-left model gives: every own entry, open or not, ancestors with and
// without lines.
TEST(LazyTreePaint, BandsOfALineImage) {
    std::mt19937 rng(7);
    const TLTLineType owns[] = {ltNone, ltBottomRight, ltTopDown, ltTopDownRight, ltRight, ltTopRight};
    for (int run = 0; run < 400; ++run) {
        TLineImage image(1 + rng() % 7, ltNone);
        for (size_t k = 0; k + 1 < image.size(); ++k) image[k] = rng() % 3 == 0 ? ltTopDown : ltNone;
        image.back() = owns[rng() % 6];
        for (const bool open : {false, true}) {
            const TLineImage expected = ModelBands(image, open);
            for (int i = 0; i < int(image.size()); ++i)
                ASSERT_EQ(TBaseLazyTree::BandEntry(image, i, open), expected[size_t(i)])
                    << "run " << run << ", level " << i;
        }
    }
}

// Drawing only the levels inside the window paints what drawing every level paints (a handler told
// of each level sees them all): random trees and options, windows scrolled sideways.
TEST(LazyTreePaint, LevelsOutsideTheWindowAreNotDrawnAndNothingChanges) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RandomLineTree r(seed);
        TLazyStringTree& t = *r.tree;
        SCOPED_TRACE(("seed " + QString::number(seed) + ": " + r.options).toStdString());
        const int bottom = std::max(0, int(t.RootNode()->TotalHeight) - 120);
        for (const int left : {0, 50, 333}) {
            for (const int top : {0, bottom}) {
                const TRect window{left, top, left + 250, top + 120};
                t.OnBeforeDrawTreeLine = nullptr;
                const QImage some = RenderLines(t, window);
                t.OnBeforeDrawTreeLine = [](TBaseLazyTree*, PLazyNode, int, int&) {};
                const QImage every = RenderLines(t, window);
                t.OnBeforeDrawTreeLine = nullptr;
                ASSERT_EQ(some, every) << left << "," << top;
            }
        }
    }
}

// The bottom window of a chain of nested nodes: each row's line image is made from the row's
// before it, and only the levels inside the window are drawn. Rows x depth would be a hundred
// thousand levels looked at.
TEST(LazyTreePaint, AWindowOfADeepChainLooksAtItsAncestorsOnce) {
    constexpr uint64_t kDepth = 3000;
    TLazyStringTree t;
    t.resize(300, 200);
    t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + toShowTreeLines + toShowRoot);
    EXPECT_TRUE(t.BeginUpdate());
    PLazyNode n = nullptr;
    for (uint64_t i = 0; i < kDepth; ++i) n = t.AddChild(n);
    t.EndUpdate();
    t.FullExpand();
    t.show();
    const int height = int(t.RootNode()->TotalHeight);
    const int depthX = int(kDepth) * int(t.Indent());
    for (const TLTLineMode mode : {TLTLineMode::lmNormal, TLTLineMode::lmBands}) {
        t.SetLineMode(mode);
        // Scrolled to the bottom rows, sideways to their deepest levels and to the first ones.
        for (const int left : {depthX - 250, 0}) {
            const uint64_t before = lazytree::tLineLevels;
            RenderLines(t, TRect{left, height - 200, left + 300, height});
            const uint64_t rows = 200 / t.DefaultNodeHeight() + 2;
            EXPECT_LE(lazytree::tLineLevels - before, 2 * kDepth + rows * (300 / t.Indent() + 8)) << left;
        }
    }
}

// In a shown window the tree's viewport is painted ahead of the window's repaint and the paint event
// only copies that picture: the window shows what the tree paints inside an event of its own (a
// grab), after the first showing, after one row is asked for, and after a scroll.
TEST(LazyTreePaint, TheWindowShowsWhatTheTreePaints) {
    ScanTree s(false);
    auto& columns = s.tree.Header().Columns();
    for (int w : {120, 90}) columns.Add()->SetWidth(w);
    columns[1].SetColor(0x00C0FF);
    s.tree.Header().SetOptions(s.tree.Header().Options() + TLTHeaderOption::hoVisible);
    s.tree.TreeOptions().SetPaintOptions(s.tree.TreeOptions().PaintOptions() + toShowVertGridLines +
                                         toShowHorzGridLines);
    s.tree.SetRootNodeCount(40);
    s.tree.resize(260, 200);
    s.tree.show();
    QApplication::processEvents();
    // The activation gave the tree the focus outside any event: its focus step is told, and its
    // repaint done, before the rows are counted.
    ASSERT_TRUE(plat::focusNotices::TellWaiting());
    QApplication::processEvents();
    QWidget* viewport = s.tree.viewport();
    auto onScreen = [&] {
        auto* image = dynamic_cast<QImage*>(s.tree.backingStore()->paintDevice());
        return image ? image->copy(QRect(viewport->mapTo(&s.tree, QPoint(0, 0)), viewport->size()))
                           .convertToFormat(QImage::Format_RGB32)
                     : QImage();
    };
    auto own = [&] { return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage first = onScreen();
    ASSERT_FALSE(first.isNull()) << "a raster backing store";
    EXPECT_EQ(first, own());

    // One row changes: the repaint paints its rectangle only, and the rest of the window stays.
    s.getTextCalls = 0;
    viewport->repaint();
    const int whole = s.getTextCalls;
    PLazyNode third = s.tree.GetFirst()->NextSibling->NextSibling;
    s.getTextCalls = 0;
    s.tree.SetSelected(third, true);
    QApplication::processEvents();
    EXPECT_GT(s.getTextCalls, 0);
    EXPECT_LT(s.getTextCalls * 4, whole) << "only the row asked for is painted";
    EXPECT_EQ(onScreen(), own());

    s.tree.SetOffsetY(-50);
    QApplication::processEvents();
    EXPECT_EQ(onScreen(), own());
}

// A change of the tree that repaints its whole viewport (the main column, a column's colour or
// alignment, the header's options) takes the road of its other changes: painted once, ahead of the
// window's repaint, not put off by that repaint and painted in a second one.
TEST(LazyTreePaint, AWholeViewportChangeIsPaintedInOneRepaint) {
    ScanTree s(false);
    auto& columns = s.tree.Header().Columns();
    for (int w : {120, 90}) columns.Add()->SetWidth(w);
    s.tree.Header().SetOptions(s.tree.Header().Options() + TLTHeaderOption::hoVisible);
    s.tree.SetRootNodeCount(40);
    s.tree.resize(260, 200);
    s.tree.show();
    QApplication::processEvents();
    QWidget* viewport = s.tree.viewport();
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    viewport->installEventFilter(&paints);
    auto onScreen = [&] {
        auto* image = dynamic_cast<QImage*>(s.tree.backingStore()->paintDevice());
        return image ? image->copy(QRect(viewport->mapTo(&s.tree, QPoint(0, 0)), viewport->size()))
                           .convertToFormat(QImage::Format_RGB32)
                     : QImage();
    };
    struct Change {
        const char* name;
        std::function<void()> make;
    } changes[] = {
        {"main column", [&] { s.tree.Header().SetMainColumn(1); }},
        {"column colour", [&] { columns[1].SetColor(0x00C0FF); }},
        {"column alignment", [&] { columns[0].SetAlignment(TAlignment::taRightJustify); }},
        {"header options",
         [&] { s.tree.Header().SetOptions(s.tree.Header().Options() + TLTHeaderOption::hoHotTrack); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        paints.count = 0;
        s.getTextCalls = 0;
        change.make();
        QApplication::processEvents();
        EXPECT_EQ(paints.count, 1);
        EXPECT_GT(s.getTextCalls, 0);
        EXPECT_EQ(onScreen(), viewport->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
    viewport->removeEventFilter(&paints);
}

// A paint handler that raises: the error reaches the caller, the tree is not left painting, and the
// next paint paints its rows.
TEST(LazyTreePaint, TheTreePaintsAgainAfterAPaintHandlerRaised) {
    struct Case {
        const char* name;
        std::function<void(TLazyStringTree&, const bool&)> arm;
    };
    const Case cases[] = {
        {"before the paint",
         [](TLazyStringTree& t, const bool& raise) {
             t.OnBeforePaint = [&raise](TBaseLazyTree*, TCanvas*) {
                 if (raise) throw std::runtime_error("before paint failed");
             };
         }},
        {"a row's erase",
         [](TLazyStringTree& t, const bool& raise) {
             t.OnBeforeItemErase = [&raise](TBaseLazyTree*, TCanvas*, PLazyNode, const TRect&, TColor&,
                                            TItemEraseAction&) {
                 if (raise) throw std::runtime_error("erase failed");
             };
         }},
        {"after the paint",
         [](TLazyStringTree& t, const bool& raise) {
             t.OnAfterPaint = [&raise](TBaseLazyTree*, TCanvas*) {
                 if (raise) throw std::runtime_error("after paint failed");
             };
         }},
    };
    for (const Case& c : cases) {
        for (const bool unbuffered : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unbuffered ? ", unbuffered" : ", buffered"));
            TLazyStringTree t;
            int texts = 0;
            t.OnGetText = [&texts](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
                ++texts;
                text = QStringLiteral("Meter %1").arg(n->Index);
            };
            bool raise = true;
            c.arm(t, raise);
            t.SetRootNodeCount(5);
            t.resize(300, 200);
            TLTInternalPaintOptions options{poBackground};
            if (unbuffered) options += poUnbuffered;
            QImage image(300, 200, QImage::Format_RGB32);
            {
                TCanvas canvas(&image);
                EXPECT_THROW(t.PaintTree(canvas, TRect{0, 0, 300, 200}, QPoint(0, 0), options), std::runtime_error);
            }
            raise = false;
            EXPECT_FALSE(t.TreeStates().Contains(TLazyTreeState::tsPainting)) << "the tree is left painting";
            texts = 0;
            {
                TCanvas canvas(&image);
                t.PaintTree(canvas, TRect{0, 0, 300, 200}, QPoint(0, 0), options);
            }
            EXPECT_GT(texts, 0) << "the next paint paints no row";
        }
    }
}

namespace {

// A shown string tree whose cell paint handler answers the content margin (and may raise or touch a
// row while it does), with the viewport's paint events counted.
struct MarginTree {
    struct Paints : QObject {
        int count = 0;
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                ++count;
                region += static_cast<QPaintEvent*>(e)->region();
            }
            return false;
        }
    };
    QWidget form;
    TLazyStringTree* tree = new TLazyStringTree(&form);
    Paints paints;
    bool raise = false;
    PLazyNode touch = nullptr;  // invalidated by the handler while it answers
    int marginAsks = 0;

    MarginTree() {
        form.resize(320, 220);
        tree->setGeometry(0, 0, 300, 200);
        tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode node, TColumnIndex, TVSTTextType, QString& text) {
            text = QStringLiteral("row %1 with a text that runs far past the right edge of the window, far")
                       .arg(node->Index);
        };
        tree->OnBeforeCellPaint = [this](TBaseLazyTree* sender, TCanvas*, PLazyNode, TColumnIndex,
                                         TLTCellPaintMode mode, const TRect&, TRect& content) {
            if (mode != TLTCellPaintMode::cpmGetContentMargin) return;
            ++marginAsks;
            content.Right -= 3;
            if (touch) (void)sender->InvalidateNode(touch);
            if (raise) throw std::runtime_error("margin handler failed");
        };
        tree->SetRootNodeCount(30);
        form.show();
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
        (void)plat::focusNotices::TellWaiting();
        QApplication::processEvents();
        tree->viewport()->installEventFilter(&paints);
    }
    PLazyNode Row(int index) const {
        PLazyNode n = tree->GetFirst();
        while (n && index-- > 0) n = n->NextSibling;
        return n;
    }
    // The viewport's paints that `act` leads to, once the events it left are handled.
    void PaintsAfter(const std::function<void()>& act) {
        QApplication::processEvents();
        paints.count = 0;
        paints.region = QRegion();
        act();
        QApplication::processEvents();
    }
};

}  // namespace

// Asking a cell's content margin (for a text rectangle, a tooltip) repaints nothing of its own: what
// was waiting for a repaint is painted as before, and what the handler touched while answering is not.
TEST(LazyTreePaint, AskingAContentMarginRepaintsOnlyWhatWasWaiting) {
    struct Case {
        const char* name;
        std::function<void(MarginTree&)> ask;
        int waitingRow;  // invalidated before the question; -1: none
        int touchedRow;  // invalidated by the handler; -1: none
    };
    auto textRect = [](MarginTree& t) { (void)t.tree->GetDisplayRect(t.tree->GetFirst(), NoColumn, true, true, true); };
    auto tooltip = [](MarginTree& t) {
        t.tree->SetShowHint(true);
        t.tree->HintMode = TLTHintMode::hmTooltip;
        t.tree->HintAnimation = THintAnimationType::hatNone;
        const TRect r = t.tree->GetDisplayRect(t.Row(1), NoColumn, true, true, true);
        const QPoint p(r.Left + 5, (r.Top + r.Bottom) / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(t.tree->viewport()->mapToGlobal(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree->viewport(), &move);
    };
    const Case cases[] = {
        {"a text rectangle", textRect, -1, -1},
        {"a tooltip over a clipped text", tooltip, -1, -1},
        {"a text rectangle with a row waiting", textRect, 4, -1},
        {"a text rectangle whose handler touches a row", textRect, -1, 6},
        {"a tooltip with a row waiting and one touched", tooltip, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarginTree t;
        t.PaintsAfter([] {});
        ASSERT_EQ(t.paints.count, 0) << "an idle window";
        QRegion waiting;
        t.PaintsAfter([&] {
            if (c.waitingRow >= 0)
                waiting = t.tree->InvalidateNode(t.Row(c.waitingRow)).toQRect() & t.tree->viewport()->rect();
            t.touch = c.touchedRow >= 0 ? t.Row(c.touchedRow) : nullptr;
            c.ask(t);
            t.touch = nullptr;
        });
        EXPECT_GT(t.marginAsks, 0);
        EXPECT_EQ(t.paints.region, waiting) << "repainted " << t.paints.region.boundingRect().width() << "x"
                                            << t.paints.region.boundingRect().height() << " at "
                                            << t.paints.region.boundingRect().y();
    }
}

// A margin handler that raises: the error reaches the caller and the tree goes on painting its changes.
TEST(LazyTreePaint, AContentMarginHandlerThatRaisesLeavesTheTreePainting) {
    MarginTree t;
    t.raise = true;
    EXPECT_THROW((void)t.tree->GetDisplayRect(t.tree->GetFirst(), NoColumn, true, true, true), std::runtime_error);
    t.raise = false;
    EXPECT_TRUE(t.tree->updatesEnabled());
    EXPECT_TRUE(t.tree->viewport()->updatesEnabled());
    QRegion row;
    t.PaintsAfter([&] { row = t.tree->InvalidateNode(t.Row(2)).toQRect() & t.tree->viewport()->rect(); });
    EXPECT_FALSE(row.isEmpty());
    EXPECT_EQ(t.paints.region, row) << "a change of the tree is painted";
}

// Painted straight onto the target, the tree gives the row picture's pixels inside the window and
// leaves the target around it as it was, with columns cut by the window's left and right edges and
// rows cut by its top and bottom; the target canvas clips as before afterwards.
TEST(LazyTreePaint, PaintingStraightOntoTheTargetStaysInsideTheWindow) {
    struct Case {
        const char* name;
        int columns;
        TRect window;
        QPoint target;
    };
    const Case cases[] = {
        {"no columns, window from x 40 inside a row", 0, TRect{40, 9, 300, 130}, QPoint(10, 10)},
        {"columns, the third cut by the right edge", 3, TRect{0, 0, 300, 200}, QPoint(0, 0)},
        {"columns, window inside a row and a column", 3, TRect{50, 27, 290, 150}, QPoint(15, 25)},
        {"columns, below the last row", 3, TRect{0, 200, 330, 280}, QPoint(5, 5)},
    };
    const TLTInternalPaintOptions base{poBackground, poColumnColor, poDrawFocusRect, poDrawSelection, poGridLines};
    const QRgb untouched = QColor(Qt::magenta).rgb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTree s(false);
        s.tree.TreeOptions().SetPaintOptions(s.tree.TreeOptions().PaintOptions() + toShowHorzGridLines +
                                             toShowVertGridLines + toFullVertGridLines);
        for (int i = 0; i < c.columns; ++i) {
            s.tree.Header().Columns().Add()->SetWidth(110);
            s.tree.Header().Columns()[i].SetColor(TColor(0x203040 * (i + 1)));
        }
        for (int i = 0; i < 12; ++i) s.tree.AddChild(nullptr);
        auto render = [&](TLTInternalPaintOptions options, bool fillAfter) {
            QImage image(420, 320, QImage::Format_RGB32);
            image.fill(untouched);
            TCanvas canvas(&image);
            s.tree.PaintTree(canvas, c.window, c.target, options);
            if (fillAfter) {
                canvas.Brush().SetColor(kBack);
                canvas.FillRect(TRect{0, 0, 420, 320});
            }
            canvas.Release();
            return image;
        };
        const QImage buffered = render(base, false);
        const QImage direct = render(base + poUnbuffered, false);
        const QRect target(c.target, QSize(c.window.Width(), c.window.Height()));
        QRect differ, outside;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                if (!target.contains(x, y)) {
                    if (direct.pixel(x, y) != untouched) outside |= QRect(x, y, 1, 1);
                } else if (direct.pixel(x, y) != buffered.pixel(x, y)) {
                    differ |= QRect(x, y, 1, 1);
                }
            }
        EXPECT_TRUE(differ.isEmpty()) << "differs from the row picture in " << differ.x() << "," << differ.y() << " "
                                      << differ.width() << "x" << differ.height();
        EXPECT_TRUE(outside.isEmpty()) << "painted outside the window in " << outside.x() << "," << outside.y() << " "
                                       << outside.width() << "x" << outside.height();
        EXPECT_EQ(Bounds(render(base + poUnbuffered, true), QRect(0, 0, 420, 320), kBack), QRect(0, 0, 420, 320))
            << "the canvas clips after the paint";
    }
}
