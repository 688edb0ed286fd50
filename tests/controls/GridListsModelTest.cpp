// The grid's integer and sort-index lists against plain models, with a fixed seed: random adds,
// inserts, deletes, writes and value deletes on a vector, with the change events counted as the
// lists' description gives them; the text forms written and read back (StrValue, SaveToString and
// LoadFromString) give back the same list, at the limits of the types too.
#include "controls/ExGridLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace {

// Every call draws two numbers from the generator on either path, so the branch taken does not
// shift the later sequence. About one value in three comes from the edge table; the rest span the
// full 32 bits.
int32_t randomValue(std::mt19937& rng) {
    static const int32_t edges[] = {0, 1, -1, 7, 12, 65535, 65536, INT_MAX, INT_MIN, INT_MIN + 1, -65536};
    return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : int32_t(rng());
}

}  // namespace

TEST(GridListsModel, IntListAgreesWithAVectorAndItsTextReadsBack) {
    const unsigned seed = 3103;
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
        TIntList list(2, 3);
        std::vector<int32_t> model;
        int events = 0, expected = 0;
        // The handler must be given the column 2 and row 3 the list was built with, whichever
        // operation raised the event.
        list.OnChange = [&](QObject*, int col, int row) {
            ++events;
            EXPECT_EQ(col, 2);
            EXPECT_EQ(row, 3);
        };
        // 0 to 29 steps, so some rounds can leave the list empty and check its text form too.
        const int steps = int(rng() % 30);
        for (int s = 0; s < steps; ++s) {
            const int32_t v = randomValue(rng);
            switch (rng() % 5) {
                case 0:
                    list.Add(v);
                    model.push_back(v);
                    ++expected;
                    break;
                case 1: {
                    // The position runs from 0 to the size inclusive, so an insert at the very end
                    // is covered. The expected count stays as it is here: unlike Add, Insert is
                    // held to raise no event.
                    const int at = int(rng() % (model.size() + 1));
                    list.Insert(at, v);
                    model.insert(model.begin() + at, v);
                    break;
                }
                case 2:
                    // The guard also keeps the modulo below from dividing by zero.
                    if (!model.empty()) {
                        const int at = int(rng() % model.size());
                        list.Delete(at);
                        model.erase(model.begin() + at);
                        ++expected;
                    }
                    break;
                case 3:
                    if (!model.empty()) {
                        const int at = int(rng() % model.size());
                        list.SetInteger(at, v);
                        model[size_t(at)] = v;
                        // Counted even when the value written equals the one already there.
                        ++expected;
                    }
                    break;
                default: {
                    // A random value would seldom be in the list, so about half the draws on a
                    // filled list take one the model holds. The empty test comes first and
                    // short-circuits, which keeps the modulo off a zero size.
                    const int32_t d = model.empty() || rng() % 2 ? v : model[rng() % model.size()];
                    // Only the first match goes: deleting 7 from 7, 1, 7 leaves 1, 7 and adds one
                    // event. A value not found adds none.
                    const auto it = std::find(model.begin(), model.end(), d);
                    list.DeleteValue(d);
                    if (it != model.end()) {
                        model.erase(it);
                        ++expected;
                    }
                    break;
                }
            }
        }
        // Stops the test on a size mismatch, so the loop below never reads past the shorter list.
        ASSERT_EQ(list.Count(), int(model.size()));
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(list.Items(int(i)), model[i]) << i;
        EXPECT_EQ(events, expected);
        // The text form reads back as the same list, one event an item.
        const QString text = list.StrValue();
        TIntList back(0, 0);
        int backEvents = 0;
        back.OnChange = [&](QObject*, int, int) { ++backEvents; };
        back.SetStrValue(text);
        ASSERT_EQ(back.Count(), int(model.size())) << text.toStdString();
        for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(back.Items(int(i)), model[i]) << text.toStdString();
        EXPECT_EQ(backEvents, int(model.size()));
    }
}

TEST(GridListsModel, SortIndexesReadBackFromTheirText) {
    const unsigned seed = 31031;
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
        TSortIndexList list;
        std::vector<std::pair<int32_t, bool>> model;  // column (bits 0..30), ascending
        const int n = int(rng() % 6);
        for (int i = 0; i < n; ++i) {
            // One column in four uses the full 31-bit range, with the mask keeping it
            // non-negative; the others stay below 70000, on both sides of the 16-bit limit.
            const int32_t col = rng() % 4 == 0 ? int32_t(rng() & 0x7FFFFFFF) : int32_t(rng() % 70000);
            const bool up = rng() % 2;
            list.AddIndex(col, up);
            model.emplace_back(col, up);
        }
        if (n > 0 && rng() % 2) {
            const int32_t col = model[rng() % model.size()].first;
            list.ToggleIndex(col);
            // Columns can repeat, and only the first match flips: 5 up, 5 up toggled at 5 becomes
            // 5 down, 5 up.
            for (auto& m : model)
                if (m.first == col) {
                    m.second = !m.second;
                    break;
                }
        }
        for (size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(list.SortColumns(int(i)), model[i].first);
            EXPECT_EQ(list.SortDirections(int(i)), model[i].second);
            // A repeated column may be found at its earlier entry, so the index is bounded by i
            // and not compared for equality.
            EXPECT_EQ(list.FindIndex(model[i].first) <= int(i), true);
        }
        TSortIndexList back;
        back.LoadFromString(list.SaveToString());
        ASSERT_EQ(back.Count(), int(model.size())) << list.SaveToString().toStdString();
        for (size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(back.SortColumns(int(i)), model[i].first) << list.SaveToString().toStdString();
            EXPECT_EQ(back.SortDirections(int(i)), model[i].second) << list.SaveToString().toStdString();
        }
    }
}
