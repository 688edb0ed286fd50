// A text holding half of a character pair, saved into an XML document.
#include "platform/XmlDoc.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

// A lone surrogate (a text cut in the middle of a character pair, as a paste or a truncated field
// can leave) is a character the document cannot hold, as xmlUnholdableAt says: the writer refuses
// it with a message rather than saving "?" in its place; whatever it writes reads back unchanged.
TEST(XmlLoneSurrogate, IsRefusedWithAMessageNotSavedAsAnotherCharacter) {
    for (const char16_t unit : {char16_t(0xD800), char16_t(0xDFFF)}) {
        QString value = QStringLiteral("a");
        value += QChar(unit);
        value += QStringLiteral("b");
        ASSERT_EQ(plat::xmlUnholdableAt(value), 1);
        plat::XmlDocument doc;
        doc.createRoot(QStringLiteral("r")).appendTextChild(QStringLiteral("v"), value);
        QString error;
        const QByteArray bytes = doc.toBytes(&error);
        if (!error.isEmpty()) {
            EXPECT_TRUE(error.contains(unit == 0xD800 ? QStringLiteral("U+D800") : QStringLiteral("U+DFFF")))
                << error.toStdString();
            continue;
        }
        plat::XmlDocument back;
        ASSERT_TRUE(back.loadBytes(bytes));
        EXPECT_EQ(back.root().child(QStringLiteral("v")).text(), value)
            << "saved without an error as " << bytes.toStdString();
    }
}

}  // namespace
