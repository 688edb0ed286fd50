#pragma once
// The largest single heap block asked for, on any thread, while a probe lives, the bytes asked for
// in all, and the most bytes held at once by blocks asked for meanwhile. A test that guards against
// a huge allocation (a picture decoded before its size is checked, a file read before its size is)
// or against work that grows with a square bounds these instead of timing the work. It counts
// through AddressSanitizer's allocation hooks, which the test build always has; a build without
// them reports Available() false.
#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTING_SUPPORT_ALLOCATION_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TESTING_SUPPORT_ALLOCATION_HOOKS)
#define TESTING_SUPPORT_ALLOCATION_HOOKS 1
#endif

#ifdef TESTING_SUPPORT_ALLOCATION_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace testing_support {

class AllocationProbe {
public:
    AllocationProbe() {
        installed();
        largest_ = 0;
        total_ = 0;
        live_ = 0;
        peak_ = 0;
        armed_ = true;
    }
    ~AllocationProbe() { armed_ = false; }
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    static bool Available() { return installed(); }
    std::size_t Largest() const { return largest_; }
    std::size_t Total() const { return total_; }
    // Blocks from before the probe freed meanwhile do not count against it.
    std::size_t Peak() const { return std::size_t(peak_.load()); }

private:
    // Called inside every allocation: it must neither allocate nor lock.
    static void onMalloc(const volatile void*, std::size_t size) {
        if (!armed_.load(std::memory_order_relaxed)) return;
        std::size_t seen = largest_.load(std::memory_order_relaxed);
        while (size > seen && !largest_.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
        total_.fetch_add(size, std::memory_order_relaxed);
        const long long live = live_.fetch_add((long long)size, std::memory_order_relaxed) + (long long)size;
        long long top = peak_.load(std::memory_order_relaxed);
        while (live > top && !peak_.compare_exchange_weak(top, live, std::memory_order_relaxed)) {
        }
    }
    static void onFree(const volatile void* p) {
        if (!armed_.load(std::memory_order_relaxed)) return;
#ifdef TESTING_SUPPORT_ALLOCATION_HOOKS
        const void* block = const_cast<const void*>(p);
        if (block && __sanitizer_get_ownership(block))
            live_.fetch_sub((long long)__sanitizer_get_allocated_size(block), std::memory_order_relaxed);
#else
        (void)p;
#endif
    }

    // The hooks cannot be removed again: they are installed once and stay idle while no probe lives.
    static bool installed() {
#ifdef TESTING_SUPPORT_ALLOCATION_HOOKS
        static const bool done = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return done;
#else
        return false;
#endif
    }

    static inline std::atomic<bool> armed_{false};
    static inline std::atomic<std::size_t> largest_{0};
    static inline std::atomic<std::size_t> total_{0};
    static inline std::atomic<long long> live_{0}, peak_{0};
};

}  // namespace testing_support
