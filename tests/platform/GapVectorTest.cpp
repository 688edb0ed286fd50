// The gap vector against a std::vector doing the same edits, with owning elements (the sanitizers
// see a leak or a double free), and the elements it moves while edits walk along it.
#include "platform/GapVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Owned = std::unique_ptr<int>;

std::vector<int> valuesOf(const plat::TGapVector<Owned>& g) {
    std::vector<int> out;
    for (size_t i = 0; i < g.size(); ++i) out.push_back(g[i] ? *g[i] : -1);
    return out;
}
std::vector<int> valuesOf(const std::vector<Owned>& v) {
    std::vector<int> out;
    for (const Owned& p : v) out.push_back(p ? *p : -1);
    return out;
}

}  // namespace

TEST(GapVector, EditsAgreeWithAVector) {
    std::mt19937 rng(7);
    plat::TGapVector<Owned> g;
    std::vector<Owned> v;
    int next = 0;
    for (int step = 0; step < 4000; ++step) {
        const size_t n = v.size();
        const auto pick = [&](size_t hi) { return size_t(std::uniform_int_distribution<size_t>(0, hi)(rng)); };
        switch (pick(8)) {
        case 0:
        case 1: {  // one element in anywhere, the end included
            const size_t at = pick(n);
            g.insert(at, std::make_unique<int>(next));
            v.insert(v.begin() + ptrdiff_t(at), std::make_unique<int>(next));
            ++next;
            break;
        }
        case 2: {  // a run of empty ones
            const size_t at = pick(n), k = pick(5);
            g.insertDefault(at, k);
            for (size_t i = 0; i < k; ++i) v.insert(v.begin() + ptrdiff_t(at), Owned());
            break;
        }
        case 3: {  // a run out
            if (n == 0) break;
            const size_t at = pick(n - 1), k = std::min(pick(4) + 1, n - at);
            g.erase(at, k);
            v.erase(v.begin() + ptrdiff_t(at), v.begin() + ptrdiff_t(at + k));
            break;
        }
        case 4: {  // an element rewritten in place
            if (n == 0) break;
            const size_t at = pick(n - 1);
            g[at] = std::make_unique<int>(next);
            v[at] = std::make_unique<int>(next);
            ++next;
            break;
        }
        case 5: {  // longer or shorter at the end
            const size_t to = pick(n + 8);
            g.resize(to);
            v.resize(to);
            break;
        }
        case 6: {  // a list out in one step, as rows hidden by a list
            if (n == 0) break;
            std::vector<int> list;
            for (size_t i = 0; i < n; ++i)
                if (pick(2) == 0) list.push_back(int(i));
            std::vector<int> taken(list.size(), -2);
            g.eraseList(list.data(), list.size(), [&](size_t k, Owned&& p) { taken[k] = p ? *p : -1; });
            for (size_t k = list.size(); k-- > 0;) {
                ASSERT_EQ(taken[k], v[size_t(list[k])] ? *v[size_t(list[k])] : -1) << step;
                v.erase(v.begin() + list[k]);
            }
            break;
        }
        case 7: {  // a list in at ascending final places, as rows shown again
            const size_t k = pick(std::min<size_t>(n + 3, 40));
            std::vector<int> places(n + k);
            std::iota(places.begin(), places.end(), 0);
            std::shuffle(places.begin(), places.end(), rng);
            places.resize(k);
            std::sort(places.begin(), places.end());
            g.insertList(places.data(), places.size(), [&](size_t i) { return std::make_unique<int>(next + int(i)); });
            for (size_t i = 0; i < places.size(); ++i)
                v.insert(v.begin() + places[i], std::make_unique<int>(next + int(i)));
            next += int(places.size());
            break;
        }
        default: {  // taken out, as the store takes a record
            if (n == 0) break;
            const size_t at = pick(n - 1);
            Owned a = std::move(g[at]), b = std::move(v[at]);
            ASSERT_EQ(a ? *a : -1, b ? *b : -1);
            g.erase(at);
            v.erase(v.begin() + ptrdiff_t(at));
        }
        }
        ASSERT_EQ(g.size(), v.size()) << step;
        ASSERT_EQ(valuesOf(g), valuesOf(v)) << step;
    }
    g.clear();
    EXPECT_TRUE(g.empty());
}

TEST(GapVector, EditsWalkingAlongMoveAConstantEach) {
    // Every second element goes from the back to the front, then comes back from the front: as
    // rows hidden and shown one at a time.
    struct Case {
        const char* name;
        bool outFromBack, inFromFront;
    };
    for (const Case c : {Case{"out from the back, in from the front", true, true},
                         Case{"out from the front, in from the back", false, false},
                         Case{"out from the back, in from the back", true, false}}) {
        SCOPED_TRACE(c.name);
        const size_t n = 20000;
        plat::TGapVector<int> g;
        g.resize(n);
        for (size_t i = 0; i < n; ++i) g[i] = int(i);
        const uint64_t before = g.Moves();
        std::vector<size_t> odd;
        for (size_t i = 1; i < n; i += 2) odd.push_back(i);
        // Taking out element i when the odd ones below it are out leaves it at (i + 1) / 2.
        if (c.outFromBack)
            for (size_t k = odd.size(); k-- > 0;) g.erase(odd[k]);
        else
            for (size_t k = 0; k < odd.size(); ++k) g.erase(odd[k] - k);
        ASSERT_EQ(g.size(), n - odd.size());
        for (size_t i = 0; i < g.size(); ++i) ASSERT_EQ(g[i], int(2 * i)) << i;
        if (c.inFromFront)
            for (const size_t i : odd) g.insert(i, int(i));
        else
            for (size_t k = odd.size(); k-- > 0;) g.insert(odd[k] - k, int(odd[k]));
        ASSERT_EQ(g.size(), n);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(g[i], int(i)) << i;
        // One pass to bring the gap from one end to the other, and a few elements an edit.
        EXPECT_LE(g.Moves() - before, 4 * n);
    }
}

TEST(GapVector, ListEditsMoveEachElementOfTheirSpanOnce) {
    // Every second element out as one list and back in as one, again and again, the gap starting
    // at either end or in the middle: after the first step the gap lies at the end of the span
    // where the next step starts, so a step moves each element of the span once.
    for (const size_t gapAt : {size_t(0), size_t(10000), size_t(20000)}) {
        SCOPED_TRACE(gapAt);
        const size_t n = 20000;
        plat::TGapVector<int> g;
        g.resize(n);
        for (size_t i = 0; i < n; ++i) g[i] = int(i);
        g.insert(gapAt, -1);
        g.erase(gapAt);
        std::vector<int> odd;
        for (size_t i = 1; i < n; i += 2) odd.push_back(int(i));
        std::vector<int> out(odd.size());
        for (int round = 0; round < 3; ++round) {
            const uint64_t before = g.Moves();
            g.eraseList(odd.data(), odd.size(), [&](size_t k, int&& v) { out[k] = v; });
            ASSERT_EQ(g.size(), n - odd.size());
            for (size_t k = 0; k < odd.size(); ++k) ASSERT_EQ(out[k], odd[k]) << k;
            g.insertList(odd.data(), odd.size(), [&](size_t k) { return out[k]; });
            ASSERT_EQ(g.size(), n);
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(g[i], int(i)) << i;
            // The kept elements of the span, each once a step; the first step brings the gap over.
            EXPECT_LE(g.Moves() - before, (round == 0 ? n : 0) + n) << "round " << round;
        }
    }
}
