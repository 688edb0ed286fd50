// What a cell carries beside its text (its properties object, its list of images from the grid's
// image list) repaints the cell at once when it changes. Both know their cell from when they were
// made; after the rows moved (a row moved, a sort, rows inserted above) or with a column hidden to
// the left (real and shown columns differ), the cell the user sees must still be the one repainted:
// a change made in code shows at once, not at the next paint that happens to cover the cell.
#include "grid/ExGrid.h"
#include "grid/ExGridCellImages.h"

#include "tests/support/EventWait.h"

#include <QApplication>
#include <QBuffer>
#include <QPaintEvent>
#include <QRegion>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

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
    // Gives a cell what it carries and then changes the grid under it; answers the cell as the grid
    // now holds it: real column and shown row.
    std::function<QPoint(TExStringGrid&)> arrange;
};

std::string caseName(const testing::TestParamInfo<Case>& i) { return i.param.name; }

// A shown grid of 5 columns and `rows` rows (with the grid's image list when given).
struct ShownGrid {
    QWidget form;
    TExStringGrid g{&form};

    ShownGrid(int rows, plat::TImageList* images) {
        form.resize(520, 360);
        g.setGeometry(0, 0, 500, 340);
        if (images) g.SetGridImages(images);
        g.SetColCount(5);
        g.SetRowCount(rows);
        g.SetDefaultRowHeight(24);
        form.show();
    }
    ~ShownGrid() { g.SetGridImages(nullptr); }

    // Runs `change` on the cell and checks that the cell where the user sees it was repainted.
    void expectRepaintedBy(const char* name, QPoint cell, const std::function<void()>& change) {
        PaintLog log;
        g.viewport()->installEventFilter(&log);
        change();
        QCoreApplication::processEvents();
        g.viewport()->removeEventFilter(&log);
        const QRect shown = g.CellRect(g.DisplColIndex(cell.x()), cell.y()).toQRect();
        ASSERT_FALSE(shown.isEmpty()) << name;
        const QRect p = log.painted.boundingRect();
        EXPECT_TRUE(log.painted.contains(shown.center()))
            << name << ": the cell at shown column " << g.DisplColIndex(cell.x()) << ", row " << cell.y()
            << " was not repainted; painted: " << p.x() << "," << p.y() << " " << p.width() << "x" << p.height();
    }
};

const Case kPropertiesCases[] = {
    {"RowMovedUp",
     [](TExStringGrid& g) {
         EXPECT_NE(g.GetCellProperties(2, 6), nullptr);
         g.MoveRow(6, 2);
         return QPoint(2, 2);
     }},
    {"RowsSorted",
     [](TExStringGrid& g) {
         for (int r = 1; r < g.RowCount(); ++r) g.SetCells(1, r, QString::number(100 - r));
         EXPECT_NE(g.GetCellProperties(2, 6), nullptr);  // its row holds 94, the second smallest after the sort
         g.Sort(1, sdAscending);
         return QPoint(2, 2);
     }},
    {"ColumnHiddenToTheLeft",
     [](TExStringGrid& g) {
         g.HideColumn(1);
         EXPECT_NE(g.GetCellProperties(3, 4), nullptr);  // real column 3, shown as column 2
         return QPoint(3, 4);
     }},
};

const Case kImagesCases[] = {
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
    // An image list read from the grid's own binary cell stream shows its changes like one the grid
    // made itself.
    {"LoadedFromBinaryStream",
     [](TExStringGrid& g) {
         g.AddMultiImage(2, 3, 1, haLeft, vaTop);
         g.GetCellImages(2, 3)->Add(0);
         QBuffer buffer;
         buffer.open(QIODevice::ReadWrite);
         EXPECT_TRUE(g.SaveToBinStream(&buffer));
         g.Clear();
         g.RemoveCellGraphic(2, 3);
         buffer.seek(0);
         EXPECT_TRUE(g.LoadFromBinStream(&buffer));
         return QPoint(2, 3);
     }},
    // Rows hidden above it: the list is found on the row it now shows at.
    {"RowsHiddenAbove",
     [](TExStringGrid& g) {
         g.AddMultiImage(2, 6, 1, haLeft, vaTop);
         g.HideRows(2, 3);
         return QPoint(2, 4);
     }},
    // A row move and a column move between two changes leave the list on neither the row nor the
    // column it was last known at; its cell is still found and repainted.
    {"RowAndColumnMoved",
     [](TExStringGrid& g) {
         g.AddMultiImage(1, 6, 1, haLeft, vaTop);
         g.MoveRow(6, 2);
         g.MoveColumn(1, 3);
         return QPoint(3, 2);
     }},
};

class CellPropertiesRepaint : public testing::TestWithParam<Case> {};
class CellImagesRepaint : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(CellPropertiesRepaint, ABackgroundColourRepaintsTheCellItBelongsTo) {
    const Case& c = GetParam();
    ShownGrid s(8, nullptr);
    ASSERT_TRUE(testing_support::waitForWindowExposed(&s.form));
    const QPoint cell = c.arrange(s.g);
    QCoreApplication::processEvents();
    s.expectRepaintedBy(c.name, cell,
                        [&] { s.g.GetCellProperties(cell.x(), cell.y())->SetBrushColor(0x0000FF); });
}

TEST_P(CellImagesRepaint, AnImageAddedRepaintsTheCellThatShowsTheList) {
    const Case& c = GetParam();
    plat::TImageList images;
    ShownGrid s(10, &images);
    ASSERT_TRUE(testing_support::waitForWindowExposed(&s.form));
    const QPoint cell = c.arrange(s.g);
    QCoreApplication::processEvents();
    TIntList* list = s.g.GetCellImages(cell.x(), cell.y());
    ASSERT_NE(list, nullptr) << c.name << ": the list is not at the cell the grid moved it to";
    s.expectRepaintedBy(c.name, cell, [&] { list->Add(0); });
}

INSTANTIATE_TEST_SUITE_P(Changes, CellPropertiesRepaint, testing::ValuesIn(kPropertiesCases), caseName);
INSTANTIATE_TEST_SUITE_P(Changes, CellImagesRepaint, testing::ValuesIn(kImagesCases), caseName);

// A change of a cell's list finds its cell without a walk over the grid: the lists of every row
// written after the rows or columns changed under them look at a few cells each, and the rows are
// passed over once for the whole run, not once a list. The lists of hidden rows repaint nothing.
TEST(CellImagesRepaintCost, WritingEveryListAfterAChangeLooksAtAFewCellsEach) {
    const int rows = 2000;
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"rows sorted", [](TExStringGrid& g) { g.Sort(1, sdDescending); }},
        {"rows inserted above", [](TExStringGrid& g) { g.InsertRows(1, 3); }},
        {"column moved", [](TExStringGrid& g) { (void)g.MoveColumn(2, 4); }},
        {"every second row hidden",
         [](TExStringGrid& g) {
             std::vector<int> odd;
             for (int r = 1; r < g.RowCount(); r += 2) odd.push_back(r);
             g.HideRowList(odd);
         }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        plat::TImageList images;
        TExStringGrid g;
        g.resize(500, 300);
        g.SetGridImages(&images);
        g.SetColCount(6);
        g.SetRowCount(rows + 1);
        std::vector<TIntList*> lists;
        for (int r = 1; r <= rows; ++r) {
            g.SetCells(1, r, QStringLiteral("%1").arg(r, 5, 10, QChar(u'0')));
            g.AddMultiImage(2, r, 1, haLeft, vaTop);
            lists.push_back(g.GetCellImages(2, r));
        }
        t.change(g);
        const uint64_t before = gridimages::CellLookups() + g.Store().PinPassSteps();
        for (TIntList* l : lists) l->Add(0);
        EXPECT_LE(gridimages::CellLookups() + g.Store().PinPassSteps() - before, uint64_t(4 * rows));
        g.SetGridImages(nullptr);
    }
}
