// What a document from outside that uses internal entities costs to read: the work grows with the
// text the entities make, and an expansion beyond the reader's bound is refused with a message.
#include "platform/XmlDoc.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>

#include <libxml/xmlmemory.h>

namespace {

// The parser's allocator, counted: the bytes it asks for by malloc and realloc while a document is
// read. Work that grows with the square of the text shows as bytes asked far beyond the text's size.
std::atomic<size_t> g_bytesAsked{0};

void* countedMalloc(size_t n) {
    g_bytesAsked += n;
    return std::malloc(n);
}
void* countedRealloc(void* p, size_t n) {
    g_bytesAsked += n;
    return std::realloc(p, n);
}
char* countedStrdup(const char* s) {
    g_bytesAsked += std::strlen(s) + 1;
    return strdup(s);
}
void plainFree(void* p) { std::free(p); }

// Installs the counting allocator in the library the document opens (the same shared object) and
// puts the library's own back afterwards. What either allocates the other frees: both are malloc's.
class CountParserAllocations {
public:
    CountParserAllocations() {
        handle_ = dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        get_ = reinterpret_cast<decltype(get_)>(dlsym(handle_, "xmlMemGet"));
        setup_ = reinterpret_cast<decltype(setup_)>(dlsym(handle_, "xmlMemSetup"));
        if (!get_ || !setup_) return;
        get_(&free_, &malloc_, &realloc_, &strdup_);
        setup_(plainFree, countedMalloc, countedRealloc, countedStrdup);
        g_bytesAsked = 0;
        installed_ = true;
    }
    ~CountParserAllocations() {
        if (installed_) setup_(free_, malloc_, realloc_, strdup_);
        if (handle_) dlclose(handle_);
    }
    bool installed() const { return installed_; }

private:
    void* handle_ = nullptr;
    int (*get_)(xmlFreeFunc*, xmlMallocFunc*, xmlReallocFunc*, xmlStrdupFunc*) = nullptr;
    int (*setup_)(xmlFreeFunc, xmlMallocFunc, xmlReallocFunc, xmlStrdupFunc) = nullptr;
    xmlFreeFunc free_ = nullptr;
    xmlMallocFunc malloc_ = nullptr;
    xmlReallocFunc realloc_ = nullptr;
    xmlStrdupFunc strdup_ = nullptr;
    bool installed_ = false;
};

// A file that declares one small internal entity and uses it a few thousand times is read, and the
// reading asks for memory in proportion to the text it makes (expanding each reference by appending
// it to the whole text before it froze the window for minutes on a file of a few MB).
TEST(XmlEntityLimit, ManyReferencesAreReadInWorkProportionalToTheirText) {
    const int references = 2000;
    const QByteArray entity(100, 'a');
    QByteArray bytes = "<!DOCTYPE r [<!ENTITY e \"" + entity + "\">]><r>";
    for (int i = 0; i < references; ++i) bytes += "&e;";
    bytes += "</r>";
    const size_t textSize = size_t(references) * size_t(entity.size());

    plat::XmlDocument warm;  // opens the library before its allocator is counted
    ASSERT_TRUE(warm.loadBytes("<!DOCTYPE w><w/>"));
    plat::XmlDocument doc;
    QString error;
    bool loaded = false;
    size_t asked = 0;
    {
        CountParserAllocations count;
        ASSERT_TRUE(count.installed());
        loaded = doc.loadBytes(bytes, &error);
        asked = g_bytesAsked;
    }
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(size_t(doc.root().text().size()), textSize);
    EXPECT_LT(asked, 64 * textSize) << "the parser asked for " << asked << " bytes to read " << textSize
                                    << " characters of text";
}

// Entities that multiply one another are refused with a message, wherever the expansion lands (text,
// an attribute value, a tree of elements), and references in attributes read as the text they name.
TEST(XmlEntityLimit, NestedEntitiesBeyondTheBoundAreRefusedWithAMessage) {
    // Ten levels of ten references each: 10^10 copies of the innermost markup.
    auto laughs = [](const QByteArray& inner) {
        QByteArray dtd = "<!DOCTYPE r [<!ENTITY l0 \"" + inner + "\">";
        for (int level = 1; level <= 10; ++level) {
            dtd += "<!ENTITY l" + QByteArray::number(level) + " \"";
            for (int i = 0; i < 10; ++i) dtd += "&l" + QByteArray::number(level - 1) + ";";
            dtd += "\">";
        }
        return dtd + "]>";
    };
    const struct {
        const char* why;
        QByteArray bytes;
    } cases[] = {
        {"in text", laughs("lol") + "<r>&l10;</r>"},
        {"in an attribute value", laughs("lol") + "<r a=\"&l10;\"/>"},
        {"as empty elements", laughs("&lt;x/&gt;") + "<r>&l10;</r>"},
    };
    for (const auto& c : cases) {
        plat::XmlDocument doc;
        QString error;
        EXPECT_FALSE(doc.loadBytes(c.bytes, &error)) << c.why;
        EXPECT_TRUE(error.contains(QStringLiteral("expand"))) << c.why << ": " << error.toStdString();
    }
    // Within the bound the same shapes read as the text they stand for.
    plat::XmlDocument doc;
    QString error;
    ASSERT_TRUE(doc.loadBytes("<!DOCTYPE r [<!ENTITY b \"x&amp;y\"><!ENTITY a \"&b;-&b;\"><!ENTITY t \"<i>&a;</i>\">]>"
                              "<r v=\"[&a;]\">&t;&t;</r>",
                              &error))
        << error.toStdString();
    EXPECT_EQ(doc.root().attribute(QStringLiteral("v")), QStringLiteral("[x&y-x&y]"));
    EXPECT_EQ(doc.root().childElements(QStringLiteral("i")).size(), 2u);
    EXPECT_EQ(doc.root().firstChildElement().text(), QStringLiteral("x&y-x&y"));
    EXPECT_FALSE(doc.loadBytes("<!DOCTYPE r [<!ENTITY a \"1\">]><r v=\"&b;\"/>", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("'b'"))) << error.toStdString();
}

}  // namespace
