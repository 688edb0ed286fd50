#pragma once
// An owning collection: it creates, holds and frees its items; each item knows its position and its
// collection. A position outside the list throws EListError.
#include "platform/Error.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace plat {

class TCollectionBase;

class TCollectionItem {
public:
    virtual ~TCollectionItem() = default;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    int Index() const;
    TCollectionBase* Collection() const { return collection_; }

protected:
    TCollectionItem() = default;

private:
    friend class TCollectionBase;
    TCollectionBase* collection_ = nullptr;
    // The position counted from the collection's first number, so that the oldest item leaves
    // without the others being renumbered.
    int64_t index_ = -1;
};

class TCollectionBase {
public:
    TCollectionBase() = default;
    TCollectionBase(const TCollectionBase&) = delete;
    TCollectionBase& operator=(const TCollectionBase&) = delete;
    virtual ~TCollectionBase() { Clear(); }

    int Count() const { return int(items_.size()); }
    // The first item and the last leave in constant time: a history that drops its oldest entry
    // at each new one stays linear. An item is freed only once the list is whole again, so that
    // its destructor may ask any item's place, its own included (the place it had).
    void Delete(int index) {
        check(index, Count() - 1);
        std::unique_ptr<TCollectionItem> gone = std::move(items_[std::size_t(index)]);
        if (index == 0) {
            items_.pop_front();
            ++first_;
            if (stale_ > 0 && stale_ != kNoneStale) --stale_;
        } else {
            items_.erase(items_.begin() + index);
            staleFrom(index);
        }
        gone->index_ = first_ + index;
    }
    // Deletes every item the predicate picks, in one pass; the others keep their order. The
    // predicate sees each item at the place it had, and so does a freed item asking its own.
    template <class Pred>
    void DeleteWhere(Pred pick) {
        numberStale();
        std::vector<std::unique_ptr<TCollectionItem>> gone;
        auto kept = items_.begin();
        int firstGone = -1;  // the items before it keep their places and numbers
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (pick(**it)) {
                if (firstGone < 0) firstGone = int(it - items_.begin());
                gone.push_back(std::move(*it));
            } else if (kept++ != it) {
                *std::prev(kept) = std::move(*it);
            }
        }
        items_.erase(kept, items_.end());
        if (firstGone >= 0) staleFrom(firstGone);
    }
    // The item at `from` goes to `to`, the others close up.
    void Move(int from, int to) {
        check(from, Count() - 1);
        check(to, Count() - 1);
        auto item = std::move(items_[std::size_t(from)]);
        items_.erase(items_.begin() + from);
        items_.insert(items_.begin() + to, std::move(item));
        staleFrom(std::min(from, to));
    }
    void Clear() {
        // Last to first, so an item's destructor still sees the items before it.
        while (!items_.empty()) {
            std::unique_ptr<TCollectionItem> gone = std::move(items_.back());
            items_.pop_back();
            gone->index_ = first_ + Count();
        }
        first_ = 0;
        stale_ = kNoneStale;
    }
    // The item numbers written so far: the cost of keeping the items' Index() answers.
    uint64_t Renumbered() const { return renumbered_; }

protected:
    TCollectionItem* itemAt(int index) const {
        check(index, Count() - 1);
        return items_[std::size_t(index)].get();
    }
    TCollectionItem* insertAt(int index, std::unique_ptr<TCollectionItem> item) {
        check(index, Count());
        TCollectionItem* raw = item.get();
        raw->collection_ = this;
        if (index == 0 && !items_.empty()) {
            items_.push_front(std::move(item));
            raw->index_ = --first_;
            if (stale_ != kNoneStale) ++stale_;
            return raw;
        }
        if (index == Count()) {
            // At the end: the others keep their numbers, and the new one is told its own.
            items_.push_back(std::move(item));
            if (stale_ == kNoneStale) raw->index_ = first_ + index;
            return raw;
        }
        items_.insert(items_.begin() + index, std::move(item));
        staleFrom(index);
        return raw;
    }

private:
    friend class TCollectionItem;
    static void check(int index, int last) {
        if (index < 0 || index > last) throwListIndexError(index);
    }
    // The items from a change in the middle on are numbered when an index is next asked for, not
    // at each change: a collection changed at many places in a row (rows hidden or shown one at a
    // time) walks its items once, not once a change.
    static constexpr int kNoneStale = INT32_MAX;
    void staleFrom(int index) { stale_ = std::min(stale_, index); }
    void numberStale() {
        if (stale_ == kNoneStale) return;
        for (int i = stale_; i < Count(); ++i) items_[std::size_t(i)]->index_ = first_ + i;
        if (stale_ < Count()) renumbered_ += uint64_t(Count() - stale_);
        stale_ = kNoneStale;
    }
    std::deque<std::unique_ptr<TCollectionItem>> items_;
    int64_t first_ = 0;  // the number of the first item
    int stale_ = kNoneStale;  // the first item whose number is out of date
    uint64_t renumbered_ = 0;
};

inline int TCollectionItem::Index() const {
    if (!collection_) return -1;
    collection_->numberStale();
    return int(index_ - collection_->first_);
}

// The typed collection: items of T (derived from TCollectionItem), built in place from the given
// arguments.
template <class T>
class TCollection : public TCollectionBase {
public:
    template <class... A>
    T& Add(A&&... args) {
        return Insert(Count(), std::forward<A>(args)...);
    }
    template <class... A>
    T& Insert(int index, A&&... args) {
        return static_cast<T&>(*insertAt(index, std::make_unique<T>(std::forward<A>(args)...)));
    }
    T& Items(int index) const { return static_cast<T&>(*itemAt(index)); }
};

}  // namespace plat
