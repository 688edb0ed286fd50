// A bounded random walk over a shown grid: keys, typed words, clicks, double clicks, wheel notches
// and focus changes while the grid's handlers change it at random. Seeded; a failing seed is
// printed and replays the same walk (GRID_WALK_SEED=<n> runs that seed alone).
#include "tests/support/GridWalk.h"

#include <QByteArray>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

TEST(ExGridRandomWalk, HandlersThatChangeTheGridBreakNoInvariant) {
    std::vector<uint32_t> seeds;
    if (const QByteArray only = qgetenv("GRID_WALK_SEED"); !only.isEmpty()) {
        seeds.push_back(uint32_t(only.toULong()));
    } else {
        for (uint32_t s = 1; s <= 12; ++s) seeds.push_back(0x9E3779B9u * s);
    }
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<uint8_t> bytes(3000);
        for (uint8_t& b : bytes) b = uint8_t(rng());
        gridwalk::Bytes in(bytes.data(), bytes.size());
        gridwalk::Walk walk;
        const bool ok = walk.Run(in, 300);
        EXPECT_TRUE(ok) << walk.Fault();
        EXPECT_GT(walk.Steps(), 0);
    }
}
