// The end of a user's sizing tells the program once (OnEndColumnSize, OnEndRowSize). The handler is
// the program's code and may size or hide columns and rows itself; those are sizes set in code, not
// the user's sizing going on, and tell nothing again.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A shown grid of 6 columns (one fixed) and 6 rows (one fixed), every cell holding "c<real column>r<row>".
struct Fixture {
    QWidget form;
    TExStringGrid* g = new TExStringGrid(&form);
    Fixture() {
        form.resize(640, 360);
        g->setGeometry(0, 0, 620, 340);
        g->SetColCount(6);
        g->SetRowCount(6);
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 6; ++r) g->SetCells(c, r, Text(c, r));
        plat::TGridOptions o = g->Options();
        o.include(plat::goColSizing);
        o.include(plat::goRowSizing);
        g->SetOptions(o);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    }
    static QString Text(int c, int r) { return QStringLiteral("c%1r%2").arg(c).arg(r); }
    QRect rect(int col, int row) const { return g->CellRect(col, row).toQRect(); }
    void drag(QPoint from, QPoint to) {
        QWidget* v = g->viewport();
        QMouseEvent hover(QEvent::MouseMove, QPointF(from), v->mapToGlobal(QPointF(from)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &hover);
        QTest::mousePress(v, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), v->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(v, &move);
        QTest::mouseRelease(v, Qt::LeftButton, {}, to);
    }
    // The user drags the right border of column 2 in the fixed row 20 pixels to the right.
    void sizeColumn() {
        const QRect head = rect(2, 0);
        const QPoint at(head.right() - 1, head.center().y());
        drag(at, at + QPoint(20, 0));
    }
    // The user drags the bottom border of row 2 in the fixed column 10 pixels down.
    void sizeRow() {
        const QRect head = rect(0, 2);
        const QPoint at(head.center().x(), head.bottom());
        drag(at, at + QPoint(0, 10));
    }
};

struct Case {
    const char* name;
    bool rows;
    std::function<void(TExStringGrid&)> handler;
    int shownColumns, hiddenColumns, shownRows;
};

}  // namespace

TEST(SizingEndHandlers, TheEndOfAUserSizingTellsOnceWhateverTheHandlerSizes) {
    const Case cases[] = {
        {"a column handler that hides the last column", false,
         [](TExStringGrid& g) { g.HideColumn(g.RealColIndex(g.ColCount() - 1)); }, 5, 1, 6},
        {"a column handler that sizes every column to its texts", false,
         [](TExStringGrid& g) { g.AutoSizeColumns(false, 4); }, 6, 0, 6},
        {"a row handler that sizes every row to its texts", true,
         [](TExStringGrid& g) { g.AutoSizeRows(false, 6); }, 6, 0, 6},
        {"a row handler that hides the last row", true, [](TExStringGrid& g) { g.HideRow(g.RowCount() - 1); }, 6,
         0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        TExStringGrid& g = *f.g;
        int calls = 0;
        if (c.rows)
            g.OnEndRowSize = [&](QObject*, int32_t) {
                ++calls;
                c.handler(g);
            };
        else
            g.OnEndColumnSize = [&](QObject*, int32_t) {
                ++calls;
                c.handler(g);
            };
        c.rows ? f.sizeRow() : f.sizeColumn();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(g.ColCount(), c.shownColumns);
        EXPECT_EQ(g.NumHiddenColumns(), c.hiddenColumns);
        EXPECT_EQ(g.RowCount(), c.shownRows);
        // The columns come back with their cells.
        g.UnHideColumnsAll();
        ASSERT_EQ(g.ColCount(), 6);
        for (int col = 0; col < 6; ++col)
            for (int r = 0; r < g.RowCount(); ++r) EXPECT_EQ(g.Cells(col, r), Fixture::Text(col, r)) << col << "," << r;
    }
}
