// What the topic tables place in the gateway's data areas, as the configuration image carries it:
// every byte a row names lies inside its area.
#include "gateway/USaveBincc.h"
#include "tests/gateway/MQTTTopicTestSupport.h"

#include "platform/Files.h"
#include "platform/XmlDoc.h"

#include <QFile>

using namespace topic_test;

namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

QByteArray parGenWithAreas(const char* in, const char* out) {
    plat::XmlDocument doc;
    plat::XmlElement root = doc.createRoot(QStringLiteral("Par_Gen"));
    root.appendTextChild(QStringLiteral("PROFINET_NB_IN"), fromUtf8(in));
    root.appendTextChild(QStringLiteral("PROFINET_NB_OUT"), fromUtf8(out));
    return doc.toBytes();
}

class TopicTableOK : public TopicProject {};

// A subscription whose template field ends on the last bit of a 20-byte output area is accepted by
// the table; the image must then send the device no byte past the area's last one (byte 19).
TEST_F(TopicTableOK, AFieldEndingOnTheLastBitOfTheOutputAreaStaysInsideItInTheImage) {
    writeParGen(parGenWithAreas("10", "20"));
    const struct {
        const char* name;
        const char* tmpl;
    } cases[] = {
        {"last byte", "@I152.8@"},
        {"whole area", "@I0.160@"},
        {"two fields up to the end", "@I0.8@ @I144.16@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        QFile::remove(g_MQTTSetTopicFile);
        open();
        set(*dlg->CG_Sub, 1, goodSub(QStringLiteral("s1")));
        dlg->CG_Sub->SetCells(12, 1, fromUtf8(c.tmpl));
        dlg->Btn_OK->click();
        ASSERT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();

        QString error;
        ASSERT_TRUE(USaveBincc::Create_Bin(&error)) << error.toStdString();
        const QByteArray& image = USaveBincc::Bank2_Image();
        ASSERT_GT(image.size(), 121);
        // The subscription record: Position at +0, Length at +4.
        const auto rd32 = [&image](qsizetype at) {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(image[at + i])) << (8 * i);
            return v;
        };
        const qsizetype record = rd32(109) - USaveBincc::kBank2Base;
        const uint32_t position = rd32(record), length = rd32(record + 4);
        EXPECT_LE(position + length, 20u) << "Position " << position << ", Length " << length;
    }
}

// Position and Dimension together name the bytes of a row's value: a value that starts on the
// area's last byte but is 8 bytes long runs 7 bytes past the area, and OK must refuse it as it
// refuses a start outside the area.
TEST_F(TopicTableOK, RefusesAValueThatRunsPastTheEndOfItsArea) {
    writeParGen(parGenWithAreas("10", "20"));
    const struct {
        const char* name;
        bool publish;
        Cells cells;
    } cases[] = {
        {"publication Int 8 at the last input byte", true, {{4, fromUtf8("Int")}, {5, fromUtf8("8")}, {6, fromUtf8("9")}}},
        {"publication String 11 at byte 0 of 10", true, {{4, fromUtf8("String")}, {5, fromUtf8("11")}, {6, fromUtf8("0")}}},
        {"subscription Float 4 at the last output byte", false, {{4, fromUtf8("Float")}, {5, fromUtf8("4")}, {6, fromUtf8("19")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAfreshWithOneRowEach();
        set(c.publish ? *dlg->CG_Pub : *dlg->CG_Sub, 1, c.cells);
        dlg->Btn_OK->click();
        EXPECT_EQ(rec.errors().size(), 1) << "accepted";
        EXPECT_FALSE(plat::fileExists(g_MQTTSetTopicFile));
    }
}

// Rows saved while the areas were large, then the areas made smaller in Set Communication: the
// image refuses a subscription template outside the new output area, but a row's own Position
// outside the area goes into the device without a word.
TEST_F(TopicTableOK, TheImageRefusesARowPlacedPastAnAreaMadeSmallerLater) {
    writeParGen(parGenWithAreas("1438", "1438"));
    open();
    set(*dlg->CG_Pub, 1, goodPub(QStringLiteral("p1")));
    dlg->CG_Pub->SetCells(6, 1, QStringLiteral("1000"));
    set(*dlg->CG_Sub, 1, goodSub(QStringLiteral("s1")));
    dlg->CG_Sub->SetCells(6, 1, QStringLiteral("1200"));
    dlg->Btn_OK->click();
    ASSERT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();

    writeParGen(parGenWithAreas("100", "100"));
    QString error;
    EXPECT_FALSE(USaveBincc::Create_Bin(&error)) << "publication at byte 1000 and subscription at byte 1200 of "
                                                    "100-byte areas went into the image";
    // The table itself refuses them at its next OK.
    rec.clear();
    open();
    dlg->Btn_OK->click();
    EXPECT_EQ(rec.errors().size(), 1);
}

// A check cell of a hand-edited file holding "y": the box is drawn unticked, yet the image reads
// the row as retained (the builder upper-cases), and OK refuses the row's Time for an OnTimer box
// the user sees unticked. What the box shows must be what the device gets.
TEST_F(TopicTableOK, ACheckBoxShowsWhatTheImageCarries) {
    writeParGen(parGenWithAreas("10", "20"));
    writeFile("<MQTT_Set_Topic><MQTT_Publish><row Topic=\"p\" Retained=\"y\" QoS=\"0\" DataType=\"Int\" Dimension=\"2\" "
              "Position=\"0\" IPAddress=\"\" FormatHex=\"N\" InputTemplate=\"\" Template=\"$VALUE$\" OnChange=\"N\" "
              "OnCMD=\"N\" OnTimer=\"N\" Time=\"\" Mnemonic=\"m\"/></MQTT_Publish><MQTT_Subscribe/><MQTT_Options>"
              "<Option_Allow_CR_LF>N</Option_Allow_CR_LF></MQTT_Options></MQTT_Set_Topic>");
    open();
    bool shownTicked = false;
    ASSERT_TRUE(dlg->CG_Pub->GetCheckBoxState(2, 1, shownTicked));
    QString error;
    ASSERT_TRUE(USaveBincc::Create_Bin(&error)) << error.toStdString();
    const QByteArray& image = USaveBincc::Bank2_Image();
    const auto rd32 = [&image](qsizetype at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(image[at + i])) << (8 * i);
        return v;
    };
    const qsizetype record = rd32(117) - USaveBincc::kBank2Base;
    const bool retainedInImage = image[record + 16] != 0;
    EXPECT_EQ(shownTicked, retainedInImage) << "the Retained box shows " << (shownTicked ? "ticked" : "unticked")
                                            << ", the image says " << (retainedInImage ? "retained" : "not retained");
}

// MQTT 3.1.1 (4.7): a topic name a client publishes to holds no wildcard, and in a filter "#" stands
// alone as the last level and "+" alone in its level. A broker closes the connection of a client
// that breaks these rules, so one such row stops every topic of the gateway.
TEST_F(TopicTableOK, RefusesTopicsAnMQTTBrokerRejects) {
    writeParGen(parGenWithAreas("10", "20"));
    const struct {
        const char* name;
        bool publish;
        const char* topic;
    } cases[] = {
        {"publication with +", true, "plant/+/temp"},
        {"publication with #", true, "plant/#"},
        {"filter with # inside", false, "plant/#/temp"},
        {"filter with # glued", false, "plant#"},
        {"filter with + glued", false, "plant/a+/temp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAfreshWithOneRowEach();
        (c.publish ? *dlg->CG_Pub : *dlg->CG_Sub).SetCells(1, 1, fromUtf8(c.topic));
        dlg->Btn_OK->click();
        EXPECT_EQ(rec.errors().size(), 1) << "accepted";
    }
    // Wildcards where a filter may hold them are accepted.
    rec.clear();
    QFile::remove(g_MQTTSetTopicFile);
    open();
    set(*dlg->CG_Pub, 1, goodPub(QStringLiteral("plant/1/temp")));
    set(*dlg->CG_Sub, 1, goodSub(QStringLiteral("plant/+/cmd/#")));
    dlg->Btn_OK->click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
}

// A file the table reads and OK saves again must build: a QoS the table lets through but the
// image refuses is met only later, at the update, far from the cell that holds it.
TEST_F(TopicTableOK, RefusesAQoSTheImageRefuses) {
    writeParGen(parGenWithAreas("10", "20"));
    open();
    set(*dlg->CG_Pub, 1, goodPub(QStringLiteral("p1")));
    set(*dlg->CG_Sub, 1, goodSub(QStringLiteral("s1")));
    // As a hand-edited file gives it: the QoS list cell holds a number the list does not offer.
    dlg->CG_Sub->SetCells(3, 1, QStringLiteral("3"));
    dlg->Btn_OK->click();
    if (rec.errors().isEmpty()) {
        QString error;
        EXPECT_TRUE(USaveBincc::Create_Bin(&error))
            << "the table saved a row the image then refuses: " << error.toStdString();
    }
}

}  // namespace
