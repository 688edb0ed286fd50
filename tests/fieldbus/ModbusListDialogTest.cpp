// The Modbus master and Modbus TCP master windows as a user meets them, offscreen with recorded
// message boxes: the topic mode, the publish topics of the MQTT topic file and the positions a file
// keeps for them, the hidden write page, the header hints, and the TCP list's differences.
#include "fieldbus/UModbus_TCP_Master_Set_Access.h"
#include "controls/FadeButton.h"
#include "fieldbus/USetAccess.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// What xmllint reads at an XPath of a file: the independent view of what was written.
QString xpath(const QString& file, const QString& expression) {
    // Needs xmllint on the search path. One trailing newline, the one xmllint adds after its
    // result, is taken off so that callers can compare with the bare value.
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
    p.waitForFinished(60000);  // xmllint sets the time; the bound only ends a run that hangs
    QString v = QString::fromUtf8(p.readAllStandardOutput());
    if (v.endsWith(u'\n')) v.chop(1);
    return v;
}

// A null pointer in the list gives a row without the Topic attribute, which is not the same as an
// empty topic. Texts go in unescaped, so callers must pass them ready for XML. The one subscribe
// row, "sub", must not turn up among the publish topics.
QByteArray topicFile(std::initializer_list<const char*> topics) {
    QByteArray f = "<MQTT_Set_Topic><MQTT_Publish>";
    for (const char* t : topics) f += t ? QByteArray("<row Topic=\"") + t + "\" Retained=\"N\" QoS=\"0\" Mnemonic=\"\"/>"
                                        : QByteArray("<row Retained=\"N\" QoS=\"0\" Mnemonic=\"\"/>");
    return f + "</MQTT_Publish><MQTT_Subscribe><row Topic=\"sub\" Retained=\"N\" QoS=\"0\" Mnemonic=\"\"/>"
               "</MQTT_Subscribe></MQTT_Set_Topic><!--SW_VERSION = 1.003-->";
}

// Position is fixed at 7 because the topic mode hides that column: tests can then see whether the
// hidden value comes through an OK. indexTopic counts from 0, so "1" means the second publish
// topic, and "-1" stands for none.
QByteArray masterReadRow(const char* slave, const char* indexTopic, const char* mnemonic) {
    return QByteArray("<row Enable=\"Y\" Slave_ID=\"") + slave +
           "\" Type=\"Holding Register\" Address=\"0\" NPoint=\"2\" PollTime=\"1000\" MaxError=\"0\" Position=\"7\" "
           "Bit=\"\" Swap=\"N\" SwapWord=\"Y\" Index_Topic=\"" + indexTopic + "\" Mnemonic=\"" + mnemonic + "\"/>";
}

// Two write rules: one a user could save, one that breaks a rule.
const QByteArray kMasterWrite =
    "<Modbus_Write><row Enable=\"Y\" Slave_ID=\"3\" Type=\"Coil Status\" Address=\"10\" NPoint=\"8\" PollTime=\"0\" "
    "OnChange=\"Y\" OnCMD=\"N\" MaxError=\"0\" Position=\"1499\" Bit=\"0\" Swap=\"N\" SwapWord=\"N\" Mnemonic=\"w1\"/>"
    "<row Enable=\"Y\" Slave_ID=\"999\" Type=\"\" Address=\"x\" NPoint=\"0\" PollTime=\"\" OnChange=\"N\" "
    "OnCMD=\"Y\" MaxError=\"\" Position=\"1500\" Bit=\"9\" Swap=\"Y\" SwapWord=\"N\" Mnemonic=\"w2 &amp; more\"/>"
    "</Modbus_Write>";

// Without a second argument the file carries the two rules of kMasterWrite, of which the second is
// invalid; tests that want an empty write list pass an empty Modbus_Write element.
QByteArray masterFile(const QByteArray& readRows, const QByteArray& writeSection = kMasterWrite) {
    return "<EtherNetIP_to_Modbus><Modbus_Read>" + readRows + "</Modbus_Read>" + writeSection +
           "</EtherNetIP_to_Modbus><!--SW_VERSION = 1.111-->";
}

// Has the two attributes the serial list lacks, IP_Address and Port, ahead of Slave_ID. They shift
// the columns from Slave_ID on by two, so the topic is column 14 here and column 12 in the master
// list.
QByteArray tcpReadRow(const char* ip, const char* indexTopic, const char* mnemonic) {
    return QByteArray("<row Enable=\"Y\" IP_Address=\"") + ip +
           "\" Port=\"502\" Slave_ID=\"1\" Type=\"Input Register\" Address=\"0\" NPoint=\"2\" PollTime=\"1000\" "
           "MaxError=\"0\" Position=\"\" Bit=\"\" Swap=\"N\" SwapWord=\"N\" Index_Topic=\"" + indexTopic +
           "\" Mnemonic=\"" + mnemonic + "\"/>";
}

// Written without a version comment, which this list does not need in order to load; the single
// write rule is disabled.
QByteArray tcpFile(const QByteArray& readRows) {
    return "<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read>" + readRows +
           "</Modbus_Read><Modbus_Write><row Enable=\"N\" IP_Address=\"10.0.0.9\" Port=\"502\" Slave_ID=\"2\" "
           "Type=\"Holding Register\" Address=\"1\" NPoint=\"1\" PollTime=\"0\" OnChange=\"N\" OnCMD=\"N\" "
           "MaxError=\"0\" Position=\"4\" Bit=\"\" Swap=\"N\" SwapWord=\"N\" Mnemonic=\"tw\"/></Modbus_Write>"
           "</PROFINET_Master_to_Modbus_TCP_Master>";
}

// Each test gets its own temporary project folder and its own recorder of message boxes, so files
// and messages of one test cannot reach the next. Globals are not covered by that and are set or
// reset in SetUp and TearDown.
class ModbusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded before each test, since LayoutAndTexts writes its own captions into the global
        // Text_Table.
        Load_Default_Language();
        g_SWCode = QStringLiteral("KS73632");
        // Set_Files has to come after the path, here and in TearDown, so that the global file
        // names the tests write to lie in this test's folder.
        g_ProjectPath = app.path();
        Set_Files();
        // The row clipboard is global and outlives a window, so a row copied in one test could
        // otherwise be pasted in another.
        g_RowClipboard.clear();
    }
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
        // EnterMovesOnExceptInTheTcpReadGrid switches this on; left at 1 it would change how Enter
        // behaves in later tests.
        g_EnableJumpFieldTables = 0;
    }
    // Showing is what loads the files, so a test must write them before this call. Calling it
    // again on a window closed by OK or Cancel reads them anew, and several tests use that to
    // check what a second showing presents.
    template <class F>
    void open(F& form) {
        form.show();
        QApplication::processEvents();
    }
    // A user choosing item `item` of the topic drop-down in row `row`.
    static void chooseTopic(TModbusAccessForm& f, int column, int row, int item) {
        // Both calls are needed: the first puts the text in the cell, the second reports which
        // item was picked. With the topics a, a, b the text alone cannot tell item 0 from item 1
        // in the TCP list.
        f.CG_Modbus_Read->SetCells(column, row, f.List_Publish_Topic.at(item));
        f.CG_Modbus_Read->ComboChange(column, row, item, f.List_Publish_Topic.at(item));
    }

    TempAppDir app;
    RecordingDialogs rec;
};

TEST_F(ModbusWindow, LayoutAndTexts) {
    TFSetAccess m;
    TFModbus_TCP_Master_Set_Access t;
    EXPECT_EQ(m.ClientWidth(), 956);
    EXPECT_EQ(t.ClientWidth(), 1150);
    EXPECT_EQ(m.ClientHeight(), 337);
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Set Modbus Access"));
    EXPECT_EQ(t.windowTitle(), QStringLiteral("Set Modbus TCP Master Access"));
    EXPECT_EQ(t.L_SW_Desc()->text(), QStringLiteral("Set Modbus TCP Master Access"));
    EXPECT_EQ(t.font().family(), QStringLiteral("Verdena"));
    EXPECT_EQ(m.PageControl1->tabText(0), QStringLiteral("Modbus Read"));
    EXPECT_EQ(t.PageControl1->tabText(1), QStringLiteral("Modbus Write"));
    // One header row and 512 rules, the same limit the file reader has.
    EXPECT_EQ(m.CG_Modbus_Read->RowCount(), 513);
    EXPECT_EQ(t.CG_Modbus_Write->RowCount(), 513);
    EXPECT_EQ(m.CG_Modbus_Read->Cells(11, 0), QStringLiteral("SwapWord"));
    EXPECT_EQ(t.CG_Modbus_Read->Cells(13, 0), QStringLiteral("Swap Word"));
    EXPECT_EQ(t.CG_Modbus_Write->Cells(16, 0), QStringLiteral("Mnemonic"));
    EXPECT_EQ(m.CG_Modbus_Read->Columns().Items(12).Color(), TColor(16766421));
    // Modbus lets a master write coils and holding registers only, so the write page offers two
    // types where the TCP read page offers four.
    EXPECT_EQ(m.CG_Modbus_Write->Columns().Items(3).ComboItems(),
              (QStringList{QStringLiteral("Coil Status"), QStringLiteral("Holding Register")}));
    EXPECT_EQ(t.CG_Modbus_Read->Columns().Items(5).ComboItems().size(), 4);
    // One hint for each column after the row number: 13 and 14 here, and two more for the TCP list
    // with its address and port. Index 0 belongs to column 1, so entry 10 is the hint of column
    // 11, SwapWord.
    EXPECT_EQ(m.Hint_Modbus_Set_Access_Read.size(), 13);
    EXPECT_EQ(m.Hint_Modbus_Set_Access_Write.size(), 14);
    EXPECT_EQ(m.Hint_Modbus_Set_Access_Read[10], Text_Table[1392]);
    EXPECT_EQ(t.Hint_Modbus_Set_Access_Read.size(), 15);
    EXPECT_EQ(t.Hint_Modbus_Set_Access_Write.size(), 16);
    EXPECT_EQ(t.Hint_Modbus_Set_Access_Write[14], Text_Table[1603]);
    // The TCP list takes four captions from its texts; Copy and Paste keep their own.
    Text_Table[1502] = QStringLiteral("Conferma");
    Text_Table[1306] = QStringLiteral("Copia Riga");
    // The captions were set when the windows were built, so a changed text shows only after
    // Set_Lang has run again.
    t.Set_Lang();
    m.Set_Lang();
    EXPECT_EQ(t.Btn_OK->Caption(), QStringLiteral("Conferma"));
    EXPECT_EQ(t.Btn_InsRow->Caption(), QStringLiteral("Insert Row"));
    EXPECT_EQ(t.Btn_CopyRow->Caption(), QStringLiteral("Copy Row"));
    EXPECT_EQ(t.Btn_PasteRow->Caption(), QStringLiteral("Paste Row"));
    EXPECT_EQ(t.Btn_OK->toolTip(), Text_Table[1563]);
    EXPECT_EQ(m.Btn_CopyRow->Caption(), QStringLiteral("Copia Riga"));
}

TEST_F(ModbusWindow, TopicModeHidesTheWritePageAndTheDataAreaColumns) {
    TFSetAccess m;
    TFModbus_TCP_Master_Set_Access t;
    // The write page is made current before the window is shown, so that the check for index 0
    // below proves the showing itself leads back to the read page.
    m.PageControl1->setCurrentIndex(1);
    open(m);
    open(t);
    EXPECT_EQ(m.Working_Mode, 0);
    EXPECT_FALSE(m.PageControl1->isTabVisible(1));
    EXPECT_FALSE(t.PageControl1->isTabVisible(1));
    EXPECT_EQ(m.PageControl1->currentIndex(), 0);
    // Goes over the real columns, hidden ones included. In the master list 8 and 9 are Position
    // and Bit, and those from 14 on lie beyond Mnemonic, the last column in use; the TCP list has
    // each of them two further on.
    for (int c = 1; c < m.CG_Modbus_Read->TotalColCount(); ++c)
        EXPECT_EQ(m.CG_Modbus_Read->IsHiddenColumn(c), c == 8 || c == 9 || c >= 14) << c;
    for (int c = 1; c < t.CG_Modbus_Read->TotalColCount(); ++c)
        EXPECT_EQ(t.CG_Modbus_Read->IsHiddenColumn(c), c == 10 || c == 11 || c >= 16) << c;
    // ColCount counts the shown columns: 0 to 13 make 14, less the two hidden ones.
    EXPECT_EQ(m.CG_Modbus_Read->ColCount(), 12);
    EXPECT_EQ(m.CG_Modbus_Write->NumHiddenColumns(), 0);
    // Column 10 of the master write grid is Position, with the choices 0 to 1499. Columns() goes
    // by the real column, so the hidden Position of the TCP read grid can be asked for in the same
    // way.
    EXPECT_EQ(m.CG_Modbus_Write->Columns().Items(10).ComboItems().size(), 1500);
    EXPECT_EQ(t.CG_Modbus_Read->Columns().Items(10).ComboItems().last(), QStringLiteral("1499"));
    EXPECT_EQ(m.CG_Modbus_Read->Columns().Items(9).ComboItems().size(), 8);
    // The reset: numbers, "Y" in Enable, every other cell empty.
    EXPECT_EQ(m.CG_Modbus_Read->Cells(0, 512), QStringLiteral("512"));
    EXPECT_EQ(m.CG_Modbus_Write->Cells(1, 7), QStringLiteral("Y"));
    EXPECT_TRUE(m.CG_Modbus_Write->Cells(2, 7).isEmpty());
    // No list file and no topic file exists in this test: missing files are a normal start and
    // bring up no message.
    EXPECT_TRUE(rec.shown.empty());
}

// No road of the tab strip brings up the hidden write page: wheel notches either way, the arrow
// and Home/End keys on the focused strip, Ctrl+Tab and Ctrl+PgDown, and the tab's mnemonic.
TEST_F(ModbusWindow, NoRoadReachesTheHiddenWritePage) {
    TFSetAccess m;
    TFModbus_TCP_Master_Set_Access t;
    for (TModbusAccessForm* f : {static_cast<TModbusAccessForm*>(&m), static_cast<TModbusAccessForm*>(&t)}) {
        open(*f);
        QTabWidget* pc = f->PageControl1;
        QTabBar* bar = pc->tabBar();
        // The caption has no mnemonic of its own; the ampersand gives it Alt+W, so that this road
        // exists and can be tried.
        pc->setTabText(1, QStringLiteral("Modbus &Write"));
        f->activateWindow();
        // Key presses and focus need an active window, so without this the key checks could pass
        // just because no key arrived.
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        const QPoint at = bar->tabRect(0).center();
        // A wheel notch is 120 units. Down, up, down again and then three notches at once cover
        // both directions and a fast turn.
        for (const int delta : {-120, 120, -120, -360}) {
            QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(bar, &wheel);
            EXPECT_EQ(pc->currentIndex(), 0) << "wheel " << delta;
        }
        // The strip must have the focus, because the arrow and End keys are handled by the tab bar
        // and not by the page.
        bar->setFocus();
        for (const int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End, Qt::Key_Left}) {
            QTest::keyClick(bar, Qt::Key(key));
            EXPECT_EQ(pc->currentIndex(), 0) << "key " << key;
        }
        QTest::keyClick(pc, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(pc, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(pc->currentIndex(), 0) << "Ctrl+Tab, Ctrl+PgDown";
        QTest::keyClick(f, Qt::Key_W, Qt::AltModifier);
        EXPECT_EQ(pc->currentIndex(), 0) << "Alt+W";
        // The index alone would not show a page that became visible while the index stayed at 0.
        EXPECT_FALSE(f->TS_Modbus_Write->isVisible());
    }
}

// Should the write page come on screen all the same, its rules are checked at OK like any page the
// user can see: the write rule with Slave ID 999 is refused, and the file is left as it was.
TEST_F(ModbusWindow, AWritePageOnScreenIsCheckedAtOK) {
    writeAll(g_MQTTSetTopicFile, topicFile({"a", "b"}));
    writeAll(g_ModbusMSetAccessFile, masterFile(masterReadRow("1", "1", "r1")));
    // Taken before the window opens, so that a write during the showing would be noticed as well
    // as one at OK.
    const QByteArray before = readAll(g_ModbusMSetAccessFile);
    TFSetAccess m;
    open(m);
    // Setting the index from code gets past the hidden tab, which the wheel and the keys in the
    // test above do not.
    m.PageControl1->setCurrentIndex(1);
    m.Btn_OK_Click();
    // Row 2 breaks several rules, among them the address "x" and the position 1500, yet one
    // message is expected: the check ends at the first broken rule. Row 1 is valid and so is not
    // named.
    ASSERT_EQ(rec.errors().size(), 1) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(rec.errors()[0], QStringLiteral("Error row 2!! [Modbus Write] Slave ID must be between 1 and 247"));
    EXPECT_NE(m.ModalResult(), plat::mrOk);
    EXPECT_EQ(readAll(g_ModbusMSetAccessFile), before);
}

TEST_F(ModbusWindow, WriteRulesOfAFileSurviveAnOKUnchanged) {
    writeAll(g_MQTTSetTopicFile, topicFile({"a", "b"}));
    writeAll(g_ModbusMSetAccessFile, masterFile(masterReadRow("1", "1", "r1")));
    const QString before = app.file(QStringLiteral("before.xml"));
    // The original is kept as a file, because xmllint compares nothing itself: the same expression
    // is run on both files and the two answers are compared.
    QFile::copy(g_ModbusMSetAccessFile, before);
    TFSetAccess m;
    open(m);
    // The file stores position 1, counted from 0, and the list shows numbers counted from 1, hence
    // "2 - b".
    EXPECT_EQ(m.CG_Modbus_Read->Cells(12, 1), QStringLiteral("2 - b"));
    EXPECT_EQ(m.CG_Modbus_Write->Cells(2, 2), QStringLiteral("999"));
    m.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(m.ModalResult(), plat::mrOk);
    // Row 2 is the one with Slave ID 999. With the write page hidden it has to pass OK unchecked
    // and come out with its invalid values as they were. Attributes are compared one by one, so a
    // failure names the row and the attribute.
    for (int r = 1; r <= 2; ++r)
        for (const char* a : {"Enable", "Slave_ID", "Type", "Address", "NPoint", "PollTime", "OnChange", "OnCMD",
                              "MaxError", "Position", "Bit", "Swap", "SwapWord", "Mnemonic"}) {
            const QString x = QStringLiteral("string(//Modbus_Write/row[%1]/@%2)").arg(r).arg(QString::fromLatin1(a));
            EXPECT_EQ(xpath(g_ModbusMSetAccessFile, x), xpath(before, x)) << x.toStdString();
        }
    EXPECT_EQ(xpath(g_ModbusMSetAccessFile, QStringLiteral("count(//Modbus_Write/row)")), QStringLiteral("2"));
    // The read rule keeps its hidden Position and its topic's position, attribute by attribute.
    for (const char* x : {"//Modbus_Read/row/@*", "name(/*)", "/comment()"})
        EXPECT_EQ(xpath(g_ModbusMSetAccessFile, QString::fromLatin1(x)), xpath(before, QString::fromLatin1(x))) << x;
}

// What the file holds beyond what the window shows comes back from an OK as it was read: write
// rules below one whose key is empty (the write page is hidden, so no one could mend it), and the
// topic position of a disabled read rule beyond the topic list (validation passes it by).
TEST_F(ModbusWindow, HiddenWriteRowsAndADisabledRowsTopicSurviveAnOK) {
    writeAll(g_MQTTSetTopicFile, topicFile({"a", "b"}));
    // Takes the row by value, so the replacement works on a copy and the caller's row stays
    // enabled.
    const auto disabled = [](QByteArray row) { return row.replace("Enable=\"Y\"", "Enable=\"N\""); };
    // The middle row has a single blank as Slave_ID, which is the key of this list. The row
    // "below" is there to show that such a gap does not cut off the rows after it.
    const QByteArray masterWrite =
        "<Modbus_Write><row Enable=\"Y\" Slave_ID=\"3\" Type=\"Coil Status\" Address=\"10\" NPoint=\"8\" "
        "PollTime=\"0\" OnChange=\"Y\" OnCMD=\"N\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Swap=\"N\" "
        "SwapWord=\"N\" Mnemonic=\"w1\"/><row Enable=\"Y\" Slave_ID=\" \" Type=\"Holding Register\" Address=\"1\" "
        "NPoint=\"1\" PollTime=\"0\" OnChange=\"N\" OnCMD=\"N\" MaxError=\"0\" Position=\"2\" Bit=\"\" Swap=\"N\" "
        "SwapWord=\"N\" Mnemonic=\"gap\"/><row Enable=\"N\" Slave_ID=\"4\" Type=\"Holding Register\" Address=\"2\" "
        "NPoint=\"2\" PollTime=\"0\" OnChange=\"N\" OnCMD=\"Y\" MaxError=\"0\" Position=\"4\" Bit=\"\" Swap=\"Y\" "
        "SwapWord=\"N\" Mnemonic=\"below\"/></Modbus_Write>";
    // The key of the TCP list is IP_Address, empty in the middle row, again with a filled row
    // after it.
    const QByteArray tcpWrite =
        "<Modbus_Write><row Enable=\"Y\" IP_Address=\"10.0.0.9\" Port=\"502\" Slave_ID=\"2\" Type=\"Holding "
        "Register\" Address=\"1\" NPoint=\"1\" PollTime=\"0\" OnChange=\"N\" OnCMD=\"N\" MaxError=\"0\" "
        "Position=\"4\" Bit=\"\" Swap=\"N\" SwapWord=\"N\" Mnemonic=\"tw\"/><row Enable=\"Y\" IP_Address=\"\" "
        "Port=\"502\" Slave_ID=\"2\" Type=\"Holding Register\" Address=\"1\" NPoint=\"1\" PollTime=\"0\" "
        "OnChange=\"N\" OnCMD=\"N\" MaxError=\"0\" Position=\"6\" Bit=\"\" Swap=\"N\" SwapWord=\"N\" "
        "Mnemonic=\"gap\"/><row Enable=\"Y\" IP_Address=\"10.0.0.8\" Port=\"503\" Slave_ID=\"5\" Type=\"Coil "
        "Status\" Address=\"7\" NPoint=\"3\" PollTime=\"0\" OnChange=\"Y\" OnCMD=\"N\" MaxError=\"0\" "
        "Position=\"8\" Bit=\"1\" Swap=\"N\" SwapWord=\"N\" Mnemonic=\"below\"/></Modbus_Write>";
    TFSetAccess m;
    TFModbus_TCP_Master_Set_Access t;
    // Both lists run through the same steps. The file names are held by reference to the globals
    // that SetUp has filled, and each entry carries the bytes that serve as input and as the
    // expected outcome.
    const struct {
        const char* name;
        TModbusAccessForm* form;
        const QString& file;
        QByteArray bytes;
    } lists[] = {
        {"Modbus master", &m, g_ModbusMSetAccessFile,
         "<EtherNetIP_to_Modbus><Modbus_Read>" + masterReadRow("1", "1", "r1") +
             disabled(masterReadRow("2", "7", "off")) + disabled(masterReadRow("3", "-1", "none")) + "</Modbus_Read>" +
             masterWrite + "</EtherNetIP_to_Modbus><!--SW_VERSION = 1.111-->"},
        {"Modbus TCP master", &t, g_ModbusTCPMSetAccessFile,
         "<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read>" + tcpReadRow("10.0.0.1", "0", "r1") +
             disabled(tcpReadRow("10.0.0.2", "2", "off")) + disabled(tcpReadRow("10.0.0.3", "-1", "none")) +
             "</Modbus_Read>" + tcpWrite + "</PROFINET_Master_to_Modbus_TCP_Master>"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        writeAll(l.file, l.bytes);
        const QString before = app.file(QStringLiteral("before.xml"));
        writeAll(before, l.bytes);
        // The recorder is shared by both passes, so messages of the first must not count in the
        // second.
        rec.clear();
        open(*l.form);
        // Row 2 points to position 7 in the master list and 2 in the TCP list. With two topics
        // only 0 and 1 exist, so the cell shows nothing while the stored number is kept.
        EXPECT_TRUE(l.form->CG_Modbus_Read->Cells(l.form == &m ? 12 : 14, 2).isEmpty());
        l.form->Btn_OK_Click();
        EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
        EXPECT_EQ(l.form->ModalResult(), plat::mrOk);
        // Three rows prove that the gap and the row after it were both written; the attribute
        // comparison below then covers their content.
        EXPECT_EQ(xpath(l.file, QStringLiteral("count(//Modbus_Write/row)")), QStringLiteral("3"));
        for (const char* x : {"//Modbus_Write/row/@*", "//Modbus_Read/row/@*", "count(//Modbus_Read/row)"})
            EXPECT_EQ(xpath(l.file, QString::fromLatin1(x)), xpath(before, QString::fromLatin1(x))) << x;
        // The read rows' topic positions: the chosen one, the one beyond the list as it was, none.
        const char* const positions[] = {l.form == &m ? "1" : "0", l.form == &m ? "7" : "2", "-1"};
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(xpath(l.file, QStringLiteral("string(//Modbus_Read/row[%1]/@Index_Topic)").arg(r)),
                      QString::fromLatin1(positions[r - 1]))
                << r;
    }
}

// The two equal topics are the point of this test: the number in front makes "1 - a" and "2 - a"
// different texts, so a cell shows which of them it means.
TEST_F(ModbusWindow, NumberedTopicsAndThePositionEachRowStores) {
    writeAll(g_MQTTSetTopicFile, topicFile({"a", "a", "b"}));
    writeAll(g_ModbusMSetAccessFile,
             masterFile(masterReadRow("1", "1", "second a") + masterReadRow("2", "0", "first a") +
                        masterReadRow("3", "7", "beyond"), "<Modbus_Write/>"));
    TFSetAccess m;
    open(m);
    EXPECT_EQ(m.List_Publish_Topic,
              (QStringList{QStringLiteral("1 - a"), QStringLiteral("2 - a"), QStringLiteral("3 - b")}));
    EXPECT_EQ(m.CG_Modbus_Read->Columns().Items(12).ComboItems(), m.List_Publish_Topic);
    EXPECT_EQ(m.CG_Modbus_Read->Cells(12, 1), QStringLiteral("2 - a"));
    // Returns the position counted from 0, which is the number the file stores, and not the
    // 1-based number in the text.
    EXPECT_EQ(m.ComboItem_Topic(1), 1);
    EXPECT_EQ(m.CG_Modbus_Read->Cells(12, 2), QStringLiteral("1 - a"));
    // A position beyond the list shows an empty cell, which OK refuses.
    EXPECT_TRUE(m.CG_Modbus_Read->Cells(12, 3).isEmpty());
    // Row 3 is enabled, so the empty topic is refused here; a disabled row with the same position
    // passes, as the test above shows.
    m.Btn_OK_Click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error row 3!! [Modbus Read] Select a Topic")});
    rec.clear();
    // Row 3 takes item 1 and row 2 takes item 2, while row 1 is left alone. The file should then
    // hold 1, 2, 1, where row 1 shows that an untouched row keeps its position.
    chooseTopic(m, 12, 3, 1);
    chooseTopic(m, 12, 2, 2);
    m.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(xpath(g_ModbusMSetAccessFile, QStringLiteral("string(//Modbus_Read/row[1]/@Index_Topic)")),
              QStringLiteral("1"));
    EXPECT_EQ(xpath(g_ModbusMSetAccessFile, QStringLiteral("string(//Modbus_Read/row[2]/@Index_Topic)")),
              QStringLiteral("2"));
    EXPECT_EQ(xpath(g_ModbusMSetAccessFile, QStringLiteral("string(//Modbus_Read/row[3]/@Index_Topic)")),
              QStringLiteral("1"));

    // The topic table renamed its first entry: the row at that position shows the new name.
    writeAll(g_MQTTSetTopicFile, topicFile({"a", "renamed", "b"}));
    // Row 1 stores position 1 and not the text, so it follows the entry at index 1 and shows its
    // new name.
    open(m);
    EXPECT_EQ(m.CG_Modbus_Read->Cells(12, 1), QStringLiteral("2 - renamed"));
}

// Without numbers the two equal topics look the same in the grid, so the text of a cell cannot say
// which one is meant. The position has to be kept with the row, through inserting, deleting,
// copying and pasting.
TEST_F(ModbusWindow, TcpTopicsAreBareAndARowKeepsTheEqualTopicItWasBoundTo) {
    writeAll(g_MQTTSetTopicFile, topicFile({"a", "a", "b"}));
    writeAll(g_ModbusTCPMSetAccessFile,
             tcpFile(tcpReadRow("10.0.0.1", "1", "second a") + tcpReadRow("10.0.0.2", "0", "first a") +
                     tcpReadRow("10.0.0.3", "-1", "none")));
    TFModbus_TCP_Master_Set_Access t;
    open(t);
    EXPECT_EQ(t.List_Publish_Topic, (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(t.CG_Modbus_Read->Cells(14, 1), QStringLiteral("a"));
    EXPECT_EQ(t.CG_Modbus_Read->Cells(14, 2), QStringLiteral("a"));
    // Position -1 means no topic and shows an empty cell.
    EXPECT_TRUE(t.CG_Modbus_Read->Cells(14, 3).isEmpty());
    // Item 1 is the second "a"; the positions of the rows are now 1, 0, 1.
    chooseTopic(t, 14, 3, 1);
    // The binding moves with its row: a row inserted above, then the first row copied below.
    t.CG_Modbus_Read->SetRow(1);
    // Puts an empty row at 1 and moves the others down; the "Y" checked next is the reset value of
    // a new row.
    t.Btn_InsRowClick();
    EXPECT_EQ(t.CG_Modbus_Read->Cells(1, 1), QStringLiteral("Y"));
    t.CG_Modbus_Read->SetRow(1);
    // The answer must be queued before the click, as the question is asked and answered within it.
    // After the deletion the rows stand where they were: 1, 0, 1.
    rec.answers = {plat::Answer::Yes};
    t.Btn_DelRow_Click();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Are you sure to delete the Row number 1")});
    rec.clear();
    // Row 2 holds position 0, so its copy in row 4 must store 0 as well. Looking the text "a" up
    // in the list would also give 0, but for rows 1 and 3 it would give the wrong position.
    t.CG_Modbus_Read->SetRow(2);
    t.Btn_CopyRowClick();
    t.CG_Modbus_Read->SetRow(4);
    t.Btn_PasteRowClick();
    t.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    const char* expected[] = {"1", "0", "1", "0"};
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(xpath(g_ModbusTCPMSetAccessFile, QStringLiteral("string(//Modbus_Read/row[%1]/@Index_Topic)").arg(r)),
                  QString::fromLatin1(expected[r - 1]))
            << r;
    // No version comment; a file with one loads the same.
    EXPECT_EQ(xpath(g_ModbusTCPMSetAccessFile, QStringLiteral("count(/comment())")), QStringLiteral("0"));
    EXPECT_TRUE(readAll(g_ModbusTCPMSetAccessFile).startsWith("<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read>"));
    writeAll(g_ModbusTCPMSetAccessFile, readAll(g_ModbusTCPMSetAccessFile) + "<!--SW_VERSION = 1.111-->");
    // Showing the window again loads the file it has just written, now with a version comment
    // after the root. The pasted row, the bound position and the write rule must all be there.
    open(t);
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(t.CG_Modbus_Read->Cells(15, 4), QStringLiteral("first a"));
    EXPECT_EQ(t.ComboItem_Topic(1), 1);
    EXPECT_EQ(t.CG_Modbus_Write->Cells(16, 1), QStringLiteral("tw"));
}

TEST_F(ModbusWindow, TcpAddressAndPortAreChecked) {
    TFModbus_TCP_Master_Set_Access t;
    open(t);
    // The values for columns 1 to 15 in order, so column c takes entry c - 1. The address has
    // three parts and the topic in column 14 is empty: the test mends one fault at a time and
    // expects the next message.
    const char* row[] = {"Y", "192.168.1", "502", "1", "Coil Status", "0", "8", "1000", "0", "", "", "N", "N", "", "m"};
    for (int c = 1; c <= 15; ++c) t.CG_Modbus_Read->SetCells(c, 1, QString::fromLatin1(row[c - 1]));
    t.Btn_OK_Click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error row 1!! [Modbus Read] Slave IP Address must be a valid TCP "
                                                       "IP Address (Ex. 192.168.1.125)")});
    // A refused OK must not create the file.
    EXPECT_FALSE(plat::fileExists(g_ModbusTCPMSetAccessFile));
    rec.clear();
    t.CG_Modbus_Read->SetCells(2, 1, QStringLiteral("192.168.1.125"));
    t.CG_Modbus_Read->SetCells(3, 1, QStringLiteral("65536"));
    t.Btn_OK_Click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error row 1!! [Modbus Read] Port must be between 0 and 65535")});
    rec.clear();
    // Port 0 is the lower bound and is accepted, which shows in the next message being about the
    // topic.
    t.CG_Modbus_Read->SetCells(3, 1, QStringLiteral("0"));
    t.Btn_OK_Click();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error row 1!! [Modbus Read] Select a Topic")});
    // The window stays open after a refusal, so the user can correct the row.
    EXPECT_TRUE(t.isVisible());
}

TEST_F(ModbusWindow, HeaderHintsFollowTheRealColumn) {
    TFSetAccess m;
    TFModbus_TCP_Master_Set_Access t;
    open(m);
    open(t);
    // Swap is real column 10, shown 8th behind the hidden Position and Start Bit.
    EXPECT_EQ(m.CG_Modbus_Read->CellHint(0, 8), Text_Table[1352]);
    // If both texts were equal, the check above could not tell the right hint from that of another
    // column.
    EXPECT_NE(Text_Table[1352], Text_Table[1350]);
    // Topic is real column 12, shown 10th for the same reason. In the write grid, which hides
    // nothing, shown column 10 is real column 10, so the same number gives another hint.
    EXPECT_EQ(m.CG_Modbus_Read->CellHint(0, 10), Text_Table[1353]);  // Topic
    EXPECT_EQ(m.CG_Modbus_Write->CellHint(0, 10), Text_Table[1364]);
    // The TCP read grid shows no header hint; its write grid does.
    for (int c = 1; c < t.CG_Modbus_Read->ColCount(); ++c) EXPECT_TRUE(t.CG_Modbus_Read->CellHint(0, c).isEmpty()) << c;
    EXPECT_EQ(t.CG_Modbus_Write->CellHint(0, 2), Text_Table[1584]);
    EXPECT_EQ(t.CG_Modbus_Write->CellHint(0, 15), Text_Table[1603]);
}

TEST_F(ModbusWindow, EnterMovesOnExceptInTheTcpReadGrid) {
    TFSetAccess m;
    TFModbus_TCP_Master_Set_Access t;
    open(m);
    open(t);
    g_EnableJumpFieldTables = 1;
    // Each grid starts from the same cell, row 2 and column 2, so a step to column 3 or none at
    // all can be read from Col().
    for (TExColumnGrid* g : {m.CG_Modbus_Read, t.CG_Modbus_Write, t.CG_Modbus_Read}) {
        g->SetRow(2);
        g->SetCol(2);
    }
    EXPECT_TRUE(m.CG_Modbus_Read->KeyPress(QChar(13)));
    EXPECT_EQ(m.CG_Modbus_Read->Col(), 3);
    EXPECT_TRUE(t.CG_Modbus_Write->KeyPress(QChar(13)));
    // The TCP read grid's own handler leaves Enter alone (the grid itself then keeps it in the
    // read-only cell), and the cell does not move.
    QChar enter(13);
    // The handler gets the key by reference and could clear it to swallow it. Calling it directly
    // separates its own behaviour from that of the grid, which KeyPress tries afterwards.
    t.CG_Modbus_Read->OnKeyPress(t.CG_Modbus_Read, enter);
    EXPECT_EQ(enter, QChar(13));
    t.CG_Modbus_Read->KeyPress(QChar(13));
    EXPECT_EQ(t.CG_Modbus_Read->Col(), 2);
}

TEST_F(ModbusWindow, ATopicRowWithoutTopicIsReportedOnceAndTheShowingGoesOn) {
    writeAll(g_MQTTSetTopicFile, topicFile({"a", "b", "c"}));
    writeAll(g_ModbusMSetAccessFile, masterFile(masterReadRow("1", "2", "third"), "<Modbus_Write/>"));
    TFSetAccess m;
    open(m);
    EXPECT_EQ(m.CG_Modbus_Read->Cells(12, 1), QStringLiteral("3 - c"));
    // These edits, the selected row and the copy are leftovers made on purpose. They must be gone
    // after Cancel and a second showing, which proves that the reload goes through to its end in
    // spite of the topic message.
    m.CG_Modbus_Read->SetCells(13, 1, QStringLiteral("cancelled edit"));
    m.CG_Modbus_Read->SetCells(2, 5, QStringLiteral("9"));
    m.CG_Modbus_Read->SetRow(1);
    m.Btn_CopyRowClick();
    ASSERT_TRUE(m.Do_Copy_In_Read);
    m.Btn_Cancel->click();

    // The null pointer leaves the second row without its Topic attribute.
    writeAll(g_MQTTSetTopicFile, topicFile({"a", nullptr, "c"}));
    open(m);
    EXPECT_EQ(rec.errors(),
              QStringList{QStringLiteral("Error in \"MQTT_Set_Topic.xml\": section \"MQTT_Publish\", row 2: the "
                                         "attribute \"Topic\" is missing (1 row in all). Such a row is listed as an "
                                         "empty topic.")});
    // The faulty row keeps its place as an empty entry. Were it left out, "c" would move to
    // position 1 and the rule stored with position 2 would lose its topic.
    EXPECT_EQ(m.List_Publish_Topic,
              (QStringList{QStringLiteral("1 - a"), QStringLiteral("2 - "), QStringLiteral("3 - c")}));
    EXPECT_EQ(m.CG_Modbus_Read->Cells(13, 1), QStringLiteral("third"));
    EXPECT_EQ(m.CG_Modbus_Read->Cells(12, 1), QStringLiteral("3 - c"));
    // Row 5 is not in the file, so this cell is empty only if the showing resets the table before
    // it loads.
    EXPECT_TRUE(m.CG_Modbus_Read->Cells(2, 5).isEmpty());
    EXPECT_FALSE(m.Do_Copy_In_Read);  // the showing ran to its end
    rec.clear();
    m.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    // The position is written back as it was read, so a faulty topic file does not change the
    // rules.
    EXPECT_EQ(xpath(g_ModbusMSetAccessFile, QStringLiteral("string(//Modbus_Read/row/@Index_Topic)")),
              QStringLiteral("2"));
}

TEST_F(ModbusWindow, Screenshot) {
    // Pictures are made on request only; without the variable the test counts as skipped and
    // writes nothing.
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the windows";
    writeAll(g_MQTTSetTopicFile, topicFile({"plant/line1/temp", "plant/line1/pressure"}));
    writeAll(g_ModbusMSetAccessFile, masterFile(masterReadRow("1", "0", "Boiler") + masterReadRow("2", "1", "Pump")));
    writeAll(g_ModbusTCPMSetAccessFile, tcpFile(tcpReadRow("192.168.1.125", "1", "Meter")));
    TFSetAccess m;
    TFModbus_TCP_Master_Set_Access t;
    // The pointers are of the base class TAccessListForm, so one loop serves both windows. The
    // names begin with a slash because they are appended directly to the folder.
    const std::pair<TAccessListForm*, const char*> shots[] = {{&m, "/modbus-list.png"}, {&t, "/modbus-tcp-list.png"}};
    for (const auto& [form, name] : shots) {
        open(*form);
        EXPECT_TRUE(form->grab().save(QString::fromLocal8Bit(dir) + QString::fromLatin1(name)));
        // Cancel closes the window without checking or saving, so the next picture is taken with
        // this one out of the way.
        form->Btn_Cancel->click();
    }
}

}  // namespace
