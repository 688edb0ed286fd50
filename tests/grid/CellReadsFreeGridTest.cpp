// The grid's own steps that read cells' shown texts, one after another, or write cells with
// properties: the display-text handler
// (or the colour handler a graphic's measure asks) frees the grid with a plain delete, and the step
// stops at once, touching nothing of the grid again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Road {
    const char* name;  // a test name's part
    std::function<void(TExStringGrid&)> setup;
    std::function<void(TExStringGrid&)> run;
};

const Road kRoads[] = {
    {"SelectionDragText", [](TExStringGrid& g) { g.SetSelection({1, 1, 3, 3}); },
     [](TExStringGrid& g) { (void)g.SelectedText(); }},
    {"GraphicRoomBesideItsText",
     [](TExStringGrid& g) { g.AddProgress(1, 2, plat::clBlue, plat::clWhite); },
     [](TExStringGrid& g) { (void)g.GetCellGraphicSize(1, 2); }},
    {"FilterOverWholeRows",
     [](TExStringGrid& g) {
         TFilterData& f = g.Filter().Add();
         f.Data = fcRow;
         f.Condition = QStringLiteral("c1");
     },
     [](TExStringGrid& g) { (void)g.SetFilterActive(true); }},
    {"FilterListOfAColumnsValues", [](TExStringGrid& g) { g.SetFilterDropDownAuto(true); },
     [](TExStringGrid& g) {
         bool any = false;
         (void)g.GetColumnFilter(1, any);
     }},
    // A write into a cell with properties tells the cell's change, which may ask the cell's colour.
    {"WriteIntoACellWithProperties", [](TExStringGrid& g) { g.AddScrollBar(1, 2, true); },
     [](TExStringGrid& g) { g.SetInts(1, 2, 5); }},
    // The editor's text written back is first compared with the cell's shown text; into a cell with
    // properties, the write's change notice asks the colour. Either ends the step before the
    // set-edit-text notice.
    {"EditTextComparedWithTheShownText", [](TExStringGrid&) {},
     [](TExStringGrid& g) { g.SetEditText(1, 2, "typed"); }},
    {"EditTextWrittenIntoACellWithProperties", [](TExStringGrid& g) { g.AddScrollBar(1, 2, true); },
     [](TExStringGrid& g) {
         g.OnGetDisplText = nullptr;
         g.SetEditText(1, 2, "typed");
     }},
    // A cut empties cell after cell: the first emptied cell with properties frees the grid. The copy
    // before it reads the shown texts, so only the colour handler is left to free it.
    {"CutOverCellsWithProperties",
     [](TExStringGrid& g) {
         g.AddScrollBar(1, 2, true);
         g.SetOptions(g.Options().include(plat::goEditing));  // cells a cut may empty
         g.AddScrollBar(2, 2, true);
         g.SetSelection({1, 2, 2, 3});
     },
     [](TExStringGrid& g) {
         g.OnGetDisplText = nullptr;
         g.CutSelectionToClipboard();
     }},
    // The cell cache put back is written twice, its own text and then the stored one: the first
    // write into a cell with properties may already free the grid.
    {"CellCachePutBackIntoACellWithProperties",
     [](TExStringGrid& g) {
         g.AddScrollBar(1, 2, true);
         (void)g.FocusCell(1, 2);
     },
     [](TExStringGrid& g) {
         g.OnGetDisplText = nullptr;
         g.RestoreCellCache();
     }},
    {"ColumnHeadersOverACellWithProperties", [](TExStringGrid& g) { g.AddScrollBar(1, 0, true); },
     [](TExStringGrid& g) { g.SetColumnHeaders({"a", "b", "c", "d"}); }},
    // The makers that finish a graphic another maker added: the cell's new properties ask the
    // look handlers first, and nothing is finished once one freed the grid.
    {"ProgressWithTextColours", [](TExStringGrid&) {},
     [](TExStringGrid& g) { g.AddProgressEx(2, 5, plat::clBlue, plat::clWhite, plat::clWhite, plat::clBlack); }},
    {"FormattedProgress", [](TExStringGrid&) {},
     [](TExStringGrid& g) {
         g.AddProgressFormatted(2, 5, plat::clBlue, plat::clWhite, plat::clWhite, plat::clBlack, "%d", 0, 10);
     }},
    {"FilePictureMade", [](TExStringGrid&) {},
     [](TExStringGrid& g) { EXPECT_EQ(g.CreateFilePicture(2, 5, false, noStretch, 0, haLeft, vaTop), nullptr); }},
    {"BitButtonMade", [](TExStringGrid&) {},
     [](TExStringGrid& g) { EXPECT_EQ(g.CreateBitButton(2, 5, 20, 16, "B", haLeft, vaTop), nullptr); }},
};

}  // namespace

class CellReadsFreeGrid : public testing::TestWithParam<Road> {};

TEST_P(CellReadsFreeGrid, AHandlerFreesTheGridUnderTheStep) {
    const Road& road = GetParam();
    QWidget form;
    form.resize(420, 300);
    form.show();
    auto* g = new TExStringGrid(&form);
    QPointer<TExStringGrid> keep(g);
    g->setGeometry(0, 0, 400, 280);
    g->SetColCount(4);
    g->SetRowCount(8);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 8; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
    g->show();
    road.setup(*g);
    QApplication::processEvents();
    int calls = 0;
    const auto free = [&] {
        if (calls++ == 0) delete keep.data();
    };
    g->OnGetDisplText = [free](QObject*, int, int, QString&) { free(); };
    g->OnGetCellColor = [free](QObject*, int, int, auto, QBrush&, QFont&) { free(); };
    road.run(*g);
    EXPECT_GE(calls, 1) << "the step reached neither handler";
    EXPECT_TRUE(keep.isNull());
    delete keep.data();
    QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Steps, CellReadsFreeGrid, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });
