#include "grid/ExGrid.h"

#include <gtest/gtest.h>

// The index a cell was given through its combo list is the index read back, also where a display
// handler shows the cell's value with more than it stores.
TEST(ComboIndex, TheComboIndexWrittenIsTheOneReadBackOnACellThatShowsMore) {
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.OnGetEditorProp = [&](QObject*, int, int, TEditLink*) {
        g.ClearComboString();
        for (const char* s : {"off", "on", "auto"}) g.AddComboString(s);
    };
    g.OnGetDisplText = [](QObject*, int ACol, int, QString& V) {
        if (ACol == 2 && !V.isEmpty()) V += QStringLiteral(" (set)");
    };
    for (int i = 0; i < 3; ++i) {
        g.SetComboIndex(2, 1, i);
        EXPECT_EQ(g.GetComboIndex(2, 1), i);
    }
}
