// The DALI window as a user meets it, offscreen with recorded message boxes: its pages and buttons,
// the device page with its file and header menus, the rules and functions with their file, the
// row buttons and what OK refuses and writes.
#include "building/DALISchemas.h"
#include "building/UDALI_Access.h"
#include "building/USNMPManagerAccess.h"
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/building/BuildingTestSupport.h"
#include "tests/building/ListWindowFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/GridCells.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

using building_tests::xvalue;
using DALIWindow = building_tests::ListWindow;
using namespace dali;

// These are real column indexes, which also count the hidden columns: Min-Max Value is 4 and
// Recall Level 5 although two columns before them are not shown. Cells takes this index; a
// position on screen needs DisplColIndex.
constexpr int kEnable = TFDALI_Access::dEnable, kMinMax = TFDALI_Access::dMinMax, kRecall = TFDALI_Access::dRecall,
              kDimming = TFDALI_Access::dDimming;

// Puts the given elements into a complete device file with its root and the closing version
// comment. Callers turn the result back into Latin-1 bytes for writing.
QString devicesFile(const QByteArray& elements) {
    return QString::fromLatin1("<DALI_Access>" + elements + "</DALI_Access><!--SW_VERSION = 1.305-->");
}

// Where a button sits, and whether it shows.
struct Place {
    TFadeButton* button;
    bool shown;
    // Compared only for a button that is shown; the hidden ones in the tables below carry a plain
    // 0.
    int left;
};

// Uses EXPECT so that one run names every misplaced button by its object name instead of stopping
// at the first.
void expectPlaces(const std::vector<Place>& places) {
    for (const Place& p : places) {
        EXPECT_EQ(plat::ownVisible(p.button), p.shown) << p.button->objectName().toStdString();
        if (p.shown) {
            EXPECT_EQ(p.button->x(), p.left) << p.button->objectName().toStdString();
        }
    }
}

// The texts, columns and hints are checked before the window is opened, so they must come from its
// construction. The buttons are checked after opening, as they depend on the current page.
TEST_F(DALIWindow, LayoutTextsAndTheButtonsOfEachPage) {
    TFDALI_Access f;
    EXPECT_EQ(f.ClientWidth(), 1200);
    EXPECT_EQ(f.ClientHeight(), 496);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("DALI Access"));
    EXPECT_EQ(f.L_SW_Desc()->text(), QStringLiteral("Select the DALI Device Present in the  Network"));
    EXPECT_EQ(f.L_SW_Code()->text(), QStringLiteral("KS73632"));
    EXPECT_EQ(f.PC_DALI->count(), 3);
    EXPECT_EQ(f.PC_DALI->tabText(0), QStringLiteral("Select Device"));
    EXPECT_EQ(f.PC_DALI->tabText(1), QStringLiteral("Set Access"));
    EXPECT_EQ(f.PC_DALI->tabText(2), QStringLiteral("Functions"));
    EXPECT_EQ(f.PC_DALI->currentWidget(), f.TS_Select_Device);
    EXPECT_EQ(f.Btn_SelectAll->Caption(), QStringLiteral("Select All"));
    EXPECT_EQ(f.Btn_ClearAll->toolTip(), QStringLiteral("Unselect All DALI Device"));
    for (QLabel* l : {f.L_NBI_Title, f.L_NBI_Value, f.L_NBO_Title, f.L_NBO_Value}) EXPECT_FALSE(plat::ownVisible(l));
    EXPECT_FALSE(plat::ownVisible(f.PDaliGroupBroad));
    // Rows 1 to 16 lie above it, below the header, which leaves row 17 for the broadcast entry.
    EXPECT_EQ(f.CG_DALI_GroupBroad->Cells(0, 17), QStringLiteral("DALI Broadcast"));
    EXPECT_EQ(f.CG_DALI_GroupBroad->Cells(3, 0), QStringLiteral("Recall Level"));

    // Device grid: 64 named rows, Address and Dimming Mode hidden.
    TExColumnGrid& d = *f.CG_DALI_Device;
    // The header row and 64 devices, so device n stands in row n + 1.
    EXPECT_EQ(d.RowCount(), 65);
    // ColCount leaves out hidden columns: six columns less Address and Dimming Mode give 4. The
    // header loop below still reaches all six through their real indexes.
    EXPECT_EQ(d.ColCount(), 4);
    EXPECT_TRUE(d.IsHiddenColumn(2));
    EXPECT_TRUE(d.IsHiddenColumn(3));
    EXPECT_EQ(d.Cells(0, 1), QStringLiteral("DALI ID Device 0"));
    EXPECT_EQ(d.Cells(0, 64), QStringLiteral("DALI ID Device 63"));
    const char* headers[6] = {"DALI ID Device", "Enable", "Address", "Dimming Mode", "Min-Max Value", "Recall Level"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(d.Cells(c, 0), QString::fromLatin1(headers[c])) << c;

    // Set-access and functions grids.
    EXPECT_EQ(f.SG->TotalColCount(), 13);
    // The header row and 256 rules; the functions grid below has 250 functions and so 251 rows.
    EXPECT_EQ(f.SG->RowCount(), 257);
    const int widths[13] = {40, 50, 80, 120, 80, 60, 70, 70, 70, 70, 70, 70, 130};
    for (int c = 0; c < 13; ++c) EXPECT_EQ(f.SG->AllColWidths(c), widths[c]) << c;
    EXPECT_TRUE(f.SG->HasCheckBox(1, 256));
    EXPECT_EQ(f.SG->Cells(6, 0), QStringLiteral("Command"));
    // CellHint takes the row first and the column second, the reverse of Cells: this is the header
    // of column 11, the number of bytes.
    EXPECT_EQ(f.SG->CellHint(0, 11), QStringLiteral("Select the Number of Bytes, only for Sensor"));
    EXPECT_EQ(f.CG->ColCount(), 8);
    EXPECT_EQ(f.CG->RowCount(), 251);
    EXPECT_EQ(f.CG->Cells(4, 0), QStringLiteral("Channel"));
    EXPECT_EQ(f.CG->Cells(5, 0), QStringLiteral("Brightness"));
    EXPECT_FALSE(TrimCtl(f.CG->CellHint(0, 5)).isEmpty());
    EXPECT_EQ(f.CG->CellHint(0, 6), Text_Table[4948]);

    open(f);
    // The buttons share slots 118 pixels apart: 16, 134, 252, 370, 488 and 606. Select All and
    // Clear All stand at 252 and 370 on the device page, and Delete and Insert take the same two
    // places on the list pages, so the two pairs must not show together.
    const std::vector<Place> devicePage = {{f.Btn_SelectAll, true, 252}, {f.Btn_ClearAll, true, 370},
                                           {f.Btn_DelRow, false, 0},     {f.Btn_InsRow, false, 0},
                                           {f.Btn_CopyRow, false, 0},    {f.Btn_PasteRow, false, 0},
                                           {f.Btn_DALI_Maps, false, 0},  {f.Btn_OK, true, 16},
                                           {f.Btn_Cancel, true, 134}};
    const std::vector<Place> listPage = {{f.Btn_SelectAll, false, 0}, {f.Btn_ClearAll, false, 0},
                                         {f.Btn_DelRow, true, 252},   {f.Btn_InsRow, true, 370},
                                         {f.Btn_CopyRow, true, 488},  {f.Btn_PasteRow, true, 606},
                                         {f.Btn_DALI_Maps, false, 0}, {f.Btn_OK, true, 16}};
    expectPlaces(devicePage);
    // Changing the tab alone must swap the buttons; no further call is made between the change and
    // the check.
    f.PC_DALI->setCurrentIndex(1);
    expectPlaces(listPage);
    f.PC_DALI->setCurrentIndex(2);
    expectPlaces(listPage);
    f.Btn_Cancel->click();
    // The page last used stays, and so do its buttons.
    open(f);
    EXPECT_EQ(f.PC_DALI->currentWidget(), f.TS_Functions);
    expectPlaces(listPage);
    // Going back to the first page must bring back its own pair and hide the row buttons again.
    f.PC_DALI->setCurrentIndex(0);
    expectPlaces(devicePage);
}

// The device names are the first data column, not a fixed column of row numbers.
TEST_F(DALIWindow, TheDeviceNamesAreADataColumn) {
    TFDALI_Access f;
    open(f);
    TExColumnGrid& d = *f.CG_DALI_Device;
    EXPECT_EQ(d.FixedCols(), 0);
    // No column of row numbers beside the names.
    for (QHeaderView* h : d.findChildren<QHeaderView*>())
        if (h->orientation() == Qt::Vertical) EXPECT_FALSE(h->isVisible());
    EXPECT_EQ(d.Cells(0, 1), QStringLiteral("DALI ID Device 0"));
    // The names are not saved, so they cannot be edited.
    EXPECT_FALSE(d.CanEditCell(0, 1));
}

// Device 5 is in row 6 and device 6 in row 7, because row 0 is the header.
TEST_F(DALIWindow, TheDeviceFileEnablesOnlyWithOne) {
    writeAll(g_DALIAccessFile,
             devicesFile("<DALI_ID_DEVICE_5>1</DALI_ID_DEVICE_5><DALI_ID_DEVICE_6>Y</DALI_ID_DEVICE_6>"
                         "<DALI_ID_DEVICE_5_MIN_MAN_VALUE>1</DALI_ID_DEVICE_5_MIN_MAN_VALUE>"
                         "<DALI_ID_DEVICE_5_RECALL_LEVEL>Recall Old Value Level for Switch</DALI_ID_DEVICE_5_RECALL_LEVEL>"
                         "<DALI_ID_DEVICE_6_RECALL_LEVEL>Maximum</DALI_ID_DEVICE_6_RECALL_LEVEL>")
                 .toLatin1());
    TFDALI_Access f;
    open(f);
    // Values that are not understood are replaced quietly; opening the window shows no message for
    // them.
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    TExColumnGrid& d = *f.CG_DALI_Device;
    EXPECT_EQ(d.Cells(0, 6), QStringLiteral("DALI ID Device 5"));
    EXPECT_EQ(d.Cells(kEnable, 6), QStringLiteral("Y"));
    EXPECT_EQ(d.Cells(kEnable, 7), QStringLiteral("N"));
    EXPECT_EQ(d.Cells(kMinMax, 6), QStringLiteral("Y"));
    EXPECT_EQ(d.Cells(kRecall, 6), QStringLiteral("Recall Old Value Level for Switch"));
    // "Maximum" is not one of the known levels, so the cell shows "None" and not the text of the
    // file.
    EXPECT_EQ(d.Cells(kRecall, 7), QStringLiteral("None"));
    // The file has no element for the dimming mode, so the column holds its default in all 64
    // rows.
    for (int r = 1; r <= 64; ++r) ASSERT_EQ(d.Cells(kDimming, r), QStringLiteral("Normal")) << r;
}

// The same window object is shown for two projects in turn. Values left in its grid by the first
// showing would otherwise appear in the second project and be written to its file.
TEST_F(DALIWindow, EachShowingStartsFromTheDefaultsOfItsProject) {
    writeAll(g_DALIAccessFile,
             devicesFile("<DALI_ID_DEVICE_0>1</DALI_ID_DEVICE_0><DALI_ID_DEVICE_0_MIN_MAN_VALUE>1"
                         "</DALI_ID_DEVICE_0_MIN_MAN_VALUE><DALI_ID_DEVICE_0_RECALL_LEVEL>Recall Min-Max Level for "
                         "Switch</DALI_ID_DEVICE_0_RECALL_LEVEL>")
                 .toLatin1());
    TFDALI_Access f;
    open(f);
    TExColumnGrid& d = *f.CG_DALI_Device;
    ASSERT_EQ(d.Cells(kMinMax, 1), QStringLiteral("Y"));
    // Leaves three kinds of traces: values loaded from the file in row 1, a cell changed by hand
    // in a hidden column, and one changed in row 2, which the file does not mention.
    d.SetCells(kDimming, 1, QStringLiteral("Start Break"));
    d.SetCells(kRecall, 2, QStringLiteral("Recall Old Value Level for Switch"));
    f.Btn_Cancel->click();

    // Another project, without the file: nothing of the first one stays on screen or is written.
    g_ProjectPath = app.path() + QStringLiteral("/Other");
    ASSERT_TRUE(QDir().mkpath(g_ProjectPath));
    // The file paths follow from the project path, so they have to be set again after it changes
    // and before the window opens.
    Set_Files();
    open(f);
    for (int r = 1; r <= 64; ++r) {
        ASSERT_EQ(d.Cells(kEnable, r), QStringLiteral("N")) << r;
        ASSERT_EQ(d.Cells(kDimming, r), QStringLiteral("Normal")) << r;
        ASSERT_EQ(d.Cells(kMinMax, r), QStringLiteral("N")) << r;
        ASSERT_EQ(d.Cells(kRecall, r), QStringLiteral("None")) << r;
    }
    f.Btn_OKClick();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    // The path now leads into the second project: device 0 had 1 in the first one and must be 0
    // here.
    EXPECT_EQ(xvalue(g_DALIAccessFile, QStringLiteral("string(//DALI_ID_DEVICE_0_MIN_MAN_VALUE)")), QStringLiteral("0"));
    EXPECT_EQ(xvalue(g_DALIAccessFile, QStringLiteral("string(//DALI_ID_DEVICE_1_RECALL_LEVEL)")), QStringLiteral("None"));
}

TEST_F(DALIWindow, SelectAllClearAllAndTheHeaderMenus) {
    TFDALI_Access f;
    open(f);
    TExColumnGrid& d = *f.CG_DALI_Device;
    f.Btn_SelectAll->click();
    for (int r = 1; r <= 64; ++r) ASSERT_EQ(d.Cells(kEnable, r), QStringLiteral("Y")) << r;
    f.Btn_ClearAll->click();
    for (int r = 1; r <= 64; ++r) ASSERT_EQ(d.Cells(kEnable, r), QStringLiteral("N")) << r;

    // Finds a menu entry by its caption and triggers it. A caption that is not found is reported
    // as a failure, since otherwise the checks after it could pass on values that were there
    // before.
    const auto trigger = [&](QMenu* menu, const char* caption) {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromLatin1(caption)) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no menu entry " << caption;
    };
    ASSERT_EQ(d.Columns().Items(kRecall).ColumnPopup, f.PM_Recall);
    ASSERT_EQ(d.Columns().Items(kMinMax).ColumnPopup, f.PM_MinMax);
    ASSERT_EQ(d.Columns().Items(kDimming).ColumnPopup, f.PM_Dimming);
    // Enable has no header menu; the buttons Select All and Clear All do that work.
    ASSERT_EQ(d.Columns().Items(kEnable).ColumnPopup, nullptr);
    trigger(f.PM_Recall, "Select All Recall Min-Max Level for Switch");
    for (int r = 1; r <= 64; ++r) ASSERT_EQ(d.Cells(kRecall, r), QStringLiteral("Recall Min-Max Level for Switch")) << r;
    trigger(f.PM_Recall, "Select All None");
    EXPECT_EQ(d.Cells(kRecall, 64), QStringLiteral("None"));
    trigger(f.PM_MinMax, "Select All");
    for (int r = 1; r <= 64; ++r) ASSERT_EQ(d.Cells(kMinMax, r), QStringLiteral("Y")) << r;
    trigger(f.PM_MinMax, "Clear All");
    EXPECT_EQ(d.Cells(kMinMax, 33), QStringLiteral("N"));
    // The menu also fills the Dimming Mode column while that column is hidden.
    trigger(f.PM_Dimming, "Select All Start Break");
    EXPECT_EQ(d.Cells(kDimming, 10), QStringLiteral("Start Break"));

    // A right click on a header opens that column's menu below the header cell; on a data cell none.
    QApplication::processEvents();
    // Takes a real column and converts it for the position on screen: with two columns hidden
    // before it, Recall Level moves from 5 to 3. The click must go to the child widget under that
    // point, because QTest delivers the event straight to the widget it is given; hence the mapped
    // position.
    const auto rightClick = [&](int real, int row) {
        const QRect r = cellRect(d, d.DisplColIndex(real), row);
        // A failed ASSERT leaves only this lambda, not the test, so the checks after the call
        // still run.
        ASSERT_FALSE(r.isEmpty());
        QWidget* under = d.childAt(r.center());
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::RightButton, {}, under->mapFrom(&d, r.center()));
    };
    rightClick(kRecall, 0);
    EXPECT_TRUE(f.PM_Recall->isVisible());
    EXPECT_FALSE(f.PM_MinMax->isVisible());
    // Closed before the next click, so that the following checks see only what that click opens.
    f.PM_Recall->hide();
    rightClick(kMinMax, 0);
    EXPECT_TRUE(f.PM_MinMax->isVisible());
    f.PM_MinMax->hide();
    // Neither a data cell of a column with a menu nor the header of a column without one may open
    // anything.
    rightClick(kRecall, 3);
    rightClick(kEnable, 0);
    for (QMenu* m : {f.PM_Recall, f.PM_MinMax, f.PM_Dimming})
        EXPECT_FALSE(m->isVisible()) << m->objectName().toStdString();
}

TEST_F(DALIWindow, OKWithAllDevicesClearedWritesEveryAddress) {
    TFDALI_Access f;
    open(f);
    f.Btn_ClearAll->click();
    f.Btn_OKClick();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // 64 devices with three elements each, whether enabled or not.
    EXPECT_EQ(xvalue(g_DALIAccessFile, QStringLiteral("count(/DALI_Access/*)")), QStringLiteral("192"));
    // The names of the other two elements also begin with DALI_ID_DEVICE_, so they are excluded by
    // "_MIN" and "_RECALL". What remains is one enable element for each device, and all 64 must
    // hold 0.
    EXPECT_EQ(xvalue(g_DALIAccessFile, QStringLiteral("count(/DALI_Access/*[starts-with(name(), 'DALI_ID_DEVICE_') "
                                                      "and not(contains(name(), '_MIN')) and not(contains(name(), '_RECALL')) and text() = '0'])")),
              QStringLiteral("64"));
    EXPECT_EQ(xvalue(g_DALIAccessFile, QStringLiteral("string(/comment())")), QStringLiteral("SW_VERSION = 1.305"));
    // The rules file beside it, with both sections empty.
    EXPECT_EQ(readAll(g_DALI2AccessFile),
              QByteArray("<DALI2_Access><DALI2_Functions_Rules/><DALI2_SetAccess_Rules/></DALI2_Access>"
                         "<!--SW_VERSION = 1.305-->"));
}

TEST_F(DALIWindow, AFileThatCannotBeReadIsReplacedOnlyAfterAsking) {
    // The root element is not closed, so the file cannot be parsed even though its first section
    // is complete.
    const QByteArray broken = "<DALI2_Access><DALI2_Functions_Rules><row Function=\"Toggle\"/></DALI2_Functions_Rules>";
    writeAll(g_DALI2AccessFile, broken);
    TFDALI_Access f;
    open(f);
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].startsWith(QStringLiteral("Error in \"DALI2_Access.xml\""))) << rec.errors()[0].toStdString();
    rec.clear();
    // Answers are queued before the click, because the question is asked and answered inside
    // Btn_OKClick.
    rec.answers.push_back(plat::Answer::No);
    f.Btn_OKClick();
    // The question is the one message of this attempt; after the answer No nothing more is shown
    // and the window stays open.
    EXPECT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(f.ModalResult(), plat::mrNone);
    EXPECT_EQ(readAll(g_DALI2AccessFile), broken);
    // The refusal must come before anything is written: the device file did not exist and must not
    // appear beside the unreadable rules.
    EXPECT_FALSE(plat::fileExists(g_DALIAccessFile));
    rec.answers.push_back(plat::Answer::Yes);
    f.Btn_OKClick();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // After Yes the new file can be parsed and has its rules section, although this grid was
    // empty.
    EXPECT_EQ(xvalue(g_DALI2AccessFile, QStringLiteral("count(//DALI2_SetAccess_Rules)")), QStringLiteral("1"));
}

// Adds a rules file to the plain window fixture. Its three rules are a valid one, an unchecked one
// whose cells would not pass, and one without an Enable attribute.
class DALIRulesWindow : public DALIWindow {
protected:
    void SetUp() override {
        DALIWindow::SetUp();
        // Written before a test opens its window, since opening is what loads the file into the
        // grids.
        writeAll(g_DALI2AccessFile,
                 "<DALI2_Access><DALI2_Functions_Rules>"
                 "<row Function=\"Set Out\" Condition=\"No Condition\" Value=\"100\" Channel=\"DALI Channel 1\" "
                 "Val=\"254\" Next_Function=\"0\" Mnemonic=\"on\"/>"
                 "<row Function=\"Toggle\" Condition=\"When Equal to Value\" Value=\"Short Press\" Channel=\"DALI Group 1\" "
                 "Val=\"\" Next_Function=\"\" Mnemonic=\"toggle\"/>"
                 "<row Function=\"Dim Up\" Condition=\"AND Logic with Value\" Value=\"Movement\" "
                 "Channel=\"DALI Broadcast\" Val=\"10\" Next_Function=\"\" Mnemonic=\"dim\"/>"
                 "</DALI2_Functions_Rules><DALI2_SetAccess_Rules>"
                 "<row Enable=\"Y\" DeviceSensor=\"Device\" Type=\"Dimmer\" ChannelNumber=\"3\" Instance=\"0\" "
                 "Command=\"144\" TimeSend=\"1000\" TimeOut=\"2000\" Function=\"1 - on\" Position=\"0\" NumBytes=\"\" "
                 "Mnemonic=\"lamp\"/>"
                 "<row Enable=\"N\" DeviceSensor=\"Sensor\" Type=\"Dimmer\" ChannelNumber=\"99\" Instance=\"\" "
                 "Command=\"\" TimeSend=\"\" TimeOut=\"\" Function=\"\" Position=\"\" NumBytes=\"\" Mnemonic=\"off\"/>"
                 "<row DeviceSensor=\"Sensor\" Type=\"Push Button\" ChannelNumber=\"63\" Instance=\"31\" Command=\"0\" "
                 "TimeSend=\"0\" TimeOut=\"0\" Function=\"\" Position=\"1440\" NumBytes=\"2\" Mnemonic=\"button\"/>"
                 "</DALI2_SetAccess_Rules></DALI2_Access><!--SW_VERSION = 1.305-->");
    }
    // The state is that of the check box and not a cell text. The expectation inside also fails
    // when the cell has no check box, so a false result cannot pass for an unchecked rule.
    bool enabled(TFDALI_Access& f, int row) {
        bool state = false;
        EXPECT_TRUE(f.SG->GetCheckBoxState(rEnable, row, state));
        return state;
    }
};

TEST_F(DALIRulesWindow, LoadedCheckedAndWrittenBack) {
    TFDALI_Access f;
    open(f);
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(enabled(f, 1));
    EXPECT_FALSE(enabled(f, 2));
    EXPECT_TRUE(enabled(f, 3));  // no Enable: checked
    // Row 4 lies beyond the file: unused rows begin checked too.
    EXPECT_TRUE(enabled(f, 4));
    EXPECT_EQ(f.SG->Cells(rMnemonic, 3), QStringLiteral("button"));
    EXPECT_EQ(f.CG->Cells(fValue, 2), QStringLiteral("Short Press"));
    // The unchecked rule with its invalid cells passes and keeps Enable "N".
    f.Btn_OKClick();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    EXPECT_EQ(xvalue(g_DALI2AccessFile, QStringLiteral("count(/DALI2_Access/DALI2_Functions_Rules/row)")),
              QStringLiteral("3"));
    EXPECT_EQ(xvalue(g_DALI2AccessFile, QStringLiteral("string(//DALI2_SetAccess_Rules/row[2]/@Enable)")),
              QStringLiteral("N"));
    // The channel 99 is out of range, but in an unchecked rule it is neither refused nor altered
    // on saving.
    EXPECT_EQ(xvalue(g_DALI2AccessFile, QStringLiteral("string(//DALI2_SetAccess_Rules/row[2]/@ChannelNumber)")),
              QStringLiteral("99"));
    // The third rule had no Enable in the file; saving writes out the "Y" that was assumed.
    EXPECT_EQ(xvalue(g_DALI2AccessFile, QStringLiteral("string(//DALI2_SetAccess_Rules/row[3]/@Enable)")),
              QStringLiteral("Y"));
    // The unused rows have a checked box as well, yet they are not written: the box alone does not
    // make a row count as filled.
    EXPECT_EQ(xvalue(g_DALI2AccessFile, QStringLiteral("count(//DALI2_SetAccess_Rules/row)")), QStringLiteral("3"));
}

// Each case spoils one cell of a list that is otherwise valid, presses OK and puts the cell back,
// so that the next case again has a single fault.
TEST_F(DALIRulesWindow, TheFirstFaultIsToldWithItsRowAndLimit) {
    TFDALI_Access f;
    open(f);
    const struct {
        bool functions;
        int row, column;
        const char* text;
        const char* message;
    } cases[] = {
        {false, 3, rPosition, "1441", "Set Access - Error Row 3!! Position Must be Between 0 and 1440"},
        {false, 1, rCommand, "256", "Set Access - Error Row 1!! Command Must be Between 0 and 255"},
        {false, 1, rFunction, "4 - x", "Set Access - Error Row 1!! Function Must be between 0 and 3"},
        {false, 3, rDevSen, "Device", "Set Access - Error Row 3!! The Type selected is not compatible with the Device"},
        {true, 2, fCondition, "No Condition",
         "Functions - Error Row 2!! A button event needs the Condition \"When Equal to Value\""},
        {true, 1, fNextFunction, "4", "Functions - Error Row 1!! Next Function must be between 0 and 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Both grids are handled as TExStringGrid, so one loop can serve the rules and the
        // functions.
        TExStringGrid& g = c.functions ? static_cast<TExStringGrid&>(*f.CG) : *f.SG;
        const QString before = g.Cells(c.column, c.row);
        g.SetCells(c.column, c.row, QString::fromLatin1(c.text));
        rec.clear();
        f.Btn_OKClick();
        EXPECT_EQ(rec.errors(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(f.ModalResult(), plat::mrNone);
        g.SetCells(c.column, c.row, before);
    }
    // A language text with other "%" sequences: only "%d" takes the row.
    Text_Table[4950] = QStringLiteral("Row %s %d%n");
    f.CG->SetCells(fCondition, 3, QString());
    rec.clear();
    f.Btn_OKClick();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral("Row %s 3%n")});
    // The table is global and would carry the changed text into later tests.
    Load_Default_Language();
    // A rule without a Dev/Sen would be lost, and so would a rule below it.
    f.CG->SetCells(fCondition, 3, QStringLiteral("AND Logic with Value"));
    // Row 2 is the unchecked rule: a missing Dev/Sen is refused even there, although its other
    // cells are not checked.
    f.SG->SetCells(rDevSen, 2, QString());
    rec.clear();
    f.Btn_OKClick();
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].startsWith(QStringLiteral("Set Access - Error Row 2!! The Dev/Sen of this row is empty")))
        << rec.errors()[0].toStdString();
    // Now the whole of row 2 is empty. It is no longer an incomplete rule but a gap, so the fault
    // moves to row 3 and the message names the empty row above it.
    for (int c = rDevSen; c < f.SG->TotalColCount(); ++c) f.SG->SetCells(c, 2, QString());
    rec.clear();
    f.Btn_OKClick();
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].startsWith(QStringLiteral("Set Access - Error Row 3!! The Dev/Sen of row 2 above is empty")))
        << rec.errors()[0].toStdString();
}

TEST_F(DALIRulesWindow, ChoosingAnEventSetsItsCondition) {
    TFDALI_Access f;
    open(f);
    // Setting the cell from the program does not count as choosing: the condition stays "No
    // Condition" and OK refuses the pair.
    f.CG->SetCells(fValue, 1, QStringLiteral("Short Press"));
    rec.clear();
    f.Btn_OKClick();
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral(
                                "Functions - Error Row 1!! A button event needs the Condition \"When Equal to Value\"")});
    // The drop-down's choice, as the grid reports it.
    f.CG->ComboChange(fValue, 1, int(events().indexOf(QStringLiteral("Short Press"))), QStringLiteral("Short Press"));
    EXPECT_EQ(f.CG->Cells(fCondition, 1), QStringLiteral("When Equal to Value"));
    // Index -1 stands for a text that is not in the list. A number is no event, so the condition
    // chosen before stays.
    f.CG->ComboChange(fValue, 1, -1, QStringLiteral("12"));
    EXPECT_EQ(f.CG->Cells(fCondition, 1), QStringLiteral("When Equal to Value"));
    // "Occupied" would ask for "AND Logic with Value", but it is reported for another column than
    // Value and must leave the condition alone.
    f.CG->ComboChange(fFunction, 1, 0, QStringLiteral("Occupied"));
    EXPECT_EQ(f.CG->Cells(fCondition, 1), QStringLiteral("When Equal to Value"));
    rec.clear();
    f.Btn_OKClick();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
}

// The same as a user meets it: an event typed into the Value cell sets its condition as it is
// typed, like one chosen from the cell's list; either way OK then passes.
TEST_F(DALIRulesWindow, TypingAnEventSetsItsConditionLikeChoosingIt) {
    TFDALI_Access f;
    open(f);
    f.activateWindow();
    // Keys go to the focused widget, and there is none to rely on until the window is active.
    ASSERT_TRUE(testing_support::waitForWindowActive(&f));
    f.PC_DALI->setCurrentIndex(2);
    TExColumnGrid& cg = *f.CG;
    cg.setFocus();
    ASSERT_EQ(cg.Cells(fValue, 1), QStringLiteral("100"));
    ASSERT_EQ(cg.Cells(fCondition, 1), QStringLiteral("No Condition"));
    cg.SetRow(1);
    cg.SetCol(fValue);
    QTest::keyClicks(&cg, "S");  // the first key opens the cell's editor in its place
    // The editor has taken the focus, so the remaining keys go to it and no longer to the grid.
    QTest::keyClicks(QApplication::focusWidget(), "hort Press");
    // Checked before Return: the condition must follow while the editor is still open. Return then
    // ends the edit and the cell takes the text.
    EXPECT_EQ(cg.Cells(fCondition, 1), QStringLiteral("When Equal to Value"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(cg.Cells(fValue, 1), QStringLiteral("Short Press"));

    // Row 3 holds a presence event with its condition; "Short Press" is chosen in the cell's list.
    ASSERT_EQ(cg.Cells(fCondition, 3), QStringLiteral("AND Logic with Value"));
    cg.SetRow(3);
    cg.SetCol(fValue);
    // No column of this grid is hidden, so the real index can be used as the position without
    // converting it.
    const QRect cell = cellRect(cg, fValue, 3);
    QWidget* under = cg.childAt(cell.center());
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&cg, cell.center()));
    QWidget* focus = QApplication::focusWidget();
    // The focus may be on the drop-down itself or on the edit field inside it; in the second case
    // the drop-down is the parent.
    auto* combo = qobject_cast<QComboBox*>(focus);
    if (!combo && focus) combo = qobject_cast<QComboBox*>(focus->parentWidget());
    ASSERT_NE(combo, nullptr) << "the click opened no drop-down";
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    const QModelIndex item = list->model()->index(int(events().indexOf(QStringLiteral("Short Press"))), 0);
    // An entry outside the visible part of the list has no place that could be clicked, so it is
    // scrolled into view first.
    list->scrollTo(item);
    // Item views receive their mouse events through the viewport, and visualRect is given in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    // The editor holds the choice (the cell takes it when the edit ends); the condition follows at once.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Short Press"));
    EXPECT_EQ(cg.Cells(fCondition, 3), QStringLiteral("When Equal to Value"));

    rec.clear();
    // A press on OK takes the focus, and with it the edit, before the rows are checked.
    QTest::mouseClick(f.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(cg.Cells(fValue, 3), QStringLiteral("Short Press"));
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // Row 1 was typed and row 3 chosen; both must reach the file. XPath counts from 1, so its row
    // numbers equal those of the grid.
    for (int r : {1, 3}) {
        const QString condition = QStringLiteral("string(//DALI2_Functions_Rules/row[%1]/@Condition)").arg(r);
        EXPECT_EQ(xvalue(g_DALI2AccessFile, condition), QStringLiteral("When Equal to Value")) << r;
    }
}

TEST_F(DALIRulesWindow, ValuesWithEitherSeparatorPassUnderAComma) {
    testing_support::LocaleScope comma(u',', u'.');
    TFDALI_Access f;
    for (const char* v : {"12,5", "12.5"}) {
        // The same window is opened again in each pass. The second time it loads the file that the
        // first pass saved, with "12,5" in it, before the cell is overwritten.
        open(f);
        f.CG->SetCells(fValue, 1, QString::fromLatin1(v));
        rec.clear();
        f.Btn_OKClick();
        EXPECT_TRUE(rec.shown.empty()) << v << rec.texts().join(u'|').toStdString();
        // The value is saved as it was typed; the separator is not changed to that of the locale.
        EXPECT_EQ(xvalue(g_DALI2AccessFile, QStringLiteral("string(//DALI2_Functions_Rules/row[1]/@Value)")),
                  QString::fromLatin1(v));
    }
}

// The lists are worked out for each cell. The types follow the Dev/Sen of their own row: row 1 is
// a Device and row 3 a Sensor, while row 10 has neither and so offers no types.
TEST_F(DALIRulesWindow, DropDownsOfTheRulesFollowTheirRowAndTheFunctions) {
    TFDALI_Access f;
    open(f);
    EXPECT_EQ(f.SG->GetCellEditor(rType, 1), edComboList);
    EXPECT_EQ(f.SG->GetComboItems(rType, 1), deviceTypes());
    EXPECT_EQ(f.SG->GetComboItems(rType, 3), sensorTypes());
    EXPECT_TRUE(f.SG->GetComboItems(rType, 10).isEmpty());
    EXPECT_EQ(f.SG->GetComboItems(rDevSen, 10), (QStringList{QStringLiteral("Device"), QStringLiteral("Sensor")}));
    EXPECT_EQ(f.SG->GetComboItems(rNumBytes, 10), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(f.SG->GetCellEditor(rCommand, 1), edNormal);
    // The function picker: "0 - None" and every function row with its mnemonic, rebuilt on a page change.
    QStringList picker = f.SG->GetComboItems(rFunction, 1);
    // "0 - None" and 250 functions give 251 entries, so the index in the list equals the function
    // number. Empty functions are listed too, with nothing after the dash.
    ASSERT_EQ(picker.size(), 251);
    EXPECT_EQ(picker[0], QStringLiteral("0 - None"));
    EXPECT_EQ(picker[2], QStringLiteral("2 - toggle"));
    EXPECT_EQ(picker[250], QStringLiteral("250 - "));
    f.CG->SetCells(fMnemonic, 2, QStringLiteral("flip"));
    // The page is left and entered again, because the changed mnemonic reaches the picker with the
    // page change.
    f.PC_DALI->setCurrentIndex(2);
    f.PC_DALI->setCurrentIndex(1);
    EXPECT_EQ(f.SG->GetComboItems(rFunction, 1)[2], QStringLiteral("2 - flip"));
}

// The current page decides which grid the buttons act on. The steps build on each other: later
// checks count on the rows as the earlier buttons left them.
TEST_F(DALIRulesWindow, RowButtonsActOnTheGridOfThePage) {
    TFDALI_Access f;
    open(f);
    f.PC_DALI->setCurrentIndex(1);
    // Delete on the Set Access page: the last row is left empty, checked and read-only.
    f.SG->SetCells(rMnemonic, 256, QStringLiteral("last"));
    f.SG->SetCheckBoxState(rEnable, 256, false);
    f.SG->SetRow(1);
    rec.answers.push_back(plat::Answer::Yes);
    f.Btn_DelRowClick();
    EXPECT_EQ(rec.texts().last(), QStringLiteral("Are you sure to delete the Row number 1"));
    EXPECT_EQ(f.SG->Cells(rMnemonic, 1), QStringLiteral("off"));
    // Row 2 of the file was the unchecked rule; its check box has to move up together with its
    // cells.
    EXPECT_FALSE(enabled(f, 1));
    EXPECT_EQ(f.SG->Cells(rMnemonic, 255), QStringLiteral("last"));
    EXPECT_FALSE(enabled(f, 255));
    EXPECT_TRUE(enabled(f, 256));
    // Column 1 is the check box, whose state was tested above, so only the columns from 2 on must
    // have empty text. Read-only holds for the check box column as well.
    for (int c = 1; c < 13; ++c) {
        EXPECT_TRUE(f.SG->ReadOnly(c, 256)) << c;
        if (c > 1) {
            EXPECT_TRUE(f.SG->Cells(c, 256).isEmpty()) << c;
        }
    }
    // Copy and paste of a rule keeps its check box.
    f.SG->SetRow(1);
    f.Btn_CopyRowClick();
    // Row 3 became empty and checked when the rules moved up, so the unchecked "off" found there
    // afterwards can only come from the paste.
    f.SG->SetRow(3);
    f.Btn_PasteRowClick();
    EXPECT_FALSE(enabled(f, 3));
    EXPECT_EQ(f.SG->Cells(rMnemonic, 3), QStringLiteral("off"));
    // Insert gives a checked, editable row.
    f.SG->SetRow(2);
    f.Btn_InsRowClick();
    EXPECT_TRUE(enabled(f, 2));
    EXPECT_TRUE(f.SG->Cells(rDevSen, 2).isEmpty());
    EXPECT_FALSE(f.SG->ReadOnly(rDevSen, 2));

    // The functions page: the plain row helpers; a rule row cannot be pasted there.
    f.PC_DALI->setCurrentIndex(2);
    rec.clear();
    // A rule has been copied by now but no function. The paste is refused with the message of
    // entry 1102 instead of putting rule cells into the functions grid.
    f.CG->SetRow(4);
    f.Btn_PasteRowClick();
    EXPECT_EQ(rec.errors(), QStringList{Text_Table[1102]});
    f.CG->SetRow(1);
    f.Btn_CopyRowClick();
    f.CG->SetRow(4);
    f.Btn_PasteRowClick();
    EXPECT_EQ(f.CG->Cells(fMnemonic, 4), QStringLiteral("on"));
    f.CG->SetRow(1);
    f.Btn_InsRowClick();
    EXPECT_TRUE(f.CG->Cells(fFunction, 1).isEmpty());
    // The insert moved the first function down a row and did not overwrite it.
    EXPECT_EQ(f.CG->Cells(fMnemonic, 2), QStringLiteral("on"));

    // The next showing: every rule editable again, no copy to paste.
    f.Btn_Cancel->click();
    open(f);
    // The delete above made row 256 read-only; that state must not last into the next showing.
    EXPECT_FALSE(f.SG->ReadOnly(rDevSen, 256));
    // Rules and functions have a copy flag each, and both were used above, so both must be reset.
    EXPECT_FALSE(f.Do_Copy);
    EXPECT_FALSE(f.Do_Copy_Fun);
}

}  // namespace

namespace {

using ScreenshotOfDALIAndSNMP = building_tests::ListWindow;

// Makes pictures for a person to look at and compares nothing; it fails only if a picture cannot
// be saved, for instance because the folder does not exist.
TEST_F(ScreenshotOfDALIAndSNMP, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    // An ordinary run skips the test here, before any file is written or window opened.
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the windows";
    writeAll(g_DALIAccessFile, "<DALI_Access><DALI_ID_DEVICE_5>1</DALI_ID_DEVICE_5></DALI_Access>");
    writeAll(g_DALI2AccessFile,
             "<DALI2_Access><DALI2_Functions_Rules><row Function=\"Toggle\" Condition=\"When Equal to Value\" "
             "Value=\"Short Press\" Channel=\"DALI Group 1\" Mnemonic=\"toggle\"/></DALI2_Functions_Rules>"
             "<DALI2_SetAccess_Rules><row Enable=\"Y\" DeviceSensor=\"Sensor\" Type=\"Push Button\" "
             "ChannelNumber=\"4\" Instance=\"0\" Function=\"1 - toggle\" Mnemonic=\"hall button\"/>"
             "</DALI2_SetAccess_Rules></DALI2_Access>");
    TFDALI_Access f;
    open(f);
    for (int page = 0; page < 3; ++page) {
        f.PC_DALI->setCurrentIndex(page);
        // Lets the newly chosen page lay itself out and paint before the picture is taken.
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/dali-%1.png").arg(page)));
    }
    f.Btn_Cancel->click();
    TFSNMPManagerAccess s;
    open(s);
    EXPECT_TRUE(s.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/snmp-manager.png")));
    s.Btn_Cancel->click();
}

}  // namespace
