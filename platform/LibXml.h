#pragma once
// libxml2, opened on the first document that needs it rather than by the loader at every start:
// most documents are read by the strict scanners alone. Each road into the parser starts with
// libXml(), which says why when the library cannot be opened; the parser's callbacks, which run
// only inside such a road, call through lx().
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QString>

namespace plat {

#define PLAT_LIBXML_FUNCTIONS(X)                                                                         \
    X(xmlByteConsumed) X(xmlCreateIOParserCtxt) X(xmlCtxtGetLastError) X(xmlCtxtReadMemory)              \
    X(xmlCtxtUseOptions) X(xmlFreeDoc) X(xmlFreeParserCtxt) X(xmlInitParser) X(xmlNewParserCtxt)          \
    X(xmlNodeListGetString) X(xmlParseDocument) X(xmlSAX2EntityDecl) X(xmlSAX2GetLineNumber)              \
    X(xmlSetGenericErrorFunc) X(xmlStopParser) X(__xmlGenericError) X(__xmlGenericErrorContext)

struct LibXmlApi {
#define PLAT_LIBXML_POINTER(f) decltype(&::f) f = nullptr;
    PLAT_LIBXML_FUNCTIONS(PLAT_LIBXML_POINTER)
#undef PLAT_LIBXML_POINTER
    // The library's own deallocator, a variable of it: what it hands out is given back through it.
    xmlFreeFunc* freeFunction = nullptr;
    void free(void* p) const { (*freeFunction)(p); }
};

// The functions, opening the library the first time; null with `error` when it cannot be opened.
const LibXmlApi* libXml(QString* error = nullptr);
// The functions once libXml() has succeeded.
const LibXmlApi& lx();

}  // namespace plat
