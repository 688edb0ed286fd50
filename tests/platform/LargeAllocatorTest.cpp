// The allocator of the passes over many rows: arrays a pass frees are handed out again to later
// ones, so each array must get room for all it asked for and never share it with a live one, on
// the heap and mapped alike, and a thread's kept arrays must go when the thread does (the leak
// checker of the sanitized tree watches that).
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/LargeAllocator.h"

namespace {

using Array = plat::RowVector<uint32_t>;

// Fills the array with a pattern of its own.
void fill(Array& a, uint32_t tag) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = tag * 2654435761u + uint32_t(i);
}

bool holds(const Array& a, uint32_t tag) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != tag * 2654435761u + uint32_t(i)) return false;
    return true;
}

}  // namespace

TEST(LargeAllocator, ArraysHandedOutAgainAreWholeAndApart) {
    // Sizes below the kept ones, on the heap, and mapped on their own (from 2 MB), each step
    // freeing some arrays and making others of sizes near and far from the freed ones.
    const size_t kb = 1024 / sizeof(uint32_t);
    const size_t sizes[] = {100 * kb, 300 * kb, 520 * kb, 1000 * kb, 2100 * kb, 4100 * kb, 6000 * kb, 9000 * kb};
    std::vector<Array> live;
    std::vector<uint32_t> tags;
    uint32_t tag = 1;
    for (int round = 0; round < 6; ++round) {
        for (size_t s = 0; s < std::size(sizes); ++s) {
            Array a(sizes[(s + size_t(round) * 3) % std::size(sizes)] + size_t(round));
            fill(a, tag);
            live.push_back(std::move(a));
            tags.push_back(tag++);
        }
        // Every other array goes, so that the next round's arrays come from those just kept.
        for (size_t i = live.size(); i-- > 0;)
            if ((i + size_t(round)) % 2 == 0) {
                live.erase(live.begin() + std::ptrdiff_t(i));
                tags.erase(tags.begin() + std::ptrdiff_t(i));
            }
        for (size_t i = 0; i < live.size(); ++i) ASSERT_TRUE(holds(live[i], tags[i])) << "round " << round;
    }
    // A grown array moves into another one, the old one kept.
    Array grown(300 * kb);
    fill(grown, 999);
    grown.resize(5000 * kb);
    for (size_t i = 0; i < 300 * kb; ++i) ASSERT_EQ(grown[i], 999u * 2654435761u + uint32_t(i));
    for (size_t i = 0; i < live.size(); ++i) ASSERT_TRUE(holds(live[i], tags[i]));
}

TEST(LargeAllocator, ArraysCrossThreadsAndGoWithTheirThread) {
    const size_t n = 700 * 1024;
    Array made;
    // Made in one thread, which keeps some arrays of its own when it ends.
    std::thread([&] {
        for (int i = 0; i < 4; ++i) {
            Array a(n * size_t(i + 1));
            fill(a, uint32_t(i));
        }
        made = Array(n);
        fill(made, 7);
    }).join();
    ASSERT_TRUE(holds(made, 7));
    // Freed in another, then the room taken again there.
    std::thread([&] {
        made = Array();
        Array b(n);
        fill(b, 8);
        EXPECT_TRUE(holds(b, 8));
    }).join();
}
