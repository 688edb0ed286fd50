// Reading to break the XML document: what a file from outside can cost, and whether every document
// the writer accepts is one its reader opens again.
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
// reading asks for memory in proportion to the text it makes. Now every reference is appended to the
// text read so far by copying all of it: a 1.2 MB file of references to a 20-character entity keeps
// the window frozen for half a minute before it opens (minutes for a few MB), far below the
// expansion limit the reader sets itself.
TEST(HuntXmlDoc, EntityReferencesAreReadInWorkProportionalToTheirText) {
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

// The writer promises never to make a file its own reader refuses. Names are checked only for
// control characters: a name with a blank, one that starts with a digit, an empty one or one holding
// markup is written as it is, the save reports success, and the file does not open again.
TEST(HuntXmlDoc, AnElementOrAttributeNameTheReaderRefusesIsNotWrittenAsASuccess) {
    const struct {
        const char* why;
        const char* element;
        const char* attribute;
    } cases[] = {
        {"element name with a blank", "a b", "ok"},
        {"element name starting with a digit", "1x", "ok"},
        {"empty element name", "", "ok"},
        {"element name holding markup", "a<b", "ok"},
        {"attribute name with a blank", "ok", "a b"},
        {"attribute name holding an ampersand", "ok", "a&b"},
        {"empty attribute name", "ok", ""},
    };
    for (const auto& c : cases) {
        plat::XmlDocument doc;
        plat::XmlElement root = doc.createRoot(QStringLiteral("r"));
        root.appendChild(QString::fromUtf8(c.element)).setAttribute(QString::fromUtf8(c.attribute), QStringLiteral("v"));
        QString error;
        const QByteArray bytes = doc.toBytes(&error);
        if (!error.isEmpty()) continue;  // refused by name: sound
        plat::XmlDocument back;
        QString loadError;
        EXPECT_TRUE(back.loadBytes(bytes, &loadError))
            << c.why << ": written as " << bytes.toStdString() << " and refused: " << loadError.toStdString();
    }
}

// A lone surrogate (a text cut in the middle of a character pair, as a paste or a truncated field
// can leave) is a character the document cannot hold, as xmlUnholdableAt says; the writer instead
// turns it into "?" without a word, so the value read back is not the value saved.
TEST(HuntXmlDoc, ALoneSurrogateIsRefusedNotSilentlyReplaced) {
    for (const char16_t unit : {char16_t(0xD800), char16_t(0xDFFF)}) {
        QString value = QStringLiteral("a");
        value += QChar(unit);
        value += QStringLiteral("b");
        ASSERT_EQ(plat::xmlUnholdableAt(value), 1);
        plat::XmlDocument doc;
        doc.createRoot(QStringLiteral("r")).appendTextChild(QStringLiteral("v"), value);
        QString error;
        const QByteArray bytes = doc.toBytes(&error);
        if (!error.isEmpty()) continue;
        plat::XmlDocument back;
        ASSERT_TRUE(back.loadBytes(bytes));
        EXPECT_EQ(back.root().child(QStringLiteral("v")).text(), value)
            << "saved without an error as " << bytes.toStdString();
    }
}

// The same promise at the reader's limits: a value, a nesting or a name the reader refuses for its
// size is written as a success and the file then does not open.
TEST(HuntXmlDoc, ADocumentBeyondTheReadersLimitsIsNotWrittenAsASuccess) {
    const struct {
        const char* why;
        std::function<void(plat::XmlDocument&)> build;
    } cases[] = {
        {"an attribute value of 11 MB",
         [](plat::XmlDocument& d) {
             d.createRoot(QStringLiteral("r")).setAttribute(QStringLiteral("a"), QString(11 * 1000 * 1000, u'x'));
         }},
        {"elements nested 300 deep",
         [](plat::XmlDocument& d) {
             plat::XmlElement e = d.createRoot(QStringLiteral("r"));
             for (int i = 0; i < 300; ++i) e = e.appendChild(QStringLiteral("d"));
         }},
        {"an element name of 60000 characters",
         [](plat::XmlDocument& d) { d.createRoot(QString(60000, u'n')); }},
    };
    for (const auto& c : cases) {
        plat::XmlDocument doc;
        c.build(doc);
        QString error;
        const QByteArray bytes = doc.toBytes(&error);
        if (!error.isEmpty()) continue;  // refused with a reason: sound
        plat::XmlDocument back;
        QString loadError;
        EXPECT_TRUE(back.loadBytes(bytes, &loadError))
            << c.why << ": written without an error and refused: " << loadError.left(200).toStdString();
    }
}

// Elements are looked up by name among the children; a processing instruction of the same name
// is no element, yet the lookup returns it: the value of the element after it reads as empty.
TEST(HuntXmlDoc, ALookupByNameFindsTheElementNotAnInstructionOfThatName) {
    const QByteArray bytes = "<!DOCTYPE r><r><?Topic note?><Topic>real</Topic><?Next x?><Next>2</Next></r>";
    plat::XmlDocument doc;
    ASSERT_TRUE(doc.loadBytes(bytes));
    EXPECT_EQ(doc.root().child(QStringLiteral("Topic")).text(), QStringLiteral("real"));
    const plat::XmlElement topic = doc.root().firstChildElement();
    ASSERT_EQ(topic.name(), QStringLiteral("Topic"));
    EXPECT_EQ(topic.nextSiblingElement(QStringLiteral("Next")).text(), QStringLiteral("2"));
    EXPECT_EQ(doc.root().childElements(QStringLiteral("Next")).size(), 1u);
}

}  // namespace
