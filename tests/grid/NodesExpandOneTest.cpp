// Child rows added to a node while CellNode.ExpandOne closes the node above it: the
// parent moves up on screen as that node closes, and the new row still takes the parent's level.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

namespace {

int levelOf(TExStringGrid& g, int r) { return g.CellHasProperties(0, r) ? g.GridObjects(0, r)->NodeLevel() : 0; }

// Node A over rows 1..3, node B over rows 4..6 (both level 1), row 7 plain; B contracted, A open, one
// node open at a time.
void twoNodes(TExStringGrid& g) {
    g.SetRowCount(8);
    for (int r = 0; r < 8; ++r) g.SetCells(2, r, QString("c%1").arg(r));
    g.AddNode(1, 3);
    g.AddNode(4, 3);
    g.ContractNode(4);
    g.CellNode().SetExpandOne(true);
}

}  // namespace

TEST(NodesExpandOne, AChildRowInANodeBelowAnOpenOneTakesItsParentsLevel) {
    for (int insertAt : {0, 1}) {
        SCOPED_TRACE(insertAt);
        TExStringGrid g;
        twoNodes(g);
        g.InsertChildRow(4, insertAt);  // real row of B
        // A closed for B (one open node), so B stands at display row 2 now.
        ASSERT_TRUE(g.GetNodeState(1)) << "A closed";
        ASSERT_TRUE(g.IsNode(2));
        EXPECT_FALSE(g.GetNodeState(2)) << "B open";
        EXPECT_EQ(g.GetNodeSpan(2), 4);
        EXPECT_EQ(g.GetSubNodeCount(2), 1);
        // The new row lies right below B (insertAt 0 at a node row) or at B + 1.
        EXPECT_EQ(levelOf(g, 3), 1) << "the new child row has B's level";
        EXPECT_EQ(g.GetParentRow(3), 2);
    }
}

// With one node open at a time, opening a node nested in an open node keeps the outer node open:
// the node the user opened stays in sight with its rows.
TEST(NodesExpandOne, OpeningANestedNodeWithOneOpenNodeKeepsItsParentOpen) {
    TExStringGrid g;
    g.SetRowCount(9);
    for (int r = 0; r < 9; ++r) g.SetCells(2, r, QString("c%1").arg(r));
    g.AddNode(1, 6);  // P over rows 1..6
    g.AddNode(2, 3);  // Q over rows 2..4, inside P
    g.ContractNode(2);
    g.CellNode().SetExpandOne(true);
    ASSERT_EQ(g.RowCount(), 7);
    g.ExpandNode(2);
    EXPECT_FALSE(g.GetNodeState(1)) << "P stays open";
    EXPECT_EQ(g.RowCount(), 9) << "every row of P and Q is on show";
    EXPECT_TRUE(g.IsNode(2));
    EXPECT_FALSE(g.GetNodeState(2)) << "Q open";
}

// Removing a child row of a nested node with one node open at a time removes that row's record and
// no other, whichever nodes the removal's expansion closes on its way.
TEST(NodesExpandOne, RemovingANestedChildRowWithOneOpenNodeRemovesThatRow) {
    TExStringGrid g;
    g.SetRowCount(12);
    for (int r = 0; r < 12; ++r) g.SetCells(2, r, QString("c%1").arg(r));
    g.AddNode(1, 2);  // A over rows 1..2
    g.AddNode(3, 7);  // G over rows 3..9
    g.AddNode(4, 3);  // P over rows 4..6, inside G
    g.CellNode().SetExpandOne(true);
    g.RemoveChildRow(5);  // stored row 5, a child of P, on show
    g.UnHideRowsAll();
    QStringList left;
    for (int r = 0; r < g.RowCount(); ++r) left << g.Cells(2, r);
    EXPECT_EQ(left.join(',').toStdString(), "c0,c1,c2,c3,c4,c6,c7,c8,c9,c10,c11");
}

// Adding a child row below a nested node's child with one node open at a time puts the new row
// right there, inside the node, whichever nodes the expansion closes on its way.
TEST(NodesExpandOne, AddingANestedChildRowWithOneOpenNodePutsItBelowThatRow) {
    TExStringGrid g;
    g.SetRowCount(12);
    for (int r = 0; r < 12; ++r) g.SetCells(2, r, QString("c%1").arg(r));
    g.AddNode(1, 2);  // A over rows 1..2
    g.AddNode(3, 7);  // G over rows 3..9
    g.AddNode(4, 3);  // P over rows 4..6, inside G
    g.CellNode().SetExpandOne(true);
    g.InsertChildRow(5, 1);  // below stored row 5, a child of P
    g.UnHideRowsAll();
    QStringList all;
    for (int r = 0; r < g.RowCount(); ++r) all << g.Cells(2, r);
    EXPECT_EQ(all.join(',').toStdString(), "c0,c1,c2,c3,c4,c5,,c6,c7,c8,c9,c10,c11");
}
