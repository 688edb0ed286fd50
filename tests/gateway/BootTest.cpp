/*
 * Drives the update dialog with scripted pings and a hand-moved clock, so waits of seconds pass at
 * once and can be measured. A click on the update button leads from the typed octets through the
 * ping to the stored settings, the parameter file and the updater program; the tests check these
 * stages and what stays untouched when one fails. The fixture holds the temporary program folder,
 * the recorded messages and the fakes, and sets the shared globals before each of its tests. Work
 * on the open window has to be queued before the modal loop starts.
 */
#include "gateway/UBoot.h"
#include "controls/FadeButton.h"
#include "platform/Files.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <cerrno>
#include <deque>
#include <unistd.h>
#include <functional>

using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// Time stands still until a sleep or a scripted echo adds to it, so the limits in the tests do not
// depend on how fast the machine is.
class FakeClock final : public plat::Clock {
public:
    int64_t now = 1000;
    int64_t nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

// Answers echo requests from a script; a time-out costs the echo's full wait of driven time.
class FakePinger final : public plat::Pinger {
public:
    // The first two come back as replies; the other three are thrown, each as an exception of its
    // own type.
    enum Kind { Answer, Timeout, Fail, NotPermitted, NoRoute };
    explicit FakePinger(FakeClock& clock) : clock_(clock) {}
    // Used up from the front, one entry for each echo. Once it is empty, every further echo gets
    // the value of otherwise.
    std::deque<Kind> script;
    Kind otherwise = Timeout;
    int calls = 0;
    QString lastAddress;
    std::function<void()> whileWaiting;  // what the user does while an echo is under way
    plat::EchoReply echo(const QString& address, int timeoutMs, int packetSize) override {
        ++calls;
        lastAddress = address;
        // Runs after the call is counted and before the reply is chosen, so a hook can tell the
        // echoes apart by calls, and what it does to the window happens while the dialog still
        // waits.
        if (whileWaiting) whileWaiting();
        EXPECT_EQ(timeoutMs, 400);
        EXPECT_EQ(packetSize, 1024);
        Kind k = otherwise;
        if (!script.empty()) {
            k = script.front();
            script.pop_front();
        }
        // The three exceptions leave before the clock is moved, so a refused or failed ping shows
        // up as no time spent.
        if (k == Fail) throw std::runtime_error("no socket");
        if (k == NotPermitted) throw plat::EchoNotPermitted(QStringLiteral("1 0"), 1000);
        if (k == NoRoute) throw plat::NetworkUnreachable(address);
        if (k == Timeout) {
            // Charges the whole wait to the clock, so a run of time-outs moves towards the
            // dialog's time limit as it would with a silent device.
            clock_.now += timeoutMs;
            return {};
        }
        clock_.now += 3;
        return {true, 1016};
    }

private:
    FakeClock& clock_;
};

// The order of the members matters. The texts are loaded before the dialog is built, and the clock
// and pinger are built before the dialog and destroyed after it, because it holds pointers to
// them.
class Boot : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Language();
        g_SWCode = QStringLiteral("KS73632");
        Set_App_Folders(app.path());
        g_ProjectName = QStringLiteral("P");
        g_ProjectPath = g_ProjectsRootPath + QStringLiteral("/P");
        Set_Files();
        // The tests of failed and cancelled checks compare with this address to show that nothing
        // was stored.
        g_LastIPAddress = QStringLiteral("192.168.2.205");
        g_UpdateOption = 0;
        g_UpdateReadBack = 1;
        boot.Ping = &pinger;
        boot.Clock = &clock;
        boot.Form_Type = 1;
    }
    // The cap is a global that outlives the fixture, so it is given the same value after each
    // test.
    void TearDown() override { g_StartProgramCapMs = 150000; }

    // Shows the dialog, runs `body` while it is up, then closes it.
    void withDialog(const std::function<void()>& body) {
        // ShowModal returns only when a result is set, so the body is queued beforehand and runs
        // inside the modal loop. Capturing by reference holds because this function does not
        // return before the dialog has closed. An ASSERT that fails in the body leaves only the
        // body: the dialog is still closed, and the test goes on after withDialog.
        QTimer::singleShot(0, &boot, [&] {
            body();
            boot.SetModalResult(plat::mrCancel);
        });
        boot.ShowModal();
    }

    void setAddress(const char* a, const char* b, const char* c, const char* d) {
        const char* parts[] = {a, b, c, d};
        // Sets the texts without any key press, so the handling of the dot plays no part here.
        for (int i = 0; i < 4; ++i) boot.E_IP[i]->setText(QString::fromLatin1(parts[i]));
    }

    struct BuiltInTexts {
        BuiltInTexts() { Load_Default_Language(); }  // windows label themselves when created
    } texts_;
    TempAppDir app;
    RecordingDialogs rec;
    FakeClock clock;
    FakePinger pinger{clock};
    TFBoot boot;
};

TEST_F(Boot, ShowFillsTheLastAddressAndChoices) {
    // The blanks around the octets must be dropped: the four edits show 10, 1, 2 and 3, which
    // joined together read 10123 below.
    g_LastIPAddress = QStringLiteral(" 10 . 1.2 .3");
    g_UpdateOption = 2;
    g_UpdateReadBack = 0;
    withDialog([&] {
        EXPECT_EQ(boot.windowTitle(), QStringLiteral("Update Device by Ethernet (UDP)"));
        EXPECT_EQ(boot.L_SW_Desc()->text(), QStringLiteral("Update Device Using the Ethernet Port"));
        EXPECT_EQ(boot.ClientWidth(), 449);
        EXPECT_EQ(boot.ClientHeight(), 230);
        EXPECT_EQ(boot.E_IP[0]->text() + boot.E_IP[1]->text() + boot.E_IP[2]->text() + boot.E_IP[3]->text(),
                  QStringLiteral("10123"));
        EXPECT_EQ(boot.CB_Update_Options->currentIndex(), 2);
        EXPECT_FALSE(boot.CB_Update_Option_Read_Back->isChecked());
        EXPECT_TRUE(plat::ownVisible(boot.P_IP_Address));
        EXPECT_FALSE(plat::ownVisible(boot.P_Serial));
        EXPECT_FALSE(plat::ownVisible(boot.P_Eth_Search));
        EXPECT_EQ(boot.focusWidget(), boot.E_IP[0]);
    });
    // A stored address that does not parse leaves the edits as they were.
    g_LastIPAddress = QStringLiteral("not an address");
    // The 3 is left over from the first showing, since both use the same dialog object.
    withDialog([&] { EXPECT_EQ(boot.E_IP[3]->text(), QStringLiteral("3")); });
}

TEST_F(Boot, DotMovesAlongTheOctetsAndIsNeverTyped) {
    withDialog([&] {
        setAddress("", "", "", "");
        boot.E_IP[0]->setFocus();
        // The focused edit is looked up again for each key, because a dot moves the focus. The
        // last dot has no octet to go to, so the focus stays on the fourth.
        for (QChar ch : QStringLiteral("10.20.30.40.")) QTest::keyClick(boot.focusWidget(), ch.toLatin1());
        EXPECT_EQ(boot.E_IP[0]->text(), QStringLiteral("10"));
        EXPECT_EQ(boot.E_IP[1]->text(), QStringLiteral("20"));
        EXPECT_EQ(boot.E_IP[2]->text(), QStringLiteral("30"));
        EXPECT_EQ(boot.E_IP[3]->text(), QStringLiteral("40"));
        EXPECT_EQ(boot.focusWidget(), boot.E_IP[3]);
    });
}

// Typing an address over one filled in: each "." lands on an octet whose text is selected, so
// the typed digits replace it.
TEST_F(Boot, DotSelectsTheNextOctetSoTypingReplacesIt) {
    withDialog([&] {
        boot.activateWindow();
        // Qt delivers focus events only in the active window, so the test waits for activation
        // before it moves the focus.
        ASSERT_TRUE(testing_support::waitForWindowActive(&boot));
        setAddress("192", "168", "20", "205");
        boot.E_IP[0]->setFocus();
        boot.E_IP[0]->selectAll();  // the first octet as the user selects it
        for (QChar ch : QStringLiteral("127.0.0.1")) QTest::keyClick(boot.focusWidget(), ch.toLatin1());
        EXPECT_EQ(boot.Typed_Address(), std::optional<QString>(QStringLiteral("127.0.0.1")));
        // A "." on an octet left as it is keeps it whole.
        boot.E_IP[0]->setFocus();
        boot.E_IP[0]->selectAll();
        for (QChar ch : QStringLiteral("10..9")) QTest::keyClick(boot.focusWidget(), ch.toLatin1());
        EXPECT_EQ(boot.Typed_Address(), std::optional<QString>(QStringLiteral("10.0.9.1")));
    });
}

// The check passes once two echoes are answered, even if one was lost before them. A single answer
// followed by silence is not enough and runs into the time limit.
TEST_F(Boot, PingSequences) {
    using K = FakePinger::Kind;
    struct Case {
        const char* name;
        std::deque<K> script;
        K otherwise;
        bool result;
        // 1 goes with a passed check, 2 with time run out, and 0 with an error, which ends the
        // check at its first echo.
        int pingRes;
        int calls;      // -1: do not check
        // In the case with one lost echo the fake charges 400 + 3 + 3 = 406 ms, so the upper bound
        // of 600 leaves 194 ms for pauses between the echoes.
        int64_t minMs;  // driven time spent, at least
        int64_t maxMs;
    } cases[] = {
        {"two answers at once", {K::Answer, K::Answer}, K::Answer, true, 1, 2, 0, 100},
        {"only time-outs", {}, K::Timeout, false, 2, -1, 5000, 5500},
        {"answer lost then two", {K::Timeout, K::Answer, K::Answer}, K::Answer, true, 1, 3, 400, 600},
        {"last one answered", {K::Answer, K::Timeout}, K::Timeout, false, 2, -1, 5000, 5500},
        {"error", {K::Fail}, K::Fail, false, 0, 1, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pinger.script = c.script;
        pinger.otherwise = c.otherwise;
        pinger.calls = 0;
        setAddress("192", "168", "2", "7");
        // The clock runs on from case to case, so each one is measured from its own start.
        const int64_t start = clock.now;
        EXPECT_EQ(boot.Send_Ping(), c.result);
        EXPECT_EQ(boot.ping_res, c.pingRes);
        // How many tries fit into the 5 seconds is left open; the time bounds cover those cases.
        if (c.calls >= 0) EXPECT_EQ(pinger.calls, c.calls);
        EXPECT_GE(clock.now - start, c.minMs);
        EXPECT_LE(clock.now - start, c.maxMs);
    }
    EXPECT_EQ(pinger.lastAddress, QStringLiteral("192.168.2.7"));
}

TEST_F(Boot, FailedCheckShowsItsMessageAndStoresNothing) {
    // Made from the same arguments the fake throws. The wording itself is checked in BootMessages,
    // so here it only matters that the dialog shows this text.
    const QString refused = Echo_Not_Permitted_Text(plat::EchoNotPermitted(QStringLiteral("1 0"), 1000));
    struct Case {
        const char* name;
        const char* octets[4];
        // Rows with a wrong address use Answer or NotPermitted, so the address message has to win
        // over a ping that would have succeeded or been refused.
        FakePinger::Kind kind;
        QString message;
    } cases[] = {{"no answer", {"10", "0", "0", "9"}, FakePinger::Timeout, "Device Not Found!"},
                 {"socket error", {"10", "0", "0", "9"}, FakePinger::Fail, "Error!!! Check the Ip Address"},
                 {"ping not allowed here", {"192", "168", "2", "206"}, FakePinger::NotPermitted, refused},
                 // cable out, no interface up: a correct address is not blamed
                 {"no network leads to the device", {"192", "168", "2", "206"}, FakePinger::NoRoute,
                  "The device's network cannot be reached from this computer: no network connection leads to "
                  "192.168.2.206, so the ping could not be sent. The address has not been tried.\n\nCheck that the "
                  "network cable is plugged in and that the computer's network connection is up."},
                 {"octet too big", {"10", "0", "0", "256"}, FakePinger::Answer, "Error!!! Check the Ip Address"},
                 {"hexadecimal octet", {"$A", "0", "0", "1"}, FakePinger::Answer, "Error!!! Check the Ip Address"},
                 {"all zero", {"0", "0", "0", "0"}, FakePinger::Answer, "Error!!! Check the Ip Address"},
                 {"broadcast", {"255", "255", "255", "255"}, FakePinger::Answer, "Error!!! Check the Ip Address"},
                 // a wrong address is still the address's fault where pings are not allowed
                 {"wrong address, ping not allowed", {"10", "0", "0", "256"}, FakePinger::NotPermitted,
                  "Error!!! Check the Ip Address"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        pinger.script.clear();
        pinger.otherwise = c.kind;
        withDialog([&] {
            setAddress(c.octets[0], c.octets[1], c.octets[2], c.octets[3]);
            boot.Btn_Update->click();
            // A failed check must leave the window open and the button usable, so that the user
            // can correct the address and try again.
            EXPECT_TRUE(boot.isVisible());
            EXPECT_TRUE(boot.Btn_Update->isEnabled());
        });
        // Compares the whole list, so a second message after the right one fails as well.
        EXPECT_EQ(rec.texts(), QStringList{c.message});
        EXPECT_EQ(g_LastIPAddress, QStringLiteral("192.168.2.205"));
        EXPECT_FALSE(plat::fileExists(app.file(QStringLiteral("Flash_Loader.xml"))));
    }
}

// The refusal names what is wrong and the system setting with its value, and says that the address
// was not at fault.
TEST(BootMessages, RefusedPingNamesTheSettingAndItsValue) {
    // The value is a range of group ids. In "1 0" the lower end lies above the upper one, so it
    // admits no group, 1000 included.
    const QString t = Echo_Not_Permitted_Text(plat::EchoNotPermitted(QStringLiteral("1 0"), 1000));
    for (const char* part : {"may not send a ping", "net.ipv4.ping_group_range", "\"1 0\"", "1000",
                             "The address has not been tried"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(part))) << part;
    // An empty value means that the setting could not be read, and the text has to say so.
    const QString unknown = Echo_Not_Permitted_Text(plat::EchoNotPermitted(QString(), 1000));
    EXPECT_TRUE(unknown.contains(QStringLiteral("cannot be read"))) << unknown.toStdString();
}

// The dialog on the system's pinger, the system replaced: where no road is open the first echo
// is refused at once (no 5 seconds of retries) and the user is told so.
TEST_F(Boot, SystemPingerWithNoRoadOpenIsRefusedAtOnce) {
    // Closes each way the system pinger can ask for here: both sockets are refused and there is no
    // ping program to run instead.
    class NoRoad final : public plat::IcmpSystem {
    public:
        int opened = 0;
        int openIcmpSocket(int) override {
            ++opened;
            // Set together with the -1, as a real socket call reports a missing permission.
            errno = EPERM;
            return -1;
        }
        QString pingProgram() override { return {}; }
        QString pingGroupRange() override { return QStringLiteral("1 0"); }
    } system;
    // Hides the fixture's scripted pinger within this test. It is declared after the system it
    // works on, so it is destroyed first.
    const std::unique_ptr<plat::Pinger> pinger = plat::makeSystemPinger(system);
    boot.Ping = pinger.get();
    const int64_t start = clock.now;
    withDialog([&] {
        setAddress("192", "168", "2", "206");
        boot.Btn_Update->click();
    });
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].kind, testing_support::Shown::Error);
    // The group is the one this process really runs under, so the expected text has to ask for it
    // too.
    EXPECT_EQ(rec.shown[0].text,
              Echo_Not_Permitted_Text(plat::EchoNotPermitted(QStringLiteral("1 0"), static_cast<unsigned>(::getegid()))));
    EXPECT_EQ(system.opened, 2) << "the datagram socket, then the raw one, once";
    // 400 ms is the wait of one echo; less than that means that no time-out was sat through.
    EXPECT_LT(clock.now - start, 400);
    EXPECT_EQ(g_LastIPAddress, QStringLiteral("192.168.2.205"));
    EXPECT_FALSE(plat::fileExists(app.file(QStringLiteral("Flash_Loader.xml"))));
}

TEST_F(Boot, ParameterFileForEachOption) {
    // The lists run in parallel: entry i of each one describes operation i of the file.
    struct Case {
        // Index in the options list: 0 writes the firmware and both banks, 1 the firmware alone, 2
        // the two banks alone.
        int option;
        bool readBack;
        QStringList files;
        QStringList starts;
        // Just the last operation holds "1", whichever it is: bank2 under options 0 and 2, the
        // firmware under option 1.
        QStringList goToApp;
        QStringList writeCss;
        QStringList bankType;
    } cases[] = {
        {0, true,
         {g_MasterPath + "/Sim73632.sim", g_ProjectPath + "/bin/bank1.bin", g_ProjectPath + "/bin/bank2.bin"},
         {"0x8000", "0x07000", "0x80000"}, {"0", "0", "1"}, {"1", "0", "0"}, {"1", "2", "2"}},
        {1, false, {g_MasterPath + "/Sim73632.sim"}, {"0x8000"}, {"1"}, {"1"}, {"1"}},
        {2, true, {g_ProjectPath + "/bin/bank1.bin", g_ProjectPath + "/bin/bank2.bin"}, {"0x07000", "0x80000"},
         {"0", "1"}, {"0", "0"}, {"2", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        boot.CB_Update_Options->setCurrentIndex(c.option);
        boot.CB_Update_Option_Read_Back->setChecked(c.readBack);
        QString error;
        // Called directly, so this test needs neither a ping nor an updater.
        ASSERT_TRUE(boot.Compile_XML_Parameter_New_Boot(QStringLiteral("10.0.0.9"), &error)) << error.toStdString();
        plat::XmlDocument doc;
        ASSERT_TRUE(doc.load(app.file(QStringLiteral("Flash_Loader.xml"))));
        const plat::XmlElement root = doc.root();
        EXPECT_EQ(root.name(), QStringLiteral("Flash_Loader"));
        QStringList names;
        for (const auto& e : root.childElements()) names << e.name();
        // Compares the names as a list, so an element that is added, missing or moved fails, not
        // only a wrong value.
        EXPECT_EQ(names, (QStringList{"Version", "Title", "IP_Address_Dev", "Application_Port", "Boot_Port",
                                      "Boot_Port_Sec", "Address_Protection", "Protections", "Operations"}));
        EXPECT_EQ(root.child("Version").text(), QStringLiteral("1000"));
        EXPECT_EQ(root.child("Title").text(), QStringLiteral("Quorim - KS73632 Flash Loader"));
        EXPECT_EQ(root.child("IP_Address_Dev").text(), QStringLiteral("10.0.0.9"));
        EXPECT_EQ(root.child("Application_Port").text(), QStringLiteral("10000"));
        EXPECT_EQ(root.child("Boot_Port").text(), QStringLiteral("2008"));
        EXPECT_EQ(root.child("Boot_Port_Sec").text(), QStringLiteral("2007"));
        EXPECT_EQ(root.child("Address_Protection").text(), QStringLiteral("0x07800"));
        EXPECT_EQ(root.child("Protections").child("Protection").text(), QStringLiteral("0x3632"));
        const auto ops = root.child("Operations").childElements(QStringLiteral("Operation"));
        ASSERT_EQ(static_cast<int>(ops.size()), c.files.size());
        QStringList files, starts, goToApp, writeCss, bankType, readBack;
        for (const auto& op : ops) {
            QStringList opNames;
            for (const auto& e : op.childElements()) opNames << e.name();
            // Only the count and the two ends are checked here; OperationElementsValueByValue goes
            // through the twenty in order.
            EXPECT_EQ(opNames.size(), 20);
            EXPECT_EQ(opNames.first(), QStringLiteral("Ope_Protection_Enabled"));
            EXPECT_EQ(opNames.last(), QStringLiteral("Ope_GoToApp_After"));
            files << op.child("Ope_FileName").text();
            starts << op.child("Ope_Start_Address").text();
            goToApp << op.child("Ope_GoToApp_After").text();
            writeCss << op.child("Ope_Write_CSS").text();
            bankType << op.child("Ope_Bank_Type").text();
            readBack << op.child("Ope_Read_Back").text();
            EXPECT_EQ(op.child("Ope_Port").text(), QStringLiteral("2008"));
            EXPECT_EQ(op.child("Ope_Port_Sec").text(), QStringLiteral("2007"));
            EXPECT_EQ(op.child("Ope_WID_Data").text(), QStringLiteral("0x00, 0x00, 0x00, 0x01"));
            EXPECT_EQ(op.child("Ope_Address_CSS").text(), QStringLiteral("0x07A00"));
            EXPECT_TRUE(op.child("Ope_IP_Address").text().isEmpty());
        }
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(goToApp, c.goToApp);
        EXPECT_EQ(writeCss, c.writeCss);
        EXPECT_EQ(bankType, c.bankType);
        // Read Back is one choice for the whole update, so each operation must carry the same
        // value.
        EXPECT_EQ(readBack, QStringList(c.files.size(), c.readBack ? QStringLiteral("1") : QStringLiteral("0")));
    }
}

// Every element of every operation, value by value, for the three kinds of memory write.
TEST_F(Boot, OperationElementsValueByValue) {
    // The three markers are recognised by address, not by content: the comparisons below are
    // between pointers. A cell has to use the constant itself, as a literal with the same
    // characters need not match.
    constexpr const char* kFile = "<file>";        // the file the operation writes
    constexpr const char* kReadBack = "<read>";    // "1" with Read Back ticked
    constexpr const char* kBackToApp = "<app>";    // "1" on the last operation written
    // One row for each element, in the order of the file, and one column for each kind of write.
    const struct Row {
        const char* element;
        const char* firmware;
        const char* bank1;
        const char* bank2;
    } rows[] = {
        {"Ope_Protection_Enabled", "", "", ""},
        {"Ope_GoToBoot_Before", "0", "0", "0"},
        {"Ope_GoToApp_Before", "0", "0", "0"},
        {"Ope_IP_Address", "", "", ""},
        {"Ope_Port", "2008", "2008", "2008"},
        {"Ope_Port_Sec", "2007", "2007", "2007"},
        {"Ope_Erase_Memory", "0", "0", "0"},
        {"Ope_FileName", kFile, kFile, kFile},
        {"Ope_Start_Address", "0x8000", "0x07000", "0x80000"},
        {"Ope_Memory_Type", "0", "0", "0"},
        {"Ope_Bank_Type", "1", "2", "2"},
        {"Ope_Read_Back", kReadBack, kReadBack, kReadBack},
        {"Ope_Write_CSS", "1", "0", "0"},
        {"Ope_Address_CSS", "0x07A00", "0x07A00", "0x07A00"},
        {"Ope_Command_CSS", "0x02", "0x02", "0x02"},
        {"Ope_Write_Internal_Data", "0", "0", "0"},
        {"Ope_WID_Address", "0x07810", "0x07810", "0x07810"},
        {"Ope_WID_Command", "0x02", "0x02", "0x02"},
        {"Ope_WID_Data", "0x00, 0x00, 0x00, 0x01", "0x00, 0x00, 0x00, 0x01", "0x00, 0x00, 0x00, 0x01"},
        {"Ope_GoToApp_After", kBackToApp, "0", kBackToApp},
    };
    ASSERT_EQ(std::size(rows), 20u);
    // Also the index into files below, so both have to keep the same order.
    enum Kind { Firmware, Bank1, Bank2 };
    const QString files[] = {g_MasterPath + "/Sim73632.sim", g_ProjectPath + "/bin/bank1.bin",
                             g_ProjectPath + "/bin/bank2.bin"};
    const struct {
        int option;
        bool readBack;
        // The operations this choice must produce, in the order they are written.
        std::vector<Kind> kinds;
    } options[] = {{0, true, {Firmware, Bank1, Bank2}}, {0, false, {Firmware, Bank1, Bank2}}, {1, true, {Firmware}},
                   {2, false, {Bank1, Bank2}}};
    for (const auto& o : options) {
        SCOPED_TRACE(testing::Message() << "option " << o.option << ", read back " << o.readBack);
        boot.CB_Update_Options->setCurrentIndex(o.option);
        boot.CB_Update_Option_Read_Back->setChecked(o.readBack);
        QString error;
        ASSERT_TRUE(boot.Compile_XML_Parameter_New_Boot(QStringLiteral("10.0.0.9"), &error)) << error.toStdString();
        plat::XmlDocument doc;
        ASSERT_TRUE(doc.load(app.file(QStringLiteral("Flash_Loader.xml"))));
        const auto ops = doc.root().child("Operations").childElements(QStringLiteral("Operation"));
        ASSERT_EQ(ops.size(), o.kinds.size());
        for (size_t i = 0; i < ops.size(); ++i) {
            const Kind kind = o.kinds[i];
            // Decided by position and not by kind. Bank1 is never last in these options, which is
            // why its column holds a plain "0" for the final element.
            const bool last = i + 1 == ops.size();
            const auto written = ops[i].childElements();
            // Has to hold before the loop, since written is indexed with the rows of the table and
            // a shorter operation would be read past its end.
            ASSERT_EQ(written.size(), std::size(rows)) << "operation " << i;
            for (size_t r = 0; r < std::size(rows); ++r) {
                const Row& row = rows[r];
                const char* want = kind == Firmware ? row.firmware : kind == Bank1 ? row.bank1 : row.bank2;
                QString expected = QString::fromLatin1(want);
                // The cell's text is taken as it stands first; a marker then replaces it with the
                // value for this operation.
                if (want == kFile) expected = files[kind];
                if (want == kReadBack) expected = o.readBack ? QStringLiteral("1") : QStringLiteral("0");
                if (want == kBackToApp) expected = last ? QStringLiteral("1") : QStringLiteral("0");
                EXPECT_EQ(written[r].name(), QString::fromLatin1(row.element)) << "operation " << i << ", element " << r;
                EXPECT_EQ(written[r].text(), expected) << "operation " << i << ", " << row.element;
            }
        }
    }
}

TEST_F(Boot, SuccessfulUpdateStoresWritesAndStartsTheUpdaterOnce) {
    const QString updater = app.file(QStringLiteral("Flash_Loader.exe"));
    const QString log = app.file(QStringLiteral("runs.log"));
    // A shell script plays the updater. It adds a line to the log at each start and copies the
    // parameter file by its bare name, so the copy turns up in the program folder only if the
    // script was started there.
    writeAll(updater, QStringLiteral("#!/bin/sh\necho run >> '%1'\ncp Flash_Loader.xml seen.xml\n").arg(log).toUtf8());
    // The script needs the owner's execute right, or it could not be started.
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    pinger.otherwise = FakePinger::Answer;
    withDialog([&] {
        setAddress("010", "0", "0", "9");
        boot.CB_Update_Options->setCurrentIndex(2);
        boot.CB_Update_Option_Read_Back->setChecked(false);
        boot.Btn_Update->click();
        EXPECT_TRUE(boot.isVisible()) << "the dialog stays open after an update";
    });
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    // One line means one start; a second start would have added another.
    EXPECT_EQ(readAll(log), QByteArray("run\n"));
    // The address is read as decimal: "010" is ten.
    EXPECT_EQ(g_LastIPAddress, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(pinger.lastAddress, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(g_UpdateOption, 2);
    EXPECT_EQ(g_UpdateReadBack, 0);
    // The copy shows what the updater found when it started. That it equals the file afterwards
    // shows that the file was complete by then and was not rewritten.
    const QByteArray seen = readAll(app.file(QStringLiteral("seen.xml")));
    EXPECT_TRUE(seen.contains("<IP_Address_Dev>10.0.0.9</IP_Address_Dev>"));
    EXPECT_EQ(seen, readAll(app.file(QStringLiteral("Flash_Loader.xml"))));
}

TEST_F(Boot, EditsDuringTheCheckDoNotChangeWhatIsStored) {
    // The window keeps working during the check, so the octets may change under it; what is
    // stored and handed to the updater is the address that answered.
    for (const char* typed : {"7", "x", ""}) {
        SCOPED_TRACE(typed);
        rec.clear();
        g_LastIPAddress = QStringLiteral("192.168.2.205");
        pinger.otherwise = FakePinger::Answer;
        // Changes the last octet before the answer comes back. "7" would make another valid
        // address, "x" and the empty text none at all, and neither kind may reach the stored value
        // or the file.
        pinger.whileWaiting = [&] { boot.E_IP[3]->setText(QString::fromLatin1(typed)); };
        withDialog([&] {
            setAddress("10", "0", "0", "9");
            boot.Btn_Update->click();
        });
        // The hook refers to typed, which ends with this round, so it must not stay in place.
        pinger.whileWaiting = nullptr;
        EXPECT_EQ(pinger.lastAddress, QStringLiteral("10.0.0.9"));
        EXPECT_EQ(g_LastIPAddress, QStringLiteral("10.0.0.9"));
        plat::XmlDocument doc;
        ASSERT_TRUE(doc.load(app.file(QStringLiteral("Flash_Loader.xml"))));
        EXPECT_EQ(doc.root().child(QStringLiteral("IP_Address_Dev")).text(), QStringLiteral("10.0.0.9"));
    }
}

// A device that does not answer keeps the check going for seconds: the window says it is waiting,
// and Cancel ends the wait and the window without blaming the device.
TEST_F(Boot, TheWaitIsShownAndCancelEndsIt) {
    for (const bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "Esc" : "Cancel");
        rec.clear();
        pinger.calls = 0;
        g_LastIPAddress = QStringLiteral("192.168.2.205");
        // Both rounds share one folder, so the file is removed first and its absence at the end
        // speaks for this round alone.
        QFile::remove(app.file(QStringLiteral("Flash_Loader.xml")));
        pinger.otherwise = FakePinger::Timeout;
        bool sawWaiting = false, cancelEnabled = false;
        pinger.whileWaiting = [&] {
            // Acts on the second echo, when one time-out has already passed and the check is
            // plainly in its wait.
            if (pinger.calls != 2) return;
            sawWaiting = plat::ownVisible(boot.L_Waiting) && boot.L_Waiting->text().contains(u"10.0.0.9");
            cancelEnabled = boot.Btn_Cancel->isEnabled();
            if (byEsc)
                QTest::keyClick(&boot, Qt::Key_Escape);
            else
                boot.Btn_Cancel->click();
        };
        int result = plat::mrNone;
        QTimer::singleShot(0, &boot, [&] {
            setAddress("10", "0", "0", "9");
            boot.Btn_Update->click();
        });
        // The window closes by itself once the wait has ended; a guard closes it otherwise.
        QTimer::singleShot(0, &boot, [&] {
            // mrOk is not the result expected below, so a window that only the guard could close
            // fails the test and does not hang it.
            if (boot.isVisible()) boot.SetModalResult(plat::mrOk);
        });
        result = boot.ShowModal();
        pinger.whileWaiting = nullptr;
        EXPECT_TRUE(sawWaiting);
        EXPECT_TRUE(cancelEnabled);
        EXPECT_EQ(result, plat::mrCancel);
        EXPECT_EQ(pinger.calls, 2);  // no echo after the one under way
        EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
        EXPECT_FALSE(plat::ownVisible(boot.L_Waiting));
        EXPECT_EQ(g_LastIPAddress, QStringLiteral("192.168.2.205"));
        EXPECT_FALSE(plat::fileExists(app.file(QStringLiteral("Flash_Loader.xml"))));
    }
}

TEST_F(Boot, MissingUpdaterAndUnwritableFolderAreReported) {
    pinger.otherwise = FakePinger::Answer;
    withDialog([&] {
        setAddress("10", "0", "0", "9");
        boot.Btn_Update->click();
    });
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].contains(QStringLiteral("Flash_Loader.exe")));
    // The ping passed and the parameter file was written before the start failed, so the file is
    // there although no updater ran.
    EXPECT_TRUE(plat::fileExists(app.file(QStringLiteral("Flash_Loader.xml"))));

    // A program folder that cannot take the parameter file: the updater is not started.
    rec.clear();
    const QString updater = app.file(QStringLiteral("Flash_Loader.exe"));
    // Leaves its mark under a full path, so a start would be noticed whatever folder the script
    // ran in.
    writeAll(updater, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(app.file(QStringLiteral("ran"))).toUtf8());
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This folder was never created, so writing the parameter file into it must fail, while a
    // working script still lies in the real one.
    g_AppPath = app.file(QStringLiteral("gone"));
    withDialog([&] {
        setAddress("10", "0", "0", "9");
        boot.Btn_Update->click();
    });
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].contains(QStringLiteral("Flash_Loader.xml")));
    EXPECT_FALSE(plat::fileExists(app.file(QStringLiteral("ran"))));
}

TEST(SystemPinger, LoopbackAnswers) {
    auto pinger = plat::makeSystemPinger();
    plat::EchoReply r;
    try {
        r = pinger->echo(QStringLiteral("127.0.0.1"), 400, 1024);
    } catch (const std::exception& e) {
        // An exception from this first echo counts as the machine not allowing pings, so the test
        // is skipped there and does not fail.
        GTEST_SKIP() << "this machine forbids ICMP echo: " << e.what();
    }
    EXPECT_TRUE(r.answered);
    EXPECT_GT(r.bytes, 0);
    // Reached only where the first echo went through, so the exception here comes from the
    // address, 300 being no octet, and not from a missing permission.
    EXPECT_THROW(pinger->echo(QStringLiteral("300.1.1.1"), 400, 1024), std::runtime_error);
}

// Tab visits the two buttons in the order they are drawn, left to right; Esc is Cancel wherever the
// focus is: the window closes, nothing is written and nothing is pinged.
TEST_F(Boot, TabFollowsTheDrawnButtonsAndEscCancels) {
    // States the drawn order first, as the tab order below is only right in relation to it.
    ASSERT_LT(boot.Btn_Update->x(), boot.Btn_Cancel->x());
    withDialog([&] {
        QApplication::setActiveWindow(&boot);
        boot.CB_Update_Option_Read_Back->setFocus();
        QStringList visited;
        // Three steps go over both buttons and wrap round to the first octet.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(visited, (QStringList{"Btn_Update", "Btn_Cancel", "E_IP1"}));
        // Two steps back from the first octet pass Cancel and end on the update button, so the
        // order holds in both directions.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), boot.Btn_Update);
    });
    const struct {
        const char* name;
        std::function<QWidget*()> focus;
    } places[] = {
        {"an address edit", [&] { return static_cast<QWidget*>(boot.E_IP[2]); }},
        {"the options list", [&] { return static_cast<QWidget*>(boot.CB_Update_Options); }},
        {"the focused update button", [&] { return static_cast<QWidget*>(boot.Btn_Update); }},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        bool closed = false;
        QTimer::singleShot(0, &boot, [&] {
            QApplication::setActiveWindow(&boot);
            p.focus()->setFocus();
            QTest::keyClick(p.focus(), Qt::Key_Escape);
            // Read straight after the key, so the Esc itself must have closed the window. If it
            // did not, mrOk ends the modal loop and the comparison with mrCancel fails.
            closed = !boot.isVisible();
            if (!closed) boot.SetModalResult(plat::mrOk);
        });
        EXPECT_EQ(boot.ShowModal(), plat::mrCancel);
        EXPECT_TRUE(closed);
        EXPECT_EQ(pinger.calls, 0);
        EXPECT_FALSE(plat::fileExists(app.file(QStringLiteral("Flash_Loader.xml"))));
        EXPECT_EQ(g_LastIPAddress, QStringLiteral("192.168.2.205"));
        EXPECT_TRUE(rec.shown.empty());
    }
}

TEST_F(Boot, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    // Without the variable the test is skipped, so an ordinary run leaves no picture behind.
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save a picture of the window";
    withDialog([&] { EXPECT_TRUE(boot.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/boot.png"))); });
}

}  // namespace
