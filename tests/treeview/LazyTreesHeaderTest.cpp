// The header as shown and used: cell layout, painting (fixed cells on top, edges, pressed cells, sort
// glyph over the image, drop marks), border and column dragging, click-to-sort, fitting, and the
// drag picture that follows a dragged column or rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <climits>

#include "platform/ImageList.h"
#include "platform/Themes.h"
#include "tests/support/TestSupport.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using plat::TRect;

namespace {

struct HeaderTree {
    TLazyStringTree tree;
    explicit HeaderTree(int count, int width = 100, bool themed = false) {
        // Unthemed, the header draws the edge table these tests read.
        if (!themed)
            tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() - TLTPaintOption::toThemeAware);
        tree.show();
        tree.resize(300 + tree.width() - tree.viewport()->width(), 200 + tree.height() - tree.viewport()->height());
        for (int i = 0; i < count; ++i) Columns().Add()->SetWidth(width);
        Header().SetOptions(Header().Options() + hoVisible);
        QApplication::processEvents();
    }
    TLTHeader& Header() { return tree.Header(); }
    TLazyTreeColumns& Columns() { return tree.Header().Columns(); }
    TLazyTreeColumn& Col(int i) { return Columns()[i]; }
    QWidget* Bar() { return tree.HeaderBar(); }
    // A picture of the header strip as it shows now.
    QImage Shot() {
        QImage image(tree.viewport()->width(), Header().Height(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        EXPECT_TRUE(Columns().PaintHeader(p, TRect(0, 0, image.width(), image.height()), int(tree.OffsetX())));
        return image;
    }
    void Mouse(QEvent::Type type, QPoint atBar, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, atBar, Bar()->mapToGlobal(atBar), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(Bar(), &e);
    }
    void Drag(QPoint from, QPoint to) {
        Mouse(QEvent::MouseButtonPress, from);
        const QPoint mid = (from + to) / 2;
        Mouse(QEvent::MouseMove, mid);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
    }
};

// Every cell filled with its own colour through owner drawing, so painted places can be read back.
void PaintCellsInColours(HeaderTree& t, std::vector<QColor> colours) {
    t.Header().SetOptions(t.Header().Options() + hoOwnerDraw);
    for (int i = 0; i < t.Columns().Count(); ++i) t.Col(i).SetStyle(TLazyTreeColumnStyle::vsOwnerDraw);
    t.Header().OnHeaderDraw = [colours](TLTHeader*, plat::TCanvas& canvas, TLazyTreeColumn* column, const TRect& r,
                                        bool, bool, TLTDropMarkMode) {
        canvas.Painter()->fillRect(r.toQRect(), colours[size_t(column->Index())]);
    };
}

}  // namespace

TEST(LazyTreeHeaderPaint, LayoutHeaderCellPlacesImageTextAndSortGlyph) {
    HeaderTree t(2);
    TLazyTreeColumn& c = t.Col(1);  // not the main column: images move 2 pixels left
    const TRect client(2, 2, 98, 22);  // W 96, H 20
    const QSize text(30, 13), glyph(16, 16), sort(10, 10), none;
    using L = TLTHeaderColumnLayout;
    using A = TAlignment;
    struct Case {
        const char* name;
        L layout;
        A alignment;
        bool rtl;
        QSize sortSize;
        QPoint glyphPos;
        TRect text;
        QPoint sortPos;
    } cases[] = {
        {"left, image left", L::blGlyphLeft, A::taLeftJustify, false, none, {4, 4}, {25, 5, 55, 18}, {}},
        {"left, image right", L::blGlyphRight, A::taLeftJustify, false, none, {37, 4}, {6, 5, 36, 18}, {}},
        {"right, image left", L::blGlyphLeft, A::taRightJustify, false, none, {43, 4}, {64, 5, 94, 18}, {}},
        {"centre, image left", L::blGlyphLeft, A::taCenter, false, none, {23, 4}, {44, 5, 74, 18}, {}},
        // Right to left swaps the sides: a left caption is laid out from the right.
        {"right-to-left, left", L::blGlyphLeft, A::taLeftJustify, true, none, {43, 4}, {64, 5, 94, 18}, {}},
        {"left, image on top", L::blGlyphTop, A::taLeftJustify, false, none, {40, -4}, {6, 15, 36, 28}, {}},
        {"left with sort glyph", L::blGlyphLeft, A::taLeftJustify, false, sort, {4, 4}, {25, 5, 55, 18}, {58, 7}},
    };
    for (const Case& k : cases) {
        c.SetLayout(k.layout);
        c.SetCaptionAlignment(k.alignment);
        c.SetBiDiMode(k.rtl ? TColumnBiDiMode::bdRightToLeft : TColumnBiDiMode::bdLeftToRight);
        const THeaderCellLayout l = c.LayoutHeaderCell(client, text, glyph, k.sortSize);
        EXPECT_EQ(l.GlyphPos, k.glyphPos) << k.name;
        EXPECT_EQ(l.TextBounds, k.text) << k.name;
        if (!k.sortSize.isEmpty()) EXPECT_EQ(l.SortGlyphPos, k.sortPos) << k.name;
    }
    // The main column's image stays where the layout put it.
    t.Col(0).SetCaptionAlignment(A::taLeftJustify);
    EXPECT_EQ(t.Col(0).LayoutHeaderCell(client, text, glyph, none).GlyphPos, QPoint(6, 4));
    // A sort glyph alone is centred.
    EXPECT_EQ(c.LayoutHeaderCell(client, none, none, sort).SortGlyphPos, QPoint(2 + 43, 2 + 5));
}

TEST(LazyTreeHeaderPaint, FixedCellsStayOnTopOfScrolledOnes) {
    HeaderTree t(4);
    t.Col(0).SetOptions(t.Col(0).Options() + coFixed);
    PaintCellsInColours(t, {Qt::red, Qt::green, Qt::blue, Qt::yellow});
    ASSERT_EQ(t.tree.RangeX(), t.Columns().TotalWidth());
    t.tree.SetOffsetX(-50);
    ASSERT_EQ(t.tree.OffsetX(), -50);
    const QImage shot = t.Shot();
    EXPECT_EQ(QColor(shot.pixel(10, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(99, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(100, 5)), QColor(Qt::green));  // header x 150
    EXPECT_EQ(QColor(shot.pixel(150, 5)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(299, 5)), QColor(Qt::yellow));
}

TEST(LazyTreeHeaderPaint, LastCellLosesItsRightEdgeOnlyWhenAutoResizedInABevelledTree) {
    struct Case {
        TLTHeaderStyle style;
        bool autoResize, bevel, rightEdge;
    } cases[] = {
        {TLTHeaderStyle::hsFlatButtons, true, true, false},
        {TLTHeaderStyle::hsPlates, true, true, false},
        {TLTHeaderStyle::hsThickButtons, true, true, true},
        {TLTHeaderStyle::hsFlatButtons, false, true, true},
        {TLTHeaderStyle::hsFlatButtons, true, false, true},
    };
    for (const Case& k : cases) {
        HeaderTree t(2);
        t.Header().SetStyle(k.style);
        if (k.bevel) t.tree.SetBevelKind(TBevelKind::bkFlat);
        if (k.autoResize) t.Header().SetOptions(t.Header().Options() + hoAutoResize);
        t.Col(1).SetWidth(100);
        const QImage shot = t.Shot();
        const int lastRight = t.Col(1).GetRect().Right - 1 + int(t.tree.OffsetX());
        const QColor edge(shot.pixel(lastRight, t.Header().Height() / 2));
        const QColor face = plat::ToQColor(plat::clBtnFace);
        EXPECT_EQ(edge != face, k.rightEdge) << int(k.style) << k.autoResize << k.bevel;
        // The first cell keeps its right edge in every case.
        EXPECT_NE(QColor(shot.pixel(99, t.Header().Height() / 2)), face);
    }
}

TEST(LazyTreeHeaderPaint, PressedCellMovesItsFaceAndOverlappingSortGlyphHidesTheImage) {
    HeaderTree t(2);
    t.Col(1).SetText(QStringLiteral("Value"));
    std::vector<TRect> textRects;
    t.Header().SetOptions(t.Header().Options() + hoOwnerDraw);
    t.Header().OnHeaderDrawQueryElements = [](TLTHeader*, THeaderPaintInfo&, THeaderPaintElements& e) {
        e += THeaderPaintElement::hpeText;
    };
    t.Header().OnAdvancedHeaderDraw = [&](TLTHeader*, THeaderPaintInfo& info, THeaderPaintElements e) {
        if (e.Contains(THeaderPaintElement::hpeText) && info.Column && info.Column->Index() == 1)
            textRects.push_back(info.TextRectangle);
    };
    t.Shot();
    t.Mouse(QEvent::MouseButtonPress, QPoint(150, 5));
    t.Shot();
    ASSERT_EQ(textRects.size(), 2u);
    EXPECT_EQ(textRects[1].Left, textRects[0].Left + 1);
    EXPECT_EQ(textRects[1].Top, textRects[0].Top + 1);
    t.Mouse(QEvent::MouseButtonRelease, QPoint(150, 5));

    // A sort glyph pushed over the image in a narrow cell hides the image.
    plat::TImageList images(16, 16);
    plat::TBitmap square;
    square.SetSize(16, 16);
    images.Add(square);
    t.Header().SetImages(&images);
    t.Header().SetOptions(t.Header().Options() + hoShowImages);
    t.Col(1).SetImageIndex(0);
    t.Header().SetSortColumn(1);
    t.Shot();
    EXPECT_TRUE(t.Col(1).HasImage());
    t.Col(1).SetWidth(30);
    t.Shot();
    EXPECT_FALSE(t.Col(1).HasImage());
    t.Header().SetImages(nullptr);
}

// Themed, the background and each cell are the style's header item in the cell's state, the caption
// keeps its colour when hot and the sort arrow is the style's.
TEST(LazyTreeHeaderPaint, AThemedTreeDrawsTheHeaderThroughTheThemePainter) {
    HeaderTree t(2, 100, true);
    ASSERT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsUseThemes));
    const int h = t.Header().Height();
    // What the theme painter draws for the background and the two cells in the given states.
    auto expected = [&](int state0, int state1) {
        QImage image(t.tree.viewport()->width(), h, QImage::Format_ARGB32);
        image.fill(Qt::black);
        plat::TCanvas canvas(&image);
        const plat::TThemeData theme = plat::OpenThemeData(&t.tree, u"header");
        plat::DrawThemeBackground(theme, canvas, plat::HP_HEADERITEM, plat::HIS_NORMAL, TRect(0, 0, image.width(), h));
        plat::DrawThemeBackground(theme, canvas, plat::HP_HEADERITEM, state0, TRect(0, 0, 100, h));
        plat::DrawThemeBackground(theme, canvas, plat::HP_HEADERITEM, state1, TRect(100, 0, 200, h));
        return image;
    };
    EXPECT_EQ(t.Shot(), expected(plat::HIS_NORMAL, plat::HIS_NORMAL));
    t.Mouse(QEvent::MouseButtonPress, QPoint(150, 5));
    EXPECT_EQ(t.Shot(), expected(plat::HIS_NORMAL, plat::HIS_PRESSED));
    t.Mouse(QEvent::MouseButtonRelease, QPoint(150, 5));
    // Without themes the same header shows the edges instead.
    t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() - TLTPaintOption::toThemeAware);
    EXPECT_NE(t.Shot(), expected(plat::HIS_NORMAL, plat::HIS_NORMAL));
    t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() + TLTPaintOption::toThemeAware);

    // The sort arrow: the theme's, up for ascending and down for descending, where the glyph goes
    // (read from the advanced owner draw, which paints the empty captions).
    std::vector<QPoint> at;
    t.Header().SetOptions(t.Header().Options() + hoOwnerDraw);
    t.Header().OnHeaderDrawQueryElements = [](TLTHeader*, THeaderPaintInfo&, THeaderPaintElements& e) {
        e += THeaderPaintElement::hpeText;
    };
    t.Header().OnAdvancedHeaderDraw = [&](TLTHeader*, THeaderPaintInfo& info, THeaderPaintElements) {
        if (info.Column && info.Column->Index() == 0) at.push_back(info.SortGlyphPos);
    };
    t.Header().SetSortColumn(0);
    auto withArrow = [&](int state) {
        QImage image = expected(plat::HIS_NORMAL, plat::HIS_NORMAL);
        plat::TCanvas canvas(&image);
        const TRect r(at.back().x(), at.back().y(), at.back().x() + 16, at.back().y() + 16);
        plat::DrawThemeBackground(plat::OpenThemeData(&t.tree, u"header"), canvas, plat::HP_HEADERSORTARROW, state, r);
        return image;
    };
    const QImage up = t.Shot();
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(up, withArrow(plat::HSAS_SORTEDUP));
    t.Header().SetSortDirection(TSortDirection::sdDescending);
    const QImage down = t.Shot();
    EXPECT_EQ(down, withArrow(plat::HSAS_SORTEDDOWN));
    EXPECT_NE(up, down);
}

TEST(LazyTreeHeaderInput, DraggingAColumnDropsBeforeOrAfterAndShowsDropMarks) {
    HeaderTree t(3);
    std::vector<TLTDropMarkMode> marks;
    t.Header().SetOptions(t.Header().Options() + hoOwnerDraw);
    for (int i = 0; i < 3; ++i) t.Col(i).SetStyle(TLazyTreeColumnStyle::vsOwnerDraw);
    t.Header().OnHeaderDraw = [&](TLTHeader*, plat::TCanvas&, TLazyTreeColumn* c, const TRect&, bool, bool,
                                  TLTDropMarkMode mark) {
        if (c->Index() == 2) marks.push_back(mark);
    };
    // Column 0 over the left half of column 2: placed before it.
    t.Mouse(QEvent::MouseButtonPress, QPoint(50, 5));
    t.Mouse(QEvent::MouseMove, QPoint(120, 5));
    t.Mouse(QEvent::MouseMove, QPoint(220, 5));
    EXPECT_TRUE(t.Header().States().Contains(THeaderState::hsDragging));
    EXPECT_TRUE(t.Header().DragImage().Visible());
    marks.clear();
    t.Shot();
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back(), TLTDropMarkMode::dmmLeft);
    t.Mouse(QEvent::MouseMove, QPoint(280, 5));
    t.Shot();
    EXPECT_EQ(marks.back(), TLTDropMarkMode::dmmRight);
    t.Mouse(QEvent::MouseMove, QPoint(220, 5));
    int draggedColumn = -1;
    t.Header().OnHeaderDragged = [&](TLTHeader*, TColumnIndex c, TColumnPosition) { draggedColumn = c; };
    t.Mouse(QEvent::MouseButtonRelease, QPoint(220, 5));
    EXPECT_EQ(draggedColumn, 0);
    EXPECT_EQ(t.Columns().PositionToIndex(), (std::vector<TColumnIndex>{1, 0, 2}));
    EXPECT_FALSE(t.Header().DragImage().Visible());

    // The right half places it after; a drop outside the window reports and keeps the order.
    t.Drag(QPoint(150, 5), QPoint(280, 5));  // column 0 now at position 1
    EXPECT_EQ(t.Columns().PositionToIndex(), (std::vector<TColumnIndex>{1, 2, 0}));
    TColumnIndex out = -1;
    t.Header().OnHeaderDraggedOut = [&](TLTHeader*, TColumnIndex c, QPoint) { out = c; };
    t.Drag(QPoint(50, 5), QPoint(50, 500));
    EXPECT_EQ(out, 1);
    EXPECT_EQ(t.Columns().PositionToIndex(), (std::vector<TColumnIndex>{1, 2, 0}));
}

TEST(LazyTreeHeaderInput, BorderDragResizesAndTheAutoSizeColumnPassesItToItsNeighbour) {
    HeaderTree t(3);
    const int y = 5;
    t.Drag(QPoint(100, y), QPoint(130, y));  // the first column's right border
    EXPECT_EQ(t.Col(0).Width(), 130);

    HeaderTree a(3);
    a.Header().SetAutoSizeIndex(0);
    a.Header().SetOptions(a.Header().Options() + hoAutoResize);
    ASSERT_EQ(a.Col(0).Width(), 100);
    a.Drag(QPoint(100, y), QPoint(80, y));
    EXPECT_EQ(a.Col(0).Width(), 80);
    EXPECT_EQ(a.Col(1).Width(), 120);
    EXPECT_EQ(a.Columns().TotalWidth(), 300);
}

TEST(LazyTreeHeaderInput, ClicksSortByTheColumnAndReverse) {
    HeaderTree t(3);
    t.Header().SetOptions(t.Header().Options() + hoHeaderClickAutoSort);
    t.Col(1).SetDefaultSortDirection(TSortDirection::sdDescending);
    std::vector<TColumnIndex> clicked;
    t.Header().OnHeaderClick = [&](TLTHeader*, const TLTHeaderHitInfo& hit) { clicked.push_back(hit.Column); };
    auto click = [&](int x) {
        t.Mouse(QEvent::MouseButtonPress, QPoint(x, 5));
        t.Mouse(QEvent::MouseButtonRelease, QPoint(x, 5));
    };
    click(150);
    EXPECT_EQ(t.Header().SortColumn(), 1);
    EXPECT_EQ(t.Header().SortDirection(), TSortDirection::sdDescending);
    click(150);
    EXPECT_EQ(t.Header().SortDirection(), TSortDirection::sdAscending);
    click(50);
    EXPECT_EQ(t.Header().SortColumn(), 0);
    EXPECT_EQ(t.Header().SortDirection(), TSortDirection::sdAscending);
    EXPECT_EQ(clicked, (std::vector<TColumnIndex>{1, 1, 0}));
    EXPECT_EQ(t.Columns().ClickIndex(), 0);
}

TEST(LazyTreeHeaderInput, DoubleClickOnABorderFitsTheWidestContent) {
    HeaderTree t(2);
    t.Header().SetOptions(t.Header().Options() + hoDblClickResize);
    t.tree.SetRootNodeCount(3);
    t.tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode node, TColumnIndex column, TVSTTextType, QString& text) {
        text = column == 1 && node->Index == 1 ? QStringLiteral("a much longer text in the second column")
                                               : QStringLiteral("x");
    };
    const int widest = t.tree.GetMaxColumnWidth(1, false);
    ASSERT_GT(widest, 100);
    t.Mouse(QEvent::MouseButtonPress, QPoint(200, 5));
    t.Mouse(QEvent::MouseButtonRelease, QPoint(200, 5));
    t.Mouse(QEvent::MouseButtonDblClick, QPoint(200, 5));
    t.Mouse(QEvent::MouseButtonRelease, QPoint(200, 5));
    EXPECT_EQ(t.Col(1).Width(), widest);
    EXPECT_EQ(t.Col(0).Width(), 100);
}

TEST(LazyTreeHeaderInput, FittingKeepsTheRowsItWalks) {
    // The image, margin and text handlers asked while the widest row is sought may delete none of
    // the rows walked: the walk goes on with the row asked about.
    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        HeaderTree t(2);
        t.tree.SetRootNodeCount(3);
        PLazyNode first = t.tree.GetFirst();
        bool deleted = false;
        auto remove = [&](TBaseLazyTree* s, PLazyNode node) {
            if (node == first && !std::exchange(deleted, true)) s->DeleteNode(first);
        };
        if (which == 0)
            t.tree.OnGetImageIndex = [&](TBaseLazyTree* s, PLazyNode node, TLTImageKind, TColumnIndex, bool&,
                                         int&) { remove(s, node); };
        else
            t.tree.OnPaintText = [&](TCustomLazyStringTree* s, TCanvas*, PLazyNode node, TColumnIndex, TVSTTextType) {
                remove(s, node);
            };
        EXPECT_THROW(t.tree.GetMaxColumnWidth(1, false), ELazyTreeAssertion);
        EXPECT_TRUE(deleted);
        EXPECT_EQ(t.tree.RootNodeCount(), 3u);
        t.tree.OnGetImageIndex = nullptr;
        t.tree.OnPaintText = nullptr;
    }
}

TEST(LazyTreeHeaderInput, AMultilineTextWrapsAtItsColumnWhenMeasured) {
    // The height of a wrapped text follows the room its column leaves it (the column less the
    // margins, and the indent in the main column), not the client width.
    HeaderTree t(2, 120);
    PLazyNode parent = t.tree.AddChild(nullptr);
    PLazyNode node = t.tree.AddChild(parent);
    t.tree.SetMultiLine(node, true);
    const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    auto wrapped = [&](int width) {
        TRect r{0, 0, width, 0};
        t.tree.Canvas().DrawText(text, r, plat::DT_CALCRECT | plat::DT_EDITCONTROL | plat::DT_NOPREFIX |
                                             plat::DT_WORDBREAK);
        return r.Height();
    };
    const int line = wrapped(100000);
    const int room = 120 - 2 * t.tree.TextMargin() - t.tree.Margin();
    const bool showRoot = t.tree.TreeOptions().PaintOptions().Contains(TLTPaintOption::toShowRoot);
    const int indent = int(t.tree.Indent()) * (1 + (showRoot ? 1 : 0));
    ASSERT_GT(wrapped(room - indent), wrapped(room));
    ASSERT_GT(wrapped(room), line);
    EXPECT_EQ(t.tree.ComputeNodeHeight(nullptr, node, 1, text), wrapped(room));
    EXPECT_EQ(t.tree.ComputeNodeHeight(nullptr, node, 0, text), wrapped(room - indent));
    EXPECT_EQ(t.tree.ComputeNodeHeight(nullptr, node, NoColumn, text), wrapped(t.tree.viewport()->width()));
}

TEST(LazyTreeHeaderInput, AMultilineNodeIsAsWideAsItsColumn) {
    struct Probe : TLazyStringTree {
        using TCustomLazyStringTree::DoGetNodeWidth;
    } tree;
    for (int i = 0; i < 2; ++i) tree.Header().Columns().Add()->SetWidth(120);
    tree.Header().SetOptions(tree.Header().Options() + hoVisible);
    tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& text) {
        text = QStringLiteral("x");
    };
    PLazyNode single = tree.AddChild(nullptr);
    PLazyNode multi = tree.AddChild(nullptr);
    tree.SetMultiLine(multi, true);
    for (TColumnIndex column : {0, 1}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(tree.DoGetNodeWidth(multi, column), 120);
        EXPECT_LT(tree.DoGetNodeWidth(single, column), 60);
    }
    // Without columns the text is measured.
    tree.Header().Columns().Clear();
    EXPECT_LT(tree.DoGetNodeWidth(multi, NoColumn), 60);
    tree.OnGetText = nullptr;
}

TEST(LazyTreeHeaderInput, ScrollIntoViewOfAColumn) {
    HeaderTree t(5);  // 500 wide in a 300 client
    t.Col(0).SetOptions(t.Col(0).Options() + coFixed);
    EXPECT_EQ(t.tree.RangeX(), 500);
    EXPECT_TRUE(t.tree.ScrollIntoView(4, false));
    EXPECT_EQ(t.tree.OffsetX(), -200);
    EXPECT_TRUE(t.tree.ScrollIntoView(1, false));  // left of the fixed area: back to the fixed edge
    EXPECT_EQ(t.tree.OffsetX(), 0);
    EXPECT_TRUE(t.tree.ScrollIntoView(0, false));  // fixed: nothing moves
    EXPECT_EQ(t.tree.OffsetX(), 0);
    EXPECT_FALSE(t.tree.ScrollIntoView(7, false));
}

// A horizontal page is the client less the fixed columns: what was hidden behind them comes out.
TEST(LazyTreeHeaderInput, AHorizontalPageLeavesOutTheFixedColumns) {
    HeaderTree t(10);  // 1000 wide in a 300 client
    t.tree.SetRootNodeCount(3);
    t.Col(0).SetOptions(t.Col(0).Options() + coFixed);
    QApplication::processEvents();
    ASSERT_EQ(t.Columns().GetVisibleFixedWidth(), 100);
    const int page = t.tree.viewport()->width() - 100;
    t.tree.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(t.tree.OffsetX(), -page);
    t.tree.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(t.tree.OffsetX(), 0);
    // Ctrl with the wheel pages sideways when Shift is held.
    const QPointF at(150, 20);
    QWheelEvent e(at, t.tree.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::ControlModifier | Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t.tree.viewport(), &e);
    EXPECT_EQ(t.tree.OffsetX(), -page);
    // Fixed columns wider than the client still leave a line's step forward.
    t.tree.SetOffsetX(0);
    t.Col(0).SetWidth(400);
    QApplication::processEvents();
    t.tree.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(t.tree.OffsetX(), -int(t.tree.ScrollBarOptions().HorizontalIncrement()));
}

namespace {

// A screen that is an image: grabs read it, puts write into it, and every grab is recorded.
class ImageScreen final : public ILTDragImageScreen {
public:
    QImage screen{400, 400, QImage::Format_ARGB32};
    std::vector<QRect> grabs;
    QImage presented;
    QPoint presentedAt;
    ImageScreen() {
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) screen.setPixel(x, y, qRgb(x % 256, y % 256, 7));
    }
    bool CanGrab() const override { return true; }
    QImage Grab(const QRect& R) override {
        grabs.push_back(R);
        return screen.copy(R);
    }
    void Put(const QImage& Image, QPoint At) override {
        QPainter p(&screen);
        p.drawImage(At, Image);
    }
    void Present(const QImage& Image, QPoint At) override {
        presented = Image;
        presentedAt = At;
    }
    void Hide() override { presented = QImage(); }
};

}  // namespace

TEST(LazyTreeDragImage, AlphaFadesFromTheCentreAndTheKeyIsClear) {
    TLazyStringTree tree;
    TLTDragImage& image = tree.DragImage();
    QImage picture(100, 100, QImage::Format_ARGB32);
    picture.fill(qRgb(10, 20, 30));
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    image.SetColorKey(plat::clWhite);
    image.PrepareDrag(picture, QPoint(0, 0), QPoint(50, 50));
    const QImage& a = image.DragImage();
    EXPECT_EQ(qAlpha(a.pixel(50, 50)), 255);
    EXPECT_EQ(qAlpha(a.pixel(75, 50)), 35);  // a quarter of the radius
    EXPECT_EQ(qAlpha(a.pixel(50, 100 - 1)) <= 6, true);
    EXPECT_EQ(qAlpha(a.pixel(50, 0)), 5);  // half the radius
    EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0);   // the colour key
    EXPECT_EQ(qRed(a.pixel(50, 50)), 10);  // colours stay
    image.EndDrag();
}

TEST(LazyTreeDragImage, MovesByStripsOrWholeAndEnds) {
    TLazyStringTree tree;
    TLTDragImage& image = tree.DragImage();
    auto owned = std::make_unique<ImageScreen>();
    ImageScreen& screen = *owned;
    image.SetScreen(std::move(owned));
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(qRgb(200, 0, 0));
    image.PrepareDrag(picture, QPoint(100, 100), QPoint(120, 110));
    EXPECT_FALSE(image.Visible());  // prepared hidden
    image.ShowDragImage();
    ASSERT_TRUE(image.Visible());
    EXPECT_EQ(screen.grabs.back(), QRect(100, 100, 40, 20));
    EXPECT_EQ(image.GetDragImageRect(), QRect(100, 100, 40, 20));

    EXPECT_FALSE(image.DragTo(QPoint(120, 110)));  // unmoved
    screen.grabs.clear();
    EXPECT_TRUE(image.DragTo(QPoint(120, 110), true));
    EXPECT_EQ(screen.grabs, (std::vector<QRect>{QRect(100, 100, 40, 20)}));

    // A small move reads only the newly covered strip, and the kept part still matches the screen.
    screen.grabs.clear();
    EXPECT_TRUE(image.DragTo(QPoint(125, 110)));
    EXPECT_EQ(image.ImagePosition(), QPoint(105, 100));
    ASSERT_EQ(screen.grabs.size(), 1u);
    EXPECT_EQ(screen.grabs[0], QRect(140, 100, 5, 20));
    EXPECT_EQ(image.BackImage(), screen.screen.copy(105, 100, 40, 20));

    // A move larger than the picture restores and reads the whole new place.
    screen.grabs.clear();
    EXPECT_TRUE(image.DragTo(QPoint(225, 110)));
    EXPECT_EQ(screen.grabs, (std::vector<QRect>{QRect(205, 100, 40, 20)}));
    EXPECT_EQ(image.BackImage(), screen.screen.copy(205, 100, 40, 20));

    // Horizontal only: a vertical move neither moves nor will move.
    image.SetMoveRestriction(TLTDragMoveRestriction::dmrHorizontalOnly);
    EXPECT_FALSE(image.WillMove(QPoint(225, 150)));
    EXPECT_FALSE(image.DragTo(QPoint(225, 150)));
    EXPECT_EQ(image.ImagePosition(), QPoint(205, 100));
    EXPECT_TRUE(image.WillMove(QPoint(226, 150)));

    image.EndDrag();
    EXPECT_FALSE(image.Visible());
    EXPECT_EQ(image.GetDragImageRect(), QRect(0, 0, 0, 0));
}

// Whatever the moves (both directions, diagonal, past the picture's size, under a restriction), the
// saved background is the screen under the picture's new place: the strips read and the part kept
// line up. Seeded; the seed is printed.
TEST(LazyTreeDragImage, RandomMovesKeepTheSavedBackgroundEqualToTheScreenUnderThePicture) {
    const uint32_t seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    for (int round = 0; round < 4; ++round) {
        TLazyStringTree tree;
        TLTDragImage& image = tree.DragImage();
        auto owned = std::make_unique<ImageScreen>();
        ImageScreen& screen = *owned;
        image.SetScreen(std::move(owned));
        image.SetMoveRestriction(TLTDragMoveRestriction(round % 3));
        const QSize size(random.bounded(5, 60), random.bounded(5, 60));
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(qRgb(200, 0, 0));
        QPoint mouse(200, 200);
        image.PrepareDrag(picture, mouse - QPoint(size.width() / 2, size.height() / 2), mouse);
        image.ShowDragImage();
        for (int step = 0; step < 60; ++step) {
            const int reach = random.bounded(3) == 0 ? 80 : 12;
            QPoint next = mouse + QPoint(random.bounded(-reach, reach + 1), random.bounded(-reach, reach + 1));
            next = QPoint(std::clamp(next.x(), 70, 330), std::clamp(next.y(), 70, 330));
            image.DragTo(next, random.bounded(10) == 0);
            mouse = next;
            const QRect place(image.ImagePosition(), size);
            ASSERT_TRUE(QRect(0, 0, 400, 400).contains(place));
            ASSERT_EQ(image.BackImage(), screen.screen.copy(place))
                << "round " << round << " step " << step << " at " << place.x() << "," << place.y();
        }
        image.EndDrag();
    }
}

namespace {
class RepaintTree : public TLazyStringTree {
public:
    using TBaseLazyTree::UpdateWindowAndDragImage;
};
}  // namespace

// A target tree repainted under the picture paints into the picture's saved background what its
// window shows there: scrolled, with a fixed column, and right to left.
TEST(LazyTreeDragImage, ATargetRepaintedUnderThePictureSavesWhatItsWindowShows) {
    enum Layout { Plain, Scrolled, FixedColumn, RightToLeft };
    for (Layout layout : {Plain, Scrolled, FixedColumn, RightToLeft}) {
        SCOPED_TRACE(int(layout));
        RepaintTree target;
        target.Header().SetOptions(target.Header().Options() + TLTHeaderOption::hoVisible);
        for (int i = 0; i < 3; ++i) {
            TLazyTreeColumn* c = target.Header().Columns().Add();
            c->SetWidth(i == 0 ? 70 : 300);
            c->SetText(QStringLiteral("C%1").arg(i));
            if (i == 0 && layout == FixedColumn) c->SetOptions(c->Options() + TLTColumnOption::coFixed);
        }
        target.OnGetText = [](TCustomLazyStringTree* t, PLazyNode n, TColumnIndex c, TVSTTextType, QString& text) {
            text = QStringLiteral("row %1 col %2").arg(n->Index).arg(c);
        };
        target.TreeOptions().SetPaintOptions(target.TreeOptions().PaintOptions() + TLTPaintOption::toShowVertGridLines +
                                             TLTPaintOption::toShowHorzGridLines);
        if (layout == RightToLeft) target.setLayoutDirection(Qt::RightToLeft);
        target.SetRootNodeCount(40);
        target.resize(300, 200);
        target.show();
        QApplication::processEvents();
        if (layout != Plain) target.SetOffsetXY(-130, -54);
        QApplication::processEvents();
        const QImage shown = target.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);

        TLazyStringTree source;
        TLTDragImage& image = source.DragImage();
        image.SetScreen(std::make_unique<ImageScreen>());
        const QRect area(10, 10, 200, 120);
        QImage picture(area.size(), QImage::Format_ARGB32);
        picture.fill(qRgb(200, 0, 0));
        const QPoint at = target.viewport()->mapToGlobal(area.topLeft());
        image.PrepareDrag(picture, at, at + QPoint(100, 60));
        image.ShowDragImage();
        ASSERT_TRUE(image.Visible());
        target.UpdateWindowAndDragImage(&source, target.viewport()->rect(), false, false);
        EXPECT_EQ(image.BackImage(), shown.copy(area));
        image.EndDrag();
    }
}

TEST(LazyTreeDragImage, NoImageKindPreparesNothing) {
    TLazyStringTree tree;
    tree.SetRootNodeCount(3);
    tree.show();
    tree.DragImageKind = TLTDragImageKind::diNoImage;
    tree.PrepareDragImage(QPoint(20, 5));
    EXPECT_TRUE(tree.DragImage().States().Empty());
    tree.DragImageKind = TLTDragImageKind::diComplete;
    tree.PrepareDragImage(QPoint(20, 5));
    EXPECT_TRUE(tree.DragImage().States().Contains(TLTDragImageState::disPrepared));
    EXPECT_EQ(tree.DragImage().DragImage().size(), QSize(tree.DragWidth, tree.DragHeight));
    tree.DragImage().EndDrag();
}

TEST(LazyTreeHeaderInput, SpringColumnsShareAWidthChange) {
    HeaderTree t(3);
    t.Header().SetOptions(t.Header().Options() + hoAutoSpring);
    t.Col(0).SetOptions(t.Col(0).Options() + coAutoSpring);
    t.Col(2).SetOptions(t.Col(2).Options() + coAutoSpring);
    ASSERT_TRUE(t.Header().UpdateSpringColumns());  // the width the changes are measured from
    const int frame = t.tree.width() - t.tree.viewport()->width();
    t.tree.resize(340 + frame, t.tree.height());
    QApplication::processEvents();
    EXPECT_EQ(t.Col(0).Width(), 120);
    EXPECT_EQ(t.Col(1).Width(), 100);
    EXPECT_EQ(t.Col(2).Width(), 120);
    t.tree.resize(341 + frame, t.tree.height());  // half a pixel each: kept until it makes one
    QApplication::processEvents();
    EXPECT_EQ(t.Col(0).Width() + t.Col(2).Width(), 240);
    t.tree.resize(342 + frame, t.tree.height());
    QApplication::processEvents();
    EXPECT_EQ(t.Col(0).Width(), 121);
    EXPECT_EQ(t.Col(2).Width(), 120);
    t.tree.resize(343 + frame, t.tree.height());  // the second spring's halves make its pixel
    QApplication::processEvents();
    EXPECT_EQ(t.Col(2).Width(), 121);
}

// The handlers told about a column while it is resized or fitted (resize, fit, width tracking and the
// border double click) may not delete columns: the code goes on with the column it holds.
TEST(LazyTreeHeaderInput, ResizeAndFitHandlersCannotDeleteColumns) {
    enum class Road { SetWidthWithAutoResize, AutoFit, WidthTracking, BorderDoubleClick };
    for (const Road road : {Road::SetWidthWithAutoResize, Road::AutoFit, Road::WidthTracking,
                            Road::BorderDoubleClick}) {
        SCOPED_TRACE(int(road));
        HeaderTree t(3);
        bool armed = false;
        auto deleteColumn = [&](TColumnIndex c) {
            if (!armed || c < 0) return;
            armed = false;
            t.Columns().Delete(c);
        };
        t.Header().OnColumnResize = [&](TLTHeader*, TColumnIndex c) { deleteColumn(c == 2 ? 1 : c); };
        t.Header().OnBeforeAutoFitColumn = [&](TLTHeader*, TColumnIndex c, TSmartAutoFitType&, bool&) {
            deleteColumn(c);
        };
        // Deleting the column left of the tracked one would leave the tracking on the wrong column.
        t.Header().OnColumnWidthTracking = [&](TLTHeader*, TColumnIndex c, Qt::KeyboardModifiers, QPoint&, QPoint,
                                               bool&) { deleteColumn(c - 1); };
        t.Header().OnColumnWidthDblClickResize = [&](TLTHeader*, TColumnIndex c, Qt::KeyboardModifiers, QPoint,
                                                     bool&) { deleteColumn(c); };
        const int h = t.Header().Height();
        auto run = [&] {
            switch (road) {
                case Road::SetWidthWithAutoResize:
                    // The auto-size column reports first, then the column being set.
                    t.Header().SetOptions(t.Header().Options() + hoAutoResize);
                    armed = true;
                    t.Col(1).SetWidth(60);
                    break;
                case Road::AutoFit:
                    armed = true;
                    t.Header().AutoFitColumns(false);
                    break;
                case Road::WidthTracking: {
                    const QPoint border(200, 5 - h), moved(230, 5 - h);
                    t.Header().HandleMouseDown(border, t.tree.viewport()->mapToGlobal(border), Qt::LeftButton,
                                               Qt::NoModifier);
                    armed = true;
                    t.Header().HandleMouseMove(moved, t.tree.viewport()->mapToGlobal(moved), Qt::NoModifier);
                    break;
                }
                case Road::BorderDoubleClick:
                    t.Header().SetOptions(t.Header().Options() + hoDblClickResize);
                    t.Header().HandleMouseDown(QPoint(200, 5 - h), t.tree.viewport()->mapToGlobal(QPoint(200, 5 - h)),
                                               Qt::LeftButton, Qt::NoModifier);
                    armed = true;
                    t.Header().HandleDblClick(QPoint(200, 5 - h), Qt::LeftButton, Qt::NoModifier);
                    break;
            }
        };
        EXPECT_THROW(run(), ELazyTreeAssertion);
        EXPECT_FALSE(armed);
        EXPECT_EQ(t.Columns().Count(), 3);
        // Outside those handlers a column may go.
        t.Columns().Delete(0);
        EXPECT_EQ(t.Columns().Count(), 2);
    }
}

// A column deleted while another is being dragged: the drag follows the columns' new indices, and a
// drag whose own column went ends without moving or reporting anything.
TEST(LazyTreeHeaderInput, DeletingAColumnDuringAColumnDrag) {
    struct Case {
        const char* name;
        TColumnIndex deleted;
        QStringList order;
        QString reported;
    };
    const Case cases[] = {
        {"a column before the dragged one", 0, {"C", "B"}, "C"},
        {"the dragged column", 2, {"A", "B"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs dialogs;  // a failure in the mouse code would show here
        HeaderTree t(3);
        for (int i = 0; i < 3; ++i) t.Col(i).SetText(QString(QChar('A' + i)));
        QString reported;
        t.Header().OnHeaderDragged = [&](TLTHeader*, TColumnIndex i, TColumnPosition) {
            reported = t.Col(i).Text();
        };
        t.Header().OnHeaderDraggedOut = [&](TLTHeader*, TColumnIndex i, QPoint) { reported = "out " + t.Col(i).Text(); };
        // C over the left half of B, then a column goes.
        t.Mouse(QEvent::MouseButtonPress, QPoint(250, 5));
        t.Mouse(QEvent::MouseMove, QPoint(180, 5));
        t.Mouse(QEvent::MouseMove, QPoint(120, 5));
        ASSERT_TRUE(t.Header().States().Contains(THeaderState::hsDragging));
        t.Columns().Delete(c.deleted);
        t.Mouse(QEvent::MouseButtonRelease, QPoint(120, 5));
        EXPECT_FALSE(t.Header().States().Contains(THeaderState::hsDragging));
        QStringList order;
        for (TColumnIndex i : t.Columns().PositionToIndex()) order << t.Col(i).Text();
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(reported, c.reported);
        EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
    }
}


// Scaling the tree scales its header with it: the header's height and its columns' widths follow
// the node height, and nothing scales without toAutoChangeScale.
TEST(LazyTreeHeaderScaling, ScalingTheTreeScalesItsHeader) {
    for (const bool autoScale : {true, false}) {
        SCOPED_TRACE(autoScale);
        HeaderTree t(2);
        auto options = t.tree.TreeOptions().AutoOptions();
        t.tree.TreeOptions().SetAutoOptions(autoScale ? options + TLTAutoOption::toAutoChangeScale
                                                      : options - TLTAutoOption::toAutoChangeScale);
        t.Header().SetHeight(20);
        const uint32_t nodeHeight = t.tree.DefaultNodeHeight();
        t.tree.ChangeScale(3, 2);
        EXPECT_EQ(t.tree.DefaultNodeHeight(), autoScale ? nodeHeight * 3 / 2 : nodeHeight);
        EXPECT_EQ(t.Header().Height(), autoScale ? 30 : 20);
        EXPECT_EQ(t.Col(0).Width(), autoScale ? 150 : 100);
        EXPECT_EQ(t.Col(1).Width(), autoScale ? 150 : 100);
    }
}

// A wrapped caption is wrapped again to the room left beside the sort glyph: every line of the caption
// fits the text rectangle it is drawn in.
TEST(LazyTreeHeaderPaint, AWrappedCaptionFitsTheRoomBesideTheSortGlyph) {
    HeaderTree t(2);
    TLazyTreeColumn& c = t.Col(1);
    c.SetText(QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta"));
    c.SetOptions(c.Options() + coWrapCaption);
    t.Header().SetHeight(60);
    t.Header().SetOptions(t.Header().Options() + hoShowSortGlyphs + hoOwnerDraw);
    t.Header().SetSortColumn(1);
    TRect room;
    t.Header().OnHeaderDrawQueryElements = [](TLTHeader*, THeaderPaintInfo&, THeaderPaintElements& e) {
        e = {THeaderPaintElement::hpeDropMark};
    };
    t.Header().OnAdvancedHeaderDraw = [&](TLTHeader*, THeaderPaintInfo& info, THeaderPaintElements) {
        if (info.Column && info.Column->Index() == 1) room = info.TextRectangle;
    };
    QImage scratch(1, 1, QImage::Format_ARGB32);
    plat::TCanvas measure(&scratch);
    measure.Font().Assign(t.Header().Font());
    for (const int width : {100, 70, 140}) {
        SCOPED_TRACE(width);
        c.SetWidth(width);
        t.Shot();
        ASSERT_GT(room.Width(), 0);
        const QStringList lines = c.CaptionText().split(u'\n');
        EXPECT_GT(lines.size(), 1);
        for (const QString& line : lines) EXPECT_LE(measure.TextWidth(line), room.Width()) << line.toStdString();
    }
}

// A column's margin and spacing come from header streams unbounded: at the limits of their type every
// kind of cell lays out and paints, and the caption stays inside the cell (or gets no room at all).
TEST(LazyTreeHeaderPaint, MarginsAndSpacingsAtTheirLimits) {
    HeaderTree t(2);
    TLazyTreeColumn& c = t.Col(1);
    c.SetText(QStringLiteral("Value"));
    plat::TImageList images(16, 16);
    plat::TBitmap square;
    square.SetSize(16, 16);
    images.Add(square);
    t.Header().SetImages(&images);
    t.Header().SetOptions(t.Header().Options() + hoShowImages + hoShowSortGlyphs);
    c.SetImageIndex(0);
    t.Header().SetSortColumn(1);
    const TRect client(2, 2, 98, 22);
    const QSize text(30, 13), glyph(16, 16), sort(10, 10);
    using L = TLTHeaderColumnLayout;
    using A = TAlignment;
    struct Limits {
        int margin, spacing;
    } limits[] = {{INT_MAX, 3}, {4, INT_MAX}, {4, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}, {0, INT_MIN + 1}};
    for (const Limits& k : limits)
        for (const L layout : {L::blGlyphLeft, L::blGlyphRight, L::blGlyphTop, L::blGlyphBottom})
            for (const A alignment : {A::taLeftJustify, A::taRightJustify, A::taCenter})
                for (const bool rtl : {false, true}) {
                    SCOPED_TRACE(testing::Message() << k.margin << " " << k.spacing << " layout " << int(layout)
                                                    << " alignment " << int(alignment) << " rtl " << rtl);
                    c.SetMargin(k.margin);
                    c.SetSpacing(k.spacing);
                    c.SetLayout(layout);
                    c.SetCaptionAlignment(alignment);
                    c.SetBiDiMode(rtl ? TColumnBiDiMode::bdRightToLeft : TColumnBiDiMode::bdLeftToRight);
                    const THeaderCellLayout l = c.LayoutHeaderCell(client, text, glyph, sort);
                    // A negative spacing lets pieces overlap and pass the margins (the cell clips them).
                    if (k.spacing >= 0) {
                        EXPECT_GE(l.TextBounds.Left, client.Left);
                        EXPECT_LE(l.TextBounds.Right, client.Right);
                    }
                    t.Shot();
                }
    t.Header().SetImages(nullptr);
}

// The header paint walk holds the column it paints and the next ones: its drawing handlers may not
// delete columns.
TEST(LazyTreeHeaderPaint, DrawingHandlersCannotDeleteColumns) {
    enum class Handler { QueryElements, AdvancedBackground, OwnerDraw };
    for (const Handler handler : {Handler::QueryElements, Handler::AdvancedBackground, Handler::OwnerDraw}) {
        SCOPED_TRACE(int(handler));
        HeaderTree t(3);
        t.Header().SetOptions(t.Header().Options() + hoOwnerDraw);
        bool armed = false;
        auto deleteColumn = [&](TLazyTreeColumn* c) {
            if (!armed || !c) return;
            armed = false;
            if (handler == Handler::OwnerDraw)
                t.Columns().Clear();
            else
                t.Columns().Delete(c->Index());
        };
        if (handler == Handler::OwnerDraw) {
            for (int i = 0; i < 3; ++i) t.Col(i).SetStyle(TLazyTreeColumnStyle::vsOwnerDraw);
            t.Header().OnHeaderDraw = [&](TLTHeader*, plat::TCanvas&, TLazyTreeColumn* c, const TRect&, bool, bool,
                                          TLTDropMarkMode) { deleteColumn(c); };
        } else {
            t.Header().OnHeaderDrawQueryElements = [&](TLTHeader*, THeaderPaintInfo& info, THeaderPaintElements& e) {
                if (handler == Handler::QueryElements) deleteColumn(info.Column);
                e = {THeaderPaintElement::hpeBackground};
            };
            t.Header().OnAdvancedHeaderDraw = [&](TLTHeader*, THeaderPaintInfo& info, THeaderPaintElements) {
                if (handler == Handler::AdvancedBackground) deleteColumn(info.Column);
            };
        }
        armed = true;
        EXPECT_THROW(t.Shot(), ELazyTreeAssertion);
        EXPECT_FALSE(armed);
        EXPECT_EQ(t.Columns().Count(), 3);
        t.Shot();  // paints whole again
    }
}

TEST(LazyTreeHeaderInput, ANewColumnWidthUnmeasuresEveryMultilineRowWhateverMadeItMultiline) {
    // A new width skips the walk over the nodes while no node was ever made multiline, so each way
    // of making one must count: the program, the init handler and a node stream.
    enum Road { Program, InitHandler, Stream };
    for (Road road : {Program, InitHandler, Stream}) {
        SCOPED_TRACE(int(road));
        HeaderTree t(2, 120);
        PLazyNode plain = nullptr;
        PLazyNode multi = nullptr;
        if (road == InitHandler) {
            t.tree.OnInitNode = [](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates& states) {
                states += TLazyNodeInitState::ivsMultiline;
            };
            t.tree.SetChildCount(nullptr, 2);
            t.tree.ValidateNode(nullptr, true);
            t.tree.OnInitNode = nullptr;
            multi = t.tree.GetLast();
            plain = nullptr;
        } else if (road == Stream) {
            TLazyStringTree source;
            PLazyNode made = source.AddChild(nullptr);
            source.SetMultiLine(made, true);
            TMemoryStream saved;
            source.SaveToStream(saved, made);
            TMemoryStream s(saved.Data());
            t.tree.LoadFromStream(s);
            multi = t.tree.GetFirst();
        } else {
            plain = t.tree.AddChild(nullptr);
            multi = t.tree.AddChild(nullptr);
            t.tree.SetMultiLine(multi, true);
        }
        ASSERT_TRUE(multi);
        ASSERT_TRUE(t.tree.MultiLine(multi));
        multi->States += TLazyNodeState::vsHeightMeasured;
        if (plain) plain->States += TLazyNodeState::vsHeightMeasured;
        t.Col(0).SetWidth(90);
        EXPECT_FALSE(multi->States.Contains(TLazyNodeState::vsHeightMeasured));
        if (plain) EXPECT_TRUE(plain->States.Contains(TLazyNodeState::vsHeightMeasured));
    }
}
