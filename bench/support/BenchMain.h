#pragma once
// The part every benchmark program's main shares: the offscreen platform unless the caller chose one, and
// Google Benchmark's run over the arguments. The Qt application object stays the caller's, since programs
// differ in which one they need.
#include <benchmark/benchmark.h>
#include <QtGlobal>

namespace bench {

inline void offscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
