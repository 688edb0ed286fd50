// Faults of the topic tables met by a user typing at speed into their drop-down cells. Each test is
// disabled until its fault is mended; the comment above it says what should happen and what does.
#include "tests/gateway/MQTTTopicTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/GridCells.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScopeGuard>
#include <QTest>

namespace {

using topic_test::TopicProject;
using TopicDropDownKeys = TopicProject;

// A drop-down cell whose list the user opened (Alt+Down), moved in (Down) and closed with Enter:
// Enter in the open list does what Enter does in the closed one. The item goes into the cell and
// the edit ends; with the Enter jump on, the next cell becomes current, so the digit typed right
// after lands there. Both tables, both kinds of drop-down cell (a list and an editable list).
// What happens: the list closes and the item is shown, but the edit stays open on the drop-down
// cell and the jump never comes (the Enter the list took never reaches the key-press step). The
// digit typed next goes to the drop-down and is lost; a second Enter is needed to leave the cell.
TEST_F(TopicDropDownKeys, DISABLED_EnterInAnOpenListEndsTheEditAsInAClosedOne) {
    open();
    dlg->activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(dlg.get()));
    const auto restore = qScopeGuard([] { g_EnableJumpFieldTables = 0; });
    const struct {
        const char* name;
        bool publish;
        int col;        // real column of the drop-down cell
        int next;       // real column the jump reaches
        bool jump;
    } cases[] = {
        {"publications, data type, jump on", true, 4, 5, true},
        {"publications, data type, jump off", true, 4, 5, false},
        {"publications, template, jump on", true, 10, 11, true},
        {"subscriptions, data type, jump on", false, 4, 5, true},
        {"subscriptions, QoS, jump off", false, 3, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_EnableJumpFieldTables = c.jump ? 1 : 0;
        TExColumnGrid& g = c.publish ? *dlg->CG_Pub : *dlg->CG_Sub;
        dlg->PageControl1->setCurrentWidget(c.publish ? dlg->TS_MQTT_Publish : dlg->TS_MQTT_Subscribe);
        QCoreApplication::processEvents();
        for (int col = 1; col < g.TotalColCount(); ++col) g.SetCells(col, 1, QString());
        g.setFocus();
        g.SetRow(1);
        g.SetCol(g.DisplColIndex(c.col));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCoreApplication::processEvents();
        auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
        ASSERT_NE(combo, nullptr);
        QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
        QCoreApplication::processEvents();
        ASSERT_TRUE(combo->view()->isVisible()) << "Alt+Down opens the list";
        QTest::keyClick(combo->view(), Qt::Key_Down);
        const QString item = combo->view()->currentIndex().data().toString();
        ASSERT_FALSE(item.isEmpty());
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(combo->view()->isVisible());
        EXPECT_EQ(g.Cells(c.col, 1), item);
        EXPECT_FALSE(g.EditMode()) << "the edit ended";
        EXPECT_FALSE(combo->isVisible()) << "no editor left on the cell";
        EXPECT_EQ(g.GetRealCol(), c.jump ? c.next : c.col);
        if (!c.jump) continue;
        // The next cell is a text or check cell; a digit typed there is kept by a text cell.
        QTest::keyClick(QApplication::focusWidget(), '8');
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(g.Cells(c.col, 1), item) << "the drop-down cell keeps its item";
        if (g.Columns().Items(c.next).Editor() == edNormal)
            EXPECT_EQ(g.Cells(c.next, 1), QStringLiteral("8")) << "the digit typed next is in the next cell";
    }
}

// A template written in the template window over several lines (with CR and LF allowed) stands in
// its cell with its line breaks. The user opens the cell's own editor on it and leaves with Enter
// or Tab, or clicks another cell, changing nothing: the cell keeps its text as it was.
TEST_F(TopicDropDownKeys, LeavingAnUntouchedMultiLineTemplateCellKeepsItsText) {
    open();
    dlg->activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(dlg.get()));
    const QString text = QStringLiteral("{\r\n\"v\": $VALUE$\r\n}");
    const struct {
        const char* name;
        Qt::Key leave;  // Qt::Key_unknown: a click on the cell below
    } roads[] = {{"Enter", Qt::Key_Return}, {"Tab", Qt::Key_Tab}, {"Escape", Qt::Key_Escape}, {"a click", Qt::Key_unknown}};
    TExColumnGrid& g = *dlg->CG_Pub;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        g.SetCells(10, 1, text);
        g.setFocus();
        g.SetRow(1);
        g.SetCol(g.DisplColIndex(10));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCoreApplication::processEvents();
        ASSERT_TRUE(g.EditMode());
        if (road.leave == Qt::Key_unknown) {
            QWidget* area = g.viewport();
            const QRect below = cellRect(g, g.DisplColIndex(10), 2);
            ASSERT_FALSE(below.isEmpty());
            QTest::mouseClick(area, Qt::LeftButton, {}, area->mapFrom(&g, below.center()));
        } else {
            QTest::keyClick(QApplication::focusWidget(), road.leave);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(g.Cells(10, 1), text);
    }
}

}  // namespace
