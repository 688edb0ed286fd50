// The one program of every fuzz target: run as fuzz_<name> (a link to it), it hands libFuzzer's
// calls to that target's entry points, which its build renamed after it (fuzz_<name>_TestOneInput,
// and fuzz_<name>_Initialize where the target has one).
#include "fuzz/QtFuzzApp.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_TARGET(name)                                                         \
    extern "C" int fuzz_##name##_TestOneInput(const uint8_t* data, size_t size); \
    extern "C" __attribute__((weak)) int fuzz_##name##_Initialize(int* argc, char*** argv);
#include "FuzzTargets.inc"
#undef FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
    int (*initialize)(int*, char***);  // null: the target has none
};

const Target kTargets[] = {
#define FUZZ_TARGET(name) {#name, fuzz_##name##_TestOneInput, fuzz_##name##_Initialize},
#include "FuzzTargets.inc"
#undef FUZZ_TARGET
};

const Target* gTarget = nullptr;
bool gQtLeaksExpected = false;

const Target* Chosen(const char* program) {
    const char* base = std::strrchr(program, '/');
    base = base ? base + 1 : program;
    if (std::strncmp(base, "fuzz_", 5) != 0)
        return nullptr;
    for (const Target& t : kTargets)
        if (std::strcmp(base + 5, t.name) == 0)
            return &t;
    return nullptr;
}

}  // namespace

namespace fuzzqt {
void ExpectQtLeaks() { gQtLeaksExpected = true; }
}  // namespace fuzzqt

// The leak checker reads its suppressions at its first check, after the target started: only the
// targets that run Qt's application suppress what the system libraries keep for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return gQtLeaksExpected ? fuzzqt::kQtLeaks : "";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gTarget = Chosen((*argv)[0]);
    if (!gTarget) {
        std::fprintf(stderr, "%s: run it as fuzz_<target> (a link to it); the targets:\n", (*argv)[0]);
        for (const Target& t : kTargets)
            std::fprintf(stderr, "  fuzz_%s\n", t.name);
        std::exit(2);
    }
    return gTarget->initialize ? gTarget->initialize(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gTarget->run(data, size);
}
