// The roads that open and close nodes other than a click on a node's glyph: Right and Left on a
// merged node row, and the calls a program makes (one node, every node, a node's state, removing
// nodes). Each reaches the program's handlers (the footer's custom sum, the scroll hook); a handler that deletes the grid, or the window that holds it, ends the step, and nothing
// of the freed grid is read again.
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// A shown grid of 4 columns and 40 rows (one fixed row and column), a node on row 30 over rows
// 30 .. 37 and another on row 10 over rows 10 .. 13; cell (1, 30) merged over columns 1 and 2.
struct NodeGrid {
    QPointer<QWidget> host;
    QPointer<TExStringGrid> g;
    NodeGrid() : host(new QWidget), g(new TExStringGrid(host)) {
        host->resize(420, 300);
        g->setGeometry(0, 0, 400, 280);
        g->SetColCount(4);
        g->SetRowCount(40);
        for (int r = 1; r < 40; ++r) g->SetCells(1, r, QString::number(r));
        g->AddNode(10, 4);
        g->AddNode(30, 8);
        g->MergeCells(1, 30, 2, 1);
        host->show();
        host->activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(host));
        g->setFocus();
        QApplication::processEvents();
    }
    ~NodeGrid() { delete host.data(); }
    // The node row current, scrolled to the bottom: hiding the span moves the top row up.
    void onNodeRow() {
        g->FocusCell(1, 30);
        g->SetTopRow(g->RowCount() - 1);
        QApplication::processEvents();
    }
};

struct Hook {
    const char* name;
    bool hidingOnly;  // reached only where rows go out of sight (the top row moves up)
    // Sets the grid up so that the step reaches the handler, and arms it with Free.
    std::function<void(TExStringGrid&, const std::function<void()>& Free)> arm;
};

const Hook kHooks[] = {
    {"the footer's custom sum", false,
     [](TExStringGrid& g, const std::function<void()>& Free) {
         g.FloatingFooter().SetVisible(true);
         g.FloatingFooter().SetColumnCalc(1, acCUSTOM);
         g.OnFooterCalc = [Free](QObject*, int, int, QString&) { Free(); };
     }},
    {"the scroll hook", true,
     [](TExStringGrid& g, const std::function<void()>& Free) {
         g.OnTopLeftChanged = [Free](QObject*) { Free(); };
     }},
};

// What is deleted: the grid, or the window that holds it.
struct Victim {
    const char* name;
    std::function<void(NodeGrid&)> free;
};
const Victim kVictims[] = {
    {"the grid", [](NodeGrid& f) { delete f.g.data(); }},
    {"its window", [](NodeGrid& f) { delete f.host.data(); }},
};

struct Road {
    const char* name;
    bool contracted;  // the node on row 30 before the step (true: the step shows rows)
    std::function<void(NodeGrid&)> step;
};

}  // namespace

TEST(NodeRoadsFreed, AHandlerThatFreesTheGridEndsTheNodeKey) {
    const Road roads[] = {
        {"Right on a contracted node row", true, [](NodeGrid& f) { QTest::keyClick(f.g->viewport(), Qt::Key_Right); }},
        {"Left on an open node row", false, [](NodeGrid& f) { QTest::keyClick(f.g->viewport(), Qt::Key_Left); }},
        {"Right with one open node at a time", true,
         [](NodeGrid& f) {
             f.g->CellNode().SetExpandOne(true);
             QTest::keyClick(f.g->viewport(), Qt::Key_Right);
         }},
    };
    for (const Victim& v : kVictims)
        for (const Hook& h : kHooks)
            for (const Road& road : roads) {
                if (h.hidingOnly && road.contracted) continue;
                SCOPED_TRACE(std::string(road.name) + ", " + h.name + " deletes " + v.name);
                NodeGrid f;
                if (road.contracted) ASSERT_TRUE(f.g->ContractNode(30));
                f.onNodeRow();
                ASSERT_TRUE(f.g->IsNode(f.g->Row()));
                ASSERT_TRUE(f.g->IsMergedCell(f.g->RealCol(), f.g->Row()));
                int calls = 0;
                h.arm(*f.g, [&f, &v, &calls] {
                    ++calls;
                    v.free(f);
                });
                road.step(f);
                QApplication::processEvents();
                EXPECT_TRUE(f.g.isNull());
                EXPECT_EQ(calls, 1) << "nothing of the freed grid reaches a handler again";
            }
}

TEST(NodeRoadsFreed, AHandlerThatFreesTheGridEndsTheNodeCall) {
    // Each returns false once the grid went.
    const struct {
        const char* name;
        bool contracted;
        std::function<bool(TExStringGrid&)> step;
    } roads[] = {
        {"ExpandNode", true, [](TExStringGrid& g) { return g.ExpandNode(30); }},
        {"ContractNode", false, [](TExStringGrid& g) { return g.ContractNode(30); }},
        {"ExpandNode with one open node at a time", true,
         [](TExStringGrid& g) {
             g.CellNode().SetExpandOne(true);
             return g.ExpandNode(30);
         }},
        {"SetNodeState open", true, [](TExStringGrid& g) { return g.SetNodeState(30, false); }},
        {"SetNodeState closed", false, [](TExStringGrid& g) { return g.SetNodeState(30, true); }},
        {"ExpandAll", true, [](TExStringGrid& g) { return g.ExpandAll(); }},
        {"ContractAll", false, [](TExStringGrid& g) { return g.ContractAll(); }},
        {"RemoveNode", true, [](TExStringGrid& g) { return g.RemoveNode(30); }},
        {"RemoveAllNodes", true, [](TExStringGrid& g) { return g.RemoveAllNodes(); }},
    };
    for (const Victim& v : kVictims)
        for (const Hook& h : kHooks)
            for (const auto& road : roads) {
                if (h.hidingOnly && road.contracted) continue;
                SCOPED_TRACE(std::string(road.name) + ", " + h.name + " deletes " + v.name);
                NodeGrid f;
                if (road.contracted) ASSERT_TRUE(f.g->ContractNode(30));
                f.onNodeRow();
                int calls = 0;
                h.arm(*f.g, [&f, &v, &calls] {
                    ++calls;
                    v.free(f);
                });
                EXPECT_FALSE(road.step(*f.g));
                QApplication::processEvents();
                EXPECT_TRUE(f.g.isNull());
                EXPECT_EQ(calls, 1) << "nothing of the freed grid reaches a handler again";
            }
}
