// A handler called many times inside one long run of the grid (the filter's progress and custom
// test, the sort's compares, the print pass's fit, column widths and cell measuring, the paste's cells, the file
// progress of every load and save that tells it) frees the
// grid with a plain delete: the run stops, and no scope of it (the update block, the paste bracket,
// the print layout kept) touches the grid afterwards (AddressSanitizer watches the run).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>
#include <string>

#include "grid/ExGrid.h"
#include "platform/Canvas.h"
#include "tests/support/FreeAtEveryCall.h"
#include "tests/support/TestSupport.h"

namespace {

struct Case {
    const char* name;
    // Sets the handler that runs `free` (the first call frees the grid) and starts the run.
    std::function<void(TExStringGrid* g, std::function<void()> free)> run;
};

void filterOnColumn1(TExStringGrid* g) {
    TFilterData& f = g->Filter().Add();
    f.Column = 1;
    f.Condition = "1*";
}

// Files of a grid like the one under test, written once by a grid with no progress handler.
QString file(const char* Name) {
    static QTemporaryDir dir;
    static bool written = false;
    if (!written) {
        written = true;
        TExStringGrid src;
        src.SetColCount(4);
        src.SetRowCount(30);
        for (int r = 1; r < 30; ++r)
            for (int c = 0; c < 4; ++c) src.SetCells(c, r, QString::number(r * 10 + c));
        src.SaveToFile(dir.filePath("in.grid"), true);
        src.SaveToBinFile(dir.filePath("in.cells"));
        src.SaveToCSV(dir.filePath("in.csv"), false);
    }
    return dir.filePath(QString::fromLatin1(Name));
}

// A save the handler stops makes no file.
void saveStops(const QString& Path, const std::function<void()>& Save) {
    QFile::remove(Path);
    Save();
    EXPECT_FALSE(QFile::exists(Path)) << Path.toStdString();
}

void onProgress(TExStringGrid* g, std::function<void()> free) {
    g->OnFileProgress = [free](QObject*, int16_t) { free(); };
}

const Case kCases[] = {
    {"TextSaveProgress",
     [](TExStringGrid* g, auto free) {
         onProgress(g, free);
         saveStops(file("out.grid"), [&] { g->SaveToFile(file("out.grid"), true); });
     }},
    {"TextLoadProgress",
     [](TExStringGrid* g, auto free) {
         onProgress(g, free);
         g->LoadFromFile(file("in.grid"));
     }},
    {"BinarySaveProgress",
     [](TExStringGrid* g, auto free) {
         onProgress(g, free);
         saveStops(file("out.cells"), [&] { g->SaveToBinFile(file("out.cells")); });
     }},
    {"BinaryLoadProgress",
     [](TExStringGrid* g, auto free) {
         onProgress(g, free);
         g->LoadFromBinFile(file("in.cells"));
     }},
    {"CsvSaveProgress",
     [](TExStringGrid* g, auto free) {
         onProgress(g, free);
         saveStops(file("out.csv"), [&] { g->SaveToCSV(file("out.csv"), false); });
     }},
    {"CsvLoadProgress",
     [](TExStringGrid* g, auto free) {
         onProgress(g, free);
         g->LoadFromCSV(file("in.csv"), 0);
     }},
    {"XmlSaveProgress",
     [](TExStringGrid* g, auto free) {
         onProgress(g, free);
         saveStops(file("out.xml"), [&] { g->SaveToXML(file("out.xml"), "L", "R", nullptr, true); });
     }},
    {"CellsCopyProgress",
     [](TExStringGrid* g, auto free) {
         onProgress(g, free);
         g->Navigation().SetAllowFmtClipboard(true);
         g->SetSelection({0, 1, 3, 20});
         g->CopySelectionToClipboard();
     }},
    {"FilterProgress",
     [](TExStringGrid* g, auto free) {
         filterOnColumn1(g);
         g->OnFilterProgress = [free](QObject*, uint16_t) { free(); };
         g->ApplyFilter();
     }},
    {"CustomFilter",
     [](TExStringGrid* g, auto free) {
         filterOnColumn1(g);
         g->OnCustomFilter = [free](QObject*, int32_t, bool&) { free(); };
         g->ApplyFilter();
     }},
    {"FilterProgressWhileTheFilterIsSwitchedOn",
     [](TExStringGrid* g, auto free) {
         filterOnColumn1(g);
         g->OnFilterProgress = [free](QObject*, uint16_t) { free(); };
         g->SetFilterActive(true);
     }},
    {"CustomCompare",
     [](TExStringGrid* g, auto free) {
         g->OnGetFormat = [](QObject*, int32_t, TSortStyle& s, QString&, QString&) { s = ssCustom; };
         g->OnCustomCompare = [free](QObject*, const QString& a, const QString& b, int32_t& res) {
             free();
             res = QString::compare(a, b);
         };
         g->Sort(1, sdAscending);
     }},
    {"FitToPage",
     [](TExStringGrid* g, auto free) {
         g->PrintSettings().SetFitToPage(fpCustom);
         g->OnFitToPage = [free](QObject*, double&, bool&) { free(); };
         QImage img(400, 560, QImage::Format_RGB32);
         plat::TCanvas cv(&img);
         g->PrintPreview(cv, plat::TRect(0, 0, 400, 560));
     }},
    {"PrintColumnWidth",
     [](TExStringGrid* g, auto free) {
         g->OnPrintSetColumnWidth = [free](QObject*, int32_t, int32_t&) { free(); };
         QImage img(400, 560, QImage::Format_RGB32);
         plat::TCanvas cv(&img);
         g->PrintPreview(cv, plat::TRect(0, 0, 400, 560));
     }},
    // The print pass measures every cell for the column widths: each handler the measuring asks
    // may free the grid, and the measuring of the next cell must not start.
    {"PrintCustomCellSize",
     [](TExStringGrid* g, auto free) {
         g->OnCustomCellSize = [free](QObject*, plat::TCanvas&, int32_t, int32_t, QSize&, bool) { free(); };
         QImage img(400, 560, QImage::Format_RGB32);
         plat::TCanvas cv(&img);
         g->PrintPreview(cv, plat::TRect(0, 0, 400, 560));
     }},
    {"PrintWordWrap",
     [](TExStringGrid* g, auto free) {
         g->OnGetWordWrap = [free](QObject*, int32_t, int32_t, bool&) { free(); };
         QImage img(400, 560, QImage::Format_RGB32);
         plat::TCanvas cv(&img);
         g->PrintPreview(cv, plat::TRect(0, 0, 400, 560));
     }},
    {"PrintFloatFormat",
     [](TExStringGrid* g, auto free) {
         g->OnGetFloatFormat = [free](QObject*, int32_t, int32_t, bool&, QString&) { free(); };
         QImage img(400, 560, QImage::Format_RGB32);
         plat::TCanvas cv(&img);
         g->PrintPreview(cv, plat::TRect(0, 0, 400, 560));
     }},
    {"BeforePasteCell",
     [](TExStringGrid* g, auto free) {
         g->SetOptions(g->Options().include(plat::goEditing));
         g->OnClipboardBeforePasteCell = [free](QObject*, int, int, QString&, bool&) { free(); };
         g->PasteText(1, 1, "x\ty\nz\tw");
     }},
};

class ExGridFreedInLongRuns : public testing::TestWithParam<Case> {};

TEST_P(ExGridFreedInLongRuns, TheRunStopsQuietly) {
    testing_support::RecordingDialogs dialogs;
    auto* g = new TExStringGrid;
    g->SetColCount(4);
    g->SetRowCount(30);
    for (int r = 1; r < 30; ++r)
        for (int c = 0; c < 4; ++c) g->SetCells(c, r, QString::number((r * 7 + c) % 30));
    QPointer<TExStringGrid> keep(g);
    int calls = 0;
    GetParam().run(g, [&] {
        if (calls++ == 0) delete keep.data();
    });
    EXPECT_EQ(calls, 1) << "the handler was not called, or called again after the grid went";
    EXPECT_TRUE(keep.isNull());
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Handlers, ExGridFreedInLongRuns, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

// Sizing the columns to their texts asks, for each cell, whether it is fixed before taking its
// font; a handler that frees the grid at any of the asks ends the sizing there.
TEST(ExGridFreedInLongRunsAtAnyCall, SizingColumnsToTheirTextsStopsAtTheFixedCellQuery) {
    testing_support::expectEveryCallEndsTheRoad([](int freeAt) {
        QPointer<TExStringGrid> g = new TExStringGrid;
        g->SetColCount(3);
        g->SetRowCount(4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) g->SetCells(c, r, QStringLiteral("cell %1").arg(r * 10 + c));
        int asked = 0;
        g->OnIsFixedCell = [&](QObject*, int32_t, int32_t, bool&) {
            if (++asked == freeAt) delete g.data();
        };
        g->AutoSizeColumns(true, 4);
        EXPECT_EQ(g.isNull(), freeAt > 0);
        delete g.data();
        return asked;
    });
}
