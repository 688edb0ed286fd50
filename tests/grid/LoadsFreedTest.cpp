// A load's change notice tells the program every cell changed; a handler of it may free the grid
// with a plain delete. The load stops there: its own last step (the footer's calculation) and
// anything after it touch nothing of the freed grid (AddressSanitizer watches the run).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "grid/ExGrid.h"
#include "tests/support/TestSupport.h"

namespace {

struct Case {
    const char* name;
    // Saves a small grid's cells in the load's format at Path (or into Stream) and loads them into G.
    std::function<void(TExStringGrid* G, const QString& Path)> run;
};

void fill(TExStringGrid& g) {
    g.SetColCount(3);
    g.SetRowCount(5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) g.SetCells(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
}

const Case kCases[] = {
    {"TextFile",
     [](TExStringGrid* g, const QString& path) {
         TExStringGrid src;
         fill(src);
         src.SaveToFile(path, true);
         g->LoadFromFile(path);
     }},
    {"CSV",
     [](TExStringGrid* g, const QString& path) {
         TExStringGrid src;
         fill(src);
         src.SaveToCSV(path, false);
         g->LoadFromCSV(path, -1);
     }},
    // The floating footer's row is kept aside and written back after the rows: the notice comes
    // after that write.
    {"CSVInsertedAboveTheFloatingFooter",
     [](TExStringGrid* g, const QString& path) {
         TExStringGrid src;
         fill(src);
         src.SaveToCSV(path, false);
         g->FloatingFooter().SetVisible(true);
         g->SetCells(0, g->RowCount() - 1, QStringLiteral("sum"));
         g->InsertFromCSV(path, -1);
     }},
    {"FixedWidth",
     [](TExStringGrid* g, const QString& path) {
         TExStringGrid src;
         fill(src);
         std::vector<int> positions{6, 6, 6};
         src.SaveToFixed(path, positions);
         g->LoadFromFixed(path, positions, true, -1);
     }},
    {"BinaryStream",
     [](TExStringGrid* g, const QString&) {
         TExStringGrid src;
         fill(src);
         QBuffer stream;
         stream.open(QIODevice::ReadWrite);
         ASSERT_TRUE(src.SaveToBinStream(&stream));
         stream.seek(0);
         EXPECT_FALSE(g->LoadFromBinStream(&stream)) << "a load whose grid went must not report it loaded";
     }},
};

class LoadsFreed : public testing::TestWithParam<Case> {};

TEST_P(LoadsFreed, AChangeNoticeThatFreesTheGridEndsTheLoad) {
    testing_support::RecordingDialogs dialogs;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto* g = new TExStringGrid;
    g->SetColCount(3);
    g->SetRowCount(4);
    QPointer<TExStringGrid> keep(g);
    int calls = 0;
    // The load's own notice names the whole grid; a load may tell smaller changes before it.
    g->OnCellsChanged = [&](QObject*, const plat::TGridRect& R) {
        if (R.Left != 0 || R.Top != 0 || R.Right != keep->ColCount() || R.Bottom != keep->RowCount()) return;
        if (calls++ == 0) delete keep.data();
    };
    GetParam().run(g, dir.filePath(QStringLiteral("cells")));
    EXPECT_EQ(calls, 1) << "the notice was not told, or told again after the grid went";
    EXPECT_TRUE(keep.isNull());
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Loads, LoadsFreed, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
