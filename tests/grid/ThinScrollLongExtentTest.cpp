// The thin scroll indicators of a grid whose rows (columns) reach past two thousand million pixels in
// all: the tallest rows (widest columns) the grid takes, a few tens of thousands of them, with a
// footer row (a right fixed column) at the end.
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(ThinScrollLongExtent, TallRowsOrWideColumnsWithAnEndBandStillShowAThumbAndPage) {
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "rows" : "columns");
        QWidget form;
        auto* g = new TExStringGrid(&form);
        // Room for two of those rows or columns, so a page is two of them.
        const QSize size = vertical ? QSize(300, 66000) : QSize(66000, 300);
        form.resize(size + QSize(40, 40));
        g->setGeometry(QRect(QPoint(0, 0), size));
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        g->SetScrollType(ssMetro);
        ASSERT_NE(g->VScrollControl(), nullptr);
        // 65,539 of 32,767 pixels: the last one starts past 2^31 pixels, the one before it below.
        if (vertical) {
            g->SetDefaultRowHeight(32767);
            g->SetRowCount(65539);
            g->SetFixedFooters(1);
        } else {
            g->SetDefaultColWidth(32767);
            g->SetColCount(65539);
            g->SetFixedRightCols(1);
        }
        TScrollControl& bar = vertical ? *g->VScrollControl() : *g->HScrollControl();
        // Painting reads the track length from the end band's extent.
        EXPECT_FALSE(bar.grab().toImage().isNull());
        // A click near the control's end (below the thumb at the start) pages on.
        const int first = vertical ? g->TopRow() : g->LeftCol();
        const QPoint nearEnd = vertical ? QPoint(2, bar.height() - 2) : QPoint(bar.width() - 2, 2);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, nearEnd);
        EXPECT_GT(vertical ? g->TopRow() : g->LeftCol(), first);
    }
}
