#pragma once
// What a routine holds across a call out into application code, and asks afterwards whether it
// still stands (platform/CallOut.h).
#include <QObject>
#include <QPointer>

#ifndef CONF_CALLOUT_INJECTION
#define CONF_CALLOUT_INJECTION 0
#endif

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

// What a routine holds across a call out: QObjects (the control, its window, borrowed components)
// and life tokens of plain objects (rows, nodes, records) that expire when the object goes.
class TWatch {
public:
    TWatch() = default;
    TWatch(const QObject* object) { add(object); }  // NOLINT: a bare control is the common watch
    TWatch(std::initializer_list<const QObject*> objects) {
        for (const QObject* o : objects) add(o);
    }
    // A plain object that keeps a life token (`std::weak_ptr<const void> LifeToken() const`).
    template <typename T>
        requires(!std::is_convertible_v<const T*, const QObject*>) &&
                requires(const T& t) { std::weak_ptr<const void>(t.LifeToken()); }
    TWatch(const T* object) {  // NOLINT: as a bare control
        if (object) add(object->LifeToken());
    }
    // Several of either kind: `{this, FHeader}`.
    template <typename A, typename B, typename... R>
    TWatch(const A* a, const B* b, const R*... more) {
        addAny(a);
        addAny(b);
        (addAny(more), ...);
    }


    // A null object is not watched: a component that is not set cannot be freed.
    TWatch& add(const QObject* object) {
        if (!object) return *this;
        QObject* o = const_cast<QObject*>(object);
        if (count_ < inline_.size()) inline_[count_++] = o;
        else more_.emplace_back(o);
        return *this;
    }
    TWatch& add(std::weak_ptr<const void> token) {
        tokens_.push_back(std::move(token));
        return *this;
    }

    // Whether every watched object and token is still there.
    bool alive() const {
        for (std::size_t i = 0; i < count_; ++i)
            if (inline_[i].isNull()) return false;
        for (const auto& o : more_)
            if (o.isNull()) return false;
        for (const auto& t : tokens_)
            if (t.expired()) return false;
        return true;
    }

    // Whether this one object is still there (it need not be watched: an object never watched reads
    // as gone, so a caller cannot mistake it for a survivor).
    bool has(const QObject* object) const {
        if (!object) return false;
        for (std::size_t i = 0; i < count_; ++i)
            if (inline_[i].data() == object) return true;
        for (const auto& o : more_)
            if (o.data() == object) return true;
        return false;
    }

#if CONF_CALLOUT_INJECTION
    // The injecting road acts on the first watched object, else on the control a token belongs to.
    QObject* first() const { return count_ ? inline_[0].data() : nullptr; }
    const std::vector<std::weak_ptr<const void>>& tokens() const { return tokens_; }
#endif

private:
    template <typename T>
    void addAny(const T* object) {
        if constexpr (std::is_convertible_v<const T*, const QObject*>)
            add(static_cast<const QObject*>(object));
        else if (object)
            add(object->LifeToken());
    }
    std::array<QPointer<QObject>, 4> inline_{};

    std::size_t count_ = 0;
    std::vector<QPointer<QObject>> more_;
    std::vector<std::weak_ptr<const void>> tokens_;
};

}  // namespace plat
