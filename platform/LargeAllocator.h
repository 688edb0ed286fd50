// An allocator for large short-lived arrays (a few bytes for each of a million rows): from 2 MB on
// they take whole pages of their own, asked to be huge pages where the system offers them, so that
// first touching them costs one fault per 2 MB rather than one per 4 KB (a million rows of four
// bytes each is just under 4 MB). Smaller ones come from the heap as usual. Arrays of 256 KB and
// more that a pass frees are kept for the next pass of the thread (24 of them, 256 MB at most): the
// heap hands such sizes back to the system too, and a grid sorted at every opening would fault in
// and clear fresh pages for its arrays each time, a sort of a million rows using some twenty of
// them (faulting in a fresh 4 KB page can cost microseconds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_LARGE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PLAT_LARGE_ASAN)
#define PLAT_LARGE_ASAN 1
#endif
#if defined(PLAT_LARGE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace plat {

namespace large_detail {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kOwnPages = kHugePage;  // the least size mapped on its own

inline size_t roundedUp(size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

inline void* allocateFresh(size_t bytes) {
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

inline void release(void* p, size_t bytes) {
#if defined(__linux__)
    if (bytes >= kOwnPages) {
        munmap(p, roundedUp(bytes));
        return;
    }
#endif
    ::operator delete(p);
}

constexpr size_t kKeptFrom = size_t(256) << 10;
constexpr size_t kKeptMost = size_t(256) << 20;

// The arrays a thread keeps, the latest last. A kept array is never touched: under the address
// sanitizer it is poisoned until handed out again, so a use after its release is still caught.
class KeptArrays {
public:
    KeptArrays() = default;
    KeptArrays(const KeptArrays&) = delete;
    KeptArrays& operator=(const KeptArrays&) = delete;
    ~KeptArrays() {
        while (count_ > 0) drop(0);
        gone() = true;
    }
    // Whether this thread's list has been destroyed (its last arrays released at the thread's end):
    // what is freed after that goes straight back.
    static bool& gone() {
        thread_local bool g = false;
        return g;
    }

    // A kept array for `bytes`: one mapped on its own of the same length, or one from the heap of
    // at least that size and not more than twice it.
    void* take(size_t bytes) {
        const bool own = bytes >= kOwnPages;
        const size_t need = own ? roundedUp(bytes) : bytes;
        for (int i = count_ - 1; i >= 0; --i) {
            const Kept k = kept_[i];
            if ((k.bytes >= kOwnPages) != own) continue;
            if (own ? k.bytes != need : k.bytes < need || k.bytes > 2 * need) continue;
            remove(i);
#if defined(PLAT_LARGE_ASAN)
            ASAN_UNPOISON_MEMORY_REGION(k.p, need);
#endif
            return k.p;
        }
        return nullptr;
    }
    // Keeps an array of `bytes` (as asked for when it was made); false when it is not kept.
    bool keep(void* p, size_t bytes) {
        const size_t size = bytes >= kOwnPages ? roundedUp(bytes) : bytes;
        if (size > kKeptMost) return false;
        while (count_ > 0 && (count_ == kSlots || total_ + size > kKeptMost)) drop(0);
#if defined(PLAT_LARGE_ASAN)
        ASAN_POISON_MEMORY_REGION(p, size);
#endif
        kept_[count_++] = Kept{p, size};
        total_ += size;
        return true;
    }

private:
    struct Kept {
        void* p;
        size_t bytes;  // a mapped array's whole length; a heap array's size as asked for
    };
    static constexpr int kSlots = 24;
    void remove(int i) {
        total_ -= kept_[i].bytes;
        for (int j = i + 1; j < count_; ++j) kept_[j - 1] = kept_[j];
        --count_;
    }
    void drop(int i) {
        const Kept k = kept_[i];
        remove(i);
#if defined(PLAT_LARGE_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(k.p, k.bytes);
#endif
        release(k.p, k.bytes);
    }
    Kept kept_[kSlots] = {};
    int count_ = 0;
    size_t total_ = 0;
};

inline KeptArrays* keptArrays() {
    if (KeptArrays::gone()) return nullptr;
    thread_local KeptArrays kept;
    return &kept;
}

inline void* allocate(size_t bytes) {
    if (bytes >= kKeptFrom)
        if (KeptArrays* kept = keptArrays())
            if (void* p = kept->take(bytes)) return p;
    return allocateFresh(bytes);
}

inline void deallocate(void* p, size_t bytes) {
    if (bytes >= kKeptFrom)
        if (KeptArrays* kept = keptArrays(); kept && kept->keep(p, bytes)) return;
    release(p, bytes);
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
