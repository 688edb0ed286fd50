// A module loaded at run time whose thread-local block the loader allocates on the heap (when the
// static block keeps no room for modules loaded late), 32 bytes.
#include <cstdlib>

namespace {
struct State {
    void* kept;
    char filler[24];
};
thread_local State state;
}  // namespace

// Keeps a fresh allocation in the calling thread's block only, and answers where the block starts.
extern "C" __attribute__((visibility("default"))) void* keepInThreadStorage() {
    state.kept = std::malloc(77);
    return &state;
}
