// The BACnet client's window and its EDE import as a user meets them, offscreen with recorded
// message boxes: layout and texts, the network kind from the parameter file, the file written and
// read, the hint, and the import from a chosen EDE file through the import window.
#include "building/BACnetClientSchema.h"
#include "building/UBACnetAccess.h"
#include "building/UImportEDEFile.h"
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

using namespace bacnetclient;

// In front of the recording service: notes the folder and filter the open dialog starts with.
class OpenDialogSpy : public plat::UserDialogs {
public:
    // Installs itself as the dialog service while it lives, so code that asks plat for a dialog
    // reaches the spy first and the recorder behind it.
    explicit OpenDialogSpy(testing_support::RecordingDialogs& rec) : rec_(rec) { plat::setDialogs(this); }
    // Hands the service back to the recorder, so plat is not left with a pointer to a destroyed
    // spy. The fixture holds the spy as a member of the derived class, and the recorder comes from
    // the base, so the recorder is still alive here.
    ~OpenDialogSpy() override { plat::setDialogs(&rec_); }
    void error(const QString& text) override { rec_.error(text); }
    void warning(const QString& text) override { rec_.warning(text); }
    void information(const QString& text) override { rec_.information(text); }
    plat::Answer questionYesNo(const QString& text) override { return rec_.questionYesNo(text); }
    plat::Answer questionYesNoCancel(const QString& text) override { return rec_.questionYesNoCancel(text); }
    // Notes folder and filter before forwarding, so a dialog the recorder answers as cancelled
    // leaves an entry too. The test of the starting folder relies on that.
    std::optional<QString> openFile(const QString& title, const QString& folder, const QString& filter) override {
        folders << folder;
        filters << filter;
        return rec_.openFile(title, folder, filter);
    }
    std::optional<QString> saveFile(const QString& title, const QString& folder, const QString& fileName,
                                    const QString& filter) override {
        return rec_.saveFile(title, folder, fileName, filter);
    }
    // Both lists grow by one entry per open dialog, in call order, so index i in one belongs to
    // index i in the other.
    QStringList folders, filters;

private:
    testing_support::RecordingDialogs& rec_;
};

// Adds to the list window fixture what the BACnet client needs: a clean import folder, a parameter
// file with a chosen network kind, and a complete EDE import driven without a user.
class BACnetClientWindow : public building_tests::ListWindow {
protected:
    void SetUp() override {
        ListWindow::SetUp();
        // The import folder is a global that outlives any window. Left over from an earlier test,
        // it would become the starting folder of the first open dialog, which is expected to be
        // empty.
        g_EDEImportPath.clear();
    }
    void TearDown() override {
        g_EDEImportPath.clear();
        ListWindow::TearDown();
    }
    // Replaces the whole parameter file with one that holds just the kind. The window picks the
    // kind up when it is shown, so call this before open(); a window already on screen keeps its
    // old header.
    static void kind(int k) {
        writeAll(g_ParGenFile, "<ParGen><BACnet_Master_Type>" + QByteArray::number(k) + "</BACnet_Master_Type></ParGen>");
    }
    // Texts of the recorded warnings in the order shown. Errors and questions are passed over, so
    // a test that also cares about errors has to ask rec.errors() itself.
    QStringList warnings() const {
        QStringList l;
        for (const testing_support::Shown& s : rec.shown)
            if (s.kind == testing_support::Shown::Warning) l << s.text;
        return l;
    }
    // Writes an EDE file of `count` objects of one type, named <prefix>0, <prefix>1, ..., opens `f` and
    // imports them all under the device `device`.
    void importObjects(TFBACnetAccess& f, TFImportEDEFile& imp, const QByteArray& prefix, int type, int count,
                       const QString& device) {
        // Two header lines come before the objects. With prefix "B" and type 3, the object for i =
        // 511 becomes "k;1;B511;3;511;d", which the import later turns into the Mnemonic "B511 -
        // d".
        QByteArray file = "# mandatory\nnames\n";
        for (int i = 0; i < count; ++i)
            file += "k;1;" + prefix + QByteArray::number(i) + ";" + QByteArray::number(type) + ";" +
                    QByteArray::number(i) + ";d\n";
        const QString ede = app.file(QString::fromLatin1(prefix) + QStringLiteral(".csv"));
        writeAll(ede, file);
        // The caller's import window is put in place before the click, so that the queued lambda
        // below works on the same window the import shows.
        f.Import_Window = &imp;
        open(f);
        // Drops whatever opening the window reported, so that warnings() afterwards speaks of the
        // import alone.
        rec.clear();
        rec.files.push_back(ede);
        // Must be queued before the click: Btn_Import_CSVClick does not return until the import
        // window is closed, and the timer fires in the event loop that runs meanwhile. With &imp
        // as context, the call is dropped if that window is destroyed first.
        QTimer::singleShot(0, &imp, [&imp, device] {
            imp.E_ID_IP->setText(device);
            imp.Btn_OK->click();
        });
        f.Btn_Import_CSVClick();
    }
    OpenDialogSpy spy{rec};
};

// Three objects, of which the import window offers two: the device object itself is left out. The
// input is not commandable and so can only be read; the output carries "Y" in the commandable
// field and can be written too.
const char* const kEde =
    "# mandatory;mandatory;mandatory;mandatory;mandatory\n"
    "# keyname;device obj.-instance;object-name;object-type;object-instance;description\n"
    "AI1;1200;Room Temp;0;7;Temperature;;;;N;N;;;;62;;\n"
    "AO1;1200;Valve;1;3;Valve position;;;;Y;N;;;;98;;\n"
    "DEV;1200;Device;8;1200;The device;;;;N;N;;;;;;\n";

TEST_F(BACnetClientWindow, LayoutAndTexts) {
    TFBACnetAccess f;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The width depends on the screen, so it is compared with the schema's own function instead of
    // a fixed number; 0 stands for no screen at all.
    EXPECT_EQ(f.ClientWidth(), clientWidthFor(screen ? screen->geometry().width() : 0));
    EXPECT_EQ(f.ClientHeight(), 337);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Set BACnet Access"));
    EXPECT_EQ(f.L_SW_Code()->text(), QStringLiteral("KS73632"));
    EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("BACnet Read"));
    EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("BACnet Write"));
    // TotalColCount includes hidden columns and ColCount further down does not: 18 - 2 = 16 on the
    // read page and 22 - 2 = 20 on the write page.
    EXPECT_EQ(f.CG1->TotalColCount(), 18);
    EXPECT_EQ(f.CG2->TotalColCount(), 22);
    // One header row and 512 rows for objects. The import test that runs out of rows depends on
    // this number.
    EXPECT_EQ(f.CG1->RowCount(), 513);
    EXPECT_EQ(f.CG2->RowCount(), 513);
    for (int c : {int(rSwap), int(rConvertion)}) EXPECT_TRUE(f.CG1->IsHiddenColumn(c)) << c;
    for (int c : {int(wSwap), int(wConvertion)}) EXPECT_TRUE(f.CG2->IsHiddenColumn(c)) << c;
    EXPECT_EQ(f.CG1->ColCount(), 16);
    EXPECT_EQ(f.CG2->ColCount(), 20);
    // Buttons and captions are parallel arrays, and the loop's 5 is their common length; a new
    // button needs an entry in both and a new bound.
    const TFadeButton* buttons[] = {f.Btn_OK, f.Btn_Cancel, f.Btn_DelRow, f.Btn_InsRow, f.Btn_Import_CSV};
    const char* captions[] = {"OK", "Cancel", "Delete Row", "Insert Row", "Import EDE"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(buttons[i]->Caption(), QString::fromLatin1(captions[i])) << i;
        EXPECT_TRUE(buttons[i]->toolTip().isEmpty()) << i;
    }
    EXPECT_EQ(f.Btn_CopyRow, nullptr);
    EXPECT_EQ(f.Btn_PasteRow, nullptr);
    EXPECT_EQ(f.CG1->Cells(rMnemonic, 0), QStringLiteral("Mnemonic"));
    EXPECT_EQ(f.CG2->Cells(wDataType, 0), QStringLiteral("Data Type"));
    EXPECT_EQ(f.CG1->GetComboItems(rObjectType, 1).size(), 15);
    EXPECT_EQ(f.CG1->GetCellEditor(rObjectType, 1), edComboEdit);
    EXPECT_EQ(f.CG2->GetComboItems(wObjectType, 1).size(), 9);
    EXPECT_EQ(f.CG2->GetComboItems(wProperty, 1), QStringList{QStringLiteral("Present Value (85)")});
    EXPECT_EQ(f.CG2->GetComboItems(wDLen, 1).size(), 11);
    // The column is hidden, yet its list is still filled. Row 1 stands for the data rows here, as
    // in the checks above.
    EXPECT_EQ(f.CG2->GetComboItems(wConvertion, 1).at(1), QStringLiteral("Int to Float"));
}

// One window is shown again and again with different parameter files, because the kind has to be
// read anew each time and the effects of the previous kind undone.
TEST_F(BACnetClientWindow, TheKindFromTheParameterFileAtEveryShowing) {
    TFBACnetAccess f;
    // No parameter file: the message, then the IP kind.
    open(f);
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Select the BACnet Type in the \"Set Communication\" section")});
    EXPECT_EQ(f.App_BACnet_Type, kIP);
    EXPECT_EQ(f.CG1->Cells(rAddress, 0), QStringLiteral("IP Address"));
    f.Btn_Cancel->click();
    rec.clear();
    writeAll(g_ParGenFile, "<ParGen><BACnet_Type>1</BACnet_Type></ParGen>");  // the server's key only
    open(f);
    // The server's key does not count as the client's, so this file is treated like a missing one
    // and gives the same single message.
    EXPECT_EQ(rec.errors().size(), 1);
    f.Btn_Cancel->click();
    rec.clear();
    kind(kMSTP);
    open(f);
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(f.CG1->Cells(rAddress, 0), QStringLiteral("Slave ID"));
    EXPECT_EQ(f.CG2->Cells(wAddress, 0), QStringLiteral("Slave ID"));
    EXPECT_FALSE(f.CG1->IsHiddenColumn(rAddress));
    f.Btn_Cancel->click();
    kind(2);
    open(f);
    // Kind 2 has no address to enter, so the address column disappears from both pages.
    EXPECT_TRUE(f.CG1->IsHiddenColumn(rAddress));
    EXPECT_TRUE(f.CG2->IsHiddenColumn(wAddress));
    f.Btn_Cancel->click();
    kind(kIP);
    open(f);
    // Going from kind 2 back to IP has to bring the column back as well as rename it; hiding alone
    // would leave it lost for the rest of the window's life.
    EXPECT_FALSE(f.CG2->IsHiddenColumn(wAddress));
    EXPECT_EQ(f.CG2->Cells(wAddress, 0), QStringLiteral("IP Address"));
    // A language change keeps the kind's header.
    kind(kMSTP);
    f.Btn_Cancel->click();
    open(f);
    // Set_Lang writes the header texts again, which could put the IP wording back over "Slave ID".
    f.Set_Lang();
    EXPECT_EQ(f.CG1->Cells(rAddress, 0), QStringLiteral("Slave ID"));
    const QStringList positions = f.CG1->GetComboItems(rPosition, 1);
    // Positions are byte offsets into an exchange area of 1440 bytes, so the list runs from 0 to
    // 1439.
    ASSERT_EQ(positions.size(), 1440);
    EXPECT_EQ(positions.back(), QStringLiteral("1439"));
}

TEST_F(BACnetClientWindow, WritesBothPagesWithoutTheHiddenColumnsAndReadsThemBack) {
    kind(kIP);
    TFBACnetAccess f;
    open(f);
    const char* read[] = {"Y", "10.0.0.5", "Analog Input", "7", "Present Value (85)", "4", "N", "", "", "",
                          "1000", "0", "0", "0", "Y", "Float to Int", "Room"};
    // Column 0 is not a data field, so column c takes read[c - 1], and 17 values fill columns 1 to
    // 17. The hidden columns get "Y" and "Float to Int" on purpose, to show that they do not reach
    // the file.
    for (int c = 1; c < 18; ++c) f.CG1->SetCells(c, 1, QString::fromLatin1(read[c - 1]));
    const char* write[] = {"Y", "10.0.0.5", "Analog Output", "Real", "3", "Present Value (85)", "8", "4", "Y", "5",
                           "M2", "1,2", "N", "N", "", "0", "4", "0", "Y", "None", "Valve"};
    for (int c = 1; c < 22; ++c) f.CG2->SetCells(c, 1, QString::fromLatin1(write[c - 1]));
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // The whole file is compared byte for byte, so attribute order, empty attributes and the
    // trailing version comment are all fixed. Neither Swap nor the conversion appears, although
    // both cells were filled.
    EXPECT_EQ(readAll(g_BACnetMasterAccessFile).toStdString(),
              std::string("<BACnet_Master_Access><BACnet_Read><row Enable=\"Y\" IP_Address_Slave_ID=\"10.0.0.5\" "
                          "Object_Type=\"Analog Input\" Instance=\"7\" Property=\"Present Value (85)\" NumByte=\"4\" "
                          "Enable_Destination=\"N\" Destination_Network=\"\" Destination_Length=\"\" "
                          "Destination_Address=\"\" PollTime=\"1000\" MaxError=\"0\" Position=\"0\" StartBit=\"0\" "
                          "Mnemonic=\"Room\"/></BACnet_Read><BACnet_Write><row Enable=\"Y\" "
                          "IP_Address_Slave_ID=\"10.0.0.5\" Object_Type=\"Analog Output\" Data_Type=\"Real\" "
                          "Instance=\"3\" Property=\"Present Value (85)\" Priority=\"8\" NumByte=\"4\" "
                          "Enable_Destination=\"Y\" Destination_Network=\"5\" Destination_Length=\"M2\" "
                          "Destination_Address=\"1,2\" OnChange=\"N\" OnTimer=\"N\" PollTime=\"\" MaxError=\"0\" "
                          "Position=\"4\" StartBit=\"0\" Mnemonic=\"Valve\"/></BACnet_Write></BACnet_Master_Access>"
                          "<!--SW_VERSION = 1.009-->"));
    // Read back: the hidden columns come back empty; a missing attribute takes its default.
    writeAll(g_BACnetMasterAccessFile,
             "<BACnet_Master_Access><BACnet_Read><row IP_Address_Slave_ID=\"10.0.0.6\" Swap=\"Y\" Mnemonic=\"x\"/>"
             "</BACnet_Read><BACnet_Write/></BACnet_Master_Access>");
    // The same window is shown again, so reading must also clear what was typed before: the write
    // page is empty in this file, and its old row 1 has to go.
    open(f);
    // The row in the file has no Enable attribute, so "Y" here is the default; "N" for the
    // destination below comes about the same way.
    EXPECT_EQ(f.CG1->Cells(rEnable, 1), QStringLiteral("Y"));
    EXPECT_EQ(f.CG1->Cells(rAddress, 1), QStringLiteral("10.0.0.6"));
    EXPECT_EQ(f.CG1->Cells(rEnDest, 1), QStringLiteral("N"));
    // The file does say Swap="Y", but a hidden column does not take it over.
    EXPECT_TRUE(f.CG1->Cells(rSwap, 1).isEmpty());
    EXPECT_EQ(f.CG1->Cells(rMnemonic, 1), QStringLiteral("x"));
    EXPECT_TRUE(f.CG2->Cells(wAddress, 1).isEmpty());
}

TEST_F(BACnetClientWindow, MessagesNameThePageTheyComeFrom) {
    kind(kIP);
    TFBACnetAccess f;
    open(f);
    rec.clear();
    // Rows must be filled without gaps. The read page is empty and passes, so the message can come
    // from the write page alone.
    f.CG2->SetCells(wAddress, 2, QStringLiteral("10.0.0.9"));  // row 1 empty: row 2 would be lost
    f.Btn_OK_Click();
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].startsWith(QStringLiteral("Error in Write, row 2!! [BACnet Write]")))
        << rec.errors()[0].toStdString();
    // The read page had no error, and still nothing is written: one bad page holds back the whole
    // file.
    EXPECT_FALSE(plat::fileExists(g_BACnetMasterAccessFile));
    // Row 1 of the read page fails: a message of the read page, the window stays open.
    rec.clear();
    // Empties the write page again, so the next message can come from the read page only.
    f.CG2->SetCells(wAddress, 2, QString());
    f.CG1->SetCells(rAddress, 1, QStringLiteral("10.0.0.9"));
    f.CG1->SetCells(rObjectType, 1, QStringLiteral("Binary Input"));
    f.CG1->SetCells(rInstance, 1, QStringLiteral("1"));
    // Every other field checked before the property is valid, so OK gets as far as this one and
    // refuses it for a Binary Input.
    f.CG1->SetCells(rProperty, 1, QStringLiteral("Units (117)"));
    f.Btn_OK_Click();
    EXPECT_EQ(rec.errors(),
              QStringList{QStringLiteral("Error in Read, row 1!! Property is not correct. Select one from the list")});
    EXPECT_NE(f.ModalResult(), plat::mrOk);
}

TEST_F(BACnetClientWindow, TheNByteHintOfTheReadPage) {
    kind(kIP);
    TFBACnetAccess f;
    open(f);
    f.CG1->SetCells(rObjectType, 3, QStringLiteral("Accumulator"));
    f.CG1->SetCells(rProperty, 3, QStringLiteral("Scale (187)"));
    // CellHint takes the row first and then the displayed column, while SetCells takes the schema
    // column first and then the row. DisplColIndex translates between the two column numberings.
    EXPECT_EQ(f.CG1->CellHint(3, f.CG1->DisplColIndex(rNByte)), QStringLiteral("1"));
    // A hint belongs to the NByte column of a data row; neighbouring columns, the header row and
    // the write page give an empty text.
    EXPECT_TRUE(f.CG1->CellHint(3, f.CG1->DisplColIndex(rProperty)).isEmpty());
    EXPECT_TRUE(f.CG1->CellHint(0, f.CG1->DisplColIndex(rNByte)).isEmpty());
    f.CG2->SetCells(wObjectType, 3, QStringLiteral("Analog Value"));
    f.CG2->SetCells(wProperty, 3, QStringLiteral("Present Value (85)"));
    EXPECT_TRUE(f.CG2->CellHint(3, f.CG2->DisplColIndex(wNByte)).isEmpty());
    // Kind 2 hides column 2: the hint still belongs to the NByte column.
    f.Btn_Cancel->click();
    kind(2);
    open(f);
    f.CG1->SetCells(rObjectType, 3, QStringLiteral("Large Analog Value"));
    f.CG1->SetCells(rProperty, 3, QStringLiteral("Present Value (85)"));
    // With the address column hidden, the columns after it move one place to the left. A hint tied
    // to a fixed displayed index would now appear over the wrong column.
    EXPECT_EQ(f.CG1->CellHint(3, f.CG1->DisplColIndex(rNByte)), QStringLiteral("8"));
}

TEST_F(BACnetClientWindow, ImportTakesTheChosenObjectsIntoFreeRows) {
    kind(kIP);
    const QString ede = app.file(QStringLiteral("edefiles/device.csv"));
    // The folder has to exist before the file is written into it. It is a subfolder so that the
    // later missing.csv, one level up, gives a different path.
    ASSERT_TRUE(QDir().mkpath(app.file(QStringLiteral("edefiles"))));
    writeAll(ede, kEde);
    TFImportEDEFile imp;
    TFBACnetAccess f;
    f.Import_Window = &imp;
    open(f);
    rec.clear();
    // A row already in use: position 10 with 4 bytes. The import must leave it alone, start in row
    // 2 and place its first object at 10 + 4 = 14.
    const char* used[] = {"Y", "10.0.0.2", "Binary Value", "1", "Present Value (85)", "4", "N", "", "", "",
                          "1000", "0", "10", "0", "", "", "Used"};
    for (int c = 1; c < 18; ++c) f.CG1->SetCells(c, 1, QString::fromLatin1(used[c - 1]));
    rec.files.push_back(ede);
    QStringList seen;
    // Runs while the import window is open. The cells are only collected here and compared after
    // the click has returned.
    QTimer::singleShot(0, &imp, [&] {
        seen << imp.windowTitle() << QString::number(imp.CG->RowCount()) << imp.CG->Cells(4, 1) << imp.CG->Cells(4, 2)
             << imp.CG->Cells(3, 1) << imp.CG->Cells(3, 2) << imp.CG->Cells(8, 2);
        imp.E_ID_IP->setText(QStringLiteral("192.168.1.20"));
        imp.Btn_OK->click();
    });
    f.Btn_Import_CSVClick();
    // "3" is the header plus two objects. Then come both names, the write boxes "N" for the input
    // and "Y" for the output, and the output's commandable box.
    EXPECT_EQ(seen, (QStringList{"Import BACnet EDE File", "3", "Room Temp", "Valve", "N", "Y", "Y"}));
    EXPECT_EQ(spy.filters, QStringList{QStringLiteral("BACnet EDE File (*.csv)")});
    // The first dialog starts with no folder because SetUp cleared the global.
    EXPECT_EQ(spy.folders, QStringList{QString()});
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().join(u'|').toStdString();
    // Both objects read after the used row; the commandable one written from row 1.
    EXPECT_EQ(f.CG1->Cells(rObjectType, 2), QStringLiteral("Analog Input"));
    EXPECT_EQ(f.CG1->Cells(rPosition, 2), QStringLiteral("14"));
    EXPECT_EQ(f.CG1->Cells(rAddress, 2), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(f.CG1->Cells(rObjectType, 3), QStringLiteral("Analog Output"));
    // The input before it takes 4 bytes from 14, so the output starts at 18.
    EXPECT_EQ(f.CG1->Cells(rPosition, 3), QStringLiteral("18"));
    EXPECT_EQ(f.CG1->Cells(rMnemonic, 3), QStringLiteral("Valve - Valve position"));
    EXPECT_TRUE(f.CG1->Cells(rObjectType, 4).isEmpty());
    EXPECT_EQ(f.CG2->Cells(wObjectType, 1), QStringLiteral("Analog Output"));
    EXPECT_EQ(f.CG2->Cells(wDataType, 1), QStringLiteral("Real"));
    // The write page has its own exchange area and was empty, so its positions begin at 0 whatever
    // the read page holds.
    EXPECT_EQ(f.CG2->Cells(wPosition, 1), QStringLiteral("0"));
    // The file's folder is where the next choice starts.
    const QString folder = QFileInfo(ede).absolutePath();
    EXPECT_EQ(g_EDEImportPath, folder);
    EXPECT_EQ(f.OD_EDE_File.InitialDir, folder);
    f.Btn_Import_CSVClick();  // cancelled
    // No file was queued, so the dialog counts as cancelled, but the spy noted the folder it was
    // opened with.
    EXPECT_EQ(spy.folders.last(), folder);

    // A chosen file that does not exist imports nothing, says nothing, and moves the folder.
    rec.clear();
    rec.files.push_back(app.file(QStringLiteral("missing.csv")));
    f.Btn_Import_CSVClick();
    EXPECT_TRUE(rec.errors().isEmpty());
    EXPECT_TRUE(warnings().isEmpty());
    // The folder follows the choice of the file, not the success of reading it.
    EXPECT_EQ(g_EDEImportPath, QFileInfo(app.file(QStringLiteral("missing.csv"))).absolutePath());
    EXPECT_TRUE(f.CG1->Cells(rObjectType, 4).isEmpty());

    // What was imported passes OK.
    f.Btn_OK_Click();
    // Closes the circle: rows made by the import have to satisfy the same checks as rows typed by
    // hand.
    EXPECT_EQ(f.ModalResult(), plat::mrOk) << rec.texts().join(u'|').toStdString();
}

TEST_F(BACnetClientWindow, TheImportWindowsChoices) {
    const QString ede = app.file(QStringLiteral("device.csv"));
    writeAll(ede, kEde);
    TFImportEDEFile imp;
    EXPECT_EQ(imp.ClientWidth(), 863);
    EXPECT_EQ(imp.ClientHeight(), 337);
    EXPECT_EQ(imp.CG->ColCount(), 9);
    EXPECT_EQ(imp.CG->Cells(8, 0), QStringLiteral("Commandable"));
    EXPECT_EQ(imp.Btn_Select_All->Caption(), QStringLiteral("Select All"));
    EXPECT_EQ(imp.Btn_Unselect_All->Caption(), QStringLiteral("Unselect All"));
    EXPECT_EQ(imp.LID_IP->text(), QStringLiteral("ID or IP address of the BACnet device"));
    // File and kind are handed over before showing, because the file is read when the window
    // opens.
    imp.EDE_File = ede;
    imp.App_BACnet_Type = kMSTP;
    open(imp);
    ASSERT_EQ(imp.List_EDE_Var.size(), 2u);
    EXPECT_FALSE(imp.CG->CanEditCell(4, 1));
    // Write of an object that is only read: refused, the box back to "N".
    ASSERT_TRUE(imp.CG->ToggleCellCheck(3, 1, true));
    // The test first flips the box and then calls the click handler, which judges the new state.
    // List entry 0 belongs to grid row 1, as row 0 is the header.
    imp.CG->CheckBoxClick(3, 1);
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Error line 1!! The Variable is only in read")});
    EXPECT_EQ(imp.CG->Cells(3, 1), QStringLiteral("N"));
    EXPECT_FALSE(imp.List_EDE_Var[0].write);
    // The other boxes set their choice.
    ASSERT_TRUE(imp.CG->ToggleCellCheck(2, 2, true));
    imp.CG->CheckBoxClick(2, 2);
    // This box started as checked, so one toggle takes the read choice away; the same goes for the
    // write box below.
    EXPECT_FALSE(imp.List_EDE_Var[1].read);
    ASSERT_TRUE(imp.CG->ToggleCellCheck(3, 2, true));
    imp.CG->CheckBoxClick(3, 2);
    EXPECT_FALSE(imp.List_EDE_Var[1].write);
    // Commandable is shown, not chosen.
    EXPECT_FALSE(imp.CG->ToggleCellCheck(8, 2, true));
    imp.Btn_Unselect_AllClick();
    EXPECT_EQ(imp.CG->Cells(1, 1), QStringLiteral("N"));
    EXPECT_EQ(imp.CG->Cells(1, 2), QStringLiteral("N"));
    for (const TBACnet_Var& v : imp.List_EDE_Var) EXPECT_FALSE(v.import);
    imp.Btn_Select_AllClick();
    for (const TBACnet_Var& v : imp.List_EDE_Var) EXPECT_TRUE(v.import);

    // The address by kind.
    rec.clear();
    struct Case {
        int kind;
        const char* id;
        const char* error;
    } cases[] = {
        {kMSTP, "255", "Error!! Slave ID must be between 0 and 254"},
        {kMSTP, "", "Error!! Slave ID must be between 0 and 254"},
        {kMSTP, "0", ""},
        {kIP, "192.168.1.300", "Error!! IP Address is not correct"},
        {kIP, "192.168.1.30", ""},
        {2, "anything", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        open(imp);
        rec.clear();
        // Set after the window is shown, so OK has to judge the address by the kind in force at
        // that moment. Slave ID 255 is refused and 0 accepted, as the range is 0 to 254.
        imp.App_BACnet_Type = c.kind;
        imp.E_ID_IP->setText(QString::fromLatin1(c.id));
        imp.Btn_OK->click();
        EXPECT_EQ(rec.errors().join(u'|'), QString::fromLatin1(c.error));
        // A refused address keeps the window open; OK closes it.
        EXPECT_EQ(imp.isVisible(), *c.error != 0);
    }
    // The next showing reads the file anew and keeps the address typed.
    open(imp);
    EXPECT_EQ(imp.E_ID_IP->text(), QStringLiteral("anything"));
    // The read choice of this object was taken away earlier in the test, so true shows that the
    // list came from the file again and not from the last showing.
    EXPECT_TRUE(imp.List_EDE_Var[1].read);
}

// A file the window cannot take objects from says so; the window still opens, with no objects.
TEST_F(BACnetClientWindow, TheImportWindowTellsWhyAFileGaveNoObjects) {
    TFImportEDEFile imp;
    const struct {
        const char* name;
        const char* bytes;  // nullptr: no file
        const char* message;
    } cases[] = {
        {"missing.csv", nullptr, "could not be read"},
        {"short.csv", "PROJECT_NAME;Plant\nAI1;1200;Room Temp;0;7;Temperature\n", "has only 2 lines"},
        {"empty.csv", "", "has only 0 lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString ede = app.file(QString::fromLatin1(c.name));
        // A null pointer leaves the file out altogether, while an empty string makes a file of
        // length zero; the two lead to different messages.
        if (c.bytes) writeAll(ede, c.bytes);
        imp.EDE_File = ede;
        rec.clear();
        open(imp);
        // An ASSERT, because the next lines index the first error and would read past an empty
        // list.
        ASSERT_EQ(rec.errors().size(), 1) << rec.texts().join(u'|').toStdString();
        EXPECT_TRUE(rec.errors()[0].contains(ede)) << rec.errors()[0].toStdString();
        EXPECT_TRUE(rec.errors()[0].contains(QString::fromLatin1(c.message))) << rec.errors()[0].toStdString();
        EXPECT_TRUE(imp.List_EDE_Var.empty());
        // With no objects the grid keeps its header and one blank row, so the row count is not the
        // number of objects plus one here.
        EXPECT_EQ(imp.CG->RowCount(), 2);
        imp.Btn_Cancel->click();
    }
    // A file with its header and no object is no fault.
    const QString none = app.file(QStringLiteral("none.csv"));
    // Two lines, just like short.csv, but these are the header lines, so the file counts as
    // complete and merely empty.
    writeAll(none, "# mandatory\nnames\n");
    imp.EDE_File = none;
    rec.clear();
    open(imp);
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    imp.Btn_Cancel->click();
}

TEST_F(BACnetClientWindow, UnselectAllThenOKImportsNothing) {
    kind(kIP);
    const QString ede = app.file(QStringLiteral("device.csv"));
    writeAll(ede, kEde);
    TFImportEDEFile imp;
    TFBACnetAccess f;
    f.Import_Window = &imp;
    open(f);
    rec.files.push_back(ede);
    QTimer::singleShot(0, &imp, [&] {
        // A valid address is still needed, or OK would refuse it and the window would stay open,
        // leaving the click waiting.
        imp.E_ID_IP->setText(QStringLiteral("10.0.0.1"));
        imp.Btn_Unselect_All->click();
        imp.Btn_OK->click();
    });
    f.Btn_Import_CSVClick();
    EXPECT_EQ(imp.ModalResult(), plat::mrOk);
    // A full import of this file would fill read rows 1 and 2 and write row 1, so three rows are
    // enough to notice a stray object.
    for (int r = 1; r < 4; ++r) {
        EXPECT_TRUE(f.CG1->Cells(rObjectType, r).isEmpty()) << r;
        EXPECT_TRUE(f.CG2->Cells(wObjectType, r).isEmpty()) << r;
    }
    // Cancel imports nothing either.
    rec.files.push_back(ede);
    QTimer::singleShot(0, &imp, [&] { imp.Btn_Cancel->click(); });
    f.Btn_Import_CSVClick();
    EXPECT_TRUE(f.CG1->Cells(rObjectType, 1).isEmpty());
}

TEST_F(BACnetClientWindow, AnImportBeyondTheLastRowSaysWhatWasLeftOut) {
    kind(kMSTP);
    TFImportEDEFile imp;
    TFBACnetAccess f;
    // 515 objects for 512 rows leave 3 over. Objects of this type are small enough for the rows to
    // run out before the exchange area does.
    importObjects(f, imp, "B", 3, 515, QStringLiteral("7"));
    EXPECT_EQ(warnings(), QStringList{QStringLiteral(
                              "3 of the chosen objects were not imported into \"BACnet Read\": it has no free row left.")});
    // Row 1 holds B0, so the last row, 512, holds B511.
    EXPECT_EQ(f.CG1->Cells(rMnemonic, 512), QStringLiteral("B511 - d"));
    EXPECT_EQ(f.CG1->Cells(rAddress, 512), QStringLiteral("7"));
    EXPECT_EQ(f.CG1->RowCount(), 513);
}

// Every list cell of both tables, empty: Enter on its opened list, or a character no item begins
// with, leaves it empty; a character an item begins with picks that item.
TEST_F(BACnetClientWindow, AnEmptyListCellKeepsItsEmptinessUnlessAnItemIsChosen) {
    kind(kIP);
    TFBACnetAccess f;
    open(f);
    f.activateWindow();
    // Keys go to the application's focus widget, and there is none of use until this window is
    // active.
    ASSERT_TRUE(testing_support::waitForWindowActive(&f));
    int lists = 0;
    for (TExColumnGrid* g : {f.CG1, f.CG2}) {
        // A grid on the page behind cannot take the focus, so its page comes to the front first.
        f.PageControl1->setCurrentIndex(g == f.CG1 ? 0 : 1);
        for (int c = 1; c < g->TotalColCount(); ++c) {
            // The loop counts schema columns, hidden ones included. Hidden columns cannot be
            // entered, and columns with another editor follow other rules.
            if (g->Columns().Items(c).Editor() != edComboList || g->IsHiddenColumn(c)) continue;
            const QStringList items = g->Columns().Items(c).ComboItems();
            if (items.isEmpty()) continue;
            ++lists;
            SCOPED_TRACE(g->Cells(c, 0).toStdString());
            // Goes to the cell, types, and confirms with Enter. Focus is set to the grid each time
            // because the previous round may have left it in a list, and the focus widget is asked
            // for again before Enter because the keys may have opened one.
            const auto enter = [&](int row, const std::function<void()>& keys) {
                g->setFocus();
                g->SetRow(row);
                g->SetCol(g->DisplColIndex(c));
                keys();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QApplication::processEvents();
            };
            enter(1, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2); });
            EXPECT_EQ(g->Cells(c, 1), QString()) << "F2, Enter";
            // Each trial has a row of its own, so it starts from an empty cell and not from the
            // result of the trial before.
            enter(2, [&] { QTest::keyClicks(QApplication::focusWidget(), "#"); });
            EXPECT_EQ(g->Cells(c, 2), QString()) << "a character no item begins with";
            const QString last = items.last();
            enter(3, [&] { QTest::keyClicks(QApplication::focusWidget(), last.left(1)); });
            // Several items may begin with the typed character. For Position the last item is
            // "1439" and the key is "1", which also fits "1" or "10", so any item with that
            // beginning is accepted.
            EXPECT_TRUE(g->Cells(c, 3).startsWith(last.left(1)) && items.contains(g->Cells(c, 3)))
                << g->Cells(c, 3).toStdString();
        }
    }
    // D Len, Position and Start Bit on both pages, and the write page's Data Type.
    EXPECT_EQ(lists, 7);
}

// 400 analog inputs of four bytes: 360 fill the 1440-byte exchange area, the user is told of the
// 40 left out, and no row reaches past the area.
TEST_F(BACnetClientWindow, AnImportPastTheExchangeAreaSaysWhatWasLeftOut) {
    kind(kIP);
    TFImportEDEFile imp;
    TFBACnetAccess f;
    importObjects(f, imp, "AI", 0, 400, QStringLiteral("10.0.0.1"));
    // 1440 / 4 = 360 objects fit, and 400 - 360 = 40 are left out. There are 512 rows, so here the
    // area is the limit and not the rows.
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("40 of the chosen objects were not imported into \"BACnet Read\": "
                                                     "they would pass the end of its exchange area of 1440 bytes.")});
    // Row 360 starts at 359 * 4 = 1436 and ends with byte 1439, the last of the area.
    EXPECT_EQ(f.CG1->Cells(rPosition, 360), QStringLiteral("1436"));
    EXPECT_EQ(f.CG1->Cells(rMnemonic, 360), QStringLiteral("AI359 - d"));
    EXPECT_TRUE(f.CG1->Cells(rObjectType, 361).isEmpty());
    EXPECT_TRUE(f.CG1->Cells(rPosition, 361).isEmpty());
}

}  // namespace

namespace {

using ScreenshotOfBACnetClient = BACnetClientWindow;

// Shares the fixture through an alias, which gives it a suite name of its own to filter by.
// Without the environment variable it is skipped and leaves no pictures behind.
TEST_F(ScreenshotOfBACnetClient, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the windows";
    const QString out = QString::fromLocal8Bit(dir);
    kind(kIP);
    const QString ede = app.file(QStringLiteral("device.csv"));
    writeAll(ede, kEde);
    TFImportEDEFile imp;
    TFBACnetAccess f;
    f.Import_Window = &imp;
    open(f);
    rec.files.push_back(ede);
    QTimer::singleShot(0, &imp, [&] {
        imp.E_ID_IP->setText(QStringLiteral("192.168.1.20"));
        // Lets pending layout and painting finish, so that the picture shows the address just
        // entered. The grab has to come before OK, which closes the window.
        QApplication::processEvents();
        EXPECT_TRUE(imp.grab().save(out + QStringLiteral("/bacnet-ede-import.png")));
        imp.Btn_OK->click();
    });
    f.Btn_Import_CSVClick();
    // Taken after the import has returned, so the read page is pictured with the imported rows.
    EXPECT_TRUE(f.grab().save(out + QStringLiteral("/bacnet-client-read.png")));
    f.PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(f.grab().save(out + QStringLiteral("/bacnet-client-write.png")));
    f.Btn_Cancel->click();
}

}  // namespace
