// The header's filter drop-down lists: closing on a press elsewhere, choosing from the plain list
// and ticking in the check list, each filtering the grid's rows.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Lists {
    TExStringGrid g;
    explicit Lists(const QStringList& Column) {
        g.SetColCount(3);
        g.SetRowCount(int(Column.size()) + 1);
        g.SetCells(1, 0, "Name");
        for (int r = 0; r < Column.size(); ++r) {
            g.SetCells(1, r + 1, Column[r]);
            g.SetCells(2, r + 1, QString::number(r + 1));
        }
        g.SetFilterDropDownAuto(true);
        g.resize(400, 300);
        g.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&g));
    }
    // A release on column 1's filter button opens its list.
    void open() {
        const plat::TRect h = g.CellRect(1, 0);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(h.Right - 8, h.Top + 5));
    }
    QStringList shown() {
        QStringList out;
        for (int r = 1; r < g.RowCount(); ++r) out << g.Cells(1, r);
        return out;
    }
};

}  // namespace

TEST(ExGridDropList, PressOutsideClosesTheListAndClearsTheFilterColumn) {
    Lists f({"a", "b", "b"});
    f.open();
    TDropList* list = f.g.DropList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(f.g.FilterCol(), 1);
    // A press inside keeps it; the release chooses.
    QTest::mousePress(list, Qt::LeftButton, {}, list->ItemRect(0).center());
    EXPECT_TRUE(list->isVisible());
    QTest::mouseRelease(list, Qt::LeftButton, {}, list->ItemRect(0).center());
    EXPECT_FALSE(list->isVisible());
    f.open();
    ASSERT_TRUE(list->isVisible());
    const QPoint away(5, f.g.viewport()->height() - 5);
    ASSERT_FALSE(list->geometry().contains(away + f.g.viewport()->pos()));
    QTest::mousePress(f.g.viewport(), Qt::LeftButton, {}, away);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(f.g.FilterCol(), -1);
    QTest::mouseRelease(f.g.viewport(), Qt::LeftButton, {}, away);
}

TEST(ExGridDropList, ChoosingInThePlainListFiltersTheColumn) {
    Lists f({"a", "b", "b"});
    f.open();
    TDropList* list = f.g.DropList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->Items, (QStringList{f.g.FilterDropDownClear(), "a", "b"}));
    QTest::mouseClick(list, Qt::LeftButton, {}, list->ItemRect(2).center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(f.shown(), (QStringList{"b", "b"}));
    EXPECT_EQ(f.g.FilterCol(), -1);

    // Keys: down to the first entry and Enter, which clears the column's condition.
    f.open();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(f.shown(), (QStringList{"a", "b", "b"}));
}

TEST(ExGridDropList, EachTickInTheCheckListFiltersAgain) {
    Lists f({"a", "b", "b", "c"});
    f.g.SetFilterDropDownCheck(true);
    f.open();
    TDropCheckList* list = f.g.DropCheckList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->Items, (QStringList{f.g.FilterDropDownClear(), "a", "b", "c"}));
    std::vector<int> selects;
    const TDropListSelectEvent bound = list->OnSelect;
    list->OnSelect = [&](QObject* Sender, int Index) {
        selects.push_back(Index);
        bound(Sender, Index);
    };
    QTest::mouseClick(list, Qt::LeftButton, {}, list->CheckRect(1).center());
    EXPECT_EQ(f.shown(), (QStringList{"a"}));
    QTest::mouseClick(list, Qt::LeftButton, {}, list->CheckRect(3).center());
    EXPECT_EQ(selects, (std::vector<int>{-1, -1}));
    EXPECT_EQ(f.shown(), (QStringList{"a", "c"}));
    EXPECT_TRUE(list->isVisible()) << "the check list stays open";
    // A click on the text only selects.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() - 10, list->ItemRect(2).center().y()));
    EXPECT_EQ(selects.size(), 2u);
    EXPECT_EQ(list->ItemIndex, 2);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(selects.size(), 3u);
    EXPECT_EQ(f.shown(), (QStringList{"a", "b", "b", "c"}));
}
