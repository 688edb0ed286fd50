// A click on a node's glyph asks the program first (OnBeforeContractNode / OnBeforeExpandNode); the
// handler may change the rows (here it inserts a row on top). The click then turns the node it was
// given on, or nothing, and the program is told of a turn only when one took place.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(NodeClickHandler, TheClickedNodeContractsOrNothingIsTold) {
    QWidget form;
    form.resize(420, 320);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 300);
    g->SetColCount(3);
    g->SetRowCount(9);
    for (int r = 1; r < 9; ++r) g->SetCells(1, r, QStringLiteral("r%1").arg(r));
    g->AddNode(1, 3);  // "r1" over r1..r3
    g->AddNode(4, 3);  // "r4" over r4..r6
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    bool inserted = false;
    const auto insertOnTop = [&](QObject*, int, int, bool&) {
        if (!inserted) {
            inserted = true;
            g->InsertRows(1, 1);
            g->SetCells(1, 1, QStringLiteral("top"));
        }
    };
    g->OnBeforeContractNode = insertOnTop;
    g->OnBeforeExpandNode = insertOnTop;
    QStringList told;
    const auto tell = [&](QObject*, int ARow, int) { told << g->Cells(1, ARow); };
    g->OnContractNode = tell;
    g->OnExpandNode = tell;
    const bool before = g->GetNodeState(4);
    const plat::TRect glyph = g->CellRect(0, 4);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(glyph.Left + 10, (glyph.Top + glyph.Bottom) / 2));
    QApplication::processEvents();
    ASSERT_TRUE(inserted) << "the click asked no handler";
    int at = -1;
    for (int r = 1; r < g->RowCount(); ++r)
        if (g->Cells(1, r) == QStringLiteral("r4")) at = r;
    ASSERT_GE(at, 0);
    const bool turned = g->GetNodeState(at) != before;
    if (turned)
        EXPECT_EQ(told, QStringList{"r4"});
    else
        EXPECT_TRUE(told.isEmpty()) << "told of a turn that did not happen, on: " << told.join(',').toStdString();
    // The node above keeps its state.
    int above = -1;
    for (int r = 1; r < g->RowCount(); ++r)
        if (g->Cells(1, r) == QStringLiteral("r1")) above = r;
    ASSERT_GE(above, 0);
    EXPECT_FALSE(g->GetNodeState(above)) << "the node above was turned";
}
