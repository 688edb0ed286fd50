// The progress hook (ExportNotification) is the program's code, told of every row of a long run:
// the search, the column statistics, the clipboard copy, the saves in every format, the row
// sizing and the print preview. A hook that frees the grid ends the run there, and one that shows
// the hidden rows, adds or removes rows leaves the run reading the rows as they then stand
// (AddressSanitizer watches both).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "grid/ExGrid.h"
#include "platform/Canvas.h"
#include "tests/support/FreeAtEveryCall.h"
#include "tests/support/TestSupport.h"

namespace {

class HookGrid : public TExStringGrid {
public:
    int* calls = nullptr;     // kept outside: the hook may free the grid
    int freeAt = 0;           // the call that frees the grid (0: none)
    int changeAt = 0;         // the call that changes the rows (0: none)
    std::function<void(TExStringGrid&)> change;

    void ExportNotification(TGridExportState, int) override {
        const int n = ++*calls;
        if (n == freeAt) {
            delete this;
            return;
        }
        if (n == changeAt && change) change(*this);
    }
};

// Twenty rows of four columns, every third one from row 3 hidden; "7" in column 1 of row 18.
HookGrid* makeGrid(int* Calls) {
    auto* g = new HookGrid;
    g->calls = Calls;
    g->SetColCount(4);
    g->SetRowCount(20);
    for (int r = 1; r < 20; ++r)
        for (int c = 1; c < 4; ++c) g->SetCells(c, r, QString::number(r % 7 == 4 ? 7 : r * 10 + c));
    for (int r = 3; r < 15; r += 3) g->HideRow(r);
    return g;
}

QString path(const char* Name) {
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(Name));
}

struct Pass {
    const char* name;
    std::function<void(TExStringGrid&)> run;
};

const Pass kPasses[] = {
    {"Find over hidden rows", [](TExStringGrid& g) { (void)g.Find({-1, -1}, "absent", {fnIncludeHiddenRows}); }},
    {"Find with AutoGoto", [](TExStringGrid& g) { (void)g.Find({-1, -1}, "7", {fnIncludeHiddenRows, fnAutoGoto}); }},
    {"ColumnSum", [](TExStringGrid& g) { (void)g.ColumnSum(1, 1, 15); }},
    {"ColumnMin", [](TExStringGrid& g) { (void)g.ColumnMin(1, 1, 15); }},
    {"ColumnMax", [](TExStringGrid& g) { (void)g.ColumnMax(1, 1, 15); }},
    {"ColumnStdDev", [](TExStringGrid& g) { (void)g.ColumnStdDev(1, 1, 15); }},
    {"ColumnDistinct", [](TExStringGrid& g) { (void)g.ColumnDistinct(1, 1, 15); }},
    {"clipboard copy",
     [](TExStringGrid& g) {
         g.SetSelection({1, 1, 3, 12});
         g.CopySelectionToClipboard();
     }},
    {"text file", [](TExStringGrid& g) { g.SaveToFile(path("a.grid"), true); }},
    {"text stream",
     [](TExStringGrid& g) {
         QBuffer b;
         b.open(QIODevice::WriteOnly);
         g.SaveToStream(&b);
     }},
    {"cell block", [](TExStringGrid& g) { g.SaveToBinFile(path("a.cells")); }},
    {"CSV", [](TExStringGrid& g) { g.SaveToCSV(path("a.csv"), false); }},
    {"fixed width",
     [](TExStringGrid& g) {
         std::vector<int> positions;
         g.SaveToFixed(path("a.txt"), positions);
     }},
    {"XML", [](TExStringGrid& g) { g.SaveToXML(path("a.xml"), "list", "record", nullptr, true); }},
    {"aligned text", [](TExStringGrid& g) { g.SaveToASCII(path("a.asc"), true); }},
    {"HTML", [](TExStringGrid& g) { (void)g.SaveToHTMLString(path("")); }},
    {"workbook", [](TExStringGrid& g) { g.SaveToXLS(path("a.xlsx")); }},
    {"document", [](TExStringGrid& g) { g.SaveToDOC(path("a.docx")); }},
    {"row sizing", [](TExStringGrid& g) { g.AutoSizeRows(false, 2); }},
    {"print preview",
     [](TExStringGrid& g) {
         QImage img(300, 400, QImage::Format_RGB32);
         plat::TCanvas cv(&img);
         g.PrintPreview(cv, plat::TRect(0, 0, 300, 400));
     }},
};

}  // namespace

TEST(ExportHookChangesGrid, AHookThatFreesTheGridEndsEveryRun) {
    for (const Pass& run : kPasses) {
        SCOPED_TRACE(run.name);
        testing_support::expectEveryCallEndsTheRoad([&](int at) {
            int calls = 0;
            HookGrid* g = makeGrid(&calls);
            g->freeAt = at;
            const QPointer<QObject> alive(g);
            run.run(*g);
            if (alive) delete g;
            return calls;
        });
    }
}

TEST(ExportHookChangesGrid, ARunGoesOnOverTheRowsTheHookLeft) {
    struct Change {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } changes[] = {
        {"shows every hidden row", [](TExStringGrid& g) { g.UnHideRowsAll(); }},
        {"hides other rows", [](TExStringGrid& g) { g.HideRows(15, 17); }},
        {"shows every row, hides others", [](TExStringGrid& g) {
             g.UnHideRowsAll();
             g.HideRows(2, 6);
         }},
        {"adds rows", [](TExStringGrid& g) { g.SetRowCount(40); }},
        {"removes rows", [](TExStringGrid& g) { g.RemoveRows(1, 8); }},
        {"fewer columns", [](TExStringGrid& g) { g.SetColCount(2); }},
    };
    for (const Pass& run : kPasses)
        for (const Change& c : changes)
            for (int at : {2, 5}) {
                SCOPED_TRACE(testing::Message() << run.name << ", " << c.name << " at call " << at);
                int calls = 0;
                HookGrid* g = makeGrid(&calls);
                g->changeAt = at;
                g->change = c.change;
                run.run(*g);
                EXPECT_GE(calls, 2) << "the hook was told of the run";
                delete g;
            }
}

// A search that meets the hidden rows reads them where they stand once the hook has shown them:
// the match below them is still found, by its real row.
TEST(ExportHookChangesGrid, AFindGoesOnPastRowsTheHookShowed) {
    int calls = 0;
    HookGrid* g = makeGrid(&calls);
    g->SetAllCells(2, 17, "needle");
    g->changeAt = 2;
    g->change = [](TExStringGrid& grid) { grid.UnHideRowsAll(); };
    g->SetFindCol(2);
    EXPECT_EQ(g->Find({-1, -1}, "needle", {fnIncludeHiddenRows, fnFindInPresetCol}), QPoint(2, 17));
    EXPECT_EQ(g->NumHiddenRows(), 0);
    delete g;
}
