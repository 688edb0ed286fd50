// Topics that read as other topics, a blank Topic and a repeated section in a hand-edited file: the
// topic window and the configuration image refuse the same ones, at the same row.
#include "gateway/MQTTTopicFile.h"
#include "gateway/USaveBincc.h"
#include "platform/Files.h"
#include "platform/XmlDoc.h"
#include "tests/gateway/MQTTTopicTestSupport.h"

#include <QCheckBox>

namespace {

using topic_test::Cells;

// Taken as they are: a leading U+FEFF is a character of the text, not a byte-order mark.
QString u(const char16_t* s) { return QStringView(s).toString(); }
QString utf8(const char* t) { return QString::fromUtf8(t); }

class TopicLooks : public topic_test::TopicProject {
protected:
    void SetUp() override {
        TopicProject::SetUp();
        // Areas of their own: the image builds in the mode that places the rows, every row of both
        // tables included.
        writeParGen("<Par_Gen><PROFINET_NB_IN>100</PROFINET_NB_IN><PROFINET_NB_OUT>100</PROFINET_NB_OUT></Par_Gen>");
    }

    // The file as a hand edit leaves it: one good row a topic, in table order.
    void writeTopics(const QStringList& publish, const QStringList& subscribe) {
        topicfile::Tables tables;
        const auto rows = [](const QStringList& topics, const topicfile::Section& section, bool pub) {
            std::vector<topicfile::Row> out;
            for (const QString& t : topics) {
                topicfile::Row row = topicfile::emptyRow(section);
                for (const auto& [c, text] : pub ? goodPub(t) : goodSub(t)) row[c] = text;
                out.push_back(row);
            }
            return out;
        };
        tables.publish = rows(publish, topicfile::publishSection(), true);
        tables.subscribe = rows(subscribe, topicfile::subscribeSection(), false);
        plat::XmlDocument doc;
        topicfile::writeTopicDocument(tables, doc);
        writeFile(doc.toBytes());
    }

    // The image's refusal, empty when it builds.
    static QString imageError() {
        QString error;
        return USaveBincc::Create_Bin(&error) ? QString() : error;
    }

    static QString table(bool publish) { return publish ? utf8("[MQTT Publish]") : utf8("[MQTT Subscribe]"); }
    static QString section(bool publish) { return publish ? utf8("MQTT_Publish") : utf8("MQTT_Subscribe"); }
};

// Drawn as nothing, drawn in another order, or a mark that sits on no letter: the cell shows another
// topic than the broker gets. The window names row, column and code; a hand-edited file with the
// same row stops the image at it.
TEST_F(TopicLooks, TopicsThatReadAsAnotherAreRefusedByTheWindowAndTheImage) {
    const struct {
        const char* name;
        bool publish;
        QString topic;
        const char* what;
        int character;
    } cases[] = {
        {"right-to-left override", false, u(u"cmd/\u202Etes"),
         "a character that changes the writing direction (U+202E)", 5},
        {"left-to-right isolate", true, u(u"plant/\u2066temp\u2069"),
         "a character that changes the writing direction (U+2066)", 7},
        {"zero-width space", false, u(u"cmd/se\u200Bt"), "an invisible character (U+200B)", 7},
        {"word joiner", true, u(u"plant\u2060/temp"), "an invisible character (U+2060)", 6},
        {"byte-order mark", true, u(u"plant/\uFEFFtemp"), "an invisible character (U+FEFF)", 7},
        {"soft hyphen", false, u(u"cmd/re\u00ADset"), "an invisible character (U+00AD)", 7},
        {"accent on a level's start", true, u(u"plant/\u0301temp"), "a combining mark on no letter (U+0301)", 7},
        {"accent on a digit", false, u(u"cmd/1\u0300"), "a combining mark on no letter (U+0300)", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAfreshWithOneRowEach();
        set(c.publish ? *dlg->CG_Pub : *dlg->CG_Sub, 2, c.publish ? goodPub(c.topic) : goodSub(c.topic));
        dlg->Btn_OK->click();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Error row 2!! %1 \"Topic\" holds %2 at its character %3, "
                                                          "which makes it read as another topic than the broker "
                                                          "gets: retype the topic without it")
                                               .arg(table(c.publish), utf8(c.what))
                                               .arg(c.character)});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(plat::fileExists(g_MQTTSetTopicFile));

        writeTopics(c.publish ? QStringList{utf8("p1"), c.topic} : QStringList{utf8("p1")},
                    c.publish ? QStringList{utf8("s1")} : QStringList{utf8("s1"), c.topic});
        EXPECT_EQ(imageError(), QStringLiteral("Error in \"MQTT_Set_Topic.xml\": section \"%1\", row 2: the attribute "
                                               "\"Topic\" holds %2 at its character %3, which makes it read as "
                                               "another topic than the broker gets")
                                    .arg(section(c.publish), utf8(c.what))
                                    .arg(c.character));
        QFile::remove(g_MQTTSetTopicFile);
    }
    // Marks on letters, other scripts and blanks of another width are what they look like.
    const QStringList fine = {u(u"plant/cafe\u0301"), u(u"plant/\u0928\u092E\u0938\u094D\u0924\u0947"),
                              u(u"plant/\u0E19\u0E49\u0E33"), u(u"plant/a\u00A0b")};
    openAfreshWithOneRowEach();
    for (int r = 0; r < fine.size(); ++r) set(*dlg->CG_Sub, r + 2, goodSub(fine[r]));
    set(*dlg->CG_Pub, 2, goodPub(u(u"plant/caf\u00E9")));
    dlg->Btn_OK->click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(imageError(), QString());
}

// Two topics of one table that read alike are two topics to the broker: the later row is refused,
// naming the earlier and the first character where they differ.
TEST_F(TopicLooks, LookAlikeTopicsOfOneTableAreRefusedByTheWindowAndTheImage) {
    const struct {
        const char* name;
        bool publish;
        QString earlier, later;
        int between;  // other rows between the two
        int character;
        const char* difference;
    } cases[] = {
        {"Cyrillic e", false, utf8("cmd/set"), u(u"cmd/s\u0435t"), 0, 6, "U+0435 where row 1 has U+0065"},
        {"composed and decomposed", true, u(u"plant/caf\u00E9"), u(u"plant/cafe\u0301"), 0, 10,
         "U+0065 where row 1 has U+00E9"},
        {"rn beside m", true, utf8("plant/modem"), utf8("plant/rnodem"), 3, 7, "U+0072 where row 1 has U+006D"},
        {"far apart", false, utf8("cmd/l/set"), utf8("cmd/1/set"), 40, 5, "U+0031 where row 1 has U+006C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList topics{c.earlier};
        for (int i = 0; i < c.between; ++i) topics << QStringLiteral("plant/other/%1").arg(i);
        topics << c.later;
        const int row = int(topics.size());
        openAfreshWithOneRowEach();
        for (int r = 0; r < topics.size(); ++r)
            set(c.publish ? *dlg->CG_Pub : *dlg->CG_Sub, r + 1, c.publish ? goodPub(topics[r]) : goodSub(topics[r]));
        dlg->Btn_OK->click();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Error row %1!! %2 \"Topic\" looks like the Topic of row 1 "
                                                          "but differs from it at its character %3 (%4): the broker "
                                                          "takes them for two topics")
                                               .arg(row)
                                               .arg(table(c.publish))
                                               .arg(c.character)
                                               .arg(utf8(c.difference))});
        EXPECT_FALSE(plat::fileExists(g_MQTTSetTopicFile));

        writeTopics(c.publish ? topics : QStringList{utf8("p1")}, c.publish ? QStringList{utf8("s1")} : topics);
        EXPECT_EQ(imageError(), QStringLiteral("Error in \"MQTT_Set_Topic.xml\": section \"%1\", row %2: the attribute "
                                               "\"Topic\" looks like the Topic of row 1 but differs from it at its "
                                               "character %3 (%4)")
                                    .arg(section(c.publish))
                                    .arg(row)
                                    .arg(c.character)
                                    .arg(utf8(c.difference)));
        QFile::remove(g_MQTTSetTopicFile);
    }
    // The same topic twice, topics that differ in case, and a look-alike pair split over the two
    // tables are not refused.
    openAfreshWithOneRowEach();
    const QStringList pub = {utf8("cmd/set"), utf8("cmd/set"), utf8("plant/Level"), utf8("plant/level")};
    for (int r = 0; r < pub.size(); ++r) set(*dlg->CG_Pub, r + 1, goodPub(pub[r]));
    set(*dlg->CG_Sub, 1, goodSub(u(u"cmd/s\u0435t")));
    dlg->Btn_OK->click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(imageError(), QString());
}

// A blank Topic is no topic: rather than end the table there (and lose the rows after it) or send
// it to the device, both the window and the image stop at its row until it is filled in or deleted.
TEST_F(TopicLooks, ABlankTopicInAHandEditedFileStopsTheWindowAndTheImageAtItsRow) {
    for (const bool publish : {true, false}) {
        SCOPED_TRACE(publish ? "publication" : "subscription");
        const QStringList rows = {utf8("plant/a"), utf8("   "), utf8("plant/c")};
        writeTopics(publish ? rows : QStringList{utf8("p1")}, publish ? QStringList{utf8("s1")} : rows);
        const QByteArray edited = file();
        EXPECT_EQ(imageError(), QStringLiteral("Error in \"MQTT_Set_Topic.xml\": section \"%1\", row 2: the attribute "
                                               "\"Topic\" is empty; fill it in or delete the row in the topic window")
                                    .arg(section(publish)));

        rec.clear();
        open();
        TExColumnGrid& g = publish ? *dlg->CG_Pub : *dlg->CG_Sub;
        EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
        EXPECT_EQ(g.Cells(1, 3), utf8("plant/c"));  // shown, not cut off at the blank one
        dlg->Btn_OK->click();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Error row 2!! %1 The Topic is empty, which ends the table: "
                                                          "this row and every row below it would not be saved. Fill "
                                                          "in its Topic or delete the row.")
                                               .arg(table(publish))});
        EXPECT_EQ(file(), edited);

        // Deleted in the window, the row takes nothing else with it.
        rec.clear();
        dlg->PageControl1->setCurrentIndex(publish ? 0 : 1);
        g.SetRow(2);
        rec.answers.push_back(plat::Answer::Yes);
        dlg->Btn_DelRow->click();
        dlg->Btn_OK->click();
        EXPECT_EQ(rec.texts(), QStringList{utf8("Are you sure to delete the Row number 2")});
        EXPECT_EQ(imageError(), QString());
        const auto& mqtt = USaveBincc::Bank2_Image();
        EXPECT_TRUE(mqtt.contains("plant/a") && mqtt.contains("plant/c"));
    }
}

// A second section of a hand-edited file is neither shown nor kept by the window, nor put into the
// image: the file is refused at reading, and the window rewrites it only after the user's yes.
TEST_F(TopicLooks, ARepeatedSectionIsRefusedAndRewrittenOnlyAfterAsking) {
    const QByteArray pub = "<MQTT_Publish><row Topic=\"first\" Retained=\"N\" QoS=\"0\" DataType=\"Int\" "
                           "Dimension=\"2\" Position=\"0\" Template=\"$VALUE$\" Mnemonic=\"\"/></MQTT_Publish>";
    const QByteArray pub2 = "<MQTT_Publish><row Topic=\"second\" Retained=\"N\" QoS=\"0\" DataType=\"Int\" "
                            "Dimension=\"2\" Position=\"2\" Template=\"$VALUE$\" Mnemonic=\"\"/></MQTT_Publish>";
    const QByteArray sub = "<MQTT_Subscribe><row Topic=\"cmd\" Retained=\"N\" QoS=\"1\" DataType=\"Int\" "
                           "Dimension=\"2\" Position=\"0\" Template=\"$VALUE$\" Mnemonic=\"\"/></MQTT_Subscribe>";
    const QByteArray options = "<MQTT_Options><Option_Allow_CR_LF>Y</Option_Allow_CR_LF></MQTT_Options>";
    const struct {
        const char* section;
        QByteArray body;
    } cases[] = {
        {"MQTT_Publish", pub + pub2 + sub + options},
        {"MQTT_Subscribe", pub + sub + options + sub},
        {"MQTT_Options",
         pub + sub + options + "<MQTT_Options><Option_Allow_CR_LF>N</Option_Allow_CR_LF></MQTT_Options>"},
    };
    const QString overwrite = QStringLiteral(
        "\"MQTT_Set_Topic.xml\" could not be read when this window opened, so the tables do not show all of it. "
        "Saving replaces the file with the tables shown here. Overwrite it?");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const QByteArray edited = "<MQTT_Set_Topic>" + c.body + "</MQTT_Set_Topic>";
        writeFile(edited);
        const QString repeated =
            QStringLiteral("the section \"%1\" stands 2 times, where the file holds it once").arg(utf8(c.section));
        EXPECT_EQ(imageError(), QStringLiteral("Error in \"MQTT_Set_Topic.xml\": ") + repeated);

        rec.clear();
        open();
        EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error in \"MQTT_Set_Topic.xml\": %1; this window shows "
                                                           "the first one only")
                                                .arg(repeated)});
        EXPECT_EQ(dlg->CG_Pub->Cells(1, 1), utf8("first"));
        EXPECT_EQ(dlg->CG_Sub->Cells(1, 1), utf8("cmd"));
        EXPECT_TRUE(dlg->CB_Allow_CR_LF->isChecked());

        rec.clear();
        rec.answers.push_back(plat::Answer::No);
        dlg->Btn_OK->click();
        EXPECT_EQ(rec.texts(), QStringList{overwrite});
        EXPECT_EQ(file(), edited);
        EXPECT_TRUE(dlg->isVisible());

        rec.clear();
        rec.answers.push_back(plat::Answer::Yes);
        dlg->Btn_OK->click();
        EXPECT_EQ(rec.texts(), QStringList{overwrite});
        EXPECT_EQ(dlg->ModalResult(), plat::mrOk);
        EXPECT_EQ(file().count(QByteArray("<") + c.section + ">"), 1);
        EXPECT_EQ(imageError(), QString());
    }
}

}  // namespace
