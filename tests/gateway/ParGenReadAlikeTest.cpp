// "ParGen.xml" is read by two readers: the Set Communication dialog, which shows the user what the
// project holds, and the image builder, which sends it to the device. Both must reach the same
// switch state, client count, Wi-Fi mode and diagnostic address, or the user sees a gateway, a
// DHCP server, a number of clients, a station or a diagnostic address that the device never gets,
// or the other way round. Project files as another program, an older version or a hand edit
// leave them.
#include "gateway/UParGen.h"
#include "gateway/USaveBincc.h"

#include "platform/Files.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

class DialogShowsWhatTheDeviceGets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        Load_Default_Language();
        g_ProjectPath = tmp.path() + QStringLiteral("/PROJECTS/S");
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

TEST_F(DialogShowsWhatTheDeviceGets, TheDialogShowsTheSwitchStateTheImageSends) {
    const struct {
        const char* what;
        const char16_t* element;
        const char* text;
        const char* checkBox;
        int wifiType;
        int offset;  // first byte of what the switch decides in bank 1
    } cases[] = {
        {"Wi-Fi gateway written \"01\"", u"WiFi_EN_Gateway", "01", "CB_WiFi2_IP1_En_GAT", 1, 1284},
        {"Wi-Fi gateway written \" 1\"", u"WiFi_EN_Gateway", " 1", "CB_WiFi2_IP1_En_GAT", 1, 1284},
        {"Wi-Fi gateway written \"$1\"", u"WiFi_EN_Gateway", "$1", "CB_WiFi2_IP1_En_GAT", 1, 1284},
        {"second Wi-Fi gateway written \"+1\"", u"WiFi_IP2_EN_Gateway", "+1", "CB_WiFi2_IP2_En_GAT", 1, 1296},
        {"access-point DHCP server written \"2\"", u"WiFi_EN_DHCP", "2", "CB_WiFi2_En_DHCP", 0, 1258},
    };
    for (const auto& c : cases) {
        pargen::Values v = pargen::fileMissingDefaults();
        v[u"WiFi_Type"] = QString::number(c.wifiType);
        v[u"WiFi_GAT1"] = QStringLiteral("10");
        v[u"WiFi_IP2_GAT1"] = QStringLiteral("10");
        v[QStringView(c.element)] = QString::fromLatin1(c.text);
        pargen::writeFile(g_ParGenFile, v);

        TFParGen d;
        d.show();
        const bool shownOn = d.Check(QString::fromLatin1(c.checkBox))->isChecked();
        d.hide();

        USaveBincc::BuildInput input;
        input.parGen = plat::readFile(g_ParGenFile, nullptr);
        USaveBincc::BuildState state;
        QString error;
        ASSERT_TRUE(USaveBincc::Build_Banks(state, input, &error)) << error.toStdString();
        const auto byte = uint8_t(state.bank1Image[c.offset]);
        // A gateway not in use goes out as 255.255.255.255; the DHCP server byte is 0 when off.
        const bool sentOn = c.offset == 1258 ? byte != 0 : byte != 255;
        EXPECT_EQ(shownOn, sentOn) << c.what << ": the dialog shows the switch " << (shownOn ? "on" : "off")
                                   << ", the image sends it " << (sentOn ? "on" : "off") << " (byte " << int(byte) << ")";
    }
}

TEST_F(DialogShowsWhatTheDeviceGets, TheDialogShowsTheClientCountTheImageSends) {
    // Access point with its DHCP server: the image carries the largest number of clients.
    const struct {
        const char* what;
        std::optional<QString> text;  // nothing: the element is missing (a file of an older version)
    } cases[] = {
        {"no WiFi_Max_Client element", std::nullopt},
        {"an empty WiFi_Max_Client", QString()},
        {"a WiFi_Max_Client that is no number", QStringLiteral("ten")},
    };
    for (const auto& c : cases) {
        pargen::Values v = pargen::fileMissingDefaults();
        v[u"WiFi_Type"] = QStringLiteral("0");
        plat::XmlDocument doc;
        plat::XmlElement root = doc.createRoot(QString::fromLatin1(pargen::kRootName));
        for (int i = 0; i < pargen::kElementCount; ++i) {
            const QString name = QString::fromLatin1(pargen::elements()[i].name);
            if (name == u"WiFi_Max_Client") {
                if (c.text) root.appendTextChild(name, *c.text);
                continue;
            }
            root.appendTextChild(name, v[i]);
        }
        ASSERT_TRUE(plat::atomicWrite(g_ParGenFile, doc.toBytes(), nullptr));

        TFParGen d;
        d.show();
        const QString shown = d.Combo(QStringLiteral("CB_WiFi2_Max_Client"))->currentText();
        d.hide();

        USaveBincc::BuildInput input;
        input.parGen = plat::readFile(g_ParGenFile, nullptr);
        USaveBincc::BuildState state;
        QString error;
        ASSERT_TRUE(USaveBincc::Build_Banks(state, input, &error)) << error.toStdString();
        const int sent = uint8_t(state.bank1Image[1272]);
        EXPECT_EQ(shown, QString::number(sent)) << c.what << ": the dialog shows " << shown.toStdString()
                                                << " clients, the image sends " << sent;
    }
}

TEST_F(DialogShowsWhatTheDeviceGets, TheDialogShowsTheWiFiModeTheImageSends) {
    // A Wi-Fi type outside the list leaves the drop-down without a selection; the dialog then lays
    // out and checks the station rows, and the next OK writes "-1".
    for (const char* text : {"2", "-1"}) {
        pargen::Values v = pargen::fileMissingDefaults();
        v[u"Select_Device"] = QStringLiteral("1");
        v[u"WiFi_Type"] = QString::fromLatin1(text);
        pargen::writeFile(g_ParGenFile, v);

        TFParGen d;
        d.show();
        const bool stationShown = d.Control(QStringLiteral("E_WiFi2_IP2_IP1"))->isVisibleTo(&d);
        d.hide();
        ASSERT_TRUE(stationShown) << text;

        USaveBincc::BuildInput input;
        input.parGen = plat::readFile(g_ParGenFile, nullptr);
        USaveBincc::BuildState state;
        QString error;
        ASSERT_TRUE(USaveBincc::Build_Banks(state, input, &error)) << error.toStdString();
        EXPECT_EQ(int(uint8_t(state.bank1Image[1273])), 1)
            << "WiFi_Type \"" << text << "\": the dialog shows the station's two addresses, the image sends Wi-Fi type "
            << int(uint8_t(state.bank1Image[1273]));
    }
}

TEST_F(DialogShowsWhatTheDeviceGets, TheDialogShowsTheDiagnosticAddressTheImageSends) {
    // The diagnostic switch on, the address element missing (a file of an older version): the
    // dialog shows the switch ticked with address 0; the image stores an address plus one, 0 meaning
    // "no diagnostic address".
    pargen::Values v = pargen::fileMissingDefaults();
    v[u"PROFINET_ENABLE_DIAGNOSTIC"] = QStringLiteral("1");
    plat::XmlDocument doc;
    plat::XmlElement root = doc.createRoot(QString::fromLatin1(pargen::kRootName));
    for (int i = 0; i < pargen::kElementCount; ++i) {
        const QString name = QString::fromLatin1(pargen::elements()[i].name);
        if (name != u"PROFINET_DIAGNOSTIC_ADDRESS") root.appendTextChild(name, v[i]);
    }
    ASSERT_TRUE(plat::atomicWrite(g_ParGenFile, doc.toBytes(), nullptr));

    TFParGen d;
    d.show();
    const bool ticked = d.Check(QStringLiteral("CB_PROFINET_Diagnostic"))->isChecked();
    const QString address = d.Edit(QStringLiteral("E_PROFINET_Diagnostic"))->text();
    d.hide();
    ASSERT_TRUE(ticked);
    ASSERT_EQ(address, QStringLiteral("0"));

    USaveBincc::BuildInput input;
    input.parGen = plat::readFile(g_ParGenFile, nullptr);
    USaveBincc::BuildState state;
    QString error;
    ASSERT_TRUE(USaveBincc::Build_Banks(state, input, &error)) << error.toStdString();
    const QByteArray f = state.bank1Image.mid(384, 4);
    const uint32_t stored = uint8_t(f[0]) | uint32_t(uint8_t(f[1])) << 8 | uint32_t(uint8_t(f[2])) << 16 | uint32_t(uint8_t(f[3])) << 24;
    EXPECT_EQ(stored, 1u) << "the dialog shows the diagnostic on at address 0; the image says there is no diagnostic address";
}
