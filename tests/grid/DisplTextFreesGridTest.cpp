// The display-text handler is asked by every routine that reads a cell as it is shown: painting,
// sorting, finding, exporting, statistics, sizing, copying, and the row and column steps run inside
// the grid's update bracket. When it frees the grid with a plain
// delete the routine stops: it asks no more, and touches nothing of the grid afterwards
// (AddressSanitizer watches the run). A stopped export leaves no file behind.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>

#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

namespace {

struct Case {
    const char* name;
    // The file the routine writes into Dir; empty for the others.
    const char* out;
    std::function<void(TExStringGrid* g, const QString& Dir)> run;
};

const Case kCases[] = {
    {"Paint", "", [](TExStringGrid* g, const QString&) { g->viewport()->repaint(); }},
    {"SortByColumn", "", [](TExStringGrid* g, const QString&) { g->SortByColumn(1); }},
    {"FindFirst", "", [](TExStringGrid* g, const QString&) { (void)g->FindFirst(QStringLiteral("no such"), {}); }},
    {"SaveToCSV", "out.csv", [](TExStringGrid* g, const QString& Dir) { g->SaveToCSV(Dir + "/out.csv", false); }},
    {"SaveToHTML", "out.htm",
     [](TExStringGrid* g, const QString& Dir) { g->SaveToHTML(Dir + "/out.htm", false, false); }},
    {"ColumnSum", "", [](TExStringGrid* g, const QString&) { (void)g->ColumnSum(1, 1, 9); }},
    {"ColumnDistinct", "", [](TExStringGrid* g, const QString&) { (void)g->ColumnDistinct(1, 1, 9); }},
    {"RowSum", "", [](TExStringGrid* g, const QString&) { (void)g->RowSum(1, 0, 3); }},
    {"RowAvg", "", [](TExStringGrid* g, const QString&) { (void)g->RowAvg(1, 0, 3); }},
    {"RowMin", "", [](TExStringGrid* g, const QString&) { (void)g->RowMin(1, 0, 3); }},
    {"RowMax", "", [](TExStringGrid* g, const QString&) { (void)g->RowMax(1, 0, 3); }},
    {"AutoSizeCol", "", [](TExStringGrid* g, const QString&) { g->AutoSizeCol(1); }},
    {"AutoSizeRow", "", [](TExStringGrid* g, const QString&) { g->AutoSizeRow(1); }},
    {"CopyToClipBoard", "", [](TExStringGrid* g, const QString&) { g->CopyToClipBoard(); }},
    // Steps inside the grid's update bracket: the bracket closes with the grid.
    {"AutoSizeCells", "", [](TExStringGrid* g, const QString&) { g->AutoSizeCells(false, 2, 2); }},
    {"RemoveDuplicates", "", [](TExStringGrid* g, const QString&) { g->RemoveDuplicates(1, false); }},
    {"MergeCols", "", [](TExStringGrid* g, const QString&) { g->MergeCols(1, 2, QStringLiteral("-")); }},
    // A cell whose scroll bar follows its text measures the text as shown once it is cleared.
    {"ClearRowData", "",
     [](TExStringGrid* g, const QString&) {
         g->AddScrollBar(1, 1, true);
         g->ClearRowData(1);
     }},
    {"AutoNumberCol", "",
     [](TExStringGrid* g, const QString&) {
         g->AddScrollBar(1, 2, true);
         g->AutoNumberCol(1);
     }},
    {"AutoNumberRow", "",
     [](TExStringGrid* g, const QString&) {
         g->AddScrollBar(1, 1, true);
         g->AutoNumberRow(1);
     }},
    {"HilightInGrid", "",
     [](TExStringGrid* g, const QString&) {
         g->AddScrollBar(1, 1, true);
         g->HilightInGrid(false, false, g->GridCells(1, 1));
     }},
    {"UnHilightInGrid", "",
     [](TExStringGrid* g, const QString&) {
         g->SetGridCells(1, 1, QStringLiteral("<hi>1</hi>"));
         g->SetGridCells(2, 1, QStringLiteral("<hi>2</hi>"));
         g->AddScrollBar(1, 1, true);
         g->UnHilightInGrid(false);
     }},
    {"TextFill", "",
     [](TExStringGrid* g, const QString&) {
         g->AddScrollBar(1, 1, true);
         g->TextFill(false, QStringLiteral("x"));
     }},
    {"ClearColumnData", "",
     [](TExStringGrid* g, const QString&) {
         g->AddScrollBar(1, 1, true);
         g->ClearColumnData(1);
     }},
};

class DisplTextFreesGrid : public testing::TestWithParam<Case> {};

TEST_P(DisplTextFreesGrid, TheRoutineStops) {
    testing_support::RecordingDialogs dialogs;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget form;
    form.resize(640, 360);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 620, 340);
    g->SetColCount(4);
    g->SetRowCount(10);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 4; ++c) g->SetCells(c, r, QString::number((r * 7 + c) % 10));
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QPointer<TExStringGrid> keep(g);
    int calls = 0;
    g->OnGetDisplText = [&](QObject*, int32_t, int32_t, QString&) {
        if (calls++ == 0) delete keep.data();
    };
    try {
        GetParam().run(g, dir.path());
    } catch (const std::exception&) {
        // A routine may also refuse to go on with an error; what matters is that it touches nothing freed.
    }
    EXPECT_EQ(calls, 1) << "the handler was not called, or called again after the grid went";
    EXPECT_TRUE(keep.isNull());
    if (*GetParam().out) EXPECT_FALSE(QFile::exists(dir.filePath(GetParam().out))) << "a stopped export left a file";
    if (!keep.isNull()) delete keep.data();
}

// The cells the store kept beyond a lowered column count are no cell's text yet: raising the count
// again clears them without asking the display-text handler, which could free the grid in the
// middle of the clearing, and the columns come back empty.
TEST(DisplTextFreesGrid, ColumnsComingBackAskNoDisplayText) {
    QPointer<TExStringGrid> g = new TExStringGrid;
    g->SetColCount(6);
    g->SetRowCount(4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) g->SetCells(c, r, QString("%1.%2").arg(c).arg(r));
    g->SetColCount(3);
    int calls = 0;
    g->OnGetDisplText = [&](QObject*, int32_t, int32_t, QString&) {
        if (calls++ == 0) delete g.data();
    };
    g->SetColCount(6);
    ASSERT_FALSE(g.isNull()) << "the display-text handler was asked while the columns came back";
    EXPECT_EQ(calls, 0);
    g->OnGetDisplText = nullptr;
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(g->Cells(2, r), QString("2.%1").arg(r));
        for (int c = 3; c < 6; ++c) EXPECT_EQ(g->Cells(c, r), "") << c << "," << r;
    }
    delete g.data();
}

// Sizing to the content reads a cell that shows a graphic more than once (its text's size, then the
// graphic's room beside the text): a handler that frees the grid at any of the reads ends the sizing
// there, with no read after it.
TEST(DisplTextFreesGrid, SizingStopsAtWhicheverReadFreesTheGrid) {
    const std::pair<const char*, std::function<void(TExStringGrid*)>> sizings[] = {
        {"CalcColumnFitWidth", [](TExStringGrid* g) { g->CalcColumnFitWidth(1, false); }},
        {"AutoSizeRow", [](TExStringGrid* g) { g->AutoSizeRow(2); }},
    };
    for (const auto& [name, size] : sizings) {
        // freeAt 0 frees nothing and counts the reads.
        int reads = 0;
        for (int freeAt = 0; freeAt <= reads; ++freeAt) {
            QPointer<TExStringGrid> g = new TExStringGrid;
            g->SetColCount(4);
            g->SetRowCount(5);
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 4; ++c) g->SetCells(c, r, QString("%1.%2").arg(c).arg(r));
            g->AddCheckBox(1, 2, false, false);
            // Every cell's combo question follows its sizes.
            g->ControlLook().SetDropDownAlwaysVisible(true);
            int calls = 0;
            g->OnGetDisplText = [&](QObject*, int32_t, int32_t, QString&) {
                if (++calls == freeAt) delete g.data();
            };
            size(g.data());
            if (freeAt == 0) {
                reads = calls;
                ASSERT_GE(reads, 2) << name;
                delete g.data();
                continue;
            }
            EXPECT_TRUE(g.isNull()) << name << " freed at read " << freeAt;
            EXPECT_EQ(calls, freeAt) << name << ": read again after the grid went at read " << freeAt;
            if (g) delete g.data();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, DisplTextFreesGrid, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
