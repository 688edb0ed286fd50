// The leak check at the end of every test program reads the blocks of thread-local storage of the
// modules loaded at run time (Qt's plugins and what they load). It must end cleanly whatever place
// such a block gets on the heap, and still count what a block holds as reachable: this program
// ends with a block placed where the sanitizer runtime's guess at its bounds went wrong, and with
// the only pointer to an allocation kept in it.
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(LeakCheckAtExit, ThreadStorageBlockStartingSixteenBytesIntoAPage) {
    void* module = dlopen(CONF_TLS_MODULE, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    auto keep = reinterpret_cast<void* (*)()>(dlsym(module, "keepInThreadStorage"));
    ASSERT_NE(keep, nullptr) << dlerror();

    // The loader takes the module's block with malloc(32) at its first use: take blocks of that
    // size until the next one starts 16 bytes into a page (the allocator hands out one size's
    // blocks in order, 48 bytes apart with its header).
    std::vector<void*> padding;
    padding.reserve(1024);
    for (int i = 0; i < 1024; ++i) {
        padding.push_back(std::malloc(32));
        if ((reinterpret_cast<std::uintptr_t>(padding.back()) & 0xfff) == 0xfe0) break;
    }
    const auto block = reinterpret_cast<std::uintptr_t>(keep());
    // Else this program no longer sets up the case it guards: the block must come from the heap
    // (GLIBC_TUNABLES=glibc.rtld.optional_static_tls=0, as CTest runs it) and follow the padding.
    EXPECT_EQ(block & 0xfff, 0x10u) << std::hex << block;
    for (void* p : padding) std::free(p);
}

}  // namespace
