#pragma once
// A shared library opened on its first use instead of by the loader at start: the program's start
// then neither maps it nor relocates it (nor what it needs in turn). The library is named by its
// shared-object name, as the loader would have found it; a library that cannot be opened is an
// error for the step that wanted it, with the loader's reason, not for the whole program.
#include <QString>
#include <mutex>

namespace plat {

class LazyLibrary {
public:
    explicit LazyLibrary(const char* soname) : soname_(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library the first time (from any thread) and looks each name up with `lookup`,
    // which returns false when a name is missing. True once that has succeeded; otherwise false
    // with the reason in `error`, on this and every later call.
    template <class Lookup>
    bool open(Lookup&& lookup, QString* error) {
        std::call_once(once_, [&] {
            if (openHandle()) ok_ = lookup(*this);
        });
        if (!ok_ && error) *error = error_;
        return ok_;
    }
    // The address of `name` in the opened library; null (and the reason kept) when it has none.
    void* symbol(const char* name);
    const char* soname() const { return soname_; }

private:
    bool openHandle();

    const char* soname_;
    std::once_flag once_;
    void* handle_ = nullptr;
    bool ok_ = false;
    QString error_;
};

}  // namespace plat
