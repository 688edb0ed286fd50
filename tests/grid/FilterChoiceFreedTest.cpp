// A choice in a column's filter drop-down applies the filter at once; a handler of that filter run
// (its progress or the custom test) frees the grid with a plain delete: the choice ends there and
// touches nothing of the grid again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridParts.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Case {
    const char* name;
    std::function<void(TExStringGrid* g, std::function<void()> free)> arm;
};

const Case kCases[] = {
    {"FilterProgress",
     [](TExStringGrid* g, auto free) { g->OnFilterProgress = [free](QObject*, uint16_t) { free(); }; }},
    {"CustomFilter",
     [](TExStringGrid* g, auto free) { g->OnCustomFilter = [free](QObject*, int32_t, bool&) { free(); }; }},
};

class FilterChoiceFreed : public testing::TestWithParam<Case> {};

TEST_P(FilterChoiceFreed, ADropDownChoiceStopsQuietly) {
    auto* g = new TExStringGrid;
    g->SetColCount(3);
    g->SetRowCount(20);
    for (int r = 1; r < 20; ++r)
        for (int c = 0; c < 3; ++c) g->SetCells(c, r, QString::number((r * 7 + c) % 5));
    const QStringList entries{"(All)", "1", "2"};
    g->OnGetColumnFilter = [entries](QObject*, int32_t, QStringList& list) { list = entries; };
    g->DropList()->Items = entries;
    ASSERT_TRUE(g->AutoFilterUpdate());
    QPointer<TExStringGrid> keep(g);
    int calls = 0;
    GetParam().arm(g, [&] {
        if (calls++ == 0) delete keep.data();
    });
    g->SetFilterCol(1);
    g->FilterSelect(1);
    EXPECT_EQ(calls, 1) << "the handler was not called, or called again after the grid went";
    EXPECT_TRUE(keep.isNull());
}

INSTANTIATE_TEST_SUITE_P(Handlers, FilterChoiceFreed, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
