// Texts typed in Set Communication that the configuration image keeps in fields of a fixed width
// (the Wi-Fi network name in 32 bytes, the Wi-Fi password in 64): OK must refuse a longer text, or
// the image must carry it whole. Cut without a word, the device opens (or looks for) a network of
// another name, or uses another password, than the user typed. Typed with real key events into
// the shown window, with the Wi-Fi panel open (connection with Wi-Fi, access point).
#include "gateway/UParGen.h"
#include "gateway/USaveBincc.h"

#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SetCommunicationWiFiTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        Load_Default_Language();
        g_ProjectPath = tmp.path() + QStringLiteral("/PROJECTS/W");
        ASSERT_TRUE(plat::forceDirectories(g_ProjectPath));
        Set_Files();
    }
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
    }
    QTemporaryDir tmp;
    testing_support::RecordingDialogs dialogs;
};

}  // namespace

TEST_F(SetCommunicationWiFiTexts, OKRefusesANetworkNameOrPasswordLongerThanTheDeviceKeeps) {
    const struct {
        const char* edit;
        const char* label;  // the field's caption
        int offset;
        int width;
        int length;
    } cases[] = {
        {"E_WiFi2_SSID", "L_WiFi2_SSID", 1148, 32, 33},
        {"E_WiFi2_SSID", "L_WiFi2_SSID", 1148, 32, 40},
        {"E_WiFi2_Password", "L_WiFi2_Password", 1180, 64, 70},
    };
    for (const auto& c : cases) {
        pargen::Values v = pargen::fileMissingDefaults();
        v[u"Select_Device"] = QStringLiteral("1");  // Ethernet Cable + Wi-Fi: the Wi-Fi panel is open
        v[u"WiFi_Type"] = QStringLiteral("0");
        v[u"WiFi_Secure_Type"] = QStringLiteral("2");
        v[u"NTP_Poll_Time"] = QStringLiteral("60");
        pargen::writeFile(g_ParGenFile, v);

        TFParGen d;
        d.show();
        QLineEdit* e = d.Edit(QString::fromLatin1(c.edit));
        ASSERT_TRUE(e->isVisibleTo(&d)) << c.edit;
        e->setFocus();
        e->selectAll();
        QString typed;
        for (int i = 0; i < c.length; ++i) typed += QChar(u'a' + i % 26);
        QTest::keyClicks(e, typed);
        ASSERT_EQ(e->text(), typed) << c.edit << ": the field did not take what was typed";
        dialogs.shown.clear();
        d.Btn_OKClick();
        const bool refused = d.ModalResult() != plat::mrOk;
        d.hide();
        if (refused) {
            EXPECT_FALSE(dialogs.errors().isEmpty()) << c.edit << ": refused without a word";
            // The message names the field and the limit the user has to keep to.
            const auto* label = d.findChild<QLabel*>(QString::fromLatin1(c.label));
            ASSERT_NE(label, nullptr) << c.label;
            const QString caption = label->text();
            EXPECT_EQ(dialogs.errors(), QStringList{QStringLiteral("Error!! \"%1\" must be at most %2 characters long (it has %3)")
                                                        .arg(caption)
                                                        .arg(c.width)
                                                        .arg(c.length)})
                << c.edit;
            EXPECT_FALSE(caption.isEmpty()) << c.label;
            continue;
        }
        USaveBincc::BuildInput input;
        input.parGen = plat::readFile(g_ParGenFile, nullptr);
        USaveBincc::BuildState state;
        QString error;
        ASSERT_TRUE(USaveBincc::Build_Banks(state, input, &error)) << error.toStdString();
        const QByteArray sent = state.bank1Image.mid(c.offset, c.width);
        EXPECT_EQ(sent.left(sent.indexOf('\0') < 0 ? c.width : sent.indexOf('\0')).toStdString(), typed.toStdString())
            << c.edit << " of " << c.length << " characters: OK accepted it, the image carries another text";
    }
}
