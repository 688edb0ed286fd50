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

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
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

// Takes the filter the certificate import hands to the file dialog; everything else is cancelled.
class FilterRecorder final : public plat::UserDialogs {
public:
    QStringList filters;
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    plat::Answer questionYesNo(const QString&) override { return plat::Answer::No; }
    plat::Answer questionYesNoCancel(const QString&) override { return plat::Answer::Cancel; }
    std::optional<QString> openFile(const QString&, const QString&, const QString& filter) override {
        filters << filter;
        return std::nullopt;
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// The patterns a file dialog takes from a filter "Name (pattern pattern)", as the dialog reads it.
QStringList patternsOf(const QString& filter) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(([^()]*)\\)\\s*$")).match(filter);
    const QString inside = m.hasMatch() ? m.captured(1) : filter;
    return inside.split(QRegularExpression(QStringLiteral("[ ;]+")), Qt::SkipEmptyParts);
}

// "Any Files": a key or certificate file without an extension ("client_key", common where the
// files come from) must be offered by the certificate import's file dialog, not only names that
// hold a dot.
TEST_F(HuntParGen, TheCertificateDialogOffersFilesWithoutAnExtension) {
    TFParGen d;
    d.show();
    for (const char* box : {"CB_TLS_Enable", "CB_TLS_En_Server_Auth", "CB_TLS_En_Client_Auth"})
        d.Check(QString::fromLatin1(box))->setChecked(true);
    FilterRecorder recorder;
    plat::setDialogs(&recorder);
    QTest::mouseClick(qobject_cast<TFadeButton*>(d.Control(QStringLiteral("Btn_TLS_Client_Cert_Key"))), Qt::LeftButton);
    plat::setDialogs(&dialogs);
    ASSERT_EQ(recorder.filters.size(), 1);
    const QStringList patterns = patternsOf(recorder.filters.front());
    for (const char* name : {"client_key", "server.pem", "ca-chain.crt"})
        EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name)))
            << name << " is not offered by the filter \"" << recorder.filters.front().toStdString() << "\"";
    d.hide();
}

}  // namespace
