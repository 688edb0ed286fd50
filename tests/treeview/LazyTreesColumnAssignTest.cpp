// A column that takes another column's settings holds them all afterwards, whatever its own limits
// were before: a narrow column copied onto a wide one stays narrow.
#include <gtest/gtest.h>

#include "treeview/LazyTrees.h"

TEST(LazyTreesColumnAssign, ANarrowColumnCopiedOntoAWideOneKeepsItsLimits) {
    TLazyStringTree tree;
    auto& columns = tree.Header().Columns();
    TLazyTreeColumn* wide = columns.Add();
    TLazyTreeColumn* narrow = columns.Add();
    wide->SetMaxWidth(500);
    wide->SetMinWidth(100);
    wide->SetWidth(300);
    narrow->SetMinWidth(10);
    narrow->SetMaxWidth(50);
    narrow->SetWidth(40);
    narrow->SetPosition(0);  // a position of its own: the limits are what is compared

    wide->Assign(*narrow);
    EXPECT_EQ(wide->MaxWidth(), 50);
    EXPECT_EQ(wide->MinWidth(), 10);
    EXPECT_EQ(wide->Width(), 40);
}
