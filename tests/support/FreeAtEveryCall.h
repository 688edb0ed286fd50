#pragma once
// A road run again and again, its handler freeing what it works on at the handler's first call, then
// at its second, and so on up to the number of calls a run that frees nothing makes: each run must
// stop at the call that freed.
#include <gtest/gtest.h>

#include <functional>

namespace testing_support {

// `runFreeingAt(n)` runs the road with the handler freeing at its call n (0: never) and answers how
// often the handler was called.
inline void expectEveryCallEndsTheRoad(const std::function<int(int)>& runFreeingAt) {
    const int calls = runFreeingAt(0);
    EXPECT_GT(calls, 0) << "the road never reached the handler: the case shows nothing";
    for (int at = 1; at <= calls; ++at) {
        SCOPED_TRACE(testing::Message() << "freed at call " << at << " of " << calls);
        EXPECT_EQ(runFreeingAt(at), at) << "the handler was called again after it freed";
    }
}

}  // namespace testing_support
