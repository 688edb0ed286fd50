// Nodes: levels, contracting and expanding nested spans, parents, glyph hits and child rows; the
// row insertions and removals that keep hidden rows in step.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QImage>
#include <QPicture>
#include <QWidget>
#include <climits>
#include <functional>
#include <set>
#include <gtest/gtest.h>

namespace {

// Rows 0 .. n-1 with "r<real row>" in column 0 and "c<real row>" in column 2.
void fill(TExStringGrid& g, int n) {
    g.SetRowCount(n);
    for (int r = 0; r < n; ++r) {
        g.SetCells(0, r, QString("r%1").arg(r));
        g.SetCells(2, r, QString("c%1").arg(r));
    }
}

QStringList column(TExStringGrid& g, int c) {
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r) out << g.Cells(c, r);
    return out;
}

int levelOf(TExStringGrid& g, int r) { return g.CellHasProperties(0, r) ? g.GridObjects(0, r)->NodeLevel() : 0; }

}  // namespace

TEST(ExGridNodes, AddNodeRaisesTheLevelsOfItsSpanAndLeavesColumnZero) {
    TExStringGrid g;
    fill(g, 8);
    g.FocusCell(0, 2);
    ASSERT_EQ(g.Col(), 0);
    ASSERT_FALSE(g.HasNodes());
    g.AddNode(1, 3);
    EXPECT_EQ(g.NodeCount(), 1);
    EXPECT_TRUE(g.HasNodes());
    EXPECT_EQ(g.Col(), 1);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(levelOf(g, r), r >= 1 && r <= 3 ? 1 : 0) << r;
    EXPECT_TRUE(g.IsNode(1));
    EXPECT_FALSE(g.IsNode(2));
    EXPECT_FALSE(g.IsNode(-1));
    EXPECT_EQ(g.GetNodeSpan(1), 3);
    EXPECT_EQ(g.GetNodeLevel(1), 1);
    EXPECT_EQ(g.GetNodeLevel(2), -1);
    EXPECT_EQ(g.RowIndent(2), 12);

    g.RemoveNode(5);
    EXPECT_EQ(g.NodeCount(), 1) << "a row without a node lowers nothing";
    g.ContractNode(1);
    g.RemoveNode(1);
    EXPECT_EQ(g.NodeCount(), 0);
    EXPECT_EQ(g.RowCount(), 8) << "the node opened before it went";
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(levelOf(g, r), 0) << r;
}

TEST(ExGridNodes, ContractedNestedNodeGoesAndComesBackWithItsParent) {
    TExStringGrid g;
    fill(g, 10);
    g.AddNode(1, 6);  // rows 1..6
    g.AddNode(3, 3);  // rows 3..5
    const QStringList all = column(g, 2);
    g.ContractNode(3);
    EXPECT_EQ(g.RowCount(), 8);
    g.ContractNode(1);
    EXPECT_EQ(column(g, 0), (QStringList{"r0", "r1", "r7", "r8", "r9"}));
    EXPECT_TRUE(g.GetNodeState(1));
    g.ExpandNode(1);
    EXPECT_EQ(column(g, 2), all) << "every row of the span is back, in order";
    EXPECT_FALSE(g.GetNodeState(3)) << "the nested node comes back expanded";
    EXPECT_EQ(g.NumHiddenRows(), 0);
}

TEST(ExGridNodes, ContractedRowsKeepTextsPropertiesAndHeights) {
    TExStringGrid g;
    fill(g, 6);
    g.AddNode(1, 3);
    g.GetCellProperties(2, 2)->SetBrushColor(plat::clRed);
    g.SetRowHeights(2, 40);
    g.SetCells(4, 3, "far");
    g.ContractNode(1);
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.Cells(0, 2), "r4");
    g.ExpandNode(1);
    EXPECT_EQ(g.Cells(2, 2), "c2");
    ASSERT_TRUE(g.CellHasProperties(2, 2));
    EXPECT_EQ(g.GridObjects(2, 2)->BrushColor(), plat::clRed);
    EXPECT_EQ(g.RowHeights(2), 40);
    EXPECT_EQ(g.Cells(4, 3), "far");
}

TEST(ExGridNodes, ExpandOneClosesTheOthers) {
    TExStringGrid g;
    fill(g, 10);
    g.AddNode(1, 3);
    g.AddNode(4, 3);
    g.ContractNode(1);
    g.CellNode().SetExpandOne(true);
    g.ExpandNode(1);
    EXPECT_FALSE(g.GetNodeState(1));
    EXPECT_TRUE(g.GetNodeState(4));
    EXPECT_EQ(g.RowCount(), 8);
    EXPECT_EQ(column(g, 0).mid(4), (QStringList{"r4", "r7", "r8", "r9"}));
}

TEST(ExGridNodes, ExpandAllAndContractAllOverNestedNodes) {
    TExStringGrid g;
    fill(g, 12);
    g.AddNode(1, 5);  // 1..5
    g.AddNode(2, 2);  // 2..3 inside
    g.AddNode(6, 0);  // 6 up to the next node
    g.AddNode(9, 2);  // 9..10
    const QStringList all = column(g, 0);
    g.ContractAll();
    EXPECT_EQ(column(g, 0), (QStringList{"r0", "r1", "r6", "r9", "r11"}));
    for (int r : {1, 2, 3}) EXPECT_TRUE(g.GetNodeState(r)) << r;
    EXPECT_EQ(g.FilterLevel(), 0) << "contracted rows are no filter level";
    g.ExpandAll();
    EXPECT_EQ(column(g, 0), all);
    for (int r : {1, 2, 6, 9}) EXPECT_FALSE(g.GetNodeState(r)) << r;

    // A nested node closed on its own inside a closed parent opens with the others.
    g.ContractNode(2);
    g.ContractNode(1);
    g.ExpandAll();
    EXPECT_EQ(column(g, 0), all);
}

TEST(ExGridNodes, ParentRowAndSpanType) {
    TExStringGrid g;
    fill(g, 12);
    g.AddNode(1, 7);  // 1..7
    g.AddNode(2, 3);  // 2..4
    g.ContractNode(2);
    // Display rows: 0, 1(node), 2(nested, closed), 3 = real 5, 4 = real 6, 5 = real 7, 6 = real 8
    EXPECT_EQ(g.GetParentRow(3), 1) << "a child below a closed sibling";
    EXPECT_EQ(g.GetParentRow(5), 1);
    EXPECT_EQ(g.GetParentRow(6), -1);
    EXPECT_EQ(g.GetParentRow(2), 1);
    EXPECT_EQ(g.GetParentRow(1), 1) << "a top node falls back to itself";

    TExStringGrid f;
    fill(f, 7);
    f.AddNode(1, 6);  // 1..6, row 6 the footer
    f.SetFixedFooters(1);
    EXPECT_EQ(f.GetNodeSpanType(1), 0);
    EXPECT_EQ(f.GetNodeSpanType(3), 2);
    EXPECT_EQ(f.GetNodeSpanType(5), 1) << "the last data row above the footer";
}

TEST(ExGridNodes, GlyphHitTest) {
    TExStringGrid g;
    fill(g, 4);
    g.AddNode(1, 2);
    ASSERT_EQ(g.CellNode().NodeType(), cnXP);
    ASSERT_EQ(g.CellNode().NodeIndent(), 12);
    struct Case {
        int x;
        bool hit;
    } cases[] = {{4, false}, {5, true}, {10, true}, {15, true}, {16, false}};
    for (const Case& c : cases) EXPECT_EQ(g.IsInNodeGlyph(1, c.x), c.hit) << c.x;
    g.MouseActions().SetPreciseNodeClick(false);
    EXPECT_TRUE(g.IsInNodeGlyph(1, 200));
}

TEST(ExGridNodes, ChildRowAtTheNodeTakesOverTheNodeRowsContent) {
    TExStringGrid g;
    fill(g, 6);
    g.AddNode(1, 3);
    g.GetCellProperties(2, 1)->SetBrushColor(plat::clRed);
    g.InsertChildRow(1, 0);
    EXPECT_EQ(g.RowCount(), 7);
    EXPECT_TRUE(g.IsNode(1));
    EXPECT_EQ(g.Cells(0, 1), "");
    EXPECT_EQ(g.Cells(2, 1), "");
    EXPECT_EQ(g.Cells(0, 2), "r1");
    EXPECT_EQ(g.Cells(2, 2), "c1");
    ASSERT_TRUE(g.CellHasProperties(2, 2));
    EXPECT_EQ(g.GridObjects(2, 2)->BrushColor(), plat::clRed);
    EXPECT_EQ(g.GetNodeSpan(1), 4);
    EXPECT_EQ(g.GetSubNodeCount(1), 1);
    EXPECT_EQ(levelOf(g, 2), 1);

    g.RemoveChildRow(2);
    EXPECT_EQ(g.RowCount(), 6);
    EXPECT_EQ(g.GetNodeSpan(1), 3);
    EXPECT_EQ(g.Cells(0, 2), "r2");
}

TEST(ExGridNodes, ChildRowInAContractedNodeOpensItAndShiftsHiddenRows) {
    TExStringGrid g;
    fill(g, 10);
    g.AddNode(1, 3);
    g.HideRow(7);
    g.ContractNode(1);
    g.InsertChildRow(1, 1);
    EXPECT_FALSE(g.GetNodeState(1));
    EXPECT_EQ(g.Cells(0, 2), "");
    EXPECT_EQ(g.Cells(0, 3), "r2");
    EXPECT_TRUE(g.IsHiddenRow(8)) << "the row hidden at 7 is real row 8 now";
    EXPECT_EQ(g.GetCellsEx(0, 8), "r7");
    g.UnHideRowsAll();
    EXPECT_EQ(column(g, 0).mid(7), (QStringList{"r6", "r7", "r8", "r9"}));
}

TEST(ExGridNodes, SpansAtTheIntegerLimitsReachTheLastRow) {
    // A node's span comes from the program or from a grid file read back: the largest span covers
    // the rows to the end, a negative one reads as "up to the next node", and neither overflows.
    struct Case {
        const char* name;
        int span;
        QStringList contracted;  // column 2 while node 2 is contracted
    };
    const Case cases[] = {
        {"largest", INT_MAX, {"c0", "c1", "c2"}},
        {"large", INT_MAX - 3, {"c0", "c1", "c2"}},
        {"most negative", INT_MIN, {"c0", "c1", "c2", "c5", "c6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        fill(g, 7);
        g.AddNode(5, 2);
        g.AddNode(2, 3);
        g.SetNodeSpan(2, c.span);
        EXPECT_EQ(g.GetParentRow(6), 5);
        g.ContractNode(2);
        EXPECT_EQ(column(g, 2), c.contracted);
        EXPECT_GE(g.GetParentRow(g.RowCount() - 1), -1);
        g.ExpandNode(2);
        EXPECT_EQ(column(g, 2), (QStringList{"c0", "c1", "c2", "c3", "c4", "c5", "c6"}));
        g.ContractAll();
        g.ExpandAll();
        g.RemoveNode(2);
        EXPECT_FALSE(g.IsNode(2));
        EXPECT_EQ(g.RowCount(), 7);
        g.AddNode(1, c.span);
        g.RemoveAllNodes();
        EXPECT_EQ(g.NodeCount(), 0);
    }
}

TEST(ExGridRows, InsertAndRemoveKeepHiddenRowsInStep) {
    TExStringGrid g;
    fill(g, 8);
    g.SetRowHeights(3, 30);
    g.HideRow(5);
    g.InsertRows(2, 2);
    EXPECT_EQ(g.RowCount(), 9);
    EXPECT_EQ(g.Cells(0, 2), "");
    EXPECT_EQ(g.RowHeights(2), g.DefaultRowHeight());
    EXPECT_EQ(g.RowHeights(5), 30) << "heights move with their rows";
    EXPECT_TRUE(g.IsHiddenRow(7));
    EXPECT_EQ(g.GetCellsEx(0, 7), "r5");
    g.RemoveRows(1, 3);
    EXPECT_EQ(g.RowCount(), 6);
    EXPECT_TRUE(g.IsHiddenRow(4));
    g.UnHideRowsAll();
    EXPECT_EQ(column(g, 0), (QStringList{"r0", "r2", "r3", "r4", "r5", "r6", "r7"}));

    g.SetCells(4, 1, "x");
    g.HideColumn(4);
    g.ClearRows(1, 1);
    EXPECT_EQ(g.Cells(4, 1), "") << "hidden columns are cleared too";
    EXPECT_EQ(g.Cells(0, 1), "");
    EXPECT_EQ(g.Cells(0, 2), "r3");
}

TEST(ExGridNodes, TreeLinesOfADeepLevelCostWhatTheCellShows) {
    // A grid file may give a row a level of millions: its tree lines past the cell's right edge are
    // not drawn one by one. The recorded paint of a deep level is no larger than a shallow one's.
    auto recorded = [](int level) {
        QWidget form;
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 300, 200);
        g->SetColCount(3);
        g->SetRowCount(6);
        g->AddNode(1, 4);
        for (int r = 1; r < 5; ++r) g->GridObjects(0, r)->SetNodeLevel(level);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QPicture pic;
        g->viewport()->render(&pic);
        return pic.size();
    };
    const int shallow = recorded(6);
    EXPECT_GT(shallow, 0);
    EXPECT_LE(recorded(200'000), shallow);
}

TEST(ExGridNodes, AContractedNodeShowsAPlusAndAnExpandedOneAMinus) {
    // Inside the glyph (its frame left out) the black strokes of a minus lie on one line; a plus
    // adds a stroke across it.
    for (TNodeType type : {cnXP, cnFlat, cnLeaf, cn3D}) {
        SCOPED_TRACE(int(type));
        QWidget form;
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 300, 300);
        g->SetColCount(3);
        g->SetFixedCols(0);
        g->SetRowCount(10);
        g->SetColWidths(0, 120);
        g->CellNode().SetNodeType(type);
        g->CellNode().SetShowTree(false);
        g->AddNode(1, 3);
        g->AddNode(4, 3);
        g->ContractNode(4);
        ASSERT_FALSE(g->GetNodeState(1));
        ASSERT_TRUE(g->GetNodeState(4));
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        g->viewport()->repaint();
        const QImage img = g->viewport()->grab().toImage();
        // The rows and columns of the glyph's inside that hold black.
        auto strokes = [&](int r) {
            const plat::TRect c = g->CellRect(0, r);
            const QRgb bg = img.pixel(c.Right - 4, c.Top + c.Height() / 2);
            int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
            for (int y = c.Top + 1; y < c.Bottom - 1; ++y)
                for (int x = c.Left + 1; x < c.Left + 15; ++x)  // the first level's slot, before the text
                    if (img.pixel(x, y) != bg) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            std::set<int> rows, cols;
            for (int y = top + 1; y < bottom; ++y)
                for (int x = left + 1; x < right; ++x)
                    if ((img.pixel(x, y) & 0xFFFFFF) == 0) rows.insert(y), cols.insert(x);
            return std::pair{rows.size(), cols.size()};
        };
        const auto [minusRows, minusCols] = strokes(1);
        const auto [plusRows, plusCols] = strokes(4);
        EXPECT_EQ(minusRows, 1u) << "expanded: a minus";
        EXPECT_GE(minusCols, 3u);
        EXPECT_GE(plusRows, 3u) << "contracted: a plus";
        EXPECT_GE(plusCols, 3u);
    }
}

TEST(ExGridNodes, GlyphsStandByTheirLevelWhereAClickFindsThem) {
    // Two nodes of level 1, added at rows 1 and 6, and one of level 2 inside the second: each
    // glyph stands in its level's slot at the cell's left, the same for every row, where the hit
    // test answers; the row's text follows it.
    for (TNodeType type : {cnXP, cnFlat, cnLeaf, cn3D}) {
        SCOPED_TRACE(int(type));
        QWidget form;
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 300, 300);
        g->SetColCount(3);
        g->SetRowCount(10);
        g->SetColWidths(0, 120);
        for (int r = 1; r < 10; ++r) g->SetCells(0, r, QString());
        g->CellNode().SetNodeType(type);
        g->CellNode().SetShowTree(false);
        g->AddNode(1, 2);
        g->AddNode(6, 4);
        g->AddNode(7, 2);
        ASSERT_EQ(g->GetNodeLevel(7), 2);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        g->viewport()->repaint();
        const QImage img = g->viewport()->grab().toImage();
        const int indent = g->CellNode().NodeIndent();
        // The columns of the row's middle line, left of the text, that differ from the cell's
        // background (the cell's own edges left out).
        auto glyph = [&](int r) {
            const plat::TRect c = g->CellRect(0, r);
            const int y = c.Top + c.Height() / 2;
            const QRgb bg = img.pixel(c.Right - 4, y);
            std::vector<int> xs;
            for (int x = c.Left + 2; x < c.Right - 4; ++x)
                if (img.pixel(x, y) != bg) xs.push_back(x - c.Left);
            return xs;
        };
        const std::vector<int> one = glyph(1), six = glyph(6), seven = glyph(7);
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(one, six) << "the same level, the same place";
        ASSERT_FALSE(seven.empty());
        EXPECT_EQ(seven.back(), one.back() + indent) << "one level deeper, one indent further";
        EXPECT_LT(one.back(), 4 + indent + 2) << "within the first level's slot";
        const int mid = (one.front() + one.back()) / 2;
        EXPECT_TRUE(g->IsInNodeGlyph(1, mid));
        EXPECT_TRUE(g->IsInNodeGlyph(6, mid));
        EXPECT_TRUE(g->IsInNodeGlyph(7, mid + indent));
    }
}

// The node count says whether the grid holds nodes: rows removed or cut with their nodes take them
// out of it, so a grid left without nodes draws no tree and indents no row.
TEST(ExGridNodes, RowsThatGoTakeTheirNodesOutOfTheCount) {
    struct Case {
        const char* what;
        std::function<void(TExStringGrid&)> change;
        int nodes;
    };
    const std::vector<Case> cases = {
        {"one node row removed", [](TExStringGrid& g) { g.RemoveRows(2, 1); }, 1},
        {"every row removed", [](TExStringGrid& g) { g.RemoveRows(0, g.RowCount()); }, 0},
        {"rows cut by the count", [](TExStringGrid& g) { g.SetRowCount(4); }, 1},
        {"rows cut to one", [](TExStringGrid& g) { g.SetRowCount(1); }, 0},
        {"display rows taken", [](TExStringGrid& g) { g.RemoveDisplayRows(5, 3, false); }, 1},
        {"display rows shifted out", [](TExStringGrid& g) { g.RemoveDisplayRows(1, 8, true); }, 0},
        {"a contracted node removed", [](TExStringGrid& g) {
             g.ContractNode(2);
             g.RemoveRows(2, 1);
         }, 1},
        {"rows without nodes removed", [](TExStringGrid& g) { g.RemoveRows(8, 2); }, 2},
        {"a node row cleared", [](TExStringGrid& g) { g.ClearRows(6, 1); }, 1},
        {"column 0 cleared", [](TExStringGrid& g) { g.ClearCols(0, 1); }, 0},
        {"only texts cleared", [](TExStringGrid& g) {
             g.SetClearTextOnly(true);
             g.ClearRows(0, g.RowCount());
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExStringGrid g;
        fill(g, 10);
        g.AddNode(2, 3);
        g.AddNode(6, 2);
        ASSERT_EQ(g.NodeCount(), 2);
        c.change(g);
        int held = 0;
        for (int r = 0; r < g.RowCount(); ++r) held += g.IsNode(r);
        EXPECT_EQ(held, c.nodes);
        EXPECT_EQ(g.NodeCount(), c.nodes);
        EXPECT_EQ(g.HasNodes(), c.nodes > 0);
    }
}

// The node row's texts move to the new child as stored: a display hook's text is what the cell
// shows, not its value, and must never be written back as one.
TEST(ExGridNodes, ChildRowAtTheNodeTakesTheStoredTextsNotTheShownOnes) {
    TExStringGrid g;
    fill(g, 6);
    g.AddNode(1, 3);
    g.OnGetDisplText = [](QObject*, int32_t, int32_t, QString& v) {
        if (!v.isEmpty()) v += " kg";
    };
    g.InsertChildRow(1, 0);
    EXPECT_EQ(g.GridCells(0, 2), "r1");
    EXPECT_EQ(g.GridCells(2, 2), "c1");
    EXPECT_EQ(g.GridCells(2, 1), "");
    EXPECT_EQ(g.Cells(2, 2), "c1 kg");
}

// The node operations take real rows; a node row that is hidden (inside a contracted parent) has
// no display row of its own, and the one that stands at its place is another row's.
TEST(ExGridNodes, OperationsOnAHiddenNodeRowLeaveTheRowShownAtItsPlace) {
    struct Case {
        const char* name;
        bool nextContracted;
        std::function<void(TExStringGrid&, int)> op;
    } cases[] = {
        {"contract", false, [](TExStringGrid& g, int r) { g.ContractNode(r); }},
        {"expand", true, [](TExStringGrid& g, int r) { g.ExpandNode(r); }},
        {"remove", false, [](TExStringGrid& g, int r) { g.RemoveNode(r); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TExStringGrid g;
        fill(g, 12);
        g.AddNode(1, 5);  // rows 1 .. 5
        g.AddNode(2, 2);  // nested: rows 2 .. 3
        g.AddNode(6, 3);  // rows 6 .. 8
        g.ContractNode(2);
        g.ContractNode(1);
        ASSERT_TRUE(g.IsHiddenRow(2));
        ASSERT_EQ(g.Cells(0, 2), "r6") << "the next node stands at the nested node's place";
        if (k.nextContracted) g.ContractNode(6);
        k.op(g, 2);
        EXPECT_TRUE(g.IsNode(2));
        EXPECT_EQ(g.GetNodeState(2), k.nextContracted) << "the node at that place keeps its state";
        EXPECT_EQ(g.GetNodeLevel(2), 1);
        g.ExpandAll();
        EXPECT_EQ(column(g, 0).mid(0, 10), (QStringList{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}));
        EXPECT_TRUE(g.IsNode(6));
    }
}

// A span counts stored rows. With a row of the span hidden already, contracting hides the rest of
// the span and nothing past it: the next node stays in sight.
TEST(ExGridNodes, ContractingASpanWithAHiddenRowStopsAtItsEnd) {
    for (const auto& [all, nextSpan] : {std::pair{false, 3}, {false, 0}, {true, 3}, {true, 0}}) {
        SCOPED_TRACE(nextSpan);
        SCOPED_TRACE(all ? "every node" : "one node");
        TExStringGrid g;
        fill(g, 10);
        g.AddNode(1, 3);  // rows 1 .. 3
        g.AddNode(4, nextSpan);
        g.HideRow(2);
        if (all) {
            g.ContractAll();
            EXPECT_EQ(column(g, 0).mid(0, 3), (QStringList{"r0", "r1", "r4"}));
            g.ExpandAll();
            g.UnHideRowsAll();
            EXPECT_EQ(column(g, 0), (QStringList{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}));
            continue;
        }
        g.ContractNode(1);
        EXPECT_EQ(column(g, 0).mid(0, 3), (QStringList{"r0", "r1", "r4"}));
        EXPECT_TRUE(g.IsNode(2));
        EXPECT_TRUE(g.IsHiddenRow(3));
        g.ExpandNode(1);
        EXPECT_EQ(column(g, 0), (QStringList{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}));
    }
}
