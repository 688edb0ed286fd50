// "ParGen.xml" edited by hand: a note (comment or processing instruction) written inside a value
// does not change the value; the blanks on either side of the note are still part of it.
#include "gateway/ParGenFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParGenValueWithANoteInside, KeepsTheBlanksBesideTheNote) {
    const struct {
        const char* name;
        const char* element;
        const char* content;   // between the element's tags
        const char* expected;  // the value the dialog then shows or ticks
    } cases[] = {
        // " 1" is not "1": clean session stays unticked.
        {"blank then note before a check", "MQTT_Clean_Session", " <!-- on -->1", "0"},
        {"blank after a note in a text", "MQTT_Will_Message", "hello<!-- keep the blank --> ", "hello "},
        {"blank before a note in a text", "MQTT_Client_ID", " <!-- lead -->id7", " id7"},
        {"blanks around a note only", "MQTT_Username", " <!-- two blanks --> ", "  "},
        {"blank beside a processing instruction", "NTP_Server_URL", "pool<?edit by hand?> ", "pool "},
        // "pap " names no item, so the drop-down falls back to its first item.
        {"item text with a trailing blank", "GSM_GPRS_AUTHTYPE", "pap<!-- c --> ", "None"},
    };
    for (const auto& c : cases) {
        const QByteArray file = QByteArray("<Par_Gen><") + c.element + ">" + c.content + "</" + c.element +
                                "></Par_Gen>";
        const pargen::Values v = pargen::fromBytes(file);
        EXPECT_EQ(v[QString::fromLatin1(c.element)].toStdString(), std::string(c.expected)) << c.name;
    }
}

}  // namespace
