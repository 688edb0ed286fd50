// An allocator for large short-lived arrays (a few bytes for each of a million rows): from 4 MB on
// they take whole pages of their own, asked to be huge pages where the system offers them, so that
// first touching them costs one fault per 2 MB rather than one per 4 KB. Smaller ones come from
// the heap as usual, which recycles them without a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace plat {

namespace large_detail {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kOwnPages = 2 * kHugePage;  // the least size mapped on its own

inline size_t roundedUp(size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

inline void* allocate(size_t bytes) {
#if defined(__linux__)
    if (bytes >= kOwnPages) {
        // Mapped with one huge page to spare, then trimmed to a boundary of one at each end.
        const size_t len = roundedUp(bytes);
        void* raw = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t a = (r + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
        if (a > r) munmap(raw, a - r);
        const uintptr_t end = r + len + kHugePage;
        if (end > a + len) munmap(reinterpret_cast<void*>(a + len), end - (a + len));
        madvise(reinterpret_cast<void*>(a), len, MADV_HUGEPAGE);  // advice only: may be refused
        return reinterpret_cast<void*>(a);
    }
#endif
    return ::operator new(bytes);
}

inline void deallocate(void* p, size_t bytes) {
#if defined(__linux__)
    if (bytes >= kOwnPages) {
        munmap(p, roundedUp(bytes));
        return;
    }
#endif
    ::operator delete(p);
}

}  // namespace large_detail

template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(large_detail::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { large_detail::deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

// A vector of one entry per row, for the passes over many rows.
template <class T>
using RowVector = std::vector<T, LargeAllocator<T>>;

}  // namespace plat
