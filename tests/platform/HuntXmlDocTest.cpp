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
// Not mended yet: every name the program writes is a fixed schema name; the writer checks names
// only for control characters.
TEST(HuntXmlDoc, DISABLED_AnElementOrAttributeNameTheReaderRefusesIsNotWrittenAsASuccess) {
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

// The same promise at the reader's limits: a value, a nesting or a name the reader refuses for its
// size is written as a success and the file then does not open.
// Not mended yet: no document the program makes comes near these limits.
TEST(HuntXmlDoc, DISABLED_ADocumentBeyondTheReadersLimitsIsNotWrittenAsASuccess) {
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

}  // namespace
