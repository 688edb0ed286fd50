// A handler called during a file save or load (the progress event, the load-cell event) frees the
// grid with a plain delete: the save or load stops, and nothing of it (its loop, its update block,
// its change notices) touches the grid afterwards (AddressSanitizer watches the run). A stopped save
// leaves no file behind.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "grid/ExGrid.h"
#include "tests/support/TestSupport.h"

namespace {

struct Case {
    const char* name;
    // The file a save writes into Dir; empty for the other runs.
    const char* out;
    // Prepares what the run reads (in Dir), sets the handler that runs `free`, and starts the run.
    std::function<void(TExStringGrid* g, const QString& Dir, std::function<void()> free)> run;
};

void write(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// A text file of the grid's own format with a cell in every row, written by a second grid.
QString textFile(const QString& Dir) {
    TExStringGrid src;
    src.SetColCount(3);
    src.SetRowCount(20);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 3; ++c) src.SetCells(c, r, QString::number(r * 3 + c));
    const QString path = Dir + "/cells.txt";
    src.SaveToFile(path, false);
    return path;
}

QByteArray csvBytes() {
    QByteArray b;
    for (int r = 0; r < 20; ++r) b += QByteArray::number(r) + ",x,y\r\n";
    return b;
}

void fileProgress(TExStringGrid* g, const std::function<void()>& free) {
    g->OnFileProgress = [free](QObject*, int16_t) { free(); };
}
void saveCell(TExStringGrid* g, const std::function<void()>& free) {
    g->OnSaveCell = [free](QObject*, int32_t, int32_t, QString&) { free(); };
}
void displText(TExStringGrid* g, const std::function<void()>& free) {
    g->OnGetDisplText = [free](QObject*, int32_t, int32_t, QString&) { free(); };
}
void loadCell(TExStringGrid* g, const std::function<void()>& free) {
    g->OnLoadCell = [free](QObject*, int32_t, int32_t, QString&) { free(); };
}
// The load's own change notice names the whole grid; a load may tell smaller changes before it.
void wholeGridNotice(TExStringGrid* g, const std::function<void()>& free) {
    g->OnCellsChanged = [g, free](QObject*, const plat::TGridRect& R) {
        if (R.Left == 0 && R.Top == 0 && R.Right == g->ColCount() && R.Bottom == g->RowCount()) free();
    };
}

const Case kCases[] = {
    {"SaveToFileProgress", "out.txt",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         fileProgress(g, free);
         g->SaveToFile(Dir + "/out.txt", false);
     }},
    {"LoadFromFileProgress", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         const QString path = textFile(Dir);
         fileProgress(g, free);
         g->LoadFromFile(path);
     }},
    {"LoadFromFileLoadCell", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         const QString path = textFile(Dir);
         loadCell(g, free);
         g->LoadFromFile(path);
     }},
    {"SaveToCSVProgress", "out.csv",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         fileProgress(g, free);
         g->SaveToCSV(Dir + "/out.csv", false);
     }},
    {"LoadFromCSVProgress", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         write(Dir + "/in.csv", csvBytes());
         fileProgress(g, free);
         g->LoadFromCSV(Dir + "/in.csv", 0);
     }},
    {"LoadFromCSVLoadCell", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         write(Dir + "/in.csv", csvBytes());
         loadCell(g, free);
         g->LoadFromCSV(Dir + "/in.csv", 0);
     }},
    {"LoadFromFixedLoadCell", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         write(Dir + "/in.txt", "aaaabbbb\r\ncccddddd\r\neeeeffff\r\n");
         loadCell(g, free);
         std::vector<int> positions{1, 5, 9};
         g->LoadFromFixed(Dir + "/in.txt", positions, true, -1);
     }},
    {"SaveToXMLProgress", "out.xml",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         fileProgress(g, free);
         g->SaveToXML(Dir + "/out.xml", "list", "rec", nullptr, true);
     }},
    {"LoadFromXMLLoadCell", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         write(Dir + "/in.xml", "<list><r><a>1</a><b>2</b></r><r><a>3</a><b>4</b></r><r><a>5</a><b>6</b></r></list>");
         loadCell(g, free);
         g->LoadFromXML(Dir + "/in.xml", false, false);
     }},
    // The field names go into header cells the grid shows empty: each is read as shown first.
    {"LoadFromXMLFieldNamesDisplText", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         write(Dir + "/in.xml", "<list><r><a>1</a><b>2</b></r><r><a>3</a><b>4</b></r></list>");
         displText(g, free);
         g->LoadFromXML(Dir + "/in.xml", false, true);
     }},
    {"LoadFromXLSLoadCell", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         TExStringGrid src;
         src.SetColCount(3);
         src.SetRowCount(5);
         for (int r = 0; r < 5; ++r)
             for (int c = 0; c < 3; ++c) src.SetCells(c, r, QStringLiteral("v%1").arg(r * 3 + c));
         src.SaveToXLS(Dir + "/in.xlsx", true);
         loadCell(g, free);
         g->LoadFromXLS(Dir + "/in.xlsx");
     }},
    {"LoadFromMDBSQLLoadCell", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         {
             QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("free-during-load"));
             db.setDatabaseName(Dir + "/t.db");
             ASSERT_TRUE(db.open());
             QSqlQuery q(db);
             ASSERT_TRUE(q.exec(QStringLiteral("create table t(a integer, b text)")));
             for (int i = 1; i <= 5; ++i) ASSERT_TRUE(q.exec(QStringLiteral("insert into t values (%1, 'r%1')").arg(i)));
             db.close();
         }
         QSqlDatabase::removeDatabase(QStringLiteral("free-during-load"));
         loadCell(g, free);
         g->LoadFromMDBSQL(Dir + "/t.db", "SELECT a, b FROM t");
     }},
    // The save-cell event, read for every saved cell, in each writer.
    {"SaveToFileSaveCell", "out.txt",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         saveCell(g, free);
         g->SaveToFile(Dir + "/out.txt", false);
     }},
    {"SaveToCSVSaveCell", "out.csv",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         saveCell(g, free);
         g->SaveToCSV(Dir + "/out.csv", false);
     }},
    {"SaveToFixedSaveCell", "out.txt",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         saveCell(g, free);
         std::vector<int> widths;
         g->SaveToFixed(Dir + "/out.txt", widths);
     }},
    {"SaveToASCIISaveCell", "out.txt",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         saveCell(g, free);
         g->SaveToASCII(Dir + "/out.txt", false);
     }},
    {"SaveToXMLSaveCell", "out.xml",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         saveCell(g, free);
         g->SaveToXML(Dir + "/out.xml", "list", "rec", nullptr, true);
     }},
    {"SaveToHTMLSaveCell", "out.htm",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         saveCell(g, free);
         g->SaveToHTML(Dir + "/out.htm", false, false);
     }},
    {"SaveToXLSSaveCell", "out.xlsx",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         saveCell(g, free);
         g->SaveToXLS(Dir + "/out.xlsx", true);
     }},
    {"SaveToDOCSaveCell", "out.docx",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         saveCell(g, free);
         g->SaveToDOC(Dir + "/out.docx", true);
     }},
    // The group calculation's custom aggregate, asked for once per group.
    {"GroupCustomCalc", "",
     [](TExStringGrid* g, const QString&, auto free) {
         g->Grouping().SetSummary(true);
         for (int r = 1; r < g->RowCount(); ++r) g->SetCells(1, r, r < 15 ? QStringLiteral("A") : QStringLiteral("B"));
         g->Group(1);
         g->OnGroupCalc = [free](QObject*, int32_t, int32_t, int32_t, double& Res) {
             free();
             Res = 1;
         };
         g->GroupCustomCalc(2);
     }},
    // The display-text event, asked for by every cell read of the statistics and the sizing.
    {"ColumnDistinctDisplText", "",
     [](TExStringGrid* g, const QString&, auto free) {
         displText(g, free);
         g->ColumnDistinct(1, -1, -1);
     }},
    {"AutoSizeColumnsDisplText", "",
     [](TExStringGrid* g, const QString&, auto free) {
         displText(g, free);
         g->AutoSizeColumns(false, 4);
     }},
    {"SaveToBinStreamProgress", "",
     [](TExStringGrid* g, const QString&, auto free) {
         fileProgress(g, free);
         QBuffer buffer;
         buffer.open(QIODevice::WriteOnly);
         EXPECT_FALSE(g->SaveToBinStream(&buffer)) << "a save whose grid went must not report it saved";
     }},
    {"LoadFromBinStreamProgress", "",
     [](TExStringGrid* g, const QString&, auto free) {
         QBuffer buffer;
         buffer.open(QIODevice::ReadWrite);
         {
             TExStringGrid src;
             src.SetColCount(3);
             src.SetRowCount(20);
             for (int r = 0; r < 20; ++r) src.SetCells(1, r, QString::number(r));
             ASSERT_TRUE(src.SaveToBinStream(&buffer));
         }
         buffer.seek(0);
         fileProgress(g, free);
         EXPECT_FALSE(g->LoadFromBinStream(&buffer)) << "a load whose grid went must not report it loaded";
     }},
    // The loads' change notice: the load ends there, before its own loaded step (the footer).
    {"LoadFromFileChangeNotice", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         const QString path = textFile(Dir);
         wholeGridNotice(g, free);
         g->LoadFromFile(path);
     }},
    {"LoadFromCSVChangeNotice", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         write(Dir + "/in.csv", csvBytes());
         wholeGridNotice(g, free);
         g->LoadFromCSV(Dir + "/in.csv", -1);
     }},
    // The floating footer's row is kept aside and written back after the rows, before the notice.
    {"InsertFromCSVAboveTheFloatingFooterChangeNotice", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         write(Dir + "/in.csv", csvBytes());
         g->FloatingFooter().SetVisible(true);
         g->SetCells(0, g->RowCount() - 1, "sum");
         wholeGridNotice(g, free);
         g->InsertFromCSV(Dir + "/in.csv", -1);
     }},
    // The floating footer's texts are read as shown before they are kept aside.
    {"InsertFromCSVAboveTheFloatingFooterDisplText", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         write(Dir + "/in.csv", csvBytes());
         g->FloatingFooter().SetVisible(true);
         g->SetCells(0, g->RowCount() - 1, "sum");
         displText(g, free);
         g->InsertFromCSV(Dir + "/in.csv", -1);
     }},
    {"LoadFromFixedChangeNotice", "",
     [](TExStringGrid* g, const QString& Dir, auto free) {
         std::vector<int> positions{6, 6, 6};
         {
             TExStringGrid src;
             src.SetColCount(3);
             src.SetRowCount(5);
             for (int r = 0; r < 5; ++r)
                 for (int c = 0; c < 3; ++c) src.SetCells(c, r, QString::number(r * 3 + c));
             src.SaveToFixed(Dir + "/in.fixed", positions);
         }
         wholeGridNotice(g, free);
         g->LoadFromFixed(Dir + "/in.fixed", positions, true, -1);
     }},
    {"LoadFromBinStreamChangeNotice", "",
     [](TExStringGrid* g, const QString&, auto free) {
         QBuffer buffer;
         buffer.open(QIODevice::ReadWrite);
         {
             TExStringGrid src;
             src.SetRowCount(20);
             for (int r = 0; r < 20; ++r) src.SetCells(1, r, QString::number(r));
             ASSERT_TRUE(src.SaveToBinStream(&buffer));
         }
         buffer.seek(0);
         wholeGridNotice(g, free);
         EXPECT_FALSE(g->LoadFromBinStream(&buffer)) << "a load whose grid went must not report it loaded";
     }},
    // A whole grid's block over a grid with hidden columns clears the shown ones run by run first:
    // the first cleared cell's change notice ends the load.
    {"LoadFromBinStreamClearingAroundHiddenColumns", "",
     [](TExStringGrid* g, const QString&, auto free) {
         QBuffer buffer;
         buffer.open(QIODevice::ReadWrite);
         {
             TExStringGrid src;
             src.SetRowCount(20);
             for (int r = 0; r < 20; ++r) src.SetCells(1, r, QString::number(r));
             ASSERT_TRUE(src.SaveToBinStream(&buffer));
         }
         buffer.seek(0);
         g->HideColumn(2);
         g->OnCellsChanged = [free](QObject*, const plat::TGridRect&) { free(); };
         EXPECT_FALSE(g->LoadFromBinStream(&buffer)) << "a load whose grid went must not report it loaded";
     }},
};

class FileHandlersFreeGrid : public testing::TestWithParam<Case> {};

TEST_P(FileHandlersFreeGrid, TheRunStopsQuietly) {
    testing_support::RecordingDialogs dialogs;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto* g = new TExStringGrid;
    g->SetColCount(4);
    g->SetRowCount(30);
    for (int r = 1; r < 30; ++r)
        for (int c = 0; c < 4; ++c) g->SetCells(c, r, QString::number((r * 7 + c) % 30));
    QPointer<TExStringGrid> keep(g);
    int calls = 0;
    try {
        GetParam().run(g, dir.path(), [&] {
            if (calls++ == 0) delete keep.data();
        });
    } catch (const std::exception&) {
        // A run may also refuse to go on with an error; what matters is that it touches nothing freed.
    }
    EXPECT_EQ(calls, 1) << "the handler was not called, or called again after the grid went";
    EXPECT_TRUE(keep.isNull());
    if (*GetParam().out) EXPECT_FALSE(QFile::exists(dir.filePath(GetParam().out))) << "a stopped save left a file";
    if (!keep.isNull()) delete keep.data();
}

INSTANTIATE_TEST_SUITE_P(Handlers, FileHandlersFreeGrid, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
