// The "Set Communication" dialog: loading, saving, labelling, certificate import, the "." key,
// wheel scrolling and the look of its panels.
#include "gateway/UParGen.h"
#include "controls/FadeButton.h"
#include "platform/CategoryPanels.h"
#include "platform/Files.h"
#include "platform/IntConv.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using testing_support::RecordingDialogs;
using testing_support::Shown;

namespace {

// Drives the gateway settings dialog the way a user does and checks the result in its controls, in
// the project's ParGen.xml and in the messages it raises. The fixture gives each test a project in
// a temporary folder and points the global paths at it; a test then writes a file through pargen,
// shows the dialog, types or clicks, and reads the file back. The order matters: showing the
// dialog rereads the file, so the file must be in place before showDialog and edits must follow
// it. Answers and chosen paths for message and file dialogs are queued in the recorder before the
// click that needs them. Later tests cover the certificate import, the wheel and the panel layout.
class ParGenDialog : public ::testing::Test {
protected:
    // A fatal ASSERT in here makes gtest skip the test body, so no test runs without a usable
    // temporary folder.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        Load_Default_Language();
        openProject(QStringLiteral("P1"));
    }
    // The paths are globals and outlive the fixture. Clearing the project path and running
    // Set_Files again keeps the next test from working in a folder that is about to be deleted,
    // and also undoes a test that assigned g_ParGenFile itself.
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
    }
    // Also serves to switch projects in the middle of a test. Set_Files comes last because it
    // works from the globals set just before it. A failed ASSERT leaves only this helper, not the
    // test that called it.
    void openProject(const QString& name) {
        g_ProjectName = name;
        g_ProjectPath = tmp.path() + QStringLiteral("/PROJECTS/") + name;
        ASSERT_TRUE(plat::forceDirectories(g_ProjectPath));
        Set_Files();
    }
    // Shows the dialog as its step does, without entering a modal loop.
    void showDialog(TFParGen& d) {
        // Calling show() on a visible window does nothing in Qt. Hiding it first makes every call
        // a real show, which is what makes the dialog load the file again.
        d.hide();
        d.show();
    }
    // The "..." buttons answer only while their rows show: TLS and both authentications ticked.
    void showCertificateRows(TFParGen& d) {
        // The boxes are ticked after the show, since loading the file sets them anew.
        showDialog(d);
        for (const char* box : {"CB_TLS_Enable", "CB_TLS_En_Server_Auth", "CB_TLS_En_Client_Auth"})
            d.Check(QString::fromLatin1(box))->setChecked(true);
    }
    // The mobile panel open with the second SIM, so that both SIMs' edits show.
    void showMobileWithSecondSim(TFParGen& d) {
        // The settings travel through the file rather than through the controls, so the panel
        // opens as it would for a saved project. This replaces whatever ParGen.xml held before.
        pargen::Values v = pargen::fileMissingDefaults();
        v[u"Select_Device"] = QStringLiteral("2");
        v[u"GSM_GPRS_ENABLE_SECOND_SIM"] = QStringLiteral("1");
        pargen::writeFile(g_ParGenFile, v);
        showDialog(d);
    }
    QString certDir() const { return g_ProjectPath + QStringLiteral("/Certificates"); }

    // Root of all projects and source files of a test; QTemporaryDir deletes it with the fixture.
    QTemporaryDir tmp;
    // Stands in for the message and file dialogs. What was raised piles up in "shown" until
    // clear(), so a test that counts messages clears it first; "answers" and "files" are filled
    // before the click that uses them. With no file queued, the file dialog counts as cancelled.
    RecordingDialogs dialogs;
};

// Reads a control by name whatever its kind, so that one table can mix edits, drop-downs, labels
// and check boxes. For a check box it is the caption, not the state. A name that leads to none of
// these kinds records a failure and returns an empty text, and the test goes on with its next
// entry.
QString text(TFParGen& d, const char* name) {
    QWidget* w = d.Control(QString::fromLatin1(name));
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->text();
    ADD_FAILURE() << "no control " << name;
    return {};
}

// Valid values for every element (every drop-down with a selection), whitespace-only texts included.
pargen::Values validValues() {
    pargen::Values v;
    const auto els = pargen::elements();
    for (int i = 0; i < pargen::kElementCount; ++i) {
        const auto& e = els[static_cast<size_t>(i)];
        switch (e.kind) {
        case pargen::Kind::Text: {
            // Numeric fields get numbers that pass the validation, the rest free texts.
            const QString def = QString::fromLatin1(e.defaultValue);
            // These are named because the default alone does not always tell that a field is
            // numeric: the poll time, for one, starts out empty, which does not parse as a number.
            static const QStringList numeric = {"MQTT_Keep_Alive", "MQTT_ASync_Send_Time", "MQTT_Reprogram_Value",
                                                "NTP_Poll_Time"};
            // Numbers run from 1 to 200 and start over (index 0 gives 1, 199 gives 200, 200 gives
            // 1), so they are never zero and fit an address octet. Among the free texts, every
            // index divisible by three gets two blanks, which a careless reader would trim; the
            // others look like "v7 <&>" and hold characters that XML must escape.
            if (plat::tryStrToInt(def) || numeric.contains(QLatin1StringView(e.name)))
                v[i] = QString::number(i % 200 + 1);
            else
                v[i] = (i % 3 == 0) ? QStringLiteral("  ") : QStringLiteral("v%1 <&>").arg(i);
            break;
        }
        case pargen::Kind::Check:
        case pargen::Kind::CheckInt:
            // Ticked, because the defaults are unticked: a box that is never loaded shows up as a
            // difference.
            v[i] = QStringLiteral("1");
            break;
        case pargen::Kind::Index:
            // The last position is the one nearest the limit: 12 items give "11".
            v[i] = QString::number(e.itemCount - 1);
            break;
        case pargen::Kind::ItemText:
            // This kind is stored as the text of the item, not its position. The item list must
            // not be empty, as back() needs an element.
            v[i] = QString::fromLatin1(e.items.back());
            break;
        }
    }
    // Has to follow the loop, which has already put a generated value here.
    v[u"PROFINET_DIAGNOSTIC_ADDRESS"] = QStringLiteral("7");  // within the output bytes less 8
    return v;
}

}  // namespace

// With no ParGen.xml in the project, what the dialog shows are the built-in defaults, and showing
// them raises no message. The second half proves that a refused OK leaves no file behind and that
// an accepted one writes the defaults plus the single field typed.
TEST_F(ParGenDialog, NewProjectShowsDefaultsAndOkWritesThem) {
    TFParGen d;
    showDialog(d);
    // Pairs of control name and exact text. The blank at the end of "Only Ethernet Cable " belongs
    // to the item, so trimming it here would break the comparison.
    const std::vector<std::pair<const char*, const char*>> shown = {
        {"E_Ethernet_IP1", "192"}, {"E_Ethernet_IP2", "168"}, {"E_Ethernet_IP3", "0"}, {"E_Ethernet_IP4", "10"},
        {"E_Ethernet_SM1", "255"}, {"E_Ethernet_SM4", "0"}, {"E_Ethernet_GAT4", "1"},
        {"E_WiFi2_IP1_IP4", "100"}, {"E_WiFi2_IP2_IP4", "110"}, {"E_WiFi2_DHCP_First_IP4", "200"},
        {"E_WiFi2_Lease_Time", "86400"}, {"E_PROFINET_IP4", "5"}, {"E_PROFINET_SM3", "255"}, {"E_PROFINET_GAT4", "1"},
        {"E_PROFINET_TunnelPort", "2000"}, {"E_PROFINET_NameStation", "devicename1"}, {"E_PROFINET_NByte_In", "1438"},
        {"E_PROFINET_NByte_Out", "1438"}, {"E_EthConn_Pri_DNS_IP1", "8"}, {"E_EthConn_Sec_DNS_IP4", "8"},
        {"E_MQTT_Server_Port", "1883"}, {"E_MQTT_ASync_Send_Time", "10"}, {"E_NTP_Poll_Time", ""},
        {"CB_Select_Device_Device", "Only Ethernet Cable "}, {"CB_WiFi2_Channel", "1"}, {"CB_WiFi2_Max_Client", "1"},
        {"CB_GSM_GPRS_AuthType", "None"}, {"CB_GSM_GPRS_Main_SIM", "SIM 1"}};
    for (const auto& [n, v] : shown) EXPECT_EQ(text(d, n), QString::fromLatin1(v)) << n;
    // Channel "1" sits at position 1, not 0, because the list starts with a translated entry ahead
    // of the numbers.
    EXPECT_EQ(d.Combo("CB_WiFi2_Channel")->currentIndex(), 1);
    for (QCheckBox* c : d.findChildren<QCheckBox*>()) EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_TRUE(dialogs.shown.empty());

    // The default poll time is empty, which the validation refuses; once typed, OK writes the rest as shown.
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    // One error and nothing else: the dialog stays open and the file is still absent, so the check
    // runs before anything is written.
    EXPECT_EQ(dialogs.errors(), QStringList{Text_Table[618]});
    EXPECT_FALSE(plat::fileExists(g_ParGenFile));
    EXPECT_TRUE(d.isVisible());
    d.Edit("E_NTP_Poll_Time")->setText("60");
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(d.ModalResult(), plat::mrOk);
    ASSERT_TRUE(plat::fileExists(g_ParGenFile));
    // Compared twice on purpose: as values, to show that the file reads back right, and as bytes,
    // to pin the exact layout of what OK writes.
    pargen::Values expected = pargen::fileMissingDefaults();
    expected[u"NTP_Poll_Time"] = QStringLiteral("60");
    EXPECT_EQ(pargen::readFile(g_ParGenFile), expected);
    EXPECT_EQ(testing_support::readAll(g_ParGenFile), pargen::toBytes(expected));
}

// Goes through Cancel twice, without a file and with one. Edits given up must not survive in the
// controls: the next show brings back "10" from the defaults in the first round and "33" from the
// file in the second, not the typed "77" or "44".
TEST_F(ParGenDialog, CancelWritesNothingAndTheNextShowRereadsTheFile) {
    TFParGen d;
    showDialog(d);
    d.Edit("E_Ethernet_IP4")->setText("77");
    QTest::mouseClick(d.Btn_Cancel, Qt::LeftButton);
    EXPECT_EQ(d.ModalResult(), plat::mrCancel);
    EXPECT_FALSE(plat::fileExists(g_ParGenFile));
    showDialog(d);
    EXPECT_EQ(d.Edit("E_Ethernet_IP4")->text(), "10");

    pargen::Values v = pargen::fileMissingDefaults();
    v[u"Ethernet_IP4"] = QStringLiteral("33");
    pargen::writeFile(g_ParGenFile, v);
    // The raw bytes are kept, so that even a rewrite with equal values but another layout would be
    // noticed.
    const QByteArray before = testing_support::readAll(g_ParGenFile);
    showDialog(d);
    d.Edit("E_Ethernet_IP4")->setText("44");
    QTest::mouseClick(d.Btn_Cancel, Qt::LeftButton);
    EXPECT_EQ(testing_support::readAll(g_ParGenFile), before);
    showDialog(d);
    EXPECT_EQ(d.Edit("E_Ethernet_IP4")->text(), "33");
}

// Full round trip: file to controls, controls to values, and controls to file through OK.
TEST_F(ParGenDialog, EveryValueComesBackThroughTheControls) {
    const pargen::Values v = validValues();
    pargen::writeFile(g_ParGenFile, v);
    TFParGen d;
    showDialog(d);
    const pargen::Values seen = d.Values();
    // Compared element by element so that a failure names the field that lost its value.
    for (int i = 0; i < pargen::kElementCount; ++i)
        EXPECT_EQ(seen[i], v[i]) << pargen::elements()[static_cast<size_t>(i)].name;
    // Without the old file, the bytes read below can only be those that OK wrote.
    QFile::remove(g_ParGenFile);
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(testing_support::readAll(g_ParGenFile), pargen::toBytes(v));
}

// A text from the file may be longer than typing allows and may hold characters that typing
// refuses, as the letters in this PIN. It is shown unchanged, so the user can see it and shorten
// it.
TEST_F(ParGenDialog, LongerTextThanTheTypingLimitIsKept) {
    pargen::Values v = pargen::fileMissingDefaults();
    const QString longName = QString(40, u'h');
    v[u"NTP_Poll_Time"] = QStringLiteral("60");
    v[u"Eth_Conn_Device_Name"] = longName;
    v[u"GSM_GPRS_PIN"] = QStringLiteral("12ab345678901");
    pargen::writeFile(g_ParGenFile, v);
    TFParGen d;
    showDialog(d);
    EXPECT_EQ(d.Edit("E_EthConn_Device_Name")->text(), longName);
    EXPECT_EQ(d.Edit("E_GSM_GPRS_PIN")->text(), "12ab345678901");
    // Typing never goes past the limit, deleting from a long text works.
    QLineEdit* name = d.Edit("E_EthConn_Device_Name");
    name->setFocus();
    // Puts the cursor behind the last character with nothing selected; typing over a selection
    // would replace the text instead of testing the limit.
    name->end(false);
    QTest::keyClicks(name, "xyz");
    EXPECT_EQ(name->text(), longName);
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(name->text(), QString(39, u'h'));
    // OK names the field rather than save a name the device would get cut to 31 characters.
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(dialogs.errors(),
              QStringList{QStringLiteral("Error!! \"%1\" must be at most 31 characters long (it has 39)").arg(Text_Table[4251])});
    EXPECT_NE(d.ModalResult(), plat::mrOk);
}

TEST_F(ParGenDialog, VeryLongTextsComeBackWhole) {
    // Edits without a typing limit hold any length (a limited one shows a longer text from the file
    // whole too, and OK refuses it: LongerTextThanTheTypingLimitIsKept).
    const std::vector<std::pair<const char16_t*, QString>> texts = {
        {u"MQTT_Will_Message", QString(40000, u'w')},
        {u"TLS_Server_Auth_Certificate", QString(33000, u'c') + QStringLiteral(".pem")},
        {u"MQTT_Password", QString(70000, u'p')},
        {u"MQTT_Client_ID", QString(33000, u'i')},
    };
    // The lengths all lie above 32767, the limit a QLineEdit has by default, and the password also
    // passes 65535. A value cut at either border would come back shorter.
    pargen::Values v = pargen::fileMissingDefaults();
    v[u"NTP_Poll_Time"] = QStringLiteral("60");
    for (const auto& [n, t] : texts) v[QStringView(n)] = t;
    pargen::writeFile(g_ParGenFile, v);
    TFParGen d;
    showDialog(d);
    const pargen::Values shown = d.Values();
    // Sizes are checked first, since a wrong length says more than two endless texts.
    for (const auto& [n, t] : texts) EXPECT_EQ(shown[QStringView(n)].size(), t.size()) << QStringView(n).toString().toStdString();
    // Compared inside EXPECT_TRUE so that a failure does not print texts of tens of thousands of
    // characters.
    EXPECT_TRUE(shown == v);
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(d.ModalResult(), plat::mrOk);
    const pargen::Values saved = pargen::readFile(g_ParGenFile);
    for (const auto& [n, t] : texts) EXPECT_EQ(saved[QStringView(n)].size(), t.size()) << QStringView(n).toString().toStdString();
}

// An edit lays out and paints the whole text it holds: a value of megabytes from the file is shown
// by its start (an edit holds a few thousand characters) and kept whole, checked whole and saved
// whole while its field is left as it is; changed, the field keeps what it shows. A paste that
// would make an edit hold more is refused with a word, and leaves the field as it was.
TEST_F(ParGenDialog, AValueOfMegabytesIsShownByItsStartAndKeptWhole) {
    const int kHeld = 4096;  // what an edit holds
    // 5 * 1024 * 1024 is 5242880, the count that the message below must name.
    const QString url = QString(5 * 1024 * 1024, u'u');
    pargen::Values v = pargen::fileMissingDefaults();
    v[u"NTP_Poll_Time"] = QStringLiteral("60");
    v[u"MQTT_Server_URL"] = url;
    // Exactly at the limit: it must appear whole and must not be mentioned in the message, which
    // speaks of the server URL alone.
    v[u"MQTT_Will_Message"] = QString(kHeld, u'w');  // the most an edit holds: shown whole
    pargen::writeFile(g_ParGenFile, v);
    TFParGen d;
    showDialog(d);
    for (QLineEdit* e : d.findChildren<QLineEdit*>()) EXPECT_LE(e->text().size(), kHeld) << e->objectName().toStdString();
    QLineEdit* server = d.Edit("E_MQTT_Server");
    EXPECT_EQ(server->text(), url.left(kHeld));
    EXPECT_EQ(d.Edit("E_MQTT_Will_Message")->text(), v[u"MQTT_Will_Message"]);
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral("\"ParGen.xml\": \"Server URL\" holds 5242880 characters, more than a field "
                                         "shows (4096). Such a field shows the start of its text; the whole text is "
                                         "kept and saved unless you change the field, which then keeps what it shows.")});
    EXPECT_TRUE(d.Values() == v);
    // Drops the message from loading, so that the check after OK sees only what OK itself raises.
    dialogs.clear();
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(d.ModalResult(), plat::mrOk);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    // The edit showed 4096 characters, yet all 5242880 are in the file: saving an untouched field
    // does not go by its visible text.
    EXPECT_EQ(pargen::readFile(g_ParGenFile)[u"MQTT_Server_URL"], url);

    // Checked whole: a character the file cannot hold, past what the field shows, is refused.
    v[u"MQTT_Server_URL"] = url.left(kHeld + 10) + QChar(1) + url.left(10);
    showDialog(d);
    // Set directly, because a file cannot carry this character. It must come after the show, which
    // would load the file over it, and before the clear, which removes any message it raises.
    d.SetValues(v);
    dialogs.clear();
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(dialogs.errors(),
              QStringList{QStringLiteral("Error!! \"Server URL\" contains a character that cannot be saved (U+0001)")});

    // Changed, the field holds what it shows.
    server->setFocus();
    server->end(false);
    QTest::keyClick(server, Qt::Key_Backspace);
    // One Backspace turns 4096 visible characters into 4095, and from then on the field's value is
    // just that: the hidden rest is gone.
    EXPECT_EQ(d.Values()[u"MQTT_Server_URL"], url.left(kHeld - 1));

    // A paste of megabytes is refused, and said so; a paste that fits is taken.
    dialogs.clear();
    // Starts from a short text so that the two pastes differ only in their size.
    server->clear();
    QTest::keyClicks(server, "broker");
    QApplication::clipboard()->setText(url);
    QTest::keyClick(server, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(server->text(), QStringLiteral("broker"));
    // Gives a message queued while the key was handled its turn, before the errors are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.errors(), QStringList{QStringLiteral("Error!! \"Server URL\" holds at most 4096 characters: the "
                                                          "text would be longer, and is not taken")});
    QApplication::clipboard()->setText(QStringLiteral(".example.org"));
    QTest::keyClick(server, Qt::Key_V, Qt::ControlModifier);
    // 6 characters plus 12 pasted ones make 18, far below 4096, so this paste goes in at the
    // cursor.
    EXPECT_EQ(server->text(), QStringLiteral("broker.example.org"));

    // A field with a typing limit keeps a longer paste for OK to refuse, up to what an edit holds.
    QLineEdit* host = d.Edit("E_EthConn_Device_Name");
    dialogs.clear();
    host->setText(QStringLiteral("gw"));
    host->setFocus();
    host->end(false);
    QApplication::clipboard()->setText(url);
    QTest::keyClick(host, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(host->text(), QStringLiteral("gw"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.errors(), QStringList{QStringLiteral("Error!! \"Device Name (Hostname)\" holds at most 4096 "
                                                          "characters: the text would be longer, and is not taken")});
    QApplication::clipboard()->setText(QString(40, u'h'));
    QTest::keyClick(host, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(host->text(), QStringLiteral("gw") + QString(40, u'h'));
}

TEST_F(ParGenDialog, TypingLimitsOfTheEdits) {
    TFParGen d;
    // Both SIMs' fields must be on show, as the table types into edits of each.
    showMobileWithSecondSim(d);
    struct Case {
        const char* edit;
        const char* typed;
        const char* expected;
    };
    // The first two type 36 characters and keep 31: 26 letters and 5 digits. In a PIN, characters
    // other than digits are dropped without using up room, so "12a3-4 56789" gives its first 8
    // digits. User name and password stop at 32 of 40. The server has no such limit and keeps all
    // 40.
    const Case cases[] = {
        {"E_EthConn_Device_Name", "abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
        {"E_PROFINET_NameStation", "abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
        {"E_GSM_GPRS_PIN", "12a3-4 56789", "12345678"},
        {"E_GSM_GPRS_PIN2", "x9", "9"},
        {"E_GSM_GPRS_UserName", "0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
        {"E_GSM_GPRS_Password2", "0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
        {"E_MQTT_Server", "0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789"},
    };
    for (const Case& c : cases) {
        QLineEdit* e = d.Edit(QString::fromLatin1(c.edit));
        // Some edits come with a default text that would take up part of the limit.
        e->clear();
        e->setFocus();
        // Sent key by key, as the limit applies to typing; a text set by code may be longer.
        QTest::keyClicks(e, c.typed);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.expected)) << c.edit;
    }
}

// A PIN copied from a letter or a phone comes grouped: the paste keeps its digits rather than
// vanish whole.
TEST_F(ParGenDialog, APastedPinKeepsItsDigits) {
    TFParGen d;
    showMobileWithSecondSim(d);
    // Each row gives the text and cursor before the paste, the clipboard, and the text and cursor
    // after it. Pasting " 2 3 " into "19" behind the 1 gives "1239" with the cursor at 3, right
    // behind the inserted digits. A clipboard without digits changes neither text nor cursor.
    const struct {
        const char* name;
        const char* edit;
        const char* before;
        int cursor;  // -1: the whole text selected
        const char* pasted;
        const char* expected;
        int cursorAfter;
    } cases[] = {
        {"grouped by a blank", "E_GSM_GPRS_PIN", "", 0, "1234 5678", "12345678", 8},
        {"grouped by dashes, with a line end", "E_GSM_GPRS_PIN2", "", 0, "12-34-56\n", "123456", 6},
        {"into the middle", "E_GSM_GPRS_PIN", "19", 1, " 2 3 ", "1239", 3},
        // Kept whole, as any paste longer than its field: OK refuses it rather than save 8 of its digits.
        {"over a selection, longer than the field", "E_GSM_GPRS_PIN", "5555", -1, "1 2 3 4 5 6 7 8 9", "123456789", 9},
        {"no digit at all", "E_GSM_GPRS_PIN", "42", 2, "PIN: -", "42", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* e = d.Edit(QString::fromLatin1(c.edit));
        // Set by code, so the starting text does not depend on the rules for typing. It also wipes
        // what the previous row left in the same edit.
        e->setText(QString::fromLatin1(c.before));
        e->setFocus();
        if (c.cursor < 0)
            e->selectAll();
        else
            e->setCursorPosition(c.cursor);
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.expected));
        EXPECT_EQ(e->cursorPosition(), c.cursorAfter);
    }
}

// Covers values that a hand-edited file can hold but the dialog would not write. They are neither
// reported nor refused: the dialog shows what it can make of them, and OK writes them in its own
// form.
TEST_F(ParGenDialog, OutOfRangePositionSelectsNothingAndIsWrittenAsMinusOne) {
    pargen::Values v = pargen::fileMissingDefaults();
    v[u"NTP_Poll_Time"] = QStringLiteral("60");
    // One past the list or more, so no item can match; the drop-down then has no selection, which
    // is position -1.
    v[u"WiFi_Max_Client"] = QStringLiteral("12");
    QByteArray bytes = pargen::toBytes(v);
    // "pap" and "01" as a hand-edited file would hold them.
    bytes.replace("<GSM_GPRS_AUTHTYPE>None<", "<GSM_GPRS_AUTHTYPE>pap<");
    // Both boxes get the same "01" but read it differently: TLS_Enable counts as ticked,
    // MQTT_Clean_Session does not. On saving each becomes a plain "1" or "0".
    bytes.replace("<TLS_Enable>0<", "<TLS_Enable>01<");
    bytes.replace("<MQTT_Clean_Session>0<", "<MQTT_Clean_Session>01<");
    testing_support::writeAll(g_ParGenFile, bytes);
    TFParGen d;
    showDialog(d);
    EXPECT_EQ(d.Combo("CB_WiFi2_Max_Client")->currentIndex(), -1);
    // The item is found regardless of case, and the file later gets the spelling of the list,
    // "PAP" for "pap".
    EXPECT_EQ(d.Combo("CB_GSM_GPRS_AuthType")->currentText(), "PAP");
    EXPECT_TRUE(d.Check("CB_TLS_Enable")->isChecked());
    EXPECT_FALSE(d.Check("CB_MQTT_Clean_Session")->isChecked());
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    const QByteArray written = testing_support::readAll(g_ParGenFile);
    EXPECT_TRUE(written.contains("<WiFi_Max_Client>-1</WiFi_Max_Client>")) << written.toStdString();
    EXPECT_TRUE(written.contains("<GSM_GPRS_AUTHTYPE>PAP</GSM_GPRS_AUTHTYPE>"));
    EXPECT_TRUE(written.contains("<TLS_Enable>1</TLS_Enable>"));
    EXPECT_TRUE(written.contains("<MQTT_Clean_Session>0</MQTT_Clean_Session>"));
}

// One dialog object serves two projects in turn, so values of the first could linger when loading
// the second fails.
TEST_F(ParGenDialog, UnreadableFileIsReportedAndShowsDefaultsNotThePreviousProject) {
    pargen::Values v = validValues();
    pargen::writeFile(g_ParGenFile, v);
    TFParGen d;
    showDialog(d);
    // Fatal on purpose: unless the first project's values really are on show, finding defaults
    // later would prove nothing.
    ASSERT_EQ(d.Edit("E_Ethernet_IP1")->text(), v[u"Ethernet_IP1"]);

    openProject(QStringLiteral("P2"));
    // The root element is never closed, so the file does not parse. Its one readable element is
    // not picked up either: the values below are the plain defaults, with "192" rather than "1".
    testing_support::writeAll(g_ParGenFile, "<Par_Gen><Ethernet_IP1>1</Ethernet_IP1>");
    showDialog(d);
    ASSERT_EQ(dialogs.errors().size(), 1);
    EXPECT_TRUE(dialogs.errors().front().contains("ParGen.xml")) << dialogs.errors().front().toStdString();
    EXPECT_EQ(d.Values(), pargen::fileMissingDefaults());
}

// A file cut short keeps what its readable part held until the user says to replace it: OK asks
// the overwrite question (No by default) and No leaves the file as it was, the dialog open. A file
// that was read is saved without a question.
TEST_F(ParGenDialog, OkOverAnUnreadableFileAsksBeforeReplacingIt) {
    pargen::Values v = validValues();
    QByteArray cut = pargen::toBytes(v);
    cut.truncate(cut.size() / 2);  // the host and station names, broker, user and password still in it
    // No comes before Yes for a reason: the Yes round leaves a whole file with a valid poll time,
    // and the part after the loop builds on it. Each round writes the cut file and opens a new
    // dialog, so neither sees the other's state.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        dialogs.clear();
        testing_support::writeAll(g_ParGenFile, cut);
        TFParGen d;
        showDialog(d);
        ASSERT_EQ(dialogs.errors().size(), 1);
        // The defaults shown in place of the file have an empty poll time, which OK refuses;
        // without this line the question would never come up.
        d.Edit("E_NTP_Poll_Time")->setText("60");
        // In the No round nothing is queued, and the question must then end as a No.
        if (yes) dialogs.answers.push_back(plat::Answer::Yes);
        QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
        // Exactly two messages: the error from loading, then the question from OK.
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].kind, Shown::YesNo);
        EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("\"ParGen.xml\"")));
        EXPECT_TRUE(dialogs.shown[1].text.endsWith(QStringLiteral("Overwrite it?")));
        if (yes) {
            EXPECT_EQ(d.ModalResult(), plat::mrOk);
            // Yes replaces the file with what the dialog shows, defaults plus the typed time;
            // nothing of the cut file's content is carried over.
            pargen::Values expected = pargen::fileMissingDefaults();
            expected[u"NTP_Poll_Time"] = QStringLiteral("60");
            EXPECT_EQ(pargen::readFile(g_ParGenFile), expected);
        } else {
            EXPECT_NE(d.ModalResult(), plat::mrOk);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(testing_support::readAll(g_ParGenFile), cut);
        }
    }
    // Once the file is whole again, OK writes without asking.
    dialogs.clear();
    TFParGen d;
    showDialog(d);
    EXPECT_TRUE(dialogs.shown.empty());
    d.Edit("E_Ethernet_IP4")->setText("99");
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(d.ModalResult(), plat::mrOk);
    EXPECT_EQ(pargen::readFile(g_ParGenFile)[u"Ethernet_IP4"], QStringLiteral("99"));
}

// The path is changed only after the show, so loading goes as usual and just the save meets a
// folder that does not exist. The user gets one error and keeps the open dialog with the edits in
// it. TearDown restores the path.
TEST_F(ParGenDialog, FailedSaveIsReportedAndTheDialogStaysOpen) {
    TFParGen d;
    showDialog(d);
    d.Edit("E_NTP_Poll_Time")->setText("60");
    g_ParGenFile = tmp.path() + QStringLiteral("/no/such/folder/ParGen.xml");
    QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(dialogs.errors().size(), 1);
    EXPECT_TRUE(d.isVisible());
}

// The dialog is never shown here: captions, hints and drop-down items must be in place once it is
// constructed.
TEST_F(ParGenDialog, LabelsHintsItemsAndNumberedCaptionsComeFromTheTextTable) {
    TFParGen d;
    // The names must match the controls' own spelling letter for letter, "Reproram" included, as
    // the lookup goes by name.
    const std::vector<std::pair<const char*, int>> labels = {
        {"L_Select_Device_Device", 4248}, {"CB_EthConn_En_DHCP_Cable", 4253}, {"L_EthConn_Secondary_DNS", 4264},
        {"L_PROFINET_TunnelPort", 1931}, {"CB_PROFINET_Diagnostic", 1939}, {"L_MQTT_Reproram_Value", 4240},
        {"CB_MQTT_Connection_Retained", 4232}, {"CB_Ethernet_En_GAT", 466}, {"CB_Ethernet_Reset_24h", 4243},
        {"L_TLS_CA_Cert", 5246}, {"L_NTP_Poll_Time", 572}, {"L_WiFi2_IP2", 5122}, {"L_WiFi2_Channel", 5165},
        {"CB_GSM_GPRS_En_Second_SIM", 5232}, {"L_GSM_GPRS_Main_SIM", 5244}};
    for (const auto& [n, i] : labels) EXPECT_EQ(text(d, n), Text_Table[i]) << n;
    EXPECT_EQ(text(d, "CB_Ethernet_En_DNS"), "DNS");
    EXPECT_EQ(text(d, "L_Ethernet_UDP_Port"), "UDP Port");

    const std::vector<std::pair<const char*, int>> hints = {
        {"CB_Select_Device_Device", 4249}, {"E_EthConn_Pri_DNS_IP3", 4261}, {"E_EthConn_Sec_DNS_IP1", 4265},
        {"CB_PROFINET_GAT", 1926}, {"E_PROFINET_GAT4", 1930}, {"E_PROFINET_Diagnostic", 1941},
        {"E_Ethernet_IP4", 460}, {"E_Ethernet_GAT1", 468}, {"E_TLS_Client_Cert_Key", 566},
        {"Btn_TLS_Client_Cert_Key", 566}, {"E_WiFi2_IP2_GAT4", 5138}, {"E_WiFi2_DHCP_SM2", 5158},
        {"E_GSM_GPRS_Password2", 5243}, {"E_MQTT_Reproram_Value", 4241}};
    for (const auto& [n, i] : hints) EXPECT_EQ(d.Control(n)->toolTip(), Text_Table[i]) << n;

    EXPECT_EQ(d.windowTitle(), Text_Table[400]);
    EXPECT_EQ(d.L_SW_Desc()->text(), Text_Table[401]);
    EXPECT_EQ(d.Btn_OK->Caption(), Text_Table[402]);
    EXPECT_EQ(d.Btn_Cancel->toolTip(), Text_Table[405]);

    const QStringList captions = {"1. Select Device", "2. Ethernet Connection", "3. PROFINET", "4. MQTT", "5. Ethernet",
                                  "6. TLS (Transport Layer Security)", "7. NTP (Network Time Protocol)", "8. Wi-Fi",
                                  "9. GSM / GPRS / LTE"};
    QStringList seen;
    // Walks the panels in stack order, so the test pins the sequence as well as the numbers in
    // front of the captions.
    for (plat::TCategoryPanel* p : d.CPG->stackedPanels()) seen << p->caption();
    EXPECT_EQ(seen, captions);

    // A language change relabels controls and refills translated items, but not the panel captions.
    const QStringList saved = Text_Table;
    // Three kinds of text change at once: a label, a drop-down item and one more entry, while the
    // caption of the first panel must stay "1. Select Device".
    Text_Table[4248] = QStringLiteral("Typ");
    Text_Table[5104] = QStringLiteral("Station (de)");
    Text_Table[4247] = QStringLiteral("Geraet");
    // A position other than 0 is chosen first, so that the check further down can see that
    // refilling the items puts the selection back to 0.
    d.Combo("CB_WiFi2_Type")->setCurrentIndex(1);
    d.Set_Lang();
    EXPECT_EQ(text(d, "L_Select_Device_Device"), "Typ");
    EXPECT_EQ(d.Combo("CB_WiFi2_Type")->itemText(1), "Station (de)");
    EXPECT_EQ(d.Combo("CB_WiFi2_Type")->currentIndex(), 0);
    // The counts show that Set_Lang replaces the items; adding them to the old ones would double
    // 12 and 4.
    EXPECT_EQ(d.Combo("CB_WiFi2_Channel")->count(), 12);
    EXPECT_EQ(d.Combo("CB_WiFi2_Channel")->itemText(0), Text_Table[5167]);
    EXPECT_EQ(d.Combo("CB_GSM_GPRS_AuthType")->count(), 4);
    EXPECT_EQ(d.CPG->stackedPanels().front()->caption(), "1. Select Device");
    // The text table is global, so it is put back for whatever runs next. The checks above are all
    // EXPECT, which do not leave the test early.
    Text_Table = saved;
}

// In an address field "." means "next octet". The test follows the chains from address to mask to
// gateway, then tries the places where there is no next field to go to.
TEST_F(ParGenDialog, DotMovesAlongTheChainsAndIsNeverTyped) {
    pargen::Values v = pargen::fileMissingDefaults();
    // Turns on Wi-Fi and its DHCP rows, because an edit that is hidden cannot take the focus.
    v[u"Select_Device"] = QStringLiteral("1");
    v[u"WiFi_EN_DHCP"] = QStringLiteral("1");
    pargen::writeFile(g_ParGenFile, v);
    TFParGen d;
    showDialog(d);
    d.activateWindow();
    // focusWidget() only reports a widget of the active window, so every focus check below depends
    // on this wait.
    ASSERT_TRUE(testing_support::waitForWindowActive(&d));
    struct Case {
        const char* from;
        const char* to;  // the focus afterwards
    };
    // A row that names the same edit twice is the end of a chain, where the focus stays put. The
    // DHCP range goes straight from its first address to the mask and ends there, without a
    // gateway.
    const Case cases[] = {
        {"E_Ethernet_IP1", "E_Ethernet_IP2"},       {"E_Ethernet_IP4", "E_Ethernet_SM1"},
        {"E_Ethernet_SM4", "E_Ethernet_GAT1"},      {"E_Ethernet_GAT4", "E_Ethernet_GAT4"},
        {"E_EthConn_Pri_DNS_IP4", "E_EthConn_Sec_DNS_IP1"}, {"E_EthConn_Sec_DNS_IP4", "E_EthConn_Sec_DNS_IP4"},
        {"E_WiFi2_IP1_SM4", "E_WiFi2_IP1_GAT1"},    {"E_WiFi2_IP1_GAT4", "E_WiFi2_IP1_GAT4"},
        {"E_WiFi2_DHCP_First_IP4", "E_WiFi2_DHCP_SM1"},
        {"E_WiFi2_DHCP_SM4", "E_WiFi2_DHCP_SM4"},   {"E_PROFINET_SM2", "E_PROFINET_SM3"},
        {"E_PROFINET_SM4", "E_PROFINET_GAT1"},
    };
    for (const Case& c : cases) {
        QLineEdit* from = d.Edit(QString::fromLatin1(c.from));
        from->setFocus();
        // Makes sure the starting edit really has the focus; otherwise a row that expects no move
        // could pass or fail for the wrong reason.
        ASSERT_EQ(QApplication::focusWidget(), from) << c.from;
        const QString before = from->text();
        QTest::keyClick(from, '.');
        EXPECT_EQ(from->text(), before) << c.from;
        EXPECT_EQ(QApplication::focusWidget(), d.Control(QString::fromLatin1(c.to))) << c.from;
    }
    // The second Wi-Fi address exists in station mode.
    d.Combo("CB_WiFi2_Type")->setCurrentIndex(1);
    QLineEdit* ip2 = d.Edit("E_WiFi2_IP2_IP4");
    ip2->setFocus();
    QTest::keyClick(ip2, '.');
    EXPECT_EQ(QApplication::focusWidget(), d.Control("E_WiFi2_IP2_SM1"));
    // An octet edit outside the chains swallows "." too.
    QLineEdit* dns = d.Edit("E_Ethernet_DNS2");
    dns->setText("8");
    // Sent straight to the edit, so it needs neither focus nor a visible row. The event carries
    // the text ".", which is what a plain edit would insert.
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    QApplication::sendEvent(dns, &dot);
    EXPECT_EQ(dns->text(), "8");
    // Other characters are typed as usual.
    QLineEdit* ip = d.Edit("E_Ethernet_IP1");
    ip->setFocus();
    ip->end(false);
    QTest::keyClick(ip, '5');
    // Four digits are accepted while typing: an octet's range is not enforced key by key.
    EXPECT_EQ(ip->text(), "1925");
    // A successor that cannot take the focus keeps it where it is; the "." is still swallowed.
    d.Edit("E_Ethernet_SM1")->setEnabled(false);
    QLineEdit* ip4 = d.Edit("E_Ethernet_IP4");
    ip4->setFocus();
    QTest::keyClick(ip4, '.');
    EXPECT_EQ(QApplication::focusWidget(), ip4);
    EXPECT_EQ(ip4->text(), "10");
}

// ------------------------------------------------------------------------------------------------
// Certificate import

namespace {
// One import scenario: where the chosen file lies, what the project already holds, and what must
// be left afterwards. "answer" stays empty where no question may come up.
struct CertCase {
    const char* what;
    enum Source { Elsewhere, InFolder, OtherCaseProject, Symlinked } source;
    bool clash;                                 // "Certificates" already holds a file of that name
    std::optional<plat::Answer> answer;         // answer to the overwrite question
    bool expectQuestion;
    bool expectFilled;                          // box holds the name afterwards
    const char* expectContent;                  // content of the project's copy afterwards
};
}  // namespace

// Runs the whole import for each case: choose a file, perhaps answer the overwrite question, copy
// into "Certificates" and put the bare file name into the box. The question depends on whether the
// chosen file and the project's copy are the same file, not on whether their paths look alike.
TEST_F(ParGenDialog, CertificateImport) {
    const CertCase cases[] = {
        {"new file from elsewhere is copied", CertCase::Elsewhere, false, {}, false, true, "new"},
        {"clash, Yes replaces", CertCase::Elsewhere, true, plat::Answer::Yes, true, true, "new"},
        {"clash, No keeps everything", CertCase::Elsewhere, true, plat::Answer::No, true, false, "old"},
        {"clash, Cancel keeps everything", CertCase::Elsewhere, true, plat::Answer::Cancel, true, false, "old"},
        {"already the project's copy", CertCase::InFolder, true, {}, false, true, "old"},
        {"the project's copy through a link", CertCase::Symlinked, true, {}, false, true, "old"},
        {"same path in another case is another file", CertCase::OtherCaseProject, false, {}, false, true, "new"},
    };
    int n = 0;
    for (const CertCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A project of its own for each case (Cert1, Cert2 and so on), so that no certificate from
        // an earlier case causes a clash. The same number names the source folder and the link.
        openProject(QStringLiteral("Cert%1").arg(++n));
        TFParGen d;
        showCertificateRows(d);
        dialogs.clear();
        const QString name = QStringLiteral("ca.pem");
        if (c.clash) {
            ASSERT_TRUE(plat::forceDirectories(certDir()));
            // Existing copies hold "old" and chosen files from outside hold "new", so the content
            // at the end tells which one survived.
            testing_support::writeAll(certDir() + u'/' + name, "old");
        }
        QString chosen;
        switch (c.source) {
        case CertCase::Elsewhere:
            ASSERT_TRUE(plat::forceDirectories(tmp.path() + QStringLiteral("/src%1").arg(n)));
            chosen = tmp.path() + QStringLiteral("/src%1/").arg(n) + name;
            testing_support::writeAll(chosen, "new");
            break;
        case CertCase::InFolder:
            chosen = certDir() + u'/' + name;
            break;
        case CertCase::Symlinked:
            // Links the whole "Certificates" folder, which exists because this case has a clash.
            // The chosen path differs from the project's, but both lead to one file: no question
            // may appear, and copying it onto itself must not empty it.
            ASSERT_TRUE(QFile::link(certDir(), tmp.path() + QStringLiteral("/link%1").arg(n)));
            chosen = tmp.path() + QStringLiteral("/link%1/").arg(n) + name;
            break;
        case CertCase::OtherCaseProject: {
            // The seventh case turns "Cert7" into "cert7". On a file system that tells case apart
            // this is a different project, so its file has to be copied; a comparison that ignores
            // case would take it for the project's own and skip the copy.
            const QString other =
                tmp.path() + QStringLiteral("/PROJECTS/") + g_ProjectName.toLower() + QStringLiteral("/Certificates");
            ASSERT_NE(other, certDir());
            ASSERT_TRUE(plat::forceDirectories(other));
            chosen = other + u'/' + name;
            testing_support::writeAll(chosen, "new");
            break;
        }
        }
        dialogs.files.push_back(chosen);
        if (c.answer) dialogs.answers.push_back(*c.answer);
        // A marker text: it is still there if the import was declined and gone if the box was
        // filled.
        d.Edit("E_TLS_CA_Cert")->setText("before");
        QTest::mouseClick(qobject_cast<TFadeButton*>(d.Control("Btn_TLS_CA_Cert")), Qt::LeftButton);

        bool asked = false;
        // Looks only for the three-way question, so the check does not depend on other messages.
        for (const auto& s : dialogs.shown)
            if (s.kind == Shown::YesNoCancel) {
                asked = true;
                EXPECT_EQ(s.text, "This file is already present in Certificates folder. Do you want to overwrite?");
            }
        EXPECT_EQ(asked, c.expectQuestion);
        EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join('|').toStdString();
        EXPECT_EQ(d.Edit("E_TLS_CA_Cert")->text(), c.expectFilled ? name : QStringLiteral("before"));
        EXPECT_EQ(testing_support::readAll(certDir() + u'/' + name), QByteArray(c.expectContent));
        // The other boxes are untouched.
        EXPECT_EQ(d.Edit("E_TLS_Server_Cert")->text(), "");
    }
}

TEST_F(ParGenDialog, CertificateButtonsFillTheirOwnBoxes) {
    TFParGen d;
    showCertificateRows(d);
    // Button and the box it must fill. The file made for each pair bears the box's name and has it
    // as content, so a button wired to the wrong box, or a wrong file copied, shows at once.
    const std::vector<std::pair<const char*, const char*>> pairs = {{"Btn_TLS_Server_Cert", "E_TLS_Server_Cert"},
                                                                    {"Btn_TLS_CA_Cert", "E_TLS_CA_Cert"},
                                                                    {"Btn_TLS_Client_Cert", "E_TLS_Client_Cert"},
                                                                    {"Btn_TLS_Client_Cert_Key", "E_TLS_Client_Cert_Key"}};
    const QString src = tmp.path() + QStringLiteral("/src");
    ASSERT_TRUE(plat::forceDirectories(src));
    for (const auto& [button, box] : pairs) {
        const QString file = src + u'/' + QString::fromLatin1(box) + QStringLiteral(".crt");
        testing_support::writeAll(file, box);
        // Queued one at a time, right before the click that takes it.
        dialogs.files.push_back(file);
        QTest::mouseClick(qobject_cast<TFadeButton*>(d.Control(button)), Qt::LeftButton);
        EXPECT_EQ(d.Edit(box)->text(), QString::fromLatin1(box) + QStringLiteral(".crt"));
        EXPECT_EQ(testing_support::readAll(certDir() + u'/' + QString::fromLatin1(box) + QStringLiteral(".crt")),
                  QByteArray(box));
    }
}

TEST_F(ParGenDialog, CertificateFolderIsCreatedFirstAndCancelOrMissingFileChangeNothing) {
    TFParGen d;
    showCertificateRows(d);
    d.Edit("E_TLS_Server_Cert")->setText("kept");
    // The folder must be missing at the start, or finding it later would not show that the button
    // creates it.
    ASSERT_FALSE(plat::dirExists(certDir()));
    QTest::mouseClick(qobject_cast<TFadeButton*>(d.Control("Btn_TLS_Server_Cert")), Qt::LeftButton);  // cancelled
    // The folder is made before the user has chosen anything, so it remains even after a cancel.
    EXPECT_TRUE(plat::dirExists(certDir()));
    EXPECT_EQ(d.Edit("E_TLS_Server_Cert")->text(), "kept");

    // A path to a file that does not exist is treated like a cancel: no error, the box as it was
    // and nothing in the folder.
    dialogs.files.push_back(tmp.path() + QStringLiteral("/nowhere.pem"));
    QTest::mouseClick(qobject_cast<TFadeButton*>(d.Control("Btn_TLS_Server_Cert")), Qt::LeftButton);
    EXPECT_EQ(d.Edit("E_TLS_Server_Cert")->text(), "kept");
    EXPECT_TRUE(dialogs.errors().isEmpty());
    EXPECT_TRUE(plat::listFiles(certDir(), "*").isEmpty());
}

TEST_F(ParGenDialog, FailedCertificateCopyIsReportedAndLeavesTheBox) {
    TFParGen d;
    showCertificateRows(d);
    d.Edit("E_TLS_Client_Cert")->setText("kept");
    // A folder of the certificate's name in "Certificates" makes the copy fail.
    ASSERT_TRUE(plat::forceDirectories(certDir() + QStringLiteral("/client.pem")));
    const QString src = tmp.path() + QStringLiteral("/client.pem");
    testing_support::writeAll(src, "data");
    dialogs.files.push_back(src);
    QTest::mouseClick(qobject_cast<TFadeButton*>(d.Control("Btn_TLS_Client_Cert")), Qt::LeftButton);
    // One error that names the file, and the box keeps its text: it is filled only once the copy
    // has succeeded.
    ASSERT_EQ(dialogs.errors().size(), 1);
    EXPECT_TRUE(dialogs.errors().front().contains("client.pem"));
    EXPECT_EQ(d.Edit("E_TLS_Client_Cert")->text(), "kept");
}

// Takes the filter the certificate import hands to the file dialog; everything else is cancelled.
class FilterRecorder final : public plat::UserDialogs {
public:
    // One entry for each time the file dialog is opened, in the order of the clicks.
    QStringList filters;
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    plat::Answer questionYesNo(const QString&) override { return plat::Answer::No; }
    plat::Answer questionYesNoCancel(const QString&) override { return plat::Answer::Cancel; }
    // Returning no file ends the import as a cancel, so nothing is copied while the filters are
    // collected.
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
    // Takes the last pair of brackets at the end of the filter: "Any Files (*)" yields "*". A
    // filter without brackets is taken as the pattern list itself.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(([^()]*)\\)\\s*$")).match(filter);
    const QString inside = m.hasMatch() ? m.captured(1) : filter;
    // Blanks and semicolons both separate patterns, so "*.pem;*.crt *" gives three; repeated
    // separators leave no empty pattern.
    return inside.split(QRegularExpression(QStringLiteral("[ ;]+")), Qt::SkipEmptyParts);
}

// "Any Files" offers a key or certificate file without an extension ("client_key", common where
// such files are made), not only names that hold a dot.
TEST_F(ParGenDialog, TheCertificateFileDialogOffersFilesWithoutAnExtension) {
    TFParGen d;
    showCertificateRows(d);
    FilterRecorder recorder;
    // Replaces the fixture's recorder for the clicks only. It must be put back before "recorder"
    // goes out of scope, since a pointer to it is held globally, and before the first ASSERT,
    // which could end the test early.
    plat::setDialogs(&recorder);
    for (const char* button : {"Btn_TLS_Server_Cert", "Btn_TLS_CA_Cert", "Btn_TLS_Client_Cert", "Btn_TLS_Client_Cert_Key"})
        QTest::mouseClick(qobject_cast<TFadeButton*>(d.Control(button)), Qt::LeftButton);
    plat::setDialogs(&dialogs);
    // One filter for each button; fewer would mean that a click never reached the file dialog.
    ASSERT_EQ(recorder.filters.size(), 4);
    for (const QString& filter : recorder.filters) {
        EXPECT_TRUE(filter.startsWith(QStringLiteral("Any Files ("))) << filter.toStdString();
        // A name is offered if any one of the patterns matches. "*.*" would do for "server.pem"
        // but not for "client_key", as it demands a dot.
        const QStringList patterns = patternsOf(filter);
        for (const char* name : {"client_key", "server.pem", "ca-chain.crt"})
            EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name)))
                << name << " is not offered by the filter \"" << filter.toStdString() << "\"";
    }
}

// ------------------------------------------------------------------------------------------------
// Wheel and look

TEST_F(ParGenDialog, WheelOverThePanelsScrollsByTheSystemLines) {
    TFParGen d;
    showCertificateRows(d);
    showDialog(d);
    QScrollBar* bar = d.CPG->verticalScrollBar();
    // The cases move by up to 3 steps. With more than 10 available, a position is never cut off at
    // the end of the range, which would hide a wrong step count.
    ASSERT_GT(bar->maximum(), 10 * bar->singleStep());
    // An application-wide setting, so it is put back at the end.
    const int savedLines = QApplication::wheelScrollLines();
    auto wheel = [&](QPoint at, int delta) {
        // 120 units are one notch of an ordinary wheel. The event goes to the dialog itself, with
        // the pointer position inside it, so the dialog has to decide from that position whether
        // the panels are meant.
        QWheelEvent e(at, d.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&d, &e);
    };
    const QPoint overPanels = d.CPG->geometry().center();
    // A point 20 pixels down is within the title strip, which is 69 high. The button point lies 10
    // pixels above the lower edge. The wheel must do nothing at either.
    const QPoint overTitle(100, 20);
    const QPoint overButtons(100, d.height() - 10);
    struct Case {
        const char* what;
        int lines;
        QPoint at;
        int delta;
        int expectedSteps;  // from the start value
    };
    // Distance is lines times single step: three lines take the bar from 0 to 3 steps. A delta of
    // zero counts as a turn down, so with one line it ends at 1 step.
    const Case cases[] = {
        {"one notch down with three lines", 3, overPanels, -120, 3},
        {"one notch up goes back", 3, overPanels, 120, 0},
        {"zero delta counts as down", 1, overPanels, 0, 1},
        {"over the title strip", 3, overTitle, -120, 0},
        {"over the buttons", 3, overButtons, -120, 0},
    };
    for (const Case& c : cases) {
        bar->setValue(0);
        QApplication::setWheelScrollLines(c.lines);
        // Turning up needs room above: the bar starts at 3 steps and must come back to exactly 0.
        if (c.delta > 0) bar->setValue(3 * bar->singleStep());
        wheel(c.at, c.delta);
        EXPECT_EQ(bar->value(), c.expectedSteps * bar->singleStep()) << c.what;
    }

    // A drop-down under the pointer never turns, even with the focus: it leaves the wheel to the
    // window (shown above), which scrolls the stack.
    d.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&d));
    QComboBox* type = d.Combo("CB_Select_Device_Device");
    type->setFocus();
    ASSERT_TRUE(type->hasFocus());
    // Down comes first, because from position 0 it would move a normal drop-down to its second
    // item, whereas up would change nothing there.
    for (int delta : {-120, 120, -120}) {
        const QPoint at = type->rect().center();
        QWheelEvent e(at, type->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(type, &e);
        // Left unaccepted, a wheel event goes on to the parent widgets in Qt, and that is how it
        // gets to the window.
        EXPECT_FALSE(e.isAccepted()) << delta;
        EXPECT_EQ(type->currentIndex(), 0) << delta;
    }
    QApplication::setWheelScrollLines(savedLines);
}

// A layout check with as many rows as possible on show: controls must stay within the panel's
// width and height, must not cover each other, and must have room for their captions.
TEST_F(ParGenDialog, ShownControlsInsideEachPanelNeitherOverlapNorLeaveIt) {
    // Set before the dialog is built, since the code label is already checked before the first
    // show.
    g_SWCode = QString::fromLatin1(kSoftwareCode);
    pargen::Values v = pargen::fileMissingDefaults();
    // Every optional row on: Wi-Fi (access point, secured, DHCP), will and connection messages, TLS.
    for (const char16_t* n : {u"MQTT_WillFlag", u"MQTT_PublishTopicConnection", u"TLS_Enable", u"TLS_En_Server_Auth",
                              u"TLS_En_Client_Auth", u"WiFi_EN_DHCP", u"GSM_GPRS_ENABLE_SECOND_SIM"})
        v[QStringView(n)] = QStringLiteral("1");
    v[u"Select_Device"] = QStringLiteral("1");
    v[u"WiFi_Secure_Type"] = QStringLiteral("2");
    pargen::writeFile(g_ParGenFile, v);
    TFParGen d;
    EXPECT_EQ(d.L_SW_Code()->text(), "KS73632");
    EXPECT_EQ(d.TitleStrip()->height(), 69);
    showDialog(d);
    // Mobile panel expanded as well for the picture.
    d.Panel("CP_GSM_GPRS")->setEnabled(true);
    d.Panel("CP_GSM_GPRS")->Expand();
    for (plat::TCategoryPanel* p : d.CPG->stackedPanels()) {
        EXPECT_FALSE(p->collapsed()) << p->objectName().toStdString();
        QWidget* c = p->client();
        EXPECT_GE(c->width(), 440) << p->objectName().toStdString();
        QList<QWidget*> kids;
        for (QWidget* w : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (plat::ownVisible(w)) kids << w;
        for (QWidget* a : kids) {
            EXPECT_LE(a->geometry().right(), 440) << a->objectName().toStdString();
            // A control's position counts from the top of the panel's content, while the panel
            // height includes its header, so the header's height is added before comparing.
            EXPECT_LE(a->geometry().bottom() + d.CPG->HeaderHeight(), p->panelHeight())
                << a->objectName().toStdString();
            // Comparing the pointers picks each pair once and keeps a control from being tested
            // against itself.
            for (QWidget* b : kids)
                if (a < b) EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
        }
    }
    // Long captions fit their check boxes and labels.
    for (QCheckBox* cb : d.findChildren<QCheckBox*>())
        EXPECT_LE(cb->sizeHint().width(), cb->width()) << cb->objectName().toStdString();
    // A size hint wider than the label means that its text would be cut off. Only labels inside
    // the panels are measured.
    for (QLabel* l : d.CPG->findChildren<QLabel*>())
        EXPECT_LE(l->sizeHint().width(), l->width()) << l->objectName().toStdString();

    // Pictures are saved only when the variable names a folder, so an ordinary run writes none.
    // The second one grabs the content widget of the scroll area and so includes panels that are
    // scrolled out of view.
    if (const QByteArray dir = qgetenv("CONF_SCREENSHOT_DIR"); !dir.isEmpty()) {
        d.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/pargen_dialog.png"));
        d.CPG->widget()->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/pargen_panels.png"));
    }
}
