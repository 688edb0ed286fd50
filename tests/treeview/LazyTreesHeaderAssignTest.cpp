// A header that takes another header's columns (fewer of them): every index that named one of its
// old columns (the tree's focused column, the header's hover, down and click columns) names a column
// that exists afterwards, or none.
#include <gtest/gtest.h>

#include <QApplication>

#include "treeview/LazyTrees.h"

using enum TLTHeaderOption;

TEST(LazyTreesHeaderAssign, TakingFewerColumnsLeavesNoIndexPastTheLast) {
    TLazyStringTree source;
    for (int i = 0; i < 2; ++i) source.Header().Columns().Add()->SetText(QStringLiteral("S%1").arg(i));

    TLazyStringTree tree;
    tree.SetNodeDataSize(4);
    tree.resize(400, 200);
    for (int i = 0; i < 5; ++i) tree.Header().Columns().Add()->SetText(QStringLiteral("T%1").arg(i));
    tree.Header().SetOptions(tree.Header().Options() + hoVisible);
    tree.SetRootNodeCount(3);
    tree.SetFocusedNode(tree.GetFirst());
    tree.SetFocusedColumn(4);
    ASSERT_EQ(tree.FocusedColumn(), 4);

    tree.Header().Assign(source.Header());
    const int count = tree.Header().Columns().Count();
    ASSERT_EQ(count, 2);
    EXPECT_LT(tree.FocusedColumn(), count);
    EXPECT_LT(tree.Header().Columns().HoverIndex(), count);
    EXPECT_LT(tree.Header().Columns().DownIndex(), count);
    EXPECT_LT(tree.Header().Columns().ClickIndex(), count);
}
