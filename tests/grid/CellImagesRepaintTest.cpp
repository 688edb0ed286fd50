// A cell that shows several images from the grid's image list repaints itself when its list of
// image indexes changes. The list knows its cell from when it was made; after the rows moved (a
// row moved, a sort) the cell the user sees must still be the one repainted: the image added in
// code shows at once, not at the next paint that happens to cover the cell.
#include "grid/ExGrid.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

// Gathers what the grid's surface is asked to paint.
class PaintLog : public QObject {
public:
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

struct Case {
    const char* name;
    // Gives a cell its image list and then changes the grid under it; answers the cell as the grid
    // now holds it: real column and shown row.
    std::function<QPoint(TExStringGrid&)> arrange;
};

const Case kCases[] = {
    {"RowMovedUp",
     [](TExStringGrid& g) {
         g.AddMultiImage(2, 6, 1, haLeft, vaTop);
         g.MoveRow(6, 2);
         return QPoint(2, 2);
     }},
    {"RowsSorted",
     [](TExStringGrid& g) {
         for (int r = 1; r < g.RowCount(); ++r) g.SetCells(1, r, QString::number(100 - r));
         g.AddMultiImage(2, 6, 1, haLeft, vaTop);  // its row holds 94: the fourth smallest of 91..99
         g.Sort(1, sdAscending);
         return QPoint(2, 4);
     }},
    {"RowInsertedAbove",
     [](TExStringGrid& g) {
         g.AddMultiImage(2, 3, 1, haLeft, vaTop);
         g.InsertRows(1, 2);
         return QPoint(2, 5);
     }},
};

class CellImagesRepaint : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(CellImagesRepaint, AnImageAddedRepaintsTheCellThatShowsTheList) {
    const Case& c = GetParam();
    QWidget form;
    form.resize(520, 360);
    plat::TImageList images;
    TExStringGrid g(&form);
    g.setGeometry(0, 0, 500, 340);
    g.SetGridImages(&images);
    g.SetColCount(5);
    g.SetRowCount(10);
    g.SetDefaultRowHeight(24);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    const QPoint cell = c.arrange(g);
    QCoreApplication::processEvents();
    TIntList* list = g.GetCellImages(cell.x(), cell.y());
    ASSERT_NE(list, nullptr) << c.name << ": the list is not at the cell the grid moved it to";
    PaintLog log;
    g.viewport()->installEventFilter(&log);
    list->Add(0);
    QCoreApplication::processEvents();
    const QRect shown = g.CellRect(g.DisplColIndex(cell.x()), cell.y()).toQRect();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(log.painted.contains(shown.center()))
        << c.name << ": the cell at shown column " << g.DisplColIndex(cell.x()) << ", row " << cell.y()
        << " was not repainted; painted: " << log.painted.boundingRect().x() << "," << log.painted.boundingRect().y()
        << " " << log.painted.boundingRect().width() << "x" << log.painted.boundingRect().height();
    g.viewport()->removeEventFilter(&log);
    g.SetGridImages(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Changes, CellImagesRepaint, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
