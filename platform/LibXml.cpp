/*
 * Fills one table of libxml2 function pointers on first use and hands out its address only after
 * every lookup has succeeded.
 */
#include "platform/LibXml.h"

#include "platform/LazyLibrary.h"

namespace plat {

namespace {

LibXmlApi g_api;
LazyLibrary g_library(CONF_LIBXML2_SONAME);

}  // namespace

const LibXmlApi* libXml(QString* error) {
    const bool ok = g_library.open(
        [](LazyLibrary& lib) {
// A missing name ends the whole lambda with false, leaving later pointers null.
#define PLAT_LIBXML_LOOKUP(f) \
    if (!(g_api.f = reinterpret_cast<decltype(g_api.f)>(lib.symbol(#f)))) return false;
            PLAT_LIBXML_FUNCTIONS(PLAT_LIBXML_LOOKUP)
#undef PLAT_LIBXML_LOOKUP
            g_api.freeFunction = static_cast<xmlFreeFunc*>(lib.symbol("xmlFree"));
            return g_api.freeFunction != nullptr;
        },
        error);
    return ok ? &g_api : nullptr;
}

const LibXmlApi& lx() { return g_api; }

}  // namespace plat
