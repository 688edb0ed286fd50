// The grid against a plain reference model of its contents: random sequences of column and row
// operations, hiding and showing, merges, clears, sorts, the clipboard's copies, cuts and pastes,
// drags and drops inside a grid and between two, and reloads through every file format, every cell
// compared after each step. A failure names its seed; GRID_MODEL_SEED runs the sequences from
// another one.
#include "tests/support/EventWait.h"
#include "tests/support/GridModel.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Two grids side by side, shown with room for every cell the sequences make, so that the pointer
// can press and drop on any of them.
struct TwoGrids {
    QWidget window;
    TExStringGrid* a = new TExStringGrid(&window);
    TExStringGrid* b = new TExStringGrid(&window);
    TwoGrids() {
        window.resize(2040, 640);
        a->setGeometry(0, 0, 1010, 630);
        b->setGeometry(1020, 0, 1010, 630);
        window.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&window));
    }
};

// GroupEvery: every that many steps groups, sub-groups or changes the grouping (0: none forced).
void runSequences(bool Files, int Sequences, int Steps, uint32_t Base, int GroupEvery = 0) {
    if (qEnvironmentVariableIsSet("GRID_MODEL_SEED")) Base = uint32_t(qEnvironmentVariableIntValue("GRID_MODEL_SEED"));
    TwoGrids grids;
    gridmodel::Runner run(*grids.a, *grids.b, Files);
    int steps = 0;
    for (int s = 0; s < Sequences; ++s) {
        const uint32_t seed = Base + uint32_t(s);
        std::mt19937 rng(seed);
        // The same choices on every standard library: no distribution object in between.
        const gridmodel::Pick pick = [&rng](int N) { return int(rng() % uint32_t(N)); };
        run.Reset(pick, 1 + pick(6), 1 + pick(7));
        run.GroupEvery(GroupEvery);
        std::string done;
        for (int i = 0; i < Steps; ++i) {
            const std::string op = run.Step(pick);
            if (op.empty()) continue;
            ++steps;
            done += op + "; ";
            const std::string diff = run.Compare();
            if (!diff.empty()) {
                ADD_FAILURE() << "seed " << seed << ", after " << done << "\n" << diff << "\n" << run.Dump();
                return;
            }
        }
    }
    EXPECT_GT(steps, Sequences * Steps / 2) << "most choices make an operation";
}

// Each sequence's operations, as the runner told them, the sequences run in the order given on
// one pair of grids.
std::vector<std::string> sequenceSteps(const std::vector<uint32_t>& Seeds, int Steps) {
    TwoGrids grids;
    gridmodel::Runner run(*grids.a, *grids.b, false);
    std::vector<std::string> told;
    for (const uint32_t seed : Seeds) {
        std::mt19937 rng(seed);
        const gridmodel::Pick pick = [&rng](int N) { return int(rng() % uint32_t(N)); };
        run.Reset(pick, 1 + pick(6), 1 + pick(7));
        std::string done;
        for (int i = 0; i < Steps; ++i) {
            done += run.Step(pick) + "; ";
            if (const std::string diff = run.Compare(); !diff.empty()) {
                ADD_FAILURE() << "seed " << seed << ", after " << done << "\n" << diff;
                break;
            }
        }
        told.push_back(done);
    }
    return told;
}

// An input of the fuzz target grid_model (or, with One, grid_model_one), run as the target runs
// it: its bytes choose the operations on the two grids (on the one), and every cell must agree with
// the models after each one.
void runInput(const std::vector<uint8_t>& In, bool One = false) {
    TwoGrids grids;
    gridmodel::Runner run = One ? gridmodel::Runner(*grids.a, true) : gridmodel::Runner(*grids.a, *grids.b, true);
    size_t pos = 0;
    const gridmodel::Pick pick = [&](int N) { return pos < In.size() ? int(In[pos++] % uint32_t(N)) : 0; };
    // The first byte's part above the column count says how often the grouping steps come.
    static constexpr int kGroupEvery[] = {0, 2, 3};
    const int groupEvery = In.empty() ? 0 : kGroupEvery[In[0] / 6 % 3];
    run.Reset(pick, 1 + pick(6), 1 + pick(7));
    run.GroupEvery(groupEvery);
    std::string done;
    for (int steps = 0; pos < In.size() && steps < 64; ++steps) {
        done += run.Step(pick) + "; ";
        const std::string diff = run.Compare();
        ASSERT_TRUE(diff.empty()) << "after " << done << "\n" << diff;
    }
}

}  // namespace

// A sequence does what its seed says whatever the sequences before it left (sizes, scroll
// positions): run forwards and backwards, every sequence makes the same operations. The fuzz targets
// run many inputs on one pair of grids, in an order that differs from machine to machine.
TEST(ExGridModel, ASequenceDoesNotHangOnTheOnesBeforeIt) {
    std::vector<uint32_t> seeds;
    for (uint32_t s = 0; s < 300; ++s) seeds.push_back(5150u + s);
    const std::vector<std::string> forwards = sequenceSteps(seeds, 12);
    std::reverse(seeds.begin(), seeds.end());
    std::vector<std::string> backwards = sequenceSteps(seeds, 12);
    std::reverse(backwards.begin(), backwards.end());
    ASSERT_EQ(forwards.size(), backwards.size());
    for (size_t i = 0; i < forwards.size(); ++i)
        EXPECT_EQ(forwards[i], backwards[i]) << "seed " << 5150u + i;
}

// Rows dragged as text onto the row a grouped grid shows in part at its bottom: the grid scrolls
// under the drag, and the user follows the row and lets go on it (the fuzz target's input
// fuzz/corpus/grid_model/drag-rows-onto-row-scrolled-into-view). A user who let go where the
// pointer first stood would drop below the last row, and nothing would be asked or dropped.
TEST(ExGridModel, ADropOnARowShownInPartLandsOnThatRowOnceTheGridScrolled) {
    const std::vector<uint8_t> input{
        0x04, 0x01, 0x03, 0x03, 0x02, 0x00, 0x02, 0x00, 0x00, 0x03, 0x01, 0x01, 0x01, 0x06, 0x01, 0x04, 0x02,
        0x01, 0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x03, 0x01, 0x00, 0x02, 0x01, 0x1a, 0x01, 0x00, 0x01, 0x00,
        0x00, 0x01, 0x02, 0x00, 0x03, 0x04, 0x01, 0x00, 0x01, 0x01, 0x02, 0x01, 0x02, 0x06, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x24, 0x00, 0x00, 0x01, 0x00, 0x1a, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x07, 0x03,
        0x03, 0x00, 0x01, 0x00, 0x05, 0x01, 0x00, 0x24, 0x02, 0x00, 0x01, 0x00, 0x1a, 0x01, 0x00, 0x01, 0x02,
        0x01, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x03, 0x00, 0x01, 0x00, 0x01, 0x07, 0x01, 0x24, 0x04, 0x06,
        0x01, 0x1a, 0x00, 0x01, 0x00, 0x02, 0x01, 0x00, 0x00, 0x05, 0x01, 0x02, 0x00, 0x02, 0x00, 0x01, 0x00,
        0x02, 0x01, 0x01, 0x01, 0x01, 0x02, 0x02, 0x01, 0x02, 0x01, 0x02, 0x02, 0x00, 0x00, 0x01, 0x05, 0x04,
        0x01, 0x24, 0x00, 0x00, 0x1a, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x07, 0x03, 0x00, 0x04, 0x01, 0x01,
        0x02, 0x01, 0x04, 0x02, 0x02, 0x0b, 0x01, 0x01, 0x01, 0x00, 0x02, 0x01, 0x24, 0x01, 0x01, 0x00, 0x00,
        0x1a, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x02, 0x01, 0x02, 0x02, 0x01,
        0x00, 0x01, 0x00, 0x02, 0x01, 0x04, 0x1a,
    };
    runInput(input);
}

// A group closed over rows hidden by the user, then a sub-grouping whose last sub-group's rows stand
// under a hidden group header below it, and one of those rows hidden meanwhile (the fuzz target's
// input fuzz/corpus/grid_model_one/subungroup-keeps-rows-hidden-under-a-sub-header). Undoing the
// sub-grouping opens the closed group while the sub-groups' headers still stand: it shows the
// hidden rows down to the next shown one, a sub-group's header, and the row hidden under that
// header stays hidden.
TEST(ExGridModel, ASubGroupingUndoneLeavesARowHiddenUnderItsHeaderBelowAClosedGroupHidden) {
    const std::vector<uint8_t> input{
        0xcf, 0x03, 0x0b, 0x00, 0x7e, 0x03, 0x04, 0x0a, 0xeb, 0xeb, 0xeb, 0xbe, 0x25, 0xbe, 0x01, 0x3e,
        0xbe, 0xbe, 0xff, 0x3e, 0xbe, 0xbe, 0xbe, 0xeb, 0xeb, 0xeb, 0xeb, 0xeb, 0x3c, 0x69, 0x73, 0xbe,
    };
    runInput(input, true);
}

// Reloads through the in-memory text and binary streams only: many short sequences.
TEST(ExGridModel, RandomOperationsKeepEveryCellWhereTheModelKeepsIt) { runSequences(false, 2000, 10, 20261212u); }

// Reloads through every file format as well (CSV, XML, the text file, the binary file, the workbook),
// a sixth of the steps: fewer sequences, as each file is written and read back.
TEST(ExGridModel, ReloadsThroughEveryFileFormatKeepEveryCell) { runSequences(true, 100, 10, 7120u); }

// Every second step groups, sub-groups, opens or closes nodes or ungroups, on either grid: the
// other steps meet grouped and sub-grouped grids, hidden header rows among them, far more often.
// From the first sequence that found a row shown by the ungrouping of a sub-grouped grid; a later
// one found a group's span shrunk by the sub-grouping of rows under its hidden header.
TEST(ExGridModel, FrequentGroupingKeepsEveryCellAndEveryHiddenFlag) { runSequences(false, 150, 16, 20261690u, 2); }
