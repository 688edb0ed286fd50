// The "Set Communication" dialog's OK on values the user cannot reach: a text in the Wi-Fi or mobile
// panel while the connection type keeps that panel collapsed and locked.
#include "gateway/ParGenFile.h"
#include "gateway/UParGen.h"
#include "controls/FadeButton.h"
#include "platform/CategoryPanels.h"
#include "platform/Files.h"
#include "platform/Form.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class HuntParGen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        Load_Default_Language();
        g_ProjectPath = tmp.path() + QStringLiteral("/PROJECTS/H");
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

// "Only Ethernet Cable ": the Wi-Fi panel is collapsed and cannot be opened, so its SSID and
// password cannot be corrected there. A text in them that the device cannot store (typed while Wi-Fi
// was chosen, or in the file) must not refuse OK for a panel the user cannot reach; it is written
// back as it was read.
TEST_F(HuntParGen, ALockedWiFiPanelNeverBlocksOk) {
    struct Case {
        const char16_t* element;
        const char16_t* text;
        const char* wifiType;
        const char* secureType;
    } const cases[] = {
        {u"WiFi_SSID", u"Plant\u20AC", "0", "0"},        // access point
        {u"WiFi_SSID", u"Plant\u20AC", "1", "0"},        // station
        {u"WiFi_PWD", u"pass\u20AC", "1", "0"},          // station: the password row is laid out
        {u"WiFi_PWD", u"pass\u20AC", "0", "1"},          // access point with WPA: laid out too
    };
    for (const Case& c : cases) {
        pargen::Values v = pargen::fileMissingDefaults();
        v[u"NTP_Poll_Time"] = QStringLiteral("60");
        v[u"Select_Device"] = QStringLiteral("0");  // Only Ethernet Cable
        v[u"WiFi_Type"] = QString::fromLatin1(c.wifiType);
        v[u"WiFi_Secure_Type"] = QString::fromLatin1(c.secureType);
        v[QStringView(c.element)] = QString::fromUtf16(c.text);
        pargen::writeFile(g_ParGenFile, v);
        const pargen::Values read = pargen::readFile(g_ParGenFile);

        TFParGen d;
        d.show();
        plat::TCategoryPanel* wifi = d.Panel(QStringLiteral("CP_WiFi2"));
        ASSERT_FALSE(wifi->isEnabled()) << "the Wi-Fi panel is locked with Only Ethernet Cable";
        dialogs.clear();
        QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
        EXPECT_TRUE(dialogs.errors().isEmpty())
            << QStringView(c.element).toString().toStdString() << " type " << c.wifiType << ": "
            << dialogs.errors().join(u'|').toStdString();
        EXPECT_EQ(d.ModalResult(), plat::mrOk);
        if (dialogs.errors().isEmpty()) EXPECT_EQ(pargen::readFile(g_ParGenFile), read);
        d.hide();
    }
}

}  // namespace
