// The drag picture painted with "selected only" holds the selected row in either order of children.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>

#include "treeview/LazyTrees.h"

// The drag picture holds the dragged (selected) row also when children are shown above their
// parent: the row's own selection counts in both orders, not only its ancestors'.
TEST(DragPictureSelection, TheDragPictureHoldsTheSelectedRowWithChildrenAbove) {
    for (bool above : {false, true}) {
        SCOPED_TRACE(above ? "children above" : "children below");
        TLazyStringTree tree;
        auto paint = tree.TreeOptions().PaintOptions();
        if (above) paint += TLTPaintOption::toChildrenAbove;
        tree.TreeOptions().SetPaintOptions(paint);
        tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = QStringLiteral("row %1").arg(n->Index);
        };
        tree.SetRootNodeCount(3);
        tree.resize(200, 120);
        tree.show();
        QApplication::processEvents();
        PLazyNode second = tree.GetFirst()->NextSibling;
        tree.SetSelected(second, true);
        const plat::TRect row = tree.GetDisplayRect(second, NoColumn, false);
        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        plat::TCanvas canvas(&picture);
        tree.PaintTree(canvas, plat::TRect{0, 0, 200, 120}, QPoint(0, 0),
                       {TLTInternalPaintOption::poDrawSelection, TLTInternalPaintOption::poSelectedOnly});
        canvas.Release();
        int painted = 0;
        for (int y = row.Top; y < row.Bottom; ++y)
            for (int x = 0; x < 200; ++x) painted += picture.pixel(x, y) != QColor(Qt::magenta).rgb();
        EXPECT_GT(painted, 0) << "the selected row is missing from the picture";
    }
}

