// The header's filter drop-down lists: closing on a press elsewhere, choosing from the plain list
// and ticking in the check list, each filtering the grid's rows.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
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
    ASSERT_FALSE(QRect(list->mapToGlobal(QPoint(0, 0)), list->size()).contains(f.g.viewport()->mapToGlobal(away)));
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

// The lists drop down in a window of their own that never takes the activation: the grid's window
// stays active, its keys reach the open list, and the list may reach past the grid's bottom edge.
TEST(ExGridDropList, TheListsWindowNeverTakesTheActivationAndReadsTheGridsKeys) {
    Lists f({"a", "b", "c"});
    f.g.resize(400, 90);
    f.g.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&f.g));
    f.g.setFocus();
    const int row = f.g.Row();
    f.open();
    TDropList* list = f.g.DropList();
    ASSERT_TRUE(list->isVisible());
    QWidget* form = list->window();
    ASSERT_NE(form, f.g.window());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_GT(list->mapToGlobal(QPoint(0, list->height())).y(), f.g.mapToGlobal(QPoint(0, f.g.height())).y())
        << "the list reaches below the grid";
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), f.g.window());
    EXPECT_TRUE(f.g.hasFocus());

    // Keys meant for the grid move in the list, not the grid; Enter chooses.
    QTest::keyClick(&f.g, Qt::Key_Down);
    QTest::keyClick(&f.g, Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex, 2);
    EXPECT_EQ(f.g.Row(), row);
    QTest::keyClick(&f.g, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(form->isVisible()) << "the window goes with its list";
    EXPECT_EQ(f.shown(), (QStringList{"b"}));

    // Esc at the grid gives the list up; the next key is the grid's again.
    f.open();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(&f.g, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(f.g.FilterCol(), -1);
    EXPECT_EQ(f.shown(), (QStringList{"b"}));

    // A press in the check list neither activates its window nor closes it.
    f.g.SetFilterDropDownCheck(true);
    f.open();
    TDropCheckList* checks = f.g.DropCheckList();
    ASSERT_TRUE(checks->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(checks->window(), form);
    QTest::mouseClick(checks, Qt::LeftButton, {}, checks->CheckRect(1).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(checks->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), f.g.window());
    QTest::keyClick(&f.g, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());

    // The grid hidden with its list open takes the list along.
    f.open();
    ASSERT_TRUE(form->isVisible());
    f.g.hide();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(f.g.FilterCol(), -1);
}
