// Rows at the tallest height a node holds (65535 pixels), past four gigapixels in all: the sums of
// the rows, the vertical range and the scroll position are the full numbers, not those numbers
// wrapped round at 32 bits, and the tree scrolls to its last row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

#include "FakeHost.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"

namespace {
constexpr uint32_t kTall = 65535;
constexpr uint32_t kRows = 70000;  // 70,000 x 65,535 = 4,587,450,000, above 2^32
}  // namespace

// Wherever the rows hang, the sums stay whole: at the top level, or under one row whose own sum is
// past 32 bits, through collapsing and expanding that row, and moving it to another tree.
TEST(TallTree, SumsOfRowsPastThirtyTwoBitsStayWhole) {
    struct Case {
        const char* name;
        bool underOneRow;
    };
    for (const Case c : {Case{"top-level rows", false}, Case{"children of one row", true}}) {
        SCOPED_TRACE(c.name);
        TLazyTreeCore t;
        FakeHost host(t);
        t.SetDefaultNodeHeight(kTall);
        ASSERT_EQ(t.DefaultNodeHeight(), kTall);
        PLazyNode parent = nullptr;
        int64_t expected = int64_t(kRows) * kTall;
        if (c.underOneRow) {
            t.SetChildCount(nullptr, 1);
            parent = t.GetFirst();
            t.SetChildCount(parent, kRows);
            t.SetExpanded(parent, true);
            expected += kTall;
        } else {
            t.SetChildCount(nullptr, kRows);
        }
        EXPECT_EQ(t.RangeY(), 4'587'450'000 + (c.underOneRow ? kTall : 0));
        EXPECT_EQ(t.RangeY(), expected);
        EXPECT_EQ(host.rangeY, expected);
        EXPECT_EQ(CheckTreeInvariants(t), "");
        if (!c.underOneRow) continue;

        t.SetExpanded(parent, false);
        EXPECT_EQ(t.RangeY(), int64_t(kTall));
        EXPECT_EQ(t.TotalHeightOf(parent), int64_t(kTall)) << "a collapsed row counts only itself";
        EXPECT_EQ(CheckTreeInvariants(t), "");
        t.SetExpanded(parent, true);
        EXPECT_EQ(t.RangeY(), expected);
        EXPECT_EQ(CheckTreeInvariants(t), "");

        // The row and its children move to another tree: their sums go with them.
        TLazyTreeCore other;
        FakeHost otherHost(other);
        other.SetDefaultNodeHeight(kTall);
        other.SetChildCount(nullptr, 2);
        t.MoveTo(parent, &other, TLTNodeAttachMode::amAddChildLast, false);
        EXPECT_EQ(t.RangeY(), 0);
        EXPECT_EQ(other.RangeY(), expected + 2 * int64_t(kTall));
        EXPECT_EQ(CheckTreeInvariants(t), "");
        EXPECT_EQ(CheckTreeInvariants(other), "");
        // A row taken out of the moved ones brings the sums down by exactly its height.
        other.DeleteNode(other.GetLast());
        EXPECT_EQ(other.RangeY(), expected + 2 * int64_t(kTall) - kTall);
        EXPECT_EQ(CheckTreeInvariants(other), "");
    }
}

// A tree of 70,000 rows of 65,535 pixels scrolls to its end: the last row's bottom at the window's
// bottom, found where it is drawn, and the thumb at the end of its track.
TEST(TallTree, ATreePastFourGigapixelsScrollsToItsLastRow) {
    TLazyStringTree tree;
    tree.SetDefaultNodeHeight(kTall);
    tree.SetRootNodeCount(kRows);
    tree.show();
    tree.resize(200 + tree.width() - tree.viewport()->width(), 300 + tree.height() - tree.viewport()->height());
    QApplication::processEvents();
    const int client = tree.viewport()->height();
    const int64_t range = int64_t(kRows) * kTall;
    ASSERT_EQ(tree.RangeY(), range);
    QScrollBar& bar = *tree.verticalScrollBar();
    bar.setSliderDown(true);
    bar.setSliderPosition(bar.maximum());
    bar.setSliderDown(false);
    QApplication::processEvents();
    EXPECT_EQ(tree.OffsetY(), client - range);
    EXPECT_EQ(bar.value(), bar.maximum());
    PLazyNode last = tree.GetLastVisible();
    EXPECT_EQ(tree.GetNodeAt(5, client - 1), last);
    EXPECT_EQ(tree.GetNodeAt(5, 0), last) << "a row taller than the window fills it";
    const plat::TRect shown = tree.GetDisplayRect(last, NoColumn, false);
    EXPECT_EQ(shown.Bottom, client);
    EXPECT_EQ(shown.Top, client - int(kTall));
    // The row before the last ends where the last begins.
    const plat::TRect before = tree.GetDisplayRect(tree.GetPreviousVisible(last), NoColumn, false);
    EXPECT_EQ(before.Bottom, shown.Top);
    EXPECT_EQ(before.Top, client - 2 * int(kTall));
}
