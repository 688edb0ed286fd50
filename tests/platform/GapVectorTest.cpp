// The gap vector against a std::vector doing the same edits, with owning elements (the sanitizers
// see a leak or a double free), and the elements it moves while edits walk along it.
#include "platform/GapVector.h"

#include <gtest/gtest.h>

#include <memory>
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
        switch (pick(6)) {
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
