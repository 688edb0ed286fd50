// Public steps of the grid that reach its handlers down roads the other tests leave: a drop-down
// cell's choice told by the program, the filter drop-down's glyphs, a colour theme's search footer,
// per-side border pens asked at paint, and kept column widths read when the window is made.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

// Each test builds its own grid, sets it up through public calls and checks what reaches a handler
// or what state is left. The combo, glyph and theme tests need no window, since the effect is
// there when the call returns. The border and column-width tests put the grid on a form and wait
// until it is exposed, because there the result comes with showing or painting. Handlers note what
// they were told in local variables, which the test then compares.
TEST(GridStepRoads, AComboChangeToldByTheProgramReachesItsHandler) {
    TExStringGrid g;
    std::vector<QString> heard;
    g.OnComboChange = [&](QObject* s, int c, int r, int i, const QString& t) {
        EXPECT_EQ(s, &g);
        heard.push_back(QStringLiteral("%1,%2 %3 %4").arg(c).arg(r).arg(i).arg(t));
    };
    g.ComboChange(3, 2, 1, QStringLiteral("Pump"));
    g.ComboChange(1, 4, -1, QStringLiteral("typed"));
    EXPECT_EQ(heard, (std::vector<QString>{"3,2 1 Pump", "1,4 -1 typed"}));
    // A handler that frees the grid: the step ends without touching it.
    auto* doomed = new TExStringGrid;
    // QPointer turns null when its object is destroyed, so the deletion can be checked without
    // reading the freed grid.
    QPointer<TExStringGrid> watch(doomed);
    doomed->OnComboChange = [&](QObject*, int, int, int, const QString&) { delete doomed; };
    doomed->ComboChange(1, 1, 0, QStringLiteral("x"));
    EXPECT_TRUE(watch.isNull());
}

TEST(GridStepRoads, TheFilterDropDownsGlyphsAreCopiedAndTold) {
    TExStringGrid g;
    TFilterDropDown& fd = g.FilterDropDown();
    int told = 0;
    const auto grid = fd.OnChange;  // the grid repaints on the notice: it stays chained
    ASSERT_TRUE(bool(grid));
    fd.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &fd);
        ++told;
        grid(s);
    };
    plat::TBitmap b;
    b.SetSize(16, 12);
    fd.SetGlyph(b);
    EXPECT_EQ(told, 1);
    b.SetSize(10, 10);
    fd.SetGlyphActive(b);
    EXPECT_EQ(told, 2);
    // Resizing the source again must not reach the drop-down: it still reports widths 16 and 10
    // although b is now 4 wide.
    b.SetSize(4, 4);
    EXPECT_EQ(fd.Glyph().Width(), 16);
    EXPECT_EQ(fd.GlyphActive().Width(), 10);
}

TEST(GridStepRoads, AColourThemeTonesTheSearchFooter) {
    struct Case {
        TXPColorScheme scheme;
        TColor color, colorTo;
    } cases[] = {
        {xpBlue, 0xFCE1CB, 0xE0A57D},
        {xpGreen, 0xCFF0EA, 0x8CC0B1},
        {vistaAero, 0xECE2E1, 0xB39698},
    };
    for (const Case& c : cases) {
        // A fresh grid for each scheme keeps colours left by an earlier theme from making a later
        // case pass.
        TExStringGrid g;
        g.SetTheme(c.scheme);
        EXPECT_EQ(g.SearchFooter().Color(), c.color) << int(c.scheme);
        EXPECT_EQ(g.SearchFooter().ColorTo(), c.colorTo) << int(c.scheme);
    }
}

TEST(GridStepRoads, EachSideOfACellBorderTakesThePenItsHandlerGives) {
    QWidget form;
    auto* g = new TExStringGrid(&form);
    form.resize(420, 260);
    g->setGeometry(0, 0, 400, 240);
    g->SetColCount(4);
    g->SetRowCount(5);
    g->OnGetCellBorder = [](QObject*, int r, int c, QPen&, TCellBorders& b) {
        // Only the cell in row 2, column 2 gets sides to draw, so the pen handler below must be
        // asked about no other.
        if (r == 2 && c == 2) b = TCellBorders{cbLeft, cbRight, cbTop, cbBottom};
    };
    std::vector<std::pair<int, int>> asked;
    g->OnGetCellBorderProp = [&](QObject* s, int r, int c, QPen& l, QPen& t, QPen& rt, QPen& b) {
        EXPECT_EQ(s, g);
        asked.emplace_back(r, c);
        l = QPen(Qt::red, 1);
        t = QPen(Qt::red, 1);
        rt = QPen(Qt::blue, 1);
        b = QPen(Qt::blue, 1);
    };
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    const QImage img = g->viewport()->grab().toImage();
    ASSERT_FALSE(asked.empty());
    for (const auto& a : asked) EXPECT_EQ(a, std::pair(2, 2));
    const QRect r = g->CellRect(2, 2).toQRect();
    // Looks along one pixel row at half the cell's height, away from the top and bottom borders,
    // with both ends of the range included. The ranges span a few pixels around an edge, so the
    // line need not sit on one exact column.
    const auto seen = [&](QRgb want, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            if (img.pixel(x, r.center().y()) == want) return true;
        return false;
    };
    EXPECT_TRUE(seen(qRgb(255, 0, 0), r.left() - 1, r.left() + 2));   // the left side's pen
    EXPECT_TRUE(seen(qRgb(0, 0, 255), r.right() - 3, r.right() + 1));  // the right side's pen
    EXPECT_FALSE(seen(qRgb(255, 0, 0), r.right() - 3, r.right() + 1));
}

TEST(GridStepRoads, KeptColumnWidthsComeBackWhenTheWindowIsMade) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("grid.ini");
    {
        TExStringGrid g;
        g.SetColCount(4);
        g.ColumnSize().SetLocation(clIniFile);
        g.ColumnSize().SetKey(ini);
        g.ColumnSize().SetSection("Table");
        g.SetColWidths(1, 131);
        g.SetColWidths(3, 47);
        // This explicit call writes the widths, and the block ends before the second grid is made,
        // so only the file can carry them over.
        g.SaveColSizes();
    }
    QWidget form;
    auto* g = new TExStringGrid(&form);
    g->SetColCount(4);
    g->ColumnSize().SetLocation(clIniFile);
    g->ColumnSize().SetKey(ini);
    g->ColumnSize().SetSection("Table");
    g->ColumnSize().SetSave(true);
    // Checked before the window is shown: 131 is not the width a new grid starts with, and the
    // settings alone have not brought it in.
    EXPECT_NE(g->ColWidths(1), 131);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    EXPECT_EQ(g->ColWidths(1), 131);
    EXPECT_EQ(g->ColWidths(3), 47);
}
