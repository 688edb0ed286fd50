#pragma once
// A sequence kept in one array with a movable gap of free slots. Reading an element by index costs
// one comparison more than a vector's; an insert or an erase moves only the elements between the
// gap and its place, so edits that walk along the sequence (a row at a time, up or down) move a
// constant number of elements each, where a vector moves everything after them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace plat {

// T must be default-constructible and move-assignable; a moved-from T must own nothing (slots of
// the gap hold moved-from or default values).
template <class T>
class TGapVector {
public:
    size_t size() const { return buf_.size() - gapLen_; }
    bool empty() const { return size() == 0; }
    T& operator[](size_t i) { return buf_[i < gapAt_ ? i : i + gapLen_]; }
    const T& operator[](size_t i) const { return buf_[i < gapAt_ ? i : i + gapLen_]; }

    // Elements moved so far by edits (the gap's travel and growth): tests bound it against the
    // edits made.
    uint64_t Moves() const { return moves_; }

    void clear() {
        buf_.clear();
        gapAt_ = gapLen_ = 0;
    }
    // New elements are T{} at the end; a lower size frees the last ones.
    void resize(size_t n) {
        const size_t had = size();
        if (n > had)
            insertDefault(had, n - had);
        else if (n < had)
            erase(n, had - n);
    }
    // n elements of T{} in at i.
    void insertDefault(size_t i, size_t n) {
        openAt(i, n);
        for (size_t k = 0; k < n; ++k) buf_[i + k] = T{};
        gapAt_ += n;
        gapLen_ -= n;
    }
    void insert(size_t i, T value) {
        openAt(i, 1);
        buf_[i] = std::move(value);
        ++gapAt_;
        --gapLen_;
    }
    // Elements i .. i + n - 1 go (freed); those after them close up.
    void erase(size_t i, size_t n = 1) {
        moveGap(i);
        for (size_t k = 0; k < n; ++k) buf_[gapAt_ + gapLen_ + k] = T{};
        gapLen_ += n;
    }

    // Takes out the elements at the listed places (ascending, no repeats, each below size()): take(k,
    // element) receives the one at at[k]; the others close up. The gap walks over the list's span
    // once, starting from the end of the span it is nearer to, so list edits that follow one another
    // (rows hidden, then shown again) move each element of the span once instead of twice.
    template <class Take>
    void eraseList(const int* at, size_t n, Take&& take) {
        if (n == 0) return;
        const size_t first = size_t(at[0]), end = size_t(at[n - 1]) + 1;
        if (distance(first) <= distance(end)) {
            moveGap(first);
            size_t r = gapAt_ + gapLen_, w = gapAt_, k = 0;
            for (size_t i = first; i < end; ++i, ++r) {
                if (k < n && size_t(at[k]) == i)
                    take(k++, std::move(buf_[r]));
                else
                    buf_[w++] = std::move(buf_[r]);
                buf_[r] = T{};
            }
            moves_ += (end - first) - n;
            gapAt_ = w;
            gapLen_ = r - w;
        } else {
            moveGap(end);
            size_t w = gapAt_ + gapLen_, k = n;
            for (size_t i = end; i-- > first;) {
                if (k > 0 && size_t(at[k - 1]) == i)
                    take(--k, std::move(buf_[i]));
                else
                    buf_[--w] = std::move(buf_[i]);
                buf_[i] = T{};
            }
            moves_ += (end - first) - n;
            gapAt_ = first;
            gapLen_ = w - first;
        }
    }
    // Puts n elements in so that element k, give(k), ends at positions[k] (ascending final places,
    // each below size() + n); the others keep their order. The gap walks over the span of the places
    // once, from the end of it that it is nearer to.
    template <class Give>
    void insertList(const int* positions, size_t n, Give&& give) {
        if (n == 0) return;
        // The old places where the first and the last new element go in.
        const size_t first = size_t(positions[0]), last = size_t(positions[n - 1]) - (n - 1);
        const bool forward = distance(first) <= distance(last);
        openAt(forward ? first : last, n);
        if (forward) {
            size_t r = gapAt_ + gapLen_, w = gapAt_, k = 0;
            for (size_t t = first; k < n; ++t) {
                if (size_t(positions[k]) == t) {
                    buf_[w++] = give(k++);
                } else {
                    buf_[w++] = std::move(buf_[r]);
                    buf_[r++] = T{};
                    ++moves_;
                }
            }
            gapAt_ = w;
            gapLen_ = r - w;
        } else {
            size_t r = gapAt_, w = gapAt_ + gapLen_, k = n;
            for (size_t t = size_t(positions[n - 1]) + 1; k > 0;) {
                --t;
                if (size_t(positions[k - 1]) == t) {
                    buf_[--w] = give(--k);
                } else {
                    buf_[--w] = std::move(buf_[--r]);
                    buf_[r] = T{};
                    ++moves_;
                }
            }
            gapAt_ = r;
            gapLen_ = w - r;
        }
    }

private:
    size_t distance(size_t i) const { return i < gapAt_ ? gapAt_ - i : i - gapAt_; }
    // The gap at i with room for n more elements.
    void openAt(size_t i, size_t n) {
        if (gapLen_ >= n) {
            moveGap(i);
            return;
        }
        // Grown by half or more, so that growth stays amortised O(1) an element; the gap opens at i
        // while the elements move into the new array.
        const size_t used = size(), cap = std::max({used + n, used + used / 2, size_t(16)});
        std::vector<T> grown(cap);
        for (size_t k = 0; k < i; ++k) grown[k] = std::move((*this)[k]);
        const size_t tail = cap - (used - i);
        for (size_t k = i; k < used; ++k) grown[tail + (k - i)] = std::move((*this)[k]);
        moves_ += used;
        buf_.swap(grown);
        gapAt_ = i;
        gapLen_ = cap - used;
    }
    void moveGap(size_t i) {
        if (i < gapAt_) {
            std::move_backward(buf_.begin() + ptrdiff_t(i), buf_.begin() + ptrdiff_t(gapAt_),
                               buf_.begin() + ptrdiff_t(gapAt_ + gapLen_));
            moves_ += gapAt_ - i;
        } else if (i > gapAt_) {
            std::move(buf_.begin() + ptrdiff_t(gapAt_ + gapLen_), buf_.begin() + ptrdiff_t(i + gapLen_),
                      buf_.begin() + ptrdiff_t(gapAt_));
            moves_ += i - gapAt_;
        }
        gapAt_ = i;
    }

    std::vector<T> buf_;  // the elements before the gap, the gap, the elements after it
    size_t gapAt_ = 0, gapLen_ = 0;
    uint64_t moves_ = 0;
};

}  // namespace plat
