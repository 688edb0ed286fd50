// A data image in a cell whose stored text is empty stores its index as the cell's text, also when
// the display hook shows something for the empty cell: the stored text decides, not the shown one.
#include "grid/ExGrid.h"
#include "platform/ImageList.h"

#include <gtest/gtest.h>

TEST(DataImageText, AnEmptyStoredCellTakesTheIndexWhateverItShows) {
    TExStringGrid g;
    plat::TImageList images;
    g.SetGridImages(&images);
    // Empty cells show a placeholder.
    g.OnGetDisplText = [](QObject*, int32_t, int32_t, QString& Value) {
        if (Value.isEmpty()) Value = QStringLiteral("-");
    };
    g.AddDataImage(2, 1, 4, haLeft, vaTop);
    g.OnGetDisplText = nullptr;  // what the cell stores
    EXPECT_EQ(g.Cells(2, 1), QStringLiteral("4"));
}
