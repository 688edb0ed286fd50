// The template editor hands back the text it was given when the user changes nothing: OK on an
// untouched text leaves the cell as it was, line ends included.
#include "tests/gateway/MQTTTopicTestSupport.h"

using namespace topic_test;

namespace {

class TemplateEditorLineEnds : public TopicProject {};

TEST_F(TemplateEditorLineEnds, AnUntouchedTextComesBackUnchanged) {
    const char* texts[] = {"a\r\nb", "a\nb", "a\rb", "a\r\n", "x\xE2\x80\xA8y"};
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        SCOPED_TRACE(text.toUtf8().toPercentEncoding().toStdString());
        editor->Set_Text(QString());
        editor->Set_Text(text);
        EXPECT_EQ(editor->Text().toUtf8().toPercentEncoding().toStdString(), text.toUtf8().toPercentEncoding().toStdString());
    }
}

}  // namespace
