// The footer row strip beside a hidden column.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <set>

// The footer row strip of a grid with a hidden column shows what a grid without that column shows.
TEST(GridFooterHidden, TheFooterStripLeavesAHiddenColumnOut) {
    const auto setUp = [](TExStringGrid& g, const QStringList& footer) {
        g.resize(400, 200);
        g.SetColCount(int(footer.size()));
        g.SetRowCount(5);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        for (int c = 0; c < g.ColCount(); ++c) {
            g.SetColWidths(c, 60 + 5 * footer[c].mid(1).toInt());
            g.SetCells(c, 4, footer[c]);
            g.SetCells(c, 1, footer[c] + "body");
        }
        g.FloatingFooter().SetVisible(true);
        g.show();
        QApplication::processEvents();
        g.FooterPanel()->resize(400, 21);
    };
    TExStringGrid a, b;
    setUp(a, {"f0", "f1", "f2", "f3", "f4"});
    a.HideColumn(2);
    setUp(b, {"f0", "f1", "f3", "f4"});
    ASSERT_EQ(a.ColCount(), b.ColCount());
    const QImage ia = a.FooterPanel()->grab().toImage(), ib = b.FooterPanel()->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < ia.height(); ++y)
        for (int x = 0; x < ia.width(); ++x) colours.insert(ia.pixel(x, y));
    ASSERT_GT(colours.size(), 3u) << "the strip shows its texts";
    EXPECT_EQ(ia, ib);
}

