#pragma once
// A stable radix sort of 64-bit values on a span of their bits, for the passes of the grid's sort
// over a million rows. Arrays that fit the cache take least-significant-digit passes; a larger one
// is first split by its most significant digit, so that only that one pass scatters through memory
// and each bucket then takes its passes in the cache. Outside the cache, each pass of the plain
// kind writes its million values to some two thousand places at once and waits on memory.
#include "platform/LargeAllocator.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace gridsort {

namespace radix_detail {

constexpr int kDigit = 11;                    // the widest digit a pass takes
constexpr int kSplit = 6;                     // the digit that splits an array too large for the cache
constexpr size_t kInCache = size_t(1) << 17;  // values sorted by passes alone (1 MB, and as much room)
constexpr size_t kInsertion = 24;             // values few enough to insert one by one

inline uint64_t maskOf(int width) {
    return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}

// Sorts A[0, N) on bits From .. From + Bits - 1; Tmp has room for N. Returns the array that holds
// the result (A or Tmp).
inline uint64_t* sortSpan(uint64_t* a, uint64_t* tmp, size_t n, int from, int bits) {
    if (n < 2 || bits <= 0) return a;
    const uint64_t mask = maskOf(bits);
    if (n <= kInsertion) {
        for (size_t i = 1; i < n; ++i) {
            const uint64_t x = a[i], kx = (x >> from) & mask;
            size_t j = i;
            for (; j > 0 && ((a[j - 1] >> from) & mask) > kx; --j) a[j] = a[j - 1];
            a[j] = x;
        }
        return a;
    }
    uint32_t count[size_t(1) << kDigit];
    if (n > kInCache && bits > kSplit) {
        // The most significant digit first; each bucket then on the bits below it.
        const int shift = from + bits - kSplit;
        const uint64_t digit = maskOf(kSplit);
        std::fill(std::begin(count), std::end(count), 0u);
        for (size_t i = 0; i < n; ++i) ++count[(a[i] >> shift) & digit];
        // A digit every value shares splits nothing.
        if (count[(a[0] >> shift) & digit] == n) return sortSpan(a, tmp, n, from, bits - kSplit);
        // Where most values share it the split saves little, and split after split would read the
        // array once for every digit: the passes below take it whole.
        if (*std::max_element(count, count + digit + 1) <= n / 2) {
            uint32_t start[(size_t(1) << kSplit) + 1];
            uint32_t sum = 0;
            for (size_t d = 0; d <= digit; ++d) {
                start[d] = sum;
                sum += count[d];
                count[d] = start[d];
            }
            start[digit + 1] = sum;
            for (size_t i = 0; i < n; ++i) tmp[count[(a[i] >> shift) & digit]++] = a[i];
            for (size_t d = 0; d <= digit; ++d) {
                const size_t b = start[d], m = start[d + 1] - b;
                if (m < 2) continue;
                const uint64_t* done = sortSpan(tmp + b, a + b, m, from, bits - kSplit);
                if (done != tmp + b) std::memcpy(tmp + b, done, m * sizeof(uint64_t));
            }
            return tmp;
        }
    }
    // Least significant digit first, each pass as wide as the values' count makes worth its
    // counters.
    const int widest = std::clamp(int(std::bit_width(n)) - 1, 4, kDigit);
    const int passes = (bits + widest - 1) / widest;
    const int w = (bits + passes - 1) / passes;
    const size_t size = size_t(1) << w;
    auto digitOf = [&](int p) { return maskOf(std::min(w, bits - p * w)); };
    // A bucket's passes are counted in one read where their counters fit beside each other.
    uint32_t many[6 * (size_t(1) << 8)];
    const bool together = size_t(passes) * size <= std::size(many);
    if (together) {
        std::fill_n(many, size_t(passes) * size, 0u);
        for (size_t i = 0; i < n; ++i)
            for (int p = 0; p < passes; ++p) ++many[size_t(p) * size + ((a[i] >> (from + p * w)) & digitOf(p))];
    }
    uint64_t* in = a;
    uint64_t* out = tmp;
    for (int p = 0; p < passes; ++p) {
        const int shift = from + p * w;
        const uint64_t digit = digitOf(p);
        uint32_t* c = together ? many + size_t(p) * size : count;
        if (!together) {
            std::fill_n(c, size, 0u);
            for (size_t i = 0; i < n; ++i) ++c[(in[i] >> shift) & digit];
        }
        if (c[(in[0] >> shift) & digit] == n) continue;
        uint32_t sum = 0;
        for (size_t d = 0; d < size; ++d) sum += std::exchange(c[d], sum);
        for (size_t i = 0; i < n; ++i) out[c[(in[i] >> shift) & digit]++] = in[i];
        std::swap(in, out);
    }
    return in;
}

}  // namespace radix_detail

// Sorts V up on its bits From .. From + Bits - 1 alone, values equal there kept in their order;
// Tmp is the room the passes write (its contents are left undefined).
inline void RadixSort(plat::RowVector<uint64_t>& V, plat::RowVector<uint64_t>& Tmp, int From, int Bits) {
    if (V.size() < 2 || Bits <= 0) return;
    Tmp.resize(V.size());
    if (radix_detail::sortSpan(V.data(), Tmp.data(), V.size(), From, Bits) != V.data()) V.swap(Tmp);
}

}  // namespace gridsort
