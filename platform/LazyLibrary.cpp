/*
 * Binds a library at run time with dlopen and dlsym; a failure leaves its reason in error_, which
 * open() copies to each caller.
 */
#include "platform/LazyLibrary.h"

#include <dlfcn.h>

namespace plat {

bool LazyLibrary::openHandle() {
    // Never closed: what it hands out stays valid for the program's life.
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror() clears its message on returning it, so it is called once and kept.
        const char* why = dlerror();
        error_ = QStringLiteral("The library %1 could not be loaded: %2")
                     .arg(QString::fromLatin1(soname_), why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown"));
    }
    return handle_ != nullptr;
}

void* LazyLibrary::symbol(const char* name) {
    void* address = handle_ ? dlsym(handle_, name) : nullptr;
    if (!address)
        error_ = QStringLiteral("The library %1 has no function %2")
                     .arg(QString::fromLatin1(soname_), QString::fromLatin1(name));
    return address;
}

}  // namespace plat
