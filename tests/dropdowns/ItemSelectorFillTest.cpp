// The item selector filled item by item, as a program adds its entries: each caption is measured
// once, and the cells come out as those of the same items added in one batch.
#include <gtest/gtest.h>

#include <QWidget>

#include "dropdowns/ExItemSelector.h"

using namespace dropdowns;

namespace {

QString caption(int i) {
    // Every seventh caption is the widest so far: the cells grow while the list fills.
    return i % 7 == 0 ? QStringLiteral("<b>Entry</b> %1 ").arg(i).repeated(1 + i / 70) : QStringLiteral("Entry %1").arg(i);
}

std::vector<plat::TRect> cells(TExCustomItemSelector& box) {
    std::vector<plat::TRect> r;
    for (int i = 0; i < box.Items().Count(); ++i) r.push_back(box.Items().Items(i).Rect());
    return r;
}

}  // namespace

TEST(ItemSelector, AddingAnItemMeasuresOnlyItsCaption) {
    for (const int columns : {1, 3}) {
        SCOPED_TRACE(columns);
        constexpr int n = 300;
        QWidget window;
        auto* oneByOne = new TExCustomItemSelector(&window);
        EXPECT_TRUE(oneByOne->SetColumns(columns));
        for (int i = 0; i < n; ++i) oneByOne->Items().Add().SetCaption(caption(i));
        EXPECT_LE(oneByOne->Panel()->CaptionMeasurements(), n) << "each caption once, whatever the number of items";

        auto* batch = new TExCustomItemSelector(&window);
        EXPECT_TRUE(batch->SetColumns(columns));
        batch->Items().BeginUpdate();
        for (int i = 0; i < n; ++i) batch->Items().Add().SetCaption(caption(i));
        batch->Items().EndUpdate();
        EXPECT_EQ(cells(*oneByOne), cells(*batch));
        EXPECT_EQ(oneByOne->Panel()->size(), batch->Panel()->size());

        // A caption that shrinks, an item inserted before the others and one deleted: the cells
        // follow, measuring only the caption that changed.
        for (TExCustomItemSelector* box : {oneByOne, batch}) {
            box->Items().Items(n - 1 - (n - 1) % 7).SetCaption(QStringLiteral("short"));
            box->Items().Insert(0).SetCaption(QStringLiteral("first"));
            box->Items().Delete(5);
        }
        const int before = batch->Panel()->CaptionMeasurements();
        batch->Items().BeginUpdate();
        batch->Items().EndUpdate();
        EXPECT_EQ(batch->Panel()->CaptionMeasurements(), before) << "nothing changed: nothing measured";
        auto* fresh = new TExCustomItemSelector(&window);
        EXPECT_TRUE(fresh->SetColumns(columns));
        fresh->Items().Assign(oneByOne->Items());
        EXPECT_EQ(cells(*oneByOne), cells(*fresh));
        EXPECT_EQ(cells(*batch), cells(*fresh));
        EXPECT_EQ(oneByOne->Panel()->size(), fresh->Panel()->size());
    }
}
