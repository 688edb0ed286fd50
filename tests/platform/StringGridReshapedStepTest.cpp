// A structural step of the string grid (a row or column moved, records taken out or put in, rows
// permuted, a row or column deleted) first ends the open edit, whose handlers are the program's
// code: they may move, add or take away rows and columns. The step was given its places before;
// once its own edit end reshaped the grid it changes nothing and answers that it did not go on,
// so no row is written past the end, lost or put in the wrong place. A change held as one
// (TOneChange) ends the edit at its first step only.
#include "platform/StringGrid.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

using namespace plat;

namespace {

class Reshaping : public TStringGrid {
public:
    // Runs at every edit end a step starts.
    std::function<void(Reshaping&)> onChanging;
    int changings = 0;

    using TStringGrid::deleteColumn;
    using TStringGrid::deleteRow;
    using TStringGrid::insertRowRecordList;
    using TStringGrid::insertRowRecords;
    using TStringGrid::moveColumn;
    using TStringGrid::moveRow;
    using TStringGrid::permuteRows;
    using TStringGrid::swapRowRecords;
    using TStringGrid::takeRowRecordList;
    using TStringGrid::takeRowRecords;
    using TStringGrid::TOneChange;

    explicit Reshaping(QWidget* parent) : TStringGrid(parent) {
        SetColCount(3);
        SetRowCount(6);
        SetFixedRows(0);
        SetFixedCols(0);
        for (int r = 0; r < RowCount(); ++r)
            for (int c = 0; c < ColCount(); ++c) SetCells(c, r, QString("%1%2").arg(QChar('a' + c)).arg(r));
        changings = 0;  // the columns cut above
    }

    // Each row's first cell, top to bottom: the rows' order and which stand.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int r = 0; r < RowCount(); ++r) out.push_back(Cells(0, r).toStdString());
        return out;
    }
    std::vector<std::string> firstRow() const {
        std::vector<std::string> out;
        for (int c = 0; c < ColCount(); ++c) out.push_back(Cells(c, 0).toStdString());
        return out;
    }

protected:
    bool StructureChanging() override {
        ++changings;
        const QPointer<Reshaping> self(this);
        if (onChanging) {
            auto once = std::move(onChanging);
            onChanging = nullptr;
            once(*this);
        }
        return !self.isNull();
    }
};

struct ReshapedStep {
    const char* name;
    // The step, with places valid before the handler ran; its answer.
    std::function<bool(Reshaping&)> step;
};

std::vector<TGridStore::TRowRecord> fresh(size_t n) { return std::vector<TGridStore::TRowRecord>(n); }

const ReshapedStep kSteps[] = {
    {"moveRow to the last", [](Reshaping& g) { return g.moveRow(1, 5); }},
    {"moveRow from the last", [](Reshaping& g) { return g.moveRow(5, 0); }},
    {"swapRowRecords", [](Reshaping& g) { return g.swapRowRecords(2, 5); }},
    {"moveColumn", [](Reshaping& g) { return g.moveColumn(0, 2); }},
    {"takeRowRecords at the end",
     [](Reshaping& g) {
         std::vector<TGridStore::TRowRecord> out;
         std::vector<int> heights;
         const bool went = g.takeRowRecords(3, 3, out, heights);
         EXPECT_TRUE(out.empty());
         return went;
     }},
    {"insertRowRecords at the end", [](Reshaping& g) { return g.insertRowRecords(6, fresh(2), {20, 20}); }},
    {"permuteRows of the last rows",
     [](Reshaping& g) {
         const std::vector<size_t> order{2, 1, 0};
         bool permuted = false;
         const bool went = g.permuteRows(3, order, permuted);
         EXPECT_FALSE(permuted);
         return went;
     }},
    {"takeRowRecordList with the last",
     [](Reshaping& g) {
         std::vector<TGridStore::TRowRecord> out;
         std::vector<int> heights;
         const bool went = g.takeRowRecordList({1, 5}, out, heights);
         EXPECT_TRUE(out.empty());
         return went;
     }},
    {"insertRowRecordList at the end",
     [](Reshaping& g) { return g.insertRowRecordList({2, 7}, fresh(2), {20, 20}); }},
    {"deleteRow the last", [](Reshaping& g) { return g.deleteRow(5); }},
    {"deleteColumn the last", [](Reshaping& g) { return g.deleteColumn(2); }},
};

// What the handler does to the grid at the step's edit end.
struct Reshape {
    const char* name;
    std::function<void(Reshaping&)> apply;
};

const Reshape kReshapes[] = {
    {"a row taken away", [](Reshaping& g) { g.DeleteRow(0); }},
    {"a row added", [](Reshaping& g) { g.SetRowCount(g.RowCount() + 1); }},
    {"rows moved", [](Reshaping& g) { g.MoveRow(0, 3); }},
    {"a column taken away", [](Reshaping& g) { g.DeleteColumn(0); }},
    {"two rows swapped", [](Reshaping& g) { g.SwapRowRecords(0, 1); }},
};

}  // namespace

TEST(StringGridReshapedStep, AStepWhoseEditEndReshapedTheGridChangesNothing) {
    for (const ReshapedStep& s : kSteps) {
        for (const Reshape& r : kReshapes) {
            SCOPED_TRACE(std::string(s.name) + " / " + r.name);
            QWidget form;
            auto* g = new Reshaping(&form);
            g->onChanging = r.apply;
            EXPECT_FALSE(s.step(*g)) << "the step went on over places that name other rows";
            // The grid is as the handler left it: the same step on a fresh grid with no step after.
            QWidget other;
            auto* expected = new Reshaping(&other);
            r.apply(*expected);
            EXPECT_EQ(g->rows(), expected->rows());
            EXPECT_EQ(g->firstRow(), expected->firstRow());
            EXPECT_EQ(g->RowCount(), expected->RowCount());
            EXPECT_EQ(g->ColCount(), expected->ColCount());
        }
    }
}

// A handler that changes no row or column (a text written, a height) leaves the step to go on.
TEST(StringGridReshapedStep, AStepWhoseEditEndLeftTheShapeGoesOn) {
    QWidget form;
    auto* g = new Reshaping(&form);
    g->onChanging = [](Reshaping& grid) {
        grid.SetCells(1, 1, "written");
        grid.SetRowHeights(2, 40);
    };
    EXPECT_TRUE(g->moveRow(1, 5));
    EXPECT_EQ(g->rows(), (std::vector<std::string>{"a0", "a2", "a3", "a4", "a5", "a1"}));
    EXPECT_EQ(g->Cells(1, 5), "written");
    EXPECT_EQ(g->RowHeights(1), 40);
}

// The records of a move go out and come back as one change: the edit ends as they go, and a
// handler that would reshape the grid at a second edit end is not reached while they are out.
TEST(StringGridReshapedStep, TheRecordsOfOneChangeComeBackWhole) {
    QWidget form;
    auto* g = new Reshaping(&form);
    std::vector<TGridStore::TRowRecord> records;
    std::vector<int> heights;
    {
        const Reshaping::TOneChange change(*g);
        ASSERT_TRUE(g->takeRowRecords(1, 2, records, heights));
        g->onChanging = [](Reshaping& grid) { grid.DeleteRow(0); };
        ASSERT_TRUE(g->insertRowRecords(4, std::move(records), heights));
    }
    EXPECT_EQ(g->changings, 1);
    EXPECT_EQ(g->rows(), (std::vector<std::string>{"a0", "a3", "a4", "a5", "a1", "a2"}));
    // Once the change is over, the next step ends the edit again.
    EXPECT_FALSE(g->moveRow(0, 1));
    EXPECT_EQ(g->rows(), (std::vector<std::string>{"a3", "a4", "a5", "a1", "a2"}));
}
