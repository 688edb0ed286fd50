// Reading to break the XML document: what a file from outside can cost, and whether every document
// the writer accepts is one its reader opens again.
#include "platform/XmlDoc.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <functional>

namespace {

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
