// A cell's background colour, gradient end, vertical alignment and word wrap written on its
// properties object repaint the cell at once. The properties know their cell from when they were
// made; after the rows moved (a sort, a row moved) or with a column hidden to the left (real and
// shown columns differ), the cell the user sees must still be the one repainted: the colour set in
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
    // Gives the cell its properties and then changes the grid under them; answers the cell as the
    // grid now holds it: real column and shown row.
    std::function<QPoint(TExStringGrid&)> arrange;
};

const Case kCases[] = {
    {"RowMovedUp",
     [](TExStringGrid& g) {
         g.GetCellProperties(2, 6);
         g.MoveRow(6, 2);
         return QPoint(2, 2);
     }},
    {"RowsSorted",
     [](TExStringGrid& g) {
         for (int r = 1; r < g.RowCount(); ++r) g.SetCells(1, r, QString::number(100 - r));
         g.GetCellProperties(2, 6);  // its row holds 94, the second smallest after the sort
         g.Sort(1, sdAscending);
         return QPoint(2, 2);
     }},
    {"ColumnHiddenToTheLeft",
     [](TExStringGrid& g) {
         g.HideColumn(1);
         g.GetCellProperties(3, 4);  // real column 3, shown as column 2
         return QPoint(3, 4);
     }},
};

class CellPropertiesRepaint : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(CellPropertiesRepaint, ABackgroundColourRepaintsTheCellItBelongsTo) {
    const Case& c = GetParam();
    QWidget form;
    form.resize(520, 320);
    TExStringGrid g(&form);
    g.setGeometry(0, 0, 500, 300);
    g.SetColCount(5);
    g.SetRowCount(8);
    g.SetDefaultRowHeight(24);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    const QPoint cell = c.arrange(g);
    QCoreApplication::processEvents();
    PaintLog log;
    g.viewport()->installEventFilter(&log);
    g.GetCellProperties(cell.x(), cell.y())->SetBrushColor(0x0000FF);
    QCoreApplication::processEvents();
    const QRect shown = g.CellRect(g.DisplColIndex(cell.x()), cell.y()).toQRect();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(log.painted.contains(shown.center()))
        << c.name << ": the cell at shown column " << g.DisplColIndex(cell.x()) << ", row " << cell.y()
        << " was not repainted; painted: " << log.painted.boundingRect().x() << "," << log.painted.boundingRect().y()
        << " " << log.painted.boundingRect().width() << "x" << log.painted.boundingRect().height();
    g.viewport()->removeEventFilter(&log);
}

INSTANTIATE_TEST_SUITE_P(Changes, CellPropertiesRepaint, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
