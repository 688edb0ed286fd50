// The Scan & Decode window against a fake engine: its states and buttons, the progress lines as
// drawn, the result trees and the wireless table, key entry, saving, and a close in mid-scan.
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "mbus/MBusMeters.h"
#include "mbus/UInsertKeyWireless.h"
#include "mbus/UModbusStartAdd_SD.h"
#include "mbus/UScanDecode.h"
#include "mbus/UScanModbusStart.h"
#include "tests/mbus/FakeScanEngine.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/GridCells.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace mbus;
using testing_support::RecordingDialogs;

using namespace scan_fake;

namespace {

// Fixture for the window tests. Each test gets a fresh window that has taken over a FakeEngine;
// the raw pointer engine lets the test set what the engine reports and read what the window asked
// of it. The meter lists, the ParGen path and the three dialogs are globals, so SetUp resets them
// and TearDown puts them back or clears them.
class ScanDecode : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Language();
        g_MBusSlaveList.Clear();
        g_WMBusSlaveList.Clear();
        // The ParGen path points into the temporary directory, where no such file exists until a
        // test writes one. The IP boxes therefore start from their designed values, whatever the
        // machine running the test has.
        savedParGen_ = g_ParGenFile;
        g_ParGenFile = dir.filePath(QStringLiteral("ParGen.xml"));
        FInsertKeyWireless = new TFInsertKeyWireless();
        FScanModbusStart = new TFScanModbusStart();
        FModbusStartAdd_SD = new TFModbusStartAdd_SD();
        auto e = std::make_unique<FakeEngine>();
        // The plain pointer has to be taken before the move, as the unique_ptr is empty
        // afterwards. It is good only as long as the window keeps the engine.
        engine = e.get();
        w = std::make_unique<TFScanDecode>(nullptr, std::move(e));
        w->FileName_MBus = dir.filePath(QStringLiteral("M_Bus.xml"));
    }
    void TearDown() override {
        // The window goes first, while the dialogs and the meter lists it works with still exist.
        // From here on engine must not be used.
        w.reset();
        delete FInsertKeyWireless;
        delete FScanModbusStart;
        delete FModbusStartAdd_SD;
        FInsertKeyWireless = nullptr;
        FScanModbusStart = nullptr;
        FModbusStartAdd_SD = nullptr;
        g_ParGenFile = savedParGen_;
        g_MBusSlaveList.Clear();
        g_WMBusSlaveList.Clear();
    }

    // Names the shown buttons in the fixed order of this loop, not by their place on the screen.
    // isHidden() looks at the button's own hidden flag, so it also answers for a window that was
    // never shown, where isVisible() would be false for all of them.
    QStringList shownButtons() const {
        QStringList names;
        for (TFadeButton* b : {w->Btn_StartScan, w->Btn_StopScan, w->Btn_AbortScan, w->Btn_NewScan, w->Btn_SaveConf,
                               w->Btn_SaveConfManual})
            if (!b->isHidden()) names << b->objectName();
        return names;
    }
    // The buttons stand in a row, 8 pixels apart, the first where Start Scan stands.
    void expectButtonRow() const {
        // Start Scan gives the starting x even when it is hidden itself. In state 2, Stop must
        // stand at that x and Abort at that x plus the width of Stop plus 8; hidden buttons take
        // up no room.
        int x = w->Btn_StartScan->x();
        for (TFadeButton* b : {w->Btn_StartScan, w->Btn_StopScan, w->Btn_AbortScan, w->Btn_NewScan, w->Btn_SaveConf,
                               w->Btn_SaveConfManual}) {
            if (b->isHidden()) continue;
            EXPECT_EQ(b->x(), x) << b->objectName().toStdString();
            x += b->width() + 8;
        }
    }
    // Plays the end of a scan without waiting for the real timer: the fake is set to idle with a
    // result, then the timer handler is called by hand. The tests use 0 for a normal end and 2 for
    // a failed one.
    void finishScan(int result = 0) {
        // The flag must drop before the handler runs. While inScan is true the handler leaves the
        // window in its scanning state, so the result would not be looked at.
        engine->inScan = false;
        engine->result = result;
        w->T_InScanTimer();
    }
    // The engine's reports are queued for the window, not applied inside the call. One pass of the
    // event loop delivers them, so tests that read the list or the table call this first.
    void applyReports() { QCoreApplication::processEvents(); }
    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < w->LB_AvailableDevice->count(); ++i) out << w->LB_AvailableDevice->item(i)->text();
        return out;
    }

    QTemporaryDir dir;
    // Stands in for the message boxes: it records what would have been shown, and answers holds
    // the replies to the questions a test expects.
    RecordingDialogs rec;
    FakeEngine* engine = nullptr;
    std::unique_ptr<TFScanDecode> w;

private:
    QString savedParGen_;
};

TEST_F(ScanDecode, WiredStatesAndTheirButtons) {
    w->show();
    EXPECT_TRUE(engine->run) << "showing opens the engine's run gate";
    EXPECT_EQ(w->Window_State, 1);
    EXPECT_EQ(shownButtons(), QStringList{QStringLiteral("Btn_StartScan")});
    EXPECT_FALSE(w->P_TreeView->isVisibleTo(w.get()));
    EXPECT_EQ(w->ClientHeight(), 523);
    EXPECT_FALSE(w->CB_ScanMethod->isVisibleTo(w.get())) << "the wired scan only";

    w->Btn_StartScan->click();
    EXPECT_EQ(engine->starts, 1);
    // No control has been touched yet, so these are the designed settings as they reach the
    // engine: the four IP boxes joined with dots, the baud rate as a number rather than a list
    // index, and a cut of 3.
    EXPECT_EQ(engine->ipCom, QStringLiteral("192.168.2.205"));
    EXPECT_EQ(engine->baud, 2400);
    EXPECT_EQ(engine->parity, 1);
    EXPECT_EQ(engine->cutAfter, 3);
    EXPECT_EQ(w->Window_State, 2);
    EXPECT_EQ(shownButtons(), (QStringList{QStringLiteral("Btn_StopScan"), QStringLiteral("Btn_AbortScan")}));
    expectButtonRow();
    EXPECT_EQ(w->L_ScanProgress->text(), Text_Table[3318]);
    EXPECT_TRUE(w->LB_AvailableDevice->isVisibleTo(w.get()));
    EXPECT_TRUE(w->T_InScan->isActive());

    // Stop and Abort reach the engine only while it scans.
    w->Btn_StopScan->click();
    w->Btn_AbortScan->click();
    EXPECT_EQ(engine->stops, 1);
    EXPECT_EQ(engine->aborts, 1);

    // Still scanning: the timer only comes round again.
    w->T_InScanTimer();
    EXPECT_EQ(w->Window_State, 2);
    EXPECT_TRUE(w->T_InScan->isActive());

    // The window counts the wired meters from this global list when the scan ends, so one entry
    // here must appear as 1 in L_Num_Slave.
    g_MBusSlaveList.Add(wiredMeter(5, 2));
    finishScan();
    EXPECT_FALSE(w->T_InScan->isActive());
    EXPECT_EQ(w->Window_State, 3);
    EXPECT_EQ(shownButtons(), (QStringList{QStringLiteral("Btn_NewScan"), QStringLiteral("Btn_SaveConf"),
                                           QStringLiteral("Btn_SaveConfManual")}));
    expectButtonRow();
    EXPECT_EQ(w->L_ScanProgress->text(), Text_Table[3319]);
    EXPECT_EQ(w->L_Num_Slave->text(), QStringLiteral("1"));
    EXPECT_FALSE(w->LB_AvailableDevice->isVisibleTo(w.get()));

    w->Btn_NewScan->click();
    EXPECT_EQ(w->Window_State, 1);
    EXPECT_EQ(g_MBusSlaveList.Count(), 0) << "New Scan frees the wired results";
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(ScanDecode, SaveNodeAddressButtonHiddenForFamiliesWithoutIt) {
    // The two result states follow different rules. Codes 6, 11, 15 and 20 lose the button after a
    // wired scan (state 3), but only 15 loses it after a wireless one (state 5). Code 6, for
    // example, is hidden in state 3 and shown in state 5; 18 and 0 show it in both.
    for (int code : {6, 11, 15, 20, 18, 0}) {
        w->XML_Code_Dev = code;
        // The state is set directly, with no scan and no shown window, which is enough because the
        // check looks at the button's own hidden flag.
        w->Form_Style(3);
        const bool expected = !(code == 6 || code == 11 || code == 15 || code == 20);
        EXPECT_EQ(!w->Btn_SaveConfManual->isHidden(), expected) << code;
        w->Form_Style(5);
        EXPECT_EQ(!w->Btn_SaveConfManual->isHidden(), code != 15) << code;
    }
}

TEST_F(ScanDecode, WirelessStatesAndTheirButtons) {
    // Form_Type is set before the window is shown. With 1 the client area is 571 high instead of
    // the 523 of the wired-only window, and the scan method comes into use.
    w->Form_Type = 1;
    w->show();
    EXPECT_EQ(w->ClientHeight(), 571);
    w->CB_ScanMethod->setCurrentIndex(1);
    EXPECT_TRUE(w->E_Port->isVisibleTo(w.get()));
    EXPECT_EQ(w->E_Port->text(), QStringLiteral("10001"));
    EXPECT_FALSE(w->E_Port->isReadOnly()) << "editable for this gateway";
    EXPECT_FALSE(w->CB_ScanBy->isVisibleTo(w.get()));
    EXPECT_TRUE(w->CB_wMBus_Mode->isVisibleTo(w.get()));
    EXPECT_FALSE(w->CB_MBus_Baud->isVisibleTo(w.get()));
    EXPECT_FALSE(w->CB_Opt_SND_NKE->isVisibleTo(w.get()));

    w->CB_wMBus_Mode->setCurrentIndex(2);  // N1
    w->Btn_StartScan->click();
    EXPECT_EQ(engine->wirelessStarts, 1);
    EXPECT_EQ(engine->port, 10001);
    // The engine gets a mode number, not the position in the box: entry 2 is passed on as 15.
    EXPECT_EQ(engine->mode, 15);
    EXPECT_EQ(w->Window_State, 4);
    EXPECT_EQ(shownButtons(), (QStringList{QStringLiteral("Btn_StopScan"), QStringLiteral("Btn_AbortScan")}));
    EXPECT_TRUE(w->P_View_Wireless->isVisibleTo(w.get()));
    finishScan();
    EXPECT_EQ(w->Window_State, 5);
    EXPECT_EQ(shownButtons(), (QStringList{QStringLiteral("Btn_NewScan"), QStringLiteral("Btn_SaveConf"),
                                           QStringLiteral("Btn_SaveConfManual")}));
    expectButtonRow();
}

TEST_F(ScanDecode, WirelessPortBoxByDeviceCode) {
    const struct {
        int code;
        const char* text;
        bool readOnly;
    } cases[] = {{18, "10001", false}, {12, "10001", true}, {15, "10001", true}, {3, "4000", false}};
    w->Form_Type = 1;
    w->show();
    for (const auto& c : cases) {
        // Each round starts from an editable box holding 4000, because the round before may have
        // left 10001 and a read-only box. If 4000 is still there afterwards, as for code 3, the
        // window has not touched the port.
        w->E_Port->setReadOnly(false);
        w->E_Port->setText(QStringLiteral("4000"));
        w->XML_Code_Dev = c.code;
        // A combo box signals a change only when its index really changes, so the method goes back
        // to 0 before it is set to 1. Without that step the later rounds would stay on 1 and the
        // new device code would have no effect on the port.
        w->CB_ScanMethod->setCurrentIndex(0);
        w->CB_ScanMethod->setCurrentIndex(1);
        EXPECT_EQ(w->E_Port->text(), QString::fromLatin1(c.text)) << c.code;
        EXPECT_EQ(w->E_Port->isReadOnly(), c.readOnly) << c.code;
        EXPECT_TRUE(w->E_Port->isVisibleTo(w.get())) << c.code;
    }
}

TEST_F(ScanDecode, UdpPortOutsideItsRangeIsRefused) {
    w->Form_Type = 1;
    w->XML_Code_Dev = 3;  // a family whose port box keeps what is typed
    w->show();
    w->CB_ScanMethod->setCurrentIndex(1);
    // The message names the range the check keeps: the numbers just outside it are refused with
    // the message, the bounds themselves start the scan.
    const QRegularExpressionMatch range =
        QRegularExpression(QStringLiteral("between (\\d+) and (\\d+)")).match(Port_Range_Text());
    // If the message did not match, both captures would be empty and read as 0, and the loop below
    // would try bounds that mean nothing. The test therefore stops here.
    ASSERT_TRUE(range.hasMatch()) << Port_Range_Text().toStdString();
    const int low = range.captured(1).toInt(), high = range.captured(2).toInt();
    // Besides the two numbers just outside the range, a word and an empty box must be refused too,
    // with the same single message.
    for (const QString& bad : {QString::number(low - 1), QString::number(high + 1), QStringLiteral("port"), QString()}) {
        rec.clear();
        w->E_Port->setText(bad);
        w->Btn_StartScan->click();
        EXPECT_EQ(rec.errors(), QStringList{Port_Range_Text()}) << bad.toStdString();
    }
    EXPECT_EQ(engine->wirelessStarts, 0);
    for (const int good : {high, low}) {
        w->E_Port->setText(QString::number(good));
        w->Btn_StartScan->click();
        EXPECT_EQ(engine->port, good);
        // The scan has to be ended and New Scan pressed before the second bound is tried, since a
        // start while the engine still scans is refused.
        finishScan();
        w->Btn_NewScan->click();
    }
    EXPECT_EQ(engine->wirelessStarts, 2);
}

TEST_F(ScanDecode, FailedScanAndStartWhileScanning) {
    w->show();
    w->Btn_StartScan->click();
    // A second start while the engine scans: the message, nothing else.
    g_MBusSlaveList.Add(wiredMeter(1, 1));
    // Called directly because the Start button is hidden while scanning. The refusal has to come
    // before the start clears the list, which is why the meter added above must still be counted
    // below.
    w->StartScan();
    EXPECT_EQ(rec.errors(), QStringList{Text_Table[3326]});
    EXPECT_EQ(engine->starts, 1);
    EXPECT_EQ(g_MBusSlaveList.Count(), 1) << "the results are left alone";
    EXPECT_EQ(w->Window_State, 2);

    rec.clear();
    finishScan(2);
    EXPECT_EQ(rec.errors(), QStringList{Text_Table[3329]});
    // The meter found before the failure stays listed.
    EXPECT_EQ(w->Window_State, 3);
    EXPECT_EQ(w->L_Num_Slave->text(), QStringLiteral("1"));
}

// A scan that fails keeps what it found, listed and saveable as after a normal end, and says why it
// failed: "device not found" only when the device did not answer.
TEST_F(ScanDecode, FailedScanKeepsItsMetersAndNamesItsCause) {
    // One row of the table: how the scan fails, how many meters it had found by then, and what
    // must follow. The expected state is 1 when nothing was found, otherwise 3 for a wired and 5
    // for a wireless scan.
    struct Case {
        const char* name;
        bool wireless;
        int failure;
        QString detail;
        int meters;
        QString message;
        int state;
    };
    const QString device = Text_Table[3329];
    const Case cases[] = {
        {"wired, device silent, nothing found", false, TMBusScanDecode::sfDevice, {}, 0, device, 1},
        {"wired, send failed after two meters", false, TMBusScanDecode::sfTransport,
         QStringLiteral("UDP send failed: Network is unreachable (101)"), 2,
         QStringLiteral("The scan ended: the gateway could not be reached (UDP send failed: Network is unreachable "
                        "(101))."),
         3},
        {"wireless, key refused", true, TMBusScanDecode::sfKeyLoad, {}, 2,
         QStringLiteral("The radio module did not take the key, so the scan ended. The meters heard so far stay "
                        "listed."),
         5},
        {"wireless, module silent after a meter was heard", true, TMBusScanDecode::sfDevice, {}, 1, device, 5},
        {"wireless, nothing heard", true, TMBusScanDecode::sfDevice, {}, 0, device, 1},
        {"report not written", false, TMBusScanDecode::sfReport, {}, 1,
         QStringLiteral("The scan ended, but its report could not be written."), 3},
    };
    // Form type 1 lets one window run both kinds of scan. All cases share that window, so each has
    // to leave it in state 1 for the next.
    w->Form_Type = 1;
    w->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->CB_ScanMethod->setCurrentIndex(c.wireless ? 1 : 0);
        w->Btn_StartScan->click();
        for (int i = 0; i < c.meters; ++i) {
            if (c.wireless) {
                // The first wireless meter is encrypted and the others are readable, so a failed
                // scan is checked with both kinds. The meter is put in place before it is reported
                // by its index.
                putWireless(i, i == 0);
                engine->heard(i, nullptr);
            } else {
                g_MBusSlaveList.Add(wiredMeter(i + 1, 2));
            }
        }
        // The reports must be applied before the scan is ended, so that the rows are in the table
        // when the window decides which state to enter.
        applyReports();
        rec.clear();
        engine->failure = c.failure;
        engine->failureMessage = c.detail;
        finishScan(2);
        EXPECT_EQ(rec.errors(), QStringList{c.message});
        EXPECT_EQ(w->Window_State, c.state);
        // With no meters the window is already back in state 1, with nothing to save and no New
        // Scan to press, so the rest of the round is skipped.
        if (c.meters == 0) continue;
        if (c.wireless) {
            // The heading takes one row, so two meters make a table of three rows.
            EXPECT_EQ(w->SG_Wireless->RowCount(), c.meters + 1);
        } else {
            EXPECT_EQ(w->L_Num_Slave->text(), QString::number(c.meters));
        }
        // Saved as after a normal end.
        QFile::remove(w->FileName_MBus);
        // The file of an earlier case is gone by now, so saving asks no question and the message
        // that it was saved is the only text recorded.
        rec.clear();
        w->Btn_SaveConf->click();
        EXPECT_EQ(rec.texts(), QStringList{Text_Table[3330]});
        const QByteArray xml = testing_support::readAll(w->FileName_MBus);
        // The search text ends in a space, so it finds opening tags that carry attributes and not
        // the closing ones. The count is then the number of meters written.
        EXPECT_EQ(xml.count("<Nodo "), c.meters);
        w->Btn_NewScan->click();
    }
}

TEST_F(ScanDecode, NotNumbersFallBackToTheDesignedBaudAndCut) {
    w->show();
    // The box is made editable so that it can hold a text its list does not offer. Text that is no
    // number falls back to 2400 baud and a cut of 3, and the scan still starts; a number out of
    // range is refused instead, as the next test shows.
    w->CB_MBus_Baud->setEditable(true);
    w->CB_MBus_Baud->setEditText(QStringLiteral("fast"));
    w->E_Opt_Cut_After->setText(QStringLiteral("x"));
    w->Btn_StartScan->click();
    EXPECT_EQ(engine->baud, 2400);
    EXPECT_EQ(engine->cutAfter, 3);
}

// The most frames read from one meter: a number outside 1..249 neither starts a scan (the last
// results stay) nor goes into the network file.
TEST_F(ScanDecode, CutAfterOutsideItsRangeIsRefused) {
    g_MBusSlaveList.Add(wiredMeter(5, 1));
    w->show();
    for (const char* bad : {"0", "250", "-3", "2147483647"}) {
        SCOPED_TRACE(bad);
        rec.clear();
        w->E_Opt_Cut_After->setText(QString::fromLatin1(bad));
        // The states are switched by hand so that one bad value is tried in both places that read
        // it: Start in state 1 and Save in state 3. The refused start must leave the meter in the
        // list.
        w->Form_Style(1);
        w->Btn_StartScan->click();
        EXPECT_EQ(rec.errors(), QStringList{Cut_After_Range_Text()});
        EXPECT_EQ(g_MBusSlaveList.Count(), 1);
        rec.clear();
        w->Form_Style(3);
        w->Btn_SaveConf->click();
        EXPECT_EQ(rec.errors(), QStringList{Cut_After_Range_Text()});
    }
    EXPECT_EQ(engine->starts, 0);
    EXPECT_TRUE(engine->saves.empty());
    for (const int good : {1, 249}) {
        rec.clear();
        w->E_Opt_Cut_After->setText(QString::number(good));
        // Without an old file the save goes straight to the engine and asks nothing, so the record
        // can be read at once. Start is tried after it with the same number.
        QFile::remove(w->FileName_MBus);
        w->Form_Style(3);
        w->Btn_SaveConf->click();
        ASSERT_FALSE(engine->saves.empty());
        EXPECT_EQ(engine->saves.back().Cut_After, good);
        w->Form_Style(1);
        w->Btn_StartScan->click();
        EXPECT_EQ(engine->cutAfter, good);
        finishScan();
        w->Btn_NewScan->click();
    }
}

TEST_F(ScanDecode, PrimaryScanLinesAreDrawnBlueAndRedInTwoParts) {
    w->show();
    w->Btn_StartScan->click();
    // The arguments as the window uses them: 2 reports one address, then comes the address, then 1
    // for found or 0 for not found, and last 1 for a primary or 2 for a secondary scan. So (2, 6,
    // 0, 1) becomes the line for ID 6 marked as not found.
    engine->progress(2, 5, 1, 1);
    engine->progress(2, 6, 0, 1);
    engine->progress(1, 0, 0, 1);  // a primary scan's start adds nothing
    applyReports();
    ASSERT_EQ(lines(), (QStringList{QStringLiteral("ID = 5\t"), QStringLiteral("ID = 6\t[NOT FOUND]")}));

    QCoreApplication::processEvents();  // the list lays out its new lines before it is drawn
    const QImage image = w->LB_AvailableDevice->viewport()->grab().toImage();
    // Counts the pixels of one list row that satisfy pred, either in its first 70 pixels or in the
    // rest. Row positions are in logical pixels while the grabbed picture may be finer, so each
    // position is multiplied by the device pixel ratio before it is looked up.
    auto count = [&](int row, bool left, auto pred) {
        const QRect r = w->LB_AvailableDevice->visualItemRect(w->LB_AvailableDevice->item(row));
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = left ? r.left() : r.left() + 70; x < (left ? r.left() + 70 : r.right()); ++x)
                if (pred(QColor(image.pixel(x * image.devicePixelRatio(), y * image.devicePixelRatio())))) ++n;
        return n;
    };
    // The limits leave room for softened letter edges, yet no pixel can count as both red and
    // blue. White background and black text count as neither.
    auto red = [](QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
    EXPECT_GT(count(0, true, blue), 0);
    EXPECT_EQ(count(0, true, red) + count(0, false, red), 0);
    EXPECT_GT(count(1, true, red), 0) << "\"ID = 6\" left of pixel 70";
    EXPECT_GT(count(1, false, red), 0) << "\"[NOT FOUND]\" from pixel 70";
    EXPECT_EQ(count(1, true, blue) + count(1, false, blue), 0);
}

TEST_F(ScanDecode, SecondaryScanLines) {
    w->show();
    w->CB_ScanBy->setCurrentIndex(1);
    w->Btn_StartScan->click();
    engine->progress(1, 0, 0, 2);
    // Secondary addresses are written as eight hex digits, so 0x1234AB gets two leading zeros,
    // while primary addresses are plain decimal.
    engine->progress(2, 0x1234AB, 1, 2);
    // This address has its top bit set, so it would turn negative if it were handled as a signed
    // 32-bit number.
    engine->progress(2, 0x87654321, 1, 2);
    engine->progress(3, 0, 0, 2);
    applyReports();
    EXPECT_EQ(lines(), (QStringList{Text_Table[3327], QStringLiteral("ID = 001234AB"), QStringLiteral("ID = 87654321"),
                                    Text_Table[3328]}));
}

TEST_F(ScanDecode, ReportsOfAnEarlierScanAreDropped) {
    w->show();
    w->Btn_StartScan->click();
    // A copy of the first scan's callback stands for an engine that reports late. One call is
    // queued before that scan ends and another comes after the second scan has begun; both must
    // vanish, leaving ID 9 from the callback of the second scan.
    const TUpdateSlaveList first = engine->progress;
    first(2, 1, 1, 1);  // queued, not yet applied
    finishScan();
    w->Btn_NewScan->click();
    w->Btn_StartScan->click();
    first(2, 2, 1, 1);
    engine->progress(2, 9, 1, 1);
    applyReports();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("ID = 9\t")});
}

TEST_F(ScanDecode, WirelessMeterHeardTwiceUpdatesItsRow) {
    w->Form_Type = 1;
    w->show();
    w->CB_ScanMethod->setCurrentIndex(1);
    w->Btn_StartScan->click();
    // The window hands this callback over when a wireless scan starts. The calls below need it, so
    // the test stops here if it is missing.
    ASSERT_TRUE(engine->heard);
    putWireless(0, true);
    engine->heard(0, nullptr);
    applyReports();
    ASSERT_EQ(w->SG_Wireless->RowCount(), 2);
    EXPECT_EQ(w->SG_Wireless->Cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(w->SG_Wireless->Cells(7, 1), QStringLiteral("KAM(2C2D)"));
    EXPECT_EQ(w->SG_Wireless->Cells(8, 1), QStringLiteral("12345678"));
    // The value is shown in decimal with its hex form in brackets: 27 is 1B.
    EXPECT_EQ(w->SG_Wireless->Cells(9, 1), QStringLiteral("27 (1B)"));
    EXPECT_EQ(w->SG_Wireless->Cells(11, 1), QStringLiteral("-60"));
    int image = -1;
    EXPECT_TRUE(w->SG_Wireless->GetImageIdx(12, 1, image));
    EXPECT_EQ(image, 0);
    // All 13 columns of an encrypted meter's row carry this colour, and its image is 0. Once the
    // meter is readable the row turns to 0xA8FFA8 and the image to 1.
    for (int c = 0; c < 13; ++c) EXPECT_EQ(cellColor(*w->SG_Wireless, c, 1), plat::TColor(0xB9BBFF)) << c;

    putWireless(1, false);
    engine->heard(1, nullptr);
    // Heard again, now readable and nearer: the same row changes.
    putWireless(0, false, 5);
    engine->heard(0, nullptr);
    applyReports();
    // Three reports give three rows, not four: the heading, meter 0 and meter 1. The second report
    // for meter 0 finds its old row by the index, where the value moves from -60 to -65.
    EXPECT_EQ(w->SG_Wireless->RowCount(), 3);
    EXPECT_EQ(w->SG_Wireless->Cells(11, 1), QStringLiteral("-65"));
    EXPECT_TRUE(w->SG_Wireless->GetImageIdx(12, 1, image));
    EXPECT_EQ(image, 1);
    EXPECT_EQ(cellColor(*w->SG_Wireless, 5, 1), plat::TColor(0xA8FFA8));
    EXPECT_EQ(w->SG_Wireless->Cells(0, 2), QStringLiteral("2"));

    // The next start frees the meters: reports still queued from before are dropped with them.
    engine->heard(1, nullptr);
    finishScan();
    w->Btn_NewScan->click();
    EXPECT_EQ(w->SG_Wireless->RowCount(), 3) << "New Scan keeps the wireless results";
    w->Btn_StartScan->click();
    applyReports();
    // An emptied table still has the heading and one row. The checks below show that this row is
    // blank: no number, no image, and a white background.
    EXPECT_EQ(w->SG_Wireless->RowCount(), 2);
    EXPECT_EQ(w->SG_Wireless->Cells(0, 1), QString());
    EXPECT_FALSE(w->SG_Wireless->GetImageIdx(12, 1, image));
    EXPECT_EQ(cellColor(*w->SG_Wireless, 3, 1), plat::clWhite);
}

TEST_F(ScanDecode, KeyEntryOnlyForEncryptedRows) {
    w->show();
    putWireless(0, false);
    putWireless(1, true);
    bool opened = false;
    // A timer of 0 fires in the next event loop to run. If the dialog opened, that would be the
    // dialog's own loop and the modal widget would be found; here nothing opens, so it fires in
    // processEvents below and finds none.
    QTimer::singleShot(0, [&] { opened = QApplication::activeModalWidget() == FInsertKeyWireless; });
    w->SG_WirelessDblClickCell(1, 3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(engine->keyIndex);

    // This has to be set up before the double click, which does not return until the dialog
    // closes. The lambda runs inside the dialog, types the key and presses OK.
    QTimer::singleShot(0, [&] {
        opened = QApplication::activeModalWidget() == FInsertKeyWireless;
        FInsertKeyWireless->E_Key->setText(QStringLiteral("0102030405060708090A0B0C0D0E0F11"));
        FInsertKeyWireless->Btn_OK->click();
    });
    w->SG_WirelessDblClickCell(2, 3);
    EXPECT_TRUE(opened);
    ASSERT_TRUE(engine->keyIndex);
    // Table row 2 is meter index 1, because row 0 is the heading.
    EXPECT_EQ(*engine->keyIndex, 1);
    // Two hex digits make one byte, so 0A gives 10 and the closing 11 gives 0x11, which is 17 and
    // not 11.
    const std::array<uint8_t, 16> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x11};
    EXPECT_EQ(engine->key, expected);
    EXPECT_TRUE(rec.shown.empty());
    const QRect inside = w->rect();
    EXPECT_TRUE(inside.contains(w->mapFromGlobal(FInsertKeyWireless->pos()))) << "kept inside the window";
}

// A click anywhere in a wireless row selects the whole row; the table does not scroll sideways.
TEST_F(ScanDecode, ClickedWirelessRowIsSelectedWhole) {
    w->Form_Type = 1;
    w->show();
    w->CB_ScanMethod->setCurrentIndex(1);
    w->Btn_StartScan->click();
    putWireless(0, false);
    putWireless(1, true);
    engine->heard(0, nullptr);
    engine->heard(1, nullptr);
    applyReports();
    TExStringGrid& g = *w->SG_Wireless;
    // The column is turned into its place on the screen first, since the rectangle is that of a
    // displayed cell.
    const QRect cell = cellRect(g, g.DisplColIndex(2), 2);
    ASSERT_FALSE(cell.isEmpty());
    // The click must go to the child widget that lies at that point, not to the grid itself, with
    // the position translated into the child's coordinates.
    QWidget* area = g.childAt(cell.center());
    ASSERT_NE(area, nullptr);
    const int scrolled = g.LeftCol();
    // The second click lands on a row that is already selected; it must neither clear the
    // selection nor scroll the table.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(area, Qt::LeftButton, {}, area->mapFrom(&g, cell.center()));
        EXPECT_FALSE(g.GetRowSelect(1)) << i;
        EXPECT_TRUE(g.GetRowSelect(2)) << i;
        EXPECT_EQ(g.Selection(), (plat::TGridRect{g.FixedCols(), 2, g.ColCount() - 1, 2})) << i;
        EXPECT_EQ(g.ColCount() - g.FixedCols(), 13) << i;
        EXPECT_EQ(g.LeftCol(), scrolled) << i;
    }
}

// The key dialog opens at the mouse, moved left and up only as far as the window's client area asks.
TEST_F(ScanDecode, KeyDialogAtTheMouseInsideTheWindow) {
    w->show();
    putWireless(0, true);
    const QSize dialog = FInsertKeyWireless->size();
    // The two directions are limited separately. If the window were 800 wide and the dialog 300, a
    // mouse at x 795 would put the dialog at 500, while y 60 would stay 60 as long as the dialog
    // fits below it.
    const struct {
        QPoint mouse;
        QPoint expected;
    } cases[] = {
        {{40, 60}, {40, 60}},
        {{w->width() - 5, 60}, {w->width() - dialog.width(), 60}},
        {{40, w->height() - 5}, {40, w->height() - dialog.height()}},
        {{w->width() - 5, w->height() - 5}, {w->width() - dialog.width(), w->height() - dialog.height()}},
    };
    for (const auto& c : cases) {
        QCursor::setPos(w->mapToGlobal(c.mouse));
        // On a platform that ignores setPos the dialog would open somewhere else and the
        // comparison would say nothing, so the test stops with a reason.
        ASSERT_EQ(w->mapFromGlobal(QCursor::pos()), c.mouse) << "the platform moves no mouse";
        QPoint at;
        QTimer::singleShot(0, [&] {
            // The place is read while the dialog is still open, before Cancel closes it and lets
            // the double click return.
            at = w->mapFromGlobal(FInsertKeyWireless->pos());
            FInsertKeyWireless->Btn_Cancel->click();
        });
        w->SG_WirelessDblClickCell(1, 0);
        EXPECT_EQ(at, c.expected) << c.mouse.x() << "," << c.mouse.y();
    }
    EXPECT_FALSE(engine->keyIndex) << "Cancel passes no key";
}

TEST_F(ScanDecode, RefusedKeyIsTold) {
    // Insert_Key is called without the dialog, so only the engine's answer decides: a refusal
    // brings one error, an accepted key stays silent.
    engine->acceptKey = false;
    w->Insert_Key(0, QStringLiteral("0102030405060708090A0B0C0D0E0F11"));
    EXPECT_EQ(rec.errors(), QStringList{Key_Refused_Text()});
    rec.clear();
    engine->acceptKey = true;
    w->Insert_Key(0, QStringLiteral("0102030405060708090A0B0C0D0E0F11"));
    EXPECT_TRUE(rec.shown.empty()) << "a key taken is not announced";
}

TEST(ScanDecodeKey, DigitPairsBecomeBytes) {
    const std::array<uint8_t, 16> mixed{0xAB, 0, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    // The text has 32 characters for 16 bytes: AB, then ZZ which is no hex number and becomes 0,
    // then 12, twelve pairs of 00, and FF. The bad pair takes up its own byte, so those after it
    // do not shift.
    EXPECT_EQ(TFScanDecode::Key_Bytes(QStringLiteral("AB") + QStringLiteral("ZZ") + QStringLiteral("12") +
                                      QString(24, u'0') + QStringLiteral("FF")),
              mixed)
        << "a pair that is no number gives 0";
}

TEST_F(ScanDecode, DotInAnIpBoxMovesOnAndIsDropped) {
    w->show();
    w->activateWindow();
    w->E_IP[0]->setFocus();
    // The box is emptied first so that the typed 10 stands alone instead of joining the designed
    // 192.
    w->E_IP[0]->clear();
    QTest::keyClicks(w->E_IP[0], QStringLiteral("10."));
    EXPECT_EQ(w->E_IP[0]->text(), QStringLiteral("10"));
    EXPECT_EQ(w->focusWidget(), w->E_IP[1]);
    // The second box still holds its designed 168. Typing 7 must leave 7 and not 1687, so its old
    // text has to give way when the focus arrives.
    QTest::keyClicks(w->E_IP[1], QStringLiteral("7"));
    EXPECT_EQ(w->E_IP[1]->text(), QStringLiteral("7")) << "the next box's number is replaced";
    w->E_IP[3]->setFocus();
    w->E_IP[3]->clear();
    QTest::keyClicks(w->E_IP[3], QStringLiteral("7."));
    EXPECT_EQ(w->E_IP[3]->text(), QStringLiteral("7"));
    EXPECT_EQ(w->focusWidget(), w->E_IP[3]) << "the fourth box leads nowhere";
}

TEST_F(ScanDecode, IpAddressFromParGenByDeviceCode) {
    // Without the file the designed address stays.
    w->XML_Code_Dev = 18;
    w->show();
    EXPECT_EQ(QStringList({w->E_IP[0]->text(), w->E_IP[1]->text(), w->E_IP[2]->text(), w->E_IP[3]->text()}),
              (QStringList{"192", "168", "2", "205"}));
    // The file is read when the window is shown, so it has to be hidden and shown again to pick up
    // the file written below.
    w->hide();
    testing_support::writeAll(g_ParGenFile,
                              "<ParGen><Ethernet_IP1>10</Ethernet_IP1><Ethernet_IP2>1</Ethernet_IP2>"
                              "<Ethernet_IP4>9</Ethernet_IP4><PROFINET_IP1>172</PROFINET_IP1></ParGen>");
    w->show();
    EXPECT_EQ(QStringList({w->E_IP[0]->text(), w->E_IP[1]->text(), w->E_IP[2]->text(), w->E_IP[3]->text()}),
              (QStringList{"10", "1", "2", "9"}))
        << "a missing element leaves its box";
    w->hide();
    // Code 11 takes its address from the PROFINET elements instead of the Ethernet ones. The file
    // holds only the first of these, so only the first box is checked.
    w->XML_Code_Dev = 11;
    w->show();
    EXPECT_EQ(w->E_IP[0]->text(), QStringLiteral("172"));
}

TEST_F(ScanDecode, SaveAsksAboutAnExistingFile) {
    g_MBusSlaveList.Add(wiredMeter(5, 1));
    w->show();
    w->Form_Style(3);
    testing_support::writeAll(w->FileName_MBus, "<M-Bus_Network><Nodo ID_Primary=\"9\"/></M-Bus_Network>");

    // Cancel must end the save before the engine is asked, so the question is the only text
    // recorded.
    rec.answers = {plat::Answer::Cancel};
    w->Btn_SaveConf->click();
    EXPECT_TRUE(engine->saves.empty());
    EXPECT_EQ(rec.texts(), QStringList{Text_Table[3337]});

    rec.clear();
    rec.answers = {plat::Answer::Yes};
    w->Btn_SaveConf->click();
    ASSERT_EQ(engine->saves.size(), 1u);
    EXPECT_EQ(engine->saves[0].Append, 1);
    EXPECT_EQ(engine->saves[0].Mod_Start, 1);
    EXPECT_EQ(engine->saves[0].File_Name, w->FileName_MBus);
    EXPECT_EQ(rec.texts(), (QStringList{Text_Table[3337], Text_Table[3330]}));
    plat::XmlDocument doc;
    ASSERT_TRUE(doc.load(w->FileName_MBus));
    // One Nodo was in the file and one meter is in the list, which makes two. Answering No below
    // starts from these two and must leave one.
    EXPECT_EQ(doc.root().childElements(QStringLiteral("Nodo")).size(), 2u) << "appended";

    rec.clear();
    rec.answers = {plat::Answer::No};
    w->Btn_SaveConf->click();
    ASSERT_EQ(engine->saves.size(), 2u);
    EXPECT_EQ(engine->saves[1].Append, 0);
    ASSERT_TRUE(doc.load(w->FileName_MBus));
    EXPECT_EQ(doc.root().childElements(QStringLiteral("Nodo")).size(), 1u) << "replaced";
}

TEST_F(ScanDecode, SaveWithoutAFileReplacesAndFillsTheRecord) {
    g_MBusSlaveList.Add(wiredMeter(5, 1));
    w->show();
    w->CB_MBus_Baud->setCurrentIndex(5);
    w->CB_MBus_Parity->setCurrentIndex(2);
    w->CB_Opt_SND_NKE->setChecked(true);
    w->E_Opt_Cut_After->setText(QStringLiteral("7"));
    w->Form_Style(3);
    w->Btn_SaveConf->click();
    ASSERT_EQ(engine->saves.size(), 1u);
    const TSaveConfXML& d = engine->saves[0];
    EXPECT_EQ(d.Append, 0);
    // The record carries the positions in the baud and parity boxes, not the values they show,
    // unlike the start of a scan, where the engine gets the baud rate itself.
    EXPECT_EQ(d.Index_Baud, 5);
    EXPECT_EQ(d.Index_Par, 2);
    EXPECT_EQ(d.SND_NKE, 1);
    EXPECT_EQ(d.Reset_App, 0);
    EXPECT_EQ(d.Cut_After, 7);
    EXPECT_EQ(d.StartModnode, 0);
    EXPECT_EQ(d.XML_Code_Dev, 18);
    EXPECT_EQ(rec.texts(), QStringList{Text_Table[3330]});
}

TEST_F(ScanDecode, StartDialogsForTheModbusFamilies) {
    g_MBusSlaveList.Add(wiredMeter(5, 1));
    g_MBusSlaveList.Add(wiredMeter(6, 1));
    // Under this code a save can open a further dialog: one for the node address of each meter, or
    // one for the first register when appending. Under the default code 18, appending goes through
    // with register 1 and no dialog.
    w->XML_Code_Dev = 13;
    w->show();
    w->Form_Style(3);

    // Node addresses: the dialog lists the meters; Cancel saves nothing.
    QTimer::singleShot(0, [&] { FModbusStartAdd_SD->Btn_Cancel->click(); });
    w->Btn_SaveConfManual->click();
    EXPECT_TRUE(engine->saves.empty());
    // The heading and two meters. Column 0 joins the primary address and the meter's number, and
    // column 1 holds the node address, which stands at 1 until it is changed.
    EXPECT_EQ(FModbusStartAdd_SD->sga->RowCount(), 3);
    EXPECT_EQ(FModbusStartAdd_SD->sga->Cells(0, 1), QStringLiteral("5 - 12345678"));
    EXPECT_EQ(FModbusStartAdd_SD->sga->Cells(1, 2), QStringLiteral("1"));

    QTimer::singleShot(0, [&] {
        // Only the second meter's address is changed, so the saved array is 1 for the first meter
        // and 300 for the second, in the order of the list.
        FModbusStartAdd_SD->sga->SetCells(1, 2, QStringLiteral("300"));
        FModbusStartAdd_SD->CB_En_NodeState->setChecked(true);
        FModbusStartAdd_SD->Btn_OK->click();
    });
    w->Btn_SaveConfManual->click();
    ASSERT_EQ(engine->saves.size(), 1u);
    EXPECT_EQ(engine->saves[0].StartModnode, 1);
    EXPECT_EQ(engine->saves[0].SMN_Array, (std::vector<int32_t>{1, 300}));
    EXPECT_TRUE(engine->saves[0].En_NodeState);

    // Appending a plain save asks for the first register.
    rec.answers = {plat::Answer::Yes};
    // The save above left a file, so two things come in turn: the question, answered Yes by rec,
    // and then the dialog for the first register, filled in by this timer.
    QTimer::singleShot(0, [&] {
        FScanModbusStart->E_StartModAdd->setText(QStringLiteral("100"));
        FScanModbusStart->Btn_OK->click();
    });
    w->Btn_SaveConf->click();
    ASSERT_EQ(engine->saves.size(), 2u);
    EXPECT_EQ(engine->saves[1].Append, 1);
    EXPECT_EQ(engine->saves[1].Mod_Start, 100);
}

TEST_F(ScanDecode, CloseInMidScanLetsTheEngineFinishItsAbort) {
    w->show();
    w->Btn_StartScan->click();
    // Closing sends the abort but leaves the run gate open, as the engine needs its loop to
    // finish. The timer handler shuts the gate once it finds that the scan is over.
    w->close();
    EXPECT_EQ(engine->aborts, 1);
    EXPECT_TRUE(engine->run) << "the engine still has to switch the gateway back";
    EXPECT_TRUE(w->Close_Pending());

    // A start meanwhile is refused.
    w->StartScan();
    EXPECT_EQ(rec.errors(), QStringList{Text_Table[3326]});

    // The engine is still busy here, so this call must change nothing; the gate closes at the
    // second call, after inScan has dropped.
    w->T_InScanTimer();
    EXPECT_TRUE(engine->run);
    engine->inScan = false;
    engine->result = 2;
    rec.clear();
    w->T_InScanTimer();
    EXPECT_FALSE(engine->run) << "the loop idles once the engine is done";
    EXPECT_TRUE(rec.shown.empty()) << "nothing is reported for a closed window";

    // Closed while idle: the gate closes at once.
    w->show();
    EXPECT_TRUE(engine->run);
    w->close();
    EXPECT_FALSE(engine->run);
}

TEST_F(ScanDecode, CyclicModeCountsScansThatMissTheTarget) {
    w->show();
    // In cyclic mode the timer handler starts the next scan when one ends and adds 1 to
    // Error_Cyclic if the scan did not find 30 meters. The first scan finds none, so the count
    // goes to 1.
    w->Ciclic1Click();
    EXPECT_TRUE(w->Cyclic_Scan);
    EXPECT_EQ(engine->starts, 1);
    finishScan();
    EXPECT_EQ(w->Error_Cyclic, 1) << "no meter of 30";
    EXPECT_EQ(engine->starts, 2) << "the next scan starts at once";
    // Exactly the target of 30, so the scan that ends now adds no error and the count stays at 1.
    for (int i = 0; i < 30; ++i) g_MBusSlaveList.Add(wiredMeter(i + 1, 0));
    engine->inScan = false;
    engine->result = 0;
    // The scan's own start emptied the list: fill it as the engine would, then end it.
    w->T_InScanTimer();
    EXPECT_EQ(w->Error_Cyclic, 1);
    EXPECT_EQ(w->L_Title_Cyclic->text(), QStringLiteral("1"));
}

}  // namespace

namespace {

// Pictures of the settings (state 1), the wired results (3) and the wireless results (5). Saved
// when SCREENSHOT_DIR is set.
TEST_F(ScanDecode, Screenshot) {
    const QByteArray shots = qgetenv("SCREENSHOT_DIR");
    // An ordinary test run has no folder for the pictures, so the test is skipped instead of
    // writing files or failing.
    if (shots.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the window";
    const int hold = qEnvironmentVariableIntValue("SCREENSHOT_HOLD_MS");
    auto save = [&](const char* name) {
        // Pending events are processed first, so that queued reports and layout changes are in the
        // picture.
        QCoreApplication::processEvents();
        // Only for a person looking on: the window stays as shown for the time asked.
        if (hold > 0) QTest::qWait(hold);
        EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(shots) + u'/' + QString::fromLatin1(name)));
    };
    w->Form_Type = 1;
    w->show();
    save("scan-decode-1.png");

    w->Btn_StartScan->click();
    engine->progress(2, 1, 1, 1);
    engine->progress(2, 2, 0, 1);
    engine->progress(2, 3, 1, 1);
    applyReports();
    save("scan-decode-2.png");
    // These match the progress lines above: meters 1 and 3 answered and 2 did not, so two results
    // are listed.
    g_MBusSlaveList.Add(wiredMeter(1, 2));
    g_MBusSlaveList.Add(wiredMeter(3, 1));
    finishScan();
    save("scan-decode-3.png");

    w->Btn_NewScan->click();
    w->CB_ScanMethod->setCurrentIndex(1);
    w->Btn_StartScan->click();
    putWireless(0, true);
    putWireless(1, false, 7);
    engine->heard(0, nullptr);
    engine->heard(1, nullptr);
    applyReports();
    finishScan();
    // A row is clicked before the picture is taken so that it also shows how a selected row looks.
    w->SG_WirelessClickCell(2, 3);
    save("scan-decode-5.png");
}

}  // namespace
