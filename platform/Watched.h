#pragma once
// A pointer to a component the application owns and may free, for components that are not QObjects
// (image lists, pop-up menus, file pictures): it empties itself when the component goes, as a
// QPointer does for a QObject. The component offers Watch(key, gone) and Unwatch(key), and tells its
// watchers from its destructor (TFreeNotices does that part).
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

// The watchers of a component; a copy of the component has none of its own.
class TFreeNotices {
public:
    TFreeNotices() = default;
    TFreeNotices(const TFreeNotices&) {}
    TFreeNotices& operator=(const TFreeNotices&) { return *this; }
    ~TFreeNotices() { Notify(); }

    // One call per key; a second Watch with the same key replaces the first.
    void Watch(const void* key, std::function<void()> gone) const {
        Unwatch(key);
        calls_.emplace_back(key, std::move(gone));
    }
    void Unwatch(const void* key) const {
        std::erase_if(calls_, [key](const auto& call) { return call.first == key; });
    }
    // Runs each watcher once. Taken out first: a watcher may unwatch this or other components.
    void Notify() const {
        auto calls = std::move(calls_);
        calls_.clear();
        for (auto& call : calls)
            if (call.second) call.second();
    }

private:
    mutable std::vector<std::pair<const void*, std::function<void()>>> calls_;
};

template <class T>
class TWatched {
public:
    TWatched() = default;
    TWatched(T* p) { reset(p); }  // NOLINT: assigned from a bare pointer as the member was
    TWatched(const TWatched& other) { reset(other.p_); }
    TWatched& operator=(const TWatched& other) {
        reset(other.p_);
        return *this;
    }
    TWatched& operator=(T* p) {
        reset(p);
        return *this;
    }
    ~TWatched() { reset(nullptr); }

    // Runs after the pointer emptied itself, with the component that goes (still whole: it runs
    // from the component's destructor), for what the owner derived from it. Not copied.
    void SetGone(std::function<void(T*)> gone) { gone_ = std::move(gone); }

    T* get() const { return p_; }
    T* data() const { return p_; }
    operator T*() const { return p_; }  // NOLINT: used where the bare pointer was
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }

private:
    void reset(T* p) {
        if (p == p_) return;
        if (p_) p_->Unwatch(this);
        p_ = p;
        // The gone target only: a watcher that ran before may have pointed this elsewhere.
        if (p_)
            p_->Watch(this, [this, p] {
                if (p_ != p) return;
                p_ = nullptr;
                if (gone_) gone_(p);
            });
    }
    T* p_ = nullptr;
    std::function<void(T*)> gone_;
};

}  // namespace plat
