#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "grid/RadixSort.h"

namespace {

using gridsort::radix_detail::maskOf;
using plat::RowVector;

// Values whose sorted bits come from Key(i) and whose other bits tell them apart: their first
// order below the key, noise above it (which the sort must not read), or, with no room below,
// the order above; a stable sort's result is then known exactly.
template <class Key>
RowVector<uint64_t> numbered(size_t n, int from, int bits, std::mt19937_64& rng, const Key& key) {
    RowVector<uint64_t> v;
    v.reserve(n);
    const int top = from + bits;
    for (size_t i = 0; i < n; ++i) {
        uint64_t x = (key(i) & maskOf(bits)) << from;
        if (from > 0) x |= uint64_t(i) & maskOf(from);
        if (top < 64) x |= (from > 0 ? uint64_t(rng()) : uint64_t(i)) << top;
        v.push_back(x);
    }
    return v;
}

void expectStableOrder(RowVector<uint64_t> v, int from, int bits, const std::string& what) {
    RowVector<uint64_t> want = v, tmp;
    const uint64_t mask = maskOf(bits);
    std::stable_sort(want.begin(), want.end(),
                     [&](uint64_t a, uint64_t b) { return ((a >> from) & mask) < ((b >> from) & mask); });
    gridsort::RadixSort(v, tmp, from, bits);
    ASSERT_EQ(v.size(), want.size()) << what;
    const auto differ = std::mismatch(v.begin(), v.end(), want.begin());
    EXPECT_TRUE(differ.first == v.end()) << what << ": first out of order at " << (differ.first - v.begin());
}

// Every size on either side of the in-place insertion, of the passes in the cache and of the
// split by the top digit; keys spread evenly, skewed so that one top digit holds most values,
// sharing their top digits, few distinct ones, and keys over the whole 64 bits.
TEST(RadixSort, GivesTheStableSortsOrderForEveryShapeAndSize) {
    std::mt19937_64 rng(7);
    struct Shape {
        const char* name;
        int from, bits;
        uint64_t (*key)(std::mt19937_64&, size_t);
    };
    const Shape shapes[] = {
        {"even", 20, 44, [](std::mt19937_64& r, size_t) { return uint64_t(r()); }},
        {"letters", 20, 44,
         [](std::mt19937_64& r, size_t) {
             uint64_t k = 0;
             for (int i = 0; i < 8; ++i) k = (k << 5) | (r() % 26);
             return (k << 4) | (r() % 9);
         }},
        {"one top digit holds most", 18, 40,
         [](std::mt19937_64& r, size_t) { return r() % 16 == 0 ? uint64_t(r()) : (uint64_t(1) << 39) | (r() % 1000); }},
        {"top digits shared", 20, 44,
         [](std::mt19937_64& r, size_t) { return (uint64_t(0x2A5) << 30) | (r() % 5000); }},
        {"few distinct", 24, 17, [](std::mt19937_64& r, size_t) { return uint64_t(r() % 3) << 16; }},
        {"sorted already", 20, 44, [](std::mt19937_64&, size_t i) { return uint64_t(i) * 977; }},
        {"reversed", 20, 44, [](std::mt19937_64&, size_t i) { return ~uint64_t(i); }},
        {"whole word", 0, 64, [](std::mt19937_64& r, size_t) { return uint64_t(r()); }},
        {"low bits", 0, 21, [](std::mt19937_64& r, size_t) { return uint64_t(r()); }},
    };
    for (const Shape& s : shapes)
        for (size_t n :
             {size_t(0), size_t(1), size_t(2), size_t(24), size_t(25), size_t(700), size_t(5000), size_t(131073)}) {
            auto key = [&](size_t i) { return s.key(rng, i); };
            expectStableOrder(numbered(n, s.from, s.bits, rng, key), s.from, s.bits,
                              std::string(s.name) + " n=" + std::to_string(n));
        }
}

}  // namespace
