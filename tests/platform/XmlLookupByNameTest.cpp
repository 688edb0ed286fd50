// Looking up an element by name among nodes of other kinds.
#include "platform/XmlDoc.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

// Elements are looked up by name among the children; a processing instruction of the same name
// is no element and is passed over, so the element after it keeps its value and a list of rows gets
// no empty row.
TEST(XmlLookupByName, FindsTheElementNotAnInstructionOfThatName) {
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
